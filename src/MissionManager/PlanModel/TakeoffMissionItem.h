#pragma once

#include "SimpleMissionItem.h"

class MissionSettingsItem;

// The simple item of a takeoff (NAV_TAKEOFF, or NAV_VTOL_TAKEOFF for VTOL
// plans) and its relation to the launch position held by the mission settings
// item. Multirotors take off where they launch and the two points move
// together; fixed-wing and VTOL vehicles take off apart from the launch
// position, and a new such item stays in wizard mode until it is placed.
//
// GUI thread only.
class TakeoffMissionItem : public SimpleMissionItem
{
    Q_OBJECT
    Q_PROPERTY(QGeoCoordinate launchCoordinate READ launchCoordinate WRITE setLaunchCoordinate NOTIFY launchCoordinateChanged)
    Q_PROPERTY(bool launchTakeoffAtSameLocation READ launchTakeoffAtSameLocation WRITE setLaunchTakeoffAtSameLocation NOTIFY launchTakeoffAtSameLocationChanged)

public:
    TakeoffMissionItem(PlanMasterController* masterController, bool flyView, MissionSettingsItem* settingsItem, bool forLoad, QObject* parent = nullptr);
    TakeoffMissionItem(const MissionItem& missionItem, PlanMasterController* masterController, bool flyView, MissionSettingsItem* settingsItem, QObject* parent = nullptr);
    ~TakeoffMissionItem() override;

    // Climb angle of a fixed-wing takeoff run, from which its length follows the altitude.
    static constexpr double fixedWingClimbAngleDegrees = 30.0;

    QGeoCoordinate launchCoordinate() const;
    void setLaunchCoordinate(const QGeoCoordinate& launchCoordinate);
    bool launchTakeoffAtSameLocation() const { return _launchTakeoffAtSameLocation; }
    void setLaunchTakeoffAtSameLocation(bool launchTakeoffAtSameLocation);

    // SimpleMissionItem
    bool   load(const QJsonObject& json, int sequenceNumber, QString& errorString) override;
    bool   load(QTextStream& loadStream) override;

    // VisualMissionItem
    bool    isTakeoffItem() const override { return true; }
    double  specifiedFlightSpeed() override  { return qQNaN(); }
    double  specifiedClimbSpeed() override   { return qQNaN(); }
    double  specifiedDescentSpeed() override { return qQNaN(); }
    double  specified3DSpeed() override      { return qQNaN(); }
    double  specifiedGimbalYaw() override    { return qQNaN(); }
    double  specifiedGimbalPitch() override  { return qQNaN(); }
    QString mapVisualQML() const override { return QStringLiteral("TakeoffItemMapVisual.qml"); }
    void    setCoordinate(const QGeoCoordinate& coordinate) override;

signals:
    void launchCoordinateChanged(const QGeoCoordinate& launchCoordinate);
    void launchTakeoffAtSameLocationChanged(bool launchTakeoffAtSameLocation);

protected:
    // Takeoff defaults keep the altitude relative, also while constructing.
    bool _defaultsAsTakeoff() const override { return true; }

private:
    void _init(bool forLoad);
    void _setLaunchTakeoffAtSameLocationFromState();

    MissionSettingsItem* _settingsItem;
    bool                 _launchTakeoffAtSameLocation = true;
};
