// The flight view's map follows what the operator imports: a mission made
// from a KML polygon is centred at zoom 14 and drawn there, and so is the
// first vertex of a file loaded by the map-item manager; a route rebuilt from
// a vehicle's list fills the open map beside the mission list. Runs the real
// main window.

#include "AppSettings.h"
#include "Fact.h"
#include "MorvikMapItemManger.h"
#include "MorvikMappingAreaMission.h"
#include "MissionItem.h"
#include "MorvikMission.h"
#include "MorvikMissionController.h"
#include "MorvikRouteView.h"
#include "MorvikWaypointMission.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "VntApplication.h"
#include "VntFlyViewMap.h"
#include "VntQmlTestHelpers.h"
#include "VntTestApp.h"
#include "VntToolbox.h"
#include "WaypointItem.h"
#include "VehicleTestFixture.h"

#include <QDir>
#include <QFile>
#include <QGeoCoordinate>
#include <QPolygonF>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include <cmath>

namespace {

bool locateWriteText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

QByteArray locateKml(const QByteArray& placemarks)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>" + placemarks + "</Document></kml>\n";
}

QByteArray locatePolygon(const QByteArray& ring)
{
    return "<Placemark><name>area</name><Polygon><outerBoundaryIs><LinearRing><coordinates>" + ring
           + "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>";
}

} // namespace

class MorvikMapLocateTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void importedMissionCentred_data();
    void importedMissionCentred();
    void loadedFileCentred_data();
    void loadedFileCentred();
    void downloadedRouteInView_data();
    void downloadedRouteInView();

private:
    static QObject* _map();
    // Moves the map away: far from every fixture, at another zoom.
    static void _moveAway();
    static QGeoCoordinate _mapCentre() { return _map()->property("center").value<QGeoCoordinate>(); }
    static double _mapZoom() { return _map()->property("zoomLevel").toDouble(); }
    // Empty when item is drawn over about the rectangle expected (within
    // slack pixels on each side), else what it covers instead.
    static QString _drawnAbout(const QQuickItem* item, const QRectF& expected, double slack);

    QScopedPointer<QTemporaryDir> _saveDir;
    QScopedPointer<QTemporaryDir> _files;
};

QObject* MorvikMapLocateTest::_map()
{
    QObject* flightMap = MorvikMissionController::flightViewMap();
    return flightMap ? flightMap->property("map").value<QObject*>() : nullptr;
}

void MorvikMapLocateTest::_moveAway()
{
    _map()->setProperty("center", QVariant::fromValue(QGeoCoordinate(-33.9, 151.2)));
    _map()->setProperty("zoomLevel", 5);
}

QString MorvikMapLocateTest::_drawnAbout(const QQuickItem* item, const QRectF& expected, double slack)
{
    if (!item) {
        return QStringLiteral("not made");
    }
    const QRectF drawn = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const bool about = item->isVisible() && std::abs(drawn.left() - expected.left()) <= slack
        && std::abs(drawn.right() - expected.right()) <= slack && std::abs(drawn.top() - expected.top()) <= slack
        && std::abs(drawn.bottom() - expected.bottom()) <= slack;
    if (about) {
        return QString();
    }
    return QStringLiteral("%1 covers %2,%3 %4 x %5, not %6,%7 %8 x %9").arg(item->objectName())
        .arg(drawn.x()).arg(drawn.y()).arg(drawn.width()).arg(drawn.height())
        .arg(expected.x()).arg(expected.y()).arg(expected.width()).arg(expected.height());
}

