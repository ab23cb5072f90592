#pragma once

#include "MavlinkTypes.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QTimer>

#include <cstdint>

class SimulatedVehicle;

// The mission side of a simulated vehicle: stores a mission, a geofence and a
// rally list (by mission_type) and serves the station's uploads, downloads and
// clears with the MAVLink mission protocol, answering at once. Faults a test
// switches on turn it into a misbehaving peer (silent, stalling, refusing).
// With ArduPilot rules it keeps item 0 of the mission as its home.
// Installs itself as the vehicle's responder; lives on the vehicle's thread.
class SimulatedMissionServer : public QObject
{
    Q_OBJECT

public:
    // One stored item: the fields of MISSION_ITEM_INT, coordinates as sent
    // (degrees × 10^7 except in frame MAV_FRAME_MISSION).
    struct Item {
        uint16_t seq          = 0;
        uint8_t  frame        = 0;
        uint16_t command      = 0;
        uint8_t  current      = 0;
        uint8_t  autocontinue = 0;
        float    param1 = 0, param2 = 0, param3 = 0, param4 = 0;
        int32_t  x = 0, y = 0;
        float    z = 0;
        // A float MISSION_ITEM of this item carries these for x and y
        // instead of x and y scaled: what no int32 holds (NaN).
        bool     floatPosition = false;
        float    floatX = 0, floatY = 0;
    };

    explicit SimulatedMissionServer(SimulatedVehicle* vehicle, uint8_t componentId = 1);

    QList<Item> items(uint8_t missionType) const { return _plans.value(missionType); }
    void        setItems(uint8_t missionType, const QList<Item>& items) { _plans.insert(missionType, items); }

    // Requests items with MISSION_REQUEST_INT (default) or MISSION_REQUEST.
    void setRequestInt(bool requestInt) { _requestInt = requestInt; }
    // Answers nothing at all.
    void setSilent(bool silent) { _silent = silent; }
    // Upload faults: no request at all for the count; no request after item n
    // arrived; no final MISSION_ACK; a MISSION_ACK with result when item n arrives.
    void setIgnoreCount(bool ignore)             { _ignoreCount = ignore; }
    void setStopAfterItem(int index)             { _stopAfterItem = index; }
    void setNoFinalAck(bool noFinalAck)          { _noFinalAck = noFinalAck; }
    void setRefuseItem(int index, uint8_t result) { _refuseItem = index; _refuseResult = result; }
    // Upload fault of a lossy link: the next times item seq arrives it is
    // dropped unseen (the server asks for nothing more until it comes again).
    void setLoseItem(int seq, int times) { _lostItems.insert(seq, times); }
    // A lossy link's fault: the next n MISSION_ACKs the server answers with
    // are lost on the way (never sent).
    void setDropAcks(int n) { _dropAcks = n; }
    // A lossy link's fault: the next request for item seq is lost on the way.
    void setLoseRequest(int seq) { _lostRequest = seq; }
    // ArduPilot's habit: during an upload, an item other than the one it
    // waits for is answered with a MISSION_ACK MAV_MISSION_INVALID_SEQUENCE.
    void setRefuseOutOfSequence(bool refuse) { _refuseOutOfSequence = refuse; }
    // ArduPilot's habit: an item that arrives while no upload runs is answered
    // with a MISSION_ACK MAV_MISSION_ERROR (default: ignored).
    void setRefuseStrayItems(bool refuse) { _refuseStrayItems = refuse; }
    // ArduPilot's habit: an item's altitude is kept in whole centimetres, cut
    // from z × 100 in 32-bit floats, and sent back as those centimetres ×
    // 0.01 (624.09 m comes back as 624.0899658, which sent again is kept as
    // 624.08 m).
    void setCentimetreAltitudes(bool centimetres) { _centimetres = centimetres; }
    // Download fault: MISSION_REQUEST_LIST answered by a MISSION_ACK with result.
    void setRefuseRead(int result) { _refuseRead = result; }
    // Download fault: the next times a MISSION_REQUEST_LIST for missionType goes unanswered.
    void setIgnoreListRequests(uint8_t missionType, int times) { _ignoredListRequests.insert(missionType, times); }
    // Download fault: the next times requests for item seq go unanswered.
    void setIgnoreItemRequest(int seq, int times) { _ignoredItemRequests.insert(seq, times); }
    // ArduPilot's habit: a MISSION_ACK MAV_MISSION_INVALID_SEQUENCE before every item request.
    void setSpuriousInvalidSequence(bool spurious) { _spuriousInvalidSequence = spurious; }
    // How a guided-mode target (an item with current = 2) is answered: a
    // MISSION_ACK with result, or nothing (-1, the default).
    void setGuidedAnswer(int result) { _guidedAnswer = result; }
    int  guidedTargets() const { return _guidedTargets; }
    // During an upload, asks again for the awaited item after msecs without it,
    // as autopilots do on a lossy link (0, the default: never).
    void setRequestRetry(int msecs) { _retryTimer.setInterval(msecs); _requestRetry = msecs > 0; }
    // Answers come from this component instead of the server's own.
    void setAnswerComponent(uint8_t componentId) { _answerComponent = componentId; }
    // Packs answers with this mission_type instead of the one asked for.
    void setAnswerMissionType(int missionType) { _answerMissionType = missionType; }
    // Packs the items it sends with this mission_type.
    void setItemMissionType(int missionType) { _itemMissionType = missionType; }

