// The vendor missions' transfer manager against the simulated vehicle on a
// hand-driven clock (messages, their spacing and counts, texts), the wire
// forms of items in both directions, and the controller's sending and its
// rebuilding of what the vehicle holds.

#include "FirmwarePlugin.h"
#include "Fact.h"
#include "GeoFenceManager.h"
#include "GeoFenceMission.h"
#include "VntFenceCircle.h"
#include "MissionItem.h"
#include "MissionManager.h"
#include "MorvikFlightComparison.h"
#include "MorvikFlightDescription.h"
#include "MorvikGeoFenceMission.h"
#include "MorvikMapPolygon.h"
#include "MorvikMessages.h"
#include "MorvikMissionFile.h"
#include "MorvikMissionController.h"
#include "MorvikPlanManager.h"
#include "MorvikWaypointMission.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "AppSettings.h"
#include "SimulatedMissionServer.h"
#include "SimulatedParameterServer.h"
#include "MissionFramesInFlight.h"
#include "VehicleTestFixture.h"
#include "VntTestApp.h"
#include "WaypointAction.h"
#include "WaypointItem.h"

#include "mavlink_msg_home_position.h"
#include "mavlink_msg_mission_ack.h"
#include "mavlink_msg_mission_clear_all.h"
#include "mavlink_msg_mission_request_int.h"
#include "mavlink_msg_mission_request_list.h"
#include "mavlink_msg_mission_count.h"
#include "mavlink_msg_mission_item.h"
#include "mavlink_msg_mission_item_int.h"
#include "mavlink_msg_system_time.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

constexpr uint64_t kCapMissionInt = 0x4;
constexpr uint64_t kCapFence      = 0x4000;
constexpr uint64_t kCapMavlink2   = 0x2000;
constexpr uint64_t kCapAll        = kCapMissionInt | kCapFence | kCapMavlink2;

MorvikMissionController* controller()
{
    return vntApp()->toolbox()->morvikMissionController();
}

// A connected simulated vehicle with a mission server, and the controller's
// two managers on a clock the test moves.
struct MorvikTransferFixture
{
    struct Heard {
        qint64            at;
        mavlink_message_t message;
    };

    // vehicleType is the MAV_TYPE: 2 a quadrotor, 1 a plane.
    bool connect(uint8_t autopilot = 12, uint64_t capabilities = kCapAll, uint8_t systemId = 1, uint8_t vehicleType = 2)
    {
        const bool connected = vehicle.connect(systemId, [&](SimulatedVehicle* sim) {
            sim->setAutopilot(autopilot);
            sim->setVehicleType(vehicleType);
            sim->answerConnectRequests(capabilities);
            server = new SimulatedMissionServer(sim);
            _inFlight.attach(sim, systemId);
            auto* parameters = new SimulatedParameterServer(sim);
            parameters->setInt(QStringLiteral("SYSID_THISMAV"), MAV_PARAM_TYPE_INT32, systemId);
        });
        if (!connected || !QTest::qWaitFor([&]() { return vehicle.vehicle->capabilitiesKnown(); }, kVntWaitMs)
            || !QTest::qWaitFor([&]() { return vehicle.vehicle->initialPlanRequestComplete(); }, kVntWaitMs)) {
            return false;
        }
        for (MorvikPlanManager* manager : { controller()->planManager(), controller()->fenceManager() }) {
            manager->setClock([this]() { return now; });
            manager->setTimersEnabled(false);
        }
        QObject::connect(vehicle.sim.get(), &SimulatedVehicle::messageReceived, vehicle.sim.get(),
                         [this](const mavlink_message_t& message) {
            if ((message.msgid >= 39 && message.msgid <= 51) || message.msgid == 73) {
                heard.append({ now, message });
            }
        });
        settle();
        heard.clear();
        return true;
    }

    ~MorvikTransferFixture()
    {
        for (MorvikPlanManager* manager : { controller()->planManager(), controller()->fenceManager() }) {
            manager->setClock({});
            manager->setTimersEnabled(true);
        }
    }

    // Every frame in flight has arrived and been answered: only the clock
    // moves things on from here.
    void settle() { QVERIFY(_inFlight.settle(vehicle.vehicle, server)); }

    // Mission answers the test sends itself in the vehicle's name.
    void injectedAnswers(int count) { _inFlight.addInjectedAnswers(count); }

    // Moves the clock from deadline to deadline until the manager waits for nothing.
    void runToEnd(MorvikPlanManager* manager, qint64 maxMsecs = 60000)
    {
        const qint64 limit = now + maxMsecs;
        settle();
        while (now <= limit) {
            qint64 next = -1;
            for (qint64 deadline : { manager->ackDeadline(), manager->successDeadline() }) {
                if (deadline >= 0 && (next < 0 || deadline < next)) {
                    next = deadline;
                }
            }
            if (next < 0) {
                return;
            }
            now = qMax(now, next);
            manager->checkTimers();
            settle();
        }
    }

    QList<Heard> heardOf(uint32_t msgid) const
    {
        QList<Heard> result;
        for (const Heard& h : heard) {
            if (h.message.msgid == msgid) {
                result.append(h);
            }
        }
        return result;
    }

    QList<qint64> spacings(uint32_t msgid) const
    {
        const QList<Heard> list = heardOf(msgid);
        QList<qint64> result;
        for (int i = 1; i < list.count(); i++) {
            result.append(list[i].at - list[i - 1].at);
        }
        return result;
    }

    static SimulatedMissionServer::Item wire(uint16_t seq, uint16_t command, uint8_t frame, float p1, float p2, float p3,
                                             float p4, int32_t x, int32_t y, float z)
    {
        SimulatedMissionServer::Item item;
        item.seq = seq;
        item.command = command;
        item.frame = frame;
        item.param1 = p1; item.param2 = p2; item.param3 = p3; item.param4 = p4;
        item.x = x; item.y = y; item.z = z;
        item.autocontinue = 1;
        return item;
    }

    ConnectedVehicle        vehicle;
    SimulatedMissionServer* server = nullptr;
    qint64                  now    = 1000000;
    QList<Heard>            heard;

private:
    MissionFramesInFlight   _inFlight;
};

// The four quadrants around 0°, 0°: every table row runs as written (north
// and east), and with its latitudes, its longitudes and both negated. A
// test that only ran north and east would pass code that took every place
// south or west of 0°, 0° for "no position".
struct Quadrant {
    bool        south;
    bool        west;
    const char* name;
};
const Quadrant kQuadrants[] = { { false, false, "north east" }, { true, false, "south east" },
                                { false, true, "north west" }, { true, true, "south west" } };

QString negated(const QString& number)
{
    if (number.toDouble() == 0 || number.contains(QLatin1String("nan"))) {
        return number;
    }
    return number.startsWith('-') ? number.mid(1) : QLatin1Char('-') + number;
}

// A line of space-separated fields with its latitude and longitude at
// the given fields mirrored into quadrant (lines too short keep theirs).
QString mirrored(const QString& line, const Quadrant& quadrant, int latitudeField, int longitudeField)
{
    QStringList fields = line.split(' ');
    if (fields.count() <= longitudeField) {
        return line;
    }
    if (quadrant.south) {
        fields[latitudeField] = negated(fields[latitudeField]);
    }
    if (quadrant.west) {
        fields[longitudeField] = negated(fields[longitudeField]);
    }
    return fields.join(' ');
}

// A vehicle list ("cmd frame p1 p2 p3 p4 lat lon alt") in quadrant.
QStringList mirroredList(const QStringList& lines, const Quadrant& quadrant)
{
    QStringList result;
    for (const QString& line : lines) {
        result << mirrored(line, quadrant, 6, 7);
    }
    return result;
}

// What an upload flies ("cmd frame p1 lat lon alt"; speed items have no place) in quadrant.
QStringList mirroredFlown(const QStringList& lines, const Quadrant& quadrant)
{
    QStringList result;
    for (const QString& line : lines) {
        result << (line.startsWith(QLatin1String("178 ")) ? line : mirrored(line, quadrant, 3, 4));
    }
    return result;
}

QGeoCoordinate mirroredCoordinate(const QGeoCoordinate& coordinate, const Quadrant& quadrant)
{
    if (!coordinate.isValid()) {
        return coordinate;
    }
    return QGeoCoordinate(quadrant.south ? -coordinate.latitude() : coordinate.latitude(),
                          quadrant.west ? -coordinate.longitude() : coordinate.longitude(), coordinate.altitude());
}

// Sentences naming places as "47.0040000, 8.0000000", in quadrant.
QStringList mirroredSentences(const QStringList& sentences, const Quadrant& quadrant)
{
    static const QRegularExpression place(QStringLiteral("(-?\\d+\\.\\d{7}), (-?\\d+\\.\\d{7})"));
    QStringList result;
    for (QString sentence : sentences) {
        QString out;
        int from = 0;
        for (auto it = place.globalMatch(sentence); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            out += sentence.mid(from, match.capturedStart() - from);
            out += QStringLiteral("%1, %2").arg(quadrant.south ? negated(match.captured(1)) : match.captured(1),
                                                quadrant.west ? negated(match.captured(2)) : match.captured(2));
            from = match.capturedEnd();
        }
        result << out + sentence.mid(from);
    }
    return result;
}

} // namespace

class MorvikPlanTransferTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void upload();
    void uploadFaults_data();
    void uploadFaults();
    void uploadWhileFlyingAsks_data();
    void uploadWhileFlyingAsks();
    void itemWireForms_data();
    void itemWireForms();
    void downloadWireForms();
    void download();
    void downloadFaults();
    void clearRemovesDownload();
    void strangersAreIgnored();
    void detachFollowsTheVehicleAttachedTo();
    void missionConversion_data();
    void missionConversion();
    void takeoffBeforeHomeIsSet_data();
    void takeoffBeforeHomeIsSet();
    void restartedVehicleHome_data();
    void restartedVehicleHome();
    void roundTrip();
    void anotherToolsRoute_data();
    void anotherToolsRoute();
    void addedWaypointKeepsTheRouteFrame();
    void centimetresOverTrips();
    void px4Numbering_data();
    void px4Numbering();
    void fenceConversion_data();
    void fenceConversion();
    void fenceRoundTrip();

private:
    QStringList texts(MorvikMessages::Kind kind) const
    {
        QStringList list;
        for (const Said& s : _said) {
            if (s.kind == kind) {
                list << s.text;
            }
        }
        return list;
    }
    void _clearMissions();

    struct Said {
        MorvikMessages::Kind kind;
        int                  msecs;
        QString              text;
    };
    QList<Said>                   _said;
    QScopedPointer<QTemporaryDir> _saveDir;
};

void MorvikPlanTransferTest::initTestCase()
{
    VntTestApp::captureConsole();
    MorvikMessages::setObserver([this](MorvikMessages::Kind kind, int msecs, const QString& text) {
        _said.append({ kind, msecs, text });
    });
}

void MorvikPlanTransferTest::cleanupTestCase()
{
    MorvikMessages::setObserver({});
}

void MorvikPlanTransferTest::init()
{
    _said.clear();
    _saveDir.reset(new QTemporaryDir);
    QVERIFY(QDir().mkpath(QDir(_saveDir->path()).filePath(QStringLiteral("Missions"))));
    vntApp()->toolbox()->settingsManager()->appSettings()->savePath()->setRawValue(_saveDir->path());
}

void MorvikPlanTransferTest::_clearMissions()
{
    QmlObjectListModel* missions = controller()->missions();
    while (missions->count() > 0) {
        QObject* mission = missions->removeAt(0);
        delete mission;
    }
    controller()->setCurrentMissionIndex(-1);
}

void MorvikPlanTransferTest::cleanup()
{
    _clearMissions();
    vntApp()->toolbox()->settingsManager()->appSettings()->savePath()->setRawValue(QString());
    _saveDir.reset();
}

void MorvikPlanTransferTest::upload()
{
    MorvikTransferFixture f;
    QVERIFY(f.connect());
    MorvikPlanManager* manager = controller()->planManager();

    QList<MissionItem*> items;
    for (int i = 0; i < 3; i++) {
        items << new MissionItem(i, 16, 3, 0, 0, 0, 0, 47.1 + i * 0.001, 8.2, 30 + i, true, false, this);
    }
    QList<double> progress;
    QObject watch;   // the connection ends with the test function
    connect(manager, &MorvikPlanManager::progressChanged, &watch, [&]() { progress << manager->progress(); });
    manager->writeMissionItems(items, 0);
    f.settle();
    // Every item went out; the announcement waits for the acknowledgement, then 500 ms.
    QCOMPARE(manager->successDeadline(), f.now + MorvikPlanManager::kSuccessDelayMsecs);
    QVERIFY(texts(MorvikMessages::Speech).isEmpty());
    f.runToEnd(manager);

    QCOMPARE(f.heardOf(MAVLINK_MSG_ID_MISSION_COUNT).count(), 1);
    mavlink_mission_count_t count;
    mavlink_msg_mission_count_decode(&f.heardOf(MAVLINK_MSG_ID_MISSION_COUNT).first().message, &count);
    QCOMPARE(int(count.count), 3);
    QCOMPARE(int(count.target_system), 1);
    QCOMPARE(int(count.target_component), 1);
    QCOMPARE(int(count.mission_type), 0);
    QCOMPARE(int(f.heardOf(MAVLINK_MSG_ID_MISSION_COUNT).first().message.compid), 190);
    QCOMPARE(f.heardOf(MAVLINK_MSG_ID_MISSION_ITEM_INT).count(), 3);
    QCOMPARE(progress, (QList<double>{ 0, 0, 50, 100 }));
    QVERIFY(!manager->attached());
    const QList<SimulatedMissionServer::Item> stored = f.server->items(0);
    QCOMPARE(stored.count(), 3);
    QCOMPARE(stored[1].x, int32_t(471010000));
    QCOMPARE(stored[0].current, uint8_t(1));
    QCOMPARE(stored[1].current, uint8_t(0));
    QCOMPARE(texts(MorvikMessages::Speech), QStringList{ "mission upload success" });
    QCOMPARE(texts(MorvikMessages::Indicator), QStringList{ "mission upload success" });
    QCOMPARE(_said.last().msecs, 2000);
    // The vehicle's own mission manager (whose list the fly view and the plan
    // view draw) read what the vehicle holds now, once, after the success.
    MissionManager* vehicleMissions = f.vehicle.vehicle->missionManager();
    QTRY_VERIFY_WITH_TIMEOUT(!vehicleMissions->inProgress(), kVntWaitMs);
    QCOMPARE(vehicleMissions->missionItems().count(), 3);
    for (int i = 0; i < 3; i++) {
        QVERIFY(std::abs(vehicleMissions->missionItems()[i]->param5() - (47.1 + i * 0.001)) <= 1e-7);
    }
    QCOMPARE(f.heardOf(MAVLINK_MSG_ID_MISSION_REQUEST_LIST).count(), 1);

    // A one-item fence upload: progress 100 at once, its own texts.
    _said.clear();
    MorvikPlanManager* fences = controller()->fenceManager();
    QList<MissionItem*> fenceItems{ new MissionItem(0, 5003, 0, 150, 0, 0, 0, 47.1, 8.2, 0, false, false, this) };
    fences->writeMissionItems(fenceItems, 1);
    f.runToEnd(fences);
    QCOMPARE(fences->progress(), 100.0);
    QCOMPARE(f.server->items(1).count(), 1);
    QCOMPARE(texts(MorvikMessages::Speech), QStringList{ "fence upload success" });
    QVERIFY(!fences->attached());
    // ... and the vehicle's fence manager the fences.
    GeoFenceManager* vehicleFences = f.vehicle.vehicle->geoFenceManager();
    QTRY_VERIFY_WITH_TIMEOUT(!vehicleFences->inProgress(), kVntWaitMs);
    QCOMPARE(vehicleFences->circles().count(), 1);
    QCOMPARE(vehicleFences->circles().first()->radius()->rawValue().toDouble(), 150.0);
}

