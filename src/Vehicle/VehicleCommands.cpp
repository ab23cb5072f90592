// Vehicle: sending commands (queued and direct), message requests and waits,
// acknowledgements, and the maintenance commands whose results the vehicle
// handles itself.

#include "Vehicle.h"
#include "VehicleGuidedActionResults.h"

#include "LinkConfiguration.h"
#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntMAVLinkQml.h"
#include "VntToolbox.h"
#include "AudioOutput.h"

#include "MavlinkCodec.h"
#include "mavlink_msg_command_ack.h"
#include "mavlink_msg_command_int.h"
#include "mavlink_msg_command_long.h"

Q_DECLARE_LOGGING_CATEGORY(VehicleLog)

namespace {

// The ids are plain integers that _handleCommandAck matches against the command field of each
// acknowledgement, so they have to equal the MAV_CMD values named beside them.
constexpr int cmdPreflightCalibration   = 241;     // MAV_CMD_PREFLIGHT_CALIBRATION
constexpr int cmdRebootShutdown         = 246;     // MAV_CMD_PREFLIGHT_REBOOT_SHUTDOWN
constexpr int cmdSetRoiLocation         = 195;     // MAV_CMD_DO_SET_ROI_LOCATION
constexpr int cmdSetRoiNone             = 197;     // MAV_CMD_DO_SET_ROI_NONE
constexpr int cmdFlashBootloader        = 42650;   // MAV_CMD_FLASH_BOOTLOADER
// Reboot and reset are the same command and differ only in param1, 1 against 11. The queue tells
// commands apart by component and command id, so while one of the two waits for its answer the
// other is refused as a duplicate.
constexpr float rebootParam             = 1;
constexpr float resetParam              = 11;
// Goes out as param5, a float. The value is below 2^24 (16777216), so the float holds it exactly.
constexpr float flashBootloaderMagic    = 290876;
constexpr int indicatorMessageMsecs     = 3000;

} // namespace

// Needs no vehicle, so the static result handlers can call it. The text is dropped silently when
// the application, its toolbox or the audio output does not exist.
void Vehicle::_speak(const QString& text)
{
    VntToolbox* toolbox = vntApp() ? vntApp()->toolbox() : nullptr;
    if (toolbox && toolbox->audioOutput()) {
        toolbox->audioOutput()->say(text.toLower());
    }
}

void Vehicle::_showAppMessage(const QString& text)
{
    if (vntApp()) {
        vntApp()->showAppMessage(text);
    }
}

void Vehicle::_showIndicatorMessage(const QString& text, int msecs)
{
    if (vntApp()) {
        vntApp()->showIndicatorMessage(msecs, text);
    }
}

// Builds the queue and gives it callbacks that look up the primary link afresh on each call, so
// the queue need not be told when the link changes. This must run before the first sender or
// acknowledgement, because those use _commandQueue without a null check. The callbacks capture the
// vehicle, which is also the queue's parent.
void Vehicle::_createCommandQueue()
{
    VehicleCommandQueue::Link link;
    // Tests the same two things _sendCommandOnce needs, a link and the protocol object. With
    // either missing the queue refuses a command at once instead of waiting for an answer to
    // something that could not be sent.
    link.available = [this]() {
        return _vehicleLinkManager && _vehicleLinkManager->primaryLink().lock() && _mavlinkProtocol;
    };
    // No link, or a link without a configuration, counts as not high-latency, which means the
    // short acknowledgement time-out. The local shared pointers keep link and configuration alive
    // while the flag is read.
    link.highLatency = [this]() {
        const SharedLinkInterfacePtr primary = _vehicleLinkManager ? _vehicleLinkManager->primaryLink().lock() : SharedLinkInterfacePtr();
        const SharedLinkConfigurationPtr config = primary ? primary->configuration() : SharedLinkConfigurationPtr();
        return config && config->isHighLatency();
    };
    link.send = [this](const VehicleCommandQueue::Command& command) { _sendQueuedCommand(command); };

    _commandQueue = new VehicleCommandQueue(_id, link, this);
    connect(_commandQueue, &VehicleCommandQueue::mavCommandResult, this, &Vehicle::mavCommandResult);
    // The lambda captures nothing; passing the vehicle as context ends the connection when the
    // vehicle is destroyed.
    connect(_commandQueue, &VehicleCommandQueue::userMessage, this, [](const QString& message) { _showAppMessage(message); });
}

