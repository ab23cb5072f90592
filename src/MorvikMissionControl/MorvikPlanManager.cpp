#include "MorvikPlanManager.h"

#include "FirmwarePlugin.h"
#include "GeoFenceManager.h"
#include "MAVLinkProtocol.h"
#include "MissionItem.h"
#include "MissionManager.h"
#include "MissionWire.h"
#include "MorvikGeoFenceMission.h"
#include "MorvikMessages.h"
#include "MorvikMission.h"
#include "MorvikMissionController.h"
#include "MultiVehicleManager.h"
#include "PlanManager.h"
#include "Vehicle.h"
#include "VntApplication.h"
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

#include <QTimer>

Q_LOGGING_CATEGORY(MorvikPlanManagerLog, "MorvikPlanManagerLog")

namespace {

constexpr uint32_t kMsgMissionItem       = 39;
constexpr uint32_t kMsgMissionRequest    = 40;
constexpr uint32_t kMsgMissionCount      = 44;
constexpr uint32_t kMsgMissionAck        = 47;
constexpr uint32_t kMsgMissionRequestInt = 51;
constexpr uint32_t kMsgMissionItemInt    = 73;

constexpr int     kPlanFences        = 1;
constexpr uint8_t kResultAccepted    = 0;    // MAV_MISSION_ACCEPTED
constexpr uint8_t kResultDenied      = 13;   // as ArduPilot sends it spuriously
constexpr int     kFirstFenceCommand = 5001;
constexpr int     kLastFenceCommand  = 5004;
// A message addressed to every component of the station.
constexpr uint8_t kAnyComponent      = 0;

bool isFenceCommand(int command)
{
    return command >= kFirstFenceCommand && command <= kLastFenceCommand;
}

// Progress in percent of item seq of count; a one-item transfer is complete at once.
double transferProgress(int seq, int count)
{
    return count > 1 ? double(seq) / double(count - 1) * 100.0 : 100.0;
}

} // namespace

MorvikPlanManager::MorvikPlanManager(QObject* controller)
    : QObject(controller)
    , _controller(qobject_cast<MorvikMissionController*>(controller))
    , _ackTimer(new QTimer(this))
    , _successTimer(new QTimer(this))
    , _clock(MissionWire::processClock)
{
    _ackTimer->setSingleShot(true);
    _successTimer->setSingleShot(true);
    _successTimer->setInterval(kSuccessDelayMsecs);
    connect(_ackTimer, &QTimer::timeout, this, [this]() {
        _ackDeadline = -1;
        ackTimeout();
    });
    connect(_successTimer, &QTimer::timeout, this, [this]() {
        _successDeadline = -1;
        missionUploadSuccessSlot();
    });
}

MorvikPlanManager::~MorvikPlanManager()
{
    _detach();
    qDeleteAll(_itemsToSend);
}

// ---------------------------------------------------------------------------
// Properties and the clock

void MorvikPlanManager::setProgress(double progress)
{
    if (progress != _progress) {
        _progress = progress;
        emit progressChanged();
    }
}

void MorvikPlanManager::setPlanType(int planType)
{
    if (planType != _planType) {
        _planType = planType;
        emit planTypeChanged();
    }
}

void MorvikPlanManager::setIsInUploadProgress(bool inProgress)
{
    if (inProgress != _isInUploadProgress) {
        _isInUploadProgress = inProgress;
        emit isInUploadProgressChanged();
    }
}

void MorvikPlanManager::setClock(std::function<qint64()> clock)
{
    _clock = clock ? std::move(clock) : std::function<qint64()>(MissionWire::processClock);
}

void MorvikPlanManager::setTimersEnabled(bool enabled)
{
    _timersEnabled = enabled;
    if (!enabled) {
        _ackTimer->stop();
        _successTimer->stop();
    }
}

