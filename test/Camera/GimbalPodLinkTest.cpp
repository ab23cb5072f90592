#include "VehicleTestFixture.h"

#include "AppSettings.h"
#include "SettingsManager.h"
#include "VntCameraControl.h"
#include "VntCameraManager.h"
#include "VntPodCommands.h"
#include "VntPodFrames.h"
#include "VntPodAddress.h"
#include "SimulatedPod.h"
#include "VntTestApp.h"
#include "../common/VntPeerSkip.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <limits>

#include <memory>

namespace {

constexpr uint8_t podTestSystemId = 31;

SettingsManager* podSettings() { return vntApp()->toolbox()->settingsManager(); }

QByteArray hexBytes(const char* text) { return QByteArray::fromHex(text); }

using FakePod = SimulatedPod;

int countOf(const QByteArray& haystack, const QByteArray& needle) { return SimulatedPod::countOf(haystack, needle); }

mavlink_camera_information_t podRecord(const char* model)
{
    mavlink_camera_information_t info{};
    std::memcpy(info.model_name, model, strlen(model));
    std::memcpy(info.vendor_name, model, strlen(model));
    info.flags = VntCameraControl::podCapabilityFlags;
    return info;
}

QByteArray inyyoReply(bool longFrame, quint16 laserDecimetres, qint16 yawTenths, qint16 pitchTenths, qint8 zoom,
                      quint8 tracking)
{
    QByteArray payload(longFrame ? 25 : 20, '\0');
    payload[0] = static_cast<char>(laserDecimetres & 0xFF);
    payload[1] = static_cast<char>(laserDecimetres >> 8);
    payload[4] = static_cast<char>(yawTenths & 0xFF);
    payload[5] = static_cast<char>((yawTenths >> 8) & 0xFF);
    payload[6] = static_cast<char>(pitchTenths & 0xFF);
    payload[7] = static_cast<char>((pitchTenths >> 8) & 0xFF);
    payload[8] = static_cast<char>(zoom);
    payload[9] = static_cast<char>(tracking);
    if (longFrame) {
        payload[24] = char(0x7F);   // has no meaning
    }
    QByteArray frame = hexBytes("EE01");
    frame.append(longFrame ? char(0x1D) : char(0x18));
    frame.append(payload);
    quint32 sum = 0;
    for (const char c : frame) {
        sum += static_cast<quint8>(c);
    }
    frame.append(static_cast<char>(sum & 0xFF));
    return frame;
}

} // namespace

// The pod link against fake pods on loopback addresses: what each family is
// sent on connecting and every 500 ms, what their replies fill in, losing and
// regaining the pod, and the address the link chooses.
class GimbalPodLinkTest : public QObject
{
    Q_OBJECT

private:
    struct Connected {
        StationFixture                    station;
        SharedLinkInterfacePtr            link;
        std::unique_ptr<SimulatedVehicle> sim;
        QPointer<Vehicle>                 vehicle;
    };

    static bool _connect(Connected& c)
    {
        c.link = c.station.connectUdpLink();
        c.sim  = c.link ? StationFixture::simulatedVehicle(c.link, podTestSystemId) : nullptr;
        if (!c.sim) {
            return false;
        }
        c.sim->answerConnectRequests(0x2000);
        c.vehicle = c.station.hear(c.sim.get());
        return c.vehicle && StationFixture::settleInitialConnect(c.vehicle, c.sim.get());
    }

    static void _resetSettings()
    {
        AppSettings* app = podSettings()->appSettings();
        app->podTcpIpAddr()->setRawValue(QString());
        app->podTcpIpPort()->setRawValue(0);
        app->inyyoViewlinkPodIpAddr()->setRawValue(QString());
        app->siyiPodIpAddr()->setRawValue(QString());
        app->skydroidPodIpAddr()->setRawValue(QString());
    }

