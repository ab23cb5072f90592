/*
 * Holds the state plan items have in common, announces its changes, and looks up the terrain
 * height under the item. A move reaches _updateTerrainAltitude, which forgets the old height and
 * starts a delay; timerEvent then calls _reallyUpdateTerrainAltitude, which gets a query from the
 * factory shared by all items, and the answer ends in _terrainDataReceived. A height of NaN means
 * unknown. Signal-driven terrain updates need a call to _commonInit, and path, flight status and
 * sequence signals reach planChanged only after _forwardChangesToPlan.
 */
#include "VisualMissionItem.h"

#include "PlanMasterController.h"
#include "Vehicle.h"
#include "VntGeo.h"

#include <QTimerEvent>

#include <utility>

namespace {

// A function-local static is built on first use, so setting the factory does not depend on the
// order of static initialisation. While it is empty, items get no terrain heights.
VisualMissionItem::TerrainQueryFactory& terrainQueryFactory()
{
    static VisualMissionItem::TerrainQueryFactory factory;
    return factory;
}

constexpr int mavTypeSurfaceBoat = 11;
constexpr int mavTypeSubmarine   = 12;

} // namespace

void VisualMissionItem::setTerrainQueryFactory(TerrainQueryFactory factory)
{
    terrainQueryFactory() = std::move(factory);
}

bool VisualMissionItem::hasTerrainQueryFactory()
{
    return static_cast<bool>(terrainQueryFactory());
}

VisualMissionItem::VisualMissionItem(PlanMasterController* masterController, bool flyView, QObject* parent)
    : QObject(parent)
    , _masterController(masterController)
    , _missionController(masterController ? masterController->missionController() : nullptr)
    , _controllerVehicle(masterController ? masterController->controllerVehicle() : nullptr)
    , _flyView(flyView)
    , _terrainAltitude(qQNaN())
    , _terrainPercent(qQNaN())
    , _missionGimbalYaw(qQNaN())
    , _missionVehicleYaw(qQNaN())
{
}

VisualMissionItem::~VisualMissionItem()
{
    if (_currentTerrainAtCoordinateQuery) {
        // Nobody waits for its answer any more. Later, not now: the item may
        // go from inside a signal the query is emitting.
        disconnect(_currentTerrainAtCoordinateQuery, nullptr, this, nullptr);
        _currentTerrainAtCoordinateQuery->deleteLater();
    }
}

void VisualMissionItem::_commonInit(CoordinateFollowing following)
{
    // Under water and on the water surface there is no terrain to clear.
    const int mavType = _controllerVehicle ? _controllerVehicle->vehicleType() : -1;
    // Without a vehicle the type is -1 and terrain is followed. Unless the mode is BySignal
    // nothing is connected here, and whoever moves the item must call _coordinateMoved afterwards.
    _followsTerrain = mavType != mavTypeSubmarine && mavType != mavTypeSurfaceBoat;
    if (_followsTerrain && following == CoordinateFollowing::BySignal) {
        connect(this, &VisualMissionItem::coordinateChanged, this, &VisualMissionItem::_updateTerrainAltitude);
    }
}

void VisualMissionItem::_coordinateMoved()
{
    if (_followsTerrain) {
        _updateTerrainAltitude();
    }
}

void VisualMissionItem::_forwardChangesToPlan()
{
    // Builds a slot that drops the signal's own arguments and passes on just the kind of change.
    // Connecting a second time would send each planChanged twice.
    auto forward = [this](PlanChange change) { return [this, change]() { emit planChanged(change); }; };
    connect(this, &VisualMissionItem::specifiesCoordinateChanged,  this, forward(PathChange));
    connect(this, &VisualMissionItem::coordinateChanged,           this, forward(PathChange));
    connect(this, &VisualMissionItem::specifiedFlightSpeedChanged, this, forward(FlightStatusChange));
    connect(this, &VisualMissionItem::specifiedGimbalYawChanged,   this, forward(FlightStatusChange));
    connect(this, &VisualMissionItem::specifiedGimbalPitchChanged, this, forward(FlightStatusChange));
    connect(this, &VisualMissionItem::additionalTimeDelayChanged,  this, forward(FlightStatusChange));
    connect(this, &VisualMissionItem::currentVTOLModeChanged,      this, forward(FlightStatusChange));
    connect(this, &VisualMissionItem::lastSequenceNumberChanged,   this, forward(SequenceChange));
}

QmlObjectListModel* VisualMissionItem::childItems()
{
    if (!_childItems) {
        _childItems = new QmlObjectListModel(this);
    }
    return _childItems;
}

