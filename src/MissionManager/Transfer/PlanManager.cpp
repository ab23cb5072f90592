/*
 * Runs the mission protocol for one kind of plan: reading it from the vehicle, writing it, and
 * removing it, one transaction at a time. A transaction claims the slot, listens to the vehicle,
 * sends its first message and arms a timer together with the kind of answer expected. Handlers
 * drop messages of other plans or the wrong step and send the next message; a time-out repeats the
 * step or gives up. In a read the station asks for item after item, in a write the vehicle does.
 * _endTransaction resets the state, moves the item lists and signals the result.
 */
#include "PlanManager.h"

#include "AudioOutput.h"
#include "FirmwarePlugin.h"
#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "MissionCommandTree.h"
#include "MissionItem.h"
#include "MissionWire.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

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
#include <QLocale>

#include <cmath>

VNT_LOGGING_CATEGORY(PlanManagerLog, "PlanManagerLog")

namespace {

constexpr int      msgIdMissionItem        = 39;
constexpr int      msgIdMissionRequest     = 40;
constexpr int      msgIdMissionCount       = 44;
constexpr int      msgIdMissionAck         = 47;
constexpr int      msgIdMissionRequestInt  = 51;
constexpr int      msgIdMissionItemInt     = 73;

constexpr int      cmdDoJump               = 177;   // MAV_CMD_DO_JUMP
constexpr uint8_t  resultAccepted          = 0;     // MAV_MISSION_ACCEPTED
constexpr uint8_t  resultInvalidSequence   = 13;    // MAV_MISSION_INVALID_SEQUENCE
// Compared with the time of the last spoken message, so uploads of mission, fence and rally points
// that finish within a second of it stay silent.
constexpr qint64   announcementSpacingMsecs = 1000;

qint64 processClock()
{
    return MissionWire::processClock();
}
// Taken at program start, so that the first announcement is never held back
// by the program's own age.
const qint64 programStart = processClock();

// When "mission upload success" was last spoken, by any manager of any vehicle:
// two uploads finishing together are announced once.
qint64 lastUploadAnnouncementMsecs = programStart;

// Null without an application object, so callers test the result before using it.
VntToolbox* toolbox()
{
    return vntApp() ? vntApp()->toolbox() : nullptr;
}

} // namespace

PlanManager::PlanManager(Vehicle* vehicle, PlanType planType)
    : _vehicle(vehicle)
    , _planType(planType)
    , _ackTimeoutTimer(new QTimer(this))
    , _clock(processClock)
{
    // Without a toolbox there are no friendly command names, and _lastRequestDetail falls back to
    // the command number.
    if (VntToolbox* tools = toolbox()) {
        _missionCommandTree = tools->missionCommandTree();
    }
    _ackTimeoutTimer->setSingleShot(true);
    // The deadline is cleared before _ackTimeout runs, because a resend in there sets a new one
    // that must not be wiped afterwards.
    connect(_ackTimeoutTimer, &QTimer::timeout, this, [this]() {
        _ackDeadline = -1;
        _ackTimeout();
    });
}

PlanManager::~PlanManager()
{
    // The items also have this manager as parent. Deleting a child takes it off its parent's list,
    // so the base destructor does not delete it again.
    _clearAndDeleteMissionItems();
    _clearAndDeleteWriteMissionItems();
}

void PlanManager::setClock(std::function<qint64()> clock)
{
    // An empty function restores the process clock. A deadline already set was computed with the
    // previous clock, so the clock should change only between transactions.
    _clock = clock ? std::move(clock) : std::function<qint64()>(processClock);
}

void PlanManager::setAckTimerEnabled(bool enabled)
{
    // Deadlines are still recorded while the timer is off; checkAckTimer then has to be called to
    // make them expire. Switching the timer on again does not start it for a step already waiting.
    _ackTimerEnabled = enabled;
    if (!enabled) {
        _ackTimeoutTimer->stop();
    }
}

void PlanManager::checkAckTimer()
{
    // A negative deadline means nothing is awaited. As in the timer's own handler, the deadline is
    // reset first so that a resend can set the next one, and the timer is stopped so that the same
    // step does not expire twice.
    if (_ackDeadline >= 0 && _now() >= _ackDeadline) {
        _ackDeadline = -1;
        _ackTimeoutTimer->stop();
        _ackTimeout();
    }
}

QString PlanManager::_planTypeString() const
{
    switch (_planType) {
    case MissionPlan:
        return QStringLiteral("T:Mission");
    case FencePlan:
        return QStringLiteral("T:GeoFence");
    case RallyPlan:
        return QStringLiteral("T:Rally");
    default:
        qWarning() << "Unknown plan type" << static_cast<int>(_planType);
        return QStringLiteral("T:Unknown");
    }
}

bool PlanManager::_homeIsFirstMissionItem() const
{
    // Without a firmware plugin the vehicle counts as one that does not keep home, so a written
    // mission loses its first item and jump targets are shifted.
    FirmwarePlugin* plugin = _vehicle->firmwarePlugin();
    return plugin && plugin->homeIsFirstMissionItem();
}

bool PlanManager::_vehicleSupportsMissionInt() const
{
    return MissionWire::supportsMissionInt(_vehicle);
}

//-----------------------------------------------------------------------------
// Sending and listening

void PlanManager::_sendOnPrimaryLink(const Packer& packer)
{
    // Callers are not told about a failed send. They arm their timer in either case, so a missing
    // link takes the same path of repeats and final error as a lost message.
    if (!MissionWire::sendOnPrimaryLink(_vehicle, packer)) {
        qCDebug(PlanManagerLog) << _planTypeString() << "no primary link: nothing sent, the time-out reports it";
    }
}

void PlanManager::_listenToVehicle()
{
    // The flag keeps the connection single: _removeAllWorker calls this again for each repeat, and
    // a second connection would deliver every message twice.
    if (!_listening) {
        connect(_vehicle, &Vehicle::mavlinkMessageReceived, this, &PlanManager::_mavlinkMessageReceived);
        _listening = true;
    }
}

void PlanManager::_stopListening()
{
    if (_listening) {
        disconnect(_vehicle, &Vehicle::mavlinkMessageReceived, this, &PlanManager::_mavlinkMessageReceived);
        _listening = false;
    }
}

bool PlanManager::_fromTransferComponent(const mavlink_message_t& message) const
{
    // A guided target is addressed to the vehicle's default component and is answered from there;
    // plan transfers are answered by the autopilot component. The choice hangs on _expectedAck,
    // which is therefore set when the message goes out.
    const int expected = _expectedAck == AckGuidedItem ? _guidedItemComponentId : autopilotComponentId;
    return message.compid == expected;
}

void PlanManager::_mavlinkMessageReceived(const mavlink_message_t& message)
{
    // Sorts out unrelated traffic first, so that the component test and its log line concern
    // mission messages alone. The second switch can then do without a default.
    switch (message.msgid) {
    case msgIdMissionItem:
    case msgIdMissionItemInt:
    case msgIdMissionRequest:
    case msgIdMissionRequestInt:
    case msgIdMissionCount:
    case msgIdMissionAck:
        break;
    default:
        return;
    }
    if (!_fromTransferComponent(message)) {
        qCDebug(PlanManagerLog) << "_mavlinkMessageReceived" << _planTypeString()
                                << "ignoring message" << message.msgid << "from component" << message.compid;
        return;
    }
    switch (message.msgid) {
    case msgIdMissionItem:
        _handleMissionItem(message, false);
        break;
    case msgIdMissionItemInt:
        _handleMissionItem(message, true);
        break;
    case msgIdMissionRequest:
        _handleMissionRequest(message, false);
        break;
    case msgIdMissionRequestInt:
        _handleMissionRequest(message, true);
        break;
    case msgIdMissionCount:
        _handleMissionCount(message);
        break;
    case msgIdMissionAck:
        _handleMissionAck(message);
        break;
    }
}

