/*
 * Turns the transects of an area pattern into a flight path, map segments, mission items and a
 * plan-file section. A changed setting or polygon calls _rebuildTransects, where
 * _rebuildTransectsPhase1 supplies _transects; without terrain following the flight path is built
 * from them at once, otherwise a timer starts the height query first. Items are made from
 * _flightPath by _appendPointItems, which also does the counting behind the sequence numbers.
 * After a load, the stored items in _loadedMissionItems take the place of generated ones for
 * sending, numbering and terrain altitudes.
 */
#include "TransectStyleComplexItem.h"

#include "FirmwarePlugin.h"
#include "FlightPathSegment.h"
#include "JsonHelper.h"
#include "KMLPlanExportDocument.h"
#include "MissionCommandTree.h"
#include "MissionCommandUIInfo.h"
#include "MissionController.h"
#include "MissionItem.h"
#include "MissionSettingsItem.h"
#include "PlanItemsResources.h"
#include "PlanMasterController.h"
#include "SettingsFact.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntGeo.h"
#include "VntLoggingCategory.h"
#include "VntMAVLinkQml.h"
#include "VntToolbox.h"

#include <QJsonArray>
#include <QMetaMethod>
#include <QtMath>

VNT_LOGGING_CATEGORY(TransectStyleComplexItemLog, "TransectStyleComplexItemLog")

namespace {

// MAVLink numbers the mission items here are made of.
constexpr int cmdNavWaypoint         = 16;   // MAV_CMD_NAV_WAYPOINT
constexpr int cmdDoSetCamTriggDist   = 206;  // MAV_CMD_DO_SET_CAM_TRIGG_DIST
constexpr int cmdImageStartCapture   = 2000; // MAV_CMD_IMAGE_START_CAPTURE
constexpr int cmdConditionGate       = 4501; // MAV_CMD_CONDITION_GATE
constexpr int frameGlobal            = 0;    // MAV_FRAME_GLOBAL
constexpr int frameMission           = 2;    // MAV_FRAME_MISSION
constexpr int frameGlobalRelativeAlt = 3;    // MAV_FRAME_GLOBAL_RELATIVE_ALT
// These two are compared with the result of VntMAVLink::vehicleClass, so they have to follow its
// numbering.
constexpr int classMultiRotor        = 2;
constexpr int classVTOL              = 20;

// Keys of the plan-file section, shared by _save and _load. Renaming one that _load requires makes
// it refuse plans saved under the old name.
constexpr const char* jsonVisualTransectPointsKey = "VisualTransectPoints";
constexpr const char* jsonItemsKey                = "Items";
constexpr const char* jsonFollowTerrainKey        = "FollowTerrain";
constexpr const char* jsonCameraShotsKey          = "CameraShots";
constexpr const char* jsonTerrainFlightSpeedKey   = "TerrainFlightSpeed";
constexpr const char* jsonCameraCalcKey           = "CameraCalc";

// Class-wide metadata of the transect settings.
FactMetaData::NameToMetaDataMap_t& transectMetaData()
{
    static FactMetaData::NameToMetaDataMap_t map;
    // The map is filled on first use and kept for the life of the process. If reading gave no
    // entries, the next call tries again.
    if (map.isEmpty()) {
        // The JSON is read from a Qt resource path, so the resources are initialised before the
        // file is opened.
        initPlanItemResources();
        map = FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/TransectStyle.SettingsGroup.json"), nullptr);
    }
    return map;
}

// Makes one setting in the given settings group. The result is never null, which matters because
// the facts are dereferenced without checks throughout the class.
SettingsFact* createTransectFact(const QString& group, const char* name, QObject* parent)
{
    FactMetaData* metaData = transectMetaData().value(QString::fromLatin1(name));
    if (!metaData) {
        qCWarning(TransectStyleComplexItemLog) << "Transect metadata lacks" << name;
        metaData = new FactMetaData(FactMetaData::valueTypeDouble, QString::fromLatin1(name), parent);
    }
    return new SettingsFact(group, metaData, parent);
}

} // namespace

