/*
 * Sends MAVLink commands and keeps each in _entries until an acknowledgement arrives or its tries
 * run out; the outcome goes to the command's handler, or to the mavCommandResult signal if it has
 * none. Alongside, _waits holds one waiter per message id, and requestMessage joins the two
 * through a MessageRequest. Incoming traffic enters at handleCommandAck and handleMessage, while
 * timeoutCheck, run by the scan timer, drives resends and expiry. Handlers run synchronously
 * inside these calls and may queue new work, so entries and waits leave their containers before
 * their handler is told.
 */
#include "VehicleCommandQueue.h"

#include "MissionCommandTree.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntMAVLinkQml.h"
#include "VntToolbox.h"

#include <QPointer>

#include <chrono>
#include <cmath>
#include <limits>

VNT_LOGGING_CATEGORY(VehicleCommandQueueLog, "VehicleCommandQueueLog")

namespace {

constexpr int cmdPreflightStorage          = 245;   // MAV_CMD_PREFLIGHT_STORAGE
constexpr int cmdRequestMessage            = 512;   // MAV_CMD_REQUEST_MESSAGE
constexpr int cmdRequestProtocolVersion    = 519;   // MAV_CMD_REQUEST_PROTOCOL_VERSION
constexpr int cmdRequestAutopilotVersion   = 520;   // MAV_CMD_REQUEST_AUTOPILOT_CAPABILITIES
constexpr int frameMission                 = 2;     // MAV_FRAME_MISSION: x and y are not coordinates

// Commands that are safe to repeat get three tries; every other command one,
// since a vehicle may act on a command whose acknowledgement was lost.
int triesAllowedFor(int command)
{
    switch (command) {
    case cmdPreflightStorage:
    case cmdRequestMessage:
    case cmdRequestProtocolVersion:
    case cmdRequestAutopilotVersion:
        return 3;
    default:
        return 1;
    }
}

qint64 steadyMsecs()
{
    using namespace std::chrono;
    // A steady clock keeps changes of the system time from expiring or prolonging timeouts.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

// Ties a MAV_CMD_REQUEST_MESSAGE to the wait for its message. Freed once its
// command has an outcome and no wait holds it; reports to the user once.
struct VehicleCommandQueue::MessageRequest {
    VehicleCommandQueue*  queue          = nullptr;
    MessageRequestHandler userHandler    = nullptr;
    void*                 userData       = nullptr;
    int                   messageId      = 0;
    int                   componentId    = 0;
    // Set once the command has its outcome, whether accepted, refused or given up.
    bool                  commandSettled = false;
    // True while _waits holds an entry pointing at this request. Code that removes such an entry
    // must clear the flag, or the request stays allocated until the queue is destroyed.
    bool                  waitArmed      = false;
    bool                  reported       = false;
};

VehicleCommandQueue::VehicleCommandQueue(int vehicleId, Link link, QObject* parent)
    : QObject(parent)
    , _vehicleId(vehicleId)
    , _link(std::move(link))
    , _clock(steadyMsecs)
{
    // Deadlines are only noticed on a scan, so a timeout can act up to about one interval late.
    _scanTimer.setInterval(scanIntervalMs);
    connect(&_scanTimer, &QTimer::timeout, this, &VehicleCommandQueue::timeoutCheck);
    _scanTimer.start();
}

VehicleCommandQueue::~VehicleCommandQueue()
{
    // Commands still waiting when the vehicle goes get no result.
    qDeleteAll(_requests);
}

void VehicleCommandQueue::setScanTimerEnabled(bool enabled)
{
    if (enabled) {
        _scanTimer.start();
    } else {
        _scanTimer.stop();
    }
}

QString VehicleCommandQueue::rawCommandName(int command)
{
    VntToolbox* toolbox = vntApp() ? vntApp()->toolbox() : nullptr;
    if (toolbox && toolbox->missionCommandTree()) {
        return toolbox->missionCommandTree()->rawName(command);
    }
    // Without an application or a command tree the number stands in for the name, so 512 gives
    // "MAV_CMD(512)".
    return QStringLiteral("MAV_CMD(%1)").arg(command);
}

int32_t VehicleCommandQueue::commandIntCoordinate(float value, int frame)
{
    // Outside MAV_FRAME_MISSION the value is scaled by 1e7, so 47.5 becomes 475000000; in
    // MAV_FRAME_MISSION it stays 47.5 and is truncated to 47.
    const double scaled = frame == frameMission ? static_cast<double>(value) : static_cast<double>(value) * 1e7;
    // Converting an out-of-range double to an integer is undefined; the
    // vehicle has always read such values as INT32_MIN.
    if (std::isnan(scaled) || scaled >= 2147483648.0 || scaled <= -2147483649.0) {
        return std::numeric_limits<int32_t>::min();
    }
    // Truncation goes toward zero, so -2147483648.5 still fits as -2147483648; that is why the
    // lower bound above lies one below INT32_MIN.
    return static_cast<int32_t>(std::trunc(scaled));
}

// Component and command number alone identify an entry, and sendMavCommand keeps that pair unique.
// Parameters are not compared, so two requests to one component for different messages count as
// the same command.
int VehicleCommandQueue::_indexOf(int targetComponent, int command) const
{
    for (int i = 0; i < _entries.count(); i++) {
        if (_entries[i].command.targetComponent == targetComponent && _entries[i].command.command == command) {
            return i;
        }
    }
    return -1;
}

//-----------------------------------------------------------------------------
// Queueing and sending

void VehicleCommandQueue::sendMavCommand(const Command& command, bool showError, bool requestsMessage,
                                         CommandResultHandler handler, void* handlerData)
{
    Entry entry;
    entry.command         = command;
    entry.showError       = showError;
    entry.requestsMessage = requestsMessage;
    entry.handler         = handler;
    entry.handlerData     = handlerData;

    // An acknowledgement is matched by sender and command number only, so two pending entries with
    // the same pair could not be told apart. Component 0 addresses all components, and replies
    // carrying the sender's own id would never match it.
    const bool duplicate = _indexOf(command.targetComponent, command.command) >= 0;
    if (duplicate || command.targetComponent == 0) {
        qCDebug(VehicleCommandQueueLog) << "_sendMavCommandWorker failing"
                                        << (duplicate ? "duplicate command" : "MAV_COMP_ID_ALL not supportded")
                                        << rawCommandName(command.command);
        _report(entry, command.targetComponent, MAV_RESULT_FAILED, duplicate ? DuplicateCommand : AckResult);
        if (showError) {
            emit userMessage(tr("Unable to send command: %1.")
                                 .arg(duplicate ? tr("Waiting on previous response to same command.")
                                                : tr("Internal error - MAV_COMP_ID_ALL not supported")));
        }
        return;
    }

    // Without a link the command cannot be sent at all; the caller still
    // gets its one result so that it does not wait forever.
    if (!_link.available || !_link.available()) {
        qCDebug(VehicleCommandQueueLog) << "_sendMavCommandWorker: primary link gone!";
        _report(entry, command.targetComponent, MAV_RESULT_FAILED, NoResponseFromVehicle);
        if (showError) {
            emit userMessage(tr("Vehicle did not respond to command: %1").arg(rawCommandName(command.command)));
        }
        return;
    }

    entry.triesAllowed = triesAllowedFor(command.command);
    // The timeout is fixed when the command is queued; a later change of link type does not alter
    // it.
    entry.timeoutMs    = _link.highLatency && _link.highLatency() ? highLatencyAckTimeoutMs : ackTimeoutMs;
    entry.startedAt    = _now();
    // The entry must be in the list before the first send, because _sendFromList works by index
    // and an acknowledgement is looked up there.
    _entries.append(entry);
    _sendFromList(_entries.count() - 1);
}

void VehicleCommandQueue::_sendFromList(int index)
{
    Entry& entry = _entries[index];
    const QString rawName = rawCommandName(entry.command.command);

    // The count rises before the test: with three tries allowed, calls one to three send and the
    // fourth gives up.
    if (++entry.triesMade > entry.triesAllowed) {
        qCDebug(VehicleCommandQueueLog) << "_sendMavCommandFromList giving up after max retries" << rawName;
        // Taken out before reporting, so that the handler can send the same command again without
        // it being refused as a duplicate.
        const Entry given = _entries.takeAt(index);
        _report(given, given.command.targetComponent, MAV_RESULT_FAILED, NoResponseFromVehicle);
        if (given.showError) {
            emit userMessage(tr("Vehicle did not respond to command: %1").arg(rawName));
        }
        return;
    }

    // Each try (re)arms the request's wait, unless its message already came.
    if (entry.requestsMessage) {
        // The cast relies on requestsMessage being set only together with a MessageRequest as
        // handler data, as requestMessage does. The request is still alive here because its
        // command has no outcome yet.
        auto* request = static_cast<MessageRequest*>(entry.handlerData);
        if (!request->reported) {
            _armRequestWait(request);
        }
    }

    // The entry is indexed afresh from here on: arming the wait can run a displaced waiter's
    // handler, and a command queued there may move the list's storage and leave the earlier
    // reference dangling.
    qCDebug(VehicleCommandQueueLog) << "_sendMavCommandFromList command:tryCount" << rawName << _entries[index].triesMade;

    // A try without a link sends nothing; the entry times out as usual.
    if (!_link.available || !_link.available()) {
        qCDebug(VehicleCommandQueueLog) << "_sendMavCommandFromList: primary link gone!";
        return;
    }
    if (_link.send) {
        _link.send(_entries[index].command);
    }
}

void VehicleCommandQueue::_report(const Entry& entry, int compId, int result, MavCmdResultFailureCode_t failureCode)
{
    if (entry.handler) {
        // A result byte this dialect does not know is no MAV_RESULT: the
        // handler hears a failure (the number itself went to the log).
        const bool known = result >= MAV_RESULT_ACCEPTED && result < MAV_RESULT_ENUM_END;
        entry.handler(entry.handlerData, compId, known ? static_cast<MAV_RESULT>(result) : MAV_RESULT_FAILED, failureCode);
        return;
    }
    // Reached only without a handler; the signal carries the raw result number, even one outside
    // the enum.
    emit mavCommandResult(_vehicleId, compId, entry.command.command, result, failureCode);
}

void VehicleCommandQueue::timeoutCheck()
{
    // A handler run during the pass may delete this queue, so the pointer is tested before members
    // are touched again.
    const QPointer<VehicleCommandQueue> self(this);
    const qint64 now = _now();

    // From the back, so that entries given up (taken out) do not shift the
    // ones still to be looked at.
    for (int i = _entries.count() - 1; i >= 0 && self; i--) {
        // A handler may also have removed other entries, leaving this index past the end; the loop
        // then walks down to the ones that remain.
        if (i >= _entries.count()) {
            continue;
        }
        if (now - _entries[i].startedAt > _entries[i].timeoutMs) {
            _sendFromList(i);
        }
    }
    if (!self) {
        return;
    }

    // The ids are copied because finishing a wait changes _waits, and each is looked up again
    // since an earlier handler may have removed it.
    const QList<int> ids = _waits.keys();
    for (int id : ids) {
        auto it = _waits.find(id);
        // A wait whose timeout is not running never expires here. _requestCommandResult starts it
        // for a request once the command is accepted.
        if (it != _waits.end() && it->timeoutRunning && now - it->timeoutStart > messageWaitTimeoutMs) {
            qCDebug(VehicleCommandQueueLog) << "_waitForMavlinkMessageMessageReceived message timed out" << id;
            _finishWait(id, true, mavlink_message_t{});
            if (!self) {
                return;
            }
        }
    }
}

//-----------------------------------------------------------------------------
// Acknowledgements

void VehicleCommandQueue::handleCommandAck(const mavlink_message_t& message, int command, int result)
{
    // After resends a vehicle may acknowledge several times; the first final acknowledgement
    // removes the entry and later ones end here with a log line.
    const int index = _indexOf(message.compid, command);
    if (index < 0) {
        qCDebug(VehicleCommandQueueLog) << "_handleCommandAck Ack not in list" << rawCommandName(command);
        return;
    }

    // The vehicle is working on it: no more resends, and the final
    // acknowledgement is the result.
    if (result == MAV_RESULT_IN_PROGRESS) {
        Entry& entry = _entries[index];
        entry.inProgress = true;
        // With the tries used up, the next timeout goes to the give-up branch of _sendFromList
        // instead of sending again.
        entry.triesMade  = entry.triesAllowed;
        entry.startedAt  = _now();
        // Keeps the longer of the two timeouts, so a slow link's allowance is never shortened.
        // Each further progress report restarts the period.
        entry.timeoutMs  = qMax(entry.timeoutMs, inProgressTimeoutMs);
        return;
    }

    const Entry entry = _entries.takeAt(index);
    if (result < MAV_RESULT_ACCEPTED || result >= MAV_RESULT_ENUM_END) {
        qCWarning(VehicleCommandQueueLog) << "Unknown result" << result << "for" << rawCommandName(command);
    }
    // A command with a handler shows no message for a refusal, whereas giving up in _sendFromList
    // shows one with or without a handler.
    if (!entry.handler && entry.showError) {
        const QString rawName = rawCommandName(command);
        switch (result) {
        case MAV_RESULT_TEMPORARILY_REJECTED:
            emit userMessage(tr("%1 command temporarily rejected").arg(rawName));
            break;
        case MAV_RESULT_DENIED:
            emit userMessage(tr("%1 command denied").arg(rawName));
            break;
        case MAV_RESULT_UNSUPPORTED:
            emit userMessage(tr("%1 command not supported").arg(rawName));
            break;
        case MAV_RESULT_FAILED:
            emit userMessage(tr("%1 command failed").arg(rawName));
            break;
        default:
            // Known results without a case of their own, such as MAV_RESULT_ACCEPTED, show
            // nothing.
            if (result >= MAV_RESULT_ENUM_END) {
                emit userMessage(tr("%1 command failed (result %2)").arg(rawName).arg(result));
            }
            break;
        }
    }
    _report(entry, message.compid, result, AckResult);
}

//-----------------------------------------------------------------------------
// Message waits and message requests

void VehicleCommandQueue::waitForMessage(MessageWaitHandler handler, void* data, int messageId)
{
    qCDebug(VehicleCommandQueueLog) << "_waitForMavlinkMessage msg:timeout" << messageId << messageWaitTimeoutMs;

    const auto it = _waits.find(messageId);
    // The same waiter registering again keeps its wait. Going through _installWait would tell it
    // that its own wait had ended without a response.
    if (it != _waits.end() && !it->request && it->handler == handler && it->data == data) {
        it->timeoutRunning = false;
        return;
    }
    MessageWait wait;
    wait.handler = handler;
    wait.data    = data;
    _installWait(messageId, wait);
}

void VehicleCommandQueue::_armRequestWait(MessageRequest* request)
{
    const auto it = _waits.find(request->messageId);
    // A resend finds its own wait still installed and only stops the timeout; installing it again
    // would make the request report itself as timed out.
    if (it != _waits.end() && it->request == request) {
        it->timeoutRunning = false;
        return;
    }
    MessageWait wait;
    wait.request       = request;
    // Set before installing, since _installWait can run another waiter's handler and the flag must
    // already agree with _waits by then.
    request->waitArmed = true;
    _installWait(request->messageId, wait);
}

void VehicleCommandQueue::_installWait(int messageId, const MessageWait& wait)
{
    const auto it = _waits.find(messageId);
    const bool displace = it != _waits.end();
    // Copied before the insert below overwrites the entry for this id.
    const MessageWait displaced = displace ? *it : MessageWait();
    _waits.insert(messageId, wait);
    if (!displace) {
        return;
    }

    // The earlier waiter is told its wait is over rather than left hanging.
    qCCritical(VehicleCommandQueueLog) << "_waitForMavlinkMessage: collision" << messageId;
    // Waits are keyed by message id alone, so requests for one message to two components collide
    // here. The earlier one reports a timeout at once but stays allocated until its command has an
    // outcome.
    if (displaced.request) {
        displaced.request->waitArmed = false;
        _requestReport(displaced.request, MAV_RESULT_FAILED, MessageTimedOut, mavlink_message_t{});
        _releaseIfSettled(displaced.request);
    } else if (displaced.handler) {
        displaced.handler(displaced.data, true, mavlink_message_t{});
    }
}

void VehicleCommandQueue::clearMessageWait(int messageId)
{
    qCDebug(VehicleCommandQueueLog) << "_waitForMavlinkMessageClear" << messageId;
    for (auto it = _waits.begin(); it != _waits.end();) {
        // Id 0 clears every plain wait, without calling the handlers. Waits belonging to a request
        // stay, because the request's result and release depend on them.
        if (!it->request && (messageId == 0 || it.key() == messageId)) {
            it = _waits.erase(it);
        } else {
            ++it;
        }
    }
}

void VehicleCommandQueue::handleMessage(const mavlink_message_t& message)
{
    if (_waits.contains(static_cast<int>(message.msgid))) {
        qCDebug(VehicleCommandQueueLog) << "_waitForMavlinkMessageMessageReceived message received" << message.msgid;
        _finishWait(static_cast<int>(message.msgid), false, message);
    }
}

void VehicleCommandQueue::_finishWait(int messageId, bool noResponse, const mavlink_message_t& message)
{
    const MessageWait wait = _waits.take(messageId);
    if (wait.request) {
        wait.request->waitArmed = false;
        if (noResponse) {
            _requestReport(wait.request, MAV_RESULT_FAILED, MessageTimedOut, message);
        } else {
            _requestReport(wait.request, MAV_RESULT_ACCEPTED, NoFailure, message);
        }
        // Must come after the report, as it may delete the request. If the message overtook the
        // acknowledgement, the request survives until _requestCommandResult runs.
        _releaseIfSettled(wait.request);
    } else if (wait.handler) {
        wait.handler(wait.data, noResponse, message);
    }
}

void VehicleCommandQueue::requestMessage(MessageRequestHandler userHandler, void* userData, int componentId, int messageId,
                                         const float params[5])
{
    auto* request        = new MessageRequest;
    request->queue       = this;
    request->userHandler = userHandler;
    request->userData    = userData;
    request->messageId   = messageId;
    request->componentId = componentId;
    // Listed before sending, because the command can fail inside sendMavCommand and
    // _releaseIfSettled frees only listed requests.
    _requests.append(request);

    Command command;
    command.targetComponent = componentId;
    command.command         = cmdRequestMessage;
    // A float holds whole numbers exactly up to 16777216, enough for any 24-bit message id.
    command.params[0]       = static_cast<float>(messageId);
    for (int i = 0; i < 5; i++) {
        // The caller's array must hold five values; they become parameters 2 to 6, after the
        // message id.
        command.params[i + 1] = params[i];
    }
    // The request may already be deleted when this returns, so it must not be used afterwards.
    sendMavCommand(command, false, true, &VehicleCommandQueue::_requestCommandResult, request);
}

void VehicleCommandQueue::_requestCommandResult(void* data, int compId, MAV_RESULT result, MavCmdResultFailureCode_t failureCode)
{
    Q_UNUSED(compId)
    auto* request = static_cast<MessageRequest*>(data);
    VehicleCommandQueue* queue = request->queue;
    request->commandSettled = true;

    if (result == MAV_RESULT_ACCEPTED) {
        // Now the message should come: its wait starts timing out.
        auto it = queue->_waits.find(request->messageId);
        // The wait is missing if the message came first, and the id may by now belong to another
        // waiter, whose timeout must not be started.
        if (it != queue->_waits.end() && it->request == request) {
            it->timeoutRunning = true;
            it->timeoutStart   = queue->_now();
        }
    } else {
        if (request->reported) {
            qCWarning(VehicleCommandQueueLog) << "Internal Error: _handleCommandAck for requestMessage with result failure, but message already received";
        }
        auto it = queue->_waits.find(request->messageId);
        if (it != queue->_waits.end() && it->request == request) {
            // Removed before the report, so that a message arriving late finds no wait and the
            // request can be released.
            queue->_waits.erase(it);
            request->waitArmed = false;
        }
        // Covers a refusal by the vehicle and a command rejected for component 0; the two failures
        // with a code of their own replace it below.
        RequestMessageResultHandlerFailureCode_t code = CommandFailed;
        if (failureCode == NoResponseFromVehicle) {
            code = CommandNoResponse;
        } else if (failureCode == DuplicateCommand) {
            code = CommandDuplicate;
        }
        queue->_requestReport(request, result, code, mavlink_message_t{});
    }
    queue->_releaseIfSettled(request);
}

void VehicleCommandQueue::_requestReport(MessageRequest* request, MAV_RESULT result, RequestMessageResultHandlerFailureCode_t code,
                                         const mavlink_message_t& message)
{
    // Whichever half settles first gives the one result.
    if (request->reported) {
        return;
    }
    // Set before the call, so that anything the handler triggers cannot report a second time.
    request->reported = true;
    if (request->userHandler) {
        request->userHandler(request->userData, result, code, message);
    }
}

void VehicleCommandQueue::_releaseIfSettled(MessageRequest* request)
{
    // Both halves must be finished. If the acknowledgement comes first, waitArmed keeps the
    // request until its message or timeout; if the message comes first, commandSettled does so
    // until the command's outcome. Callers must not touch the request afterwards.
    if (request->commandSettled && !request->waitArmed && _requests.removeOne(request)) {
        delete request;
    }
}
