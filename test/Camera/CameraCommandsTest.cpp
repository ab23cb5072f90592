#include "VehicleTestFixture.h"

#include "QmlObjectListModel.h"
#include "SimulatedCamera.h"
#include "VehicleCommandQueue.h"
#include "VideoManager.h"
#include "VntCameraControl.h"
#include "VntCameraManager.h"
#include "VntRecordingSpeech.h"
#include "VntTestApp.h"
#include "VntVideoStreamInfo.h"

#include "mavlink_msg_video_stream_information.h"
#include "mavlink_msg_video_stream_status.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

namespace {

constexpr uint8_t kSystemId  = 12;
constexpr uint8_t kCameraId  = 100;
// Video, photos, modes, zoom, focus; no video streams.
constexpr uint32_t kCommandCameraFlags = 0x000000C7;

mavlink_video_stream_information_t streamInfo(uint8_t id, uint8_t count, const char* name, uint16_t w, uint16_t h,
                                              uint16_t flags, uint16_t hfov)
{
    mavlink_video_stream_information_t info{};
    info.stream_id    = id;
    info.count        = count;
    info.resolution_h = w;
    info.resolution_v = h;
    info.flags        = flags;
    info.hfov         = hfov;
    info.framerate    = 30;
    std::strncpy(info.name, name, sizeof(info.name));
    std::strncpy(info.uri, "rtsp://127.0.0.1:8554/cam", sizeof(info.uri));
    return info;
}

mavlink_video_stream_status_t streamStatus(uint8_t id, uint16_t w, uint16_t h, uint16_t hfov)
{
    mavlink_video_stream_status_t status{};
    status.stream_id    = id;
    status.resolution_h = w;
    status.resolution_v = h;
    status.hfov         = hfov;
    status.framerate    = 30;
    return status;
}

struct CommandRow {
    const char*                            name;
    std::function<void(VntCameraControl*)> op;
    int                                    command;
    QList<float>                           params;
    bool                                   queued;
};

// Each operation with the command and parameters it sends and whether it is queued.
const QList<CommandRow>& commandRows()
{
    static const QList<CommandRow> rows = {
        { "gimbal center", [](VntCameraControl* c) { c->setGimbalCenter(); }, 1004, {}, false },
        { "gimbal down", [](VntCameraControl* c) { c->setGimbalDown(); }, 1006, {}, false },
        { "gimbal motion", [](VntCameraControl* c) { c->setGimbalMotion(2.5f, -3.0f); }, 1000, { 0, 0, 2.5f, -3.0f }, false },
        { "laser", [](VntCameraControl* c) { c->setLaserMotion(1); }, 1002, { 1 }, false },
        { "thermal", [](VntCameraControl* c) { c->setThremalMotion(2); }, 1003, { 2 }, false },
        { "target detection on", [](VntCameraControl* c) { c->setTargetDetectionCmd(1); }, 1007, {}, false },
        { "target detection off", [](VntCameraControl* c) { c->setTargetDetectionCmd(0); }, 1008, {}, false },
        { "osd on", [](VntCameraControl* c) { c->setOsdCmd(1); }, 1009, {}, true },
        { "osd off", [](VntCameraControl* c) { c->setOsdCmd(0); }, 1010, {}, true },
        { "track start", [](VntCameraControl* c) { c->setAutoTrackCmd(1); }, 2004, { -1, -1 }, false },
        { "track stop", [](VntCameraControl* c) { c->setAutoTrackCmd(0); }, 2010, { -1, -1 }, false },
        { "track point", [](VntCameraControl* c) { c->setAutoTrackCmd(10, 20); }, 2004, { 10, 20 }, false },
        { "photo single", [](VntCameraControl* c) { c->takePhoto(); }, 2000, { 0, 0, 1 }, false },
        { "photo time-lapse", [](VntCameraControl* c) {
              c->setPhotoModeValue(VntCameraControl::PHOTO_CAPTURE_TIMELAPSE);
              c->setPhotoLapse(2.5);
              c->setPhotoLapseCount(0);
              c->takePhoto();
              c->setPhotoModeValue(VntCameraControl::PHOTO_CAPTURE_SINGLE);
          }, 2000, { 0, 2.5f, 0 }, false },
        { "start video", [](VntCameraControl* c) { c->startVideo(); }, 2500, {}, false },
        { "stop video", [](VntCameraControl* c) { c->stopVideo(); }, 2501, {}, false },
        { "video mode", [](VntCameraControl* c) { c->setVideoMode(VntCameraControl::CAM_MODE_VIDEO); }, 530, { 0, 1 }, false },
        { "thermal view", [](VntCameraControl* c) { c->setVideoMode(); }, 530, { 0, 4 }, false },
        { "photo mode", [](VntCameraControl* c) { c->setPhotoMode(); }, 530, {}, true },
        { "zoom range", [](VntCameraControl* c) { c->setZoomLevel(150); }, 531, { 2, 100 }, false },
        { "zoom step", [](VntCameraControl* c) { c->stepZoom(-1); }, 531, { 0, -1 }, false },
        { "zoom start", [](VntCameraControl* c) { c->startZoom(-1); }, 531, { 1, -1 }, false },
        { "zoom stop", [](VntCameraControl* c) { c->stopZoom(); }, 531, { 1, 0 }, false },
        { "focus in", [](VntCameraControl* c) { c->setIncreaseFocus(); }, 532, { 0, 1 }, false },
        { "focus out", [](VntCameraControl* c) { c->setDecreaseFocus(); }, 532, { 0, -1 }, false },
        { "focus stop", [](VntCameraControl* c) { c->setStopFocus(); }, 532, {}, false },
        { "focus level", [](VntCameraControl* c) { c->setFocusLevel(42); }, 532, { 2, 42 }, false },
        { "format", [](VntCameraControl* c) { c->formatCard(2); }, 526, { 2, 1 }, true },
        { "reset", [](VntCameraControl* c) { c->resetSettings(); }, 529, { 1 }, true },
        // Last: unanswered, it stays pending, as the direct 532 rows must not find it.
        { "auto focus", [](VntCameraControl* c) { c->setAutoFocus(); }, 532, { 4 }, true },
    };
    return rows;
}

// A camera object of the test's own, on the connected vehicle, whose state a row sets.
class StateCamera : public VntCameraControl
{
public:
    using VntCameraControl::VntCameraControl;
    using VntCameraControl::_setPhotoStatus;
    using VntCameraControl::_setCameraMode;
    using VntCameraControl::_requestStorageInfo;
};

struct StateRow {
    const char*                      name;
    uint32_t                         flags;
    VntCameraControl::PhotoStatus    photoStatus;
    VntCameraControl::CameraMode     cameraMode;
    bool                             resetting;
    std::function<void(StateCamera*)> op;
    int                              command;   // 0: nothing is sent
    QList<float>                     params;
    bool                             queued;
};

// Operations whose sending depends on the camera's state.
const QList<StateRow>& stateRows()
{
    using C = VntCameraControl;
    static const auto stopPhoto = [](StateCamera* c) { c->stopTakePhoto(); };
    static const QList<StateRow> rows = {
        { "focus in, bit 0 clear, focus bit set", 0x82, C::PHOTO_CAPTURE_IDLE, C::CAM_MODE_PHOTO, false,
          [](StateCamera* c) { c->setIncreaseFocus(); }, 0, {}, false },
        { "focus out, bit 0 clear", 0x82, C::PHOTO_CAPTURE_IDLE, C::CAM_MODE_PHOTO, false,
          [](StateCamera* c) { c->setDecreaseFocus(); }, 0, {}, false },
        { "focus stop, bit 0 clear", 0x82, C::PHOTO_CAPTURE_IDLE, C::CAM_MODE_PHOTO, false,
          [](StateCamera* c) { c->setStopFocus(); }, 0, {}, false },
        { "auto focus, bit 0 clear", 0x82, C::PHOTO_CAPTURE_IDLE, C::CAM_MODE_PHOTO, false,
          [](StateCamera* c) { c->setAutoFocus(); }, 0, {}, false },
        { "stop photo, interval idle", 0x3, C::PHOTO_CAPTURE_INTERVAL_IDLE, C::CAM_MODE_PHOTO, false, stopPhoto,
          2001, {}, false },
        { "stop photo, interval in progress", 0x3, C::PHOTO_CAPTURE_INTERVAL_IN_PROGRESS, C::CAM_MODE_PHOTO, false,
          stopPhoto, 2001, {}, false },
        { "stop photo, single in progress", 0x3, C::PHOTO_CAPTURE_IN_PROGRESS, C::CAM_MODE_PHOTO, false, stopPhoto,
          0, {}, false },
        { "stop photo, no photo capability", 0x1, C::PHOTO_CAPTURE_INTERVAL_IDLE, C::CAM_MODE_PHOTO, false, stopPhoto,
          0, {}, false },
        { "stop photo, resetting", 0x3, C::PHOTO_CAPTURE_INTERVAL_IDLE, C::CAM_MODE_PHOTO, true, stopPhoto,
          0, {}, false },
        { "toggle mode, photo", 0x7, C::PHOTO_CAPTURE_IDLE, C::CAM_MODE_PHOTO, false,
          [](StateCamera* c) { c->toggleMode(); }, 530, { 0, 4 }, false },
        { "toggle mode, survey", 0x7, C::PHOTO_CAPTURE_IDLE, C::CAM_MODE_SURVEY, false,
          [](StateCamera* c) { c->toggleMode(); }, 530, { 0, 4 }, false },
        { "toggle mode, video", 0x7, C::PHOTO_CAPTURE_IDLE, C::CAM_MODE_VIDEO, false,
          [](StateCamera* c) { c->toggleMode(); }, 530, {}, true },
        { "toggle mode, thermal", 0x7, C::PHOTO_CAPTURE_IDLE, C::CAM_MODE_THREAMAL, false,
          [](StateCamera* c) { c->toggleMode(); }, 0, {}, false },
        { "toggle mode, resetting", 0x7, C::PHOTO_CAPTURE_IDLE, C::CAM_MODE_PHOTO, true,
          [](StateCamera* c) { c->toggleMode(); }, 0, {}, false },
        { "storage request", 0x3, C::PHOTO_CAPTURE_IDLE, C::CAM_MODE_PHOTO, false,
          [](StateCamera* c) { c->_requestStorageInfo(); }, 525, { 0, 1 }, true },
    };
    return rows;
}

} // namespace