void MorvikPlanTransferTest::uploadFaults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("counts");            // MISSION_COUNT sent
    QTest::addColumn<QList<qint64>>("countSpacings");
    QTest::addColumn<int>("items");             // items sent
    QTest::addColumn<QString>("failure");       // shown and spoken, "" for none

    const QList<qint64> sixResends{ 3000, 3000, 3000, 3000, 3000, 3000 };
    QTest::newRow("silent") << "silent" << 7 << sixResends << 0
        << "mission upload failed: Mission write mission count failed, maximum retries exceeded.";
    QTest::newRow("answers with another mission type") << "wrongType" << 7 << sixResends << 0
        << "mission upload failed: Mission write mission count failed, maximum retries exceeded.";
    QTest::newRow("answers from another component") << "otherComponent" << 7 << sixResends << 0
        << "mission upload failed: Mission write mission count failed, maximum retries exceeded.";
    QTest::newRow("stops after item 1") << "stopAfter1" << 1 << QList<qint64>{} << 2
        << "mission upload failed: Vehicle did not request all items from ground station: MISSION_REQUEST";
    QTest::newRow("refuses item 1") << "refuse1" << 1 << QList<qint64>{} << 2
        << "mission upload failed: Command is not supported.";
    QTest::newRow("no final acknowledgement") << "noFinalAck" << 1 << QList<qint64>{} << 3
        << "mission upload failed: Mission write failed, vehicle failed to send final ack.";
    // Every item went out and was asked for: only the acknowledgement's
    // result tells the refusal from a success.
    QTest::newRow("refuses the last item") << "refuseLast" << 1 << QList<qint64>{} << 3
        << "mission upload failed: Mission item exceeds storage space.";
}

void MorvikPlanTransferTest::uploadFaults()
{
    QFETCH(QString, fault);
    QFETCH(int, counts);
    QFETCH(QList<qint64>, countSpacings);
    QFETCH(int, items);
    QFETCH(QString, failure);

    MorvikTransferFixture f;
    QVERIFY(f.connect());
    if (fault == "silent") {
        f.server->setSilent(true);
    } else if (fault == "wrongType") {
        f.server->setAnswerMissionType(1);
    } else if (fault == "otherComponent") {
        f.server->setAnswerComponent(2);
    } else if (fault == "stopAfter1") {
        f.server->setStopAfterItem(1);
    } else if (fault == "refuse1") {
        f.server->setRefuseItem(1, 3);
    } else if (fault == "noFinalAck") {
        f.server->setNoFinalAck(true);
    } else if (fault == "refuseLast") {
        f.server->setRefuseItem(2, 4);
    }
    const int listRequests = f.server->listRequests(0);
    MorvikPlanManager* manager = controller()->planManager();
    QList<MissionItem*> list;
    for (int i = 0; i < 3; i++) {
        list << new MissionItem(i, 16, 3, 0, 0, 0, 0, 47.1 + i * 0.001, 8.2, 30, true, false, this);
    }
    manager->writeMissionItems(list, 0);
    f.runToEnd(manager);

    QCOMPARE(f.heardOf(MAVLINK_MSG_ID_MISSION_COUNT).count(), counts);
    QCOMPARE(f.spacings(MAVLINK_MSG_ID_MISSION_COUNT), countSpacings);
    QCOMPARE(f.heardOf(MAVLINK_MSG_ID_MISSION_ITEM_INT).count(), items);
    QVERIFY(!texts(MorvikMessages::Speech).contains(QStringLiteral("mission upload success")));
    QCOMPARE(texts(MorvikMessages::Speech), QStringList{ failure });
    QCOMPARE(texts(MorvikMessages::Indicator), QStringList{ failure });
    QCOMPARE(manager->successDeadline(), qint64(-1));
    // Nothing changed on the vehicle: its plan is not read again.
    QCOMPARE(f.server->listRequests(0), listRequests);
}

void MorvikPlanTransferTest::uploadWhileFlyingAsks_data()
{
    QTest::addColumn<int>("baseMode");
    QTest::addColumn<int>("customMode");      // ArduPilot copter modes: 3 Auto, 4 Guided
    QTest::addColumn<int>("systemStatus");    // 4 active (in the air when armed), 3 standby
    QTest::addColumn<bool>("fence");
    QTest::addColumn<bool>("asks");

    const int armed = 128 | 1;
    const int disarmed = 1;
    QTest::newRow("flying its mission") << armed << 3 << 4 << false << true;
    QTest::newRow("flying guided") << armed << 4 << 4 << false << false;
    QTest::newRow("armed on the ground in auto") << armed << 3 << 3 << false << false;
    QTest::newRow("disarmed in auto") << disarmed << 3 << 4 << false << false;
    QTest::newRow("a fence while flying its mission") << armed << 3 << 4 << true << false;
}

void MorvikPlanTransferTest::uploadWhileFlyingAsks()
{
    QFETCH(int, baseMode);
    QFETCH(int, customMode);
    QFETCH(int, systemStatus);
    QFETCH(bool, fence);
    QFETCH(bool, asks);

    MorvikTransferFixture f;
    QVERIFY(f.connect(3));
    SimulatedVehicle* sim = f.vehicle.sim.get();
    Vehicle* vehicle = f.vehicle.vehicle;
    sim->setBaseMode(uint8_t(baseMode));
    sim->setCustomMode(uint32_t(customMode));
    sim->setSystemStatus(uint8_t(systemStatus));
    // Twice: the flying state follows the armed state of the heartbeat before.
    QVERIFY(sim->sendHeartbeat());
    QVERIFY(QTest::qWaitFor([&]() { return vehicle->armed() == bool(baseMode & 128); }, kVntWaitMs));
    QVERIFY(sim->sendHeartbeat());
    const QString mode = customMode == 3 ? QStringLiteral("Auto") : QStringLiteral("Guided");
    QVERIFY(QTest::qWaitFor([&]() { return vehicle->flightMode() == mode; }, kVntWaitMs));
    QTest::qWait(100);

    MorvikMission* mission = nullptr;
    if (fence) {
        auto* fences = new MorvikGeoFenceMission(QStringLiteral("Fences"), controller());
        fences->createDefaultCircleFence(QGeoCoordinate(47.1, 8.2), 150);
        mission = fences;
    } else {
        auto* route = new MorvikWaypointMission(QStringLiteral("Route"), controller());
        route->appendWaypoint(QGeoCoordinate(47.1, 8.2));
        route->appendWaypoint(QGeoCoordinate(47.101, 8.2));
        mission = route;
    }
    controller()->missions()->insert(0, mission);
    controller()->setCurrentMissionIndex(0);

    QCOMPARE(controller()->uploadChangesFlyingMission(), asks);
    if (asks) {
        // The question names the vehicle and what happens to its mission.
        QCOMPARE(controller()->flyingUploadPrompt(),
                 QStringLiteral("Vehicle 1 is flying its mission. Uploading \"Route\" changes its mission in flight."));
    }
}

void MorvikPlanTransferTest::itemWireForms_data()
{
    QTest::addColumn<int>("autopilot");
    QTest::addColumn<bool>("requestInt");
    QTest::addColumn<int>("frame");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<bool>("expectInt");
    QTest::addColumn<int>("expectX");      // MISSION_ITEM_INT
    QTest::addColumn<int>("expectY");
    QTest::addColumn<float>("expectFloatX");

    // Degrees × 10^7 rounded to the nearest integer, half a unit away from 0.
    QTest::newRow("int request, global") << 12 << true << 3 << 47.12345678 << -8.98765432 << true << 471234568 << -89876543 << 0.0f;
    QTest::newRow("int request, half a unit") << 12 << true << 3 << -35.36326105 << 149.16987225 << true << -353632611
                                              << 1491698723 << 0.0f;
    // Coordinates read back from the wire (n / 10^7 times 10^7 is a hair off
    // n as a double) go out as the same integers again.
    QTest::newRow("int request, read back and sent again") << 12 << true << 3 << -353632600 / 1.0e7 << 1491698722 / 1.0e7
                                                           << true << -353632600 << 1491698722 << 0.0f;
    QTest::newRow("int request, frame 2 unscaled") << 12 << true << 2 << 47.12345678 << -8.98765432 << true << 47 << -9 << 0.0f;
    QTest::newRow("plain request, PX4") << 12 << false << 3 << 47.12345678 << -8.98765432 << false << 0 << 0
                                        << float(47.12345678);
    QTest::newRow("plain request, ArduPilot with MISSION_INT") << 3 << false << 3 << 47.12345678 << -8.98765432 << true
                                                               << 471234568 << -89876543 << 0.0f;
}

void MorvikPlanTransferTest::itemWireForms()
{
    QFETCH(int, autopilot);
    QFETCH(bool, requestInt);
    QFETCH(int, frame);
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(bool, expectInt);
    QFETCH(int, expectX);
    QFETCH(int, expectY);
    QFETCH(float, expectFloatX);

    MorvikTransferFixture f;
    QVERIFY(f.connect(uint8_t(autopilot)));
    f.server->setRequestInt(requestInt);
    MorvikPlanManager* manager = controller()->planManager();
    QList<MissionItem*> list{ new MissionItem(0, 16, frame, 1, 2, 3, 4, latitude, longitude, 30, true, false, this) };
    manager->writeMissionItems(list, 0);
    f.runToEnd(manager);

    if (expectInt) {
        QCOMPARE(f.heardOf(MAVLINK_MSG_ID_MISSION_ITEM).count(), 0);
        QCOMPARE(f.heardOf(MAVLINK_MSG_ID_MISSION_ITEM_INT).count(), 1);
        mavlink_mission_item_int_t item;
        mavlink_msg_mission_item_int_decode(&f.heardOf(MAVLINK_MSG_ID_MISSION_ITEM_INT).first().message, &item);
        QCOMPARE(item.x, expectX);
        QCOMPARE(item.y, expectY);
        QCOMPARE(int(item.frame), frame);
        QCOMPARE(item.param4, 4.0f);
        QCOMPARE(int(item.target_component), 1);
    } else {
        QCOMPARE(f.heardOf(MAVLINK_MSG_ID_MISSION_ITEM_INT).count(), 0);
        QCOMPARE(f.heardOf(MAVLINK_MSG_ID_MISSION_ITEM).count(), 1);
        mavlink_mission_item_t item;
        mavlink_msg_mission_item_decode(&f.heardOf(MAVLINK_MSG_ID_MISSION_ITEM).first().message, &item);
        QCOMPARE(item.x, expectFloatX);
        QCOMPARE(item.z, 30.0f);
    }
}

void MorvikPlanTransferTest::downloadWireForms()
{
    MorvikTransferFixture f;
    QVERIFY(f.connect());
    // Frames 5 and 6 come back as 0 and 3; frame 2 keeps x and y unscaled.
    f.server->setItems(0, {
        MorvikTransferFixture::wire(0, 22, 6, 30, 0, 10, 0, 471000000, 82000000, 30),
        MorvikTransferFixture::wire(1, 16, 5, 0, 0, 0, 0, 471010000, 82000000, 31),
        MorvikTransferFixture::wire(2, 177, 2, 1, 3, 0, 0, 12, -34, 0),
    });
    QList<double> progress;
    MorvikPlanManager* manager = controller()->planManager();
    QObject watch;   // the connection ends with the test function
    connect(manager, &MorvikPlanManager::progressChanged, &watch, [&]() { progress << manager->progress(); });
    controller()->loadMissionFromVehicle();
    f.runToEnd(manager);

    QCOMPARE(progress, (QList<double>{ 0, 50, 100 }));
    QCOMPARE(f.heardOf(MAVLINK_MSG_ID_MISSION_REQUEST_INT).count(), 3);
    QCOMPARE(texts(MorvikMessages::Speech), QStringList{ "mission download success" });
    auto* mission = qobject_cast<MorvikWaypointMission*>(controller()->currentMission());
    QVERIFY(mission);
    QCOMPARE(mission->name(), QStringLiteral("Vehicle mission"));
    QCOMPARE(mission->takeoffCoordinate().latitude(), 47.1);
    QCOMPARE(mission->wayPoints()->count(), 1);
    WaypointItem* waypoint = mission->waypointAt(0);
    QCOMPARE(waypoint->frame(), 0);
    QCOMPARE(waypoint->coord().latitude(), 47.101);
    QCOMPARE(waypoint->actions().count(), 1);
    // The jump to item 1, the waypoint, goes up to it where the upload puts
    // it: after five head items and its three speed items.
    QCOMPARE(waypoint->actions().first()->jumpIndex(), 8);
    QCOMPARE(waypoint->actions().first()->jumpRepeat(), 3);
    QVERIFY(!manager->attached());
}

