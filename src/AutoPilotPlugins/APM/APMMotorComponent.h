#pragma once

#include "MotorComponent.h"

// The "Motors" page of ArduPilot vehicles: the common motor test, or the
// thruster test of a submarine. ArduPilot names its motors A, B, C... in
// test order, whatever their count.
class APMMotorComponent : public MotorComponent
{
    Q_OBJECT

public:
    APMMotorComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);

    QString name() const override                  { return _name; }
    QUrl    setupSource() const override;
    bool    allowSetupWhileArmed() const override  { return true; }
    bool    allowSetupWhileFlying() const override { return false; }

    // The letter with character code 'A' + index: index 0 is "A", 3 is "D".
    Q_INVOKABLE QString motorIndexToLetter(int index) const override;

private:
    const QString _name;
};
