/*
 * Drives the geofence and rally point controllers of a plan master in three ways: by loading and
 * saving JSON sections, by adding, moving and deleting shapes and points, and by transfers to a
 * simulated vehicle. The two constant sections near the top are the common input, and save() is
 * expected to give them back unchanged. Each test gets a new plan master in init(), while the
 * application settings outlive it. In the vehicle tests a fixture is connected first, and the plan
 * master must have picked up its vehicle before anything is checked or sent.
 */
#include "PlanTransferFixture.h"

#include "AppSettings.h"
#include "Fact.h"
#include "GeoFenceController.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "RallyPoint.h"
#include "RallyPointController.h"
#include "SettingsManager.h"
#include "VntFenceCircle.h"
#include "VntFencePolygon.h"
#include "VntRecordingSpeech.h"
#include "VntTestApp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <memory>

namespace {

// MAVLink keeps a separate item list per mission type; these numbers ask the simulated server for
// its fence and rally lists.
constexpr uint8_t missionTypeFence = 1;
constexpr uint8_t missionTypeRally = 2;

// Text that does not parse gives an empty object without an error, because fromJson() then returns
// a null document. A typo in a fence row would therefore look like a section without a version,
// which the fence accepts as no fence.
QJsonObject jsonOf(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).object();
}

// A plan file's "geoFence" section: one inclusion polygon, one exclusion
// circle and a breach return point.
const QByteArray fenceSection = R"({
    "version": 2,
    "polygons": [ { "version": 1, "inclusion": true,
                    "polygon": [[47.3990, 8.5440], [47.3990, 8.5480], [47.3960, 8.5480], [47.3960, 8.5440]] } ],
    "circles": [ { "version": 1, "inclusion": false, "circle": { "center": [47.3975, 8.5460], "radius": 55.5 } } ],
    "breachReturn": [47.3970, 8.5450, 35]
})";

const QByteArray rallySection = R"({
    "version": 2,
    "points": [[47.3981, 8.5451, 30], [47.3982, 8.5452, 40], [47.3983, 8.5453, 50]]
})";

AppSettings* appSettings()
{
    return vntApp()->toolbox()->settingsManager()->appSettings();
}

} // namespace

// The geofence and rally point controllers: plan-file sections with their
// errors, default sizes and altitudes, dirty tracking, and the wire items they
// send to the simulated vehicle and read back.
class FenceRallyControllerTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fenceSectionErrors_data();
    void fenceSectionErrors();
    void fenceRoundTripThroughSection();
    void breachReturnAltitudeSaved();
    void newInclusionCircle_data();
    void newInclusionCircle();
    void newInclusionPolygon();
    void newInclusionPolygonWholeWorld();
    void deleteOutOfRange();
    void fenceDirtyFollowsShapes();

    void rallySectionErrors_data();
    void rallySectionErrors();
    void rallyLoadMakesFirstCurrent();
    void rallyAltitudes();
    void rallyRemovalAndMovesMarkDirty();
    void rallyTypedCoordinateChecked_data();
    void rallyTypedCoordinateChecked();

    void supportedFollowsCapabilities_data();
    void supportedFollowsCapabilities();
    void fenceAndRallyToVehicleAndBack();

private:
    std::unique_ptr<PlanMasterController> _master;
    // The offline vehicle class as it was before the test. rallyAltitudes changes that setting,
    // which is kept by the application and not by _master, so cleanup() puts it back, also when a
    // check has failed half way.
    QVariant _vehicleClass;
};

void FenceRallyControllerTest::init()
{
    _vehicleClass = appSettings()->offlineEditingVehicleClass()->rawValue();
    _master = std::make_unique<PlanMasterController>();
    _master->setFlyView(false);
    _master->start();
}

void FenceRallyControllerTest::cleanup()
{
    _master.reset();
    appSettings()->offlineEditingVehicleClass()->setRawValue(_vehicleClass);
}

