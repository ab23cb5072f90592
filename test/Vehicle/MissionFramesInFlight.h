#pragma once

#include "MAVLinkProtocol.h"
#include "SimulatedMissionServer.h"
#include "SimulatedVehicle.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntTestWaits.h"
#include "VntToolbox.h"

#include "mavlink_msg_heartbeat.h"
#include "mavlink_msg_mission_ack.h"
#include "mavlink_msg_mission_count.h"
#include "mavlink_msg_mission_item.h"
#include "mavlink_msg_mission_item_int.h"
#include "mavlink_msg_mission_request.h"
#include "mavlink_msg_mission_request_int.h"

#include <QCoreApplication>
#include <QDebug>
#include <QObject>
#include <QPointer>
#include <QtTest>

// Knows when no frame is in flight between a station vehicle and a simulated
// vehicle with a mission server, by counting both ways: frames the station's
// vehicle sent against those the simulated vehicle heard, and answers the
// mission server sent against those the station handled. Both peers answer at
// once, so once the counts agree nothing more happens until a test's
// hand-driven clock moves. (Waiting for a quiet spell instead lets a loaded
// machine's late answer look like silence.)
class MissionFramesInFlight
{
public:
    // Counts from now on: call before the simulated vehicle's first heartbeat,
    // when neither side has sent anything.
    void attach(SimulatedVehicle* sim, uint8_t systemId)
    {
        QObject::connect(sim, &SimulatedVehicle::messageReceived, sim, [this](const mavlink_message_t& message) {
            // The station's heartbeats come from its vehicle registry, not from the vehicle.
            if (message.msgid != MAVLINK_MSG_ID_HEARTBEAT) {
                _vehicleFramesHeard++;
            }
        });
        QObject::connect(vntApp()->toolbox()->mavlinkProtocol(), &MAVLinkProtocol::messageReceived, sim,
                         [this, systemId](LinkInterface*, const mavlink_message_t& message) {
            if (message.sysid == systemId && isServerAnswer(message.msgid)) {
                _serverAnswersHandled++;
            }
        });
    }

    // Mission answers a test sent itself in the simulated vehicle's name: the
    // station handles them, but no server sent them.
    void addInjectedAnswers(int count) { _injectedAnswers += count; }

    // Frames sent by one side and not yet heard (or handled) by the other.
    int count(const Vehicle* vehicle, const SimulatedMissionServer* server) const
    {
        const int vehicleSent = vehicle ? static_cast<int>(vehicle->messagesSent()) : _vehicleFramesHeard;
        return (vehicleSent - _vehicleFramesHeard) + ((server ? server->framesSent() : 0) + _injectedAnswers - _serverAnswersHandled);
    }

    // Lets every frame in flight arrive and be answered. False (with a
    // warning) when frames were still in flight after the generous bound.
    bool settle(const QPointer<Vehicle>& vehicle, const SimulatedMissionServer* server) const
    {
        // Work the station posted for itself (a queued send) first.
        QCoreApplication::processEvents();
        if (QTest::qWaitFor([&]() { return count(vehicle.data(), server) == 0; }, kVntWaitMs)) {
            return true;
        }
        qWarning() << "Frames still in flight: the vehicle sent" << (vehicle ? int(vehicle->messagesSent()) : -1)
                   << "and the simulated vehicle heard" << _vehicleFramesHeard << "; the server sent"
                   << (server ? server->framesSent() : 0) << "and the station handled" << _serverAnswersHandled;
        return false;
    }

    // The messages a mission server sends.
    static bool isServerAnswer(uint32_t msgid)
    {
        switch (msgid) {
        case MAVLINK_MSG_ID_MISSION_COUNT:
        case MAVLINK_MSG_ID_MISSION_REQUEST:
        case MAVLINK_MSG_ID_MISSION_REQUEST_INT:
        case MAVLINK_MSG_ID_MISSION_ITEM:
        case MAVLINK_MSG_ID_MISSION_ITEM_INT:
        case MAVLINK_MSG_ID_MISSION_ACK:
            return true;
        default:
            return false;
        }
    }

private:
    int _vehicleFramesHeard   = 0;
    int _serverAnswersHandled = 0;
    int _injectedAnswers      = 0;
};
