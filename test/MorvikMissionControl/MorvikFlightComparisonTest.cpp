// What a vehicle does with a mission list, compared with what it does with
// another: pairs of hand-made lists, each differing in one kind of thing (or
// written differently and flown alike), and the sentences that name the
// differences.

#include "MissionItem.h"
#include "MorvikFlightComparison.h"
#include "MorvikFlightDescription.h"
#include "VntTestApp.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

// A list written as "cmd frame p1 p2 p3 p4 lat lon alt" per item.
QList<MissionItem*> listOf(const QStringList& lines, QObject* parent)
{
    // Positions in this list matter: an item's index becomes its sequence number, which the jump
    // rows use as target and the expected sentences print as "vehicle item N".
    QList<MissionItem*> items;
    for (int i = 0; i < lines.count(); i++) {
        // The first two fields are read with no bounds check, so a line needs at least a command
        // and a frame.
        const QStringList v = lines[i].split(' ');
        QList<double> values;
        // Fields 2 to 8 are the four parameters, then latitude, longitude and altitude. A field
        // left out reads as 0, because value() gives an empty string there; "nan" parses to a real
        // NaN, which the rows use for an unset heading.
        for (int k = 2; k < 9; k++) {
            values << v.value(k).toDouble();
        }
        // The items are handed the caller's parent object, and the returned list holds plain
        // pointers, so they may be used only while that parent lives.
        items << new MissionItem(i, v[0].toInt(), v[1].toInt(), values[0], values[1], values[2], values[3], values[4],
                                 values[5], values[6], true, false, parent);
    }
    return items;
}

// "copter", "plane", "px4": ArduPilot copter (home in item 0), ArduPilot
// plane, PX4 copter (no home item; home from the vehicle); ", home unknown"
// gives no home at all.
MorvikFlightContext contextOf(const QString& vehicle)
{
    // Vehicle kind and home are read from opposite ends of the string, so "copter, home unknown"
    // matches no prefix and becomes an ArduPilot copter without a home.
    MorvikFlightContext context;
    context.fixedWing = vehicle.startsWith(QLatin1String("plane"));
    context.autopilot = vehicle.startsWith(QLatin1String("px4")) ? MorvikFlightContext::PX4 : MorvikFlightContext::ArduPilot;
    context.homeFirst = context.autopilot == MorvikFlightContext::ArduPilot;
    if (!vehicle.endsWith(QLatin1String("home unknown"))) {
        context.home = QGeoCoordinate(47, 8, 584);
    } else {
        // Overrides the ArduPilot default set above: rows without a home also leave the home item
        // out of their lists, so item 0 is then the takeoff and must not be taken for home.
        context.homeFirst = false;
    }
    return context;
}

// Every row also runs with its latitudes, its longitudes and both negated.
struct Quadrant {
    // True negates the latitudes; west does the same for the longitudes.
    bool        south;
    bool        west;
    const char* name;
};
// The unmirrored quadrant comes first, so a row that is wrong in itself fails with the numbers as
// they are written in the table.
const Quadrant kQuadrants[] = { { false, false, "north east" }, { true, false, "south east" },
                                { false, true, "north west" }, { true, true, "south west" } };

// Flips the sign in the text rather than in a number, so the count of decimals survives:
// "8.0000000" becomes "-8.0000000", and "-47" becomes "47".
QString negated(const QString& number)
{
    // Zero stays as it is, since a "-0" would differ in text, and commands without a place carry
    // zeros there. NaN needs its own test because it does not compare equal to 0.
    if (number.toDouble() == 0 || number.contains(QLatin1String("nan"))) {
        return number;
    }
    return number.startsWith('-') ? number.mid(1) : QLatin1Char('-') + number;
}

// Mirrors the input side of a row; mirroredSentences() does the same to the expected text, and the
// two must stay in step.
QStringList mirroredList(const QStringList& lines, const Quadrant& quadrant)
{
    QStringList result;
    for (const QString& line : lines) {
        // Latitude is field 6 and longitude field 7, so a line needs at least eight fields here,
        // although listOf() would accept a shorter one.
        QStringList fields = line.split(' ');
        if (quadrant.south) {
            fields[6] = negated(fields[6]);
        }
        if (quadrant.west) {
            fields[7] = negated(fields[7]);
        }
        result << fields.join(' ');
    }
    return result;
}

