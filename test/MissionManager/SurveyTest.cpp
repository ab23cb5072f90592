/*
 * Checks the survey item from area to plan file: plane polygons in metres become coordinates, a
 * SurveyComplexItem lays transects over them, and the transects, mission items and sequence
 * numbers are compared with hand-worked figures. Tests that need known transects take a survey
 * from _survey and change single settings from there. Such a survey is built on the shared
 * _master, so it must be gone before _start replaces that controller. init clears the stored
 * survey settings first, since values would otherwise carry over. The convex split is tested
 * apart, on bare lists of points.
 */
#include "SavedPatternText.h"
#include "AppSettings.h"
#include "MissionController.h"
#include "MissionItem.h"
#include "PlanMasterController.h"
#include "PlanViewSettings.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "SurveyComplexItem.h"
#include "VntApplication.h"
#include "VntGeo.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Raw values that _start writes into the offline firmware and vehicle class settings.
constexpr int surveyTestPx4        = 12;
constexpr int surveyTestMultiRotor = 2;
constexpr int surveyTestFixedWing  = 1;

using Plane = QList<QPointF>;

// alternateOrder converts transect starts back into metres about this same point, so toGeo and
// that test have to share it.
const QGeoCoordinate surveyOrigin(47.0, 8.0, 0);

// A plane polygon (x east, y north, metres) as coordinates about the origin.
QList<QGeoCoordinate> toGeo(const Plane& points)
{
    QList<QGeoCoordinate> coords;
    for (const QPointF& p : points) {
        // North first, then east from the point reached: (40, 100) lies 100 m up the meridian and
        // 40 m east of it. The eastward step starts at the point's own latitude, so points with
        // equal x get slightly different longitudes, as the polygon in saveLoadRoundTrip shows.
        coords << surveyOrigin.atDistanceAndAzimuth(p.y(), 0).atDistanceAndAzimuth(p.x(), 90);
    }
    return coords;
}

// Clockwise polygons in the east/north plane.
const Plane squarePolygon    { { 0, 0 }, { 0, 100 }, { 100, 100 }, { 100, 0 } };
const Plane trianglePolygon  { { 0, 0 }, { 40, 100 }, { 100, 0 } };
// The corner at (40, 40) is the one reflex corner, so a single diagonal is enough to split the
// shape into two convex pieces.
const Plane lShapePolygon    { { 0, 0 }, { 0, 100 }, { 40, 100 }, { 40, 40 }, { 100, 40 }, { 100, 0 } };
// Ten metres wide, less than the 30 m spacing: one line must still be laid.
const Plane stripPolygon     { { 0, 0 }, { 0, 200 }, { 10, 200 }, { 10, 0 } };
// The square again, with an extra vertex in the middle of each side; polygons expects the same
// counts as for the plain square.
const Plane collinearPolygon { { 0, 0 }, { 0, 50 }, { 0, 100 }, { 50, 100 }, { 100, 100 }, { 100, 50 }, { 100, 0 }, { 50, 0 } };
// Three vertices on one spot: enough of them for a polygon, but no area, so there is nothing to
// fly.
const Plane pointPolygon     { { 0, 0 }, { 0, 0 }, { 0, 0 } };

// A comb of teeth pointing north: every gap between two teeth adds two reflex
// corners. Clockwise.
Plane combPolygon(int reflexVertices)
{
    // Integer division makes an odd count act as the even one below it. With 4 there are 3 teeth,
    // each 10 m wide at steps of 20 m, and right is 50; the outline then has 2 + 3 * 2 + 2 * 2 =
    // 12 vertices.
    const int teeth = reflexVertices / 2 + 1;
    const double right = 20.0 * (teeth - 1) + 10.0;
    Plane ccw { { 0, 0 }, { right, 0 } };
    for (int i = teeth - 1; i >= 0; i--) {
        ccw << QPointF(20.0 * i + 10.0, 40) << QPointF(20.0 * i, 40);
        // The gap to the west of tooth i. Tooth 0 stands at the western edge and has none.
        if (i > 0) {
            ccw << QPointF(20.0 * i, 10) << QPointF(20.0 * i - 10.0, 10);
        }
    }
    // The outline was built eastward from the south-west corner, which runs counter-clockwise; the
    // reversal brings it into line with the other polygons.
    std::reverse(ccw.begin(), ccw.end());
    return ccw;
}

// Writes one digit per point, the number of its kind, and a bar after each transect, so a whole
// pattern compares as one string: "5345|" is a single transect of four points.
QString kindsOf(const SurveyComplexItem& item)
{
    QString kinds;
    for (const QList<TransectPoint>& transect : item.transects()) {
        for (const TransectPoint& point : transect) {
            kinds += QString::number(point.kind);
        }
        kinds += QLatin1Char('|');
    }
    return kinds;
}

// Asks the survey for the mission items of its present state, numbered on from its sequence
// number. Callers pass a QObject of their own as parent, which has to outlive their use of the
// list.
QList<MissionItem*> itemsOf(SurveyComplexItem& item, QObject* parent)
{
    QList<MissionItem*> items;
    item.appendMissionItems(items, parent);
    return items;
}

} // namespace

// The survey: transects over a polygon at any angle, entry locations,
// alternate order, refly, convex splitting, the mission items and their
// count, the plan-file object (versions 2 to 5) and presets.
class SurveyTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void polygons_data();
    void polygons();
    void areaAcrossTheGlobeHasNoTransects_data();
    void areaAcrossTheGlobeHasNoTransects();
    void sequenceInvariant();
    void angleClamp_data();
    void angleClamp();
    void entryLocations();
    void alternateOrder();
    void hoverPointsAndTurnarounds();
    void splitPieces();
    void splitMemoMatchesPlainSearch();
    void splitPrunedMatchesMemoisedSearch();
    void splitSearchIsBoundedByTries();
    void saveLoadRoundTrip();
    void loadVersions_data();
    void loadVersions();
    void loadErrors_data();
    void loadErrors();
    void presets();
    void cameraShotsAndTimes();
    void constructionPerVehicle();
    void insertedByController();
    void notReadyRefusesUpload();

private:
    // The result is built with a pointer to the current _master, so it has to be destroyed before
    // _start runs again.
    std::unique_ptr<SurveyComplexItem> _survey(const Plane& polygon);
    void _start(int vehicleClass);

    // Shared by the tests and replaced by _start. It stands for a multi-rotor unless a test
    // switches it, and such a test switches it back through a scope guard.
    std::unique_ptr<PlanMasterController> _master;
};

void SurveyTest::initTestCase()
{
    _start(surveyTestMultiRotor);
}

// Replaces the controller by one for another vehicle class. The settings are written after the old
// controller is dropped and before the new one is created, so the new one starts with them.
// Whatever was built on the old controller must be gone by now, because reset() deletes it.
void SurveyTest::_start(int vehicleClass)
{
    _master.reset();
    auto* app = vntApp()->toolbox()->settingsManager()->appSettings();
    app->offlineEditingFirmwareClass()->setRawValue(surveyTestPx4);
    app->offlineEditingVehicleClass()->setRawValue(vehicleClass);
    _master = std::make_unique<PlanMasterController>();
    _master->setFlyView(false);
    _master->start();
}

