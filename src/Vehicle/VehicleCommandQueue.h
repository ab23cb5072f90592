#pragma once

#include "MavlinkTypes.h"
#include "mavlink_enums.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QTimer>

#include <functional>

// The commands one vehicle has sent and still waits on, and the vehicle's
// waits for single MAVLink messages.
//
// A queued command is sent, resent a bounded number of times while no
// COMMAND_ACK comes, and gets exactly one result: its acknowledgement, a
// refusal (same command to the same component still waiting, component 0,
// no link), or no response after its last try. The result goes to the
// caller's handler, or through mavCommandResult when there is none. A message
// request (MAV_CMD_REQUEST_MESSAGE plus the wait for the message) also gets
// exactly one result, whichever half settles first.
//
// The queue owns no link: its vehicle tells it whether a primary link exists,
// whether that link is high-latency, and sends each try. Time comes from a
// replaceable monotonic clock; a 500 ms scan resends, gives up and times out
// message waits.
//
// GUI thread only. Handlers are called synchronously from the queueing call
// (refusals), from the scan (give-ups, time-outs) or from handleCommandAck /
// handleMessage.
class VehicleCommandQueue : public QObject
{
    Q_OBJECT

public:
    // Why a command got the result it got.
    enum MavCmdResultFailureCode_t {
        AckResult,              // the vehicle's acknowledgement (or a refusal of component 0)
        NoResponseFromVehicle,  // every try went unanswered, or no link to send on; result FAILED
        DuplicateCommand,       // the same command to the same component is still waiting; result FAILED
    };
    Q_ENUM(MavCmdResultFailureCode_t)

    enum RequestMessageResultHandlerFailureCode_t {
        NoFailure,
        CommandFailed,      // the vehicle answered the request with a failure
        CommandNoResponse,  // the request was never acknowledged
        MessageTimedOut,    // acknowledged, but the message did not come within a second
        CommandDuplicate,
    };
    Q_ENUM(RequestMessageResultHandlerFailureCode_t)

    using CommandResultHandler  = void (*)(void* handlerData, int compId, MAV_RESULT result, MavCmdResultFailureCode_t failureCode);
    using MessageRequestHandler = void (*)(void* userData, MAV_RESULT result, RequestMessageResultHandlerFailureCode_t failureCode,
                                           const mavlink_message_t& message);
    using MessageWaitHandler    = void (*)(void* data, bool noResponse, const mavlink_message_t& message);

    static constexpr int ackTimeoutMs            = 3000;
    static constexpr int highLatencyAckTimeoutMs = 120000;
    static constexpr int scanIntervalMs          = 500;
    static constexpr int messageWaitTimeoutMs    = 1000;
    // After an IN_PROGRESS acknowledgement the command is not resent; it
    // waits this long after the latest IN_PROGRESS for the final answer.
    static constexpr int inProgressTimeoutMs     = 120000;

    // One command as it goes on the wire.
    struct Command {
        int   targetComponent = 0;
        bool  intForm         = false;   // COMMAND_INT rather than COMMAND_LONG
        int   command         = 0;       // MAV_CMD
        int   frame           = 0;       // MAV_FRAME of the integer form
        float params[7]       = {};
    };

    // What the queue needs of its vehicle's primary link.
    struct Link {
        std::function<bool()>               available;    // a primary link exists
        std::function<bool()>               highLatency;  // ... and is flagged high-latency
        std::function<void(const Command&)> send;         // pack and send one try
    };

    VehicleCommandQueue(int vehicleId, Link link, QObject* parent = nullptr);
    ~VehicleCommandQueue() override;

    // Monotonic milliseconds; the default is the process's steady clock.
    void setClock(std::function<qint64()> clock) { _clock = std::move(clock); }
    // Stops the 500 ms scan timer (tests drive timeoutCheck() themselves).
    void setScanTimerEnabled(bool enabled);

