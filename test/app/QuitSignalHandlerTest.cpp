// Termination signals become one quit request on the GUI thread.

#include "VntQuitSignalHandler.h"

#include <QSignalSpy>
#include <QtTest>

#include <csignal>

namespace {

bool hasDefaultAction(int signalNumber)
{
    struct sigaction current = {};
    ::sigaction(signalNumber, nullptr, &current);
    return current.sa_handler == SIG_DFL;
}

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
