/*
 * Checks landing patterns without a vehicle: the geometry of landing point, tangent and approach
 * point, the mission items a pattern produces, the folding of downloaded items, and plan-file
 * JSON. Tests take a plan master from _startedMaster(), which writes the firmware and vehicle
 * class settings first, and build patterns on it; cleanup() drops that master after each test. The
 * geometry checks share one right triangle, whose legs are landing distance and loiter radius and
 * whose long side joins landing point and approach point. Raw item rows pass through fillList() to
 * become the visual list that scanForItem() works on.
 */
#include "AppSettings.h"
#include "FixedWingLandingComplexItem.h"
#include "FlightPathSegment.h"
#include "MissionController.h"
#include "MissionItem.h"
#include "MissionSettingsItem.h"
#include "PlanMasterController.h"
#include "PlanViewSettings.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "SimpleMissionItem.h"
#include "VTOLLandingComplexItem.h"
#include "VntApplication.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

constexpr int lpPx4       = 12;
constexpr int lpArduPilot = 3;
constexpr int lpFixedWing = 1;
constexpr int lpVtol      = 20;
// NaN compares unequal to itself, so expected NaN params are tested with std::isnan(). The
// underscore keeps the name apart from the nan() function of cmath.
constexpr double nan_     = std::numeric_limits<double>::quiet_NaN();

const QGeoCoordinate landPoint(47.3977, 8.5456, 0);

SettingsManager* lpSettings()
{
    return vntApp()->toolbox()->settingsManager();
}

// The azimuth difference a - b folded into (-180, 180].
double angleDiff(double a, double b)
{
    // fmod() keeps the sign of a - b and stays inside (-360, 360), so one correction is enough: 10
    // - 350 gives -340 and then 20, 350 - 10 gives 340 and then -20. Exactly -180 becomes 180.
    // Without the fold, azimuths just either side of north would seem almost 360 degrees apart.
    double d = std::fmod(a - b, 360.0);
    if (d > 180) {
        d -= 360;
    } else if (d <= -180) {
        d += 360;
    }
    return d;
}

// One mission item as it travels, with fields in the order the braces of the data rows fill them:
// p5 is latitude, p6 longitude and p7 altitude. A row such as { 31, 3, 1, -75, 0, 1, 47.40, 8.55,
// 40 } is a loiter in frame 3 with radius -75 at 40 m.
struct WireItem {
    int    command;
    int    frame;
    double p1, p2, p3, p4, p5, p6, p7;
};

// A visual list as a download builds it: one waypoint, then wireItems as simple items.
void fillList(QmlObjectListModel& list, PlanMasterController* master, const QList<WireItem>& wireItems)
{
    // The waypoint takes sequence number 1 and the wire items follow from 2. With an empty
    // wireItems the list holds this waypoint alone, which scanRoundTrip() uses before it adds a
    // pattern's own items.
    MissionItem first(1, 16, 3, 0, 0, 0, 0, 47.39, 8.54, 50, true, false);
    list.append(new SimpleMissionItem(master, false, first, &list));
    int seq = 2;
    for (const WireItem& w : wireItems) {
        MissionItem item(seq++, w.command, w.frame, w.p1, w.p2, w.p3, w.p4, w.p5, w.p6, w.p7, true, false);
        list.append(new SimpleMissionItem(master, false, item, &list));
    }
}

QList<int> commandsOf(const QList<MissionItem*>& items)
{
    QList<int> commands;
    for (const MissionItem* item : items) {
        commands << item->command();
    }
    return commands;
}

} // namespace

// Test data columns store their values in QVariant, which needs this list type declared as a
// metatype. The macro specialises a template of Qt's, so it has to stand outside the unnamed
// namespace.
Q_DECLARE_METATYPE(QList<WireItem>)

// Landing patterns: approach geometry, the wire sequence, folding a downloaded
// sequence back into one pattern, and the plan-file forms.
class LandingPatternTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void geometryFromHeadingAndDistance_data();
    void geometryFromHeadingAndDistance();
    void defaultGeometry();
    void movingApproachKeepsRadius();
    void radiusLargerThanApproachDistance();
    void nothingMovesBeforeLandingPointPlaced();
    void secondPlacementMovesOnlyLandingPoint();

    void missionItems_data();
    void missionItems();
    void ardupilotStartsWithoutCaptureStops();

    void scanDownloadedSequence_data();
    void scanDownloadedSequence();
    void scanRoundTrip_data();
    void scanRoundTrip();

    void glideSlopeAndDistance();
    void moveLandingPosition();
    void vtolTransitionDistance();
    void flightPathSegments();

    void coincidingPointsStayFinite();
    void planFileRoundTrip();
    void planFileSavedText_data();
    void planFileSavedText();
    void planFileLoad_data();
    void planFileLoad();

    void insertLandItemPerClass();
    void planFileThroughController();

private:
    PlanMasterController* _startedMaster(int firmwareClass, int vehicleClass);
    // A VTOL or fixed-wing pattern of a PX4 plan for that vehicle class.
    std::unique_ptr<LandingComplexItem> _newPx4Item(bool vtol);
    // Master of the running test. Patterns are built on a raw pointer to it, so it has to outlive
    // them.
    std::unique_ptr<PlanMasterController> _master;
};

