// The vehicle's state from its telemetry: the receive path's filters and its
// dispatch by message id, and the handlers that turn messages into the
// vehicle's properties, facts and signals.

#include "Vehicle.h"
#include "AudioOutput.h"
#include "FTPManager.h"
#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "SettingsManager.h"
#include "StatusTextAssembler.h"
#include "TerrainProtocolHandler.h"
#include "VehicleBatteryFactGroup.h"
#include "VehicleFactGroupSupport.h"
#include "VehicleObjectAvoidance.h"
#include "VideoManager.h"
#include "VideoReceiver.h"
#include "VideoSettings.h"
#include "VntApplication.h"
#include "VntCorePlugin.h"
#include "VntGeo.h"
#include "VntLoggingCategory.h"
#include "VntMAVLinkQml.h"
#include "VntMapCircle.h"
#include "VntQGeoCoordinate.h"
#include "VntToolbox.h"
#include "FirmwarePlugin.h"

#include "MavlinkCodec.h"
#include "mavlink_msg_altitude.h"
#include "mavlink_msg_attitude.h"
#include "mavlink_msg_attitude_quaternion.h"
#include "mavlink_msg_autopilot_version.h"
#include "mavlink_msg_battery_status.h"
#include "mavlink_msg_camera_feedback.h"
#include "mavlink_msg_camera_image_captured.h"
#include "mavlink_msg_camera_status.h"
#include "mavlink_msg_extended_sys_state.h"
#include "mavlink_msg_global_position_int.h"
#include "mavlink_msg_gps_raw_int.h"
#include "mavlink_msg_high_latency.h"
#include "mavlink_msg_high_latency2.h"
#include "mavlink_msg_home_position.h"
#include "mavlink_msg_logging_data.h"
#include "mavlink_msg_mount_orientation.h"
#include "mavlink_msg_obstacle_distance.h"
#include "mavlink_msg_orbit_execution_status.h"
#include "mavlink_msg_ping.h"
#include "mavlink_msg_radio_status.h"
#include "mavlink_msg_rc_channels.h"
#include "mavlink_msg_rc_channels_scaled.h"
#include "mavlink_msg_serial_control.h"
#include "mavlink_msg_statustext.h"
#include "mavlink_msg_sys_status.h"
#include "mavlink_msg_terrain_report.h"
#include "mavlink_msg_terrain_request.h"
#include "mavlink_msg_vfr_hud.h"
#include "mavlink_msg_heartbeat.h"
#include "mavlink_msg_scaled_imu.h"
#include "mavlink_msg_raw_imu.h"
#include "mavlink_msg_command_ack.h"
#include "mavlink_msg_scaled_imu2.h"
#include "mavlink_msg_scaled_imu3.h"
#include "mavlink_msg_adsb_vehicle.h"
#include "mavlink_msg_logging_data_acked.h"
#include "mavlink_msg_message_interval.h"
#include "mavlink_msg_morvik_device_data.h"

#include <QQuaternion>
#include <QTimer>
#include <QVector3D>

#include <algorithm>
#include <cmath>
#include <cstring>

// Turns received MAVLink messages into vehicle state. A message first passes the filter, where the
// plugins may change or drop it, and is then dispatched by id to a handler that decodes it and
// writes members, sets facts or emits signals. Handlers whose messages overlap coordinate through
// shared flags: once ATTITUDE_QUATERNION has been seen ATTITUDE is ignored, ALTITUDE takes the
// altitude facts over from the position messages, and GPS_RAW_INT supplies the coordinate while
// GLOBAL_POSITION_INT has none. The telemetry state must be created before the first dispatch,
// because the orbit and status text handlers use its timer and assembler without a null check.
Q_DECLARE_LOGGING_CATEGORY(VehicleLog)

namespace {

constexpr double degreesPerRadian      = 57.29578;
// Longest silence between two ORBIT_EXECUTION_STATUS messages before the orbit timer fires; each
// such message restarts the count.
constexpr int    orbitTelemetryMsecs   = 3000;
// For this long after a pre-arm text is accepted, the same text is still shown but not spoken
// again.
constexpr qint64 prearmRepeatMsecs     = 10000;
// RC_CHANNELS has a fixed set of 18 channel fields, whatever its chancount says.
constexpr int    rcChannelCount        = 18;
// The largest uint16_t marks a channel as unused on the wire; receivers of the signal get -1 in
// its place.
constexpr uint16_t rcRawNoValue        = 65535;
// RADIO_STATUS counts as coming from a SiK radio when both the system id and the component id
// match; its RSSI bytes then need converting to dBm.
constexpr uint8_t sikRadioSystemId     = 51;    // '3'
constexpr uint8_t sikRadioComponentId  = 68;    // 'D'
// Lower limit of a converted RSSI in dBm; the formula alone would give -127 for a raw 0.
constexpr int    sikRssiFloor          = -120;
// Both offsets count bytes in the payload as sent, where fields are ordered by size and not as the
// message definition lists them.
constexpr uint8_t batteryIdOffset      = 32;    // BATTERY_STATUS id
constexpr uint8_t chargeStateOffset    = 40;    // BATTERY_STATUS charge_state
constexpr uint8_t vtolStateFixedWing   = 4;     // MAV_VTOL_STATE_FW
// Compared with the result of VntMAVLink::vehicleClass(), not with the raw vehicle type, so that
// the different VTOL types share one test.
constexpr int    vehicleClassVtol      = 20;
constexpr uint8_t captureSucceeded     = 1;

// MAV_LANDED_STATE
constexpr uint8_t landedOnGround = 1;
constexpr uint8_t landedInAir    = 2;
constexpr uint8_t landedTakeoff  = 3;
constexpr uint8_t landedLanding  = 4;

// Payload bytes of a message (the receive buffer is zero-filled to the
// message's full length, so reads within it are defined).
template<typename T>
T payloadValue(const mavlink_message_t& message, size_t offset)
{
    // The offset is not checked against the message here, so the caller must pass one that lies,
    // with the size of T, inside the message's full length.
    return mavlink_msg_get_value<T>(&message, offset);
}

// Sets value to newValue and emits signal when they differ.
template<typename T, typename Signal>
void setAndSignal(Vehicle* vehicle, T& value, T newValue, Signal signal)
{
    // The value is stored before the signal goes out, so a slot that reads the property back sees
    // the new state. T is deduced from both value and newValue, so the two must have exactly the
    // same type or the call does not compile.
    if (value != newValue) {
        value = newValue;
        emit (vehicle->*signal)(newValue);
    }
}

double finiteOrZero(float value)
{
    // NaN and both infinities become 0, so a fact never receives them from a sender that lacks the
    // measurement.
    return std::isfinite(value) ? value : 0.0;
}

} // namespace

