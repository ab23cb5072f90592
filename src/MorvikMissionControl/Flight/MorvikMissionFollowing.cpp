// Following the flying mission: MISSION_CURRENT mapped onto the waypoints of
// the mission last uploaded (or, before any upload, of the current mission),
// the jumps (MISSION_SET_CURRENT), the start after a jump, and putting the
// vehicle back on its sequence after the mission was uploaded again in flight.

#include "MorvikMissionController.h"

#include "FirmwarePlugin.h"
#include "MissionItem.h"
#include "MissionWire.h"
#include "MorvikMessages.h"
#include "MorvikMission.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VntToolbox.h"

#include "mavlink_msg_heartbeat.h"
#include "mavlink_msg_mission_current.h"
#include "mavlink_msg_mission_set_current.h"

#include <QMutexLocker>
#include <QTimer>

#include <cstring>

namespace {

constexpr int kFollowCmdWaypoint = 16;
constexpr int kFollowCmdRtl      = 20;
constexpr int kFollowCmdLand     = 21;
constexpr int kFollowCmdJump     = 177;
constexpr int kFollowMsgHeartbeat        = 0;
constexpr int kFollowMsgMissionCurrent   = 42;
constexpr int kFollowMsgLocalPositionNed = 32;
constexpr int kFollowMissionComponent    = 1;
constexpr int kFollowMissionModeMain     = 4;
constexpr int kFollowMissionModeSub      = 4;

// One clock shared by all controllers, handed out by reference so that setFollowClock can replace
// it. While it is empty followNow uses the process clock.
std::function<qint64()>& followClock()
{
    static std::function<qint64()> clock;
    return clock;
}

qint64 followNow()
{
    return followClock() ? followClock()() : MissionWire::processClock();
}

Vehicle* followActiveVehicle(VntToolbox* toolbox)
{
    return toolbox && toolbox->multiVehicleManager() ? toolbox->multiVehicleManager()->activeVehicle() : nullptr;
}

} // namespace

void MorvikMissionController::setFollowClock(std::function<qint64()> clock)
{
    // An empty function puts the process clock back.
    followClock() = std::move(clock);
}

// ---------------------------------------------------------------------------
// The items followed

void MorvikMissionController::_noteFollowedUpload(const QList<MissionItem*>& items)
{
    // The list holds copies owned by this controller, so it does not depend on how long the
    // uploaded items live. The flag set below keeps _followedItems from replacing them with items
    // built from the current mission.
    qDeleteAll(_followItems);
    _followItems.clear();
    for (const MissionItem* item : items) {
        _followItems.append(new MissionItem(*item, this));
    }
    _followItemsUploaded = true;
    _followItemsMission  = nullptr;
}

const QList<MissionItem*>* MorvikMissionController::_followedItems()
{
    // Without a current mission there is no list, even when an upload was noted.
    MorvikMission* mission = currentMission();
    if (!mission) {
        return nullptr;
    }
    // The built list stands for one mission at one update date; a change of either builds it anew.
    // That deletes the old items, so callers must not keep item pointers from one call to the
    // next.
    if (!_followItemsUploaded && (_followItemsMission != mission || _followItemsDate != mission->dateUpdate())) {
        // Built once, quietly: a mapping mission's build may ask for terrain
        // or report on it, which must not happen three times a second.
        qDeleteAll(_followItems);
        _followItems.clear();
        {
            MorvikMessages::Muted muted;
            mission->buildMissionItems(_followItems);
        }
        // Gives the items to this controller, so that they go with it if no later build or upload
        // deletes them first.
        for (MissionItem* item : qAsConst(_followItems)) {
            item->setParent(this);
        }
        _followItemsMission = mission;
        _followItemsDate    = mission->dateUpdate();
    }
    return &_followItems;
}

// ---------------------------------------------------------------------------
// Queries

int MorvikMissionController::getWaypointCountFromMission()
{
    // The result is one less than the number of waypoint commands: four of them give 3. No
    // mission, an empty list and a list without waypoints give -1.
    const QList<MissionItem*>* items = _followedItems();
    if (!items || items->isEmpty()) {
        return -1;
    }
    int count = 0;
    for (const MissionItem* item : *items) {
        count += item->command() == kFollowCmdWaypoint ? 1 : 0;
    }
    return count - 1;
}

