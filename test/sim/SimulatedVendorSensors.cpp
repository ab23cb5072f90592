/*
 * Plays the sensor and calibration side of a vehicle on top of SimulatedVehicle. The telemetry
 * methods fill a MAVLink record, have the vehicle frame it and send it at once. COMMAND_LONG
 * messages arrive through the messageReceived signal and start or cancel a calibration, or ask for
 * a stored sensor record. A calibration command also stores the sender's ids, because later
 * progress acknowledgements are addressed to them. Finishing, abandoning, cancelling and the last
 * automatic step all go through _leaveCalibrating().
 */
#include "SimulatedVendorSensors.h"

#include "SimulatedVehicle.h"

#include "mavlink_enums.h"
#include "mavlink_msg_command_long.h"
#include "mavlink_msg_rc_channels.h"
#include "mavlink_msg_rc_channels_scaled.h"
#include "mavlink_msg_scaled_imu.h"
#include "mavlink_msg_scaled_imu2.h"
#include "mavlink_msg_scaled_imu3.h"
#include "mavlink_msg_sys_status.h"

#include <QByteArray>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace {

template<class Record>
QByteArray payload(const Record& record)
{
    return QByteArray(reinterpret_cast<const char*>(&record), static_cast<int>(sizeof(record)));
}

constexpr int16_t channelUnused = 32767;
constexpr int     scaledChannelCount = 8;

} // namespace

// The vehicle becomes the QObject parent, so it deletes this object and _vehicle stays valid while
// this lives. Create it on the vehicle's thread, as Qt requires for a parent.
SimulatedVendorSensors::SimulatedVendorSensors(SimulatedVehicle* vehicle)
    : QObject(vehicle)
    , _vehicle(vehicle)
{
    connect(vehicle, &SimulatedVehicle::messageReceived, this, &SimulatedVendorSensors::_messageReceived);
}

void SimulatedVendorSensors::sendSysStatus(uint16_t imuPresent, uint16_t imuAvailable, uint32_t posPresent,
                                           uint32_t posAvailable, uint16_t voltageMv)
{
    mavlink_sys_status_t status{};
    status.voltage_battery   = voltageMv;
    // In SYS_STATUS, -1 marks current and remaining charge as not measured, so only the voltage is
    // reported.
    status.current_battery   = -1;
    status.battery_remaining = -1;
    status.onboard_control_sensors_enabled_extended = _sdSpace;
    status.pos_Cflags        = posPresent;
    status.pos_Aflags        = posAvailable;
    status.IMU_Cflags        = imuPresent;
    status.IMU_Aflags        = imuAvailable;
    _vehicle->send(_vehicle->frame(MAVLINK_MSG_ID_SYS_STATUS, payload(status)));
}

void SimulatedVendorSensors::sendScaledImuCut(int length, int16_t xmag, int16_t ymag, int16_t zmag)
{
    mavlink_scaled_imu_t imu{};
    imu.xmag = xmag;
    imu.ymag = ymag;
    imu.zmag = zmag;
    // Only the first length bytes of the record are handed over. Fields beyond the cut lose their
    // values, since frame() fills the gap with zeros.
    _vehicle->send(_vehicle->frame(MAVLINK_MSG_ID_SCALED_IMU, payload(imu).left(length)));
}

void SimulatedVendorSensors::sendScaledImu(int instance, int16_t xmag, int16_t ymag, int16_t zmag, int16_t daoYaw)
{
    static const uint32_t ids[] = { MAVLINK_MSG_ID_SCALED_IMU, MAVLINK_MSG_ID_SCALED_IMU2, MAVLINK_MSG_ID_SCALED_IMU3 };
    // Instances count from 1, so 1 to 3 map to ids[0] to ids[2]; other numbers send nothing.
    if (instance < 1 || instance > 3) {
        return;
    }
    mavlink_scaled_imu_t imu{};
    imu.xmag = xmag;
    imu.ymag = ymag;
    imu.zmag = zmag;
    imu.daoYaw = daoYaw;
    // SCALED_IMU2 and SCALED_IMU3 share the layout without the vendor's field; frame() cuts it.
    _vehicle->send(_vehicle->frame(ids[instance - 1], payload(imu)));
}

void SimulatedVendorSensors::sendRcChannelsScaled(const QList<int16_t>& scaledChannels)
{
    int16_t channels[scaledChannelCount];
    for (int i = 0; i < scaledChannelCount; i++) {
        // A short list leaves the remaining channels marked unused: with two values given,
        // channels 3 to 8 carry 32767. Values after the eighth are ignored.
        channels[i] = i < scaledChannels.size() ? scaledChannels[i] : channelUnused;
    }
    mavlink_rc_channels_scaled_t rc{};
    // The eight scaled fields lie next to each other in the record, so one copy starting at the
    // first fills them all.
    std::memcpy(&rc.chan1_scaled, channels, sizeof(channels));
    rc.rssi = 255;
    _vehicle->send(_vehicle->frame(MAVLINK_MSG_ID_RC_CHANNELS_SCALED, payload(rc)));
}

