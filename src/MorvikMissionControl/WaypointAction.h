#pragma once

#include <QObject>
#include <QPointer>

class MorvikWaypointMission;
class WaypointItem;

// One action performed at a waypoint: land, jump back, set a servo, wait,
// turn to a yaw, or start, stop or take photos. Every value write sets the
// owning mission not saved (the kind itself does not).
class WaypointAction : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double camTriDis     READ camTriDis     WRITE setCamTriDis     NOTIFY camTriDisChanged)
    Q_PROPERTY(double delayUntilSec READ delayUntilSec WRITE setDelayUntilSec NOTIFY delayUntilSecChanged)
    Q_PROPERTY(double conditioanYaw READ conditioanYaw WRITE setConditioanYaw NOTIFY conditioanYawChanged)
    Q_PROPERTY(double landAlt       READ landAlt       WRITE setLandAlt       NOTIFY landAltChanged)
    Q_PROPERTY(double landYaw       READ landYaw       WRITE setLandYaw       NOTIFY landYawChanged)
    Q_PROPERTY(int    jumpIndex     READ jumpIndex     WRITE setJumpIndex     NOTIFY jumpIndexChanged)
    Q_PROPERTY(int    jumpRepeat    READ jumpRepeat    WRITE setJumpRepeat    NOTIFY jumpRepeatChanged)
    Q_PROPERTY(int    servoIndex    READ servoIndex    WRITE setServoIndex    NOTIFY servoIndexChanged)
    Q_PROPERTY(int    servoPWM      READ servoPWM      WRITE setServoPWM      NOTIFY servoPWMChanged)
    Q_PROPERTY(int    action        READ action        WRITE setAction        NOTIFY actionChanged)

public:
    enum coordCmd {
        coordCmdNone           = -1,
        coordCmdBegin          = 0,
        CoordCmdLand           = 0,
        CoordCmdDojump         = 1,
        CoordCmdDoSetServo     = 2,
        CoordCmdDelayUntil     = 3,
        CoordCmdWaitForYaw     = 4,
        CoordCmdStartTakePhoto = 5,
        CoordCmdStopTakePhoto  = 6,
        CoordCmdTakeOnePhoto   = 7,
        coordCmdEnd            = 7,
    };
    Q_ENUM(coordCmd)

    // How the upload turns for CoordCmdWaitForYaw (CONDITION_YAW param2-4):
    // at this rate, clockwise, to conditioanYaw as a compass heading.
    static constexpr double kYawRate      = 20;   // degrees per second
    static constexpr double kYawDirection = 1;    // clockwise
    static constexpr double kYawRelative  = 0;    // a compass heading, not relative to the heading

    // The item reference is parent when that is a WaypointItem; the mission
    // reference is mission when that is a waypoint mission. A kind outside
    // 0..7 gives coordCmdNone.
    WaypointAction(QObject* parent, QObject* mission, int action);

    double camTriDis() const     { return _camTriDis; }
    double delayUntilSec() const { return _delayUntilSec; }
    double conditioanYaw() const { return _conditioanYaw; }
    double gimbalPitch() const   { return _gimbalPitch; }
    double gimbalYaw() const     { return _gimbalYaw; }
    double landAlt() const       { return _landAlt; }
    double landYaw() const       { return _landYaw; }
    int    jumpIndex() const     { return _jumpIndex; }
    int    jumpRepeat() const    { return _jumpRepeat; }
    int    servoIndex() const    { return _servoIndex; }
    int    servoPWM() const      { return _servoPWM; }
    int    action() const        { return _action; }

    WaypointItem*          item() const    { return _item; }
    MorvikWaypointMission* mission() const { return _mission; }

    void setCamTriDis(double value);
    void setDelayUntilSec(double value);
    void setConditioanYaw(double value);
    void setLandAlt(double value);
    void setLandYaw(double value);
    void setJumpIndex(int value);
    void setJumpRepeat(int value);
    void setServoIndex(int value);
    void setServoPWM(int value);
    // Stores any value (no range check) and leaves the mission status.
    void setAction(int value);
    // Photos by distance (CoordCmdStartTakePhoto) take their first at once
    // (DO_SET_CAM_TRIGG_DIST param3 1), as a survey's legs do.
    bool camTriAtOnce() const { return _camTriAtOnce; }
    void setCamTriAtOnce(bool atOnce);
    // Kept in the mission file only: stored without a signal or status change.
    void setGimbalPitch(double value) { _gimbalPitch = value; }
    void setGimbalYaw(double value)   { _gimbalYaw = value; }

    // A parentless action carrying all twelve values and both references of other.
    static WaypointAction* copyOf(const WaypointAction& other);

signals:
    void jumpIndexChanged();
    void jumpRepeatChanged();
    void servoIndexChanged();
    void servoPWMChanged();
    void camTriDisChanged();
    void delayUntilSecChanged();
    void conditioanYawChanged();
    void landAltChanged();
    void landYawChanged();
    void actionChanged();
    void gimbalPitchChanged();
    void gimbalYawChanged();

private:
    // The file reader stores an action's values without signals.
    friend class MorvikWaypointMission;

    void _setNotSaved();
    bool _writeDouble(double& member, double value);
    bool _writeInt(int& member, int value);

    double _delayUntilSec = 0;
    double _conditioanYaw = 0;
    double _gimbalPitch   = 0;
    double _gimbalYaw     = 0;
    double _landAlt       = 0;
    double _landYaw       = 0;
    int    _jumpIndex     = -1;
    int    _jumpRepeat    = 0;
    int    _servoIndex    = 8;
    int    _servoPWM      = 1000;
    double _camTriDis     = 10.0;
    bool   _camTriAtOnce  = false;
    int    _action        = coordCmdNone;

    QPointer<WaypointItem>          _item;
    QPointer<MorvikWaypointMission> _mission;
};
