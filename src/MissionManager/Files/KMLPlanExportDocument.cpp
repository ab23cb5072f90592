/*
 * Turns a list of mission items into KML. The constructor puts the shared styles into the root
 * element, and placemarks added later refer to them by id. addMission then looks up each item's
 * command, raises its altitude to an absolute one where needed, and uses the position as a
 * placemark in the folder and, unless it is standalone, as a vertex of the flight path. The path
 * text is written last, once the loop has gathered its vertices.
 */
#include "KMLPlanExportDocument.h"

#include "FactMetaData.h"
#include "MissionCommandTree.h"
#include "MissionCommandUIInfo.h"
#include "MissionItem.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntMAVLinkQml.h"
#include "VntPalette.h"
#include "VntToolbox.h"

#include <QCoreApplication>
#include <QDomCDATASection>

namespace {

constexpr int kmlCmdNavWaypoint = 16;
// Items in this frame already carry absolute altitudes; those in any other frame are treated as
// relative to home.
constexpr int kmlFrameGlobal    = 0;
constexpr int kmlClassFixedWing = 1;   // MAV_TYPE_FIXED_WING stands for the class

// Takes metres and gives the value in the unit of the app settings, with two decimals and the unit
// after it.
QString unitAltitudeString(double meters)
{
    return QStringLiteral("%1 %2")
        .arg(QString::number(FactMetaData::metersToAppSettingsHorizontalDistanceUnits(meters).toDouble(), 'f', 2),
             FactMetaData::appSettingsHorizontalDistanceUnitsString());
}

} // namespace

KMLPlanExportDocument::KMLPlanExportDocument()
    : KMLExportDocument(QStringLiteral("%1 Plan KML").arg(QCoreApplication::applicationName()))
{
    // Styles go in at construction, so they stand ahead of the folder and the path that addMission
    // appends to the same root element.
    _addStyles();
}

void KMLPlanExportDocument::_addStyles()
{
    VntPalette palette;

    QDomElement lineStyle = createElement(QStringLiteral("Style"));
    lineStyle.setAttribute(QStringLiteral("id"), QString::fromLatin1(missionLineStyleName));
    QDomElement lineStyleLine = createElement(QStringLiteral("LineStyle"));
    addTextElement(lineStyleLine, QStringLiteral("color"), kmlColorString(palette.mapMissionTrajectory()));
    addTextElement(lineStyleLine, QStringLiteral("width"), QStringLiteral("4"));
    lineStyle.appendChild(lineStyleLine);
    _rootDocumentElement.appendChild(lineStyle);

    const QString polygonColor = kmlColorString(palette.surveyPolygonInterior(), 0.5);
    QDomElement polygonStyle = createElement(QStringLiteral("Style"));
    polygonStyle.setAttribute(QStringLiteral("id"), QString::fromLatin1(surveyPolygonStyleName));
    QDomElement polyStyle = createElement(QStringLiteral("PolyStyle"));
    addTextElement(polyStyle, QStringLiteral("color"), polygonColor);
    QDomElement polygonLineStyle = createElement(QStringLiteral("LineStyle"));
    addTextElement(polygonLineStyle, QStringLiteral("color"), polygonColor);
    polygonStyle.appendChild(polyStyle);
    polygonStyle.appendChild(polygonLineStyle);
    _rootDocumentElement.appendChild(polygonStyle);
}

