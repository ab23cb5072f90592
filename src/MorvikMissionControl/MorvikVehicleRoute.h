#pragma once

#include <QGeoCoordinate>
#include <QHash>
#include <QList>

class MissionItem;

// What a vehicle's mission list says about a waypoint route beyond its items
// one by one, for rebuilding the route from it: where the route takes off,
// the return leg that the station's own upload puts before the final RTL,
// and the usual flight speed of its legs. The items stay the caller's; an
// index range [begin, end) names the items between the NAV_TAKEOFF and the
// finish item.
namespace MorvikVehicleRoute
{
    // Half a unit of MISSION_ITEM_INT's 1e-7 degrees: closer coordinates went
    // out as the same integers and are the same place.
    constexpr double kSamePlaceDegrees = 0.5e-7;
    // Altitudes travel as 32-bit floats (ArduPilot keeps centimetres): the
    // same altitude comes back this close.
    constexpr double kSameAltitude = 0.01;

    // Whether latitude and longitude name a place: finite and not 0°, 0°
    // (MAVLink's "here", which ArduPilot's NAV_TAKEOFF and a home not yet
    // set carry).
    bool hasPosition(double latitude, double longitude);
    bool samePlace(double latitude1, double longitude1, double latitude2, double longitude2);

    // Latitude and longitude of the NAV_TAKEOFF items[takeoff] when it has
    // a position; otherwise those of the first NAV_WAYPOINT after it that
    // has one. Invalid when neither has a position. (A route's takeoff point
    // is its home when home is known: the caller's.)
    QGeoCoordinate takeoffPlace(const QList<MissionItem*>& items, int takeoff);

    // The return leg at the end of items [begin, end) of a list whose next
    // item is its RTL, as the waypoint upload builds it: NAV_WAYPOINTs with
    // params 1-3 at 0 and no heading (NaN, or 0 as ArduPilot keeps it), both
    // in one frame, that of the last waypoint or frame 3 (above home), either
    // one at the last waypoint's altitude or two at one altitude, the first
    // over the last waypoint; the last one over the takeoff or custom return
    // point. The last waypoint of the route stays
    // before it, after its speed items (DO_CHANGE_SPEED), which the upload
    // puts before every waypoint of the route and never before the return
    // leg: another tool's list, without them, has no return leg.
    struct ReturnLeg {
        int            first = -1;   // index of its first item; -1: the list has none
        QGeoCoordinate end;          // where it ends, at its altitude
        int            frame = 3;    // the frame of its altitude
    };
    ReturnLeg returnLeg(const QList<MissionItem*>& items, int begin, int end);

    // The flight speed most legs after the first waypoint are flown at (the
    // earliest of equally common ones) among items [begin, end): each leg to
    // a NAV_WAYPOINT or timed loiter after the first flies the last
    // DO_CHANGE_SPEED ground speed (or airspeed, which ArduPilot's copters
    // fly as their speed) set before it, also before the first waypoint.
    // NaN when no such leg has a speed set.
    double usualLegSpeed(const QList<MissionItem*>& items, int begin, int end);

    // The flight speed in effect at the first waypoint (NAV_WAYPOINT or
    // NAV_LOITER_TIME) of items [begin, end): that of the last DO_CHANGE_SPEED
    // ground speed (or airspeed) before it. NaN without one.
    double speedAtFirstWaypoint(const QList<MissionItem*>& items, int begin, int end);

    // Whether a DO_CHANGE_SPEED of this speed type (param1) sets the speed
    // the route flies: ground speed (1) and airspeed (0), which copters fly
    // as their speed.
    bool isFlightSpeedType(double speedType);

    // Where the items of the vehicle's list stand in the route rebuilt from
    // it, to give a DO_JUMP the sequence number that the route's upload
    // gives the item it jumped to. The upload writes five items up to the
    // NAV_TAKEOFF's speed (sequence numbers 0-4; the NAV_TAKEOFF is 3), then
    // for every waypoint its three speed items (four slots before the first
    // waypoint, with the takeoff's speed), its NAV_WAYPOINT and its actions.
    // A list the upload wrote keeps every number.
    class ItemPlaces
    {
    public:
        // The items up to the NAV_TAKEOFF at index takeoff: home in item 0
        // when homeFirst, and the speed items before the takeoff.
        void setHead(int takeoff, bool homeFirst);
        // A speed item: it stands before the next waypoint, at the speed
        // item the upload puts in its place when the items between it and
        // the waypoint are the upload's speed items (types 1, 2, 3 there),
        // else at the first of the upload's speed items.
        void addBetween(int vehicleIndex, int speedType);
        // An item the route does not keep: nothing stands in its place (a
        // jump to it has nowhere to go), and the speed items after it are
        // not the upload's own.
        void addNotKept(int vehicleIndex);
        void addWaypoint(int vehicleIndex, int waypoint);
        void addAction(int vehicleIndex, int waypoint, int action);
        // Action number action of waypoint taken out of the route.
        void removeAction(int waypoint, int action);
        // The upload's sequence number of the vehicle's item vehicleIndex,
        // with actionCounts[k] action items after waypoint k; -1 when the
        // route holds nothing in its place.
        int uploadSequence(int vehicleIndex, const QList<int>& actionCounts) const;

    private:
        struct Place {
            int waypoint;
            int slot;   // 0: the NAV_WAYPOINT; n > 0: its action n; n < 0: n items before it
        };
        int               _takeoff   = -1;
        bool              _homeFirst = false;
        QHash<int, Place> _places;
        QList<QPair<int, int>> _between;     // not placed yet (index, speed type), in list order
    };
}