//-----------------------------------------------------------------------------
// Acknowledgement timer

void PlanManager::_startAckTimer(AckType_t ack)
{
    // Waiting for one item of a read has its own time-out; the remaining steps share
    // ackTimeoutMsecs unless the caller gives a time.
    _startAckTimer(ack, ack == AckMissionItem ? ackTimeoutMissionItemMsecs : ackTimeoutMsecs);
}

void PlanManager::_startAckTimer(AckType_t ack, int msecs)
{
    _expectedAck = ack;
    // Kept beside the timer so that checkAckTimer can judge the time-out from the clock alone.
    // Starting a running QTimer restarts it, so one deadline replaces the other.
    _ackDeadline = _now() + msecs;
    if (_ackTimerEnabled) {
        _ackTimeoutTimer->start(msecs);
    }
}

void PlanManager::_stopAckTimer()
{
    // Leaves _expectedAck as it is; whoever stops waiting altogether clears that separately.
    _ackTimeoutTimer->stop();
    _ackDeadline = -1;
}

bool PlanManager::_checkForExpectedAck(AckType_t receivedAck)
{
    // A match uses the expectation up: nothing is awaited and no timer runs afterwards. The caller
    // must arm the next step or end the transaction, otherwise the transfer would hang.
    if (receivedAck == _expectedAck) {
        _expectedAck = AckNone;
        _stopAckTimer();
        return true;
    }
    if (_expectedAck != AckNone) {
        // The timer runs on: an unexpected message neither advances nor delays the time-out.
        qCDebug(PlanManagerLog) << QStringLiteral("Out of sequence ack %1 expected:received %2:%3")
                                   .arg(_planTypeString(), ackTypeToString(_expectedAck, _planTypeString()),
                                        ackTypeToString(receivedAck, _planTypeString()));
    }
    return false;
}

QString PlanManager::ackTypeToString(AckType_t ackType, const QString& planTypeString)
{
    switch (ackType) {
    case AckNone:
        return QStringLiteral("No Ack");
    case AckMissionCount:
        return QStringLiteral("MISSION_COUNT");
    case AckMissionItem:
        return QStringLiteral("MISSION_ITEM");
    case AckMissionRequest:
        return QStringLiteral("MISSION_REQUEST");
    case AckGuidedItem:
        return QStringLiteral("Guided Mode Item");
    default:
        qWarning() << QStringLiteral("Fell off end of switch statement %1").arg(planTypeString);
        return QStringLiteral("Vnt Internal Error");
    }
}

// A read step (of a read, or of the check after a refused final resend) that
// went unanswered: asked again, or the end once the retries are spent. A
// check ends as "not known to hold the plan"; a read ends with failureText.
void PlanManager::_retryReadStep(void (PlanManager::*checkStep)(), void (PlanManager::*readStep)(),
                                 const QString& failureText, const char* requestName)
{
    // Tested before the increment, so a step is repeated maxRetryCount + 1 times. With a limit of
    // 2, the time-outs at counts 0, 1 and 2 resend and the one at 3 gives up.
    if (_retryCount > maxRetryCount) {
        // A check that gets no answer ends like one that found a difference, and the vehicle's
        // earlier refusal is what gets reported.
        if (_writeCheck != WriteCheckNone) {
            _endWriteCheck(false);
        } else {
            _sendError(ErrMaxRetries, failureText);
            _endTransaction(false);
        }
        return;
    }
    _retryCount++;
    if (_writeCheck != WriteCheckNone) {
        (this->*checkStep)();
        return;
    }
    qCDebug(PlanManagerLog) << QStringLiteral("Retrying %1 %2 retry Count").arg(_planTypeString(), QLatin1String(requestName)) << _retryCount;
    (this->*readStep)();
}

void PlanManager::_ackTimeout()
{
    // _expectedAck still names the step that went unanswered, which is how the right repeat is
    // found.
    switch (_expectedAck) {
    case AckNone:
        return;
    case AckMissionCount:
        _retryReadStep(&PlanManager::_requestWriteCheckCount, &PlanManager::_requestList,
                       tr("Mission request list failed, maximum retries exceeded."), "REQUEST_LIST");
        return;
    case AckMissionItem:
        _retryReadStep(&PlanManager::_requestWriteCheckItem, &PlanManager::_requestNextMissionItem,
                       tr("Mission read failed, maximum retries exceeded."), "MISSION_REQUEST");
        return;
    case AckMissionRequest:
        // Holds once an item was asked for and the vehicle's last request is younger than
        // writeStallMsecs. A resend does not move that time, so this branch is limited by time and
        // not by maxRetryCount.
        if (_lastMissionRequest >= 0 && _now() - _lastWriteRequestAt < writeStallMsecs) {
            // The item went missing, or the vehicle's next request (or its
            // final ack) did: send the last requested item again, which
            // brings the vehicle's next request or its ack once more.
            _retryCount++;
            // _sendMissionItem is used below instead of _sendWriteItem, because the latter would
            // renew the stall time and the send time as if the vehicle had asked again.
            qCDebug(PlanManagerLog) << QStringLiteral("Resending %1 item").arg(_planTypeString()) << _lastMissionRequest
                                    << "retry Count" << _retryCount;
            // In the form the vehicle takes (its requests come as MISSION_REQUEST_INT
            // whenever it supports the integer items).
            _sendMissionItem(_lastMissionRequest, _vehicleSupportsMissionInt());
            // Cuts the wait to what is left of the stall time. With 600 ms left and a resend wait
            // of 800 ms the timer runs 600 ms, and the next time-out takes one of the failing
            // branches.
            const qint64 stallLeft = writeStallMsecs - (_now() - _lastWriteRequestAt);
            _startAckTimer(AckMissionRequest, static_cast<int>(qMin<qint64>(_itemResendMsecs(), stallLeft)));
        } else if (_itemIndicesToWrite.isEmpty()) {
            // Every item went out but the vehicle never said whether it took the mission.
            _sendError(ErrProtocol, tr("Mission write failed, vehicle failed to send final ack."));
            _endTransaction(false);
        } else if (_itemIndicesToWrite.first() == 0) {
            // Item 0 was never asked for: the count was not heard.
            if (_retryCount > maxRetryCount) {
                _sendError(ErrMaxRetries, tr("Mission write mission count failed, maximum retries exceeded."));
                _endTransaction(false);
            } else {
                // Only the count is sent again. The list of indices is still complete, since an
                // index leaves it when the vehicle asks for that item.
                _retryCount++;
                qCDebug(PlanManagerLog) << QStringLiteral("Retrying %1 MISSION_COUNT retry Count").arg(_planTypeString()) << _retryCount;
                _writeMissionCount();
            }
        } else {
            // The vehicle drives a write: once it stopped asking midway there is nothing to resend.
            _sendError(ErrProtocol, tr("Vehicle did not request all items from ground station: %1")
                                        .arg(ackTypeToString(_expectedAck, _planTypeString())));
            _expectedAck = AckNone;
            _endTransaction(false);
        }
        return;
    case AckMissionClearAll:
        if (_retryCount > maxRetryCount) {
            _sendError(ErrMaxRetries, tr("Mission remove all, maximum retries exceeded."));
            _endTransaction(false);
        } else {
            // _removeAllWorker only repeats the request; the local list and indices were already
            // reset by removeAll.
            _retryCount++;
            qCDebug(PlanManagerLog) << QStringLiteral("Retrying %1 MISSION_CLEAR_ALL retry Count").arg(_planTypeString()) << _retryCount;
            _removeAllWorker();
        }
        return;
    case AckGuidedItem:
    default:
        // A guided target ends at its first time-out, without a repeat.
        _sendError(ErrAckTimeout, tr("Vehicle did not respond to mission item communication: %1")
                                      .arg(ackTypeToString(_expectedAck, _planTypeString())));
        _expectedAck = AckNone;
        _endTransaction(false);
        return;
    }
}