void MorvikPlanManager::checkTimers()
{
    const qint64 now = _clock();
    if (_ackDeadline >= 0 && now >= _ackDeadline) {
        _ackDeadline = -1;
        _ackTimer->stop();
        ackTimeout();
    }
    if (_successDeadline >= 0 && now >= _successDeadline) {
        _successDeadline = -1;
        _successTimer->stop();
        missionUploadSuccessSlot();
    }
}

void MorvikPlanManager::_arm(TransferState state, int msecs)
{
    _state = state;
    _ackDeadline = _clock() + msecs;
    if (_timersEnabled) {
        _ackTimer->start(msecs);
    }
}

void MorvikPlanManager::_stopAckTimer()
{
    _ackDeadline = -1;
    _ackTimer->stop();
}

// ---------------------------------------------------------------------------
// The vehicle

Vehicle* MorvikPlanManager::_activeVehicle() const
{
    VntApplication* app = vntApp();
    MultiVehicleManager* vehicles = app && app->toolbox() ? app->toolbox()->multiVehicleManager() : nullptr;
    Vehicle* vehicle = vehicles ? vehicles->activeVehicle() : nullptr;
    return vehicle && !vehicle->isOfflineEditingVehicle() ? vehicle : nullptr;
}

void MorvikPlanManager::_attach(Vehicle* vehicle)
{
    if (_attachedVehicle == vehicle) {
        return;
    }
    _detach();
    _attachedVehicle = vehicle;
    connect(vehicle, &Vehicle::mavlinkMessageReceived, this, &MorvikPlanManager::mavlinkMessageReceived);
}

void MorvikPlanManager::_detach()
{
    // From the vehicle attached to, whichever is active now.
    if (_attachedVehicle) {
        disconnect(_attachedVehicle.data(), &Vehicle::mavlinkMessageReceived, this, &MorvikPlanManager::mavlinkMessageReceived);
    }
    _attachedVehicle.clear();
}

void MorvikPlanManager::_send(const std::function<void(uint8_t, uint8_t, uint8_t, mavlink_message_t*)>& packer)
{
    Vehicle* vehicle = _attachedVehicle ? _attachedVehicle.data() : _activeVehicle();
    if (!MissionWire::sendOnPrimaryLink(vehicle, packer)) {
        qCDebug(MorvikPlanManagerLog) << "No primary link: nothing sent, the time-out runs its course";
    }
}

void MorvikPlanManager::_announce(const QString& text)
{
    MorvikMessages::say(text);
    MorvikMessages::showIndicator(kResultMessageMsecs, text);
}

void MorvikPlanManager::_uploadFailed(const QString& reason)
{
    _finalAckAwaited = false;
    _successTimer->stop();
    _successDeadline = -1;
    const QString text = _planType == kPlanFences ? tr("fence upload failed: %1").arg(reason)
                                                  : tr("mission upload failed: %1").arg(reason);
    qCDebug(MorvikPlanManagerLog) << text;
    _announce(text);
}

bool MorvikPlanManager::_addressedToUs(const mavlink_message_t& message) const
{
    if (!_attachedVehicle || message.sysid != _attachedVehicle->id() || message.compid != kTargetComponent) {
        return false;
    }
    uint8_t targetSystem = 0;
    uint8_t targetComponent = 0;
    switch (message.msgid) {
    case kMsgMissionItem:
        targetSystem = mavlink_msg_mission_item_get_target_system(&message);
        targetComponent = mavlink_msg_mission_item_get_target_component(&message);
        break;
    case kMsgMissionItemInt:
        targetSystem = mavlink_msg_mission_item_int_get_target_system(&message);
        targetComponent = mavlink_msg_mission_item_int_get_target_component(&message);
        break;
    case kMsgMissionRequest:
        targetSystem = mavlink_msg_mission_request_get_target_system(&message);
        targetComponent = mavlink_msg_mission_request_get_target_component(&message);
        break;
    case kMsgMissionRequestInt:
        targetSystem = mavlink_msg_mission_request_int_get_target_system(&message);
        targetComponent = mavlink_msg_mission_request_int_get_target_component(&message);
        break;
    case kMsgMissionCount:
        targetSystem = mavlink_msg_mission_count_get_target_system(&message);
        targetComponent = mavlink_msg_mission_count_get_target_component(&message);
        break;
    case kMsgMissionAck:
        targetSystem = mavlink_msg_mission_ack_get_target_system(&message);
        targetComponent = mavlink_msg_mission_ack_get_target_component(&message);
        break;
    default:
        return false;
    }
    VntApplication* app = vntApp();
    MAVLinkProtocol* protocol = app && app->toolbox() ? app->toolbox()->mavlinkProtocol() : nullptr;
    const int ourSystem = protocol ? protocol->getSystemId() : -1;
    return targetSystem == ourSystem
        && (targetComponent == MAVLinkProtocol::componentIdValue || targetComponent == kAnyComponent);
}

