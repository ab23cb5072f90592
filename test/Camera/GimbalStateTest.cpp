/*
 * Exercises a camera object's handling of gimbal state, from stored angles to a ground footprint
 * and an averaged target, and the commands it receives from radio channels and joystick signals.
 * Gimbal state arrives by direct handler call or over a simulated link, and the footprint
 * calculation then combines it with the vehicle's position, heading and height. The radio and
 * joystick tests use a recording camera whose overrides log calls as text, compared after an
 * input. Steps within a test build on each other, because stop counters, remembered switch values
 * and target samples carry over, so reordering them changes the expected results.
 */
#include "VehicleTestFixture.h"

#include "FirmwarePlugin.h"
#include "FirmwarePluginFactory.h"
#include "Joystick.h"
#include "JoystickManager.h"
#include "QmlObjectListModel.h"
#include "SimulatedCamera.h"
#include "VntCameraControl.h"
#include "VntCameraManager.h"
#include "VntTestApp.h"

#include "mavlink_msg_follow_target.h"
#include "mavlink_msg_global_position_int.h"
#include "mavlink_msg_morvik_gimbal_camera_state.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// Vehicles of this autopilot type report the flight mode "Track" for custom mode 5.
constexpr uint8_t trackAutopilot   = 19;
constexpr uint32_t trackCustomMode = 5;

// The base mode argument is ignored, and custom modes other than 5 give "Hold". A vehicle
// therefore leaves "Hold" only when its custom mode becomes 5, which footprintAndTarget uses to
// compare the same calculation outside and inside "Track".
class TrackModePlugin : public FirmwarePlugin
{
public:
    QString flightMode(uint8_t, uint32_t customMode) const override
    {
        return customMode == trackCustomMode ? QStringLiteral("Track") : QStringLiteral("Hold");
    }
};

class TrackModePluginFactory : public FirmwarePluginFactory
{
public:
    FirmwarePlugin* pluginForAutopilot(int autopilotType, int) override
    {
        // The returned pointer refers to a member of the factory, so one plugin object serves all
        // vehicles of this type and the factory keeps ownership. Other autopilot types get null.
        return autopilotType == trackAutopilot ? &_plugin : nullptr;
    }
    QList<int> supportedFirmwareClasses() const override { return { trackAutopilot }; }

private:
    TrackModePlugin _plugin;
};

// Nothing below names this object, yet it must stay: it is constructed before main runs, and its
// existence is what makes the plugin available by the time the tests connect their vehicles.
TrackModePluginFactory trackModePluginFactory;

// A camera that notes the gimbal operations the RC handling calls.
class GimbalRecordingCamera : public VntCameraControl
{
public:
    using VntCameraControl::VntCameraControl;

    QStringList calls;

    // The number formatting drops trailing zeros, so a pitch of 32.0 and a yaw of 0.0 are logged
    // as "motion 32 0". The expected strings in the tests depend on this form and on the pitch
    // coming first.
    void setGimbalMotion(float pitch, float yaw) override { calls << QStringLiteral("motion %1 %2").arg(pitch).arg(yaw); }
    void setGimbalCenter() override { calls << QStringLiteral("center"); }
    bool takePhoto() override { calls << QStringLiteral("photo"); return true; }
    bool startVideo() override { calls << QStringLiteral("startVideo"); return true; }
    bool stopVideo() override { calls << QStringLiteral("stopVideo"); return true; }
    void startZoom(int direction) override { calls << QStringLiteral("startZoom %1").arg(direction); }
    void stopZoom() override { calls << QStringLiteral("stopZoom"); }
    // Returns the log and empties it, so a comparison sees just the calls made since the previous
    // take(). The tests also call it without using the result, to discard stops left over from one
    // case before the next begins.
    QStringList take() { const QStringList c = calls; calls.clear(); return c; }
};

// A joystick whose signals the test emits itself.
class SignalJoystick : public Joystick
{
public:
    explicit SignalJoystick(const QString& name) : Joystick(name, 4, 4, 0, nullptr) {}

protected:
    // The device hooks report success and neutral input, so buttons and axes contribute nothing
    // and the signals seen by the manager are the ones a test emits.
    bool _open() override { return true; }
    void _close() override {}
    bool _update() override { return true; }
    bool _getButton(int) override { return false; }
    int  _getAxis(int) override { return 0; }
    bool _getHat(int, int) override { return false; }
};

