#pragma once

#include "MavlinkTypes.h"

#include <QObject>
#include <QTimer>

#include <cstdint>

class SimulatedVehicle;

// A simulated vehicle flying its mission: it reports its current mission
// item with MISSION_CURRENT at the rate a REQUEST_DATA_STREAM for message 42
// asks (none until asked), jumps where MISSION_SET_CURRENT sends it (and
// reports the new item at once), and sends LOCAL_POSITION_NED on request.
class SimulatedMissionProgress : public QObject
{
    Q_OBJECT

public:
    explicit SimulatedMissionProgress(SimulatedVehicle* vehicle);

    int  currentSeq() const      { return _seq; }
    void setCurrentSeq(int seq)  { _seq = seq; }
    // The MISSION_CURRENT rate the station asked for (0: not sent).
    int  missionCurrentRateHz() const { return _rateHz; }
    // MISSION_SET_CURRENT messages followed so far.
    int  setCurrentCount() const { return _setCurrentCount; }

    bool sendMissionCurrent();
    // Held, the asked-for stream sends nothing: a test then scripts every
    // MISSION_CURRENT itself (the answers to MISSION_SET_CURRENT still go).
    void holdStream(bool held) { _streamHeld = held; }
    // LOCAL_POSITION_NED with the given north and east velocity (m/s).
    bool sendLocalPositionNed(float vx, float vy);

private:
    void _messageReceived(const mavlink_message_t& message);

    SimulatedVehicle* _vehicle;
    QTimer            _timer;
    int               _seq             = 0;
    int               _rateHz          = 0;
    int               _setCurrentCount = 0;
    bool              _streamHeld      = false;
};