// Qt Test runs this before every data row as well as before every plain test, so rows do not see
// each other's settings.
void SurveyTest::init()
{
    // Every survey starts from the metadata defaults, not from the last one.
    QSettings().remove(QStringLiteral("Survey"));
    // sequenceInvariant switches this at random and does not put it back, so it is turned off
    // before each test.
    vntApp()->toolbox()->settingsManager()->planViewSettings()->useConditionGate()->setRawValue(false);
}

void SurveyTest::cleanup()
{
    // Deletes now what deleteLater has queued, so that such objects do not live on into the next
    // row or past a change of controller.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::unique_ptr<SurveyComplexItem> SurveyTest::_survey(const Plane& polygon)
{
    auto item = std::make_unique<SurveyComplexItem>(_master.get(), false, QString());
    CameraCalc* camera = item->cameraCalc();
    camera->cameraName()->setRawValue(CameraCalc::manualCameraName());
    camera->adjustedFootprintSide()->setRawValue(30.0);
    camera->adjustedFootprintFrontal()->setRawValue(25.0);
    camera->distanceToSurface()->setRawValue(50.0);
    item->turnAroundDistance()->setRawValue(0.0);
    item->gridAngle()->setRawValue(0.0);
    item->surveyAreaPolygon()->appendVertices(toGeo(polygon));
    return item;
}

void SurveyTest::polygons_data()
{
    QTest::addColumn<Plane>("polygon");
    QTest::addColumn<double>("angle");
    QTest::addColumn<double>("turnaround");
    QTest::addColumn<bool>("hover");
    QTest::addColumn<bool>("refly");
    QTest::addColumn<bool>("split");
    QTest::addColumn<int>("transects");
    QTest::addColumn<int>("items");

    // Spacing 30, trigger 25, images in turnarounds on. Lines at 20, 50 and 80 m
    // east of the west edge cross a 100 m area.
    // Per transect without turnarounds: entry 2 (waypoint, trigger), exit 1,
    // and the last exit 2 (stops the camera).
    QTest::newRow("square")                  << squarePolygon << 0.0 << 0.0 << false << false << false << 3 << 10;
    // With turnarounds: 1 + 2 + 1 + 1 each, the first and last turnaround 2.
    QTest::newRow("square, turnarounds")     << squarePolygon << 0.0 << 10.0 << false << false << false << 3 << 17;
    // Hover and capture: 100 m lines get 3 hover points, 5 points of 2 items.
    QTest::newRow("square, hover")           << squarePolygon << 0.0 << 0.0 << true << false << false << 3 << 30;
    // Refly covers the area a second time at right angles, which gives six transects: 6 * 2 entry
    // items, five exits of 1 and the last exit of 2 make 19.
    QTest::newRow("square, refly")           << squarePolygon << 0.0 << 0.0 << false << true << false << 6 << 19;
    QTest::newRow("square, 90 degrees")      << squarePolygon << 90.0 << 0.0 << false << false << false << 3 << 10;
    // The lines at 20, 50 and 80 m are about 50, 83 and 33 m long here; the number of items does
    // not depend on the length.
    QTest::newRow("triangle")                << trianglePolygon << 0.0 << 0.0 << false << false << false << 3 << 10;
    QTest::newRow("L-shape")                 << lShapePolygon << 0.0 << 0.0 << false << false << false << 3 << 10;
    // Two pieces, split along the diagonal from the inner corner to the
    // south-west corner: the southern block (lines at 20, 50 and 80 m) first,
    // then the western block, entered by a zero-length transect on the
    // shared corner before its line at 20 m.
    QTest::newRow("L-shape, split")          << lShapePolygon << 0.0 << 0.0 << false << false << true << 5 << 16;
    // The single exit is also the last one, so the items are 2 + 2 = 4.
    QTest::newRow("narrow strip")            << stripPolygon << 0.0 << 0.0 << false << false << false << 1 << 4;
    QTest::newRow("collinear vertices")      << collinearPolygon << 0.0 << 0.0 << false << false << false << 3 << 10;
    QTest::newRow("a single point")          << pointPolygon << 0.0 << 0.0 << false << false << false << 0 << 0;
    QTest::newRow("a single point, split")   << pointPolygon << 0.0 << 0.0 << false << false << true << 0 << 0;
}

// Applies one row to a fresh survey and checks the transects, the mission items and the range of
// sequence numbers against each other. No event loop runs between the setters and the checks, so
// the transects must follow a changed setting at once.
void SurveyTest::polygons()
{
    QFETCH(Plane, polygon);
    QFETCH(double, angle);
    QFETCH(double, turnaround);
    QFETCH(bool, hover);
    QFETCH(bool, refly);
    QFETCH(bool, split);
    QFETCH(int, transects);
    QFETCH(int, items);

    auto survey = _survey(polygon);
    survey->gridAngle()->setRawValue(angle);
    survey->turnAroundDistance()->setRawValue(turnaround);
    survey->hoverAndCapture()->setRawValue(hover);
    survey->cameraTriggerInTurnAround()->setRawValue(!hover);
    survey->refly90Degrees()->setRawValue(refly);
    survey->splitConcavePolygons()->setRawValue(split);
    // A start other than 1 shows up items that are not numbered from the survey's own number: ten
    // items have to run from 3 to 12.
    survey->setSequenceNumber(3);

    QCOMPARE(survey->transects().count(), transects);
    QObject parent;
    const QList<MissionItem*> missionItems = itemsOf(*survey, &parent);
    QCOMPARE(missionItems.count(), items);
    if (items == 0) {
        // Nothing to fly: the item keeps its number and refuses to be saved.
        QCOMPARE(survey->lastSequenceNumber(), 3);
        QCOMPARE(survey->readyForSaveState(), VisualMissionItem::NotReadyForSaveData);
    } else {
        QCOMPARE(survey->lastSequenceNumber() - 3 + 1, items);
        QCOMPARE(survey->readyForSaveState(), VisualMissionItem::ReadyForSave);
    }
    for (int i = 0; i < missionItems.count(); i++) {
        QCOMPARE(missionItems[i]->sequenceNumber(), 3 + i);
    }
    // Lawnmower: neighbouring transects run in opposite directions.
    if (!split && transects >= 2) {
        // Directions of 0 and 180 degrees give |0 - 180| - 180 = 0, and the outer qAbs allows a
        // small error to either side. Split areas are left out, because neighbours in the list can
        // belong to different pieces and the split L-shape holds a zero-length transect, which has
        // no direction.
        const auto& t = survey->transects();
        const double a0 = t[0].first().coordinate.azimuthTo(t[0].last().coordinate);
        const double a1 = t[1].first().coordinate.azimuthTo(t[1].last().coordinate);
        QVERIFY(qAbs(qAbs(a0 - a1) - 180.0) < 1.0);
    }
}

// A vertex moved to a pole or half the globe away (read from a vehicle or
// typed) would ask for hundreds of thousands of transects at 30 m: the
// survey lays none, and is not ready to fly, instead of holding the window.
void SurveyTest::areaAcrossTheGlobeHasNoTransects_data()
{
    QTest::addColumn<QGeoCoordinate>("vertex");
    QTest::newRow("south pole")          << QGeoCoordinate(-90, 8);
    QTest::newRow("north pole")          << QGeoCoordinate(90, 8);
    QTest::newRow("half the globe away") << QGeoCoordinate(47, -171);
}

void SurveyTest::areaAcrossTheGlobeHasNoTransects()
{
    QFETCH(QGeoCoordinate, vertex);
    auto survey = _survey(squarePolygon);
    // Shows that the area is flyable before the move, so the zero below can be put down to the far
    // vertex.
    QCOMPARE(survey->transects().count(), 3);
    // Vertex 2 is the north-east corner. The transects are read straight after the move, so the
    // rebuild has to happen within this call.
    survey->surveyAreaPolygon()->adjustVertex(2, vertex);
    QCOMPARE(survey->transects().count(), 0);
    QCOMPARE(survey->readyForSaveState(), VisualMissionItem::NotReadyForSaveData);
}

// The rule under test is that the numbers from the survey's first to its last match the mission
// items it produces, whatever the settings. No expected count is written down: the two sides are
// worked out separately by the survey and compared with each other.
void SurveyTest::sequenceInvariant()
{
    // The fixed seed gives the same sixty cases on every run. The values are drawn in order from
    // one stream, so adding, removing or moving a draw changes the cases after it.
    QRandomGenerator random(44);
    const QList<Plane> polygons { squarePolygon, trianglePolygon, lShapePolygon, stripPolygon, collinearPolygon, pointPolygon, combPolygon(4) };
    for (int run = 0; run < 60; run++) {
        const Plane& polygon = polygons[random.bounded(polygons.count())];
        vntApp()->toolbox()->settingsManager()->planViewSettings()->useConditionGate()->setRawValue(random.bounded(2) == 1);
        auto survey = _survey(polygon);
        // From -360 up to but not including 360 degrees, so the angles also fall well outside -90
        // to 90.
        survey->gridAngle()->setRawValue(random.bounded(720.0) - 360.0);
        survey->turnAroundDistance()->setRawValue(random.bounded(3) * 10.0);
        // At least 5 m, which keeps the spacing above zero and the number of lines over these
        // small areas low.
        survey->cameraCalc()->adjustedFootprintSide()->setRawValue(5.0 + random.bounded(40.0));
        // About one case in three has no trigger distance at all. The second number is drawn in
        // the remaining cases, so the stream does not advance by the same amount in every run of
        // the loop.
        survey->cameraCalc()->adjustedFootprintFrontal()->setRawValue(random.bounded(3) == 0 ? 0.0 : 5.0 + random.bounded(40.0));
        survey->cameraTriggerInTurnAround()->setRawValue(random.bounded(2) == 1);
        survey->hoverAndCapture()->setRawValue(random.bounded(3) == 0);
        survey->refly90Degrees()->setRawValue(random.bounded(2) == 1);
        survey->flyAlternateTransects()->setRawValue(random.bounded(2) == 1);
        survey->splitConcavePolygons()->setRawValue(random.bounded(2) == 1);
        // Zero to three steps from location 0 can reach each of the four entry locations.
        for (int rotate = random.bounded(4); rotate > 0; rotate--) {
            survey->rotateEntryPoint();
        }
        const int seq = 1 + random.bounded(50);
        survey->setSequenceNumber(seq);
        QObject parent;
        const int appended = itemsOf(*survey, &parent).count();
        // A pattern that flies nothing is held back from saving and sending.
        QCOMPARE(appended == 0, survey->readyForSaveState() != VisualMissionItem::ReadyForSave);
        // A survey without items still takes one number: starting at 7 it also ends at 7, and 7 -
        // 7 + 1 = 1. With ten items from 7 the last number is 16, and 16 - 7 + 1 = 10.
        const int taken = appended == 0 ? 1 : appended;
        QVERIFY2(survey->lastSequenceNumber() - seq + 1 == taken,
                 qPrintable(QStringLiteral("run %1: last %2 seq %3 appended %4").arg(run).arg(survey->lastSequenceNumber()).arg(seq).arg(appended)));
    }
}

void SurveyTest::angleClamp_data()
{
    QTest::addColumn<double>("angle");
    QTest::addColumn<double>("same");
    QTest::newRow("135 is -45") << 135.0 << -45.0;
    QTest::newRow("-135 is 45") << -135.0 << 45.0;
    QTest::newRow("90 stays")   << 90.0 << 90.0;
    QTest::newRow("-90 stays")  << -90.0 << -90.0;
}

// Angles half a turn apart describe the same lines, so 135 and 135 - 180 = -45 must give the same
// points. They are compared in order, which means the entry corner and the flight direction have
// to agree as well.
void SurveyTest::angleClamp()
{
    QFETCH(double, angle);
    QFETCH(double, same);
    auto a = _survey(squarePolygon);
    auto b = _survey(squarePolygon);
    a->gridAngle()->setRawValue(angle);
    b->gridAngle()->setRawValue(same);
    QVERIFY(!a->visualTransectPoints().isEmpty());
    QCOMPARE(a->visualTransectPoints().count(), b->visualTransectPoints().count());
    for (int i = 0; i < a->visualTransectPoints().count(); i++) {
        // One millimetre of play, since the two surveys may differ by rounding.
        QVERIFY(a->visualTransectPoints()[i].value<QGeoCoordinate>().distanceTo(b->visualTransectPoints()[i].value<QGeoCoordinate>()) < 0.001);
    }

    // At 0 degrees the lines run along the meridian.
    auto north = _survey(squarePolygon);
    const auto& first = north->transects().first();
    const double azimuth = first.first().coordinate.azimuthTo(first.last().coordinate);
    // The line may be flown either way, so south and north both pass; north can show up as just
    // above 0 or just below 360.
    QVERIFY(qAbs(azimuth - 180.0) < 1.0 || azimuth < 1.0 || azimuth > 359.0);
}

// rotateEntryPoint steps through locations 1, 2, 3 and back to 0, and each is compared with
// entry0, the points at location 0. Without turnarounds a transect has two points, so entry0[1] is
// the end of the first line. The three lines matter: with an odd number the last line is flown in
// the same direction as the first, and the distances expected below depend on that.
void SurveyTest::entryLocations()
{
    auto survey = _survey(squarePolygon);
    const QVariantList entry0 = survey->visualTransectPoints();
    QSignalSpy dirty(survey.get(), &VisualMissionItem::dirtyChanged);
    // Cleared here so that the dirty state found below comes from the rotation and not from
    // building the survey.
    survey->setDirty(false);

    survey->rotateEntryPoint();
    QCOMPARE(survey->entryLocation(), 1);
    QVERIFY(survey->dirty());
    // 1: the transects in reverse order (each then flown lawnmower-wise).
    const QVariantList entry1 = survey->visualTransectPoints();
    // Location 1 starts on the line where location 0 finished, but at its opposite end, about 100
    // m away. The longitude check then shows that this line lies to the east of the first.
    QVERIFY(entry1.first().value<QGeoCoordinate>().distanceTo(entry0.last().value<QGeoCoordinate>()) > 50.0);
    QVERIFY(entry1.first().value<QGeoCoordinate>().longitude() > entry0.first().value<QGeoCoordinate>().longitude());

    survey->rotateEntryPoint();
    QCOMPARE(survey->entryLocation(), 2);
    // 2: every transect's points reversed: starts where the first transect ended.
    const QGeoCoordinate start2 = survey->visualTransectPoints().first().value<QGeoCoordinate>();
    QVERIFY(start2.distanceTo(entry0[1].value<QGeoCoordinate>()) < 0.01);

    survey->rotateEntryPoint();
    QCOMPARE(survey->entryLocation(), 3);
    // 3: both: the exit of entry location 0 becomes the entry.
    QVERIFY(survey->visualTransectPoints().first().value<QGeoCoordinate>().distanceTo(entry0.last().value<QGeoCoordinate>()) < 0.01);

    survey->rotateEntryPoint();
    QCOMPARE(survey->entryLocation(), 0);
    QCOMPARE(survey->visualTransectPoints().first().value<QGeoCoordinate>(), entry0.first().value<QGeoCoordinate>());
}

void SurveyTest::alternateOrder()
{
    // Five north-south lines 20 m apart (at 10, 30, 50, 70 and 90 m east).
    const Plane wide { { 0, 0 }, { 0, 120 }, { 100, 120 }, { 100, 0 } };
    // A fixed wing is needed, as alternate transects are not for multi-rotors.
    _start(surveyTestFixedWing);
    // This guard has to stand before the survey. Locals are destroyed in reverse order, so the
    // survey goes first and the controller it was built on is replaced afterwards. The guard also
    // runs when a failed check leaves the test early.
    auto restore = qScopeGuard([this]() { _start(surveyTestMultiRotor); });
    auto survey = _survey(wide);
    survey->cameraCalc()->adjustedFootprintSide()->setRawValue(20.0);
    survey->flyAlternateTransects()->setRawValue(true);
    QCOMPARE(survey->transects().count(), 5);
    QList<int> order;
    for (const auto& transect : survey->transects()) {
        double east = 0;
        double north = 0;
        double down = 0;
        convertGeoToNed(transect.first().coordinate, surveyOrigin, north, east, down);
        // Turns the start of a transect into the number of its line counted from the west: 50 m
        // east gives (50 - 10) / 20 = 2. Rounding takes up the small errors of the conversion.
        order << qRound((east - 10.0) / 20.0);
    }
    // Out over every second line and back over the ones skipped: 10, 50 and 90 m east, then 70 and
    // 30. Successive lines are 40 m apart except for the one step of 20 m at the far side.
    QCOMPARE(order, QList<int>({ 0, 2, 4, 3, 1 }));
}

void SurveyTest::hoverPointsAndTurnarounds()
{
    const Plane longLine { { 0, 0 }, { 0, 110 }, { 20, 110 }, { 20, 0 } };
    auto survey = _survey(longLine);
    // Wider than the 20 m area, so a single line is laid and its points can be checked one by one.
    survey->cameraCalc()->adjustedFootprintSide()->setRawValue(100.0);
    survey->hoverAndCapture()->setRawValue(true);
    survey->turnAroundDistance()->setRawValue(10.0);
    QCOMPARE(survey->transects().count(), 1);
    const QList<TransectPoint>& points = survey->transects().first();
    // Turnaround, entry, hover at 25, 50, 75 and 100 m, exit, turnaround.
    QCOMPARE(kindsOf(*survey), QStringLiteral("53111145|"));
    const QGeoCoordinate entry = points[1].coordinate;
    for (int i = 2; i <= 5; i++) {
        // Point 3, for example, lies 25 * 2 = 50 m from the entry. The next multiple after the
        // fourth, 125 m, would be past the end of the 110 m line.
        QVERIFY(qAbs(entry.distanceTo(points[i].coordinate) - 25.0 * (i - 1)) < 0.01);
    }
    QVERIFY(qAbs(points.first().coordinate.distanceTo(entry) - 10.0) < 0.01);
    QVERIFY(qAbs(points.last().coordinate.distanceTo(points[6].coordinate) - 10.0) < 0.01);
    // The turnaround points lie 10 m beyond the ends of the line and carry no altitude of their
    // own, which NaN stands for.
    QVERIFY(qIsNaN(points.first().coordinate.altitude()));
    QVERIFY(qIsNaN(points.last().coordinate.altitude()));
    QCOMPARE(survey->additionalTimeDelay(), 4.0 * 8);

    // A 20 m line (shorter than the trigger distance) gets no hover points.
    survey->gridAngle()->setRawValue(90.0);
    // At 90 degrees the lines are spaced along the 110 m side, so the spacing is raised far above
    // that to keep a single line.
    survey->cameraCalc()->adjustedFootprintSide()->setRawValue(500.0);
    QCOMPARE(kindsOf(*survey), QStringLiteral("5345|"));
}

void SurveyTest::splitPieces()
{
    QList<QPointF> square = squarePolygon;
    QCOMPARE(SurveyComplexItem::splitIntoConvexPolygons(square).count(), 1);
    QCOMPARE(SurveyComplexItem::splitIntoConvexPolygons(trianglePolygon).count(), 1);
    const auto lPieces = SurveyComplexItem::splitIntoConvexPolygons(lShapePolygon);
    QCOMPARE(lPieces.count(), 2);
    // Every piece is convex.
    for (int reflex : { 4, 6, 8 }) {
        const Plane comb = combPolygon(reflex);
        // isReflexVertex judges a corner by its neighbours in the index list it is given, so a
        // question about the whole polygon needs the full list 0 to n - 1. Within a piece the
        // neighbours are those of the piece, and a corner that is reflex in the polygon must no
        // longer be so there.
        SurveyComplexItem::IndexList all;
        for (int i = 0; i < comb.count(); i++) {
            all << i;
        }
        int reflexCount = 0;
        for (int i = 0; i < comb.count(); i++) {
            reflexCount += SurveyComplexItem::isReflexVertex(comb, all, i) ? 1 : 0;
        }
        QCOMPARE(reflexCount, reflex);
        const auto pieces = SurveyComplexItem::splitIntoConvexPolygons(comb);
        // One piece for each tooth and one for the bar beneath them. With 8 reflex corners there
        // are 5 teeth, so 6 pieces, which is 8 / 2 + 2.
        QCOMPARE(pieces.count(), reflex / 2 + 2);
        for (const auto& piece : pieces) {
            for (int i = 0; i < piece.count(); i++) {
                QVERIFY(!SurveyComplexItem::isReflexVertex(comb, piece, i));
            }
        }
    }
}

// The plain search is the yardstick but slow, so the polygons here are small. The memoised search,
// compared with it here, is in turn the yardstick for the pruned one in
// splitPrunedMatchesMemoisedSearch.
void SurveyTest::splitMemoMatchesPlainSearch()
{
    using Search = SurveyComplexItem::SplitSearch;
    for (int reflex : { 2, 4 }) {
        const Plane comb = combPolygon(reflex);
        QCOMPARE(SurveyComplexItem::splitIntoConvexPolygons(comb, Search::Memoised), SurveyComplexItem::splitIntoConvexPolygons(comb, Search::Plain));
    }
    // Six reflex corners on twelve vertices: a six-pointed star (a comb with
    // six would take the plain search a minute).
    Plane star;
    for (int i = 0; i < 12; i++) {
        // Odd vertices are pulled in. The line between two outer neighbours passes 100 * cos(30
        // degrees) = 86.6 from the centre, so a vertex at 40 lies inside it and is reflex.
        const double radius = i % 2 ? 40.0 : 100.0;
        const double angle = -i * M_PI / 6.0; // clockwise
        star << QPointF(radius * qCos(angle), radius * qSin(angle));
    }
    SurveyComplexItem::IndexList all;
    int reflexCount = 0;
    for (int i = 0; i < star.count(); i++) {
        all << i;
    }
    for (int i = 0; i < star.count(); i++) {
        reflexCount += SurveyComplexItem::isReflexVertex(star, all, i) ? 1 : 0;
    }
    QCOMPARE(reflexCount, 6);
    // The index lists are compared as they stand, so the order of the pieces and of the vertices
    // within them has to agree, not just their number.
    QCOMPARE(SurveyComplexItem::splitIntoConvexPolygons(star, Search::Memoised), SurveyComplexItem::splitIntoConvexPolygons(star, Search::Plain));
    QCOMPARE(SurveyComplexItem::splitIntoConvexPolygons(lShapePolygon, Search::Memoised), SurveyComplexItem::splitIntoConvexPolygons(lShapePolygon, Search::Plain));
}

// The pruned search skips diagonals by a lower bound on the pieces; it must
// still pick the very split the full search picks (the first try, in order,
// with the fewest pieces), also where that split has more pieces than the
// bound.
void SurveyTest::splitPrunedMatchesMemoisedSearch()
{
    using Search = SurveyComplexItem::SplitSearch;
    const Plane comb = combPolygon(8);
    QCOMPARE(SurveyComplexItem::splitIntoConvexPolygons(comb, Search::Pruned), SurveyComplexItem::splitIntoConvexPolygons(comb, Search::Memoised));

    // Random star-shaped (so simple) polygons: one vertex per sector of a
    // circle, clockwise, at a random angle inside its sector and a random
    // radius, which gives reflex corners in every arrangement.
    QRandomGenerator random(4410);
    int reflexSeen = 0;
    for (int round = 0; round < 40; round++) {
        // 6 to 14 vertices, as the upper bound is not included.
        const int count = 6 + random.bounded(9);
        Plane polygon;
        for (int i = 0; i < count; i++) {
            // Staying between 0.1 and 0.9 of a sector keeps neighbours 0.2 to 1.8 sectors apart.
            // With 6 vertices a sector is 60 degrees, so the steps are 12 to 108 degrees: the
            // vertices keep their order round the centre and no step reaches 180, which is what
            // makes the outline simple.
            const double angle  = -(i + 0.1 + 0.8 * random.generateDouble()) * 2.0 * M_PI / count;
            const double radius = 20.0 + 80.0 * random.generateDouble();
            polygon << QPointF(radius * qCos(angle), radius * qSin(angle));
        }
        SurveyComplexItem::IndexList all;
        for (int i = 0; i < count; i++) {
            all << i;
        }
        for (int i = 0; i < count; i++) {
            reflexSeen += SurveyComplexItem::isReflexVertex(polygon, all, i) ? 1 : 0;
        }
        const auto pruned   = SurveyComplexItem::splitIntoConvexPolygons(polygon, Search::Pruned);
        const auto memoised = SurveyComplexItem::splitIntoConvexPolygons(polygon, Search::Memoised);
        // Printed before the comparison below ends the test, so that the polygon of the failing
        // round can be tried by itself.
        if (pruned != memoised) {
            qWarning() << "round" << round << "polygon" << polygon << "pruned" << pruned << "memoised" << memoised;
        }
        QCOMPARE(pruned, memoised);
    }
    // More than one reflex corner per polygon on average. Without this the rounds could agree
    // merely because there was nothing to split.
    QVERIFY(reflexSeen > 40);
}

namespace {

// A clockwise star of count vertices on a circle of radius 100 whose
// vertices at reflexPositions are pulled in to irregular radii (reflex
// corners, one between two vertices on the circle). The same polygon on
// every run.
QList<QPointF> irregularStar(int count, const QList<int>& reflexPositions)
{
    QList<QPointF> polygon;
    for (int i = 0; i < count; i++) {
        const double angle  = -i * 2.0 * M_PI / count;
        // The inner radii lie between 30 and 60 and depend on i alone. With 32 vertices the line
        // between two neighbours on the circle passes 100 * cos(11.25 degrees) = 98 from the
        // centre, so a pulled-in vertex is reflex as long as both its neighbours stay on the
        // circle.
        const double radius = reflexPositions.contains(i) ? 45.0 + 15.0 * qSin(i * 1.7) : 100.0;
        polygon << QPointF(radius * qCos(angle), radius * qSin(angle));
    }
    return polygon;
}

// Works on the full index list, where a position in the list and the vertex number are the same.
int reflexCorners(const QList<QPointF>& polygon)
{
    SurveyComplexItem::IndexList all;
    for (int i = 0; i < polygon.count(); i++) {
        all << i;
    }
    int reflex = 0;
    for (int i = 0; i < polygon.count(); i++) {
        reflex += SurveyComplexItem::isReflexVertex(polygon, all, i) ? 1 : 0;
    }
    return reflex;
}

} // namespace

// The split search counts the diagonals it tries and stops at a budget, so a
// polygon with many reflex corners cannot hold up a rebuild. Below the budget
// the result is the full search's; past it, the best split found so far,
// every piece still convex.
void SurveyTest::splitSearchIsBoundedByTries()
{
    using Search = SurveyComplexItem::SplitSearch;
    // A dozen reflex corners finish within the budget, with the exact result.
    const Plane comb = combPolygon(12);
    SurveyComplexItem::SplitStats stats;
    const auto combPieces = SurveyComplexItem::splitIntoConvexPolygons(comb, Search::Pruned, &stats);
    QVERIFY(!stats.cutShort);
    // The count is filled in for a search that finishes too. Being above zero shows that diagonals
    // were counted, and being below the budget shows room to spare.
    QVERIFY2(stats.tries > 0 && stats.tries < SurveyComplexItem::splitTryBudget, qPrintable(QString::number(stats.tries)));
    // Seven teeth and the bar make 8 pieces.
    QCOMPARE(combPieces.count(), 12 / 2 + 2);

    // Thirty-two vertices with fourteen reflex corners: the split the
    // budget allows has pieces, each convex, using every vertex.
    QList<int> reflexPositions;
    // Vertices 0, 2 and so on to 26: fourteen inner ones, each between two on the circle. Vertices
    // 28 to 31 all stay on the circle.
    for (int i = 0; i < 28; i += 2) {
        reflexPositions << i;
    }
    const QList<QPointF> star = irregularStar(32, reflexPositions);
    QCOMPARE(reflexCorners(star), 14);

    struct Row { int budget; bool cutShort; };
    // The full search would take minutes here: every budget cuts it short.
    for (const Row& row : { Row{ 1, true }, Row{ 40, true }, Row{ SurveyComplexItem::splitTryBudget, true } }) {
        SurveyComplexItem::SplitStats starStats;
        if (row.cutShort) {
            // Qt Test fails a test when an announced message does not appear, so this also checks
            // that a search cut short gives its warning.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Convex split of a polygon of 32 vertices stopped after")));
        }
        const auto pieces = SurveyComplexItem::splitIntoConvexPolygons(star, Search::Pruned, &starStats, row.budget);
        QCOMPARE(starStats.cutShort, row.cutShort);
        QVERIFY(starStats.tries <= row.budget);
        QVERIFY(!pieces.isEmpty());
        // Whatever the search got to, the pieces cover the polygon: they use
        // every vertex, and each is convex unless the split gave up at once
        // and kept the polygon whole.
        QSet<int> used;
        for (const auto& piece : pieces) {
            for (int index : piece) {
                used.insert(index);
            }
            if (pieces.count() > 1) {
                for (int i = 0; i < piece.count(); i++) {
                    QVERIFY(!SurveyComplexItem::isReflexVertex(star, piece, i));
                }
            }
        }
        QCOMPARE(used.count(), 32);
        // Together with the bound above, this shows that the search spends its budget to the last
        // try and does not go past it.
        QCOMPARE(starStats.tries, row.budget);
    }
}

// Saves a survey, compares the saved object with a fixed text, then loads it into a second survey
// and compares the mission items of the two. The angle, the split and the entry location differ
// from what the tests see on an untouched survey, so a key that is not written or not read back
// shows up.
void SurveyTest::saveLoadRoundTrip()
{
    auto survey = _survey(lShapePolygon);
    survey->gridAngle()->setRawValue(30.0);
    survey->turnAroundDistance()->setRawValue(10.0);
    survey->splitConcavePolygons()->setRawValue(true);
    survey->rotateEntryPoint();
    survey->setSequenceNumber(5);
    QObject parent;
    const QList<MissionItem*> before = itemsOf(*survey, &parent);

    QJsonArray array;
    survey->save(array);
    QCOMPARE(array.count(), 1);
    const QJsonObject saved = array.first().toObject();
    // Every key of the saved object, byte for byte.
    QCOMPARE(savedPatternText(saved),
             QByteArray(
                 R"j({"TransectStyleComplexItem":{"CameraCalc":{"AdjustedFootprintFrontal":25,"AdjustedFootprintSide":30,)j"
                 R"j("CameraName":"Manual (no camera specs)","DistanceToSurface":50,"DistanceToSurfaceRelative":true,)j"
                 R"j("version":1},"CameraShots":22,"CameraTriggerInTurnAround":true,"FollowTerrain":false,)j"
                 R"j("HoverAndCapture":false,"Items":32,"Refly90Degrees":false,"TurnAroundDistance":10,)j"
                 R"j("VisualTransectPoints":24,"version":1},"angle":30,"complexItemType":"survey","entryLocation":1,)j"
                 R"j("flyAlternateTransects":false,"polygon":[[47,8],[47.00089932058956,8],[47.00089931937853,)j"
                 R"j(8.00052747090314],[47.000359727024815,8.000527465576011],[47.00035972066705,8.001318663939923],)j"
                 R"j([46.999999992431306,8.00131865506159]],"splitConcavePolygons":true,"type":"ComplexItem","version":5})j"));
    QCOMPARE(saved["version"].toInt(), 5);
    QCOMPARE(saved["type"].toString(), QStringLiteral("ComplexItem"));
    QCOMPARE(saved["complexItemType"].toString(), QStringLiteral("survey"));
    QCOMPARE(saved["angle"].toDouble(), 30.0);
    QCOMPARE(saved["entryLocation"].toInt(), 1);
    QVERIFY(saved["splitConcavePolygons"].toBool());
    QCOMPARE(saved["polygon"].toArray().count(), lShapePolygon.count());
    const QJsonObject section = saved["TransectStyleComplexItem"].toObject();
    QCOMPARE(section["version"].toInt(), 1);
    QCOMPARE(section["Items"].toArray().count(), before.count());
    QCOMPARE(section["VisualTransectPoints"].toArray().count(), survey->visualTransectPoints().count());

    // Through text, as a plan file holds it, into a new item at another place.
    const QJsonObject reread = QJsonDocument::fromJson(QJsonDocument(saved).toJson()).object();
    // Built without _survey, so the values checked below have to come from the saved object.
    auto loaded = std::make_unique<SurveyComplexItem>(_master.get(), false, QString());
    QString error;
    QVERIFY2(loaded->load(reread, 9, error), qPrintable(error));
    QCOMPARE(loaded->sequenceNumber(), 9);
    QCOMPARE(loaded->gridAngle()->rawValue().toDouble(), 30.0);
    QCOMPARE(loaded->entryLocation(), 1);
    QVERIFY(loaded->splitConcavePolygons()->rawValue().toBool());
    QCOMPARE(loaded->readyForSaveState(), VisualMissionItem::ReadyForSave);
    const QList<MissionItem*> after = itemsOf(*loaded, &parent);
    QCOMPARE(after.count(), before.count());
    // With 32 items starting at 9 the last number is 40.
    QCOMPARE(loaded->lastSequenceNumber(), 9 + before.count() - 1);
    for (int i = 0; i < before.count(); i++) {
        QCOMPARE(after[i]->command(), before[i]->command());
        QCOMPARE(after[i]->sequenceNumber(), 9 + i);
        // Where param5 is a latitude, 1e-7 degrees is about a centimetre. NaN compares unequal
        // even to itself, so items without a value there need the second half of the condition.
        QVERIFY(qAbs(after[i]->param5() - before[i]->param5()) < 1e-7 || (qIsNaN(after[i]->param5()) && qIsNaN(before[i]->param5())));
    }
    QVERIFY(qAbs(loaded->complexDistance() - survey->complexDistance()) < 0.01);
}

void SurveyTest::loadVersions_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<double>("angle");
    QTest::addColumn<int>("entry");
    QTest::addColumn<bool>("manual");
    QTest::addColumn<bool>("split");

    const QByteArray polygon = R"("polygon": [[47.0, 8.0], [47.0009, 8.0], [47.0009, 8.0013], [47.0, 8.0013]])";
    // In this format angle, spacing and altitude sit in a grid object and the trigger distance at
    // the top level. The row gives no entryLocation and expects 1.
    QTest::newRow("legacy v3, camera") << QByteArray(R"({
        "version": 3, "type": "ComplexItem", "complexItemType": "survey", )" + polygon + R"(,
        "grid": { "altitude": 60, "relativeAltitude": true, "angle": 45, "spacing": 25, "turnAroundDistance": 10 },
        "camera": { "groundResolution": 2.1, "imageFrontalOverlap": 70, "imageSizeOverlap": 60, "sensorWidth": 6.17,
                    "sensorHeight": 4.55, "resolutionWidth": 4000, "resolutionHeight": 3000, "focalLength": 4.5,
                    "name": "Some Old Camera", "orientationLandscape": true },
        "cameraTriggerDistance": 20, "manualGrid": false, "fixedValueIsAltitude": true })")
        << 45.0 << 1 << false << false;
    // Here type itself says survey and there is no complexItemType; the entry location is read
    // from the grid object.
    QTest::newRow("legacy v2, type survey, manual") << QByteArray(R"({
        "version": 2, "type": "survey", )" + polygon + R"(,
        "grid": { "altitude": 60, "relativeAltitude": true, "angle": 10, "spacing": 25, "entryLocation": 2, "turnAroundDistance": 0 },
        "cameraTriggerDistance": 20, "manualGrid": true, "fixedValueIsAltitude": true })")
        << 10.0 << 2 << true << false;

    // The brackets in the camera name are written as JSON escapes because a closing bracket
    // followed by a quote would end this raw string. The JSON parser turns them back into
    // brackets, so the name matches the manual camera's. The last item sets the trigger distance
    // of the second one back to 0.
    const QByteArray section = R"("TransectStyleComplexItem": { "version": 1, "TurnAroundDistance": 0, "CameraTriggerInTurnAround": true,
        "HoverAndCapture": false, "Refly90Degrees": false, "FollowTerrain": false,
        "CameraCalc": { "version": 1, "AdjustedFootprintSide": 25, "AdjustedFootprintFrontal": 20, "DistanceToSurface": 60,
                        "DistanceToSurfaceRelative": true, "CameraName": "Manual \u0028no camera specs\u0029" },
        "VisualTransectPoints": [[47.0001, 8.0001], [47.0008, 8.0001]],
        "Items": [ { "type": "SimpleItem", "autoContinue": true, "command": 16, "doJumpId": 1, "frame": 3, "params": [0, 0, 0, null, 47.0001, 8.0001, 60] },
                   { "type": "SimpleItem", "autoContinue": true, "command": 206, "doJumpId": 2, "frame": 2, "params": [20, 0, 1, 0, 0, 0, 0] },
                   { "type": "SimpleItem", "autoContinue": true, "command": 16, "doJumpId": 3, "frame": 3, "params": [0, 0, 0, null, 47.0008, 8.0001, 60] },
                   { "type": "SimpleItem", "autoContinue": true, "command": 206, "doJumpId": 4, "frame": 2, "params": [0, 0, 1, 0, 0, 0, 0] } ] })";
    // Without the splitConcavePolygons key a version 4 survey loads with splitting off. In version
    // 5 the same gap is an error, as a row in loadErrors_data checks.
    QTest::newRow("v4, no split key") << QByteArray(R"({ "version": 4, "type": "ComplexItem", "complexItemType": "survey",
        "angle": 15, "entryLocation": 3, )" + polygon + ", " + section + " }") << 15.0 << 3 << true << false;
    QTest::newRow("v5") << QByteArray(R"({ "version": 5, "type": "ComplexItem", "complexItemType": "survey",
        "angle": 25, "entryLocation": 0, "flyAlternateTransects": false, "splitConcavePolygons": true, )" + polygon + ", " + section + " }")
        << 25.0 << 0 << true << true;
}