void MorvikPlanTransferTest::download()
{
    MorvikTransferFixture f;
    QVERIFY(f.connect());
    // An empty list: the "is empty" texts, nothing added, detached.
    controller()->loadMissionFromVehicle();
    f.runToEnd(controller()->planManager());
    QCOMPARE(texts(MorvikMessages::Speech), QStringList{ "mission download success, is empty" });
    QCOMPARE(_said.last().msecs, 2000);
    QCOMPARE(controller()->missions()->count(), 0);
    QVERIFY(!controller()->planManager()->attached());

    // A fence item on the mission list is not the mission manager's.
    _said.clear();
    f.server->setItems(0, { MorvikTransferFixture::wire(0, 5003, 0, 150, 0, 0, 0, 471000000, 82000000, 0) });
    f.server->setItems(1, { MorvikTransferFixture::wire(0, 5003, 0, 150, 0, 0, 0, 471000000, 82000000, 0) });
    controller()->loadMissionFromVehicle();
    f.runToEnd(controller()->planManager());
    QCOMPARE(f.heardOf(MAVLINK_MSG_ID_MISSION_REQUEST_INT).count(), 7);
    QVERIFY(texts(MorvikMessages::Speech).isEmpty());

    f.heard.clear();
    controller()->loadFenceFromVehicle();
    f.runToEnd(controller()->fenceManager());
    QCOMPARE(f.heardOf(MAVLINK_MSG_ID_MISSION_REQUEST_INT).count(), 1);
    QCOMPARE(texts(MorvikMessages::Speech), QStringList{ "fence download success" });
    auto* fence = qobject_cast<MorvikGeoFenceMission*>(controller()->currentMission());
    QVERIFY(fence);
    QCOMPARE(fence->name(), QStringLiteral("Vehicle fence"));
    QVERIFY(QFileInfo::exists(fence->missionFilePath()));
    QVERIFY(MorvikMissionController::downloadedMissionFiles().contains(QStringLiteral("Vehicle fence.mission")));
    // The vehicle's own fence manager (whose fences the views draw) holds
    // what was read, without reading again.
    QCOMPARE(f.vehicle.vehicle->geoFenceManager()->circles().count(), 1);
    QCOMPARE(f.vehicle.vehicle->geoFenceManager()->circles().first()->radius()->rawValue().toDouble(), 150.0);

    // A mission: the vehicle's own mission manager takes the list read, so
    // the fly view and the plan view draw it; no second read goes out.
    f.server->setItems(0, { MorvikTransferFixture::wire(0, 22, 3, 0, 0, 0, 0, 471000000, 82000000, 30),
                            MorvikTransferFixture::wire(1, 16, 3, 0, 0, 0, 0, 471020000, 82010000, 40),
                            MorvikTransferFixture::wire(2, 16, 3, 0, 0, 0, 0, 471030000, 82030000, 50) });
    f.heard.clear();
    controller()->loadMissionFromVehicle();
    f.runToEnd(controller()->planManager());
    QCOMPARE(controller()->currentMission()->name(), QStringLiteral("Vehicle mission"));
    const QList<MissionItem*>& held = f.vehicle.vehicle->missionManager()->missionItems();
    QCOMPARE(held.count(), 3);
    QCOMPARE(held[1]->command(), 16);
    QVERIFY(std::abs(held[2]->param5() - 47.103) <= 1e-7 && std::abs(held[2]->param6() - 8.203) <= 1e-7);
    QTest::qWait(100);
    QCOMPARE(f.heardOf(MAVLINK_MSG_ID_MISSION_REQUEST_LIST).count(), 1);
}

void MorvikPlanTransferTest::downloadFaults()
{
    MorvikTransferFixture f;
    QVERIFY(f.connect());
    f.server->setSilent(true);
    controller()->loadMissionFromVehicle();
    f.runToEnd(controller()->planManager());
    // The list request is resent like every step: 7 times, 250 ms apart.
    QCOMPARE(f.heardOf(MAVLINK_MSG_ID_MISSION_REQUEST_LIST).count(), 7);
    QCOMPARE(f.spacings(MAVLINK_MSG_ID_MISSION_REQUEST_LIST), (QList<qint64>{ 250, 250, 250, 250, 250, 250 }));

    // An item request that goes unanswered twice is asked again after 250 ms each time.
    f.server->setSilent(false);
    f.heard.clear();
    f.server->setItems(0, {
        MorvikTransferFixture::wire(0, 22, 3, 30, 0, 10, 0, 471000000, 82000000, 30),
        MorvikTransferFixture::wire(1, 16, 3, 0, 0, 0, 0, 471010000, 82000000, 31),
    });
    f.server->setIgnoreItemRequest(1, 2);
    controller()->loadMissionFromVehicle();
    f.runToEnd(controller()->planManager());
    QCOMPARE(f.heardOf(MAVLINK_MSG_ID_MISSION_REQUEST_LIST).count(), 1);
    QCOMPARE(f.heardOf(MAVLINK_MSG_ID_MISSION_REQUEST_INT).count(), 4);
    QCOMPARE(f.spacings(MAVLINK_MSG_ID_MISSION_REQUEST_INT).mid(1), (QList<qint64>{ 250, 250 }));
    QVERIFY(controller()->currentMission());

    // An item this manager has not asked for yet, answered to another reader
    // of the list (the vehicle's own plan manager) while this one waits for
    // item 0: the route keeps the vehicle's order.
    f.heard.clear();
    const QList<SimulatedMissionServer::Item> held{
        MorvikTransferFixture::wire(0, 22, 3, 30, 0, 10, 0, 471000000, 82000000, 30),
        MorvikTransferFixture::wire(1, 16, 3, 0, 0, 0, 0, 471010000, 82000000, 31),
        MorvikTransferFixture::wire(2, 16, 3, 0, 0, 0, 0, 471020000, 82010000, 32),
    };
    f.server->setItems(0, held);
    f.server->setIgnoreItemRequest(0, 1);
    controller()->loadMissionFromVehicle();
    f.settle();
    QCOMPARE(f.heardOf(MAVLINK_MSG_ID_MISSION_REQUEST_INT).count(), 1);
    mavlink_mission_item_int_t other {};
    other.seq = held[2].seq;
    other.command = held[2].command;
    other.frame = held[2].frame;
    other.x = held[2].x;
    other.y = held[2].y;
    other.z = held[2].z;
    other.autocontinue = 1;
    other.target_system = 255;
    other.target_component = 190;
    QVERIFY(f.vehicle.deliver(MAVLINK_MSG_ID_MISSION_ITEM_INT, SimulatedVehicle::payloadOf(other)));
    f.injectedAnswers(1);
    f.runToEnd(controller()->planManager());
    auto* route = qobject_cast<MorvikWaypointMission*>(controller()->currentMission());
    QVERIFY(route);
    QCOMPARE(route->waypointCount(), 2);
    QCOMPARE(route->waypointItems()[0]->coord().latitude(), 47.101);
    QCOMPARE(route->waypointItems()[1]->coord().latitude(), 47.102);
}

void MorvikPlanTransferTest::clearRemovesDownload()
{
    MorvikTransferFixture f;
    QVERIFY(f.connect());
    f.server->setItems(0, {
        MorvikTransferFixture::wire(0, 22, 3, 30, 0, 10, 0, 471000000, 82000000, 30),
        MorvikTransferFixture::wire(1, 16, 3, 0, 0, 0, 0, 471010000, 82000000, 31),
    });
    controller()->loadMissionFromVehicle();
    f.runToEnd(controller()->planManager());
    QCOMPARE(controller()->missions()->count(), 1);
    const QString file = qobject_cast<MorvikMission*>(controller()->missions()->get(0))->missionFilePath();
    QVERIFY(QFileInfo::exists(file));

    _said.clear();
    f.heard.clear();
    controller()->clearMission();
    f.runToEnd(controller()->planManager());
    QCOMPARE(f.heardOf(MAVLINK_MSG_ID_MISSION_CLEAR_ALL).count(), 1);
    QCOMPARE(texts(MorvikMessages::Speech), QStringList{ "mission clear success" });
    QCOMPARE(controller()->missions()->count(), 0);
    QVERIFY(!QFileInfo::exists(file));
    QCOMPARE(controller()->currentMissionIndex(), -1);
    // The vehicle's own mission manager, which held the downloaded list,
    // reads what the vehicle keeps now: nothing is drawn any more.
    MissionManager* vehicleMissions = f.vehicle.vehicle->missionManager();
    QVERIFY(vehicleMissions->inProgress() || !f.heardOf(MAVLINK_MSG_ID_MISSION_REQUEST_LIST).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!vehicleMissions->inProgress(), kVntWaitMs);
    QCOMPARE(f.heardOf(MAVLINK_MSG_ID_MISSION_REQUEST_LIST).count(), 1);
    QCOMPARE(vehicleMissions->missionItems().count(), 0);

    // A vehicle that never acknowledges the clear: 7 sends, 250 ms apart.
    f.heard.clear();
    f.server->setSilent(true);
    controller()->clearFences();
    f.runToEnd(controller()->fenceManager());
    QCOMPARE(f.heardOf(MAVLINK_MSG_ID_MISSION_CLEAR_ALL).count(), 7);
    QCOMPARE(f.spacings(MAVLINK_MSG_ID_MISSION_CLEAR_ALL), (QList<qint64>{ 250, 250, 250, 250, 250, 250 }));
}

void MorvikPlanTransferTest::strangersAreIgnored()
{
    MorvikTransferFixture f;
    QVERIFY(f.connect());
    // "Vehicle mission" from an earlier download.
    f.server->setItems(0, {
        MorvikTransferFixture::wire(0, 22, 3, 30, 0, 10, 0, 471000000, 82000000, 30),
        MorvikTransferFixture::wire(1, 16, 3, 0, 0, 0, 0, 471010000, 82000000, 31),
    });
    controller()->loadMissionFromVehicle();
    f.runToEnd(controller()->planManager());
    QCOMPARE(controller()->missions()->count(), 1);

    // Our clear goes unanswered; acknowledgements that are not ours arrive meanwhile.
    f.server->setSilent(true);
    controller()->clearMission();
    f.settle();
    auto ackFor = [](uint8_t targetSystem, uint8_t targetComponent) {
        mavlink_mission_ack_t ack{};
        ack.target_system = targetSystem;
        ack.target_component = targetComponent;
        ack.type = 0;
        ack.mission_type = 0;
        return SimulatedVehicle::payloadOf(ack);
    };
    SimulatedVehicle* sim = f.vehicle.sim.get();
    // Another station's clear acknowledged (its system id).
    QVERIFY(f.vehicle.deliver(MAVLINK_MSG_ID_MISSION_ACK, ackFor(254, 190)));
    // Addressed to another component of this station's system.
    QVERIFY(f.vehicle.deliver(MAVLINK_MSG_ID_MISSION_ACK, ackFor(255, 1)));
    // From another component of the vehicle.
    QVERIFY(sim->send(SimulatedVehicle::buildFrame(sim->mavlinkVersion(), 0, sim->systemId(), 2, MAVLINK_MSG_ID_MISSION_ACK,
                                                   ackFor(255, 190))));
    f.injectedAnswers(3);
    f.settle();
    QCOMPARE(controller()->missions()->count(), 1);
    QCOMPARE(controller()->planManager()->state(), int(MorvikPlanManager::StateClearRequested));

    // The vehicle's own acknowledgement, to every component of this station, counts.
    QVERIFY(f.vehicle.deliver(MAVLINK_MSG_ID_MISSION_ACK, ackFor(255, 0)));
    f.injectedAnswers(1);
    f.settle();
    QTRY_COMPARE_WITH_TIMEOUT(controller()->missions()->count(), 0, kVntWaitMs);
}

// A transfer stays with the vehicle it began with when another vehicle
// becomes active meanwhile: resends go to it, its answers count, and it ends
// detached; the next transfer to it runs once.
void MorvikPlanTransferTest::detachFollowsTheVehicleAttachedTo()
{
    MorvikTransferFixture f;
    QVERIFY(f.connect());
    MultiVehicleManager* vehicles = vntApp()->toolbox()->multiVehicleManager();
    // A second vehicle on a link of its own; the first one stays active.
    StationFixture station;
    const SharedLinkInterfacePtr otherLink = station.connectUdpLink();
    std::unique_ptr<SimulatedVehicle> otherSim = otherLink ? StationFixture::simulatedVehicle(otherLink, 2) : nullptr;
    QVERIFY(otherSim);
    otherSim->answerConnectRequests(kCapAll);
    auto* otherServer = new SimulatedMissionServer(otherSim.get());
    auto* parameters = new SimulatedParameterServer(otherSim.get());
    parameters->setInt(QStringLiteral("SYSID_THISMAV"), MAV_PARAM_TYPE_INT32, 2);
    QPointer<Vehicle> other = station.hear(otherSim.get());
    QVERIFY(other);
    QVERIFY(StationFixture::settleInitialConnect(other, otherSim.get()));
    vehicles->setActiveVehicle(f.vehicle.vehicle);
    QTRY_COMPARE_WITH_TIMEOUT(vehicles->activeVehicle(), f.vehicle.vehicle.data(), kVntWaitMs);
    f.settle();
    otherSim->clearReceived();

    MorvikPlanManager* manager = controller()->planManager();
    auto threeItems = [this]() {
        QList<MissionItem*> items;
        for (int i = 0; i < 3; i++) {
            items << new MissionItem(i, 16, 3, 0, 0, 0, 0, 47.1 + i * 0.001, 8.2, 30 + i, true, false, this);
        }
        return items;
    };
    // The count goes unanswered; the other vehicle becomes active before the resend.
    f.server->setSilent(true);
    manager->writeMissionItems(threeItems(), 0);
    f.settle();
    vehicles->setActiveVehicle(other);
    QTRY_COMPARE_WITH_TIMEOUT(vehicles->activeVehicle(), other.data(), kVntWaitMs);
    f.server->setSilent(false);
    f.runToEnd(manager);
    QCOMPARE(f.heardOf(MAVLINK_MSG_ID_MISSION_COUNT).count(), 2);
    QCOMPARE(f.server->items(0).count(), 3);
    QCOMPARE(texts(MorvikMessages::Speech), QStringList{ "mission upload success" });
    QVERIFY(!manager->attached());
    QCOMPARE(otherSim->receivedMessages(MAVLINK_MSG_ID_MISSION_COUNT).count(), 0);
    QCOMPARE(otherServer->items(0).count(), 0);

    vehicles->setActiveVehicle(f.vehicle.vehicle);
    QTRY_COMPARE_WITH_TIMEOUT(vehicles->activeVehicle(), f.vehicle.vehicle.data(), kVntWaitMs);
    f.settle();
    f.heard.clear();
    _said.clear();
    manager->writeMissionItems(threeItems(), 0);
    f.runToEnd(manager);
    QCOMPARE(f.heardOf(MAVLINK_MSG_ID_MISSION_COUNT).count(), 1);
    QCOMPARE(f.heardOf(MAVLINK_MSG_ID_MISSION_ITEM_INT).count(), 3);
    QCOMPARE(texts(MorvikMessages::Speech), QStringList{ "mission upload success" });
}

