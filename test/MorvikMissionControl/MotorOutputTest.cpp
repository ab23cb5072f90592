// Motor-output buttons against the simulated vehicle (their programs on a
// hand-driven clock, DO_SET_SERVO as the vehicle receives it, the real step
// timer once), the motor action file, place marks in the settings, and the
// controller's map and coordinate helpers.

#include "AppSettings.h"
#include "Fact.h"
#include "FlightMapSettings.h"
#include "MorvikMessages.h"
#include "MorvikMissionController.h"
#include "MorvikPlaceMark.h"
#include "MotorOutputAction.h"
#include "MotorOutputButton.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "VehicleTestFixture.h"
#include "VntFileSizeLimit.h"
#include "VntTestApp.h"

#include "mavlink_msg_command_long.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Hands out the toolbox's one controller, which the tests share. Whatever a test leaves in its
// button list or map angle is still there for the next, so the tests that use those clear the list
// or set the angle back at their end.
MorvikMissionController* motorController()
{
    return vntApp()->toolbox()->morvikMissionController();
}

// One step of a program as a table cell: type, value, delay, jump target,
// repeat count and the enabled channels.
struct StepSpec {
    int        type;
    // 2000 is also what a new action starts with (see actionProperties), so a row for a delay or a
    // jump can name it merely to reach the delay behind it without changing the action.
    double     value    = 2000;
    double     delaySec = 0;
    int        jump     = 0;
    int        repeat   = 1;
    // Channel numbers count from 0 and become bits of the command's mask, so { 0, 2 } is 1 + 4 = 5
    // and { 15 } is 32768.
    QList<int> channels = {};
};

// A received DO_SET_SERVO with the hand-driven time of the step that sent it.
struct ServoCommand {
    // Milliseconds since the button was pressed. _runProgram uses -1 for a command that arrived
    // after the program's end, a time no expected row has.
    qint64 at;
    double value;
    int    mask;
    // Plain equality is enough although both numbers travel as floats: whole PWM values and a
    // 16-bit mask fit a float exactly, so 1500 or 32768 comes back unchanged.
    bool operator==(const ServoCommand& other) const
    {
        return at == other.at && value == other.value && mask == other.mask;
    }
};

QString describe(const QList<ServoCommand>& commands)
{
    QStringList parts;
    for (const ServoCommand& command : commands) {
        parts << QStringLiteral("%1ms:%2/%3").arg(command.at).arg(command.value).arg(command.mask);
    }
    return parts.join(QStringLiteral(" "));
}

QString describe(const QList<QPair<qint64, QString>>& messages)
{
    QStringList parts;
    for (const auto& message : messages) {
        parts << QStringLiteral("%1ms:%2").arg(message.first).arg(message.second);
    }
    return parts.join(QStringLiteral(" | "));
}

// Builds the program through the same calls an editor would use: append a step, then set its
// fields. The button gets no parent, so the returned pointer is its owner and the button ends with
// the calling test.
std::unique_ptr<MotorOutputButton> makeButton(const QString& name, const QList<StepSpec>& steps)
{
    auto button = std::make_unique<MotorOutputButton>(name, nullptr);
    for (const StepSpec& spec : steps) {
        button->appendMotorAction(spec.type, spec.delaySec);
        // The new step is fetched from the end of the list, where appendMotorAction puts it.
        // Fetching it by spec number would give the same, as the list starts empty.
        auto* action = button->motorActions()->value<MotorOutputAction*>(button->motorActions()->count() - 1);
        action->setChannelValue(spec.value);
        action->setJumpIndex(spec.jump);
        action->setRepeatCnt(spec.repeat);
        for (int channel : spec.channels) {
            action->setChannelEnable(channel, true);
        }
    }
    return button;
}

// Goes through all the COMMAND_LONG messages the simulated vehicle still holds and keeps those of
// the motor buttons. The list grows during a test, so callers compare counts or skip what they
// have already taken; clearReceived() on the vehicle starts it afresh.
QList<mavlink_command_long_t> servoCommands(SimulatedVehicle* sim)
{
    QList<mavlink_command_long_t> commands;
    for (const mavlink_message_t& message : sim->receivedMessages(MAVLINK_MSG_ID_COMMAND_LONG)) {
        mavlink_command_long_t command;
        mavlink_msg_command_long_decode(&message, &command);
        // Connecting a vehicle can bring other commands with the same message id, and these must
        // not be counted as motor output.
        if (command.command == MotorOutputButton::kDoSetServo) {
            commands.append(command);
        }
    }
    return commands;
}

// A short document of the motor action file around one button's actions.
QByteArray motorFile(const QJsonArray& buttons)
{
    // The key is spelled as the file has it: buttonsSavedAndRestored finds the same key in a file
    // the controller wrote. Spelled otherwise here, the parse tests would no longer describe that
    // format.
    return QJsonDocument(QJsonObject{ { QStringLiteral("bottons"), buttons } }).toJson();
}

// Buttons as text: "name: type/value/delay/jump/repeat/channels@index ...".
QString describe(const QList<MotorOutputButton*>& buttons)
{
    QStringList parts;
    for (MotorOutputButton* button : buttons) {
        QStringList steps;
        for (int i = 0; i < button->motorActions()->count(); i++) {
            auto* action = button->motorActions()->value<MotorOutputAction*>(i);
            QStringList channels;
            // Goes over all the channels, not just the 16 that fit the command's mask, so that
            // extension channels such as 20 or 31 show up in the expected texts. They come out in
            // ascending order.
            for (int c = 0; c < MotorOutputAction::kChannelCount; c++) {
                if (action->channelEnabled(c)) {
                    channels << QString::number(c);
                }
            }
            steps << QStringLiteral("%1/%2/%3/%4/%5/[%6]@%7")
                         .arg(action->type()).arg(action->channelValue()).arg(action->delaySec())
                         .arg(action->jumpIndex()).arg(action->repeatCnt()).arg(channels.join(','))
                         .arg(action->index());
        }
        parts << QStringLiteral("%1: %2").arg(button->name(), steps.join(' '));
    }
    return parts.join(QStringLiteral(" | "));
}

// Naming the type makes the inner braces a list of keys and values. Bare braces inside a
// QJsonArray initializer would leave open whether an object or an array is meant.
QJsonObject step(const QJsonObject& fields)
{
    return fields;
}

