// The radio calibration controller against a simulated vehicle: calibration
// steps from the vehicle's acknowledgements (cancel included), which
// acknowledgements may drive it, the receiver checks, the stream rates, and
// saving the switch functions with and without differences. The radio page
// and its summary load without QML warnings.
#include "../Vehicle/VehicleTestFixture.h"

#include "ParameterManager.h"
#include "PX4RadioComponent.h"
#include "RadioComponentController.h"
#include "SimulatedParameterServer.h"
#include "SimulatedTelemetry.h"
#include "VntQmlTestHelpers.h"
#include "VntStopMissionFollowing.h"
#include "VntTestApp.h"

#include "mavlink_msg_command_ack.h"
#include "mavlink_msg_command_long.h"
#include "mavlink_msg_param_set.h"
#include "mavlink_msg_request_data_stream.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

namespace {

// A reference, not a copy: clearing it in a test empties the helper's own list, so warnings left
// by an earlier test don't count against the next page.
QStringList& qmlWarnings = VntQmlTest::qmlWarnings();

constexpr int     calibratingState = 2;   // MAV_STATE_CALIBRATING
constexpr int     activeState      = 4;   // MAV_STATE_ACTIVE
// Travels in result_param2 of the acknowledgement. acknowledgementAddress sends 1 instead in one
// row and expects the controller to drop that report.
constexpr int     radioKind        = 4;
constexpr uint8_t otherComponent   = 154; // a camera

// Compared character for character with what the controller and the page show, so the missing
// space after the comma matters.
const QString idleText = QStringLiteral("Before calibration,center all sticks and move buttons to their max side");

} // namespace

// Tests that need a vehicle connect their own, each test with a different system id.
// receiverChecks and flightModeZone need none and feed channel values straight into the
// controller. The page tests build their documents on the main window's engine, which is why
// initTestCase starts the whole user interface first.
class RadioCalibrationTest : public QObject
{
    Q_OBJECT

private:
    using Connected = ConnectedVehicle;

    // Switch functions: zone 1 "Altitude", the rest 0; mission button 2.
    static bool _connect(Connected& c, uint8_t systemId)
    {
        return c.connectWithParameters(systemId, [](SimulatedParameterServer* server) {
            server->setInt(QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, 4001);
            // Zeroes the whole set of switch functions first. The two values set after the loop
            // must stay behind it, or a name the loop also covers would end up at 0.
            for (const QString& name : RadioComponentController::functionParameterNames()) {
                server->setInt(name, MAV_PARAM_TYPE_INT32, 0);
            }
            server->setInt(QStringLiteral("MFunc_Bt1AF1"), MAV_PARAM_TYPE_INT32, 1);
            // saveFunctions reads this value back as index 1, so value and list index are
            // different numbers here.
            server->setInt(QStringLiteral("MFunc_MissionBt"), MAV_PARAM_TYPE_INT32, 2);
            // With these channel mappings at 0, pages expects the radio component to report its
            // setup as not complete.
            for (const char* name : { "RC_MAP_ROLL", "RC_MAP_PITCH", "RC_MAP_YAW", "RC_MAP_THROTTLE",
                                      "RC_MAP_FLAPS", "RC_MAP_AUX1", "RC_MAP_AUX2" }) {
                server->setInt(QLatin1String(name), MAV_PARAM_TYPE_INT32, 0);
            }
        });
    }

    static bool _setState(Connected& c, int state)
    {
        // Sends a heartbeat at once so the new state goes out without waiting for a periodic one,
        // then waits until the vehicle object reports it. The result is false on a timeout, so
        // callers wrap the call in QVERIFY.
        c.sim->setSystemStatus(static_cast<uint8_t>(state));
        c.sim->sendHeartbeat();
        return QTest::qWaitFor([&c, state]() { return c.vehicle->heartbeatSystemStatus() == state; }, kVntWaitMs);
    }

