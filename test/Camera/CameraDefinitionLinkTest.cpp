/*
 * Runs a simulated vehicle with one camera against the station code and checks the camera control
 * that results. initTestCase starts the loopback server and points the save path at a temporary
 * directory; both tests then build their own connection through _connect. The first test deletes
 * the cache file, so the definition has to be downloaded, and then follows writes, time-outs, a
 * refusal and status messages. The second test needs the cache file the first one leaves behind,
 * so their order of declaration matters. Most checks wait with the QTRY macros, because the
 * answers arrive while the event loop runs.
 */
#include "VehicleTestFixture.h"

#include "AppSettings.h"
#include "Fact.h"
#include "LoopbackHttpsServer.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "SimulatedCamera.h"
#include "VntCameraControl.h"
#include "VntCameraManager.h"
#include "VntCameraParamIO.h"
#include "VntRecordingSpeech.h"
#include "VntTestApp.h"

#include "mavlink_msg_camera_capture_status.h"
#include "../common/VntPeerSkip.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

constexpr uint8_t  kDefSystemId = 14;
constexpr uint8_t  kDefCameraId = 100;
// _cacheFile and firstConnection spell this version out as 007 in the file name, so a new number
// has to be changed there too.
constexpr uint16_t kDefVersion  = 7;
const char* const  kDefPath     = "/AB_X1.xml";

