// ArduPilot's own copter simulator (a real ArduCopter 4.5) through the
// station: connection as an ArduCopter with its modes, telemetry at the
// requested stream rates, the parameter download with metadata, mode changes,
// arming, a guided takeoff to 10 m and a change of altitude to 20 m.
//
// The simulator is looked for where SitlPeer::directory() says (shared/sitl
// beside the source tree, or $VNT_SITL_DIR); without it the test is skipped
// with a message, or fails under CI=true. Every wait is bounded and generous:
// the simulator's estimator needs 20-40 s to settle, longer on a loaded machine.

#include "../Vehicle/VehicleTestFixture.h"
#include "SitlPeer.h"

#include "APMFirmwarePlugin.h"
#include "ArduCopterFirmwarePlugin.h"
#include "FirmwarePluginManager.h"
#include "ParameterManager.h"
#include "TCPLink.h"
#include "Vehicle.h"
#include "VntTestApp.h"

#include "VntMavlink.h"
#include "../common/VntPeerSkip.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <cstdio>

namespace {

constexpr uint8_t sitlSystemId = 31;
constexpr uint32_t prearmCheckBit = 0x10000000;   // MAV_SYS_STATUS_PREARM_CHECK

// Figures for the run's record, printed whatever the logging rules.
void report(const QString& text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

} // namespace

class APMSitlCopterTest : public QObject
{
    Q_OBJECT

private:
    SitlPeer               _sitl;
    SharedLinkInterfacePtr _link;
    QPointer<Vehicle>      _vehicle;
    QHash<uint32_t, int>   _counts;          // messages of the simulator by id
    uint32_t               _attitudeBootMs = 0;   // time_boot_ms of the last ATTITUDE
    uint32_t               _healthBits = 0;   // SYS_STATUS onboard_control_sensors_health
    QStringList            _texts;

private slots:
    void initTestCase()
    {
        if (!SitlPeer::available()) {
            VNT_SKIP_WITHOUT_PEER(qPrintable(QStringLiteral("ArduPilot copter simulator not found at %1: ArduPilot integration not tested").arg(SitlPeer::binary())));
        }
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        QLoggingCategory::setFilterRules(QStringLiteral("APMParameterMetaDataVerboseLog.debug=false\n"
                                                        "APMParameterMetaDataLog.debug=false"));
        StationFixture::keepDownloadsOnLoopback();
        VntTestApp::captureConsole();
        VntTestApp::startUserInterface();
        _sitl.setSystemId(sitlSystemId);
        QVERIFY2(_sitl.start(), qPrintable(_sitl.error()));
        const quint16 port = _sitl.port();

        LinkManager*         linkManager = vntApp()->toolbox()->linkManager();
        MAVLinkProtocol*     protocol    = vntApp()->toolbox()->mavlinkProtocol();
        MultiVehicleManager* vehicles    = vntApp()->toolbox()->multiVehicleManager();
        auto* config = new TCPConfiguration(QStringLiteral("sitl"));
        config->setHost(QStringLiteral("127.0.0.1"));
        config->setPort(port);
        const SharedLinkConfigurationPtr shared = linkManager->_registerConfiguration(config);
        // The simulator listens a moment after it starts.
        QElapsedTimer started;
        started.start();
        while (!_link && started.elapsed() < 30000) {
            if (linkManager->createConnectedLink(shared) && shared->link()
                && QTest::qWaitFor([&shared]() { return shared->link() && shared->link()->isConnected(); }, 2000)) {
                _link = linkManager->sharedLinkInterfacePointerForLink(shared->link(), true);
            } else {
                QTest::qWait(500);
            }
        }
        QVERIFY2(_link, "no TCP connection to the simulator");

        connect(protocol, &MAVLinkProtocol::messageReceived, this, [this](LinkInterface*, const mavlink_message_t& message) {
            if (message.sysid != sitlSystemId) {
                return;
            }
            _counts[message.msgid]++;
            if (message.msgid == MAVLINK_MSG_ID_ATTITUDE) {
                _attitudeBootMs = mavlink_msg_attitude_get_time_boot_ms(&message);
            }
            if (message.msgid == MAVLINK_MSG_ID_SYS_STATUS) {
                mavlink_sys_status_t status;
                mavlink_msg_sys_status_decode(&message, &status);
                _healthBits = status.onboard_control_sensors_health;
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(vehicles->getVehicleById(sitlSystemId), 60000);
        _vehicle = vehicles->getVehicleById(sitlSystemId);
        QVERIFY2(_vehicle, "the simulator's vehicle did not appear");
        connect(_vehicle.data(), &Vehicle::textMessageReceived, this, [this](int, int, int, QString text) { _texts.append(text); });
    }

    void cleanupTestCase()
    {
        _sitl.stop();
        if (vntApp() && vntApp()->toolbox()) {
            vntApp()->toolbox()->linkManager()->disconnectAll();
        }
        VntTestApp::releaseConsole();
    }

    void connectsAsArduCopter()
    {
        QVERIFY(qobject_cast<ArduCopterFirmwarePlugin*>(_vehicle->firmwarePlugin()));
        QCOMPARE(_vehicle->firmwareType(), int(MAV_AUTOPILOT_ARDUPILOTMEGA));
        const QStringList modes = _vehicle->flightModes();
        QCOMPARE(modes.count(), 21);
        QVERIFY(modes.contains(QStringLiteral("Guided")));
        QTRY_COMPARE_WITH_TIMEOUT(_vehicle->flightMode(), QStringLiteral("Stabilize"), 30000);
    }

    // The simulator sends almost nothing on its own: what arrives comes from
    // the station's stream requests (defaults: position 3 Hz, extra1 10 Hz,
    // extended status 2 Hz).
    void telemetryAtRequestedRates()
    {
        QTRY_VERIFY_WITH_TIMEOUT(_counts.value(MAVLINK_MSG_ID_ATTITUDE) > 0 && _counts.value(MAVLINK_MSG_ID_GLOBAL_POSITION_INT) > 0, 30000);
        QTest::qWait(2000);   // the requests settle
        // The window is measured on the simulator's own clock: on a busy
        // machine the simulation falls behind the wall clock, and so do its
        // streams, which still run at their rates in simulated time.
        const QHash<uint32_t, int> before = _counts;
        const uint32_t windowStartMs = _attitudeBootMs;
        QTest::qWait(10000);
        const double seconds = (_attitudeBootMs - windowStartMs) / 1000.0;
        QVERIFY2(seconds > 2.0, qPrintable(QStringLiteral("the simulator's clock ran %1 s in 10 s").arg(seconds)));
        const auto rate = [&](uint32_t msgid) { return (_counts.value(msgid) - before.value(msgid)) / seconds; };
        report(QStringLiteral("rates (Hz): ATTITUDE %1 GLOBAL_POSITION_INT %2 SYS_STATUS %3 GPS_RAW_INT %4 BATTERY_STATUS %5 VFR_HUD %6")
                   .arg(rate(MAVLINK_MSG_ID_ATTITUDE)).arg(rate(MAVLINK_MSG_ID_GLOBAL_POSITION_INT)).arg(rate(MAVLINK_MSG_ID_SYS_STATUS))
                   .arg(rate(MAVLINK_MSG_ID_GPS_RAW_INT)).arg(rate(MAVLINK_MSG_ID_BATTERY_STATUS)).arg(rate(MAVLINK_MSG_ID_VFR_HUD)));
        QVERIFY2(rate(MAVLINK_MSG_ID_ATTITUDE) > 6 && rate(MAVLINK_MSG_ID_ATTITUDE) < 14, "extra1 stream at 10 Hz");
        QVERIFY2(rate(MAVLINK_MSG_ID_GLOBAL_POSITION_INT) > 1.8 && rate(MAVLINK_MSG_ID_GLOBAL_POSITION_INT) < 4.5, "position stream at 3 Hz");
        QVERIFY2(rate(MAVLINK_MSG_ID_SYS_STATUS) > 1.2 && rate(MAVLINK_MSG_ID_SYS_STATUS) < 3, "extended status at 2 Hz");
        QVERIFY2(rate(MAVLINK_MSG_ID_GPS_RAW_INT) > 1.2, "GPS with the extended status");
        QVERIFY(rate(MAVLINK_MSG_ID_BATTERY_STATUS) > 0 || rate(MAVLINK_MSG_ID_SYS_STATUS) > 0);

        // What the fly view binds to.
        QVERIFY(_vehicle->coordinate().isValid());
        QVERIFY(std::fabs(_vehicle->coordinate().latitude() + 35.36) < 0.1);
        QVERIFY(!std::isnan(_vehicle->altitudeAMSL()->rawValue().toDouble()));
        QVERIFY(!std::isnan(_vehicle->heading()->rawValue().toDouble()));
    }

    void parametersWithMetaData()
    {
        ParameterManager* parameters = _vehicle->parameterManager();
        QTRY_VERIFY_WITH_TIMEOUT(parameters->parametersReady(), 180000);
        QCOMPARE(_vehicle->firmwareMajorVersion(), 4);
        QCOMPARE(_vehicle->firmwarePlugin()->internalParameterMetaDataFile(_vehicle),
                 QStringLiteral(":/FirmwarePlugin/APM/APMParameterFactMetaData.Copter.4.0.xml"));

        const QStringList names = parameters->componentParameterNames(1);
        report(QStringLiteral("parameters downloaded: %1").arg(names.count()));
        QVERIFY2(names.count() > 1200, qPrintable(QString::number(names.count())));
        // The simulator's own SIM_ parameters are no part of the vehicle's documentation.
        QStringList withoutMetaData;
        int simulatorOnly = 0;
        for (const QString& name : names) {
            if (parameters->getParameter(1, name)->metaData()->shortDescription().isEmpty()) {
                if (name.startsWith(QLatin1String("SIM_"))) {
                    ++simulatorOnly;
                } else {
                    withoutMetaData.append(name);
                }
            }
        }
        report(QStringLiteral("parameters without metadata: %1 SIM_ and %2 others: %3")
                   .arg(simulatorOnly).arg(withoutMetaData.count()).arg(withoutMetaData.join(QLatin1Char(' '))));
        // Only what the 4.5 documentation itself lacks (a few dozen at most).
        QVERIFY2(withoutMetaData.count() < 60, qPrintable(withoutMetaData.join(QLatin1Char(' '))));

        Fact* gain = parameters->getParameter(1, QStringLiteral("ATC_RAT_RLL_P"));
        QCOMPARE(gain->metaData()->decimalPlaces(), 6);
        QVERIFY(!parameters->getParameter(1, QStringLiteral("FRAME_CLASS"))->metaData()->enumStrings().isEmpty());
    }

    void modeChangesAcknowledged()
    {
        _vehicle->setFlightMode(QStringLiteral("Guided"));
        QTRY_COMPARE(_vehicle->flightMode(), QStringLiteral("Guided"));
        QVERIFY(_vehicle->guidedMode());
        _vehicle->setFlightMode(QStringLiteral("Stabilize"));
        QTRY_COMPARE(_vehicle->flightMode(), QStringLiteral("Stabilize"));
    }

    // Arming in Stabilize is the simulator's decision; either way the
    // operator sees an outcome.
    void armingInStabilizeShowsItsResult()
    {
        _texts.clear();
        QSignalSpy results(_vehicle.data(), &Vehicle::mavCommandResult);
        _vehicle->setArmed(true);
        QTRY_VERIFY(!results.isEmpty());
        QTest::qWait(1000);
        report(QStringLiteral("arming in Stabilize: armed %1, texts: %2").arg(_vehicle->armed()).arg(_texts.join(QLatin1String(" | "))));
        QVERIFY(_vehicle->armed() || !_texts.filter(QStringLiteral("Arm"), Qt::CaseInsensitive).isEmpty()
                || !VntTestApp::consoleLines(QStringLiteral("command")).isEmpty());
        if (_vehicle->armed()) {
            _vehicle->setArmed(false);
            QTRY_VERIFY(!_vehicle->armed());
        }
    }

    void guidedTakeoffToTenMetres()
    {
        // Arming needs the estimator settled and the pre-arm checks passed.
        QTRY_VERIFY_WITH_TIMEOUT((_healthBits & prearmCheckBit) != 0, 180000);

        QElapsedTimer trying;
        trying.start();
        while (!_vehicle->armed() && trying.elapsed() < 120000) {
            _vehicle->guidedModeTakeoff(10);
            if (!_vehicle->armed()) {
                QTest::qWait(3000);
            }
        }
        QVERIFY2(_vehicle->armed(), qPrintable(_texts.join(QLatin1String(" | "))));
        QCOMPARE(_vehicle->flightMode(), QStringLiteral("Guided"));
        QTRY_VERIFY_WITH_TIMEOUT(_vehicle->altitudeRelative()->rawValue().toDouble() > 9.0, 90000);
        QTest::qWait(5000);
        const double altitude = _vehicle->altitudeRelative()->rawValue().toDouble();
        report(QStringLiteral("altitude after takeoff: %1 m").arg(altitude));
        QVERIFY(altitude > 9.0 && altitude < 11.5);
        QVERIFY(_vehicle->flying());

        // Change Altitude +10 m, as the fly view asks it (the new height above
        // home): ArduCopter takes it the plugin's way and climbs to about 20 m.
        _vehicle->guidedModeChangeAltitude(_vehicle->altitudeRelative()->rawValue().toDouble() + 10, true);
        QTRY_VERIFY_WITH_TIMEOUT(_vehicle->altitudeRelative()->rawValue().toDouble() > 19.0, 90000);
        QTest::qWait(5000);
        const double climbed = _vehicle->altitudeRelative()->rawValue().toDouble();
        report(QStringLiteral("altitude after Change Altitude +10 m: %1 m").arg(climbed));
        QVERIFY(climbed > 18.5 && climbed < 21.5);
        QCOMPARE(_vehicle->flightMode(), QStringLiteral("Guided"));

        _vehicle->guidedModeLand();
        QTRY_COMPARE(_vehicle->flightMode(), QStringLiteral("Land"));
    }
};

VNT_TEST_APP_MAIN(APMSitlCopterTest)
#include "APMSitlCopterTest.moc"
