// Coordinates at the limits of what MAVLink carries, on the real station's
// window: a pole (latitude ±90, whose Mercator y is infinite), the
// antimeridian, 0/0, the int32 limits of degrees × 10^7 (±214.7°) and NaN
// from a float MISSION_ITEM. A vehicle holding a mission with a waypoint
// there is connected and its mission shown in the plan view, in the fly view
// and on the vendor mission page; such a latitude or longitude is typed into
// the plan view's waypoint editor and into the vendor waypoint editor. Each
// time the window answers (the thread's longest turn of its event loop stays
// under kVntStallFaultMs of its own CPU time: a stall of seconds is a fault
// on any machine; how fast it answers is MapCoordinateLimitsBenchmark's) and
// the plan's other waypoints stay drawn where they lie. A loop that never
// ends holds the window's thread: a watchdog (VntHangWatchdog) then ends the
// program at once with a message naming what was being done, instead of
// ctest's time-out. The editor's
// refusals are here too: a coordinate off the globe or a negative Hold shows
// the "Invalid Value" dialog, and no key pressed while it shows reaches the
// editor behind it.

#include "../Vehicle/VehicleTestFixture.h"

#include "MapCoordinateLimits.h"

#include "MissionController.h"
#include "MorvikMissionController.h"
#include "MorvikWaypointMission.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "SimpleMissionItem.h"
#include "SimulatedMissionServer.h"
#include "SimulatedParameterServer.h"
#include "VisualMissionItem.h"
#include "VntApplication.h"
#include "VntFlyViewMap.h"
#include "VntHangWatchdog.h"
#include "VntQmlTestHelpers.h"
#include "VntSpeedBound.h"
#include "VntStallMeter.h"
#include "VntTestApp.h"
#include "VntToolbox.h"
#include "WaypointItem.h"
#include "WindowStallProbe.h"

#include <QGeoCoordinate>
#include <QMap>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

namespace {

using namespace MapCoordinateLimits;

// How close a marker's centre lies to where its waypoint is drawn, px.
constexpr double kPlacePixels = 3;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

class MapCoordinateLimitsWindowTest : public QObject
{
    Q_OBJECT

private:
    QQuickWindow*                    _window = nullptr;
    std::unique_ptr<VntHangWatchdog> _watchdog;

    QObject* _item(const QString& name) const { return VntQmlTest::findItem(_window->contentItem(), name); }

    QQuickItem* _planView() const { return qobject_cast<QQuickItem*>(_item(QStringLiteral("planView"))); }
    QObject*    _flyView() const  { return _window->property("flyView").value<QObject*>(); }

    QQuickItem* _planMap() const
    {
        QQuickItem* view = _planView();
        return view ? qobject_cast<QQuickItem*>(VntQmlTest::findItem(view, QStringLiteral("flightMap"))) : nullptr;
    }

    PlanMasterController* _planMaster() const
    {
        QQuickItem* view = _planView();
        return view ? qobject_cast<PlanMasterController*>(view->property("planMasterController").value<QObject*>()) : nullptr;
    }

    MissionController* _planMission() const
    {
        PlanMasterController* master = _planMaster();
        return master ? master->missionController() : nullptr;
    }

    MissionController* _flyMission() const
    {
        auto* master = qobject_cast<PlanMasterController*>(_item(QStringLiteral("flyPlanMasterController")));
        return master ? master->missionController() : nullptr;
    }

    MorvikMissionController* _vendor() const { return vntApp()->toolbox()->morvikMissionController(); }

    // The visual item of a mission at place, or null.
    static VisualMissionItem* _itemAt(MissionController* mission, const QGeoCoordinate& place)
    {
        for (int i = 1; mission && i < mission->visualItems()->count(); i++) {
            auto* item = mission->visualItems()->value<VisualMissionItem*>(i);
            if (item && item->coordinate().isValid() && item->coordinate().distanceTo(place) < 0.5) {
                return item;
            }
        }
        return nullptr;
    }

    // Empty when the marker named name is shown on map with its centre where
    // place is drawn, else what is wrong. The map is centred on place first.
    QString _drawnAt(QQuickItem* map, QObject* root, const QString& name, const QGeoCoordinate& place)
    {
        if (!map) {
            return QStringLiteral("no map");
        }
        map->setProperty("center", QVariant::fromValue(place));
        map->setProperty("zoomLevel", 16);
        QString wrong;
        // A map item takes its place on the map's next polish.
        const bool placed = QTest::qWaitFor([&]() {
            auto* marker = qobject_cast<QQuickItem*>(VntQmlTest::findItem(root, name));
            if (!marker || !marker->isVisible() || marker->width() <= 0) {
                wrong = QStringLiteral("%1 not shown").arg(name);
                return false;
            }
            // The marker's anchor is the point it marks; the marker covers it.
            const QRectF drawn = VntQmlTest::sceneRect(marker);
            const QPointF anchor = marker->mapToScene(marker->property("anchorPoint").toPointF());
            const QPointF expected = VntFlyViewMap::scenePoint(map, place);
            const QPointF off = anchor - expected;
            wrong = QStringLiteral("%1 drawn over %2 with its anchor at %3,%4, its waypoint at %5,%6")
                        .arg(name, VntQmlTest::describe(drawn)).arg(anchor.x()).arg(anchor.y()).arg(expected.x()).arg(expected.y());
            return std::hypot(off.x(), off.y()) <= kPlacePixels && drawn.contains(expected);
        }, kVntWaitMs);
        return placed ? QString() : wrong;
    }

