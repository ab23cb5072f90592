/*
 * These tests drive one StructureScanComplexItem at a time through its settings and its drawn
 * outline, then read back the derived layers, flight ring, mission items, shot counts and
 * plan-file text. The usual path is _newItem(), then _useManualCamera(), then the heights, then
 * vertices appended to structurePolygon(). Results are read straight after each change, so the
 * item has to recompute synchronously. A PlanMasterController built afresh by init() serves each
 * test and stands behind the item until cleanup(). Expected values are mostly worked out by hand
 * from the heights and footprints rather than taken from the item. Helpers place all outlines in
 * metres east and north of one fixed origin.
 */
#include "SavedPatternText.h"
#include "AppSettings.h"
#include "CameraCalc.h"
#include "MissionController.h"
#include "MissionItem.h"
#include "PlanMasterController.h"
#include "SettingsManager.h"
#include "StructureScanComplexItem.h"
#include "VntApplication.h"
#include "VntGeo.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QJsonArray>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlError>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Raw values that init() gives the offline firmware and vehicle class settings before the
// controller is built.
constexpr int structurePx4        = 12;
constexpr int structureMultiRotor = 2;

// Every outline is laid out from this point. The saved text in saveLoadRoundTrip() contains
// coordinates derived from it, so moving it means renewing that string.
const QGeoCoordinate structureOrigin(47.3977, 8.5456, 0);

// A rectangle of east x north metres with its south-west corner at the
// origin, clockwise on a north-up map (south-west, north-west, north-east,
// south-east), or counter-clockwise.
QList<QGeoCoordinate> rectangle(double east, double north, bool clockwise)
{
    // Each point holds east in x and north in y.
    QList<QPointF> corners { { 0, 0 }, { 0, north }, { east, north }, { east, 0 } };
    if (!clockwise) {
        // Reversal also changes the starting corner: the counter-clockwise list begins at the
        // south-east corner and ends at the origin. cleanedOutline() relies on this when it looks
        // for the first vertex at the end.
        std::reverse(corners.begin(), corners.end());
    }
    QList<QGeoCoordinate> coordinates;
    for (const QPointF& corner : corners) {
        QGeoCoordinate coordinate;
        // The conversion takes north before east, hence y before x.
        convertNedToGeo(corner.y(), corner.x(), 0, structureOrigin, coordinate);
        coordinates.append(coordinate);
    }
    return coordinates;
}

// Takes east first, like rectangle(), and swaps the two for the conversion. Outlines from both
// helpers therefore share one frame and can be mixed in a single list.
QGeoCoordinate atMetres(double east, double north)
{
    QGeoCoordinate coordinate;
    convertNedToGeo(north, east, 0, structureOrigin, coordinate);
    return coordinate;
}

// The ring as a set: vertex order and start do not matter.
bool sameRing(const QList<QGeoCoordinate>& a, const QList<QGeoCoordinate>& b)
{
    // The counts must agree first, because the loop only looks for vertices of a in b and would
    // not notice extra ones in b.
    if (a.count() != b.count()) {
        return false;
    }
    for (const QGeoCoordinate& vertex : a) {
        // Vertices within 1 cm count as equal, which absorbs rounding when the same ring is
        // computed from differently ordered outlines.
        const bool found = std::any_of(b.begin(), b.end(), [&](const QGeoCoordinate& other) { return vertex.distanceTo(other) < 0.01; });
        if (!found) {
            return false;
        }
    }
    return true;
}

} // namespace

// The structure scan: layers and their altitudes, the ring flown around the
// outline (whichever way it was drawn), the wire items, camera shots, entry
// vertex, and the plan-file object.
class StructureScanTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each test function and again around each data row,
    // so no row inherits an item or a controller from the one before.
    void init();
    void cleanup();

    void newItemEntersAtDefaultAltitude();
    void layersFromHeights_data();
    void layersFromHeights();
    void missionItemsOfTwoLayers();
    void ringOutsideWhicheverWinding_data();
    void ringOutsideWhicheverWinding();
    void cleanedOutline_data();
    void cleanedOutline();
    void unbuildableRingEmptiesFlightPolygon();
    void entryVertexRotatesAndResets();
    void cameraShotsAndTimeBetween();
    void realCameraLevelsGimbal();
    void saveLoadRoundTrip();
    void loadRejects_data();
    void loadRejects();
    void insertedByMissionController();
    // Must stay the last slot: Qt Test runs slots in declaration order, and this one starts the
    // user interface for the whole process.
    void editorAndMapVisualLoad();

