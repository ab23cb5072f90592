// Framing, parsing, channels and the vendor's edge cases of the codec.

#include "MavlinkTestSupport.h"
#include "VntMavlink.h"

#include <QRandomGenerator>
#include <QTest>

#include <thread>
#include <vector>

using namespace MavlinkTestSupport;

namespace {
// Most tests pack on kTx and parse on kRx, so the outgoing sequence number and version flag stay
// apart from the receive state and counters being checked.
constexpr uint8_t kTx = 6;
constexpr uint8_t kRx = 7;
}

// Each test builds reference frames by hand with buildFrame and compares them with what the codec
// packs, or feeds them to the parser and checks the messages and the channel counters. Channel
// state outlives a call, so the exact counts expected here hold only because init() resets both
// channels first. Tests that use other channels must reset those themselves.
class MavlinkCodecTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test recognises this slot by its name and runs it before each test function, and again
    // before each data row, so counters never carry over from one row to the next.
    void init();

    void checksum();
    // A slot named after a test with the suffix _data supplies its rows, and the test then runs
    // once per row. Renaming one of the pair without the other breaks the link.
    void framing_data();
    void framing();
    void badChecksumThenGood_data();
    void badChecksumThenGood();
    void unknownIdsUseCrcExtraZero_data();
    void unknownIdsUseCrcExtraZero();
    void signedFrameAcceptedUnverified();
    void unknownIncompatFlagDropped();
    void shortPayloadZeroFilled();
    void longPayloadKeptWhole();

    void trailingZeroTrimming();
    void autorouteAck();
    void posSensorShortReadsThrough206();
    void manualControlLengths();
    void followTargetLengths();
    void sdCleanParamBitCast();

    void bulkParserMatchesBytewise();
    void channelsAreIndependent();
    void protoVersionFlags();
    void concurrentPackingKeepsSequence();
    void outOfRangeChannel();
};

void MavlinkCodecTest::init()
{
    resetChannel(kTx);
    resetChannel(kRx);
}

void MavlinkCodecTest::checksum()
{
    // CRC-16/MCRF4XX check value.
    const char* check = "123456789";
    // The length 9 leaves out the string's terminating zero, which would change the result.
    QCOMPARE(int(crc_calculate(reinterpret_cast<const uint8_t*>(check), 9)), 0x6F91);
}

void MavlinkCodecTest::framing_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<uint32_t>("msgid");
    QTest::addColumn<int>("length");
    QTest::newRow("v1 heartbeat") << 1 << 0u << 9;
    QTest::newRow("v2 heartbeat") << 2 << 0u << 9;
    QTest::newRow("v1 attitude") << 1 << 30u << 28;
    QTest::newRow("v2 param value") << 2 << 22u << 25;
    // The id needs more than one byte, so this row can only exist as version 2: a version 1 header
    // has a single id byte.
    QTest::newRow("v2 high id") << 2 << 12915u << 249;
    QTest::newRow("v2 empty payload") << 2 << 0u << 0;
}

// Parses one hand-built frame per row and checks each header field, the payload and the channel
// state against what was put in. The seq, sysid and compid values all differ, so swapped header
// fields would show.
void MavlinkCodecTest::framing()
{
    QFETCH(int, version);
    QFETCH(uint32_t, msgid);
    QFETCH(int, length);
    FrameSpec s;
    s.version = version;
    s.msgid = msgid;
    s.payload = filledPayload(length);
    // The entry is used without a null check, so a new row must name an id that is in the message
    // table. Ids without an entry are covered by unknownIdsUseCrcExtraZero.
    s.crcExtra = mavlink_get_msg_entry(msgid)->crc_extra;
    s.seq = 77;
    s.sysid = 42;
    s.compid = 200;
    const QByteArray frame = buildFrame(s);
    // Version 1 adds a 6-byte header and a 2-byte checksum, version 2 a 10-byte header and the
    // same checksum. The v1 attitude row thus gives 8 + 28 = 36 bytes, the empty v2 row 12.
    QCOMPARE(frame.size(), (version == 1 ? 8 : 12) + length);

    // Noise before the frame is skipped.
    const QVector<mavlink_message_t> msgs = parseBytes(kRx, QByteArray("\x01\x02garbage", 9) + frame);
    QCOMPARE(msgs.size(), 1);
    const mavlink_message_t& m = msgs[0];
    QCOMPARE(int(m.magic), version == 1 ? MAVLINK_STX_MAVLINK1 : MAVLINK_STX);
    QCOMPARE(unsigned(m.msgid), msgid);
    QCOMPARE(int(m.len), length);
    QCOMPARE(int(m.seq), 77);
    QCOMPARE(int(m.sysid), 42);
    QCOMPARE(int(m.compid), 200);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(mavlink_msg_payload(&m)), length), s.payload);
    QCOMPARE(int(mavlink_get_channel_status(kRx)->current_rx_seq), 77);
    QCOMPARE(bool(mavlink_get_channel_status(kRx)->flags & MAVLINK_STATUS_FLAG_IN_MAVLINK1), version == 1);
    // Serialising the parsed message gives the frame back.
    QCOMPARE(toBytes(m), frame);
}

