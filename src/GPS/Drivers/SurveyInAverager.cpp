/*
 * Averages solutions incrementally on a flat plane around the first sample, so no samples are
 * stored. addSample() updates the running sums and then asks status() whether the limits are met;
 * from then on the result is frozen until start() clears everything.
 */
#include "SurveyInAverager.h"

#include <cmath>

namespace {
constexpr double earthRadius = 6371000.0;
constexpr double degToRad    = 3.14159265358979323846 / 180.0;
}

void SurveyInAverager::start(uint32_t minDurationSecs, uint32_t accLimit01mm)
{
    *this = SurveyInAverager();
    _minDurationSecs = minDurationSecs;
    _accLimit01mm    = accLimit01mm;
}

void SurveyInAverager::addSample(double latitude, double longitude, double altitude, uint32_t accuracyHintMM, uint64_t nowMs)
{
    if (_finished) {
        return;
    }
    if (_count == 0) {
        _lat0 = latitude;
        _lon0 = longitude;
        _firstSampleMs = nowMs;
    }
    _lastSampleMs = nowMs;
    _accuracyHint = accuracyHintMM;

    // Degrees become metres: 0.00001 degrees north is about 1.11 m, and the same step east at
    // latitude 60 only half that.
    const double north = (latitude - _lat0) * degToRad * earthRadius;
    const double east  = (longitude - _lon0) * degToRad * earthRadius * std::cos(_lat0 * degToRad);

    ++_count;
    const double dNorth = north - _meanNorth;
    const double dEast  = east - _meanEast;
    _meanNorth += dNorth / _count;
    _meanEast  += dEast / _count;
    _meanAlt   += (altitude - _meanAlt) / _count;
    // One factor uses the old mean, the other the new one, so the means must be updated first.
    // Norths of 0 and 2 m give 2 * 1 = 2, hence a spread of sqrt(2 / 2) = 1 m.
    _m2North   += dNorth * (north - _meanNorth);
    _m2East    += dEast * (east - _meanEast);

    const SurveyInStatus current = status();
    _finished = current.flags & 1;
}

SurveyInStatus SurveyInAverager::status() const
{
    SurveyInStatus status;
    if (_count == 0) {
        status.flags = 2;   // active, nothing yet
        return status;
    }
    status.latitude  = _lat0 + _meanNorth / earthRadius / degToRad;
    status.longitude = _lon0 + _meanEast / (earthRadius * std::cos(_lat0 * degToRad)) / degToRad;
    status.altitude  = float(_meanAlt);
    status.duration  = uint32_t((_lastSampleMs - _firstSampleMs) / 1000);

    if (_count < 2) {
        status.mean_accuracy = _accuracyHint;
    } else {
        const double spread = std::sqrt((_m2North + _m2East) / _count);
        status.mean_accuracy = uint32_t(std::lround(spread * 1000.0));
    }

    // The limit is in tenths of a millimetre: 20000 admits a spread up to 2000 mm. The 64-bit
    // product cannot overflow.
    const bool valid = _finished
        || (_count >= 2 && status.duration >= _minDurationSecs
            && uint64_t(status.mean_accuracy) * 10 <= _accLimit01mm);
    status.flags = valid ? 1 : 2;
    return status;
}
