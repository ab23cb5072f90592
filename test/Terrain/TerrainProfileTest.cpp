/*
 * Checks the lines that TerrainProfile and MorvikTerrainProfile build for the scene graph, and
 * that their QML pages load without warnings. Small QObject types made here supply the properties
 * the plan profile reads, while the vendor profile gets real mission objects. Most cases call
 * paint on a Painted item without a window, read a child node's points with vertices and turn
 * pixels back into metres with heightAt. One case shows a real window and looks at pixel colours
 * instead. initTestCase has to run before the cases, since it starts the console capture, the
 * warning collection and the user interface.
 */
#include "FlightPathSegment.h"
#include "MissionItem.h"
#include "MorvikMappingAreaMission.h"
#include "MorvikTerrainProfile.h"
#include "MorvikWaypointMission.h"
#include "QmlObjectListModel.h"
#include "TerrainProfile.h"
#include "VntQmlTestHelpers.h"
#include "VntTestApp.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>

// A plan's mission controller as the plan profile reads it.
class ProfileTestController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QmlObjectListModel* visualItems     READ visualItems CONSTANT)
    Q_PROPERTY(double              missionDistance MEMBER missionDistance)
    Q_PROPERTY(double              minAMSLAltitude MEMBER minAMSLAltitude)
    Q_PROPERTY(double              maxAMSLAltitude MEMBER maxAMSLAltitude)

public:
    QmlObjectListModel* visualItems() { return &items; }

    // The order in the list is the order along the path: each item starts where the previous one
    // ended.
    QmlObjectListModel items;
    // These three have no change signal, so a new value shows only when the profile is painted
    // again.
    double             missionDistance = 0;
    // NaN until a test sets a range; the cases that check the drawn range set both limits.
    double             minAMSLAltitude = std::numeric_limits<double>::quiet_NaN();
    double             maxAMSLAltitude = std::numeric_limits<double>::quiet_NaN();

signals:
    void visualItemsChanged();
    void recalcTerrainProfile();
};

// A visual item: its leg to the next item and, when complex, its own segments.
class ProfileTestItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* simpleFlightPathSegment MEMBER simple CONSTANT)

public:
    // Stays null for an item without a leg to the next one, as for the complex items in
    // planProfileVertices.
    QObject* simple = nullptr;
};

// Adds inner segments to the single leg of the base type. With an empty segment list the item
// still takes up complexDistance metres, which moves the items after it along the x axis.
class ProfileTestComplexItem : public ProfileTestItem
{
    Q_OBJECT
    Q_PROPERTY(QmlObjectListModel* flightPathSegments READ flightPathSegments CONSTANT)
    Q_PROPERTY(double              complexDistance    MEMBER complexDistance CONSTANT)

public:
    QmlObjectListModel* flightPathSegments() { return &segments; }
    QmlObjectListModel segments;
    double             complexDistance = 0;
};

namespace {

constexpr double kProfileNaN = std::numeric_limits<double>::quiet_NaN();

// A segment whose heights, spacing and length are given (no terrain query).
FlightPathSegment* profileSegment(QObject* parent, double alt1, double alt2, double length, const QVariantList& heights,
                                  double between = 0, double finalBetween = 0, bool collision = false)
{
    // The segment belongs to parent, which deletes it. Both coordinates are invalid, so length and
    // heights come only from the properties set below.
    auto* segment = new FlightPathSegment(FlightPathSegment::SegmentTypeGeneric, QGeoCoordinate(), alt1, QGeoCoordinate(),
                                          alt2, false, parent);
    // Set by name at run time: if a property were renamed in FlightPathSegment, setProperty would
    // just add a dynamic one, with no compile error. Keep these names in step with the class.
    segment->setProperty("amslTerrainHeights", heights);
    segment->setProperty("distanceBetween", between);
    segment->setProperty("finalDistanceBetween", finalBetween);
    segment->setProperty("totalDistance", length);
    segment->setProperty("terrainCollision", collision);
    return segment;
}

// The vertices of one child node as (x, y) points.
QList<QPointF> vertices(QSGNode* root, int child)
{
    QList<QPointF> list;
    // The cast is unchecked: child must be the index of a geometry node with plain 2D points, such
    // as the items' own line constants.
    auto* node = static_cast<QSGGeometryNode*>(root->childAtIndex(child));
    const QSGGeometry::Point2D* points = node->geometry()->vertexDataAsPoint2D();
    for (int i = 0; i < node->geometry()->vertexCount(); ++i) {
        list.append(QPointF(points[i].x, points[i].y));
    }
    return list;
}

// Heights back from item y, for readable comparisons.
double heightAt(double y, double minimum, double maximum, double itemHeight)
{
    // Item y grows downwards: y = 0 is the maximum and y = itemHeight the minimum. With 0 .. 165 m
    // on 100 px, y = 40 gives 60 / 100 * 165 = 99 m.
    return minimum + (itemHeight - y) / itemHeight * (maximum - minimum);
}

// Opens the protected updatePaintNode, so a test can build the nodes without a window or a render
// thread. Pass no node for a first paint, or the earlier root to have it reused; the caller owns
// the returned root.
template<class Profile>
class Painted : public Profile
{
public:
    QSGNode* paint(QSGNode* old = nullptr) { return Profile::updatePaintNode(old, nullptr); }
};

} // namespace

