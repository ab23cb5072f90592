/*
 * Checks which calls the video manager makes on its two receivers when settings change, when a
 * recording or snapshot is asked for, and when a receiver reports something. The receivers do no
 * video work: they write down their calls, and the test emits their signals itself, so starts,
 * stops and losses happen at chosen moments. Calls caused by a setting are compared at once, while
 * reports are handled only when the event loop turns, so their effects are waited for. Tests that
 * need a stream set source and addresses first, then build the manager, whose initialisation
 * starts it.
 */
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
#include <QFile>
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
    // Holds this receiver's own calls of every kind; only start and stop also go to the shared
    // journal.
    QStringList calls;
    // Shared by both receivers of a test: the calls of both in their order.
    QStringList* journal = nullptr;
    // Put before each journal entry, as in "main stop", to tell the two receivers apart.
    QString      name;

    // Matches by prefix, so "start" also finds "startDecoding" and "startRecording". Where such
    // calls may be in the list, ask for "start " with the address, as startReports() does.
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

    // Without a journal the call is kept in the receiver's own list only.
    void note(const QString& call)
    {
        calls << call;
        if (journal) {
            *journal << name + QLatin1Char(' ') + call;
        }
    }

    void start(const QString& uri, unsigned timeout, int buffer) override
    {
        note(QStringLiteral("start %1 %2 %3").arg(uri).arg(timeout).arg(buffer));
    }
    // Gives no report either; a restart that waits for the stop goes on only when the test emits
    // onStopComplete.
    void stop() override { note(QStringLiteral("stop")); }
    // The text differs with and without a sink, so a comparison with plain "startDecoding" also
    // proves that the sink was null.
    void startDecoding(void* sink) override { calls << (sink ? QStringLiteral("startDecoding sink") : QStringLiteral("startDecoding")); }
    void stopDecoding() override { calls << QStringLiteral("stopDecoding"); }
    void startRecording(const QString& file, FILE_FORMAT format) override
    {
        calls << QStringLiteral("startRecording %1 %2").arg(file).arg(format);
    }
    void stopRecording() override { calls << QStringLiteral("stopRecording"); }
    void takeScreenshot(const QString& file) override { calls << QStringLiteral("takeScreenshot %1").arg(file); }
};

// These are the application's own settings, shared by all tests here, so values set by one test
// are still there for the next unless they are set again.
SettingsManager* settings() { return vntApp()->toolbox()->settingsManager(); }
VideoSettings*   video()    { return settings()->videoSettings(); }

QString customSource() { return VideoSettings::videoSourceCustom; }

// The two addresses differ in their port, so the text of a start call shows which of them a
// receiver was given.
const QString mainUrl = QStringLiteral("udp://127.0.0.1:5600");
const QString sideUrl = QStringLiteral("udp://127.0.0.1:5601");

} // namespace

// The video manager driving two scripted receivers from the video settings.
class VideoManagerTest : public QObject
{
    Q_OBJECT

private:
    // The intervals of the manager's restart timers now running.
    QList<int> _armedRestartIntervals() const
    {
        QList<int> intervals;
        for (const QTimer* timer : _manager->findChildren<QTimer*>()) {
            // Told apart by kind only: a running single-shot timer below the manager counts as a
            // restart timer, a repeating one does not.
            if (timer->isActive() && timer->isSingleShot()) {
                intervals << timer->interval();
            }
        }
        return intervals;
    }

    // The manager is given bare pointers to both receivers. They are declared before it, so it is
    // destroyed first.
    std::unique_ptr<ScriptedReceiver> _main;
    std::unique_ptr<ScriptedReceiver> _side;
    std::unique_ptr<VideoManager>     _manager;
    // Serves as the application's save path during the tests and is removed with the test object.
    QTemporaryDir                     _saveDir;
    QStringList                       _journal;