void FenceRallyControllerTest::fenceSectionErrors_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<QString>("error");

    QTest::newRow("no version: no fence") << QByteArray("{}") << true << QString();
    // The polygons value is no array, yet the row loads: a version 1 section is dropped without
    // its content being judged.
    QTest::newRow("version 1: dropped") << QByteArray(R"({"version": 1, "polygons": 5})") << true << QString();
    QTest::newRow("version 3") << QByteArray(R"({"version": 3, "polygons": [], "circles": []})") << false
                               << QStringLiteral("GeoFence supports version 2");
    QTest::newRow("no circles") << QByteArray(R"({"version": 2, "polygons": []})") << false
                                << QStringLiteral("The following required keys are missing: circles");
    QTest::newRow("polygon is a number") << QByteArray(R"({"version": 2, "polygons": [5], "circles": []})") << false
                                         << QStringLiteral("GeoFence polygon not stored as object");
    QTest::newRow("circle is a number") << QByteArray(R"({"version": 2, "polygons": [], "circles": [5]})") << false
                                        << QStringLiteral("GeoFence circle not stored as object");
    // The shapes have versions of their own, separate from the section's, so a version 2 section
    // still holds version 1 shapes.
    QTest::newRow("polygon version 2") << QByteArray(R"({"version": 2, "circles": [],
                                                         "polygons": [{"version": 2, "inclusion": true, "polygon": []}]})")
                                       << false << QStringLiteral("GeoFence Polygon only supports version 1");
    QTest::newRow("circle version 2") << QByteArray(R"({"version": 2, "polygons": [],
                                                        "circles": [{"version": 2, "inclusion": true, "circle": {"center": [1, 2], "radius": 3}}]})")
                                      << false << QStringLiteral("GeoFence Circle only supports version 1");
    QTest::newRow("return point without altitude") << QByteArray(R"({"version": 2, "polygons": [], "circles": [], "breachReturn": [47, 8]})")
                                                   << false << QStringLiteral("Coordinate array must contain 3 values");
}

void FenceRallyControllerTest::fenceSectionErrors()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, loads);
    QFETCH(QString, error);

    GeoFenceController* fence = _master->geoFenceController();
    QString errorString;
    QCOMPARE(fence->load(jsonOf(json), errorString), loads);
    QVERIFY2(errorString.contains(error), qPrintable(errorString));
    // A section that loads without holding a fence must leave a blank and clean one. For the
    // rejected rows nothing is checked about what remains in the controller.
    if (loads) {
        QVERIFY(!fence->containsItems());
        QVERIFY(!fence->breachReturnPoint().isValid());
        QVERIFY(!fence->dirty());
    }
}

void FenceRallyControllerTest::fenceRoundTripThroughSection()
{
    GeoFenceController* fence = _master->geoFenceController();
    QString errorString;
    QVERIFY2(fence->load(jsonOf(fenceSection), errorString), qPrintable(errorString));
    QVERIFY(!fence->dirty());
    QCOMPARE(fence->polygons()->count(), 1);
    QCOMPARE(fence->circles()->count(), 1);
    QVERIFY(fence->polygons()->value<VntFencePolygon*>(0)->inclusion());
    QVERIFY(!fence->circles()->value<VntFenceCircle*>(0)->inclusion());
    QCOMPARE(fence->circles()->value<VntFenceCircle*>(0)->radius()->rawValue().toDouble(), 55.5);
    QCOMPARE(fence->breachReturnPoint(), QGeoCoordinate(47.3970, 8.5450, 35));
    QCOMPARE(fence->breachReturnAltitude()->rawValue().toDouble(), 35.0);

    QJsonObject saved;
    fence->save(saved);
    // JSON objects compare by keys and values, so layout and key order do not matter, but an extra
    // or lost key, version or flag fails the test.
    QCOMPARE(saved, jsonOf(fenceSection));
}