    // A radio calibration report of the vehicle, as sent by sourceComponent
    // (0: the vehicle's own) to targetSystem.
    static void _sendProgress(Connected& c, int progress, int targetSystem, uint8_t sourceComponent = 0, int kind = radioKind)
    {
        // Zero-initialised, so fields not set below go out as 0. Progress and target system are
        // narrowed to 8 bits: a caller using -1 for "this station" has to replace it with the real
        // id first, or it would be sent as 255.
        mavlink_command_ack_t ack {};
        ack.command        = MAV_CMD_PREFLIGHT_CALIBRATION;
        ack.result         = MAV_RESULT_IN_PROGRESS;
        ack.progress       = static_cast<uint8_t>(progress);
        ack.result_param2  = kind;
        ack.target_system  = static_cast<uint8_t>(targetSystem);
        ack.target_component = 0;
        if (sourceComponent == 0) {
            c.sim->send(c.sim->frame(MAVLINK_MSG_ID_COMMAND_ACK, payloadOf(ack)));
        } else {
            // The system id stays that of the vehicle and just the component id differs, so the
            // controller can tell such a report apart by its component alone.
            c.sim->send(SimulatedVehicle::buildFrame(2, 0, c.sim->systemId(), sourceComponent,
                                                     MAVLINK_MSG_ID_COMMAND_ACK, payloadOf(ack)));
        }
    }

    // Read from the running protocol instead of a constant, so the tests hold whatever id the
    // station is configured with.
    int _stationId(Connected& c) const { return c.station.protocol->getSystemId(); }

    // REQUEST_DATA_STREAM frames received, as (stream id, rate).
    static QList<QPair<int, int>> _streamRequests(SimulatedVehicle* sim)
    {
        // Tests compare the whole list, so an extra, missing or swapped request fails them, not
        // just a wrong rate.
        QList<QPair<int, int>> requests;
        for (const mavlink_message_t& message : sim->receivedMessages(MAVLINK_MSG_ID_REQUEST_DATA_STREAM)) {
            mavlink_request_data_stream_t request;
            mavlink_msg_request_data_stream_decode(&message, &request);
            requests.append({ request.req_stream_id, request.req_message_rate });
        }
        return requests;
    }

    // Counts frames since the last clearReceived(), with no regard to the parameter name. A second
    // write of the same parameter would therefore raise the count.
    static int _paramSets(SimulatedVehicle* sim)
    {
        return sim->receivedMessages(MAVLINK_MSG_ID_PARAM_SET).size();
    }

    // A page document made on the main window's engine.
    static QObject* _createPage(const QString& url, QObject* vehicleComponent)
    {
        // The caller owns the returned page. vehicleComponent is only lent to the context and must
        // outlive the page, which is why the tests declare the component before the page.
        QQmlEngine* engine = qmlEngine(VntTestApp::mainWindow());
        auto* context = new QQmlContext(engine->rootContext());
        context->setContextProperty(QStringLiteral("vehicleComponent"), vehicleComponent);
        QQmlComponent component(engine, QUrl(url));
        QObject* page = component.create(context);
        // Until the page exists the context has no QObject parent, so it must be deleted by hand
        // on failure. On success it becomes a child of the page and is destroyed with it.
        if (!page) {
            qWarning() << component.errorString();
            delete context;
            return nullptr;
        }
        context->setParent(page);
        // The page is not placed in a window or a parent item that would size it, so it gets a
        // size here for its layout to work with.
        page->setProperty("width", 1000);
        page->setProperty("height", 800);
        return page;
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        // Capturing begins before the interface starts, and collecting QML warnings only after the
        // main window is there. Warnings raised during startup are thus not charged to the radio
        // pages.
        VntTestApp::captureConsole();
        VntTestApp::startUserInterface();
        vntStopMissionFollowing();
        QVERIFY(VntTestApp::mainWindow());
        VntQmlTest::startCollecting();
    }

    void cleanupTestCase()
    {
        VntQmlTest::stopCollecting();
        VntTestApp::releaseConsole();
    }

