/*
 * Keeps the state of one polygon area to be photographed from the air, together with its camera,
 * flight settings, take-off point and radar-calibration items. A typical property writer ignores
 * an unchanged value, stores a new one, signals it, and then calls mappingSettingChangedSlot,
 * rebuilds the route at once or starts one of two delay timers. Polygon edits emit
 * polygonPathEditChanged, which makes updateCenter average the vertices again. To cancel an edit,
 * a copy made by the copying constructor can be handed back through copyFrom. User defaults live
 * in one QSettings group, and createMissionFile reads them in two passes because the radar items
 * need a route first.
 */
#include "MorvikMappingAreaMission.h"

#include "CameraMetaData.h"
#include "MorvikMissionController.h"
#include "QmlObjectListModel.h"
#include "RadarCalibrationMission.h"
#include "VntApplication.h"
#include "VntGeo.h"
#include "VntQGeoCoordinate.h"
#include "VntToolbox.h"

#include <QSettings>
#include <QtQml/QQmlEngine>

#include <cmath>
#include <limits>

// saveConfiguration and both readers open this same group. With a different text here, defaults
// that users have already stored are no longer found.
const char* const MorvikMappingAreaMission::kConfigurationGroup = "MorvikMappingAreaMissionConfiguration";

namespace {

// Qt's fuzzy equality: |a - b| x 1e12 <= min(|a|, |b|), so 0 only equals 0.
bool sameDouble(double a, double b)
{
    // For values near 100 the allowed difference is 1e-10, which absorbs rounding but no real
    // edit. NaN equals nothing, not even NaN, so a writer that uses this test takes NaN as a
    // change every time.
    return qFuzzyCompare(a, b);
}

} // namespace

// Sets up a mission for editing, with its timers and connections. The timers must exist before
// anything can start them, and the altitude is set last because its setter already runs the
// calculation chain.
MorvikMappingAreaMission::MorvikMappingAreaMission(const QString& name, QObject* parent)
    : MorvikMission(name, MappingPolygonType, parent)
    , _vertices(this)
    , _radarModel(new QmlObjectListModel(this))
    , _terrainCollisionLines(new QmlObjectListModel(this))
    , _rebuildTimer(new QTimer(this))
    , _terrainQueryTimer(new QTimer(this))
    , _vehicleYaw(std::numeric_limits<double>::quiet_NaN())
{
    _takeoffCoordinate.setAltitude(100.0);
    // Single shot matters here: starting a running QTimer begins its delay anew, so ten quick
    // edits give one rebuild, one delay after the last of them.
    _rebuildTimer->setSingleShot(true);
    _rebuildTimer->setInterval(kRebuildDelayMsecs);
    _terrainQueryTimer->setSingleShot(true);
    _terrainQueryTimer->setInterval(kTerrainQueryDelayMsecs);

    // updateCenter emits centerChanged but never polygonPathEditChanged, so this connection cannot
    // call itself in a loop.
    connect(this, &MorvikMappingAreaMission::polygonPathEditChanged, this, &MorvikMappingAreaMission::updateCenter);
    connect(_terrainQueryTimer, &QTimer::timeout, this, &MorvikMappingAreaMission::elevationQuery);
    connect(_rebuildTimer, &QTimer::timeout, this, &MorvikMappingAreaMission::rebuildSinglePolygon);

    // Through the setter: the take-off point gets its altitude and the camera
    // geometry runs once.
    _flightAlt = 0;
    // The field was put to 0 just above because the setter returns early on an equal value. Had it
    // held 100 already, neither the signals nor the calculation would run.
    setFlightAlt(100.0);
}

// Makes a silent snapshot: it creates no timers and connects nothing, so its own vertex signals do
// not move its centre. A null source gives an empty mission of the polygon type, without name or
// parent.
MorvikMappingAreaMission::MorvikMappingAreaMission(const MorvikMappingAreaMission* other)
    : MorvikMission(other ? other->name() : QString(), other ? other->missionType() : MappingPolygonType,
                    other ? other->parent() : nullptr)
    , _vertices(this)
    , _radarModel(new QmlObjectListModel(this))
    , _terrainCollisionLines(new QmlObjectListModel(this))
    , _vehicleYaw(std::numeric_limits<double>::quiet_NaN())
{
    _takeoffCoordinate.setAltitude(100.0);
    if (other) {
        // The qualified call copies just the base part; this class's own copyFrom would also emit
        // the whole row of change signals. The cast is there because copyFrom takes a non-const
        // pointer.
        MorvikMission::copyFrom(const_cast<MorvikMappingAreaMission*>(other));
        // The vertices go in before _copyValues, which selects a vertex by index and so needs them
        // in place.
        _copyVertices(*other);
        // False leaves the copied items unconnected: moving one of them does not ask the snapshot
        // for a rebuild.
        _copyRadarItems(*other, false);
        _copyValues(*other);
    }
    setMissionStatus(Saved);
}

MorvikMappingAreaMission::~MorvikMappingAreaMission()
{
    _abandonTerrainQuery();
    // The items are created without a parent argument and marked as C++ owned, so the QML engine
    // will not free them. This call does.
    _radarModel->clearAndDeleteContents();
}

// ---------------------------------------------------------------------------
// Helpers

MorvikMissionController* MorvikMappingAreaMission::_cameraTable() const
{
    // A mission that is a child of a controller uses that controller's camera table. With any
    // other parent, or none, it falls back to the application's controller, and the result is null
    // while the application or its toolbox does not exist. Callers have to test for that.
    if (auto* controller = qobject_cast<MorvikMissionController*>(parent())) {
        return controller;
    }
    VntApplication* app = vntApp();
    return app && app->toolbox() ? app->toolbox()->morvikMissionController() : nullptr;
}

// Looks the row up on each call instead of keeping a pointer, so a changed table cannot leave a
// stale one behind. The index is stored unchecked elsewhere, and this range test turns a bad one
// into null.
CameraMetaData* MorvikMappingAreaMission::camera() const
{
    MorvikMissionController* table = _cameraTable();
    if (!table || _currentCameraIndex < 0 || _currentCameraIndex >= table->cameras()->count()) {
        return nullptr;
    }
    return table->cameras()->value<CameraMetaData*>(_currentCameraIndex);
}

