// Loader of fact metadata JSON files (fileType "FactMetaData", version 1).
// Problems are logged as warnings and never stop the program: a bad file gives an
// empty map, a bad fact object a bare Uint32 metadata, a bad detail is left out.

#include "FactMetaData.h"
#include "JsonHelper.h"
#include "SharedFactMetaData.h"
#include "VntLoggingCategory.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QThread>

#include <limits>
#include <memory>

// Turns a JSON document of fact descriptions into a map from fact name to FactMetaData object.
// Control runs from createMapFromJsonFile, which checks the document and gathers its defines,
// through createMapFromJsonArray, which walks the facts and drops repeated names, to
// createFromJsonObject, which builds one object. The defines must be loaded before the facts,
// because enumeration texts may refer to them. Order matters within one object too: entries come
// before units, and the default before the minimum and maximum. The entry parsers report through
// an errorString that they clear on entry, so it describes the latest parser call.
VNT_LOGGING_CATEGORY(FactMetaDataJsonLog, "FactMetaDataJsonLog")

namespace {

constexpr const char* fileTypeValue = "FactMetaData";
// Passed as both the lower and the upper version bound when a file is opened.
constexpr int         fileVersion   = 1;

constexpr const char* nameKey              = "name";
constexpr const char* typeKey              = "type";
constexpr const char* shortDescKey         = "shortDesc";
constexpr const char* longDescKey          = "longDesc";
constexpr const char* unitsKey             = "units";
constexpr const char* decimalPlacesKey     = "decimalPlaces";
constexpr const char* minKey               = "min";
constexpr const char* maxKey               = "max";
constexpr const char* defaultKey           = "default";
constexpr const char* incrementKey         = "increment";
constexpr const char* hasControlKey        = "control";
constexpr const char* vntRebootRequiredKey = "vntRebootRequired";
constexpr const char* categoryKey          = "category";
constexpr const char* groupKey             = "group";
constexpr const char* volatileKey          = "volatile";
constexpr const char* valuesKey            = "values";
constexpr const char* bitmaskKey           = "bitmask";
// Holds either a comma-separated list or the prefixed name of a define that contains one;
// "enumValues" works the same way.
constexpr const char* enumStringsKey       = "enumStrings";
constexpr const char* enumValuesKey        = "enumValues";
constexpr const char* descriptionKey       = "description";
constexpr const char* valueKey             = "value";
// A "bitmask" entry carries its number under this key, whereas an entry of "values" uses "value".
constexpr const char* indexKey             = "index";

// Validates the entries of "values" or "bitmask": objects with a description and
// a number under numberKey.
bool parseDescriptionArray(const QJsonObject& json, const char* arrayKey, const char* numberKey,
                           QStringList& rgDescriptions, QList<double>& rgValues, QString& errorString)
{
    // Clearing first lets a caller pass the same lists to several parsers in turn: whatever an
    // earlier attempt left behind, its message included, is gone.
    rgDescriptions.clear();
    rgValues.clear();
    errorString.clear();

    if (!json.contains(arrayKey)) {
        // An absent array is no error: true with empty lists tells the caller to try the next
        // form.
        return true;
    }

    const QList<JsonHelper::KeyValidateInfo> keyInfoList = {
        { descriptionKey, QJsonValue::String, true },
        { numberKey,      QJsonValue::Double, true },
    };

    const QJsonArray rgValueDescription = json[arrayKey].toArray();
    for (int i = 0; i < rgValueDescription.count(); i++) {
        if (rgValueDescription[i].type() != QJsonValue::Object) {
            errorString = QStringLiteral("Value at index %1 in \"%2\" array is not an object.").arg(i).arg(arrayKey);
            // Entries read before the bad one stay in the lists, so a caller has to look at the
            // result or at errorString before using them.
            return false;
        }
        const QJsonObject valueDescriptionObject = rgValueDescription[i].toObject();
        if (!JsonHelper::validateKeys(valueDescriptionObject, keyInfoList, errorString)) {
            // The right-hand side is built before the assignment, so the helper's message ends up
            // quoted inside the new one.
            errorString = QStringLiteral("Object at index %1 in \"%2\" array failed validation '%3'.").arg(i).arg(arrayKey).arg(errorString);
            return false;
        }
        // Both lists grow together, so index i in one belongs to index i in the other.
        rgDescriptions.append(valueDescriptionObject[descriptionKey].toString());
        rgValues.append(valueDescriptionObject[numberKey].toDouble());
    }
    return true;
}

} // namespace

