// The screenshot runs' wrapper (cmake/vnt-xvfb-run.sh) through the test
// runner, as CTest runs them: without xvfb-run, or the X server (Xvfb) or
// xauth it runs, the class fails under CI=true and otherwise skips with the
// reason, listed like any skip, and the program never runs; with them the
// program runs under its X server and its exit status is the run's.
#include "VntPeerSkip.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString probeClass = QStringLiteral("XvfbProbe");
const QString reason = QStringLiteral("xvfb-run is not installed (Debian package xvfb): the class is not run under an X server");

// The reason the wrapper gives when tool (of the Debian package) is missing.
QString missingReason(const QString& tool, const QString& package)
{
    return QStringLiteral("%1 is not installed (Debian package %2): the class is not run under an X server").arg(tool, package);
}

} // namespace

class XvfbRunnerTest : public QObject
{
    Q_OBJECT

private slots:
    void missingXvfbRun_data();
    void missingXvfbRun();
    void runsUnderXvfbRun();

private:
    struct Run {
        int     exitCode = -1;
        QString output;
    };
    // Runs the program through the runner and the wrapper, with this PATH
    // and CI (empty: not set); the runner's folders go into dir.
    static Run _run(const QTemporaryDir& dir, const QString& path, const QString& ci, const QStringList& program);
};

XvfbRunnerTest::Run XvfbRunnerTest::_run(const QTemporaryDir& dir, const QString& path, const QString& ci,
                                         const QStringList& program)
{
    Run result;
    const QString runner = qEnvironmentVariable("VNT_TEST_RUNNER_SCRIPT");
    const QString wrapper = qEnvironmentVariable("VNT_XVFB_RUNNER_SCRIPT");
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sh"));
    if (!QFileInfo(runner).isReadable() || !QFileInfo(wrapper).isReadable() || shell.isEmpty()) {
        QTest::qFail(qPrintable(QStringLiteral("runner %1, wrapper %2 or sh missing").arg(runner, wrapper)), __FILE__, __LINE__);
        return result;
    }
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("CI"));
    if (!ci.isEmpty()) {
        environment.insert(QStringLiteral("CI"), ci);
    }
    environment.insert(QStringLiteral("PATH"), path);
    run.setProcessEnvironment(environment);
    run.start(shell, QStringList { runner, dir.filePath(QStringLiteral("homes")), dir.filePath(QStringLiteral("skips")), probeClass,
                                   shell, wrapper, probeClass, QStringLiteral("-a") } + program);
    if (!run.waitForStarted(30000) || !run.waitForFinished(kVntWaitMs) || run.exitStatus() != QProcess::NormalExit) {
        run.kill();
        run.waitForFinished(5000);
        QTest::qFail(qPrintable(QStringLiteral("the runner did not end normally: %1").arg(run.errorString())), __FILE__, __LINE__);
        return result;
    }
    result.exitCode = run.exitCode();
    result.output = QString::fromUtf8(run.readAllStandardOutput());
    return result;
}

void XvfbRunnerTest::missingXvfbRun_data()
{
    QTest::addColumn<QStringList>("present");  // stand-ins on the PATH for these X tools
    QTest::addColumn<QString>("ci");           // the value of CI; empty: not set
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("reported");     // in the run's output
    QTest::addColumn<QString>("listed");       // the runner's skip list; empty: no list
    const QStringList none;
    QTest::newRow("CI=true")  << none << "true"  << 1 << QStringLiteral("FAIL!  : %1 peer missing under CI=true: %2").arg(probeClass, reason)
                              << QString();
    QTest::newRow("CI=false") << none << "false" << 0 << QStringLiteral("SKIP   : %1 %2").arg(probeClass, reason)
                              << QStringLiteral("%1: %1 %2").arg(probeClass, reason);
    QTest::newRow("CI unset") << none << ""      << 0 << QStringLiteral("SKIP   : %1 %2").arg(probeClass, reason)
                              << QStringLiteral("%1: %1 %2").arg(probeClass, reason);
    // xvfb-run is there but not what it runs: it would fail in its own words,
    // or the program would abort without a display.
    const QString noServer = missingReason(QStringLiteral("Xvfb"), QStringLiteral("xvfb"));
    const QString noXauth  = missingReason(QStringLiteral("xauth"), QStringLiteral("xauth"));
    QTest::newRow("no Xvfb, CI=true")  << QStringList{ "xvfb-run", "xauth" } << "true" << 1
                                       << QStringLiteral("FAIL!  : %1 peer missing under CI=true: %2").arg(probeClass, noServer) << QString();
    QTest::newRow("no Xvfb, CI unset") << QStringList{ "xvfb-run", "xauth" } << "" << 0
                                       << QStringLiteral("SKIP   : %1 %2").arg(probeClass, noServer)
                                       << QStringLiteral("%1: %1 %2").arg(probeClass, noServer);
    QTest::newRow("no xauth, CI=true")  << QStringList{ "xvfb-run", "Xvfb" } << "true" << 1
                                        << QStringLiteral("FAIL!  : %1 peer missing under CI=true: %2").arg(probeClass, noXauth) << QString();
    QTest::newRow("no xauth, CI unset") << QStringList{ "xvfb-run", "Xvfb" } << "" << 0
                                        << QStringLiteral("SKIP   : %1 %2").arg(probeClass, noXauth)
                                        << QStringLiteral("%1: %1 %2").arg(probeClass, noXauth);
}

