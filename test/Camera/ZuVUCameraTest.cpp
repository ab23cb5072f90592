/*
 * Puts a ZuVUCameraControl on a connected test vehicle and checks both directions of its traffic.
 * Commands travel over the vehicle's link to a SimulatedCamera, which records them for digicam()
 * and _after(); readings come back as message 500, sent by a simulated component or emitted
 * directly on the vehicle. One vehicle, component and camera serve the tests from initTestCase to
 * cleanupTestCase, so a test that changes the speed, reading, clock or save path sets it back
 * before it ends. Spoken alarms are counted through VntRecordingSpeech, which main() installs
 * first.
 */
#include "VehicleTestFixture.h"

#include "AppSettings.h"
#include "MorvikChartController.h"
#include "MorvikChartData.h"
#include "SettingsManager.h"
#include "SimulatedCamera.h"
#include "VntRecordingSpeech.h"
#include "VntTestApp.h"
#include "VntTestWaits.h"
#include "VntToolbox.h"
#include "VntCameraManager.h"
#include "QmlObjectListModel.h"
#include "ZuVUCameraControl.h"
#include "QGeoWarningPoints.h"

#include "mavlink_msg_morvik_device_data.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaProperty>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <functional>
#include <memory>

namespace {

constexpr uint8_t kSystemId = 24;
constexpr uint8_t kCameraId = 104;
// The command number under which the camera's actions are sent; param1 selects the action, as the
// rows of commands_data() show.
constexpr int     kDigicam  = 203;
const char* const kAlarmText = "methane alarm";

using Params = QList<float>;

// Keeps the first four parameters of each recorded command, in the order of arrival, so that a
// whole exchange compares as one list.
QList<Params> digicam(const SimulatedCamera& camera)
{
    QList<Params> heard;
    for (const auto& command : camera.commands(kDigicam)) {
        heard.append({ command.params[0], command.params[1], command.params[2], command.params[3] });
    }
    return heard;
}

// Message 500's payload with the methane reading at bytes 5-8 and the light at 9-12.
QByteArray deviceData(int32_t ppm, uint32_t light, int length = 48)
{
    // Zero-filled, so bytes the test does not set read as 0. memcpy is used because offsets 5 and
    // 9 are not aligned for 32-bit values.
    QByteArray payload(48, '\0');
    std::memcpy(payload.data() + 5, &ppm, sizeof(ppm));
    std::memcpy(payload.data() + 9, &light, sizeof(light));
    // A shorter length cuts the tail, as MAVLink 2 does with trailing zeros: 9 keeps bytes 0 to 8,
    // the reading without the light.
    return payload.left(length);
}

// Builds a decoded message for emitting straight on the vehicle, which allows a system id that the
// simulated link does not use. The light is fixed at 7.
mavlink_message_t deviceDataMessage(uint8_t sysid, uint8_t compid, int32_t ppm)
{
    const QByteArray payload = deviceData(ppm, 7);
    mavlink_message_t message{};
    // The first five bytes are fields of their own and the rest goes in as an array, so the
    // reading starts that array and the light follows four bytes later.
    mavlink_msg_morvik_device_data_pack(sysid, compid, &message, uint8_t(payload[0]), uint8_t(payload[1]),
                                        uint8_t(payload[2]), uint8_t(payload[3]), uint8_t(payload[4]),
                                        reinterpret_cast<const uint8_t*>(payload.constData() + 5));
    return message;
}

// Counts since the start of the program and is never reset, so tests compare with a count taken
// beforehand.
int alarmsSpoken()
{
    return VntRecordingSpeech::texts().filter(QLatin1String(kAlarmText), Qt::CaseInsensitive).size();
}

} // namespace

