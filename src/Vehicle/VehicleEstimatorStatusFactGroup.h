/*
 * Declares a fact group that makes the estimator's flag word and its ratios readable one by one
 * from QML. Both are held in arrays filled by loop from a single message, and the accessors give
 * fixed positions in those arrays their names. The positions are thus a contract with the name
 * tables and the handler in the source file.
 */
#pragma once

#include "FactGroup.h"

#include <array>

class Fact;

// The health of the vehicle's state estimator from ESTIMATOR_STATUS
// ("estimatorStatus"): which estimates are good, and the innovation test
// ratios and accuracies. Signals every 500 ms, faster than the other groups.
// GUI thread only.
class VehicleEstimatorStatusFactGroup : public FactGroup
{
    Q_OBJECT
    Q_PROPERTY(Fact* goodAttitudeEstimate        READ goodAttitudeEstimate        CONSTANT)
    Q_PROPERTY(Fact* goodHorizVelEstimate        READ goodHorizVelEstimate        CONSTANT)
    Q_PROPERTY(Fact* goodVertVelEstimate         READ goodVertVelEstimate         CONSTANT)
    Q_PROPERTY(Fact* goodHorizPosRelEstimate     READ goodHorizPosRelEstimate     CONSTANT)
    Q_PROPERTY(Fact* goodHorizPosAbsEstimate     READ goodHorizPosAbsEstimate     CONSTANT)
    Q_PROPERTY(Fact* goodVertPosAbsEstimate      READ goodVertPosAbsEstimate      CONSTANT)
    Q_PROPERTY(Fact* goodVertPosAGLEstimate      READ goodVertPosAGLEstimate      CONSTANT)
    Q_PROPERTY(Fact* goodConstPosModeEstimate    READ goodConstPosModeEstimate    CONSTANT)
    Q_PROPERTY(Fact* goodPredHorizPosRelEstimate READ goodPredHorizPosRelEstimate CONSTANT)
    Q_PROPERTY(Fact* goodPredHorizPosAbsEstimate READ goodPredHorizPosAbsEstimate CONSTANT)
    Q_PROPERTY(Fact* gpsGlitch                   READ gpsGlitch                   CONSTANT)
    Q_PROPERTY(Fact* accelError                  READ accelError                  CONSTANT)
    Q_PROPERTY(Fact* velRatio                    READ velRatio                    CONSTANT)
    Q_PROPERTY(Fact* horizPosRatio               READ horizPosRatio               CONSTANT)
    Q_PROPERTY(Fact* vertPosRatio                READ vertPosRatio                CONSTANT)
    Q_PROPERTY(Fact* magRatio                    READ magRatio                    CONSTANT)
    Q_PROPERTY(Fact* haglRatio                   READ haglRatio                   CONSTANT)
    Q_PROPERTY(Fact* tasRatio                    READ tasRatio                    CONSTANT)
    Q_PROPERTY(Fact* horizPosAccuracy            READ horizPosAccuracy            CONSTANT)
    Q_PROPERTY(Fact* vertPosAccuracy             READ vertPosAccuracy             CONSTANT)

public:
    // Creates all twenty facts, which is why the accessors can be CONSTANT properties: later
    // messages change the values of the facts, not the pointers.
    explicit VehicleEstimatorStatusFactGroup(QObject* parent = nullptr);

    // The flag facts in bit order of ESTIMATOR_STATUS flags (bit 0 first).
    Fact* goodAttitudeEstimate()        { return _flagFacts[0]; }   // fact "goodAttitudeEsimate"
    // A property and its fact can be looked up by different names. From here on both are spelled
    // alike; only the attitude fact above differs.
    Fact* goodHorizVelEstimate()        { return _flagFacts[1]; }
    Fact* goodVertVelEstimate()         { return _flagFacts[2]; }
    Fact* goodHorizPosRelEstimate()     { return _flagFacts[3]; }
    Fact* goodHorizPosAbsEstimate()     { return _flagFacts[4]; }
    Fact* goodVertPosAbsEstimate()      { return _flagFacts[5]; }
    Fact* goodVertPosAGLEstimate()      { return _flagFacts[6]; }
    Fact* goodConstPosModeEstimate()    { return _flagFacts[7]; }
    Fact* goodPredHorizPosRelEstimate() { return _flagFacts[8]; }
    Fact* goodPredHorizPosAbsEstimate() { return _flagFacts[9]; }
    // From here the sense is reversed: true reports a problem, whereas for the flags named
    // "good...Estimate" it reports a usable estimate or an active mode.
    Fact* gpsGlitch()                   { return _flagFacts[10]; }
    Fact* accelError()                  { return _flagFacts[11]; }

    // The six ratios are unitless results of the estimator's consistency tests; smaller means that
    // the measurement agrees better with the estimate.
    Fact* velRatio()         { return _ratioFacts[0]; }
    Fact* horizPosRatio()    { return _ratioFacts[1]; }
    Fact* vertPosRatio()     { return _ratioFacts[2]; }
    Fact* magRatio()         { return _ratioFacts[3]; }
    Fact* haglRatio()        { return _ratioFacts[4]; }
    Fact* tasRatio()         { return _ratioFacts[5]; }
    // The two accuracies share the array with the ratios but are lengths in metres, so they must
    // not be judged against the same limits.
    Fact* horizPosAccuracy() { return _ratioFacts[6]; }
    Fact* vertPosAccuracy()  { return _ratioFacts[7]; }

    // Each accepted message replaces all the values at once, so the facts describe the same
    // moment.
    void handleMessage(Vehicle* vehicle, const mavlink_message_t& message) override;

private:
    // Position equals bit number: bit 11, mask 2048, is the last one held. Another flag needs a
    // larger array, a name and an accessor.
    std::array<Fact*, 12> _flagFacts {};
    // Follows the field order of the message, with the accuracies last.
    std::array<Fact*, 8>  _ratioFacts {};
};