mavlink_camera_information_t record(const char* model)
{
    mavlink_camera_information_t info{};
    // Copies the characters without their terminator; the zeroed structure supplies it. There is
    // no length check, so the name must be shorter than the model_name field.
    std::memcpy(info.model_name, model, strlen(model));
    return info;
}

// Fields not set here stay zero, including auto_tracking, the laser distance, the tracking box and
// the limits. Passing the result straight to handleGimbalState therefore also switches tracking
// off, and a test that needs tracking must set the flag itself.
mavlink_morvik_gimbal_camera_state_t viewState(float pitch, float yaw, float hfov, float vfov)
{
    mavlink_morvik_gimbal_camera_state_t state{};
    state.gimbal_pitch    = pitch;
    state.gimbal_yaw      = yaw;
    state.hfov            = hfov;
    state.vfov            = vfov;
    state.view_angle_mode = 1;
    return state;
}

QStringList repeated(int count, const QString& text)
{
    // A count of zero or less gives an empty list.
    QStringList list;
    for (int i = 0; i < count; i++) {
        list << text;
    }
    return list;
}

// The tolerance itself still counts as near. A NaN on either side makes the comparison false, so
// an uncomputed coordinate fails the check instead of slipping through.
bool near(double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance; }

// An azimuth as 0..360.
double wrapped(double degrees) { return std::fmod(degrees + 720.0, 360.0); }

} // namespace

// Gimbal state from the vendor message, the camera footprint and target, the
// target followed in "Track", and the gimbal driven by the vehicle's radio.
class GimbalStateTest : public QObject
{
    Q_OBJECT

private:
    // The autopilot type is set in the callback handed to connect(), so that the vehicle is
    // created with the plugin that knows "Track". Each test uses its own system id.
    static bool _connect(ConnectedVehicle& c, uint8_t systemId)
    {
        return c.connect(systemId, [](SimulatedVehicle* sim) { sim->setAutopilot(trackAutopilot); });
    }

    // Puts the vehicle at a known place: 47 N 8 E, 600 m above sea level,
    // 100 m above home, heading given.
    static bool _place(ConnectedVehicle& c, double heading)
    {
        mavlink_global_position_int_t position{};
        // MAVLink sends latitude and longitude in units of 1e-7 degree and heights in millimetres,
        // so 470000000 is 47 degrees and 600000 is 600 m.
        position.lat          = 470000000;
        position.lon          = 80000000;
        position.alt          = 600000;
        position.relative_alt = 100000;
        if (!c.deliver(MAVLINK_MSG_ID_GLOBAL_POSITION_INT, payloadOf(position))) {
            return false;
        }
        // Home at 500 m agrees with the other two heights: 600 m above sea level less 100 m above
        // home. The facts are written after the message has been delivered, so the values given
        // here replace whatever the message left in them.
        c.vehicle->setHomePosition(QGeoCoordinate(47.0, 8.0, 500.0));
        c.vehicle->heading()->setRawValue(heading);
        c.vehicle->altitudeRelative()->setRawValue(100.0);
        c.vehicle->altitudeAMSL()->setRawValue(600.0);
        return c.vehicle->coordinate().isValid();
    }

    static void _resetMappings()
    {
        QSettings settings;
        // Removing a group name from QSettings removes the keys beneath it too. This runs before
        // and after each test function because a test can end with a mapping still set, as rcRows
        // does with zoom on -4, and a stored value must not reach the next one.
        settings.remove(QStringLiteral("VntCameraManager"));
    }

private slots:
    void initTestCase() { VntTestApp::captureConsole(); }
    void cleanupTestCase() { VntTestApp::releaseConsole(); }
    void init() { _resetMappings(); }
    void cleanup() { _resetMappings(); }

