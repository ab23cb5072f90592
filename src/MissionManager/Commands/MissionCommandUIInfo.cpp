/*
 * Turns one JSON command object into a value map, a list of hidden parameter numbers and a map of
 * parameter descriptions, and answers the getters from those three. loadJsonInfo checks keys and
 * types before it stores anything, then fills the value map, adds defaults for a full object and
 * passes each param object to _loadParamInfo. mergeOverride lays another info's three containers
 * over this one; an override gets no defaults, so it can't overwrite base values with them.
 * Command texts are stored raw and translated when a getter reads them, while parameter labels and
 * units are translated once, on loading.
 */
#include "MissionCommandUIInfo.h"

#include "JsonHelper.h"
#include "VntLoggingCategory.h"

#include <QCoreApplication>

#include <cmath>

namespace {

// The translation context of the texts the lists hold.
constexpr const char* translateContext = "MissionCommandUIInfo";

// Command object keys.
const QString idKey                    = QStringLiteral("id");
const QString rawNameKey               = QStringLiteral("rawName");
const QString friendlyNameKey          = QStringLiteral("friendlyName");
const QString descriptionKey           = QStringLiteral("description");
const QString categoryKey              = QStringLiteral("category");
const QString specifiesCoordinateKey   = QStringLiteral("specifiesCoordinate");
const QString standaloneCoordinateKey  = QStringLiteral("standaloneCoordinate");
const QString specifiesAltitudeOnlyKey = QStringLiteral("specifiesAltitudeOnly");
const QString isLandCommandKey         = QStringLiteral("isLandCommand");
const QString isTakeoffCommandKey      = QStringLiteral("isTakeoffCommand");
const QString friendlyEditKey          = QStringLiteral("friendlyEdit");
const QString paramRemoveKey           = QStringLiteral("paramRemove");
const QString commentKey               = QStringLiteral("comment");
const QString paramKeyPrefix           = QStringLiteral("param");

// Parameter object keys.
const QString labelKey         = QStringLiteral("label");
const QString unitsKey         = QStringLiteral("units");
const QString defaultKey       = QStringLiteral("default");
const QString decimalPlacesKey = QStringLiteral("decimalPlaces");
const QString enumStringsKey   = QStringLiteral("enumStrings");
const QString enumValuesKey    = QStringLiteral("enumValues");
const QString nanUnchangedKey  = QStringLiteral("nanUnchanged");

// Both bounds are inclusive. They set which param keys loadJsonInfo accepts as well as which ones
// it reads.
constexpr int firstParam = 1;
constexpr int lastParam  = 7;

// The source text comes from the JSON at run time and is itself the lookup key; without a matching
// translation it comes back unchanged. The temporary UTF-8 buffer lives until the call has
// returned, so the raw pointer stays valid.
QString translated(const QString& text)
{
    return QCoreApplication::translate(translateContext, text.toUtf8().constData());
}

// loadJsonInfo takes its accepted keys and its string type checks from this list. Storing is
// separate: paramRemove goes to its own list, so the storing loop names its keys itself, and a new
// text key must be added there too.
const QStringList& commandStringKeys()
{
    static const QStringList keys = { rawNameKey, friendlyNameKey, descriptionKey, categoryKey, paramRemoveKey };
    return keys;
}

// Drives acceptance, type check and storing alike, so a new flag added here reaches _infoMap
// without further changes to the loading loops.
const QStringList& commandBoolKeys()
{
    static const QStringList keys = { specifiesCoordinateKey, standaloneCoordinateKey, specifiesAltitudeOnlyKey,
                                      isLandCommandKey, isTakeoffCommandKey, friendlyEditKey };
    return keys;
}

// Builds "param1" to "param7", the keys under which a command object holds its parameter objects.
QStringList paramKeys()
{
    QStringList keys;
    for (int i = firstParam; i <= lastParam; i++) {
        keys << paramKeyPrefix + QString::number(i);
    }
    return keys;
}

} // namespace

MissionCmdParamInfo::MissionCmdParamInfo(QObject* parent)
    : QObject(parent)
{
}

// QObject can't be copied, so the base is built anew with the given parent and each value is
// copied by hand. A new field must be added here too, or copies made by operator= fall back to its
// default.
MissionCmdParamInfo::MissionCmdParamInfo(const MissionCmdParamInfo& other, QObject* parent)
    : QObject(parent)
    , _decimalPlaces(other._decimalPlaces)
    , _defaultValue(other._defaultValue)
    , _enumStrings(other._enumStrings)
    , _enumValues(other._enumValues)
    , _label(other._label)
    , _param(other._param)
    , _units(other._units)
    , _nanUnchanged(other._nanUnchanged)
{
}

