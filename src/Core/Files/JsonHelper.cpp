/*
 * Reads and checks JSON documents, localises the texts of the station's own files, and converts
 * coordinates between QGeoCoordinate and JSON arrays. The checks build on one another: the header
 * check uses the key check, which tests presence before types. An internal file is read, parsed,
 * checked and only then translated, so translation works on a root object of the expected type and
 * version. The list functions for coordinates apply the single-coordinate functions to their
 * elements, so both follow the same rules.
 */
#include "JsonHelper.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGeoCoordinate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QtMath>

#include <cmath>
#include <limits>

namespace {

// Error texts of the file-reading helpers are translated in their own context,
// the rest in the generic one.
QString trJson(const char* text)
{
    return QCoreApplication::translate("JsonHelper", text);
}

QString trGeneric(const char* text)
{
    return QCoreApplication::translate("QObject", text);
}

double jsonNumberOrNaN(const QJsonValue& value)
{
    return value.isNull() ? qQNaN() : value.toDouble();
}

// Fills in the localisation keys a resource of this kind uses when it does not name its own.
QString translateKeysWithDefaults(QJsonObject& jsonObject, const char* defaultTranslateKeys, const char* defaultArrayIDKeys)
{
    QString translateKeys;
    if (jsonObject.contains(JsonHelper::jsonTranslateKeysKey)) {
        translateKeys = jsonObject.value(JsonHelper::jsonTranslateKeysKey).toString();
    } else {
        translateKeys = QString::fromLatin1(defaultTranslateKeys);
        // The default is written into the object as well as returned, so the document handed to
        // the caller names the keys that were used. Keys the document already names are kept, and
        // "_arrayIDKeys" is filled in independently of them.
        jsonObject[JsonHelper::jsonTranslateKeysKey] = translateKeys;
    }
    if (!jsonObject.contains(JsonHelper::jsonArrayIDKeysKey)) {
        jsonObject[JsonHelper::jsonArrayIDKeysKey] = QString::fromLatin1(defaultArrayIDKeys);
    }
    return translateKeys;
}

// A stored text may carry a hint for translators in front. "#loc.disambiguation#mode#Hold" loses
// its prefix, is split at the next '#', and is looked up as "Hold" with the disambiguation "mode".
// A prefix without a second '#' leaves the whole remainder as the source text and no
// disambiguation.
QString translateString(const QString& storedValue, const QByteArray& context)
{
    QString sourceText = storedValue;
    QString disambiguation;

    const QString prefix = QString::fromLatin1(JsonHelper::jsonLocDisambiguationPrefix);
    if (sourceText.startsWith(prefix)) {
        sourceText.remove(0, prefix.length());
        const int separator = sourceText.indexOf(QLatin1Char('#'));
        if (separator != -1) {
            disambiguation = sourceText.left(separator);
            sourceText = sourceText.mid(separator + 1);
        }
    }

    const QByteArray sourceUtf8 = sourceText.toUtf8();
    const QByteArray disambiguationUtf8 = disambiguation.toUtf8();
    // The installed translators answer with the source text itself when they have
    // no translation, so only a different text counts as one.
    const QString translated = QCoreApplication::translate(context.constData(), sourceUtf8.constData(),
                                                           disambiguation.isEmpty() ? nullptr : disambiguationUtf8.constData(), -1);
    return translated != sourceText ? translated : storedValue;
}

} // namespace

bool JsonHelper::validateRequiredKeys(const QJsonObject& jsonObject, const QStringList& keys, QString& errorString)
{
    QString missingKeys;
    // The loop goes on after the first missing key, so one message names them together, in the
    // order of the list: "fileType, version" when both header keys are absent.
    for (const QString& key : keys) {
        if (!jsonObject.contains(key)) {
            if (!missingKeys.isEmpty()) {
                missingKeys += QStringLiteral(", ");
            }
            missingKeys += key;
        }
    }

    if (!missingKeys.isEmpty()) {
        errorString = trGeneric("The following required keys are missing: %1").arg(missingKeys);
        return false;
    }
    return true;
}

