// A waypoint mission as KML: a folder of placemarks, one per vehicle mission
// item, and the flight-path line through the takeoff point and the waypoints.
// Relative altitudes are raised by the terrain height under the takeoff point
// (T0) so that a globe viewer shows them above sea level.

#include "FactMetaData.h"
#include "KMLPlanExportDocument.h"
#include "MissionItem.h"
#include "MorvikWaypointMission.h"

#include <QDomCDATASection>

namespace {

constexpr int kCmdNavWaypointKml = 16; // MAV_CMD_NAV_WAYPOINT
constexpr int kCmdNavTakeoffKml  = 22; // MAV_CMD_NAV_TAKEOFF
constexpr int kFrameGlobalKml    = 0;  // MAV_FRAME_GLOBAL: already above sea level

// Gives a length in metres as text in the user's horizontal distance unit with two decimals. The
// unit's name is not part of the text; writeKml appends it from the matching FactMetaData call, so
// number and name have to come from the same kind of unit.
QString distanceText(double meters)
{
    return QString::number(FactMetaData::metersToAppSettingsHorizontalDistanceUnits(meters).toDouble(), 'f', 2);
}

} // namespace

// Builds the mission items, then makes one pass over them that writes the placemarks and collects
// the positions of the flight path. The line itself is written after the pass, when the positions
// are complete.
void MorvikWaypointMission::writeKml(KMLPlanExportDocument* document)
{
    if (!document) {
        return;
    }
    // The items built here belong to this function and are deleted at its end. A return added
    // after the empty check would leak them.
    QList<MissionItem*> items;
    buildMissionItems(items);
    if (items.isEmpty()) {
        return;
    }

    // Stays 0 when no terrain heights are loaded, and the altitudes are then written without a
    // raise.
    double takeoffTerrain = 0;
    if (!_terrainHeights.isEmpty() && !_terrainHeights.first().heights.isEmpty()) {
        takeoffTerrain = _terrainHeights.first().heights.first();
    }

    QDomElement& root = document->rootDocumentElement();
    QDomElement folder = document->createElement(QStringLiteral("Folder"));
    root.appendChild(folder);
    document->addTextElement(folder, QStringLiteral("name"), QStringLiteral("Items"));

    QDomElement pathPlacemark = document->createElement(QStringLiteral("Placemark"));
    // The path placemark hangs under the root, beside the folder. QDomElement is a handle to a
    // shared node, so the name, the view and the line added later still land in the document.
    root.appendChild(pathPlacemark);
    document->addTextElement(pathPlacemark, QStringLiteral("styleUrl"),
                             QStringLiteral("#%1").arg(QLatin1String(KMLPlanExportDocument::missionLineStyleName)));
    document->addTextElement(pathPlacemark, QStringLiteral("name"), QStringLiteral("Flight Path"));
    document->addTextElement(pathPlacemark, QStringLiteral("visibility"), QStringLiteral("1"));
    // Taking the first item relies on the return for an empty list above.
    document->addLookAt(pathPlacemark, items.first()->coordinate());

    const QString unit = FactMetaData::appSettingsHorizontalDistanceUnitsString();
    QList<QGeoCoordinate> flightCoordinates;
    for (MissionItem* item : qAsConst(items)) {
        QGeoCoordinate position;
        double adjustment = 0;
        // Takeoff and waypoint items supply a position and a point of the line; other commands add
        // nothing to the path.
        if (item->command() == kCmdNavTakeoffKml || item->command() == kCmdNavWaypointKml) {
            // For a relative item at 30 m over takeoff terrain of 120 m the adjustment is 120 and
            // the altitude becomes 150. An item in the sea-level frame at 150 m gets 0 and stays
            // at 150.
            adjustment = item->frame() != kFrameGlobalKml ? takeoffTerrain : 0;
            position = item->coordinate();
            position.setAltitude(item->param7() + adjustment);
            flightCoordinates.append(position);
        }

        QDomElement placemark = document->createElement(QStringLiteral("Placemark"));
        folder.appendChild(placemark);
        document->addTextElement(placemark, QStringLiteral("name"),
                                 QStringLiteral("%1 %2").arg(item->sequenceNumber()).arg(QString()));
        document->addTextElement(placemark, QStringLiteral("styleUrl"),
                                 QStringLiteral("#%1").arg(QLatin1String(KMLExportDocument::balloonStyleName)));

        // Taking the adjustment off again gives the altitude as the relative item holds it: 150 -
        // 120 shows 30.
        const QString description = QStringLiteral("Index: %1\n").arg(item->sequenceNumber())
            + QStringLiteral("waypoint\n")
            + QStringLiteral("Alt AMSL: %1 %2\n").arg(distanceText(position.altitude()), unit)
            + QStringLiteral("Alt Rel: %1 %2\n").arg(distanceText(position.altitude() - adjustment), unit)
            + QStringLiteral("Lat: %1\n").arg(QString::number(position.latitude(), 'f', 7))
            + QStringLiteral("Lon: %1\n").arg(QString::number(position.longitude(), 'f', 7));
        QDomElement descriptionElement = document->createElement(QStringLiteral("description"));
        // A CDATA section keeps the line breaks and needs no escaping of the text.
        descriptionElement.appendChild(document->createCDATASection(description));
        placemark.appendChild(descriptionElement);

        QDomElement point = document->createElement(QStringLiteral("Point"));
        // Absolute mode makes a viewer read the altitude as height above sea level, which is what
        // the terrain raise prepared.
        document->addTextElement(point, QStringLiteral("altitudeMode"), QStringLiteral("absolute"));
        document->addTextElement(point, QStringLiteral("coordinates"), KMLExportDocument::kmlCoordString(position));
        document->addTextElement(point, QStringLiteral("extrude"), QStringLiteral("1"));
        placemark.appendChild(point);
    }

    QDomElement line = document->createElement(QStringLiteral("LineString"));
    document->addTextElement(line, QStringLiteral("extruder"), QStringLiteral("1"));
    document->addTextElement(line, QStringLiteral("tessellate"), QStringLiteral("1"));
    document->addTextElement(line, QStringLiteral("altitudeMode"), QStringLiteral("absolute"));
    QString coordinates;
    // One coordinate per line, in the order of the mission items, which is the order the line is
    // drawn in.
    for (const QGeoCoordinate& coordinate : qAsConst(flightCoordinates)) {
        coordinates += QStringLiteral("%1\n").arg(KMLExportDocument::kmlCoordString(coordinate));
    }
    document->addTextElement(line, QStringLiteral("coordinates"), coordinates);
    pathPlacemark.appendChild(line);

    // Comes last because the loop and the view above use the items; the path holds copies of the
    // coordinates.
    qDeleteAll(items);
}
