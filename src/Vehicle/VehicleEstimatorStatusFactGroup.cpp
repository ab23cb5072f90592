/*
 * Spreads an estimator status message over boolean and float facts. Two name tables fix the order:
 * position i in a table names the fact at position i in the matching array, which in turn takes
 * flag bit i or the i-th ratio. Names, arrays, the handler's value list and the header's accessors
 * must therefore change together.
 */
#include "VehicleEstimatorStatusFactGroup.h"
#include "Fact.h"
#include "VehicleFactGroupSupport.h"

#include "MavlinkCodec.h"
#include "mavlink_msg_estimator_status.h"

namespace {

constexpr int estimatorStatusUpdateRateMsecs = 500;

// In bit order of the flags. The first name's spelling is kept: saved
// layouts and the metadata refer to it.
const char* const flagFactNames[] = {
    "goodAttitudeEsimate",
    "goodHorizVelEstimate",
    "goodVertVelEstimate",
    "goodHorizPosRelEstimate",
    "goodHorizPosAbsEstimate",
    "goodVertPosAbsEstimate",
    "goodVertPosAGLEstimate",
    "goodConstPosModeEstimate",
    "goodPredHorizPosRelEstimate",
    "goodPredHorizPosAbsEstimate",
    "gpsGlitch",
    "accelError",
};

// In field order of the message.
const char* const ratioFactNames[] = {
    "velRatio",
    "horizPosRatio",
    "vertPosRatio",
    "magRatio",
    "haglRatio",
    "tasRatio",
    "horizPosAccuracy",
    "vertPosAccuracy",
};

} // namespace

VehicleEstimatorStatusFactGroup::VehicleEstimatorStatusFactGroup(QObject* parent)
    : FactGroup(estimatorStatusUpdateRateMsecs, vehicleFactMetaDataFile("EstimatorStatusFactGroup.json"), parent)
{
    // The loop runs over the array's size, not the table's, so the name table needs at least as
    // many entries as the array.
    for (size_t i = 0; i < _flagFacts.size(); i++) {
        _flagFacts[i] = new Fact(0, QLatin1String(flagFactNames[i]), FactMetaData::valueTypeBool, this);
        _addFact(_flagFacts[i], _flagFacts[i]->name());
    }
    for (size_t i = 0; i < _ratioFacts.size(); i++) {
        _ratioFacts[i] = new Fact(0, QLatin1String(ratioFactNames[i]), FactMetaData::valueTypeFloat, this);
        _addFact(_ratioFacts[i], _ratioFacts[i]->name());
    }
}

void VehicleEstimatorStatusFactGroup::handleMessage(Vehicle* vehicle, const mavlink_message_t& message)
{
    Q_UNUSED(vehicle)

    if (message.msgid != MAVLINK_MSG_ID_ESTIMATOR_STATUS) {
        return;
    }

    mavlink_estimator_status_t status;
    mavlink_msg_estimator_status_decode(&message, &status);

    for (size_t bit = 0; bit < _flagFacts.size(); bit++) {
        // Flags of 1025 (1024 + 1) set facts 0 and 10, the attitude estimate and the GPS glitch,
        // and clear the other ten. Bits above 11 are ignored.
        _flagFacts[bit]->setRawValue(bool(status.flags & (1u << bit)));
    }
    // The order must match ratioFactNames; swapping two entries would still compile but show each
    // value under the other's name.
    const float ratios[] = { status.vel_ratio, status.pos_horiz_ratio, status.pos_vert_ratio, status.mag_ratio,
                             status.hagl_ratio, status.tas_ratio, status.pos_horiz_accuracy, status.pos_vert_accuracy };
    for (size_t i = 0; i < _ratioFacts.size(); i++) {
        _ratioFacts[i]->setRawValue(ratios[i]);
    }
    // Set only after the facts are filled, so whoever reacts to it finds the values of this
    // message.
    _setTelemetryAvailable(true);
}
