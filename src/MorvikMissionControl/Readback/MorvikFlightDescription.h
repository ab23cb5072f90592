#pragma once

#include <QGeoCoordinate>
#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <cmath>

class MissionItem;

Q_DECLARE_LOGGING_CATEGORY(MorvikFlightDescriptionLog)

// Who reads a mission list, for MorvikFlightDescription.
struct MorvikFlightContext
{
    enum Autopilot { ArduPilot, PX4 };

    Autopilot autopilot = ArduPilot;
    // A plane: it glides to its landing and flies through its waypoints;
    // else a copter.
    bool fixedWing = false;
    // Item 0 of the list is home (ArduPilot keeps it there): no instruction,
    // but the jump targets count it.
    bool homeFirst = false;
    // The vehicle's home: latitude and longitude when known (else invalid),
    // its altitude above sea level when known (else NaN). Item 0 of a
    // homeFirst list that has a position takes its place.
    QGeoCoordinate home;
};

// What a vehicle does with a mission list, read as its autopilot reads
// MAVLink mission items (ArduPilot's reading, and PX4's where it differs):
// the places it flies to in order with their heights in one reference, what
// it does there (holds, turns, landings, the return, waits and what they
// hold back, photos, servos, gimbal and region of interest), where its jumps
// lead and how often, and the speeds of its legs.
//
// Two lists that a vehicle flies alike describe alike, however they are
// written: one speed item or three, a copter's loiter of some seconds or a
// waypoint holding as long, a copter's landing at a place of its own (the
// flight there, then the landing) or a waypoint over that place at the
// height it flies at and a landing there, a return to launch or a leg over
// home at the height reached before it.
//
// It reads the items alone, knowing nothing of the vendor route's layout:
// it is what the route rebuilt from a vehicle's list is checked against
// (MorvikFlightComparison).
class MorvikFlightDescription
{
public:
    // Heights closer than this are the same (altitudes travel as 32-bit
    // floats; ArduPilot keeps centimetres), m.
    static constexpr double kSameHeight = 0.005;
    // Places closer than this are the same (MISSION_ITEM_INT carries
    // 1e-7 degrees, about a centimetre), m.
    static constexpr double kSamePlaceMetres = 0.05;
    // Speeds, hold times and other values closer than this are the same.
    static constexpr double kSameValue = 0.001;

    struct Height {
        enum Reference { AboveHome, AboveSeaLevel, AboveTerrain };
        double    value     = qQNaN();   // NaN: none given
        Reference reference = AboveHome;

        bool    known() const { return !std::isnan(value); }
        bool    sameAs(const Height& other) const;
        // "30.0 m above home"
        QString text() const;
    };

    // The speeds in effect; NaN: the vehicle's own (none set).
    struct Speeds {
        double flight  = qQNaN();   // ground speed; a copter's airspeed too
        double air     = qQNaN();   // a plane's airspeed
        double climb   = qQNaN();
        double descent = qQNaN();
    };

    // Something done at a place (a DO or condition item): from the moment
    // the vehicle completes the place until the next place is reached.
    struct Action {
        enum Kind {
            PhotosByDistance,   // DO_SET_CAM_TRIGG_DIST above 0
            PhotosByDistanceStop,
            Photo,              // one photo (IMAGE_START_CAPTURE of 1, DIGICAM_CONTROL)
            TimedPhotos,        // IMAGE_START_CAPTURE of several, or until stopped
            TimedPhotosStop,
            Video,
            VideoStop,
            Servo,
            Relay,
            Gimbal,
            RegionOfInterest,
            RegionOfInterestEnd,
            Wait,               // CONDITION_DELAY
            WaitDistance,       // CONDITION_DISTANCE
            WaitAltitude,       // CONDITION_CHANGE_ALT
            Turn,               // CONDITION_YAW
            Jump,
            Other,
        };
        Kind          kind    = Other;
        int           item    = -1;    // its index in the list
        int           command = 0;
        QString       text;            // what it does: "photos every 20 m"
        bool          plural  = false; // text takes "are"
        bool          startsPhotos = false;
        // A condition: what follows it at its place waits until it is met
        // (and is skipped if the next place is reached first).
        bool          condition = false;
        // Waits for a condition before it at the same place.
        bool          held    = false;
        QList<double> params;          // param1-param4
        // A jump: the place it leads to (a place id; -1: none, the item it
        // names is not an instruction), the item it names, the actions it
        // does again on the way there, and how often (-1: for ever).
        int           jumpTarget = -1;
        int           jumpItem   = -1;
        QStringList   jumpRedone;
        int           jumpRepeat = 0;
    };

    struct Place {
        enum Kind {
            Start,              // the mission's start, on the ground: what comes before the first place
            Takeoff,
            TakeoffPoint,       // PX4 flies to its takeoff's position after the climb
            Waypoint,
            Spline,
            LoiterTime,         // a plane's: it circles (a copter holds as at a waypoint)
            LoiterTurns,
            LoiterUnlimited,
            LoiterToAltitude,
            Land,
            Return,
            Other,
        };
        Kind           kind    = Start;
        // A copter's flight to its landing's own place, at the height it
        // flies at (a Waypoint, of the landing's item).
        bool           approach = false;
        int            id      = 0;    // stays while places are merged
        int            item    = -1;   // the index of its item; -1: the start
        int            command = 0;
        // Its place among the places flown to (waypoints, splines, loiters
        // and other positions), from 1; 0 for the others.
        int            number  = 0;
        QGeoCoordinate position;       // latitude and longitude; invalid: not known
        Height         height;
        double         hold    = 0;    // s
        double         turns   = 0;
        double         radius  = 0;    // m
        double         pitch   = qQNaN();   // a plane's takeoff: its least pitch, degrees
        // The heading PX4 turns to there (param4 of a waypoint or takeoff),
        // degrees; NaN: it keeps its own (ArduPilot's copters always do).
        double         heading = qQNaN();
        Speeds         speeds;         // in effect on the way to it
        // The speed changes done here that wait for a condition, as text
        // ("flight speed 10.0 m/s"): the leg after it starts without them.
        QStringList    heldSpeeds;
        QList<Action>  actions;
        QString        text;           // Other: its command and parameters
    };

    // Describes items (not kept) as the vehicle of context flies them.
    static MorvikFlightDescription describe(const QList<MissionItem*>& items, const MorvikFlightContext& context);

    const QList<Place>&        places() const { return _places; }
    const MorvikFlightContext& context() const { return _context; }
    // Home as the description uses it (see MorvikFlightContext::home).
    QGeoCoordinate             home() const { return _home; }
    // The place of this id; null when there is none.
    const Place*               placeById(int id) const;

    // The same place: latitudes and longitudes closer than kSamePlaceMetres
    // (false when either is not known).
    static bool samePosition(const QGeoCoordinate& a, const QGeoCoordinate& b);
    // Equal within kSameValue; NaN equals NaN (a speed not set).
    static bool sameValue(double a, double b);
    // A command as MAVLink names it, without "MAV_CMD_".
    static QString commandName(int command);
    // "47.1000000, 8.2000000"
    static QString positionText(const QGeoCoordinate& position);

private:
    MorvikFlightContext _context;
    QGeoCoordinate      _home;
    QList<Place>        _places;
};