    // The vendor message's fields and their range rules, one row each.
    void gimbalStateRows()
    {
        // No vehicle is given: these rows call the handler directly and read the members back, so
        // no link or position is involved.
        VntCameraControl camera(nullptr, 0, QString(), QString(), -1);
        const float nan = std::numeric_limits<float>::quiet_NaN();

        mavlink_morvik_gimbal_camera_state_t state = viewState(30, 20, 50, 40);
        state.hfov_min = 5;  state.hfov_max = 60;
        state.vfov_min = 4;  state.vfov_max = 45;
        state.zoom_level = 3; state.zoom_level_min = 1; state.zoom_level_max = 30;
        state.laser_distance = 87.5f;
        // The box is ordered x minimum, x maximum, y minimum, y maximum, not as two corner points.
        // Four different values make a swapped index show up in the checks below.
        state.tracking_box[0] = 10; state.tracking_box[1] = 20; state.tracking_box[2] = 30; state.tracking_box[3] = 40;
        state.auto_tracking = 1;
        // Both spies have to exist before the handler runs. One message that changes the distance
        // and turns tracking on must announce each change exactly once.
        QSignalSpy laser(&camera, &VntCameraControl::laserDistanceChanged);
        QSignalSpy tracking(&camera, &VntCameraControl::autoTrackChanged);
        camera.handleGimbalState(state);
        QCOMPARE(camera.gimbalPitch(), 30.0);
        QCOMPARE(camera.gimbalYaw(), 20.0);
        QCOMPARE(camera.horizontalViewAngle(), 50.0);
        QCOMPARE(camera.verticalViewAngle(), 40.0);
        QCOMPARE(camera.cameraHorizontalViewAngleMin(), 5.0);
        QCOMPARE(camera.cameraHorizontalViewAngleMax(), 60.0);
        QCOMPARE(camera.cameraVerticalViewAngleMin(), 4.0);
        QCOMPARE(camera.cameraVerticalViewAngleMax(), 45.0);
        QCOMPARE(camera.zoomLevel(), 3.0);
        QCOMPARE(camera.cameraZoomLevelMin(), 1.0);
        QCOMPARE(camera.cameraZoomLevelMax(), 30.0);
        QCOMPARE(camera.laserDistance(), 87.5);
        QVERIFY(camera.autoTrack());
        QCOMPARE(camera.targetXmin(), qint16(10));
        QCOMPARE(camera.targetXmax(), qint16(20));
        QCOMPARE(camera.targetYmin(), qint16(30));
        QCOMPARE(camera.targetYmax(), qint16(40));
        QCOMPARE(camera.viewAngleValid(), 1);
        QCOMPARE(laser.count(), 1);
        QCOMPARE(tracking.count(), 1);

        // Out of range and NaN values leave the members.
        mavlink_morvik_gimbal_camera_state_t bad{};
        bad.gimbal_pitch = nan;
        // Yaw 400 is refused here, while the last row of this test accepts exactly 360, so the
        // upper bound is inclusive.
        bad.gimbal_yaw   = 400;
        bad.hfov = 20; bad.vfov = 10;       // valid numbers, but mode 0
        // The view angle limits follow a stricter rule than the current angles: 0 and 360 are both
        // refused as limits, although 360 is accepted below as a current field of view.
        bad.hfov_min = 0; bad.hfov_max = 360; bad.vfov_min = nan; bad.vfov_max = -1;
        bad.zoom_level = -3; bad.zoom_level_min = 0; bad.zoom_level_max = -1;
        bad.laser_distance = 0;
        bad.view_angle_mode = 0;
        camera.handleGimbalState(bad);
        QCOMPARE(camera.gimbalPitch(), 30.0);
        QCOMPARE(camera.gimbalYaw(), 20.0);
        QCOMPARE(camera.horizontalViewAngle(), 50.0);
        QCOMPARE(camera.verticalViewAngle(), 40.0);
        QCOMPARE(camera.cameraHorizontalViewAngleMin(), 5.0);
        QCOMPARE(camera.cameraHorizontalViewAngleMax(), 60.0);
        QCOMPARE(camera.cameraVerticalViewAngleMin(), 4.0);
        QCOMPARE(camera.cameraVerticalViewAngleMax(), 45.0);
        QCOMPARE(camera.zoomLevel(), 3.0);
        QCOMPARE(camera.cameraZoomLevelMin(), 1.0);
        QCOMPARE(camera.cameraZoomLevelMax(), 30.0);
        QCOMPARE(camera.laserDistance(), 0.0);    // always taken
        // The flag, the box and the mode have no range rule: their zeros in this message replace
        // the earlier values even though the angles beside them were kept.
        QVERIFY(!camera.autoTrack());
        QCOMPARE(camera.viewAngleValid(), 0);
        QCOMPARE(camera.targetXmax(), qint16(0));

        // Mode 1 with a NaN field of view keeps that one; 360 is in range.
        camera.handleGimbalState(viewState(10, 360, nan, 360));
        QCOMPARE(camera.horizontalViewAngle(), 50.0);
        QCOMPARE(camera.verticalViewAngle(), 360.0);
        QCOMPARE(camera.gimbalYaw(), 360.0);
    }

