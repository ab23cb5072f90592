#pragma once

#include "MissionFramesInFlight.h"
#include "VehicleTestFixture.h"

#include "MAVLinkProtocol.h"
#include "VntApplication.h"
#include "VntToolbox.h"

#include "GeoFenceManager.h"
#include "MissionItem.h"
#include "MissionManager.h"
#include "PlanManager.h"
#include "RallyPointManager.h"
#include "SimulatedMissionServer.h"
#include "SimulatedParameterServer.h"

#include "mavlink_msg_heartbeat.h"
#include "mavlink_msg_mission_ack.h"
#include "mavlink_msg_mission_count.h"
#include "mavlink_msg_mission_item.h"
#include "mavlink_msg_mission_item_int.h"
#include "mavlink_msg_mission_request.h"
#include "mavlink_msg_mission_request_int.h"

#include <QPointer>
#include <QSignalSpy>

#include <cmath>

// A station vehicle connected to a simulated vehicle with a mission server,
// whose plan managers run on a hand-driven clock: their acknowledgement
// timers fire only when the test moves the clock, so spacings are exact and
// nothing depends on the machine's speed. Every mission message the simulated
// vehicle hears is recorded with the clock's time.
//
// The clock moves only once no frame is in flight (MissionFramesInFlight):
// with a quiet spell instead, a loaded machine's late answer looks like
// silence, the clock jumps past a deadline the answer would have met, and a
// resend the vehicle never needed goes out.
class PlanTransferFixture
{
public:
    static constexpr uint64_t capabilityMissionInt   = 0x4;
    static constexpr uint64_t capabilityMissionFence = 0x4000;
    static constexpr uint64_t capabilityMissionRally = 0x8000;
    static constexpr uint64_t capabilityMavlink2     = 0x2000;
    static constexpr uint64_t allMissionCapabilities =
        capabilityMissionInt | capabilityMissionFence | capabilityMissionRally | capabilityMavlink2;

    struct Heard {
        qint64            at;
        mavlink_message_t message;
    };

    // autopilot 12 (PX4 type) or 3 (ArduPilot).
    bool connect(uint8_t autopilot = 12, uint64_t capabilities = allMissionCapabilities, uint8_t systemId = 1)
    {
        const bool connected = vehicle.connect(systemId, [&](SimulatedVehicle* sim) {
            sim->setAutopilot(autopilot);
            sim->answerConnectRequests(capabilities);
            server = new SimulatedMissionServer(sim);
            // Counted from before the first heartbeat, when neither side has sent anything.
            _inFlight.attach(sim, systemId);
            // The connect sequence reads the parameters before the plan: a
            // small table lets it get there at once.
            auto* parameters = new SimulatedParameterServer(sim);
            parameters->setInt(QStringLiteral("SYSID_THISMAV"), MAV_PARAM_TYPE_INT32, systemId);
        });
        if (!connected || !QTest::qWaitFor([&]() { return vehicle.vehicle->capabilitiesKnown(); }, kVntWaitMs)) {
            return false;
        }
        // The vehicle reads its stored plan by itself once connected: tests
        // start from the end of that read.
        if (!QTest::qWaitFor([&]() { return vehicle.vehicle->initialPlanRequestComplete(); }, kVntWaitMs)) {
            return false;
        }
        for (PlanManager* manager : managers()) {
            manager->setClock([this]() { return now; });
            manager->setAckTimerEnabled(false);
        }
        QObject::connect(vehicle.sim.get(), &SimulatedVehicle::messageReceived, vehicle.sim.get(),
                         [this](const mavlink_message_t& message) {
            if (message.msgid >= 39 && message.msgid <= 51) {
                heard.append({now, message});
            } else if (message.msgid == MAVLINK_MSG_ID_MISSION_ITEM_INT) {
                heard.append({now, message});
            }
        });
        settle();
        heard.clear();
        return true;
    }

    QList<PlanManager*> managers() const
    {
        Vehicle* v = vehicle.vehicle;
        return { v->missionManager(), v->geoFenceManager(), v->rallyPointManager() };
    }