void MorvikMappingAreaMission::_restartRebuild()
{
    // The copying constructor creates no timer, so the pointer is tested. A start while the timer
    // is running pushes the rebuild back by a full delay.
    if (_rebuildTimer) {
        _rebuildTimer->start();
    }
}

void MorvikMappingAreaMission::_restartTerrainQuery()
{
    // Works like _restartRebuild but for the elevation query, which has its own delay. Writers
    // that change just the entry or exit mode use this one and leave the route alone.
    if (_terrainQueryTimer) {
        _terrainQueryTimer->start();
    }
}

void MorvikMappingAreaMission::startRebuildTimer()
{
    _restartRebuild();
}

// ---------------------------------------------------------------------------
// Property writes

void MorvikMappingAreaMission::setRadarCaliEnable(bool enable)
{
    if (enable == _radarCaliEnable) {
        return;
    }
    // New items need a route to sit on. Without transect points the flag is still switched on
    // below, but no items are made and the index becomes -1.
    if (enable && !_transectPoints.isEmpty()) {
        // Old items are deleted first, so switching on again starts with two fresh items on the
        // ends of the present route and drops any earlier placement.
        _clearRadarItems();
        _appendRadarItem(new RadarCalibrationMission(0, _visualTransects.first().value<QGeoCoordinate>()), true);
        _appendRadarItem(new RadarCalibrationMission(2, _visualTransects.last().value<QGeoCoordinate>()), true);
        _radarIndex = 0;
    } else {
        // Switching off takes the index to -1, which points at no item, and leaves the items
        // themselves in the model.
        _radarIndex = -1;
    }
    _radarCaliEnable = enable;
    emit radarCaliEnableChanged();
    emit radarIndexChanged();
    _restartTerrainQuery();
    _setNotSaved();
}

void MorvikMappingAreaMission::setRadarIndex(int index)
{
    // Stored without a range or equality test, so a call with the same index still signals.
    _radarIndex = index;
    emit radarIndexChanged();
}

// Moves the whole polygon by giving each vertex the same distance and bearing. If the new centre
// lies 50 m due east of the old one, each vertex goes 50 m east.
void MorvikMappingAreaMission::setCenter(const QGeoCoordinate& center)
{
    if (center == _center) {
        return;
    }
    // Both values must be taken before the loop and the signal below, because updateCenter
    // overwrites _center while the signal is handled.
    const double distance = _center.distanceTo(center);
    const double azimuth = _center.azimuthTo(center);
    for (int i = 0; i < _vertices.count(); i++) {
        // A vertex is held twice, in the path and in the model. The two calls belong together;
        // with just the first, the model would still hold the old position.
        _vertices.setPathCoordinate(i, _vertices.coordinate(i).atDistanceAndAzimuth(distance, azimuth));
        _vertices.updateModelCoordinate(i);
    }
    emit polygonPathEditChanged();
    // The signal above made updateCenter store the average of the moved vertices, which can differ
    // slightly from the requested point. Assigning afterwards makes the requested centre win, so a
    // second call with the same point returns early.
    _center = center;
    emit centerChanged(_center);
    _setNotSaved();
}

// Has no equality test, so each call restarts the rebuild delay and marks the mission unsaved.
void MorvikMappingAreaMission::setTakeoffCoordinate(const QGeoCoordinate& coordinate)
{
    _takeoffCoordinate = coordinate;
    emit takeoffCoordinateChanged();
    _restartRebuild();
    _setNotSaved();
}

void MorvikMappingAreaMission::setCameraOrientation(int orientation)
{
    if (orientation == _cameraOrientation) {
        return;
    }
    _cameraOrientation = orientation;
    emit cameraOrientationChanged();
    _setNotSaved();
    mappingSettingChangedSlot();
}

void MorvikMappingAreaMission::setCameraTriggerMode(int mode)
{
    if (mode == _cameraTriggerMode) {
        return;
    }
    _cameraTriggerMode = mode;
    emit cameraTriggerModeChanged();
    _setNotSaved();
    mappingSettingChangedSlot();
}

void MorvikMappingAreaMission::setMissionFinishAcion(int action)
{
    if (action == _missionFinishAcion) {
        return;
    }
    _missionFinishAcion = action;
    emit missionFinishAcionChanged();
    _setNotSaved();
    // The rebuild happens at once, while the terrain query waits for its timer and so sees the
    // route that is already rebuilt.
    rebuildSinglePolygon();
    _restartTerrainQuery();
}

void MorvikMappingAreaMission::setMissionEntryMode(int mode)
{
    if (mode == _missionEntryMode) {
        return;
    }
    _missionEntryMode = mode;
    emit missionEntryModeChanged();
    _setNotSaved();
    _restartTerrainQuery();
}

void MorvikMappingAreaMission::setMissionExitMode(int mode)
{
    if (mode == _missionExitMode) {
        return;
    }
    _missionExitMode = mode;
    emit missionExitModeChanged();
    _setNotSaved();
    _restartTerrainQuery();
}

// A new yaw is stored and signalled but starts neither a rebuild nor a terrain query. Passing NaN
// counts as a change each time, as NaN never compares equal.
void MorvikMappingAreaMission::setVehicleYaw(double yaw)
{
    if (sameDouble(yaw, _vehicleYaw)) {
        return;
    }
    _vehicleYaw = yaw;
    emit vehicleYawChanged();
    _setNotSaved();
}

void MorvikMappingAreaMission::setFlightAlt(double alt)
{
    if (sameDouble(alt, _flightAlt)) {
        return;
    }
    _flightAlt = alt;
    emit flightAltChanged();
    // The take-off point carries the flight altitude too. Both are updated before
    // mappingSettingChangedSlot runs, so the calculation does not see a new altitude next to an
    // old take-off height.
    _takeoffCoordinate.setAltitude(_flightAlt);
    emit takeoffCoordinateChanged();
    mappingSettingChangedSlot();
    _setNotSaved();
}

