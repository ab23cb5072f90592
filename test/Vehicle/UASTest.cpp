#include "VehicleTestFixture.h"

#include "SimulatedLogServer.h"
#include "UAS.h"
#include "VntTestApp.h"

#include "mavlink_msg_command_long.h"
#include "mavlink_msg_data_transmission_handshake.h"
#include "mavlink_msg_encapsulated_data.h"
#include "mavlink_msg_log_data.h"
#include "mavlink_msg_log_entry.h"
#include "mavlink_msg_log_request_data.h"
#include "mavlink_msg_log_request_list.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

namespace {

constexpr uint8_t ownSystem = 1;

// MAVLINK_DATA_STREAM_TYPE
constexpr uint8_t imageJpeg   = 1;
constexpr uint8_t imageRaw8U  = 3;
constexpr uint8_t imageRaw32U = 4;
constexpr uint8_t imagePng    = 6;

// A received message as the vehicle hands it over: payload bytes after len read zero.
mavlink_message_t received(uint32_t msgid, const QByteArray& payload, uint8_t sysid = ownSystem)
{
    mavlink_message_t message{};
    message.sysid  = sysid;
    message.compid = 1;
    message.msgid  = msgid;
    message.len    = static_cast<uint8_t>(payload.size());
    std::memcpy(mavlink_msg_payload(&message), payload.constData(), static_cast<size_t>(payload.size()));
    return message;
}

mavlink_message_t handshake(uint8_t type, uint32_t size, uint16_t packets, uint8_t payload, uint16_t width = 0, uint16_t height = 0)
{
    mavlink_data_transmission_handshake_t record{};
    record.type    = type;
    record.size    = size;
    record.packets = packets;
    record.payload = payload;
    record.width   = width;
    record.height  = height;
    return received(MAVLINK_MSG_ID_DATA_TRANSMISSION_HANDSHAKE, payloadOf(record));
}

// Packet seq: every data byte is seq + 1, unless bytes are given.
mavlink_message_t packet(uint16_t seq, const QByteArray& bytes = QByteArray())
{
    mavlink_encapsulated_data_t record{};
    record.seqnr = seq;
    if (bytes.isEmpty()) {
        std::memset(record.data, seq + 1, sizeof(record.data));
    } else {
        std::memcpy(record.data, bytes.constData(), static_cast<size_t>(qMin<int>(bytes.size(), sizeof(record.data))));
    }
    return received(MAVLINK_MSG_ID_ENCAPSULATED_DATA, payloadOf(record));
}

// Sends data as a transfer of type in packets of payload bytes.
void transfer(UAS& uas, uint8_t type, const QByteArray& data, int payload = 253, uint16_t width = 0, uint16_t height = 0)
{
    const int packets = (data.size() + payload - 1) / payload;
    uas.receiveMessage(handshake(type, static_cast<uint32_t>(data.size()), static_cast<uint16_t>(packets),
                                 static_cast<uint8_t>(payload), width, height));
    for (int seq = 0; seq < packets; seq++) {
        uas.receiveMessage(packet(static_cast<uint16_t>(seq), data.mid(seq * payload, payload)));
    }
}

QByteArray pngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage testPicture()
{
    QImage image(40, 30, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); y++) {
        for (int x = 0; x < image.width(); x++) {
            image.setPixel(x, y, qRgb(x * 6, y * 8, (x + y) * 3));
        }
    }
    return image;
}

} // namespace

using SequenceNumbers = QList<int>;

// The vehicle's legacy companion: log list and log data as signals, images
// reassembled from the image-transfer messages, and the limits on what a
// vehicle may announce.
class UASTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void logEntry_data();
    void logEntry();
    void logDataCountCapped_data();
    void logDataCountCapped();
    void repeatedFaultsWarnOnce();
    void imageTransfer_data();
    void imageTransfer();
    void packetLengthCappedAtMessage();
    void decodedImages();
    void logsFromSimulatedVehicle();
    void imagesFromSimulatedVehicle();
    void pairReceiver();
};

void UASTest::initTestCase()
{
    qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
    qRegisterMetaType<UASInterface*>("UASInterface*");
    qRegisterMetaType<uint32_t>("uint32_t");
    qRegisterMetaType<uint16_t>("uint16_t");
}

