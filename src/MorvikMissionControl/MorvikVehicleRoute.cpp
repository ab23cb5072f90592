#include "MorvikVehicleRoute.h"

#include "MissionItem.h"

#include <cmath>

namespace {

constexpr int kCmdNavWaypoint   = 16;
constexpr int kCmdNavLoiterTime = 19;
constexpr int kCmdDoChangeSpeed = 178;
constexpr int kFrameRelativeAlt = 3;
constexpr int kSpeedTypeAir     = 0;
// The upload's head: speed items, the NAV_TAKEOFF at 3, its speed at 4; the
// first waypoint's NAV_WAYPOINT at 8, each later one 4 items and the
// actions before it further on.
constexpr int kUploadTakeoffSeq       = 3;
constexpr int kUploadFirstWaypointSeq = 8;
constexpr int kUploadItemsPerWaypoint = 4;
constexpr int kUploadSpeedSlots       = 3;
constexpr int kSpeedTypeGround  = 1;
// An item between waypoints that the route does not keep.
constexpr int kNotKept = -100;

// The shape of a return-leg item: a plain NAV_WAYPOINT with no hold, turn or
// heading, with no speed item directly before it.
bool returnShaped(const QList<MissionItem*>& items, int index)
{
    const MissionItem* item = items[index];
    const double heading = item->param4();
    return item->command() == kCmdNavWaypoint && item->param1() == 0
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

QGeoCoordinate MorvikVehicleRoute::takeoffPlace(const QList<MissionItem*>& items, int takeoff)
{
    const auto place = [](const MissionItem* item) { return QGeoCoordinate(item->param5(), item->param6()); };
    const MissionItem* own = items.value(takeoff);
    if (own && hasPosition(own->param5(), own->param6())) {
        return place(own);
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
    // Its frame: above home, or the route's own (a route kept in the frames
    // the vehicle held flies its return in the last waypoint's frame).
    const auto legFrame = [&](int waypoint) {
        return home->frame() == kFrameRelativeAlt || home->frame() == items[waypoint]->frame();
    };

    // Two items: the climb (or descent) over the last waypoint, then home.
    const int climb = last - 1;
    if (climb >= begin && returnShaped(items, climb) && items[climb]->frame() == home->frame()
        && sameAltitude(items[climb]->param7(), altitude)) {
        const int waypoint = lastRouteWaypointBefore(items, begin, climb);
        if (waypoint >= 0 && legFrame(waypoint)
            && samePlace(items[climb]->param5(), items[climb]->param6(), items[waypoint]->param5(), items[waypoint]->param6())
            && !sameAltitude(items[waypoint]->param7(), altitude)) {
            leg.first = climb;
        }
    }
    // One item: the return altitude is the last waypoint's.
    if (leg.first < 0) {
        const int waypoint = lastRouteWaypointBefore(items, begin, last);
        if (waypoint >= 0 && legFrame(waypoint) && sameAltitude(items[waypoint]->param7(), altitude)) {
            leg.first = last;
        }
    }
    if (leg.first >= 0) {
        leg.end = QGeoCoordinate(home->param5(), home->param6(), altitude);
        leg.frame = home->frame();
    }
    return leg;
}

bool MorvikVehicleRoute::isFlightSpeedType(double speedType)
{
    const int type = int(speedType);
    return type == kSpeedTypeGround || type == kSpeedTypeAir;
}

double MorvikVehicleRoute::usualLegSpeed(const QList<MissionItem*>& items, int begin, int end)
{
    QList<double> speeds;
    QList<int> counts;
    // The speed each leg is flown at is the last one set before its end: a
    // speed set once holds for every leg after it, not for one.
    double current = qQNaN();
    bool afterFirst = false;
    for (int i = begin; i < end; i++) {
        const MissionItem* item = items[i];
        if (item->command() == kCmdDoChangeSpeed && isFlightSpeedType(item->param1()) && std::isfinite(item->param2())
            && item->param2() > 0) {
            current = item->param2();
            continue;
        }
        if (item->command() != kCmdNavWaypoint && item->command() != kCmdNavLoiterTime) {
            continue;
        }
        if (afterFirst && !std::isnan(current)) {
            const int at = speeds.indexOf(current);
            if (at < 0) {
                speeds.append(current);
                counts.append(1);
            } else {
                counts[at]++;
            }
        }
        afterFirst = true;
    }
    int best = -1;
    for (int i = 0; i < counts.count(); i++) {
        if (best < 0 || counts[i] > counts[best]) {
            best = i;
        }
    }
    return best < 0 ? qQNaN() : speeds[best];
}

double MorvikVehicleRoute::speedAtFirstWaypoint(const QList<MissionItem*>& items, int begin, int end)
{
    double speed = qQNaN();
    for (int i = begin; i < end; i++) {
        const MissionItem* item = items[i];
        if (item->command() == kCmdNavWaypoint || item->command() == kCmdNavLoiterTime) {
            break;
        }
        if (item->command() == kCmdDoChangeSpeed && isFlightSpeedType(item->param1()) && std::isfinite(item->param2())
            && item->param2() > 0) {
            speed = item->param2();
        }
    }
    return speed;
}

void MorvikVehicleRoute::ItemPlaces::setHead(int takeoff, bool homeFirst)
{
    _takeoff = takeoff;
    _homeFirst = homeFirst;
}

void MorvikVehicleRoute::ItemPlaces::addBetween(int vehicleIndex, int speedType)
{
    _between.append({ vehicleIndex, isFlightSpeedType(speedType) ? kSpeedTypeGround : speedType });
}

void MorvikVehicleRoute::ItemPlaces::addNotKept(int vehicleIndex)
{
    _between.append({ vehicleIndex, kNotKept });
}

void MorvikVehicleRoute::ItemPlaces::addWaypoint(int vehicleIndex, int waypoint)
{
    _places.insert(vehicleIndex, { waypoint, 0 });
    // The upload's speed items n places before the waypoint, by type: the
    // first waypoint has the takeoff's ground speed before its own three.
    const QList<int> uploadTypes = waypoint == 0 ? QList<int>{ 3, 2, 1, 1 } : QList<int>{ 3, 2, 1 };
    bool asUploaded = true;
    for (const auto& item : qAsConst(_between)) {
        asUploaded = asUploaded && uploadTypes.value(vehicleIndex - item.first - 1, -1) == item.second;
    }
    for (const auto& item : qAsConst(_between)) {
        if (item.second != kNotKept) {
            _places.insert(item.first, { waypoint, asUploaded ? item.first - vehicleIndex : -kUploadSpeedSlots });
        }
    }
    _between.clear();
}

void MorvikVehicleRoute::ItemPlaces::addAction(int vehicleIndex, int waypoint, int action)
{
    _places.insert(vehicleIndex, { waypoint, action + 1 });
}

void MorvikVehicleRoute::ItemPlaces::removeAction(int waypoint, int action)
{
    for (auto it = _places.begin(); it != _places.end();) {
        if (it->waypoint == waypoint && it->slot == action + 1) {
            it = _places.erase(it);
            continue;
        }
        if (it->waypoint == waypoint && it->slot > action + 1) {
            it->slot--;
        }
        ++it;
    }
}

int MorvikVehicleRoute::ItemPlaces::uploadSequence(int vehicleIndex, const QList<int>& actionCounts) const
{
    if (vehicleIndex < 0) {
        return -1;
    }
    if (vehicleIndex <= _takeoff) {
        if (vehicleIndex == _takeoff || _takeoff == kUploadTakeoffSeq) {
            // The upload's own head keeps its numbers.
            return vehicleIndex == _takeoff ? kUploadTakeoffSeq : vehicleIndex;
        }
        // Home stays item 0; another tool's speed items lead to the takeoff.
        return _homeFirst && vehicleIndex == 0 ? 0 : kUploadTakeoffSeq;
    }
    const auto it = _places.constFind(vehicleIndex);
    if (it == _places.constEnd() || it->waypoint >= actionCounts.count()) {
        return -1;
    }
    int sequence = kUploadFirstWaypointSeq + kUploadItemsPerWaypoint * it->waypoint;
    for (int k = 0; k < it->waypoint && k < actionCounts.count(); k++) {
        sequence += actionCounts[k];
    }
    return sequence + it->slot;
}
