/*
 * Holds the values of one waypoint action and reports edits to its mission. The numeric setters
 * compare first; on a change they store the value, emit the field's signal and then mark the
 * mission not saved. Mission and waypoint are held as QPointer, so an action that outlives its
 * mission can still be edited.
 */
#include "WaypointAction.h"

#include "MorvikWaypointMission.h"
#include "WaypointItem.h"

WaypointAction::WaypointAction(QObject* parent, QObject* mission, int action)
    : QObject(parent)
    , _item(qobject_cast<WaypointItem*>(parent))
    , _mission(qobject_cast<MorvikWaypointMission*>(mission))
{
    // Both ends count as valid: 7 is stored as 7, while 8 or -2 becomes coordCmdNone (-1).
    _action = action >= coordCmdBegin && action <= coordCmdEnd ? action : coordCmdNone;
}

WaypointAction* WaypointAction::copyOf(const WaypointAction& other)
{
    auto* copy = new WaypointAction(nullptr, other._mission.data(), other._action);
    // Needed although the kind was already passed in: the constructor turns a kind outside 0..7
    // into coordCmdNone, whereas setAction may have stored one. A source holding 9 leaves the
    // constructor as -1 and gets its 9 back here.
    copy->_action        = other._action;
    copy->_jumpIndex     = other._jumpIndex;
    copy->_jumpRepeat    = other._jumpRepeat;
    copy->_servoIndex    = other._servoIndex;
    copy->_servoPWM      = other._servoPWM;
    copy->_camTriDis     = other._camTriDis;
    copy->_camTriAtOnce  = other._camTriAtOnce;
    copy->_delayUntilSec = other._delayUntilSec;
    copy->_conditioanYaw = other._conditioanYaw;
    copy->_gimbalPitch   = other._gimbalPitch;
    copy->_gimbalYaw     = other._gimbalYaw;
    copy->_landAlt       = other._landAlt;
    copy->_landYaw       = other._landYaw;
    copy->_item          = other._item;
    return copy;
}

void WaypointAction::_setNotSaved()
{
    if (_mission) {
        _mission->setNotSaved();
    }
}

bool WaypointAction::_writeDouble(double& member, double value)
{
    // A difference small enough for fuzzyEqual is dropped: the old value stays, and the setter
    // neither signals nor marks the mission.
    if (MorvikWaypointMission::fuzzyEqual(member, value)) {
        return false;
    }
    member = value;
    return true;
}

bool WaypointAction::_writeInt(int& member, int value)
{
    if (member == value) {
        return false;
    }
    member = value;
    return true;
}

// The value is in place before the signal goes out, so a slot that reads the property back sees
// the new one.
#define VNT_ACTION_DOUBLE_SETTER(Name, member, signal) \
    void WaypointAction::Name(double value)            \
    {                                                  \
        if (_writeDouble(member, value)) {             \
            emit signal();                             \
            _setNotSaved();                            \
        }                                              \
    }
#define VNT_ACTION_INT_SETTER(Name, member, signal) \
    void WaypointAction::Name(int value)            \
    {                                               \
        if (_writeInt(member, value)) {             \
            emit signal();                          \
            _setNotSaved();                         \
        }                                           \
    }

VNT_ACTION_DOUBLE_SETTER(setCamTriDis, _camTriDis, camTriDisChanged)
VNT_ACTION_DOUBLE_SETTER(setDelayUntilSec, _delayUntilSec, delayUntilSecChanged)
VNT_ACTION_DOUBLE_SETTER(setConditioanYaw, _conditioanYaw, conditioanYawChanged)
VNT_ACTION_DOUBLE_SETTER(setLandAlt, _landAlt, landAltChanged)
VNT_ACTION_DOUBLE_SETTER(setLandYaw, _landYaw, landYawChanged)
VNT_ACTION_INT_SETTER(setJumpIndex, _jumpIndex, jumpIndexChanged)
VNT_ACTION_INT_SETTER(setJumpRepeat, _jumpRepeat, jumpRepeatChanged)
VNT_ACTION_INT_SETTER(setServoIndex, _servoIndex, servoIndexChanged)
VNT_ACTION_INT_SETTER(setServoPWM, _servoPWM, servoPWMChanged)

#undef VNT_ACTION_DOUBLE_SETTER
#undef VNT_ACTION_INT_SETTER

void WaypointAction::setCamTriAtOnce(bool atOnce)
{
    // No signal goes with this field; the comparison keeps a repeated value from marking the
    // mission.
    if (atOnce != _camTriAtOnce) {
        _camTriAtOnce = atOnce;
        _setNotSaved();
    }
}

void WaypointAction::setAction(int value)
{
    if (value != _action) {
        _action = value;
        emit actionChanged();
    }
}
