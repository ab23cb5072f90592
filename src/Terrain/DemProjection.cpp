/*
 * Converts projected metres to degrees in two stages. The UTM and Gauss-Krueger entry points strip
 * the false origin, and for UTM the scale, then pass true distances to the shared inverse series.
 * That series first finds the latitude on the central meridian at the given northing, then
 * corrects it for the distance east or west.
 */
#include "DemProjection.h"

#include <cmath>

namespace {

constexpr double kDemPi               = 3.141592653589793;
constexpr double kDemSemiMajor        = 6378137.0;
constexpr double kDemSemiMinor        = 6356752.314;
// These two derive from the axes above, as does the 0.0025188 (3n / 2) in the series below; a
// change of ellipsoid has to touch them all.
constexpr double kDemThirdFlattening  = 0.0016792204056685965;   // (a - b) / (a + b)
constexpr double kDemRectifyingBase   = 6367444.657;             // a / (1 + n)
constexpr double kDemUtmScale         = 0.9996;
constexpr double kDemFalseEasting     = 500000.0;
constexpr double kDemSouthNorthing    = 10000000.0;

} // namespace

void inverseTransverseMercator(double x, double y, double centralMeridianRadians, DemGeodetic& out)
{
    const double n  = kDemThirdFlattening;
    const double n2 = n * n;
    const double n3 = n2 * n;
    const double n4 = n3 * n;
    const double n5 = n4 * n;

    const double mu = y / ((1.0 + n2 / 4.0 + n4 / 64.0) * kDemRectifyingBase);
    // The footpoint latitude: the point on the central meridian whose distance from the equator is
    // y.
    const double phi1 = mu
        + (0.002518830608502895 - 27.0 * n3 / 32.0 + 269.0 * n5 / 512.0) * std::sin(2.0 * mu)
        + (21.0 * n2 / 16.0 - 55.0 * n4 / 32.0) * std::sin(4.0 * mu)
        + (151.0 * n3 / 96.0 - 417.0 * n5 / 128.0) * std::sin(6.0 * mu)
        + (1097.0 * n4 / 512.0) * std::sin(8.0 * mu);

    const double a = kDemSemiMajor;
    const double b = kDemSemiMinor;
    const double cosPhi1 = std::cos(phi1);
    const double eta2 = cosPhi1 * cosPhi1 * (a * a - b * b) / (b * b);
    const double eta4 = eta2 * eta2;
    const double t  = std::tan(phi1);
    const double t2 = t * t;
    const double t4 = t2 * t2;
    const double t6 = t4 * t2;
    const double N  = a * a / (b * std::sqrt(1.0 + eta2));

    const double x2 = x * x;
    const double x3 = x2 * x;
    const double x4 = x3 * x;
    const double x5 = x4 * x;
    const double x6 = x5 * x;
    const double x7 = x6 * x;
    const double x8 = x7 * x;
    const double N2 = N * N;
    const double N3 = N2 * N;
    const double N4 = N3 * N;
    const double N5 = N4 * N;
    const double N6 = N5 * N;
    const double N7 = N6 * N;
    const double N8 = N7 * N;

    // Latitude uses even powers of x and longitude odd ones, so points mirrored about the meridian
    // share a latitude. At x = 0 the results are phi1 and the central meridian.
    const double phi = phi1
        - t * (1.0 + eta2) * x2 / (2.0 * N2)
        + t * (5.0 + 3.0 * t2 + 6.0 * eta2 - 6.0 * t2 * eta2 - 3.0 * eta4 - 9.0 * t2 * eta4) * x4 / (24.0 * N4)
        - t * (61.0 + 90.0 * t2 + 45.0 * t4 + 107.0 * eta2 - 162.0 * t2 * eta2) * x6 / (720.0 * N6)
        + t * (1385.0 + 3633.0 * t2 + 4095.0 * t4 + 1575.0 * t6) * x8 / (40320.0 * N8);

    const double lambda = centralMeridianRadians
        + x / (N * cosPhi1)
        - (1.0 + 2.0 * t2 + eta2) * x3 / (6.0 * N3 * cosPhi1)
        + (5.0 + 28.0 * t2 + 24.0 * t4 + 6.0 * eta2 + 8.0 * t2 * eta2) * x5 / (120.0 * N5 * cosPhi1)
        - (61.0 + 662.0 * t2 + 1320.0 * t4 + 720.0 * t6) * x7 / (5040.0 * N7 * cosPhi1);

    out.latitude  = phi * 180.0 / kDemPi;
    out.longitude = lambda * 180.0 / kDemPi;
}

void utmToGeodetic(double easting, double northing, int zone, bool south, DemGeodetic& out)
{
    // Southern values become negative: 6000000 turns into -4000000, south of the equator.
    if (south) {
        northing -= kDemSouthNorthing;
    }
    // The offset goes first, because the false easting itself is not scaled.
    const double x = (easting - kDemFalseEasting) / kDemUtmScale;
    const double y = northing / kDemUtmScale;
    // Zone 50 gives 6 * 50 - 183 = 117 degrees east.
    inverseTransverseMercator(x, y, (6.0 * zone - 183.0) / 180.0 * kDemPi, out);
}

void gaussKruegerToGeodetic(double easting, double northing, int centralMeridian, bool south, DemGeodetic& out)
{
    if (south) {
        northing -= kDemSouthNorthing;
    }
    inverseTransverseMercator(easting - kDemFalseEasting, northing, centralMeridian / 180.0 * kDemPi, out);
}