// Creates the helpers the handlers rely on and looks up the core plugin. The timer and the
// assembler are children of the vehicle and are deleted with it. Call it once: a second call would
// create a second pair and leave the first connected.
void Vehicle::_createTelemetryState()
{
    _orbitTelemetryTimer = new QTimer(this);
    // Single shot, so the timeout handler runs once per lost orbit rather than every three seconds
    // until the next report.
    _orbitTelemetryTimer->setSingleShot(true);
    _orbitTelemetryTimer->setInterval(orbitTelemetryMsecs);
    connect(_orbitTelemetryTimer, &QTimer::timeout, this, &Vehicle::_orbitTelemetryTimeout);

    _statusTextAssembler = new StatusTextAssembler(this);
    connect(_statusTextAssembler, &StatusTextAssembler::textCompleted, this, &Vehicle::_chunkedStatusTextCompleted);

    // Without an application object or toolbox the plugin pointer stays null, which the receive
    // filter accepts as no filter.
    VntToolbox* toolbox = vntApp() ? vntApp()->toolbox() : nullptr;
    _corePlugin = toolbox ? toolbox->corePlugin() : nullptr;
}

//-----------------------------------------------------------------------------
// Receive path

bool Vehicle::_filterAndRouteMessage(LinkInterface* link, mavlink_message_t& message)
{
    // A hook that is not there filters nothing (a vehicle made without a
    // plugin manager, as tools and tests make them, still keeps its state).
    if (_firmwarePlugin && !_firmwarePlugin->adjustIncomingMavlinkMessage(this, &message)) {
        // False means the message ends here and must not be dispatched. The firmware plugin runs
        // first because it may rewrite the message in place, so everything after it sees the
        // adjusted content.
        return false;
    }
    if (_corePlugin && !_corePlugin->mavlinkMessage(this, link, message)) {
        return false;
    }
    // The terrain messages (TERRAIN_REQUEST .. TERRAIN_REPORT); the handler
    // keeps the request and the report to itself.
    if (_terrainProtocolHandler && message.msgid >= MAVLINK_MSG_ID_TERRAIN_REQUEST
        && message.msgid <= MAVLINK_MSG_ID_TERRAIN_REPORT && !_terrainProtocolHandler->handleMAVLinkMessage(message)) {
        // A terrain message the handler keeps also skips the FTP and parameter managers below; one
        // it passes on continues like the rest.
        return false;
    }
    // Looks at FILE_TRANSFER_PROTOCOL only; a message the plugins dropped never reaches it.
    if (_ftpManager) {
        // The two managers listen without consuming: their return is not looked at, and the
        // message still goes on to the dispatch.
        _ftpManager->_mavlinkMessageReceived(message);
    }
    // Takes PARAM_VALUE only.
    if (_parameterManager) {
        _parameterManager->mavlinkMessageReceived(message);
    }
    return true;
}

