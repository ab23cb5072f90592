/*
 * Drives the terrain reroute from outside: a simulated vehicle sends a route request, and the
 * checks read back the status answers, the texts shown to the user and the items of plan type 3
 * that reached the simulated mission server. The terrain sources are replaced once for the whole
 * class and take their heights from _heights, so a test has to fill that list before it sends a
 * request. In these tests a status of 50 comes first for an accepted request, then 100 for a
 * computed route or 0 for a failure, while a refused request gets 0 alone. A new vehicle is
 * connected for each test function and data row. The shared application objects live on, which is
 * why cleanup() empties the lookup queue and restores the setting before the vehicle goes.
 */
#include "VehicleTestFixture.h"

#include "AutoConnectSettings.h"
#include "AutoRouteController.h"
#include "AutoRouteManager.h"
#include "Fact.h"
#include "MissionController.h"
#include "MissionSettingsItem.h"
#include "PlanMasterController.h"
#include "PlanViewSettings.h"
#include "SettingsManager.h"
#include "SimulatedMissionServer.h"
#include "TerrainQuery.h"
#include "UASMessageHandler.h"
#include "VntTestApp.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// Seven decimals, the resolution of the request, so onWire() changes the start point by no more
// than floating-point noise.
const QGeoCoordinate kRouteStart(47.3976543, 8.5456789);
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A route due north whose sampling gives exactly points points.
QGeoCoordinate routeEnd(int points)
{
    // One metre short of a whole number of intervals, so that rounding the end point to the wire
    // resolution cannot tip the route into one more sample. With a spacing of 15 m, five points
    // give 4 * 15 - 1 = 59 m, which rounds up to four intervals and so five samples.
    return kRouteStart.atDistanceAndAzimuth((points - 1) * AutoRouteController::kSampleSpacing - 1.0, 0);
}

// The coordinate as the request carries it (degrees x 10^7).
QGeoCoordinate onWire(const QGeoCoordinate& coordinate)
{
    // Expected positions go through the same rounding as the request. The unrounded end point may
    // differ from the received one by more than the 1e-9 degrees that routes() tolerates.
    return QGeoCoordinate(std::lround(coordinate.latitude() * 1e7) / 1e7, std::lround(coordinate.longitude() * 1e7) / 1e7);
}

using Waypoint = QPair<int, double>;   // sample index (-1: the start point), altitude

} // namespace

// The vendor flight controller's terrain reroute, against the simulated
// vehicle (its requests, the station's answers and the upload of plan type 3
// to its mission server) with the terrain heights replaced by the test.
class AutoRouteControllerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void routes_data();
    void routes();
    void clearancesOfTheBoundPlan();
    void refusedWithoutLookup_data();
    void refusedWithoutLookup();
    void failedLookupAnswersZero();
    void otherComponentsAreNotHeard();
    void newRequestWhileComputingIsDropped();
    void samplePoints();

private:
    AutoRouteController* controller() const { return _connected->vehicle->autoRouteController(); }
    QList<int> statuses() const;
    bool waitForStatuses(int count, int timeoutMsecs = kVntWaitMs) const;
    QStringList texts() const;
    bool sendRequest(const QGeoCoordinate& end, int startAlt, int endAlt, int type, int option, uint8_t component = 0);

    // Created in init() and dropped in cleanup(). It is empty in between, which the height source
    // set in initTestCase() has to allow for.
    std::unique_ptr<ConnectedVehicle> _connected;
    SimulatedMissionServer*           _missionServer = nullptr;
    QList<double>                     _heights;     // per sample point of the current route
    // Counts calls of the height source, including those it answers with false, so 0 proves that
    // no terrain was looked up.
    int                               _lookups = 0;
    bool                              _tilesFail = false;
};