// The facts are created first because the connections after them dereference them. Slots on one
// signal run in the order they were connected, so a change of terrain following rebuilds the
// transects before _followTerrainChanged adjusts the altitude mode and the camera options.
TransectStyleComplexItem::TransectStyleComplexItem(PlanMasterController* masterController, bool flyView, const QString& settingsGroup, QObject* parent)
    : ComplexMissionItem(masterController, flyView, parent)
    , _complexDistance(qQNaN())
    , _cameraCalc(masterController, settingsGroup)
    , _minAMSLAltitude(qQNaN())
    , _maxAMSLAltitude(qQNaN())
{
    _metaDataMap = transectMetaData();

    // The choice between the two turnaround settings is made once, here. Without a vehicle the
    // general one is used.
    const bool multiRotor = _controllerVehicle && VntMAVLink::vehicleClass(_controllerVehicle->vehicleType()) == classMultiRotor;
    _turnAroundDistanceFact          = createTransectFact(settingsGroup, multiRotor ? turnAroundDistanceMultiRotorName : turnAroundDistanceName, this);
    _cameraTriggerInTurnAroundFact   = createTransectFact(settingsGroup, cameraTriggerInTurnAroundName, this);
    _hoverAndCaptureFact             = createTransectFact(settingsGroup, hoverAndCaptureName, this);
    _refly90DegreesFact              = createTransectFact(settingsGroup, refly90DegreesName, this);
    _terrainAdjustToleranceFact      = createTransectFact(settingsGroup, terrainAdjustToleranceName, this);
    _terrainAdjustMaxClimbRateFact   = createTransectFact(settingsGroup, terrainAdjustMaxClimbRateName, this);
    _terrainAdjustMaxDescentRateFact = createTransectFact(settingsGroup, terrainAdjustMaxDescentRateName, this);

    // Each start() restarts the countdown, so a burst of rebuilds leads to one terrain query, sent
    // one second after the last of them. Unit tests wait only 10 ms.
    _terrainQueryTimer.setSingleShot(true);
    _terrainQueryTimer.setInterval(vntApp() && vntApp()->runningUnitTests() ? 10 : 1000);
    connect(&_terrainQueryTimer, &QTimer::timeout, this, &TransectStyleComplexItem::_reallyQueryTransectsPathHeightInfo);

    // Named slot: the application merges pending queued calls of this signal,
    // so a burst of changes rebuilds the segments once.
    connect(this, SIGNAL(_updateFlightPathSegmentsSignal()), this, SLOT(_updateFlightPathSegmentsDontCallDirectly()), Qt::QueuedConnection);
    if (vntApp()) {
        vntApp()->addCompressedSignal(QMetaMethod::fromSignal(&TransectStyleComplexItem::_updateFlightPathSegmentsSignal));
    }

    // These values shape the transects or the flight path. The casts give the list a single
    // element type, since the camera footprint facts are plain Fact pointers.
    for (Fact* fact : { static_cast<Fact*>(_turnAroundDistanceFact), static_cast<Fact*>(_hoverAndCaptureFact),
                        static_cast<Fact*>(_refly90DegreesFact), static_cast<Fact*>(_terrainAdjustMaxClimbRateFact),
                        static_cast<Fact*>(_terrainAdjustMaxDescentRateFact), static_cast<Fact*>(_terrainAdjustToleranceFact),
                        static_cast<Fact*>(_cameraTriggerInTurnAroundFact),
                        _cameraCalc.adjustedFootprintSide(), _cameraCalc.adjustedFootprintFrontal() }) {
        connect(fact, &Fact::valueChanged, this, &TransectStyleComplexItem::_rebuildTransects);
    }
    connect(this,                &TransectStyleComplexItem::followTerrainChanged, this, &TransectStyleComplexItem::_rebuildTransects);
    connect(&_surveyAreaPolygon, &VntMapPolygon::pathChanged,                     this, &TransectStyleComplexItem::_rebuildTransects);
    // The distance to the surface becomes the altitude of each point in _buildRawFlightPath, so a
    // new value needs a rebuild even though the ground track stays the same.
    connect(_cameraCalc.distanceToSurface(), &Fact::rawValueChanged,              this, &TransectStyleComplexItem::_rebuildTransects);

    for (Fact* fact : { _turnAroundDistanceFact, _hoverAndCaptureFact, _refly90DegreesFact }) {
        connect(fact, &Fact::valueChanged, this, &TransectStyleComplexItem::complexDistanceChanged);
        connect(fact, &Fact::valueChanged, this, &TransectStyleComplexItem::greatestDistanceToChanged);
    }
    connect(&_surveyAreaPolygon, &VntMapPolygon::pathChanged, this, &TransectStyleComplexItem::complexDistanceChanged);
    connect(&_surveyAreaPolygon, &VntMapPolygon::pathChanged, this, &TransectStyleComplexItem::greatestDistanceToChanged);

    // Only the item's own facts are listed. Changes inside the camera calculation reach the dirty
    // flag through its dirtyChanged signal below.
    for (Fact* fact : { _turnAroundDistanceFact, _cameraTriggerInTurnAroundFact, _hoverAndCaptureFact, _refly90DegreesFact,
                        _terrainAdjustMaxClimbRateFact, _terrainAdjustMaxDescentRateFact, _terrainAdjustToleranceFact }) {
        connect(fact, &Fact::valueChanged, this, &TransectStyleComplexItem::_setDirty);
    }
    connect(this,                &TransectStyleComplexItem::followTerrainChanged, this, &TransectStyleComplexItem::_setDirty);
    connect(&_surveyAreaPolygon, &VntMapPolygon::pathChanged,                     this, &TransectStyleComplexItem::_setDirty);

    // Connected through _setIfDirty so that a child turning clean does not mark the whole item
    // clean.
    connect(&_surveyAreaPolygon, &VntMapPolygon::dirtyChanged, this, &TransectStyleComplexItem::_setIfDirty);
    connect(&_cameraCalc,        &CameraCalc::dirtyChanged,    this, &TransectStyleComplexItem::_setIfDirty);

    connect(&_surveyAreaPolygon, &VntMapPolygon::pathChanged, this, &TransectStyleComplexItem::coveredAreaChanged);

    connect(_cameraCalc.distanceToSurface(), &Fact::rawValueChanged, this, &TransectStyleComplexItem::_amslEntryAltChanged);
    connect(_cameraCalc.distanceToSurface(), &Fact::rawValueChanged, this, &TransectStyleComplexItem::_amslExitAltChanged);
    connect(_cameraCalc.distanceToSurface(), &Fact::rawValueChanged, this, &TransectStyleComplexItem::minAMSLAltitudeChanged);
    connect(_cameraCalc.distanceToSurface(), &Fact::rawValueChanged, this, &TransectStyleComplexItem::maxAMSLAltitudeChanged);

    // Switching between relative and absolute altitude changes what the stored distance means, not
    // the ground track. The altitudes and segments are therefore refreshed without rebuilding the
    // transects.
    connect(&_cameraCalc, &CameraCalc::distanceToSurfaceRelativeChanged, this, &TransectStyleComplexItem::_amslEntryAltChanged);
    connect(&_cameraCalc, &CameraCalc::distanceToSurfaceRelativeChanged, this, &TransectStyleComplexItem::_amslExitAltChanged);
    connect(&_cameraCalc, &CameraCalc::distanceToSurfaceRelativeChanged, this, &TransectStyleComplexItem::_updateFlightPathSegmentsSignal);
    if (_missionController) {
        connect(&_cameraCalc, &CameraCalc::distanceToSurfaceRelativeChanged, _missionController, &MissionController::recalcTerrainProfile);
    }
    connect(&_cameraCalc, &CameraCalc::distanceToSurfaceRelativeChanged, this, &TransectStyleComplexItem::minAMSLAltitudeChanged);
    connect(&_cameraCalc, &CameraCalc::distanceToSurfaceRelativeChanged, this, &TransectStyleComplexItem::maxAMSLAltitudeChanged);

    // Stopping at each photo point and triggering through the turnarounds exclude each other; the
    // slot turns the second off when the first is turned on.
    connect(_hoverAndCaptureFact, &Fact::valueChanged, this, &TransectStyleComplexItem::_handleHoverAndCaptureEnabled);

    connect(this, &TransectStyleComplexItem::visualTransectPointsChanged, this, &TransectStyleComplexItem::complexDistanceChanged);
    connect(this, &TransectStyleComplexItem::visualTransectPointsChanged, this, &TransectStyleComplexItem::greatestDistanceToChanged);

    connect(this, &TransectStyleComplexItem::followTerrainChanged, this, &TransectStyleComplexItem::_followTerrainChanged);
    connect(this, &VisualMissionItem::wizardModeChanged,           this, &VisualMissionItem::readyForSaveStateChanged);
    connect(&_surveyAreaPolygon, &VntMapPolygon::isValidChanged,   this, &VisualMissionItem::readyForSaveStateChanged);
    connect(this, &ComplexMissionItem::terrainDataArrived,         this, &TransectStyleComplexItem::terrainPathDataRecievedCountChanged);

    // Comes last, so that nothing done during construction leaves a new item marked as changed.
    setDirty(false);
}

