/*
 * Keeps a current mission item number and reports it to the station. Incoming messages either set
 * the pace of a repeating timer or move the number, and both the timer and a move report through
 * sendMissionCurrent. Holding the stream silences only the timer's reports, while the timer itself
 * keeps running.
 */
#include "SimulatedMissionProgress.h"

#include "SimulatedVehicle.h"

#include "mavlink_msg_local_position_ned.h"
#include "mavlink_msg_mission_current.h"
#include "mavlink_msg_mission_set_current.h"
#include "mavlink_msg_request_data_stream.h"

SimulatedMissionProgress::SimulatedMissionProgress(SimulatedVehicle* vehicle)
    : QObject(vehicle)
    , _vehicle(vehicle)
{
    connect(vehicle, &SimulatedVehicle::messageReceived, this, &SimulatedMissionProgress::_messageReceived);
    connect(&_timer, &QTimer::timeout, this, [this]() {
        if (!_streamHeld) {
            sendMissionCurrent();
        }
    });
}

bool SimulatedMissionProgress::sendMissionCurrent()
{
    mavlink_mission_current_t current {};
    current.seq = static_cast<uint16_t>(_seq);
    return _vehicle->send(_vehicle->frame(MAVLINK_MSG_ID_MISSION_CURRENT, SimulatedVehicle::payloadOf(current)));
}

bool SimulatedMissionProgress::sendLocalPositionNed(float vx, float vy)
{
    mavlink_local_position_ned_t position {};
    position.vx = vx;
    position.vy = vy;
    return _vehicle->send(_vehicle->frame(MAVLINK_MSG_ID_LOCAL_POSITION_NED, SimulatedVehicle::payloadOf(position)));
}

void SimulatedMissionProgress::_messageReceived(const mavlink_message_t& message)
{
    if (message.msgid == MAVLINK_MSG_ID_REQUEST_DATA_STREAM) {
        mavlink_request_data_stream_t request;
        mavlink_msg_request_data_stream_decode(&message, &request);
        // The station names single messages by the low 8 bits of their id.
        if (request.target_system != _vehicle->systemId() || request.req_stream_id != MAVLINK_MSG_ID_MISSION_CURRENT) {
            return;
        }
        // A stop request and a rate of 0 end the same way, with _rateHz at 0 and the timer
        // stopped.
        _rateHz = request.start_stop ? request.req_message_rate : 0;
        if (_rateHz > 0) {
            // Whole milliseconds: 3 Hz gives 333. Starting a running timer restarts it, so a new
            // request replaces the old rate.
            _timer.start(1000 / _rateHz);
        } else {
            _timer.stop();
        }
    } else if (message.msgid == MAVLINK_MSG_ID_MISSION_SET_CURRENT) {
        mavlink_mission_set_current_t set;
        mavlink_msg_mission_set_current_decode(&message, &set);
        // Unlike the stream request, this must match the component as well.
        if (set.target_system != _vehicle->systemId() || set.target_component != _vehicle->componentId()) {
            return;
        }
        // Taken as sent, since this class holds no mission to check it against.
        _seq = set.seq;
        _setCurrentCount++;
        sendMissionCurrent();
    }
}
