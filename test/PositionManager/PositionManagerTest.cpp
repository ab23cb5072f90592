/*
 * Drives a VntPositionManager in two ways and checks which station position comes out. Position
 * updates are either passed straight to its update slot, or sent as NMEA text through real UDP
 * sockets on this computer to a UdpIODevice that the manager reads from. The socket tests rely on
 * the Qt event loop, so they wait or poll before looking at the result. The simulated position
 * source and the sender filter are also tested on their own, without a manager.
 */
#include "SimulatedPosition.h"
#include "UDPLink.h"
#include "VntPositionManager.h"

#include <QDateTime>
#include <QNetworkInterface>
#include <QNmeaPositionInfoSource>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

namespace {

QByteArray nmeaSentence(const QString& body)
{
    // NMEA's checksum is the XOR of the characters between $ and *. It is taken before toUpper()
    // runs on the whole sentence, so a body with lower-case letters would no longer match its
    // checksum.
    quint8 checksum = 0;
    for (const QChar c : body) {
        checksum ^= static_cast<quint8>(c.toLatin1());
    }
    return QStringLiteral("$%1*%2\r\n").arg(body).arg(checksum, 2, 16, QLatin1Char('0')).toUpper().toLatin1();
}

// A fix at latitude 48° + minutes, longitude 11° 31', now.
QByteArray fixSentences(const QString& latitudeMinutes)
{
    const QDateTime now  = QDateTime::currentDateTimeUtc();
    // Cutting to nine characters leaves hundredths of a second: 123456.789 becomes 123456.78.
    const QString   time = now.toString(QStringLiteral("hhmmss.zzz")).left(9);
    const QString   date = now.toString(QStringLiteral("ddMMyy"));
    // NMEA writes degrees and minutes without a separator, so the minutes need two digits before
    // the point: "07.038" gives 4807.038, which is 48 + 7.038 / 60 = 48.1173 degrees.
    return nmeaSentence(QStringLiteral("GPRMC,%1,A,48%2,N,01131.000,E,000.0,000.0,%3,,,A").arg(time, latitudeMinutes, date))
         + nmeaSentence(QStringLiteral("GPGGA,%1,48%2,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,").arg(time, latitudeMinutes));
}

// The position manager's update slot, as a source would call it.
void report(VntPositionManager& manager, const QGeoPositionInfo& update)
{
    // The direct connection runs the slot before this returns, so callers can compare signal
    // counts at once. A failure here leaves only this helper; the calling test is marked failed
    // but runs on.
    QVERIFY(QMetaObject::invokeMethod(&manager, "_positionUpdated", Qt::DirectConnection, Q_ARG(QGeoPositionInfo, update)));
}

// An IPv4 address of this computer that is not a loopback address; null when there is none.
QHostAddress nonLoopbackLocalAddress()
{
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()) {
            return address;
        }
    }
    return QHostAddress();
}

} // namespace

// The station's position from NMEA sentences arriving by UDP, as the
// auto-connect pass sets it up (a bound UdpIODevice handed to the manager).
class PositionManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void nmeaInputSurvivesFloodWithoutLineEnds();
    void noFixNearZero();
    void secondNmeaDeviceReplacesFirst();
    void simulatedSourceMoves();
    void senderAccepted_data();
    void senderAccepted();
    void udpInputOnlyFromAcceptedSender();
};

void PositionManagerTest::noFixNearZero()
{
    VntPositionManager manager(nullptr, nullptr);
    QSignalSpy position(&manager, &VntPositionManager::gcsPositionChanged);
    QSignalSpy updates(&manager, &VntPositionManager::positionInfoUpdated);
    const QDateTime now = QDateTime::currentDateTime();

    report(manager, QGeoPositionInfo(QGeoCoordinate(48.1, 11.5), now));
    report(manager, QGeoPositionInfo(QGeoCoordinate(48.1, 11.5), now));
    // The second, identical report does not signal a position change.
    QCOMPARE(position.count(), 1);
    QCOMPARE(manager.gcsPosition(), QGeoCoordinate(48.1, 11.5));

    // One coordinate close to zero is enough: the latitude of 0.0005 makes the station position
    // invalid, and that loss is itself signalled.
    report(manager, QGeoPositionInfo(QGeoCoordinate(0.0005, 10.0), now));
    QCOMPARE(position.count(), 2);
    QVERIFY(!manager.gcsPosition().isValid());
    // This time the longitude is the one near zero. The position is already invalid, so the change
    // count stays at 2, while the update count reaches 4 and geoPositionInfo() still holds the
    // reported coordinate.
    report(manager, QGeoPositionInfo(QGeoCoordinate(20.0, -0.0009), now));
    QCOMPARE(position.count(), 2);
    QCOMPARE(updates.count(), 4);
    QCOMPARE(manager.geoPositionInfo().coordinate(), QGeoCoordinate(20.0, -0.0009));
}

