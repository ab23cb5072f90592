/*
 * Drives VehicleCommandQueue through simulated time and checks what it sends and what it reports
 * back. Each test builds a Fixture, queues a command, a message request or a message wait, and
 * then feeds in acknowledgements and messages or advances the clock. Results come back through
 * C-style callbacks that fill small records, or through the queue's signals, caught by QSignalSpy.
 * The queue reads the same clock variable that the tests move, so expected times are exact numbers
 * and no test has to wait in real time. Most expectations are checked after extra simulated time
 * or extra input, so that a second report would show up as a wrong count.
 */
#include "VehicleCommandQueue.h"

#include "VntTestApp.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// Stamped as sysid on the messages built by messageFrom and expected as the first argument of
// mavCommandResult, so both uses have to agree with the id given to the queue.
constexpr int vehicleId          = 7;
constexpr int autopilotComponent = 1;
constexpr int cmdArmDisarm       = 400;
constexpr int cmdRebootShutdown  = 246;
constexpr int cmdRequestMessage  = 512;
constexpr int systemTimeId       = 2;
// Step of the simulated clock. The expected times in the tables, such as resends at 3500 and 4000,
// fit one scan every 500 ms and have to be worked out again if the interval changes.
constexpr int scanStepMs         = VehicleCommandQueue::scanIntervalMs;

// Everything one queued command reported.
struct Outcome {
    // Counts the calls, so that a missing result (0) and a repeated one (2) both fail the
    // comparison with 1.
    int  count       = 0;
    int  compId      = -1;
    // Starts at -1 because MAV_RESULT_ACCEPTED is 0: a callback that was not called cannot pass
    // for an accepted command.
    int  result      = -1;
    int  failureCode = -1;
    // Simulated time of the last call, copied from the fixture's clock; -1 means no call yet.
    qint64 at        = -1;
};

// Everything one message request reported.
struct RequestOutcome {
    int    count       = 0;
    int    result      = -1;
    int    failureCode = -1;
    // Id of the message handed to the callback. It is compared just for requests that succeed.
    uint32_t msgid     = 0;
    qint64 at          = -1;
};

} // namespace

// The command queue alone, with a hand-driven clock and link: what goes out
// when, and the one result of every request.
class VehicleCommandQueueTest : public QObject
{
    Q_OBJECT

private:
    // A queue on a link that records every try; time moves only when the
    // test moves it, and the scan runs only when the test runs it.
    struct Fixture {
        // The link and clock lambdas capture this, so a Fixture has to stay where it was built.
        // Moving it would leave the queue reading the clock and link flags of the old object.
        qint64                               now         = 0;
        bool                                 linkUp      = true;
        bool                                 highLatency = false;
        // Runs parallel to sent: entry i is the simulated time at which sent[i] was handed to the
        // link.
        QList<qint64>                        sendTimes;
        QList<VehicleCommandQueue::Command>  sent;
        // Declared last and therefore destroyed first, while the flags and lists its lambdas refer
        // to still exist.
        std::unique_ptr<VehicleCommandQueue> queue;

        Fixture()
        {
            VehicleCommandQueue::Link link;
            link.available   = [this]() { return linkUp; };
            link.highLatency = [this]() { return highLatency; };
            link.send        = [this](const VehicleCommandQueue::Command& command) {
                sendTimes.append(now);
                sent.append(command);
            };
            queue = std::make_unique<VehicleCommandQueue>(vehicleId, link);
            // With the real timer off, timeoutCheck runs just where a test calls it. Otherwise a
            // scan from the event loop could slip in between two steps of the simulated time.
            queue->setScanTimerEnabled(false);
            queue->setClock([this]() { return now; });
        }

        // Runs the scans from the current time up to and including until.
        void runUntil(qint64 until)
        {
            // Advances in whole steps and moves the clock before each scan, so the scan sees the
            // new time. From 0 to 3500 with 500 ms steps this makes seven scans, the last at 3500.
            // If until lies between two steps, the clock stops at the step before it.
            while (now + scanStepMs <= until) {
                now += scanStepMs;
                queue->timeoutCheck();
            }
        }

        // Sets just the component and the command number; the other members keep their defaults,
        // and a test that needs parameters fills them in afterwards.
        static VehicleCommandQueue::Command command(int cmd, int component = autopilotComponent)
        {
            VehicleCommandQueue::Command c;
            c.targetComponent = component;
            c.command         = cmd;
            return c;
        }
    };

