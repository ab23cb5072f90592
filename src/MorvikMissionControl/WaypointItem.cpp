/*
 * Holds one waypoint's flight values and its list of actions, and passes the effects of edits on
 * to its mission. Most numeric setters compare first and stay silent when nothing changed, while
 * setCoordinate, setFlightAlt and setLandAlt run unconditionally and also invalidate the mission's
 * terrain data. The mission is a QPointer tested before use, so a waypoint without one can still
 * be edited. Copying clones the actions as well, and adoptBy then attaches the copy to a mission.
 */
#include "WaypointItem.h"

#include "MorvikWaypointMission.h"
#include "QmlObjectListModel.h"
#include "WaypointAction.h"

WaypointItem::WaypointItem(const QGeoCoordinate& coordinate, QObject* parent)
    : QObject(parent)
    , _coord(coordinate)
    , _actionList(new QmlObjectListModel(this))
    , _mission(qobject_cast<MorvikWaypointMission*>(parent))
{
}

WaypointItem::WaypointItem(const QGeoCoordinate& coordinate, double flightAlt, double flightSpeed, double turnRadius,
                           double vehicleYaw, MorvikWaypointMission* mission)
    : WaypointItem(coordinate, mission)
{
    _flightSpeed = flightSpeed;
    // Goes through the setter because the altitude is kept twice, in _flightAlt and in _coord, and
    // both must be written.
    setFlightAlt(flightAlt);
    _turnRadius = turnRadius;
    _vehicleYaw = vehicleYaw;
    emit coordinateChanged();
    emit flightSpeedChanged();
    emit turnRadiusChanged();
    emit vehicleYawChanged();
}

// The distance from start is not taken over and begins at 0 again. The mission reference is, so
// edits to the copy mark the source's mission until adoptBy replaces it.
WaypointItem::WaypointItem(const WaypointItem& other)
    : QObject(nullptr)
    , _coord(other._coord)
    , _vehicleYaw(other._vehicleYaw)
    , _turnRadius(other._turnRadius)
    , _flightSpeed(other._flightSpeed)
    , _climbSpeed(other._climbSpeed)
    , _descentSpeed(other._descentSpeed)
    , _flightAlt(other._flightAlt)
    , _landAlt(other._landAlt)
    , _delayTime(other._delayTime)
    , _turnMode(other._turnMode)
    , _frame(other._frame)
    , _actionList(new QmlObjectListModel(this))
    , _mission(other._mission)
{
    // The copied actions belong to the copy from the start, whether or not a
    // mission adopts it.
    for (WaypointAction* action : other.actions()) {
        WaypointAction* copy = WaypointAction::copyOf(*action);
        copy->setParent(this);
        _actionList->append(copy);
    }
}

void WaypointItem::adoptBy(MorvikWaypointMission* mission)
{
    setParent(mission);
    _mission = mission;
    // The copied actions go with the item.
    for (WaypointAction* action : actions()) {
        // An action that already has a parent keeps it. The pointer overload of addAction sets no
        // parent itself, so an action added that way may still need one.
        if (!action->parent()) {
            action->setParent(this);
        }
    }
}

// Returns a snapshot: later changes to the model do not show in the list, but the pointers are the
// model's own objects.
QList<WaypointAction*> WaypointItem::actions() const
{
    QList<WaypointAction*> list;
    for (int i = 0; i < _actionList->count(); i++) {
        list.append(_actionList->value<WaypointAction*>(i));
    }
    return list;
}

void WaypointItem::_setNotSaved()
{
    if (_mission) {
        _mission->setNotSaved();
    }
}

void WaypointItem::_invalidateTerrainData()
{
    if (_mission) {
        _mission->invalidateTerrainData();
    }
}

bool WaypointItem::_writeDouble(double& member, double value)
{
    if (MorvikWaypointMission::fuzzyEqual(member, value)) {
        return false;
    }
    member = value;
    return true;
}

