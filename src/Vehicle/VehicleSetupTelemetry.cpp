// The telemetry the setup pages judge a vehicle's set-up state by: the maker's
// inertial-sensor masks of SYS_STATUS and whether the RC receiver reports
// scaled channel 1.

#include "Vehicle.h"

#include "MavlinkCodec.h"
#include "mavlink_msg_rc_channels_scaled.h"
#include "mavlink_msg_sys_status.h"

namespace {

constexpr int16_t rcScaledNoValue = 32767;

} // namespace

void Vehicle::_handleImuFlags(const mavlink_message_t& message)
{
    mavlink_sys_status_t status;
    mavlink_msg_sys_status_decode(&message, &status);
    emit imuFlagsUpdated(status.IMU_Cflags, status.IMU_Aflags);
}

void Vehicle::_handleRCChannelsScaled(const mavlink_message_t& message)
{
    mavlink_rc_channels_scaled_t channels;
    mavlink_msg_rc_channels_scaled_decode(&message, &channels);
    _rcScaledChannel1Valid = channels.chan1_scaled != rcScaledNoValue;
}