    // A manager with the scripted receivers, initialised.
    bool _makeManager()
    {
        // cleanup() has already dropped the previous manager, so replacing the receivers here
        // leaves none pointing at the old ones.
        _main = std::make_unique<ScriptedReceiver>();
        _side = std::make_unique<ScriptedReceiver>();
        _journal.clear();
        _main->journal = &_journal;
        _main->name    = QStringLiteral("main");
        _side->journal = &_journal;
        _side->name    = QStringLiteral("side");
        _manager = std::make_unique<VideoManager>(vntApp(), vntApp()->toolbox());
        // Handed over before _initVideo(), because the tests count the start calls that
        // initialisation makes on these receivers.
        _manager->setVideoReceivers(_main.get(), _side.get());
        _manager->setToolbox(vntApp()->toolbox());
        _manager->_initVideo();
        // Initialisation may end after _initVideo() has returned. The result goes back to the
        // caller because a QVERIFY in here would leave only this helper, not the test.
        return QTest::qWaitFor([this]() { return _manager->videoInitialized(); }, 10000);
    }

    static void _setSource(const QString& source, const QString& main, const QString& side)
    {
        // The addresses go in before the source, so that a change of source already finds them
        // set.
        video()->mainUrl()->setRawValue(main);
        video()->sideUrl()->setRawValue(side);
        video()->videoSource()->setRawValue(source);
    }

private slots:
    void initTestCase()
    {
        VntTestApp::captureConsole();
        QLoggingCategory::setFilterRules(QStringLiteral("VideoManagerLog.debug=true"));
        // Recordings, subtitles and snapshots then land in the temporary folder instead of the
        // user's own.
        settings()->appSettings()->savePath()->setRawValue(_saveDir.path());
        // Both folders must exist beforehand: recording() opens a subtitle file in the first, and
        // namesStayInTheirFolders() creates a link in the second.
        QDir(_saveDir.path()).mkpath(QStringLiteral("Video"));
        QDir(_saveDir.path()).mkpath(QStringLiteral("Photo"));
    }

    void cleanupTestCase() { VntTestApp::releaseConsole(); }

    void init()
    {
        // Runs before each test, so a manager made without further settings starts with video
        // disabled and no addresses.
        _setSource(VideoSettings::videoDisabled, QString(), QString());
        settings()->appSettings()->skydroidVideoIpAddr()->setRawValue(QString());
        settings()->flyViewSettings()->showSkydroidCameraControl()->setRawValue(false);
    }

