// Mouse clicks on the fly view's map while a route is edited with "Single
// click on map to add waypoint" ticked, made as a person makes them (at the
// item's place in the window): a click on a waypoint marker selects it, a
// click on any control over the map (zoom buttons, the map tools, the
// panels, the terrain chart) does what the control does and adds nothing,
// a click on anything else drawn over the map (the vehicle and its labels,
// the scale bar, the map's and the window's notices, the labels of
// waypoints and place marks, the route's line) adds nothing either, a click
// on open map adds exactly one waypoint where it was made, and a drag still
// pans. Route points picked on the map all reach it (the prompt lies off
// the map), and a route made so is shown beside the editor it opens. While
// the route is edited each waypoint's number shows, uncovered, on the
// handle over its marker. With the terrain chart open the active vehicle
// and the selected waypoint are never drawn under it. A fence read back
// from its file (as after a restart) or downloaded from the vehicle is
// drawn once selected and listed with its date. While a go-to point is
// picked, the same holds: a click on a control does what the control does,
// a click on open map picks the point. Under an X server the scenes are
// kept as screenshots.

#include "../Vehicle/VehicleTestFixture.h"

#include "GeoFenceMission.h"
#include "MissionItem.h"
#include "MorvikGeoFenceMission.h"
#include "MorvikMapPolygon.h"
#include "MorvikMissionController.h"
#include "MorvikMissionFile.h"
#include "MorvikWaypointMission.h"
#include "QmlObjectListModel.h"
#include "VntApplication.h"
#include "VntFlyViewMap.h"
#include "VntPixelChecks.h"
#include "VntQmlTestHelpers.h"
#include "VntTestApp.h"
#include "VntToolbox.h"
#include "WaypointItem.h"
#include "mavlink_msg_global_position_int.h"

#include <QDir>
#include <QFile>
#include <QGeoCoordinate>
#include <QGuiApplication>
#include <QImage>
#include <QJSValue>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QGeoCoordinate kCenter(47.3977, 8.5456);
constexpr int kZoom = 16;

} // namespace

class MorvikMapClicksTest : public QObject
{
    Q_OBJECT

private:
    QQuickWindow*                   _window     = nullptr;
    MorvikMissionController*        _controller = nullptr;
    QPointer<MorvikWaypointMission> _route;
    QSize                           _windowSize;
    // Set when init() could not clear the page of what a row left on it:
    // the rows after it fail at once with this, not each after a wait.
    QString                         _pageNotCleared;

    QObject* _item(const QString& name) const { return VntQmlTest::findItem(_window->contentItem(), name); }
    QQuickItem* _quickItem(const QString& name) const { return qobject_cast<QQuickItem*>(_item(name)); }

    QQuickItem* _waitItem(const QString& name) const
    {
        QQuickItem* found = nullptr;
        (void)QTest::qWaitFor([&]() { return (found = _quickItem(name)) != nullptr; }, kVntWaitMs);
        return found;
    }

    // The Qt Location map of the fly view (replaced when its provider
    // changes: asked each time).
    QQuickItem* _qtMap() const { return VntFlyViewMap::qtMap(_window->contentItem()); }

    QObject* _page() const { return _item(QStringLiteral("morvikViewMapping1")); }

    static QRectF _sceneRect(const QQuickItem* item) { return VntQmlTest::sceneRect(item); }

    static QString _describe(const QRectF& r) { return VntQmlTest::describe(r); }

    QPointF _scenePoint(const QGeoCoordinate& coordinate) const { return VntFlyViewMap::scenePoint(_qtMap(), coordinate); }

    QGeoCoordinate _coordinateAt(const QPointF& scenePoint) const { return VntFlyViewMap::coordinateAt(_qtMap(), scenePoint); }

    void _locate(const QGeoCoordinate& center, int zoom)
    {
        QObject* flightMap = _item(QStringLiteral("MorvikViewMapping1Map"));
        QVERIFY(flightMap);
        QVERIFY(QMetaObject::invokeMethod(flightMap, "locateTarget", Q_ARG(QVariant, QVariant::fromValue(center)),
                                          Q_ARG(QVariant, zoom)));
    }

    // Moves the map (not the item) so that coordinate is drawn at scenePoint.
    void _drawAt(const QGeoCoordinate& coordinate, const QPointF& scenePoint)
    {
        QQuickItem* map = _qtMap();
        QVERIFY(map);
        const QPointF shift = _scenePoint(coordinate) - scenePoint;
        const QPointF middle = map->mapToScene(QPointF(map->width() / 2, map->height() / 2));
        const QGeoCoordinate center = _coordinateAt(middle + shift);
        QVERIFY(center.isValid());
        QVERIFY(map->setProperty("center", QVariant::fromValue(center)));
        QTRY_VERIFY2_WITH_TIMEOUT(QLineF(_scenePoint(coordinate), scenePoint).length() < 2,
                                  qPrintable(QStringLiteral("%1,%2").arg(_scenePoint(coordinate).x()).arg(_scenePoint(coordinate).y())),
                                  kVntWaitMs);
    }

    // The names of the items a route of waypoints puts on the page (markers
    // and the edit's drag handles) that are there now.
    QStringList _waypointItems() const
    {
        QStringList names;
        VntQmlTest::visitItems(_window->contentItem(), [&names](QObject* object) {
            const QString name = object->objectName();
            if (name.startsWith(QLatin1String("waypointHandle_")) || name.startsWith(QLatin1String("waypointMarker_"))) {
                names << name;
            }
            return false;
        });
        return names;
    }

    // Every mission gone from the list (each row builds its own) and with it
    // everything drawn of it. Each wait is a plain one: a QTRY_ wait that
    // fails waits twice as long again to report whether a longer time-out
    // would have done.
    void _clearMissions()
    {
        if (_controller->missionStatus() != MorvikMissionController::Saved) {
            _controller->saveMissionEdit();
        }
        while (_controller->missions()->count() > 0) {
            const int before = _controller->missions()->count();
            _controller->deleteMisson(0);
            QVERIFY2(QTest::qWaitFor([&]() { return _controller->missions()->count() < before; }, kVntWaitMs),
                     "a mission stayed in the list");
        }
        QVERIFY2(QTest::qWaitFor([this]() { return !_route; }, kVntWaitMs), "the route of before was not deleted");
        // Drag handles and markers go a turn of the event loop after their
        // route; until then they would take the clicks meant for the next.
        QVERIFY2(QTest::qWaitFor([this]() { return _waypointItems().isEmpty(); }, kVntWaitMs),
                 qPrintable(QStringLiteral("still on the page: %1").arg(_waypointItems().join(QLatin1String(", ")))));
    }

    // A route of three waypoints west of the take-off point, clear of the
    // edit panel and the waypoint tools: current, not edited, nothing selected.
    void _buildRoute()
    {
        _route = new MorvikWaypointMission(QStringLiteral("Route"), _controller);
        _route->setTakeoffCoordinate(QGeoCoordinate(kCenter.latitude(), kCenter.longitude(), 100));
        for (int i = 1; i <= 3; i++) {
            _route->appendWaypoint(kCenter.atDistanceAndAzimuth(80 * i, 230 + 20 * i, 100));
        }
        _controller->missions()->insert(0, _route);
        _controller->setCurrentMissionIndex(0);
        _route->setSelectedWayPointIndex(-1);
    }

    QGeoCoordinate _waypoint(int index) const { return _route->wayPointsModel().at(index).value<QGeoCoordinate>(); }

    // The numbered marker of waypoint index as the map draws it now.
    QQuickItem* _waypointLabel(int index) const
    {
        QObject* marker = _item(QStringLiteral("waypointMarker_%1").arg(index));
        return marker ? qobject_cast<QQuickItem*>(marker->property("sourceItem").value<QObject*>()) : nullptr;
    }

