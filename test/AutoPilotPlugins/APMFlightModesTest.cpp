// The ArduPilot "Flight Modes" page against simulated ArduPilot vehicles: the
// mode switch position from the vehicle's RC_CHANNELS (the PWM bands), the
// auxiliary channel states, the SIMPLE and SUPER_SIMPLE bit masks, the
// parameter names per firmware, and the page documents.

#include "APMSetupTestSupport.h"

#include "APMFlightModesComponent.h"
#include "APMFlightModesComponentController.h"
#include "Fact.h"
#include "SetupPageTestSupport.h"
#include "VntQmlTestHelpers.h"
#include "VntTestApp.h"

#include <QDir>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <cstring>
#include <memory>

namespace {

using namespace APMSetupTestSupport;
using Controller = APMFlightModesComponentController;

// The largest 16-bit value, which MAVLink uses in RC_CHANNELS for a channel that carries no
// signal. It must give switch position 0, not the top band that a plain comparison would choose.
constexpr uint16_t noValue = 65535;

// RC_CHANNELS: time, chan1..chan18 raw, chancount, rssi.
QByteArray rcChannels(int count, const QMap<int, int>& channels)
{
    QByteArray payload(42, '\0');
    for (int i = 0; i < 18; i++) {
        // A channel left out of the map gets 1500, which is switch position 4 and below the 1800
        // limit for auxiliary channels. A test that depends on another state has to name the
        // channel.
        const uint16_t raw = static_cast<uint16_t>(channels.value(i + 1, 1500));
        // Two bytes per channel after the four bytes of time: channel 5 (i = 4) goes to offset 12
        // and channel 18 to offset 38, so the last one ends just before the count at 40.
        std::memcpy(payload.data() + 4 + 2 * i, &raw, 2);
    }
    // The count is independent of the map: all 18 slots are filled whatever it says.
    // channelOptions() relies on this to send a value on channel 9 while announcing only 8
    // channels.
    payload[40] = char(count);
    payload[41] = char(200);
    return payload;
}

// Gives the simulated copter the parameters the controller reads. A negative simple leaves out
// both masks, and superSimple is then ignored.
void copterModes(SimulatedParameterServer* server, int modeChannel, int simple, int superSimple)
{
    for (int i = 1; i <= 6; i++) {
        // All six mode parameters must exist, or the controller reports no live position;
        // roverAndMissingModes() covers that case.
        server->setInt(QStringLiteral("FLTMODE%1").arg(i), MAV_PARAM_TYPE_INT8, i == 1 ? 0 : 5);
    }
    server->setInt(QStringLiteral("FLTMODE_CH"), MAV_PARAM_TYPE_INT8, modeChannel);
    if (simple >= 0) {
        server->setInt(QStringLiteral("SIMPLE"), MAV_PARAM_TYPE_INT8, simple);
        server->setInt(QStringLiteral("SUPER_SIMPLE"), MAV_PARAM_TYPE_INT8, superSimple);
    }
    server->setInt(QStringLiteral("FRAME_CLASS"), MAV_PARAM_TYPE_INT8, 1);
}

// Expands the low six bits into the list form the controller uses, mode 1 first: 5 gives true,
// false, true, false, false, false. Higher bits are dropped, so 127 gives the same list as 63.
QVariantList bits(int mask)
{
    QVariantList list;
    for (int i = 0; i < 6; i++) {
        list.append(bool(mask & (1 << i)));
    }
    return list;
}

} // namespace

