#pragma once

#include "mavlink_msg_command_long.h"
#include "mavlink_msg_morvikpossensor_info.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <cstdint>

class SimulatedVehicle;

// The vendor's sensor reports of a SimulatedVehicle: SYS_STATUS with the
// inertial-sensor and position-sensor masks, SCALED_IMU 1 to 3 with a
// magnetic field, RC_CHANNELS_SCALED, and the description of a position
// sensor (MORVIKPOSSENSOR_INFO) sent in answer to each
// MAV_CMD_MORVIK_POS_SENSOR_INFO that asks about a described slot; RC_CHANNELS
// from the receiver, and the flight controller's own radio calibration.
// Frames come from the vehicle's own frame(), with its ids and sequence numbers.
class SimulatedVendorSensors : public QObject
{
    Q_OBJECT

public:
    explicit SimulatedVendorSensors(SimulatedVehicle* vehicle);

    // One SYS_STATUS with the masks (and the battery voltage in millivolts).
    void sendSysStatus(uint16_t imuPresent, uint16_t imuAvailable, uint32_t posPresent = 0, uint32_t posAvailable = 0,
                       uint16_t voltageMv = 12600);
    // The SD card's space the next SYS_STATUS reports, in units of 0.01 GB.
    void setSdSpace(uint16_t total, uint16_t free) { _sdSpace = (uint32_t(total) << 16) | free; }
    // SCALED_IMU (instance 1), SCALED_IMU2 or SCALED_IMU3 with the field;
    // SCALED_IMU also carries the dual-antenna heading in tenths of a degree.
    void sendScaledImu(int instance, int16_t xmag, int16_t ymag, int16_t zmag, int16_t daoYaw = 0);
    // SCALED_IMU with only the first length bytes of its payload (an older
    // flight controller without the vendor's field).
    void sendScaledImuCut(int length, int16_t xmag, int16_t ymag, int16_t zmag);
    // RC_CHANNELS_SCALED with these channels from channel 1; the rest unused.
    void sendRcChannelsScaled(const QList<int16_t>& scaledChannels);
    // RC_CHANNELS with these raw values (µs) from channel 1, the rest unused
    // (UINT16_MAX), and chancount (the list's size when negative).
    void sendRcChannels(const QList<uint16_t>& rawChannels, int channelCount = -1);

    // The radio calibration as the vendor's flight controller runs it.
    // MAV_CMD_PREFLIGHT_CALIBRATION with param4 1 starts it: the heartbeats
    // report MAV_STATE_CALIBRATING (one is sent at once) and step 1 is
    // reported. Each report is a COMMAND_ACK of the command with `progress`
    // = step and `result_param2` = 4. The command with all parameters 0
    // cancels it (acknowledged). Ended, the heartbeats report MAV_STATE_ACTIVE.
    bool radioCalibrating() const   { return _radioCalibrating; }
    int  radioCalibrationStep() const { return _radioStep; }
    // Reports the next step (the operator moved the stick asked for).
    void nextRadioCalibrationStep();
    // Reports step (any number, also while not calibrating).
    void sendRadioCalibrationStep(int step);
    // The flight controller stores the calibration and leaves calibrating.
    void finishRadioCalibration();
    // The flight controller gives the calibration up: with a step-0 report
    // first, or (silent) by only leaving calibrating.
    void abandonRadioCalibration(bool reportStepZero = true);

    // The sensor calibrations (gyroscope, compass, accelerometer, level) as
    // the vendor's flight controller runs them. MAV_CMD_PREFLIGHT_CALIBRATION
    // with param1 1, param2 1, param5 1 or param5 2 starts kind 1, 2, 5 or 9:
    // the heartbeats report MAV_STATE_CALIBRATING (one is sent at once). Each
    // report is a COMMAND_ACK with `progress` percent and `result_param2` =
    // the kind in its low byte and the orientation states above it. The
    // command with all parameters 0 cancels (acknowledged; calibrating ends).
    int  sensorCalibrationKind() const { return _sensorKind; }
    void sendSensorCalibrationProgress(int progress, uint32_t orientationStates = 0);
    // The flight controller leaves calibrating (heartbeat sent at once).
    void finishSensorCalibration();
    // Runs a started calibration on its own: a report every intervalMs, 20 %
    // and one more finished orientation each, then leaves calibrating.
    void setAutoSensorCalibration(bool on, int intervalMs = 300);

    // Describes a slot from now on (its index is the record's).
    void setPosSensor(const mavlink_morvikpossensor_info_t& info) { _posSensors.insert(info.index, info); }
    // No slot described any more.
    void clearPosSensors() { _posSensors.clear(); }
    // Sends a description at once, asked for or not.
    void sendPosSensor(const mavlink_morvikpossensor_info_t& info);
    // A description record with the given fields, the rest zero.
    static mavlink_morvikpossensor_info_t posSensorInfo(uint8_t index, const char* name, uint8_t posType, uint8_t dataType);

    // The position-sensor commands received so far: (param1, param2, param3) each.
    struct PosSensorRequest {
        float slot;
        float kind;
        float follow;
    };
    QList<PosSensorRequest> posSensorRequests() const { return _requests; }
    void clearPosSensorRequests() { _requests.clear(); }

private:
    void _messageReceived(const mavlink_message_t& message);
    void _radioCalibrationCommand(const mavlink_message_t& message, const mavlink_command_long_t& command);

    SimulatedVehicle*                               _vehicle;
    QHash<uint8_t, mavlink_morvikpossensor_info_t>  _posSensors;
    QList<PosSensorRequest>                         _requests;
    uint32_t                                        _sdSpace = 0;
    void _leaveCalibrating();
    void _autoCalibrationStep();
    int     _sensorKind       = 0;
    int     _autoProgress     = 0;
    bool    _autoCalibration  = false;
    int     _autoIntervalMs   = 300;
    class QTimer* _autoTimer  = nullptr;
    bool    _radioCalibrating = false;
    int     _radioStep        = 0;
    uint8_t _activeState      = 4;   // MAV_STATE_ACTIVE
    uint8_t _stationSystem    = 0;
    uint8_t _stationComponent = 0;
};
