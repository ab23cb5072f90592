// The vendor mission pages of the fly view on the real station: with one
// mission of each type in the controller, every page and panel loads
// without a QML warning and draws its mission on the map; the mission list
// shows each type's icon; the exit of an edit asks before losing changes
// and each answer does what it says; the waypoint panel adds actions and the
// map names them; a motor-output button pressed for every vehicle asks
// first (naming them) and only then sends; the charts make every series the
// chart objects ask for; the map-item manager's reference polygons and lines
// are drawn on the map, their handles and settings edit them, and the map
// tools add new ones where the map is tapped. Under an X server each page is
// kept as a screenshot (test artefacts, not compared).

#include "../Vehicle/VehicleTestFixture.h"

#include "MorvikChartController.h"
#include "MorvikChartData.h"
#include "MorvikGeoFenceMission.h"
#include "MorvikMapItemManger.h"
#include "MorvikMapLine.h"
#include "MorvikMappingAreaMission.h"
#include "MorvikMissionController.h"
#include "MorvikPolygon.h"
#include "MorvikTeachMission.h"
#include "MorvikWaypointMission.h"
#include "MotorOutputAction.h"
#include "MotorOutputButton.h"
#include "QmlObjectListModel.h"
#include "VntApplication.h"
#include "VntQmlTestHelpers.h"
#include "VntTestApp.h"
#include "VntToolbox.h"
#include "WaypointAction.h"
#include "WaypointItem.h"
#include "mavlink_msg_command_long.h"

#include <QDir>
#include <QGeoCoordinate>
#include <QGuiApplication>
#include <QJSValue>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>
#include <QTemporaryDir>
#include <QtCharts/QAbstractSeries>
#include <QtCharts/QChart>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

constexpr int cmdDoSetServo = 183;

const QGeoCoordinate kAreaCenter(47.3977, 8.5456);

// The size the map tools give a new reference shape at a tapped point, m:
// the distance of a square's corners from its centre, a line's length.
constexpr double kToolShapeSize = 200;

// The coordinates of a map item's path (MapPolygon, MapPolyline).
QList<QGeoCoordinate> mapItemPath(QObject* item)
{
    QVariant path = item ? item->property("path") : QVariant();
    if (path.userType() == qMetaTypeId<QJSValue>()) {
        path = path.value<QJSValue>().toVariant();
    }
    QList<QGeoCoordinate> coordinates;
    for (const QVariant& entry : path.toList()) {
        coordinates.append(entry.value<QGeoCoordinate>());
    }
    return coordinates;
}

QList<QGeoCoordinate> coordinates(const QVariantList& list)
{
    QList<QGeoCoordinate> result;
    for (const QVariant& entry : list) {
        result.append(entry.value<QGeoCoordinate>());
    }
    return result;
}

bool samePlaces(const QList<QGeoCoordinate>& a, const QList<QGeoCoordinate>& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (int i = 0; i < a.size(); i++) {
        if (a[i].distanceTo(b[i]) > 0.01) {
            return false;
        }
    }
    return true;
}

} // namespace

class MorvikMissionPagesTest : public QObject
{
    Q_OBJECT

private:
    QQuickWindow*            _window     = nullptr;
    MorvikMissionController* _controller = nullptr;
    MorvikTeachMission*      _exam       = nullptr;
    QPointer<MorvikMappingAreaMission> _mapping;
    QPointer<MorvikWaypointMission>    _waypoints;
    QPointer<MorvikGeoFenceMission>    _fence;

    QObject* _item(const QString& name) const { return VntQmlTest::findItem(_window->contentItem(), name); }

    QObject* _waitItem(const QString& name) const
    {
        QObject* found = nullptr;
        (void)QTest::qWaitFor([&]() { return (found = _item(name)) != nullptr; }, kVntWaitMs);
        return found;
    }

    static void _click(QObject* button)
    {
        QVERIFY(button);
        QVERIFY(QMetaObject::invokeMethod(button, "clicked"));
    }

    static void _trigger(QObject* menuItem)
    {
        QVERIFY(menuItem);
        QVERIFY(QMetaObject::invokeMethod(menuItem, "triggered"));
    }

    MorvikMapItemManger* _manager() const { return vntApp()->toolbox()->morvikMapItemManger(); }

    MorvikPolygon* _polygon(int index) const { return qobject_cast<MorvikPolygon*>(_manager()->polygons()->get(index)); }