// Each row pairs a frame that must fail its checksum with one that must still be received directly
// after it. The first three rows share the same good frame.
void MavlinkCodecTest::badChecksumThenGood_data()
{
    QTest::addColumn<QByteArray>("bad");
    QTest::addColumn<QByteArray>("good");

    FrameSpec good;
    good.msgid = MAVLINK_MSG_ID_ATTITUDE;
    good.payload = filledPayload(28);
    good.crcExtra = MAVLINK_MSG_ID_ATTITUDE_CRC;
    const QByteArray goodFrame = buildFrame(good);

    FrameSpec bad = good;
    // The bytes on the wire are well formed here and only the checksum seed differs, as when two
    // sides disagree about a message's field layout. The cast wraps 255 to 0, so the value differs
    // from the right one in any case.
    bad.crcExtra = uint8_t(good.crcExtra + 1);
    QTest::newRow("v2 wrong crc extra") << buildFrame(bad) << goodFrame;

    QByteArray corrupt = goodFrame;
    // The version 2 header takes bytes 0 to 9, so index 15 is payload byte 5. The length and id
    // stay intact and only the checksum can reveal the change.
    corrupt[15] = char(corrupt[15] ^ 0x10);
    QTest::newRow("v2 corrupt payload") << corrupt << goodFrame;

    FrameSpec bad1 = good;
    bad1.version = 1;
    QByteArray corrupt1 = buildFrame(bad1);
    // The last byte of an unsigned frame belongs to the checksum, so the payload itself is
    // undamaged.
    corrupt1[corrupt1.size() - 1] = char(corrupt1[corrupt1.size() - 1] ^ 0x01);
    QTest::newRow("v1 corrupt checksum") << corrupt1 << goodFrame;

    // A failing frame whose last byte is a start byte: that byte begins the
    // next frame, whose own start byte is missing from the stream.
    QByteArray endsInStx = goodFrame;
    endsInStx[endsInStx.size() - 1] = char(MAVLINK_STX);
    // If the good checksum already ended in the start byte, the assignment above would have
    // changed nothing and the frame would still be valid. Flipping a bit in the other checksum
    // byte makes it fail in that case too.
    if (uint8_t(goodFrame[goodFrame.size() - 1]) == MAVLINK_STX) {
        endsInStx[endsInStx.size() - 2] = char(endsInStx[endsInStx.size() - 2] ^ 1);
    }
    // mid(1) drops the good frame's start byte, so the message can only be received if the parser
    // reuses the last byte of the failed frame as a start.
    QTest::newRow("bad frame ends in 0xFD") << endsInStx << goodFrame.mid(1);
}

// Runs bad and good as one stream and expects one message, one error and one success. The bad
// frame is then fed alone through the lower-level call to see the failure reported.
void MavlinkCodecTest::badChecksumThenGood()
{
    QFETCH(QByteArray, bad);
    QFETCH(QByteArray, good);
    const QVector<mavlink_message_t> msgs = parseBytes(kRx, bad + good);
    QCOMPARE(msgs.size(), 1);
    QCOMPARE(unsigned(msgs[0].msgid), unsigned(MAVLINK_MSG_ID_ATTITUDE));
    QCOMPARE(int(mavlink_get_channel_status(kRx)->parse_error), 1);
    QCOMPARE(int(mavlink_get_channel_status(kRx)->packet_rx_success_count), 1);

    // mavlink_frame_char reports the failure itself.
    resetChannel(kRx);
    mavlink_message_t msg;
    int badCrc = 0;
    for (char c : bad) {
        // The failure must be reported for exactly one byte of the bad frame. parseBytes yields
        // only received messages, so this result cannot be seen through it.
        if (mavlink_frame_char(kRx, uint8_t(c), &msg, nullptr) == MAVLINK_FRAMING_BAD_CRC) {
            ++badCrc;
        }
    }
    QCOMPARE(badCrc, 1);
}

void MavlinkCodecTest::unknownIdsUseCrcExtraZero_data()
{
    QTest::addColumn<uint32_t>("msgid");
    QTest::addColumn<int>("length");
    QTest::newRow("414 autoroute request") << 414u << 28;
    QTest::newRow("12345") << 12345u << 10;
    QTest::newRow("largest id") << 0xFFFFFFu << 3;
}

// For an id without a table entry the receiver has no checksum seed of its own and uses 0. The
// frame with seed 0 must arrive and the other 255 seeds must be refused.
void MavlinkCodecTest::unknownIdsUseCrcExtraZero()
{
    QFETCH(uint32_t, msgid);
    QFETCH(int, length);
    FrameSpec s;
    s.msgid = msgid;
    s.payload = filledPayload(length, 3);
    s.crcExtra = 0;
    const QVector<mavlink_message_t> ok = parseBytes(kRx, buildFrame(s));
    QCOMPARE(ok.size(), 1);
    QCOMPARE(unsigned(ok[0].msgid), msgid);
    QCOMPARE(int(ok[0].len), length);   // no table row: no zero-fill length, no limit

    // The counter is an int because a uint8_t would wrap to 0 and never reach 256. Two different
    // seeds cannot give the same checksum over the same bytes, so each of these frames must fail.
    for (int extra = 1; extra < 256; ++extra) {
        s.crcExtra = uint8_t(extra);
        QVERIFY(parseBytes(kRx, buildFrame(s)).isEmpty());
    }
    // One drop for each seed from 1 to 255. The accepted frame sent first must add none.
    QCOMPARE(int(mavlink_get_channel_status(kRx)->packet_rx_drop_count), 255);

    // Only the 414 row has a record to decode. Its expected values are taken from the raw payload:
    // start_lat from bytes 0 to 3, request_kind from byte 26 and request_tag from byte 27.
    if (msgid == MAVLINK_MSG_ID_MORVIK_AUTOROUTE_REQUEST) {
        mavlink_morvik_autoroute_request_t req;
        mavlink_msg_morvik_autoroute_request_decode(&ok[0], &req);
        int32_t startLat;
        std::memcpy(&startLat, s.payload.constData(), 4);
        QCOMPARE(int32_t(req.start_lat), startLat);
        QCOMPARE(int(req.request_kind), int(uint8_t(s.payload[26])));
        QCOMPARE(int(req.request_tag), int(uint8_t(s.payload[27])));
    }
}

