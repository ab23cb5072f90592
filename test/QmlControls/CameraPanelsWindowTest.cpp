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

#include "mavlink_msg_command_long.h"

#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QtTest>

#include <memory>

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

    std::unique_ptr<StationFixture>   _station;
    std::unique_ptr<SimulatedVehicle> _sim;
    QPointer<Vehicle>                 _vehicle;
    std::unique_ptr<SimulatedPod>     _pod;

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
    // of it), as the operator makes them.
    void _clickOn(QQuickItem* item, QPointF at = QPointF(-1, -1))
    {
        QVERIFY(item);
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

    static QRectF _sceneRect(QQuickItem* item)
    {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }

    // Press on the item (at the given point of it), wait, release.
    // Presses the item at `at`, keeps it pressed until `held` is true (or the
    // wait ends) and releases it. A hold timed on the clock would see fewer
    // repeats on a slow or busy machine.
    template <typename Condition>
    bool _holdUntil(QQuickItem* item, QPointF at, Condition held)
    {
        const QPoint scene = item->mapToScene(at).toPoint();
        QTest::mousePress(_window, Qt::LeftButton, Qt::NoModifier, scene);
        const bool reached = QTest::qWaitFor(held, kVntWaitMs);
        QTest::mouseRelease(_window, Qt::LeftButton, Qt::NoModifier, scene);
        return reached;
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
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            return;
        }
        const QString folder = qEnvironmentVariable("VNT_TEST_ARTEFACTS", QDir::currentPath());
        QVERIFY(QDir().mkpath(folder));
        QTest::qWait(500);
        QVERIFY(_window->grabWindow().save(QDir(folder).filePath(fileName)));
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
            QSKIP("ffmpeg is not installed (Debian package ffmpeg): no stream for the video view");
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
            QSKIP("ffmpeg is not installed (Debian package ffmpeg): no stream for the video view");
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
        const int stopsBefore = _pod->countOf(hexBytes("5566000200"));
        // On the press and again while held.
        QVERIFY(_holdUntil(pad, QPointF(pad->width() / 2, pad->height() / 6), [&]() { return _pod->countOf(moveUp) >= 2; }));
        // Released: one stop frame, with the next sequence number.
        QTRY_COMPARE(_pod->countOf(hexBytes("5566000200")) - _pod->countOf(moveUp), stopsBefore + 1);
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

        _stopStream(sender);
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
        QTRY_VERIFY(!nextVision->commands(kDigicamControl).isEmpty());
        bool snapshot = false;
        for (const SimulatedCamera::Command& command : nextVision->commands(kDigicamControl)) {
            snapshot = snapshot || command.params[0] == 1.0f;
        }
        QVERIFY(snapshot);

        _clickOn(_item(QStringLiteral("cameraPage_methane")));
        QTRY_VERIFY(_drawn(_item(QStringLiteral("methanePanel"))));
        QQuickItem* chart = _item(QStringLiteral("methaneChartView"));
        QTRY_VERIFY(_drawn(chart));
        QVERIFY(_sceneRect(panels).contains(_sceneRect(chart).center()));
        _saveScreenshot(QStringLiteral("MethanePanel.png"));
        methane->clearCommands();
        _clickOn(_item(QStringLiteral("methaneSnapshotButton")));
        QTRY_VERIFY(!methane->commands(kDigicamControl).isEmpty());
        QCOMPARE(methane->commands(kDigicamControl).first().params[0], 1.0f);

        // The NextVision camera goes with its heartbeats; the methane camera stays.
        nextVision->stopHeartbeats();
        methane->stopHeartbeats();
        QTRY_VERIFY_WITH_TIMEOUT(!_item(QStringLiteral("cameraPage_nextVision")), 30000);
        QVERIFY(_drawn(_item(QStringLiteral("methanePanel"))));
    }
};

VNT_TEST_APP_MAIN(CameraPanelsWindowTest)
#include "CameraPanelsWindowTest.moc"