void MorvikPlanTransferTest::missionConversion_data()
{
    // One vehicle item per row: "cmd frame p1 p2 p3 p4 lat lon alt".
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<int>("home");              // 1: the firmware keeps home in item 0
    QTest::addColumn<int>("waypoints");         // -1: no mission built
    QTest::addColumn<QGeoCoordinate>("takeoff");
    QTest::addColumn<double>("flightAlt");
    QTest::addColumn<double>("flightSpeed");
    QTest::addColumn<int>("finish");
    QTest::addColumn<double>("returnAlt");
    QTest::addColumn<QGeoCoordinate>("customReturn");   // invalid: none
    QTest::addColumn<double>("landAlt");
    QTest::addColumn<QString>("actions");       // per waypoint, kinds joined by "+", waypoints by ","
    QTest::addColumn<QString>("speeds");        // per waypoint "flight/climb/descent"
    QTest::addColumn<double>("entrySpeed");

    const QString takeoff = "22 3 40 0 12 90 47.1 8.2 35";
    const QString wp1 = "16 3 2 5 0 90 47.101 8.2 41";
    const QString wp2 = "16 3 0 5 0 90 47.102 8.2 42";
    const QString wp3 = "16 3 0 5 0 90 47.103 8.2 43";
    const QString rtl = "20 2 0 0 0 0 0 0 0";
    const QGeoCoordinate atTakeoff(47.1, 8.2, 35);
    const QGeoCoordinate none;
    const int rth = MorvikMission::ReturnToHome;
    const int hover = MorvikMission::HoverStill;
    QTest::newRow("RTL") << QStringList{ takeoff, wp1, wp2, rtl } << 0 << 2 << atTakeoff << 40.0 << 12.0
        << rth << 42.0 << none << 0.0 << "," << "12/3/2,12/3/2" << 2.0;
    QTest::newRow("LAND") << QStringList{ takeoff, wp1, "21 3 0 0 0 0 47.101 8.2 7" } << 0 << 1 << atTakeoff << 40.0 << 12.0
        << int(MorvikMission::LandNow) << 100.0 << none << 7.0 << "" << "12/3/2" << 2.0;
    QTest::newRow("last waypoint") << QStringList{ takeoff, wp1, wp2 } << 0 << 2 << atTakeoff << 40.0 << 12.0
        << hover << 100.0 << none << 0.0 << "," << "12/3/2,12/3/2" << 2.0;
    QTest::newRow("action before the first waypoint") << QStringList{ takeoff, "183 2 9 1500 0 0 0 0 0", wp1, "112 2 4.7 0 0 0 0 0 0" }
        << 0 << 1 << atTakeoff << 40.0 << 12.0 << hover << 100.0 << none << 0.0 << "3" << "12/3/2" << 2.0;
    QTest::newRow("not a takeoff first") << QStringList{ wp1, takeoff } << 0 << -1 << none << 0.0 << 0.0 << 0 << 0.0 << none
        << 0.0 << "" << "" << 0.0;
    // The climb speed set before the takeoff is flown to the first waypoint.
    QTest::newRow("home and speeds before the takeoff")
        << QStringList{ "16 0 0 0 0 0 47 8 500", "178 2 1 6 -1 0 0 0 0", "178 2 2 2.5 -1 0 0 0 0", takeoff,
                        "178 2 1 6 -1 0 0 0 0", wp1, "178 2 1 9 -1 0 0 0 0", "178 2 2 4 -1 0 0 0 0", "178 2 3 1.5 -1 0 0 0 0",
                        wp2, "183 2 9 1500 0 0 0 0 0", "206 2 0 -1 0 0 0 0 0", "2000 2 0 0 1 0 0 0 0", "177 2 1 2 0 0 0 0 0" }
        << 1 << 2 << QGeoCoordinate(47, 8, 35) << 40.0 << 12.0 << hover << 100.0 << none << 0.0 << ",2+6+7+1" << "12/2.5/2,9/4/1.5" << 6.0;
    QTest::newRow("home kept but not on this firmware") << QStringList{ "16 0 0 0 0 0 47 8 500", takeoff, wp1 } << 0 << -1
        << none << 0.0 << 0.0 << 0 << 0.0 << none << 0.0 << "" << "" << 0.0;

    // A takeoff without a position ("here") takes home's, else the first
    // waypoint's (each row also runs in the other three quadrants).
    const QString takeoffHere = "22 3 40 0 12 90 0 0 35";
    QTest::newRow("takeoff at 0/0 takes home") << QStringList{ "16 0 0 0 0 0 47.099 8.199 584", takeoffHere, wp1, wp2 }
        << 1 << 2 << QGeoCoordinate(47.099, 8.199, 35) << 40.0 << 12.0 << hover << 100.0 << none << 0.0 << ","
        << "12/3/2,12/3/2" << 2.0;
    QTest::newRow("takeoff and home at 0/0 take the first waypoint") << QStringList{ "16 0 0 0 0 0 0 0 0", takeoffHere, wp1, wp2 }
        << 1 << 2 << QGeoCoordinate(47.101, 8.2, 35) << 40.0 << 12.0 << hover << 100.0 << none << 0.0 << ","
        << "12/3/2,12/3/2" << 2.0;
    QTest::newRow("takeoff at 0/0 without home") << QStringList{ takeoffHere, wp1, wp2 } << 0 << 2
        << QGeoCoordinate(47.101, 8.2, 35) << 40.0 << 12.0 << hover << 100.0 << none << 0.0 << "," << "12/3/2,12/3/2" << 2.0;
    QTest::newRow("takeoff and home not a number") << QStringList{ "16 0 0 0 0 0 nan nan 0", "22 3 40 0 12 90 nan nan 35", wp1 }
        << 1 << 1 << QGeoCoordinate(47.101, 8.2, 35) << 40.0 << 12.0 << hover << 100.0 << none << 0.0 << "" << "12/3/2" << 2.0;
    // Another tool's takeoff: pitch 0 in param1, no speed, a climb to 10 m.
    QTest::newRow("another tool's takeoff") << QStringList{ "22 3 0 0 0 90 0 0 10", wp1, "178 2 1 9 -1 0 0 0 0", wp2, rtl }
        << 0 << 2 << QGeoCoordinate(47.101, 8.2, 10) << 41.0 << 9.0 << rth << 42.0 << none << 0.0 << ","
        << "9/3/2,9/3/2" << 2.0;
    // ArduPilot keeps none of the takeoff's param2-4: the first waypoint
    // flies at the speed most legs fly.
    QTest::newRow("takeoff without its speed")
        << QStringList{ "16 0 0 0 0 0 47 8 500", "178 0 2 2.5 -1 0 0 0 0", "178 0 3 1.5 -1 0 0 0 0", "22 3 40 0 0 90 47.1 8.2 35",
                        "178 0 1 6 -1 0 0 0 0", "178 0 1 6 -1 0 0 0 0", "178 0 2 2.5 -1 0 0 0 0", "178 0 3 1.5 -1 0 0 0 0", wp1,
                        "178 0 1 7 -1 0 0 0 0", "178 0 2 4 -1 0 0 0 0", "178 0 3 1.5 -1 0 0 0 0", wp2,
                        "178 0 1 9 -1 0 0 0 0", "178 0 2 4 -1 0 0 0 0", "178 0 3 1 -1 0 0 0 0", wp3,
                        "178 0 1 9 -1 0 0 0 0", "178 0 2 3 -1 0 0 0 0", "178 0 3 1 -1 0 0 0 0", "16 3 0 5 0 90 47.104 8.2 44" }
        << 1 << 4 << QGeoCoordinate(47, 8, 35) << 40.0 << 9.0 << hover << 100.0 << none << 0.0 << ",,," << "9/2.5/1.5,7/4/1.5,9/4/1,9/3/1" << 6.0;

    // The return leg the upload builds before the RTL is no waypoint; the
    // route's own waypoints come after their speed items.
    const QString speed = "178 2 3 2 -1 0 0 0 0";
    QTest::newRow("return leg over the takeoff point")
        << QStringList{ takeoff, wp1, speed, wp2, "16 3 0 0 0 nan 47.1 8.2 42", rtl }
        << 0 << 2 << atTakeoff << 40.0 << 12.0 << rth << 42.0 << none << 0.0 << "," << "12/3/2,12/3/2" << 2.0;
    QTest::newRow("return leg climbing over the last waypoint")
        << QStringList{ takeoff, wp1, speed, wp2, "16 3 0 0 0 nan 47.102 8.2 60", "16 3 0 0 0 nan 47.1 8.2 60", rtl }
        << 0 << 2 << atTakeoff << 40.0 << 12.0 << rth << 60.0 << none << 0.0 << "," << "12/3/2,12/3/2" << 2.0;
    QTest::newRow("return leg to a custom point, heading 0 as ArduPilot keeps it")
        << QStringList{ takeoff, wp1, speed, wp2, "16 3 0 0 0 0 47.102 8.2 60", "16 3 0 0 0 0 47.0995 8.2015 60", rtl }
        << 0 << 2 << atTakeoff << 40.0 << 12.0 << rth << 60.0 << QGeoCoordinate(47.0995, 8.2015, 60) << 0.0 << ","
        << "12/3/2,12/3/2" << 2.0;
    QTest::newRow("return leg after the loop jump")
        << QStringList{ takeoff, wp1, speed, wp2, "177 2 1 2 0 0 0 0 0", "16 3 0 0 0 nan 47.1 8.2 42", rtl }
        << 0 << 2 << atTakeoff << 40.0 << 12.0 << rth << 42.0 << none << 0.0 << ",1" << "12/3/2,12/3/2" << 2.0;
    // Not as the upload builds it: a climb away from the last waypoint, a
    // point over the takeoff point at another altitude, another tool's last
    // waypoint (no speed items) and one after its speed items are waypoints.
    QTest::newRow("climb away from the last waypoint")
        << QStringList{ takeoff, wp1, speed, wp2, "16 3 0 0 0 nan 47.101 8.2 55", "16 3 0 0 0 nan 47.1 8.2 55", rtl }
        << 0 << 4 << atTakeoff << 40.0 << 12.0 << rth << 55.0 << none << 0.0 << ",,," << "12/3/2,12/3/2,12/3/2,12/3/2" << 2.0;
    QTest::newRow("over the takeoff point at another altitude")
        << QStringList{ takeoff, wp1, speed, wp2, "16 3 0 0 0 nan 47.1 8.2 55", rtl }
        << 0 << 3 << atTakeoff << 40.0 << 12.0 << rth << 55.0 << none << 0.0 << ",," << "12/3/2,12/3/2,12/3/2" << 2.0;
    QTest::newRow("another tool's last waypoint")
        << QStringList{ takeoff, wp1, "16 3 0 0 0 nan 47.1 8.2 41", rtl }
        << 0 << 2 << atTakeoff << 40.0 << 12.0 << rth << 41.0 << none << 0.0 << "," << "12/3/2,12/3/2" << 2.0;
    // Airspeed items (type 0), which ArduPilot's copters fly as their
    // speed, are the flight speed as ground speed items are.
    QTest::newRow("airspeed items") << QStringList{ "22 3 40 0 0 90 47.1 8.2 35", "178 2 0 8 -1 0 0 0 0", wp1,
                                                    "178 2 0 4 -1 0 0 0 0", wp2 }
        << 0 << 2 << atTakeoff << 40.0 << 4.0 << hover << 100.0 << none << 0.0 << "," << "4/3/2,4/3/2" << 8.0;
    // The only speed comes before the first waypoint: every leg flies it.
    QTest::newRow("a speed before the first waypoint only")
        << QStringList{ "22 3 40 0 0 90 47.1 8.2 35", "178 2 1 5 -1 0 0 0 0", wp1, wp2 }
        << 0 << 2 << atTakeoff << 40.0 << 5.0 << hover << 100.0 << none << 0.0 << "," << "5/3/2,5/3/2" << 5.0;
    // A speed set before the first waypoint holds for the legs after it: two
    // legs at 8 m/s, one at 4, the mission's speed is 8.
    QTest::newRow("a speed before the first waypoint holds for more legs")
        << QStringList{ "22 3 40 0 0 90 47.1 8.2 35", "178 2 1 8 -1 0 0 0 0", wp1, wp2, wp3, "178 2 1 4 -1 0 0 0 0",
                        "16 3 0 5 0 90 47.104 8.2 44" }
        << 0 << 4 << atTakeoff << 40.0 << 8.0 << hover << 100.0 << none << 0.0 << ",,," << "8/3/2,8/3/2,8/3/2,4/3/2" << 8.0;
    // Legs flown equally often at 7 and 9 m/s: the earliest is the mission's speed.
    QTest::newRow("tie of leg speeds") << QStringList{ "22 3 40 0 0 90 47.1 8.2 35", wp1, "178 2 1 7 -1 0 0 0 0", wp2,
                                                       "178 2 1 9 -1 0 0 0 0", wp3 }
        << 0 << 3 << atTakeoff << 40.0 << 7.0 << hover << 100.0 << none << 0.0 << ",," << "7/3/2,7/3/2,9/3/2" << 2.0;
    // The takeoff point is home when the list holds it, wherever the
    // NAV_TAKEOFF says: the vehicle takes off and comes back there.
    QTest::newRow("takeoff with its own place, home in the list") << QStringList{ "16 0 0 0 0 0 -34.599 -58.399 20", "22 3 40 0 12 90 -34.6 -58.4 35",
                                                            "16 3 2 5 0 90 -34.601 -58.4 41", "16 3 0 5 0 90 -34.602 -58.4 42" }
        << 1 << 2 << QGeoCoordinate(-34.599, -58.399, 35) << 40.0 << 12.0 << hover << 100.0 << none << 0.0 << ","
        << "12/3/2,12/3/2" << 2.0;
    // A takeoff altitude above sea level is flown above home: 594 m over a
    // home at 584 m is 10 m.
    QTest::newRow("takeoff above sea level") << QStringList{ "16 0 0 0 0 0 47.1 8.2 584", "22 0 40 0 12 90 47.1 8.2 594", wp1 }
        << 1 << 1 << QGeoCoordinate(47.1, 8.2, 10) << 40.0 << 12.0 << hover << 100.0 << none << 0.0 << "" << "12/3/2" << 2.0;
    // A landing altitude above sea level goes up above home: 590 m over a
    // home at 584 m is 6 m; without home's altitude it stays as it is.
    QTest::newRow("landing above sea level") << QStringList{ "16 0 0 0 0 0 47.1 8.2 584", takeoff, wp1, "21 0 0 0 0 0 47.101 8.2 590" }
        << 1 << 1 << atTakeoff << 40.0 << 12.0 << int(MorvikMission::LandNow) << 100.0 << none << 6.0 << "" << "12/3/2" << 2.0;
    QTest::newRow("landing above sea level, home not known") << QStringList{ takeoff, wp1, "21 0 0 0 0 0 47.101 8.2 590" }
        << 0 << 1 << atTakeoff << 40.0 << 12.0 << int(MorvikMission::LandNow) << 100.0 << none << 590.0 << "" << "12/3/2" << 2.0;
    QTest::newRow("a last waypoint after its speed items")
        << QStringList{ takeoff, wp1, speed, wp2, speed, "16 3 0 0 0 nan 47.1 8.2 42", rtl }
        << 0 << 3 << atTakeoff << 40.0 << 12.0 << rth << 42.0 << none << 0.0 << ",," << "12/3/2,12/3/2,12/3/2" << 2.0;
}

