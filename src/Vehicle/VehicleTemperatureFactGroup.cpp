/*
 * Turns the temperatures carried by pressure and high-latency messages into three facts in degrees
 * Celsius. The constructor registers the facts and marks them as not available; handleMessage()
 * then picks the fact by message type, converts the unit and hands both to _setTemperature(). The
 * first fact has three possible sources, so it shows whichever message came last.
 */
#include "VehicleTemperatureFactGroup.h"
#include "Fact.h"
#include "VehicleFactGroupSupport.h"

#include "MavlinkCodec.h"
#include "mavlink_msg_high_latency.h"
#include "mavlink_msg_high_latency2.h"
#include "mavlink_msg_scaled_pressure.h"
#include "mavlink_msg_scaled_pressure2.h"
#include "mavlink_msg_scaled_pressure3.h"

namespace {
constexpr int temperatureUpdateRateMsecs = 1000;
}

VehicleTemperatureFactGroup::VehicleTemperatureFactGroup(QObject* parent)
    : FactGroup(temperatureUpdateRateMsecs, vehicleFactMetaDataFile("TemperatureFact.json"), parent)
    , _temperature1Fact (new Fact(0, QStringLiteral("temperature1"), FactMetaData::valueTypeDouble, this))
    , _temperature2Fact (new Fact(0, QStringLiteral("temperature2"), FactMetaData::valueTypeDouble, this))
    , _temperature3Fact (new Fact(0, QStringLiteral("temperature3"), FactMetaData::valueTypeDouble, this))
{
    for (Fact* fact : { _temperature1Fact, _temperature2Fact, _temperature3Fact }) {
        _addFact(fact, fact->name());
        // Replaces the initial value, so a sensor that never reports is not mistaken for one that
        // reads a real temperature.
        fact->setRawValue(notAvailable());
    }
}

void VehicleTemperatureFactGroup::handleMessage(Vehicle* vehicle, const mavlink_message_t& message)
{
    Q_UNUSED(vehicle)

    switch (message.msgid) {
    case MAVLINK_MSG_ID_SCALED_PRESSURE: {
        mavlink_scaled_pressure_t pressure;
        mavlink_msg_scaled_pressure_decode(&message, &pressure);
        // SCALED_PRESSURE counts hundredths of a degree: 2345 becomes 23.45. Dividing by 100.0
        // rather than 100 keeps the fraction.
        _setTemperature(_temperature1Fact, pressure.temperature / 100.0);
        break;
    }
    case MAVLINK_MSG_ID_SCALED_PRESSURE2: {
        mavlink_scaled_pressure2_t pressure;
        mavlink_msg_scaled_pressure2_decode(&message, &pressure);
        _setTemperature(_temperature2Fact, pressure.temperature / 100.0);
        break;
    }
    case MAVLINK_MSG_ID_SCALED_PRESSURE3: {
        mavlink_scaled_pressure3_t pressure;
        mavlink_msg_scaled_pressure3_decode(&message, &pressure);
        _setTemperature(_temperature3Fact, pressure.temperature / 100.0);
        break;
    }
    case MAVLINK_MSG_ID_HIGH_LATENCY: {
        mavlink_high_latency_t highLatency;
        mavlink_msg_high_latency_decode(&message, &highLatency);
        // The high-latency messages send whole degrees, so no scaling is applied here or for
        // HIGH_LATENCY2.
        _setTemperature(_temperature1Fact, highLatency.temperature_air);
        break;
    }
    case MAVLINK_MSG_ID_HIGH_LATENCY2: {
        mavlink_high_latency2_t highLatency;
        mavlink_msg_high_latency2_decode(&message, &highLatency);
        _setTemperature(_temperature1Fact, highLatency.temperature_air);
        break;
    }
    default:
        break;
    }
}

void VehicleTemperatureFactGroup::_setTemperature(Fact* fact, double celsius)
{
    // The value is stored before the group is marked available, so code that reacts to the
    // availability finds a reading in place.
    fact->setRawValue(celsius);
    _setTelemetryAvailable(true);
}