    // Queues command (the one entry point of every queued sender).
    void sendMavCommand(const Command& command, bool showError, bool requestsMessage,
                        CommandResultHandler handler, void* handlerData);

    // MAV_CMD_REQUEST_MESSAGE for messageId to componentId, param2..param6
    // from params; userHandler gets exactly one result.
    void requestMessage(MessageRequestHandler userHandler, void* userData, int componentId, int messageId,
                        const float params[5]);

    // One wait per message id. A second wait for the same id displaces the
    // first, whose handler is told it timed out. The time-out only runs for
    // the wait of an accepted message request.
    void waitForMessage(MessageWaitHandler handler, void* data, int messageId);
    // Drops the plain wait for messageId (0: every plain wait) without a call.
    // Waits of message requests settle themselves and are left alone.
    void clearMessageWait(int messageId = 0);

    // Every message of the vehicle, before its own handlers see it.
    void handleMessage(const mavlink_message_t& message);
    // Every COMMAND_ACK of the vehicle.
    void handleCommandAck(const mavlink_message_t& message, int command, int result);

    int  pendingCount() const          { return _entries.count(); }
    bool isPending(int targetComponent, int command) const { return _indexOf(targetComponent, command) >= 0; }

    // x or y of COMMAND_INT: degrees times 10^7 (raw for MAV_FRAME_MISSION),
    // truncated toward zero. Values outside int32 (and NaN) give INT32_MIN,
    // the value vehicles have always read as "no coordinate".
    static int32_t commandIntCoordinate(float value, int frame);

    // The command's raw MAVLink name (MAV_CMD(<n>) when unknown).
    static QString rawCommandName(int command);

public slots:
    // Resends commands whose time-out passed, gives up on those out of
    // tries, and times out message waits.
    void timeoutCheck();

signals:
    // Result of a queued command that had no handler.
    void mavCommandResult(int vehicleId, int targetComponent, int command, int ackResult, int failureCode);
    // A text for the user (the vehicle shows it as an application message).
    void userMessage(const QString& message);

private:
    struct MessageRequest;

    struct Entry {
        Command              command;
        bool                 showError       = false;
        bool                 requestsMessage = false;
        CommandResultHandler handler         = nullptr;
        void*                handlerData     = nullptr;
        int                  triesAllowed    = 1;
        int                  triesMade       = 0;
        qint64               startedAt       = 0;
        int                  timeoutMs       = ackTimeoutMs;
        bool                 inProgress      = false;
    };

    struct MessageWait {
        MessageWaitHandler handler        = nullptr;
        void*              data           = nullptr;
        MessageRequest*    request        = nullptr;   // set for the wait of a message request
        bool               timeoutRunning = false;
        qint64             timeoutStart   = 0;
    };

    int  _indexOf(int targetComponent, int command) const;
    void _sendFromList(int index);
    void _report(const Entry& entry, int compId, int result, MavCmdResultFailureCode_t failureCode);
    void _armRequestWait(MessageRequest* request);
    void _installWait(int messageId, const MessageWait& wait);
    void _finishWait(int messageId, bool noResponse, const mavlink_message_t& message);

    static void _requestCommandResult(void* data, int compId, MAV_RESULT result, MavCmdResultFailureCode_t failureCode);
    void _requestReport(MessageRequest* request, MAV_RESULT result, RequestMessageResultHandlerFailureCode_t code,
                        const mavlink_message_t& message);
    void _releaseIfSettled(MessageRequest* request);

    qint64 _now() const { return _clock(); }

    const int                _vehicleId;
    Link                     _link;
    std::function<qint64()>  _clock;
    QTimer                   _scanTimer;
    QList<Entry>             _entries;
    QMap<int, MessageWait>   _waits;       // by message id
    QList<MessageRequest*>   _requests;    // live message requests, owned
};

Q_DECLARE_METATYPE(VehicleCommandQueue::MavCmdResultFailureCode_t)
