// Sending a vendor mission from the fly view's mission pages, in the
// station's window, against the simulated vehicle: "Upload mission" stays in
// sight below the waypoint panel's scrolled tabs; while the vehicle flies a
// mission in Auto the upload first asks (naming the vehicle) and sends only
// once the operator slides; afterwards the fly view draws what the vehicle
// holds. "start mission" of a mission the vehicle does not hold offers the
// upload; "Load new mission" opens in the missions folder; "Don't save"
// leaves the mission's file and the mission as they were.

#include "../Vehicle/VehicleTestFixture.h"

#include "MissionController.h"
#include "MissionItem.h"
#include "MorvikMissionController.h"
#include "MorvikPlanManager.h"
#include "MorvikWaypointMission.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "AppSettings.h"
#include "SimpleMissionItem.h"
#include "SimulatedMissionServer.h"
#include "VntApplication.h"
#include "VntPixelChecks.h"
#include "VntQmlTestHelpers.h"
#include "VntTestApp.h"
#include "VntToolbox.h"
#include "WaypointItem.h"

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QGeoCoordinate>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

const QGeoCoordinate kRouteStart(47.3977, 8.5456, 100);

constexpr uint8_t  kArduPilot      = 3;
constexpr uint64_t kUploadCaps     = 0x4 | 0x2000;   // MISSION_INT, MAVLink 2
constexpr uint8_t  kArmedCustom    = 128 | 1;        // armed, custom mode
constexpr uint8_t  kDisarmedCustom = 1;
constexpr uint32_t kCopterAuto     = 3;
constexpr uint32_t kCopterLoiter   = 5;
constexpr int      kCmdWaypoint    = 16;

// The scene rectangle of an item.
QRectF sceneRect(QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The share of an item's area that the window draws nearly white (a white
// text's pixels over a dark panel).
double whiteShare(QQuickWindow* window, QQuickItem* item)
{
    return VntPixelChecks::drawnShare(window, item, [](const QColor& pixel) {
        return pixel.red() > 200 && pixel.green() > 200 && pixel.blue() > 200;
    });
}

} // namespace

class MorvikMissionUploadPagesTest : public QObject
{
    Q_OBJECT

private:
    QQuickWindow*                 _window     = nullptr;
    MorvikMissionController*      _controller = nullptr;
    QPointer<MorvikWaypointMission> _route;
    QScopedPointer<QTemporaryDir> _saveDir;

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

    QString _missionsFolder() const { return QDir(_saveDir->path()).filePath(QStringLiteral("Missions")); }

    void _saveScreenshot(const QString& fileName)
    {
        QVERIFY(VntQmlTest::saveScreenshot(_window, fileName));
    }

    // A route of count waypoints north of the start, current, with its file.
    MorvikWaypointMission* _makeRoute(const QString& name, int count)
    {
        auto* route = new MorvikWaypointMission(name, _controller);
        route->setTakeoffCoordinate(kRouteStart);
        for (int i = 1; i <= count; i++) {
            route->appendWaypoint(kRouteStart.atDistanceAndAzimuth(60.0 * i, 20.0 * (i % 3), 100));
        }
        route->createMissionFileFromVehicle();
        _controller->missions()->insert(0, route);
        _controller->setCurrentMissionIndex(0);
        return route;
    }

    // The simulated ArduPilot copter, heard, active, its connect sequence over.
    struct Copter {
        StationFixture                    station;
        std::unique_ptr<SimulatedVehicle> sim;
        SimulatedMissionServer*           server  = nullptr;
        QPointer<Vehicle>                 vehicle;

        bool connect()
        {
            SharedLinkInterfacePtr link = station.connectUdpLink();
            sim = link ? StationFixture::simulatedVehicle(link, 1) : nullptr;
            if (!sim) {
                return false;
            }
            sim->setAutopilot(kArduPilot);
            sim->answerConnectRequests(kUploadCaps);
            server = new SimulatedMissionServer(sim.get());
            vehicle = station.hear(sim.get());
            return vehicle && station.waitUntilActive(vehicle)
                && QTest::qWaitFor([this]() { return vehicle->capabilitiesKnown() && vehicle->initialPlanRequestComplete(); },
                                   kVntWaitMs);
        }

