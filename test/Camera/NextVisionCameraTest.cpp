/*
 * Drives one camera object through a simulated vehicle and checks what it sends and how it takes
 * reports. Outgoing traffic is read from the command log of a simulated component; incoming
 * reports are hand-built V2_EXTENSION payloads sent by that same component. The connection,
 * component and camera are made once and shared by the slots, which Qt runs in the order they are
 * declared. That order matters: startUp needs the log as it stands since the camera was
 * constructed, and reports ends with the camera marked as recording, a state that commands would
 * reject.
 */
#include "VehicleTestFixture.h"

#include "NextVisionCameraControl.h"
#include "ParameterManager.h"
#include "SimulatedCamera.h"
#include "SimulatedParameterServer.h"
#include "VntTestApp.h"
#include "VntTestWaits.h"

#include "mavlink_msg_system_time.h"
#include "mavlink_msg_v2_extension.h"

#include <QSignalSpy>
#include <QtTest>

#include <cstring>
#include <functional>
#include <memory>

namespace {

constexpr uint8_t kSystemId = 23;
constexpr uint8_t kCameraId = NextVisionCameraControl::cameraComponentId;
constexpr int     kDigicam  = 203;

using Params = QList<float>;

// The DO_DIGICAM_CONTROL commands heard, as their first four parameters.
QList<Params> digicam(const SimulatedCamera& camera)
{
    QList<Params> heard;
    for (const auto& command : camera.commands(kDigicam)) {
        heard.append({ command.params[0], command.params[1], command.params[2], command.params[3] });
    }
    return heard;
}

// Keeps the order of arrival, so a comparison with an expected list checks order and count as well
// as values. The exact float comparison is sound because the codes are small whole numbers, which
// a float holds exactly. Every entry needs at least one parameter, since first() must not be
// called on an empty list.
QList<Params> withCode(const QList<Params>& heard, float code)
{
    QList<Params> matching;
    for (const Params& params : heard) {
        if (params.first() == code) {
            matching.append(params);
        }
    }
    return matching;
}

// A V2_EXTENSION payload: message_type first, then bytes at payload offsets.
QByteArray report(uint16_t type, const std::function<void(QByteArray&)>& fill = {})
{
    // 254 bytes is the full V2_EXTENSION payload: a two-byte type, three target bytes and 249
    // bytes of data. The type goes low byte first, as MAVLink does, and the filler runs last, so
    // it can overwrite anything, including the target bytes.
    QByteArray payload(254, '\0');
    payload[0] = char(type & 0xFF);
    payload[1] = char(type >> 8);
    if (fill) {
        fill(payload);
    }
    return payload;
}

// Copies the float in the host's byte order, so the offsets need no alignment. The caller must
// keep offset + 4 within the payload, as nothing checks it here.
void putFloat(QByteArray& payload, int offset, float value)
{
    std::memcpy(payload.data() + offset, &value, sizeof(value));
}

} // namespace

// A NextVision camera object on a real vehicle, its commands heard by a
// simulated component 108 over loopback UDP, its reports sent from there.
class NextVisionCameraTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ConnectedVehicle>        _vehicle;   // made once the application runs
    std::unique_ptr<SimulatedCamera>         _component;
    std::unique_ptr<NextVisionCameraControl> _camera;

    ConnectedVehicle& _c() { return *_vehicle; }

    // The commands of the next operation only: a marker command after them
    // shows that all sent before it have arrived.
    QList<Params> _after(const std::function<void()>& op)
    {
        _component->clearCommands();
        op();
        // The marker takes the same route as the operation's commands, so its arrival closes the
        // list. It is sent directly by the vehicle and has a different command number, so
        // digicam() never picks it up.
        _c().vehicle->sendCommandDirect(kCameraId, 1006, false, 0, 0, 0, 0, 0, 0, 0);
        QTest::qWaitFor([this]() { return !_component->commands(1006).isEmpty(); }, kVntWaitMs);
        // Gimbal rates go out every 300 ms by themselves: not the operation's.
        QList<Params> heard;
        for (const Params& params : digicam(*_component)) {
            if (params.first() != NextVisionCameraControl::Set_Gimbal) {
                heard.append(params);
            }
        }
        return heard;
    }

