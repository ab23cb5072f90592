#pragma once

#include "StateMachine.h"
#include "VehicleCommandQueue.h"

#include <QTimer>

class Vehicle;

// The sequence every new connected vehicle runs once after its first
// heartbeat: ask for PROTOCOL_VERSION, ask for AUTOPILOT_VERSION (the
// capabilities), load the parameters, then announce the vehicle connected
// (Vehicle::initialConnectComplete).
//
// Each request step waits for its message. The protocol-version step moves
// on when PROTOCOL_VERSION arrives, when the command is refused or goes
// unanswered, or when no message came within answerTimeoutMsecs of the send,
// so an acknowledged request never leaves the version unsettled. The
// capabilities step moves on with the command's acknowledgement; its message
// is applied whenever it comes, or the fallback capabilities once the same
// time-out has passed. Requests are skipped on high-latency, PX4Flow and
// log-replay links. The vehicle advances the machine from outside once its
// parameters are ready, and past its last step after its first plan read.
//
// Created by the vehicle, lives as long as it. GUI thread only.
class InitialConnectStateMachine : public StateMachine
{
    Q_OBJECT

public:
    explicit InitialConnectStateMachine(Vehicle* vehicle);

    static constexpr int      stepCount                  = 4;
    static constexpr int      answerTimeoutMsecs         = 1000;
    static constexpr int      autopilotVersionRetryMsecs = 500;
    static constexpr int      maxAutopilotVersionRetries = 5;
    // MISSION_INT, COMMAND_INT, TERRAIN, MAVLINK2 and MISSION_FENCE: what a
    // vehicle that never answers is assumed to offer.
    static constexpr uint64_t fallbackCapabilityBits     = 25100;

    // The vehicle's first mission, fence or rally read has finished. Moves
    // the machine past its last step (initialConnectComplete emitted) only:
    // a read the operator or a tool starts early may finish while the
    // parameters still load, and must not announce the vehicle connected
    // before they are in.
    void planLoadFinished() { _advanceFrom(stepCount - 1); }

    int            stateCount() const override { return stepCount; }
    const StateFn* states() const override;

private:
    static void _stateRequestProtocolVersion(StateMachine* machine);
    static void _stateRequestCapabilities(StateMachine* machine);
    static void _stateRequestParameters(StateMachine* machine);
    static void _stateSignalInitialConnectComplete(StateMachine* machine);

    static void _protocolVersionCmdResultHandler(void* data, int componentId, MAV_RESULT result,
                                                 VehicleCommandQueue::MavCmdResultFailureCode_t failureCode);
    static void _capabilitiesCmdResultHandler(void* data, int componentId, MAV_RESULT result,
                                              VehicleCommandQueue::MavCmdResultFailureCode_t failureCode);
    static void _waitForProtocolVersionResultHandler(void* data, bool noResponse, const mavlink_message_t& message);
    static void _waitForAutopilotVersionResultHandler(void* data, bool noResponse, const mavlink_message_t& message);

    // False (after logging why) when the request of a step must be skipped.
    bool _linkAllowsRequests(const char* what) const;
    // Registers the AUTOPILOT_VERSION wait and sends the capabilities request.
    void _requestAutopilotVersion(bool retry);
    void _protocolVersionTimeout();
    void _autopilotVersionTimeout();
    void _advanceFrom(int stateIndex);

    Vehicle* _vehicle;
    QTimer   _protocolVersionTimer;
    QTimer   _autopilotVersionTimer;
    bool     _autopilotVersionIsRetry    = false;
    bool     _autopilotVersionReceived   = false;
};