        // Heartbeats with this mode; true once the station shows it.
        bool report(uint8_t baseMode, uint32_t customMode, const QString& mode)
        {
            sim->setBaseMode(baseMode);
            sim->setCustomMode(customMode);
            // Twice: the flying state follows the armed state of the heartbeat before.
            return sim->sendHeartbeat() && QTest::qWaitFor([&]() { return vehicle->armed() == bool(baseMode & 128); }, kVntWaitMs)
                && sim->sendHeartbeat()
                && QTest::qWaitFor([&]() { return vehicle->flightMode() == mode && vehicle->flying() == bool(baseMode & 128); },
                                   kVntWaitMs);
        }
    };

private slots:
    void initTestCase()
    {
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        VntTestApp::captureConsole();
        VntQmlTest::startCollecting();
        _saveDir.reset(new QTemporaryDir);
        QVERIFY(QDir().mkpath(_missionsFolder()));
        vntApp()->toolbox()->settingsManager()->appSettings()->savePath()->setRawValue(_saveDir->path());
        VntTestApp::startUserInterface();
        _window = qobject_cast<QQuickWindow*>(VntTestApp::mainWindow());
        QVERIFY(_window);
        _controller = vntApp()->toolbox()->morvikMissionController();
        QVERIFY(_controller);
        QVERIFY(_waitItem(QStringLiteral("morvikViewMapping1")));
        // The mission list open.
        QObject* toggle = _waitItem(QStringLiteral("missionListToggle"));
        QVERIFY(toggle);
        toggle->setProperty("checked", true);
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
    }

    void cleanupTestCase()
    {
        const QStringList warnings = VntQmlTest::qmlWarnings();
        VntQmlTest::stopCollecting();
        VntTestApp::releaseConsole();
        vntApp()->toolbox()->settingsManager()->appSettings()->savePath()->setRawValue(QString());
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    void cleanup()
    {
        if (_controller->missionStatus() != MorvikMissionController::Saved) {
            _controller->saveMissionEdit();
        }
        for (const char* popup : { "waypointUploadConfirm", "listUploadConfirm", "missionExitDialog", "startMissionConfirm" }) {
            if (QObject* dialog = _item(QString::fromLatin1(popup))) {
                QMetaObject::invokeMethod(dialog, "close");
            }
        }
        QmlObjectListModel* missions = _controller->missions();
        while (missions->count() > 0) {
            missions->removeAt(0)->deleteLater();
        }
        _controller->setCurrentMissionIndex(-1);
        QTest::qWait(50);
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
    }

    // "Upload mission" sits below the tabs: in sight within the panel on
    // both tabs, also when the general settings are scrolled.
    void uploadButtonInSight()
    {
        _makeRoute(QStringLiteral("Long"), 12);
        _controller->beginMissionEdit();
        auto* panel = qobject_cast<QQuickItem*>(_waitItem(QStringLiteral("waypointSetting")));
        QVERIFY(panel);
        for (const char* tab : { "waypointTabSingle", "waypointTabGeneral" }) {
            _click(_item(QString::fromLatin1(tab)));
            auto* upload = qobject_cast<QQuickItem*>(_item(QStringLiteral("wpgUpload")));
            QVERIFY(upload);
            QTRY_VERIFY_WITH_TIMEOUT(upload->isVisible(), kVntWaitMs);
            const QRectF button = sceneRect(upload);
            QVERIFY2(button.height() > 0 && sceneRect(panel).contains(button), tab);
            QVERIFY2(QRectF(0, 0, _window->width(), _window->height()).contains(button), tab);
            // No scrolled content above it: every ancestor up to the panel is a plain item.
            for (QQuickItem* parent = upload->parentItem(); parent && parent != panel; parent = parent->parentItem()) {
                QVERIFY2(!parent->inherits("QQuickFlickable"), tab);
            }
        }
        _saveScreenshot(QStringLiteral("mission-upload-in-sight.png"));
    }

    // A route read back from the vehicle says above the upload what it could
    // not keep, and which reference its altitudes have when it is not home.
    // In the small window the note scrolls in its own box and the settings
    // above it keep rows of their own: a note of a few wrapped lines had
    // taken the panel's whole height there.
    void readBackNoteInSight_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1024x600") << QSize(1024, 600);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
    }