    // The helpers stand outside the private slots section because QtTest runs private slots as
    // tests. The payload stays zero: for an acknowledgement the command and result are passed to
    // handleCommandAck separately, and the message tells which component sent it.
    static mavlink_message_t messageFrom(int compId, uint32_t msgid)
    {
        mavlink_message_t message{};
        message.sysid  = vehicleId;
        message.compid = static_cast<uint8_t>(compId);
        message.msgid  = msgid;
        return message;
    }

    static void recordOutcome(void* data, int compId, MAV_RESULT result, VehicleCommandQueue::MavCmdResultFailureCode_t code)
    {
        // The cast from void* is unchecked, so callers have to pass the address of exactly this
        // pair type, which make_pair(&outcome, &f.now) yields. The pair holds pointers, hence it
        // and the record must outlive every callback that can still come. Reading the clock
        // through a pointer gives the time of the call, not of the request.
        auto* outcome = static_cast<std::pair<Outcome*, qint64*>*>(data);
        outcome->first->count++;
        outcome->first->compId      = compId;
        outcome->first->result      = result;
        outcome->first->failureCode = code;
        outcome->first->at          = *outcome->second;
    }

    static void recordRequest(void* data, MAV_RESULT result, VehicleCommandQueue::RequestMessageResultHandlerFailureCode_t code,
                              const mavlink_message_t& message)
    {
        // Same contract as recordOutcome, but with a RequestOutcome in the pair. Passing the data
        // of one callback to the other would compile and then write to the wrong type.
        auto* outcome = static_cast<std::pair<RequestOutcome*, qint64*>*>(data);
        outcome->first->count++;
        outcome->first->result      = result;
        outcome->first->failureCode = code;
        outcome->first->msgid       = message.msgid;
        outcome->first->at          = *outcome->second;
    }

    static void recordWait(void* data, bool noResponse, const mavlink_message_t& message)
    {
        Q_UNUSED(message)
        auto* calls = static_cast<QList<bool>*>(data);
        // One entry per call: true for a wait that ended without its message, false for one that
        // was answered. The list length doubles as the call count.
        calls->append(noResponse);
    }

private slots:
    void initTestCase()
    {
        // QSignalSpy keeps signal arguments as QVariant, so a custom enum has to be known to the
        // meta-type system before a spy can record it.
        qRegisterMetaType<VehicleCommandQueue::MavCmdResultFailureCode_t>();
    }

    // When each try leaves and when the one result comes, for commands
    // with one and with three tries, on normal and high-latency links, with
    // and without acknowledgements (time:result pairs).
    void retryTimeline_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<bool>("highLatency");
        // Flat list of pairs: { 1000, IN_PROGRESS, 10000, ACCEPTED } means two acknowledgements,
        // at 1000 and at 10000. Times have to rise and be above 0, since the loop in retryTimeline
        // delivers what lies after the current time.
        QTest::addColumn<QVector<int>>("acks");
        QTest::addColumn<QVector<int>>("expectedSends");
        QTest::addColumn<int>("expectedResultAt");
        QTest::addColumn<int>("expectedResult");
        QTest::addColumn<int>("expectedCode");

        // QtTest checks the type of each streamed value against its column, so the enum values are
        // turned into plain int before they are used in the rows.
        const int failed = MAV_RESULT_FAILED;
        const int noResponse = VehicleCommandQueue::NoResponseFromVehicle;
        const int ackResult  = VehicleCommandQueue::AckResult;