bool FactMetaData::_parseValueDescriptionArray(const QJsonObject& json, QStringList& rgDescriptions, QList<double>& rgValues, QString& errorString)
{
    return parseDescriptionArray(json, valuesKey, valueKey, rgDescriptions, rgValues, errorString);
}

bool FactMetaData::_parseBitmaskArray(const QJsonObject& json, QStringList& rgDescriptions, QList<double>& rgValues, QString& errorString)
{
    return parseDescriptionArray(json, bitmaskKey, indexKey, rgDescriptions, rgValues, errorString);
}

// Splits two strings and pairs the parts by position: "Off,On" with "0,1" gives Off the value 0
// and On the value 1. The values stay text here; createFromJsonObject converts them to the type of
// the fact.
bool FactMetaData::_parseEnum(const QJsonObject& json, const DefineMap_t& defineMap, QStringList& rgDescriptions, QStringList& rgValues, QString& errorString)
{
    rgDescriptions.clear();
    rgValues.clear();
    errorString.clear();

    if (!json.contains(enumStringsKey)) {
        return true;
    }

    QString jsonStrings = json.value(enumStringsKey).toString();
    // The whole string is looked up, not its separate elements. A text that is no define name
    // comes back unchanged and is taken as the list itself.
    jsonStrings         = defineMap.value(jsonStrings, jsonStrings);
    // Empty parts vanish before the count and spaces are kept: "A,,B" yields A and B, while "A, B"
    // yields "A" and " B".
    rgDescriptions      = jsonStrings.split(QLatin1Char(','), Qt::SkipEmptyParts);

    QString jsonValues = json.value(enumValuesKey).toString();
    jsonValues         = defineMap.value(jsonValues, jsonValues);
    rgValues           = jsonValues.split(QLatin1Char(','), Qt::SkipEmptyParts);

    // "Off,On" with "0,1,2" reports 2:3, and a missing "enumValues" reports 2:0. The lists stay
    // filled on this failure, so only the message and the false result mark them as unusable.
    if (rgDescriptions.count() != rgValues.count()) {
        errorString = QStringLiteral("Enum strings/values count mismatch - strings:values %1:%2").arg(rgDescriptions.count()).arg(rgValues.count());
        return false;
    }
    return true;
}

// Adds to defineMap without clearing it; a name that is already there gets the new text.
void FactMetaData::loadJsonDefines(const QJsonObject& jsonDefinesObject, DefineMap_t& defineMap)
{
    const QString definePrefix = QStringLiteral("%1.").arg(QLatin1String(jsonMetaDataDefinesName));
    for (auto it = jsonDefinesObject.constBegin(); it != jsonDefinesObject.constEnd(); ++it) {
        // The prefix is part of the key, so a fact has to write it too. A value that is not a
        // string is stored as an empty one.
        defineMap[definePrefix + it.key()] = it.value().toString();
    }
}