void Vehicle::_sendMavCommandResponseTimeoutCheck()
{
    if (_commandQueue) {
        _commandQueue->timeoutCheck();
    }
}

// Performs one try for the queue, the first send as well as a resend. The coordinates are computed
// from the stored floats on each try, so a resend carries the same integers: params[4] = 47.5 in a
// global frame gives x = 475000000, while MAV_FRAME_MISSION passes the number unscaled. For
// COMMAND_LONG the two results are computed but not sent.
void Vehicle::_sendQueuedCommand(const VehicleCommandQueue::Command& command)
{
    _sendCommandOnce(command,
                     VehicleCommandQueue::commandIntCoordinate(command.params[4], command.frame),
                     VehicleCommandQueue::commandIntCoordinate(command.params[5], command.frame));
}

// Packs and sends one message without recording it anywhere. The integer form takes its position
// from x and y and ignores params[4] and params[5]; the long form sends those two floats and
// ignores x, y and frame.
void Vehicle::_sendCommandOnce(const VehicleCommandQueue::Command& command, int32_t x, int32_t y)
{
    // The strong reference keeps the link alive until the message has been handed over. If the
    // link went away since the queue asked for it, this try is dropped with a log line and the
    // caller is not told.
    const SharedLinkInterfacePtr link = _vehicleLinkManager ? _vehicleLinkManager->primaryLink().lock() : SharedLinkInterfacePtr();
    if (!link || !_mavlinkProtocol) {
        qCDebug(VehicleLog) << "_sendMavCommandFromList: primary link gone!";
        return;
    }

    const auto systemId    = static_cast<uint8_t>(_mavlinkProtocol->getSystemId());
    const auto componentId = static_cast<uint8_t>(_mavlinkProtocol->getComponentId());
    const float* p = command.params;
    mavlink_message_t message;
    if (command.intForm) {
        // The channel must be that of the link the message is sent on, because MAVLink keeps the
        // sequence number and protocol version per channel.
        mavlink_msg_command_int_pack_chan(systemId, componentId, link->mavlinkChannel(), &message,
                                          static_cast<uint8_t>(_id), static_cast<uint8_t>(command.targetComponent),
                                          static_cast<uint8_t>(command.frame), static_cast<uint16_t>(command.command),
                                          0, 0,   // current, autocontinue
                                          p[0], p[1], p[2], p[3], x, y, p[6]);
    } else {
        mavlink_msg_command_long_pack_chan(systemId, componentId, link->mavlinkChannel(), &message,
                                           static_cast<uint8_t>(_id), static_cast<uint8_t>(command.targetComponent),
                                           static_cast<uint16_t>(command.command),
                                           0,   // confirmation, the same on every try
                                           p[0], p[1], p[2], p[3], p[4], p[5], p[6]);
    }
    sendMessageOnLinkThreadSafe(link.get(), message);
}

void Vehicle::sendCommandIntDirect(int compId, int command, int frame, bool showError,
                                   double param1, double param2, double param3, double param4,
                                   int param5, int param6, double param7)
{
    Q_UNUSED(showError)
    VehicleCommandQueue::Command c;
    // Bypasses the queue: one send, no retry and no result. An acknowledgement is ignored by
    // _handleCommandAck unless the same command to the same component also happens to be queued.
    // param5 and param6 are ready-scaled integers and go out unchanged as x and y, so c.params[4]
    // and c.params[5] can stay 0.
    c.targetComponent = compId;
    c.intForm         = true;
    c.command         = command;
    c.frame           = frame;
    c.params[0]       = static_cast<float>(param1);
    c.params[1]       = static_cast<float>(param2);
    c.params[2]       = static_cast<float>(param3);
    c.params[3]       = static_cast<float>(param4);
    c.params[6]       = static_cast<float>(param7);
    _sendCommandOnce(c, param5, param6);
}

//-----------------------------------------------------------------------------
// Queued senders

