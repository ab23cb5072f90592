// Every edit of a waypoint route read back from the vehicle flies the heights
// the page shows. Routes in frames 0 (above sea level), 3 (above home) and 10
// (above terrain), and mixed ones, are read back from an ArduPilot vehicle's
// list (home in item 0), edited as the page edits them (flight, takeoff and
// return altitude, finish action, add, insert, drag, rotate, move all, save
// and load), and built. Each built height is compared with the page: it must
// go up in the frame the page names for it, at the value the page shows, and
// the heights an edit does not touch keep what they showed, measured above
// home through the test's own home altitude and terrain. Also: the frame
// conversions one by one.

#include "MissionItem.h"
#include "MorvikAltitudeFrames.h"
#include "MorvikMessages.h"
#include "MorvikMissionController.h"
#include "MorvikWaypointMission.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "AppSettings.h"
#include "Fact.h"
#include "VehicleTestFixture.h"
#include "VntTestApp.h"
#include "VntToolbox.h"
#include "WaypointItem.h"

#include <QDir>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>

namespace {

constexpr uint8_t kArduPilot = 3;
constexpr int     kCmdWaypoint = 16;
constexpr int     kCmdRtl      = 20;
constexpr int     kCmdLand     = 21;
constexpr int     kCmdTakeoff  = 22;
constexpr int     kAboveSea     = 0;
constexpr int     kAboveHome    = 3;
constexpr int     kAboveTerrain = 10;

// Home, as the vehicle's list holds it in item 0.
constexpr double kHomeAlt = 584;
const QGeoCoordinate kHome(47.0, 8.0);
// The heights compare within this many metres (the built items hold doubles).
constexpr double kTolerance = 1e-6;

// The test's terrain: home's own height at home, rising 5 m every 0.001°
// (about 111 m) northwards.
double groundAt(const QGeoCoordinate& point)
{
    return kHomeAlt + 5000 * (point.latitude() - kHome.latitude());
}

// A height given in frame at point, above home: the test's own arithmetic.
double aboveHome(double value, int frame, const QGeoCoordinate& point)
{
    switch (frame) {
    case kAboveSea:
        return value - kHomeAlt;
    case kAboveHome:
        return value;
    case kAboveTerrain:
        return value + groundAt(point) - kHomeAlt;
    default:
        return qQNaN();
    }
}

// The same height above home at point, in frame.
double inFrame(double heightAboveHome, int frame, const QGeoCoordinate& point)
{
    switch (frame) {
    case kAboveSea:
        return heightAboveHome + kHomeAlt;
    case kAboveHome:
        return heightAboveHome;
    case kAboveTerrain:
        return heightAboveHome + kHomeAlt - groundAt(point);
    default:
        return qQNaN();
    }
}

bool same(double a, double b)
{
    return std::fabs(a - b) <= kTolerance;
}

// Whether a station that knows home's altitude (homeKnown) and the terrain
// under the point (groundKnown) can carry a height from one frame into
// another there: above home and above sea level differ by home's altitude,
// above terrain and above sea level by the ground's.
bool convertible(int from, int to, bool homeKnown, bool groundKnown)
{
    if (from == to) {
        return true;
    }
    const bool needsHome = from == kAboveHome || to == kAboveHome;
    const bool needsGround = from == kAboveTerrain || to == kAboveTerrain;
    return (!needsHome || homeKnown) && (!needsGround || groundKnown);
}

// The same at home, where the ground is home's own height: above home and
// above terrain are one height there.
bool convertibleAtHome(int from, int to, bool homeKnown)
{
    const int fromHere = from == kAboveTerrain ? kAboveHome : from;
    const int toHere = to == kAboveTerrain ? kAboveHome : to;
    return convertible(fromHere, toHere, homeKnown, true);
}

// A vehicle list written as "cmd frame p1 p2 p3 p4 lat lon alt" per item.
QList<MissionItem*> vehicleItems(const QStringList& list)
{
    QList<MissionItem*> items;
    for (int i = 0; i < list.count(); i++) {
        const QStringList v = list[i].split(' ');
        QList<double> values;
        for (int k = 2; k < 9; k++) {
            values << v.value(k).toDouble();
        }
        items << new MissionItem(i, v[0].toInt(), v[1].toInt(), values[0], values[1], values[2], values[3], values[4],
                                 values[5], values[6], true, false, nullptr);
    }
    return items;
}

// One height as the page shows it: the value of its field and the frame its
// reference names, at the place it is flown at.
struct Shown {
    double         value = qQNaN();
    int            frame = -1;
    QGeoCoordinate at;

