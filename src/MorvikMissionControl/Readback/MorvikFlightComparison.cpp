/*
 * Turns two flight descriptions, the one the vehicle holds and the planned one, into English
 * sentences about what differs. The places of both flights are first paired in flight order at the
 * least total cost, and that pairing then carries all the rest: names, jump targets, actions and
 * speeds are compared through it. Speed sentences come first in the result, followed by those
 * about places and actions in flight order. Actions that find no partner at their own place are
 * kept aside and matched across places before they are reported as dropped or added. An empty
 * result means the comparison found nothing to say.
 */
#include "MorvikFlightComparison.h"

#include "VntLoggingCategory.h"

#include <QHash>
#include <QLocale>
#include <QMap>
#include <QVector>

#include <algorithm>
#include <limits>

VNT_LOGGING_CATEGORY(MorvikFlightComparisonLog, "MorvikFlightComparisonLog")

namespace {

using Description = MorvikFlightDescription;
using Place = MorvikFlightDescription::Place;
using Action = MorvikFlightDescription::Action;
using Height = MorvikFlightDescription::Height;
using Speeds = MorvikFlightDescription::Speeds;

// Pairing costs: a place left out or added costs a gap; paired places cost
// what differs between them, less than two gaps (a landing that moves is
// the same landing, moved).
constexpr double kGapCost    = 1.0;
// The dearest allowed pair costs 0.5 for the kind, 1.2 for the move, 0.1 for a distance of 10 km
// or more and 0.1 for the height: 1.9 in all, just under the 2.0 of two gaps. Raising the sum to
// 2.0 or more would let a changed place be told as one dropped and another added.
constexpr double kKindCost   = 0.5;
// More than one gap, so that shared places stay together. With P, Q held and Q, S planned, two
// moves cost at least 2.4, while dropping P, keeping Q and adding S costs 2.0.
constexpr double kMovedCost  = 1.2;
constexpr double kHeightCost = 0.1;
// Infinity plus any cost stays infinity and fails the strict comparison in pairInOrder, so a
// forbidden pair cannot be picked. The same value marks cells not reached yet.
constexpr double kNoPair     = std::numeric_limits<double>::infinity();
// Places more apart than this pair no more readily than at this distance, m.
constexpr double kMovedCostDistance = 10000;
// The pairing looks this far off the diagonal beyond the difference in length.
constexpr int kPairingBand = 64;

// The groups within which places may pair. Waypoints, splines, loiters and the takeoff's point
// share Position, so a waypoint that becomes a loiter is reported as a changed place, not as one
// removed and one added.
enum class PlaceClass { Start, Takeoff, Position, Land, Return, Other };

PlaceClass classOf(Place::Kind kind)
{
    switch (kind) {
    case Place::Start:
        return PlaceClass::Start;
    case Place::Takeoff:
        return PlaceClass::Takeoff;
    case Place::Land:
        return PlaceClass::Land;
    case Place::Return:
        return PlaceClass::Return;
    case Place::Other:
        return PlaceClass::Other;
    default:
        return PlaceClass::Position;
    }
}

QString metresPerSecond(double value)
{
    return QStringLiteral("%1 m/s").arg(value, 0, 'f', 1);
}

QString capitalised(QString text)
{
    if (!text.isEmpty()) {
        text[0] = text[0].toUpper();
    }
    return text;
}

// Fewer decimals as the distance grows: 0.456 gives 0.46, 3.21 gives 3.2 and 12.6 gives 13. The
// choice is made before rounding, so 9.96 reads 10.0.
QString distanceText(double metres)
{
    return QString::number(metres, 'f', metres >= 10 ? 0 : (metres >= 1 ? 1 : 2));
}

// Both coordinates are rebuilt without their altitude, so a place that only climbs has moved 0 m;
// height differences are worded on their own.
double groundDistance(const QGeoCoordinate& a, const QGeoCoordinate& b)
{
    return QGeoCoordinate(a.latitude(), a.longitude()).distanceTo(QGeoCoordinate(b.latitude(), b.longitude()));
}

// Pairs two sequences in order by cost (kNoPair: never paired), each
// element paired at most once; -1 for an element left alone.
template<typename Cost>
QList<QPair<int, int>> pairInOrder(int n, int m, Cost cost, double gap)
{
    // Only cells near the diagonal: the memory follows the lists' lengths,
    // not their product.
    const int band = std::abs(n - m) + kPairingBand;
    const int width = 2 * band + 1;
    // Each row stores only the columns from i - band to i + band, shifted so that the diagonal
    // sits in the middle. With n = 3 and m = 5 the band is 2 + 64 = 66 and the width 133, so cell
    // (0, 0) is at 66 and cell (1, 0) at 133 + 65 = 198. An index outside the band would land in a
    // neighbouring row.
    const auto cell = [band, width](int i, int j) { return i * width + (j - i + band); };
    const auto inBand = [band](int i, int j) { return std::abs(i - j) <= band; };
    QVector<double> best((n + 1) * width, kNoPair);
    QVector<char> step((n + 1) * width, 0);   // 1 pair, 2 left alone in a, 3 in b
    // Reads a neighbour without any bounds check by the caller: a negative index or a cell outside
    // the band counts as unreachable. Writes go to best directly, since the loops below stay
    // inside the band.
    const auto bestAt = [&](int i, int j) { return i >= 0 && j >= 0 && inBand(i, j) ? best[cell(i, j)] : kNoPair; };
    best[cell(0, 0)] = 0;
    for (int i = 0; i <= n; i++) {
        for (int j = qMax(0, i - band); j <= qMin(m, i + band); j++) {
            if (i == 0 && j == 0) {
                continue;
            }
            // best holds the least cost of aligning the first i elements of a with the first j of
            // b. All three comparisons are strict, so on a tie a pair wins over a gap, and leaving
            // out an element of a wins over leaving out one of b. Changing the order of the three
            // tests changes which of several equally cheap pairings the operator reads about.
            double value = kNoPair;
            char from = 0;
            if (i > 0 && j > 0) {
                const double paired = bestAt(i - 1, j - 1) + cost(i - 1, j - 1);
                if (paired < value) {
                    value = paired;
                    from = 1;
                }
            }
            if (i > 0 && bestAt(i - 1, j) + gap < value) {
                value = bestAt(i - 1, j) + gap;
                from = 2;
            }
            if (j > 0 && bestAt(i, j - 1) + gap < value) {
                value = bestAt(i, j - 1) + gap;
                from = 3;
            }
            best[cell(i, j)] = value;
            step[cell(i, j)] = from;
        }
    }
    QList<QPair<int, int>> pairs;
    // Walks back from the end of both lists to the origin, prepending so that the pairs come out
    // in flight order. The band is wider than the difference in length, so the end cell always
    // lies in it. Along the edges only gaps were possible, so neither index drops below zero. With
    // one place inserted in the middle of two, the result is (0, 0), (-1, 1), (1, 2).
    for (int i = n, j = m; i > 0 || j > 0;) {
        switch (step[cell(i, j)]) {
        case 1:
            pairs.prepend({ --i, --j });
            break;
        case 2:
            pairs.prepend({ --i, -1 });
            break;
        default:
            pairs.prepend({ -1, --j });
            break;
        }
    }
    return pairs;
}

// Cost of treating a held and a planned place as the same one. Places of different classes never
// pair, nor do two Other places with different commands, because no sentence could tell one as a
// change of the other.
double placeCost(const Place& a, const Place& b)
{
    if (classOf(a.kind) != classOf(b.kind) || (a.kind == Place::Other && a.command != b.command)) {
        return kNoPair;
    }
    // The start pairs free of charge wherever it lies.
    if (a.kind == Place::Start) {
        return 0;
    }
    double cost = 0;
    if (a.kind != b.kind) {
        cost += kKindCost;
    }
    // The distance adds at most 0.1, just enough to prefer the nearer of two candidates: a move of
    // 100 m costs 1.201, one of 10 km or more 1.3. A position valid on one side only costs nothing
    // here, yet _comparePlaces still words it.
    if (a.position.isValid() && b.position.isValid() && !Description::samePosition(a.position, b.position)) {
        cost += kMovedCost + qMin(groundDistance(a.position, b.position), kMovedCostDistance) / kMovedCostDistance * 0.1;
    }
    if (!a.height.sameAs(b.height)) {
        cost += kHeightCost;
    }
    return cost;
}

// A negative count means without end. Zero takes the general form and reads "0 times".
QString repeatText(int repeat)
{
    if (repeat < 0) {
        return QStringLiteral("for ever");
    }
    return repeat == 1 ? QStringLiteral("once") : QStringLiteral("%1 times").arg(repeat);
}

// The words of one comparison: both flights, how their places pair, and
// the names the operator knows them by.
class Wording
{
public:
    // Keeps references to both descriptions, so they must outlive this object. The pairing has to
    // be done before the two maps are filled, and the maps before any jump is worded, because a
    // jump names its target by place id and the id leads to a name only through its pair.
    Wording(const Description& held, const Description& planned)
        : _held(held)
        , _planned(planned)
    {
        const QList<Place>& a = held.places();
        const QList<Place>& b = planned.places();
        pairs = pairInOrder(a.count(), b.count(), [&](int i, int j) { return placeCost(a[i], b[j]); }, kGapCost);
        for (int k = 0; k < pairs.count(); k++) {
            if (pairs[k].first >= 0) {
                _heldPair.insert(a[pairs[k].first].id, k);
            }
            if (pairs[k].second >= 0) {
                _plannedPair.insert(b[pairs[k].second].id, k);
            }
        }
    }

