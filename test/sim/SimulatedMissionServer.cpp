/*
 * Answers the MAVLink mission protocol as one component of a simulated vehicle, with one stored
 * plan per mission type. In an upload, a count opens the transfer, _request asks for one item at a
 * time, and the collected list replaces the stored plan only when the last item is in. Downloads
 * read the stored plans and keep no state between requests. Every answer leaves through _send,
 * which can hold frames back for a later release. Scripted switches along these paths lose, refuse
 * or ignore chosen messages.
 */
#include "SimulatedMissionServer.h"
#include "SimulatedVehicle.h"

#include "MavlinkCodec.h"
#include "mavlink_msg_mission_ack.h"
#include "mavlink_msg_mission_clear_all.h"
#include "mavlink_msg_mission_count.h"
#include "mavlink_msg_mission_item.h"
#include "mavlink_msg_mission_item_int.h"
#include "mavlink_msg_mission_request.h"
#include "mavlink_msg_mission_request_int.h"
#include "mavlink_msg_mission_request_list.h"

#include <QElapsedTimer>

#include <cmath>

namespace {

constexpr uint8_t frameMission = 2;   // MAV_FRAME_MISSION: coordinates not scaled

} // namespace

SimulatedMissionServer::SimulatedMissionServer(SimulatedVehicle* vehicle, uint8_t componentId)
    : QObject(vehicle)
    , _vehicle(vehicle)
    , _componentId(componentId)
{
    _retryTimer.setSingleShot(true);
    connect(&_retryTimer, &QTimer::timeout, this, [this]() {
        // The timer is not stopped when an upload ends, so this check turns a late tick into
        // nothing. The number of items stored is also the next sequence wanted: with 0 to 2 in, it
        // asks for 3 again.
        if (_receiving) {
            _request(static_cast<uint16_t>(_upload.count()));
        }
    });
    // The responder already set is kept and called first, so several servers can share one
    // vehicle. One set later must do the same, or this server hears nothing more.
    SimulatedVehicle::Responder previous = vehicle->responder();
    vehicle->setResponder([this, previous](const mavlink_message_t& message) {
        if (previous) {
            previous(message);
        }
        // Times only this server's own handling, not the earlier responder's.
        QElapsedTimer busy;
        busy.start();
        _handle(message);
        _busyNsecs += busy.nsecsElapsed();
    });
}

void SimulatedMissionServer::_send(uint32_t msgid, const QByteArray& payload)
{
    // The override changes only the component the answer claims to come from; requests are still
    // matched against _componentId.
    const QByteArray frame = _answerComponent >= 0
        ? SimulatedVehicle::buildFrame(_vehicle->mavlinkVersion(), 0, _vehicle->systemId(),
                                       static_cast<uint8_t>(_answerComponent), msgid, payload)
        : _vehicle->frame(msgid, payload);
    // The switch comes before the holding check, so the acknowledgement that triggers it is itself
    // the first frame held.
    if (_holdFromAck && msgid == MAVLINK_MSG_ID_MISSION_ACK) {
        _holdFromAck = false;
        _holding     = true;
    }
    if (_holding) {
        // Counted as sent only once released: nothing held is in flight.
        _held.append(frame);
        return;
    }
    _framesSent++;
    _vehicle->send(frame);
}

// Sends the oldest frames first and leaves holding on, so new frames still queue behind those
// left. An n larger than the queue empties it.
void SimulatedMissionServer::releaseHeld(int n)
{
    for (int i = 0; i < n && !_held.isEmpty(); i++) {
        _framesSent++;
        _vehicle->send(_held.takeFirst());
    }
}

void SimulatedMissionServer::stopHolding()
{
    // Both flags are cleared before the flush, so a hold still waiting for its acknowledgement is
    // called off too.
    _holdFromAck = false;
    _holding     = false;
    releaseHeld(_held.count());
}

