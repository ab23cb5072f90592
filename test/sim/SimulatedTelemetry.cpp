/*
 * Turns a settable state into a repeating schedule of MAVLink messages. A timer tick asks for the
 * frames of the next step and sends them one by one through the vehicle; the state is read at that
 * moment, so a change shows in the next message that carries the field. In the other direction, a
 * data stream request from the station changes one rate, which later steps pick up. The schedule
 * depends on the step number and that rate alone, so tests can also build steps without the timer.
 */
#include "SimulatedTelemetry.h"

#include "SimulatedVehicle.h"

#include "MavlinkCodec.h"
#include "mavlink_msg_altitude.h"
#include "mavlink_msg_attitude.h"
#include "mavlink_msg_battery_status.h"
#include "mavlink_msg_extended_sys_state.h"
#include "mavlink_msg_global_position_int.h"
#include "mavlink_msg_gps_raw_int.h"
#include "mavlink_msg_rc_channels.h"
#include "mavlink_msg_rc_channels_scaled.h"
#include "mavlink_msg_request_data_stream.h"
#include "mavlink_msg_statustext.h"
#include "mavlink_msg_sys_status.h"
#include "mavlink_msg_vfr_hud.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int statusTextChunk = 50;

template<class Record>
QByteArray bytesOf(const Record& record)
{
    return QByteArray(reinterpret_cast<const char*>(&record), static_cast<int>(sizeof(record)));
}

} // namespace

SimulatedTelemetry::SimulatedTelemetry(SimulatedVehicle* vehicle, QObject* parent)
    : QObject(parent)
    , _vehicle(vehicle)
{
    _timer.setInterval(1000 / stepsPerSecond);
    connect(vehicle, &SimulatedVehicle::messageReceived, this, &SimulatedTelemetry::_messageReceived);
    connect(&_timer, &QTimer::timeout, this, [this]() {
        // The step counter survives stop(), so a restarted stream carries on with its boot time
        // and phase instead of beginning again at 0.
        for (const QByteArray& frame : framesForStep(_step++)) {
            _vehicle->send(frame);
        }
    });
}

void SimulatedTelemetry::start()
{
    _timer.start();
}

void SimulatedTelemetry::stop()
{
    _timer.stop();
}