void AutoRouteControllerTest::initTestCase()
{
    // Only the test's own vehicle: a station listening on the default UDP
    // port also hears the vehicles of other test programs running alongside.
    vntApp()->toolbox()->settingsManager()->autoConnectSettings()->autoConnectUDP()->setRawValue(false);
    // Heights come from the test: the height of the nearest sample point.
    terrainTileManager()->setLocalHeightSource([this](const QGeoCoordinate& coordinate, double* height) {
        // Counted before anything can return, so that a failing lookup shows up as well.
        _lookups++;
        const QList<QGeoCoordinate> samples = _connected && _connected->vehicle
                                                  ? controller()->coordinatesGenerated() : QList<QGeoCoordinate>();
        // Heights are only given when there is exactly one for each sample of the current route. A
        // test can therefore make a lookup fail either with _tilesFail or by leaving _heights at
        // another length.
        if (_tilesFail || samples.count() != _heights.count()) {
            return false;
        }
        // A linear search over the samples. The strict comparison keeps the lower index when two
        // samples are equally near, as when start and end coincide.
        int nearest = 0;
        for (int i = 1; i < samples.count(); ++i) {
            if (samples[i].distanceTo(coordinate) < samples[nearest].distanceTo(coordinate)) {
                nearest = i;
            }
        }
        *height = _heights[nearest];
        return true;
    });
    // A tile asked for fails at once (later, as a real fetch would).
    terrainTileManager()->setTileSource([](int x, int y) {
        // With the local source answering false, this is the next place a height could come from.
        // An empty tile with a network error makes the lookup end in failure instead of waiting
        // for a real download.
        QTimer::singleShot(10, [x, y]() { terrainTileManager()->tileFetched(x, y, QByteArray(), QNetworkReply::HostNotFoundError); });
    });
}

void AutoRouteControllerTest::init()
{
    _heights.clear();
    _lookups = 0;
    _tilesFail = false;
    // The message list belongs to the application and outlives a test. Texts left from an earlier
    // row would satisfy the contains() checks of the next one.
    vntApp()->toolbox()->uasMessageHandler()->clearMessages();
    _connected = std::make_unique<ConnectedVehicle>();
    // System id 7 is what routes() expects as the target of the answers. The mission server is
    // attached to the simulated vehicle inside the callback, and only its pointer is kept here.
    QVERIFY(_connected->connect(7, [this](SimulatedVehicle* sim) { _missionServer = new SimulatedMissionServer(sim); }));
    QVERIFY(controller());
    // Last step, after connecting: statuses() lists what was received since this call, and the
    // tests compare the whole list.
    _connected->sim->clearReceived();
}

void AutoRouteControllerTest::cleanup()
{
    // otherComponentsAreNotHeard() raises this limit. Left at 30000, the 20 km row of
    // refusedWithoutLookup() would no longer be refused if it ran afterwards.
    vntApp()->toolbox()->settingsManager()->planViewSettings()->rerouteMaxDistance()->setRawValue(20000.0);
    // The hold set by newRequestWhileComputingIsDropped() is lifted here too, so that a test that
    // stopped at a failed check does not leave the timer held for the next one.
    terrainAtCoordinateBatchManager()->holdBatchTimer(false);
    // No lookup of this test may be left queued and answered in the next one.
    while (terrainAtCoordinateBatchManager()->batchTimerRunning()) {
        // Repeated until the timer stays off, since answering one batch may start the timer again
        // for another.
        terrainAtCoordinateBatchManager()->expireBatchTimer();
    }
    // Runs pending deleteLater() calls now, while the vehicle still exists, instead of in the
    // middle of the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    _connected.reset();
    _missionServer = nullptr;
}

QList<int> AutoRouteControllerTest::statuses() const
{
    QList<int> list;
    for (const SimulatedVehicle::RouteAck& ack : _connected->sim->routeAcks()) {
        list.append(ack.status);
    }
    return list;
}

bool AutoRouteControllerTest::waitForStatuses(int count, int timeoutMsecs) const
{
    // Waits for at least count answers while the event loop runs. Surplus answers do not fail
    // here, so callers compare the exact list afterwards.
    return QTest::qWaitFor([this, count]() { return statuses().count() >= count; }, timeoutMsecs);
}

QStringList AutoRouteControllerTest::texts() const
{
    QStringList list;
    for (const UASMessage& message : vntApp()->toolbox()->uasMessageHandler()->messages()) {
        list.append(message.text);
    }
    return list;
}

bool AutoRouteControllerTest::sendRequest(const QGeoCoordinate& end, int startAlt, int endAlt, int type, int option,
                                          uint8_t component)
{
    return _connected->sim->sendRouteRequest(kRouteStart.latitude(), kRouteStart.longitude(), startAlt,
                                             end.latitude(), end.longitude(), endAlt,
                                             uint8_t(type), uint8_t(option), component);
}

