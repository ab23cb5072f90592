// A recorded-like byte stream of a busy vehicle link, for the throughput
// benchmarks of the parser and of the protocol handler: heartbeats, attitude,
// GPS, position, HUD, SYS_STATUS, parameter bursts and status texts, MAVLink 1
// for the first part of every ten-second round and MAVLink 2 after it, with a
// corrupt frame now and then. Deterministic: the same size gives the same bytes.
#pragma once

#include "VntMavlink.h"

#include <cstdio>
#include <random>
#include <vector>

namespace TelemetryRecording {

inline void appendFrame(std::vector<uint8_t>& out, const mavlink_message_t& msg)
{
    uint8_t buf[MAVLINK_MAX_PACKET_LEN];
    const uint16_t n = mavlink_msg_to_send_buffer(buf, &msg);
    out.insert(out.end(), buf, buf + n);
}

// At least `bytes` bytes of traffic, packed on `packChannel` (whose outgoing
// version and sequence number this changes).
inline std::vector<uint8_t> generate(size_t bytes, uint8_t packChannel)
{
    std::vector<uint8_t> out;
    out.reserve(bytes + 1024);
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> f(-1.0f, 1.0f);
    mavlink_message_t msg;
    const uint8_t tx = packChannel;
    int tick = 0;   // 20 ms
    while (out.size() < bytes) {
        mavlink_set_proto_version(tx, (tick % 1000) < 300 ? 1 : 2);
        mavlink_msg_attitude_pack_chan(1, 1, tx, &msg, uint32_t(tick) * 20, f(rng), f(rng), f(rng), f(rng), f(rng), f(rng));
        appendFrame(out, msg);
        if (tick % 5 == 0) {
            mavlink_msg_global_position_int_pack_chan(1, 1, tx, &msg, uint32_t(tick) * 20, 473977420 + tick, 85455940 - tick,
                                                      488000, 12000, 150, -20, 3, 27000);
            appendFrame(out, msg);
            mavlink_msg_vfr_hud_pack_chan(1, 1, tx, &msg, 12.5f, 12.1f, 270, 55, 488.0f, 0.3f);
            appendFrame(out, msg);
        }
        if (tick % 10 == 0) {
            mavlink_msg_gps_raw_int_pack_chan(1, 1, tx, &msg, uint64_t(tick) * 20000, 3, 473977420, 85455940, 488000,
                                              120, 180, 1250, 27000, 14, 490000, 500, 800, 300, 50, 0);
            appendFrame(out, msg);
        }
        if (tick % 25 == 0) {
            mavlink_msg_sys_status_pack_chan(1, 1, tx, &msg, 0x3FFFFF, 0x3FFFFF, 0x3FFFFF, 250, 16200, 1200, 80,
                                             0, 0, 0, 0, 0, 0,              // drop rate, errors
                                             0, 0x00C80064, 0,              // extended sensors; SD card 2 GB / 1 GB
                                             0x3, 0x3, 0x7, 0x7);
            appendFrame(out, msg);
        }
        if (tick % 50 == 0) {
            mavlink_msg_heartbeat_pack_chan(1, 1, tx, &msg, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0x81, 0x40000, MAV_STATE_ACTIVE);
            appendFrame(out, msg);
            char text[50] = "PreArm: waiting for position estimate";
            mavlink_msg_statustext_pack_chan(1, 1, tx, &msg, MAV_SEVERITY_INFO, text, 0, 0);
            appendFrame(out, msg);
        }
        if (tick % 200 < 20) {
            // A parameter burst.
            char id[16] = {};
            std::snprintf(id, sizeof(id), "PARAM_%d", tick % 200);
            mavlink_msg_param_value_pack_chan(1, 1, tx, &msg, id, float(tick), MAV_PARAM_TYPE_REAL32, 900, uint16_t(tick % 900));
            appendFrame(out, msg);
        }
        if (tick % 97 == 0) {
            // A corrupt frame: one payload byte flipped.
            mavlink_msg_attitude_pack_chan(1, 1, tx, &msg, 0, 1, 2, 3, 4, 5, 6);
            const size_t at = out.size();
            appendFrame(out, msg);
            out[at + 12] ^= 0x55;
        }
        ++tick;
    }
    return out;
}

// The number of messages the parser of `chan` finds in the size bytes at
// data, fed byte by byte.
inline int64_t parseBytewise(uint8_t chan, const uint8_t* data, size_t size)
{
    mavlink_message_t msg;
    mavlink_status_t status;
    int64_t messages = 0;
    for (const uint8_t* end = data + size; data != end; ++data) {
        messages += mavlink_parse_char(chan, *data, &msg, &status);
    }
    return messages;
}

inline int64_t parseBytewise(uint8_t chan, const std::vector<uint8_t>& data)
{
    return parseBytewise(chan, data.data(), data.size());
}

// The same with the bulk parser.
inline int64_t parseInBulk(uint8_t chan, const uint8_t* data, size_t size)
{
    mavlink_message_t msg;
    int64_t messages = 0;
    size_t left = size;
    while (left) {
        size_t used = 0;
        messages += mavlink_parse_buffer(chan, data, left, &used, &msg, nullptr);
        data += used;
        left -= used;
    }
    return messages;
}

inline int64_t parseInBulk(uint8_t chan, const std::vector<uint8_t>& data)
{
    return parseInBulk(chan, data.data(), data.size());
}

} // namespace TelemetryRecording