// Camera commands, their results and the video streams, between a real
// vehicle's camera object and a simulated camera component over loopback UDP.
class CameraCommandsTest : public QObject
{
    Q_OBJECT

private:
    struct Connected {
        StationFixture                    station;
        SharedLinkInterfacePtr            link;
        std::unique_ptr<SimulatedVehicle> sim;
        QPointer<Vehicle>                 vehicle;
        SimulatedCamera*                  camera = nullptr;
        QPointer<VntCameraControl>        control;
    };

    std::unique_ptr<Connected> _table;
    std::unique_ptr<Connected> _states;

    // A vehicle with one camera component of flags, discovered and ready.
    static bool _connect(Connected& c, uint32_t flags, const std::function<void(SimulatedCamera&)>& script = {})
    {
        c.link = c.station.connectUdpLink();
        c.sim  = c.link ? StationFixture::simulatedVehicle(c.link, kSystemId) : nullptr;
        if (!c.sim) {
            return false;
        }
        c.sim->answerConnectRequests(0x2000);
        c.vehicle = c.station.hear(c.sim.get());
        if (!c.vehicle || !c.vehicle->cameraManager() || !StationFixture::settleInitialConnect(c.vehicle, c.sim.get())) {
            return false;
        }
        c.camera = new SimulatedCamera(c.sim.get(), kCameraId);
        c.camera->setInformation(QStringLiteral("Maker"), QStringLiteral("Cmd Cam"), flags);
        if (script) {
            script(*c.camera);
        }
        c.camera->startHeartbeats(1000);
        VntCameraManager* manager = c.vehicle->cameraManager();
        if (!QTest::qWaitFor([manager]() { return manager->cameras()->count() == 1; }, 30000)) {
            return false;
        }
        c.control = manager->currentCameraInstance();
        return c.control;
    }