// Hands the message to the handler for its id, and silently ignores ids without a case. The IMU
// messages are forwarded undecoded, so their receivers do the decoding. The link matters to PING
// alone, which has to answer where the request came from.
void Vehicle::_dispatchTelemetryMessage(LinkInterface* link, const mavlink_message_t& message)
{
    switch (message.msgid) {
    case MAVLINK_MSG_ID_HEARTBEAT:              _handleHeartbeat(message); break;
    case MAVLINK_MSG_ID_SYS_STATUS:             _handleSysStatus(message); break;
    case MAVLINK_MSG_ID_PING:                   _handlePing(link, message); break;
    case MAVLINK_MSG_ID_GPS_RAW_INT:            _handleGpsRawInt(message); break;
    case MAVLINK_MSG_ID_SCALED_IMU:             emit mavlinkScaledImu1(message); break;
    case MAVLINK_MSG_ID_RAW_IMU:                emit mavlinkRawImu(message); break;
    case MAVLINK_MSG_ID_ATTITUDE:               _handleAttitude(message); break;
    case MAVLINK_MSG_ID_ATTITUDE_QUATERNION:    _handleAttitudeQuaternion(message); break;
    case MAVLINK_MSG_ID_GLOBAL_POSITION_INT:    _handleGlobalPositionInt(message); break;
    case MAVLINK_MSG_ID_RC_CHANNELS_SCALED:     _handleRcChannelsScaled(message); break;
    case MAVLINK_MSG_ID_RC_CHANNELS:            _handleRCChannels(message); break;
    case MAVLINK_MSG_ID_VFR_HUD:                _handleVfrHud(message); break;
    case MAVLINK_MSG_ID_COMMAND_ACK:            _handleCommandAck(message); break;
    case MAVLINK_MSG_ID_RADIO_STATUS:           _handleRadioStatus(message); break;
    case MAVLINK_MSG_ID_SCALED_IMU2:            emit mavlinkScaledImu2(message); break;
    case MAVLINK_MSG_ID_SERIAL_CONTROL:         _handleSerialControl(message); break;
    case MAVLINK_MSG_ID_SCALED_IMU3:            emit mavlinkScaledImu3(message); break;
    case MAVLINK_MSG_ID_ALTITUDE:               _handleAltitude(message); break;
    case MAVLINK_MSG_ID_BATTERY_STATUS:         _handleBatteryStatus(message); break;
    case MAVLINK_MSG_ID_AUTOPILOT_VERSION:      _handleAutopilotVersion(message); break;
    case MAVLINK_MSG_ID_CAMERA_STATUS:          _handleCameraStatus(message); break;
    case MAVLINK_MSG_ID_CAMERA_FEEDBACK:        _handleCameraFeedback(message); break;
    case MAVLINK_MSG_ID_MORVIKPOSSENSOR_INFO:   _handleMorvikPosSensorInfo(message); break;
    case MAVLINK_MSG_ID_HIGH_LATENCY:           _handleHighLatency(message); break;
    case MAVLINK_MSG_ID_HIGH_LATENCY2:          _handleHighLatency2(message); break;
    case MAVLINK_MSG_ID_HOME_POSITION:          _handleHomePosition(message); break;
    case MAVLINK_MSG_ID_EXTENDED_SYS_STATE:     _handleExtendedSysState(message); break;
    case MAVLINK_MSG_ID_ADSB_VEHICLE:           _handleADSBVehicle(message); break;
    case MAVLINK_MSG_ID_STATUSTEXT:             _handleStatusText(message); break;
    case MAVLINK_MSG_ID_CAMERA_IMAGE_CAPTURED:  _handleCameraImageCaptured(message); break;
    case MAVLINK_MSG_ID_MOUNT_ORIENTATION:      _handleMountOrientation(message); break;
    case MAVLINK_MSG_ID_LOGGING_DATA:           _handleLoggingData(message, false); break;
    case MAVLINK_MSG_ID_LOGGING_DATA_ACKED:
        // The vehicle resends an unacknowledged block: answer before handing it on.
        _ackMavlinkLogData(mavlink_msg_logging_data_acked_get_sequence(&message));
        _handleLoggingData(message, true);
        break;
    case MAVLINK_MSG_ID_MESSAGE_INTERVAL:       _handleMessageInterval(message); break;
    case MAVLINK_MSG_ID_ORBIT_EXECUTION_STATUS: _handleOrbitExecutionStatus(message); break;
    case MAVLINK_MSG_ID_MORVIK_DEVICE_DATA:     _handleHydrogenPackData(message); break;
    case MAVLINK_MSG_ID_OBSTACLE_DISTANCE:
        // Without an obstacle avoidance object the report is dropped before the cost of decoding
        // it.
        if (_objectAvoidance) {
            mavlink_obstacle_distance_t report;
            mavlink_msg_obstacle_distance_decode(&message, &report);
            _objectAvoidance->update(report);
        }
        break;
    default:
        break;
    }
}

//-----------------------------------------------------------------------------
// System status, radio and RC

void Vehicle::_handleSysStatus(const mavlink_message_t& message)
{
    mavlink_sys_status_t status;
    mavlink_msg_sys_status_decode(&message, &status);

    // The same voltage rule as the battery group's (0.1 V up to 5000, mV
    // above, 65535 not known).
    emit mainBatteryValueChanged(VehicleBatteryFactGroup::sysStatusVoltage(status.voltage_battery),
                                 status.current_battery * 0.01);

    _sysStatusSensorInfo.update(status);

    _setReadyToFly(true, true);

    // The vendor's firmware reports the SD card in 0.01 GB: total high, free low.
    const uint32_t sdSpace = status.onboard_control_sensors_enabled_extended;
    // The upper 16 bits are the total and the lower 16 the free space. For example 0x0C8003E8
    // splits into 0x0C80 = 3200, or 32 GB in total, and 0x03E8 = 1000, or 10 GB free.
    _setSdSpace((sdSpace >> 16) * 0.01f, (sdSpace & 0xFFFF) * 0.01f);

    // The flags are stored before their signal is emitted, and the signal goes out with every
    // SYS_STATUS even if nothing changed, so receivers must tolerate repeats.
    _imuCflags = status.IMU_Cflags;
    _imuAflags = status.IMU_Aflags;
    emit imuFlagsUpdated(_imuCflags, _imuAflags);

    _posCflags = status.pos_Cflags;
    _posAflags = status.pos_Aflags;
    emit posFlagsUpdated(_posCflags, _posAflags);

    // Announced with every report, like the flags above.
    _escTemp = static_cast<float>(status.errors_count2);
    emit escTemperatureChanged();
}

// Converts one RSSI byte of RADIO_STATUS to dBm. Which rule applies depends on the sender, so the
// caller decides that from the message's ids and uses the same answer for the local and the remote
// value.
int Vehicle::radioStatusRssi(uint8_t raw, bool sikRadio)
{
    if (!sikRadio) {
        // Other radios put a signed dBm value into the unsigned byte: 200 is read as 200 - 256 =
        // -56.
        return static_cast<int8_t>(raw);
    }
    // Raw 100 gives 100 / 1.9 - 127 = -74.4, rounded to -74. The ends of the range need the clamp:
    // raw 0 gives -127 and is raised to -120, raw 255 gives 7 and is lowered to 0.
    const int dbm = static_cast<int>(std::lround(raw / 1.9 - 127.0));
    return std::clamp(dbm, sikRssiFloor, 0);
}