void MorvikMapLocateTest::initTestCase()
{
    VntTestApp::captureConsole();
    VntTestApp::startUserInterface();
    QVERIFY(VntTestApp::mainWindow());
    QVERIFY2(MorvikMissionController::flightViewMap(), "no object named MorvikViewMapping1Map below the main window");
    // The smallest window the station is made for.
    auto* window = qobject_cast<QWindow*>(VntTestApp::mainWindow());
    QVERIFY(window);
    window->resize(1024, 600);
    // A map whose provider is unavailable (no network here) is replaced by an
    // empty one right after it starts: the map that draws is that one.
    QObject* flightMap = MorvikMissionController::flightViewMap();
    QVERIFY(QTest::qWaitFor([flightMap]() {
        const bool replaced = flightMap->property("_providerError").toString().isEmpty()
                              || flightMap->property("pluginName").toString() == QLatin1String("itemsoverlay");
        return replaced && _map() && _map()->property("mapReady").toBool();
    }, kVntWaitMs));
}

void MorvikMapLocateTest::init()
{
    _saveDir.reset(new QTemporaryDir);
    _files.reset(new QTemporaryDir);
    QVERIFY(QDir().mkpath(QDir(_saveDir->path()).filePath(QStringLiteral("Missions"))));
    vntApp()->toolbox()->settingsManager()->appSettings()->savePath()->setRawValue(_saveDir->path());
    // Outside an edit: no mission panel at the right.
    vntApp()->toolbox()->morvikMissionController()->setMissionStatus(MorvikMissionController::Saved);
    _moveAway();
    QVERIFY(_mapCentre().distanceTo(QGeoCoordinate(47.3, 8.5)) > 1e6);
}

void MorvikMapLocateTest::cleanup()
{
    MorvikMapItemManger* manager = vntApp()->toolbox()->morvikMapItemManger();
    while (manager->polygons()->count() > 0) {
        manager->deletePolygon(0);
    }
    QmlObjectListModel* missions = vntApp()->toolbox()->morvikMissionController()->missions();
    while (missions->count() > 0) {
        delete missions->removeAt(0);
    }
    vntApp()->toolbox()->morvikMissionController()->setCurrentMissionIndex(-1);
    if (QObject* toggle = VntTestApp::mainWindow()->findChild<QObject*>(QStringLiteral("missionListToggle"))) {
        toggle->setProperty("checked", false);
    }
    qobject_cast<QWindow*>(VntTestApp::mainWindow())->resize(1024, 600);
    vntApp()->toolbox()->settingsManager()->appSettings()->savePath()->setRawValue(QString());
    _saveDir.reset();
    _files.reset();
}

void MorvikMapLocateTest::importedMissionCentred_data()
{
    QTest::addColumn<QByteArray>("ring");
    QTest::newRow("8.5°E") << QByteArray("8.50,47.31,0 8.52,47.31,0 8.52,47.29,0 8.50,47.29,0 8.50,47.31,0");
    QTest::newRow("across 180") << QByteArray("179.99,-16.49,0 -179.99,-16.49,0 -179.99,-16.51,0 179.99,-16.51,0 179.99,-16.49,0");
}

void MorvikMapLocateTest::importedMissionCentred()
{
    QFETCH(QByteArray, ring);
    // The map converts coordinates once it has been laid out and drawn (the
    // fly view may make a new one until then: it is asked for each time).
    auto scenePoint = [](const QGeoCoordinate& coordinate) {
        return VntFlyViewMap::scenePoint(qobject_cast<QQuickItem*>(_map()), coordinate);
    };
    QTRY_VERIFY_WITH_TIMEOUT(std::isfinite(scenePoint(_mapCentre()).x()), kVntWaitMs);

    const QString path = QDir(_files->path()).filePath(QStringLiteral("area.kml"));
    QVERIFY(locateWriteText(path, locateKml(locatePolygon(ring))));

    QVERIFY(vntApp()->toolbox()->morvikMissionController()->loadKMLOrSHPFile(path));
    auto* mission = qobject_cast<MorvikMappingAreaMission*>(vntApp()->toolbox()->morvikMissionController()->missions()->get(0));
    QVERIFY(mission);
    QVERIFY(mission->center().isValid());
    QVERIFY2(_mapCentre().distanceTo(mission->center()) < 1, qPrintable(QString::number(_mapCentre().distanceTo(mission->center()))));
    QCOMPARE(_mapZoom(), 14.0);

    // Drawn there: the outline over the area's corners, the transects inside
    // it and across most of it (the margin and the spacing keep them a few
    // pixels in), nothing round the world.
    QPolygonF corners;
    for (const QVariant& vertex : mission->polygonPathEdit()) {
        corners.append(scenePoint(vertex.value<QGeoCoordinate>()));
    }
    const QRectF area = corners.boundingRect();
    QVERIFY2(area.width() > 100 && area.height() > 100, qPrintable(QStringLiteral("%1 x %2").arg(area.width()).arg(area.height())));
    auto drawn = [&area](const char* name, double slack) {
        return _drawnAbout(_map()->findChild<QQuickItem*>(QLatin1String(name)), area, slack);
    };
    QVERIFY(!mission->visualTransects().isEmpty());
    // The two are drawn in the same frame: once the outline is, the
    // transects are (or are not) too.
    QTRY_VERIFY2_WITH_TIMEOUT(drawn("mappingPolygon", 3).isEmpty(), qPrintable(drawn("mappingPolygon", 3)), kVntWaitMs);
    QVERIFY2(drawn("mappingTransects", 12).isEmpty(), qPrintable(drawn("mappingTransects", 12)));
}