bool JsonHelper::validateKeyTypes(const QJsonObject& jsonObject, const QStringList& keys,
                                  const QList<QJsonValue::Type>& types, QString& errorString)
{
    // The shorter list sets the end, so a key without a matching type is not checked.
    for (int i = 0; i < keys.count() && i < types.count(); i++) {
        const QString& key = keys[i];
        // An absent key is no type error. Its presence is a matter for validateRequiredKeys(),
        // which lets optional keys be listed here too.
        if (!jsonObject.contains(key)) {
            continue;
        }
        const QJsonValue value = jsonObject.value(key);
        if (value.type() == types[i]) {
            continue;
        }
        // A null stands for a missing number (JSON has no NaN).
        if (value.type() == QJsonValue::Null && types[i] == QJsonValue::Double) {
            continue;
        }
        // Only the first mismatch is reported, in the order of keys.
        errorString = trGeneric("Incorrect value type - key:type:expected %1:%2:%3")
                          .arg(key, jsonTypeName(value.type()), jsonTypeName(types[i]));
        return false;
    }
    return true;
}

bool JsonHelper::validateKeys(const QJsonObject& jsonObject, const QList<KeyValidateInfo>& keyInfo, QString& errorString)
{
    QStringList requiredKeys;
    QStringList allKeys;
    QList<QJsonValue::Type> allTypes;
    for (const KeyValidateInfo& info : keyInfo) {
        if (info.required) {
            requiredKeys.append(QString::fromLatin1(info.key));
        }
        // Names and types are appended together for required and optional keys alike, because
        // validateKeyTypes() pairs them by index.
        allKeys.append(QString::fromLatin1(info.key));
        allTypes.append(info.type);
    }

    // Presence goes first: validateKeyTypes() skips absent keys and would let a missing required
    // key pass.
    if (!validateRequiredKeys(jsonObject, requiredKeys, errorString)) {
        return false;
    }
    return validateKeyTypes(jsonObject, allKeys, allTypes, errorString);
}

bool JsonHelper::isJsonFile(const QByteArray& bytes, QJsonDocument& jsonDoc, QString& errorString)
{
    QJsonParseError parseError;
    // jsonDoc is overwritten whatever the outcome; after a parse error it is a null document, so a
    // caller cannot count on its earlier content.
    jsonDoc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error == QJsonParseError::NoError) {
        return true;
    }

    // Show the neighbourhood of the error to whoever debugs the file.
    const int start = qMax(0, parseError.offset - 100);
    // An error at offset 250 prints bytes 150 to 349. Near the start of the file the window begins
    // at 0 instead of a negative position.
    qDebug().noquote() << QStringLiteral("Json read error '%1'").arg(QString::fromUtf8(bytes.mid(start, 200)));
    errorString = parseError.errorString();
    return false;
}