private slots:
    void initTestCase()
    {
        VntTestApp::captureConsole();
        _vehicle = std::make_unique<ConnectedVehicle>();
        // A failed check in initTestCase makes Qt skip the test slots, so they can rely on a
        // connected vehicle, ready parameters and a live camera.
        QVERIFY(_c().connect(kSystemId, [](SimulatedVehicle* sim) {
            auto* server = new SimulatedParameterServer(sim);
            server->setFloat(QStringLiteral("SYSID_MYGCS"), 255.0f);
        }));
        // The component must listen before the camera exists; otherwise the first start-up
        // commands could go out unheard and startUp would find an incomplete list.
        _component = std::make_unique<SimulatedCamera>(_c().sim.get(), kCameraId);
        // Zeroed first, so the names stay terminated: strncpy copies no more than the field's
        // size, and both names are shorter than their fields.
        mavlink_camera_information_t info{};
        std::strncpy(reinterpret_cast<char*>(info.vendor_name), "NextVision", sizeof(info.vendor_name));
        std::strncpy(reinterpret_cast<char*>(info.model_name), "NV-Gimbal", sizeof(info.model_name));
        _camera = std::make_unique<NextVisionCameraControl>(&info, _c().vehicle.data(), kCameraId);
        // Made before or after the parameters are ready: start-up follows them.
        ParameterManager* parameters = _c().vehicle->parameterManager();
        if (!parameters->parametersReady()) {
            parameters->refreshAllParameters(0);
        }
        QVERIFY(QTest::qWaitFor([parameters]() { return parameters->parametersReady(); }, kVntWaitMs));
        QCOMPARE(_camera->vendor(), QStringLiteral("NextVision"));
        QCOMPARE(_camera->modelName(), QStringLiteral("NV-Gimbal"));
    }

    void cleanupTestCase()
    {
        // Taken down in the reverse order of construction: the camera and the component were both
        // given raw pointers into the connected vehicle, so it has to go last.
        _camera.reset();
        _component.reset();
        _vehicle.reset();
        VntTestApp::releaseConsole();
    }

    // 100 ms after construction: five report rates, then the gimbal every
    // 300 ms and the time every 500 ms. Parameters ready again start nothing twice.
    void startUp()
    {
        // Eight gimbal commands give at least seven intervals for the mean below. By then the
        // report rates, which go out first, are in the log too.
        QTRY_VERIFY_WITH_TIMEOUT(withCode(digicam(*_component), NextVisionCameraControl::Set_Gimbal).size() >= 8, kVntWaitMs);
        const QList<Params> rates = withCode(digicam(*_component), NextVisionCameraControl::Set_Report_Frequency);
        // The whole list is compared, so a missing, repeated or reordered rate fails as well.
        // Reports 0, 1, 2, 6 and 7 are each asked for with rate value 2.
        QCOMPARE(rates, (QList<Params>{ { 12, 0, 2, 0 }, { 12, 1, 2, 0 }, { 12, 2, 2, 0 }, { 12, 6, 2, 0 },
                                        { 12, 7, 2, 0 } }));
        QTRY_VERIFY_WITH_TIMEOUT(_c().sim->receivedMessages(MAVLINK_MSG_ID_SYSTEM_TIME).size() >= 2, kVntWaitMs);
        const auto times = _c().sim->receivedMessages(MAVLINK_MSG_ID_SYSTEM_TIME);
        mavlink_system_time_t time;
        mavlink_msg_system_time_decode(&times.last(), &time);
        // Microseconds are brought down to milliseconds before the comparison. The minute of
        // tolerance tells real wall-clock time from an unset or wrongly scaled value without
        // depending on how fast the test runs.
        QVERIFY(qAbs(qint64(time.time_unix_usec / 1000) - QDateTime::currentMSecsSinceEpoch()) < 60000);
        QCOMPARE(times.last().compid, uint8_t(190));

        const auto gimbal = _component->commands(kDigicam);
        QList<qint64> gimbalTimes;
        for (const auto& command : gimbal) {
            if (command.params[0] == NextVisionCameraControl::Set_Gimbal) {
                gimbalTimes.append(command.receivedMs);
            }
        }
        // Measured over several sends: arrival times on a loaded machine can
        // bunch two of them together, but not shorten seven intervals much.
        const double meanInterval = double(gimbalTimes.last() - gimbalTimes.first()) / (gimbalTimes.size() - 1);
        // Eight sends 300 ms apart span 2100 ms, and 2100 / 7 = 300. A second timer running
        // alongside would halve the mean to about 150 and fail here.
        QVERIFY2(meanInterval >= 200, qPrintable(QString::number(meanInterval)));

        // Ready again, twice: no second start-up.
        _component->clearCommands();
        _camera->parametersReadyChanged(true);
        _camera->parametersReadyChanged(true);
        // Ten times the 100 ms start-up delay, so a second start-up would have sent its report
        // rates by now.
        QTest::qWait(1000);
        QVERIFY(withCode(digicam(*_component), NextVisionCameraControl::Set_Report_Frequency).isEmpty());
    }

    void commands_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QList<Params>>("sent");
        // The arguments are indexes, not the values sent: report 3 becomes 6 and report 4 becomes
        // 7, while rate 2 becomes 5 and rate 3 becomes 10. Rate 9 in the third row goes out
        // unchanged.
        QTest::newRow("report rate 3, 2") << "reportRate32" << QList<Params>{ { 12, 6, 5, 0 } };
        QTest::newRow("report rate 4, 3") << "reportRate43" << QList<Params>{ { 12, 7, 10, 0 } };
        QTest::newRow("report rate 1, 9") << "reportRate19" << QList<Params>{ { 12, 1, 9, 0 } };
        // Positions run from 0 to 255 on both axes and are scaled to a 1280 x 720 picture: 255 /
        // 255 x 1280 = 1280, and in the next row 127.5 / 255 x 720 = 360.
        QTest::newRow("track 255, 0") << "track2550" << QList<Params>{ { 0, 7, 1280, 0 } };
        QTest::newRow("track middle") << "trackMiddle" << QList<Params>{ { 0, 7, 640, 360 } };
        QTest::newRow("centre") << "centre" << QList<Params>{ { 0, 4, 0, 0 } };
        QTest::newRow("IR polarity") << "sensor" << QList<Params>{ { 8, 1, 0, 0 } };
        QTest::newRow("detector") << "detector" << QList<Params>{ { 54, 0, 1, 0 }, { 54, 1, 2, 0 } };
        // Both toggles ask for a start, because the toggle looks at the reported recording state
        // and no report arrives between the two calls.
        QTest::newRow("toggle recording twice") << "toggle" << QList<Params>{ { 2, 1, 0, 0 }, { 2, 1, 0, 0 } };
        QTest::newRow("recording written") << "record" << QList<Params>{ { 2, 1, 0, 0 }, { 2, 0, 0, 0 } };
        QTest::newRow("snapshot") << "snapshot" << QList<Params>{ { 1, 0, 0, 0 } };
        // Setting rates sends nothing by itself, so the list is empty; the periodic gimbal command
        // carries the values, which commands() checks separately.
        QTest::newRow("gimbal rates") << "rates" << QList<Params>();
    }

    // Operation → the DO_DIGICAM_CONTROL parameters sent.
    void commands()
    {
        QFETCH(QString, name);
        QFETCH(QList<Params>, sent);
        NextVisionCameraControl* c = _camera.get();
        // The keys must match the "name" column. An unknown name yields an empty std::function,
        // and calling that throws std::bad_function_call instead of failing a comparison.
        const QMap<QString, std::function<void()>> ops = {
            { "reportRate32", [c]() { c->setReportRate(3, 2); } },
            { "reportRate43", [c]() { c->setReportRate(4, 3); } },
            { "reportRate19", [c]() { c->setReportRate(1, 9); } },
            { "track2550", [c]() { c->setTrackOnPosition(255, 0); } },
            { "trackMiddle", [c]() { c->setTrackOnPosition(127.5, 127.5); } },
            { "centre", [c]() { c->setGimbalCenter(); } },
            { "sensor", [c]() { c->setSensor(1); } },
            { "detector", [c]() { c->setDetectorType(2); } },
            { "toggle", [c]() { c->toggleVideoRecording(); c->toggleVideoRecording(); } },
            { "record", [c]() { c->setRecordingCh0(true); c->setRecordingCh0(false); } },
            { "snapshot", [c]() { c->takeSnapshot(); } },
            { "rates", [c]() { c->setPitchRate(2); c->setYawRate(-3); c->setZoom(NextVisionCameraControl::ZoomIn); } },
        };
        // The counter runs on across the rows, so the check is made against its value before the
        // operation. Only the snapshot row may raise it, by one.
        const int snapshots = c->snapshotCnt();
        QCOMPARE(_after(ops.value(name)), sent);
        QVERIFY(!c->recordingCh0());   // follows the camera's reports only
        QCOMPARE(c->snapshotCnt(), snapshots + (name == "snapshot" ? 1 : 0));
        if (name == "rates") {
            // The next periodic gimbal command carries them: yaw, pitch, zoom.
            _component->clearCommands();
            // The marker in _after has already arrived, so gimbal commands sent before the rates
            // were set are cleared away and the first one heard now holds the new values.
            QTRY_VERIFY_WITH_TIMEOUT(!withCode(digicam(*_component), 6).isEmpty(), kVntWaitMs);
            QCOMPARE(withCode(digicam(*_component), 6).first(), (Params{ 6, -3, 2, 1 }));
            // The camera is shared and keeps sending its rates, so they are put back to zero for
            // the rows and slots that follow.
            c->setPitchRate(0);
            c->setYawRate(0);
            c->setZoom(NextVisionCameraControl::ZoomStop);
        }
    }

    void streamMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<Params>>("sensor");
        QTest::addColumn<int>("code");
        // Only modes 0 and 1 send a sensor command, with the mode as its second value. The stream
        // code is the mode plus one, so PIP, mode 3, gives 4; a mode past the list falls back to
        // 0.
        QTest::newRow("day") << 0 << QList<Params>{ { 3, 0, 0, 0 } } << 1;
        QTest::newRow("IR") << 1 << QList<Params>{ { 3, 1, 0, 0 } } << 2;
        QTest::newRow("fusion") << 2 << QList<Params>() << 3;
        QTest::newRow("PIP") << 3 << QList<Params>() << 4;
        QTest::newRow("past the list") << 7 << QList<Params>() << 0;
    }

    // The sensor at once, stream control 100 and 500 ms later, the NUC at
    // 800 and 1200 ms.
    void streamMode()
    {
        QFETCH(int, mode);
        QFETCH(QList<Params>, sensor);
        QFETCH(int, code);
        _component->clearCommands();
        const qint64 start = SimulatedCamera::monotonicMs();
        _camera->setStreamMode(mode);
        // Waiting for the second NUC command, the last of the delayed ones, also keeps the timers
        // of this row from spilling into the next.
        QTRY_VERIFY_WITH_TIMEOUT(withCode(digicam(*_component), 11).size() == 2, kVntWaitMs);
        // Leaves time for a surplus command to turn up, so that the counts below are exact rather
        // than minimums.
        QTest::qWait(300);
        const QList<Params> heard = digicam(*_component);
        QCOMPARE(withCode(heard, 3), sensor);
        QCOMPARE(withCode(heard, 57), (QList<Params>{ { 57, 0, float(code), 0 }, { 57, 0, float(code), 0 } }));
        QCOMPARE(withCode(heard, 11).size(), 2);
        // Asking for a mode does not change the current one: it is still 0 after a request for 3
        // or 7.
        QCOMPARE(_camera->currentStreamMode(), 0);
        // Each on its delay (a timer may fire up to 5 % early).
        QList<qint64> at;
        for (const auto& command : _component->commands(kDigicam)) {
            if (command.params[0] == 57 || command.params[0] == 11) {
                at.append(command.receivedMs - start);
            }
        }
        QCOMPARE(at.size(), 4);
        const int delays[] = { 100, 500, 800, 1200 };
        // Only the lower bounds are checked, 95, 475, 760 and 1140 ms, since a loaded machine can
        // delay a command by any amount. The index pairs each arrival with its delay, so the
        // commands must also come in order.
        for (int i = 0; i < 4; i++) {
            QVERIFY2(at.at(i) >= delays[i] * 95 / 100, qPrintable(QString::number(at.at(i))));
        }
    }

    // Reports from the camera's component: recording, line of sight, target.
    void reports()
    {
        QSignalSpy recording(_camera.get(), &NextVisionCameraControl::recordingChanged);
        QSignalSpy recordTime(_camera.get(), &NextVisionCameraControl::recordTimeChanged);
        // Byte 15 = 0x21: low four bits 1, recording.
        QVERIFY(_component->send(248, report(0, [](QByteArray& p) { p[15] = 0x21; })));
        QTRY_VERIFY(_camera->recordingCh0());
        QCOMPARE(recording.count(), 2);   // the change, and once more after every report
        QTRY_VERIFY_WITH_TIMEOUT(recordTime.count() >= 4, kVntWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(_camera->recordTimeMsecs() >= 1000, kVntWaitMs);
        QCOMPARE(_camera->recordTimeStr(), QStringLiteral("00:00:01"));
        // The high four bits stay at 2 while the low four go from 1 to 0, so the recording state
        // must come from the low half alone.
        QVERIFY(_component->send(248, report(0, [](QByteArray& p) { p[15] = 0x20; })));
        QTRY_VERIFY(!_camera->recordingCh0());
        const int times = recordTime.count();
        // The clock signalled repeatedly while recording ran; 700 ms without another signal shows
        // that it has stopped.
        QTest::qWait(700);
        QCOMPARE(recordTime.count(), times);

        // Line of sight: four valid corners, then one invalid.
        const auto corners = [](float badLatitude) {
            return report(1, [badLatitude](QByteArray& p) {
                const float points[8] = { 47.1f, 8.1f, 47.2f, 8.2f, 47.3f, 8.3f, badLatitude, 8.4f };
                for (int i = 0; i < 8; i++) {
                    // Latitude and longitude alternate from offset 14, four bytes each. The fourth
                    // latitude is points[6], at 14 + 6 x 4 = 38.
                    putFloat(p, 14 + i * 4, points[i]);
                }
            });
        };
        QVERIFY(_component->send(248, corners(47.4f)));
        QTRY_COMPARE(_camera->losAreaCoordPath().size(), 4);
        QVERIFY(qAbs(_camera->losAreaCoordPath().at(3).value<QGeoCoordinate>().latitude() - 47.4) < 1e-5);
        // Latitude ends at 90 degrees, so 95 is invalid. One bad corner clears the whole path
        // rather than leaving three points behind.
        QVERIFY(_component->send(248, corners(95.0f)));
        QTRY_VERIFY(_camera->losAreaCoordPath().isEmpty());

        // Target: latitude 0 is ignored, a real one taken.
        const auto target = [](float latitude, float longitude) {
            return report(2, [=](QByteArray& p) {
                putFloat(p, 2, latitude);
                putFloat(p, 6, longitude);
            });
        };
        QSignalSpy targetChanged(_camera.get(), &NextVisionCameraControl::targetCoordinateChanged);
        QVERIFY(_component->send(248, target(0.0f, 8.5f)));
        QVERIFY(_component->send(248, target(47.5f, 8.5f)));
        // If the report with latitude 0 had been taken, either the count would reach 2 or the
        // latitude checked next would be 0.
        QTRY_COMPARE(targetChanged.count(), 1);
        QVERIFY(qAbs(_camera->cameraTargetCoordinate().latitude() - 47.5) < 1e-5);

        // Another system's component 108, or another component, steers nothing.
        const auto frame = [](uint8_t sysid, uint8_t compid) {
            mavlink_message_t message{};
            uint8_t payload[249] = {};
            payload[10] = 0x01;   // byte 15 of the whole payload: recording
            mavlink_msg_v2_extension_pack(sysid, compid, &message, 0, 0, 0, 0, payload);
            return message;
        };
        // Emitting the vehicle's signal directly skips the link, so any sender id can be tried.
        // The camera reacts within the emit, which is why no wait is needed before the checks.
        emit _c().vehicle->mavlinkMessageReceived(frame(kSystemId + 1, kCameraId));
        emit _c().vehicle->mavlinkMessageReceived(frame(kSystemId, kCameraId + 1));
        QVERIFY(!_camera->recordingCh0());
        // The same frame from the right system and component does take effect, so the two before
        // it were turned away for their sender and not for their content.
        emit _c().vehicle->mavlinkMessageReceived(frame(kSystemId, kCameraId));
        QVERIFY(_camera->recordingCh0());
    }
};

VNT_TEST_APP_MAIN(NextVisionCameraTest)

#include "NextVisionCameraTest.moc"
