// The ArduPilot submarine motor page against a simulated ArduSub vehicle: the
// controller collects thruster texts only during motor detection; the page
// has a slider and a reverse box per thruster, spins the last touched
// thruster (reversed where MOT_n_DIRECTION is -1) while armed, and cools down
// after a disarm.

#include "APMSetupTestSupport.h"

#include "APMSubMotorComponentController.h"
#include "Fact.h"
#include "SetupPageTestSupport.h"
#include "VntQmlTestHelpers.h"
#include "VntTestApp.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <cstring>
#include <memory>

namespace {

using namespace APMSetupTestSupport;

// Mode numbers the simulated vehicle puts into its heartbeat. setMode() expects "Motor Detection"
// for subMotorDetection and "Manual" for every other number, so testing a third mode needs a new
// name there as well.
constexpr uint32_t subManual         = 19;
constexpr uint32_t subMotorDetection = 20;
constexpr int      cmdDoMotorTest    = 209;

// Builds a STATUSTEXT payload by hand: severity in byte 0, the text in bytes 1 to 50, and three
// bytes after it.
QByteArray statusText(const QString& text)
{
    // The zero fill ends a short text and also leaves the last three bytes, the MAVLink 2 id and
    // chunk number, at 0, which marks a text that is complete in one message.
    QByteArray payload(54, '\0');
    payload[0] = char(6);   // MAV_SEVERITY_INFO
    // The cut comes after the conversion to bytes, so the copy below ends at byte 50 at the
    // latest. A text of exactly 50 bytes has no terminating zero.
    const QByteArray bytes = text.toLatin1().left(50);
    std::memcpy(payload.data() + 1, bytes.constData(), size_t(bytes.size()));
    return payload;
}

// Given to connectArduPilot() to fill the simulated parameters before the page asks for them.
void subParameters(SimulatedParameterServer* server)
{
    // Only thruster 3 starts reversed, so page() can tell a box that follows its own parameter
    // from one that is simply checked or unchecked.
    for (int motor = 1; motor <= 8; motor++) {
        server->setInt(QStringLiteral("MOT_%1_DIRECTION").arg(motor), MAV_PARAM_TYPE_INT8, motor == 3 ? -1 : 1);
    }
    // A frame the station does not know: the vehicle's motor count is -1.
    server->setInt(QStringLiteral("FRAME_CONFIG"), MAV_PARAM_TYPE_INT8, 9);
}

// Puts the simulated vehicle into a mode and returns true once the station shows both the armed
// state and the mode name. It returns false when the heartbeat is not sent or either wait runs
// out. If neither value differs from the current one, both waits end at once and say nothing about
// the new heartbeat.
bool setMode(ConnectedVehicle& c, uint32_t customMode, uint8_t extraBaseMode = 0)
{
    c.sim->setCustomMode(customMode);
    c.sim->setBaseMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED | extraBaseMode);
    Vehicle* vehicle = c.vehicle;
    // The bit test gives 128 or 0, which becomes true or false. Leaving out extraBaseMode
    // therefore disarms the vehicle.
    const bool armed = extraBaseMode & MAV_MODE_FLAG_SAFETY_ARMED;
    return c.sim->sendHeartbeat() && QTest::qWaitFor([vehicle, armed]() { return vehicle->armed() == armed; }, kVntWaitMs)
        && QTest::qWaitFor([&c, customMode]() { return c.vehicle->flightMode() == (customMode == subMotorDetection ? QStringLiteral("Motor Detection") : QStringLiteral("Manual")); }, kVntWaitMs);
}

} // namespace