void VisualMissionItem::setChildItems(const QList<QObject*>& children)
{
    if (!_childItems && children.isEmpty()) {
        return;
    }
    // Swapped in, not appended: the list follows neither the children's dirty
    // flags nor their changes, so rebuilding it adds no connections.
    childItems()->swapObjectList(children);
}

void VisualMissionItem::timerEvent(QTimerEvent* event)
{
    // A QBasicTimer repeats until it is stopped. Events of other timers go on to the base class.
    if (event->timerId() == _updateTerrainTimer.timerId()) {
        // Single shot.
        _updateTerrainTimer.stop();
        _reallyUpdateTerrainAltitude();
        return;
    }
    QObject::timerEvent(event);
}

//-----------------------------------------------------------------------------
// Setters

namespace {

// A value that fuzzyCompare takes as equal is dropped, and the member keeps its old one. Otherwise
// the member is written before the emitter runs, so a slot that reads the property back sees the
// new value.
template<typename Emit>
void storeDouble(double& member, double value, Emit emitter)
{
    if (!fuzzyCompare(member, value)) {
        member = value;
        emitter(value);
    }
}

} // namespace

void VisualMissionItem::setIsCurrentItem(bool isCurrentItem)
{
    if (_isCurrentItem != isCurrentItem) {
        _isCurrentItem = isCurrentItem;
        emit isCurrentItemChanged(isCurrentItem);
    }
}

void VisualMissionItem::setHasCurrentChildItem(bool hasCurrentChildItem)
{
    if (_hasCurrentChildItem != hasCurrentChildItem) {
        _hasCurrentChildItem = hasCurrentChildItem;
        emit hasCurrentChildItemChanged(hasCurrentChildItem);
    }
}

void VisualMissionItem::setWizardMode(bool wizardMode)
{
    if (_wizardMode != wizardMode) {
        _wizardMode = wizardMode;
        emit wizardModeChanged(wizardMode);
        _wizardModeUpdated();
    }
}

void VisualMissionItem::setPreviousVTOLMode(int previousVTOLMode)
{
    if (_previousVTOLMode != previousVTOLMode) {
        _previousVTOLMode = previousVTOLMode;
        emit previousVTOLModeChanged();
        // The hook runs last, when the mode is stored and listeners have been told; an unchanged
        // mode does not reach it.
        _previousVTOLModeUpdated();
    }
}

void VisualMissionItem::setMissionVehicleYaw(double missionVehicleYaw)
{
    storeDouble(_missionVehicleYaw, missionVehicleYaw, [this](double v) { emit missionVehicleYawChanged(v); });
}

void VisualMissionItem::setAltDifference(double altDifference)
{
    storeDouble(_altDifference, altDifference, [this](double v) { emit altDifferenceChanged(v); });
}

void VisualMissionItem::setAltPercent(double altPercent)
{
    storeDouble(_altPercent, altPercent, [this](double v) { emit altPercentChanged(v); });
}

void VisualMissionItem::setTerrainPercent(double terrainPercent)
{
    storeDouble(_terrainPercent, terrainPercent, [this](double v) { emit terrainPercentChanged(v); });
}

void VisualMissionItem::setTerrainCollision(bool terrainCollision)
{
    if (_terrainCollision != terrainCollision) {
        _terrainCollision = terrainCollision;
        emit terrainCollisionChanged(terrainCollision);
    }
}

void VisualMissionItem::setAzimuth(double azimuth)
{
    storeDouble(_azimuth, azimuth, [this](double v) { emit azimuthChanged(v); });
}

void VisualMissionItem::setDistance(double distance)
{
    storeDouble(_distance, distance, [this](double v) { emit distanceChanged(v); });
}

void VisualMissionItem::setDistanceFromStart(double distanceFromStart)
{
    storeDouble(_distanceFromStart, distanceFromStart, [this](double v) { emit distanceFromStartChanged(v); });
}

void VisualMissionItem::setAngleToLastWayPoint(double angle)
{
    // A display value: the plan view re-reads it on every write.
    _angleToLastWayPoint = angle;
    emit wayPointAngleDistanceChanged();
}

void VisualMissionItem::setDistanceToLastWayPoint(double distance)
{
    // Angle and distance share one signal. Writing the angle and then the distance announces
    // twice, the first time with the old distance.
    _distanceToLastWayPoint = distance;
    emit wayPointAngleDistanceChanged();
}

void VisualMissionItem::setParentItem(VisualMissionItem* parentItem)
{
    if (_parentItem != parentItem) {
        _parentItem = parentItem;
        emit parentItemChanged(parentItem);
    }
}

// Created on the first call and owned by the item as its QObject parent, so callers must not
// delete it.
VntGeoBoundingCube* VisualMissionItem::boundingCube()
{
    if (!_boundingCube) {
        _boundingCube = new VntGeoBoundingCube();
        _boundingCube->reset();
        _boundingCube->setParent(this);
    }
    return _boundingCube;
}