    void _click(const QPointF& scenePoint)
    {
        QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, scenePoint.toPoint());
    }

    void _clickItem(QQuickItem* item)
    {
        QVERIFY(item);
        _click(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)));
    }

    // A point of open map: between the mission list's place and the edit
    // panel, below the top strip, away from the route.
    QPointF _openMap() const
    {
        const QRectF window(0, 0, _window->contentItem()->width(), _window->contentItem()->height());
        return QPointF(window.width() * 0.42, window.height() * 0.3);
    }

    void _closePopups()
    {
        for (const char* name : { "mapToolsMenu", "goToLocationPopup", "functionToolsPopup", "placeMarkEditor" }) {
            if (QObject* popup = _item(QString::fromLatin1(name))) {
                QMetaObject::invokeMethod(popup, "close");
            }
        }
        for (const char* name : { "mapToolsMenu", "goToLocationPopup", "functionToolsPopup", "placeMarkEditor" }) {
            if (QObject* popup = _item(QString::fromLatin1(name))) {
                QTRY_VERIFY_WITH_TIMEOUT(!popup->property("visible").toBool(), kVntWaitMs);
            }
        }
    }

    void _editRoute()
    {
        _controller->setCurrentMissionIndex(_controller->missions()->indexOf(_route));
        _controller->beginMissionEdit();
        QVERIFY(_waitItem(QStringLiteral("waypointSetting")));
        QQuickItem* tool = _quickItem(QStringLiteral("waypointMapTool"));
        QVERIFY(tool);
        QTRY_VERIFY_WITH_TIMEOUT(tool->isVisible(), kVntWaitMs);
        QVERIFY(tool->property("addByClick").toBool());
        // The route in the open left half of the map, clear of the panels.
        _drawAt(_route->takeoffCoordinate(), QPointF(_window->contentItem()->width() * 0.3, _window->contentItem()->height() * 0.5));
        // Each marker drawn where its waypoint lies.
        for (int i = 0; i < _route->waypointCount(); i++) {
            const auto offset = [this, i]() {
                QQuickItem* label = _waypointLabel(i);
                return label && label->isVisible()
                    ? QLineF(_sceneRect(label).center(), _scenePoint(_route->wayPointsModel().at(i).value<QGeoCoordinate>())).length()
                    : 1e9;
            };
            QTRY_VERIFY2_WITH_TIMEOUT(offset() < 2, qPrintable(QStringLiteral("marker %1 %2 px off").arg(i).arg(offset())), kVntWaitMs);
        }
    }

    // One click on open map adds exactly one waypoint, where it was made.
    void _checkOpenMapClickAddsOne()
    {
        const int before = _route->waypointCount();
        const QPointF at = _openMap();
        const QGeoCoordinate expected = _coordinateAt(at);
        _click(at);
        QCOMPARE(_route->waypointCount(), before + 1);
        const QGeoCoordinate added = qobject_cast<WaypointItem*>(_route->wayPoints()->get(before))->coord();
        QVERIFY2(added.distanceTo(expected) < 0.01, qPrintable(QStringLiteral("%1 m off").arg(added.distanceTo(expected))));
        QCOMPARE(added.altitude(), _route->flightAlt());
        _route->removeWaypoint(before);
        QCOMPARE(_route->waypointCount(), before);
    }

    void _saveScreenshot(const QString& fileName)
    {
        QVERIFY(VntQmlTest::saveScreenshot(_window, fileName));
    }

    // The window at size; a WindowSize puts it back to the tests' own.
    void _resize(const QSize& size)
    {
        _window->resize(size);
        QTRY_COMPARE_WITH_TIMEOUT(_window->contentItem()->size(), QSizeF(size), kVntWaitMs);
    }

    struct WindowSize {
        MorvikMapClicksTest* test;
        ~WindowSize()
        {
            test->_window->resize(1600, 900);
            // The tests after it measure the window at that size.
            (void)QTest::qWaitFor([this]() { return test->_window->contentItem()->size() == QSizeF(1600, 900); }, kVntWaitMs);
        }
    };

    // The map right of the mission list and below the top strip, down to
    // above the map's notes and zoom buttons, while no edit is open.
    QRectF _mapBesideList() const
    {
        QQuickItem* list = _quickItem(QStringLiteral("missionList"));
        QQuickItem* strip = _quickItem(QStringLiteral("topStrip"));
        if (!list || !strip) {
            return QRectF();
        }
        const QSizeF window = _window->contentItem()->size();
        return QRectF(QPointF(_sceneRect(list).right() + 4, _sceneRect(strip).bottom() + 4),
                      QPointF(window.width() * 0.98, window.height() * 0.7));
    }

    // Route points picked as the operator does: the mission list open, an
    // entry of its creation menu ("Mannual route" unless named), the map on
    // open land away from the route of before (its markers take the clicks
    // made on them).
    void _pickRoute(const QString& entryName = QStringLiteral("createManualRoute"))
    {
        _item(QStringLiteral("missionListToggle"))->setProperty("checked", true);
        QQuickItem* list = _waitItem(QStringLiteral("missionList"));
        QVERIFY(list);
        QTRY_VERIFY_WITH_TIMEOUT(list->isVisible(), kVntWaitMs);
        QObject* entry = _item(entryName);
        QVERIFY(entry);
        QVERIFY(QMetaObject::invokeMethod(entry, "triggered"));
        QVERIFY(!_page()->property("pickKind").toString().isEmpty());
        QQuickItem* prompt = _quickItem(QStringLiteral("pickPrompt"));
        QVERIFY(prompt);
        QTRY_VERIFY_WITH_TIMEOUT(prompt->isVisible(), kVntWaitMs);
        _locate(kCenter.atDistanceAndAzimuth(5000, 0), kZoom);
        // Nor a notice of a vehicle gone since over the map.
        _window->setProperty("indicatorMessage", QString());
        // The strip and the list settle around the prompt before a frame is drawn.
        QSignalSpy frames(_window, &QQuickWindow::frameSwapped);
        for (int frame = 0; frame < 2; frame++) {
            _window->update();
            if (!frames.wait(5000)) {
                break;
            }
        }
    }

    // Waits for the station's vehicle to be drawn at coordinate.
    QQuickItem* _vehicleIcon(ConnectedVehicle& connected)
    {
        QObject* item = _item(QStringLiteral("vehicleMapItem_%1").arg(connected.vehicle->id()));
        return item ? qobject_cast<QQuickItem*>(item->property("sourceItem").value<QObject*>()) : nullptr;
    }

    void _deliverPosition(ConnectedVehicle& connected, const QGeoCoordinate& coordinate)
    {
        mavlink_global_position_int_t position {};
        position.lat = static_cast<int32_t>(coordinate.latitude() * 1e7);
        position.lon = static_cast<int32_t>(coordinate.longitude() * 1e7);
        position.alt = 530000;
        position.relative_alt = 50000;
        QVERIFY(connected.deliver(MAVLINK_MSG_ID_GLOBAL_POSITION_INT, payloadOf(position)));
        QTRY_VERIFY_WITH_TIMEOUT(connected.vehicle->coordinate().distanceTo(coordinate) < 0.1, kVntWaitMs);
    }

    // Empty when the item is drawn where coordinate lies now (its middle)
    // and clear of the chart; else what is wrong.
    QString _clearOfChart(QQuickItem* item, const QGeoCoordinate& coordinate) const
    {
        QQuickItem* chart = _quickItem(QStringLiteral("terrainChartWidget"));
        if (!item || !chart) {
            return QStringLiteral("no item or no chart");
        }
        if (!item->isVisible() || !chart->isVisible()) {
            return QStringLiteral("item visible %1, chart visible %2").arg(item->isVisible()).arg(chart->isVisible());
        }
        const QPointF at = _scenePoint(coordinate);
        if (QLineF(_sceneRect(item).center(), at).length() > 2) {
            return QStringLiteral("item %1 not yet drawn at %2,%3").arg(_describe(_sceneRect(item))).arg(at.x()).arg(at.y());
        }
        const QRectF window(0, 0, _window->contentItem()->width(), _window->contentItem()->height());
        if (_sceneRect(item).intersects(_sceneRect(chart)) || !window.contains(_sceneRect(item))) {
            return QStringLiteral("item %1, chart %2, window %3").arg(_describe(_sceneRect(item)), _describe(_sceneRect(chart)),
                                                                    _describe(window));
        }
        return QString();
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
        _windowSize = _window->size();
        // A desktop-sized window: open map shows between the panels.
        _window->resize(1600, 900);
        _controller = vntApp()->toolbox()->morvikMissionController();
        QVERIFY(_controller);

        QVERIFY(_waitItem(QStringLiteral("morvikViewMapping1")));
        // The fly view replaces its map when the map provider turns out to
        // be unavailable (as here), a turn of the event loop after start.
        QTRY_VERIFY_WITH_TIMEOUT(_qtMap() && _qtMap()->width() > 0 && _qtMap()->property("error").toInt() == 0, kVntWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(_window->contentItem()->width(), 1600.0, kVntWaitMs);
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
    }

    void cleanupTestCase()
    {
        if (_controller && _pageNotCleared.isEmpty()) {
            _clearMissions();
        }
        if (_window) {
            _window->resize(_windowSize);
        }
        const QStringList warnings = VntQmlTest::qmlWarnings();
        VntQmlTest::stopCollecting();
        VntTestApp::releaseConsole();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    // Each test starts from a page it sets up itself, whatever the test
    // before left: no popup or notice open, no pick pending, the mission
    // list closed, every mission of before gone with its markers and
    // handles, then a route of its own current and not edited, its three
    // waypoints, nothing selected, the map on the route. A page that cannot
    // be cleared fails the tests after it at once.
    void init()
    {
        if (!_pageNotCleared.isEmpty()) {
            QFAIL(qPrintable(_pageNotCleared));
        }
        _closePopups();
        // A notice of before (a vehicle connected) would take the clicks
        // made where it lies.
        _window->setProperty("indicatorMessage", QString());
        QVERIFY(QMetaObject::invokeMethod(_page(), "cancelPick"));
        if (QObject* toggle = _item(QStringLiteral("missionListToggle"))) {
            toggle->setProperty("checked", false);
        }
        _clearMissions();
        if (QTest::currentTestFailed()) {
            _pageNotCleared = QStringLiteral("the page could not be cleared since %1(%2)")
                                  .arg(QString::fromLatin1(QTest::currentTestFunction()), QString::fromLatin1(QTest::currentDataTag()));
            return;
        }
        _buildRoute();
        _locate(kCenter, kZoom);
        for (int i = 0; i < 3; i++) {
            QTRY_VERIFY2_WITH_TIMEOUT(_waypointLabel(i), qPrintable(QStringLiteral("no marker of waypoint %1").arg(i + 1)), kVntWaitMs);
        }
    }

    void cleanup()
    {
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
    }

    // "Go to location" moves the map to a typed place, in decimal degrees or
    // degrees, minutes and seconds; a place it cannot go to stays typed,
    // the popup stays open and says why, and the map stays where it was.
    // Its fields show a whole coordinate.
    void goToLocationSaysWhy_data()
    {
        QTest::addColumn<QString>("latitude");
        QTest::addColumn<QString>("longitude");
        QTest::addColumn<QString>("problem");   // empty: the map goes there
        QTest::addColumn<double>("expectedLatitude");
        QTest::addColumn<double>("expectedLongitude");
        QTest::newRow("decimal degrees") << "-35.3632610" << "149.1652300" << "" << -35.363261 << 149.16523;
        QTest::newRow("degrees, minutes, seconds") << "47 30 0" << "-8 15 0" << "" << 47.5 << -8.25;
        QTest::newRow("latitude 180") << "180" << "8" << "Latitude must be between -90 and 90" << 0.0 << 0.0;
        QTest::newRow("just past the pole") << "90 0 0.00001" << "8" << "Latitude must be between -90 and 90" << 0.0 << 0.0;
        QTest::newRow("just past the antimeridian") << "47" << "180 0 0.00001" << "Longitude must be between -180 and 180"
                                                    << 0.0 << 0.0;
        QTest::newRow("no number") << "north" << "8" << "Latitude not understood: type degrees, minutes and seconds, or decimal degrees"
                                   << 0.0 << 0.0;
    }

    void goToLocationSaysWhy()
    {
        QFETCH(QString, latitude);
        QFETCH(QString, longitude);
        QFETCH(QString, problem);
        QFETCH(double, expectedLatitude);
        QFETCH(double, expectedLongitude);

        QObject* popup = _item(QStringLiteral("goToLocationPopup"));
        QVERIFY(popup);
        QVERIFY(QMetaObject::invokeMethod(popup, "open"));
        QTRY_VERIFY_WITH_TIMEOUT(popup->property("opened").toBool(), kVntWaitMs);
        QQuickItem* latField = _waitItem(QStringLiteral("goToLat"));
        QQuickItem* lonField = _waitItem(QStringLiteral("goToLon"));
        QVERIFY(latField && lonField);
        // Room for a whole coordinate in either form.
        for (const QString& text : { QStringLiteral("-35.36326100"), QStringLiteral("-149 09 52.4599") }) {
            latField->setProperty("text", text);
            const qreal room = latField->width() - latField->property("leftPadding").toReal() - latField->property("rightPadding").toReal();
            QVERIFY2(latField->property("contentWidth").toReal() <= room,
                     qPrintable(QStringLiteral("\"%1\" is %2 px wide in %3 px").arg(text).arg(latField->property("contentWidth").toReal()).arg(room)));
        }
        latField->setProperty("text", latitude);
        lonField->setProperty("text", longitude);

        const QGeoCoordinate before = _qtMap()->property("center").value<QGeoCoordinate>();
        _clickItem(_quickItem(QStringLiteral("goToApply")));
        if (problem.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(!popup->property("opened").toBool(), kVntWaitMs);
            QTRY_VERIFY_WITH_TIMEOUT(_qtMap()->property("center").value<QGeoCoordinate>().distanceTo(
                                         QGeoCoordinate(expectedLatitude, expectedLongitude)) < 1,
                                     kVntWaitMs);
            return;
        }
        QQuickItem* said = _quickItem(QStringLiteral("goToProblem"));
        QVERIFY(said);
        QTRY_COMPARE_WITH_TIMEOUT(said->property("text").toString(), problem, kVntWaitMs);
        QVERIFY(said->isVisible() && said->width() > 0 && said->height() > 0);
        QVERIFY(popup->property("opened").toBool());
        QCOMPARE(latField->property("text").toString(), latitude);
        QCOMPARE(_qtMap()->property("center").value<QGeoCoordinate>(), before);
        // Typing again clears the reason.
        latField->setProperty("text", QStringLiteral("46.5"));
        QTRY_VERIFY_WITH_TIMEOUT(!said->isVisible(), kVntWaitMs);
        _closePopups();
    }

    // A click on a waypoint's marker selects that waypoint and adds none.
    void markerClickSelects_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < 3; i++) {
            QTest::addRow("waypoint %d", i + 1) << i;
        }
    }

    void markerClickSelects()
    {
        QFETCH(int, index);
        _editRoute();
        _route->setSelectedWayPointIndex((index + 1) % 3);
        QTRY_COMPARE_WITH_TIMEOUT(_route->selectedWayPointIndex(), (index + 1) % 3, kVntWaitMs);

        _clickItem(_waypointLabel(index));
        QCOMPARE(_route->waypointCount(), 3);
        QCOMPARE(_route->selectedWayPointIndex(), index);
        _checkOpenMapClickAddsOne();
    }

    // A click on a control laid over the map does what the control does
    // and adds no waypoint; the click on open map after it adds exactly one
    // (so the control's click was handled before it, and added nothing).
    void controlClickAddsNothing_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("menuItem");  // clicked in the menu the control opens
        QTest::newRow("zoom in")                 << "mapZoomIn"          << "";
        QTest::newRow("zoom out")                << "mapZoomOut"         << "";
        QTest::newRow("missions button")         << "missionListToggle"  << "";
        QTest::newRow("mission list")            << "missionList"        << "";
        QTest::newRow("map tools button")        << "mapToolsButton"     << "";
        QTest::newRow("map tools: go to")        << "mapToolsButton"     << "toolGoToLocation";
        QTest::newRow("map tools: functions")    << "mapToolsButton"     << "toolFunctionTools";
        QTest::newRow("map tools: to vehicle (disabled)") << "mapToolsButton" << "toolMoveToVehicle";
        QTest::newRow("map rotate field")        << "mapRotateField"     << "";
        QTest::newRow("terrain query line")      << "terrainQueryText"   << "";
        QTest::newRow("button setting (disabled)") << "motorSettingButton" << "";
        QTest::newRow("all vehicles box")        << "motorAllVehicles"   << "";
        QTest::newRow("waypoint tools")          << "waypointMapTool"    << "";
        QTest::newRow("adjust (disabled)")       << "waypointToolAdjust" << "";
        QTest::newRow("edit panel")              << "missionSettingPanel" << "";
    }

    void controlClickAddsNothing()
    {
        QFETCH(QString, control);
        QFETCH(QString, menuItem);
        _editRoute();
        if (control == QLatin1String("missionList")) {
            _item(QStringLiteral("missionListToggle"))->setProperty("checked", true);
        }
        QQuickItem* item = _waitItem(control);
        QVERIFY2(item, qPrintable(control));
        QTRY_VERIFY2_WITH_TIMEOUT(item->isVisible() && item->width() > 0, qPrintable(control), kVntWaitMs);
        const auto zoom = [this]() { return _qtMap() ? _qtMap()->property("zoomLevel").toDouble() : -1.0; };
        const double zoomBefore = zoom();
        const bool boxBefore = item->property("checked").toBool();

        _clickItem(item);
        if (!menuItem.isEmpty()) {
            QObject* menu = _item(QStringLiteral("mapToolsMenu"));
            QVERIFY(menu);
            QTRY_VERIFY_WITH_TIMEOUT(menu->property("opened").toBool(), kVntWaitMs);
            QQuickItem* entry = _quickItem(menuItem);
            QVERIFY2(entry, qPrintable(menuItem));
            _clickItem(entry);
        }
        QCOMPARE(_route->waypointCount(), 3);
        QCOMPARE(_route->selectedWayPointIndex(), 0);   // as the edit began

        // The click reached the control.
        if (control == QLatin1String("mapZoomIn")) {
            QCOMPARE(zoom(), zoomBefore + 1);
        } else if (control == QLatin1String("mapZoomOut")) {
            QCOMPARE(zoom(), zoomBefore - 1);
        } else if (control == QLatin1String("missionListToggle")) {
            QVERIFY(item->property("checked").toBool() != boxBefore);
        } else if (control == QLatin1String("motorAllVehicles")) {
            QVERIFY(item->property("checked").toBool() != boxBefore);
            item->setProperty("checked", boxBefore);
        } else if (menuItem == QLatin1String("toolGoToLocation")) {
            QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("goToLocationPopup"))->property("opened").toBool(), kVntWaitMs);
        } else if (menuItem == QLatin1String("toolFunctionTools")) {
            QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("functionToolsPopup"))->property("opened").toBool(), kVntWaitMs);
        }
        if (control == QLatin1String("missionListToggle") || control == QLatin1String("missionList")) {
            _item(QStringLiteral("missionListToggle"))->setProperty("checked", false);
        }
        _closePopups();
        _locate(kCenter, kZoom);
        _checkOpenMapClickAddsOne();
    }

    // A click on something drawn over the map that is no control (the
    // vehicle, its name, its flight value beside it, the scale bar, the
    // notice that the map has no tiles, the window's notices, the names of
    // a waypoint's actions, a place mark's name, the box of a distance
    // measure) adds no waypoint; the click on open map after it adds
    // exactly one.
    void overlayClickAddsNothing_data()
    {
        QTest::addColumn<QString>("overlay");
        QTest::addColumn<QString>("notice");    // shown as the window's notice first
        QTest::newRow("vehicle")            << "vehicle"            << "";
        QTest::newRow("vehicle name")       << "vehicleNameLabel"   << "";
        QTest::newRow("vehicle value")      << "vehicleValueLabel"  << "";
        QTest::newRow("scale bar")          << "mapScale"           << "";
        QTest::newRow("no tiles notice")    << "mapProviderError"   << "";
        QTest::newRow("creation hint")      << "indicatorMessage"
                                            << "Click leftTop add-waypoint button, then click on map to add waypoints";
        QTest::newRow("upload notice")      << "indicatorMessage"   << "mission upload success";
        QTest::newRow("waypoint actions")   << "waypointActions"    << "";
        QTest::newRow("place mark name")    << "placeMarkName"      << "";
        QTest::newRow("distance measure")   << "rulerDistance"      << "";
    }

    void overlayClickAddsNothing()
    {
        QFETCH(QString, overlay);
        QFETCH(QString, notice);
        ConnectedVehicle connected;
        QVERIFY(connected.connect(64));
        // North-east of the take-off point, away from the route, so that
        // nothing else is drawn where the vehicle is.
        _deliverPosition(connected, kCenter.atDistanceAndAzimuth(200, 45));
        QTRY_VERIFY_WITH_TIMEOUT(_vehicleIcon(connected) && _vehicleIcon(connected)->isVisible(), kVntWaitMs);
        _editRoute();
        // What a row puts on the page goes with the row.
        struct Restore {
            QQuickWindow* window; MorvikMissionController* controller; int marks;
            ~Restore()
            {
                window->setProperty("indicatorMessage", QString());
                if (QObject* ruler = VntQmlTest::findItem(window->contentItem(), QStringLiteral("mapRuler"))) {
                    QMetaObject::invokeMethod(ruler, "_delete");
                }
                while (controller->placeMarks()->count() > marks) {
                    QObject* mark = controller->placeMarks()->get(marks);
                    controller->deletePlaceMark(marks, mark->property("coord").value<QGeoCoordinate>(),
                                                mark->property("name").toString(), mark->property("note").toString());
                }
            }
        } restore{ _window, _controller, _controller->placeMarks()->count() };
        QQuickItem* item = nullptr;
        if (overlay == QLatin1String("vehicle")) {
            item = _vehicleIcon(connected);
        } else if (overlay == QLatin1String("vehicleValueLabel")) {
            QObject* label = _item(overlay);
            item = label ? qobject_cast<QQuickItem*>(label->property("sourceItem").value<QObject*>()) : nullptr;
        } else if (overlay == QLatin1String("indicatorMessage")) {
            // Long enough to outlast the row on a slow machine.
            QVERIFY(QMetaObject::invokeMethod(_window, "showIndicatorMessage", Q_ARG(QVariant, 3600 * 1000), Q_ARG(QVariant, notice)));
            item = _quickItem(overlay);
        } else if (overlay == QLatin1String("waypointActions")) {
            auto* waypoint = qobject_cast<WaypointItem*>(_route->wayPoints()->get(1));
            QVERIFY(waypoint);
            waypoint->addAction(0);
            QTRY_VERIFY_WITH_TIMEOUT(_waypointLabel(1)
                                     && (item = qobject_cast<QQuickItem*>(VntQmlTest::findItem(_waypointLabel(1), overlay))) != nullptr
                                     && !item->property("text").toString().isEmpty(), kVntWaitMs);
        } else if (overlay == QLatin1String("placeMarkName")) {
            // South-east of the take-off point, clear of the route and the vehicle.
            const QGeoCoordinate mark = kCenter.atDistanceAndAzimuth(200, 135);
            _controller->addPlaceMark(mark, QStringLiteral("Pump house"), QString(), false);
            // Drawn above the mark's point once the map has placed it.
            const auto placed = [&]() {
                item = _quickItem(QStringLiteral("placeMarkName_%1").arg(restore.marks));
                const QRectF drawn = item ? _sceneRect(item) : QRectF();
                const QPointF point = _scenePoint(mark);
                return item && qAbs(drawn.center().x() - point.x()) < 2 && drawn.bottom() < point.y() && drawn.bottom() > point.y() - 50;
            };
            QTRY_VERIFY2_WITH_TIMEOUT(placed(), qPrintable(_describe(item ? _sceneRect(item) : QRectF())), kVntWaitMs);
        } else if (overlay == QLatin1String("rulerDistance")) {
            // Made at the map's middle (under the waypoint tools while a
            // route is edited), then drawn below the open map of the check.
            QVERIFY(QMetaObject::invokeMethod(_item(QStringLiteral("toolDistanceMeasure")), "triggered"));
            QObject* label = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((label = _item(QStringLiteral("rulerLabel"))) != nullptr, kVntWaitMs);
            const QGeoCoordinate middle = label->property("coordinate").value<QGeoCoordinate>();
            QVERIFY(middle.isValid());
            _drawAt(middle, QPointF(_window->contentItem()->width() * 0.42, _window->contentItem()->height() * 0.62));
            item = _quickItem(overlay);
            QVERIFY(item);
            // Placed by the map: on the ruler's middle, or below it when the
            // pins would cover it there.
            const auto placed = [&]() {
                const QPointF box = _sceneRect(qobject_cast<QQuickItem*>(label->property("sourceItem").value<QObject*>())).center();
                const QPointF point = _scenePoint(middle);
                return qAbs(box.x() - point.x()) < 2 && box.y() > point.y() - 2;
            };
            QTRY_VERIFY_WITH_TIMEOUT(placed(), kVntWaitMs);
        } else {
            item = _quickItem(overlay);
        }
        QVERIFY(item);
        QTRY_VERIFY_WITH_TIMEOUT(item->isVisible() && item->width() > 0 && item->height() > 0, kVntWaitMs);
        const QRectF window(0, 0, _window->contentItem()->width(), _window->contentItem()->height());
        QVERIFY2(window.contains(_sceneRect(item).center()), qPrintable(_describe(_sceneRect(item))));

        const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        _click(at);
        QCOMPARE(_route->waypointCount(), 3);
        // The notice gone, the same click lands on open map: it was the
        // notice that took the click (and it covered no control).
        if (overlay == QLatin1String("indicatorMessage")) {
            QVERIFY(_window->setProperty("indicatorMessage", QString()));
            QVERIFY(!item->isVisible());
            _click(at);
            QVERIFY2(_route->waypointCount() == 4, qPrintable(QStringLiteral("nothing added at %1,%2 without the notice").arg(at.x()).arg(at.y())));
            _route->removeWaypoint(3);
        }
        _checkOpenMapClickAddsOne();
    }

    // The note that a flown route is stopped before it is edited lies over
    // the middle of the map: a click on it picks no point (here of a route
    // being placed), the same click with the note gone picks one.
    void stopFirstNoteTakesClicks()
    {
        QObject* page = _page();
        QQuickItem* note = _quickItem(QStringLiteral("waypointStopFirstNote"));
        QVERIFY(note);
        struct Hide {
            QQuickItem* note;
            ~Hide() { note->setProperty("visible", false); }
        } hide{ note };
        // Open map around the middle, away from the route.
        _locate(kCenter.atDistanceAndAzimuth(5000, 0), kZoom);
        QVERIFY(page->setProperty("pickKind", QStringLiteral("route")));
        QVERIFY(note->setProperty("visible", true));
        QTRY_VERIFY_WITH_TIMEOUT(note->isVisible() && note->width() > 0, kVntWaitMs);
        const QPoint at = note->mapToScene(QPointF(note->width() / 2, note->height() / 2)).toPoint();
        _click(at);
        QCOMPARE(page->property("routePoints").toList().count(), 0);
        QVERIFY(note->setProperty("visible", false));
        _click(at);
        QCOMPARE(page->property("routePoints").toList().count(), 1);
    }

    // A click on the route's line adds no waypoint, not even when made
    // twice on the same leg; a click just beside the line, on open map,
    // adds one where it was made.
    void routeLineClickAddsNothing_data()
    {
        QTest::addColumn<int>("from");      // the leg from this waypoint to the next; -1: from the take-off point
        QTest::newRow("take-off to 1")  << -1;
        QTest::newRow("1 to 2")         << 0;
        QTest::newRow("2 to 3")         << 1;
    }

    void routeLineClickAddsNothing()
    {
        QFETCH(int, from);
        _editRoute();
        const QPointF a = _scenePoint(from < 0 ? _route->takeoffCoordinate() : _waypoint(from));
        const QPointF b = _scenePoint(_waypoint(from + 1));
        const QPoint middle = ((a + b) / 2).toPoint();
        _click(middle);
        _click(middle);
        QCOMPARE(_route->waypointCount(), 3);

        // 15 px to the side of the line's middle.
        const QLineF normal = QLineF(a, b).normalVector().unitVector();
        const QPoint beside = (QPointF(middle) + (normal.p2() - normal.p1()) * 15).toPoint();
        const QGeoCoordinate expected = _coordinateAt(beside);
        _click(beside);
        QCOMPARE(_route->waypointCount(), 4);
        const QGeoCoordinate added = qobject_cast<WaypointItem*>(_route->wayPoints()->get(3))->coord();
        QVERIFY2(added.distanceTo(expected) < 0.01, qPrintable(QStringLiteral("%1 m off").arg(added.distanceTo(expected))));
        _route->removeWaypoint(3);
    }

    // While route points are picked (the mission list's "Mannual route"),
    // every click on open map adds a point and the pick goes on: a grid of
    // clicks over the map between the list and the window's right edge,
    // from just below the top strip down, meets neither the prompt nor its
    // Cancel.
    void routePickClicksReachTheMap_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1024x600")   << QSize(1024, 600);
        QTest::newRow("1920x1080")  << QSize(1920, 1080);
    }

    void routePickClicksReachTheMap()
    {
        QFETCH(QSize, size);
        _resize(size);
        const WindowSize restore{ this };
        _pickRoute();
        QObject* page = _page();
        const QRectF open = _mapBesideList();
        QVERIFY2(open.width() > 100 && open.height() > 100, qPrintable(_describe(open)));
        constexpr int columns = 6;
        constexpr int rows = 4;
        int picked = 0;
        for (int row = 0; row < rows; row++) {
            for (int column = 0; column < columns; column++) {
                const QPoint at = QPointF(open.left() + open.width() * column / (columns - 1),
                                          open.top() + open.height() * row / (rows - 1)).toPoint();
                _click(at);
                picked++;
                const QString where = QStringLiteral("click at %1,%2").arg(at.x()).arg(at.y());
                QVERIFY2(page->property("pickKind").toString() == QLatin1String("route"), qPrintable(where + " ended the pick"));
                QVERIFY2(page->property("routePoints").toList().count() == picked, qPrintable(where + " picked no point"));
            }
        }
        _saveScreenshot(QStringLiteral("map-route-pick-%1x%2.png").arg(size.width()).arg(size.height()));
    }

    // A route made point by point opens its editor at the right, where the
    // operator may have placed most of its points (or a waypoint flight
    // placed by a tap there): the map then shows the whole route beside
    // the panels, every handle of it on the map and clear of the editor,
    // the waypoint tools, the mission list, the top strip and the notice
    // that follows the new route.
    void newRouteShownBesidePanels_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("entry");     // of the creation menu
        QTest::addColumn<int>("picks");         // clicks on the map
        for (const QSize& size : { QSize(1024, 600), QSize(1920, 1080) }) {
            const QByteArray at = QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height());
            QTest::newRow("route point by point " + at)    << size << "createManualRoute" << 4;
            QTest::newRow("waypoint flight by a tap " + at) << size << "createWaypoint"    << 1;
        }
    }

    void newRouteShownBesidePanels()
    {
        QFETCH(QSize, size);
        QFETCH(QString, entry);
        QFETCH(int, picks);
        _resize(size);
        const WindowSize restore{ this };
        _pickRoute(entry);
        // Most of the points where the editor will be (the first of them
        // for a single tap).
        const QRectF open = _mapBesideList();
        const QList<QPointF> fractions = picks == 1 ? QList<QPointF>{ QPointF(0.85, 0.5) }
                                                     : QList<QPointF>{ QPointF(0.3, 0.3), QPointF(0.6, 0.1), QPointF(0.85, 0.5), QPointF(0.7, 0.9) };
        const int before = _controller->missions()->count();
        for (int i = 0; i < fractions.count(); i++) {
            const QPoint at = (open.topLeft() + QPointF(open.width() * fractions[i].x(), open.height() * fractions[i].y())).toPoint();
            _click(at);
            QVERIFY2(picks == 1 || _page()->property("routePoints").toList().count() == i + 1,
                     qPrintable(QStringLiteral("click at %1,%2 picked no point").arg(at.x()).arg(at.y())));
        }
        if (picks > 1) {
            _clickItem(_quickItem(QStringLiteral("routeFinish")));
        }
        QTRY_COMPARE_WITH_TIMEOUT(_controller->missions()->count(), before + 1, kVntWaitMs);
        auto* made = qobject_cast<MorvikWaypointMission*>(_controller->missions()->get(0));
        QVERIFY(made);
        QCOMPARE(made->waypointCount(), picks > 1 ? picks : 0);
        QVERIFY(_waitItem(QStringLiteral("waypointSetting")));

        // Each handle, drawn where its point lies now.
        QMap<QString, QGeoCoordinate> points{ { QStringLiteral("waypointTakeoffHandle"), made->takeoffCoordinate() } };
        for (int i = 0; i < made->waypointCount(); i++) {
            points.insert(QStringLiteral("waypointHandle_%1").arg(i), made->wayPointsModel().at(i).value<QGeoCoordinate>());
        }
        const auto notDrawn = [&]() {
            QStringList wrong;
            for (auto it = points.cbegin(); it != points.cend(); ++it) {
                QQuickItem* handle = _quickItem(it.key());
                if (!handle || !handle->isVisible() || QLineF(_sceneRect(handle).center(), _scenePoint(it.value())).length() > 2) {
                    wrong << it.key();
                }
            }
            return wrong.join(QLatin1String(", "));
        };
        QTRY_VERIFY2_WITH_TIMEOUT(notDrawn().isEmpty(), qPrintable(notDrawn()), kVntWaitMs);
        // The panels settle before a frame is drawn, and the map follows them.
        QSignalSpy frames(_window, &QQuickWindow::frameSwapped);
        for (int frame = 0; frame < 3; frame++) {
            _window->update();
            if (!frames.wait(5000)) {
                break;
            }
        }
        QTRY_VERIFY2_WITH_TIMEOUT(notDrawn().isEmpty(), qPrintable(notDrawn()), kVntWaitMs);
        _saveScreenshot(QStringLiteral("map-new-route-%1x%2.png").arg(size.width()).arg(size.height()));

        // Looked at once: a route left under the panels fails at once.
        const QRectF map = _sceneRect(_qtMap()).intersected(QRectF(QPointF(0, 0), QSizeF(size)));
        QStringList faults;
        for (auto it = points.cbegin(); it != points.cend(); ++it) {
            const QRectF handle = _sceneRect(_quickItem(it.key()));
            if (!map.contains(handle)) {
                faults << QStringLiteral("%1 %2 off the map %3").arg(it.key(), _describe(handle), _describe(map));
            }
            for (const char* name : { "missionSettingPanel", "waypointMapTool", "missionList", "topStrip", "indicatorMessage" }) {
                QQuickItem* panel = _quickItem(QString::fromLatin1(name));
                if (panel && panel->isVisible() && _sceneRect(panel).intersects(handle)) {
                    faults << QStringLiteral("%1 %2 under %3 %4").arg(it.key(), _describe(handle), QString::fromLatin1(name),
                                                                     _describe(_sceneRect(panel)));
                }
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    // While the route is edited each waypoint's number is drawn whole at
    // its marker, uncovered: the edit handle laid over the marker shows it.
    void editShowsWaypointNumbers()
    {
        _editRoute();
        QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("waypointHandle_%1Label").arg(_route->waypointCount() - 1)), kVntWaitMs);
        QTest::qWait(100);
        const QImage image = VntPixelChecks::grabItem(_window->contentItem());
        QVERIFY(!image.isNull());
        const qreal scale = image.width() / _window->contentItem()->width();
        for (int i = 0; i < _route->waypointCount(); i++) {
            auto* number = qobject_cast<QQuickItem*>(_item(QStringLiteral("waypointHandle_%1Label").arg(i)));
            QObject* handle = _item(QStringLiteral("waypointHandle_%1Marker").arg(i));
            QVERIFY(number && handle);
            auto* plate = qobject_cast<QQuickItem*>(handle->property("sourceItem").value<QObject*>());
            QVERIFY(plate);
            QVERIFY(number->isVisible());
            QCOMPARE(number->property("text").toString(), QString::number(i + 1));
            // Its text inside the handle, and the handle on the waypoint.
            const QRectF text = number->mapRectToScene(QRectF((number->width() - number->property("contentWidth").toReal()) / 2,
                                                              (number->height() - number->property("contentHeight").toReal()) / 2,
                                                              number->property("contentWidth").toReal(),
                                                              number->property("contentHeight").toReal()));
            QVERIFY2(_sceneRect(plate).contains(text), qPrintable(_describe(text) + " in " + _describe(_sceneRect(plate))));
            QVERIFY2(QLineF(_sceneRect(plate).center(), _scenePoint(_waypoint(i))).length() < 2, qPrintable(_describe(_sceneRect(plate))));
            // Drawn: the dark strokes of the number show inside its box (the
            // handle is light, so anything laid over the number hides them).
            int strokes = 0;
            const QRect box = QRectF(text.x() * scale, text.y() * scale, text.width() * scale, text.height() * scale).toAlignedRect();
            for (int y = box.top(); y <= box.bottom(); y++) {
                for (int x = box.left(); x <= box.right(); x++) {
                    const QColor colour = image.pixelColor(qBound(0, x, image.width() - 1), qBound(0, y, image.height() - 1));
                    strokes += colour.red() < 90 && colour.green() < 90 && colour.blue() < 90 ? 1 : 0;
                }
            }
            QVERIFY2(strokes >= 4, qPrintable(QStringLiteral("number %1: %2 dark pixels in %3").arg(i + 1).arg(strokes).arg(_describe(text))));
        }
        _saveScreenshot(QStringLiteral("map-edit-numbers.png"));
    }

    // While a go-to point is picked, a click on a zoom button zooms and picks
    // nothing; the click on open map after it picks the point where it was
    // made and asks to confirm going there.
    void gotoPickTakesOnlyOpenMap()
    {
        ConnectedVehicle connected;
        QVERIFY(connected.connect(63));
        _deliverPosition(connected, kCenter);
        _locate(kCenter, kZoom);
        QObject* bar = _item(QStringLiteral("guidedActionBar"));
        QObject* confirm = _item(QStringLiteral("guidedActionConfirm"));
        QVERIFY(bar && confirm);
        auto* guided = bar->property("guidedController").value<QObject*>();
        QVERIFY(guided);
        struct Restore {
            QObject* bar; QObject* confirm;
            ~Restore() { bar->setProperty("pickingGotoPoint", false); confirm->setProperty("visible", false); }
        } restore{ bar, confirm };
        QVERIFY(bar->setProperty("pickingGotoPoint", true));
        QQuickItem* area = _quickItem(QStringLiteral("gotoPickArea"));
        QVERIFY(area);
        QTRY_VERIFY_WITH_TIMEOUT(area->isVisible(), kVntWaitMs);

        const auto zoom = [this]() { return _qtMap() ? _qtMap()->property("zoomLevel").toDouble() : -1.0; };
        const double zoomBefore = zoom();
        _clickItem(_quickItem(QStringLiteral("mapZoomIn")));
        QCOMPARE(zoom(), zoomBefore + 1);
        QVERIFY(bar->property("pickingGotoPoint").toBool());
        QVERIFY(!confirm->property("visible").toBool());

        _locate(kCenter, kZoom);
        const QPointF at = _openMap();
        const QGeoCoordinate expected = _coordinateAt(at);
        QVERIFY(expected.isValid());
        _click(at);
        QVERIFY(!bar->property("pickingGotoPoint").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(confirm->property("visible").toBool(), kVntWaitMs);
        QCOMPARE(confirm->property("action").toInt(), guided->property("actionGoto").toInt());
        const QGeoCoordinate picked = confirm->property("actionData").value<QGeoCoordinate>();
        QVERIFY2(picked.distanceTo(expected) < 0.01, qPrintable(QStringLiteral("%1 m off").arg(picked.distanceTo(expected))));
        QCOMPARE(_route->waypointCount(), 3);
    }

    // A drag on open map pans it and adds nothing.
    void dragPansAndAddsNothing()
    {
        _editRoute();
        const QPointF from = _openMap();
        const QPointF to = from + QPointF(150, 80);
        const QGeoCoordinate grabbed = _coordinateAt(from);
        QTest::mousePress(_window, Qt::LeftButton, Qt::NoModifier, from.toPoint());
        for (int step = 1; step <= 10; step++) {
            QTest::mouseMove(_window, (from + (to - from) * step / 10).toPoint(), 20);
        }
        QTest::mouseRelease(_window, Qt::LeftButton, Qt::NoModifier, to.toPoint());
        QCOMPARE(_route->waypointCount(), 3);
        // The map moved with the pointer (the map's own pan lags a few
        // pixels, and it glides on a little after the release).
        QTRY_VERIFY2_WITH_TIMEOUT(QLineF(_scenePoint(grabbed), to).length() < 40,
                                  qPrintable(QStringLiteral("%1,%2").arg(_scenePoint(grabbed).x()).arg(_scenePoint(grabbed).y())),
                                  kVntWaitMs);
        // A press while the map still glides stops it (and is no click):
        // the map is let come to rest first.
        QObject* gesture = _qtMap()->property("gesture").value<QObject*>();
        QVERIFY(gesture);
        QTRY_VERIFY_WITH_TIMEOUT(!gesture->property("panActive").toBool(), kVntWaitMs);
        _locate(kCenter, kZoom);
        _checkOpenMapClickAddsOne();
    }

    // The terrain chart takes the clicks made on it: while a route is
    // placed point by point, a click on the chart adds no point, a click on
    // open map adds one.
    void terrainChartTakesClicks()
    {
        ConnectedVehicle connected;
        QVERIFY(connected.connect(61));
        QQuickItem* chart = _waitItem(QStringLiteral("terrainChartWidget"));
        QVERIFY(chart);
        QTRY_VERIFY_WITH_TIMEOUT(chart->isVisible() && chart->height() > 0, kVntWaitMs);
        QObject* page = _page();
        QVERIFY(page->setProperty("pickKind", QStringLiteral("route")));
        const auto points = [page]() { return page->property("routePoints").toList().count(); };

        _clickItem(chart);
        QCOMPARE(points(), 0);
        _click(_openMap());
        QCOMPARE(points(), 1);
        QVERIFY(QMetaObject::invokeMethod(page, "cancelPick"));
    }

    // With the terrain chart open, the active vehicle and the selected
    // waypoint are drawn above it: when a waypoint lying under it is
    // selected, when the selected waypoint is moved under it, when the
    // vehicle flies under it and when the chart opens over the vehicle.
    void chartKeepsVehicleAndWaypointClear_data()
    {
        QTest::addColumn<QString>("scene");
        QTest::newRow("waypoint under the chart selected") << "select";
        QTest::newRow("selected waypoint moved under the chart") << "move";
        QTest::newRow("vehicle flies under the chart") << "vehicle";
        QTest::newRow("chart opens over the vehicle") << "open";
    }

    void chartKeepsVehicleAndWaypointClear()
    {
        QFETCH(QString, scene);
        ConnectedVehicle connected;
        QVERIFY(connected.connect(62));
        QObject* tools = _item(QStringLiteral("functionTools"));
        QVERIFY(tools);
        const bool chartWasEnabled = tools->property("terrainChartEnabled").toBool();
        struct Restore {
            QObject* tools; bool enabled;
            ~Restore() { tools->setProperty("terrainChartEnabled", enabled); }
        } restore{ tools, chartWasEnabled };
        QVERIFY(tools->setProperty("terrainChartEnabled", scene != QLatin1String("open")));
        QQuickItem* chart = _waitItem(QStringLiteral("terrainChartWidget"));
        QVERIFY(chart);
        QTRY_VERIFY_WITH_TIMEOUT(chart->isVisible() && chart->height() > 0, kVntWaitMs);
        // The vehicle's first position centres the map on it once; then it
        // is drawn well above the chart.
        _deliverPosition(connected, kCenter.atDistanceAndAzimuth(400, 0));
        QTRY_VERIFY_WITH_TIMEOUT(_vehicleIcon(connected) && _vehicleIcon(connected)->isVisible(), kVntWaitMs);
        _locate(kCenter, kZoom);
        QTest::qWait(100);
        const QRectF chartRect = _sceneRect(chart);
        const QPointF underChart = chartRect.center();

        if (scene == QLatin1String("select")) {
            QVERIFY(_waypointLabel(1));
            _drawAt(_route->wayPointsModel().at(1).value<QGeoCoordinate>(), underChart);
            // The scene is set: the marker drawn at its waypoint, under the chart.
            QTRY_VERIFY_WITH_TIMEOUT(_waypointLabel(1) && QLineF(_sceneRect(_waypointLabel(1)).center(), _scenePoint(_waypoint(1))).length() < 2
                                     && _sceneRect(_waypointLabel(1)).intersects(_sceneRect(chart)), kVntWaitMs);
            _route->setSelectedWayPointIndex(1);
            QTRY_VERIFY2_WITH_TIMEOUT(_clearOfChart(_waypointLabel(1), _waypoint(1)).isEmpty(), qPrintable(_clearOfChart(_waypointLabel(1), _waypoint(1))), kVntWaitMs);
        } else if (scene == QLatin1String("move")) {
            _route->setSelectedWayPointIndex(2);
            QTRY_VERIFY2_WITH_TIMEOUT(_clearOfChart(_waypointLabel(2), _waypoint(2)).isEmpty(), qPrintable(_clearOfChart(_waypointLabel(2), _waypoint(2))), kVntWaitMs);
            const QGeoCoordinate original = _route->wayPointsModel().at(2).value<QGeoCoordinate>();
            _route->adjustCoordinate(2, _coordinateAt(underChart));
            QTRY_VERIFY2_WITH_TIMEOUT(_clearOfChart(_waypointLabel(2), _waypoint(2)).isEmpty(), qPrintable(_clearOfChart(_waypointLabel(2), _waypoint(2))), kVntWaitMs);
            _route->adjustCoordinate(2, original);
        } else if (scene == QLatin1String("vehicle")) {
            QTRY_VERIFY2_WITH_TIMEOUT(_clearOfChart(_vehicleIcon(connected), connected.vehicle->coordinate()).isEmpty(), qPrintable(_clearOfChart(_vehicleIcon(connected), connected.vehicle->coordinate())), kVntWaitMs);
            _deliverPosition(connected, _coordinateAt(underChart));
            QTRY_VERIFY2_WITH_TIMEOUT(_clearOfChart(_vehicleIcon(connected), connected.vehicle->coordinate()).isEmpty(), qPrintable(_clearOfChart(_vehicleIcon(connected), connected.vehicle->coordinate())), kVntWaitMs);
        } else {
            // Where the open chart will be, well above the closed one.
            const double fontHeight = chart->height() / 2;
            const QPointF underOpenChart(chartRect.center().x(), chartRect.bottom() - fontHeight * 6);
            _deliverPosition(connected, _coordinateAt(underOpenChart));
            QTRY_VERIFY_WITH_TIMEOUT(QLineF(_vehicleIcon(connected)->mapToScene(_vehicleIcon(connected)->boundingRect().center()),
                                            underOpenChart).length() < 2, kVntWaitMs);
            QVERIFY(tools->setProperty("terrainChartEnabled", true));
            QTRY_VERIFY_WITH_TIMEOUT(chart->height() > fontHeight * 5, kVntWaitMs);
            QTRY_VERIFY2_WITH_TIMEOUT(_clearOfChart(_vehicleIcon(connected), connected.vehicle->coordinate()).isEmpty(), qPrintable(_clearOfChart(_vehicleIcon(connected), connected.vehicle->coordinate())), kVntWaitMs);
        }
        _saveScreenshot(QStringLiteral("map-chart-keeps-clear-%1.png").arg(scene));
    }

    // A fence read back from its file (as after a restart) or downloaded
    // from the vehicle: selected, it is drawn (without "Show/Hide") where it
    // lies, and the list shows its date.
    void readBackFenceDrawnAndDated_data()
    {
        QTest::addColumn<bool>("fromVehicle");
        QTest::newRow("read from its file") << false;
        QTest::newRow("downloaded from the vehicle") << true;
    }

    void readBackFenceDrawnAndDated()
    {
        QFETCH(bool, fromVehicle);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        MorvikGeoFenceMission saved(QStringLiteral("Saved fence"));
        saved.createDefaultCircleFence(kCenter, 120);
        saved.createDefaultPolygonFence(kCenter.atDistanceAndAzimuth(500, 0), 150);
        saved.updateDate();
        QVERIFY(!saved.dateUpdate().isEmpty());
        if (fromVehicle) {
            // The same fences as the vehicle lists them: the circle, then
            // the polygon vertex by vertex.
            QList<MissionItem*> items;
            items << new MissionItem(0, 5003, 0, 120, 0, 0, 0, kCenter.latitude(), kCenter.longitude(), 0, false, false, this);
            const QVariantList vertices = saved.fenceList().at(1)->polygonFence()->path();
            for (const QVariant& vertex : vertices) {
                const QGeoCoordinate c = vertex.value<QGeoCoordinate>();
                items << new MissionItem(items.count(), 5001, 0, vertices.count(), 0, 0, 0, c.latitude(), c.longitude(), 0, false,
                                         false, this);
            }
            _controller->createFenceFromVehicle(items);
            qDeleteAll(items);
        } else {
            const QString path = QDir(folder.path()).filePath(QStringLiteral("Saved fence.mission"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(MorvikMissionFile::document(&saved));
            file.close();
            _controller->loadFromMissionFile(path);
        }
        auto* fence = qobject_cast<MorvikGeoFenceMission*>(_controller->missions()->get(0));
        QVERIFY(fence);
        QCOMPARE(fence->name(), fromVehicle ? QStringLiteral("Vehicle fence") : QStringLiteral("Saved fence"));
        QVERIFY(!fence->dateUpdate().isEmpty());
        QVERIFY(fence->visibleOnMap());
        struct Remove {
            MorvikMissionController* controller; MorvikGeoFenceMission* fence;
            ~Remove() { controller->deleteMisson(controller->missions()->indexOf(fence)); }
        } remove{ _controller, fence };
        _controller->setCurrentMissionIndex(-1);
        _controller->setCurrentMissionIndex(0);
        _locate(kCenter.atDistanceAndAzimuth(250, 0), 15);

        // The map items are made again as the list settles: looked up each time.
        for (const QString& name : { QStringLiteral("fenceCircle_0"), QStringLiteral("fencePolygon_1") }) {
            const auto drawn = [this, name]() {
                QQuickItem* item = _quickItem(name);
                return item && item->isVisible() && item->width() > 10 && item->height() > 10;
            };
            QTRY_VERIFY2_WITH_TIMEOUT(drawn(), qPrintable(name + ' ' + _describe(_sceneRect(_quickItem(name)))), kVntWaitMs);
        }
        // The circle is drawn around its centre, the polygon through its vertices.
        QQuickItem* circle = _quickItem(QStringLiteral("fenceCircle_0"));
        QVERIFY(_sceneRect(circle).contains(_scenePoint(kCenter)));
        QQuickItem* polygon = _quickItem(QStringLiteral("fencePolygon_1"));
        QVariant drawnPath = polygon->property("path");
        if (drawnPath.userType() == qMetaTypeId<QJSValue>()) {
            drawnPath = drawnPath.value<QJSValue>().toVariant();
        }
        QCOMPARE(drawnPath.toList().count(), 4);
        for (const QVariant& vertex : drawnPath.toList()) {
            QVERIFY(_sceneRect(polygon).adjusted(-2, -2, 2, 2).contains(_scenePoint(vertex.value<QGeoCoordinate>())));
        }

        _item(QStringLiteral("missionListToggle"))->setProperty("checked", true);
        QQuickItem* date = _waitItem(QStringLiteral("missionDate_0"));
        QVERIFY(date);
        QTRY_VERIFY_WITH_TIMEOUT(date->isVisible(), kVntWaitMs);
        QCOMPARE(date->property("text").toString(), fromVehicle ? fence->dateUpdate() : saved.dateUpdate());
        _saveScreenshot(fromVehicle ? QStringLiteral("map-downloaded-fence.png") : QStringLiteral("map-restarted-fence.png"));
        _item(QStringLiteral("missionListToggle"))->setProperty("checked", false);
    }
};

VNT_TEST_APP_MAIN(MorvikMapClicksTest)

#include "MorvikMapClicksTest.moc"
