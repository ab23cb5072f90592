#include "RTCMTestFrames.h"
#include "StationVehicle.h"
#include "VntTestApp.h"

#include "LinkConfiguration.h"
#include "LinkInterface.h"
#include "RTCMForwarding.h"
#include "RTCMHandler.h"
#include "RTCMMavlink.h"
#include "VntApplication.h"
#include "VntToolbox.h"

#include "mavlink_msg_gps_rtcm_data.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// A link that is never connected: it only carries a configuration whose
// RtcmStreamExist signal counts the frames a handler forwards.
class IdleLink : public LinkInterface
{
public:
    explicit IdleLink(const SharedLinkConfigurationPtr& config) : LinkInterface(config) {}

    void disconnect() override {}
    bool isConnected() const override { return false; }

private:
    void _writeBytes(const QByteArray) override {}
    bool _connect() override { return true; }
};

struct ReceivedFragment {
    int        flags;
    QByteArray data;
};

QList<ReceivedFragment> rtcmFragments(const StationVehicle& vehicle)
{
    QList<ReceivedFragment> fragments;
    const QList<mavlink_message_t> messages = vehicle.received(MAVLINK_MSG_ID_GPS_RTCM_DATA);
    for (const mavlink_message_t& message : messages) {
        mavlink_gps_rtcm_data_t rtcm;
        mavlink_msg_gps_rtcm_data_decode(&message, &rtcm);
        fragments.append({ rtcm.flags, QByteArray(reinterpret_cast<const char*>(rtcm.data), rtcm.len) });
    }
    return fragments;
}

} // namespace

// RTCM frames to vehicles: fragmenting into GPS_RTCM_DATA, the framing of a
// correction stream, and delivery to simulated vehicles through the station.
class RTCMForwardingTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void fragments_data();
    void fragments();
    void streamPieces();

    void handlerFraming();

    void forwardsFramesToVehicle_data();
    void forwardsFramesToVehicle();
    void sequenceNumbersWrap();
    void everyVehicleGetsEachFragment();

private:
    VntToolbox* _toolbox = nullptr;
    std::unique_ptr<StationVehicle> _vehicle;
};

void RTCMForwardingTest::initTestCase()
{
    _toolbox = vntApp()->toolbox();
    QVERIFY(_toolbox);
    _vehicle = std::make_unique<StationVehicle>(1);
    QVERIFY(_vehicle->connect(_toolbox->linkManager(), _toolbox->multiVehicleManager()));
}

void RTCMForwardingTest::cleanupTestCase()
{
    _vehicle.reset();
}

void RTCMForwardingTest::fragments_data()
{
    QTest::addColumn<int>("frameSize");
    QTest::addColumn<int>("sequence");
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<QList<int>>("flags");

    QTest::newRow("25 bytes: one unfragmented message")  << 25  << 3  << QList<int>{ 25 }  << QList<int>{ 3 << 3 };
    QTest::newRow("179 bytes: still one message")        << 179 << 0  << QList<int>{ 179 } << QList<int>{ 0 };
    QTest::newRow("180 bytes: one fragment")             << 180 << 1  << QList<int>{ 180 } << QList<int>{ 1 | 8 };
    QTest::newRow("400 bytes: three fragments")          << 400 << 31 << QList<int>{ 180, 180, 40 }
                                                         << QList<int>{ 1 | 248, 1 | 2 | 248, 1 | 4 | 248 };
    QTest::newRow("720 bytes: four fragments")           << 720 << 2  << QList<int>{ 180, 180, 180, 180 }
                                                         << QList<int>{ 1 | 16, 3 | 16, 5 | 16, 7 | 16 };
    QTest::newRow("721 bytes: would need five, dropped") << 721 << 0  << QList<int>{} << QList<int>{};
    QTest::newRow("800 bytes: dropped")                  << 800 << 0  << QList<int>{} << QList<int>{};
    QTest::newRow("sequence 32 reaches the flags as 0")  << 25  << 32 << QList<int>{ 25 }  << QList<int>{ 0 };
}