    // The commands of one id the camera heard, after waiting for count of them.
    static QList<SimulatedCamera::Command> _waitFor(SimulatedCamera* camera, int command, int count = 1)
    {
        QTest::qWaitFor([&]() { return camera->commands(command).size() >= count; }, kVntWaitMs);
        return camera->commands(command);
    }

private slots:
    void initTestCase()
    {
        VntTestApp::captureConsole();
        QLoggingCategory::setFilterRules(QStringLiteral("CameraControlLog.debug=true"));
    }

    void cleanupTestCase()
    {
        _table.reset();
        _states.reset();
        VntTestApp::releaseConsole();
    }

    void commandTable_data()
    {
        QTest::addColumn<int>("row");
        for (int i = 0; i < commandRows().size(); i++) {
            QTest::newRow(commandRows().at(i).name) << i;
        }
    }

    // Each operation: the command, its parameters and whether it waits for an acknowledgement.
    void commandTable()
    {
        QFETCH(int, row);
        const CommandRow& r = commandRows().at(row);
        // One camera serves the whole table (the reset comes last: it blocks other operations).
        if (!_table) {
            _table = std::make_unique<Connected>();
            QVERIFY(_connect(*_table, kCommandCameraFlags));
        }
        Connected& c = *_table;
        // Silent: a queued command stays pending in the vehicle's queue, a direct one never is.
        c.camera->setCommandAnswer(r.command, SimulatedCamera::Answer::Silent);
        c.camera->clearCommands();
        r.op(c.control);
        const auto heard = _waitFor(c.camera, r.command);
        QCOMPARE(heard.size(), 1);
        for (int i = 0; i < 7; i++) {
            QCOMPARE(heard.first().params[i], i < r.params.size() ? r.params.at(i) : 0.0f);
        }
        QCOMPARE(c.vehicle->commandQueue()->isPending(kCameraId, r.command), r.queued);
    }

