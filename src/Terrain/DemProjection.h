#pragma once

// Grid coordinates of elevation files to latitude and longitude (degrees).
//
// One ellipsoid serves WGS 84 and CGCS2000 alike (they differ by far less than
// a DEM sample). The inverse transverse Mercator is a series in the third
// flattening n and in x / N, accurate to well below a millimetre within a
// 3- or 6-degree zone.

struct DemGeodetic
{
    double latitude  = 0;
    double longitude = 0;
};

// x metres east of the central meridian and y metres north of the equator
// (both unscaled), about the central meridian in radians.
void inverseTransverseMercator(double x, double y, double centralMeridianRadians, DemGeodetic& out);

// UTM on WGS 84: scale 0.9996, false easting 500000 m, false northing
// 10000000 m in the south.
void utmToGeodetic(double easting, double northing, int zone, bool south, DemGeodetic& out);

// 3-degree Gauss-Krueger on CGCS2000: scale 1, false easting 500000 m (the
// zone number not prefixed), false northing 10000000 m in the south.
void gaussKruegerToGeodetic(double easting, double northing, int centralMeridian, bool south, DemGeodetic& out);
