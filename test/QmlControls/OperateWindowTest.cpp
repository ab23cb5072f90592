// Operating a vehicle from the main window of the real station, against
// simulated vehicles: the tool-bar indicators show what the vehicle sends,
// picking a flight mode sends the firmware's SET_MODE, a silent vehicle shows
// as lost (and recovers), the links page saves and connects a link, the fly
// view draws the vehicles. Under an X server it also keeps screenshots of the
// fly view and of the links page as test artefacts.

#include "../Vehicle/VehicleTestFixture.h"

#include "LoopbackHttpsServer.h"

#include "FactGroupClock.h"
#include "FirmwarePlugin.h"
#include "FrameCensus.h"
#include "MorvikServicesSettings.h"
#include "MorvikUpdateManager.h"
#include "SettingsManager.h"
#include "SimulatedMissionServer.h"
#include "SimulatedParameterServer.h"
#include "SimulatedTelemetry.h"
#include "TCPLink.h"
#include "VntPalette.h"
#include "VntPixelChecks.h"
#include "VntQmlTestHelpers.h"
#include "VntTestApp.h"

#include "mavlink_msg_set_mode.h"
#include "../common/VntPeerSkip.h"

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>
#include <QWheelEvent>
#include <QtTest>

#include <cmath>
#include <memory>

class OperateWindowTest : public QObject
{
    Q_OBJECT

private:
    QQuickWindow* _window = nullptr;

    // One simulated vehicle with its telemetry stream, shared by the rows of
    // the indicator table.
    std::unique_ptr<StationFixture>     _station;
    std::unique_ptr<SimulatedVehicle>   _sim;
    std::unique_ptr<SimulatedTelemetry> _telemetry;
    Vehicle*                            _vehicle = nullptr;
    int                                 _criticalTexts = 0;

    QObject* _item(const QString& name) const { return VntQmlTest::findItem(_window->contentItem(), name); }

    // The text an indicator shows at a glance.
    QString _indicatorText(const QString& indicator) const
    {
        QObject* item = _item(indicator);
        QObject* text = item ? VntQmlTest::findItem(item, QStringLiteral("indicatorText")) : nullptr;
        return text ? text->property("text").toString() : QString();
    }

    QString _indicatorLevel(const QString& indicator) const
    {
        QObject* item = _item(indicator);
        return item ? item->property("level").toString() : QString();
    }

    bool _connectTelemetryVehicle(uint8_t systemId)
    {
        _station = std::make_unique<StationFixture>();
        _vehicle = _station->connectSimulatedVehicle(systemId, _sim);
        if (!_vehicle || !_station->waitUntilActive(_vehicle)) {
            return false;
        }
        _sim->answerConnectRequests();
        _sim->startHeartbeats(200);
        _telemetry = std::make_unique<SimulatedTelemetry>(_sim.get());
        _telemetry->start();
        return true;
    }

    void _disconnectVehicle()
    {
        if (_telemetry) {
            _telemetry->stop();
        }
        if (_sim) {
            _sim->stopHeartbeats();
        }
        _telemetry.reset();
        _station.reset();
        _sim.reset();
        _vehicle = nullptr;
    }

    void _saveScreenshot(const QString& fileName)
    {
        QVERIFY(VntQmlTest::saveScreenshot(_window, fileName));
    }

    // Shows the settings page titled title; its item, or null.
    QObject* _showSettingsPage(const QString& title)
    {
        QMetaObject::invokeMethod(_window, "showSettingsView");
        QObject* pages = nullptr;
        if (!QTest::qWaitFor([&]() { return (pages = _item(QStringLiteral("settingsPageList"))) != nullptr; }, kVntWaitMs)) {
            return nullptr;
        }
        const QVariantList pageList = pages->property("pages").toList();
        for (int i = 0; i < pageList.count(); i++) {
            QObject* entry = pageList[i].value<QObject*>();
            const QString entryTitle = entry ? entry->property("title").toString()
                                             : pageList[i].toMap().value(QStringLiteral("title")).toString();
            if (entryTitle == title) {
                pages->setProperty("currentIndex", i);
                QObject* page = nullptr;
                QTest::qWaitFor([&]() { return (page = pages->property("pageItem").value<QObject*>()) != nullptr; }, kVntWaitMs);
                return page;
            }
        }
        return nullptr;
    }

    // The colour the text of item is drawn in: the mean of its mostly opaque
    // pixels, unpremultiplied (the glyphs); invalid when nothing is drawn.
    static QColor _inkColour(QObject* item)
    {
        auto* quickItem = qobject_cast<QQuickItem*>(item);
        const QImage image = quickItem ? VntPixelChecks::grabItem(quickItem).convertToFormat(QImage::Format_ARGB32) : QImage();
        qint64 red = 0, green = 0, blue = 0, count = 0;
        for (int y = 0; y < image.height(); y++) {
            for (int x = 0; x < image.width(); x++) {
                const QRgb pixel = image.pixel(x, y);
                if (qAlpha(pixel) >= 128) {
                    red += qRed(pixel);
                    green += qGreen(pixel);
                    blue += qBlue(pixel);
                    count++;
                }
            }
        }
        return count ? QColor(int(red / count), int(green / count), int(blue / count)) : QColor();
    }

    static bool _near(const QColor& drawn, const QColor& expected)
    {
        return drawn.isValid() && qAbs(drawn.red() - expected.red()) <= 40 && qAbs(drawn.green() - expected.green()) <= 40
            && qAbs(drawn.blue() - expected.blue()) <= 40;
    }

    // Fails unless label shows text (matched whole) drawn in colour.
    static bool _showsState(QObject* label, const QRegularExpression& text, const QColor& colour, QString* why)
    {
        const QString shown = label ? label->property("text").toString() : QString();
        const QColor drawn = _inkColour(label);
        if (!text.match(shown).hasMatch() || !_near(drawn, colour)) {
            *why = QStringLiteral("\"%1\" drawn in %2, expected /%3/ in %4")
                       .arg(shown, drawn.name(), text.pattern(), colour.name());
            return false;
        }
        return true;
    }

    // Empty when every control of the tool bar's row lies wholly inside the
    // window and the bar, has the width it asks for, covers no other control
    // (more than a pixel each way) and shows each of its texts whole and
    // inside itself; else each fault, one a line. named: controls that must
    // be among them.
    QString _toolBarFaults(QQuickItem* toolbar, const QStringList& named) const
    {
        const QRectF window(0, 0, _window->width(), _window->height());
        const QRectF bar = VntQmlTest::sceneRect(toolbar);
        QStringList faults;
        if (!window.contains(bar)) {
            faults << QStringLiteral("the bar at %1 leaves the window").arg(VntQmlTest::describe(bar));
        }
        QQuickItem* row = nullptr;
        for (QQuickItem* child : toolbar->childItems()) {
            if (child->inherits("QQuickRowLayout")) {
                row = child;
            }
        }
        if (!row) {
            return QStringLiteral("no row in the tool bar");
        }
        const auto name = [](QQuickItem* item) {
            return QStringLiteral("%1 \"%2\" (%3) at %4").arg(QString::fromLatin1(item->metaObject()->className()), item->objectName(),
                                                            item->property("text").toString(), VntQmlTest::describe(VntQmlTest::sceneRect(item)));
        };
        // The row's controls: not its repeaters, nor the empty item that
        // pushes the indicators to the right.
        QList<QQuickItem*> controls;
        for (QQuickItem* child : row->childItems()) {
            if (child->isVisible() && !child->inherits("QQuickRepeater") && !child->childItems().isEmpty()) {
                controls << child;
            } else if (child->isVisible() && child->inherits("QQuickText")) {
                controls << child;
            }
        }
        for (const QString& wanted : named) {
            const bool found = std::any_of(controls.cbegin(), controls.cend(), [&](QQuickItem* control) {
                return control->objectName() == wanted || VntQmlTest::findItem(control, wanted);
            });
            if (!found) {
                faults << QStringLiteral("%1 not on the bar").arg(wanted);
            }
        }
        for (int i = 0; i < controls.count(); i++) {
            QQuickItem* control = controls[i];
            const QRectF drawn = VntQmlTest::sceneRect(control);
            if (!window.adjusted(-0.5, -0.5, 0.5, 0.5).contains(drawn) || !bar.adjusted(-0.5, -0.5, 0.5, 0.5).contains(drawn)) {
                faults << QStringLiteral("outside the window or the bar: %1").arg(name(control));
            }
            if (control->width() < control->implicitWidth() - 1) {
                faults << QStringLiteral("squeezed: %1, %2 wide").arg(name(control)).arg(control->implicitWidth());
            }
            for (int j = i + 1; j < controls.count(); j++) {
                const QRectF shared = drawn.intersected(VntQmlTest::sceneRect(controls[j]));
                if (shared.width() > 1 && shared.height() > 1) {
                    faults << QStringLiteral("%1 and %2 overlap").arg(name(control), name(controls[j]));
                }
            }
            VntQmlTest::visitItems(control, [&](QObject* object) {
                auto* text = qobject_cast<QQuickItem*>(object);
                if (!text || !text->inherits("QQuickText") || !text->isVisible() || text->property("text").toString().isEmpty()) {
                    return false;
                }
                if (VntQmlTest::textCut(text)) {
                    faults << QStringLiteral("cut: %1, %2 wide").arg(name(text)).arg(text->implicitWidth());
                }
                const QRectF inked = VntQmlTest::sceneRect(text);
                if (!drawn.adjusted(-0.5, -0.5, 0.5, 0.5).contains(inked) || !window.adjusted(-0.5, -0.5, 0.5, 0.5).contains(inked)) {
                    faults << QStringLiteral("drawn outside its control: %1 in %2").arg(name(text), name(control));
                }
                return false;
            });
        }
        return faults.join('\n');
    }

