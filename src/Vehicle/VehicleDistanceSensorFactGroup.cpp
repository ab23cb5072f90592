/*
 * Turns MAVLink DISTANCE_SENSOR messages into twelve facts: ten directions, a minimum and a
 * maximum range. The constructor creates and registers the facts and marks each one as not
 * available. After that handleMessage() picks a fact through _factForOrientation(), writes the
 * reading to it in metres and leaves the other directions as they were. The maximum range is one
 * fact shared by all sensors, so it is overwritten by whichever sensor reported last.
 */
#include "VehicleDistanceSensorFactGroup.h"
#include "Fact.h"
#include "VehicleFactGroupSupport.h"

#include "MavlinkCodec.h"
#include "mavlink_msg_distance_sensor.h"

namespace {

// Handed to the FactGroup base as its update rate, in milliseconds.
constexpr int distanceSensorUpdateRateMsecs = 1000;

// MAV_SENSOR_ORIENTATION values of the directions shown.
constexpr uint8_t orientationPitch90  = 24;
constexpr uint8_t orientationPitch270 = 25;

} // namespace

VehicleDistanceSensorFactGroup::VehicleDistanceSensorFactGroup(QObject* parent)
    : FactGroup(distanceSensorUpdateRateMsecs, vehicleFactMetaDataFile("DistanceSensorFact.json"), parent)
    , _rotationNoneFact     (new Fact(0, QStringLiteral("rotationNone"),     FactMetaData::valueTypeDouble, this))
    , _rotationYaw45Fact    (new Fact(0, QStringLiteral("rotationYaw45"),    FactMetaData::valueTypeDouble, this))
    , _rotationYaw90Fact    (new Fact(0, QStringLiteral("rotationYaw90"),    FactMetaData::valueTypeDouble, this))
    , _rotationYaw135Fact   (new Fact(0, QStringLiteral("rotationYaw135"),   FactMetaData::valueTypeDouble, this))
    , _rotationYaw180Fact   (new Fact(0, QStringLiteral("rotationYaw180"),   FactMetaData::valueTypeDouble, this))
    , _rotationYaw225Fact   (new Fact(0, QStringLiteral("rotationYaw225"),   FactMetaData::valueTypeDouble, this))
    , _rotationYaw270Fact   (new Fact(0, QStringLiteral("rotationYaw270"),   FactMetaData::valueTypeDouble, this))
    , _rotationYaw315Fact   (new Fact(0, QStringLiteral("rotationYaw315"),   FactMetaData::valueTypeDouble, this))
    , _rotationPitch90Fact  (new Fact(0, QStringLiteral("rotationPitch90"),  FactMetaData::valueTypeDouble, this))
    , _rotationPitch270Fact (new Fact(0, QStringLiteral("rotationPitch270"), FactMetaData::valueTypeDouble, this))
    , _minDistanceFact      (new Fact(0, QStringLiteral("minDistance"),      FactMetaData::valueTypeDouble, this))
    , _maxDistanceFact      (new Fact(0, QStringLiteral("maxDistance"),      FactMetaData::valueTypeDouble, this))
{
    // Each fact is registered under its own name, so the string given in the initializer list is
    // also the lookup key. The start value 0 is replaced at once, because 0 would read as a real
    // distance from a sensor that has not reported yet.
    for (Fact* fact : { _rotationNoneFact, _rotationYaw45Fact, _rotationYaw90Fact, _rotationYaw135Fact,
                        _rotationYaw180Fact, _rotationYaw225Fact, _rotationYaw270Fact, _rotationYaw315Fact,
                        _rotationPitch90Fact, _rotationPitch270Fact, _minDistanceFact, _maxDistanceFact }) {
        _addFact(fact, fact->name());
        fact->setRawValue(notAvailable());
    }
}

// Returns null for an orientation without a fact, so callers must test the result.
Fact* VehicleDistanceSensorFactGroup::_factForOrientation(uint8_t orientation)
{
    // Orientations 0..7 are the yaw steps of 45 degrees.
    Fact* const yawFacts[] = { _rotationNoneFact, _rotationYaw45Fact, _rotationYaw90Fact, _rotationYaw135Fact,
                               _rotationYaw180Fact, _rotationYaw225Fact, _rotationYaw270Fact, _rotationYaw315Fact };
    // The orientation comes straight from the message, so this bound keeps the index inside the
    // eight entries. Orientation 2, for example, selects the 90 degree yaw fact.
    if (orientation < 8) {
        return yawFacts[orientation];
    }
    if (orientation == orientationPitch90) {
        return _rotationPitch90Fact;
    }
    if (orientation == orientationPitch270) {
        return _rotationPitch270Fact;
    }
    return nullptr;
}

void VehicleDistanceSensorFactGroup::handleMessage(Vehicle* vehicle, const mavlink_message_t& message)
{
    Q_UNUSED(vehicle)

    if (message.msgid != MAVLINK_MSG_ID_DISTANCE_SENSOR) {
        return;
    }

    mavlink_distance_sensor_t sensor;
    mavlink_msg_distance_sensor_decode(&message, &sensor);

    // Centimetres to metres.
    if (Fact* fact = _factForOrientation(sensor.orientation)) {
        // The divisor is a double so that the fraction survives: 257 cm becomes 2.57 m, where an
        // integer division would give 2.
        fact->setRawValue(sensor.current_distance / 100.0);
    }
    // Outside the orientation test, so a sensor facing a direction that has no fact still updates
    // the range.
    _maxDistanceFact->setRawValue(sensor.max_distance / 100.0);
    _setTelemetryAvailable(true);
}