// Uses the timer and not a direct rebuild, so a value typed digit by digit costs one rebuild at
// the end.
void MorvikMappingAreaMission::setReturnAlt(double alt)
{
    if (sameDouble(alt, _returnAlt)) {
        return;
    }
    _returnAlt = alt;
    emit returnAltChanged();
    _restartRebuild();
    _setNotSaved();
}

void MorvikMappingAreaMission::setFrontOverlap(double overlap)
{
    if (sameDouble(overlap, _frontOverlap)) {
        return;
    }
    _frontOverlap = overlap;
    emit frontOverlapChanged();
    mappingSettingChangedSlot();
    _setNotSaved();
}

void MorvikMappingAreaMission::setSideOverlap(double overlap)
{
    if (sameDouble(overlap, _sideOverlap)) {
        return;
    }
    _sideOverlap = overlap;
    emit sideOverlapChanged();
    mappingSettingChangedSlot();
    _setNotSaved();
}

void MorvikMappingAreaMission::setRouteAngle(double angle)
{
    if (sameDouble(angle, _routeAngle)) {
        return;
    }
    _routeAngle = angle;
    emit routeAngleChanged();
    // Rebuilds immediately and does not go through mappingSettingChangedSlot, so each distinct
    // angle during a drag costs one full rebuild.
    rebuildSinglePolygon();
    _setNotSaved();
}

void MorvikMappingAreaMission::setPolygonMargin(double margin)
{
    if (sameDouble(margin, _polygonMargin)) {
        return;
    }
    _polygonMargin = margin;
    emit polygonMarginChanged();
    rebuildSinglePolygon();
    _setNotSaved();
}

void MorvikMappingAreaMission::setMissionEntryTakeoffAlt(double alt)
{
    if (sameDouble(alt, _missionEntryTakeoffAlt)) {
        return;
    }
    _missionEntryTakeoffAlt = alt;
    emit missionEntryTakeoffAltChanged();
    _restartRebuild();
    _setNotSaved();
}

void MorvikMappingAreaMission::setAltTolerance(double tolerance)
{
    if (sameDouble(tolerance, _altTolerance)) {
        return;
    }
    _altTolerance = tolerance;
    emit altToleranceChanged();
    _restartRebuild();
    _setNotSaved();
}

void MorvikMappingAreaMission::setHoverDelayTime(double time)
{
    if (sameDouble(time, _hoverDelayTime)) {
        return;
    }
    _hoverDelayTime = time;
    emit hoverDelayTimeChanged();
    _setNotSaved();
}

void MorvikMappingAreaMission::setLandAlt(double alt)
{
    if (sameDouble(alt, _landAlt)) {
        return;
    }
    _landAlt = alt;
    emit landAltChanged();
    mappingSettingChangedSlot();
    _setNotSaved();
}

// Unlike its neighbours this has no equality test: setting the same distance again still signals,
// marks the mission unsaved and rebuilds.
void MorvikMappingAreaMission::setPathDistance(double distance)
{
    _pathDistance = distance;
    emit pathDistanceChanged();
    _setNotSaved();
    rebuildSinglePolygon();
}

// This and the next two writers compare exactly, so even a tiny difference is stored and
// signalled. They do not mark the mission unsaved and start no rebuild.
void MorvikMappingAreaMission::setFlightArea(double area)
{
    if (area != _flightArea) {
        _flightArea = area;
        emit flightAreaChanged();
    }
}

void MorvikMappingAreaMission::setTurnAroundDistance(double distance)
{
    if (distance != _turnAroundDistance) {
        _turnAroundDistance = distance;
        emit turnAroundDistanceChanged();
    }
}

void MorvikMappingAreaMission::setFlightDistanceSum(double distance)
{
    if (distance != _flightDistanceSum) {
        _flightDistanceSum = distance;
        emit flightDistanceSumChanged();
    }
}

void MorvikMappingAreaMission::setFollowTerrain(bool follow)
{
    if (follow == _followTerrain) {
        return;
    }
    // The new flag is stored first, and radar following is dropped only when terrain following
    // goes on. Switching terrain off leaves radar as it is, so both may be off together.
    _followTerrain = follow;
    emit followTerrainChanged();
    // Terrain and radar following exclude each other.
    if (_followRadar && follow) {
        _followRadar = false;
        emit followRadarChanged();
    }
    _setNotSaved();
    _restartRebuild();
}

void MorvikMappingAreaMission::setFollowRadar(bool follow)
{
    if (follow == _followRadar) {
        return;
    }
    _followRadar = follow;
    emit followRadarChanged();
    // Mirror of setFollowTerrain. It clears the other field directly, because calling the other
    // setter would mark the mission and restart the timer a second time.
    if (_followTerrain && follow) {
        _followTerrain = false;
        emit followTerrainChanged();
    }
    _setNotSaved();
    _restartRebuild();
}

void MorvikMappingAreaMission::setTakeoffUpdateAuto(bool automatic)
{
    if (automatic != _takeoffUpdateAuto) {
        _takeoffUpdateAuto = automatic;
        emit takeoffUpdateAutoChanged();
    }
}

void MorvikMappingAreaMission::setIsTerrainPathDataReady(bool ready)
{
    if (ready != _isTerrainPathDataReady) {
        _isTerrainPathDataReady = ready;
        emit isTerrainPathDataReadyChanged();
    }
}

// Like the other counters here, this signals real changes only and does not touch the saved state,
// so updating an estimate does not make the mission look edited.
void MorvikMappingAreaMission::setPhotoCountEstimate(int count)
{
    if (count != _photoCountEstimate) {
        _photoCountEstimate = count;
        emit photoCountEstimateChanged();
    }
}

void MorvikMappingAreaMission::setWayPointCount(int count)
{
    if (count != _wayPointCount) {
        _wayPointCount = count;
        emit wayPointCountChanged();
    }
}

void MorvikMappingAreaMission::setTerrainDataQueryCount(int count)
{
    if (count != _terrainDataQueryCount) {
        _terrainDataQueryCount = count;
        emit terrainPathDataQueryCountChanged();
    }
}

void MorvikMappingAreaMission::setTerrainDataRecieveCount(int count)
{
    if (count != _terrainDataRecieveCount) {
        _terrainDataRecieveCount = count;
        emit terrainPathDataRecieveCountChanged();
    }
}