// Picks messages by the remainder of the step number; the differing remainders spread the slower
// messages over the steps. Step 0 yields ATTITUDE and HEARTBEAT, step 1 just VFR_HUD while no
// scaled channels are requested. Each frame built takes a sequence number from the vehicle, so
// frames that are built but not sent look like lost messages to the receiver.
QList<QByteArray> SimulatedTelemetry::framesForStep(int step)
{
    QList<QByteArray> frames;
    // Boot time is derived from the step, not from a clock: step 150 reports 1500 ms even if the
    // timer ran late.
    const uint32_t bootMs = static_cast<uint32_t>(step) * (1000 / stepsPerSecond);

    if (step % 2 == 0) {
        mavlink_attitude_t attitude {};
        attitude.time_boot_ms = bootMs;
        attitude.roll  = _state.roll;
        attitude.pitch = _state.pitch;
        attitude.yaw   = _state.yaw;
        attitude.rollspeed = 0.01f;
        attitude.yawspeed  = _state.yawRate;
        frames.append(_vehicle->frame(MAVLINK_MSG_ID_ATTITUDE, bytesOf(attitude)));
    }
    if (step % 4 == 1) {
        mavlink_vfr_hud_t hud {};
        hud.airspeed    = _state.airSpeed;
        hud.groundspeed = _state.groundSpeed;
        hud.climb       = _state.climbRate;
        hud.alt         = static_cast<float>(_state.altitudeAmsl);
        hud.throttle    = _state.throttle;
        frames.append(_vehicle->frame(MAVLINK_MSG_ID_VFR_HUD, bytesOf(hud)));
    }
    if (step % 4 == 3) {
        mavlink_global_position_int_t position {};
        position.time_boot_ms = bootMs;
        // Degrees go out in units of 1e-7 and metres as millimetres, so 488.0 m becomes 488000.
        // The cast cuts toward zero, which can leave a coordinate one unit below the rounded
        // value.
        position.lat = static_cast<int32_t>(_state.latitude * 1e7);
        position.lon = static_cast<int32_t>(_state.longitude * 1e7);
        position.alt = static_cast<int32_t>(_state.altitudeAmsl * 1000);
        position.relative_alt = static_cast<int32_t>(_state.altitudeRelative * 1000);
        position.vx = _state.velocityNorth;
        position.vy = _state.velocityEast;
        position.vz = -50;
        frames.append(_vehicle->frame(MAVLINK_MSG_ID_GLOBAL_POSITION_INT, bytesOf(position)));
    }
    if (step % 5 == 2) {
        mavlink_rc_channels_t rc {};
        rc.time_boot_ms = bootMs;
        rc.chancount = _state.rcChannelCount;
        static_assert(sizeof(_state.rcChannels) == 18 * sizeof(uint16_t), "RC_CHANNELS carries 18 channels");
        // One copy fills chan1_raw to chan18_raw, which lie next to each other in the message; the
        // assertion above keeps the array the same size as that run of fields.
        std::memcpy(&rc.chan1_raw, _state.rcChannels, sizeof(_state.rcChannels));
        rc.rssi = 200;
        frames.append(_vehicle->frame(MAVLINK_MSG_ID_RC_CHANNELS, bytesOf(rc)));
    }
    // The whole-number division rounds the period down, so the real rate can exceed the requested
    // one: 30 Hz gives 100 / 30 = 3 steps, about 33 Hz. A period of 0 means not sent.
    const int rcScaledPeriod = _rcScaledRateHz > 0 ? std::max(1, stepsPerSecond / _rcScaledRateHz) : 0;
    // The phase is reduced by the period as well, since a remainder of 3 can't occur for periods
    // of 3 or less. Period 10 sends at steps 3, 13 and 23, period 2 at odd steps, period 1 at
    // every step.
    if (rcScaledPeriod > 0 && step % rcScaledPeriod == 3 % rcScaledPeriod) {
        // The same sticks as the flight controller's calibration maps them.
        mavlink_rc_channels_scaled_t scaled {};
        scaled.time_boot_ms = bootMs;
        int16_t values[8];
        for (int i = 0; i < 8; ++i) {
            values[i] = i < _state.rcChannelCount ? scaledRcValue(_state.rcChannels[i]) : INT16_MAX;   // INT16_MAX: unused
        }
        std::memcpy(&scaled.chan1_scaled, values, sizeof(values));
        scaled.rssi = 200;
        frames.append(_vehicle->frame(MAVLINK_MSG_ID_RC_CHANNELS_SCALED, bytesOf(scaled)));
    }
    if (step % 10 == 6) {
        mavlink_altitude_t altitude {};
        altitude.altitude_amsl     = static_cast<float>(_state.altitudeAmsl);
        altitude.altitude_relative = static_cast<float>(_state.altitudeRelative);
        frames.append(_vehicle->frame(MAVLINK_MSG_ID_ALTITUDE, bytesOf(altitude)));
    }
    if (step % 20 == 8) {
        mavlink_gps_raw_int_t gps {};
        gps.lat = static_cast<int32_t>(_state.latitude * 1e7);
        gps.lon = static_cast<int32_t>(_state.longitude * 1e7);
        gps.alt = static_cast<int32_t>(_state.altitudeAmsl * 1000);
        gps.eph = 90;
        gps.epv = 120;
        gps.fix_type = _state.fixType;
        gps.satellites_visible = _state.satellites;
        frames.append(_vehicle->frame(MAVLINK_MSG_ID_GPS_RAW_INT, bytesOf(gps)));
    }
    if (step % 20 == 13) {
        mavlink_sys_status_t status {};
        status.voltage_battery   = _state.voltageMv;
        status.current_battery   = _state.currentCa;
        status.battery_remaining = _state.remaining;
        frames.append(_vehicle->frame(MAVLINK_MSG_ID_SYS_STATUS, bytesOf(status)));
    }
    if (step % 20 == 17) {
        mavlink_battery_status_t battery {};
        // 65535 marks a cell as not present. The first entry then carries the whole battery
        // voltage, so a receiver that adds up the valid cells gets voltageMv.
        std::fill(std::begin(battery.voltages), std::end(battery.voltages), uint16_t(65535));
        battery.voltages[0] = _state.voltageMv;
        battery.current_battery   = _state.currentCa;
        battery.battery_remaining = _state.remaining;
        battery.charge_state      = _state.chargeState;
        frames.append(_vehicle->frame(MAVLINK_MSG_ID_BATTERY_STATUS, bytesOf(battery)));
    }
    if (step % 50 == 21) {
        mavlink_extended_sys_state_t state {};
        state.landed_state = _state.landedState;
        frames.append(_vehicle->frame(MAVLINK_MSG_ID_EXTENDED_SYS_STATE, bytesOf(state)));
    }
    if (step % stepsPerSecond == 0) {
        frames.append(_vehicle->heartbeatFrame());
    }
    // First due at step 55, then every 500 steps. Chunk id 0 yields a single frame, so a status
    // text above 50 bytes is cut.
    if (step % (5 * stepsPerSecond) == 55) {
        frames.append(statusTextFrames(_vehicle, 6, _state.statusText, 0));
    }
    return frames;
}