    // Centres the map on the area, taps its middle and returns the tapped
    // coordinate as the map reports it.
    QGeoCoordinate _tapMapCenter()
    {
        QObject* map = _item(QStringLiteral("MorvikViewMapping1Map"));
        auto* mapItem = qobject_cast<QQuickItem*>(map);
        if (!mapItem) {
            return QGeoCoordinate();
        }
        QMetaObject::invokeMethod(map, "locateTarget", Q_ARG(QVariant, QVariant::fromValue(kAreaCenter)), Q_ARG(QVariant, 16));
        const QPointF local(mapItem->width() / 2, mapItem->height() / 2);
        QObject* qtMap = mapItem->property("map").value<QObject*>();
        QGeoCoordinate tapped;
        if (!qtMap || !QMetaObject::invokeMethod(qtMap, "toCoordinate", Q_RETURN_ARG(QGeoCoordinate, tapped),
                                                  Q_ARG(QPointF, local), Q_ARG(bool, false))) {
            return QGeoCoordinate();
        }
        QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, mapItem->mapToScene(local).toPoint());
        return tapped;
    }

    // A drag of a shape handle to a coordinate, as the handle reports it.
    void _dragHandle(const QString& handle, const QGeoCoordinate& to)
    {
        QObject* drag = _waitItem(handle);
        QVERIFY2(drag, qPrintable(handle));
        QVERIFY(drag->setProperty("itemCoordinate", QVariant::fromValue(to)));
    }

    // Back to the manager's shapes of initTestCase: the first polygon and
    // line; the ones a test added are removed, nothing selected.
    void _restoreShapes()
    {
        MorvikMapItemManger* manager = _manager();
        if (!manager) {
            return;
        }
        manager->setSelectedPolygonIndex(-1);
        while (manager->polygons()->count() > 1) {
            manager->deletePolygon(manager->polygons()->count() - 1);
        }
        while (manager->lines()->count() > 1) {
            manager->deleteLine(manager->lines()->count() - 1);
        }
        for (const char* menu : { "mapItemVertexMenu", "mapItemLineMenu", "mapToolsMenu" }) {
            if (QObject* popup = _item(QString::fromLatin1(menu))) {
                QMetaObject::invokeMethod(popup, "close");
            }
        }
    }

    int _indexOf(MorvikMission* mission) const { return _controller->missions()->indexOf(mission); }

    void _edit(MorvikMission* mission)
    {
        _controller->setCurrentMissionIndex(_indexOf(mission));
        _controller->beginMissionEdit();
    }

    void _leaveEdit()
    {
        if (!_window || !_controller) {
            return;
        }
        if (_controller->missionStatus() != MorvikMissionController::Saved) {
            _controller->saveMissionEdit();
        }
        if (QObject* dialog = _item(QStringLiteral("missionExitDialog"))) {
            QMetaObject::invokeMethod(dialog, "close");
        }
    }

    void _saveScreenshot(const QString& fileName)
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            return;
        }
        const QString folder = qEnvironmentVariable("VNT_TEST_ARTEFACTS", QDir::currentPath());
        QVERIFY(QDir().mkpath(folder));
        QTest::qWait(500);
        QVERIFY(_window->grabWindow().save(QDir(folder).filePath(fileName)));
    }

    // A component of the mission module made in the window, or null.
    QObject* _create(const QByteArray& source, const QVariantMap& properties = QVariantMap())
    {
        QQmlEngine* engine = qmlEngine(_window->contentItem());
        QQmlComponent component(engine);
        component.setData(source, QUrl(QStringLiteral("qrc:/qml/MorvikMissionPagesTestFixture.qml")));
        if (component.status() != QQmlComponent::Ready) {
            qWarning() << component.errorString();
            return nullptr;
        }
        QObject* object = component.beginCreate(engine->rootContext());
        for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
            object->setProperty(it.key().toUtf8().constData(), it.value());
        }
        if (auto* item = qobject_cast<QQuickItem*>(object)) {
            item->setParentItem(_window->contentItem());
        }
        component.completeCreate();
        return object;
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

        // One mission of each type, made directly: a square area, a route of
        // three waypoints (the first with an action), a fence with a circle
        // and a polygon.
        _mapping = new MorvikMappingAreaMission(QStringLiteral("Area"), _controller);
        for (int azimuth : { 45, 135, 225, 315 }) {
            _mapping->appendVertex(kAreaCenter.atDistanceAndAzimuth(150, azimuth));
        }
        _mapping->rebuildSinglePolygon();
        _waypoints = new MorvikWaypointMission(QStringLiteral("Route"), _controller);
        _waypoints->setTakeoffCoordinate(QGeoCoordinate(kAreaCenter.latitude(), kAreaCenter.longitude(), 100));
        for (int i = 1; i <= 3; i++) {
            _waypoints->appendWaypoint(kAreaCenter.atDistanceAndAzimuth(100 * i, 60 + 40 * (i % 2), 100));
        }
        qobject_cast<WaypointItem*>(_waypoints->wayPoints()->get(0))->addAction(int(WaypointAction::CoordCmdTakeOnePhoto));
        _fence = new MorvikGeoFenceMission(QStringLiteral("Fence"), _controller);
        _fence->createDefaultCircleFence(kAreaCenter, 80);
        _fence->createDefaultPolygonFence(kAreaCenter.atDistanceAndAzimuth(400, 0), 60);
        _exam = new MorvikTeachMission(QStringLiteral("Exam"), _controller);
        _exam->setCoord1(kAreaCenter.atDistanceAndAzimuth(6, 90));
        _exam->setCoord2(kAreaCenter.atDistanceAndAzimuth(6, -90));
        for (MorvikMission* mission : std::initializer_list<MorvikMission*>{ _mapping, _waypoints, _fence, _exam }) {
            _controller->missions()->insert(0, mission);
        }
        _controller->setCurrentMissionIndex(0);

        // The map-item manager holds one reference polygon and one line.
        MorvikMapItemManger* manager = vntApp()->toolbox()->morvikMapItemManger();
        QVERIFY(manager);
        manager->addPolygon(kAreaCenter.atDistanceAndAzimuth(300, 180), 100);
        manager->addLine(kAreaCenter.atDistanceAndAzimuth(300, 270), 100);

        QVERIFY(_waitItem(QStringLiteral("morvikViewMapping1")));
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
    }

    void cleanupTestCase()
    {
        _leaveEdit();
        QTest::qWait(200);
        const QStringList warnings = VntQmlTest::qmlWarnings();
        VntQmlTest::stopCollecting();
        VntTestApp::releaseConsole();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    void cleanup()
    {
        _leaveEdit();
        _restoreShapes();
        QTest::qWait(50);       // the removed shapes' deferred deletion
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
    }

    // Each mission type opens its panel and draws its map items while it is
    // edited; the panel goes when the edit ends.
    void editPanelsAndVisuals_data()
    {
        QTest::addColumn<QString>("mission");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QStringList>("mapItems");
        QTest::newRow("mapping area") << "mapping"  << "mappingSetting"
                                      << QStringList{ "mappingPolygon", "mappingTransects", "mappingTakeoff", "mappingVertex_0Marker" };
        QTest::newRow("waypoints")    << "waypoint" << "waypointSetting"
                                      << QStringList{ "waypointRoute", "waypointTakeoff", "waypointMarker_2", "waypointHandle_0Marker" };
        QTest::newRow("geofence")     << "fence"    << "fenceSetting"
                                      << QStringList{ "fenceCircle_0", "fenceRadiusLabel_0", "fencePolygon_1", "fenceVertex_1_0Marker" };
        QTest::newRow("flight exam")  << "exam"     << "teachSetting"
                                      << QStringList{ "teachCircle_0", "teachCircle_1", "teachOutline" };
    }

    void editPanelsAndVisuals()
    {
        QFETCH(QString, mission);
        QFETCH(QString, panel);
        QFETCH(QStringList, mapItems);

        MorvikMission* target = mission == QLatin1String("mapping") ? static_cast<MorvikMission*>(_mapping)
                              : mission == QLatin1String("waypoint") ? static_cast<MorvikMission*>(_waypoints)
                              : mission == QLatin1String("exam")     ? static_cast<MorvikMission*>(_exam)
                                                                      : static_cast<MorvikMission*>(_fence);
        if (target == _fence) {
            _fence->setVisibleOnMap(true);
        }
        _edit(target);
        QObject* panelItem = _waitItem(panel);
        QVERIFY2(panelItem, qPrintable(panel));
        QVERIFY(_item(QStringLiteral("missionSettingPanel"))->property("visible").toBool());
        for (const QString& name : mapItems) {
            QVERIFY2(_waitItem(name), qPrintable(name));
        }
        QObject* map = _item(QStringLiteral("MorvikViewMapping1Map"));
        QVERIFY(map);
        QMetaObject::invokeMethod(map, "locateTarget", Q_ARG(QVariant, QVariant::fromValue(kAreaCenter)), Q_ARG(QVariant, 16));
        _saveScreenshot(QStringLiteral("mission-panel-%1.png").arg(mission));

        _controller->saveMissionEdit();
        QTRY_VERIFY_WITH_TIMEOUT(!_item(panel), kVntWaitMs);
    }

    // "Plane area" and a tap on the map make a mapping-area mission around
    // the tapped point, current and opened for editing.
    void planeAreaTapCreatesMapping()
    {
        const int before = _controller->missions()->count();
        QObject* map = _item(QStringLiteral("MorvikViewMapping1Map"));
        QVERIFY(map);
        QMetaObject::invokeMethod(map, "locateTarget", Q_ARG(QVariant, QVariant::fromValue(kAreaCenter)), Q_ARG(QVariant, 16));
        _trigger(_item(QStringLiteral("createPlaneArea")));
        QObject* pickArea = _item(QStringLiteral("missionPickArea"));
        QVERIFY(pickArea);
        QTRY_VERIFY_WITH_TIMEOUT(pickArea->property("enabled").toBool(), kVntWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("pickPrompt"))->property("visible").toBool(), kVntWaitMs);

        // The tap goes to the map's centre; the map says which coordinate that is.
        auto* mapItem = qobject_cast<QQuickItem*>(map);
        QVERIFY(mapItem);
        const QPointF local(mapItem->width() / 2, mapItem->height() / 2);
        QObject* qtMap = mapItem->property("map").value<QObject*>();
        QVERIFY(qtMap);
        QGeoCoordinate tapped;
        QVERIFY(QMetaObject::invokeMethod(qtMap, "toCoordinate", Q_RETURN_ARG(QGeoCoordinate, tapped),
                                          Q_ARG(QPointF, local), Q_ARG(bool, false)));
        QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, mapItem->mapToScene(local).toPoint());

        QTRY_COMPARE_WITH_TIMEOUT(_controller->missions()->count(), before + 1, kVntWaitMs);
        auto* created = qobject_cast<MorvikMappingAreaMission*>(_controller->missions()->get(0));
        QVERIFY(created);
        QCOMPARE(_controller->currentMissionIndex(), 0);
        QVERIFY2(created->center().distanceTo(tapped) < 5, qPrintable(QString::number(created->center().distanceTo(tapped))));
        QVERIFY(!pickArea->property("enabled").toBool());
        QVERIFY(_waitItem(QStringLiteral("mappingSetting")));
        _saveScreenshot(QStringLiteral("mission-created-plane-area.png"));
        _controller->saveMissionEdit();
        _controller->deleteMisson(0);
        QTRY_COMPARE_WITH_TIMEOUT(_controller->missions()->count(), before, kVntWaitMs);
    }

    // The list shows every mission with its name and the icon of its type.
    void missionListRows()
    {
        QObject* toggle = _item(QStringLiteral("missionListToggle"));
        QVERIFY(toggle);
        toggle->setProperty("checked", true);
        QObject* list = _waitItem(QStringLiteral("missionList"));
        QVERIFY(list);
        QTRY_VERIFY_WITH_TIMEOUT(list->property("visible").toBool(), kVntWaitMs);

        const QList<QPair<MorvikMission*, QString>> expected = {
            { _mapping,   QStringLiteral("qrc:/src/FlightDisplay/images/mappingWhite.svg") },
            { _waypoints, QStringLiteral("qrc:/src/FlightDisplay/images/wayPointWhite.svg") },
            { _fence,     QStringLiteral("qrc:/src/FlightDisplay/images/fenceWhite.svg") },
        };
        for (const auto& entry : expected) {
            const int index = _indexOf(entry.first);
            QObject* icon = _waitItem(QStringLiteral("missionIcon_%1").arg(index));
            QVERIFY(icon);
            QCOMPARE(icon->property("source").toUrl().toString(), entry.second);
            QCOMPARE(icon->property("status").toInt(), 1);     // Image.Ready: the image exists
        }
        _saveScreenshot(QStringLiteral("mission-list.png"));

        // The elevation tab and the creation menu open.
        QObject* create = _item(QStringLiteral("missionCreateMenu"));
        QVERIFY(create);
        QMetaObject::invokeMethod(create, "open");
        QTRY_VERIFY_WITH_TIMEOUT(create->property("opened").toBool(), kVntWaitMs);
        _saveScreenshot(QStringLiteral("mission-create-menu.png"));
        QMetaObject::invokeMethod(create, "close");
        toggle->setProperty("checked", false);
    }

    // The icon of every mission type, unknown types included.
    void missionIcons_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("icon");
        const QString base = QStringLiteral("qrc:/src/FlightDisplay/images/");
        QTest::newRow("polygon")  << 0  << base + "mappingWhite.svg";
        QTest::newRow("circle")   << 1  << base + "mappingWhite.svg";
        QTest::newRow("corridor") << 2  << base + "mappingWhite.svg";
        QTest::newRow("waypoint") << 10 << base + "wayPointWhite.svg";
        QTest::newRow("fence")    << 11 << base + "fenceWhite.svg";
        QTest::newRow("swarm")    << 12 << base + "questionWhite.svg";
        QTest::newRow("exam")     << 13 << base + "circleFlightWhite.svg";
        QTest::newRow("unknown")  << 99 << base + "questionWhite.svg";
    }

    void missionIcons()
    {
        QFETCH(int, type);
        QFETCH(QString, icon);
        std::unique_ptr<QObject> probe(_create(
            "import QtQuick 2.15\n"
            "import \"qrc:/qml/Vantora/MorvikMission/MorvikMissionText.js\" as T\n"
            "QtObject { function icon(t) { return T.missionIcon(t) } }\n"));
        QVERIFY(probe);
        QVariant result;
        QVERIFY(QMetaObject::invokeMethod(probe.get(), "icon", Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, type)));
        QCOMPARE(result.toString(), icon);
    }

    // Leaving an edit with changes asks "Mission not saved! Exit?"; "Don't
    // save" puts a mapping area back as it was, "Save & Exit" keeps the
    // change; either way the edit ends. A mission without changes is left
    // without a question.
    void exitDialogAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("change");
        QTest::addColumn<bool>("asks");
        QTest::addColumn<bool>("kept");
        QTest::newRow("don't save")  << "exitDontSave"    << true  << true  << false;
        QTest::newRow("save & exit") << "exitSaveAndExit" << true  << true  << true;
        QTest::newRow("unchanged")   << ""                << false << false << true;
    }

    void exitDialogAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(bool, change);
        QFETCH(bool, asks);
        QFETCH(bool, kept);

        _edit(_mapping);
        QVERIFY(_waitItem(QStringLiteral("mappingSetting")));
        // The route angle is among what a cancelled edit puts back.
        const double before = _mapping->routeAngle();
        const double after = change ? std::fmod(before + 30, 360) : before;
        if (change) {
            _mapping->setRouteAngle(after);
            QCOMPARE(_mapping->missionStatus(), int(MorvikMission::EdittingNotSaved));
        }
        _click(_item(QStringLiteral("missionExitButton")));
        QObject* dialog = _item(QStringLiteral("missionExitDialog"));
        QVERIFY(dialog);
        if (asks) {
            QTRY_VERIFY_WITH_TIMEOUT(dialog->property("opened").toBool(), kVntWaitMs);
            // Still editing until answered.
            QCOMPARE(_controller->missionStatus(), int(MorvikMissionController::EdittingNoChanged));
            _saveScreenshot(QStringLiteral("mission-exit-dialog.png"));
            _click(_item(answer));
        } else {
            QVERIFY(!dialog->property("opened").toBool());
        }
        QCOMPARE(_controller->missionStatus(), int(MorvikMissionController::Saved));
        QTRY_COMPARE_WITH_TIMEOUT(_mapping->routeAngle(), kept ? after : before, kVntWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->property("visible").toBool(), kVntWaitMs);
    }

    // A waypoint mission cannot be put back: "Don't save" ends the edit
    // without writing, and the mission stays marked as not saved.
    void dontSaveWaypointLeavesEdit()
    {
        _edit(_waypoints);
        QVERIFY(_waitItem(QStringLiteral("waypointSetting")));
        _waypoints->setFlightSpeed(_waypoints->flightSpeed() + 1);
        QCOMPARE(_waypoints->missionStatus(), int(MorvikMission::EdittingNotSaved));
        _click(_item(QStringLiteral("missionExitButton")));
        QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("missionExitDialog"))->property("opened").toBool(), kVntWaitMs);
        _click(_item(QStringLiteral("exitDontSave")));
        QCOMPARE(_controller->missionStatus(), int(MorvikMissionController::Saved));
        QCOMPARE(_waypoints->missionStatus(), int(MorvikMission::EdittingNotSaved));
        QTRY_VERIFY_WITH_TIMEOUT(!_item(QStringLiteral("waypointSetting")), kVntWaitMs);
    }

    // Clicks and wheel turns on the panels over the map stay with them: a
    // click between a panel's controls added a waypoint to the edited route,
    // a wheel turn over a panel zoomed the map.
    void panelsKeepClicksAndWheelFromMap()
    {
        auto* mapItem = qobject_cast<QQuickItem*>(_waitItem(QStringLiteral("MorvikViewMapping1Map")));
        QVERIFY(mapItem);
        QObject* toggle = _item(QStringLiteral("missionListToggle"));
        QVERIFY(toggle);
        // A desktop-sized window, so that open map shows between the list and the panel.
        const QSize size = _window->size();
        _window->resize(1600, 900);
        const bool wasOpen = toggle->property("checked").toBool();
        toggle->setProperty("checked", true);
        QMetaObject::invokeMethod(mapItem, "locateTarget", Q_ARG(QVariant, QVariant::fromValue(kAreaCenter)), Q_ARG(QVariant, 15));
        _edit(_waypoints);
        QVERIFY(_waitItem(QStringLiteral("waypointSetting")));
        auto* panel = qobject_cast<QQuickItem*>(_item(QStringLiteral("missionSettingPanel")));
        auto* tool = qobject_cast<QQuickItem*>(_item(QStringLiteral("waypointMapTool")));
        auto* list = qobject_cast<QQuickItem*>(_item(QStringLiteral("missionList")));
        QVERIFY(panel && tool && list);
        QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible() && tool->isVisible() && list->isVisible(), kVntWaitMs);
        QVERIFY(tool->property("addByClick").toBool());

        const auto wheel = [this](const QPointF& scenePos) {
            QWheelEvent event(scenePos, _window->mapToGlobal(scenePos.toPoint()), QPoint(), QPoint(0, 120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QGuiApplication::sendEvent(_window, &event);
        };
        // The map object is replaced when its provider is unavailable: asked each time.
        const auto zoom = [mapItem]() {
            QObject* map = mapItem->property("map").value<QObject*>();
            return map ? map->property("zoomLevel").toDouble() : -1.0;
        };
        const int waypoints = _waypoints->waypointCount();

        // Control: on the open map, between the list and the panel, both
        // reach the map.
        const auto listRight = [list]() { return list->mapToScene(QPointF(list->width(), 0)).x(); };
        const auto panelLeft = [panel]() { return panel->mapToScene(QPointF(0, 0)).x(); };
        QTRY_VERIFY_WITH_TIMEOUT(panelLeft() - listRight() > 100, kVntWaitMs);
        const QPointF open((listRight() + panelLeft()) / 2, panel->mapToScene(QPointF(0, panel->height() / 3)).y());
        double before = zoom();
        wheel(open);
        QTRY_VERIFY_WITH_TIMEOUT(zoom() != before, kVntWaitMs);
        QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, open.toPoint());
        QTRY_COMPARE_WITH_TIMEOUT(_waypoints->waypointCount(), waypoints + 1, kVntWaitMs);
        _waypoints->removeWaypoint(_waypoints->waypointCount() - 1);
        QCOMPARE(_waypoints->waypointCount(), waypoints);

        // Between the controls of each panel (its left margin): nothing
        // reaches the map.
        for (QQuickItem* item : { panel, tool, list }) {
            const QPointF inside = item->mapToScene(QPointF(2, item->height() / 2));
            before = zoom();
            wheel(inside);
            QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, inside.toPoint());
            QTest::qWait(300);
            QVERIFY2(zoom() == before, qPrintable(item->objectName()));
            QVERIFY2(_waypoints->waypointCount() == waypoints, qPrintable(item->objectName()));
        }

        _leaveEdit();
        QTRY_VERIFY_WITH_TIMEOUT(!_item(QStringLiteral("waypointSetting")), kVntWaitMs);
        toggle->setProperty("checked", wasOpen);
        _window->resize(size);
    }

    // Before the first terrain profile the chart's axes span the distance
    // asked for and a plain height range (an empty axis labelled 0, 0, 1, 1, 1).
    void terrainAxesBeforeProfile()
    {
        QObject* axisX = _waitItem(QStringLiteral("terrainAxisX"));
        QVERIFY(axisX);
        const double range = _controller->terrainXRange();
        QCOMPARE(axisX->property("min").toDouble(), 0.0);
        QCOMPARE(axisX->property("max").toDouble(), range);
        _controller->setTerrainXRange(2500);
        QCOMPARE(axisX->property("max").toDouble(), 2500.0);
        _controller->setTerrainXRange(range);
    }

    // With a vehicle connected, editing a route clears the right side of the
    // instruments (the panel's Save and Exit sit there) and the bottom of the
    // terrain chart (the waypoint tools sit there); both come back after.
    void editingClearsInstrumentsAndChart()
    {
        StationFixture station;
        std::unique_ptr<SimulatedVehicle> sim;
        Vehicle* vehicle = station.connectSimulatedVehicle(32, sim);
        QVERIFY(vehicle);
        QVERIFY(station.waitUntilActive(vehicle));
        QObject* instruments = _waitItem(QStringLiteral("instrumentPanel"));
        QObject* chart = _waitItem(QStringLiteral("terrainChartWidget"));
        QVERIFY(instruments && chart);
        QTRY_VERIFY_WITH_TIMEOUT(instruments->property("visible").toBool() && chart->property("visible").toBool(), kVntWaitMs);

        _edit(_waypoints);
        QVERIFY(_waitItem(QStringLiteral("waypointSetting")));
        QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("waypointMapTool"))->property("visible").toBool(), kVntWaitMs);
        QVERIFY(!instruments->property("visible").toBool());
        QVERIFY(!chart->property("visible").toBool());

        _controller->saveMissionEdit();
        QTRY_VERIFY_WITH_TIMEOUT(!_item(QStringLiteral("waypointSetting")), kVntWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(instruments->property("visible").toBool() && chart->property("visible").toBool(), kVntWaitMs);

        // The guided actions on the left move clear of the open mission list.
        auto* list = qobject_cast<QQuickItem*>(_waitItem(QStringLiteral("missionList")));
        auto* actions = qobject_cast<QQuickItem*>(_waitItem(QStringLiteral("guidedActionBar")));
        QObject* toggle = _item(QStringLiteral("missionListToggle"));
        QVERIFY(list && actions && toggle);
        const bool wasOpen = toggle->property("checked").toBool();
        toggle->setProperty("checked", true);
        QTRY_VERIFY_WITH_TIMEOUT(list->isVisible(), kVntWaitMs);
        const auto right = [](QQuickItem* item) { return item->mapToScene(QPointF(item->width(), 0)).x(); };
        const auto left = [](QQuickItem* item) { return item->mapToScene(QPointF(0, 0)).x(); };
        QTRY_VERIFY_WITH_TIMEOUT(left(actions) >= right(list), kVntWaitMs);
        toggle->setProperty("checked", wasOpen);
    }

    // "Add action" adds the chosen kind to the selected waypoint, and the
    // map labels the waypoint with the kind's name.
    void addActionOnWaypointPanel_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("label");
        QTest::newRow("land")           << 0 << "Land ";
        QTest::newRow("jump")           << 1 << "Jump ";
        QTest::newRow("servo")          << 2 << "Servo ";
        QTest::newRow("delay")          << 3 << "Delay ";
        QTest::newRow("yaw")            << 4 << "Yaw ";
        QTest::newRow("start photos")   << 5 << "Take photos ";
        QTest::newRow("stop photos")    << 6 << "Stop photos ";
        QTest::newRow("one photo")      << 7 << "TakeOnephoto ";
    }

    void addActionOnWaypointPanel()
    {
        QFETCH(int, kind);
        QFETCH(QString, label);

        _edit(_waypoints);
        QVERIFY(_waitItem(QStringLiteral("waypointSetting")));
        _waypoints->setSelectedWayPointIndex(1);
        auto* waypoint = qobject_cast<WaypointItem*>(_waypoints->wayPoints()->get(1));
        QVERIFY(waypoint);
        const int before = waypoint->actionList()->count();

        QObject* kindCombo = _waitItem(QStringLiteral("wpActionKind"));
        QVERIFY(kindCombo);
        kindCombo->setProperty("currentIndex", kind);
        _click(_item(QStringLiteral("wpAddAction")));
        QCOMPARE(waypoint->actionList()->count(), before + 1);
        auto* added = qobject_cast<WaypointAction*>(waypoint->actionList()->get(before));
        QVERIFY(added);
        QCOMPARE(added->action(), kind);

        QObject* visuals = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((visuals = [&]() -> QObject* {
            QObject* layer = _item(QStringLiteral("missionMapLayer"));
            return layer ? layer->property("item").value<QObject*>() : nullptr; }()) != nullptr, kVntWaitMs);
        QVariant name;
        QVERIFY(QMetaObject::invokeMethod(visuals, "actionName", Q_RETURN_ARG(QVariant, name), Q_ARG(QVariant, kind)));
        QCOMPARE(name.toString(), label);
        QVariant text;
        QVERIFY(QMetaObject::invokeMethod(visuals, "actionsText", Q_RETURN_ARG(QVariant, text),
                                          Q_ARG(QVariant, QVariant::fromValue<QObject*>(waypoint))));
        QVERIFY2(text.toString().endsWith(label), qPrintable(text.toString()));

        if (kind == 0) {
            _saveScreenshot(QStringLiteral("mission-waypoint-action.png"));
        }
        waypoint->removeAction(before);
        QCOMPARE(waypoint->actionList()->count(), before);
    }

    // A press for every vehicle asks first, naming the vehicles, and sends
    // DO_SET_SERVO only when confirmed; a press for the active vehicle alone
    // runs at once.
    void motorButtonForEveryVehicleAsksFirst_data()
    {
        QTest::addColumn<bool>("allVehicles");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("sends");
        QTest::newRow("active vehicle")         << false << ""                   << true;
        QTest::newRow("every vehicle, ok")      << true  << "motorConfirmOk"     << true;
        QTest::newRow("every vehicle, cancel")  << true  << "motorConfirmCancel" << false;
    }

    void motorButtonForEveryVehicleAsksFirst()
    {
        QFETCH(bool, allVehicles);
        QFETCH(QString, answer);
        QFETCH(bool, sends);

        StationFixture station;
        std::unique_ptr<SimulatedVehicle> sim;
        Vehicle* vehicle = station.connectSimulatedVehicle(31, sim);
        QVERIFY(vehicle);
        QVERIFY(station.waitUntilActive(vehicle));
        sim->answerConnectRequests();

        _controller->addMotorControlButton();
        const int index = _controller->motorOutputs()->count() - 1;
        auto* button = qobject_cast<MotorOutputButton*>(_controller->motorOutputs()->get(index));
        QVERIFY(button);
        button->setName(QStringLiteral("Release"));
        button->appendMotorAction(MotorOutputAction::ActionPWM, 0);
        auto* step = qobject_cast<MotorOutputAction*>(button->motorActions()->get(0));
        step->setChannelEnable(8, true);
        step->setChannelValue(1900);

        QObject* all = _waitItem(QStringLiteral("motorAllVehicles"));
        QVERIFY(all);
        all->setProperty("checked", allVehicles);
        QObject* press = _waitItem(QStringLiteral("motorButton_%1").arg(index));
        QVERIFY(press);
        QTRY_VERIFY_WITH_TIMEOUT(press->property("enabled").toBool(), kVntWaitMs);
        _click(press);

        QObject* dialog = _item(QStringLiteral("motorConfirmDialog"));
        QVERIFY(dialog);
        if (allVehicles) {
            QTRY_VERIFY_WITH_TIMEOUT(dialog->property("opened").toBool(), kVntWaitMs);
            QVERIFY(!button->running());
            const QString text = _item(QStringLiteral("motorConfirmText"))->property("text").toString();
            QVERIFY2(text.contains(QStringLiteral("Release")) && text.contains(QStringLiteral("31")), qPrintable(text));
            _saveScreenshot(QStringLiteral("mission-motor-confirm.png"));
            _click(_item(answer));
        } else {
            QVERIFY(!dialog->property("opened").toBool());
        }

        auto servoCommands = [&]() {
            int count = 0;
            for (const mavlink_message_t& message : sim->receivedMessages(MAVLINK_MSG_ID_COMMAND_LONG)) {
                mavlink_command_long_t command;
                mavlink_msg_command_long_decode(&message, &command);
                // PWM in param2, the channel mask in param6 (channel 9 is bit 8).
                if (command.command == cmdDoSetServo && int(command.param2) == 1900 && int(command.param6) == 0x100) {
                    count++;
                }
            }
            return count;
        };
        if (sends) {
            QTRY_VERIFY_WITH_TIMEOUT(servoCommands() > 0, kVntWaitMs);
        } else {
            QTest::qWait(1500);
            QCOMPARE(servoCommands(), 0);
            QVERIFY(!button->running());
        }
        QTRY_VERIFY_WITH_TIMEOUT(!button->running(), kVntWaitMs);
        _controller->deleteMotorControlButton(index);
    }

    // The manager's reference shapes are on the map: a square as a filled
    // polygon in its colour and opacity, a line, and a shape loaded in line
    // style as an open path (no fill).
    void referenceShapesOnMap()
    {
        MorvikMapItemManger* manager = _manager();
        MorvikPolygon* square = _polygon(0);
        QVERIFY(square);
        auto* line = qobject_cast<MorvikMapLine*>(manager->lines()->get(0));
        QVERIFY(line);

        QObject* drawn = _waitItem(QStringLiteral("mapItemPolygon_0"));
        QVERIFY(drawn);
        QTRY_VERIFY_WITH_TIMEOUT(samePlaces(mapItemPath(drawn), coordinates(square->polygonPath())), kVntWaitMs);
        QCOMPARE(mapItemPath(drawn).size(), 4);
        QObject* drawnLine = _waitItem(QStringLiteral("mapItemLine_0"));
        QVERIFY(drawnLine);
        QTRY_VERIFY_WITH_TIMEOUT(samePlaces(mapItemPath(drawnLine), coordinates(line->line())), kVntWaitMs);
        QCOMPARE(mapItemPath(drawnLine).size(), 2);
        QCOMPARE(drawnLine->property("line").value<QObject*>()->property("color").value<QColor>(), QColor("yellow"));

        // Colour and opacity are the square's: the border in the colour, the
        // fill in the colour at the opacity.
        const QString color = square->polyGonColor();
        const double opacity = square->polyGonOpacity();
        square->setPolyGonColor(QStringLiteral("red"));
        square->setPolyGonOpacity(0.3);
        QTRY_COMPARE_WITH_TIMEOUT(drawn->property("border").value<QObject*>()->property("color").value<QColor>(), QColor("red"), kVntWaitMs);
        const QColor fill = drawn->property("color").value<QColor>();
        QCOMPARE(fill.rgb(), QColor("red").rgb());
        QVERIFY2(std::abs(fill.alphaF() - 0.3) < 0.01, qPrintable(QString::number(fill.alphaF())));
        square->setPolyGonColor(color);
        square->setPolyGonOpacity(opacity);

        // A path loaded from a file: a line-style polygon, drawn open.
        const QList<QGeoCoordinate> path = { kAreaCenter.atDistanceAndAzimuth(200, 0), kAreaCenter.atDistanceAndAzimuth(250, 20),
                                             kAreaCenter.atDistanceAndAzimuth(300, 0) };
        manager->addPolygonFromPath(path, true, 0, QStringLiteral("green"));
        QObject* open = _waitItem(QStringLiteral("mapItemPath_1"));
        QVERIFY(open);
        QTRY_VERIFY_WITH_TIMEOUT(samePlaces(mapItemPath(open), path), kVntWaitMs);
        QCOMPARE(open->property("line").value<QObject*>()->property("color").value<QColor>(), QColor("green"));
        QVERIFY(!_item(QStringLiteral("mapItemPolygon_1")));

        QObject* map = _item(QStringLiteral("MorvikViewMapping1Map"));
        QMetaObject::invokeMethod(map, "locateTarget", Q_ARG(QVariant, QVariant::fromValue(kAreaCenter)), Q_ARG(QVariant, 15));
        _saveScreenshot(QStringLiteral("mission-reference-shapes.png"));
    }

    // A click on a square's centre selects it: its settings open with its
    // area, and its vertex and split handles appear; closing the settings
    // ends the selection and takes the handles away.
    void selectingShapeOpensSettings()
    {
        MorvikMapItemManger* manager = _manager();
        QObject* centre = _waitItem(QStringLiteral("mapItemCenter_0"));
        QVERIFY(centre);
        QVERIFY(!_item(QStringLiteral("mapItemVertex_0_0Marker")));
        QVERIFY(QMetaObject::invokeMethod(centre, "clicked"));
        QCOMPARE(manager->selectedPolygonIndex(), 0);
        QObject* setting = _item(QStringLiteral("mapItemPolygonSetting"));
        QVERIFY(setting);
        QTRY_VERIFY_WITH_TIMEOUT(setting->property("opened").toBool(), kVntWaitMs);
        for (int i = 0; i < 4; i++) {
            QVERIFY(_waitItem(QStringLiteral("mapItemVertex_0_%1Marker").arg(i)));
            QVERIFY(_waitItem(QStringLiteral("mapItemSplit_0_%1Marker").arg(i)));
        }
        // Corners 100 m from the centre: a square of 20,000 m², 2 ha, 30 mu.
        const QString area = _item(QStringLiteral("mapItemArea"))->property("text").toString();
        QVERIFY2(area == QStringLiteral("Polygon area: 2.00 ha / 30.0 mu"), qPrintable(area));
        // The first vertex's coordinates, whole.
        const QString lat = _item(QStringLiteral("mapItemVertexLatField"))->property("text").toString();
        QCOMPARE(lat, QString::number(_polygon(0)->polygonPath().at(0).value<QGeoCoordinate>().latitude(), 'f', 7));
        _saveScreenshot(QStringLiteral("mission-reference-shape-setting.png"));

        _click(_item(QStringLiteral("mapItemSettingClose")));
        QTRY_VERIFY_WITH_TIMEOUT(!setting->property("visible").toBool(), kVntWaitMs);
        QCOMPARE(manager->selectedPolygonIndex(), -1);
        QTRY_VERIFY_WITH_TIMEOUT(!_item(QStringLiteral("mapItemVertex_0_0Marker")), kVntWaitMs);
    }

    // Each handle edits its own shape at its own index: a polygon vertex and
    // a line end move to where they are dragged, the centre moves the whole
    // square, a split handle adds the edge's middle.
    void shapeHandlesEdit_data()
    {
        QTest::addColumn<QString>("handle");
        QTest::newRow("polygon vertex") << "mapItemVertex_0_2";
        QTest::newRow("polygon centre") << "mapItemCenter_0";
        QTest::newRow("polygon split")  << "mapItemSplit_0_1";
        QTest::newRow("line end")       << "mapItemLineEnd_0_1";
    }

    void shapeHandlesEdit()
    {
        QFETCH(QString, handle);
        MorvikMapItemManger* manager = _manager();
        // A square of its own, so the shapes of initTestCase stay as they are.
        manager->addPolygon(kAreaCenter.atDistanceAndAzimuth(600, 90), 100);
        const int index = manager->polygons()->count() - 1;
        MorvikPolygon* square = _polygon(index);
        manager->setSelectedPolygonIndex(index);
        const QString name = QString(handle).replace(QStringLiteral("_0"), QStringLiteral("_%1").arg(index));
        const QList<QGeoCoordinate> before = coordinates(square->polygonPath());
        auto* line = qobject_cast<MorvikMapLine*>(manager->lines()->get(0));
        const QList<QGeoCoordinate> lineBefore = coordinates(line->line());

        if (handle == QLatin1String("mapItemVertex_0_2")) {
            const QGeoCoordinate to = before[2].atDistanceAndAzimuth(30, 180);
            _dragHandle(name, to);
            QList<QGeoCoordinate> expected = before;
            expected[2] = to;
            QTRY_VERIFY_WITH_TIMEOUT(samePlaces(coordinates(square->polygonPath()), expected), kVntWaitMs);
            QTRY_VERIFY_WITH_TIMEOUT(samePlaces(mapItemPath(_item(QStringLiteral("mapItemPolygon_%1").arg(index))), expected), kVntWaitMs);
        } else if (handle == QLatin1String("mapItemCenter_0")) {
            const QGeoCoordinate to = square->center().atDistanceAndAzimuth(50, 0);
            _dragHandle(name, to);
            QTRY_VERIFY_WITH_TIMEOUT(square->center().distanceTo(to) < 0.01, kVntWaitMs);
            for (int i = 0; i < before.size(); i++) {
                const QGeoCoordinate now = square->polygonPath().at(i).value<QGeoCoordinate>();
                QVERIFY(std::abs(before[i].distanceTo(now) - 50) < 0.1);
                QVERIFY(std::abs(before[i].azimuthTo(now)) < 0.5);
            }
        } else if (handle == QLatin1String("mapItemSplit_0_1")) {
            QObject* split = _waitItem(name);
            QVERIFY(split);
            QVERIFY(QMetaObject::invokeMethod(split, "clicked"));
            QCOMPARE(square->polygonPath().size(), 5);
            const QGeoCoordinate middle = square->polygonPath().at(2).value<QGeoCoordinate>();
            QVERIFY(std::abs(middle.distanceTo(before[1]) - middle.distanceTo(before[2])) < 0.1);
            QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("mapItemVertex_%1_4Marker").arg(index)), kVntWaitMs);
        } else {
            const QGeoCoordinate to = lineBefore[1].atDistanceAndAzimuth(40, 0);
            _dragHandle(QStringLiteral("mapItemLineEnd_0_1"), to);
            QTRY_VERIFY_WITH_TIMEOUT(samePlaces(coordinates(line->line()), { lineBefore[0], to }), kVntWaitMs);
            QTRY_VERIFY_WITH_TIMEOUT(samePlaces(mapItemPath(_item(QStringLiteral("mapItemLine_0"))), { lineBefore[0], to }), kVntWaitMs);
            line->adjustVertex(lineBefore[1], 1);
        }
    }

    // The settings' buttons and the vertex menu edit the selected square
    // (corners A B C D): the vertex order, its vertices, the shape itself
    // and the missions made from it.
    void shapeSettingActions_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("order");        // the vertices after, by their old letters
        QTest::addColumn<int>("polygonsDelta");
        QTest::addColumn<int>("missionType");     // of a mission made, or -1
        QTest::newRow("reverse index")       << "mapItemReverse"           << "ADCB" << 0  << -1;
        QTest::newRow("shift left")          << "mapItemShiftLeft"         << "BCDA" << 0  << -1;
        QTest::newRow("shift right")         << "mapItemShiftRight"        << "DABC" << 0  << -1;
        QTest::newRow("delete this vertex")  << "mapItemDeleteVertex"      << "ACD"  << 0  << -1;
        QTest::newRow("delete all vertexes") << "mapItemDeleteAllVertexes" << ""     << 0  << -1;
        QTest::newRow("delete polygon")      << "mapItemDeletePolygon"     << ""     << -1 << -1;
        QTest::newRow("waypoint mission")    << "mapItemCreateWaypoint"    << "ABCD" << 0  << int(MorvikMission::WayPointType);
        QTest::newRow("mapping mission")     << "mapItemCreateMapping"     << "ABCD" << 0  << int(MorvikMission::MappingPolygonType);
    }

    void shapeSettingActions()
    {
        QFETCH(QString, button);
        QFETCH(QString, order);
        QFETCH(int, polygonsDelta);
        QFETCH(int, missionType);

        MorvikMapItemManger* manager = _manager();
        manager->addPolygon(kAreaCenter.atDistanceAndAzimuth(600, 90), 100);
        const int count = manager->polygons()->count();
        const int index = count - 1;
        QPointer<MorvikPolygon> square = _polygon(index);
        const QList<QGeoCoordinate> before = coordinates(square->polygonPath());
        const int missions = _controller->missions()->count();

        QObject* centre = _waitItem(QStringLiteral("mapItemCenter_%1").arg(index));
        QVERIFY(centre);
        QVERIFY(QMetaObject::invokeMethod(centre, "clicked"));
        QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("mapItemPolygonSetting"))->property("opened").toBool(), kVntWaitMs);
        if (button.startsWith(QLatin1String("mapItemDelete")) && button != QLatin1String("mapItemDeletePolygon")) {
            // The vertex menu of vertex B.
            QObject* vertex = _waitItem(QStringLiteral("mapItemVertex_%1_1").arg(index));
            QVERIFY(vertex);
            QVERIFY(QMetaObject::invokeMethod(vertex, "clicked"));
            QCOMPARE(square->selectedVertexIndex(), 1);
            QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("mapItemVertexMenu"))->property("opened").toBool(), kVntWaitMs);
            _trigger(_item(button));
        } else {
            _click(_item(button));
        }

        QTRY_COMPARE_WITH_TIMEOUT(manager->polygons()->count(), count + polygonsDelta, kVntWaitMs);
        if (polygonsDelta < 0) {
            QTRY_VERIFY_WITH_TIMEOUT(!square, kVntWaitMs);
            QTRY_VERIFY_WITH_TIMEOUT(!_item(QStringLiteral("mapItemPolygon_%1").arg(index)), kVntWaitMs);
            QVERIFY(!_item(QStringLiteral("mapItemPolygonSetting"))->property("visible").toBool());
            return;
        }
        QList<QGeoCoordinate> expected;
        for (QChar letter : order) {
            expected.append(before[letter.unicode() - 'A']);
        }
        QVERIFY(samePlaces(coordinates(square->polygonPath()), expected));
        QTRY_VERIFY_WITH_TIMEOUT(samePlaces(mapItemPath(_item(QStringLiteral("mapItemPolygon_%1").arg(index))), expected), kVntWaitMs);

        if (missionType >= 0) {
            QTRY_COMPARE_WITH_TIMEOUT(_controller->missions()->count(), missions + 1, kVntWaitMs);
            auto* made = qobject_cast<MorvikMission*>(_controller->missions()->get(0));
            QVERIFY(made);
            QCOMPARE(int(made->missionType()), missionType);
            QVERIFY(!_item(QStringLiteral("mapItemPolygonSetting"))->property("visible").toBool());
            _leaveEdit();
            _controller->deleteMisson(0);
            QTRY_COMPARE_WITH_TIMEOUT(_controller->missions()->count(), missions, kVntWaitMs);
        } else {
            QCOMPARE(_controller->missions()->count(), missions);
        }
    }

    // The line's end menu deletes the line.
    void lineMenuDeletesLine()
    {
        MorvikMapItemManger* manager = _manager();
        manager->addLine(kAreaCenter.atDistanceAndAzimuth(500, 0), 100);
        const int index = manager->lines()->count() - 1;
        QVERIFY(_waitItem(QStringLiteral("mapItemLine_%1").arg(index)));
        QObject* end = _waitItem(QStringLiteral("mapItemLineEnd_%1_0").arg(index));
        QVERIFY(end);
        QVERIFY(QMetaObject::invokeMethod(end, "clicked"));
        QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("mapItemLineMenu"))->property("opened").toBool(), kVntWaitMs);
        _trigger(_item(QStringLiteral("mapItemDeleteLine")));
        QCOMPARE(manager->lines()->count(), index);
        QTRY_VERIFY_WITH_TIMEOUT(!_item(QStringLiteral("mapItemLine_%1").arg(index)), kVntWaitMs);
        QVERIFY(_item(QStringLiteral("mapItemLine_0")));
    }

    // "Add map polygon" and "Add map line" of the map tools, then a tap:
    // the shape is added around the tapped point, in its size, and drawn.
    void mapToolAddsShape_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::newRow("polygon") << "toolAddPolygon";
        QTest::newRow("line")    << "toolAddLine";
    }

    void mapToolAddsShape()
    {
        QFETCH(QString, tool);
        const bool polygon = tool == QLatin1String("toolAddPolygon");
        MorvikMapItemManger* manager = _manager();
        QmlObjectListModel* model = polygon ? manager->polygons() : manager->lines();
        const int index = model->count();

        QObject* item = _item(tool);
        QVERIFY(item);
        QVERIFY(item->property("enabled").toBool());
        _trigger(item);
        QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("missionPickArea"))->property("enabled").toBool(), kVntWaitMs);
        const QGeoCoordinate tapped = _tapMapCenter();
        QVERIFY(tapped.isValid());
        QTRY_COMPARE_WITH_TIMEOUT(model->count(), index + 1, kVntWaitMs);
        QVERIFY(!_item(QStringLiteral("missionPickArea"))->property("enabled").toBool());

        QObject* drawn = _waitItem(QString::fromLatin1(polygon ? "mapItemPolygon_%1" : "mapItemLine_%1").arg(index));
        QVERIFY(drawn);
        QTRY_VERIFY_WITH_TIMEOUT(mapItemPath(drawn).size() == (polygon ? 4 : 2), kVntWaitMs);
        if (polygon) {
            const QList<QGeoCoordinate> corners = coordinates(_polygon(index)->polygonPath());
            for (const QGeoCoordinate& corner : corners) {
                QVERIFY2(std::abs(corner.distanceTo(tapped) - kToolShapeSize) < 0.5, qPrintable(QString::number(corner.distanceTo(tapped))));
            }
            _saveScreenshot(QStringLiteral("mission-tool-added-polygon.png"));
        } else {
            const QList<QGeoCoordinate> ends = coordinates(qobject_cast<MorvikMapLine*>(model->get(index))->line());
            QVERIFY(std::abs(ends[0].distanceTo(ends[1]) - kToolShapeSize) < 0.5);
            QVERIFY(std::abs(ends[0].distanceTo(tapped) - kToolShapeSize / 2) < 0.5);
        }
        QVERIFY(samePlaces(mapItemPath(drawn), polygon ? coordinates(_polygon(index)->polygonPath())
                                                       : coordinates(qobject_cast<MorvikMapLine*>(model->get(index))->line())));
    }

    // "Select KML File" hands the chosen file to the manager: its polygon is
    // drawn and the map goes to its first vertex.
    void selectKmlFileLoadsShapes()
    {
        QObject* tool = _item(QStringLiteral("toolLoadKml"));
        QVERIFY(tool);
        QVERIFY(tool->property("enabled").toBool());

        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QGeoCoordinate first = kAreaCenter.atDistanceAndAzimuth(2000, 45);
        QString ring;
        for (const QGeoCoordinate& c : { first, first.atDistanceAndAzimuth(150, 90), first.atDistanceAndAzimuth(212, 135),
                                         first.atDistanceAndAzimuth(150, 180), first }) {
            ring += QStringLiteral("%1,%2,0 ").arg(c.longitude(), 0, 'f', 8).arg(c.latitude(), 0, 'f', 8);
        }
        const QString path = folder.filePath(QStringLiteral("area.kml"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><Placemark><Polygon>"
                                  "<outerBoundaryIs><LinearRing><coordinates>%1</coordinates></LinearRing></outerBoundaryIs>"
                                  "</Polygon></Placemark></Document></kml>\n").arg(ring).toUtf8());
        file.close();

        const int index = _manager()->polygons()->count();
        QObject* dialog = _item(QStringLiteral("itemKmlDialog"));
        QVERIFY(dialog);
        QVERIFY(QMetaObject::invokeMethod(dialog, "acceptedForLoad", Q_ARG(QString, path)));
        QTRY_COMPARE_WITH_TIMEOUT(_manager()->polygons()->count(), index + 1, kVntWaitMs);
        QObject* drawn = _waitItem(QStringLiteral("mapItemPolygon_%1").arg(index));
        QVERIFY(drawn);
        QTRY_VERIFY_WITH_TIMEOUT(!mapItemPath(drawn).isEmpty(), kVntWaitMs);
        QVERIFY(mapItemPath(drawn).first().distanceTo(first) < 0.5);
        auto* mapItem = qobject_cast<QQuickItem*>(_item(QStringLiteral("MorvikViewMapping1Map")));
        QObject* qtMap = mapItem->property("map").value<QObject*>();
        QTRY_VERIFY_WITH_TIMEOUT(qtMap->property("center").value<QGeoCoordinate>().distanceTo(first) < 5, kVntWaitMs);
    }

    // The charts make the series their chart objects ask for, of the asked
    // type, and hand them back; other types get none.
    void chartsCreateAskedSeries_data()
    {
        QTest::addColumn<QString>("widget");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("made");
        for (const char* widget : { "TerrainChartWidget", "MethaneDetectionWidget" }) {
            QTest::addRow("%s line", widget)    << widget << 0 << true;
            QTest::addRow("%s area", widget)    << widget << 1 << true;
            QTest::addRow("%s scatter", widget) << widget << 6 << true;
            QTest::addRow("%s spline", widget)  << widget << 7 << true;
            QTest::addRow("%s bar", widget)     << widget << 2 << false;
        }
    }

    void chartsCreateAskedSeries()
    {
        QFETCH(QString, widget);
        QFETCH(int, type);
        QFETCH(bool, made);

        auto* chartController = new MorvikChartController(this);
        auto* data = new MorvikChartData(chartController, QStringLiteral("values"), type, 0);
        const QByteArray source = "import QtQuick 2.15\nimport Vantora.MorvikMission 1.0\n"
                                + widget.toUtf8() + " { width: 600; height: 300 }\n";
        std::unique_ptr<QObject> page(_create(source));
        QVERIFY(page);
        page->setProperty("chartController", QVariant::fromValue<QObject*>(chartController));
        emit chartController->addSeriesSingalForQml(data, QStringLiteral("values"), type);
        if (made) {
            QVERIFY(data->pSeries());
            QCOMPARE(int(data->pSeries()->type()), type);
            QVERIFY(chartController->chartFields().contains(QVariant::fromValue<QObject*>(data)));
        } else {
            QVERIFY(!data->pSeries());
        }
        page.reset();
        delete chartController;
    }
};

VNT_TEST_APP_MAIN(MorvikMissionPagesTest)

#include "MorvikMissionPagesTest.moc"