    void readBackNoteInSight()
    {
        QFETCH(QSize, size);
        struct RestoreSize {
            QQuickWindow* window;
            QSize         size;
            ~RestoreSize() { window->resize(size); }
        } restore{ _window, _window->size() };
        _window->resize(size);
        QTRY_COMPARE_WITH_TIMEOUT(_window->contentItem()->size(), QSizeF(size), kVntWaitMs);
        QList<MissionItem*> items{ new MissionItem(0, 22, 3, 0, 0, 0, 0, kRouteStart.latitude(), kRouteStart.longitude(), 10,
                                                   true, false, nullptr),
                                   new MissionItem(1, 16, 0, 0, 0, 0, 0, kRouteStart.latitude() + 0.001, kRouteStart.longitude(),
                                                   614, true, false, nullptr),
                                   new MissionItem(2, 201, 0, 0, 0, 0, 0, kRouteStart.latitude() + 0.002, kRouteStart.longitude(),
                                                   0, true, false, nullptr),
                                   new MissionItem(3, 20, 2, 0, 0, 0, 0, 0, 0, 0, true, false, nullptr) };
        _controller->createMissionFromVehicle(items);
        qDeleteAll(items);
        auto* route = qobject_cast<MorvikWaypointMission*>(_controller->currentMission());
        QVERIFY(route);
        _controller->beginMissionEdit();
        auto* panel = qobject_cast<QQuickItem*>(_waitItem(QStringLiteral("waypointSetting")));
        QVERIFY(panel);

        QVERIFY(_item(QStringLiteral("waypointTabGeneral"))->setProperty("checked", true));
        auto* note = qobject_cast<QQuickItem*>(_item(QStringLiteral("wpgReadBackNote")));
        auto* upload = qobject_cast<QQuickItem*>(_item(QStringLiteral("wpgUpload")));
        QVERIFY(note && upload);
        // Waits on what shows with or without a note: a missing one fails at once.
        auto* returnAlt = qobject_cast<QQuickItem*>(_item(QStringLiteral("wpgReturnAlt")));
        QVERIFY(returnAlt);
        QTRY_VERIFY_WITH_TIMEOUT(upload->isVisible() && returnAlt->isVisible() && returnAlt->height() > 0, kVntWaitMs);
        QVERIFY(note->isVisible() && note->height() > 0);
        const auto place = [](double latitude, double longitude) {
            return QStringLiteral("%1, %2").arg(latitude, 0, 'f', 7).arg(longitude, 0, 'f', 7);
        };
        QCOMPARE(note->property("text").toString(),
                 QStringLiteral("The vehicle flew its own speed (the mission sets none): the upload flies 2.0 m/s.\n"
                                "The vehicle flew its own climb and descent speeds (the mission sets none): the upload "
                                "climbs at 3.0 m/s and descends at 2.0 m/s.\n"
                                "A region of interest at %1, 0.0 m above sea level at waypoint 1 is not kept.\n"
                                "The return first flies over %2 at 614.0 m above sea level.")
                     .arg(place(kRouteStart.latitude() + 0.002, kRouteStart.longitude()),
                          place(kRouteStart.latitude(), kRouteStart.longitude())));
        // Its box lies in the panel above the upload, and shows the whole
        // note or scrolls to the rest of it.
        auto* noteBox = qobject_cast<QQuickItem*>(_item(QStringLiteral("wpgReadBackNoteScroll")));
        auto* settings = qobject_cast<QQuickItem*>(_item(QStringLiteral("waypointSettingScroll")));
        QVERIFY(noteBox && settings);
        QVERIFY(VntQmlTest::waitUntilSettled(_window, noteBox));
        QVERIFY(!note->property("truncated").toBool());
        const QRectF boxRect = sceneRect(noteBox), buttonRect = sceneRect(upload), panelRect = sceneRect(panel);
        QVERIFY2(panelRect.contains(boxRect), qPrintable(VntQmlTest::describe(boxRect) + " in " + VntQmlTest::describe(panelRect)));
        QVERIFY(boxRect.bottom() <= buttonRect.top() + 0.5);
        const double lineHeight = QFontMetricsF(note->property("font").value<QFont>()).lineSpacing();
        QVERIFY2(boxRect.height() >= std::min(note->implicitHeight(), 3 * lineHeight) - 0.5,
                 qPrintable(VntQmlTest::describe(boxRect)));
        QVERIFY(boxRect.height() >= note->implicitHeight() - 0.5 || noteBox->property("interactive").toBool());
        QCOMPARE(noteBox->property("contentHeight").toReal(), note->implicitHeight());
        // The settings above keep three rows at least.
        const QRectF settingsRect = sceneRect(settings);
        auto* tools = qobject_cast<QQuickItem*>(_item(QStringLiteral("waypointMapTool")));
        QVERIFY(tools);
        QVERIFY2(settingsRect.height() >= 3 * lineHeight,
                 qPrintable(QStringLiteral("settings %1, a line %2, panel %3, note %4, waypoint tools %5")
                                .arg(VntQmlTest::describe(settingsRect)).arg(lineHeight)
                                .arg(VntQmlTest::describe(panelRect), VntQmlTest::describe(boxRect),
                                     VntQmlTest::describe(sceneRect(tools)))));
        QVERIFY(settingsRect.bottom() <= boxRect.top() + 0.5);
        auto* returnReference = qobject_cast<QQuickItem*>(_item(QStringLiteral("wpgReturnAltReference")));
        QVERIFY(returnReference);
        QCOMPARE(returnReference->property("text").toString(), QStringLiteral("Altitude above sea level"));
        QVERIFY(returnReference->isVisible() && returnReference->height() > 0);
        _saveScreenshot(QStringLiteral("mission-read-back-note-%1x%2.png").arg(size.width()).arg(size.height()));

        // The waypoint tools over the map say it under their "Return
        // altitude" too, drawn in their box.
        auto* toolReference = qobject_cast<QQuickItem*>(_item(QStringLiteral("waypointToolReturnAltReference")));
        auto* toolScroll = qobject_cast<QQuickItem*>(_item(QStringLiteral("waypointToolScroll")));
        QVERIFY(toolReference && toolScroll);
        QCOMPARE(toolReference->property("text").toString(), QStringLiteral("Altitude above sea level"));
        QVERIFY(toolReference->isVisible() && toolReference->height() > 0);
        // Laid out first: the label takes its place in the box once shown.
        QVERIFY(VntQmlTest::waitUntilSettled(_window, toolReference));
        VntQmlTest::scrollIntoView(toolReference);
        QVERIFY(VntQmlTest::waitUntilSettled(_window, toolReference));
        const QRectF toolRect = sceneRect(toolReference);
        QVERIFY2(sceneRect(toolScroll).contains(toolRect),
                 qPrintable(VntQmlTest::describe(toolRect) + " in " + VntQmlTest::describe(sceneRect(toolScroll))));
        const double drawn = whiteShare(_window, toolReference);
        QVERIFY2(drawn > 0.02, qPrintable(QString::number(drawn)));

        route->setSelectedWayPointIndex(0);
        QVERIFY(_item(QStringLiteral("waypointTabSingle"))->setProperty("checked", true));
        auto* reference = qobject_cast<QQuickItem*>(_item(QStringLiteral("wpAltitudeReference")));
        auto* altitude = qobject_cast<QQuickItem*>(_item(QStringLiteral("wpAltitude")));
        QVERIFY(reference && altitude);
        QTRY_VERIFY_WITH_TIMEOUT(altitude->isVisible() && altitude->height() > 0, kVntWaitMs);
        QVERIFY(reference->isVisible() && reference->height() > 0);
        QCOMPARE(reference->property("text").toString(), QStringLiteral("Altitude above sea level"));
        QVERIFY(note->isVisible());
        _controller->saveMissionEdit();
    }

