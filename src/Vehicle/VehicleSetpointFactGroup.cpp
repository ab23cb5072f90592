#include "VehicleSetpointFactGroup.h"
#include "Fact.h"
#include "VehicleFactGroupSupport.h"

#include "MavlinkCodec.h"
#include "mavlink_msg_attitude_target.h"

#include <cmath>

namespace {

constexpr int   setpointUpdateRateMsecs = 1000;
constexpr float degreesPerRadian        = 57.29578f;

struct Euler {
    float roll;
    float pitch;
    float yaw;
};

// Quaternion (w, x, y, z) to Euler angles in radians through the direction
// cosine matrix, as MAVLink defines the conversion.
Euler quaternionToEuler(const float q[4])
{
    const float a = q[0], b = q[1], c = q[2], d = q[3];
    const float aSq = a * a, bSq = b * b, cSq = c * c, dSq = d * d;
    const float dcm00 = aSq + bSq - cSq - dSq;
    const float dcm10 = 2.0f * (b * c + a * d);
    const float dcm20 = 2.0f * (b * d - a * c);
    const float dcm21 = 2.0f * (a * b + c * d);
    const float dcm22 = aSq - bSq - cSq + dSq;

    Euler euler;
    euler.roll  = std::atan2(dcm21, dcm22);
    // Rounding can push |dcm20| just past 1; clamp so the pitch stays defined.
    euler.pitch = std::asin(-std::fmax(-1.0f, std::fmin(1.0f, dcm20)));
    euler.yaw   = std::atan2(dcm10, dcm00);
    return euler;
}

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
    const Euler euler = quaternionToEuler(target.q);
    _rollFact->setRawValue(double(euler.roll * degreesPerRadian));
    _pitchFact->setRawValue(double(euler.pitch * degreesPerRadian));
    _yawFact->setRawValue(double(euler.yaw * degreesPerRadian));
    _rollRateFact->setRawValue(double(target.body_roll_rate * degreesPerRadian));
    _pitchRateFact->setRawValue(double(target.body_pitch_rate * degreesPerRadian));
    _yawRateFact->setRawValue(double(target.body_yaw_rate * degreesPerRadian));
    _setTelemetryAvailable(true);
}