void SimulatedMissionServer::_sendAck(uint8_t result, uint8_t missionType)
{
    // Acknowledgements of any result use up this count. A dropped one never reaches _send, so it
    // cannot start a hold either.
    if (_dropAcks > 0) {
        _dropAcks--;
        return;
    }
    mavlink_mission_ack_t ack{};
    ack.target_system    = 255;
    ack.target_component = 190;
    ack.type             = result;
    ack.mission_type     = _typeOut(missionType);
    _send(MAVLINK_MSG_ID_MISSION_ACK, SimulatedVehicle::payloadOf(ack));
}

void SimulatedMissionServer::_request(uint16_t seq)
{
    if (_spuriousInvalidSequence) {
        _sendAck(13 /* MAV_MISSION_INVALID_SEQUENCE */, _uploadType);
    }
    // Forgotten after one loss, so the next request for the same item goes out. Returning here
    // also skips the timer start, so this call schedules no retry.
    if (_lostRequest == seq) {
        _lostRequest = -1;
        return;
    }
    mavlink_mission_request_int_t request{};
    request.seq              = seq;
    request.target_system    = 255;
    request.target_component = 190;
    request.mission_type     = _typeOut(_uploadType);
    _send(_requestInt ? MAVLINK_MSG_ID_MISSION_REQUEST_INT : MAVLINK_MSG_ID_MISSION_REQUEST, SimulatedVehicle::payloadOf(request));
    if (_requestRetry) {
        // Each request restarts the wait, so a retry comes only after a full interval without a
        // newer request.
        _retryTimer.start();
    }
}

// Builds either wire form from the same stored item. Positions are kept as integers, so the float
// form has to be converted back.
void SimulatedMissionServer::_sendItem(const Item& stored, uint8_t missionType, bool asInt)
{
    if (_itemMissionType >= 0) {
        missionType = static_cast<uint8_t>(_itemMissionType);
    }
    if (asInt) {
        mavlink_mission_item_int_t item{};
        item.param1 = stored.param1; item.param2 = stored.param2; item.param3 = stored.param3; item.param4 = stored.param4;
        item.x = stored.x; item.y = stored.y; item.z = stored.z;
        item.seq = stored.seq; item.command = stored.command;
        item.target_system = 255; item.target_component = 190;
        item.frame = stored.frame; item.current = stored.current; item.autocontinue = stored.autocontinue;
        item.mission_type = _typeOut(missionType);
        _send(MAVLINK_MSG_ID_MISSION_ITEM_INT, SimulatedVehicle::payloadOf(item));
    } else {
        const bool scaled = stored.frame != frameMission;
        mavlink_mission_item_t item{};
        item.param1 = stored.param1; item.param2 = stored.param2; item.param3 = stored.param3; item.param4 = stored.param4;
        // A stored 473977420 goes out as about 47.39774 degrees, while in the unscaled frame 5
        // stays 5. An item with floatPosition set sends its own floats instead.
        item.x = stored.floatPosition ? stored.floatX : static_cast<float>(scaled ? stored.x / 1e7 : stored.x);
        item.y = stored.floatPosition ? stored.floatY : static_cast<float>(scaled ? stored.y / 1e7 : stored.y);
        item.z = stored.z;
        item.seq = stored.seq; item.command = stored.command;
        item.target_system = 255; item.target_component = 190;
        item.frame = stored.frame; item.current = stored.current; item.autocontinue = stored.autocontinue;
        item.mission_type = _typeOut(missionType);
        _send(MAVLINK_MSG_ID_MISSION_ITEM, SimulatedVehicle::payloadOf(item));
    }
}