bool JsonHelper::isJsonFileAtPath(const QString& fileName, QJsonDocument& jsonDoc, QString& errorString)
{
    QFile file(fileName);
    // When the file cannot be opened, jsonDoc keeps its earlier content, unlike after a parse
    // error.
    if (!file.open(QIODevice::ReadOnly)) {
        errorString = trJson("File open failed: file:error %1 %2").arg(file.fileName(), file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    return isJsonFile(bytes, jsonDoc, errorString);
}

bool JsonHelper::validateFileTypeAndVersion(const QJsonObject& jsonObject, const QString& expectedFileType,
                                            int minSupportedVersion, int maxSupportedVersion,
                                            int& version, QString& errorString)
{
    static const QList<KeyValidateInfo> headerKeys = {
        { jsonFileTypeKey, QJsonValue::String, true },
        { jsonVersionKey,  QJsonValue::Double, true },
    };
    // This has to precede the reads below: toString() and toInt() return defaults for a missing
    // key or a wrong type, which would then be reported as a wrong file type or an old version.
    if (!validateKeys(jsonObject, headerKeys, errorString)) {
        return false;
    }

    const QString fileType = jsonObject.value(jsonFileTypeKey).toString();
    if (fileType != expectedFileType) {
        errorString = trGeneric("Incorrect file type key expected:%1 actual:%2").arg(expectedFileType, fileType);
        return false;
    }

    // toInt() gives 0 for a number that is not whole.
    version = jsonObject.value(jsonVersionKey).toInt();
    // Both limits are inclusive. With a supported range of 1 to 2, version 0 is too old, 3 is too
    // new, and 1.5 was read as 0 and so is refused as too old.
    if (version < minSupportedVersion) {
        errorString = trGeneric("File version %1 is no longer supported").arg(version);
        return false;
    }
    if (version > maxSupportedVersion) {
        errorString = trGeneric("File version %1 is newer than current supported version %2").arg(version).arg(maxSupportedVersion);
        return false;
    }
    return true;
}

QJsonObject JsonHelper::openInternalJsonFile(const QString& jsonFilename, const QString& expectedFileType,
                                             int minSupportedVersion, int maxSupportedVersion,
                                             int& version, QString& errorString)
{
    QFile jsonFile(jsonFilename);
    // Text mode turns "\r\n" into "\n" while reading, so the offset in a parse error counts bytes
    // after that conversion.
    if (!jsonFile.open(QIODevice::ReadOnly | QIODevice::Text)) {
        errorString = trJson("Unable to open file: '%1', error: %2").arg(jsonFilename, jsonFile.errorString());
        return QJsonObject();
    }
    const QByteArray bytes = jsonFile.readAll();
    jsonFile.close();

    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        errorString = trJson("Unable to parse json file: %1 error: %2 offset: %3")
                          .arg(jsonFilename, parseError.errorString()).arg(parseError.offset);
        return QJsonObject();
    }
    // An array is also a valid JSON root, but the header keys can only be looked up in an object.
    if (!doc.isObject()) {
        errorString = trJson("Root of json file is not object: %1").arg(jsonFilename);
        return QJsonObject();
    }

    QJsonObject root = doc.object();
    QString innerError;
    // The inner text does not know which file it concerns, so it is wrapped with the file name.
    // After a version out of range, the caller's version still holds the number found.
    if (!validateFileTypeAndVersion(root, expectedFileType, minSupportedVersion, maxSupportedVersion, version, innerError)) {
        errorString = trJson("Json file: '%1'. %2").arg(jsonFilename, innerError);
        return QJsonObject();
    }

    // This comes before the translation because it may add default keys to root, and the
    // translated copy should contain them.
    const QStringList translateKeys = collectTranslateKeys(root);
    // The translation context is the bare file name: a path ending in "/json/Sample.json" gives
    // "Sample.json". Renaming or moving the lookup to another name therefore loses the
    // translations stored under the old one.
    return translateObjectStrings(root, QFileInfo(jsonFilename).fileName(), translateKeys);
}

// The file type decides which defaults apply. For a type other than the two below, the object is
// left unchanged and a "translateKeys" entry of its own is not read.
QStringList JsonHelper::collectTranslateKeys(QJsonObject& jsonObject)
{
    const QString fileType = jsonObject.value(jsonFileTypeKey).toString();
    QString translateKeys;
    if (fileType == QLatin1String("MavCmdInfo")) {
        translateKeys = translateKeysWithDefaults(jsonObject, "label,enumStrings,friendlyName,description,category", "rawName,comment");
    } else if (fileType == QLatin1String("FactMetaData")) {
        translateKeys = translateKeysWithDefaults(jsonObject, "shortDescription,longDescription,enumStrings", "name");
    }
    // The parts are not trimmed, so a space after a comma would become part of the key name and
    // the key would no longer match.
    return translateKeys.split(QLatin1Char(','), Qt::KeepEmptyParts);
}

QJsonObject JsonHelper::translateObjectStrings(QJsonObject jsonObject, const QString& translateContext,
                                               const QStringList& translateKeys)
{
    const QByteArray context = translateContext.toUtf8();
    // The loop runs over a copy of the key names, so replacing values in jsonObject does not
    // disturb it.
    const QStringList keys = jsonObject.keys();
    for (const QString& key : keys) {
        const QJsonValue value = jsonObject.value(key);
        if (value.isString()) {
            // The match is by key name alone, at whatever depth the recursion has reached; there
            // are no paths. A string under another key stays as stored.
            if (translateKeys.contains(key)) {
                jsonObject[key] = translateString(value.toString(), context);
            }
        } else if (value.isArray()) {
            // toArray() returns a separate value, so changes to it only count once it is stored
            // back under the key below. Strings directly in the array, and arrays inside it, are
            // left as they are.
            QJsonArray array = value.toArray();
            for (int i = 0; i < array.count(); i++) {
                if (array[i].isObject()) {
                    array[i] = translateObjectStrings(array[i].toObject(), translateContext, translateKeys);
                }
            }
            jsonObject[key] = array;
        } else if (value.isObject()) {
            jsonObject[key] = translateObjectStrings(value.toObject(), translateContext, translateKeys);
        }
    }
    return jsonObject;
}

// The checks run from form to content: array, count, element types, then ranges. Only a range
// failure sets outOfRange to true, and coordinate is written only after everything has passed.
bool JsonHelper::loadGeoCoordinate(const QJsonValue& jsonValue, bool altitudeRequired,
                                   QGeoCoordinate& coordinate, QString& errorString, bool* outOfRange)
{
    if (outOfRange) {
        *outOfRange = false;
    }
    if (!jsonValue.isArray()) {
        errorString = trGeneric("value for coordinate is not array");
        return false;
    }

    const QJsonArray coordinateArray = jsonValue.toArray();
    const int requiredCount = altitudeRequired ? 3 : 2;
    // The count must match exactly. [47.4, 8.5, 488] is refused when no altitude is required, just
    // as [47.4, 8.5] is when one is.
    if (coordinateArray.count() != requiredCount) {
        errorString = trGeneric("Coordinate array must contain %1 values").arg(requiredCount);
        return false;
    }
    for (const QJsonValue& element : coordinateArray) {
        if (element.type() != QJsonValue::Double && element.type() != QJsonValue::Null) {
            errorString = trGeneric("Coordinate array may only contain double values, found: %1").arg(static_cast<int>(element.type()));
            return false;
        }
    }

    // Coordinates end up on the wire: one off the globe, or an altitude a
    // float cannot hold, is refused here rather than sent clipped. Null (NaN,
    // "not given") passes.
    const double latitude  = jsonNumberOrNaN(coordinateArray[0]);
    const double longitude = jsonNumberOrNaN(coordinateArray[1]);
    // The limits themselves are valid: 90 and -90 pass, 90.5 is refused. NaN needs its own test,
    // because its comparison with 90 is false and the negation would refuse it.
    if (!std::isnan(latitude) && !(std::abs(latitude) <= 90.0)) {
        errorString = trGeneric("Coordinate latitude %1 is outside -90 to 90").arg(latitude, 0, 'g', 10);
        if (outOfRange) {
            *outOfRange = true;
        }
        return false;
    }
    if (!std::isnan(longitude) && !(std::abs(longitude) <= 180.0)) {
        errorString = trGeneric("Coordinate longitude %1 is outside -180 to 180").arg(longitude, 0, 'g', 10);
        if (outOfRange) {
            *outOfRange = true;
        }
        return false;
    }
    if (altitudeRequired) {
        const double altitude = jsonNumberOrNaN(coordinateArray[2]);
        // The limit is the largest float, about 3.4e38, so 1e39 is refused although a double can
        // hold it. Infinity is refused too.
        if (!std::isnan(altitude) && !(std::abs(altitude) <= double(std::numeric_limits<float>::max()))) {
            errorString = trGeneric("Coordinate altitude %1 is not a finite number").arg(altitude, 0, 'g', 10);
            if (outOfRange) {
                *outOfRange = true;
            }
            return false;
        }
    }

    // Set each part on its own: the two-value constructor would drop a valid
    // latitude together with a missing (NaN) longitude.
    QGeoCoordinate loaded;
    loaded.setLatitude(jsonNumberOrNaN(coordinateArray[0]));
    loaded.setLongitude(jsonNumberOrNaN(coordinateArray[1]));
    if (altitudeRequired) {
        loaded.setAltitude(jsonNumberOrNaN(coordinateArray[2]));
    }
    coordinate = loaded;
    return true;
}

void JsonHelper::saveGeoCoordinate(const QGeoCoordinate& coordinate, bool writeAltitude, QJsonValue& jsonValue)
{
    QJsonArray coordinateArray;
    // The order is latitude, longitude, altitude, as loadGeoCoordinate() expects. Qt writes a NaN
    // part as null in JSON text, which loads as NaN again. writeAltitude has to match the
    // altitudeRequired used for loading, since the count is checked exactly.
    coordinateArray << coordinate.latitude() << coordinate.longitude();
    if (writeAltitude) {
        coordinateArray << coordinate.altitude();
    }
    jsonValue = coordinateArray;
}

bool JsonHelper::loadGeoCoordinateArray(const QJsonValue& jsonValue, bool altitudeRequired,
                                        QVariantList& rgVarPoints, QString& errorString)
{
    if (!jsonValue.isArray()) {
        errorString = trGeneric("value for coordinate array is not array");
        return false;
    }

    // Cleared only after the array check: a value that is no array leaves the caller's list as it
    // was, while a bad element leaves the new points read before it.
    rgVarPoints.clear();
    const QJsonArray coordinateArray = jsonValue.toArray();
    for (const QJsonValue& element : coordinateArray) {
        QGeoCoordinate coordinate;
        // No outOfRange pointer is passed, so a caller of the array functions learns the kind of
        // refusal only from errorString. An empty array succeeds with an empty list.
        if (!loadGeoCoordinate(element, altitudeRequired, coordinate, errorString)) {
            return false;
        }
        rgVarPoints.append(QVariant::fromValue(coordinate));
    }
    return true;
}

bool JsonHelper::loadGeoCoordinateList(const QJsonValue& jsonValue, bool altitudeRequired,
                                       QList<QGeoCoordinate>& rgPoints, QString& errorString)
{
    // Loading into a local list first is what keeps rgPoints intact when a later element turns out
    // to be bad.
    QVariantList rgVarPoints;
    if (!loadGeoCoordinateArray(jsonValue, altitudeRequired, rgVarPoints, errorString)) {
        return false;
    }

    rgPoints.clear();
    // qAsConst keeps the loop from detaching the shared list, which would copy it.
    for (const QVariant& point : qAsConst(rgVarPoints)) {
        rgPoints.append(point.value<QGeoCoordinate>());
    }
    return true;
}

void JsonHelper::saveGeoCoordinateArray(const QVariantList& rgVarPoints, bool writeAltitude, QJsonValue& jsonValue)
{
    QJsonArray coordinateArray;
    for (const QVariant& point : rgVarPoints) {
        QJsonValue coordinateValue;
        // A variant that does not hold a coordinate and cannot be converted yields a default
        // QGeoCoordinate, whose parts are NaN.
        saveGeoCoordinate(point.value<QGeoCoordinate>(), writeAltitude, coordinateValue);
        coordinateArray.append(coordinateValue);
    }
    jsonValue = coordinateArray;
}

QString JsonHelper::jsonTypeName(QJsonValue::Type type)
{
    switch (type) {
    case QJsonValue::Null:      return QStringLiteral("NULL");
    case QJsonValue::Bool:      return QStringLiteral("Bool");
    case QJsonValue::Double:    return QStringLiteral("Double");
    case QJsonValue::String:    return QStringLiteral("String");
    case QJsonValue::Array:     return QStringLiteral("Array");
    case QJsonValue::Object:    return QStringLiteral("Object");
    case QJsonValue::Undefined: return QStringLiteral("Undefined");
    }
    // Reached only for a value outside the cases above, such as one cast from an integer; the
    // number is then shown as it is.
    return QStringLiteral("Unknown type: %1").arg(static_cast<int>(type));
}