    void calibrationSteps_data()
    {
        QTest::addColumn<QList<int>>("progress");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("shown");       // step displays (help updates)
        QTest::addColumn<QString>("status");

        // Reports 0, 1, 1, 2 give three displays, for 0, 1 and 2; the second 1 adds none. The
        // status texts in this table are matched verbatim.
        QTest::newRow("repeated step changes nothing") << QList<int>{ 0, 1, 1, 2 } << 2 << 3
            << QStringLiteral("step2: Move the Yaw stick all the way to the left and hold it there, center other stick");
        // The 0 after step 3 must neither change the step nor cause a second display, hence one
        // display in total.
        QTest::newRow("cancel keeps the running step") << QList<int>{ 3, 0 } << 3 << 1
            << QStringLiteral("step3: Move the Pitch stick all the way down and hold it there, center other stick");
        QTest::newRow("button step") << QList<int>{ 9 } << 9 << 1
            << QStringLiteral("step9: Mode switch button calibration(sugguest button with three states), Center all sticks and move one button to the other side and hold it there");
        // 100 becomes the current step but brings no display of its own, so the text of step 12
        // stays and the count is 1.
        QTest::newRow("done keeps the last display") << QList<int>{ 12, 100 } << 100 << 1
            << QStringLiteral("step12: Reset last button, move other button to the other side, or put down the Throttle stick to compelete the calibration");
    }

    void calibrationSteps()
    {
        QFETCH(QList<int>, progress);
        QFETCH(int, step);
        QFETCH(int, shown);
        QFETCH(QString, status);

        Connected c;
        QVERIFY(_connect(c, 61));
        // The vehicle has to be calibrating before the controller is built, since the stop command
        // checked below is sent on opening in that state. Clearing the received messages next
        // leaves only what the controller itself causes.
        QVERIFY(_setState(c, calibratingState));
        c.sim->clearReceived();

        // Plain items stand in for the QML controls. QQuickItem has no "text" property, so the
        // status read back later is a dynamic property the controller created. Declared before the
        // controller, the items also outlive it.
        QQuickItem statusItem, nextItem, cancelItem;
        auto controller = std::make_unique<RadioComponentController>();
        // Opening the page while the vehicle calibrates ends that calibration:
        // MAV_CMD_PREFLIGHT_CALIBRATION with every parameter 0.
        // (The vehicle may still hear a late request of the connect sequence
        // among the commands.)
        const auto calibrationCommands = [&c]() {
            QList<mavlink_command_long_t> found;
            for (const mavlink_message_t& message : c.sim->receivedMessages(MAVLINK_MSG_ID_COMMAND_LONG)) {
                mavlink_command_long_t command;
                mavlink_msg_command_long_decode(&message, &command);
                if (command.command == MAV_CMD_PREFLIGHT_CALIBRATION) {
                    found.append(command);
                }
            }
            return found;
        };
        QTRY_VERIFY(!calibrationCommands().isEmpty());
        {
            // The wait above ends at the first stop command; this makes sure there was exactly one
            // by then.
            QCOMPARE(calibrationCommands().count(), 1);
            const mavlink_command_long_t stop = calibrationCommands().first();
            QCOMPARE(int(stop.command), 241);
            const float params[7] = { stop.param1, stop.param2, stop.param3, stop.param4, stop.param5, stop.param6, stop.param7 };
            for (float param : params) {
                QCOMPARE(param, 0.0f);
            }
        }
        controller->setStatusText(&statusItem);
        controller->setNextButton(&nextItem);
        controller->setCancelButton(&cancelItem);
        // Created after the setters, so display updates from opening the page or attaching the
        // items are not part of the expected count.
        QSignalSpy shows(controller.get(), &RadioComponentController::helpStateChanged);

        for (int p : progress) {
            _sendProgress(c, p, _stationId(c));
        }
        // The reports go out back to back, so this waits for the expected step and not for each
        // step in between.
        QTRY_COMPARE(controller->calibrationStep(), step);
        QTest::qWait(100);   // a further report would have arrived by now
        // Needed for the cancel row above all: step 3 is reached before the trailing 0 has been
        // handled, so the first comparison could pass too early.
        QCOMPARE(controller->calibrationStep(), step);
        QCOMPARE(shows.count(), shown);
        QCOMPARE(statusItem.property("text").toString(), status);
        QVERIFY(controller->helpEnabled());
        QVERIFY(!nextItem.isEnabled());
        QVERIFY(cancelItem.isEnabled());

        // The page returns to idle only once the vehicle stops calibrating.
        QVERIFY(_setState(c, activeState));
        // -1 stands for no calibration running. The buttons swap roles with it: next is enabled
        // and cancel disabled, the reverse of the state during the steps.
        QTRY_COMPARE(controller->calibrationStep(), -1);
        QCOMPARE(statusItem.property("text").toString(), idleText);
        QVERIFY(!controller->helpEnabled());
        QCOMPARE(controller->helpThr(), 50.0);
        QVERIFY(nextItem.isEnabled());
        QVERIFY(!cancelItem.isEnabled());

        // RC reports at 10 Hz while the page is open, 1 Hz after.
        QCOMPARE(_streamRequests(c.sim.get()), (QList<QPair<int, int>>{ { 65, 10 }, { 34, 10 } }));
        // Emptied so the next comparison sees only the requests made on destruction. With the two
        // 10 Hz entries still there the list would hold four.
        c.sim->clearReceived();
        // The controller lives on the heap so that it can be destroyed here, while the simulated
        // vehicle is still connected to receive the lower rates.
        controller.reset();
        QTRY_COMPARE(_streamRequests(c.sim.get()), (QList<QPair<int, int>>{ { 65, 1 }, { 34, 1 } }));
    }

