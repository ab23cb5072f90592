// Helpers of the codec tests: frames assembled by hand (independently of the
// packers) and a parser driver.
#pragma once

#include "MavlinkCodec.h"
#include "MavlinkTables.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include <QByteArray>
#include <QVector>

namespace MavlinkTestSupport {

// The payload bytes of a parsed message that read as zero past its length
// (its getters' reach); the parser leaves the rest of the buffer alone.
inline size_t payloadReadLength(uint32_t msgid)
{
    const mavlink_msg_entry_t* e = mavlink_get_msg_entry(msgid);
    return e ? vnt_mavlink::msgEntryReadLength[e - vnt_mavlink::msgEntries] : sizeof(mavlink_message_t::payload64);
}

// A parsed message as bytes to compare: what lies past the bytes a reader
// may read is left over from earlier frames and zeroed here.
inline QByteArray messageBytes(const mavlink_message_t& msg)
{
    mavlink_message_t copy = msg;
    const size_t payload = std::max<size_t>(msg.len, payloadReadLength(msg.msgid));
    if (payload < sizeof(copy.payload64)) {
        std::memset(mavlink_msg_payload(&copy) + payload, 0, sizeof(copy.payload64) - payload);
    }
    return QByteArray(reinterpret_cast<const char*>(&copy), sizeof(copy));
}

// Two parsed messages are the same message: header, payload as far as it is
// read, checksum and signature.
inline bool sameMessage(const mavlink_message_t& a, const mavlink_message_t& b)
{
    const size_t payload = std::max<size_t>(a.len, payloadReadLength(a.msgid));
    return std::memcmp(&a, &b, offsetof(mavlink_message_t, payload64)) == 0
           && std::memcmp(mavlink_msg_payload(&a), mavlink_msg_payload(&b), payload) == 0
           && std::memcmp(a.ck, b.ck, sizeof(a.ck)) == 0 && std::memcmp(a.signature, b.signature, sizeof(a.signature)) == 0;
}

struct FrameSpec {
    int version = 2;
    uint32_t msgid = 0;
    QByteArray payload;
    uint8_t crcExtra = 0;
    uint8_t seq = 0;
    uint8_t sysid = 1;
    uint8_t compid = 1;
    uint8_t incompatFlags = 0;
    QByteArray signature;     // 13 bytes when incompatFlags has the signed bit
};

inline QByteArray buildFrame(const FrameSpec& s)
{
    QByteArray f;
    if (s.version == 1) {
        f.append(char(MAVLINK_STX_MAVLINK1));
        f.append(char(s.payload.size()));
        f.append(char(s.seq));
        f.append(char(s.sysid));
        f.append(char(s.compid));
        f.append(char(s.msgid & 0xFF));
    } else {
        f.append(char(MAVLINK_STX));
        f.append(char(s.payload.size()));
        f.append(char(s.incompatFlags));
        f.append(char(0));
        f.append(char(s.seq));
        f.append(char(s.sysid));
        f.append(char(s.compid));
        f.append(char(s.msgid & 0xFF));
        f.append(char((s.msgid >> 8) & 0xFF));
        f.append(char((s.msgid >> 16) & 0xFF));
    }
    f.append(s.payload);
    uint16_t crc = crc_calculate(reinterpret_cast<const uint8_t*>(f.constData()) + 1, size_t(f.size() - 1));
    crc_accumulate(s.crcExtra, &crc);
    f.append(char(crc & 0xFF));
    f.append(char(crc >> 8));
    f.append(s.signature);
    return f;
}

inline QByteArray toBytes(const mavlink_message_t& msg)
{
    uint8_t buf[MAVLINK_MAX_PACKET_LEN];
    const uint16_t n = mavlink_msg_to_send_buffer(buf, &msg);
    return QByteArray(reinterpret_cast<const char*>(buf), n);
}

// Feeds every byte to the channel's parser and returns the messages.
inline QVector<mavlink_message_t> parseBytes(uint8_t chan, const QByteArray& bytes)
{
    QVector<mavlink_message_t> out;
    mavlink_message_t msg;
    mavlink_status_t status;
    for (char c : bytes) {
        if (mavlink_parse_char(chan, uint8_t(c), &msg, &status)) {
            out.append(msg);
        }
    }
    return out;
}

// A fresh parser and outgoing state for a channel used by one test.
inline void resetChannel(uint8_t chan)
{
    mavlink_reset_channel_status(chan);
    mavlink_status_t* st = mavlink_get_channel_status(chan);
    st->parse_error = 0;
    st->packet_rx_drop_count = 0;
    st->packet_rx_success_count = 0;
    mavlink_set_proto_version(chan, 2);
}

inline QByteArray filledPayload(int len, int seed = 1)
{
    QByteArray p(len, Qt::Uninitialized);
    for (int i = 0; i < len; ++i) {
        p[i] = char((i * 13 + seed) % 255 + 1);
    }
    return p;
}

} // namespace MavlinkTestSupport