void SurveyTest::loadVersions()
{
    QFETCH(QByteArray, json);
    QFETCH(double, angle);
    QFETCH(int, entry);
    QFETCH(bool, manual);
    QFETCH(bool, split);

    QJsonParseError parseError;
    const QJsonObject object = QJsonDocument::fromJson(json, &parseError).object();
    // A slip in a row's JSON would otherwise yield an empty object and fail later with a message
    // about something else.
    QCOMPARE(parseError.error, QJsonParseError::NoError);

    SurveyComplexItem survey(_master.get(), false, QString());
    QString error;
    QVERIFY2(survey.load(object, 4, error), qPrintable(error));
    QCOMPARE(survey.gridAngle()->rawValue().toDouble(), angle);
    QCOMPARE(survey.entryLocation(), entry);
    QCOMPARE(survey.cameraCalc()->isManualCamera(), manual);
    QCOMPARE(survey.splitConcavePolygons()->rawValue().toBool(), split);
    QCOMPARE(survey.surveyAreaPolygon()->count(), 4);
    QCOMPARE(survey.sequenceNumber(), 4);
    QVERIFY(!survey.isIncomplete());

    const int version = object["version"].toInt();
    QObject parent;
    const QList<MissionItem*> items = itemsOf(survey, &parent);
    // From version 4 on the file brings its own items, numbered 1 to 4 there and 4 to 7 after
    // loading at number 4. The older formats in the table hold none, so the transects are laid
    // from the grid values.
    if (version >= 4) {
        // The file's own items stand for the pattern, renumbered.
        QCOMPARE(items.count(), 4);
        QCOMPARE(items[1]->command(), 206);
        QCOMPARE(items[0]->sequenceNumber(), 4);
        QCOMPARE(survey.lastSequenceNumber(), 7);
        QCOMPARE(survey.cameraCalc()->adjustedFootprintFrontal()->rawValue().toDouble(), 20.0);
    } else {
        QVERIFY(survey.transects().count() > 0);
        // The grid spacing becomes the side footprint, cameraTriggerDistance the frontal one and
        // the altitude the distance to the surface. This holds for the row with a camera as well
        // as for the manual one.
        QCOMPARE(survey.cameraCalc()->adjustedFootprintSide()->rawValue().toDouble(), 25.0);
        QCOMPARE(survey.cameraCalc()->adjustedFootprintFrontal()->rawValue().toDouble(), 20.0);
        QCOMPARE(survey.cameraCalc()->distanceToSurface()->rawValue().toDouble(), 60.0);
        if (!manual) {
            // The misspelt side overlap is read as the side overlap.
            QCOMPARE(survey.cameraCalc()->sideOverlap()->rawValue().toDouble(), 60.0);
            QCOMPARE(survey.cameraCalc()->imageDensity()->rawValue().toDouble(), 2.1);
        }
    }
    QJsonArray saved;
    survey.save(saved);
    // Whichever version was read, saving writes version 5.
    QCOMPARE(saved.first().toObject()["version"].toInt(), 5);
}