    void acknowledgementAddress_data()
    {
        QTest::addColumn<int>("targetSystem");     // -1: this station
        QTest::addColumn<int>("sourceComponent");  // 0: the vehicle's own
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("accepted");

        QTest::newRow("to this station")       << -1 << 0 << radioKind << true;
        // In MAVLink a target system of 0 addresses everyone, so this report counts as much as one
        // sent to the station's own id.
        QTest::newRow("to every station")      << 0  << 0 << radioKind << true;
        QTest::newRow("to another station")    << 42 << 0 << radioKind << false;
        QTest::newRow("from another component") << -1 << int(otherComponent) << radioKind << false;
        QTest::newRow("another calibration")   << -1 << 0 << 1 << false;
    }

    void acknowledgementAddress()
    {
        QFETCH(int, targetSystem);
        QFETCH(int, sourceComponent);
        QFETCH(int, kind);
        QFETCH(bool, accepted);

        Connected c;
        QVERIFY(_connect(c, 62));
        c.sim->addComponent(otherComponent);
        // Built before the vehicle calibrates, the other way round from calibrationSteps, so
        // opening it does not meet a calibration to stop.
        RadioComponentController controller;
        QVERIFY(_setState(c, calibratingState));
        QSignalSpy shows(&controller, &RadioComponentController::helpStateChanged);

        _sendProgress(c, 5, targetSystem < 0 ? _stationId(c) : targetSystem, static_cast<uint8_t>(sourceComponent), kind);
        // A report that is accepted in any case marks the end of the sequence.
        _sendProgress(c, 7, _stationId(c));
        QTRY_COMPARE(controller.calibrationStep(), 7);
        // The step ends at 7 in every row, so only the display count shows what became of the
        // first report: 5 and 7 shown give 2, 7 alone gives 1.
        QCOMPARE(shows.count(), accepted ? 2 : 1);
    }

    void receiverChecks_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("valueCount");   // channels carrying a value, the rest -1
        QTest::addColumn<QString>("message");  // empty: the check passes

