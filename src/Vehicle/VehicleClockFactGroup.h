#pragma once

#include "FactGroup.h"

class Fact;

// The station's own time and date ("clock"), refreshed once per update
// period whether or not the vehicle sends anything; it reads no message.
// GUI thread only.
class VehicleClockFactGroup : public FactGroup
{
    Q_OBJECT
    Q_PROPERTY(Fact* currentTime READ currentTime CONSTANT)
    Q_PROPERTY(Fact* currentDate READ currentDate CONSTANT)

public:
    explicit VehicleClockFactGroup(QObject* parent = nullptr);

    Fact* currentTime() { return _currentTimeFact; }   // hh:mm:ss, local time
    Fact* currentDate() { return _currentDateFact; }   // the locale's short date

protected slots:
    // Sets the texts first so that they are signalled in the same period.
    void _updateAllValues() override;

private:
    Fact* _currentTimeFact = nullptr;
    Fact* _currentDateFact = nullptr;
};
