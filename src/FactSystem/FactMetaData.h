#pragma once

#include <QMap>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <functional>

class QJsonObject;
class QJsonArray;

// Describes one Fact: value type, limits, default, units with their raw<->cooked
// translators, enumeration and bitmask entries, descriptions and flags. It converts
// and validates values for the fact. Raw is the form the vehicle or the settings
// file holds, cooked the form shown to the user.
//
// GUI thread only. Invalid requests log a warning and leave the object unchanged;
// nothing throws.
class FactMetaData : public QObject
{
    Q_OBJECT

public:
    // Numbered as stored in parameter caches and JSON files: keep the order.
    enum ValueType_t {
        valueTypeUint8,
        valueTypeInt8,
        valueTypeUint16,
        valueTypeInt16,
        valueTypeUint32,
        valueTypeInt32,
        valueTypeUint64,
        valueTypeInt64,
        valueTypeFloat,
        valueTypeDouble,
        valueTypeString,
        valueTypeBool,
        valueTypeElapsedSeconds,  // seconds, shown as hh:mm:ss
        valueTypeCustom,          // opaque bytes
    };
    Q_ENUM(ValueType_t)

    // Converts a value between raw and cooked form. Translators hold no state.
    typedef QVariant (*Translator)(const QVariant& from);

    typedef QMap<QString, FactMetaData*> NameToMetaDataMap_t;
    typedef QMap<QString, QString>       DefineMap_t;

    // The six kinds of unit the user chooses (the unit settings), in their stored order.
    enum UnitKind {
        UnitKindHorizontalDistance = 0,
        UnitKindVerticalDistance   = 1,
        UnitKindArea               = 2,
        UnitKindSpeed              = 3,
        UnitKindTemperature        = 4,
        UnitKindWeight             = 5,
    };

    // Answers the current value of the user's unit setting of one kind. Until the
    // settings install theirs, the built-in defaults answer (meters, square meters,
    // meters/second, Celsius, kilograms).
    typedef std::function<uint(UnitKind kind)> UnitsSettingsReader;
    static void setUnitsSettingsReader(UnitsSettingsReader reader); // an empty reader restores the defaults
    static uint unitsSetting(UnitKind kind);
    static uint defaultUnitsSetting(UnitKind kind);

    explicit FactMetaData(QObject* parent = nullptr);
    FactMetaData(ValueType_t type, QObject* parent = nullptr);
    FactMetaData(ValueType_t type, const QString& name, QObject* parent = nullptr);
    FactMetaData(const FactMetaData& other, QObject* parent);

    // Copies every field (not the QObject parent).
    const FactMetaData& operator=(const FactMetaData& other);

    // --- JSON metadata files (".FactMetaData.json", ".SettingsGroup.json") ---

    // Name to metadata for one file; the metadata objects are children of parent.
    // Empty (with a logged warning) when the file cannot be used.
    static NameToMetaDataMap_t createMapFromJsonFile(const QString& jsonFilename, QObject* parent);
    static NameToMetaDataMap_t createMapFromJsonArray(const QJsonArray& jsonArray, const DefineMap_t& defineMap, QObject* parent);
    // Never returns null: a bad object gives a bare Uint32 metadata with an empty name.
    static FactMetaData* createFromJsonObject(const QJsonObject& json, const DefineMap_t& defineMap, QObject* parent);
    static void loadJsonDefines(const QJsonObject& jsonDefinesObject, DefineMap_t& defineMap);

    static constexpr const char* jsonMetaDataDefinesName = "Vnt.MetaData.Defines";
    static constexpr const char* jsonMetaDataFactsName   = "Vnt.MetaData.Facts";

    // --- Types ---

    // Case-insensitive match of the type names ("Uint8" ... "Custom"); no match gives
    // Double with unknownType set.
    static ValueType_t stringToType(const QString& typeString, bool& unknownType);
    // Byte size for the parameter cache; 0 with a warning for String, Bool and ElapsedSeconds.
    static size_t typeToSize(ValueType_t type);
    static QVariant minForType(ValueType_t type);
    static QVariant maxForType(ValueType_t type);
    QVariant minForType() const { return minForType(_type); }
    QVariant maxForType() const { return maxForType(_type); }

    // --- Unit conversions by the user's unit settings (argument unchanged when no unit applies) ---