        // Eight channels reported but none with a value: a receiver is recognised by values, not
        // by the channel count.
        QTest::newRow("no receiver")    << 8 << 0 << QStringLiteral("Radio receiver not detected.");
        QTest::newRow("five channels")  << 5 << 5 << QStringLiteral("Detected 5 radio channels. you need at least 6 channels.");
        // A single channel with a value is enough to pass, since the minimum of six is held
        // against the reported count.
        QTest::newRow("six channels")   << 6 << 1 << QString();
    }

    void receiverChecks()
    {
        QFETCH(int, count);
        QFETCH(int, valueCount);
        QFETCH(QString, message);

        RadioComponentController controller;
        QSignalSpy values(&controller, &RadioComponentController::channelRCValueChanged);
        // Filled to its full length even when count is smaller, so no element is left
        // uninitialised.
        int pwm[RadioComponentController::maxRawChannels];
        for (int i = 0; i < RadioComponentController::maxRawChannels; ++i) {
            pwm[i] = i < valueCount ? 1500 : -1;
        }
        controller._rcChannelsChanged(count, pwm);
        QCOMPARE(controller.channelCount(), count);
        // Only channels that carry a value may signal a change: with 6 channels and one value, one
        // signal is expected, and none for the five at -1.
        QCOMPARE(values.count(), valueCount);

        // The console keeps lines from earlier rows and tests, so a new message shows only as
        // growth over this count.
        const int before = message.isEmpty() ? 0 : VntTestApp::consoleLines(message).size();
        QCOMPARE(controller.morvikPreCalibration(), message.isEmpty());
        if (!message.isEmpty()) {
            QTRY_VERIFY(VntTestApp::consoleLines(message).size() > before);
        }
    }

    void flightModeZone_data()
    {
        QTest::addColumn<double>("button1");
        QTest::addColumn<int>("zone");

        QTest::newRow("low")          << 0.0  << 0;
        // The expected numbers fit six equal zones over 0 to 100: 50 / (100 / 6) is 3, so the
        // border belongs to the upper zone, and 99 gives 5.94, hence zone 5.
        QTest::newRow("on the third") << 50.0 << 3;
        QTest::newRow("high")         << 99.0 << 5;
        // A negative value means no reading and must yield -1, not the lowest zone.
        QTest::newRow("not in use")   << -1.0 << -1;
    }

    void flightModeZone()
    {
        QFETCH(double, button1);
        QFETCH(int, zone);

        RadioComponentController controller;
        // The button under test is element 4 and the throttle element 0. 10.7 is expected back as
        // 10, so the throttle value is cut off, not rounded.
        double values[RadioComponentController::maxScaledChannels] = { 10.7, 50, 50, 50, button1, 50, 50, 50 };
        controller._rcChannelScaledChanged(8, values);
        QCOMPARE(controller.flightModeZone(), zone);
        QCOMPARE(controller.throttleChannelRCValue(), 10);
    }

    void saveFunctions_data()
    {
        QTest::addColumn<int>("zone3Index");     // -1: leave the desired values as they are
        QTest::addColumn<bool>("refused");
        QTest::addColumn<int>("paramSets");
        QTest::addColumn<bool>("failed");

        QTest::newRow("no differences")  << -1 << false << 0 << false;
        QTest::newRow("one difference")  << 4  << false << 1 << false;
        // A refused write is still sent, so one PARAM_SET is expected here as well; the difference
        // shows in the message and in the current value.
        QTest::newRow("refused")         << 4  << true  << 1 << true;
    }

    void saveFunctions()
    {
        QFETCH(int, zone3Index);
        QFETCH(bool, refused);
        QFETCH(int, paramSets);
        QFETCH(bool, failed);

        Connected c;
        QVERIFY(_connect(c, 63));
        // Set after connecting, so the refusal concerns the later write and not the loading of the
        // parameters.
        if (refused) {
            c.server->setRefusedNames({ QStringLiteral("MFunc_Bt1AF3") });
        }
        QQuickItem writeItem;
        RadioComponentController controller;
        controller.setWriteButton(&writeItem);
        QCOMPARE(controller.flightMode1(), 1);
        QCOMPARE(controller.CurrMissionButtonInd(), 1);

        if (zone3Index >= 0) {
            // Takes an index into the list of functions, while flightMode3() returns the
            // function's value: index 4 gives 12.
            controller.setFlightMode3Ind(zone3Index);
            QCOMPARE(controller.flightMode3(), 12);    // "Headless"
            controller.setFlightMode3Ind(10);          // outside the list: ignored
            QCOMPARE(controller.flightMode3(), 12);
        }

        const QString failText = QStringLiteral("parameters save failed");
        const int failuresBefore = VntTestApp::consoleLines(failText).size();
        // Drops everything received while connecting, so _paramSets() counts only the frames of
        // this save.
        c.sim->clearReceived();
        controller.writeModes();
        // Without differences the save is over by the time writeModes() returns and the button
        // stays enabled. The short wait gives an unwanted PARAM_SET time to arrive before the
        // count of 0 is checked.
        if (paramSets == 0) {
            QVERIFY(!controller.writePending());
            QVERIFY(writeItem.isEnabled());
            QTest::qWait(200);
            QCOMPARE(_paramSets(c.sim.get()), 0);
            return;
        }
        QVERIFY(!writeItem.isEnabled());
        controller.writeModes();                        // pending: ignored
        QTRY_VERIFY(!controller.writePending());
        QVERIFY(writeItem.isEnabled());
        // Also proves that the second writeModes() call sent nothing, as it would have made this
        // 2.
        QCOMPARE(_paramSets(c.sim.get()), paramSets);
        if (failed) {
            QTRY_VERIFY(VntTestApp::consoleLines(failText).size() > failuresBefore);
            // The desired value is 12, but the current one stays at the 0 the vehicle still holds.
            QCOMPARE(controller.CurrFlightMode3(), 0);
        } else {
            QCOMPARE(controller.CurrFlightMode3(), 12);
            QCOMPARE(controller.CurrFlightMode3Ind(), controller.flightMode3Ind());
            QTest::qWait(1200);                         // past the confirmation window
            QCOMPARE(VntTestApp::consoleLines(failText).size(), failuresBefore);
        }
    }

    // A vehicle whose radio sweeps channel 1 (throttle): once the page has
    // asked for the calibrated channels, the page's mapped value, the
    // transmitter picture's throttle stick and the raw bar of channel 1 all
    // follow the sweep.
    void liveSticksFollowTheRadio()
    {
        Connected c;
        QVERIFY(_connect(c, 66));
        SimulatedTelemetry telemetry(c.sim.get());
        telemetry.start();
        PX4RadioComponent radio(c.vehicle, c.vehicle->autopilot());

        qmlWarnings.clear();
        std::unique_ptr<QObject> page(_createPage(QStringLiteral("qrc:/qml/RadioComponent.qml"), &radio));
        QVERIFY(page);
        QObject* throttleValue = VntQmlTest::findItem(page.get(), QStringLiteral("throttleValue"));
        QObject* yawValue      = VntQmlTest::findItem(page.get(), QStringLiteral("yawValue"));
        QObject* rcView        = VntQmlTest::findItem(page.get(), QStringLiteral("rcView"));
        QObject* monitor       = VntQmlTest::findItem(page.get(), QStringLiteral("channelMonitor"));
        // The later lines dereference these pointers, so a renamed or missing item must end the
        // test here.
        QVERIFY(throttleValue && yawValue && rcView && monitor);
        // The page asks for the scaled channels when it opens. Waiting until the telemetry runs at
        // that rate keeps the sweep from starting before its values are sent.
        QTRY_COMPARE(telemetry.rcScaledRateHz(), 10);

        // (pwm of channel 1, mapped percent)
        const QList<QPair<int, int>> sweep{ { 1250, 25 }, { 1900, 90 }, { 2000, 100 }, { 1000, 0 }, { 1500, 50 } };
        // 1000 to 2000 maps to 0 to 100 percent, so 1250 gives 25. The stick picture is centred on
        // 0 and shows percent - 50, here -25. Neighbouring entries differ, so a display stuck on
        // the previous value cannot pass.
        for (const auto& [pwm, percent] : sweep) {
            telemetry.state().rcChannels[0] = static_cast<uint16_t>(pwm);
            // Only this comparison waits; the stick values are checked directly afterwards and so
            // have to change together with the text.
            QTRY_COMPARE(throttleValue->property("text").toString(), QString::number(percent));
            QCOMPARE(rcView->property("thr_value").toDouble(), double(percent - 50));
            // Yaw must stay in the middle, 0 in the picture and 50 as text, which shows that
            // channel 1 moves the throttle alone.
            QCOMPARE(rcView->property("yaw_value").toDouble(), 0.0);
            QCOMPARE(yawValue->property("text").toString(), QStringLiteral("50"));
            // The bars are made by a Repeater, so the first is fetched through its itemAt(). The
            // pointer starts as null so that a failed call is caught by the check below.
            QQuickItem* bar = nullptr;
            QMetaObject::invokeMethod(VntQmlTest::findItem(monitor, QStringLiteral("channelRepeater")), "itemAt",
                                      Q_RETURN_ARG(QQuickItem*, bar), Q_ARG(int, 0));
            QVERIFY(bar);
            // Waits on its own, because the bar shows the raw pulse width and not the mapped
            // percent.
            QTRY_COMPARE(bar->property("rcValue").toInt(), pwm);
        }
        // Destroyed before the warnings are read, so bindings that break while the page is torn
        // down are reported too.
        page.reset();
        telemetry.stop();
        QVERIFY2(qmlWarnings.isEmpty(), qPrintable(qmlWarnings.join('\n')));
    }

    void pages_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("page")    << QStringLiteral("qrc:/qml/RadioComponent.qml");
        QTest::newRow("summary") << QStringLiteral("qrc:/qml/PX4RadioComponentSummary.qml");
    }

    void pages()
    {
        QFETCH(QString, url);

        Connected c;
        QVERIFY(_connect(c, 64));
        // Declared before the page, which refers to it through its context, so it is destroyed
        // later.
        PX4RadioComponent radio(c.vehicle, c.vehicle->autopilot());
        QVERIFY(!radio.setupComplete());

        qmlWarnings.clear();
        std::unique_ptr<QObject> page(_createPage(url, &radio));
        QVERIFY(page);
        QTest::qWait(600);   // a tick of the controller's timer
        QVERIFY2(qmlWarnings.isEmpty(), qPrintable(qmlWarnings.join('\n')));

        // The summary's name ends in "Summary.qml" and doesn't match, so the status label is
        // looked for on the full page only.
        if (url.endsWith(QLatin1String("RadioComponent.qml"))) {
            // Loader content hangs below the page only as visual children.
            QList<QQuickItem*> items{ qobject_cast<QQuickItem*>(page.get()) };
            QObject* status = nullptr;
            // Breadth-first search through childItems(), ending at the first match. Should the
            // page not be a QQuickItem, the list holds one null entry, which is skipped, and the
            // check after the loop fails.
            while (!items.isEmpty() && !status) {
                QQuickItem* item = items.takeFirst();
                if (item && item->objectName() == QLatin1String("statusLabel")) {
                    status = item;
                } else if (item) {
                    items.append(item->childItems());
                }
            }
            QVERIFY(status);
            QCOMPARE(status->property("text").toString(), idleText);
        }
        page.reset();
        QVERIFY2(qmlWarnings.isEmpty(), qPrintable(qmlWarnings.join('\n')));
    }
};

VNT_TEST_APP_MAIN(RadioCalibrationTest)
#include "RadioCalibrationTest.moc"
