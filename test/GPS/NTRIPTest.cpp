#include "RTCMTestFrames.h"
#include "StationVehicle.h"
#include "VntTestApp.h"

#include "LinkInterface.h"
#include "MultiVehicleManager.h"
#include "NTRIPHandler.h"
#include "NTRIPMsmDecoder.h"
#include "NTRIPProtocol.h"
#include "NTRIPSatelliteInfo.h"
#include "QmlObjectListModel.h"
#include "TCPLink.h"
#include "VntApplication.h"
#include "VntToolbox.h"

#include "mavlink_msg_gps_raw_int.h"
#include "mavlink_msg_gps_rtcm_data.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace {

// The caster end of the station: a plain TCP client socket carrying a
// TCPConfiguration, as the TCP link does.
class CasterLink : public LinkInterface
{
public:
    explicit CasterLink(const SharedLinkConfigurationPtr& config)
        : LinkInterface(config)
    {
        QObject::connect(&_socket, &QTcpSocket::readyRead, &_socket, [this]() {
            emit bytesReceived(this, _socket.readAll());
        });
    }

    bool open(quint16 port)
    {
        _socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
        return _socket.waitForConnected(3000);
    }

    void disconnect() override { _socket.disconnectFromHost(); }
    bool isConnected() const override { return _socket.state() == QAbstractSocket::ConnectedState; }

private:
    void _writeBytes(const QByteArray data) override { _socket.write(data); }
    bool _connect() override { return true; }

    QTcpSocket _socket;
};

// An MSM4 message: satellites and signals by number, the cell mask per
// satellite (one flag per signal) and the ratio of each cell in cell order.
QByteArray msm4Payload(int messageNumber, const QList<int>& satellites, const QList<int>& signalNumbers,
                       const QList<QList<bool>>& cellMask, const QList<int>& ratios)
{
    RTCMTestFrames::BitWriter writer;
    writer.put(uint64_t(messageNumber), 12);
    writer.put(42, 12);                     // reference station
    writer.put(123456, 30);                 // epoch time
    writer.put(0, 1 + 3 + 7 + 2 + 2 + 1 + 3);
    uint64_t satelliteMask = 0;
    for (const int satellite : satellites) {
        satelliteMask |= uint64_t(1) << (64 - satellite);
    }
    writer.put(satelliteMask, 64);
    uint64_t signalMask = 0;
    for (const int signal : signalNumbers) {
        signalMask |= uint64_t(1) << (32 - signal);
    }
    writer.put(signalMask, 32);
    int cells = 0;
    for (const QList<bool>& row : cellMask) {
        for (const bool cell : row) {
            writer.put(cell ? 1 : 0, 1);
            cells += cell ? 1 : 0;
        }
    }
    writer.put(0x2A5, 18);                  // satellite data: arbitrary, never read
    for (int i = 1; i < satellites.size(); ++i) {
        writer.put(0x15A, 18);
    }
    for (int i = 0; i < cells; ++i) {
        writer.put(0x3FFFFFFFFFFull, 42);   // all ones: a reader that is off by a bit sees it
    }
    for (const int ratio : ratios) {
        writer.put(uint64_t(ratio), 6);
    }
    return writer.bytes();
}

QByteArray gpsFrame()
{
    // Satellites 3 and 17; 17 has only signal 15.
    return RTCMTestFrames::frameWithPayload(
        msm4Payload(1074, { 3, 17 }, { 2, 15 }, { { true, true }, { false, true } }, { 40, 35, 44 }));
}

QByteArray glonassFrame()
{
    // Satellite 9 carries no cell.
    return RTCMTestFrames::frameWithPayload(
        msm4Payload(1084, { 5, 9, 12 }, { 2 }, { { true }, { false }, { true } }, { 30, 31 }));
}

QByteArray beidouFrame()
{
    return RTCMTestFrames::frameWithPayload(msm4Payload(1124, { 20 }, { 2, 8 }, { { true, true } }, { 50, 20 }));
}

QByteArray stationFrame()
{
    RTCMTestFrames::BitWriter writer;
    writer.put(1005, 12);
    writer.put(42, 12);
    writer.put(0, 128);
    return RTCMTestFrames::frameWithPayload(writer.bytes());
}

QVariantList variantList(const QList<int>& values)
{
    QVariantList list;
    for (const int value : values) {
        list.append(value);
    }
    return list;
}

} // namespace

