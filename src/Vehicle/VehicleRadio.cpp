// Vehicle: the radio (RC) side — scaled channel reports, stream rate
// requests and which radio calibration acknowledgements the pages may see.

#include "Vehicle.h"

#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "VehicleLinkManager.h"
#include "VntMAVLinkQml.h"

#include "MavlinkCodec.h"
#include "mavlink_msg_command_ack.h"
#include "mavlink_msg_rc_channels_scaled.h"

#include <algorithm>
#include <iterator>

Q_DECLARE_LOGGING_CATEGORY(VehicleLog)

namespace {

constexpr int16_t scaledChannelUnused = 32767;
constexpr int     scaledChannelCount  = 8;

} // namespace

void Vehicle::_handleRcChannelsScaled(const mavlink_message_t& message)
{
    mavlink_rc_channels_scaled_t report;
    mavlink_msg_rc_channels_scaled_decode(&message, &report);

    const int16_t raw[scaledChannelCount] = {
        report.chan1_scaled, report.chan2_scaled, report.chan3_scaled, report.chan4_scaled,
        report.chan5_scaled, report.chan6_scaled, report.chan7_scaled, report.chan8_scaled,
    };
    // Receivers read a full set of channels; those past the scaled eight stay unused.
    double values[cMaxRcChannels];
    std::fill(std::begin(values), std::end(values), -1.0);
    int    count = 0;
    for (int i = 0; i < scaledChannelCount; ++i) {
        if (raw[i] == scaledChannelUnused) {
            values[i] = -1.0;
        } else {
            // -10000..10000 on the wire, percent here.
            values[i] = (raw[i] + 10000) / 200.0;
            ++count;
        }
    }
    _rcScaledChannel1Valid = raw[0] != scaledChannelUnused;
    emit rcChannelScaledChanged(count, values);
}

bool Vehicle::_calibrationAckForThisStation(const mavlink_message_t& message, const mavlink_command_ack_t& ack) const
{
    // An acknowledgement that another station's calibration produced, or that
    // some other component forged, must not drive this station's pages.
    if (message.compid != _defaultComponentId) {
        qCDebug(VehicleLog) << "Calibration acknowledgement ignored: from component" << message.compid;
        return false;
    }
    const int stationId = _mavlinkProtocol ? _mavlinkProtocol->getSystemId() : -1;
    if (ack.target_system != 0 && ack.target_system != stationId) {
        qCDebug(VehicleLog) << "Calibration acknowledgement ignored: addressed to system" << ack.target_system;
        return false;
    }
    return true;
}