// The two terrain profile items through their scene-graph vertex lists, with
// controllers and missions made here, and their QML pages.
class TerrainProfileTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void planProfileVertices();
    void verticalRange_data();
    void verticalRange();
    void planProfileScaleAndWidth();
    void linesDrawnUnderSoftwareSceneGraph();
    void planProfileFollowsItsController();
    void missionProfileWithoutDistanceOrTerrain();
    void mappingMissionProfile();
    void waypointMissionProfile();
    void missionWrittenAgain();
    void pagesLoadWithoutWarnings_data();
    void pagesLoadWithoutWarnings();
};

void TerrainProfileTest::initTestCase()
{
    // Started before the user interface, so that its start-up is covered too. cleanupTestCase ends
    // the two in reverse order.
    VntTestApp::captureConsole();
    VntQmlTest::startCollecting();
    VntTestApp::startUserInterface();
}

void TerrainProfileTest::cleanupTestCase()
{
    VntQmlTest::stopCollecting();
    VntTestApp::releaseConsole();
}

// Item 1: a complex item with two segments, the first with heights
// [100, 110, 120, 130] 30 m apart (the last 12 m), colliding; the second
// without heights and without its second altitude. Item 2: a complex item
// without segments covering 50 m. Item 3: a simple leg of 40 m.
void TerrainProfileTest::planProfileVertices()
{
    ProfileTestController controller;
    // The lengths of all the parts, 190 m in total. With a visible width of 190 this makes one
    // pixel per metre, so the x values below can be read as metres.
    controller.missionDistance = 72 + 28 + 50 + 40;
    controller.minAMSLAltitude = 90;
    controller.maxAMSLAltitude = 150;

    ProfileTestComplexItem complex;
    complex.segments.append(profileSegment(&complex, 140, 145, 72, { 100, 110, 120, 130 }, 30, 12, true));
    // Lies at 72 .. 100 m. Having no heights, it gives the missing-terrain line; its NaN altitude
    // keeps it out of the flight line.
    complex.segments.append(profileSegment(&complex, 145, kProfileNaN, 28, {}));
    ProfileTestComplexItem empty;
    empty.complexDistance = 50;
    ProfileTestItem simple;
    // The text cannot be converted to a number and counts as height 0, which pulls the lower end
    // of the range down to 0.
    simple.simple = profileSegment(&simple, 145, 120, 40, { 125, QStringLiteral("x") }, 40, 40);
    controller.items.append(&complex);
    controller.items.append(&empty);
    controller.items.append(&simple);

    Painted<TerrainProfile> profile;
    profile.setHeight(100);
    profile.setVisibleWidth(190);
    profile.setMissionController(&controller);
    std::unique_ptr<QSGNode> root(profile.paint());
    QCOMPARE(root->childCount(), 4);

    // Range: terrain 0 (the unconvertible height) .. 130 and plan 90 .. 150 give 0 .. 165.
    QCOMPARE(profile.minAMSLAlt(), 0.0);
    QCOMPARE(profile.maxAMSLAlt(), 165.0);
    QCOMPARE(profile.pixelsPerMeter(), 1.0);
    auto height = [](const QPointF& point) { return heightAt(point.y(), 0, 165, 100); };

    const QList<QPointF> terrain = vertices(root.get(), TerrainProfile::TerrainLine);
    QCOMPARE(terrain.count(), 6);
    // The first three steps are 30, 30 and the final 12 m. The next 28 m have no heights and the
    // empty item covers 50 m, so the simple leg starts at 150.
    const QList<double> terrainX{ 0, 30, 60, 72, 150, 190 };
    const QList<double> terrainHeights{ 100, 110, 120, 130, 125, 0 };
    for (int i = 0; i < terrain.count(); ++i) {
        QCOMPARE(terrain[i].x(), terrainX[i]);
        // Vertices are stored as float, so heights worked back from them are compared with a
        // tolerance.
        QVERIFY(std::abs(height(terrain[i]) - terrainHeights[i]) < 1e-3);
    }
    const QList<QPointF> missing = vertices(root.get(), TerrainProfile::MissingTerrainLine);
    // Missing terrain is drawn along the bottom edge, y = 100, not at a height.
    QCOMPARE(missing, QList<QPointF>({ QPointF(72, 100), QPointF(100, 100) }));
    const QList<QPointF> flight = vertices(root.get(), TerrainProfile::FlightLine);
    // Two ends each for the first segment and the simple leg; the segment with the NaN altitude
    // and the empty item add none.
    QCOMPARE(flight.count(), 4);
    QCOMPARE(flight[0].x(), 0.0);
    QCOMPARE(flight[1].x(), 72.0);
    QCOMPARE(flight[2].x(), 150.0);
    QCOMPARE(flight[3].x(), 190.0);
    QVERIFY(std::abs(height(flight[1]) - 145) < 1e-3);
    QVERIFY(std::abs(height(flight[3]) - 120) < 1e-3);
    const QList<QPointF> collision = vertices(root.get(), TerrainProfile::CollisionLine);
    QCOMPARE(collision.count(), 2);
    // The colliding segment repeats the vertices of its own flight line.
    QCOMPARE(collision[0], flight[0]);
    QCOMPARE(collision[1], flight[1]);

    // A later paint reuses the nodes and rebuilds the geometry.
    complex.segments.removeAt(1);
    // root keeps ownership during this call, which is right only while the same node comes back,
    // as the next line checks.
    QSGNode* again = profile.paint(root.get());
    QCOMPARE(again, root.get());
    // The removed segment was the only one without heights; the flight line never included it and
    // keeps its 4 points.
    QCOMPARE(vertices(again, TerrainProfile::MissingTerrainLine).count(), 0);
    QCOMPARE(vertices(again, TerrainProfile::FlightLine).count(), 4);
}