    // The footprint wholly ahead (pitch 45) and around the nadir (pitch 10),
    // the 12-value trimmed mean from the 13th centre, and FOLLOW_TARGET in "Track".
    void footprintAndTarget()
    {
        ConnectedVehicle c;
        QVERIFY(_connect(c, 41));
        QVERIFY(_place(c, 0));
        VntCameraManager* manager = c.vehicle->cameraManager();
        QVERIFY(manager);
        // The manager is passed as the parent and the camera is then added to its list. Component
        // id 100 must match the simulated camera below, or the message sent over the link would
        // not find this object.
        auto* camera = new VntCameraControl(c.vehicle, 100, QString(), QString(), -1, manager);
        manager->cameras()->append(camera);

        // Message 272 from the camera's component reaches it over the link.
        SimulatedCamera simCamera(c.sim.get(), 100);
        QVERIFY(simCamera.send(272, SimulatedVehicle::payloadOf(viewState(45, 0, 60, 40))));
        // The message crosses a link, so its arrival has to be waited for. Once the pitch is
        // there, the other fields of the same message can be compared at once.
        QTRY_COMPARE(camera->gimbalPitch(), 45.0);
        QCOMPARE(camera->horizontalViewAngle(), 60.0);

        QSignalSpy area(camera, &VntCameraControl::cameraAreaPositionChanged);
        camera->caculateCameraArea();
        QCOMPARE(area.count(), 1);
        const QGeoCoordinate here = c.vehicle->coordinate();
        // The vertical view of 40 degrees puts the far edge at 45 + 20 = 65 and the near edge at
        // 45 - 20 = 25 degrees from the vertical. From 100 m the far edge lies 100 x tan 65 =
        // 214.5 m ahead. Its corners are offset sideways by tan 30 of that distance, so the root
        // factor of 1.155 gives 247.6 m; the near corners come to 53.8 m. As the offset grows with
        // the distance, both edges share azimuths 30 and 330.
        const double far  = 100 * std::tan(65 * M_PI / 180) * std::sqrt(1 + std::pow(std::tan(30 * M_PI / 180), 2));
        const double near1 = 100 * std::tan(25 * M_PI / 180) * std::sqrt(1 + std::pow(std::tan(30 * M_PI / 180), 2));
        QVERIFY(near(here.azimuthTo(camera->cameraAreaPosition1()), 30, 0.01));
        QVERIFY(near(here.azimuthTo(camera->cameraAreaPosition4()), 330, 0.01));
        QVERIFY(near(here.azimuthTo(camera->cameraAreaPosition2()), 30, 0.01));
        QVERIFY(near(here.azimuthTo(camera->cameraAreaPosition3()), 330, 0.01));
        QVERIFY(near(here.distanceTo(camera->cameraAreaPosition1()), far, 0.05));
        QVERIFY(near(here.distanceTo(camera->cameraAreaPosition2()), near1, 0.05));

        // Pitch 10: corners 2 and 3 behind the vehicle.
        camera->handleGimbalState(viewState(10, 0, 60, 40));
        camera->caculateCameraArea();
        // The edges are now at 10 + 20 = 30 and 10 - 20 = -10 degrees, so the near edge falls 17.6
        // m behind the vehicle. Around the nadir the sideways offsets are fixed shares of 100 x
        // tan 30 = 57.7 m: half of it at the near edge, one and a half times at the far edge. That
        // gives e2 = 58.6 and e1 = 56.3 degrees, hence azimuths of 121.4 and 238.6 behind, 56.3
        // and 303.7 ahead.
        const double e2 = std::atan((std::tan(30 * M_PI / 180) * 100 * 0.5) / (100 * std::tan(10 * M_PI / 180))) * 180 / M_PI;
        const double e1 = std::atan((1.5 * std::tan(30 * M_PI / 180) * 100) / (100 * std::tan(30 * M_PI / 180))) * 180 / M_PI;
        QVERIFY(near(here.azimuthTo(camera->cameraAreaPosition2()), 180 - e2, 0.01));
        QVERIFY(near(here.azimuthTo(camera->cameraAreaPosition3()), wrapped(e2 - 180), 0.01));
        QVERIFY(near(here.azimuthTo(camera->cameraAreaPosition1()), e1, 0.01));
        QVERIFY(near(here.azimuthTo(camera->cameraAreaPosition4()), wrapped(-e1), 0.01));

        // A negative pitch is stored back as 0.
        camera->handleGimbalState(viewState(-5, 0, 60, 40));
        camera->caculateCameraArea();
        QCOMPARE(camera->gimbalPitch(), 0.0);

        // Without view angles nothing is computed or announced.
        {
            // This camera has received no gimbal message, so it holds no view angles, although its
            // vehicle has a valid position and height.
            VntCameraControl blind(c.vehicle, 100, QString(), QString(), -1);
            QSignalSpy none(&blind, &VntCameraControl::cameraAreaPositionChanged);
            blind.caculateCameraArea();
            QCOMPARE(none.count(), 0);
        }

        // Centres at pitches 1..13 (with two outliers kept inside the last 12):
        // the 13th gives the first average, without the largest and smallest.
        c.vehicle->heading()->setRawValue(10.0);
        // A camera axis 90 degrees or more past the vertical empties the lists.
        camera->handleGimbalState(viewState(120, 0, 60, 40));
        camera->caculateCameraArea();
        // Starting from an empty list matters: samples left by the calculations above would bring
        // the first average before the 13th pitch.
        QCOMPARE(camera->targetSampleCount(), 0);
        // By the 13th value the centre for pitch 1 has dropped out, leaving twelve. Along azimuth
        // 10 the latitude grows with the pitch, so 60 is the largest and 0.5 the smallest; both
        // are trimmed and the other ten are averaged. The pitches are exactly representable as
        // float, so the cast below loses nothing.
        const QList<double> pitches = { 1, 2, 3, 4, 5, 60, 7, 8, 9, 10, 11, 0.5, 13 };
        QList<double> latitudes;
        c.sim->clearReceived();
        for (int i = 0; i < pitches.size(); i++) {
            mavlink_morvik_gimbal_camera_state_t state = viewState(float(pitches[i]), 0, 60, 40);
            // Set for each sample because viewState leaves it at 0. The last message also leaves
            // tracking on for the "Track" step further down.
            state.auto_tracking = 1;
            camera->handleGimbalState(state);
            camera->caculateCameraArea();
            latitudes << here.atDistanceAndAzimuth(100 * std::tan(pitches[i] * M_PI / 180), 10).latitude();
            if (i < 12) {
                QVERIFY(!camera->cameraTargetCoordinate().isValid());
            }
        }
        latitudes.removeFirst();
        double sum = 0;
        for (double v : latitudes) {
            sum += v;
        }
        const double expected = (sum - *std::max_element(latitudes.begin(), latitudes.end())
                                 - *std::min_element(latitudes.begin(), latitudes.end())) / 10;
        QVERIFY(near(camera->cameraTargetCoordinate().latitude(), expected, 1e-9));
        QCOMPARE(camera->targetSampleCount(), 12);
        // Not in "Track" yet: nothing followed.
        QTest::qWait(300);
        QCOMPARE(c.sim->receivedMessages(MAVLINK_MSG_ID_FOLLOW_TARGET).size(), 0);

        // In "Track" with tracking on, each new average is sent.
        c.sim->setBaseMode(1);
        c.sim->setCustomMode(trackCustomMode);
        // The simulated mode reaches the vehicle through a heartbeat. The test waits for the mode
        // to show before calculating again, since a calculation made while still in "Hold" sends
        // nothing.
        QVERIFY(c.sim->sendHeartbeat());
        QTRY_COMPARE(c.vehicle->flightMode(), QStringLiteral("Track"));
        // The camera still holds the 13 degree state with tracking on, so repeating the
        // calculation is enough to produce a new average, without another gimbal message.
        camera->caculateCameraArea();
        QTRY_COMPARE(c.sim->receivedMessages(MAVLINK_MSG_ID_FOLLOW_TARGET).size(), 1);
        const mavlink_message_t message = c.sim->receivedMessages(MAVLINK_MSG_ID_FOLLOW_TARGET).first();
        QCOMPARE(int(message.len), 97);
        QCOMPARE(int(message.sysid), 255);
        QCOMPARE(int(message.compid), 190);
        mavlink_follow_target_t follow{};
        mavlink_msg_follow_target_decode(&message, &follow);
        // The cast cuts off the fraction, so the expected value is built the same way; rounding
        // could differ by one unit of 1e-7 degree.
        QCOMPARE(follow.lat, static_cast<int32_t>(camera->cameraTargetCoordinate().latitude() * 1e7));
        QCOMPARE(follow.lon, static_cast<int32_t>(camera->cameraTargetCoordinate().longitude() * 1e7));
        // The message's fields are packed: copies, not references, are compared.
        QCOMPARE(float(follow.alt), 500.0f);          // ground at home level
        QCOMPARE(float(follow.yaw), 10.0f);           // the camera axis azimuth
        QCOMPARE(int(follow.est_capabilities), 1);
        QCOMPARE(float(follow.attitude_q[0]), 1.0f);
        QCOMPARE(quint64(follow.custom_state), quint64(0));
        QCOMPARE(quint64(follow.timestamp), quint64(0));

        // Tracking off: no more.
        camera->handleGimbalState(viewState(5, 0, 60, 40));
        camera->caculateCameraArea();
        QTest::qWait(300);
        // The vehicle is still in "Track", so the cleared tracking flag alone accounts for the
        // silence. The count stays at 1 because the received messages were not cleared in between.
        QCOMPARE(c.sim->receivedMessages(MAVLINK_MSG_ID_FOLLOW_TARGET).size(), 1);
    }

