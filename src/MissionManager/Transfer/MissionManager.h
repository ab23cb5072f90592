#pragma once

#include "PlanManager.h"

#include <QGeoCoordinate>

Q_DECLARE_LOGGING_CATEGORY(MissionManagerLog)

// The plan manager of a vehicle's mission. Besides the transfers of
// PlanManager it follows the item the vehicle is flying (currentIndex(), and
// lastCurrentIndex(): the last one reported while the vehicle flew in its
// mission mode), sends single guided-mode targets to ArduPilot vehicles, and
// builds and uploads a resume mission that continues an interrupted mission.
//
// GUI thread only.
class MissionManager : public PlanManager
{
    Q_OBJECT

public:
    explicit MissionManager(Vehicle* vehicle);

    // Sends one guided-mode target (MISSION_ITEM with current = 2) to the
    // vehicle's default component. Refused while a transaction runs; the
    // answer comes back as the end of a guided write (error() on failure).
    // altChangeOnly does not change the message.
    void writeArduPilotGuidedMissionItem(const QGeoCoordinate& gotoCoord, bool altChangeOnly);

    // Uploads the mission as last read or written, cut to continue at
    // resumeIndex: home (when the vehicle keeps it as item 0), takeoffs and the
    // latest camera, region-of-interest and speed settings before that point,
    // then every item from it. Ends with resumeMissionReady() or
    // resumeMissionUploadFail(); a mission with a jump command is refused with
    // a message, and a mission with nothing to resume with resumeMissionUploadFail().
    void generateResumeMission(int resumeIndex);

public slots:
    // Follows MISSION_CURRENT, HIGH_LATENCY, HIGH_LATENCY2 and HEARTBEAT for
    // the whole life of the manager.
    void _mavlinkMessageReceived(const mavlink_message_t& message);

private:
    void _updateMissionIndex(int index);
    void _handleHeartbeat();

    // An index reported outside mission mode, waiting to become
    // _lastCurrentIndex on the next heartbeat in mission mode; -1 for none.
    int _cachedLastCurrentIndex = -1;
};