// Each row covers one case of the rule: the range grows by a tenth of its span at both ends, but
// the lower end does not cross zero. 50 .. 150 has a margin of 10 and becomes 40 .. 160; 5 .. 105
// would start at -5 and is held at 0. A minimum already below zero stays as it is, so -20 .. 80
// becomes -20 .. 90.
void TerrainProfileTest::verticalRange_data()
{
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("drawnMinimum");
    QTest::addColumn<double>("drawnMaximum");

    QTest::newRow("50 .. 150")  << 50.0 << 150.0 << 40.0 << 160.0;
    QTest::newRow("-20 .. 80")  << -20.0 << 80.0 << -20.0 << 90.0;
    QTest::newRow("5 .. 105")   << 5.0 << 105.0 << 0.0 << 115.0;
    QTest::newRow("0 .. 100")   << 0.0 << 100.0 << 0.0 << 110.0;
}

// The same rule in both items: the plan's range and a vendor mission's.
void TerrainProfileTest::verticalRange()
{
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(double, drawnMinimum);
    QFETCH(double, drawnMaximum);

    // No items in the list, so the range comes from the controller's two altitudes alone.
    ProfileTestController controller;
    controller.missionDistance = 100;
    controller.minAMSLAltitude = minimum;
    controller.maxAMSLAltitude = maximum;
    Painted<TerrainProfile> profile;
    profile.setMissionController(&controller);
    std::unique_ptr<QSGNode> root(profile.paint());
    QCOMPARE(profile.minAMSLAlt(), drawnMinimum);
    QCOMPARE(profile.maxAMSLAlt(), drawnMaximum);

    MorvikWaypointMission mission;
    mission.setMissionDistance(100);
    // The two limits go in as terrain heights 10 m apart. The mission has no flight path, so
    // nothing else can widen its range.
    mission.setTerrainHeights({ { 10, 10, { minimum, maximum } } });
    Painted<MorvikTerrainProfile> missionProfile;
    missionProfile.setMission(&mission);
    std::unique_ptr<QSGNode> missionRoot(missionProfile.paint());
    QCOMPARE(missionProfile.minAMSLAlt(), drawnMinimum);
    QCOMPARE(missionProfile.maxAMSLAlt(), drawnMaximum);
}

