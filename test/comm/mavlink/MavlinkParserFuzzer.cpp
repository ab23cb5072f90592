// libFuzzer target for the frame parser (built with -DVNT_FUZZ=ON and clang).
// Feeds the input to every channel, byte by byte and in blocks of varying
// sizes, and to the bulk parser on a caller-owned state, and checks that both give the same messages, that every message
// serialises back to a frame that parses to the same message, and that a
// re-finalised copy parses again.

#include "MavlinkCodec.h"
#include "MavlinkTables.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include <cstdlib>
#include <vector>

namespace {

struct Parsed {
    std::vector<mavlink_message_t> msgs;
    mavlink_status_t status;
};

void resetChannel(uint8_t chan)
{
    mavlink_reset_channel_status(chan);
    mavlink_status_t* st = mavlink_get_channel_status(chan);
    st->parse_error = 0;
    st->packet_rx_drop_count = 0;
    st->packet_rx_success_count = 0;
}

// The payload bytes that read as zero past a message's length.
size_t readLength(uint32_t msgid)
{
    const mavlink_msg_entry_t* e = mavlink_get_msg_entry(msgid);
    return e ? vnt_mavlink::msgEntryReadLength[e - vnt_mavlink::msgEntries] : sizeof(mavlink_message_t::payload64);
}

// The same message: header, payload as far as it is read, checksum, signature.
bool sameMessage(const mavlink_message_t& a, const mavlink_message_t& b)
{
    const size_t payload = std::max<size_t>(a.len, readLength(a.msgid));
    return std::memcmp(&a, &b, offsetof(mavlink_message_t, payload64)) == 0
           && std::memcmp(mavlink_msg_payload(&a), mavlink_msg_payload(&b), payload) == 0
           && std::memcmp(a.ck, b.ck, sizeof(a.ck)) == 0 && std::memcmp(a.signature, b.signature, sizeof(a.signature)) == 0;
}

void check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

void checkMessage(const mavlink_message_t& msg)
{
    check(msg.magic == MAVLINK_STX || msg.magic == MAVLINK_STX_MAVLINK1);
    // Bytes past the payload read as zero as far as the message's getters reach.
    const uint8_t* p = mavlink_msg_payload(&msg);
    for (size_t i = msg.len; i < readLength(msg.msgid); ++i) {
        check(p[i] == 0);
    }
    // Serialise and parse again on a private parser.
    uint8_t buf[MAVLINK_MAX_PACKET_LEN];
    const uint16_t n = mavlink_msg_to_send_buffer(buf, &msg);
    check(n == mavlink_msg_get_send_buffer_length(&msg));
    mavlink_message_t rx{}, out{};
    mavlink_status_t st{};
    int got = 0;
    for (uint16_t i = 0; i < n; ++i) {
        const uint8_t r = mavlink_frame_char_buffer(&rx, &st, buf[i], &out, nullptr);
        if (r == MAVLINK_FRAMING_OK) {
            ++got;
            check(i == n - 1);
        }
    }
    check(got == 1);
    check(sameMessage(out, msg));

    // Walk the inspector's fields; they must stay inside the payload buffer.
    if (const mavlink_message_info_t* info = mavlink_get_message_info(&msg)) {
        for (unsigned f = 0; f < info->num_fields; ++f) {
            check(info->fields[f].wire_offset < MAVLINK_MAX_PAYLOAD_LEN);
        }
    }

    // Re-finalise on a channel as a packer would.
    mavlink_message_t copy = msg;
    const mavlink_msg_entry_t* e = mavlink_get_msg_entry(msg.msgid);
    const uint8_t extra = e ? e->crc_extra : 0;
    const uint8_t minLen = e ? std::min<uint8_t>(e->min_msg_len, msg.len) : msg.len;
    mavlink_finalize_message_chan(&copy, msg.sysid, msg.compid, 15, minLen, msg.len, extra);
    const uint16_t m = mavlink_msg_to_send_buffer(buf, &copy);
    rx = {};
    st = {};
    got = 0;
    for (uint16_t i = 0; i < m; ++i) {
        got += mavlink_frame_char_buffer(&rx, &st, buf[i], &out, nullptr) == MAVLINK_FRAMING_OK;
    }
    check(got == 1);
}

Parsed byteWise(uint8_t chan, const uint8_t* data, size_t size)
{
    Parsed r;
    resetChannel(chan);
    mavlink_message_t msg;
    for (size_t i = 0; i < size; ++i) {
        if (mavlink_parse_char(chan, data[i], &msg, nullptr)) {
            r.msgs.push_back(msg);
        }
    }
    r.status = *mavlink_get_channel_status(chan);
    return r;
}

Parsed blockWise(uint8_t chan, const uint8_t* data, size_t size, size_t block)
{
    Parsed r;
    resetChannel(chan);
    mavlink_message_t msg;
    size_t at = 0;
    while (at < size) {
        size_t n = std::min(block, size - at);
        const uint8_t* p = data + at;
        at += n;
        while (n) {
            size_t used = 0;
            if (mavlink_parse_buffer(chan, p, n, &used, &msg, nullptr)) {
                r.msgs.push_back(msg);
            }
            check(used > 0 && used <= n);
            p += used;
            n -= used;
        }
    }
    r.status = *mavlink_get_channel_status(chan);
    return r;
}

// The bulk parser on a caller-owned state, in blocks.
Parsed stateBlockWise(const uint8_t* data, size_t size, size_t block)
{
    Parsed r;
    mavlink_message_t rxmsg{};
    mavlink_status_t status{};
    status.parse_state = MAVLINK_PARSE_STATE_IDLE;   // as a reset channel starts
    mavlink_message_t msg;
    size_t at = 0;
    while (at < size) {
        size_t n = std::min(block, size - at);
        const uint8_t* p = data + at;
        at += n;
        while (n) {
            size_t used = 0;
            if (mavlink_parse_buffer_state(&rxmsg, &status, p, n, &used, &msg, nullptr)) {
                r.msgs.push_back(msg);
            }
            check(used > 0 && used <= n);
            p += used;
            n -= used;
        }
    }
    r.status = status;
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const size_t blocks[8] = {1, 2, 3, 7, 16, 64, 281, SIZE_MAX};
    const Parsed ref = byteWise(0, data, size);
    for (const mavlink_message_t& m : ref.msgs) {
        checkMessage(m);
    }
    // Channels 1 to 15, then a caller-owned state (as "channel" 16).
    for (uint8_t chan = 1; chan <= MAVLINK_COMM_NUM_BUFFERS; ++chan) {
        const Parsed got = chan == MAVLINK_COMM_NUM_BUFFERS ? stateBlockWise(data, size, 5)
                         : (chan % 2)                       ? blockWise(chan, data, size, blocks[(chan / 2) % 8])
                                                            : byteWise(chan, data, size);
        check(got.msgs.size() == ref.msgs.size());
        for (size_t i = 0; i < got.msgs.size(); ++i) {
            check(sameMessage(got.msgs[i], ref.msgs[i]));
        }
        check(got.status.parse_error == ref.status.parse_error);
        check(got.status.packet_rx_success_count == ref.status.packet_rx_success_count);
        check(got.status.parse_state == ref.status.parse_state);
    }
    return 0;
}
