#include "GPSBaseStationSupport.h"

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
