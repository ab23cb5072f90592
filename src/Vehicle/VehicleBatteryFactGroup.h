#pragma once

#include "FactGroup.h"

#include <cstdint>

class Fact;

// One battery of a vehicle, identified by its MAVLink battery id. The vehicle
// creates the groups on demand, keeps them in its `batteries` list in the
// order they were created and registers each as "battery<id>" (SYS_STATUS
// reports battery 255).
// GUI thread only.
class VehicleBatteryFactGroup : public FactGroup
{
    Q_OBJECT
    Q_PROPERTY(Fact* id      READ id      CONSTANT)
    Q_PROPERTY(Fact* voltage READ voltage CONSTANT)
    Q_PROPERTY(Fact* current READ current CONSTANT)

public:
    VehicleBatteryFactGroup(uint8_t batteryId, QObject* parent = nullptr);

    Fact* id()      { return _batteryIdFact; }
    Fact* voltage() { return _voltageFact; }    // V, NaN when unknown
    Fact* current() { return _currentFact; }    // A, NaN when unknown

    uint8_t batteryId() const { return _batteryId; }

    // The vehicle's group for batteryId, created, inserted in id order and
    // registered when missing.
    static VehicleBatteryFactGroup* _findOrAddBatteryGroupById(Vehicle* vehicle, uint8_t batteryId);

    // The battery id a message reports on (SYS_STATUS 255, BATTERY_STATUS its
    // id, HIGH_LATENCY and HIGH_LATENCY2 0), or -1 for any other message.
    static int batteryIdForMessage(const mavlink_message_t& message);

    // SYS_STATUS and BATTERY_STATUS of this group's battery.
    void handleMessage(Vehicle* vehicle, const mavlink_message_t& message) override;

    // SYS_STATUS voltage_battery in volts: 65535 unknown, above 5000
    // millivolts, 1 to 5000 tenths of a volt.
    static double sysStatusVoltage(uint16_t voltageBattery);

private:
    void _handleSysStatus(const mavlink_message_t& message);
    void _handleBatteryStatus(const mavlink_message_t& message);

    const uint8_t _batteryId;

    Fact* _batteryIdFact = nullptr;
    Fact* _voltageFact   = nullptr;
    Fact* _currentFact   = nullptr;
};
