// The PX4 flight-mode pages' controllers against a simulated vehicle's
// parameters: the single-channel slot from a mode channel's PWM, and the
// multi-channel validation, live selection, panel order and generated
// thresholds. Both page forms load without QML warnings.
#include "../Vehicle/VehicleTestFixture.h"

#include "Fact.h"
#include "ParameterManager.h"
#include "PX4AdvancedFlightModesController.h"
#include "PX4SimpleFlightModesController.h"
#include "SimulatedParameterServer.h"
#include "VntQmlTestHelpers.h"
#include "VntTestApp.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

namespace {

// This is a reference to the collector's own list, not a copy, so clearing it in a test empties
// what the collector has gathered so far.
QStringList& qmlWarnings = VntQmlTest::qmlWarnings();

using Parameters = QMap<QString, double>;

// The radio parameters of a calibrated 8-channel transmitter with the given
// mapping; every RC parameter the pages read exists.
Parameters radioParameters(const Parameters& mapping)
{
    // The map is built in layers, and a later assignment to the same key replaces an earlier one:
    // first the defaults, then the four sticks, last the caller's mapping. A test therefore names
    // only the parameters it cares about.
    Parameters p;
    // All 18 channels get a calibration although RC_CHAN_CNT below says 8, because some rows make
    // the controller work with 18 channels.
    for (int channel = 1; channel <= 18; ++channel) {
        p[QStringLiteral("RC%1_MIN").arg(channel)]  = 1000;
        p[QStringLiteral("RC%1_MAX").arg(channel)]  = 2000;
        p[QStringLiteral("RC%1_TRIM").arg(channel)] = 1500;
        p[QStringLiteral("RC%1_DZ").arg(channel)]   = 10;
        p[QStringLiteral("RC%1_REV").arg(channel)]  = 1;
    }
    // 0 means the function has no channel. Every function starts out unmapped, so a test that maps
    // one switch is not disturbed by another.
    for (const char* name : { "RC_MAP_THROTTLE", "RC_MAP_YAW", "RC_MAP_PITCH", "RC_MAP_ROLL", "RC_MAP_FLAPS", "RC_MAP_AUX1",
                              "RC_MAP_AUX2", "RC_MAP_MODE_SW", "RC_MAP_RETURN_SW", "RC_MAP_LOITER_SW", "RC_MAP_POSCTL_SW",
                              "RC_MAP_OFFB_SW", "RC_MAP_ACRO_SW", "RC_MAP_FLTMODE", "RC_MAP_ARM_SW", "RC_MAP_GEAR_SW",
                              "RC_MAP_KILL_SW" }) {
        p[QLatin1String(name)] = 0;
    }
    // The sticks take channels 1 to 4, which leaves 5 to 8 free for the switches under test.
    // Changing these numbers also changes the reserved channel text expected in
    // multiChannelValidation, which lists throttle, yaw, pitch and roll in that order as "3, 4, 2,
    // 1".
    p[QStringLiteral("RC_MAP_THROTTLE")] = 3;
    p[QStringLiteral("RC_MAP_YAW")]      = 4;
    p[QStringLiteral("RC_MAP_PITCH")]    = 2;
    p[QStringLiteral("RC_MAP_ROLL")]     = 1;
    for (int slot = 1; slot <= 6; ++slot) {
        p[QStringLiteral("COM_FLTMODE%1").arg(slot)] = slot;
    }
    // The start value is deliberately usable as a marker: it differs from 0 and from the generated
    // fractions, so generatedThresholds can tell a threshold that was written from one that kept
    // its value.
    for (const char* name : { "RC_ASSIST_TH", "RC_AUTO_TH", "RC_ACRO_TH", "RC_POSCTL_TH", "RC_LOITER_TH", "RC_RETURN_TH",
                              "RC_OFFB_TH", "RC_ARMSWITCH_TH", "RC_GEAR_TH", "RC_KILLSWITCH_TH" }) {
        p[QLatin1String(name)] = 0.25;
    }
    p[QStringLiteral("RC_CHAN_CNT")] = 8;
    // The overlay has to come last, otherwise the defaults above would overwrite the caller's
    // values. Keys not present yet, or present with another value, are handled alike.
    for (auto it = mapping.cbegin(); it != mapping.cend(); ++it) {
        p[it.key()] = it.value();
    }
    return p;
}

} // namespace

// Qt Test runs the private slots in order of declaration and calls a slot once per row of the
// function with the same name plus _data. The helpers above the slots section are plain static
// methods, so they are not run as tests. Each test that needs a vehicle connects its own, with a
// system id from 61 to 67 that no other test function uses; the rows of one function share the id.
class FlightModesTest : public QObject
{
    Q_OBJECT

private:
    using Connected = ConnectedVehicle;