        // The wait has to be exceeded, not just reached: the scan at 3000 does nothing and the one
        // at 3500 resends. The resend does not start a new full wait, so the next scan sends the
        // third try at 4000 and the one after that gives up at 4500.
        QTest::newRow("request message unanswered") << cmdRequestMessage << false << QVector<int>()
                                                    << QVector<int>{ 0, 3500, 4000 } << 4500 << failed << noResponse;
        QTest::newRow("storage unanswered")         << 245 << false << QVector<int>()
                                                    << QVector<int>{ 0, 3500, 4000 } << 4500 << failed << noResponse;
        QTest::newRow("protocol version unanswered") << 519 << false << QVector<int>()
                                                     << QVector<int>{ 0, 3500, 4000 } << 4500 << failed << noResponse;
        QTest::newRow("capabilities unanswered")    << 520 << false << QVector<int>()
                                                    << QVector<int>{ 0, 3500, 4000 } << 4500 << failed << noResponse;
        // A command with a single try spends it on the first send, so the scan that would resend
        // another command at 3500 reports the failure here instead.
        QTest::newRow("arm unanswered: one try")    << cmdArmDisarm << false << QVector<int>()
                                                    << QVector<int>{ 0 } << 3500 << failed << noResponse;
        // The high-latency flag lengthens the wait to 120 s, and the first scan past it is at
        // 120500. The number of tries stays the same, as the next row shows with its three sends.
        QTest::newRow("arm unanswered, high latency") << cmdArmDisarm << true << QVector<int>()
                                                      << QVector<int>{ 0 } << 120500 << failed << noResponse;
        QTest::newRow("request unanswered, high latency") << cmdRequestMessage << true << QVector<int>()
                                                          << QVector<int>{ 0, 120500, 121000 } << 121500 << failed << noResponse;
        QTest::newRow("arm accepted")               << cmdArmDisarm << false << QVector<int>{ 200, MAV_RESULT_ACCEPTED }
                                                    << QVector<int>{ 0 } << 200 << int(MAV_RESULT_ACCEPTED) << ackResult;
        QTest::newRow("arm denied")                 << cmdArmDisarm << false << QVector<int>{ 200, MAV_RESULT_DENIED }
                                                    << QVector<int>{ 0 } << 200 << int(MAV_RESULT_DENIED) << ackResult;
        // The answer at 3600 falls between the resend at 3500 and the scan at 4000, so the third
        // try does not go out.
        QTest::newRow("storage answered after a resend") << 245 << false << QVector<int>{ 3600, MAV_RESULT_ACCEPTED }
                                                         << QVector<int>{ 0, 3500 } << 3600 << int(MAV_RESULT_ACCEPTED) << ackResult;
        // An in-progress answer is not a result: it keeps the command pending past 3500, where
        // this one-try command would otherwise have failed, and only the answer at 10000 is
        // reported.
        QTest::newRow("reboot in progress, then accepted")
            << cmdRebootShutdown << false << QVector<int>{ 1000, MAV_RESULT_IN_PROGRESS, 10000, MAV_RESULT_ACCEPTED }
            << QVector<int>{ 0 } << 10000 << int(MAV_RESULT_ACCEPTED) << ackResult;
        // Without the answer at 2000 this command would be sent again at 3500 and 4000. The single
        // send at 0 shows that progress cancels the remaining tries.
        QTest::newRow("storage in progress stops the resends")
            << 245 << false << QVector<int>{ 2000, MAV_RESULT_IN_PROGRESS, 30000, MAV_RESULT_DENIED }
            << QVector<int>{ 0 } << 30000 << int(MAV_RESULT_DENIED) << ackResult;
        // The long wait counts from the in-progress answer at 1000, not from the send. The scan at
        // exactly 1000 + inProgressTimeoutMs is not yet late, which adds one more step.
        QTest::newRow("in progress, then silence")
            << cmdRebootShutdown << false << QVector<int>{ 1000, MAV_RESULT_IN_PROGRESS }
            << QVector<int>{ 0 } << 1000 + VehicleCommandQueue::inProgressTimeoutMs + scanStepMs << failed << noResponse;
    }

    void retryTimeline()
    {
        QFETCH(int, command);
        QFETCH(bool, highLatency);
        QFETCH(QVector<int>, acks);
        QFETCH(QVector<int>, expectedSends);
        QFETCH(int, expectedResultAt);
        QFETCH(int, expectedResult);
        QFETCH(int, expectedCode);

        Fixture f;
        f.highLatency = highLatency;
        Outcome outcome;
        auto data = std::make_pair(&outcome, &f.now);
        f.queue->sendMavCommand(Fixture::command(command), false, false, &VehicleCommandQueueTest::recordOutcome, &data);

        // Acknowledgements arrive between scans, at their own times.
        const qint64 end = expectedResultAt + 5000;
        // Goes on for 5 s past the expected result, so that a late resend or a second result would
        // still be recorded and fail the comparisons below.
        while (f.now < end) {
            const qint64 next = f.now + scanStepMs;
            for (int i = 0; i + 1 < acks.size(); i += 2) {
                // Takes the acknowledgements in the interval (now, next]. One that falls exactly
                // on a scan time, such as 1000, is thus handled before that scan.
                if (acks[i] > f.now && acks[i] <= next) {
                    // The clock is set to the acknowledgement's own time first, because the
                    // callback records it: an answer at 200 must read 200, not the scan time 500.
                    f.now = acks[i];
                    f.queue->handleCommandAck(messageFrom(autopilotComponent, 77), command, acks[i + 1]);
                }
            }
            f.now = next;
            f.queue->timeoutCheck();
        }

        QCOMPARE(f.sendTimes, QList<qint64>(expectedSends.begin(), expectedSends.end()));
        QCOMPARE(outcome.count, 1);
        QCOMPARE(outcome.at, qint64(expectedResultAt));
        QCOMPARE(outcome.result, expectedResult);
        QCOMPARE(outcome.failureCode, expectedCode);
        QCOMPARE(f.queue->pendingCount(), 0);
    }

    // Every try of a command is the same command; resends keep the parameters.
    void resendsAreIdentical()
    {
        Fixture f;
        VehicleCommandQueue::Command c = Fixture::command(cmdRequestMessage);
        c.params[0] = 148;
        c.params[6] = 3.5f;
        f.queue->sendMavCommand(c, false, false, nullptr, nullptr);
        // Long enough for the sends at 0, 3500 and 4000, and short of the scan at 4500 that gives
        // the command up.
        f.runUntil(4000);
        QCOMPARE(f.sent.count(), 3);
        for (const VehicleCommandQueue::Command& sent : f.sent) {
            QCOMPARE(sent.params[0], 148.0f);
            QCOMPARE(sent.params[6], 3.5f);
            QCOMPARE(sent.targetComponent, autopilotComponent);
        }
    }

    // Refused requests get their result at once; the first of two equal
    // commands is unaffected by the refusal of the second.
    void refusals()
    {
        Fixture f;
        QSignalSpy results(f.queue.get(), &VehicleCommandQueue::mavCommandResult);
        QSignalSpy messages(f.queue.get(), &VehicleCommandQueue::userMessage);

        // The second argument is true here so that the texts for the user are emitted too. With no
        // callback given, the result is read from the mavCommandResult signal.
        f.queue->sendMavCommand(Fixture::command(cmdArmDisarm), true, false, nullptr, nullptr);
        f.queue->sendMavCommand(Fixture::command(cmdArmDisarm), true, false, nullptr, nullptr);
        QCOMPARE(results.count(), 1);
        QCOMPARE(results[0], (QVariantList{ vehicleId, autopilotComponent, cmdArmDisarm, int(MAV_RESULT_FAILED),
                                            int(VehicleCommandQueue::DuplicateCommand) }));
        // takeFirst removes the text, so the next takeFirst further down reads the text of the
        // second refusal. The results spy is not emptied, and its counts keep adding up.
        QCOMPARE(messages.takeFirst().at(0).toString(),
                 QStringLiteral("Unable to send command: Waiting on previous response to same command.."));
        QVERIFY(f.queue->isPending(autopilotComponent, cmdArmDisarm));
        // The first command left while sendMavCommand ran, without a scan, and the refused
        // duplicate did not reach the link.
        QCOMPARE(f.sent.count(), 1);

        // Component 0 is refused with the acknowledgement code.
        f.queue->sendMavCommand(Fixture::command(cmdRebootShutdown, 0), true, false, nullptr, nullptr);
        QCOMPARE(results.count(), 2);
        QCOMPARE(results[1], (QVariantList{ vehicleId, 0, cmdRebootShutdown, int(MAV_RESULT_FAILED),
                                            int(VehicleCommandQueue::AckResult) }));
        QCOMPARE(messages.takeFirst().at(0).toString(),
                 QStringLiteral("Unable to send command: Internal error - MAV_COMP_ID_ALL not supported."));

        // The first command still gets its own answer.
        f.queue->handleCommandAck(messageFrom(autopilotComponent, 77), cmdArmDisarm, MAV_RESULT_ACCEPTED);
        QCOMPARE(results.count(), 3);
        QCOMPARE(results[2].at(3).toInt(), int(MAV_RESULT_ACCEPTED));
    }

    // A command queued while the vehicle has no link still gets its one
    // result (no response), at once, and nothing stays queued.
    void noLinkReportsNoResponse()
    {
        Fixture f;
        f.linkUp = false;
        Outcome outcome;
        auto data = std::make_pair(&outcome, &f.now);
        f.queue->sendMavCommand(Fixture::command(cmdArmDisarm), false, false, &VehicleCommandQueueTest::recordOutcome, &data);
        // No scan has run up to here, so the result must have come from within sendMavCommand
        // itself. A caller has to be ready for its callback before the call returns.
        QCOMPARE(outcome.count, 1);
        QCOMPARE(outcome.result, int(MAV_RESULT_FAILED));
        QCOMPARE(outcome.failureCode, int(VehicleCommandQueue::NoResponseFromVehicle));
        QCOMPARE(f.queue->pendingCount(), 0);
        QVERIFY(f.sent.isEmpty());

        // A message request reports no response the same way.
        RequestOutcome request;
        auto requestData = std::make_pair(&request, &f.now);
        const float params[5] = {};
        f.queue->requestMessage(&VehicleCommandQueueTest::recordRequest, &requestData, autopilotComponent, systemTimeId, params);
        QCOMPARE(request.count, 1);
        // Requests report through their own enum: the command's NoResponseFromVehicle appears to
        // the requester as CommandNoResponse.
        QCOMPARE(request.failureCode, int(VehicleCommandQueue::CommandNoResponse));
    }

    // The same command to two components: each acknowledgement settles the
    // entry of the component that sent it.
    void acknowledgementsMatchTheSendingComponent()
    {
        Fixture f;
        QSignalSpy results(f.queue.get(), &VehicleCommandQueue::mavCommandResult);
        f.queue->sendMavCommand(Fixture::command(cmdRebootShutdown, 1), false, false, nullptr, nullptr);
        f.queue->sendMavCommand(Fixture::command(cmdRebootShutdown, 100), false, false, nullptr, nullptr);
        // Component and command together identify an entry, so these two are not duplicates of
        // each other, unlike the repeated command in refusals.
        QCOMPARE(f.queue->pendingCount(), 2);

        f.queue->handleCommandAck(messageFrom(100, 77), cmdRebootShutdown, MAV_RESULT_DENIED);
        QCOMPARE(results.count(), 1);
        QCOMPARE(results[0].at(1).toInt(), 100);
        QVERIFY(f.queue->isPending(1, cmdRebootShutdown));

        // An answer from a component that was not asked matches nothing.
        f.queue->handleCommandAck(messageFrom(50, 77), cmdRebootShutdown, MAV_RESULT_ACCEPTED);
        QCOMPARE(results.count(), 1);
        f.queue->handleCommandAck(messageFrom(1, 77), cmdRebootShutdown, MAV_RESULT_ACCEPTED);
        QCOMPARE(results.count(), 2);
        QCOMPARE(f.queue->pendingCount(), 0);
    }

    // The user's text for each acknowledgement result of a command shown
    // to the user; every result still reaches mavCommandResult once.
    void acknowledgementTexts_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("text");
        // An empty text stands for no message to the user at all, not for an empty message; the
        // test turns it into an expected count of 0.
        QTest::newRow("accepted")             << int(MAV_RESULT_ACCEPTED)             << QString();
        const QString arm = VehicleCommandQueue::rawCommandName(cmdArmDisarm);
        QTest::newRow("temporarily rejected") << int(MAV_RESULT_TEMPORARILY_REJECTED) << arm + QStringLiteral(" command temporarily rejected");
        QTest::newRow("denied")               << int(MAV_RESULT_DENIED)               << arm + QStringLiteral(" command denied");
        QTest::newRow("unsupported")          << int(MAV_RESULT_UNSUPPORTED)          << arm + QStringLiteral(" command not supported");
        QTest::newRow("failed")               << int(MAV_RESULT_FAILED)               << arm + QStringLiteral(" command failed");
        QTest::newRow("cancelled")            << int(MAV_RESULT_CANCELLED)            << QString();
        // Bytes outside the dialect's results reach the signal as they came.
        QTest::newRow("unknown 200")          << 200 << arm + QStringLiteral(" command failed (result 200)");
        QTest::newRow("unknown 255")          << 255 << arm + QStringLiteral(" command failed (result 255)");
    }

    void acknowledgementTexts()
    {
        QFETCH(int, result);
        QFETCH(QString, text);

        Fixture f;
        QSignalSpy results(f.queue.get(), &VehicleCommandQueue::mavCommandResult);
        QSignalSpy messages(f.queue.get(), &VehicleCommandQueue::userMessage);
        f.queue->sendMavCommand(Fixture::command(cmdArmDisarm), true, false, nullptr, nullptr);
        // The result travels as int rather than as MAV_RESULT, which lets values such as 200 and
        // 255 through unchanged to the signal and into the text.
        f.queue->handleCommandAck(messageFrom(autopilotComponent, 77), cmdArmDisarm, result);

        QCOMPARE(results.count(), 1);
        QCOMPARE(results[0], (QVariantList{ vehicleId, autopilotComponent, cmdArmDisarm, result, int(VehicleCommandQueue::AckResult) }));
        QCOMPARE(messages.count(), text.isEmpty() ? 0 : 1);
        if (!text.isEmpty()) {
            QCOMPARE(messages[0].at(0).toString(), text);
        }
    }

    // A command given up after its tries shows the no-response text when asked to.
    void giveUpText()
    {
        Fixture f;
        QSignalSpy messages(f.queue.get(), &VehicleCommandQueue::userMessage);
        f.queue->sendMavCommand(Fixture::command(cmdArmDisarm), true, false, nullptr, nullptr);
        // This command has one try, so the scan at 3500 is the one that gives it up and emits the
        // text.
        f.runUntil(3500);
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages[0].at(0).toString(), QStringLiteral("Vehicle did not respond to command: %1").arg(VehicleCommandQueue::rawCommandName(cmdArmDisarm)));
    }

    // x and y of COMMAND_INT.
    void commandIntCoordinates_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("frame");
        QTest::addColumn<int>("expected");

        // The smallest int32 is what the conversion returns when it has no usable coordinate: the
        // value is not a number, or the scaled value does not fit, as with 1000 * 1e7 =
        // 10000000000.
        const int int32Min = std::numeric_limits<int32_t>::min();
        // The latitude is narrowed to float before it is scaled.
        QTest::newRow("latitude")          << 47.3977419f << 0 << static_cast<int>(std::trunc(static_cast<double>(47.3977419f) * 1e7));
        // Expected values are computed from the float, not written as decimals. Near 47 a float
        // moves in steps of about 0.0000038, so the latitude above becomes 473977432 rather than
        // 473977419. Truncation goes towards zero for negative values as well.
        QTest::newRow("negative longitude") << -122.0840575f << 0 << static_cast<int>(std::trunc(static_cast<double>(-122.0840575f) * 1e7));
        QTest::newRow("altitude-only marker") << 1000.0f << 0 << int32Min;
        QTest::newRow("too far negative") << -1000.0f << 0 << int32Min;
        QTest::newRow("not a number")      << std::numeric_limits<float>::quiet_NaN() << 0 << int32Min;
        // Frame 2 is taken without the factor 1e7 and just loses its fraction: 5.9 gives 5, and
        // -5.9 gives -5 rather than -6.
        QTest::newRow("mission frame raw") << 5.9f << 2 << 5;
        QTest::newRow("mission frame negative raw") << -5.9f << 2 << -5;
        // 214 * 1e7 = 2140000000 still fits below the int32 maximum of 2147483647, while 215 would
        // not.
        QTest::newRow("largest in range")  << 214.0f << 0 << 2140000000;
    }

    void commandIntCoordinates()
    {
        QFETCH(float, value);
        QFETCH(int, frame);
        QFETCH(int, expected);
        QCOMPARE(VehicleCommandQueue::commandIntCoordinate(value, frame), expected);
    }

    // Message requests: one result, whichever half settles first.
    void messageRequestResults_data()
    {
        QTest::addColumn<QString>("script");   // a: ack accepted, d: ack denied, m: message arrives, s: a second of silence
        QTest::addColumn<int>("expectedCode");
        QTest::addColumn<int>("expectedResult");

        // Once the acknowledgement and the message are both in, their order makes no difference.
        // Each letter is one step of the script, and time moves only with s.
        QTest::newRow("ack then message")       << "am"   << int(VehicleCommandQueue::NoFailure)         << int(MAV_RESULT_ACCEPTED);
        QTest::newRow("message then ack")       << "ma"   << int(VehicleCommandQueue::NoFailure)         << int(MAV_RESULT_ACCEPTED);
        // The message alone is enough for success. Six seconds of silence take the unanswered
        // command past its give-up time of 4500, which must not turn the request into a failure.
        QTest::newRow("message, never acked")   << "mssssss" << int(VehicleCommandQueue::NoFailure)      << int(MAV_RESULT_ACCEPTED);
        // The request times out at 1500, within the two seconds of silence. The vehicle accepted
        // the command, yet the requester is told FAILED because the message did not come.
        QTest::newRow("ack, silent vehicle")    << "ass"  << int(VehicleCommandQueue::MessageTimedOut)   << int(MAV_RESULT_FAILED);
        QTest::newRow("denied")                 << "d"    << int(VehicleCommandQueue::CommandFailed)     << int(MAV_RESULT_DENIED);
        // Having the message outweighs the denial that follows, so the requester sees ACCEPTED
        // although the vehicle answered DENIED.
        QTest::newRow("message, then denied")   << "md"   << int(VehicleCommandQueue::NoFailure)         << int(MAV_RESULT_ACCEPTED);
        QTest::newRow("never acked")            << "ssssss" << int(VehicleCommandQueue::CommandNoResponse) << int(MAV_RESULT_FAILED);
    }

    void messageRequestResults()
    {
        QFETCH(QString, script);
        QFETCH(int, expectedCode);
        QFETCH(int, expectedResult);

        Fixture f;
        RequestOutcome outcome;
        auto data = std::make_pair(&outcome, &f.now);
        const float params[5] = {};
        f.queue->requestMessage(&VehicleCommandQueueTest::recordRequest, &data, autopilotComponent, systemTimeId, params);
        QCOMPARE(f.sent.count(), 1);
        QCOMPARE(f.sent[0].command, cmdRequestMessage);
        // The requested message id travels as the first parameter of the command; the five values
        // in params are passed apart from it.
        QCOMPARE(f.sent[0].params[0], float(systemTimeId));

        for (const QChar step : script) {
            if (step == QLatin1Char('a')) {
                f.queue->handleCommandAck(messageFrom(autopilotComponent, 77), cmdRequestMessage, MAV_RESULT_ACCEPTED);
            } else if (step == QLatin1Char('d')) {
                f.queue->handleCommandAck(messageFrom(autopilotComponent, 77), cmdRequestMessage, MAV_RESULT_DENIED);
            } else if (step == QLatin1Char('m')) {
                f.queue->handleMessage(messageFrom(autopilotComponent, systemTimeId));
            } else {
                f.runUntil(f.now + 1000);
            }
        }
        // Whatever is left to time out does so now, and must not report again.
        f.runUntil(f.now + 10000);

        QCOMPARE(outcome.count, 1);
        QCOMPARE(outcome.failureCode, expectedCode);
        QCOMPARE(outcome.result, expectedResult);
        if (expectedCode == VehicleCommandQueue::NoFailure) {
            QCOMPARE(outcome.msgid, uint32_t(systemTimeId));
        }
        QCOMPARE(f.queue->pendingCount(), 0);
    }

    // The message wait of an accepted request times out from the scan, one
    // second after the acknowledgement, even when nothing else arrives.
    void messageWaitTimesOutWithoutTraffic()
    {
        Fixture f;
        RequestOutcome outcome;
        auto data = std::make_pair(&outcome, &f.now);
        const float params[5] = {};
        f.queue->requestMessage(&VehicleCommandQueueTest::recordRequest, &data, autopilotComponent, systemTimeId, params);
        f.queue->handleCommandAck(messageFrom(autopilotComponent, 77), cmdRequestMessage, MAV_RESULT_ACCEPTED);
        // At 1000 the wait is exactly one second old, which is not yet over the limit. The next
        // scan, at 1500, is the first to find it late.
        f.runUntil(1000);
        QCOMPARE(outcome.count, 0);
        f.runUntil(1500);
        QCOMPARE(outcome.count, 1);
        QCOMPARE(outcome.at, qint64(1500));
        QCOMPARE(outcome.failureCode, int(VehicleCommandQueue::MessageTimedOut));
    }

    // Waits for different messages coexist; a second wait for the same
    // message displaces the first, which is told it timed out.
    void messageWaits()
    {
        Fixture f;
        QList<bool> first;
        QList<bool> second;
        QList<bool> other;
        f.queue->waitForMessage(&VehicleCommandQueueTest::recordWait, &first, 300);
        f.queue->waitForMessage(&VehicleCommandQueueTest::recordWait, &other, 148);
        f.queue->waitForMessage(&VehicleCommandQueueTest::recordWait, &second, 300);
        // The displaced wait is told from inside the second waitForMessage call, before any scan
        // or message. The wait for 148 is untouched, since waits are told apart by message id.
        QCOMPARE(first, QList<bool>{ true });

        f.queue->handleMessage(messageFrom(autopilotComponent, 300));
        QCOMPARE(second, QList<bool>{ false });
        f.queue->handleMessage(messageFrom(autopilotComponent, 148));
        QCOMPARE(other, QList<bool>{ false });

        // Once answered a wait is gone; a cleared wait is never called.
        f.queue->handleMessage(messageFrom(autopilotComponent, 300));
        // Still one call after the same message has arrived twice: a wait is good for a single
        // message and has to be set again for the next.
        QCOMPARE(second.count(), 1);
        f.queue->waitForMessage(&VehicleCommandQueueTest::recordWait, &other, 148);
        f.queue->clearMessageWait(148);
        f.queue->handleMessage(messageFrom(autopilotComponent, 148));
        // The one entry is from the earlier answered wait. Clearing drops a wait silently, unlike
        // displacing it, which reports true.
        QCOMPARE(other.count(), 1);

        // A plain wait that displaces a message request's wait ends that
        // request with a time-out; the request's late acknowledgement adds nothing.
        RequestOutcome request;
        auto data = std::make_pair(&request, &f.now);
        const float params[5] = {};
        f.queue->requestMessage(&VehicleCommandQueueTest::recordRequest, &data, autopilotComponent, systemTimeId, params);
        // The request is not acknowledged yet, but it already holds the wait for its message from
        // the moment it was made, so this call can displace it.
        f.queue->waitForMessage(&VehicleCommandQueueTest::recordWait, &other, systemTimeId);
        QCOMPARE(request.count, 1);
        QCOMPARE(request.failureCode, int(VehicleCommandQueue::MessageTimedOut));
        f.queue->handleCommandAck(messageFrom(autopilotComponent, 77), cmdRequestMessage, MAV_RESULT_ACCEPTED);
        // Covers the scans in which the old command or its message wait could still time out; the
        // request has had its result and must not get another.
        f.runUntil(f.now + 5000);
        QCOMPARE(request.count, 1);
    }

    // Two requests to the same component are one command pair: the second
    // is refused as a duplicate and the first still completes.
    void duplicateMessageRequest()
    {
        Fixture f;
        RequestOutcome first;
        RequestOutcome second;
        auto firstData  = std::make_pair(&first, &f.now);
        auto secondData = std::make_pair(&second, &f.now);
        const float params[5] = {};
        f.queue->requestMessage(&VehicleCommandQueueTest::recordRequest, &firstData, autopilotComponent, systemTimeId, params);
        // Asks for a different message, but both requests use the same command to the same
        // component, and that pair is what counts as a duplicate.
        f.queue->requestMessage(&VehicleCommandQueueTest::recordRequest, &secondData, autopilotComponent, 148, params);
        QCOMPARE(second.count, 1);
        QCOMPARE(second.failureCode, int(VehicleCommandQueue::CommandDuplicate));

        f.queue->handleCommandAck(messageFrom(autopilotComponent, 77), cmdRequestMessage, MAV_RESULT_ACCEPTED);
        // The first request completes normally, which shows that the refusal removed neither its
        // queued command nor its message wait.
        f.queue->handleMessage(messageFrom(autopilotComponent, systemTimeId));
        QCOMPARE(first.count, 1);
        QCOMPARE(first.failureCode, int(VehicleCommandQueue::NoFailure));
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the code moc
// generates for it has to be included after the class.
VNT_TEST_APP_MAIN(VehicleCommandQueueTest)

#include "VehicleCommandQueueTest.moc"