//-----------------------------------------------------------------------------
// Write

void PlanManager::writeMissionItems(const QList<MissionItem*>& missionItems)
{
    if (_vehicle->isOfflineEditingVehicle()) {
        return;
    }
    if (inProgress()) {
        qCDebug(PlanManagerLog) << QStringLiteral("writeMissionItems %1 called while transaction in progress").arg(_planTypeString());
        return;
    }
    // The list this write leaves behind comes from the station itself, so the mark of an earlier
    // outside read must not stay on it.
    _readFollowsOutsideWrite = false;

    // Nothing reaches the vehicle that it could not take as it is: a value
    // clipped or turned into infinity on the way would be flown.
    QString refusal;
    // Count and index are cast to uint16_t for the wire. A longer list would wrap, and 65536 items
    // would be announced as 0.
    if (missionItems.count() > maxItemCount) {
        refusal = tr("Plan not uploaded: %1 items, more than the %2 a vehicle can take").arg(missionItems.count()).arg(maxItemCount);
    }
    // Stops at the first item with a problem, because refusal is then no longer empty.
    for (int i = 0; refusal.isEmpty() && i < missionItems.count(); i++) {
        const QString problem = missionItems[i]->wireProblem();
        if (!problem.isEmpty()) {
            // The item's place in the plan (home is 0), as the plan view numbers it.
            refusal = tr("Plan not uploaded: item %1: %2").arg(i).arg(problem);
        }
    }
    if (!refusal.isEmpty()) {
        // Items the mission controller made stay its own (their parent is the
        // vehicle); the other callers hand theirs over.
        for (MissionItem* item : missionItems) {
            if (item->parent() != _vehicle) {
                delete item;
            }
        }
        // No transaction was opened, so there is no _endTransaction to signal the end.
        // sendComplete(true) is sent here so that a caller waiting for the result gets one.
        _sendError(ErrBadItem, refusal);
        emit sendComplete(true /* error */);
        return;
    }

    _clearAndDeleteWriteMissionItems();

    // A vehicle that does not keep home as item 0 is sent the mission without
    // the plan's home, so every item and every jump target moves down by one.
    const bool skipFirstItem = _planType == MissionPlan && !_homeIsFirstMissionItem();
    // With home, A, B and C in the plan, a vehicle that keeps home gets four items and any other
    // gets A, B and C as 0, 1 and 2. Fence and rally plans have no home item and go out whole.
    const int  firstIndex    = skipFirstItem ? 1 : 0;
    for (int i = firstIndex; i < missionItems.count(); i++) {
        MissionItem* item = missionItems[i];
        // From here the manager owns the item: _endTransaction deletes it after a failure or keeps
        // it in _missionItems after a success.
        item->setParent(this);
        _writeMissionItems.append(item);
        item->setIsCurrentItem(i == firstIndex);
        if (skipFirstItem) {
            // Item and jump target move together: a jump to plan item 3 is sent as a jump to 2,
            // the new number of the same item. _toPlanNumbering turns the target back when a
            // mission is read.
            item->setSequenceNumber(item->sequenceNumber() - 1);
            if (item->command() == cmdDoJump) {
                item->setParam1(static_cast<int>(item->param1()) - 1);
            }
        }
    }

    _writeMissionItemsWorker();
}

void PlanManager::_writeMissionItemsWorker()
{
    // Both writeMissionItems and generateResumeMission arrive here with _writeMissionItems filled
    // in the vehicle's numbering. The -1 says that the vehicle has not asked for an item yet,
    // which _ackTimeout and _lastRequestDetail rely on.
    _lastMissionRequest = -1;
    _lastItemRequested  = false;
    // Sends of the last item and refusals heard after it are counted per write; _endTransaction
    // works out from them how many refusals may still be on their way.
    _lastItemSends         = 0;
    _lastItemRefusalsHeard = 0;
    // A negative value means no sample yet. The link may differ from that of an earlier write, so
    // its measurements are not carried over.
    _roundTripMsecs     = -1;
    _roundTripVariation = 0;
    emit progressPct(0);

    qCDebug(PlanManagerLog) << QStringLiteral("writeMissionItems %1 count:").arg(_planTypeString()) << _writeMissionItems.count();

    // Holds, in ascending order, what the vehicle has not asked for yet. An empty list therefore
    // means that all items were requested, and a leading 0 that the vehicle never began.
    _itemIndicesToWrite.clear();
    for (int i = 0; i < _writeMissionItems.count(); i++) {
        _itemIndicesToWrite.append(i);
    }

    _retryCount = 0;
    _setTransactionInProgress(TransactionWrite);
    // Connected before the count goes out, so that the first request cannot slip past.
    _listenToVehicle();
    _writeMissionCount();
}

void PlanManager::_writeMissionCount()
{
    const int count = _writeMissionItems.count();
    qCDebug(PlanManagerLog) << QStringLiteral("_writeMissionCount %1 count:_retryCount").arg(_planTypeString())
                            << count << _retryCount;
    _sendOnPrimaryLink([&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
        mavlink_msg_mission_count_pack_chan(systemId, componentId, channel, message,
                                            static_cast<uint8_t>(_vehicle->id()), autopilotComponentId,
                                            static_cast<uint16_t>(count), static_cast<uint8_t>(_planType));
    });
    // The vehicle's request for its first item gives the first round-trip sample, measured from
    // here.
    _writeSentAt        = _now();
    _lastWriteRequestAt = _writeSentAt;
    // The vehicle answers a count with a request for an item, or with an ack when it refuses or
    // the plan is empty; _handleMissionAck accepts that ack under the same expectation.
    _startAckTimer(AckMissionRequest);
}

void PlanManager::_handleMissionRequest(const mavlink_message_t& message, bool missionItemInt)
{
    // MISSION_REQUEST and MISSION_REQUEST_INT carry the same fields in the same places.
    mavlink_mission_request_t request;
    mavlink_msg_mission_request_decode(&message, &request);

    // Comes before _checkForExpectedAck: a request for another kind of plan must not use up this
    // write's expectation or stop its timer.
    if (request.mission_type != _planType) {
        qCDebug(PlanManagerLog) << QStringLiteral("_handleMissionRequest %1 Incorrect mission_type received expected:actual")
                                   .arg(_planTypeString()) << _planType << request.mission_type;
        return;
    }
    if (!_checkForExpectedAck(AckMissionRequest)) {
        return;
    }

    const int count = _writeMissionItems.count();
    const int index = request.seq;
    // The sequence number is unsigned on the wire, so only the upper end needs a test. With an
    // empty plan any request is out of range.
    if (index > count - 1) {
        _sendError(ErrRequestRange, tr("Vehicle requested item outside range, count:request %1:%2. Send to Vehicle failed.")
                                        .arg(count).arg(index));
        // The vehicle works from another count than the one announced, so the write ends here
        // instead of sending some other item.
        _endTransaction(false);
        return;
    }
    _sendWriteItem(index, missionItemInt);
}