// Runs after each test function and data row. Deletions queued with deleteLater() are carried out
// here; otherwise objects of one test could live on into the next.
void LandingPatternTest::cleanup()
{
    _master.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The settings come first because the master is built under them. The returned master stays owned
// by _master, and a second call destroys the one before it, so patterns and pointers from the
// first master must be done with by then.
PlanMasterController* LandingPatternTest::_startedMaster(int firmwareClass, int vehicleClass)
{
    lpSettings()->appSettings()->offlineEditingFirmwareClass()->setRawValue(firmwareClass);
    lpSettings()->appSettings()->offlineEditingVehicleClass()->setRawValue(vehicleClass);
    _master = std::make_unique<PlanMasterController>();
    _master->setFlyView(false);
    _master->start();
    return _master.get();
}

// The caller owns the pattern but not the master it is built on, so the pattern must be gone
// before the next _startedMaster() call or cleanup().
std::unique_ptr<LandingComplexItem> LandingPatternTest::_newPx4Item(bool vtol)
{
    PlanMasterController* master = _startedMaster(lpPx4, vtol ? lpVtol : lpFixedWing);
    if (vtol) {
        return std::make_unique<VTOLLandingComplexItem>(master, false);
    }
    return std::make_unique<FixedWingLandingComplexItem>(master, false);
}

void LandingPatternTest::geometryFromHeadingAndDistance_data()
{
    QTest::addColumn<double>("distance");
    QTest::addColumn<double>("heading");
    QTest::addColumn<double>("radius");
    QTest::addColumn<bool>("clockwise");

    QTest::newRow("west, clockwise")          << 300.0 << 270.0 << 75.0  << true;
    QTest::newRow("west, counter-clockwise")  << 300.0 << 270.0 << 75.0  << false;
    QTest::newRow("north, clockwise")         << 500.0 << 0.0   << 100.0 << true;
    QTest::newRow("south-east, ccw")          << 150.0 << 135.0 << 40.0  << false;
    // The radius is ten times the distance here. The triangle still works, since both are given as
    // legs: the approach point ends up sqrt(20 * 20 + 200 * 200), about 201 m, from the landing
    // point.
    QTest::newRow("short, wide loiter")       << 20.0  << 45.0  << 200.0 << true;
}

// For 300 m, heading 270 and radius 75 the tangent lies 300 m east of the landing point. A
// clockwise loiter puts the approach point at azimuth 270 + 90, north of the tangent, a
// counter-clockwise one at 180, south of it; either way it is about 309.2 m from the landing
// point.
void LandingPatternTest::geometryFromHeadingAndDistance()
{
    QFETCH(double, distance);
    QFETCH(double, heading);
    QFETCH(double, radius);
    QFETCH(bool, clockwise);

    VTOLLandingComplexItem item(_startedMaster(lpPx4, lpVtol), false);
    item.landingDistance()->setRawValue(distance);
    item.landingHeading()->setRawValue(heading);
    item.loiterRadius()->setRawValue(radius);
    item.loiterClockwise()->setRawValue(clockwise);

    QSignalSpy setSpy(&item, &LandingComplexItem::landingCoordSetChanged);
    // The values above are set while nothing is placed. This first placement turns them into the
    // tangent and approach points and reports the landing point as set, once.
    item.setLandingCoordinate(landPoint);
    QCOMPARE(setSpy.count(), 1);
    QVERIFY(item.landingCoordSet());

    const QGeoCoordinate L = item.landingCoordinate();
    const QGeoCoordinate T = item.loiterTangentCoordinate();
    const QGeoCoordinate F = item.finalApproachCoordinate();

    // The tangent lies behind the landing point on the approach line...
    QVERIFY(qAbs(L.distanceTo(T) - distance) < 0.01);
    QVERIFY(qAbs(angleDiff(T.azimuthTo(L), heading)) < 0.01);
    // ...and the approach point one radius across it: right of the approach
    // direction for a clockwise loiter, left for a counter-clockwise one.
    QVERIFY(qAbs(T.distanceTo(F) - radius) < 0.01);
    const double side = angleDiff(T.azimuthTo(F), heading);
    QVERIFY2(qAbs(side - (clockwise ? 90.0 : -90.0)) < 0.05, qPrintable(QString::number(side)));
    QVERIFY(qAbs(L.distanceTo(F) - std::sqrt(distance * distance + radius * radius)) < 0.05);
    QCOMPARE(F.altitude(), 30.0);
    QCOMPARE(item.coordinate(), F);
    QCOMPARE(item.exitCoordinate(), L);
    // The length adds the two legs, 300 + 75 = 375 m in the first row, and is not the straight
    // line between approach and landing point.
    QVERIFY(qAbs(item.complexDistance() - (radius + distance)) < 0.05);
}

void LandingPatternTest::defaultGeometry()
{
    FixedWingLandingComplexItem item(_startedMaster(lpPx4, lpFixedWing), false);
    // Distance is made the leading value, since by default the glide slope is. Heading and radius
    // keep their defaults, 270 degrees and 75 m clockwise, so the tangent falls east of the
    // landing point and sqrt(300 * 300 + 75 * 75) gives about 309.2 m.
    item.valueSetIsDistance()->setRawValue(true);
    item.landingDistance()->setRawValue(300.0);
    item.setLandingCoordinate(landPoint);

    const QGeoCoordinate T = item.loiterTangentCoordinate();
    const QGeoCoordinate F = item.finalApproachCoordinate();
    QVERIFY(qAbs(landPoint.distanceTo(T) - 300.0) < 0.01);
    QVERIFY(qAbs(angleDiff(landPoint.azimuthTo(T), 90.0)) < 0.01);    // east
    QVERIFY(qAbs(angleDiff(T.azimuthTo(F), 0.0)) < 0.05);              // north of T
    QVERIFY(qAbs(landPoint.distanceTo(F) - 309.2) < 0.05);
}

void LandingPatternTest::movingApproachKeepsRadius()
{
    FixedWingLandingComplexItem item(_startedMaster(lpPx4, lpFixedWing), false);
    item.setLandingCoordinate(landPoint);

    // The radius stays, and distance and heading are refitted around it: 500 m is the long side
    // and 75 m one leg, so the distance becomes about 494.3 m, and 40 m of height over that gives
    // a glide slope of about 4.63 degrees.
    const QGeoCoordinate newApproach = landPoint.atDistanceAndAzimuth(500, 200);
    item.setFinalApproachCoordinate(newApproach);

    const QGeoCoordinate T = item.loiterTangentCoordinate();
    const double d = item.landingDistance()->rawValue().toDouble();
    const double h = item.landingHeading()->rawValue().toDouble();
    QCOMPARE(item.loiterRadius()->rawValue().toDouble(), 75.0);
    QVERIFY(qAbs(T.distanceTo(newApproach) - 75.0) < 0.05);
    QVERIFY(qAbs(d - std::sqrt(500.0 * 500.0 - 75.0 * 75.0)) < 0.05);
    QVERIFY(qAbs(landPoint.distanceTo(T) - d) < 0.05);
    QVERIFY(qAbs(angleDiff(T.azimuthTo(landPoint), h)) < 0.01);
    // The glide slope follows the new distance.
    QVERIFY(qAbs(item.glideSlope()->rawValue().toDouble() - std::atan(40.0 / d) * 57.29577951308232) < 1e-6);
}

void LandingPatternTest::radiusLargerThanApproachDistance()
{
    FixedWingLandingComplexItem item(_startedMaster(lpPx4, lpFixedWing), false);
    item.setLandingCoordinate(landPoint);
    const QGeoCoordinate F = item.finalApproachCoordinate();

    // A radius longer than the line from landing point to approach point leaves no right triangle,
    // since the other leg would be the root of a negative number. With the defaults that line is
    // about 387.9 m and the radius becomes 487.9 m; the tangent then falls back onto the approach
    // point.
    item.loiterRadius()->setRawValue(landPoint.distanceTo(F) + 100);
    QCOMPARE(item.loiterTangentCoordinate(), F);
    QVERIFY(qAbs(angleDiff(item.landingHeading()->rawValue().toDouble(), landPoint.azimuthTo(F))) < 0.01);
}

void LandingPatternTest::nothingMovesBeforeLandingPointPlaced()
{
    FixedWingLandingComplexItem item(_startedMaster(lpPx4, lpFixedWing), false);
    QSignalSpy approachSpy(&item, &LandingComplexItem::finalApproachCoordinateChanged);
    QSignalSpy tangentSpy(&item, &LandingComplexItem::loiterTangentCoordinateChanged);
    // Radius and heading are accepted before placement but have no landing point to be measured
    // from, so the approach point stays invalid, both signals stay silent and the pattern is not
    // ready to be saved.
    item.loiterRadius()->setRawValue(120.0);
    item.landingHeading()->setRawValue(10.0);
    QCOMPARE(approachSpy.count(), 0);
    QCOMPARE(tangentSpy.count(), 0);
    QVERIFY(!item.finalApproachCoordinate().isValid());
    QVERIFY(!item.landingCoordSet());
    QCOMPARE(item.readyForSaveState(), VisualMissionItem::NotReadyForSaveData);
}

void LandingPatternTest::secondPlacementMovesOnlyLandingPoint()
{
    FixedWingLandingComplexItem item(_startedMaster(lpPx4, lpFixedWing), false);
    item.setLandingCoordinate(landPoint);
    const QGeoCoordinate F = item.finalApproachCoordinate();

    QSignalSpy setSpy(&item, &LandingComplexItem::landingCoordSetChanged);
    const QGeoCoordinate moved = landPoint.atDistanceAndAzimuth(100, 0);
    // The first placement builds the approach from distance and heading; a later one keeps the
    // approach point and refits the distance and the tangent to the shifted landing point.
    // landingCoordSetChanged stays silent because the flag was already true. moveLandingPosition()
    // is the call that shifts the whole pattern instead.
    item.setLandingCoordinate(moved);
    QCOMPARE(setSpy.count(), 0);
    QCOMPARE(item.finalApproachCoordinate(), F);
    const double d = item.landingDistance()->rawValue().toDouble();
    QVERIFY(qAbs(item.loiterTangentCoordinate().distanceTo(moved) - d) < 0.05);
    QVERIFY(qAbs(item.loiterTangentCoordinate().distanceTo(F) - 75.0) < 0.05);
}

void LandingPatternTest::missionItems_data()
{
    QTest::addColumn<bool>("vtol");
    QTest::addColumn<bool>("stopPhotos");
    QTest::addColumn<bool>("stopVideo");
    QTest::addColumn<bool>("useLoiter");
    QTest::addColumn<bool>("clockwise");
    QTest::addColumn<bool>("relative");
    // Expected command numbers in wire order: land start, the camera stops, the approach (31
    // loiter or 16 waypoint), the landing (21 fixed wing or 85 VTOL). Stopping photos takes the
    // pair 206 and 2001, stopping video the single 2501, so a pattern has 3 to 6 items.
    QTest::addColumn<QList<int>>("commands");

    QTest::newRow("fw, all stops, loiter")   << false << true  << true  << true  << true  << true  << QList<int>{ 189, 206, 2001, 2501, 31, 21 };
    QTest::newRow("fw, no stops, waypoint")  << false << false << false << false << true  << false << QList<int>{ 189, 16, 21 };
    QTest::newRow("fw, photos only, ccw")    << false << true  << false << true  << false << true  << QList<int>{ 189, 206, 2001, 31, 21 };
    QTest::newRow("vtol, all stops, loiter") << true  << true  << true  << true  << true  << true  << QList<int>{ 189, 206, 2001, 2501, 31, 85 };
    QTest::newRow("vtol, video only, wp")    << true  << false << true  << false << false << false << QList<int>{ 189, 2501, 16, 85 };
}

void LandingPatternTest::missionItems()
{
    QFETCH(bool, vtol);
    QFETCH(bool, stopPhotos);
    QFETCH(bool, stopVideo);
    QFETCH(bool, useLoiter);
    QFETCH(bool, clockwise);
    QFETCH(bool, relative);
    QFETCH(QList<int>, commands);

    std::unique_ptr<LandingComplexItem> item = _newPx4Item(vtol);
    item->stopTakingPhotos()->setRawValue(stopPhotos);
    item->stopTakingVideo()->setRawValue(stopVideo);
    item->useLoiterToAlt()->setRawValue(useLoiter);
    item->loiterClockwise()->setRawValue(clockwise);
    item->loiterRadius()->setRawValue(80.0);
    // 45.3 has no exact binary form and comes back rounded to single precision, which the expected
    // value below copies with its float cast; 2.5 is exact in either width.
    item->finalApproachAltitude()->setRawValue(45.3);
    item->landingAltitude()->setRawValue(2.5);
    item->setAltitudesAreRelative(relative);
    item->setLandingCoordinate(landPoint);
    item->setSequenceNumber(7);

    QObject holder;
    QList<MissionItem*> items;
    item->appendMissionItems(items, &holder);
    QCOMPARE(commandsOf(items), commands);
    // Numbers start at the pattern's own sequence number and run without gaps: six items from 7
    // end at 12.
    QCOMPARE(item->lastSequenceNumber(), 7 + commands.count() - 1);
    for (int i = 0; i < items.count(); i++) {
        QCOMPARE(items[i]->sequenceNumber(), 7 + i);
        QVERIFY(items[i]->autoContinue());
        QVERIFY(!items[i]->isCurrentItem());
    }

    const MissionItem* landStart = items.first();
    // On PX4 the land start is empty apart from its command: frame 2 and seven zeros.
    // scanForItem() insists on this, as the scan row with a latitude in it shows.
    QCOMPARE(landStart->frame(), 2);
    for (double p : { landStart->param1(), landStart->param2(), landStart->param3(), landStart->param4(),
                      landStart->param5(), landStart->param6(), landStart->param7() }) {
        QCOMPARE(p, 0.0);
    }

    const int frame = relative ? 3 : 0;
    // Counted from the end, because the number of camera stops in front varies from row to row.
    const MissionItem* approach = items[items.count() - 2];
    const MissionItem* land     = items.last();
    QCOMPARE(approach->frame(), frame);
    QCOMPARE(land->frame(), frame);
    QCOMPARE(approach->param5(), item->finalApproachCoordinate().latitude());
    QCOMPARE(approach->param6(), item->finalApproachCoordinate().longitude());
    QCOMPARE(approach->param7(), static_cast<double>(static_cast<float>(45.3)));
    if (useLoiter) {
        QCOMPARE(approach->param1(), 1.0);
        // The loiter direction travels as the sign of the radius: 80 clockwise, -80
        // counter-clockwise. A waypoint approach carries neither radius nor direction.
        QCOMPARE(approach->param2(), clockwise ? 80.0 : -80.0);
        QCOMPARE(approach->param3(), 0.0);
        QCOMPARE(approach->param4(), 1.0);
    } else {
        QCOMPARE(approach->param1(), 0.0);
        QCOMPARE(approach->param2(), 0.0);
        QCOMPARE(approach->param3(), 0.0);
        QVERIFY(std::isnan(approach->param4()));
    }
    QCOMPARE(land->param1(), 0.0);
    QCOMPARE(land->param2(), 0.0);
    QCOMPARE(land->param3(), 0.0);
    // Param 4 differs between the two landings, NaN for VTOL and 0 for fixed wing, and on PX4 the
    // scans refuse a landing that has the other one's value.
    if (vtol) {
        QVERIFY(std::isnan(land->param4()));
    } else {
        QCOMPARE(land->param4(), 0.0);
    }
    QCOMPARE(land->param5(), landPoint.latitude());
    QCOMPARE(land->param6(), landPoint.longitude());
    QCOMPARE(land->param7(), 2.5);

    if (stopPhotos) {
        QCOMPARE(items[1]->frame(), 2);
        QCOMPARE(items[2]->param1(), 0.0);
    }
}

void LandingPatternTest::ardupilotStartsWithoutCaptureStops()
{
    {
        // The braces end this pattern's life before the second _startedMaster() call destroys the
        // master it was built on. Starting at sequence number 0, ArduPilot's three items end at 2
        // and PX4's six at 5.
        FixedWingLandingComplexItem fw(_startedMaster(lpArduPilot, lpFixedWing), false);
        QVERIFY(!fw.stopTakingPhotos()->rawValue().toBool());
        QVERIFY(!fw.stopTakingVideo()->rawValue().toBool());
        // The stops are off as a starting value and not through an edit, so the pattern is not
        // dirty.
        QVERIFY(!fw.dirty());
        QCOMPARE(fw.lastSequenceNumber(), 2);
    }
    FixedWingLandingComplexItem px4Item(_startedMaster(lpPx4, lpFixedWing), false);
    QVERIFY(px4Item.stopTakingPhotos()->rawValue().toBool());
    QVERIFY(px4Item.stopTakingVideo()->rawValue().toBool());
    QCOMPARE(px4Item.lastSequenceNumber(), 5);
}

void LandingPatternTest::scanDownloadedSequence_data()
{
    QTest::addColumn<QList<WireItem>>("wire");
    QTest::addColumn<QString>("expected");     // "fw", "vtol" or "" (left as simple items)
    QTest::addColumn<int>("remaining");        // items before the pattern (the first waypoint counts)
    QTest::addColumn<int>("firmware");

    // Building blocks in the form that is accepted on PX4. The copies further down change a single
    // field each, so that field alone explains the refusal.
    const WireItem start      { 189, 2, 0, 0, 0, 0, 0, 0, 0 };
    // The negative radius means counter-clockwise; the folded pattern is expected to show 75 with
    // clockwise off.
    const WireItem loiterCcw  { 31, 3, 1, -75, 0, 1, 47.40, 8.55, 40 };
    const WireItem loiterCw   { 31, 3, 1, 60, 0, 1, 47.40, 8.55, 40 };
    const WireItem waypoint   { 16, 3, 0, 0, 0, nan_, 47.40, 8.55, 30 };
    const WireItem fwLand     { 21, 3, 0, 0, 0, 0, 47.3977, 8.5456, 0 };
    const WireItem vtolLand   { 85, 3, 0, 0, 0, nan_, 47.3977, 8.5456, 0 };
    const WireItem trigStop   { 206, 2, 0, 0, 0, 0, 0, 0, 0 };
    // Params after the first are NaN in the two capture stops, unlike the zeros of the trigger
    // stop.
    const WireItem imageStop  { 2001, 2, 0, nan_, nan_, nan_, nan_, nan_, nan_ };
    const WireItem videoStop  { 2501, 2, 0, nan_, nan_, nan_, nan_, nan_, nan_ };

    // The list starts as one waypoint and three items; folding the three leaves two entries, one
    // of them before the pattern. A refused row of the same length counts the whole list instead,
    // 1 + 3 = 4.
    QTest::newRow("fw: 189, 31 ccw, 21")               << QList<WireItem>{ start, loiterCcw, fwLand } << "fw" << 1 << lpPx4;
    QTest::newRow("fw with both stops")                << QList<WireItem>{ start, trigStop, imageStop, videoStop, loiterCw, fwLand } << "fw" << 1 << lpPx4;
    QTest::newRow("fw with video stop only")           << QList<WireItem>{ start, videoStop, loiterCw, fwLand } << "fw" << 1 << lpPx4;
    QTest::newRow("vtol: 189, 16, 85")                 << QList<WireItem>{ start, waypoint, vtolLand } << "vtol" << 1 << lpPx4;
    QTest::newRow("vtol with photo stop")              << QList<WireItem>{ start, trigStop, imageStop, loiterCw, vtolLand } << "vtol" << 1 << lpPx4;
    // A waypoint approach is accepted for fixed wing too; the landing command decides which
    // pattern comes out.
    QTest::newRow("21 with param4 0 after 16")         << QList<WireItem>{ start, waypoint, fwLand } << "fw" << 1 << lpPx4;

    WireItem startWithLat = start;
    startWithLat.p5 = 47.0;
    QTest::newRow("189 with a latitude")               << QList<WireItem>{ startWithLat, loiterCcw, fwLand } << "" << 4 << lpPx4;
    WireItem loiterP4Zero = loiterCcw;
    loiterP4Zero.p4 = 0;
    QTest::newRow("loiter with param4 0")              << QList<WireItem>{ start, loiterP4Zero, fwLand } << "" << 4 << lpPx4;
    WireItem landP4Nan = fwLand;
    landP4Nan.p4 = nan_;
    QTest::newRow("21 with param4 NaN")                << QList<WireItem>{ start, loiterCcw, landP4Nan } << "" << 4 << lpPx4;
    WireItem vtolP4Zero = vtolLand;
    vtolP4Zero.p4 = 0;
    QTest::newRow("85 with param4 0")                  << QList<WireItem>{ start, loiterCcw, vtolP4Zero } << "" << 4 << lpPx4;
    WireItem landFrame0 = fwLand;
    // A pattern has a single altitude reference for approach and landing, so two different frames
    // cannot be folded into one.
    landFrame0.frame = 0;
    QTest::newRow("approach and land in other frames") << QList<WireItem>{ start, loiterCcw, landFrame0 } << "" << 4 << lpPx4;
    QTest::newRow("no land start")                     << QList<WireItem>{ loiterCcw, fwLand } << "" << 3 << lpPx4;
    // Between the land start and the approach there is room for camera stops but not for another
    // waypoint, so all 1 + 4 = 5 entries stay.
    QTest::newRow("land start too early")              << QList<WireItem>{ start, waypoint, loiterCcw, fwLand } << "" << 5 << lpPx4;
    // What ArduPilot's plane stores for a fixed-wing pattern: land start in
    // frame 0, loiter heading flag 0, land param4 1. Ours on ArduPilot only.
    const WireItem apmStart  { 189, 0, 0, 0, 0, 0, 0, 0, 0 };
    const WireItem apmLoiter { 31, 3, 0, -75, 0, 1, 47.40, 8.55, 40 };
    const WireItem apmLand   { 21, 3, 0, 0, 0, 1, 47.3977, 8.5456, 0 };
    // The same three items are judged by the firmware of the plan: a fixed-wing pattern on
    // ArduPilot, plain items on PX4.
    QTest::newRow("ardupilot's stored form")           << QList<WireItem>{ apmStart, apmLoiter, apmLand } << "fw" << 1 << lpArduPilot;
    QTest::newRow("ardupilot's form on px4")           << QList<WireItem>{ apmStart, apmLoiter, apmLand } << "" << 4 << lpPx4;
    WireItem apmLandYaw = apmLand;
    apmLandYaw.p4 = 2;
    QTest::newRow("ardupilot, land param4 2")          << QList<WireItem>{ apmStart, apmLoiter, apmLandYaw } << "" << 4 << lpArduPilot;
    QTest::newRow("too short")                         << QList<WireItem>{ fwLand } << "" << 2 << lpPx4;
}

void LandingPatternTest::scanDownloadedSequence()
{
    QFETCH(QList<WireItem>, wire);
    QFETCH(QString, expected);
    QFETCH(int, remaining);
    QFETCH(int, firmware);

    PlanMasterController* master = _startedMaster(firmware, lpFixedWing);
    QmlObjectListModel list;
    fillList(list, master, wire);
    const int countBefore = list.count();

    // The mission controller's order: fixed wing first, then VTOL.
    bool found = FixedWingLandingComplexItem::scanForItem(&list, false, master);
    QString kind = found ? QStringLiteral("fw") : QString();
    if (!found && VTOLLandingComplexItem::scanForItem(&list, false, master)) {
        found = true;
        kind = QStringLiteral("vtol");
    }
    QCOMPARE(kind, expected);
    if (!found) {
        QCOMPARE(list.count(), countBefore);
        QCOMPARE(list.count(), remaining);
        return;
    }
    QCOMPARE(list.count(), remaining + 1);
    auto* pattern = list.value<LandingComplexItem*>(list.count() - 1);
    QVERIFY(pattern);
    QVERIFY(!pattern->dirty());
    QVERIFY(pattern->landingCoordSet());
    QCOMPARE(pattern->landingCoordinate().latitude(), 47.3977);
    QCOMPARE(pattern->landingCoordinate().longitude(), 8.5456);
    QCOMPARE(pattern->finalApproachCoordinate().latitude(), 47.40);
    QVERIFY(pattern->altitudesAreRelative());

    const WireItem& approach = wire[wire.count() - 2];
    const bool loiter = approach.command == 31;
    QCOMPARE(pattern->useLoiterToAlt()->rawValue().toBool(), loiter);
    QCOMPARE(pattern->finalApproachAltitude()->rawValue().toDouble(), approach.p7);
    if (loiter) {
        QCOMPARE(pattern->loiterRadius()->rawValue().toDouble(), std::fabs(approach.p2));
        QCOMPARE(pattern->loiterClockwise()->rawValue().toBool(), approach.p2 > 0);
    }
    bool photos = false;
    bool video  = false;
    for (const WireItem& w : wire) {
        // The image stop alone marks photos as stopped here; the 206 item comes with it in these
        // rows and is not looked at.
        photos |= w.command == 2001;
        video  |= w.command == 2501;
    }
    QCOMPARE(pattern->stopTakingPhotos()->rawValue().toBool(), photos);
    QCOMPARE(pattern->stopTakingVideo()->rawValue().toBool(), video);
}

void LandingPatternTest::scanRoundTrip_data()
{
    QTest::addColumn<bool>("vtol");
    QTest::addColumn<bool>("useLoiter");
    QTest::addColumn<bool>("stops");
    QTest::newRow("fw loiter, stops")     << false << true  << true;
    QTest::newRow("fw waypoint, no stops") << false << false << false;
    QTest::newRow("vtol loiter, stops")   << true  << true  << true;
    QTest::newRow("vtol waypoint")        << true  << false << false;
}

void LandingPatternTest::scanRoundTrip()
{
    QFETCH(bool, vtol);
    QFETCH(bool, useLoiter);
    QFETCH(bool, stops);

    PlanMasterController* master = _startedMaster(lpPx4, vtol ? lpVtol : lpFixedWing);
    std::unique_ptr<LandingComplexItem> planned(vtol ? static_cast<LandingComplexItem*>(new VTOLLandingComplexItem(master, false))
                                                     : new FixedWingLandingComplexItem(master, false));
    planned->useLoiterToAlt()->setRawValue(useLoiter);
    planned->stopTakingPhotos()->setRawValue(stops);
    planned->stopTakingVideo()->setRawValue(stops);
    planned->loiterClockwise()->setRawValue(false);
    planned->landingHeading()->setRawValue(123.0);
    planned->setLandingCoordinate(landPoint);
    // Sequence number 2 follows on from the waypoint that fillList() puts at 1.
    planned->setSequenceNumber(2);

    QObject holder;
    QList<MissionItem*> items;
    planned->appendMissionItems(items, &holder);

    QmlObjectListModel list;
    fillList(list, master, {});
    for (MissionItem* item : items) {
        list.append(new SimpleMissionItem(master, false, *item, &list));
    }
    const bool found = vtol ? VTOLLandingComplexItem::scanForItem(&list, false, master)
                            : FixedWingLandingComplexItem::scanForItem(&list, false, master);
    QVERIFY(found);
    // Whether the pattern made 3 items or 6, they end as one entry behind the waypoint.
    QCOMPARE(list.count(), 2);
    auto* back = list.value<LandingComplexItem*>(1);
    QVERIFY(back);
    QCOMPARE(back->useLoiterToAlt()->rawValue().toBool(), useLoiter);
    QCOMPARE(back->stopTakingPhotos()->rawValue().toBool(), stops);
    QCOMPARE(back->stopTakingVideo()->rawValue().toBool(), stops);
    QCOMPARE(back->landingCoordinate().latitude(), landPoint.latitude());
    QCOMPARE(back->finalApproachCoordinate().latitude(), planned->finalApproachCoordinate().latitude());
    // Heading, distance and direction are compared for the loiter only: a waypoint approach
    // carries no radius or direction on the wire, so the planned tangent cannot be rebuilt from
    // it.
    if (useLoiter) {
        QVERIFY(!back->loiterClockwise()->rawValue().toBool());
        QVERIFY(qAbs(back->landingHeading()->rawValue().toDouble() - 123.0) < 0.01);
        QVERIFY(qAbs(back->landingDistance()->rawValue().toDouble() - planned->landingDistance()->rawValue().toDouble()) < 0.05);
    }
    QCOMPARE(back->lastSequenceNumber() - back->sequenceNumber(), planned->lastSequenceNumber() - planned->sequenceNumber());
}

void LandingPatternTest::glideSlopeAndDistance()
{
    FixedWingLandingComplexItem item(_startedMaster(lpPx4, lpFixedWing), false);
    // The glide slope is what the operator sets by default: 40 m over 6 degrees.
    QVERIFY(!item.valueSetIsDistance()->rawValue().toBool());
    // 40 m / tan(6 degrees) = 380.57 m. Working this out during construction must leave the
    // pattern undirtied.
    QVERIFY(qAbs(item.landingDistance()->rawValue().toDouble() - 380.57) < 0.01);
    QVERIFY(!item.dirty());

    item.setLandingCoordinate(landPoint);
    const QGeoCoordinate oldTangent = item.loiterTangentCoordinate();
    // A new slope moves the tangent to match: 40 m / tan(10 degrees) = 226.85 m. The slope must
    // still read 10 afterwards, so the distance it produced does not feed back and alter it.
    item.glideSlope()->setRawValue(10.0);
    QVERIFY(qAbs(item.landingDistance()->rawValue().toDouble() - 226.85) < 0.01);
    QVERIFY(qAbs(item.glideSlope()->rawValue().toDouble() - 10.0) < 1e-6);
    QVERIFY(qAbs(landPoint.distanceTo(item.loiterTangentCoordinate()) - 226.85) < 0.01);
    QVERIFY(item.loiterTangentCoordinate() != oldTangent);
    QVERIFY(item.dirty());

    // A slope that gives no distance to fly leaves the approach alone.
    const QGeoCoordinate tangent = item.loiterTangentCoordinate();
    // The tangent of 0 degrees is 0, so dividing the height by it gives no usable distance.
    // Setting 10 again afterwards brings the slope back in line with the unchanged 226.85 m before
    // the altitude is tried.
    item.glideSlope()->setRawValue(0.0);
    QVERIFY(qAbs(item.landingDistance()->rawValue().toDouble() - 226.85) < 0.01);
    QCOMPARE(item.loiterTangentCoordinate(), tangent);
    item.glideSlope()->setRawValue(10.0);

    // An altitude change alone recomputes neither value.
    item.finalApproachAltitude()->setRawValue(60.0);
    QVERIFY(qAbs(item.landingDistance()->rawValue().toDouble() - 226.85) < 0.01);
    QVERIFY(qAbs(item.glideSlope()->rawValue().toDouble() - 10.0) < 1e-6);
    QCOMPARE(item.finalApproachCoordinate().altitude(), 60.0);
}

void LandingPatternTest::moveLandingPosition()
{
    FixedWingLandingComplexItem item(_startedMaster(lpPx4, lpFixedWing), false);
    item.setLandingCoordinate(landPoint);
    const double heading  = item.landingHeading()->rawValue().toDouble();
    const double distance = item.landingDistance()->rawValue().toDouble();
    const double slope    = item.glideSlope()->rawValue().toDouble();
    // Heading, distance, slope and the azimuth to the approach point are noted before the move,
    // which must shift the pattern as a whole. The azimuth gets a wider tolerance because it is
    // measured anew between points 1000 m away from the old ones.
    const double approachAzimuth = landPoint.azimuthTo(item.finalApproachCoordinate());

    const QGeoCoordinate target = landPoint.atDistanceAndAzimuth(1000, 30);
    item.moveLandingPosition(target);
    QCOMPARE(item.landingCoordinate().latitude(), target.latitude());
    QVERIFY(qAbs(item.landingHeading()->rawValue().toDouble() - heading) < 1e-6);
    QVERIFY(qAbs(item.landingDistance()->rawValue().toDouble() - distance) < 1e-6);
    QVERIFY(qAbs(item.glideSlope()->rawValue().toDouble() - slope) < 1e-6);
    QVERIFY(qAbs(target.distanceTo(item.loiterTangentCoordinate()) - distance) < 0.05);
    QVERIFY(qAbs(angleDiff(target.azimuthTo(item.finalApproachCoordinate()), approachAzimuth)) < 0.05);
}

void LandingPatternTest::vtolTransitionDistance()
{
    PlanViewSettings* planView = lpSettings()->planViewSettings();
    // The settings object is shared by the tests of this program, so the former value is kept here
    // and written back on the last line.
    const QVariant saved = planView->vtolTransitionDistance()->rawValue();
    // The VTOL pattern takes its starting landing distance from this setting, so it is written
    // before the pattern is built.
    planView->vtolTransitionDistance()->setRawValue(500);

    {
        VTOLLandingComplexItem item(_startedMaster(lpPx4, lpVtol), false);
        QCOMPARE(item.landingDistance()->rawValue().toDouble(), 500.0);
        QCOMPARE(item.landingDistance()->metaData()->rawMin().toDouble(), 100.0);
        QVERIFY(!item.dirty());

        // A loaded pattern takes its distance from the stored geometry.
        QJsonObject object;
        object[QStringLiteral("version")] = 1;
        object[QStringLiteral("type")] = QStringLiteral("ComplexItem");
        object[QStringLiteral("complexItemType")] = QStringLiteral("vtolLandingPattern");
        object[QStringLiteral("loiterRadius")] = 75;
        object[QStringLiteral("loiterClockwise")] = true;
        object[QStringLiteral("altitudesAreRelative")] = true;
        // The tangent lies 250 m east of the landing point and the approach point 75 m north of
        // the tangent. Loading gets just the two end points and the radius: the long side is about
        // 261 m, and sqrt(261 * 261 - 75 * 75) gives back 250 m, not the 500 m of the setting.
        const QGeoCoordinate tangent = landPoint.atDistanceAndAzimuth(250, 90);
        const QGeoCoordinate approach = tangent.atDistanceAndAzimuth(75, 0);
        object[QStringLiteral("landCoordinate")] = QJsonArray{ landPoint.latitude(), landPoint.longitude(), 0 };
        object[QStringLiteral("landingApproachCoordinate")] = QJsonArray{ approach.latitude(), approach.longitude(), 30 };
        VTOLLandingComplexItem loaded(_master.get(), false);
        QString error;
        QVERIFY2(loaded.load(object, 5, error), qPrintable(error));
        QVERIFY(qAbs(loaded.landingDistance()->rawValue().toDouble() - 250.0) < 0.05);
    }
    planView->vtolTransitionDistance()->setRawValue(saved);
}

void LandingPatternTest::flightPathSegments()
{
    PlanMasterController* master = _startedMaster(lpPx4, lpFixedWing);
    FixedWingLandingComplexItem fw(master, false);
    fw.useLoiterToAlt()->setRawValue(false);
    fw.setLandingCoordinate(landPoint);
    // QTRY_COMPARE runs the event loop while it polls, since the segments need not be rebuilt by
    // the time the setter returns. A waypoint approach is one straight line from approach point to
    // landing point.
    QTRY_COMPARE(fw.flightPathSegments()->count(), 1);
    auto* segment = fw.flightPathSegments()->value<FlightPathSegment*>(0);
    QCOMPARE(segment->segmentType(), FlightPathSegment::SegmentTypeLand);
    QCOMPARE(segment->coordinate1(), fw.finalApproachCoordinate());
    QCOMPARE(segment->coordinate2(), fw.landingCoordinate());

    fw.useLoiterToAlt()->setRawValue(true);
    fw.finalApproachAltitude()->setRawValue(41.0);
    // A loiter splits the line at the tangent: a general segment first, then the landing segment
    // from the tangent on.
    QTRY_COMPARE(fw.flightPathSegments()->count(), 2);
    QCOMPARE(fw.flightPathSegments()->value<FlightPathSegment*>(0)->segmentType(), FlightPathSegment::SegmentTypeGeneric);
    QCOMPARE(fw.flightPathSegments()->value<FlightPathSegment*>(1)->segmentType(), FlightPathSegment::SegmentTypeLand);
    QCOMPARE(fw.flightPathSegments()->value<FlightPathSegment*>(1)->coordinate1(), fw.loiterTangentCoordinate());

    VTOLLandingComplexItem vtol(master, false);
    vtol.landingAltitude()->setRawValue(3.0);
    vtol.setLandingCoordinate(landPoint);
    // VTOL adds a third segment for the vertical descent. Both its ends are at the same
    // coordinate, and it runs from the entry altitude to the exit altitude, with the 3 m set above
    // as the landing altitude.
    QTRY_COMPARE(vtol.flightPathSegments()->count(), 3);
    auto* descent = vtol.flightPathSegments()->value<FlightPathSegment*>(2);
    QCOMPARE(descent->segmentType(), FlightPathSegment::SegmentTypeLand);
    QCOMPARE(descent->coordinate1(), descent->coordinate2());
    QCOMPARE(descent->coord1AMSLAlt(), vtol.amslEntryAlt());
    QCOMPARE(descent->coord2AMSLAlt(), vtol.amslExitAlt());
    // The approach is flown level.
    auto* approach = vtol.flightPathSegments()->value<FlightPathSegment*>(1);
    QCOMPARE(approach->segmentType(), FlightPathSegment::SegmentTypeGeneric);
    QCOMPARE(approach->coord2AMSLAlt(), vtol.amslEntryAlt());
}

void LandingPatternTest::coincidingPointsStayFinite()
{
    QJsonObject object;
    object[QStringLiteral("version")] = 1;
    object[QStringLiteral("type")] = QStringLiteral("ComplexItem");
    object[QStringLiteral("complexItemType")] = QStringLiteral("vtolLandingPattern");
    // Landing and approach points coincide and the radius is 0, so every side of the triangle is
    // 0. Dividing by such a side would give NaN, which could spread to heading, distance and the
    // tangent.
    object[QStringLiteral("loiterRadius")] = 0;
    object[QStringLiteral("loiterClockwise")] = true;
    object[QStringLiteral("altitudesAreRelative")] = true;
    object[QStringLiteral("landCoordinate")] = QJsonArray{ landPoint.latitude(), landPoint.longitude(), 0 };
    object[QStringLiteral("landingApproachCoordinate")] = QJsonArray{ landPoint.latitude(), landPoint.longitude(), 30 };
    VTOLLandingComplexItem item(_startedMaster(lpPx4, lpVtol), false);
    QString error;
    QVERIFY2(item.load(object, 1, error), qPrintable(error));
    QVERIFY(item.loiterTangentCoordinate().isValid());
    QVERIFY(std::isfinite(item.landingDistance()->rawValue().toDouble()));
    QVERIFY(std::isfinite(item.landingHeading()->rawValue().toDouble()));
}

void LandingPatternTest::planFileRoundTrip()
{
    PlanMasterController* master = _startedMaster(lpPx4, lpFixedWing);
    FixedWingLandingComplexItem item(master, false);
    // Values are moved off their defaults, so a key that is skipped on saving or loading shows up.
    // The video stop is switched off and the photo stop left on, which tells the two flags apart.
    item.valueSetIsDistance()->setRawValue(true);
    item.loiterClockwise()->setRawValue(false);
    item.useLoiterToAlt()->setRawValue(false);
    item.stopTakingVideo()->setRawValue(false);
    item.finalApproachAltitude()->setRawValue(55.0);
    item.landingAltitude()->setRawValue(1.5);
    item.setAltitudesAreRelative(false);
    item.setLandingCoordinate(landPoint);

    QJsonArray array;
    item.save(array);
    QCOMPARE(array.count(), 1);
    const QJsonObject object = array[0].toObject();
    QCOMPARE(object[QStringLiteral("version")].toInt(), 2);
    QCOMPARE(object[QStringLiteral("type")].toString(), QStringLiteral("ComplexItem"));
    QCOMPARE(object[QStringLiteral("complexItemType")].toString(), QStringLiteral("fwLandingPattern"));
    QCOMPARE(object[QStringLiteral("valueSetIsDistance")].toBool(), true);
    QCOMPARE(object[QStringLiteral("useLoiterToAlt")].toBool(), false);
    // Despite its name this key holds the video stop alone; the photo stop has its own key.
    QCOMPARE(object[QStringLiteral("stopVideoPhotos")].toBool(), false);
    QCOMPARE(object[QStringLiteral("stopTakingPhotos")].toBool(), true);
    QCOMPARE(object[QStringLiteral("altitudesAreRelative")].toBool(), false);
    QCOMPARE(object[QStringLiteral("landCoordinate")].toArray()[2].toDouble(), 1.5);
    QCOMPARE(object[QStringLiteral("landingApproachCoordinate")].toArray()[2].toDouble(), 55.0);
    // The slope is not stored; loading works it out again, which the comparison with item further
    // down covers.
    QVERIFY(!object.contains(QStringLiteral("glideSlope")));

    FixedWingLandingComplexItem loaded(master, false);
    QString error;
    QVERIFY2(loaded.load(object, 9, error), qPrintable(error));
    QCOMPARE(loaded.sequenceNumber(), 9);
    QVERIFY(loaded.landingCoordSet());
    QVERIFY(!loaded.altitudesAreRelative());
    QVERIFY(!loaded.useLoiterToAlt()->rawValue().toBool());
    QVERIFY(!loaded.loiterClockwise()->rawValue().toBool());
    QVERIFY(loaded.valueSetIsDistance()->rawValue().toBool());
    QVERIFY(qAbs(loaded.landingDistance()->rawValue().toDouble() - item.landingDistance()->rawValue().toDouble()) < 0.05);
    QVERIFY(qAbs(loaded.glideSlope()->rawValue().toDouble() - item.glideSlope()->rawValue().toDouble()) < 0.01);

    // Saving the loaded pattern must give the same object, so loading and saving a plan does not
    // alter it.
    QJsonArray again;
    loaded.save(again);
    QCOMPARE(again[0].toObject(), object);
}

// The exact text each pattern writes back for a file it read: keys, their
// values, the version and the pattern's own keys, byte for byte.
void LandingPatternTest::planFileSavedText_data()
{
    QTest::addColumn<bool>("vtol");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("saved");

    // QJsonObject keeps its keys sorted, so the saved text is alphabetical whatever the input
    // order. Coordinates such as 47.5, 8.5 and 8.75 are exact in binary and print without rounding
    // digits. The input has no stopVideoPhotos, and false is written for it.
    QTest::newRow("fw v2") << false
        << QByteArray(R"({"version": 2, "type": "ComplexItem", "complexItemType": "fwLandingPattern", "valueSetIsDistance": true, )"
                      R"("landCoordinate": [47.5, 8.5, 2], "landingApproachCoordinate": [47.5, 8.75, 40], "loiterRadius": 75, )"
                      R"("loiterClockwise": false, "altitudesAreRelative": false, "useLoiterToAlt": false, "stopTakingPhotos": true})")
        << QByteArray(R"({"altitudesAreRelative":false,"complexItemType":"fwLandingPattern","landCoordinate":[47.5,8.5,2],)"
                      R"("landingApproachCoordinate":[47.5,8.75,40],"loiterClockwise":false,"loiterRadius":75,)"
                      R"("stopTakingPhotos":true,"stopVideoPhotos":false,"type":"ComplexItem","useLoiterToAlt":false,)"
                      R"("valueSetIsDistance":true,"version":2})");
    // Old names are replaced on saving: loiterCoordinate becomes landingApproachCoordinate and the
    // two altitude flags become one altitudesAreRelative. The input has no valueSetIsDistance, and
    // the pattern is taken as set by distance.
    QTest::newRow("fw v1 is written as v2") << false
        << QByteArray(R"({"version": 1, "type": "ComplexItem", "complexItemType": "fwLandingPattern", )"
                      R"("landCoordinate": [47.5, 8.5, 0], "loiterCoordinate": [47.5, 8.75, 30], "loiterRadius": 60, )"
                      R"("loiterClockwise": true, "loiterAltitudeRelative": true, "landAltitudeRelative": true})")
        << QByteArray(R"({"altitudesAreRelative":true,"complexItemType":"fwLandingPattern","landCoordinate":[47.5,8.5,0],)"
                      R"("landingApproachCoordinate":[47.5,8.75,30],"loiterClockwise":true,"loiterRadius":60,)"
                      R"("stopTakingPhotos":false,"stopVideoPhotos":false,"type":"ComplexItem","useLoiterToAlt":true,)"
                      R"("valueSetIsDistance":true,"version":2})");
    // VTOL files stay at version 1 and have no valueSetIsDistance. The useLoiterToAlt that the
    // input lacks is written as true.
    QTest::newRow("vtol v1") << true
        << QByteArray(R"({"version": 1, "type": "ComplexItem", "complexItemType": "vtolLandingPattern", )"
                      R"("landCoordinate": [47.5, 8.5, 3], "landingApproachCoordinate": [47.5, 8.75, 50], "loiterRadius": 90, )"
                      R"("loiterClockwise": true, "altitudesAreRelative": true, "stopVideoPhotos": true})")
        << QByteArray(R"({"altitudesAreRelative":true,"complexItemType":"vtolLandingPattern","landCoordinate":[47.5,8.5,3],)"
                      R"("landingApproachCoordinate":[47.5,8.75,50],"loiterClockwise":true,"loiterRadius":90,)"
                      R"("stopTakingPhotos":false,"stopVideoPhotos":true,"type":"ComplexItem","useLoiterToAlt":true,"version":1})");
}

void LandingPatternTest::planFileSavedText()
{
    QFETCH(bool, vtol);
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, saved);

    const QJsonObject object = QJsonDocument::fromJson(json).object();
    // fromJson() leads to an empty object for text it cannot parse, so this catches a mistyped row
    // before it is taken for a loading error.
    QVERIFY(!object.isEmpty());
    std::unique_ptr<LandingComplexItem> item = _newPx4Item(vtol);
    QString error;
    QVERIFY2(item->load(object, 3, error), qPrintable(error));
    QJsonArray array;
    item->save(array);
    QCOMPARE(array.count(), 1);
    QCOMPARE(QJsonDocument(array[0].toObject()).toJson(QJsonDocument::Compact), saved);
}