// The software scene graph (the tests') leaves geometry nodes undrawn: the
// profile's lines are painted for it. A level leg at 140 m over terrain at
// 100 m: the column in the middle shows the orange flight line above the
// green terrain line, also where the profile sits inside a clipping frame.
void TerrainProfileTest::linesDrawnUnderSoftwareSceneGraph()
{
    ProfileTestController controller;
    controller.missionDistance = 100;
    controller.minAMSLAltitude = 140;
    controller.maxAMSLAltitude = 140;
    ProfileTestItem leg;
    // Terrain at 100 and flight at 140 give a range of 96 .. 144. On 100 px the flight line lies
    // about 8 px from the profile's top and the terrain line about 92 px.
    leg.simple = profileSegment(&leg, 140, 140, 100, { 100, 100 }, 100, 100);
    controller.items.append(&leg);

    // Below the top of a clipping frame, as on the plan view's bottom panel.
    QQuickWindow window;
    window.resize(200, 200);
    // The frame and the profile belong to their parent items and go when the window does.
    auto* frame = new QQuickItem(window.contentItem());
    frame->setSize(QSizeF(200, 200));
    frame->setClip(true);
    auto* profile = new TerrainProfile(frame);
    profile->setPosition(QPointF(0, 100));
    profile->setSize(QSizeF(200, 100));
    profile->setVisibleWidth(200);
    profile->setMissionController(&controller);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Names the line colours met in the middle column of the frame, from top to bottom. The grab
    // finishes later through the event loop, so the lambda waits for ready and returns an empty
    // list if it does not come in time.
    auto columnColours = [frame]() {
        QStringList colours;
        const QSharedPointer<QQuickItemGrabResult> result = frame->grabToImage();
        QSignalSpy ready(result.data(), &QQuickItemGrabResult::ready);
        if (!ready.wait(kVntWaitMs)) {
            return colours;
        }
        const QImage image = result->image();
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(image.width() / 2, y);
            // Ranges instead of exact colours, so slight blending at a line's edge does no harm.
            // Pixels outside both ranges, such as the background, are passed over.
            if (c.alpha() > 200 && c.green() > 100 && c.red() < 60 && c.blue() < 60) {
                colours << QStringLiteral("green");
            } else if (c.alpha() > 200 && c.red() > 200 && c.green() > 120 && c.green() < 210 && c.blue() < 60) {
                colours << QStringLiteral("orange");
            }
        }
        // A line several pixels thick gives its name several times; the first one is kept, so the
        // order still tells which line is higher.
        colours.removeDuplicates();
        return colours;
    };
    // Grabs again until the colours match, since an early frame may not show the lines yet.
    QTRY_COMPARE(columnColours(), QStringList({ QStringLiteral("orange"), QStringLiteral("green") }));
    // Empties the model while leg still exists, so it is not left with a pointer to a destroyed
    // item.
    controller.items.clear();
}

