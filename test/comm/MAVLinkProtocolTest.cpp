/*
 * The tests drive a MAVLinkProtocol with byte streams, either from simulated vehicles over
 * loopback UDP or by calling receiveBytes directly, and check its signals, counters, log file,
 * settings, forwarding and JSON status. Most tests build a CommFixture with its own handler, link
 * manager and settings, connect links, attach signal spies and then send. Direct calls are checked
 * at once unless the handler queues the bytes, while traffic through sockets needs the event loop
 * and is waited for. Stored settings outlive a fixture, so they are cleared before each test and
 * data row. Two helpers serve the harder cases: one replays a damaged stream cut into different
 * blocks, the other records in which turn of the event loop a message came.
 */
#include "CommTestFixture.h"
#include "MorvikVehicleSettingController.h"
#include "SimulatedVehicle.h"
#include "Vehicle.h"
#include "VehicleBatteryFactGroup.h"
#include "VntLinkLossCounter.h"
#include "VntMAVLinkQml.h"

#include "MavlinkCodec.h"
#include "mavlink/MavlinkTestSupport.h"
#include "mavlink_msg_heartbeat.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <cstring>
#include <limits>

namespace {

constexpr uint32_t systemTimeId  = 2;    // SYSTEM_TIME, counted by the loss window
constexpr uint32_t radioStatusId = 109;  // RADIO_STATUS, not counted
constexpr uint32_t highLatencyId = 234;

// The forwarding paths serve only while a vehicle is active; this handler
// pretends one is.
class ActiveVehicleProtocol : public MAVLinkProtocol
{
public:
    using MAVLinkProtocol::MAVLinkProtocol;
    // Tests clear this in the middle of a run to take the vehicle away. Both overrides read it at
    // the moment of the call, so a change holds from the handler's next question on.
    bool vehicleActive = true;

protected:
    bool _hasActiveVehicle() const override { return vehicleActive; }
    bool _activeVehicleStatus(VehicleStatus& status) const override
    {
        // Just the system id is filled in, so the other members of status stay as the caller
        // passed them. The JSON forwarding test looks for this 1 as "uavSysID".
        status.sysId = 1;
        return vehicleActive;
    }
};

// What the handler did with a byte stream: every message in order with the
// status it came with, the signals around it and the channel's counters.
struct ReceiveRecord {
    QList<QByteArray> messages;       // records as far as they are read, compared byte for byte
    QList<QString>    statusSignals;  // mavlinkMessageStatus arguments
    QList<QString>    heartbeats;     // vehicleHeartbeatInfo arguments
    uint64_t received      = 0;
    uint64_t lost          = 0;
    float    lossPercent   = 0;
    // The handler's own notation, 100 or 200, while channelVersion below holds what the MAVLink
    // library reports for the channel, 1 or 2.
    unsigned version       = 0;
    unsigned channelVersion = 0;
    // Errors of this run alone, taken as a difference modulo 256.
    int      parseErrors   = 0;
    bool     firstDecoded  = false;

    // QCOMPARE needs this operator. The loss percentage is compared exactly, without a tolerance,
    // because two runs over the same messages must do the same arithmetic in the same order.
    bool operator==(const ReceiveRecord& o) const
    {
        return messages == o.messages && statusSignals == o.statusSignals && heartbeats == o.heartbeats
            && received == o.received && lost == o.lost && lossPercent == o.lossPercent && version == o.version
            && channelVersion == o.channelVersion && parseErrors == o.parseErrors && firstDecoded == o.firstDecoded;
    }
};

// Feeds stream to the handler in the blocks that cut ends, from a fresh start
// of the link's channel and of the station's version.
ReceiveRecord receiveInBlocks(CommFixture<>& f, const SharedLinkInterfacePtr& link, const QByteArray& stream, const QList<int>& cuts)
{
    // The cuts must ascend and lie inside the stream. The same link serves hundreds of runs in one
    // test, so whatever a run leaves in the handler, the channel or the station's version has to
    // be put back first, or the records would differ for reasons that have nothing to do with the
    // blocks.
    const uint8_t channel = link->mavlinkChannel();
    f.protocol.resetMetadataForLink(link.get());
    // Starting at MAVLink 1 lets the record show whether the stream's first frame switched the
    // version. Left at 200 by an earlier run, the station would hide a missed switch.
    f.protocol.setVersion(MAVLinkProtocol::mavlink1Version);
    mavlink_reset_channel_status(channel);
    // Read after the reset and subtracted at the end, so the result is right whether or not the
    // reset clears the error count.
    const int parseErrorsBefore = mavlink_get_channel_status(channel)->parse_error;

    ReceiveRecord record;
    // The receiver object of the three connections below. Their lambdas write to the local record,
    // and when context is destroyed on return the connections end with it; otherwise the next run
    // would write into a record that no longer exists.
    QObject context;
    QObject::connect(&f.protocol, &MAVLinkProtocol::messageReceived, &context, [&record](LinkInterface*, const mavlink_message_t& message) {
        record.messages.append(MavlinkTestSupport::messageBytes(message));
    });
    QObject::connect(&f.protocol, &MAVLinkProtocol::mavlinkMessageStatus, &context,
                     [&record](int uasId, uint64_t sent, uint64_t received, uint64_t lost, float percent) {
        // Text makes the five arguments comparable as one value. The percentage is printed with
        // QString's default of six significant digits, so the exact comparison is left to
        // lossPercent.
        record.statusSignals.append(QStringLiteral("%1 %2 %3 %4 %5").arg(uasId).arg(sent).arg(received).arg(lost).arg(double(percent)));
    });
    QObject::connect(&f.protocol, &MAVLinkProtocol::vehicleHeartbeatInfo, &context,
                     [&record](LinkInterface*, int id, int component, int autopilot, int type) {
        record.heartbeats.append(QStringLiteral("%1 %2 %3 %4").arg(id).arg(component).arg(autopilot).arg(type));
    });

    int from = 0;
    // With a stream of 10 bytes and cuts { 3, 7 } the blocks are bytes 0 to 2, 3 to 6 and, after
    // the loop, 7 to 9. An empty list skips the loop and the whole stream goes in as one block.
    for (int cut : cuts) {
        f.protocol.receiveBytes(link.get(), stream.mid(from, cut - from));
        from = cut;
    }
    f.protocol.receiveBytes(link.get(), stream.mid(from));

    record.received       = f.protocol.receivedCount(channel);
    record.lost           = f.protocol.lostCount(channel);
    record.lossPercent    = f.protocol.lossPercent(channel);
    record.version        = f.protocol.getCurrentVersion();
    record.channelVersion = mavlink_get_proto_version(channel);
    // The library keeps this count in eight bits, so it can wrap during a run. From 250 to 4 the
    // int difference is -246, which the cast turns into the right answer, 10.
    record.parseErrors    = uint8_t(mavlink_get_channel_status(channel)->parse_error - parseErrorsBefore);
    record.firstDecoded   = link->decodedFirstMavlinkPacket();
    return record;
}

// A busy, damaged stream: MAVLink 1 and 2 frames (the first one of version
// firstVersion), heartbeats, radio status, signed frames, an id the codec
// does not know, sequence gaps, frames with bad checksums, cut-off frames,
// stray start bytes and noise between frames.
QByteArray damagedStream(int firstVersion)
{
    using namespace MavlinkTestSupport;
    // A fixed seed gives the same stream in every run, so a cut position reported by a failing
    // test can be tried again. Adding, removing or reordering a draw below changes everything
    // after it.
    QRandomGenerator rng(77);
    // The length is given because the literal begins with a zero byte, at which a constructor that
    // measures the string itself would stop.
    QByteArray stream("\x00\x42noise", 7);
    uint8_t seq = 0;
    for (int i = 0; i < 90; i++) {
        FrameSpec s;
        const uint32_t ids[] = { 0, systemTimeId, 30, 33, radioStatusId, 253, 9999, 12915 };
        // Frame 0 is a heartbeat and is left undamaged further down, so it is certain to be the
        // frame that decides the version. 12915 does not fit the single id byte of a MAVLink 1
        // header and is there for MAVLink 2.
        s.msgid   = i == 0 ? 0 : ids[rng.bounded(8)];
        // Ids below 256 go out as MAVLink 1 about one time in three. The id is tested first, so
        // for larger ids no random number is drawn.
        s.version = i == 0 ? firstVersion : (s.msgid < 256 && rng.bounded(3) == 0) ? 1 : 2;
        const mavlink_msg_entry_t* entry = mavlink_get_msg_entry(s.msgid);
        // For the id without an entry there is no CRC extra byte to use, so the frame is built
        // with 0 and an arbitrary 20 bytes of payload.
        s.crcExtra = entry ? entry->crc_extra : 0;
        s.payload  = filledPayload(entry ? entry->max_msg_len : 20, i);
        // Mostly in order, now and then a gap.
        seq = uint8_t(seq + (rng.bounded(6) == 0 ? 2 + rng.bounded(3) : 1));
        // A normal step is 1; about one time in six it is 2, 3 or 4, which leaves 1 to 3 numbers
        // out. The cast wraps 255 to 0, as a sender's counter does.
        s.seq = seq;
        if (s.version == 2 && rng.bounded(6) == 0) {
            s.incompatFlags = MAVLINK_IFLAG_SIGNED;
            // The signature is filler of the right length. What matters here is that the parser
            // has to take these extra bytes as part of the frame when it looks for the next one.
            s.signature     = filledPayload(MAVLINK_SIGNATURE_BLOCK_LEN, i);
        }
        QByteArray frame = buildFrame(s);
        // Five of the sixteen outcomes do damage, the other eleven leave the frame as it is.
        if (i > 0) {
            switch (rng.bounded(16)) {
            case 0: frame[frame.size() - 1] = char(frame.at(frame.size() - 1) ^ 0x5A); break;   // bad checksum
            case 1: frame[frame.size() - 1] = char(MAVLINK_STX); break;                         // bad checksum ending in a start byte
            // The new length is between 0 and one byte less than the full frame, so something is
            // always missing and the frame may vanish altogether. The parser then takes the bytes
            // that follow for the rest of this frame.
            case 2: frame.truncate(int(rng.bounded(frame.size()))); break;                      // cut off
            case 3: stream.append("\x13\x37"); break;                                          // noise
            // Cases 3 and 4 write to the stream before the frame is appended, so these bytes
            // precede an intact frame. After a stray start byte the parser reads the real frame's
            // first bytes as a header and may lose that frame too.
            case 4: stream.append(char(MAVLINK_STX)); break;                                   // stray start byte
            default: break;
            }
        }
        stream.append(frame);
    }
    return stream;
}

} // namespace