    static int _messages(const QString& text)
    {
        // As the debug line quotes it: inner quotes escaped.
        QString quoted = text;
        quoted.replace(QLatin1Char('"'), QLatin1String("\\\""));
        return VntTestApp::consoleLines(QStringLiteral("Pod message: \"%1\"").arg(quoted)).size();
    }

private slots:
    void initTestCase()
    {
        VntTestApp::captureConsole();
        QLoggingCategory::setFilterRules(QStringLiteral("GimbalPodLog.debug=true"));
    }
    void cleanupTestCase() { VntTestApp::releaseConsole(); }
    void init() { _resetSettings(); }
    void cleanup() { _resetSettings(); }

    // A SIYI pod: the 0x15 request on connecting, then every 500 ms the
    // configuration and hardware-id requests and the heartbeat until the
    // replies arrive; replies split, garbled and with broken CRCs.
    void siyiPod()
    {
        Connected c;
        QVERIFY(_connect(c));
        FakePod pod;
        QVERIFY(pod.listen("127.0.0.23"));
        podSettings()->appSettings()->podTcpIpAddr()->setRawValue(pod.address());
        podSettings()->appSettings()->podTcpIpPort()->setRawValue(pod.port());

        const mavlink_camera_information_t info = podRecord("A8MINI");
        // Timed from before the link exists: the polls' timer starts with the
        // connection, which the test may see only some time later.
        QElapsedTimer sinceConnect;
        sinceConnect.start();
        VntCameraControl camera(&info, c.vehicle, 100);
        QTRY_VERIFY(camera.podConnected());
        QVERIFY(!camera.findChildren<QTcpSocket*>().isEmpty());
        QTRY_VERIFY(pod.current().size() >= 10);
        QCOMPARE(pod.current().left(10), hexBytes("55660100000000 15D196"));
        QCOMPARE(_messages(QStringLiteral("Pod A8MINI tcp connect success")), 1);

        const QByteArray config    = hexBytes("556601000000000A0F75");
        const QByteArray hardware  = hexBytes("556601000000000207F4");
        const QByteArray heartbeat = hexBytes("5566010100000000005 98B");
        QTRY_VERIFY(countOf(pod.current(), heartbeat) >= 2);
        // Two polls are two periods of 500 ms (a coarse timer may run 5 % early).
        QVERIFY2(sinceConnect.elapsed() >= 900, qPrintable(QString::number(sinceConnect.elapsed())));
        QCOMPARE(pod.current().mid(10, 31), config + hardware + heartbeat);

        // The hardware id names the pod and ends its request.
        pod.send(hexBytes("0000") + VntPodFrames::siyi(0x02, 0, 0x02, QByteArray("73ABCDEFGHIJKL")));
        QTRY_COMPARE(camera.podName(), QStringLiteral("A8MINI"));
        pod.received.last().clear();
        QTRY_VERIFY(countOf(pod.current(), heartbeat) >= 2);
        QCOMPARE(countOf(pod.current(), hardware), 0);
        QVERIFY(countOf(pod.current(), config) >= 2);

        // Recording state 1 after 0: "recording begin" once; the request stops.
        const QByteArray stopped = VntPodFrames::siyi(0x02, 0, 0x0A, hexBytes("00000000000000"));
        const QByteArray running = VntPodFrames::siyi(0x02, 0, 0x0A, hexBytes("00000001000000"));
        pod.send(stopped);
        QTRY_COMPARE(_messages(QStringLiteral("A8MINI recording stop")), 1);
        QCOMPARE(camera.videoStatus(), VntCameraControl::VIDEO_CAPTURE_STATUS_STOPPED);
        // A configuration reply too short to hold the recording state is ignored.
        pod.send(VntPodFrames::siyi(0x02, 0, 0x0A, hexBytes("000001")));
        pod.send(VntPodFrames::siyi(0x02, 0, 0x0B, hexBytes("")));
        QTest::qWait(300);
        QCOMPARE(camera.videoStatus(), VntCameraControl::VIDEO_CAPTURE_STATUS_STOPPED);
        QCOMPARE(_messages(QStringLiteral("A8MINI recording begin")), 0);
        // Split in two writes, behind garbage and a frame with a broken CRC.
        QByteArray broken = running;
        broken[broken.size() - 1] = static_cast<char>(broken.at(broken.size() - 1) ^ 0x01);
        const QByteArray stream = hexBytes("5512") + broken + running;
        pod.send(stream.left(9));
        QTest::qWait(50);
        pod.send(stream.mid(9));
        QTRY_COMPARE(_messages(QStringLiteral("A8MINI recording begin")), 1);
        QCOMPARE(camera.videoStatus(), VntCameraControl::VIDEO_CAPTURE_STATUS_RUNNING);
        pod.send(running + running);
        pod.send(VntPodFrames::siyi(0x02, 0, 0x0A, hexBytes("00000003000000")));
        QTRY_COMPARE(_messages(QStringLiteral("A8MINI recording data lost, please check TF card !")), 1);
        QCOMPARE(_messages(QStringLiteral("A8MINI recording begin")), 1);
        pod.received.last().clear();
        QTRY_VERIFY(countOf(pod.current(), heartbeat) >= 2);
        QCOMPARE(countOf(pod.current(), config), 0);

        // A photo result is shown once per change.
        pod.send(VntPodFrames::siyi(0x02, 0, 0x0B, hexBytes("00")));
        pod.send(VntPodFrames::siyi(0x02, 0, 0x0B, hexBytes("00")));
        pod.send(VntPodFrames::siyi(0x02, 0, 0x0B, hexBytes("01")));
        QTRY_COMPARE(_messages(QStringLiteral("A8MINI take photo fail, please check sd card!")), 1);
        QCOMPARE(_messages(QStringLiteral("A8MINI take photo success")), 1);

        // Operations send their frames on the link; a record frame restarts the request.
        pod.received.last().clear();
        camera.setGimbalCenter();
        camera.rebootPod();
        camera.startVideo();
        QTRY_VERIFY(pod.current().contains(hexBytes("556601020000008001012BB9")));
        QVERIFY(pod.current().startsWith(hexBytes("55660101000000080 1D112")));
        QVERIFY(pod.current().contains(hexBytes("556601010000000C0276EE")));
        QTRY_VERIFY(pod.current().contains(config));

        // Two stop frames count up; moving frames carry sequence 0.
        pod.received.last().clear();
        camera.setGimbalMotion(0, 0);
        camera.setGimbalMotion(30, -40);
        camera.setGimbalMotion(0, 0);
        QTRY_VERIFY(countOf(pod.current(), hexBytes("55660002")) >= 3);
        QVERIFY(pod.current().contains(hexBytes("55660002000100070000")));
        QVERIFY(pod.current().contains(hexBytes("55660002000000070F0F")));
        QVERIFY(pod.current().contains(hexBytes("55660002000200070000")));

        // The vendor gimbal message is ignored while the pod link is up.
        mavlink_morvik_gimbal_camera_state_t state{};
        state.gimbal_pitch = 12;
        state.view_angle_mode = 1;
        camera.handleGimbalState(state);
        QCOMPARE(camera.gimbalPitch(), 361.0);
    }