    // The manager's RC handling, one scripted stick sequence per mapping.
    void rcRows()
    {
        ConnectedVehicle c;
        QVERIFY(_connect(c, 42));
        VntCameraManager* manager = c.vehicle->cameraManager();
        const mavlink_camera_information_t info = record("Recorder");
        auto* camera = new GimbalRecordingCamera(&info, c.vehicle, 100, manager);
        manager->cameras()->append(camera);
        // Nothing selects the camera explicitly: appending the first one to the list is enough to
        // make it current.
        QCOMPARE(manager->currentCameraInstance(), camera);
        QCOMPARE(manager->cameraSpeed(), 0.5);

        int pwm[18];
        // Channel n is element n - 1, and channels not listed rest at the centre value 1500. The
        // count is only what the signal reports; the array keeps its 18 entries, so no more than
        // 18 values may be passed. The slots have run by the time emit returns, which lets the log
        // be read right after a call.
        auto sticks = [&](std::initializer_list<int> values, int count = 8) {
            std::fill(std::begin(pwm), std::end(pwm), 1500);
            int i = 0;
            for (int v : values) {
                pwm[i++] = v;
            }
            emit c.vehicle->rcChannelsChanged(count, pwm);
        };

        // All mappings 0: nothing.
        sticks({ 2000, 2000, 1000, 2000, 2000 });
        QVERIFY(camera->take().isEmpty());

        // Pitch on channel 2: 100 % gives trunc(40 x 1.6 x 0.5) = 32.
        manager->setGimbalPitchRcMapChan(2);
        sticks({ 1500, 2000 });
        QCOMPARE(camera->take(), QStringList{ "motion 32 0" });
        // A first channel outside 1000..2000 stops everything.
        sticks({ 900, 2000 });
        QVERIFY(camera->take().isEmpty());
        // Back to the centre: ten stops, then nothing.
        for (int i = 0; i < 12; i++) {
            sticks({ 1500, 1500 });
        }
        QCOMPARE(camera->take(), repeated(10, QStringLiteral("motion 0 0")));
        // 61 % rounds to no motion but re-arms the stop counter.
        for (int i = 0; i < 12; i++) {
            // One point past the dead zone gives 1 x 1.6 x 0.5 = 0.8, which truncates to 0. The
            // update still counts as stick movement, so all twelve send a command instead of
            // ending after ten.
            sticks({ 1500, 1610 });
        }
        QCOMPARE(camera->take(), repeated(12, QStringLiteral("motion 0 0")));
        for (int i = 0; i < 10; i++) {
            sticks({ 1500, 1500 });
        }
        camera->take();
        // A reversed mapping reverses the rate; a channel beyond the count is not used.
        manager->setGimbalPitchRcMapChan(-2);
        sticks({ 1500, 1000 });
        QCOMPARE(camera->take(), QStringList{ "motion 32 0" });
        // With a count of 1, channel 2 is treated as centred although the array still holds 1000
        // there, so the update after a movement sends a stop.
        sticks({ 1500, 1000 }, 1);
        QCOMPARE(camera->take(), QStringList{ "motion 0 0" });
        manager->setGimbalPitchRcMapChan(0);
        // Uses up the stops still pending from the last movement, which would otherwise mix into
        // the log of the next case.
        for (int i = 0; i < 10; i++) {
            sticks({ 1500 });
        }
        camera->take();

        // Yaw on channel 3 at 0 %: (40 - 0) x 1.6 x 0.5 = 32; at 100 %: -32.
        manager->setGimbalYawRcMapChan(3);
        sticks({ 1500, 1500, 1000 });
        sticks({ 1500, 1500, 2000 });
        QCOMPARE(camera->take(), (QStringList{ "motion 0 32", "motion 0 -32" }));
        manager->setGimbalYawRcMapChan(0);
        for (int i = 0; i < 10; i++) {
            sticks({ 1500 });
        }
        camera->take();

        // Centre, photo and video switches act on jumps of more than 35 points;
        // the first value only is remembered.
        manager->setGimbalCenterRcMapChan(5);
        manager->setGimbalPhotoRcMapChan(6);
        manager->setGimbalVideoStartRcMapChan(7);
        sticks({ 1500, 1500, 1500, 1500, 1000, 1000, 1500 });
        QVERIFY(camera->take().isEmpty());
        sticks({ 1500, 1500, 1500, 1500, 2000, 1350, 2000 });   // 100, 35: centre; photo jump 35 = none
        QCOMPARE(camera->take(), (QStringList{ "center", "startVideo" }));
        // The photo switch goes from 35 to 36 and still fires, because the 35 that caused no
        // action was not remembered: the jump is measured from the 0 of the first update.
        sticks({ 1500, 1500, 1500, 1500, 1000, 1360, 1500 });   // 0, 36: centre, photo; video 100 -> 50 remembered
        QCOMPARE(camera->take(), (QStringList{ "center", "photo" }));
        sticks({ 1500, 1500, 1500, 1500, 1000, 1360, 1000 });   // video 50 -> 0: jump 50, below 30
        QCOMPARE(camera->take(), QStringList{ "stopVideo" });
        sticks({ 1500, 1500, 1500, 1500, 1000, 1360, 2000 });
        QCOMPARE(camera->take(), QStringList{ "startVideo" });
        manager->setGimbalCenterRcMapChan(0);
        manager->setGimbalPhotoRcMapChan(0);
        manager->setGimbalVideoStartRcMapChan(0);

        // Zoom on channel 4: up starts +1 on every update; a reversed mapping swaps.
        manager->setGimbalZoomRcMapChan(4);
        sticks({ 1500, 1500, 1500, 1800 });
        sticks({ 1500, 1500, 1500, 1800 });
        QCOMPARE(camera->take(), (QStringList{ "startZoom 1", "startZoom 1" }));
        sticks({ 1500, 1500, 1500, 1500 });
        QCOMPARE(camera->take(), QStringList{ "stopZoom" });
        manager->setGimbalZoomRcMapChan(-4);
        // Reversal turns 80 percent into 20, so the same stick position now zooms the other way.
        sticks({ 1500, 1500, 1500, 1800 });
        QCOMPARE(camera->take(), QStringList{ "startZoom -1" });
    }