    // The lambda keeps the parameter map by reference, so it may only run while the caller's
    // argument is alive. The tests pass a temporary, which lasts until the full expression
    // containing this call ends.
    static bool _connect(Connected& c, uint8_t systemId, const Parameters& parameters)
    {
        return c.connectWithParameters(systemId, [&parameters](SimulatedParameterServer* server) {
            for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
                // The name's ending picks the wire type. Thresholds need a float, because the
                // integer branch cuts off the fraction: 0.25 would arrive as 0, and the 1.5 of the
                // "threshold" row as 1, which is within the permitted range.
                if (it.key().endsWith(QLatin1String("_TH"))) {
                    server->setFloat(it.key(), static_cast<float>(it.value()));
                } else {
                    server->setInt(it.key(), MAV_PARAM_TYPE_INT32, static_cast<qint64>(it.value()));
                }
            }
            server->setListBatch(50);
        }, 15000);
    }

    // Calls the controller's channel handler directly, so its effects can be checked as soon as
    // this returns. An object of neither controller type is ignored without a failure.
    static void _send(QObject& controller, int count, QVector<int> pwm)
    {
        // The handler gets a bare pointer, so the array is padded with zeros to 18 entries
        // whatever the test supplied. The vector is taken by value, so the caller's data stays as
        // it is, and count still tells the controller how many entries are real.
        pwm.resize(18);
        if (auto* simple = qobject_cast<PX4SimpleFlightModesController*>(&controller)) {
            simple->_rcChannelsChanged(count, pwm.data());
        } else if (auto* advanced = qobject_cast<PX4AdvancedFlightModesController*>(&controller)) {
            advanced->_rcChannelsChanged(count, pwm.data());
        }
    }

