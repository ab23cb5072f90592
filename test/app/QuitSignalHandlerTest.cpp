// Termination signals become one quit request on the GUI thread.

#include "VntExitClosers.h"
#include "VntQuitSignalHandler.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <csignal>
#include <sys/time.h>
#include <sys/types.h>

namespace {

bool hasDefaultAction(int signalNumber)
{
    struct sigaction current = {};
    ::sigaction(signalNumber, nullptr, &current);
    return current.sa_handler == SIG_DFL;
}

// Bounds of the stuck processes below: short, so that a process that is not
// ended by them shows within the test's wait.
constexpr int cleanMsecs = 300;
constexpr int closeMsecs = 1000;
// The test's wait for a stuck process: its whole bound and slack for a loaded machine.
constexpr int childEndMsecs = cleanMsecs + closeMsecs + VntQuitSignalHandler::backstopSlackMsecs + 8000;

} // namespace

class QuitSignalHandlerTest : public QObject
{
    Q_OBJECT

private slots:
    void signalBecomesOneQuitRequest_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT")  << int(SIGINT);
        QTest::newRow("SIGHUP")  << int(SIGHUP);
    }

    void signalBecomesOneQuitRequest()
    {
        QFETCH(int, signalNumber);

        {
            VntQuitSignalHandler handler;
            QVERIFY(handler.isInstalled());
            QVERIFY(!hasDefaultAction(signalNumber));
            QSignalSpy requested(&handler, &VntQuitSignalHandler::quitRequested);

            // Two signals before the event loop runs: one request, with the signal's number.
            QCOMPARE(::raise(signalNumber), 0);
            QCOMPARE(::raise(signalNumber), 0);
            QVERIFY(requested.isEmpty());
            QVERIFY(requested.wait(kVntWaitMs));
            QCOMPARE(requested.count(), 1);
            QCOMPARE(requested.first().first().toInt(), signalNumber);

            // From the request on, a further signal would end the process at once.
            QVERIFY(hasDefaultAction(SIGTERM));
            QVERIFY(hasDefaultAction(SIGINT));
            QVERIFY(hasDefaultAction(SIGHUP));
        }

        // A handler that is gone leaves the default actions behind, and a new one can be made.
        QVERIFY(hasDefaultAction(signalNumber));
    }

    // A GUI thread that never returns after the signal: past the clean bound
    // the watcher runs the exit closers and ends the process with 128 + the
    // signal; a closer that hangs is cut short by the system timer.
    void stuckProcessEndsWithinItsBounds_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<bool>("closerHangs");
        QTest::newRow("SIGTERM") << int(SIGTERM) << false;
        QTest::newRow("SIGINT")  << int(SIGINT)  << false;
        QTest::newRow("SIGTERM, closer hangs") << int(SIGTERM) << true;
    }

    void stuckProcessEndsWithinItsBounds()
    {
        QFETCH(int, signalNumber);
        QFETCH(bool, closerHangs);

        QProcess child;
        child.start(QStringLiteral(QUIT_SIGNAL_STUCK_CHILD),
                    { QString::number(cleanMsecs), QString::number(closeMsecs),
                      closerHangs ? QStringLiteral("hangs") : QStringLiteral("prompt") });
        QVERIFY2(child.waitForStarted(kVntWaitMs), qPrintable(child.errorString()));
        QByteArray output;
        QTRY_VERIFY_WITH_TIMEOUT((output += child.readAllStandardOutput()).contains("ready\n")
                                     || child.state() != QProcess::Running, kVntWaitMs);
        QCOMPARE(output, QByteArray("ready\n"));

        QElapsedTimer ending;
        ending.start();
        QCOMPARE(::kill(pid_t(child.processId()), signalNumber), 0);
        const bool ended = child.waitForFinished(childEndMsecs);
        const qint64 endMsecs = ending.elapsed();
        if (!ended) {
            child.kill();
            child.waitForFinished(kVntWaitMs);
        }
        QVERIFY2(ended, "the stuck process did not end");
        output += child.readAllStandardOutput();

        if (!closerHangs) {
            QCOMPARE(child.exitStatus(), QProcess::NormalExit);
            QCOMPARE(child.exitCode(), 128 + signalNumber);
            QCOMPARE(output, QByteArray("ready\nclosed\n"));
            // Not before the clean bound.
            QVERIFY2(endMsecs >= cleanMsecs, qPrintable(QString::number(endMsecs)));
        } else {
            // The system timer ends it.
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
            QCOMPARE(child.exitCode(), int(SIGALRM));
            QVERIFY2(endMsecs >= cleanMsecs + closeMsecs, qPrintable(QString::number(endMsecs)));
        }
    }

    // A shutdown that finishes in time (the handler goes) runs no closer, and
    // leaves no system timer behind.
    void finishedShutdownRunsNoCloser()
    {
        std::atomic<int> closed{0};
        const int closerId = VntExitClosers::add([&closed](VntExitClosers::Clock::time_point) { ++closed; });
        {
            VntQuitSignalHandler handler;
            handler.setShutdownBounds(cleanMsecs, closeMsecs);
            QSignalSpy requested(&handler, &VntQuitSignalHandler::quitRequested);
            QCOMPARE(::raise(SIGTERM), 0);
            QVERIFY(requested.wait(kVntWaitMs));
        }
        VntExitClosers::remove(closerId);
        QCOMPARE(closed.load(), 0);
        itimerval timer = {};
        QCOMPARE(::getitimer(ITIMER_REAL, &timer), 0);
        QCOMPARE(timer.it_value.tv_sec, time_t(0));
        QCOMPARE(timer.it_value.tv_usec, suseconds_t(0));
    }

    void oneHandlerAtATime()
    {
        VntQuitSignalHandler first;
        QVERIFY(first.isInstalled());
        QTest::ignoreMessage(QtWarningMsg, "Termination signals are already handled");
        VntQuitSignalHandler second;
        QVERIFY(!second.isInstalled());
    }
};

QTEST_GUILESS_MAIN(QuitSignalHandlerTest)
#include "QuitSignalHandlerTest.moc"
