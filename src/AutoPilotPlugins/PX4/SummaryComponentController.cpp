#include "SummaryComponentController.h"

#include "BatteryChemistryTables.h"
#include "Fact.h"
#include "PosSensorCommandSender.h"
#include "PosSensorType.h"
#include "PX4AirframeLoader.h"
#include "Vehicle.h"
#include "VntLoggingCategory.h"

#include "mavlink_enums.h"
#include "mavlink_msg_morvikpossensor_info.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QSettings>
#include <QtEndian>
#include <QtQml/qqml.h>

#include <algorithm>
#include <cmath>
#include <cstring>

VNT_LOGGING_CATEGORY(SummaryComponentControllerLog, "SummaryComponentControllerLog")

namespace {

const QString uavTypeParam        = QStringLiteral("AC_UAVType");
const QString yawDirectionParam   = QStringLiteral("AC_Yaw_b");
const QString bootCountParam      = QStringLiteral("Init_Boot_Count");
const QString batteryVoltageParam = QStringLiteral("Bat_STVoltage");

const char* const unknownUavTypeImage = ":/qmlimages/MorvikAirFrame/AirframeUnknown";

const QString radioSettingsGroup  = QStringLiteral("RadioCalibration");
const QString transmitterModeKey  = QStringLiteral("TransmitterMode");
constexpr int defaultTransmitterMode = 2;

// Bits of the vendor's IMU masks.
constexpr int accelerometerBit0 = 0;
constexpr int gyroscopeBit0     = 4;
constexpr int compassBit0       = 8;
constexpr int headingAbnormalBit = 12;
constexpr int attAbnormalBit     = 13;
constexpr int altAbnormalBit     = 14;
constexpr int posAbnormalBit     = 15;

// The field strength of an undisturbed compass lies strictly between these.
constexpr double magNormalMin = 300;
constexpr double magNormalMax = 800;

constexpr double radToDeg = 57.29577951308232;

// Where SCALED_IMU, SCALED_IMU2 and SCALED_IMU3 carry xmag, ymag and zmag.
constexpr int magOffset      = 16;
constexpr int magPayloadSize = magOffset + 3 * 2;

// Parameter sets of the position-sensor command.
constexpr float describeOnce     = -1;
constexpr float describeDetailed = 3;
constexpr float followSensor     = 1;

constexpr double cellFitTolerance = 0.01;
constexpr double percentUnused    = 50.0;
constexpr int    scaledChannels   = 8;

bool bit(uint32_t mask, int index)
{
    return (mask >> index) & 1u;
}

double wrapDegrees(double angle)
{
    while (angle > 360) {
        angle -= 360;
    }
    while (angle < 0) {
        angle += 360;
    }
    return angle;
}

} // namespace

SummaryComponentController::SummaryComponentController(QObject* parent)
    : FactPanelController(parent)
{
    static bool typesRegistered = false;
    if (!typesRegistered) {
        typesRegistered = true;
        qmlRegisterUncreatableType<PosSensorType>("Vantora.Controllers", 1, 0, "PosSensorType",
                                                  QStringLiteral("Can only reference PosSensorType"));
    }

    _functionValues.fill(percentUnused);
    _posSensorRequestLimiters.fill(VntRateLimiter(posSensorRequestIntervalMs));

    _uavTypeFact        = getParameterFact(-1, uavTypeParam);
    _yawDirectionFact   = getParameterFact(-1, yawDirectionParam);
    _bootCountFact      = getParameterFact(-1, bootCountParam);
    _batteryVoltageFact = getParameterFact(-1, batteryVoltageParam);

    if (_uavTypeFact && _yawDirectionFact) {
        uavTypeInfoUpdated(QVariant());
        connect(_uavTypeFact, &Fact::valueChanged, this, &SummaryComponentController::uavTypeInfoUpdated);
        connect(_yawDirectionFact, &Fact::valueChanged, this, &SummaryComponentController::uavTypeInfoUpdated);
        // The airframe catalogue may still be being read: the type shows as
        // unknown until it is there.
        connect(AirframeCatalogNotifier::instance(), &AirframeCatalogNotifier::catalogChanged, this,
                [this]() { uavTypeInfoUpdated(QVariant()); });
    } else {
        _setUnknownUavType();
    }

    if (_batteryVoltageFact) {
        connect(_batteryVoltageFact, &Fact::valueChanged, this, &SummaryComponentController::batteryParamUpdated);
        batteryParamUpdated(_batteryVoltageFact->rawValue());
    }

    QSettings settings;
    settings.beginGroup(radioSettingsGroup);
    const int storedMode = settings.value(transmitterModeKey, defaultTransmitterMode).toInt();
    _transmitterMode = (storedMode >= 1 && storedMode <= 3) ? storedMode - 1 : 0;

    for (int i = 0; i < PosSensorType::slotCount; i++) {
        auto* sensor = new PosSensorType(i, this);
        _posSensorObjects.append(sensor);
        _posSensorList.append(QVariant::fromValue(sensor));
    }

    _vehicleForStop = _vehicle;
    if (_vehicle) {
        connect(_vehicle, &Vehicle::mainBatteryValueChanged, this, &SummaryComponentController::mainBatteryValueUpdated);
        connect(_vehicle, &Vehicle::imuFlagsUpdated,   this, &SummaryComponentController::imuFlagsUpdated);
        connect(_vehicle, &Vehicle::mavlinkScaledImu1, this, &SummaryComponentController::mavlinkScaledImu1);
        connect(_vehicle, &Vehicle::mavlinkScaledImu2, this, &SummaryComponentController::mavlinkScaledImu2);
        connect(_vehicle, &Vehicle::mavlinkScaledImu3, this, &SummaryComponentController::mavlinkScaledImu3);
        connect(_vehicle, &Vehicle::rcChannelsChanged, this, &SummaryComponentController::_rcChannelsChanged);
        connect(_vehicle, &Vehicle::rcChannelScaledChanged, this, &SummaryComponentController::_rcChannelScaledChanged);
        connect(_vehicle, &Vehicle::posFlagsUpdated,   this, &SummaryComponentController::posFlagsUpdated);
        connect(_vehicle, &Vehicle::mavlinkMorvikPosSensorInfo, this, &SummaryComponentController::mavlinkMorvikPosSensorInfo);
    }
}

