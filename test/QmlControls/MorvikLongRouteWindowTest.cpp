// A vendor waypoint route of 10,000 waypoints in the fly view's mission
// pages, on the real station under the software renderer: while the route's
// ".mission" file loads and the route is shown, panned and zoomed (also with
// a second such route and a vehicle connected), the window's thread never
// stalls for seconds (kVntStallFaultMs) without a turn of its event loop or
// without a frame, and a menu opens on a click. What is drawn is right: the
// markers of the waypoints in view, each where its waypoint lies, and no
// others; the route drawn through the view; a click on a marker in view
// selects its waypoint, "Edit" keeps it selected and in the open map at the
// zoom chosen, and its handle moves it; the waypoints at the route's other
// end appear when the map moves there.
//
// Times are the window thread's own CPU time (WindowStallProbe): a machine
// busy with other programs stretches the wall time, which is reported too.
// The bounds here catch a fault only, on a busy machine too; how fast the
// window answers (a frame the user notices) is MorvikLongRouteBenchmark's.
// They are speed bounds: the sanitized build reports them (VntSpeedBound.h).

#include "../Vehicle/VehicleTestFixture.h"

#include "AppSettings.h"
#include "MorvikLongRoute.h"
#include "MorvikMissionController.h"
#include "MorvikWaypointMission.h"
#include "ParameterManager.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "SimulatedMissionServer.h"
#include "SimulatedParameterServer.h"
#include "SitlStation.h"
#include "VntApplication.h"
#include "VntPixelChecks.h"
#include "VntFlyViewMap.h"
#include "VntQmlTestHelpers.h"
#include "VntSpeedBound.h"
#include "VntStallMeter.h"
#include "VntTestApp.h"
#include "VntToolbox.h"
#include "WaypointItem.h"
#include "WindowStallProbe.h"
#include "../common/VntPeerSkip.h"

#include <QDir>
#include <QGeoCoordinate>
#include <QGuiApplication>
#include <QImage>
#include <QJSValue>
#include <QMap>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>

namespace {

constexpr int    kWaypoints   = 10000;
// Waypoints this far apart get a marker each at kCloseZoom.
constexpr double kSpacing     = 40;
constexpr double kCloseZoom   = 18;

const QGeoCoordinate kOriginA(47.3977, 8.5456);
const QGeoCoordinate kOriginB(47.4600, 8.6200);

// The route's colour on the map (MorvikWaypointVisuals).
const QColor kRouteColour(0x1c, 0xa2, 0xfb);

bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 40 && std::abs(a.green() - b.green()) <= 40 && std::abs(a.blue() - b.blue()) <= 40;
}

} // namespace

class MorvikLongRouteWindowTest : public QObject
{
    Q_OBJECT

private:
    QQuickWindow*            _window     = nullptr;
    MorvikMissionController* _controller = nullptr;
    QTemporaryDir            _folder;
    QString                  _fileA;
    QString                  _fileB;

    QObject* _item(const QString& name) const { return VntQmlTest::findItem(_window->contentItem(), name); }

    // The Qt Location map of the fly view (replaced when its provider
    // changes: asked each time).
    QQuickItem* _qtMap() const { return VntFlyViewMap::qtMap(_window->contentItem()); }

    bool _layerComplete() const { return MorvikLongRouteView::layerComplete(_window); }

    // The loaded route of file, or null.
    MorvikWaypointMission* _route(const QString& file) const
    {
        for (int i = 0; i < _controller->missions()->count(); i++) {
            auto* mission = qobject_cast<MorvikWaypointMission*>(_controller->missions()->get(i));
            if (mission && mission->missionFilePath() == file && mission->waypointCount() == kWaypoints) {
                return mission;
            }
        }
        return nullptr;
    }

    void _show(MorvikWaypointMission* mission)
    {
        _controller->setCurrentMissionIndex(_controller->missions()->indexOf(mission));
    }

    // Centres the map on coordinate at zoom and waits until the layer made
    // the markers the view asks for.
    bool _look(const QGeoCoordinate& coordinate, double zoom) { return MorvikLongRouteView::look(_window, coordinate, zoom); }