void SimulatedVendorSensors::sendRcChannels(const QList<uint16_t>& rawChannels, int channelCount)
{
    constexpr int rawChannelCount = 18;
    uint16_t channels[rawChannelCount];
    for (int i = 0; i < rawChannelCount; i++) {
        channels[i] = i < rawChannels.size() ? rawChannels[i] : UINT16_MAX;
    }
    mavlink_rc_channels_t rc{};
    // chan1_raw .. chan18_raw follow each other in the record as on the wire.
    std::memcpy(&rc.chan1_raw, channels, sizeof(channels));
    // A negative channelCount means the list's size: four values with -1 report 4 channels. An
    // explicit count is sent as given and may differ from the values supplied.
    rc.chancount = static_cast<uint8_t>(channelCount < 0 ? rawChannels.size() : channelCount);
    rc.rssi      = 255;
    _vehicle->send(_vehicle->frame(MAVLINK_MSG_ID_RC_CHANNELS, payload(rc)));
}

void SimulatedVendorSensors::sendRadioCalibrationStep(int step)
{
    // Remembered so that nextRadioCalibrationStep() continues from here, also after a test has
    // jumped to a step.
    _radioStep = step;
    _vehicle->sendCommandAck(MAV_CMD_PREFLIGHT_CALIBRATION, MAV_RESULT_IN_PROGRESS, _stationSystem, _stationComponent, 0,
                             static_cast<uint8_t>(step), 4);
}

void SimulatedVendorSensors::nextRadioCalibrationStep()
{
    sendRadioCalibrationStep(_radioStep + 1);
}

void SimulatedVendorSensors::sendSensorCalibrationProgress(int progress, uint32_t orientationStates)
{
    // The low byte carries the sensor kind and the upper 24 bits hold six orientation states of
    // four bits each. States 0xF1000000 with kind 2 give 0xF1000002.
    const uint32_t resultParam2 = (orientationStates & 0xFFFFFF00u) | static_cast<uint32_t>(_sensorKind & 0xFF);
    _vehicle->sendCommandAck(MAV_CMD_PREFLIGHT_CALIBRATION, MAV_RESULT_IN_PROGRESS, _stationSystem, _stationComponent, 0,
                             static_cast<uint8_t>(progress), static_cast<int32_t>(resultParam2));
}

void SimulatedVendorSensors::finishSensorCalibration()
{
    _leaveCalibrating();
}

// The interval is only stored here and applies from the next calibration start. Switching off in
// mid-run stops the steps but leaves the vehicle calibrating until something finishes or cancels
// it.
void SimulatedVendorSensors::setAutoSensorCalibration(bool on, int intervalMs)
{
    _autoCalibration = on;
    _autoIntervalMs  = intervalMs;
    if (!_autoTimer) {
        _autoTimer = new QTimer(this);
        connect(_autoTimer, &QTimer::timeout, this, &SimulatedVendorSensors::_autoCalibrationStep);
    }
    if (!on) {
        _autoTimer->stop();
    }
}

void SimulatedVendorSensors::_autoCalibrationStep()
{
    _autoProgress = std::min(100, _autoProgress + 20);
    // One more orientation finished (15) per step, the next one under way (1).
    uint32_t states = 0;
    const int done = _autoProgress / 20;
    for (int slot = 0; slot < 6; ++slot) {
        // The first orientation sits in the top four bits and the sixth in bits 8 to 11, clear of
        // the kind byte. At progress 20 done is 1, so the states are 0xF1000000; at 100 done is 5
        // and they are 0xFFFFF100.
        const int shift = 28 - 4 * slot;
        const uint32_t state = slot < done ? 15u : (slot == done ? 1u : 0u);
        states |= state << shift;
    }
    // Sent before leaving, because _leaveCalibrating() clears the sensor kind that this message
    // carries.
    sendSensorCalibrationProgress(_autoProgress, states);
    if (_autoProgress >= 100) {
        _autoTimer->stop();
        _leaveCalibrating();
    }
}

// Shared end of radio and sensor calibration. It clears both markers, stops the automatic steps
// and sends a heartbeat at once, so the station sees the state change without waiting for the next
// periodic one.
void SimulatedVendorSensors::_leaveCalibrating()
{
    _radioCalibrating = false;
    _sensorKind       = 0;
    if (_autoTimer) {
        _autoTimer->stop();
    }
    _vehicle->setSystemStatus(_activeState);
    _vehicle->sendHeartbeat();
}