// Qt Test runs the private slots as tests in the order declared here. A slot ending in _data fills
// the table for the slot of the same name, which then runs once per row, and init runs before each
// of those runs. A new test has to be declared here to be run at all.
class MAVLinkProtocolTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void heartbeatReachesProtocol();
    void highLatencyAnnouncesGenericVehicle();
    void badChecksumThenGoodFrame();
    void firstFrameSelectsVersion_data();
    void firstFrameSelectsVersion();
    void lossCounting_data();
    void lossCounting();
    void lossPerSender_data();
    void lossPerSender();
    void interleavedComponentsOverLink();
    void forgedSendersGiveWay();
    void reusedChannelStartsWithoutLoss();
    void statusEvery32Messages();
    void blockBoundariesChangeNothing_data();
    void blockBoundariesChangeNothing();
    void logStampsOfBlockNeverGoBack();
    void cloudRelayOnlyFromForwardingPeer();
    void forwardsFramesToForwardingLink();
    void forwardingFollowsTheSetting();
    void settingsLoad_data();
    void settingsLoad();
    void jsonStatusFromVehicle_data();
    void jsonStatusFromVehicle();
    void jsonStatusOnlyToForwardingLink();
    void releasedLinkDropsRestOfBlock();
    void burstTakenInSlicesInOrder();
    void removedLinkDropsOnlyItsQueuedBytes();
    void valueNames_data();
    void valueNames();
};

void MAVLinkProtocolTest::initTestCase()
{
    initCommTestCase("MAVLinkProtocolTest");
    // Signal spies store arguments as QVariant, and the queued or by-name calls look types up by
    // name. Without these two registrations the message and the counter arguments could not be
    // read back from a spy.
    qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
    qRegisterMetaType<uint64_t>("uint64_t");
}

void MAVLinkProtocolTest::init()
{
    // Settings persist between handlers, and settingsLoad stores ids and flags on purpose. Its row
    // "nothing stored" and the tests that rely on default settings would depend on the order of
    // the tests without this.
    clearSettings();
}

void MAVLinkProtocolTest::heartbeatReachesProtocol()
{
    CommFixture<> f;
    SharedLinkInterfacePtr link = f.connectLink(f.udpConfiguration(QStringLiteral("udp")));
    QVERIFY(link);

    // The spies are attached before the vehicle sends, since a spy records nothing from before it
    // existed.
    QSignalSpy heartbeats(&f.protocol, &MAVLinkProtocol::vehicleHeartbeatInfo);
    QSignalSpy messages(&f.protocol, &MAVLinkProtocol::messageReceived);

    SimulatedVehicle vehicle(7, 1);
    vehicle.setAutopilot(12);
    vehicle.setVehicleType(2);
    QVERIFY(vehicle.bind());
    // The station is the link's UDP port, known once the link is connected, so this has to follow
    // connectLink.
    vehicle.setStation(f.boundPort(link));
    vehicle.startHeartbeats(20);

    // Heartbeats keep coming from the timer, so the count may be above one by the time it is read;
    // the checks use the first one and ask for at least one.
    QTRY_VERIFY(heartbeats.count() >= 1);
    const QList<QVariant> args = heartbeats.first();
    QCOMPARE(args[0].value<LinkInterface*>(), link.get());
    QCOMPARE(args[1].toInt(), 7);
    QCOMPARE(args[2].toInt(), 1);
    QCOMPARE(args[3].toInt(), 12);
    QCOMPARE(args[4].toInt(), 2);
    QVERIFY(messages.count() >= 1);
    const mavlink_message_t message = messages.first()[1].value<mavlink_message_t>();
    QCOMPARE(int(message.msgid), 0);
    QCOMPARE(int(message.sysid), 7);
    QVERIFY(link->decodedFirstMavlinkPacket());
}

void MAVLinkProtocolTest::highLatencyAnnouncesGenericVehicle()
{
    CommFixture<> f;
    SharedLinkInterfacePtr link = f.connectLink(f.udpConfiguration(QStringLiteral("udp")));
    QVERIFY(link);
    QSignalSpy heartbeats(&f.protocol, &MAVLinkProtocol::vehicleHeartbeatInfo);

    SimulatedVehicle vehicle(3, 1);
    QVERIFY(vehicle.bind());
    vehicle.setStation(f.boundPort(link));
    QVERIFY(vehicle.send(vehicle.frame(highLatencyId, QByteArray(40, '\x01'))));

    // One frame was sent, so the count must be exactly one. Its payload is filled with ones, so
    // the zeros expected for autopilot and type below cannot have been read from it.
    QTRY_COMPARE(heartbeats.count(), 1);
    QCOMPARE(heartbeats.first()[1].toInt(), 3);
    QCOMPARE(heartbeats.first()[3].toInt(), 0);
    QCOMPARE(heartbeats.first()[4].toInt(), 0);
}

void MAVLinkProtocolTest::badChecksumThenGoodFrame()
{
    CommFixture<> f;
    SharedLinkInterfacePtr link = f.connectLink(f.udpConfiguration(QStringLiteral("udp")));
    QVERIFY(link);
    QSignalSpy messages(&f.protocol, &MAVLinkProtocol::messageReceived);

    SimulatedVehicle vehicle;
    QVERIFY(vehicle.bind());
    vehicle.setStation(f.boundPort(link));

    QByteArray bad = vehicle.heartbeatFrame();
    // An XOR with a value other than zero changes the byte whatever it was, so the checksum at the
    // end of the frame is sure to be wrong.
    bad[bad.size() - 1] = static_cast<char>(bad.at(bad.size() - 1) ^ 0x5A);
    const QByteArray good = vehicle.frame(systemTimeId, QByteArray(12, '\x07'));
    // Both frames travel in one datagram, so the parser has to find its way back to the start of
    // the good frame within the same block.
    QVERIFY(vehicle.send(bad + good));

    QTRY_COMPARE(messages.count(), 1);
    // The count reaches 1 with the good frame; the pause gives a wrongly accepted second message
    // time to show up before the count is read again.
    QTest::qWait(50);
    QCOMPARE(messages.count(), 1);
    QCOMPARE(int(messages.first()[1].value<mavlink_message_t>().msgid), int(systemTimeId));
    QVERIFY(mavlink_get_channel_status(link->mavlinkChannel())->parse_error >= 1);
}

void MAVLinkProtocolTest::firstFrameSelectsVersion_data()
{
    QTest::addColumn<int>("firstFrameVersion");
    QTest::addColumn<unsigned>("expectedVersion");
    QTest::addColumn<unsigned>("expectedChannelVersion");

    // The last two columns tell the same version in the handler's notation, 100 or 200, and in
    // that of a channel, 1 or 2.
    QTest::newRow("MAVLink 1 keeps MAVLink 1") << 1 << 100u << 1u;
    QTest::newRow("MAVLink 2 switches every link") << 2 << 200u << 2u;
}

void MAVLinkProtocolTest::firstFrameSelectsVersion()
{
    QFETCH(int, firstFrameVersion);
    QFETCH(unsigned, expectedVersion);
    QFETCH(unsigned, expectedChannelVersion);

    CommFixture<> f;
    SharedLinkInterfacePtr link = f.connectLink(f.udpConfiguration(QStringLiteral("vehicle")));
    // This link receives nothing. It shows that the version switch reaches links other than the
    // one the frame came from.
    SharedLinkInterfacePtr other = f.connectLink(f.udpConfiguration(QStringLiteral("other")));
    QVERIFY(link && other);
    // Both checks fix the starting point at MAVLink 1; the row that expects 200 would prove
    // nothing if the station began there.
    QCOMPARE(f.protocol.getCurrentVersion(), 100u);
    QCOMPARE(mavlink_get_proto_version(link->mavlinkChannel()), 1u);

    QSignalSpy messages(&f.protocol, &MAVLinkProtocol::messageReceived);
    SimulatedVehicle vehicle;
    QVERIFY(vehicle.bind());
    vehicle.setStation(f.boundPort(link));
    vehicle.setMavlinkVersion(firstFrameVersion);
    QVERIFY(vehicle.sendHeartbeat());
    QTRY_COMPARE(messages.count(), 1);

    QCOMPARE(f.protocol.getCurrentVersion(), expectedVersion);
    QCOMPARE(mavlink_get_proto_version(link->mavlinkChannel()), expectedChannelVersion);
    QCOMPARE(mavlink_get_proto_version(other->mavlinkChannel()), expectedChannelVersion);

    if (firstFrameVersion == 1) {
        // Only a link's first frame decides: a later MAVLink 2 frame changes nothing.
        vehicle.setMavlinkVersion(2);
        QVERIFY(vehicle.sendHeartbeat());
        QTRY_COMPARE(messages.count(), 2);
        QCOMPARE(f.protocol.getCurrentVersion(), 100u);
        QCOMPARE(mavlink_get_proto_version(link->mavlinkChannel()), 1u);
    }
}

