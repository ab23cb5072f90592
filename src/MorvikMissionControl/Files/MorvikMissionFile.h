#pragma once

#include <QGeoCoordinate>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

class MorvikMission;

// The ".mission" document shared by every vendor mission type: its envelope
// ("fileType", "groundStation", "version", then "missionType" and the type's
// record under its type string), the value encoding of the writers and the
// reading rules of the readers.
//
// The readers never refuse a record for a missing key or a value of another
// JSON type: a missing key leaves the property as constructed, a value of
// another type (null included) converts to 0, false or the empty string.
// Stateless; any thread.
namespace MorvikMissionFile
{
    constexpr int kVersion = 2;
    // Imported files can come from anywhere; mission files are a few kB.
    constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

    // The envelope without the record.
    QJsonObject envelope();
    // The envelope and the mission's record (when mission is not null).
    QJsonObject documentObject(MorvikMission* mission);
    // The same serialised in the indented form (keys in ascending order).
    QByteArray document(MorvikMission* mission);
    // Whether two document objects say the same of their mission, leaving
    // out the record's "date" (stamping the date changes no mission): the
    // mission's file would not change but for its date. Never for an empty
    // object.
    bool sameMission(const QJsonObject& first, const QJsonObject& second);

    // "MappingPolygonType", "WaypointType", "FenceType", "TeachType" and their
    // mission types; -1 and the empty string for the others.
    int     typeFromString(const QString& type);
    QString typeString(int missionType);

    // "missionName", "date" and "address" of every record.
    QJsonObject baseRecord(const MorvikMission* mission);

    // A number as written: not finite gives null.
    QJsonValue number(double value);

    // Conversions of a present value.
    double      toNumber(const QJsonValue& value);   // another type or null: 0
    int         toInteger(const QJsonValue& value);  // also 0 for a fraction or beyond int
    bool        toBoolean(const QJsonValue& value);  // only JSON true is true
    QString     toText(const QJsonValue& value);     // another type: empty
    QJsonObject toObject(const QJsonValue& value);   // another type: empty

    // Presence-tested reads: false (out untouched) when key is missing.
    bool readNumber(const QJsonObject& object, const QString& key, double& out);
    bool readInteger(const QJsonObject& object, const QString& key, int& out);
    bool readBoolean(const QJsonObject& object, const QString& key, bool& out);
    bool readText(const QJsonObject& object, const QString& key, QString& out);

    // A coordinate that starts invalid; "lat", "lon" and (withAltitude) "alt"
    // set their parts when present.
    QGeoCoordinate readCoordinate(const QJsonObject& object, bool withAltitude);

    // The name a file gives its mission: the last part of path when path has
    // a "/" and that part holds ".mission", with every ".mission" removed;
    // otherwise recordName.
    QString nameFromPath(const QString& path, const QString& recordName);

    // The path a save writes: ".mission" (or suffix) is appended when the
    // file-name part (after the last separator) has no ".".
    QString withSuffix(const QString& path, const QString& suffix);
}
