/*
 * Runs the four connect steps as static functions that receive the machine and work on its
 * vehicle. A request step registers a wait for the answering message, starts a timer and queues a
 * command, in that order, so the message, the timer or the command result can each come first.
 * Their handlers store what was learned in the vehicle and then call _advanceFrom with their own
 * step number, so only the first to do so moves the sequence. Later ones can still update the
 * vehicle's data. The last two steps do not advance by themselves.
 */
#include "InitialConnectStateMachine.h"
#include "FirmwarePlugin.h"
#include "LinkConfiguration.h"
#include "LinkInterface.h"
#include "ParameterManager.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VntApplication.h"
#include "VntCorePlugin.h"
#include "VntLoggingCategory.h"
#include "VntOptions.h"
#include "VntToolbox.h"

#include "MavlinkCodec.h"
#include "mavlink_msg_autopilot_version.h"
#include "mavlink_msg_protocol_version.h"

#include <cstring>


VNT_LOGGING_CATEGORY(InitialConnectStateMachineLog, "InitialConnectStateMachineLog")

namespace {

constexpr int protocolVersionMessageId  = 300;   // PROTOCOL_VERSION
constexpr int autopilotVersionMessageId = 148;   // AUTOPILOT_VERSION
constexpr int cmdRequestProtocolVersion = 519;   // MAV_CMD_REQUEST_PROTOCOL_VERSION
constexpr int cmdRequestCapabilities    = 520;   // MAV_CMD_REQUEST_AUTOPILOT_CAPABILITIES
// Component id that both request commands are addressed to.
constexpr int autopilotComponent        = 1;
// MAVLink versions are given times 100, the scale max_version uses in PROTOCOL_VERSION, so 200
// stands for MAVLink 2.0.
constexpr unsigned mavlink1Version       = 100;
constexpr unsigned mavlink2Version       = 200;

// The result is logged only for AckResult; in the other two cases no acknowledgement stands behind
// it.
void logCommandFailure(const char* command, MAV_RESULT result, VehicleCommandQueue::MavCmdResultFailureCode_t failureCode)
{
    const QString name = QString::fromLatin1(command);
    switch (failureCode) {
    case VehicleCommandQueue::AckResult:
        qCDebug(InitialConnectStateMachineLog).noquote() << QStringLiteral("%1 error(%2)").arg(name).arg(result);
        break;
    case VehicleCommandQueue::NoResponseFromVehicle:
        qCDebug(InitialConnectStateMachineLog).noquote() << QStringLiteral("%1 no response from vehicle").arg(name);
        break;
    case VehicleCommandQueue::DuplicateCommand:
        qCDebug(InitialConnectStateMachineLog).noquote()
            << QStringLiteral("Internal Error: %1 could not be sent due to duplicate command").arg(name);
        break;
    }
}

// The pointer must have been stored as an InitialConnectStateMachine*, as the calls in this file
// do. The cast back from void* is unchecked.
InitialConnectStateMachine* machineOf(void* data)
{
    return static_cast<InitialConnectStateMachine*>(data);
}

// Answers true when the application, toolbox, core plugin or options are absent; only existing
// options can switch the check off.
bool checkFirmwareVersionOption()
{
    VntApplication* app = vntApp();
    VntCorePlugin* core = app && app->toolbox() ? app->toolbox()->corePlugin() : nullptr;
    return !core || !core->options() || core->options()->checkFirmwareVersion();
}

// The answer to the sequence's own request: besides the board version and
// the unique ids (which any AUTOPILOT_VERSION updates), it alone sets the
// firmware versions, the git hash and the capabilities.
void applyAutopilotVersion(Vehicle* vehicle, const mavlink_message_t& message)
{
    // Has to run first, because boardVersion() is read below and should come from this message.
    vehicle->_handleAutopilotVersion(message);

    mavlink_autopilot_version_t version;
    std::memset(&version, 0, sizeof version);
    mavlink_msg_autopilot_version_decode(&message, &version);

    // Zero counts as not reported and leaves the known version alone. Otherwise each byte is one
    // part, highest first: 0x010D02FF gives 1, 13, 2 and 255.
    if (version.flight_sw_version != 0) {
        vehicle->setFirmwareVersion((version.flight_sw_version >> 24) & 0xFF, (version.flight_sw_version >> 16) & 0xFF,
                                    (version.flight_sw_version >> 8) & 0xFF, version.flight_sw_version & 0xFF,
                                    vehicle->boardVersion());
    }

    const uint8_t* custom = version.flight_custom_version;
    QString hash;
    // PX4 packs binary data into these eight bytes, lowest byte first. Bytes 01 02 03 04 05 06 07
    // 08 give custom version 3, 2, 1 and the hash "0807060504030201"; the zero padding keeps two
    // digits per byte. Other firmware sends text, which may fill all eight bytes without a
    // terminator, so its length is bounded.
    if (vehicle->px4Firmware()) {
        vehicle->setFirmwareCustomVersion(custom[2], custom[1], custom[0]);
        for (int i = 7; i >= 0; i--) {
            hash.append(QStringLiteral("%1").arg(custom[i], 2, 16, QLatin1Char('0')));
        }
    } else {
        const char* text = reinterpret_cast<const char*>(custom);
        hash = QString::fromUtf8(text, static_cast<int>(strnlen(text, sizeof version.flight_custom_version)));
    }

    VehicleVersionInfo& info = vehicle->_mutableVersionInfo();
    // This function runs again for each answered re-request, so the flag is set before the check
    // to keep it to one run.
    if (checkFirmwareVersionOption() && !info.latestStableChecked) {
        info.latestStableChecked = true;
        if (vehicle->firmwarePlugin()) {
            vehicle->firmwarePlugin()->checkIfIsLatestStable(vehicle);
        }
    }

    vehicle->setGitHash(hash);
    vehicle->_setCapabilities(version.capabilities);
}

} // namespace