// The percentages follow from lost / (lost + counted). For 250, 251, 253 one number is missing
// beside three counted frames, so 1 of 4 slots is lost, 25 percent.
void MAVLinkProtocolTest::lossCounting_data()
{
    QTest::addColumn<QList<int>>("sequences");
    QTest::addColumn<int>("expectedLost");
    QTest::addColumn<float>("expectedPercent");

    // A fresh channel counts only the slots seen since its reset.
    QTest::newRow("fresh channel, first at 5") << QList<int>{ 5 } << 0 << 0.0f;
    QTest::newRow("fresh channel, first at 200") << QList<int>{ 200, 201 } << 0 << 0.0f;
    QTest::newRow("one missing") << QList<int>{ 250, 251, 253 } << 1 << 25.0f;
    QTest::newRow("wrap without gap") << QList<int>{ 254, 255, 0 } << 0 << 0.0f;
    QTest::newRow("wrap with gap") << QList<int>{ 253, 254, 0 } << 1 << 25.0f;
    // Steps are read forwards modulo 256, so from 0 to 255 the numbers 1 to 254 are missing. With
    // the two frames counted that is 254 of 256 slots.
    QTest::newRow("backwards is a long gap") << QList<int>{ 0, 255 } << 254 << float(100.0 - 2 * 100.0 / 256);
    // The entry between 10 and 12 stays out of the window, so 11 is missing and 1 of 3 slots is
    // lost. Were its number 40 counted, the gap would run from 10 to 40 and then round to 12.
    QTest::newRow("radio status not counted") << QList<int>{ 10, -40, 12 } << 1 << float(100.0 - 2 * 100.0 / 3);
    QTest::newRow("heartbeat not counted") << QList<int>{ 10, 1040, 12 } << 1 << float(100.0 - 2 * 100.0 / 3);
}

void MAVLinkProtocolTest::lossCounting()
{
    QFETCH(QList<int>, sequences);
    QFETCH(int, expectedLost);
    QFETCH(float, expectedPercent);

    CommFixture<> f;
    SharedLinkInterfacePtr link = f.connectLink(f.udpConfiguration(QStringLiteral("udp")));
    QVERIFY(link);
    QSignalSpy messages(&f.protocol, &MAVLinkProtocol::messageReceived);

    SimulatedVehicle vehicle;
    QVERIFY(vehicle.bind());
    vehicle.setStation(f.boundPort(link));

    // A negative entry is a RADIO_STATUS with that sequence number negated,
    // an entry from 1000 a HEARTBEAT with the sequence number plus 1000: both
    // carry a sequence number that must not enter the window.
    for (int sequence : sequences) {
        if (sequence >= 1000) {
            vehicle.setNextSequence(static_cast<uint8_t>(sequence - 1000));
            QVERIFY(vehicle.sendHeartbeat());
            continue;
        }
        // The number has to be set before the frame is built, because building it is what uses the
        // number up.
        vehicle.setNextSequence(static_cast<uint8_t>(qAbs(sequence)));
        const QByteArray frame = sequence < 0 ? vehicle.frame(radioStatusId, QByteArray(9, '\x01'))
                                              : vehicle.frame(systemTimeId, QByteArray(12, '\x01'));
        QVERIFY(vehicle.send(frame));
    }
    QTRY_COMPARE(messages.count(), sequences.count());

    const uint8_t channel = link->mavlinkChannel();
    QCOMPARE(f.protocol.lostCount(channel), uint64_t(expectedLost));
    // The received count takes in every decoded message, radio status and heartbeats too, although
    // those do not enter the loss window here.
    QCOMPARE(f.protocol.receivedCount(channel), uint64_t(sequences.count()));
    // The expected percentages include thirds, which a float cannot hold exactly, hence the
    // tolerance. The message prints the value that was found.
    QVERIFY2(qAbs(f.protocol.lossPercent(channel) - expectedPercent) < 0.001f,
             qPrintable(QString::number(f.protocol.lossPercent(channel))));
}

void MAVLinkProtocolTest::lossPerSender_data()
{
    // Frames as "component:sequence" of system 1, or "system.component:sequence";
    // "h" before one makes it a HEARTBEAT.
    QTest::addColumn<QString>("frames");
    QTest::addColumn<int>("expectedLost");
    QTest::addColumn<float>("expectedPercent");

    // Counted as one sequence, the jumps between 10 and 200 would look like heavy loss. No loss is
    // expected because system and component together have a sequence of their own.
    QTest::newRow("two components interleaved")
        << "1:10 154:200 1:11 154:201 1:12 154:202 1:13" << 0 << 0.0f;
    QTest::newRow("three components interleaved across their wraps")
        << "1:254 154:7 100:255 1:255 154:8 100:0 1:0 154:9 100:1 1:1" << 0 << 0.0f;
    // Component 154 skips 4. Seven frames counted and one lost make 1 of 8 slots, 12.5 percent.
    QTest::newRow("one gap in one of three components")
        << "1:10 154:3 100:50 1:11 154:5 100:51 1:12" << 1 << 12.5f;
    // Component 1 goes from 254 to 1, so 255 and 0 are missing: 2 of 6 slots, with the four frames
    // that arrived.
    QTest::newRow("gap across one component's wrap")
        << "1:254 154:0 1:1 154:1" << 2 << float(100.0 - 4 * 100.0 / 6);
    QTest::newRow("two systems with the same component id")
        << "1.1:5 2.1:100 1.1:6 2.1:101 3.1:0 2.1:102" << 0 << 0.0f;
    // Heartbeat 11 fits exactly between 10 and 12 and fills the gap. Heartbeat 0 of component 154
    // comes before that sender has a counted frame, so the 5 after it starts the sequence and is
    // no gap.
    QTest::newRow("heartbeats in turn between frames, one before a component's first frame")
        << "1:10 h1:11 1:12 h154:0 154:5 h154:6 154:7 h1:13" << 0 << 0.0f;
    // A heartbeat right after a lost frame arrives out of turn: only the
    // lost frame is missing when the next frame comes.
    QTest::newRow("one frame lost just before the sender's heartbeat")
        << "1:10 1:11 h1:13 1:14" << 1 << 20.0f;
    // Between 10 and 15 the numbers 11, 12 and 14 are missing, while the heartbeat accounts for
    // 13. Three counted and three lost give 50 percent.
    QTest::newRow("two frames lost before a heartbeat, one after it")
        << "1:10 h1:13 1:15" << 3 << float(100.0 - 3 * 100.0 / 6);
    // A heartbeat numbered apart from the rest stays out of the count.
    QTest::newRow("heartbeat numbered apart")
        << "1:10 h1:200 1:11 h1:201 1:12" << 0 << 0.0f;
    // A heartbeat held aside counts at most once, at the sender's next
    // counted frame: its number is forgotten then, so the same number a lap
    // of frames later is a loss like any other.
    QTest::newRow("held heartbeat forgotten at the next frame")
        << "1:10 h1:200 1:11 1:199 1:201" << 188 << float(100.0 - 4 * 100.0 / 192);
    // After 251 the numbers 252 to 255 and 0 are missing, then 2, six in all against four counted
    // frames: 6 of 10 slots. Had heartbeat 2 still been remembered, the last gap would be filled
    // and the count would be 5.
    QTest::newRow("held heartbeat forgotten across the wrap")
        << "1:250 h1:2 1:251 1:1 1:3" << 6 << 60.0f;
    // Heartbeat 255 leaves just 254 missing up to 0. From 0 to 254 another 253 are missing, and
    // from 254 to 1 the numbers 255 and 0, since the heartbeat has been used: 1 + 253 + 2 = 256.
    // Five frames were counted, which makes 261 slots.
    QTest::newRow("held heartbeat that filled a gap forgotten, across the wrap")
        << "1:253 h1:255 1:0 1:254 1:1" << 256 << float(100.0 - 5 * 100.0 / 261);
    // Receiving 5 a second time must not be read as a gap of a full lap; the sequence goes on with
    // 6 as if the repeat had not come.
    QTest::newRow("a frame repeated")
        << "1:5 154:9 1:5 1:6 154:10" << 0 << 0.0f;
    // A sender that starts its numbers over cannot be told from one whose
    // frames were lost for nearly a lap: only its own numbers show it.
    QTest::newRow("a restarted component counts for itself alone")
        << "1:120 154:40 154:0 1:121" << 215 << float(100.0 - 4 * 100.0 / 219);
}

void MAVLinkProtocolTest::lossPerSender()
{
    QFETCH(QString, frames);
    QFETCH(int, expectedLost);
    QFETCH(float, expectedPercent);

    CommFixture<> f;
    SharedLinkInterfacePtr link = f.connectLink(f.udpConfiguration(QStringLiteral("udp")));
    QVERIFY(link);
    QSignalSpy messages(&f.protocol, &MAVLinkProtocol::messageReceived);

    // The groups are the heartbeat mark, the optional system id, the component id and the sequence
    // number. In "2.1:100" they are empty, 2, 1 and 100; without a system id group 2 is empty and
    // system 1 is used.
    static const QRegularExpression framePattern(QStringLiteral("^(h?)(?:(\\d+)\\.)?(\\d+):(\\d+)$"));
    const QStringList entries = frames.split(QLatin1Char(' '));
    for (const QString& entry : entries) {
        const QRegularExpressionMatch match = framePattern.match(entry);
        QVERIFY2(match.hasMatch(), qPrintable(entry));
        const bool heartbeat = !match.captured(1).isEmpty();
        const uint8_t systemId = match.captured(2).isEmpty() ? 1 : uint8_t(match.captured(2).toInt());
        // The frames bypass the socket and are handled inside this call, so the counters can be
        // read right after the loop without waiting, and the order of the frames is exactly that
        // of the row.
        f.protocol.receiveBytes(link.get(), SimulatedVehicle::buildFrame(2, uint8_t(match.captured(4).toInt()), systemId,
                                                                          uint8_t(match.captured(3).toInt()),
                                                                          heartbeat ? 0 : systemTimeId,
                                                                          QByteArray(heartbeat ? 9 : 12, '\x01')));
    }
    QCOMPARE(messages.count(), entries.count());

    const uint8_t channel = link->mavlinkChannel();
    QCOMPARE(f.protocol.receivedCount(channel), uint64_t(entries.count()));
    QCOMPARE(f.protocol.lostCount(channel), uint64_t(expectedLost));
    QVERIFY2(qAbs(f.protocol.lossPercent(channel) - expectedPercent) < 0.001f,
             qPrintable(QString::number(f.protocol.lossPercent(channel))));
}

