/*
 * Checks that a RunGuard key has one owner at a time, within one process, between two processes
 * and after an owner has died. main has two roles: with "--hold-guard" the program is a small
 * helper that claims a key and waits, otherwise it runs the tests. The tests start that helper
 * through _startHolder and talk to it over its standard streams, so "claimed" on its output means
 * the key is taken and a line on its input lets it go. Each test works with a fresh key, so no
 * claim carries over to the next.
 */
#include "RunGuard.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <cstring>

// The guard across processes: this test program runs itself as the other
// instance ("--hold-guard <key>": claim, print "claimed", release when a line
// arrives on stdin).
class RunGuardTest : public QObject
{
    Q_OBJECT

private:
    // Set by init before every test. The helper process gets the same text as its argument.
    QString _key;

    // Returns only once the helper has confirmed its claim, so a caller may rely on the key being
    // held. Returns null if the helper did not start or did not confirm in time; the process
    // object stays owned by the test.
    QProcess* _startHolder()
    {
        auto* holder = new QProcess(this);
        holder->setProcessChannelMode(QProcess::SeparateChannels);
        holder->start(QCoreApplication::applicationFilePath(), { QStringLiteral("--hold-guard"), _key });
        if (!holder->waitForStarted(5000)) {
            return nullptr;
        }
        QElapsedTimer timer;
        timer.start();
        // Waits in steps of 100 ms, for about 5 seconds at most, because output may arrive without
        // a complete line.
        while (!holder->canReadLine() && timer.elapsed() < 5000) {
            holder->waitForReadyRead(100);
        }
        if (holder->readLine().trimmed() != "claimed") {
            holder->kill();
            holder->waitForFinished(2000);
            return nullptr;
        }
        return holder;
    }

private slots:
    void init()
    {
        // A key of its own per test, so a station running on this machine is never touched.
        static int counter = 0;
        // For process 4242 the keys end in -4242-0, -4242-1 and so on. init also runs for each
        // data row, so the rows of hashedKey use up numbers too.
        _key = QStringLiteral("AerodeskRunGuardTest-%1-%2").arg(QCoreApplication::applicationPid()).arg(counter++);
    }