void Vehicle::_handleRadioStatus(const mavlink_message_t& message)
{
    mavlink_radio_status_t radio;
    mavlink_msg_radio_status_decode(&message, &radio);

    const bool sikRadio = message.sysid == sikRadioSystemId && message.compid == sikRadioComponentId;
    // The noise bytes are read as signed for both kinds of radio; the SiK conversion is applied to
    // the two RSSI values alone.
    _setTelemetryStatus(radioStatusRssi(radio.rssi, sikRadio), radioStatusRssi(radio.remrssi, sikRadio), radio.rxerrors,
                        radio.fixed, radio.txbuf, static_cast<int8_t>(radio.noise), static_cast<int8_t>(radio.remnoise));
}

void Vehicle::_handleRCChannels(const mavlink_message_t& message)
{
    mavlink_rc_channels_t rc;
    mavlink_msg_rc_channels_decode(&message, &rc);

    // Lives on the stack and is handed to the signal as an array, so a receiver must copy what it
    // needs while the signal is being delivered and not keep the pointer.
    int values[rcChannelCount];
    for (int i = 0; i < rcChannelCount; i++) {
        // chan1_raw .. chan18_raw follow each other from payload offset 4.
        const uint16_t raw = payloadValue<uint16_t>(message, 4 + 2 * i);
        // Two cases mean no value: a channel beyond the announced count, and one the sender marks
        // as unused. With chancount 8, entries 8 to 17 are -1 whatever their raw fields hold, so
        // receivers can always read the full array.
        values[i] = (i >= rc.chancount || raw == rcRawNoValue) ? -1 : raw;
    }
    emit remoteControlRSSIChanged(rc.rssi);
    emit rcChannelsChanged(rc.chancount, values);
}

void Vehicle::_handleSerialControl(const mavlink_message_t& message)
{
    mavlink_serial_control_t serial;
    mavlink_msg_serial_control_decode(&message, &serial);
    // The count comes from the sender and, as a byte, can be larger than the data array. Without
    // the limit the byte array below would copy memory past the struct.
    const int count = std::min<int>(serial.count, sizeof(serial.data));
    emit mavlinkSerialControl(serial.device, serial.flags, serial.timeout, serial.baudrate,
                              QByteArray(reinterpret_cast<const char*>(serial.data), count));
}

void Vehicle::_handleMorvikPosSensorInfo(const mavlink_message_t& message)
{
    mavlink_morvikpossensor_info_t info;
    mavlink_msg_morvikpossensor_info_decode(&message, &info);
    emit mavlinkMorvikPosSensorInfo(info);
}

// Serves both logging messages; the acked flag tells the receiver which one it was. The
// acknowledgement itself is sent by the dispatch before this runs.
void Vehicle::_handleLoggingData(const mavlink_message_t& message, bool acked)
{
    // LOGGING_DATA_ACKED has the same layout as LOGGING_DATA.
    mavlink_logging_data_t data;
    // Decodes by payload rather than with the LOGGING_DATA decoder, since the message may carry
    // the other id. This holds as long as the two layouts stay equal.
    mavlink_msg_decode_payload(&message, &data, sizeof(data));
    // Limited to the array's size because the length field is the sender's claim and may exceed
    // it.
    const int length = std::min<int>(data.length, sizeof(data.data));
    emit mavlinkLogData(this, data.target_system, data.target_component, data.sequence, data.first_message_offset,
                        QByteArray(reinterpret_cast<const char*>(data.data), length), acked);
}

//-----------------------------------------------------------------------------
// Ping

void Vehicle::_handlePing(LinkInterface* link, const mavlink_message_t& message)
{
    const SharedLinkInterfacePtr primary = _vehicleLinkManager ? _vehicleLinkManager->primaryLink().lock() : nullptr;
    if (!primary || !_mavlinkProtocol) {
        qCDebug(VehicleLog) << "_handlePing: primary link gone!";
        return;
    }
    mavlink_ping_t ping;
    mavlink_msg_ping_decode(&message, &ping);
    // A request is addressed to system 0 and component 0. The reply below carries the requester's
    // ids as its target, so a station applying this same test does not answer the answer, and two
    // stations cannot ping each other endlessly.
    if (ping.target_system != 0 || ping.target_component != 0) {
        return;   // an answer to someone's ping, not a request
    }
    // The answer goes back on the link the request came on, so it is framed
    // and numbered on that link's channel.
    mavlink_message_t answer;
    // Time and sequence are sent back unchanged, which lets the requester match the reply to its
    // request and work out the round trip.
    mavlink_msg_ping_pack_chan(static_cast<uint8_t>(_mavlinkProtocol->getSystemId()),
                               static_cast<uint8_t>(_mavlinkProtocol->getComponentId()),
                               link->mavlinkChannel(), &answer,
                               ping.time_usec, ping.seq, message.sysid, message.compid);
    sendMessageOnLinkThreadSafe(link, answer);
}

//-----------------------------------------------------------------------------
// Position and altitude

void Vehicle::_setCoordinate(const QGeoCoordinate& coordinate)
{
    // Emits on a real change alone, so a parked vehicle repeating the same position does not keep
    // triggering its listeners.
    if (coordinate != _coordinate) {
        _coordinate = coordinate;
        emit coordinateChanged(_coordinate);
    }
}

// The preferred source of the coordinate. While it delivers a position, GPS_RAW_INT leaves the
// coordinate alone; the flag set at the end passes that decision on.
void Vehicle::_handleGlobalPositionInt(const mavlink_message_t& message)
{
    mavlink_global_position_int_t position;
    mavlink_msg_global_position_int_decode(&message, &position);

    // The velocities keep the message's unit, cm/s. The message counts down as positive, so the
    // sign is turned for the upward speed: vz = -150 is a climb of 150.
    _velocityNorth = position.vx;
    _velocityEast  = position.vy;
    _velocityUp    = -position.vz;

    // Done before the test for a missing position, so the altitudes are updated even when latitude
    // and longitude are 0. They arrive in millimetres and are stored in metres, and are left alone
    // once ALTITUDE has been seen.
    if (!_altitudeSeen) {
        _altitudeRelativeFact->setRawValue(position.relative_alt / 1000.0);
        _altitudeAMSLFact->setRawValue(position.alt / 1000.0);
    }

    // (0, 0) is what an autopilot without a position sends: the GPS may speak.
    if (position.lat == 0 && position.lon == 0) {
        // Cleared and not just left unset, so that a vehicle which loses its position estimate
        // falls back to the GPS coordinate; the last coordinate stays until then.
        _globalPositionIntSeen = false;
        return;
    }
    _globalPositionIntSeen = true;
    _setCoordinate(QGeoCoordinate(position.lat / 1e7, position.lon / 1e7, position.alt / 1000.0));
}