    // Closes the message dialog as often as it shows again (one message
    // after the other); true once it stays closed.
    bool _closeMessages()
    {
        QObject* messages = _window->findChild<QObject*>(QStringLiteral("messageDialog"));
        if (!messages) {
            return false;
        }
        for (int shown = 0; shown < 100 && messages->property("visible").toBool(); shown++) {
            QMetaObject::invokeMethod(messages, "close");
            QTest::qWait(50);
        }
        return !messages->property("visible").toBool();
    }

    static quint16 _freeUdpPort()
    {
        QUdpSocket socket;
        return socket.bind(QHostAddress(QHostAddress::LocalHost), quint16(0)) ? socket.localPort() : 0;
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        qRegisterMetaType<uint64_t>("uint64_t");
        VntTestApp::captureConsole();
        VntQmlTest::startCollecting();
        VntTestApp::startUserInterface();
        _window = qobject_cast<QQuickWindow*>(VntTestApp::mainWindow());
        QVERIFY(_window);
        QTest::qWait(200);
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
    }

    void cleanupTestCase()
    {
        _disconnectVehicle();
        QTest::qWait(200);
        const QStringList warnings = VntQmlTest::qmlWarnings();
        VntQmlTest::stopCollecting();
        VntTestApp::releaseConsole();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    // A failed row must not leave the shared vehicle silent for the next one.
    void cleanup()
    {
        if (_sim && _telemetry) {
            _sim->startHeartbeats(200);
            _telemetry->start();
        }
    }

    // Without a vehicle the tool bar shows no vehicle indicator.
    void noVehicleNoIndicators()
    {
        QVERIFY(!_item(QStringLiteral("modeIndicator")));
        QVERIFY(!_item(QStringLiteral("gpsIndicator")));
        QVERIFY(!_item(QStringLiteral("batteryIndicator")));
    }

    // Each indicator shows what the vehicle sends: fix type and satellites,
    // battery percent and voltage, link quality; coloured by level.
    void indicatorsShowVehicleState_data()
    {
        QTest::addColumn<int>("fixType");
        QTest::addColumn<int>("satellites");
        QTest::addColumn<int>("remaining");
        QTest::addColumn<int>("voltageMv");
        QTest::addColumn<int>("chargeState");
        QTest::addColumn<QString>("gpsText");
        QTest::addColumn<QString>("gpsLevel");
        QTest::addColumn<QString>("batteryText");
        QTest::addColumn<QString>("batteryLevel");

        QTest::newRow("3D fix, full battery")   << 3 << 12 << 80 << 16300 << 1 << "3D 12"        << "good"     << "80% 16.3 V" << "good";
        QTest::newRow("2D fix, low battery")    << 2 << 5  << 25 << 14800 << 1 << "2D 5"         << "warning"  << "25% 14.8 V" << "warning";
        QTest::newRow("no fix, empty battery")  << 0 << 0  << 10 << 13200 << 1 << "No fix 0"     << "critical" << "10% 13.2 V" << "critical";
        QTest::newRow("RTK fixed, low state")   << 6 << 20 << 60 << 15500 << 2 << "RTK fixed 20" << "good"     << "60% 15.5 V" << "warning";
        QTest::newRow("DGPS, critical state")   << 4 << 9  << 60 << 15500 << 3 << "DGPS 9"       << "good"     << "60% 15.5 V" << "critical";
    }

    void indicatorsShowVehicleState()
    {
        QFETCH(int, fixType);
        QFETCH(int, satellites);
        QFETCH(int, remaining);
        QFETCH(int, voltageMv);
        QFETCH(int, chargeState);
        QFETCH(QString, gpsText);
        QFETCH(QString, gpsLevel);
        QFETCH(QString, batteryText);
        QFETCH(QString, batteryLevel);

        if (!_vehicle) {
            QVERIFY(_connectTelemetryVehicle(21));
        }
        SimulatedTelemetry::State& state = _telemetry->state();
        state.fixType     = uint8_t(fixType);
        state.satellites  = uint8_t(satellites);
        state.remaining   = int8_t(remaining);
        state.voltageMv   = uint16_t(voltageMv);
        state.chargeState = uint8_t(chargeState);

        QTRY_COMPARE(_indicatorText(QStringLiteral("gpsIndicator")), gpsText);
        QCOMPARE(_indicatorLevel(QStringLiteral("gpsIndicator")), gpsLevel);
        QTRY_COMPARE(_indicatorText(QStringLiteral("batteryIndicator")), batteryText);
        QTRY_COMPARE(_indicatorLevel(QStringLiteral("batteryIndicator")), batteryLevel);

        // Nearly every message arrives (loopback may drop a few under load):
        // the link shows its quality as a percentage, at the good level.
        QTRY_VERIFY(QRegularExpression(QStringLiteral("^\\d+%$")).match(_indicatorText(QStringLiteral("linkIndicator"))).hasMatch());
        if (_vehicle->mavlinkLossPercent() < 5) {
            QTRY_COMPARE(_indicatorLevel(QStringLiteral("linkIndicator")), QStringLiteral("good"));
        }
        // On the tool bar for real: shown, with room of their own.
        for (const char* name : { "modeIndicator", "armedIndicator", "gpsIndicator", "batteryIndicator", "linkIndicator", "messageIndicator" }) {
            auto* indicator = qobject_cast<QQuickItem*>(_item(QLatin1String(name)));
            QVERIFY2(indicator && indicator->isVisible() && indicator->width() > 0, name);
        }
        QCOMPARE(_indicatorText(QStringLiteral("armedIndicator")), QStringLiteral("Disarmed"));
    }

    // Lost messages lower the link quality the indicator shows.
    void linkQualityFollowsLoss()
    {
        QVERIFY(_vehicle);
        _telemetry->stop();
        _sim->stopHeartbeats();
        // Nine frame numbers of ten skipped: most telemetry looks lost
        // (heartbeats do not count).
        const double lossBefore = _vehicle->mavlinkLossPercent();
        for (int step = 0; step < 1000; step++) {
            _sim->setNextSequence(uint8_t(step * 10));
            const QList<QByteArray> frames = _telemetry->framesForStep(step);
            if (!frames.isEmpty()) {
                _sim->send(frames.first());
            }
            if (step % 50 == 0) {
                QTest::qWait(5);
            }
        }
        QTRY_VERIFY(_vehicle->mavlinkLossPercent() > lossBefore + 10);
        const int quality = qRound(100 - _vehicle->mavlinkLossPercent());
        QTRY_COMPARE(_indicatorText(QStringLiteral("linkIndicator")), QStringLiteral("%1%").arg(quality));
        QCOMPARE(_indicatorLevel(QStringLiteral("linkIndicator")), quality >= 60 ? QStringLiteral("warning") : QStringLiteral("critical"));
        _sim->startHeartbeats(200);
        _telemetry->start();
    }

    // Picking a mode in the mode indicator's popup sends the firmware's
    // SET_MODE (three times); once the vehicle reports it, the indicator shows it.
    void modePickSendsSetMode()
    {
        QVERIFY(_vehicle);
        QObject* indicator = _item(QStringLiteral("modeIndicator"));
        QVERIFY(indicator);
        const QStringList modes = _vehicle->flightModes();
        QVERIFY(modes.count() > 1);
        QString mode;
        for (const QString& candidate : modes) {
            if (candidate != _vehicle->flightMode()) {
                mode = candidate;
                break;
            }
        }
        _sim->clearReceived();

        QObject* popup = indicator->property("popup").value<QObject*>();
        QVERIFY(popup);
        QVERIFY(QMetaObject::invokeMethod(popup, "open"));
        QObject* button = nullptr;
        QTRY_VERIFY((button = VntQmlTest::findItem(popup->property("contentItem").value<QObject*>(),
                                                                QStringLiteral("modeButton_") + mode)) != nullptr);
        QVERIFY(QMetaObject::invokeMethod(button, "clicked"));
        QTRY_VERIFY(!popup->property("opened").toBool());

        QTRY_COMPARE(_sim->receivedMessages(MAVLINK_MSG_ID_SET_MODE).count(), 3);
        uint32_t expectedCustom = 0;
        uint8_t  expectedBase   = 0;
        QVERIFY(_vehicle->firmwarePlugin()->setFlightMode(mode, &expectedBase, &expectedCustom));
        mavlink_set_mode_t setMode;
        mavlink_msg_set_mode_decode(&_sim->receivedMessages(MAVLINK_MSG_ID_SET_MODE).first(), &setMode);
        QCOMPARE(int(setMode.target_system), int(_sim->systemId()));
        QCOMPARE(setMode.custom_mode, expectedCustom);
        QCOMPARE(int(setMode.base_mode & expectedBase), int(expectedBase));

        _sim->setBaseMode(setMode.base_mode);
        _sim->setCustomMode(setMode.custom_mode);
        QTRY_COMPARE(_indicatorText(QStringLiteral("modeIndicator")), mode);
    }

    // A vehicle that falls silent shows as lost: the tool bar in the critical
    // colour with "Comm Lost", the instruments and the telemetry marked stale;
    // all of it goes when the vehicle speaks again.
    void lostLinkAppearsAndClears()
    {
        QVERIFY(_vehicle);
        QObject* label   = _item(QStringLiteral("commLostLabel"));
        QObject* toolbar = _item(QStringLiteral("toolbar"));
        QVERIFY(label && toolbar);
        QVERIFY(!label->property("visible").toBool());
        const QColor normal = toolbar->property("color").value<QColor>();

        _telemetry->stop();
        _sim->stopHeartbeats();
        QTRY_VERIFY(label->property("visible").toBool());
        QVERIFY(toolbar->property("color").value<QColor>() != normal);
        QCOMPARE(_indicatorText(QStringLiteral("linkIndicator")), QStringLiteral("Comm Lost"));
        QCOMPARE(_indicatorLevel(QStringLiteral("linkIndicator")), QStringLiteral("critical"));
        QVERIFY(_item(QStringLiteral("instrumentsStale"))->property("visible").toBool());
        QVERIFY(_item(QStringLiteral("telemetryStale"))->property("visible").toBool());

        _sim->startHeartbeats(200);
        _telemetry->start();
        QTRY_VERIFY(!label->property("visible").toBool());
        QCOMPARE(toolbar->property("color").value<QColor>(), normal);
        // Both clear as the values come back, not with the link itself.
        QTRY_VERIFY(!_item(QStringLiteral("instrumentsStale"))->property("visible").toBool());
        QTRY_VERIFY(!_item(QStringLiteral("telemetryStale"))->property("visible").toBool());
        QTRY_COMPARE(_indicatorText(QStringLiteral("linkIndicator")).endsWith('%'), true);
    }

    // The fly view draws the vehicle at its position, marked active; the
    // guided-action bar offers what fits the vehicle's state.
    void flyViewDrawsVehicle()
    {
        QVERIFY(_vehicle);
        QVERIFY(QMetaObject::invokeMethod(_window, "showFlyView"));
        QObject* vehicleItem = nullptr;
        QTRY_VERIFY((vehicleItem = _item(QStringLiteral("vehicleMapItem_%1").arg(_vehicle->id()))) != nullptr);
        auto* mapItem = qobject_cast<QQuickItem*>(vehicleItem);
        QVERIFY(mapItem);
        QTRY_VERIFY2(mapItem->isVisible(), qPrintable(QStringLiteral("coordinate %1 parent %2 vehicle %3")
                                      .arg(vehicleItem->property("coordinate").value<QGeoCoordinate>().toString())
                                      .arg(mapItem->parentItem() ? mapItem->parentItem()->metaObject()->className() : "none")
                                      .arg(_vehicle->coordinate().toString())));
        QVERIFY(vehicleItem->property("active").toBool());
        const QGeoCoordinate shown = vehicleItem->property("coordinate").value<QGeoCoordinate>();
        QVERIFY(shown.isValid());
        QVERIFY(shown.distanceTo(_vehicle->coordinate()) < 10);
        // The stream reports the vehicle in the air or on the ground: the bar
        // offers landing to the first, take-off to the second.
        QObject* takeoff = _item(QStringLiteral("guidedAction_takeoff"));
        QObject* land = _item(QStringLiteral("guidedAction_land"));
        QVERIFY(takeoff && land);
        const bool flying = _vehicle->flying();
        QTRY_COMPARE(takeoff->property("visible").toBool(), !flying && _vehicle->takeoffVehicleSupported());
        QTRY_COMPARE(land->property("visible").toBool(), flying);
        _saveScreenshot(QStringLiteral("FlyView-Operate.png"));
    }

    // The go-to mark stays on the map once the go-to is confirmed, until the
    // vehicle is there; another guided command replaces it at once.
    void gotoMarkStaysUntilArrival()
    {
        QVERIFY(_vehicle);
        QVERIFY(QMetaObject::invokeMethod(_window, "showFlyView"));
        QTRY_VERIFY(_vehicle->flying());
        QObject* flyView = _item(QStringLiteral("flyView"));
        QVERIFY(flyView);
        QObject* controller = flyView->property("guidedController").value<QObject*>();
        auto* mark = qobject_cast<QQuickItem*>(_item(QStringLiteral("gotoMapItem")));
        QVERIFY(controller && mark);
        QObject* confirm = controller->property("confirmDialog").value<QObject*>();
        QVERIFY(confirm);

        auto goTo = [&](const QGeoCoordinate& target) {
            mark->setProperty("targetSent", false);
            mark->setProperty("coordinate", QVariant::fromValue(target));
            mark->setProperty("visible", true);
            QMetaObject::invokeMethod(controller, "confirmAction", Q_ARG(QVariant, 8),
                                      Q_ARG(QVariant, QVariant::fromValue(target)), Q_ARG(QVariant, QVariant::fromValue<QObject*>(mark)));
            QMetaObject::invokeMethod(confirm, "_confirmed");
        };

        const QGeoCoordinate start = _vehicle->coordinate();
        const QGeoCoordinate target = start.atDistanceAndAzimuth(60, 90);
        goTo(target);
        QTest::qWait(600);
        QVERIFY(mark->isVisible());
        auto* dot = mark->property("sourceItem").value<QQuickItem*>();
        QVERIFY(dot && dot->isVisible() && dot->width() > 0 && dot->height() > 0);
        // Closer, but not there yet: still shown.
        const QGeoCoordinate halfway = start.atDistanceAndAzimuth(30, 90);
        _telemetry->state().latitude = halfway.latitude();
        _telemetry->state().longitude = halfway.longitude();
        QTRY_VERIFY(_vehicle->coordinate().distanceTo(halfway) < 1);
        QTest::qWait(200);
        QVERIFY(mark->isVisible());
        // There: gone.
        _telemetry->state().latitude = target.latitude();
        _telemetry->state().longitude = target.longitude();
        QTRY_VERIFY(!mark->isVisible());

        // Another command (return) replaces the go-to.
        goTo(start);
        QTest::qWait(300);
        QVERIFY(mark->isVisible());
        QMetaObject::invokeMethod(controller, "executeAction", Q_ARG(QVariant, 5), Q_ARG(QVariant, QVariant()),
                                  Q_ARG(QVariant, 0), Q_ARG(QVariant, false));
        QTRY_VERIFY(!mark->isVisible());
        _telemetry->state().latitude = start.latitude();
        _telemetry->state().longitude = start.longitude();
    }

    // The fly view draws what telemetry changes on the ticks of the clock
    // that sends the vehicles' batched values, not per message: with the
    // clock stopped and a vehicle turning, climbing and moving at the
    // stream's rate (position 25 Hz, attitude 50 Hz), no item of the window
    // changes more than a slow indicator would (a per-message binding changes
    // in nearly every frame); ticks then move the vehicle, its value label
    // and the instruments.
    void flyViewDrawsOnClockTicks()
    {
        QVERIFY(_vehicle);
        QVERIFY(QMetaObject::invokeMethod(_window, "showFlyView"));
        QTRY_VERIFY(_item(QStringLiteral("vehicleMapItem_%1").arg(_vehicle->id())) != nullptr);
        QTRY_VERIFY(_item(QStringLiteral("vehicleValueLabel")) != nullptr);

        QTimer motion;
        int step = 0;
        connect(&motion, &QTimer::timeout, this, [this, &step]() {
            SimulatedTelemetry::State& state = _telemetry->state();
            step++;
            state.yaw = float(std::fmod(step * 0.05, 6.283));
            state.roll = float(0.2 * std::sin(step * 0.1));
            state.latitude += 2e-6;
            state.altitudeRelative += 0.1;
        });
        motion.start(20);

        FactGroupClock* clock = FactGroupClock::instance();
        clock->setManual(true);
        const auto restore = qScopeGuard([clock]() { clock->setManual(false); });
        // What the last ticks sent is drawn before the count starts.
        QTest::qWait(500);

        FrameCensus stopped;
        stopped.start(_window);
        const quint64 before = _vehicle->mavlinkReceivedCount();
        const QGeoCoordinate labelBefore = _item(QStringLiteral("vehicleValueLabel"))->property("coordinate").value<QGeoCoordinate>();
        QTRY_VERIFY_WITH_TIMEOUT(_vehicle->mavlinkReceivedCount() - before >= 150, kVntWaitMs);
        QTest::qWait(1000);
        stopped.stop();
        const auto busiest = stopped.busiest();
        QVERIFY2(busiest.isEmpty() || busiest.first().first <= 3, qPrintable(stopped.report()));
        QCOMPARE(_item(QStringLiteral("vehicleValueLabel"))->property("coordinate").value<QGeoCoordinate>(), labelBefore);

        // The ticks draw it: the census sees the vehicle and its label move.
        FrameCensus ticking;
        ticking.start(_window);
        for (int i = 0; i < 6; i++) {
            clock->tick();
            QTest::qWait(100);
        }
        QTRY_VERIFY2_WITH_TIMEOUT(ticking.framesOf(QStringLiteral("vehicleMapItem_%1").arg(_vehicle->id())) >= 1
                                      && ticking.framesOf(QStringLiteral("vehicleValueLabel")) >= 1,
                                  qPrintable(ticking.report()), kVntWaitMs);
        const QGeoCoordinate labelAfter = _item(QStringLiteral("vehicleValueLabel"))->property("coordinate").value<QGeoCoordinate>();
        QVERIFY(labelAfter.isValid());
        QVERIFY(labelAfter.distanceTo(labelBefore) > 1);
        QVERIFY(labelAfter.distanceTo(_vehicle->coordinate()) < 10);
        motion.stop();
    }

    // A UDP link added on the links page is saved in the settings file and
    // connects; a vehicle sending to its port appears.
    void linkAddedOnLinksPageIsSavedAndConnects()
    {
        _disconnectVehicle();
        QVERIFY(QMetaObject::invokeMethod(_window, "showSettingsView"));
        QObject* pages = nullptr;
        QTRY_VERIFY((pages = _item(QStringLiteral("settingsPageList"))) != nullptr);
        const QVariantList pageList = pages->property("pages").toList();
        int linksIndex = -1;
        for (int i = 0; i < pageList.count(); i++) {
            QObject* entry = pageList[i].value<QObject*>();
            const QString title = entry ? entry->property("title").toString() : pageList[i].toMap().value(QStringLiteral("title")).toString();
            if (title == QLatin1String("Comm Links")) {
                linksIndex = i;
            }
        }
        QVERIFY(linksIndex >= 0);
        pages->setProperty("currentIndex", linksIndex);
        QObject* page = nullptr;
        QTRY_VERIFY((page = pages->property("pageItem").value<QObject*>()) != nullptr);

        const quint16 port = _freeUdpPort();
        QVERIFY(port != 0);
        QVariant config;
        QVERIFY(QMetaObject::invokeMethod(page, "addLink", Q_RETURN_ARG(QVariant, config), Q_ARG(QVariant, 1)));
        QVERIFY(config.value<QObject*>());
        QObject* nameField = nullptr;
        QTRY_VERIFY((nameField = _item(QStringLiteral("linkNameField"))) && nameField->property("visible").toBool());
        QObject* portField = nullptr;
        QTRY_VERIFY((portField = _item(QStringLiteral("udpPortField"))) != nullptr);
        nameField->setProperty("text", QStringLiteral("Window UDP"));
        portField->setProperty("text", QString::number(port));
        _saveScreenshot(QStringLiteral("LinkSettings-Edit.png"));
        QVERIFY(QMetaObject::invokeMethod(_item(QStringLiteral("linkOkButton")), "clicked"));
        QTRY_VERIFY(!_item(QStringLiteral("linkEditor"))->property("visible").toBool());

        // Saved: the link manager's list and the settings file.
        LinkManager* links = vntApp()->toolbox()->linkManager();
        LinkConfiguration* saved = nullptr;
        for (int i = 0; i < links->linkConfigurations()->count(); i++) {
            auto* candidate = links->linkConfigurations()->value<LinkConfiguration*>(i);
            if (candidate && candidate->name() == QLatin1String("Window UDP")) {
                saved = candidate;
            }
        }
        QVERIFY(saved);
        QCOMPARE(int(saved->type()), int(LinkConfiguration::TypeUdp));
        QCOMPARE(int(static_cast<UDPConfiguration*>(saved)->localPort()), int(port));
        {
            QSettings settings;
            settings.beginGroup(QStringLiteral("LinkConfigurations"));
            const int count = settings.value(QStringLiteral("count")).toInt();
            bool found = false;
            for (int i = 0; i < count; i++) {
                if (settings.value(QStringLiteral("Link%1/name").arg(i)).toString() == QLatin1String("Window UDP")) {
                    QCOMPARE(settings.value(QStringLiteral("Link%1/type").arg(i)).toInt(), 1);
                    QCOMPARE(settings.value(QStringLiteral("Link%1/port").arg(i)).toInt(), int(port));
                    found = true;
                }
            }
            QVERIFY2(found, "the link is not in the settings file");
        }

        // Connect from the page: the link listens on its port, and a vehicle
        // sending there appears.
        page->setProperty("selected", QVariant::fromValue<QObject*>(saved));
        QVERIFY(QMetaObject::invokeMethod(_item(QStringLiteral("connectLinkButton")), "clicked"));
        QTRY_VERIFY(saved->link() && saved->link()->isConnected());
        StationFixture station;
        SimulatedVehicle sim(23);
        QVERIFY(sim.bind());
        sim.setStation(port);
        sim.startHeartbeats(200);
        QVERIFY(station.waitForVehicle(23));
        QObject* state = VntQmlTest::findItem(_item(QStringLiteral("linkRow_Window UDP")), QStringLiteral("linkState"));
        QVERIFY(state);
        QTRY_COMPARE(state->property("text").toString(), QStringLiteral("Connected"));
        _saveScreenshot(QStringLiteral("LinkSettings.png"));

        // Disconnect and delete from the page.
        QVERIFY(QMetaObject::invokeMethod(_item(QStringLiteral("disconnectLinkButton")), "clicked"));
        QTRY_VERIFY(!saved->link());
        sim.stopHeartbeats();
        QVERIFY(QMetaObject::invokeMethod(page, "deleteLink", Q_ARG(QVariant, QVariant::fromValue<QObject*>(saved))));
        QTRY_VERIFY(!_item(QStringLiteral("linkRow_Window UDP")));
        QVERIFY(QMetaObject::invokeMethod(_window, "showFlyView"));
    }

    // A TCP link added by hand whose peer goes away: Comm Links and the
    // MAVLink page show it retrying, in orange, with the time of its next
    // attempt and the seconds to it counting down; green "Connected" once the
    // peer is back; "Not connected" after the operator's Disconnect.
    void tcpLinkShowsItsRealState()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        const quint16 port = server.serverPort();
        LinkManager* links = vntApp()->toolbox()->linkManager();
        auto* config = qobject_cast<TCPConfiguration*>(links->createConfiguration(LinkConfiguration::TypeTcp, QStringLiteral("Window TCP")));
        QVERIFY(config);
        config->setHost(QStringLiteral("127.0.0.1"));
        config->setPort(port);
        QVERIFY(links->endCreateConfiguration(config));
        const auto removeLink = qScopeGuard([&]() { links->removeConfiguration(config); });

        QObject* page = _showSettingsPage(QStringLiteral("Comm Links"));
        QVERIFY(page);
        page->setProperty("selected", QVariant::fromValue<QObject*>(config));
        QVERIFY(QMetaObject::invokeMethod(_item(QStringLiteral("connectLinkButton")), "clicked"));
        QTRY_VERIFY(config->link() && config->link()->isConnected());
        QTRY_VERIFY(server.hasPendingConnections());
        QTcpSocket* peer = server.nextPendingConnection();
        // Unselected, so the row draws the state's own colour.
        page->setProperty("selected", QVariant::fromValue<QObject*>(nullptr));

        VntPalette palette;
        QObject* label = nullptr;
        QTRY_VERIFY((label = VntQmlTest::findItem(_item(QStringLiteral("linkRow_Window TCP")), QStringLiteral("linkState"))) != nullptr);
        QString why;
        QTRY_VERIFY2(_showsState(label, QRegularExpression(QStringLiteral("^Connected$")), palette.colorGreen(), &why), qPrintable(why));
        _saveScreenshot(QStringLiteral("LinkState-Connected.png"));

        // The peer ends: retrying, the next attempt's time and a countdown.
        server.close();
        peer->abort();
        const QRegularExpression retrying(QStringLiteral("^Retrying, next try at (\\d\\d:\\d\\d:\\d\\d) \\(in (\\d+) s\\)$"));
        QTRY_VERIFY2_WITH_TIMEOUT(label->property("text").toString().startsWith(QStringLiteral("Retrying")),
                                  qPrintable(label->property("text").toString()), 10000);
        int seconds = 0;
        QTRY_VERIFY_WITH_TIMEOUT((seconds = retrying.match(label->property("text").toString()).captured(2).toInt()) >= 2, 20000);
        QTRY_VERIFY2(_showsState(label, retrying, palette.colorOrange(), &why), qPrintable(why));
        const QRegularExpressionMatch shown = retrying.match(label->property("text").toString());
        QCOMPARE(shown.captured(1), QDateTime::fromMSecsSinceEpoch(config->nextRetryMsecs()).toString(QStringLiteral("hh:mm:ss")));
        // It counts down.
        QTRY_VERIFY_WITH_TIMEOUT(retrying.match(label->property("text").toString()).captured(2).toInt() == seconds - 1, 3000);
        _saveScreenshot(QStringLiteral("LinkState-Retrying.png"));

        // The MAVLink page says the same.
        QVERIFY(_showSettingsPage(QStringLiteral("MAVLink")));
        QObject* status = nullptr;
        QTRY_VERIFY((status = _item(QStringLiteral("linkStatus_Window TCP"))) != nullptr);
        QTRY_VERIFY2(_showsState(status, retrying, palette.colorOrange(), &why), qPrintable(why));
        _saveScreenshot(QStringLiteral("LinkState-MavlinkPage-Retrying.png"));

        // The peer is back: connected again, on both pages.
        QVERIFY(server.listen(QHostAddress::LocalHost, port));
        QTRY_VERIFY_WITH_TIMEOUT(config->link() && config->link()->isConnected(), 20000);
        QTRY_VERIFY2(_showsState(status, QRegularExpression(QStringLiteral("^Connected$")), palette.colorGreen(), &why), qPrintable(why));
        page = _showSettingsPage(QStringLiteral("Comm Links"));
        QVERIFY(page);
        QTRY_VERIFY((label = VntQmlTest::findItem(_item(QStringLiteral("linkRow_Window TCP")), QStringLiteral("linkState"))) != nullptr);
        QTRY_VERIFY2(_showsState(label, QRegularExpression(QStringLiteral("^Connected$")), palette.colorGreen(), &why), qPrintable(why));

        // The operator's Disconnect.
        page->setProperty("selected", QVariant::fromValue<QObject*>(config));
        QVERIFY(QMetaObject::invokeMethod(_item(QStringLiteral("disconnectLinkButton")), "clicked"));
        page->setProperty("selected", QVariant::fromValue<QObject*>(nullptr));
        QTRY_VERIFY(!config->link());
        QTRY_VERIFY2(_showsState(label, QRegularExpression(QStringLiteral("^Not connected$")), palette.text(), &why), qPrintable(why));
        _saveScreenshot(QStringLiteral("LinkState-NotConnected.png"));
        QVERIFY(QMetaObject::invokeMethod(_window, "showFlyView"));
    }