    void hashedKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("salt");
        QTest::addColumn<QString>("hash");
        // sha1("AerodeskRunGuardKey_memLockKey") and friends, computed independently.
        QTest::newRow("memLock")   << "AerodeskRunGuardKey" << "_memLockKey"   << QString(QCryptographicHash::hash("AerodeskRunGuardKey_memLockKey", QCryptographicHash::Sha1).toHex());
        QTest::newRow("sharedmem") << "AerodeskRunGuardKey" << "_sharedmemKey" << QString(QCryptographicHash::hash("AerodeskRunGuardKey_sharedmemKey", QCryptographicHash::Sha1).toHex());
        // The expected digest is written out, whereas the other rows let Qt compute theirs.
        QTest::newRow("known")     << "abc" << ""      << "a9993e364706816aba3e25717850c26c9cd0d89d";
        // The accented letter takes two bytes in UTF-8, so hashing the key as Latin-1 would give
        // another result.
        QTest::newRow("utf8")      << "k\u00e9y" << "s" << QString(QCryptographicHash::hash(QString("k\u00e9ys").toUtf8(), QCryptographicHash::Sha1).toHex());
    }

    void hashedKey()
    {
        QFETCH(QString, key);
        QFETCH(QString, salt);
        QFETCH(QString, hash);
        const QString actual = RunGuard::hashedKey(key, salt);
        QCOMPARE(actual, hash);
        // SHA-1 yields 20 bytes, written as two hex digits each.
        QCOMPARE(actual.length(), 40);
        QCOMPARE(actual, actual.toLower());
    }

    void claimAndReleaseInOneProcess()
    {
        RunGuard first(_key);
        QVERIFY(!first.otherInstanceRunning());
        QVERIFY(first.claim());
        QVERIFY(!first.otherInstanceRunning());    // the owner is not "another" instance

        // Ownership goes by guard object and not by process: a second guard is refused even here,
        // beside the first.
        RunGuard second(_key);
        QVERIFY(second.otherInstanceRunning());
        QVERIFY(!second.claim());

        first.release();
        QVERIFY(!second.otherInstanceRunning());
        QVERIFY(second.claim());
    }

    void secondProcessIsRefusedUntilFirstEnds()
    {
        QProcess* holder = _startHolder();
        QVERIFY(holder);

        {
            RunGuard guard(_key);
            QVERIFY(guard.otherInstanceRunning());
            QVERIFY(!guard.claim());
        }

        holder->write("release\n");
        QVERIFY(holder->waitForFinished(5000));
        // The helper returns 0 only after it has claimed and released; a failed claim gives 1.
        QCOMPARE(holder->exitCode(), 0);

        RunGuard guard(_key);
        QVERIFY(!guard.otherInstanceRunning());
        QVERIFY(guard.claim());
    }

    void staleSegmentOfKilledProcessIsCleared()
    {
        QProcess* holder = _startHolder();
        QVERIFY(holder);
        ::kill(pid_t(holder->processId()), SIGKILL);
        // Waiting also reaps the killed process, so its id no longer counts as running when the
        // guard looks at the segment.
        QVERIFY(holder->waitForFinished(5000));

        RunGuard guard(_key);
        QVERIFY(guard.claim());
    }

    // A segment that something still holds after its owner died (the owner's
    // id is in it, but no such process runs) must not block a start.
    void staleSegmentStillHeldIsTakenOver()
    {
        QProcess gone;
        gone.start(QStringLiteral("true"), QStringList());
        QVERIFY(gone.waitForStarted(5000));
        // Read before waitForFinished, since QProcess reports 0 once the process has ended.
        const quint64 deadPid = quint64(gone.processId());
        QVERIFY(gone.waitForFinished(5000));

        // Stays attached to the end of the test, so the segment cannot vanish by itself and the
        // guard has to take it over.
        QSharedMemory leftover(RunGuard::hashedKey(_key, QStringLiteral("_sharedmemKey")));
        QVERIFY(leftover.create(sizeof(quint64)));
        std::memcpy(leftover.data(), &deadPid, sizeof(deadPid));

        RunGuard guard(_key);
        QVERIFY(!guard.otherInstanceRunning());
        QVERIFY(guard.claim());

        // The guard now names this process: a third instance is refused.
        RunGuard third(_key);
        QVERIFY(third.otherInstanceRunning());
        QVERIFY(!third.claim());
    }

    void secondInstanceMessage()
    {
        QString title;
        QString text;
        // The message box blocks in its own event loop, where this timer fires. The captured
        // references stay valid because the function cannot return before the box is closed.
        QTimer::singleShot(0, this, [&]() {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box) {
                title = box->windowTitle();
                text = box->text();
                box->close();
            }
        });
        showOtherInstanceRunningMessage(QStringLiteral("Aerodesk"));
        QCOMPARE(title, QStringLiteral("Error"));
        QCOMPARE(text, QStringLiteral("A second instance of Aerodesk is already running. Please close the other instance and try again."));
    }
};

int main(int argc, char** argv)
{
    // Decided before any QApplication exists, so the helper runs without a GUI.
    if (argc == 3 && qstrcmp(argv[1], "--hold-guard") == 0) {
        RunGuard guard(QString::fromLocal8Bit(argv[2]));
        if (!guard.claim()) {
            return 1;
        }
        QFile out;
        out.open(stdout, QIODevice::WriteOnly);
        out.write("claimed\n");
        // Output to a pipe is buffered, and without the flush the waiting test would not see the
        // line.
        out.flush();
        QFile in;
        in.open(stdin, QIODevice::ReadOnly);
        // Blocks until a line arrives or the input is closed, so the helper also ends if the test
        // goes away.
        in.readLine();
        guard.release();
        return 0;
    }

    QApplication app(argc, argv);
    RunGuardTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "RunGuardTest.moc"
