/*
 * Moves a coordinate between the two datums by an offset in metres that is computed from a series
 * and then turned into degrees. Both conversions first test the region, then call _offsets, and
 * differ only in adding or subtracting the result. Apart from that, a flag follows the selected
 * map provider through the settings' change signals; the conversions do not consult it.
 */
#include "MorvikMapCorrection.h"

#include "Fact.h"
#include "FlightMapSettings.h"
#include "SettingsManager.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

#include <cmath>

VNT_LOGGING_CATEGORY(MorvikMapCorrectionLog, "MorvikMapCorrectionLog")

namespace {

constexpr double kPi = 3.141592653589793;
// The reference ellipsoid of the datum: semi-major axis, squared eccentricity,
// and a·(1 − e²).
constexpr double kSemiMajorAxis        = 6378245.0;
constexpr double kEccentricitySquared  = 0.006693421622965943;
// Derived from the two constants above, 6378245 · (1 − 0.006693421622965943), so it has to change
// together with them.
constexpr double kMeridianNumerator    = 6335552.717000426;

// The region's bounds (degrees). The east bound is 137.8374.
constexpr double kMinLongitude = 72.004;
constexpr double kMaxLongitude = 137.8374;
constexpr double kMinLatitude  = 0.8293;
constexpr double kMaxLatitude  = 55.8271;

} // namespace

MorvikMapCorrection::MorvikMapCorrection(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
{
}

// The base class is served first because _providerIsCorrected reads its _toolbox. The flag starts
// as false, so only a corrected provider needs announcing here.
void MorvikMapCorrection::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);
    if (_providerIsCorrected()) {
        _isMapCorrectionEnabled = true;
        emit isMapCorrectionEnabledChanged();
    }
    FlightMapSettings* const settings = toolbox->settingsManager()->flightMapSettings();
    connect(settings->mapProvider(), &Fact::rawValueChanged, this, &MorvikMapCorrection::mapProviderChangedHandler);
    connect(settings->mapType(), &Fact::rawValueChanged, this, &MorvikMapCorrection::mapProviderChangedHandler);
}

bool MorvikMapCorrection::_providerIsCorrected() const
{
    return _toolbox->settingsManager()->flightMapSettings()->mapProvider()->rawValue().toString()
           == QLatin1String(correctedProvider);
}

void MorvikMapCorrection::mapProviderChangedHandler()
{
    _isMapCorrectionEnabled = _providerIsCorrected();
    // Announced on every change of either setting, changed or not.
    emit isMapCorrectionEnabledChanged();
    qCDebug(MorvikMapCorrectionLog) << "mapProviderChangedHandler";
}

// A NaN fails every comparison, so an invalid coordinate counts as outside and skips the offset.
bool MorvikMapCorrection::isInCorrectedRegion(double latitude, double longitude)
{
    return longitude >= kMinLongitude && longitude <= kMaxLongitude && latitude >= kMinLatitude
           && latitude <= kMaxLatitude;
}

double MorvikMapCorrection::latitudeOffsetSeries(double x, double y)
{
    // At x = 0, y = 0 all other terms vanish and −100 m remain, a shift to the south. fabs is
    // needed because x is negative west of 105 degrees.
    double r = -100.0 + 2.0 * x + 3.0 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * std::sqrt(std::fabs(x));
    r += (20.0 * std::sin(6.0 * x * kPi) + 20.0 * std::sin(2.0 * x * kPi)) * 2.0 / 3.0;
    r += (20.0 * std::sin(y * kPi) + 40.0 * std::sin(y / 3.0 * kPi)) * 2.0 / 3.0;
    r += (160.0 * std::sin(y / 12.0 * kPi) + 320.0 * std::sin(y * kPi / 30.0)) * 2.0 / 3.0;
    return r;
}

double MorvikMapCorrection::longitudeOffsetSeries(double x, double y)
{
    // At x = 0, y = 0 this gives 300 m, a shift to the east.
    double r = 300.0 + x + 2.0 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * std::sqrt(std::fabs(x));
    r += (20.0 * std::sin(6.0 * x * kPi) + 20.0 * std::sin(2.0 * x * kPi)) * 2.0 / 3.0;
    r += (20.0 * std::sin(x * kPi) + 40.0 * std::sin(x / 3.0 * kPi)) * 2.0 / 3.0;
    r += (150.0 * std::sin(x / 12.0 * kPi) + 300.0 * std::sin(x / 30.0 * kPi)) * 2.0 / 3.0;
    return r;
}

void MorvikMapCorrection::_offsets(double latitude, double longitude, double& dLat, double& dLon)
{
    const double x = longitude - 105.0;
    const double y = latitude - 35.0;
    const double radLat = latitude / 180.0 * kPi;
    const double sinLat = std::sin(radLat);
    const double m = 1.0 - kEccentricitySquared * sinLat * sinLat;
    const double sqrtM = std::sqrt(m);
    // Divides the metres by the meridian's radius of curvature at this latitude, about 6356537 m
    // at 35 degrees. There −100 m become about −0.000901 degrees.
    dLat = latitudeOffsetSeries(x, y) * 180.0 / ((kMeridianNumerator / (m * sqrtM)) * kPi);
    // A degree of longitude shrinks with the cosine of the latitude. At 35 degrees, 300 m become
    // about 0.00329 degrees. The region ends below 56 degrees, which keeps the cosine well away
    // from zero.
    dLon = longitudeOffsetSeries(x, y) * 180.0 / ((kSemiMajorAxis / sqrtM) * std::cos(radLat) * kPi);
}

QGeoCoordinate MorvikMapCorrection::wgs84ToGcj02(const QGeoCoordinate& coord) const
{
    const double lat = coord.latitude();
    const double lon = coord.longitude();
    if (!isInCorrectedRegion(lat, lon)) {
        return QGeoCoordinate(lat, lon);
    }
    double dLat = 0.0;
    double dLon = 0.0;
    _offsets(lat, lon, dLat, dLon);
    return QGeoCoordinate(lat + dLat, lon + dLon);
}

QGeoCoordinate MorvikMapCorrection::gcj02ToWgs84(const QGeoCoordinate& coord) const
{
    const double lat = coord.latitude();
    const double lon = coord.longitude();
    if (!isInCorrectedRegion(lat, lon)) {
        return QGeoCoordinate(lat, lon);
    }
    double dLat = 0.0;
    double dLon = 0.0;
    // The offset is taken at the shifted point, since the original one is unknown. It varies
    // slowly over a few hundred metres, so the result comes close without being exact.
    _offsets(lat, lon, dLat, dLon);
    return QGeoCoordinate(lat - dLat, lon - dLon);
}