void PlanManager::_sendWriteItem(int index, bool missionItemInt)
{
    // Reached on a vehicle's request and from _handleMissionAck when the write moves on without
    // one. In both cases the index is already known to be in range and the expectation used up.
    const int count = _writeMissionItems.count();
    if (index == count - 1) {
        // Announced once the vehicle accepts the mission, not now.
        _lastItemRequested = true;
    }
    // Item 3 of 12 reports 0.25. The value 1 comes only from _endTransaction, after the vehicle's
    // answer.
    emit progressPct(static_cast<double>(index) / count);
    const qint64 now = _now();
    if (index != _lastMissionRequest) {
        // The transfer moves on: the next stall gets its own resends. What
        // went out once gives the link's round trip; after a resend it is
        // unknown which send was answered.
        if (_retryCount == 0 && _writeSentAt >= 0) {
            // A count sent at 1000 ms and answered by a request at 1120 ms gives a sample of 120
            // ms.
            _takeRoundTrip(now - _writeSentAt);
        }
        _retryCount = 0;
    }
    // Renewed for a repeated request too: a vehicle that keeps asking for the same item has not
    // stalled.
    _lastWriteRequestAt = now;
    _lastMissionRequest = index;
    // A repeated request is answered like the first. Only the bookkeeping differs, as the index
    // has already left the list.
    if (!_itemIndicesToWrite.removeOne(index)) {
        qCDebug(PlanManagerLog) << QStringLiteral("_handleMissionRequest %1 sequence number requested which has already been sent, sending again:")
                                   .arg(_planTypeString()) << index;
    }

    _sendMissionItem(index, missionItemInt);
    _writeSentAt = now;
    // Uses the wait derived from the link instead of ackTimeoutMsecs, so a lost item is repeated
    // early on a fast link.
    _startAckTimer(AckMissionRequest, _itemResendMsecs());
}

void PlanManager::_takeRoundTrip(qint64 msecs)
{
    // Smoothed as TCP smooths its round trip: an eighth of each sample, a
    // quarter of each deviation.
    const double sample = static_cast<double>(msecs);
    // The first sample is taken whole, with half of it as the deviation: 200 ms gives a mean of
    // 200 and a variation of 100.
    if (_roundTripMsecs < 0) {
        _roundTripMsecs     = sample;
        _roundTripVariation = sample / 2;
    } else {
        // The deviation is measured against the old mean, so it has to be updated before it. After
        // 200 and 100, a sample of 280 gives a variation of 75 + 20 = 95 and a mean of 175 + 35 =
        // 210.
        _roundTripVariation = 0.75 * _roundTripVariation + 0.25 * std::fabs(_roundTripMsecs - sample);
        _roundTripMsecs     = 0.875 * _roundTripMsecs + 0.125 * sample;
    }
}

int PlanManager::_itemResendMsecs() const
{
    // A mean of 210 and a variation of 95 give 210 + 380 = 590 ms, unless itemResendMinMsecs is
    // larger. Before the first sample the minimum itself is used.
    double wait = _roundTripMsecs < 0 ? itemResendMinMsecs
                                      : qMax<double>(itemResendMinMsecs, _roundTripMsecs + 4 * _roundTripVariation);
    // Each resend that brought nothing doubles the wait: a slow or congested
    // link is not flooded.
    for (int i = 0; i < _retryCount && wait < ackTimeoutMsecs; i++) {
        wait *= 2;
    }
    // The last doubling may overshoot, so the result is cut to ackTimeoutMsecs here.
    return static_cast<int>(qBound<double>(itemResendMinMsecs, wait, ackTimeoutMsecs));
}

void PlanManager::_sendMissionItem(int index, bool requestWasInt)
{
    const MissionItem* item = _writeMissionItems[index];
    // ArduPilot vehicles that support the integer form get it even when they ask with
    // MISSION_REQUEST, which spares the coordinates the rounding to floats.
    const bool useInt = requestWasInt || (_vehicle->apmFirmware() && _vehicleSupportsMissionInt());
    // Counts first sends and resends alike. Each send beyond the first may draw a refusal of its
    // own, because the vehicle may already have finished receiving.
    if (index == _writeMissionItems.count() - 1) {
        _lastItemSends++;
    }

    qCDebug(PlanManagerLog) << "_sendMissionItem" << _planTypeString() << "index:int:command" << index << useInt << item->command();

    _sendOnPrimaryLink([&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
        const MissionWire::ItemAddress address{ systemId, componentId, channel, static_cast<uint8_t>(_vehicle->id()),
                                                static_cast<uint8_t>(autopilotComponentId), static_cast<uint8_t>(_planType) };
        // The number on the wire is the position in _writeMissionItems, whatever sequence number
        // the item itself carries.
        MissionWire::packItem(address, *item, static_cast<uint16_t>(index), useInt, message);
    });
}

void PlanManager::_announceUploadAccepted()
{
    const qint64 now = _now();
    // Measured from the last spoken message, not from the last silent one: after an announcement
    // at 5000 ms an upload at 5600 is silent and one at 6100 is spoken.
    if (now - lastUploadAnnouncementMsecs <= announcementSpacingMsecs) {
        return;
    }
    // Set before the audio output is looked up, so the spacing also runs when nothing can be
    // spoken.
    lastUploadAnnouncementMsecs = now;
    VntToolbox* tools = toolbox();
    if (tools && tools->audioOutput()) {
        tools->audioOutput()->say(tr("mission upload success").toLower());
    }
}

//-----------------------------------------------------------------------------
// Read-back of a write whose resent last item was refused

void PlanManager::_startWriteCheck(const QString& refusal)
{
    qCDebug(PlanManagerLog) << QStringLiteral("_startWriteCheck %1 resent last item refused, reading the vehicle's count back:")
                               .arg(_planTypeString()) << refusal;
    // While this is set, counts and items that arrive are compared with the written plan instead
    // of being read into _missionItems, and acks are ignored. The transaction itself remains a
    // write.
    _writeCheck        = WriteCheckCount;
    // Kept because it becomes the reported error if the vehicle turns out not to hold the plan.
    _writeCheckRefusal = refusal;
    // The resends of the write are done; the check gets its full number of repeats.
    _retryCount        = 0;
    _requestWriteCheckCount();
}

void PlanManager::_requestWriteCheckCount()
{
    _writeCheck = WriteCheckCount;
    qCDebug(PlanManagerLog) << QStringLiteral("_requestWriteCheckCount %1 retry:").arg(_planTypeString()) << _retryCount;
    // The same request that opens a read, but _missionItems is left alone: it still holds the plan
    // from before this write, which must survive if the check fails.
    _sendOnPrimaryLink([&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
        mavlink_msg_mission_request_list_pack_chan(systemId, componentId, channel, message,
                                                   static_cast<uint8_t>(_vehicle->id()), autopilotComponentId,
                                                   static_cast<uint8_t>(_planType));
    });
    _startAckTimer(AckMissionCount);
}

void PlanManager::_requestWriteCheckItem()
{
    _writeCheck = WriteCheckItem;
    // Only the last item is fetched. There is at least one, because a check starts only after a
    // resend, and an empty plan has nothing to resend.
    const int seq = _writeMissionItems.count() - 1;
    qCDebug(PlanManagerLog) << QStringLiteral("_requestWriteCheckItem %1 seq:retry").arg(_planTypeString()) << seq << _retryCount;
    const bool useInt = _vehicleSupportsMissionInt();
    _sendOnPrimaryLink([&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
        const auto targetSystem = static_cast<uint8_t>(_vehicle->id());
        if (useInt) {
            mavlink_msg_mission_request_int_pack_chan(systemId, componentId, channel, message, targetSystem,
                                                      autopilotComponentId, static_cast<uint16_t>(seq),
                                                      static_cast<uint8_t>(_planType));
        } else {
            mavlink_msg_mission_request_pack_chan(systemId, componentId, channel, message, targetSystem,
                                                  autopilotComponentId, static_cast<uint16_t>(seq),
                                                  static_cast<uint8_t>(_planType));
        }
    });
    _startAckTimer(AckMissionItem);
}

