/*
 * Tracks the item the vehicle is flying, sends single guided-mode targets and uploads shortened
 * missions that resume an interrupted flight. Progress messages change the current index at once,
 * while the last flown index waits for a heartbeat that shows mission mode. Guided targets and
 * resume uploads both occupy the one transaction slot of PlanManager, so they are refused while it
 * is taken, and its acknowledgement handling and time-out finish them. The resume builder works on
 * copies of the known mission and hands them to the ordinary write worker.
 */
#include "MissionManager.h"

#include "FirmwarePlugin.h"
#include "MissionCommandTree.h"
#include "MissionCommandUIInfo.h"
#include "MissionItem.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntMAVLinkQml.h"

#include "MavlinkCodec.h"
#include "mavlink_msg_high_latency.h"
#include "mavlink_msg_high_latency2.h"
#include "mavlink_msg_mission_current.h"
#include "mavlink_msg_mission_item.h"

#include <cmath>

VNT_LOGGING_CATEGORY(MissionManagerLog, "MissionManagerLog")

namespace {

constexpr int msgIdHeartbeat     = 0;
constexpr int msgIdMissionCurrent = 42;
constexpr int msgIdHighLatency   = 234;
constexpr int msgIdHighLatency2  = 235;

constexpr int cmdNavWaypoint          = 16;    // MAV_CMD_NAV_WAYPOINT
constexpr int cmdDoChangeSpeed        = 178;
constexpr int cmdDoJump               = 177;
constexpr int cmdDoControlVideo       = 200;
constexpr int cmdDoSetRoi             = 201;
constexpr int cmdDoDigicamConfigure   = 202;
constexpr int cmdDoDigicamControl     = 203;
constexpr int cmdDoMountConfigure     = 204;
constexpr int cmdDoMountControl       = 205;
constexpr int cmdDoSetCamTriggDist    = 206;
constexpr int cmdDoFenceEnable        = 207;
constexpr int cmdSetCameraMode        = 530;
constexpr int cmdImageStartCapture    = 2000;
constexpr int cmdImageStopCapture     = 2001;
constexpr int cmdVideoStartCapture    = 2500;
constexpr int cmdVideoStopCapture     = 2501;

constexpr int frameGlobalRelativeAlt  = 3;     // MAV_FRAME_GLOBAL_RELATIVE_ALT
constexpr uint8_t currentGuidedTarget = 2;     // current = 2: a guided-mode target, not a mission item

// Settings that a resumed mission must still apply although the items that set
// them lie before the resume point.
const QList<int>& carriedCommands()
{
    static const QList<int> commands {
        cmdDoControlVideo, cmdDoSetRoi, cmdDoDigicamConfigure, cmdDoDigicamControl, cmdDoMountConfigure,
        cmdDoMountControl, cmdDoSetCamTriggDist, cmdDoFenceEnable, cmdImageStartCapture, cmdImageStopCapture,
        cmdVideoStartCapture, cmdVideoStopCapture, cmdDoChangeSpeed, cmdSetCameraMode,
    };
    return commands;
}

} // namespace

MissionManager::MissionManager(Vehicle* vehicle)
    : PlanManager(vehicle, MissionPlan)
{
    // Independent of the connection that _listenToVehicle makes and _stopListening removes, so
    // indices keep arriving between transfers.
    connect(_vehicle, &Vehicle::mavlinkMessageReceived, this, &MissionManager::_mavlinkMessageReceived);
}

//-----------------------------------------------------------------------------
// The vehicle's current item

void MissionManager::_mavlinkMessageReceived(const mavlink_message_t& message)
{
    switch (message.msgid) {
    case msgIdMissionCurrent:
        _updateMissionIndex(mavlink_msg_mission_current_get_seq(&message));
        break;
    case msgIdHighLatency:
        _updateMissionIndex(mavlink_msg_high_latency_get_wp_num(&message));
        break;
    case msgIdHighLatency2:
        _updateMissionIndex(mavlink_msg_high_latency2_get_wp_num(&message));
        break;
    case msgIdHeartbeat:
        _handleHeartbeat();
        break;
    default:
        break;
    }
}