    static QVariant metersToAppSettingsHorizontalDistanceUnits(const QVariant& meters);
    static QVariant appSettingsHorizontalDistanceUnitsToMeters(const QVariant& distance);
    static QVariant metersToAppSettingsVerticalDistanceUnits(const QVariant& meters);
    static QVariant appSettingsVerticalDistanceUnitsToMeters(const QVariant& distance);
    static QVariant gramsToAppSettingsWeightUnits(const QVariant& grams);
    static QVariant appSettingsWeightUnitsToGrams(const QVariant& weight);
    static QVariant squareMetersToAppSettingsAreaUnits(const QVariant& squareMeters);
    static QVariant appSettingsAreaUnitsToSquareMeters(const QVariant& area);

    static QString appSettingsHorizontalDistanceUnitsString();
    static QString appSettingsVerticalDistanceUnitsString();
    static QString appSettingsAreaUnitsString();
    static QString appSettingsWeightUnitsString();
    static QString appSettingsSpeedUnitsString();

    // --- Readers ---

    ValueType_t         type() const                    { return _type; }
    QString             name() const                    { return _name; }
    int                 decimalPlaces() const           { return _decimalPlaces; }
    QVariant            rawDefaultValue() const;
    bool                defaultValueAvailable() const   { return _defaultValueAvailable; }
    QStringList         bitmaskStrings() const          { return _bitmaskStrings; }
    QVariantList        bitmaskValues() const           { return _bitmaskValues; }
    QString             enumGroupString() const         { return _enumGroupString; }
    QStringList         enumGroupStrings() const        { return _enumGroupStrings; }
    QStringList         enumStrings() const             { return _enumStrings; }
    QVariantList        enumValues() const              { return _enumValues; }
    QString             category() const                { return _category; }
    QString             group() const                   { return _group; }
    QString             longDescription() const         { return _longDescription; }
    QString             shortDescription() const        { return _shortDescription; }
    QVariant            rawMax() const                  { return _rawMax; }
    QVariant            rawMin() const                  { return _rawMin; }
    QVariant            cookedMax() const;
    QVariant            cookedMin() const;
    bool                maxIsDefaultForType() const     { return _maxIsDefaultForType; }
    bool                minIsDefaultForType() const     { return _minIsDefaultForType; }
    QString             rawUnits() const                { return _rawUnits; }
    QString             cookedUnits() const             { return _cookedUnits; }
    Translator          rawTranslator() const           { return _rawTranslator; }
    Translator          cookedTranslator() const        { return _cookedTranslator; }
    bool                vehicleRebootRequired() const   { return _vehicleRebootRequired; }
    bool                vntRebootRequired() const       { return _vntRebootRequired; }
    double              rawIncrement() const            { return _rawIncrement; }
    bool                hasControl() const              { return _hasControl; }
    bool                readOnly() const                { return _readOnly; }
    bool                writeOnly() const               { return _writeOnly; }
    bool                volatileValue() const           { return _volatile; }

    // Cheap reads for the fact's hot paths (no list copies).
    int                 enumCount() const               { return _enumValues.count(); }
    const QVariantList& enumValuesRef() const           { return _enumValues; }
    const QStringList&  enumStringsRef() const          { return _enumStrings; }
    const QStringList&  enumGroupStringsRef() const     { return _enumGroupStrings; }
    // True when every enum value carries a group name.
    bool                enumGroupsInStep() const        { return _enumGroupStrings.count() == _enumValues.count(); }

    // --- Setters ---

    void setType(ValueType_t type)                      { _type = type; }
    void setName(const QString& name)                   { _name = name; }
    void setDecimalPlaces(int decimalPlaces)            { _decimalPlaces = decimalPlaces; }
    void setRawDefaultValue(const QVariant& rawDefaultValue);
    void setRawMin(const QVariant& rawMin);
    void setRawMax(const QVariant& rawMax);
    void setCategory(const QString& category)           { _category = category; }
    void setGroup(const QString& group)                 { _group = group; }
    void setLongDescription(const QString& longDescription)   { _longDescription = longDescription; }
    void setShortDescription(const QString& shortDescription) { _shortDescription = shortDescription; }
    // Sets raw and cooked units, then picks the translators (built-in first, then by unit settings).
    void setRawUnits(const QString& rawUnits);
    void setVehicleRebootRequired(bool rebootRequired)  { _vehicleRebootRequired = rebootRequired; }
    void setVntRebootRequired(bool rebootRequired)      { _vntRebootRequired = rebootRequired; }
    void setRawIncrement(double increment)              { _rawIncrement = increment; }
    void setHasControl(bool hasControl)                 { _hasControl = hasControl; }
    void setReadOnly(bool readOnly)                     { _readOnly = readOnly; }
    void setWriteOnly(bool writeOnly)                   { _writeOnly = writeOnly; }
    void setVolatileValue(bool bValue)                  { _volatile = bValue; }
    // Written by the owning fact when its value selects an enum group.
    void setEnumGroupString(const QString& group)       { _enumGroupString = group; }
    void setTranslators(Translator rawTranslator, Translator cookedTranslator);