void UASTest::logEntry_data()
{
    QTest::addColumn<int>("sysid");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("signals_");
    QTest::addColumn<int>("numLogs");
    QTest::addColumn<int>("lastLogNum");

    QTest::newRow("own system")                 << int(ownSystem) << 14 << 1 << 3 << 7;
    QTest::newRow("trailing bytes cut read 0")  << int(ownSystem) << 10 << 1 << 0 << 0;
    QTest::newRow("other system ignored")       << 2 << 14 << 0 << 0 << 0;
}

void UASTest::logEntry()
{
    QFETCH(int, sysid);
    QFETCH(int, length);
    QFETCH(int, signals_);
    QFETCH(int, numLogs);
    QFETCH(int, lastLogNum);

    mavlink_log_entry_t entry{};
    entry.time_utc = 1700000000;
    entry.size = 123456;
    entry.id = 2;
    entry.num_logs = 3;
    entry.last_log_num = 7;

    UAS uas(ownSystem, nullptr);
    QSignalSpy spy(&uas, &UASInterface::logEntry);
    uas.receiveMessage(received(MAVLINK_MSG_ID_LOG_ENTRY, payloadOf(entry).left(length), static_cast<uint8_t>(sysid)));
    QCOMPARE(spy.count(), signals_);
    if (signals_) {
        const QList<QVariant> args = spy.first();
        QCOMPARE(args.at(0).value<UASInterface*>(), static_cast<UASInterface*>(&uas));
        QCOMPARE(args.at(1).value<uint32_t>(), entry.time_utc);
        QCOMPARE(args.at(2).value<uint32_t>(), entry.size);
        QCOMPARE(args.at(3).value<uint16_t>(), entry.id);
        QCOMPARE(int(args.at(4).value<uint16_t>()), numLogs);
        QCOMPARE(int(args.at(5).value<uint16_t>()), lastLogNum);
    }
}

void UASTest::logDataCountCapped_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("delivered");

    QTest::newRow("part of a packet") << 50 << 50;
    QTest::newRow("full packet")      << 90 << 90;
    QTest::newRow("end of log")       << 0 << 0;
    QTest::newRow("more than a packet holds") << 200 << 90;
}

// A receiver reads count bytes: the count a vehicle claims never reaches
// past the 90 bytes LOG_DATA carries.
void UASTest::logDataCountCapped()
{
    QFETCH(int, count);
    QFETCH(int, delivered);

    mavlink_log_data_t data{};
    data.id    = 1;
    data.ofs   = 900;
    data.count = static_cast<uint8_t>(count);
    for (int i = 0; i < MAVLINK_MSG_LOG_DATA_FIELD_DATA_LEN; i++) {
        data.data[i] = static_cast<uint8_t>(i);
    }

    UAS uas(ownSystem, nullptr);
    QByteArray bytes;
    int calls = 0;
    uint32_t offset = 0;
    connect(&uas, &UASInterface::logData, this, [&](UASInterface*, uint32_t ofs, uint16_t, uint8_t n, const uint8_t* p) {
        calls++;
        offset = ofs;
        bytes = QByteArray(reinterpret_cast<const char*>(p), n);
    });
    if (count > delivered) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("LOG_DATA count"));
    }
    uas.receiveMessage(received(MAVLINK_MSG_ID_LOG_DATA, payloadOf(data)));
    QCOMPARE(calls, 1);
    QCOMPARE(offset, 900u);
    QCOMPARE(bytes.size(), delivered);
    QCOMPARE(bytes, QByteArray(reinterpret_cast<const char*>(data.data), delivered));
}

namespace {
QStringList* capturedWarnings = nullptr;
void captureWarnings(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (capturedWarnings && type == QtWarningMsg) {
        capturedWarnings->append(text);
    }
}
}

