// Every message with a record: pack (field by field and from the record) ->
// wire bytes -> channel parser -> decode gives the packed values back, on
// MAVLink 2 and MAVLink 1 channels.

#include "MavlinkTestSupport.h"
#include "VntMavlink.h"
#include "mavlink_roundtrip_cases.h"

#include <QTest>

using namespace MavlinkTestSupport;

namespace {
constexpr uint8_t kTxChan = 4;
constexpr uint8_t kRxChan = 5;
}

class MavlinkRoundTripTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void roundTrip_data();
    void roundTrip();
    void shortPayloadReadsZeros_data();
    void shortPayloadReadsZeros();
    void allMessagesCovered();
};

void MavlinkRoundTripTest::init()
{
    resetChannel(kTxChan);
    resetChannel(kRxChan);
}

void MavlinkRoundTripTest::roundTrip_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("fromRecord");
    for (size_t i = 0; i < mavlinkRoundTripCaseCount; ++i) {
        for (int version : {2, 1}) {
            for (bool fromRecord : {false, true}) {
                QTest::addRow("%s/v%d/%s", mavlinkRoundTripCases[i].name, version, fromRecord ? "encode" : "pack")
                    << int(i) << version << fromRecord;
            }
        }
    }
}

void MavlinkRoundTripTest::roundTrip()
{
    QFETCH(int, index);
    QFETCH(int, version);
    QFETCH(bool, fromRecord);
    const MavlinkRoundTripCase& c = mavlinkRoundTripCases[index];

    alignas(8) uint8_t sent[MAVLINK_MAX_PAYLOAD_LEN + 1] = {};
    alignas(8) uint8_t received[MAVLINK_MAX_PAYLOAD_LEN + 1];
    std::memset(received, 0xA5, sizeof(received));
    c.fill(sent);

    mavlink_set_proto_version(kTxChan, unsigned(version));
    mavlink_get_channel_status(kTxChan)->current_tx_seq = 200;
    mavlink_message_t msg;
    std::memset(&msg, 0x5A, sizeof(msg));
    const uint16_t frameLen = fromRecord ? c.encode(7, 190, kTxChan, &msg, sent)
                                         : c.packFields(7, 190, kTxChan, &msg, sent);
    // Only ids up to 255 fit a MAVLink 1 frame; others go out as MAVLink 2.
    const bool mavlink1 = version == 1 && c.msgid <= 255;
    QCOMPARE(int(msg.magic), mavlink1 ? MAVLINK_STX_MAVLINK1 : MAVLINK_STX);
    QCOMPARE(unsigned(msg.len), mavlink1 ? c.minLen : c.recordSize);   // no field's high byte is zero
    QCOMPARE(unsigned(msg.msgid), c.msgid);
    QCOMPARE(int(msg.seq), 200);

    const QByteArray bytes = toBytes(msg);
    QCOMPARE(bytes.size(), int(frameLen));
    QCOMPARE(int(mavlink_msg_get_send_buffer_length(&msg)), int(frameLen));

    mavlink_message_t parsed;
    mavlink_status_t status;
    int results = 0;
    for (int i = 0; i < bytes.size(); ++i) {
        const uint8_t r = mavlink_frame_char(kRxChan, uint8_t(bytes[i]), &parsed, &status);
        if (r != MAVLINK_FRAMING_INCOMPLETE) {
            ++results;
            QCOMPARE(i, bytes.size() - 1);
            QCOMPARE(int(r), c.parseable ? int(MAVLINK_FRAMING_OK) : int(MAVLINK_FRAMING_BAD_CRC));
        }
    }
    QCOMPARE(results, 1);
    if (!c.parseable) {
        return;   // sent with a CRC extra the parser does not use for this id
    }
    QCOMPARE(unsigned(parsed.msgid), c.msgid);
    QCOMPARE(int(parsed.sysid), 7);
    QCOMPARE(int(parsed.compid), 190);
    QCOMPARE(int(parsed.seq), 200);
    QCOMPARE(bool(status.flags & MAVLINK_STATUS_FLAG_IN_MAVLINK1), mavlink1);

    c.decode(&parsed, received);
    const unsigned carried = mavlink1 ? c.minLen : c.recordSize;
    QVERIFY2(std::memcmp(sent, received, carried) == 0, "decoded fields differ");
    for (unsigned i = carried; i < c.recordSize; ++i) {
        QCOMPARE(int(received[i]), 0);   // extension fields not sent read as zero
    }
    QCOMPARE(int(received[c.recordSize]), 0xA5);   // decode stays inside the record
}

