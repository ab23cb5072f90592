/*
 * Holds the base station settings and reports the base status after each fix. Each setter selects
 * its mode and leaves the other mode's values alone, so the last call decides.
 * _reportHostSurveyIn() then either repeats the fixed position or feeds the averager until the
 * mean can be handed over.
 */
#include "GPSBaseStationSupport.h"

#include "VntLoggingCategory.h"

#include <cmath>

void GPSBaseStationSupport::setSurveyInSpecs(uint32_t accLimit01mm, uint32_t minDurationSecs)
{
    _baseSettings.mode            = BaseMode::SurveyIn;
    _baseSettings.accLimit01mm    = accLimit01mm;
    _baseSettings.minDurationSecs = minDurationSecs;
}

void GPSBaseStationSupport::setBasePosition(double latitude, double longitude, float altitude, float accuracyMM)
{
    _baseSettings.mode       = BaseMode::FixedPosition;
    _baseSettings.latitude   = latitude;
    _baseSettings.longitude  = longitude;
    _baseSettings.altitude   = altitude;
    _baseSettings.accuracyMM = accuracyMM;
}

void GPSBaseStationSupport::_reportHostSurveyIn(bool fixUsable, double latitude, double longitude, double altitude,
                                                uint32_t accuracyHintMM, uint64_t timestampMs,
                                                const std::function<bool(const SurveyInStatus& mean)>& sendBasePosition)
{
    SurveyInStatus status;
    if (_baseSettings.mode == BaseMode::FixedPosition) {
        status.latitude      = _baseSettings.latitude;
        status.longitude     = _baseSettings.longitude;
        status.altitude      = _baseSettings.altitude;
        // Rounded to whole millimetres: 12.6 becomes 13.
        status.mean_accuracy = uint32_t(std::lround(_baseSettings.accuracyMM));
        status.flags         = _positionSent ? 1 : 0;
    } else {
        if (fixUsable) {
            _survey.addSample(latitude, longitude, altitude, accuracyHintMM, timestampMs);
            // A failed send leaves _positionSent false, so the next usable fix tries again; after
            // a success the position isn't sent twice.
            if (_survey.finished() && !_positionSent) {
                _positionSent = sendBasePosition(_survey.status());
                qCDebug(RTKGPSLog) << "survey-in done, base position sent:" << _positionSent;
            }
        }
        // Read after the sample is added; an unusable fix still reports the progress so far.
        status = _survey.status();
    }
    reportSurveyInStatus(status);
}
