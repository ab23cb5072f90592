/*
 * Exercises a vehicle's camera manager against simulated cameras on a loopback UDP link and
 * against pods that come from settings or from a list file. A firmware plugin, chosen by autopilot
 * type, makes the general cameras recording ones, so a test can read back which message readers
 * ran. Each test connects a vehicle of its own, sends heartbeats or changes settings, then checks
 * labels, cameras, request records and signals. Most timing rules are stepped on a clock moved by
 * hand; appearsAndExpires runs in real time. Settings and the pod list file outlive a test, so
 * they are reset before and after each one.
 */
#include "VehicleTestFixture.h"

#include "AppSettings.h"
#include "FirmwarePlugin.h"
#include "FirmwarePluginFactory.h"
#include "FlyViewSettings.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "NextVisionCameraControl.h"
#include "TcpUdpForward.h"
#include "ZuVUCameraControl.h"
#include "SimulatedCamera.h"
#include "VideoSettings.h"
#include "VntCameraControl.h"
#include "VntCameraManager.h"
#include "VntTestApp.h"

#include "mavlink_msg_camera_settings.h"
#include "mavlink_msg_command_long.h"
#include "../common/VntPeerSkip.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Vehicles reporting this autopilot type get the recording plugin below.
constexpr uint8_t cameraTestAutopilot = 17;
// The pod list rows insert this as vehicleID, but the console lines expected for the "valid" row
// spell it out as 9, so a new value needs those strings changed too. It must also stay different
// from the 99 in the "other vehicle" row.
constexpr uint8_t systemId            = 9;

// A camera that notes which of its message readers the manager called.
class RecordingCamera : public VntCameraControl
{
public:
    using VntCameraControl::VntCameraControl;

    // Reader names in the order of arrival. Tests clear the list before sending and compare it
    // whole, so an extra call fails just as a missing one does.
    QStringList calls;
    int         stepZooms = 0;
    // Starts with all bits set, so a field that was not written cannot be taken for mode 0 or 1.
    uint32_t    lastSettingsMode = 0xFFFFFFFF;

    // None of these overrides calls the base class: a message is noted and goes no further, so the
    // camera's own state does not follow what was sent.
    void handleSettings(const mavlink_camera_settings_t& s) override { calls << "settings"; lastSettingsMode = s.mode_id; }
    void handleCaptureStatus(const mavlink_camera_capture_status_t&) override { calls << "capture"; }
    void handleParamAck(const mavlink_param_ext_ack_t&) override { calls << "paramAck"; }
    void handleParamValue(const mavlink_param_ext_value_t&) override { calls << "paramValue"; }
    void handleStorageInfo(const mavlink_storage_information_t&) override { calls << "storage"; }
    void handleBatteryStatus(const mavlink_battery_status_t&) override { calls << "battery"; }
    void handleVideoInfo(const mavlink_video_stream_information_t&) override { calls << "videoInfo"; }
    void handleVideoStatus(const mavlink_video_stream_status_t&) override { calls << "videoStatus"; }
    void handleGimbalState(const mavlink_morvik_gimbal_camera_state_t&) override { calls << "gimbalState"; }
    // Counts the steps that get past the manager's throttle; the direction is dropped.
    void stepZoom(int) override { stepZooms++; }
};

// Ties a vehicle to the recording cameras: with this plugin the manager receives a RecordingCamera
// wherever it asks the firmware for a camera.
class CameraTestPlugin : public FirmwarePlugin
{
public:
    VntCameraControl* createCameraControl(const mavlink_camera_information_t* info, Vehicle* vehicle, int compID,
                                          QObject* parent) override
    {
        return new RecordingCamera(info, vehicle, compID, parent);
    }
};

class CameraTestPluginFactory : public FirmwarePluginFactory
{
public:
    FirmwarePlugin* pluginForAutopilot(int autopilotType, int) override
    {
        // The plugin is a member and its address is handed out, so all vehicles of this type share
        // one instance, which lives as long as the factory. Other types get null.
        return autopilotType == cameraTestAutopilot ? &_plugin : nullptr;
    }
    QList<int> supportedFirmwareClasses() const override { return { cameraTestAutopilot }; }

private:
    CameraTestPlugin _plugin;
};

// No test names this object; it takes effect by existing. Static storage has it built before main
// runs, and so before a vehicle can ask for its plugin.
CameraTestPluginFactory cameraTestPluginFactory;

// A clock the test moves by hand.
struct HandClock {
    // Shared with the function given to the manager. In the tests the clock is declared after the
    // connection and so is destroyed first; the shared pointer keeps the time readable for a
    // manager that lives a little longer.
    std::shared_ptr<qint64> now = std::make_shared<qint64>(100000);
    // Captures the pointer and not the number, so a later set or advance is seen through a
    // function that was handed out earlier.
    VntCameraClock function() const { return [n = now]() { return *n; }; }
    void set(qint64 ms) { *now = ms; }
    void advance(qint64 ms) { *now += ms; }
};

SettingsManager* settings() { return vntApp()->toolbox()->settingsManager(); }

// Tests compare labels directly after this call without waiting, so they depend on the manager
// handling the change before setRawValue returns.
void setSetting(Fact* fact, const QVariant& value) { fact->setRawValue(value); }

// Creates the folder as well, because opening a file for writing does not create missing folders.
QString podFilePath()
{
    const QString folder = settings()->appSettings()->settingSavePath();
    QDir().mkpath(folder);
    return folder + QStringLiteral("/CameraCtrlInfo.set");
}

// The file is closed when the local QFile goes out of scope, so the content is on disk before the
// caller builds the manager that reads it.
void writePodFile(const QByteArray& content)
{
    QFile file(podFilePath());
    QVERIFY(file.open(QFile::WriteOnly | QFile::Truncate));
    file.write(content);
}

QStringList labelsOf(VntCameraManager* manager) { return manager->cameraLabels(); }