void MorvikMappingAreaMission::setSelectedVertex(int index)
{
    // An index outside the list becomes -1, meaning no selection. With four vertices, 4 and -7
    // both end as -1, while 3 is kept.
    if (index < -1 || index >= _vertices.count()) {
        index = -1;
    }
    // The signal goes out only when select returns true, and it carries the corrected index, not
    // the one passed in.
    if (_vertices.select(index, "MorvikMappingAreaMission", "polygon", MorvikMissionLog)) {
        emit selectedVertexChanged(index);
    }
}

// The index is not checked against the table here; camera() does that when the row is used.
// Changing the camera reruns the calculation through mappingSettingChangedSlot.
void MorvikMappingAreaMission::setCurrentCameraIndex(int index)
{
    if (index == _currentCameraIndex) {
        return;
    }
    _currentCameraIndex = index;
    emit currentCameraIndexChanged();
    mappingSettingChangedSlot();
    _setNotSaved();
}

void MorvikMappingAreaMission::setFlightTime(const QString& time)
{
    if (time != _flightTime) {
        _flightTime = time;
        emit flightTimeChanged();
    }
}

// The four Direct writers store a value as given, signal it and mark the mission unsaved, but do
// not call mappingSettingChangedSlot. They can therefore be used from within a calculation without
// starting it again.
void MorvikMappingAreaMission::setFlightSpeedDirect(double speed)
{
    if (!sameDouble(speed, _flightSpeed)) {
        _flightSpeed = speed;
        emit flightSpeedChanged();
        _setNotSaved();
    }
}

void MorvikMappingAreaMission::setPixelResDirect(double pixelRes)
{
    if (!sameDouble(pixelRes, _pixelRes)) {
        _pixelRes = pixelRes;
        emit pixelResChanged();
        _setNotSaved();
    }
}

void MorvikMappingAreaMission::setTriggerItervalDirect(double interval)
{
    if (!sameDouble(interval, _triggerIterval)) {
        _triggerIterval = interval;
        emit triggerItervalChanged();
        _setNotSaved();
    }
}

// Differs from setFlightAlt in two ways: the take-off point keeps its altitude, and the camera
// calculation is not run.
void MorvikMappingAreaMission::setFlightAltDirect(double alt)
{
    if (!sameDouble(alt, _flightAlt)) {
        _flightAlt = alt;
        emit flightAltChanged();
        _setNotSaved();
    }
}

// ---------------------------------------------------------------------------
// The polygon

void MorvikMappingAreaMission::appendVertex(QGeoCoordinate coordinate)
{
    // The edit signal brings the centre up to date through updateCenter, once there are at least
    // three vertices.
    _vertices.append(coordinate);
    emit polygonPathEditChanged();
    _setNotSaved();
}

void MorvikMappingAreaMission::appendVertices(const QList<QGeoCoordinate>& coordinates)
{
    _vertices.append(coordinates);
    // This is polygonPathChanged, not the edit signal, so the constructor's connection does not
    // run updateCenter. After adding a list, the centre stays old until something else refreshes
    // it, as createMissionFile does.
    emit polygonPathChanged();
    _setNotSaved();
}

void MorvikMappingAreaMission::removeVertex(int vertexIndex)
{
    // A polygon needs three corners, so a removal that would leave two is refused. Four vertices
    // can go down to three, and no further.
    if (!_vertices.contains(vertexIndex) || _vertices.count() <= 3) {
        return;
    }
    _vertices.removeAt(vertexIndex);
    const int selected = _vertices.selected();
    // Selection steps back to the vertex before, and wraps to the end from the first vertex or
    // from no selection. With five vertices left, selected 2 gives 1, while 0 or -1 gives 4.
    int next = selected >= 1 ? selected - 1 : _vertices.count() - 1;
    if (next < -1 || next >= _vertices.count()) {
        next = -1;
    }
    _vertices.select(next, "MorvikMappingAreaMission", "polygon", MorvikMissionLog);
    emit selectedVertexChanged(next);
    emit polygonPathEditChanged();
    _setNotSaved();
    _restartRebuild();
}

void MorvikMappingAreaMission::adjustVertex(int vertexIndex, QGeoCoordinate coordinate)
{
    // An index that does not exist is ignored, without any signal and without marking the mission.
    if (!_vertices.contains(vertexIndex)) {
        return;
    }
    _vertices.setPathCoordinate(vertexIndex, coordinate);
    _vertices.updateModelCoordinate(vertexIndex);
    emit polygonPathEditChanged();
    _setNotSaved();
    _restartRebuild();
}

void MorvikMappingAreaMission::splitPolygonSegment(int vertexIndex)
{
    if (!_vertices.contains(vertexIndex)) {
        return;
    }
    // The last vertex is joined to the first, so its segment ends at index 0. With four vertices,
    // splitting at 1 puts the new point at index 2, while splitting at 3 has next 0.
    const int next = vertexIndex == _vertices.count() - 1 ? 0 : vertexIndex + 1;
    const QGeoCoordinate from = _vertices.coordinate(vertexIndex);
    const QGeoCoordinate to = _vertices.coordinate(next);
    // The middle is found by going half the distance along the starting bearing, not by averaging
    // degrees, so it also holds where the longitude jumps from 180 to -180.
    const QGeoCoordinate middle = from.atDistanceAndAzimuth(from.distanceTo(to) * 0.5, from.azimuthTo(to));
    if (next != 0) {
        _vertices.insert(next, middle);
        emit polygonPathEditChanged();
        _setNotSaved();
    } else {
        // Inserting at 0 would make the new point the first vertex and shift all the others.
        // Appending puts it between the last and the first and keeps the existing indices;
        // appendVertex also signals and marks the mission.
        appendVertex(middle);
    }
}