void MorvikMapLocateTest::loadedFileCentred_data()
{
    QTest::addColumn<QByteArray>("placemarks");
    QTest::addColumn<QGeoCoordinate>("target");

    QTest::newRow("first vertex of the first polygon")
        << locatePolygon("8.60,47.41,0 8.61,47.41,0 8.61,47.40,0 8.60,47.40,0 8.60,47.41,0")
               + locatePolygon("9.0,46.0,0 9.1,46.0,0 9.1,45.9,0 9.0,46.0,0")
        << QGeoCoordinate(47.41, 8.60);
    QTest::newRow("first point of a path too short to keep")
        << QByteArray("<Placemark><LineString><coordinates>8.80,47.60,5 8.81,47.61,5</coordinates></LineString></Placemark>")
        << QGeoCoordinate(47.60, 8.80);
}

void MorvikMapLocateTest::loadedFileCentred()
{
    QFETCH(QByteArray, placemarks);
    QFETCH(QGeoCoordinate, target);

    const QString path = QDir(_files->path()).filePath(QStringLiteral("items.kml"));
    QVERIFY(locateWriteText(path, locateKml(placemarks)));
    vntApp()->toolbox()->morvikMapItemManger()->loadFromFile(path);
    QVERIFY2(_mapCentre().distanceTo(target) < 1, qPrintable(QString::number(_mapCentre().distanceTo(target))));
    QCOMPARE(_mapZoom(), 14.0);
}