// A vehicle repeating an oversized LOG_DATA or image announcement thousands of
// times gives one warning each, not thousands.
void UASTest::repeatedFaultsWarnOnce()
{
    mavlink_log_data_t data{};
    data.id    = 1;
    data.count = 200;

    QStringList warnings;
    capturedWarnings = &warnings;
    QtMessageHandler previous = qInstallMessageHandler(captureWarnings);
    {
        UAS uas(ownSystem, nullptr);
        for (int i = 0; i < 2000; ++i) {
            uas.receiveMessage(received(MAVLINK_MSG_ID_LOG_DATA, payloadOf(data)));
            uas.receiveMessage(handshake(imageJpeg, uint(UAS::maxImageBytes) + 1, 10, 200));
        }
    }
    qInstallMessageHandler(previous);
    capturedWarnings = nullptr;

    QCOMPARE(warnings.filter(QStringLiteral("LOG_DATA count")).count(), 1);
    QCOMPARE(warnings.filter(QStringLiteral("Image transfer refused")).count(), 1);
}

void UASTest::imageTransfer_data()
{
    QTest::addColumn<uint>("size");
    QTest::addColumn<int>("packets");
    QTest::addColumn<int>("payload");
    QTest::addColumn<bool>("announced");
    QTest::addColumn<SequenceNumbers>("sent");
    QTest::addColumn<int>("ready");
    QTest::addColumn<int>("bytes");

    QTest::newRow("bytes past the size dropped")  << 1000u << 4 << 253 << true << SequenceNumbers{0, 1, 2, 3} << 1 << 1000;
    QTest::newRow("packets counted, not checked") << 1000u << 4 << 253 << true << SequenceNumbers{0, 0, 0, 0} << 1 << 253;
    QTest::newRow("one packet short")             << 1000u << 4 << 253 << true << SequenceNumbers{0, 2, 3} << 0 << 1000;
    QTest::newRow("data before any handshake")    << 1000u << 4 << 253 << false << SequenceNumbers{0, 1, 2, 3} << 0 << 0;
    QTest::newRow("sequence number far out")      << 1000u << 1 << 253 << true << SequenceNumbers{65535} << 1 << 0;
    QTest::newRow("largest image taken")          << uint(UAS::maxImageBytes) << 1 << 253 << true << SequenceNumbers{0} << 1 << 253;
    QTest::newRow("larger image refused")         << uint(UAS::maxImageBytes + 1) << 1 << 253 << true << SequenceNumbers{0} << 0 << 0;
    QTest::newRow("huge image refused")           << 0xFFFFFFFFu << 65535 << 253 << true << SequenceNumbers{0, 1} << 0 << 0;
}

void UASTest::imageTransfer()
{
    QFETCH(uint, size);
    QFETCH(int, packets);
    QFETCH(int, payload);
    QFETCH(bool, announced);
    QFETCH(SequenceNumbers, sent);
    QFETCH(int, ready);
    QFETCH(int, bytes);

    UAS uas(ownSystem, nullptr);
    QSignalSpy spy(&uas, &UAS::imageReady);
    if (announced) {
        if (size > uint(UAS::maxImageBytes)) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Image transfer refused"));
        }
        uas.receiveMessage(handshake(imageJpeg, size, static_cast<uint16_t>(packets), static_cast<uint8_t>(payload)));
    }
    for (int seq : sent) {
        uas.receiveMessage(packet(static_cast<uint16_t>(seq)));
    }
    QCOMPARE(spy.count(), ready);
    QCOMPARE(uas.imageBytesReceived(), bytes);
    if (ready) {
        QCOMPARE(uas.imagePackets(), 0);   // back to idle
    }
}

// A handshake may announce 255 bytes per packet, but a packet holds 253: the
// 600 pixels of a one-row grey image come from three packets of 253 bytes.
void UASTest::packetLengthCappedAtMessage()
{
    UAS uas(ownSystem, nullptr);
    QSignalSpy spy(&uas, &UAS::imageReady);
    uas.receiveMessage(handshake(imageRaw8U, 600, 3, 255, 600, 1));
    for (uint16_t seq = 0; seq < 3; seq++) {
        uas.receiveMessage(packet(seq));
    }
    QCOMPARE(spy.count(), 1);
    const QImage image = uas.getImage();
    QCOMPARE(image.size(), QSize(600, 1));
    QCOMPARE(qGray(image.pixel(252, 0)), 1);
    QCOMPARE(qGray(image.pixel(253, 0)), 2);
    QCOMPARE(qGray(image.pixel(506, 0)), 3);
    QCOMPARE(qGray(image.pixel(599, 0)), 3);
}