// The terrain query is stopped before the loaded items are released and the members go away.
TransectStyleComplexItem::~TransectStyleComplexItem()
{
    qCDebug(TransectStyleComplexItemLog) << "ComplexItem delete called";
    _stopTerrainQuery();
    _clearLoadedMissionItems();
}

// Adds up the points of the transects: two transects with 4 and 6 points give 10.
int TransectStyleComplexItem::followTerrainQueryCount() const
{
    int count = 0;
    for (const QList<TransectPoint>& transect : _transects) {
        count += transect.count();
    }
    return count;
}

double TransectStyleComplexItem::coveredArea() const
{
    return _surveyAreaPolygon.area();
}

// Only multirotors and VTOLs qualify. With no vehicle to ask, the answer is no.
bool TransectStyleComplexItem::hoverAndCaptureAllowed() const
{
    if (!_controllerVehicle) {
        return false;
    }
    const int vehicleClass = VntMAVLink::vehicleClass(_controllerVehicle->vehicleType());
    return vehicleClass == classMultiRotor || vehicleClass == classVTOL;
}

// The new value is stored before the signal goes out because the connected slots,
// _rebuildTransects among them, read _followTerrain. Setting the same value again does nothing,
// which spares a rebuild.
void TransectStyleComplexItem::setFollowTerrain(bool followTerrain)
{
    if (_followTerrain != followTerrain) {
        _followTerrain = followTerrain;
        emit followTerrainChanged(_followTerrain);
    }
}

// With terrain following the count comes from the counter kept for the height query. Otherwise it
// is the number of flight-path segments that already hold terrain heights.
int TransectStyleComplexItem::terrainPathDataRecievedCount() const
{
    if (_followTerrain) {
        return _terrainDataReceivedCount;
    }
    int count = 0;
    for (int i = 0; i < _flightPathSegments.count(); i++) {
        auto* segment = _flightPathSegments.value<FlightPathSegment*>(i);
        if (segment && !segment->amslTerrainHeights().isEmpty()) {
            count++;
        }
    }
    return count;
}

// Distance between photos along a transect. Zero means that transect entries and exits produce no
// camera commands. The const_cast is needed to reach the fact from a const method.
double TransectStyleComplexItem::triggerDistance() const
{
    return const_cast<CameraCalc&>(_cameraCalc).adjustedFootprintFrontal()->rawValue().toDouble();
}

bool TransectStyleComplexItem::hoverAndCaptureEnabled() const
{
    return _hoverAndCaptureFact->rawValue().toBool();
}

double TransectStyleComplexItem::_turnAroundDistance() const
{
    return _turnAroundDistanceFact->rawValue().toDouble();
}

//-----------------------------------------------------------------------------
// Dirty state, sequence numbers, readiness

void TransectStyleComplexItem::_setDirty()
{
    // The slot takes no argument on purpose. Connected directly to setDirty, followTerrainChanged
    // would pass its own bool, and switching terrain following off would mark the item clean.
    setDirty(true);
}

void TransectStyleComplexItem::_setIfDirty(bool dirty)
{
    if (dirty) {
        setDirty(true);
    }
}

// Cleaning the item also cleans the polygon and the camera calculation, even when the item's own
// flag is already clear. If they stayed dirty, their next change might not be reported as a new
// dirtyChanged.
void TransectStyleComplexItem::setDirty(bool dirty)
{
    if (!dirty) {
        _surveyAreaPolygon.setDirty(false);
        _cameraCalc.setDirty(false);
    }
    if (_dirty != dirty) {
        _dirty = dirty;
        emit dirtyChanged(_dirty);
    }
}

// The last number is derived from the first, so both signals are needed when the item moves within
// the plan.
void TransectStyleComplexItem::setSequenceNumber(int sequenceNumber)
{
    if (_sequenceNumber != sequenceNumber) {
        _sequenceNumber = sequenceNumber;
        emit sequenceNumberChanged(sequenceNumber);
        emit lastSequenceNumberChanged(lastSequenceNumber());
    }
}

// The checks run from missing input to missing results, and the first that fails decides the
// answer. Readiness depends on values changed in several places, which therefore emit
// readyForSaveStateChanged.
VisualMissionItem::ReadyForSaveState TransectStyleComplexItem::readyForSaveState() const
{
    // A polygon needs at least three corners to enclose an area.
    if (_surveyAreaPolygon.count() < 3 || _wizardMode) {
        return NotReadyForSaveData;
    }
    // Loaded items already carry their altitudes, so a plan read from a file can be saved again
    // without waiting for a terrain query.
    if (_followTerrain && !_hasLoadedMissionItems() && !_terrainDataReady) {
        return NotReadyForSaveTerrain;
    }
    // An area no transect crosses: the pattern would vanish from the mission.
    if (_missionItemCount() == 0) {
        return NotReadyForSaveData;
    }
    return ReadyForSave;
}

// The coordinates themselves are unchanged; the signals make listeners read them again together
// with altitudes that depend on other values.
void TransectStyleComplexItem::_updateCoordinateAltitudes()
{
    emit coordinateChanged(_coordinate);
    emit exitCoordinateChanged(_exitCoordinate);
}

// Stores the altitude as the camera's distance to the surface and makes it relative, so without
// terrain following it counts from the home altitude.
void TransectStyleComplexItem::applyNewAltitude(double newAltitude)
{
    _cameraCalc.valueSetIsDistance()->setRawValue(true);
    _cameraCalc.distanceToSurface()->setRawValue(newAltitude);
    _cameraCalc.setDistanceToSurfaceRelative(true);
}

// Terrain altitudes are absolute, hence the relative mode is the opposite of the flag. Refly and
// hover capture are switched off when following starts, and their former values are not restored
// when it ends.
void TransectStyleComplexItem::_followTerrainChanged(bool followTerrain)
{
    _cameraCalc.setDistanceToSurfaceRelative(!followTerrain);
    if (followTerrain) {
        _refly90DegreesFact->setRawValue(false);
        _hoverAndCaptureFact->setRawValue(false);
    }
}

// Works in one direction only: turning hover capture off leaves the turnaround setting as it is.
void TransectStyleComplexItem::_handleHoverAndCaptureEnabled(const QVariant& enabled)
{
    if (enabled.toBool() && _cameraTriggerInTurnAroundFact->rawValue().toBool()) {
        _cameraTriggerInTurnAroundFact->setRawValue(false);
    }
}