void MorvikMappingAreaMission::updateCenter()
{
    // With fewer than three vertices the previous centre stays as it was and nothing is signalled.
    if (_vertices.count() < 3) {
        return;
    }
    // Averages the corners in metres on a local plane and converts back with vertex 0 as origin.
    // This is the mean of the vertices, not of the area: a rectangle 90 m east by 60 m north has
    // its centre at 45, 30, but splitting its southern side adds a point at 45, 0 and pulls the
    // centre to 45, 24.
    const QList<QPointF> points = VntVertexPath::nedPoints(_vertices.coordinateList());
    double east = 0;
    double north = 0;
    for (const QPointF& point : points) {
        east += point.x();
        north += point.y();
    }
    QGeoCoordinate center;
    convertNedToGeo(north / points.count(), east / points.count(), 0, _vertices.coordinate(0), center);
    _center = center;
    emit centerChanged(_center);
    // Recomputing the centre marks the mission unsaved, which is why copyFrom sets the saved state
    // again at its end.
    _setNotSaved();
}

void MorvikMappingAreaMission::rotateEntryPoint()
{
    // Steps through 0, 1, 2, 3 and back to 0. The route follows after the rebuild delay, so
    // several quick turns cost one rebuild.
    _entryPoint = (_entryPoint + 1) % 4;
    _restartRebuild();
}

void MorvikMappingAreaMission::setVehicleYawNaN()
{
    _vehicleYaw = std::numeric_limits<double>::quiet_NaN();
    emit vehicleYawChanged();
}

// ---------------------------------------------------------------------------
// Cameras

bool MorvikMappingAreaMission::addNewCamera(QString name, double sensorWidth, double sensorHeight, double imageWidth,
                                            double imageHeight, double focalLength, double minTriggerInterval)
{
    // Relies on the table putting a new camera in its last row, which then becomes this mission's
    // camera. If there is no table or it refuses the camera, the index stays and the result is
    // false.
    MorvikMissionController* table = _cameraTable();
    if (!table) {
        return false;
    }
    const bool added = table->addNewCamera(name, sensorWidth, sensorHeight, imageWidth, imageHeight, focalLength,
                                           minTriggerInterval);
    if (added) {
        _currentCameraIndex = table->cameras()->count() - 1;
        emit currentCameraIndexChanged();
    }
    return added;
}

bool MorvikMappingAreaMission::deleteCamera()
{
    const int row = _currentCameraIndex;
    // The index leaves the row before the table deletes it, so this mission does not refer to a
    // camera that is being removed. The row number is saved first because the table still needs
    // it.
    _currentCameraIndex = 0;
    emit currentCameraIndexChanged();
    MorvikMissionController* table = _cameraTable();
    return table ? table->deleteCamera(row) : false;
}

// Keeps the index on the same camera after a row has gone. With index 4, removing row 2 gives 3,
// and removing row 6 changes nothing.
void MorvikMappingAreaMission::cameraRowRemoved(int row)
{
    if (_currentCameraIndex > row) {
        // The same camera, one row up: nothing to recompute.
        _currentCameraIndex--;
        emit currentCameraIndexChanged();
    } else if (_currentCameraIndex == row) {
        // The mission's own camera has gone, so it falls back to the first row. The setter is used
        // here because another camera needs a new calculation.
        setCurrentCameraIndex(0);
    }
}

// ---------------------------------------------------------------------------
// Radar-calibration items

void MorvikMappingAreaMission::_appendRadarItem(RadarCalibrationMission* item, bool connectItem)
{
    // QML may otherwise take ownership of a parentless object and delete it at garbage collection,
    // while the model still holds the pointer.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    if (connectItem) {
        // Moving an item on the map asks for a new route after the delay. The connection ends by
        // itself when either object is deleted.
        connect(item, &RadarCalibrationMission::centerChanged, this, &MorvikMappingAreaMission::_restartRebuild);
    }
    _radarModel->append(item);
}

void MorvikMappingAreaMission::_clearRadarItems()
{
    _radarModel->clearAndDeleteContents();
}

void MorvikMappingAreaMission::createRadarCalibrations(const QGeoCoordinate& first, const QGeoCoordinate& second)
{
    // Places the items at the given points, so no route is needed. The flag is set directly
    // further down, because setRadarCaliEnable would replace these items with ones at the ends of
    // the transects.
    _clearRadarItems();
    _appendRadarItem(new RadarCalibrationMission(0, first), true);
    _appendRadarItem(new RadarCalibrationMission(2, second), true);
    _radarIndex = 0;
    _radarCaliEnable = true;
    emit radarCaliEnableChanged();
    emit radarIndexChanged();
    _setNotSaved();
}

// ---------------------------------------------------------------------------
// Cancelling an edit

void MorvikMappingAreaMission::_copyVertices(const MorvikMappingAreaMission& other)
{
    // Both lists are emptied, then refilled from the other mission's model. The loop below puts
    // the other path's values over the new path, and the count test keeps it within both lists.
    _vertices.clearModel();
    _vertices.clearPath();
    _vertices.append(other._vertices.modelCoordinateList());
    // The path is other's own list (the same vertices outside a change).
    if (other._vertices.count() == _vertices.count()) {
        for (int i = 0; i < _vertices.count(); i++) {
            _vertices.setPathCoordinate(i, other._vertices.coordinate(i));
        }
    }
}

void MorvikMappingAreaMission::_copyRadarItems(const MorvikMappingAreaMission& other, bool connectItems)
{
    _clearRadarItems();
    for (int i = 0; i < other._radarModel->count(); i++) {
        // Each mission gets its own new items, as each deletes the contents of its model. Sharing
        // the pointers would free them twice.
        _appendRadarItem(new RadarCalibrationMission(other._radarModel->value<RadarCalibrationMission*>(i)), connectItems);
    }
}

