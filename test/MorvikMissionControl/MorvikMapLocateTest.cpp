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
#include "MorvikWaypointMission.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "VntApplication.h"
#include "VntFlyViewMap.h"
#include "VntTestApp.h"
#include "VntToolbox.h"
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
    for (const QSize& window : { QSize(1024, 600), QSize(1920, 1080) }) {
        const QByteArray size = QByteArray::number(window.width()) + "x" + QByteArray::number(window.height()) + ": ";
        QTest::newRow(size + "takeoff at 0/0: from the first waypoint") << window << QGeoCoordinate(0, 0) << small << false;
        QTest::newRow(size + "route of 1 km") << window << QGeoCoordinate(47.3, 8.5) << small << false;
        QTest::newRow(size + "route of 250 m") << window << QGeoCoordinate(47.3, 8.5) << tiny << false;
        QTest::newRow(size + "route of 40 km") << window << QGeoCoordinate(47.3, 8.5) << large << false;
        QTest::newRow(size + "takeoff 30 km away from the route") << window << QGeoCoordinate(47.0, 8.2) << small << false;
        QTest::newRow(size + "route of 1 km, a vehicle connected") << window << QGeoCoordinate(47.3, 8.5) << small << true;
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
    QObject* toggle = VntTestApp::mainWindow()->findChild<QObject*>(QStringLiteral("missionListToggle"));
    auto* list = VntTestApp::mainWindow()->findChild<QQuickItem*>(QStringLiteral("missionList"));
    auto* strip = VntTestApp::mainWindow()->findChild<QQuickItem*>(QStringLiteral("topStrip"));
    QVERIFY(toggle && list && strip);
    toggle->setProperty("checked", true);
    QObject* map = _map();
    QTRY_VERIFY_WITH_TIMEOUT(map->property("width").toInt() == window.width() && list->isVisible() && list->width() > 0,
                             kVntWaitMs);

    QList<MissionItem*> items{ new MissionItem(0, 22, 3, 40, 0, 10, 0, takeoff.latitude(), takeoff.longitude(), 10, true,
                                               false, this) };
    QList<QGeoCoordinate> route;
    for (const QPointF& offset : offsets) {
        route << QGeoCoordinate(47.3 + offset.x(), 8.5 + offset.y(), 40);
        items << new MissionItem(items.count(), 16, 3, 0, 0, 0, 0, route.last().latitude(), route.last().longitude(), 40,
                                 true, false, this);
    }
    vntApp()->toolbox()->morvikMissionController()->createMissionFromVehicle(items);
    auto* mission = qobject_cast<MorvikWaypointMission*>(vntApp()->toolbox()->morvikMissionController()->currentMission());
    QVERIFY(mission);
    route.prepend(mission->takeoffCoordinate());
    QVERIFY(_mapZoom() > 5);

    // The open map, in the map's pixels: right of the mission list, below
    // the top strip, left of the panels at the right, above the map's notes
    // and the terrain chart.
    auto* mapItem = qobject_cast<QQuickItem*>(map);
    QVERIFY(mapItem);
    const QRectF listRect = mapItem->mapRectFromItem(list, QRectF(0, 0, list->width(), list->height()));
    const QRectF stripRect = mapItem->mapRectFromItem(strip, QRectF(0, 0, strip->width(), strip->height()));
    double right = mapItem->width();
    for (const char* name : { "instrumentPanel", "flyViewCameraPanels", "missionSettingPanel" }) {
        auto* panel = VntTestApp::mainWindow()->findChild<QQuickItem*>(QLatin1String(name));
        if (panel && panel->isVisible() && panel->width() > 0) {
            right = std::min(right, mapItem->mapFromItem(panel, QPointF(0, 0)).x());
        }
    }
    // The map's scale and its notes take the bottom.
    const double bottomNotes = MorvikMissionController::flightViewMap()->property("bottomLeftNotesHeight").toDouble();
    double openBottom = mapItem->height() - bottomNotes;
    // The terrain chart, shown with a vehicle, takes the bottom middle.
    auto* chart = VntTestApp::mainWindow()->findChild<QQuickItem*>(QStringLiteral("terrainChartWidget"));
    QCOMPARE(chart && chart->isVisible(), withVehicle);
    if (withVehicle) {
        QTRY_VERIFY_WITH_TIMEOUT(chart->height() > 0, kVntWaitMs);
        openBottom = std::min(openBottom, mapItem->mapFromItem(chart, QPointF(0, 0)).y());
    }
    const QRectF open(QPointF(listRect.right(), stripRect.bottom()), QPointF(right, openBottom));
    // With a vehicle, the terrain chart leaves a low band in a small window.
    QVERIFY2(open.width() > 200 && open.height() > (withVehicle ? 60 : 200),
             qPrintable(QStringLiteral("open map %1,%2 %3 x %4").arg(open.x()).arg(open.y()).arg(open.width()).arg(open.height())));

    // Empty when every point of the route is drawn in room as the map is
    // now, else the first that is not; extent takes what the points span.
    const auto drawnIn = [&](const QRectF& room, const QString& when, QRectF* extent) {
        double left = INFINITY, top = INFINITY, rightmost = -INFINITY, bottom = -INFINITY;
        for (const QGeoCoordinate& point : qAsConst(route)) {
            QPointF at(qQNaN(), qQNaN());
            QMetaObject::invokeMethod(map, "fromCoordinate", Q_RETURN_ARG(QPointF, at), Q_ARG(QGeoCoordinate, point),
                                      Q_ARG(bool, false));
            if (!std::isfinite(at.x()) || !std::isfinite(at.y()) || !room.contains(at)) {
                return QStringLiteral("%1%2, %3 drawn at %4, %5 outside the open map %6,%7 %8 x %9 (zoom %10)")
                    .arg(when).arg(point.latitude()).arg(point.longitude()).arg(at.x()).arg(at.y())
                    .arg(room.x()).arg(room.y()).arg(room.width()).arg(room.height()).arg(_mapZoom());
            }
            left = std::min(left, at.x());
            rightmost = std::max(rightmost, at.x());
            top = std::min(top, at.y());
            bottom = std::max(bottom, at.y());
        }
        if (extent) {
            *extent = QRectF(QPointF(left, top), QPointF(rightmost, bottom));
        }
        return QString();
    };

    // Every point of the route is drawn there as the map is now.
    QRectF extent;
    const QString outside = drawnIn(open, QString(), &extent);
    QVERIFY2(outside.isEmpty(), qPrintable(outside));
    // And large: across most of the open map's width or height (the
    // markers' room left free at its edges), whatever the route's size. The
    // low band above the terrain chart keeps a larger share for the markers
    // (and the vehicle's guided buttons take its left).
    const double fill = std::max(extent.width() / open.width(), extent.height() / open.height());
    QVERIFY2(fill > (withVehicle ? 0.35 : 0.5), qPrintable(QStringLiteral("the route takes %1 x %2 px of the open map's %3 x %4 (zoom %5)")
                                        .arg(extent.width()).arg(extent.height()).arg(open.width()).arg(open.height())
                                        .arg(_mapZoom())));

    // "Edit" lays the editor's panel at the right over the map: the route
    // moves into the map the panels leave open then. Looked at once the
    // page has settled (it keeps the route there for a second as its
    // panels settle): a route left under the panel fails at once.
    auto* page = VntTestApp::mainWindow()->findChild<QQuickItem*>(QStringLiteral("morvikViewMapping1"));
    auto* routeView = VntTestApp::mainWindow()->findChild<QObject*>(QStringLiteral("newRouteView"));
    QVERIFY(page && routeView);
    vntApp()->toolbox()->morvikMissionController()->beginMissionEdit();
    QTRY_VERIFY_WITH_TIMEOUT(page->property("editing").toBool(), kVntWaitMs);
    auto* panel = VntTestApp::mainWindow()->findChild<QQuickItem*>(QStringLiteral("missionSettingPanel"));
    QVERIFY(panel);
    QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible() && panel->width() > 0, kVntWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(routeView->property("points").toList().isEmpty(), kVntWaitMs);
    const QRectF editOpen = mapItem->mapRectFromItem(page, page->property("openMapArea").toRectF());
    const QString outsideWhileEditing = drawnIn(editOpen, QStringLiteral("editing: "), nullptr);
    QVERIFY2(outsideWhileEditing.isEmpty(), qPrintable(outsideWhileEditing));
    vntApp()->toolbox()->morvikMissionController()->saveMissionEdit();
}

VNT_TEST_APP_MAIN(MorvikMapLocateTest)
#include "MorvikMapLocateTest.moc"
