/*
 * Checks how the station turns its own position into FOLLOW_TARGET messages and when it sends
 * them. The data-driven cases call static helpers of FollowMe and need no vehicle. The two vehicle
 * cases feed a position in through report(), change the follow-target setting and then look at
 * what simulated vehicles received over their links. The setting and the FollowMe object belong to
 * the application and outlive each case, so cleanup() puts the setting back. A small firmware
 * plugin for a spare autopilot type supplies a follow mode that a simulated vehicle can enter by
 * custom mode number.
 */
#include "../Vehicle/VehicleTestFixture.h"

#include "AppSettings.h"
#include "FirmwarePlugin.h"
#include "FirmwarePluginFactory.h"
#include "FollowMe.h"
#include "SettingsManager.h"
#include "VntPositionManager.h"
#include "VntTestApp.h"

#include "mavlink_msg_follow_target.h"

#include <QGeoPositionInfo>
#include <QtTest>

namespace {

constexpr uint32_t followTargetId = 144;

// An autopilot type no built-in plugin serves; its vehicles fly "Hold"
// (custom mode 1) or "Follow" (custom mode 2), the follow mode.
constexpr uint8_t followTestAutopilot = 17;

// The name from followFlightMode() has to equal the one flightMode() gives for custom mode 2,
// because follow mode is recognised by an exact text match. Any custom mode other than 2, 0
// included, reads as "Hold".
class FollowTestPlugin : public FirmwarePlugin
{
public:
    QStringList flightModes(Vehicle*) override { return { QStringLiteral("Hold"), QStringLiteral("Follow") }; }
    QString flightMode(uint8_t, uint32_t customMode) const override
    {
        return customMode == 2 ? QStringLiteral("Follow") : QStringLiteral("Hold");
    }
    QString followFlightMode() const override { return QStringLiteral("Follow"); }
};

class FollowTestPluginFactory : public FirmwarePluginFactory
{
public:
    FirmwarePlugin* pluginForAutopilot(int autopilotType, int) override
    {
        // Every vehicle of this type shares the one plugin, which the factory owns; other types
        // get null.
        return autopilotType == followTestAutopilot ? &_plugin : nullptr;
    }
    QList<int> supportedFirmwareClasses() const override { return { followTestAutopilot }; }

private:
    FollowTestPlugin _plugin;
};

// Static storage: constructed before main() runs and alive until exit, so the plugin pointers it
// hands out stay valid for the whole run.
FollowTestPluginFactory followTestPluginFactory;

// Copies the matches in the order the simulator holds them and consumes nothing, so a later call
// sees the same messages again until clearReceived() is called.
QList<mavlink_message_t> followTargets(SimulatedVehicle* sim)
{
    QList<mavlink_message_t> found;
    for (const mavlink_message_t& message : sim->receivedMessages()) {
        if (message.msgid == followTargetId) {
            found.append(message);
        }
    }
    return found;
}

// Stamped with the current time and without attributes; direction, speed and accuracy are added by
// the cases that need them.
QGeoPositionInfo fix(double latitude, double longitude, double altitude)
{
    return QGeoPositionInfo(QGeoCoordinate(latitude, longitude, altitude), QDateTime::currentDateTime());
}

} // namespace

class FollowMeTest : public QObject
{
    Q_OBJECT

private:
    Fact* followTarget() { return vntApp()->toolbox()->settingsManager()->appSettings()->followTarget(); }
    FollowMe* followMe() { return vntApp()->toolbox()->followMe(); }

    // The station position as its source would report it.
    void report(const QGeoPositionInfo& update)
    {
        // The slot is called by name, so a renamed slot shows up here as a failed check, not as a
        // compile error. The direct connection runs it before report() returns, so callers can
        // test the new position at once. A failure leaves report() but not the calling test, which
        // runs on.
        QVERIFY(QMetaObject::invokeMethod(vntApp()->toolbox()->vntPositionManager(), "_positionUpdated",
                                          Qt::DirectConnection, Q_ARG(QGeoPositionInfo, update)));
    }

private slots:
    // Qt Test runs this after each test function and each data row, failed ones too, so a case
    // that stops early in "Always" does not keep streaming into the next.
    void cleanup()
    {
        followTarget()->setRawValue(FollowMe::modeFollowFlightMode);
    }