// No plan is bound in these rows, and the expected altitudes are ground heights plus 50, apart
// from the start point of a climb, which keeps startAlt. The end altitude appears in no waypoint;
// routes() looks for it in the last sample instead.
void AutoRouteControllerTest::routes_data()
{
    QTest::addColumn<QList<double>>("heights");
    QTest::addColumn<int>("startAlt");
    QTest::addColumn<int>("endAlt");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("option");
    QTest::addColumn<QList<Waypoint>>("waypoints");   // empty: nothing uploaded
    QTest::addColumn<QList<int>>("statuses");
    QTest::addColumn<QString>("lastText");

    const QString computed = QStringLiteral("Rerouting msg: reruoting caculate completed");
    // The highest ground is 30 at sample 2, giving 30 + 50 = 80. The route starts at the requested
    // 12, reaches 80 there and holds 80 to the end point, sample 4.
    QTest::newRow("take-off climb to the highest point")
        << QList<double>{ 10, 20, 30, 25, 5 } << 12 << 40 << 0 << 0
        << QList<Waypoint>{ { -1, 12 }, { 2, 80 }, { 4, 80 } } << QList<int>{ 50, 100 } << computed;
    QTest::newRow("equal maxima: the first wins")
        << QList<double>{ 0, 0, 0, 90, 0, 0, 90, 0 } << 0 << 0 << 0 << 0
        << QList<Waypoint>{ { -1, 0 }, { 3, 140 }, { 7, 140 } } << QList<int>{ 50, 100 } << computed;
    // The extra waypoints follow their own ground: 190 + 50 = 240 at sample 4 and 150 + 50 = 200
    // at sample 5, ahead of the highest point with 200 + 50 = 250 at sample 6.
    QTest::newRow("climb check inserts ground above the climb")
        << QList<double>{ 100, 100, 100, 150, 190, 150, 200, 100 } << 100 << 100 << 0 << 0
        << QList<Waypoint>{ { -1, 100 }, { 4, 240 }, { 5, 200 }, { 6, 250 }, { 7, 250 } } << QList<int>{ 50, 100 } << computed;
    // The highest sample is also the end point, so it must be uploaded once, not twice: 50 + 50 =
    // 100.
    QTest::newRow("highest at the end: start and end")
        << QList<double>{ 10, 20, 30, 40, 50 } << 5 << 60 << 0 << 0
        << QList<Waypoint>{ { -1, 5 }, { 4, 100 } } << QList<int>{ 50, 100 } << computed;
    // The same heights as the first row but with option 1: the start is lifted to 80 as well, and
    // its requested altitude of 12 is not used.
    QTest::newRow("level take-off route")
        << QList<double>{ 10, 20, 30, 25, 5 } << 12 << 40 << 0 << 1
        << QList<Waypoint>{ { -1, 80 }, { 4, 80 } } << QList<int>{ 50, 100 } << computed;
    // For type 1 the option does not select a route, so an arbitrary 7 is accepted and only echoed
    // in the answers. Both ends fly at 310 + 50 = 360.
    QTest::newRow("reroute, any option")
        << QList<double>{ 300, 310, 305 } << 400 << 400 << 1 << 7
        << QList<Waypoint>{ { -1, 360 }, { 2, 360 } } << QList<int>{ 50, 100 } << computed;
    // A NaN height arrives as a successful lookup, so the request is first accepted with 50 and
    // then fails with 0 when the heights are examined.
    QTest::newRow("NaN at index 0")
        << QList<double>{ kNaN, 20, 30 } << 0 << 0 << 1 << 0
        << QList<Waypoint>{} << QList<int>{ 50, 0 } << QStringLiteral("Rerouting error: Terrain height Data 0 is NAN!!!");
    QTest::newRow("NaN at index 2")
        << QList<double>{ 10, 20, kNaN, 40 } << 0 << 0 << 0 << 0
        << QList<Waypoint>{} << QList<int>{ 50, 0 } << QStringLiteral("Rerouting error: Terrain height Data 2 is NAN!!!");
}