void TerrainProfileTest::planProfileScaleAndWidth()
{
    ProfileTestController controller;
    controller.missionDistance = 1200;
    controller.minAMSLAltitude = 0;
    controller.maxAMSLAltitude = 10;
    Painted<TerrainProfile> profile;
    profile.setVisibleWidth(600);
    profile.setMissionController(&controller);
    // The spies are attached after the controller is set, so they count only what painting
    // changes.
    QSignalSpy scale(&profile, &TerrainProfile::pixelsPerMeterChanged);
    QSignalSpy width(&profile, &QQuickItem::widthChanged);
    std::unique_ptr<QSGNode> root(profile.paint());
    // 600 px for 1200 m. Painting works out the scale and also sets the item's width, each with
    // one signal.
    QCOMPARE(profile.pixelsPerMeter(), 0.5);
    QCOMPARE(profile.width(), 600.0);
    QCOMPARE(profile.implicitWidth(), 600.0);
    QCOMPARE(scale.count(), 1);
    QCOMPARE(width.count(), 1);

    // No distance: no scale rather than an infinite one.
    controller.missionDistance = 0;
    // release hands the old root to the paint call and reset takes what comes back, so the node
    // never has two owners.
    root.reset(profile.paint(root.release()));
    QCOMPARE(profile.pixelsPerMeter(), 0.0);

    // No controller: nothing drawn.
    Painted<TerrainProfile> bare;
    std::unique_ptr<QSGNode> bareRoot(bare.paint());
    // The four child nodes exist even without a controller; only their geometry is empty.
    for (int child = 0; child < 4; ++child) {
        QVERIFY(vertices(bareRoot.get(), child).isEmpty());
    }
}

void TerrainProfileTest::planProfileFollowsItsController()
{
    ProfileTestController controller;
    Painted<TerrainProfile> profile;
    QSignalSpy changed(&profile, &TerrainProfile::missionControllerChanged);
    QSignalSpy updates(&profile, &TerrainProfile::_updateSignal);
    profile.setMissionController(&controller);
    profile.setMissionController(&controller);
    // Setting the same controller again is no change and gives no second signal, unlike setMission
    // of the vendor profile in missionWrittenAgain.
    QCOMPARE(changed.count(), 1);

    emit controller.recalcTerrainProfile();
    emit controller.recalcTerrainProfile();
    // The update after a recalculation may arrive through the event loop, and one may serve both
    // signals, so at least one is asked for.
    QTRY_VERIFY(updates.count() >= 1);
    // Lets late updates arrive before the spy is cleared; otherwise they would be counted with the
    // next signal.
    QTest::qWait(50);
    updates.clear();
    emit controller.visualItemsChanged();
    // Checked without waiting: a change of the visual items has to give its update signal
    // directly, within the emit.
    QCOMPARE(updates.count(), 1);

    profile.setMissionController(nullptr);
    updates.clear();
    emit controller.recalcTerrainProfile();
    // An update from a connection left behind could be delayed, so the count is checked after a
    // pause.
    QTest::qWait(50);
    QCOMPARE(updates.count(), 0);
}

void TerrainProfileTest::missionProfileWithoutDistanceOrTerrain()
{
    MorvikMappingAreaMission mission;
    Painted<MorvikTerrainProfile> profile;
    profile.setVisibleWidth(300);
    profile.setMission(&mission);
    QSignalSpy scale(&profile, &MorvikTerrainProfile::pixelsPerMeterChanged);
    QSignalSpy range(&profile, &MorvikTerrainProfile::maxAMSLAltChanged);

    // Distance 0: nothing changes.
    std::unique_ptr<QSGNode> root(profile.paint());
    // The vendor profile has two lines, terrain and flight, against four in the plan profile.
    QCOMPARE(root->childCount(), 2);
    QCOMPARE(profile.pixelsPerMeter(), 0.0);
    QVERIFY(vertices(root.get(), MorvikTerrainProfile::TerrainLine).isEmpty());

    // No terrain: the scale is stored, nothing else changes, no signal.
    mission.setMissionDistance(600);
    // One path point is given, so the empty flight line below comes from the lack of terrain
    // heights, not from the lack of a path.
    mission.setFlightPathPoints({ { QGeoCoordinate(10, 10, 50), 0, 0 } });
    root.reset(profile.paint(root.release()));
    QCOMPARE(profile.pixelsPerMeter(), 0.5);
    QCOMPARE(profile.maxAMSLAlt(), 0.0);
    QVERIFY(vertices(root.get(), MorvikTerrainProfile::FlightLine).isEmpty());
    QCOMPARE(scale.count(), 0);
    QCOMPARE(range.count(), 0);
}