void UASTest::decodedImages()
{
    UAS uas(ownSystem, nullptr);

    // Raw 8-bit grey pixels.
    transfer(uas, imageRaw8U, QByteArray("\x00\x40\x80\xff", 4), 253, 2, 2);
    const QImage grey = uas.getImage();
    QCOMPARE(grey.size(), QSize(2, 2));
    QCOMPARE(qGray(grey.pixel(0, 0)), 0x00);
    QCOMPARE(qGray(grey.pixel(1, 0)), 0x40);
    QCOMPARE(qGray(grey.pixel(0, 1)), 0x80);
    QCOMPARE(qGray(grey.pixel(1, 1)), 0xff);
    QCOMPARE(uas.imageBytesReceived(), 0);   // dropped after decoding

    // A type that is not decoded gives back the previous image and resets.
    transfer(uas, imageRaw32U, QByteArray(16, '\x7f'), 253, 2, 2);
    QCOMPARE(uas.getImage(), grey);
    QCOMPARE(uas.imageBytesReceived(), 0);

    // An encoded image file, in packets of 100 bytes.
    const QImage picture = testPicture();
    transfer(uas, imagePng, pngOf(picture), 100);
    QCOMPARE(uas.getImage().convertToFormat(QImage::Format_RGB32), picture);

    // Bytes that are no image: an empty image, the bytes kept.
    transfer(uas, imageJpeg, QByteArray(300, 'x'));
    QVERIFY(uas.getImage().isNull());
    QCOMPARE(uas.imageBytesReceived(), 300);

    // No pixels at all.
    UAS empty(ownSystem, nullptr);
    empty.receiveMessage(handshake(imageRaw8U, 0, 1, 253, 2, 2));
    empty.receiveMessage(packet(0));
    QVERIFY(empty.getImage().isNull());
}

// The station asks a simulated vehicle for its log list and a log over a real
// link; the vehicle's UAS object hands the replies on, and a claimed LOG_DATA
// count past the packet is cut.
void UASTest::logsFromSimulatedVehicle()
{
    StationFixture station;
    std::unique_ptr<SimulatedVehicle> sim;
    Vehicle* vehicle = station.connectSimulatedVehicle(13, sim);
    QVERIFY(vehicle);
    auto* logServer = new SimulatedLogServer(sim.get());
    QByteArray log1(300, '\0');
    for (int i = 0; i < log1.size(); i++) {
        log1[i] = static_cast<char>(i * 7);
    }
    logServer->addLog(1, 1700000000, log1);
    logServer->addLog(2, 1700003600, QByteArray(50, 'b'));

    UAS* uas = vehicle->uas();
    QVERIFY(uas);
    QCOMPARE(uas->uasId(), 13);

    const SharedLinkInterfacePtr primary = vehicle->vehicleLinkManager()->primaryLink().lock();
    QVERIFY(primary);
    const auto sendToVehicle = [&](const mavlink_message_t& message) {
        return vehicle->sendMessageOnLinkThreadSafe(primary.get(), message);
    };
    const uint8_t gcsId = static_cast<uint8_t>(station.protocol->getSystemId());

    QSignalSpy entries(uas, &UASInterface::logEntry);
    mavlink_message_t request;
    mavlink_msg_log_request_list_pack_chan(gcsId, 190, primary->mavlinkChannel(), &request, 13, 1, 0, 0xFFFF);
    QVERIFY(sendToVehicle(request));
    QTRY_COMPARE(entries.count(), 2);
    QCOMPARE(logServer->listRequests(), 1);
    QCOMPARE(entries.at(0).at(2).value<uint32_t>(), 300u);
    QCOMPARE(entries.at(0).at(3).value<uint16_t>(), uint16_t(1));
    QCOMPARE(entries.at(1).at(1).value<uint32_t>(), 1700003600u);
    QCOMPARE(entries.at(1).at(4).value<uint16_t>(), uint16_t(2));

    QByteArray downloaded;
    int packets   = 0;
    int lastCount = -1;
    QObject receiver;   // destroyed before the variables its slots write
    connect(uas, &UASInterface::logData, &receiver, [&](UASInterface*, uint32_t ofs, uint16_t id, uint8_t count, const uint8_t* data) {
        packets++;
        if (id == 1 && ofs == static_cast<uint32_t>(downloaded.size())) {
            downloaded.append(reinterpret_cast<const char*>(data), count);
        }
    });
    mavlink_msg_log_request_data_pack_chan(gcsId, 190, primary->mavlinkChannel(), &request, 13, 1, 1, 0, 0xFFFFFFFF);
    QVERIFY(sendToVehicle(request));
    QTRY_COMPARE(downloaded.size(), log1.size());
    QCOMPARE(downloaded, log1);
    QCOMPARE(packets, 4);   // 90 + 90 + 90 + 30

    // A vehicle claiming 255 bytes in a packet.
    logServer->setForcedDataCount(255);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("LOG_DATA count 255"));
    connect(uas, &UASInterface::logData, &receiver, [&](UASInterface*, uint32_t, uint16_t, uint8_t count, const uint8_t*) {
        lastCount = count;
    });
    mavlink_msg_log_request_data_pack_chan(gcsId, 190, primary->mavlinkChannel(), &request, 13, 1, 2, 0, 50);
    QVERIFY(sendToVehicle(request));
    QTRY_COMPARE(lastCount, UAS::maxLogDataBytes);
}

