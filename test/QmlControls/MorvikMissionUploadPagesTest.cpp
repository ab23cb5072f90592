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
#include "MorvikMission.h"
#include "MorvikMissionController.h"
#include "MorvikMissionFile.h"
#include "MorvikPlanManager.h"
#include "MorvikWaypointMission.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "AppSettings.h"
#include "SimpleMissionItem.h"
#include "SimulatedMissionProgress.h"
#include "SimulatedMissionServer.h"
#include "VntApplication.h"
#include "VntFlyViewMap.h"
#include "VntPixelChecks.h"
#include "VntQmlTestHelpers.h"
#include "VntTestApp.h"
#include "VntToolbox.h"
#include "WaypointItem.h"

#include "mavlink_msg_extended_sys_state.h"

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QGeoCoordinate>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace {

const QGeoCoordinate kRouteStart(47.3977, 8.5456, 100);

constexpr uint8_t  kArduPilot      = 3;
constexpr uint64_t kUploadCaps     = 0x4 | 0x2000;   // MISSION_INT, MAVLink 2
constexpr uint8_t  kArmedCustom    = 128 | 1;        // armed, custom mode
constexpr uint8_t  kDisarmedCustom = 1;
constexpr uint32_t kCopterAuto     = 3;
constexpr uint8_t  kPx4            = 12;
constexpr uint32_t kPx4Mission     = 0x04040000;     // main mode auto, sub mode mission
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

    // The plan view's map once it has settled, the plan view shown; null
    // when it did not.
    QQuickItem* _settledPlanMap()
    {
        QMetaObject::invokeMethod(_window, "showPlanView");
        QQuickItem* planView = nullptr;
        if (!QTest::qWaitFor([&]() { return (planView = qobject_cast<QQuickItem*>(_item(QStringLiteral("planView")))) != nullptr; },
                             kVntWaitMs)) {
            return nullptr;
        }
        QObject* flightMap = planView->property("flightMap").value<QObject*>();
        const auto map = [planView]() { return qobject_cast<QQuickItem*>(VntQmlTest::findItem(planView, QStringLiteral("flightMap"))); };
        const bool settled = flightMap && QTest::qWaitFor([&]() {
            const bool replaced = flightMap->property("_providerError").toString().isEmpty()
                                  || flightMap->property("pluginName").toString() == QLatin1String("itemsoverlay");
            return replaced && map() && map()->property("mapReady").toBool();
        }, kVntWaitMs);
        return settled ? map() : nullptr;
    }

    // A banner over the views (the map cache's complaint here) moves the
    // maps, whose items follow only the next change of their view: it is
    // put away first, the view then set.
    void _clearBanner()
    {
        _window->setProperty("criticalVehicleMessage", QString());
        QTRY_VERIFY_WITH_TIMEOUT(!_item(QStringLiteral("criticalMessageBanner"))->property("visible").toBool(), kVntWaitMs);
    }

    // The vendor route's marker of waypoint index (from 0), or null.
    QQuickItem* _vendorMarker(int index) const
    {
        QObject* marker = _item(QStringLiteral("waypointMarker_%1").arg(index));
        return marker ? qobject_cast<QQuickItem*>(marker->property("sourceItem").value<QObject*>()) : nullptr;
    }

    // The share of an item's area drawn in colour (each channel within 40);
    // -1 without the item.
    double _drawnShare(QQuickItem* item, const QColor& colour) const
    {
        if (!item || item->width() < 1 || item->height() < 1) {
            return -1;
        }
        return VntPixelChecks::drawnShare(_window, item, [&colour](const QColor& pixel) {
            return std::abs(pixel.red() - colour.red()) <= 40 && std::abs(pixel.green() - colour.green()) <= 40
                && std::abs(pixel.blue() - colour.blue()) <= 40;
        });
    }

    // Empty when map draws the plan's waypoints at places labelled with the
    // vehicle's numbers of their items (plus planOffset), and marks (checked,
    // ringed, drawn green) the one of waypoint marked and no other label;
    // else what it draws. (A little green at another waypoint is the plan
    // editor's home marker, selected, lying by the first one.)
    QString _markedAt(QQuickItem* map, const QList<QGeoCoordinate>& places, const QList<int>& items, int planOffset,
                      int marked) const
    {
        // The station's message over the window (here: the simulated vehicle
        // sends no parameters) is put away first: it would hide the map.
        if (QObject* messages = _window->findChild<QObject*>(QStringLiteral("messageDialog"));
            messages && messages->property("visible").toBool()) {
            QMetaObject::invokeMethod(messages, "close");
            return QStringLiteral("a message was shown");
        }
        QList<QQuickItem*> labels;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String("MissionItemIndexLabel"))) {
                if (item->isVisible() && item->width() > 0) {
                    labels << item;
                }
                return;
            }
            for (QQuickItem* child : item->childItems()) {
                walk(child);
            }
        };
        walk(map);
        QStringList seen;
        for (int i = 0; i < places.count(); i++) {
            QPointF at;
            QMetaObject::invokeMethod(map, "fromCoordinate", Q_RETURN_ARG(QPointF, at), Q_ARG(QGeoCoordinate, places[i]),
                                      Q_ARG(bool, false));
            at = map->mapToScene(at);
            QQuickItem* found = nullptr;
            for (QQuickItem* label : qAsConst(labels)) {
                const QPointF anchor = label->mapToScene(QPointF(label->property("anchorPointX").toReal(),
                                                                 label->property("anchorPointY").toReal()));
                if (QLineF(anchor, at).length() <= 2) {
                    found = label;
                }
            }
            if (!found) {
                QStringList drawn;
                for (QQuickItem* label : qAsConst(labels)) {
                    const QPointF anchor = label->mapToScene(QPointF(label->property("anchorPointX").toReal(),
                                                                     label->property("anchorPointY").toReal()));
                    drawn << QStringLiteral("\"%1\" at %2,%3").arg(label->property("index").toInt()).arg(anchor.x()).arg(anchor.y());
                }
                return QStringLiteral("no label at waypoint %1 (%2,%3); labels: %4").arg(i + 1).arg(at.x()).arg(at.y())
                    .arg(drawn.join(QStringLiteral(", ")));
            }
            const int index = found->property("index").toInt();
            const bool checked = found->property("checked").toBool();
            const double green = _drawnShare(found, QColor(0, 128, 0));
            seen << QStringLiteral("waypoint %1: \"%2\"%3 green %4").arg(i + 1).arg(index)
                        .arg(checked ? QStringLiteral(" checked") : QString()).arg(green, 0, 'f', 2);
            const bool wanted = i == marked;
            if (index != items[i] + planOffset || checked != wanted || found->property("highlightSelected").toBool() != wanted
                || (wanted ? green < 0.3 : green > 0.15)) {
                return seen.join(QStringLiteral("; "));
            }
        }
        // The vehicle's item ringed, and no other (the plan editor's own
        // selection is checked, not ringed).
        int ringed = 0;
        for (QQuickItem* label : qAsConst(labels)) {
            ringed += label->property("highlightSelected").toBool() ? 1 : 0;
        }
        return ringed == 1 ? QString() : QStringLiteral("%1 labels ringed; %2").arg(ringed).arg(seen.join(QStringLiteral("; ")));
    }

    // What a route's file holds: its waypoints and its flight speed (-1, -1
    // without a readable route).
    static QPair<int, double> _fileRoute(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return { -1, -1 };
        }
        const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
        for (const QJsonValue& value : root) {
            const QJsonObject record = value.toObject();
            if (record.contains(QStringLiteral("waypointItems"))) {
                return { int(record.value(QStringLiteral("waypointItems")).toArray().count()),
                         record.value(QStringLiteral("generalSetting")).toObject().value(QStringLiteral("flightSpeed")).toDouble() };
            }
        }
        return { -1, -1 };
    }

    // The missions read from the vehicle in the list.
    int _readBacks() const
    {
        int count = 0;
        for (int i = 0; i < _controller->missions()->count(); i++) {
            auto* mission = qobject_cast<MorvikMission*>(_controller->missions()->get(i));
            count += mission && mission->name().startsWith(QStringLiteral("Vehicle mission")) ? 1 : 0;
        }
        return count;
    }

    // The dialogs and menus open over the window.
    QList<QObject*> _openPopups() const
    {
        QList<QObject*> open;
        for (QObject* object : _window->findChildren<QObject*>()) {
            if (object->inherits("QQuickPopup") && object->property("opened").toBool()) {
                open << object;
            }
        }
        return open;
    }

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

        bool connect(uint8_t autopilot = kArduPilot)
        {
            SharedLinkInterfacePtr link = station.connectUdpLink();
            sim = link ? StationFixture::simulatedVehicle(link, 1) : nullptr;
            if (!sim) {
                return false;
            }
            sim->setAutopilot(autopilot);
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
        for (const char* popup : { "waypointUploadConfirm", "listUploadConfirm", "missionExitDialog", "startMissionConfirm",
                                    "loadFromVehicleDialog" }) {
            if (QObject* dialog = _item(QString::fromLatin1(popup))) {
                QMetaObject::invokeMethod(dialog, "close");
            }
        }
        // Any other dialog a test left open (a read-back's note) goes too:
        // a modal one would keep the next test's keys from the page.
        for (QObject* popup : _openPopups()) {
            QMetaObject::invokeMethod(popup, "close");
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

    // While the vehicle flies its uploaded route to waypoint 4 (the item
    // MISSION_CURRENT names), every view marks waypoint 4: the vendor route,
    // the fly view's drawing of the vehicle's mission and the plan view (its
    // plan read from the vehicle after the upload). The two views label each
    // waypoint with the number of its own item (ArduPilot's numbering;
    // PX4's plus one, the plan's home being item 0 there): the labels once
    // ran a waypoint ahead, and the vehicle's item 20 (waypoint 4) marked
    // the label "20" drawn at waypoint 5.
    void currentItemMarkedInEveryView_data()
    {
        QTest::addColumn<int>("autopilot");
        QTest::addColumn<int>("planOffset");   // plan numbers less the vehicle's
        QTest::newRow("ArduPilot") << int(kArduPilot) << 0;
        QTest::newRow("PX4 type")  << int(kPx4) << 1;
    }

    void currentItemMarkedInEveryView()
    {
        QFETCH(int, autopilot);
        QFETCH(int, planOffset);
        struct RestoreSize {
            QQuickWindow* window;
            QSize         size;
            ~RestoreSize()
            {
                QMetaObject::invokeMethod(window, "showFlyView");
                window->resize(size);
            }
        } restore{ _window, _window->size() };
        _window->resize(1600, 1000);
        // The plan view made first, its map settled (one whose provider is
        // not there is replaced by an empty one right after it starts).
        QQuickItem* planMap = _settledPlanMap();
        QVERIFY(planMap);
        QMetaObject::invokeMethod(_window, "showFlyView");

        Copter copter;
        QVERIFY(copter.connect(uint8_t(autopilot)));
        auto* progress = new SimulatedMissionProgress(copter.sim.get());
        progress->holdStream(true);
        MorvikWaypointMission* route = _makeRoute(QStringLiteral("Marked %1").arg(QTest::currentDataTag()), 5);
        _controller->sendToVehicle();
        QTRY_COMPARE_WITH_TIMEOUT(_controller->latestUpLoadMissionName(), route->name(), kVntWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!_controller->planManager()->attached(), kVntWaitMs);

        // The vendor layout: waypoint n's own item is 4 + 4n (no actions).
        QList<int> waypointItems;
        for (int n = 1; n <= 5; n++) {
            QCOMPARE(_controller->getWaypointSeqFromMission(n), 4 + 4 * n);
            waypointItems << 4 + 4 * n;
        }
        const int flownTo = waypointItems[3];   // waypoint 4
        QList<QGeoCoordinate> places;
        for (int i = 0; i < 5; i++) {
            places << route->waypointAt(i)->coord();
        }

        // Flying it in the mission mode, to waypoint 4.
        const bool px4 = autopilot == kPx4;
        if (px4) {
            // PX4 says it flies in EXTENDED_SYS_STATE, not by being armed.
            copter.sim->setBaseMode(kArmedCustom);
            copter.sim->setCustomMode(kPx4Mission);
            QVERIFY(copter.sim->sendHeartbeat());
            mavlink_extended_sys_state_t state{};
            state.landed_state = 2;   // MAV_LANDED_STATE_IN_AIR
            QVERIFY(copter.sim->send(copter.sim->frame(MAVLINK_MSG_ID_EXTENDED_SYS_STATE, SimulatedVehicle::payloadOf(state))));
            QTRY_VERIFY_WITH_TIMEOUT(copter.vehicle->armed() && copter.vehicle->flying()
                                     && copter.vehicle->flightMode() == copter.vehicle->missionFlightMode(), kVntWaitMs);
        } else {
            QVERIFY(copter.report(kArmedCustom, kCopterAuto, copter.vehicle->missionFlightMode()));
        }
        progress->setCurrentSeq(flownTo);
        QTRY_VERIFY_WITH_TIMEOUT(progress->sendMissionCurrent() && _controller->currentWayPointIndex() == 3, kVntWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(_controller->missionStatus(), int(MorvikMissionController::InFlight), kVntWaitMs);

        // The vendor route: waypoint 4's marker in the current colour, 5's not.
        QObject* flyMapObject = _item(QStringLiteral("MorvikViewMapping1Map"));
        QVERIFY(flyMapObject);
        _clearBanner();
        QMetaObject::invokeMethod(flyMapObject, "locateTarget", Q_ARG(QVariant, QVariant::fromValue(places[3])), Q_ARG(QVariant, 16));
        const QColor vendorCurrent(QStringLiteral("#22c55e"));
        QTRY_VERIFY2_WITH_TIMEOUT(_drawnShare(_vendorMarker(3), vendorCurrent) > 0.4,
                                  qPrintable(QString::number(_drawnShare(_vendorMarker(3), vendorCurrent))), kVntWaitMs);
        QVERIFY(_drawnShare(_vendorMarker(4), vendorCurrent) < 0.05);
        QVERIFY(_drawnShare(_vendorMarker(2), vendorCurrent) < 0.05);

        // The fly view's drawing of the vehicle's mission, on its own (the
        // vendor route, drawn on the same places, out of the way).
        _controller->setCurrentMissionIndex(-1);
        QQuickItem* flyMap = VntFlyViewMap::qtMap(_window->contentItem());
        QVERIFY(flyMap);
        QString wrong;
        QTRY_VERIFY2_WITH_TIMEOUT((wrong = _markedAt(flyMap, places, waypointItems, planOffset, 3)).isEmpty(), qPrintable(wrong),
                                  kVntWaitMs);
        _saveScreenshot(QStringLiteral("current-item-fly-view-%1.png").arg(px4 ? "px4" : "ardupilot"));

        // The plan view: its plan is the vehicle's, read after the upload.
        QMetaObject::invokeMethod(_window, "showPlanView");
        QTRY_VERIFY_WITH_TIMEOUT(planMap->isVisible() && planMap->width() > 0, kVntWaitMs);
        _clearBanner();
        planMap->setProperty("zoomLevel", 15);
        planMap->setProperty("zoomLevel", 16);
        planMap->setProperty("center", QVariant::fromValue(places[3]));
        QTRY_VERIFY2_WITH_TIMEOUT((wrong = _markedAt(planMap, places, waypointItems, planOffset, 3)).isEmpty(), qPrintable(wrong),
                                  kVntWaitMs);
        _saveScreenshot(QStringLiteral("current-item-plan-view-%1.png").arg(px4 ? "px4" : "ardupilot"));

        // The vehicle flies on to waypoint 5: the marks follow.
        _controller->setCurrentMissionIndex(0);
        progress->setCurrentSeq(waypointItems[4]);
        QVERIFY(progress->sendMissionCurrent());
        QTRY_VERIFY2_WITH_TIMEOUT((wrong = _markedAt(planMap, places, waypointItems, planOffset, 4)).isEmpty(), qPrintable(wrong),
                                  kVntWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(_controller->currentWayPointIndex(), 4, kVntWaitMs);
        _controller->noteUploadedMissionName(QString());
    }

    // After "Don't save" the page holds what the vehicle was last given:
    // the version uploaded in the edit (in flight, confirmed), its file too,
    // and "start mission" starts it; only the changes made after that upload
    // go. Saved with a change after the upload, the page holds something the
    // vehicle does not: "start mission" asks for the upload. Saved without
    // one, or left without an upload in the edit, the vehicle holds what the
    // page shows.
    void dontSaveAfterUploadInFlight_data()
    {
        QTest::addColumn<bool>("uploadInEdit");
        QTest::addColumn<bool>("changeAfter");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("waypointsShown");
        QTest::addColumn<bool>("onVehicle");
        QTest::newRow("don't save after an upload")       << true  << true  << "exitDontSave"    << 7 << true;
        QTest::newRow("save & exit after an upload")      << true  << true  << "exitSaveAndExit" << 7 << false;
        QTest::newRow("save & exit, unchanged since")     << true  << false << "exitSaveAndExit" << 7 << true;
        QTest::newRow("don't save, nothing uploaded")     << false << true  << "exitDontSave"    << 6 << true;
    }

    void dontSaveAfterUploadInFlight()
    {
        QFETCH(bool, uploadInEdit);
        QFETCH(bool, changeAfter);
        QFETCH(QString, answer);
        QFETCH(int, waypointsShown);
        QFETCH(bool, onVehicle);

        Copter copter;
        QVERIFY(copter.connect());
        // A name of its own per row: the missions folder keeps the files.
        static int row = 0;
        const QString name = QStringLiteral("Flown %1").arg(++row);
        MorvikWaypointMission* route = _makeRoute(name, 6);
        const QString path = route->missionFilePath();
        _controller->sendToVehicle();
        QTRY_COMPARE_WITH_TIMEOUT(_controller->latestUpLoadMissionName(), route->name(), kVntWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!_controller->planManager()->attached(), kVntWaitMs);
        QVERIFY(copter.report(kArmedCustom, kCopterAuto, QStringLiteral("Auto")));
        const double speed = route->flightSpeed();

        _controller->beginMissionEdit();
        QVERIFY(_waitItem(QStringLiteral("waypointSetting")));
        route->appendWaypoint(kRouteStart.atDistanceAndAzimuth(420, 45, 100));
        QCOMPARE(route->wayPoints()->count(), 7);
        if (uploadInEdit) {
            QObject* confirm = _item(QStringLiteral("waypointUploadConfirm"));
            _click(_item(QStringLiteral("wpgUpload")));
            QTRY_VERIFY_WITH_TIMEOUT(confirm->property("opened").toBool(), kVntWaitMs);
            QVERIFY(QMetaObject::invokeMethod(_item(QStringLiteral("waypointUploadConfirmSlider")), "accept"));
            QTRY_COMPARE_WITH_TIMEOUT(copter.server->countsReceived(), 2, kVntWaitMs);
            QTRY_VERIFY_WITH_TIMEOUT(!_controller->planManager()->attached(), kVntWaitMs);
        }
        if (changeAfter) {
            route->setFlightSpeed(speed + 2);
        }
        QCOMPARE(route->missionStatus(), int(MorvikMission::EdittingNotSaved));
        _click(_item(QStringLiteral("missionExitButton")));
        QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("missionExitDialog"))->property("opened").toBool(), kVntWaitMs);
        _click(_item(answer));
        QTRY_VERIFY_WITH_TIMEOUT(!_item(QStringLiteral("waypointSetting")), kVntWaitMs);
        QVERIFY(_controller->missionStatus() != MorvikMissionController::EdittingNoChanged
                && _controller->missionStatus() != MorvikMissionController::EdittingNotSaved);

        auto* shown = qobject_cast<MorvikWaypointMission*>(_controller->currentMission());
        QVERIFY(shown);
        QCOMPARE(shown->name(), name);
        QCOMPARE(shown->wayPoints()->count(), waypointsShown);
        QCOMPARE(shown->flightSpeed(), answer == QLatin1String("exitSaveAndExit") && changeAfter ? speed + 2 : speed);
        // Its file holds what the page shows.
        QCOMPARE(shown->missionFilePath(), path);
        QCOMPARE(_fileRoute(path), qMakePair(waypointsShown, shown->flightSpeed()));
        if (answer == QLatin1String("exitDontSave")) {
            QCOMPARE(shown->missionStatus(), int(MorvikMission::Saved));
        }

        // "start mission": the slide when the vehicle holds it, else the tip.
        QCOMPARE(_controller->currentMissionOnVehicle(), onVehicle);
        _click(_waitItem(QStringLiteral("missionUploadOrStart")));
        auto* tip = qobject_cast<QQuickItem*>(_item(QStringLiteral("tipsUploadFirst")));
        QObject* slide = _item(QStringLiteral("startMissionConfirm"));
        QVERIFY(tip && slide);
        QTRY_VERIFY_WITH_TIMEOUT(onVehicle ? slide->property("opened").toBool() : tip->isVisible(), kVntWaitMs);
        QVERIFY(onVehicle ? !tip->isVisible() : !slide->property("opened").toBool());
        if (QTest::currentDataTag() == QLatin1String("don't save after an upload")) {
            _saveScreenshot(QStringLiteral("dont-save-after-upload-start.png"));
        }
        QMetaObject::invokeMethod(slide, "close");
        QVERIFY(copter.report(kDisarmedCustom, kCopterLoiter, QStringLiteral("Loiter")));
        _controller->noteUploadedMissionName(QString());
    }

    // "Load mission from vehicle" during an edit with changes asks first, as
    // "Exit" does: Cancel reads nothing and the edit goes on; "Don't save"
    // drops the changes, "Save & Load" keeps them, and either reads the
    // vehicle's mission. An edit without changes ends and the read follows
    // without a question.
    void loadFromVehicleAsksFirst_data()
    {
        QTest::addColumn<bool>("change");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<bool>("kept");   // the change, in the mission and its file
        QTest::newRow("cancel")      << true  << "loadFromVehicleCancel"   << false << true;
        QTest::newRow("don't save")  << true  << "loadFromVehicleDontSave" << true  << false;
        QTest::newRow("save & load") << true  << "loadFromVehicleSave"     << true  << true;
        QTest::newRow("unchanged")   << false << ""                        << true  << false;
    }

    void loadFromVehicleAsksFirst()
    {
        QFETCH(bool, change);
        QFETCH(QString, answer);
        QFETCH(bool, reads);
        QFETCH(bool, kept);

        Copter copter;
        QVERIFY(copter.connect());
        MorvikWaypointMission* route = _makeRoute(QStringLiteral("Edited"), 3);
        _controller->sendToVehicle();
        QTRY_COMPARE_WITH_TIMEOUT(_controller->latestUpLoadMissionName(), route->name(), kVntWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!_controller->planManager()->attached(), kVntWaitMs);
        const QString path = route->missionFilePath();
        const double speed = route->flightSpeed();
        const int readBacks = _readBacks();

        _controller->beginMissionEdit();
        QVERIFY(_waitItem(QStringLiteral("waypointSetting")));
        if (change) {
            route->setFlightSpeed(speed + 2);
        }
        QObject* entry = _item(QStringLiteral("vehicleLoadMission"));
        QVERIFY(entry);
        QVERIFY(QMetaObject::invokeMethod(entry, "triggered"));
        QObject* dialog = _item(QStringLiteral("loadFromVehicleDialog"));
        QVERIFY(dialog);
        if (!answer.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(dialog->property("opened").toBool(), kVntWaitMs);
            QCOMPARE(_item(QStringLiteral("loadFromVehicleText"))->property("text").toString(),
                     QStringLiteral("Mission not saved! Load mission from vehicle?"));
            // Nothing read, still editing, until answered.
            QCOMPARE(_readBacks(), readBacks);
            QCOMPARE(_controller->missionStatus(), int(MorvikMissionController::EdittingNoChanged));
            if (answer == QLatin1String("loadFromVehicleCancel")) {
                _saveScreenshot(QStringLiteral("load-from-vehicle-asks.png"));
            }
            _click(_item(answer));
            QTRY_VERIFY_WITH_TIMEOUT(!dialog->property("visible").toBool(), kVntWaitMs);
        } else {
            QVERIFY(!dialog->property("opened").toBool());
        }

        if (reads) {
            QTRY_COMPARE_WITH_TIMEOUT(_readBacks(), readBacks + 1, kVntWaitMs);
            QTRY_VERIFY_WITH_TIMEOUT(!_controller->planManager()->attached(), kVntWaitMs);
            QCOMPARE(_controller->missionStatus(), int(MorvikMissionController::Saved));
        } else {
            QTest::qWait(200);
            QCOMPARE(_readBacks(), readBacks);
            QCOMPARE(_controller->missionStatus(), int(MorvikMissionController::EdittingNoChanged));
            QCOMPARE(_controller->currentMission(), route);
            QVERIFY(_item(QStringLiteral("waypointSetting")));
        }
        // The edited mission (put back from its file, when dropped): the
        // change kept or gone, in its file as well.
        route = nullptr;
        for (int i = 0; i < _controller->missions()->count(); i++) {
            auto* listed = qobject_cast<MorvikWaypointMission*>(_controller->missions()->get(i));
            if (listed && listed->missionFilePath() == path) {
                route = listed;
            }
        }
        QVERIFY(route);
        QCOMPARE(route->flightSpeed(), kept && change ? speed + 2 : speed);
        if (reads) {
            QCOMPARE(route->missionFilePath(), path);
            QCOMPARE(_fileRoute(path), qMakePair(3, route->flightSpeed()));
        }
        _controller->noteUploadedMissionName(QString());
    }

    // A waypoint is removed from the window: the Delete key on the selected
    // waypoint and "Delete waypoint" in its settings; the settings also swap
    // it with the waypoint before or after it. The route is drawn with the
    // waypoints left, in their new order, the markers numbered 1..n at their
    // places, and the selection follows. While a text field has the focus
    // the Delete key is the field's.
    void waypointRemovedFromWindow_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QList<int>>("order");   // the waypoints drawn, by their first places
        QTest::addColumn<int>("selected");
        QTest::newRow("Delete key")          << "key"             << QList<int>{ 0, 2, 3 }    << 0;
        QTest::newRow("settings button")     << "wpDelete"        << QList<int>{ 0, 2, 3 }    << 0;
        QTest::newRow("swap with next")      << "wpSwapNext"      << QList<int>{ 0, 2, 1, 3 } << 2;
        QTest::newRow("swap with previous")  << "wpSwapPrevious"  << QList<int>{ 1, 0, 2, 3 } << 0;
        QTest::newRow("Delete key in field") << "typing"          << QList<int>{ 0, 1, 2, 3 } << 1;
    }

    void waypointRemovedFromWindow()
    {
        QFETCH(QString, way);
        QFETCH(QList<int>, order);
        QFETCH(int, selected);

        MorvikWaypointMission* route = _makeRoute(QStringLiteral("Shorter"), 4);
        QList<QGeoCoordinate> places;
        for (int i = 0; i < 4; i++) {
            places << route->waypointAt(i)->coord();
        }
        _controller->beginMissionEdit();
        QVERIFY(_waitItem(QStringLiteral("waypointSetting")));
        route->setSelectedWayPointIndex(1);
        QTRY_VERIFY_WITH_TIMEOUT(_vendorMarker(3) != nullptr, kVntWaitMs);

        if (way == QLatin1String("key")) {
            // The waypoint picked on the map: no field holds the focus (an
            // earlier test may have left it in one).
            _window->requestActivate();
            QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::focusWindow() == _window, kVntWaitMs);
            _window->contentItem()->forceActiveFocus();
            QStringList open;
            for (QObject* popup : _openPopups()) {
                open << popup->objectName() + QLatin1Char(' ') + QString::fromLatin1(popup->metaObject()->className());
            }
            QVERIFY2(open.isEmpty(), qPrintable(open.join(QStringLiteral(", "))));
            QVERIFY2(_item(QStringLiteral("waypointDeleteShortcut"))->property("enabled").toBool(),
                     qPrintable(QStringLiteral("focus in %1").arg(_window->activeFocusItem() ? _window->activeFocusItem()->metaObject()->className() : "none")));
            QTest::keyClick(_window, Qt::Key_Delete);
        } else if (way != QLatin1String("typing")) {
            _click(_waitItem(way));
        } else {
            // A field of the waypoint's settings takes the key for its text.
            QQuickItem* field = nullptr;
            QObject* settings = _item(QStringLiteral("waypointSetting"));
            for (QQuickItem* candidate : settings->findChildren<QQuickItem*>()) {
                if (!field && candidate->property("cursorPosition").isValid() && candidate->isVisible()
                    && !candidate->property("readOnly").toBool()) {
                    field = candidate;
                }
            }
            QVERIFY(field);
            field->forceActiveFocus();
            QTRY_VERIFY_WITH_TIMEOUT(field->hasActiveFocus(), kVntWaitMs);
            QTest::keyClick(_window, Qt::Key_Delete);
            field->setFocus(false);
        }

        const int count = order.count();
        const QList<QGeoCoordinate> first = places;
        places.clear();
        for (int i : order) {
            places << first[i];
        }
        QTRY_COMPARE_WITH_TIMEOUT(route->wayPoints()->count(), count, kVntWaitMs);
        if (way == QLatin1String("typing")) {
            QTest::qWait(200);
            QCOMPARE(route->wayPoints()->count(), 4);
        }
        QTRY_COMPARE_WITH_TIMEOUT(route->selectedWayPointIndex(), selected, kVntWaitMs);
        for (int i = 0; i < count; i++) {
            QVERIFY2(route->waypointAt(i)->coord().distanceTo(places[i]) < 0.01, qPrintable(QString::number(i + 1)));
        }
        // Drawn: one marker per waypoint, numbered in order, at its place.
        QQuickItem* map = VntFlyViewMap::qtMap(_window->contentItem());
        QVERIFY(map);
        QTRY_VERIFY_WITH_TIMEOUT(_vendorMarker(count) == nullptr, kVntWaitMs);
        // (The map may still move to keep the selected waypoint in sight.)
        const auto misplaced = [&]() {
            QStringList wrong;
            for (int i = 0; i < count; i++) {
                QQuickItem* marker = _vendorMarker(i);
                const QPointF at = VntFlyViewMap::scenePoint(map, places[i]);
                const QPointF drawn = marker ? sceneRect(marker).center() : QPointF(-1e9, -1e9);
                if (QLineF(drawn, at).length() > 2) {
                    wrong << QStringLiteral("marker %1 at %2,%3, its waypoint at %4,%5").arg(i + 1).arg(drawn.x()).arg(drawn.y())
                                 .arg(at.x()).arg(at.y());
                }
            }
            return wrong.join(QStringLiteral("; "));
        };
        QString wrong;
        QTRY_VERIFY2_WITH_TIMEOUT((wrong = misplaced()).isEmpty(), qPrintable(wrong), kVntWaitMs);
        for (int i = 0; i < count; i++) {
            QQuickItem* marker = _vendorMarker(i);
            QVERIFY(marker);
            QObject* number = VntQmlTest::findItem(marker, QStringLiteral("waypointNumber"));
            QVERIFY(number);
            QCOMPARE(number->property("text").toString(), QString::number(i + 1));
        }
        if (way != QLatin1String("typing")) {
            QCOMPARE(route->missionStatus(), int(MorvikMission::EdittingNotSaved));
            if (way == QLatin1String("key")) {
                _saveScreenshot(QStringLiteral("waypoint-deleted-by-key.png"));
            }
        }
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