    // To be called once per object: the loose actions gathered on the way stay in their lists, and
    // a second call would gather them again. The speed sentences are built apart from _sentences,
    // which _placeSentences clears and refills.
    QStringList sentences()
    {
        QStringList speeds = _speedSentences();
        _placeSentences();
        return speeds + _sentences;
    }

    // One entry for each pair in flight order: the index in the held places and the index in the
    // planned ones, with -1 on the side that lacks the place. Elsewhere in this class a "pair" is
    // an index into this list.
    QList<QPair<int, int>> pairs;

private:
    // Valid only where the pair has a held place, as _b is only where it has a planned one; an
    // index of -1 would reach outside the list. Callers test _paired or the side they need first.
    const Place& _a(int pair) const { return _held.places()[pairs[pair].first]; }
    const Place& _b(int pair) const { return _planned.places()[pairs[pair].second]; }
    bool _paired(int pair) const { return pairs[pair].first >= 0 && pairs[pair].second >= 0; }

    // The name of the planned flight's place at index: as the route names it.
    QString _plannedName(int index) const
    {
        const QList<Place>& places = _planned.places();
        const Place& place = places[index];
        // Looks back for the nearest numbered place, to tell places of one kind apart: the second
        // of two landings becomes "the landing after waypoint 5". With no numbered place before it
        // the addition is empty.
        const auto after = [&]() {
            for (int k = index - 1; k > 0; k--) {
                if (places[k].number > 0) {
                    return QStringLiteral(" after waypoint %1").arg(places[k].number);
                }
            }
            return QString();
        };
        // A takeoff, landing or return gets the addition only if the flight has more than one of
        // its kind; a single one needs no telling apart.
        const auto count = [&](Place::Kind kind) {
            return std::count_if(places.cbegin(), places.cend(), [kind](const Place& p) { return p.kind == kind; });
        };
        switch (place.kind) {
        case Place::Start:
            return QStringLiteral("the start");
        case Place::Takeoff:
            return QStringLiteral("the takeoff") + (count(Place::Takeoff) > 1 ? after() : QString());
        case Place::TakeoffPoint:
            return QStringLiteral("the takeoff's point");
        case Place::Land:
            return QStringLiteral("the landing") + (count(Place::Land) > 1 ? after() : QString());
        case Place::Return:
            return QStringLiteral("the return") + (count(Place::Return) > 1 ? after() : QString());
        case Place::Other:
            return QStringLiteral("the %1%2").arg(Description::commandName(place.command), after());
        default:
            return QStringLiteral("waypoint %1").arg(place.number);
        }
    }

