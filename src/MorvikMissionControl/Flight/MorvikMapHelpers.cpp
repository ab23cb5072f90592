// The mission controller's map services for the flight view: the street and
// satellite switch, degree-minute-second texts and Gauss-Krüger coordinates.

#include "MorvikMissionController.h"

#include "MorvikCoordinateText.h"

#include "Fact.h"
#include "FlightMapSettings.h"
#include "SettingsManager.h"
#include "VntToolbox.h"

#include <QtMath>

#include <cmath>

namespace {

// The Krasovsky ellipsoid and the series of the 6-degree Gauss-Krüger zones.
constexpr double kGaussRho            = 0.0174532925199433;
constexpr double kGaussA              = 6378245;
constexpr double kGaussE2             = 0.006693421622965943;
constexpr double kGaussEp2            = 0.006648619729943155;
// Added to the easting so that points west of the central meridian, where the distance is
// negative, still get a positive value.
constexpr double kGaussFalseEasting   = 500000;
// Coefficients of the meridian arc: the first multiplies the latitude in radians, the next three
// the sines of two, four and six times the latitude.
constexpr double kGaussArc0           = 0.9983245386485315;
constexpr double kGaussArc2           = 0.0025142464643137575;
constexpr double kGaussArc4           = 2.638289149946452e-6;
constexpr double kGaussArc6           = 3.416578314713144e-9;
constexpr double kGaussNorthingTerm   = 330 * kGaussEp2;   // 2.194044510881241
constexpr double kGaussEastingTerm    = 58 * kGaussEp2;    // 0.385619944336703

} // namespace

void MorvikMissionController::changeMapType()
{
    if (!_toolbox || !_toolbox->settingsManager()) {
        return;
    }
    FlightMapSettings* map = _toolbox->settingsManager()->flightMapSettings();
    const QString provider = map->mapProvider()->rawValue().toString();
    static const QStringList toggling = { QStringLiteral("Google"), QStringLiteral("GoogleCN"), QStringLiteral("Bing"),
                                          QStringLiteral("Mapbox"), QStringLiteral("VWorld") };
    // With a provider that is not listed the map type is left as it is.
    if (!toggling.contains(provider)) {
        return;
    }
    const QString type = map->mapType()->rawValue().toString();
    // A type other than these two is left alone, so the switch cannot take the map out of, say, a
    // hybrid view.
    if (type == QLatin1String("Satellite")) {
        map->mapType()->setRawValue(QStringLiteral("Street"));
    } else if (type == QLatin1String("Street")) {
        map->mapType()->setRawValue(QStringLiteral("Satellite"));
    }
}

QString MorvikMissionController::coordDegToDMS(double value)
{
    return MorvikCoordinateText::dmsText(value);
}

double MorvikMissionController::coordDMSToDeg(int d, int m, double s)
{
    return MorvikCoordinateText::fromParts(d, m, s);
}

QString MorvikMissionController::getCoordDeg(double value)
{
    return MorvikCoordinateText::degreesField(value);
}

QString MorvikMissionController::getCoordMin(double value)
{
    return MorvikCoordinateText::minutesField(value);
}

QString MorvikMissionController::getCoordSec(double value)
{
    return MorvikCoordinateText::secondsField(value);
}

double MorvikMissionController::coordTextToDeg(const QString& degrees, const QString& minutes, const QString& seconds,
                                               bool latitude)
{
    return MorvikCoordinateText::fromFields(degrees, minutes, seconds, latitude);
}

QString MorvikMissionController::coordTextProblem(const QString& degrees, const QString& minutes, const QString& seconds,
                                                  bool latitude)
{
    // Reads the fields by the same readFields as coordTextToDeg, so the text is empty exactly when
    // that gives a number and names a fault when it gives NaN.
    return MorvikCoordinateText::faultText(MorvikCoordinateText::readFields(degrees, minutes, seconds, latitude).fault, latitude);
}

QList<qreal> MorvikMissionController::wgs84ToGauss(QGeoCoordinate coord)
{
    const double latitude  = coord.latitude();
    const double longitude = coord.longitude();
    // A longitude on a multiple of 6 belongs to the zone to its west.
    const int    zone = int(std::ceil(longitude / 6));
    // The central meridian lies 3 degrees west of the zone's eastern edge. Longitude 116.4 gives
    // 19.4, so zone 20 and meridian 117; 120 is still zone 20, and 120.1 is zone 21 with meridian
    // 123.
    const double L0   = 6.0 * zone - 3;

    const double B = latitude * kGaussRho;
    const double sinB = std::sin(B);
    const double cosB = std::cos(B);
    // The radius of curvature across the meridian at this latitude, in metres; it scales the
    // series terms below to metres.
    const double N = kGaussA / std::sqrt(1 - kGaussE2 * sinB * sinB);
    const double t = std::tan(B);
    const double T = t * t;
    const double C = kGaussEp2 * cosB * cosB;
    // The angle from the central meridian in radians, shrunk by the cosine of the latitude. On the
    // meridian itself it is 0, which leaves x as M and y as the false easting alone.
    const double A = (longitude * kGaussRho - L0 * kGaussRho) * cosB;
    // The length of the meridian from the equator to this latitude, in metres; the northing starts
    // from it.
    const double M = kGaussA * (kGaussArc0 * B - kGaussArc2 * std::sin(2 * B) + kGaussArc4 * std::sin(4 * B)
                                - kGaussArc6 * std::sin(6 * B));
    const double A2 = A * A;
    const double A3 = A2 * A;
    const double A4 = A3 * A;
    const double A5 = A4 * A;
    const double A6 = A5 * A;

    // The northing has the even powers of A and the easting below the odd ones, so points equally
    // far east and west of the meridian share a northing and differ in the sign of the easting
    // before the offset.
    const double x = M + N * t * (A2 / 2 + (5 - T + 9 * C + 4 * C * C) * A4 / 24
                                  + (61 - 58 * T + T * T + 600 * C - kGaussNorthingTerm) * A6 / 720);
    const double y = N * (A + (1 - T + C) * A3 / 6 + (5 - 18 * T + T * T + 72 * C - kGaussEastingTerm) * A5 / 120)
        + kGaussFalseEasting;
    // The order is northing, easting, zone. The zone also stands in front of the easting's six
    // digits: 448000 in zone 20 becomes 20448000.
    return { x, zone * 1000000.0 + y, double(zone) };
}