void FenceRallyControllerTest::breachReturnAltitudeSaved()
{
    GeoFenceController* fence = _master->geoFenceController();
    QString errorString;
    QVERIFY(fence->load(jsonOf(fenceSection), errorString));
    // The new point has no altitude, so the saved third number has to come from
    // breachReturnAltitude(): 61.25, not the 35 that was loaded.
    fence->setBreachReturnPoint(QGeoCoordinate(47.3972, 8.5452));
    QVERIFY(fence->dirty());
    fence->breachReturnAltitude()->setRawValue(61.25);

    QJsonObject saved;
    fence->save(saved);
    QCOMPARE(saved[QStringLiteral("breachReturn")].toArray(), QJsonArray({ 47.3972, 8.5452, 61.25 }));

    // Without a return point nothing is written; the altitude falls back to the default.
    QVERIFY(fence->load(jsonOf(R"({"version": 2, "polygons": [], "circles": []})"), errorString));
    // The 61.25 must not survive the load; the default mission altitude replaces it.
    QCOMPARE(fence->breachReturnAltitude()->rawValue().toDouble(), appSettings()->defaultMissionItemAltitude()->rawValue().toDouble());
    saved = QJsonObject();
    fence->save(saved);
    QVERIFY(!saved.contains(QStringLiteral("breachReturn")));
}

void FenceRallyControllerTest::newInclusionCircle_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("radius");

    // The radius is three eighths of the view's shorter side, capped at 1500 m: 2000 x 0.375 = 750
    // and 1000 x 0.375 = 375, while 10000 x 0.375 = 3750 is cut to 1500.
    QTest::newRow("4 km by 2 km") << 4000.0 << 2000.0 << 750.0;
    QTest::newRow("10 km square") << 10000.0 << 10000.0 << 1500.0;
    QTest::newRow("1 km square") << 1000.0 << 1000.0 << 375.0;
}

void FenceRallyControllerTest::newInclusionCircle()
{
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(double, radius);

    const QGeoCoordinate topLeft(47.4, 8.5);
    // The corner takes its latitude from a point straight south and its longitude from one
    // straight east, so width is measured along the top edge; the bottom edge, nearer the equator,
    // is slightly longer.
    const QGeoCoordinate bottomRight(topLeft.atDistanceAndAzimuth(height, 180).latitude(),
                                     topLeft.atDistanceAndAzimuth(width, 90).longitude());
    GeoFenceController* fence = _master->geoFenceController();
    // A polygon is added first to show that a new shape takes over editing: afterwards the circle
    // is interactive and the polygon no longer is.
    fence->addInclusionPolygon(topLeft, bottomRight);
    fence->addInclusionCircle(topLeft, bottomRight);
    QCOMPARE(fence->circles()->count(), 1);
    auto* circle = fence->circles()->value<VntFenceCircle*>(0);
    QVERIFY2(qAbs(circle->radius()->rawValue().toDouble() - radius) < 0.5, qPrintable(circle->radius()->rawValue().toString()));
    QVERIFY(circle->inclusion());
    QVERIFY(circle->interactive());
    QVERIFY(!fence->polygons()->value<VntFencePolygon*>(0)->interactive());
    QVERIFY(fence->containsItems());
    QVERIFY(fence->dirty());
}