    void operationStates_data()
    {
        QTest::addColumn<int>("row");
        for (int i = 0; i < stateRows().size(); i++) {
            QTest::newRow(stateRows().at(i).name) << i;
        }
    }

    // State × operation: the command sent, direct or queued, or nothing.
    void operationStates()
    {
        QFETCH(int, row);
        const StateRow& r = stateRows().at(row);
        _table.reset();
        if (!_states) {
            _states = std::make_unique<Connected>();
            QVERIFY(_connect(*_states, kCommandCameraFlags));
            // The ready camera's own storage and capture requests, answered, out of the way.
            Connected& c = *_states;
            QTRY_VERIFY_WITH_TIMEOUT(!c.camera->commands(525).isEmpty() && !c.camera->commands(527).isEmpty()
                                         && !c.vehicle->commandQueue()->isPending(kCameraId, 525)
                                         && !c.vehicle->commandQueue()->isPending(kCameraId, 527), 30000);
        }
        Connected& c = *_states;
        // Each queued command occurs once in the table: silent, it stays pending.
        c.camera->setCommandAnswer(r.command, SimulatedCamera::Answer::Silent);
        // A pod-less camera (no information record): nothing scheduled of its own.
        mavlink_camera_information_t info{};
        info.flags = r.flags;
        std::strncpy(reinterpret_cast<char*>(info.model_name), "State Cam", sizeof(info.model_name));
        auto camera = std::make_unique<StateCamera>(&info, c.vehicle.data(), kCameraId);
        camera->_setPhotoStatus(r.photoStatus);
        camera->_setCameraMode(r.cameraMode);
        if (r.resetting) {
            // Unanswered, the reset stays in progress (a second one is refused by
            // the vehicle's queue as a duplicate, which leaves it in progress too).
            c.camera->setCommandAnswer(529, SimulatedCamera::Answer::Silent);
            camera->resetSettings();
        }
        c.camera->clearCommands();
        r.op(camera.get());
        // A marker after the row's command: a direct one is on the wire before it.
        c.vehicle->sendCommandDirect(kCameraId, 1006, false, 0, 0, 0, 0, 0, 0, 0);
        _waitFor(c.camera, 1006);
        const int watched[] = { 525, 530, 532, 2001 };
        for (int command : watched) {
            if (command != r.command) {
                QVERIFY2(c.camera->commands(command).isEmpty(), qPrintable(QString::number(command)));
            }
        }
        if (r.command == 0) {
            return;
        }
        const auto heard = _waitFor(c.camera, r.command);
        QVERIFY(!heard.isEmpty());
        for (int i = 0; i < 7; i++) {
            QCOMPARE(heard.first().params[i], i < r.params.size() ? r.params.at(i) : 0.0f);
        }
        QCOMPARE(c.vehicle->commandQueue()->isPending(kCameraId, r.command), r.queued);
        if (r.command == 2001) {
            QCOMPARE(camera->photoStatus(), VntCameraControl::PHOTO_CAPTURE_IDLE);
        }
    }