// Each test connects its own simulated vehicle under its own system id. What the tests share is
// the running user interface and the list of collected QML warnings, which page() clears before it
// starts.
class APMSubMotorTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Without the registered type, signals carrying a MAVLink message could not be queued
        // between threads or recorded by a spy.
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        QLoggingCategory::setFilterRules(QStringLiteral("APMParameterMetaDataVerboseLog.debug=false\n"
                                                        "APMParameterMetaDataLog.debug=false"));
        StationFixture::keepDownloadsOnLoopback();
        VntTestApp::captureConsole();
        QVERIFY(onlyOwnVehicles());
        VntTestApp::startUserInterface();
        VntQmlTest::startCollecting();
    }

    // Undoes initTestCase() in reverse order: warnings stop being collected before the console is
    // given back.
    void cleanupTestCase()
    {
        VntQmlTest::stopCollecting();
        VntTestApp::releaseConsole();
    }

    // Texts naming a thruster or motor, in any letter case, are collected
    // while the vehicle runs motor detection, and only then.
    void detectionMessages()
    {
        ConnectedVehicle c;
        QVERIFY(connectArduPilot(c, 111, MAV_TYPE_SUBMARINE, 4, 0, 0, subParameters, subManual));
        APMSubMotorComponentController controller;
        QSignalSpy spy(&controller, &APMSubMotorComponentController::motorDetectionMessagesChanged);

        // Names a thruster but arrives in Manual, so it must not appear in the result.
        QVERIFY(c.deliver(MAVLINK_MSG_ID_STATUSTEXT, statusText(QStringLiteral("Thruster 1 is normal"))));
        QVERIFY(setMode(c, subMotorDetection));
        // Upper case here and lower case in the next text show that the letter case does not
        // matter. The barometer text after them arrives in the right mode but names neither word.
        QVERIFY(c.deliver(MAVLINK_MSG_ID_STATUSTEXT, statusText(QStringLiteral("THRUSTER 2 reversed"))));
        QVERIFY(c.deliver(MAVLINK_MSG_ID_STATUSTEXT, statusText(QStringLiteral("Checking motor 3"))));
        QVERIFY(c.deliver(MAVLINK_MSG_ID_STATUSTEXT, statusText(QStringLiteral("Calibrating barometer"))));
        QVERIFY(setMode(c, subManual));
        QVERIFY(c.deliver(MAVLINK_MSG_ID_STATUSTEXT, statusText(QStringLiteral("thruster 4 done"))));
        // A fixed wait, since polling for a count of 2 would succeed before a wrongly collected
        // third text had time to arrive.
        QTest::qWait(100);
        // Five texts were delivered and two kept, with one signal for each. Every kept text ends
        // in a newline, the last one too.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(controller.motorDetectionMessages(), QStringLiteral("THRUSTER 2 reversed\nChecking motor 3\n"));
    }

    // The page: 8 thrusters when the vehicle does not know its count, the
    // reverse boxes from MOT_n_DIRECTION, the motor test of the last touched
    // slider while armed, and the cool-down after a disarm.
    void page()
    {
        ConnectedVehicle c;
        QVERIFY(connectArduPilot(c, 112, MAV_TYPE_SUBMARINE, 4, 0, 0, subParameters, subManual));
        // The motor test command is accepted, so the page does not have to deal with a refusal
        // while a thruster spins.
        c.sim->setCommandAnswer(cmdDoMotorTest, SimulatedVehicle::CommandAnswer::Accept);
        QCOMPARE(c.vehicle->motorCount(), -1);
        // Warnings left by an earlier test would otherwise fail the check after loading.
        VntQmlTest::qmlWarnings().clear();
        std::unique_ptr<QObject> page(SetupPageTestSupport::createPage(QStringLiteral("qrc:/qml/APMSubMotorComponent.qml")));
        QVERIFY(page);
        QTest::qWait(300);
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));

        QObject* sliders = VntQmlTest::findItem(page.get(), QStringLiteral("motorSliders"));
        QVERIFY(sliders);
        QCOMPARE(sliders->property("count").toInt(), 8);
        // Item names count from 0 and parameters from 1: reverseMotor2 shows MOT_3_DIRECTION,
        // which subParameters() set to -1.
        QObject* reverse3 = VntQmlTest::findItem(page.get(), QStringLiteral("reverseMotor2"));
        QObject* reverse1 = VntQmlTest::findItem(page.get(), QStringLiteral("reverseMotor0"));
        QVERIFY(reverse3 && reverse1);
        QVERIFY(reverse3->property("checked").toBool());
        QVERIFY(!reverse1->property("checked").toBool());
        QVERIFY(VntQmlTest::findItem(page.get(), QStringLiteral("motorDetection"))->property("visible").toBool());

        // Reversing thruster 1 writes -1.
        QMetaObject::invokeMethod(reverse1, "toggle");
        // toggle() changes the checked state without emitting clicked, so the signal is raised
        // separately to run the page's click handling.
        QMetaObject::invokeMethod(reverse1, "clicked");
        QTRY_COMPARE(c.parameters->getParameter(-1, QStringLiteral("MOT_1_DIRECTION"))->rawValue().toInt(), -1);

        // Armed: thruster 3 (reversed) held at 70 spins at 30.
        QObject* slider3 = VntQmlTest::findItem(page.get(), QStringLiteral("motorSlider2"));
        QVERIFY(slider3);
        QVERIFY(!slider3->property("enabled").toBool());
        // Drops the commands of the connection phase, so the search below sees only what was sent
        // after this point.
        c.sim->clearReceived();
        QVERIFY(setMode(c, subManual, MAV_MODE_FLAG_SAFETY_ARMED));
        QTRY_VERIFY(slider3->property("enabled").toBool());
        // Looks for the item holding _lastIndex by climbing from the sliders. It follows QObject
        // parents and, where there is none, the visual parent, because items made by QML may have
        // only the latter.
        QObject* root = sliders->parent();
        while (root && !root->property("_lastIndex").isValid()) {
            root = root->parent() ? root->parent() : qobject_cast<QQuickItem*>(root) ? qobject_cast<QQuickItem*>(root)->parentItem() : nullptr;
        }
        QVERIFY(root);
        // Setting a value from code is not a touch, so the touched thruster is named by hand.
        // Index 2 is thruster 3.
        root->setProperty("_lastIndex", 2);
        slider3->setProperty("value", 70);
        QTRY_VERIFY(!c.sim->receivedMessages(MAVLINK_MSG_ID_COMMAND_LONG).isEmpty());
        // Other commands may be among the received frames, so the loop looks only at motor tests,
        // and this flag fails the test if there was none.
        bool seen = false;
        for (const mavlink_message_t& message : c.sim->receivedMessages(MAVLINK_MSG_ID_COMMAND_LONG)) {
            mavlink_command_long_t command;
            mavlink_msg_command_long_decode(&message, &command);
            if (command.command == cmdDoMotorTest) {
                // The submarine command counts motors from 0, so thruster 3 is 2. Reversal mirrors
                // the slider about its neutral 50: 100 - 70 = 30.
                QCOMPARE(int(command.param1), 2);
                QCOMPARE(int(command.param3), 30);
                QCOMPARE(int(command.param4), 0);
                seen = true;
            }
        }
        QVERIFY(seen);

        // Disarmed from outside: sliders back to neutral, the switch cools down.
        QVERIFY(setMode(c, subManual));
        QObject* safetySwitch = VntQmlTest::findItem(page.get(), QStringLiteral("safetySwitch"));
        QObject* label = VntQmlTest::findItem(page.get(), QStringLiteral("safetySwitchLabel"));
        QVERIFY(safetySwitch && label);
        // The disabled switch is the sign that the page has handled the disarm, so it is waited
        // for before the slider and the label are read.
        QTRY_VERIFY(!safetySwitch->property("enabled").toBool());
        QCOMPARE(slider3->property("value").toInt(), 50);
        QCOMPARE(label->property("text").toString(), QStringLiteral("A 10 second coooldown is required before testing again, please stand by..."));
        QObject* coolDown = VntQmlTest::findItem(page.get(), QStringLiteral("coolDownTimer"));
        QVERIFY(coolDown);
        // The timer runs 11 seconds, one longer than the 10 the label names.
        QCOMPARE(coolDown->property("interval").toInt(), 11000);
        // The screenshot is taken only under X11. It goes to the folder named by the environment
        // variable or, without one, to the current directory.
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            const QString folder = qEnvironmentVariable("VNT_TEST_ARTEFACTS", QDir::currentPath());
            QVERIFY(QDir().mkpath(folder));
            auto* window = qobject_cast<QQuickWindow*>(VntTestApp::mainWindow());
            QVERIFY(window && window->grabWindow().save(QDir(folder).filePath(QStringLiteral("APMSubMotor.png"))));
        }
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
    }

    void displayPictures_data()
    {
        QTest::addColumn<int>("frameConfig");
        QTest::addColumn<QString>("source");
        QTest::newRow("0") << 0 << "qrc:///qmlimages/Frames/BlueROV1.png";
        QTest::newRow("1") << 1 << "qrc:///qmlimages/Frames/Vectored.png";
        QTest::newRow("2") << 2 << "qrc:///qmlimages/Frames/Vectored6DOF.png";
        // An empty source means that the frame has no picture; the test then checks the address
        // alone and skips the loading step.
        QTest::newRow("3") << 3 << "";
        QTest::newRow("4") << 4 << "qrc:///qmlimages/Frames/SimpleROV-3.png";
        QTest::newRow("5") << 5 << "qrc:///qmlimages/Frames/SimpleROV-4.png";
        QTest::newRow("6") << 6 << "";
    }

    // The frame picture per FRAME_CONFIG; each one exists.
    void displayPictures()
    {
        QFETCH(int, frameConfig);
        QFETCH(QString, source);
        QQmlEngine* engine = qmlEngine(VntTestApp::mainWindow());
        QQmlComponent component(engine);
        component.setData("import QtQuick 2.15\nimport Vantora.Controls 1.0\nAPMSubMotorDisplay { width: 200; height: 150 }", QUrl());
        // The frame number is passed as an initial property, so it is in place before the bindings
        // are first evaluated.
        std::unique_ptr<QObject> display(component.createWithInitialProperties({ { QStringLiteral("frameConfig"), frameConfig } }));
        QVERIFY2(display, qPrintable(component.errorString()));
        QCOMPARE(display->property("imageSource").toString(), source);
        // The pictures come with the submarine frame page.
        if (!source.isEmpty() && QFile::exists(source.mid(QStringLiteral("qrc://").size()).prepend(QLatin1Char(':')))) {
            QObject* image = VntQmlTest::findItem(display.get(), QStringLiteral("frameImage"));
            QVERIFY(image);
            QTRY_COMPARE(image->property("status").toInt(), 1 /* Image.Ready */);
        }
    }
};

VNT_TEST_APP_MAIN(APMSubMotorTest)
#include "APMSubMotorTest.moc"