void LandingPatternTest::planFileLoad_data()
{
    QTest::addColumn<bool>("vtol");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("error");        // empty: loads

    // Keys shared by several rows, added into their JSON text. The error column holds a part of
    // the expected message, which planFileLoad() searches for.
    const QByteArray coords = R"("landCoordinate": [47.3977, 8.5456, 0], "loiterRadius": 75, "loiterClockwise": true)";
    QTest::newRow("fw v1, deprecated keys") << false
        << QByteArray(R"({"version": 1, "type": "ComplexItem", "complexItemType": "fwLandingPattern", )" + coords
                      + R"(, "loiterCoordinate": [47.40, 8.55, 40], "loiterAltitudeRelative": false, "landAltitudeRelative": false})")
        << QString();
    // One altitude flag cannot hold two references. This row still loads and ends up relative, as
    // planFileLoad() expects unless both old flags are false.
    QTest::newRow("fw v1, mixed references") << false
        << QByteArray(R"({"version": 1, "type": "ComplexItem", "complexItemType": "fwLandingPattern", )" + coords
                      + R"(, "loiterCoordinate": [47.40, 8.55, 40], "loiterAltitudeRelative": false, "landAltitudeRelative": true})")
        << QString();
    // The old name loiterCoordinate is still read from a version 2 object.
    QTest::newRow("fw v2 with loiterCoordinate") << false
        << QByteArray(R"({"version": 2, "type": "ComplexItem", "complexItemType": "fwLandingPattern", "valueSetIsDistance": false, )" + coords
                      + R"(, "loiterCoordinate": [47.40, 8.55, 40], "altitudesAreRelative": true})")
        << QString();
    QTest::newRow("fw v2 without approach") << false
        << QByteArray(R"({"version": 2, "type": "ComplexItem", "complexItemType": "fwLandingPattern", "valueSetIsDistance": false, )" + coords
                      + R"(, "altitudesAreRelative": true})")
        << QStringLiteral("landingApproachCoordinate");
    QTest::newRow("fw v2 without valueSetIsDistance") << false
        << QByteArray(R"({"version": 2, "type": "ComplexItem", "complexItemType": "fwLandingPattern", )" + coords
                      + R"(, "landingApproachCoordinate": [47.40, 8.55, 40], "altitudesAreRelative": true})")
        << QStringLiteral("valueSetIsDistance");
    // No coordinates are given, yet the message is about the version: the version is judged before
    // those keys are asked for.
    QTest::newRow("fw v3") << false
        << QByteArray(R"({"version": 3, "type": "ComplexItem", "complexItemType": "fwLandingPattern"})")
        << QStringLiteral("fwLandingPattern complex item version 3 not supported");
    QTest::newRow("fw given a vtol object") << false
        << QByteArray(R"({"version": 2, "type": "ComplexItem", "complexItemType": "vtolLandingPattern", "valueSetIsDistance": true, )" + coords
                      + R"(, "landingApproachCoordinate": [47.40, 8.55, 40], "altitudesAreRelative": true})")
        << QStringLiteral("does not support loading this complex mission item type: ComplexItem:vtolLandingPattern");
    QTest::newRow("fw bad land coordinate") << false
        << QByteArray(R"({"version": 2, "type": "ComplexItem", "complexItemType": "fwLandingPattern", "valueSetIsDistance": true, )"
                      R"("landCoordinate": [47.3977, 8.5456], "loiterRadius": 75, "loiterClockwise": true, )"
                      R"("landingApproachCoordinate": [47.40, 8.55, 40], "altitudesAreRelative": true})")
        << QStringLiteral("Coordinate array must contain 3 values");
    QTest::newRow("vtol v1") << true
        << QByteArray(R"({"version": 1, "type": "ComplexItem", "complexItemType": "vtolLandingPattern", )" + coords
                      + R"(, "landingApproachCoordinate": [47.40, 8.55, 40], "altitudesAreRelative": true, "useLoiterToAlt": false})")
        << QString();
    // Version 2 is accepted for the fixed-wing pattern but not for VTOL, whose files are at
    // version 1.
    QTest::newRow("vtol v2") << true
        << QByteArray(R"({"version": 2, "type": "ComplexItem", "complexItemType": "vtolLandingPattern"})")
        << QStringLiteral("vtolLandingPattern complex item version 2 not supported");
    QTest::newRow("vtol without altitudesAreRelative") << true
        << QByteArray(R"({"version": 1, "type": "ComplexItem", "complexItemType": "vtolLandingPattern", )" + coords
                      + R"(, "landingApproachCoordinate": [47.40, 8.55, 40]})")
        << QStringLiteral("altitudesAreRelative");
}

