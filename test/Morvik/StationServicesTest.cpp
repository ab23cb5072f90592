// The telemetry upload and the RC data client inside the real station, with
// simulated vehicles: the upload's datagram bytes, what reaches a receiver,
// and RC data from a local server reaching a vehicle as overrides.

#include "../Vehicle/VehicleTestFixture.h"

#include "AppSettings.h"
#include "MorvikCloudUploadManager.h"
#include "MorvikRcDataManager.h"
#include "MorvikServicesSettings.h"
#include "SettingsManager.h"
#include "VntMavlink.h"
#include "VntTestApp.h"
#include "VntToolbox.h"
#include "../common/VntPeerSkip.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QLocalServer>
#include <QProcess>
#include <QStandardPaths>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtEndian>
#include <QtTest>

#include <cmath>

#include <unistd.h>

namespace {

// The upload server's port, and the station's own end of the upload.
constexpr quint16 uploadPort = 6605;

// Reads four bytes at any byte offset, aligned or not, as a signed little-endian number. The
// offset is not checked against the size, so the caller must know that the datagram is long
// enough; datagramFields() compares the size with 57 before it calls this.
qint32 field32(const QByteArray& datagram, int offset)
{
    return qFromLittleEndian<qint32>(datagram.constData() + offset);
}

}

