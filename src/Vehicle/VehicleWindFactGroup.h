#pragma once

#include "FactGroup.h"

class Fact;

// The wind the vehicle estimates ("wind"): direction it blows from, horizontal
// and vertical speed. NaN until reported.
// GUI thread only.
class VehicleWindFactGroup : public FactGroup
{
    Q_OBJECT
    Q_PROPERTY(Fact* direction     READ direction     CONSTANT)
    Q_PROPERTY(Fact* speed         READ speed         CONSTANT)
    Q_PROPERTY(Fact* verticalSpeed READ verticalSpeed CONSTANT)

public:
    explicit VehicleWindFactGroup(QObject* parent = nullptr);

    Fact* direction()     { return _directionFact; }      // deg, 0..360
    Fact* speed()         { return _speedFact; }          // m/s
    Fact* verticalSpeed() { return _verticalSpeedFact; }  // m/s

    // WIND, WIND_COV and HIGH_LATENCY2.
    void handleMessage(Vehicle* vehicle, const mavlink_message_t& message) override;

private:
    void _handleWind(const mavlink_message_t& message);
    void _handleWindCov(const mavlink_message_t& message);
    void _handleHighLatency2(const mavlink_message_t& message);

    Fact* _directionFact     = nullptr;
    Fact* _speedFact         = nullptr;
    Fact* _verticalSpeedFact = nullptr;
};