void MorvikMappingAreaMission::_copyValues(const MorvikMappingAreaMission& other)
{
    // Plain assignments without signals, rebuilds or timers. The copying constructor needs none,
    // and copyFrom sends the signals afterwards, so a shown field added here needs its signal
    // there as well.
    _center = other._center;
    _polygonPath = other._polygonPath;
    _vertices.select(other._vertices.selected(), "MorvikMappingAreaMission", "polygon", MorvikMissionLog);
    _flightSpeed = other._flightSpeed;
    _flightTime = other._flightTime;
    _photoCountEstimate = other._photoCountEstimate;
    _flightDistanceSum = other._flightDistanceSum;
    _triggerIterval = other._triggerIterval;
    _pixelRes = other._pixelRes;
    _frontOverlap = other._frontOverlap;
    _sideOverlap = other._sideOverlap;
    _routeAngle = other._routeAngle;
    _turnAroundDistance = other._turnAroundDistance;
    _triggerDistance = other._triggerDistance;
    _pathDistance = other._pathDistance;
    _polygonMargin = other._polygonMargin;
    _flightArea = other._flightArea;
    _entryPoint = other._entryPoint;
    _cameraTriggerMode = other._cameraTriggerMode;
    _cameraOrientation = other._cameraOrientation;
    _missionEntryMode = other._missionEntryMode;
    _missionFinishAcion = other._missionFinishAcion;
    _altTolerance = other._altTolerance;
    _missionEntryTakeoffAlt = other._missionEntryTakeoffAlt;
    _vehicleYaw = other._vehicleYaw;
    _vehicleYawEnable = other._vehicleYawEnable;
    _wayPointCount = other._wayPointCount;
    _takeoffCoordinate = other._takeoffCoordinate;
    _hoverDelayTime = other._hoverDelayTime;
    _radarCaliEnable = other._radarCaliEnable;
    _followTerrain = other._followTerrain;
    _followRadar = other._followRadar;
}

// Puts a snapshot back into this mission. A mission of another type passes on just its base part.
void MorvikMappingAreaMission::copyFrom(MorvikMission* other)
{
    if (!other) {
        return;
    }
    MorvikMission::copyFrom(other);
    auto* mapping = qobject_cast<MorvikMappingAreaMission*>(other);
    // The test against itself is essential: _copyVertices and _copyRadarItems empty their target
    // first, so copying from itself would wipe the polygon and the items.
    if (!mapping || mapping == this) {
        return;
    }
    _copyVertices(*mapping);
    // True, because this mission is live again: a moved item has to trigger a rebuild.
    _copyRadarItems(*mapping, true);
    setMissionStatus(Saved);
    _copyValues(*mapping);

    // polygonPathEditChanged recomputes the centre from the restored
    // vertices; the copied centre is put back after it.
    const QGeoCoordinate center = _center;
    emit polygonPathChanged();
    // updateCenter runs inside this signal. Besides changing the centre it marks the mission
    // unsaved, so the saved state has to be set after this point.
    emit polygonPathEditChanged();
    _center = center;
    emit centerChanged(_center);
    emit selectedVertexChanged(_vertices.selected());
    emit flightSpeedChanged();
    emit flightTimeChanged();
    emit photoCountEstimateChanged();
    emit flightDistanceSumChanged();
    emit triggerItervalChanged();
    emit pixelResChanged();
    emit frontOverlapChanged();
    emit sideOverlapChanged();
    emit routeAngleChanged();
    emit turnAroundDistanceChanged();
    emit triggerDistanceChanged();
    emit pathDistanceChanged();
    emit polygonMarginChanged();
    emit flightAreaChanged();
    emit cameraTriggerModeChanged();
    emit cameraOrientationChanged();
    emit missionEntryModeChanged();
    emit missionFinishAcionChanged();
    emit altToleranceChanged();
    emit missionEntryTakeoffAltChanged();
    emit vehicleYawChanged();
    emit wayPointCountChanged();
    emit takeoffCoordinateChanged();
    emit hoverDelayTimeChanged();
    emit radarCaliEnableChanged();
    emit followTerrainChanged();
    emit followRadarChanged();
    // The restore itself is the saved state.
    setMissionStatus(Saved);
}

// ---------------------------------------------------------------------------
// Height smoothing

void MorvikMappingAreaMission::smoothHeights(const QList<double>& y, QList<double>& out)
{
    // Fits a straight line through seven neighbouring heights by least squares and takes its value
    // at the wanted point. The output is cleared before the input is read, so y and out must be
    // two different lists.
    out.clear();
    const int n = y.count();
    // The formulas need seven points; a shorter list is passed on unchanged.
    if (n < 7) {
        out = y;
        return;
    }
    out.reserve(n);
    // The first three points have no full window around them, so they use the line through y[0] to
    // y[6] at positions 0, 1 and 2. Each set of weights sums to its divisor, so level ground stays
    // level, and an even slope such as 0 to 6 in steps of 1 also comes out unchanged.
    out.append((13 * y[0] + 10 * y[1] + 7 * y[2] + 4 * y[3] + y[4] - 2 * y[5] - 5 * y[6]) / 28);
    out.append((5 * y[0] + 4 * y[1] + 3 * y[2] + 2 * y[3] + y[4] - y[5]) / 14);
    out.append((7 * y[0] + 6 * y[1] + 5 * y[2] + 4 * y[3] + 3 * y[4] + 2 * y[5] + y[6]) / 28);
    // In the middle the fitted value is the plain mean of seven heights. A single 28 m spike at
    // index 3 of seven otherwise zero heights comes out as 4 m at all seven points.
    for (int i = 3; i <= n - 4; i++) {
        out.append((y[i - 3] + y[i - 2] + y[i - 1] + y[i] + y[i + 1] + y[i + 2] + y[i + 3]) / 7);
    }
    const int m = n - 1;
    // The end mirrors the start and is appended in rising order: m - 2, m - 1, then m. Three
    // points at each end and n - 6 between them make the output as long as the input.
    out.append((7 * y[m] + 6 * y[m - 1] + 5 * y[m - 2] + 4 * y[m - 3] + 3 * y[m - 4] + 2 * y[m - 5] + y[m - 6]) / 28);
    out.append((5 * y[m] + 4 * y[m - 1] + 3 * y[m - 2] + 2 * y[m - 3] + y[m - 4] - y[m - 5]) / 14);
    out.append((13 * y[m] + 10 * y[m - 1] + 7 * y[m - 2] + 4 * y[m - 3] + y[m - 4] - 2 * y[m - 5] - 5 * y[m - 6]) / 28);
}

// ---------------------------------------------------------------------------
// The mission's file and the user's defaults