void Vehicle::_handleGpsRawInt(const mavlink_message_t& message)
{
    mavlink_gps_raw_int_t gps;
    mavlink_msg_gps_raw_int_decode(&message, &gps);

    _gpsRawIntSeen = true;
    constexpr uint8_t fix3D = 3;
    // Needs at least a 3D fix, since weaker fixes have no usable altitude, and steps back while
    // GLOBAL_POSITION_INT supplies the position. The seen flag above is set regardless of both.
    if (gps.fix_type < fix3D || _globalPositionIntSeen) {
        return;
    }
    _setCoordinate(QGeoCoordinate(gps.lat / 1e7, gps.lon / 1e7, gps.alt / 1000.0));
    if (!_altitudeSeen) {
        _altitudeAMSLFact->setRawValue(gps.alt / 1000.0);
    }
}

void Vehicle::_handleAltitude(const mavlink_message_t& message)
{
    mavlink_altitude_t altitude;
    mavlink_msg_altitude_decode(&message, &altitude);

    // From here on the position messages no longer touch the two altitude facts, which would
    // otherwise jump between sources with slightly different values.
    _altitudeSeen = true;
    _altitudeRelativeFact->setRawValue(altitude.altitude_relative);
    _altitudeAMSLFact->setRawValue(altitude.altitude_amsl);
}

void Vehicle::_handleHomePosition(const mavlink_message_t& message)
{
    mavlink_home_position_t home;
    mavlink_msg_home_position_decode(&message, &home);

    // Latitude and longitude come as degrees times 1e7 and the altitude in millimetres: 473977420
    // is 47.397742 degrees.
    setHomePosition(QGeoCoordinate(home.latitude / 1e7, home.longitude / 1e7, home.altitude / 1000.0));
}

//-----------------------------------------------------------------------------
// Attitude and speeds

void Vehicle::_setAttitudeQuaternion(float w, float x, float y, float z)
{
    // The IMU views draw in a frame turned a quarter about z with x and y swapped.
    constexpr float halfRoot2 = 0.70710678f;
    // The change of frame keeps the length, so a unit quaternion stays one. The identity (1, 0, 0,
    // 0) becomes (0, 0, 0.707, 0.707).
    _attitudeQuaternion[0] = (x + y) * halfRoot2;
    _attitudeQuaternion[1] = (x - y) * halfRoot2;
    _attitudeQuaternion[2] = (w - z) * halfRoot2;
    _attitudeQuaternion[3] = (w + z) * halfRoot2;
}

// Takes radians and stores degrees. Roll and pitch keep their sign, while the heading is moved
// from the range around zero to compass degrees: a yaw of -1.5708 is -90 and is shown as 270.
void Vehicle::_setEulerAngles(float roll, float pitch, float yaw)
{
    _rollFact->setRawValue(limitAngleToPlusMinusPi(roll) * degreesPerRadian);
    _pitchFact->setRawValue(limitAngleToPlusMinusPi(pitch) * degreesPerRadian);
    double heading = limitAngleToPlusMinusPi(yaw) * degreesPerRadian;
    if (heading < 0) {
        heading += 360;
    }
    // Whole degrees, so the heading never shows 360.
    _headingFact->setRawValue(static_cast<int>(heading));
}

void Vehicle::_handleAttitude(const mavlink_message_t& message)
{
    // ATTITUDE and ATTITUDE_QUATERNION describe the same attitude; a vehicle sending both would
    // make the facts alternate between them, so the quaternion wins as soon as one has arrived.
    if (_attitudeQuaternionSeen) {
        return;
    }
    mavlink_attitude_t attitude;
    mavlink_msg_attitude_decode(&message, &attitude);

    // Builds the quaternion from the half angles in yaw, pitch, roll order, so both attitude
    // messages feed the IMU views the same form. With roll and pitch 0 and a yaw of 90 degrees, cy
    // and sy are 0.707 and the result is (0.707, 0, 0, 0.707).
    const double cr = std::cos(attitude.roll / 2),  sr = std::sin(attitude.roll / 2);
    const double cp = std::cos(attitude.pitch / 2), sp = std::sin(attitude.pitch / 2);
    const double cy = std::cos(attitude.yaw / 2),   sy = std::sin(attitude.yaw / 2);
    _setAttitudeQuaternion(static_cast<float>(cr * cp * cy + sr * sp * sy),
                           static_cast<float>(sr * cp * cy - cr * sp * sy),
                           static_cast<float>(cr * sp * cy + sr * cp * sy),
                           static_cast<float>(cr * cp * sy - sr * sp * cy));

    _setEulerAngles(attitude.roll, attitude.pitch, attitude.yaw);
    _rollRateFact->setRawValue(attitude.rollspeed * degreesPerRadian);
    _pitchRateFact->setRawValue(attitude.pitchspeed * degreesPerRadian);
    _yawRateFact->setRawValue(-attitude.yawspeed * degreesPerRadian);
}