void LandingPatternTest::planFileLoad()
{
    QFETCH(bool, vtol);
    QFETCH(QByteArray, json);
    QFETCH(QString, error);

    const QJsonObject object = QJsonDocument::fromJson(json).object();
    QVERIFY(!object.isEmpty());
    std::unique_ptr<LandingComplexItem> item = _newPx4Item(vtol);
    QString errorString;
    const bool loaded = item->load(object, 4, errorString);
    if (error.isEmpty()) {
        QVERIFY2(loaded, qPrintable(errorString));
        QVERIFY(item->landingCoordSet());
        QCOMPARE(item->finalApproachCoordinate().latitude(), 47.40);
        QCOMPARE(item->finalApproachAltitude()->rawValue().toDouble(), 40.0);
        QCOMPARE(item->loiterRadius()->rawValue().toDouble(), 75.0);
        // Absent stop keys read as off, an absent loiter key as on.
        QVERIFY(!item->stopTakingPhotos()->rawValue().toBool());
        QVERIFY(!item->stopTakingVideo()->rawValue().toBool());
        // The expectation is read from the row's raw text, spaces included, so new rows have to
        // keep this exact spelling. The same goes for the two altitude flags below.
        QCOMPARE(item->useLoiterToAlt()->rawValue().toBool(), !json.contains("\"useLoiterToAlt\": false"));
        if (json.contains("\"loiterAltitudeRelative\": false, \"landAltitudeRelative\": false")) {
            QVERIFY(!item->altitudesAreRelative());
        } else {
            QVERIFY(item->altitudesAreRelative());
        }
        // Version 1 objects come out as set by distance, although a new pattern is set by slope.
        // The cast holds because _newPx4Item() builds a fixed-wing pattern when vtol is false.
        if (!vtol && object[QStringLiteral("version")].toInt() == 1) {
            QVERIFY(static_cast<FixedWingLandingComplexItem*>(item.get())->valueSetIsDistance()->rawValue().toBool());
        }
    } else {
        QVERIFY(!loaded);
        QVERIFY2(errorString.contains(error), qPrintable(errorString));
    }
}