// Images sent by a simulated vehicle over a real link: a transfer announcing
// more than the station takes is refused with a warning and its packets are
// ignored; the next proper transfer comes through whole.
void UASTest::imagesFromSimulatedVehicle()
{
    StationFixture station;
    std::unique_ptr<SimulatedVehicle> sim;
    Vehicle* vehicle = station.connectSimulatedVehicle(14, sim);
    QVERIFY(vehicle);
    UAS* uas = vehicle->uas();
    QVERIFY(uas);
    QSignalSpy ready(uas, &UAS::imageReady);

    const QImage picture = testPicture();
    const QByteArray png = pngOf(picture);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Image transfer refused"));
    sim->sendImage(imagePng, 40, 30, png, 253, 9 * 1024 * 1024);
    sim->sendImage(imagePng, 40, 30, png, 200);

    // The refused transfer's packets came first on the link: nothing of them
    // is left to arrive once the second transfer is complete.
    QVERIFY(ready.wait(kVntWaitMs));
    QCOMPARE(ready.count(), 1);
    QCOMPARE(uas->getImage().convertToFormat(QImage::Format_RGB32), picture);
}

// Receiver pairing goes to the vehicle's default component through the
// command queue, and stops once the registry let go of the vehicle.
void UASTest::pairReceiver()
{
    StationFixture station;
    std::unique_ptr<SimulatedVehicle> sim;
    Vehicle* vehicle = station.connectSimulatedVehicle(15, sim);
    QVERIFY(vehicle);
    sim->setCommandAnswer(SimulatedVehicle::CommandAnswer::Accept);

    QVERIFY(StationFixture::settleInitialConnect(vehicle, sim.get()));
    vehicle->uas()->pairRX(1, 2);
    // The pairing command, among whatever else the vehicle still sends.
    mavlink_command_long_t command{};
    QTRY_VERIFY([&]() {
        for (const mavlink_message_t& message : sim->receivedMessages(MAVLINK_MSG_ID_COMMAND_LONG)) {
            mavlink_msg_command_long_decode(&message, &command);
            if (command.command == 500) {   // MAV_CMD_START_RX_PAIR
                return true;
            }
        }
        return false;
    }());
    QCOMPARE(command.target_system, uint8_t(15));
    QCOMPARE(command.target_component, uint8_t(vehicle->defaultComponentId()));
    QCOMPARE(command.param1, 1.0f);
    QCOMPARE(command.param2, 2.0f);

    // Once let go: nothing goes out. A marker command sent after it arrives
    // right behind the first request on the same link.
    constexpr uint16_t marker = 31000;
    vehicle->uas()->clearVehicle();
    vehicle->uas()->pairRX(1, 2);
    vehicle->sendCommandDirect(vehicle->defaultComponentId(), marker, false);
    QTRY_COMPARE(sim->receivedMessages(MAVLINK_MSG_ID_COMMAND_LONG).count(), 2);
    const mavlink_message_t next = sim->receivedMessages(MAVLINK_MSG_ID_COMMAND_LONG).last();
    mavlink_msg_command_long_decode(&next, &command);
    QCOMPARE(command.command, marker);
}

VNT_TEST_APP_MAIN(UASTest)
#include "UASTest.moc"