void SimulatedTelemetry::_messageReceived(const mavlink_message_t& message)
{
    if (message.msgid != MAVLINK_MSG_ID_REQUEST_DATA_STREAM) {
        return;
    }
    mavlink_request_data_stream_t request;
    mavlink_msg_request_data_stream_decode(&message, &request);
    // The station names single messages by the low 8 bits of their id.
    if (request.target_system != _vehicle->systemId() || request.req_stream_id != MAVLINK_MSG_ID_RC_CHANNELS_SCALED) {
        return;
    }
    // A stop request sets the rate to 0. Rates above stepsPerSecond are capped, because a step
    // holds at most one of these messages.
    _rcScaledRateHz = request.start_stop ? std::min<int>(request.req_message_rate, stepsPerSecond) : 0;
}

// Maps 500 us either side of the 1500 us centre to the full range: 1100 gives -8000, 1500 gives 0,
// and 2100 would give 12000 but is clamped to 10000.
int16_t SimulatedTelemetry::scaledRcValue(uint16_t pwm)
{
    return static_cast<int16_t>(std::clamp((int(pwm) - 1500) * 20, -10000, 10000));
}

QList<QByteArray> SimulatedTelemetry::statusTextFrames(SimulatedVehicle* vehicle, uint8_t severity, const QString& text,
                                                       uint16_t chunkId)
{
    const QByteArray utf8 = text.toUtf8();
    QList<QByteArray> frames;
    int offset = 0;
    uint8_t sequence = 0;
    // The body runs at least once, so an empty text still gives one frame. With a nonzero id, 120
    // bytes become chunks of 50, 50 and 20, and 100 bytes become 50, 50 and 0. Chunks are cut by
    // bytes and may split a UTF-8 character, so a receiver has to join them before decoding.
    do {
        mavlink_statustext_t statusText {};
        statusText.severity  = severity;
        statusText.id        = chunkId;
        statusText.chunk_seq = sequence++;
        const QByteArray chunk = utf8.mid(offset, statusTextChunk);
        // The message starts zeroed, so a short chunk is followed by a zero byte; a full 50-byte
        // chunk has no terminator.
        std::memcpy(statusText.text, chunk.constData(), static_cast<size_t>(chunk.size()));
        frames.append(vehicle->frame(MAVLINK_MSG_ID_STATUSTEXT, bytesOf(statusText)));
        offset += statusTextChunk;
        // A text of a whole number of chunks ends with an empty one.
    } while (chunkId != 0 && offset <= utf8.size());
    return frames;
}