void MorvikPlanTransferTest::missionConversion()
{
    QFETCH(QStringList, list);
    QFETCH(int, home);
    QFETCH(int, waypoints);
    QFETCH(QGeoCoordinate, takeoff);
    QFETCH(double, flightAlt);
    QFETCH(double, flightSpeed);
    QFETCH(int, finish);
    QFETCH(double, returnAlt);
    QFETCH(QGeoCoordinate, customReturn);
    QFETCH(double, landAlt);
    QFETCH(QString, actions);
    QFETCH(QString, speeds);
    QFETCH(double, entrySpeed);

    MorvikTransferFixture f;
    if (home) {
        QVERIFY(f.connect(3));
        QVERIFY(f.vehicle.vehicle->firmwarePlugin()->homeIsFirstMissionItem());
    }
    for (const Quadrant& quadrant : kQuadrants) {
        const QString where = QString::fromLatin1(quadrant.name);
        const QStringList lines = mirroredList(list, quadrant);
        QList<MissionItem*> items;
        for (int i = 0; i < lines.count(); i++) {
            const QStringList v = lines[i].split(' ');
            QList<double> values;
            for (int k = 2; k < 9; k++) {
                bool ok = false;
                values << v[k].toDouble(&ok);
                QVERIFY2(ok, qPrintable(lines[i]));
            }
            items << new MissionItem(i, v[0].toInt(), v[1].toInt(), values[0], values[1], values[2], values[3], values[4],
                                     values[5], values[6], true, false, this);
        }
        // An earlier download stays until the new mission is built (once:
        // taking it away waits in the event loop; the other quadrants start
        // from an empty list).
        _said.clear();
        QString earlierFile;
        if (&quadrant == kQuadrants) {
            QList<MissionItem*> earlier{ new MissionItem(0, 22, 3, 10, 0, 5, 0, 46, 7, 10, true, false, this) };
            if (home) {
                earlier.prepend(new MissionItem(0, 16, 0, 0, 0, 0, 0, 46, 7, 500, true, false, this));
            }
            controller()->createMissionFromVehicle(earlier);
            QCOMPARE(controller()->missions()->count(), 1);
            earlierFile = qobject_cast<MorvikMission*>(controller()->missions()->get(0))->missionFilePath();
            QVERIFY(QFileInfo::exists(earlierFile));
        } else {
            _clearMissions();
        }

        controller()->createMissionFromVehicle(items);
        if (waypoints < 0) {
            // Refused: the vehicle holds something else now, so the earlier
            // download goes with its file.
            QCOMPARE(texts(MorvikMessages::Dialog), QStringList{ "Error: the first command is not takeoff!" });
            QCOMPARE(controller()->missions()->count(), 0);
            QVERIFY(earlierFile.isEmpty() || !QFileInfo::exists(earlierFile));
            QCOMPARE(controller()->currentMissionIndex(), -1);
            continue;
        }
        QCOMPARE(controller()->missions()->count(), 1);
        QCOMPARE(controller()->currentMissionIndex(), 0);
        auto* mission = qobject_cast<MorvikWaypointMission*>(controller()->currentMission());
        QVERIFY(mission);
        QCOMPARE(mission->name(), QStringLiteral("Vehicle mission"));
        QVERIFY2(mission->takeoffCoordinate() == mirroredCoordinate(takeoff, quadrant),
                 qPrintable(QStringLiteral("%1: takeoff %2").arg(where, mission->takeoffCoordinate().toString())));
        QCOMPARE(mission->flightAlt(), flightAlt);
        QCOMPARE(mission->flightSpeed(), flightSpeed);
        QVERIFY(mission->yawEnable());
        QCOMPARE(mission->vehicleYaw(), 90.0);
        QCOMPARE(mission->wayPoints()->count(), waypoints);
        QCOMPARE(mission->missionFinishAcion(), finish);
        QCOMPARE(mission->returnAlt(), returnAlt);
        QCOMPARE(mission->customReturnCoordEnable(), customReturn.isValid());
        if (customReturn.isValid()) {
            QCOMPARE(mission->customReturnCoord(), mirroredCoordinate(customReturn, quadrant));
        }
        QCOMPARE(mission->landAlt(), landAlt);
        QCOMPARE(mission->entrySpeed(), entrySpeed);
        QStringList actual, actualSpeeds;
        for (WaypointItem* item : mission->waypointItems()) {
            QStringList kinds;
            for (WaypointAction* action : item->actions()) {
                kinds << QString::number(action->action());
            }
            actual << kinds.join('+');
            actualSpeeds << QStringLiteral("%1/%2/%3").arg(item->flightSpeed()).arg(item->climbSpeed()).arg(item->descentSpeed());
        }
        QCOMPARE(actual.join(','), actions);
        QCOMPARE(actualSpeeds.join(','), speeds);
        QCOMPARE(mission->waypointAt(0)->delayTime(), 2.0);
        QCOMPARE(mission->waypointAt(0)->turnRadius(), 5.0);
        QVERIFY(QFileInfo::exists(mission->missionFilePath()));
    }
}

void MorvikPlanTransferTest::roundTrip()
{
    // Our own upload comes back as the route it was, with its actions and loop.
    MorvikTransferFixture f;
    QVERIFY(f.connect());
    auto* mission = new MorvikWaypointMission(QStringLiteral("Route"), controller());
    mission->setFlightAlt(40);
    mission->setMissionFinishAcion(MorvikMission::HoverStill);
    mission->appendWaypoint(QGeoCoordinate(47.1, 8.2));
    mission->appendWaypoint(QGeoCoordinate(47.101, 8.2));
    mission->appendWaypoint(QGeoCoordinate(47.101, 8.201));
    mission->appendWaypoint(QGeoCoordinate(47.102, 8.201));
    mission->waypointAt(1)->addAction(WaypointAction::CoordCmdDoSetServo);
    mission->waypointAt(1)->setFlightSpeed(7);
    mission->setMissionLoop(2);
    QVERIFY(QMetaObject::invokeMethod(mission, "elevationQuery"));
    controller()->missions()->insert(0, mission);
    controller()->setCurrentMissionIndex(0);

    controller()->sendToVehicle();
    f.runToEnd(controller()->planManager());
    QCOMPARE(texts(MorvikMessages::Speech), QStringList{ "mission upload success" });
    QCOMPARE(controller()->totalMissionItemCount(), 3);
    QCOMPARE(controller()->latestUpLoadMissionName(), QStringLiteral("Route"));

    controller()->loadMissionFromVehicle();
    f.runToEnd(controller()->planManager());
    auto* back = qobject_cast<MorvikWaypointMission*>(controller()->currentMission());
    QVERIFY(back);
    QCOMPARE(back->name(), QStringLiteral("Vehicle mission"));
    QCOMPARE(back->wayPoints()->count(), 3);
    for (int i = 0; i < 3; i++) {
        QVERIFY(std::abs(back->waypointAt(i)->coord().latitude() - mission->waypointAt(i)->coord().latitude()) <= 1e-7);
        QVERIFY(std::abs(back->waypointAt(i)->coord().longitude() - mission->waypointAt(i)->coord().longitude()) <= 1e-7);
    }
    QCOMPARE(back->waypointAt(1)->flightSpeed(), 7.0);
    QCOMPARE(back->waypointAt(1)->actions().count(), 1);
    QCOMPARE(back->waypointAt(2)->actions().count(), 1);   // the loop's jump
    QCOMPARE(back->waypointAt(2)->actions().first()->jumpRepeat(), 2);
}

namespace {

// A vehicle list written as "cmd frame p1 p2 p3 p4 lat lon alt" per item.
QList<MissionItem*> vehicleItems(const QStringList& list, QObject* parent)
{
    QList<MissionItem*> items;
    for (int i = 0; i < list.count(); i++) {
        const QStringList v = list[i].split(' ');
        QList<double> values;
        for (int k = 2; k < 9; k++) {
            values << v.value(k).toDouble();
        }
        items << new MissionItem(i, v[0].toInt(), v[1].toInt(), values[0], values[1], values[2], values[3], values[4],
                                 values[5], values[6], true, false, parent);
    }
    return items;
}

// What an upload's item flies: "cmd frame p1 lat lon alt", DO_CHANGE_SPEED
// as "178 type speed".
QString flownText(const MissionItem* item)
{
    const auto n = [](double v) { return QString::number(v, 'g', 10); };
    if (item->command() == 178) {
        return QStringLiteral("178 %1 %2").arg(n(item->param1()), n(item->param2()));
    }
    return QStringLiteral("%1 %2 %3 %4 %5 %6").arg(item->command()).arg(item->frame())
        .arg(n(item->param1()), n(item->param5()), n(item->param6()), n(item->param7()));
}

// What a route's file keeps of an upload's item: what it flies, and the
// "trigger at once" of photos by distance.
QString keptInFile(const MissionItem* item)
{
    return item->command() == 206 ? flownText(item) + QStringLiteral(" at once %1").arg(item->param3()) : flownText(item);
}

QString fullText(const MissionItem* item)
{
    QStringList values{ QString::number(item->command()), QString::number(item->frame()) };
    for (double v : { item->param1(), item->param2(), item->param3(), item->param4(), item->param5(), item->param6(),
                      item->param7() }) {
        values << QString::number(v, 'g', 17);
    }
    return values.join(' ');
}

} // namespace

// A list read before the vehicle set its home: item 0 and the takeoff at
// 0°, 0°. The vehicle's home, once it has told it, is the takeoff point;
// else the first waypoint stands in for it, and the note says so (the
// upload's return leg flies over it).
void MorvikPlanTransferTest::takeoffBeforeHomeIsSet_data()
{
    QTest::addColumn<QGeoCoordinate>("vehicleHome");     // invalid: not told
    QTest::addColumn<QGeoCoordinate>("takeoff");
    QTest::addColumn<bool>("noted");

    QTest::newRow("the vehicle's home told") << QGeoCoordinate(47.0, 8.0, 584) << QGeoCoordinate(47.0, 8.0, 10) << false;
    QTest::newRow("no home at all") << QGeoCoordinate() << QGeoCoordinate(47.001, 8.0, 10) << true;
}

void MorvikPlanTransferTest::takeoffBeforeHomeIsSet()
{
    QFETCH(QGeoCoordinate, vehicleHome);
    QFETCH(QGeoCoordinate, takeoff);
    QFETCH(bool, noted);

    MorvikTransferFixture f;
    QVERIFY(f.connect(3));
    if (vehicleHome.isValid()) {
        f.vehicle.vehicle->setHomePosition(vehicleHome);
    }
    controller()->createMissionFromVehicle(
        vehicleItems({ "16 0 0 0 0 0 0 0 0", "22 3 0 0 0 0 0 0 10", "16 3 0 0 0 0 47.001 8 30", "16 3 0 0 0 0 47.002 8 30",
                       "20 2 0 0 0 0 0 0 0" },
                     this));
    auto* mission = qobject_cast<MorvikWaypointMission*>(controller()->currentMission());
    QVERIFY(mission);
    QCOMPARE(mission->takeoffCoordinate(), takeoff);
    const QString note = QStringLiteral("The takeoff point is the first waypoint's: the takeoff has no position of its own and the "
                                        "vehicle's home is not known.");
    QCOMPARE(mission->readBackNote().split('\n').contains(note), noted);
}

// A vehicle restarted elsewhere (its boot time goes back) forgets the home
// it told before: a list read then, its home item and takeoff at 0°, 0°
// (ArduPilot before it sets home), takes off at its first waypoint and says
// that the home is not known. The home it tells next is where the route
// takes off and returns to; the old home is never flown to.
void MorvikPlanTransferTest::restartedVehicleHome_data()
{
    QTest::addColumn<bool>("restarted");
    QTest::addColumn<bool>("takeoffMoved");    // by the operator, before the home came

    QTest::newRow("restarted elsewhere") << true << false;
    QTest::newRow("not restarted: the home it told") << false << false;
    QTest::newRow("restarted, takeoff moved before the home came") << true << true;
}