FactMetaData::NameToMetaDataMap_t FactMetaData::createMapFromJsonFile(const QString& jsonFilename, QObject* parent)
{
    NameToMetaDataMap_t metaDataMap;

    QString     errorString;
    int         version;
    QJsonObject jsonObject = JsonHelper::openInternalJsonFile(jsonFilename, QString::fromLatin1(fileTypeValue),
                                                              fileVersion, fileVersion, version, errorString);
    // Failure is recognised by the message alone, so errorString must still be empty when the file
    // is opened.
    if (!errorString.isEmpty()) {
        qCWarning(FactMetaDataJsonLog).noquote() << "Internal Error: " + errorString;
        return metaDataMap;
    }

    const QList<JsonHelper::KeyValidateInfo> keyInfoList = {
        { jsonMetaDataDefinesName, QJsonValue::Object, false },
        { jsonMetaDataFactsName,   QJsonValue::Array,  true },
    };
    if (!JsonHelper::validateKeys(jsonObject, keyInfoList, errorString)) {
        qCWarning(FactMetaDataJsonLog).noquote() << "Json document incorrect format:" << errorString;
        return metaDataMap;
    }

    DefineMap_t defineMap;
    // Without a defines object toObject gives an empty one and the map stays empty; enumeration
    // texts are then taken literally.
    loadJsonDefines(jsonObject[jsonMetaDataDefinesName].toObject(), defineMap);
    return createMapFromJsonArray(jsonObject[jsonMetaDataFactsName].toArray(), defineMap, parent);
}

// Supplies a parent for metadata loaded without one, or null when the caller runs on a different
// thread from that parent. Qt requires a parent and its children to live in one thread, so in the
// null case the objects stay parentless and whoever receives the map has to manage them.
QObject* sharedFactMetaDataOwner()
{
    // Initialised once, on the first call, even when several threads arrive together.
    static const std::unique_ptr<QObject> owner = [] {
        auto created = std::make_unique<QObject>();
        if (QCoreApplication* app = QCoreApplication::instance()) {
            // The first caller may be a worker thread. It still owns the new object and may
            // therefore move it to the application's thread. Without an application the object
            // stays with the first caller's thread.
            created->moveToThread(app->thread());
        }
        return created;
    }();
    return QThread::currentThread() == owner->thread() ? owner.get() : nullptr;
}

FactMetaData::NameToMetaDataMap_t FactMetaData::createMapFromJsonArray(const QJsonArray& jsonArray, const DefineMap_t& defineMap, QObject* parent)
{
    NameToMetaDataMap_t metaDataMap;
    if (!parent) {
        // Loaded without an owner: kept in a static for the rest of the run.
        parent = sharedFactMetaDataOwner();
    }
    for (int i = 0; i < jsonArray.count(); i++) {
        const QJsonValue jsonValue = jsonArray.at(i);
        if (!jsonValue.isObject()) {
            qCWarning(FactMetaDataJsonLog).noquote() << QStringLiteral("JsonValue at index %1 not an object").arg(i);
            // An entry that is no object is skipped altogether, whereas an object that fails
            // validation still yields a Uint32 metadata.
            continue;
        }
        FactMetaData* metaData = createFromJsonObject(jsonValue.toObject(), defineMap, parent);
        if (metaDataMap.contains(metaData->name())) {
            qCWarning(FactMetaDataJsonLog) << "Duplicate fact name:" << metaData->name();
            // The first fact of a name wins. Deleting the later one also takes it out of its
            // parent's children.
            delete metaData;
        } else {
            metaDataMap[metaData->name()] = metaData;
        }
    }
    return metaDataMap;
}