void PositionManagerTest::secondNmeaDeviceReplacesFirst()
{
    UdpIODevice first;
    UdpIODevice second;
    // Port 0 lets the system pick a free port, which localPort() reports for the senders below.
    QVERIFY(first.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QVERIFY(second.bind(QHostAddress(QHostAddress::LocalHost), 0));
    connect(&first, &QUdpSocket::readyRead, &first, &UdpIODevice::_readAvailableData);
    connect(&second, &QUdpSocket::readyRead, &second, &UdpIODevice::_readAvailableData);

    // Declared after the devices, so it is destroyed before them and does not outlive a device it
    // was given.
    VntPositionManager manager(nullptr, nullptr);
    manager.setNmeaDevice(&first);
    manager.setNmeaDevice(&second);
    // Counted without returning to the event loop: a replaced source merely queued with
    // deleteLater() would still be found here.
    QCOMPARE(manager.findChildren<QNmeaPositionInfoSource*>().count(), 1);

    QUdpSocket sender;
    sender.writeDatagram(fixSentences(QStringLiteral("07.038")), QHostAddress(QHostAddress::LocalHost), first.localPort());
    // That nothing happens cannot be polled for, hence the fixed wait. The same kind of fix sent
    // to the second device then gets through, so the sentences themselves are not the reason.
    QTest::qWait(200);
    QVERIFY(!manager.gcsPosition().isValid());
    sender.writeDatagram(fixSentences(QStringLiteral("07.038")), QHostAddress(QHostAddress::LocalHost), second.localPort());
    QTRY_VERIFY(manager.gcsPosition().isValid());
    manager.setNmeaDevice(nullptr);
    QVERIFY(manager.findChildren<QNmeaPositionInfoSource*>().isEmpty());
}

void PositionManagerTest::simulatedSourceMoves()
{
    SimulatedPosition source(nullptr);
    source.setUpdateInterval(source.minimumUpdateInterval());
    // Read before the updates start, as the first step is measured from here: 0.5 m towards the
    // north-east (45 degrees), ending at an altitude of 488.1 m.
    const QGeoCoordinate start = source.lastKnownPosition().coordinate();
    QSignalSpy updates(&source, &QGeoPositionInfoSource::positionUpdated);
    source.startUpdates();
    QVERIFY(updates.wait(kVntWaitMs));
    source.stopUpdates();
    const QGeoCoordinate moved = updates.first().first().value<QGeoPositionInfo>().coordinate();
    QVERIFY(qAbs(start.distanceTo(moved) - 0.5) < 0.001);
    QVERIFY(qAbs(start.azimuthTo(moved) - 45.0) < 0.1);
    QVERIFY(qAbs(moved.altitude() - 488.1) < 1e-9);
}

void PositionManagerTest::senderAccepted_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("allowed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("loopback")                << "127.0.0.1"        << ""            << true;
    QTest::newRow("other loopback address")  << "127.0.0.2"        << ""            << true;
    QTest::newRow("IPv6 loopback")           << "::1"              << ""            << true;
    // The IPv4-mapped IPv6 form has to count as the IPv4 address it carries.
    QTest::newRow("mapped loopback")         << "::ffff:127.0.0.1" << ""            << true;
    QTest::newRow("network host")            << "192.168.1.5"      << ""            << false;
    QTest::newRow("named host")              << "192.168.1.5"      << "192.168.1.5" << true;
    QTest::newRow("mapped named host")       << "::ffff:192.168.1.5" << "192.168.1.5" << true;
    QTest::newRow("another host")            << "192.168.1.6"      << "192.168.1.5" << false;
    // Naming a sender replaces the loopback rule instead of adding to it.
    QTest::newRow("loopback when one named") << "127.0.0.1"        << "192.168.1.5" << false;
}

void PositionManagerTest::senderAccepted()
{
    QFETCH(QString, sender);
    QFETCH(QString, allowed);
    QTEST(UdpIODevice::senderAccepted(QHostAddress(sender), QHostAddress(allowed)), "accepted");
}

// Sentences from another address than this computer's loopback do not move
// the station position, unless that address is the one named.
void PositionManagerTest::udpInputOnlyFromAcceptedSender()
{
    UdpIODevice device;
    // Bound to all IPv4 addresses, since a socket on the loopback address alone would not receive
    // the datagrams sent to the other address below.
    QVERIFY(device.bind(QHostAddress(QHostAddress::AnyIPv4), 0));
    connect(&device, &QUdpSocket::readyRead, &device, &UdpIODevice::_readAvailableData);
    VntPositionManager manager(nullptr, nullptr);
    manager.setNmeaDevice(&device);

    // Compares to five decimals of a degree, about a metre: 7.038 minutes gives 4811730 and 9.5
    // minutes gives 4815833, so the two fixes cannot be confused.
    auto latitudeIs = [&](double minutes) {
        // No fix yet: the latitude is NaN, which no rounding may see.
        const double latitude = manager.gcsPosition().latitude();
        return !qIsNaN(latitude) && qRound(latitude * 1e5) == qRound((48.0 + minutes / 60.0) * 1e5);
    };
    QUdpSocket local;
    local.writeDatagram(fixSentences(QStringLiteral("07.038")), QHostAddress(QHostAddress::LocalHost), device.localPort());
    QTRY_VERIFY(latitudeIs(7.038));

    const QHostAddress other = nonLoopbackLocalAddress();
    if (other.isNull()) {
        manager.setNmeaDevice(nullptr);
        QSKIP("No non-loopback address on this computer: the address filter is covered by senderAccepted");   // the machine, not a peer: a skip under CI too
    }
    QUdpSocket remote;
    // Binding fixes the source address that the device sees, which is what the filter judges.
    QVERIFY(remote.bind(other, 0));
    // Has to be set up before the datagram is sent; the test also fails if the warning never
    // comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("dropped 1 datagrams from")));
    remote.writeDatagram(fixSentences(QStringLiteral("09.500")), other, device.localPort());
    // Both sentences travel in one datagram, so the count is 1. The wait after it leaves time for
    // a wrongly accepted fix to show.
    QTRY_COMPARE(device.refusedDatagramCount(), quint64(1));
    QTest::qWait(100);
    QVERIFY(latitudeIs(7.038));

    // The same fix from the same socket is now accepted, so the sender's address alone decided the
    // refusal.
    device.setAllowedSender(other);
    remote.writeDatagram(fixSentences(QStringLiteral("09.500")), other, device.localPort());
    QTRY_VERIFY(latitudeIs(9.5));
    manager.setNmeaDevice(nullptr);
}

void PositionManagerTest::nmeaInputSurvivesFloodWithoutLineEnds()
{
    UdpIODevice device;
    QVERIFY(device.bind(QHostAddress(QHostAddress::LocalHost), 0));
    connect(&device, &QUdpSocket::readyRead, &device, &UdpIODevice::_readAvailableData);

    VntPositionManager positionManager(nullptr, nullptr);
    positionManager.setNmeaDevice(&device);

    QUdpSocket sender;
    auto send = [&](const QByteArray& bytes) {
        return sender.writeDatagram(bytes, QHostAddress(QHostAddress::LocalHost), device.localPort()) == bytes.size();
    };
    auto latitudeIs = [&](double minutes) {
        // No fix yet: the latitude is NaN, which no rounding may see.
        const double latitude = positionManager.gcsPosition().latitude();
        return !qIsNaN(latitude) && qRound(latitude * 1e5) == qRound((48.0 + minutes / 60.0) * 1e5);
    };

    QVERIFY(send(fixSentences(QStringLiteral("07.038"))));
    QTRY_VERIFY(latitudeIs(7.038));

    // About 3 MB of datagrams without a line feed from anyone on the network.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("discarded 1 lines longer than")));
    // With no line feed in it, the whole flood is one over-long line, which fits the single
    // discarded line in the expected warning.
    const QByteArray junk(1400, '$');
    for (int i = 0; i < 2200; i++) {
        QVERIFY(send(junk));
        if (i % 20 == 0) {
            // Lets the event loop run so that the device reads what has arrived; the buffer limit
            // is thus checked during the flood, not just after it.
            QTest::qWait(1);
            QVERIFY(device.bufferedBytes() <= UdpIODevice::maxLineLength);
        }
    }

    // The sender's next lines still move the position: the first line feed
    // ends the over-long line, the sentences after it are read.
    QTRY_VERIFY([&]() {
        // Sent anew on each try, because UDP may drop datagrams while the socket's buffer is full.
        // The first sentence to arrive is lost as the tail of the junk line, but the second one in
        // that datagram follows a line feed and can be read.
        send(fixSentences(QStringLiteral("09.500")));
        QTest::qWait(50);
        return latitudeIs(9.5);
    }());
    // 11 degrees 31 minutes is 11.51667, so both sides round to 11517.
    QCOMPARE(qRound(positionManager.gcsPosition().longitude() * 1000), qRound((11.0 + 31.0 / 60.0) * 1000));
    positionManager.setNmeaDevice(nullptr);
}

// Supplies the application object that the sockets and waits need. The moc file is included after
// it because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(PositionManagerTest)
#include "PositionManagerTest.moc"