// The indicator texts shown while it lives.
class ShownTexts
{
public:
    ShownTexts()
    {
        // The observer keeps a pointer to this object, so the object has to stay where it is until
        // its destructor takes the observer out again.
        MorvikMessages::setObserver([this](MorvikMessages::Kind kind, int msecs, const QString& text) {
            // The display time is compared as well, so an indicator text shown for another length
            // of time by some other part of the program does not end up in the list.
            if (kind == MorvikMessages::Indicator && msecs == MotorOutputButton::kMessageMsecs) {
                texts << text;
                // Called after the text is stored, while the message is being shown, which lets
                // _runProgram note the clock of the step that caused it.
                if (onShown) {
                    onShown(text);
                }
            }
        });
    }
    ~ShownTexts() { MorvikMessages::setObserver({}); }

    QStringList                        texts;
    std::function<void(const QString&)> onShown;
};

} // namespace

// Has to stand at global scope, as it specializes a Qt template. Declaring the element types is
// enough for the QList columns of program_data, because Qt derives the list types from them.
Q_DECLARE_METATYPE(StepSpec)
Q_DECLARE_METATYPE(ServoCommand)

class MotorOutputTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void program_data();
    void program();
    void pressWhileRunningAndEmpty();
    void noVehicle();
    void everyVehicle();
    void realTimer();
    void actionProperties();
    void fileRead_data();
    void fileRead();
    void fileLimits();
    void buttonsSavedAndRestored();
    void fullDiskKeepsButtons();
    void placeMarks();
    void placeMarkDuplicates();
    void degreeTexts_data();
    void degreeTexts();
    void gaussKrueger_data();
    void gaussKrueger();
    void mapType_data();
    void mapType();
    void mapRotation();

private:
    AppSettings* _appSettings() const { return vntApp()->toolbox()->settingsManager()->appSettings(); }
    // Runs a pressed button to its end on the hand-driven clock; false when
    // it did not end within maxSteps.
    bool _runProgram(MotorOutputButton* button, SimulatedVehicle* sim, const QList<ServoCommand>& expected,
                     QList<ServoCommand>& received, QList<QPair<qint64, QString>>& messages, int maxSteps = 200);

    QScopedPointer<QTemporaryDir> _saveDir;
};

void MotorOutputTest::initTestCase()
{
    VntTestApp::captureConsole();
}

// Gives the coming test an empty save folder and no stored place marks. Removing the group takes
// its count and all the Mark entries with it, without which placeMarks would not start at 0 marks.
void MotorOutputTest::init()
{
    _saveDir.reset(new QTemporaryDir);
    _appSettings()->savePath()->setRawValue(_saveDir->path());
    QSettings().remove(QStringLiteral("MorvikPlaceMark"));
}

// The setting is cleared before the folder is deleted, so it does not go on naming a folder that
// is gone. Deleting the QTemporaryDir removes the files in it as well.
void MotorOutputTest::cleanup()
{
    _appSettings()->savePath()->setRawValue(QString());
    _saveDir.reset();
}

// Returns a bool and fills the two lists instead of checking here: QVERIFY and QCOMPARE leave a
// function with a plain return, which one with a result cannot have. The caller compares the lists
// with its table row.
bool MotorOutputTest::_runProgram(MotorOutputButton* button, SimulatedVehicle* sim, const QList<ServoCommand>& expected,
                                  QList<ServoCommand>& received, QList<QPair<qint64, QString>>& messages, int maxSteps)
{
    qint64 now = 0;
    ShownTexts shown;
    // Catches now by reference, so a text gets the time of the step running at that moment: 0 for
    // the one at the press, the last step's time for the one at the end.
    shown.onShown = [&](const QString& text) { messages.append({ now, text }); };
    // Set before the press, so that the step the press schedules already waits for
    // runPendingStep() instead of a real timer.
    button->setManualStepping(true);
    button->buttonClick(false);
    auto collect = [&](qint64 at) {
        const QList<mavlink_command_long_t> all = servoCommands(sim);
        // Starts behind what has been taken before, so a command is stored once, with the time of
        // the step after which it was first seen.
        for (int i = received.count(); i < all.count(); i++) {
            received.append({ at, double(all[i].param2), int(all[i].param6) });
        }
    };
    for (int steps = 0; button->running(); steps++) {
        // Keeps a program that jumps for ever from hanging the test. The longest table row needs 9
        // steps, far below the default of 200.
        if (steps >= maxSteps) {
            return false;
        }
        // The wait is added before the step runs, since it is the time until that step. For the
        // first table row this gives 1, then 1 + 100 = 101 for the delay step, then 101 + 2000 =
        // 2101 for the last one.
        now += button->pendingStepMsecs();
        button->runPendingStep();
        // Counts the expected commands up to now and waits until that many have arrived, because
        // they cross a link and are not there when the step returns. A missing command just runs
        // out the wait; the comparison in program() then reports it. After the step at 101 in the
        // first row, for instance, 1 is due.
        int due = 0;
        for (const ServoCommand& command : expected) {
            due += command.at <= now ? 1 : 0;
        }
        (void)QTest::qWaitFor([&]() { return servoCommands(sim).count() >= due; }, kVntWaitMs);
        collect(now);
    }
    // Anything sent beyond the expected commands shows up here.
    QTest::qWait(100);
    // Without the pause before it, an extra command sent by the last step could still be on its
    // way and go unseen.
    collect(-1);
    return true;
}