private:
    StructureScanComplexItem* _newItem();
    void _useManualCamera(StructureScanComplexItem* item, double distance, double frontal, double side);

    // Members are destroyed in reverse order, so the item goes before the controller whose raw
    // pointer it was given.
    std::unique_ptr<PlanMasterController>   _master;
    std::unique_ptr<StructureScanComplexItem> _item;
};

// The settings are written before the controller is created, so that it starts up with this
// firmware, vehicle class and 50 m default altitude. A test needing another default altitude sets
// it before calling _newItem().
void StructureScanTest::init()
{
    AppSettings* appSettings = vntApp()->toolbox()->settingsManager()->appSettings();
    appSettings->defaultMissionItemAltitude()->setRawValue(50);
    appSettings->offlineEditingFirmwareClass()->setRawValue(structurePx4);
    appSettings->offlineEditingVehicleClass()->setRawValue(structureMultiRotor);
    _master = std::make_unique<PlanMasterController>();
    _master->setFlyView(false);
    _master->start();
}

// The item is released before its controller. Objects handed to deleteLater() would otherwise wait
// for an event loop, so their deletion is forced here instead of spilling into the next test.
void StructureScanTest::cleanup()
{
    _item.reset();
    _master.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The fixture keeps ownership and the caller gets a plain pointer. A second call in the same test
// destroys the earlier item, so its pointer must not be used afterwards; tests that need two items
// build the other on the stack.
StructureScanComplexItem* StructureScanTest::_newItem()
{
    _item = std::make_unique<StructureScanComplexItem>(_master.get(), false, QString());
    return _item.get();
}

// Fixes the camera geometry without any camera specifications. The distance becomes the gap
// between outline and ring, the frontal footprint the vertical spacing of the layers, and the side
// footprint the spacing of shots along the ring. With 10, 25 and 6 the ring lies 10 m out, layers
// are 25 m apart and a shot falls every 6 m.
void StructureScanTest::_useManualCamera(StructureScanComplexItem* item, double distance, double frontal, double side)
{
    CameraCalc* camera = item->cameraCalc();
    camera->cameraName()->setRawValue(CameraCalc::manualCameraName());
    camera->distanceToSurface()->setRawValue(distance);
    camera->adjustedFootprintFrontal()->setRawValue(frontal);
    camera->adjustedFootprintSide()->setRawValue(side);
}

void StructureScanTest::newItemEntersAtDefaultAltitude()
{
    // A remembered entrance altitude of 77 is planted to compete with the default of 42. The item
    // must come up with 42, so a value left in the settings by earlier use does not win.
    QSettings().setValue(QStringLiteral("StructureScan/EntranceAltitude"), 77);
    vntApp()->toolbox()->settingsManager()->appSettings()->defaultMissionItemAltitude()->setRawValue(42);
    StructureScanComplexItem* item = _newItem();
    QCOMPARE(item->entranceAlt()->rawValue().toDouble(), 42.0);
    QVERIFY(!item->dirty());
    QCOMPARE(item->patternName(), QStringLiteral("Structure Scan"));
    QCOMPARE(item->abbreviation(), QStringLiteral("S"));
    QCOMPARE(item->editorQml(), QStringLiteral("qrc:/qml/StructureScanEditor.qml"));
    QCOMPARE(item->mapVisualQML(), QStringLiteral("StructureScanMapVisual.qml"));
    // Without an outline there is no ring and so no entry vertex, which leaves the item without a
    // position and not ready to save.
    QVERIFY(!item->coordinate().isValid());
    QCOMPARE(item->readyForSaveState(), VisualMissionItem::NotReadyForSaveData);
}

void StructureScanTest::layersFromHeights_data()
{
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("bottom");
    QTest::addColumn<double>("frontal");
    QTest::addColumn<bool>("fromTop");
    QTest::addColumn<QList<double>>("layerAlts");
    QTest::addColumn<double>("heightTerm");     // added to the scan distance

    // The layer count is the scanned height over the frontal footprint, rounded up: (100 - 50) /
    // 20 = 2.5 gives 3. From the top, the first layer lies half a footprint below the structure
    // height, 100 - 10 = 90, and the next ones step down by 20.
    QTest::newRow("three from the top")    << 100.0 << 50.0 << 20.0 << true  << QList<double>{ 90, 70, 50 } << 50.0;
    // The same three layers counted from below start half a footprint above the scan bottom, at 50
    // + 10 = 60. The altitudes therefore differ from the row above, and the top one reaches 100.
    QTest::newRow("three from the bottom") << 100.0 << 50.0 << 20.0 << false << QList<double>{ 60, 80, 100 } << 50.0;
    // 100 / 30 = 3.33 rounds up to 4 layers, and the last one, at 15 + 3 * 30 = 105, ends up above
    // the structure.
    QTest::newRow("partial layer rounds up") << 100.0 << 0.0 << 30.0 << false << QList<double>{ 15, 45, 75, 105 } << 100.0;
    // A negative scan height still yields one layer, at 40 - 10 = 30, and adds nothing to the
    // distance instead of shortening it.
    QTest::newRow("bottom above structure") << 40.0 << 50.0 << 20.0 << true << QList<double>{ 30 } << 0.0;
    // A zero footprint cannot divide the height, so a single layer is flown at the structure
    // height itself.
    QTest::newRow("no footprint")          << 100.0 << 50.0 << 0.0  << true  << QList<double>{ 100 } << 50.0;
}

void StructureScanTest::layersFromHeights()
{
    QFETCH(double, height);
    QFETCH(double, bottom);
    QFETCH(double, frontal);
    QFETCH(bool, fromTop);
    QFETCH(QList<double>, layerAlts);
    QFETCH(double, heightTerm);

    StructureScanComplexItem* item = _newItem();
    _useManualCamera(item, 10, frontal, 5);
    item->structureHeight()->setRawValue(height);
    item->scanBottomAlt()->setRawValue(bottom);
    item->startFromTop()->setRawValue(fromTop);
    item->structurePolygon()->appendVertices(rectangle(40, 20, true));

    const int layers = layerAlts.count();
    QCOMPARE(item->layers()->rawValue().toInt(), layers);
    // Highest and lowest are looked up because layerAlts is in flying order, which is descending
    // from the top and ascending from the bottom.
    QCOMPARE(item->topFlightAlt(), *std::max_element(layerAlts.begin(), layerAlts.end()));
    QCOMPARE(item->bottomFlightAlt(), *std::min_element(layerAlts.begin(), layerAlts.end()));

    // Each layer starts with the waypoint at the entry vertex at its altitude.
    QObject parent;
    QList<MissionItem*> items;
    item->appendMissionItems(items, &parent);
    const int vertices = item->flightPolygon()->count();
    QCOMPARE(vertices, 4);
    // A layer takes one waypoint at the entry, a trigger start, one waypoint per vertex and a
    // trigger stop, which is vertices + 3. Two items before the layers and two after them make the
    // 4. Three layers around a rectangle give 3 * 7 + 4 = 25.
    QCOMPARE(items.count(), layers * (vertices + 3) + 4);
    QCOMPARE(item->lastSequenceNumber(), item->sequenceNumber() + items.count() - 1);
    for (int layer = 0; layer < layers; layer++) {
        // Skips the two leading items and then whole layers; with four vertices the second layer
        // starts at index 9.
        const MissionItem* first = items[2 + layer * (vertices + 3)];
        QCOMPARE(first->command(), 16);
        QCOMPARE(first->param7(), layerAlts[layer]);
    }

    double perimeter = 0;
    const QList<QGeoCoordinate> ring = item->flightPolygon()->coordinateList();
    for (int i = 0; i < ring.count(); i++) {
        // The modulo joins the last vertex to the first, since the ring does not repeat its
        // starting point.
        perimeter += ring[i].distanceTo(ring[(i + 1) % ring.count()]);
    }
    // The distance is one perimeter per layer plus the height scanned. For the first row the ring
    // is about 60 by 40 m, so the total is about 3 * 200 + 50 = 650 m.
    QVERIFY(std::fabs(item->complexDistance() - (perimeter * layers + heightTerm)) < 1e-6);
}

void StructureScanTest::missionItemsOfTwoLayers()
{
    StructureScanComplexItem* item = _newItem();
    _useManualCamera(item, 10, 25, 6);
    item->structureHeight()->setRawValue(60);
    item->scanBottomAlt()->setRawValue(10);
    item->startFromTop()->setRawValue(true);
    item->gimbalPitch()->setRawValue(-20);
    item->entranceAlt()->setRawValue(70);
    item->structurePolygon()->appendVertices(rectangle(40, 20, true));
    // A start other than zero shows that numbering is carried through the items: 18 of them run
    // from 5 to 22.
    item->setSequenceNumber(5);
    QCOMPARE(item->layers()->rawValue().toInt(), 2);

    QObject parent;
    QList<MissionItem*> items;
    item->appendMissionItems(items, &parent);
    QCOMPARE(items.count(), 2 * 7 + 4);
    QCOMPARE(item->lastSequenceNumber(), 5 + 17);

    const QList<QGeoCoordinate> ring = item->flightPolygon()->coordinateList();
    // Rebuilt from latitude and longitude alone because comparing coordinates also compares
    // altitude, and the points read from params 5 and 6 below have none.
    const QGeoCoordinate entry(ring[0].latitude(), ring[0].longitude());

    // command, frame, param1, param3, param5 (or latitude), param7
    struct Expected { int command; int frame; double p1; double p3; double p7; };
    QList<Expected> expected;
    // The list is bracketed by a waypoint at the entrance altitude of 70 at each end, with 196
    // after the first and 197 before the last. The layers lie in between.
    expected << Expected{ 16, 3, 0, 0, 70 } << Expected{ 196, 2, 0, 0, 90.0 };
    // Scanning 60 - 10 = 50 m with a 25 m footprint gives exactly two layers. The upper one is at
    // 60 - 12.5 = 47.5 and the lower one 25 m below it. The 206 that opens a layer carries the 6 m
    // side footprint in param1.
    for (double alt : { 47.5, 22.5 }) {
        expected << Expected{ 16, 3, 0, 0, alt } << Expected{ 206, 2, 6, 1.0, 0 };
        // Three of these waypoints are the remaining corners and the fourth returns to the entry,
        // closing the ring before the trigger is stopped.
        for (int v = 0; v < 4; v++) {
            expected << Expected{ 16, 3, 0, 0, alt };
        }
        // Param1 goes back to 0 after every ring, so triggering by distance does not continue on
        // the way to the next layer.
        expected << Expected{ 206, 2, 0, 0, 0 };
    }
    expected << Expected{ 197, 2, 0, 0, 0 } << Expected{ 16, 3, 0, 0, 70 };

    for (int i = 0; i < items.count(); i++) {
        const MissionItem* missionItem = items[i];
        QCOMPARE(missionItem->sequenceNumber(), 5 + i);
        QCOMPARE(missionItem->command(), expected[i].command);
        QCOMPARE(missionItem->frame(), expected[i].frame);
        QCOMPARE(missionItem->param1(), expected[i].p1);
        QCOMPARE(missionItem->param3(), expected[i].p3);
        QCOMPARE(missionItem->param7(), expected[i].p7);
        QVERIFY(missionItem->autoContinue());
        QVERIFY(!missionItem->isCurrentItem());
        if (missionItem->command() == 16) {
            QVERIFY(std::isnan(missionItem->param4()));
        }
    }
    // The gimbal pitch travels in param5 of the second item, which the Expected rows do not cover.
    QCOMPARE(items[1]->param5(), -20.0);

    // Each ring starts and ends at the entry vertex and visits the others in order.
    for (int layer = 0; layer < 2; layer++) {
        // Each layer has 7 items after the two leading ones, so the layers start at 2 and 9. The
        // trigger start sits between the first waypoint and the rest, hence the extra 1 in the
        // index below.
        const int start = 2 + layer * 7;
        QCOMPARE(QGeoCoordinate(items[start]->param5(), items[start]->param6()), entry);
        for (int v = 1; v <= 4; v++) {
            const MissionItem* point = items[start + 1 + v];
            // For v = 4 the modulo leads back to ring[0], the closing leg to the entry vertex.
            QCOMPARE(QGeoCoordinate(point->param5(), point->param6()), QGeoCoordinate(ring[v % 4].latitude(), ring[v % 4].longitude()));
        }
    }
    QCOMPARE(QGeoCoordinate(items.first()->param5(), items.first()->param6()), entry);
    QCOMPARE(QGeoCoordinate(items.last()->param5(), items.last()->param6()), entry);
}

void StructureScanTest::ringOutsideWhicheverWinding_data()
{
    QTest::addColumn<QList<QGeoCoordinate>>("clockwise");
    QTest::addColumn<QList<QGeoCoordinate>>("counterClockwise");

    QTest::newRow("rectangle") << rectangle(40, 20, true) << rectangle(40, 20, false);

    // An L-shaped footprint, with a repeated vertex and a vertex in the middle
    // of an edge in the counter-clockwise copy.
    const QList<QGeoCoordinate> lShape { atMetres(0, 0), atMetres(0, 30), atMetres(10, 30), atMetres(10, 10), atMetres(30, 10), atMetres(30, 0) };
    // After the reversal, the inner corner at (10, 10) is doubled and a point at (15, 0) is put on
    // the southern edge. Both must vanish in the item's own clean-up, otherwise the two rings
    // differ in vertex count.
    QList<QGeoCoordinate> reversed = lShape;
    std::reverse(reversed.begin(), reversed.end());
    reversed.insert(3, reversed[2]);
    reversed.append(atMetres(15, 0));
    QTest::newRow("L shape, untidy") << lShape << reversed;
}

void StructureScanTest::ringOutsideWhicheverWinding()
{
    QFETCH(QList<QGeoCoordinate>, clockwise);
    QFETCH(QList<QGeoCoordinate>, counterClockwise);

    StructureScanComplexItem* item = _newItem();
    _useManualCamera(item, 8, 20, 5);
    item->structurePolygon()->appendVertices(clockwise);
    // Taken as a copy before the outline is cleared, because the item rebuilds its flight polygon
    // with every change of the outline.
    const QList<QGeoCoordinate> clockwiseRing = item->flightPolygon()->coordinateList();
    const double structureArea = item->structurePolygon()->area();

    item->structurePolygon()->clear();
    item->structurePolygon()->appendVertices(counterClockwise);
    const QList<QGeoCoordinate> counterRing = item->flightPolygon()->coordinateList();

    QVERIFY(sameRing(clockwiseRing, counterRing));
    // A ring offset to the wrong side would be smaller than the structure. Comparing the two rings
    // alone would miss that if both went inwards.
    QVERIFY(item->flightPolygon()->area() > structureArea);
    // Every corner of the structure lies inside the ring, 8 m from its edges.
    for (const QGeoCoordinate& corner : clockwise) {
        QVERIFY(item->flightPolygon()->containsCoordinate(corner));
    }
    // The ring is 8 m out: for the rectangle its corners are 8 m out both ways.
    if (clockwise.count() == 4) {
        // The count singles out the rectangle row, as the L has six corners. The expected area is
        // 56 * 36 = 2016 square metres.
        QVERIFY(std::fabs(item->flightPolygon()->area() - (40 + 16) * (20 + 16)) < 1.0);
    }
    QCOMPARE(item->readyForSaveState(), VisualMissionItem::ReadyForSave);
}

void StructureScanTest::cleanedOutline_data()
{
    QTest::addColumn<QList<QGeoCoordinate>>("outline");
    QTest::addColumn<int>("vertices");
    QTest::addColumn<bool>("reversed");   // first vertex comes back last

    // The cleaned outline is clockwise whatever came in. A clockwise one keeps its starting
    // vertex, while a reversed one carries it at the end.
    QTest::newRow("clockwise kept") << rectangle(10, 10, true) << 4 << false;
    QTest::newRow("counter-clockwise reversed") << rectangle(10, 10, false) << 4 << true;
    // The fifth vertex lies 1 cm from the first and counts as closing the ring rather than as a
    // corner.
    QTest::newRow("closing repeat dropped")
        << (rectangle(10, 10, true) << atMetres(0, 0.01)) << 4 << false;
    // Six vertices shrink to four: the midpoint at (0, 5) goes, and so does one of the two at (0,
    // 10).
    QTest::newRow("collinear and repeated dropped")
        << QList<QGeoCoordinate>{ atMetres(0, 0), atMetres(0, 5), atMetres(0, 10), atMetres(0, 10), atMetres(10, 10), atMetres(10, 0) } << 4 << false;
    // Only the two ends remain, and fewer than three vertices tells that no ring can be built.
    QTest::newRow("all on one line") << QList<QGeoCoordinate>{ atMetres(0, 0), atMetres(0, 5), atMetres(0, 10) } << 2 << false;
}

void StructureScanTest::cleanedOutline()
{
    QFETCH(QList<QGeoCoordinate>, outline);
    QFETCH(int, vertices);
    QFETCH(bool, reversed);

    const QList<QGeoCoordinate> cleaned = StructureScanComplexItem::cleanedOutline(outline);
    QCOMPARE(cleaned.count(), vertices);
    // With fewer than three vertices there is no winding, so the order of what is left is not
    // checked.
    if (vertices >= 3) {
        QCOMPARE(reversed ? cleaned.last() : cleaned.first(), outline.first());
    }
}

void StructureScanTest::unbuildableRingEmptiesFlightPolygon()
{
    StructureScanComplexItem* item = _newItem();
    _useManualCamera(item, 8, 20, 5);
    item->structurePolygon()->appendVertices(rectangle(40, 20, true));
    QCOMPARE(item->flightPolygon()->count(), 4);
    QCOMPARE(item->readyForSaveState(), VisualMissionItem::ReadyForSave);

    // A footprint folded flat onto one line has no outside to fly around.
    QSignalSpy readySpy(item, &VisualMissionItem::readyForSaveStateChanged);
    // Has to be registered before the outline changes, since it only matches messages that come
    // later. It also makes the test fail if the warning is never given.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("flight path cannot be placed around this structure outline")));
    item->structurePolygon()->clear();
    item->structurePolygon()->appendVertices({ atMetres(0, 0), atMetres(0, 10), atMetres(0, 20), atMetres(0, 5) });
    QCOMPARE(item->flightPolygon()->count(), 0);
    // Losing the ring has to reset everything derived from it: position, readiness, shots and
    // distance. Otherwise figures from the earlier rectangle would linger.
    QVERIFY(!item->coordinate().isValid());
    QCOMPARE(item->readyForSaveState(), VisualMissionItem::NotReadyForSaveData);
    QVERIFY(readySpy.count() > 0);
    QCOMPARE(item->cameraShots(), 0);
    QCOMPARE(item->complexDistance(), 0.0);
    // No waypoints without a position: nothing is appended.
    QObject parent;
    QList<MissionItem*> items;
    item->appendMissionItems(items, &parent);
    QVERIFY(items.isEmpty());
    // With no items the usual start + count - 1 would fall before the item's own number, so the
    // item reports its own number instead.
    QCOMPARE(item->lastSequenceNumber(), item->sequenceNumber());

    // A usable outline brings the ring back.
    item->structurePolygon()->clear();
    item->structurePolygon()->appendVertices(rectangle(40, 20, false));
    QCOMPARE(item->flightPolygon()->count(), 4);
    QCOMPARE(item->readyForSaveState(), VisualMissionItem::ReadyForSave);
}

void StructureScanTest::entryVertexRotatesAndResets()
{
    StructureScanComplexItem* item = _newItem();
    _useManualCamera(item, 8, 20, 5);
    const QList<QGeoCoordinate> pentagon { atMetres(0, 0), atMetres(0, 20), atMetres(10, 30), atMetres(20, 20), atMetres(20, 0) };
    item->structurePolygon()->appendVertices(pentagon);
    QCOMPARE(item->flightPolygon()->count(), 5);

    QSignalSpy coordinateSpy(item, &VisualMissionItem::coordinateChanged);
    for (int i = 1; i <= 5; i++) {
        item->rotateEntryPoint();
        // Five steps visit 1, 2, 3, 4 and then wrap to 0. Entry and exit move together because
        // every ring ends where it began.
        QCOMPARE(item->entryVertex(), i % 5);
        QCOMPARE(item->coordinate(), item->flightPolygon()->vertexCoordinate(i % 5));
        QCOMPARE(item->exitCoordinate(), item->coordinate());
    }
    // Each step must signal exactly once, including the wrap back to vertex 0.
    QCOMPARE(coordinateSpy.count(), 5);

    for (int i = 0; i < 4; i++) {
        item->rotateEntryPoint();
    }
    QCOMPARE(item->entryVertex(), 4);
    // Removing the tip of the pentagon leaves four vertices, so entry index 4 would point past the
    // end of the new ring. The item falls back to 0.
    item->structurePolygon()->removeVertex(2);
    QCOMPARE(item->flightPolygon()->count(), 4);
    QCOMPARE(item->entryVertex(), 0);
}

void StructureScanTest::cameraShotsAndTimeBetween()
{
    StructureScanComplexItem* item = _newItem();
    _useManualCamera(item, 10, 100, 6);
    item->structureHeight()->setRawValue(60);
    item->scanBottomAlt()->setRawValue(10);
    // The 100 m footprint covers the 50 m scan height in one layer, so the first shot count rests
    // on a single perimeter.
    QCOMPARE(item->layers()->rawValue().toInt(), 1);

    item->structurePolygon()->appendVertex(atMetres(0, 0));
    item->structurePolygon()->appendVertex(atMetres(0, 10));
    // Two vertices enclose nothing, so there is no ring and nothing to photograph.
    QCOMPARE(item->cameraShots(), 0);

    item->structurePolygon()->appendVertex(atMetres(10, 10));
    item->structurePolygon()->appendVertex(atMetres(10, 0));
    double perimeter = 0;
    const QList<QGeoCoordinate> ring = item->flightPolygon()->coordinateList();
    for (int i = 0; i < ring.count(); i++) {
        perimeter += ring[i].distanceTo(ring[(i + 1) % ring.count()]);
    }
    // The ring around the 10 m square is about 30 m on a side, so some 120 m at one shot per 6 m.
    // A fraction of a shot is cut off.
    QCOMPARE(item->cameraShots(), static_cast<int>(perimeter / 6));

    item->cameraCalc()->adjustedFootprintFrontal()->setRawValue(25);
    QCOMPARE(item->layers()->rawValue().toInt(), 2);
    // The fraction is cut off once for the total and not per layer, so two layers can give one
    // shot more than twice the single-layer count.
    QCOMPARE(item->cameraShots(), static_cast<int>(perimeter / 6 * 2));

    item->cameraCalc()->adjustedFootprintSide()->setRawValue(0);
    // A side footprint of zero means no shots rather than a division by zero.
    QCOMPARE(item->cameraShots(), 0);

    item->cameraCalc()->adjustedFootprintSide()->setRawValue(6);
    // The interval stays 0 until a flight status supplies a speed. At 3 m/s, shots 6 m apart then
    // come every 2 s.
    QCOMPARE(item->timeBetweenShots(), 0.0);
    MissionController::MissionFlightStatus_t status;
    status.vehicleSpeed = 3;
    QSignalSpy timeSpy(item, &StructureScanComplexItem::timeBetweenShotsChanged);
    item->setMissionFlightStatus(status);
    QCOMPARE(timeSpy.count(), 1);
    QCOMPARE(item->timeBetweenShots(), 2.0);
}

void StructureScanTest::realCameraLevelsGimbal()
{
    StructureScanComplexItem* item = _newItem();
    _useManualCamera(item, 10, 20, 5);
    item->gimbalPitch()->setRawValue(-30);
    // Leaving the manual camera resets the pitch entered earlier to level. Back on the manual
    // camera, a pitch can be set again and is kept.
    item->cameraCalc()->setCameraBrand(item->cameraCalc()->xlatCustomCameraName());
    QVERIFY(item->cameraCalc()->isCustomCamera());
    QCOMPARE(item->gimbalPitch()->rawValue().toDouble(), 0.0);

    item->cameraCalc()->setCameraBrand(item->cameraCalc()->xlatManualCameraName());
    item->gimbalPitch()->setRawValue(-30);
    QCOMPARE(item->gimbalPitch()->rawValue().toDouble(), -30.0);
}

void StructureScanTest::saveLoadRoundTrip()
{
    StructureScanComplexItem* item = _newItem();
    _useManualCamera(item, 12, 20, 7);
    item->structureHeight()->setRawValue(80);
    item->scanBottomAlt()->setRawValue(20);
    item->startFromTop()->setRawValue(false);
    item->gimbalPitch()->setRawValue(-15);
    item->entranceAlt()->setRawValue(66);
    item->structurePolygon()->appendVertices(rectangle(30, 30, true));

    QJsonArray array;
    item->save(array);
    QCOMPARE(array.count(), 1);
    const QJsonObject saved = array[0].toObject();
    // The exact text below is stable because QJsonObject keeps its keys sorted, whatever order
    // they are written in.
    QCOMPARE(saved["version"].toInt(), 3);
    // Every key of the saved object, byte for byte.
    QCOMPARE(savedPatternText(saved),
             QByteArray(
                 R"j({"CameraCalc":{"AdjustedFootprintFrontal":20,"AdjustedFootprintSide":7,)j"
                 R"j("CameraName":"Manual (no camera specs)","DistanceToSurface":12,"DistanceToSurfaceRelative":true,)j"
                 R"j("version":1},"EntranceAltitude":66,"GimbalPitch":-15,"Layers":3,"ScanBottomAlt":20,)j"
                 R"j("StartFromTop":false,"StructureHeight":80,"complexItemType":"StructureScan","polygon":[[47.3977,)j"
                 R"j(8.5456],[47.397969796481775,8.5456],[47.39796979579104,8.54599857536405],[47.397699999309275,)j"
                 R"j(8.545998573323176]],"type":"ComplexItem","version":3})j"));
    QCOMPARE(saved["type"].toString(), QStringLiteral("ComplexItem"));
    QCOMPARE(saved["complexItemType"].toString(), QStringLiteral("StructureScan"));
    QCOMPARE(saved["Layers"].toInt(), 3);
    QCOMPARE(saved["polygon"].toArray().count(), 4);
    QVERIFY(saved["CameraCalc"].isObject());

    // Another item with other settings takes the saved ones over.
    StructureScanComplexItem other(_master.get(), false, QString());
    // Every value here differs from the saved one, so a key that load() passes over shows up as a
    // mismatch below.
    _useManualCamera(&other, 5, 50, 50);
    other.structureHeight()->setRawValue(10);
    other.scanBottomAlt()->setRawValue(0);
    QString error;
    QVERIFY2(other.load(saved, 9, error), qPrintable(error));
    QCOMPARE(other.sequenceNumber(), 9);
    QCOMPARE(other.entranceAlt()->rawValue().toDouble(), 66.0);
    QCOMPARE(other.structureHeight()->rawValue().toDouble(), 80.0);
    QCOMPARE(other.scanBottomAlt()->rawValue().toDouble(), 20.0);
    QCOMPARE(other.startFromTop()->rawValue().toBool(), false);
    QCOMPARE(other.gimbalPitch()->rawValue().toDouble(), -15.0);
    QCOMPARE(other.layers()->rawValue().toInt(), 3);
    QCOMPARE(other.cameraCalc()->distanceToSurface()->rawValue().toDouble(), 12.0);
    QCOMPARE(other.cameraCalc()->adjustedFootprintSide()->rawValue().toDouble(), 7.0);
    QCOMPARE(other.structurePolygon()->coordinateList().count(), 4);
    // The ring is not in the saved text, only the outline and camera settings are, so equal rings
    // show that loading rebuilds it.
    QVERIFY(sameRing(other.flightPolygon()->coordinateList(), item->flightPolygon()->coordinateList()));
    // Three layers of 7 items plus 4 make 25, numbered 9 to 33.
    QCOMPARE(other.lastSequenceNumber(), 9 + 3 * 7 + 3);
}

void StructureScanTest::loadRejects_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("error");

    // Each row spoils a single key of an otherwise valid object, so the error can only come from
    // that key.
    QTest::newRow("old version") << QStringLiteral("version") << QJsonValue(2) << QStringLiteral("StructureScan version 2 not supported");
    QTest::newRow("other pattern") << QStringLiteral("complexItemType") << QJsonValue(QStringLiteral("survey"))
                                   << QStringLiteral("does not support loading this complex mission item type: ComplexItem:survey");
    // An undefined value stands for removing the key, and the message only has to name it.
    QTest::newRow("missing key") << QStringLiteral("Layers") << QJsonValue(QJsonValue::Undefined) << QStringLiteral("Layers");
}

