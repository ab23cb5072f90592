/*
 * Turns a list of MAVLink mission items into the ordered places a vehicle flies to, each with its
 * height, speeds and the actions done there. describe() walks the items once, carrying the current
 * speeds, position, height and any pending condition from item to item; a place command opens a
 * new Place, and other items attach to the last one. Two later passes need that finished list: the
 * first folds passes over home into the return, the second finds where jumps lead, so it must come
 * after the merging. The helpers before it classify commands, normalise heights and word each
 * action for the operator.
 */
#include "MorvikFlightDescription.h"

#include "MissionCommandTree.h"
#include "MissionItem.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

#include <QHash>

VNT_LOGGING_CATEGORY(MorvikFlightDescriptionLog, "MorvikFlightDescriptionLog")

namespace {

// Published MAVLink commands, as the autopilots read them.
constexpr int kNavWaypoint          = 16;
constexpr int kNavLoiterUnlimited   = 17;
constexpr int kNavLoiterTurns       = 18;
constexpr int kNavLoiterTime        = 19;
constexpr int kNavReturnToLaunch    = 20;
constexpr int kNavLand              = 21;
constexpr int kNavTakeoff           = 22;
constexpr int kNavLoiterToAltitude  = 31;
constexpr int kNavRoi               = 80;   // read as DO_SET_ROI
constexpr int kNavSplineWaypoint    = 82;
constexpr int kNavVtolTakeoff       = 84;
constexpr int kNavVtolLand          = 85;
constexpr int kNavLast              = 95;   // commands below are places (ArduPilot's reading)
constexpr int kNavScriptTime        = 42702;
constexpr int kNavAttitudeTime      = 42703;
constexpr int kConditionDelay       = 112;
constexpr int kConditionChangeAlt   = 113;
constexpr int kConditionDistance    = 114;
constexpr int kConditionYaw         = 115;
constexpr int kDoJump               = 177;
constexpr int kDoChangeSpeed        = 178;
constexpr int kDoSetRelay           = 181;
constexpr int kDoRepeatRelay        = 182;
constexpr int kDoSetServo           = 183;
constexpr int kDoRepeatServo        = 184;
constexpr int kDoSetRoiLocation     = 195;
constexpr int kDoSetRoiNone         = 197;
constexpr int kDoSetRoi             = 201;
constexpr int kDoDigicamControl     = 203;
constexpr int kDoMountControl       = 205;
constexpr int kDoSetCamTriggDist    = 206;
constexpr int kDoGimbalPitchYaw     = 1000;
constexpr int kImageStartCapture    = 2000;
constexpr int kImageStopCapture     = 2001;
constexpr int kVideoStartCapture    = 2500;
constexpr int kVideoStopCapture     = 2501;

// Frames of a place's altitude.
constexpr int kFrameGlobal            = 0;
constexpr int kFrameGlobalInt         = 5;
constexpr int kFrameTerrain           = 10;
constexpr int kFrameTerrainInt        = 11;

// DO_CHANGE_SPEED speed types and its "back to the vehicle's own".
constexpr int kSpeedAir     = 0;
constexpr int kSpeedGround  = 1;
constexpr int kSpeedClimb   = 2;
constexpr int kSpeedDescent = 3;
constexpr double kSpeedDefault = -2;

using Description = MorvikFlightDescription;
using Place = MorvikFlightDescription::Place;
using Action = MorvikFlightDescription::Action;
using Height = MorvikFlightDescription::Height;
using Speeds = MorvikFlightDescription::Speeds;

// Splits the list into places and things done at them. NAV_WAYPOINT (16) opens a place and
// DO_SET_SERVO (183) does not; NAV_ROI (80) is below the limit but only points the camera, and the
// two scripting commands lie far above it yet take up the vehicle like a place. The jump pass
// relies on the same split.
bool isPlaceCommand(int command)
{
    return (command < kNavLast && command != kNavRoi) || command == kNavScriptTime || command == kNavAttitudeTime;
}

// MAVLink's "here" is 0°, 0°; any other finite place on the globe is one.
bool hasPosition(double latitude, double longitude)
{
    // The threshold is half of the 1e-7 degree step, so only a true 0, 0 counts as "here". One
    // zero is fine: latitude 0 with longitude 8.2 is a position. NaN and infinite values fail the
    // isfinite tests.
    return std::isfinite(latitude) && std::isfinite(longitude) && std::fabs(latitude) <= 90 && std::fabs(longitude) <= 180
        && (std::fabs(latitude) >= 0.5e-7 || std::fabs(longitude) >= 0.5e-7);
}

bool samePlace(const QGeoCoordinate& a, const QGeoCoordinate& b)
{
    return Description::samePosition(a, b);
}

bool sameValue(double a, double b)
{
    return Description::sameValue(a, b);
}

QString number(double value)
{
    return QString::number(value, 'f', 1);
}

// A parameter as written: "1500", "0.5", "nan".
QString parameter(double value)
{
    // Seven significant digits hide the noise of a 32-bit float: 0.1 sent as a float still reads
    // "0.1". They are too few for a latitude, which goes through positionText().
    return QString::number(value, 'g', 7);
}

// Brings altitudes to one reference where it can, so that lists written in different frames
// compare: 624.09 m above sea level with home at 594.09 m becomes 30 m above home. With no home
// altitude the value stays as it is and is marked AboveSeaLevel. Frames not named here count as
// above home.
Height heightOf(const MissionItem* item, double homeAltitude)
{
    Height height;
    height.value = item->param7();
    switch (item->frame()) {
    case kFrameGlobal:
    case kFrameGlobalInt:
        if (std::isfinite(homeAltitude)) {
            height.value -= homeAltitude;
        } else {
            height.reference = Height::AboveSeaLevel;
        }
        break;
    case kFrameTerrain:
    case kFrameTerrainInt:
        height.reference = Height::AboveTerrain;
        break;
    default:
        break;
    }
    // Infinity becomes NaN too, so known() has a single "none given" value to test.
    if (!std::isfinite(height.value)) {
        height.value = qQNaN();
    }
    return height;
}

bool isSpeedSet(double value)
{
    return !std::isnan(value);
}

// Words only the speeds that differ. From unset to 10 gives "flight speed 10.0 m/s", from 10 back
// to unset gives "the vehicle's own flight speed", and unset to unset gives nothing because
// sameValue() treats two NaNs as equal.
QStringList speedChanges(const Speeds& before, const Speeds& after)
{
    QStringList changes;
    const auto add = [&](double was, double now, const QString& what) {
        if (!sameValue(was, now)) {
            changes << (isSpeedSet(now) ? QStringLiteral("%1 %2 m/s").arg(what, number(now))
                                        : QStringLiteral("the vehicle's own %1").arg(what));
        }
    };
    add(before.flight, after.flight, QStringLiteral("flight speed"));
    add(before.air, after.air, QStringLiteral("airspeed"));
    add(before.climb, after.climb, QStringLiteral("climb speed"));
    add(before.descent, after.descent, QStringLiteral("descent speed"));
    return changes;
}

void applySpeed(const MissionItem* item, Speeds& speeds, bool fixedWing)
{
    const double value = item->param2();
    // Written as a negation so that NaN is caught here as well; a test for value <= 0 would let it
    // through.
    if (!(value > 0) && value != kSpeedDefault) {
        return;   // -1 and 0: no change
    }
    // Only -2 gets this far without being positive, and it clears the speed to NaN, the mark for
    // the vehicle's own.
    const double speed = value > 0 ? value : qQNaN();
    switch (static_cast<int>(item->param1())) {
    case kSpeedAir:
        // A copter flies an airspeed as its speed.
        (fixedWing ? speeds.air : speeds.flight) = speed;
        break;
    case kSpeedGround:
        speeds.flight = speed;
        break;
    case kSpeedClimb:
        speeds.climb = speed;
        break;
    case kSpeedDescent:
        speeds.descent = speed;
        break;
    default:
        break;
    }
}

// Fallback wording for commands without a sentence of their own: the name, the first four
// parameters and the position if there is one. Since the parameters are in the text, two such
// items with different values read differently.
QString otherText(const MissionItem* item)
{
    QStringList values;
    for (double value : { item->param1(), item->param2(), item->param3(), item->param4() }) {
        values << parameter(value);
    }
    QString text = QStringLiteral("%1 (%2)").arg(Description::commandName(item->command()), values.join(QStringLiteral(", ")));
    if (hasPosition(item->param5(), item->param6())) {
        text += QStringLiteral(" at %1").arg(Description::positionText(QGeoCoordinate(item->param5(), item->param6())));
    }
    return text;
}

// With parameters 90, 0, 1, 0 the text is "a turn to 90° clockwise at the vehicle's own rate": the
// angle, then whether it is relative, the direction and the rate, where a rate of 0 means none is
// given.
QString turnText(const MissionItem* item)
{
    QString text = QStringLiteral("a turn to %1°").arg(parameter(item->param1()));
    if (item->param4() != 0) {
        text += QStringLiteral(" relative to the heading");
    }
    const double direction = item->param3();
    if (direction < 0) {
        text += QStringLiteral(" counter-clockwise");
    } else if (direction > 0) {
        text += QStringLiteral(" clockwise");
    } else {
        text += QStringLiteral(" the shorter way");
    }
    text += item->param2() > 0 ? QStringLiteral(" at %1 °/s").arg(parameter(item->param2()))
                               : QStringLiteral(" at the vehicle's own rate");
    return text;
}

// Reads one item on its own, so it can be called again for the text of an item a jump repeats.
// What depends on the neighbours, held and jumpTarget, is left at its default for describe() to
// fill in. A command without a case keeps the kind Other.
Action actionOf(const MissionItem* item, int index, double homeAltitude)
{
    Action action;
    action.item = index;
    action.command = item->command();
    action.params = { item->param1(), item->param2(), item->param3(), item->param4() };
    const double p1 = item->param1(), p2 = item->param2(), p3 = item->param3();
    const bool located = hasPosition(item->param5(), item->param6());
    switch (item->command()) {
    case kDoSetCamTriggDist:
        if (p1 > 0) {
            action.kind = Action::PhotosByDistance;
            action.text = QStringLiteral("photos every %1 m").arg(parameter(p1));
            if (p3 == 1) {
                action.text += QStringLiteral(" (the first at once)");
            }
            action.plural = true;
            // Set on each action that begins taking pictures, whatever its kind, so that a reader
            // of the description need not list the kinds.
            action.startsPhotos = true;
        } else {
            action.kind = Action::PhotosByDistanceStop;
            action.text = QStringLiteral("the end of photos by distance");
        }
        break;
    case kImageStartCapture:
        if (p3 == 1) {
            action.kind = Action::Photo;
            action.text = QStringLiteral("a photo");
        } else {
            // The count in param3 decides the wording: 3 with an interval of 2 gives "3 photos 2 s
            // apart", while 0 gives "photos every 2 s until stopped".
            action.kind = Action::TimedPhotos;
            action.text = p3 > 1 ? QStringLiteral("%1 photos %2 s apart").arg(parameter(p3), parameter(p2))
                                 : QStringLiteral("photos every %1 s until stopped").arg(parameter(p2));
            action.plural = true;
        }
        action.startsPhotos = true;
        break;
    case kImageStopCapture:
        action.kind = Action::TimedPhotosStop;
        action.text = QStringLiteral("the end of timed photos");
        break;
    case kDoDigicamControl:
        // DIGICAM_CONTROL takes a picture only when param5 is 1; with another value it adjusts the
        // camera, so it must not count as a photo.
        if (item->param5() == 1) {
            action.kind = Action::Photo;
            action.text = QStringLiteral("a photo (DIGICAM_CONTROL)");
            action.startsPhotos = true;
        } else {
            action.text = otherText(item);
        }
        break;
    case kVideoStartCapture:
        action.kind = Action::Video;
        action.text = QStringLiteral("video recording");
        break;
    case kVideoStopCapture:
        action.kind = Action::VideoStop;
        action.text = QStringLiteral("the end of video recording");
        break;
    case kDoSetServo:
        action.kind = Action::Servo;
        action.text = QStringLiteral("servo %1 at %2 µs").arg(parameter(p1), parameter(p2));
        break;
    case kDoRepeatServo:
        action.kind = Action::Servo;
        action.text = QStringLiteral("servo %1 cycled to %2 µs %3 times, %4 s apart")
                          .arg(parameter(p1), parameter(p2), parameter(p3), parameter(item->param4()));
        break;
    case kDoSetRelay:
        action.kind = Action::Relay;
        action.text = QStringLiteral("relay %1 set to %2").arg(parameter(p1), parameter(p2));
        break;
    case kDoRepeatRelay:
        action.kind = Action::Relay;
        action.text = QStringLiteral("relay %1 cycled %2 times, %3 s apart").arg(parameter(p1), parameter(p2), parameter(p3));
        break;
    case kDoMountControl:
        action.kind = Action::Gimbal;
        action.text = QStringLiteral("the gimbal at pitch %1°, roll %2°, yaw %3°").arg(parameter(p1), parameter(p2), parameter(p3));
        break;
    case kDoGimbalPitchYaw:
        action.kind = Action::Gimbal;
        action.text = QStringLiteral("the gimbal at pitch %1°, yaw %2°").arg(parameter(p1), parameter(p2));
        break;
    case kDoSetRoi:
    case kDoSetRoiLocation:
    case kNavRoi:
        // The same commands both set and clear the region of interest: without a usable position
        // they end it, just as DO_SET_ROI_NONE does.
        if (located) {
            action.kind = Action::RegionOfInterest;
            action.text = QStringLiteral("a region of interest at %1, %2")
                              .arg(Description::positionText(QGeoCoordinate(item->param5(), item->param6())),
                                   heightOf(item, homeAltitude).text());
        } else {
            action.kind = Action::RegionOfInterestEnd;
            action.text = QStringLiteral("the end of the region of interest");
        }
        break;
    case kDoSetRoiNone:
        action.kind = Action::RegionOfInterestEnd;
        action.text = QStringLiteral("the end of the region of interest");
        break;
    case kConditionDelay:
        action.kind = Action::Wait;
        action.text = QStringLiteral("a wait of %1 s").arg(parameter(p1));
        action.condition = true;
        break;
    case kConditionDistance:
        action.kind = Action::WaitDistance;
        action.text = QStringLiteral("a wait until %1 m before the next place").arg(parameter(p1));
        action.condition = true;
        break;
    case kConditionChangeAlt:
        action.kind = Action::WaitAltitude;
        action.text = QStringLiteral("a wait until %1").arg(heightOf(item, homeAltitude).text());
        action.condition = true;
        break;
    case kConditionYaw:
        action.kind = Action::Turn;
        action.text = turnText(item);
        // A turn is a condition like the waits: actions after it at the same place are marked as
        // held until it is done.
        action.condition = true;
        break;
    case kDoJump:
        action.kind = Action::Jump;
        // This is an index into the item list as sent, counting home where item 0 is home. It
        // becomes a place id only once all places are known.
        action.jumpItem = static_cast<int>(p1);
        action.jumpRepeat = static_cast<int>(p2);
        action.text = QStringLiteral("a jump to item %1").arg(action.jumpItem);
        break;
    default:
        action.text = otherText(item);
        break;
    }
    return action;
}

// The kinds that receive a running number in describe(). Takeoffs, landings and returns are not
// among them and keep number 0, so they do not shift the count of the waypoints.
bool isPosition(Place::Kind kind)
{
    switch (kind) {
    case Place::Waypoint:
    case Place::Spline:
    case Place::LoiterTime:
    case Place::LoiterTurns:
    case Place::LoiterUnlimited:
    case Place::LoiterToAltitude:
        return true;
    default:
        return false;
    }
}

// A plain pass over a place: no hold, nothing done there.
bool plainPass(const Place& place)
{
    // Held speed changes count as something done here. Unheld ones need no test: they are already
    // in the speeds of the places that follow, which outlive a merge.
    return place.kind == Place::Waypoint && !place.approach && sameValue(place.hold, 0) && place.actions.isEmpty() && place.heldSpeeds.isEmpty();
}

} // namespace