void MotorOutputTest::program_data()
{
    QTest::addColumn<QList<StepSpec>>("steps");
    QTest::addColumn<QList<ServoCommand>>("commands");
    QTest::addColumn<qint64>("endAt");

    // In the first row the channels { 0, 2, 17 } and { 0, 2 } give the same mask, 5. The delay
    // step itself runs at 101, one step after the first PWM, and its 2000 ms put the second PWM at
    // 2101, where the program also ends.
    const QList<int> ch02 = { 0, 2 };
    // Channel 17 is an extension channel: kept, but outside the 16-bit mask.
    QTest::newRow("pwm, 2 s, pwm")
        << QList<StepSpec>{ { MotorOutputAction::ActionPWM, 1500, 0, 0, 1, { 0, 2, 17 } },
                            { MotorOutputAction::ActionDelay, 2000, 2.0 },
                            { MotorOutputAction::ActionPWM, 1000, 0, 0, 1, ch02 } }
        << QList<ServoCommand>{ { 1, 1500, 5 }, { 2101, 1000, 5 } } << qint64(2101);
    // The jump steps take their own turn and send nothing: they run at 201 and 501 and lead back
    // to step 0 at 301 and 601. The third, at 801, has used up its two repeats and ends the
    // program, hence six commands and an end at 801.
    QTest::newRow("A, B, jump to 0 twice")
        << QList<StepSpec>{ { MotorOutputAction::ActionPWM, 1100, 0, 0, 1, { 0 } },
                            { MotorOutputAction::ActionPWM, 1200, 0, 0, 1, { 15 } },
                            { MotorOutputAction::ActionJump, 2000, 0, 0, 2 } }
        << QList<ServoCommand>{ { 1, 1100, 1 }, { 101, 1200, 32768 }, { 301, 1100, 1 }, { 401, 1200, 32768 },
                                { 601, 1100, 1 }, { 701, 1200, 32768 } }
        << qint64(801);
    // The jump at 101 is taken although its count is 0, so the PWM goes out again at 201; the jump
    // at 301 then ends the program. A count of 1 would give the same times.
    QTest::newRow("repeat 0 still jumps once")
        << QList<StepSpec>{ { MotorOutputAction::ActionPWM, 1100, 0, 0, 1, { 1 } },
                            { MotorOutputAction::ActionJump, 2000, 0, 0, 0 } }
        << QList<ServoCommand>{ { 1, 1100, 2 }, { 201, 1100, 2 } } << qint64(301);
    // Half a millisecond is cut to 0, so the PWM follows in the same millisecond as the delay
    // step. A delay's own time replaces the usual 100 ms and is not added to it; otherwise the
    // command would come at 101.
    QTest::newRow("delay of 0.0005 s is 0 ms")
        << QList<StepSpec>{ { MotorOutputAction::ActionDelay, 2000, 0.0005 },
                            { MotorOutputAction::ActionPWM, 1300, 0, 0, 1, { 3 } } }
        << QList<ServoCommand>{ { 1, 1300, 8 } } << qint64(1);
    // The empty step sends nothing but still costs its 100 ms, which is why the PWM comes at 101
    // and not at 1.
    QTest::newRow("ActionNone is passed over")
        << QList<StepSpec>{ { MotorOutputAction::ActionNone },
                            { MotorOutputAction::ActionPWM, 1400, 0, 0, 1, { 0 } } }
        << QList<ServoCommand>{ { 101, 1400, 1 } } << qint64(101);
    // Step 7 does not exist in a list of three. The program ends at the jump, at 101, and neither
    // the 1700 step behind it nor any of the 3 repeats is carried out.
    QTest::newRow("jump outside the list ends")
        << QList<StepSpec>{ { MotorOutputAction::ActionPWM, 1600, 0, 0, 1, { 0 } },
                            { MotorOutputAction::ActionJump, 2000, 0, 7, 3 },
                            { MotorOutputAction::ActionPWM, 1700, 0, 0, 1, { 0 } } }
        << QList<ServoCommand>{ { 1, 1600, 1 } } << qint64(101);
}

void MotorOutputTest::program()
{
    QFETCH(QList<StepSpec>, steps);
    QFETCH(QList<ServoCommand>, commands);
    QFETCH(qint64, endAt);

    ConnectedVehicle connected;
    QVERIFY(connected.connect(1));
    auto button = makeButton(QStringLiteral("Pump"), steps);
    QList<ServoCommand> received;
    QList<QPair<qint64, QString>> messages;
    QVERIFY(_runProgram(button.get(), connected.sim.get(), commands, received, messages));

    // The received and expected commands are printed as text on failure, for instance
    // "1ms:1500/5", since QCOMPARE could say nothing about a list of this struct.
    QVERIFY2(received == commands, qPrintable(describe(received) + QStringLiteral(" expected ") + describe(commands)));
    // Exactly two texts, one at the press and one with the last step. The second comes in the same
    // step that sends the last command, with no further wait behind it.
    const QList<QPair<qint64, QString>> expectedMessages = { { 0, QStringLiteral("Pump action is executing") },
                                                             { endAt, QStringLiteral("Pump action has been executed") } };
    QVERIFY2(messages == expectedMessages, qPrintable(describe(messages)));

    // Every command: the vehicle's default component, param1 0, param3-5 0, param7 128, no confirmation.
    for (const mavlink_command_long_t& command : servoCommands(connected.sim.get())) {
        QCOMPARE(int(command.target_system), 1);
        QCOMPARE(int(command.target_component), connected.vehicle->defaultComponentId());
        QCOMPARE(command.param1, 0.0f);
        QCOMPARE(command.param3, 0.0f);
        QCOMPARE(command.param4, 0.0f);
        QCOMPARE(command.param5, 0.0f);
        QCOMPARE(command.param7, 128.0f);
        QCOMPARE(int(command.confirmation), 0);
    }
}

void MotorOutputTest::pressWhileRunningAndEmpty()
{
    ConnectedVehicle connected;
    QVERIFY(connected.connect(1));
    auto button = makeButton(QStringLiteral("Lamp"), { { MotorOutputAction::ActionPWM, 1500, 0, 0, 1, { 0 } },
                                                       { MotorOutputAction::ActionDelay, 2000, 1.0 },
                                                       { MotorOutputAction::ActionPWM, 1000, 0, 0, 1, { 0 } } });
    // Lives for the whole test, so the texts of both buttons land in one list, and last() is the
    // newest of them.
    ShownTexts texts;
    const QStringList& shown = texts.texts;
    button->setManualStepping(true);
    button->buttonClick(false);
    button->runPendingStep();
    QCOMPARE(button->pendingStepMsecs(), MotorOutputButton::kStepMsecs);
    button->buttonClick(false);   // a second press while running: the program goes on
    // A repeated press gets its own text and leaves the pending step alone. The delay step that
    // follows and the total of 2 commands show that the program was neither restarted nor
    // advanced.
    QCOMPARE(shown, QStringList({ QStringLiteral("Lamp action is executing"), QStringLiteral("Lamp action is already in processing") }));
    button->runPendingStep();
    // The step just run was the delay of 1.0 s, so the wait for the next one is 1000 ms instead of
    // the 100 ms after a PWM.
    QCOMPARE(button->pendingStepMsecs(), 1000);
    button->runPendingStep();
    QVERIFY(!button->running());
    QCOMPARE(shown.last(), QStringLiteral("Lamp action has been executed"));
    // The program has ended here, but its last command may still be on the link, so the count is
    // polled and not read once.
    QTRY_COMPARE_WITH_TIMEOUT(servoCommands(connected.sim.get()).count(), 2, kVntWaitMs);

    // Not switched to manual stepping, as a button without steps never starts: it shows its text
    // and schedules nothing.
    auto empty = makeButton(QStringLiteral("Empty"), {});
    empty->buttonClick(false);
    QCOMPARE(shown.last(), QStringLiteral("Empty action is invalid"));
    QVERIFY(!empty->running());
}