// Two legs of terrain drawn with one running distance; the flight path with
// relative altitudes raised by the first terrain height; the point added for
// the repeated exit point widens the range but is not drawn.
void TerrainProfileTest::mappingMissionProfile()
{
    MorvikMappingAreaMission mission;
    mission.setMissionDistance(200);
    // Spacing, final spacing and heights for each leg. The first is 30 + 30 + 12 = 72 m long and
    // the second 20 m; at 2 px per metre they end at 144 and 184 px.
    mission.setTerrainHeights({ { 30, 12, { 300, 310, 320, 330 } }, { 20, 20, { 330, 340 } } });
    const QGeoCoordinate a(47, 8);
    const QGeoCoordinate b = a.atDistanceAndAzimuth(60, 90);
    const QGeoCoordinate c = b.atDistanceAndAzimuth(40, 90);
    // Same place as b but at 900 m, marked as an exit point: it sets the top of the range, yet the
    // flight line gets 3 points from the 4 in the path.
    QGeoCoordinate high = b;
    high.setAltitude(900);
    mission.setFlightPathPoints({ { QGeoCoordinate(a.latitude(), a.longitude(), 50), 0, 3 },
                                  { high, PathPoint::PointExitStart, 0 },
                                  { QGeoCoordinate(b.latitude(), b.longitude(), 420), 0, 0 },
                                  { QGeoCoordinate(c.latitude(), c.longitude(), 60), 0, 3 } });

    Painted<MorvikTerrainProfile> profile;
    profile.setHeight(100);
    profile.setVisibleWidth(400);
    profile.setMission(&mission);
    std::unique_ptr<QSGNode> root(profile.paint());
    // Range: terrain 300 .. 340, flight 350 .. 900 (the added point) -> 240 .. 960.
    QCOMPARE(profile.minAMSLAlt(), 240.0);
    QCOMPARE(profile.maxAMSLAlt(), 960.0);
    QCOMPARE(profile.pixelsPerMeter(), 2.0);
    QCOMPARE(profile.width(), 400.0);

    const QList<QPointF> terrain = vertices(root.get(), MorvikTerrainProfile::TerrainLine);
    // 144 appears twice because the second leg starts where the first one ends.
    const QList<double> terrainX{ 0, 60, 120, 144, 144, 184 };
    QCOMPARE(terrain.count(), terrainX.count());
    for (int i = 0; i < terrain.count(); ++i) {
        QCOMPARE(terrain[i].x(), terrainX[i]);
    }
    const QList<QPointF> flight = vertices(root.get(), MorvikTerrainProfile::FlightLine);
    QCOMPARE(flight.count(), 3);
    QCOMPARE(flight[0].x(), 0.0);
    // Compared with the distance measured between the coordinates, not the nominal 60 m, because
    // the computed position may differ from it slightly. The factor 2 is pixels per metre.
    QVERIFY(std::abs(flight[1].x() - 2 * a.distanceTo(b)) < 1e-3);
    QVERIFY(std::abs(flight[2].x() - 2 * (a.distanceTo(b) + b.distanceTo(c))) < 1e-3);
    // The last value of a path point tells the altitude frame: with 3 the first terrain height is
    // added, 300 + 50 = 350 and 300 + 60 = 360, while with 0 the 420 is used unchanged.
    QVERIFY(std::abs(heightAt(flight[0].y(), 240, 960, 100) - 350) < 1e-3);
    QVERIFY(std::abs(heightAt(flight[1].y(), 240, 960, 100) - 420) < 1e-3);
    QVERIFY(std::abs(heightAt(flight[2].y(), 240, 960, 100) - 360) < 1e-3);
}