// The NTRIP client: its texts, the MSM4 decoding and a whole session with a
// fake caster and a simulated vehicle.
class NTRIPTest : public QObject
{
    Q_OBJECT

private slots:
    void loginRequest();
    void loginRequestRefusesUnsafeMountPoints_data();
    void loginRequestRefusesUnsafeMountPoints();
    void ggaSentence_data();
    void ggaSentence();
    void reportPosition_data();
    void reportPosition();

    void msmDecoding();
    void msmDecodingRefusesInconsistentMessages();

    void satelliteModel();
    void casterSession();
};

void NTRIPTest::loginRequest()
{
    const QByteArray request = NTRIPProtocol::loginRequest(QStringLiteral("MOUNT1"), QStringLiteral("rover"), QStringLiteral("s3cret:pw"));
    QCOMPARE(request, QByteArray("GET /MOUNT1 HTTP/1.0\r\n"
                                 "User-Agent: NTRIP GNSSInternetRadio/1.4.10\r\n"
                                 "Accept: */*\r\n"
                                 "Connection: close\r\n"
                                 "Authorization: Basic cm92ZXI6czNjcmV0OnB3\r\n"
                                 "\r\n"));
    QCOMPARE(NTRIPProtocol::loginRequestLine(QStringLiteral("MOUNT1")), QByteArray("GET /MOUNT1 HTTP/1.0"));

    QVERIFY(NTRIPProtocol::isLoginAccepted("ICY 200 OK\r\n"));
    QVERIFY(!NTRIPProtocol::isLoginAccepted("SOURCETABLE 200 OK\r\n"));
    QVERIFY(!NTRIPProtocol::isLoginAccepted("HTTP/1.0 401 Unauthorized\r\n"));
    QCOMPARE(NTRIPProtocol::dataAfterAcceptance(QByteArray("ICY 200 OK\r\n\r\n\xD3\x00", 16)), QByteArray("\xD3\x00", 2));
    QCOMPARE(NTRIPProtocol::dataAfterAcceptance("ICY 200 OK\r\n"), QByteArray());
}

void NTRIPTest::loginRequestRefusesUnsafeMountPoints_data()
{
    QTest::addColumn<QString>("mountPoint");
    QTest::newRow("empty")       << QString();
    QTest::newRow("space")       << QStringLiteral("MOUNT 1");
    QTest::newRow("header line") << QStringLiteral("MOUNT\r\nX-Injected: 1");
    QTest::newRow("tab")         << QStringLiteral("MOUNT\t1");
}

void NTRIPTest::loginRequestRefusesUnsafeMountPoints()
{
    QFETCH(QString, mountPoint);
    QVERIFY(NTRIPProtocol::loginRequest(mountPoint, QStringLiteral("rover"), QStringLiteral("pw")).isEmpty());
}

void NTRIPTest::ggaSentence_data()
{
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<QByteArray>("position");

    QTest::newRow("north-west")           << 30.5      << -120.25 << QByteArray("3030.0000,N,12015.0000,W");
    QTest::newRow("south-east")           << -33.875   << 151.2   << QByteArray("3352.5000,S,15112.0000,E");
    QTest::newRow("zero counts positive") << 0.0       << 0.0     << QByteArray("0000.0000,N,00000.0000,E");
    QTest::newRow("small degrees padded") << 5.25      << 7.5     << QByteArray("0515.0000,N,00730.0000,E");
    QTest::newRow("minutes round to 60")  << 45.999999999 << 8.0  << QByteArray("4600.0000,N,00800.0000,E");
}

void NTRIPTest::ggaSentence()
{
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(QByteArray, position);

    const QDateTime time(QDate(2024, 3, 1), QTime(12, 34, 56, 789), Qt::UTC);
    const QByteArray sentence = NTRIPProtocol::ggaSentence(time, latitude, longitude);

    QVERIFY(sentence.startsWith("$GPGGA,123456.789," + position + ",1,12,0.5,680,M,48,M,,*"));
    QVERIFY(sentence.endsWith("\r\n"));
    const int star = sentence.indexOf('*');
    uint8_t checksum = 0;
    for (int i = 1; i < star; ++i) {
        checksum ^= static_cast<uint8_t>(sentence.at(i));
    }
    QCOMPARE(sentence.mid(star + 1, 2), QByteArray::number(checksum, 16).toUpper().rightJustified(2, '0'));
}

