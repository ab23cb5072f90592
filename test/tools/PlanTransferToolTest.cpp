#include "SimulatedMissionServer.h"
#include "SimulatedVehicle.h"
#include "SitlPeer.h"
#include "../common/VntPeerSkip.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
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

// Whether one of the lines the tool printed starts with start.
bool printedLine(const QString& output, const QString& start)
{
    const QStringList lines = output.split(QLatin1Char('\n'));
    return std::any_of(lines.cbegin(), lines.cend(), [&start](const QString& line) { return line.startsWith(start); });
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

// ArduPilot's copter as the simulated vehicle on a TCP port of its own: it
// beats once the tool connects and answers the connect requests and the
// mission protocol.
struct SimulatedPeer
{
    QTcpServer              server;
    SimulatedVehicle        sim { 1, 1 };
    SimulatedMissionServer* missions = nullptr;
    QTimer                  heartbeats;

    explicit SimulatedPeer(uint8_t autopilot = 3)
    {
        sim.setAutopilot(autopilot);
        sim.answerConnectRequests(0x4 | 0x2000);
        missions = new SimulatedMissionServer(&sim);
        QObject::connect(&heartbeats, &QTimer::timeout, &sim, [this]() { sim.sendHeartbeat(); });
        QObject::connect(&server, &QTcpServer::newConnection, &sim, [this]() {
            sim.attach(server.nextPendingConnection());
            sim.sendHeartbeat();
            heartbeats.start(500);
        });
    }
    bool listen() { return server.listen(QHostAddress::LocalHost, 0); }
    QStringList vehicleArguments() const
    {
        return { QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(server.serverPort()),
                 QStringLiteral("--timeout"), QStringLiteral("60") };
    }
};

// A plan file for ArduPilot's copter: home and count waypoints.
QByteArray planFile(int count)
{
    QJsonArray items;
    for (int i = 0; i < count; i++) {
        items.append(QJsonObject {
            { QStringLiteral("type"), QStringLiteral("SimpleItem") }, { QStringLiteral("frame"), 3 },
            { QStringLiteral("command"), 16 }, { QStringLiteral("autoContinue"), true }, { QStringLiteral("doJumpId"), i + 1 },
            { QStringLiteral("params"), QJsonArray { 0, 0, 0, QJsonValue(), 47.0 + i * 0.001, 8.5, 20 } },
        });
    }
    const QJsonObject plan {
        { QStringLiteral("fileType"), QStringLiteral("Plan") }, { QStringLiteral("groundStation"), QStringLiteral("Aerodesk") },
        { QStringLiteral("version"), 1 },
        { QStringLiteral("geoFence"), QJsonObject { { QStringLiteral("version"), 2 }, { QStringLiteral("polygons"), QJsonArray() },
                                                     { QStringLiteral("circles"), QJsonArray() } } },
        { QStringLiteral("rallyPoints"), QJsonObject { { QStringLiteral("version"), 2 }, { QStringLiteral("points"), QJsonArray() } } },
        { QStringLiteral("mission"), QJsonObject {
            { QStringLiteral("version"), 2 }, { QStringLiteral("firmwareType"), 3 }, { QStringLiteral("vehicleType"), 2 },
            { QStringLiteral("plannedHomePosition"), QJsonArray { 47.0, 8.5, 400 } }, { QStringLiteral("items"), items } } },
    };
    return QJsonDocument(plan).toJson();
}

} // namespace

// The command-line transfer tool against a simulated vehicle over TCP: a
// transfer the vehicle refuses, of items or of a whole plan, ends the tool
// with the failure printed and a non-zero status, never a crash; a saved plan
// is a plan file that loads again, and the tool says what it counted. Against
// ArduPilot's copter simulator, a download reports and prints the items the
// vehicle holds, every coordinate to its seventh decimal.
class PlanTransferToolTest : public QObject
{
    Q_OBJECT

private slots:
    void refusedUploadPrintsTheFailure_data();
    void refusedUploadPrintsTheFailure();
    void saveWritesAPlanThatLoads();
    void saveRefusesOtherFormats_data();
    void saveRefusesOtherFormats();
    void downloadReturnsTheVehicleItems_data();
    void downloadReturnsTheVehicleItems();
};