void MotorOutputTest::noVehicle()
{
    // The rest of the test means nothing if a vehicle from an earlier test is still connected, so
    // this is checked first.
    QVERIFY(!vntApp()->toolbox()->multiVehicleManager()->activeVehicle());
    auto button = makeButton(QStringLiteral("Idle"), { { MotorOutputAction::ActionPWM, 1500, 0, 0, 1, { 0 } } });
    ShownTexts shown;
    // Pressed for all vehicles while there are none: the press has no effect and shows no text,
    // not even that the action is invalid.
    button->buttonClick(true);
    QVERIFY(!button->running());
    QCOMPARE(shown.texts.count(), 0);

    // The vehicle gone while the program runs: it stops without a word.
    {
        ConnectedVehicle connected;
        QVERIFY(connected.connect(1));
        button->setManualStepping(true);
        button->buttonClick(false);
        // The one text is the start of the program. The block then ends and takes the vehicle with
        // it, with the first step still pending.
        QCOMPARE(shown.texts.count(), 1);
    }
    // Losing the vehicle does not stop the button by itself. The next step finds no vehicle and
    // stops there, and the text about the finished action is left out, so the count stays at 1.
    QVERIFY(button->running());
    button->runPendingStep();
    QVERIFY(!button->running());
    QCOMPARE(shown.texts.count(), 1);
}