    void cleanup()
    {
        // The manager goes first, while the receivers it points to still exist.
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
        // An empty call list means that the receiver is left alone, not even stopped. The two
        // zeros are the timeout and buffer passed to start().
        QTest::newRow("custom, main only") << customSource() << mainUrl << QString()
                                           << QStringList{ "start " + mainUrl + " 0 0" } << QStringList()
                                           << true << false << false;
        QTest::newRow("custom, both") << customSource() << mainUrl << sideUrl
                                      << QStringList{ "start " + mainUrl + " 0 0" }
                                      << QStringList{ "start " + sideUrl + " 0 0" } << true << true << false;
        // The host of this address is the one sources() stores as the Skydroid address, and that
        // match is expected to switch the camera control on.
        QTest::newRow("custom, Skydroid stream") << customSource() << skydroid << QString()
                                                 << QStringList{ "start " + skydroid + " 0 0" } << QStringList()
                                                 << true << false << true;
        // Both addresses are set, yet neither receiver is started: this source has video without
        // FFmpeg, and the side address does not count as side video.
        QTest::newRow("H12") << QStringLiteral("H12") << mainUrl << sideUrl << QStringList{ "stop" }
                             << QStringList{ "stop" } << true << false << true;
        QTest::newRow("T10") << QStringLiteral("T10") << mainUrl << QString() << QStringList{ "stop" }
                             << QStringList{ "stop" } << true << false << true;
        // A main address alone does not make video available while the source is disabled.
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
        // Set to the opposite of what is expected, so the last comparison passes only if the
        // manager has changed it.
        settings()->flyViewSettings()->showSkydroidCameraControl()->setRawValue(!skydroid);
        // Drops the calls made by initialisation and by the intermediate settings; only those of
        // the next source change are compared.
        _main->calls.clear();
        _side->calls.clear();
        video()->videoSource()->setRawValue(source);
        // Compared without waiting: the calls must have been made by the time setRawValue()
        // returns.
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

        // Started before the report is emitted, so the measured time cannot come out shorter than
        // the real delay.
        QElapsedTimer sinceFail;
        sinceFail.start();
        emit _side->onStartComplete(VideoReceiver::STATUS_FAIL);
        // The retry is armed for 1000 ms: not sooner (a timer may fire up to
        // 5 % early) and not later (the armed interval itself).
        QTRY_COMPARE(_armedRestartIntervals(), QList<int>{ 1000 });
        // One start from initialisation and one from the retry make two.
        QTRY_COMPARE(_side->callsOf("start " + sideUrl).size(), 2);
        QVERIFY2(sinceFail.elapsed() >= 950, qPrintable(QString::number(sinceFail.elapsed())));
        // The timer has fired and is not armed again by the retry itself; that would take another
        // failure report.
        QCOMPARE(_armedRestartIntervals(), QList<int>{});

        emit _side->onStartComplete(VideoReceiver::STATUS_INVALID_URL);
        emit _side->onStartComplete(VideoReceiver::STATUS_INVALID_STATE);
        // Longer than the retry interval of 1000 ms, so a retry wrongly armed by either report
        // would show up as a third start.
        QTest::qWait(1500);
        QCOMPARE(_side->callsOf("start " + sideUrl).size(), 2);

        // Treated like a failure: this status is retried as well, which gives the third start.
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
        // One change to decoding and one back make two signals.
        QCOMPARE(decoding.count(), 2);
        // The loss only arms the timer; the stop follows when it ends.
        QCOMPARE(_armedRestartIntervals(), QList<int>{ 2000 });
        QTRY_COMPARE(_main->calls, QStringList{ "stop" });
        QVERIFY2(sinceLoss.elapsed() >= 1900, qPrintable(QString::number(sinceLoss.elapsed())));
        emit _main->onStopComplete(VideoReceiver::STATUS_OK);
        // The manager does not start the receiver right after the stop but waits for the stop
        // report, so the start appears only now.
        QTRY_COMPARE(_main->calls, (QStringList{ "stop", "start " + mainUrl + " 0 0" }));

        // Decoding back before the timer ends: no restart.
        _main->calls.clear();
        // Both reports are handled long before 2000 ms have passed, so the second must cancel the
        // restart that the first one would bring.
        emit _main->decodingChanged(false);
        emit _main->decodingChanged(true);
        QTest::qWait(2500);
        QVERIFY(_main->calls.isEmpty());

        // A loss while another source is selected is not followed up.
        video()->videoSource()->setRawValue(QStringLiteral("H12"));
        // Cleared after the change of source, which asks for a stop of its own.
        _main->calls.clear();
        // The flag is still true from the last report, so this is a real change: decoding drops,
        // but no restart may follow.
        emit _main->decodingChanged(false);
        QTRY_VERIFY(!_manager->decoding());
        QTest::qWait(2500);
        QVERIFY(_main->calls.isEmpty());
    }

