#pragma once

// The station connected to ArduPilot's copter simulator over TCP, as the
// vendor-mission tests against it use it: the simulator on a test's own
// instance, the link, the vehicle heard and active; with missions, a save
// folder with its "Missions" folder, the spoken and 3000 ms indicator texts
// recorded, the connect sequence awaited, and the transfers' retries and
// read-backs. GUI thread.

#include "SitlStation.h"

#include "AppSettings.h"
#include "Fact.h"
#include "LinkManager.h"
#include "MissionManager.h"
#include "MorvikMessages.h"
#include "MorvikMission.h"
#include "MorvikMissionController.h"
#include "MorvikWaypointMission.h"
#include "MultiVehicleManager.h"
#include "PlanManager.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "TCPLink.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntTestApp.h"
#include "VntTestWaits.h"
#include "VntToolbox.h"

#include "mavlink_msg_mission_current.h"
#include "mavlink_msg_sys_status.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <functional>

class MorvikSitlStation
{
public:
    // A transfer or a read-back of the simulator's plan takes at most this.
    static constexpr int kTransferMsecs = 60000;

    // Why the tests against the simulator are skipped; empty when it is there.
    static QString missing()
    {
        return VntSitlStation::copterMissing();
    }

    static MorvikMissionController* controller() { return vntApp()->toolbox()->morvikMissionController(); }

    // Starts the simulator (instance: its ports, tried first; 0 for the first
    // free ones) and connects the station to it over a TCP link named
    // linkName until the vehicle is heard and active. heard runs as soon as
    // the vehicle is heard. The reason on failure, empty on success.
    QString connectVehicle(int instance, const QString& linkName, const std::function<void(Vehicle*)>& heard = {})
    {
        if (instance) {
            _sitl.setPreferredInstance(instance);
        }
        if (!_sitl.start()) {
            return _sitl.error();
        }
        return VntSitlStation::connect(_sitl.port(), linkName, _vehicle, heard);
    }

    // connectVehicle, then for the vendor missions: a save folder, the texts
    // recorded, and the vehicle's connect sequence ended.
    QString connectForMissions(int instance, const QString& linkName, const std::function<void(Vehicle*)>& heard = {})
    {
        MorvikMessages::setObserver([this](MorvikMessages::Kind kind, int msecs, const QString& text) {
            if (kind == MorvikMessages::Speech) {
                said << text;
            } else if (kind == MorvikMessages::Indicator && msecs == 3000) {
                indicated << text;
            }
        });
        _missions = true;
        if (!QDir().mkpath(QDir(_saveDir.path()).filePath(QStringLiteral("Missions")))) {
            return QStringLiteral("no save folder");
        }
        vntApp()->toolbox()->settingsManager()->appSettings()->savePath()->setRawValue(_saveDir.path());
        const QString error = connectVehicle(instance, linkName, heard);
        if (!error.isEmpty()) {
            return error;
        }
        if (!QTest::qWaitFor([&]() { return _vehicle->capabilitiesKnown() && _vehicle->initialPlanRequestComplete(); }, 60000)) {
            return QStringLiteral("the simulator's connect sequence never ended");
        }
        return QString();
    }

    // Waits until the vehicle is the active one.
    bool active() const { return VntSitlStation::waitActive(_vehicle, kVntWaitMs); }

    // Everything connect... set up is undone and the simulator stopped.
    void disconnect()
    {
        if (_missions) {
            MorvikMessages::setObserver({});
        }
        if (vntApp()) {
            if (_missions) {
                QmlObjectListModel* missions = controller()->missions();
                while (missions->count() > 0) {
                    delete missions->removeAt(0);
                }
            }
            VntSitlStation::disconnectAll();
        }
        if (vntApp() && _missions) {
            vntApp()->toolbox()->settingsManager()->appSettings()->savePath()->setRawValue(QString());
        }
        _sitl.stop();
    }

    Vehicle* vehicle() const { return _vehicle; }

    // A route that takes off at takeoff (its first waypoint), flies points
    // at 20 m and hovers at the last one, with the controller as parent.
    static MorvikWaypointMission* hoverRoute(const QString& name, const QGeoCoordinate& takeoff, const QList<QGeoCoordinate>& points)
    {
        auto* mission = new MorvikWaypointMission(name, controller());
        mission->setFlightAlt(20);
        mission->setMissionFinishAcion(MorvikMission::HoverStill);
        mission->appendWaypoint(takeoff);
        for (const QGeoCoordinate& point : points) {
            mission->appendWaypoint(point);
        }
        return mission;
    }