    // A slow way back: from the next MISSION_ACK on, every frame the server
    // sends is held back, in order, until released (what a link whose delay
    // grows for a while does).
    void holdFromNextAck() { _holdFromAck = true; }
    int  heldFrames() const { return _held.count(); }
    // Sends the oldest n held frames; the others stay held.
    void releaseHeld(int n);
    // Sends every held frame and holds nothing more.
    void stopHolding();

    // Counts of what the station asked.
    int  listRequests() const   { return _listRequests; }
    int  listRequests(int missionType) const { return _listRequestsByType.value(missionType); }
    int  countsReceived() const { return _countsReceived; }
    int  clears() const         { return _clears; }
    // Frames the server sent (every answer is a mission message: MISSION_COUNT,
    // MISSION_REQUEST(_INT), MISSION_ITEM(_INT) or MISSION_ACK). A test that
    // counts those the station handled knows when no answer is on its way.
    int  framesSent() const     { return _framesSent; }
    // Nanoseconds spent answering, for measurements of the station's own share.
    qint64 busyNsecs() const { return _busyNsecs; }
    void   resetBusy() { _busyNsecs = 0; }

private:
    void _handle(const mavlink_message_t& message);
    void _request(uint16_t seq);
    void _sendAck(uint8_t result, uint8_t missionType);
    void _sendItem(const Item& item, uint8_t missionType, bool asInt);
    void _send(uint32_t msgid, const QByteArray& payload);
    uint8_t _typeOut(uint8_t missionType) const
    {
        return _answerMissionType >= 0 ? static_cast<uint8_t>(_answerMissionType) : missionType;
    }

    SimulatedVehicle* _vehicle;
    uint8_t           _componentId;
    int               _answerComponent = -1;
    int               _answerMissionType = -1;
    int               _itemMissionType   = -1;
    QHash<uint8_t, QList<Item>> _plans;

    // Upload in progress.
    bool        _receiving      = false;
    uint8_t     _uploadType     = 0;
    int         _uploadCount    = 0;
    QList<Item> _upload;

    bool    _requestInt        = true;
    bool    _silent            = false;
    bool    _ignoreCount       = false;
    int     _stopAfterItem     = -1;
    bool    _noFinalAck        = false;
    int     _refuseItem        = -1;
    uint8_t _refuseResult      = 0;
    int     _refuseRead        = -1;
    QHash<int, int> _ignoredItemRequests;   // sequence number -> requests still to ignore
    QHash<int, int> _ignoredListRequests;   // mission type -> list requests still to ignore
    QHash<int, int> _lostItems;             // sequence number -> arrivals still to drop
    bool    _spuriousInvalidSequence = false;
    int     _dropAcks          = 0;
    int     _lostRequest       = -1;
    bool    _refuseOutOfSequence = false;
    bool    _centimetres       = false;
    bool    _refuseStrayItems  = false;

    bool    _holdFromAck       = false;
    bool    _holding           = false;
    QList<QByteArray> _held;

    bool    _requestRetry      = false;
    QTimer  _retryTimer;
    int     _guidedAnswer      = -1;
    int     _guidedTargets     = 0;
    int     _listRequests   = 0;
    QHash<int, int> _listRequestsByType;
    int     _countsReceived = 0;
    int     _clears         = 0;
    int     _framesSent     = 0;
    qint64  _busyNsecs      = 0;
};
