// The camera, pod and video controls of the main window against the
// simulated vehicle: its MAVLink camera component and a simulated SIYI pod
// on a loopback address. What the operator clicks must reach the camera
// manager, the video manager or the wire, frame by frame.

#include "../Vehicle/VehicleTestFixture.h"

#include "AppSettings.h"
#include "SettingsManager.h"
#include "SimulatedCamera.h"
#include "SimulatedMissionServer.h"
#include "SimulatedParameterServer.h"
#include "SimulatedPod.h"
#include "VideoManager.h"
#include "VideoSender.h"
#include "VideoSettings.h"
#include "VntCameraControl.h"
#include "VntCameraManager.h"
#include "VntPodFrames.h"
#include "VntQmlTestHelpers.h"
#include "VntToolbox.h"
#include "VntTestApp.h"

#include "VntPixelChecks.h"

#include "mavlink_msg_attitude.h"
#include "mavlink_msg_command_long.h"
#include "mavlink_msg_global_position_int.h"
#include "mavlink_msg_home_position.h"
#include "mavlink_msg_morvik_gimbal_camera_state.h"
#include "../common/VntPeerSkip.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QQmlContext>
#include <QSet>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QtTest>

#include <QGeoCoordinate>

#include <cmath>
#include <memory>
#include <optional>

#include <QtQml/private/qqmldata_p.h>
#include <QtQuick/private/qquickevents_p_p.h>

namespace {

constexpr uint8_t kSystemId     = 43;
constexpr int     kPodComponent = 100;   // the SIYI pod the camera manager makes
constexpr int     kDigicamControl = 203; // the autopilot's simple camera trigger

QByteArray hexBytes(const char* text) { return QByteArray::fromHex(text); }

SettingsManager* settings() { return vntApp()->toolbox()->settingsManager(); }

} // namespace

class CameraPanelsWindowTest : public QObject
{
    Q_OBJECT

private:
    QQuickWindow* _window = nullptr;
    // Where a press of the mouse is held now, if one is: cleanup() lets go
    // of a press a failure left held.
    std::optional<QPoint> _heldAt;

    std::unique_ptr<StationFixture>   _station;
    std::unique_ptr<SimulatedVehicle> _sim;
    QPointer<Vehicle>                 _vehicle;
    std::unique_ptr<SimulatedPod>     _pod;
    SimulatedCamera*                  _everyCamera = nullptr;   // of the walk over every view

    QQuickItem* _item(const QString& name, QObject* root = nullptr) const
    {
        return qobject_cast<QQuickItem*>(VntQmlTest::findItem(root ? root : _window->contentItem(), name));
    }

    // Shown, with room on the screen, inside the window.
    bool _drawn(QQuickItem* item) const
    {
        if (!item || !item->isVisible() || item->width() <= 0 || item->height() <= 0 || item->opacity() <= 0) {
            return false;
        }
        const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        return QRectF(0, 0, _window->width(), _window->height()).contains(scene.center());
    }