    // The expected capabilities add up as bits: 1 for position, 16 when a direction is known, 2
    // when a velocity can be given. That needs both attributes, hence 1 + 16 = 17 for direction
    // alone, 1 for speed alone, and 1 + 2 + 16 = 19 for both. Heading 90 at 2 m/s splits into
    // 2·cos 90° north, which is about 1.2e-16 in floating point, and 2·sin 90° = 2 east.
    void motionReport_data()
    {
        QTest::addColumn<bool>("direction");
        QTest::addColumn<bool>("speed");
        QTest::addColumn<int>("capabilities");
        QTest::addColumn<double>("vx");
        QTest::addColumn<double>("vy");
        QTest::newRow("position only")        << false << false << 1  << 0.0 << 0.0;
        QTest::newRow("direction, no speed")  << true  << false << 17 << 0.0 << 0.0;
        QTest::newRow("speed, no direction")  << false << true  << 1  << 0.0 << 0.0;
        QTest::newRow("direction and speed")  << true  << true  << 19 << 1.2e-16 << 2.0;
    }
    void motionReport()
    {
        QFETCH(bool, direction);
        QFETCH(bool, speed);
        QGeoPositionInfo update = fix(-33.8568, 151.2153, 58.5);
        if (direction) {
            update.setAttribute(QGeoPositionInfo::Direction, 90);
        }
        if (speed) {
            update.setAttribute(QGeoPositionInfo::GroundSpeed, 2);
        }
        update.setAttribute(QGeoPositionInfo::HorizontalAccuracy, 3);
        update.setAttribute(QGeoPositionInfo::VerticalAccuracy, 5);
        uint8_t capabilities = 0;
        const GCSMotionReport report = FollowMe::motionReport(update, capabilities);
        QTEST(int(capabilities), "capabilities");
        // Degrees are scaled by 1e7 into integers: -33.8568 becomes -338568000.
        QCOMPARE(report.latInt, -338568000);
        QCOMPARE(report.lonInt, 1512153000);
        QCOMPARE(report.altMetersAMSL, 58.5);
        QFETCH(double, vx);
        QFETCH(double, vy);
        // An absolute tolerance is used because the fuzzy comparison in QCOMPARE is relative and
        // fails for tiny rounding differences around zero.
        QVERIFY(qAbs(report.vxMetersPerSec - vx) < 1e-15);
        QVERIFY(qAbs(report.vyMetersPerSec - vy) < 1e-12);
        // The single horizontal accuracy fills both horizontal deviations; the vertical one goes
        // third.
        QCOMPARE(report.pos_std_dev[0], 3.0);
        QCOMPARE(report.pos_std_dev[1], 3.0);
        QCOMPARE(report.pos_std_dev[2], 5.0);
    }

    // The interval stays within 100-250 ms whatever the source claims.
    void reportInterval_data()
    {
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("interval");
        QTest::newRow("slow source") << 1000 << 250;
        QTest::newRow("100 ms")      << 100  << 100;
        QTest::newRow("fast source") << 10   << 100;
        // A source that names no minimum gives 0, which is raised to the lower bound like any
        // other value that is too small.
        QTest::newRow("no minimum")  << 0    << 100;
    }
    void reportInterval()
    {
        QFETCH(int, source);
        QTEST(FollowMe::reportIntervalMsecs(source), "interval");
    }

    // The match is exact and case-sensitive. Two empty names are equal yet must not count as
    // following, or a vehicle whose firmware has no follow mode would be sent reports.
    void followFlightMode_data()
    {
        QTest::addColumn<QString>("flightMode");
        QTest::addColumn<QString>("followMode");
        QTest::addColumn<bool>("following");
        QTest::newRow("in follow")          << "Follow Me" << "Follow Me" << true;
        QTest::newRow("other mode")         << "Position"  << "Follow Me" << false;
        QTest::newRow("case differs")       << "follow me" << "Follow Me" << false;
        QTest::newRow("no follow mode")     << ""          << ""          << false;
    }
    void followFlightMode()
    {
        QFETCH(QString, flightMode);
        QFETCH(QString, followMode);
        QTEST(FollowMe::isFollowFlightMode(flightMode, followMode), "following");
    }