InitialConnectStateMachine::InitialConnectStateMachine(Vehicle* vehicle)
    : _vehicle(vehicle)
{
    // Single shot, so one request gives at most one time-out; start() on a running timer begins
    // the count again.
    _protocolVersionTimer.setSingleShot(true);
    _protocolVersionTimer.setInterval(answerTimeoutMsecs);
    connect(&_protocolVersionTimer, &QTimer::timeout, this, &InitialConnectStateMachine::_protocolVersionTimeout);

    _autopilotVersionTimer.setSingleShot(true);
    _autopilotVersionTimer.setInterval(answerTimeoutMsecs);
    connect(&_autopilotVersionTimer, &QTimer::timeout, this, &InitialConnectStateMachine::_autopilotVersionTimeout);
}

const StateMachine::StateFn* InitialConnectStateMachine::states() const
{
    // The position in this table is the step number that the handlers pass to _advanceFrom as 0 or
    // 1, and planLoadFinished() as stepCount - 1. Reordering or inserting steps means changing
    // those numbers too. The table holds no vehicle data, so all machines share it.
    static const StateFn table[stepCount] = {
        &InitialConnectStateMachine::_stateRequestProtocolVersion,
        &InitialConnectStateMachine::_stateRequestCapabilities,
        &InitialConnectStateMachine::_stateRequestParameters,
        &InitialConnectStateMachine::_stateSignalInitialConnectComplete,
    };
    return table;
}

// For example, the capabilities acknowledgement moves step 1 to step 2. When AUTOPILOT_VERSION
// arrives afterwards, its handler calls _advanceFrom(1) again, finds step 2 current and does
// nothing.
void InitialConnectStateMachine::_advanceFrom(int stateIndex)
{
    // A late or repeated answer never skips a step.
    if (active() && this->stateIndex() == stateIndex) {
        advance();
    }
}

bool InitialConnectStateMachine::_linkAllowsRequests(const char* what) const
{
    VehicleLinkManager* links = _vehicle->vehicleLinkManager();
    // Locking the weak link keeps it alive for the checks below. A missing link manager ends up as
    // an empty pointer and is treated like a missing link.
    const SharedLinkInterfacePtr link = links ? links->primaryLink().lock() : SharedLinkInterfacePtr();
    if (!link) {
        qCDebug(InitialConnectStateMachineLog) << "Skipping" << what << "request due to no primary link";
        return false;
    }
    const SharedLinkConfigurationPtr config = link->configuration();
    const char* reason = nullptr;
    // The configuration may be null, in which case only the link's own type decides. The first
    // match gives the logged reason.
    if (config && config->isHighLatency()) {
        reason = "high latency";
    } else if (link->isPX4Flow()) {
        reason = "PX4Flow";
    } else if (link->isLogReplay()) {
        reason = "log replay";
    }
    if (reason) {
        qCDebug(InitialConnectStateMachineLog) << "Skipping" << what << "request due to link type" << reason;
        return false;
    }
    return true;
}

//-----------------------------------------------------------------------------
// Step 0: protocol version