    // Measures the window while work runs until awaited() says nothing is
    // awaited any more (kVntWaitMs at most), the watchdog told what is being
    // done; empty when the window answered in time, else what went wrong.
    QString _answersWhile(const QByteArray& activity, const std::function<void()>& work,
                          const std::function<QString()>& awaited)
    {
        _watchdog->setActivity(activity);
        WindowStallProbe probe(_window);
        probe.start();
        work();
        const bool finished = QTest::qWaitFor([&]() { return awaited().isEmpty(); }, kVntWaitMs);
        // Frames drawn with the result in view count too.
        QTest::qWait(300);
        probe.stop();
        _watchdog->setActivity("the test");
        if (!finished) {
            return QStringLiteral("%1 did not finish: %2").arg(QString::fromLatin1(activity), awaited());
        }
        if (!vntWithinSpeedBound(probe.longestTurnCpuMsecs(), kVntStallFaultMs,
                                 QStringLiteral("%1, longest event-loop turn, ms of CPU").arg(QString::fromLatin1(activity)))) {
            return QStringLiteral("%1: %2").arg(QString::fromLatin1(activity), probe.describe());
        }
        return QString();
    }

    // Empty once the mission holds count items and layer has made their
    // visuals and laid out their labels, else what is awaited.
    static QString _shown(MissionController* mission, int count, QObject* layer) { return shown(mission, count, layer); }

    void _clearPlanView()
    {
        QMetaObject::invokeMethod(_window, "showPlanView");
        _planMaster()->removeAll();
        QTRY_COMPARE_WITH_TIMEOUT(_planMission()->visualItems()->count(), 1, kVntWaitMs);
    }

    // Types text into a field as a person does: a click into it, its text
    // selected and deleted, the keys.
    void _typeInto(QQuickItem* field, const QString& text)
    {
        QVERIFY(field);
        VntQmlTest::scrollIntoView(field);
        QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier,
                          field->mapToScene(QPointF(field->width() / 2, field->height() / 2)).toPoint());
        // The press gives it the keyboard while it is handled: nothing to wait for.
        QVERIFY2(field->hasActiveFocus(), qPrintable(QStringLiteral("%1 did not take the keyboard").arg(field->objectName())));
        QTest::keyClick(_window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(_window, Qt::Key_Backspace);
        _keys(text);
        QCOMPARE(field->property("text").toString(), text);
    }

    // Types into whatever has the keyboard focus (see VntQmlTest::typeKeys).
    void _keys(const QString& text) { VntQmlTest::typeKeys(_window, text); }

    // The text of the "Invalid Value" dialog the last key opened, or null.
    // The field checks what was typed and opens the dialog while it handles
    // the key: there is nothing to wait for, so a row whose value is wrongly
    // taken, or whose dialog closes again at once, ends without a time-out.
    QObject* _refusal()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return _shownDialogText();
    }

