/*
 * Shows the attitude and body rates of ATTITUDE_TARGET as six facts. The constructor creates them,
 * registers them under their names and marks them as not available. From then on handleMessage
 * overwrites all six from each ATTITUDE_TARGET and marks the group's telemetry as available; other
 * messages leave the values untouched.
 */
#include "VehicleSetpointFactGroup.h"
#include "Fact.h"
#include "VehicleFactGroupSupport.h"

#include "MavlinkCodec.h"
#include "mavlink_msg_attitude_target.h"

#include <cmath>

namespace {

constexpr int   setpointUpdateRateMsecs = 1000;
constexpr float setpointDegreesPerRadian        = 57.29578f;

} // namespace

VehicleSetpointFactGroup::VehicleSetpointFactGroup(QObject* parent)
    : FactGroup(setpointUpdateRateMsecs, vehicleFactMetaDataFile("SetpointFact.json"), parent)
    , _rollFact      (new Fact(0, QStringLiteral("roll"),      FactMetaData::valueTypeDouble, this))
    , _pitchFact     (new Fact(0, QStringLiteral("pitch"),     FactMetaData::valueTypeDouble, this))
    , _yawFact       (new Fact(0, QStringLiteral("yaw"),       FactMetaData::valueTypeDouble, this))
    , _rollRateFact  (new Fact(0, QStringLiteral("rollRate"),  FactMetaData::valueTypeDouble, this))
    , _pitchRateFact (new Fact(0, QStringLiteral("pitchRate"), FactMetaData::valueTypeDouble, this))
    , _yawRateFact   (new Fact(0, QStringLiteral("yawRate"),   FactMetaData::valueTypeDouble, this))
{
    // Each fact is created with no value of its own, so it is set to not available here; otherwise
    // a page could take an unreported setpoint for a real one.
    for (Fact* fact : { _rollFact, _pitchFact, _yawFact, _rollRateFact, _pitchRateFact, _yawRateFact }) {
        _addFact(fact, fact->name());
        fact->setRawValue(notAvailable());
    }
}

void VehicleSetpointFactGroup::handleMessage(Vehicle* vehicle, const mavlink_message_t& message)
{
    Q_UNUSED(vehicle)

    if (message.msgid != MAVLINK_MSG_ID_ATTITUDE_TARGET) {
        return;
    }

    mavlink_attitude_target_t target;
    mavlink_msg_attitude_target_decode(&message, &target);

    // The facts are in degrees, like the vehicle's own attitude.
    const EulerAngles euler = quaternionToEuler(target.q);
    // MAVLink carries radians: a roll of 0.5 rad becomes about 28.65 degrees.
    _rollFact->setRawValue(double(euler.roll * setpointDegreesPerRadian));
    _pitchFact->setRawValue(double(euler.pitch * setpointDegreesPerRadian));
    _yawFact->setRawValue(double(euler.yaw * setpointDegreesPerRadian));
    // The rates are taken from the message as they are, about the body axes, not derived from the
    // quaternion; 0.1 rad/s becomes about 5.73 degrees per second.
    _rollRateFact->setRawValue(double(target.body_roll_rate * setpointDegreesPerRadian));
    _pitchRateFact->setRawValue(double(target.body_pitch_rate * setpointDegreesPerRadian));
    _yawRateFact->setRawValue(double(target.body_yaw_rate * setpointDegreesPerRadian));
    _setTelemetryAvailable(true);
}