void LandingPatternTest::insertLandItemPerClass()
{
    MissionController* fwController = _startedMaster(lpPx4, lpFixedWing)->missionController();
    VisualMissionItem* fwItem = fwController->insertLandItem(landPoint, -1, false);
    QVERIFY(qobject_cast<FixedWingLandingComplexItem*>(fwItem));
    // Despite the coordinate passed in, the new pattern starts in wizard mode and is not ready to
    // be saved. Number 1 here, and the count of 2 for VTOL below, show that the plan already has
    // an entry 0.
    QVERIFY(fwItem->wizardMode());
    QCOMPARE(fwItem->readyForSaveState(), VisualMissionItem::NotReadyForSaveData);
    QCOMPARE(fwItem->sequenceNumber(), 1);
    QCOMPARE(fwItem->mapVisualQML(), QStringLiteral("FWLandingPatternMapVisual.qml"));
    QCOMPARE(fwItem->editorQml(), QStringLiteral("qrc:/qml/FWLandingPatternEditor.qml"));

    // This call destroys the first master, so fwController and fwItem are not used from here on.
    MissionController* vtolController = _startedMaster(lpPx4, lpVtol)->missionController();
    VisualMissionItem* vtolItem = vtolController->insertComplexMissionItem(MissionController::vtolLandingComplexItemName(), landPoint, -1, false);
    QVERIFY(qobject_cast<VTOLLandingComplexItem*>(vtolItem));
    QCOMPARE(vtolController->visualItems()->count(), 2);
    QCOMPARE(qobject_cast<ComplexMissionItem*>(vtolItem)->patternName(), QStringLiteral("VTOL Landing"));
    QCOMPARE(vtolItem->editorQml(), QStringLiteral("qrc:/qml/VTOLLandingPatternEditor.qml"));
}