void TransectStyleComplexItem::setMissionFlightStatus(MissionController::MissionFlightStatus_t& status)
{
    ComplexMissionItem::setMissionFlightStatus(status);
    // The comparison keeps repeated status updates with an unchanged speed from rebuilding the
    // pattern again and again.
    if (!fuzzyCompare(_vehicleSpeed, status.vehicleSpeed)) {
        _vehicleSpeed = status.vehicleSpeed;
        _rebuildTransects();
        // Emitted here as well because _rebuildTransects returns early, without any signal, while
        // _ignoreRecalc is set.
        emit timeBetweenShotsChanged();
    }
}

//-----------------------------------------------------------------------------
// Rebuild

void TransectStyleComplexItem::_rebuildTransects()
{
    // Set while several values change together. Whoever clears it has to call for the rebuild,
    // since the calls skipped here are not remembered.
    if (_ignoreRecalc) {
        return;
    }

    // Results of the previous geometry are dropped before phase 1 fills _transects. With terrain
    // following this leaves the flight path empty, so the item yields no generated mission items
    // until the heights are there.
    _transects.clear();
    _flightPath.clear();
    _terrainDataReady = false;
    _rgPathHeightInfo.clear();
    _transectsGeneration++;
    _rebuildTransectsPhase1();
    _minAMSLAltitude = qQNaN();
    _maxAMSLAltitude = qQNaN();

    if (_followTerrain) {
        // _terrainDataReady has just been cleared, so listeners learn at once that saving has to
        // wait.
        emit readyForSaveStateChanged();
        if (!_transects.isEmpty()) {
            _terrainQueryTimer.start();
        }
    } else {
        _buildRawFlightPath();
    }

    // Extremes of all points, with offsets that keep every value positive.
    double north  = 0.0;
    // Each extreme starts at the far end of its range, so the first point replaces it. Shifted
    // latitudes lie in 0 to 180 and shifted longitudes in 0 to 360.
    double south  = 180.0;
    double east   = 0.0;
    double west   = 360.0;
    double bottom = 100000.0;
    double top    = 0.0;
    _visualTransectPoints.clear();
    for (const QList<TransectPoint>& transect : qAsConst(_transects)) {
        for (const TransectPoint& point : transect) {
            const QGeoCoordinate& coord = point.coordinate;
            _visualTransectPoints.append(QVariant::fromValue(coord));
            // A latitude of -33 becomes 57 here, and subtracting 90 when the cube is built gives
            // -33 again.
            const double lat = coord.latitude() + 90.0;
            const double lon = coord.longitude() + 180.0;
            north = qMax(north, lat);
            south = qMin(south, lat);
            east  = qMax(east, lon);
            west  = qMin(west, lon);
            const double alt = coord.altitude();
            // Points without an altitude count for the horizontal extent only; comparisons with
            // NaN would give unusable limits.
            if (!qIsNaN(alt)) {
                bottom = qMin(bottom, alt);
                top    = qMax(top, alt);
            }
        }
    }
    // The cube is given by two opposite corners: north-west at the lowest altitude and south-east
    // at the highest.
    setBoundingCube(VntGeoBoundingCube(QGeoCoordinate(north - 90.0, west - 180.0, bottom),
                                       QGeoCoordinate(south - 90.0, east - 180.0, top)));
    emit visualTransectPointsChanged();

    // Calling first() or last() on an empty list is not permitted, so a pattern without points
    // gets invalid coordinates instead.
    _coordinate     = _visualTransectPoints.isEmpty() ? QGeoCoordinate() : _visualTransectPoints.first().value<QGeoCoordinate>();
    _exitCoordinate = _visualTransectPoints.isEmpty() ? QGeoCoordinate() : _visualTransectPoints.last().value<QGeoCoordinate>();
    emit coordinateChanged(_coordinate);
    emit exitCoordinateChanged(_exitCoordinate);

    _setIsIncomplete(false);

    // Both follow the refill of _visualTransectPoints, since the distance is measured along that
    // list.
    _recalcComplexDistance();
    _recalcCameraShots();

    emit lastSequenceNumberChanged(lastSequenceNumber());
    emit timeBetweenShotsChanged();
    emit additionalTimeDelayChanged();
    emit minAMSLAltitudeChanged();
    emit maxAMSLAltitudeChanged();
    // Only queues the work. The segments are rebuilt after control returns to the event loop, when
    // the values set here are complete.
    emit _updateFlightPathSegmentsSignal();
    emit amslEntryAltChanged(amslEntryAlt());
    emit amslExitAltChanged(amslExitAlt());
    emit readyForSaveStateChanged();
}

bool TransectStyleComplexItem::_buildRawFlightPath()
{
    // Clearing here too lets the method be called on its own without doubling the path.
    _flightPath.clear();
    const double distance = _cameraCalc.distanceToSurface()->rawValue().toDouble();
    // Without terrain following every point flies at the distance to the
    // surface; the item frame decides whether above home or above sea level.
    for (const QList<TransectPoint>& transect : qAsConst(_transects)) {
        // The loop variable is a copy, so the altitude goes into the flight path only and the
        // points in _transects keep theirs.
        for (TransectPoint point : transect) {
            point.coordinate.setAltitude(distance);
            _flightPath.append(point);
        }
    }
    return true;
}

// Sums the legs between neighbouring points, including those that lead from one transect to the
// next. Legs of 100 m, 30 m and 100 m give 230 m. With fewer than two points the result is zero,
// which replaces the NaN set at construction.
void TransectStyleComplexItem::_recalcComplexDistance()
{
    double distance = 0;
    for (int i = 0; i + 1 < _visualTransectPoints.count(); i++) {
        distance += _visualTransectPoints[i].value<QGeoCoordinate>().distanceTo(_visualTransectPoints[i + 1].value<QGeoCoordinate>());
    }
    _complexDistance = distance;
    emit complexDistanceChanged();
}

// Measures to the transect points, not to the polygon corners. Without points the result is zero.
double TransectStyleComplexItem::greatestDistanceTo(const QGeoCoordinate& other) const
{
    double greatest = 0;
    for (const QVariant& var : _visualTransectPoints) {
        greatest = qMax(greatest, var.value<QGeoCoordinate>().distanceTo(other));
    }
    return greatest;
}

// The items are children of _loadedMissionItemsParent and are deleted along with it. The list is
// emptied first so that it never holds pointers to deleted items, and deleteLater postpones the
// deletion until the event loop runs. Calling this with nothing loaded is harmless.
void TransectStyleComplexItem::_clearLoadedMissionItems()
{
    _loadedMissionItems.clear();
    if (_loadedMissionItemsParent) {
        _loadedMissionItemsParent->deleteLater();
        _loadedMissionItemsParent = nullptr;
    }
}

//-----------------------------------------------------------------------------
// Flight-path segments