// Only coordinates change. Distances, heights, speeds and headings in the sentences stay as
// written, because mirroring the places alters none of them.
QStringList mirroredSentences(const QStringList& sentences, const Quadrant& quadrant)
{
    // Exactly seven decimals on both sides mark a coordinate pair. In "47.0040000, 8.0000000, 0.0
    // m above home" the first two numbers match and the height does not. A sentence format with
    // another number of decimals would slip past this and fail in the mirrored quadrants.
    static const QRegularExpression place(QStringLiteral("(-?\\d+\\.\\d{7}), (-?\\d+\\.\\d{7})"));
    QStringList result;
    for (const QString& sentence : sentences) {
        QString out;
        // End of the last match in the original sentence; the text between matches is copied from
        // there.
        int from = 0;
        for (auto it = place.globalMatch(sentence); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            out += sentence.mid(from, match.capturedStart() - from);
            out += QStringLiteral("%1, %2").arg(quadrant.south ? negated(match.captured(1)) : match.captured(1),
                                                quadrant.west ? negated(match.captured(2)) : match.captured(2));
            from = match.capturedEnd();
        }
        // Adds what follows the last match. With no match, from is still 0 and the sentence passes
        // through whole.
        result << out + sentence.mid(from);
    }
    return result;
}

} // namespace

// Declared in a source file, so the moc output has to be included at the end of this same file for
// the slots to be found.
class MorvikFlightComparisonTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs this with differences() by its "_data" suffix and runs that slot once for each
    // row added here.
    void differences_data();
    void differences();
};