bool MorvikFlightDescription::Height::sameAs(const Height& other) const
{
    // Two unknown heights are equal, a known and an unknown one are not. The reference is looked
    // at only when both are known, so a leftover AboveTerrain on a missing height makes no
    // difference.
    if (!known() || !other.known()) {
        return known() == other.known();
    }
    // Equal numbers in different references stay different: 30 m above home is not 30 m above
    // terrain. Within one reference 30.0 and 30.004 match, 30.0 and 30.006 do not.
    return reference == other.reference && std::fabs(value - other.value) < kSameHeight;
}

QString MorvikFlightDescription::Height::text() const
{
    if (!known()) {
        return QStringLiteral("no height given");
    }
    // Centimetres where they are given: 624.09 m, 30.0 m.
    const bool tenths = std::fabs(value * 10 - std::round(value * 10)) < 1e-3;
    const QString metres = QString::number(value, 'f', tenths ? 1 : 2);
    switch (reference) {
    case AboveSeaLevel:
        return QStringLiteral("%1 m above sea level").arg(metres);
    case AboveTerrain:
        return QStringLiteral("%1 m above terrain").arg(metres);
    case AboveHome:
    default:
        return QStringLiteral("%1 m above home").arg(metres);
    }
}

bool MorvikFlightDescription::samePosition(const QGeoCoordinate& a, const QGeoCoordinate& b)
{
    // Height plays no part, so a waypoint 30 m over home is at the same place as home. A step of
    // 1e-7 degrees of latitude is about 1.1 cm: four steps still match, five do not.
    return a.isValid() && b.isValid()
        && QGeoCoordinate(a.latitude(), a.longitude()).distanceTo(QGeoCoordinate(b.latitude(), b.longitude())) < kSamePlaceMetres;
}

