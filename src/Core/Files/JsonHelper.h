#pragma once

#include <QJsonValue>
#include <QList>
#include <QStringList>
#include <QVariantList>

class QGeoCoordinate;
class QJsonDocument;
class QJsonObject;

// Checks and conversions every JSON file and JSON resource of the station goes
// through. Stateless. Failures come back as false (or an empty object) and a
// translated error text written into the caller's errorString, which is only
// touched on failure. Nothing here throws, shows a message or logs an error.
namespace JsonHelper
{
    // One key of a JSON object: its name, the JSON type its value must have and
    // whether it must be present. Callers keep lists of these as constants.
    struct KeyValidateInfo {
        const char*      key;
        QJsonValue::Type type;
        bool             required;
    };

    // The common header of the station's JSON documents.
    constexpr const char* jsonFileTypeKey = "fileType";
    constexpr const char* jsonVersionKey  = "version";

    // Keys of a resource document that drive the localisation of its texts.
    constexpr const char* jsonTranslateKeysKey = "translateKeys";
    constexpr const char* jsonArrayIDKeysKey   = "_arrayIDKeys";
    constexpr const char* jsonLocDisambiguationPrefix = "#loc.disambiguation#";

    // True when every key is present; otherwise names the missing ones.
    bool validateRequiredKeys(const QJsonObject& jsonObject, const QStringList& keys, QString& errorString);

    // True when every present key has its type (types in the same order as keys).
    // A null value passes where a Double is expected: it stands for a missing number.
    bool validateKeyTypes(const QJsonObject& jsonObject, const QStringList& keys,
                          const QList<QJsonValue::Type>& types, QString& errorString);

    // Required keys present, then all present keys of the right type.
    bool validateKeys(const QJsonObject& jsonObject, const QList<KeyValidateInfo>& keyInfo, QString& errorString);

    // Parses bytes into jsonDoc.
    bool isJsonFile(const QByteArray& bytes, QJsonDocument& jsonDoc, QString& errorString);
    // Reads and parses a file into jsonDoc.
    bool isJsonFileAtPath(const QString& fileName, QJsonDocument& jsonDoc, QString& errorString);

    // Checks "fileType" against expectedFileType and "version" against
    // [minSupportedVersion, maxSupportedVersion]; version receives the document's
    // version before the range check.
    bool validateFileTypeAndVersion(const QJsonObject& jsonObject, const QString& expectedFileType,
                                    int minSupportedVersion, int maxSupportedVersion,
                                    int& version, QString& errorString);

    // Opens one of the station's own JSON files (usually a resource), checks its
    // header and returns its root object with the texts named by its translate keys
    // localised. An empty object on failure.
    QJsonObject openInternalJsonFile(const QString& jsonFilename, const QString& expectedFileType,
                                     int minSupportedVersion, int maxSupportedVersion,
                                     int& version, QString& errorString);

    // The names of the keys whose texts are localised, by the document's file type.
    // Writes the default "translateKeys" and "_arrayIDKeys" into the root when absent.
    QStringList collectTranslateKeys(QJsonObject& jsonObject);

    // Returns jsonObject with the string values of translateKeys translated in
    // translateContext, walking nested objects and objects inside arrays.
    QJsonObject translateObjectStrings(QJsonObject jsonObject, const QString& translateContext,
                                       const QStringList& translateKeys);

    // A coordinate is [lat, lon] or [lat, lon, alt]; null loads as NaN. A
    // latitude off -90..90, a longitude off -180..180 or an altitude beyond a
    // float's range is refused; outOfRange, when given, tells that refusal
    // from a malformed array.
    bool loadGeoCoordinate(const QJsonValue& jsonValue, bool altitudeRequired,
                           QGeoCoordinate& coordinate, QString& errorString,
                           bool* outOfRange = nullptr);
    void saveGeoCoordinate(const QGeoCoordinate& coordinate, bool writeAltitude, QJsonValue& jsonValue);

    // Loads an array of coordinates into rgVarPoints (QVariants holding QGeoCoordinate).
    // On failure the coordinates loaded before the bad element stay in the list.
    bool loadGeoCoordinateArray(const QJsonValue& jsonValue, bool altitudeRequired,
                                QVariantList& rgVarPoints, QString& errorString);
    // As above, but rgPoints is only replaced on success.
    bool loadGeoCoordinateList(const QJsonValue& jsonValue, bool altitudeRequired,
                               QList<QGeoCoordinate>& rgPoints, QString& errorString);
    void saveGeoCoordinateArray(const QVariantList& rgVarPoints, bool writeAltitude, QJsonValue& jsonValue);

    // "NULL", "Bool", "Double", "String", "Array", "Object", "Undefined" or "Unknown type: n".
    QString jsonTypeName(QJsonValue::Type type);
}