void MorvikMapLocateTest::downloadedRouteInView_data()
{
    // The window's size; the vehicle's NAV_TAKEOFF at (latitude, longitude),
    // then NAV_WAYPOINTs at these offsets, in degrees, from 47.3, 8.5.
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QGeoCoordinate>("takeoff");
    QTest::addColumn<QList<QPointF>>("offsets");
    QTest::addColumn<bool>("withVehicle");     // a vehicle connected: the terrain chart shows

    // About 1 km by 900 m, and 230 m by 150 m.
    const QList<QPointF> small{ { 0.002, 0.001 }, { 0.006, -0.004 }, { -0.003, 0.008 } };
    const QList<QPointF> tiny{ { 0.0005, 0.0005 }, { 0.0013, 0.002 }, { -0.0008, 0.0015 } };
    const QList<QPointF> large{ { 0.1, 0.1 }, { 0.25, 0.4 }, { -0.05, 0.5 } };
    // 1.5 km east to west and 30 m north to south; 1.5 km north to south and
    // 30 m east to west: the first reaches the open map's sides, the second
    // its top and bottom.
    const QList<QPointF> wide{ { 0.0001, -0.01 }, { 0.0003, 0.0 }, { 0.0, 0.01 } };
    const QList<QPointF> tall{ { -0.007, 0.0001 }, { 0.0, 0.0003 }, { 0.007, 0.0 } };
    for (const QSize& window : { QSize(1024, 600), QSize(1920, 1080) }) {
        const QByteArray size = QByteArray::number(window.width()) + "x" + QByteArray::number(window.height()) + ": ";
        QTest::newRow(size + "takeoff at 0/0: from the first waypoint") << window << QGeoCoordinate(0, 0) << small << false;
        QTest::newRow(size + "route of 1 km") << window << QGeoCoordinate(47.3, 8.5) << small << false;
        QTest::newRow(size + "route of 250 m") << window << QGeoCoordinate(47.3, 8.5) << tiny << false;
        QTest::newRow(size + "route of 40 km") << window << QGeoCoordinate(47.3, 8.5) << large << false;
        QTest::newRow(size + "takeoff 30 km away from the route") << window << QGeoCoordinate(47.0, 8.2) << small << false;
        QTest::newRow(size + "route of 1 km, a vehicle connected") << window << QGeoCoordinate(47.3, 8.5) << small << true;
        for (bool withVehicle : { false, true }) {
            const QByteArray vehicle = withVehicle ? ", a vehicle connected" : "";
            QTest::newRow(size + "wide route" + vehicle) << window << QGeoCoordinate(47.3001, 8.5) << wide << withVehicle;
            QTest::newRow(size + "tall route" + vehicle) << window << QGeoCoordinate(47.3, 8.5001) << tall << withVehicle;
        }
    }
}