MissionCommandUIInfo::MissionCommandUIInfo(QObject* parent)
    : QObject(parent)
{
}

// Clones the parameter descriptions with this info as parent, so the copy doesn't depend on how
// long other lives. A later mergeOverride on the copy swaps pointers in its own map and leaves
// other as it was.
const MissionCommandUIInfo& MissionCommandUIInfo::operator=(const MissionCommandUIInfo& other)
{
    _command         = other._command;
    _infoMap         = other._infoMap;
    _paramRemoveList = other._paramRemoveList;

    // Emptied first, so that a parameter the source doesn't describe can't linger from earlier
    // contents.
    _paramInfoMap.clear();
    for (auto it = other._paramInfoMap.constBegin(); it != other._paramInfoMap.constEnd(); ++it) {
        _paramInfoMap[it.key()] = new MissionCmdParamInfo(*it.value(), this);
    }
    return *this;
}

// Reads the raw text and translates it on the way out; a key that isn't stored gives a null
// string. The map must keep the raw text, because loadJsonInfo compares names in it and
// prefixedError quotes it.
QString MissionCommandUIInfo::_translatedInfo(const QString& key) const
{
    return _infoAvailable(key) ? translated(_infoMap[key].toString()) : QString();
}

// The fallback serves an info that wasn't loaded as a full object. A full object without a
// category has "Advanced" stored as its default and reaches the same translation through
// _translatedInfo.
QString MissionCommandUIInfo::category() const
{
    return _infoAvailable(categoryKey) ? _translatedInfo(categoryKey) : translated(QStringLiteral("Advanced"));
}

QString MissionCommandUIInfo::description() const  { return _translatedInfo(descriptionKey); }
QString MissionCommandUIInfo::friendlyName() const { return _translatedInfo(friendlyNameKey); }
QString MissionCommandUIInfo::rawName() const      { return _translatedInfo(rawNameKey); }

bool MissionCommandUIInfo::friendlyEdit() const           { return _infoMap.value(friendlyEditKey, false).toBool(); }
bool MissionCommandUIInfo::isStandaloneCoordinate() const { return _infoMap.value(standaloneCoordinateKey, false).toBool(); }
bool MissionCommandUIInfo::specifiesCoordinate() const    { return _infoMap.value(specifiesCoordinateKey, false).toBool(); }
// The defaults for a full object don't include this key, so the false given here is what a base
// command without it reports.
bool MissionCommandUIInfo::specifiesAltitudeOnly() const  { return _infoMap.value(specifiesAltitudeOnlyKey, false).toBool(); }
bool MissionCommandUIInfo::isLandCommand() const          { return _infoMap.value(isLandCommandKey, false).toBool(); }
bool MissionCommandUIInfo::isTakeoffCommand() const       { return _infoMap.value(isTakeoffCommandKey, false).toBool(); }

// Passing both strings to one arg call fills the two markers in a single pass, so a "%1" inside
// the name or the message is left as it is.
QString MissionCommandUIInfo::prefixedError(const QString& message) const
{
    return QStringLiteral("%1 %2").arg(_infoMap.value(rawNameKey).toString(), message);
}

// Hidden numbers are merged before the descriptions, because a description un-hides its parameter.
// With an override that hides 2 and 3 and also describes 3, the list first gains 2 and 3, then
// loses 3, so only 2 ends up hidden by it. The descriptions stay children of the info that loaded
// them, so that info must outlive this one. The command id is not touched.
void MissionCommandUIInfo::mergeOverride(const MissionCommandUIInfo* other)
{
    // Whatever other holds wins, even false or an empty text, so an override can switch off a flag
    // that the base sets.
    for (auto it = other->_infoMap.constBegin(); it != other->_infoMap.constEnd(); ++it) {
        _infoMap[it.key()] = it.value();
    }

    // Numbers already listed are skipped, since removeOne below takes out a single entry and a
    // second one would keep the parameter hidden.
    for (int index : other->_paramRemoveList) {
        if (!_paramRemoveList.contains(index)) {
            _paramRemoveList.append(index);
        }
    }

    // QMap iterates in ascending key order.
    for (auto it = other->_paramInfoMap.constBegin(); it != other->_paramInfoMap.constEnd(); ++it) {
        _paramRemoveList.removeOne(it.key());
        _paramInfoMap[it.key()] = it.value();
    }
}

// A hidden parameter still returns its description, so a non-null result doesn't mean it should be
// shown; callers must look at showUI. A number without a description gives null and false.
MissionCmdParamInfo* MissionCommandUIInfo::paramInfo(int index, bool& showUI) const
{
    MissionCmdParamInfo* info = _paramInfoMap.value(index, nullptr);
    showUI = info && !_paramRemoveList.contains(index);
    return info;
}