// A row holds the vehicle, the list it has, the list to be uploaded and the sentences expected, in
// order. In those sentences waypoints count from 1 without home and takeoff, while "vehicle item"
// is the index in the held list.
void MorvikFlightComparisonTest::differences_data()
{
    // Column names and types must match the QFETCH lines in differences().
    QTest::addColumn<QString>("vehicle");
    QTest::addColumn<QStringList>("held");
    QTest::addColumn<QStringList>("planned");
    QTest::addColumn<QStringList>("expected");

    // 47°N 8°E, home at 584 m; 0.001° of latitude is 111.2 m.
    const QString home = "16 0 0 0 0 0 47 8 584";
    // The frame decides what the last field means: 3 is metres above home, 0 above sea level, 10
    // above terrain.
    const QString takeoff = "22 3 0 0 0 0 0 0 10";
    const QString wp1 = "16 3 0 0 0 0 47.001 8 30";
    const QString wp2 = "16 3 0 0 0 0 47.002 8 30";
    const QString wp3 = "16 3 0 0 0 0 47.003 8 30";
    const QString rtl = "20 2 0 0 0 0 0 0 0";
    // Parameter 1 picks the speed and parameter 2 its value: 5 m/s of flight speed, 3 m/s of
    // climb, 2 m/s of descent.
    const QStringList speeds{ "178 2 1 5 -1 0 0 0 0", "178 2 2 3 -1 0 0 0 0", "178 2 3 2 -1 0 0 0 0" };
    const QStringList none;

    // Flown alike, written otherwise.
    QTest::newRow("three speed items once, or before every waypoint") << "copter"
        << (QStringList{ home } + speeds + QStringList{ takeoff, wp1, wp2, wp3 })
        << (QStringList{ home } + speeds + QStringList{ takeoff } + speeds + QStringList{ wp1 } + speeds
            + QStringList{ wp2 } + speeds + QStringList{ wp3 })
        << none;
    // Both stay 12 s at the same place. For a plane a similar swap is a difference; see the timed
    // loiter among the plane rows.
    QTest::newRow("a copter's timed loiter, or a waypoint holding as long") << "copter"
        << QStringList{ home, takeoff, wp1, "19 3 12 0 0 1 47.002 8 30" }
        << QStringList{ home, takeoff, wp1, "16 3 12 0 0 nan 47.002 8 30" } << none;
    // The added waypoint lies over the landing point at 30 m, the height wp1 already has, so the
    // path is the same.
    QTest::newRow("a copter's landing at its own place, or a waypoint over it and a landing there") << "copter"
        << QStringList{ home, takeoff, wp1, "21 3 0 0 0 0 47.0037 8 0" }
        << QStringList{ home, takeoff, wp1, "16 3 0 0 0 nan 47.0037 8 30", "21 3 0 0 0 nan 47.0037 8 0" } << none;
    // The extra leg keeps wp1's 30 m and ends over home, where the return leads anyway. Raising it
    // to 60 m is a difference, as a later row shows.
    QTest::newRow("return to launch, or a leg over home at the same height first") << "copter"
        << QStringList{ home, takeoff, wp1, rtl } << QStringList{ home, takeoff, wp1, "16 3 0 0 0 nan 47 8 30", rtl } << none;
    // 614.09 m above sea level less home's 584 m is 30.09 m above home.
    QTest::newRow("above sea level, or the same above home") << "copter"
        << QStringList{ home, takeoff, "16 0 0 0 0 0 47.001 8 614.09" } << QStringList{ home, takeoff, "16 3 0 0 0 0 47.001 8 30.09" }
        << none;
    // The held jump targets item 2. In the upload six speed items come before wp1, which makes it
    // item 8, so the jump leads to the same place and only the speeds are reported.
    QTest::newRow("a jump to the same waypoint, numbered otherwise") << "copter"
        << QStringList{ home, takeoff, wp1, wp2, "177 2 2 2 0 0 0 0 0" }
        << (QStringList{ home } + speeds + QStringList{ takeoff } + speeds + QStringList{ wp1 } + speeds
            + QStringList{ wp2, "177 2 8 2 0 0 0 0 0" })
        << QStringList{ "The vehicle flew its own speed (the mission sets none): the upload flies 5.0 m/s.",
                        "The vehicle flew its own climb and descent speeds (the mission sets none): the upload climbs at "
                        "3.0 m/s and descends at 2.0 m/s." };

    // Places.
    QTest::newRow("a landing that moves, the takeoff after it left out") << "copter"
        << QStringList{ home, takeoff, wp1, wp2, "21 3 0 0 0 0 47.002522 8 0", "22 3 0 0 0 0 0 0 20", wp3, rtl }
        << QStringList{ home, takeoff, wp1, wp2, "21 3 0 0 0 0 47.002 8 0", wp3, rtl }
        << QStringList{ "The landing moves 58 m, to waypoint 2.", "Vehicle item 5, a takeoff to 20.0 m above home, is not kept." };
    // Same place, other height: the waypoints are paired by the comparison and only the height is
    // named, with no removal and addition.
    QTest::newRow("another height") << "copter" << QStringList{ home, takeoff, wp1, wp2 }
        << QStringList{ home, takeoff, wp1, "16 3 0 0 0 0 47.002 8 35" }
        << QStringList{ "Waypoint 2 flies at 35.0 m above home instead of 30.0 m above home." };
    // A single centimetre has to be reported, and the sentence needs two decimals to show it:
    // 624.09 - 584 = 40.09 against 40.08.
    QTest::newRow("a centimetre lower above sea level") << "copter" << QStringList{ home, takeoff, "16 0 0 0 0 0 47.001 8 624.09" }
        << QStringList{ home, takeoff, "16 0 0 0 0 0 47.001 8 624.08" }
        << QStringList{ "Waypoint 1 flies at 40.08 m above home instead of 40.09 m above home." };
    // Without home's altitude the two references can't be converted into each other, so equal
    // numbers still count as different heights.
    QTest::newRow("above sea level without home's altitude") << "copter, home unknown"
        << QStringList{ takeoff, "16 0 0 0 0 0 47.001 8 614" } << QStringList{ takeoff, "16 3 0 0 0 0 47.001 8 614" }
        << QStringList{ "Waypoint 1 flies at 614.0 m above home instead of 614.0 m above sea level (home's altitude is not "
                        "known)." };
    // Equal numbers again, but terrain height has no fixed relation to home's, so the frames alone
    // make the difference.
    QTest::newRow("above terrain, or above home") << "copter" << QStringList{ home, takeoff, "16 10 0 0 0 0 47.001 8 30" }
        << QStringList{ home, takeoff, wp1 } << QStringList{ "Waypoint 1 flies at 30.0 m above home instead of 30.0 m above terrain." };
    // The held 594 m above sea level is told as 594 - 584 = 10 m above home, so both heights in
    // the sentence share one reference.
    QTest::newRow("the takeoff's height") << "copter" << QStringList{ home, "22 0 0 0 0 0 0 0 594", wp1 }
        << QStringList{ home, "22 3 0 0 0 0 0 0 12", wp1 }
        << QStringList{ "The takeoff climbs to 12.0 m above home instead of 10.0 m above home." };
    // Parameter 1 of a waypoint is its hold in seconds; wp1 has 0 there.
    QTest::newRow("a hold") << "copter" << QStringList{ home, takeoff, "16 3 5 0 0 0 47.001 8 30", wp2 }
        << QStringList{ home, takeoff, wp1, wp2 } << QStringList{ "Waypoint 1 holds 0 s instead of 5 s." };
    // The loiter is item 3 after home, takeoff and wp1. With its place gone one sentence covers
    // it, turns included, and wp2 must not be reported as changed.
    QTest::newRow("a loiter of turns left out") << "copter"
        << QStringList{ home, takeoff, wp1, "18 3 3 0 20 0 47.0015 8 30", wp2 } << QStringList{ home, takeoff, wp1, wp2 }
        << QStringList{ "Vehicle item 3, a loiter of 3 turns at 47.0015000, 8.0000000, 30.0 m above home, is not kept." };
    // Here the place is kept, so the item is paired and its properties are compared one by one:
    // kind, turns (3 to 0) and radius (20 m to 0).
    QTest::newRow("a loiter of turns flown through") << "copter"
        << QStringList{ home, takeoff, wp1, "18 3 3 0 20 0 47.0015 8 30", wp2 }
        << QStringList{ home, takeoff, wp1, "16 3 0 0 0 0 47.0015 8 30", wp2 }
        << QStringList{ "Waypoint 2 is a waypoint instead of a loiter of turns (vehicle item 3).",
                        "Waypoint 2 circles 0 turns instead of 3.",
                        "Waypoint 2 circles with a radius of 0 m instead of 20 m." };
    QTest::newRow("a spline flown straight") << "copter" << QStringList{ home, takeoff, "82 3 0 0 0 0 47.001 8 30" }
        << QStringList{ home, takeoff, wp1 } << QStringList{ "Waypoint 1 is a waypoint instead of a spline waypoint (vehicle item 2)." };
    // The list's final return must still pair with the upload's only return, so the one in the
    // middle, item 3, is what goes missing.
    QTest::newRow("a return in the middle left out") << "copter" << QStringList{ home, takeoff, wp1, rtl, wp2, rtl }
        << QStringList{ home, takeoff, wp1, wp2, rtl } << QStringList{ "Vehicle item 3, a return to launch, is not kept." };
    // The waypoint after the insertion moves from number 2 to 3, which is no difference in itself.
    QTest::newRow("a waypoint added") << "copter" << QStringList{ home, takeoff, wp1, wp3 }
        << QStringList{ home, takeoff, wp1, wp2, wp3 }
        << QStringList{ "Waypoint 2, a waypoint at 47.0020000, 8.0000000, 30.0 m above home, is added." };
    // The climb to 60 m over wp1 and the leg over home are told as part of the return, not as two
    // added waypoints. The 30 m is wp1's height.
    QTest::newRow("the return higher") << "copter" << QStringList{ home, takeoff, wp1, rtl }
        << QStringList{ home, takeoff, wp1, "16 3 0 0 0 nan 47.001 8 60", "16 3 0 0 0 nan 47 8 60", rtl }
        << QStringList{ "The return flies home at 60.0 m above home instead of 30.0 m above home." };
    // With no home known the extra leg can't be recognised as one over home, so its place is named
    // as part of the return.
    QTest::newRow("the return by another place, home unknown") << "copter, home unknown"
        << QStringList{ takeoff, wp1, wp2, rtl } << QStringList{ takeoff, wp1, wp2, "16 3 0 0 0 nan 47.001 8 30", rtl }
        << QStringList{ "The return first flies over 47.0010000, 8.0000000 at 30.0 m above home." };

    // What is done there.
    const QString photos = "206 2 20 0 0 0 0 0 0";
    // A distance of 0 ends the series that the item above starts.
    const QString photosStop = "206 2 0 0 0 0 0 0 0";
    // The stop is in both lists and gives no sentence. The closing words appear because nothing in
    // the upload takes a photo any more.
    QTest::newRow("photos from the takeoff left out") << "copter"
        << QStringList{ home, takeoff, photos, wp1, wp2, photosStop } << QStringList{ home, takeoff, wp1, wp2, photosStop }
        << QStringList{ "Photos every 20 m from the takeoff are not kept: no photo will be taken." };
    // Parameter 2 goes from 0 to -1 here without a sentence; only the place where the photos start
    // is reported.
    QTest::newRow("photos from the takeoff started at the first waypoint") << "copter"
        << QStringList{ home, takeoff, photos, wp1, wp2, photosStop }
        << QStringList{ home, takeoff, wp1, "206 2 20 -1 0 0 0 0 0", wp2, photosStop }
        << QStringList{ "Photos every 20 m start at waypoint 1 instead of from the takeoff." };
    // Parameter 3 is what asks for the first photo at once.
    QTest::newRow("photos no longer at once") << "copter" << QStringList{ home, takeoff, wp1, "206 2 20 0 1 0 0 0 0", wp2 }
        << QStringList{ home, takeoff, wp1, "206 2 20 -1 0 0 0 0 0", wp2 }
        << QStringList{ "At waypoint 1, photos every 20 m (the first at once) become photos every 20 m." };
    // Parameter 2 is the interval and parameter 3 the count, which gives 5 photos 2 s apart.
    QTest::newRow("several pictures left out") << "copter" << QStringList{ home, takeoff, wp1, "2000 2 0 2 5 0 0 0 0", wp2 }
        << QStringList{ home, takeoff, wp1, wp2 }
        << QStringList{ "5 photos 2 s apart from waypoint 1 are not kept: no photo will be taken." };
    // A count of 0 means until stopped. One picture is still taken at waypoint 1, so the sentence
    // must not end in "no photo will be taken", and the lost stop is named by itself.
    QTest::newRow("one picture kept, several left out") << "copter"
        << QStringList{ home, takeoff, wp1, "2000 2 0 0 1 0 0 0 0", wp2, "2000 2 0 3 0 0 0 0 0", "2001 2 0 0 0 0 0 0 0" }
        << QStringList{ home, takeoff, wp1, "2000 2 0 0 1 0 0 0 0", wp2 }
        << QStringList{ "Photos every 3 s until stopped from waypoint 2 are not kept.",
                        "The end of timed photos at waypoint 2 is not kept." };
    // The servo command present in both lists stays silent; what is left out is told before what
    // is added.
    QTest::newRow("servo kept, gimbal and region of interest left out, a servo added") << "copter"
        << QStringList{ home, takeoff, wp1, "183 2 9 1500 0 0 0 0 0", "205 2 -45 0 0 0 0 0 0", "201 3 0 0 0 0 47.004 8 0", wp2 }
        << QStringList{ home, takeoff, wp1, "183 2 9 1500 0 0 0 0 0", wp2, "183 2 10 1100 0 0 0 0 0" }
        << QStringList{ "The gimbal at pitch -45°, roll 0°, yaw 0° at waypoint 1 is not kept.",
                        "A region of interest at 47.0040000, 8.0000000, 0.0 m above home at waypoint 1 is not kept.",
                        "Servo 10 at 1100 µs at waypoint 2 is added." };
    // The same wait is in both lists, but only in the upload does a speed change follow it. Two
    // sentences are due: the leg's speed itself, and that it takes effect late.
    QTest::newRow("a wait that now holds back the leg's speed") << "copter"
        << (QStringList{ home, takeoff } + speeds + QStringList{ wp1, "112 2 10 0 0 0 0 0 0", wp2 })
        << (QStringList{ home, takeoff } + speeds + QStringList{ wp1, "112 2 10 0 0 0 0 0 0", "178 2 1 8 -1 0 0 0 0", wp2 })
        << QStringList{ "The leg to waypoint 2 flies 8.0 m/s instead of 5.0 m/s.",
                        "At waypoint 1, a wait of 10 s now holds back the flight speed 8.0 m/s of the leg to waypoint 2: that leg "
                        "starts at the speeds before until it is met." };
    // Both lists hold the same commands, so a comparison that ignored order would find nothing.
    // Moved before the turn, the servo acts without waiting for it.
    QTest::newRow("a servo that no longer waits for the turn") << "copter"
        << QStringList{ home, takeoff, wp1, "115 2 90 20 1 0 0 0 0", "183 2 9 1500 0 0 0 0 0", wp2 }
        << QStringList{ home, takeoff, wp1, "183 2 9 1500 0 0 0 0 0", "115 2 90 20 1 0 0 0 0", wp2 }
        << QStringList{ "At waypoint 1, servo 9 at 1500 µs no longer waits for the condition before it." };
    // The parameters are angle, rate, direction and relative flag. A rate of 0 means the vehicle's
    // own and a direction of 0 the shorter way, so the second item differs although both turn to
    // 270°.
    QTest::newRow("turning otherwise") << "copter"
        << QStringList{ home, takeoff, wp1, "115 2 90 45 -1 1 0 0 0", "115 2 270 0 0 0 0 0 0" }
        << QStringList{ home, takeoff, wp1, "115 2 90 20 1 0 0 0 0", "115 2 270 20 1 0 0 0 0" }
        << QStringList{ "CONDITION_YAW at vehicle item 3 turns 90° relative to the heading, counter-clockwise, at 45 °/s; "
                        "the upload turns to 90° as a compass heading, clockwise, at 20 °/s.",
                        "CONDITION_YAW at vehicle item 4 turns 270° the shorter way, at the vehicle's own rate; the upload "
                        "turns to 270° clockwise, at 20 °/s." };
    // Target 2 is wp1 and target 3 is wp2, counting home as item 0. Target and repeat count are
    // reported separately.
    QTest::newRow("a jump that leads elsewhere, repeats otherwise") << "copter"
        << QStringList{ home, takeoff, wp1, wp2, wp3, "177 2 2 2 0 0 0 0 0" }
        << QStringList{ home, takeoff, wp1, wp2, wp3, "177 2 3 3 0 0 0 0 0" }
        << QStringList{ "The jump at waypoint 3 leads to waypoint 2 instead of waypoint 1.",
                        "The jump at waypoint 3 to waypoint 2 repeats 3 times instead of 2 times." };
    // Target 3 is the region of interest, not a waypoint, so the jump is named by the next
    // waypoint flown from there, wp2.
    QTest::newRow("a jump to a region of interest left out with it") << "copter"
        << QStringList{ home, takeoff, wp1, "201 3 0 0 0 0 47.004 8 0", wp2, "177 2 3 1 0 0 0 0 0" }
        << QStringList{ home, takeoff, wp1, wp2 }
        << QStringList{ "A region of interest at 47.0040000, 8.0000000, 0.0 m above home at waypoint 1 is not kept.",
                        "The jump to waypoint 2 (once) at waypoint 2 is not kept." };
    // The list ends at item 3, so target 9 is out of range; it must be described without being
    // looked up.
    QTest::newRow("a jump to nothing") << "copter" << QStringList{ home, takeoff, wp1, "177 2 9 1 0 0 0 0 0" }
        << QStringList{ home, takeoff, wp1 }
        << QStringList{ "The jump to item 9, which holds no instruction (once) at waypoint 1 is not kept." };

    // Speeds.
    QTest::newRow("the vehicle's own speeds, the upload's") << "copter" << QStringList{ home, takeoff, wp1, wp2, wp3, rtl }
        << (QStringList{ home, "178 2 2 3 -1 0 0 0 0", "178 2 3 2 -1 0 0 0 0", takeoff, "178 2 1 2 -1 0 0 0 0",
                         "178 2 1 2 -1 0 0 0 0", "178 2 2 3 -1 0 0 0 0", "178 2 3 2 -1 0 0 0 0", wp1 }
            + QStringList{ "178 2 1 10 -1 0 0 0 0", "178 2 2 3 -1 0 0 0 0", "178 2 3 2 -1 0 0 0 0", wp2 }
            + QStringList{ "178 2 1 10 -1 0 0 0 0", "178 2 2 3 -1 0 0 0 0", "178 2 3 2 -1 0 0 0 0", wp3, rtl })
        << QStringList{ "The vehicle flew its own speed (the mission sets none): the upload flies 2.0 m/s to the first waypoint "
                        "and 10.0 m/s after it.",
                        "The vehicle flew its own climb and descent speeds (the mission sets none): the upload climbs at "
                        "3.0 m/s and descends at 2.0 m/s." };
    // Only the climb speed before waypoint 1 differs. Speed 5 and descent 2 are in both lists, and
    // from waypoint 1 on both climb at 1.5 m/s.
    QTest::newRow("the vehicle's own climb speed up to a waypoint") << "copter"
        << QStringList{ home, takeoff, "178 2 1 5 -1 0 0 0 0", "178 2 3 2 -1 0 0 0 0", wp1, "178 2 2 1.5 -1 0 0 0 0", wp2 }
        << (QStringList{ home, takeoff } + speeds + QStringList{ wp1, "178 2 2 1.5 -1 0 0 0 0", wp2 })
        << QStringList{ "The vehicle flew its own climb speed up to waypoint 1 (the mission sets none): the upload climbs at "
                        "3.0 m/s." };
    // Unlike the row before last, the held mission does set speeds, so the legs are compared one
    // at a time and a missing speed is told as the vehicle's own.
    QTest::newRow("another speed, the vehicle's own speed") << "copter"
        << QStringList{ home, takeoff, "178 2 1 5 -1 0 0 0 0", wp1, "178 2 1 7 -1 0 0 0 0", wp2 }
        << QStringList{ home, takeoff, wp1, "178 2 1 6 -1 0 0 0 0", wp2 }
        << QStringList{ "The leg to waypoint 1 flies the vehicle's own speed instead of 5.0 m/s.",
                        "The leg to waypoint 2 flies 6.0 m/s instead of 7.0 m/s." };

    // Planes and PX4.
    QTest::newRow("a plane's timed loiter flown through") << "plane"
        << QStringList{ home, takeoff, wp1, "19 3 12 0 50 0 47.002 8 30" } << QStringList{ home, takeoff, wp1, "16 3 12 0 0 nan 47.002 8 30" }
        << QStringList{ "Waypoint 2 is a waypoint instead of a timed loiter (vehicle item 3).",
                        "Waypoint 2 circles with a radius of 0 m instead of 50 m." };
    // For a copter a waypoint over its landing point can be flown alike, but here the plane is led
    // over the touchdown point at 15 m, so the waypoint counts as added.
    QTest::newRow("a plane's landing approach over its touchdown point") << "plane"
        << QStringList{ home, takeoff, wp1, "21 3 0 0 0 0 47.00325 8 0" }
        << QStringList{ home, takeoff, wp1, "16 3 0 0 0 nan 47.00325 8 15", "21 3 0 0 0 nan 47.00325 8 0" }
        << QStringList{ "Waypoint 2, a waypoint at 47.0032500, 8.0000000, 15.0 m above home, is added." };
    // The landing goes from 47.00325 to 47.001, which is 0.00225° or about 250 m, and ends at
    // waypoint 1's place.
    QTest::newRow("a plane's landing moved to its last waypoint") << "plane"
        << QStringList{ home, takeoff, wp1, "21 3 0 0 0 0 47.00325 8 0" }
        << QStringList{ home, takeoff, wp1, "21 3 0 0 0 nan 47.001 8 0" }
        << QStringList{ "The landing moves 250 m, to waypoint 1." };
    // For a plane's takeoff, parameter 1 is the least pitch in degrees.
    QTest::newRow("a plane's takeoff pitch") << "plane" << QStringList{ home, "22 3 15 0 0 0 0 0 10", wp1 }
        << QStringList{ home, "22 3 30 0 0 0 0 0 10", wp1 }
        << QStringList{ "The takeoff climbs at a pitch of at least 30° instead of 15°." };
    // Airspeed (type 0) and ground speed (type 1) are tracked apart, so the same 15 m/s gives one
    // sentence for the speed gained and another for the one lost.
    QTest::newRow("a plane's airspeed, or a ground speed") << "plane" << QStringList{ home, takeoff, "178 2 0 15 -1 0 0 0 0", wp1 }
        << QStringList{ home, takeoff, "178 2 1 15 -1 0 0 0 0", wp1 }
        << QStringList{ "The vehicle flew its own speed (the mission sets none): the upload flies 15.0 m/s.",
                        "The leg to waypoint 1 flies the vehicle's own airspeed instead of 15.0 m/s." };
    // The held takeoff lies about 28 m north of home and the planned one at home itself, so the
    // flight there is lost. It is item 0 because PX4 lists carry no home item.
    QTest::newRow("PX4 flies to its takeoff's position") << "px4"
        << QStringList{ "22 3 0 0 0 nan 47.00025 8 10", wp1 } << QStringList{ "22 3 30 0 0 nan 47 8 10", wp1 }
        << QStringList{ "Vehicle item 0, the flight to the takeoff's position 47.0002500, 8.0000000 at 10.0 m above home, is not kept." };
    // PX4 turns to a waypoint's heading; ArduPilot's copters keep theirs.
    QTest::newRow("PX4's headings at the waypoints") << "px4"
        << QStringList{ "22 3 0 0 0 nan 0 0 10", "16 3 0 0 0 90 47.001 8 30", "16 3 0 0 0 nan 47.002 8 30" }
        << QStringList{ "22 3 0 0 0 nan 0 0 10", "16 3 0 0 0 nan 47.001 8 30", "16 3 0 0 0 180 47.002 8 30" }
        << QStringList{ "Waypoint 1 is flown keeping its heading instead of turning to 90°.",
                        "Waypoint 2 is flown turning to 180° instead of keeping its heading." };
    // The same change of heading as in the PX4 row above, expected to stay silent here.
    QTest::newRow("ArduPilot's copter keeps its heading") << "copter"
        << QStringList{ home, takeoff, "16 3 0 0 0 90 47.001 8 30" } << QStringList{ home, takeoff, "16 3 0 0 0 nan 47.001 8 30" }
        << none;
    // With the takeoff as item 0, target 1 is wp1 and target 2 is wp2. Counted as for ArduPilot,
    // with home first, they would be one item off.
    QTest::newRow("PX4 numbers its jumps without home") << "px4"
        << QStringList{ takeoff, wp1, wp2, "177 2 1 2 0 0 0 0 0" } << QStringList{ takeoff, wp1, wp2, "177 2 2 2 0 0 0 0 0" }
        << QStringList{ "The jump at waypoint 2 leads to waypoint 2 instead of waypoint 1." };
}

