#pragma once

#include <QString>

class QGeoCoordinate;

// Geographic conversions and numeric helpers shared by the whole station.
//
// The local frame is north-east-down in metres about an origin, on a sphere of
// radius 6371000 m (azimuthal equidistant projection): x north, y east, z down.
// UTM, UPS and MGRS arithmetic is GeographicLib's; library failures come back as
// results (0, false or an empty text), never as exceptions.

// Point to local NED about origin. The origin itself gives (0, 0, 0); z is NaN
// when either altitude is missing.
void convertGeoToNed(const QGeoCoordinate& coord, const QGeoCoordinate& origin, double& x, double& y, double& z);

// Local NED about origin back to a point; its altitude is origin altitude - z.
// Its longitude is wrapped into -180 to 180: east of an origin near the
// antimeridian lies at -179.x, not at an invalid 180.x.
void convertNedToGeo(double x, double y, double z, const QGeoCoordinate& origin, QGeoCoordinate& coord);

// A longitude, or a difference of two, brought into -180 to 180 by whole
// turns; values already within (the two ends included) come back unchanged,
// NaN stays NaN. wrapLongitude(to - from) is the step from one to the other
// the short way round, across the antimeridian where that is shorter.
double wrapLongitude(double longitude);

// UTM (or UPS) easting and northing of coord; returns the zone, 0 for the polar
// UPS regions or on failure. Callers take the hemisphere from the latitude.
int convertGeoToUTM(const QGeoCoordinate& coord, double& easting, double& northing);

// Sets coord's latitude and longitude (altitude untouched) from a UTM position;
// false, leaving coord untouched, when the library rejects it.
bool convertUTMToGeo(double easting, double northing, int zone, bool southhemi, QGeoCoordinate& coord);

// MGRS at 1 m precision with blanks, e.g. "32UMD 90706 58823"; empty on failure.
QString convertGeoToMGRS(const QGeoCoordinate& coord);

// Accepts the MGRS text with or without blanks; sets coord to the centre of the
// square the reference denotes (altitude untouched). False, leaving coord
// untouched, for a malformed reference.
bool convertMGRSToGeo(QString mgrs, QGeoCoordinate& coord);

// Wraps an angle in radians into (-pi, pi] (with a margin of one single-precision
// step at the bounds).
float limitAngleToPlusMinusPi(double angle);

// True when both are NaN, or equal, or |a - b| * 1e12 <= min(|a|, |b|).
// Zero therefore equals only zero.
bool fuzzyCompare(double value1, double value2);