    void restartTimersStopWithTheStream_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("decodingLost");   // else: a failed start
        // The rows pair each cause of a restart, a loss (2000 ms) or a failed start (1000 ms),
        // with two different new sources.
        QTest::newRow("disabled, decoding lost") << VideoSettings::videoDisabled << true;
        QTest::newRow("disabled, start failed") << VideoSettings::videoDisabled << false;
        QTest::newRow("H12, decoding lost") << QStringLiteral("H12") << true;
        QTest::newRow("T10, start failed") << QStringLiteral("T10") << false;
    }

    // A restart armed while the stream ran (a failed start, a loss of
    // decoding) dies with the stream: once another source is chosen no
    // receiver starts again, with the old address or any other.
    void restartTimersStopWithTheStream()
    {
        QFETCH(QString, source);
        QFETCH(bool, decodingLost);
        _setSource(customSource(), mainUrl, sideUrl);
        QVERIFY(_makeManager());
        // Both receivers get the reports, so a restart is pending for each when the source
        // changes.
        for (ScriptedReceiver* receiver : { _main.get(), _side.get() }) {
            if (decodingLost) {
                emit receiver->onStartComplete(VideoReceiver::STATUS_OK);
                emit receiver->decodingChanged(true);
                emit receiver->decodingChanged(false);
            } else {
                emit receiver->onStartComplete(VideoReceiver::STATUS_FAIL);
            }
        }
        // The reports are queued: handled once the loop turns.
        QTest::qWait(50);
        _main->calls.clear();
        _side->calls.clear();
        video()->videoSource()->setRawValue(source);
        QCOMPARE(_main->calls, QStringList{ "stop" });
        QCOMPARE(_side->calls, QStringList{ "stop" });
        // A restart still pending would turn these stop reports into new starts.
        emit _main->onStopComplete(VideoReceiver::STATUS_OK);
        emit _side->onStopComplete(VideoReceiver::STATUS_OK);
        // Past both restart intervals, with room for a slow timer.
        QTest::qWait(VideoManager::restartAfterDecodingLostMsecs + 1000);
        QCOMPARE(_main->calls, QStringList{ "stop" });
        QCOMPARE(_side->calls, QStringList{ "stop" });
    }

    // A stopped receiver no longer decodes: the flag drops with its stop
    // report, once, and no restart follows.
    void stopEndsDecoding()
    {
        _setSource(customSource(), mainUrl, sideUrl);
        QVERIFY(_makeManager());
        emit _main->onStartComplete(VideoReceiver::STATUS_OK);
        emit _main->decodingChanged(true);
        emit _side->onStartComplete(VideoReceiver::STATUS_OK);
        emit _side->decodingChanged(true);
        QTRY_VERIFY(_manager->decoding() && _manager->decodingSideVideo());
        // The spies are made once both flags are true, so they count only the drop.
        QSignalSpy mainDecoding(_manager.get(), &VideoManager::decodingChanged);
        QSignalSpy sideDecoding(_manager.get(), &VideoManager::decodingSideVideoChanged);
        video()->videoSource()->setRawValue(VideoSettings::videoDisabled);
        // Removes the stop caused by disabling the source; whatever appears after this would be an
        // unwanted restart.
        _main->calls.clear();
        emit _main->onStopComplete(VideoReceiver::STATUS_OK);
        emit _side->onStopComplete(VideoReceiver::STATUS_OK);
        QTRY_VERIFY(!_manager->decoding() && !_manager->decodingSideVideo());
        QCOMPARE(mainDecoding.count(), 1);
        QCOMPARE(sideDecoding.count(), 1);
        // With the flag already down, a repeated stop report must not signal again.
        emit _main->onStopComplete(VideoReceiver::STATUS_OK);
        QTest::qWait(2500);
        QCOMPARE(mainDecoding.count(), 1);
        QVERIFY(_main->calls.isEmpty());
    }

    // A new address while running: stop, then start with it on the stop report.
    void addressWhileRunning()
    {
        _setSource(customSource(), mainUrl, QString());
        QVERIFY(_makeManager());
        emit _main->onStartComplete(VideoReceiver::STATUS_OK);
        // Decoding is asked for once the manager has handled the start report. Changing the
        // address earlier would meet a receiver not yet known to run, and it would be started
        // without a stop.
        QTRY_VERIFY(!_main->callsOf("startDecoding").isEmpty());
        _main->calls.clear();
        const QString other = QStringLiteral("udp://127.0.0.1:5700");
        video()->mainUrl()->setRawValue(other);
        QCOMPARE(_main->calls, QStringList{ "stop" });
        // The manager holds the new address as soon as the setting changes, before the receiver
        // has stopped.
        QCOMPARE(_manager->mainUri(), other);
        emit _main->onStopComplete(VideoReceiver::STATUS_OK);
        QTRY_COMPARE(_main->calls, (QStringList{ "stop", "start " + other + " 0 0" }));
        // Stopped receivers are simply started.
        _main->calls.clear();
        // The start above was never confirmed by a report, so the receiver does not count as
        // running and is started directly, with no stop before it.
        video()->mainUrl()->setRawValue(mainUrl);
        QCOMPARE(_main->calls, QStringList{ "start " + mainUrl + " 0 0" });
    }

    void recording()
    {
        _setSource(customSource(), mainUrl, sideUrl);
        // Recording format 2 appears in the expected calls both as the suffix ".mp4" and as the
        // number behind the file name.
        video()->recordingFormat()->setRawValue(2);
        QVERIFY(_makeManager());
        const QString folder = settings()->appSettings()->videoSavePath();
        QVERIFY(!folder.isEmpty());

        _manager->startRecording(QStringLiteral("flight1"));
        QCOMPARE(_main->callsOf("startRecording"), QStringList{ "startRecording " + folder + "/flight1.mp4 2" });
        // The side file carries the same name with "_side" before the suffix, so the two
        // recordings do not overwrite each other.
        QCOMPARE(_side->callsOf("startRecording"), QStringList{ "startRecording " + folder + "/flight1_side.mp4 2" });
        QVERIFY(QFileInfo::exists(folder + "/flight1.ass"));
        QVERIFY(_manager->subtitleWriter()->capturing());
        // One capture a second from 0:00:00 (no vehicle here: the check is told there is one).
        _manager->subtitleWriter()->setActiveVehicleCheck([]() { return true; });
        QElapsedTimer sinceStart;
        sinceStart.start();
        QFile subtitles(folder + "/flight1.ass");
        QVERIFY(subtitles.open(QFile::ReadOnly | QFile::Text));
        // Collects the file across the polls below, because readAll() returns only what was added
        // since the previous read.
        QByteArray text;
        // Waits for the line from 1 s to 2 s, which is the second capture.
        QTRY_VERIFY((text += subtitles.readAll()).contains("Dialogue: 0,0:00:01.0,0:00:02.0"));
        // Two captures, one a second, take about 2000 ms. The clock starts a little after the
        // recording, so 1900 ms is the lower bound.
        QVERIFY2(sinceStart.elapsed() >= 1900, qPrintable(QString::number(sinceStart.elapsed())));
        QVERIFY(text.contains("PlayResX: 1920\nPlayResY: 1080\n"));
        QVERIFY(text.contains("\nStyle: Default,"));
        QVERIFY(text.contains("\nDialogue: 0,0:00:00.0,0:00:01.0,Default,,0,0,0,,{\\an3\\pos(295,1075)}\n"));
        _manager->stopRecording();
        QCOMPARE(_main->callsOf("stopRecording").size(), 1);
        QCOMPARE(_side->callsOf("stopRecording").size(), 1);
        QVERIFY(!_manager->subtitleWriter()->capturing());

        _main->calls.clear();
        // Without a name the file is named after the time: year-month-day, an underscore, then
        // hour.minute.second.
        _manager->startRecording();
        const QString call = _main->callsOf("startRecording").value(0);
        // The folder is escaped because a path can hold characters that have a meaning in a
        // regular expression.
        QVERIFY2(QRegularExpression(QStringLiteral("^startRecording %1/\\d{4}-\\d\\d-\\d\\d_\\d\\d\\.\\d\\d\\.\\d\\d\\.mp4 2$")
                                        .arg(QRegularExpression::escape(folder))).match(call).hasMatch(), qPrintable(call));

        // The flag follows the main receiver only.
        QSignalSpy recording(_manager.get(), &VideoManager::recordingChanged);
        emit _side->recordingChanged(true);
        // Gives a queued report time to be handled; without the wait the check would pass before
        // the manager had seen it.
        QTest::qWait(100);
        QVERIFY(!_manager->recording());
        emit _main->recordingChanged(true);
        QTRY_VERIFY(_manager->recording());
        emit _main->recordingChanged(false);
        QTRY_VERIFY(!_manager->recording());
        // Only the main receiver's start and end are counted; the side report must not have added
        // a signal.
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
        // Without a name the snapshot is named by date and time down to the millisecond, with the
        // suffix ".jpg".
        _manager->grabImage();
        const QString call = _main->callsOf("takeScreenshot").value(0);
        QVERIFY2(QRegularExpression(QStringLiteral("^takeScreenshot %1/\\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d-\\d{3}\\.jpg$")
                                        .arg(QRegularExpression::escape(folder))).match(call).hasMatch(), qPrintable(call));
        // A whole path inside the photo folder (as the camera objects give) is taken unchanged.
        _manager->grabImage(folder + QStringLiteral("/x.jpg"));
        // Index 1 is the second screenshot; the first is the one with the generated name.
        QCOMPARE(_main->callsOf("takeScreenshot").value(1), "takeScreenshot " + folder + "/x.jpg");
        QCOMPARE(_manager->imageFile(), folder + QStringLiteral("/x.jpg"));
        // Snapshots are taken from the main receiver only, though both have an address.
        QVERIFY(_side->callsOf("takeScreenshot").isEmpty());
    }

    void namesStayInTheirFolders_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("recordedAs");   // under the Video folder, without ".mp4"; empty: refused
        QTest::addColumn<QString>("snapshotAs");   // under the Photo folder; empty: refused
        QTest::newRow("plain") << "flight1" << "flight1" << "flight1";
        // Two dots within a name are ordinary characters; only ".." as a whole path part leads
        // upwards.
        QTest::newRow("dots inside") << "a..b" << "a..b" << "a..b";
        QTest::newRow("parent") << ".." << QString() << QString();
        QTest::newRow("current") << "." << QString() << QString();
        QTest::newRow("up and out") << "../x" << QString() << QString();
        QTest::newRow("far up") << "../../../../../../tmp/x" << QString() << QString();
        QTest::newRow("absolute") << "/tmp/x" << QString() << QString();
        // Begins with the Photo folder but leads out of it, so comparing the start of the text is
        // not enough. The test replaces @PHOTO@ with the real folder, known only at run time.
        QTest::newRow("absolute, dot-dot back") << "@PHOTO@/../Video/x" << QString() << QString();
        // A recording name may not contain a folder, while a snapshot may go into a sub folder of
        // Photo.
        QTest::newRow("sub folder") << "sub/x" << QString() << "sub/x";
        QTest::newRow("in and out") << "sub/../../x" << QString() << QString();
        QTest::newRow("folder itself") << "@PHOTO@/" << QString() << QString();
        QTest::newRow("inside, whole path") << "@PHOTO@/y.jpg" << QString() << "y.jpg";
        // By its text the path lies inside the folder, but "out" is a link the test makes to a
        // directory elsewhere.
        QTest::newRow("link out") << "out/x" << QString() << QString();
        QTest::newRow("newline") << "a\nb" << QString() << QString();
        // For snapshots the backslash is part of the file name and stays as it is; a recording
        // name with it is refused.
        QTest::newRow("backslash") << "..\\x" << QString() << "..\\x";
    }

    // Names from QML: recordings stay in the Video folder, snapshots in the
    // Photo folder; a name that would leave its folder is refused and
    // nothing is asked of the receivers.
    void namesStayInTheirFolders()
    {
        QFETCH(QString, name);
        QFETCH(QString, recordedAs);
        QFETCH(QString, snapshotAs);
        _setSource(customSource(), mainUrl, QString());
        video()->recordingFormat()->setRawValue(2);
        QVERIFY(_makeManager());
        const QString videoFolder = settings()->appSettings()->videoSavePath();
        const QString photoFolder = settings()->appSettings()->photoSavePath();
        QVERIFY(!videoFolder.isEmpty() && !photoFolder.isEmpty());
        name.replace(QStringLiteral("@PHOTO@"), photoFolder);
        // A link in the Photo folder that leads out of it.
        QTemporaryDir outside;
        // A link left behind by a row that failed halfway would make QFile::link fail, since it
        // does not replace an existing name.
        QFile::remove(photoFolder + QStringLiteral("/out"));
        QVERIFY(QFile::link(outside.path(), photoFolder + QStringLiteral("/out")));

        _manager->startRecording(name);
        if (recordedAs.isEmpty()) {
            QVERIFY2(_main->callsOf("startRecording").isEmpty(), qPrintable(_main->callsOf("startRecording").join(',')));
            QVERIFY(_side->callsOf("startRecording").isEmpty());
            // A refused name must not leave a subtitle capture running without its recording.
            QVERIFY(!_manager->subtitleWriter()->capturing());
        } else {
            QCOMPARE(_main->callsOf("startRecording"), QStringList{ "startRecording " + videoFolder + "/" + recordedAs + ".mp4 2" });
            // The side receiver is asked to record as well, although this test sets no side
            // address.
            QCOMPARE(_side->callsOf("startRecording"),
                     QStringList{ "startRecording " + videoFolder + "/" + recordedAs + "_side.mp4 2" });
            // Ends the subtitle capture too, before the snapshot part begins.
            _manager->stopRecording();
        }

        _manager->grabImage(name);
        if (snapshotAs.isEmpty()) {
            QVERIFY2(_main->callsOf("takeScreenshot").isEmpty(), qPrintable(_main->callsOf("takeScreenshot").join(',')));
        } else {
            QCOMPARE(_main->callsOf("takeScreenshot"), QStringList{ "takeScreenshot " + photoFolder + "/" + snapshotAs });
            QCOMPARE(_manager->imageFile(), photoFolder + "/" + snapshotAs);
        }
        // The next row creates the link again, pointing to a new directory; this one's target is
        // deleted when the function ends.
        QFile::remove(photoFolder + QStringLiteral("/out"));
    }

    void fullScreenNeedsVehicle()
    {
        QVERIFY(_makeManager());
        QSignalSpy changed(_manager.get(), &VideoManager::fullScreenChanged);
        _manager->setFullScreen(true);
        QVERIFY(!_manager->fullScreen());
        // The signal comes even though the request was refused and the value stayed false.
        QCOMPARE(changed.count(), 1);
        _manager->setFullScreen(false);
        // Setting false again signals too: a signal here does not mean that the value has changed.
        QCOMPARE(changed.count(), 2);
        // Without camera streams the setting's aspect ratio stands.
        video()->aspectRatio()->setRawValue(1.5);
        QCOMPARE(_manager->aspectRatio(), 1.5);
        // The thermal field of view takes the setting's 1.5 as well, while the two values below
        // stay at 1.0.
        QCOMPARE(_manager->thermalHfov(), 1.5);
        QCOMPARE(_manager->thermalAspectRatio(), 1.0);
        QCOMPARE(_manager->hfov(), 1.0);
        QVERIFY(!_manager->hasThermal());
    }

    void restartPositions_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::addColumn<bool>("mainRestarted");
        QTest::addColumn<bool>("sideRestarted");
        // The slots are given by name and called directly, so each is tested without changing the
        // setting behind it.
        QTest::newRow("main address") << "_mainUrlChanged" << true << false;
        QTest::newRow("side address") << "_sideUrlChanged" << false << true;
        QTest::newRow("RTSP transport") << "_rtspTransportModeChanged" << true << true;
        // The UDP, RTSP and TCP address slots concern the main receiver only; the transport and
        // latency slots restart both.
        QTest::newRow("UDP port") << "_udpPortChanged" << true << false;
        QTest::newRow("RTSP address") << "_rtspUrlChanged" << true << false;
        QTest::newRow("TCP address") << "_tcpUrlChanged" << true << false;
        QTest::newRow("low latency") << "_lowLatencyModeChanged" << true << true;
    }

    // Each restart slot: which running receivers are stopped and, on their
    // stop reports, started again.
    void restartPositions()
    {
        QFETCH(QString, slot);
        QFETCH(bool, mainRestarted);
        QFETCH(bool, sideRestarted);
        _setSource(customSource(), mainUrl, sideUrl);
        QVERIFY(_makeManager());
        emit _main->onStartComplete(VideoReceiver::STATUS_OK);
        emit _side->onStartComplete(VideoReceiver::STATUS_OK);
        // Both receivers must count as running before the slot is called; otherwise they would be
        // started without the stop expected below.
        QTRY_VERIFY(!_main->callsOf("startDecoding").isEmpty() && !_side->callsOf("startDecoding").isEmpty());
        _main->calls.clear();
        _side->calls.clear();

        // A direct call, so the stops are already noted when it returns. It gives false for a slot
        // that does not exist, so a misspelt name fails here.
        QVERIFY(QMetaObject::invokeMethod(_manager.get(), qPrintable(slot), Qt::DirectConnection));
        QCOMPARE(_main->calls, mainRestarted ? QStringList{ "stop" } : QStringList());
        QCOMPARE(_side->calls, sideRestarted ? QStringList{ "stop" } : QStringList());
        // Both receivers report a stop, including the one that was not asked to, to show that such
        // a report alone starts nothing.
        emit _main->onStopComplete(VideoReceiver::STATUS_OK);
        emit _side->onStopComplete(VideoReceiver::STATUS_OK);
        QTRY_COMPARE(_main->calls, mainRestarted ? (QStringList{ "stop", "start " + mainUrl + " 0 0" }) : QStringList());
        QTRY_COMPARE(_side->calls, sideRestarted ? (QStringList{ "stop", "start " + sideUrl + " 0 0" }) : QStringList());
        // A stop report without a restart asked only clears the started flag.
        QTest::qWait(200);
        // The lists were cleared after decoding began and no start has been confirmed since, so
        // the prefix "start" finds only real starts.
        QCOMPARE(_main->callsOf("start").size(), mainRestarted ? 1 : 0);
        QCOMPARE(_side->callsOf("start").size(), sideRestarted ? 1 : 0);
    }

    // The operations act while the station's unit tests run, in their order:
    // main then side to start, side then main to stop.
    void operations()
    {
        QVERIFY(vntApp()->runningUnitTests());
        _setSource(customSource(), mainUrl, QString());
        QVERIFY(_makeManager());
        // Drops the start made by initialisation, so that only the call below is compared.
        _journal.clear();
        _manager->startVideo();
        QCOMPARE(_journal, QStringList{ "main start " + mainUrl + " 0 0" });   // no side address: main only
        // Set while the manager is live, so the journal is cleared after it to leave out any call
        // this change causes.
        video()->sideUrl()->setRawValue(sideUrl);
        _journal.clear();
        _manager->stopVideo();
        _manager->startVideo();
        // Only the shared journal can show this order; the receivers' own lists do not tell which
        // of them was called first.
        QCOMPARE(_journal, (QStringList{ "side stop", "main stop", "main start " + mainUrl + " 0 0",
                                         "side start " + sideUrl + " 0 0" }));
        // No recording was started here, yet the stop is passed on to both receivers.
        _manager->stopRecording();
        QCOMPARE(_main->callsOf("stopRecording").size(), 1);
        QCOMPARE(_side->callsOf("stopRecording").size(), 1);
    }
};

VNT_TEST_APP_MAIN(VideoManagerTest)

#include "VideoManagerTest.moc"
