#include "AppSettings.h"
#include "FlyViewSettings.h"
#include "SettingsManager.h"
#include "VideoManager.h"
#include "VideoReceiver.h"
#include "VideoSettings.h"
#include "VntApplication.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// A receiver that notes each call; the test plays its reports.
class ScriptedReceiver : public VideoReceiver
{
public:
    QStringList calls;

    QStringList callsOf(const QString& prefix) const
    {
        QStringList matching;
        for (const QString& call : calls) {
            if (call.startsWith(prefix)) {
                matching << call;
            }
        }
        return matching;
    }

    void start(const QString& uri, unsigned timeout, int buffer) override
    {
        calls << QStringLiteral("start %1 %2 %3").arg(uri).arg(timeout).arg(buffer);
    }
    void stop() override { calls << QStringLiteral("stop"); }
    void startDecoding(void* sink) override { calls << (sink ? QStringLiteral("startDecoding sink") : QStringLiteral("startDecoding")); }
    void stopDecoding() override { calls << QStringLiteral("stopDecoding"); }
    void startRecording(const QString& file, FILE_FORMAT format) override
    {
        calls << QStringLiteral("startRecording %1 %2").arg(file).arg(format);
    }
    void stopRecording() override { calls << QStringLiteral("stopRecording"); }
    void takeScreenshot(const QString& file) override { calls << QStringLiteral("takeScreenshot %1").arg(file); }
};

SettingsManager* settings() { return vntApp()->toolbox()->settingsManager(); }
VideoSettings*   video()    { return settings()->videoSettings(); }

QString customSource() { return VideoSettings::videoSourceCustom; }

const QString mainUrl = QStringLiteral("udp://127.0.0.1:5600");
const QString sideUrl = QStringLiteral("udp://127.0.0.1:5601");

} // namespace

// The video manager driving two scripted receivers from the video settings.
class VideoManagerTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ScriptedReceiver> _main;
    std::unique_ptr<ScriptedReceiver> _side;
    std::unique_ptr<VideoManager>     _manager;
    QTemporaryDir                     _saveDir;

    // A manager with the scripted receivers, initialised.
    bool _makeManager()
    {
        _main = std::make_unique<ScriptedReceiver>();
        _side = std::make_unique<ScriptedReceiver>();
        _manager = std::make_unique<VideoManager>(vntApp(), vntApp()->toolbox());
        _manager->setVideoReceivers(_main.get(), _side.get());
        _manager->setToolbox(vntApp()->toolbox());
        _manager->_initVideo();
        return QTest::qWaitFor([this]() { return _manager->videoInitialized(); }, 10000);
    }

    static void _setSource(const QString& source, const QString& main, const QString& side)
    {
        video()->mainUrl()->setRawValue(main);
        video()->sideUrl()->setRawValue(side);
        video()->videoSource()->setRawValue(source);
    }

