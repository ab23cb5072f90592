/*
 * Converts positions between latitude and longitude, a local metric frame, UTM/UPS and MGRS, and
 * compares or wraps plain numbers. The local frame is computed here with spherical trigonometry,
 * the two directions being inverses of each other. The grid conversions go through GeographicLib,
 * with MGRS always passing through UTM/UPS, and each catches the library's exceptions itself.
 * Nothing is shared between calls except constants.
 */
#include "VntGeo.h"

#include <GeographicLib/MGRS.hpp>
#include <GeographicLib/UTMUPS.hpp>

#include <QGeoCoordinate>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <string>

namespace {

constexpr double kRadiusOfEarth = 6371000.0;
constexpr double kDegToRad      = 0.017453292519943295;
constexpr double kRadToDeg      = 57.29577951308232;
// About 2.2e-16 rad, which is roughly a nanometre on this sphere.
constexpr double kTinyAngle     = std::numeric_limits<double>::epsilon();

} // namespace

void convertGeoToNed(const QGeoCoordinate& coord, const QGeoCoordinate& origin, double& x, double& y, double& z)
{
    // Equality covers the altitude too, so points that differ only in height go on to the
    // computation below. Two equal points without an altitude leave here with z 0, not NaN.
    if (coord == origin) {
        x = y = z = 0.0;
        return;
    }

    const double latRad  = coord.latitude() * kDegToRad;
    const double lonRad  = coord.longitude() * kDegToRad;
    const double refLat  = origin.latitude() * kDegToRad;
    const double refLon  = origin.longitude() * kDegToRad;
    const double sinLat  = std::sin(latRad);
    const double cosLat  = std::cos(latRad);
    const double cosDLon = std::cos(lonRad - refLon);
    const double sinRef  = std::sin(refLat);
    const double cosRef  = std::cos(refLat);

    // Rounding can push the cosine of nearly equal points just past 1, where acos is NaN.
    const double cosC = std::clamp(sinRef * sinLat + cosRef * cosLat * cosDLon, -1.0, 1.0);
    // c is the angle between the points as seen from the sphere's centre. Near 1, acos resolves
    // only about 1.5e-8 rad (ten centimetres), but c enters the result through k alone, which is
    // almost 1 there, so x and y stay finer than that.
    const double c = std::acos(cosC);
    // The bracketed terms below form a vector of length sin(c); k stretches it to the arc length
    // c. At c = 0 the quotient would be 0/0, and its limit is 1. One degree due north gives x of
    // about 111195 m and y of 0.
    const double k = (std::fabs(c) < kTinyAngle) ? 1.0 : (c / std::sin(c));

    x = k * (cosRef * sinLat - sinRef * cosLat * cosDLon) * kRadiusOfEarth;
    y = k * cosLat * std::sin(lonRad - refLon) * kRadiusOfEarth;
    // Down is positive: a point 50 m above the origin gets z = -50.
    z = -(coord.altitude() - origin.altitude());
}

void convertNedToGeo(double x, double y, double z, const QGeoCoordinate& origin, QGeoCoordinate& coord)
{
    const double xRad   = x / kRadiusOfEarth;
    const double yRad   = y / kRadiusOfEarth;
    const double c      = std::sqrt(xRad * xRad + yRad * yRad);
    const double refLat = origin.latitude() * kDegToRad;
    const double refLon = origin.longitude() * kDegToRad;

    double latRad = refLat;
    double lonRad = refLon;
    // The formulas divide by c, so without a horizontal offset the origin's own latitude and
    // longitude are kept.
    if (std::fabs(c) > kTinyAngle) {
        const double sinC   = std::sin(c);
        const double cosC   = std::cos(c);
        const double sinRef = std::sin(refLat);
        const double cosRef = std::cos(refLat);
        latRad = std::asin(cosC * sinRef + (xRad * sinC * cosRef) / c);
        lonRad = refLon + std::atan2(yRad * sinC, c * cosRef * cosC - xRad * sinRef * sinC);
    }

    coord.setLatitude(latRad * kRadToDeg);
    coord.setLongitude(wrapLongitude(lonRad * kRadToDeg));
    coord.setAltitude(origin.altitude() - z);
}

double wrapLongitude(double longitude)
{
    if (longitude >= -180.0 && longitude <= 180.0) {
        return longitude;
    }
    // The remainder is exact; a value half a turn out comes back as -180 or 180.
    return std::remainder(longitude, 360.0);
}