// The signature is filler, so acceptance shows that the parser stores the 13 bytes without
// checking them against a key. The frame must also serialise back unchanged, signature included.
void MavlinkCodecTest::signedFrameAcceptedUnverified()
{
    FrameSpec s;
    s.msgid = MAVLINK_MSG_ID_HEARTBEAT;
    s.payload = filledPayload(9);
    s.crcExtra = MAVLINK_MSG_ID_HEARTBEAT_CRC;
    s.incompatFlags = MAVLINK_IFLAG_SIGNED;
    s.signature = filledPayload(MAVLINK_SIGNATURE_BLOCK_LEN, 9);
    const QByteArray frame = buildFrame(s);
    QCOMPARE(frame.size(), 12 + 9 + 13);

    // An unsigned frame follows directly. It is received only if the parser consumed exactly the
    // 13 signature bytes, and it also shows that the signed flag is cleared again.
    FrameSpec next;
    next.msgid = MAVLINK_MSG_ID_SYSTEM_TIME;
    next.payload = filledPayload(12);
    next.crcExtra = MAVLINK_MSG_ID_SYSTEM_TIME_CRC;
    const QVector<mavlink_message_t> msgs = parseBytes(kRx, frame + buildFrame(next));
    QCOMPARE(msgs.size(), 2);
    QCOMPARE(int(msgs[0].incompat_flags), MAVLINK_IFLAG_SIGNED);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(msgs[0].signature), 13), s.signature);
    QCOMPARE(toBytes(msgs[0]), frame);
    QCOMPARE(int(mavlink_msg_get_send_buffer_length(&msgs[0])), frame.size());
    QCOMPARE(unsigned(msgs[1].msgid), unsigned(MAVLINK_MSG_ID_SYSTEM_TIME));
    QVERIFY(!(mavlink_get_channel_status(kRx)->flags & MAVLINK_STATUS_FLAG_IN_SIGNED));

    // With the signed frame as the last one received the flag stays set: it describes the latest
    // frame, not the history of the channel.
    parseBytes(kRx, frame);
    QVERIFY(mavlink_get_channel_status(kRx)->flags & MAVLINK_STATUS_FLAG_IN_SIGNED);
}

// A receiver must not interpret a frame whose incompatibility flags it does not know. The frame
// with bit 0x02 counts as one parse error, and its twin without the bit arrives.
void MavlinkCodecTest::unknownIncompatFlagDropped()
{
    FrameSpec s;
    s.msgid = MAVLINK_MSG_ID_HEARTBEAT;
    s.payload = filledPayload(9);
    s.crcExtra = MAVLINK_MSG_ID_HEARTBEAT_CRC;
    s.incompatFlags = 0x02;
    const QByteArray unknown = buildFrame(s);
    s.incompatFlags = 0;
    const QVector<mavlink_message_t> msgs = parseBytes(kRx, unknown + buildFrame(s));
    QCOMPARE(msgs.size(), 1);
    QCOMPARE(int(msgs[0].incompat_flags), 0);
    QCOMPARE(int(mavlink_get_channel_status(kRx)->parse_error), 1);
}

void MavlinkCodecTest::shortPayloadZeroFilled()
{
    // A long message leaves bytes in the channel buffer; a short one after it
    // must read zeros there.
    FrameSpec big;
    big.msgid = MAVLINK_MSG_ID_SYS_STATUS;
    big.payload = filledPayload(55);
    big.crcExtra = MAVLINK_MSG_ID_SYS_STATUS_CRC;
    FrameSpec small = big;
    // 31 bytes stop just before the extension fields, so the 24 bytes up to 55 must be supplied as
    // zeros by the receiver.
    small.payload = filledPayload(31, 5);
    const QVector<mavlink_message_t> msgs = parseBytes(kRx, buildFrame(big) + buildFrame(small));
    QCOMPARE(msgs.size(), 2);

    mavlink_sys_status_t full;
    mavlink_msg_sys_status_decode(&msgs[0], &full);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(&full), 55), big.payload);
    // Confirms that the long message had non-zero values in the extension fields. Without this,
    // the zeros expected from the short message could pass by accident.
    QVERIFY(full.pos_Cflags != 0 && full.IMU_Aflags != 0);

    mavlink_sys_status_t part;
    // Prefilled with 0xFF so that a decode which copied only the 31 received bytes would leave
    // visible non-zero fields behind.
    std::memset(&part, 0xFF, sizeof(part));
    mavlink_msg_sys_status_decode(&msgs[1], &part);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(&part), 31), small.payload);
    QCOMPARE(uint32_t(part.onboard_control_sensors_enabled_extended), 0u);   // SD card 0 GB
    QCOMPARE(uint32_t(part.pos_Cflags), 0u);
    QCOMPARE(uint32_t(part.pos_Aflags), 0u);
    QCOMPARE(int(part.IMU_Cflags), 0);
    QCOMPARE(int(part.IMU_Aflags), 0);
    // The single-field getter reads the message payload directly rather than the decoded record,
    // so it depends on the zero fill separately.
    QCOMPARE(mavlink_msg_sys_status_get_pos_Cflags(&msgs[1]), 0u);
    // As far as the record reaches (the extension fields); further bytes are
    // no message field's.
    for (int i = 31; i < int(sizeof(mavlink_sys_status_t)); ++i) {
        QCOMPARE(int(mavlink_msg_payload(&msgs[1])[i]), 0);
    }

    // A 206 shorter than 84 bytes: empty name, index 0.
    FrameSpec sensor;
    sensor.msgid = MAVLINK_MSG_ID_MORVIKPOSSENSOR_INFO;
    sensor.payload = filledPayload(60);
    sensor.crcExtra = MAVLINK_MSG_ID_MORVIKPOSSENSOR_INFO_CRC;
    const QVector<mavlink_message_t> s = parseBytes(kRx, buildFrame(sensor));
    QCOMPARE(s.size(), 1);
    mavlink_morvikpossensor_info_t info;
    mavlink_msg_morvikpossensor_info_decode(&s[0], &info);
    QCOMPARE(info.name[0], '\0');
    QCOMPARE(int(info.index), 0);
}

