// Parser throughput on a recorded-like mix of vehicle traffic held in memory:
// heartbeats, attitude, GPS, position, SYS_STATUS, parameter bursts and status
// texts, in MAVLink 1 and 2, with a few corrupt frames. Reports bytes/s and
// messages/s for the byte-wise and the bulk channel parser.

#include "VntMavlink.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr uint8_t kTx = 0;
constexpr uint8_t kRx = 1;

void append(std::vector<uint8_t>& out, const mavlink_message_t& msg)
{
    uint8_t buf[MAVLINK_MAX_PACKET_LEN];
    const uint16_t n = mavlink_msg_to_send_buffer(buf, &msg);
    out.insert(out.end(), buf, buf + n);
}

// About ten seconds of a busy link, repeated up to ~4 MB.
const std::vector<uint8_t>& recording()
{
    static std::vector<uint8_t> data = [] {
        std::vector<uint8_t> out;
        std::mt19937 rng(42);
        std::uniform_real_distribution<float> f(-1.0f, 1.0f);
        mavlink_message_t msg;
        int tick = 0;
        while (out.size() < 4u * 1024 * 1024) {
            // MAVLink 1 for the first part of each round, then MAVLink 2.
            mavlink_set_proto_version(kTx, (tick % 1000) < 300 ? 1 : 2);
            mavlink_msg_attitude_pack_chan(1, 1, kTx, &msg, uint32_t(tick) * 20, f(rng), f(rng), f(rng), f(rng), f(rng), f(rng));
            append(out, msg);
            if (tick % 5 == 0) {
                mavlink_msg_global_position_int_pack_chan(1, 1, kTx, &msg, uint32_t(tick) * 20, 473977420 + tick, 85455940 - tick,
                                                          488000, 12000, 150, -20, 3, 27000);
                append(out, msg);
                mavlink_msg_vfr_hud_pack_chan(1, 1, kTx, &msg, 12.5f, 12.1f, 270, 55, 488.0f, 0.3f);
                append(out, msg);
            }
            if (tick % 10 == 0) {
                mavlink_msg_gps_raw_int_pack_chan(1, 1, kTx, &msg, uint64_t(tick) * 20000, 3, 473977420, 85455940, 488000,
                                                  120, 180, 1250, 27000, 14, 490000, 500, 800, 300, 50, 0);
                append(out, msg);
            }
            if (tick % 25 == 0) {
                mavlink_msg_sys_status_pack_chan(1, 1, kTx, &msg, 0x3FFFFF, 0x3FFFFF, 0x3FFFFF, 250, 16200, 1200, 80,
                                                 0, 0, 0, 0, 0, 0,              // drop rate, errors
                                                 0, 0x00C80064, 0,              // extended sensors; SD card 2 GB / 1 GB
                                                 0x3, 0x3, 0x7, 0x7);
                append(out, msg);
            }
            if (tick % 50 == 0) {
                mavlink_msg_heartbeat_pack_chan(1, 1, kTx, &msg, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0x81, 0x40000, MAV_STATE_ACTIVE);
                append(out, msg);
                char text[50] = "PreArm: waiting for position estimate";
                mavlink_msg_statustext_pack_chan(1, 1, kTx, &msg, MAV_SEVERITY_INFO, text, 0, 0);
                append(out, msg);
            }
            if (tick % 200 < 20) {
                // A parameter burst.
                char id[16] = {};
                std::snprintf(id, sizeof(id), "PARAM_%d", tick % 200);
                mavlink_msg_param_value_pack_chan(1, 1, kTx, &msg, id, float(tick), MAV_PARAM_TYPE_REAL32, 900, uint16_t(tick % 900));
                append(out, msg);
            }
            if (tick % 97 == 0) {
                // A corrupt frame: one payload byte flipped.
                mavlink_msg_attitude_pack_chan(1, 1, kTx, &msg, 0, 1, 2, 3, 4, 5, 6);
                const size_t at = out.size();
                append(out, msg);
                out[at + 12] ^= 0x55;
            }
            ++tick;
        }
        return out;
    }();
    return data;
}

void BM_ParseChar(benchmark::State& state)
{
    const std::vector<uint8_t>& data = recording();
    mavlink_message_t msg;
    mavlink_status_t status;
    int64_t messages = 0;
    for (auto _ : state) {
        for (uint8_t c : data) {
            messages += mavlink_parse_char(kRx, c, &msg, &status);
        }
        benchmark::DoNotOptimize(msg);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
    state.counters["msgs/s"] = benchmark::Counter(double(messages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseChar)->Unit(benchmark::kMillisecond);

void BM_ParseBuffer(benchmark::State& state)
{
    const std::vector<uint8_t>& data = recording();
    mavlink_message_t msg;
    int64_t messages = 0;
    for (auto _ : state) {
        const uint8_t* p = data.data();
        size_t left = data.size();
        while (left) {
            size_t used = 0;
            messages += mavlink_parse_buffer(kRx, p, left, &used, &msg, nullptr);
            p += used;
            left -= used;
        }
        benchmark::DoNotOptimize(msg);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
    state.counters["msgs/s"] = benchmark::Counter(double(messages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseBuffer)->Unit(benchmark::kMillisecond);

void BM_PackHeartbeat(benchmark::State& state)
{
    mavlink_message_t msg;
    uint8_t buf[MAVLINK_MAX_PACKET_LEN];
    for (auto _ : state) {
        mavlink_msg_heartbeat_pack_chan(255, 190, kTx, &msg, MAV_TYPE_GCS, MAV_AUTOPILOT_INVALID, 0, 0, MAV_STATE_ACTIVE);
        benchmark::DoNotOptimize(mavlink_msg_to_send_buffer(buf, &msg));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_PackHeartbeat);

} // namespace

BENCHMARK_MAIN();
