#include "UDPLink.h"
#include "VntPositionManager.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTest>
#include <QUdpSocket>

namespace {

QByteArray nmeaSentence(const QString& body)
{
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
    const QString   time = now.toString(QStringLiteral("hhmmss.zzz")).left(9);
    const QString   date = now.toString(QStringLiteral("ddMMyy"));
    return nmeaSentence(QStringLiteral("GPRMC,%1,A,48%2,N,01131.000,E,000.0,000.0,%3,,,A").arg(time, latitudeMinutes, date))
         + nmeaSentence(QStringLiteral("GPGGA,%1,48%2,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,").arg(time, latitudeMinutes));
}

} // namespace

// The station's position from NMEA sentences arriving by UDP, as the
// auto-connect pass sets it up (a bound UdpIODevice handed to the manager).
class PositionManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void nmeaInputSurvivesFloodWithoutLineEnds();
};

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
        return qRound(positionManager.gcsPosition().latitude() * 1e5) == qRound((48.0 + minutes / 60.0) * 1e5);
    };

    QVERIFY(send(fixSentences(QStringLiteral("07.038"))));
    QTRY_VERIFY(latitudeIs(7.038));

    // About 3 MB of datagrams without a line feed from anyone on the network.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("discarded 1 lines longer than")));
    const QByteArray junk(1400, '$');
    for (int i = 0; i < 2200; i++) {
        QVERIFY(send(junk));
        if (i % 20 == 0) {
            QTest::qWait(1);
            QVERIFY(device.bufferedBytes() <= UdpIODevice::maxLineLength);
        }
    }

    // The sender's next lines still move the position: the first line feed
    // ends the over-long line, the sentences after it are read.
    QTRY_VERIFY_WITH_TIMEOUT([&]() {
        send(fixSentences(QStringLiteral("09.500")));
        QTest::qWait(50);
        return latitudeIs(9.5);
    }(), 5000);
    QCOMPARE(qRound(positionManager.gcsPosition().longitude() * 1000), qRound((11.0 + 31.0 / 60.0) * 1000));
    positionManager.setNmeaDevice(nullptr);
}

QTEST_MAIN(PositionManagerTest)
#include "PositionManagerTest.moc"