void PlanTransferToolTest::refusedUploadPrintsTheFailure_data()
{
    QTest::addColumn<int>("autopilot");
    QTest::addColumn<bool>("wholePlan");   // --plan with a plan file, else --upload with item lines
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("notExpected");
    // ArduPilot keeps the home item; the PX4 type is sent the mission without it
    // (the tool keeps that item itself).
    QTest::newRow("ArduPilot") << 3  << false << QStringLiteral("upload: failed: 5 ") << QStringLiteral("upload: ok");
    QTest::newRow("PX4 type")  << 12 << false << QStringLiteral("upload: failed: 5 ") << QStringLiteral("upload: ok");
    QTest::newRow("ArduPilot, whole plan") << 3 << true << QStringLiteral("plan upload: failed: 5 ")
                                            << QStringLiteral("plan upload: ok");
}

void PlanTransferToolTest::refusedUploadPrintsTheFailure()
{
    QFETCH(int, autopilot);
    QFETCH(bool, wholePlan);
    QFETCH(QString, expected);
    QFETCH(QString, notExpected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(wholePlan ? QStringLiteral("mission.plan") : QStringLiteral("mission.txt"));
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Text));
        if (wholePlan) {
            out.write(planFile(5));
        } else {
            for (int i = 0; i < 6; i++) {
                out.write(QStringLiteral("%1\t0\t3\t16\t0\t0\t0\t0\t%2\t8.5\t20\t1\n").arg(i).arg(47.0 + i * 0.001, 0, 'f', 6).toUtf8());
            }
        }
    }

    SimulatedPeer peer(static_cast<uint8_t>(autopilot));
    QVERIFY(peer.listen());
    peer.missions->setRefuseItem(2, 8);   // MAV_MISSION_INVALID_PARAM3

    const ToolRun run = runTool(dir, peer.vehicleArguments() + QStringList {
        wholePlan ? QStringLiteral("--plan") : QStringLiteral("--upload"), file });
    peer.heartbeats.stop();

    QVERIFY2(run.normalExit, qPrintable(run.errors));
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(printedLine(run.output, expected), qPrintable(run.output));
    QVERIFY2(!printedLine(run.output, notExpected), qPrintable(run.output));
    // The vehicle kept none of the refused upload.
    QCOMPARE(peer.missions->items(0).count(), 0);
}