void SurveyTest::loadErrors_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("error");

    QTest::newRow("version 1") << QByteArray(R"({ "version": 1 })") << "Survey items do not support version 1";
    QTest::newRow("version 6") << QByteArray(R"({ "version": 6 })") << "Survey items do not support version 6";
    QTest::newRow("no version") << QByteArray(R"({ "type": "ComplexItem" })") << QString();
    // The message joins type and complexItemType with a colon. The application name is fetched at
    // run time, so the row does not tie the test to one name.
    QTest::newRow("wrong type") << QByteArray(R"({ "version": 5, "type": "ComplexItem", "complexItemType": "CorridorScan",
        "angle": 0, "entryLocation": 0, "splitConcavePolygons": false })")
        << QStringLiteral("%1 does not support loading this complex mission item type: ComplexItem:CorridorScan").arg(QCoreApplication::applicationName());
    QTest::newRow("v5 without split") << QByteArray(R"({ "version": 5, "type": "ComplexItem", "complexItemType": "survey",
        "angle": 0, "entryLocation": 0 })") << QString();
    // With manualGrid false the camera object is required. The manual row in loadVersions_data
    // loads without one.
    QTest::newRow("legacy without camera") << QByteArray(R"({ "version": 3, "type": "ComplexItem", "complexItemType": "survey",
        "polygon": [[47, 8], [47.001, 8], [47.001, 8.001]],
        "grid": { "altitude": 60, "relativeAltitude": true, "angle": 0, "spacing": 25, "turnAroundDistance": 0 },
        "cameraTriggerDistance": 20, "manualGrid": false, "fixedValueIsAltitude": true })")
        << "manualGrid = false but camera object is missing";
}

