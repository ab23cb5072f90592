#pragma once

#include <QGeoCoordinate>

// What of the globe a web-Mercator map can draw, and how a coordinate is
// brought onto it. A vehicle may hold any coordinate MAVLink carries: a pole
// (latitude ±90, whose Mercator y is infinite), the antimeridian, NaN from a
// float item, or what an int32 of degrees × 10^7 decodes to (up to ±214.7°).
// Code that steps over projected coordinates, or over distances derived from
// them, bounds its steps with these instead of trusting the coordinate.
// Stateless; safe on any thread.
namespace VntMapLimits {

// The latitude where the web-Mercator square ends (its y reaches 0 and 1).
constexpr double kMercatorLatitude = 85.05112877980659;

// True for a coordinate with a latitude within ±90 and a longitude within
// ±180 (QGeoCoordinate::isValid, so NaN and the int32 overflow are not).
bool isOnGlobe(const QGeoCoordinate& coordinate);

// True for a coordinate the map draws where it is: on the globe and within
// the Mercator latitudes.
bool isDrawable(const QGeoCoordinate& coordinate);

// The coordinate moved onto the map's edge: its latitude bounded to the
// Mercator latitudes, its longitude and altitude kept. An invalid coordinate
// (NaN, beyond ±90 or ±180) comes back invalid: there is no edge to put it
// on, and it is left out.
QGeoCoordinate clampedToMap(const QGeoCoordinate& coordinate);

// The Mercator y of a latitude in a world 1 wide: 0 at the top (north), 1 at
// the bottom; the latitude bounded to the Mercator latitudes first, so it is
// finite for ±90. NaN stays NaN.
double mercatorY(double latitude);

} // namespace VntMapLimits
