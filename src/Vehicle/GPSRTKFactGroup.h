/*
 * Exposes nine facts to QML as constant pointers through read-only properties. The pointers are
 * set once in the constructor, while the values inside the facts change, so bindings should follow
 * a fact's value and not the property itself.
 */
#pragma once

#include "FactGroup.h"

#include "Fact.h"

// The RTK base station's survey-in state, shown by the GPS RTK indicator. The
// application owns one and writes it from the GPS manager's signals.
class GPSRTKFactGroup : public FactGroup
{
    Q_OBJECT
    Q_PROPERTY(Fact* connected        READ connected        CONSTANT)
    Q_PROPERTY(Fact* currentDuration  READ currentDuration  CONSTANT)
    Q_PROPERTY(Fact* currentAccuracy  READ currentAccuracy  CONSTANT)
    Q_PROPERTY(Fact* currentLatitude  READ currentLatitude  CONSTANT)
    Q_PROPERTY(Fact* currentLongitude READ currentLongitude CONSTANT)
    Q_PROPERTY(Fact* currentAltitude  READ currentAltitude  CONSTANT)
    Q_PROPERTY(Fact* valid            READ valid            CONSTANT)
    Q_PROPERTY(Fact* active           READ active           CONSTANT)
    Q_PROPERTY(Fact* numSatellites    READ numSatellites    CONSTANT)

public:
    // Creates and registers the facts, so every getter returns a usable pointer once construction
    // is done.
    explicit GPSRTKFactGroup(QObject* parent = nullptr);

    // The getters hand out the fact itself, not a copy of its value, so C++ callers write new
    // values through the same pointer that QML reads.
    Fact* connected()        { return _connectedFact; }
    Fact* currentDuration()  { return _currentDurationFact; }   // s
    Fact* currentAccuracy()  { return _currentAccuracyFact; }   // m
    Fact* currentLatitude()  { return _currentLatitudeFact; }
    Fact* currentLongitude() { return _currentLongitudeFact; }
    Fact* currentAltitude()  { return _currentAltitudeFact; }
    Fact* valid()            { return _validFact; }
    Fact* active()           { return _activeFact; }
    Fact* numSatellites()    { return _numSatellitesFact; }

private:
    // The null defaults are replaced in the constructor's initializer list, and no code in this
    // class reassigns the pointers, which the CONSTANT properties rely on.
    Fact* _connectedFact        = nullptr;
    Fact* _currentDurationFact  = nullptr;
    Fact* _currentAccuracyFact  = nullptr;
    Fact* _currentLatitudeFact  = nullptr;
    Fact* _currentLongitudeFact = nullptr;
    Fact* _currentAltitudeFact  = nullptr;
    Fact* _validFact            = nullptr;
    Fact* _activeFact           = nullptr;
    Fact* _numSatellitesFact    = nullptr;
};