    double aboveHome() const { return ::aboveHome(value, frame, at); }
    QString text() const { return QStringLiteral("%1 in frame %2").arg(value, 0, 'f', 3).arg(frame); }
};

// What the waypoint page reads of a route, through the properties its fields
// and reference labels bind to.
struct Page {
    Shown         takeoff;
    Shown         flight;
    QList<Shown>  waypoints;
    Shown         ret;
    Shown         land;
    int           finish = -1;
    bool          namesReferences = false;

    static Page of(const MorvikWaypointMission* mission)
    {
        Page page;
        const QGeoCoordinate takeoff = mission->property("takeoffCoordinate").value<QGeoCoordinate>();
        page.takeoff = { mission->property("takeoffAlt").toDouble(), kAboveHome, takeoff };
        page.flight = { mission->property("flightAlt").toDouble(), mission->property("flightAltFrame").toInt(), takeoff };
        const bool itemFrames = mission->property("useItemFrame").toBool();
        for (const WaypointItem* waypoint : mission->waypointItems()) {
            page.waypoints.append({ waypoint->property("flightAlt").toDouble(),
                                    itemFrames ? waypoint->property("frame").toInt() : page.flight.frame,
                                    waypoint->property("coord").value<QGeoCoordinate>() });
        }
        const QGeoCoordinate returnPoint = mission->property("customReturnCoordEnable").toBool()
            ? mission->property("customReturnCoord").value<QGeoCoordinate>() : takeoff;
        page.ret = { mission->property("returnAlt").toDouble(), mission->property("returnAltFrame").toInt(), returnPoint };
        page.land = { mission->property("landAlt").toDouble(), kAboveHome,
                      page.waypoints.isEmpty() ? takeoff : page.waypoints.last().at };
        page.finish = mission->property("missionFinishAcion").toInt();
        page.namesReferences = !mission->property("heightsAboveHome").toBool();
        return page;
    }
};

QString describe(const MissionItem* item)
{
    return QStringLiteral("item %1: cmd %2 frame %3 at %4, %5 alt %6")
        .arg(item->sequenceNumber()).arg(item->command()).arg(item->frame())
        .arg(item->param5(), 0, 'f', 6).arg(item->param6(), 0, 'f', 6).arg(item->param7(), 0, 'f', 3);
}

// The edits, as the page makes them.
enum Edit {
    FlightAltitude,
    TakeoffAltitude,
    ReturnAltitude,
    ReturnToHome,
    ReturnToHomeThenAltitude,
    LandNow,
    AddWaypoint,
    InsertMidpoint,
    InsertAtDistance,
    Drag,
    DragAll,
    Rotate,
    MoveAll,
    SaveAndLoad,
    SaveLoadThenFlightAltitude,
};

} // namespace

Q_DECLARE_METATYPE(Edit)

// A check made by a helper ends the row at its first failure.
#define VNT_CHECKED(call)                \
    do {                                 \
        call;                            \
        if (QTest::currentTestFailed()) { \
            return;                      \
        }                                \
    } while (false)

class WaypointHeightsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void frameConversions_data();
    void frameConversions();
    void edits_data();
    void edits();

private:
    MorvikMissionController* _controller() const { return vntApp()->toolbox()->morvikMissionController(); }
    void _clearMissions();
    // The route the controller rebuilt from list, its terrain answered when asked.
    MorvikWaypointMission* _readBack(const QStringList& list);
    // A terrain answer for the route's flight path as it is now, from the
    // test's terrain; without answer, only the flight path is built again
    // (as the query timer would), with no answer.
    void _query(MorvikWaypointMission* mission, bool answer);
    // Checks that every height built for mission goes up as page shows it.
    void _checkFlown(MorvikWaypointMission* mission, bool homeKnown, bool terrainAnswered);
    // The return after shows what it showed before, or the last waypoint's
    // height once that is higher (a terrain answer compares them).
    void _checkReturnKept(const Page& before, const Page& after, bool homeKnown, bool terrainAnswered);

    // Made once the application runs.
    std::unique_ptr<ConnectedVehicle> _vehicle;
    QScopedPointer<QTemporaryDir> _saveDir;
    QList<QObject*>               _loaded;   // missions read from a record
};