    // The text of every fact field the plan view shows, by name, as
    // "name: text" lines.
    QString _fieldTexts() const
    {
        QMap<QString, QString> texts;
        VntQmlTest::visitItems(_planView(), [&](QObject* object) {
            auto* item = qobject_cast<QQuickItem*>(object);
            if (item && item->isVisible() && item->objectName().startsWith(QLatin1String("factField_"))) {
                texts.insert(item->objectName(), item->property("text").toString());
            }
            return false;
        });
        QStringList lines;
        for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
            lines << it.key() + QStringLiteral(": ") + it.value();
        }
        return lines.join(QLatin1Char('\n'));
    }

    // The mission time the plan view's tool bar shows, once key presses and
    // the statistics they queue are handled.
    QString _missionTime()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QObject* label = _item(QStringLiteral("missionTimeValue"));
        return label ? label->property("text").toString() : QStringLiteral("no mission time shown");
    }

    // Empty when the dialog text is drawn: shown, with a size, inside the
    // window; else what is wrong.
    QString _drawnDialog(QObject* text) const
    {
        auto* item = qobject_cast<QQuickItem*>(text);
        const QRectF drawn = item ? VntQmlTest::sceneRect(item) : QRectF();
        const QRectF window(0, 0, _window->width(), _window->height());
        return item && item->isVisible() && !drawn.isEmpty() && window.contains(drawn)
                   ? QString() : QStringLiteral("dialog text drawn over %1").arg(VntQmlTest::describe(drawn));
    }

    // The Hold of a waypoint, in seconds.
    static double _hold(VisualMissionItem* item)
    {
        auto* simple = qobject_cast<SimpleMissionItem*>(item);
        return simple ? simple->missionItem().param1() : std::numeric_limits<double>::quiet_NaN();
    }

    // The text of the "Invalid Value" dialog that is open, or null.
    QObject* _shownDialogText() const
    {
        for (QObject* text : _window->findChildren<QObject*>(QStringLiteral("invalidValueText"))) {
            QObject* frame = _dialogFrameOf(text);
            if (frame && frame->property("opened").toBool()) {
                return text;
            }
        }
        return nullptr;
    }

    // The popup frame a dialog's item is shown in.
    static QObject* _dialogFrameOf(QObject* item)
    {
        for (QObject* object = item; object; object = object->parent()) {
            if (object->inherits("QQuickPopup")) {
                return object;
            }
        }
        return nullptr;
    }

    // A column of coordinates MAVLink can carry, for the data functions.
    static void _limitRows()
    {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<bool>("floatItems");
        QTest::newRow("south pole")          << -90.0 << 149.1652 << false;
        QTest::newRow("north pole")          << 90.0 << 149.1652 << false;
        QTest::newRow("antimeridian east")   << -35.3633 << 180.0 << false;
        QTest::newRow("antimeridian west")   << -35.3633 << -180.0 << false;
        QTest::newRow("0, 0")                << 0.0 << 0.0 << false;
        QTest::newRow("int32 largest")       << 214.7483647 << 214.7483647 << false;
        QTest::newRow("int32 smallest")      << -214.7483648 << -214.7483648 << false;
        QTest::newRow("float pole")          << -90.0 << 149.1652 << true;
        QTest::newRow("float NaN")           << kNaN << kNaN << true;
        QTest::newRow("float NaN latitude")  << kNaN << 149.1652 << true;
    }

    // A fresh plan of three waypoints (kBefore, kHome, kAfter) with the
    // middle one current, and its editor's field named field in input once
    // it shows. The middle item, or null.
    VisualMissionItem* _editMiddleOfThree(const QString& field, QPointer<QQuickItem>& input)
    {
        _clearPlanView();
        if (QTest::currentTestFailed()) {
            return nullptr;
        }
        MissionController* mission = _planMission();
        mission->insertSimpleMissionItem(kBefore, 1);
        VisualMissionItem* middle = mission->insertSimpleMissionItem(kHome, 2);
        mission->insertSimpleMissionItem(kAfter, 3);
        if (!middle) {
            return nullptr;
        }
        mission->setCurrentPlanViewSeqNum(middle->sequenceNumber(), true);
        // The editor of the current item: made again as the plan changes.
        (void)QTest::qWaitFor([&]() { return (input = qobject_cast<QQuickItem*>(_item(field))) && input->isVisible(); },
                              kVntWaitMs);
        return middle;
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
        _window->resize(1600, 1000);
        // Twice the stall that fails a row: far beyond any work that ends,
        // also under the sanitizers; a few seconds for one that does not.
        // A hang, not a slow turn: the sanitized build runs this code many
        // times slower.
        _watchdog = std::make_unique<VntHangWatchdog>((vntSanitizedBuild() ? 20.0 : 2.0) * kVntStallFaultMs);
        QMetaObject::invokeMethod(_window, "showPlanView");
        QVERIFY(QTest::qWaitFor([this]() { return _planMap() && _planMap()->width() > 0 && _planMission(); }, kVntWaitMs));
        // A map whose provider is unavailable is replaced by an empty one
        // right after it starts: the map settles first.
        QObject* flightMap = _planView()->property("flightMap").value<QObject*>();
        QVERIFY(flightMap);
        QVERIFY(QTest::qWaitFor([this, flightMap]() {
            const bool replaced = flightMap->property("_providerError").toString().isEmpty()
                                  || flightMap->property("pluginName").toString() == QLatin1String("itemsoverlay");
            return replaced && _planMap() && _planMap()->property("mapReady").toBool();
        }, kVntWaitMs));
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
    }

    void cleanupTestCase()
    {
        _watchdog.reset();
        const QStringList warnings = VntQmlTest::qmlWarnings();
        VntQmlTest::stopCollecting();
        VntTestApp::releaseConsole();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    void cleanup()
    {
        // A dialog a failed row left open would hold the next row's clicks.
        for (QObject* text : _window->findChildren<QObject*>(QStringLiteral("invalidValueText"))) {
            if (QObject* frame = _dialogFrameOf(text)) {
                QMetaObject::invokeMethod(frame, "close");
            }
        }
        _watchdog->setActivity("the test");
        // Reported once: the next function starts without them.
        const QStringList warnings = VntQmlTest::qmlWarnings();
        VntQmlTest::qmlWarnings().clear();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    // The vehicle's mission read as it connects, in the plan view, the fly
    // view and the vendor mission page.
    void vehicleMissionAtLimits_data() { _limitRows(); }

    void vehicleMissionAtLimits()
    {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(bool, floatItems);
        const QList<SimulatedMissionServer::Item> plan = planWith(latitude, longitude, floatItems);
        _clearPlanView();
        MissionController* planMission = _planMission();

        ConnectedVehicle vehicle;
        QString stalled = _answersWhile("the vehicle's mission read into the plan view", [&]() {
            QVERIFY(vehicle.connect(2, [&](SimulatedVehicle* sim) { prepareVehicle(sim, plan, floatItems); }));
        }, [&]() {
            return _shown(planMission, plan.count() + 1, VntQmlTest::findItem(_planView(), QStringLiteral("planMissionLayer")));
        });
        QVERIFY2(stalled.isEmpty(), qPrintable(stalled));
        for (const QGeoCoordinate& place : { kBefore, kAfter }) {
            VisualMissionItem* item = _itemAt(planMission, place);
            QVERIFY(item);
            const QString wrong = _drawnAt(_planMap(), _planView(), QStringLiteral("missionItemIndicator_%1").arg(item->sequenceNumber()), place);
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        }
        // A waypoint off the globe (NaN in either, beyond ±90 or ±180) is
        // left out, not drawn at the map's edge.
        for (int i = 1; i < planMission->visualItems()->count(); i++) {
            auto* item = planMission->visualItems()->value<VisualMissionItem*>(i);
            if (!item->specifiesCoordinate() || item->coordinate().isValid()) {
                continue;
            }
            auto* marker = qobject_cast<QQuickItem*>(
                VntQmlTest::findItem(_planView(), QStringLiteral("missionItemIndicator_%1").arg(item->sequenceNumber())));
            QVERIFY2(!marker || !marker->isVisible(), qPrintable(QStringLiteral("item %1 drawn at %2")
                                                                  .arg(item->sequenceNumber()).arg(VntQmlTest::describe(VntQmlTest::sceneRect(marker)))));
        }

        // The fly view shows it read-only, its labels laid out.
        MissionController* flyMission = _flyMission();
        QVERIFY(flyMission);
        stalled = _answersWhile("the vehicle's mission shown in the fly view", [&]() {
            QMetaObject::invokeMethod(_window, "showFlyView");
        }, [&]() {
            return _shown(flyMission, plan.count() + 1, VntQmlTest::findItem(_flyView(), QStringLiteral("flyMissionLayer")));
        });
        QVERIFY2(stalled.isEmpty(), qPrintable(stalled));
        QQuickItem* flyMap = VntFlyViewMap::qtMap(_window->contentItem());
        for (const QGeoCoordinate& place : { kBefore, kAfter }) {
            VisualMissionItem* item = _itemAt(flyMission, place);
            QVERIFY(item);
            const QString wrong = _drawnAt(flyMap, _flyView(), QStringLiteral("missionItemIndicator_%1").arg(item->sequenceNumber()), place);
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        }

        // The vendor page reads it as a waypoint route.
        MorvikMissionController* vendor = _vendor();
        const int missionsBefore = vendor->missions()->count();
        stalled = _answersWhile("the vehicle's mission read onto the vendor mission page", [&]() {
            vendor->loadMissionFromVehicle();
        }, [&]() {
            auto* route = qobject_cast<MorvikWaypointMission*>(vendor->currentMission());
            if (!route || route->waypointCount() != plan.count() - 1) {
                return QStringLiteral("the route");
            }
            return VntQmlTest::findItem(_flyView(), QStringLiteral("waypointMarker_2")) ? QString() : QStringLiteral("its markers");
        });
        QVERIFY2(stalled.isEmpty(), qPrintable(stalled));
        const QString afterWrong = _drawnAt(flyMap, _flyView(), QStringLiteral("waypointMarker_2"), kAfter);
        QVERIFY2(afterWrong.isEmpty(), qPrintable(afterWrong));
        const QString beforeWrong = _drawnAt(flyMap, _flyView(), QStringLiteral("waypointMarker_0"), kBefore);
        QVERIFY2(beforeWrong.isEmpty(), qPrintable(beforeWrong));
        vendor->deleteMisson(vendor->currentMissionIndex());
        QCOMPARE(vendor->missions()->count(), missionsBefore);
    }

    // The plan view's waypoint editor: the middle waypoint of three given
    // such a latitude or longitude.
    void planEditorTypedAtLimits_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::newRow("latitude -90")        << "factField_Latitude" << "-90";
        QTest::newRow("latitude 90")         << "factField_Latitude" << "90";
        QTest::newRow("latitude -89.9999999") << "factField_Latitude" << "-89.9999999";
        QTest::newRow("latitude 89.9999999") << "factField_Latitude" << "89.9999999";
        QTest::newRow("longitude 179.9999999") << "factField_Longitude" << "179.9999999";
        QTest::newRow("longitude 180")       << "factField_Longitude" << "180";
        QTest::newRow("longitude -180")      << "factField_Longitude" << "-180";
    }

    void planEditorTypedAtLimits()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        MissionController* mission = _planMission();
        QPointer<QQuickItem> input;
        VisualMissionItem* middle = _editMiddleOfThree(field, input);
        QVERIFY2(middle && input && input->isVisible(), qPrintable(field));
        const QGeoCoordinate before = middle->coordinate();
        // Typing is not measured: the watchdog covers it; the measure
        // starts with the value's Enter.
        _typeInto(input, typed);
        if (QTest::currentTestFailed()) {
            return;
        }
        const QString stalled = _answersWhile("a coordinate typed into the plan view's waypoint editor", [&]() {
            QTest::keyClick(_window, Qt::Key_Return);
        }, [&]() { return middle->coordinate() != before ? QString() : QStringLiteral("the waypoint's move"); });
        QVERIFY2(stalled.isEmpty(), qPrintable(stalled));
        const double value = typed.toDouble();
        QCOMPARE(field == QLatin1String("factField_Latitude") ? middle->coordinate().latitude() : middle->coordinate().longitude(), value);
        for (const QGeoCoordinate& place : { kBefore, kAfter }) {
            VisualMissionItem* item = _itemAt(mission, place);
            QVERIFY(item);
            const QString wrong = _drawnAt(_planMap(), _planView(), QStringLiteral("missionItemIndicator_%1").arg(item->sequenceNumber()), place);
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        }
    }

    // The plan view's waypoint editor refuses a latitude or longitude off the
    // globe: the "Invalid Value" dialog tells the limits, the waypoint keeps
    // its place and stays drawn there, and while the dialog is open the
    // field takes no keys, not even a value that is on the globe.
    void planEditorRefusesOffGlobe_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        const QString latitudeLimits  = QStringLiteral("Value must be within -90 and 90");
        const QString longitudeLimits = QStringLiteral("Value must be within -180 and 180");
        QTest::newRow("latitude 180")            << "factField_Latitude" << "180" << latitudeLimits;
        QTest::newRow("latitude -91")            << "factField_Latitude" << "-91" << latitudeLimits;
        QTest::newRow("latitude 90.0000001")     << "factField_Latitude" << "90.0000001" << latitudeLimits;
        QTest::newRow("latitude -214.7483648")   << "factField_Latitude" << "-214.7483648" << latitudeLimits;
        QTest::newRow("longitude -180.0000001")  << "factField_Longitude" << "-180.0000001" << longitudeLimits;
        QTest::newRow("longitude 181")           << "factField_Longitude" << "181" << longitudeLimits;
    }

    void planEditorRefusesOffGlobe()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QPointer<QQuickItem> input;
        VisualMissionItem* middle = _editMiddleOfThree(field, input);
        QVERIFY2(middle && input && input->isVisible(), qPrintable(field));
        const QGeoCoordinate before = middle->coordinate();
        const QString shown = input->property("text").toString();
        const QString marker = QStringLiteral("missionItemIndicator_%1").arg(middle->sequenceNumber());

        _typeInto(input, typed);
        if (QTest::currentTestFailed()) {
            return;
        }
        QTest::keyClick(_window, Qt::Key_Return);
        QObject* text = _refusal();
        QVERIFY2(text, qPrintable(QStringLiteral("no dialog for %1: the waypoint at %2, %3")
                                      .arg(typed).arg(middle->coordinate().latitude()).arg(middle->coordinate().longitude())));
        QCOMPARE(text->property("text").toString(), message);
        QObject* frame = _dialogFrameOf(text);
        QVERIFY(frame);
        QCOMPARE(frame->findChild<QObject*>(QStringLiteral("dialogTitle"))->property("text").toString(), QStringLiteral("Invalid Value"));
        QCOMPARE(middle->coordinate(), before);
        QCOMPARE(input->property("text").toString(), shown);

        // While the dialog shows, the field cannot take the keyboard back:
        // focus handed to it returns to the dialog at once, and a value on
        // the globe typed then reaches neither the field nor the waypoint.
        const QString onGlobe = field == QLatin1String("factField_Latitude") ? QStringLiteral("-35.1") : QStringLiteral("149.1");
        input->forceActiveFocus();
        QVERIFY(!input->hasActiveFocus());
        QTest::keyClick(_window, Qt::Key_A, Qt::ControlModifier);
        _keys(onGlobe);
        QCOMPARE(input->property("text").toString(), shown);
        QCOMPARE(middle->coordinate(), before);
        QVERIFY(frame->property("opened").toBool());

        // Closed with its Ok: the waypoint is drawn where it was, the field
        // takes values again.
        QPointer<QObject> guard(frame);
        auto* ok = qobject_cast<QQuickItem*>(frame->findChild<QObject*>(QStringLiteral("acceptButton")));
        QVERIFY(ok && ok->isVisible());
        QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, ok->mapToScene(QPointF(ok->width() / 2, ok->height() / 2)).toPoint());
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), kVntWaitMs);
        QVERIFY(!_shownDialogText());
        const QString wrong = _drawnAt(_planMap(), _planView(), marker, before);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        QTRY_VERIFY_WITH_TIMEOUT((input = qobject_cast<QQuickItem*>(_item(field))) && input->isVisible(), kVntWaitMs);
        _typeInto(input, onGlobe);
        if (QTest::currentTestFailed()) {
            return;
        }
        QTest::keyClick(_window, Qt::Key_Return);
        QObject* refused = _refusal();
        QVERIFY2(!refused, qPrintable(refused ? refused->property("text").toString() : QString()));
        QCOMPARE(field == QLatin1String("factField_Latitude") ? middle->coordinate().latitude() : middle->coordinate().longitude(),
                 onGlobe.toDouble());
    }

    // While the "Invalid Value" dialog shows, no key reaches the editor
    // behind it: Tab moves to no field, typed keys and Enter change no field
    // (the waypoint's Hold stays and the mission time with it), and Enter or
    // Escape closes the dialog. Keys as _keys() reads them.
    void planEditorDialogHoldsKeys_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::newRow("Tab, 45, Enter")        << "\t45\r";
        QTest::newRow("Tab, -91, Enter twice") << "\t-91\r\r";
        QTest::newRow("Shift+Tab, 45, Enter")  << "\b45\r";
        QTest::newRow("45, Escape")            << "45\x1b";
        QTest::newRow("Enter")                 << "\r";
        QTest::newRow("Escape")                << "\x1b";
    }

    void planEditorDialogHoldsKeys()
    {
        QFETCH(QString, keys);
        QPointer<QQuickItem> longitude;
        VisualMissionItem* middle = _editMiddleOfThree(QStringLiteral("factField_Longitude"), longitude);
        QVERIFY2(middle && longitude && longitude->isVisible(), "the waypoint editor's Longitude");
        QTRY_VERIFY_WITH_TIMEOUT(_missionTime() != QLatin1String("00:00:00"), kVntWaitMs);
        const QString time = _missionTime();
        const QGeoCoordinate before = middle->coordinate();
        const double hold = _hold(middle);
        const QString texts = _fieldTexts();
        QVERIFY2(texts.contains(QStringLiteral("factField_Hold: ")), qPrintable(texts));

        _typeInto(longitude, QStringLiteral("181"));
        if (QTest::currentTestFailed()) {
            return;
        }
        QTest::keyClick(_window, Qt::Key_Return);
        QObject* text = _refusal();
        QVERIFY2(text, qPrintable(QStringLiteral("no dialog for longitude 181: the waypoint at %1, %2")
                                      .arg(middle->coordinate().latitude()).arg(middle->coordinate().longitude())));
        const QString drawn = _drawnDialog(text);
        QVERIFY2(drawn.isEmpty(), qPrintable(drawn));

        _keys(keys);
        QCOMPARE(_hold(middle), hold);
        QCOMPARE(middle->coordinate(), before);
        QCOMPARE(_fieldTexts(), texts);
        QCOMPARE(_missionTime(), time);
        QObject* open = _shownDialogText();
        QVERIFY2(!open, qPrintable(QStringLiteral("the dialog still shows: %1").arg(open ? open->property("text").toString() : QString())));

        // The editor takes keys again once the dialog is closed: a Hold
        // typed now lengthens the mission time.
        auto* holdField = qobject_cast<QQuickItem*>(_item(QStringLiteral("factField_Hold")));
        _typeInto(holdField, QStringLiteral("60"));
        if (QTest::currentTestFailed()) {
            return;
        }
        QTest::keyClick(_window, Qt::Key_Return);
        QCOMPARE(_hold(middle), 60.0);
        QTRY_VERIFY_WITH_TIMEOUT(_missionTime() != time, kVntWaitMs);
    }

    // A negative Hold typed into the waypoint editor is refused with the
    // dialog and the fact system's range message; Hold and the mission time
    // stay, and the dialog closes with the key given.
    void planEditorRefusesNegativeHold_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("closeKey");
        QTest::newRow("-5, Enter")   << "-5" << "\r";
        QTest::newRow("-91, Escape") << "-91" << "\x1b";
        QTest::newRow("-0.5, Enter") << "-0.5" << "\r";
    }

    void planEditorRefusesNegativeHold()
    {
        QFETCH(QString, typed);
        QFETCH(QString, closeKey);
        QPointer<QQuickItem> holdField;
        VisualMissionItem* middle = _editMiddleOfThree(QStringLiteral("factField_Hold"), holdField);
        QVERIFY2(middle && holdField && holdField->isVisible(), "the waypoint editor's Hold");
        QTRY_VERIFY_WITH_TIMEOUT(_missionTime() != QLatin1String("00:00:00"), kVntWaitMs);
        const QString time = _missionTime();
        const double hold = _hold(middle);
        const QString texts = _fieldTexts();

        _typeInto(holdField, typed);
        if (QTest::currentTestFailed()) {
            return;
        }
        QTest::keyClick(_window, Qt::Key_Return);
        QObject* text = _refusal();
        QVERIFY2(text, qPrintable(QStringLiteral("no dialog: Hold %1, the mission time %2").arg(_hold(middle)).arg(_missionTime())));
        QCOMPARE(text->property("text").toString(), QStringLiteral("Value must be within 0 and 1.79769e+308"));
        QCOMPARE(_dialogFrameOf(text)->findChild<QObject*>(QStringLiteral("dialogTitle"))->property("text").toString(),
                 QStringLiteral("Invalid Value"));
        const QString drawn = _drawnDialog(text);
        QVERIFY2(drawn.isEmpty(), qPrintable(drawn));
        QCOMPARE(_hold(middle), hold);
        QCOMPARE(_fieldTexts(), texts);
        QCOMPARE(_missionTime(), time);

        _keys(closeKey);
        QVERIFY(!_shownDialogText());
        QCOMPARE(_hold(middle), hold);
        QCOMPARE(_missionTime(), time);
    }

    // However the "Invalid Value" dialog opened (Enter, or Tab, Shift+Tab
    // or a click into another field, each of which ends the editing of a
    // negative Hold), it holds the keyboard: a 9 and Enter typed then
    // change no field (not Hold, nor the field Tab, Shift+Tab or the click
    // went to) and not the mission time, and the Enter or Escape closes the
    // dialog; the keyboard is back in Hold, where 60 then takes without a
    // click.
    void planEditorDialogHoldsKeysHoweverOpened_data()
    {
        QTest::addColumn<QString>("opening");     // keys as _keys() reads them; empty: a click into Longitude
        QTest::addColumn<QString>("closing");
        QTest::newRow("Enter, 9, Enter")                    << "\r" << "9\r";
        QTest::newRow("Tab, 9, Enter")                      << "\t" << "9\r";
        QTest::newRow("Tab, 9, Escape")                     << "\t" << "9\x1b";
        QTest::newRow("Shift+Tab, 9, Enter")                << "\b" << "9\r";
        QTest::newRow("click into Longitude, 9, Enter")     << "" << "9\r";
        QTest::newRow("click into Longitude, 9, Escape")    << "" << "9\x1b";
    }

    void planEditorDialogHoldsKeysHoweverOpened()
    {
        QFETCH(QString, opening);
        QFETCH(QString, closing);
        QPointer<QQuickItem> holdField;
        VisualMissionItem* middle = _editMiddleOfThree(QStringLiteral("factField_Hold"), holdField);
        QVERIFY2(middle && holdField && holdField->isVisible(), "the waypoint editor's Hold");
        QTRY_VERIFY_WITH_TIMEOUT(_missionTime() != QLatin1String("00:00:00"), kVntWaitMs);
        const QString time = _missionTime();
        const double hold = _hold(middle);
        const QGeoCoordinate before = middle->coordinate();
        auto* longitude = qobject_cast<QQuickItem*>(_item(QStringLiteral("factField_Longitude")));
        QVERIFY(longitude && longitude->isVisible());
        const QString texts = _fieldTexts();

        _typeInto(holdField, QStringLiteral("-5"));
        if (QTest::currentTestFailed()) {
            return;
        }
        if (opening.isEmpty()) {
            QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier,
                              longitude->mapToScene(QPointF(longitude->width() / 2, longitude->height() / 2)).toPoint());
        } else {
            _keys(opening);
        }
        QObject* text = _refusal();
        QVERIFY2(text, qPrintable(QStringLiteral("no dialog: Hold %1").arg(_hold(middle))));
        QCOMPARE(text->property("text").toString(), QStringLiteral("Value must be within 0 and 1.79769e+308"));

        _keys(closing);
        QObject* open = _shownDialogText();
        QVERIFY2(!open, "the dialog still shows: its Enter or Escape went elsewhere");
        QCOMPARE(_hold(middle), hold);
        QCOMPARE(middle->coordinate(), before);
        QCOMPARE(_fieldTexts(), texts);
        QCOMPARE(_missionTime(), time);

        QVERIFY2(holdField->hasActiveFocus(), qPrintable(QStringLiteral("the keyboard is with %1")
                                                              .arg(_window->activeFocusItem() ? _window->activeFocusItem()->objectName()
                                                                                              : QStringLiteral("nothing"))));
        QTest::keyClick(_window, Qt::Key_A, Qt::ControlModifier);
        _keys(QStringLiteral("60\r"));
        QCOMPARE(_hold(middle), 60.0);
    }

    // The vendor waypoint editor: the middle waypoint of a route given such
    // a latitude or longitude in its degrees field (a whole text) or in its
    // three fields, then Apply.
    void vendorEditorTypedAtLimits_data()
    {
        QTest::addColumn<QString>("axis");            // wpLat or wpLon
        QTest::addColumn<QStringList>("typed");       // degrees, minutes, seconds
        QTest::addColumn<double>("expected");
        QTest::newRow("latitude -90")            << "wpLat" << QStringList{ "-90", "", "" } << -90.0;
        QTest::newRow("latitude 89 59 59.99999") << "wpLat" << QStringList{ "89 59 59.99999", "", "" } << 89 + 59 / 60.0 + 59.99999 / 3600;
        QTest::newRow("latitude -89 59 59.9999") << "wpLat" << QStringList{ "-89", "59", "59.9999" } << -(89 + 59 / 60.0 + 59.9999 / 3600);
        QTest::newRow("latitude 90 in fields")   << "wpLat" << QStringList{ "90", "0", "0" } << 90.0;
        QTest::newRow("longitude 180")           << "wpLon" << QStringList{ "180", "", "" } << 180.0;
        QTest::newRow("longitude -180")          << "wpLon" << QStringList{ "-180", "0", "0" } << -180.0;
    }

    void vendorEditorTypedAtLimits()
    {
        QFETCH(QString, axis);
        QFETCH(QStringList, typed);
        QFETCH(double, expected);
        MorvikMissionController* vendor = _vendor();
        QMetaObject::invokeMethod(_window, "showFlyView");
        auto* route = new MorvikWaypointMission(QStringLiteral("Limits"), vendor);
        route->setTakeoffCoordinate(QGeoCoordinate(kHome.latitude(), kHome.longitude(), 40));
        route->appendWaypoint(QGeoCoordinate(kBefore.latitude(), kBefore.longitude(), 40));
        route->appendWaypoint(QGeoCoordinate(kHome.latitude(), kHome.longitude(), 40));
        route->appendWaypoint(QGeoCoordinate(kAfter.latitude(), kAfter.longitude(), 40));
        vendor->missions()->insert(0, route);
        vendor->setCurrentMissionIndex(0);
        vendor->beginMissionEdit();
        route->setSelectedWayPointIndex(1);
        struct DropRoute {
            MorvikMissionController* vendor; MorvikWaypointMission* route;
            ~DropRoute()
            {
                if (vendor->missionStatus() != MorvikMissionController::Saved) {
                    vendor->saveMissionEdit();
                }
                vendor->deleteMisson(vendor->missions()->indexOf(route));
            }
        } drop{ vendor, route };

        const QStringList parts = { QStringLiteral("Deg"), QStringLiteral("Min"), QStringLiteral("Sec") };
        for (int i = 0; i < 3; i++) {
            QQuickItem* input = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((input = qobject_cast<QQuickItem*>(_item(axis + parts[i]))) && input->isVisible(), kVntWaitMs);
            _typeInto(input, typed[i]);
            if (QTest::currentTestFailed()) {
                return;
            }
        }
        auto* apply = qobject_cast<QQuickItem*>(_item(axis + QStringLiteral("Apply")));
        QVERIFY(apply);
        VntQmlTest::scrollIntoView(apply);
        auto* waypoint = qobject_cast<WaypointItem*>(route->wayPoints()->get(1));
        QVERIFY(waypoint);
        const QString stalled = _answersWhile("a coordinate typed into the vendor waypoint editor", [&]() {
            QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier,
                              apply->mapToScene(QPointF(apply->width() / 2, apply->height() / 2)).toPoint());
        }, [&]() {
            const QGeoCoordinate c = waypoint->coord();
            return std::abs((axis == QLatin1String("wpLat") ? c.latitude() : c.longitude()) - expected) < 1e-9
                       ? QString() : QStringLiteral("the waypoint at %1, %2").arg(c.latitude(), 0, 'f', 9).arg(c.longitude(), 0, 'f', 9);
        });
        QVERIFY2(stalled.isEmpty(), qPrintable(stalled));
        QQuickItem* flyMap = VntFlyViewMap::qtMap(_window->contentItem());
        const QString beforeWrong = _drawnAt(flyMap, _flyView(), QStringLiteral("waypointMarker_0"), kBefore);
        QVERIFY2(beforeWrong.isEmpty(), qPrintable(beforeWrong));
        const QString afterWrong = _drawnAt(flyMap, _flyView(), QStringLiteral("waypointMarker_2"), kAfter);
        QVERIFY2(afterWrong.isEmpty(), qPrintable(afterWrong));
    }
};

VNT_TEST_APP_MAIN(MapCoordinateLimitsWindowTest)

#include "MapCoordinateLimitsWindowTest.moc"