QByteArray linkFixture()
{
    // An unreadable resource gives an empty array rather than an error here; the failure then
    // shows up later, in the connection or the cache comparison.
    QFile file(QStringLiteral(":/cameradef/link.xml"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray le32(quint32 value)
{
    // The byte order is fixed whatever the host: le32(1) is 01 00 00 00.
    QByteArray bytes(4, '\0');
    qToLittleEndian<quint32>(value, bytes.data());
    return bytes;
}

// The camera's own values: what it answers to reads.
void scriptValues(SimulatedCamera& camera)
{
    camera.setExtParam(QStringLiteral("CAM_MODE"), 5, le32(1));
    camera.setExtParam(QStringLiteral("CAM_VIDRES"), 1, QByteArray(1, '\x01'));
    camera.setExtParam(QStringLiteral("CAM_EV"), 9, QByteArray::fromHex("0000003F"));   // 0.5
    // Little-endian in two bytes, so firstConnection expects to read 2.
    camera.setExtParam(QStringLiteral("CAM_SIXTEENCHARS"), 4, QByteArray::fromHex("0200"));
}

} // namespace

// A camera of the simulated vehicle whose definition comes from a loopback
// HTTPS server, then from the cache: its settings, kept in step over the
// extended parameter messages, and its status. Runs with LANG=zh_CN.UTF-8.
class CameraDefinitionLinkTest : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the simulated vehicle goes before the link it was
    // made from, and the link before the station. The QPointers turn null if the station deletes
    // its objects earlier.
    struct Connected {
        StationFixture                    station;
        SharedLinkInterfacePtr            link;
        std::unique_ptr<SimulatedVehicle> sim;
        QPointer<Vehicle>                 vehicle;
        SimulatedCamera*                  camera = nullptr;
        QPointer<VntCameraControl>        control;
    };

    LoopbackHttpsServer _server;
    // Lives as long as the test object, so the cache written by the first test is still there for
    // the second.
    QTemporaryDir       _save;

    // Gives up with false at the first step that fails, leaving c partly filled; callers must
    // check the result before using its pointers.
    bool _connect(Connected& c)
    {
        c.link = c.station.connectUdpLink();
        c.sim  = c.link ? StationFixture::simulatedVehicle(c.link, kDefSystemId) : nullptr;
        if (!c.sim) {
            return false;
        }
        c.sim->answerConnectRequests(0x2000);
        c.vehicle = c.station.hear(c.sim.get());
        if (!c.vehicle || !c.vehicle->cameraManager() || !StationFixture::settleInitialConnect(c.vehicle, c.sim.get())) {
            return false;
        }
        c.camera = new SimulatedCamera(c.sim.get(), kDefCameraId);
        // Information and parameter values are in place before the heartbeats start, so whatever
        // the station asks once it hears the camera already has an answer.
        c.camera->setInformation(QStringLiteral("AB"), QStringLiteral("X1"), 0x000000C7, 0,
                                 _server.url(QString::fromLatin1(kDefPath)), kDefVersion);
        scriptValues(*c.camera);
        c.camera->startHeartbeats(1000);
        VntCameraManager* manager = c.vehicle->cameraManager();
        if (!QTest::qWaitFor([manager]() { return manager->cameras()->count() == 1; }, kVntWaitMs)) {
            return false;
        }
        c.control = manager->currentCameraInstance();
        // The control is tested again inside the wait because events run there and could delete
        // it.
        return c.control && QTest::qWaitFor([&c]() { return c.control && c.control->paramComplete(); }, kVntWaitMs);
    }

    QString _cacheFile() const
    {
        return vntApp()->toolbox()->settingsManager()->appSettings()->parameterSavePath() + QStringLiteral("/AB_X1_007.xml");
    }

private slots:
    void initTestCase()
    {
        VntTestApp::captureConsole();
        if (!_server.start()) {
            VNT_SKIP_WITHOUT_PEER(qPrintable(QStringLiteral("no loopback HTTPS server: %1").arg(_server.error())));
        }
        _server.setAnswer(QString::fromLatin1(kDefPath), LoopbackHttpsServer::Answer{ 200, linkFixture(), QByteArray() });
        AppSettings* settings = vntApp()->toolbox()->settingsManager()->appSettings();
        // Set before the directory is made, since parameterSavePath lies below it: the cache ends
        // up in Parameters under the temporary directory.
        settings->savePath()->setRawValue(_save.path());
        QVERIFY(QDir().mkpath(settings->parameterSavePath()));
    }

    void cleanupTestCase()
    {
        vntApp()->toolbox()->settingsManager()->appSettings()->savePath()->setRawValue(QString());
        VntTestApp::releaseConsole();
    }

    // First connection: one download, the cache written with the appended line
    // feed; the settings read once each and kept in step.
    void firstConnection()
    {
        // A cache file left in place could serve the definition, and the single download expected
        // below would not happen.
        QFile::remove(_cacheFile());
        _server.clearAnswers();
        _server.setAnswer(QString::fromLatin1(kDefPath), LoopbackHttpsServer::Answer{ 200, linkFixture(), QByteArray() });
        Connected c;
        QVERIFY(_connect(c));
        VntCameraControl* control = c.control;
        QCOMPARE(_server.requests(), QStringList{ QString::fromLatin1(kDefPath) });
        QCOMPARE(control->definitionCacheFile(), _save.path() + QStringLiteral("/Parameters/AB_X1_007.xml"));
        QFile cache(_cacheFile());
        QVERIFY(cache.open(QIODevice::ReadOnly));
        QCOMPARE(cache.readAll(), linkFixture() + "\n");
        QVERIFY(!control->definitionCached());

        // Each readable parameter was read once; the write-only one never.
        QStringList reads = c.camera->paramReads();
        // The order of the reads is not part of the check, but their number is: a second read of a
        // name would lengthen the list and fail.
        reads.sort();
        QCOMPARE(reads, (QStringList{ "CAM_EV", "CAM_MODE", "CAM_SIXTEENCHARS", "CAM_VIDRES" }));
        QCOMPARE(control->getFact(QStringLiteral("CAM_EV"))->rawValue().toDouble(), 0.5);
        QCOMPARE(control->getFact(QStringLiteral("CAM_SIXTEENCHARS"))->rawValue().toInt(), 2);
        QVERIFY(c.camera->paramSets().isEmpty());   // values from the camera are not written back

        // zh_CN takes the "zh-CN" locale for descriptions and labels; names and values stay.
        Fact* mode = control->getFact(QStringLiteral("CAM_MODE"));
        QCOMPARE(QLocale::system().name(), QStringLiteral("zh_CN"));
        QCOMPARE(mode->shortDescription(), QString::fromUtf8("相机模式"));
        QCOMPARE(mode->enumStrings(), (QStringList{ "Photo", QString::fromUtf8("视频") }));
        QCOMPARE(mode->enumValues(), (QVariantList{ 0u, 1u }));
        QVERIFY(control->activeSettings().contains(QStringLiteral("CAM_VIDRES")));

        // A changed setting reaches the camera: the name, the type and the bytes.
        control->getFact(QStringLiteral("CAM_EV"))->setRawValue(1.5);
        QTRY_COMPARE(c.camera->paramSets().size(), 1);
        SimulatedCamera::ParamSet set = c.camera->paramSets().first();
        QCOMPARE(set.name, QStringLiteral("CAM_EV"));
        QCOMPARE(set.type, uint8_t(9));
        // 1.5 as a 32-bit float is 0x3FC00000, sent low byte first; 124 zeros fill the value up to
        // 128 bytes. The name is filled up likewise, 6 letters and 10 zeros making 16.
        QCOMPARE(set.value, QByteArray::fromHex("0000C03F") + QByteArray(124, '\0'));
        QCOMPARE(set.rawId, QByteArray("CAM_EV") + QByteArray(10, '\0'));
        VntCameraParamIO* evIO = control->paramIO(QStringLiteral("CAM_EV"));
        QTRY_VERIFY(!evIO->writeTimer().isActive());   // accepted
        QCOMPARE(c.camera->extParamValue(QStringLiteral("CAM_EV")).left(4), QByteArray::fromHex("0000C03F"));

        // An excluding option hides its setting.
        mode->setRawValue(0);
        // Checked without waiting: the active settings must already have changed when setRawValue
        // returns, before the camera has answered.
        QVERIFY(!control->activeSettings().contains(QStringLiteral("CAM_VIDRES")));
        QTRY_COMPARE(c.camera->paramSets().size(), 2);
        // The list keeps growing, so the index is the order of writes: CAM_EV at 0, this one at 1,
        // CAM_SIXTEENCHARS at 2. An extra write placed earlier would shift them.
        QCOMPARE(c.camera->paramSets().at(1).value.left(4), le32(0));
        QCOMPARE(c.camera->paramSets().at(1).type, uint8_t(5));

        // A 16-character name goes without a terminating zero.
        control->getFact(QStringLiteral("CAM_SIXTEENCHARS"))->setRawValue(-3);
        QTRY_COMPARE(c.camera->paramSets().size(), 3);
        QCOMPARE(c.camera->paramSets().at(2).rawId, QByteArray("CAM_SIXTEENCHARS"));
        // -3 in 16 bits is 0xFFFD, low byte first.
        QCOMPARE(c.camera->paramSets().at(2).value.left(2), QByteArray::fromHex("FDFF"));

        // A silent camera: the write goes out 4 times in all, one per time-out.
        c.camera->setParamSetAnswer(QStringLiteral("CAM_VIDRES"), 0, 0, true /* silent */);
        // Starts the count from zero again. CAM_VIDRES is still excluded by CAM_MODE 0 at this
        // point, yet its write goes out all the same.
        c.camera->clearParamTraffic();
        VntCameraParamIO* resIO = control->paramIO(QStringLiteral("CAM_VIDRES"));
        control->getFact(QStringLiteral("CAM_VIDRES"))->setRawValue(0);
        QTRY_COMPARE(c.camera->paramSets().size(), 1);
        // The timer is stopped and its signal fired by name, which saves waiting for real
        // time-outs. Rounds 2, 3 and 4 each bring one more write. In round 5 the timer is still
        // running after the fourth write, but firing it sends nothing and leaves it stopped.
        for (int sent = 2; sent <= 5; sent++) {
            QVERIFY(resIO->writeTimer().isActive());
            resIO->writeTimer().stop();
            QMetaObject::invokeMethod(&resIO->writeTimer(), "timeout");
            if (sent <= 4) {
                QTRY_COMPARE(c.camera->paramSets().size(), sent);
            }
        }
        // Leaves time for an unwanted fifth write to arrive before the count is taken.
        QTest::qWait(300);
        QCOMPARE(c.camera->paramSets().size(), 4);
        QVERIFY(!resIO->writeTimer().isActive());

        // A refused write puts the camera's value back on the fact.
        c.camera->setParamSetAnswer(QStringLiteral("CAM_MODE"), 1 /* VALUE_UNSUPPORTED */);
        mode->setRawValue(1);
        // The fact holds 1 until the refusal arrives, hence the wait. Back at 0, it must keep
        // CAM_VIDRES excluded.
        QTRY_COMPARE(mode->rawValue().toUInt(), 0u);
        QVERIFY(!control->activeSettings().contains(QStringLiteral("CAM_VIDRES")));

        // The status requests of a definition camera.
        QTRY_VERIFY(!c.camera->commands(522).isEmpty());
        QCOMPARE(c.camera->commands(522).first().params[0], 1.0f);
        QCOMPARE(c.camera->commands(522).first().params[1], 0.0f);
        QTRY_VERIFY(!c.camera->commands(525).isEmpty());
        QCOMPARE(c.camera->commands(525).first().params[0], 0.0f);
        QCOMPARE(c.camera->commands(525).first().params[1], 1.0f);

        // A refused photo is spoken; a taken one is not.
        VntRecordingSpeech::texts().clear();
        mavlink_camera_capture_status_t capture{};
        capture.image_status = 4;
        capture.image_count  = 0;
        QVERIFY(c.camera->send(262, SimulatedVehicle::payloadOf(capture)));
        QTRY_VERIFY(VntRecordingSpeech::texts().contains(QStringLiteral("photo capture denied")));
        VntRecordingSpeech::texts().clear();
        // The status stays 4 and only the count rises from 0 to 1, so the count alone decides
        // whether the phrase is spoken.
        capture.image_count = 1;
        QVERIFY(c.camera->send(262, SimulatedVehicle::payloadOf(capture)));
        // Proves that the message was handled; without it, the missing phrase could just mean that
        // nothing had arrived yet.
        QTRY_COMPARE(control->imageCount(), 1);
        QTest::qWait(200);
        QVERIFY(!VntRecordingSpeech::texts().contains(QStringLiteral("photo capture denied")));
        c.camera->stopHeartbeats();
    }

    // Second connection: the cache serves, no request goes out.
    void secondConnection()
    {
        QVERIFY(QFile::exists(_cacheFile()));
        // With no answer set for the path, the definition has to come from the cache file.
        _server.clearAnswers();
        Connected c;
        QVERIFY(_connect(c));
        QVERIFY(_server.requests().isEmpty());
        QVERIFY(c.control->definitionCached());
        QCOMPARE(c.control->version(), 7);
        QVERIFY(c.control->factExists(QStringLiteral("CAM_MODE")));
        c.camera->stopHeartbeats();
    }
};

int main(int argc, char** argv)
{
    // Installed before the tests run, so that spoken phrases land in the texts() list that
    // firstConnection reads.
    VntRecordingSpeech::install();
    CameraDefinitionLinkTest test;
    return VntTestApp::exec(&test, argc, argv);
}

#include "CameraDefinitionLinkTest.moc"