    // The name of a pair: the planned flight's, else the vehicle's item.
    QString _name(int pair) const
    {
        // Planned names come first because they match the route as planned. A place the plan lacks
        // has no such name and is called by its item number on the vehicle, such as "vehicle item
        // 7".
        if (pairs[pair].second >= 0) {
            return _plannedName(pairs[pair].second);
        }
        const Place& place = _a(pair);
        return place.kind == Place::Start ? QStringLiteral("the start") : QStringLiteral("vehicle item %1").arg(place.item);
    }

    // A held place's name by its id (a jump's target).
    QString _heldTargetName(const Action& jump) const
    {
        // A negative target means the jump points at an item without an instruction, so only the
        // item number can be given. Any other target must be the id of a place in the held flight:
        // a lookup that misses gives 0, which is the first pair.
        if (jump.jumpTarget < 0) {
            return QStringLiteral("item %1, which holds no instruction").arg(jump.jumpItem);
        }
        return _name(_heldPair.value(jump.jumpTarget));
    }

    QString _plannedTargetName(const Action& jump) const
    {
        if (jump.jumpTarget < 0) {
            return QStringLiteral("item %1, which holds no instruction").arg(jump.jumpItem);
        }
        return _name(_plannedPair.value(jump.jumpTarget));
    }

    // The flag tells which flight the action belongs to. Target ids count within their own flight,
    // so a held jump looked up in the planned map would name the wrong place. Other actions carry
    // their words ready in text.
    QString _actionText(const Action& action, bool held) const
    {
        if (action.kind == Action::Jump) {
            return QStringLiteral("the jump to %1 (%2)")
                .arg(held ? _heldTargetName(action) : _plannedTargetName(action), repeatText(action.jumpRepeat));
        }
        return action.text;
    }

    // Photo series and video run on from their place, the others happen at it. _placeSentences
    // also reads the result to choose between "starts" and "is done" for a moved action.
    static QString _preposition(const Action& action)
    {
        switch (action.kind) {
        case Action::PhotosByDistance:
        case Action::TimedPhotos:
        case Action::Video:
            return QStringLiteral("from");
        default:
            return QStringLiteral("at");
        }
    }

    static QString _placeText(const Place& place)
    {
        const QString where = Description::positionText(place.position);
        const QString height = place.height.text();
        // Without a hold this stays empty, so a plain waypoint's text ends with its height.
        const QString hold = place.hold > 0 ? QStringLiteral(", holding %1 s").arg(place.hold) : QString();
        switch (place.kind) {
        case Place::Takeoff:
            return QStringLiteral("a takeoff to %1").arg(height);
        case Place::TakeoffPoint:
            return QStringLiteral("the flight to the takeoff's position %1 at %2").arg(where, height);
        case Place::Waypoint:
            return place.approach ? QStringLiteral("the flight over the landing point %1 at %2").arg(where, height)
                                  : QStringLiteral("a waypoint at %1, %2%3").arg(where, height, hold);
        case Place::Spline:
            return QStringLiteral("a spline waypoint at %1, %2%3").arg(where, height, hold);
        case Place::LoiterTime:
            return QStringLiteral("a loiter of %1 s at %2, %3").arg(place.hold).arg(where, height);
        case Place::LoiterTurns:
            return QStringLiteral("a loiter of %1 turns at %2, %3").arg(place.turns).arg(where, height);
        case Place::LoiterUnlimited:
            return QStringLiteral("a loiter without end at %1, %2").arg(where, height);
        case Place::LoiterToAltitude:
            return QStringLiteral("a loiter at %1 until %2").arg(where, height);
        case Place::Land:
            return place.position.isValid() ? QStringLiteral("a landing at %1").arg(where)
                                            : QStringLiteral("a landing where the vehicle is");
        case Place::Return:
            return QStringLiteral("a return to launch");
        case Place::Other:
            return place.height.known() ? QStringLiteral("%1, %2").arg(place.text, height) : place.text;
        case Place::Start:
        default:
            return QString();
        }
    }

    // Names the kind without position or height, because _comparePlaces gives a move and a new
    // height sentences of their own; _placeText would say them twice.
    static QString _kindNoun(const Place& place)
    {
        switch (place.kind) {
        case Place::Waypoint:
            return QStringLiteral("a waypoint");
        case Place::Spline:
            return QStringLiteral("a spline waypoint");
        case Place::LoiterTime:
            return QStringLiteral("a timed loiter");
        case Place::LoiterTurns:
            return QStringLiteral("a loiter of turns");
        case Place::LoiterUnlimited:
            return QStringLiteral("a loiter without end");
        case Place::LoiterToAltitude:
            return QStringLiteral("a loiter to a height");
        case Place::TakeoffPoint:
            return QStringLiteral("the takeoff's point");
        default:
            return _placeText(place);
        }
    }

    // The note appears only if both heights are known, their references differ and one of them is
    // above sea level. It tells the operator why the two numbers in the sentence cannot be held
    // against each other directly. Two different references without sea level get no note.
    QString _heightNote(const Height& a, const Height& b) const
    {
        const bool seaLevel = a.reference == Height::AboveSeaLevel || b.reference == Height::AboveSeaLevel;
        return a.known() && b.known() && a.reference != b.reference && seaLevel
            ? QStringLiteral(" (home's altitude is not known)")
            : QString();
    }

    // The place of the planned flight after pair (for "the leg to ...").
    QString _nextPlannedName(int pair) const
    {
        // Pairs holding only a vehicle place are skipped, since the planned flight has no leg to
        // them.
        for (int k = pair + 1; k < pairs.count(); k++) {
            if (pairs[k].second >= 0) {
                return _name(k);
            }
        }
        return QStringLiteral("the end");
    }