void MorvikMappingAreaMission::createMissionFile()
{
    // A file that cannot be created is not reported; the name is still unique.
    _createUniqueMissionFile();

    // The vertices may have come in through appendVertices, which leaves the centre alone, so it
    // is computed here before the take-off point is placed on it.
    updateCenter();
    QGeoCoordinate takeoff = _center;
    takeoff.setAltitude(_flightAlt);
    _center.setAltitude(_flightAlt);
    setTakeoffCoordinate(takeoff);

    requestAddress(_center);
    updateDate();

    // The radar items sit on the transects: they are read after a first rebuild.
    _readConfiguration();
    mappingSettingChangedSlot();
    rebuildSinglePolygon();
    _readRadarConfiguration();
    mappingSettingChangedSlot();
    rebuildSinglePolygon();
}

// Stores the present settings as defaults for later missions. The key texts must match those in
// _readConfiguration letter for letter, odd spellings included, or the stored values are no longer
// found.
void MorvikMappingAreaMission::saveConfiguration()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(kConfigurationGroup));
    // The row number alone does not identify a camera, as rows move when others are deleted. Its
    // data is stored too, so the reader can check that the row still holds the same one. Without a
    // valid camera, earlier camera keys stay as they are.
    if (const CameraMetaData* row = camera()) {
        settings.setValue(QStringLiteral("cameraIndex"), _currentCameraIndex);
        settings.setValue(QStringLiteral("cameraNmae"), row->canonicalName());
        settings.setValue(QStringLiteral("cameraSensorWidth"), row->sensorWidth());
        settings.setValue(QStringLiteral("cameraSensorHeight"), row->sensorHeight());
        settings.setValue(QStringLiteral("cameraImageWidth"), row->imageWidth());
        settings.setValue(QStringLiteral("cameraImageHeight"), row->imageHeight());
        settings.setValue(QStringLiteral("cameraFocalLength"), row->focalLength());
        settings.setValue(QStringLiteral("cameraTriggerInterval"), row->minTriggerInterval());
    }
    settings.setValue(QStringLiteral("cameraOrientation"), _cameraOrientation);
    settings.setValue(QStringLiteral("cameraTriggerMode"), _cameraTriggerMode);
    settings.setValue(QStringLiteral("flightAlt"), _flightAlt);
    settings.setValue(QStringLiteral("followTerrain"), _followTerrain);
    settings.setValue(QStringLiteral("followRadar"), _followRadar);
    settings.setValue(QStringLiteral("missionEntryMode"), _missionEntryMode);
    settings.setValue(QStringLiteral("missionEntryTakeoffAlt"), _missionEntryTakeoffAlt);
    settings.setValue(QStringLiteral("altTolerance"), _altTolerance);
    settings.setValue(QStringLiteral("radarCaliEnable"), _radarCaliEnable);
    // Item 0 is stored under Before and item 1 under After, and _readRadarConfiguration uses the
    // same pairing. While calibration is off, older item values are left in place.
    if (_radarCaliEnable) {
        if (_radarModel->count() > 0) {
            _writeRadarConfiguration(settings, _radarModel->value<RadarCalibrationMission*>(0), "Before");
        }
        if (_radarModel->count() > 1) {
            _writeRadarConfiguration(settings, _radarModel->value<RadarCalibrationMission*>(1), "After");
        }
    }
    settings.setValue(QStringLiteral("missionFinishAcion"), _missionFinishAcion);
    settings.setValue(QStringLiteral("frontOverlap"), _frontOverlap);
    settings.setValue(QStringLiteral("sideOverlap"), _sideOverlap);
    settings.setValue(QStringLiteral("turnAroundDistance"), _turnAroundDistance);
    settings.setValue(QStringLiteral("routeAngle"), _routeAngle);
    settings.setValue(QStringLiteral("polygonMargin"), _polygonMargin);
    settings.setValue(QStringLiteral("vehicleYawEnable"), _vehicleYawEnable);
    // Written as text so that the reader can recognise it by comparison, whatever form the
    // settings backend gives to numbers.
    if (std::isnan(_vehicleYaw)) {
        settings.setValue(QStringLiteral("vehicleYaw"), QStringLiteral("NaN"));
    } else {
        settings.setValue(QStringLiteral("vehicleYaw"), _vehicleYaw);
    }
    settings.endGroup();
}

void MorvikMappingAreaMission::_writeRadarConfiguration(QSettings& settings, const RadarCalibrationMission* item,
                                                        const char* suffix)
{
    if (!item) {
        return;
    }
    // The suffix completes the key, so both items share one set of names: radarCaliRadius with
    // Before gives radarCaliRadiusBefore.
    const QString after = QLatin1String(suffix);
    settings.setValue(QStringLiteral("radarCaliFlightAlt") + after, item->flightAlt());
    settings.setValue(QStringLiteral("radarCaliLatitude") + after, item->center().latitude());
    settings.setValue(QStringLiteral("radarCaliLongitude") + after, item->center().longitude());
    settings.setValue(QStringLiteral("radarCaliRadius") + after, item->radius());
    settings.setValue(QStringLiteral("radarCaliSpeed") + after, item->flightSpeed());
}

