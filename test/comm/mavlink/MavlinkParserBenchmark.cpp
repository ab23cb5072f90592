// Parser throughput on a recorded-like mix of vehicle traffic held in memory
// (TelemetryRecording.h). Reports bytes/s and messages/s for the byte-wise and
// the bulk channel parser.

#include "TelemetryRecording.h"
#include "VntMavlink.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr uint8_t kTx = 0;
constexpr uint8_t kRx = 1;

// About ten seconds of a busy link, repeated up to ~4 MB.
const std::vector<uint8_t>& recording()
{
    static const std::vector<uint8_t> data = TelemetryRecording::generate(4u * 1024 * 1024, kTx);
    return data;
}

void BM_ParseChar(benchmark::State& state)
{
    const std::vector<uint8_t>& data = recording();
    int64_t messages = 0;
    for (auto _ : state) {
        messages += TelemetryRecording::parseBytewise(kRx, data);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
    state.counters["msgs/s"] = benchmark::Counter(double(messages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseChar)->Unit(benchmark::kMillisecond);

void BM_ParseBuffer(benchmark::State& state)
{
    const std::vector<uint8_t>& data = recording();
    int64_t messages = 0;
    for (auto _ : state) {
        messages += TelemetryRecording::parseInBulk(kRx, data);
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