// Packs with non-zero values in the extension part and checks both ends of the payload after the
// round trip. The last axis, 32767, keeps the final byte non-zero, so trimming cannot shorten the
// 26 bytes.
void MavlinkCodecTest::longPayloadKeptWhole()
{
    // The parser table keeps 11 as MANUAL_CONTROL's maximum; the vendor's
    // 26-byte payload still arrives whole.
    mavlink_message_t msg;
    mavlink_msg_manual_control_pack_chan(255, 190, kTx, &msg, 1, 100, -200, 300, -400, 0, 0, 0x80, 0, 0,
                                         32767, 32767, 32767, 32767);
    const QVector<mavlink_message_t> msgs = parseBytes(kRx, toBytes(msg));
    QCOMPARE(msgs.size(), 1);
    QCOMPARE(int(msgs[0].len), 26);
    mavlink_manual_control_t mc;
    mavlink_msg_manual_control_decode(&msgs[0], &mc);
    QCOMPARE(int(mc.x), 100);
    QCOMPARE(int(mc.y), -200);
    QCOMPARE(int(mc.target), 1);
    QCOMPARE(int(mc.enabled_extensions), 0x80);
    QCOMPARE(int(mc.extendedAxis1), 32767);
    QCOMPARE(int(mc.extendedAxis4), 32767);
}