void MorvikPlanManager::mavlinkMessageReceived(const mavlink_message_t& message)
{
    switch (message.msgid) {
    case kMsgMissionItem:
    case kMsgMissionItemInt:
    case kMsgMissionRequest:
    case kMsgMissionRequestInt:
    case kMsgMissionCount:
    case kMsgMissionAck:
        break;
    default:
        return;
    }
    if (!_addressedToUs(message)) {
        qCDebug(MorvikPlanManagerLog) << "Ignored mission message" << message.msgid << "from" << message.sysid
                                      << message.compid << "not addressed to this station";
        return;
    }
    switch (message.msgid) {
    case kMsgMissionItem:
    case kMsgMissionItemInt:
        _handleItem(message);
        break;
    case kMsgMissionRequest:
    case kMsgMissionRequestInt:
        _handleRequest(message);
        break;
    case kMsgMissionCount:
        _handleCount(message);
        break;
    case kMsgMissionAck:
        handleMissionAck(message);
        break;
    }
}

// ---------------------------------------------------------------------------
// Upload

void MorvikPlanManager::writeMissionItems(QList<MissionItem*> items, int planType)
{
    Vehicle* vehicle = _activeVehicle();
    if (!vehicle) {
        return;
    }
    // Copies: the caller's list may be rebuilt (or its mission deleted) while
    // the vehicle still asks for items.
    qDeleteAll(_itemsToSend);
    _itemsToSend.clear();
    for (const MissionItem* item : qAsConst(items)) {
        _itemsToSend.append(new MissionItem(*item, this));
    }
    _planType = planType;
    _progress = 0;
    emit progressChanged();
    _resendCount = 0;
    // A sequence number left from an earlier upload must not end this one.
    _lastRequestedSeq = 0;
    _finalAckAwaited = false;
    _successTimer->stop();
    _successDeadline = -1;
    _attach(vehicle);

    _sendCount();
    _arm(StateUploading, kLongAckMsecs);

    if (_controller && _planType != kPlanFences) {
        MorvikMission* mission = _controller->currentMission();
        if (mission && mission->missionType() != MorvikMission::FenceType) {
            _uploadedMissionName = mission->name();
        }
        _controller->noteUploadedMissionName(QString());
    }
}

void MorvikPlanManager::_sendCount()
{
    const auto count = static_cast<uint16_t>(_itemsToSend.count());
    const auto type = static_cast<uint8_t>(_planType);
    _send([&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
        const auto target = static_cast<uint8_t>(_attachedVehicle->id());
        mavlink_msg_mission_count_pack_chan(systemId, componentId, channel, message, target, kTargetComponent, count, type);
    });
}

