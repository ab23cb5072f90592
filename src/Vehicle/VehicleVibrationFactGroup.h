/*
 * Declares a fact group that publishes six readings as constant Qt properties. The pointers are
 * fixed once the constructor has run; handleMessage() changes only the values behind them, so a
 * display has to follow the facts rather than the properties.
 */
#pragma once

#include "FactGroup.h"

class Fact;

// The vehicle's vibration levels per axis and its accelerometer clipping
// counts ("vibration"), as VIBRATION reports them.
// GUI thread only.
class VehicleVibrationFactGroup : public FactGroup
{
    Q_OBJECT
    Q_PROPERTY(Fact* xAxis      READ xAxis      CONSTANT)
    Q_PROPERTY(Fact* yAxis      READ yAxis      CONSTANT)
    Q_PROPERTY(Fact* zAxis      READ zAxis      CONSTANT)
    Q_PROPERTY(Fact* clipCount1 READ clipCount1 CONSTANT)
    Q_PROPERTY(Fact* clipCount2 READ clipCount2 CONSTANT)
    Q_PROPERTY(Fact* clipCount3 READ clipCount3 CONSTANT)

public:
    explicit VehicleVibrationFactGroup(QObject* parent = nullptr);

    Fact* xAxis()      { return _xAxisFact; }
    Fact* yAxis()      { return _yAxisFact; }
    Fact* zAxis()      { return _zAxisFact; }
    Fact* clipCount1() { return _clipCount1Fact; }
    Fact* clipCount2() { return _clipCount2Fact; }
    Fact* clipCount3() { return _clipCount3Fact; }

    // Acts on VIBRATION only; each such message replaces all six values.
    void handleMessage(Vehicle* vehicle, const mavlink_message_t& message) override;

private:
    // The facts are created in the constructor with this group as parent, so they are not deleted
    // by hand.
    Fact* _xAxisFact      = nullptr;
    Fact* _yAxisFact      = nullptr;
    Fact* _zAxisFact      = nullptr;
    Fact* _clipCount1Fact = nullptr;
    Fact* _clipCount2Fact = nullptr;
    Fact* _clipCount3Fact = nullptr;
};