bool MorvikFlightDescription::sameValue(double a, double b)
{
    // With just one NaN the difference is NaN and the comparison is false, so an unset speed
    // differs from any set one.
    return (std::isnan(a) && std::isnan(b)) || std::fabs(a - b) < kSameValue;
}

QString MorvikFlightDescription::commandName(int command)
{
    VntApplication* app = vntApp();
    // The name comes from the application's command tree. Without an application or a toolbox, or
    // when the tree gives an empty name, the number is shown instead, as in "MAV_CMD(31000)"; that
    // form lacks the prefix removed below and stays whole.
    MissionCommandTree* tree = app && app->toolbox() ? app->toolbox()->missionCommandTree() : nullptr;
    QString name = tree ? tree->rawName(command) : QString();
    if (name.isEmpty()) {
        name = QStringLiteral("MAV_CMD(%1)").arg(command);
    }
    if (name.startsWith(QLatin1String("MAV_CMD_"))) {
        name.remove(0, 8);
    }
    return name;
}

QString MorvikFlightDescription::positionText(const QGeoCoordinate& position)
{
    // Seven decimals match the 1e-7 degree resolution of the integer mission items.
    return QStringLiteral("%1, %2").arg(position.latitude(), 0, 'f', 7).arg(position.longitude(), 0, 'f', 7);
}

