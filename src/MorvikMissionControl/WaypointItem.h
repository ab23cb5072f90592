#pragma once

#include <QGeoCoordinate>
#include <QObject>
#include <QPointer>

class MorvikWaypointMission;
class QmlObjectListModel;
class WaypointAction;

// One waypoint of a waypoint mission: position and altitude, its own speeds,
// turn settings, hold time, yaw and landing altitude, the frame it is flown
// in, and its actions. Writes set the owning mission not saved; writes that
// change the geometry also invalidate the mission's terrain data.
class WaypointItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QmlObjectListModel* actionList        READ actionList        CONSTANT)
    Q_PROPERTY(QGeoCoordinate      coord             READ coord             WRITE setCoord             NOTIFY coordinateChanged)
    Q_PROPERTY(double              flightSpeed       READ flightSpeed       WRITE setFlightSpeed       NOTIFY flightSpeedChanged)
    Q_PROPERTY(double              climbSpeed        READ climbSpeed        WRITE setClimbSpeed        NOTIFY climbSpeedChanged)
    Q_PROPERTY(double              descentSpeed      READ descentSpeed      WRITE setDescentSpeed      NOTIFY descentSpeedChanged)
    Q_PROPERTY(double              turnRadius        READ turnRadius        WRITE setTurnRadius        NOTIFY turnRadiusChanged)
    Q_PROPERTY(double              vehicleYaw        READ vehicleYaw        WRITE setVehicleYaw        NOTIFY vehicleYawChanged)
    Q_PROPERTY(double              delayTime         READ delayTime         WRITE setDelayTime         NOTIFY delayTimeChanged)
    Q_PROPERTY(double              flightAlt         READ flightAlt         WRITE setFlightAlt         NOTIFY coordinateChanged)
    Q_PROPERTY(double              distanceFromStart READ distanceFromStart WRITE setDistanceFromStart NOTIFY distanceFromStartChanged)
    Q_PROPERTY(double              landAlt           READ landAlt           WRITE setLandAlt           NOTIFY landAltChanged)
    Q_PROPERTY(int                 turnMode          READ turnMode          WRITE setTurnMode          NOTIFY turnModeChanged)
    // The MAVLink frame its altitude is flown in: 3 above home, 0 above sea
    // level, 10 above terrain (a route kept in the vehicle's frames).
    Q_PROPERTY(int                 frame             READ frame                                        NOTIFY frameChanged)

public:
    // Hold time a waypoint switched to turn mode 0 without one gets, s.
    static constexpr double kDefaultHoldTime = 2;

    WaypointItem(const QGeoCoordinate& coordinate, QObject* parent);
    // A new waypoint of mission's editing operations (mission is the parent).
    WaypointItem(const QGeoCoordinate& coordinate, double flightAlt, double flightSpeed, double turnRadius,
                 double vehicleYaw, MorvikWaypointMission* mission);
    // A parentless copy with deep-copied actions, children of the copy.
    WaypointItem(const WaypointItem& other);
    // Makes mission the owner of the item and of its actions' writes.
    void adoptBy(MorvikWaypointMission* mission);

    QmlObjectListModel* actionList() const       { return _actionList; }
    QGeoCoordinate      coord() const            { return _coord; }
    double              flightSpeed() const      { return _flightSpeed; }
    double              climbSpeed() const       { return _climbSpeed; }
    double              descentSpeed() const     { return _descentSpeed; }
    double              turnRadius() const       { return _turnRadius; }
    double              vehicleYaw() const       { return _vehicleYaw; }
    double              delayTime() const        { return _delayTime; }
    double              flightAlt() const        { return _flightAlt; }
    double              distanceFromStart() const { return _distanceFromStart; }
    double              landAlt() const          { return _landAlt; }
    int                 turnMode() const         { return _turnMode; }
    int                 frame() const            { return _frame; }
    MorvikWaypointMission* mission() const       { return _mission; }
    QList<WaypointAction*> actions() const;

    // The QML write: moves the waypoint, nothing else.
    void setCoord(const QGeoCoordinate& coordinate);
    // The editing operations' write: no comparison, not saved, terrain invalid.
    void setCoordinate(const QGeoCoordinate& coordinate);
    void setFlightSpeed(double value);
    void setClimbSpeed(double value);
    void setDescentSpeed(double value);
    void setTurnRadius(double value);
    void setVehicleYaw(double value);
    void setDelayTime(double value);
    void setFlightAlt(double value);
    void setDistanceFromStart(double value);
    void setLandAlt(double value);
    // Another mode than 0 clears the hold time; mode 0 without one gives 2 s.
    void setTurnMode(int value);
    void setFrame(int value);
    // The terrain step's altitude: no signal, no status change.
    void setCoordAltitudeQuietly(double altitude) { _coord.setAltitude(altitude); }
    // The file reader's "no fixed heading": no signal, no status change.
    void setVehicleYawQuietly(double yaw) { _vehicleYaw = yaw; }

    Q_INVOKABLE void addAction(int action);
    Q_INVOKABLE void addAction(WaypointAction* action);
    Q_INVOKABLE void removeAction(int index);

signals:
    void coordinateChanged();
    void turnModeChanged();
    void flightSpeedChanged();
    void climbSpeedChanged();
    void descentSpeedChanged();
    void turnRadiusChanged();
    void vehicleYawChanged();
    void delayTimeChanged();
    void actionListChanged();
    void distanceFromStartChanged();
    void landAltChanged();
    void frameChanged();

private:
    void _setNotSaved();
    void _invalidateTerrainData();
    bool _writeDouble(double& member, double value);

    QGeoCoordinate      _coord;
    double              _vehicleYaw        = qQNaN();
    double              _turnRadius        = 10;
    double              _flightSpeed       = 10;
    double              _climbSpeed        = 3;
    double              _descentSpeed      = 2;
    double              _flightAlt         = 0;
    double              _landAlt           = 0;
    double              _distanceFromStart = 0;
    double              _delayTime         = 0;
    int                 _turnMode          = 0;
    int                 _frame             = 3;
    QmlObjectListModel* _actionList        = nullptr;

    QPointer<MorvikWaypointMission> _mission;
};