// The methane camera on a real vehicle: its commands heard by a simulated
// camera component, message 500 sent by the vehicle's component 103.
class ZuVUCameraTest : public QObject
{
    Q_OBJECT

private:
    // Declared before the component and the camera, which both use it, so it is also destroyed
    // after them.
    std::unique_ptr<ConnectedVehicle>  _vehicle;
    std::unique_ptr<SimulatedCamera>   _component;
    std::unique_ptr<ZuVUCameraControl> _camera;
    // The save path during arming(); the folder is deleted with the test object.
    QTemporaryDir                      _saveDir;
    qint64                             _now = 0;   // the hand-set clock of the alarm

    // The commands of the next operation only: a marker command after them
    // shows that all sent before it have arrived.
    QList<Params> _after(const std::function<void()>& op)
    {
        // Cleared first, so neither older commands nor an older marker can satisfy the wait below.
        _component->clearCommands();
        op();
        // The marker goes to the same component over the same link. Its number differs from
        // kDigicam, so it does not appear in the returned list.
        _vehicle->vehicle->sendCommandDirect(kCameraId, 1006, false, 0, 0, 0, 0, 0, 0, 0);
        QTest::qWaitFor([this]() { return !_component->commands(1006).isEmpty(); }, kVntWaitMs);
        return digicam(*_component);
    }

    // The vehicle may be null, for a camera that is only asked for its stored settings.
    std::unique_ptr<ZuVUCameraControl> _makeCamera(Vehicle* vehicle)
    {
        // Zeroing the struct and the short names leave both texts zero-terminated.
        mavlink_camera_information_t info{};
        std::strncpy(reinterpret_cast<char*>(info.vendor_name), "ZuVU", sizeof(info.vendor_name));
        std::strncpy(reinterpret_cast<char*>(info.model_name), "Methane", sizeof(info.model_name));
        return std::make_unique<ZuVUCameraControl>(&info, vehicle, kCameraId);
    }

private slots:
    void initTestCase()
    {
        VntTestApp::captureConsole();
        // Stored values from an earlier run have to go before the camera is built, since it reads
        // its speed from the settings; the default of 1.0 is checked below.
        QSettings().remove(QStringLiteral("ZuVUCameraControl/moveSpeed"));
        QSettings().remove(QStringLiteral("MorvikChartController/warningValue"));
        _vehicle = std::make_unique<ConnectedVehicle>();
        // The component needs the simulated link and the camera the vehicle, so nothing else is
        // made until this has succeeded.
        QVERIFY(_vehicle->connect(kSystemId));
        _component = std::make_unique<SimulatedCamera>(_vehicle->sim.get(), kCameraId);
        _camera = _makeCamera(_vehicle->vehicle.data());
        QCOMPARE(_camera->vendor(), QStringLiteral("ZuVU"));
        QCOMPARE(_camera->modelName(), QStringLiteral("Methane"));
        QCOMPARE(_camera->moveSpeed(), 1.0);
        QVERIFY(_camera->chart());
        QVERIFY(_camera->ppmSeries());
        QCOMPARE(_camera->ppmSeries()->name(), QStringLiteral("ppm"));
        QCOMPARE(_camera->ppmSeries()->type(), 1);
        QCOMPARE(_camera->chart()->chartFields().size(), 1);
        // The waits in rateRepeats() and alarmTiming() are worked out from these two intervals.
        QCOMPARE(_camera->rateTimerInterval(), 200);
        QCOMPARE(_camera->alarmTimerInterval(), 100);
    }

    void cleanupTestCase()
    {
        // The reverse of the order of creation: the camera and the component go while the vehicle
        // and its link still exist.
        _camera.reset();
        _component.reset();
        _vehicle.reset();
        VntTestApp::releaseConsole();
    }