    // On the ground the upload goes at once; in Auto in the air it asks,
    // naming the vehicle, and sends nothing until the slide; Cancel sends
    // nothing. Once sent, the fly view draws the vehicle's new mission.
    void uploadWhileFlyingAsksFirst()
    {
        Copter copter;
        QVERIFY(copter.connect());
        _route = _makeRoute(QStringLiteral("Survey"), 3);
        _controller->beginMissionEdit();
        QVERIFY(_waitItem(QStringLiteral("waypointSetting")));
        QObject* confirm = _item(QStringLiteral("waypointUploadConfirm"));
        QVERIFY(confirm);

        // Disarmed: sent at once, no question.
        QVERIFY(copter.report(kDisarmedCustom, kCopterLoiter, QStringLiteral("Loiter")));
        _click(_item(QStringLiteral("wpgUpload")));
        QVERIFY(!confirm->property("opened").toBool());
        QTRY_COMPARE_WITH_TIMEOUT(copter.server->countsReceived(), 1, kVntWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!_controller->planManager()->attached(), 10000);

        // Flying its mission: asked first.
        QVERIFY(copter.report(kArmedCustom, kCopterAuto, QStringLiteral("Auto")));
        _route->waypointAt(1)->setCoordinate(_route->waypointAt(1)->coord().atDistanceAndAzimuth(40, 90));
        _click(_item(QStringLiteral("wpgUpload")));
        QTRY_VERIFY_WITH_TIMEOUT(confirm->property("opened").toBool(), kVntWaitMs);
        const QString text = _item(QStringLiteral("waypointUploadConfirmText"))->property("text").toString();
        QCOMPARE(text, QStringLiteral("Vehicle 1 is flying its mission. Uploading \"Survey\" changes its mission in flight."));
        QCOMPARE(_item(QStringLiteral("waypointUploadConfirmSlider"))->property("confirmText").toString(),
                 QStringLiteral("Slide to upload mission"));
        _saveScreenshot(QStringLiteral("mission-upload-in-flight-confirm.png"));
        QTest::qWait(200);
        QCOMPARE(copter.server->countsReceived(), 1);

        _click(_item(QStringLiteral("waypointUploadConfirmCancel")));
        QTRY_VERIFY_WITH_TIMEOUT(!confirm->property("opened").toBool(), kVntWaitMs);
        QTest::qWait(200);
        QCOMPARE(copter.server->countsReceived(), 1);

        _click(_item(QStringLiteral("wpgUpload")));
        QTRY_VERIFY_WITH_TIMEOUT(confirm->property("opened").toBool(), kVntWaitMs);
        QVERIFY(QMetaObject::invokeMethod(_item(QStringLiteral("waypointUploadConfirmSlider")), "accept"));
        QTRY_VERIFY_WITH_TIMEOUT(!confirm->property("opened").toBool(), kVntWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(copter.server->countsReceived(), 2, kVntWaitMs);

        // The fly view draws what the vehicle holds now: the moved waypoint.
        auto* fly = qobject_cast<PlanMasterController*>(_item(QStringLiteral("flyPlanMasterController")));
        QVERIFY(fly);
        const QGeoCoordinate moved = _route->waypointAt(1)->coord();
        auto flyShowsMoved = [&]() {
            QmlObjectListModel* items = fly->missionController()->visualItems();
            int waypoints = 0;
            bool found = false;
            for (int i = 0; items && i < items->count(); i++) {
                auto* simple = qobject_cast<SimpleMissionItem*>(items->get(i));
                if (simple && simple->command() == kCmdWaypoint) {
                    waypoints++;
                    found = found || simple->coordinate().distanceTo(moved) < 0.05;
                }
            }
            return found && waypoints >= 3;
        };
        QVERIFY2(QTest::qWaitFor(flyShowsMoved, 15000), "the fly view kept the mission it had before the upload");
        QObject* flyView = _window->property("flyView").value<QObject*>();
        QVERIFY(flyView);
        QTRY_VERIFY_WITH_TIMEOUT(VntQmlTest::findItem(flyView, QStringLiteral("missionItemIndicator_2")) != nullptr, kVntWaitMs);
        _controller->saveMissionEdit();
    }

    // "start mission" of a mission the vehicle does not hold says so and
    // offers the upload right there.
    void startMissionOffersUpload()
    {
        Copter copter;
        QVERIFY(copter.connect());
        _makeRoute(QStringLiteral("Fresh"), 2);
        _controller->noteUploadedMissionName(QString());
        QObject* start = _waitItem(QStringLiteral("missionUploadOrStart"));
        QVERIFY(start);
        QTRY_VERIFY_WITH_TIMEOUT(start->property("enabled").toBool(), kVntWaitMs);
        _click(start);
        auto* tip = qobject_cast<QQuickItem*>(_item(QStringLiteral("tipsUploadFirst")));
        QVERIFY(tip);
        QTRY_VERIFY_WITH_TIMEOUT(tip->isVisible(), kVntWaitMs);
        auto* upload = qobject_cast<QQuickItem*>(_item(QStringLiteral("tipsUploadButton")));
        QVERIFY(upload && upload->isVisible() && upload->isEnabled());
        QVERIFY(sceneRect(tip).contains(sceneRect(upload)));
        _saveScreenshot(QStringLiteral("mission-start-offers-upload.png"));
        _click(upload);
        QTRY_COMPARE_WITH_TIMEOUT(copter.server->countsReceived(), 1, kVntWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(_controller->latestUpLoadMissionName(), QStringLiteral("Fresh"), 10000);
        QVERIFY(!tip->isVisible());
        // Now held by the vehicle: "start mission" asks to slide.
        _click(start);
        QObject* slide = _item(QStringLiteral("startMissionConfirm"));
        QTRY_VERIFY_WITH_TIMEOUT(slide->property("opened").toBool(), kVntWaitMs);
        QMetaObject::invokeMethod(slide, "close");

        // Uploaded another way while the tip shows (the vehicle menu, a
        // script): the tip goes with the upload, not only after its time.
        _controller->noteUploadedMissionName(QString());
        _click(start);
        QTRY_VERIFY_WITH_TIMEOUT(tip->isVisible(), kVntWaitMs);
        _controller->sendToVehicle();
        QTRY_COMPARE_WITH_TIMEOUT(_controller->latestUpLoadMissionName(), QStringLiteral("Fresh"), 10000);
        QVERIFY(!tip->isVisible());
    }

    // "Load new mission" opens its dialog in the missions folder.
    void loadDialogInMissionsFolder()
    {
        _makeRoute(QStringLiteral("Listed"), 2);
        QObject* menuButton = _waitItem(QStringLiteral("missionMenuButton_0"));
        QVERIFY(menuButton);
        _click(menuButton);
        QObject* entry = _waitItem(QStringLiteral("missionLoadNew"));
        QVERIFY(entry);
        QVERIFY(QMetaObject::invokeMethod(entry, "triggered"));
        QObject* dialog = _item(QStringLiteral("missionLoadDialog"));
        QVERIFY(dialog);
        QObject* platform = nullptr;
        for (QObject* child : dialog->findChildren<QObject*>()) {
            if (child->property("fileUrl").isValid() && child->property("folder").isValid()) {
                platform = child;
            }
        }
        QVERIFY(platform);
        QTRY_VERIFY_WITH_TIMEOUT(platform->property("visible").toBool(), kVntWaitMs);
        const QUrl folder = platform->property("folder").toUrl();
        QCOMPARE(QDir(folder.toLocalFile()).canonicalPath(), QDir(_missionsFolder()).canonicalPath());
        QMetaObject::invokeMethod(platform, "close");
        QTRY_VERIFY_WITH_TIMEOUT(!platform->property("visible").toBool(), kVntWaitMs);
    }

    // "Don't save" drops the edit: the file keeps what it held when the edit
    // began, the mission shows it again, and the next edit does not write
    // the dropped values either.
    void dontSaveLeavesFile()
    {
        MorvikWaypointMission* route = _makeRoute(QStringLiteral("Kept"), 3);
        const QString path = route->missionFilePath();
        QVERIFY(!path.isEmpty());
        const double speed = route->flightSpeed();
        const QGeoCoordinate second = route->waypointAt(1)->coord();
        _controller->beginMissionEdit();
        QVERIFY(_waitItem(QStringLiteral("waypointSetting")));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray begun = file.readAll();
        file.close();

        route->setFlightSpeed(speed + 3);
        route->removeWaypoint(0);
        _click(_item(QStringLiteral("missionExitButton")));
        QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("missionExitDialog"))->property("opened").toBool(), kVntWaitMs);
        _click(_item(QStringLiteral("exitDontSave")));
        QTRY_VERIFY_WITH_TIMEOUT(!_item(QStringLiteral("waypointSetting")), kVntWaitMs);
        QCOMPARE(_controller->missionStatus(), int(MorvikMissionController::Saved));

        auto* shown = qobject_cast<MorvikWaypointMission*>(_controller->currentMission());
        QVERIFY(shown);
        QCOMPARE(shown->name(), QStringLiteral("Kept"));
        QCOMPARE(shown->missionFilePath(), path);
        QCOMPARE(shown->flightSpeed(), speed);
        QCOMPARE(shown->waypointCount(), 3);
        QVERIFY(shown->waypointAt(1)->coord().distanceTo(second) < 0.01);
        QCOMPARE(shown->missionStatus(), int(MorvikMission::Saved));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), begun);
        file.close();

        // Edited again and left unchanged: the file still holds the first speed.
        _controller->beginMissionEdit();
        _controller->saveMissionEdit();
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray after = file.readAll();
        file.close();
        double written = qQNaN();
        const QJsonObject root = QJsonDocument::fromJson(after).object();
        for (const QJsonValue& value : root) {
            const QJsonObject record = value.toObject();
            if (record.contains(QStringLiteral("generalSetting"))) {
                written = record.value(QStringLiteral("generalSetting")).toObject().value(QStringLiteral("flightSpeed")).toDouble();
            }
        }
        QCOMPARE(written, speed);
        QCOMPARE(_controller->missions()->count(), 1);
    }
};

VNT_TEST_APP_MAIN(MorvikMissionUploadPagesTest)

#include "MorvikMissionUploadPagesTest.moc"