void MorvikPlanManager::_handleRequest(const mavlink_message_t& message)
{
    const bool requestInt = message.msgid == kMsgMissionRequestInt;
    uint16_t seq = 0;
    uint8_t missionType = 0;
    if (requestInt) {
        mavlink_mission_request_int_t request;
        mavlink_msg_mission_request_int_decode(&message, &request);
        seq = request.seq;
        missionType = request.mission_type;
    } else {
        mavlink_mission_request_t request;
        mavlink_msg_mission_request_decode(&message, &request);
        seq = request.seq;
        missionType = request.mission_type;
    }
    _lastRequestedSeq = seq;
    const int count = _itemsToSend.count();
    if (missionType != _planType || seq > count - 1 || _state != StateUploading) {
        qCDebug(MorvikPlanManagerLog) << "Item request ignored: seq" << seq << "type" << missionType << "state" << _state;
        return;
    }

    _progress = transferProgress(seq, count);
    emit progressChanged();
    _isInUploadProgress = true;
    emit isInUploadProgressChanged();

    Vehicle* vehicle = _attachedVehicle.data();
    const bool useInt = requestInt || (MissionWire::supportsMissionInt(vehicle) && vehicle->apmFirmware());
    const MissionItem* item = _itemsToSend[seq];
    _send([&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* out) {
        const MissionWire::ItemAddress address{ systemId, componentId, channel, static_cast<uint8_t>(vehicle->id()),
                                                static_cast<uint8_t>(kTargetComponent), static_cast<uint8_t>(_planType) };
        MissionWire::packItem(address, *item, seq, useInt, out);
    });

    // After the last item the vehicle's MISSION_ACK is awaited just as long.
    _finalAckAwaited = seq == count - 1;
    _arm(StateUploading, kLongAckMsecs);
}

void MorvikPlanManager::missionUploadSuccessSlot()
{
    _announce(_planType == kPlanFences ? tr("fence upload success") : tr("mission upload success"));
    Vehicle* vehicle = _attachedVehicle.data();
    if (_progress >= 100 && attached()) {
        _detach();
    }
    // The views that draw the vehicle's plan read what it holds now.
    if (_controller && vehicle) {
        _controller->showVehiclePlan(vehicle, _planType);
    }
}

// ---------------------------------------------------------------------------
// Download

void MorvikPlanManager::requestMissionList()
{
    Vehicle* vehicle = _activeVehicle();
    if (!vehicle) {
        return;
    }
    _attach(vehicle);
    _receivedItems.clear();
    _resendCount = 0;
    _finalAckAwaited = false;
    _sendRequestList();
    _arm(StateListRequested, kShortAckMsecs);
}

void MorvikPlanManager::_sendRequestList()
{
    const auto type = static_cast<uint8_t>(_planType);
    _send([&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
        const auto target = static_cast<uint8_t>(_attachedVehicle->id());
        mavlink_msg_mission_request_list_pack_chan(systemId, componentId, channel, message, target, kTargetComponent, type);
    });
}

void MorvikPlanManager::_handleCount(const mavlink_message_t& message)
{
    mavlink_mission_count_t count;
    mavlink_msg_mission_count_decode(&message, &count);
    if (count.mission_type != _planType || _state != StateListRequested) {
        return;
    }
    _state = StateIdle;
    _stopAckTimer();
    _resendCount = 0;
    _pendingSeqs.clear();
    for (int seq = 0; seq < count.count; seq++) {
        _pendingSeqs.append(seq);
    }
    _expectedCount = count.count;
    if (count.count > 0) {
        _requestFirstPending();
    } else {
        _downloadFinished(true);
    }
}

void MorvikPlanManager::_requestFirstPending()
{
    if (_pendingSeqs.isEmpty()) {
        return;
    }
    const auto seq = static_cast<uint16_t>(_pendingSeqs.first());
    const auto type = static_cast<uint8_t>(_planType);
    const bool useInt = MissionWire::supportsMissionInt(_attachedVehicle.data());
    _send([&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
        const auto target = static_cast<uint8_t>(_attachedVehicle->id());
        if (useInt) {
            mavlink_msg_mission_request_int_pack_chan(systemId, componentId, channel, message, target, kTargetComponent, seq, type);
        } else {
            mavlink_msg_mission_request_pack_chan(systemId, componentId, channel, message, target, kTargetComponent, seq, type);
        }
    });
    _arm(StateItemRequested, kShortAckMsecs);
}