void PlanManager::_handleWriteCheckCount(int count)
{
    // With 12 items sent and 11 held, the last item did not arrive and the refusal was a real one.
    if (count != _writeMissionItems.count()) {
        qCDebug(PlanManagerLog) << QStringLiteral("_handleWriteCheckCount %1 vehicle holds:sent").arg(_planTypeString())
                                << count << _writeMissionItems.count();
        _endWriteCheck(false);
        return;
    }
    _requestWriteCheckItem();
}

void PlanManager::_handleWriteCheckItem(const mavlink_message_t& message)
{
    const int last = _writeMissionItems.count() - 1;
    // Tested before the expectation is used up, so that a stray item leaves the timer running. An
    // item that arrives while the count is still awaited is dropped here as well.
    if (_writeCheck != WriteCheckItem || mavlink_msg_mission_item_get_seq(&message) != last) {
        // seq sits at the same place in MISSION_ITEM and MISSION_ITEM_INT.
        qCDebug(PlanManagerLog) << QStringLiteral("_handleWriteCheckItem %1 ignoring item").arg(_planTypeString())
                                << mavlink_msg_mission_item_get_seq(&message);
        return;
    }
    if (!_checkForExpectedAck(AckMissionItem)) {
        return;
    }
    // Closes the vehicle's side of the read.
    _sendOnPrimaryLink([&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* ack) {
        mavlink_msg_mission_ack_pack_chan(systemId, componentId, channel, ack,
                                          static_cast<uint8_t>(_vehicle->id()), autopilotComponentId,
                                          resultAccepted, static_cast<uint8_t>(_planType));
    });
    // Equal count and equal last item are taken as proof that the vehicle holds the plan; the
    // items between are not read back.
    _endWriteCheck(_sameAsSentItem(message, last));
}

void PlanManager::_endWriteCheck(bool vehicleHoldsPlan)
{
    qCDebug(PlanManagerLog) << QStringLiteral("_endWriteCheck %1 vehicle holds the plan sent:").arg(_planTypeString())
                            << vehicleHoldsPlan;
    // The plan is in place although the ack was a refusal, so the write ends exactly as an
    // accepted one does.
    if (vehicleHoldsPlan) {
        if (_lastItemRequested) {
            _announceUploadAccepted();
        }
        _endTransaction(true);
    } else {
        // Reports the vehicle's own reason for refusing, not the failure of the check.
        _sendError(ErrVehicle, _writeCheckRefusal);
        _endTransaction(false);
    }
}

bool PlanManager::_sameAsSentItem(const mavlink_message_t& message, int index) const
{
    // What went out, read back the way the vehicle's answer is read.
    mavlink_message_t sentMessage;
    // This message is never sent, so the ids and the channel are left at 0.
    const MissionWire::ItemAddress address{ 0, 0, 0, 0, 0, static_cast<uint8_t>(_planType) };
    // Packing and decoding gives the sent values the same rounding to wire units and the same
    // folded frame numbers as the held ones, so they can be compared directly.
    MissionWire::packItem(address, *_writeMissionItems[index], static_cast<uint16_t>(index), true, &sentMessage);
    const MissionWire::ReceivedItem sent = MissionWire::decodeItem(sentMessage);
    const MissionWire::ReceivedItem held = MissionWire::decodeItem(message);

    // The command and the position tell a plan's item from an older one.
    // Autopilots keep params 1 to 4 in packed forms of their own that do not
    // give every value back, and altitudes in centimetres; a float message
    // carries coordinates to about 7 digits.
    if (held.command != sent.command) {
        return false;
    }
    const bool intMessage = message.msgid == msgIdMissionItemInt;
    const bool scaled     = sent.frame != MissionWire::kFrameMission;
    auto close = [&](double a, double b) {
        // One wire unit is 1e-7 degrees for scaled coordinates and 1 for unscaled values; a float
        // message has no fixed unit. At 47.4 degrees an integer message may differ by 1.5e-7 +
        // 9.5e-6 degrees, about one metre of latitude, which also covers the rounding of a float.
        const double wireStep = intMessage ? (scaled ? 1.0 / MissionWire::kCoordinateScale : 1.0) : 0.0;
        return std::fabs(a - b) <= 1.5 * wireStep + 2e-7 * qMax(1.0, std::fabs(b));
    };
    // Altitudes may differ by a centimetre plus a millionth of the value: 100 m allows 0.0101 m. A
    // NaN on either side makes the comparison fail.
    return close(held.param[4], sent.param[4]) && close(held.param[5], sent.param[5])
        && std::fabs(held.param[6] - sent.param[6]) <= 0.01 + 1e-6 * std::fabs(sent.param[6]);
}

//-----------------------------------------------------------------------------
// Read

void PlanManager::loadFromVehicle()
{
    // An offline editing vehicle is not asked for anything and no signal follows, so callers must
    // not wait for one.
    if (_vehicle->isOfflineEditingVehicle()) {
        return;
    }
    qCDebug(PlanManagerLog) << QStringLiteral("loadFromVehicle %1 read sequence").arg(_planTypeString());

    if (inProgress()) {
        qCDebug(PlanManagerLog) << QStringLiteral("loadFromVehicle %1 called while transaction in progress").arg(_planTypeString());
        return;
    }

    _retryCount = 0;
    // loadAfterOutsideWrite sets the flag again after this call; for an ordinary read it has to be
    // off.
    _readFollowsOutsideWrite = false;
    _setTransactionInProgress(TransactionRead);
    _listenToVehicle();
    _requestList();
}

bool PlanManager::loadAfterOutsideWrite()
{
    if (_vehicle->isOfflineEditingVehicle() || inProgress()) {
        return false;
    }
    loadFromVehicle();
    // Set only now because loadFromVehicle clears the flag. It stays on through the read, so that
    // receivers of newMissionItemsAvailable() can still see it, and is cleared when the next
    // transaction starts.
    _readFollowsOutsideWrite = inProgress();
    return _readFollowsOutsideWrite;
}

void PlanManager::_toPlanNumbering(MissionItem* item) const
{
    // Undoes the shift made by writeMissionItems: a vehicle's jump to 2 becomes a jump to plan
    // item 3. Only the jump target changes here; the item's own sequence number stays as the
    // vehicle gave it.
    if (item->command() == cmdDoJump && _planType == MissionPlan && !_homeIsFirstMissionItem()) {
        item->setParam1(static_cast<int>(item->param1()) + 1);
    }
}

bool PlanManager::takeOutsideRead(const QList<MissionItem*>& items)
{
    // A list from elsewhere must neither replace the items under a running transfer nor arrive
    // before the vehicle's first plan request is done.
    if (_vehicle->isOfflineEditingVehicle() || inProgress() || !_vehicle->initialPlanRequestComplete()) {
        return false;
    }
    qCDebug(PlanManagerLog) << QStringLiteral("takeOutsideRead %1 count").arg(_planTypeString()) << items.count();

    _clearAndDeleteMissionItems();
    for (const MissionItem* item : items) {
        // The caller keeps its items. Only the copies are renumbered and owned here.
        auto* copy = new MissionItem(*item, this);
        _toPlanNumbering(copy);
        _missionItems.append(copy);
    }
    // The end of a read that follows another sender: plans without unsaved
    // edits take the list.
    _readFollowsOutsideWrite = true;
    // The flag is up only while the signal is being delivered, so a receiver has to look at it
    // within its slot and not later.
    emit newMissionItemsAvailable(false);
    _readFollowsOutsideWrite = false;
    return true;
}