SummaryComponentController::~SummaryComponentController()
{
    // The vehicle may already be gone when the page closes with its disconnect.
    if (_vehicleForStop) {
        _sendPosSensorCommand(0, 0, followSensor);
    }
}

void SummaryComponentController::copyProductId()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (_vehicle && clipboard) {
        clipboard->setText(_vehicle->vehicleUID2Str());
    }
}

//-----------------------------------------------------------------------------
// Airframe and battery

void SummaryComponentController::_setUnknownUavType()
{
    _uavTypeUnknown     = true;
    _uavTypeName        = tr("Unkown UavType");
    _uavTypeImageSource = QFile::exists(QString::fromLatin1(unknownUavTypeImage))
                          ? QStringLiteral("qrc") + QString::fromLatin1(unknownUavTypeImage) : QString();
    emit uavTypeInfoChanged();
}

void SummaryComponentController::uavTypeInfoUpdated(const QVariant&)
{
    if (!_uavTypeFact || !_yawDirectionFact) {
        _setUnknownUavType();
        return;
    }
    const int    uavType      = _uavTypeFact->rawValue().toInt();
    const double yawDirection = _yawDirectionFact->rawValue().toDouble();

    const QMap<QString, AirframeGroupEntry>& groups = AirframeCatalog::instance().entries();
    for (const AirframeGroupEntry& group : groups) {
        for (const AirframeEntry& airframe : group.airframes) {
            if (airframe.id != uavType) {
                continue;
            }
            // The sign of the yaw gain says which way the motors turn; without one the frame is not set up.
            if (!(yawDirection > 0) && !(yawDirection < 0)) {
                _setUnknownUavType();
                return;
            }
            _uavTypeUnknown     = false;
            _uavTypeName        = group.name;
            _uavTypeImageSource = yawDirection > 0 ? group.imageResource : group.subImageResource;
            emit uavTypeInfoChanged();
            return;
        }
    }
    _setUnknownUavType();
}

QString SummaryComponentController::batteryTypeText(double voltage)
{
    for (BatteryChemistryTable table : batteryChemistryTables()) {
        const BatteryChemistry oneCell = table(1);
        const double cells   = voltage / oneCell.standardVoltage;
        const double nearest = std::round(cells);
        // A pack has at least one cell: zero (an unset parameter) is no fit.
        if (nearest >= 1 && std::fabs(cells - nearest) < cellFitTolerance) {
            return oneCell.name + QLatin1Char(' ') + QString::number(nearest) + QLatin1Char('S');
        }
    }
    return tr("Customize: ") + QString::number(voltage, 'f', 1) + QLatin1Char('v');
}

void SummaryComponentController::batteryParamUpdated(const QVariant&)
{
    if (!_batteryVoltageFact) {
        return;
    }
    _batTypeStr = batteryTypeText(_batteryVoltageFact->rawValue().toDouble());
    emit batTypeChanged();
}

void SummaryComponentController::mainBatteryValueUpdated(double voltage, double)
{
    _mainBatVolt = voltage;
    emit mainBatteryValueChanged();
}

//-----------------------------------------------------------------------------
// Inertial sensors and compasses