void MAVLinkProtocolTest::interleavedComponentsOverLink()
{
    CommFixture<> f;
    SharedLinkInterfacePtr link = f.connectLink(f.udpConfiguration(QStringLiteral("udp")));
    QVERIFY(link);
    const uint8_t channel = link->mavlinkChannel();
    QSignalSpy messages(&f.protocol, &MAVLinkProtocol::messageReceived);
    QSignalSpy status(&f.protocol, &MAVLinkProtocol::mavlinkMessageStatus);

    // The autopilot with its camera and gimbal on one link, each numbering
    // its own frames, in a random interleaving, heartbeats among them.
    SimulatedVehicle vehicle(1, 1);
    QVERIFY(vehicle.bind());
    vehicle.setStation(f.boundPort(link));
    const uint8_t components[] = { 1, 100, 154 };
    QRandomGenerator rng(11);
    // A few datagrams at a time: a loopback socket's buffer holds only so many.
    int sent = 0;
    // Returns false on failure instead of using QVERIFY, whose plain return does not fit a
    // function with a result. The count in sent runs on from one call to the next, so the second
    // call waits for totals beyond 600.
    auto sendFrames = [&](int count) {
        for (int i = 0; i < count; i++) {
            const uint8_t component = components[rng.bounded(3)];
            const QByteArray frame = component == 1 ? (i % 50 == 0 ? vehicle.heartbeatFrame() : vehicle.frame(systemTimeId, QByteArray(12, '\x01')))
                                                    : vehicle.componentFrame(component, systemTimeId, QByteArray(12, '\x02'));
            if (!vehicle.send(frame)) {
                return false;
            }
            sent++;
            // After each 50 frames sending stops until the handler has seen them all. Without that
            // pause datagrams could be dropped at the socket and the test would report a loss that
            // has nothing to do with counting.
            if (sent % 50 == 0 && !QTest::qWaitFor([&]() { return messages.count() == sent; }, kVntWaitMs)) {
                return false;
            }
        }
        return true;
    };
    QVERIFY(sendFrames(600));
    QTRY_COMPARE(messages.count(), 600);
    QCOMPARE(f.protocol.lostCount(channel), uint64_t(0));
    QCOMPARE(f.protocol.lossPercent(channel), 0.0f);
    QVERIFY(!status.isEmpty());
    // A loss reported for a moment and corrected later would escape the final counters, so each
    // status signal sent along the way is checked as well.
    for (const QList<QVariant>& args : qAsConst(status)) {
        QCOMPARE(args[3].value<uint64_t>(), uint64_t(0));
        QCOMPARE(args[4].toFloat(), 0.0f);
    }

    // One camera frame lost on the way: counted once, however the others go on.
    vehicle.componentFrame(100, systemTimeId, QByteArray(12, '\x02'));
    // The frame built just above is not sent, but building it used up the camera's next number.
    // The gap comes to light when the camera's following frame arrives.
    QVERIFY(sendFrames(250));
    QTRY_COMPARE(messages.count(), 850);
    QCOMPARE(f.protocol.lostCount(channel), uint64_t(1));
    // The percentage looks at a window of the last 300 slots, not at everything since the start: 1
    // of 300 is about 0.33 percent, where 1 of 851 would be about 0.12. The 250 frames sent after
    // the loss are too few to push it out of the window.
    QVERIFY2(qAbs(f.protocol.lossPercent(channel) - 100.0f / 300) < 0.001f, qPrintable(QString::number(f.protocol.lossPercent(channel))));
}

void MAVLinkProtocolTest::forgedSendersGiveWay()
{
    // A flood of forged ids among a real sender's frames: the real sender,
    // heard all the time, keeps its place and its gaps are still counted.
    VntLinkLossCounter counter;
    uint8_t sequence = 0;
    int forged = 0;
    for (int round = 0; round < 2000; round++) {
        // The real sender's number wraps after 255 several times during the 2000 rounds, which
        // must not count as loss. The number skipped in round 1000 is noticed with the frame of
        // round 1001.
        counter.note(1, 1, sequence++);
        if (round == 1000) {
            sequence++;   // one frame of the real sender lost
        }
        for (int i = 0; i < 3; i++, forged++) {
            // The 6000 forged frames have 6000 different sender ids: components 0 to 249 under
            // systems 2 to 25. None is system 1, and since each id is heard just once, none of
            // them can have a gap.
            counter.note(uint8_t(2 + forged / 250), uint8_t(forged % 250), uint8_t(forged));
        }
        // Checked in every round, because the table must stay within its limit during the flood
        // and not just at the end.
        QVERIFY(counter.senderCount() <= VntLinkLossCounter::maxSenders);
    }
    QCOMPARE(counter.senderCount(), VntLinkLossCounter::maxSenders);
    QCOMPARE(counter.lost(), uint64_t(1));

    // Once the flood is over, a sender that lost its place starts over without loss.
    counter.note(2, 0, 77);
    // Sender 2, 0 was the first forged one, with number 0. If its place had been kept, the step to
    // 77 would add 76 lost frames; it has given way, so 77 is a first frame.
    QCOMPARE(counter.lost(), uint64_t(1));
    counter.reset();
    QCOMPARE(counter.senderCount(), 0);
    QCOMPARE(counter.lossPercent(), 0.0f);
}

void MAVLinkProtocolTest::reusedChannelStartsWithoutLoss()
{
    CommFixture<> f;
    SharedLinkConfigurationPtr config = f.udpConfiguration(QStringLiteral("udp"));
    SharedLinkInterfacePtr first = f.connectLink(config);
    QVERIFY(first);
    const uint8_t channel = first->mavlinkChannel();
    QSignalSpy messages(&f.protocol, &MAVLinkProtocol::messageReceived);

    SimulatedVehicle vehicle;
    QVERIFY(vehicle.bind());
    vehicle.setStation(f.boundPort(first));
    vehicle.setNextSequence(0);
    QVERIFY(vehicle.send(vehicle.frame(systemTimeId, QByteArray(12, '\x01'))));
    vehicle.setNextSequence(100);
    QVERIFY(vehicle.send(vehicle.frame(systemTimeId, QByteArray(12, '\x01'))));
    QTRY_COMPARE(messages.count(), 2);
    // From 0 to 100 there are 99 numbers missing, 99 of 101 slots or about 98 percent. This gives
    // the channel a history that would be hard to miss if it carried over.
    QVERIFY(f.protocol.lossPercent(channel) > 90.0f);

    first->disconnect();
    // The test's own reference has to go as well, so that nothing here keeps the old link alive
    // when the next one asks for a channel.
    first.reset();

    // The next link gets the same channel and none of the old link's history.
    SharedLinkInterfacePtr second = f.connectLink(config);
    QVERIFY(second);
    QCOMPARE(second->mavlinkChannel(), channel);
    // Read before the new link has received anything, so it tests the reset itself. The frame that
    // follows then tests that the old sequence is forgotten.
    QCOMPARE(f.protocol.lossPercent(channel), 0.0f);
    vehicle.setStation(f.boundPort(second));
    // With the last number 100 still remembered, 37 would look like a gap of 192 frames across the
    // wrap.
    vehicle.setNextSequence(37);
    QVERIFY(vehicle.send(vehicle.frame(systemTimeId, QByteArray(12, '\x01'))));
    QTRY_COMPARE(messages.count(), 3);
    QCOMPARE(f.protocol.lossPercent(channel), 0.0f);
    QCOMPARE(f.protocol.lostCount(channel), uint64_t(0));
}

void MAVLinkProtocolTest::statusEvery32Messages()
{
    CommFixture<> f;
    SharedLinkInterfacePtr link = f.connectLink(f.udpConfiguration(QStringLiteral("udp")));
    QVERIFY(link);
    QSignalSpy status(&f.protocol, &MAVLinkProtocol::mavlinkMessageStatus);
    QSignalSpy messages(&f.protocol, &MAVLinkProtocol::messageReceived);

    SimulatedVehicle vehicle(9, 1);
    QVERIFY(vehicle.bind());
    vehicle.setStation(f.boundPort(link));
    for (int i = 0; i < 31; i++) {
        QVERIFY(vehicle.send(vehicle.frame(systemTimeId, QByteArray(12, '\x01'))));
    }
    QTRY_COMPARE(messages.count(), 31);
    // The status goes out with message 32 and not before; the same message also brings the
    // received count in the signal to 32.
    QCOMPARE(status.count(), 0);
    QVERIFY(vehicle.send(vehicle.frame(systemTimeId, QByteArray(12, '\x01'))));
    QTRY_COMPARE(status.count(), 1);
    QCOMPARE(status.first()[0].toInt(), 9);
    QCOMPARE(status.first()[1].value<uint64_t>(), uint64_t(0));
    QCOMPARE(status.first()[2].value<uint64_t>(), uint64_t(32));
}

