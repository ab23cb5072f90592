#pragma once

#include "GPSReports.h"

#include <cstdint>

// Surveys a base position in on the host, for receivers that cannot do it
// themselves: averages the receiver's own solutions until a minimum time has
// passed and their spread is within a limit. The spread (the standard
// deviation of the horizontal positions) stands for the accuracy; solutions
// one second apart are too correlated for the error of the mean to mean much.
class SurveyInAverager
{
public:
    void start(uint32_t minDurationSecs, uint32_t accLimit01mm);

    // Adds one solution: degrees, metres above WGS84. `accuracyHintMM` is what
    // the receiver says of it, reported until there is a spread to measure.
    void addSample(double latitude, double longitude, double altitude, uint32_t accuracyHintMM, uint64_t nowMs);

    // Progress as of the last sample; valid once the limits are met.
    SurveyInStatus status() const;

    bool     finished() const { return _finished; }
    uint32_t samples()  const { return _count; }

private:
    uint32_t _minDurationSecs = 0;
    uint32_t _accLimit01mm    = 0;

    uint32_t _count         = 0;
    uint64_t _firstSampleMs = 0;
    uint64_t _lastSampleMs  = 0;
    uint32_t _accuracyHint  = 0;
    bool     _finished      = false;

    // Running means and sums of squared deviations (Welford), positions in
    // metres north and east of the first sample.
    double _lat0 = 0;
    double _lon0 = 0;
    double _meanNorth = 0;
    double _meanEast  = 0;
    double _meanAlt   = 0;
    double _m2North   = 0;
    double _m2East    = 0;
};