int MorvikMissionController::getJumpCmdSeqFromMission()
{
    const QList<MissionItem*>* items = _followedItems();
    if (!items || items->isEmpty()) {
        return -1;
    }
    const int count = items->count();
    // A jump is looked for in the last two places only, so one closing command may follow it:
    // waypoint, waypoint, jump, return gives 2. A jump further forward is not reported.
    if (count >= 2 && items->at(count - 2)->command() == kFollowCmdJump) {
        return count - 2;
    }
    if (items->at(count - 1)->command() == kFollowCmdJump) {
        return count - 1;
    }
    return -1;
}

// On false neither output is written, so the caller has to set them beforehand.
bool MorvikMissionController::getLastCmdFromMission(uint16_t& cmd, int& seq)
{
    const QList<MissionItem*>* items = _followedItems();
    if (!items || items->isEmpty()) {
        return false;
    }
    cmd = uint16_t(items->last()->command());
    seq = items->count() - 1;
    return true;
}

// Waypoints are numbered from 1 here. In the list takeoff, waypoint, speed, waypoint the number 2
// gives sequence 3; a number of 0 or past the last waypoint gives -1.
int MorvikMissionController::getWaypointSeqFromMission(int waypointInd)
{
    const QList<MissionItem*>* items = _followedItems();
    if (!items) {
        return -1;
    }
    int number = 0;
    for (int i = 0; i < items->count(); i++) {
        // The command test must come first, since the number may only go up on a waypoint.
        if (items->at(i)->command() == kFollowCmdWaypoint && ++number == waypointInd) {
            return i;
        }
    }
    return -1;
}