void MAVLinkProtocolTest::blockBoundariesChangeNothing_data()
{
    QTest::addColumn<int>("firstVersion");
    QTest::addColumn<unsigned>("expectedVersion");

    QTest::newRow("first frame MAVLink 1") << 1 << 100u;
    QTest::newRow("first frame MAVLink 2") << 2 << 200u;
}

void MAVLinkProtocolTest::blockBoundariesChangeNothing()
{
    QFETCH(int, firstVersion);
    QFETCH(unsigned, expectedVersion);

    CommFixture<> f;
    SharedLinkInterfacePtr link = f.connectLink(f.udpConfiguration(QStringLiteral("udp")));
    QVERIFY(link);
    const QByteArray stream = damagedStream(firstVersion);

    // One byte per block: the handler sees exactly what the byte-wise parser sees.
    QList<int> everyByte;
    for (int i = 1; i < stream.size(); i++) {
        everyByte.append(i);
    }
    // The cuts at each position from 1 to the last byte give blocks of one byte. This record is
    // the measure for the other ways of cutting the same stream.
    const ReceiveRecord reference = receiveInBlocks(f, link, stream, everyByte);

    constexpr uint8_t spareChannel = MAVLINK_COMM_15;
    // The comparison parser works on a channel apart from the link's, so that neither run disturbs
    // the half-read frame of the other. It must start clean for the same reason.
    MavlinkTestSupport::resetChannel(spareChannel);
    const QVector<mavlink_message_t> parsed = MavlinkTestSupport::parseBytes(spareChannel, stream);
    QCOMPARE(reference.messages.size(), parsed.size());
    for (int i = 0; i < parsed.size(); i++) {
        QCOMPARE(reference.messages[i], MavlinkTestSupport::messageBytes(parsed[i]));
    }
    // These checks concern the test stream itself. If it held few messages, no gaps or no damage,
    // the records could agree without the difficult paths having been taken.
    QVERIFY2(reference.messages.size() > 40, qPrintable(QString::number(reference.messages.size())));
    QVERIFY(reference.lost > 0);
    QVERIFY(reference.parseErrors > 0);
    QVERIFY(!reference.statusSignals.isEmpty());
    QVERIFY(!reference.heartbeats.isEmpty());
    QCOMPARE(reference.version, expectedVersion);
    // 100 becomes 1 and 200 becomes 2, the notation of the channel.
    QCOMPARE(reference.channelVersion, expectedVersion / 100);
    QVERIFY(reference.firstDecoded);

    // The whole stream in one block, cut once at every byte, and in random blocks.
    QCOMPARE(receiveInBlocks(f, link, stream, {}), reference);
    for (int cut = 1; cut < stream.size(); cut++) {
        // Compared by hand rather than with QCOMPARE, so that the failure names the byte at which
        // the cut made a difference.
        if (!(receiveInBlocks(f, link, stream, { cut }) == reference)) {
            QFAIL(qPrintable(QStringLiteral("cut at byte %1 of %2").arg(cut).arg(stream.size())));
        }
    }
    QRandomGenerator rng(5);
    for (int round = 0; round < 50; round++) {
        QList<int> cuts;
        // Block sizes are drawn from 1 to 300 bytes, so a block may end inside a frame or hold
        // several of them.
        for (int at = 1 + int(rng.bounded(300)); at < stream.size(); at += 1 + int(rng.bounded(300))) {
            cuts.append(at);
        }
        QCOMPARE(receiveInBlocks(f, link, stream, cuts), reference);
    }
}

void MAVLinkProtocolTest::logStampsOfBlockNeverGoBack()
{
    // This vehicle is not bound to a socket. It only builds the frames, whose exact bytes are
    // looked for in the log later.
    SimulatedVehicle vehicle;
    const QByteArray first  = vehicle.frame(systemTimeId, QByteArray(12, '\x01'));
    const QByteArray second = vehicle.frame(systemTimeId, QByteArray(12, '\x02'));
    const QByteArray third  = vehicle.frame(systemTimeId, QByteArray(12, '\x03'));
    const QByteArray sent("sent block");
    QString logFileName;
    quint64 arrived = 0;
    {
        // The fixture has a scope of its own, so the handler is gone and finished with the log
        // before the file is opened for reading.
        CommFixture<> f;
        SharedLinkInterfacePtr link = f.connectLink(f.udpConfiguration(QStringLiteral("udp")));
        QVERIFY(link);
        // After this heartbeat the handler has a log file. The heartbeat is not among the records
        // expected below, which have to account for the file to its last byte.
        f.protocol.receiveBytes(link.get(), vehicle.heartbeatFrame());
        logFileName = f.protocol.temporaryLogFileName();
        QVERIFY(!logFileName.isEmpty());

        // The receiver of the first frame takes its time, then sends.
        int handled = 0;
        QObject context;
        connect(&f.protocol, &MAVLinkProtocol::messageReceived, &context, [&](LinkInterface* received, const mavlink_message_t&) {
            // Only the first message does this, so the sent block falls between the first and
            // second frame of a block that is still being handled.
            if (handled++ == 0) {
                QThread::msleep(5);
                f.protocol.logSentBytes(received, sent);
            }
        });
        // Log stamps count microseconds since the epoch, hence the factor 1000. The clock used
        // here moves in steps of a millisecond, which is why the check below allows 1000 more.
        arrived = quint64(QDateTime::currentMSecsSinceEpoch()) * 1000;
        f.protocol.receiveBytes(link.get(), first + second + third);
        QCOMPARE(handled, 3);
    }

    QFile log(logFileName);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray content = log.readAll();
    log.close();
    QFile::remove(logFileName);

    // The first frame, the sent block, then the rest of the received block.
    const QList<QByteArray> records{ first, sent, second, third };
    QList<quint64> stamps;
    int at = 0;
    for (const QByteArray& record : records) {
        // A record is an 8-byte big-endian stamp followed by the raw bytes, without a length. The
        // reader must know each record's size, and the bounds check keeps a short file from being
        // read past its end.
        QVERIFY(at + 8 + record.size() <= content.size());
        stamps.append(qFromBigEndian<quint64>(reinterpret_cast<const uchar*>(content.constData()) + at));
        QCOMPARE(content.mid(at + 8, record.size()), record);
        at += 8 + record.size();
    }
    QCOMPARE(at, content.size());
    // The block is stamped with its arrival; frames handled after the sent block not before it.
    QVERIFY(stamps[0] <= arrived + 1000);
    // The pause of 5 ms is 5000 in the log's unit. The second and third frame arrived with the
    // first, at T, but are written after the sent block of T + 5000 or later, so they take that
    // block's stamp and the log does not step backwards.
    QVERIFY(stamps[1] >= stamps[0] + 5000);
    QCOMPARE(stamps[2], stamps[1]);
    QCOMPARE(stamps[3], stamps[1]);
}

void MAVLinkProtocolTest::cloudRelayOnlyFromForwardingPeer()
{
    SimulatedVehicle cloud, stranger, vehicle;
    QVERIFY(cloud.bind() && stranger.bind() && vehicle.bind());

    CommFixture<ActiveVehicleProtocol> f;
    f.settings.app()->cloudToVehicle()->setRawValue(true);
    // The vehicle link knows its vehicle as a target.
    SharedLinkConfigurationPtr vehicleConfig = f.udpConfiguration(QStringLiteral("vehicle"));
    qobject_cast<UDPConfiguration*>(vehicleConfig.get())->addHost(QStringLiteral("127.0.0.1"), vehicle.localPort());
    SharedLinkInterfacePtr vehicleLink = f.connectLink(vehicleConfig);
    // The forwarding link targets the cloud peer.
    SharedLinkConfigurationPtr forwardConfig = f.udpConfiguration(QString::fromLatin1(LinkManager::forwardingLinkName));
    forwardConfig->setDynamic(true);
    qobject_cast<UDPConfiguration*>(forwardConfig.get())->addHost(QStringLiteral("127.0.0.1"), cloud.localPort());
    SharedLinkInterfacePtr forwardLink = f.connectLink(forwardConfig);
    QVERIFY(vehicleLink && forwardLink);
    QCOMPARE(f.linkManager.forwardingLink(), forwardLink);
    // Setting up the forwarding link selects MAVLink 2.
    QCOMPARE(f.protocol.getCurrentVersion(), 200u);

    // Both peers send to the same port of the forwarding link. All that sets them apart is the
    // address they send from, which for the cloud is the link's configured target.
    cloud.setStation(f.boundPort(forwardLink));
    stranger.setStation(f.boundPort(forwardLink));

    QVERIFY(stranger.send("from stranger"));
    // That nothing arrives can be shown only by giving it time to arrive. The stranger goes first,
    // so the vehicle's list is still empty and one relayed datagram would be noticed.
    QTest::qWait(100);
    QVERIFY(vehicle.receivedDatagrams().isEmpty());

    QVERIFY(cloud.send("from cloud"));
    QTRY_COMPARE(vehicle.receivedDatagrams().count(), 1);
    QCOMPARE(vehicle.receivedDatagrams().first(), QByteArray("from cloud"));

    // Nothing is relayed without an active vehicle, nor with the setting off.
    f.protocol.vehicleActive = false;
    QVERIFY(cloud.send("no vehicle"));
    // The wait has to come before the flag is set back. Otherwise the datagram might be handled
    // only after the vehicle counts as active again, and would be relayed.
    QTest::qWait(100);
    f.protocol.vehicleActive = true;
    f.settings.app()->cloudToVehicle()->setRawValue(false);
    QVERIFY(cloud.send("setting off"));
    QTest::qWait(100);
    // Still the one datagram from before: neither of the last two was passed on.
    QCOMPARE(vehicle.receivedDatagrams().count(), 1);
}

