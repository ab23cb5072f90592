#pragma once

#include <QGeoCoordinate>
#include <QList>
#include <QString>

#include <cstdint>

// Smooths the RC signal strength the vehicle reports (0..100, above 100 not
// known) for display: the first value starts the filter, each later value
// moves it a tenth of the way.
class MissionItem;

class RcRssiFilter
{
public:
    static constexpr int invalid = 255;

    // Takes one report; returns the value to show (invalid for an unknown strength).
    int update(uint8_t rssi);
    int value() const { return _shown; }

private:
    double _smoothed = invalid;
    int    _shown    = invalid;
};

namespace VehicleDerivedTelemetry
{
    // The airframe's total flight time from the parameters LND_FLIGHT_T_HI and
    // LND_FLIGHT_T_LO (microseconds, high and low 32 bits) as "hhhh:mm:ss";
    // hours are not wrapped.
    QString hobbsMeterText(uint32_t high, uint32_t low);
    // Text of a vehicle without those parameters.
    QString noHobbsMeterText();

    struct DistanceHeading {
        double distance;   // m
        double heading;    // degrees
    };
    // Distance to home; the heading only beyond 1 m (NaN closer); both NaN
    // unless both positions are valid.
    DistanceHeading toHome(const QGeoCoordinate& vehicle, const QGeoCoordinate& home);
    // Distance in metres; NaN unless both positions are valid.
    double distance(const QGeoCoordinate& from, const QGeoCoordinate& to);
    // Azimuth to the current mission item; NaN without a current item, for an
    // item at longitude 0 (no position) or within 5 m.
    double headingToNextWaypoint(const QGeoCoordinate& vehicle, int currentIndex, const QList<MissionItem*>& items);
}