    // The reboot frame goes to a linked A8MINI pod only, once per call, over
    // its TCP link; before the link is up nothing is sent.
    void rebootPodFrame()
    {
        Connected c;
        QVERIFY(_connect(c));
        FakePod pod;
        QVERIFY(pod.listen("127.0.0.30"));
        const quint16 port = pod.port();
        pod.goAway();   // not there yet
        podSettings()->appSettings()->podTcpIpAddr()->setRawValue(pod.address());
        podSettings()->appSettings()->podTcpIpPort()->setRawValue(port);
        const QByteArray reboot = hexBytes("55 66 01 02 00 00 00 80 01 01 2B B9");
        QCOMPARE(reboot.size(), 12);

        const mavlink_camera_information_t info = podRecord("A8MINI");
        VntCameraControl camera(&info, c.vehicle, 100);
        camera.rebootPod();
        QVERIFY(!camera.podConnected());
        QVERIFY(pod.relisten());
        QTRY_VERIFY_WITH_TIMEOUT(camera.podConnected(), kVntWaitMs);
        QTRY_VERIFY(pod.current().size() >= 10);   // the greeting
        QCOMPARE(countOf(pod.current(), reboot), 0);
        camera.rebootPod();
        QTRY_COMPARE(countOf(pod.current(), reboot), 1);
        QTest::qWait(300);
        QCOMPARE(countOf(pod.current(), reboot), 1);
        QCOMPARE(pod.connections, 1);
    }

