// New missions of the mission controller: from drawn points, as a default
// mission of a type placed around a map point, and from the polygon of a KML
// or shape file. Every new mission is named after the number of missions
// already listed, gets its own file, goes to the head of the list as the
// current mission and is opened for editing at once.

#include "MorvikMissionController.h"

#include "KMLHelper.h"
#include "MorvikGeoFenceMission.h"
#include "MorvikMappingAreaMission.h"
#include "MorvikMessages.h"
#include "MorvikTeachMission.h"
#include "MorvikWaypointMission.h"
#include "QmlObjectListModel.h"
#include "SHPFileHelper.h"
#include "ShapeFileHelper.h"

#include <QSettings>
#include <QVariant>

#include <cmath>

namespace {

// How long the hint to add waypoints stays on the indicator line.
constexpr int kCreationHintMsecs = 4000;
// The zoom level the map centres an imported mission at.
constexpr int kCreationImportZoom = 14;
// A takeoff point drawn below 1 m is raised to this takeoff altitude; from
// 1 m up, or without an altitude, the takeoff altitude is 0.
constexpr double kCreationLowPointLimit   = 1;
constexpr double kCreationTakeoffAltitude = 100;
// Half the diagonal of a default square of side s is s * 0.5 * this.
constexpr double kCreationSquareDiagonal = 1.41421;
// The default square's path spacing is its side divided by this.
constexpr double kCreationSquareSpacingDivisor = 6;
// The exam figure's circle centres lie this far east and west of the point.
constexpr double kCreationExamOffset = 6;
// The key whose presence shows that a mapping configuration was ever saved.
const char* const kCreationCameraIndexKey = "cameraIndex";

bool mappingConfigurationStored()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(MorvikMappingAreaMission::kConfigurationGroup));
    return settings.contains(QLatin1String(kCreationCameraIndexKey));
}

} // namespace

QString MorvikMissionController::_nextMissionName() const
{
    // A count, not a serial: after a deletion the name can repeat, and the
    // type's createMissionFile makes it unique ("_1", "_2", ...).
    return tr("Mission%1").arg(_missions->count());
}

void MorvikMissionController::_insertCreated(MorvikMission* mission)
{
    _missions->insert(0, mission);
    setCurrentMissionIndex(0);
}

void MorvikMissionController::_showAddWaypointsHint()
{
    MorvikMessages::showIndicator(kCreationHintMsecs,
                                  tr("Click leftTop add-waypoint button, then click on map to add waypoints"));
}

void MorvikMissionController::_applyDefaultPathDistance(MorvikMappingAreaMission* mission, double pathDistance)
{
    // Without a saved configuration the spacing follows the polygon's size;
    // a saved configuration, read by createMissionFile, stands. The setter
    // stores, notifies, marks the mission not saved and rebuilds the path.
    if (!mappingConfigurationStored()) {
        mission->setPathDistance(pathDistance);
    }
}

void MorvikMissionController::_announceWaypointMission(MorvikWaypointMission* mission)
{
    emit missionsChanged();
    emit mission->flightAltChanged();
    emit mission->flightSpeedChanged();
    emit mission->takeoffCoordinateChanged();
    emit mission->flightAltChanged();
    mission->refreshWaypointItems();
}

void MorvikMissionController::createWaypointMission(QList<QGeoCoordinate> coords)
{
    // The map always passes a point; an empty list has no takeoff point.
    if (coords.isEmpty()) {
        qCDebug(MorvikMissionControllerLog) << "createWaypointMission: no points, no mission";
        return;
    }
    setCurrentMissionIndex(-1);
    auto* mission = new MorvikWaypointMission(_nextMissionName(), this);
    mission->appendWaypoints(coords);
    const QGeoCoordinate first = coords.first();
    mission->setTakeoffCoordinate(first);
    const double altitude = first.altitude();
    mission->setTakeoffAlt(!std::isnan(altitude) && altitude < kCreationLowPointLimit ? kCreationTakeoffAltitude : 0);
    mission->createMissionFile();

    _insertCreated(mission);
    _announceWaypointMission(mission);
    beginMissionEdit();
    _showAddWaypointsHint();
}

void MorvikMissionController::createMappingMission(QList<QGeoCoordinate> coords, double pathDis)
{
    setCurrentMissionIndex(-1);
    auto* mission = new MorvikMappingAreaMission(_nextMissionName(), this);
    mission->appendVertices(coords);
    mission->createMissionFile();
    _applyDefaultPathDistance(mission, pathDis);

    _insertCreated(mission);
    emit missionsChanged();
    emit mission->flightAltChanged();
    beginMissionEdit();
}