void MorvikPlanTransferTest::restartedVehicleHome()
{
    QFETCH(bool, restarted);
    QFETCH(bool, takeoffMoved);

    MorvikTransferFixture f;
    QVERIFY(f.connect(3));
    const auto homePosition = [](const QGeoCoordinate& home) {
        mavlink_home_position_t position{};
        position.latitude  = int32_t(std::lround(home.latitude() * 1e7));
        position.longitude = int32_t(std::lround(home.longitude() * 1e7));
        position.altitude  = int32_t(std::lround(home.altitude() * 1000));
        return SimulatedVehicle::payloadOf(position);
    };
    const auto systemTime = [](uint32_t msecs) {
        mavlink_system_time_t time{};
        time.time_boot_ms = msecs;
        return SimulatedVehicle::payloadOf(time);
    };
    // Told before the restart, 1.1 km west of the home it sets after it,
    // where the route lies.
    const QGeoCoordinate oldHome(47.0, 7.98556, 584);
    const QGeoCoordinate newHome(47.0, 8.0, 590);
    QVERIFY(f.vehicle.deliver(MAVLINK_MSG_ID_HOME_POSITION, homePosition(oldHome)));
    QVERIFY(f.vehicle.deliver(MAVLINK_MSG_ID_SYSTEM_TIME, systemTime(900000)));
    if (restarted) {
        QVERIFY(f.vehicle.deliver(MAVLINK_MSG_ID_SYSTEM_TIME, systemTime(4000)));
    }

    const QGeoCoordinate firstWaypoint(47.001, 8.0);
    f.server->setItems(0, { MorvikTransferFixture::wire(0, 16, 0, 0, 0, 0, 0, 0, 0, 0),
                            MorvikTransferFixture::wire(1, 22, 3, 0, 0, 0, 0, 0, 0, 10),
                            MorvikTransferFixture::wire(2, 16, 3, 0, 0, 0, 0, 470010000, 80000000, 30),
                            MorvikTransferFixture::wire(3, 16, 3, 0, 0, 0, 0, 470020000, 80000000, 30),
                            MorvikTransferFixture::wire(4, 20, 2, 0, 0, 0, 0, 0, 0, 0) });
    controller()->loadMissionFromVehicle();
    f.runToEnd(controller()->planManager());
    auto* mission = qobject_cast<MorvikWaypointMission*>(controller()->currentMission());
    QVERIFY(mission);
    QCOMPARE(mission->name(), QStringLiteral("Vehicle mission"));
    const QString standIn = QStringLiteral("The takeoff point is the first waypoint's: the takeoff has no position of its "
                                           "own and the vehicle's home is not known.");
    const auto place = [](const QGeoCoordinate& c) { return QGeoCoordinate(c.latitude(), c.longitude()); };
    const auto near = [](const QGeoCoordinate& a, const QGeoCoordinate& b) { return a.distanceTo(b) < 0.05; };
    if (!restarted) {
        // The home it told stands.
        QVERIFY(near(place(mission->takeoffCoordinate()), place(oldHome)));
        QVERIFY(!mission->readBackNote().split('\n').contains(standIn));
        return;
    }
    QVERIFY2(near(place(mission->takeoffCoordinate()), firstWaypoint),
             qPrintable(QStringLiteral("takeoff at %1").arg(mission->takeoffCoordinate().toString())));
    QCOMPARE(mission->takeoffCoordinate().altitude(), 10.0);
    QVERIFY(mission->readBackNote().split('\n').contains(standIn));

    QGeoCoordinate moved;
    if (takeoffMoved) {
        moved = firstWaypoint.atDistanceAndAzimuth(200, 180, 10);
        mission->setTakeoffCoordinate(moved);
    }
    // ArduPilot's "no home yet" changes nothing; the home it sets then does.
    QVERIFY(f.vehicle.deliver(MAVLINK_MSG_ID_HOME_POSITION, homePosition(QGeoCoordinate(0, 0, 0))));
    QVERIFY(mission->readBackNote().split('\n').contains(standIn));
    QVERIFY(f.vehicle.deliver(MAVLINK_MSG_ID_HOME_POSITION, homePosition(newHome)));
    if (takeoffMoved) {
        QCOMPARE(mission->takeoffCoordinate(), moved);
        return;
    }
    QVERIFY(near(place(mission->takeoffCoordinate()), place(newHome)));
    QCOMPARE(mission->takeoffCoordinate().altitude(), 10.0);
    QVERIFY(!mission->readBackNote().split('\n').contains(standIn));
    // Not an edit: its file holds the route with its home.
    QFile file(mission->missionFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), MorvikMissionFile::document(mission));

    // The upload takes off there and returns there before RTL, never by
    // the old home.
    // The route's flight path as its terrain step lays it (a second after
    // the move, in the window), which the return leg follows.
    QVERIFY(QMetaObject::invokeMethod(mission, "elevationQuery"));
    QList<MissionItem*> items;
    mission->buildMissionItems(items);
    QVERIFY(items.count() > 2);
    const MissionItem* takeoff = nullptr;
    for (const MissionItem* item : qAsConst(items)) {
        if (item->command() == 22) {
            takeoff = item;
        }
        if (item->command() == 16 || item->command() == 22) {
            QVERIFY2(QGeoCoordinate(item->param5(), item->param6()).distanceTo(place(oldHome)) > 1000, qPrintable(fullText(item)));
        }
    }
    QVERIFY(takeoff);
    QVERIFY(near(QGeoCoordinate(takeoff->param5(), takeoff->param6()), place(newHome)));
    QCOMPARE(items.last()->command(), 20);
    const MissionItem* back = items.at(items.count() - 2);
    QCOMPARE(back->command(), 16);
    QVERIFY2(near(QGeoCoordinate(back->param5(), back->param6()), place(newHome)), qPrintable(fullText(back)));
    qDeleteAll(items);
}

void MorvikPlanTransferTest::anotherToolsRoute_data()
{
    QTest::addColumn<int>("vehicleType");        // MAV_TYPE: 2 quadrotor, 1 fixed wing
    QTest::addColumn<QStringList>("list");       // the vehicle's list, home in item 0
    QTest::addColumn<QStringList>("flown");      // the upload's items but the leading speeds, as flownText
    QTest::addColumn<int>("returnAltFrame");
    QTest::addColumn<QStringList>("note");       // lines of the read-back note

    const int copter = 2;
    const int plane = 1;
    const QString home = "16 0 0 0 0 0 47 8 584";
    const QString takeoff = "22 3 0 0 0 0 0 0 10";
    const QString rtl = "20 2 0 0 0 0 0 0 0";
    // The upload's speed items before a waypoint: the mission's defaults
    // (no speed items in the list), the first waypoint at the entry speed.
    const QStringList speeds{ "178 1 10", "178 2 3", "178 3 2" };
    const QStringList firstSpeeds{ "178 1 2", "178 2 3", "178 3 2" };
    const QStringList head{ "22 3 40 47 8 10", "178 1 2" };
    // A list without speed items: the vehicle flew its own, the upload flies
    // the page's.
    const QString ownSpeed = "The vehicle flew its own speed (the mission sets none): the upload flies 2.0 m/s to the first "
                             "waypoint and 10.0 m/s after it.";
    const QString ownSpeedOne = "The vehicle flew its own speed (the mission sets none): the upload flies 2.0 m/s.";
    const QString ownClimb = "The vehicle flew its own climb and descent speeds (the mission sets none): the upload climbs "
                             "at 3.0 m/s and descends at 2.0 m/s.";

    // Waypoints above sea level (30 m above home) fly their return there too.
    QTest::newRow("above sea level, RTL") << copter
        << QStringList{ home, takeoff, "16 0 0 0 0 0 47.001 8 614", "16 0 0 0 0 0 47.002 8 614", rtl }
        << (QStringList{ "22 3 614 47 8 10", "178 1 2" } + firstSpeeds + QStringList{ "16 0 0 47.001 8 614" } + speeds
            + QStringList{ "16 0 0 47.002 8 614", "16 0 0 47 8 614", "20 2 0 0 0 0" })
        << 0 << QStringList{ ownSpeed, ownClimb };
    QTest::newRow("above terrain, RTL") << copter
        << QStringList{ home, "22 3 40 0 0 0 0 0 10", "16 10 0 0 0 0 47.001 8 30", "16 10 0 0 0 0 47.002 8 25", rtl }
        << (head + firstSpeeds + QStringList{ "16 10 0 47.001 8 30" } + speeds
            + QStringList{ "16 10 0 47.002 8 25", "16 10 0 47 8 25", "20 2 0 0 0 0" })
        << 10 << QStringList{ ownSpeed, ownClimb };
    // A landing 300 m from the last waypoint lands there.
    QTest::newRow("landing point of its own") << copter
        << QStringList{ home, "22 3 40 0 0 0 0 0 10", "16 3 0 0 0 0 47.001 8 30", "21 3 0 0 0 0 47.0037 8 0" }
        << (head + firstSpeeds + QStringList{ "16 3 0 47.001 8 30" } + speeds
            + QStringList{ "16 3 0 47.0037 8 30", "21 3 0 47.0037 8 0" })
        << 3 << QStringList{ ownSpeed, ownClimb };
    QTest::newRow("landing here") << copter
        << QStringList{ home, "22 3 40 0 0 0 0 0 10", "16 3 0 0 0 0 47.001 8 30", "21 3 0 0 0 0 0 0 0" }
        << (head + firstSpeeds + QStringList{ "16 3 0 47.001 8 30", "21 3 0 47.001 8 0" }) << 3
        << QStringList{ ownSpeedOne, ownClimb };
    // A copter's loiter flies as a waypoint holding 12 s; the region of
    // interest goes; the jump to item 2 goes up to that waypoint's number, 8.
    QTest::newRow("loiter, region of interest and jump") << copter
        << QStringList{ home, "22 3 40 0 0 0 0 0 10", "16 3 0 0 0 0 47.001 8 30", "201 0 0 0 0 0 47.003 8 0",
                        "19 3 12 0 0 0 47.002 8 30", "16 3 0 0 0 0 47.003 8 30", "177 2 2 3 0 0 0 0 0", rtl }
        << (head + firstSpeeds + QStringList{ "16 3 0 47.001 8 30" } + speeds + QStringList{ "16 3 12 47.002 8 30" } + speeds
            + QStringList{ "16 3 0 47.003 8 30", "177 2 8 0 0 0", "16 3 0 47 8 30", "20 2 0 0 0 0" })
        << 3
        << QStringList{ ownSpeed, ownClimb,
                        "A region of interest at 47.0030000, 8.0000000, -584.0 m above home at waypoint 1 is not kept." };
    // A jump to the vehicle's item 3, a speed item before the second
    // waypoint, goes to the first of the speed items the upload puts there.
    QTest::newRow("jump to a speed item") << copter
        << QStringList{ home, "22 3 40 0 0 0 0 0 10", "16 3 0 0 0 0 47.001 8 30", "178 2 1 5 -1 0 0 0 0",
                        "16 3 0 0 0 0 47.002 8 30", "177 2 3 1 0 0 0 0 0" }
        << (head + firstSpeeds + QStringList{ "16 3 0 47.001 8 30" } + QStringList{ "178 1 5", "178 2 3", "178 3 2" }
            + QStringList{ "16 3 0 47.002 8 30", "177 2 9 0 0 0" })
        << 3
        << QStringList{ "The vehicle flew its own speed up to waypoint 1 (the mission sets none): the upload flies 2.0 m/s.",
                        ownClimb };
    // The upload's own list: a jump to its climb speed item before the
    // first waypoint keeps its number, 6.
    QTest::newRow("the upload's jump to its speed item") << copter
        << QStringList{ home, "178 2 2 3 -1 0 0 0 0", "178 2 3 2 -1 0 0 0 0", "22 3 40 0 0 0 47 8 10", "178 2 1 2 -1 0 0 0 0",
                        "178 2 1 2 -1 0 0 0 0", "178 2 2 3 -1 0 0 0 0", "178 2 3 2 -1 0 0 0 0", "16 3 0 0 0 0 47.001 8 30",
                        "177 2 6 1 0 0 0 0 0" }
        << (head + firstSpeeds + QStringList{ "16 3 0 47.001 8 30", "177 2 6 0 0 0" }) << 3 << QStringList{};
    // The upload's own list, returning by a point of its own: read back as it
    // was, with nothing to say.
    QTest::newRow("the upload's return by a point of its own") << copter
        << QStringList{ home, "178 2 2 3 -1 0 0 0 0", "178 2 3 2 -1 0 0 0 0", "22 3 40 0 0 0 47 8 10", "178 2 1 2 -1 0 0 0 0",
                        "178 2 1 2 -1 0 0 0 0", "178 2 2 3 -1 0 0 0 0", "178 2 3 2 -1 0 0 0 0", "16 3 0 0 0 0 47.001 8 30",
                        "16 3 0 0 0 nan 47.001 8 45", "16 3 0 0 0 nan 46.9995 8.0015 45", rtl }
        << (head + firstSpeeds
            + QStringList{ "16 3 0 47.001 8 30", "16 3 0 47.001 8 45", "16 3 0 46.9995 8.0015 45", "20 2 0 0 0 0" })
        << 3 << QStringList{};
    // A jump to the return: nothing of the route stands there, the jump goes.
    QTest::newRow("jump to an item not kept") << copter
        << QStringList{ home, "22 3 40 0 0 0 0 0 10", "16 3 0 0 0 0 47.001 8 30", "177 2 4 1 0 0 0 0 0", rtl }
        << (head + firstSpeeds + QStringList{ "16 3 0 47.001 8 30", "16 3 0 47 8 30", "20 2 0 0 0 0" })
        << 3
        << QStringList{ ownSpeedOne, ownClimb, "The jump to the return (once) at waypoint 1 is not kept." };

    // Speeds set before the first waypoint hold on after it: every leg flies
    // them. The upload sets its climb speed before the takeoff, where the
    // vehicle climbed at its own.
    QTest::newRow("speeds before the first waypoint") << copter
        << QStringList{ home, "22 3 40 0 0 0 0 0 10", "178 2 1 5 -1 0 0 0 0", "178 2 2 1.5 -1 0 0 0 0", "178 2 3 1 -1 0 0 0 0",
                        "16 3 0 0 0 0 47.001 8 30", "16 3 0 0 0 0 47.002 8 30", "16 3 0 0 0 0 47.003 8 30" }
        << (QStringList{ "22 3 40 47 8 10", "178 1 5", "178 1 5", "178 2 1.5", "178 3 1", "16 3 0 47.001 8 30", "178 1 5",
                         "178 2 1.5", "178 3 1", "16 3 0 47.002 8 30", "178 1 5", "178 2 1.5", "178 3 1", "16 3 0 47.003 8 30" })
        << 3
        << QStringList{ "The vehicle flew its own climb speed for the takeoff (the mission sets none): the upload climbs at 1.5 m/s." };
    // The legs up to the next speed item fly the speed set before the first
    // waypoint, not the one most legs fly.
    QTest::newRow("a speed before the first waypoint, another later") << copter
        << QStringList{ home, "22 3 40 0 0 0 0 0 10", "178 2 1 5 -1 0 0 0 0", "16 3 0 0 0 0 47.001 8 30",
                        "16 3 0 0 0 0 47.002 8 30", "178 2 1 7 -1 0 0 0 0", "16 3 0 0 0 0 47.003 8 30" }
        << (QStringList{ "22 3 40 47 8 10", "178 1 5", "178 1 5", "178 2 3", "178 3 2", "16 3 0 47.001 8 30", "178 1 5",
                         "178 2 3", "178 3 2", "16 3 0 47.002 8 30", "178 1 7", "178 2 3", "178 3 2", "16 3 0 47.003 8 30" })
        << 3 << QStringList{ ownClimb };
    QTest::newRow("a speed before the takeoff") << copter
        << QStringList{ home, "178 2 1 6 -1 0 0 0 0", "22 3 40 0 0 0 0 0 10", "16 3 0 0 0 0 47.001 8 30",
                        "16 3 0 0 0 0 47.002 8 30" }
        << (QStringList{ "22 3 40 47 8 10", "178 1 6", "178 1 6", "178 2 3", "178 3 2", "16 3 0 47.001 8 30", "178 1 6",
                         "178 2 3", "178 3 2", "16 3 0 47.002 8 30" })
        << 3 << QStringList{ ownClimb };
    // A climb speed from the second waypoint on, no other speed: the
    // vehicle flew its own climb speed to the first.
    QTest::newRow("a climb speed after the first waypoint") << copter
        << QStringList{ home, "22 3 40 0 0 0 0 0 10", "16 3 0 0 0 0 47.001 8 30", "178 2 2 1.5 -1 0 0 0 0",
                        "16 3 0 0 0 0 47.002 8 30" }
        << (head + firstSpeeds + QStringList{ "16 3 0 47.001 8 30", "178 1 10", "178 2 1.5", "178 3 2", "16 3 0 47.002 8 30" })
        << 3
        << QStringList{ ownSpeed,
                        "The vehicle flew its own climb speed up to waypoint 1 (the mission sets none): the upload climbs "
                        "at 3.0 m/s.",
                        "The vehicle flew its own descent speed (the mission sets none): the upload descends at 2.0 m/s." };
    // The upload turns to a CONDITION_YAW's angle as a compass heading,
    // clockwise, at 20 °/s: another turn is named (one like the upload's is
    // not), and so is the next leg's speed, which now waits for the turns.
    QTest::newRow("yaw relative, counter-clockwise, at its own rate") << copter
        << QStringList{ home, "22 3 40 0 0 0 0 0 10", "16 3 0 0 0 0 47.001 8 30", "115 2 90 45 -1 1 0 0 0",
                        "115 2 180 20 1 0 0 0 0", "115 2 270 0 0 0 0 0 0", "16 3 0 0 0 0 47.002 8 30" }
        << (head + firstSpeeds
            + QStringList{ "16 3 0 47.001 8 30", "115 2 90 0 0 0", "115 2 180 0 0 0", "115 2 270 0 0 0" } + speeds
            + QStringList{ "16 3 0 47.002 8 30" })
        << 3
        << QStringList{ ownSpeed, ownClimb,
                        "At waypoint 1, a turn to 90° clockwise at 20 °/s now holds back the flight speed 10.0 m/s of the leg "
                        "to waypoint 2: that leg starts at the speeds before until it is met.",
                        "CONDITION_YAW at vehicle item 3 turns 90° relative to the heading, counter-clockwise, at 45 °/s; "
                        "the upload turns to 90° as a compass heading, clockwise, at 20 °/s.",
                        "CONDITION_YAW at vehicle item 5 turns 270° the shorter way, at the vehicle's own rate; the upload "
                        "turns to 270° clockwise, at 20 °/s." };

    // Other tools' missions, as ground stations and survey tools write them.
    const QString wp1 = "16 3 0 0 0 0 47.001 8 30";
    const QString wp2 = "16 3 0 0 0 0 47.002 8 30";
    const QString wp3 = "16 3 0 0 0 0 47.003 8 30";
    const QString wp4 = "16 3 0 0 0 0 47.004 8 30";
    const QStringList returnLeg{ "16 3 0 47 8 30", "20 2 0 0 0 0" };
    const auto at = [](const QString& line) { return QStringList{ line }; };
    // A survey starts its photos at each leg, the first at once, and stops
    // them at the leg's end: kept with the flag.
    QTest::newRow("survey with photos at each leg, the first at once") << copter
        << QStringList{ home, takeoff, wp1, "206 2 20 0 1 0 0 0 0", wp2, "206 2 0 0 0 0 0 0 0", wp3, "206 2 20 0 1 0 0 0 0", wp4,
                        "206 2 0 0 0 0 0 0 0", rtl }
        << (QStringList{ "22 3 30 47 8 10", "178 1 2" } + firstSpeeds + QStringList{ "16 3 0 47.001 8 30", "206 2 20 0 0 0" }
            + speeds + QStringList{ "16 3 0 47.002 8 30", "206 2 0 0 0 0" } + speeds
            + QStringList{ "16 3 0 47.003 8 30", "206 2 20 0 0 0" } + speeds + QStringList{ "16 3 0 47.004 8 30", "206 2 0 0 0 0" }
            + returnLeg)
        << 3 << QStringList{ ownSpeed, ownClimb };
    // Photos started after the takeoff start at the first waypoint.
    QTest::newRow("photos from the takeoff") << copter
        << QStringList{ home, takeoff, "206 2 20 0 0 0 0 0 0", wp1, wp2, "206 2 0 0 0 0 0 0 0", rtl }
        << (QStringList{ "22 3 30 47 8 10", "178 1 2" } + firstSpeeds + QStringList{ "16 3 0 47.001 8 30", "206 2 20 0 0 0" }
            + speeds + QStringList{ "16 3 0 47.002 8 30", "206 2 0 0 0 0" } + returnLeg)
        << 3 << QStringList{ ownSpeed, ownClimb, "Photos every 20 m start at waypoint 1 instead of from the takeoff." };
    QTest::newRow("several pictures at once") << copter
        << QStringList{ home, takeoff, wp1, "2000 2 0 2 5 0 0 0 0", wp2, "2001 2 0 0 0 0 0 0 0" }
        << (QStringList{ "22 3 30 47 8 10", "178 1 2" } + firstSpeeds + at("16 3 0 47.001 8 30") + speeds
            + at("16 3 0 47.002 8 30"))
        << 3
        << QStringList{ ownSpeed, ownClimb, "5 photos 2 s apart from waypoint 1 are not kept: no photo will be taken.",
                        "The end of timed photos at waypoint 2 is not kept." };
    // Landed in the middle, 120 m north and 150 m east of home, and taken off
    // again: the landing keeps its place as a waypoint; the second takeoff goes.
    QTest::newRow("a landing in the middle") << copter
        << QStringList{ home, takeoff, wp1, "16 3 0 0 0 0 47.0005 8.0025 30", "21 3 0 0 0 0 47.00108 8.00197 0",
                        "22 3 0 0 0 0 0 0 20", wp3, wp4, rtl }
        << (QStringList{ "22 3 30 47 8 10", "178 1 2" } + firstSpeeds + at("16 3 0 47.001 8 30") + speeds
            + at("16 3 0 47.0005 8.0025 30") + speeds + QStringList{ "16 3 0 47.00108 8.00197 30", "21 3 0 47.00108 8.00197 0" }
            + speeds + at("16 3 0 47.003 8 30") + speeds + at("16 3 0 47.004 8 30") + returnLeg)
        << 3 << QStringList{ ownSpeed, ownClimb, "Vehicle item 5, a takeoff to 20.0 m above home, is not kept." };
    // Its own takeoff point 28 m from home: taken off at home (ArduPilot
    // takes off where it is), and the return flies home, not there.
    QTest::newRow("a takeoff with its own position") << copter
        << QStringList{ home, "22 3 0 0 0 0 47.00025 8 10", wp1, wp2, rtl }
        << (QStringList{ "22 3 30 47 8 10", "178 1 2" } + firstSpeeds + at("16 3 0 47.001 8 30") + speeds
            + at("16 3 0 47.002 8 30") + returnLeg)
        << 3 << QStringList{ ownSpeed, ownClimb };
    // A plane glides from its last waypoint, 250 m out, to its landing: no
    // waypoint over the touchdown point; the landing moves to the last
    // waypoint. (The upload's takeoff carries the flight altitude where a
    // plane reads its least pitch.)
    QTest::newRow("a plane's landing approach") << plane
        << QStringList{ home, takeoff, "16 3 0 0 0 0 47.001 8 60", "16 3 0 0 0 0 47.00125 8 40", "21 3 0 0 0 0 47.0035 8 0" }
        << (QStringList{ "22 3 60 47 8 10", "178 1 2" } + firstSpeeds + at("16 3 0 47.001 8 60") + speeds
            + QStringList{ "16 3 0 47.00125 8 40", "21 3 0 47.00125 8 0" })
        << 3
        << QStringList{ ownSpeed, ownClimb, "The takeoff climbs at a pitch of at least 60° instead of 0°.",
                        "The landing moves 250 m, to waypoint 2." };
    QTest::newRow("a jump to a region of interest") << copter
        << QStringList{ home, takeoff, wp1, "201 3 0 0 0 0 47.0045 8 0", wp2, "177 2 3 2 0 0 0 0 0", rtl }
        << (QStringList{ "22 3 30 47 8 10", "178 1 2" } + firstSpeeds + at("16 3 0 47.001 8 30") + speeds
            + at("16 3 0 47.002 8 30") + returnLeg)
        << 3
        << QStringList{ ownSpeed, ownClimb, "A region of interest at 47.0045000, 8.0000000, 0.0 m above home at waypoint 1 is not kept.",
                        "The jump to waypoint 2 (2 times) at waypoint 2 is not kept." };
    // A wait before a speed item holds the speed back as it did; a wait
    // before a waypoint now holds back the upload's speed items.
    QTest::newRow("a wait before a speed item") << copter
        << QStringList{ home, takeoff, wp1, "112 2 10 0 0 0 0 0 0", "178 2 1 8 -1 0 0 0 0", wp2 }
        << (QStringList{ "22 3 30 47 8 10", "178 1 2" } + firstSpeeds + QStringList{ "16 3 0 47.001 8 30", "112 2 10 0 0 0" }
            + QStringList{ "178 1 8", "178 2 3", "178 3 2" } + at("16 3 0 47.002 8 30"))
        << 3
        << QStringList{ "The vehicle flew its own speed up to waypoint 1 (the mission sets none): the upload flies 2.0 m/s.", ownClimb };
    QTest::newRow("a wait before a waypoint") << copter
        << QStringList{ home, takeoff, wp1, "112 2 10 0 0 0 0 0 0", wp2 }
        << (QStringList{ "22 3 30 47 8 10", "178 1 2" } + firstSpeeds + QStringList{ "16 3 0 47.001 8 30", "112 2 10 0 0 0" }
            + speeds + at("16 3 0 47.002 8 30"))
        << 3
        << QStringList{ ownSpeed, ownClimb,
                        "At waypoint 1, a wait of 10 s now holds back the flight speed 10.0 m/s of the leg to waypoint 2: that leg "
                        "starts at the speeds before until it is met." };
    QTest::newRow("above sea level to the centimetre") << copter
        << QStringList{ home, "22 0 0 0 0 0 0 0 594.09", "16 0 0 0 0 0 47.001 8 624.09", "16 0 0 0 0 0 47.002 8 624.09", rtl }
        << (QStringList{ "22 3 624.09 47 8 10.09", "178 1 2" } + firstSpeeds + at("16 0 0 47.001 8 624.09") + speeds
            + QStringList{ "16 0 0 47.002 8 624.09", "16 0 0 47 8 624.09", "20 2 0 0 0 0" })
        << 0 << QStringList{ ownSpeed, ownClimb };
    QTest::newRow("servo and gimbal") << copter
        << QStringList{ home, takeoff, wp1, "183 2 9 1900 0 0 0 0 0", "205 2 -90 0 0 0 0 0 0", wp2 }
        << (QStringList{ "22 3 30 47 8 10", "178 1 2" } + firstSpeeds + QStringList{ "16 3 0 47.001 8 30", "183 2 9 0 0 0" }
            + speeds + at("16 3 0 47.002 8 30"))
        << 3 << QStringList{ ownSpeed, ownClimb, "The gimbal at pitch -90°, roll 0°, yaw 0° at waypoint 1 is not kept." };
    QTest::newRow("loiters of turns and without end, splines") << copter
        << QStringList{ home, takeoff, wp1, "18 3 2 0 25 0 47.0015 8 30", "82 3 0 0 0 0 47.002 8 30", wp3,
                        "17 3 0 0 0 0 47.0035 8 30" }
        << (QStringList{ "22 3 30 47 8 10", "178 1 2" } + firstSpeeds + at("16 3 0 47.001 8 30") + speeds
            + at("16 3 0 47.003 8 30"))
        << 3
        << QStringList{ ownSpeed, ownClimb,
                        "Vehicle item 3, a loiter of 2 turns at 47.0015000, 8.0000000, 30.0 m above home, is not kept.",
                        "Vehicle item 4, a spline waypoint at 47.0020000, 8.0000000, 30.0 m above home, is not kept.",
                        "Vehicle item 6, a loiter without end at 47.0035000, 8.0000000, 30.0 m above home, is not kept." };
}

