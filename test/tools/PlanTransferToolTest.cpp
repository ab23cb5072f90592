#include "SimulatedMissionServer.h"
#include "SimulatedVehicle.h"

#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

// The command-line transfer tool against a simulated vehicle over TCP: a
// transfer the vehicle refuses ends the tool with the failure printed and a
// non-zero status, never a crash.
class PlanTransferToolTest : public QObject
{
    Q_OBJECT

private slots:
    void refusedUploadPrintsTheFailure_data();
    void refusedUploadPrintsTheFailure();
};

void PlanTransferToolTest::refusedUploadPrintsTheFailure_data()
{
    QTest::addColumn<int>("autopilot");
    QTest::addColumn<QString>("expected");
    // ArduPilot keeps the home item; the PX4 type is sent the mission without it
    // (the tool keeps that item itself).
    QTest::newRow("ArduPilot") << 3  << QStringLiteral("upload: failed: 5 ");
    QTest::newRow("PX4 type")  << 12 << QStringLiteral("upload: failed: 5 ");
}

void PlanTransferToolTest::refusedUploadPrintsTheFailure()
{
    QFETCH(int, autopilot);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("mission.txt"));
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Text));
        for (int i = 0; i < 6; i++) {
            out.write(QStringLiteral("%1\t0\t3\t16\t0\t0\t0\t0\t%2\t8.5\t20\t1\n").arg(i).arg(47.0 + i * 0.001, 0, 'f', 6).toUtf8());
        }
    }

    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    SimulatedVehicle sim(1, 1);
    sim.setAutopilot(static_cast<uint8_t>(autopilot));
    sim.answerConnectRequests(0x4 | 0x2000);
    auto* missions = new SimulatedMissionServer(&sim);
    missions->setRefuseItem(2, 8);   // MAV_MISSION_INVALID_PARAM3
    QTimer heartbeats;
    QObject::connect(&heartbeats, &QTimer::timeout, &sim, [&sim]() { sim.sendHeartbeat(); });
    QObject::connect(&server, &QTcpServer::newConnection, &sim, [&]() {
        QTcpSocket* socket = server.nextPendingConnection();
        sim.attach(socket);
        sim.sendHeartbeat();
        heartbeats.start(500);
    });

    QProcess tool;
    tool.setProcessChannelMode(QProcess::SeparateChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), dir.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("TMPDIR"), dir.path());
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral(PLAN_TRANSFER_TOOL), {
        QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(server.serverPort()),
        QStringLiteral("--upload"), file, QStringLiteral("--timeout"), QStringLiteral("60"),
    });
    QVERIFY(tool.waitForStarted(30000));
    QTRY_VERIFY_WITH_TIMEOUT(tool.state() == QProcess::NotRunning, 120000);
    heartbeats.stop();

    const QString output = QString::fromUtf8(tool.readAllStandardOutput());
    QVERIFY2(tool.exitStatus() == QProcess::NormalExit, qPrintable(QString::fromUtf8(tool.readAllStandardError())));
    QCOMPARE(tool.exitCode(), 1);
    QVERIFY2(output.contains(expected), qPrintable(output));
    QVERIFY2(!output.contains(QStringLiteral("upload: ok")), qPrintable(output));
}

QTEST_GUILESS_MAIN(PlanTransferToolTest)
#include "PlanTransferToolTest.moc"