void WaypointHeightsTest::initTestCase()
{
    VntTestApp::captureConsole();
    MorvikMessages::setObserver([](MorvikMessages::Kind, int, const QString&) {});
    // An ArduPilot vehicle, active: the read-back takes item 0 of its list as home.
    _vehicle = std::make_unique<ConnectedVehicle>();
    QVERIFY(_vehicle->connect(1, [](SimulatedVehicle* sim) { sim->setAutopilot(kArduPilot); }));
}

void WaypointHeightsTest::cleanupTestCase()
{
    _vehicle.reset();
    MorvikMessages::setObserver({});
}

void WaypointHeightsTest::init()
{
    _saveDir.reset(new QTemporaryDir);
    QVERIFY(QDir().mkpath(QDir(_saveDir->path()).filePath(QStringLiteral("Missions"))));
    vntApp()->toolbox()->settingsManager()->appSettings()->savePath()->setRawValue(_saveDir->path());
}

void WaypointHeightsTest::cleanup()
{
    _clearMissions();
    qDeleteAll(_loaded);
    _loaded.clear();
    vntApp()->toolbox()->settingsManager()->appSettings()->savePath()->setRawValue(QString());
    _saveDir.reset();
}

void WaypointHeightsTest::_clearMissions()
{
    QmlObjectListModel* missions = _controller()->missions();
    while (missions->count() > 0) {
        delete missions->removeAt(0);
    }
    _controller()->setCurrentMissionIndex(-1);
}

MorvikWaypointMission* WaypointHeightsTest::_readBack(const QStringList& list)
{
    const QList<MissionItem*> items = vehicleItems(list);
    _controller()->createMissionFromVehicle(items);
    qDeleteAll(items);
    return qobject_cast<MorvikWaypointMission*>(_controller()->currentMission());
}

void WaypointHeightsTest::_query(MorvikWaypointMission* mission, bool answer)
{
    QVERIFY(QMetaObject::invokeMethod(mission, "elevationQuery"));
    if (!answer) {
        return;
    }
    const QList<QGeoCoordinate> path = mission->flightPath();
    QList<TerrainPathQuery::PathHeightInfo_t> legs;
    for (int k = 0; k + 1 < path.count(); k++) {
        const QGeoCoordinate a = path[k], b = path[k + 1];
        const double spacing = a.distanceTo(b) / 2;
        const QGeoCoordinate middle = a.atDistanceAndAzimuth(spacing, a.azimuthTo(b));
        legs.append({ spacing, spacing, { groundAt(a), groundAt(middle), groundAt(b) } });
    }
    mission->pathTerrainData(true, legs);
}

