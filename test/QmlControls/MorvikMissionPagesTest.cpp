// The vendor mission pages of the fly view on the real station: with one
// mission of each type in the controller, every page and panel loads
// without a QML warning and draws its mission on the map; the mission list
// shows each type's icon; the exit of an edit asks before losing changes
// and each answer does what it says; the waypoint panel adds actions and the
// map names them; a motor-output button pressed for every vehicle asks
// first (naming them) and only then sends; the charts make every series the
// chart objects ask for. Under an X server each page is kept as a
// screenshot (test artefacts, not compared).

#include "../Vehicle/VehicleTestFixture.h"

#include "MorvikChartController.h"
#include "MorvikChartData.h"
#include "MorvikGeoFenceMission.h"
#include "MorvikMapItemManger.h"
#include "MorvikMappingAreaMission.h"
#include "MorvikMissionController.h"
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
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtCharts/QAbstractSeries>
#include <QtCharts/QChart>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

constexpr int cmdDoSetServo = 183;

const QGeoCoordinate kAreaCenter(47.3977, 8.5456);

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