void TransectStyleComplexItem::_segmentTerrainCollisionChanged(bool terrainCollision)
{
    // The base class handles the change first, because the collision count is read right after it.
    ComplexMissionItem::_segmentTerrainCollisionChanged(terrainCollision);
    _surveyAreaPolygon.setShowAltColor(_cTerrainCollisionSegments != 0);
}

void TransectStyleComplexItem::_updateFlightPathSegmentsDontCallDirectly()
{
    // The segments behind this count are about to be deleted. Left as it was, the count would make
    // the check at the end report collisions of segments that no longer exist.
    if (_cTerrainCollisionSegments != 0) {
        _cTerrainCollisionSegments = 0;
        _terrainCollision = false;
        emit terrainCollisionChanged(false);
        _surveyAreaPolygon.setShowAltColor(false);
    }

    _flightPathSegments.beginReset();
    _flightPathSegments.clearAndDeleteContents();
    if (!_followTerrain) {
        // Without terrain following the whole pattern lies at one altitude above sea level, so
        // both ends of each segment share it. Five points give four segments.
        const double alt = amslEntryAlt();
        for (int i = 0; i + 1 < _visualTransectPoints.count(); i++) {
            _addFlightPathSegment(FlightPathSegment::SegmentTypeGeneric,
                                  _visualTransectPoints[i].value<QGeoCoordinate>(), alt,
                                  _visualTransectPoints[i + 1].value<QGeoCoordinate>(), alt);
        }
    } else if (!_hasLoadedMissionItems()) {
        // These points already carry their own altitudes above sea level, so each segment may
        // climb or descend.
        for (int i = 0; i + 1 < _flightPath.count(); i++) {
            const QGeoCoordinate& from = _flightPath[i].coordinate;
            const QGeoCoordinate& to   = _flightPath[i + 1].coordinate;
            _addFlightPathSegment(FlightPathSegment::SegmentTypeGeneric, from, from.altitude(), to, to.altitude());
        }
    } else {
        // After a load the stored items are the source, with param7 holding the altitude. Camera
        // commands have no position and are skipped, so waypoint, trigger, waypoint gives one
        // segment between the two waypoints.
        const MissionItem* previous = nullptr;
        for (const MissionItem* item : qAsConst(_loadedMissionItems)) {
            if (item->command() != cmdNavWaypoint && item->command() != cmdConditionGate) {
                continue;
            }
            if (previous) {
                _addFlightPathSegment(FlightPathSegment::SegmentTypeGeneric,
                                      previous->coordinate(), previous->param7(), item->coordinate(), item->param7());
            }
            previous = item;
        }
    }
    _flightPathSegments.endReset();

    // Adding segments can raise the count again. The result is announced once, after the last
    // segment is in place.
    if (_cTerrainCollisionSegments != 0) {
        _terrainCollision = true;
        emit terrainCollisionChanged(true);
        _surveyAreaPolygon.setShowAltColor(true);
    }
    if (_missionController) {
        emit _missionController->recalcTerrainProfile();
    }
    // Without terrain following the received count is taken from the segments, which have just
    // been replaced.
    emit terrainPathDataRecievedCountChanged();
}

//-----------------------------------------------------------------------------
// Altitudes

double TransectStyleComplexItem::_homeAltitude() const
{
    // The amount to add to the distance to get an altitude above sea level. An absolute distance
    // needs none. Without a mission controller home is unknown, and NaN makes the sum unknown too
    // instead of wrong.
    if (!_cameraCalc.distanceToSurfaceRelative()) {
        return 0;
    }
    return _missionController ? _missionController->plannedHomePosition().altitude() : qQNaN();
}

// Tells whether the vehicle flies to the position in a command. Each step towards the command
// metadata may be missing, so the pointers are tested one after the other.
bool TransectStyleComplexItem::_commandSpecifiesFlightCoordinate(int command) const
{
    VntToolbox* toolbox = vntApp() ? vntApp()->toolbox() : nullptr;
    MissionCommandTree* tree = toolbox ? toolbox->missionCommandTree() : nullptr;
    MissionCommandUIInfo* info = tree ? tree->uiInfoForCommand(_controllerVehicle, 0, command) : nullptr;
    if (!info) {
        // Without the command metadata the two commands this item writes with
        // a coordinate still count.
        return command == cmdNavWaypoint || command == cmdConditionGate;
    }
    // A standalone coordinate is a position the vehicle does not fly through, so its altitude must
    // not count as part of the path.
    return info->specifiesCoordinate() && !info->isStandaloneCoordinate();
}

// Searches from the front for the entry altitude and from the back for the exit. With five items
// the backward search visits indexes 4, 3, 2, 1 and 0. NaN means that no item has a flight
// position.
double TransectStyleComplexItem::_loadedItemAltitude(bool first) const
{
    const int count = _loadedMissionItems.count();
    for (int n = 0; n < count; n++) {
        const MissionItem* item = _loadedMissionItems[first ? n : count - 1 - n];
        if (_commandSpecifiesFlightCoordinate(item->command())) {
            return item->param7();
        }
    }
    return qQNaN();
}

// Three sources: the distance plus the home altitude without terrain following, the first loaded
// item with a position, or the first flight-path point. A relative distance of 50 with home at 120
// gives 170. Before the terrain data arrives the path is empty and the result is NaN.
double TransectStyleComplexItem::amslEntryAlt() const
{
    if (!_followTerrain) {
        return const_cast<CameraCalc&>(_cameraCalc).distanceToSurface()->rawValue().toDouble() + _homeAltitude();
    }
    if (_hasLoadedMissionItems()) {
        return _loadedItemAltitude(true);
    }
    return _flightPath.isEmpty() ? qQNaN() : _flightPath.first().coordinate.altitude();
}

// Without terrain following the pattern is level, so it ends at the altitude where it starts.
double TransectStyleComplexItem::amslExitAlt() const
{
    if (!_followTerrain) {
        return amslEntryAlt();
    }
    if (_hasLoadedMissionItems()) {
        return _loadedItemAltitude(false);
    }
    return _flightPath.isEmpty() ? qQNaN() : _flightPath.last().coordinate.altitude();
}

// A level pattern has the same lowest and highest altitude. The stored extremes apply to terrain
// following only and are NaN while unknown.
double TransectStyleComplexItem::minAMSLAltitude() const
{
    return _followTerrain ? _minAMSLAltitude : amslEntryAlt();
}

double TransectStyleComplexItem::maxAMSLAltitude() const
{
    return _followTerrain ? _maxAMSLAltitude : amslEntryAlt();
}

//-----------------------------------------------------------------------------
// Mission items