void MotorOutputTest::everyVehicle()
{
    ConnectedVehicle first;
    QVERIFY(first.connect(1));
    // A link of its own for the second vehicle, so that a command for all of them has to go out on
    // two links with two different target systems.
    const SharedLinkInterfacePtr secondLink = first.station.connectUdpLink(QStringLiteral("second"));
    QVERIFY(secondLink);
    std::unique_ptr<SimulatedVehicle> secondSim = StationFixture::simulatedVehicle(secondLink, 2);
    QVERIFY(secondSim);
    secondSim->answerConnectRequests(0x2000);
    Vehicle* second = first.station.hear(secondSim.get());
    QVERIFY(second);
    // The initial exchange with the second vehicle is finished before the button is pressed, so
    // the commands meet two vehicles in a settled state.
    QVERIFY(StationFixture::settleInitialConnect(second, secondSim.get()));
    first.sim->clearReceived();

    auto button = makeButton(QStringLiteral("All"), { { MotorOutputAction::ActionPWM, 1250, 0, 0, 1, { 4 } } });
    button->setManualStepping(true);
    button->buttonClick(true);
    button->runPendingStep();
    QVERIFY(!button->running());
    QTRY_COMPARE_WITH_TIMEOUT(servoCommands(first.sim.get()).count(), 1, kVntWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(servoCommands(secondSim.get()).count(), 1, kVntWaitMs);
    // The command is addressed to the second vehicle itself and not copied from the first, which
    // has system id 1. Channel 4 alone gives the mask 1 << 4 = 16.
    QCOMPARE(int(servoCommands(secondSim.get()).first().target_system), 2);
    QCOMPARE(servoCommands(secondSim.get()).first().param6, 16.0f);

    // Without the flag only the active vehicle gets it.
    Vehicle* active = first.station.manager->activeVehicle();
    QVERIFY(active);
    button->buttonClick(false);
    button->runPendingStep();
    // Which of the two is active is asked for and not assumed, so the test does not depend on how
    // the station chooses. Both have 1 command from the first press; the active one must reach 2.
    SimulatedVehicle* activeSim = active == second ? secondSim.get() : first.sim.get();
    SimulatedVehicle* otherSim  = active == second ? first.sim.get() : secondSim.get();
    QTRY_COMPARE_WITH_TIMEOUT(servoCommands(activeSim).count(), 2, kVntWaitMs);
    // An unchanged count proves something only after a wrongly sent command has had time to
    // arrive.
    QTest::qWait(100);
    QCOMPARE(servoCommands(otherSim).count(), 1);
}

void MotorOutputTest::realTimer()
{
    ConnectedVehicle connected;
    QVERIFY(connected.connect(1));
    // The same program as the first row of program_data, here without setManualStepping(), so the
    // button's own timer drives it.
    auto button = makeButton(QStringLiteral("Timed"), { { MotorOutputAction::ActionPWM, 1500, 0, 0, 1, { 0, 2 } },
                                                        { MotorOutputAction::ActionDelay, 2000, 2.0 },
                                                        { MotorOutputAction::ActionPWM, 1000, 0, 0, 1, { 0, 2 } } });
    QList<qint64> arrivals;
    QElapsedTimer clock;
    clock.start();
    // Notes the arrival of any COMMAND_LONG, not just DO_SET_SERVO, so the count of 2 below also
    // means that nothing else of that kind was sent meanwhile.
    connect(connected.sim.get(), &SimulatedVehicle::messageReceived, this, [&](const mavlink_message_t& message) {
        if (message.msgid == MAVLINK_MSG_ID_COMMAND_LONG) {
            arrivals << clock.elapsed();
        }
    });
    ShownTexts shown;
    button->buttonClick(false);
    // The program takes about 2101 ms by itself; the usual waiting time is added on top for a slow
    // machine. The event loop runs inside the wait, without which the timer would not fire.
    QVERIFY(QTest::qWaitFor([&]() { return !button->running(); }, 2100 + kVntWaitMs));
    QCOMPARE(shown.texts.last(), QStringLiteral("Timed action has been executed"));
    QTRY_COMPARE_WITH_TIMEOUT(arrivals.count(), 2, kVntWaitMs);
    // The 100 ms step and the 2 s delay lie between the two; a loaded machine only adds.
    QVERIFY2(arrivals[1] - arrivals[0] >= 2090, qPrintable(QString::number(arrivals[1] - arrivals[0])));
    const QList<mavlink_command_long_t> commands = servoCommands(connected.sim.get());
    QCOMPARE(commands[0].param2, 1500.0f);
    QCOMPARE(commands[0].param6, 5.0f);
    QCOMPARE(commands[1].param2, 1000.0f);
}

void MotorOutputTest::actionProperties()
{
    MotorOutputButton button(QStringLiteral("B"), nullptr);
    button.appendMotorAction(MotorOutputAction::ActionDelay, 1.5);
    button.appendMotorAction(MotorOutputAction::ActionPWM, 0);
    auto* action = button.motorActions()->value<MotorOutputAction*>(1);
    // The index is the step's place at the time it was appended, so the second step gets 1.
    QCOMPARE(action->index(), 1);
    QCOMPARE(action->channelValue(), 2000.0);
    QCOMPARE(action->repeatCnt(), 1);
    QCOMPARE(action->jumpIndex(), 0);
    QCOMPARE(action->channelEnable().count(), 32);

    QSignalSpy channels(action, &MotorOutputAction::channelEnableChanged);
    action->setChannelEnable(31, true);
    // Two signals for the two calls with 31 and none for 32 and -1, which lie outside the 32
    // channels and are ignored. Channel 31 is stored, yet the mask stays 0, as it covers channels
    // 0 to 15.
    action->setChannelEnable(31, true);   // signalled also when unchanged
    action->setChannelEnable(32, true);
    action->setChannelEnable(-1, true);
    QCOMPARE(channels.count(), 2);
    QCOMPARE(action->channelMask(), uint16_t(0));
    QSignalSpy value(action, &MotorOutputAction::channelValueChanged);
    action->setChannelValue(2000);
    // Unlike the channels, the value signals a change only when it differs from the one before,
    // here the default of 2000.
    QCOMPARE(value.count(), 0);

    // Deleting keeps the later steps' indexes.
    button.appendMotorAction(MotorOutputAction::ActionJump, 0);
    button.deleteMotorAction(0);
    // There is no step 5, so this removes nothing. Of the steps 0, 1 and 2 the last two remain,
    // and the one now in place 1 still has index 2.
    button.deleteMotorAction(5);
    QCOMPARE(button.motorActions()->count(), 2);
    QCOMPARE(button.motorActions()->value<MotorOutputAction*>(1)->index(), 2);
}

void MotorOutputTest::fileRead_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("buttons");

    // The expected texts are in the order type/value/delay/jump/repeat/[channels]@index. Keys
    // missing in the file read as value 2000, delay 1, jump 1 and repeat 1; a new action in the
    // editor has jump 0 instead, so the two sets of defaults must not be mixed up.
    const QJsonArray ch = { 0, 2 };
    QTest::newRow("value 1500.5 reads as 0")
        << motorFile({ QJsonObject{ { "index", 0 }, { "name", "A" },
                                    { "actions", QJsonArray{ step({ { "index", 0 }, { "type", 1 }, { "channelValue", 1500.5 }, { "channelEnable", ch } }) } } } })
        << QStringLiteral("A: 1/0/1/1/1/[0,2]@0");
    QTest::newRow("type 7 reads as 1, absent keys take their defaults")
        << motorFile({ QJsonObject{ { "name", "A" }, { "actions", QJsonArray{ step({ { "type", 7 } }) } } } })
        << QStringLiteral("A: 1/2000/1/1/1/[]@0");
    // Whole-number fields read as 0 when they hold something else, here the jump 1.5 and the text
    // "3". The delay is a real number and keeps its 0.25.
    QTest::newRow("a fraction reads as 0, a missing name as undefined")
        << motorFile({ QJsonObject{ { "actions", QJsonArray{ step({ { "type", 2 }, { "delaySec", 0.25 }, { "jumpIndex", 1.5 }, { "repeatCnt", "3" } }) } } } })
        << QStringLiteral("undefined: 2/2000/0.25/0/0/[]@0");
    QTest::newRow("a button without actions is skipped")
        << motorFile({ QJsonObject{ { "index", 0 }, { "name", "None" } },
                       QJsonObject{ { "index", 0 }, { "name", "B" }, { "actions", QJsonArray{ step({ { "type", 2 } }) } } } })
        << QStringLiteral("B: 2/2000/1/1/1/[]@0");
    // An index within the list inserts at that place. "Late" with 4 is appended to the empty list
    // and "First" with 0 then goes before it. In "First", step 5 is appended behind step 0, and
    // step 1 is inserted between them, giving 0, 1, 5. The steps keep the index from the file.
    QTest::newRow("an index past the end is appended in file order")
        << motorFile({ QJsonObject{ { "index", 4 }, { "name", "Late" }, { "actions", QJsonArray{ step({ { "index", 0 }, { "type", 2 } }) } } },
                       QJsonObject{ { "index", 0 }, { "name", "First" },
                                    { "actions", QJsonArray{ step({ { "index", 0 }, { "type", 1 } }), step({ { "index", 5 }, { "type", 2 } }),
                                                             step({ { "index", 1 }, { "type", 3 } }) } } } })
        << QStringLiteral("First: 1/2000/1/1/1/[]@0 3/2000/1/1/1/[]@1 2/2000/1/1/1/[]@5 | Late: 2/2000/1/1/1/[]@0");
    // 65535 is the largest value accepted. One bad step goes alone; the button and its other steps
    // stay.
    QTest::newRow("a value of 70000 drops the step")
        << motorFile({ QJsonObject{ { "name", "A" }, { "actions", QJsonArray{ step({ { "type", 1 }, { "channelValue", 70000 } }),
                                                                              step({ { "type", 1 }, { "channelValue", 65535 } }) } } } })
        << QStringLiteral("A: 1/65535/1/1/1/[]@0");
    // One channel out of range is enough to drop the whole step: { 1, 32 } goes although 1 is
    // valid. 31 is the last channel allowed.
    QTest::newRow("channels outside 0-31 drop the step")
        << motorFile({ QJsonObject{ { "name", "A" }, { "actions", QJsonArray{ step({ { "type", 1 }, { "channelEnable", QJsonArray{ 1, 32 } } }),
                                                                              step({ { "type", 1 }, { "channelEnable", QJsonArray{ -1 } } }),
                                                                              step({ { "type", 1 }, { "channelEnable", QJsonArray{ 31 } } }) } } } })
        << QStringLiteral("A: 1/2000/1/1/1/[31]@0");
    // A file that cannot be parsed gives no buttons at all, and describe() turns an empty list
    // into an empty text.
    QTest::newRow("not JSON") << QByteArray("{ \"bottons\": [") << QString();
}

void MotorOutputTest::fileRead()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, buttons);
    QObject parent;
    QCOMPARE(describe(MotorOutputFile::parse(file, &parent)), buttons);
}

void MotorOutputTest::fileLimits()
{
    // This test writes the file by itself, so it also has to make the settings folder, which may
    // not exist yet in the fresh save folder.
    const QString folder = _appSettings()->settingSavePath();
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/MotorAction.set");
    QByteArray file = motorFile({ QJsonObject{ { "name", "Big" }, { "actions", QJsonArray{ step({ { "type", 2 } }) } } } });
    QObject parent;
    {
        // The block closes the file before it is read. Otherwise the text could still sit in the
        // buffer and read() would find an empty file.
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
    }
    QCOMPARE(MotorOutputFile::read(path, &parent).count(), 1);
    {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // Spaces after the document are valid JSON, so the content alone would still give one
        // button. It is the size, now above the limit, that makes read() return none.
        out.write(file + QByteArray(MotorOutputFile::kMaxFileBytes, ' '));
    }
    QCOMPARE(MotorOutputFile::read(path, &parent).count(), 0);
}