void RTCMForwardingTest::fragments()
{
    QFETCH(int, frameSize);
    QFETCH(int, sequence);
    QFETCH(QList<int>, sizes);
    QFETCH(QList<int>, flags);

    const QByteArray frame = RTCMTestFrames::frameOfSize(frameSize);
    const QVector<RTCMForwarding::Fragment> fragments = RTCMForwarding::fragmentsForFrame(frame, static_cast<uint8_t>(sequence));

    QList<int> gotSizes;
    QList<int> gotFlags;
    QByteArray joined;
    for (const RTCMForwarding::Fragment& fragment : fragments) {
        gotSizes.append(fragment.data.size());
        gotFlags.append(fragment.flags);
        joined.append(fragment.data);
    }
    QCOMPARE(gotSizes, sizes);
    QCOMPARE(gotFlags, flags);
    if (!sizes.isEmpty()) {
        QCOMPARE(joined, frame);
    }
}

void RTCMForwardingTest::streamPieces()
{
    const QByteArray chunk = RTCMTestFrames::frameOfSize(400);
    const QVector<QByteArray> pieces = RTCMForwarding::piecesForStream(chunk);
    QCOMPARE(pieces.size(), 3);
    QCOMPARE(pieces.at(0).size(), 180);
    QCOMPARE(pieces.at(1).size(), 180);
    QCOMPARE(pieces.at(2).size(), 40);
    QCOMPARE(pieces.at(0) + pieces.at(1) + pieces.at(2), chunk);

    QCOMPARE(RTCMForwarding::piecesForStream(chunk.left(180)).size(), 1);
    QVERIFY(RTCMForwarding::piecesForStream(QByteArray()).isEmpty());
}

void RTCMForwardingTest::handlerFraming()
{
    auto config = std::make_shared<UDPConfiguration>(QStringLiteral("RTCM source"));
    IdleLink link(config);
    QSignalSpy frames(config.get(), &LinkConfiguration::RtcmStreamExist);
    RTCMHandler handler(nullptr);

    const QByteArray frame = RTCMTestFrames::frameOfSize(25);

    // Bytes before the first preamble are dropped.
    handler.RTCMDataUpdate(&link, QByteArray("no frame here") + frame);
    QCOMPARE(frames.count(), 1);

    // A frame split over two reads is forwarded once, when its last byte arrives.
    handler.RTCMDataUpdate(&link, frame.left(10));
    QCOMPARE(frames.count(), 1);
    handler.RTCMDataUpdate(&link, frame.mid(10));
    QCOMPARE(frames.count(), 2);

    // A damaged frame is not passed on; the stream picks up at the next frame.
    QByteArray damaged = frame;
    damaged[8] = static_cast<char>(damaged[8] ^ 0x40);
    handler.RTCMDataUpdate(&link, damaged + frame + frame);
    QCOMPARE(frames.count(), 4);

    // A stray preamble byte in the data right before a frame does not cost
    // the frame: the frame's own preamble starts it afresh.
    handler.RTCMDataUpdate(&link, QByteArray(1, '\xD3') + frame);
    QCOMPARE(frames.count(), 5);

    // The longest frame (1023 payload bytes) is framed whole.
    handler.RTCMDataUpdate(&link, RTCMTestFrames::frameOfSize(1029));
    QCOMPARE(frames.count(), 6);
    QCOMPARE(handler.sequenceId(), uint8_t(6));
}

void RTCMForwardingTest::forwardsFramesToVehicle_data()
{
    QTest::addColumn<int>("frameSize");
    QTest::addColumn<QList<int>>("sizes");

    QTest::newRow("25 bytes")  << 25  << QList<int>{ 25 };
    QTest::newRow("400 bytes") << 400 << QList<int>{ 180, 180, 40 };
    QTest::newRow("720 bytes") << 720 << QList<int>{ 180, 180, 180, 180 };
    QTest::newRow("800 bytes") << 800 << QList<int>{};
}

