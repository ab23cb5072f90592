#include "SimulatedMissionServer.h"
#include "SimulatedVehicle.h"
#include "SitlPeer.h"
#include "../common/VntPeerSkip.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// What a run of the tool left.
struct ToolRun
{
    bool    normalExit = false;
    int     exitCode   = -1;
    QString output;       // standard output
    QString errors;       // standard error
};

// Runs the transfer tool with arguments, its home and temporary folders in
// dir, until it ends (bounded generously: it connects and transfers).
ToolRun runTool(const QTemporaryDir& dir, const QStringList& arguments)
{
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
    tool.start(QStringLiteral(PLAN_TRANSFER_TOOL), arguments);
    ToolRun run;
    if (!tool.waitForStarted(30000)) {
        run.errors = tool.errorString();
        return run;
    }
    // A tool that ends ends the wait at once; one that hangs is killed.
    if (!QTest::qWaitFor([&tool]() { return tool.state() == QProcess::NotRunning; }, 180000)) {
        tool.kill();
        tool.waitForFinished(5000);
    }
    run.normalExit = tool.exitStatus() == QProcess::NormalExit;
    run.exitCode   = tool.exitCode();
    run.output     = QString::fromUtf8(tool.readAllStandardOutput());
    run.errors     = QString::fromUtf8(tool.readAllStandardError());
    return run;
}

// One waypoint text line: sequence, current, frame, command, param1-7, autocontinue.
QString waypointLine(int sequence, int frame, int command, double latitude, double longitude, double altitude)
{
    return QStringLiteral("%1\t0\t%2\t%3\t0\t0\t0\t0\t%4\t%5\t%6\t1")
        .arg(sequence).arg(frame).arg(command)
        .arg(latitude, 0, 'f', 7).arg(longitude, 0, 'f', 7).arg(altitude, 0, 'f', 2);
}

// The item lines the tool printed (twelve tab-separated fields).
QList<QStringList> printedItems(const QString& output)
{
    QList<QStringList> items;
    const QStringList lines = output.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.count() == 12) {
            items.append(fields);
        }
    }
    return items;
}

} // namespace

// The command-line transfer tool against a simulated vehicle over TCP: a
// transfer the vehicle refuses ends the tool with the failure printed and a
// non-zero status, never a crash. Against ArduPilot's copter simulator, a
// download reports and prints the items the vehicle holds.
class PlanTransferToolTest : public QObject
{
    Q_OBJECT

private slots:
    void refusedUploadPrintsTheFailure_data();
    void refusedUploadPrintsTheFailure();
    void downloadReturnsTheVehicleItems_data();
    void downloadReturnsTheVehicleItems();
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

    const ToolRun run = runTool(dir, {
        QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(server.serverPort()),
        QStringLiteral("--upload"), file, QStringLiteral("--timeout"), QStringLiteral("60"),
    });
    heartbeats.stop();

    QVERIFY2(run.normalExit, qPrintable(run.errors));
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.output.contains(expected), qPrintable(run.output));
    QVERIFY2(!run.output.contains(QStringLiteral("upload: ok")), qPrintable(run.output));
}

void PlanTransferToolTest::downloadReturnsTheVehicleItems_data()
{
    QTest::addColumn<bool>("separateRuns");
    // The mission read by a later run of the tool, as someone checking a
    // vehicle would, and read back in the run that uploaded it.
    QTest::newRow("download alone")      << true;
    QTest::newRow("upload and download") << false;
}

// ArduPilot's copter keeps home as item 0: the file's first line is home,
// then two waypoints. The download prints home and both waypoints as they
// were sent, and its closing line counts them.
void PlanTransferToolTest::downloadReturnsTheVehicleItems()
{
    QFETCH(bool, separateRuns);
    if (!SitlPeer::available()) {
        VNT_SKIP_WITHOUT_PEER(qPrintable(QStringLiteral("ArduPilot copter simulator not found at %1 (set VNT_SITL_DIR)").arg(SitlPeer::binary())));
    }
    SitlPeer simulator;
    QVERIFY2(simulator.start(), qPrintable(simulator.error()));

    struct Waypoint { double latitude; double longitude; double altitude; };
    const QList<Waypoint> waypoints = { { -35.3620001, 149.1650002, 30 }, { -35.3610003, 149.1660004, 45.5 } };
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("mission.txt"));
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Text));
        out.write((waypointLine(0, 0, 16, -35.363262, 149.165237, 584) + QLatin1Char('\n')).toUtf8());
        for (int i = 0; i < waypoints.count(); i++) {
            const Waypoint& w = waypoints[i];
            out.write((waypointLine(i + 1, 3, 16, w.latitude, w.longitude, w.altitude) + QLatin1Char('\n')).toUtf8());
        }
    }
    const QStringList vehicle = { QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(simulator.port()),
                                  QStringLiteral("--timeout"), QStringLiteral("90") };
    const QStringList upload = { QStringLiteral("--upload"), file };
    const QStringList download = { QStringLiteral("--download") };

    // The copter boots when the tool first connects and refuses a mission
    // (MAV_MISSION_NO_SPACE) until its mission storage is set up, a moment
    // later: the upload is tried again until it is taken.
    const QStringList arguments = separateRuns ? vehicle + upload : vehicle + upload + download;
    ToolRun run;
    QElapsedTimer booting;
    booting.start();
    do {
        run = runTool(dir, arguments);
    } while (run.output.contains(QStringLiteral("upload: failed: 5 ")) && booting.elapsed() < 60000);
    QVERIFY2(run.output.contains(QStringLiteral("upload: ok")), qPrintable(run.output + run.errors));
    if (separateRuns) {
        QCOMPARE(run.exitCode, 0);
        run = runTool(dir, vehicle + download);
    }
    QVERIFY2(run.normalExit, qPrintable(run.errors));
    QVERIFY2(run.output.contains(QStringLiteral("download: ok (3 items)")), qPrintable(run.output + run.errors));
    QCOMPARE(run.exitCode, 0);

    const QList<QStringList> items = printedItems(run.output);
    QCOMPARE(items.count(), 3);
    for (int i = 0; i < items.count(); i++) {
        const QStringList& fields = items[i];
        QCOMPARE(fields[0].toInt(), i);
        QCOMPARE(fields[3].toInt(), 16);   // MAV_CMD_NAV_WAYPOINT
        if (i == 0) {
            continue;   // home: where the vehicle is, not what was sent
        }
        const Waypoint& w = waypoints[i - 1];
        QCOMPARE(fields[2].toInt(), 3);    // MAV_FRAME_GLOBAL_RELATIVE_ALT
        QVERIFY2(std::fabs(fields[8].toDouble() - w.latitude) < 1e-6, qPrintable(fields.join(QLatin1Char(' '))));
        QVERIFY2(std::fabs(fields[9].toDouble() - w.longitude) < 1e-6, qPrintable(fields.join(QLatin1Char(' '))));
        QVERIFY2(std::fabs(fields[10].toDouble() - w.altitude) < 0.01, qPrintable(fields.join(QLatin1Char(' '))));
    }
}

QTEST_GUILESS_MAIN(PlanTransferToolTest)
#include "PlanTransferToolTest.moc"
