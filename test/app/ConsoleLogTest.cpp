#include "AppLogModel.h"
#include "ConsoleMessageHandler.h"
#include "VntBufferedConsole.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

Q_LOGGING_CATEGORY(ConsoleLogTestQuickLog, "qt.quick.dirty")
Q_LOGGING_CATEGORY(ConsoleLogTestLog, "ConsoleLogTestLog")

// Stands in for the application towards the console model.
class FakeLogFileHost : public AppLogFileHost
{
public:
    bool        wanted = false;
    QString     folder;
    QStringList failures;

    bool    consoleLogFileWanted() const override { return wanted; }
    // Both log, as the real host may while it looks up its folder or tells the
    // user: those lines must not start the file set-up over again.
    QString consoleLogFolder() const override
    {
        qDebug() << "asking for the console log folder";
        return folder;
    }
    void consoleLogFileOpenFailed(const QString& fileName, const QString& error) override
    {
        failures << fileName + " : " + error;
        qWarning() << "console log file failed";
    }
};

// The console message handler and the console model, without the station.
class ConsoleLogTest : public QObject
{
    Q_OBJECT

private:
    static QStringList _lines(const QString& text) { return AppLogModel::instance()->stringList().filter(text); }

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("ConsoleLogTestLog.debug=true\nqt.quick.dirty.debug=true"));
        AppLogModel::instance();
        ConsoleMessageHandler::install();
    }

    void cleanupTestCase()
    {
        ConsoleMessageHandler::uninstall();
    }

    void lineFormat_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("line");

        QTest::newRow("debug")    << int(QtDebugMsg)    << "[D] at Foo.cpp:42 - \"hello \"there\"\"";
        QTest::newRow("warning")  << int(QtWarningMsg)  << "[E] at Foo.cpp:42 - \"hello \"there\"\"";
        QTest::newRow("critical") << int(QtCriticalMsg) << "[!] at Foo.cpp:42 - \"hello \"there\"\"";
        QTest::newRow("fatal")    << int(QtFatalMsg)    << "[X] at Foo.cpp:42 - \"hello \"there\"\"";
        QTest::newRow("info")     << int(QtInfoMsg)     << "[I] at Foo.cpp:42 - \"hello \"there\"\"";
    }

    void lineFormat()
    {
        QFETCH(int, type);
        QFETCH(QString, line);
        const QMessageLogContext context("src/Foo.cpp", 42, "void Foo::bar()", "FooLog");
        QCOMPARE(ConsoleMessageHandler::formatLine(QtMsgType(type), context, QStringLiteral("hello \"there\"")), line);
    }

    // Without a source position the line has none (no "at :0"); a message
    // that arrives quoted (a string streamed through QDebug) is not quoted twice.
    void lineWithoutContext_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("line");

        QTest::newRow("no position")        << QString() << "x" << "[D] - \"x\"";
        QTest::newRow("no position, quoted") << QString() << "\"Failed to start audio output (error 1)\""
                                            << "[D] - \"Failed to start audio output (error 1)\"";
        QTest::newRow("position, quoted")   << "src/Foo.cpp" << "\"x\"" << "[D] at Foo.cpp:7 - \"x\"";
        QTest::newRow("inner quotes stay")  << "src/Foo.cpp" << "a \"b\" c" << "[D] at Foo.cpp:7 - \"a \"b\" c\"";
        // The build's folders are nobody's business on the console page.
        QTest::newRow("absolute path")      << "/home/builder/aerodesk/src/comm/Foo.cpp" << "x" << "[D] at Foo.cpp:7 - \"x\"";
        QTest::newRow("windows path")       << "C:\\build\\src\\Foo.cpp" << "x" << "[D] at Foo.cpp:7 - \"x\"";
    }

    void lineWithoutContext()
    {
        QFETCH(QString, file);
        QFETCH(QString, message);
        QFETCH(QString, line);
        const QByteArray fileName = file.toUtf8();
        const QMessageLogContext context(file.isEmpty() ? nullptr : fileName.constData(), file.isEmpty() ? 0 : 7, nullptr, nullptr);
        QCOMPARE(ConsoleMessageHandler::formatLine(QtDebugMsg, context, message), line);
    }

    // A sound device that is missing makes the speech plugin log a critical
    // message for every text: kept once, as a warning.
    void speechOutputFailuresAreOneWarning()
    {
        QLoggingCategory speech("qt.speech.tts.test");
        for (int i = 0; i < 3; i++) {
            qCCritical(speech) << "speech-failure-line" << 1;
        }
        const QStringList lines = _lines("speech-failure-line");
        QCOMPARE(lines.count(), 1);
        QVERIFY2(lines.first().startsWith(QStringLiteral("[E]")), qPrintable(lines.first()));
    }

    void messagesReachTheModel()
    {
        const int line = __LINE__ + 1;
        qCDebug(ConsoleLogTestLog) << "model-line-1";
        const QStringList lines = _lines("model-line-1");
        QCOMPARE(lines.count(), 1);
        QVERIFY2(lines.first().startsWith(QStringLiteral("[D] at ")), qPrintable(lines.first()));
        QVERIFY2(lines.first().contains(QStringLiteral("ConsoleLogTest.cpp:%1 - \"model-line-1\"").arg(line)), qPrintable(lines.first()));

        qWarning() << "model-line-2";
        QCOMPARE(_lines("model-line-2").count(), 1);
        QVERIFY(_lines("model-line-2").first().startsWith("[E]"));
    }

    void quickCategoriesStayOut()
    {
        qCDebug(ConsoleLogTestQuickLog) << "quick-line";
        QVERIFY(_lines("quick-line").isEmpty());
    }

    void criticalWithoutApplicationIsKept()
    {
        // No application object: the line is kept, no banner is raised (and nothing crashes).
        qCritical() << "critical-line";
        QCOMPARE(_lines("critical-line").count(), 1);
        QVERIFY(_lines("critical-line").first().startsWith("[!]"));
    }

    void workerThreadLinesArriveOnMainThread()
    {
        QThread* worker = QThread::create([]() {
            qWarning() << "worker-line";
        });
        worker->start();
        QVERIFY(worker->wait(5000));
        delete worker;
        // Queued: the row appears once the main thread handles its events.
        QTRY_COMPARE(_lines("worker-line").count(), 1);
    }

    void writeMessages()
    {
        QTemporaryDir dir;
        AppLogModel* model = AppLogModel::instance();
        QSignalSpy started(model, &AppLogModel::writeStarted);
        QSignalSpy finished(model, &AppLogModel::writeFinished);

        const QString file = dir.filePath("console.txt");
        model->writeMessages(file);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(started.count(), 1);
        QCOMPARE(finished.first().first().toBool(), true);
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray text = saved.readAll();
        QVERIFY(text.endsWith('\n'));
        QVERIFY(text.contains("model-line-1"));

        // A folder that does not exist: failure, and a warning in the log.
        const int rows = model->rowCount();
        model->writeMessages(dir.filePath("missing/console.txt"));
        QTRY_COMPARE(finished.count(), 2);
        QCOMPARE(finished.last().first().toBool(), false);
        QTRY_VERIFY(!_lines("AppLogModel::writeMessages write failed:").isEmpty());
        QVERIFY(model->rowCount() > rows);
    }

    // The buffered console writes lines in blocks: nothing is lost, the order
    // holds, a block goes out once the buffer passes its size, and a flush
    // writes the rest.
    void bufferedConsoleWritesInBlocks()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("stderr.txt"));
        std::fflush(stderr);
        const int savedStderr = ::dup(fileno(stderr));
        QVERIFY(savedStderr >= 0);
        FILE* file = std::fopen(QFile::encodeName(path).constData(), "w");
        QVERIFY(file);
        ::dup2(fileno(file), fileno(stderr));

        ConsoleMessageHandler::uninstall();
        ConsoleMessageHandler::installBuffered();
        auto fileLines = [&path]() {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            return QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        };

        for (int i = 0; i < 10; i++) {
            qCDebug(ConsoleLogTestLog) << "buffered line" << i;
        }
        const QStringList beforeFlush = fileLines();
        const int pendingBeforeFlush = VntBufferedConsole::pending();
        VntBufferedConsole::flush();
        const QStringList afterFlush = fileLines();

        // Enough lines to pass the block size: written without a flush.
        const QByteArray padding(200, 'x');
        const int floodLines = VntBufferedConsole::flushBytes / 200 + 10;
        for (int i = 0; i < floodLines; i++) {
            qCDebug(ConsoleLogTestLog) << "flood" << i << padding.constData();
        }
        const int afterFloodBeforeFlush = fileLines().count();
        VntBufferedConsole::flush();
        const QStringList all = fileLines();

        ConsoleMessageHandler::uninstall();
        ConsoleMessageHandler::install();
        std::fflush(stderr);
        ::dup2(savedStderr, fileno(stderr));
        ::close(savedStderr);
        std::fclose(file);

        QVERIFY(beforeFlush.isEmpty());
        QVERIFY(pendingBeforeFlush > 0);
        QCOMPARE(afterFlush.count(), 10);
        QVERIFY(afterFlush.first().contains(QStringLiteral("buffered line 0")));
        QVERIFY(afterFlush.last().contains(QStringLiteral("buffered line 9")));
        QVERIFY(afterFloodBeforeFlush > 10);
        QCOMPARE(all.count(), 10 + floodLines);
        QVERIFY(all.last().contains(QStringLiteral("flood %1").arg(floodLines - 1)));
        QCOMPARE(VntBufferedConsole::pending(), 0);
        // The lines still reach the model.
        QCOMPARE(_lines(QStringLiteral("buffered line")).count(), 10);
    }

    // The flush timer runs only while lines wait: the first line after a
    // write arms it, it writes them one interval later and stays off until
    // the next line, so an idle station is not woken for the console.
    void bufferedConsoleTimerRunsOnlyWhileLinesWait()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("stderr.txt"));
        std::fflush(stderr);
        const int savedStderr = ::dup(fileno(stderr));
        QVERIFY(savedStderr >= 0);
        FILE* file = std::fopen(QFile::encodeName(path).constData(), "w");
        QVERIFY(file);
        ::dup2(fileno(file), fileno(stderr));
        auto fileText = [&path]() {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            return QString::fromLocal8Bit(f.readAll());
        };

        ConsoleMessageHandler::uninstall();
        ConsoleMessageHandler::installBuffered();
        VntBufferedConsole::flush();
        bool idleBefore = false, armed = false, writtenByTimer = false, idleAfter = false, stillIdle = false;
        bool armedAgain = false;   // flushed by the timer a thread's line armed
        {
            QObject owner;
            VntBufferedConsole::startFlushing(&owner);
            idleBefore = !VntBufferedConsole::flushScheduled();

            qCDebug(ConsoleLogTestLog) << "timed line";
            QCoreApplication::processEvents();
            armed = VntBufferedConsole::flushScheduled();
            writtenByTimer = QTest::qWaitFor([&]() { return fileText().contains(QStringLiteral("timed line")); }, kVntWaitMs)
                             && VntBufferedConsole::pending() == 0;
            idleAfter = !VntBufferedConsole::flushScheduled();
            QTest::qWait(3 * VntBufferedConsole::flushIntervalMsecs);
            stillIdle = !VntBufferedConsole::flushScheduled();

            // A line from another thread arms it on the owner's thread.
            QThread* thread = QThread::create([]() { qCDebug(ConsoleLogTestLog) << "line from a thread"; });
            thread->start();
            thread->wait();
            delete thread;
            armedAgain = QTest::qWaitFor([&]() { return fileText().contains(QStringLiteral("line from a thread")); }, kVntWaitMs);
        }
        // The owner is gone: lines wait for an explicit flush, and nothing
        // refers to its timer.
        qCDebug(ConsoleLogTestLog) << "after the owner";
        QCoreApplication::processEvents();
        const bool noTimer = !VntBufferedConsole::flushScheduled();
        VntBufferedConsole::flush();

        ConsoleMessageHandler::uninstall();
        ConsoleMessageHandler::install();
        std::fflush(stderr);
        ::dup2(savedStderr, fileno(stderr));
        ::close(savedStderr);
        std::fclose(file);

        QVERIFY(idleBefore);
        QVERIFY(armed);
        QVERIFY(writtenByTimer);
        QVERIFY(idleAfter);
        QVERIFY(stillIdle);
        QVERIFY(armedAgain);
        QVERIFY(noTimer);
        QVERIFY(fileText().contains(QStringLiteral("after the owner")));
    }

    // A flood of lines keeps only the newest maxLines in memory.
    void floodKeepsNewestLines()
    {
        AppLogModel* model = AppLogModel::instance();
        const int total = AppLogModel::maxLines + 500;
        for (int i = 0; i < total; i++) {
            AppLogModel::log(QStringLiteral("flood %1").arg(i));
        }
        QCOMPARE(model->rowCount(), AppLogModel::maxLines);
        QCOMPARE(model->stringList().last(), QStringLiteral("flood %1").arg(total - 1));
        QCOMPARE(model->stringList().first(), QStringLiteral("flood %1").arg(total - AppLogModel::maxLines));
        QVERIFY(_lines("model-line-1").isEmpty());
    }

    // Last: the console log file is named at most once per process.
    void logFileThatCannotOpen()
    {
        FakeLogFileHost host;
        host.folder = QStringLiteral("/nonexistent/CrashLogs");
        AppLogModel::setFileHost(&host);
        qDebug() << "before file logging is wanted";
        QVERIFY(host.failures.isEmpty());
        QVERIFY(AppLogModel::instance()->logFileName().isEmpty());

        host.wanted = true;
        // The first wanted line comes from a worker: the model handles it from the
        // event loop, outside any message handler, so the host's own log lines
        // come straight back to the model while the file is being set up.
        QThread* worker = QThread::create([]() { qDebug() << "first wanted line"; });
        worker->start();
        QVERIFY(worker->wait(5000));
        delete worker;
        QTRY_COMPARE(_lines("first wanted line").count(), 1);
        qDebug() << "second wanted line";
        // One report, no retry; lines still reach the model.
        QCOMPARE(host.failures.count(), 1);
        QVERIFY(host.failures.first().startsWith(QStringLiteral("/nonexistent/CrashLogs/VntConsole.log : ")));
        QCOMPARE(_lines("second wanted line").count(), 1);
        QCOMPARE(_lines("asking for the console log folder").count(), 1);
        QCOMPARE(_lines("console log file failed").count(), 1);
        AppLogModel::setFileHost(nullptr);
    }
};

QTEST_MAIN(ConsoleLogTest)
#include "ConsoleLogTest.moc"
