#pragma once

#include "FactGroup.h"

class Fact;

// Up to three temperatures of the vehicle's pressure sensors ("temperature"),
// in degrees Celsius; the first also takes the air temperature of the
// high-latency messages. NaN until reported.
// GUI thread only.
class VehicleTemperatureFactGroup : public FactGroup
{
    Q_OBJECT
    Q_PROPERTY(Fact* temperature1 READ temperature1 CONSTANT)
    Q_PROPERTY(Fact* temperature2 READ temperature2 CONSTANT)
    Q_PROPERTY(Fact* temperature3 READ temperature3 CONSTANT)

public:
    explicit VehicleTemperatureFactGroup(QObject* parent = nullptr);

    Fact* temperature1() { return _temperature1Fact; }
    Fact* temperature2() { return _temperature2Fact; }
    Fact* temperature3() { return _temperature3Fact; }

    // SCALED_PRESSURE, SCALED_PRESSURE2, SCALED_PRESSURE3, HIGH_LATENCY, HIGH_LATENCY2.
    void handleMessage(Vehicle* vehicle, const mavlink_message_t& message) override;

private:
    void _setTemperature(Fact* fact, double celsius);

    Fact* _temperature1Fact = nullptr;
    Fact* _temperature2Fact = nullptr;
    Fact* _temperature3Fact = nullptr;
};