// Returns a new object on each path, failures included, so callers use the result without a null
// check. The parent owns it; without a parent the caller does.
FactMetaData* FactMetaData::createFromJsonObject(const QJsonObject& json, const DefineMap_t& defineMap, QObject* parent)
{
    QString errorString;

    // "default" and "increment" may be of any JSON type, so they are not listed.
    const QList<JsonHelper::KeyValidateInfo> keyInfoList = {
        { nameKey,              QJsonValue::String, true },
        { typeKey,              QJsonValue::String, true },
        { shortDescKey,         QJsonValue::String, false },
        { longDescKey,          QJsonValue::String, false },
        { unitsKey,             QJsonValue::String, false },
        { decimalPlacesKey,     QJsonValue::Double, false },
        { minKey,               QJsonValue::Double, false },
        { maxKey,               QJsonValue::Double, false },
        { hasControlKey,        QJsonValue::Bool,   false },
        { vntRebootRequiredKey, QJsonValue::Bool,   false },
        { categoryKey,          QJsonValue::String, false },
        { groupKey,             QJsonValue::String, false },
        { volatileKey,          QJsonValue::Bool,   false },
        { valuesKey,            QJsonValue::Array,  false },
        { bitmaskKey,           QJsonValue::Array,  false },
        { enumStringsKey,       QJsonValue::String, false },
        { enumValuesKey,        QJsonValue::String, false },
    };
    if (!JsonHelper::validateKeys(json, keyInfoList, errorString)) {
        qCWarning(FactMetaDataJsonLog).noquote() << errorString;
        // The name is not read from the JSON on this path, so the object keeps the one its
        // constructor gave it.
        return new FactMetaData(valueTypeUint32, parent);
    }

    bool              unknownType;
    const ValueType_t type = stringToType(json[typeKey].toString(), unknownType);
    if (unknownType) {
        qCWarning(FactMetaDataJsonLog) << "Unknown type" << json[typeKey].toString();
        return new FactMetaData(valueTypeUint32, parent);
    }

    FactMetaData* metaData = new FactMetaData(type, parent);
    // Set early because the warnings below quote it.
    metaData->_name        = json[nameKey].toString();

    // Entries: "values", else "bitmask", else "enumStrings"/"enumValues".
    QStringList   enumStrings;
    QStringList   enumValueTexts;
    QList<double> enumNumbers;
    bool          isBitmask = false;
    if (!_parseValueDescriptionArray(json, enumStrings, enumNumbers, errorString)) {
        qCWarning(FactMetaDataJsonLog).noquote()
            << QStringLiteral("FactMetaData::createFromJsonObject _parseValueDescriptionArray for %1 failed. %2").arg(metaData->name(), errorString);
    }
    // Emptiness, not success, decides whether the next form is tried. If the third entry of
    // "values" is bad, two remain, neither fallback runs and the message survives to the check
    // below. If the first is bad, nothing remains, and the "bitmask" attempt starts by clearing
    // the message.
    if (enumStrings.isEmpty()) {
        if (!_parseBitmaskArray(json, enumStrings, enumNumbers, errorString)) {
            qCWarning(FactMetaDataJsonLog).noquote()
                << QStringLiteral("FactMetaData::createFromJsonObject _parseBitmaskArray for %1 failed. %2").arg(metaData->name(), errorString);
        }
        isBitmask = !enumStrings.isEmpty();
    }
    if (enumStrings.isEmpty()) {
        if (!_parseEnum(json, defineMap, enumStrings, enumValueTexts, errorString)) {
            qCWarning(FactMetaDataJsonLog).noquote()
                << QStringLiteral("FactMetaData::createFromJsonObject _parseEnum for %1 failed. %2").arg(metaData->name(), errorString);
        }
    }

    // Keeps half-read entries out: one malformed entry discards the set it belongs to, while the
    // metadata itself is still built.
    if (errorString.isEmpty()) {
        // "values" and "bitmask" fill the numbers, "enumValues" fills the texts. Only one of the
        // two lists is filled when the loop runs, and this picks it.
        const bool numbers = !enumNumbers.isEmpty();
        for (int i = 0; i < enumStrings.count(); i++) {
            const QVariant rawValue = numbers ? QVariant(enumNumbers[i]) : QVariant(enumValueTexts[i]);
            if (isBitmask) {
                metaData->_bitmaskStrings.append(enumStrings[i]);
                metaData->_bitmaskValues.append(rawValue);
            } else {
                QVariant enumVariant;
                QString  enumErrorString;
                // Entries are validated as well as converted, unlike the keys below. A rejected
                // one is logged and skipped while the others remain. The "min" and "max" of the
                // fact are not read yet and cannot reject an entry.
                if (metaData->convertAndValidateRaw(rawValue, false /* convertOnly */, enumVariant, enumErrorString)) {
                    metaData->addEnumInfo(enumStrings[i], enumVariant);
                } else {
                    qCWarning(FactMetaDataJsonLog) << "FactMetaData::createFromJsonObject convertAndValidateRaw on enum value for"
                                                   << metaData->name() << "failed."
                                                   << " type:" << static_cast<int>(metaData->type()) << " value:" << rawValue
                                                   << " error:" << enumErrorString;
                }
            }
        }
    }

    // toInt gives 0 for a missing key and also for a number that is not whole, such as 2.5.
    metaData->_decimalPlaces    = json[decimalPlacesKey].toInt(0);
    metaData->_shortDescription = json[shortDescKey].toString();
    metaData->_longDescription  = json[longDescKey].toString();

    if (json.contains(unitsKey)) {
        // After the entries, so that an enumeration keeps identity translators.
        metaData->setRawUnits(json[unitsKey].toString());
    }

    // Converts an optional numeric key; logs and answers false when it does not convert.
    auto convertKey = [&](const char* key, const char* what, QVariant& typedValue) {
        const QVariant rawValue = json[key].toVariant();
        QString        convertErrorString;
        // The conversion goes to the type of the fact, which must therefore be set already.
        // Callers use typedValue only when the answer is true.
        if (metaData->convertAndValidateRaw(rawValue, true /* convertOnly */, typedValue, convertErrorString)) {
            return true;
        }
        qCWarning(FactMetaDataJsonLog) << what << metaData->name() << " type:" << static_cast<int>(metaData->type())
                                       << " value:" << rawValue << " error:" << convertErrorString;
        return false;
    };

    if (json.contains(defaultKey)) {
        QVariant typedValue;
        // JSON has no notation for NaN, so null stands for it, but only with the two
        // floating-point types. For other types null goes through the ordinary conversion.
        if (json[defaultKey].isNull() && (type == valueTypeFloat || type == valueTypeDouble)) {
            metaData->setRawDefaultValue(QVariant(std::numeric_limits<double>::quiet_NaN()));
        } else if (convertKey(defaultKey, "Invalid default value, name:", typedValue)) {
            // Checked against the type's limits: "min" and "max" are applied below.
            metaData->setRawDefaultValue(typedValue);
        }
    }

    if (json.contains(incrementKey)) {
        QVariant typedValue;
        if (convertKey(incrementKey, "Invalid increment value, name:", typedValue)) {
            // Stored as a double whatever the type of the fact, but only after the value has
            // passed through that type.
            metaData->setRawIncrement(typedValue.toDouble());
        }
    }

    if (json.contains(minKey)) {
        QVariant typedValue;
        // When the conversion fails the setter is not called, so the limit already in the metadata
        // stays; "max" behaves alike.
        if (convertKey(minKey, "Invalid min value, name:", typedValue)) {
            metaData->setRawMin(typedValue);
        }
    }

    if (json.contains(maxKey)) {
        QVariant typedValue;
        if (convertKey(maxKey, "Invalid max value, name:", typedValue)) {
            metaData->setRawMax(typedValue);
        }
    }

    // A missing "control" key counts as true, while the two flags after it count as false when
    // missing.
    metaData->_hasControl        = json[hasControlKey].toBool(true);
    metaData->_vntRebootRequired = json[vntRebootRequiredKey].toBool(false);
    metaData->_volatile          = json[volatileKey].toBool(false);
    if (metaData->_volatile) {
        metaData->_readOnly = true;
    }

    // Tested for presence so that a missing key keeps the group already set instead of replacing
    // it with an empty string; the category is treated alike.
    if (json.contains(groupKey)) {
        metaData->_group = json[groupKey].toString();
    }
    if (json.contains(categoryKey)) {
        metaData->_category = json[categoryKey].toString();
    }

    return metaData;
}