    // The settings pages the core plugin lists load with a vehicle connected
    // (their status rows follow it) and show their settings.
    // The tool bar's vehicle choice lists the vehicles by id, whatever the
    // order they connected in: the buttons stand top to bottom 1, 2, 3, 4.
    void vehicleChoiceListsById()
    {
        StationFixture station;
        std::unique_ptr<SimulatedVehicle> sims[4];
        const uint8_t ids[4] = { 2, 4, 1, 3 };
        for (int i = 0; i < 4; i++) {
            QVERIFY(station.connectSimulatedVehicle(ids[i], sims[i]));
            sims[i]->startHeartbeats(200);
        }
        QObject* selector = nullptr;
        QTRY_VERIFY((selector = _item(QStringLiteral("multiVehicleSelector"))) != nullptr);
        QTRY_VERIFY(selector->property("shown").toBool());
        QObject* popup = selector->property("popup").value<QObject*>();
        QVERIFY(popup);
        QVERIFY(QMetaObject::invokeMethod(popup, "open"));
        QTRY_VERIFY(popup->property("opened").toBool());
        qreal previousY = -1;
        for (int id = 1; id <= 4; id++) {
            QQuickItem* choice = nullptr;
            QTRY_VERIFY((choice = qobject_cast<QQuickItem*>(VntQmlTest::findItem(popup->property("contentItem").value<QObject*>(),
                                                                                 QStringLiteral("vehicleChoice%1").arg(id)))) != nullptr);
            QTRY_VERIFY(choice->height() > 0);
            const qreal y = choice->mapToScene(QPointF(0, 0)).y();
            QVERIFY2(y > previousY, qPrintable(QStringLiteral("vehicle %1 at %2, above the one before at %3").arg(id).arg(y).arg(previousY)));
            QCOMPARE(choice->property("text").toString(), QStringLiteral("Vehicle %1").arg(id));
            previousY = y;
        }
        QVERIFY(QMetaObject::invokeMethod(popup, "close"));
        for (auto& sim : sims) {
            sim->stopHeartbeats();
        }
    }