    // A Viewlink pod: four initialisation frames, then the 52-byte attitude
    // frame every 500 ms; losing the pod shows the text and reconnects.
    void viewlinkPodLostAndBack()
    {
        Connected c;
        QVERIFY(_connect(c));
        FakePod pod;
        QVERIFY(pod.listen("127.0.0.24"));
        VntCameraControl camera(c.vehicle, 104, QString(), pod.address(), pod.port());
        QCOMPARE(camera.modelName(), QStringLiteral("Viewling"));
        QTRY_VERIFY(camera.podConnected());

        QByteArray init;
        for (const QByteArray& frame : VntPodCommands::viewlinkInit()) {
            init.append(frame);
        }
        QTRY_VERIFY(pod.current().size() >= init.size() + 2 * 52);
        QVERIFY(pod.current().startsWith(init));
        const QByteArray attitude = pod.current().mid(init.size(), 52);
        QCOMPARE(attitude.left(10), hexBytes("EB903055AADC2DB10700"));
        // Its checks follow the inner-frame rules.
        QByteArray inner = attitude.mid(3, 47);
        quint8 check = 0;
        for (int i = 3; i < inner.size(); i++) {
            check ^= static_cast<quint8>(inner.at(i));
        }
        QCOMPARE(static_cast<quint8>(attitude.at(50)), check);
        quint32 sum = 0;
        for (int i = 3; i <= 50; i++) {
            sum += static_cast<quint8>(attitude.at(i));
        }
        QCOMPARE(static_cast<quint8>(attitude.at(51)), static_cast<quint8>(sum & 0xFF));
        // Replies are read and dropped.
        pod.send(hexBytes("EB90055A"));

        // The pod goes: the lost text, then it comes back and is set up again.
        const int connections = pod.connections;
        pod.goAway();
        QTRY_VERIFY(!camera.podConnected());
        QTRY_COMPARE(_messages(QStringLiteral("Viewling Pod tcp connect lost !!!")), 1);
        QTest::qWait(200);
        QVERIFY(pod.relisten());
        QTRY_VERIFY(camera.podConnected());
        QCOMPARE(pod.connections, connections + 1);
        QTRY_VERIFY(pod.current().startsWith(init));
        QCOMPARE(_messages(QStringLiteral("Pod Viewling tcp connect success")), 2);

        // Operations: centre, track switch before moving frames, zoom toggle.
        pod.received.last().clear();
        camera.setGimbalCenter();
        camera.rebootPod();   // an A8MINI frame: not for this pod
        camera.setGimbalMotion(2, 1);
        camera.setIrColor(3);
        QTRY_VERIFY(pod.current().contains(VntPodFrames::viewlink(0x1C, hexBytes("0480"))));
        QVERIFY(!pod.current().contains(hexBytes("556601020000008001012BB9")));
        QVERIFY(pod.current().contains(hexBytes("EB901455AADC113004" "00000000000000000000000000" "2545")
                                       + VntPodFrames::viewlinkTrackSwitch()
                                       + VntPodFrames::viewlinkControl(0x01, 0xFFF1, 30)));
    }