void WaypointHeightsTest::_checkFlown(MorvikWaypointMission* mission, bool homeKnown, bool terrainAnswered)
{
    const Page page = Page::of(mission);
    QList<MissionItem*> built;
    mission->buildMissionItems(built);
    struct Owned {
        QList<MissionItem*>& items;
        ~Owned() { qDeleteAll(items); }
    } owned{ built };
    QVERIFY(!built.isEmpty());
    // The return altitude the build settled on is what the page shows now.
    const Page after = Page::of(mission);

    QList<const MissionItem*> waypoints;
    const MissionItem* takeoff = nullptr;
    for (const MissionItem* item : qAsConst(built)) {
        if (item->command() == kCmdTakeoff) {
            takeoff = item;
        } else if (item->command() == kCmdWaypoint) {
            waypoints.append(item);
        }
    }
    QVERIFY(takeoff);
    QVERIFY2(takeoff->frame() == page.takeoff.frame && same(takeoff->param7(), page.takeoff.value),
             qPrintable(describe(takeoff) + ", the page shows " + page.takeoff.text()));

    QVERIFY(waypoints.count() >= page.waypoints.count());
    for (int i = 0; i < page.waypoints.count(); i++) {
        const Shown& shown = page.waypoints[i];
        QVERIFY2(waypoints[i]->frame() == shown.frame && same(waypoints[i]->param7(), shown.value),
                 qPrintable(QStringLiteral("waypoint %1: ").arg(i + 1) + describe(waypoints[i]) + ", the page shows "
                            + shown.text()));
    }

    const QList<const MissionItem*> returnLeg = waypoints.mid(page.waypoints.count());
    if (page.finish == MorvikMission::ReturnToHome) {
        QCOMPARE(built.last()->command(), kCmdRtl);
        QVERIFY(returnLeg.count() == 1 || returnLeg.count() == 2);
        // The return flies at the return altitude the page showed, or at the
        // last waypoint's height where that is higher, in the frame the
        // page names for it; the page then shows the height it flies.
        const Shown& last = page.waypoints.last();
        const double shownReturn = aboveHome(page.ret.value, page.ret.frame, last.at);
        const double lastHeight = last.aboveHome();
        // Whether the station can compare them: in one frame, or through
        // what it knows (home's altitude; the terrain under the last
        // waypoint, from the terrain answer).
        const bool comparable = convertible(last.frame, page.ret.frame, homeKnown, terrainAnswered);
        for (const MissionItem* item : returnLeg) {
            QVERIFY2(item->frame() == page.ret.frame, qPrintable(describe(item) + ", the page shows " + page.ret.text()));
            QVERIFY2(item->frame() == after.ret.frame && same(item->param7(), after.ret.value),
                     qPrintable(describe(item) + ", the page shows " + after.ret.text() + " after the build"));
            // Measured where the leg starts, over the last waypoint.
            const double flown = aboveHome(item->param7(), item->frame(), last.at);
            const bool shownOrLast = same(flown, shownReturn) || (comparable && same(flown, lastHeight));
            QVERIFY2(shownOrLast && flown >= shownReturn - kTolerance,
                     qPrintable(QStringLiteral("%1 flies %2 m above home; the page showed %3 m above home, the last "
                                               "waypoint flies %4 m")
                                    .arg(describe(item)).arg(flown).arg(shownReturn).arg(lastHeight)));
            if (comparable) {
                QVERIFY2(same(flown, std::max(shownReturn, lastHeight)), qPrintable(describe(item)));
            }
        }
    } else {
        QVERIFY2(returnLeg.isEmpty(), qPrintable(returnLeg.isEmpty() ? QString() : describe(returnLeg.first())));
    }
    if (page.finish == MorvikMission::LandNow) {
        const MissionItem* land = built.last();
        QCOMPARE(land->command(), kCmdLand);
        QVERIFY2(land->frame() == page.land.frame && same(land->param7(), page.land.value),
                 qPrintable(describe(land) + ", the page shows " + page.land.text()));
    }

    // The page names every reference as soon as one height is not above home.
    bool allAboveHome = page.ret.frame == kAboveHome && page.flight.frame == kAboveHome;
    for (const Shown& shown : page.waypoints) {
        allAboveHome = allAboveHome && shown.frame == kAboveHome;
    }
    QCOMPARE(page.namesReferences, !allAboveHome);
}

void WaypointHeightsTest::_checkReturnKept(const Page& before, const Page& after, bool homeKnown, bool terrainAnswered)
{
    const Shown& last = after.waypoints.last();
    const double lastInReturn = inFrame(last.aboveHome(), after.ret.frame, last.at);
    const bool raised = convertible(last.frame, after.ret.frame, homeKnown, terrainAnswered) && lastInReturn > before.ret.value
        && same(after.ret.value, lastInReturn);
    QVERIFY2(after.ret.frame == before.ret.frame && (same(after.ret.value, before.ret.value) || raised),
             qPrintable(QStringLiteral("return %1, was %2").arg(after.ret.text(), before.ret.text())));
}