TransectStyleComplexItem::BuildFlags TransectStyleComplexItem::_missionItemFlags() const
{
    // The decisions that hold for the whole path are taken once per pass. Counting and building
    // both start from here, so they cannot disagree about the number of items.
    BuildFlags flags;
    const double trigger = triggerDistance();
    const bool   hover   = hoverAndCaptureEnabled();
    flags.triggerInTurnaround  = _cameraTriggerInTurnAroundFact->rawValue().toBool();
    flags.hasTurnaround        = _turnAroundDistance() != 0;
    // The camera keeps running through the turnarounds. This requires distance triggering, hence
    // no hover capture and a distance other than zero.
    flags.continuousTriggering = !hover && flags.triggerInTurnaround && trigger != 0;
    bool gateSupported = false;
    if (_controllerVehicle && _controllerVehicle->firmwarePlugin()) {
        const int vehicleClass = VntMAVLink::vehicleClass(_controllerVehicle->vehicleType());
        gateSupported = _controllerVehicle->firmwarePlugin()->supportedMissionCommands(vehicleClass).contains(static_cast<MAV_CMD>(cmdConditionGate));
    }
    // A gate only replaces the waypoint ahead of a distance trigger, and only if the firmware
    // supports it for this vehicle class. Without a vehicle, plain waypoints are used.
    flags.useConditionGate = gateSupported && trigger != 0 && !hover;
    return flags;
}

// Terrain-following altitudes are above sea level, as are distances not marked relative. Only a
// relative distance without terrain following is sent relative to home.
int TransectStyleComplexItem::_missionItemFrame() const
{
    return (_followTerrain || !_cameraCalc.distanceToSurfaceRelative()) ? frameGlobal : frameGlobalRelativeAlt;
}

// Appends the items for one flight-path point and returns how many there are. With a null list
// nothing is created, but seqNum and the count advance in the same way, which is how the counting
// methods use it. A waypoint is one item; a hover capture or a trigger change is two. The index
// must lie within _flightPath.
int TransectStyleComplexItem::_appendPointItems(const BuildFlags& flags, int frame, int index, int& seqNum,
                                                QList<MissionItem*>* items, QObject* parent) const
{
    const TransectPoint& point = _flightPath[index];
    const QGeoCoordinate& coord = point.coordinate;
    const int    last    = _flightPath.count() - 1;
    const double trigger = triggerDistance();
    const bool   hover   = hoverAndCaptureEnabled();
    int count = 0;

    // Each item goes through this lambda, so the returned count and the sequence numbers stay in
    // step. Created items belong to the given parent; the list only refers to them.
    auto add = [&](int command, int itemFrame, double p1, double p2, double p3, double p4, double p5, double p6, double p7) {
        if (items) {
            items->append(new MissionItem(seqNum, command, itemFrame, p1, p2, p3, p4, p5, p6, p7,
                                          true /* autoContinue */, false /* isCurrentItem */, parent));
        }
        seqNum++;
        count++;
    };
    auto waypoint = [&](double holdTime) {
        double acceptance = 0;
        // The acceptance radius comes from the settings item, looked for at the head of the visual
        // items. If it is absent or its option is off, zero is sent.
        QmlObjectListModel* visualItems = _missionController ? _missionController->visualItems() : nullptr;
        auto* settingsItem = visualItems && visualItems->count() ? visualItems->value<MissionSettingsItem*>(0) : nullptr;
        if (settingsItem && settingsItem->acceptanceChecked()) {
            acceptance = settingsItem->acceptance()->rawValue().toDouble();
        }
        // NaN for the yaw lets the vehicle keep its current heading mode.
        add(cmdNavWaypoint, frame, holdTime, acceptance, 0, qQNaN(), coord.latitude(), coord.longitude(), coord.altitude());
    };
    auto singlePhoto = [&]() {
        // An interval of zero and a total of one ask for a single picture.
        add(cmdImageStartCapture, frameMission, 0, 0, 1, qQNaN(), qQNaN(), qQNaN(), qQNaN());
    };
    auto hoverAndCapture = [&]() {
        // The hold comes first, so the vehicle stands still over the point when the picture is
        // taken.
        waypoint(hoverAndCaptureHoldSecs);
        singlePhoto();
    };
    auto cameraTrigger = [&](double distance) {
        // The position item precedes the trigger command so that the new distance applies from
        // that point on and not earlier. A distance of zero stops the triggering.
        if (flags.useConditionGate) {
            add(cmdConditionGate, frame, 0, 1, 0, 0, coord.latitude(), coord.longitude(), coord.altitude());
        } else {
            waypoint(0);
        }
        // The vehicle takes the distance in single precision.
        add(cmdDoSetCamTriggDist, frameMission, static_cast<double>(static_cast<float>(distance)), 0, 1, 0, 0, 0, 0);
    };

    switch (point.kind) {
    case TransectPoint::Interior:
    case TransectPoint::TerrainAdded:
        waypoint(0);
        break;
    case TransectPoint::HoverCapture:
        hoverAndCapture();
        break;
    case TransectPoint::TransectEntry:
        // A zero trigger distance is tested before hover capture, so the transect ends take no
        // photos in that case, whichever mode is set.
        if (trigger == 0) {
            waypoint(0);
        } else if (hover) {
            hoverAndCapture();
        } else {
            cameraTrigger(trigger);
        }
        break;
    case TransectPoint::TransectExit:
        if (trigger == 0) {
            waypoint(0);
        } else if (hover) {
            hoverAndCapture();
        } else if (!flags.triggerInTurnaround || (flags.continuousTriggering && !flags.hasTurnaround && index == last)) {
            // Stops the camera at the end of the transect. With continuous triggering this happens
            // only at the last point of a path without turnarounds. Two such transects with just
            // entry and exit points give 2 + 1 + 2 + 2 = 7 items: start, pass, start again, stop.
            cameraTrigger(0);
        } else {
            waypoint(0);
        }
        break;
    case TransectPoint::Turnaround:
        // When the path begins and ends with turnaround points, triggering already starts at the
        // first and stops at the last; those in between are plain waypoints.
        if (flags.continuousTriggering && index == 0) {
            cameraTrigger(trigger);
        } else if (flags.continuousTriggering && index == last) {
            cameraTrigger(0);
        } else {
            waypoint(0);
        }
        break;
    default:
        break;
    }
    return count;
}