    // The attitude frame's fields, from a vehicle whose facts are set by hand.
    void viewlinkAttitudeFields()
    {
        Connected c;
        QVERIFY(_connect(c));
        Vehicle* vehicle = c.vehicle;
        vehicle->roll()->setRawValue(90.0);
        vehicle->pitch()->setRawValue(-45.0);
        vehicle->heading()->setRawValue(350.0);
        vehicle->altitudeAMSL()->setRawValue(123.4567);
        vehicle->groundSpeed()->setRawValue(12.345);
        const QDateTime when(QDate(2024, 7, 9), QTime(13, 5, 42));
        const QByteArray frame = VntCameraControl::viewlinkAttitudeFrame(vehicle, when);
        QCOMPARE(frame.size(), 52);
        // Angles as the pod takes them: trunc(degrees x 360 / 65536).
        QCOMPARE(frame.mid(16, 6), hexBytes("0000 0000 0001"));
        QCOMPARE(frame.mid(22, 2), hexBytes("4B98"));                    // 9 << 11 | 7 << 7 | 24
        QCOMPARE(frame.mid(24, 3), hexBytes("47EED8"));                  // 47142 s x 100
        QCOMPARE(frame.mid(38, 4), hexBytes("0001E240"));                // 123456 mm
        QCOMPARE(frame.mid(42, 2), hexBytes("04D2"));                    // 1234 cm/s
        QCOMPARE(frame.mid(44, 6), QByteArray(6, '\0'));

        // A vehicle that has reported no position and no altitude yet: the
        // position and altitude go out as zero, never as a converted NaN.
        QVERIFY(!vehicle->coordinate().isValid());
        QCOMPARE(frame.mid(30, 8), QByteArray(8, '\0'));
        vehicle->altitudeAMSL()->setRawValue(std::numeric_limits<double>::quiet_NaN());
        vehicle->groundSpeed()->setRawValue(std::numeric_limits<double>::infinity());
        const QByteArray unknown = VntCameraControl::viewlinkAttitudeFrame(vehicle, when);
        QCOMPARE(unknown.mid(30, 14), QByteArray(14, '\0'));
        // An altitude beyond the field saturates.
        vehicle->altitudeAMSL()->setRawValue(1e12);
        QCOMPARE(VntCameraControl::viewlinkAttitudeFrame(vehicle, when).mid(38, 4), hexBytes("7FFFFFFF"));
    }