void Vehicle::_sendMavCommandWorker(bool intForm, bool requestsMessage, bool showError, CommandResultHandler handler,
                                    void* handlerData, int targetComponent, int command, int frame,
                                    float param1, float param2, float param3, float param4,
                                    float param5, float param6, float param7)
{
    // Common path of the queued senders in this file; they differ in the form, the handler and
    // whether errors are shown. The long form passes frame 0, which is not sent.
    VehicleCommandQueue::Command c;
    c.targetComponent = targetComponent;
    c.intForm         = intForm;
    c.command         = command;
    c.frame           = frame;
    const float params[7] = { param1, param2, param3, param4, param5, param6, param7 };
    std::copy(params, params + 7, c.params);
    // A command with a handler reports to that handler, and a message request settles through its
    // own result, so neither is tied to a guided action. The condition reads as (handler ||
    // requestsMessage) ? nullptr : of(this).
    VehicleGuidedActionResults* guidedResults = handler || requestsMessage ? nullptr : VehicleGuidedActionResults::of(this);
    if (guidedResults && !guidedResults->currentAction().isEmpty()) {
        // A command of a guided action: its refusal or silence is shown
        // naming the action, not the command.
        guidedResults->noteCommand(targetComponent, command);
        showError = false;
    }
    // Must come after noteCommand: the queue reports a refusal, such as a duplicate or a missing
    // link, from inside this call, and by then the command has to be known as part of the action.
    _commandQueue->sendMavCommand(c, showError, requestsMessage, handler, handlerData);
}

// Sends COMMAND_LONG without a handler, so the result is announced through the mavCommandResult
// signal.
void Vehicle::queueCommand(int targetComponent, int command, bool showError,
                           float param1, float param2, float param3, float param4,
                           float param5, float param6, float param7)
{
    _sendMavCommandWorker(false, false, showError, nullptr, nullptr, targetComponent, command, 0,
                          param1, param2, param3, param4, param5, param6, param7);
}

// Sends COMMAND_INT. param5 and param6 are degrees, not scaled integers; they are stored as floats
// and multiplied by 10^7 at each send, except in MAV_FRAME_MISSION.
void Vehicle::queueCommandInt(int targetComponent, int command, int frame, bool showError,
                              float param1, float param2, float param3, float param4,
                              double param5, double param6, float param7)
{
    _sendMavCommandWorker(true, false, showError, nullptr, nullptr, targetComponent, command, frame,
                          param1, param2, param3, param4, static_cast<float>(param5), static_cast<float>(param6), param7);
}

// showError is false because the handler is told the outcome. The handler may run before this call
// returns, when the command is refused, or much later, so handlerData must stay valid until the
// one result has arrived.
void Vehicle::queueCommandWithHandler(CommandResultHandler handler, void* handlerData, int targetComponent, int command,
                                      float param1, float param2, float param3, float param4,
                                      float param5, float param6, float param7)
{
    _sendMavCommandWorker(false, false, false, handler, handlerData, targetComponent, command, 0,
                          param1, param2, param3, param4, param5, param6, param7);
}

// The numbering shifts by one on the wire: param1 of the command carries the message id, so param1
// to param5 here become its param2 to param6.
void Vehicle::requestVehicleMessage(MessageRequestHandler userHandler, void* userData, int componentId, int messageId,
                                    float param1, float param2, float param3, float param4, float param5)
{
    const float params[5] = { param1, param2, param3, param4, param5 };
    _commandQueue->requestMessage(userHandler, userData, componentId, messageId, params);
}

// Double-based front of queueCommand; the values are narrowed to float, the width COMMAND_LONG
// carries.
void Vehicle::sendCommand(int compId, int command, bool showError,
                          double param1, double param2, double param3, double param4,
                          double param5, double param6, double param7)
{
    queueCommand(compId, command, showError,
                 static_cast<float>(param1), static_cast<float>(param2), static_cast<float>(param3),
                 static_cast<float>(param4), static_cast<float>(param5), static_cast<float>(param6),
                 static_cast<float>(param7));
}

//-----------------------------------------------------------------------------
// Message waits and acknowledgements

void Vehicle::_waitForMavlinkMessage(MessageWaitHandler handler, void* data, int messageId)
{
    // Such a plain wait has no time-out. It ends when the message arrives, when a second wait for
    // the same id displaces it, or when it is cleared.
    _commandQueue->waitForMessage(handler, data, messageId);
}

void Vehicle::_waitForMavlinkMessageClear(int messageId)
{
    _commandQueue->clearMessageWait(messageId);
}