void FenceRallyControllerTest::newInclusionPolygon()
{
    const QGeoCoordinate topLeft(47.4, 8.5);
    const QGeoCoordinate bottomRight(topLeft.atDistanceAndAzimuth(1000, 180).latitude(), topLeft.atDistanceAndAzimuth(1000, 90).longitude());
    GeoFenceController* fence = _master->geoFenceController();
    // Here the circle is the older shape and has to give up editing to the polygon.
    fence->addInclusionCircle(topLeft, bottomRight);
    fence->addInclusionPolygon(topLeft, bottomRight);

    auto* polygon = fence->polygons()->value<VntFencePolygon*>(0);
    QCOMPARE(polygon->count(), 4);
    QVERIFY(polygon->inclusion());
    QVERIFY(polygon->interactive());
    QVERIFY(!fence->circles()->value<VntFenceCircle*>(0)->interactive());

    // A 750 m square in the middle of the view, north-west corner first, clockwise.
    const QGeoCoordinate center(topLeft.atDistanceAndAzimuth(500, 180).latitude(), topLeft.atDistanceAndAzimuth(500, 90).longitude());
    // Bearings from the centre to the corners. A square of 750 m has half sides of 375 m, so each
    // corner lies 375 x sqrt(2), about 530 m, away, and the bearings fix both the starting corner
    // and the clockwise order.
    const double expectedAzimuths[] = { 315, 45, 135, 225 };
    for (int i = 0; i < 4; i++) {
        const QGeoCoordinate vertex = polygon->vertexCoordinate(i);
        QVERIFY2(qAbs(vertex.distanceTo(polygon->vertexCoordinate((i + 1) % 4)) - 750) < 0.5, qPrintable(QString::number(i)));
        QVERIFY(qAbs(center.distanceTo(vertex) - 375 * std::sqrt(2.0)) < 0.5);
        QVERIFY(qAbs(center.azimuthTo(vertex) - expectedAzimuths[i]) < 0.1);
    }
}

// A view of the whole world (its corners on one meridian, or wrapped past
// it) still gives a square in its middle, not a flat polygon.
void FenceRallyControllerTest::newInclusionPolygonWholeWorld()
{
    struct Row { QGeoCoordinate topLeft; QGeoCoordinate bottomRight; double centerLongitude; };
    // The centre is half way going east from left to right. Equal longitudes count as a full turn:
    // 30 + 180 = 210, which is -150. From 100 east to -10 is 250 degrees, and 100 + 125 = 225 is
    // -135. Measuring the distance between the corners would give no width in the first row, as
    // -180 and 180 are the same meridian.
    const Row rows[] = {
        { QGeoCoordinate(80, -180), QGeoCoordinate(-80, 180), 0 },
        { QGeoCoordinate(70, 30),   QGeoCoordinate(-70, 30),  -150 },
        { QGeoCoordinate(60, 100),  QGeoCoordinate(-60, -10), -135 },
    };
    for (const Row& row : rows) {
        GeoFenceController* fence = _master->geoFenceController();
        fence->removeAll();
        fence->addInclusionPolygon(row.topLeft, row.bottomRight);
        auto* polygon = fence->polygons()->value<VntFencePolygon*>(0);
        QCOMPARE(polygon->count(), 4);
        // The view is far larger than the limit, so the square takes the largest size allowed.
        const double side = 2 * GeoFenceController::maxNewShapeHalfSize;
        for (int i = 0; i < 4; i++) {
            const double edge = polygon->vertexCoordinate(i).distanceTo(polygon->vertexCoordinate((i + 1) % 4));
            QVERIFY2(qAbs(edge - side) < 1.0, qPrintable(QStringLiteral("edge %1: %2 m").arg(i).arg(edge)));
        }
        double longitude = 0;
        for (int i = 0; i < 4; i++) {
            // A plain mean of longitudes works because none of the three squares crosses the 180
            // degree meridian.
            longitude += polygon->vertexCoordinate(i).longitude() / 4;
        }
        QVERIFY2(qAbs(longitude - row.centerLongitude) < 0.1, qPrintable(QString::number(longitude)));
    }
}

void FenceRallyControllerTest::deleteOutOfRange()
{
    GeoFenceController* fence = _master->geoFenceController();
    QString errorString;
    QVERIFY(fence->load(jsonOf(fenceSection), errorString));
    // One below the list, one just past its single entry, and one far out; each call has to be
    // ignored.
    for (int index : { -1, 1, 10 }) {
        fence->deletePolygon(index);
        fence->deleteCircle(index);
    }
    QCOMPARE(fence->polygons()->count(), 1);
    QCOMPARE(fence->circles()->count(), 1);
    fence->deletePolygon(0);
    fence->deleteCircle(0);
    QVERIFY(!fence->containsItems());
}