// Gives null when the entry is of another class, as with the methane and NextVision cameras in
// informationKinds. Ask only for an index that is known to hold a camera made by the plugin.
RecordingCamera* cameraAt(VntCameraManager* manager, int index)
{
    return dynamic_cast<RecordingCamera*>(manager->cameras()->get(index));
}

} // namespace

// The camera manager of a real vehicle: cameras of the simulated vehicle over
// loopback UDP, pods from the settings and from the pod list file, message
// routing, expiry and the current camera.
class CameraManagerTest : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the simulated vehicle goes before the link it
    // talks over, and the station goes last. Keep this order when adding a member. The QPointer
    // turns null if the vehicle is deleted earlier.
    struct Connected {
        StationFixture                    station;
        SharedLinkInterfacePtr            link;
        std::unique_ptr<SimulatedVehicle> sim;
        QPointer<Vehicle>                 vehicle;
    };

    static bool _connect(Connected& c)
    {
        c.link = c.station.connectUdpLink();
        // A missing link leaves sim null too, so the one check below covers both failures.
        c.sim  = c.link ? StationFixture::simulatedVehicle(c.link, systemId) : nullptr;
        if (!c.sim) {
            return false;
        }
        // Has to come before the vehicle first hears the simulator: the autopilot type selects the
        // plugin, and with it the class of the cameras.
        c.sim->setAutopilot(cameraTestAutopilot);
        c.sim->answerConnectRequests(0x2000);
        c.vehicle = c.station.hear(c.sim.get());
        // The order of the conditions matters: settling is reached only when both the vehicle and
        // its camera manager exist.
        return c.vehicle && c.vehicle->cameraManager() && StationFixture::settleInitialConnect(c.vehicle, c.sim.get());
    }

    // Sends a heartbeat of camera and waits until the vehicle has passed it on.
    static bool _heartbeat(Connected& c, SimulatedCamera& camera)
    {
        int seen = 0;
        // Connected before the heartbeat is sent, so a quick delivery cannot be missed.
        auto connection = QObject::connect(c.vehicle.data(), &Vehicle::mavlinkMessageReceived,
                                           [&seen, &camera](const mavlink_message_t& m) {
                                               // Message 0 is HEARTBEAT. The component is compared
                                               // as well, because the autopilot and other cameras
                                               // report through the same vehicle signal.
                                               if (m.msgid == 0 && m.compid == camera.componentId()) {
                                                   seen++;
                                               }
                                           });
        camera.sendHeartbeat();
        // This waits for the vehicle to pass the message on, not for what follows from it. A
        // camera that is created as a result still needs its own wait in the test.
        const bool arrived = QTest::qWaitFor([&seen]() { return seen > 0; }, 10000);
        // The lambda holds references to a local variable and to the caller's camera. Left
        // connected, it would write to a dead stack frame at the next heartbeat.
        QObject::disconnect(connection);
        return arrived;
    }

    // Called before and after each test. A pod list left behind would overrule the video settings
    // in every manager built later, so the file is removed along with the switches.
    static void _resetSettings()
    {
        setSetting(settings()->videoSettings()->A8miniPodTcpEnabled(), false);
        setSetting(settings()->videoSettings()->PinLingPodTcpEnabled(), false);
        setSetting(settings()->videoSettings()->ZingToPodTcpEnabled(), false);
        setSetting(settings()->flyViewSettings()->showSkydroidCameraControl(), false);
        setSetting(settings()->appSettings()->skydroidPodIpAddr(), QString());
        QFile::remove(podFilePath());
    }