// Number of the last item this pattern sends. Seven items starting at number 3 end at number 9.
int TransectStyleComplexItem::lastSequenceNumber() const
{
    if (_hasLoadedMissionItems()) {
        // Loaded items are sent one for one, so their count is enough: 8 items from number 5 end
        // at 12.
        return _sequenceNumber + _loadedMissionItems.count() - 1;
    }
    // Counted by the very code that appends the items, so the next item's
    // number always follows the last item this one sends. A pattern that
    // gives no items (no transects, or a flight path still waiting for
    // terrain data) keeps its own number, so no two plan items share one;
    // it is not ready to save then, and the plan is neither sent nor saved.
    const BuildFlags flags = _missionItemFlags();
    const int frame = _missionItemFrame();
    int seqNum = _sequenceNumber;
    int count = 0;
    for (int i = 0; i < _flightPath.count(); i++) {
        count += _appendPointItems(flags, frame, i, seqNum, nullptr, nullptr);
    }
    return count == 0 ? _sequenceNumber : _sequenceNumber + count - 1;
}

// Unlike lastSequenceNumber, this tells a pattern without items from one with a single item, as
// both of those end at their own first number. readyForSaveState relies on the zero.
int TransectStyleComplexItem::_missionItemCount() const
{
    if (_hasLoadedMissionItems()) {
        return _loadedMissionItems.count();
    }
    const BuildFlags flags = _missionItemFlags();
    const int frame = _missionItemFrame();
    int seqNum = _sequenceNumber;
    int count = 0;
    for (int i = 0; i < _flightPath.count(); i++) {
        count += _appendPointItems(flags, frame, i, seqNum, nullptr, nullptr);
    }
    return count;
}

// Loaded items take precedence, so a plan read from a file is sent with the stored items and not
// with newly calculated ones.
void TransectStyleComplexItem::appendMissionItems(QList<MissionItem*>& items, QObject* missionItemParent)
{
    if (_hasLoadedMissionItems()) {
        _appendLoadedMissionItems(items, missionItemParent);
    } else {
        _buildAndAppendMissionItems(items, missionItemParent);
    }
}

void TransectStyleComplexItem::_appendLoadedMissionItems(QList<MissionItem*>& items, QObject* missionItemParent)
{
    qCDebug(TransectStyleComplexItemLog) << "_appendLoadedMissionItems";
    int seqNum = _sequenceNumber;
    for (const MissionItem* loaded : qAsConst(_loadedMissionItems)) {
        // The caller gets copies owned by its own parent. The loaded items stay untouched, so this
        // can be repeated for each save or upload.
        auto* item = new MissionItem(*loaded, missionItemParent);
        // The stored numbers date from the time of saving. The item may have moved within the plan
        // since, so numbering starts again from its present position.
        item->setSequenceNumber(seqNum++);
        items.append(item);
    }
}

// The same walk as in _missionItemCount, but with a list to fill. seqNum is passed by reference
// and carries on from one point to the next.
void TransectStyleComplexItem::_buildAndAppendMissionItems(QList<MissionItem*>& items, QObject* missionItemParent)
{
    const BuildFlags flags = _missionItemFlags();
    const int frame = _missionItemFrame();
    qCDebug(TransectStyleComplexItemLog) << "_buildAndAppendMissionItems";
    int seqNum = _sequenceNumber;
    for (int i = 0; i < _flightPath.count(); i++) {
        _appendPointItems(flags, frame, i, seqNum, &items, missionItemParent);
    }
}

//-----------------------------------------------------------------------------
// Plan file

void TransectStyleComplexItem::_save(QJsonObject& itemObject)
{
    QJsonObject section;
    section[JsonHelper::jsonVersionKey]  = 1;
    // Always written under the general key, even if the fact is the multirotor variant, so _load
    // needs to look for one name only.
    section[turnAroundDistanceName]        = _turnAroundDistanceFact->rawValue().toDouble();
    section[cameraTriggerInTurnAroundName] = _cameraTriggerInTurnAroundFact->rawValue().toBool();
    section[hoverAndCaptureName]           = _hoverAndCaptureFact->rawValue().toBool();
    section[refly90DegreesName]            = _refly90DegreesFact->rawValue().toBool();
    section[jsonFollowTerrainKey]          = _followTerrain;
    section[jsonCameraShotsKey]            = _cameraShots;
    // These values matter with terrain following only, and _load asks for them under the same
    // condition.
    if (_followTerrain) {
        section[terrainAdjustToleranceName]      = _terrainAdjustToleranceFact->rawValue().toDouble();
        section[terrainAdjustMaxClimbRateName]   = _terrainAdjustMaxClimbRateFact->rawValue().toDouble();
        section[terrainAdjustMaxDescentRateName] = _terrainAdjustMaxDescentRateFact->rawValue().toDouble();
        section[jsonTerrainFlightSpeedKey]       = _vehicleSpeed;
    }

    QJsonObject cameraCalcObject;
    _cameraCalc.save(cameraCalcObject);
    section[jsonCameraCalcKey] = cameraCalcObject;

    QJsonValue transectPointsJson;
    // Only positions are stored here; the altitudes to fly are in the mission items.
    JsonHelper::saveGeoCoordinateArray(_visualTransectPoints, false /* writeAltitude */, transectPointsJson);
    section[jsonVisualTransectPointsKey] = transectPointsJson;

    // Owns the temporary items and deletes them when the method returns. They are turned into JSON
    // before that.
    QObject parent;
    QList<MissionItem*> missionItems;
    appendMissionItems(missionItems, &parent);
    QJsonArray itemsArray;
    for (const MissionItem* item : qAsConst(missionItems)) {
        QJsonObject itemJson;
        item->save(itemJson);
        itemsArray.append(itemJson);
    }
    section[jsonItemsKey] = itemsArray;

    // Everything sits under one key, which keeps it apart from whatever else the caller writes
    // into the same object.
    itemObject[jsonSectionKey] = section;
}