void KMLPlanExportDocument::addMission(Vehicle* vehicle, QList<MissionItem*> missionItems)
{
    // The calls to first() below need at least one item, and home is read from it.
    if (missionItems.isEmpty()) {
        return;
    }

    QDomElement itemFolder = createElement(QStringLiteral("Folder"));
    addTextElement(itemFolder, QStringLiteral("name"), QStringLiteral("Items"));
    _rootDocumentElement.appendChild(itemFolder);

    QDomElement flightPath = createElement(QStringLiteral("Placemark"));
    // A QDomElement is a handle to a shared node, so what is added to the folder and the flight
    // path after they are appended still lands in the document.
    _rootDocumentElement.appendChild(flightPath);
    addTextElement(flightPath, QStringLiteral("styleUrl"), QStringLiteral("#%1").arg(QString::fromLatin1(missionLineStyleName)));
    addTextElement(flightPath, QStringLiteral("name"), QStringLiteral("Flight Path"));
    addTextElement(flightPath, QStringLiteral("visibility"), QStringLiteral("1"));
    addLookAt(flightPath, missionItems.first()->coordinate());

    VntToolbox* toolbox = vntApp() ? vntApp()->toolbox() : nullptr;
    // Without an application or toolbox no command can be looked up: the loop then skips every
    // item and the folder stays empty.
    MissionCommandTree* commandTree = toolbox ? toolbox->missionCommandTree() : nullptr;
    // A null vehicle counts as not fixed-wing, so takeoffs get the climb point below.
    const bool fixedWing = vehicle && VntMAVLink::vehicleClass(vehicle->vehicleType()) == kmlClassFixedWing;

    const QGeoCoordinate home = missionItems.first()->coordinate();
    const double homeAltitude = home.altitude();
    QList<QGeoCoordinate> flightPathCoordinates;

    for (const MissionItem* item : qAsConst(missionItems)) {
        MissionCommandUIInfo* uiInfo = commandTree ? commandTree->uiInfoForCommand(vehicle, 0, item->command()) : nullptr;
        if (!uiInfo) {
            continue;
        }
        // With home at 100 m, a relative item at 30 m becomes 130 m, while a global item at 130 m
        // gets 0 added and stays there.
        const double altitudeAdjustment = item->frame() == kmlFrameGlobal ? 0 : homeAltitude;

        if (uiInfo->isTakeoffCommand() && !fixedWing) {
            // The climb above the launch point.
            QGeoCoordinate climb = home;
            // param7 is the takeoff altitude. This vertex goes in ahead of the takeoff's own
            // position, so the line rises over home before it moves sideways: home at 100 m and a
            // relative param7 of 50 give a vertex at 150 m.
            climb.setAltitude(item->param7() + altitudeAdjustment);
            flightPathCoordinates.append(climb);
        }
        // A position not placed yet (a fixed-wing takeoff before its point is
        // set) would write "nan" into the document: it is left out.
        if (uiInfo->specifiesCoordinate() && item->coordinate().isValid()) {
            QGeoCoordinate position = item->coordinate();
            position.setAltitude(position.altitude() + altitudeAdjustment);
            // A standalone coordinate gets its placemark but is no vertex of the path, so the line
            // passes it by.
            if (!uiInfo->isStandaloneCoordinate()) {
                flightPathCoordinates.append(position);
            }
            itemFolder.appendChild(_itemPlacemark(*item, uiInfo->friendlyName(), position, homeAltitude));
        }
    }

    _addFlightPath(flightPath, flightPathCoordinates);
}

// Builds the placemark without attaching it; the caller appends it to the folder. The altitude in
// position must already be absolute, since the point is written in that mode and the relative
// height is found by subtracting homeAltitude: 130 - 100 = 30 m.
QDomElement KMLPlanExportDocument::_itemPlacemark(const MissionItem& item, const QString& friendlyName,
                                                  const QGeoCoordinate& position, double homeAltitude)
{
    QDomElement placemark = createElement(QStringLiteral("Placemark"));
    // Plain waypoints are titled by their number, other commands by number and name.
    const QString namePart = item.command() == kmlCmdNavWaypoint ? QString() : friendlyName;
    addTextElement(placemark, QStringLiteral("name"), QStringLiteral("%1 %2").arg(item.sequenceNumber()).arg(namePart));
    addTextElement(placemark, QStringLiteral("styleUrl"), QStringLiteral("#%1").arg(QString::fromLatin1(balloonStyleName)));

    const QString description = QStringLiteral("Index: %1\n").arg(item.sequenceNumber())
        + friendlyName + QStringLiteral("\n")
        + QStringLiteral("Alt AMSL: %1\n").arg(unitAltitudeString(position.altitude()))
        + QStringLiteral("Alt Rel: %1\n").arg(unitAltitudeString(position.altitude() - homeAltitude))
        + QStringLiteral("Lat: %1\n").arg(QString::number(position.latitude(), 'f', 7))
        + QStringLiteral("Lon: %1\n").arg(QString::number(position.longitude(), 'f', 7));
    QDomElement descriptionElement = createElement(QStringLiteral("description"));
    // CDATA keeps the line breaks and any markup characters of the text as they are, without
    // escaping.
    descriptionElement.appendChild(createCDATASection(description));
    placemark.appendChild(descriptionElement);

    QDomElement point = createElement(QStringLiteral("Point"));
    addTextElement(point, QStringLiteral("altitudeMode"), QStringLiteral("absolute"));
    addTextElement(point, QStringLiteral("coordinates"), kmlCoordString(position));
    addTextElement(point, QStringLiteral("extrude"), QStringLiteral("1"));
    placemark.appendChild(point);
    return placemark;
}

void KMLPlanExportDocument::_addFlightPath(QDomElement& placemark, const QList<QGeoCoordinate>& coordinates)
{
    QDomElement lineString = createElement(QStringLiteral("LineString"));
    addTextElement(lineString, QStringLiteral("extruder"), QStringLiteral("1"));
    addTextElement(lineString, QStringLiteral("tessellate"), QStringLiteral("1"));
    addTextElement(lineString, QStringLiteral("altitudeMode"), QStringLiteral("absolute"));
    QString coordinatesText;
    for (const QGeoCoordinate& coordinate : coordinates) {
        // Whitespace separates the tuples of a KML coordinate list, so each vertex ends with a
        // line break.
        coordinatesText += kmlCoordString(coordinate) + QStringLiteral("\n");
    }
    addTextElement(lineString, QStringLiteral("coordinates"), coordinatesText);
    placemark.appendChild(lineString);
}