    // Two vehicles' radios keep their own counters: one radio's stick moves
    // never make the other's manager send stops.
    void rcPerVehicle()
    {
        StationFixture station;
        SharedLinkInterfacePtr link = station.connectUdpLink();
        QVERIFY(link);
        auto simA = StationFixture::simulatedVehicle(link, 43);
        auto simB = StationFixture::simulatedVehicle(link, 44);
        QVERIFY(simA && simB);
        simA->answerConnectRequests(0x2000);
        simB->answerConnectRequests(0x2000);
        // QPointer turns null if a vehicle is deleted, so the check below covers a vehicle that
        // never appeared as well as one that has already gone.
        QPointer<Vehicle> a = station.hear(simA.get());
        QPointer<Vehicle> b = station.hear(simB.get());
        QVERIFY(a && b && a->cameraManager() && b->cameraManager());
        const mavlink_camera_information_t info = record("Recorder");
        auto* cameraA = new GimbalRecordingCamera(&info, a, 100, a->cameraManager());
        auto* cameraB = new GimbalRecordingCamera(&info, b, 100, b->cameraManager());
        a->cameraManager()->cameras()->append(cameraA);
        b->cameraManager()->cameras()->append(cameraB);
        a->cameraManager()->setGimbalPitchRcMapChan(2);
        b->cameraManager()->setGimbalPitchRcMapChan(2);

        int moved[18];
        int centred[18];
        std::fill(std::begin(moved), std::end(moved), 1500);
        std::fill(std::begin(centred), std::end(centred), 1500);
        moved[1] = 2000;
        emit a->rcChannelsChanged(8, moved);
        // Vehicle b has not moved its stick, so it owes no stops. A counter shared between the
        // managers would have been armed by the movement of a just before and would log a stop
        // here.
        emit b->rcChannelsChanged(8, centred);
        QCOMPARE(cameraA->take(), QStringList{ "motion 32 0" });
        QVERIFY(cameraB->take().isEmpty());
        emit a->rcChannelsChanged(8, centred);
        QCOMPARE(cameraA->take(), QStringList{ "motion 0 0" });
    }