void AutoRouteControllerTest::routes()
{
    QFETCH(QList<double>, heights);
    QFETCH(int, startAlt);
    QFETCH(int, endAlt);
    QFETCH(int, type);
    QFETCH(int, option);
    QFETCH(QList<Waypoint>, waypoints);
    QFETCH(QList<int>, statuses);
    QFETCH(QString, lastText);

    _heights = heights;
    const QGeoCoordinate end = routeEnd(heights.count());
    QVERIFY(sendRequest(end, startAlt, endAlt, type, option));
    QVERIFY(waitForStatuses(statuses.count()));
    if (!waypoints.isEmpty()) {
        QVERIFY(QTest::qWaitFor([this]() {
            // Status 100 means the route was computed and handed over, not that the upload is
            // finished. The items may be compared only after this text.
            return texts().contains(QStringLiteral("Rerouting msg: reruoting wayPoint send completed"));
        }, 15000));
    } else {
        // There is no event to wait for when nothing should happen, so this leaves time for a
        // wrong extra answer or upload to show itself.
        QTest::qWait(300);
    }
    QCOMPARE(this->statuses(), statuses);
    for (const SimulatedVehicle::RouteAck& ack : _connected->sim->routeAcks()) {
        QCOMPARE(int(ack.targetSystem), 7);
        QCOMPARE(int(ack.targetComponent), 1);
        QCOMPARE(int(ack.routeType), type);
        QCOMPARE(int(ack.routeOption), option);
        QCOMPARE(int(ack.senderSystem), vntApp()->toolbox()->mavlinkProtocol()->getSystemId());
        QCOMPARE(int(ack.senderComponent), 190);
        // An upper bound instead of an equality, because MAVLink 2 leaves out zero bytes at the
        // end of a payload.
        QVERIFY(ack.payloadLength <= 5);
    }

    const QList<QGeoCoordinate> samples = controller()->coordinatesGenerated();
    QCOMPARE(samples.count(), heights.count());
    QVERIFY(std::abs(samples.last().latitude() - onWire(end).latitude()) < 1e-9);
    QVERIFY(std::abs(samples.last().longitude() - onWire(end).longitude()) < 1e-9);
    QCOMPARE(samples.last().altitude(), double(endAlt));

    const QList<SimulatedMissionServer::Item> items = _missionServer->items(3);
    QCOMPARE(items.count(), waypoints.count());
    for (int i = 0; i < items.count(); ++i) {
        // The start point is compared with the coordinate as requested. The other waypoints must
        // lie exactly on samples of the route, not somewhere between them.
        const QGeoCoordinate expected = waypoints[i].first < 0 ? onWire(kRouteStart) : samples[waypoints[i].first];
        QCOMPARE(int(items[i].seq), i);
        QCOMPARE(int(items[i].command), 16);
        QCOMPARE(int(items[i].frame), 3);
        QCOMPARE(int(items[i].autocontinue), 1);
        QCOMPARE(items[i].param1, 0.0f);
        QCOMPARE(items[i].x, qint32(std::lround(expected.latitude() * 1e7)));
        QCOMPARE(items[i].y, qint32(std::lround(expected.longitude() * 1e7)));
        QCOMPARE(double(items[i].z), waypoints[i].second);
    }
    // The reroute has its own plan type. An upload that landed in type 0 would overwrite the
    // vehicle's ordinary mission.
    QVERIFY(_missionServer->items(0).isEmpty());

    const QStringList shown = texts();
    const QStringList begins{ QStringLiteral("Rerouting msg: takeOff rerouting request begin"),
                              QStringLiteral("Rerouting msg: rerouting request begin") };
    // Indexed by the route type, so a new row in routes_data() must use type 0 or 1.
    QVERIFY(shown.contains(begins[type]));
    QVERIFY2(shown.contains(lastText), qPrintable(shown.join(QLatin1Char('|'))));
    if (waypoints.isEmpty()) {
        QVERIFY(!shown.contains(QStringLiteral("Rerouting msg: reruoting caculate completed")));
    }
}

