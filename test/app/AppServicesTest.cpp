/*
 * Drives the application's services with the real toolbox and main window, and checks them through
 * captured console lines, properties of the QML window and the service objects themselves. Qt Test
 * runs the slots in the order they are declared, on one application, so state carries over.
 * initTestCase sends messages before the window exists and later tests look for their traces;
 * compressedSignals registers a signal that the tests after it rely on. The closing of the window
 * has to stay last. Work done on other threads or by queued calls is awaited with the QTRY macros
 * or waitForConsoleLine, which let events run.
 */
#include "AppLogModel.h"
#include "Fact.h"
#include "FrameProvider.h"
#include "GPSManager.h"
#include "GPSRTKFactGroup.h"
#include "JoystickManager.h"
#include "MultiVehicleManager.h"
#include "UASMessageHandler.h"
#include "VideoManager.h"
#include "VntApplication.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

// A sender and a receiver for queued-signal compression.
class CompressSender : public QObject
{
    Q_OBJECT
signals:
    // compressedSignalIndex expects index 3 for this signal and 4 for the next, so a signal added
    // before them or a change of order breaks that test.
    void valueChanged(int value);
    void otherValueChanged(int value);
};

// Adds no signal of its own: it serves to emit the inherited valueChanged from an object whose
// class is not the one the signal was registered with.
class CompressSenderChild : public CompressSender
{
    Q_OBJECT
};

class CompressReceiver : public QObject
{
    Q_OBJECT
public:
    // One list per slot, in order of arrival, shows which slot was called, how often and with
    // which values.
    QList<int> a;
    QList<int> b;
public slots:
    void slotA(int value) { a.append(value); }
    void slotB(int value) { b.append(value); }
};

// The application's user services with the whole station and its main window.
class AppServicesTest : public QObject
{
    Q_OBJECT

private:
    // Starts as true so that joystickStartsAfterFirstFrame can pass only if initTestCase really
    // read false.
    bool _joystickStartedBeforeFirstFrame = true;

    static VntApplication* _app() { return vntApp(); }
    // The text the banner shows now. A message that is filtered out leaves the former text here,
    // so tests first set a known one.
    static QString _critical() { return VntTestApp::mainWindow()->property("criticalVehicleMessage").toString(); }

private slots:
    void initTestCase()
    {
        // Has to come first: the lines of the early calls below are searched for here and in
        // earlyAppMessagesShownInOrder.
        VntTestApp::captureConsole();

        // Before the window exists: app messages wait, indicator and critical messages are dropped.
        QVERIFY(!VntTestApp::mainWindow());
        _app()->showAppMessage(QStringLiteral("first early message"));
        _app()->showAppMessage(QStringLiteral("second early message"), QStringLiteral("Early title"));
        _app()->showIndicatorMessage(2000, QStringLiteral("early indicator"));
        _app()->showCriticalVehicleMessage(QStringLiteral("early critical"));
        // The calls that came too early are not silent: they leave an internal error on the
        // console.
        QVERIFY(!VntTestApp::consoleLines(QStringLiteral("Internal error")).isEmpty());

        VntTestApp::startUserInterface();
        QVERIFY(VntTestApp::mainWindow());
        // Read at once after the start, because event processing in later tests lets the first
        // frame appear and the joystick support start.
        _joystickStartedBeforeFirstFrame = _app()->toolbox()->joystickManager()->initialized();
    }

    void cleanupTestCase()
    {
        VntTestApp::releaseConsole();
    }

    void mainWindow()
    {
        QQuickWindow* window = _app()->rootWindow();
        QVERIFY(window);
        QCOMPARE(window->title(), QStringLiteral("Aerodesk"));
        QVERIFY(window->isVisible());
        // Video may become ready only after the window is up, so this polls while events are
        // handled.
        QTRY_VERIFY(_app()->toolbox()->videoManager()->videoInitialized());
        QVERIFY(_app()->toolbox()->uasMessageHandler()->errorsInToolbarShown());

        // The video frame providers handed to QML are the application's (they had no owner).
        for (QObject* provider : { static_cast<QObject*>(_app()->mainFrameProvider()), static_cast<QObject*>(_app()->sideFrameProvider()) }) {
            QVERIFY(provider);
            // A parent matters here: QML may take ownership of a parentless object that an
            // invokable method returns, and its garbage collector could then delete it while C++
            // still uses it.
            QCOMPARE(provider->parent(), static_cast<QObject*>(_app()));
        }
    }

