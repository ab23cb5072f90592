#include "VehicleBatteryFactGroup.h"
#include "Fact.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "VehicleResources.h"

#include "MavlinkCodec.h"
#include "mavlink_msg_battery_status.h"
#include "mavlink_msg_high_latency.h"
#include "mavlink_msg_high_latency2.h"
#include "mavlink_msg_sys_status.h"

#include <limits>

namespace {

constexpr int      batteryUpdateRateMsecs = 1000;
constexpr uint8_t  sysStatusBatteryId     = 255;
constexpr uint16_t unknownUint16          = 0xFFFF;
constexpr int16_t  unknownCurrent         = -1;

QString metaDataFile()
{
    initVehicleResources();
    return QStringLiteral(":/json/Vehicle/BatteryFact.json");
}

double nan()
{
    return std::numeric_limits<double>::quiet_NaN();
}

double currentAmps(int16_t centiAmps)
{
    return centiAmps == unknownCurrent ? nan() : centiAmps / 100.0;
}

} // namespace

VehicleBatteryFactGroup::VehicleBatteryFactGroup(uint8_t batteryId, QObject* parent)
    : FactGroup(batteryUpdateRateMsecs, metaDataFile(), parent)
    , _batteryId(batteryId)
    , _batteryIdFact (new Fact(0, QStringLiteral("id"),      FactMetaData::valueTypeUint8,  this))
    , _voltageFact   (new Fact(0, QStringLiteral("voltage"), FactMetaData::valueTypeDouble, this))
    , _currentFact   (new Fact(0, QStringLiteral("current"), FactMetaData::valueTypeDouble, this))
{
    _addFact(_batteryIdFact, QStringLiteral("id"));
    _addFact(_voltageFact,   QStringLiteral("voltage"));
    _addFact(_currentFact,   QStringLiteral("current"));

    _batteryIdFact->setRawValue(uint(batteryId));
    _voltageFact->setRawValue(nan());
    _currentFact->setRawValue(nan());
}

int VehicleBatteryFactGroup::batteryIdForMessage(const mavlink_message_t& message)
{
    switch (message.msgid) {
    case MAVLINK_MSG_ID_SYS_STATUS:
        return sysStatusBatteryId;
    case MAVLINK_MSG_ID_BATTERY_STATUS:
        return mavlink_msg_battery_status_get_id(&message);
    case MAVLINK_MSG_ID_HIGH_LATENCY:
    case MAVLINK_MSG_ID_HIGH_LATENCY2:
        return 0;
    default:
        return -1;
    }
}

VehicleBatteryFactGroup* VehicleBatteryFactGroup::_findOrAddBatteryGroupById(Vehicle* vehicle, uint8_t batteryId)
{
    QmlObjectListModel* batteries = vehicle->batteries();

    for (int index = 0; index < batteries->count(); index++) {
        auto* group = batteries->value<VehicleBatteryFactGroup*>(index);
        if (batteryId == group->id()->rawValue().toInt()) {
            return group;
        }
    }

    // In order of creation: the battery reported first stays first, so that
    // readers of "the" battery do not switch when another one shows up.
    auto* group = new VehicleBatteryFactGroup(batteryId, batteries);
    batteries->append(group);
    vehicle->_addFactGroup(group, QStringLiteral("%1%2").arg(QStringLiteral("battery")).arg(batteryId));
    return group;
}

double VehicleBatteryFactGroup::sysStatusVoltage(uint16_t voltageBattery)
{
    if (voltageBattery == unknownUint16) {
        return nan();
    }
    // Some firmwares report tenths of a volt, others millivolts; the products
    // are formed in single precision like the firmware's own figures.
    if (voltageBattery > 5000) {
        return static_cast<double>(static_cast<float>(voltageBattery) * 0.001f);
    }
    return static_cast<double>(static_cast<float>(voltageBattery) * 0.1f);
}

void VehicleBatteryFactGroup::handleMessage(Vehicle* vehicle, const mavlink_message_t& message)
{
    Q_UNUSED(vehicle)

    // Every battery group sees every message; only the one the message
    // names takes it.
    if (batteryIdForMessage(message) != _batteryId) {
        return;
    }

    switch (message.msgid) {
    case MAVLINK_MSG_ID_SYS_STATUS:
        _handleSysStatus(message);
        break;
    case MAVLINK_MSG_ID_BATTERY_STATUS:
        _handleBatteryStatus(message);
        break;
    case MAVLINK_MSG_ID_HIGH_LATENCY:
    case MAVLINK_MSG_ID_HIGH_LATENCY2:
        // These carry only the remaining charge, which this group does not hold yet.
        _setTelemetryAvailable(true);
        break;
    default:
        break;
    }
}

void VehicleBatteryFactGroup::_handleSysStatus(const mavlink_message_t& message)
{
    mavlink_sys_status_t sysStatus;
    mavlink_msg_sys_status_decode(&message, &sysStatus);

    _voltageFact->setRawValue(sysStatusVoltage(sysStatus.voltage_battery));
    _currentFact->setRawValue(currentAmps(sysStatus.current_battery));
    _setTelemetryAvailable(true);
}

void VehicleBatteryFactGroup::_handleBatteryStatus(const mavlink_message_t& message)
{
    mavlink_battery_status_t batteryStatus;
    mavlink_msg_battery_status_decode(&message, &batteryStatus);

    const uint16_t* cells = batteryStatus.voltages;
    double voltage = nan();
    if (cells[0] != unknownUint16) {
        // Cells in millivolts up to the first unused one (65535).
        uint32_t millivolts = 0;
        for (int i = 0; i < 10 && cells[i] != unknownUint16; i++) {
            millivolts += cells[i];
        }
        voltage = millivolts / 1000.0;

        // A pack that reports its total in the first cell and leaves the
        // second unused may carry the total as 32 bits in cells five and six.
        if (cells[1] == unknownUint16 && !(cells[4] == unknownUint16 && cells[5] == unknownUint16)) {
            const uint32_t total = uint32_t(cells[4]) | (uint32_t(cells[5]) << 16);
            voltage = total / 1000.0;
        }
    }

    _voltageFact->setRawValue(voltage);
    _currentFact->setRawValue(currentAmps(batteryStatus.current_battery));
    _setTelemetryAvailable(true);
}