void FenceRallyControllerTest::fenceDirtyFollowsShapes()
{
    GeoFenceController* fence = _master->geoFenceController();
    QString errorString;
    QVERIFY(fence->load(jsonOf(fenceSection), errorString));
    auto* polygon = fence->polygons()->value<VntFencePolygon*>(0);
    auto* circle = fence->circles()->value<VntFenceCircle*>(0);

    // Every edit after a clean state reaches the fence, again and again.
    for (int round = 0; round < 2; round++) {
        QVERIFY(!fence->dirty());
        // The new values depend on round, 47.3991 and then 47.3992 for this vertex, so the second
        // round is a real change and not the same value set again.
        polygon->adjustVertex(0, QGeoCoordinate(47.3991 + round * 0.0001, 8.5440));
        QVERIFY2(fence->dirty(), qPrintable(QString::number(round)));
        // Cleaning has to reach the shape itself, whether it starts at the plan master or, further
        // on, at the fence. A shape left dirty might have no change to report at its next edit,
        // which the second round would show.
        _master->setDirty(false);
        QVERIFY(!polygon->dirty());
        circle->radius()->setRawValue(60.0 + round);
        QVERIFY(fence->dirty());
        fence->setDirty(false);
        QVERIFY(!circle->dirty());
        // The return altitude belongs to no shape, but it is saved with the return point and so
        // has to mark the fence too.
        fence->breachReturnAltitude()->setRawValue(70.0 + round);
        QVERIFY(fence->dirty());
        fence->setDirty(false);
    }
}

void FenceRallyControllerTest::rallySectionErrors_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<QString>("error");

    QTest::newRow("version 1: no points") << QByteArray(R"({"version": 1, "points": 5})") << true << QString();
    // Unlike the fence, which takes a missing version for no fence, the rally section must have
    // one.
    QTest::newRow("no version") << QByteArray(R"({"points": []})") << false
                                << QStringLiteral("The following required keys are missing: version");
    QTest::newRow("version 3") << QByteArray(R"({"version": 3, "points": []})") << false
                               << QStringLiteral("Rally Points supports version 2");
    QTest::newRow("point without altitude") << QByteArray(R"({"version": 2, "points": [[47.1, 8.2]]})") << false
                                            << QStringLiteral("Rally: Coordinate array must contain 3 values");
}

void FenceRallyControllerTest::rallySectionErrors()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, loads);
    QFETCH(QString, error);

    RallyPointController* rally = _master->rallyPointController();
    QString errorString;
    QCOMPARE(rally->load(jsonOf(json), errorString), loads);
    if (loads) {
        QCOMPARE(errorString, QString());
        QVERIFY(!rally->containsItems());
    } else {
        // Here startsWith() also holds the message to its opening words, such as the Rally:
        // prefix, where the fence test accepts its text anywhere.
        QVERIFY2(errorString.startsWith(error), qPrintable(errorString));
    }
}

void FenceRallyControllerTest::rallyLoadMakesFirstCurrent()
{
    RallyPointController* rally = _master->rallyPointController();
    QString errorString;
    QVERIFY(rally->load(jsonOf(rallySection), errorString));
    QCOMPARE(rally->points()->count(), 3);
    QCOMPARE(rally->currentRallyPoint(), rally->points()->get(0));
    QVERIFY(!rally->dirty());

    QJsonObject saved;
    rally->save(saved);
    QCOMPARE(saved, jsonOf(rallySection));

    // The text fields: longitude, latitude, altitude.
    auto* point = rally->points()->value<RallyPoint*>(1);
    const QVariantList facts = point->textFieldFacts();
    QCOMPARE(facts.count(), 3);
    QCOMPARE(facts[0].value<Fact*>()->rawValue().toDouble(), 8.5452);
    QCOMPARE(facts[1].value<Fact*>()->rawValue().toDouble(), 47.3982);
    QCOMPARE(facts[2].value<Fact*>()->name(), QStringLiteral("RelativeAltitude"));
    QCOMPARE(facts[2].value<Fact*>()->metaData()->decimalPlaces(), 2);
}