    // A press and release in the middle of the item (or at the given point
    // of it), as the operator makes them, once the item is where the
    // window draws it.
    void _clickOn(QQuickItem* item, QPointF at = QPointF(-1, -1))
    {
        QVERIFY(item);
        QVERIFY2(VntQmlTest::waitUntilSettled(_window, item), qPrintable(QStringLiteral("%1 keeps moving").arg(item->objectName())));
        if (at.x() < 0) {
            at = QPointF(item->width() / 2, item->height() / 2);
        }
        QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, item->mapToScene(at).toPoint());
    }

    bool _connectVehicle()
    {
        // The vehicle answers the parameter and mission downloads: the
        // station's messages about a silent vehicle would cover the window.
        _station = std::make_unique<StationFixture>();
        const SharedLinkInterfacePtr link = _station->connectUdpLink();
        _sim = link ? StationFixture::simulatedVehicle(link, kSystemId) : nullptr;
        if (!_sim) {
            return false;
        }
        auto* parameters = new SimulatedParameterServer(_sim.get());
        parameters->setFloat(QStringLiteral("MNT_RC_IN_TILT"), 0.0f);
        new SimulatedMissionServer(_sim.get());
        _vehicle = _station->hear(_sim.get());
        if (!_vehicle || !_station->waitUntilActive(_vehicle)) {
            return false;
        }
        _sim->answerConnectRequests();
        _sim->startHeartbeats(200);
        return StationFixture::settleInitialConnect(_vehicle, _sim.get());
    }

    // The SIYI pod on a loopback address, made by the camera manager from
    // the video setting and connected.
    VntCameraControl* _connectPod()
    {
        _pod = std::make_unique<SimulatedPod>();
        if (!_pod->listen("127.0.0.43")) {
            return nullptr;
        }
        settings()->appSettings()->podTcpIpAddr()->setRawValue(_pod->address());
        settings()->appSettings()->podTcpIpPort()->setRawValue(_pod->port());
        settings()->videoSettings()->A8miniPodTcpEnabled()->setRawValue(true);
        // The pod is made current as the panels' camera list would.
        VntCameraManager* manager = _vehicle->cameraManager();
        VntCameraControl* camera = nullptr;
        const bool connected = QTest::qWaitFor([&]() {
            for (int i = 0; i < manager->cameras()->count(); i++) {
                auto* candidate = qobject_cast<VntCameraControl*>(manager->cameras()->get(i));
                if (candidate && candidate->compID() == kPodComponent) {
                    manager->setCurrentCamera(i);
                }
            }
            camera = manager->currentCameraInstance();
            return camera && camera->compID() == kPodComponent && camera->podConnected();
        }, kVntWaitMs);
        return connected ? camera : nullptr;
    }

    void _removePod()
    {
        settings()->videoSettings()->A8miniPodTcpEnabled()->setRawValue(false);
        settings()->appSettings()->podTcpIpAddr()->setRawValue(QString());
        settings()->appSettings()->podTcpIpPort()->setRawValue(0);
        _pod.reset();
    }

    void _disconnectVehicle()
    {
        _removePod();
        if (_sim) {
            _sim->stopHeartbeats();
        }
        _station.reset();
        _sim.reset();
    }

    // COMMAND_LONGs of one command the simulated vehicle heard.
    QList<mavlink_command_long_t> _commands(int command) const
    {
        QList<mavlink_command_long_t> found;
        for (const mavlink_message_t& message : _sim->receivedMessages(MAVLINK_MSG_ID_COMMAND_LONG)) {
            mavlink_command_long_t decoded;
            mavlink_msg_command_long_decode(&message, &decoded);
            if (decoded.command == command) {
                found.append(decoded);
            }
        }
        return found;
    }

    // Opens the tool bar's photo indicator with a click and clicks "Take Photo".
    void _takePhotoFromToolBar()
    {
        QQuickItem* indicator = nullptr;
        QTRY_VERIFY((indicator = _item(QStringLiteral("photoControl"))) && indicator->isVisible());
        QObject* popup = indicator->property("popup").value<QObject*>();
        QVERIFY(popup);
        _clickOn(indicator);
        QTRY_VERIFY(popup->property("opened").toBool());
        QQuickItem* button = nullptr;
        QTRY_VERIFY((button = _item(QStringLiteral("takePhotoButton"), popup->property("contentItem").value<QObject*>()))
                    && _drawn(button));
        _clickOn(button);
        QTRY_VERIFY(!popup->property("opened").toBool());
    }

    // Two drawn items do not cover each other.
    static bool _apart(QQuickItem* a, QQuickItem* b)
    {
        const QRectF ra = a->mapRectToScene(QRectF(0, 0, a->width(), a->height()));
        const QRectF rb = b->mapRectToScene(QRectF(0, 0, b->width(), b->height()));
        return !ra.intersects(rb);
    }

    static QRectF _sceneRect(QQuickItem* item) { return VntQmlTest::sceneRect(item); }

    // Presses the video view's gimbal pad on its "up" arrow and holds it
    // until the pod has heard moveUp twice more, leaving the mouse pressed
    // at *at. A slow machine's decoder may restart the stream, hiding the
    // pad for a moment: that press is lost (the gimbal stops with one stop
    // frame, which is waited for) and the pad is pressed again.
    bool _holdPadUp(const QByteArray& moveUp, QPoint* at)
    {
        const auto stops = [&]() { return _pod->countOf(hexBytes("5566000200")) - _pod->countOf(moveUp); };
        for (int attempt = 0; attempt < 5; attempt++) {
            QQuickItem* pad = nullptr;
            if (!QTest::qWaitFor([&]() { return (pad = _item(QStringLiteral("videoGimbalPad"))) && _drawn(pad); }, kVntWaitMs)) {
                return false;
            }
            const QPointer<QQuickItem> pressed = pad;
            const auto lost = [&pressed]() { return !pressed || !pressed->isVisible(); };
            const int movesBefore = _pod->countOf(moveUp);
            const int stopsBefore = stops();
            *at = pad->mapToScene(QPointF(pad->width() / 2, pad->height() / 6)).toPoint();
            _hold(*at);
            (void)QTest::qWaitFor([&]() { return _pod->countOf(moveUp) >= movesBefore + 2 || lost(); }, kVntWaitMs);
            if (!lost()) {
                if (_pod->countOf(moveUp) >= movesBefore + 2) {
                    return true;
                }
                _letGo(*at);
                return false;
            }
            _letGo(*at);
            // A press the pad took sent a first move, and its stop behind it.
            if (QTest::qWaitFor([&]() { return _pod->countOf(moveUp) > movesBefore; }, 2000)
                && !QTest::qWaitFor([&]() { return stops() == stopsBefore + 1; }, kVntWaitMs)) {
                return false;
            }
            qInfo("The gimbal pad went with a restart of the stream under the press: pressing again");
        }
        return false;
    }

    void _hold(QPoint at)
    {
        QTest::mousePress(_window, Qt::LeftButton, Qt::NoModifier, at);
        _heldAt = at;
    }

    void _letGo(QPoint at)
    {
        QTest::mouseRelease(_window, Qt::LeftButton, Qt::NoModifier, at);
        _heldAt.reset();
    }

    // A live stream from Debian's ffmpeg in the fly view's video panel.
    bool _startStream(VideoSender& sender)
    {
        const QString url = QStringLiteral("udp://127.0.0.1:%1").arg(VideoSender::freeUdpPort());
        if (!sender.start(VideoSender::pattern(QStringLiteral("320x240")) << VideoSender::h264() << QStringLiteral("-f")
                                                                         << QStringLiteral("mpegts") << url)) {
            return false;
        }
        VideoSettings* video = settings()->videoSettings();
        video->mainUrl()->setRawValue(url);
        video->videoSource()->setRawValue(video->customVideoSource());
        return QTest::qWaitFor([this]() { return _drawn(_item(QStringLiteral("flyViewVideoControls"))); }, kVntWaitMs);
    }

    void _stopStream(VideoSender& sender)
    {
        sender.kill();
        VideoSettings* video = settings()->videoSettings();
        video->videoSource()->setRawValue(video->disabledVideoSource());
    }

    static QStringList _files(const QString& folder, const QString& pattern)
    {
        return QDir(folder).entryList({ pattern }, QDir::Files);
    }

    void _saveScreenshot(const QString& fileName)
    {
        QVERIFY(VntQmlTest::saveScreenshot(_window, fileName));
    }


    // ---------------------------------------------------------------------
    // Pressing every button of what the window shows.

    struct Walk {
        QSet<QString> seen;       // declarations met (file:line:column)
        QStringList   pressed;    // declarations pressed, in order
        QStringList   skipped;    // declarations left alone, with the reason
    };

    // Where a control is declared, and in which kinds of items: one button
    // of a list is pressed for all the rows its declaration makes, and a
    // control of a shared component once in each place that uses it (each
    // tool-bar indicator, say).
    static QString _declaration(QQuickItem* item)
    {
        QQmlContext* context = qmlContext(item);
        QQmlData* data = QQmlData::get(item, false);
        const QString file = context ? context->baseUrl().toString() : QStringLiteral("?");
        QStringList within;
        QQuickItem* ancestor = item->parentItem();
        for (int i = 0; ancestor && i < 8; i++, ancestor = ancestor->parentItem()) {
            within.append(QString::fromLatin1(ancestor->metaObject()->className()));
        }
        return QStringLiteral("%1:%2:%3 %4 \"%5\" in %6")
            .arg(file)
            .arg(data ? int(data->lineNumber) : -1)
            .arg(data ? int(data->columnNumber) : -1)
            .arg(item->objectName(), item->property("text").toString(), within.join(QLatin1Char('/')));
    }

    static bool _isButton(QQuickItem* item)
    {
        return item->inherits("QQuickAbstractButton") || item->inherits("QQuickMouseArea");
    }

    // Shown, enabled controls under root, in the order of the item tree.
    static void _buttonsUnder(QQuickItem* root, QList<QPointer<QQuickItem>>& buttons)
    {
        if (!root || !root->isVisible() || !root->isEnabled()) {
            return;
        }
        if (_isButton(root) && root->width() > 0 && root->height() > 0) {
            buttons.append(root);
        }
        const QList<QQuickItem*> children = root->childItems();
        for (QQuickItem* child : children) {
            _buttonsUnder(child, buttons);
        }
    }

    QQuickItem* _overlay() const
    {
        QQuickItem* root = _window->contentItem()->parentItem();
        const QList<QQuickItem*> children = root ? root->childItems() : QList<QQuickItem*>();
        for (QQuickItem* child : children) {
            if (child->inherits("QQuickOverlay")) {
                return child;
            }
        }
        return nullptr;
    }

    // The popups open now (Popup, Dialog, Menu, Drawer and the station's
    // dialogs), found through the QObject tree of the window.
    static void _openPopups(QObject* root, QList<QPointer<QObject>>& popups)
    {
        if (root->inherits("QQuickPopup") && root->property("opened").toBool()) {
            popups.append(root);
        }
        QObjectList children = root->children();
        if (auto* item = qobject_cast<QQuickItem*>(root)) {
            for (QQuickItem* child : item->childItems()) {
                if (!children.contains(child)) {
                    children.append(child);
                }
            }
        }
        for (QObject* child : qAsConst(children)) {
            _openPopups(child, popups);
        }
    }

    QList<QPointer<QObject>> _openPopups() const
    {
        QList<QPointer<QObject>> popups;
        _openPopups(_window, popups);
        return popups;
    }

    // Controls whose effect reaches past this test's station: they are
    // named in the walk's record and left alone.
    static QString _skipReason(QQuickItem* item)
    {
        const QString name = item->objectName();
        const QString text = item->property("text").toString();
        if (name.startsWith(QLatin1String("viewButton_"))) {
            return QStringLiteral("switches the main window's view (each view is walked on its own)");
        }
        QQmlContext* context = qmlContext(item);
        if (context && context->baseUrl().toString().endsWith(QLatin1String("/LinkSettings.qml"))
                && (text == QLatin1String("Disconnect") || text == QLatin1String("Delete"))) {
            return QStringLiteral("would drop the link of this test's own vehicle");
        }
        if (text.contains(QLatin1String("Quit"), Qt::CaseInsensitive)
                || text.contains(QLatin1String("Exit"), Qt::CaseInsensitive)) {
            return QStringLiteral("ends the station");
        }
        return QString();
    }

    // One press as the control's own handlers see it: pressed, released and
    // clicked (a checkable button changes its state first, as a click does).
    void _press(QQuickItem* item)
    {
        QPointer<QQuickItem> button(item);
        if (item->inherits("QQuickMouseArea")) {
            const QPointF centre(item->width() / 2, item->height() / 2);
            QQuickMouseEvent event;
            event.reset(centre.x(), centre.y(), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, false, false);
            QMetaObject::invokeMethod(item, "pressed", Q_ARG(QQuickMouseEvent*, &event));
            event.reset(centre.x(), centre.y(), Qt::LeftButton, Qt::NoButton, Qt::NoModifier, true, false);
            if (button) {
                QMetaObject::invokeMethod(item, "released", Q_ARG(QQuickMouseEvent*, &event));
            }
            if (button) {
                QMetaObject::invokeMethod(item, "clicked", Q_ARG(QQuickMouseEvent*, &event));
            }
            return;
        }
        QMetaObject::invokeMethod(item, "pressed");
        if (button) {
            QMetaObject::invokeMethod(item, "released");
        }
        if (button && item->property("checkable").toBool()) {
            QMetaObject::invokeMethod(item, "toggle");
            QMetaObject::invokeMethod(item, "toggled");
        }
        if (button) {
            QMetaObject::invokeMethod(item, "clicked");
        }
    }

    // File dialogs the presses opened are the platform's own windows: each
    // is cancelled as soon as it shows.
    static void _cancelFileDialogs()
    {
        const QWidgetList widgets = QApplication::topLevelWidgets();
        for (QWidget* widget : widgets) {
            if (auto* dialog = qobject_cast<QFileDialog*>(widget)) {
                if (dialog->isVisible()) {
                    dialog->reject();
                }
            }
        }
    }

    // Presses every control under scope (and the overlay) not yet met. What
    // a press brings (a page, a popup, a dialog) is walked at once; popups
    // it opened are closed again. The list is walked backwards: the page
    // buttons of a list come before their page in the item tree, and their
    // pages are walked as each one opens.
    void _pressEverything(QQuickItem* scope, Walk& walk, int depth = 0)
    {
        QList<QPointer<QQuickItem>> buttons;
        _buttonsUnder(scope, buttons);
        if (QQuickItem* overlay = _overlay()) {
            _buttonsUnder(overlay, buttons);
        }
        QList<QPointer<QQuickItem>> fresh;
        for (const QPointer<QQuickItem>& button : qAsConst(buttons)) {
            const QString declaration = _declaration(button);
            if (!walk.seen.contains(declaration)) {
                walk.seen.insert(declaration);
                fresh.prepend(button);
            }
        }
        for (const QPointer<QQuickItem>& button : qAsConst(fresh)) {
            if (!button || !button->isVisible() || !button->isEnabled()) {
                continue;
            }
            const QString declaration = _declaration(button);
            const QString reason = _skipReason(button);
            if (!reason.isEmpty()) {
                walk.skipped.append(declaration + QStringLiteral(": ") + reason);
                continue;
            }
            QQuickItem* overlay = _overlay();
            const QList<QQuickItem*> overlayBefore = overlay ? overlay->childItems() : QList<QQuickItem*>();
            walk.pressed.append(declaration);
            _press(button);
            QTest::qWait(10);
            _cancelFileDialogs();
            if (QTest::currentTestFailed()) {
                qWarning().noquote() << "Pressed last:" << declaration;
                return;
            }
            // The popups this press opened (their items are new in the overlay).
            QList<QPointer<QObject>> opened;
            overlay = _overlay();
            if (overlay && overlay->childItems() != overlayBefore) {
                for (const QPointer<QObject>& popup : _openPopups()) {
                    auto* content = popup ? popup->property("contentItem").value<QQuickItem*>() : nullptr;
                    if (content && !overlayBefore.contains(content->parentItem())) {
                        opened.append(popup);
                    }
                }
            }
            if (depth < 6) {
                _pressEverything(scope, walk, depth + 1);
                if (QTest::currentTestFailed()) {
                    return;
                }
            }
            for (const QPointer<QObject>& popup : qAsConst(opened)) {
                if (popup) {
                    QMetaObject::invokeMethod(popup, "close");
                }
            }
        }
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
        // A desktop window: the tool bar with the photo indicator, the fly
        // view's panels and the video view side by side.
        _window->resize(1600, 1000);
        QTRY_COMPARE(_window->width(), 1600);
        QVERIFY(QMetaObject::invokeMethod(_window, "showFlyView"));
        QVERIFY(_connectVehicle());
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

    void cleanup()
    {
        // Each function finds the window as the one before found it, even
        // after a failure: no press held, the camera panels unfolded on
        // their first page.
        if (_heldAt) {
            _letGo(*_heldAt);
        }
        if (QQuickItem* panels = _item(QStringLiteral("flyViewCameraPanels"))) {
            panels->setProperty("folded", false);
            panels->setProperty("page", QStringLiteral("camera"));
        }
        _removePod();
        const QStringList warnings = VntQmlTest::qmlWarnings();
        VntQmlTest::qmlWarnings().clear();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    // "Take Photo" in the tool bar with a pod present: the pod gets its photo
    // frame once, and the autopilot no camera trigger.
    void photoIndicatorTakesPictureWithPod()
    {
        VntCameraControl* camera = _connectPod();
        QVERIFY(camera);
        QCOMPARE(camera->modelName(), QStringLiteral("A8MINI"));
        const QByteArray photoFrame = hexBytes("55660101000000 0C0034CE");
        QCOMPARE(_pod->countOf(photoFrame), 0);
        _sim->clearReceived();

        _takePhotoFromToolBar();

        QTRY_COMPARE(_pod->countOf(photoFrame), 1);
        QCOMPARE(camera->imageCount(), 1);
        QTest::qWait(300);
        QCOMPARE(_pod->countOf(photoFrame), 1);
        QVERIFY(_commands(kDigicamControl).isEmpty());
    }

    // The same with a MAVLink camera of the vehicle: its own capture command
    // (single photo: interval 0, one picture), not the autopilot's trigger.
    void photoIndicatorTakesPictureWithMavlinkCamera()
    {
        auto* simCamera = new SimulatedCamera(_sim.get(), 102);
        simCamera->setInformation(QStringLiteral("Maker"), QStringLiteral("Photo Cam"), 0x00000002 /* captures photos */);
        simCamera->startHeartbeats(500);
        auto silence = qScopeGuard([simCamera]() { simCamera->stopHeartbeats(); });
        VntCameraManager* manager = _vehicle->cameraManager();
        QTRY_VERIFY_WITH_TIMEOUT(manager->currentCameraInstance() && manager->currentCameraInstance()->compID() == 102,
                                 kVntWaitMs);
        simCamera->clearCommands();
        _sim->clearReceived();

        _takePhotoFromToolBar();

        QTRY_COMPARE(simCamera->commands(2000).size(), 1);
        const SimulatedCamera::Command capture = simCamera->commands(2000).first();
        QCOMPARE(capture.params[0], 0.0f);
        QCOMPARE(capture.params[1], 0.0f);
        QCOMPARE(capture.params[2], 1.0f);
        QVERIFY(_commands(kDigicamControl).isEmpty());

        silence.dismiss();
        simCamera->stopHeartbeats();
        // The camera goes with its heartbeats (5 s without one).
        QTRY_VERIFY_WITH_TIMEOUT(manager->cameras()->count() == 0, 30000);
    }
    // The video view: every control inside the panel and apart; record and
    // stop reach the video manager and leave a file with the running time
    // shown meanwhile; a snapshot leaves a picture; swap puts the map in the
    // small panel and back; full screen covers the window and hides the
    // tool bar.
    void videoViewRecordsSnapshotsSwapsFullScreen()
    {
        if (VideoSender::ffmpeg().isEmpty()) {
            VNT_SKIP_WITHOUT_PEER("ffmpeg is not installed (Debian package ffmpeg): no stream for the video view");
        }
        VideoManager* videoManager = vntApp()->toolbox()->videoManager();
        VideoSender sender;
        QVERIFY(_startStream(sender));
        QQuickItem* panel = _item(QStringLiteral("flyViewVideo"));
        QQuickItem* bar   = _item(QStringLiteral("videoControlBar"));
        QVERIFY(_drawn(panel) && _drawn(bar));
        QVERIFY(_sceneRect(panel).contains(_sceneRect(bar)));
        QList<QQuickItem*> buttons;
        for (const char* name : { "videoRecordButton", "videoSnapshotButton", "videoSwapButton", "videoFullScreenButton" }) {
            QQuickItem* button = _item(QString::fromLatin1(name));
            QVERIFY2(_drawn(button), name);
            QVERIFY2(_sceneRect(panel).contains(_sceneRect(button)), name);
            for (QQuickItem* other : qAsConst(buttons)) {
                QVERIFY2(_apart(button, other), name);
            }
            buttons.append(button);
        }
        // No camera: no camera controls.
        QVERIFY(!_item(QStringLiteral("videoGimbalPad"))->isVisible());
        QVERIFY(!_item(QStringLiteral("videoZoomInButton"))->isVisible());
        _saveScreenshot(QStringLiteral("VideoView.png"));

        // Record, the time running, stop: a file in the video folder.
        const QString videoFolder = settings()->appSettings()->videoSavePath();
        QVERIFY(!videoFolder.isEmpty());
        const QStringList videosBefore = _files(videoFolder, QStringLiteral("*.mp4"));
        QQuickItem* record = _item(QStringLiteral("videoRecordButton"));
        QCOMPARE(record->property("text").toString(), QStringLiteral("Record"));
        _clickOn(record);
        QTRY_VERIFY_WITH_TIMEOUT(videoManager->recording(), kVntWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(record->property("text").toString().startsWith(QLatin1String("Stop 00:00:0"))
                                     && record->property("text").toString() != QLatin1String("Stop 00:00:00"),
                                 kVntWaitMs);
        _clickOn(record);
        QTRY_VERIFY_WITH_TIMEOUT(!videoManager->recording(), kVntWaitMs);
        QTRY_COMPARE(record->property("text").toString(), QStringLiteral("Record"));
        QStringList videosAfter = _files(videoFolder, QStringLiteral("*.mp4"));
        for (const QString& old : videosBefore) {
            videosAfter.removeAll(old);
        }
        QCOMPARE(videosAfter.size(), 1);
        QVERIFY(QFileInfo(QDir(videoFolder).filePath(videosAfter.first())).size() > 0);

        // Snapshot: a picture in the photo folder.
        const QString photoFolder = settings()->appSettings()->photoSavePath();
        QVERIFY(!photoFolder.isEmpty());
        const int photosBefore = _files(photoFolder, QStringLiteral("*.jpg")).size();
        _clickOn(_item(QStringLiteral("videoSnapshotButton")));
        QTRY_VERIFY_WITH_TIMEOUT(_files(photoFolder, QStringLiteral("*.jpg")).size() == photosBefore + 1, kVntWaitMs);

        // Swap: the video fills the view, the map takes the small panel at
        // the lower left, above the video; and back.
        QQuickItem* map     = _item(QStringLiteral("MorvikViewMapping1Map"));
        QQuickItem* flyView = panel->parentItem();
        QVERIFY(map && flyView);
        const QRectF smallPanel = _sceneRect(panel);
        _clickOn(_item(QStringLiteral("videoSwapButton")));
        QTRY_COMPARE(_sceneRect(panel), _sceneRect(flyView));
        QTRY_COMPARE(_sceneRect(map), smallPanel);
        QVERIFY(map->z() > panel->z());
        _saveScreenshot(QStringLiteral("VideoView-Swapped.png"));
        _clickOn(_item(QStringLiteral("videoSwapButton")));
        QTRY_COMPARE(_sceneRect(panel), smallPanel);
        QTRY_COMPARE(_sceneRect(map), _sceneRect(flyView));

        // Full screen: the video covers the window, the tool bar goes.
        QQuickItem* toolbar = _item(QStringLiteral("toolbar"));
        QVERIFY(toolbar && toolbar->isVisible());
        _clickOn(_item(QStringLiteral("videoFullScreenButton")));
        QTRY_VERIFY(videoManager->fullScreen());
        QTRY_VERIFY(!toolbar->isVisible());
        QTRY_COMPARE(_sceneRect(panel), QRectF(0, 0, _window->width(), _window->height()));
        _clickOn(_item(QStringLiteral("videoFullScreenButton")));
        QTRY_VERIFY(!videoManager->fullScreen());
        QTRY_VERIFY(toolbar->isVisible());
        QTRY_COMPARE(_sceneRect(panel), smallPanel);

        _stopStream(sender);
        QTRY_VERIFY_WITH_TIMEOUT(!panel->isVisible(), kVntWaitMs);
    }

    // The video view with the SIYI pod: the gimbal pad held up sends the
    // moving frame (pitch clamped to 15) until released, then the stop
    // frame; zoom steps and the track point go to the pod's component.
    void videoViewSteersPod()
    {
        if (VideoSender::ffmpeg().isEmpty()) {
            VNT_SKIP_WITHOUT_PEER("ffmpeg is not installed (Debian package ffmpeg): no stream for the video view");
        }
        VntCameraControl* camera = _connectPod();
        QVERIFY(camera);
        VideoSender sender;
        QVERIFY(_startStream(sender));
        QQuickItem* panel = _item(QStringLiteral("flyViewVideo"));
        QQuickItem* pad   = _item(QStringLiteral("videoGimbalPad"));
        QTRY_VERIFY(_drawn(pad));
        QVERIFY(_sceneRect(panel).contains(_sceneRect(pad)));
        QVERIFY(_apart(pad, _item(QStringLiteral("videoControlBar"))));
        for (const char* name : { "videoZoomInButton", "videoZoomOutButton", "videoTrackButton" }) {
            QVERIFY2(_drawn(_item(QString::fromLatin1(name))), name);
        }
        QVERIFY(!_item(QStringLiteral("videoThermalButton"))->isVisible());   // the pod reports no thermal stream
        _saveScreenshot(QStringLiteral("VideoView-Pod.png"));

        // Up: pitch 20 at the default speed, clamped to 15 by the pod's frame.
        const QByteArray moveUp = VntPodFrames::siyi(0x00, 0, 0x07, hexBytes("000F"));
        QCOMPARE(moveUp, hexBytes("5566000200000007000F") + moveUp.right(2));
        const auto stops = [&]() { return _pod->countOf(hexBytes("5566000200")) - _pod->countOf(moveUp); };
        // On the press and again while held.
        QPoint up;
        QVERIFY(_holdPadUp(moveUp, &up));
        const int stopsBefore = stops();
        _letGo(up);
        // Released: one stop frame, with the next sequence number.
        QTRY_COMPARE_WITH_TIMEOUT(stops(), stopsBefore + 1, kVntWaitMs);
        const int movesAfterRelease = _pod->countOf(moveUp);
        QTest::qWait(600);
        QCOMPARE(_pod->countOf(moveUp), movesAfterRelease);

        // Zoom steps: the camera's step zoom to the pod's component.
        _sim->clearReceived();
        _clickOn(_item(QStringLiteral("videoZoomInButton")));
        QTRY_COMPARE(_commands(531).size(), 1);
        QCOMPARE(int(_commands(531).first().target_component), kPodComponent);
        QCOMPARE(_commands(531).first().param1, 0.0f);
        QCOMPARE(_commands(531).first().param2, 1.0f);

        // Track point: "Track", then a click in the middle of the picture.
        _clickOn(_item(QStringLiteral("videoTrackButton")));
        QTRY_VERIFY(_drawn(_item(QStringLiteral("videoTrackArea"))));
        _clickOn(_item(QStringLiteral("videoTrackArea")));
        QTRY_COMPARE(_commands(2004).size(), 1);
        QVERIFY(qAbs(_commands(2004).first().param1 - 640.0f) <= 2.0f);
        QVERIFY(qAbs(_commands(2004).first().param2 - 360.0f) <= 2.0f);
        QVERIFY(!_item(QStringLiteral("videoTrackArea"))->isVisible());

        // The picture goes away under a held pad (the stream is turned off):
        // the press ends without a release, and the gimbal stops all the same.
        QVERIFY(_holdPadUp(moveUp, &up));
        const QPointer<QQuickItem> heldPad = _item(QStringLiteral("videoGimbalPad"));
        const int stopsBeforeLoss = stops();
        _stopStream(sender);
        QTRY_VERIFY_WITH_TIMEOUT(!heldPad || !heldPad->isVisible(), kVntWaitMs);
        // A gimbal left moving shows as moves going on every 250 ms: four
        // more (one may have been on its way as the pad went) end the wait.
        const int movesAtLoss = _pod->countOf(moveUp);
        (void)QTest::qWaitFor([&]() { return stops() > stopsBeforeLoss || _pod->countOf(moveUp) >= movesAtLoss + 4; }, kVntWaitMs);
        QCOMPARE(stops(), stopsBeforeLoss + 1);
        const int movesAfterLoss = _pod->countOf(moveUp);
        QTest::qWait(600);
        QCOMPARE(_pod->countOf(moveUp), movesAfterLoss);
        _letGo(up);
    }

    // The camera panels: hidden without a camera; with the pod, the
    // photo-and-video panel and the gimbal panel under the instruments, and
    // their buttons put the pod's frames on the wire.
    void cameraPanelsDriveThePod()
    {
        QQuickItem* panels = _item(QStringLiteral("flyViewCameraPanels"));
        QVERIFY(panels);
        QVERIFY(!panels->isVisible());
        VntCameraControl* camera = _connectPod();
        QVERIFY(camera);
        QTRY_VERIFY(_drawn(panels));
        QVERIFY(_sceneRect(panels).bottom() <= _window->height());
        QQuickItem* instruments = _item(QStringLiteral("instrumentPanel"));
        QVERIFY(_drawn(instruments));
        QVERIFY(_apart(panels, instruments));
        QVERIFY(_apart(panels, _item(QStringLiteral("telemetryBar"))));

        // Photo and video: take photo.
        QTRY_VERIFY(_drawn(_item(QStringLiteral("cameraPanel"))));
        QQuickItem* takePhoto = _item(QStringLiteral("cameraTakePhotoButton"));
        QVERIFY(_drawn(takePhoto));
        QVERIFY(_drawn(_item(QStringLiteral("cameraStreamModeCombo"))));
        _saveScreenshot(QStringLiteral("CameraPanel-Pod.png"));
        const QByteArray photoFrame = hexBytes("55660101000000 0C0034CE");
        const int photos = _pod->countOf(photoFrame);
        _clickOn(takePhoto);
        QTRY_COMPARE(_pod->countOf(photoFrame), photos + 1);
        // Record: the record frame (the same for start and stop).
        const QByteArray recordFrame = hexBytes("55660101000000 0C0276EE");
        const int records = _pod->countOf(recordFrame);
        _clickOn(_item(QStringLiteral("cameraRecordButton")));
        QTRY_COMPARE(_pod->countOf(recordFrame), records + 1);

        // Gimbal panel.
        _clickOn(_item(QStringLiteral("cameraPage_gimbal")));
        QTRY_VERIFY(_drawn(_item(QStringLiteral("gimbalPanel"))));
        QVERIFY(!_item(QStringLiteral("cameraPanel")));
        QVERIFY(!_item(QStringLiteral("gimbalUpButton"))->isVisible());   // the pod has no "up"
        _saveScreenshot(QStringLiteral("GimbalPanel-Pod.png"));
        const struct { const char* button; const char* frame; } rows[] = {
            { "gimbalCenterButton", "55660101000000 0801 D112" },
            { "gimbalDownButton",   "55660104000000 0E0000FFA6 3B11" },
        };
        for (const auto& row : rows) {
            const QByteArray frame = hexBytes(row.frame);
            const int before = _pod->countOf(frame);
            QQuickItem* button = _item(QString::fromLatin1(row.button));
            QVERIFY2(_drawn(button), row.button);
            _clickOn(button);
            QTRY_COMPARE_WITH_TIMEOUT(_pod->countOf(frame), before + 1, kVntWaitMs);
        }
        // Yaw mode from its list: "FPV mode" is SIYI's 05.
        QObject* yawMode = _item(QStringLiteral("gimbalYawModeCombo"));
        QVERIFY(_drawn(qobject_cast<QQuickItem*>(yawMode)));
        QCOMPARE(yawMode->property("count").toInt(), 3);
        const QByteArray fpv = hexBytes("55660101000000 0C05 919E");
        QVERIFY(QMetaObject::invokeMethod(yawMode, "activated", Q_ARG(int, 2)));
        QTRY_COMPARE(_pod->countOf(fpv), 1);
        // Reboot asks once more before the frame goes out.
        const QByteArray reboot = hexBytes("55660102000000 800101 2BB9");
        QQuickItem* rebootButton = _item(QStringLiteral("gimbalRebootButton"));
        QVERIFY(_drawn(rebootButton));
        _clickOn(rebootButton);
        QTest::qWait(300);
        QCOMPARE(_pod->countOf(reboot), 0);
        QCOMPARE(rebootButton->property("text").toString(), QStringLiteral("Confirm pod reboot"));
        _clickOn(rebootButton);
        QTRY_COMPARE(_pod->countOf(reboot), 1);
        // The RC mapping rows write the manager's mapping.
        _clickOn(_item(QStringLiteral("gimbalRcExpander")));
        QObject* pitchChannel = nullptr;
        QTRY_VERIFY((pitchChannel = _item(QStringLiteral("rcMap_gimbalPitchRcMapChan")))
                    && _drawn(qobject_cast<QQuickItem*>(pitchChannel)));
        QCOMPARE(pitchChannel->property("count").toInt(), 17);
        const int previous = _vehicle->cameraManager()->property("gimbalPitchRcMapChan").toInt();
        QVERIFY(QMetaObject::invokeMethod(pitchChannel, "activated", Q_ARG(int, 9)));
        QCOMPARE(_vehicle->cameraManager()->property("gimbalPitchRcMapChan").toInt(), 9);
        _vehicle->cameraManager()->setProperty("gimbalPitchRcMapChan", previous);
        _clickOn(_item(QStringLiteral("gimbalRcExpander")));

        // Zoom is held while the panel folds away under the finger: the
        // press ends without a release, and the zoom stops all the same.
        const QByteArray zoomIn   = VntPodFrames::siyi(0x01, 0, 0x05, QByteArray(1, char(0xFF)));
        const QByteArray zoomStop = VntPodFrames::siyi(0x01, 0, 0x05, QByteArray(1, '\0'));
        const QByteArray centre   = hexBytes("55660101000000 0801 D112");
        const int zoomsIn   = _pod->countOf(zoomIn);
        const int zoomStops = _pod->countOf(zoomStop);
        QPointer<QQuickItem> zoomButton = _item(QStringLiteral("gimbalZoomInButton"));
        QVERIFY(_drawn(zoomButton));
        const QPoint zoomAt = zoomButton->mapToScene(QPointF(zoomButton->width() / 2, zoomButton->height() / 2)).toPoint();
        _hold(zoomAt);
        QTRY_COMPARE_WITH_TIMEOUT(_pod->countOf(zoomIn), zoomsIn + 1, kVntWaitMs);
        QVERIFY(panels->setProperty("folded", true));
        QTRY_VERIFY(!zoomButton || !zoomButton->isVisible());
        _letGo(zoomAt);
        QVERIFY(panels->setProperty("folded", false));
        // A centre frame sent next comes behind the stop on the same link.
        QQuickItem* centreButton = nullptr;
        QTRY_VERIFY((centreButton = _item(QStringLiteral("gimbalCenterButton"))) && _drawn(centreButton));
        const int centres = _pod->countOf(centre);
        _clickOn(centreButton);
        QTRY_COMPARE_WITH_TIMEOUT(_pod->countOf(centre), centres + 1, kVntWaitMs);
        QCOMPARE(_pod->countOf(zoomStop), zoomStops + 1);

        // The panel folds away.
        const qreal unfolded = panels->height();
        _clickOn(_item(QStringLiteral("cameraPanelsFoldButton")));
        QTRY_VERIFY(panels->height() < unfolded / 2);
        _clickOn(_item(QStringLiteral("cameraPanelsFoldButton")));
        QTRY_COMPARE(panels->height(), unfolded);
        _clickOn(_item(QStringLiteral("cameraPage_camera")));

        _removePod();
        QTRY_VERIFY(!panels->isVisible());
    }

    // The photo-and-video panel of a MAVLink camera with modes: "Video" and
    // "Photo" each put MAV_CMD_SET_CAMERA_MODE on the wire to the camera's
    // component (param 2 the mode, every other 0), and the camera's
    // acceptance leaves the mode asked for checked.
    void cameraPanelModeButtonsSetCameraMode()
    {
        constexpr int kModeCamera = 104;
        auto* simCamera = new SimulatedCamera(_sim.get(), kModeCamera);
        simCamera->setInformation(QStringLiteral("Maker"), QStringLiteral("Mode Cam"),
                                  0x00000007 /* video, photos, modes */);
        simCamera->startHeartbeats(500);
        auto silence = qScopeGuard([simCamera]() { simCamera->stopHeartbeats(); });
        VntCameraManager* manager = _vehicle->cameraManager();
        QTRY_VERIFY_WITH_TIMEOUT(manager->currentCameraInstance()
                                     && manager->currentCameraInstance()->compID() == kModeCamera, kVntWaitMs);
        VntCameraControl* camera = manager->currentCameraInstance();
        QQuickItem* photo = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((photo = _item(QStringLiteral("cameraPhotoModeButton"))) && _drawn(photo), kVntWaitMs);
        QQuickItem* video = _item(QStringLiteral("cameraVideoModeButton"));
        QVERIFY(_drawn(video));
        QSignalSpy results(_vehicle.data(), &Vehicle::mavCommandResult);
        auto accepted = [&results, kModeCamera]() {
            int count = 0;
            for (const QList<QVariant>& result : qAsConst(results)) {
                count += result.at(1).toInt() == kModeCamera && result.at(2).toInt() == 530 && result.at(3).toInt() == 0;
            }
            return count;
        };

        const struct { QQuickItem* button; QQuickItem* other; VntCameraControl::CameraMode mode; } rows[] = {
            { video, photo, VntCameraControl::CAM_MODE_VIDEO },
            { photo, video, VntCameraControl::CAM_MODE_PHOTO },
        };
        int sent = 0;
        for (const auto& row : rows) {
            simCamera->clearCommands();
            _clickOn(row.button);
            if (QTest::currentTestFailed()) {
                return;   // a script error of the button
            }
            sent++;
            QTRY_COMPARE_WITH_TIMEOUT(simCamera->commands(530).size(), 1, kVntWaitMs);
            const SimulatedCamera::Command command = simCamera->commands(530).first();
            const float expected[7] = { 0.0f, float(row.mode), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
            for (int i = 0; i < 7; i++) {
                QCOMPARE(command.params[i], expected[i]);
            }
            QTRY_COMPARE_WITH_TIMEOUT(accepted(), sent, kVntWaitMs);
            QCOMPARE(camera->cameraMode(), row.mode);
            QTRY_VERIFY(row.button->property("checked").toBool());
            QVERIFY(!row.other->property("checked").toBool());
        }
        _saveScreenshot(QStringLiteral("CameraPanel-Modes.png"));

        silence.dismiss();
        simCamera->stopHeartbeats();
        QTRY_VERIFY_WITH_TIMEOUT(manager->cameras()->count() == 0, 30000);
    }

    // The footprint of a gimbal pod that reports its view angles (message
    // 272: pitch 45 from straight down, fields of view 60 x 40), on a vehicle
    // with a home position, 100 m up and heading east: a blue quadrilateral
    // on the fly view's map, its corners where the camera's view meets the
    // ground (azimuths 60 and 120, near and far edges 47 m and 214 m ahead
    // along the axis), drawn over the map's own picture.
    void cameraFootprintOnMap()
    {
        constexpr int    kPodCamera = 105;
        constexpr double kLatitude  = 47.0;
        constexpr double kLongitude = 8.0;
        constexpr double kHeight    = 100.0;
        auto* simCamera = new SimulatedCamera(_sim.get(), kPodCamera);
        simCamera->setInformation(QStringLiteral("Maker"), QStringLiteral("Gimbal Pod"),
                                  0x20008100 /* footprint, gimbal pitch, video stream */);
        simCamera->startHeartbeats(500);
        auto silence = qScopeGuard([simCamera]() { simCamera->stopHeartbeats(); });
        VntCameraManager* manager = _vehicle->cameraManager();
        QTRY_VERIFY_WITH_TIMEOUT(manager->currentCameraInstance()
                                     && manager->currentCameraInstance()->compID() == kPodCamera, kVntWaitMs);
        VntCameraControl* camera = manager->currentCameraInstance();
        QVERIFY(camera->showCameraArea());

        // Where the vehicle is, where it started, where it heads.
        mavlink_home_position_t home{};
        home.latitude  = int32_t(kLatitude * 1e7);
        home.longitude = int32_t(kLongitude * 1e7);
        home.altitude  = 500000;
        home.q[0]      = 1.0f;
        mavlink_global_position_int_t position{};
        position.lat          = int32_t(kLatitude * 1e7);
        position.lon          = int32_t(kLongitude * 1e7);
        position.alt          = 600000;
        position.relative_alt = int32_t(kHeight * 1000);
        position.hdg          = 9000;
        mavlink_attitude_t attitude{};
        attitude.yaw = float(M_PI / 2);
        auto sendPlace = [&]() {
            return _sim->send(_sim->frame(MAVLINK_MSG_ID_HOME_POSITION, SimulatedVehicle::payloadOf(home)))
                && _sim->send(_sim->frame(MAVLINK_MSG_ID_GLOBAL_POSITION_INT, SimulatedVehicle::payloadOf(position)))
                && _sim->send(_sim->frame(MAVLINK_MSG_ID_ATTITUDE, SimulatedVehicle::payloadOf(attitude)));
        };
        QVERIFY(sendPlace());
        QTRY_VERIFY_WITH_TIMEOUT(_vehicle->homePosition().isValid() && _vehicle->coordinate().isValid()
                                     && _vehicle->heading()->rawValue().toDouble() == 90.0
                                     && _vehicle->altitudeRelative()->rawValue().toDouble() == kHeight, kVntWaitMs);

        // The map on the vehicle, close enough for the footprint to fit.
        QQuickItem* flightMap = _item(QStringLiteral("MorvikViewMapping1Map"));
        QVERIFY(flightMap);
        QObject* map = flightMap->property("map").value<QObject*>();
        QVERIFY(map);
        const QGeoCoordinate vehicle(kLatitude, kLongitude);
        map->setProperty("center", QVariant::fromValue(vehicle));
        map->setProperty("zoomLevel", 17.0);
        QQuickItem* footprint = _item(QStringLiteral("cameraFootprint"));
        QVERIFY(footprint);
        QVERIFY(!footprint->isVisible());
        QTest::qWait(200);
        const QImage before = VntPixelChecks::grabItem(flightMap);
        QVERIFY(!before.isNull());

        // The pod reports where it looks and how wide.
        mavlink_morvik_gimbal_camera_state_t state{};
        state.gimbal_pitch    = 45.0f;
        state.gimbal_yaw      = 0.0f;
        state.hfov            = 60.0f;
        state.vfov            = 40.0f;
        state.view_angle_mode = 1;
        QVERIFY(simCamera->send(272, SimulatedVehicle::payloadOf(state)));
        QTRY_VERIFY_WITH_TIMEOUT(footprint->isVisible(), kVntWaitMs);

        // The corners as the camera's view meets flat ground: the axis 45
        // degrees from straight down, the far edge 65, the near edge 25; the
        // side edges 30 degrees either side of the axis.
        auto rad = [](double degrees) { return degrees * M_PI / 180.0; };
        const double side  = std::sqrt(1.0 + std::pow(std::tan(rad(30)), 2));
        const double far   = kHeight * std::tan(rad(65)) * side;
        const double near  = kHeight * std::tan(rad(25)) * side;
        const QGeoCoordinate corners[4] = {
            vehicle.atDistanceAndAzimuth(far, 120), vehicle.atDistanceAndAzimuth(near, 120),
            vehicle.atDistanceAndAzimuth(near, 60), vehicle.atDistanceAndAzimuth(far, 60),
        };
        auto onScreen = [map](const QGeoCoordinate& coordinate) {
            QPointF point;
            QMetaObject::invokeMethod(map, "fromCoordinate", Q_RETURN_ARG(QPointF, point),
                                      Q_ARG(QGeoCoordinate, coordinate), Q_ARG(bool, false));
            return point;
        };
        QPointF expected[4];
        QPointF centre;
        for (int i = 0; i < 4; i++) {
            expected[i] = onScreen(corners[i]);
            centre += expected[i] / 4;
        }
        // East of the vehicle on a north-up map: to the right, and as far
        // above as below it.
        const QPointF here = onScreen(vehicle);
        QVERIFY(expected[2].x() > here.x() && expected[0].x() > expected[1].x());
        QVERIFY(qAbs((expected[0].y() - here.y()) + (expected[3].y() - here.y())) <= 2);
        const char* names[4] = { "p1", "p2", "p3", "p4" };
        for (int i = 0; i < 4; i++) {
            QTRY_VERIFY2_WITH_TIMEOUT(QLineF(footprint->mapToItem(flightMap, footprint->property(names[i]).toPointF()),
                                             expected[i]).length() <= 2.0,
                                      names[i], kVntWaitMs);
        }

        // Drawn: the middle of the footprint turns blue, its mirror image
        // west of the vehicle stays as the map drew it.
        QTest::qWait(200);
        const QImage after = VntPixelChecks::grabItem(flightMap);
        QVERIFY(!after.isNull());
        const QPoint inside  = centre.toPoint();
        const QPoint outside = QPointF(2 * here.x() - centre.x(), centre.y()).toPoint();
        QVERIFY(QRect(QPoint(0, 0), after.size()).contains(inside) && QRect(QPoint(0, 0), after.size()).contains(outside));
        const QColor was = before.pixelColor(inside);
        const QColor now = after.pixelColor(inside);
        QVERIFY2(now.blue() - now.red() > was.blue() - was.red() + 40,
                 qPrintable(QStringLiteral("%1 -> %2").arg(was.name(), now.name())));
        QCOMPARE(after.pixelColor(outside), before.pixelColor(outside));
        _saveScreenshot(QStringLiteral("CameraFootprint.png"));

        silence.dismiss();
        simCamera->stopHeartbeats();
        QTRY_VERIFY_WITH_TIMEOUT(manager->cameras()->count() == 0, 30000);
        QTRY_VERIFY(!footprint->isVisible());
    }

    // A NextVision camera and a methane camera of the vehicle bring their
    // panels: NextVision's snapshot is its digicam command 1 to component
    // 108; the methane panel draws its chart.
    void nextVisionAndMethanePanels()
    {
        auto* nextVision = new SimulatedCamera(_sim.get(), 108);
        nextVision->setInformation(QStringLiteral("NextVision"), QStringLiteral("NV Pod"), 0);
        nextVision->startHeartbeats(500);
        auto* methane = new SimulatedCamera(_sim.get(), 103);
        methane->setInformation(QStringLiteral("ZuVU"), QStringLiteral("Methane"), 0);
        methane->startHeartbeats(500);
        auto silence = qScopeGuard([nextVision, methane]() {
            nextVision->stopHeartbeats();
            methane->stopHeartbeats();
        });
        QQuickItem* panels = _item(QStringLiteral("flyViewCameraPanels"));
        QTRY_VERIFY_WITH_TIMEOUT(_drawn(panels) && _item(QStringLiteral("cameraPage_nextVision"))
                                     && _item(QStringLiteral("cameraPage_methane")), kVntWaitMs);

        // The page buttons move while the second camera arrives: click until the page shows.
        QVERIFY(QTest::qWaitFor([this]() {
            if (QQuickItem* button = _item(QStringLiteral("cameraPage_nextVision"))) {
                QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier,
                                  button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
            }
            return _drawn(_item(QStringLiteral("nextVisionPanel")));
        }, kVntWaitMs));
        QVERIFY(_drawn(_item(QStringLiteral("nextVisionPad"))));
        _saveScreenshot(QStringLiteral("NextVisionPanel.png"));
        nextVision->clearCommands();
        _clickOn(_item(QStringLiteral("nextVisionSnapshotButton")));
        // The camera also hears its gimbal rates and the time as digicam
        // commands every few hundred ms: wait for the snapshot among them.
        const auto snapshotSent = [](SimulatedCamera* camera) {
            for (const SimulatedCamera::Command& command : camera->commands(kDigicamControl)) {
                if (command.params[0] == 1.0f) {
                    return true;
                }
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(snapshotSent(nextVision), kVntWaitMs);

        _clickOn(_item(QStringLiteral("cameraPage_methane")));
        QTRY_VERIFY(_drawn(_item(QStringLiteral("methanePanel"))));
        QQuickItem* chart = _item(QStringLiteral("methaneChartView"));
        QTRY_VERIFY(_drawn(chart));
        QVERIFY(_sceneRect(panels).contains(_sceneRect(chart).center()));
        _saveScreenshot(QStringLiteral("MethanePanel.png"));
        methane->clearCommands();
        _clickOn(_item(QStringLiteral("methaneSnapshotButton")));
        QTRY_VERIFY_WITH_TIMEOUT(snapshotSent(methane), kVntWaitMs);

        // The NextVision camera goes with its heartbeats; the methane camera stays.
        nextVision->stopHeartbeats();
        methane->stopHeartbeats();
        QTRY_VERIFY_WITH_TIMEOUT(!_item(QStringLiteral("cameraPage_nextVision")), 30000);
        QVERIFY(_drawn(_item(QStringLiteral("methanePanel"))));
    }

    // Every view, panel and popup of the window with a vehicle, a MAVLink
    // camera with every capability and the SIYI pod present: each control
    // shown is pressed once (one row of a list stands for its declaration),
    // and what it opens is pressed in turn. A QML TypeError or
    // ReferenceError fails the row (the test harness watches the engine).
    // Left alone: the tool bar's view buttons (each view is a row of its
    // own) and controls that would end the station. File dialogs are
    // cancelled as they show. The video view's controls need a stream and
    // are pressed by videoViewRecordsSnapshotsSwapsFullScreen and
    // videoViewSteersPod.
    void everyViewPressesItsButtons_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("scope");
        QTest::addColumn<int>("current");
        QTest::newRow("fly, MAVLink camera") << QStringLiteral("fly") << QStringLiteral("flyView") << 106;
        QTest::newRow("fly, pod")            << QStringLiteral("fly") << QStringLiteral("flyView") << kPodComponent;
        QTest::newRow("tool bar")            << QStringLiteral("fly") << QStringLiteral("toolbar") << kPodComponent;
        QTest::newRow("plan")                << QStringLiteral("plan") << QStringLiteral("planViewLoader") << kPodComponent;
        QTest::newRow("setup")               << QStringLiteral("setup") << QStringLiteral("setupViewLoader") << kPodComponent;
        QTest::newRow("settings")            << QStringLiteral("settings") << QStringLiteral("settingsViewLoader") << kPodComponent;
        QTest::newRow("analyze")             << QStringLiteral("analyze") << QStringLiteral("analyzeViewLoader") << kPodComponent;
    }

    void everyViewPressesItsButtons()
    {
        QFETCH(QString, view);
        QFETCH(QString, scope);
        QFETCH(int, current);
        // The camera stays for all rows; the pod is made anew for each.
        if (!_everyCamera) {
            _everyCamera = new SimulatedCamera(_sim.get(), 106);
            _everyCamera->setInformation(QStringLiteral("Maker"), QStringLiteral("Every Cam"),
                                         0x3FFFF3DF /* every capability */);
            _everyCamera->startHeartbeats(500);
        }
        VntCameraControl* pod = _connectPod();
        QVERIFY(pod);
        VntCameraManager* manager = _vehicle->cameraManager();
        // (The settings pages' pod switches may have brought network pods too.)
        auto present = [manager](int component) {
            for (int i = 0; i < manager->cameras()->count(); i++) {
                auto* camera = qobject_cast<VntCameraControl*>(manager->cameras()->get(i));
                if (camera && camera->compID() == component) {
                    return true;
                }
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(present(106) && present(kPodComponent), kVntWaitMs);
        // The pod makes itself current when its link comes up: chosen until it stays.
        QTRY_VERIFY_WITH_TIMEOUT([&]() {
            for (int i = 0; i < manager->cameras()->count(); i++) {
                auto* camera = qobject_cast<VntCameraControl*>(manager->cameras()->get(i));
                if (camera && camera->compID() == current && manager->currentCamera() != i) {
                    manager->setCurrentCamera(i);
                }
            }
            return manager->currentCameraInstance()->compID() == current;
        }(), kVntWaitMs);
        QTest::qWait(300);
        QCOMPARE(manager->currentCameraInstance()->compID(), current);
        QElapsedTimer clock;
        clock.start();

        QVERIFY(QMetaObject::invokeMethod(_window, "_showView", Q_ARG(QVariant, view)));
        QQuickItem* root = nullptr;
        QTRY_VERIFY((root = _item(scope)) && root->isVisible());
        QTest::qWait(200);

        Walk walk;
        _pressEverything(root, walk);
        qInfo().noquote() << view << scope << ":" << walk.pressed.size() << "controls pressed in" << clock.elapsed() << "ms";
        for (const QString& skipped : qAsConst(walk.skipped)) {
            qInfo().noquote() << "  left alone:" << skipped;
        }
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY(!walk.pressed.isEmpty());

        // Back to a quiet window for the next row.
        for (const QPointer<QObject>& popup : _openPopups()) {
            if (popup) {
                QMetaObject::invokeMethod(popup, "close");
            }
        }
        QVERIFY(QMetaObject::invokeMethod(_window, "showFlyView"));
        vntApp()->toolbox()->videoManager()->setFullScreen(false);
        _removePod();
    }
};

VNT_TEST_APP_MAIN(CameraPanelsWindowTest)
#include "CameraPanelsWindowTest.moc"