void SimulatedMissionServer::_handle(const mavlink_message_t& message)
{
    // Comes before every counter, so messages met with silence leave no trace in the counts.
    if (_silent) {
        return;
    }
    switch (message.msgid) {
    case MAVLINK_MSG_ID_MISSION_COUNT: {
        mavlink_mission_count_t count;
        mavlink_msg_mission_count_decode(&message, &count);
        if (count.target_component != _componentId) {
            return;
        }
        // Counted even when ignored. An ignored count also leaves an upload already running as it
        // was.
        _countsReceived++;
        if (_ignoreCount) {
            return;
        }
        _receiving   = true;
        _uploadType  = count.mission_type;
        _uploadCount = count.count;
        // A new count in mid-upload starts over from item 0.
        _upload.clear();
        // No item will follow a count of 0, so the empty plan is stored and acknowledged here.
        if (count.count == 0) {
            _receiving = false;
            _plans.insert(_uploadType, {});
            if (!_noFinalAck) {
                _sendAck(0, _uploadType);
            }
            return;
        }
        _request(0);
        return;
    }
    case MAVLINK_MSG_ID_MISSION_ITEM:
    case MAVLINK_MSG_ID_MISSION_ITEM_INT: {
        // current is at the same place in both messages.
        if (mavlink_msg_mission_item_get_current(&message) == 2) {
            _guidedTargets++;
            if (_guidedAnswer >= 0) {
                _sendAck(static_cast<uint8_t>(_guidedAnswer), 0);
            }
            return;
        }
        if (!_receiving) {
            if (_refuseStrayItems) {
                // mission_type is the last byte of both messages' payloads.
                const uint8_t missionType = message.msgid == MAVLINK_MSG_ID_MISSION_ITEM_INT
                                              ? mavlink_msg_mission_item_int_get_mission_type(&message)
                                              : mavlink_msg_mission_item_get_mission_type(&message);
                _sendAck(1 /* MAV_MISSION_ERROR */, missionType);
            }
            return;
        }
        Item item;
        uint8_t missionType;
        if (message.msgid == MAVLINK_MSG_ID_MISSION_ITEM_INT) {
            mavlink_mission_item_int_t wire;
            mavlink_msg_mission_item_int_decode(&message, &wire);
            item.seq = wire.seq; item.frame = wire.frame; item.command = wire.command; item.current = wire.current;
            item.autocontinue = wire.autocontinue;
            item.param1 = wire.param1; item.param2 = wire.param2; item.param3 = wire.param3; item.param4 = wire.param4;
            item.x = wire.x; item.y = wire.y; item.z = wire.z;
            missionType = wire.mission_type;
        } else {
            mavlink_mission_item_t wire;
            mavlink_msg_mission_item_decode(&message, &wire);
            const bool scaled = wire.frame != frameMission;
            item.seq = wire.seq; item.frame = wire.frame; item.command = wire.command; item.current = wire.current;
            item.autocontinue = wire.autocontinue;
            item.param1 = wire.param1; item.param2 = wire.param2; item.param3 = wire.param3; item.param4 = wire.param4;
            // A float near 47 moves in steps of about 0.0000038 degrees, so the stored integer can
            // be some 19 units off what the station meant.
            item.x = static_cast<int32_t>(std::lround(scaled ? wire.x * 1e7 : wire.x));
            item.y = static_cast<int32_t>(std::lround(scaled ? wire.y * 1e7 : wire.y));
            item.z = wire.z;
            missionType = wire.mission_type;
        }
        // Cuts towards zero to whole centimetres: 12.349 becomes 1234 and then 12.34. NaN and
        // infinity are left out because converting them to an integer is undefined.
        if (_centimetres && std::isfinite(item.z)) {
            item.z = static_cast<float>(static_cast<int32_t>(item.z * 100.0f)) * 0.01f;
        }
        // Only the next item in order is accepted. With 0 to 2 stored, a second copy of item 2
        // fails against 3 and is dropped, or refused if so scripted; an item of another mission
        // type gets no answer.
        if (missionType != _uploadType || item.seq != _upload.count()) {
            if (_refuseOutOfSequence && missionType == _uploadType) {
                _sendAck(13 /* MAV_MISSION_INVALID_SEQUENCE */, _uploadType);
            }
            return;
        }
        // Checked after the order, so only the item being waited for uses up a loss. Nothing is
        // asked again from here; the retry timer or a resend has to move the upload on.
        if (_lostItems.value(item.seq) > 0) {
            _lostItems[item.seq]--;
            return;
        }
        if (_refuseItem == item.seq) {
            // Ends the upload without touching _plans, so the earlier plan stays readable.
            _receiving = false;
            _sendAck(_refuseResult, _uploadType);
            return;
        }
        _upload.append(item);
        // The item is kept in _upload but the plan is never stored, and the station hears nothing
        // more. Items sent after this count as stray.
        if (_stopAfterItem == item.seq) {
            _receiving = false;
            return;
        }
        // With a count of 3, storing items 0 and 1 asks for 1 and 2; the third makes 3 of 3 and
        // falls through to store the plan.
        if (_upload.count() < _uploadCount) {
            _request(static_cast<uint16_t>(_upload.count()));
            return;
        }
        _receiving = false;
        _plans.insert(_uploadType, _upload);
        if (!_noFinalAck) {
            _sendAck(0, _uploadType);
        }
        return;
    }
    case MAVLINK_MSG_ID_MISSION_REQUEST_LIST: {
        mavlink_mission_request_list_t request;
        mavlink_msg_mission_request_list_decode(&message, &request);
        if (request.target_component != _componentId) {
            return;
        }
        _listRequests++;
        _listRequestsByType[request.mission_type]++;
        // Ignored requests are already counted above. With 2 set for a type, its first two
        // requests go unanswered and the third is served.
        if (_ignoredListRequests.value(request.mission_type) > 0) {
            _ignoredListRequests[request.mission_type]--;
            return;
        }
        if (_refuseRead >= 0) {
            _sendAck(static_cast<uint8_t>(_refuseRead), request.mission_type);
            return;
        }
        mavlink_mission_count_t count{};
        // A type with no stored plan reads as an empty list, so the answer is a count of 0 rather
        // than an error.
        count.count            = static_cast<uint16_t>(_plans.value(request.mission_type).count());
        count.target_system    = 255;
        count.target_component = 190;
        count.mission_type     = _typeOut(request.mission_type);
        _send(MAVLINK_MSG_ID_MISSION_COUNT, SimulatedVehicle::payloadOf(count));
        return;
    }
    case MAVLINK_MSG_ID_MISSION_REQUEST:
    case MAVLINK_MSG_ID_MISSION_REQUEST_INT: {
        // While an upload runs, item requests get no answer at all, not even an error.
        if (_receiving) {
            return;
        }
        mavlink_mission_request_int_t request;
        // Both request messages carry the same fields in the same layout, so one decoder serves
        // for both.
        mavlink_msg_mission_request_int_decode(&message, &request);
        if (request.target_component != _componentId) {
            return;
        }
        if (_ignoredItemRequests.value(request.seq) > 0) {
            _ignoredItemRequests[request.seq]--;
            return;
        }
        const QList<Item> plan = _plans.value(request.mission_type);
        // A plan of 3 items serves 0 to 2; asking for 3 gets the error.
        if (request.seq >= plan.count()) {
            _sendAck(1 /* MAV_MISSION_ERROR */, request.mission_type);
            return;
        }
        // The answer takes the form of the request: integer for MISSION_REQUEST_INT, float for
        // MISSION_REQUEST.
        _sendItem(plan[request.seq], request.mission_type, message.msgid == MAVLINK_MSG_ID_MISSION_REQUEST_INT);
        return;
    }
    case MAVLINK_MSG_ID_MISSION_CLEAR_ALL: {
        mavlink_mission_clear_all_t clear;
        mavlink_msg_mission_clear_all_decode(&message, &clear);
        if (clear.target_component != _componentId) {
            return;
        }
        _clears++;
        // Clearing a type that has no plan is acknowledged just the same.
        _plans.remove(clear.mission_type);
        _sendAck(0, clear.mission_type);
        return;
    }
    default:
        return;
    }
}