void MAVLinkProtocolTest::forwardsFramesToForwardingLink()
{
    SimulatedVehicle cloud, vehicle(4, 1);
    QVERIFY(cloud.bind() && vehicle.bind());

    CommFixture<> f;
    f.settings.app()->forwardMavlink()->setRawValue(true);
    SharedLinkInterfacePtr vehicleLink = f.connectLink(f.udpConfiguration(QStringLiteral("vehicle")));
    SharedLinkConfigurationPtr forwardConfig = f.udpConfiguration(QString::fromLatin1(LinkManager::forwardingLinkName));
    qobject_cast<UDPConfiguration*>(forwardConfig.get())->addHost(QStringLiteral("127.0.0.1"), cloud.localPort());
    SharedLinkInterfacePtr forwardLink = f.connectLink(forwardConfig);
    QVERIFY(vehicleLink && forwardLink);

    vehicle.setStation(f.boundPort(vehicleLink));
    const QByteArray heartbeat = vehicle.heartbeatFrame();
    QVERIFY(vehicle.send(heartbeat));

    QTRY_COMPARE(cloud.receivedMessages().count(), 1);
    // Forwarding passes on the frame byte for byte, with the sender's own sequence number and
    // checksum, and not a newly packed message.
    QCOMPARE(cloud.receivedDatagrams().first(), heartbeat);
}

void MAVLinkProtocolTest::forwardingFollowsTheSetting()
{
    SimulatedVehicle cloud, vehicle(4, 1);
    QVERIFY(cloud.bind());

    CommFixture<> f;
    SharedLinkInterfacePtr vehicleLink = f.connectLink(f.udpConfiguration(QStringLiteral("vehicle")));
    SharedLinkConfigurationPtr forwardConfig = f.udpConfiguration(QString::fromLatin1(LinkManager::forwardingLinkName));
    qobject_cast<UDPConfiguration*>(forwardConfig.get())->addHost(QStringLiteral("127.0.0.1"), cloud.localPort());
    SharedLinkInterfacePtr forwardLink = f.connectLink(forwardConfig);
    QVERIFY(vehicleLink && forwardLink);

    // Distinct ATTITUDE frames, handed to the handler one at a time while the
    // setting changes; the forwarding link sends them in order, so the last
    // one on the cloud's side tells that every earlier one would be there.
    QList<QByteArray> frames;
    for (char i = 1; i <= 5; i++) {
        // The payload byte differs from frame to frame, so that the cloud's list tells which of
        // the five came through.
        frames.append(vehicle.frame(30, QByteArray(28, i)));
    }
    Fact* forward = f.settings.app()->forwardMavlink();
    QCOMPARE(forward->rawValue().toBool(), false);
    f.protocol.receiveBytes(vehicleLink.get(), frames[0]);   // off by default
    forward->setRawValue(true);
    f.protocol.receiveBytes(vehicleLink.get(), frames[1]);   // turned on
    forward->setRawValue(false);
    f.protocol.receiveBytes(vehicleLink.get(), frames[2]);   // turned off
    // Without settings nothing is forwarded, whatever they say; handed them
    // again, the handler takes their value as it is then.
    f.protocol.setAppSettings(nullptr);
    forward->setRawValue(true);
    f.protocol.receiveBytes(vehicleLink.get(), frames[3]);
    f.protocol.setAppSettings(f.settings.app());
    f.protocol.receiveBytes(vehicleLink.get(), frames[4]);

    // Waiting for the last frame is enough: had an earlier one been forwarded by mistake, it would
    // be in the list by now and the comparison would fail.
    QTRY_VERIFY(!cloud.receivedDatagrams().isEmpty() && cloud.receivedDatagrams().last() == frames[4]);
    QCOMPARE(cloud.receivedDatagrams(), (QList<QByteArray>{ frames[1], frames[4] }));
}

void MAVLinkProtocolTest::settingsLoad_data()
{
    QTest::addColumn<QVariant>("storedId");
    QTest::addColumn<int>("expectedId");
    QTest::addColumn<bool>("versionCheck");

    // Ids from 1 to 255 are accepted and 255 is the default. The version check flag varies between
    // the rows to show that a bad id does not stop the flag from being read.
    QTest::newRow("nothing stored") << QVariant() << 255 << true;
    QTest::newRow("valid id") << QVariant(42) << 42 << false;
    QTest::newRow("zero ignored") << QVariant(0) << 255 << true;
    QTest::newRow("too large ignored") << QVariant(256) << 255 << false;
    QTest::newRow("text ignored") << QVariant(QStringLiteral("abc")) << 255 << true;
}

void MAVLinkProtocolTest::settingsLoad()
{
    QFETCH(QVariant, storedId);
    QFETCH(int, expectedId);
    QFETCH(bool, versionCheck);

    {
        // The writing object has its own scope, so its values are stored before the handler reads
        // them. An invalid QVariant means that the key is left out altogether.
        QSettings settings;
        settings.beginGroup(QStringLiteral("Vnt_MAVLINK_PROTOCOL"));
        if (storedId.isValid()) {
            settings.setValue(QStringLiteral("GCS_SYSTEM_ID"), storedId);
        }
        settings.setValue(QStringLiteral("VERSION_CHECK_ENABLED"), versionCheck);
    }

    {
        MAVLinkProtocol protocol(nullptr, nullptr);
        // The spy sits between construction and setToolbox, which is where the settings are read.
        // One signal is expected even if the stored flag equals the default.
        QSignalSpy versionCheckSpy(&protocol, &MAVLinkProtocol::versionCheckChanged);
        protocol.setToolbox(nullptr);
        QCOMPARE(protocol.getSystemId(), expectedId);
        QCOMPARE(protocol.versionCheckEnabled(), versionCheck);
        QCOMPARE(versionCheckSpy.count(), 1);
        QCOMPARE(versionCheckSpy.first()[0].toBool(), versionCheck);
        // 77 occurs in no row, so finding it in the settings afterwards shows that the current id
        // was stored and not the loaded one left in place.
        protocol.setSystemId(77);
    }

    // The destructor stores the current values.
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("Vnt_MAVLINK_PROTOCOL/GCS_SYSTEM_ID")).toInt(), 77);
}

void MAVLinkProtocolTest::jsonStatusFromVehicle_data()
{
    QTest::addColumn<bool>("armed");
    QTest::addColumn<QList<double>>("voltages");      // one entry per battery, battery id = index
    QTest::addColumn<QList<double>>("currents");
    QTest::addColumn<bool>("vehicleSettings");       // a vehicle-setting controller exists
    QTest::addColumn<QVariantMap>("expected");       // keys of "data" that differ by row

    // JSON has no NaN and Qt writes it as null, so the handler has to replace unknown values
    // before the text is made.
    const double unknown = std::numeric_limits<double>::quiet_NaN();

    // Without a vehicle-setting controller "uavType" is an empty string; with one it is
    // "Undefined", as the next row expects.
    QTest::newRow("disarmed, no battery, no vehicle settings")
        << false << QList<double>{} << QList<double>{} << false
        << QVariantMap{ { "state", "disarmed" }, { "voltage1", 0.0 }, { "voltage2", 0.0 }, { "current", 0.0 },
                        { "uavType", "" }, { "sdcardRemain", 0.0 } };
    QTest::newRow("armed, one battery")
        << true << QList<double>{ 12.5 } << QList<double>{ 3.25 } << true
        << QVariantMap{ { "state", "armed" }, { "voltage1", 12.5 }, { "voltage2", 0.0 }, { "current", 3.25 },
                        { "uavType", "Undefined" }, { "sdcardRemain", 0.0 } };
    QTest::newRow("two batteries: current of the first")
        << false << QList<double>{ 22.2, 11.1 } << QList<double>{ 1.5, 7.0 } << true
        << QVariantMap{ { "state", "disarmed" }, { "voltage1", 22.2 }, { "voltage2", 11.1 }, { "current", 1.5 } };
    QTest::newRow("unknown battery values are sent as 0")
        << true << QList<double>{ unknown } << QList<double>{ unknown } << false
        << QVariantMap{ { "state", "armed" }, { "voltage1", 0.0 }, { "current", 0.0 } };
}