// QtTest runs the private slots in the order they are declared, and that order matters here. The
// tests of local upload managers need UDP port 6605 free, while uploadOfVehicleOne() makes the
// station's own manager bind it, and switching the upload off does not release the socket. A new
// test that binds the port itself therefore belongs before uploadOfVehicleOne().
class StationServicesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // QSignalSpy can only record a signal argument whose type is known to the meta-object
        // system; _messages() later reads these recorded values back.
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        _settings = vntApp()->toolbox()->settingsManager()->morvikServicesSettings();
        QVERIFY(_settings);
        // The "msgUpLoad:" line that uploadOfVehicleOne() waits for is debug output, so its
        // category has to be switched on first.
        QLoggingCategory::setFilterRules(QStringLiteral("MorvikCloudUploadManagerLog.debug=true"));
        // From here on console output is collected for the whole run, so tests that count lines
        // compare with a count taken at their own start.
        VntTestApp::captureConsole();
    }

    void cleanupTestCase()
    {
        VntTestApp::releaseConsole();
    }

    // Each row fills at most one telemetry field and names the byte offset where the result must
    // appear. A field of "-" matches no name in datagramFields(), so those rows test the
    // coordinate or the reserved bytes alone.
    void datagramFields_data()
    {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<double>("value");      // put into the field named below
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("offset");
        QTest::addColumn<qint64>("expected");
        const double nan = std::nan("");
        // Speed goes out in 0.01 km/h, a factor of 360 from m/s: 10 m/s is 36 km/h, sent as 3600.
        QTest::newRow("ground speed 10 m/s")    << 1.0 << 2.0 << 10.0     << "groundSpeed"      << 49 << qint64(3600);
        QTest::newRow("ground speed NaN")       << 1.0 << 2.0 << nan      << "groundSpeed"      << 49 << qint64(0);
        // 6.0e6 m/s times 360 is 2160000000, more than a signed 32-bit field holds. The low 32
        // bits are kept, which read back as -2134967296.
        QTest::newRow("ground speed low bits")  << 1.0 << 2.0 << 6.0e6    << "groundSpeed"      << 49 << qint64(qint32(quint32(quint64(2160000000LL) & 0xFFFFFFFF)));
        // Scaled values are cut off towards zero, not rounded: 98.765 degrees becomes 9876.5 and
        // is sent as 9876. The heading is sent twice, at offsets 29 and 33, hence two rows.
        QTest::newRow("heading 98.765")         << 1.0 << 2.0 << 98.765   << "heading"          << 29 << qint64(9876);
        QTest::newRow("heading again")          << 1.0 << 2.0 << 98.765   << "heading"          << 33 << qint64(9876);
        QTest::newRow("above home -1.5 m")      << 1.0 << 2.0 << -1.5     << "altitudeRelative" << 45 << qint64(-1500);
        QTest::newRow("AMSL 584.1236 m")        << 1.0 << 2.0 << 584.1236 << "altitudeAMSL"     << 25 << qint64(584123);
        // 3.0e6 m is 3000000000 mm. Unlike the ground speed, an altitude out of range does not
        // wrap but becomes the smallest 32-bit number.
        QTest::newRow("AMSL out of 32 bits")    << 1.0 << 2.0 << 3.0e6    << "altitudeAMSL"     << 25 << qint64(-2147483648LL);
        // NaN differs by field too: a roll gives the smallest 32-bit number, while a ground speed
        // gives 0.
        QTest::newRow("roll NaN")               << 1.0 << 2.0 << nan      << "roll"             << 37 << qint64(-2147483648LL);
        // A negative value shows the direction of the cut: -1234.9 becomes -1234, where rounding
        // down would give -1235.
        QTest::newRow("roll -12.349")           << 1.0 << 2.0 << -12.349  << "roll"             << 37 << qint64(-1234);
        QTest::newRow("pitch 3.999")            << 1.0 << 2.0 << 3.999    << "pitch"            << 41 << qint64(399);
        // A longitude of exactly 180 or -180 is sent as 0, as is a latitude of 90 further down.
        QTest::newRow("longitude 180")          << 10.0 << 180.0 << 0.0   << "-"                << 17 << qint64(0);
        QTest::newRow("longitude -180")         << 10.0 << -180.0 << 0.0  << "-"                << 17 << qint64(0);
        // The limit is tested after the conversion to single precision: 179.999999999 has no float
        // of its own and becomes 180, so it is sent as 0 as well.
        QTest::newRow("longitude single 180")   << 10.0 << 179.999999999 << 0.0 << "-"          << 17 << qint64(0);
        // The detour through float is part of the expected value: 149.1652 becomes about
        // 149.1652069 and is sent as 1491652069, where a double would give 1491652000.
        QTest::newRow("longitude 149.1652")     << 10.0 << 149.1652 << 0.0 << "-"               << 17 << qint64(std::trunc(double(float(149.1652)) * 1e7));
        QTest::newRow("latitude -35.3632")      << -35.3632 << 149.0 << 0.0 << "-"              << 21 << qint64(std::trunc(double(float(-35.3632)) * 1e7));
        QTest::newRow("latitude 90")            << 90.0 << 149.0 << 0.0   << "-"                << 21 << qint64(0);
        // A NaN latitude tells datagramFields() to use an invalid coordinate; both position fields
        // must then be 0.
        QTest::newRow("no position longitude")  << nan << nan << 0.0      << "-"                << 17 << qint64(0);
        QTest::newRow("no position latitude")   << nan << nan << 0.0      << "-"                << 21 << qint64(0);
        QTest::newRow("reserved")               << 1.0 << 2.0 << 0.0      << "-"                << 53 << qint64(0);
    }

    void datagramFields()
    {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(double, value);
        QFETCH(QString, field);
        QFETCH(int, offset);
        QFETCH(qint64, expected);
        MorvikCloudUploadManager::Telemetry telemetry;
        telemetry.coordinate = std::isnan(latitude) ? QGeoCoordinate() : QGeoCoordinate(latitude, longitude);
        if (field == QLatin1String("groundSpeed"))      telemetry.groundSpeed = value;
        if (field == QLatin1String("heading"))          telemetry.heading = value;
        if (field == QLatin1String("altitudeRelative")) telemetry.altitudeRelative = value;
        if (field == QLatin1String("altitudeAMSL"))     telemetry.altitudeAMSL = value;
        if (field == QLatin1String("roll"))             telemetry.roll = value;
        if (field == QLatin1String("pitch"))            telemetry.pitch = value;
        // The eight bytes of the sender id all differ, so a wrong byte order or a shifted field
        // shows up in the header checks below, which run for every row.
        const QByteArray datagram = MorvikCloudUploadManager::datagram(0x0102030405060708ULL, 1700000000123LL, telemetry);
        QCOMPARE(datagram.size(), 57);
        // The field is widened to 64 bits with its sign, so that it compares directly with the
        // signed expected column.
        QCOMPARE(qint64(field32(datagram, offset)), expected);
        QCOMPARE(quint8(datagram.at(0)), quint8(0xFE));
        QCOMPARE(qFromLittleEndian<quint64>(datagram.constData() + 1), 0x0102030405060708ULL);
        QCOMPARE(qFromLittleEndian<qint64>(datagram.constData() + 9), 1700000000123LL);
        QCOMPARE(datagram.right(4), QByteArray(4, '\0'));
    }

    // Every byte of one datagram at once: the order, width and byte order of all fields.
    void wholeDatagram()
    {
        MorvikCloudUploadManager::Telemetry telemetry;
        telemetry.coordinate       = QGeoCoordinate(-35.3632, 149.1652);
        telemetry.altitudeAMSL     = 584.1236;
        telemetry.heading          = 98.765;
        telemetry.roll             = -12.349;
        telemetry.pitch            = 3.999;
        telemetry.altitudeRelative = -1.5;
        telemetry.groundSpeed      = 10.0;
        const QByteArray datagram = MorvikCloudUploadManager::datagram(0x0102030405060708ULL, 1700000000123LL, telemetry);
        // Numbers are little-endian, so 9876, which is 0x2694, appears as 94260000, and negative
        // values end in ff bytes. The pieces join into one string of 114 hex digits for 57 bytes,
        // in the lower case that toHex() produces.
        const QByteArray expected =
            "fe"                    // start
            "0807060504030201"      // sender id
            "7b68e5cf8b010000"      // 1700000000123 ms
            "e5cde858"              // longitude 1491652069
            "f500ecea"              // latitude -353632011
            "bbe90800"              // AMSL 584123 mm
            "94260000" "94260000"   // heading 9876, twice
            "2efbffff"              // roll -1234
            "8f010000"              // pitch 399
            "24faffff"              // above home -1500 mm
            "100e0000"              // 3600 (0.01 km/h)
            "00000000";             // reserved
        QCOMPARE(datagram.toHex(), expected);
    }

    // Nothing is bound or sent unless the upload is on and the destination
    // and the sender id are both set; with all three it binds port 6605.
    void uploadNeedsEverySetting_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("senderId");
        QTest::addColumn<bool>("binds");
        QTest::newRow("off")                   << false << "127.0.0.2"  << "66051" << false;
        QTest::newRow("no destination")        << true  << ""           << "66051" << false;
        // Only a literal address counts as a destination; a host name leaves the upload unbound.
        QTest::newRow("destination a name")    << true  << "upload.example.org" << "66051" << false;
        QTest::newRow("no sender id")          << true  << "127.0.0.2"  << ""      << false;
        QTest::newRow("sender id not decimal") << true  << "127.0.0.2"  << "0x1F"  << false;
        QTest::newRow("all set")               << true  << "127.0.0.2"  << "66051" << true;
    }

    void uploadNeedsEverySetting()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, host);
        QFETCH(QString, senderId);
        QFETCH(bool, binds);
        // The settings are declared before the manager that receives a pointer to them, so they
        // are destroyed after it. Keep this order.
        MorvikServicesSettings settings;
        settings.telemetryUploadHost()->setRawValue(host);
        settings.telemetryUploadSenderId()->setRawValue(senderId);
        settings.telemetryUploadEnabled()->setRawValue(enabled);
        MorvikCloudUploadManager upload(nullptr, nullptr);
        upload.start(&settings, vntApp()->toolbox()->multiVehicleManager());
        // No event loop runs between start() and this check, so the bind has to happen inside
        // start() itself.
        QCOMPARE(upload.isBound(), binds);
        // Switched off later: the upload stops (the socket stays bound).
        settings.telemetryUploadEnabled()->setRawValue(false);
        QCOMPARE(upload.isBound(), binds);
        // Switching on and off again must work on a manager that is already started, bound or not;
        // the row ends with the upload off.
        settings.telemetryUploadEnabled()->setRawValue(true);
        settings.telemetryUploadEnabled()->setRawValue(false);
    }

    // A failed bind is logged and retried after 3000 ms, again and again,
    // until the port is free.
    void uploadRetriesFailedBind()
    {
        // Holds the port on all IPv4 addresses without sharing it, so the manager's own bind must
        // fail for as long as this socket is open.
        QUdpSocket blocker;
        if (!blocker.bind(QHostAddress::AnyIPv4, uploadPort, QAbstractSocket::DontShareAddress)) {
            VNT_SKIP_WITHOUT_PEER("UDP port 6605 is in use by another program: test skipped");
        }
        MorvikServicesSettings settings;
        settings.telemetryUploadHost()->setRawValue(QStringLiteral("127.0.0.2"));
        settings.telemetryUploadSenderId()->setRawValue(QStringLiteral("7"));
        settings.telemetryUploadEnabled()->setRawValue(true);
        const QString failed = QStringLiteral("QUdpSocket connected failed !!!");
        const QString success = QStringLiteral("QUdpSocket connected success !!!");
        // Earlier tests may have logged the same messages, for example the "all set" row that
        // binds, so only the increase from here counts.
        const int failedBefore = VntTestApp::consoleLines(failed).count();
        const int successBefore = VntTestApp::consoleLines(success).count();

        MorvikCloudUploadManager upload(nullptr, nullptr);
        QElapsedTimer clock;
        // Started before the first try, so the measured times can only be too long, never too
        // short.
        clock.start();
        upload.start(&settings, vntApp()->toolbox()->multiVehicleManager());
        QVERIFY(!upload.isBound());
        QTRY_COMPARE(VntTestApp::consoleLines(failed).count(), failedBefore + 1);

        // Qt's coarse timers may fire up to 5 % early. Both tries are timed
        // from the start: a try seen late on a busy machine only adds to
        // these times, so the lower bounds hold however busy it is.
        QTRY_COMPARE_WITH_TIMEOUT(VntTestApp::consoleLines(failed).count(), failedBefore + 2, kVntWaitMs);
        const qint64 secondTry = clock.elapsed();
        // 2850 is the 3000 ms interval less 5 %. The upper bound allows for the full time that the
        // wait above may take.
        QVERIFY2(secondTry >= 2850 && secondTry < MorvikCloudUploadManager::retryIntervalMs + kVntWaitMs, qPrintable(QString::number(secondTry)));
        QVERIFY(!upload.isBound());

        blocker.close();
        QTRY_VERIFY_WITH_TIMEOUT(upload.isBound(), kVntWaitMs);
        const qint64 thirdTry = clock.elapsed();
        // The third try comes two intervals after the first, so at least 5700 ms have passed.
        QVERIFY2(thirdTry >= 2 * 2850, qPrintable(QString::number(thirdTry)));
        QCOMPARE(VntTestApp::consoleLines(success).count(), successBefore + 1);
        // Still two failures: the third try was the one that succeeded, with no further failed try
        // in between.
        QCOMPARE(VntTestApp::consoleLines(failed).count(), failedBefore + 2);
        settings.telemetryUploadEnabled()->setRawValue(false);
    }

    // With vehicles 1 and 2 connected one upload sends one datagram, of vehicle 1.
    void uploadOfVehicleOne()
    {
        // The receiver uses the same port number as the station's own end but another loopback
        // address; sharing is allowed so that both sockets can be bound on one machine.
        QUdpSocket receiver;
        QVERIFY2(receiver.bind(QHostAddress(QStringLiteral("127.0.0.2")), uploadPort,
                               QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint),
                 qPrintable(receiver.errorString()));

        // Declared before the simulated vehicles, so it outlives them when the test ends.
        StationFixture station;
        std::unique_ptr<SimulatedVehicle> sim1;
        std::unique_ptr<SimulatedVehicle> sim2;
        Vehicle* vehicle1 = station.connectSimulatedVehicle(1, sim1);
        Vehicle* vehicle2 = station.connectSimulatedVehicle(2, sim2);
        QVERIFY(vehicle1 && vehicle2);
        // The roll tells the vehicles apart in the datagram: vehicle 1 gives 1100 at offset 37,
        // vehicle 2 would give 2200.
        vehicle1->roll()->setRawValue(11.0);
        vehicle2->roll()->setRawValue(22.0);

        MorvikCloudUploadManager* upload = vntApp()->toolbox()->morvikCloudUploadManager();
        // Off, or without an address: nothing.
        _settings->telemetryUploadHost()->setRawValue(QStringLiteral("127.0.0.2"));
        _settings->telemetryUploadSenderId()->setRawValue(QStringLiteral("66051"));
        // Longer than two upload periods of about a second, so an upload that ran while switched
        // off would be seen.
        QTest::qWait(2500);
        QVERIFY(!receiver.hasPendingDatagrams());

        _settings->telemetryUploadEnabled()->setRawValue(true);
        QTRY_VERIFY(upload->isBound());
        QTRY_VERIFY(receiver.hasPendingDatagrams());
        const QNetworkDatagram first = receiver.receiveDatagram();
        QCOMPARE(first.data().size(), 57);
        // Datagrams leave from the port the station has bound, not from a random one.
        QCOMPARE(first.senderPort(), 6605);
        QCOMPARE(qFromLittleEndian<quint64>(first.data().constData() + 1), 66051ULL);
        QCOMPARE(field32(first.data(), 37), 1100);

        // About one a second.
        while (receiver.hasPendingDatagrams()) {
            receiver.receiveDatagram();
        }
        QTest::qWait(4500);
        int perSecond = 0;
        while (receiver.hasPendingDatagrams()) {
            receiver.receiveDatagram();
            perSecond++;
        }
        // 4.5 s at one a second gives about four; the range leaves room for timer drift and a busy
        // machine.
        QVERIFY2(perSecond >= 2 && perSecond <= 6, qPrintable(QString::number(perSecond)));

        // One call, one datagram (the timer cannot fire while events wait).
        while (receiver.hasPendingDatagrams() || receiver.waitForReadyRead(300)) {
            receiver.receiveDatagram();
        }
        upload->msgUpLoad();
        int count = 0;
        // Waits until a whole second passes without a datagram, so a second one, for instance from
        // vehicle 2, would still be counted.
        while (receiver.waitForReadyRead(1000) || receiver.hasPendingDatagrams()) {
            while (receiver.hasPendingDatagrams()) {
                QCOMPARE(field32(receiver.receiveDatagram().data(), 37), 1100);
                count++;
            }
        }
        QCOMPARE(count, 1);

        // The debug line of an upload: latitude and longitude in 1e-7 degree
        // (none known here), then the altitudes above home and sea level in mm.
        vehicle1->altitudeRelative()->setRawValue(-1.5);
        vehicle1->altitudeAMSL()->setRawValue(584.1236);
        upload->msgUpLoad();
        // Built with the same float conversion and cut as the datagram. An unknown position prints
        // as "nan nan" here, although the datagram carries 0 for it.
        const QString position = vehicle1->coordinate().isValid()
            ? QStringLiteral("%1 %2").arg(qint64(std::trunc(double(float(vehicle1->coordinate().latitude())) * 1e7)))
                                     .arg(qint64(std::trunc(double(float(vehicle1->coordinate().longitude())) * 1e7)))
            : QStringLiteral("nan nan");
        QVERIFY2(VntTestApp::waitForConsoleLine(QStringLiteral("msgUpLoad: %1 -1500 584123").arg(position)),
                 qPrintable(VntTestApp::consoleLines(QStringLiteral("msgUpLoad: ")).join('\n')));

        // A send that fails is a warning naming the destination; nothing is retried.
        _settings->telemetryUploadHost()->setRawValue(QStringLiteral("::1"));
        upload->msgUpLoad();
        QVERIFY(VntTestApp::waitForConsoleLine(QStringLiteral("Error writing to ::1 6605")));
        _settings->telemetryUploadHost()->setRawValue(QStringLiteral("127.0.0.2"));

        // Switched off: it stops.
        _settings->telemetryUploadEnabled()->setRawValue(false);
        // Lets datagrams already on their way arrive and be thrown away, so anything received in
        // the following 2.5 s was sent after switching off.
        QTest::qWait(100);
        while (receiver.hasPendingDatagrams()) {
            receiver.receiveDatagram();
        }
        QTest::qWait(2500);
        QVERIFY(!receiver.hasPendingDatagrams());
        // These settings belong to the running station and outlast this test, so the destination
        // is cleared again.
        _settings->telemetryUploadHost()->setRawValue(QString());
    }

    // The RC data client follows its setting and does nothing with it: no
    // socket, no connection to a server listening under its name, nothing
    // sent to the vehicle, whether the setting is on or off.
    void rcDataSettingIsFollowedAndDropped()
    {
        QLocalServer server;
        // On Unix a socket file left behind by a crashed run would make listen() fail, so it is
        // removed first.
        QLocalServer::removeServer(QStringLiteral("uart0app"));
        // Listening may still fail; the test then goes on and leaves out only the check for
        // pending connections.
        const bool listening = server.listen(QStringLiteral("uart0app"));

        StationFixture station;
        std::unique_ptr<SimulatedVehicle> sim;
        Vehicle* vehicle = station.connectSimulatedVehicle(1, sim);
        QVERIFY(vehicle);
        QVERIFY(station.waitUntilActive(vehicle));
        // The exchange of the initial connect must be over before the spy is created, so that it
        // records only what is sent during the test.
        QVERIFY(StationFixture::settleInitialConnect(vehicle, sim.get()));
        QSignalSpy received(sim.get(), &SimulatedVehicle::messageReceived);

        MorvikRcDataManager* rc = vntApp()->toolbox()->morvikRcDataManager();
        Fact* sendFlag = vntApp()->toolbox()->settingsManager()->appSettings()->sendRcDataToVehicle();
        const int changesBefore = rc->sendFlagChanges();
        sendFlag->setRawValue(true);
        // Checked without running the event loop, so the client has to notice the change at once,
        // while setRawValue() is running.
        QCOMPARE(rc->sendFlagChanges(), changesBefore + 1);
        // The slots a socket would drive are harmless without one.
        rc->connectToServer();
        rc->readyRead();
        rc->disconnected();
        // Runs the event loop with the setting on, giving a delayed connection or message time to
        // show up.
        QTest::qWait(1500);
        sendFlag->setRawValue(false);
        QCOMPARE(rc->sendFlagChanges(), changesBefore + 2);

        // findChildren() searches the whole tree of child objects, so this rules out a socket or a
        // retry timer owned at any level below the client.
        QVERIFY(rc->findChildren<QLocalSocket*>().isEmpty());
        QVERIFY(rc->findChildren<QTimer*>().isEmpty());
        if (listening) {
            QVERIFY(!server.hasPendingConnections());
        }
        // Other messages to the vehicle are allowed, since the station may talk to it for its own
        // reasons; only RC overrides are ruled out.
        for (const mavlink_message_t& message : _messages(received)) {
            QVERIFY(message.msgid != MAVLINK_MSG_ID_RC_CHANNELS_OVERRIDE);
        }
    }

private:
    // Each spy entry is the argument list of one emission, with the message as its first argument.
    // The messages are copied out, so the list stays valid whatever the spy records later.
    static QList<mavlink_message_t> _messages(const QSignalSpy& spy)
    {
        QList<mavlink_message_t> messages;
        for (const QList<QVariant>& arguments : spy) {
            messages.append(arguments.at(0).value<mavlink_message_t>());
        }
        return messages;
    }

    // The station's live settings, owned by the toolbox and fetched in initTestCase(). Tests with
    // a local manager use their own settings object instead.
    MorvikServicesSettings* _settings = nullptr;
};

// The class with Q_OBJECT is defined in this .cpp, so the generated .moc has to be included after
// it, or the test would not link.
VNT_TEST_APP_MAIN(StationServicesTest)
#include "StationServicesTest.moc"