void MotorOutputTest::buttonsSavedAndRestored()
{
    MorvikMissionController* controller = motorController();
    QmlObjectListModel* buttons = controller->motorOutputs();
    // The controller is shared and may hold buttons from the settings or an earlier test; the
    // names and positions checked below need an empty list.
    buttons->clearAndDeleteContents();
    controller->addMotorControlButton();
    controller->addMotorControlButton();
    controller->addMotorControlButton();
    QCOMPARE(buttons->value<MotorOutputButton*>(0)->name(), QStringLiteral("Button0"));
    QCOMPARE(buttons->value<MotorOutputButton*>(2)->name(), QStringLiteral("Button2"));
    const QString path = _appSettings()->settingSavePath() + QStringLiteral("/MotorAction.set");
    QVERIFY(!QFile::exists(path));   // adding does not write

    auto* button = buttons->value<MotorOutputButton*>(1);
    button->appendMotorAction(MotorOutputAction::ActionPWM, 0);
    // Channel 20 is enabled before 3, while the file is expected to list { 3, 20 }: the channels
    // are written by number, not in the order of the calls.
    button->motorActions()->value<MotorOutputAction*>(0)->setChannelEnable(20, true);
    button->motorActions()->value<MotorOutputAction*>(0)->setChannelEnable(3, true);
    button->motorActions()->value<MotorOutputAction*>(0)->setChannelValue(1234);
    button->appendMotorAction(MotorOutputAction::ActionJump, 0.5);
    buttons->value<MotorOutputButton*>(2)->appendMotorAction(MotorOutputAction::ActionDelay, 2.5);

    // Deleting the first button leaves Button1 and Button2. Their names stay, but the index
    // written is the new place in the list, so Button1 is stored with index 0.
    controller->deleteMotorControlButton(0);   // writes the file
    QVERIFY(QFile::exists(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonArray written = root.value(QStringLiteral("bottons")).toArray();
    QCOMPARE(written.count(), 2);
    const QJsonObject first = written.at(0).toObject();
    QCOMPARE(first.value(QStringLiteral("index")).toInt(), 0);
    QCOMPARE(first.value(QStringLiteral("name")).toString(), QStringLiteral("Button1"));
    const QJsonObject firstStep = first.value(QStringLiteral("actions")).toArray().at(0).toObject();
    QCOMPARE(firstStep.value(QStringLiteral("channelEnable")).toArray(), QJsonArray({ 3, 20 }));
    QCOMPARE(firstStep.value(QStringLiteral("channelValue")).toDouble(), 1234.0);
    QCOMPARE(firstStep.value(QStringLiteral("type")).toInt(), 1);
    // The jump target is written even when it is 0. If it were left out, reading would put 1 in
    // its place and a saved program would jump elsewhere after a restart.
    QCOMPARE(firstStep.value(QStringLiteral("jumpIndex")).toInt(), 0);
    QCOMPARE(firstStep.value(QStringLiteral("repeatCnt")).toInt(), 1);
    QCOMPARE(firstStep.value(QStringLiteral("delaySec")).toDouble(), 0.0);

    // A restart reads them back.
    QObject parent;
    QCOMPARE(describe(MotorOutputFile::read(path, &parent)),
             QStringLiteral("Button1: 1/1234/0/0/1/[3,20]@0 3/2000/0.5/0/1/[]@1 | Button2: 2/2000/2.5/0/1/[]@0"));
    // Emptied first, so that the two buttons counted afterwards can only come from the file.
    buttons->clearAndDeleteContents();
    controller->loadMotorOutputList();
    QCOMPARE(buttons->count(), 2);
    QCOMPARE(buttons->value<MotorOutputButton*>(1)->name(), QStringLiteral("Button2"));
    buttons->clearAndDeleteContents();
}

// A save of the buttons that cannot be written whole (no file may grow
// beyond 100 bytes here, as on a disk with no room left) keeps the buttons
// saved before, byte for byte, and says so.
void MotorOutputTest::fullDiskKeepsButtons()
{
    MorvikMissionController* controller = motorController();
    QmlObjectListModel* buttons = controller->motorOutputs();
    buttons->clearAndDeleteContents();
    for (int i = 0; i < 4; i++) {
        controller->addMotorControlButton();
    }
    const QString path = _appSettings()->settingSavePath() + QStringLiteral("/MotorAction.set");
    controller->saveMotorOutputList();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray earlier = file.readAll();
    file.close();
    // Makes sure that the buttons need more room than the limit of 100 bytes allows; a shorter
    // file could be written whole and the test would show nothing.
    QVERIFY(earlier.size() > 100);

    QStringList dialogs;
    MorvikMessages::setObserver([&dialogs](MorvikMessages::Kind kind, int, const QString& text) {
        if (kind == MorvikMessages::Dialog) {
            dialogs << text;
        }
    });
    {
        // The limit holds for this block, so just the save made by the deletion meets it, and
        // reading the file back afterwards is not affected.
        VntFileSizeLimit limit(100);
        QVERIFY(limit.active());
        controller->deleteMotorControlButton(0);
    }
    // Taken out before the checks below, as a failed check leaves the function at once and the
    // observer holds a reference to the local list.
    MorvikMessages::setObserver({});
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), earlier);
    file.close();
    // EFBIG is the system's error for a file that would grow beyond its limit. The expected text
    // is built from strerror() because its wording depends on the platform. Comparing the whole
    // list also shows that the dialog came once.
    QCOMPARE(dialogs, QStringList{ QStringLiteral("Motor output buttons not saved %1 : %2. The earlier file is kept unchanged.")
                                       .arg(path, QString::fromLocal8Bit(strerror(EFBIG))) });
    buttons->clearAndDeleteContents();
}