void LandingPatternTest::planFileThroughController()
{
    MissionController* controller = _startedMaster(lpPx4, lpFixedWing)->missionController();
    controller->insertSimpleMissionItem(landPoint.atDistanceAndAzimuth(900, 10), -1, false);
    auto* planned = qobject_cast<FixedWingLandingComplexItem*>(controller->insertLandItem(landPoint, -1, false));
    QVERIFY(planned);
    planned->loiterRadius()->setRawValue(90.0);
    // Placement and the end of wizard mode come before save(), since an inserted pattern starts
    // out not ready to be saved.
    planned->setLandingCoordinate(landPoint);
    planned->setWizardMode(false);
    // A copy, because the next _startedMaster() call destroys the master that planned was built
    // on.
    const QGeoCoordinate approach = planned->finalApproachCoordinate();

    QJsonObject json;
    controller->save(json);

    MissionController* loadedController = _startedMaster(lpPx4, lpFixedWing)->missionController();
    QString error;
    QVERIFY2(loadedController->load(json, error), qPrintable(error));
    QmlObjectListModel* items = loadedController->visualItems();
    auto* loaded = items->value<FixedWingLandingComplexItem*>(items->count() - 1);
    QVERIFY(loaded);
    QCOMPARE(loaded->landingCoordinate().latitude(), landPoint.latitude());
    QVERIFY(loaded->finalApproachCoordinate().distanceTo(approach) < 0.01);
    QCOMPARE(loaded->loiterRadius()->rawValue().toDouble(), 90.0);
}

VNT_TEST_APP_MAIN(LandingPatternTest)
#include "LandingPatternTest.moc"