    // An INYYO pod: nothing on connecting; the first five reads answered with
    // the two request frames; replies fill gimbal angles, zoom, view angles,
    // laser distance and tracking. Two pods interleaved keep apart.
    void inyyoPods()
    {
        Connected c;
        QVERIFY(_connect(c));
        FakePod podA;
        FakePod podB;
        QVERIFY(podA.listen("127.0.0.25"));
        QVERIFY(podB.listen("127.0.0.26"));
        VntCameraControl a(c.vehicle, 101, QString(), podA.address(), podA.port());
        VntCameraControl b(c.vehicle, 101, QString(), podB.address(), podB.port());
        QTRY_VERIFY(a.podConnected() && b.podConnected());
        QTest::qWait(1100);
        QVERIFY(podA.current().isEmpty());

        QSignalSpy laser(&a, &VntCameraControl::laserDistanceChanged);
        QSignalSpy tracking(&a, &VntCameraControl::autoTrackChanged);
        const QByteArray replyA = inyyoReply(true, 1234, -300, 450, 12, 1);
        const QByteArray replyB = inyyoReply(false, 50, 100, -200, 3, 0);
        // Halves of the two pods' frames arrive interleaved.
        podA.send(replyA.left(15));
        podB.send(replyB.left(10));
        QTRY_VERIFY(podA.current().size() >= 14 && podB.current().size() >= 14);
        podA.send(replyA.mid(15));
        podB.send(replyB.mid(10));
        QTRY_COMPARE(laser.count(), 1);
        QTRY_COMPARE(b.laserDistance(), 5.0);
        QCOMPARE(a.laserDistance(), 123.4);
        QCOMPARE(a.gimbalYaw(), 60.0);
        QCOMPARE(a.gimbalPitch(), 45.0);
        QCOMPARE(a.zoomLevel(), 12.0);
        QVERIFY(a.autoTrack());
        QCOMPARE(tracking.count(), 1);
        QVERIFY(qAbs(a.horizontalViewAngle() - 7.05) < 1e-5);
        QVERIFY(qAbs(a.verticalViewAngle() - 3.52) < 1e-5);
        QCOMPARE(a.cameraZoomLevelMax(), 40.0);
        QCOMPARE(a.cameraHorizontalViewAngleMax(), static_cast<double>(61.11f));
        QCOMPARE(a.viewAngleValid(), 1);
        QCOMPARE(a.targetXmax(), qint16(0));
        QCOMPARE(b.gimbalYaw(), 100.0);
        QCOMPARE(b.gimbalPitch(), -20.0);
        const double h3 = static_cast<double>(static_cast<float>(0.343 * 9 - 9.7678 * 3 + 70.676));
        QCOMPARE(b.horizontalViewAngle(), h3);
        QVERIFY(!b.autoTrack());

        // A zoom outside the lens table keeps this pod's own last angles.
        podA.send(inyyoReply(true, 0, 0, 0, 45, 0));
        QTRY_COMPARE(a.zoomLevel(), 45.0);
        QVERIFY(qAbs(a.horizontalViewAngle() - 7.05) < 1e-5);
        // An angle above 360 is not stored; a zoom of 0 leaves the level.
        podA.send(inyyoReply(false, 0, 3000, 3700, 0, 0));
        QTRY_COMPARE(laser.count(), 3);
        QCOMPARE(a.gimbalYaw(), 90.0);
        QCOMPARE(a.gimbalPitch(), 0.0);
        QCOMPARE(a.zoomLevel(), 45.0);

        // The request pair answers the first five reads only.
        for (int i = 0; i < 4; i++) {
            podA.send(inyyoReply(false, 0, 0, 0, 1, 0));
            QTRY_COMPARE(laser.count(), 4 + i);
        }
        QTest::qWait(200);
        const QByteArray requests = VntPodCommands::inyyoRequests().join();
        QCOMPARE(countOf(podA.current(), requests), 5);
        QCOMPARE(countOf(podB.current(), requests), 2);

        // Zoom toggles are the pod's own: four startZoom(-1) on one pod.
        podA.received.last().clear();
        podB.received.last().clear();
        a.startZoom(-1);
        b.startZoom(-1);
        a.startZoom(-1);
        a.startZoom(-1);
        a.startZoom(-1);
        QTRY_COMPARE(podA.current().size(), 28);
        QCOMPARE(podA.current(), hexBytes("FF010040040045" "FF011700010019" "FF010040040045" "FF01170002001A"));
        QTRY_COMPARE(podB.current(), hexBytes("FF010040040045"));

        // Yaw mode, IR colour and the track point with their texts.
        podA.received.last().clear();
        a.setYawMode(2);
        a.setIrColor(1);
        a.setAutoTrackCmd(10, 20);
        QTRY_COMPARE(podA.current(), hexBytes("FF011301000015" "FF011500010017" "FF0111000A1430"));
        QVERIFY(_messages(QStringLiteral("Yaw lock")) >= 1);
        QVERIFY(_messages(QStringLiteral("Black hot")) >= 1);
        QCOMPARE(_messages(QStringLiteral("Auto track: 10 20")), 1);
    }