void MorvikMapLocateTest::downloadedRouteInView()
{
    QFETCH(QSize, window);
    QFETCH(QGeoCoordinate, takeoff);
    QFETCH(QList<QPointF>, offsets);
    QFETCH(bool, withVehicle);

    StationFixture station;
    std::unique_ptr<SimulatedVehicle> sim;
    if (withVehicle) {
        Vehicle* vehicle = station.connectSimulatedVehicle(39, sim);
        QVERIFY(vehicle);
        QVERIFY(station.waitUntilActive(vehicle));
    }
    // The read-back comes from the mission list's "Vehicle" menu: the list
    // is open at the left.
    auto* mainWindow = qobject_cast<QWindow*>(VntTestApp::mainWindow());
    mainWindow->resize(window);
    const auto find = [](const char* name) { return VntTestApp::mainWindow()->findChild<QQuickItem*>(QLatin1String(name)); };
    QObject* toggle = VntTestApp::mainWindow()->findChild<QObject*>(QStringLiteral("missionListToggle"));
    QQuickItem* list = find("missionList");
    QQuickItem* strip = find("topStrip");
    QQuickItem* notice = find("indicatorMessage");
    QQuickItem* chart = find("terrainChartWidget");
    QVERIFY(toggle && list && strip && notice && chart);
    toggle->setProperty("checked", true);
    QObject* map = _map();
    QTRY_VERIFY_WITH_TIMEOUT(map->property("width").toInt() == window.width() && list->isVisible() && list->width() > 0,
                             kVntWaitMs);
    QCOMPARE(chart->isVisible(), withVehicle);
    if (withVehicle) {
        QTRY_VERIFY_WITH_TIMEOUT(chart->height() > 0, kVntWaitMs);
    }
    auto* mapItem = qobject_cast<QQuickItem*>(map);
    QVERIFY(mapItem);

    // Another tool's route: no speed items, so the read-back comes with a
    // note of several lines, shown as a notice over the map.
    QList<MissionItem*> items{ new MissionItem(0, 22, 3, 40, 0, 10, 0, takeoff.latitude(), takeoff.longitude(), 10, true,
                                               false, this) };
    for (const QPointF& offset : offsets) {
        items << new MissionItem(items.count(), 16, 3, 0, 0, 0, 0, 47.3 + offset.x(), 8.5 + offset.y(), 40, true, false, this);
    }
    VntTestApp::mainWindow()->setProperty("indicatorMessage", QString());
    vntApp()->toolbox()->morvikMissionController()->createMissionFromVehicle(items);
    // The room the route was fitted into, as the map had it then: the
    // notice's lines may settle over the next frames (the route stays
    // clear of it, asked below).
    auto* page = find("morvikViewMapping1");
    QVERIFY(page);
    QRectF fittedRoom = page->mapRectToScene(page->property("routeArea").toRectF());
    auto* mission = qobject_cast<MorvikWaypointMission*>(vntApp()->toolbox()->morvikMissionController()->currentMission());
    QVERIFY(mission);
    QCOMPARE(mission->waypointCount(), offsets.count());
    QVERIFY(_mapZoom() > 5);
    QVERIFY2(notice->isVisible() && notice->height() > 0, "the read-back shows no notice");

    // The markers of the route as the map draws them (take-off and
    // waypoints): every one of them whole in the open map.
    const auto markers = [&]() {
        QList<QQuickItem*> found{ find("waypointTakeoff") };
        for (int i = 0; i < mission->waypointCount(); i++) {
            found << find(qPrintable(QStringLiteral("waypointMarker_%1").arg(i)));
        }
        return found;
    };
    // Empty when every marker lies in the part of the window that the
    // panels, the top strip, the notice and the terrain chart leave open,
    // else the first one that does not and which panel it meets. Each edge
    // is asked on its own: the mission list's right, the strip's and the
    // notice's bottom (its top when a narrow map sends it to the bottom of
    // the window), the left of the panels at the right, the chart's top,
    // the map's notes; and no marker lies under any panel shown.
    const auto clearOfPanels = [&](const QString& when) -> QString {
        QList<QPair<QString, QRectF>> panels;
        for (const char* name : { "missionList", "guidedActionBar", "instrumentPanel", "flyViewCameraPanels", "missionSettingPanel",
                                  "waypointMapTool", "terrainChartWidget", "telemetryBar", "indicatorMessage" }) {
            QQuickItem* panel = find(name);
            if (panel && panel->isVisible() && panel->width() > 0 && panel->height() > 0) {
                panels << qMakePair(QString::fromLatin1(name), VntQmlTest::sceneRect(panel));
            }
        }
        for (QQuickItem* child : strip->childItems()) {
            if (child->isVisible() && child->width() > 0 && child->height() > 0) {
                panels << qMakePair(QStringLiteral("top strip"), VntQmlTest::sceneRect(child));
            }
        }
        const QRectF mapRect = VntQmlTest::sceneRect(mapItem);
        double left = mapRect.left(), top = mapRect.top(), right = mapRect.right();
        double bottom = mapRect.bottom() - MorvikMissionController::flightViewMap()->property("bottomLeftNotesHeight").toDouble();
        QString leftBy = QStringLiteral("the map's edge"), topBy = leftBy, rightBy = leftBy, bottomBy = QStringLiteral("the map's notes");
        for (const auto& panel : qAsConst(panels)) {
            const QRectF r = panel.second;
            if (panel.first == QLatin1String("missionList") || panel.first == QLatin1String("guidedActionBar")) {
                if (r.right() > left) { left = r.right(); leftBy = panel.first; }
            } else if (panel.first == QLatin1String("top strip")
                       || (panel.first == QLatin1String("indicatorMessage") && r.center().y() < mapRect.center().y())) {
                if (r.bottom() > top) { top = r.bottom(); topBy = panel.first; }
            } else if (panel.first == QLatin1String("terrainChartWidget") || panel.first == QLatin1String("telemetryBar")
                       || panel.first == QLatin1String("indicatorMessage")) {
                if (r.top() < bottom) { bottom = r.top(); bottomBy = panel.first; }
            } else if (r.left() < right) {
                right = r.left();
                rightBy = panel.first;
            }
        }
        for (QQuickItem* marker : markers()) {
            if (!marker) {
                return when + QStringLiteral("a marker of the route is not drawn");
            }
            const QRectF m = VntQmlTest::sceneRect(marker);
            const QString at = when + QStringLiteral("%1 at %2: ").arg(marker->objectName(), VntQmlTest::describe(m));
            if (!marker->isVisible() || !std::isfinite(m.x()) || !std::isfinite(m.y())) {
                return at + QStringLiteral("not shown");
            }
            if (m.left() < left) {
                return at + QStringLiteral("left of %1's edge at x %2").arg(leftBy).arg(left);
            }
            if (m.right() > right) {
                return at + QStringLiteral("right of %1's edge at x %2").arg(rightBy).arg(right);
            }
            if (m.top() < top) {
                return at + QStringLiteral("above %1's edge at y %2").arg(topBy).arg(top);
            }
            if (m.bottom() > bottom) {
                return at + QStringLiteral("below %1's edge at y %2").arg(bottomBy).arg(bottom);
            }
            for (const auto& panel : qAsConst(panels)) {
                if (panel.second.intersects(m)) {
                    return at + QStringLiteral("under %1 at %2").arg(panel.first, VntQmlTest::describe(panel.second));
                }
            }
        }
        return QString();
    };
    // The share of the room it was fitted into that the route spans, on
    // its larger side.
    const auto fill = [&]() {
        QRectF extent;
        for (QQuickItem* marker : markers()) {
            const QPointF centre = VntQmlTest::sceneRect(marker).center();
            extent = extent.isNull() ? QRectF(centre, QSizeF(0.001, 0.001)) : extent.united(QRectF(centre, QSizeF(0.001, 0.001)));
        }
        // The room the points may take: the route's room less the markers'
        // margin all round.
        const double margin = page->property("routeMargin").toDouble();
        const QRectF room = fittedRoom.adjusted(margin, margin, -margin, -margin);
        return qMakePair(std::max(extent.width() / room.width(), extent.height() / room.height()),
                         QStringLiteral("the route spans %1 in its room %2 (zoom %3)")
                             .arg(VntQmlTest::describe(extent), VntQmlTest::describe(room)).arg(_mapZoom()));
    };

    // The notice lies at the top of the open map, below the strip and
    // between the panels; the route below it, clear of every panel.
    const QRectF open = page->mapRectToScene(page->property("openMapArea").toRectF());
    const QRectF noticeRect = VntQmlTest::sceneRect(notice);
    // (An open map too low for a notice and a route below it, as with the
    // strip wrapped and the terrain chart shown, sends notices below it.)
    if (page->property("noticeFits").toBool()) {
        QVERIFY2(std::abs(noticeRect.top() - open.top()) < 1 && noticeRect.left() >= open.left() - 1 && noticeRect.right() <= open.right() + 1,
                 qPrintable(QStringLiteral("the notice at %1, the open map %2").arg(VntQmlTest::describe(noticeRect), VntQmlTest::describe(open))));
    } else {
        QVERIFY2(noticeRect.top() >= open.bottom(),
                 qPrintable(QStringLiteral("the notice at %1, the open map %2").arg(VntQmlTest::describe(noticeRect), VntQmlTest::describe(open))));
    }
    // The markers are made and placed over the next frames: waited for
    // (drawn where the map puts their points), then looked at once.
    const auto markersPlaced = [&]() {
        for (QQuickItem* marker : markers()) {
            if (!marker || !marker->isVisible()) {
                return false;
            }
            QPointF at(qQNaN(), qQNaN());
            QMetaObject::invokeMethod(map, "fromCoordinate", Q_RETURN_ARG(QPointF, at),
                                      Q_ARG(QGeoCoordinate, marker->property("coordinate").value<QGeoCoordinate>()), Q_ARG(bool, false));
            const QPointF drawn = mapItem->mapFromScene(VntQmlTest::sceneRect(marker).center());
            if (!std::isfinite(at.x()) || std::abs(drawn.x() - at.x()) > 1 || std::abs(drawn.y() - at.y()) > 1) {
                return false;
            }
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(markersPlaced(), kVntWaitMs);
    QVERIFY2(clearOfPanels(QString()).isEmpty(), qPrintable(clearOfPanels(QString())));
    // And large: across most of the room below the notice, whatever the
    // route's size.
    QVERIFY2(fill().first > 0.5, qPrintable(fill().second));

    // Once the notice has gone, the room it took at the top is the route's
    // again: a read-back the map still shows as fitted is fitted anew into
    // the larger room (the view that fits it there, as large as it fits)
    // and stays clear of every panel. (A notice no taller than the room kept
    // for one, or an open map too low for more, leaves the room as it was.)
    VntTestApp::mainWindow()->setProperty("indicatorMessage", QString());
    QTRY_VERIFY_WITH_TIMEOUT(!notice->isVisible(), kVntWaitMs);
    const QRectF grownRoom = page->mapRectToScene(page->property("routeArea").toRectF());
    if (grownRoom.top() < fittedRoom.top() - 0.5) {
        fittedRoom = grownRoom;
        QList<QGeoCoordinate> route{ mission->takeoffCoordinate() };
        for (const WaypointItem* waypoint : mission->waypointItems()) {
            route << waypoint->coord();
        }
        QObject* flyMap = MorvikMissionController::flightViewMap();
        QVERIFY(flyMap);
        const MorvikRouteView::View expected = MorvikRouteView::fit(
            route, QSizeF(flyMap->property("width").toDouble(), flyMap->property("height").toDouble()),
            flyMap->property("openArea").toRectF(), {}, flyMap->property("routeMargin").toDouble());
        QVERIFY2(std::abs(_mapZoom() - expected.zoom) < 0.01,
                 qPrintable(QStringLiteral("after the notice the map is at zoom %1, the route fits the larger room at %2")
                                .arg(_mapZoom()).arg(expected.zoom)));
        QTRY_VERIFY_WITH_TIMEOUT(markersPlaced(), kVntWaitMs);
        QVERIFY2(clearOfPanels(QStringLiteral("after the notice: ")).isEmpty(),
                 qPrintable(clearOfPanels(QStringLiteral("after the notice: "))));
        QVERIFY2(fill().first > 0.5, qPrintable(QStringLiteral("after the notice: ") + fill().second));
    }

    // "Edit" lays the editor's panel at the right over the map: the route
    // moves into the map the panels leave open then. Looked at once the
    // page has settled (it keeps the route there for a second as its
    // panels settle): a route left under the panel fails at once.
    auto* routeView = VntTestApp::mainWindow()->findChild<QObject*>(QStringLiteral("newRouteView"));
    QVERIFY(routeView);
    vntApp()->toolbox()->morvikMissionController()->beginMissionEdit();
    QTRY_VERIFY_WITH_TIMEOUT(page->property("editing").toBool(), kVntWaitMs);
    QQuickItem* panel = find("missionSettingPanel");
    QVERIFY(panel);
    QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible() && panel->width() > 0, kVntWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(routeView->property("points").toList().isEmpty(), kVntWaitMs);
    QVERIFY2(clearOfPanels(QStringLiteral("editing: ")).isEmpty(), qPrintable(clearOfPanels(QStringLiteral("editing: "))));

    // "Exit": the editor's panels go, the terrain chart comes back (with a
    // vehicle) in the bottom middle; the route lies clear of it.
    QQuickItem* exitButton = find("missionExitButton");
    QVERIFY(exitButton);
    QVERIFY(QMetaObject::invokeMethod(exitButton, "clicked"));
    QTRY_VERIFY_WITH_TIMEOUT(!page->property("editing").toBool(), kVntWaitMs);
    QCOMPARE(chart->isVisible(), withVehicle);
    QTRY_VERIFY_WITH_TIMEOUT(routeView->property("points").toList().isEmpty(), kVntWaitMs);
    QVERIFY2(clearOfPanels(QStringLiteral("after Exit: ")).isEmpty(), qPrintable(clearOfPanels(QStringLiteral("after Exit: "))));
    VntTestApp::mainWindow()->setProperty("indicatorMessage", QString());
}

VNT_TEST_APP_MAIN(MorvikMapLocateTest)
#include "MorvikMapLocateTest.moc"
