#pragma once

#include "FactGroup.h"

class Fact;

// The attitude and body rates the vehicle's controller aims for ("setpoint"),
// in degrees and degrees per second, from ATTITUDE_TARGET. NaN until reported.
// GUI thread only.
class VehicleSetpointFactGroup : public FactGroup
{
    Q_OBJECT
    Q_PROPERTY(Fact* roll      READ roll      CONSTANT)
    Q_PROPERTY(Fact* pitch     READ pitch     CONSTANT)
    Q_PROPERTY(Fact* yaw       READ yaw       CONSTANT)
    Q_PROPERTY(Fact* rollRate  READ rollRate  CONSTANT)
    Q_PROPERTY(Fact* pitchRate READ pitchRate CONSTANT)
    Q_PROPERTY(Fact* yawRate   READ yawRate   CONSTANT)

public:
    explicit VehicleSetpointFactGroup(QObject* parent = nullptr);

    Fact* roll()      { return _rollFact; }
    Fact* pitch()     { return _pitchFact; }
    Fact* yaw()       { return _yawFact; }
    Fact* rollRate()  { return _rollRateFact; }
    Fact* pitchRate() { return _pitchRateFact; }
    Fact* yawRate()   { return _yawRateFact; }

    void handleMessage(Vehicle* vehicle, const mavlink_message_t& message) override;

private:
    Fact* _rollFact      = nullptr;
    Fact* _pitchFact     = nullptr;
    Fact* _yawFact       = nullptr;
    Fact* _rollRateFact  = nullptr;
    Fact* _pitchRateFact = nullptr;
    Fact* _yawRateFact   = nullptr;
};