void MAVLinkProtocolTest::jsonStatusFromVehicle()
{
    QFETCH(bool, armed);
    QFETCH(QList<double>, voltages);
    QFETCH(QList<double>, currents);
    QFETCH(bool, vehicleSettings);
    QFETCH(QVariantMap, expected);

    const int systemId = 42;
    Vehicle vehicle(nullptr, systemId, 1, 12 /* PX4 */, 2 /* quadrotor */, nullptr, nullptr);
    if (armed) {
        mavlink_message_t heartbeat;
        mavlink_msg_heartbeat_pack(systemId, 1, &heartbeat, 2, 12, 128 /* safety armed */, 0, 4);
        // The heartbeat goes in by slot name, as the slot is not open to the test. This makes the
        // vehicle armed through its normal message path, and the argument type has to be
        // registered for the call to work.
        QVERIFY(QMetaObject::invokeMethod(&vehicle, "_mavlinkMessageReceived",
                                          Q_ARG(LinkInterface*, nullptr), Q_ARG(mavlink_message_t, heartbeat)));
    }
    QCOMPARE(vehicle.armed(), armed);

    for (int i = 0; i < voltages.size(); ++i) {
        VehicleBatteryFactGroup* battery = VehicleBatteryFactGroup::_findOrAddBatteryGroupById(&vehicle, uint8_t(i));
        battery->voltage()->setRawValue(voltages.at(i));
        battery->current()->setRawValue(currents.at(i));
    }

    // These values are multiples of a quarter, which even a float holds exactly, so they can be
    // compared without a tolerance after their way through the facts and the JSON text.
    const QList<QPair<Fact*, double>> facts = {
        { vehicle.distanceToHome(), 120.5 }, { vehicle.flightDistance(), 987.25 },
        { vehicle.pitch(), -2.5 }, { vehicle.roll(), 1.75 }, { vehicle.heading(), 271.0 },
        { vehicle.pitchRate(), 0.5 }, { vehicle.rollRate(), -0.25 },
        { vehicle.climbRate(), 1.5 }, { vehicle.groundSpeed(), 8.25 },
        { vehicle.altitudeRelative(), 35.5 }, { vehicle.altitudeAMSL(), 612.75 },
    };
    for (const auto& fact : facts) {
        fact.first->setRawValue(fact.second);
    }
    vehicle.gpsFactGroup()->count()->setRawValue(14);
    // The GPS precision values are chosen to tell rounding from cutting off: 0.7, 1.4, 2.6 and 3.5
    // become 1, 1, 3 and 4, where cutting would give 0, 1, 2 and 3.
    vehicle.gpsFactGroup()->hdop()->setRawValue(0.7);
    vehicle.gpsFactGroup()->vdop()->setRawValue(1.4);
    vehicle.gpsFactGroup()->lock()->setRawValue(6);
    vehicle.gps2FactGroup()->count()->setRawValue(9);
    vehicle.gps2FactGroup()->hdop()->setRawValue(2.6);
    vehicle.gps2FactGroup()->vdop()->setRawValue(3.5);
    vehicle.gps2FactGroup()->lock()->setRawValue(3);

    std::unique_ptr<MorvikVehicleSettingController> settingController;
    // In rows without a controller the pointer stays null and is passed on like that, so the
    // status must cope without one.
    if (vehicleSettings) {
        settingController = std::make_unique<MorvikVehicleSettingController>(nullptr, nullptr);
    }

    // As sent: indented JSON text, parsed back.
    const QByteArray text = QJsonDocument(MAVLinkProtocol::jsonStatus(
        MAVLinkProtocol::vehicleStatus(&vehicle, settingController.get()))).toJson(QJsonDocument::Indented);
    QVERIFY(!text.contains("null"));
    const QJsonObject object = QJsonDocument::fromJson(text).object();
    QCOMPARE(object.value(QStringLiteral("command")).toString(), QStringLiteral("status"));
    const QJsonObject data = object.value(QStringLiteral("data")).toObject();
    // The map below names 26 keys and the first two rows add the 6 others. The fixed count catches
    // a key that is added or dropped in rows that do not list them all.
    QCOMPARE(data.size(), 32);

    QVariantMap want = {
        { "device", "vehicle" }, { "error", "none" }, { "uavSysID", systemId },
        { "uavUUID", vehicle.uidString() }, { "flyTime", vehicle.flightTime() },
        { "homeDistance", 120.5 }, { "flyDistance", 987.25 },
        { "pitch", -2.5 }, { "roll", 1.75 }, { "yaw", 271.0 }, { "pitchRate", 0.5 }, { "rollRate", -0.25 },
        { "climbRate", 1.5 }, { "groundSpeed", 8.25 }, { "relativeAlt", 35.5 }, { "elevation", 612.75 },
        // No position yet: 0, not NaN.
        { "latitude", 0.0 }, { "longitude", 0.0 },
        // The GPS values are rounded to integers.
        { "gps1Satellite", 14 }, { "gps1Hdop", 1 }, { "gps1Vdop", 1 }, { "gps1Lock", 6 },
        { "gps2Satellite", 9 }, { "gps2Hdop", 3 }, { "gps2Vdop", 4 }, { "gps2Lock", 3 },
    };
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
        want.insert(it.key(), it.value());
    }
    for (auto it = want.constBegin(); it != want.constEnd(); ++it) {
        QVERIFY2(data.contains(it.key()), qPrintable(it.key()));
        // Numbers come back from JSON as plain numbers, and QVariant compares an int with a double
        // by value, so the map may hold either.
        QCOMPARE(data.value(it.key()).toVariant(), it.value());
    }
    QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$")).match(data.value(QStringLiteral("flyTime")).toString()).hasMatch());
}

void MAVLinkProtocolTest::jsonStatusOnlyToForwardingLink()
{
    SimulatedVehicle cloud, other;
    QVERIFY(cloud.bind() && other.bind());

    CommFixture<ActiveVehicleProtocol> f;
    f.settings.app()->forwardMavlink()->setRawValue(true);
    Fact* protocolType = f.settings.app()->forwardProtocolType();
    // The value to store is found through its label, so the test does not depend on how the
    // protocol types are numbered. The label must exist, since an index of -1 is not allowed here.
    protocolType->setRawValue(protocolType->enumValues().at(protocolType->enumStrings().indexOf(QStringLiteral("Json"))));
    QCOMPARE(protocolType->enumStringValue(), QStringLiteral("Json"));

    SharedLinkConfigurationPtr otherConfig = f.udpConfiguration(QStringLiteral("other"));
    qobject_cast<UDPConfiguration*>(otherConfig.get())->addHost(QStringLiteral("127.0.0.1"), other.localPort());
    SharedLinkInterfacePtr otherLink = f.connectLink(otherConfig);
    SharedLinkConfigurationPtr forwardConfig = f.udpConfiguration(QString::fromLatin1(LinkManager::forwardingLinkName));
    qobject_cast<UDPConfiguration*>(forwardConfig.get())->addHost(QStringLiteral("127.0.0.1"), cloud.localPort());
    SharedLinkInterfacePtr forwardLink = f.connectLink(forwardConfig);
    QVERIFY(otherLink && forwardLink);

    // A received message starts the 50 ms summary.
    SimulatedVehicle vehicle;
    f.protocol.receiveBytes(otherLink.get(), vehicle.heartbeatFrame());
    // Two datagrams show that the summary repeats after a single received message and is not an
    // answer to that message.
    QTRY_VERIFY(cloud.receivedDatagrams().count() >= 2);
    const QJsonObject status = QJsonDocument::fromJson(cloud.receivedDatagrams().first()).object();
    QCOMPARE(status.value(QStringLiteral("command")).toString(), QStringLiteral("status"));
    QCOMPARE(status.value(QStringLiteral("data")).toObject().value(QStringLiteral("uavSysID")).toInt(), 1);
    // The other link also has a target it could send to, so an empty list here means that the
    // status was not broadcast to all links.
    QVERIFY(other.receivedDatagrams().isEmpty());

    // Without an active vehicle nothing goes out, though the timer runs on.
    f.protocol.vehicleActive = false;
    // Longer than one period of 50 ms, so that a status already on its way arrives before the
    // count is taken. The 200 ms after it span about four periods in which the count must stand
    // still.
    QTest::qWait(80);
    const int sent = cloud.receivedDatagrams().count();
    QTest::qWait(200);
    QCOMPARE(cloud.receivedDatagrams().count(), sent);
    QVERIFY(other.receivedDatagrams().isEmpty());
}

void MAVLinkProtocolTest::releasedLinkDropsRestOfBlock()
{
    CommFixture<> f;
    SharedLinkInterfacePtr link = f.connectLink(f.udpConfiguration(QStringLiteral("udp")));
    QVERIFY(link);
    LinkInterface* rawLink = link.get();
    // The test gives up its share of the link and keeps the bare pointer, so disconnecting in the
    // receiver can release the link while its block is still being handled.
    link.reset();

    // The receiver lets go of the link while handling the first message.
    int handled = 0;
    connect(&f.protocol, &MAVLinkProtocol::messageReceived, this, [&](LinkInterface* received, mavlink_message_t) {
        handled++;
        received->disconnect();
    });

    SimulatedVehicle vehicle;
    const QByteArray block = vehicle.frame(systemTimeId, QByteArray(12, '\x01'))
                           + vehicle.frame(systemTimeId, QByteArray(12, '\x02'))
                           + vehicle.frame(systemTimeId, QByteArray(12, '\x03'));
    f.protocol.receiveBytes(rawLink, block);
    // The block holds three whole frames, so a count of 1 means that the handler checked the link
    // again after the first signal instead of going on with the second frame.
    QCOMPARE(handled, 1);
    QVERIFY(!f.linkManager.sharedLinkInterfacePointerForLink(rawLink, true));

    // Bytes of a link that is gone are dropped.
    f.protocol.receiveBytes(rawLink, block);
    QCOMPARE(handled, 1);
}

namespace {

// count SYSTEM_TIME frames of system 1 marked with tag and their index.
QByteArray markedFrames(char tag, int count, uint8_t& sequence)
{
    QByteArray bytes;
    for (int i = 0; i < count; i++) {
        QByteArray payload(12, '\0');
        payload[0] = tag;
        payload[1] = char(i);
        // The sequence number belongs to the caller and runs on over several bursts, so bursts of
        // one link join without a gap and a loss count of 0 means something.
        bytes += SimulatedVehicle::buildFrame(2, sequence++, 1, 1, systemTimeId, payload);
    }
    return bytes;
}

// The messages the handler hands on, as "tag index", each with the turn of
// the event loop it came in (a zero timer counts the turns).
struct SliceRecorder
{
    explicit SliceRecorder(MAVLinkProtocol& protocol)
    {
        QObject::connect(&turns, &QTimer::timeout, &context, [this]() { turn++; });
        // An interval of 0 makes the timer fire once per pass of the event loop. A handler that
        // kept the loop busy for the whole burst would leave turn unchanged over all its messages.
        turns.start(0);
        QObject::connect(&protocol, &MAVLinkProtocol::messageReceived, &context, [this](LinkInterface* link, const mavlink_message_t& message) {
            QByteArray payload(12, '\0');
            // The payload is copied into a byte array first; tag and index are its first two
            // bytes, as markedFrames wrote them.
            std::memcpy(payload.data(), _MAV_PAYLOAD(&message), 2);
            messages.append(QStringLiteral("%1 %2").arg(QLatin1Char(payload.at(0))).arg(int(uint8_t(payload.at(1)))));
            links.append(link);
            turnOf.append(turn);
        });
    }