QList<bool> SummaryComponentController::compassPresent() const
{
    QList<bool> list;
    for (const Compass& compass : _compasses) {
        list.append(compass.present);
    }
    return list;
}

QList<bool> SummaryComponentController::compassAvalable() const
{
    QList<bool> list;
    for (const Compass& compass : _compasses) {
        list.append(compass.available);
    }
    return list;
}

QList<bool> SummaryComponentController::compassMagNormal() const
{
    QList<bool> list;
    for (const Compass& compass : _compasses) {
        list.append(compass.magNormal);
    }
    return list;
}

QList<double> SummaryComponentController::compassDir() const
{
    QList<double> list;
    for (const Compass& compass : _compasses) {
        list.append(compass.direction);
    }
    return list;
}

QList<double> SummaryComponentController::compassMag() const
{
    QList<double> list;
    for (const Compass& compass : _compasses) {
        list.append(compass.magnitude);
    }
    return list;
}

double SummaryComponentController::headingSpread(const QList<double>& directions)
{
    if (directions.size() < 2) {
        return 0;
    }
    double relative = 0;
    double highest  = 0;
    double lowest   = 0;
    for (int i = 1; i < directions.size(); i++) {
        double step = directions[i] - directions[i - 1];
        if (step > 180) {
            step -= 360;
        } else if (step < -180) {
            step += 360;
        }
        relative += step;
        highest = std::max(highest, relative);
        lowest  = std::min(lowest, relative);
    }
    return highest - lowest;
}

void SummaryComponentController::imuFlagsUpdated(uint32_t imuCflags, uint32_t imuAflags)
{
    const auto count = [](const auto& sensors, int& present, int& available) {
        present   = 0;
        available = 0;
        for (const auto& sensor : sensors) {
            present   += sensor.present ? 1 : 0;
            available += sensor.available ? 1 : 0;
        }
    };
    const auto update = [imuCflags, imuAflags](ImuSensor& sensor, int bitIndex) {
        sensor.present   = bit(imuCflags, bitIndex);
        sensor.available = sensor.present && bit(imuAflags, bitIndex);
    };

    for (int i = 0; i < compassCount; i++) {
        update(_accelerometers[i], accelerometerBit0 + i);
        update(_gyroscopes[i], gyroscopeBit0 + i);
        update(_compasses[i], compassBit0 + i);
        if (!_compasses[i].present) {
            _compasses[i].magnitude = -1.0;
        }
    }
    _attAbnormal     = bit(imuAflags, attAbnormalBit);
    _headingAbnormal = bit(imuAflags, headingAbnormalBit);
    _altAbnormal     = bit(imuAflags, altAbnormalBit);
    _posAbnormal     = bit(imuAflags, posAbnormalBit);

    count(_accelerometers, _presentAccelerometerCount, _availableAccelerometerCount);
    count(_gyroscopes, _presentGyroscopeCount, _availableGyroscopeCount);
    count(_compasses, _presentCompassCount, _availableCompassCount);

    QList<double> normalDirections;
    for (const Compass& compass : _compasses) {
        if (compass.present && compass.available && compass.magNormal) {
            normalDirections.append(compass.direction);
        }
    }
    _normalCompassCount = normalDirections.size();
    _headingMM          = headingSpread(normalDirections);

    emit imuDataChanged();
}

void SummaryComponentController::_compassMessage(int compassIndex, const mavlink_message_t& message)
{
    Compass& compass = _compasses[compassIndex];
    if (compass.present && _vehicle) {
        // A short payload reads as zeros in its missing tail.
        uint8_t payload[magPayloadSize] = {};
        std::memcpy(payload, _MAV_PAYLOAD(&message), std::min<size_t>(message.len, sizeof(payload)));
        const double m[3] = {
            static_cast<double>(qFromLittleEndian<int16_t>(payload + magOffset)),
            static_cast<double>(qFromLittleEndian<int16_t>(payload + magOffset + 2)),
            static_cast<double>(qFromLittleEndian<int16_t>(payload + magOffset + 4)),
        };

        // Rotate the field into the earth frame with the attitude: vector part q, scalar part w.
        const float* quaternion = _vehicle->attitudeQuaternion();
        const double q[3] = { quaternion[0], quaternion[1], quaternion[2] };
        const double w    = quaternion[3];
        const auto cross = [](const double a[3], const double b[3], double out[3]) {
            out[0] = a[1] * b[2] - a[2] * b[1];
            out[1] = a[2] * b[0] - a[0] * b[2];
            out[2] = a[0] * b[1] - a[1] * b[0];
        };
        double t[3];
        cross(q, m, t);
        for (double& value : t) {
            value *= 2;
        }
        double qt[3];
        cross(q, t, qt);
        double rotated[3];
        for (int i = 0; i < 3; i++) {
            rotated[i] = m[i] + w * t[i] + qt[i];
        }

        const double heading = _vehicle->heading() ? _vehicle->heading()->rawValue().toDouble() : 0;
        compass.direction = wrapDegrees(heading - std::atan2(rotated[0], rotated[1]) * radToDeg);
        compass.magnitude = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
        compass.magNormal = compass.magnitude > magNormalMin && compass.magnitude < magNormalMax;
    }
    emit imuDataChanged();
}