    void commandConditions()
    {
        _table.reset();
        _states.reset();
        Connected c;
        QVERIFY(_connect(c, 0x00000003));   // video and photos only: no modes, zoom or focus
        c.camera->clearCommands();
        c.control->setZoomLevel(50);
        c.control->stepZoom(1);
        c.control->setPhotoMode();
        // Reset twice before its acknowledgement: one command.
        c.camera->setCommandAnswer(529, SimulatedCamera::Answer::Silent);
        c.control->resetSettings();
        c.control->resetSettings();
        QVERIFY(!c.control->toggleVideo());   // nothing while resetting
        c.control->setGimbalDown();           // a marker after the rest
        _waitFor(c.camera, 1006);
        QVERIFY(c.camera->commands(531).isEmpty());
        QVERIFY(c.camera->commands(530).isEmpty());
        QCOMPARE(c.camera->commands(529).size(), 1);

        // The thermal view toggles back, showing the mode at once.
        c.control->setVideoMode();
        QCOMPARE(c.control->cameraMode(), VntCameraControl::CAM_MODE_THREAMAL);
        c.control->setVideoMode();
        QCOMPARE(c.control->cameraMode(), VntCameraControl::CAM_MODE_VISIBLE);
        const auto modes = _waitFor(c.camera, 530, 2);
        QCOMPARE(modes.at(0).params[1], 4.0f);
        QCOMPARE(modes.at(1).params[1], 3.0f);
        c.camera->stopHeartbeats();
    }

    // Results of queued commands: retries, texts and state.
    void commandResults()
    {
        // The capture status the camera asks for when ready is refused each
        // time: two more requests, 500 ms apart, then none.
        Connected c;
        QVERIFY(_connect(c, kCommandCameraFlags, [](SimulatedCamera& camera) {
            camera.setCommandAnswer(527, SimulatedCamera::Answer::Refuse);
        }));
        Vehicle* vehicle = c.vehicle;
        VntRecordingSpeech::texts().clear();
        QVERIFY(VntTestApp::waitForConsoleLine(QStringLiteral("Giving up requesting capture status"), 30000));
        QTest::qWait(1500);
        const auto requests = c.camera->commands(527);
        QCOMPARE(requests.size(), 3);
        for (const auto& command : requests) {
            QCOMPARE(command.params[0], 1.0f);
        }
        // Retries wait 500 ms (a timer may fire up to 5 % early).
        QVERIFY(requests.at(1).receivedMs - requests.at(0).receivedMs >= 475);
        QVERIFY(requests.at(2).receivedMs - requests.at(1).receivedMs >= 475);

        // Results for another component or vehicle are not this camera's.
        emit vehicle->mavCommandResult(vehicle->id(), kCameraId + 1, 1009, 0, 0);
        emit vehicle->mavCommandResult(vehicle->id() + 1, kCameraId, 1009, 0, 0);
        QVERIFY(!c.control->osdEnable());

        c.control->setVideoMode(VntCameraControl::CAM_MODE_VIDEO);
        emit vehicle->mavCommandResult(vehicle->id(), kCameraId, 530, 0, 0);
        QCOMPARE(c.control->cameraMode(), VntCameraControl::CAM_MODE_VIDEO);
        emit vehicle->mavCommandResult(vehicle->id(), kCameraId, 1009, 0, 0);
        QVERIFY(c.control->osdEnable());
        emit vehicle->mavCommandResult(vehicle->id(), kCameraId, 1010, 0, 0);
        QVERIFY(!c.control->osdEnable());
        emit vehicle->mavCommandResult(vehicle->id(), kCameraId, 1009, 4, 0);
        emit vehicle->mavCommandResult(vehicle->id(), kCameraId, 530, 1, 0);
        emit vehicle->mavCommandResult(vehicle->id(), kCameraId, 2500, 4, 1);
        emit vehicle->mavCommandResult(vehicle->id(), kCameraId, 530, 5, 0);   // in progress: silent
        QTRY_COMPARE(VntRecordingSpeech::texts(),
                     (QStringList{ "command send success", "o s d open success", "o s d close success",
                                   "osd enable denied", "command send denied", "toggle video record" }));

        // Auto focus is confirmed once, by the acceptance of its queued 532.
        VntRecordingSpeech::texts().clear();
        c.camera->setCommandAnswer(532, SimulatedCamera::Answer::Silent);
        emit vehicle->mavCommandResult(vehicle->id(), kCameraId, 532, 0, 0);   // nothing asked yet
        c.control->setAutoFocus();
        QCOMPARE(_waitFor(c.camera, 532).first().params[0], 4.0f);
        emit vehicle->mavCommandResult(vehicle->id(), kCameraId, 532, 0, 0);
        emit vehicle->mavCommandResult(vehicle->id(), kCameraId, 532, 0, 0);
        QTRY_COMPARE(VntRecordingSpeech::texts(), QStringList{ "auto focus success" });

        // The reset's acceptance ends it.
        c.control->resetSettings();
        QVERIFY(!c.control->toggleVideo());
        emit vehicle->mavCommandResult(vehicle->id(), kCameraId, 529, 0, 0);
        c.camera->clearCommands();
        QVERIFY(c.control->toggleVideo());
        c.camera->stopHeartbeats();
    }

