#pragma once

#include "FactMetaData.h"

#include <QObject>
#include <QStringList>
#include <QVariant>

#include <functional>

class FactValueSliderListModel;

// One named, typed value with its metadata. The value is kept in raw form (as the
// vehicle or the settings file holds it) and shown in cooked form (the user's
// units) through the metadata's translators. Code sets raw values, QML sets cooked
// values through the "value" property.
//
// Containers that mirror a fact elsewhere (vehicle parameters, camera parameters)
// feed it through _containerSetRawValue() and write back on _containerRawValueChanged,
// so a value coming from the container never goes back to it.
//
// GUI thread only. setRawValue() sits on the telemetry path: it allocates nothing
// when the value does not change and formats no text.
class Fact : public QObject
{
    Q_OBJECT

    Q_PROPERTY(int          componentId                 READ componentId                                        CONSTANT)
    Q_PROPERTY(QStringList  bitmaskStrings              READ bitmaskStrings                                     NOTIFY bitmaskStringsChanged)
    Q_PROPERTY(QVariantList bitmaskValues               READ bitmaskValues                                      NOTIFY bitmaskValuesChanged)
    Q_PROPERTY(int          decimalPlaces               READ decimalPlaces                                      CONSTANT)
    Q_PROPERTY(QVariant     defaultValue                READ cookedDefaultValue                                 CONSTANT)
    Q_PROPERTY(QString      defaultValueString          READ defaultValueString                                 CONSTANT)
    Q_PROPERTY(bool         defaultValueAvailable       READ defaultValueAvailable                              CONSTANT)
    Q_PROPERTY(int          enumIndex                   READ enumIndex              WRITE setEnumIndex          NOTIFY valueChanged)
    Q_PROPERTY(QString      enumGroupStringFromRawValue READ enumGroupStringFromRawValue                        NOTIFY valueChanged)
    Q_PROPERTY(QString      enumGroupString             READ enumGroupString        WRITE setEnumGroupString    NOTIFY enumGroupChanged)
    Q_PROPERTY(QStringList  enumGroupStrings            READ enumGroupStrings                                   NOTIFY enumsChanged)
    Q_PROPERTY(QStringList  GroupEnumStrings            READ groupEnumStrings                                   NOTIFY enumGroupChanged)
    Q_PROPERTY(QStringList  enumStrings                 READ enumStrings                                        NOTIFY enumsChanged)
    Q_PROPERTY(QString      enumStringValue             READ enumStringValue        WRITE setEnumStringValue    NOTIFY valueChanged)
    Q_PROPERTY(QVariantList enumValues                  READ enumValues                                         NOTIFY enumsChanged)
    Q_PROPERTY(QString      category                    READ category                                           CONSTANT)
    Q_PROPERTY(QString      group                       READ group                                              CONSTANT)
    Q_PROPERTY(QString      longDescription             READ longDescription                                    CONSTANT)
    Q_PROPERTY(QVariant     max                         READ cookedMax                                          CONSTANT)
    Q_PROPERTY(QString      maxString                   READ cookedMaxString                                    CONSTANT)
    Q_PROPERTY(bool         maxIsDefaultForType         READ maxIsDefaultForType                                CONSTANT)
    Q_PROPERTY(QVariant     min                         READ cookedMin                                          CONSTANT)
    Q_PROPERTY(QString      minString                   READ cookedMinString                                    CONSTANT)
    Q_PROPERTY(bool         minIsDefaultForType         READ minIsDefaultForType                                CONSTANT)
    Q_PROPERTY(QString      name                        READ name                                               CONSTANT)
    Q_PROPERTY(bool         vehicleRebootRequired       READ vehicleRebootRequired                              CONSTANT)
    Q_PROPERTY(bool         vntRebootRequired           READ vntRebootRequired                                  CONSTANT)
    Q_PROPERTY(QString      shortDescription            READ shortDescription                                   CONSTANT)
    Q_PROPERTY(QString      units                       READ cookedUnits                                        CONSTANT)
    Q_PROPERTY(QVariant     value                       READ cookedValue            WRITE setCookedValue        NOTIFY valueChanged)
    Q_PROPERTY(QVariant     rawValue                    READ rawValue               WRITE setRawValue           NOTIFY rawValueChanged)
    Q_PROPERTY(bool         valueEqualsDefault          READ valueEqualsDefault                                 NOTIFY valueChanged)
    Q_PROPERTY(QString      valueString                 READ cookedValueString                                  NOTIFY valueChanged)
    Q_PROPERTY(QString      enumOrValueString           READ enumOrValueString                                  NOTIFY valueChanged)
    Q_PROPERTY(double       increment                   READ cookedIncrement                                    CONSTANT)
    Q_PROPERTY(bool         typeIsString                READ typeIsString                                       CONSTANT)
    Q_PROPERTY(bool         typeIsBool                  READ typeIsBool                                         CONSTANT)
    Q_PROPERTY(bool         hasControl                  READ hasControl                                         CONSTANT)
    Q_PROPERTY(bool         readOnly                    READ readOnly                                           CONSTANT)
    Q_PROPERTY(bool         writeOnly                   READ writeOnly                                          CONSTANT)
    Q_PROPERTY(bool         volatileValue               READ volatileValue                                      CONSTANT)

public:
    // The fact QML creates: no name, component -1, Int32.
    explicit Fact(QObject* parent = nullptr);
    // Parameter and telemetry facts.
    Fact(int componentId, const QString& name, FactMetaData::ValueType_t type, QObject* parent = nullptr);
    // A fact of a settings group sharing metadata the group owns; the settings
    // metadata hook may adjust the metadata first, then its default becomes the value.
    Fact(const QString& settingsGroup, FactMetaData* metaData, QObject* parent = nullptr);