void RTCMForwardingTest::forwardsFramesToVehicle()
{
    QFETCH(int, frameSize);
    QFETCH(QList<int>, sizes);

    RTCMMavlink forwarder(_toolbox);
    _vehicle->sim.clearReceived();
    const QByteArray frame = RTCMTestFrames::frameOfSize(frameSize, uint8_t(frameSize));
    forwarder.RTCMDataUpdate(frame);
    // A marker frame follows: once it is in, everything before it is too.
    const QByteArray marker = RTCMTestFrames::frameOfSize(7, 0xAA);
    forwarder.RTCMDataUpdate(marker);

    QVERIFY(QTest::qWaitFor([this]() {
        const QList<ReceivedFragment> fragments = rtcmFragments(*_vehicle);
        return !fragments.isEmpty() && fragments.last().data == RTCMTestFrames::frameOfSize(7, 0xAA);
    }, 5000));

    QList<ReceivedFragment> fragments = rtcmFragments(*_vehicle);
    fragments.removeLast();
    QCOMPARE(fragments.size(), sizes.size());
    QByteArray joined;
    for (int i = 0; i < fragments.size(); ++i) {
        QCOMPARE(fragments.at(i).data.size(), sizes.at(i));
        const int expectedFlags = sizes.size() == 1 && sizes.first() < 180 ? 0 : (1 | (i << 1));
        QCOMPARE(fragments.at(i).flags, expectedFlags);   // sequence 0
        joined.append(fragments.at(i).data);
    }
    if (!sizes.isEmpty()) {
        QCOMPARE(joined, frame);
    }
}

void RTCMForwardingTest::sequenceNumbersWrap()
{
    // The link handler counts 0 to 31; the base station's forwarder counts to
    // 255, of which the flags carry the low five bits.
    auto config = std::make_shared<UDPConfiguration>(QStringLiteral("RTCM source"));
    IdleLink link(config);
    RTCMHandler handler(_toolbox);
    RTCMMavlink forwarder(_toolbox);
    const QByteArray frame = RTCMTestFrames::frameOfSize(10);

    for (int i = 0; i < 31; ++i) {
        handler.RTCMDataUpdate(&link, frame);
        forwarder.RTCMDataUpdate(frame);
    }
    QCOMPARE(handler.sequenceId(), uint8_t(31));
    QTest::qWait(100);
    _vehicle->sim.clearReceived();

    handler.RTCMDataUpdate(&link, frame);      // sequence 31
    handler.RTCMDataUpdate(&link, frame);      // sequence 0 again
    forwarder.RTCMDataUpdate(frame);           // sequence 31
    forwarder.RTCMDataUpdate(frame);           // sequence 32
    QCOMPARE(handler.sequenceId(), uint8_t(1));
    QCOMPARE(forwarder.sequenceId(), uint8_t(33));

    QVERIFY(QTest::qWaitFor([this]() { return rtcmFragments(*_vehicle).size() == 4; }, kVntWaitMs));
    const QList<ReceivedFragment> fragments = rtcmFragments(*_vehicle);
    QCOMPARE(fragments.at(0).flags, 31 << 3);
    QCOMPARE(fragments.at(1).flags, 0);
    QCOMPARE(fragments.at(2).flags, 31 << 3);
    QCOMPARE(fragments.at(3).flags, 0);
}

void RTCMForwardingTest::everyVehicleGetsEachFragment()
{
    StationVehicle second(2);
    QVERIFY(second.connect(_toolbox->linkManager(), _toolbox->multiVehicleManager()));
    QCOMPARE(_toolbox->multiVehicleManager()->vehicles()->count(), 2);

    _vehicle->sim.clearReceived();
    const QByteArray frame = RTCMTestFrames::frameOfSize(400, 7);
    RTCMMavlink(_toolbox).RTCMDataUpdate(frame);

    for (StationVehicle* vehicle : { _vehicle.get(), &second }) {
        QVERIFY(QTest::qWaitFor([vehicle]() { return rtcmFragments(*vehicle).size() == 3; }, kVntWaitMs));
        const QList<ReceivedFragment> fragments = rtcmFragments(*vehicle);
        QCOMPARE(fragments.at(0).data + fragments.at(1).data + fragments.at(2).data, frame);
    }
}

VNT_TEST_APP_MAIN(RTCMForwardingTest)

#include "RTCMForwardingTest.moc"