// With 4 as the last flown index, a report of 5 sets _currentIndex to 5 and caches 5;
// _lastCurrentIndex stays 4 until _handleHeartbeat finds the vehicle in mission mode.
void MissionManager::_updateMissionIndex(int index)
{
    if (index != _currentIndex) {
        qCDebug(MissionManagerLog) << "_updateMissionIndex currentIndex:" << index;
        _currentIndex = index;
        emit currentIndexChanged(_currentIndex);
    }
    // Tested even when the index did not change: a heartbeat may meanwhile have moved another
    // cached value into _lastCurrentIndex, and a repeated report then has to be cached anew.
    if (_currentIndex != _lastCurrentIndex && _currentIndex != _cachedLastCurrentIndex) {
        // Only an index flown in mission mode counts as the last one flown.
        qCDebug(MissionManagerLog) << "_updateMissionIndex caching _lastCurrentIndex for possible update:" << _currentIndex;
        _cachedLastCurrentIndex = _currentIndex;
    }
}

void MissionManager::_handleHeartbeat()
{
    // The mode is judged on the heartbeat and not when the index arrives. Resetting the cache to
    // -1 keeps one cached value from being signalled twice.
    if (_cachedLastCurrentIndex != -1 && _vehicle->flightMode() == _vehicle->missionFlightMode()) {
        qCDebug(MissionManagerLog) << "_handleHeartbeat updating lastCurrentIndex from cached value:" << _cachedLastCurrentIndex;
        _lastCurrentIndex       = _cachedLastCurrentIndex;
        _cachedLastCurrentIndex = -1;
        emit lastCurrentIndexChanged(_lastCurrentIndex);
    }
}

//-----------------------------------------------------------------------------
// Guided-mode target

void MissionManager::writeArduPilotGuidedMissionItem(const QGeoCoordinate& gotoCoord, bool altChangeOnly)
{
    Q_UNUSED(altChangeOnly)

    if (inProgress()) {
        qCDebug(MissionManagerLog) << "writeArduPilotGuidedMissionItem called while transaction in progress";
        return;
    }

    // A write of its own, without the transaction log line and signal: the
    // signal follows once the target is on its way.
    _transactionInProgress = TransactionWrite;
    // Has to be set before an answer arrives: while AckGuidedItem is expected,
    // _fromTransferComponent compares the sender with this id instead of the autopilot's.
    _guidedItemComponentId = _vehicle->defaultComponentId();
    _listenToVehicle();

    // Latitude and longitude travel as degrees in 32-bit floats, and the altitude counts from home
    // because of the relative frame. Without a primary link nothing goes out and the timer below
    // ends the attempt.
    _sendOnPrimaryLink([&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
        mavlink_msg_mission_item_pack_chan(systemId, componentId, channel, message,
                                           static_cast<uint8_t>(_vehicle->id()),
                                           static_cast<uint8_t>(_vehicle->defaultComponentId()),
                                           0, frameGlobalRelativeAlt, cmdNavWaypoint, currentGuidedTarget, 1,
                                           0, 0, 0, 0,
                                           static_cast<float>(gotoCoord.latitude()),
                                           static_cast<float>(gotoCoord.longitude()),
                                           static_cast<float>(gotoCoord.altitude()), MissionPlan);
    });

    // Records the expected answer as well as the deadline. _ackTimeout does not repeat a guided
    // target; it reports an error and ends the transaction.
    _startAckTimer(AckGuidedItem);
    emit inProgressChanged(true);
}

//-----------------------------------------------------------------------------
// Resume mission