// Counts the waypoints before seq, which is the index from 0 of the first waypoint at or after it.
// In the list takeoff, waypoint, speed, waypoint both 2 and 3 give 1: during the speed command the
// vehicle counts as heading for the second waypoint. A seq behind the last waypoint gives -1.
int MorvikMissionController::getNearstWaypointIndexFromMission(int seq)
{
    const QList<MissionItem*>* items = _followedItems();
    if (!items) {
        return -1;
    }
    int before = 0;
    for (int i = 0; i < items->count(); i++) {
        if (items->at(i)->command() == kFollowCmdWaypoint) {
            if (i >= seq) {
                return before;
            }
            before++;
        }
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Jumps

void MorvikMissionController::_sendMissionSetCurrent(int seq)
{
    Vehicle* vehicle = followActiveVehicle(_toolbox);
    if (!vehicle) {
        return;
    }
    const auto target = static_cast<uint8_t>(vehicle->id());
    MissionWire::sendOnPrimaryLink(vehicle, [&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
        mavlink_msg_mission_set_current_pack_chan(systemId, componentId, channel, message, target,
                                                  kFollowMissionComponent, static_cast<uint16_t>(seq));
    });
}

void MorvikMissionController::setCurrentMissionSequence(int waypointInd)
{
    if (_currentMissionIndex < 0 || _currentMissionIndex > _missions->count() || !followActiveVehicle(_toolbox)) {
        return;
    }
    const int seq = getWaypointSeqFromMission(waypointInd);
    if (seq < 0) {
        return;
    }
    // updateMissionIndex takes the same mutex; it keeps a report from being handled between the
    // sending and the setting of the target and the start flag.
    QMutexLocker lock(&_followMutex);
    // A jump asked for here replaces a pending return to the old sequence; otherwise the next
    // report would send the vehicle back there.
    _resumePending = false;
    _sendMissionSetCurrent(seq);
    // Kept as a number from 1, which is why updateMissionIndex compares it with its own index plus
    // one.
    _setCurrentTarget = waypointInd;
    _startAfterSetCurrent = true;
}

void MorvikMissionController::setCurrentMissionSequenceDirect(int seq)
{
    // Takes no lock of its own: updateMissionIndex calls this while it holds _followMutex.
    _sendMissionSetCurrent(seq);
    const int index = getNearstWaypointIndexFromMission(seq);
    // -1 stands for no jump awaited, so a sequence without a waypoint at or after it is kept as 0.
    _setCurrentTarget = index == -1 ? 0 : index;
}

void MorvikMissionController::_startMissionIfNeeded()
{
    Vehicle* vehicle = followActiveVehicle(_toolbox);
    // The vehicle is looked up anew because this runs from a timer after the jump. One that is on
    // the ground is not started.
    if (!vehicle || !vehicle->flying()) {
        return;
    }
    const uint32_t mode = _followedCustomMode;
    // Example: a custom mode of 0x04040000 gives main mode 4 and sub mode 4, so the vehicle is
    // flying its mission already and gets no start.
    const uint32_t mainMode = (mode >> 16) & 0xFF;
    const uint32_t subMode  = (mode >> 24) & 0xFF;
    if (mainMode == kFollowMissionModeMain && subMode == kFollowMissionModeSub) {
        return;
    }
    if (vehicle->firmwarePlugin()) {
        vehicle->firmwarePlugin()->startMission(vehicle);
    }
}

// ---------------------------------------------------------------------------
// MISSION_CURRENT

void MorvikMissionController::_requestMissionCurrent(Vehicle* vehicle)
{
    vehicle->requestDataStreamThroughMSgID(kFollowMsgMissionCurrent, kMissionCurrentRateHz, true);
}

void MorvikMissionController::activeVehicleAvailableChanged(bool res)
{
    Vehicle* vehicle = followActiveVehicle(_toolbox);
    if (res) {
        if (!vehicle) {
            return;
        }
        _requestMissionCurrent(vehicle);
        // Counts the request as a report, so that the time until a renewal starts here.
        _lastMissionCurrentMsecs = followNow();
        _followedVehicle = vehicle;
        // The unique connections keep a repeated call for the same vehicle from having each
        // message handled twice.
        connect(vehicle, &Vehicle::mavlinkMessageReceived, this, &MorvikMissionController::mavlinkMessageReceived,
                Qt::UniqueConnection);
        connect(vehicle, &Vehicle::coordinateChanged, this, &MorvikMissionController::coordinateChanged,
                Qt::UniqueConnection);
    } else {
        // The registry may already have cleared its active vehicle: the one
        // connected here is let go as well.
        for (Vehicle* connected : { vehicle, _followedVehicle.data() }) {
            // Both pointers may name the same vehicle; the second pass then finds nothing left to
            // disconnect.
            if (connected) {
                disconnect(connected, &Vehicle::mavlinkMessageReceived, this, &MorvikMissionController::mavlinkMessageReceived);
                disconnect(connected, &Vehicle::coordinateChanged, this, &MorvikMissionController::coordinateChanged);
            }
        }
        _followedVehicle = nullptr;
    }
}

void MorvikMissionController::mavlinkMessageReceived(mavlink_message_t message)
{
    // Sorts out the other messages first, before any vehicle is looked up, because the signal
    // brings more than the three kinds used here.
    if (message.msgid != kFollowMsgMissionCurrent && message.msgid != kFollowMsgLocalPositionNed
        && message.msgid != kFollowMsgHeartbeat) {
        return;
    }
    // Only the vehicle's own autopilot speaks for the mission and the position.
    auto* vehicle = qobject_cast<Vehicle*>(sender());
    // There is no sender when this is called directly and not through a signal; the active vehicle
    // stands in for it then.
    if (!vehicle) {
        vehicle = followActiveVehicle(_toolbox);
    }
    if (!vehicle || message.sysid != vehicle->id() || message.compid != vehicle->defaultComponentId()) {
        return;
    }
    if (message.msgid == kFollowMsgHeartbeat) {
        // The custom mode the start check reads (main mode in bits 16-23, sub mode in 24-31).
        _followedCustomMode = mavlink_msg_heartbeat_get_custom_mode(&message);
        return;
    }
    if (message.msgid == kFollowMsgLocalPositionNed) {
        updateTerrainChart(message);
        return;
    }
    uint16_t seq = 0;
    std::memcpy(&seq, _MAV_PAYLOAD(&message), sizeof(seq));   // seq leads the payload; the rest is not read
    updateMissionIndex(seq);
}

// Handles one report in three steps: it maps a changed sequence to a waypoint, pushes a pending
// resume forward, and renews the message stream after a long gap. The mutex is held throughout, so
// what is called from here must not wait for it.
void MorvikMissionController::updateMissionIndex(int seq)
{
    QMutexLocker lock(&_followMutex);

    if (seq != _lastMissionSeq) {
        const int waypoint = getNearstWaypointIndexFromMission(seq);
        // _lastMissionSeq is not updated in this case, so the next report of the same sequence is
        // looked up again.
        if (waypoint < 0) {
            setCurrentWayPointIndex(0);
        } else {
            // The message and the start belong to a jump that was asked for; in normal progress
            // the target is -1 and only the index moves on.
            if (waypoint != _currentWayPointIndex && _setCurrentTarget != -1) {
                if (_startAfterSetCurrent) {
                    // Cleared whichever waypoint was reached, so one jump leads to one start at
                    // most. Example: number 3 was asked for and the report maps to index 2, so 2 +
                    // 1 matches and the start is queued.
                    _startAfterSetCurrent = false;
                    if (_setCurrentTarget == waypoint + 1) {
                        // The timer lets the start run from the event loop, after this call has
                        // given the mutex back.
                        QTimer::singleShot(1, this, &MorvikMissionController::_startMissionIfNeeded);
                    }
                }
                MorvikMessages::showIndicator(kCurrentWaypointMsecs, tr("Current waypoint is %1").arg(waypoint + 1));
                qCDebug(MorvikMissionControllerLog) << "Current waypoint is: " << waypoint << _setCurrentTarget;
                _setCurrentTarget = -1;
            }
            setCurrentWayPointIndex(waypoint);
            _lastMissionSeq = seq;
        }
    }

    if (_resumePending) {
        // The report itself confirms the resume. Until the wanted sequence comes back, the
        // branches below that send a jump do so again on each report, which also makes up for a
        // lost message.
        if (seq == _resumeSequence) {
            _resumePending = false;
        } else if (_resumeSequence < 0) {
            // The vehicle had reported no sequence of its mission before the
            // upload: there is nowhere known to put it back, and a negative
            // sequence would go out as a huge one, on every report.
            qCDebug(MorvikMissionControllerLog) << "no sequence to resume at";
            _resumePending = false;
        } else {
            const int count = getWaypointCountFromMission();
            uint16_t lastCommand = 0;
            int lastSeq = -1;
            // Zero or less means that fewer than two waypoints are left, and the resume is given
            // up.
            if (count < 1) {
                _resumePending = false;
            } else if (_resumeWaypointIndex <= count - 1) {
                // The old waypoint number still exists in the new mission: with a count of 5,
                // indexes up to 4 go back to their stored sequence.
                setCurrentMissionSequenceDirect(_resumeSequence);
            } else if (getJumpCmdSeqFromMission() > 0) {
                // The mission became shorter but ends in a jump, so the vehicle goes to sequence
                // 1. Storing it as the wanted sequence lets the test above end the resume once it
                // is reported.
                _resumeSequence = 1;
                setCurrentMissionSequenceDirect(1);
                qCDebug(MorvikMissionControllerLog) << "jumpSeq>1: setCurrentMissionSequenceDirect(1)";
            } else if (_currentMissionIndex >= 0 && getLastCmdFromMission(lastCommand, lastSeq)
                       && (lastCommand == kFollowCmdRtl || lastCommand == kFollowCmdLand)) {
                // The old waypoint is gone and there is no jump: the vehicle is sent to the
                // closing return or landing command, which becomes the sequence to wait for.
                _resumeSequence = lastSeq;
                setCurrentMissionSequenceDirect(lastSeq);
                qCDebug(MorvikMissionControllerLog) << "jumpSeq>1: setCurrentMissionSequenceDirect(seq)" << lastCommand << lastSeq;
            } else {
                // Nothing in the new mission fits, so no jump is sent and the vehicle stays on the
                // sequence it reports.
                _resumePending = false;
            }
        }
    }

    Vehicle* vehicle = followActiveVehicle(_toolbox);
    const qint64 now = followNow();
    // A gap longer than kMissionCurrentRenewMsecs between two reports means the stream came too
    // slowly, so it is asked for again. A negative time means there is nothing yet to measure
    // from.
    if (_lastMissionCurrentMsecs >= 0 && now - _lastMissionCurrentMsecs > kMissionCurrentRenewMsecs && vehicle) {
        _requestMissionCurrent(vehicle);
    }
    // Must follow the comparison above, or the gap would be 0 every time.
    _lastMissionCurrentMsecs = now;
}