void WaypointHeightsTest::frameConversions_data()
{
    QTest::addColumn<double>("height");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<double>("home");     // NaN: not known
    QTest::addColumn<double>("ground");   // NaN: not known
    QTest::addColumn<double>("converted");
    QTest::addColumn<double>("atHome");   // convertAtHome, same height, from, to and home

    const double nan = qQNaN();
    QTest::newRow("home to sea level") << 50.0 << 3 << 0 << 584.0 << nan << 634.0 << 634.0;
    QTest::newRow("sea level to home") << 634.0 << 0 << 3 << 584.0 << nan << 50.0 << 50.0;
    QTest::newRow("sea level to home, home not known") << 634.0 << 0 << 3 << nan << 600.0 << nan << nan;
    QTest::newRow("terrain to sea level") << 30.0 << 10 << 0 << nan << 600.0 << 630.0 << nan;
    QTest::newRow("sea level to terrain") << 630.0 << 0 << 10 << nan << 600.0 << 30.0 << nan;
    QTest::newRow("sea level to terrain, home known") << 630.0 << 0 << 10 << 584.0 << 600.0 << 30.0 << 46.0;
    QTest::newRow("terrain to home") << 30.0 << 10 << 3 << 584.0 << 600.0 << 46.0 << 30.0;
    QTest::newRow("home to terrain") << 46.0 << 3 << 10 << 584.0 << 600.0 << 30.0 << 46.0;
    QTest::newRow("terrain to home, ground not known") << 30.0 << 10 << 3 << 584.0 << nan << nan << 30.0;
    QTest::newRow("home to terrain, home not known") << 46.0 << 3 << 10 << nan << 600.0 << nan << 46.0;
    QTest::newRow("terrain to sea level at home, home not known") << 30.0 << 10 << 0 << nan << nan << nan << nan;
    QTest::newRow("same frame, nothing known") << 12.5 << 10 << 10 << nan << nan << 12.5 << 12.5;
    QTest::newRow("sea level kept") << 634.0 << 0 << 0 << nan << nan << 634.0 << 634.0;
    QTest::newRow("home kept") << 50.0 << 3 << 3 << nan << nan << 50.0 << 50.0;
    QTest::newRow("a frame of none of the three") << 50.0 << 2 << 3 << 584.0 << 600.0 << nan << nan;
    QTest::newRow("to a frame of none of the three") << 50.0 << 3 << 6 << 584.0 << 600.0 << nan << nan;
}

void WaypointHeightsTest::frameConversions()
{
    QFETCH(double, height);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(double, home);
    QFETCH(double, ground);
    QFETCH(double, converted);
    QFETCH(double, atHome);

    const double result = MorvikAltitudeFrames::convert(height, from, to, home, ground);
    QVERIFY2(std::isnan(converted) ? std::isnan(result) : same(result, converted), qPrintable(QString::number(result)));
    const double here = MorvikAltitudeFrames::convertAtHome(height, from, to, home);
    QVERIFY2(std::isnan(atHome) ? std::isnan(here) : same(here, atHome), qPrintable(QString::number(here)));
}

