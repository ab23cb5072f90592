/*
 * Sends each base station frame to the vehicles and keeps a byte count for the bandwidth line.
 */
#include "RTCMMavlink.h"

#include "RTCMForwarding.h"

#include <cstdio>

namespace {
constexpr qint64 bandwidthPeriodMs = 1000;
}

RTCMMavlink::RTCMMavlink(VntToolbox* toolbox, QObject* parent)
    : QObject(parent)
    , _toolbox(toolbox)
{
    _bandwidthTimer.start();
}

void RTCMMavlink::RTCMDataUpdate(QByteArray message)
{
    _bandwidthByteCounter += message.size();
    const qint64 elapsed = _bandwidthTimer.elapsed();
    if (elapsed > bandwidthPeriodMs) {
        // Dividing by the time really elapsed keeps the rate right when frames come late: 3072
        // bytes in 1500 ms print 2.00 kB/s.
        const float kBps = float(_bandwidthByteCounter) / float(elapsed) * 1000.0f / 1024.0f;
        std::printf("RTCM bandwidth: %.2f kB/s\n", double(kBps));
        std::fflush(stdout);
        _bandwidthTimer.restart();
        _bandwidthByteCounter = 0;
    }

    RTCMForwarding::forwardFrameToVehicles(_toolbox, message, _sequenceId);
    ++_sequenceId;   // 8-bit wrap
}