    // The active joystick's camera signals reach the current camera; a new
    // joystick replaces the old one's connections.
    void joystickWiring()
    {
        ConnectedVehicle c;
        QVERIFY(_connect(c, 45));
        VntCameraManager* manager = c.vehicle->cameraManager();
        const mavlink_camera_information_t info = record("Recorder");
        auto* camera = new GimbalRecordingCamera(&info, c.vehicle, 100, manager);
        manager->cameras()->append(camera);

        SignalJoystick first(QStringLiteral("first"));
        SignalJoystick second(QStringLiteral("second"));
        // Calls the slot directly, so this part does not depend on which joystick the joystick
        // manager holds.
        manager->_activeJoystickChanged(&first);
        emit first.triggerCamera();
        emit first.startContinuousZoom(-1);
        emit first.stopContinuousZoom();
        emit first.startVideoRecord();
        emit first.stopVideoRecord();
        QCOMPARE(camera->take(), (QStringList{ "photo", "startZoom -1", "stopZoom", "startVideo", "stopVideo" }));

        manager->_activeJoystickChanged(&second);
        emit first.triggerCamera();
        QVERIFY(camera->take().isEmpty());
        emit second.triggerCamera();
        QCOMPARE(camera->take(), QStringList{ "photo" });
        // Null disconnects the current joystick without wiring another.
        manager->_activeJoystickChanged(nullptr);
        emit second.triggerCamera();
        QVERIFY(camera->take().isEmpty());

        // Reported ready while active: the joystick manager's active joystick
        // is wired, and later changes follow.
        JoystickManager* joysticks = vntApp()->toolbox()->joystickManager();
        QVERIFY(joysticks);
        // From here the change comes through the joystick manager's own signal instead of a direct
        // call. A single "photo" in the log also shows that the joystick was connected just once.
        manager->_vehicleReady(true);
        emit joysticks->activeJoystickChanged(&first);
        emit first.triggerCamera();
        QCOMPARE(camera->take(), QStringList{ "photo" });
    }