void InitialConnectStateMachine::_stateRequestProtocolVersion(StateMachine* stateMachine)
{
    auto* machine = static_cast<InitialConnectStateMachine*>(stateMachine);
    // A skipped step starts no timer and registers no wait, so it has to advance here itself or
    // the sequence would stop.
    if (!machine->_linkAllowsRequests("protocol version")) {
        machine->advance();
        return;
    }
    Vehicle* vehicle = machine->_vehicle;
    // Registered before the command is queued, so that a quick answer already finds its handler.
    vehicle->_waitForMavlinkMessage(_waitForProtocolVersionResultHandler, machine, protocolVersionMessageId);
    // Counted from the send: an acknowledgement alone does not settle the version.
    machine->_protocolVersionTimer.start();
    qCDebug(InitialConnectStateMachineLog) << "InitialConnectStateMachine 1 RequestProtocolVersion";
    vehicle->queueCommandWithHandler(_protocolVersionCmdResultHandler, machine, autopilotComponent,
                                     cmdRequestProtocolVersion, 1);
}

void InitialConnectStateMachine::_protocolVersionCmdResultHandler(void* data, int componentId, MAV_RESULT result,
                                                                  VehicleCommandQueue::MavCmdResultFailureCode_t failureCode)
{
    Q_UNUSED(componentId)
    InitialConnectStateMachine* machine = machineOf(data);
    if (result == MAV_RESULT_ACCEPTED) {
        // PROTOCOL_VERSION follows, or the time-out runs.
        return;
    }

    logCommandFailure("MAV_CMD_REQUEST_PROTOCOL_VERSION", result, failureCode);

    Vehicle* vehicle = machine->_vehicle;
    // Once the time-out has moved the sequence on, a late refusal must leave the wait in place for
    // a PROTOCOL_VERSION that may still come.
    if (machine->stateIndex() == 0) {
        machine->_protocolVersionTimer.stop();
        vehicle->_waitForMavlinkMessageClear(protocolVersionMessageId);
    }
    // A refusal also settles the request. The reported version is left as it was, since nothing
    // new was learned about it.
    vehicle->_mutableVersionInfo().protocolVersionRequestComplete = true;
    vehicle->_setMaxProtoVersionFromBothSources();
    machine->_advanceFrom(0);
}

void InitialConnectStateMachine::_protocolVersionTimeout()
{
    // The sequence moves on with the fallback; the wait stays, so that a
    // PROTOCOL_VERSION that comes later is still applied.
    _waitForProtocolVersionResultHandler(this, true, mavlink_message_t{});
}

void InitialConnectStateMachine::_waitForProtocolVersionResultHandler(void* data, bool noResponse, const mavlink_message_t& message)
{
    InitialConnectStateMachine* machine = machineOf(data);
    // Reached both by the message and by the time-out; stopping here keeps the time-out from
    // overwriting a received version with the assumed one.
    machine->_protocolVersionTimer.stop();
    Vehicle* vehicle = machine->_vehicle;
    VehicleVersionInfo& info = vehicle->_mutableVersionInfo();

    // Hearing MAVLink 1 alone gives 100; hearing MAVLink 2, both or neither gives 200.
    if (noResponse) {
        // Without an answer the frames the vehicle sent are the evidence: a
        // vehicle heard in MAVLink 2 speaks it; one heard in MAVLink 1 alone
        // may not understand it.
        info.reportedMaxProtoVersion = info.heardMavlink2 || !info.heardMavlink1 ? mavlink2Version : mavlink1Version;
        qCDebug(InitialConnectStateMachineLog) << "PROTOCOL_VERSION timeout, assuming" << info.reportedMaxProtoVersion;
    } else {
        mavlink_protocol_version_t protoVersion;
        mavlink_msg_protocol_version_decode(&message, &protoVersion);
        qCDebug(InitialConnectStateMachineLog) << "PROTOCOL_VERSION received mav_version:" << protoVersion.max_version;
        info.reportedMaxProtoVersion = protoVersion.max_version;
    }
    info.protocolVersionRequestComplete = true;
    vehicle->_setMaxProtoVersionFromBothSources();
    machine->_advanceFrom(0);
}

//-----------------------------------------------------------------------------
// Step 1: capabilities

void InitialConnectStateMachine::_stateRequestCapabilities(StateMachine* stateMachine)
{
    auto* machine = static_cast<InitialConnectStateMachine*>(stateMachine);
    // Skipping leaves the capabilities untouched; not even the fallback bits are set.
    if (!machine->_linkAllowsRequests("capabilities")) {
        machine->advance();
        return;
    }
    machine->_requestAutopilotVersion(false);
}

void InitialConnectStateMachine::_requestAutopilotVersion(bool retry)
{
    // Tells the time-out which kind of request is pending: the first falls back to assumed
    // capabilities, a re-request does not.
    _autopilotVersionIsRetry = retry;
    _vehicle->_waitForMavlinkMessage(_waitForAutopilotVersionResultHandler, this, autopilotVersionMessageId);
    _autopilotVersionTimer.start();
    qCDebug(InitialConnectStateMachineLog) << "InitialConnectStateMachine 2 Capabilities Request" << (retry ? "(uid2 re-request)" : "");
    _vehicle->queueCommandWithHandler(_capabilitiesCmdResultHandler, this, autopilotComponent, cmdRequestCapabilities, 1);
}

