#pragma once

#include <cstdlib>

// The 0..100 percentage of the RC channel a gimbal function is mapped to
// (1-based, its sign only says "reversed"): false when the mapping is 0,
// names a channel beyond those sent or above 16, or the value is outside
// 1000..2000 us. Shared by the camera manager's and the pod camera's RC slots.
inline bool vntRcChannelPercent(int mapping, int channelCount, const int* pwmValues, int& percent)
{
    const int channel = std::abs(mapping);
    if (channel < 1 || channel > channelCount || channel > 16) {
        return false;
    }
    const int value = pwmValues[channel - 1];
    if (value < 1000 || value > 2000) {
        return false;
    }
    percent = static_cast<int>((value - 1000) * 0.1);
    return true;
}