void MissionManager::generateResumeMission(int resumeIndex)
{
    if (_vehicle->isOfflineEditingVehicle()) {
        return;
    }
    if (inProgress()) {
        qCDebug(MissionManagerLog) << "generateResumeMission called while transaction in progress";
        return;
    }

    // A jump names its target by sequence number. Cutting the mission renumbers the items, so a
    // jump to item 5 would land on whatever item became number 5.
    for (const MissionItem* item : qAsConst(_missionItems)) {
        if (item->command() == cmdDoJump) {
            if (vntApp()) {
                vntApp()->showAppMessage(tr("Unable to generate resume mission due to MAV_CMD_DO_JUMP command."), QString());
            }
            return;
        }
    }

    if (_missionItems.isEmpty()) {
        qCWarning(MissionManagerLog) << "generateResumeMission: no mission to resume";
        emit resumeMissionUploadFail();
        return;
    }

    // With six items a request for 9 becomes 5 and one for -2 becomes 0. The empty list was turned
    // away above because its upper bound would be -1.
    resumeIndex = qMax(0, qMin(resumeIndex, _missionItems.count() - 1));

    MissionCommandTree* tree = _missionCommandTree;
    const int vehicleClass = VntMAVLink::vehicleClass(_vehicle->vehicleType());
    auto commandInfo = [&](int index) -> const MissionCommandUIInfo* {
        return tree ? tree->uiInfoForCommand(_vehicle, vehicleClass, _missionItems[index]->command()) : nullptr;
    };
    // Missing command information counts as not flown through. Without a command tree the search
    // below therefore walks back to 0 and the whole mission is sent.
    auto flownThrough = [](const MissionCommandUIInfo* info) {
        return info && info->specifiesCoordinate() && !info->isStandaloneCoordinate();
    };

    // Resume at an item the vehicle flies to, else at the last one before it.
    if (!flownThrough(commandInfo(resumeIndex))) {
        // With waypoints at 2 and 5 and settings at 3 and 4, a resume index of 4 steps back to 2.
        // An index of 0 steps to -1, which the clamp after the loop turns back into 0.
        resumeIndex--;
        while (resumeIndex > 0 && !flownThrough(commandInfo(resumeIndex))) {
            resumeIndex--;
        }
    }
    resumeIndex = qMax(0, resumeIndex);

    const bool addHome = _homeIsFirstMissionItem();

    QList<MissionItem*> resumeMission;
    int prefixCount = 0;
    for (int i = 0; i < _missionItems.count(); i++) {
        const MissionItem* oldItem = _missionItems[i];
        const MissionCommandUIInfo* info = commandInfo(i);
        if ((i == 0 && addHome) || i >= resumeIndex || carriedCommands().contains(oldItem->command())
                || (info && info->isTakeoffCommand())) {
            // The mission is walked in order, so the carried items fill positions 0 to prefixCount
            // - 1 and the loop that thins out the settings can stay within them.
            if (i < resumeIndex) {
                prefixCount++;
            }
            // Copies leave _missionItems untouched, so after a failed upload the full mission is
            // still there to resume from.
            auto* newItem = new MissionItem(*oldItem, this);
            newItem->setIsCurrentItem(false);
            resumeMission.append(newItem);
        }
    }

    // Of each kind of camera setting before the resume point only the latest
    // in the mission is kept; a capture start with an interval is dropped.
    prefixCount = qMax(0, qMin(prefixCount, resumeMission.count()));
    bool cameraModeSeen  = false;
    bool roiSeen         = false;
    bool cameraStartStopSeen = false;
    // Going backwards meets the latest setting first, and removing position i shifts only items
    // already visited.
    for (int i = prefixCount - 1; i >= 0; i--) {
        MissionItem* item = resumeMission[i];
        bool remove = false;
        bool startStop = false;
        switch (item->command()) {
        case cmdSetCameraMode:
            remove = cameraModeSeen;
            cameraModeSeen = true;
            break;
        case cmdDoSetRoi:
            remove = roiSeen;
            roiSeen = true;
            break;
        case cmdImageStartCapture:
            if (item->param3() != 0 || std::isnan(item->param3())) {
                remove = true;
            } else {
                startStop = true;
            }
            break;
        // Trigger distance, single captures, image stop and video start or stop share one flag: of
        // a video start followed by a trigger distance only the trigger distance survives.
        case cmdDoSetCamTriggDist:
        case cmdImageStopCapture:
        case cmdVideoStartCapture:
        case cmdVideoStopCapture:
            startStop = true;
            break;
        default:
            break;
        }
        if (startStop) {
            remove = cameraStartStopSeen;
            cameraStartStopSeen = true;
        }
        if (remove) {
            delete resumeMission.takeAt(i);
        }
    }

    const int currentPosition = addHome ? 1 : 0;
    if (resumeMission.count() <= currentPosition) {
        // Only the home item is left: there is nothing to fly.
        qCWarning(MissionManagerLog) << "generateResumeMission: no item to resume at";
        qDeleteAll(resumeMission);
        emit resumeMissionUploadFail();
        return;
    }
    for (int i = 0; i < resumeMission.count(); i++) {
        resumeMission[i]->setSequenceNumber(i);
        resumeMission[i]->setIsCurrentItem(i == currentPosition);
    }

    // writeMissionItems would drop the first item for a vehicle without home at 0. These items are
    // already in the vehicle's numbering, so they go straight to the worker.
    _clearAndDeleteWriteMissionItems();
    _writeMissionItems = resumeMission;
    // Makes _endTransaction follow sendComplete() with the resume result, so it is set before the
    // upload starts.
    _resumeMission = true;
    _writeMissionItemsWorker();
}