private slots:
    // Runs once before the first test. The interface has to be up before pagesLoadWithoutWarnings,
    // which borrows the main window's QML engine, and warning collection begins only after that
    // start.
    void initTestCase()
    {
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        VntTestApp::captureConsole();
        VntTestApp::startUserInterface();
        VntQmlTest::startCollecting();
    }

    // Undoes the setup in reverse order: collection stops before the console is released.
    void cleanupTestCase()
    {
        VntQmlTest::stopCollecting();
        VntTestApp::releaseConsole();
    }

    void slotForPwm_data()
    {
        QTest::addColumn<int>("pwm");
        QTest::addColumn<int>("rev");
        QTest::addColumn<int>("slot");

        // The rows use the range 1000 to 2000 with trim 1500. An even split into six slots puts
        // the centre on the border between 3 and 4, and the upper one is expected. Reversal
        // mirrors the range, so 2000 gives slot 1 and 1000 gives slot 6.
        QTest::newRow("bottom") << 1000 << 1 << 1;
        QTest::newRow("centre") << 1500 << 1 << 4;
        QTest::newRow("top") << 2000 << 1 << 6;
        QTest::newRow("top reversed") << 2000 << -1 << 1;
        QTest::newRow("bottom reversed") << 1000 << -1 << 6;
    }

    void slotForPwm()
    {
        QFETCH(int, pwm);
        QFETCH(int, rev);
        QFETCH(int, slot);
        // The last four arguments are minimum, maximum, trim and dead zone, the same numbers
        // radioParameters gives each channel. The function is static, so no vehicle is needed.
        QCOMPARE(PX4SimpleFlightModesController::slotForPwm(pwm, rev, 1000, 2000, 1500, 10), slot);
    }

    // A half range of no width reads as centred, never as a division by zero.
    void slotForZeroWidthRange()
    {
        // Upper half: 1510 - 1500 - 10 leaves a width of 0, so even 1900 counts as centred and
        // gives slot 4.
        QCOMPARE(PX4SimpleFlightModesController::slotForPwm(1900, 1, 1000, 1510, 1500, 10), 4);
        // Lower half: 1500 - 10 - 1490 is also 0, so 1100 gives slot 4 as well.
        QCOMPARE(PX4SimpleFlightModesController::slotForPwm(1100, 1, 1490, 2000, 1500, 10), 4);
    }

    void singleChannel()
    {
        // The vehicle is declared before the controller here and in the other tests. The
        // controller is thus created once the parameters are there, and destroyed before the
        // vehicle, since locals go in reverse order.
        Connected c;
        QVERIFY(_connect(c, 61, radioParameters({ { "RC_MAP_FLTMODE", 5 } })));
        PX4SimpleFlightModesController controller;
        QSignalSpy active(&controller, &PX4SimpleFlightModesController::activeFlightModeChanged);

        // Channels count from 1, so mode channel 5 is the fifth value, 2000, at the top of its
        // range: slot 6. The value list keeps the 8 reported channels, not the 18 padded ones.
        _send(controller, 8, { 1500, 1500, 1000, 1500, 2000, 1500, 1500, 1500 });
        QCOMPARE(controller.activeFlightMode(), 6);
        QCOMPARE(controller.rcChannelValues().size(), 8);
        QCOMPARE(active.count(), 1);

        // No value on the mode channel: 0, announced.
        _send(controller, 8, { 1500, 1500, 1000, 1500, -1, 1500, 1500, 1500 });
        QCOMPARE(controller.activeFlightMode(), 0);
        QCOMPARE(active.count(), 2);

        // No mode channel: nothing changes.
        c.vehicle->parameterManager()->getParameter(-1, QStringLiteral("RC_MAP_FLTMODE"))->setRawValue(0);
        // Channel 5 now carries 1000, which would select slot 1 and raise the count to 3 if the
        // mapping were still in force. The count staying at 2 shows that the changed parameter is
        // honoured by a controller that already exists.
        _send(controller, 8, { 1500, 1500, 1000, 1500, 1000, 1500, 1500, 1500 });
        QCOMPARE(active.count(), 2);
    }

    void multiChannelValidation_data()
    {
        QTest::addColumn<Parameters>("mapping");
        QTest::addColumn<int>("channelCount");
        QTest::addColumn<QString>("errors");

        // An empty error text stands for a valid configuration; a null QString compares equal to
        // an empty one.
        QTest::newRow("valid") << Parameters{ { "RC_MAP_MODE_SW", 5 } } << 8 << QString();
        QTest::newRow("main on throttle") << Parameters{ { "RC_MAP_MODE_SW", 3 } } << 8
                                          << QStringLiteral("RC_MAP_MODE_SW is set to same channel as RC_MAP_THROTTLE.\n");
        // A reported count of 0, or one above 18 as in the next row, is replaced by 18. That next
        // row also shows that a mapping is held to the limit of 18 and not to the reported 30.
        QTest::newRow("count 0") << Parameters{ { "RC_MAP_MODE_SW", 5 }, { "RC_CHAN_CNT", 0 } } << 18 << QString();
        QTest::newRow("count 30, return 19") << Parameters{ { "RC_MAP_MODE_SW", 5 }, { "RC_CHAN_CNT", 30 }, { "RC_MAP_RETURN_SW", 19 } } << 18
                                             << QStringLiteral("RC_MAP_RETURN_SW is set to 19. Mapping must between 0 and 18 (inclusive).\n");
        // 1.5 is exact in binary, so it survives the trip through float and prints without a
        // rounding tail. The error texts are compared character by character, including the line
        // break.
        QTest::newRow("threshold") << Parameters{ { "RC_MAP_MODE_SW", 5 }, { "RC_AUTO_TH", 1.5 } } << 8
                                   << QStringLiteral("RC_AUTO_TH is set to 1.5. Threshold must between 0.0 and 1.0 (inclusive).\n");
    }

    void multiChannelValidation()
    {
        QFETCH(Parameters, mapping);
        QFETCH(int, channelCount);
        QFETCH(QString, errors);

        Connected c;
        QVERIFY(_connect(c, 62, radioParameters(mapping)));
        PX4AdvancedFlightModesController controller;
        // Validation has already happened when the constructor returns; no channel values are sent
        // in this test.
        QCOMPARE(controller.channelCount(), channelCount);
        QCOMPARE(controller.configurationErrors(), errors);
        QCOMPARE(controller.validConfiguration(), errors.isEmpty());
        QCOMPARE(controller.reservedChannels(), QStringLiteral("3, 4, 2, 1"));
        QCOMPARE(controller.channelListModel().first(), QStringLiteral("Disabled"));
        QVERIFY(!controller.channelListModel().contains(QStringLiteral("Channel 3")));
    }

    void multiChannelLive()
    {
        Connected c;
        // Channel 6 is reversed so that the 2000 sent on it reads as 0, below the acro threshold.
        // Acro thus stays off in all the frames below although its PWM is at maximum.
        QVERIFY(_connect(c, 63, radioParameters({ { "RC_MAP_MODE_SW", 5 }, { "RC_MAP_LOITER_SW", 7 }, { "RC_MAP_RETURN_SW", 8 },
                                                  { "RC_AUTO_TH", 0.66 }, { "RC_ASSIST_TH", 0.33 }, { "RC_LOITER_TH", 0.5 },
                                                  { "RC_RETURN_TH", 0.5 }, { "RC_MAP_ACRO_SW", 6 }, { "RC6_REV", -1 } })));
        PX4AdvancedFlightModesController controller;

        // Main switch high, loiter switch high, return low: auto with loiter.
        _send(controller, 8, { 1500, 1500, 1000, 1500, 2000, 2000, 2000, 1000 });
        // Positions in this list are fixed per mode. The expectations here use 1 for assist, 2 for
        // auto, 4 for altitude control, 7 for loiter and 8 for return.
        const QVector<bool> loiter{ false, false, true, false, false, false, false, true, false, false };
        QCOMPARE(controller.selectedModes(), loiter);
        QCOMPARE(controller.missionModeRcValue(), 1.0);     // follows the loiter channel 7
        // Altitude control follows the main switch; a reversed channel at its maximum reads 0.
        QCOMPARE(controller.property("altCtlModeRcValue").toDouble(), 1.0);
        QCOMPARE(controller.acroModeRcValue(), 0.0);

        // Return switch high wins.
        _send(controller, 8, { 1500, 1500, 1000, 1500, 2000, 2000, 2000, 2000 });
        // The loiter switch is still high in this frame, yet loiter and auto are both cleared and
        // return alone remains.
        const QVector<bool> returning{ false, false, false, false, false, false, false, false, true, false };
        QCOMPARE(controller.selectedModes(), returning);

        // Main switch in the middle: assist, altitude control (no position switch).
        _send(controller, 8, { 1500, 1500, 1000, 1500, 1500, 2000, 1000, 1000 });
        const QVector<bool> altitude{ false, true, false, false, true, false, false, false, false, false };
        QCOMPARE(controller.selectedModes(), altitude);

        // The acro index changes without announcing indices; the others announce.
        QSignalSpy indices(&controller, &PX4AdvancedFlightModesController::channelIndicesChanged);
        controller.setAcroModeChannelIndex(3);
        QCOMPARE(indices.count(), 0);
        controller.setOffboardModeChannelIndex(2);
        QCOMPARE(indices.count(), 1);
        // 99 lies far beyond the channel list, and such an index is not announced, so the count
        // stays at 1.
        controller.setOffboardModeChannelIndex(99);
        QCOMPARE(indices.count(), 1);
    }

    void missionFollowsReturnWithoutLoiter()
    {
        Connected c;
        QVERIFY(_connect(c, 64, radioParameters({ { "RC_MAP_MODE_SW", 5 }, { "RC_MAP_RETURN_SW", 8 } })));
        PX4AdvancedFlightModesController controller;
        // The main switch on channel 5 is low and the return switch on channel 8 is high, so a
        // mission value of 1.0 can only come from channel 8.
        _send(controller, 8, { 1500, 1500, 1000, 1500, 1000, 1500, 1500, 2000 });
        QCOMPARE(controller.missionModeRcValue(), 1.0);
        QCOMPARE(controller.missionModeChannelIndex(), controller.manualModeChannelIndex());
    }

    void generatedThresholds_data()
    {
        QTest::addColumn<Parameters>("mapping");
        QTest::addColumn<Parameters>("thresholds");

        // The main switch alone separates three positions: manual, assist and auto. Assist starts
        // at 1/3 and auto at 2/3. Modes without a channel are expected to drop from 0.25 to 0.
        const float third = 1.0f / 3.0f;
        QTest::newRow("main alone") << Parameters{ { "RC_MAP_MODE_SW", 5 } }
                                    << Parameters{ { "RC_ASSIST_TH", third }, { "RC_AUTO_TH", third + third }, { "RC_ACRO_TH", 0 },
                                                   { "RC_POSCTL_TH", 0 }, { "RC_LOITER_TH", 0 }, { "RC_RETURN_TH", 0 }, { "RC_OFFB_TH", 0 } };
        // Return and offboard share the main channel, which makes five positions and steps of 0.2:
        // assist 0.2, auto 0.4, return 0.6, offboard 0.8. Loiter has its own channel 7, and its
        // expected 0.25 equals the starting value.
        const float fifth = 0.2f;
        QTest::newRow("return and offboard on main") << Parameters{ { "RC_MAP_MODE_SW", 5 }, { "RC_MAP_RETURN_SW", 5 }, { "RC_MAP_OFFB_SW", 5 }, { "RC_MAP_LOITER_SW", 7 } }
                                    << Parameters{ { "RC_ASSIST_TH", fifth }, { "RC_AUTO_TH", fifth + fifth },
                                                   { "RC_RETURN_TH", fifth + fifth + fifth }, { "RC_OFFB_TH", fifth + fifth + fifth + fifth },
                                                   { "RC_LOITER_TH", 0.25 }, { "RC_ACRO_TH", 0 }, { "RC_POSCTL_TH", 0 } };
    }

    void generatedThresholds()
    {
        QFETCH(Parameters, mapping);
        QFETCH(Parameters, thresholds);

        Connected c;
        QVERIFY(_connect(c, 65, radioParameters(mapping)));
        PX4AdvancedFlightModesController controller;
        QSignalSpy changed(&controller, &PX4AdvancedFlightModesController::thresholdsChanged);
        controller.generateThresholds();
        // One signal covers the whole run, however many thresholds it touches.
        QCOMPARE(changed.count(), 1);
        for (auto it = thresholds.cbegin(); it != thresholds.cend(); ++it) {
            const double value = c.vehicle->parameterManager()->getParameter(-1, it.key())->rawValue().toDouble();
            // The tolerance absorbs float rounding, since the parameters are floats compared here
            // as doubles.
            QVERIFY2(qAbs(value - it.value()) < 1e-6, qPrintable(QStringLiteral("%1 = %2, expected %3").arg(it.key()).arg(value).arg(it.value())));
        }
    }

    void modeRows()
    {
        Connected c;
        // Position control shares channel 5 with the main switch, which places it among the main
        // switch's rows, between altitude control and auto.
        QVERIFY(_connect(c, 66, radioParameters({ { "RC_MAP_MODE_SW", 5 }, { "RC_MAP_POSCTL_SW", 5 }, { "RC_MAP_RETURN_SW", 8 } })));
        PX4AdvancedFlightModesController controller;
        // assist, altitude, position, auto, mission on the main switch; return on its own; acro, loiter, offboard disabled.
        QCOMPARE(controller.assistModeRow(), 0);
        QCOMPARE(controller.altCtlModeRow(), 1);
        QCOMPARE(controller.posCtlModeRow(), 2);
        QCOMPARE(controller.autoModeRow(), 3);
        QCOMPARE(controller.missionModeRow(), 4);
        QCOMPARE(controller.returnModeRow(), 5);
        QCOMPARE(controller.acroModeRow(), 6);
        QCOMPARE(controller.loiterModeRow(), 7);
        QCOMPARE(controller.offboardModeRow(), 8);
    }

    void pagesLoadWithoutWarnings_data()
    {
        QTest::addColumn<double>("fltMode");
        // RC_MAP_FLTMODE decides between the two forms: a channel number selects the
        // single-channel one, 0 the multi-channel one. RC_MAP_MODE_SW is 5 in both rows.
        QTest::newRow("single channel") << 5.0;
        QTest::newRow("multi channel") << 0.0;
    }

    void pagesLoadWithoutWarnings()
    {
        QFETCH(double, fltMode);
        Connected c;
        QVERIFY(_connect(c, 67, radioParameters({ { "RC_MAP_MODE_SW", 5 }, { "RC_MAP_FLTMODE", fltMode } })));
        // Cleared after connecting, so that only warnings from loading the pages count. Both pages
        // then add to the same list, which is checked once after the loop.
        qmlWarnings.clear();
        for (const char* url : { "qrc:/qml/PX4FlightModes.qml", "qrc:/qml/FlightModesComponentSummary.qml" }) {
            QQmlEngine* engine = qmlEngine(VntTestApp::mainWindow());
            QQmlComponent component(engine, QUrl(QLatin1String(url)));
            // create() returns null when the component cannot be built, and the check below then
            // reports the component's errors. The pointer owns the page and destroys it at the end
            // of each pass, before the component it came from.
            std::unique_ptr<QObject> page(component.create());
            QVERIFY2(page, qPrintable(component.errorString()));
            // The page is created outside any window layout, so nothing else gives it a size.
            page->setProperty("width", 900);
            page->setProperty("height", 700);
            // Keeps the event loop running for a moment, so that bindings, timers and delayed
            // loading can still raise warnings while the page exists.
            QTest::qWait(300);
        }
        QVERIFY2(qmlWarnings.isEmpty(), qPrintable(qmlWarnings.join('\n')));
    }
};

// The moc output is included after the class because a Q_OBJECT class defined in a .cpp file needs
// its generated code in the same translation unit.
VNT_TEST_APP_MAIN(FlightModesTest)
#include "FlightModesTest.moc"