private slots:
    void initTestCase()
    {
        VntTestApp::captureConsole();
        QLoggingCategory::setFilterRules(QStringLiteral("VideoManagerLog.debug=true"));
        settings()->appSettings()->savePath()->setRawValue(_saveDir.path());
        QDir(_saveDir.path()).mkpath(QStringLiteral("Video"));
        QDir(_saveDir.path()).mkpath(QStringLiteral("Photo"));
    }

    void cleanupTestCase() { VntTestApp::releaseConsole(); }

    void init()
    {
        _setSource(VideoSettings::videoDisabled, QString(), QString());
        settings()->appSettings()->skydroidVideoIpAddr()->setRawValue(QString());
        settings()->flyViewSettings()->showSkydroidCameraControl()->setRawValue(false);
        // The manager's operations are off while unit tests run; these tests are about them.
        VntApplication::setRunningUnitTests(false);
    }

    void cleanup()
    {
        VntApplication::setRunningUnitTests(true);
        _manager.reset();
        _main.reset();
        _side.reset();
    }

    void sources_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("main");
        QTest::addColumn<QString>("side");
        QTest::addColumn<QStringList>("mainCalls");
        QTest::addColumn<QStringList>("sideCalls");
        QTest::addColumn<bool>("hasVideo");
        QTest::addColumn<bool>("hasSideVideo");
        QTest::addColumn<bool>("skydroid");
        const QString skydroid = QStringLiteral("rtsp://127.0.0.9:554/stream=0");
        QTest::newRow("custom, main only") << customSource() << mainUrl << QString()
                                           << QStringList{ "start " + mainUrl + " 0 0" } << QStringList()
                                           << true << false << false;
        QTest::newRow("custom, both") << customSource() << mainUrl << sideUrl
                                      << QStringList{ "start " + mainUrl + " 0 0" }
                                      << QStringList{ "start " + sideUrl + " 0 0" } << true << true << false;
        QTest::newRow("custom, Skydroid stream") << customSource() << skydroid << QString()
                                                 << QStringList{ "start " + skydroid + " 0 0" } << QStringList()
                                                 << true << false << true;
        QTest::newRow("H12") << QStringLiteral("H12") << mainUrl << sideUrl << QStringList{ "stop" }
                             << QStringList{ "stop" } << true << false << true;
        QTest::newRow("T10") << QStringLiteral("T10") << mainUrl << QString() << QStringList{ "stop" }
                             << QStringList{ "stop" } << true << false << true;
        QTest::newRow("disabled") << VideoSettings::videoDisabled << mainUrl << QString() << QStringList{ "stop" }
                                  << QStringList{ "stop" } << false << false << false;
    }

    // Source × addresses → receiver calls and the Skydroid control setting.
    void sources()
    {
        QFETCH(QString, source);
        QFETCH(QString, main);
        QFETCH(QString, side);
        QFETCH(QStringList, mainCalls);
        QFETCH(QStringList, sideCalls);
        QFETCH(bool, hasVideo);
        QFETCH(bool, hasSideVideo);
        QFETCH(bool, skydroid);
        settings()->appSettings()->skydroidVideoIpAddr()->setRawValue(QStringLiteral("127.0.0.9"));
        QVERIFY(_makeManager());
        // Start from another source, so that the row's source is a change.
        video()->videoSource()->setRawValue(source == VideoSettings::videoDisabled ? QStringLiteral("H12")
                                                                                   : VideoSettings::videoDisabled);
        video()->mainUrl()->setRawValue(main);
        video()->sideUrl()->setRawValue(side);
        settings()->flyViewSettings()->showSkydroidCameraControl()->setRawValue(!skydroid);
        _main->calls.clear();
        _side->calls.clear();
        video()->videoSource()->setRawValue(source);
        QCOMPARE(_main->calls, mainCalls);
        QCOMPARE(_side->calls, sideCalls);
        QCOMPARE(_manager->hasVideo(), hasVideo);
        QCOMPARE(_manager->isFFmpeg(), source == customSource());
        QCOMPARE(_manager->hasSideVideo(), hasSideVideo);
        QCOMPARE(settings()->flyViewSettings()->showSkydroidCameraControl()->rawValue().toBool(), skydroid);
    }

    // Start reports: OK asks for decoding, a failure is retried after 1000 ms,
    // a bad address or state is not.
    void startReports()
    {
        _setSource(customSource(), mainUrl, sideUrl);
        QVERIFY(_makeManager());
        QCOMPARE(_main->callsOf("start").size(), 1);   // initialisation starts both
        QCOMPARE(_side->callsOf("start").size(), 1);

        emit _main->onStartComplete(VideoReceiver::STATUS_OK);
        QTRY_COMPARE(_main->callsOf("startDecoding"), QStringList{ "startDecoding" });

        QElapsedTimer sinceFail;
        sinceFail.start();
        emit _side->onStartComplete(VideoReceiver::STATUS_FAIL);
        QTRY_COMPARE(_side->callsOf("start " + sideUrl).size(), 2);
        // A timer may fire up to 5 % early.
        QVERIFY2(sinceFail.elapsed() >= 950, qPrintable(QString::number(sinceFail.elapsed())));

        emit _side->onStartComplete(VideoReceiver::STATUS_INVALID_URL);
        emit _side->onStartComplete(VideoReceiver::STATUS_INVALID_STATE);
        QTest::qWait(1500);
        QCOMPARE(_side->callsOf("start " + sideUrl).size(), 2);

        emit _side->onStartComplete(VideoReceiver::STATUS_NOT_IMPLEMENTED);
        QTRY_COMPARE(_side->callsOf("start " + sideUrl).size(), 3);
    }

    // Decoding lost on a running receiver: stopped 2000 ms later and started
    // again once it reports the stop.
    void decodingLost()
    {
        _setSource(customSource(), mainUrl, QString());
        QVERIFY(_makeManager());
        QSignalSpy decoding(_manager.get(), &VideoManager::decodingChanged);
        emit _main->onStartComplete(VideoReceiver::STATUS_OK);
        emit _main->decodingChanged(true);
        QTRY_VERIFY(_manager->decoding());
        _main->calls.clear();

        QElapsedTimer sinceLoss;
        sinceLoss.start();
        emit _main->decodingChanged(false);
        QTRY_VERIFY(!_manager->decoding());
        QCOMPARE(decoding.count(), 2);
        QTRY_COMPARE(_main->calls, QStringList{ "stop" });
        QVERIFY2(sinceLoss.elapsed() >= 1900, qPrintable(QString::number(sinceLoss.elapsed())));
        emit _main->onStopComplete(VideoReceiver::STATUS_OK);
        QTRY_COMPARE(_main->calls, (QStringList{ "stop", "start " + mainUrl + " 0 0" }));

        // Decoding back before the timer ends: no restart.
        _main->calls.clear();
        emit _main->decodingChanged(false);
        emit _main->decodingChanged(true);
        QTest::qWait(2500);
        QVERIFY(_main->calls.isEmpty());
    }

    // A new address while running: stop, then start with it on the stop report.
    void addressWhileRunning()
    {
        _setSource(customSource(), mainUrl, QString());
        QVERIFY(_makeManager());
        emit _main->onStartComplete(VideoReceiver::STATUS_OK);
        QTRY_VERIFY(!_main->callsOf("startDecoding").isEmpty());
        _main->calls.clear();
        const QString other = QStringLiteral("udp://127.0.0.1:5700");
        video()->mainUrl()->setRawValue(other);
        QCOMPARE(_main->calls, QStringList{ "stop" });
        QCOMPARE(_manager->mainUri(), other);
        emit _main->onStopComplete(VideoReceiver::STATUS_OK);
        QTRY_COMPARE(_main->calls, (QStringList{ "stop", "start " + other + " 0 0" }));
        // Stopped receivers are simply started.
        _main->calls.clear();
        video()->mainUrl()->setRawValue(mainUrl);
        QCOMPARE(_main->calls, QStringList{ "start " + mainUrl + " 0 0" });
    }

    void recording()
    {
        _setSource(customSource(), mainUrl, sideUrl);
        video()->recordingFormat()->setRawValue(2);
        QVERIFY(_makeManager());
        const QString folder = settings()->appSettings()->videoSavePath();
        QVERIFY(!folder.isEmpty());

        _manager->startRecording(QStringLiteral("flight1"));
        QCOMPARE(_main->callsOf("startRecording"), QStringList{ "startRecording " + folder + "/flight1.mp4 2" });
        QCOMPARE(_side->callsOf("startRecording"), QStringList{ "startRecording " + folder + "/flight1_side.mp4 2" });
        QVERIFY(QFileInfo::exists(folder + "/flight1.ass"));
        QVERIFY(_manager->subtitleWriter()->capturing());
        _manager->stopRecording();
        QCOMPARE(_main->callsOf("stopRecording").size(), 1);
        QCOMPARE(_side->callsOf("stopRecording").size(), 1);
        QVERIFY(!_manager->subtitleWriter()->capturing());

        _main->calls.clear();
        _manager->startRecording();
        const QString call = _main->callsOf("startRecording").value(0);
        QVERIFY2(QRegularExpression(QStringLiteral("^startRecording %1/\\d{4}-\\d\\d-\\d\\d_\\d\\d\\.\\d\\d\\.\\d\\d\\.mp4 2$")
                                        .arg(QRegularExpression::escape(folder))).match(call).hasMatch(), qPrintable(call));

        // The flag follows the main receiver only.
        QSignalSpy recording(_manager.get(), &VideoManager::recordingChanged);
        emit _side->recordingChanged(true);
        QTest::qWait(100);
        QVERIFY(!_manager->recording());
        emit _main->recordingChanged(true);
        QTRY_VERIFY(_manager->recording());
        emit _main->recordingChanged(false);
        QTRY_VERIFY(!_manager->recording());
        QCOMPARE(recording.count(), 2);

        // Not while another source is selected.
        _main->calls.clear();
        video()->videoSource()->setRawValue(QStringLiteral("H12"));
        _manager->startRecording(QStringLiteral("x"));
        QVERIFY(_main->callsOf("startRecording").isEmpty());
    }

    void snapshots()
    {
        _setSource(customSource(), mainUrl, sideUrl);
        QVERIFY(_makeManager());
        const QString folder = settings()->appSettings()->photoSavePath();
        _manager->grabImage();
        const QString call = _main->callsOf("takeScreenshot").value(0);
        QVERIFY2(QRegularExpression(QStringLiteral("^takeScreenshot %1/\\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d-\\d{3}\\.jpg$")
                                        .arg(QRegularExpression::escape(folder))).match(call).hasMatch(), qPrintable(call));
        _manager->grabImage(QStringLiteral("/tmp/x.jpg"));
        QCOMPARE(_main->callsOf("takeScreenshot").value(1), QStringLiteral("takeScreenshot /tmp/x.jpg"));
        QCOMPARE(_manager->imageFile(), QStringLiteral("/tmp/x.jpg"));
        QVERIFY(_side->callsOf("takeScreenshot").isEmpty());
    }

    void fullScreenNeedsVehicle()
    {
        QVERIFY(_makeManager());
        QSignalSpy changed(_manager.get(), &VideoManager::fullScreenChanged);
        _manager->setFullScreen(true);
        QVERIFY(!_manager->fullScreen());
        QCOMPARE(changed.count(), 1);
        _manager->setFullScreen(false);
        QCOMPARE(changed.count(), 2);
        // Without camera streams the setting's aspect ratio stands.
        video()->aspectRatio()->setRawValue(1.5);
        QCOMPARE(_manager->aspectRatio(), 1.5);
        QCOMPARE(_manager->thermalHfov(), 1.5);
        QCOMPARE(_manager->thermalAspectRatio(), 1.0);
        QCOMPARE(_manager->hfov(), 1.0);
        QVERIFY(!_manager->hasThermal());
    }

    void unitTestsKeepItIdle()
    {
        _setSource(customSource(), mainUrl, sideUrl);
        QVERIFY(_makeManager());
        _main->calls.clear();
        VntApplication::setRunningUnitTests(true);
        _manager->startVideo();
        _manager->stopVideo();
        _manager->startRecording(QStringLiteral("a"));
        _manager->grabImage();
        video()->mainUrl()->setRawValue(QStringLiteral("udp://127.0.0.1:5800"));
        QVERIFY(_main->calls.isEmpty());
    }
};

VNT_TEST_APP_MAIN(VideoManagerTest)

#include "VideoManagerTest.moc"