void MotorOutputTest::placeMarks()
{
    // QSettings objects for the same application share their values within a process, so this one
    // sees what the controllers below write without reading the file again.
    QSettings settings;
    const QGeoCoordinate a(30.5, 114.25, 80), b(30.6, 114.35), c(30.7, 114.45);
    QPointer<MorvikPlaceMark> added;
    QPointer<MorvikPlaceMark> restored;
    {
        // Controllers of the test's own stand for two runs of the program: the end of the block is
        // the shutdown, and the next constructor restores the marks.
        MorvikMissionController first(vntApp(), vntApp()->toolbox());
        QCOMPARE(first.placeMarks()->count(), 0);
        first.addPlaceMark(a, QStringLiteral("Tower"), QStringLiteral("north"), true);
        first.addPlaceMark(b, QStringLiteral("Gate"), QStringLiteral(""), false);
        first.addPlaceMark(c, QStringLiteral("Pond"), QStringLiteral("water"), true);
        // The count and the Mark groups are there right after adding, without waiting for the
        // controller to end. The groups are numbered from 0 by place in the list, so "Gate" is
        // Mark1.
        QCOMPARE(settings.value(QStringLiteral("MorvikPlaceMark/count")).toInt(), 3);
        QCOMPARE(settings.value(QStringLiteral("MorvikPlaceMark/Mark1/name")).toString(), QStringLiteral("Gate"));
        QCOMPARE(settings.value(QStringLiteral("MorvikPlaceMark/Mark2/lat")).toDouble(), 30.7);
        QCOMPARE(settings.value(QStringLiteral("MorvikPlaceMark/Mark2/lon")).toDouble(), 114.45);
        QCOMPARE(settings.value(QStringLiteral("MorvikPlaceMark/Mark0/speed")).toDouble(), 10.0);
        // A new mark has speed 10 and height 100. The height is not taken from the coordinate,
        // whose altitude is 80 here.
        QCOMPARE(settings.value(QStringLiteral("MorvikPlaceMark/Mark0/height")).toDouble(), 100.0);
        QVERIFY(first.placeMarks()->value<MorvikPlaceMark*>(0)->dragAvailable());
        first.placeMarks()->value<MorvikPlaceMark*>(0)->setHeight(55);   // kept by the save at destruction
        added = first.placeMarks()->value<MorvikPlaceMark*>(0);
    }
    // The controller's marks go with it, added and restored ones alike.
    QVERIFY(added.isNull());
    {
        MorvikMissionController restarted(vntApp(), vntApp()->toolbox());
        QmlObjectListModel* marks = restarted.placeMarks();
        QCOMPARE(marks->count(), 3);
        QStringList names;
        for (int i = 0; i < 3; i++) {
            names << marks->value<MorvikPlaceMark*>(i)->name();
            // Whether a mark can be dragged is not kept: "Tower" and "Pond" were added with true
            // and come back with false.
            QVERIFY(!marks->value<MorvikPlaceMark*>(i)->dragAvailable());
        }
        QCOMPARE(names, QStringList({ "Tower", "Gate", "Pond" }));
        auto* tower = marks->value<MorvikPlaceMark*>(0);
        QCOMPARE(tower->height(), 55.0);
        QCOMPARE(tower->note(), QStringLiteral("north"));
        QVERIFY(std::isnan(tower->coord().altitude()));   // the altitude is not stored

        QSignalSpy changed(&restarted, &MorvikMissionController::placesMarkChanged);
        // The mark is found by coordinate, name and note; the place 7 does not exist and does not
        // matter. "Gate" was stored with an empty note, which equals the null QString given here.
        restarted.deletePlaceMark(7, b, QStringLiteral("Gate"), QString());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(marks->count(), 2);
        QCOMPARE(settings.value(QStringLiteral("MorvikPlaceMark/count")).toInt(), 2);
        QCOMPARE(settings.value(QStringLiteral("MorvikPlaceMark/Mark1/name")).toString(), QStringLiteral("Pond"));
        // The list is written anew after a deletion: "Pond" moves from Mark2 to Mark1, and the old
        // Mark2 group has to go, or it would come back with a later larger count.
        QVERIFY(!settings.contains(QStringLiteral("MorvikPlaceMark/Mark2/name")));

        // No match: nothing removed, the list is still rewritten.
        restarted.deletePlaceMark(0, b, QStringLiteral("Gate"), QString());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(marks->count(), 2);
        QCOMPARE(settings.value(QStringLiteral("MorvikPlaceMark/count")).toInt(), 2);
        restored = marks->value<MorvikPlaceMark*>(0);
    }
    QVERIFY(restored.isNull());
    // A count larger than the stored groups restores empty marks.
    settings.setValue(QStringLiteral("MorvikPlaceMark/count"), 3);
    MorvikMissionController third(vntApp(), vntApp()->toolbox());
    QCOMPARE(third.placeMarks()->count(), 3);
    auto* missing = third.placeMarks()->value<MorvikPlaceMark*>(2);
    QCOMPARE(missing->name(), QString());
    QCOMPARE(missing->speed(), 0.0);
    QCOMPARE(missing->coord().latitude(), 0.0);
}

void MotorOutputTest::placeMarkDuplicates()
{
    MorvikMissionController controller(vntApp(), vntApp()->toolbox());
    const QGeoCoordinate spot(22.5, 113.9);
    controller.addPlaceMark(spot, QStringLiteral("Twin"), QStringLiteral("same"), false);
    controller.addPlaceMark(spot, QStringLiteral("Twin"), QStringLiteral("same"), true);
    QObject* second = controller.placeMarks()->get(1);
    controller.deletePlaceMark(1, spot, QStringLiteral("Twin"), QStringLiteral("same"));
    QCOMPARE(controller.placeMarks()->count(), 1);
    // With two equal marks the first match goes, even though place 1 was given. The objects are
    // compared by address, because their contents cannot tell them apart.
    QCOMPARE(controller.placeMarks()->get(0), second);
    QCOMPARE(QSettings().value(QStringLiteral("MorvikPlaceMark/count")).toInt(), 1);
}

void MotorOutputTest::degreeTexts_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("dms");
    QTest::addColumn<QString>("deg");
    QTest::addColumn<QString>("min");
    QTest::addColumn<QString>("sec");

    // The sign belongs to the whole value; seconds are rounded to what is
    // shown and carried, never 60.
    QTest::newRow("114.5") << 114.5 << QStringLiteral("114\u00B030'00''") << "114" << "30" << "0.0000";
    // The minutes and seconds carry no sign and count away from zero together with the degrees;
    // rounding down instead would give -115 degrees.
    QTest::newRow("-114.5 keeps its degrees") << -114.5 << QStringLiteral("-114\u00B030'00''") << "-114" << "30" << "0.0000";
    // 0.3633 x 60 = 21.798 gives 21 minutes, and 0.798 x 60 = 47.88 seconds. The combined text
    // shows whole seconds, 48, while the field for seconds keeps four decimals.
    QTest::newRow("-35.3633") << -35.3633 << QStringLiteral("-35\u00B021'48''") << "-35" << "21" << "47.8800";
    // The degrees are 0, so the minus has to be kept as text, "-0"; a number would lose it and the
    // value would turn positive when entered again.
    QTest::newRow("-0.5") << -0.5 << QStringLiteral("-0\u00B030'00''") << "-0" << "30" << "0.0000";
    // In binary, 0.7 x 60 falls just short of 42, which would give 41 minutes and 59.99...
    // seconds. That rounds to 60 and is carried into the minutes.
    QTest::newRow("30.7 carries") << 30.7 << QStringLiteral("30\u00B042'00''") << "30" << "42" << "0.0000";
    QTest::newRow("39.1") << 39.1 << QStringLiteral("39\u00B006'00''") << "39" << "06" << "0.0000";
    QTest::newRow("39.05 carries") << 39.05 << QStringLiteral("39\u00B003'00''") << "39" << "03" << "0.0000";
    QTest::newRow("5.0083") << 5.0083 << QStringLiteral("5\u00B000'30''") << "5" << "00" << "29.8800";
}