    // Whether the planned flight's place at index is a plain pass that only
    // plain passes follow up to a return: part of the way home.
    bool _onTheWayHome(int index) const
    {
        const QList<Place>& places = _planned.places();
        // The check begins with the place itself, so a hold or an action on it already rules it
        // out. For waypoint, waypoint, return both waypoints qualify; a hold of 5 s on the second
        // disqualifies both, as the first is then followed by a place that is more than a pass. A
        // flight without a later return gives false.
        for (int k = index; k < places.count(); k++) {
            if (places[k].kind == Place::Return) {
                return k > index;
            }
            const Place& place = places[k];
            if (place.kind != Place::Waypoint || place.hold != 0 || !place.actions.isEmpty() || !place.heldSpeeds.isEmpty()) {
                return false;
            }
        }
        return false;
    }

    void _placeSentences();
    void _comparePlaces(int pair);
    void _compareActions(int pair);
    void _compareJumps(int pair, const Action& a, const Action& b);
    QStringList _speedSentences() const;

    const Description& _held;
    const Description& _planned;
    QHash<int, int>    _heldPair;      // place id -> pair
    QHash<int, int>    _plannedPair;
    QStringList        _sentences;

    // Actions not paired at their place, for the pairing across places.
    struct Loose {
        // Index into pairs of the place the action was found at; its sentence is filed under that
        // pair.
        int    pair;
        Action action;
        // Set once the action has found its counterpart at some place, so that it is neither
        // matched twice nor reported as dropped or added.
        bool   used = false;
    };
    QList<Loose> _looseHeld;
    QList<Loose> _loosePlanned;
};

// Appends one sentence for each property that differs, in a fixed order, to _sentences, from where
// _placeSentences takes them. Needs a pair with both sides. Actions are left to _compareActions,
// apart from the conditions that hold back speeds.
void Wording::_comparePlaces(int pair)
{
    const Place& a = _a(pair);
    const Place& b = _b(pair);
    const QString name = _name(pair);
    const QString Name = capitalised(name);
    if (a.kind != b.kind) {
        _sentences << QStringLiteral("%1 is %2 instead of %3 (vehicle item %4).").arg(Name, _kindNoun(b), _kindNoun(a)).arg(a.item);
    }
    // A start, takeoff or return gets no sentence about its position, even where the two flights
    // store different ones.
    const bool located = a.kind != Place::Takeoff && a.kind != Place::Return && a.kind != Place::Start;
    if (located && a.position.isValid() && b.position.isValid() && !Description::samePosition(a.position, b.position)) {
        // If the new position is that of another numbered place, the sentence names it, as in
        // "Waypoint 3 moves 25 m, to waypoint 1." The place itself is left out of the search, or
        // it would match its own position.
        QString onto;
        const QList<Place>& planned = _planned.places();
        for (int k = 0; k < planned.count(); k++) {
            if (k != pairs[pair].second && planned[k].number > 0 && Description::samePosition(planned[k].position, b.position)) {
                onto = QStringLiteral(", to %1").arg(_plannedName(k));
                break;
            }
        }
        _sentences << QStringLiteral("%1 moves %2 m%3.").arg(Name, distanceText(groundDistance(a.position, b.position)), onto);
    } else if (located && a.position.isValid() != b.position.isValid()) {
        // Only one side has a position. The other acts where the vehicle happens to be, so there
        // is no distance to give and the known position is named instead.
        _sentences << (b.position.isValid()
                           ? QStringLiteral("%1 is at %2 instead of where the vehicle is.").arg(Name, Description::positionText(b.position))
                           : QStringLiteral("%1 is where the vehicle is instead of at %2.").arg(Name, Description::positionText(a.position)));
    }
    if (!a.height.sameAs(b.height)) {
        const QString note = _heightNote(a.height, b.height);
        if (a.kind == Place::Takeoff) {
            _sentences << QStringLiteral("%1 climbs to %2 instead of %3%4.").arg(Name, b.height.text(), a.height.text(), note);
        } else if (a.kind == Place::Return) {
            _sentences << QStringLiteral("%1 flies home at %2 instead of %3%4.").arg(Name, b.height.text(), a.height.text(), note);
        } else {
            _sentences << QStringLiteral("%1 flies at %2 instead of %3%4.").arg(Name, b.height.text(), a.height.text(), note);
        }
    }
    if (!Description::sameValue(a.hold, b.hold)) {
        _sentences << QStringLiteral("%1 holds %2 s instead of %3 s.").arg(Name).arg(b.hold).arg(a.hold);
    }
    if (!Description::sameValue(a.turns, b.turns)) {
        _sentences << QStringLiteral("%1 circles %2 turns instead of %3.").arg(Name).arg(b.turns).arg(a.turns);
    }
    if (!Description::sameValue(a.radius, b.radius)) {
        _sentences << QStringLiteral("%1 circles with a radius of %2 m instead of %3 m.").arg(Name).arg(b.radius).arg(a.radius);
    }
    if (!Description::sameValue(a.pitch, b.pitch)) {
        _sentences << QStringLiteral("%1 climbs at a pitch of at least %2° instead of %3°.").arg(Name).arg(b.pitch).arg(a.pitch);
    }
    if (!Description::sameValue(a.heading, b.heading)) {
        // NaN stands for no heading given, and is worded instead of printed as a number.
        const auto heading = [](double value) {
            return std::isnan(value) ? QStringLiteral("keeping its heading") : QStringLiteral("turning to %1°").arg(value);
        };
        _sentences << QStringLiteral("%1 is flown %2 instead of %3.").arg(Name, heading(b.heading), heading(a.heading));
    }
    if (a.text != b.text) {
        _sentences << QStringLiteral("%1 is %2 instead of %3.").arg(Name, b.text, a.text);
    }
    // A condition at a place can delay speed changes meant for the next leg. Three cases follow:
    // the delay is new, gone, or covers other speeds.
    if (a.heldSpeeds != b.heldSpeeds) {
        // Takes the first action marked as a condition. In the case where the delay is gone it is
        // asked of the held place, because the planned one may have no condition left.
        const auto condition = [](const Place& place) {
            for (const Action& action : place.actions) {
                if (action.condition) {
                    return action.text;
                }
            }
            return QStringLiteral("a condition");
        };
        const QString next = _nextPlannedName(pair);
        // The C locale keeps the list in the same form whatever language the system is set to,
        // matching the fixed English around it.
        const QString list = QLocale::c().createSeparatedList(b.heldSpeeds);
        if (a.heldSpeeds.isEmpty()) {
            _sentences << QStringLiteral("At %1, %2 now holds back the %3 of the leg to %4: that leg starts at the speeds before "
                                         "until it is met.")
                              .arg(name, condition(b), list, next);
        } else if (b.heldSpeeds.isEmpty()) {
            _sentences << QStringLiteral("At %1, %2 no longer holds back the %3 of the leg to %4.")
                              .arg(name, condition(a), QLocale::c().createSeparatedList(a.heldSpeeds), next);
        } else {
            _sentences << QStringLiteral("At %1, %2 holds back the %3 of the leg to %4 instead of the %5.")
                              .arg(name, condition(b), list, next, QLocale::c().createSeparatedList(a.heldSpeeds));
        }
    }
}

// Words the target, the repeat count and the redone work apart, so one jump can give up to three
// sentences. The last two name the planned target even if the target changed as well.
void Wording::_compareJumps(int pair, const Action& a, const Action& b)
{
    const QString name = _name(pair);
    const QString heldTarget = _heldTargetName(a);
    const QString plannedTarget = _plannedTargetName(b);
    // Targets are compared by the pair they fall in, not by item number, since one inserted
    // waypoint shifts all later numbers without changing where a jump leads. The different
    // defaults, -1 and -2, keep two failed lookups from counting as equal. Where either target
    // holds no instruction, they match only if both lack one and name the same item.
    const bool sameTarget = a.jumpTarget < 0 || b.jumpTarget < 0
        ? (a.jumpTarget < 0 && b.jumpTarget < 0 && a.jumpItem == b.jumpItem)
        : _heldPair.value(a.jumpTarget, -1) == _plannedPair.value(b.jumpTarget, -2);
    if (!sameTarget) {
        _sentences << QStringLiteral("The jump at %1 leads to %2 instead of %3.").arg(name, plannedTarget, heldTarget);
    }
    if (a.jumpRepeat != b.jumpRepeat) {
        _sentences << QStringLiteral("The jump at %1 to %2 repeats %3 instead of %4.")
                          .arg(name, plannedTarget, repeatText(b.jumpRepeat), repeatText(a.jumpRepeat));
    }
    if (a.jumpRedone != b.jumpRedone) {
        const auto list = [](const QStringList& texts) {
            return texts.isEmpty() ? QStringLiteral("nothing") : QLocale::c().createSeparatedList(texts);
        };
        _sentences << QStringLiteral("The jump at %1 to %2 does %3 again instead of %4.")
                          .arg(name, plannedTarget, list(b.jumpRedone), list(a.jumpRedone));
    }
}

// Pairs the actions of one place in order, then words the changed ones. Those without a partner go
// to the loose lists, where _placeSentences looks for them at other places before calling them
// dropped or added.
void Wording::_compareActions(int pair)
{
    const QList<Action>& a = _a(pair).actions;
    const QList<Action>& b = _b(pair).actions;
    // Actions pair only if their keys are equal. For Other the key is the command number, negated
    // to keep it apart from the kinds, so two different commands do not become a change of one
    // another.
    const auto key = [](const Action& action) { return action.kind == Action::Other ? -action.command : int(action.kind); };
    // For a jump the targets are compared by pair, as in _compareJumps, because its text is not
    // what the sentences show. For the rest, equal words and equal waiting mean no difference.
    const auto same = [&](const Action& x, const Action& y) {
        if (x.kind == Action::Jump) {
            return x.jumpRepeat == y.jumpRepeat && x.jumpRedone == y.jumpRedone
                && (x.jumpTarget < 0 ? y.jumpTarget < 0 && x.jumpItem == y.jumpItem
                                     : _heldPair.value(x.jumpTarget, -1) == _plannedPair.value(y.jumpTarget, -2));
        }
        return x.text == y.text && x.held == y.held;
    };
    // An equal action costs 0, a changed one of the same kind 0.5, a gap 1.0. With X held and Y, X
    // planned, all of one kind, keeping X and adding Y costs 1.0, while turning X into Y and
    // adding X costs 1.5, so X is recognised as unchanged.
    const QList<QPair<int, int>> paired = pairInOrder(
        a.count(), b.count(),
        [&](int i, int j) { return key(a[i]) != key(b[j]) ? kNoPair : (same(a[i], b[j]) ? 0.0 : 0.5); }, 1.0);
    const QString name = _name(pair);
    for (const auto& p : paired) {
        if (p.first < 0) {
            _loosePlanned.append({ pair, b[p.second] });
            continue;
        }
        if (p.second < 0) {
            _looseHeld.append({ pair, a[p.first] });
            continue;
        }
        const Action& x = a[p.first];
        const Action& y = b[p.second];
        if (same(x, y)) {
            continue;
        }
        if (x.kind == Action::Jump) {
            _compareJumps(pair, x, y);
            continue;
        }
        // The parameters are read here as angle, rate, direction and the relative flag, at
        // positions 0 to 3. Both lists grow together, so their parts correspond. With 90° kept and
        // only the direction going from -1 to 1, the sentence says that the item turns 90°
        // counter-clockwise and the upload turns to 90° clockwise.
        if (x.kind == Action::Turn && Description::sameValue(x.params.value(0), y.params.value(0))) {
            // The turn's angle kept: how it turns, as the vehicle's item and
            // the upload's say it.
            QStringList was, will;
            if (!Description::sameValue(x.params.value(3), y.params.value(3))) {
                was << (x.params.value(3) != 0 ? QStringLiteral("relative to the heading") : QStringLiteral("as a compass heading"));
                will << (y.params.value(3) != 0 ? QStringLiteral("relative to the heading") : QStringLiteral("as a compass heading"));
            }
            const auto direction = [](double value) {
                if (value < 0) {
                    return QStringLiteral("counter-clockwise");
                }
                return value > 0 ? QStringLiteral("clockwise") : QStringLiteral("the shorter way");
            };
            if (!Description::sameValue(x.params.value(2), y.params.value(2))) {
                was << direction(x.params.value(2));
                will << direction(y.params.value(2));
            }
            const auto rate = [](double value) {
                return value > 0 ? QStringLiteral("at %1 °/s").arg(value) : QStringLiteral("at the vehicle's own rate");
            };
            if (!Description::sameValue(x.params.value(1), y.params.value(1))) {
                was << rate(x.params.value(1));
                will << rate(y.params.value(1));
            }
            const QString separator = QStringLiteral(", ");
            if (!was.isEmpty()) {
                _sentences << QStringLiteral("CONDITION_YAW at vehicle item %1 turns %2° %3; the upload turns to %2° %4.")
                                  .arg(x.item)
                                  .arg(x.params.value(0))
                                  .arg(was.join(separator), will.join(separator));
            }
        } else if (x.text != y.text) {
            // Some action texts are plural, so the verb has to follow the flag.
            _sentences << (x.plural ? QStringLiteral("At %1, %2 become %3.") : QStringLiteral("At %1, %2 becomes %3."))
                              .arg(name, x.text, y.text);
        }
        // Said apart from a change of text, because both can happen to one action. The planned
        // text is used, as the sentence before it has already introduced it.
        if (x.held != y.held) {
            _sentences << (y.held ? QStringLiteral("At %1, %2 now waits for the condition before it.").arg(name, y.text)
                                  : QStringLiteral("At %1, %2 no longer waits for the condition before it.").arg(name, y.text));
        }
    }
}

// Works in passes: the pairs in flight order, then loose actions found at another place, then
// those found nowhere. Sentences are filed under their pair's index throughout, and only at the
// end is _sentences rebuilt from them, so a late finding about the first waypoint still stands
// beside its other sentences.
void Wording::_placeSentences()
{
    // Each pair's sentences, in flight order; those about actions not
    // paired at their place join their pair's once all are known.
    QMap<int, QStringList> bySentencePair;
    for (int k = 0; k < pairs.count(); k++) {
        // Marks where this pair's sentences begin; all that is appended after it is filed under
        // the pair.
        const int before = _sentences.count();
        if (_paired(k)) {
            _comparePlaces(k);
            _compareActions(k);
        } else if (pairs[k].first >= 0) {
            const Place& a = _a(k);
            // A copter's flight to a landing that moves: the landing's move says it.
            const bool movedLanding = a.approach && k + 1 < pairs.count() && _paired(k + 1) && _a(k + 1).kind == Place::Land
                && !Description::samePosition(_a(k + 1).position, _b(k + 1).position);
            if (a.kind != Place::Start && !movedLanding) {
                _sentences << QStringLiteral("Vehicle item %1, %2, is not kept.").arg(a.item).arg(_placeText(a));
            }
            // The place is gone, but its actions may be done elsewhere in the plan, so they are
            // not reported yet. The same holds for the actions of an added place below.
            for (const Action& action : a.actions) {
                _looseHeld.append({ k, action });
            }
        } else {
            const Place& b = _b(k);
            // Plain passes leading into a return are told as part of the return, not as added
            // waypoints.
            if (_onTheWayHome(pairs[k].second)) {
                _sentences << QStringLiteral("The return first flies over %1 at %2.")
                                  .arg(Description::positionText(b.position), b.height.text());
            } else if (b.kind != Place::Start) {
                _sentences << QStringLiteral("%1, %2, is added.").arg(capitalised(_name(k)), _placeText(b));
            }
            for (const Action& action : b.actions) {
                _loosePlanned.append({ k, action });
            }
        }
        bySentencePair[k] = _sentences.mid(before);
    }

    // Actions done at another place: the same action, moved.
    for (Loose& held : _looseHeld) {
        // Jumps are not matched by text, as their words come from their targets. One that changes
        // place is therefore reported as not kept at the old place and added at the new one.
        if (held.action.kind == Action::Jump) {
            continue;
        }
        for (Loose& planned : _loosePlanned) {
            // Takes the first unused planned action of the same kind and words. Marking both sides
            // keeps one planned action from explaining two held ones: with two held and one
            // planned, the second is still reported as not kept.
            if (!planned.used && planned.action.kind == held.action.kind && planned.action.text == held.action.text) {
                planned.used = true;
                held.used = true;
                // Pairing in order cannot cross. With X, Y held and Y, X planned at one place, one
                // of the two is left loose on both sides and meets itself again here. A mere
                // change of order is not reported.
                if (planned.pair == held.pair) {
                    // Done at the same place in another order: only whether
                    // it waits for a condition there changes what it does.
                    if (planned.action.held != held.action.held) {
                        bySentencePair[held.pair]
                            << (planned.action.held
                                    ? QStringLiteral("At %1, %2 now waits for the condition before it.")
                                    : QStringLiteral("At %1, %2 no longer waits for the condition before it."))
                                   .arg(_name(held.pair), held.action.text);
                    }
                    break;
                }
                // A series is said to start at its new place, a single action to be done there:
                // "... start at waypoint 4 instead of from waypoint 2."
                const bool starts = _preposition(held.action) == QLatin1String("from");
                const QString verb = starts ? (held.action.plural ? QStringLiteral("start") : QStringLiteral("starts"))
                                            : (held.action.plural ? QStringLiteral("are done") : QStringLiteral("is done"));
                bySentencePair[held.pair] << QStringLiteral("%1 %2 at %3 instead of %4 %5.")
                                                 .arg(capitalised(held.action.text), verb, _name(planned.pair),
                                                      _preposition(held.action), _name(held.pair));
                break;
            }
        }
    }
    // Counted over the whole of both flights, not just the loose actions, since a photo action
    // that was kept or moved still means that photos are taken.
    bool heldPhotos = false, plannedPhotos = false;
    for (const Place& place : _held.places()) {
        for (const Action& action : place.actions) {
            heldPhotos = heldPhotos || action.startsPhotos;
        }
    }
    for (const Place& place : _planned.places()) {
        for (const Action& action : place.actions) {
            plannedPhotos = plannedPhotos || action.startsPhotos;
        }
    }
    bool photosSaid = false;
    for (const Loose& held : qAsConst(_looseHeld)) {
        if (held.used) {
            continue;
        }
        QString sentence = QStringLiteral("%1 %2 %3 %4 not kept.")
                               .arg(capitalised(_actionText(held.action, true)), _preposition(held.action), _name(held.pair),
                                    held.action.plural ? QStringLiteral("are") : QStringLiteral("is"));
        // The loss of all photos is said once, on the first dropped action that started them.
        // Chopping the full stop lets the warning continue the same sentence.
        if (heldPhotos && !plannedPhotos && held.action.startsPhotos && !photosSaid) {
            sentence.chop(1);
            sentence += QStringLiteral(": no photo will be taken.");
            photosSaid = true;
        }
        bySentencePair[held.pair] << sentence;
    }
    for (const Loose& planned : qAsConst(_loosePlanned)) {
        if (!planned.used) {
            bySentencePair[planned.pair] << QStringLiteral("%1 at %2 %3 added.")
                                                .arg(capitalised(_actionText(planned.action, false)), _name(planned.pair),
                                                     planned.action.plural ? QStringLiteral("are") : QStringLiteral("is"));
        }
    }
    // The sentences gathered so far are all in the map already; without the clearing they would
    // appear twice.
    _sentences.clear();
    for (int k = 0; k < pairs.count(); k++) {
        _sentences << bySentencePair.value(k);
    }
    // Reached if no dropped action could carry the warning, for instance when the photo action was
    // paired with a changed one that starts none.
    if (heldPhotos && !plannedPhotos && !photosSaid) {
        _sentences << QStringLiteral("No photo will be taken.");
    }
}

// For each of the four speeds, gathers the legs where it matters and compares them pair by pair.
// Where the held mission sets no speed, neighbouring legs are merged into runs and summed up in
// one sentence each; where it does set one, each changed leg gets its own. Legs to places found in
// one flight only are left out.
QStringList Wording::_speedSentences() const
{
    // The order also indexes legs, own and the two verb tables below, so a new speed must be added
    // to all of them at the same position.
    enum Field { Flight, Air, Climb, Descent, FieldCount };
    const auto value = [](const Speeds& speeds, int field) {
        switch (field) {
        case Flight:
            return speeds.flight;
        case Air:
            return speeds.air;
        case Climb:
            return speeds.climb;
        default:
            return speeds.descent;
        }
    };
    // The legs each speed is flown on, as pairs: places flown to; the
    // takeoff's climb; a landing's approach (not its descent).
    QList<int> legs[FieldCount];
    for (int k = 0; k < pairs.count(); k++) {
        if (!_paired(k)) {
            continue;
        }
        const PlaceClass kind = classOf(_b(k).kind);
        if (kind == PlaceClass::Takeoff) {
            legs[Climb] << k;
        } else if (kind == PlaceClass::Position) {
            for (int field = 0; field < FieldCount; field++) {
                legs[field] << k;
            }
        } else if (kind == PlaceClass::Land) {
            // A landing right at the place before it has no leg across the ground, so there is no
            // flight speed or airspeed to compare. One flight having such an approach is enough
            // for the leg to count.
            const auto approach = [&](const Description& flight, int index) {
                return index > 0 && !Description::samePosition(flight.places()[index - 1].position, flight.places()[index].position);
            };
            if (approach(_held, pairs[k].first) || approach(_planned, pairs[k].second)) {
                legs[Flight] << k;
                legs[Air] << k;
            }
        }
    }

    // Neighbouring legs on which the held mission sets no speed and the plan does. The two lists
    // run in parallel, so planned[n] belongs to legs[n].
    struct Run {
        QList<int>    legs;     // positions in the field's leg list
        QList<double> planned;
    };
    QList<Run> own[FieldCount];
    QStringList sentences, legSentences;
    for (int field = 0; field < FieldCount; field++) {
        const QList<int>& list = legs[field];
        for (int n = 0; n < list.count(); n++) {
            const int k = list[n];
            const double was = value(_a(k).speeds, field);
            const double will = value(_b(k).speeds, field);
            if (Description::sameValue(was, will)) {
                continue;
            }
            // NaN means the mission sets no speed and the vehicle uses its own.
            if (std::isnan(was)) {
                // A run goes on only if its last leg is directly before this one in the list. If
                // positions 0, 1 and 2 qualify, 3 does not and 4 does, the runs are 0 to 2 and 4
                // alone.
                if (own[field].isEmpty() || own[field].last().legs.last() != n - 1) {
                    own[field].append(Run());
                }
                own[field].last().legs << n;
                own[field].last().planned << will;
                continue;
            }
            static const char* const kVerbs[] = { "flies", "flies an airspeed of", "climbs at", "descends at" };
            static const char* const kOwn[] = { "flies the vehicle's own speed", "flies the vehicle's own airspeed",
                                                "climbs at the vehicle's own climb speed",
                                                "descends at the vehicle's own descent speed" };
            // If the plan sets no speed there is no number to print, so the sentence names the
            // vehicle's own speed.
            legSentences << (std::isnan(will)
                                 ? QStringLiteral("The leg to %1 %2 instead of %3.")
                                       .arg(_name(k), QLatin1String(kOwn[field]), metresPerSecond(was))
                                 : QStringLiteral("The leg to %1 %2 %3 instead of %4.")
                                       .arg(_name(k), QLatin1String(kVerbs[field]), metresPerSecond(will), metresPerSecond(was)));
        }
    }

    // Says where in the flight a run applies. A run from the start to the last leg needs no words;
    // one ending earlier reads "up to" its last place, or "for the takeoff". A later run is named
    // by its single leg or by its first and last ones.
    const auto scope = [&](int field, const Run& run) {
        const QList<int>& list = legs[field];
        const int first = run.legs.first(), last = run.legs.last();
        // From the start: on every leg before it the vehicle flew its own too.
        bool fromStart = true;
        for (int n = 0; n < first; n++) {
            fromStart = fromStart && std::isnan(value(_a(list[n]).speeds, field));
        }
        if (fromStart) {
            if (last == list.count() - 1) {
                return QString();
            }
            const int k = list[last];
            return _b(k).kind == Place::Takeoff ? QStringLiteral(" for the takeoff") : QStringLiteral(" up to %1").arg(_name(k));
        }
        if (first == last) {
            return QStringLiteral(" on the leg to %1").arg(_name(list[first]));
        }
        return QStringLiteral(" from %1 to %2").arg(_name(list[first]), _name(list[last]));
    };
    const auto constant = [](const Run& run) {
        return std::all_of(run.planned.cbegin(), run.planned.cend(),
                           [&](double v) { return Description::sameValue(v, run.planned.first()); });
    };
    // Picks the shortest wording for the planned speeds of a run. Equal speeds give one number; 5,
    // 8 and 8 give "5.0 m/s to the first waypoint and 8.0 m/s after it" if the first leg leads to
    // waypoint 1; 5, 8 and 6 are listed leg by leg.
    const auto values = [&](int field, const Run& run) {
        if (constant(run)) {
            return metresPerSecond(run.planned.first());
        }
        const QList<int>& list = legs[field];
        // Cannot be empty: a run of one leg is constant and has returned above.
        const Run rest{ run.legs.mid(1), run.planned.mid(1) };
        if (constant(rest)) {
            const QString first = _b(list[run.legs.first()]).number == 1
                ? QStringLiteral("the first waypoint")
                : _name(list[run.legs.first()]);
            return QStringLiteral("%1 to %2 and %3 after it")
                .arg(metresPerSecond(run.planned.first()), first, metresPerSecond(rest.planned.first()));
        }
        QStringList parts;
        for (int n = 0; n < run.legs.count(); n++) {
            parts << QStringLiteral("%1 to %2").arg(metresPerSecond(run.planned[n]), _name(list[run.legs[n]]));
        }
        return parts.join(QStringLiteral(", "));
    };

    for (const Run& run : own[Flight]) {
        sentences << QStringLiteral("The vehicle flew its own speed%1 (the mission sets none): the upload flies %2.")
                         .arg(scope(Flight, run), values(Flight, run));
    }
    for (const Run& run : own[Air]) {
        sentences << QStringLiteral("The vehicle flew its own airspeed%1 (the mission sets none): the upload flies an airspeed of %2.")
                         .arg(scope(Air, run), values(Air, run));
    }
    // Climb and descent in one sentence where the vehicle flew both its own
    // on the same legs and the upload sets one of each there.
    // (The takeoff only climbs: a climb run may begin with it.)
    const auto pairsOf = [&](int field, const Run& run) {
        // Drops the takeoff, which is never among the descent legs. Without this a climb run that
        // begins with the takeoff could not equal the descent run over the same waypoints.
        QList<int> result;
        for (int n : run.legs) {
            if (_b(legs[field][n]).kind != Place::Takeoff) {
                result << legs[field][n];
            }
        }
        return result;
    };
    // The count is compared first because std::equal reads as many descent runs as there are climb
    // runs. If both lists are empty this is true, and the loop below then adds nothing.
    const bool together = own[Climb].count() == own[Descent].count()
        && std::equal(own[Climb].cbegin(), own[Climb].cend(), own[Descent].cbegin(), [&](const Run& c, const Run& d) {
               return !pairsOf(Descent, d).isEmpty() && pairsOf(Climb, c) == pairsOf(Descent, d) && constant(c) && constant(d);
           });
    if (together) {
        for (int n = 0; n < own[Climb].count(); n++) {
            // The scope is taken from the climb run, the only one that can include the takeoff. As
            // both runs are constant, their first speeds stand for all their legs.
            sentences << QStringLiteral("The vehicle flew its own climb and descent speeds%1 (the mission sets none): the upload "
                                        "climbs at %2 and descends at %3.")
                             .arg(scope(Climb, own[Climb][n]), metresPerSecond(own[Climb][n].planned.first()),
                                  metresPerSecond(own[Descent][n].planned.first()));
        }
    } else {
        for (const Run& run : own[Climb]) {
            sentences << QStringLiteral("The vehicle flew its own climb speed%1 (the mission sets none): the upload climbs at %2.")
                             .arg(scope(Climb, run), values(Climb, run));
        }
        for (const Run& run : own[Descent]) {
            sentences << QStringLiteral("The vehicle flew its own descent speed%1 (the mission sets none): the upload descends at %2.")
                             .arg(scope(Descent, run), values(Descent, run));
        }
    }
    // The summaries of whole runs go before the sentences on single legs.
    return sentences + legSentences;
}

} // namespace

QStringList MorvikFlightComparison::differences(const MorvikFlightDescription& held, const MorvikFlightDescription& planned)
{
    // Refers to both arguments without copying them, which holds because it does not outlive this
    // call.
    Wording wording(held, planned);
    const QStringList sentences = wording.sentences();
    qCDebug(MorvikFlightComparisonLog) << held.places().count() << "places held," << planned.places().count() << "planned,"
                                       << sentences.count() << "differences";
    return sentences;
}