    // --- Enumerations and bitmasks (strings and values always stay the same length) ---

    void setEnumInfo(const QStringList& strings, const QVariantList& values);
    void setBitmaskInfo(const QStringList& strings, const QVariantList& values);
    void addEnumInfo(const QString& name, const QVariant& value);
    // Appends the group too, but only while the groups are in step with the entries.
    void addGroupedEnumInfo(const QString& groupName, const QString& name, const QVariant& value);
    void removeEnumInfo(const QVariant& value);

    // --- Limits, conversion and validation ---

    bool isInRawMinLimit(const QVariant& rawValue) const;
    bool isInRawMaxLimit(const QVariant& rawValue) const;

    // Converts to the type and, unless convertOnly, checks the raw limits. typedValue
    // receives the converted value (the type's zero when the conversion fails).
    bool convertAndValidateRaw(const QVariant& rawValue, bool convertOnly, QVariant& typedValue, QString& errorString) const;
    // The same against the cooked limits; typedValue stays in cooked form.
    bool convertAndValidateCooked(const QVariant& cookedValue, bool convertOnly, QVariant& typedValue, QString& errorString) const;
    // Converts to the type and moves the value into [cookedMin, cookedMax]
    // (for the 64-bit integer types, limits of their own kind).
    bool clampValue(const QVariant& cookedValue, QVariant& typedValue) const;
    // Conversion only, without error text: the hot path of Fact::setRawValue.
    bool convertRaw(const QVariant& rawValue, QVariant& typedValue) const;

    // Translator selection: built-in units first (centi-degrees, radians, ...),
    // otherwise the units the user chose. Entries (enum or bitmask) force identity.
    void setBuiltInTranslator();
    void setAppSettingsTranslators();

    static QVariant identityTranslator(const QVariant& from) { return from; }

private:
    bool _convertAndValidate(const QVariant& value, bool convertOnly, const QVariant& minValue, const QVariant& maxValue,
                             QVariant& typedValue, QString& errorString) const;
    void _copyFrom(const FactMetaData& other);
    // The cooked limits to compare with: cookedMin()/cookedMax(), except for
    // the 64-bit integer types, which keep theirs exact in their own kind.
    void _cookedLimits(QVariant& min, QVariant& max) const;

    static bool _parseValueDescriptionArray(const QJsonObject& json, QStringList& rgDescriptions, QList<double>& rgValues, QString& errorString);
    static bool _parseBitmaskArray(const QJsonObject& json, QStringList& rgDescriptions, QList<double>& rgValues, QString& errorString);
    static bool _parseEnum(const QJsonObject& json, const DefineMap_t& defineMap, QStringList& rgDescriptions, QStringList& rgValues, QString& errorString);

    ValueType_t  _type                  = valueTypeInt32;
    int          _decimalPlaces         = -1;   // -1: not known
    QVariant     _rawDefaultValue       = 0;
    bool         _defaultValueAvailable = false;
    QStringList  _bitmaskStrings;
    QVariantList _bitmaskValues;
    QString      _enumGroupString;
    QStringList  _enumGroupStrings;
    QStringList  _enumStrings;
    QVariantList _enumValues;
    QString      _category;
    QString      _group;
    QString      _longDescription;
    QVariant     _rawMax;
    bool         _maxIsDefaultForType   = true;
    QVariant     _rawMin;
    bool         _minIsDefaultForType   = true;
    QString      _name;
    QString      _shortDescription;
    QString      _rawUnits;
    QString      _cookedUnits;
    Translator   _rawTranslator         = identityTranslator;
    Translator   _cookedTranslator      = identityTranslator;
    bool         _vehicleRebootRequired = false;
    bool         _vntRebootRequired     = false;
    double       _rawIncrement;         // NaN: no increment
    bool         _hasControl            = true;
    bool         _readOnly              = false;
    bool         _writeOnly             = false;
    bool         _volatile              = false;
};
