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
    void _hold(QQuickItem* item, QPointF at, int msecs)
    {
        const QPoint scene = item->mapToScene(at).toPoint();
        QTest::mousePress(_window, Qt::LeftButton, Qt::NoModifier, scene);
        QTest::qWait(msecs);
        QTest::mouseRelease(_window, Qt::LeftButton, Qt::NoModifier, scene);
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
};

VNT_TEST_APP_MAIN(CameraPanelsWindowTest)
#include "CameraPanelsWindowTest.moc"