    // Lets the core plugin adjust a setting's metadata before a settings fact uses it.
    // Answers whether the setting is visible. Unset: metadata unchanged, visible.
    typedef std::function<bool(const QString& settingsGroup, FactMetaData& metaData)> SettingsMetaDataHook;
    static void setSettingsMetaDataHook(SettingsMetaDataHook hook);
    static bool adjustSettingMetaData(const QString& settingsGroup, FactMetaData& metaData);

    Q_INVOKABLE QString validate(const QString& cookedValue, bool convertOnly);
    Q_INVOKABLE QVariant clamp(const QString& cookedValue);
    Q_INVOKABLE void _setIgnoreVntRebootRequired(bool ignore) { _ignoreVntRebootRequired = ignore; }
    // The value slider's rows around this fact; made on first use and deleted
    // with the fact (never by QML).
    Q_INVOKABLE FactValueSliderListModel* valueSliderModel();

    // --- Values ---

    int                       componentId() const { return _componentId; }
    QString                   name() const { return _name; }
    // The name is also the label editors show; plan items relabel the
    // parameter facts of a mission item per command.
    void                      setName(const QString& name) { _name = name; }
    FactMetaData::ValueType_t type() const { return _type; }
    FactMetaData*             metaData() const { return _metaData; }

    QVariant rawValue() const { return _rawValue; }
    QVariant cookedValue() const;
    void     setRawValue(const QVariant& value);
    // Stores and signals even an unchanged value, so a container writes it again.
    void     forceSetRawValue(const QVariant& value);
    void     setCookedValue(const QVariant& value);
    // A value arriving from the container: not converted, not written back.
    void     _containerSetRawValue(const QVariant& value);

    // Attaches metadata (not owned); with setDefaultFromMetaData its default becomes the value.
    void setMetaData(FactMetaData* metaData, bool setDefaultFromMetaData = false);

    // Batching by the owning fact group: while false, changes only mark the fact.
    bool sendValueChangedSignals() const { return _sendValueChangedSignals; }
    void setSendValueChangedSignals(bool sendValueChangedSignals);
    bool deferredValueChangeSignal() const { return _deferredValueChangeSignal; }
    void clearDeferredValueChangeSignal() { _deferredValueChangeSignal = false; }
    void _sendValueChangedSignal(const QVariant& value);

    // --- Enumerations and bitmasks ---

    QStringList  enumStrings() const;
    QVariantList enumValues() const;
    void         setEnumInfo(const QStringList& strings, const QVariantList& values);
    QStringList  bitmaskStrings() const;
    QVariantList bitmaskValues() const;
    // Index of the raw value among the enum values; a value not listed is added as
    // "Unknown: <value>" so the user sees it instead of a wrong entry.
    int          enumIndex();
    void         setEnumIndex(int index);
    QString      enumStringValue();
    void         setEnumStringValue(const QString& value);
    QString      enumGroupString() const;
    void         setEnumGroupString(const QString& group);
    QStringList  enumGroupStrings() const;
    QStringList  groupEnumStrings() const;
    QString      enumGroupStringFromRawValue() const;

    // --- Text forms ---

    QString cookedValueString() const;
    QString rawValueString() const;
    QString defaultValueString() const;
    QString cookedMinString() const;
    QString cookedMaxString() const;
    QString enumOrValueString();

    // --- Defaults, limits and descriptions ---

    QVariant rawDefaultValue() const;
    QVariant cookedDefaultValue() const;
    bool     defaultValueAvailable() const;
    bool     valueEqualsDefault() const;
    QVariant cookedMin() const;
    QVariant cookedMax() const;
    bool     minIsDefaultForType() const;
    bool     maxIsDefaultForType() const;
    double   rawIncrement() const;
    double   cookedIncrement() const;
    int      decimalPlaces() const;
    QString  shortDescription() const;
    QString  longDescription() const;
    QString  cookedUnits() const;
    QString  rawUnits() const;
    QString  category() const;
    QString  group() const;
    bool     vehicleRebootRequired() const;
    bool     vntRebootRequired() const;
    bool     typeIsString() const { return _type == FactMetaData::valueTypeString; }
    bool     typeIsBool() const { return _type == FactMetaData::valueTypeBool; }
    bool     hasControl() const;
    bool     readOnly() const;
    bool     writeOnly() const;
    bool     volatileValue() const;

signals:
    void bitmaskStringsChanged();
    void bitmaskValuesChanged();
    void enumsChanged();
    void enumGroupChanged();
    void sendValueChangedSignalsChanged(bool sendValueChangedSignals);
    void valueChanged(const QVariant& value);      // cooked
    void rawValueChanged(const QVariant& value);
    void vehicleUpdated(const QVariant& value);    // raw; every container update, changed or not
    void _containerRawValueChanged(const QVariant& value);

private:
    bool    _checkMetaData() const;
    void    _selectEnumGroup(const QVariant& value);
    void    _selectEnumGroupByIndex(int index);
    void    _storeAndSignal(const QVariant& typedValue, bool toContainer);
    QString _variantToString(const QVariant& variant, int decimalPlaces) const;

    QString                   _name;
    int                       _componentId = -1;
    QVariant                  _rawValue    = 0;
    FactMetaData::ValueType_t _type        = FactMetaData::valueTypeInt32;
    FactMetaData*             _metaData    = nullptr;
    bool                      _sendValueChangedSignals   = true;
    bool                      _deferredValueChangeSignal = false;
    bool                      _ignoreVntRebootRequired   = false;
    FactValueSliderListModel* _valueSliderModel          = nullptr;
};
