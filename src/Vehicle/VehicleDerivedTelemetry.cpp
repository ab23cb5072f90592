/*
 * Computes display values from raw telemetry: smoothed signal strength, flight-hour text,
 * distances and headings. Apart from the RSSI filter, which carries its average between calls, the
 * functions depend only on their arguments. Distances and headings that cannot be given are NaN.
 */
#include "VehicleDerivedTelemetry.h"

#include "MissionItem.h"

#include <cmath>
#include <limits>

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double minDistanceForHomeHeading     = 1;   // m
constexpr double minDistanceForWaypointHeading = 5;   // m

} // namespace

int RcRssiFilter::update(uint8_t rssi)
{
    // The average is kept, so the next valid reading continues from it.
    if (rssi > 100) {
        _shown = invalid;
        return _shown;
    }
    if (_smoothed == invalid) {
        _smoothed = rssi;
    }
    // After a steady 50, a reading of 0 gives about 45. Rounding up would hold a fading signal at
    // 1, hence the cut to 0 below 0.1.
    _smoothed = rssi * 0.1 + _smoothed * static_cast<double>(0.9f);
    _shown = _smoothed < 0.1 ? 0 : static_cast<int>(std::ceil(_smoothed));
    return _shown;
}

QString VehicleDerivedTelemetry::hobbsMeterText(uint32_t high, uint32_t low)
{
    // high = 1, low = 0 is 4294967296 µs, or 4294 s, shown as 0001:11:34.
    const uint64_t microseconds = (static_cast<uint64_t>(high) << 32) + low;
    const uint64_t seconds      = microseconds / 1000000;
    return QString::asprintf("%04llu:%02llu:%02llu",
                             static_cast<unsigned long long>(seconds / 3600),
                             static_cast<unsigned long long>((seconds % 3600) / 60),
                             static_cast<unsigned long long>(seconds % 60));
}

QString VehicleDerivedTelemetry::noHobbsMeterText()
{
    return QStringLiteral("0000:00:00");
}

VehicleDerivedTelemetry::DistanceHeading VehicleDerivedTelemetry::toHome(const QGeoCoordinate& vehicle, const QGeoCoordinate& home)
{
    if (!vehicle.isValid() || !home.isValid()) {
        return { notANumber, notANumber };
    }
    const double d = vehicle.distanceTo(home);
    // Within 1 m the distance remains but the heading is NaN.
    return { d, d > minDistanceForHomeHeading ? vehicle.azimuthTo(home) : notANumber };
}

double VehicleDerivedTelemetry::distance(const QGeoCoordinate& from, const QGeoCoordinate& to)
{
    return from.isValid() && to.isValid() ? from.distanceTo(to) : notANumber;
}

double VehicleDerivedTelemetry::headingToNextWaypoint(const QGeoCoordinate& vehicle, int currentIndex, const QList<MissionItem*>& items)
{
    if (currentIndex < 0 || currentIndex >= items.count() || !vehicle.isValid()) {
        return notANumber;
    }
    const MissionItem* item = items.at(currentIndex);
    // A param6 of 0 is taken as an item without a position.
    if (!item || item->param6() == 0) {
        return notANumber;
    }
    const QGeoCoordinate target = item->coordinate();
    if (!target.isValid() || vehicle.distanceTo(target) <= minDistanceForWaypointHeading) {
        return notANumber;
    }
    return vehicle.azimuthTo(target);
}