void FenceRallyControllerTest::rallyAltitudes()
{
    // The first point of a plan, multirotor or fixed-wing, is at the default
    // mission altitude; later points copy the last one's.
    appSettings()->defaultMissionItemAltitude()->setRawValue(57.0);
    for (int vehicleClass : { 2, 1 }) {
        appSettings()->offlineEditingVehicleClass()->setRawValue(vehicleClass);
        RallyPointController* rally = _master->rallyPointController();
        // Starts each vehicle class with an empty plan, so that there is no last point to copy an
        // altitude from.
        rally->removeAll();
        // The 999 in the given coordinate must not be taken over; the point gets 57.
        rally->addPoint(QGeoCoordinate(47.1, 8.1, 999));
        const double first = 57.0;
        QCOMPARE(rally->points()->value<RallyPoint*>(0)->coordinate().altitude(), first);
        // Moving the first point to 33 tells copying the last point's altitude apart from using
        // the default of 57 again.
        rally->points()->value<RallyPoint*>(0)->setCoordinate(QGeoCoordinate(47.1, 8.1, 33));
        rally->addPoint(QGeoCoordinate(47.2, 8.2));
        QCOMPARE(rally->points()->value<RallyPoint*>(1)->coordinate().altitude(), 33.0);
        QCOMPARE(rally->currentRallyPoint(), rally->points()->get(1));
        QVERIFY(rally->dirty());
    }
}

// The rally editor's latitude and longitude fields refuse text off the globe
// as the waypoint editor does.
void FenceRallyControllerTest::rallyTypedCoordinateChecked_data()
{
    QTest::addColumn<int>("field");   // in the text fields: longitude, latitude
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("error");
    // 180 is a valid longitude, so this row also shows that the two fields have their own limits.
    // The rows ending in 0000001 lie just outside, 89.9999999 lies just inside, and -180 itself is
    // allowed.
    QTest::newRow("latitude 180")          << 1 << "180" << "Value must be within -90 and 90";
    QTest::newRow("latitude -90.0000001")  << 1 << "-90.0000001" << "Value must be within -90 and 90";
    QTest::newRow("latitude 89.9999999")   << 1 << "89.9999999" << "";
    QTest::newRow("longitude 180.0000001") << 0 << "180.0000001" << "Value must be within -180 and 180";
    QTest::newRow("longitude -180")        << 0 << "-180" << "";
}

void FenceRallyControllerTest::rallyTypedCoordinateChecked()
{
    QFETCH(int, field);
    QFETCH(QString, typed);
    QFETCH(QString, error);
    RallyPointController* rally = _master->rallyPointController();
    rally->addPoint(QGeoCoordinate(47.1, 8.1));
    auto* point = rally->points()->value<RallyPoint*>(rally->points()->count() - 1);
    QCOMPARE(point->textFieldFacts()[field].value<Fact*>()->validate(typed, false), error);
}

void FenceRallyControllerTest::rallyRemovalAndMovesMarkDirty()
{
    RallyPointController* rally = _master->rallyPointController();
    QString errorString;
    QVERIFY(rally->load(jsonOf(rallySection), errorString));
    QVERIFY(!rally->dirty());
    QVERIFY(!_master->dirty());

    // Removing the first of three makes the last current and the plan dirty.
    QObject* last = rally->points()->get(2);
    // The last point was fetched before this removal because the indexes shift down: afterwards
    // there is no index 2.
    rally->removePoint(rally->points()->get(0));
    QCOMPARE(rally->points()->count(), 2);
    QCOMPARE(rally->currentRallyPoint(), last);
    QVERIFY(rally->dirty());
    QVERIFY(_master->dirty());

    // Moving a point on the map after a save marks the plan dirty again, every time.
    for (int round = 0; round < 2; round++) {
        _master->setDirty(false);
        QVERIFY(!rally->dirty());
        rally->points()->value<RallyPoint*>(0)->setCoordinate(QGeoCoordinate(47.5 + round, 8.5, 30));
        QVERIFY2(rally->dirty(), qPrintable(QString::number(round)));
    }

    // Index 0 twice, because the second point moves up when the first is removed. With the list
    // empty there must be no current point, rather than one that still refers to a removed point.
    rally->removePoint(rally->points()->get(0));
    rally->removePoint(rally->points()->get(0));
    QCOMPARE(rally->currentRallyPoint(), nullptr);
}