int convertGeoToUTM(const QGeoCoordinate& coord, double& easting, double& northing)
{
    try {
        int  zone   = 0;
        bool northp = false;
        // The library picks the zone from the position and throws for a latitude beyond 90 degrees
        // either way.
        GeographicLib::UTMUPS::Forward(coord.latitude(), coord.longitude(), zone, northp, easting, northing);
        // A NaN latitude or longitude is not an error to the library: it answers
        // its INVALID zone (negative) instead of throwing.
        return zone == GeographicLib::UTMUPS::INVALID ? 0 : zone;
    } catch (const std::exception&) {
        return 0;
    }
}

bool convertUTMToGeo(double easting, double northing, int zone, bool southhemi, QGeoCoordinate& coord)
{
    try {
        // Locals take the result, so that coord is written only after the library has accepted the
        // input.
        double lat = 0.0;
        double lon = 0.0;
        GeographicLib::UTMUPS::Reverse(zone, !southhemi, easting, northing, lat, lon);
        coord.setLatitude(lat);
        coord.setLongitude(lon);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

QString convertGeoToMGRS(const QGeoCoordinate& coord)
{
    std::string mgrs;
    try {
        int    zone     = 0;
        bool   northp   = false;
        double easting  = 0.0;
        double northing = 0.0;
        GeographicLib::UTMUPS::Forward(coord.latitude(), coord.longitude(), zone, northp, easting, northing);
        if (zone == GeographicLib::UTMUPS::INVALID) {
            // No position: the library would spell out "INVALID".
            return QString();
        }
        // Five digits for each axis give the 1 m square; the latitude is handed over so that the
        // library need not derive it again for the band letter.
        GeographicLib::MGRS::Forward(zone, northp, easting, northing, coord.latitude(), 5, mgrs);
    } catch (const std::exception&) {
        return QString();
    }

    // Blanks between the grid square, the easting and the northing digits.
    const QString text = QString::fromStdString(mgrs);
    // The zone number in front consists of digits too, so the split is found from the end, at the
    // last letter.
    int lastLetter = text.length() - 1;
    while (lastLetter >= 0 && text[lastLetter].isDigit()) {
        lastLetter--;
    }
    if (lastLetter < 0) {
        return text;
    }
    // The difference is one more than the number of digits, and the integer division drops that
    // one: "32UMD9070658823" has length 15 and its last letter at 4, so 11 / 2 gives 5.
    const int digitsPerAxis = (text.length() - lastLetter) / 2;
    return text.left(lastLetter + 1) + QLatin1Char(' ')
         + text.mid(lastLetter + 1, digitsPerAxis) + QLatin1Char(' ')
         + text.mid(lastLetter + 1 + digitsPerAxis);
}

bool convertMGRSToGeo(QString mgrs, QGeoCoordinate& coord)
{
    // simplified() first turns tabs and line breaks into blanks, so pasted text loses those as
    // well.
    mgrs = mgrs.simplified().remove(QLatin1Char(' '));
    try {
        int    zone     = 0;
        bool   northp   = false;
        double easting  = 0.0;
        double northing = 0.0;
        int    prec     = 0;
        // The final true asks for the square's centre instead of its south-west corner. Two digits
        // for each axis denote a 1 km square, so the point lies 500 m in from both edges.
        GeographicLib::MGRS::Reverse(mgrs.toStdString(), zone, northp, easting, northing, prec, true);
        double lat = 0.0;
        double lon = 0.0;
        GeographicLib::UTMUPS::Reverse(zone, northp, easting, northing, lat, lon);
        coord.setLatitude(lat);
        coord.setLongitude(lon);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

float limitAngleToPlusMinusPi(double angle)
{
    // The bounds are the single-precision pi plus one single-precision step, so
    // that -pi stays as it is.
    if (angle > -62.83185307179586 && angle < 62.83185307179586) {
        // Within the ten turns allowed above, these loops take at most ten steps; 4.0 becomes
        // about -2.283. The upper bound itself stays, while the lower one moves up a turn.
        while (angle > 3.1415929794311523) {
            angle -= 6.2831854820251465;
        }
        while (angle <= -3.1415929794311523) {
            angle += 6.2831854820251465;
        }
        return static_cast<float>(angle);
    }
    return std::fmod(static_cast<float>(angle), 3.1415927f);
}

bool fuzzyCompare(double value1, double value2)
{
    const bool nan1 = std::isnan(value1);
    const bool nan2 = std::isnan(value2);
    if (nan1 || nan2) {
        return nan1 && nan2;
    }
    // Needed for equal infinities, whose difference is NaN and would fail the test below.
    if (value1 == value2) {
        return true;
    }
    // The tolerance scales with the smaller value: around 1000 a difference of 5e-10 passes (500
    // <= 1000) and one of 2e-9 does not.
    return std::fabs(value1 - value2) * 1e12 <= std::min(std::fabs(value1), std::fabs(value2));
}