    // "Always" streams FOLLOW_TARGET at the clamped rate; "Never" stops it at
    // once; "When in Follow Me Flight Mode" sends nothing to a vehicle flying
    // another mode; no valid station position sends nothing.
    void modesAgainstVehicle()
    {
        StationFixture station;
        const SharedLinkInterfacePtr link = station.connectUdpLink();
        QVERIFY(link);
        auto sim = StationFixture::simulatedVehicle(link, 5);
        // Base mode 1 is the MAVLink flag that says the custom mode field is in use.
        sim->setBaseMode(1);
        sim->setCustomMode(3u << 16);    // Position
        Vehicle* vehicle = station.hear(sim.get());
        QVERIFY(vehicle);

        // Mode 2 with the vehicle in another mode.
        QGeoPositionInfo update = fix(47.3977, 8.5456, 488.0);
        update.setAttribute(QGeoPositionInfo::Direction, 90);
        update.setAttribute(QGeoPositionInfo::GroundSpeed, 2);
        report(update);
        followTarget()->setRawValue(FollowMe::modeFollowFlightMode);
        QVERIFY(!followMe()->reportsRunning());
        // Longer than the slowest interval of 250 ms, so a timer running by mistake would have
        // fired at least once.
        QTest::qWait(400);
        QVERIFY(followTargets(sim.get()).isEmpty());

        // Mode 1: at most one report per 100 ms.
        const qint64 before = vntApp()->uptimeMsecs();
        followTarget()->setRawValue(FollowMe::modeAlways);
        QVERIFY(followMe()->reportsRunning());
        QCOMPARE(followMe()->reportInterval(), FollowMe::minReportIntervalMsecs);
        QTest::qWait(1000);
        const QList<mavlink_message_t> sent = followTargets(sim.get());
        // At 100 ms about ten reports fit into the second; 11 allows for one at the edge, and the
        // low bound of 4 tolerates a busy machine. It also makes sent.first() below valid.
        QVERIFY2(sent.count() >= 4 && sent.count() <= 11, qPrintable(QString::number(sent.count())));

        mavlink_follow_target_t target;
        mavlink_msg_follow_target_decode(&sent.first(), &target);
        QCOMPARE(target.lat, 473977000);
        QCOMPARE(target.lon, 85456000);
        QCOMPARE(target.alt, 488.0f);
        QVERIFY(qAbs(target.vel[0]) < 1e-6f);
        QCOMPARE(target.vel[1], 2.0f);
        QCOMPARE(int(target.est_capabilities), 19);
        // QCOMPARE takes its arguments by reference, and a reference to a misaligned float is not
        // allowed, hence the local copy.
        const float yaw = target.yaw;   // an extension field, unaligned in the packed record
        QCOMPARE(yaw, 0.0f);
        // The timestamp counts in application uptime, so it must fall between the reading taken
        // before the mode was switched on and the present one.
        QVERIFY(target.timestamp >= quint64(before) && target.timestamp <= quint64(vntApp()->uptimeMsecs()));
        QCOMPARE(int(sent.first().compid), 190);

        // Mode 0 stops the reports at once.
        followTarget()->setRawValue(FollowMe::modeNever);
        // Checked with no event loop turn in between: the setting change itself must stop the
        // reports.
        QVERIFY(!followMe()->reportsRunning());
        QTest::qWait(200);      // reports already sent may still be on their way
        sim->clearReceived();
        QTest::qWait(400);
        QVERIFY(followTargets(sim.get()).isEmpty());

        // A fix near latitude 0 is no fix: a follower must not be sent there.
        report(fix(0.0005, 10.0, 0));
        // The rejected fix also displaces the good position reported earlier. The timer therefore
        // runs in the next step, but has nothing to send.
        QVERIFY(!vntApp()->toolbox()->vntPositionManager()->gcsPosition().isValid());
        followTarget()->setRawValue(FollowMe::modeAlways);
        QVERIFY(followMe()->reportsRunning());
        QTest::qWait(400);
        QVERIFY(followTargets(sim.get()).isEmpty());
        // Switched off while the station and its link still exist; cleanup() runs only after these
        // locals are destroyed.
        followTarget()->setRawValue(FollowMe::modeNever);
    }

    // Two vehicles on their own links, both connected while follow-me was
    // off. With the setting turned to 2, the one that enters its follow mode
    // gets the reports, the other none; leaving the mode stops them.
    void followModeAfterSettingChange()
    {
        // Off before any vehicle is heard, so the later switch to mode 2 has to pick up vehicles
        // that are already connected.
        followTarget()->setRawValue(FollowMe::modeNever);
        StationFixture station;
        const SharedLinkInterfacePtr linkA = station.connectUdpLink(QStringLiteral("a"));
        const SharedLinkInterfacePtr linkB = station.connectUdpLink(QStringLiteral("b"));
        QVERIFY(linkA && linkB);
        auto follower = StationFixture::simulatedVehicle(linkA, 8);
        auto other    = StationFixture::simulatedVehicle(linkB, 9);
        QVERIFY(follower && other);
        for (SimulatedVehicle* sim : { follower.get(), other.get() }) {
            // Set before hear(), so the vehicle is created with the test plugin and starts in
            // "Hold".
            sim->setAutopilot(followTestAutopilot);
            sim->setBaseMode(1);
            sim->setCustomMode(1);
        }
        Vehicle* followerVehicle = station.hear(follower.get());
        Vehicle* otherVehicle = station.hear(other.get());
        QVERIFY(followerVehicle && otherVehicle);
        QCOMPARE(followerVehicle->flightMode(), QStringLiteral("Hold"));

        report(fix(47.3977, 8.5456, 488.0));
        followTarget()->setRawValue(FollowMe::modeFollowFlightMode);
        QVERIFY(!followMe()->reportsRunning());

        follower->setCustomMode(2);
        // The station learns of a mode change from the heartbeat, so one is sent straight away.
        QVERIFY(follower->sendHeartbeat());
        QTRY_COMPARE(followerVehicle->flightMode(), QStringLiteral("Follow"));
        // No retry here: once the mode name has changed, the reports must already be running.
        QVERIFY(followMe()->reportsRunning());
        QTRY_VERIFY(followTargets(follower.get()).count() >= 2);
        QVERIFY(followTargets(other.get()).isEmpty());

        follower->setCustomMode(1);
        QVERIFY(follower->sendHeartbeat());
        // Waits on the reports, not on the mode name, since the heartbeat first has to cross the
        // link.
        QTRY_VERIFY(!followMe()->reportsRunning());
        followTarget()->setRawValue(FollowMe::modeNever);
    }
};

VNT_TEST_APP_MAIN(FollowMeTest)
#include "FollowMeTest.moc"