void MorvikMappingAreaMission::_readConfiguration()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(kConfigurationGroup));
    // A key that is not stored leaves its field as it is. The values go straight into the fields
    // and not through the setters, so the caller has to run the calculation once after all of them
    // are in.
    auto has = [&settings](const char* key) { return settings.contains(QLatin1String(key)); };
    auto number = [&settings](const char* key) { return settings.value(QLatin1String(key), 0).toDouble(); };
    auto integer = [&settings](const char* key) { return settings.value(QLatin1String(key)).toInt(); };
    auto flag = [&settings](const char* key) { return settings.value(QLatin1String(key)).toBool(); };

    if (has("cameraIndex")) {
        const int k = integer("cameraIndex");
        MorvikMissionController* table = _cameraTable();
        if (table && k >= 0 && k < table->cameras()->count()) {
            const auto* row = table->cameras()->value<CameraMetaData*>(k);
            const QString name = settings.value(QStringLiteral("cameraNmae")).toString();
            const double sensorWidth = number("cameraSensorWidth");
            const double sensorHeight = number("cameraSensorHeight");
            const double imageWidth = number("cameraImageWidth");
            const double imageHeight = number("cameraImageHeight");
            const double focalLength = number("cameraFocalLength");
            const double triggerInterval = number("cameraTriggerInterval");
            // Name and all six numbers must agree before the stored row is trusted. The fuzzy
            // comparison allows for rounding when numbers have been stored as text, but a 0
            // matches only 0.
            if (row && sameDouble(row->sensorWidth(), sensorWidth) && sameDouble(row->sensorHeight(), sensorHeight)
                && sameDouble(row->imageWidth(), imageWidth) && sameDouble(row->imageHeight(), imageHeight)
                && sameDouble(row->minTriggerInterval(), triggerInterval)
                && sameDouble(row->focalLength(), focalLength) && row->canonicalName() == name) {
                _currentCameraIndex = k;
                emit currentCameraIndexChanged();
            } else {
                // The stored camera is not in this table (any more): it is
                // added as a user camera; the mission keeps its row.
                table->addNewCamera(name, sensorWidth, sensorHeight, imageWidth, imageHeight, focalLength,
                                    triggerInterval);
            }
        }
    }
    if (has("cameraOrientation")) {
        const int value = integer("cameraOrientation");
        // Only known values are taken, so a stray number in the settings cannot reach the field.
        // The signal below goes out either way, as it does for the other checked modes.
        if (value == LandscapeOrientation || value == PortraitOrientation) {
            _cameraOrientation = value;
        }
        emit cameraOrientationChanged();
    }
    if (has("cameraTriggerMode")) {
        // A stored fixed-time mode is not restored, as the mission-file
        // reader does not restore it either.
        const int value = integer("cameraTriggerMode");
        if (value == HoverAndTrig || value == FixedDistanceTrig) {
            _cameraTriggerMode = value;
        }
        emit cameraTriggerModeChanged();
    }
    if (has("flightAlt")) {
        _flightAlt = number("flightAlt");
        emit flightAltChanged();
    }
    if (has("followTerrain")) {
        _followTerrain = flag("followTerrain");
        emit followTerrainChanged();
    }
    if (has("followRadar")) {
        // Never both: radar following is taken only where it differs.
        const bool radar = flag("followRadar");
        // Depends on followTerrain having been read just before, so the two blocks must keep their
        // order.
        if (radar != _followTerrain) {
            _followRadar = radar;
        }
        emit followRadarChanged();
    }
    if (has("missionEntryMode")) {
        const int value = integer("missionEntryMode");
        if (value == MissionEntryExitModeSimple || value == MissionEntryExitModeEfficiency) {
            _missionEntryMode = value;
        }
        emit missionEntryModeChanged();
    }
    if (has("missionEntryTakeoffAlt")) {
        _missionEntryTakeoffAlt = number("missionEntryTakeoffAlt");
        emit missionEntryTakeoffAltChanged();
    }
    if (has("altTolerance")) {
        _altTolerance = number("altTolerance");
        emit altToleranceChanged();
    }
    if (has("missionFinishAcion")) {
        const int value = integer("missionFinishAcion");
        if (value == ReturnToHome || value == HoverStill || value == LandNow) {
            _missionFinishAcion = value;
        }
        emit missionFinishAcionChanged();
    }
    if (has("frontOverlap")) {
        _frontOverlap = number("frontOverlap");
        emit frontOverlapChanged();
    }
    if (has("sideOverlap")) {
        _sideOverlap = number("sideOverlap");
        emit sideOverlapChanged();
    }
    if (has("turnAroundDistance")) {
        _turnAroundDistance = number("turnAroundDistance");
        emit turnAroundDistanceChanged();
    }
    if (has("routeAngle")) {
        _routeAngle = number("routeAngle");
        emit routeAngleChanged();
    }
    if (has("polygonMargin")) {
        _polygonMargin = number("polygonMargin");
        emit polygonMarginChanged();
    }
    if (has("vehicleYawEnable")) {
        _vehicleYawEnable = flag("vehicleYawEnable");
        emit vehicleYawChanged();
    }
    if (has("vehicleYaw")) {
        const QString text = settings.value(QStringLiteral("vehicleYaw")).toString();
        // Tested as text before any conversion: an empty string or the word null would turn into
        // 0, which is a real heading and not a missing one.
        if (text.isEmpty() || text == QLatin1String("NaN") || text == QLatin1String("null")) {
            _vehicleYaw = std::numeric_limits<double>::quiet_NaN();
        } else {
            _vehicleYaw = settings.value(QStringLiteral("vehicleYaw")).toDouble();
        }
        emit vehicleYawChanged();
    }
    settings.endGroup();
}

// Must run after a rebuild, because setRadarCaliEnable places new items on the first and last
// transect points. The items have to exist before their stored values can be applied.
void MorvikMappingAreaMission::_readRadarConfiguration()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(kConfigurationGroup));
    if (settings.contains(QStringLiteral("radarCaliEnable"))) {
        setRadarCaliEnable(settings.value(QStringLiteral("radarCaliEnable")).toBool());
    }
    if (_radarCaliEnable) {
        // The flag can be on with an empty model, when there were no transects to place items on,
        // so the count is tested before each item is read.
        if (_radarModel->count() > 0) {
            _readRadarItemConfiguration(settings, _radarModel->value<RadarCalibrationMission*>(0), "Before");
        }
        if (_radarModel->count() > 1) {
            _readRadarItemConfiguration(settings, _radarModel->value<RadarCalibrationMission*>(1), "After");
        }
    }
    settings.endGroup();
}

void MorvikMappingAreaMission::_readRadarItemConfiguration(QSettings& settings, RadarCalibrationMission* item,
                                                           const char* suffix)
{
    if (!item) {
        return;
    }
    const QString after = QLatin1String(suffix);
    const QString alt = QStringLiteral("radarCaliFlightAlt") + after;
    const QString radius = QStringLiteral("radarCaliRadius") + after;
    const QString speed = QStringLiteral("radarCaliSpeed") + after;
    // Restores altitude, radius and speed, each only if stored. The centre is left where the item
    // was placed on the present route, since a stored position belongs to the area that was saved.
    if (settings.contains(alt)) {
        item->setFlightAlt(settings.value(alt).toDouble());
    }
    if (settings.contains(radius)) {
        item->setRadius(settings.value(radius).toDouble());
    }
    if (settings.contains(speed)) {
        item->setFlightSpeed(settings.value(speed).toDouble());
    }
}