// Reads what _save wrote. For presets only the settings are taken, while the points and items are
// neither required nor read. On failure it returns false with errorString set, and values assigned
// before that point stay changed.
bool TransectStyleComplexItem::_load(const QJsonObject& itemObject, bool forPresets, QString& errorString)
{
    static const QList<JsonHelper::KeyValidateInfo> sectionKey = {
        { jsonSectionKey, QJsonValue::Object, true },
    };
    if (!JsonHelper::validateKeys(itemObject, sectionKey, errorString)) {
        return false;
    }
    const QJsonObject section = itemObject[jsonSectionKey].toObject();

    // Checked ahead of the other keys, so an unsupported version is reported as such and not as a
    // missing key. A section without a version is rejected by the validation that follows.
    if (section.contains(JsonHelper::jsonVersionKey)) {
        const int version = section[JsonHelper::jsonVersionKey].toInt();
        if (version != 1) {
            errorString = tr("TransectStyleComplexItem version %2 not supported").arg(version);
            return false;
        }
    }

    // The last field tells whether the key is required. Points and items are optional for presets,
    // and the number of camera shots is optional in either case.
    const QList<JsonHelper::KeyValidateInfo> keys = {
        { JsonHelper::jsonVersionKey,      QJsonValue::Double, true },
        { turnAroundDistanceName,          QJsonValue::Double, true },
        { cameraTriggerInTurnAroundName,   QJsonValue::Bool,   true },
        { hoverAndCaptureName,             QJsonValue::Bool,   true },
        { refly90DegreesName,              QJsonValue::Bool,   true },
        { jsonFollowTerrainKey,            QJsonValue::Bool,   true },
        { jsonCameraShotsKey,              QJsonValue::Double, false },
        { jsonCameraCalcKey,               QJsonValue::Object, true },
        { jsonVisualTransectPointsKey,     QJsonValue::Array,  !forPresets },
        { jsonItemsKey,                    QJsonValue::Array,  !forPresets },
    };
    if (!JsonHelper::validateKeys(section, keys, errorString)) {
        return false;
    }

    if (!forPresets) {
        QVariantList points;
        if (!JsonHelper::loadGeoCoordinateArray(section[jsonVisualTransectPointsKey], false /* altitudeRequired */, points, errorString)) {
            return false;
        }
        _visualTransectPoints = points;
        _coordinate     = points.isEmpty() ? QGeoCoordinate() : points.first().value<QGeoCoordinate>();
        _exitCoordinate = points.isEmpty() ? QGeoCoordinate() : points.last().value<QGeoCoordinate>();
        _isIncomplete   = false;

        // Items of an earlier load go first, so a second load does not add to them.
        _clearLoadedMissionItems();
        _loadedMissionItemsParent = new QObject(this);
        const QJsonArray itemsArray = section[jsonItemsKey].toArray();
        for (const QJsonValue& value : itemsArray) {
            // Created with the common parent, so if its load fails, the cleanup removes this item
            // along with those read before it.
            auto* item = new MissionItem(_loadedMissionItemsParent);
            if (!item->load(value.toObject(), 0, errorString)) {
                _clearLoadedMissionItems();
                return false;
            }
            _loadedMissionItems.append(item);
        }
    }

    if (!_cameraCalc.load(section[jsonCameraCalcKey].toObject(), errorString)) {
        return false;
    }

    // A changed fact signals _rebuildTransects, which would replace the points just loaded. It
    // does nothing only while _ignoreRecalc is set, so a full load has to run with that flag on.
    _turnAroundDistanceFact->setRawValue(section[turnAroundDistanceName].toDouble());
    _cameraTriggerInTurnAroundFact->setRawValue(section[cameraTriggerInTurnAroundName].toBool());
    _hoverAndCaptureFact->setRawValue(section[hoverAndCaptureName].toBool());
    _refly90DegreesFact->setRawValue(section[refly90DegreesName].toBool());
    // Assigned directly, not through setFollowTerrain, so no slot reacts while the remaining
    // values are still being read.
    _followTerrain = section[jsonFollowTerrainKey].toBool();
    if (section.contains(jsonCameraShotsKey)) {
        _cameraShots = section[jsonCameraShotsKey].toInt();
    }

    if (_followTerrain) {
        static const QList<JsonHelper::KeyValidateInfo> terrainKeys = {
            { terrainAdjustToleranceName,      QJsonValue::Double, true },
            { terrainAdjustMaxClimbRateName,   QJsonValue::Double, true },
            { terrainAdjustMaxDescentRateName, QJsonValue::Double, true },
            { jsonTerrainFlightSpeedKey,       QJsonValue::Double, false },
        };
        if (!JsonHelper::validateKeys(section, terrainKeys, errorString)) {
            return false;
        }
        _terrainAdjustToleranceFact->setRawValue(section[terrainAdjustToleranceName].toDouble());
        _terrainAdjustMaxClimbRateFact->setRawValue(section[terrainAdjustMaxClimbRateName].toDouble());
        _terrainAdjustMaxDescentRateFact->setRawValue(section[terrainAdjustMaxDescentRateName].toDouble());
        // Without a stored speed the current one is kept.
        if (section.contains(jsonTerrainFlightSpeedKey)) {
            _vehicleSpeed = section[jsonTerrainFlightSpeedKey].toDouble();
        }
        if (!forPresets) {
            // The extremes are not in the file, so they are found again from the loaded items.
            // Altitudes of 120, 95 and 140 give 120/120, then 95/120, then 95/140; the first one
            // replaces the NaN.
            _minAMSLAltitude = qQNaN();
            _maxAMSLAltitude = qQNaN();
            for (const MissionItem* item : qAsConst(_loadedMissionItems)) {
                if (_commandSpecifiesFlightCoordinate(item->command())) {
                    const double alt = item->param7();
                    _minAMSLAltitude = qIsNaN(_minAMSLAltitude) ? alt : qMin(_minAMSLAltitude, alt);
                    _maxAMSLAltitude = qIsNaN(_maxAMSLAltitude) ? alt : qMax(_maxAMSLAltitude, alt);
                }
            }
        }
    }

    // A preset brings new settings for the existing area, and this signal leads to a rebuild with
    // them. A full load keeps its stored points and items, so only the altitudes and segments
    // derived from them are refreshed.
    if (forPresets) {
        emit followTerrainChanged(_followTerrain);
    } else {
        emit minAMSLAltitudeChanged();
        emit maxAMSLAltitudeChanged();
        emit amslEntryAltChanged(amslEntryAlt());
        emit amslExitAltChanged(amslExitAlt());
        emit _updateFlightPathSegmentsSignal();
    }
    return true;
}

//-----------------------------------------------------------------------------
// KML

void TransectStyleComplexItem::addKMLVisuals(KMLPlanExportDocument& document)
{
    // Passes the plan document on as the more general KMLExportDocument, so the drawing code is
    // not tied to plan exports.
    addKMLVisualsTo(document);
}

// Adds the polygon of the area as one placemark; the transects themselves are not drawn here.
void TransectStyleComplexItem::addKMLVisualsTo(KMLExportDocument& document)
{
    QDomElement placemark = document.addPlacemark(QStringLiteral("Survey Area"));
    placemark.appendChild(_surveyAreaPolygon.kmlPolygonElement(document));
    // The leading # makes this a reference to a style within the same document, so the export has
    // to define one with that id.
    document.addTextElement(placemark, QStringLiteral("styleUrl"), QStringLiteral("#%1").arg(QStringLiteral("SurveyPolygonStyle")));
}