void InitialConnectStateMachine::_capabilitiesCmdResultHandler(void* data, int componentId, MAV_RESULT result,
                                                               VehicleCommandQueue::MavCmdResultFailureCode_t failureCode)
{
    Q_UNUSED(componentId)
    InitialConnectStateMachine* machine = machineOf(data);
    // On acceptance the timer and the wait are left running, because the message may arrive after
    // the sequence has gone on to the parameters.
    if (result != MAV_RESULT_ACCEPTED) {
        logCommandFailure("MAV_CMD_REQUEST_AUTOPILOT_CAPABILITIES", result, failureCode);
        // A failed uid2 re-request must not wipe capabilities the vehicle already reported.
        if (!machine->_autopilotVersionReceived) {
            // A failed command means no capabilities at all, unlike a time-out, which assumes the
            // fallback bits.
            qCDebug(InitialConnectStateMachineLog) << "Setting no capabilities";
            machine->_vehicle->_setCapabilities(0);
        }
        // Timer and wait end together, so that no time-out follows to replace the zero with the
        // fallback bits.
        machine->_autopilotVersionTimer.stop();
        machine->_vehicle->_waitForMavlinkMessageClear(autopilotVersionMessageId);
    }
    machine->_advanceFrom(1);
}

void InitialConnectStateMachine::_autopilotVersionTimeout()
{
    if (_autopilotVersionIsRetry) {
        // An unanswered uid2 re-request changes nothing.
        _vehicle->_waitForMavlinkMessageClear(autopilotVersionMessageId);
        return;
    }
    // The sequence moves on with the fallback capabilities; the wait stays,
    // so that an AUTOPILOT_VERSION that comes later is still applied in full.
    _waitForAutopilotVersionResultHandler(this, true, mavlink_message_t{});
}

void InitialConnectStateMachine::_waitForAutopilotVersionResultHandler(void* data, bool noResponse, const mavlink_message_t& message)
{
    InitialConnectStateMachine* machine = machineOf(data);
    machine->_autopilotVersionTimer.stop();

    if (noResponse) {
        if (!machine->_autopilotVersionReceived) {
            qCDebug(InitialConnectStateMachineLog) << "AUTOPILOT_VERSION timeout";
            // 25100 is 4 + 8 + 512 + 8192 + 16384, one bit for each of the five assumed
            // capabilities.
            machine->_vehicle->_setCapabilities(fallbackCapabilityBits);
        }
        machine->_advanceFrom(1);
        return;
    }

    // From here on neither a failed command nor a time-out may replace the reported capabilities.
    machine->_autopilotVersionReceived = true;
    applyAutopilotVersion(machine->_vehicle, message);

    VehicleVersionInfo& info = machine->_vehicle->_mutableVersionInfo();
    // The counter grows only when an answer lacks the uid2. Counting from 0, answers one to five
    // each schedule a re-request, and the sixth makes it 6 and falls through. A re-request that
    // gets no answer schedules no further one. The early return does not stall the sequence, since
    // the command's own result also advances step 1.
    if (!info.uid2Received && ++info.autopilotVersionRequests <= maxAutopilotVersionRetries) {
        // With the machine as context object, Qt drops the pending call if the machine is
        // destroyed, so the captured pointer is not used after that.
        QTimer::singleShot(autopilotVersionRetryMsecs, machine, [machine]() { machine->_requestAutopilotVersion(true); });
        return;
    }
    machine->_advanceFrom(1);
}

//-----------------------------------------------------------------------------
// Steps 2 and 3

void InitialConnectStateMachine::_stateRequestParameters(StateMachine* stateMachine)
{
    auto* machine = static_cast<InitialConnectStateMachine*>(stateMachine);
    qCDebug(InitialConnectStateMachineLog) << "InitialConnectStateMachine 5 Request Parameters";
    // The step stays current after this call, and also when there is no parameter manager; the
    // vehicle has to advance it from outside.
    if (machine->_vehicle->parameterManager()) {
        machine->_vehicle->parameterManager()->refreshAllParameters(0);
    }
}

void InitialConnectStateMachine::_stateSignalInitialConnectComplete(StateMachine* stateMachine)
{
    auto* machine = static_cast<InitialConnectStateMachine*>(stateMachine);
    qCDebug(InitialConnectStateMachineLog) << "Signalling initialConnectComplete";
    // The step remains current after the signal, until planLoadFinished() moves the machine past
    // index 3.
    emit machine->_vehicle->initialConnectComplete();
}