private slots:
    void initTestCase()
    {
        VntTestApp::captureConsole();
        // Some tests take console lines as their evidence, so the debug output of these two
        // categories is kept on for the whole run.
        QLoggingCategory::setFilterRules(QStringLiteral("CameraManagerLog.debug=true\nCameraControlLog.debug=true"));
    }

    void cleanupTestCase() { VntTestApp::releaseConsole(); }

    void init() { _resetSettings(); }
    void cleanup() { _resetSettings(); }

    // Heartbeat, information request and retry, creation, expiry: on the manager's clock.
    void discoverySequence()
    {
        Connected c;
        QVERIFY(_connect(c));
        VntCameraManager* manager = c.vehicle->cameraManager();
        HandClock clock;
        // Set before the first heartbeat, so that all times noted for the camera come from one
        // clock. Ages computed across two clocks would mean nothing.
        manager->setClock(clock.function());

        SimulatedCamera camera(c.sim.get(), 100);
        // The second text is the model name, which the manager shows as the camera's label.
        camera.setInformation(QStringLiteral("Maker"), QStringLiteral("Seer 3"), 0x103);
        camera.setAnswersInformation(false);

        QVERIFY(_heartbeat(c, camera));
        // Command 512 is MAV_CMD_REQUEST_MESSAGE. Its first parameter names the wanted message,
        // here 259 for CAMERA_INFORMATION, and the others stay zero.
        QTRY_COMPARE(camera.commands(512).size(), 1);
        QCOMPARE(camera.commands(512).first().params[0], 259.0f);
        for (int i = 1; i < 7; i++) {
            QCOMPARE(camera.commands(512).first().params[i], 0.0f);
        }

        clock.advance(1000);   // not more than a second yet
        // At an age of exactly 1000 ms nothing may be sent. The check is indirect: a request here
        // would show up as one too many in the counts that follow.
        QVERIFY(_heartbeat(c, camera));
        clock.advance(1);
        QVERIFY(_heartbeat(c, camera));
        QTRY_COMPARE(camera.commands(512).size(), 2);
        QVERIFY(_heartbeat(c, camera));   // every heartbeat now asks again
        QTRY_COMPARE(camera.commands(512).size(), 3);
        // Three requests were sent but only two are counted, because the first is not a retry.
        QCOMPARE(manager->cameraInfoRequest(100)->tryCount, 2);
        QCOMPARE(manager->cameras()->count(), 0);

        // Created after the unanswered phase, so its count covers only what the camera's creation
        // emits.
        QSignalSpy labels(manager, &VntCameraManager::cameraLabelsChanged);
        camera.setAnswersInformation(true);
        QVERIFY(_heartbeat(c, camera));
        QTRY_COMPARE(labelsOf(manager), QStringList{ QStringLiteral("Seer 3") });
        QCOMPARE(labels.count(), 1);
        QVERIFY(manager->cameraInfoRequest(100)->infoReceived);
        QCOMPARE(manager->currentCameraInstance()->compID(), 100);
        camera.sendInformation();   // a second answer is ignored
        // Also serves as a marker: it was sent after the second answer on the same link, so once
        // it has come through, that answer has been dealt with.
        QVERIFY(_heartbeat(c, camera));
        QCOMPARE(manager->cameras()->count(), 1);

        // Expiry counts from the last heartbeat: 5000 ms keep it, more removes it.
        clock.advance(5000);
        // Called directly instead of waiting for the manager's timer. The last heartbeat was heard
        // at 101001, so this scan at 106001 sees an age of 5000 and keeps the camera; one more
        // millisecond removes it.
        manager->_cameraTimeout();
        QCOMPARE(manager->cameras()->count(), 1);
        clock.advance(1);
        QSignalSpy cameras(manager, &VntCameraManager::camerasChanged);
        manager->_cameraTimeout();
        QCOMPARE(manager->cameras()->count(), 0);
        QVERIFY(labelsOf(manager).isEmpty());
        // The request record goes together with the camera. This is what lets a later heartbeat
        // begin discovery again with a new request.
        QVERIFY(!manager->cameraInfoRequest(100));
        QCOMPARE(cameras.count(), 1);
        QVERIFY(!manager->currentCameraInstance());

        // A later heartbeat starts over.
        camera.clearCommands();
        QVERIFY(_heartbeat(c, camera));
        QTRY_COMPARE(labelsOf(manager), QStringList{ QStringLiteral("Seer 3") });
    }

    // On the real clock: the camera shows about a second after its first
    // heartbeat and goes five seconds after its last.
    void appearsAndExpires()
    {
        Connected c;
        QVERIFY(_connect(c));
        VntCameraManager* manager = c.vehicle->cameraManager();
        SimulatedCamera camera(c.sim.get(), 102);
        camera.setInformation(QStringLiteral("Maker"), QStringLiteral("Real Clock Cam"), 0x103);   // with video streams
        // Negative means that the camera has not appeared yet.
        qint64 createdMs = -1;
        // The time is taken inside the signal, when the camera appears. The polling wait below
        // would notice it later and make the measured delays too short.
        const auto created = connect(manager, &VntCameraManager::camerasChanged, this, [&createdMs, manager]() {
            if (createdMs < 0 && manager->cameras()->count() == 1) {
                createdMs = SimulatedCamera::monotonicMs();
            }
        });
        camera.startHeartbeats(1000);
        QTRY_COMPARE(labelsOf(manager), QStringList{ QStringLiteral("Real Clock Cam") });

        // A ready camera asks for its storage after 2500 ms, then for its
        // capture status after 2750 ms (timers may fire up to 5 % early).
        disconnect(created);
        // Command 527 asks for the capture status and 525 for the storage information. The capture
        // request is the later one, so when it is there the storage request must be there too.
        QTRY_VERIFY_WITH_TIMEOUT(!camera.commands(527).isEmpty(), 30000);
        QVERIFY(!camera.commands(525).isEmpty());
        const auto storage = camera.commands(525).first();
        const auto capture = camera.commands(527).first();
        // The lower bounds are the nominal delays less 5 %, rounded down: 2500 gives 2375, 2750
        // gives 2612 and, further down, 250 gives 237. Upper bounds are left out, since a busy
        // machine may be late.
        QVERIFY2(storage.receivedMs - createdMs >= 2375, qPrintable(QString::number(storage.receivedMs - createdMs)));
        QVERIFY2(capture.receivedMs - createdMs >= 2612, qPrintable(QString::number(capture.receivedMs - createdMs)));
        QVERIFY(storage.receivedMs <= capture.receivedMs);
        // The video streams are looked for 250 ms after the camera is ready.
        QVERIFY(!camera.commands(2504).isEmpty());
        const auto streams = camera.commands(2504).first();
        QVERIFY2(streams.receivedMs - createdMs >= 237, qPrintable(QString::number(streams.receivedMs - createdMs)));
        // The request flag sits in different places: command 525 carries the storage id first and
        // the flag second, while 527 has the flag as its first parameter.
        QCOMPARE(storage.params[1], 1.0f);
        QCOMPARE(capture.params[0], 1.0f);

        camera.stopHeartbeats();
        QElapsedTimer silence;
        silence.start();
        QTRY_VERIFY_WITH_TIMEOUT(manager->cameras()->count() == 0, 60000);
        // The bound is 4000 and not 5000 because heartbeats come every 1000 ms: the last one may
        // already be almost a second old when they are stopped.
        QVERIFY2(silence.elapsed() >= 4000, qPrintable(QString::number(silence.elapsed())));
    }

    // Which messages reach which camera.
    void routing()
    {
        Connected c;
        QVERIFY(_connect(c));
        VntCameraManager* manager = c.vehicle->cameraManager();
        SimulatedCamera first(c.sim.get(), 100);
        // Components 100 and 108 are the two ends of the range that the manager accepts.
        SimulatedCamera last(c.sim.get(), 108);
        first.setInformation("M", "First", 0x3);
        last.setInformation("M", "Last", 0x3);
        first.startHeartbeats(500);
        last.startHeartbeats(500);
        QTRY_COMPARE(manager->cameras()->count(), 2);
        // Looked up by label, because the order of the two cameras depends on whose answer arrives
        // first.
        auto* cam100 = dynamic_cast<RecordingCamera*>(manager->cameras()->get(labelsOf(manager).indexOf("First")));
        auto* cam108 = dynamic_cast<RecordingCamera*>(manager->cameras()->get(labelsOf(manager).indexOf("Last")));

        const struct {
            uint32_t    msgid;
            const char* call;
        } rows[] = {
            { 260, "settings" }, { 261, "storage" }, { 262, "capture" }, { 269, "videoInfo" }, { 270, "videoStatus" },
            { 272, "gimbalState" }, { 322, "paramValue" }, { 324, "paramAck" }, { 147, "battery" },
        };
        for (const auto& row : rows) {
            cam100->calls.clear();
            cam108->calls.clear();
            // The message for component 108 is sent first. Once camera 100 has reacted, the other
            // message has already been handled, so cam108 can be compared without a wait.
            // Comparing both lists also shows that neither camera gets the other's message.
            last.send(row.msgid, QByteArray(8, '\0'));
            // Eight zero bytes are shorter than several of these messages. MAVLink 2 lets a sender
            // cut trailing zeros, so the receiver has to fill in the rest.
            first.send(row.msgid, QByteArray(8, '\0'));
            QTRY_COMPARE(cam100->calls, QStringList{ row.call });
            QCOMPARE(cam108->calls, QStringList{ row.call });
        }

        // A truncated CAMERA_SETTINGS is read zero-filled.
        mavlink_camera_settings_t s{};
        // The rows above left lastSettingsMode at 0, so reading 1 proves that this message was
        // decoded.
        s.mode_id = 1;
        cam100->calls.clear();
        first.send(260, SimulatedVehicle::payloadOf(s));
        QTRY_COMPARE(cam100->lastSettingsMode, 1u);

        // Other ids and components outside 100..108 are dropped; so are other systems.
        SimulatedCamera below(c.sim.get(), 99);
        SimulatedCamera above(c.sim.get(), 109);
        cam100->calls.clear();
        below.send(260, QByteArray(8, '\0'));
        above.send(260, QByteArray(8, '\0'));
        above.sendHeartbeat();
        below.sendHeartbeat();
        // Message 33, GLOBAL_POSITION_INT, comes from a valid camera component but is not one that
        // cameras read.
        first.send(33, QByteArray(28, '\0'));
        first.send(261, QByteArray(8, '\0'));   // a marker that the earlier ones were processed
        QTRY_COMPARE(cam100->calls, QStringList{ "storage" });
        // The missing records show that heartbeats from 99 and 109 do not start discovery either.
        QVERIFY(!manager->cameraInfoRequest(99));
        QVERIFY(!manager->cameraInfoRequest(109));

        mavlink_message_t foreign{};
        foreign.sysid  = systemId + 1;
        foreign.compid = 100;
        foreign.msgid  = 260;
        foreign.len    = 0;
        cam100->calls.clear();
        // Handed straight to the manager, so that only its own check of the system id decides. The
        // second call differs in nothing but sysid and is accepted, which pins the first refusal
        // on that field.
        manager->_mavlinkMessageReceived(foreign);
        QVERIFY(cam100->calls.isEmpty());
        foreign.sysid = systemId;
        manager->_mavlinkMessageReceived(foreign);
        QCOMPARE(cam100->calls, QStringList{ "settings" });
        first.stopHeartbeats();
        last.stopHeartbeats();
    }

    // Pods from the video settings: made at once, never expire, go when switched off.
    void podsFromSettings()
    {
        Connected c;
        QVERIFY(_connect(c));
        VntCameraManager* manager = c.vehicle->cameraManager();
        HandClock clock;
        manager->setClock(clock.function());

        setSetting(settings()->videoSettings()->ZingToPodTcpEnabled(), true);
        setSetting(settings()->videoSettings()->A8miniPodTcpEnabled(), true);
        // Labels follow the order in which the pods were switched on, not the component id: INYYO
        // is 101 and comes before A8MINI, which is 100.
        QCOMPARE(labelsOf(manager), (QStringList{ "INYYO", "A8MINI" }));
        // The record is marked as answered from the start, so a pod is not asked for its
        // information.
        QCOMPARE(manager->cameraInfoRequest(101)->infoReceived, true);
        auto* a8 = cameraAt(manager, 1);
        QCOMPARE(a8->compID(), 100);
        QCOMPARE(a8->flags(), uint32_t(0x210DC247));

        // A MAVLink camera after the pods in key order still expires.
        SimulatedCamera camera(c.sim.get(), 105);
        camera.setInformation("M", "Late", 0x3);
        QVERIFY(_heartbeat(c, camera));
        QTRY_COMPARE(manager->cameras()->count(), 3);
        clock.advance(5001);
        // Records 100 and 101 belong to the pods and come before 105. The scan has to pass over
        // them and still reach the silent camera in this same call.
        manager->_cameraTimeout();
        QCOMPARE(labelsOf(manager), (QStringList{ "INYYO", "A8MINI" }));
        manager->_cameraTimeout();
        QCOMPARE(manager->cameras()->count(), 2);

        // Selects A8MINI, the second entry. The spies are created afterwards, so they do not count
        // this change.
        manager->setCurrentCamera(1);
        QSignalSpy cameras(manager, &VntCameraManager::camerasChanged);
        QSignalSpy labels(manager, &VntCameraManager::cameraLabelsChanged);
        setSetting(settings()->videoSettings()->ZingToPodTcpEnabled(), false);
        QCOMPARE(labelsOf(manager), QStringList{ "A8MINI" });
        QVERIFY(!manager->cameraInfoRequest(101));
        // Index 0 is now A8MINI, which stood at 1 until INYYO was removed in front of it: the same
        // pod stays selected.
        QCOMPARE(manager->currentCamera(), 0);
        QCOMPARE(cameras.count(), 1);
        QCOMPARE(labels.count(), 1);

        setSetting(settings()->videoSettings()->A8miniPodTcpEnabled(), false);
        QVERIFY(labelsOf(manager).isEmpty());
        QCOMPARE(cameras.count(), 1);   // the last camera gone: labels only
        QCOMPARE(labels.count(), 2);
    }

    // Current camera edges and the step throttles.
    void currentCameraAndSteps()
    {
        Connected c;
        QVERIFY(_connect(c));
        VntCameraManager* manager = c.vehicle->cameraManager();
        HandClock clock;
        manager->setClock(clock.function());
        setSetting(settings()->videoSettings()->ZingToPodTcpEnabled(), true);
        setSetting(settings()->videoSettings()->PinLingPodTcpEnabled(), true);
        setSetting(settings()->videoSettings()->A8miniPodTcpEnabled(), true);
        QCOMPARE(manager->cameras()->count(), 3);
        // Each setting's pod: its component, its type as vendor and model, the pod flags.
        const struct { int compId; const char* type; } pods[] = { { 101, "INYYO" }, { 104, "Viewling" }, { 100, "A8MINI" } };
        // The list index follows the order of the three switches above, so the table must be kept
        // in that order.
        for (int i = 0; i < 3; i++) {
            auto* pod = cameraAt(manager, i);
            QCOMPARE(pod->compID(), pods[i].compId);
            QCOMPARE(pod->modelName(), QString::fromLatin1(pods[i].type));
            QCOMPARE(pod->vendor(), QString::fromLatin1(pods[i].type));
            QCOMPARE(pod->flags(), uint32_t(0x210DC247));
            QVERIFY(manager->cameraInfoRequest(pods[i].compId)->infoReceived);
        }

        QSignalSpy current(manager, &VntCameraManager::currentCameraChanged);
        QSignalSpy stream(manager, &VntCameraManager::streamChanged);
        // Index 0 is current already, and -1 and 3 lie outside the three entries, so none of these
        // calls may emit a signal.
        manager->setCurrentCamera(0);
        manager->setCurrentCamera(-1);
        manager->setCurrentCamera(3);
        QCOMPARE(current.count(), 0);
        manager->setCurrentCamera(2);
        QCOMPARE(current.count(), 1);
        QCOMPARE(stream.count(), 1);

        manager->_stepCamera(1);   // within the first second: ignored
        QCOMPARE(manager->currentCamera(), 2);
        clock.advance(1001);
        manager->_stepCamera(1);   // last wraps to the first
        QCOMPARE(manager->currentCamera(), 0);
        // The last accepted step was at 101001. At 102001 the age is exactly 1000 and the step is
        // dropped; at 102002 it is accepted.
        clock.advance(1000);
        manager->_stepCamera(-1);  // exactly 1000 ms: still ignored
        QCOMPARE(manager->currentCamera(), 0);
        clock.advance(1);
        manager->_stepCamera(-1);  // first wraps to the last
        QCOMPARE(manager->currentCamera(), 2);

        // Index 2 has been current since the last step, and zoom steps go to the current camera.
        auto* camera = cameraAt(manager, 2);
        // Zoom steps: at most one per 40 ms (steps ignored do not restart the wait).
        const struct { int advance; int steps; } zoomRows[] = { { 41, 1 }, { 30, 1 }, { 10, 1 }, { 1, 2 }, { 35, 2 }, { 6, 3 } };
        // Ages since the last accepted step are 41, 30, 40, 41, 35 and 41 ms, so the first, fourth
        // and sixth rows count. If ignored steps restarted the wait, the fourth row would see an
        // age of only 1 ms and fail.
        for (const auto& row : zoomRows) {
            clock.advance(row.advance);
            manager->_stepZoom(1);
            QCOMPARE(camera->stepZooms, row.steps);
        }

        // _setAutoTrack sets the current camera's flag.
        manager->_setAutoTrack(3);
        // The argument 3 shows that a value other than 1 also switches tracking on.
        QVERIFY(camera->autoTrack());
        manager->_setAutoTrack(0);
        QVERIFY(!camera->autoTrack());
    }

    // Each row gives the file's content, the labels expected from it, the host of the first pod
    // and the console error. An empty host or error means that there is none to compare.
    void podListFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("error");
        const QByteArray sys = QByteArray::number(systemId);
        // Only the first two of the five entries make pods. The empty one, the one with an unknown
        // name and the one without EnableControl are passed over without an error.
        QTest::newRow("valid") << QByteArray(R"({"Pods":[{"name":"ZINGTO","vehicleID":)" + sys
                                              + R"(,"ipAddr":"127.0.0.5","ipPort":2000,"EnableControl":true},)"
                                              R"({"name":"VIEWLINK","vehicleID":)" + sys
                                              + R"(,"ipAddr":"127.0.0.6","ipPort":2001,"EnableControl":true},)"
                                              R"({},{"name":"OTHER","vehicleID":)" + sys
                                              + R"(,"ipAddr":"127.0.0.7","EnableControl":true},)"
                                              R"({"name":"ZINGTO","vehicleID":)" + sys + R"(,"ipAddr":"127.0.0.8"}]})")
                               << QStringList{ "INYYO", "Viewling" } << "127.0.0.5" << QString();
        // A readable list without a pod for this vehicle gives no pods at all: the setting
        // switched on by the test is not used as a fallback.
        QTest::newRow("other vehicle") << QByteArray(R"({"Pods":[{"name":"ZINGTO","vehicleID":99,"ipAddr":"127.0.0.5","ipPort":2000,"EnableControl":true}]})")
                                       << QStringList() << QString() << QString();
        // The later entry replaces the earlier one with the same address, so one pod remains. The
        // test then looks for port 2002 in the table.
        QTest::newRow("duplicate address") << QByteArray(R"({"Pods":[{"name":"ZINGTO","vehicleID":)" + sys
                                                         + R"(,"ipAddr":"127.0.0.5","ipPort":2000,"EnableControl":true},)"
                                                         R"({"name":"VIEWLINK","vehicleID":)" + sys
                                                         + R"(,"ipAddr":"127.0.0.5","ipPort":2002,"EnableControl":true}]})")
                                           << QStringList{ "Viewling" } << "127.0.0.5" << QString();
        // The list breaks off, so it is reported and the ZingTo setting decides, which gives
        // INYYO.
        QTest::newRow("bad JSON") << QByteArray(R"({"Pods":[)") << QStringList{ "INYYO" } << QString()
                                  << QStringLiteral("Error loading pod control setting file (%1). ");
        const QByteArray exact = R"({"Pods":[{"name":"VIEWLINK","vehicleID":)" + sys
                                 + R"(,"ipAddr":"127.0.0.9","ipPort":2000,"EnableControl":true}]})";
        // Padded with spaces, which JSON allows after the value, to 1048576 bytes. The limit
        // itself is still accepted.
        QTest::newRow("exactly 1 MiB") << (exact + QByteArray(1024 * 1024 - exact.size(), ' '))
                                       << QStringList{ "Viewling" } << "127.0.0.9" << QString();
        // Valid JSON that is 11 bytes over the limit, so its size is the only reason for refusing
        // it.
        QTest::newRow("oversize") << (QByteArray(R"({"Pods":[]})") + QByteArray(1024 * 1024, ' '))
                                  << QStringList{ "INYYO" } << QString()
                                  << QStringLiteral("Error loading pod control setting file (%1). File too large");
    }

    // The pod list decides the pods; without a usable list the settings do.
    void podListFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, labels);
        QFETCH(QString, host);
        QFETCH(QString, error);
        Connected c;
        QVERIFY(_connect(c));
        // Written after connecting, so the vehicle's own manager was built without it. The
        // additional manager below is the one that reads it.
        writePodFile(content);
        // On for every row, so a result of INYYO alone shows the fallback to the settings, and
        // other labels show that the list decided.
        setSetting(settings()->videoSettings()->ZingToPodTcpEnabled(), true);

        // Captured lines pile up over the whole run, so only the difference from this count
        // belongs to the manager built next.
        const int linesBefore = VntTestApp::consoleLines(QStringLiteral("Error loading pod control")).size();
        VntCameraManager manager(c.vehicle);
        QCOMPARE(manager.cameraLabels(), labels);
        if (!host.isEmpty()) {
            auto* pod = qobject_cast<VntCameraControl*>(manager.cameras()->get(0));
            QCOMPARE(pod->podHost(), host);
            // Pods from the list have no request record, unlike pods from the settings, whose
            // record exists and is marked as answered.
            QCOMPARE(manager.cameraInfoRequest(pod->compID()), nullptr);   // never scanned
        }
        const QStringList lines = VntTestApp::consoleLines(QStringLiteral("Error loading pod control"));
        if (error.isEmpty()) {
            QCOMPARE(lines.size(), linesBefore);
        } else {
            QCOMPARE(lines.size(), linesBefore + 1);
            QVERIFY2(lines.last().contains(error.arg(podFilePath())), qPrintable(lines.last()));
        }
        if (QTest::currentDataTag() == QByteArray("valid")) {
            // Each pod made from the list is announced with its entry.
            QCOMPARE(VntTestApp::consoleLines(QStringLiteral("ZINGTO Pod control create on vehcile 9, 127.0.0.5:2000")).size(), 1);
            QCOMPARE(VntTestApp::consoleLines(QStringLiteral("VIEWLINK Pod control create on vehcile 9, 127.0.0.6:2001")).size(), 1);
            QVERIFY(VntTestApp::consoleLines(QStringLiteral("127.0.0.8")).filter(QStringLiteral("Pod control create")).isEmpty());
        }
        if (QTest::currentDataTag() == QByteArray("duplicate address")) {
            // The table is static and still holds what the manager above read from the file.
            QCOMPARE(VntCameraManager::podControlTable().size(), 1);
            QCOMPARE(VntCameraManager::podControlTable().first()->ipPort, 2002);
        }
    }

    // The forwarder file starts one set of forwarders for the program: the
    // next manager shares it; a file that is not JSON is reported and starts none.
    void forwarderFile()
    {
        Connected c;
        QVERIFY(_connect(c));
        QTcpServer local;
        QTcpServer remote;
        // Port 0 lets the system pick free ports, which are then written into the file. The
        // forwarder connects out on both sides, so the test plays both servers.
        QVERIFY(local.listen(QHostAddress::LocalHost, 0));
        QVERIFY(remote.listen(QHostAddress::LocalHost, 0));
        const QString path = settings()->appSettings()->settingSavePath() + QStringLiteral("/Forward.set");
        QFile file(path);
        QVERIFY(file.open(QFile::WriteOnly | QFile::Truncate));
        // The empty second entry starts nothing, which is why one forwarder is expected below.
        file.write(QStringLiteral(R"({"Forwards":[{"localIpAddr":"127.0.0.1","localport":%1,"localConnectType":"TCP",)"
                                  R"("remoteIpAddr":"127.0.0.1","remoteport":%2,"remoteConnectType":"TCP"}, {}]})")
                       .arg(local.serverPort()).arg(remote.serverPort()).toUtf8());
        // Closing writes out the buffered text before a manager opens the file.
        file.close();

        // Drops any set already held for the program, so that the next manager reads the new file.
        VntCameraManager::releaseForwarders();
        {
            VntCameraManager first(c.vehicle);
            VntCameraManager second(c.vehicle);
            QCOMPARE(first.forwarders().size(), 1);
            // The lists hold pointers, so equality means the very same forwarder objects and not
            // similar ones.
            QCOMPARE(second.forwarders(), first.forwarders());
            TcpUdpForward* forward = first.forwarders().first();
            QCOMPARE(forward->remotePort(), int(remote.serverPort()));
            QCOMPARE(forward->localPort(), int(local.serverPort()));
            QVERIFY(local.waitForNewConnection(kVntWaitMs));
            QVERIFY(remote.waitForNewConnection(kVntWaitMs));
            QTcpSocket* localPeer = local.nextPendingConnection();
            QTcpSocket* remotePeer = remote.nextPendingConnection();
            localPeer->write("relayed");
            QTRY_COMPARE_WITH_TIMEOUT(remotePeer->bytesAvailable(), qint64(7), kVntWaitMs);
            QCOMPARE(remotePeer->readAll(), QByteArray("relayed"));
        }
        // The managers are gone; the forwarders run on until the program stops them.
        VntCameraManager third(c.vehicle);
        QCOMPARE(third.forwarders().size(), 1);

        QVERIFY(file.open(QFile::WriteOnly | QFile::Truncate));
        file.write(R"({"Forwards":[)");
        file.close();
        // Needed before building the next manager: it would otherwise share the running set and
        // not read the broken file.
        VntCameraManager::releaseForwarders();
        const int before = VntTestApp::consoleLines(QStringLiteral("Error loading Forward setting file")).size();
        VntCameraManager broken(c.vehicle);
        QVERIFY(broken.forwarders().isEmpty());
        const QStringList lines = VntTestApp::consoleLines(QStringLiteral("Error loading Forward setting file"));
        QCOMPARE(lines.size(), before + 1);
        QVERIFY2(lines.last().contains(QStringLiteral("(%1)").arg(path)), qPrintable(lines.last()));
        // The reset around each test does not cover this file, so the test removes it and stops
        // the forwarders itself. Managers of later tests then start none.
        QFile::remove(path);
        VntCameraManager::releaseForwarders();
    }

    // Only a pod list whose name ends in ".set" is read.
    void podListSuffix()
    {
        Connected c;
        QVERIFY(_connect(c));
        QVERIFY(VntCameraManager::podControlTable().isEmpty());   // the manager emptied it, no file
        // The vehicleID is 1 and not systemId, yet the entry is expected in the table: reading the
        // file does not filter by vehicle.
        const QByteArray content = R"({"Pods":[{"name":"ZINGTO","vehicleID":1,"ipAddr":"127.0.0.5","ipPort":2000}]})";
        QTemporaryDir dir;
        // Covers another suffix, ".set" in the middle of the name and no suffix at all.
        for (const char* name : { "/CameraCtrlInfo.json", "/CameraCtrlInfo.set.bak", "/CameraCtrlInfo" }) {
            QFile file(dir.path() + QLatin1String(name));
            QVERIFY(file.open(QFile::WriteOnly));
            file.write(content);
            file.close();
            QVERIFY2(!VntCameraManager::readPodControlFile(file.fileName()), name);
            QVERIFY(VntCameraManager::podControlTable().isEmpty());
        }
        QFile file(dir.path() + QStringLiteral("/Other.set"));
        QVERIFY(file.open(QFile::WriteOnly));
        file.write(content);
        file.close();
        QVERIFY(VntCameraManager::readPodControlFile(file.fileName()));
        QCOMPARE(VntCameraManager::podControlTable().size(), 1);
        // The entry leaves EnableControl out, and a missing value reads as false.
        QCOMPARE(VntCameraManager::podControlTable().first()->EnableControl, false);
        QCOMPARE(VntCameraManager::podControlTable().first()->name, QStringLiteral("ZINGTO"));
        VntCameraManager fresh(c.vehicle);   // each manager starts the table afresh
        QVERIFY(VntCameraManager::podControlTable().isEmpty());
    }

    // What a CAMERA_INFORMATION makes: INYYO pods come only from the network
    // settings, the two vendor cameras have classes of their own; a pod made
    // from the settings is a camera like the others for its messages.
    void informationKinds()
    {
        Connected c;
        QVERIFY(_connect(c));
        VntCameraManager* manager = c.vehicle->cameraManager();
        HandClock clock;
        manager->setClock(clock.function());
        SimulatedCamera inyyo(c.sim.get(), 102);
        SimulatedCamera methane(c.sim.get(), 103);
        SimulatedCamera methane2(c.sim.get(), 104);
        SimulatedCamera nextVision(c.sim.get(), 105);
        SimulatedCamera plain(c.sim.get(), 106);
        // Has the model name and flags of a pod but arrives over MAVLink, so it leaves an answered
        // record and no camera.
        inyyo.setInformation("Anyone", "INYYO", 0x210DC247);
        methane.setInformation("ZuVU", "Methane", 0x3);
        methane2.setInformation("ZuVU", "Second", 0x3);
        nextVision.setInformation("NextVision", "NV", 0x3);
        plain.setInformation("Maker", "Plain", 0x3);
        // One methane camera per manager: a second one makes nothing.
        QSignalSpy zuVU(manager, &VntCameraManager::zuVUCameraChanged);
        QVERIFY(_heartbeat(c, methane));
        QTRY_COMPARE(labelsOf(manager), QStringList{ "Methane" });
        QCOMPARE(zuVU.count(), 1);
        QVERIFY(_heartbeat(c, methane2));
        // Waits until the answer has been taken in. Only then does the unchanged signal count show
        // that no second methane camera was made.
        QTRY_VERIFY(manager->cameraInfoRequest(104) && manager->cameraInfoRequest(104)->infoReceived);
        QCOMPARE(zuVU.count(), 1);
        for (SimulatedCamera* camera : { &inyyo, &nextVision }) {
            QVERIFY(_heartbeat(c, *camera));
        }
        QTRY_COMPARE(labelsOf(manager), (QStringList{ "Methane", "NV" }));
        // Sent only after "NV" is listed, so that the plain camera is certain to be the third
        // entry; later checks use these indices.
        QVERIFY(_heartbeat(c, plain));
        QTRY_COMPARE(labelsOf(manager), (QStringList{ "Methane", "NV", "Plain" }));
        for (int id : { 102, 103, 105 }) {
            QTRY_VERIFY(manager->cameraInfoRequest(id) && manager->cameraInfoRequest(id)->infoReceived);
        }
        QCOMPARE(manager->cameras()->count(), 3);
        auto* zu = qobject_cast<ZuVUCameraControl*>(manager->cameras()->get(0));
        QVERIFY(zu);
        QCOMPARE(manager->zuVUCamera(), zu);
        // Component 103 was heard first and keeps the place; 104 did not replace it.
        QCOMPARE(zu->compID(), 103);
        QCOMPARE(zu->parent(), manager);
        QCOMPARE(zu->vendor(), QStringLiteral("ZuVU"));
        // The NextVision camera is an object of its own class, never the current MAVLink camera.
        auto* nv = qobject_cast<NextVisionCameraControl*>(manager->cameras()->get(1));
        QVERIFY(nv);
        QCOMPARE(nv->compID(), 105);
        QCOMPARE(nv->parent(), manager);
        // A current index does not imply a current instance: entry 0 is the methane camera, and
        // the instance is null for it.
        QCOMPARE(manager->currentCamera(), 0);
        QVERIFY(!manager->currentCameraInstance());

        setSetting(settings()->videoSettings()->ZingToPodTcpEnabled(), true);
        QCOMPARE(labelsOf(manager), (QStringList{ "Methane", "NV", "Plain", "INYYO" }));
        auto* pod = cameraAt(manager, 3);
        QCOMPARE(pod->compID(), 101);
        SimulatedCamera podComponent(c.sim.get(), 101);
        // Sent by a simulated component with the pod's id, which shows that messages are routed by
        // component also for a pod that was made from a setting.
        podComponent.send(260, QByteArray(13, '\0'));
        QTRY_COMPARE(pod->calls, QStringList{ "settings" });
        QVERIFY(cameraAt(manager, 2)->calls.isEmpty());

        // Silent for more than 5000 ms: one record per scan, in key order; the
        // NextVision camera goes with its record, the methane camera stays.
        clock.advance(5001);
        manager->_cameraTimeout();   // 102: an INYYO record without a camera
        manager->_cameraTimeout();   // 103: the methane camera's
        manager->_cameraTimeout();   // 104: the second methane camera's, without a camera
        // Three records have gone but the list still has its four entries, the methane camera
        // among them.
        QCOMPARE(manager->cameras()->count(), 4);
        QVERIFY(!manager->cameraInfoRequest(103));
        QPointer<NextVisionCameraControl> gone(nv);
        manager->_cameraTimeout();   // 105
        QCOMPARE(labelsOf(manager), (QStringList{ "Methane", "Plain", "INYYO" }));
        QVERIFY(!manager->cameraInfoRequest(105));
        QVERIFY(VntTestApp::waitForConsoleLine(QStringLiteral("stopped transmitting. Removing from list."), 1000));
        // The camera leaves the list at once, but the object may be deleted later from the event
        // loop, so its end is waited for.
        QTRY_VERIFY(!gone);
        QCOMPARE(manager->zuVUCamera(), zu);
    }

    // The Skydroid pods come with the fly-view setting; the 3-axis pod is
    // greeted over TCP without the window waiting for it.
    void skydroidPods()
    {
        QTcpServer pod;
        // The pod has to listen before the setting is switched on, because the connection is
        // started when the pod is made. A taken port skips the test instead of failing it.
        if (!pod.listen(QHostAddress(QStringLiteral("127.0.0.77")), VntCameraControl::skydroidPort)) {
            VNT_SKIP_WITHOUT_PEER("port 5000 on 127.0.0.77 is taken");
        }
        Connected c;
        QVERIFY(_connect(c));
        VntCameraManager* manager = c.vehicle->cameraManager();
        // The address comes before the switch, since turning the switch on creates the pods with
        // the address set at that moment.
        setSetting(settings()->appSettings()->skydroidPodIpAddr(), QStringLiteral("127.0.0.77"));
        setSetting(settings()->flyViewSettings()->showSkydroidCameraControl(), true);
        QCOMPARE(labelsOf(manager), (QStringList{ "SkydroidCameral-2Axis", "SkydroidCameral-3Axis" }));
        auto* skydroid = cameraAt(manager, 1);
        // Made without waiting for the pod: the connection is still under
        // way, with 3000 ms to stand.
        auto* connectTimer = skydroid->findChild<QTimer*>(QStringLiteral("skydroidConnectTimer"));
        QVERIFY(connectTimer);
        QVERIFY(connectTimer->isActive());
        QVERIFY(connectTimer->isSingleShot());
        QCOMPARE(connectTimer->interval(), 3000);
        // The event loop has not run since the pod was made, so a connected socket here would mean
        // that creation blocked on the connection.
        QVERIFY(skydroid->findChild<QTcpSocket*>()->state() != QAbstractSocket::ConnectedState);
        QVERIFY(!cameraAt(manager, 0)->findChild<QTcpSocket*>());   // the 2-axis pod has no link
        QCOMPARE(skydroid->compID(), 107);
        QCOMPARE(skydroid->flags(), uint32_t(0x01FE8003));
        QCOMPARE(skydroid->vendor(), QStringLiteral("SkyDroid"));

        QTRY_VERIFY(pod.hasPendingConnections());
        QTcpSocket* socket = pod.nextPendingConnection();
        // TCP may deliver the greeting in pieces, so all 14 bytes are awaited before they are read
        // and compared.
        QTRY_COMPARE(socket->bytesAvailable(), qint64(14));
        QCOMPARE(socket->readAll(), QByteArray("#CFIJ8xJEN7284"));

        // Off again: the pods stay.
        setSetting(settings()->flyViewSettings()->showSkydroidCameraControl(), false);
        QCOMPARE(manager->cameras()->count(), 2);
    }

    // With no server at the pod's address both pods are still listed. The failure shows only on
    // the console, and the long wait leaves ample room for the 3000 ms connect timer.
    void skydroidPodAbsent()
    {
        Connected c;
        QVERIFY(_connect(c));
        setSetting(settings()->appSettings()->skydroidPodIpAddr(), QStringLiteral("127.0.0.78"));
        setSetting(settings()->flyViewSettings()->showSkydroidCameraControl(), true);
        QCOMPARE(c.vehicle->cameraManager()->cameras()->count(), 2);
        QVERIFY(VntTestApp::waitForConsoleLine(QStringLiteral("Connect to C10 fail"), 30000));
    }
};

VNT_TEST_APP_MAIN(CameraManagerTest)

#include "CameraManagerTest.moc"
