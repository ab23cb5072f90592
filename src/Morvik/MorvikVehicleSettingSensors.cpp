// Sensor status of MorvikVehicleSettingController: the vendor's SYS_STATUS
// masks and SD card, the compasses of SCALED_IMU 1 to 3, the position sensors
// (MORVIKPOSSENSOR_INFO and its short form) and the SD-card clean command.
#include "MorvikVehicleSettingController.h"

#include "Fact.h"
#include "MorvikPosSensor.h"
#include "MultiVehicleManager.h"
#include "ParameterManager.h"
#include "PosSensorCommandSender.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

#include "mavlink_enums.h"
#include "mavlink_msg_morvik_pos_sensor_info_short.h"
#include "mavlink_msg_morvikpossensor_info.h"
#include "mavlink_msg_scaled_imu.h"
#include "mavlink_msg_scaled_imu2.h"
#include "mavlink_msg_scaled_imu3.h"
#include "mavlink_msg_sys_status.h"

#include <QClipboard>
#include <QGuiApplication>

#include <cmath>
#include <cstring>

// Decodes the active vehicle's status messages into the state the pages show, and sends it
// commands for sensor details and for cleaning the SD card. SYS_STATUS leads: its masks decide
// which position sensors are listed and which compasses count as present. The SCALED_IMU and
// position sensor handlers then fill in details for units already known, and ignore the readings
// of others. Compass directions stored by one message are compared with each other at the next
// SYS_STATUS, so that result follows the readings with a delay.
VNT_LOGGING_CATEGORY(MorvikVehicleSensorsLog, "MorvikVehicleSensorsLog")