void PlanManager::_requestList()
{
    qCDebug(PlanManagerLog) << QStringLiteral("_requestList %1 _planType:_retryCount").arg(_planTypeString())
                            << _planType << _retryCount;

    _itemIndicesToRead.clear();
    // Runs for a repeated request too, so each attempt starts from an empty list and no item can
    // appear twice.
    _clearAndDeleteMissionItems();

    _sendOnPrimaryLink([&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
        mavlink_msg_mission_request_list_pack_chan(systemId, componentId, channel, message,
                                                   static_cast<uint8_t>(_vehicle->id()), autopilotComponentId,
                                                   static_cast<uint8_t>(_planType));
    });
    _startAckTimer(AckMissionCount);
}

void PlanManager::_handleMissionCount(const mavlink_message_t& message)
{
    mavlink_mission_count_t missionCount;
    mavlink_msg_mission_count_decode(&message, &missionCount);

    // Checked first, so that a count for another kind of plan neither ends the wait nor starts
    // item requests here.
    if (missionCount.mission_type != _planType) {
        qCDebug(PlanManagerLog) << QStringLiteral("_handleMissionCount %1 Incorrect mission_type received expected:actual")
                                   .arg(_planTypeString()) << _planType << missionCount.mission_type;
        return;
    }
    if (!_checkForExpectedAck(AckMissionCount)) {
        return;
    }

    // The count arrived, so the repeats spent on it no longer weigh on the next step.
    _retryCount = 0;
    qCDebug(PlanManagerLog) << QStringLiteral("_handleMissionCount %1 count:").arg(_planTypeString()) << missionCount.count;
    // During a check the number is only compared; building a read list from it would lead to a
    // full download.
    if (_writeCheck != WriteCheckNone) {
        _handleWriteCheckCount(missionCount.count);
        return;
    }

    // An empty plan is a successful read without items. It is still acknowledged, which closes the
    // exchange on the vehicle's side.
    if (missionCount.count == 0) {
        _readTransactionComplete();
        return;
    }
    _itemIndicesToRead.clear();
    for (int i = 0; i < missionCount.count; i++) {
        _itemIndicesToRead.append(i);
    }
    // Kept separately as the divisor for the progress, because _itemIndicesToRead shrinks with
    // each item.
    _missionItemCountToRead = missionCount.count;
    _requestNextMissionItem();
}

void PlanManager::_requestNextMissionItem()
{
    if (_itemIndicesToRead.isEmpty()) {
        _sendError(ErrInternal, tr("Internal Error: Call to Vehicle _requestNextMissionItem with no more indices to read"));
        return;
    }

    // An index leaves the list only when its item arrives, so a repeat after a time-out asks for
    // the same item again.
    const int seq = _itemIndicesToRead.first();
    qCDebug(PlanManagerLog) << QStringLiteral("_requestNextMissionItem %1 sequenceNumber:retry").arg(_planTypeString())
                            << seq << _retryCount;

    // The integer form keeps coordinates to 1e-7 degrees. It is requested only from vehicles that
    // report support for it.
    const bool useInt = _vehicleSupportsMissionInt();
    _sendOnPrimaryLink([&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
        const auto targetSystem = static_cast<uint8_t>(_vehicle->id());
        if (useInt) {
            mavlink_msg_mission_request_int_pack_chan(systemId, componentId, channel, message, targetSystem,
                                                      autopilotComponentId, static_cast<uint16_t>(seq),
                                                      static_cast<uint8_t>(_planType));
        } else {
            mavlink_msg_mission_request_pack_chan(systemId, componentId, channel, message, targetSystem,
                                                  autopilotComponentId, static_cast<uint16_t>(seq),
                                                  static_cast<uint8_t>(_planType));
        }
    });
    _startAckTimer(AckMissionItem);
}

void PlanManager::_handleMissionItem(const mavlink_message_t& message, bool missionItemInt)
{
    Q_UNUSED(missionItemInt)
    const MissionWire::ReceivedItem received = MissionWire::decodeItem(message);
    const int    seq = received.seq, command = received.command, frame = received.frame, missionType = received.missionType;
    const bool   autoContinue = received.autoContinue, isCurrentItem = received.current;
    const double param1 = received.param[0], param2 = received.param[1], param3 = received.param[2], param4 = received.param[3];
    const double param5 = received.param[4], param6 = received.param[5], param7 = received.param[6];

    // Items of another plan are never taken into this one.
    if (missionType != _planType) {
        qCDebug(PlanManagerLog) << QStringLiteral("_handleMissionItem %1 Incorrect mission_type received expected:actual")
                                   .arg(_planTypeString()) << _planType << missionType;
        return;
    }

    // Branches off before the expectation is tested, because _handleWriteCheckItem does that
    // itself after comparing the sequence number.
    if (_writeCheck != WriteCheckNone) {
        _handleWriteCheckItem(message);
        return;
    }

    bool ardupilotHomePositionUpdate = false;
    // A mission item 0 that no step is waiting for is taken as a new home position on ArduPilot
    // vehicles; other unexpected items are dropped. During a read that waits for an item, item 0
    // matches the expectation and is handled as a normal item.
    if (!_checkForExpectedAck(AckMissionItem)) {
        if (_vehicle->apmFirmware() && seq == 0 && _planType == MissionPlan) {
            ardupilotHomePositionUpdate = true;
        } else {
            qCDebug(PlanManagerLog) << QStringLiteral("_handleMissionItem %1 dropping spurious item seq:command:current")
                                       .arg(_planTypeString()) << seq << command << isCurrentItem;
            return;
        }
    }

    qCDebug(PlanManagerLog) << QStringLiteral("_handleMissionItem %1 seq:command:current:ardupilotHomePositionUpdate")
                               .arg(_planTypeString()) << seq << command << isCurrentItem << ardupilotHomePositionUpdate;

    if (ardupilotHomePositionUpdate) {
        // Params 5, 6 and 7 are latitude, longitude and altitude. The item lists and the timer of
        // a running transaction stay as they are.
        _vehicle->setHomePosition(QGeoCoordinate(param5, param6, param7));
        return;
    }

    // _checkForExpectedAck knows only that some item was due. If item 3 arrives twice while 4 is
    // awaited, the second copy passes that test and is caught here, since 3 has already left the
    // list.
    if (_itemIndicesToRead.contains(seq)) {
        _itemIndicesToRead.removeOne(seq);

        auto* item = new MissionItem(seq, command, frame, param1, param2, param3, param4, param5, param6, param7,
                                     autoContinue, isCurrentItem, this);
        _toPlanNumbering(item);
        _missionItems.append(item);

        // The last of 12 items reports 11/12; the final 1 comes from _endTransaction.
        emit progressPct(static_cast<double>(seq) / _missionItemCountToRead);
        // Repeats are counted per item, so a long plan on a poor link does not exhaust them in
        // total.
        _retryCount = 0;

        if (_itemIndicesToRead.isEmpty()) {
            _readTransactionComplete();
        } else {
            _requestNextMissionItem();
        }
    } else {
        qCDebug(PlanManagerLog) << QStringLiteral("_handleMissionItem %1 mission item received item index which was not requested, disregrarding:")
                                   .arg(_planTypeString()) << seq;
        // The expectation was used up by the unwanted item, so waiting has to be armed again.
        // Without this the read would stop for good when the wanted item is lost.
        _startAckTimer(AckMissionItem);
    }
}

void PlanManager::_readTransactionComplete()
{
    qCDebug(PlanManagerLog) << "_readTransactionComplete read sequence complete";
    // The read has succeeded whether or not this ack arrives, so nothing waits for an answer to
    // it.
    _sendOnPrimaryLink([&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
        mavlink_msg_mission_ack_pack_chan(systemId, componentId, channel, message,
                                          static_cast<uint8_t>(_vehicle->id()), autopilotComponentId,
                                          resultAccepted, static_cast<uint8_t>(_planType));
    });
    _endTransaction(true);
}

//-----------------------------------------------------------------------------
// Remove all