void SimulatedVendorSensors::finishRadioCalibration()
{
    _leaveCalibrating();
}

void SimulatedVendorSensors::abandonRadioCalibration(bool reportStepZero)
{
    if (reportStepZero) {
        sendRadioCalibrationStep(0);
    }
    _leaveCalibrating();
}

void SimulatedVendorSensors::sendPosSensor(const mavlink_morvikpossensor_info_t& info)
{
    _vehicle->send(_vehicle->frame(MAVLINK_MSG_ID_MORVIKPOSSENSOR_INFO, payload(info)));
}

mavlink_morvikpossensor_info_t SimulatedVendorSensors::posSensorInfo(uint8_t index, const char* name, uint8_t posType,
                                                                     uint8_t dataType)
{
    // Zeroed first, so a name shorter than the field is padded with NULs.
    mavlink_morvikpossensor_info_t info{};
    // Sixteen characters fill the field without a terminating NUL.
    std::memcpy(info.name, name, std::min(std::strlen(name), sizeof(info.name)));
    info.index    = index;
    info.posType  = posType;
    info.dataType = dataType;
    return info;
}

void SimulatedVendorSensors::_messageReceived(const mavlink_message_t& message)
{
    if (message.msgid != MAVLINK_MSG_ID_COMMAND_LONG) {
        return;
    }
    mavlink_command_long_t command;
    mavlink_msg_command_long_decode(&message, &command);
    if (command.command == MAV_CMD_PREFLIGHT_CALIBRATION) {
        _radioCalibrationCommand(message, command);
        return;
    }
    if (command.command != MAV_CMD_MORVIK_POS_SENSOR_INFO) {
        return;
    }
    // Recorded before any filtering, so closing requests and those for unknown indexes are listed
    // too.
    _requests.append({ command.param1, command.param2, command.param3 });
    const auto slot = _posSensors.constFind(static_cast<uint8_t>(command.param1));
    // The closing request (0, 0, 1) asks for nothing.
    const bool closing = command.param2 == 0 && command.param3 == 1;
    if (slot != _posSensors.constEnd() && !closing) {
        sendPosSensor(slot.value());
    }
}

void SimulatedVendorSensors::_radioCalibrationCommand(const mavlink_message_t& message, const mavlink_command_long_t& command)
{
    _stationSystem    = message.sysid;
    _stationComponent = message.compid;
    // All seven parameters must be zero for a cancel; one nonzero value makes it a start request
    // or something ignored.
    const bool cancel = command.param1 == 0 && command.param2 == 0 && command.param3 == 0 && command.param4 == 0
                        && command.param5 == 0 && command.param6 == 0 && command.param7 == 0;
    if (cancel) {
        _vehicle->sendCommandAck(MAV_CMD_PREFLIGHT_CALIBRATION, MAV_RESULT_ACCEPTED, _stationSystem, _stationComponent);
        // A cancel is acknowledged even when idle, but only a running calibration causes the state
        // change and its heartbeat.
        if (_radioCalibrating || _sensorKind != 0) {
            _leaveCalibrating();
        }
        return;
    }
    int sensorKind = 0;
    // The first match wins: with param1 and param5 both 1, the kind is 1.
    if (command.param1 == 1) {
        sensorKind = 1;   // gyroscope
    } else if (command.param2 == 1) {
        sensorKind = 2;   // compass
    } else if (command.param5 == 1) {
        sensorKind = 5;   // accelerometer
    } else if (command.param5 == 2) {
        sensorKind = 9;   // level
    }
    if (sensorKind != 0) {
        _sensorKind = sensorKind;
        _vehicle->sendCommandAck(MAV_CMD_PREFLIGHT_CALIBRATION, MAV_RESULT_ACCEPTED, _stationSystem, _stationComponent);
        _vehicle->setSystemStatus(2);   // MAV_STATE_CALIBRATING
        _vehicle->sendHeartbeat();
        if (_autoCalibration) {
            _autoProgress = 0;
            // Starting an active timer restarts it, so a new command in mid-run begins again from
            // progress 0.
            _autoTimer->start(_autoIntervalMs);
        }
        return;
    }
    // A repeated radio start gets no answer and leaves the current step alone.
    if (command.param4 != 1 || _radioCalibrating) {
        return;
    }
    _radioCalibrating = true;
    _vehicle->setSystemStatus(2);   // MAV_STATE_CALIBRATING
    _vehicle->sendHeartbeat();
    // Reset to 0 so that the call below reports step 1, which is the first acknowledgement the
    // station gets for a radio start.
    _radioStep = 0;
    nextRadioCalibrationStep();
}