const MorvikFlightDescription::Place* MorvikFlightDescription::placeById(int id) const
{
    // A search is needed because ids are not list indexes: merging removes places and the rest
    // keep their ids. The pointer leads into this description's own list and is good only while
    // that list lives unchanged.
    for (const Place& place : _places) {
        if (place.id == id) {
            return &place;
        }
    }
    return nullptr;
}

MorvikFlightDescription MorvikFlightDescription::describe(const QList<MissionItem*>& items, const MorvikFlightContext& context)
{
    MorvikFlightDescription flight;
    flight._context = context;
    flight._home = context.home;
    int begin = 0;
    if (context.homeFirst && !items.isEmpty()) {
        // Home is skipped as an instruction, but the loop index still counts it, so item indexes
        // agree with the ones jumps name.
        begin = 1;
        const MissionItem* home = items.first();
        if (hasPosition(home->param5(), home->param6())) {
            // Home's altitude comes from the item alone. If it is not finite there, the altitude
            // given in the context is not used, and heights in the global frames stay above sea
            // level.
            flight._home = QGeoCoordinate(home->param5(), home->param6(), std::isfinite(home->param7()) ? home->param7() : qQNaN());
        }
    }
    const double homeAltitude = flight._home.isValid() ? flight._home.altitude() : qQNaN();
    const bool px4 = context.autopilot == MorvikFlightContext::PX4;

    QList<Place>& places = flight._places;
    int nextId = 0;
    QHash<int, int> placeOfItem;   // item index -> place id
    QHash<int, int> mergedInto;    // place id -> the id of the place it was merged into
    // The start is always present, so places.last() is valid even when the list opens with a speed
    // change or a servo before the takeoff.
    places.append(Place());
    places.last().id = nextId++;

    Speeds speeds;
    bool conditionActive = false;
    // Where the vehicle is and the height it flies at when it leaves it.
    QGeoCoordinate lastPosition = flight._home.isValid() ? QGeoCoordinate(flight._home.latitude(), flight._home.longitude())
                                                         : QGeoCoordinate();
    // Unknown until a place gives one. The approach to a landing and the return take their height
    // from here, since their own items do not decide it.
    Height lastHeight;
    int positionCount = 0;

    for (int i = begin; i < items.count(); i++) {
        const MissionItem* item = items[i];
        const int command = item->command();
        if (!isPlaceCommand(command)) {
            Place& here = places.last();
            placeOfItem.insert(i, here.id);
            if (command == kDoChangeSpeed) {
                // Changed on a copy so that old and new speeds can be compared for heldSpeeds. The
                // new speeds go to the next place either way: after a wait, a change to 10 m/s
                // gives that place a flight speed of 10 and notes "flight speed 10.0 m/s" here.
                Speeds next = speeds;
                applySpeed(item, next, context.fixedWing);
                if (conditionActive) {
                    here.heldSpeeds << speedChanges(speeds, next);
                }
                speeds = next;
                continue;
            }
            Action action = actionOf(item, i, homeAltitude);
            // Read before the item's own condition is added, so a condition does not hold itself
            // back. A photo, a wait and a servo in that order get held false, false, true.
            action.held = conditionActive;
            conditionActive = conditionActive || action.condition;
            here.actions << action;
            continue;
        }

        // Reaching the next place ends a pending condition, so nothing carries over from the place
        // before.
        conditionActive = false;
        Place place;
        place.id = nextId++;
        place.item = i;
        place.command = command;
        place.speeds = speeds;
        placeOfItem.insert(i, place.id);
        const bool own = hasPosition(item->param5(), item->param6());
        // An item without a usable position happens where the vehicle already is. This is invalid
        // as long as neither home nor an earlier place is known.
        const QGeoCoordinate at = own ? QGeoCoordinate(item->param5(), item->param6()) : lastPosition;
        switch (command) {
        case kNavTakeoff:
        case kNavVtolTakeoff: {
            place.kind = Place::Takeoff;
            place.position = lastPosition;
            place.height = heightOf(item, homeAltitude);
            if (context.fixedWing) {
                place.pitch = item->param1();
            }
            if (px4) {
                place.heading = item->param4();
            }
            places.append(place);
            lastHeight = place.height;
            // PX4 flies to the takeoff's own position once it has climbed;
            // ArduPilot takes off where it is.
            if (px4 && own && !samePlace(at, lastPosition)) {
                // The copy keeps the takeoff's item, height and speeds. Pitch and heading belong
                // to the climb and are cleared, or they would appear twice. Actions that follow
                // attach to this point, as it is now the last place.
                Place point = place;
                point.id = nextId++;
                point.kind = Place::TakeoffPoint;
                point.position = at;
                point.pitch = qQNaN();
                point.heading = qQNaN();
                places.append(point);
                lastPosition = at;
            }
            // Goes on to the next item, past the common ending after the switch, which would
            // append the place again and set its position to the item's own.
            continue;
        }
        case kNavWaypoint:
            place.kind = Place::Waypoint;
            place.hold = item->param1();
            if (px4) {
                place.heading = item->param4();
            }
            break;
        case kNavSplineWaypoint:
            place.kind = Place::Spline;
            place.hold = item->param1();
            break;
        case kNavLoiterTime:
            // A copter flies to it and holds there as at a waypoint.
            place.kind = context.fixedWing ? Place::LoiterTime : Place::Waypoint;
            place.hold = item->param1();
            if (context.fixedWing) {
                place.radius = item->param3();
            }
            break;
        case kNavLoiterTurns:
            place.kind = Place::LoiterTurns;
            place.turns = item->param1();
            place.radius = item->param3();
            break;
        case kNavLoiterUnlimited:
            place.kind = Place::LoiterUnlimited;
            place.radius = item->param3();
            break;
        case kNavLoiterToAltitude:
            place.kind = Place::LoiterToAltitude;
            // This command carries its radius in param2, unlike the other loiters, which use
            // param3.
            place.radius = item->param2();
            break;
        case kNavLand:
        case kNavVtolLand:
            // A copter flies to its landing's own place at the height it
            // flies at, then lands there: that flight is a pass over the
            // place, as a waypoint there would be. A plane glides to it.
            if (!context.fixedWing && own && lastPosition.isValid() && !samePlace(at, lastPosition)) {
                // Copied before the landing's own fields are set. With the copter at 30 m over A
                // and a landing at B, the list gets a waypoint over B at 30 m, then the landing at
                // B. When the landing is where the copter already is, there is no flight to add.
                Place approach = place;
                approach.kind = Place::Waypoint;
                approach.approach = true;
                approach.position = at;
                approach.height = lastHeight;
                places.append(approach);
                // The first id stays with the approach and the landing takes a new one. A jump to
                // the landing's item therefore leads to the flight there, not straight to the
                // touchdown.
                place.id = nextId++;
            }
            place.kind = Place::Land;
            place.position = at;
            // A copter lands on the ground whatever the item's altitude.
            if (context.fixedWing) {
                place.height = heightOf(item, homeAltitude);
            }
            places.append(place);
            lastPosition = at;
            // On the ground no height is carried on, so a return right after a landing has none
            // given.
            lastHeight = Height();
            continue;
        case kNavReturnToLaunch:
            place.kind = Place::Return;
            place.position = flight._home.isValid() ? QGeoCoordinate(flight._home.latitude(), flight._home.longitude())
                                                    : QGeoCoordinate();
            // Home at the height reached (above the return altitude the
            // vehicle keeps its height).
            place.height = lastHeight;
            places.append(place);
            // Invalid when home is not known; an item without a position after the return then has
            // no known place either.
            lastPosition = place.position;
            continue;
        default:
            place.kind = Place::Other;
            place.text = otherText(item);
            break;
        }
        place.position = at;
        place.height = heightOf(item, homeAltitude);
        if (isPosition(place.kind)) {
            // Counted before the merging below, which leaves the numbers already given as they
            // are.
            place.number = ++positionCount;
        }
        places.append(place);
        lastPosition = at;
        lastHeight = place.height;
    }

    // The return: plain passes over home before it are its way home, at
    // their height; so is a pass over the place before them at that height
    // (the climb before the way home).
    for (int k = 1; k < places.count(); k++) {
        // A return without a known home cannot be matched with any pass over it and is left alone.
        if (places[k].kind != Place::Return || !places[k].position.isValid()) {
            continue;
        }
        bool overHome = false;
        // Works backwards from the return, taking in passes over home until something else is met.
        // Each removal shifts the return down by one, hence k--. From k >= 2 on, the start at
        // index 0 is out of reach.
        while (k >= 2 && plainPass(places[k - 1]) && samePlace(places[k - 1].position, places[k].position)) {
            places[k].height = places[k - 1].height;
            // Jumps may name the item of the removed place, so its id must lead on to the return
            // that replaces it.
            mergedInto.insert(places[k - 1].id, places[k].id);
            places.removeAt(k - 1);
            k--;
            overHome = true;
        }
        // For A at 30 m, A at 50 m, home at 50 m and a return, the loop above has removed the pass
        // over home and given the return 50 m; this removes A at 50 m, leaving A at 30 m and the
        // return at 50 m. It applies only after a pass over home was merged.
        if (overHome && k >= 3 && plainPass(places[k - 1]) && places[k - 1].height.sameAs(places[k].height)
            && samePlace(places[k - 1].position, places[k - 2].position)) {
            mergedInto.insert(places[k - 1].id, places[k].id);
            places.removeAt(k - 1);
            k--;
        }
    }

    // Where each jump leads: the first place at or after the item it names,
    // doing again the actions between.
    const auto resolve = [&mergedInto](int id) {
        // An id that was not merged comes back as it is, including the -1 for none.
        while (mergedInto.contains(id)) {
            id = mergedInto.value(id);
        }
        return id;
    };
    for (Place& place : places) {
        for (Action& action : place.actions) {
            if (action.kind != Action::Jump) {
                continue;
            }
            const int target = action.jumpItem;
            // A jump out of the list keeps jumpTarget at -1, its value for no target.
            if (target < 0 || target >= items.count()) {
                continue;
            }
            // A jump to item 0 of a list that begins with home starts at the first real
            // instruction.
            int j = qMax(target, begin);
            // If item 3 is a photo and item 4 a waypoint, a jump to item 3 records "a photo" as
            // done again and leads to the place of item 4. Speed changes and further jumps on the
            // way are passed over without being recorded.
            for (; j < items.count() && !isPlaceCommand(items[j]->command()); j++) {
                const int command = items[j]->command();
                if (command != kDoChangeSpeed && command != kDoJump) {
                    action.jumpRedone << actionOf(items[j], j, homeAltitude).text;
                }
            }
            // When the list ends before another place comes, the target stays -1 while the actions
            // found on the way remain in jumpRedone.
            if (j < items.count()) {
                action.jumpTarget = resolve(placeOfItem.value(j, -1));
            }
        }
    }
    qCDebug(MorvikFlightDescriptionLog) << "described" << items.count() << "items as" << places.count() << "places";
    return flight;
}