// The checks run first: unknown keys, required keys, names in an override, then value types. A
// failure there leaves the info as it was. The friendly name check and the parameters come after
// storing has begun, so a failure in those leaves the values read so far in place.
bool MissionCommandUIInfo::loadJsonInfo(const QJsonObject& jsonObject, bool requireFullObject, QString& errorString)
{
    const QStringList allParamKeys = paramKeys();

    QStringList allKeys = QStringList{ idKey } + commandStringKeys() + commandBoolKeys() + allParamKeys;
    allKeys << commentKey;
    // A misspelt key is reported as an error instead of being dropped silently. The comment key is
    // accepted but never stored.
    for (const QString& key : jsonObject.keys()) {
        if (!allKeys.contains(key)) {
            errorString = prefixedError(tr("Unknown key: %1").arg(key));
            return false;
        }
    }

    QStringList requiredKeys = { idKey };
    if (requireFullObject) {
        requiredKeys << rawNameKey;
    }
    QString validateError;
    if (!JsonHelper::validateRequiredKeys(jsonObject, requiredKeys, validateError)) {
        errorString = prefixedError(validateError);
        return false;
    }

    // mergeOverride copies every stored value, so a name accepted here would replace the base
    // command's name.
    if (!requireFullObject && (jsonObject.contains(rawNameKey) || jsonObject.contains(friendlyNameKey))) {
        errorString = prefixedError(tr("Only the full object should specify rawName or friendlyName"));
        return false;
    }

    // The two lists run in parallel: the type at a position belongs to the key at the same
    // position, so each key added needs its type added with it.
    QStringList typedKeys = { idKey };
    QList<QJsonValue::Type> types = { QJsonValue::Double };
    for (const QString& key : commandStringKeys()) {
        typedKeys << key;
        types << QJsonValue::String;
    }
    for (const QString& key : commandBoolKeys()) {
        typedKeys << key;
        types << QJsonValue::Bool;
    }
    for (const QString& key : allParamKeys) {
        typedKeys << key;
        types << QJsonValue::Object;
    }
    if (!JsonHelper::validateKeyTypes(jsonObject, typedKeys, types, validateError)) {
        errorString = prefixedError(validateError);
        return false;
    }

    _command = jsonObject.value(idKey).toInt();

    // Absent keys must stay out of the map. mergeOverride copies whatever is there, so an empty
    // text stored for a missing key would wipe out the base's value.
    for (const QString& key : { rawNameKey, friendlyNameKey, descriptionKey, categoryKey }) {
        if (jsonObject.contains(key)) {
            _infoMap[key] = jsonObject.value(key).toString();
        }
    }
    for (const QString& key : commandBoolKeys()) {
        if (jsonObject.contains(key)) {
            _infoMap[key] = jsonObject.value(key).toBool();
        }
    }

    // Kept as numbers outside _infoMap, so that merging can add and remove single entries: "1,3"
    // becomes 1 and 3.
    if (jsonObject.contains(paramRemoveKey)) {
        // Empty parts are kept: they read as index 0, which hides nothing.
        const QStringList indexes = jsonObject.value(paramRemoveKey).toString().split(QLatin1Char(','));
        for (const QString& index : indexes) {
            _paramRemoveList.append(index.toInt(nullptr, 10));
        }
    }

    // Runs after the JSON values are stored, because the default for friendlyName copies the raw
    // name already in the map. Only keys still missing are filled.
    if (requireFullObject) {
        const QList<QPair<QString, QVariant>> defaults = {
            { categoryKey,             QStringLiteral("Advanced") },
            { friendlyNameKey,         _infoMap.value(rawNameKey) },
            { descriptionKey,          QString() },
            { standaloneCoordinateKey, false },
            { specifiesCoordinateKey,  false },
            { isLandCommandKey,        false },
            { isTakeoffCommandKey,     false },
            { friendlyEditKey,         false },
        };
        for (const auto& entry : defaults) {
            if (!_infoAvailable(entry.first)) {
                _infoMap[entry.first] = entry.second;
            }
        }

        // An absent friendlyName has just been given the raw name, so this one comparison catches
        // both a missing name and one that merely repeats the raw name. It runs before the
        // parameters are read and so sees the JSON's friendlyEdit, not the true that
        // _loadParamInfo sets.
        if (_infoMap.value(friendlyEditKey).toBool()
                && _infoMap.value(friendlyNameKey).toString() == _infoMap.value(rawNameKey).toString()) {
            errorString = prefixedError(tr("Missing friendlyName for friendly edit"));
            return false;
        }
    }

    // The test spares building the text when debug output is off.
    if (MissionCommandsLog().isDebugEnabled()) {
        QString debugOut;
        for (auto it = _infoMap.constBegin(); it != _infoMap.constEnd(); ++it) {
            debugOut += QStringLiteral("MavCmdInfo %1: %2 ").arg(it.key(), it.value().toString());
        }
        qCDebug(MissionCommandsLog) << debugOut;
    }

    for (int i = firstParam; i <= lastParam; i++) {
        const QString paramKey = paramKeyPrefix + QString::number(i);
        if (jsonObject.contains(paramKey) && !_loadParamInfo(i, jsonObject.value(paramKey).toObject(), errorString)) {
            return false;
        }
    }

    return true;
}