    // A camera with two streams: a visible one and a thermal one.
    void videoStreams()
    {
        Connected c;
        const auto main = streamInfo(1, 3, "Main", 1920, 1080, 0, 80);
        const auto thermal = streamInfo(2, 3, "IR", 640, 512, VntVideoStreamInfo::flagThermal, 50);
        const auto wide = streamInfo(3, 3, "Wide", 1280, 720, 0, 100);
        QVERIFY(_connect(c, kCommandCameraFlags | 0x100, [&](SimulatedCamera& camera) {
            camera.addCommandMessage(2504, 269, SimulatedVehicle::payloadOf(main));
            camera.addCommandMessage(2504, 269, SimulatedVehicle::payloadOf(thermal));
            camera.addCommandMessage(2504, 269, SimulatedVehicle::payloadOf(wide));
        }));
        VntCameraManager* manager = c.vehicle->cameraManager();
        QSignalSpy managerStream(manager, &VntCameraManager::streamChanged);
        QTRY_VERIFY(c.control->autoStream());
        // The first stream's information already makes the camera streaming; the
        // other two may still be on their way.
        QTRY_COMPARE(c.control->streamLabels(), (QStringList{ "Main", "Wide" }));
        QTRY_VERIFY(c.control->thermalStreamInstance());
        QCOMPARE(c.control->currentStreamInstance()->streamID(), 1);
        QCOMPARE(c.control->thermalStreamInstance()->streamID(), 2);
        QTRY_VERIFY(managerStream.count() >= 1);
        const auto requests = c.camera->commands(2504);
        QCOMPARE(requests.first().params[0], 0.0f);

        VideoManager* video = vntApp()->toolbox()->videoManager();
        if (vntApp()->toolbox()->multiVehicleManager()->activeVehicle() == c.vehicle) {
            QCOMPARE(video->thermalHfov(), 1.25);
            QCOMPARE(video->thermalAspectRatio(), 1.25);
            QCOMPARE(video->hfov(), 80.0);
            QVERIFY(qAbs(video->aspectRatio() - 1920.0 / 1080.0) < 1e-9);
            QVERIFY(video->hasThermal());
        }

        // A known id with another size changes nothing; a status does.
        VntVideoStreamInfo* stream = c.control->currentStreamInstance();
        QSignalSpy info(stream, &VntVideoStreamInfo::infoChanged);
        c.camera->send(269, SimulatedVehicle::payloadOf(streamInfo(1, 3, "Main", 640, 480, 0, 80)));
        c.camera->send(270, SimulatedVehicle::payloadOf(streamStatus(1, 640, 0, 80)));
        QTRY_COMPARE(info.count(), 1);
        QCOMPARE(stream->aspectRatio(), 1.0);   // 640 by 0

        // Selecting the second label: stop stream 1, start stream 3, ask its status.
        c.camera->clearCommands();
        QSignalSpy current(c.control.data(), &VntCameraControl::currentStreamChanged);
        c.control->setCurrentStream(1);
        QCOMPARE(current.count(), 1);
        QCOMPARE(c.control->currentStreamInstance()->name(), QStringLiteral("Wide"));
        QCOMPARE(_waitFor(c.camera, 2503).first().params[0], 1.0f);
        QCOMPARE(_waitFor(c.camera, 2502).first().params[0], 3.0f);
        QCOMPARE(_waitFor(c.camera, 2505).first().params[0], 3.0f);
        // The status the request asks for: without it the station asks again
        // every second, a request that must not pass for a new one below.
        {
            VntVideoStreamInfo* wide = c.control->currentStreamInstance();
            QSignalSpy wideInfo(wide, &VntVideoStreamInfo::infoChanged);
            c.camera->send(270, SimulatedVehicle::payloadOf(streamStatus(3, 1280, 960, 100)));
            QTRY_VERIFY(wideInfo.count() >= 1);
        }

        // The index past the labels, or the current one, does nothing.
        // The selection's three commands are acknowledged first: the queue
        // holds one command of an id at a time, and a late answer on a busy
        // machine makes it send a command again, a copy that must not pass
        // for a new request below.
        VehicleCommandQueue* queue = c.vehicle->commandQueue();
        QTRY_VERIFY(!queue->isPending(kCameraId, 2503) && !queue->isPending(kCameraId, 2502)
                    && !queue->isPending(kCameraId, 2505));
        // A copy sent just before its answer arrived may still be on its way
        // to the camera: wait until nothing more of the three arrives.
        {
            int heard = -1;
            QElapsedTimer quiet;
            quiet.start();
            while (quiet.elapsed() < kVntWaitMs) {
                const int now = c.camera->commands(2502).size() + c.camera->commands(2503).size()
                              + c.camera->commands(2505).size();
                if (now == heard) {
                    break;
                }
                heard = now;
                QTest::qWait(500);
            }
        }
        c.camera->clearCommands();
        c.control->setCurrentStream(2);
        c.control->setCurrentStream(1);
        QCOMPARE(current.count(), 1);
        // A start or a status request sent now would still wait for its answer.
        QVERIFY(!queue->isPending(kCameraId, 2502));
        QVERIFY(!queue->isPending(kCameraId, 2505));
        c.control->stopStream();
        const auto stops = _waitFor(c.camera, 2503);
        QCOMPARE(stops.size(), 1);
        QCOMPARE(stops.first().params[0], 3.0f);
        QVERIFY(c.camera->commands(2502).isEmpty());
        c.camera->stopHeartbeats();
    }

    // Streams that never come: four requests, then the warning.
    void videoStreamsGiveUp()
    {
        Connected c;
        QVERIFY(_connect(c, kCommandCameraFlags | 0x100));
        QVERIFY(VntTestApp::waitForConsoleLine(QStringLiteral("Giving up requesting video stream info"), 30000));
        const auto requests = c.camera->commands(2504);
        QCOMPARE(requests.size(), 4);
        QCOMPARE(requests.at(0).params[0], 0.0f);
        QCOMPARE(requests.at(1).params[0], 1.0f);
        QVERIFY(!c.control->autoStream());
        c.camera->stopHeartbeats();
    }

    void noStreamCapability()
    {
        Connected c;
        QVERIFY(_connect(c, kCommandCameraFlags));
        QTest::qWait(1500);   // discovery would start 250 ms after the camera is ready
        QVERIFY(c.camera->commands(2504).isEmpty());
        c.camera->stopHeartbeats();
    }
};

int main(int argc, char** argv)
{
    VntRecordingSpeech::install();
    CameraCommandsTest test;
    return VntTestApp::exec(&test, argc, argv);
}

#include "CameraCommandsTest.moc"
