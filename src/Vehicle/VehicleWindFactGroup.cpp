/*
 * Feeds three wind facts from three kinds of message that describe wind differently.
 * handleMessage() dispatches by message id to a handler that decodes the message, brings direction
 * to degrees and speed to metres per second, writes the facts and marks the group available. The
 * handlers share the facts, so the last message received wins.
 */
#include "VehicleWindFactGroup.h"
#include "Fact.h"
#include "VehicleFactGroupSupport.h"

#include "MavlinkCodec.h"
#include "mavlink_msg_high_latency2.h"
#include "mavlink_msg_wind.h"
#include "mavlink_msg_wind_cov.h"

#include <cmath>

namespace {

constexpr int windUpdateRateMsecs = 1000;

// Directions are shown from 0 to 360 degrees.
double positiveDegrees(double degrees)
{
    // At most one turn is added, which is enough for inputs from -360 up: -90 becomes 270, while 0
    // and 360 stay as they are.
    return degrees < 0 ? degrees + 360.0 : degrees;
}

} // namespace

VehicleWindFactGroup::VehicleWindFactGroup(QObject* parent)
    : FactGroup(windUpdateRateMsecs, vehicleFactMetaDataFile("WindFact.json"), parent)
    , _directionFact     (new Fact(0, QStringLiteral("direction"),     FactMetaData::valueTypeDouble, this))
    , _speedFact         (new Fact(0, QStringLiteral("speed"),         FactMetaData::valueTypeDouble, this))
    , _verticalSpeedFact (new Fact(0, QStringLiteral("verticalSpeed"), FactMetaData::valueTypeDouble, this))
{
    for (Fact* fact : { _directionFact, _speedFact, _verticalSpeedFact }) {
        _addFact(fact, fact->name());
        fact->setRawValue(notAvailable());
    }
}

void VehicleWindFactGroup::handleMessage(Vehicle* vehicle, const mavlink_message_t& message)
{
    Q_UNUSED(vehicle)

    // HIGH_LATENCY carries no wind (only airspeed), so it is not read here.
    switch (message.msgid) {
    case MAVLINK_MSG_ID_WIND:
        _handleWind(message);
        break;
    case MAVLINK_MSG_ID_WIND_COV:
        _handleWindCov(message);
        break;
    case MAVLINK_MSG_ID_HIGH_LATENCY2:
        _handleHighLatency2(message);
        break;
    default:
        break;
    }
}

void VehicleWindFactGroup::_handleWind(const mavlink_message_t& message)
{
    mavlink_wind_t wind;
    mavlink_msg_wind_decode(&message, &wind);

    _directionFact->setRawValue(positiveDegrees(wind.direction));
    _speedFact->setRawValue(double(wind.speed));
    _verticalSpeedFact->setRawValue(double(wind.speed_z));
    _setTelemetryAvailable(true);
}

void VehicleWindFactGroup::_handleWindCov(const mavlink_message_t& message)
{
    mavlink_wind_cov_t wind;
    mavlink_msg_wind_cov_decode(&message, &wind);

    // atan2 keeps the quadrant and copes with a wind_x of zero; the factor turns radians into
    // degrees. The result lies between -180 and 180, which is why positiveDegrees() follows.
    const float direction = std::atan2(wind.wind_y, wind.wind_x) * 57.29577951308232f;
    _directionFact->setRawValue(positiveDegrees(direction));
    // Length of the horizontal vector: components of 3 and 4 give 5 m/s.
    _speedFact->setRawValue(double(std::sqrt(wind.wind_x * wind.wind_x + wind.wind_y * wind.wind_y)));
    _verticalSpeedFact->setRawValue(0.0);
    _setTelemetryAvailable(true);
}

void VehicleWindFactGroup::_handleHighLatency2(const mavlink_message_t& message)
{
    mavlink_high_latency2_t highLatency;
    mavlink_msg_high_latency2_decode(&message, &highLatency);

    // Heading in units of 2 degrees, speed in units of 0.2 m/s.
    _directionFact->setRawValue(highLatency.wind_heading * 2.0);
    // A raw 23 becomes 4.6 m/s. The message has no vertical wind, so that fact keeps its previous
    // value.
    _speedFact->setRawValue(highLatency.windspeed / 5.0);
    _setTelemetryAvailable(true);
}