void SurveyTest::loadErrors()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, error);
    SurveyComplexItem survey(_master.get(), false, QString());
    QString errorString;
    QVERIFY(!survey.load(QJsonDocument::fromJson(json).object(), 1, errorString));
    // Rows that leave the text open accept any message, as long as one is given; the others fix
    // the exact wording.
    if (error.isEmpty()) {
        QVERIFY(!errorString.isEmpty());
    } else {
        QCOMPARE(errorString, error);
    }
}

// Saves a preset from a survey over a square and loads it into one over a triangle: the settings
// must come across and the area must not.
void SurveyTest::presets()
{
    auto survey = _survey(squarePolygon);
    QVERIFY(survey->presetsSupported());
    survey->gridAngle()->setRawValue(33.0);
    survey->turnAroundDistance()->setRawValue(12.0);
    survey->savePreset(QStringLiteral("Fields"));
    QVERIFY(survey->presetNames().contains(QStringLiteral("Fields")));
    QSettings settings;
    // Looked up in the store itself and not through the survey. The key lies in the Survey group,
    // which init removes, so a preset left by a failed run does not reach the next test.
    QVERIFY(settings.contains(QStringLiteral("Survey/_presets/Fields")));

    auto other = _survey(trianglePolygon);
    // Differs from the preset's 33, as the turnaround distance of 0 from _survey differs from 12,
    // so the values checked below must come from loading.
    other->gridAngle()->setRawValue(0.0);
    const int vertices = other->surveyAreaPolygon()->count();
    other->loadPreset(QStringLiteral("Fields"));
    QCOMPARE(other->gridAngle()->rawValue().toDouble(), 33.0);
    QCOMPARE(other->turnAroundDistance()->rawValue().toDouble(), 12.0);
    // A preset neither needs nor touches the area.
    QCOMPARE(other->surveyAreaPolygon()->count(), vertices);
    QVERIFY(!other->transects().isEmpty());

    other->deletePreset(QStringLiteral("Fields"));
    QVERIFY(!other->presetNames().contains(QStringLiteral("Fields")));
}

