/*
 * Builds the JSON document of a mission and supplies the conversions with which the mission types
 * write and read their records. On the way out, documentObject starts from the envelope and lets
 * the mission add its type and record through toJson. On the way in, the read functions test for a
 * key and pass its value to the matching conversion, which replaces a value of the wrong type
 * instead of failing. sameMission compares two such documents, which lets the controller skip
 * writing an unchanged mission. The functions keep no state between calls.
 */
#include "MorvikMissionFile.h"

#include "MorvikMission.h"

#include <QJsonDocument>
#include <QStringList>

#include <cmath>
#include <limits>

namespace MorvikMissionFile
{

QJsonObject envelope()
{
    QJsonObject object;
    object.insert(QStringLiteral("fileType"), QStringLiteral("mission"));
    object.insert(QStringLiteral("groundStation"), QStringLiteral("Tarvell"));
    object.insert(QStringLiteral("version"), kVersion);
    return object;
}

// A null mission yields the bare envelope, which the loader refuses because it has no
// "missionType".
QJsonObject documentObject(MorvikMission* mission)
{
    QJsonObject object = envelope();
    if (mission) {
        mission->toJson(object);
    }
    return object;
}

QByteArray document(MorvikMission* mission)
{
    return QJsonDocument(documentObject(mission)).toJson(QJsonDocument::Indented);
}

namespace {

// The document without its record's "date".
QJsonObject withoutDate(const QJsonObject& document)
{
    const QString type = document.value(QStringLiteral("missionType")).toString();
    // Without a record under its type string there is no date to take out, so the document is
    // compared as it stands.
    if (type.isEmpty() || !document.value(type).isObject()) {
        return document;
    }
    // Only the record's top level is copied; its arrays stay shared.
    QJsonObject record = document.value(type).toObject();
    record.remove(QStringLiteral("date"));
    // The copy keeps the caller's document unchanged; the insert replaces the record under its
    // existing key.
    QJsonObject copy = document;
    copy.insert(type, record);
    return copy;
}

} // namespace

bool sameMission(const QJsonObject& first, const QJsonObject& second)
{
    // An empty document, as for a mission with nothing noted from its file, never counts as the
    // same, so writeMissionFile goes on to write.
    return !first.isEmpty() && !second.isEmpty() && withoutDate(first) == withoutDate(second);
}

// The inverse of typeString; a new type needs an entry in both. The loader takes any negative
// result as unknown.
int typeFromString(const QString& type)
{
    if (type == QLatin1String("MappingPolygonType")) {
        return MorvikMission::MappingPolygonType;
    }
    if (type == QLatin1String("WaypointType")) {
        return MorvikMission::WayPointType;
    }
    if (type == QLatin1String("FenceType")) {
        return MorvikMission::FenceType;
    }
    if (type == QLatin1String("TeachType")) {
        return MorvikMission::TeachType;
    }
    return -1;
}

QString typeString(int missionType)
{
    switch (missionType) {
    case MorvikMission::MappingPolygonType:
        return QStringLiteral("MappingPolygonType");
    case MorvikMission::WayPointType:
        return QStringLiteral("WaypointType"); // lower-case p in the file
    case MorvikMission::FenceType:
        return QStringLiteral("FenceType");
    case MorvikMission::TeachType:
        return QStringLiteral("TeachType");
    default:
        return QString();
    }
}

// The mission must not be null.
QJsonObject baseRecord(const MorvikMission* mission)
{
    QJsonObject record;
    record.insert(QStringLiteral("missionName"), mission->name());
    record.insert(QStringLiteral("date"), mission->dateUpdate());
    record.insert(QStringLiteral("address"), mission->address());
    return record;
}

QJsonValue number(double value)
{
    // JSON has no form for NaN or infinity.
    return std::isfinite(value) ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
}

double toNumber(const QJsonValue& value)
{
    return value.isDouble() ? value.toDouble() : 0;
}

int toInteger(const QJsonValue& value)
{
    if (!value.isDouble()) {
        return 0;
    }
    const double d = value.toDouble();
    // The range is tested before the cast, since converting a double beyond int is undefined in
    // C++. So 2.0 gives 2, while 2.5 and 3000000000 give 0.
    if (!std::isfinite(d) || std::floor(d) != d || d < std::numeric_limits<int>::min()
        || d > std::numeric_limits<int>::max()) {
        return 0;
    }
    return int(d);
}

bool toBoolean(const QJsonValue& value)
{
    return value.isBool() && value.toBool();
}

QString toText(const QJsonValue& value)
{
    return value.isString() ? value.toString() : QString();
}

QJsonObject toObject(const QJsonValue& value)
{
    return value.isObject() ? value.toObject() : QJsonObject();
}

// True means only that the key is there: for a null or text value out is overwritten with 0.
bool readNumber(const QJsonObject& object, const QString& key, double& out)
{
    if (!object.contains(key)) {
        return false;
    }
    out = toNumber(object.value(key));
    return true;
}

QGeoCoordinate readCoordinate(const QJsonObject& object, bool withAltitude)
{
    QGeoCoordinate coordinate;
    double value = 0;
    if (readNumber(object, QStringLiteral("lat"), value)) {
        coordinate.setLatitude(value);
    }
    if (readNumber(object, QStringLiteral("lon"), value)) {
        coordinate.setLongitude(value);
    }
    if (withAltitude && readNumber(object, QStringLiteral("alt"), value)) {
        coordinate.setAltitude(value);
    }
    return coordinate;
}

bool readInteger(const QJsonObject& object, const QString& key, int& out)
{
    if (!object.contains(key)) {
        return false;
    }
    out = toInteger(object.value(key));
    return true;
}

bool readBoolean(const QJsonObject& object, const QString& key, bool& out)
{
    if (!object.contains(key)) {
        return false;
    }
    out = toBoolean(object.value(key));
    return true;
}

bool readText(const QJsonObject& object, const QString& key, QString& out)
{
    if (!object.contains(key)) {
        return false;
    }
    out = toText(object.value(key));
    return true;
}

QString nameFromPath(const QString& path, const QString& recordName)
{
    // "/maps/field.mission" gives "field", while "field.mission" alone has a single part and gives
    // recordName.
    const QStringList parts = path.split(QLatin1Char('/'));
    if (parts.count() > 1 && parts.last().contains(QLatin1String(".mission"))) {
        QString name = parts.last();
        name.remove(QStringLiteral(".mission"));
        return name;
    }
    return recordName;
}

QString withSuffix(const QString& path, const QString& suffix)
{
    // Only dots after the last separator count: "/a.b/field" gets the suffix, "field.kml" stays as
    // it is. Without a separator the index is -1 and the whole path is searched.
    const int separator = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    if (path.mid(separator + 1).contains(QLatin1Char('.'))) {
        return path;
    }
    return path + suffix;
}

} // namespace MorvikMissionFile