void WaypointHeightsTest::edits_data()
{
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<bool>("homeKnown");
    QTest::addColumn<bool>("terrain");
    QTest::addColumn<Edit>("edit");

    const QString home = QStringLiteral("16 0 0 0 0 0 47 8 584");
    // ArduPilot before its home is set: item 0 at 0°, 0°.
    const QString noHome = QStringLiteral("16 0 0 0 0 0 0 0 0");
    const QString takeoffAboveHome = QStringLiteral("22 3 0 0 0 0 0 0 30");
    struct Route {
        const char* name;
        QStringList items;   // after home
        bool        homeKnown;
        bool        ownFinish = false;   // the items end in their own finish
    };
    const QList<Route> routes{
        { "above home",
          { takeoffAboveHome, "16 3 0 0 0 0 47.001 8 30", "16 3 0 0 0 0 47.002 8.001 40", "16 3 0 0 0 0 47.003 8 50" }, true },
        { "above sea level",
          { "22 0 0 0 0 0 0 0 614", "16 0 0 0 0 0 47.001 8 614", "16 0 0 0 0 0 47.002 8.001 624",
            "16 0 0 0 0 0 47.003 8 634.08" }, true },
        { "above terrain",
          { takeoffAboveHome, "16 10 0 0 0 0 47.001 8 30", "16 10 0 0 0 0 47.002 8.001 40", "16 10 0 0 0 0 47.003 8 50" },
          true },
        { "above sea level and home",
          { takeoffAboveHome, "16 0 0 0 0 0 47.001 8 614", "16 3 0 0 0 0 47.002 8.001 40", "16 0 0 0 0 0 47.003 8 634" },
          true },
        // The first waypoint gives the flight altitude's reference, the last the return's.
        { "above home, then above sea level",
          { takeoffAboveHome, "16 3 0 0 0 0 47.001 8 30", "16 3 0 0 0 0 47.002 8.001 40", "16 0 0 0 0 0 47.003 8 634" },
          true },
        { "above home and terrain",
          { takeoffAboveHome, "16 3 0 0 0 0 47.001 8 30", "16 10 0 0 0 0 47.002 8.001 40", "16 3 0 0 0 0 47.003 8 50" },
          true },
        { "above sea level, home not known",
          { takeoffAboveHome, "16 0 0 0 0 0 47.001 8 614", "16 0 0 0 0 0 47.002 8.001 624", "16 0 0 0 0 0 47.003 8 634" },
          false },
        // A return leg the vehicle held above home after waypoints above sea
        // level (as the station's upload wrote it before its return flew in
        // the route's frame): 100 m over the last waypoint, then over home.
        { "above sea level, returning above home",
          { takeoffAboveHome, "16 0 0 0 0 0 47.001 8 614", "16 0 0 0 0 0 47.002 8.001 624", "178 2 1 10 -1 0 0 0 0",
            "178 2 2 3 -1 0 0 0 0", "178 2 3 2 -1 0 0 0 0", "16 0 0 0 0 0 47.003 8 634", "16 3 0 0 0 0 47.003 8 100",
            "16 3 0 0 0 0 47 8 100", "20 2 0 0 0 0 0 0 0" },
          true, true },
    };
    struct Finish {
        const char* name;
        QString     item;   // empty: none (the vehicle hovers)
    };
    const QList<Finish> finishes{ { "RTL", QStringLiteral("20 2 0 0 0 0 0 0 0") },
                                  { "landing", QStringLiteral("21 3 0 0 0 0 0 0 0") },
                                  { "hover", QString() } };
    const QList<QPair<Edit, const char*>> edits{
        { FlightAltitude, "flight altitude" },
        { TakeoffAltitude, "takeoff altitude" },
        { ReturnAltitude, "return altitude" },
        { ReturnToHome, "Return to home" },
        { ReturnToHomeThenAltitude, "Return to home, then return altitude" },
        { LandNow, "Land now" },
        { AddWaypoint, "add" },
        { InsertMidpoint, "insert between" },
        { InsertAtDistance, "insert at a distance" },
        { Drag, "drag" },
        { DragAll, "drag all" },
        { Rotate, "rotate" },
        { MoveAll, "move all" },
        { SaveAndLoad, "save and load" },
        { SaveLoadThenFlightAltitude, "save and load, then flight altitude" },
    };
    for (const Route& route : routes) {
        for (const Finish& finish : route.ownFinish ? QList<Finish>{ { "its return", QString() } } : finishes) {
            QStringList list{ route.homeKnown ? home : noHome };
            list << route.items;
            if (!finish.item.isEmpty()) {
                list << finish.item;
            }
            for (bool terrain : { false, true }) {
                for (const auto& edit : edits) {
                    QTest::addRow("%s, %s, %s: %s", route.name, finish.name, terrain ? "terrain answered" : "no terrain",
                                  edit.second)
                        << list << route.homeKnown << terrain << edit.first;
                }
            }
        }
    }
}

