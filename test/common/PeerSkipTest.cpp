// A test whose peer is missing, run through the test runner as CTest runs it:
// under CI=true it fails with the reason; otherwise it skips, and the runner
// keeps the skip (class, function, row, reason) for the list build.sh prints.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class PeerSkipTest : public QObject
{
    Q_OBJECT

private slots:
    void missingPeer_data();
    void missingPeer();
};

void PeerSkipTest::missingPeer_data()
{
    QTest::addColumn<QString>("ci");          // the value of CI; empty: not set
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("reported");    // in the probe's output
    QTest::addColumn<QString>("listed");      // the runner's skip list; empty: no list
    const QString skip = QStringLiteral("PeerSkipProbe::needsPeer(row one) probe peer not installed");
    QTest::newRow("CI=true")  << "true"  << 1 << QStringLiteral("FAIL!  : PeerSkipProbe::needsPeer(row one) peer missing under CI=true: probe peer not installed")
                              << QString();
    QTest::newRow("CI=false") << "false" << 0 << QStringLiteral("SKIP   : ") + skip << QStringLiteral("PeerSkipProbe: ") + skip;
    QTest::newRow("CI unset") << ""      << 0 << QStringLiteral("SKIP   : ") + skip << QStringLiteral("PeerSkipProbe: ") + skip;
}

void PeerSkipTest::missingPeer()
{
    QFETCH(QString, ci);
    QFETCH(int, exitCode);
    QFETCH(QString, reported);
    QFETCH(QString, listed);

    const QString runner = qEnvironmentVariable("VNT_TEST_RUNNER_SCRIPT");
    const QString probe = qEnvironmentVariable("VNT_PEER_SKIP_PROBE");
    QVERIFY2(QFileInfo(runner).isReadable(), qPrintable(runner));
    QVERIFY2(QFileInfo(probe).isExecutable(), qPrintable(probe));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString skips = dir.filePath(QStringLiteral("skips"));

    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("CI"));
    if (!ci.isEmpty()) {
        environment.insert(QStringLiteral("CI"), ci);
    }
    run.setProcessEnvironment(environment);
    run.start(QStringLiteral("sh"), { runner, dir.filePath(QStringLiteral("homes")), skips, QStringLiteral("PeerSkipProbe"), probe });
    QVERIFY(run.waitForStarted(30000));
    QVERIFY(run.waitForFinished(kVntWaitMs));
    const QString output = QString::fromUtf8(run.readAllStandardOutput());
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), exitCode);
    QVERIFY2(output.contains(reported), qPrintable(output));

    QFile list(skips + QStringLiteral("/PeerSkipProbe.txt"));
    if (listed.isEmpty()) {
        QVERIFY2(!list.exists(), qPrintable(list.fileName()));
    } else {
        QVERIFY2(list.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(list.fileName()));
        QCOMPARE(QString::fromUtf8(list.readAll()), listed + QLatin1Char('\n'));
    }
    // The runner's own folders for the run are gone.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("homes"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

QTEST_GUILESS_MAIN(PeerSkipTest)
#include "PeerSkipTest.moc"
