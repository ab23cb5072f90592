#pragma once

#include "GPSHelper.h"
#include "SurveyInAverager.h"

#include <functional>

// A driver whose receiver can act as an RTK base station: it either surveys
// its own position in or is given a fixed one. Set before configure().
class GPSBaseStationSupport : public GPSHelper
{
public:
    using GPSHelper::GPSHelper;

    // Survey in until at least `minDurationSecs` have passed and the position's
    // accuracy is within `accLimit01mm` (units of 0.1 mm).
    void setSurveyInSpecs(uint32_t accLimit01mm, uint32_t minDurationSecs);

    // Use a known position: degrees, metres above WGS84, accuracy in millimetres.
    void setBasePosition(double latitude, double longitude, float altitude, float accuracyMM);

protected:
    enum class BaseMode { SurveyIn, FixedPosition };

    struct BaseSettings {
        BaseMode mode = BaseMode::SurveyIn;
        // survey-in
        uint32_t accLimit01mm    = 20000;   // 2 m
        uint32_t minDurationSecs = 180;
        // fixed position
        double   latitude   = 0;
        double   longitude  = 0;
        float    altitude   = 0;
        float    accuracyMM = 0;
    };

    BaseSettings _baseSettings;

    // For receivers that cannot survey themselves in, the station averages their
    // fixes and then hands the mean over as a fixed position. Reports the base
    // status after one fix: the fixed position, or the survey-in's progress.
    // `sendBasePosition` is called once the survey-in is complete and answers
    // whether the receiver took the position.
    void _reportHostSurveyIn(bool fixUsable, double latitude, double longitude, double altitude,
                             uint32_t accuracyHintMM, uint64_t timestampMs,
                             const std::function<bool(const SurveyInStatus& mean)>& sendBasePosition);

    SurveyInAverager _survey;
    bool             _positionSent = false;     // the receiver has its base position
};