// Another tool's list read back goes up as the page shows it, and the note
// names every difference between what the vehicle does with the list it
// holds and with the upload (worked out here from the upload itself, as the
// vehicle keeps it); uploaded and read back as ArduPilot keeps it (home in
// item 0), it comes back as the same items with nothing more to say. In all
// four quadrants.
void MorvikPlanTransferTest::anotherToolsRoute()
{
    QFETCH(int, vehicleType);
    QFETCH(QStringList, list);
    QFETCH(QStringList, flown);
    QFETCH(int, returnAltFrame);
    QFETCH(QStringList, note);

    MorvikTransferFixture f;
    QVERIFY(f.connect(3, kCapAll, 1, uint8_t(vehicleType)));
    Vehicle* vehicle = f.vehicle.vehicle;
    QCOMPARE(vehicle->fixedWing(), vehicleType == 1);
    for (const Quadrant& quadrant : kQuadrants) {
        const QString where = QString::fromLatin1(quadrant.name);
        const QStringList held = mirroredList(list, quadrant);
        const QStringList expectedNote = mirroredSentences(note, quadrant);
        // (Each read-back starts from an empty list: taking an earlier
        // download away waits in the event loop.)
        _said.clear();
        _clearMissions();
        controller()->createMissionFromVehicle(vehicleItems(held, this));
        auto* mission = qobject_cast<MorvikWaypointMission*>(controller()->currentMission());
        QVERIFY2(mission, qPrintable(where));
        QVERIFY2(mission->readBackNote().split('\n', Qt::SkipEmptyParts) == expectedNote,
                 qPrintable(QStringLiteral("%1:\n%2\n-- expected --\n%3").arg(where, mission->readBackNote(), expectedNote.join('\n'))));
        QCOMPARE(mission->returnAltFrame(), returnAltFrame);
        if (!expectedNote.isEmpty()) {
            QCOMPARE(texts(MorvikMessages::Indicator), QStringList{ expectedNote.join(' ') });
        }

        QList<QStringList> uploads;
        for (int trip = 0; trip < 2; trip++) {
            QVERIFY(QMetaObject::invokeMethod(mission, "elevationQuery"));
            QList<MissionItem*> built;
            mission->buildMissionItems(built);
            QVERIFY(built.count() > 3);
            QStringList sent, full;
            for (int i = 3; i < built.count(); i++) {
                sent << flownText(built[i]);
            }
            for (const MissionItem* item : qAsConst(built)) {
                full << fullText(item);
            }
            uploads << full;
            // Held by ArduPilot: its home in item 0.
            QList<MissionItem*> kept = vehicleItems(QStringList{ held.first() }, this);
            for (int i = 1; i < built.count(); i++) {
                kept << new MissionItem(*built[i], this);
            }
            qDeleteAll(built);
            if (trip == 0) {
                QVERIFY2(sent == mirroredFlown(flown, quadrant), qPrintable(where + "\n" + sent.join('\n')));
                // Every difference between the list and the upload is in the note.
                MorvikFlightContext context;
                context.homeFirst = true;
                context.fixedWing = vehicle->fixedWing();
                context.home = vehicle->homePosition();
                const QStringList differences = MorvikFlightComparison::differences(
                    MorvikFlightDescription::describe(vehicleItems(held, this), context),
                    MorvikFlightDescription::describe(kept, context));
                for (const QString& difference : differences) {
                    QVERIFY2(mission->readBackNote().split('\n').contains(difference), qPrintable(where + ": " + difference));
                }
                // Its file (an edit given up is put back from it) keeps the
                // frames (a heading of 0 is "not set" there, as always).
                QJsonObject document;
                mission->toJson(document);
                MorvikWaypointMission copy(QStringLiteral("Copy"));
                copy.readRecord(document.value("WaypointType").toObject());
                QVERIFY(QMetaObject::invokeMethod(&copy, "elevationQuery"));
                QList<MissionItem*> copied;
                copy.buildMissionItems(copied);
                QStringList copiedText, sentText;
                for (const MissionItem* item : qAsConst(copied)) {
                    copiedText << keptInFile(item);
                }
                for (const MissionItem* item : qAsConst(kept)) {
                    sentText << keptInFile(item);
                }
                qDeleteAll(copied);
                copiedText.removeFirst();
                sentText.removeFirst();
                QCOMPARE(copiedText, sentText);
            }
            _clearMissions();
            controller()->createMissionFromVehicle(kept);
            mission = qobject_cast<MorvikWaypointMission*>(controller()->currentMission());
            QVERIFY(mission);
            QVERIFY2(mission->readBackNote().isEmpty(), qPrintable(where + ": " + mission->readBackNote()));
            QCOMPARE(mission->returnAltFrame(), returnAltFrame);
        }
        QVERIFY2(uploads[1] == uploads[0], qPrintable(where + "\n" + uploads[0].join('\n') + "\n--\n" + uploads[1].join('\n')));
    }
}