void Vehicle::_handleAttitudeQuaternion(const mavlink_message_t& message)
{
    _attitudeQuaternionSeen = true;
    mavlink_attitude_quaternion_t attitude;
    mavlink_msg_attitude_quaternion_decode(&message, &attitude);

    // The views get the quaternion as sent, before the offset below is applied; the offset affects
    // the angles and rates shown as facts.
    _setAttitudeQuaternion(attitude.q1, attitude.q2, attitude.q3, attitude.q4);

    QQuaternion q(attitude.q1, attitude.q2, attitude.q3, attitude.q4);
    QVector3D   rates(attitude.rollspeed, attitude.pitchspeed, attitude.yawspeed);
    const QQuaternion reprOffset(attitude.repr_offset_q[0], attitude.repr_offset_q[1],
                                 attitude.repr_offset_q[2], attitude.repr_offset_q[3]);
    // A zero offset is the field left out (older senders).
    if (reprOffset.length() >= 0.5f) {
        q     = q * reprOffset;
        rates = reprOffset.rotatedVector(rates);
    }
    const float wxyz[4] = { q.scalar(), q.x(), q.y(), q.z() };
    const EulerAngles euler = quaternionToEuler(wxyz);
    _setEulerAngles(euler.roll, euler.pitch, euler.yaw);
    _rollRateFact->setRawValue(rates.x() * degreesPerRadian);
    _pitchRateFact->setRawValue(rates.y() * degreesPerRadian);
    _yawRateFact->setRawValue(rates.z() * degreesPerRadian);
}

// The speeds are floats that may arrive as NaN and are cleaned first; the throttle is an integer
// percentage and needs no such check.
void Vehicle::_handleVfrHud(const mavlink_message_t& message)
{
    mavlink_vfr_hud_t hud;
    mavlink_msg_vfr_hud_decode(&message, &hud);
    _airSpeedFact->setRawValue(finiteOrZero(hud.airspeed));
    _groundSpeedFact->setRawValue(finiteOrZero(hud.groundspeed));
    _climbRateFact->setRawValue(finiteOrZero(hud.climb));
    _throttlePctFact->setRawValue(hud.throttle);
}

void Vehicle::_handleExtendedSysState(const mavlink_message_t& message)
{
    mavlink_extended_sys_state_t state;
    mavlink_msg_extended_sys_state_decode(&message, &state);

    // Landing still counts as flying, because the vehicle is in the air until it reports the
    // ground. An undefined or unknown state changes neither flag, so the last known one stays.
    switch (state.landed_state) {
    case landedOnGround:
        _setFlying(false);
        _setLanding(false);
        break;
    case landedInAir:
    case landedTakeoff:
        _setFlying(true);
        _setLanding(false);
        break;
    case landedLanding:
        _setFlying(true);
        _setLanding(true);
        break;
    default:
        break;
    }

    if (VntMAVLink::vehicleClass(_vehicleType) == vehicleClassVtol) {
        // Transitions between the two flight modes count as not forward flight, since just the
        // fixed-wing state itself matches.
        setAndSignal(this, _vtolInFwdFlight, state.vtol_state == vtolStateFixedWing, &Vehicle::vtolInFwdFlightChanged);
    }
}

//-----------------------------------------------------------------------------
// High-latency links

void Vehicle::_applyHighLatencyState(uint16_t customMode, int32_t latitude, int32_t longitude, double altitudeAmsl)
{
    // Must be read before the mode fields are overwritten, or the comparison below would find no
    // change. With both fields 0 no mode has been received yet, and the empty string lets the
    // first real mode be announced.
    const QString previousFlightMode = (_baseMode || _customMode) ? flightMode() : QString();
    _baseMode   = 1;   // MAV_MODE_FLAG_CUSTOM_MODE_ENABLED
    // The message has room for a 16-bit mode, which the firmware plugin expands to its own 32-bit
    // form. Without a plugin the number is used as it is.
    _customMode = _firmwarePlugin ? _firmwarePlugin->highLatencyCustomModeTo32Bits(customMode) : customMode;
    const QString newFlightMode = flightMode();
    if (newFlightMode != previousFlightMode) {
        emit flightModeChanged(newFlightMode);
    }

    // A vehicle that reports over a high-latency link is flying.
    if (!_armed) {
        _armed = true;
        emit armedChanged(true);
    }

    // Set and signalled without comparing, unlike _setCoordinate(), so listeners hear of each
    // report even if the vehicle has not moved.
    _coordinate = QGeoCoordinate(latitude / 1e7, longitude / 1e7, altitudeAmsl);
    emit coordinateChanged(_coordinate);
}

void Vehicle::_handleHighLatency(const mavlink_message_t& message)
{
    mavlink_high_latency_t latency;
    mavlink_msg_high_latency_decode(&message, &latency);

    // The firmware packs its mode into the low 16 bits.
    _applyHighLatencyState(static_cast<uint16_t>(latency.custom_mode), latency.latitude, latency.longitude,
                           latency.altitude_amsl);

    // HIGH_LATENCY publishes its speeds in whole m/s.
    _airSpeedFact->setRawValue(double(latency.airspeed));
    _groundSpeedFact->setRawValue(double(latency.groundspeed));
    _climbRateFact->setRawValue(double(latency.climb_rate));
    // The heading arrives in hundredths of a degree: 27050 is 270.5.
    _headingFact->setRawValue(latency.heading / 100.0);
    // The value is marked as not available so that an old relative altitude from a normal link
    // does not remain on display.
    _altitudeRelativeFact->setRawValue(notAvailable());
    _altitudeAMSLFact->setRawValue(double(latency.altitude_amsl));
}