void FenceRallyControllerTest::supportedFollowsCapabilities_data()
{
    QTest::addColumn<quint64>("capabilities");
    QTest::addColumn<bool>("fence");
    QTest::addColumn<bool>("rally");

    // 0x4000 and 0x8000 are MAVLink's capability bits for fence and rally missions, and 0xC000 is
    // both. The base bits stand for other abilities, so the last row shows that these alone are
    // not enough.
    const quint64 base = PlanTransferFixture::capabilityMissionInt | PlanTransferFixture::capabilityMavlink2;
    QTest::newRow("fence and rally") << (base | 0xC000) << true << true;
    QTest::newRow("fence only") << (base | 0x4000) << true << false;
    QTest::newRow("neither") << base << false << false;
}

void FenceRallyControllerTest::supportedFollowsCapabilities()
{
    QFETCH(quint64, capabilities);
    QFETCH(bool, fence);
    QFETCH(bool, rally);

    PlanTransferFixture fixture;
    QVERIFY(fixture.connect(12, capabilities));
    // A finished connect() does not by itself show that the plan master has switched to the
    // vehicle, so the test waits for that; until then supported() could still answer for the one
    // it had before.
    QVERIFY(QTest::qWaitFor([this, &fixture]() { return _master->managerVehicle() == fixture.vehicle.vehicle; }, kVntWaitMs));
    QCOMPARE(_master->geoFenceController()->supported(), fence);
    QCOMPARE(_master->rallyPointController()->supported(), rally);
}