// MAVLink 2 drops zero bytes from the end of the payload. Each case here chooses which byte is the
// last non-zero one and checks the length that follows from it.
void MavlinkCodecTest::trailingZeroTrimming()
{
    mavlink_message_t msg;
    // HEARTBEAT wire order: custom_mode(4) type autopilot base_mode system_status mavlink_version.
    mavlink_msg_heartbeat_pack_chan(1, 1, kTx, &msg, 0, 0, 0, 0, 0);
    QCOMPARE(int(msg.len), 9);   // mavlink_version (3) is the last byte
    QCOMPARE(int(mavlink_msg_payload(&msg)[8]), MAVLINK_VERSION);

    // PARAM_REQUEST_READ: param_index(2) target_system target_component param_id[16].
    mavlink_msg_param_request_read_pack_chan(1, 1, kTx, &msg, 1, 1, "AB\0\0\0\0\0\0\0\0\0\0\0\0\0\0", -1);
    QCOMPARE(int(msg.len), 6);
    mavlink_msg_param_request_read_pack_chan(1, 1, kTx, &msg, 0, 0, nullptr, 0);
    QCOMPARE(int(msg.len), 1);   // never below one byte
    // One payload byte plus the 12 bytes of header and checksum.
    QCOMPARE(toBytes(msg).size(), 13);

    // MAVLink 1 sends the base length untrimmed.
    mavlink_set_proto_version(kTx, 1);
    mavlink_msg_param_request_read_pack_chan(1, 1, kTx, &msg, 0, 0, nullptr, 0);
    QCOMPARE(int(msg.len), 20);
    QCOMPARE(int(msg.magic), MAVLINK_STX_MAVLINK1);

    // A trimmed frame decodes to the full record with zeros.
    mavlink_set_proto_version(kTx, 2);
    mavlink_msg_param_request_read_pack_chan(1, 1, kTx, &msg, 9, 8, "XY\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 5);
    QCOMPARE(int(msg.len), 6);
    const QVector<mavlink_message_t> msgs = parseBytes(kRx, toBytes(msg));
    QCOMPARE(msgs.size(), 1);
    mavlink_param_request_read_t r;
    mavlink_msg_param_request_read_decode(&msgs[0], &r);
    QCOMPARE(int(r.param_index), 5);
    QCOMPARE(int(r.target_system), 9);
    QCOMPARE(int(r.target_component), 8);
    QCOMPARE(QByteArray(r.param_id, 16), QByteArray("XY\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16));
}

// Checks the packed acknowledgement byte by byte and then against a reference frame, once for each
// outgoing version setting. Both rounds must give the same MAVLink 2 layout.
void MavlinkCodecTest::autorouteAck()
{
    // The answer to a 414 from system 1, component 1, kind 1, tag 7.
    for (unsigned version : {2u, 1u}) {
        mavlink_set_proto_version(kTx, version);
        mavlink_message_t msg;
        mavlink_msg_morvik_autoroute_ack_pack_chan(255, 190, kTx, &msg, 1, 1, 1, 7, 100);
        QCOMPARE(int(msg.len), 5);
        QCOMPARE(int(msg.magic), MAVLINK_STX);   // id 415 cannot travel in a MAVLink 1 frame
        const QByteArray bytes = toBytes(msg);
        // In a version 2 frame bytes 5 and 6 hold the sender, 7 to 9 the id, and the payload
        // starts at 10. The last payload byte is 0x64 (100), not zero, so all five bytes stay on
        // the wire.
        QCOMPARE(bytes.mid(10, 5), QByteArray("\x01\x01\x01\x07\x64", 5));
        QCOMPARE(bytes.mid(7, 3), QByteArray("\x9f\x01\x00", 3));   // 415 little-endian
        QCOMPARE(int(uint8_t(bytes[5])), 255);
        QCOMPARE(int(uint8_t(bytes[6])), 190);

        FrameSpec s;
        s.msgid = 415;
        s.payload = bytes.mid(10, 5);
        // Written as a number rather than taken from the codec's constant, so a change to the seed
        // in the message header fails here.
        s.crcExtra = 80;
        s.seq = msg.seq;
        s.sysid = 255;
        s.compid = 190;
        QCOMPARE(bytes, buildFrame(s));
    }
}

void MavlinkCodecTest::posSensorShortReadsThrough206()
{
    FrameSpec s;
    s.msgid = MAVLINK_MSG_ID_MORVIK_POS_SENSOR_INFO_SHORT;
    s.payload = filledPayload(56, 2);
    s.crcExtra = MAVLINK_MSG_ID_MORVIK_POS_SENSOR_INFO_SHORT_CRC;
    QCOMPARE(int(s.crcExtra), 216);
    // A frame before it fills the whole payload buffer.
    FrameSpec filler;
    filler.msgid = 0xFFFFFE;
    // 255 bytes of 0xFF leave no zeros in the channel buffer, so a zero found later past byte 56
    // must have been written for the short message.
    filler.payload = QByteArray(MAVLINK_MAX_PAYLOAD_LEN, char(0xFF));
    QVector<mavlink_message_t> msgs = parseBytes(kRx, buildFrame(filler) + buildFrame(s));
    QCOMPARE(msgs.size(), 2);
    msgs.removeFirst();
    // Read through the longer record: its bytes past the 56 sent read as zero.
    for (int i = 56; i < int(sizeof(mavlink_morvikpossensor_info_t)); ++i) {
        QCOMPARE(int(mavlink_msg_payload(&msgs[0])[i]), 0);
    }

    mavlink_morvikpossensor_info_t info;
    // A pattern other than zero shows whether the decode really writes the part of the record that
    // was not sent.
    std::memset(&info, 0xEE, sizeof(info));
    mavlink_msg_morvik_pos_sensor_info_short_decode(&msgs[0], &info);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(&info), 56), s.payload);
    double posX;
    // Copied with memcpy because the payload bytes carry no alignment guarantee for a double. posX
    // sits at offset 8 of the record.
    std::memcpy(&posX, s.payload.constData() + 8, 8);
    QCOMPARE(double(info.posX), posX);
    // The fields from here on are expected to be zero because they lie past the 56 bytes that were
    // sent.
    QCOMPARE(QByteArray(info.name, 16), QByteArray(16, '\0'));
    QCOMPARE(int(info.index), 0);
    QCOMPARE(int(info.posType), 0);
    QCOMPARE(int(info.dataFrame), 0);
    QCOMPARE(int(info.dataType), 0);
    QCOMPARE(float(info.trustXY), 0.0f);
}

// The same values are packed for both versions. Version 1 carries only the 11 base bytes, version
// 2 adds 15 bytes of extensions for 26.
void MavlinkCodecTest::manualControlLengths()
{
    // The station's MANUAL_CONTROL: buttons 0, buttons2 0, extensions 0x80,
    // s and t 0, extended axes 32767.
    mavlink_message_t msg;
    mavlink_set_proto_version(kTx, 1);
    mavlink_msg_manual_control_pack_chan(255, 190, kTx, &msg, 1, 10, -20, 500, 0, 0, 0, 0x80, 0, 0,
                                         32767, 32767, 32767, 32767);
    QCOMPARE(int(msg.len), 11);
    QCOMPARE(int(msg.magic), MAVLINK_STX_MAVLINK1);
    QCOMPARE(toBytes(msg).size(), 11 + 8);
    // Four 16-bit axes and the 16-bit buttons fill bytes 0 to 9, which puts target at 10.
    QCOMPARE(int(mavlink_msg_payload(&msg)[10]), 1);   // target

    mavlink_set_proto_version(kTx, 2);
    mavlink_msg_manual_control_pack_chan(255, 190, kTx, &msg, 1, 10, -20, 500, 0, 0, 0, 0x80, 0, 0,
                                         32767, 32767, 32767, 32767);
    QCOMPARE(int(msg.len), 26);   // the last axis is 32767: nothing trimmed
    const QByteArray bytes = toBytes(msg);
    QCOMPARE(bytes.size(), 26 + 12);
    // The payload starts at frame byte 10 and the last axis at payload byte 24. 32767 is 0x7FFF,
    // low byte first.
    QCOMPARE(bytes.mid(10 + 24, 2), QByteArray("\xff\x7f", 2));
    // The CRC extra is the published one.
    FrameSpec s;
    s.msgid = MAVLINK_MSG_ID_MANUAL_CONTROL;
    s.payload = bytes.mid(10, 26);
    // Extension fields do not enter the seed calculation, so the 26-byte form uses the same value
    // as the 11-byte one.
    s.crcExtra = 243;
    s.seq = msg.seq;
    s.sysid = 255;
    s.compid = 190;
    QCOMPARE(bytes, buildFrame(s));
}

// yaw is an extension after the 93 base bytes, so only MAVLink 2 carries it.
void MavlinkCodecTest::followTargetLengths()
{
    mavlink_follow_target_t ft = {};
    ft.timestamp = 1;
    ft.lat = 473977420;
    ft.est_capabilities = 1;
    // 1.5f is 00 00 C0 3F on the wire. Its last byte is non-zero, so the length stays at 93 + 4 =
    // 97. A yaw of 0 would be trimmed away and leave 93.
    ft.yaw = 1.5f;
    mavlink_message_t msg;
    mavlink_msg_follow_target_encode_chan(255, 190, kTx, &msg, &ft);
    QCOMPARE(int(msg.len), 97);
    mavlink_set_proto_version(kTx, 1);
    mavlink_msg_follow_target_encode_chan(255, 190, kTx, &msg, &ft);
    QCOMPARE(int(msg.len), 93);

    const QVector<mavlink_message_t> msgs = parseBytes(kRx, toBytes(msg));
    QCOMPARE(msgs.size(), 1);
    mavlink_follow_target_t back;
    mavlink_msg_follow_target_decode(&msgs[0], &back);
    QCOMPARE(int32_t(back.lat), int32_t(ft.lat));
    QCOMPARE(float(back.yaw), 0.0f);   // not carried by MAVLink 1
}

void MavlinkCodecTest::sdCleanParamBitCast()
{
    // Command 10 carries the number of months as an integer whose bits sit
    // unchanged in the float field.
    const int32_t months = 6;
    float param1;
    // A plain conversion would store 6.0f, whose bytes are 00 00 C0 40. Copying the bits keeps 06
    // 00 00 00, and the same copy in reverse recovers the integer after decoding.
    std::memcpy(&param1, &months, sizeof(param1));
    mavlink_message_t msg;
    mavlink_msg_command_long_pack_chan(255, 190, kTx, &msg, 1, 1, MAV_CMD_MORVIK_SD_CLEAN, 0,
                                       param1, 0, 0, 0, 0, 0, 0);
    const QByteArray bytes = toBytes(msg);
    QCOMPARE(bytes.mid(10, 4), QByteArray("\x06\x00\x00\x00", 4));   // param1 at offset 0
    const QVector<mavlink_message_t> msgs = parseBytes(kRx, bytes);
    QCOMPARE(msgs.size(), 1);
    mavlink_command_long_t cmd;
    mavlink_msg_command_long_decode(&msgs[0], &cmd);
    QCOMPARE(int(cmd.command), 10);
    int32_t back;
    std::memcpy(&back, &cmd.param1, sizeof(back));
    QCOMPARE(back, 6);
}

// The bytewise result serves as the reference. The bulk parser must match it in messages, counters
// and final state, first on a channel and then on a state owned by the caller.
void MavlinkCodecTest::bulkParserMatchesBytewise()
{
    // A mixed stream: MAVLink 1 and 2, signed, unknown ids, corrupt frames,
    // noise. Fed in random chunk sizes to the bulk parser it must give what
    // byte-by-byte parsing gives.
    QRandomGenerator rng(1234);
    QByteArray stream;
    for (int i = 0; i < 400; ++i) {
        FrameSpec s;
        const uint32_t ids[] = {0, 1, 22, 24, 30, 33, 131, 253, 12915, 414, 9999};
        // The bound must equal the number of entries in ids.
        s.msgid = ids[rng.bounded(11)];
        // Version 1 has one byte for the id, so only ids below 256 may use it, and about a third
        // of those do.
        s.version = (s.msgid < 256 && rng.bounded(3) == 0) ? 1 : 2;
        const mavlink_msg_entry_t* e = mavlink_get_msg_entry(s.msgid);
        s.crcExtra = e ? e->crc_extra : 0;
        // bounded() excludes its upper limit, hence the + 1 to reach the full length. Ids without
        // an entry get 0 to 39 bytes.
        s.payload = filledPayload(int(rng.bounded(e ? e->max_msg_len + 1 : 40)), i);
        s.seq = uint8_t(i);
        if (s.version == 2 && rng.bounded(5) == 0) {
            s.incompatFlags = MAVLINK_IFLAG_SIGNED;
            s.signature = filledPayload(13, i);
        }
        QByteArray f = buildFrame(s);
        switch (rng.bounded(8)) {
        case 0: f[int(rng.bounded(f.size()))] = char(rng.bounded(256)); break;   // corrupt
        case 1: f.truncate(int(rng.bounded(f.size()))); break;                    // cut short
        // The extra byte goes in front of the frame, so the frame's own start byte lands where a
        // length is expected.
        case 2: stream.append(char(MAVLINK_STX)); break;                         // stray start byte
        default: break;
        }
        stream.append(f);
    }

    const QVector<mavlink_message_t> expected = parseBytes(kRx, stream);
    QVERIFY(expected.size() > 150);   // damaged frames swallow some of their neighbours
    // Taken as a copy, because the rounds below reset and reuse the same channel.
    const mavlink_status_t expectedStatus = *mavlink_get_channel_status(kRx);

    for (int round = 0; round < 3; ++round) {
        resetChannel(kRx);
        QVector<mavlink_message_t> got;
        const uint8_t* p = reinterpret_cast<const uint8_t*>(stream.constData());
        size_t left = size_t(stream.size());
        while (left) {
            // Round 0 passes the whole stream at once, round 1 uses chunks of 1 to 7 bytes and
            // round 2 of 1 to 300. Small chunks split frames inside headers and checksums, so
            // state must survive between calls.
            size_t chunk = round == 0 ? left : std::min<size_t>(left, 1 + rng.bounded(round == 1 ? 7 : 300));
            const uint8_t* c = p;
            size_t n = chunk;
            // A call may stop before the end of the chunk, for instance after completing a
            // message, so the remainder is handed in again from where it stopped.
            while (n) {
                size_t used = 0;
                mavlink_message_t msg;
                if (mavlink_parse_buffer(kRx, c, n, &used, &msg, nullptr)) {
                    got.append(msg);
                }
                // Progress of at least one byte per call is what ends this loop. The upper bound
                // keeps n, which is unsigned, from wrapping.
                QVERIFY(used > 0 && used <= n);
                c += used;
                n -= used;
            }
            p += chunk;
            left -= chunk;
        }
        QCOMPARE(got.size(), expected.size());
        for (int i = 0; i < got.size(); ++i) {
            QVERIFY2(sameMessage(got[i], expected[i]), qPrintable(QString::number(i)));
        }
        const mavlink_status_t* st = mavlink_get_channel_status(kRx);
        QCOMPARE(st->parse_error, expectedStatus.parse_error);
        QCOMPARE(st->packet_rx_success_count, expectedStatus.packet_rx_success_count);
        // The stream may end inside a damaged frame, so the unfinished state is compared too, not
        // just the counters.
        QCOMPARE(int(st->parse_state), int(expectedStatus.parse_state));
    }

    // The same on a caller-owned parser state, in blocks of 1 to 300 bytes.
    mavlink_message_t rxmsg{};
    mavlink_status_t rxstatus{};
    QVector<mavlink_message_t> got;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(stream.constData());
    size_t left = size_t(stream.size());
    while (left) {
        const size_t chunk = std::min<size_t>(left, 1 + rng.bounded(300));
        size_t done = 0;
        while (done < chunk) {
            size_t used = 0;
            mavlink_message_t msg;
            mavlink_status_t copy;
            if (mavlink_parse_buffer_state(&rxmsg, &rxstatus, p + done, chunk - done, &used, &msg, &copy)) {
                got.append(msg);
                // The status handed out with a message must agree with the caller's own state at
                // that moment.
                QCOMPARE(int(copy.parse_state), int(rxstatus.parse_state));
            }
            QVERIFY(used > 0 && used <= chunk - done);
            done += used;
        }
        p += chunk;
        left -= chunk;
    }
    QCOMPARE(got.size(), expected.size());
    for (int i = 0; i < got.size(); ++i) {
        QVERIFY2(sameMessage(got[i], expected[i]), qPrintable(QString::number(i)));
    }
    QCOMPARE(rxstatus.parse_error, expectedStatus.parse_error);
    QCOMPARE(rxstatus.packet_rx_success_count, expectedStatus.packet_rx_success_count);
}

// Feeds a version 1 and a version 2 frame alternately, one byte each, to two channels. Shared
// parser state would mix the two and lose both messages.
void MavlinkCodecTest::channelsAreIndependent()
{
    FrameSpec a;
    a.version = 1;
    a.msgid = MAVLINK_MSG_ID_ATTITUDE;
    a.payload = filledPayload(28);
    a.crcExtra = MAVLINK_MSG_ID_ATTITUDE_CRC;
    FrameSpec b = a;
    b.version = 2;
    b.msgid = MAVLINK_MSG_ID_VFR_HUD;
    b.payload = filledPayload(20);
    b.crcExtra = MAVLINK_MSG_ID_VFR_HUD_CRC;
    const QByteArray fa = buildFrame(a);
    const QByteArray fb = buildFrame(b);
    // init() covers only kTx and kRx, so these two are reset here.
    resetChannel(8);
    resetChannel(9);
    QVector<uint32_t> onA, onB;
    mavlink_message_t msg;
    // The frames are 36 and 32 bytes long. The loop runs to the longer one, and each side stops at
    // its own end.
    for (int i = 0; i < std::max(fa.size(), fb.size()); ++i) {
        if (i < fa.size() && mavlink_parse_char(8, uint8_t(fa[i]), &msg, nullptr)) {
            onA.append(msg.msgid);
        }
        if (i < fb.size() && mavlink_parse_char(9, uint8_t(fb[i]), &msg, nullptr)) {
            onB.append(msg.msgid);
        }
    }
    QCOMPARE(onA, QVector<uint32_t>{MAVLINK_MSG_ID_ATTITUDE});
    QCOMPARE(onB, QVector<uint32_t>{MAVLINK_MSG_ID_VFR_HUD});
    QVERIFY(mavlink_get_channel_status(8)->flags & MAVLINK_STATUS_FLAG_IN_MAVLINK1);
    QVERIFY(!(mavlink_get_channel_status(9)->flags & MAVLINK_STATUS_FLAG_IN_MAVLINK1));

    // Sequence numbers count per channel.
    mavlink_get_channel_status(8)->current_tx_seq = 0;
    mavlink_get_channel_status(9)->current_tx_seq = 0;
    mavlink_msg_heartbeat_pack_chan(1, 1, 8, &msg, 1, 2, 3, 4, 5);
    mavlink_msg_heartbeat_pack_chan(1, 1, 8, &msg, 1, 2, 3, 4, 5);
    QCOMPARE(int(msg.seq), 1);
    mavlink_msg_heartbeat_pack_chan(1, 1, 9, &msg, 1, 2, 3, 4, 5);
    QCOMPARE(int(msg.seq), 0);
}

// The outgoing version is a flag on the channel that the setter changes, and the flags for
// received frames are kept apart from it.
void MavlinkCodecTest::protoVersionFlags()
{
    QCOMPARE(mavlink_get_proto_version(kTx), 2u);
    mavlink_set_proto_version(kTx, 1);
    QCOMPARE(mavlink_get_proto_version(kTx), 1u);
    QCOMPARE(int(mavlink_get_channel_status(kTx)->flags & MAVLINK_STATUS_FLAG_OUT_MAVLINK1), MAVLINK_STATUS_FLAG_OUT_MAVLINK1);
    mavlink_message_t msg;
    mavlink_msg_heartbeat_pack_chan(1, 1, kTx, &msg, 1, 2, 3, 4, 5);
    QCOMPARE(int(msg.magic), MAVLINK_STX_MAVLINK1);

    // Receiving does not change the outgoing version.
    FrameSpec s;
    s.msgid = MAVLINK_MSG_ID_HEARTBEAT;
    s.payload = filledPayload(9);
    s.crcExtra = MAVLINK_MSG_ID_HEARTBEAT_CRC;
    // Parses on kTx on purpose: a version 2 frame arrives on a channel set to send version 1, and
    // the setting must survive.
    QCOMPARE(parseBytes(kTx, buildFrame(s)).size(), 1);
    QCOMPARE(mavlink_get_proto_version(kTx), 1u);
    QVERIFY(!(mavlink_get_channel_status(kTx)->flags & MAVLINK_STATUS_FLAG_IN_MAVLINK1));

    mavlink_set_proto_version(kTx, 2);
    QCOMPARE(int(mavlink_get_channel_status(kTx)->flags & MAVLINK_STATUS_FLAG_OUT_MAVLINK1), 0);
    mavlink_msg_heartbeat_pack_chan(1, 1, kTx, &msg, 1, 2, 3, 4, 5);
    QCOMPARE(int(msg.magic), MAVLINK_STX);
}

void MavlinkCodecTest::concurrentPackingKeepsSequence()
{
    // Packers on several threads share a channel: every sequence number is
    // handed out exactly once per wrap.
    constexpr int kThreads = 4;
    // The total must be a multiple of 256. Here 4 * 2560 = 10240 packets make exactly 40 full
    // wraps, so each sequence value must appear 40 times, and a duplicate would upset the
    // histogram.
    constexpr int kPerThread = 2560;
    mavlink_get_channel_status(kTx)->current_tx_seq = 0;
    std::vector<std::vector<uint8_t>> seqs(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread appends only to its own inner vector and the outer one is never resized, so
        // the results need no lock. t is captured by value because the loop variable moves on.
        threads.emplace_back([t, &seqs]() {
            mavlink_message_t msg;
            for (int i = 0; i < kPerThread; ++i) {
                mavlink_msg_heartbeat_pack_chan(1, 1, kTx, &msg, 1, 2, 3, uint32_t(i), 5);
                seqs[size_t(t)].push_back(msg.seq);
            }
        });
    }
    // No check stands between starting and joining: a failed QCOMPARE returns from the function,
    // and destroying a thread that is still joinable ends the program.
    for (auto& th : threads) {
        th.join();
    }
    int histogram[256] = {};
    for (const auto& v : seqs) {
        for (uint8_t s : v) {
            histogram[s]++;
        }
    }
    for (int count : histogram) {
        QCOMPARE(count, kThreads * kPerThread / 256);
    }
}

// Channel numbers past the table must still give defined results: no message, a usable status that
// is not channel 15's, and version 2 as the default.
void MavlinkCodecTest::outOfRangeChannel()
{
    mavlink_message_t msg;
    // Valid channels run from 0 to the count minus one, so the count itself is the first number
    // out of range.
    QCOMPARE(int(mavlink_parse_char(MAVLINK_COMM_NUM_BUFFERS, MAVLINK_STX, &msg, nullptr)), 0);
    QVERIFY(mavlink_get_channel_status(200) != nullptr);
    QVERIFY(mavlink_get_channel_status(200) != mavlink_get_channel_status(15));
    QCOMPARE(mavlink_get_proto_version(99), 2u);
    // Packing on no channel still gives a valid MAVLink 2 frame.
    mavlink_msg_heartbeat_pack_chan(1, 1, 99, &msg, 1, 2, 3, 4, 5);
    QCOMPARE(parseBytes(kRx, toBytes(msg)).size(), 1);
}

// Creates a main() with a core application only, so the test runs without a display. The moc
// output is included below because the Q_OBJECT class is defined in this source file rather than
// in a header.
QTEST_GUILESS_MAIN(MavlinkCodecTest)
#include "MavlinkCodecTest.moc"