    // Each action with its param1 and values, direct to the camera's component.
    void commands_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QList<Params>>("sent");
        QTest::newRow("snapshot") << "snapshot" << QList<Params>{ { 1, 0, 0, 0 } };
        // Param2 carries the switch state, 1 for on and 0 for off; the laser row follows the same
        // pattern.
        QTest::newRow("recording on, off") << "record" << QList<Params>{ { 2, 1, 0, 0 }, { 2, 0, 0, 0 } };
        QTest::newRow("gimbal down") << "down" << QList<Params>{ { 3, 0, 0, 0 } };
        QTest::newRow("gimbal centre") << "centre" << QList<Params>{ { 4, 0, 0, 0 } };
        QTest::newRow("laser on, off") << "laser" << QList<Params>{ { 5, 1, 0, 0 }, { 5, 0, 0, 0 } };
        // 75.5 has an exact float value, so it survives the trip through a command parameter and
        // compares equal.
        QTest::newRow("red line from the chart") << "redLine" << QList<Params>{ { 6, 75.5f, 0, 0 } };
        // The repeat function is called directly while no repeats are left, and must then send
        // nothing.
        QTest::newRow("no repeat pending") << "rate" << QList<Params>();
    }

    void commands()
    {
        QFETCH(QString, name);
        QFETCH(QList<Params>, sent);
        ZuVUCameraControl* c = _camera.get();
        // The data rows carry just a name, and this map turns it into the calls to make.
        const QMap<QString, std::function<void()>> ops = {
            { "snapshot", [c]() { c->takeSnapshot(); } },
            { "record", [c]() { c->recordingVideo(true); c->recordingVideo(false); } },
            { "down", [c]() { c->setGimbaDown(); } },
            { "centre", [c]() { c->setGimbalCenter(); } },
            { "laser", [c]() { c->setLaser(true); c->setLaser(false); } },
            { "redLine", [c]() { c->chart()->setWarningValue(75.5); } },
            { "rate", [c]() { c->setGimbalRate(); } },
        };
        // The camera is shared between the rows, so the count is compared with its value before
        // the action.
        const int snapshots = c->snapshotCount();
        QSignalSpy snapshotSignal(c, &ZuVUCameraControl::snapshotCntChanged);
        QCOMPARE(_after(ops.value(name)), sent);
        QCOMPARE(c->snapshotCount(), snapshots + (name == "snapshot" ? 1 : 0));
        QCOMPARE(snapshotSignal.count(), name == "snapshot" ? 1 : 0);
        if (name == "redLine") {
            QCOMPARE(c->redLine(), 75.5);
        }
    }

    // Without a vehicle (also after the active vehicle went away) nothing is
    // sent; the next active vehicle carries the commands again.
    void withoutVehicle()
    {
        ZuVUCameraControl* c = _camera.get();
        c->activeVehicleChanged(nullptr);
        QVERIFY(!c->vehicle());
        const int snapshots = c->snapshotCount();
        // The marker is sent through the vehicle itself, so it still arrives and proves that the
        // list is empty and not merely late.
        QCOMPARE(_after([c]() {
                     c->takeSnapshot();
                     c->recordingVideo(true);
                     c->setGimbaDown();
                     c->setGimbalCenter();
                     c->setLaser(true);
                     // Called as a slot rather than through the chart, so the chart's own red line
                     // stays as it was.
                     c->redLineValueChangeSlot(0, 10);
                     c->setGimbalRate();
                 }),
                 QList<Params>());
        // A snapshot that could not be sent must not be counted.
        QCOMPARE(c->snapshotCount(), snapshots);
        // No messages read either.
        const double ppm = c->ppm();
        // System and component ids are the ones the camera normally accepts, so only the detached
        // vehicle can explain the unchanged reading. The emit runs its receivers at once, hence no
        // wait.
        emit _vehicle->vehicle->mavlinkMessageReceived(deviceDataMessage(kSystemId, 103, 4321));
        QCOMPARE(c->ppm(), ppm);

        // Needed for the tests that follow as well, which send through this same camera.
        c->activeVehicleChanged(_vehicle->vehicle.data());
        QCOMPARE(_after([c]() { c->setGimbalCenter(); }), (QList<Params>{ { 4, 0, 0, 0 } }));
    }

    // Pitch rate 0.5, move speed 2, zoom 10: ten commands 200 ms apart with
    // the latest values, then none.
    void rateRepeats()
    {
        QSignalSpy moveSpeed(_camera.get(), &ZuVUCameraControl::moveSpeedChanged);
        _camera->setMoveSpeed(2);
        QCOMPARE(moveSpeed.count(), 1);
        QCOMPARE(QSettings().value(QStringLiteral("ZuVUCameraControl/moveSpeed")).toDouble(), 2.0);
        // Less than one part in 10^12 off: neither signalled nor saved.
        QSettings().setValue(QStringLiteral("ZuVUCameraControl/moveSpeed"), 7.0);
        _camera->setMoveSpeed(2.0 * (1 + 1e-13));
        QCOMPARE(moveSpeed.count(), 1);
        QCOMPARE(QSettings().value(QStringLiteral("ZuVUCameraControl/moveSpeed")).toDouble(), 7.0);
        _camera->setMoveSpeed(2.0);
        // The stored value is put back to 2.0 by hand, because setting an unchanged speed does not
        // save it.
        QSettings().setValue(QStringLiteral("ZuVUCameraControl/moveSpeed"), 2.0);
        // A new camera takes the stored speed.
        QCOMPARE(_makeCamera(nullptr)->moveSpeed(), 2.0);

        _component->clearCommands();
        QSignalSpy zoom(_camera.get(), &ZuVUCameraControl::zoomChanged);
        QSignalSpy angle(_camera.get(), &ZuVUCameraControl::gimbalAngleChanged);
        // Both setters run before the event loop does. Together they give ten commands, not
        // twenty, and the first one already carries the zoom.
        _camera->setZoom(10);
        _camera->setPitchRate(0.5);
        QCOMPARE(zoom.count(), 1);
        QCOMPARE(angle.count(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(_component->commands(kDigicam).size() >= 10, kVntWaitMs);
        // Five more intervals of 200 ms, in which an eleventh command would show up.
        QTest::qWait(1000);
        const auto heard = _component->commands(kDigicam);
        QCOMPARE(heard.size(), 10);
        for (int i = 0; i < heard.size(); i++) {
            // A param1 of 0 marks the rate command; the remaining values are yaw rate, pitch rate
            // and zoom.
            QCOMPARE(heard.at(i).params[0], 0.0f);
            QCOMPARE(heard.at(i).params[1], 0.0f);     // yaw rate 0
            QCOMPARE(heard.at(i).params[2], 100.0f);   // 0.5 x 100 x 2
            QCOMPARE(heard.at(i).params[3], 10.0f);
        }
        // Nine intervals of 200 ms between the first and the last (arrival
        // times bunch up on a loaded machine; a timer may fire 5 % early).
        const qint64 span = heard.last().receivedMs - heard.first().receivedMs;
        QVERIFY2(span >= 1500, qPrintable(QString::number(span)));
        // The same rate again sends nothing; a yaw rate sends ten more with both.
        _component->clearCommands();
        _camera->setPitchRate(0.5);
        // Three intervals: repeats started by the unchanged rate would have been heard.
        QTest::qWait(600);
        QVERIFY(_component->commands(kDigicam).isEmpty());
        _camera->setYawRate(-0.25);
        QTRY_VERIFY_WITH_TIMEOUT(_component->commands(kDigicam).size() >= 10, kVntWaitMs);
        QTest::qWait(600);
        QCOMPARE(_component->commands(kDigicam).size(), 10);
        // Yaw is -0.25 x 100 x 2 = -50, while pitch keeps its 100 and zoom its 10 from before.
        QCOMPARE(digicam(*_component).last(), (Params{ 0, -50, 100, 10 }));
        _camera->setMoveSpeed(1.0);
    }

    // Message 500: only from the vehicle's own component 103; a short
    // (zero-trimmed) payload reads as zeros.
    void deviceDataRows()
    {
        // A second component on the same simulated link, under the id that the camera takes
        // readings from.
        SimulatedCamera methane(_vehicle->sim.get(), ZuVUCameraControl::methaneComponentId);
        SimulatedCamera other(_vehicle->sim.get(), 100);
        QSignalSpy status(_camera.get(), &ZuVUCameraControl::cameraStatusChanged);
        // Without a drawn series yet, each reading asks the chart page for one.
        QSignalSpy seriesAsked(_camera->chart(), &MorvikChartController::addSeriesSingalForQml);
        // Sent before the valid reading. Had it been accepted, the signal counts below would be 2
        // and not 1.
        QVERIFY(other.send(500, deviceData(999, 5)));
        QVERIFY(methane.send(500, deviceData(120, 3000)));
        QTRY_COMPARE(_camera->ppm(), 120.0);
        QCOMPARE(_camera->light(), 3000.0);
        QCOMPARE(status.count(), 1);
        QCOMPARE(_camera->ppmSeries()->newestData(), 120.0);
        QCOMPARE(seriesAsked.count(), 1);
        QCOMPARE(seriesAsked.first().at(0).value<MorvikChartData*>(), _camera->ppmSeries());

        // ppm bytes 0x78 0 0 0 only: the light reads 0.
        QVERIFY(methane.send(500, deviceData(0x78, 0, 9)));
        QTRY_COMPARE(_camera->light(), 0.0);
        QCOMPARE(_camera->ppm(), 120.0);
        // The reading is a signed 32-bit number, so a negative value must come through as it is.
        QVERIFY(methane.send(500, deviceData(-5, 1)));
        QTRY_COMPARE(_camera->ppm(), -5.0);

        // Another component, another system: nothing changes.
        emit _vehicle->vehicle->mavlinkMessageReceived(deviceDataMessage(kSystemId, 100, 999));
        emit _vehicle->vehicle->mavlinkMessageReceived(deviceDataMessage(kSystemId + 1, 103, 999));
        QCOMPARE(_camera->ppm(), -5.0);
        emit _vehicle->vehicle->mavlinkMessageReceived(deviceDataMessage(kSystemId, 103, 999));
        QCOMPARE(_camera->ppm(), 999.0);
        // Back below the red line, so that the camera's running timer raises no further alarms in
        // later tests.
        _camera->setPpm(0);
    }

    // The alarm at the red line, on a hand-set clock: at once, then only after
    // more than 4000 ms, and never below the line.
    void alarmTiming()
    {
        // Later than any alarm the real clock gave so far.
        qint64& now = _now;
        // 10^9 ms is about eleven and a half days ahead, so no earlier alarm can hold back the
        // first one here.
        now = QDateTime::currentMSecsSinceEpoch() + 1000000000;
        _camera->setClock([this]() { return QDateTime::fromMSecsSinceEpoch(_now); });
        _camera->chart()->setWarningValue(50);
        const int before = alarmsSpoken();
        _camera->setPpm(49.9);
        // Called by hand: the test does not run the event loop between these steps, so the
        // camera's own timer adds no checks and the counts are exact.
        _camera->alarmTimerTrigger();
        QCOMPARE(alarmsSpoken(), before);
        _camera->setPpm(60);
        _camera->alarmTimerTrigger();
        QCOMPARE(alarmsSpoken(), before + 1);
        // Steps add up from the first alarm: 100, 3900 and 4000 ms stay silent, 4001 gives the
        // second. Each later step of 4100 ms is over the limit by itself.
        const struct { qint64 step; int total; } rows[] = {
            { 100, 1 }, { 3800, 1 }, { 100, 1 },   // 4000 ms after: not yet
            { 1, 2 },                              // more than 4000 ms
            { 4100, 3 }, { 4100, 4 },
        };
        for (const auto& row : rows) {
            now += row.step;
            _camera->alarmTimerTrigger();
            QCOMPARE(alarmsSpoken(), before + row.total);
        }
        _camera->setPpm(50);   // at the line counts
        now += 4001;
        _camera->alarmTimerTrigger();
        QCOMPARE(alarmsSpoken(), before + 5);
        _camera->setPpm(0);
        now += 10000;
        // The pause is long over, so the low reading alone keeps the alarm silent.
        _camera->alarmTimerTrigger();
        QCOMPARE(alarmsSpoken(), before + 5);

        // The camera's own timer checks by itself.
        now += 5000;
        _camera->setPpm(80);
        // This wait runs the event loop, and the 100 ms timer now makes the check that was done by
        // hand above.
        QTRY_COMPARE_WITH_TIMEOUT(alarmsSpoken(), before + 6, kVntWaitMs);
        // About five ticks pass while the hand-set clock stands still, so no second alarm is due.
        QTest::qWait(500);
        QCOMPARE(alarmsSpoken(), before + 6);
        _camera->setPpm(0);
        // Takes the hand-set clock away; the reading is already 0, so the timer finds nothing to
        // announce.
        _camera->setClock(nullptr);
    }

    // The vehicle's radio steers the methane camera (component 103) when no
    // MAVLink camera is current: rates scaled by 0.015, switches and zoom.
    void radioControl()
    {
        VntCameraManager* manager = _vehicle->vehicle->cameraManager();
        SimulatedCamera component(_vehicle->sim.get(), ZuVUCameraControl::methaneComponentId);
        mavlink_camera_information_t info{};
        std::strncpy(reinterpret_cast<char*>(info.vendor_name), "ZuVU", sizeof(info.vendor_name));
        // The test adds this camera to the manager's list and removes and deletes it again itself
        // at the end.
        auto* methane = new ZuVUCameraControl(&info, _vehicle->vehicle.data(), ZuVUCameraControl::methaneComponentId, manager);
        manager->cameras()->append(methane);
        QVERIFY(!manager->currentCameraInstance());
        // The factor 0.5 enters the stick calculation below, so a different default would change
        // the expected rates.
        QCOMPARE(manager->cameraSpeed(), 0.5);

        int pwm[18];
        // Resets the channels to 1500, sets the first ones to the given values and emits eight of
        // them. The receivers run within the emit, so rates and zoom can be checked right after.
        auto sticks = [&](std::initializer_list<int> values) {
            std::fill(std::begin(pwm), std::end(pwm), 1500);
            int i = 0;
            for (int v : values) {
                pwm[i++] = v;
            }
            emit _vehicle->vehicle->rcChannelsChanged(8, pwm);
        };
        auto actions = [&component]() {
            QList<Params> heard;
            for (const Params& params : digicam(component)) {
                if (params.first() != 0) {   // the rate commands repeat by themselves
                    heard.append(params);
                }
            }
            return heard;
        };

        // Channels are counted from 1: channel 2 is the second value passed to sticks(), and 0
        // takes the mapping away.
        manager->setGimbalPitchRcMapChan(2);
        manager->setGimbalYawRcMapChan(3);
        sticks({ 1500, 2000, 1000 });   // pitch +32, yaw +32 (trunc(40 x 1.6 x 0.5))
        // 32 x 0.015 = 0.48. The pitch stick at 2000 gives +0.48 and the yaw stick at 1000 gives
        // -0.48; the comparison is fuzzy because these are products of doubles.
        QVERIFY(qFuzzyCompare(methane->pitchRate(), 32 * 0.015));
        QVERIFY(qFuzzyCompare(methane->yawRate(), -32 * 0.015));
        sticks({ 1500, 1500, 1500 });   // the first of ten stops
        QCOMPARE(methane->pitchRate(), 0.0);
        QCOMPARE(methane->yawRate(), 0.0);
        // Ten more centred frames use up the remaining stops before the channels are unmapped.
        for (int i = 0; i < 10; i++) {
            sticks({ 1500 });
        }
        manager->setGimbalPitchRcMapChan(0);
        manager->setGimbalYawRcMapChan(0);

        manager->setGimbalCenterRcMapChan(5);
        manager->setGimbalPhotoRcMapChan(6);
        manager->setGimbalVideoStartRcMapChan(7);
        // Gives the switches a known position first, so that the next frame is a change; what this
        // frame may cause is cleared away below.
        sticks({ 1500, 1500, 1500, 1500, 1000, 1000, 1500 });
        component.clearCommands();
        sticks({ 1500, 1500, 1500, 1500, 2000, 2000, 2000 });   // centre, snapshot, recording on
        // The first two switches stay at 2000 and must not act again, so this frame adds just the
        // end of the recording.
        sticks({ 1500, 1500, 1500, 1500, 2000, 2000, 1000 });   // recording off
        QTRY_COMPARE_WITH_TIMEOUT(actions().size(), 4, kVntWaitMs);
        // The commands share one link, so their order follows the order in which the switches are
        // handled.
        QCOMPARE(actions(), (QList<Params>{ { 4, 0, 0, 0 }, { 1, 0, 0, 0 }, { 2, 1, 0, 0 }, { 2, 0, 0, 0 } }));
        manager->setGimbalCenterRcMapChan(0);
        manager->setGimbalPhotoRcMapChan(0);
        manager->setGimbalVideoStartRcMapChan(0);

        manager->setGimbalZoomRcMapChan(4);
        sticks({ 1500, 1500, 1500, 1800 });
        // Zoom follows the stick while it is held: 1800 gives 1, and the centre brings it back to
        // 0.
        QCOMPARE(methane->zoom(), 1);
        sticks({ 1500, 1500, 1500, 1500 });
        QCOMPARE(methane->zoom(), 0);
        manager->setGimbalZoomRcMapChan(0);

        // Taken out of the list before the delete, so that the manager keeps no pointer to a
        // destroyed camera.
        manager->cameras()->removeAt(manager->cameras()->indexOf(methane));
        delete methane;
    }

    // An alarm point record: each property's write signals once per change.
    void warningPointRecord_data()
    {
        // The name serves three purposes: finding the property, writing it, and forming the
        // expected signal name.
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("coord") << QByteArray("coord") << QVariant::fromValue(QGeoCoordinate(47.1, 8.2));
        QTest::newRow("name") << QByteArray("name") << QVariant(QStringLiteral("Leak 1"));
        QTest::newRow("note") << QByteArray("note") << QVariant(QStringLiteral("valve"));
        QTest::newRow("time") << QByteArray("time") << QVariant(QStringLiteral("09-05-33"));
        QTest::newRow("ppm") << QByteArray("ppm") << QVariant(120.5);
        QTest::newRow("index") << QByteArray("index") << QVariant(3);
    }

    void warningPointRecord()
    {
        QFETCH(QByteArray, property);
        QFETCH(QVariant, value);
        QGeoWarningPoints point;
        // Going through the meta object lets one function check each property, whatever its type.
        const QMetaProperty meta = point.metaObject()->property(point.metaObject()->indexOfProperty(property));
        QCOMPARE(QByteArray(meta.notifySignal().name()), property + "Changed");
        QSignalSpy changed(&point, meta.notifySignal());
        QVERIFY(point.setProperty(property, value));
        // The second write brings the same value. It still returns true, because that reports a
        // writable property and not a change.
        QVERIFY(point.setProperty(property, value));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(point.property(property), value);
    }

    // Arming at a fixed time: the image folder and the flight log; arming
    // again without disarming writes nothing new; a new arming a new log.
    void arming()
    {
        AppSettings* app = vntApp()->toolbox()->settingsManager()->appSettings();
        // The save path belongs to the application's settings, so it is remembered here and
        // written back at the end.
        const QVariant savedPath = app->savePath()->rawValue();
        app->savePath()->setRawValue(_saveDir.path());
        _camera->setClock([]() { return QDateTime(QDate(2025, 7, 14), QTime(9, 5, 33)); });
        QSignalSpy folder(_camera.get(), &ZuVUCameraControl::imageSavePathChanged);
        // Starts from a known disarmed state, so that the next call is a real change to armed.
        _camera->armedChanged(false);
        _camera->armedChanged(true);
        const QString camera = _saveDir.path() + QStringLiteral("/Camera ZUVU");
        // The image folder is named by date and time, while the log goes into a folder per day; a
        // second flight that day shares the latter.
        QCOMPARE(_camera->imageSavePath(), camera + QStringLiteral("/2025-07-14 09-05-33"));
        QVERIFY(QDir(_camera->imageSavePath()).exists());
        QVERIFY(QDir(camera + QStringLiteral("/2025-07-14")).exists());
        QCOMPARE(folder.count(), 1);
        QFile log(camera + QStringLiteral("/2025-07-14/2025-07-14 09-05-33.ailog"));
        QVERIFY(log.open(QFile::ReadOnly));
        const QByteArray text = log.readAll();
        QVERIFY(text.contains("\n    \""));   // indented
        const QJsonObject root = QJsonDocument::fromJson(text).object();
        // QJsonObject returns its keys sorted, and the capital letter puts "Alarm points" first.
        QCOMPARE(root.keys(), (QStringList{ "Alarm points", "date", "logVersion" }));
        QCOMPARE(root.value(QStringLiteral("date")).toString(), QStringLiteral("2025-07-14 09-05-33"));
        QCOMPARE(root.value(QStringLiteral("logVersion")).toDouble(), 1.0);
        QVERIFY(root.value(QStringLiteral("Alarm points")).isArray());
        QVERIFY(root.value(QStringLiteral("Alarm points")).toArray().isEmpty());

        // With a new time, a log written by mistake would get a new name instead of overwriting
        // the first one.
        _camera->setClock([]() { return QDateTime(QDate(2025, 7, 14), QTime(10, 0, 0)); });
        _camera->armedChanged(true);
        QCOMPARE(folder.count(), 1);
        QVERIFY(!QFile::exists(camera + QStringLiteral("/2025-07-14/2025-07-14 10-00-00.ailog")));
        // Disarming alone creates no folder; it only makes the next arming count.
        _camera->armedChanged(false);
        QCOMPARE(folder.count(), 1);
        _camera->armedChanged(true);
        QCOMPARE(folder.count(), 2);
        QVERIFY(QFile::exists(camera + QStringLiteral("/2025-07-14/2025-07-14 10-00-00.ailog")));
        QVERIFY(QFile::exists(camera + QStringLiteral("/2025-07-14/2025-07-14 09-05-33.ailog")));

        // A save folder that cannot exist (under a plain file): nothing made,
        // the image folder kept.
        _camera->armedChanged(false);
        // A directory cannot be created below a regular file, which makes the save path fail
        // whatever the user's rights are.
        QFile plain(_saveDir.path() + QStringLiteral("/plain"));
        QVERIFY(plain.open(QFile::WriteOnly));
        plain.close();
        app->savePath()->setRawValue(plain.fileName() + QStringLiteral("/missing"));
        // Another day, so a folder made or announced by mistake could not be confused with the
        // earlier ones.
        _camera->setClock([]() { return QDateTime(QDate(2025, 7, 15), QTime(8, 0, 0)); });
        _camera->armedChanged(true);
        QCOMPARE(folder.count(), 2);
        QCOMPARE(_camera->imageSavePath(), camera + QStringLiteral("/2025-07-14 10-00-00"));
        QVERIFY(!QDir(plain.fileName() + QStringLiteral("/missing")).exists());
        _camera->setClock(nullptr);
        app->savePath()->setRawValue(savedPath);
    }
};

int main(int argc, char** argv)
{
    // Comes before the application starts, so that spoken alarms land in the list that
    // alarmsSpoken() reads.
    VntRecordingSpeech::install();
    ZuVUCameraTest test;
    return VntTestApp::exec(&test, argc, argv);
}

#include "ZuVUCameraTest.moc"