    // Joystick support waits for the window's first frame, then starts.
    void joystickStartsAfterFirstFrame()
    {
        QVERIFY(!_joystickStartedBeforeFirstFrame);
        QTRY_VERIFY(_app()->deferredServicesStarted());
        QVERIFY(_app()->toolbox()->joystickManager()->initialized());
    }

    void earlyAppMessagesShownInOrder()
    {
        // Waits for the later of the two messages; if the order is kept, the first one is on the
        // console by then as well.
        QVERIFY(VntTestApp::waitForConsoleLine(QStringLiteral("second early message")));
        const QStringList lines = VntTestApp::consoleLines(QStringLiteral("Message dialog:"));
        // indexOf with a regular expression has to match the whole line, hence ".*" at both ends.
        // A message without a title is shown under the application's name.
        const int first = lines.indexOf(QRegularExpression(".*Message dialog: Aerodesk - first early message.*"));
        const int second = lines.indexOf(QRegularExpression(".*Message dialog: Early title - second early message.*"));
        QVERIFY(first >= 0);
        QVERIFY(second > first);
        // Filtered by "Indicator message" so that another line that merely quotes the text does
        // not count as shown.
        QVERIFY(VntTestApp::consoleLines(QStringLiteral("early indicator")).filter("Indicator message").isEmpty());
        QVERIFY(VntTestApp::consoleLines(QStringLiteral("Critical vehicle message: early critical")).isEmpty());
    }

    void messagesAfterWindow()
    {
        // With the window present the message is shown within the call, so the console is checked
        // without waiting.
        _app()->showAppMessage(QStringLiteral("late message"));
        QVERIFY(!VntTestApp::consoleLines(QStringLiteral("Message dialog: Aerodesk - late message")).isEmpty());
        _app()->showIndicatorMessage(3000, QStringLiteral("late indicator"));
        QCOMPARE(VntTestApp::mainWindow()->property("indicatorMessage").toString(), QStringLiteral("late indicator"));

        // Other threads reach the message boxes by queued calls; the dialog carries the application name.
        QMetaObject::invokeMethod(_app(), "warningMessageBoxOnMainThread", Qt::QueuedConnection,
                                  Q_ARG(QString, QStringLiteral("ignored title")), Q_ARG(QString, QStringLiteral("queued warning")));
        // The queued call runs only once events are processed, so the line has to be awaited.
        QVERIFY(VntTestApp::waitForConsoleLine(QStringLiteral("Message dialog: Aerodesk - queued warning")));
    }

    // The rows pin down the filter: a text that starts with "PreArm" in exactly this spelling, or
    // with "preflight" in small or capital letters, is kept off the banner. "prearm check" is
    // shown because of its case, "Warning: PreArm failed" because the word is not at the start.
    void criticalVehicleMessages_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("shown");