void StructureScanTest::loadRejects()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(QString, error);

    StructureScanComplexItem* item = _newItem();
    _useManualCamera(item, 12, 20, 7);
    item->structurePolygon()->appendVertices(rectangle(30, 30, true));
    QJsonArray array;
    item->save(array);
    QJsonObject object = array[0].toObject();
    if (value.isUndefined()) {
        object.remove(key);
    } else {
        object[key] = value;
    }

    StructureScanComplexItem other(_master.get(), false, QString());
    QString errorString;
    QVERIFY(!other.load(object, 1, errorString));
    QVERIFY2(errorString.contains(error), qPrintable(errorString));
    // A rejected object must not leave its outline behind in the item.
    QCOMPARE(other.structurePolygon()->count(), 0);
}

void StructureScanTest::insertedByMissionController()
{
    MissionController* controller = _master->missionController();
    VisualMissionItem* inserted = controller->insertComplexMissionItem(QStringLiteral("Structure Scan"), structureOrigin, 1);
    auto* scan = qobject_cast<StructureScanComplexItem*>(inserted);
    QVERIFY(scan);
    // The wizard mode set on insertion ends by itself once the outline is usable.
    QVERIFY(scan->wizardMode());
    QCOMPARE(scan->readyForSaveState(), VisualMissionItem::NotReadyForSaveData);
    scan->structurePolygon()->appendVertices(rectangle(20, 20, true));
    QVERIFY(!scan->wizardMode());
    // The plan already holds one item at index 0, which is why the scan goes in at 1 and the count
    // is 2.
    QCOMPARE(controller->visualItems()->count(), 2);
}