void XvfbRunnerTest::missingXvfbRun()
{
    QFETCH(QStringList, present);
    QFETCH(QString, ci);
    QFETCH(int, exitCode);
    QFETCH(QString, reported);
    QFETCH(QString, listed);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A PATH with the tools the runner uses and nothing else: no xvfb-run.
    const QString bin = dir.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    for (const QString& tool : { "sh", "mkdir", "rm", "mkfifo", "tee", "sed" }) {
        const QString found = QStandardPaths::findExecutable(tool);
        QVERIFY2(!found.isEmpty(), qPrintable(tool));
        QVERIFY(QFile::link(found, QDir(bin).filePath(tool)));
    }
    // Stand-ins that end with a status of their own (97): run, they would show.
    for (const QString& tool : present) {
        QFile standIn(QDir(bin).filePath(tool));
        QVERIFY(standIn.open(QIODevice::WriteOnly));
        standIn.write("#!/bin/sh\nexit 97\n");
        standIn.close();
        QVERIFY(standIn.setPermissions(standIn.permissions() | QFileDevice::ExeOwner));
    }
    for (const char* tool : { "xvfb-run", "Xvfb", "xauth" }) {
        QCOMPARE(QStandardPaths::findExecutable(QString::fromLatin1(tool), { bin }).isEmpty(), !present.contains(QString::fromLatin1(tool)));
    }

    // The program would leave a file: it must not run at all.
    const QString ran = dir.filePath(QStringLiteral("ran"));
    const Run run = _run(dir, bin, ci, { QStandardPaths::findExecutable(QStringLiteral("sh")), QStringLiteral("-c"),
                                         QStringLiteral(": > '%1'").arg(ran) });
    if (QTest::currentTestFailed()) {
        return;
    }
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.output.contains(reported), qPrintable(run.output));
    QVERIFY2(!QFile::exists(ran), "the program ran without xvfb-run");

    QFile list(dir.filePath(QStringLiteral("skips/%1.txt").arg(probeClass)));
    if (listed.isEmpty()) {
        QVERIFY2(!list.exists(), qPrintable(list.fileName()));
    } else {
        QVERIFY2(list.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(list.fileName()));
        QCOMPARE(QString::fromUtf8(list.readAll()), listed + QLatin1Char('\n'));
    }
}

void XvfbRunnerTest::runsUnderXvfbRun()
{
    for (const auto& tool : { qMakePair(QStringLiteral("xvfb-run"), QStringLiteral("xvfb")), qMakePair(QStringLiteral("Xvfb"), QStringLiteral("xvfb")),
                              qMakePair(QStringLiteral("xauth"), QStringLiteral("xauth")) }) {
        if (QStandardPaths::findExecutable(tool.first).isEmpty()) {
            VNT_SKIP_WITHOUT_PEER(qPrintable(missingReason(tool.first, tool.second)));
        }
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The program's exit status (3) comes back through the wrapper and the runner.
    const Run run = _run(dir, qEnvironmentVariable("PATH"), QStringLiteral("true"),
                         { QStandardPaths::findExecutable(QStringLiteral("sh")), QStringLiteral("-c"),
                           QStringLiteral("echo \"display $DISPLAY\"; exit 3") });
    if (QTest::currentTestFailed()) {
        return;
    }
    QCOMPARE(run.exitCode, 3);
    QVERIFY2(QRegularExpression(QStringLiteral("^display :\\d+$"), QRegularExpression::MultilineOption).match(run.output).hasMatch(),
             qPrintable(run.output));
    QVERIFY2(!QFile::exists(dir.filePath(QStringLiteral("skips/%1.txt").arg(probeClass))), qPrintable(run.output));
}

QTEST_GUILESS_MAIN(XvfbRunnerTest)
#include "XvfbRunnerTest.moc"
