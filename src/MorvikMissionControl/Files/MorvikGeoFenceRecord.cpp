// The record of a geofence mission in its ".mission" file: the circle fences
// and the polygon fences, each kind in list order ("circleFences",
// "plygonFences"). Read back, the circles come first.

#include "GeoFenceMission.h"
#include "MorvikGeoFenceMission.h"
#include "MorvikMapPolygon.h"
#include "MorvikMissionFile.h"

#include <QJsonArray>

using namespace MorvikMissionFile;

// Fills the envelope handed in by documentObject. The type string serves twice, as the value of
// "missionType" and as the key of the record, because loadMissionDocument finds the record by
// turning that value back into the same key.
void MorvikGeoFenceMission::toJson(QJsonObject& mission)
{
    mission.insert(QStringLiteral("missionType"), typeString(FenceType));

    QJsonObject record = baseRecord(this);
    QJsonArray circles;
    QJsonArray polygons;
    // A null fence, or one that is neither circle nor polygon, leaves no trace in the file.
    for (GeoFenceMission* fence : fenceList()) {
        if (!fence) {
            continue;
        }
        if (fence->geoFenceType() == GeoFenceMission::GeoFenceCircleType) {
            circles.append(QJsonObject{ { QStringLiteral("inclusion"), fence->inclusion() },
                                        { QStringLiteral("radius"), number(fence->circleRadius()) },
                                        { QStringLiteral("lat"), number(fence->circleCenter().latitude()) },
                                        { QStringLiteral("lon"), number(fence->circleCenter().longitude()) } });
        } else if (fence->geoFenceType() == GeoFenceMission::GeoFencePolygonType) {
            QJsonArray coords;
            // A polygon fence without a polygon object still gets its entry, with an empty
            // "polygonCoords", and reads back as a fence whose polygon has no vertices.
            if (MorvikMapPolygon* polygon = fence->polygonFence()) {
                for (const QVariant& vertex : polygon->path()) {
                    const QGeoCoordinate c = vertex.value<QGeoCoordinate>(); // not a coordinate: NaN parts
                    coords.append(QJsonObject{ { QStringLiteral("lat"), number(c.latitude()) },
                                               { QStringLiteral("lon"), number(c.longitude()) } });
                }
            }
            polygons.append(QJsonObject{ { QStringLiteral("inclusion"), fence->inclusion() },
                                         { QStringLiteral("polygonCoords"), coords } });
        }
    }
    // Both arrays are written even when empty.
    record.insert(QStringLiteral("circleFences"), circles);
    record.insert(QStringLiteral("plygonFences"), polygons);
    mission.insert(typeString(FenceType), record);
}

// Expects a newly made mission: fences are added to the list without emptying it first. The name
// is not read here, since loadMissionDocument gives it to the constructor.
void MorvikGeoFenceMission::readRecord(const QJsonObject& record)
{
    // The list shows the date and place a fence was saved with, as it does
    // for the other missions read from their files.
    QString text;
    // A missing address leaves the mission's own one alone, while one that is not a string is
    // restored as empty text.
    if (readText(record, QStringLiteral("address"), text)) {
        restoreAddress(text);
    }
    if (readText(record, QStringLiteral("date"), text)) {
        restoreDate(text);
    }

    const QJsonValue circles = record.value(QStringLiteral("circleFences"));
    if (circles.isArray()) {
        for (const QJsonValue& entry : circles.toArray()) {
            if (!entry.isObject()) {
                continue;
            }
            const QJsonObject object = entry.toObject();
            // Declared inside the loop so that a missing key gives false or 0 and not the value of
            // the fence before it.
            bool inclusion = false;
            double radius = 0;
            readBoolean(object, QStringLiteral("inclusion"), inclusion);
            readNumber(object, QStringLiteral("radius"), radius);
            // The centre carries no altitude. If "lat" or "lon" is missing the coordinate stays
            // invalid, but the fence is added all the same.
            addFence(new GeoFenceMission(inclusion, radius, readCoordinate(object, false), this));
        }
    }
    const QJsonValue polygons = record.value(QStringLiteral("plygonFences"));
    if (polygons.isArray()) {
        for (const QJsonValue& entry : polygons.toArray()) {
            if (!entry.isObject()) {
                continue;
            }
            const QJsonObject object = entry.toObject();
            bool inclusion = false;
            readBoolean(object, QStringLiteral("inclusion"), inclusion);
            QList<QGeoCoordinate> vertices;
            const QJsonValue coords = object.value(QStringLiteral("polygonCoords"));
            if (coords.isArray()) {
                for (const QJsonValue& vertex : coords.toArray()) {
                    // Vertices that are not objects are dropped and the others keep their order.
                    if (vertex.isObject()) {
                        vertices.append(readCoordinate(vertex.toObject(), false));
                    }
                }
            }
            // Made even when no vertex was read, so the entry still yields a fence. The centre is
            // updated once, after all vertices are in.
            auto* polygon = new MorvikMapPolygon(this);
            polygon->appendVertices(vertices);
            polygon->updateCenter();
            addFence(new GeoFenceMission(inclusion, polygon, this));
        }
    }
}