void PlanManager::removeAll()
{
    if (_vehicle->isOfflineEditingVehicle() || inProgress()) {
        return;
    }

    qCDebug(PlanManagerLog) << QStringLiteral("removeAll %1").arg(_planTypeString());
    _readFollowsOutsideWrite = false;

    // Emptied before the vehicle has agreed. A removal that fails does not bring the items back;
    // another read has to fetch them.
    _clearAndDeleteMissionItems();
    if (_planType == MissionPlan) {
        // Only a mission has a current item, and -1 stands for none. Fence and rally managers
        // leave the indices alone.
        _currentIndex     = -1;
        _lastCurrentIndex = -1;
        emit currentIndexChanged(-1);
        emit lastCurrentIndexChanged(-1);
    }

    _retryCount = 0;
    _setTransactionInProgress(TransactionRemoveAll);
    _removeAllWorker();
}

void PlanManager::_removeAllWorker()
{
    qCDebug(PlanManagerLog) << "_removeAllWorker";
    emit progressPct(0);
    // Called on each repeat; only the first call connects.
    _listenToVehicle();
    _sendOnPrimaryLink([&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
        mavlink_msg_mission_clear_all_pack_chan(systemId, componentId, channel, message,
                                                static_cast<uint8_t>(_vehicle->id()), autopilotComponentId,
                                                static_cast<uint8_t>(_planType));
    });
    _startAckTimer(AckMissionClearAll);
}

//-----------------------------------------------------------------------------
// Acknowledgements and errors

void PlanManager::_handleMissionAck(const mavlink_message_t& message)
{
    mavlink_mission_ack_t missionAck;
    mavlink_msg_mission_ack_decode(&message, &missionAck);

    // Acks name their plan type, and one meant for another plan must not end this transaction.
    if (missionAck.mission_type != _planType) {
        qCDebug(PlanManagerLog) << QStringLiteral("_handleMissionAck %1 Incorrect mission_type received expected:actual")
                                   .arg(_planTypeString()) << _planType << missionAck.mission_type;
        return;
    }
    if (_vehicle->apmFirmware() && missionAck.type == resultInvalidSequence) {
        // The retry count shows that the refused item was a resend, and the last item is left out
        // because nothing follows it. If 4 of 10 items was resent and refused this way, item 5
        // goes out next.
        if (_transactionInProgress == TransactionWrite && _writeCheck == WriteCheckNone && _expectedAck == AckMissionRequest
                && _retryCount > 0 && _lastMissionRequest >= 0 && _lastMissionRequest + 1 < _writeMissionItems.count()) {
            // ArduPilot refuses an item it is not waiting for. Refusing the
            // resent item, it has that item and waits for the next one: its
            // request was lost, and it would ask again only a second later.
            qCDebug(PlanManagerLog) << QStringLiteral("_handleMissionAck %1 resent item refused as out of sequence, sending the next one")
                                       .arg(_planTypeString()) << _lastMissionRequest + 1;
            // Uses up the expectation and stops the timer, as a real request would have done
            // before _sendWriteItem.
            _checkForExpectedAck(AckMissionRequest);
            // The new index resets _retryCount to 0, so a second refusal of the same kind fails
            // the test above and does not skip another item. With no request to follow, the form
            // depends on the vehicle's capability.
            _sendWriteItem(_lastMissionRequest + 1, _vehicleSupportsMissionInt());
            return;
        }
        // ArduPilot sends it spuriously; a transaction that really fails runs into its time-out.
        qCDebug(PlanManagerLog) << "_handleMissionAck ArduPilot sending possibly bogus MAV_MISSION_INVALID_SEQUENCE";
        return;
    }

    if (missionAck.type != resultAccepted) {
        // Refusals that arrive after the last item went out are tallied, so that _endTransaction
        // does not expect the same ones again later.
        if (_transactionInProgress == TransactionWrite && _lastItemSends > 0) {
            _lastItemRefusalsHeard++;
        } else if (_strayRefusals > 0 && _now() <= _strayRefusalsUntil) {
            // A refusal left over from the previous write would otherwise fail a read or a new
            // write started right after it. Each one expected is swallowed once, and only within
            // the time window.
            _strayRefusals--;
            qCDebug(PlanManagerLog) << QStringLiteral("_handleMissionAck %1 ignoring the refusal of a resent copy of the last written item, type:")
                                       .arg(_planTypeString()) << missionAck.type;
            return;
        }
    }

    if (_writeCheck != WriteCheckNone) {
        // A late answer to an earlier resend; the read-back decides.
        qCDebug(PlanManagerLog) << QStringLiteral("_handleMissionAck %1 ignored while reading back a write, type:").arg(_planTypeString())
                                << missionAck.type;
        return;
    }

    // Passing the expectation to its own check always matches, which clears it and stops the
    // timer. The saved copy then tells which step the ack belongs to.
    const AckType_t savedExpectedAck = _expectedAck;
    _checkForExpectedAck(savedExpectedAck);
    // Built before _endTransaction, because the text describes the last requested item and that
    // item is deleted when a write fails.
    const QString resultText = _missionResultToString(missionAck.type);
    qCDebug(PlanManagerLog) << QStringLiteral("_handleMissionAck %1 type:").arg(_planTypeString()) << resultText;

    switch (savedExpectedAck) {
    case AckNone:
        qCDebug(PlanManagerLog) << QStringLiteral("Vehicle sent unexpected MISSION_ACK message, error: %1").arg(resultText);
        break;
    // A read expects a count or an item here, so an ack of whatever type means the vehicle will
    // not deliver, and the read fails.
    case AckMissionCount:
    case AckMissionItem:
        _sendError(ErrVehicle, resultText);
        _endTransaction(false);
        break;
    case AckMissionRequest:
        // Acceptance counts only after the vehicle has asked for all items; an ack that comes
        // earlier ends the write as failed, whatever its type.
        if (missionAck.type == resultAccepted && _itemIndicesToWrite.isEmpty()) {
            qCDebug(PlanManagerLog) << QStringLiteral("_handleMissionAck write sequence complete %1").arg(_planTypeString());
            // Not set when an empty plan was written, so such an upload succeeds silently.
            if (_lastItemRequested) {
                _announceUploadAccepted();
            }
            _endTransaction(true);
        } else if (_itemIndicesToWrite.isEmpty() && _lastMissionRequest == _writeMissionItems.count() - 1 && _retryCount > 0) {
            // The last item went out again because neither the vehicle's
            // acceptance nor its refusal arrived: this refusal may only say
            // that the vehicle has finished receiving.
            _startWriteCheck(resultText);
        } else {
            // Without a resend of the last item the refusal can only concern the transfer itself,
            // so there is nothing to check.
            _sendError(ErrVehicle, resultText);
            _endTransaction(false);
        }
        break;
    case AckMissionClearAll:
        if (missionAck.type != resultAccepted) {
            _sendError(ErrVehicle, tr("Vehicle remove all failed. Error: %1").arg(resultText));
        }
        // The local list was emptied by removeAll, so success and failure differ only in the error
        // and the flag of removeAllComplete().
        _endTransaction(missionAck.type == resultAccepted);
        break;
    case AckGuidedItem:
        if (missionAck.type == resultAccepted) {
            qCDebug(PlanManagerLog) << QStringLiteral("_handleMissionAck %1 guided mode item accepted").arg(_planTypeString());
            // The second argument keeps _endTransaction away from the item lists, the indices and
            // sendComplete(), because no plan was written.
            _endTransaction(true, true);
        } else {
            // The second placeholder has nothing to say: filled empty so that it never shows.
            _sendError(ErrVehicle, tr("Vehicle returned error: %1. %2Vehicle did not accept guided item.")
                                       .arg(resultText, QString()));
            _endTransaction(false, true);
        }
        break;
    }
}