void WaypointItem::setCoord(const QGeoCoordinate& coordinate)
{
    if (coordinate != _coord) {
        _coord = coordinate;
        emit coordinateChanged();
    }
}

void WaypointItem::setCoordinate(const QGeoCoordinate& coordinate)
{
    _coord = coordinate;
    emit coordinateChanged();
    _setNotSaved();
    _invalidateTerrainData();
}

void WaypointItem::setFlightSpeed(double value)
{
    if (_writeDouble(_flightSpeed, value)) {
        emit flightSpeedChanged();
        _setNotSaved();
        // The summary is refreshed last, when the new speed is stored and the mission already
        // marked.
        if (_mission) {
            _mission->updateFlightSummary();
        }
    }
}

#define VNT_WAYPOINT_DOUBLE_SETTER(Name, member, signal) \
    void WaypointItem::Name(double value)                \
    {                                                    \
        if (_writeDouble(member, value)) {               \
            emit signal();                               \
            _setNotSaved();                              \
        }                                                \
    }

VNT_WAYPOINT_DOUBLE_SETTER(setClimbSpeed, _climbSpeed, climbSpeedChanged)
VNT_WAYPOINT_DOUBLE_SETTER(setDescentSpeed, _descentSpeed, descentSpeedChanged)
VNT_WAYPOINT_DOUBLE_SETTER(setTurnRadius, _turnRadius, turnRadiusChanged)
VNT_WAYPOINT_DOUBLE_SETTER(setVehicleYaw, _vehicleYaw, vehicleYawChanged)
VNT_WAYPOINT_DOUBLE_SETTER(setDelayTime, _delayTime, delayTimeChanged)

#undef VNT_WAYPOINT_DOUBLE_SETTER

void WaypointItem::setFlightAlt(double value)
{
    _flightAlt = value;
    _coord.setAltitude(value);
    // The flightAlt property has no signal of its own and is notified through this one.
    emit coordinateChanged();
    _setNotSaved();
    _invalidateTerrainData();
}

void WaypointItem::setDistanceFromStart(double value)
{
    if (_writeDouble(_distanceFromStart, value)) {
        emit distanceFromStartChanged();
    }
}

void WaypointItem::setLandAlt(double value)
{
    _landAlt = value;
    emit landAltChanged();
    _setNotSaved();
    _invalidateTerrainData();
}

void WaypointItem::setTurnMode(int value)
{
    // Repeating the current mode stops here, so mode 0 with no hold time does not gain one.
    if (value == _turnMode) {
        return;
    }
    _turnMode = value;
    emit turnModeChanged();
    if (_turnMode != 0) {
        // Leaving mode 0 loses the hold time: 5 s becomes 0 in mode 1, and going back to mode 0
        // gives 2 s, not 5. Using the setter sends delayTimeChanged and marks the mission when the
        // time changes.
        setDelayTime(0);
    } else if (_delayTime == 0) {
        setDelayTime(kDefaultHoldTime);
    }
}

void WaypointItem::setFrame(int value)
{
    if (value != _frame) {
        _frame = value;
        emit frameChanged();
        // The route's references follow its waypoints' frames.
        if (_mission) {
            emit _mission->altitudeFramesChanged();
        }
    }
}

void WaypointItem::addAction(int action)
{
    // Passing this as parent also makes it the action's waypoint reference. A kind outside 0..7 is
    // still appended, as coordCmdNone.
    _actionList->append(new WaypointAction(this, _mission.data(), action));
    _setNotSaved();
}

void WaypointItem::addAction(WaypointAction* action)
{
    if (!action) {
        return;
    }
    _actionList->append(action);
    _setNotSaved();
}

void WaypointItem::removeAction(int index)
{
    // An index outside the list changes nothing and leaves the mission status alone; on an empty
    // list that is any index.
    if (index < 0 || index >= _actionList->count()) {
        return;
    }
    _actionList->removeAt(index);
    _setNotSaved();
}