void Vehicle::_waitForMavlinkMessageMessageReceived(const mavlink_message_t& message)
{
    _commandQueue->handleMessage(message);
}

// Works in a fixed order: calibration progress first, then the check that the command is still
// pending, then the vehicle's own state, then the queue, and tuning last.
void Vehicle::_handleCommandAck(const mavlink_message_t& message)
{
    mavlink_command_ack_t ack;
    mavlink_msg_command_ack_decode(&message, &ack);
    qCDebug(VehicleLog) << QStringLiteral("_handleCommandAck command(%1) result(%2)")
                               .arg(VehicleCommandQueue::rawCommandName(ack.command), VntMAVLink::mavResultToString(ack.result));

    // Calibration progress keeps coming while the calibration runs, after
    // the command itself was answered.
    if (ack.command == cmdPreflightCalibration && _calibrationAckForThisStation(message, ack)) {
        // Has to stay ahead of the pending check, which would drop progress for a command that has
        // already been answered.
        emit calibrationCmdACKChanged(ack);
    }

    // Anybody on the link can send acknowledgements: one for a command this
    // station is not waiting for changes nothing and shows nothing.
    if (!_commandQueue->isPending(message.compid, ack.command)) {
        qCDebug(VehicleLog) << "_handleCommandAck: no pending command, ignored" << ack.command << message.compid;
        return;
    }

    // These changes come before the queue reports, so a handler or a mavCommandResult listener
    // already sees the new ROI state. Only ACCEPTED changes anything; a refusal or IN_PROGRESS
    // leaves the flag as it was.
    switch (ack.command) {
    case cmdSetRoiLocation:
        if (ack.result == MAV_RESULT_ACCEPTED) {
            _isROIEnabled = true;
            emit isROIEnabledChanged();
        }
        break;
    case cmdSetRoiNone:
        if (ack.result == MAV_RESULT_ACCEPTED) {
            _isROIEnabled = false;
            emit isROIEnabledChanged();
        }
        break;
    case cmdFlashBootloader:
        if (ack.result == MAV_RESULT_ACCEPTED) {
            _showAppMessage(tr("Bootloader flash succeeded"));
        }
        break;
    default:
        break;
    }

    _commandQueue->handleCommandAck(message, ack.command, ack.result);
    // Gets the command but not the result, so it runs for refusals and IN_PROGRESS too, after the
    // queue has dealt with the acknowledgement.
    _handleTuningCommandAck(ack.command);
}

//-----------------------------------------------------------------------------
// Maintenance commands

void Vehicle::rebootVehicle()
{
    // The vehicle passes itself as handlerData, which the static handler casts back.
    _sendMavCommandWorker(false, false, false, &Vehicle::_rebootCommandResultHandler, this, _defaultComponentId,
                          cmdRebootShutdown, 0, rebootParam, 0, 0, 0, 0, 0, 0);
}

void Vehicle::resetVehicle()
{
    _sendMavCommandWorker(false, false, false, &Vehicle::_resetCommandResultHandler, this, _defaultComponentId,
                          cmdRebootShutdown, 0, resetParam, 0, 0, 0, 0, 0, 0);
}

void Vehicle::flashBootloader()
{
    // Queued with showError set, so a failure is left to the queue to show; the success text comes
    // from _handleCommandAck.
    queueCommand(_defaultComponentId, cmdFlashBootloader, true, 0, 0, 0, 0, flashBootloaderMagic);
}

// Index i holds param i+1 of the calibration command. Some types share a slot and differ by value:
// CalLevel gives 0,0,0,0,2,0,0 where CalAccel has 1 in the same place. Others give identical
// parameters, such as CalCompassMotor and CalAirspeed, so the type cannot be recovered from the
// result. An unknown type leaves seven zeros.
QVector<float> Vehicle::calibrationParams(int calType)
{
    QVector<float> params(7, 0.0f);
    switch (calType) {
    case CalRadio:            params[3] = 1; break;
    case CalGyro:             params[0] = 1; break;
    case CalCompass:          params[1] = 1; break;
    case CalAccel:            params[4] = 1; break;
    case CalLevel:            params[4] = 2; break;
    case CalEsc:              params[6] = 1; break;
    case CalCopyTrims:        params[3] = 2; break;
    case CalCompassMotor:     params[5] = 1; break;
    case CalPressureAirspeed: params[2] = 1; break;
    case CalPreflight:        params[2] = 1; break;
    case CalAirspeed:         params[5] = 1; break;
    case CalPressure:         params[2] = 1; break;
    default:                  break;
    }
    return params;
}