    static QStringList expected(char tag, int count)
    {
        QStringList list;
        for (int i = 0; i < count; i++) {
            list.append(QStringLiteral("%1 %2").arg(QLatin1Char(tag)).arg(i));
        }
        return list;
    }

    // The lambdas hold a pointer to this recorder. The connections end when context is destroyed
    // with it, so the handler may outlive the recorder.
    QObject              context;
    QTimer               turns;
    int                  turn = 0;
    QStringList          messages;
    QList<LinkInterface*> links;
    QList<int>           turnOf;
};

} // namespace

void MAVLinkProtocolTest::burstTakenInSlicesInOrder()
{
    CommFixture<> f;
    SharedLinkInterfacePtr a = f.connectLink(f.udpConfiguration(QStringLiteral("a")));
    SharedLinkInterfacePtr b = f.connectLink(f.udpConfiguration(QStringLiteral("b")));
    QVERIFY(a && b);
    // Slices of five frames, whatever the time.
    f.protocol.setReceiveSlice(0, 5);
    SliceRecorder record(f.protocol);
    uint8_t sequenceA = 0;
    uint8_t sequenceB = 0;

    // A block of a link with nothing waiting is handled at once, up to a
    // slice; the rest and everything after it, from any link, wait their turn.
    f.protocol.receiveBytes(a.get(), markedFrames('A', 23, sequenceA));
    // Five of the 23 frames are handled inside the call, which leaves 18 in the queue.
    QCOMPARE(record.messages, SliceRecorder::expected('A', 5));
    f.protocol.receiveBytes(b.get(), markedFrames('B', 7, sequenceB));
    f.protocol.receiveBytes(a.get(), markedFrames('a', 4, sequenceA));
    QCOMPARE(record.messages.count(), 5);
    // Waiting are the rest of the first block, the block of b and the second block of a. Nothing
    // of b was handled at once although b had nothing queued, because bytes that came earlier have
    // to go first.
    QCOMPARE(f.protocol.queuedReceiveBlocks(), 3);

    QTRY_COMPARE(record.messages.count(), 34);
    // The order of arrival holds across links: the second block of a comes after that of b and is
    // not joined to the first one.
    QCOMPARE(record.messages, SliceRecorder::expected('A', 23) + SliceRecorder::expected('B', 7) + SliceRecorder::expected('a', 4));
    for (int i = 0; i < record.links.count(); i++) {
        QCOMPARE(record.links[i], record.messages[i].startsWith(QLatin1Char('B')) ? b.get() : a.get());
    }
    // Five frames a turn of the event loop: other timers tick between the
    // slices (between any slice and the next but one, whatever order the
    // timers of one turn take).
    for (int i = 10; i < record.turnOf.count(); i++) {
        QVERIFY2(record.turnOf[i] > record.turnOf[i - 10], qPrintable(QStringLiteral("message %1 in turn %2, message %3 in turn %4")
                     .arg(i - 10).arg(record.turnOf[i - 10]).arg(i).arg(record.turnOf[i])));
    }
    QCOMPARE(f.protocol.queuedReceiveBlocks(), 0);
    // Nothing lost on the way: frames cut into slices are whole frames.
    QCOMPARE(f.protocol.lostCount(a->mavlinkChannel()), uint64_t(0));
    // 23 frames of the first block and 4 of the second; those of b count on its own channel.
    QCOMPARE(f.protocol.receivedCount(a->mavlinkChannel()), uint64_t(27));

    // Once the queue is empty a block is handled at once again.
    f.protocol.receiveBytes(b.get(), markedFrames('C', 3, sequenceB));
    QCOMPARE(record.messages.count(), 37);
}

void MAVLinkProtocolTest::removedLinkDropsOnlyItsQueuedBytes()
{
    CommFixture<> f;
    SharedLinkConfigurationPtr configA = f.udpConfiguration(QStringLiteral("a"));
    SharedLinkInterfacePtr a = f.connectLink(configA);
    SharedLinkInterfacePtr b = f.connectLink(f.udpConfiguration(QStringLiteral("b")));
    QVERIFY(a && b);
    const uint8_t channelA = a->mavlinkChannel();
    f.protocol.setReceiveSlice(0, 5);
    SliceRecorder record(f.protocol);
    uint8_t sequenceA = 0;
    uint8_t sequenceB = 0;

    f.protocol.receiveBytes(a.get(), markedFrames('A', 20, sequenceA));
    f.protocol.receiveBytes(b.get(), markedFrames('B', 12, sequenceB));
    f.protocol.receiveBytes(a.get(), markedFrames('a', 6, sequenceA));
    QCOMPARE(record.messages.count(), 5);

    // Link a goes before its bytes had their turn (a vehicle still holds it);
    // a new link takes its channel at once.
    LinkInterface* rawA = a.get();
    a->disconnect();
    QVERIFY(!f.linkManager.sharedLinkInterfacePointerForLink(rawA, true));
    SharedLinkInterfacePtr c = f.connectLink(configA);
    QVERIFY(c);
    QCOMPARE(c->mavlinkChannel(), channelA);

    QTRY_COMPARE(f.protocol.queuedReceiveBlocks(), 0);
    QTest::qWait(20);
    // Five frames of a went through before it was removed. Its other 15 and the later 6 are
    // dropped, while the 12 of b, queued between them, are delivered in full.
    QCOMPARE(record.messages, SliceRecorder::expected('A', 5) + SliceRecorder::expected('B', 12));
    for (int i = 5; i < record.links.count(); i++) {
        QCOMPARE(record.links[i], b.get());
    }
    // The new link on the reused channel starts clean: none of the old link's bytes reached its parser.
    QCOMPARE(f.protocol.receivedCount(channelA), uint64_t(0));
    f.protocol.receiveBytes(c.get(), markedFrames('c', 2, sequenceA));
    // The first 17 messages are the 5 of a and the 12 of b, so from index 17 on there are those of
    // the new link.
    QCOMPARE(record.messages.mid(17), SliceRecorder::expected('c', 2));
    // The numbers go on at 26, while the last frame handled from a had 4. With the old history
    // still in place the channel would report 21 lost frames.
    QCOMPARE(f.protocol.lostCount(channelA), uint64_t(0));
}

void MAVLinkProtocolTest::valueNames_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("name");

    QTest::newRow("sensor gyro") << "sensor" << 0x1 << "Gyro";
    QTest::newRow("sensor z") << "sensor" << 0x2000 << "Z/altitude control";
    QTest::newRow("sensor last") << "sensor" << 0x20000000 << "Avoidance/collision prevention";
    // Sensors are single bits, so 0 and a combination such as 0x3 have no name of their own and
    // give the fallback text.
    QTest::newRow("sensor zero") << "sensor" << 0 << "Unknown sensor";
    QTest::newRow("sensor combination") << "sensor" << 0x3 << "Unknown sensor";
    QTest::newRow("result accepted") << "result" << 0 << "MAV_RESULT_ACCEPTED";
    QTest::newRow("result in progress") << "result" << 5 << "MAV_RESULT_IN_PROGRESS";
    QTest::newRow("result unknown") << "result" << 9 << "MAV_RESULT unknown 9";
    QTest::newRow("ftp none") << "ftp" << 0 << "None";
    QTest::newRow("ftp crc") << "ftp" << 14 << "Calc File CRC32";
    QTest::newRow("ftp burst") << "ftp" << 15 << "Burst Read File";
    QTest::newRow("ftp ack") << "ftp" << 128 << "Ack";
    QTest::newRow("ftp nak") << "ftp" << 129 << "Nak";
    QTest::newRow("ftp unknown") << "ftp" << 16 << "Unknown OpCode";
    QTest::newRow("class fixed wing") << "class" << 1 << "1";
    // A class gathers several vehicle types: a hexarotor, 13, falls to 2 and a boat, 11, to 10,
    // while a fixed wing keeps its own number.
    QTest::newRow("class hexarotor") << "class" << 13 << "2";
    QTest::newRow("class airship") << "class" << 7 << "7";
    QTest::newRow("class boat") << "class" << 11 << "10";
    QTest::newRow("class sub") << "class" << 12 << "12";
    QTest::newRow("class vtol") << "class" << 25 << "20";
    QTest::newRow("class generic") << "class" << 26 << "0";
}

void MAVLinkProtocolTest::valueNames()
{
    QFETCH(QString, kind);
    QFETCH(int, value);

    // QTEST fetches the "name" column itself, so it is not read above. Classes are numbers and are
    // turned into text to fit that column.
    if (kind == QLatin1String("sensor")) {
        QTEST(VntMAVLink::mavSysStatusSensorToString(value), "name");
    } else if (kind == QLatin1String("result")) {
        QTEST(VntMAVLink::mavResultToString(value), "name");
    } else if (kind == QLatin1String("ftp")) {
        QTEST(MavlinkFTP::opCodeToString(static_cast<uint8_t>(value)), "name");
    } else {
        QTEST(QString::number(VntMAVLink::vehicleClass(value)), "name");
    }
    // The comparison takes in the order of the list as well, so moving an entry fails here.
    QCOMPARE(VntMAVLink::allVehicleClasses(), (QList<int>{ 1, 10, 12, 2, 20, 0 }));
}

// The test class is defined in a source file and not in a header, so the code that Qt's moc
// generates for it has to be included at the end, after the class is known.
QTEST_MAIN(MAVLinkProtocolTest)
#include "MAVLinkProtocolTest.moc"