namespace {

// The payload read as size bytes: what the frame lacks (MAVLink 2 cuts
// trailing zeros) reads as zero.
template<int Size>
struct Payload {
    unsigned char bytes[Size] = {};
    explicit Payload(const mavlink_message_t& message)
    {
        // Bounds the copy on both sides: a longer message is cut to Size, and a shorter one leaves
        // the remaining bytes at zero.
        const int length = std::min<int>(message.len, Size);
        std::memcpy(bytes, reinterpret_cast<const char*>(message.payload64), static_cast<size_t>(length));
    }
    // Copying the bytes allows fields at odd offsets, such as the 32-bit value at 35, which a
    // pointer cast could misread or fault on. The offset is not checked: offset plus sizeof(T)
    // must not exceed Size. Bytes are taken in host order, which suits MAVLink's little-endian
    // payload on little-endian machines.
    template<class T>
    T at(int offset) const
    {
        T value;
        std::memcpy(&value, bytes + offset, sizeof(T));
        return value;
    }
};

// Must cover the last field read: the two bytes at offset 53 end exactly at 55.
constexpr int kSysStatusSize     = 55;
constexpr int kSdSpaceOffset     = 35;
constexpr int kPosPresentOffset  = 43;
constexpr int kPosAvailOffset    = 47;
constexpr int kImuPresentOffset  = 51;
constexpr int kImuAvailOffset    = 53;

constexpr int kScaledImuSize     = 26;
constexpr int kDaoYawOffset      = 24;

constexpr int kPosSensorSize     = 120;

// Command 14: the sensor shown is asked for its details, the others to stop.
constexpr float kShownParam2 = 3;
constexpr float kShownParam3 = 1;
constexpr float kOtherParam2 = -1;
constexpr float kOtherParam3 = 0;

constexpr int kHeadingAbnormalBit  = 12;
constexpr int kAttitudeAbnormalBit = 13;
constexpr int kHeightAbnormalBit   = 14;
constexpr int kPositionAbnormalBit = 15;

// The index must be 0 to 31, as a shift by 32 or more is undefined for this type.
bool bit(uint32_t mask, int index)
{
    return (mask >> index) & 1u;
}

// Smallest angle between two directions in degrees (0 to 180).
double angularDifference(double a, double b)
{
    // For 350 and 20 the difference is 330, which is over 180 and so becomes 30. The remainder
    // step also folds inputs that are more than a full turn apart.
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

} // namespace

void MorvikVehicleSettingController::mavlinkMessageReceived(mavlink_message_t message)
{
    // Only the active vehicle's messages: a vehicle that was active before
    // may still be connected.
    if (sender() && sender() != _activeVehicle()) {
        return;
    }
    switch (message.msgid) {
    case MAVLINK_MSG_ID_SYS_STATUS:                   handleSysStatus(message); break;
    case MAVLINK_MSG_ID_SCALED_IMU:                   handleMavlinkScaledImu1(message); break;
    case MAVLINK_MSG_ID_SCALED_IMU2:                  handleMavlinkScaledImu2(message); break;
    case MAVLINK_MSG_ID_SCALED_IMU3:                  handleMavlinkScaledImu3(message); break;
    case MAVLINK_MSG_ID_MORVIKPOSSENSOR_INFO:
    case MAVLINK_MSG_ID_MORVIK_POS_SENSOR_INFO_SHORT: handleMavlinkMorvikPosSensorInfo(message); break;
    default:                                          break;
    }
}

// Searches by the sensor's own index, which is its bit in the SYS_STATUS masks, and not by its
// row. Returns the first match, or null if the sensor is not listed.
MorvikPosSensor* MorvikVehicleSettingController::_listedSensor(int index) const
{
    for (int row = 0; row < _vehicleSensors->count(); ++row) {
        auto* sensor = _vehicleSensors->value<MorvikPosSensor*>(row);
        if (sensor && sensor->index() == index) {
            return sensor;
        }
    }
    return nullptr;
}

// Brings the sensor list in line with the present mask, sends one command per present sensor, and
// then derives the compass, calibration and abnormal flags. Each report repeats all of this, so a
// changed selection takes effect with the next one.
void MorvikVehicleSettingController::handleSysStatus(mavlink_message_t message)
{
    Vehicle* vehicle = _readyVehicle();
    if (!vehicle || vehicle->isOfflineEditingVehicle()) {
        return;
    }
    const Payload<kSysStatusSize> payload(message);

    const uint32_t sd = payload.at<uint32_t>(kSdSpaceOffset);
    // The upper 16 bits are the total and the lower 16 the free space, in hundredths: 0x0C800640
    // gives 3200 and 1600, so 32.00 and 16.00.
    _sdTotalGB = static_cast<float>(sd >> 16) * 0.01f;
    _sdFreeGB  = static_cast<float>(sd & 0xFFFF) * 0.01f;
    emit sdCapacityChanged();

    _imuPresentMask   = payload.at<uint16_t>(kImuPresentOffset);
    _imuAvailableMask = payload.at<uint16_t>(kImuAvailOffset);
    _posPresentMask   = payload.at<uint32_t>(kPosPresentOffset);
    _posAvailableMask = payload.at<uint32_t>(kPosAvailOffset);

    // Recomputed on every report: the global sensor may be gone.
    bool globalAvailable = false;
    PosSensorCommandSender* commands = PosSensorCommandSender::forVehicle(vehicle);
    for (int i = 0; i < 32; ++i) {
        if (bit(_posPresentMask, i)) {
            MorvikPosSensor* sensor = _listedSensor(i);
            if (sensor) {
                sensor->setAvailable(bit(_posAvailableMask, i));
            } else {
                // The controller is the parent and deletes the sensor if it is still listed at the
                // end. Until an info message arrives the sensor shows its starting image.
                sensor = new MorvikPosSensor(i, this);
                sensor->setAvailable(bit(_posAvailableMask, i));
                sensor->setImageResource(MorvikPosSensor::startingImage(i));
                _vehicleSensors->append(sensor);
                emit vehicleSensorsChanged();
            }
            // A row the page picked that is not listed (any more) stands
            // for the first row, so the evaluation goes on.
            int row = _vehicleSensorIndex;
            if (row < 0 || row >= _vehicleSensors->count()) {
                row = 0;
            }
            auto* shown = _vehicleSensors->value<MorvikPosSensor*>(row);
            if (shown && shown->index() == i) {
                commands->send(i, kShownParam2, kShownParam3);
            } else {
                commands->send(i, kOtherParam2, kOtherParam3);
            }
            // The type comes from the sensor's info messages, so this judges by the last one
            // received.
            if (sensor->available() && sensor->posType() == MorvikPosSensor::PosTypeGlobal) {
                globalAvailable = true;
            }
        } else if (MorvikPosSensor* gone = _listedSensor(i)) {
            // Loops so that duplicate entries with the same index go too. The object is taken off
            // the list first and deleted later from the event loop, so code still handling the
            // current event does not lose it.
            while (gone) {
                _vehicleSensors->removeOne(gone);
                gone->deleteLater();
                gone = _listedSensor(i);
            }
            emit vehicleSensorsChanged();
            // Removing a row shifts those after it, so the old number could point to another
            // sensor. The selection returns to the first row even if a different sensor was
            // selected.
            _vehicleSensorIndex = 0;
            emit vehicleSensorIndexChanged();
        }
    }
    _globalSensorAvailable = globalAvailable;

    const uint32_t c = static_cast<uint32_t>(_imuPresentMask);
    const uint32_t a = static_cast<uint32_t>(_imuAvailableMask);
    int presentCount[3]   = {};
    int availableCount[3] = {};
    for (int i = 0; i < 3; ++i) {
        _accelPresent[i]   = bit(c, i);
        // Available is counted only together with present. This keeps each available count at or
        // below its present count, which the calibration test further down relies on.
        _accelAvailable[i] = bit(c, i) && bit(a, i);
        _gyroPresent[i]    = bit(c, 4 + i);
        _gyroAvailable[i]  = bit(c, 4 + i) && bit(a, 4 + i);
        _compassPresent[i]   = bit(c, 8 + i);
        _compassAvailable[i] = bit(c, 8 + i) && bit(a, 8 + i);
        presentCount[0] += _accelPresent[i];
        availableCount[0] += _accelAvailable[i];
        presentCount[1] += _gyroPresent[i];
        availableCount[1] += _gyroAvailable[i];
        presentCount[2] += _compassPresent[i] ? 1 : 0;
        availableCount[2] += _compassAvailable[i] ? 1 : 0;
    }
    _presentCompassCount   = presentCount[2];
    _availableCompassCount = availableCount[2];

    // Directions compared as angles: 359 and 1 degrees are 2 apart.
    double disagreement = 0;
    // The three differences are added up, not judged one by one: directions of 10, 20 and 40 give
    // 10 + 30 + 20 = 60. A pair counts only if both compasses are present and have normal
    // strength, so with fewer than two such compasses the sum stays 0.
    static const int pairs[3][2] = { { 0, 1 }, { 0, 2 }, { 1, 2 } };
    for (const auto& pair : pairs) {
        const int x = pair[0];
        const int y = pair[1];
        if (_compassNormal[x] && _compassNormal[y] && _compassPresent[x] && _compassPresent[y]) {
            disagreement += angularDifference(_compassDir[x], _compassDir[y]);
        }
    }
    _isCompassHeadingDiff = disagreement > compassDisagreementDegrees;

    for (int group = 0; group < 3; ++group) {
        // True when some present unit of the group is not available: two present and one available
        // gives true. A group with nothing present compares 0 with 0 and gives false.
        _imuCalibrationRequired[group] = presentCount[group] != availableCount[group];
    }
    // The abnormal flags sit in the available mask, above the bits used for the sensors, and a set
    // bit means abnormal.
    _isAttitudeAbnormal = bit(a, kAttitudeAbnormalBit);
    _isHeightAbnormal   = bit(a, kHeightAbnormalBit);
    _isHeadingAbnormal  = bit(a, kHeadingAbnormalBit);
    _isPositionAbnormal = bit(a, kPositionAbnormalBit);
    emit imuStatusChanged();
}

double MorvikVehicleSettingController::_compassDirection(double x, double y) const
{
    Vehicle* vehicle = _activeVehicle();
    if (!vehicle) {
        return 0;
    }
    // Vehicle heading minus the angle of the given vector, in degrees. Heading 10 with x = 0 and y
    // = 1 gives 10 - 90 = -80, which the loops below turn into 280.
    double d = vehicle->heading()->rawValue().toDouble() - std::atan2(y, x) * 57.29577951308232;
    // Must come before the loops: subtracting 360 from infinity never ends the first one, and a
    // NaN would pass through both and be returned.
    if (!std::isfinite(d)) {
        return 0;
    }
    // Exactly 360 stays 360 and is not turned into 0. angularDifference treats the two as the same
    // direction.
    while (d > 360) {
        d -= 360;
    }
    while (d < 0) {
        d += 360;
    }
    return d;
}

void MorvikVehicleSettingController::_handleScaledImu(int compass, const mavlink_message_t& message, bool withDaoYaw)
{
    const Payload<kScaledImuSize> payload(message);
    // Presence comes from SYS_STATUS, so readings that arrive before the first such report are
    // skipped, though the heading part below still runs.
    if (_compassPresent[compass]) {
        Vehicle* vehicle = _activeVehicle();
        if (!vehicle) {
            return;
        }
        const float vx = payload.at<int16_t>(16);
        const float vy = payload.at<int16_t>(18);
        const float vz = payload.at<int16_t>(20);
        const float* q = vehicle->attitudeQuaternion();   // x, y, z, w
        const float qx = q[0], qy = q[1], qz = q[2], qw = q[3];
        // t = 2 (q × v); v' = v + w t + q × t
        const float tx = 2.0f * (qy * vz - qz * vy);
        const float ty = 2.0f * (qz * vx - qx * vz);
        const float tz = 2.0f * (qx * vy - qy * vx);
        const float rx = vx + qw * tx + (qy * tz - qz * ty);
        const float ry = vy + qw * ty + (qz * tx - qx * tz);
        // Taken from the unrotated vector, as a rotation by a unit quaternion does not change its
        // length.
        const float strength = std::sqrt(vx * vx + vy * vy + vz * vz);
        _compassDir[compass]    = _compassDirection(rx, ry);
        _compassValue[compass]  = strength;
        _compassNormal[compass] = strength > compassNormalLowMilligauss && strength < compassNormalHighMilligauss;
    }
    if (withDaoYaw) {
        // The vendor's dual-antenna heading, tenths of a degree, after the
        // published fields.
        _daoYaw = message.len >= kDaoYawOffset ? payload.at<int16_t>(kDaoYawOffset) / 10 : daoYawMissing;
        emit daoYawChanged();
    }
    emit imuStatusChanged();
}

void MorvikVehicleSettingController::handleMavlinkScaledImu1(mavlink_message_t message)
{
    _handleScaledImu(0, message, true);
}

void MorvikVehicleSettingController::handleMavlinkScaledImu2(mavlink_message_t message)
{
    _handleScaledImu(1, message, false);
}

void MorvikVehicleSettingController::handleMavlinkScaledImu3(mavlink_message_t message)
{
    _handleScaledImu(2, message, false);
}

void MorvikVehicleSettingController::handleMavlinkMorvikPosSensorInfo(mavlink_message_t message)
{
    const Payload<kPosSensorSize> payload(message);
    // Sensors are created only by handleSysStatus, so details for an index it has not listed are
    // dropped.
    MorvikPosSensor* sensor = _listedSensor(payload.at<uint8_t>(80));
    if (!sensor) {
        return;
    }
    const char* name = reinterpret_cast<const char*>(payload.bytes + 64);
    // The name may fill all 16 bytes without a terminating zero, so its length is limited here.
    sensor->setName(QString::fromLatin1(name, static_cast<int>(qstrnlen(name, 16))));
    sensor->setPosType(payload.at<uint8_t>(81));
    sensor->setDataFrame(payload.at<uint8_t>(82));
    sensor->setDataType(payload.at<uint8_t>(83));
    sensor->setDelay(payload.at<float>(52));
    sensor->setTrustXY(payload.at<float>(56));
    sensor->setTrustZ(payload.at<float>(60));
    // The integers are in units of 1e-7 degrees: 473977420 becomes 47.397742.
    sensor->setLat(payload.at<int32_t>(44) * 1e-7);
    sensor->setLon(payload.at<int32_t>(48) * 1e-7);
    sensor->setPosX(payload.at<double>(8));
    sensor->setPosY(payload.at<double>(16));
    sensor->setPosZ(payload.at<double>(24));
    sensor->setVelX(payload.at<float>(32));
    sensor->setVelY(payload.at<float>(36));
    sensor->setVelZ(payload.at<float>(40));
    // Has to follow the setters for name, position type and data type, since the image is chosen
    // from those three.
    sensor->setImageResource(MorvikPosSensor::imageFor(sensor->name(), sensor->posType(), sensor->dataType()));
    emit sensor->sensorInfoChanged();
}

void MorvikVehicleSettingController::handleMavlinkHydrogenBatteryInfo(mavlink_message_t /*message*/)
{
}

void MorvikVehicleSettingController::cleanSD(int month)
{
    Vehicle* vehicle = _activeVehicle();
    if (!vehicle) {
        return;
    }
    // The flight controller reads the month count's int32 bytes from the float field.
    const int32_t months = month;
    float param1;
    // Copies the bit pattern instead of converting the number: a month count of 1 is sent as the
    // float whose bytes are those of integer 1, not as 1.0. A plain assignment would change the
    // bytes.
    std::memcpy(&param1, &months, sizeof(param1));
    vehicle->sendCommandDirect(vehicle->defaultComponentId(), MAV_CMD_MORVIK_SD_CLEAN, false, param1);
}

void MorvikVehicleSettingController::copyProductId()
{
    Vehicle*    vehicle   = _activeVehicle();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!vehicle || !clipboard) {
        return;
    }
    clipboard->setText(vehicle->vehicleUID2Str());
    if (vntApp()) {
        vntApp()->showIndicatorMessage(copyNoticeMsecs, tr("Copy success"));
    }
}