QString PlanManager::missionResultText(int result)
{
    switch (result) {
    case 0:  return tr("Mission accepted.");
    case 1:  return tr("Unspecified error.");
    case 2:  return tr("Coordinate frame is not supported.");
    case 3:  return tr("Command is not supported.");
    case 4:  return tr("Mission item exceeds storage space.");
    case 5:  return tr("One of the parameters has an invalid value.");
    case 6:  return tr("Param 1 invalid value.");
    case 7:  return tr("Param 2 invalid value.");
    case 8:  return tr("Param 3 invalid value.");
    case 9:  return tr("Param 4 invalid value.");
    case 10: return tr("Param 5 invalid value.");
    case 11: return tr("Param 6 invalid value.");
    case 12: return tr("Param 7 invalid value.");
    case 13: return tr("Received mission item out of sequence.");
    case 14: return tr("Not accepting any mission commands.");
    default: return tr("Unknown error: %1.").arg(result);
    }
}

QString PlanManager::_missionResultToString(int result) const
{
    // Only logged; the text for such a number still comes from the default case of
    // missionResultText.
    if (result < 0 || result > 14) {
        qWarning() << QStringLiteral("Fell off end of switch statement %1 %2").arg(_planTypeString()).arg(result);
    }
    QString text = missionResultText(result);

    const QString detail = _lastRequestDetail(result);
    if (!detail.isEmpty()) {
        text += QLatin1Char(' ') + detail;
    }
    return text;
}

QString PlanManager::_lastRequestDetail(int result) const
{
    // Outside a write _writeMissionItems is empty, so an old _lastMissionRequest fails the range
    // test and errors of a read carry no item detail.
    if (_lastMissionRequest < 0 || _lastMissionRequest >= _writeMissionItems.count()) {
        return QString();
    }
    const MissionItem* item = _writeMissionItems[_lastMissionRequest];
    const QString commandName = _missionCommandTree ? _missionCommandTree->friendlyName(item->command())
                                                    : QStringLiteral("MAV_CMD(%1)").arg(item->command());
    // This is the number used on the wire. For a vehicle that does not keep home, plan item 5 is
    // shown as #4.
    QString detail = tr("Item #%1 Command: %2").arg(_lastMissionRequest).arg(commandName);

    // Prints the fewest digits that give back the same double, so 0.1 shows as 0.1 and a
    // coordinate is not cut short.
    auto value = [](double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); };
    QString postfix;
    // Results 6 to 12 blame params 1 to 7, so the number of the param is the result minus 5.
    // Result 2 blames the frame; for the rest the item and its command suffice.
    switch (result) {
    case 2:  postfix = tr("Frame: %1").arg(item->frame()); break;
    case 6:  postfix = tr("Value: %1").arg(value(item->param1())); break;
    case 7:  postfix = tr("Value: %1").arg(value(item->param2())); break;
    case 8:  postfix = tr("Value: %1").arg(value(item->param3())); break;
    case 9:  postfix = tr("Value: %1").arg(value(item->param4())); break;
    case 10: postfix = tr("Value: %1").arg(value(item->param5())); break;
    case 11: postfix = tr("Value: %1").arg(value(item->param6())); break;
    case 12: postfix = tr("Value: %1").arg(value(item->param7())); break;
    default: break;
    }
    if (!postfix.isEmpty()) {
        detail += QLatin1Char(' ') + postfix;
    }
    return detail;
}

void PlanManager::_sendError(ErrorCode_t errorCode, const QString& errorMsg)
{
    qCDebug(PlanManagerLog) << QStringLiteral("Sending error - _planTypeString(%1) errorCode(%2) errorMsg(%4)")
                               .arg(_planTypeString()).arg(errorCode).arg(errorMsg);
    // Failing transfers call this before _endTransaction, so a slot called directly still finds
    // inProgress() true and cannot start the next transfer from here.
    emit error(errorCode, errorMsg);
}

//-----------------------------------------------------------------------------
// End of a transaction

void PlanManager::_endTransaction(bool success, bool guidedItem)
{
    emit progressPct(1);

    // From here on late answers no longer reach the handlers, until another transaction connects
    // again.
    _stopListening();
    _expectedAck = AckNone;
    _stopAckTimer();
    _writeCheck = WriteCheckNone;
    // _writeCheckRefusal has already been passed to _sendError by _endWriteCheck, so it can go.
    _writeCheckRefusal.clear();
    _itemIndicesToRead.clear();
    _itemIndicesToWrite.clear();

    // Saved because the next call resets the type, while the switch still has to know what ended.
    const TransactionType_t endedTransaction = _transactionInProgress;
    _setTransactionInProgress(TransactionNone);

    switch (endedTransaction) {
    case TransactionRead:
        if (!success) {
            // Nothing half-read is kept.
            _clearAndDeleteMissionItems();
        }
        // Sent after a failed read as well; receivers then find an empty list.
        emit newMissionItemsAvailable(false);
        break;
    case TransactionWrite:
        // An accepted or refused guided target ends with inProgressChanged() alone; a refusal has
        // already sent its error.
        if (guidedItem) {
            break;
        }
        if (success) {
            // One send belongs to the acceptance, and refusals already heard will not come again.
            // With three sends and one refusal heard, 3 - 1 - 1 = 1 refusal may still arrive and
            // is to be ignored.
            _strayRefusals      = qMax(0, _lastItemSends - 1 - _lastItemRefusalsHeard);
            _strayRefusalsUntil = _now() + strayRefusalWindowMsecs;
            // The old indices point into the mission that was just replaced.
            if (_planType == MissionPlan) {
                _currentIndex     = -1;
                _lastCurrentIndex = -1;
                emit currentIndexChanged(-1);
                emit lastCurrentIndexChanged(-1);
            }
            // The written items become the known plan without reading them back, so after a write
            // _missionItems is in the vehicle's numbering.
            _clearAndDeleteMissionItems();
            _missionItems = _writeMissionItems;
            // Drops only the pointers. If they stayed, the next _clearAndDeleteWriteMissionItems
            // would delete items that _missionItems now holds.
            _writeMissionItems.clear();
        } else {
            // _missionItems is not touched, so the plan known before the failed write remains.
            _clearAndDeleteWriteMissionItems();
        }
        emit sendComplete(!success);
        break;
    case TransactionRemoveAll:
        emit removeAllComplete(!success);
        break;
    case TransactionNone:
        break;
    }

    if (_resumeMission) {
        // Cleared before the signal, so that a slot which starts another resume upload does not
        // have its own flag wiped.
        _resumeMission = false;
        if (success) {
            emit resumeMissionReady();
        } else {
            emit resumeMissionUploadFail();
        }
    }
}

void PlanManager::_setTransactionInProgress(TransactionType_t type)
{
    // Signals real changes only. The type is stored before the signal, so a slot that calls
    // inProgress() gets the new state.
    if (_transactionInProgress != type) {
        qCDebug(PlanManagerLog) << "_setTransactionInProgress" << _planTypeString() << type;
        _transactionInProgress = type;
        emit inProgressChanged(inProgress());
    }
}

void PlanManager::_clearAndDeleteMissionItems()
{
    // The member list is emptied before the items are destroyed, so code that runs during the
    // deletion finds no dangling pointers in it.
    const QList<MissionItem*> items = _missionItems;
    _missionItems.clear();
    qDeleteAll(items);
}

void PlanManager::_clearAndDeleteWriteMissionItems()
{
    // Same order as for _missionItems. The pointers must not be shared with that list when this
    // runs, which is why a successful write clears them first.
    const QList<MissionItem*> items = _writeMissionItems;
    _writeMissionItems.clear();
    qDeleteAll(items);
}