// Each test that needs a vehicle follows one order: fill the parameters in the callback, connect,
// create the Controller, and only then deliver RC_CHANNELS. The vehicles use system IDs 101 to
// 107, a different one for each connection in the code.
class APMFlightModesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Registered by name so that Qt can carry the message type through queued signals.
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        QLoggingCategory::setFilterRules(QStringLiteral("APMParameterMetaDataVerboseLog.debug=false\n"
                                                        "APMParameterMetaDataLog.debug=false"));
        StationFixture::keepDownloadsOnLoopback();
        VntTestApp::captureConsole();
        // A failure here returns before the user interface starts, and Qt Test then runs none of
        // the test functions.
        QVERIFY(onlyOwnVehicles());
        VntTestApp::startUserInterface();
        VntQmlTest::startCollecting();
    }

    void cleanupTestCase()
    {
        VntQmlTest::stopCollecting();
        VntTestApp::releaseConsole();
    }

    void page()
    {
        // Both constructor arguments are null, so everything checked below has to be answered
        // without them.
        APMFlightModesComponent component(nullptr, nullptr);
        QCOMPARE(component.name(), QStringLiteral("Flight Modes"));
        QCOMPARE(component.description(), QStringLiteral("Flight Modes Setup is used to configure the transmitter switches associated with Flight Modes."));
        QCOMPARE(component.iconResource(), QStringLiteral("/qmlimages/FlightModesComponentIcon.png"));
        QVERIFY(component.requiresSetup());
        QVERIFY(component.setupComplete());
        QCOMPARE(component.setupSource(), QUrl(QStringLiteral("qrc:/qml/APMFlightModesComponent.qml")));
        QCOMPARE(component.summaryQmlSource(), QUrl(QStringLiteral("qrc:/qml/APMFlightModesComponentSummary.qml")));
        QVERIFY(!component.allowSetupWhileArmed());
        QVERIFY(!component.allowSetupWhileFlying());
        // An empty trigger list goes with setupComplete() above, which is true even with null
        // arguments.
        QVERIFY(component.setupCompleteChangedTriggerList().isEmpty());
    }

    void pwmBands_data()
    {
        QTest::addColumn<int>("pwm");
        QTest::addColumn<int>("position");
        // The rows take the last value of one band and the first of the next, so a limit moved by
        // one fails: 1230 is still position 1 and 1231 is already 2. The fifth band ends at 1749,
        // so 1750 belongs to position 6.
        const int rows[][2] = { { 900, 1 }, { 1230, 1 }, { 1231, 2 }, { 1360, 2 }, { 1361, 3 }, { 1490, 3 }, { 1491, 4 },
                                { 1620, 4 }, { 1621, 5 }, { 1749, 5 }, { 1750, 6 }, { 2100, 6 }, { noValue, 0 } };
        for (const auto& row : rows) {
            QTest::addRow("%d", row[0]) << row[0] << row[1];
        }
    }

    // The switch position of each PWM band, from live RC_CHANNELS on channel 5.
    void pwmBands()
    {
        QFETCH(int, pwm);
        QFETCH(int, position);
        // The static lookup is checked for real pulse widths only. That a missing value gives
        // position 0 is checked through the message path below.
        if (pwm != noValue) {
            QCOMPARE(Controller::flightModePosition(pwm), position);
        }
        ConnectedVehicle c;
        QVERIFY(connectArduPilot(c, 101, MAV_TYPE_QUADROTOR, 4, 0, 0, [](SimulatedParameterServer* s) { copterModes(s, 5, 0, 0); }));
        Controller controller;
        QSignalSpy spy(&controller, &Controller::activeFlightModeChanged);
        QVERIFY(c.deliver(MAVLINK_MSG_ID_RC_CHANNELS, rcChannels(8, { { 5, pwm } })));
        // The message is handled in the event loop, hence the waiting compare. The row that
        // expects position 0 needs a signal too, so the first message has to be announced even
        // when it gives 0.
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(spy.first().first().toInt(), position);
        QCOMPARE(controller.activeFlightMode(), position);
    }

    // Auxiliary channels 6 to 16 are on above 1800 µs; a mode channel of 0 or
    // beyond the channels received changes nothing.
    void channelOptions()
    {
        ConnectedVehicle c;
        QVERIFY(connectArduPilot(c, 102, MAV_TYPE_QUADROTOR, 4, 0, 0, [](SimulatedParameterServer* s) { copterModes(s, 5, 0, 0); }));
        Controller controller;
        // One entry for each of channels 6 to 16, present before this test delivers any
        // RC_CHANNELS.
        QCOMPARE(controller.channelOptionEnabled().count(), 11);
        QSignalSpy options(&controller, &Controller::channelOptionEnabledChanged);
        // Channel 7 sits exactly on the limit and must stay off, while 1801 on channel 6 is on.
        // Channel 16 checks the last entry.
        QVERIFY(c.deliver(MAVLINK_MSG_ID_RC_CHANNELS, rcChannels(18, { { 6, 1801 }, { 7, 1800 }, { 16, 1900 } })));
        QTRY_COMPARE(options.count(), 1);
        QVariantList expected;
        for (int i = 0; i < 11; i++) {
            // Entry i stands for channel i + 6, so 0 is channel 6 and 10 is channel 16.
            expected.append(i == 0 || i == 10);
        }
        QCOMPARE(controller.channelOptionEnabled(), expected);

        // Created after the first message, so the position change which that one caused is not
        // counted.
        QSignalSpy modes(&controller, &Controller::activeFlightModeChanged);
        Fact* channel = c.parameters->getParameter(-1, QStringLiteral("FLTMODE_CH"));
        channel->setRawValue(0);
        // Channel 6 drops from 1801 to 1000 here. If the message were used, the first option would
        // go off and the checks below would fail.
        QVERIFY(c.deliver(MAVLINK_MSG_ID_RC_CHANNELS, rcChannels(18, { { 5, 1100 }, { 6, 1000 } })));
        channel->setRawValue(9);
        // Slot 9 does hold 1100, but the count is 8. Only the comparison of the mode channel with
        // the count keeps this message out.
        QVERIFY(c.deliver(MAVLINK_MSG_ID_RC_CHANNELS, rcChannels(8, { { 9, 1100 }, { 6, 1000 } })));
        // A fixed wait, because the checks below expect that nothing happens; a waiting compare
        // would succeed at once, before the messages were handled.
        QTest::qWait(100);
        QCOMPARE(modes.count(), 0);
        QCOMPARE(options.count(), 1);
        QCOMPARE(controller.channelOptionEnabled(), expected);
    }

    void simpleModeFromParameters_data()
    {
        QTest::addColumn<int>("simple");
        QTest::addColumn<int>("superSimple");
        QTest::addColumn<int>("simpleMode");
        // Off needs both masks at 0. Simple and super simple need one mask at exactly 63, all six
        // bits, with the other at 0; every other pair here is custom.
        QTest::newRow("off")            << 0  << 0  << int(Controller::SimpleModeStandard);
        QTest::newRow("simple")         << 63 << 0  << int(Controller::SimpleModeSimple);
        QTest::newRow("super simple")   << 0  << 63 << int(Controller::SimpleModeSuperSimple);
        QTest::newRow("modes 1 and 3")  << 5  << 0  << int(Controller::SimpleModeCustom);
        QTest::newRow("both all")       << 63 << 63 << int(Controller::SimpleModeCustom);
        QTest::newRow("super mode 2")   << 0  << 2  << int(Controller::SimpleModeCustom);
        // 127 has all six mode bits plus one more. It counts as custom although all six check
        // boxes are on, so the whole mask is compared, not just its low six bits.
        QTest::newRow("seventh bit")    << 127 << 0 << int(Controller::SimpleModeCustom);
    }

    // The starting simple mode and the per-mode check boxes from the masks.
    void simpleModeFromParameters()
    {
        QFETCH(int, simple);
        QFETCH(int, superSimple);
        QFETCH(int, simpleMode);
        ConnectedVehicle c;
        QVERIFY(connectArduPilot(c, 103, MAV_TYPE_QUADROTOR, 4, 0, 0, [&](SimulatedParameterServer* s) { copterModes(s, 5, simple, superSimple); }));
        Controller controller;
        QVERIFY(controller.simpleModesSupported());
        QCOMPARE(controller.simpleMode(), simpleMode);
        QCOMPARE(controller.simpleModeEnabled(), bits(simple & 0xFF));
        QCOMPARE(controller.superSimpleModeEnabled(), bits(superSimple & 0xFF));
        QCOMPARE(controller.property("simpleModeNames").toStringList(),
                 (QStringList{ "Off", "Simple", "Super-Simple", "Custom" }));
        QCOMPARE(controller.modeParamPrefix(), QStringLiteral("FLTMODE"));
        QCOMPARE(controller.modeChannelParam(), QStringLiteral("FLTMODE_CH"));
        QCOMPARE(controller.property("channelCount").toInt(), 18);
    }

    void simpleModeWrites_data()
    {
        QTest::addColumn<int>("simple");
        QTest::addColumn<int>("superSimple");
        QTest::addColumn<QString>("action");
        // For "mode" the argument is the simple mode to choose and enabled is not used; for
        // "simple" and "super" it is the bit number, counted from 0.
        QTest::addColumn<int>("argument");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("newSimple");
        QTest::addColumn<int>("newSuperSimple");

        QTest::newRow("mode super simple") << 5 << 0 << "mode" << int(Controller::SimpleModeSuperSimple) << false << 0 << 63;
        QTest::newRow("mode simple")       << 0 << 4 << "mode" << int(Controller::SimpleModeSimple) << false << 63 << 0;
        // Choosing custom clears both masks, so 63 becomes 0 and the user starts with no mode
        // selected.
        QTest::newRow("mode custom")       << 63 << 0 << "mode" << int(Controller::SimpleModeCustom) << false << 0 << 0;
        // Other bits are kept: 1 with bit 2 set is 1 + 4 = 5, and in the next row 5 with bit 0
        // cleared is 4.
        QTest::newRow("set bit 2")         << 1 << 0 << "simple" << 2 << true << 5 << 0;
        QTest::newRow("clear bit 0")       << 5 << 0 << "simple" << 0 << false << 4 << 0;
        // Only bits 0 to 5 exist. Without the range check bit 6 would turn 1 into 65; here nothing
        // may be written.
        QTest::newRow("bit 6 ignored")     << 1 << 0 << "simple" << 6 << true << 1 << 0;
        QTest::newRow("bit -1 ignored")    << 1 << 0 << "simple" << -1 << true << 1 << 0;
        QTest::newRow("super bit 5")       << 0 << 1 << "super" << 5 << true << 0 << 33;
        QTest::newRow("super clear bit 0") << 0 << 3 << "super" << 0 << false << 0 << 2;
    }

    // What each change writes to the vehicle.
    void simpleModeWrites()
    {
        QFETCH(int, simple);
        QFETCH(int, superSimple);
        QFETCH(QString, action);
        QFETCH(int, argument);
        QFETCH(bool, enabled);
        QFETCH(int, newSimple);
        QFETCH(int, newSuperSimple);
        ConnectedVehicle c;
        QVERIFY(connectArduPilot(c, 104, MAV_TYPE_QUADROTOR, 4, 0, 0, [&](SimulatedParameterServer* s) { copterModes(s, 5, simple, superSimple); }));
        Controller controller;
        // Created after the controller, so it counts only changes made by the action below.
        QSignalSpy simpleSpy(&controller, &Controller::simpleModeEnabledChanged);
        if (action == QLatin1String("mode")) {
            controller.setProperty("simpleMode", argument);
            QCOMPARE(controller.simpleMode(), argument);
            // The check boxes start over.
            QCOMPARE(simpleSpy.count(), 1);
            // In the "mode simple" row SIMPLE becomes 63, yet this list must be all false: after a
            // mode change the lists do not mirror the masks.
            QCOMPARE(controller.simpleModeEnabled(), bits(0));
            QCOMPARE(controller.superSimpleModeEnabled(), bits(0));
        } else if (action == QLatin1String("simple")) {
            controller.setSimpleMode(argument, enabled);
        } else {
            controller.setSuperSimpleMode(argument, enabled);
        }
        ParameterManager* parameters = c.parameters;
        QTRY_COMPARE(parameters->getParameter(-1, QStringLiteral("SIMPLE"))->rawValue().toInt(), newSimple);
        QTRY_COMPARE(parameters->getParameter(-1, QStringLiteral("SUPER_SIMPLE"))->rawValue().toInt(), newSuperSimple);
        // Gives a late or repeated write time to reach the simulated vehicle before the requests
        // are counted.
        QTest::qWait(200);
        // One request when the mask changes and none when it stays the same. For "mode custom",
        // SIMPLE goes from 63 to 0 with one request and SUPER_SIMPLE stays 0 with none.
        QCOMPARE(c.server->setRequests(QStringLiteral("SIMPLE")), newSimple != simple ? 1 : 0);
        QCOMPARE(c.server->setRequests(QStringLiteral("SUPER_SIMPLE")), newSuperSimple != superSimple ? 1 : 0);
    }

    // A rover names its parameters MODE and MODE_CH, has no simple modes; a
    // vehicle without all six mode parameters shows no live position.
    void roverAndMissingModes()
    {
        {
            // The inner scope destroys this controller and its vehicle fixture before the copter
            // below is connected, so the two never exist together.
            ConnectedVehicle c;
            QVERIFY(connectArduPilot(c, 105, MAV_TYPE_GROUND_ROVER, 4, 0, 0, [](SimulatedParameterServer* s) {
                for (int i = 1; i <= 6; i++) {
                    s->setInt(QStringLiteral("MODE%1").arg(i), MAV_PARAM_TYPE_INT8, 0);
                }
                s->setInt(QStringLiteral("MODE_CH"), MAV_PARAM_TYPE_INT8, 8);
            }));
            Controller controller;
            QCOMPARE(controller.modeParamPrefix(), QStringLiteral("MODE"));
            QCOMPARE(controller.modeChannelParam(), QStringLiteral("MODE_CH"));
            QVERIFY(!controller.simpleModesSupported());
            QCOMPARE(controller.simpleMode(), int(Controller::SimpleModeStandard));
            // This rover was given no SIMPLE parameter. The call must be harmless, and the
            // controller must still report the position afterwards.
            controller.setSimpleMode(0, true);
            QSignalSpy spy(&controller, &Controller::activeFlightModeChanged);
            QVERIFY(c.deliver(MAVLINK_MSG_ID_RC_CHANNELS, rcChannels(8, { { 8, 1500 } })));
            QTRY_COMPARE(spy.count(), 1);
            // 1500 lies in the band from 1491 to 1620, which is position 4.
            QCOMPARE(controller.activeFlightMode(), 4);
        }
        ConnectedVehicle c;
        QVERIFY(connectArduPilot(c, 106, MAV_TYPE_QUADROTOR, 4, 0, 0, [](SimulatedParameterServer* s) {
            // Only the first of the six mode parameters is set, although the mode channel is
            // present.
            s->setInt(QStringLiteral("FLTMODE1"), MAV_PARAM_TYPE_INT8, 0);
            s->setInt(QStringLiteral("FLTMODE_CH"), MAV_PARAM_TYPE_INT8, 5);
        }));
        Controller controller;
        QVERIFY(controller.channelOptionEnabled().isEmpty());
        QSignalSpy spy(&controller, &Controller::activeFlightModeChanged);
        QVERIFY(c.deliver(MAVLINK_MSG_ID_RC_CHANNELS, rcChannels(8, { { 5, 1500 } })));
        // Channel 5 at 1500 would be position 4 on a complete copter, so an unchanged 0 after this
        // wait shows that the message was not used.
        QTest::qWait(100);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(controller.activeFlightMode(), 0);
    }

    void documentsLoad_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("mavType");
        QTest::newRow("page copter")    << "qrc:/qml/APMFlightModesComponent.qml" << int(MAV_TYPE_QUADROTOR);
        QTest::newRow("page rover")     << "qrc:/qml/APMFlightModesComponent.qml" << int(MAV_TYPE_GROUND_ROVER);
        QTest::newRow("summary copter") << "qrc:/qml/APMFlightModesComponentSummary.qml" << int(MAV_TYPE_QUADROTOR);
        QTest::newRow("summary rover")  << "qrc:/qml/APMFlightModesComponentSummary.qml" << int(MAV_TYPE_GROUND_ROVER);
    }

    void documentsLoad()
    {
        QFETCH(QString, url);
        QFETCH(int, mavType);
        ConnectedVehicle c;
        QVERIFY(connectArduPilot(c, 107, mavType, 4, 0, 0, [&](SimulatedParameterServer* s) {
            if (mavType == MAV_TYPE_GROUND_ROVER) {
                for (int i = 1; i <= 6; i++) {
                    s->setInt(QStringLiteral("MODE%1").arg(i), MAV_PARAM_TYPE_INT8, 0);
                }
                s->setInt(QStringLiteral("MODE_CH"), MAV_PARAM_TYPE_INT8, 8);
            } else {
                copterModes(s, 5, 5, 0);
                // The copter also gets an option parameter for each of the eleven auxiliary
                // channels that the controller reports.
                for (int channel = 6; channel <= 16; channel++) {
                    s->setInt(QStringLiteral("RC%1_OPTION").arg(channel), MAV_PARAM_TYPE_INT16, 0);
                }
            }
        }));
        // Drops warnings left by earlier rows, so the check below speaks only for this document.
        VntQmlTest::qmlWarnings().clear();
        // Declared after the vehicle fixture and therefore destroyed before it, while the vehicle
        // still exists.
        std::unique_ptr<QObject> page(SetupPageTestSupport::createPage(url));
        QVERIFY(page);
        // The copter's mode channel is 5 and the rover's is 8, so both carry 1400. That lies
        // between 1361 and 1490, position 3, which is why row 3 is examined below.
        QVERIFY(c.deliver(MAVLINK_MSG_ID_RC_CHANNELS, rcChannels(18, { { 5, 1400 }, { 8, 1400 }, { 7, 1900 } })));
        QTest::qWait(300);
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
        QObject* row = VntQmlTest::findItem(page.get(), QStringLiteral("flightModeRow3"));
        QVERIFY(row);
        if (url.endsWith(QLatin1String("APMFlightModesComponent.qml"))) {
            QTRY_VERIFY(row->property("active").toBool());
            // The picture is taken only under X11; on other platforms the test ends with the check
            // above.
            if (QGuiApplication::platformName() == QLatin1String("xcb")) {
                const QString folder = qEnvironmentVariable("VNT_TEST_ARTEFACTS", QDir::currentPath());
                QVERIFY(QDir().mkpath(folder));
                QTest::qWait(300);
                auto* window = qobject_cast<QQuickWindow*>(VntTestApp::mainWindow());
                // The null check comes first, so a missing window fails the test instead of
                // crashing it. The vehicle type in the name keeps the copter and rover pictures
                // apart.
                QVERIFY(window && window->grabWindow().save(QDir(folder).filePath(QStringLiteral("APMFlightModes-%1.png").arg(mavType))));
            }
        } else {
            QCOMPARE(row->property("labelText").toString(), QStringLiteral("Flight Mode 3"));
        }
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its generated moc code has to be included
// here, after the class.
VNT_TEST_APP_MAIN(APMFlightModesTest)
#include "APMFlightModesTest.moc"