    QPointF _scenePoint(const QGeoCoordinate& coordinate) const { return VntFlyViewMap::scenePoint(_qtMap(), coordinate); }

    QRectF _mapRect() const
    {
        QQuickItem* map = _qtMap();
        return map ? map->mapRectToScene(QRectF(0, 0, map->width(), map->height())) : QRectF();
    }

    // The waypoint markers on the map: index -> the centre of the marker.
    QMap<int, QPointF> _markers() const
    {
        QMap<int, QPointF> shown;
        QQuickItem* map = _qtMap();
        if (!map) {
            return shown;
        }
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            const QString name = item->objectName();
            if (name.startsWith(QLatin1String("waypointMarker_")) && item->isVisible()) {
                shown.insert(name.mid(15).toInt(), item->mapToScene(QPointF(item->width() / 2, item->height() / 2)));
            }
            for (QQuickItem* child : item->childItems()) {
                walk(child);
            }
        };
        walk(map);
        return shown;
    }

    // The map as drawn with its map items, without the panels laid over it.
    QImage _grabMap() const
    {
        QQuickItem* map = _qtMap();
        return map ? VntPixelChecks::grabItem(map) : QImage();
    }

    // Whether the map's image shows colour at (or within a pixel of) a scene point.
    bool _drawnAt(const QImage& image, const QPointF& scene, const QColor& colour) const
    {
        QQuickItem* map = _qtMap();
        if (!map) {
            return false;
        }
        const QPointF local = map->mapFromScene(scene);
        const double ratio = image.width() / map->width();
        for (int dx = -1; dx <= 1; dx++) {
            for (int dy = -1; dy <= 1; dy++) {
                const QPoint p = (local * ratio).toPoint() + QPoint(dx, dy);
                if (image.rect().contains(p) && near(image.pixelColor(p), colour)) {
                    return true;
                }
            }
        }
        return false;
    }

    // Under an X server, the window as a screenshot for review (test artefacts).
    void _saveScreenshot(const QString& fileName)
    {
        QVERIFY(VntQmlTest::saveScreenshot(_window, fileName, 0));
    }

    // Shows the routes of files in turn, overview and close up, panned,
    // while probe measures; then opens a menu. Reports what it measured as label.
    void _showRoutesAndOpenMenu(const QStringList& files, const QString& label, const QString& screenshotPrefix)
    {
        WindowStallProbe probe(_window);
        probe.start();
        for (const QString& file : files) {
            MorvikWaypointMission* route = _route(file);
            QVERIFY(route);
            _show(route);
            const QGeoCoordinate middle = route->waypointAt(kWaypoints / 2)->coord();
            QVERIFY(_look(middle, 14));
            QVERIFY(_look(middle.atDistanceAndAzimuth(700, 135), 17));
        }
        QTest::qWait(300);
        probe.stop();
        const QString measured = probe.describe();
        qInfo().noquote() << label << measured;
        _verifyNoStall(probe);
        if (QTest::currentTestFailed()) {
            return;
        }
        _saveScreenshot(screenshotPrefix + QStringLiteral("-close.png"));
        QVERIFY(_look(_route(files.last())->waypointAt(kWaypoints / 2)->coord(), 14));
        _saveScreenshot(screenshotPrefix + QStringLiteral("-overview.png"));
        _verifyMenuOpensAtOnce();
    }

    // The longest turn of the event loop and the longest gap between frames
    // the probe measured keep under kVntStallFaultMs of the thread's CPU.
    void _verifyNoStall(const WindowStallProbe& probe)
    {
        const QString measured = probe.describe();
        VNT_VERIFY_SPEED_BOUND(probe.longestTurnCpuMsecs(), kVntStallFaultMs,
                               QStringLiteral("longest turn of the event loop, ms of CPU (%1)").arg(measured));
        VNT_VERIFY_SPEED_BOUND(probe.longestFrameCpuMsecs(), kVntStallFaultMs,
                               QStringLiteral("longest between frames, ms of CPU (%1)").arg(measured));
    }

    // The map tools menu opens on a click, not seconds of the thread's CPU later.
    void _verifyMenuOpensAtOnce()
    {
        qint64 wall = 0;
        const double cpu = MorvikLongRouteView::openMenu(_window, &wall);
        QVERIFY2(cpu >= 0, "the map tools menu did not open on a click");
        VNT_VERIFY_SPEED_BOUND(cpu, kVntStallFaultMs, QStringLiteral("menu opened after, ms of CPU (%1 ms wall)").arg(wall));
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        VntTestApp::captureConsole();
        VntQmlTest::startCollecting();
        VntTestApp::startUserInterface();
        _window = qobject_cast<QQuickWindow*>(VntTestApp::mainWindow());
        QVERIFY(_window);
        _controller = vntApp()->toolbox()->morvikMissionController();
        QVERIFY(_controller);
        QVERIFY(_folder.isValid());
        QVERIFY(QDir().mkpath(QDir(_folder.path()).filePath(QStringLiteral("Missions"))));
        vntApp()->toolbox()->settingsManager()->appSettings()->savePath()->setRawValue(_folder.path());

        _fileA = QDir(_folder.path()).filePath(QStringLiteral("LongA.mission"));
        _fileB = QDir(_folder.path()).filePath(QStringLiteral("LongB.mission"));
        QVERIFY(MorvikLongRoute::write(_fileA, QStringLiteral("LongA"), kOriginA, kWaypoints, kSpacing));
        QVERIFY(MorvikLongRoute::write(_fileB, QStringLiteral("LongB"), kOriginB, kWaypoints, kSpacing));

        // The fly view replaces its map when the map provider turns out to
        // be unavailable (as here), a turn of the event loop after start.
        QVERIFY(QTest::qWaitFor([this]() { return _qtMap() && _qtMap()->width() > 0 && _qtMap()->property("error").toInt() == 0; },
                                kVntWaitMs));
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
    }

    void cleanupTestCase()
    {
        if (_controller && _controller->missionStatus() != MorvikMissionController::Saved) {
            _controller->saveMissionEdit();
        }
        while (_controller && _controller->missions()->count() > 0) {
            _controller->deleteMisson(0);
        }
        QTest::qWait(200);
        vntApp()->toolbox()->settingsManager()->appSettings()->savePath()->setRawValue(QString());
        const QStringList warnings = VntQmlTest::qmlWarnings();
        VntQmlTest::stopCollecting();
        VntTestApp::releaseConsole();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    // The file loads and the route is shown, panned and zoomed: the
    // window keeps answering and drawing, and a menu opens at once.
    void loadKeepsWindowAnswering()
    {
        WindowStallProbe probe(_window);
        probe.start();
        _controller->loadFromMissionFile(_fileA);
        QVERIFY(QTest::qWaitFor([&]() { return _route(_fileA) != nullptr; }, 120000));
        QVERIFY(QTest::qWaitFor([&]() { return _layerComplete(); }, kVntWaitMs));
        MorvikWaypointMission* route = _route(_fileA);
        QVERIFY(route);
        const QGeoCoordinate middle = route->waypointAt(kWaypoints / 2)->coord();
        for (double zoom : { 15.0, 16.0, 17.0, kCloseZoom, 14.0 }) {
            QVERIFY(_look(middle.atDistanceAndAzimuth(300 * (zoom - 14), 45), zoom));
        }
        QTest::qWait(300);
        probe.stop();
        const QString measured = probe.describe();
        qInfo().noquote() << "Load and show of" << kWaypoints << "waypoints:" << measured;
        QVERIFY2(probe.frames() > 0, qPrintable(measured));
        _verifyNoStall(probe);
        if (QTest::currentTestFailed()) {
            return;
        }

        // The whole route in view, a marker per cell of it.
        _verifyMenuOpensAtOnce();
    }

    // Close up, every waypoint in view has its marker, drawn where the
    // waypoint lies, no marker lies outside the view, and the route runs
    // through the view.
    void markersInViewAtTheirPlaces()
    {
        MorvikWaypointMission* route = _route(_fileA);
        QVERIFY(route);
        _show(route);
        const QGeoCoordinate middle = route->waypointAt(kWaypoints / 2)->coord();
        QVERIFY(_look(middle, kCloseZoom));

        const QMap<int, QPointF> markers = _markers();
        const QRectF view = _mapRect();
        QVERIFY2(markers.count() > 10 && markers.count() < kWaypoints / 10, qPrintable(QString::number(markers.count())));
        int inView = 0;
        for (int i = 0; i < kWaypoints; i++) {
            const QPointF at = _scenePoint(route->waypointAt(i)->coord());
            if (view.adjusted(3, 3, -3, -3).contains(at)) {
                inView++;
                QVERIFY2(markers.contains(i), qPrintable(QStringLiteral("waypoint %1 at %2,%3 has no marker").arg(i).arg(at.x()).arg(at.y())));
                const QPointF drawn = markers.value(i);
                QVERIFY2(std::hypot(drawn.x() - at.x(), drawn.y() - at.y()) < 2,
                         qPrintable(QStringLiteral("waypoint %1 drawn at %2,%3, lies at %4,%5").arg(i).arg(drawn.x()).arg(drawn.y())
                                        .arg(at.x()).arg(at.y())));
            }
        }
        QVERIFY(inView > 10);
        for (auto it = markers.cbegin(); it != markers.cend(); ++it) {
            QVERIFY2(view.adjusted(-30, -30, 30, 30).contains(it.value()),
                     qPrintable(QStringLiteral("marker %1 at %2,%3 outside the view").arg(it.key()).arg(it->x()).arg(it->y())));
        }

        // The route between neighbours in view, and nothing between rows
        // where the route does not run.
        QTest::qWait(100);
        const QImage image = _grabMap();
        QVERIFY(!image.isNull());
        const int side = MorvikLongRoute::side(kWaypoints);
        int legs = 0;
        for (auto it = markers.cbegin(); it != markers.cend(); ++it) {
            const int i = it.key();
            if (i + 1 >= kWaypoints || (i + 1) % side == 0 || !markers.contains(i + 1)) {
                continue;
            }
            const QPointF from = _scenePoint(route->waypointAt(i)->coord());
            const QPointF to = _scenePoint(route->waypointAt(i + 1)->coord());
            QVERIFY2(_drawnAt(image, (from + to) / 2, kRouteColour),
                     qPrintable(QStringLiteral("no route between waypoints %1 and %2").arg(i).arg(i + 1)));
            legs++;
            // Half way to the next row, beside this leg's middle.
            const int row = i / side;
            const int along = row % 2 == 0 ? i % side : side - 1 - i % side;
            const int north = (row + 1) * side + ((row + 1) % 2 == 0 ? along : side - 1 - along);
            if (north < kWaypoints) {
                const QPointF across = (from + to) / 2 + (_scenePoint(route->waypointAt(north)->coord()) - from) / 2;
                if (view.contains(across)) {
                    QVERIFY2(!_drawnAt(image, across, kRouteColour),
                             qPrintable(QStringLiteral("route drawn at %1,%2 between rows").arg(across.x()).arg(across.y())));
                }
            }
        }
        QVERIFY2(legs > 5, qPrintable(QString::number(legs)));
    }

    // A click on a marker in view selects its waypoint. "Edit" keeps it
    // selected and, at the zoom chosen, in the open map beside the panels
    // (not the whole route zoomed out into that room, where the waypoint
    // gave up its marker and handle to a neighbour); its handle, drawn
    // with its number, moves it and its marker follows. Looked at once the
    // map, its window of markers and the handles have settled, as a slow
    // machine first shows them, at both window sizes.
    void selectAndMoveInView_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1024x600") << QSize(1024, 600);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
    }

    void selectAndMoveInView()
    {
        QFETCH(QSize, size);
        const QSize sizeBefore = _window->size();
        const auto restoreSize = qScopeGuard([this, sizeBefore]() {
            if (_controller->missionStatus() != MorvikMissionController::Saved) {
                _controller->saveMissionEdit();
            }
            _window->resize(sizeBefore);
        });
        _window->resize(size);
        QTRY_COMPARE_WITH_TIMEOUT(_window->contentItem()->size(), QSizeF(size), kVntWaitMs);
        MorvikWaypointMission* route = _route(_fileA);
        QVERIFY(route);
        _show(route);
        const int chosen = kWaypoints / 2 + 3;
        const QGeoCoordinate place = route->waypointAt(chosen)->coord();
        QVERIFY(_look(place, kCloseZoom));
        auto* marker = qobject_cast<QQuickItem*>(_item(QStringLiteral("waypointMarker_%1").arg(chosen)));
        QVERIFY(marker);
        auto* label = qobject_cast<QQuickItem*>(marker->property("sourceItem").value<QObject*>());
        QVERIFY(label);
        // Its four-digit number is drawn whole inside the marker.
        auto* number = qobject_cast<QQuickItem*>(VntQmlTest::findItem(label, QStringLiteral("waypointNumber")));
        QVERIFY(number);
        QCOMPARE(number->property("text").toString(), QString::number(chosen + 1));
        const QRectF numberBox = number->mapRectToItem(label, QRectF(0, 0, number->property("contentWidth").toReal(),
                                                                      number->property("contentHeight").toReal()));
        // Every corner of the number's box inside the marker's rounded outline.
        const qreal radius = label->property("radius").toReal();
        const auto inside = [&](const QPointF& p) {
            const qreal dx = qMax(0.0, qMax(radius - p.x(), p.x() - (label->width() - radius)));
            const qreal dy = qMax(0.0, qMax(radius - p.y(), p.y() - (label->height() - radius)));
            return dx * dx + dy * dy <= radius * radius;
        };
        for (const QPointF& corner : { numberBox.topLeft(), numberBox.topRight(), numberBox.bottomLeft(), numberBox.bottomRight() }) {
            QVERIFY2(inside(corner), qPrintable(QStringLiteral("number %1,%2 %3x%4 out of a marker %5x%6").arg(numberBox.x()).arg(numberBox.y())
                                                    .arg(numberBox.width()).arg(numberBox.height()).arg(label->width()).arg(label->height())));
        }
        QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, label->mapToScene(QPointF(label->width() / 2, label->height() / 2)).toPoint());
        QTRY_COMPARE_WITH_TIMEOUT(route->selectedWayPointIndex(), chosen, kVntWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(label->property("selected").toBool(), kVntWaitMs);

        WindowStallProbe probe(_window);
        probe.start();
        _controller->beginMissionEdit();
        QCOMPARE(route->selectedWayPointIndex(), chosen);
        // Settled: the map kept in place for the panels (a second), the
        // markers picked for the view, the handles made in idle time.
        QObject* routeView = _item(QStringLiteral("newRouteView"));
        QVERIFY(routeView);
        QVERIFY(QTest::qWaitFor([&]() { return routeView->property("points").toList().isEmpty() && _layerComplete(); }, kVntWaitMs));
        QCOMPARE(_qtMap()->property("zoomLevel").toDouble(), kCloseZoom);
        auto* page = qobject_cast<QQuickItem*>(_item(QStringLiteral("morvikViewMapping1")));
        QVERIFY(page);
        const QRectF open = page->mapRectToScene(page->property("openMapArea").toRectF());
        const QPointF placed = _scenePoint(place);
        QVERIFY2(open.contains(placed), qPrintable(QStringLiteral("waypoint %1 at %2,%3, the open map %4,%5 %6x%7").arg(chosen + 1)
                                                       .arg(placed.x()).arg(placed.y()).arg(open.x()).arg(open.y())
                                                       .arg(open.width()).arg(open.height())));
        QObject* handle = nullptr;
        QVERIFY2(QTest::qWaitFor([&]() { return (handle = _item(QStringLiteral("waypointHandle_%1").arg(chosen))) != nullptr; }, kVntWaitMs),
                 qPrintable(QStringLiteral("no handle; markers of %1 waypoints").arg(_markers().count())));
        QVERIFY(_item(QStringLiteral("waypointHandle_%1Marker").arg(chosen + 1)));
        // The handle laid over the marker, drawn at its waypoint, shows the
        // four-digit number whole.
        QObject* handleMarker = _item(QStringLiteral("waypointHandle_%1Marker").arg(chosen));
        QVERIFY(handleMarker);
        auto* plate = qobject_cast<QQuickItem*>(handleMarker->property("sourceItem").value<QObject*>());
        auto* handleNumber = qobject_cast<QQuickItem*>(_item(QStringLiteral("waypointHandle_%1Label").arg(chosen)));
        QVERIFY(plate && plate->isVisible() && handleNumber && handleNumber->isVisible());
        const QPointF plateAt = plate->mapToScene(QPointF(plate->width() / 2, plate->height() / 2));
        QVERIFY2(std::hypot(plateAt.x() - placed.x(), plateAt.y() - placed.y()) < 2,
                 qPrintable(QStringLiteral("handle at %1,%2, its waypoint at %3,%4").arg(plateAt.x()).arg(plateAt.y())
                                .arg(placed.x()).arg(placed.y())));
        QCOMPARE(handleNumber->property("text").toString(), QString::number(chosen + 1));
        const QRectF handleText = handleNumber->mapRectToItem(plate, QRectF(0, 0, handleNumber->property("contentWidth").toReal(),
                                                                             handleNumber->property("contentHeight").toReal()));
        QVERIFY2(QRectF(0, 0, plate->width(), plate->height()).contains(handleText),
                 qPrintable(QStringLiteral("number %1,%2 %3x%4 out of a handle %5x%6").arg(handleText.x()).arg(handleText.y())
                                .arg(handleText.width()).arg(handleText.height()).arg(plate->width()).arg(plate->height())));
        const QGeoCoordinate target = place.atDistanceAndAzimuth(12, 45);
        QVERIFY(handle->setProperty("itemCoordinate", QVariant::fromValue(target)));
        QTRY_VERIFY_WITH_TIMEOUT(route->waypointAt(chosen)->coord().distanceTo(target) < 0.1, kVntWaitMs);
        QVERIFY(QTest::qWaitFor([&]() {
            const QMap<int, QPointF> markers = _markers();
            const QPointF at = _scenePoint(target);
            return markers.contains(chosen) && std::hypot(markers.value(chosen).x() - at.x(), markers.value(chosen).y() - at.y()) < 2;
        }, kVntWaitMs));
        QTest::qWait(300);
        probe.stop();
        VNT_VERIFY_SPEED_BOUND(probe.longestTurnCpuMsecs(), kVntStallFaultMs,
                               QStringLiteral("longest turn of the event loop, ms of CPU (%1):").arg(probe.describe()));
        _controller->saveMissionEdit();
        QTRY_VERIFY_WITH_TIMEOUT(!_item(QStringLiteral("waypointHandle_%1").arg(chosen)), kVntWaitMs);
    }

    // The route's far end appears when the map moves there; the markers
    // of where it was go.
    void farWaypointsAppearWhenPanned()
    {
        MorvikWaypointMission* route = _route(_fileA);
        QVERIFY(route);
        _show(route);
        const int first = 0;
        const int last = kWaypoints - 1;
        QVERIFY(_look(route->waypointAt(first)->coord(), kCloseZoom));
        QVERIFY(_markers().contains(first));
        QVERIFY(!_markers().contains(last));
        QVERIFY(_look(route->waypointAt(last)->coord(), kCloseZoom));
        const QMap<int, QPointF> markers = _markers();
        QVERIFY(markers.contains(last));
        QVERIFY(!markers.contains(first));
        const QPointF at = _scenePoint(route->waypointAt(last)->coord());
        QVERIFY2(std::hypot(markers.value(last).x() - at.x(), markers.value(last).y() - at.y()) < 2,
                 qPrintable(QStringLiteral("%1,%2 against %3,%4").arg(markers.value(last).x()).arg(markers.value(last).y())
                                .arg(at.x()).arg(at.y())));
    }

    // A second route of the same length loaded and both shown in turn,
    // panned and zoomed, with a vehicle connected: the window keeps
    // answering and a menu opens at once.
    void secondRouteWithVehicle()
    {
        StationFixture station;
        const SharedLinkInterfacePtr link = station.connectUdpLink();
        std::unique_ptr<SimulatedVehicle> sim = link ? StationFixture::simulatedVehicle(link, 41) : nullptr;
        QVERIFY(sim);
        // The vehicle answers the parameter and mission downloads: the
        // station's message about a silent vehicle (once a slow run reaches
        // its time-out) would cover the window and take the clicks.
        // A list of no parameters is no answer.
        auto* parameters = new SimulatedParameterServer(sim.get());
        parameters->setFloat(QStringLiteral("SYSID_MYGCS"), 255.0f);
        new SimulatedMissionServer(sim.get());
        Vehicle* vehicle = station.hear(sim.get());
        QVERIFY(vehicle);
        QVERIFY(station.waitUntilActive(vehicle));

        WindowStallProbe probe(_window);
        probe.start();
        _controller->loadFromMissionFile(_fileB);
        QVERIFY(QTest::qWaitFor([&]() { return _route(_fileB) != nullptr; }, 120000));
        QVERIFY(QTest::qWaitFor([&]() { return _layerComplete(); }, kVntWaitMs));
        MorvikWaypointMission* routeA = _route(_fileA);
        MorvikWaypointMission* routeB = _route(_fileB);
        QVERIFY(routeA && routeB);
        for (MorvikWaypointMission* route : { routeA, routeB, routeA, routeB }) {
            _show(route);
            const QGeoCoordinate middle = route->waypointAt(kWaypoints / 2)->coord();
            QVERIFY(_look(middle, 14));
            QVERIFY(_look(middle.atDistanceAndAzimuth(500, 135), 16));
        }
        QTest::qWait(300);
        probe.stop();
        const QString measured = probe.describe();
        qInfo().noquote() << "Two routes of" << kWaypoints << "waypoints and a vehicle:" << measured;
        _verifyNoStall(probe);
        if (QTest::currentTestFailed()) {
            return;
        }

        // The shown route is the second one, drawn where it lies.
        QVERIFY(_look(routeB->waypointAt(0)->coord(), kCloseZoom));
        const QMap<int, QPointF> markers = _markers();
        QVERIFY(markers.contains(0));
        const QPointF at = _scenePoint(routeB->waypointAt(0)->coord());
        QVERIFY(std::hypot(markers.value(0).x() - at.x(), markers.value(0).y() - at.y()) < 2);

        QVERIFY(_look(routeB->waypointAt(kWaypoints / 2)->coord(), 14));
        _verifyMenuOpensAtOnce();
    }

    // The second route shown, panned and zoomed, the first loaded too, with
    // ArduPilot's copter simulator connected over a TCP link (skipped
    // without it). Not a change of the current route: with a vehicle that
    // reports its mission's current item, the station builds the new
    // current route's vehicle items at once (the following of its flight).
    void routesWithCopterSimulator()
    {
        const QString missing = VntSitlStation::copterMissing();
        if (!missing.isEmpty()) {
            VNT_SKIP_WITHOUT_PEER(qPrintable(missing));
        }
        QVERIFY(_route(_fileA) && _route(_fileB));
        SitlPeer peer;
        QVERIFY2(peer.start(), qPrintable(peer.error()));
        struct Disconnect {
            ~Disconnect() { VntSitlStation::disconnectAll(); }
        } disconnect;
        QPointer<Vehicle> vehicle;
        const QString failed = VntSitlStation::connect(peer.port(), QStringLiteral("copter"), vehicle);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QVERIFY(VntSitlStation::waitActive(vehicle));
        // Connected: its parameters read (what the station builds for a
        // vehicle's parameters is its own stall, measured elsewhere).
        QVERIFY(QTest::qWaitFor([&]() { return vehicle && vehicle->parameterManager()->parametersReady(); }, 120000));
        QTest::qWait(2000);
        _show(_route(_fileB));
        _showRoutesAndOpenMenu({ _fileB }, QStringLiteral("Two routes of %1 waypoints, ArduPilot's copter connected:").arg(kWaypoints),
                               QStringLiteral("long-route-copter"));
    }
};

VNT_TEST_APP_MAIN(MorvikLongRouteWindowTest)

#include "MorvikLongRouteWindowTest.moc"