void AutoRouteControllerTest::clearancesOfTheBoundPlan()
{
    PlanMasterController master;
    master.setFlyView(false);
    master.start();
    // Both clearances are read through this binding. Without it the default of 50 would apply and
    // the altitudes below would not match.
    QCOMPARE(controller()->masterController(), &master);
    MissionSettingsItem* settings = master.missionController()->settingsItem();
    QVERIFY(settings);
    settings->extraHeightTakeoff()->setRawValue(20.0);
    settings->extraHeightReturn()->setRawValue(35.5);

    _heights = { 100, 130, 110 };
    QVERIFY(sendRequest(routeEnd(3), 90, 90, 1, 0));
    QVERIFY(QTest::qWaitFor([this]() { return _missionServer->items(3).count() == 2 && statuses().count() == 2; }, kVntWaitMs));
    // Type 1 uses the return clearance: 130 + 35.5 = 165.5, a value a float holds exactly.
    QCOMPARE(double(_missionServer->items(3).at(0).z), 165.5);

    // The answer 100 can arrive before the upload is over, so the second request waits until the
    // first route is no longer in progress.
    QVERIFY(QTest::qWaitFor([this]() { return !_connected->vehicle->autoRouteManager()->inProgress(); }, kVntWaitMs));
    QVERIFY(sendRequest(routeEnd(3), 90, 90, 0, 1));
    // The server may still hold the first route with its two items, so the wait looks for the new
    // altitude, 130 + 20 = 150, and not just for a count.
    QVERIFY(QTest::qWaitFor([this]() {
        return statuses().count() == 4 && !_missionServer->items(3).isEmpty() && _missionServer->items(3).at(0).z == 150.0f;
    }, 15000));
    QCOMPARE(statuses(), QList<int>({ 50, 100, 50, 100 }));
}

void AutoRouteControllerTest::refusedWithoutLookup_data()
{
    QTest::addColumn<double>("endLatitude");
    QTest::addColumn<double>("endDistance");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("option");
    QTest::addColumn<QString>("text");

    // An end latitude other than 0 replaces the computed one, and 0 means that the end lies
    // endDistance metres north of the start.
    QTest::newRow("latitude 95") << 95.0 << 0.0 << 0 << 0 << "Rerouting error: coordinate is invalid!!!";
    QTest::newRow("return to launch") << 0.0 << 100.0 << 2 << 0 << "Rerouting error: no route for route type 2 option 0!!!";
    QTest::newRow("unknown route type") << 0.0 << 100.0 << 9 << 0 << "Rerouting error: no route for route type 9 option 0!!!";
    QTest::newRow("take-off option 5") << 0.0 << 100.0 << 0 << 5 << "Rerouting error: no route for route type 0 option 5!!!";
    // 1.2 m over the limit: enough for the wire rounding of about a centimetre not to matter, and
    // shown as 20001 in the message.
    QTest::newRow("longer than 20 km") << 0.0 << 20001.2 << 1 << 0 << "Rerouting error: route of 20001 m is longer than 20000 m!!!";
}

void AutoRouteControllerTest::refusedWithoutLookup()
{
    QFETCH(double, endLatitude);
    QFETCH(double, endDistance);
    QFETCH(int, type);
    QFETCH(int, option);
    QFETCH(QString, text);

    QGeoCoordinate end = kRouteStart.atDistanceAndAzimuth(endDistance, 0);
    if (endLatitude != 0) {
        end.setLatitude(endLatitude);
    }
    QVERIFY(sendRequest(end, 0, 0, type, option));
    QVERIFY(waitForStatuses(1));
    QTest::qWait(700);   // longer than the batch gathering: no lookup may follow
    // A single 0 without a preceding 50: the request is refused before it counts as accepted.
    QCOMPARE(statuses(), QList<int>{ 0 });
    QCOMPARE(int(_connected->sim->routeAcks().first().routeType), type);
    QCOMPARE(int(_connected->sim->routeAcks().first().routeOption), option);
    QCOMPARE(_lookups, 0);
    QVERIFY2(texts().contains(text), qPrintable(texts().join(QLatin1Char('|'))));
    QVERIFY(_missionServer->items(3).isEmpty());
    // No upload was even announced, which an empty item list alone would not prove.
    QCOMPARE(_missionServer->countsReceived(), 0);
}

void AutoRouteControllerTest::failedLookupAnswersZero()
{
    // The route's heights come from no file and the elevation tile fails.
    _tilesFail = true;
    QVERIFY(sendRequest(routeEnd(4), 0, 0, 1, 0));
    QVERIFY(waitForStatuses(2));
    // The request itself is valid and gets its 50. That there are no heights is known only once
    // the lookup has come back.
    QCOMPARE(statuses(), QList<int>({ 50, 0 }));
    QVERIFY(texts().contains(QStringLiteral("Rerouting error: TerrainData count != _coordinatesGenerated count!!!")));
    QCOMPARE(_missionServer->countsReceived(), 0);
}