void Vehicle::_handleHighLatency2(const mavlink_message_t& message)
{
    mavlink_high_latency2_t latency;
    mavlink_msg_high_latency2_decode(&message, &latency);

    _applyHighLatencyState(latency.custom_mode, latency.latitude, latency.longitude, latency.altitude);

    // HIGH_LATENCY2 speeds are in 0.2 m/s, the climb rate in dm/s, the heading in 2 degrees.
    _airSpeedFact->setRawValue(latency.airspeed / 5.0);
    // Example for the scales: a speed of 100 is 20 m/s, a climb rate of -15 is -1.5 m/s, and a
    // heading of 135 is 270 degrees.
    _groundSpeedFact->setRawValue(latency.groundspeed / 5.0);
    _climbRateFact->setRawValue(latency.climb_rate / 10.0);
    _headingFact->setRawValue(latency.heading * 2.0);
    _altitudeRelativeFact->setRawValue(notAvailable());
    _altitudeAMSLFact->setRawValue(double(latency.altitude));

    // HL_FAILURE_FLAG -> MAV_SYS_STATUS_SENSOR
    static const struct { uint16_t failure; int sensor; } failureToSensor[] = {
        { 1, 32 },   // GPS
        { 2, 16 },   // differential pressure
        { 4, 8 },    // absolute pressure
        { 8, 2 },    // accelerometer
        { 16, 1 },   // gyro
        { 32, 4 },   // magnetometer
    };
    // Translates the flags one by one because the two bit orders differ: failure flags 5, which is
    // 1 and 4, become 32 + 8 = 40. Flags without a row in the table are ignored.
    int sensorBits = 0;
    for (const auto& entry : failureToSensor) {
        if (latency.failure_flags & entry.failure) {
            sensorBits |= entry.sensor;
        }
    }
    // Passes the bits on when they differ from the current ones, so an unchanged report causes no
    // further work.
    if (sensorBits != _sensorsEnabledBits) {
        _setSensorBits(sensorBits, sensorBits, _sensorsHealthBits, 0);
    }
}

//-----------------------------------------------------------------------------
// Battery warnings

void Vehicle::_handleBatteryStatus(const mavlink_message_t& message)
{
    const uint8_t batteryId   = payloadValue<uint8_t>(message, batteryIdOffset);
    const uint8_t chargeState = payloadValue<uint8_t>(message, chargeStateOffset);

    const QString warning = _batteryChargeWarnings.update(batteryId, chargeState);
    // An empty text means this report gives nothing to say, which ends the handling before speech
    // is built.
    if (warning.isEmpty()) {
        return;
    }
    // The battery number is spoken when there are at least two batteries; with a single one it
    // would just be noise, so the placeholder in the warning is filled with nothing.
    const QString batteryName = _batteries->count() < 2 ? QString() : QString::number(batteryId);
    _speak(tr("warning") + QStringLiteral("%1 %2 ").arg(_vehicleIdSpeech(), warning.arg(batteryName)));
}

//-----------------------------------------------------------------------------
// Unique ids

QString Vehicle::uidString() const
{
    if (!_versionInfo.uid2Received || _versionInfo.uid2.size() < 12) {
        return QString();
    }
    uint32_t words[3];
    // Copied rather than cast, as the bytes need not be aligned for 32-bit reads. The words take
    // the host's byte order and are printed without leading zeros, so the length of the string
    // varies.
    std::memcpy(words, _versionInfo.uid2.constData(), sizeof words);
    return QString::number(words[0], 16).toUpper() + QString::number(words[1], 16).toUpper()
        + QString::number(words[2], 16).toUpper();
}

//-----------------------------------------------------------------------------
// Cameras, gimbal and orbit

void Vehicle::_handleCameraStatus(const mavlink_message_t& message)
{
    mavlink_camera_status_t status;
    mavlink_msg_camera_status_decode(&message, &status);
    _setCameraTrigCnt(status.img_idx);
}

void Vehicle::_handleCameraFeedback(const mavlink_message_t& message)
{
    mavlink_camera_feedback_t feedback;
    mavlink_msg_camera_feedback_decode(&message, &feedback);

    // The altitude here is already in metres, while CAMERA_IMAGE_CAPTURED sends millimetres and
    // needs the division in its handler.
    const QGeoCoordinate coordinate(feedback.lat / 1e7, feedback.lng / 1e7, feedback.alt_msl);
    qCDebug(VehicleLog) << "_handleCameraFeedback coord:index" << coordinate << feedback.img_idx;
    _appendCameraTriggerPoint(coordinate);
    _setCameraPhotoIndex(feedback.img_idx);
}

// Adds a point to the map's list, shared by both camera messages, and drops the oldest first when
// the list is full, so its size stays bounded on long survey flights.
void Vehicle::_appendCameraTriggerPoint(const QGeoCoordinate& coordinate)
{
    if (_cameraTriggerPoints->count() >= maxCameraTriggerPoints) {
        if (QObject* oldest = _cameraTriggerPoints->removeAt(0)) {
            // Deleted later and not at once, since a view may still be using the object while it
            // reacts to the removal.
            oldest->deleteLater();
        }
    }
    _cameraTriggerPoints->append(new VntQGeoCoordinate(coordinate, this));
}

void Vehicle::_handleCameraImageCaptured(const mavlink_message_t& message)
{
    mavlink_camera_image_captured_t captured;
    mavlink_msg_camera_image_captured_decode(&message, &captured);

    const QGeoCoordinate coordinate(captured.lat / 1e7, captured.lon / 1e7, captured.alt / 1000.0);
    qCDebug(VehicleLog) << "_handleCameraFeedback coord:index" << coordinate << captured.image_index;
    // A failed capture took no picture, so it leaves no point on the map.
    if (captured.capture_result == captureSucceeded) {
        _appendCameraTriggerPoint(coordinate);
    }
}

void Vehicle::_handleMountOrientation(const mavlink_message_t& message)
{
    mavlink_mount_orientation_t mount;
    mavlink_msg_mount_orientation_decode(&message, &mount);
    _setGimbalOrientation(mount.roll, mount.pitch, mount.yaw);
}