// Builds one description and enters it in _paramInfoMap only after every check has passed. Each
// error exit after its creation deletes it, since as a child it would otherwise live as long as
// this info.
bool MissionCommandUIInfo::_loadParamInfo(int index, const QJsonObject& paramObject, QString& errorString)
{
    static const QStringList allParamKeys = { labelKey, unitsKey, defaultKey, decimalPlacesKey,
                                              enumStringsKey, enumValuesKey, nanUnchangedKey, commentKey };
    for (const QString& key : paramObject.keys()) {
        if (!allParamKeys.contains(key)) {
            errorString = prefixedError(tr("Unknown param key: %1").arg(key));
            return false;
        }
    }

    // A command with described parameters is edited through the friendly form.
    _infoMap[friendlyEditKey] = true;

    if (!paramObject.contains(labelKey)) {
        errorString = prefixedError(tr("param object missing label key: %1").arg(paramKeyPrefix + QString::number(index)));
        return false;
    }

    auto* paramInfo = new MissionCmdParamInfo(this);
    paramInfo->_label         = translated(paramObject.value(labelKey).toString());
    paramInfo->_decimalPlaces = paramObject.value(decimalPlacesKey).toInt(-1);
    paramInfo->_param         = index;
    paramInfo->_units         = translated(paramObject.value(unitsKey).toString());
    paramInfo->_nanUnchanged  = paramObject.value(nanUnchangedKey).toBool(false);
    paramInfo->_enumStrings   = paramObject.value(enumStringsKey).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);

    const QJsonValue defaultValue = paramObject.value(defaultKey);
    // An absent key and an explicit null are different cases. Absent gives NaN when nanUnchanged
    // is set and 0 otherwise; null, which stands in for NaN because JSON has no such number, is an
    // error unless nanUnchanged is set.
    if (!paramObject.contains(defaultKey)) {
        paramInfo->_defaultValue = paramInfo->_nanUnchanged ? std::nan("") : 0;
    } else if (defaultValue.isNull()) {
        if (!paramInfo->_nanUnchanged) {
            delete paramInfo;
            errorString = tr("Param %1 default value was null/NaN but NaN is not allowed").arg(index);
            return false;
        }
        paramInfo->_defaultValue = std::nan("");
    } else {
        paramInfo->_defaultValue = defaultValue.toDouble();   // a non-number reads as 0
    }

    // Empty parts are skipped here and in the names alike, so a parameter without either key has
    // two empty lists and passes the count check below as 0 against 0.
    const QStringList enumValues = paramObject.value(enumValuesKey).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& enumValue : enumValues) {
        bool ok = false;
        const double value = enumValue.toDouble(&ok);
        if (!ok) {
            delete paramInfo;
            errorString = prefixedError(tr("Bad enumValue: %1").arg(enumValue));
            return false;
        }
        paramInfo->_enumValues << QVariant(value);
    }

    // Names and values pair up by position: "No,Yes" fits "0,1", while "No,Yes" with "0" is 2
    // against 1 and fails. The message reads from paramInfo, so it has to be built before the
    // delete.
    if (paramInfo->_enumValues.count() != paramInfo->_enumStrings.count()) {
        errorString = prefixedError(tr("enum strings/values count mismatch, label:'%1' enumStrings:'%2'")
                                        .arg(paramInfo->_label, paramInfo->_enumStrings.join(QLatin1Char(','))));
        delete paramInfo;
        return false;
    }

    qCDebug(MissionCommandsLog) << "Param" << paramInfo->_label << paramInfo->_defaultValue << paramInfo->_decimalPlaces
                                << paramInfo->_param << paramInfo->_units << paramInfo->_enumStrings
                                << paramInfo->_enumValues << paramInfo->_nanUnchanged;

    _paramInfoMap[index] = paramInfo;
    return true;
}