void NTRIPTest::reportPosition_data()
{
    QTest::addColumn<bool>("hasVehicle");
    QTest::addColumn<int>("satellites");
    QTest::addColumn<QGeoCoordinate>("station");
    QTest::addColumn<QGeoCoordinate>("expected");

    const QGeoCoordinate station(10, 20);
    QTest::newRow("vehicle with 7 satellites") << true  << 7 << station          << QGeoCoordinate(1, 2);
    QTest::newRow("vehicle with 6: station")   << true  << 6 << station          << station;
    QTest::newRow("no vehicle: station")       << false << 0 << station          << station;
    QTest::newRow("nothing to report")         << true  << 6 << QGeoCoordinate() << QGeoCoordinate();
}

void NTRIPTest::reportPosition()
{
    QFETCH(bool, hasVehicle);
    QFETCH(int, satellites);
    QFETCH(QGeoCoordinate, station);
    QFETCH(QGeoCoordinate, expected);

    QCOMPARE(NTRIPProtocol::reportPosition(hasVehicle, satellites, 1, 2, station), expected);
}

void NTRIPTest::msmDecoding()
{
    const QByteArray frame = gpsFrame();
    const auto* bytes = reinterpret_cast<const uint8_t*>(frame.constData());

    NTRIPMsmDecoder::FrameHeader header;
    QVERIFY(NTRIPMsmDecoder::readHeader(bytes, frame.size(), header));
    QCOMPARE(header.messageNumber, uint16_t(1074));
    QCOMPARE(header.stationId, uint16_t(42));
    QCOMPARE(header.epochTime, uint32_t(123456));

    NTRIPMsmDecoder::MsmSignals msm;
    QVERIFY(NTRIPMsmDecoder::decodeMsm4(bytes, frame.size(), msm));
    QCOMPARE(msm.satelliteIds, (QList<int>{ 3, 17 }));
    QCOMPARE(msm.signalIds, (QList<QList<int>>{ { 2, 15 }, { 15 } }));
    QCOMPARE(msm.cnrs, (QList<QList<int>>{ { 40, 35 }, { 44 } }));
    QCOMPARE(msm.cellSatelliteIds, (QList<int>{ 3, 17 }));

    // A satellite without cells has no entry in the cell lists.
    const QByteArray glonass = glonassFrame();
    QVERIFY(NTRIPMsmDecoder::decodeMsm4(reinterpret_cast<const uint8_t*>(glonass.constData()), glonass.size(), msm));
    QCOMPARE(msm.satelliteIds, (QList<int>{ 5, 9, 12 }));
    QCOMPARE(msm.cellSatelliteIds, (QList<int>{ 5, 12 }));
    QCOMPARE(msm.cnrs, (QList<QList<int>>{ { 30 }, { 31 } }));
}

void NTRIPTest::msmDecodingRefusesInconsistentMessages()
{
    const QByteArray payload = msm4Payload(1074, { 3, 17 }, { 2, 15 }, { { true, true }, { false, true } }, { 40, 35, 44 });

    // Payload cut short inside the ratios, with a consistent header and CRC.
    const QByteArray truncated = RTCMTestFrames::frameWithPayload(payload.left(payload.size() - 2));
    // The header announces more payload than the buffer holds.
    const QByteArray cutBuffer = gpsFrame().left(20);
    // Eight satellites with nine signals: 72 cells, more than any message may have.
    QList<int> satellites;
    QList<QList<bool>> mask;
    for (int i = 1; i <= 8; ++i) {
        satellites.append(i);
        mask.append(QVector<bool>(9, false).toList());
    }
    const QByteArray tooManyCells = RTCMTestFrames::frameWithPayload(
        msm4Payload(1074, satellites, { 1, 2, 3, 4, 5, 6, 7, 8, 9 }, mask, {}));
    // Nothing after the message header.
    const QByteArray headerOnly = RTCMTestFrames::frameWithPayload(payload.left(8));

    for (const QByteArray& frame : { truncated, cutBuffer, tooManyCells, headerOnly }) {
        NTRIPMsmDecoder::MsmSignals msm;
        msm.satelliteIds = { 99 };
        QVERIFY(!NTRIPMsmDecoder::decodeMsm4(reinterpret_cast<const uint8_t*>(frame.constData()), frame.size(), msm));
        QCOMPARE(msm.satelliteIds, QList<int>{ 99 });   // untouched
    }

    NTRIPMsmDecoder::FrameHeader header;
    const QByteArray tiny = RTCMTestFrames::frameWithPayload(QByteArray(2, '\x3E'));
    QVERIFY(!NTRIPMsmDecoder::readHeader(reinterpret_cast<const uint8_t*>(tiny.constData()), tiny.size(), header));
}