void AutoRouteControllerTest::otherComponentsAreNotHeard()
{
    _heights = { 1, 2, 3 };
    QVERIFY(sendRequest(routeEnd(3), 0, 0, 1, 0, 191));   // a companion computer of the same system
    QTest::qWait(1000);
    // Neither an answer nor a refusal may go out, and the samples must stay empty, so the request
    // has not been taken up at all.
    QVERIFY(statuses().isEmpty());
    QVERIFY(controller()->coordinatesGenerated().isEmpty());

    // The longest route is a setting.
    vntApp()->toolbox()->settingsManager()->planViewSettings()->rerouteMaxDistance()->setRawValue(30000.0);
    _heights.clear();
    // 25 km is above the default limit of 20 km, so the 50 shows that the raised setting is used.
    // The route has well over a thousand samples against an empty _heights, hence the failure that
    // follows.
    QVERIFY(sendRequest(kRouteStart.atDistanceAndAzimuth(25000, 45), 0, 0, 1, 0));
    QVERIFY(waitForStatuses(1));
    QCOMPARE(statuses().first(), 50);
    QVERIFY(waitForStatuses(2));   // no heights there: the lookup fails
    QCOMPARE(statuses().last(), 0);
}

void AutoRouteControllerTest::newRequestWhileComputingIsDropped()
{
    // Holding the timer keeps the first request in its lookup for as long as the test needs,
    // independent of the machine's speed.
    terrainAtCoordinateBatchManager()->holdBatchTimer(true);
    _heights = { 10, 20, 30 };
    QVERIFY(sendRequest(routeEnd(3), 0, 0, 1, 4));
    QVERIFY(waitForStatuses(1));
    QVERIFY(QTest::qWaitFor([]() { return terrainAtCoordinateBatchManager()->batchTimerRunning(); }, kVntWaitMs));

    // A second request (another route) while the first one's terrain is looked up.
    QVERIFY(sendRequest(routeEnd(5), 0, 0, 0, 1));
    QTest::qWait(500);
    QCOMPARE(statuses(), QList<int>{ 50 });
    // Still the three samples of the first route. Five would mean that the second request had
    // replaced the points whose heights are being looked up.
    QCOMPARE(controller()->coordinatesGenerated().count(), 3);

    terrainAtCoordinateBatchManager()->expireBatchTimer();
    QVERIFY(waitForStatuses(2));
    QCOMPARE(statuses(), QList<int>({ 50, 100 }));
    // Option 4 came with the first request, so the final answer belongs to it. The altitude of 30
    // + 50 = 80 confirms the same for the upload.
    QCOMPARE(int(_connected->sim->routeAcks().last().routeOption), 4);
    QVERIFY(QTest::qWaitFor([this]() { return _missionServer->items(3).count() == 2; }, kVntWaitMs));
    QCOMPARE(double(_missionServer->items(3).at(0).z), 80.0);
}

void AutoRouteControllerTest::samplePoints()
{
    const QGeoCoordinate start(10, 20, 5);
    const QGeoCoordinate end = QGeoCoordinate(10, 20).atDistanceAndAzimuth(100, 30);
    const QGeoCoordinate endWithAltitude(end.latitude(), end.longitude(), 77);
    const QList<QGeoCoordinate> points = AutoRouteController::samplePoints(start, endWithAltitude);
    // Seven equal intervals of about 14.3 m need eight points, since both ends are included.
    QCOMPARE(points.count(), 8);   // n = ceil(100 / 15) = 7
    QCOMPARE(points.last(), endWithAltitude);
    // Only the points between the ends lack an altitude; the last one carries the altitude of the
    // request.
    QVERIFY(std::isnan(points[1].altitude()));
    for (int i = 1; i < points.count(); ++i) {
        QVERIFY(points[i - 1].distanceTo(points[i]) <= 15.0);
    }
    // Points are interpolated linearly in degrees, not along a great circle: point 3 lies three
    // sevenths of the way in latitude.
    QCOMPARE(points[3].latitude(), 10 + 3 * (end.latitude() - 10) / 7);

    // A route of no length still yields two points, so start and end exist for the code that
    // builds waypoints.
    const QList<QGeoCoordinate> same = AutoRouteController::samplePoints(start, start);
    QCOMPARE(same, QList<QGeoCoordinate>({ start, start }));
}

VNT_TEST_APP_MAIN(AutoRouteControllerTest)
#include "AutoRouteControllerTest.moc"
