// The telemetry the setup pages judge a vehicle's set-up state by: the maker's
// inertial-sensor masks of SYS_STATUS.

#include "Vehicle.h"

#include "MavlinkCodec.h"
#include "mavlink_msg_sys_status.h"

void Vehicle::_handleImuFlags(const mavlink_message_t& message)
{
    mavlink_sys_status_t status;
    mavlink_msg_sys_status_decode(&message, &status);
    emit imuFlagsUpdated(status.IMU_Cflags, status.IMU_Aflags);
}
