/*
 * Copies the fields of VIBRATION messages into six facts, three vibration levels and three
 * clipping counts. The constructor registers all six, and handleMessage() overwrites them
 * together, so their values come from the same message. The group is marked available once they
 * are set.
 */
#include "VehicleVibrationFactGroup.h"
#include "Fact.h"
#include "VehicleFactGroupSupport.h"

#include "MavlinkCodec.h"
#include "mavlink_msg_vibration.h"

namespace {
constexpr int vibrationUpdateRateMsecs = 1000;
}

VehicleVibrationFactGroup::VehicleVibrationFactGroup(QObject* parent)
    : FactGroup(vibrationUpdateRateMsecs, vehicleFactMetaDataFile("VibrationFact.json"), parent)
    , _xAxisFact      (new Fact(0, QStringLiteral("xAxis"),      FactMetaData::valueTypeDouble, this))
    , _yAxisFact      (new Fact(0, QStringLiteral("yAxis"),      FactMetaData::valueTypeDouble, this))
    , _zAxisFact      (new Fact(0, QStringLiteral("zAxis"),      FactMetaData::valueTypeDouble, this))
    , _clipCount1Fact (new Fact(0, QStringLiteral("clipCount1"), FactMetaData::valueTypeUint32, this))
    , _clipCount2Fact (new Fact(0, QStringLiteral("clipCount2"), FactMetaData::valueTypeUint32, this))
    , _clipCount3Fact (new Fact(0, QStringLiteral("clipCount3"), FactMetaData::valueTypeUint32, this))
{
    for (Fact* fact : { _xAxisFact, _yAxisFact, _zAxisFact, _clipCount1Fact, _clipCount2Fact, _clipCount3Fact }) {
        _addFact(fact, fact->name());
    }
    // Only the floating-point facts start as not available: the clip counts are unsigned integers,
    // which have no NaN.
    for (Fact* fact : { _xAxisFact, _yAxisFact, _zAxisFact }) {
        fact->setRawValue(notAvailable());
    }
}

void VehicleVibrationFactGroup::handleMessage(Vehicle* vehicle, const mavlink_message_t& message)
{
    Q_UNUSED(vehicle)

    if (message.msgid != MAVLINK_MSG_ID_VIBRATION) {
        // Other messages leave both the facts and the availability untouched.
        return;
    }

    mavlink_vibration_t vibration;
    mavlink_msg_vibration_decode(&message, &vibration);

    _xAxisFact->setRawValue(double(vibration.vibration_x));
    _yAxisFact->setRawValue(double(vibration.vibration_y));
    _zAxisFact->setRawValue(double(vibration.vibration_z));
    // The message numbers its clipping counters from 0, the facts from 1.
    _clipCount1Fact->setRawValue(vibration.clipping_0);
    _clipCount2Fact->setRawValue(vibration.clipping_1);
    _clipCount3Fact->setRawValue(vibration.clipping_2);
    _setTelemetryAvailable(true);
}