// Runs one row through the four quadrants, describing both lists under the same context and
// comparing the sentences with the mirrored expectation.
void MorvikFlightComparisonTest::differences()
{
    QFETCH(QString, vehicle);
    QFETCH(QStringList, held);
    QFETCH(QStringList, planned);
    QFETCH(QStringList, expected);

    // Parent of the items of all four passes. It is declared outside the loop, so they outlive the
    // descriptions made from them and are freed when the function returns, also after a failed
    // check.
    QObject owner;
    for (const Quadrant& quadrant : kQuadrants) {
        MorvikFlightContext context = contextOf(vehicle);
        // Home has to be mirrored along with the lists, or it would lie in another quadrant than
        // the mission. A row with home unknown must keep none, hence the check.
        if (context.home.isValid()) {
            context.home = QGeoCoordinate(quadrant.south ? -47 : 47, quadrant.west ? -8 : 8, 584);
        }
        const MorvikFlightDescription was = MorvikFlightDescription::describe(listOf(mirroredList(held, quadrant), &owner), context);
        const MorvikFlightDescription will = MorvikFlightDescription::describe(listOf(mirroredList(planned, quadrant), &owner), context);
        const QStringList differences = MorvikFlightComparison::differences(was, will);
        const QStringList mirrored = mirroredSentences(expected, quadrant);
        // The order and exact wording of the sentences count. A mismatch ends the row at once, so
        // later quadrants are not tried; the message names the quadrant and prints both lists.
        QVERIFY2(differences == mirrored, qPrintable(QStringLiteral("%1:\n%2\n-- expected --\n%3")
                                                         .arg(QLatin1String(quadrant.name), differences.join('\n'), mirrored.join('\n'))));
        // Each flies as itself.
        QCOMPARE(MorvikFlightComparison::differences(was, was), QStringList());
        // Guards against differences made up by the comparison itself. Many planned lists hold
        // NaN, which is unequal to itself and would show up here if compared plainly.
        QCOMPARE(MorvikFlightComparison::differences(will, will), QStringList());
    }
}

VNT_TEST_APP_MAIN(MorvikFlightComparisonTest)

#include "MorvikFlightComparisonTest.moc"