void SurveyTest::cameraShotsAndTimes()
{
    auto survey = _survey(squarePolygon);
    // Images in turnarounds: over the whole distance flown.
    QCOMPARE(survey->cameraShots(), qCeil(survey->complexDistance() / 25.0));
    // Without: along each transect only.
    survey->cameraTriggerInTurnAround()->setRawValue(false);
    // Three lines of 100 m at 25 m give 3 * 4 = 12 pictures; qCeil(4 - 1e-6) is still 4.
    QCOMPARE(survey->cameraShots(), 3 * qCeil(100.0 / 25.0 - 1e-6));
    QCOMPARE(survey->timeBetweenShots(), 25.0 / 5.0);

    // A trigger distance of 0 means no pictures, and both figures must come out as 0 instead of
    // being divided by it.
    survey->cameraCalc()->adjustedFootprintFrontal()->setRawValue(0.0);
    QCOMPARE(survey->cameraShots(), 0);
    QCOMPARE(survey->timeBetweenShots(), 0.0);
}

void SurveyTest::constructionPerVehicle()
{
    // Multi-rotor: a turnaround distance at its default becomes 10; alternate
    // transects are for fixed wings and VTOLs only.
    QSettings().setValue(QStringLiteral("Survey/FlyAlternateTransects"), true);
    {
        // The stored value has to be written before this line, because the constructor is what
        // reads and corrects it. The block ends the survey's life before _start below replaces the
        // controller.
        SurveyComplexItem survey(_master.get(), false, QString());
        QCOMPARE(survey.turnAroundDistance()->rawValue().toDouble(), 10.0);
        QVERIFY(!survey.flyAlternateTransects()->rawValue().toBool());
        QCOMPARE(survey.patternName(), QStringLiteral("Survey"));
        QCOMPARE(survey.editorQml(), QStringLiteral("qrc:/qml/SurveyItemEditor.qml"));
        QCOMPARE(survey.mapVisualQML(), QStringLiteral("SurveyMapVisual.qml"));
        // No area has been drawn yet, so there is nothing to save.
        QVERIFY(survey.isIncomplete());
        QCOMPARE(survey.readyForSaveState(), VisualMissionItem::NotReadyForSaveData);
    }
    _start(surveyTestFixedWing);
    // Puts the multi-rotor controller back for the tests that follow, even if a check below fails.
    auto restore = qScopeGuard([this]() { _start(surveyTestMultiRotor); });
    // Clears what the first survey may have stored, so the turnaround distance is at its default
    // again; the alternate setting then has to be written anew.
    QSettings().remove(QStringLiteral("Survey"));
    QSettings().setValue(QStringLiteral("Survey/FlyAlternateTransects"), true);
    {
        SurveyComplexItem survey(_master.get(), false, QString());
        QCOMPARE(survey.turnAroundDistance()->rawValue().toDouble(), 30.0);
        QVERIFY(survey.flyAlternateTransects()->rawValue().toBool());
    }
}