    // Makes mission the controller's first and current one.
    static void makeCurrent(MorvikMission* mission)
    {
        controller()->missions()->insert(0, mission);
        controller()->setCurrentMissionIndex(0);
    }

    // Sends the current mission through the controller until "mission upload
    // success" is spoken: just after boot ArduPilot may refuse a count until
    // its storage is up, so it is tried three times, 2 s apart.
    bool upload()
    {
        const QString success = QStringLiteral("mission upload success");
        for (int attempt = 0; attempt < 3 && !said.contains(success); attempt++) {
            controller()->sendToVehicle();
            // Success or failure is read from what was said just below.
            (void)QTest::qWaitFor([&]() {
                return said.contains(success)
                    || std::any_of(said.begin(), said.end(), [](const QString& s) { return s.startsWith("mission upload failed"); });
            }, kTransferMsecs);
            if (!said.contains(success)) {
                said.clear();
                QTest::qWait(2000);
            }
        }
        return said.contains(success);
    }

    // Waits until text was spoken; false on time-out.
    bool spoken(const QString& text)
    {
        return QTest::qWaitFor([&]() { return said.contains(text); }, kTransferMsecs);
    }

    // Reads the vehicle's plan into manager, as the vehicle's own plan
    // managers do; false on time-out.
    static bool read(PlanManager* manager)
    {
        return VntSitlStation::transfer(manager, [manager]() { manager->loadFromVehicle(); }, kTransferMsecs);
    }

    QStringList said;        // spoken texts (with connectForMissions)
    QStringList indicated;   // 3000 ms indicator texts (with connectForMissions)

private:
    SitlPeer          _sitl;
    QPointer<Vehicle> _vehicle;
    QTemporaryDir     _saveDir;
    bool              _missions = false;
};

// What the simulated copter reports of a flight, for the tests that fly a
// mission on it: its sensors' health (SYS_STATUS) and the sequence numbers
// MISSION_CURRENT gives, each change once. GUI thread.
class MorvikSitlFlightWatch : public QObject
{
public:
    // MAV_SYS_STATUS_PREARM_CHECK: the arming checks pass.
    static constexpr uint32_t kPrearmBit = 0x10000000;

    // Records what vehicle's autopilot (component 1 of system 1) reports.
    void watch(Vehicle* vehicle)
    {
        connect(vehicle, &Vehicle::mavlinkMessageReceived, this, [this](const mavlink_message_t& message) {
            if (message.sysid != 1 || message.compid != 1) {
                return;
            }
            if (message.msgid == kMsgSysStatus) {
                health = mavlink_msg_sys_status_get_onboard_control_sensors_health(&message);
            } else if (message.msgid == kMsgMissionCurrent) {
                const int seq = mavlink_msg_mission_current_get_seq(&message);
                if (reported.isEmpty() || reported.last() != seq) {
                    reported << seq;
                }
            }
        });
    }

    bool prearmPassed() const { return (health & kPrearmBit) != 0; }

    // Takes vehicle off in Guided to 10 m once its arming checks pass (within
    // settleMsecs), trying again every 3 s for 2 min while it refuses, and
    // waits up to moveMsecs for the climb. Empty when it flies, else why not.
    QString takeOff(Vehicle* vehicle, int settleMsecs, int moveMsecs) const
    {
        if (!QTest::qWaitFor([&]() { return prearmPassed(); }, settleMsecs)) {
            return QStringLiteral("the simulator's pre-arm checks never passed");
        }
        QElapsedTimer trying;
        trying.start();
        while (!vehicle->armed() && trying.elapsed() < 120000) {
            vehicle->guidedModeTakeoff(10);
            if (!vehicle->armed()) {
                QTest::qWait(3000);
            }
        }
        if (!vehicle->armed()) {
            return QStringLiteral("the simulator did not arm for the takeoff");
        }
        if (!QTest::qWaitFor([&]() { return vehicle->altitudeRelative()->rawValue().toDouble() > 8.0; }, moveMsecs)) {
            return QStringLiteral("no takeoff");
        }
        if (!QTest::qWaitFor([&]() { return vehicle->flying(); }, MorvikSitlStation::kTransferMsecs)) {
            return QStringLiteral("never flying");
        }
        return QString();
    }
    // The last sequence reported, -1 before any.
    int current() const { return reported.isEmpty() ? -1 : reported.last(); }

    QList<int> reported;    // MISSION_CURRENT sequences, changes only
    uint32_t   health = 0;  // SYS_STATUS onboard_control_sensors_health

private:
    static constexpr int kMsgSysStatus      = 1;
    static constexpr int kMsgMissionCurrent = 42;
};