void NTRIPTest::satelliteModel()
{
    TcpNtripHandler handler(nullptr, nullptr);
    handler.setIsLogin(true);
    QSignalSpy types(&handler, &TcpNtripHandler::messageTypesChanged);
    QSignalSpy gps(&handler, &TcpNtripHandler::rtcm1074Changed);

    // GPS and GLONASS without BeiDou: the lists change, the model does not.
    // The GLONASS frame arrives split over two chunks.
    const QByteArray glonass = glonassFrame();
    handler.ntripRecieveByte(nullptr, stationFrame() + gpsFrame() + glonass.left(9));
    handler.ntripRecieveByte(nullptr, glonass.mid(9));
    QCOMPARE(gps.count(), 1);
    QCOMPARE(handler.messageTypes(), (QVariantList{ 1005, 1074, 1084 }));
    QCOMPARE(handler.satelliteID1074(), variantList({ 3, 17 }));
    QCOMPARE(handler.satelliteID1084(), variantList({ 5, 9, 12 }));
    QCOMPARE(handler.satellites()->count(), 0);
    QCOMPARE(handler.byteTotal(), uint(stationFrame().size() + gpsFrame().size() + glonass.size()));

    // A damaged frame and an inconsistent message change nothing.
    QByteArray damaged = beidouFrame();
    damaged[10] = static_cast<char>(damaged[10] ^ 0x01);
    handler.ntripRecieveByte(nullptr, damaged);
    QVERIFY(handler.satelliteID1124().isEmpty());

    // All three systems in one chunk fill the model, in order of appearance.
    handler.ntripRecieveByte(nullptr, gpsFrame() + glonass + beidouFrame());
    QCOMPARE(types.count(), 4);
    QCOMPARE(handler.messageTypes(), (QVariantList{ 1005, 1074, 1084, 1124 }));

    struct Expected { QString type; int id; int cnr; };
    const QList<Expected> expected = {
        { "G", 3, 40 }, { "G", 17, 44 }, { "R", 5, 30 }, { "R", 12, 31 }, { "B", 20, 50 },
    };
    QmlObjectListModel* satellites = handler.satellites();
    QCOMPARE(satellites->count(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const auto* satellite = satellites->value<satelliteInfo*>(i);
        QVERIFY(satellite);
        QCOMPARE(satellite->type(), expected.at(i).type);
        QCOMPARE(satellite->id(), expected.at(i).id);
        QCOMPARE(satellite->cnr(), expected.at(i).cnr);
    }
    QCOMPARE(handler.satelliteCnt(), 5);

    // A later epoch updates the known satellites in place.
    const QByteArray newerGps = RTCMTestFrames::frameWithPayload(
        msm4Payload(1074, { 3, 17 }, { 2, 15 }, { { true, true }, { false, true } }, { 41, 35, 44 }));
    auto* first = satellites->value<satelliteInfo*>(0);
    QSignalSpy cnrChanged(first, &satelliteInfo::cnrChanged);
    handler.ntripRecieveByte(nullptr, newerGps + glonass + beidouFrame());
    QCOMPARE(satellites->count(), expected.size());
    QCOMPARE(first->cnr(), 41);
    QCOMPARE(cnrChanged.count(), 1);
}

void NTRIPTest::casterSession()
{
    VntToolbox* toolbox = vntApp()->toolbox();
    MultiVehicleManager* vehicleManager = toolbox->multiVehicleManager();

    // A vehicle whose GPS uses ten satellites: its position goes to the caster.
    StationVehicle vehicle(1);
    QVERIFY(vehicle.connect(toolbox->linkManager(), vehicleManager));
    QVERIFY(QTest::qWaitFor([&]() { return vehicleManager->activeVehicle() == vehicle.vehicle; }, kVntWaitMs));
    mavlink_message_t gpsRaw;
    mavlink_msg_gps_raw_int_pack(1, 1, &gpsRaw, 0, 3, 305000000, -1202500000, 100000, 100, 100, 0, 0, 10, 0, 0, 0, 0, 0, 0);
    QVERIFY(vehicle.send(gpsRaw));
    QVERIFY(QTest::qWaitFor([&]() { return vehicle.vehicle->gpsFactGroup()->getFact(QStringLiteral("count"))->rawValue().toInt() == 10; }, kVntWaitMs));

    // The caster.
    QTcpServer caster;
    QVERIFY(caster.listen(QHostAddress(QHostAddress::LocalHost), 0));
    QTcpSocket* peer = nullptr;
    QByteArray fromStation;
    connect(&caster, &QTcpServer::newConnection, this, [&]() {
        peer = caster.nextPendingConnection();
        connect(peer, &QTcpSocket::readyRead, this, [&]() { fromStation += peer->readAll(); });
    });

    auto config = std::make_shared<TCPConfiguration>(QStringLiteral("Caster"));
    config->setNtripIpAddr(QStringLiteral("MOUNT1"));
    config->setNtripAccount(QStringLiteral("rover"));
    config->setNtripPassword(QStringLiteral("s3cret:pw"));
    CasterLink link(config);
    QVERIFY(link.open(caster.serverPort()));
    QVERIFY(QTest::qWaitFor([&]() { return peer != nullptr; }, kVntWaitMs));

    const QByteArray request = NTRIPProtocol::loginRequest(QStringLiteral("MOUNT1"), QStringLiteral("rover"), QStringLiteral("s3cret:pw"));
    QSignalSpy rtcmStatus(config.get(), &LinkConfiguration::RtcmStreamExist);

    TcpNtripHandler handler(toolbox, &link);
    connect(&link, &LinkInterface::bytesReceived, &handler, &TcpNtripHandler::ntripRecieveByte);
    handler.start();

    // The request comes at once; a refusal (here a source table) makes the
    // client ask again about three seconds later.
    QVERIFY(QTest::qWaitFor([&]() { return fromStation == request; }, kVntWaitMs));
    fromStation.clear();
    peer->write("SOURCETABLE 200 OK\r\nContent-Type: text/plain\r\n\r\nSTR;MOUNT1;\r\n");
    QTest::qWait(200);
    QVERIFY(!handler.isLogin());
    QVERIFY(QTest::qWaitFor([&]() { return fromStation == request; }, kVntWaitMs));
    fromStation.clear();

    // Accepted: from now on the position goes out once a second.
    QSignalSpy loginChanged(&handler, &TcpNtripHandler::isLoginChanged);
    peer->write("ICY 200 OK\r\n");
    QVERIFY(QTest::qWaitFor([&]() { return handler.isLogin(); }, kVntWaitMs));
    QCOMPARE(loginChanged.count(), 1);
    QVERIFY(QTest::qWaitFor([&]() { return fromStation.count("$GPGGA,") >= 1; }, kVntWaitMs));
    QVERIFY(fromStation.startsWith("$GPGGA,"));
    QVERIFY(fromStation.contains(",3030.0000,N,12015.0000,W,1,12,0.5,680,M,48,M,,*"));
    QVERIFY(!fromStation.contains("GET /"));

    // Corrections reach the vehicle's link unparsed, cut into 180-byte pieces
    // sent unfragmented.
    vehicle.sim.clearReceived();
    const QByteArray chunk = gpsFrame() + RTCMTestFrames::frameOfSize(400 - gpsFrame().size(), 3);
    QCOMPARE(chunk.size(), 400);
    peer->write(chunk);
    QVERIFY(QTest::qWaitFor([&]() { return handler.byteTotal() == 400; }, kVntWaitMs));
    QCOMPARE(handler.byteRate(), 400);
    QVERIFY(rtcmStatus.count() >= 1);
    QVERIFY(QTest::qWaitFor([&]() { return vehicle.received(MAVLINK_MSG_ID_GPS_RTCM_DATA).size() == 3; }, kVntWaitMs));
    QByteArray joined;
    QList<int> sizes;
    for (const mavlink_message_t& message : vehicle.received(MAVLINK_MSG_ID_GPS_RTCM_DATA)) {
        mavlink_gps_rtcm_data_t rtcm;
        mavlink_msg_gps_rtcm_data_decode(&message, &rtcm);
        QCOMPARE(int(rtcm.flags), 0);
        sizes.append(rtcm.len);
        joined.append(reinterpret_cast<const char*>(rtcm.data), rtcm.len);
    }
    QCOMPARE(sizes, (QList<int>{ 180, 180, 40 }));
    QCOMPARE(joined, chunk);
    QCOMPARE(handler.satelliteID1074(), variantList({ 3, 17 }));
}

VNT_TEST_APP_MAIN(NTRIPTest)

#include "NTRIPTest.moc"