void Vehicle::startCalibration(CalibrationType calType)
{
    // Calibrating moves the vehicle's sensor offsets: never while it may fly.
    if (_armed) {
        _showAppMessage(tr("Sensors cannot be calibrated while the vehicle is armed. Disarm the vehicle first."));
        return;
    }
    const SharedLinkInterfacePtr link = _vehicleLinkManager ? _vehicleLinkManager->primaryLink().lock() : SharedLinkInterfacePtr();
    if (!link) {
        qCDebug(VehicleLog) << "startCalibration: primary link gone!";
        return;
    }
    const QVector<float> p = calibrationParams(calType);
    // Progress and outcome reach listeners through calibrationCmdACKChanged, not through a result
    // handler.
    sendCommandDirect(_defaultComponentId, cmdPreflightCalibration, false, p[0], p[1], p[2], p[3], p[4], p[5], p[6]);
}

void Vehicle::stopCalibration()
{
    // Unlike the start, this has no armed check and goes through the queue, so it is resent while
    // unanswered. Being the same command, its acknowledgements can also appear as
    // calibrationCmdACKChanged.
    queueCommand(_defaultComponentId, cmdPreflightCalibration, true);
}

// Result handler of rebootVehicle; data is the vehicle. Testing result alone covers each failure,
// because silence and duplicates arrive as FAILED; failureCode merely selects the log text.
void Vehicle::_rebootCommandResultHandler(void* data, int compId, MAV_RESULT result, MavCmdResultFailureCode_t failureCode)
{
    Q_UNUSED(compId)
    auto* vehicle = static_cast<Vehicle*>(data);
    if (result != MAV_RESULT_ACCEPTED) {
        switch (failureCode) {
        case VehicleCommandQueue::AckResult:
            qCDebug(VehicleLog) << QStringLiteral("MAV_CMD_PREFLIGHT_REBOOT_SHUTDOWN error(%1)").arg(result);
            break;
        case VehicleCommandQueue::NoResponseFromVehicle:
            qCDebug(VehicleLog) << "MAV_CMD_PREFLIGHT_REBOOT_SHUTDOWN failed: no response from vehicle";
            break;
        case VehicleCommandQueue::DuplicateCommand:
            qCDebug(VehicleLog) << "MAV_CMD_PREFLIGHT_REBOOT_SHUTDOWN failed: duplicate command";
            break;
        }
        _showAppMessage(tr("Vehicle reboot failed."));
        return;
    }
    // The vehicle has agreed to restart, so its connection is closed now instead of waiting for it
    // to fall silent.
    if (vehicle->_vehicleLinkManager) {
        vehicle->_vehicleLinkManager->closeVehicle();
    }
}

// Result handler of resetVehicle, built like the reboot one, but both outcomes are shown as an
// indicator message and spoken.
void Vehicle::_resetCommandResultHandler(void* data, int compId, MAV_RESULT result, MavCmdResultFailureCode_t failureCode)
{
    Q_UNUSED(compId)
    auto* vehicle = static_cast<Vehicle*>(data);
    if (result != MAV_RESULT_ACCEPTED) {
        switch (failureCode) {
        case VehicleCommandQueue::AckResult:
            qCDebug(VehicleLog) << QStringLiteral("reset error(%1)").arg(result);
            break;
        case VehicleCommandQueue::NoResponseFromVehicle:
            qCDebug(VehicleLog) << "reset failed: no response from vehicle";
            break;
        case VehicleCommandQueue::DuplicateCommand:
            qCDebug(VehicleLog) << "reset failed: duplicate command";
            break;
        }
        const QString text = tr("Vehicle reset failed.");
        _showIndicatorMessage(text, indicatorMessageMsecs);
        _speak(text);
        return;
    }
    if (vehicle->_vehicleLinkManager) {
        vehicle->_vehicleLinkManager->closeVehicle();
    }
    // From here on only static helpers are used, so nothing touches the vehicle after
    // closeVehicle.
    const QString text = tr("Vehicle is resetting, Please wait for vehicle reboot.");
    _showIndicatorMessage(text, indicatorMessageMsecs);
    _speak(text);
}