    // Which address the link goes to.
    void addressChoice()
    {
        // A MAVLink camera opens no socket.
        const mavlink_camera_information_t plain = podRecord("Seer 3");
        VntCameraControl mavlinkCamera(&plain, nullptr, 100);
        QTest::qWait(100);
        QVERIFY(mavlinkCamera.findChildren<QTcpSocket*>().isEmpty());

        // A pod list address with port 0 falls back to the built-in address of
        // the family (INYYO and Viewlink: port 2000).
        FakePod builtIn;
        if (!builtIn.listen("127.0.0.27", VntCameraControl::inyyoViewlinkPodPort)) {
            VNT_SKIP_WITHOUT_PEER("port 2000 on 127.0.0.27 is taken");
        }
        podSettings()->appSettings()->inyyoViewlinkPodIpAddr()->setRawValue(builtIn.address());
        VntCameraControl pod(nullptr, 101, QString(), QStringLiteral("127.0.0.28"), 0);
        QTRY_VERIFY(pod.podConnected());
        QCOMPARE(builtIn.connections, 1);
    }

    // An unreachable pod is tried again every 3000 ms, silently.
    void unreachableRetries()
    {
        const int lostBefore = _messages(QStringLiteral("Viewling Pod tcp connect lost !!!"));
        FakePod pod;
        QVERIFY(pod.listen("127.0.0.29"));
        const quint16 port = pod.port();
        pod.goAway();
        QElapsedTimer sinceStart;
        sinceStart.start();
        VntCameraControl camera(nullptr, 104, QString(), QStringLiteral("127.0.0.29"), port);
        QTest::qWait(500);
        QVERIFY(!camera.podConnected());
        QVERIFY(pod.relisten());
        // Connected by the retry, 3 s after the first attempt.
        QTRY_VERIFY(camera.podConnected());
        QVERIFY2(sinceStart.elapsed() >= 2800, qPrintable(QString::number(sinceStart.elapsed())));
        QCOMPARE(_messages(QStringLiteral("Viewling Pod tcp connect lost !!!")), lostBefore);
    }