    // Every control of the tool bar is drawn whole, inside the window and
    // the bar and clear of the others, at both window sizes and in the
    // states that widen it: a vehicle's indicators, the choice of vehicle
    // beside them, the lost-link colour and label, a long flight mode name
    // (a QuadPlane's), a critical text in the banner and the notices.
    // ArduPilot vehicles, as the operator flies them; ids of three digits
    // for the widest "Vehicle %1".
    void toolBarFitsTheWindow_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("vehicles");
        QTest::addColumn<bool>("commLost");
        QTest::addColumn<bool>("longMode");
        QTest::addColumn<bool>("critical");
        for (const QSize& size : { QSize(1024, 600), QSize(1920, 1080) }) {
            const QByteArray at = ' ' + QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height());
            QTest::newRow("no vehicle" + at)                     << size << 0 << false << false << false;
            QTest::newRow("one vehicle" + at)                    << size << 1 << false << false << false;
            QTest::newRow("two vehicles" + at)                   << size << 2 << false << false << false;
            QTest::newRow("one vehicle, Comm Lost" + at)         << size << 1 << true  << false << false;
            QTest::newRow("two vehicles, Comm Lost" + at)        << size << 2 << true  << false << false;
            QTest::newRow("long flight mode" + at)               << size << 1 << false << true  << false;
            QTest::newRow("critical message" + at)               << size << 1 << false << false << true;
            QTest::newRow("two vehicles, all of it at once" + at) << size << 2 << true  << true  << true;
        }
    }

    void toolBarFitsTheWindow()
    {
        QFETCH(QSize, size);
        QFETCH(int, vehicles);
        QFETCH(bool, commLost);
        QFETCH(bool, longMode);
        QFETCH(bool, critical);
        _disconnectVehicle();
        QVERIFY(QMetaObject::invokeMethod(_window, "showFlyView"));
        const QSize before = _window->size();
        const auto restoreSize = qScopeGuard([this, before]() {
            _window->resize(before);
            (void)QTest::qWaitFor([&]() { return _window->contentItem()->size() == QSizeF(before); }, kVntWaitMs);
        });
        const auto clearBanner = qScopeGuard([this]() { _window->setProperty("criticalVehicleMessage", QString()); });
        _window->resize(size);
        QTRY_COMPARE_WITH_TIMEOUT(_window->contentItem()->size(), QSizeF(size), kVntWaitMs);

        StationFixture station;
        std::unique_ptr<SimulatedVehicle>   sims[2];
        std::unique_ptr<SimulatedTelemetry> streams[2];
        Vehicle* active = nullptr;
        for (int i = 0; i < vehicles; i++) {
            const SharedLinkInterfacePtr link = station.connectUdpLink(QStringLiteral("toolbar%1").arg(i));
            QVERIFY(link);
            sims[i] = StationFixture::simulatedVehicle(link, uint8_t(251 + i));
            QVERIFY(sims[i]);
            sims[i]->setAutopilot(MAV_AUTOPILOT_ARDUPILOTMEGA);
            // The first vehicle is the active one: it shows the long mode.
            if (i == 0 && longMode) {
                sims[i]->setVehicleType(MAV_TYPE_FIXED_WING);
                sims[i]->setBaseMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED);
                sims[i]->setCustomMode(22);     // QAUTOTUNE
            } else {
                sims[i]->setBaseMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED);
                sims[i]->setCustomMode(5);      // Loiter
            }
            sims[i]->answerConnectRequests();
            Vehicle* vehicle = station.hear(sims[i].get());
            QVERIFY(vehicle);
            if (i == 0) {
                active = vehicle;
                QVERIFY(station.waitUntilActive(vehicle));
            }
            sims[i]->startHeartbeats(200);
            streams[i] = std::make_unique<SimulatedTelemetry>(sims[i].get());
            streams[i]->start();
        }
        if (active) {
            QTRY_COMPARE(_indicatorText(QStringLiteral("modeIndicator")),
                         longMode ? QStringLiteral("QuadPlane AutoTune") : QStringLiteral("Loiter"));
            QTRY_COMPARE(_indicatorText(QStringLiteral("batteryIndicator")), QStringLiteral("80% 12.6 V"));
            QTRY_COMPARE(_indicatorText(QStringLiteral("gpsIndicator")), QStringLiteral("3D 12"));
        }
        if (vehicles > 1) {
            QTRY_VERIFY(_item(QStringLiteral("multiVehicleSelector")) && _item(QStringLiteral("multiVehicleSelector"))->property("shown").toBool());
        }
        if (critical) {
            // A new text each time: a repeat within a minute would only count.
            for (const QByteArray& frame : SimulatedTelemetry::statusTextFrames(sims[0].get(), MAV_SEVERITY_CRITICAL,
                                                                                 QStringLiteral("Crash: Disarming %1").arg(++_criticalTexts), 0)) {
                QVERIFY(sims[0]->send(frame));
            }
            QTRY_VERIFY(_item(QStringLiteral("criticalMessageBanner"))->property("visible").toBool());
            QTRY_COMPARE(_indicatorLevel(QStringLiteral("messageIndicator")), QStringLiteral("critical"));
        }
        if (commLost) {
            streams[0]->stop();
            sims[0]->stopHeartbeats();
            QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("commLostLabel"))->property("visible").toBool(), kVntWaitMs);
            QTRY_COMPARE(_indicatorText(QStringLiteral("linkIndicator")), QStringLiteral("Comm Lost"));
        }

        // What the operator must find on the bar in this state. The views:
        // a button each, or, in a bar short of width, one that lists them.
        const QStringList views = { "fly", "plan", "setup", "settings", "analyze" };
        auto* viewMenuButton = qobject_cast<QQuickItem*>(_item(QStringLiteral("viewMenuButton")));
        const bool folded = viewMenuButton && viewMenuButton->isVisible();
        QStringList named = { "accountButton", "messagesButton" };
        if (folded) {
            named << "viewMenuButton";
        } else {
            for (const QString& view : views) {
                named << QStringLiteral("viewButton_") + view;
            }
        }
        if (active) {
            named << "modeIndicator" << "armedIndicator" << "messageIndicator" << "gpsIndicator" << "linkIndicator"
                  << "batteryIndicator";
        }
        if (vehicles > 1) {
            named << "multiVehicleSelector";
        } else {
            named << "vehicleStatus";
        }
        if (commLost) {
            named << "commLostLabel";
        }
        auto* toolbar = qobject_cast<QQuickItem*>(_item(QStringLiteral("toolbar")));
        QVERIFY(toolbar);
        // The row lays itself out in the frame after the last change.
        auto* last = qobject_cast<QQuickItem*>(_item(QStringLiteral("messagesButton")));
        QVERIFY(VntQmlTest::waitUntilSettled(_window, last));
        const QString faults = _toolBarFaults(toolbar, named);
        _saveScreenshot(QStringLiteral("ToolBar-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-').remove(',')));
        QVERIFY2(faults.isEmpty(), qPrintable(faults));

        // Folded, the views are one click away: the list shows each whole,
        // inside the window, and a pick shows its view.
        if (folded) {
            QVERIFY(QMetaObject::invokeMethod(viewMenuButton, "clicked"));
            QObject* menu = _item(QStringLiteral("viewMenu"));
            QVERIFY(menu);
            QTRY_VERIFY(menu->property("opened").toBool());
            const QRectF window(0, 0, _window->width(), _window->height());
            QStringList hidden;
            for (const QString& view : views) {
                auto* entry = qobject_cast<QQuickItem*>(VntQmlTest::findItem(menu->property("contentItem").value<QObject*>(),
                                                                             QStringLiteral("viewMenu_") + view));
                QVERIFY2(entry, qPrintable(view));
                QVERIFY(VntQmlTest::waitUntilSettled(_window, entry));
                const QRectF drawn = VntQmlTest::sceneRect(entry);
                if (!entry->isVisible() || drawn.isEmpty() || !window.contains(drawn) || entry->width() < entry->implicitWidth() - 1) {
                    hidden << QStringLiteral("%1 at %2").arg(view, VntQmlTest::describe(drawn));
                }
            }
            QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join('\n')));
            QObject* plan = VntQmlTest::findItem(menu->property("contentItem").value<QObject*>(), QStringLiteral("viewMenu_plan"));
            QVERIFY(QMetaObject::invokeMethod(plan, "clicked"));
            QCOMPARE(_window->property("currentView").toString(), QStringLiteral("plan"));
            QTRY_VERIFY(!menu->property("opened").toBool());
            QVERIFY(QMetaObject::invokeMethod(_window, "showFlyView"));
        }
    }

    // At 1024 x 600 an ArduPilot copter's and plane's flight modes are more
    // than the window holds under the tool bar. The list scrolls, by the
    // wheel, by a drag and by the Down key, step by step until it ends: every
    // mode lies whole in the window and in the list's view on the way, and
    // the last one, clicked there, goes out as the firmware's SET_MODE.
    void modeListScrollsInSmallWindow_data()
    {
        QTest::addColumn<int>("vehicleType");
        QTest::addColumn<QString>("way");
        const QList<QPair<QByteArray, int>> vehicles = { { "copter", MAV_TYPE_QUADROTOR }, { "plane", MAV_TYPE_FIXED_WING } };
        for (const auto& vehicle : vehicles) {
            for (const char* way : { "wheel", "drag", "Down key" }) {
                QTest::newRow(vehicle.first + ", " + way) << vehicle.second << QString::fromLatin1(way);
            }
        }
    }

    void modeListScrollsInSmallWindow()
    {
        QFETCH(int, vehicleType);
        QFETCH(QString, way);
        _disconnectVehicle();
        QVERIFY(QMetaObject::invokeMethod(_window, "showFlyView"));
        const QSize before = _window->size();
        const auto restoreSize = qScopeGuard([this, before]() {
            _window->resize(before);
            (void)QTest::qWaitFor([&]() { return _window->contentItem()->size() == QSizeF(before); }, kVntWaitMs);
        });
        const QSize size(1024, 600);
        _window->resize(size);
        QTRY_COMPARE_WITH_TIMEOUT(_window->contentItem()->size(), QSizeF(size), kVntWaitMs);
        // Keys reach the popup only in the active window, as the operator's is.
        _window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(_window));

        StationFixture station;
        const SharedLinkInterfacePtr link = station.connectUdpLink(QStringLiteral("modes"));
        QVERIFY(link);
        std::unique_ptr<SimulatedVehicle> sim = StationFixture::simulatedVehicle(link, 77);
        QVERIFY(sim);
        sim->setAutopilot(MAV_AUTOPILOT_ARDUPILOTMEGA);
        sim->setVehicleType(uint8_t(vehicleType));
        sim->setBaseMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED);
        sim->setCustomMode(0);
        // The vehicle answers the parameter and mission downloads: the
        // station's message about a silent vehicle would cover the window.
        auto* parameters = new SimulatedParameterServer(sim.get());
        parameters->setFloat(QStringLiteral("SYSID_MYGCS"), 255.0f);
        new SimulatedMissionServer(sim.get());
        Vehicle* vehicle = station.hear(sim.get());
        QVERIFY(vehicle);
        QVERIFY(station.waitUntilActive(vehicle));
        sim->answerConnectRequests();
        sim->startHeartbeats(200);
        QVERIFY(StationFixture::settleInitialConnect(vehicle, sim.get()));
        const QStringList modes = vehicle->flightModes();
        QVERIFY(modes.count() > 1);
        const QString last = modes.last();

        auto* indicator = qobject_cast<QQuickItem*>(_item(QStringLiteral("modeIndicator")));
        QVERIFY(indicator);
        QObject* popup = indicator->property("popup").value<QObject*>();
        QVERIFY(popup);
        // The messages earlier vehicles left (silent ones' parameters) would
        // hold the click.
        QVERIFY(_closeMessages());
        QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier,
                          indicator->mapToScene(QPointF(indicator->width() / 2, indicator->height() / 2)).toPoint());
        QTRY_VERIFY_WITH_TIMEOUT(popup->property("opened").toBool(), kVntWaitMs);
        QObject* content = popup->property("contentItem").value<QObject*>();
        QHash<QString, QQuickItem*> buttons;
        for (const QString& mode : modes) {
            QQuickItem* button = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((button = qobject_cast<QQuickItem*>(VntQmlTest::findItem(content, QStringLiteral("modeButton_") + mode))),
                                     kVntWaitMs);
            buttons.insert(mode, button);
        }
        QVERIFY(VntQmlTest::waitUntilSettled(_window, buttons.value(last)));

        // The list's view: the part of the window its flickable shows.
        QQuickItem* list = buttons.value(last)->parentItem();
        while (list && !list->inherits("QQuickFlickable")) {
            list = list->parentItem();
        }
        const QRectF window(0, 0, _window->width(), _window->height());
        QVERIFY2(list, qPrintable(QStringLiteral("the list does not scroll: %1 at %2 in a window of %3")
                                      .arg(last, VntQmlTest::describe(VntQmlTest::sceneRect(buttons.value(last))), VntQmlTest::describe(window))));
        const QRectF view = VntQmlTest::sceneRect(list).intersected(window).adjusted(-0.5, -0.5, 0.5, 0.5);
        QSet<QString> seen;
        const auto look = [&]() {
            for (auto it = buttons.cbegin(); it != buttons.cend(); ++it) {
                if (it.value()->isVisible() && view.contains(VntQmlTest::sceneRect(it.value()))) {
                    seen.insert(it.key());
                }
            }
        };
        look();
        QVERIFY2(!seen.contains(last), "the window holds every mode: nothing to scroll");

        const QPointF middle = VntQmlTest::sceneRect(list).center();
        const auto step = [&]() {
            if (way == QLatin1String("wheel")) {
                QWheelEvent event(middle, _window->mapToGlobal(middle.toPoint()), QPoint(), QPoint(0, -120),
                                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                event.setTimestamp(ulong(QDateTime::currentMSecsSinceEpoch() & 0x7fffffff));
                QGuiApplication::sendEvent(_window, &event);
            } else if (way == QLatin1String("drag")) {
                const QPointF start(middle.x(), view.top() + view.height() * 0.8);
                QTest::mousePress(_window, Qt::LeftButton, Qt::NoModifier, start.toPoint());
                for (int i = 1; i <= 10; i++) {
                    QTest::mouseMove(_window, (start - QPointF(0, view.height() * 0.05 * i)).toPoint(), 20);
                }
                QTest::mouseRelease(_window, Qt::LeftButton, Qt::NoModifier, (start - QPointF(0, view.height() * 0.5)).toPoint(), 200);
            } else {
                QTest::keyClick(_window, Qt::Key_Down);
            }
        };
        const auto atEnd = [list]() { return list->property("atYEnd").toBool(); };
        for (int steps = 0; !atEnd(); steps++) {
            QVERIFY2(steps < modes.count() * 4, "the list never came to its end");
            const double y = list->property("contentY").toDouble();
            step();
            QTRY_VERIFY_WITH_TIMEOUT(!list->property("moving").toBool(), kVntWaitMs);
            QVERIFY2(list->property("contentY").toDouble() > y,
                     qPrintable(QStringLiteral("the %1 moved nothing at %2 of %3").arg(way).arg(y).arg(list->property("contentHeight").toDouble())));
            look();
        }
        QStringList unseen;
        for (const QString& mode : modes) {
            if (!seen.contains(mode)) {
                unseen << mode;
            }
        }
        QVERIFY2(unseen.isEmpty(), qPrintable(QStringLiteral("never whole in view: ") + unseen.join(QStringLiteral(", "))));
        QVERIFY(popup->property("opened").toBool());
        QVERIFY(VntQmlTest::waitUntilSettled(_window, buttons.value(last)));
        _saveScreenshot(QStringLiteral("ModeList-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-').remove(',')));

        sim->clearReceived();
        QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, VntQmlTest::sceneRect(buttons.value(last)).center().toPoint());
        QTRY_VERIFY_WITH_TIMEOUT(!popup->property("opened").toBool(), kVntWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(sim->receivedMessages(MAVLINK_MSG_ID_SET_MODE).count(), 3, kVntWaitMs);
        uint32_t expectedCustom = 0;
        uint8_t  expectedBase   = 0;
        QVERIFY(vehicle->firmwarePlugin()->setFlightMode(last, &expectedBase, &expectedCustom));
        mavlink_set_mode_t setMode;
        mavlink_msg_set_mode_decode(&sim->receivedMessages(MAVLINK_MSG_ID_SET_MODE).first(), &setMode);
        QCOMPARE(setMode.custom_mode, expectedCustom);
        sim->stopHeartbeats();
    }

    void settingsPagesLoad_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("probe");
        QTest::newRow("General") << "General" << "generalAutoConnect";
        QTest::newRow("MAVLink") << "MAVLink" << "linkStatusSection";
        QTest::newRow("Offline Maps") << "Offline Maps" << "tileSetList";
    }

    void settingsPagesLoad()
    {
        QFETCH(QString, title);
        QFETCH(QString, probe);
        StationFixture station;
        std::unique_ptr<SimulatedVehicle> sim;
        Vehicle* vehicle = station.connectSimulatedVehicle(25, sim);
        QVERIFY(vehicle);
        sim->startHeartbeats(200);
        QVERIFY(_showSettingsPage(title));
        QTRY_VERIFY(_item(probe) != nullptr);
        QTest::qWait(300);
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
        _saveScreenshot(QStringLiteral("Settings-%1.png").arg(title));
        sim->stopHeartbeats();
        QVERIFY(QMetaObject::invokeMethod(_window, "showFlyView"));
    }

    // A newer build named by the distribution service (a loopback HTTPS
    // peer) opens the fly view's pop-up once; the settings page shows the
    // same section. Release notes are plain text.
    void softwareUpdatePopupAndSection()
    {
        LoopbackHttpsServer service;
        if (!service.start()) {
            VNT_SKIP_WITHOUT_PEER(qPrintable(service.error()));
        }
        service.setAnswer(QStringLiteral("/apiv2/app/check"),
                          { 200, QByteArrayLiteral("{\"data\":{\"buildVersion\":\"999.0.0\",\"buildUpdateDescription\":\"<b>Faster</b> maps\"}}") });
        MorvikServicesSettings* settings = vntApp()->toolbox()->settingsManager()->morvikServicesSettings();
        MorvikUpdateManager* manager = vntApp()->toolbox()->morvikUpdateManager();
        QObject* popup = _window->findChild<QObject*>(QStringLiteral("softwareUpdatePopup"));
        QVERIFY(popup);
        QVERIFY(!popup->property("opened").toBool());
        QSignalSpy opened(popup, SIGNAL(opened()));
        QSignalSpy latest(manager, &MorvikUpdateManager::latestVersionChanged);

        settings->updateServiceUrl()->setRawValue(service.baseUrl());
        settings->updateApiKey()->setRawValue(QStringLiteral("0123456789abcdef0123456789abcdef"));
        settings->updateAppKey()->setRawValue(QStringLiteral("fedcba9876543210fedcba9876543210"));
        manager->checkForNewVersion();
        QTRY_VERIFY_WITH_TIMEOUT(popup->property("opened").toBool(), kVntWaitMs);
        QObject* content = popup->property("contentItem").value<QObject*>();
        QObject* version = VntQmlTest::findItem(content, QStringLiteral("softwareUpdateVersion"));
        QObject* details = VntQmlTest::findItem(content, QStringLiteral("softwareUpdateDetails"));
        QVERIFY(version && details);
        QVERIFY2(version->property("text").toString().startsWith(QStringLiteral("Version: ")), qPrintable(version->property("text").toString()));
        QVERIFY2(version->property("text").toString().endsWith(QStringLiteral(" -> 999.0.0")), qPrintable(version->property("text").toString()));
        QCOMPARE(details->property("text").toString(), QStringLiteral("Update details: <b>Faster</b> maps"));
        QCOMPARE(details->property("textFormat").toInt(), int(Qt::PlainText));
        _saveScreenshot(QStringLiteral("SoftwareUpdatePopup.png"));
        QVERIFY(QMetaObject::invokeMethod(popup, "close"));
        QTRY_VERIFY(!popup->property("opened").toBool());

        // The same build again: not announced a second time.
        const int replies = latest.count();
        manager->checkForNewVersion();
        QTRY_VERIFY_WITH_TIMEOUT(latest.count() > replies, kVntWaitMs);
        QTest::qWait(300);
        QVERIFY(!popup->property("opened").toBool());
        QCOMPARE(opened.count(), 1);

        QVERIFY(_showSettingsPage(QStringLiteral("General")));
        QObject* section = nullptr;
        QTRY_VERIFY((section = _item(QStringLiteral("generalSoftwareUpdate"))) != nullptr);
        QObject* pageVersion = VntQmlTest::findItem(section, QStringLiteral("softwareUpdateVersion"));
        QVERIFY(pageVersion);
        QCOMPARE(pageVersion->property("text").toString(), version->property("text").toString());
        QVERIFY(VntQmlTest::findItem(section, QStringLiteral("softwareUpdateButton")));
        QTest::qWait(300);
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
        // Scrolled into view for the screenshot.
        auto* sectionItem = qobject_cast<QQuickItem*>(section);
        for (QQuickItem* parent = sectionItem ? sectionItem->parentItem() : nullptr; parent; parent = parent->parentItem()) {
            auto* content = parent->property("contentItem").value<QQuickItem*>();
            if (parent->property("contentY").isValid() && content) {
                parent->setProperty("contentY", sectionItem->mapToItem(content, QPointF(0, 0)).y());
                break;
            }
        }
        _saveScreenshot(QStringLiteral("Settings-SoftwareUpdate.png"));
        QVERIFY(QMetaObject::invokeMethod(_window, "showFlyView"));

        settings->updateServiceUrl()->setRawValue(QString());
        settings->updateApiKey()->setRawValue(QString());
        settings->updateAppKey()->setRawValue(QString());
    }

    // The offline maps page: the cache's default set is listed under its
    // view name, and a new set's panel estimates the area in view.
    void offlineMapPageEstimatesArea()
    {
        QObject* page = _showSettingsPage(QStringLiteral("Offline Maps"));
        QVERIFY(page);
        QObject* entry = nullptr;
        QTRY_VERIFY((entry = _item(QStringLiteral("tileSet_Default Tile Set"))) != nullptr);
        QCOMPARE(entry->property("text").toString(), QStringLiteral("System Wide Tile Cache"));
        QVERIFY(QMetaObject::invokeMethod(_item(QStringLiteral("addTileSetButton")), "clicked"));
        QCOMPARE(page->property("mode").toString(), QStringLiteral("add"));
        QObject* name = _item(QStringLiteral("tileSetNameField"));
        QVERIFY(name);
        QVERIFY(name->property("text").toString().startsWith(QStringLiteral("Tile Set ")));
        QObject* estimate = _item(QStringLiteral("offlineMapEstimate"));
        QVERIFY(estimate);
        QTRY_VERIFY(!estimate->property("text").toString().contains(QStringLiteral("(0 tiles)")));
        QVERIFY(estimate->property("text").toString().startsWith(QStringLiteral("Est Size:")));
        QTest::qWait(300);
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
        _saveScreenshot(QStringLiteral("OfflineMap-AddSet.png"));
        QVERIFY(QMetaObject::invokeMethod(page, "closePanel"));
        QVERIFY(QMetaObject::invokeMethod(_window, "showFlyView"));
    }

    // A new link's editor refuses a port out of range and keeps the list unchanged.
    void linkEditorRefusesBadPort()
    {
        QObject* page = _showSettingsPage(QStringLiteral("Comm Links"));
        QVERIFY(page);
        LinkManager* links = vntApp()->toolbox()->linkManager();
        const int before = links->linkConfigurations()->count();
        QVariant config;
        QVERIFY(QMetaObject::invokeMethod(page, "addLink", Q_RETURN_ARG(QVariant, config), Q_ARG(QVariant, 1)));
        QTRY_VERIFY(_item(QStringLiteral("udpPortField")) != nullptr);
        _item(QStringLiteral("linkNameField"))->setProperty("text", QStringLiteral("Bad port"));
        _item(QStringLiteral("udpPortField"))->setProperty("text", QStringLiteral("70000"));
        QVERIFY(QMetaObject::invokeMethod(_item(QStringLiteral("linkOkButton")), "clicked"));
        QVERIFY(_item(QStringLiteral("linkEditorError"))->property("visible").toBool());
        QCOMPARE(links->linkConfigurations()->count(), before);
        QVERIFY(QMetaObject::invokeMethod(_item(QStringLiteral("linkCancelButton")), "clicked"));
        QTRY_VERIFY(!_item(QStringLiteral("linkEditor"))->property("visible").toBool());
        QCOMPARE(links->linkConfigurations()->count(), before);
        QVERIFY(QMetaObject::invokeMethod(_window, "showFlyView"));
    }

    // Another vehicle behind the same link and id (a copter swapped for a
    // plane): the copter's vehicle ends and the plane is drawn at its place,
    // active, on the map the operator is looking at. Last: the shared vehicle
    // is replaced.
    void flyViewDrawsSwappedVehicle()
    {
        if (!_vehicle) {
            QVERIFY(_connectTelemetryVehicle(1));
        }
        QVERIFY(QMetaObject::invokeMethod(_window, "showFlyView"));
        const int id = _vehicle->id();
        QTRY_VERIFY(_item(QStringLiteral("vehicleMapItem_%1").arg(id)) != nullptr);
        QPointer<Vehicle> copter = _vehicle;
        // The copter falls silent (its link lost), then the plane speaks.
        _telemetry->stop();
        _sim->stopHeartbeats();
        QTRY_VERIFY_WITH_TIMEOUT(copter->vehicleLinkManager()->communicationLost(), kVntWaitMs);
        // The plane first reports where its estimator starts, a few metres
        // from 0°, 0°, before it knows its position.
        SimulatedTelemetry::State& state = _telemetry->state();
        const QGeoCoordinate field(state.latitude, state.longitude);
        state.latitude = 0.0002081;
        state.longitude = -0.0000732;
        _sim->setVehicleType(MAV_TYPE_FIXED_WING);
        _sim->startHeartbeats(200);
        _telemetry->start();
        QTRY_VERIFY_WITH_TIMEOUT(copter.isNull(), kVntWaitMs);
        _vehicle = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((_vehicle = _station->manager->getVehicleById(id)) != nullptr, kVntWaitMs);
        QVERIFY(_vehicle->fixedWing());
        QVERIFY(_station->waitUntilActive(_vehicle));

        QQuickItem* item = nullptr;
        QTRY_VERIFY((item = qobject_cast<QQuickItem*>(_item(QStringLiteral("vehicleMapItem_%1").arg(id)))) != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(item->isVisible(), kVntWaitMs);
        QTRY_VERIFY(item->property("active").toBool());
        QObject* flyView = _item(QStringLiteral("flyView"));
        QObject* mapObject = flyView ? VntQmlTest::findItem(flyView, QStringLiteral("flightMap")) : nullptr;
        QVERIFY(mapObject);
        auto mapCenter = [mapObject]() { return mapObject->property("center").value<QGeoCoordinate>(); };
        QTRY_VERIFY_WITH_TIMEOUT(mapCenter().distanceTo(QGeoCoordinate(0, 0)) < 1000, kVntWaitMs);
        // It drifts a metre: in this low window the terrain chart covers the
        // map's centre, so the map moves up to keep the vehicle clear of it.
        // That is still the station's own view, not one the operator chose.
        const QGeoCoordinate drifted = QGeoCoordinate(state.latitude, state.longitude).atDistanceAndAzimuth(1, 0);
        state.latitude = drifted.latitude();
        state.longitude = drifted.longitude();
        QTRY_VERIFY_WITH_TIMEOUT(_vehicle->coordinate().distanceTo(drifted) < 0.2, kVntWaitMs);
        QTest::qWait(200);

        // Then its real position: the map follows it there, and the vehicle
        // is drawn inside the window, with a size.
        state.latitude = field.latitude();
        state.longitude = field.longitude();
        QTRY_VERIFY_WITH_TIMEOUT(_vehicle->coordinate().distanceTo(field) < 10, kVntWaitMs);
        // The map follows it: centred on it, or moved up just enough to keep
        // it clear of the terrain chart when the chart covers the centre (a
        // low window).
        auto* map = qobject_cast<QQuickItem*>(mapObject);
        QVERIFY(map);
        auto followed = [&](QString* why) {
            QPointF point;
            QMetaObject::invokeMethod(map, "fromCoordinate", Q_RETURN_ARG(QPointF, point),
                                      Q_ARG(QGeoCoordinate, field), Q_ARG(bool, false));
            const QRectF view(0, 0, map->width(), map->height());
            *why = QStringLiteral("vehicle at %1,%2 in a map of %3x%4").arg(point.x()).arg(point.y()).arg(view.width()).arg(view.height());
            if (!view.contains(point) || qAbs(point.x() - view.width() / 2) > 5 || point.y() > view.height() / 2 + 5) {
                return false;
            }
            auto* chart = qobject_cast<QQuickItem*>(VntQmlTest::findItem(flyView, QStringLiteral("terrainChartWidget")));
            if (chart && chart->isVisible()) {
                const QRectF covered = chart->mapRectToItem(map, QRectF(0, 0, chart->width(), chart->height()));
                if (covered.contains(point)) {
                    *why += QStringLiteral(", under the terrain chart");
                    return false;
                }
                // Moved off the centre only as far as the chart asks.
                if (point.y() < view.height() / 2 - 5 && point.y() < covered.top() - map->height() / 4) {
                    *why += QStringLiteral(", further from the chart than it needs");
                    return false;
                }
            } else if (qAbs(point.y() - view.height() / 2) > 5) {
                return false;
            }
            return true;
        };
        QString why;
        QVERIFY2(QTest::qWaitFor([&]() { return followed(&why); }, kVntWaitMs), qPrintable(why));
        QTRY_VERIFY(item->property("coordinate").value<QGeoCoordinate>().distanceTo(field) < 10);
        // The map places its items as it lays out its next frame.
        QRectF drawn;
        const bool inWindow = QTest::qWaitFor([&]() {
            drawn = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            return drawn.width() > 0 && QRectF(0, 0, _window->width(), _window->height()).intersects(drawn);
        }, kVntWaitMs);
        QVERIFY2(inWindow, qPrintable(QStringLiteral("%1,%2 %3x%4").arg(drawn.x()).arg(drawn.y()).arg(drawn.width()).arg(drawn.height())));

        // A map the operator moved stays where it is, wherever the vehicle goes.
        const QGeoCoordinate elsewhere = field.atDistanceAndAzimuth(50000, 90);
        mapObject->setProperty("center", QVariant::fromValue(elsewhere));
        state.latitude = field.atDistanceAndAzimuth(30000, 270).latitude();
        state.longitude = field.atDistanceAndAzimuth(30000, 270).longitude();
        QTRY_VERIFY_WITH_TIMEOUT(_vehicle->coordinate().distanceTo(field) > 20000, kVntWaitMs);
        QTest::qWait(500);
        QVERIFY(mapCenter().distanceTo(elsewhere) < 10);
        state.latitude = field.latitude();
        state.longitude = field.longitude();
    }
};

VNT_TEST_APP_MAIN(OperateWindowTest)
#include "OperateWindowTest.moc"