void MavlinkRoundTripTest::shortPayloadReadsZeros_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("bulk");
    for (size_t i = 0; i < mavlinkRoundTripCaseCount; ++i) {
        if (mavlinkRoundTripCases[i].parseable && mavlink_get_msg_entry(mavlinkRoundTripCases[i].msgid)) {
            QTest::addRow("%s/byte by byte", mavlinkRoundTripCases[i].name) << int(i) << false;
            QTest::addRow("%s/in bulk", mavlinkRoundTripCases[i].name) << int(i) << true;
        }
    }
}

// A one-byte payload after a frame that filled the whole buffer: every byte
// the message's record covers (which its getters read) reads as zero, on
// both parser paths and whatever the caller's message held before.
void MavlinkRoundTripTest::shortPayloadReadsZeros()
{
    QFETCH(int, index);
    QFETCH(bool, bulk);
    const MavlinkRoundTripCase& c = mavlinkRoundTripCases[index];

    FrameSpec filler;
    filler.msgid = 0xFFFFFE;   // not in the table: CRC extra 0, no length limit
    filler.payload = QByteArray(MAVLINK_MAX_PAYLOAD_LEN, char(0xFF));
    filler.crcExtra = 0;
    FrameSpec shortFrame;
    shortFrame.msgid = c.msgid;
    shortFrame.payload = QByteArray(1, char(0x01));
    shortFrame.crcExtra = mavlink_get_msg_entry(c.msgid)->crc_extra;
    const QByteArray bytes = buildFrame(filler) + buildFrame(shortFrame);

    mavlink_message_t parsed;
    std::memset(&parsed, 0xFF, sizeof(parsed));
    mavlink_status_t status;
    QVector<uint32_t> ids;
    if (bulk) {
        const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.constData());
        size_t left = size_t(bytes.size());
        while (left > 0) {
            size_t used = 0;
            if (mavlink_parse_buffer(kRxChan, data, left, &used, &parsed, &status)) {
                ids.append(parsed.msgid);
            }
            data += used;
            left -= used;
        }
    } else {
        for (char byte : bytes) {
            if (mavlink_parse_char(kRxChan, uint8_t(byte), &parsed, &status)) {
                ids.append(parsed.msgid);
            }
        }
    }
    QCOMPARE(ids, QVector<uint32_t>({ filler.msgid, c.msgid }));
    QCOMPARE(int(parsed.len), 1);
    const uint8_t* payload = mavlink_msg_payload(&parsed);
    QCOMPARE(int(payload[0]), 1);
    for (unsigned i = 1; i < c.recordSize; ++i) {
        QVERIFY2(payload[i] == 0, qPrintable(QStringLiteral("byte %1 of %2").arg(i).arg(c.recordSize)));
    }
}

void MavlinkRoundTripTest::allMessagesCovered()
{
    // 282 published messages plus the vendor's messages that have a record.
    QSet<uint32_t> ids;
    for (size_t i = 0; i < mavlinkRoundTripCaseCount; ++i) {
        ids.insert(mavlinkRoundTripCases[i].msgid);
    }
    size_t count = 0;
    const mavlink_message_info_t* infos = mavlink_get_message_infos(&count);
    for (size_t i = 0; i < count; ++i) {
        QVERIFY2(ids.contains(infos[i].msgid), infos[i].name);
    }
    for (uint32_t id : {206u, 272u, 414u, 415u, 500u}) {
        QVERIFY(ids.contains(id));
    }
    QCOMPARE(ids.size(), 287);
}

QTEST_GUILESS_MAIN(MavlinkRoundTripTest)
#include "MavlinkRoundTripTest.moc"