void VisualMissionItem::setBoundingCube(const VntGeoBoundingCube& cube)
{
    // The qualified call fetches this class's own cube, even where a subclass has its own
    // boundingCube(). Only the two corners are copied; the argument is not kept.
    VntGeoBoundingCube* own = VisualMissionItem::boundingCube();
    if (own->pointNW() != cube.pointNW() || own->pointSE() != cube.pointSE()) {
        own->setPointNW(cube.pointNW());
        own->setPointSE(cube.pointSE());
        emit boundingCubeChanged();
    }
}

void VisualMissionItem::setMissionFlightStatus(MissionController::MissionFlightStatus_t& status)
{
    storeDouble(_missionGimbalYaw, status.gimbalYaw, [this](double v) { emit missionGimbalYawChanged(v); });
    // The mode in the flight status becomes the item's previous mode, through the setter so that
    // its hook runs on a change.
    setPreviousVTOLMode(status.vtolMode);
}

void VisualMissionItem::_amslEntryAltChanged()
{
    // Asks for the altitude afresh and emits without comparing, so listeners can receive the same
    // value twice.
    emit amslEntryAltChanged(amslEntryAlt());
}

void VisualMissionItem::_amslExitAltChanged()
{
    emit amslExitAltChanged(amslExitAlt());
}

//-----------------------------------------------------------------------------
// Terrain height under the item

void VisualMissionItem::_updateTerrainAltitude()
{
    const QGeoCoordinate coord = coordinate();
    if (coord.latitude() == 0 && coord.longitude() == 0) {
        // Not placed: keep what is known, and drop a query that a move on
        // the way here (latitude and longitude change one at a time) started.
        _updateTerrainTimer.stop();
        return;
    }
    // The old height does not belong to the new position, so it is cleared and announced before
    // any query starts.
    _terrainAltitude = qQNaN();
    _announceTerrainAltitude();
    if (!_flyView && specifiesCoordinate() && coord.isValid()) {
        // Starting a running QBasicTimer restarts it, so a drag with many small moves leads to one
        // query, once the item has rested for the delay.
        _updateTerrainTimer.start(terrainQueryDelayMsecs, this);
    }
}

void VisualMissionItem::_reallyUpdateTerrainAltitude()
{
    const QGeoCoordinate coord = coordinate();
    if (!specifiesCoordinate() || !coord.isValid()) {
        return;
    }
    // Spares a query when the height of this place is already known. Example: the item moves from
    // A to B and back while the query for A is still out, and its answer arrives before the timer
    // fires.
    if (!qIsNaN(_terrainAltitude) && fuzzyCompare(coord.latitude(), _lastLatTerrainQuery)
        && fuzzyCompare(coord.longitude(), _lastLonTerrainQuery)) {
        return;
    }
    _lastLatTerrainQuery = coord.latitude();
    _lastLonTerrainQuery = coord.longitude();

    if (_currentTerrainAtCoordinateQuery) {
        // It still answers and deletes itself; the answer is not ours any more.
        disconnect(_currentTerrainAtCoordinateQuery, nullptr, this, nullptr);
        _currentTerrainAtCoordinateQuery = nullptr;
    }
    const TerrainQueryFactory& factory = terrainQueryFactory();
    if (!factory) {
        return;
    }
    VisualItemTerrainQuery* query = factory();
    if (!query) {
        return;
    }
    // Pointer and connection are in place before requestData. An answer emitted from inside that
    // call is then received, and the pointer it clears is not set again afterwards.
    _currentTerrainAtCoordinateQuery = query;
    connect(query, &VisualItemTerrainQuery::terrainDataReceived, this, &VisualMissionItem::_terrainDataReceived);
    query->requestData({ coord });
}

void VisualMissionItem::_terrainDataReceived(bool success, QList<double> heights)
{
    // One coordinate was asked for, so the first height is the answer. A failed or empty reply
    // becomes NaN and is announced too.
    _terrainAltitude = success && !heights.isEmpty() ? heights.first() : qQNaN();
    // Cleared before the announcement, so a slot that moves or destroys the item does not touch
    // the finished query.
    _currentTerrainAtCoordinateQuery = nullptr;
    _announceTerrainAltitude();
}

void VisualMissionItem::_announceTerrainAltitude()
{
    // Runs both when a height is dropped and when an answer arrives. The plan is told last, so
    // whatever it recalculates finds listeners and the hook already up to date.
    emit terrainAltitudeChanged(_terrainAltitude);
    _terrainAltitudeUpdated();
    emit planChanged(FlightStatusChange);
}
