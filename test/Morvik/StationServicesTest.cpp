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

#include <QFile>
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

qint32 field32(const QByteArray& datagram, int offset)
{
    return qFromLittleEndian<qint32>(datagram.constData() + offset);
}

// One RC_CHANNELS frame (MAVLink 2) as a local server would send it.
QByteArray rcChannelsFrame(const QVector<uint16_t>& channels, uint8_t count)
{
    uint16_t raw[18];
    for (int i = 0; i < 18; i++) {
        raw[i] = i < channels.size() ? channels[i] : UINT16_MAX;
    }
    mavlink_message_t message;
    mavlink_msg_rc_channels_pack_chan(1, 1, 0, &message, 0, count, raw[0], raw[1], raw[2], raw[3], raw[4], raw[5], raw[6],
                                      raw[7], raw[8], raw[9], raw[10], raw[11], raw[12], raw[13], raw[14], raw[15], raw[16],
                                      raw[17], 200);
    uint8_t buffer[MAVLINK_MAX_PACKET_LEN];
    const uint16_t length = mavlink_msg_to_send_buffer(buffer, &message);
    return QByteArray(reinterpret_cast<const char*>(buffer), length);
}

QList<mavlink_rc_channels_override_t> overridesOf(const QList<mavlink_message_t>& messages)
{
    QList<mavlink_rc_channels_override_t> overrides;
    for (const mavlink_message_t& message : messages) {
        if (message.msgid == MAVLINK_MSG_ID_RC_CHANNELS_OVERRIDE) {
            mavlink_rc_channels_override_t values;
            mavlink_msg_rc_channels_override_decode(&message, &values);
            overrides.append(values);
        }
    }
    return overrides;
}

}

class StationServicesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        _settings = vntApp()->toolbox()->settingsManager()->morvikServicesSettings();
        QVERIFY(_settings);
    }

    void datagramFields_data()
    {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<double>("value");      // put into the field named below
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("offset");
        QTest::addColumn<qint64>("expected");
        const double nan = std::nan("");
        QTest::newRow("ground speed 10 m/s")    << 1.0 << 2.0 << 10.0     << "groundSpeed"      << 49 << qint64(3600);
        QTest::newRow("ground speed NaN")       << 1.0 << 2.0 << nan      << "groundSpeed"      << 49 << qint64(0);
        QTest::newRow("ground speed low bits")  << 1.0 << 2.0 << 6.0e6    << "groundSpeed"      << 49 << qint64(qint32(quint32(quint64(2160000000LL) & 0xFFFFFFFF)));
        QTest::newRow("heading 98.765")         << 1.0 << 2.0 << 98.765   << "heading"          << 29 << qint64(9876);
        QTest::newRow("heading again")          << 1.0 << 2.0 << 98.765   << "heading"          << 33 << qint64(9876);
        QTest::newRow("above home -1.5 m")      << 1.0 << 2.0 << -1.5     << "altitudeRelative" << 45 << qint64(-1500);
        QTest::newRow("AMSL 584.1236 m")        << 1.0 << 2.0 << 584.1236 << "altitudeAMSL"     << 25 << qint64(584123);
        QTest::newRow("AMSL out of 32 bits")    << 1.0 << 2.0 << 3.0e6    << "altitudeAMSL"     << 25 << qint64(-2147483648LL);
        QTest::newRow("roll NaN")               << 1.0 << 2.0 << nan      << "roll"             << 37 << qint64(-2147483648LL);
        QTest::newRow("roll -12.349")           << 1.0 << 2.0 << -12.349  << "roll"             << 37 << qint64(-1234);
        QTest::newRow("pitch 3.999")            << 1.0 << 2.0 << 3.999    << "pitch"            << 41 << qint64(399);
        QTest::newRow("longitude 180")          << 10.0 << 180.0 << 0.0   << "-"                << 17 << qint64(0);
        QTest::newRow("longitude -180")         << 10.0 << -180.0 << 0.0  << "-"                << 17 << qint64(0);
        QTest::newRow("longitude single 180")   << 10.0 << 179.999999999 << 0.0 << "-"          << 17 << qint64(0);
        QTest::newRow("longitude 149.1652")     << 10.0 << 149.1652 << 0.0 << "-"               << 17 << qint64(std::trunc(double(float(149.1652)) * 1e7));
        QTest::newRow("latitude -35.3632")      << -35.3632 << 149.0 << 0.0 << "-"              << 21 << qint64(std::trunc(double(float(-35.3632)) * 1e7));
        QTest::newRow("latitude 90")            << 90.0 << 149.0 << 0.0   << "-"                << 21 << qint64(0);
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
        const QByteArray datagram = MorvikCloudUploadManager::datagram(0x0102030405060708ULL, 1700000000123LL, telemetry);
        QCOMPARE(datagram.size(), 57);
        QCOMPARE(qint64(field32(datagram, offset)), expected);
        QCOMPARE(quint8(datagram.at(0)), quint8(0xFE));
        QCOMPARE(qFromLittleEndian<quint64>(datagram.constData() + 1), 0x0102030405060708ULL);
        QCOMPARE(qFromLittleEndian<qint64>(datagram.constData() + 9), 1700000000123LL);
        QCOMPARE(datagram.right(4), QByteArray(4, '\0'));
    }

    // With vehicles 1 and 2 connected one upload sends one datagram, of vehicle 1.
    void uploadOfVehicleOne()
    {
        QUdpSocket receiver;
        QVERIFY2(receiver.bind(QHostAddress(QStringLiteral("127.0.0.2")), MorvikCloudUploadManager::port,
                               QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint),
                 qPrintable(receiver.errorString()));

        StationFixture station;
        std::unique_ptr<SimulatedVehicle> sim1;
        std::unique_ptr<SimulatedVehicle> sim2;
        Vehicle* vehicle1 = station.connectSimulatedVehicle(1, sim1);
        Vehicle* vehicle2 = station.connectSimulatedVehicle(2, sim2);
        QVERIFY(vehicle1 && vehicle2);
        vehicle1->roll()->setRawValue(11.0);
        vehicle2->roll()->setRawValue(22.0);

        MorvikCloudUploadManager* upload = vntApp()->toolbox()->morvikCloudUploadManager();
        // Off, or without an address: nothing.
        _settings->telemetryUploadHost()->setRawValue(QStringLiteral("127.0.0.2"));
        _settings->telemetryUploadSenderId()->setRawValue(QStringLiteral("66051"));
        QTest::qWait(2500);
        QVERIFY(!receiver.hasPendingDatagrams());

        _settings->telemetryUploadEnabled()->setRawValue(true);
        QTRY_VERIFY(upload->isBound());
        QTRY_VERIFY(receiver.hasPendingDatagrams());
        const QNetworkDatagram first = receiver.receiveDatagram();
        QCOMPARE(first.data().size(), 57);
        QCOMPARE(first.senderPort(), int(MorvikCloudUploadManager::port));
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
        QVERIFY2(perSecond >= 2 && perSecond <= 6, qPrintable(QString::number(perSecond)));

        // One call, one datagram (the timer cannot fire while events wait).
        while (receiver.hasPendingDatagrams() || receiver.waitForReadyRead(300)) {
            receiver.receiveDatagram();
        }
        upload->msgUpLoad();
        int count = 0;
        while (receiver.waitForReadyRead(1000) || receiver.hasPendingDatagrams()) {
            while (receiver.hasPendingDatagrams()) {
                QCOMPARE(field32(receiver.receiveDatagram().data(), 37), 1100);
                count++;
            }
        }
        QCOMPARE(count, 1);

        // Switched off: it stops.
        _settings->telemetryUploadEnabled()->setRawValue(false);
        QTest::qWait(100);
        while (receiver.hasPendingDatagrams()) {
            receiver.receiveDatagram();
        }
        QTest::qWait(2500);
        QVERIFY(!receiver.hasPendingDatagrams());
        _settings->telemetryUploadHost()->setRawValue(QString());
    }

    // RC data reaches the active vehicle only while the setting is on, and
    // switching it off hands the radio back once.
    void rcDataReachesVehicle()
    {
        QTemporaryDir folder;
        QLocalServer server;
        const QString name = folder.filePath(QStringLiteral("uart0app"));
        QVERIFY(server.listen(name));
        _settings->rcDataServerName()->setRawValue(name);

        StationFixture station;
        std::unique_ptr<SimulatedVehicle> sim;
        Vehicle* vehicle = station.connectSimulatedVehicle(1, sim);
        QVERIFY(vehicle);
        QVERIFY(station.waitUntilActive(vehicle));
        QVERIFY(StationFixture::settleInitialConnect(vehicle, sim.get()));
        QSignalSpy received(sim.get(), &SimulatedVehicle::messageReceived);

        MorvikRcDataManager* rc = vntApp()->toolbox()->morvikRcDataManager();
        Fact* sendFlag = vntApp()->toolbox()->settingsManager()->appSettings()->sendRcDataToVehicle();

        // Off: no connection to the server.
        QTest::qWait(500);
        QVERIFY(!server.hasPendingConnections());

        sendFlag->setRawValue(true);
        QTRY_VERIFY(server.hasPendingConnections() || rc->isConnected());
        QVERIFY(server.waitForNewConnection(0) || true);
        QLocalSocket* client = server.nextPendingConnection();
        QVERIFY(client);
        QTRY_VERIFY(rc->isConnected());

        client->write(rcChannelsFrame({ 1500, 1600, 1000, 2000, 900, 2100 }, 6));
        client->flush();
        QTRY_VERIFY(!overridesOf(_messages(received)).isEmpty());
        mavlink_rc_channels_override_t sent = overridesOf(_messages(received)).first();
        QCOMPARE(sent.target_system, uint8_t(1));
        QCOMPARE(sent.target_component, uint8_t(1));
        QCOMPARE(sent.chan1_raw, uint16_t(1500));
        QCOMPARE(sent.chan2_raw, uint16_t(1600));
        QCOMPARE(sent.chan6_raw, uint16_t(2100));
        QCOMPARE(sent.chan7_raw, uint16_t(UINT16_MAX));
        const mavlink_message_t header = _firstOverride(received);
        QCOMPARE(header.sysid, uint8_t(255));
        QCOMPARE(header.compid, uint8_t(190));

        // A channel out of 800-2200 drops the frame.
        received.clear();
        client->write(rcChannelsFrame({ 1500, 799 }, 2));
        client->write(rcChannelsFrame({ 1500, 2201 }, 2));
        client->flush();
        QTest::qWait(500);
        QVERIFY(overridesOf(_messages(received)).isEmpty());

        // A burst is thinned to at most 50 a second.
        received.clear();
        QByteArray burst;
        for (int i = 0; i < 100; i++) {
            burst += rcChannelsFrame({ 1500, 1500 }, 2);
        }
        client->write(burst);
        client->flush();
        QTRY_VERIFY(!overridesOf(_messages(received)).isEmpty());
        QTest::qWait(300);
        QVERIFY(overridesOf(_messages(received)).count() <= 2);

        // Off: one release of all channels, and the connection goes.
        received.clear();
        sendFlag->setRawValue(false);
        QTRY_COMPARE(overridesOf(_messages(received)).count(), 1);
        sent = overridesOf(_messages(received)).first();
        QCOMPARE(sent.chan1_raw, uint16_t(0));
        QCOMPARE(sent.chan18_raw, uint16_t(0));
        QTRY_VERIFY(client->state() == QLocalSocket::UnconnectedState);
        QVERIFY(!rc->isConnected());

        // Frames sent while off reach nobody.
        received.clear();
        QTest::qWait(500);
        QVERIFY(overridesOf(_messages(received)).isEmpty());
    }

    // A server that is gone: the client keeps trying every 3000 ms and connects once it is back.
    void rcServerGoneAndBack()
    {
        QTemporaryDir folder;
        const QString name = folder.filePath(QStringLiteral("uart0app"));
        _settings->rcDataServerName()->setRawValue(name);
        MorvikRcDataManager* rc = vntApp()->toolbox()->morvikRcDataManager();
        Fact* sendFlag = vntApp()->toolbox()->settingsManager()->appSettings()->sendRcDataToVehicle();
        sendFlag->setRawValue(true);
        QTest::qWait(500);
        QVERIFY(!rc->isConnected());

        QLocalServer server;
        QVERIFY(server.listen(name));
        QTRY_VERIFY(rc->isConnected());
        sendFlag->setRawValue(false);
        QTRY_VERIFY(!rc->isConnected());
    }

    // A server run by another user could steer the vehicle: refused.
    void rcServerOfAnotherUser()
    {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        const QString socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
        if (getuid() != 0 || setpriv.isEmpty() || socat.isEmpty()) {
            QSKIP("running a server as another user needs root, setpriv and socat: test skipped");
        }
        QTemporaryDir folder;
        QVERIFY(QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                      | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther
                                                      | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup));
        const QString name = folder.filePath(QStringLiteral("uart0app"));
        QProcess server;
        server.start(setpriv, { QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                                socat, QStringLiteral("UNIX-LISTEN:%1,mode=777,fork").arg(name), QStringLiteral("SYSTEM:sleep 5") });
        if (!QTest::qWaitFor([&name]() { return QFile::exists(name); }, 20000)) {
            server.kill();
            server.waitForFinished(5000);
            QSKIP(qPrintable(QStringLiteral("no server as another user could be started: %1").arg(QString::fromLocal8Bit(server.readAllStandardError()))));
        }
        _settings->rcDataServerName()->setRawValue(name);
        MorvikRcDataManager* rc = vntApp()->toolbox()->morvikRcDataManager();
        Fact* sendFlag = vntApp()->toolbox()->settingsManager()->appSettings()->sendRcDataToVehicle();
        VntTestApp::captureConsole();
        sendFlag->setRawValue(true);
        const bool refused = VntTestApp::waitForConsoleLine(QStringLiteral("does not belong to the station's user"), 20000);
        VntTestApp::releaseConsole();
        QVERIFY(!rc->isConnected());
        sendFlag->setRawValue(false);
        server.kill();
        server.waitForFinished(5000);
        QVERIFY(refused);
    }

    void rcServerName()
    {
        MorvikRcDataManager rc(nullptr, nullptr);
        Fact* name = _settings->rcDataServerName();
        name->setRawValue(QString());
        rc.start(nullptr, name, nullptr, nullptr);
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", "/run/user/4242");
        QCOMPARE(rc.serverName(), QStringLiteral("/run/user/4242/uart0app"));
        // Never a name in the shared temporary folder.
        qunsetenv("XDG_RUNTIME_DIR");
        QVERIFY(rc.serverName().isEmpty());
        if (!saved.isEmpty()) {
            qputenv("XDG_RUNTIME_DIR", saved);
        }
    }

private:
    static QList<mavlink_message_t> _messages(const QSignalSpy& spy)
    {
        QList<mavlink_message_t> messages;
        for (const QList<QVariant>& arguments : spy) {
            messages.append(arguments.at(0).value<mavlink_message_t>());
        }
        return messages;
    }

    static mavlink_message_t _firstOverride(const QSignalSpy& spy)
    {
        for (const mavlink_message_t& message : _messages(spy)) {
            if (message.msgid == MAVLINK_MSG_ID_RC_CHANNELS_OVERRIDE) {
                return message;
            }
        }
        return mavlink_message_t{};
    }

    MorvikServicesSettings* _settings = nullptr;
};

VNT_TEST_APP_MAIN(StationServicesTest)
#include "StationServicesTest.moc"