void FenceRallyControllerTest::fenceAndRallyToVehicleAndBack()
{
    PlanTransferFixture fixture;
    QVERIFY(fixture.connect(12, PlanTransferFixture::allMissionCapabilities));
    QVERIFY(QTest::qWaitFor([this, &fixture]() { return _master->managerVehicle() == fixture.vehicle.vehicle; }, kVntWaitMs));
    // Lets transfers that connecting may have started finish, so that they do not get mixed up
    // with the loads and sends below. The results are not checked, as there may be nothing to run.
    fixture.runToEnd(fixture.vehicle.vehicle->geoFenceManager());
    fixture.runToEnd(fixture.vehicle.vehicle->rallyPointManager());

    GeoFenceController* fence = _master->geoFenceController();
    RallyPointController* rally = _master->rallyPointController();
    QString errorString;
    QVERIFY(fence->load(jsonOf(fenceSection), errorString));
    QVERIFY(rally->load(jsonOf(rallySection), errorString));

    fence->sendToVehicle();
    QVERIFY(fixture.runToEnd(fixture.vehicle.vehicle->geoFenceManager()));
    rally->sendToVehicle();
    QVERIFY(fixture.runToEnd(fixture.vehicle.vehicle->rallyPointManager()));

    // What the vehicle holds: four polygon vertices with the vertex count,
    // the circle with its radius, the return point in frame 3; the rally points.
    const QList<SimulatedMissionServer::Item> fenceItems = fixture.server->items(missionTypeFence);
    QCOMPARE(fenceItems.count(), 6);
    for (int i = 0; i < 4; i++) {
        // In MAVLink 5001 is a vertex of an inclusion polygon and 5004 an exclusion circle, so the
        // command itself carries the inclusion flag. Param1 repeats the vertex count in each of
        // the four items, which lets a reader tell where the polygon ends.
        QCOMPARE(int(fenceItems[i].command), 5001);
        QCOMPARE(fenceItems[i].param1, 4.0f);
    }
    QCOMPARE(int(fenceItems[4].command), 5004);
    QCOMPARE(fenceItems[4].param1, 55.5f);
    QCOMPARE(int(fenceItems[5].command), 5000);
    QCOMPARE(int(fenceItems[5].frame), 3);
    QCOMPARE(fenceItems[5].z, 35.0f);
    const QList<SimulatedMissionServer::Item> rallyItems = fixture.server->items(missionTypeRally);
    QCOMPARE(rallyItems.count(), 3);
    for (int i = 0; i < 3; i++) {
        QCOMPARE(int(rallyItems[i].command), 5100);
        // Frame 3 means height above home, so the 30, 40 and 50 m of the section go out
        // unconverted as z.
        QCOMPARE(int(rallyItems[i].frame), 3);
        QCOMPARE(rallyItems[i].z, float(30 + 10 * i));
    }

    // Emptied here, then asked back from the vehicle: the same sections.
    fence->removeAll();
    rally->removeAll();
    // The spies are made after the emptying, so they count what the loads report: one loadComplete
    // each.
    QSignalSpy fenceLoaded(fence, &GeoFenceController::loadComplete);
    QSignalSpy rallyLoaded(rally, &RallyPointController::loadComplete);
    fence->loadFromVehicle();
    QVERIFY(fixture.runToEnd(fixture.vehicle.vehicle->geoFenceManager()));
    rally->loadFromVehicle();
    QVERIFY(fixture.runToEnd(fixture.vehicle.vehicle->rallyPointManager()));
    QCOMPARE(fenceLoaded.count(), 1);
    QCOMPARE(rallyLoaded.count(), 1);
    // Data read from the vehicle is no user edit, even though removeAll() had changed the plan
    // just before.
    QVERIFY(!fence->dirty());
    QVERIFY(!rally->dirty());

    QCOMPARE(fence->polygons()->count(), 1);
    QCOMPARE(fence->polygons()->value<VntFencePolygon*>(0)->count(), 4);
    // A tolerance is needed because positions travel as whole units of 1e-7 degree, about a
    // centimetre. The radius and altitudes can be compared exactly, as 55.5, 35 and 50 fit a
    // 32-bit float.
    QVERIFY(fence->polygons()->value<VntFencePolygon*>(0)->vertexCoordinate(2).distanceTo(QGeoCoordinate(47.3960, 8.5480)) < 0.05);
    QCOMPARE(fence->circles()->value<VntFenceCircle*>(0)->radius()->rawValue().toDouble(), 55.5);
    QVERIFY(!fence->circles()->value<VntFenceCircle*>(0)->inclusion());
    QCOMPARE(fence->breachReturnAltitude()->rawValue().toDouble(), 35.0);
    QCOMPARE(rally->points()->count(), 3);
    QCOMPARE(rally->points()->value<RallyPoint*>(2)->coordinate().altitude(), 50.0);
    QCOMPARE(rally->currentRallyPoint(), rally->points()->get(0));

    // Removing on the vehicle empties its lists; the plan view shows the empty fence.
    fence->removeAllFromVehicle();
    QVERIFY(fixture.runToEnd(fixture.vehicle.vehicle->geoFenceManager()));
    QCOMPARE(fixture.server->items(missionTypeFence).count(), 0);
    QVERIFY(fixture.vehicle.vehicle->geoFenceManager()->polygons().isEmpty());
}

int main(int argc, char** argv)
{
    // Comes ahead of exec(), so that it is in place before the tests run.
    VntRecordingSpeech::install();
    FenceRallyControllerTest test;
    return VntTestApp::exec(&test, argc, argv);
}

#include "FenceRallyControllerTest.moc"