    // Lets every frame in flight arrive and be answered: returns once the
    // simulated vehicle has heard every frame the station's vehicle sent and
    // the station has handled every answer of the mission server. False (with
    // a warning) when frames were still in flight after the generous bound.
    bool settle() { return _inFlight.settle(vehicle.vehicle, server); }

    // Runs manager's transaction to its end: whenever nothing is in flight,
    // the clock jumps to the running acknowledgement deadline. False when the
    // transaction still runs after maxMsecs of the clock, or waits for nothing.
    bool runToEnd(PlanManager* manager, qint64 maxMsecs = 60000)
    {
        const qint64 limit = now + maxMsecs;
        while (settle() && manager->inProgress() && now <= limit) {
            const qint64 deadline = manager->ackDeadline();
            if (deadline < 0) {
                return false;
            }
            now = qMax(now, deadline);
            manager->checkAckTimer();
        }
        return !manager->inProgress();
    }

    // The mission messages of one id the vehicle heard, with their times.
    QList<Heard> heardOf(uint32_t msgid) const
    {
        QList<Heard> result;
        for (const Heard& h : heard) {
            if (h.message.msgid == msgid) {
                result.append(h);
            }
        }
        return result;
    }

    // The items (MISSION_ITEM or MISSION_ITEM_INT) the vehicle heard, in order.
    QList<Heard> itemsHeard() const
    {
        QList<Heard> result;
        for (const Heard& h : heard) {
            if (h.message.msgid == MAVLINK_MSG_ID_MISSION_ITEM || h.message.msgid == MAVLINK_MSG_ID_MISSION_ITEM_INT) {
                result.append(h);
            }
        }
        return result;
    }

    // Time between consecutive messages of msgid; empty when fewer than two.
    QList<qint64> spacings(uint32_t msgid) const
    {
        const QList<Heard> list = heardOf(msgid);
        QList<qint64> result;
        for (int i = 1; i < list.count(); i++) {
            result.append(list[i].at - list[i - 1].at);
        }
        return result;
    }

    static SimulatedMissionServer::Item wireItem(uint16_t seq, uint16_t command, uint8_t frame, float param1,
                                                 double latitude, double longitude, float altitude)
    {
        SimulatedMissionServer::Item item;
        item.seq = seq;
        item.command = command;
        item.frame = frame;
        item.param1 = param1;
        item.x = static_cast<int32_t>(std::lround(latitude * 1e7));
        item.y = static_cast<int32_t>(std::lround(longitude * 1e7));
        item.z = altitude;
        item.autocontinue = 1;
        return item;
    }

    // Hands items to manager and deletes what it leaves to its caller (the
    // home of a vehicle that does not keep it, everything when refused while busy).
    static void writeItems(PlanManager* manager, const QList<MissionItem*>& items)
    {
        const QList<QPointer<MissionItem>> guarded(items.cbegin(), items.cend());
        manager->writeMissionItems(items);
        for (const QPointer<MissionItem>& item : guarded) {
            if (item && !item->parent()) {
                delete item.data();
            }
        }
    }

    // Items as the station's plan makes them: a waypoint at a point north of a base.
    static MissionItem* waypoint(int seq, double northDegrees, QObject* parent = nullptr)
    {
        return new MissionItem(seq, 16, 3, 0, 0, 0, 0, 47.3977419 + northDegrees, 8.5455938, 20, true, false, parent);
    }

    static qint64 nextClockStart()
    {
        static qint64 start = 0;
        start += 100000000;
        return start;
    }

    ConnectedVehicle                 vehicle;
    SimulatedMissionServer*          server = nullptr;   // owned by the simulated vehicle
    // Each fixture's clock starts far beyond the last one's: the moment of the
    // last upload announcement is shared by all managers of the program.
    qint64                           now    = nextClockStart();
    QList<Heard>                     heard;

private:
    MissionFramesInFlight _inFlight;
};