void MotorOutputTest::degreeTexts()
{
    QFETCH(double, value);
    QFETCH(QString, dms);
    MorvikMissionController* controller = motorController();
    QCOMPARE(controller->coordDegToDMS(value), dms);
    // QTEST compares with the column of that name in the current row, so these three need no
    // QFETCH.
    QTEST(controller->getCoordDeg(value), "deg");
    QTEST(controller->getCoordMin(value), "min");
    QTEST(controller->getCoordSec(value), "sec");
}

void MotorOutputTest::gaussKrueger_data()
{
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<double>("northing");
    QTest::addColumn<double>("easting");
    QTest::addColumn<double>("zone");
    QTest::addColumn<double>("tolerance");

    // Against an exact transverse Mercator on the same ellipsoid (4418676.150, 448687.997).
    QTest::newRow("Beijing") << 39.9 << 116.4 << 4418676.150 << 20448687.997 << 20.0 << 1.0;
    QTest::newRow("equator on a central meridian") << 0.0 << 117.0 << 0.0 << 20500000.0 << 20.0 << 1e-6;
    // A border longitude counts to the zone west of it: 114 ends zone 19, and anything beyond it
    // is in zone 20. The negative tolerance marks rows in which just the zone is checked, so their
    // zeros are placeholders.
    QTest::newRow("114 belongs to the west zone") << 30.0 << 114.0 << 0.0 << 0.0 << 19.0 << -1.0;
    QTest::newRow("114.5 to zone 20") << 30.0 << 114.5 << 0.0 << 0.0 << 20.0 << -1.0;
}

void MotorOutputTest::gaussKrueger()
{
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(double, northing);
    QFETCH(double, easting);
    QFETCH(double, zone);
    QFETCH(double, tolerance);
    const QList<qreal> gauss = motorController()->wgs84ToGauss(QGeoCoordinate(latitude, longitude));
    QCOMPARE(gauss.count(), 3);
    // The result is in the order northing, easting, zone.
    QCOMPARE(gauss[2], zone);
    if (tolerance >= 0) {
        QVERIFY2(std::fabs(gauss[0] - northing) <= tolerance, qPrintable(QString::number(gauss[0], 'f', 3)));
        QVERIFY2(std::fabs(gauss[1] - easting) <= tolerance, qPrintable(QString::number(gauss[1], 'f', 3)));
    }
    // The easting carries the zone in front of a 500 km false easting.
    QCOMPARE(std::floor(gauss[1] / 1000000), zone);
}

void MotorOutputTest::mapType_data()
{
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("after");

    // Five providers switch between the two types, tested in both directions, which gives ten
    // rows. In the rows after them the type stays: "Hybrid" is neither of the two, TianDiTu does
    // not switch, and "google" does not match "Google".
    for (const char* provider : { "Google", "GoogleCN", "Bing", "Mapbox", "VWorld" }) {
        QTest::addRow("%s satellite", provider) << provider << "Satellite" << "Street";
        QTest::addRow("%s street", provider) << provider << "Street" << "Satellite";
    }
    QTest::newRow("Google hybrid") << "Google" << "Hybrid" << "Hybrid";
    QTest::newRow("TianDiTu") << "TianDiTu" << "Street" << "Street";
    QTest::newRow("case matters") << "google" << "Street" << "Street";
}

void MotorOutputTest::mapType()
{
    QFETCH(QString, provider);
    QFETCH(QString, type);
    FlightMapSettings* map = vntApp()->toolbox()->settingsManager()->flightMapSettings();
    map->mapProvider()->setRawValue(provider);
    map->mapType()->setRawValue(type);
    motorController()->changeMapType();
    QTEST(map->mapType()->rawValue().toString(), "after");
    // Changing the type must leave the chosen provider as it was, also where nothing is switched.
    QCOMPARE(map->mapProvider()->rawValue().toString(), provider);
}

void MotorOutputTest::mapRotation()
{
    MorvikMissionController* controller = motorController();
    // 116 + 30/60 + 15.5/3600 = 116.504305...
    QCOMPARE(controller->coordDMSToDeg(116, 30, 15.5), 116.50430555555556);
    // A minus on the degrees covers all three parts, so this is -(115 + 0.5) and not -115 + 0.5.
    QCOMPARE(controller->coordDMSToDeg(-115, 30, 0), -115.5);
    // With 0 degrees a number cannot carry the minus, so it may stand on the minutes. As text,
    // "-0" does the same job in the check of coordTextToDeg further down.
    QCOMPARE(controller->coordDMSToDeg(0, -30, 0), -0.5);
    QCOMPARE(controller->coordTextToDeg(QStringLiteral("-22"), QStringLiteral("05"), QStringLiteral("7.25"), true),
             -(5 / 60.0 + 22 + 7.25 / 3600));
    QCOMPARE(controller->coordTextToDeg(QStringLiteral("-0"), QStringLiteral("30"), QStringLiteral("0"), false), -0.5);
    // With the other two texts empty, the first may hold all three parts separated by spaces.
    QCOMPARE(controller->coordTextToDeg(QStringLiteral("-22 05 7.25"), QString(), QString(), false), -(5 / 60.0 + 22 + 7.25 / 3600));
    // 91 degrees is out of range when the last argument is true, and the result is NaN instead of
    // an angle. NaN is not equal to itself, hence isnan.
    QVERIFY(std::isnan(controller->coordTextToDeg(QStringLiteral("91 00 00"), QString(), QString(), true)));

    QSignalSpy rotated(controller, &MorvikMissionController::mapRotationAngleChanged);
    controller->setMapRotationAngle(45);
    controller->setMapRotationAngle(45);
    // The second call sets the same angle and gives no signal.
    QCOMPARE(rotated.count(), 1);
    QCOMPARE(controller->mapRotationAngle(), 45.0);
    // Set back because the controller is shared, and after the count above, which this change
    // would raise to 2.
    controller->setMapRotationAngle(0);
}

VNT_TEST_APP_MAIN(MotorOutputTest)
#include "MotorOutputTest.moc"
