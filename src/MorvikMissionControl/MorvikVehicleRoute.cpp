#include "MorvikVehicleRoute.h"

#include "MissionItem.h"

#include <cmath>

namespace {

constexpr int kCmdNavWaypoint   = 16;
constexpr int kCmdDoChangeSpeed = 178;
constexpr int kFrameRelativeAlt = 3;
constexpr int kSpeedTypeGround  = 1;

// The shape of a return-leg item: a plain NAV_WAYPOINT relative to home with
// no hold, turn or heading, with no speed item directly before it.
bool returnShaped(const QList<MissionItem*>& items, int index)
{
    const MissionItem* item = items[index];
    const double heading = item->param4();
    return item->command() == kCmdNavWaypoint && item->frame() == kFrameRelativeAlt && item->param1() == 0
        && item->param2() == 0 && item->param3() == 0 && (std::isnan(heading) || heading == 0)
        && (index == 0 || items[index - 1]->command() != kCmdDoChangeSpeed);
}

bool sameAltitude(double a, double b)
{
    return std::fabs(a - b) <= MorvikVehicleRoute::kSameAltitude;
}

// The last NAV_WAYPOINT of items [begin, before) when it is one of the
// route's as the upload writes them, right after the waypoint's speed items;
// else -1.
int lastRouteWaypointBefore(const QList<MissionItem*>& items, int begin, int before)
{
    for (int i = before - 1; i >= begin; i--) {
        if (items[i]->command() == kCmdNavWaypoint) {
            return i > begin && items[i - 1]->command() == kCmdDoChangeSpeed ? i : -1;
        }
    }
    return -1;
}

} // namespace

bool MorvikVehicleRoute::hasPosition(double latitude, double longitude)
{
    return std::isfinite(latitude) && std::isfinite(longitude)
        && !(std::fabs(latitude) < kSamePlaceDegrees && std::fabs(longitude) < kSamePlaceDegrees);
}

bool MorvikVehicleRoute::samePlace(double latitude1, double longitude1, double latitude2, double longitude2)
{
    return std::fabs(latitude1 - latitude2) < kSamePlaceDegrees && std::fabs(longitude1 - longitude2) < kSamePlaceDegrees;
}

QGeoCoordinate MorvikVehicleRoute::takeoffPlace(const QList<MissionItem*>& items, int takeoff, bool homeFirst)
{
    const auto place = [](const MissionItem* item) { return QGeoCoordinate(item->param5(), item->param6()); };
    const MissionItem* own = items.value(takeoff);
    if (own && hasPosition(own->param5(), own->param6())) {
        return place(own);
    }
    if (homeFirst && takeoff > 0 && hasPosition(items[0]->param5(), items[0]->param6())) {
        return place(items[0]);
    }
    for (int i = takeoff + 1; i < items.count(); i++) {
        if (items[i]->command() == kCmdNavWaypoint && hasPosition(items[i]->param5(), items[i]->param6())) {
            return place(items[i]);
        }
    }
    return QGeoCoordinate();
}

MorvikVehicleRoute::ReturnLeg MorvikVehicleRoute::returnLeg(const QList<MissionItem*>& items, int begin, int end)
{
    ReturnLeg leg;
    const int last = end - 1;
    if (last < begin || !returnShaped(items, last)) {
        return leg;
    }
    const MissionItem* home = items[last];
    const double altitude = home->param7();

    // Two items: the climb (or descent) over the last waypoint, then home.
    const int climb = last - 1;
    if (climb >= begin && returnShaped(items, climb) && sameAltitude(items[climb]->param7(), altitude)) {
        const int waypoint = lastRouteWaypointBefore(items, begin, climb);
        if (waypoint >= 0
            && samePlace(items[climb]->param5(), items[climb]->param6(), items[waypoint]->param5(), items[waypoint]->param6())
            && !sameAltitude(items[waypoint]->param7(), altitude)) {
            leg.first = climb;
        }
    }
    // One item: the return altitude is the last waypoint's.
    if (leg.first < 0) {
        const int waypoint = lastRouteWaypointBefore(items, begin, last);
        if (waypoint >= 0 && sameAltitude(items[waypoint]->param7(), altitude)) {
            leg.first = last;
        }
    }
    if (leg.first >= 0) {
        leg.end = QGeoCoordinate(home->param5(), home->param6(), altitude);
    }
    return leg;
}

double MorvikVehicleRoute::usualLegSpeed(const QList<MissionItem*>& items, int begin, int end)
{
    QList<double> speeds;
    QList<int> counts;
    bool afterFirst = false;
    for (int i = begin; i < end; i++) {
        const MissionItem* item = items[i];
        if (item->command() == kCmdNavWaypoint) {
            afterFirst = true;
        } else if (afterFirst && item->command() == kCmdDoChangeSpeed && int(item->param1()) == kSpeedTypeGround
                   && std::isfinite(item->param2()) && item->param2() > 0) {
            const int at = speeds.indexOf(item->param2());
            if (at < 0) {
                speeds.append(item->param2());
                counts.append(1);
            } else {
                counts[at]++;
            }
        }
    }
    int best = -1;
    for (int i = 0; i < counts.count(); i++) {
        if (best < 0 || counts[i] > counts[best]) {
            best = i;
        }
    }
    return best < 0 ? qQNaN() : speeds[best];
}