// Adds a survey through the mission controller and follows the readiness of the whole plan: not
// ready while the survey has no area, ready once its four corners are in.
void SurveyTest::insertedByController()
{
    MissionController* controller = _master->missionController();
    const int before = controller->visualItems()->count();
    VisualMissionItem* item = controller->insertComplexMissionItem(controller->surveyComplexItemName(), QGeoCoordinate(47, 8), -1);
    auto* survey = qobject_cast<SurveyComplexItem*>(item);
    // Stops here if the controller returned nothing or an item of another type, since the pointer
    // is used from now on.
    QVERIFY(survey);
    QCOMPARE(controller->visualItems()->count(), before + 1);
    // Still to be drawn.
    QVERIFY(survey->wizardMode());
    QCOMPARE(_master->readyForSaveState(), int(VisualMissionItem::NotReadyForSaveData));
    survey->surveyAreaPolygon()->appendVertices(toGeo(squarePolygon));
    QVERIFY(!survey->wizardMode());
    QCOMPARE(_master->readyForSaveState(), int(VisualMissionItem::ReadyForSave));
    // The controller is shared, so the survey must not stay in its list, where it would count
    // towards the plan's state in later tests.
    controller->removeVisualItem(controller->visualItems()->indexOf(survey));
}

void SurveyTest::notReadyRefusesUpload()
{
    // The offline plan has no vehicle to send to; what matters here is that a
    // plan with an unfinished pattern reports itself not ready.
    MissionController* controller = _master->missionController();
    auto* survey = qobject_cast<SurveyComplexItem*>(
        controller->insertComplexMissionItem(controller->surveyComplexItemName(), QGeoCoordinate(47, 8), -1));
    QVERIFY(survey);
    survey->surveyAreaPolygon()->appendVertices(toGeo(squarePolygon));
    // Following the terrain needs ground heights that the survey does not have at this point, so a
    // complete area alone no longer makes it ready.
    survey->setFollowTerrain(true);
    QCOMPARE(survey->readyForSaveState(), VisualMissionItem::NotReadyForSaveTerrain);
    // The state of one item shows through in the plan as a whole, including the reason for it.
    QCOMPARE(_master->readyForSaveState(), int(VisualMissionItem::NotReadyForSaveTerrain));
    // Without a flight path the pattern holds no items.
    QObject parent;
    QCOMPARE(itemsOf(*survey, &parent).count(), 0);
    // As with an area that gives no transects, the survey still takes one number of its own.
    QCOMPARE(survey->lastSequenceNumber(), survey->sequenceNumber());
    controller->removeVisualItem(controller->visualItems()->indexOf(survey));
}

VNT_TEST_APP_MAIN(SurveyTest)
#include "SurveyTest.moc"