void MorvikPlanManager::_handleItem(const mavlink_message_t& message)
{
    const MissionWire::ReceivedItem received = MissionWire::decodeItem(message);
    // Routed by command: the item's own mission_type is not consulted.
    const bool forUs = isFenceCommand(received.command) ? _planType == kPlanFences : _planType != kPlanFences;
    if (!forUs || _state != StateItemRequested) {
        return;
    }
    _state = StateIdle;
    _stopAckTimer();

    if (!_pendingSeqs.contains(received.seq)) {
        // Not the item asked for: asked again after the short time-out.
        _arm(StateItemRequested, kShortAckMsecs);
        return;
    }
    _pendingSeqs.removeOne(received.seq);
    // In the order of the vehicle's list, however the items arrive: another
    // reader of the same list (the vehicle's own plan manager) may have an
    // item answered that this manager has not asked for yet.
    int at = _receivedItems.count();
    while (at > 0 && _receivedItems[at - 1]->sequenceNumber() > received.seq) {
        at--;
    }
    _receivedItems.insert(at, MissionWire::toMissionItem(received, this));

    _progress = transferProgress(received.seq, _expectedCount);
    emit progressChanged();
    _isInUploadProgress = false;
    emit isInUploadProgressChanged();
    _resendCount = 0;

    if (!_pendingSeqs.isEmpty()) {
        _requestFirstPending();
    } else {
        _downloadFinished(false);
    }
}

void MorvikPlanManager::_downloadFinished(bool empty)
{
    const bool fences = _planType == kPlanFences;
    if (empty) {
        _announce(fences ? tr("fence download success, is empty") : tr("mission download success, is empty"));
    } else {
        _announce(fences ? tr("fence download success") : tr("mission download success"));
    }
    // Done with the vehicle before the controller rebuilds the mission (which
    // may wait in nested event loops).
    Vehicle* vehicle = _attachedVehicle.data();
    _detach();
    const QList<MissionItem*> items = _receivedItems;
    _handToVehiclePlan(vehicle, items);
    if (_controller) {
        if (fences) {
            _controller->createFenceFromVehicle(items);
        } else {
            _controller->createMissionFromVehicle(items);
        }
    }
}

void MorvikPlanManager::_handToVehiclePlan(Vehicle* vehicle, const QList<MissionItem*>& items)
{
    if (!vehicle) {
        return;
    }
    PlanManager* manager = _planType == kPlanFences ? static_cast<PlanManager*>(vehicle->geoFenceManager())
                                                    : static_cast<PlanManager*>(vehicle->missionManager());
    // Refused while that manager transfers itself, or before its first read:
    // the end of that transfer brings the vehicle's list all the same.
    if (manager && !manager->takeOutsideRead(items)) {
        qCDebug(MorvikPlanManagerLog) << "The vehicle's own plan manager is busy: it reads the list itself";
    }
}

// ---------------------------------------------------------------------------
// Clear

void MorvikPlanManager::removeAll()
{
    _deleteReceivedItems();
    Vehicle* vehicle = _activeVehicle();
    if (!vehicle) {
        return;
    }
    _attach(vehicle);
    _resendCount = 0;
    _finalAckAwaited = false;
    _sendClearAll();
    _arm(StateClearRequested, kShortAckMsecs);
}

void MorvikPlanManager::_sendClearAll()
{
    const auto type = static_cast<uint8_t>(_planType);
    _send([&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
        const auto target = static_cast<uint8_t>(_attachedVehicle->id());
        mavlink_msg_mission_clear_all_pack_chan(systemId, componentId, channel, message, target, kTargetComponent, type);
    });
}

void MorvikPlanManager::_deleteReceivedItems()
{
    const QList<MissionItem*> items = _receivedItems;
    _receivedItems.clear();
    qDeleteAll(items);
}

// ---------------------------------------------------------------------------
// Acknowledgements and time-outs

