#pragma once

#include "FactGroup.h"

#include <QVariant>

#include <cstdint>

class Fact;

// One battery of a vehicle, identified by its MAVLink battery id. The vehicle
// creates the groups on demand, keeps them in its `batteries` list sorted by
// id and registers each as "battery<id>" (SYS_STATUS reports battery 255,
// the high-latency messages battery 0).
// GUI thread only.
class VehicleBatteryFactGroup : public FactGroup
{
    Q_OBJECT
    Q_PROPERTY(Fact* id               READ id               CONSTANT)
    Q_PROPERTY(Fact* function         READ function         CONSTANT)
    Q_PROPERTY(Fact* type             READ type             CONSTANT)
    Q_PROPERTY(Fact* voltage          READ voltage          CONSTANT)
    Q_PROPERTY(Fact* current          READ current          CONSTANT)
    Q_PROPERTY(Fact* mahConsumed      READ mahConsumed      CONSTANT)
    Q_PROPERTY(Fact* temperature      READ temperature      CONSTANT)
    Q_PROPERTY(Fact* percentRemaining READ percentRemaining CONSTANT)
    Q_PROPERTY(Fact* timeRemaining    READ timeRemaining    CONSTANT)
    Q_PROPERTY(Fact* timeRemainingStr READ timeRemainingStr CONSTANT)
    Q_PROPERTY(Fact* chargeState      READ chargeState      CONSTANT)
    Q_PROPERTY(Fact* instantPower     READ instantPower     CONSTANT)
    Q_PROPERTY(Fact* totalCapacity    READ totalCapacity    CONSTANT)
    Q_PROPERTY(Fact* cycleCount       READ cycleCount       CONSTANT)

public:
    VehicleBatteryFactGroup(uint8_t batteryId, QObject* parent = nullptr);

    // Values the vehicle does not report are NaN.
    Fact* id()               { return _batteryIdFact; }
    Fact* function()         { return _batteryFunctionFact; }  // MAV_BATTERY_FUNCTION
    Fact* type()             { return _batteryTypeFact; }      // MAV_BATTERY_TYPE
    Fact* voltage()          { return _voltageFact; }          // V
    Fact* current()          { return _currentFact; }          // A
    Fact* mahConsumed()      { return _mahConsumedFact; }
    Fact* temperature()      { return _temperatureFact; }      // degrees C
    Fact* percentRemaining() { return _percentRemainingFact; }
    Fact* timeRemaining()    { return _timeRemainingFact; }    // s
    Fact* timeRemainingStr() { return _timeRemainingStrFact; } // "01H:02M:05S", "--:--:--" unknown
    Fact* chargeState()      { return _chargeStateFact; }      // MAV_BATTERY_CHARGE_STATE
    Fact* instantPower()     { return _instantPowerFact; }     // W
    Fact* totalCapacity()    { return _totalCapacityFact; }    // mAh, packs reporting a total voltage only
    Fact* cycleCount()       { return _cycleCountFact; }       // packs reporting a total voltage only

    uint8_t batteryId() const { return _batteryId; }

    // The vehicle's group for batteryId, created, inserted in id order and
    // registered when missing.
    static VehicleBatteryFactGroup* _findOrAddBatteryGroupById(Vehicle* vehicle, uint8_t batteryId);

    // The battery id a message reports on (SYS_STATUS 255, BATTERY_STATUS its
    // id, HIGH_LATENCY and HIGH_LATENCY2 0), or -1 for any other message.
    static int batteryIdForMessage(const mavlink_message_t& message);

    // SYS_STATUS, BATTERY_STATUS, HIGH_LATENCY and HIGH_LATENCY2 of this
    // group's battery.
    void handleMessage(Vehicle* vehicle, const mavlink_message_t& message) override;

    // SYS_STATUS voltage_battery in volts: 65535 unknown, above 5000
    // millivolts, 1 to 5000 tenths of a volt.
    static double sysStatusVoltage(uint16_t voltageBattery);

    // Seconds as "%02dH:%02dM:%02dS"; "--:--:--" for NaN.
    static QString timeRemainingText(double seconds);

private slots:
    void _timeRemainingChanged(QVariant value);

private:
    void _handleSysStatus(const mavlink_message_t& message);
    void _handleBatteryStatus(const mavlink_message_t& message);
    void _setVoltageAndCurrent(double voltage, double current);

    const uint8_t _batteryId;

    Fact* _batteryIdFact        = nullptr;
    Fact* _batteryFunctionFact  = nullptr;
    Fact* _batteryTypeFact      = nullptr;
    Fact* _voltageFact          = nullptr;
    Fact* _currentFact          = nullptr;
    Fact* _mahConsumedFact      = nullptr;
    Fact* _temperatureFact      = nullptr;
    Fact* _percentRemainingFact = nullptr;
    Fact* _timeRemainingFact    = nullptr;
    Fact* _timeRemainingStrFact = nullptr;
    Fact* _chargeStateFact      = nullptr;
    Fact* _instantPowerFact     = nullptr;
    Fact* _totalCapacityFact    = nullptr;
    Fact* _cycleCountFact       = nullptr;
};