// The vehicle's mission (home, a waypoint, a speed change, a waypoint) saved
// as a plan: the plan view shows the speed as a setting of the waypoint
// after it, while the file holds each as a mission item of its own, and the
// closing line counts both. The file loads and uploads again, item for item.
void PlanTransferToolTest::saveWritesAPlanThatLoads()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SimulatedPeer peer;
    QVERIFY(peer.listen());
    const auto item = [](uint16_t seq, uint8_t frame, uint16_t command, float param1, float param2, float param3, int32_t x,
                         int32_t y, float z) {
        SimulatedMissionServer::Item item;
        item.seq = seq;
        item.frame = frame;
        item.command = command;
        item.autocontinue = 1;
        item.param1 = param1;
        item.param2 = param2;
        item.param3 = param3;
        item.x = x;
        item.y = y;
        item.z = z;
        return item;
    };
    const QList<SimulatedMissionServer::Item> mission = {
        item(0, 0, 16, 0, 0, 0, 470000000, 85000000, 400),     // home
        item(1, 3, 16, 0, 0, 0, 470010001, 85010002, 20),     // MAV_CMD_NAV_WAYPOINT
        item(2, 2, 178, 1, 7, -1, 0, 0, 0),                   // MAV_CMD_DO_CHANGE_SPEED: ground speed 7 m/s, throttle unchanged
        item(3, 3, 16, 0, 0, 0, 470020003, 85020004, 30),
    };
    peer.missions->setItems(0, mission);

    const QString file = dir.filePath(QStringLiteral("back.plan"));
    ToolRun run = runTool(dir, peer.vehicleArguments() + QStringList { QStringLiteral("--save"), file });
    QVERIFY2(run.normalExit, qPrintable(run.errors));
    QVERIFY2(printedLine(run.output, QStringLiteral("plan save: ok (2 plan items, 3 mission items)")), qPrintable(run.output + run.errors));
    QCOMPARE(run.exitCode, 0);

    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QJsonParseError error {};
    const QJsonObject plan = QJsonDocument::fromJson(saved.readAll(), &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    QCOMPARE(plan.value(QStringLiteral("fileType")).toString(), QStringLiteral("Plan"));
    const QJsonArray items = plan.value(QStringLiteral("mission")).toObject().value(QStringLiteral("items")).toArray();
    QCOMPARE(items.count(), 3);
    QCOMPARE(items.at(1).toObject().value(QStringLiteral("command")).toInt(), 178);
    QCOMPARE(items.at(2).toObject().value(QStringLiteral("command")).toInt(), 16);

    // The vehicle forgets its mission; the saved plan gives it back.
    peer.missions->setItems(0, {});
    run = runTool(dir, peer.vehicleArguments() + QStringList { QStringLiteral("--plan"), file });
    QVERIFY2(run.normalExit, qPrintable(run.errors));
    QVERIFY2(run.output.contains(QStringLiteral("plan upload: ok")), qPrintable(run.output + run.errors));
    QCOMPARE(run.exitCode, 0);
    const QList<SimulatedMissionServer::Item> uploaded = peer.missions->items(0);
    QCOMPARE(uploaded.count(), mission.count());
    for (int i = 1; i < mission.count(); i++) {
        QCOMPARE(uploaded[i].command, mission[i].command);
        QCOMPARE(uploaded[i].x, mission[i].x);
        QCOMPARE(uploaded[i].y, mission[i].y);
        QCOMPARE(uploaded[i].param2, mission[i].param2);
    }
}

// The station writes plans as plan files only: a name that says another
// format is refused before anything connects, and no file is written.
void PlanTransferToolTest::saveRefusesOtherFormats_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("waypoint text") << QStringLiteral("out.waypoints");
    QTest::newRow("text")          << QStringLiteral("out.txt");
    QTest::newRow("mission")       << QStringLiteral("out.mission");
}

void PlanTransferToolTest::saveRefusesOtherFormats()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Nothing listens there: a tool that went on would fail to connect instead.
    const QString file = dir.filePath(name);
    const ToolRun run = runTool(dir, { QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:9"), QStringLiteral("--timeout"),
                                       QStringLiteral("5"), QStringLiteral("--save"), file });
    QVERIFY2(run.normalExit, qPrintable(run.errors));
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.errors.contains(QStringLiteral("--save writes a plan file (.plan) only, not \"%1\"").arg(file)), qPrintable(run.errors));
    QVERIFY(!run.output.contains(QStringLiteral("connect")));
    QVERIFY(!QFile::exists(file));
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
    // Each coordinate's seventh decimal is not 0: one printed to six
    // decimals (or six significant digits) is 1e-7 or more off.
    const QList<Waypoint> waypoints = { { -35.3620001, 149.1650002, 30 }, { -35.3610009, 149.1669996, 45.5 } };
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
        // Within half the seventh decimal: what the vehicle's 1e-7 degree
        // integers hold, printed in full.
        QVERIFY2(std::fabs(fields[8].toDouble() - w.latitude) < 5e-8, qPrintable(fields.join(QLatin1Char(' '))));
        QVERIFY2(std::fabs(fields[9].toDouble() - w.longitude) < 5e-8, qPrintable(fields.join(QLatin1Char(' '))));
        QVERIFY2(std::fabs(fields[10].toDouble() - w.altitude) < 0.01, qPrintable(fields.join(QLatin1Char(' '))));
    }
}

QTEST_GUILESS_MAIN(PlanTransferToolTest)
#include "PlanTransferToolTest.moc"