void MorvikPlanManager::handleMissionAck(const mavlink_message_t& message)
{
    mavlink_mission_ack_t ack;
    mavlink_msg_mission_ack_decode(&message, &ack);
    Vehicle* vehicle = _attachedVehicle.data();
    if (ack.mission_type != _planType || !vehicle || (vehicle->apmFirmware() && ack.type == kResultDenied)) {
        return;
    }

    const TransferState previous = _state;
    _state = StateIdle;
    _stopAckTimer();

    if (previous == StateUploading) {
        const int count = _itemsToSend.count();
        if (ack.type != kResultAccepted) {
            qCDebug(MorvikPlanManagerLog) << "AckMissionRequest ACK ERROR" << ack.type;
            _uploadFailed(PlanManager::missionResultText(ack.type));
            return;
        }
        if (_lastRequestedSeq != count - 1 || !_finalAckAwaited) {
            qCDebug(MorvikPlanManagerLog) << "MISSION_REQUEST seq is not completed: " << _lastRequestedSeq;
            _uploadFailed(PlanManager::missionResultText(ack.type));
            return;
        }
        _finalAckAwaited = false;
        if (_controller && _planType != kPlanFences) {
            _controller->missionUploadAccepted(_uploadedMissionName);
        }
        _successDeadline = _clock() + kSuccessDelayMsecs;
        if (_timersEnabled) {
            _successTimer->start();
        }
    } else if (previous == StateClearRequested && ack.type == kResultAccepted) {
        const bool fences = _planType == kPlanFences;
        _announce(fences ? tr("fence clear success") : tr("mission clear success"));
        _detach();
        // What a vehicle keeps after a clear is its own (ArduPilot its home):
        // its own plan manager reads it.
        if (_controller) {
            _controller->showVehiclePlan(vehicle, _planType);
        }
        if (_controller) {
            if (fences) {
                _controller->createFenceFromVehicle(_receivedItems);
            } else {
                _controller->createMissionFromVehicle(_receivedItems);
                _controller->noteUploadedMissionName(QString());
            }
        }
    }
}

void MorvikPlanManager::ackTimeout()
{
    const bool resend = _resendCount <= kMaxResends;
    switch (_state) {
    case StateIdle:
        break;
    case StateListRequested:
        if (resend) {
            _resendCount++;
            _sendRequestList();
            _arm(StateListRequested, kShortAckMsecs);
        } else {
            qCDebug(MorvikPlanManagerLog) << "MorvikPlanManager Vehicle did not respond to MISSION_REQUEST_LIST!!!!";
        }
        break;
    case StateItemRequested:
        if (resend) {
            _resendCount++;
            _requestFirstPending();
        } else {
            qCDebug(MorvikPlanManagerLog) << "MorvikPlanManager ackTimeout AckMissionItem!!!!";
        }
        break;
    case StateUploading:
        if (_finalAckAwaited) {
            _state = StateIdle;
            _uploadFailed(QCoreApplication::translate("PlanManager", "Mission write failed, vehicle failed to send final ack."));
        } else if (_lastRequestedSeq == 0) {
            if (resend) {
                _resendCount++;
                _sendCount();
                _arm(StateUploading, kLongAckMsecs);
            } else {
                qCDebug(MorvikPlanManagerLog) << "MorvikPlanManager Vehicle did not respond to MISSION_COUNT!!!!";
                _uploadFailed(QCoreApplication::translate("PlanManager", "Mission write mission count failed, maximum retries exceeded."));
            }
        } else {
            _state = StateIdle;
            qCDebug(MorvikPlanManagerLog) << "Vehicle did not request all items from ground station!!!";
            _uploadFailed(QCoreApplication::translate("PlanManager", "Vehicle did not request all items from ground station: %1")
                              .arg(QStringLiteral("MISSION_REQUEST")));
        }
        break;
    case StateClearRequested:
        if (resend) {
            _resendCount++;
            _deleteReceivedItems();
            _sendClearAll();
            _arm(StateClearRequested, kShortAckMsecs);
        } else {
            qCDebug(MorvikPlanManagerLog) << "MorvikPlanManager Vehicle did not respond to MissionClearAll!!!!";
        }
        break;
    }
}