    // The camera's own RC slot: rates 0.8 per point, one stop after moving.
    void cameraRcSlot()
    {
        const mavlink_camera_information_t info = record("Recorder");
        GimbalRecordingCamera camera(&info, nullptr, 100);
        // These mappings belong to the camera and are separate from the manager's. With no vehicle
        // behind the camera, the slot is called directly.
        camera.setGimbalPitchRcMapChan(2);
        camera.setGimbalYawRcMapChan(0);
        camera.setGimbalZoomRcMapChan(-4);
        int pwm[16];
        std::fill(std::begin(pwm), std::end(pwm), 1500);
        pwm[1] = 2000;
        camera.rcChannelsChanged(8, pwm);
        // A moving update ends with the motion: zoom is mapped and centred, yet no "stopZoom" is
        // logged. The rate is 40 points x 0.8 = 32.
        QCOMPARE(camera.take(), QStringList{ "motion 32 0" });
        pwm[1] = 1500;
        camera.rcChannelsChanged(8, pwm);
        camera.rcChannelsChanged(8, pwm);
        // One stop after moving; the next update is the zoom's (centred: stop).
        QCOMPARE(camera.take(), (QStringList{ "motion 0 0", "stopZoom" }));
        pwm[3] = 2000;
        camera.rcChannelsChanged(8, pwm);
        QCOMPARE(camera.take(), QStringList{ "startZoom -1" });
    }
};

// The test class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included after it; without that include the class's meta-object would be undefined at link time.
VNT_TEST_APP_MAIN(GimbalStateTest)
#include "GimbalStateTest.moc"