void SummaryComponentController::mavlinkScaledImu1(const mavlink_message_t& message)
{
    _compassMessage(0, message);
}

void SummaryComponentController::mavlinkScaledImu2(const mavlink_message_t& message)
{
    _compassMessage(1, message);
}

void SummaryComponentController::mavlinkScaledImu3(const mavlink_message_t& message)
{
    _compassMessage(2, message);
}

//-----------------------------------------------------------------------------
// Radio

void SummaryComponentController::_rcChannelsChanged(int channelCount, int[])
{
    _rcRawChanCount = channelCount;
    emit rawRcChanCountChanged();
}

void SummaryComponentController::_rcChannelScaledChanged(int channelCount, double values[])
{
    _calibratedChanCount = channelCount;
    emit calibratedChanCountChanged();

    using Signal = void (SummaryComponentController::*)(double);
    static const Signal signalOf[FunctionCount] = {
        &SummaryComponentController::throttleChannelRCValueChanged,
        &SummaryComponentController::yawChannelRCValueChanged,
        &SummaryComponentController::pitchChannelRCValueChanged,
        &SummaryComponentController::rollChannelRCValueChanged,
        &SummaryComponentController::button1ChannelRCValueChanged,
        &SummaryComponentController::button2ChannelRCValueChanged,
        &SummaryComponentController::button3ChannelRCValueChanged,
        &SummaryComponentController::button4ChannelRCValueChanged,
    };
    const int used = std::min(channelCount, scaledChannels);
    for (int i = 0; i < used; i++) {
        _functionValues[i] = values[i];
        emit (this->*signalOf[i])(values[i]);
    }
}

//-----------------------------------------------------------------------------
// Position sensors

void SummaryComponentController::setCurrentPosSensor(int index)
{
    if (index < -1 || index >= PosSensorType::slotCount) {
        qCWarning(SummaryComponentControllerLog) << "no position sensor slot" << index;
        return;
    }
    _currentPosSensor = index;
    emit currentPosSensorChanged();
}

void SummaryComponentController::_sendPosSensorCommand(float index, float kind, float follow)
{
    Vehicle* vehicle = _vehicleForStop;
    if (vehicle) {
        // Shared with the vehicle-setting pages, which ask the same sensors.
        PosSensorCommandSender::forVehicle(vehicle)->send(static_cast<int>(index), kind, follow);
    }
}

void SummaryComponentController::_requestPosSensor(int index, float kind, float follow)
{
    if (_posSensorRequestLimiters[index].hit()) {
        _sendPosSensorCommand(index, kind, follow);
    }
}

void SummaryComponentController::posFlagsUpdated(uint32_t posCflags, uint32_t posAflags)
{
    _globalSensorAvailable = false;
    bool currentLost = false;

    for (PosSensorType* sensor : qAsConst(_posSensorObjects)) {
        const int  i       = sensor->index();
        const bool present = bit(posCflags, i);
        sensor->setFlags(present, bit(posAflags, i));
        if (present) {
            if (!sensor->infoGotten()) {
                _requestPosSensor(i, describeOnce, 0);
            } else if (i == _currentPosSensor) {
                _requestPosSensor(i, describeDetailed, followSensor);
            }
            // Only a description tells the kind: an undescribed slot's type is a placeholder.
            if (sensor->available() && sensor->infoGotten() && sensor->posType() == PosSensorType::posTypeGlobal) {
                _globalSensorAvailable = true;
            }
        } else if (i == _currentPosSensor) {
            currentLost = true;
        }
    }

    if (_currentPosSensor >= 0 && !currentLost) {
        return;
    }
    int lowestPresent = -1;
    for (PosSensorType* sensor : qAsConst(_posSensorObjects)) {
        if (sensor->present()) {
            lowestPresent = sensor->index();
            break;
        }
    }
    setCurrentPosSensor(lowestPresent);
}

void SummaryComponentController::mavlinkMorvikPosSensorInfo(const mavlink_morvikpossensor_info_t& info)
{
    if (info.index >= PosSensorType::slotCount) {
        qCDebug(SummaryComponentControllerLog) << "ignoring position sensor index" << info.index;
        return;
    }
    _posSensorObjects[info.index]->describe(info);
}