void StructureScanTest::editorAndMapVisualLoad()
{
    StructureScanComplexItem* item = _newItem();
    _useManualCamera(item, 8, 20, 5);
    item->structurePolygon()->appendVertices(rectangle(40, 20, true));

    // The map visual draws the pattern's index label from the station's own
    // modules: their types registered and their import path, as in its engine.
    // (Last test of the class: the window it starts changes no other.)
    VntTestApp::startUserInterface();
    QQmlEngine engine;
    engine.setOutputWarningsToStandardError(false);
    engine.addImportPath(QStringLiteral("qrc:/qml"));
    QStringList warnings;
    // Binding errors do not make a component fail to load; they only appear as engine warnings, so
    // these are collected and must be empty at the end.
    connect(&engine, &QQmlEngine::warnings, this, [&warnings](const QList<QQmlError>& errors) {
        for (const QQmlError& error : errors) {
            warnings.append(error.toString());
        }
    });
    for (const QString& name : { QStringLiteral("StructureScanEditor.qml"), QStringLiteral("StructureScanMapVisual.qml") }) {
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qml/") + name));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        const QString property = name.endsWith(QLatin1String("Editor.qml")) ? QStringLiteral("missionItem") : QStringLiteral("object");
        // The item is passed as an initial property so that bindings find it on their first
        // evaluation. Set after creation, it would be missing then and cause warnings. The editor
        // and the map visual know it under different property names.
        std::unique_ptr<QObject> object(component.createWithInitialProperties({ { property, QVariant::fromValue<QObject*>(item) } }));
        QVERIFY2(object, qPrintable(component.errorString()));
        // Lets work queued during creation run while the object still exists, so that its warnings
        // are caught too.
        QCoreApplication::processEvents();
    }
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

VNT_TEST_APP_MAIN(StructureScanTest)
#include "StructureScanTest.moc"
