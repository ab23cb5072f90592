/*
 * Declares a fact group that gives QML one distance fact per sensor direction, plus range facts.
 * The Fact pointers are set once in the constructor and stay the same, while incoming messages
 * change only the values inside them.
 */
#pragma once

#include "FactGroup.h"

class Fact;

// The latest reading of each distance sensor by the direction it faces
// ("distanceSensor"), in metres, with the sensors' maximum range.
// GUI thread only.
class VehicleDistanceSensorFactGroup : public FactGroup
{
    Q_OBJECT
    Q_PROPERTY(Fact* rotationNone     READ rotationNone     CONSTANT)
    Q_PROPERTY(Fact* rotationYaw45    READ rotationYaw45    CONSTANT)
    Q_PROPERTY(Fact* rotationYaw90    READ rotationYaw90    CONSTANT)
    Q_PROPERTY(Fact* rotationYaw135   READ rotationYaw135   CONSTANT)
    Q_PROPERTY(Fact* rotationYaw180   READ rotationYaw180   CONSTANT)
    Q_PROPERTY(Fact* rotationYaw225   READ rotationYaw225   CONSTANT)
    Q_PROPERTY(Fact* rotationYaw270   READ rotationYaw270   CONSTANT)
    Q_PROPERTY(Fact* rotationYaw315   READ rotationYaw315   CONSTANT)
    Q_PROPERTY(Fact* rotationPitch90  READ rotationPitch90  CONSTANT)
    Q_PROPERTY(Fact* rotationPitch270 READ rotationPitch270 CONSTANT)
    Q_PROPERTY(Fact* minDistance      READ minDistance      CONSTANT)
    Q_PROPERTY(Fact* maxDistance      READ maxDistance      CONSTANT)

public:
    // Creates the facts as QObject children of the group, so they live exactly as long as it does
    // and callers must not delete them.
    explicit VehicleDistanceSensorFactGroup(QObject* parent = nullptr);

    // The properties can be CONSTANT because the pointer never changes after construction;
    // bindings follow the Fact's own value instead.
    Fact* rotationNone()     { return _rotationNoneFact; }
    Fact* rotationYaw45()    { return _rotationYaw45Fact; }
    Fact* rotationYaw90()    { return _rotationYaw90Fact; }
    Fact* rotationYaw135()   { return _rotationYaw135Fact; }
    Fact* rotationYaw180()   { return _rotationYaw180Fact; }
    Fact* rotationYaw225()   { return _rotationYaw225Fact; }
    Fact* rotationYaw270()   { return _rotationYaw270Fact; }
    Fact* rotationYaw315()   { return _rotationYaw315Fact; }
    Fact* rotationPitch90()  { return _rotationPitch90Fact; }
    Fact* rotationPitch270() { return _rotationPitch270Fact; }
    Fact* minDistance()      { return _minDistanceFact; }   // never reported
    Fact* maxDistance()      { return _maxDistanceFact; }   // of the last sensor heard

    // DISTANCE_SENSOR; a sensor facing another direction only updates maxDistance.
    void handleMessage(Vehicle* vehicle, const mavlink_message_t& message) override;

private:
    // Maps a sensor orientation to its fact: 0..7 are yaw steps, 24 and 25 the two pitch
    // directions, anything else gives null.
    Fact* _factForOrientation(uint8_t orientation);

    // Yaw facts in 45 degree steps; _factForOrientation() lists them in this order and indexes by
    // orientation.
    Fact* _rotationNoneFact     = nullptr;
    Fact* _rotationYaw45Fact    = nullptr;
    Fact* _rotationYaw90Fact    = nullptr;
    Fact* _rotationYaw135Fact   = nullptr;
    Fact* _rotationYaw180Fact   = nullptr;
    Fact* _rotationYaw225Fact   = nullptr;
    Fact* _rotationYaw270Fact   = nullptr;
    Fact* _rotationYaw315Fact   = nullptr;
    // The pitch facts are matched by value, as their orientations do not follow on from the yaw
    // range.
    Fact* _rotationPitch90Fact  = nullptr;
    Fact* _rotationPitch270Fact = nullptr;
    Fact* _minDistanceFact      = nullptr;
    Fact* _maxDistanceFact      = nullptr;
};