// A waypoint added to a route read back above sea level is flown above sea
// level too, at the route's flight altitude (its first waypoint's), not that
// altitude above home.
void MorvikPlanTransferTest::addedWaypointKeepsTheRouteFrame()
{
    MorvikTransferFixture f;
    QVERIFY(f.connect(3));
    controller()->createMissionFromVehicle(
        vehicleItems({ "16 0 0 0 0 0 47 8 584", "22 3 0 0 0 0 0 0 10", "16 0 0 0 0 0 47.001 8 614" }, this));
    auto* mission = qobject_cast<MorvikWaypointMission*>(controller()->currentMission());
    QVERIFY(mission);
    mission->appendWaypoint(QGeoCoordinate(47.002, 8));
    QCOMPARE(mission->wayPoints()->count(), 2);
    QList<MissionItem*> built;
    mission->buildMissionItems(built);
    QStringList waypoints;
    for (const MissionItem* item : qAsConst(built)) {
        if (item->command() == 16) {
            waypoints << flownText(item);
        }
    }
    qDeleteAll(built);
    QCOMPARE(waypoints, (QStringList{ "16 0 0 47.001 8 614", "16 0 0 47.002 8 614" }));
}

// ArduPilot keeps altitudes in centimetres and sends them back a hair below
// (624.09 m as 624.0899658); the route read back goes up as the
// centimetres the vehicle holds, so that trip after trip the vehicle holds
// the same altitudes.
void MorvikPlanTransferTest::centimetresOverTrips()
{
    MorvikTransferFixture f;
    QVERIFY(f.connect(3));
    f.server->setCentimetreAltitudes(true);
    const auto kept = [](int centimetres) { return float(centimetres) * 0.01f; };
    f.server->setItems(0, { MorvikTransferFixture::wire(0, 16, 0, 0, 0, 0, 0, 470000000, 80000000, kept(58400)),
                            MorvikTransferFixture::wire(1, 22, 0, 0, 0, 0, 0, 0, 0, kept(59409)),
                            MorvikTransferFixture::wire(2, 16, 0, 0, 0, 0, 0, 470010000, 80000000, kept(62409)),
                            MorvikTransferFixture::wire(3, 16, 3, 0, 0, 0, 0, 470020000, 80000000, kept(4008)),
                            MorvikTransferFixture::wire(4, 20, 2, 0, 0, 0, 0, 0, 0, 0) });
    QList<QList<float>> altitudes;
    for (int trip = 0; trip < 3; trip++) {
        controller()->loadMissionFromVehicle();
        f.runToEnd(controller()->planManager());
        auto* mission = qobject_cast<MorvikWaypointMission*>(controller()->currentMission());
        QVERIFY(mission);
        QVERIFY(QMetaObject::invokeMethod(mission, "elevationQuery"));
        controller()->sendToVehicle();
        f.runToEnd(controller()->planManager());
        QCOMPARE(texts(MorvikMessages::Speech).last(), QStringLiteral("mission upload success"));
        QList<float> held;
        for (const SimulatedMissionServer::Item& item : f.server->items(0)) {
            if (item.command == 16 || item.command == 22) {
                held << item.z;
            }
        }
        altitudes << held;
    }
    // The takeoff 10.09 m above home; the waypoints, the return leg's
    // altitude over home.
    QCOMPARE(altitudes[0], (QList<float>{ kept(1009), kept(62409), kept(4008), kept(4008) }));
    QCOMPARE(altitudes[1], altitudes[0]);
    QCOMPARE(altitudes[2], altitudes[0]);
}

namespace {

// Where a jump of a list leads: the place of the first NAV_WAYPOINT at or
// after its target (commands, params 1 and positions in list order); "none".
QString jumpLeadsTo(const QList<int>& commands, const QList<double>& param1, const QList<QGeoCoordinate>& places, int jump, int offset)
{
    for (int i = int(param1.value(jump)) + offset; i >= 0 && i < commands.count(); i++) {
        if (commands[i] == 16) {
            return QStringLiteral("%1 %2").arg(places[i].latitude(), 0, 'f', 7).arg(places[i].longitude(), 0, 'f', 7);
        }
    }
    return QStringLiteral("none");
}

QString jumpLeadsTo(const QList<SimulatedMissionServer::Item>& items, int offset = 0)
{
    QList<int> commands;
    QList<double> param1;
    QList<QGeoCoordinate> places;
    int jump = -1;
    for (const SimulatedMissionServer::Item& item : items) {
        jump = item.command == 177 ? commands.count() : jump;
        commands << item.command;
        param1 << item.param1;
        places << QGeoCoordinate(item.x / 1e7, item.y / 1e7);
    }
    return jumpLeadsTo(commands, param1, places, jump, offset);
}

QString jumpLeadsTo(const QList<MissionItem*>& items, int offset = 0)
{
    QList<int> commands;
    QList<double> param1;
    QList<QGeoCoordinate> places;
    int jump = -1;
    for (const MissionItem* item : items) {
        jump = item->command() == 177 ? commands.count() : jump;
        commands << item->command();
        param1 << item->param1();
        places << QGeoCoordinate(item->param5(), item->param6());
    }
    return jumpLeadsTo(commands, param1, places, jump, offset);
}

} // namespace

// The vendor's flight controller numbers its list as PX4 does: no home in
// item 0. Another tool's mission written through the vehicle's own plan
// manager (whose lists keep home in item 0) reaches the vehicle with its
// jump one lower; the vendor page reads it as the vehicle holds it, and its
// upload is read back by the plan manager with the jump one higher again.
// Every way the jump leads to the same waypoint.
void MorvikPlanTransferTest::px4Numbering_data()
{
    QTest::addColumn<QStringList>("plan");       // in the plan's numbering, home in item 0
    QTest::addColumn<QString>("leadsTo");        // the waypoint the jump leads to

    const QString home = "16 0 0 0 0 0 47 8 584";
    const QString takeoff = "22 3 0 0 0 0 0 0 10";
    const QString wp1 = "16 3 0 0 0 0 47.001 8 30";
    const QString wp2 = "16 3 0 0 0 0 47.002 8 30";
    const QString wp3 = "16 3 0 0 0 0 47.003 8 30";
    const QString rtl = "20 2 0 0 0 0 0 0 0";
    QTest::newRow("to the first waypoint") << QStringList{ home, takeoff, wp1, wp2, wp3, "177 2 2 2 0 0 0 0 0", rtl }
                                           << "47.0010000 8.0000000";
    QTest::newRow("to the second waypoint") << QStringList{ home, takeoff, wp1, wp2, wp3, "177 2 3 1 0 0 0 0 0" }
                                            << "47.0020000 8.0000000";
    QTest::newRow("to a speed item before the second waypoint")
        << QStringList{ home, takeoff, wp1, "178 2 1 5 -1 0 0 0 0", wp2, wp3, "177 2 3 2 0 0 0 0 0", rtl } << "47.0020000 8.0000000";
}

void MorvikPlanTransferTest::px4Numbering()
{
    QFETCH(QStringList, plan);
    QFETCH(QString, leadsTo);

    MorvikTransferFixture f;
    QVERIFY(f.connect(12));
    Vehicle* vehicle = f.vehicle.vehicle;
    QVERIFY(!vehicle->firmwarePlugin()->homeIsFirstMissionItem());
    MissionManager* own = vehicle->missionManager();

    // Another tool's mission, through the vehicle's own plan manager.
    QVERIFY(!own->inProgress());
    own->writeMissionItems(vehicleItems(plan, this));
    QTRY_VERIFY_WITH_TIMEOUT(!own->inProgress(), kVntWaitMs);
    QCOMPARE(f.server->items(0).count(), plan.count() - 1);
    QCOMPARE(jumpLeadsTo(f.server->items(0)), leadsTo);

    // Read by the vendor page: the route's jump goes up to the same waypoint.
    controller()->loadMissionFromVehicle();
    f.runToEnd(controller()->planManager());
    auto* mission = qobject_cast<MorvikWaypointMission*>(controller()->currentMission());
    QVERIFY(mission);
    QVERIFY2(!mission->readBackNote().contains(QLatin1String("jump")), qPrintable(mission->readBackNote()));
    QVERIFY(QMetaObject::invokeMethod(mission, "elevationQuery"));
    QList<MissionItem*> built;
    mission->buildMissionItems(built);
    QCOMPARE(jumpLeadsTo(built), leadsTo);
    qDeleteAll(built);

    // Uploaded, held as sent, and read back by the vehicle's own plan
    // manager in the plan's numbering.
    controller()->sendToVehicle();
    f.runToEnd(controller()->planManager());
    QCOMPARE(texts(MorvikMessages::Speech).last(), QStringLiteral("mission upload success"));
    QCOMPARE(jumpLeadsTo(f.server->items(0)), leadsTo);
    QTRY_VERIFY_WITH_TIMEOUT(!own->inProgress() && !own->missionItems().isEmpty(), kVntWaitMs);
    QCOMPARE(own->missionItems().count(), f.server->items(0).count());
    QCOMPARE(jumpLeadsTo(own->missionItems(), -1), leadsTo);
    // To the very item the vehicle jumps to, not the one before it.
    const QList<SimulatedMissionServer::Item> stored = f.server->items(0);
    for (int i = 0; i < stored.count(); i++) {
        if (stored[i].command == 177) {
            const int target = int(stored[i].param1);
            QCOMPARE(int(own->missionItems()[i]->param1()), target + 1);
        }
    }
}

void MorvikPlanTransferTest::fenceConversion_data()
{
    QTest::addColumn<QStringList>("list");   // "cmd p1 lat lon"
    QTest::addColumn<QStringList>("fences"); // "circle in 150" / "polygon out 4"

    QTest::newRow("circle and polygon")
        << QStringList{ "5003 150 47.1 8.2", "5002 3 47.1 8.2", "5002 3 47.101 8.2", "5002 3 47.101 8.201", "5004 20 47.2 8.3" }
        << QStringList{ "circle in 150", "polygon out 3", "circle out 20" };
    QTest::newRow("polygon of one vertex never completes")
        << QStringList{ "5003 150 47.1 8.2", "5001 1 47.1 8.2", "5001 4 47.1 8.2" } << QStringList{};
    QTest::newRow("command changes inside a polygon")
        << QStringList{ "5001 3 47.1 8.2", "5002 3 47.1 8.2", "5002 3 47.1 8.2" } << QStringList{};
    QTest::newRow("last polygon cut short")
        << QStringList{ "5004 80 47.1 8.2", "5001 4 47.1 8.2", "5001 4 47.2 8.2" } << QStringList{ "circle out 80" };
    QTest::newRow("other commands only") << QStringList{ "16 0 47.1 8.2" } << QStringList{};
}

void MorvikPlanTransferTest::fenceConversion()
{
    QFETCH(QStringList, list);
    QFETCH(QStringList, fences);

    QList<MissionItem*> items;
    for (int i = 0; i < list.count(); i++) {
        const QStringList v = list[i].split(' ');
        items << new MissionItem(i, v[0].toInt(), 0, v[1].toDouble(), 0, 0, 0, v[2].toDouble(), v[3].toDouble(), 0, false,
                                 false, this);
    }
    controller()->createFenceFromVehicle(items);
    if (fences.isEmpty()) {
        QCOMPARE(controller()->missions()->count(), 0);
        return;
    }
    QCOMPARE(controller()->missions()->count(), 1);
    auto* mission = qobject_cast<MorvikGeoFenceMission*>(controller()->currentMission());
    QVERIFY(mission);
    QCOMPARE(mission->name(), QStringLiteral("Vehicle fence"));
    QStringList actual;
    for (GeoFenceMission* fence : mission->fenceList()) {
        if (fence->geoFenceType() == GeoFenceMission::GeoFenceCircleType) {
            actual << QStringLiteral("circle %1 %2").arg(fence->inclusion() ? "in" : "out").arg(fence->circleRadius());
        } else {
            actual << QStringLiteral("polygon %1 %2").arg(fence->inclusion() ? "in" : "out").arg(fence->polygonFence()->count());
            QCOMPARE(fence->polygonFence()->parent(), fence);
        }
    }
    QCOMPARE(actual, fences);
    QVERIFY(QFileInfo::exists(mission->missionFilePath()));
}

void MorvikPlanTransferTest::fenceRoundTrip()
{
    MorvikTransferFixture f;
    QVERIFY(f.connect());
    auto* mission = new MorvikGeoFenceMission(QStringLiteral("Fence"), controller());
    mission->createDefaultCircleFence(QGeoCoordinate(47.1, 8.2), 150);
    mission->createDefaultPolygonFence(QGeoCoordinate(47.1, 8.2), 300);
    controller()->missions()->insert(0, mission);
    controller()->setCurrentMissionIndex(0);
    const int totalBefore = controller()->totalMissionItemCount();

    controller()->sendToVehicle();
    f.runToEnd(controller()->fenceManager());
    QCOMPARE(texts(MorvikMessages::Speech), QStringList{ "fence upload success" });
    QCOMPARE(f.server->items(1).count(), 5);
    QCOMPARE(controller()->totalMissionItemCount(), totalBefore);

    controller()->loadFenceFromVehicle();
    f.runToEnd(controller()->fenceManager());
    auto* back = qobject_cast<MorvikGeoFenceMission*>(controller()->currentMission());
    QVERIFY(back);
    QCOMPARE(back->fences()->count(), 2);
    QCOMPARE(back->fenceList()[0]->circleRadius(), 150.0);
    QCOMPARE(back->fenceList()[1]->polygonFence()->count(), 4);
}

VNT_TEST_APP_MAIN(MorvikPlanTransferTest)

#include "MorvikPlanTransferTest.moc"