void WaypointHeightsTest::edits()
{
    QFETCH(QStringList, list);
    QFETCH(bool, homeKnown);
    QFETCH(bool, terrain);
    QFETCH(Edit, edit);

    MorvikWaypointMission* mission = _readBack(list);
    QVERIFY(mission);
    QCOMPARE(mission->waypointItems().count(), 3);
    QCOMPARE(std::isnan(mission->homeAltitude()), !homeKnown);
    // The terrain answer keeps the return the read-back gave.
    const Page read = Page::of(mission);
    VNT_CHECKED(_query(mission, terrain));
    VNT_CHECKED(_checkReturnKept(read, Page::of(mission), homeKnown, terrain));
    // The route as read back flies what the page shows, too.
    VNT_CHECKED(_checkFlown(mission, homeKnown, terrain));
    const Page before = Page::of(mission);

    // Waypoint index new in the route after the edit, -1 for none.
    int added = -1;
    double flightAltitude = before.flight.value;
    // 27 m higher: no height of the routes is another's converted by
    // that much, so that a height left alone is told from one converted.
    const auto setFlightAltitude = [&](MorvikWaypointMission* m) {
        flightAltitude = Page::of(m).flight.value + 27;
        QVERIFY(m->setProperty("flightAlt", flightAltitude));
    };

    switch (edit) {
    case FlightAltitude:
        VNT_CHECKED(setFlightAltitude(mission));
        break;
    case TakeoffAltitude:
        QVERIFY(mission->setProperty("takeoffAlt", 45.0));
        break;
    case ReturnAltitude:
        QVERIFY(mission->setProperty("returnAlt", before.ret.value + 25));
        break;
    case ReturnToHome:
        QVERIFY(mission->setProperty("missionFinishAcion", int(MorvikMission::ReturnToHome)));
        break;
    case ReturnToHomeThenAltitude:
        QVERIFY(mission->setProperty("missionFinishAcion", int(MorvikMission::ReturnToHome)));
        QVERIFY(mission->setProperty("returnAlt", Page::of(mission).ret.value + 25));
        break;
    case LandNow:
        QVERIFY(mission->setProperty("missionFinishAcion", int(MorvikMission::LandNow)));
        break;
    case AddWaypoint:
        // As a click on the map gives it: at the flight altitude.
        QVERIFY(QMetaObject::invokeMethod(mission, "appendWaypoint",
                                          Q_ARG(QGeoCoordinate, QGeoCoordinate(47.004, 8.001, before.flight.value))));
        added = 3;
        break;
    case InsertMidpoint:
        QVERIFY(QMetaObject::invokeMethod(mission, "addWaypoint", Q_ARG(int, 0)));
        added = 1;
        break;
    case InsertAtDistance:
        QVERIFY(QMetaObject::invokeMethod(mission, "addWaypoint", Q_ARG(int, 1), Q_ARG(double, 90), Q_ARG(double, 50)));
        added = 1;
        break;
    case Drag:
        QVERIFY(QMetaObject::invokeMethod(mission, "adjustCoordinate", Q_ARG(int, 1),
                                          Q_ARG(QGeoCoordinate, QGeoCoordinate(47.0025, 8.002))));
        break;
    case DragAll:
        QVERIFY(QMetaObject::invokeMethod(mission, "adjustCoordinate", Q_ARG(int, 1),
                                          Q_ARG(QGeoCoordinate, QGeoCoordinate(47.0025, 8.002)), Q_ARG(bool, true)));
        break;
    case Rotate:
        QVERIFY(QMetaObject::invokeMethod(mission, "rotateAllWaypoint", Q_ARG(double, 30)));
        break;
    case MoveAll:
        QVERIFY(QMetaObject::invokeMethod(mission, "setTakeoffCoordinateAndMoveAll",
                                          Q_ARG(QGeoCoordinate, QGeoCoordinate(47.0, 8.004))));
        break;
    case SaveAndLoad:
    case SaveLoadThenFlightAltitude: {
        QJsonObject document;
        mission->toJson(document);
        auto* loaded = new MorvikWaypointMission(QStringLiteral("Loaded"));
        _loaded.append(loaded);
        loaded->readRecord(document.value(QStringLiteral("WaypointType")).toObject());
        mission = loaded;
        QCOMPARE(std::isnan(mission->homeAltitude()), !homeKnown);
        if (edit == SaveLoadThenFlightAltitude) {
            VNT_CHECKED(_query(mission, terrain));
            VNT_CHECKED(setFlightAltitude(mission));
        }
        break;
    }
    }
    VNT_CHECKED(_query(mission, terrain));
    const Page after = Page::of(mission);

    // What the edit left alone shows what it showed.
    const bool flightEdit = edit == FlightAltitude || edit == SaveLoadThenFlightAltitude;
    QList<Shown> kept = after.waypoints;
    if (added >= 0) {
        QCOMPARE(kept.count(), before.waypoints.count() + 1);
        // A new waypoint flies the flight altitude, in the frame the page shows that in.
        const Shown& fresh = kept.takeAt(added);
        QVERIFY2(fresh.frame == after.flight.frame && same(fresh.value, after.flight.value),
                 qPrintable("the new waypoint shows " + fresh.text() + ", the flight altitude " + after.flight.text()));
    }
    QCOMPARE(kept.count(), before.waypoints.count());
    for (int i = 0; i < kept.count(); i++) {
        const Shown& was = before.waypoints[i];
        const Shown& now = kept[i];
        QVERIFY2(now.frame == was.frame, qPrintable(QStringLiteral("waypoint %1 ").arg(i + 1) + now.text()));
        if (!flightEdit) {
            QVERIFY2(same(now.value, was.value),
                     qPrintable(QStringLiteral("waypoint %1: %2, was %3").arg(i + 1).arg(now.text(), was.text())));
        } else if (convertible(after.flight.frame, now.frame, homeKnown, terrain)) {
            // The flight altitude, where it is shown in another frame converted there.
            const double expected = inFrame(aboveHome(flightAltitude, after.flight.frame, now.at), now.frame, now.at);
            QVERIFY2(same(now.value, expected), qPrintable(QStringLiteral("waypoint %1: %2, the flight altitude %3")
                                                                .arg(i + 1).arg(now.text(), after.flight.text())));
        } else {
            QVERIFY2(same(now.value, was.value), qPrintable(QStringLiteral("waypoint %1: %2, not known in frame %3, was %4")
                                                                .arg(i + 1).arg(now.text()).arg(after.flight.frame)
                                                                .arg(was.text())));
        }
    }
    if (flightEdit) {
        QVERIFY2(after.flight.frame == before.flight.frame && same(after.flight.value, flightAltitude),
                 qPrintable(after.flight.text()));
        // The takeoff climbs to the flight altitude, above home; where the
        // station cannot know that, it keeps its own.
        const double expected = convertibleAtHome(after.flight.frame, kAboveHome, homeKnown)
            ? aboveHome(flightAltitude, after.flight.frame, kHome) : before.takeoff.value;
        QVERIFY2(same(after.takeoff.value, expected),
                 qPrintable(QStringLiteral("takeoff %1, flight altitude %2").arg(after.takeoff.text(), after.flight.text())));
    } else if (edit == TakeoffAltitude) {
        QCOMPARE(after.takeoff.value, 45.0);
    } else {
        QVERIFY2(same(after.takeoff.value, before.takeoff.value), qPrintable(after.takeoff.text()));
    }

    switch (edit) {
    case ReturnAltitude:
        QVERIFY2(after.ret.frame == before.ret.frame && same(after.ret.value, before.ret.value + 25),
                 qPrintable(after.ret.text()));
        break;
    case ReturnToHome:
    case ReturnToHomeThenAltitude: {
        // The return goes up in the route's frame, the last waypoint's; one
        // the vehicle held stays in its own.
        if (before.finish == MorvikMission::ReturnToHome) {
            QCOMPARE(after.ret.frame, before.ret.frame);
        } else {
            QCOMPARE(after.ret.frame, after.waypoints.last().frame);
        }
        if (edit == ReturnToHome && convertibleAtHome(before.ret.frame, after.ret.frame, homeKnown)) {
            // The height it showed, in its new reference.
            QVERIFY2(same(after.ret.aboveHome(), before.ret.aboveHome()),
                     qPrintable(QStringLiteral("return %1, was %2").arg(after.ret.text(), before.ret.text())));
        } else if (edit == ReturnToHome && after.ret.frame != before.ret.frame) {
            // Not known in the new frame: the last waypoint's height.
            QVERIFY2(same(after.ret.value, after.waypoints.last().value), qPrintable(after.ret.text()));
        }
        break;
    }
    default:
        VNT_CHECKED(_checkReturnKept(before, after, homeKnown, terrain));
        break;
    }

    _checkFlown(mission, homeKnown, terrain);
}

VNT_TEST_APP_MAIN(WaypointHeightsTest)

#include "WaypointHeightsTest.moc"