void TerrainProfileTest::waypointMissionProfile()
{
    MorvikWaypointMission mission;
    // With a visible width of 100 this is one pixel per metre, so the flight line's x can be
    // compared directly with a distance in metres.
    mission.setMissionDistance(100);
    mission.setTerrainHeights({ { 50, 50, { 300, 320, 310 } } });
    // The mission owns its flight-path items.
    mission.setFlightPathItems({ new MissionItem(0, 16, 3, 0, 0, 0, 0, 47.0, 8.0, 50, true, false),
                                 new MissionItem(1, 16, 0, 0, 0, 0, 0, 47.0, 8.001, 400, true, false) });

    Painted<MorvikTerrainProfile> profile;
    profile.setHeight(200);
    profile.setVisibleWidth(100);
    profile.setMission(&mission);
    std::unique_ptr<QSGNode> root(profile.paint());
    QCOMPARE(profile.minAMSLAlt(), 290.0);   // 300 .. 400 widened
    QCOMPARE(profile.maxAMSLAlt(), 410.0);
    const QList<QPointF> flight = vertices(root.get(), MorvikTerrainProfile::FlightLine);
    QCOMPARE(flight.count(), 2);
    // The third argument of each MissionItem is its frame: 3 is relative, so 50 is raised by the
    // first terrain height to 350; 0 is absolute, so 400 stays.
    QVERIFY(std::abs(heightAt(flight[0].y(), 290, 410, 200) - 350) < 1e-3);
    QVERIFY(std::abs(heightAt(flight[1].y(), 290, 410, 200) - 400) < 1e-3);
    QVERIFY(std::abs(flight[1].x() - QGeoCoordinate(47.0, 8.0).distanceTo(QGeoCoordinate(47.0, 8.001))) < 1e-3);
}

void TerrainProfileTest::missionWrittenAgain()
{
    MorvikWaypointMission first;
    MorvikWaypointMission second;
    Painted<MorvikTerrainProfile> profile;
    QSignalSpy changed(&profile, &MorvikTerrainProfile::missionChanged);
    QSignalSpy updates(&profile, &MorvikTerrainProfile::_updateSignal);
    profile.setMission(&first);
    profile.setMission(&first);
    // Setting the same mission again does signal here, but must not connect to it a second time,
    // as the update count below shows.
    QCOMPARE(changed.count(), 2);
    emit first.updateTerrainProfile();
    QTRY_COMPARE(updates.count(), 1);   // one connection, not two

    profile.setMission(&second);
    emit first.updateTerrainProfile();
    // The count can only be trusted to stay at 1 once a delayed update has had time to arrive.
    QTest::qWait(50);
    QCOMPARE(updates.count(), 1);

    // Null only lets go: no signal.
    profile.setMission(nullptr);
    // Two signals from the first mission and one from the second; letting go added none.
    QCOMPARE(changed.count(), 3);
    QVERIFY(!profile.mission());
    emit second.updateTerrainProfile();
    QTest::qWait(50);
    QCOMPARE(updates.count(), 1);
}

// Each row pairs a page with the name of the property through which it takes its controller or
// mission.
void TerrainProfileTest::pagesLoadWithoutWarnings_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("property");
    QTest::newRow("plan") << "qrc:/qml/Vantora/Controls/TerrainStatus.qml" << "missionController";
    QTest::newRow("vendor mission") << "qrc:/qml/Vantora/Controls/MorvikTerrainStatus.qml" << "mission";
}

void TerrainProfileTest::pagesLoadWithoutWarnings()
{
    QFETCH(QString, page);
    QFETCH(QString, property);

    // The list is shared by all the cases, so warnings from earlier ones are dropped first.
    VntQmlTest::qmlWarnings().clear();
    // Declared before the component and the page object, so the engine outlives both.
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qml"));
    QQmlComponent component(&engine, QUrl(page));
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    object->setProperty("width", 400);
    object->setProperty("height", 200);

    ProfileTestController controller;
    controller.missionDistance = 100;
    MorvikWaypointMission mission;
    mission.setMissionDistance(100);
    // Brought to QObject* so that one call can set either kind; the page's property accepts it by
    // its actual type.
    QObject* given = property == QLatin1String("mission") ? static_cast<QObject*>(&mission) : &controller;
    // setProperty returns false for a property the page does not declare, so a renamed one fails
    // here.
    QVERIFY(object->setProperty(qPrintable(property), QVariant::fromValue(given)));
    // Gives bindings and delayed updates time to run, since their warnings count too.
    QTest::qWait(50);
    // The controller and the mission are declared after the page object and destroyed before it,
    // so the page has to let go of them first. This also runs the page's bindings with a null
    // object.
    QVERIFY(object->setProperty(qPrintable(property), QVariant::fromValue<QObject*>(nullptr)));
    QTest::qWait(50);
    QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join(QLatin1Char('\n'))));
}

VNT_TEST_APP_MAIN(TerrainProfileTest)
#include "TerrainProfileTest.moc"