        QTest::newRow("plain")                 << "Motor failure"              << true;
        QTest::newRow("PreArm")                << "PreArm: Compass not calibrated" << false;
        QTest::newRow("preflight")             << "preflight check failed"     << false;
        QTest::newRow("PREFLIGHT capitals")    << "PREFLIGHT FAIL: gyro"       << false;
        QTest::newRow("lower-case prearm")     << "prearm check"               << true;
        QTest::newRow("PreArm not at start")   << "Warning: PreArm failed"     << true;
    }

    void criticalVehicleMessages()
    {
        QFETCH(QString, message);
        QFETCH(bool, shown);

        // A text of its own per row: a copy of an earlier text only counts.
        const QString reset = QStringLiteral("reset before %1").arg(QString::fromLatin1(QTest::currentDataTag()));
        _app()->showCriticalVehicleMessage(reset);
        QCOMPARE(_critical(), reset);
        _app()->showCriticalVehicleMessage(message);
        // For a filtered row the reset text must still stand. Without that known text, a leftover
        // from the row before could not be told from a wrong result.
        QCOMPARE(_critical(), shown ? message : reset);
    }

    void statusTextsOfErrorSeverityReachTheBanner()
    {
        UASMessageHandler* handler = _app()->toolbox()->uasMessageHandler();
        QSignalSpy received(handler, &UASMessageHandler::textMessageReceived);
        // The third argument is the severity, where a smaller number is graver: 2 reaches the
        // banner and 4 does not, yet both are announced by textMessageReceived, hence the count of
        // 2.
        handler->handleTextMessage(1, 1, 2, QStringLiteral("EKF failure"));
        QCOMPARE(_critical(), QStringLiteral("EKF failure"));
        handler->handleTextMessage(1, 1, 4, QStringLiteral("just a warning"));
        QCOMPARE(_critical(), QStringLiteral("EKF failure"));
        QCOMPARE(received.count(), 2);

        // The video recorder reports from its worker thread: the banner is
        // shown later, on the GUI thread.
        QThread* worker = QThread::create([handler]() {
            handler->handleTextMessage(0, 0, 2, QStringLiteral("Recording failed"));
        });
        worker->start();
        // wait() blocks the GUI thread without handling events, so the banner cannot change before
        // the QTRY below. It also makes sure the thread has ended, as a running QThread must not
        // be deleted.
        QVERIFY(worker->wait(5000));
        delete worker;
        QTRY_COMPARE(_critical(), QStringLiteral("Recording failed"));
    }

    void criticalLogFromWorkerThreadIsQueued()
    {
        // Logged on a worker thread: the banner is updated later, on the GUI thread.
        QThread* worker = QThread::create([]() { qCritical() << "worker critical"; });
        worker->start();
        QVERIFY(worker->wait(5000));
        delete worker;
        QTRY_VERIFY(_critical().contains(QStringLiteral("worker critical")));
        // A logged critical line carries this prefix on the banner, whereas a status text appears
        // there as it was sent.
        QVERIFY(_critical().startsWith(QStringLiteral("[!] at ")));
    }

    // The interim window lists the messages and the console lines it is given.
    void windowListsMessagesAndConsole()
    {
        // Both lists are found by their objectName, so the QML has to keep these names.
        QObject* messageList = VntTestApp::mainWindow()->findChild<QObject*>(QStringLiteral("messageList"));
        QObject* consoleList = VntTestApp::mainWindow()->findChild<QObject*>(QStringLiteral("consoleList"));
        QVERIFY(messageList);
        QVERIFY(consoleList);

        // Earlier tests have filled the list already, so only the growth is compared. That works
        // while the list is below the window's maxMessages, which is a reason to run before the
        // flood test.
        const int before = messageList->property("count").toInt();
        _app()->showAppMessage(QStringLiteral("listed app message"));
        _app()->toolbox()->uasMessageHandler()->handleTextMessage(1, 1, 3, QStringLiteral("listed status text"));
        QCOMPARE(messageList->property("count").toInt(), before + 2);
        qWarning() << "listed console line";
        // The target is the model's own row count, because the number of lines logged so far is
        // not fixed; both sides are read again at each try.
        QTRY_COMPARE(consoleList->property("count").toInt(), AppLogModel::instance()->rowCount());
        QVERIFY(consoleList->property("count").toInt() > 0);
    }

    // A vehicle that sends critical texts without end costs bounded memory:
    // the handler's list, the window's list and the console keep the newest.
    void statusTextFloodIsBounded()
    {
        UASMessageHandler* handler = _app()->toolbox()->uasMessageHandler();
        QObject* messageList = VntTestApp::mainWindow()->findChild<QObject*>(QStringLiteral("messageList"));
        QVERIFY(messageList);
        // 500 more than the handler keeps, so the messages of earlier tests and the first 500 of
        // the flood must drop out.
        const int total = UASMessageHandler::maxMessages + 500;
        for (int i = 0; i < total; i++) {
            handler->handleTextMessage(1, 1, 2, QStringLiteral("flood %1").arg(i));
        }
        const QList<UASMessage> messages = handler->messages();
        QCOMPARE(messages.count(), UASMessageHandler::maxMessages);
        // The oldest one left is total - maxMessages = 500, that is "flood 500"; the numbering
        // starts at 0, so the newest is total - 1.
        QCOMPARE(messages.first().text, QStringLiteral("flood %1").arg(total - UASMessageHandler::maxMessages));
        QCOMPARE(messages.last().text, QStringLiteral("flood %1").arg(total - 1));
        // The window is shown a burst of them at once, then only the newest,
        // with the number it stands for, when the throttle's time is up.
        const int shownAtOnce = messageList->property("count").toInt();
        QVERIFY(shownAtOnce <= VntTestApp::mainWindow()->property("maxMessages").toInt());
        // The throttled text needs the event loop, so it is awaited. It is the newest message
        // followed by the number held back, in the form "flood N (K more not shown)".
        QTRY_VERIFY(_critical().startsWith(QStringLiteral("flood %1 (").arg(total - 1)));
        QVERIFY(_critical().endsWith(QStringLiteral(" more not shown)")));
        QVERIFY(AppLogModel::instance()->rowCount() <= AppLogModel::maxLines);
    }

    void setupAndCloseFunctionsExist()
    {
        _app()->showSetupView();
        // Read without waiting: the window has to set the flag during the call.
        QCOMPARE(VntTestApp::mainWindow()->property("setupToolShown").toBool(), true);
    }

    void gpsRelay()
    {
        GPSManager* gps = _app()->toolbox()->gpsManager();
        GPSRTKFactGroup* rtk = _app()->gpsRtkFactGroup();
        QVERIFY(rtk);
        QCOMPARE(rtk->connected()->rawValue().toBool(), false);
        // The manager's signals are emitted by hand, so the relay into the fact group is tested
        // without a GPS receiver. The checks follow directly, so the values have to arrive within
        // the emit.
        emit gps->onConnect();
        QCOMPARE(rtk->connected()->rawValue().toBool(), true);
        // The two flags differ so that a swap of valid and active would show. The numbers are
        // exact in binary, which keeps float and double comparisons free of rounding.
        emit gps->surveyInStatus(12.0f, 2500.0f, 47.5, 8.25, 410.5f, true, false);
        QCOMPARE(rtk->currentDuration()->rawValue().toDouble(), 12.0);
        QCOMPARE(rtk->currentAccuracy()->rawValue().toDouble(), 2.5);     // mm to m
        QCOMPARE(rtk->currentLatitude()->rawValue().toDouble(), 47.5);
        QCOMPARE(rtk->currentLongitude()->rawValue().toDouble(), 8.25);
        QCOMPARE(rtk->currentAltitude()->rawValue().toFloat(), 410.5f);
        QCOMPARE(rtk->valid()->rawValue().toBool(), true);
        QCOMPARE(rtk->active()->rawValue().toBool(), false);
        emit gps->satelliteUpdate(17);
        QCOMPARE(rtk->numSatellites()->rawValue().toInt(), 17);
        emit gps->onDisconnect();
        QCOMPARE(rtk->connected()->rawValue().toBool(), false);
        // Disconnecting resets only the connected state as far as checked here: the duration of
        // the last survey is still 12.
        QCOMPARE(rtk->currentDuration()->cookedValueString(), QStringLiteral("12"));    // metadata: 0 decimals
    }

    void versionText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<QList<int>>("version");

        // A version is a "v" directly followed by three numbers with dots between them, anywhere
        // in the text; parts may have several digits, as in 10.0.21. Text without the "v" or with
        // only two parts is refused.
        QTest::newRow("plain")           << "v1.2.3"                 << true  << QList<int>{ 1, 2, 3 };
        QTest::newRow("inside text")     << "Aerodesk v10.0.21-beta" << true  << QList<int>{ 10, 0, 21 };
        QTest::newRow("no v")            << "1.1.2"                  << false << QList<int>{ 0, 0, 0 };
        QTest::newRow("two parts")       << "v1.2"                   << false << QList<int>{ 0, 0, 0 };
        QTest::newRow("empty")           << ""                       << false << QList<int>{ 0, 0, 0 };
    }

    void versionText()
    {
        QFETCH(QString, text);
        QFETCH(bool, parsed);
        QFETCH(QList<int>, version);
        // Preset to 0, which is what the rows that do not parse expect to find afterwards.
        int major = 0, minor = 0, build = 0;
        QCOMPARE(VntApplication::_parseVersionText(text, major, minor, build), parsed);
        QCOMPARE((QList<int>{ major, minor, build }), version);
    }

    void newVersionMessage()
    {
        // The handler for a finished download is called directly with a local file, so no network
        // is needed. It is invoked by name, so it has to stay known to the meta-object system
        // under this name and with three string arguments.
        QTemporaryDir dir;
        QFile versionFile(dir.filePath("Vnt.version.txt"));
        QVERIFY(versionFile.open(QIODevice::WriteOnly));
        versionFile.write("v1.1.3\n");
        // Closing writes the buffered text to disk; the handler opens the file by its name.
        versionFile.close();

        // The application's own version "1.1.2" has no leading v, so it counts as 0.0.0.
        QVERIFY(QMetaObject::invokeMethod(_app(), "_vntCurrentStableVersionDownloadComplete",
                                          Q_ARG(QString, QStringLiteral("remote")), Q_ARG(QString, versionFile.fileName()), Q_ARG(QString, QString())));
        QVERIFY(!VntTestApp::consoleLines(QStringLiteral("Message dialog: New Version Available - There is a newer version of Aerodesk available. "
                                                         "You can download it from ")).isEmpty());

        // A failed download: no local file and an error text. It must end in a console line about
        // the failure.
        QVERIFY(QMetaObject::invokeMethod(_app(), "_vntCurrentStableVersionDownloadComplete",
                                          Q_ARG(QString, QStringLiteral("remote")), Q_ARG(QString, QString()), Q_ARG(QString, QStringLiteral("host not found"))));
        QVERIFY(!VntTestApp::consoleLines(QStringLiteral("Download Vnt stable version failed")).isEmpty());
    }

    void missingParameters()
    {
        // An entry is the number and the name together: the second call repeats the first and is
        // dropped, the third differs in its number, so 2 are pending.
        _app()->noteMissingParameter(1, QStringLiteral("RC_MAP_ROLL"));
        _app()->noteMissingParameter(1, QStringLiteral("RC_MAP_ROLL"));
        _app()->noteMissingParameter(2, QStringLiteral("RC_MAP_ROLL"));
        QCOMPARE(_app()->pendingMissingParameterCount(), 2);
        // The pending entries are cleared later from the event loop, not by a call made here.
        QTRY_COMPARE(_app()->pendingMissingParameterCount(), 0);
    }

    void telemetryLogNames()
    {
        QTemporaryDir dir;
        // In an empty folder the name is the bare time stamp, without a counter.
        const QRegularExpression plain(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}-\\d{2}-\\d{2}\\.tlog$"));
        QVERIFY(plain.match(VntApplication::telemetryLogFileName(dir.path())).hasMatch());

        // Names of this second and the next are taken, up to .1.tlog: the next free one is .2.tlog.
        const QDateTime now = QDateTime::currentDateTime();
        // The clock may move on to the next second between this line and the call below, so the
        // names of both seconds are taken.
        for (const QDateTime& time : { now, now.addSecs(1) }) {
            // Has to be the same format as the application uses; otherwise the files would not
            // collide and no counter would be added.
            const QString stamp = time.toString(QStringLiteral("yyyy-MM-dd hh-mm-ss"));
            // The temporary QFile closes at the end of the statement and leaves an empty file,
            // which is enough to occupy the name.
            QFile(dir.filePath(stamp + ".tlog")).open(QIODevice::WriteOnly);
            QFile(dir.filePath(stamp + ".1.tlog")).open(QIODevice::WriteOnly);
        }
        QVERIFY(VntApplication::telemetryLogFileName(dir.path()).endsWith(QStringLiteral(".2.tlog")));
    }

    void telemetryLogSaved()
    {
        QTemporaryDir tempDir;
        QTemporaryDir saveDir;
        const QString tempLog = tempDir.filePath("flight.tlog");
        QFile temp(tempLog);
        QVERIFY(temp.open(QIODevice::WriteOnly));
        temp.write(QByteArray(100000, 'x'));
        temp.close();

        // Saving acts as a move: the result is the path of the new file, which must have the full
        // 100000 bytes, and the temporary log is gone afterwards.
        const QString saved = _app()->saveTelemetryLog(tempLog, saveDir.path());
        QVERIFY(!saved.isEmpty());
        QCOMPARE(QFileInfo(saved).size(), 100000);
        QVERIFY(!QFile::exists(tempLog));
    }

    // One row for each point of failure: no folder given, a folder that does not exist, and a
    // folder that exists but takes no file.
    void telemetryLogKeptOnFailure_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("message");

        QTest::newRow("no save folder")   << QString()               << "Application save directory is not set.";
        QTest::newRow("missing folder")   << "/nonexistent/Telemetry" << "Telemetry save directory \"/nonexistent/Telemetry\" does not exist.";
        // /proc passes the check for existence, but no file can be created there, so the copy
        // itself fails. The expected text stops after the folder, which leaves the file name open.
        QTest::newRow("copy fails")       << "/proc"                 << "Error copying telemetry to '/proc/";
    }

    void telemetryLogKeptOnFailure()
    {
        QFETCH(QString, folder);
        QFETCH(QString, message);

        QTemporaryDir tempDir;
        const QString tempLog = tempDir.filePath("flight.tlog");
        QFile temp(tempLog);
        QVERIFY(temp.open(QIODevice::WriteOnly));
        temp.write("frames");
        temp.close();

        // An empty path is the sign of failure.
        QVERIFY(_app()->saveTelemetryLog(tempLog, folder).isEmpty());
        // The only copy of the flight stays for the next start's lost-log sweep.
        QVERIFY(QFile::exists(tempLog));
        QVERIFY(!VntTestApp::consoleLines(QStringLiteral("Unable to save telemetry log. ") + message).isEmpty());
    }

    void compressedSignals()
    {
        // The registration belongs to the application and is not undone, so valueChanged stays
        // compressed for the tests that follow.
        _app()->addCompressedSignal(QMetaMethod::fromSignal(&CompressSender::valueChanged));
        _app()->addCompressedSignal(QMetaMethod::fromSignal(&CompressSender::valueChanged));   // twice: no harm

        CompressSender sender;
        CompressReceiver receiver;
        // Connected with the SIGNAL and SLOT macros, because such queued calls name their target
        // method and can be compared; functorConnectionsAreNeverMerged covers the other kind.
        connect(&sender, SIGNAL(valueChanged(int)), &receiver, SLOT(slotA(int)), Qt::QueuedConnection);
        connect(&sender, SIGNAL(valueChanged(int)), &receiver, SLOT(slotB(int)), Qt::QueuedConnection);
        emit sender.valueChanged(1);
        emit sender.valueChanged(2);
        emit sender.valueChanged(3);
        // Three emits to two slots put 6 calls in the queue; 2 of them run, each with the value 3.
        QCoreApplication::processEvents();
        // One call per slot, with the newest value.
        QCOMPARE(receiver.a, QList<int>{ 3 });
        QCOMPARE(receiver.b, QList<int>{ 3 });
    }

    void compressedSignalKeepsQueuePosition()
    {
        CompressSender sender;
        CompressReceiver receiver;
        connect(&sender, SIGNAL(valueChanged(int)), &receiver, SLOT(slotA(int)), Qt::QueuedConnection);
        connect(&sender, SIGNAL(otherValueChanged(int)), &receiver, SLOT(slotA(int)), Qt::QueuedConnection);
        emit sender.valueChanged(1);
        emit sender.otherValueChanged(10);   // not registered: every call kept
        emit sender.valueChanged(2);
        emit sender.otherValueChanged(20);
        QCoreApplication::processEvents();
        // The queue was 1, 10, 2, 20. The 2 replaces the 1 at the front instead of running in its
        // own place. Both signals lead to slotA, so this also shows that calls are merged by
        // signal and not by slot alone.
        QCOMPARE(receiver.a, (QList<int>{ 2, 10, 20 }));
    }

    void compressedSignalOfSubclassAndOtherThread()
    {
        CompressSenderChild sender;
        CompressReceiver receiver;
        connect(&sender, SIGNAL(valueChanged(int)), &receiver, SLOT(slotA(int)), Qt::QueuedConnection);
        QThread* worker = QThread::create([&sender]() {
            for (int i = 1; i <= 100; i++) {
                emit sender.valueChanged(i);
            }
        });
        worker->start();
        // The blocked GUI thread delivers nothing while the worker emits, so all 100 calls are
        // queued together and merge into one. The wait also keeps sender alive for as long as the
        // worker uses it.
        QVERIFY(worker->wait(5000));
        delete worker;
        QCoreApplication::processEvents();
        QCOMPARE(receiver.a, QList<int>{ 100 });
    }

    void functorConnectionsAreNeverMerged()
    {
        // Queued calls to member-function pointers cannot be told apart by target,
        // so merging them could drop a call meant for another slot.
        CompressSender sender;
        CompressReceiver receiver;
        // valueChanged is still registered, so it is the kind of connection alone that keeps both
        // values for both slots.
        connect(&sender, &CompressSender::valueChanged, &receiver, &CompressReceiver::slotA, Qt::QueuedConnection);
        connect(&sender, &CompressSender::valueChanged, &receiver, &CompressReceiver::slotB, Qt::QueuedConnection);
        emit sender.valueChanged(1);
        emit sender.valueChanged(2);
        QCoreApplication::processEvents();
        QCOMPARE(receiver.a, (QList<int>{ 1, 2 }));
        QCOMPARE(receiver.b, (QList<int>{ 1, 2 }));
    }

    void compressedSignalIndex()
    {
        const QMetaMethod signal = QMetaMethod::fromSignal(&CompressSender::otherValueChanged);
        // QObject has two signals (destroyed, objectNameChanged): destroyed(QObject*),
        // destroyed() and objectNameChanged are three methods of kind signal.
        QCOMPARE(CompressedSignalList::_signalIndex(signal), 4);
        // The inherited signals take 0 to 2, so the first signal declared in CompressSender gets
        // 3.
        QCOMPARE(CompressedSignalList::_signalIndex(QMetaMethod::fromSignal(&CompressSender::valueChanged)), 3);

        const QMetaMethod slot = CompressReceiver::staticMetaObject.method(CompressReceiver::staticMetaObject.indexOfSlot("slotA(int)"));
        // Has to be announced before the call that logs it; Qt Test also fails the test if the
        // warning never comes. A method that is not a signal gives -1.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Internal error: VntApplication::CompressedSignalList::_signalIndex not a signal"));
        QCOMPARE(CompressedSignalList::_signalIndex(slot), -1);
    }

    void openGlDriverList()
    {
        // main points QT_OPENGL_BUGLIST at this resource; a wrong path or format
        // silently drops the driver workarounds.
        QFile file(QStringLiteral(":/opengl/resources/opengl/buglist.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonParseError error;
        const QJsonObject list = QJsonDocument::fromJson(file.readAll(), &error).object();
        // A parse error yields an empty object, so this check comes first and names the cause
        // before the fields are compared.
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(list["name"].toString(), QStringLiteral("Vantora OpenGL Driver Blacklist"));
        QCOMPARE(list["version"].toString(), QStringLiteral("5.5"));

        const QJsonArray entries = list["entries"].toArray();
        // Collected in file order and compared as a whole, which fixes the number of entries as
        // well as their ids and order.
        QList<int> ids;
        for (const QJsonValue& value : entries) {
            const QJsonObject entry = value.toObject();
            ids << entry["id"].toInt();
            QCOMPARE(entry["vendor_id"].toString(), QStringLiteral("0x8086"));
            QCOMPARE(entry["os"].toObject()["type"].toString(), QStringLiteral("win"));
            QVERIFY(!entry["device_id"].toArray().isEmpty());
        }
        // A failed comparison leaves the function, so past this line there are three entries and
        // the indexes 0 to 2 below exist.
        QCOMPARE(ids, (QList<int>{ 1, 2, 6 }));
        QCOMPARE(entries[0].toObject()["features"].toArray().first().toString(), QStringLiteral("disable_desktopgl"));
        QCOMPARE(entries[1].toObject()["features"].toArray().first().toString(), QStringLiteral("disable_desktopgl"));
        QCOMPARE(entries[2].toObject()["features"].toArray().first().toString(), QStringLiteral("disable_rotation"));
        // Notices a device id that was lost or added by an edit of the long list.
        QCOMPARE(entries[1].toObject()["device_id"].toArray().count(), 41);
    }

    void windowCloseEndsTheEventLoop()
    {
        // The timer fires only once exec() below runs the event loop, so the close request arrives
        // while the loop is active.
        QTimer::singleShot(100, _app(), &VntApplication::qmlAttemptWindowClose);
        QTimer watchdog;
        watchdog.setSingleShot(true);
        // If the close does not end the loop, this does after 10 seconds. The code 99 then fails
        // the comparison with 0, so the test reports an error instead of hanging.
        connect(&watchdog, &QTimer::timeout, _app(), [] { QCoreApplication::exit(99); });
        watchdog.start(10000);
        QCOMPARE(_app()->exec(), 0);
        QVERIFY(!_app()->rootWindow()->isVisible());
    }
};

// The moc file is included after this line because the classes with Q_OBJECT are declared in this
// source file and not in a header.
VNT_TEST_APP_MAIN(AppServicesTest)
#include "AppServicesTest.moc"