    void unusableAddressIsExplained_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("message");
        const QString none = QStringLiteral("No address is set for the Viewling pod: enter it as \"%1\" in Settings, General, Video.");
        const QString bad = QStringLiteral("The Viewling pod address \"%1\" is not an IP address or host name: correct \"%2\" in "
                                           "Settings, General, Video.");
        const QString family = QStringLiteral("ZingTo and PinLing pod address (INYYO, Viewlink)");
        const QString shared = QStringLiteral("Pod TCP address (used instead of the pod's own when set)");
        QTest::newRow("empty") << "inyyoViewlinkPodIpAddr" << "" << none.arg(family);
        QTest::newRow("spaces") << "inyyoViewlinkPodIpAddr" << "   " << none.arg(family);
        QTest::newRow("three numbers") << "inyyoViewlinkPodIpAddr" << "192.168.1" << bad.arg("192.168.1", family);
        QTest::newRow("number above 255") << "inyyoViewlinkPodIpAddr" << " 300.1.2.3 " << bad.arg("300.1.2.3", family);
        QTest::newRow("with a port") << "inyyoViewlinkPodIpAddr" << "10.0.0.5:2000" << bad.arg("10.0.0.5:2000", family);
        QTest::newRow("space inside") << "inyyoViewlinkPodIpAddr" << "pod one" << bad.arg("pod one", family);
        QTest::newRow("shared, hyphen first") << "podTcpIpAddr" << "-pod.local" << bad.arg("-pod.local", shared);
        QTest::newRow("shared, empty label") << "podTcpIpAddr" << "pod..local" << bad.arg("pod..local", shared);
    }

    // An empty or mistyped pod address is named in the window, with the
    // setting to correct, and nothing is looked up or connected.
    void unusableAddressIsExplained()
    {
        QFETCH(QString, setting);
        QFETCH(QString, address);
        QFETCH(QString, message);
        AppSettings* app = podSettings()->appSettings();
        app->podTcpIpPort()->setRawValue(VntCameraControl::inyyoViewlinkPodPort);
        if (setting == QLatin1String("podTcpIpAddr")) {
            app->podTcpIpAddr()->setRawValue(address);
            app->inyyoViewlinkPodIpAddr()->setRawValue(QStringLiteral("127.0.0.30"));
        } else {
            app->inyyoViewlinkPodIpAddr()->setRawValue(address);
        }
        const int before = _messages(message);
        VntCameraControl camera(nullptr, 104, QString(), QString(), -1);
        QCOMPARE(_messages(message), before + 1);
        const QList<QTcpSocket*> sockets = camera.findChildren<QTcpSocket*>();
        QCOMPARE(sockets.size(), 1);
        QCOMPARE(sockets.first()->state(), QAbstractSocket::UnconnectedState);
        QVERIFY(!camera.podConnected());
    }

    // The Skydroid 3-axis pod's address is checked alike: no socket for a
    // mistyped one, and the message names its setting.
    void skydroidAddressIsExplained()
    {
        podSettings()->appSettings()->skydroidPodIpAddr()->setRawValue(QStringLiteral("192.168.144"));
        const QString message = QStringLiteral("The %1 pod address \"192.168.144\" is not an IP address or host name: correct "
                                               "\"Skydroid 3-axis pod address\" in Settings, General, Video.")
                                    .arg(QLatin1String(VntCameraControl::skydroid3AxisModel));
        const int before = _messages(message);
        const mavlink_camera_information_t info = podRecord(VntCameraControl::skydroid3AxisModel);
        VntCameraControl camera(&info, nullptr, 100);
        QCOMPARE(_messages(message), before + 1);
        QVERIFY(camera.findChildren<QTcpSocket*>().isEmpty());
    }

    // Valid addresses: IPv4, IPv6 and host names, as the pod link takes them.
    void validAddresses_data()
    {
        QTest::addColumn<QString>("address");
        for (const char* address : { "192.168.144.25", "127.0.0.1", "::1", "fe80::1", "pod", "pod-7.local", "10.0.0.5.example" }) {
            QTest::newRow(address) << QString::fromLatin1(address);
        }
    }
    void validAddresses()
    {
        QFETCH(QString, address);
        QVERIFY(VntPodAddress::isValid(address));
        QVERIFY(VntPodAddress::problem(address, QStringLiteral("X"), QStringLiteral("Y")).isEmpty());
    }

    // Said once while the address stays empty, not at every retry; once the
    // address is typed, the next retry connects.
    void typedAddressConnectsAtRetry()
    {
        FakePod pod;
        QVERIFY(pod.listen("127.0.0.31"));
        AppSettings* app = podSettings()->appSettings();
        app->podTcpIpPort()->setRawValue(pod.port());
        const QString message = QStringLiteral("No address is set for the Viewling pod: enter it as \"%1\" in Settings, General, Video.")
                                    .arg(app->inyyoViewlinkPodIpAddr()->shortDescription());
        const QString attempt = QStringLiteral("podConnectToHost with default ip");
        const int messagesBefore = _messages(message);
        const int attemptsBefore = VntTestApp::consoleLines(attempt).size();
        VntCameraControl camera(nullptr, 104, QString(), QString(), -1);
        QCOMPARE(_messages(message), messagesBefore + 1);
        // A retry with the address still empty: silent.
        QTRY_VERIFY_WITH_TIMEOUT(VntTestApp::consoleLines(attempt).size() >= attemptsBefore + 2, kVntWaitMs);
        QCOMPARE(_messages(message), messagesBefore + 1);
        app->podTcpIpAddr()->setRawValue(pod.address());
        QTRY_VERIFY_WITH_TIMEOUT(camera.podConnected(), kVntWaitMs);
        QCOMPARE(pod.connections, 1);
        QCOMPARE(_messages(message), messagesBefore + 1);
    }
};

VNT_TEST_APP_MAIN(GimbalPodLinkTest)
#include "GimbalPodLinkTest.moc"