void MorvikMissionController::createDefaultGeoFencetMission(QGeoCoordinate centercor, double radius)
{
    auto* mission = new MorvikGeoFenceMission(_nextMissionName(), this);
    mission->createDefaultCircleFence(centercor, radius);
    // Shown on the map: the operator placed it there and edits it next.
    mission->setVisibleOnMap(true);
    mission->createMissionFile();

    // The list model's own row signals reach the views; missionsChanged is
    // not emitted for a fence.
    _insertCreated(mission);
    beginMissionEdit();
}

void MorvikMissionController::createDefaultWaypointMission(QGeoCoordinate centercor, double lenght)
{
    Q_UNUSED(lenght)
    auto* mission = new MorvikWaypointMission(_nextMissionName(), this);
    mission->setTakeoffCoordinate(centercor);
    mission->setTakeoffAlt(kCreationTakeoffAltitude);
    mission->createMissionFile();

    _insertCreated(mission);
    _announceWaypointMission(mission);
    beginMissionEdit();
    _showAddWaypointsHint();
}

void MorvikMissionController::createDefaultTeachMission(QGeoCoordinate centercor, double lenght)
{
    Q_UNUSED(lenght)
    // The exam figure's two circle centres, 12 m apart across the point.
    const QGeoCoordinate east = centercor.atDistanceAndAzimuth(kCreationExamOffset, 90);
    const QGeoCoordinate west = centercor.atDistanceAndAzimuth(kCreationExamOffset, -90);
    auto* mission = new MorvikTeachMission(_nextMissionName(), this);
    mission->createMissionFile();
    mission->setCoord1(east);
    mission->setCoord2(west);
    _insertCreated(mission);
    emit missionsChanged();
    beginMissionEdit();
}

void MorvikMissionController::createDefaultMappingAreaMission(QGeoCoordinate centercor, double lenght)
{
    const double halfDiagonal = lenght * 0.5 * kCreationSquareDiagonal;
    // North-west, north-east, south-east, south-west.
    const QList<QGeoCoordinate> corners = { centercor.atDistanceAndAzimuth(halfDiagonal, -45),
                                            centercor.atDistanceAndAzimuth(halfDiagonal, 45),
                                            centercor.atDistanceAndAzimuth(halfDiagonal, 135),
                                            centercor.atDistanceAndAzimuth(halfDiagonal, 225) };
    auto* mission = new MorvikMappingAreaMission(_nextMissionName(), this);
    mission->appendVertices(corners);
    mission->createMissionFile();
    _applyDefaultPathDistance(mission, corners[0].distanceTo(corners[1]) / kCreationSquareSpacingDivisor);

    _insertCreated(mission);
    emit missionsChanged();
    emit mission->flightAltChanged();
    beginMissionEdit();
}

bool MorvikMissionController::loadKMLOrSHPFile(QString file)
{
    // The file name's ending decides the reader; an unsupported ending
    // answers "KML" with an error text, so the text is looked at first.
    QString errorString;
    const bool isKml = ShapeFileHelper::_validateSupportedFile(file, errorString);
    QList<QGeoCoordinate> vertices;
    bool loaded = false;
    if (errorString.isEmpty()) {
        loaded = isKml ? KMLHelper::loadPolygonFromFile(file, vertices, errorString)
                       : SHPFileHelper::loadPolygonFromFile(file, vertices, errorString);
    }
    if (!loaded || vertices.isEmpty()) {
        // The reader's own text is for the log: the operator sees one message.
        qCDebug(MorvikMissionControllerLog) << "loadKMLOrSHPFile:" << file << errorString;
        MorvikMessages::showDialog(tr("Error: file format incorrect!"), QString());
        return false;
    }

    auto* mission = new MorvikMappingAreaMission(_nextMissionName(), this);
    mission->appendVertices(vertices);
    mission->createMissionFile();
    // No default spacing here: the imported polygon keeps the stored or
    // default configuration's.
    _insertCreated(mission);
    emit missionsChanged();
    emit mission->flightAltChanged();
    beginMissionEdit();

    if (QObject* map = flightViewMap()) {
        QMetaObject::invokeMethod(map, "locateTarget", Q_ARG(QVariant, QVariant::fromValue(mission->center())),
                                  Q_ARG(QVariant, QVariant(kCreationImportZoom)));
    }
    return true;
}