// Updates the map circle from each report and keeps the orbit marked active. There is no message
// for the end of an orbit here; the end is noticed when reports stop and the timer runs out.
void Vehicle::_handleOrbitExecutionStatus(const mavlink_message_t& message)
{
    mavlink_orbit_execution_status_t orbit;
    mavlink_msg_orbit_execution_status_decode(&message, &orbit);

    // A negative radius is flown counter-clockwise.
    const double radius = std::fabs(orbit.radius);
    VntMapCircle* circle = orbitMapCircle();
    Fact* radiusFact = circle->radius();
    // Skips the write when the radius is practically unchanged, which spares listeners an update
    // for rounding differences.
    if (!fuzzyCompare(radiusFact->rawValue().toDouble(), radius)) {
        radiusFact->setRawValue(radius);
    }
    // The sign is taken from the original field, as radius above has lost it: -30 gives a circle
    // of 30 m flown counter-clockwise.
    circle->setClockwiseRotation(orbit.radius > 0);
    circle->setCenter(QGeoCoordinate(orbit.x / 1e7, orbit.y / 1e7));

    // The geometry is set before the orbit becomes active, so whatever reacts to that change finds
    // the circle in place. Later reports skip this part.
    if (!_orbitActive) {
        circle->setShowRotation(true);
        _setOrbitActive(true);
    }
    // Starting a running timer begins its interval again, so it expires three seconds after the
    // last report.
    _orbitTelemetryTimer->start();
}

//-----------------------------------------------------------------------------
// Status texts

void Vehicle::_handleStatusText(const mavlink_message_t& message)
{
    mavlink_statustext_t statusText;
    mavlink_msg_statustext_decode(&message, &statusText);
    // The text fills its field without a terminator when it is 50 bytes long;
    // only a shorter one ends a chunked text.
    const int length = static_cast<int>(strnlen(statusText.text, sizeof(statusText.text)));
    // A text of 120 bytes arrives as 50, 50 and 20; the first two are full and keep the text open,
    // and the 20 completes it. The component id goes along so that chunks from different
    // components can be told apart.
    _statusTextAssembler->addChunk(message.compid, statusText.id, statusText.chunk_seq, statusText.severity,
                                   QString::fromUtf8(statusText.text, length), length < statusTextFieldLength);
}

// Receives each finished text, whether it came in one piece or several, and decides on speech, the
// pre-arm error and display. The pre-arm test runs on the text as sent, before the leading mark is
// removed and the text is translated.
void Vehicle::_chunkedStatusTextCompleted(uint8_t compId, uint8_t severity, const QString& completedText)
{
    constexpr uint8_t severityCritical = 2;
    constexpr uint8_t severityNotice   = 5;

    QString text = completedText;

    bool suppressSpeech = false;
    // "PreArm" must match in case and counts at any severity. "preflight" matches in any case but
    // needs a severity number of 2 or more; in MAVLink a higher number is less severe.
    const bool prearm = text.startsWith(QLatin1String("PreArm"))
            || (text.startsWith(QLatin1String("preflight"), Qt::CaseInsensitive) && severity >= severityCritical);
    if (prearm) {
        auto shown = _spokenPrearmTimes.find(text);
        // A suppressed repeat does not restart the timer, so a text sent every 4 seconds is spoken
        // at 0, stays silent at 4 and 8, and is spoken again at 12.
        if (shown != _spokenPrearmTimes.end() && shown->isValid() && shown->elapsed() < prearmRepeatMsecs) {
            suppressSpeech = true;
        } else {
            // Texts not repeated lately are forgotten, so a chatty vehicle
            // cannot grow the table without end.
            for (auto it = _spokenPrearmTimes.begin(); it != _spokenPrearmTimes.end();) {
                // erase() returns the next entry, so the iterator is advanced in just one of the
                // two branches; going on from an erased entry would be invalid.
                it = it->elapsed() >= prearmRepeatMsecs ? _spokenPrearmTimes.erase(it) : std::next(it);
            }
            // Inserted after the clean-up, which may have removed an expired entry for this same
            // text.
            _spokenPrearmTimes[text].start();
            setPrearmError(text);
        }
    }

    // Severity numbers from 0 to 5, emergency to notice, are read aloud; info and debug are not.
    bool readAloud = severity <= severityNotice;
    if (text.startsWith(QLatin1Char('#'))) {
        // A leading '#' asks for speech at any severity and is removed so that it is neither shown
        // nor spoken. It does not lift the suppression of a repeated pre-arm text.
        text.remove(0, 1);
        readAloud = true;
    }

    // Vehicle texts with a translation are shown in the user's language.
    const QByteArray source = text.toUtf8();
    // translate() returns its source when there is no translation, so unknown texts pass through
    // unchanged.
    text = QCoreApplication::translate("VehicleTexts", source.constData());

    if (readAloud && !suppressSpeech) {
        _speak(text);
    }
    // Emitted even when speech was suppressed, so the message list stays complete.
    emit textMessageReceived(_id, compId, severity, text);
}

//-----------------------------------------------------------------------------
// Video on disarm

void Vehicle::_stopVideoOnDisarm()
{
    VntToolbox* toolbox = vntApp() ? vntApp()->toolbox() : nullptr;
    VideoManager* videoManager = toolbox ? toolbox->videoManager() : nullptr;
    VideoSettings* videoSettings = toolbox && toolbox->settingsManager() ? toolbox->settingsManager()->videoSettings() : nullptr;
    if (!videoManager || !videoManager->videoReceiver() || !videoSettings) {
        return;
    }
    if (videoSettings->disableWhenDisarmed()->rawValue().toBool()) {
        // The setting is switched off along with the receiver, so the two agree; this method does
        // not turn either on again.
        videoSettings->streamEnabled()->setRawValue(false);
        videoManager->videoReceiver()->stop();
    }
}
