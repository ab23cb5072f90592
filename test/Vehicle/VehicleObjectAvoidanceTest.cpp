/*
 * Feeds obstacle reports to VehicleObjectAvoidance and compares the texts, ring flags and warning
 * levels it derives from them. The table-driven slots take their rows from the _data slot of the
 * same name and build a new object for a row, while the cases about carried-over state call update
 * twice on one object. Reports are built by reportWith, and some also pass through the MAVLink
 * codec, so that packing and unpacking are covered too. The final case replaces the direct call
 * with a simulated vehicle on a UDP link, which checks that Vehicle hands incoming messages to its
 * avoidance object and its engine manager.
 */
#include "VehicleTestFixture.h"

#include "Fact.h"
#include "FlyViewSettings.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "VehicleEngine.h"
#include "VehicleEngineManager.h"
#include "VehicleObjectAvoidance.h"
#include "VntTestApp.h"

#include "mavlink_msg_morvik_device_data.h"
#include "mavlink_msg_command_long.h"
#include "mavlink_msg_obstacle_distance.h"

#include <QSignalSpy>
#include <QtTest>

#include <limits>

using SectorCells = QMap<int, int>;

namespace {

// The largest uint16_t value stands for "no reading". The expected texts show it unscaled, as
// 65535m, where a real reading in centimetres would be divided by 100.
constexpr uint16_t none = 65535;

// A report with every cell empty but the sector cells given (cell k = sector k).
mavlink_obstacle_distance_t reportWith(const QMap<int, int>& sectors)
{
    // Fields not set below stay zero. That includes increment_f, and a zero there makes the object
    // use the integer increment of 5.
    mavlink_obstacle_distance_t report{};
    // A cell left at zero would mean an obstacle at 0 m, so the whole array has to be filled
    // before the chosen sectors are written.
    for (uint16_t& cell : report.distances) {
        cell = none;
    }
    for (auto it = sectors.constBegin(); it != sectors.constEnd(); ++it) {
        // Keys must lie in 0 to 71, the bounds of the array, as nothing checks them here. A value
        // of 65535 passes the cast unchanged and so equals an empty cell.
        report.distances[it.key()] = static_cast<uint16_t>(it.value());
    }
    report.increment = 5;
    return report;
}

// Round trip through the codec: what the vehicle's dispatch hands over.
mavlink_obstacle_distance_t throughCodec(const mavlink_obstacle_distance_t& report)
{
    mavlink_message_t message;
    mavlink_msg_obstacle_distance_encode(1, 1, &message, &report);
    mavlink_obstacle_distance_t decoded;
    mavlink_msg_obstacle_distance_decode(&message, &decoded);
    return decoded;
}

} // namespace

// Obstacle reports turned into direction texts and sector rings, with the
// default warning distances 8, 20 and 50 m unless a case says otherwise.
class VehicleObjectAvoidanceTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order declared. A slot whose name ends in _data is not a
    // test itself: it fills the table over which its namesake runs, once per row.
    void beforeAnyReport();
    void rings_data();
    void rings();
    void directionTexts_data();
    void directionTexts();
    void emptyReportKeepsSideTexts();
    void incrementAndRange_data();
    void incrementAndRange();
    void hiddenRingsKeepTheirLevels();
    void warningDistancesComeFromTheFlyView();
    void noCollisionPreventionWithoutItsParameter();
    void vehicleRoutesObstaclesAndEngineData();
};

void VehicleObjectAvoidanceTest::beforeAnyReport()
{
    VehicleObjectAvoidance avoidance(nullptr);
    QVERIFY(!avoidance.available());
    // 48 flags are 16 sectors times 3 rings, and the 4 text flags stand for front, right, rear and
    // left.
    QCOMPARE(avoidance.objDistanceVisible(), QVector<bool>(48, false).toList());
    QCOMPARE(avoidance.objDistanceColor(), QVector<int>(48, 0).toList());
    QCOMPARE(avoidance.objDistanceTextVisible(), QVector<bool>(4, false).toList());
    for (const QString& text : {avoidance.distanceTop(), avoidance.distanceRight(), avoidance.distanceBottom(),
                                avoidance.distanceLeft(), avoidance.distanceBottomHeight()}) {
        QCOMPARE(text, QStringLiteral("65535m"));
    }
    QCOMPARE(avoidance.gridSize(), 0);
    // With no report there are no grid points, so index 3 is out of range, as is -1 for distance.
    // Both must answer with a zero value.
    QCOMPARE(avoidance.grid(3), QPointF(0, 0));
    QCOMPARE(avoidance.distance(-1), 0.0);
}

void VehicleObjectAvoidanceTest::rings_data()
{
    QTest::addColumn<int>("cell");
    QTest::addColumn<QList<bool>>("visible");    // inner, middle, outer
    QTest::addColumn<QList<int>>("levels");

    // The limits are 800, 2000 and 5000 cm. A reading of 1000 lies past the inner limit, so the
    // inner ring is hidden, the middle ring shows at level 2 and so does the outer one. The outer
    // ring also shows at 6000, beyond its own limit, at level 0; it takes an empty cell to hide
    // it.
    QTest::newRow("300 inner level 2") << 300  << QList<bool>{true, true, true}    << QList<int>{2, 2, 2};
    QTest::newRow("500 inner level 1") << 500  << QList<bool>{true, true, true}    << QList<int>{1, 2, 2};
    QTest::newRow("700 inner level 0") << 700  << QList<bool>{true, true, true}    << QList<int>{0, 2, 2};
    QTest::newRow("800 edge")          << 800  << QList<bool>{true, true, true}    << QList<int>{0, 2, 2};
    QTest::newRow("0 nearest")         << 0    << QList<bool>{true, true, true}    << QList<int>{2, 2, 2};
    QTest::newRow("1500 middle 0")     << 1500 << QList<bool>{false, true, true}   << QList<int>{0, 0, 2};
    QTest::newRow("1000 middle 2")     << 1000 << QList<bool>{false, true, true}   << QList<int>{0, 2, 2};
    QTest::newRow("3000 outer 1")      << 3000 << QList<bool>{false, false, true}  << QList<int>{0, 0, 1};
    QTest::newRow("6000 outer 0")      << 6000 << QList<bool>{false, false, true}  << QList<int>{0, 0, 0};
    QTest::newRow("no reading")        << 65535 << QList<bool>{false, false, false} << QList<int>{0, 0, 0};
}

void VehicleObjectAvoidanceTest::rings()
{
    QFETCH(int, cell);
    QFETCH(QList<bool>, visible);
    QFETCH(QList<int>, levels);

    // First, inner and last sector: for 15 the slice starts at 3 * 15 = 45 and ends with the list.
    // A new object is needed for each sector, because levels of hidden rings survive from one
    // report to the next.
    for (int sector : {0, 7, 15}) {
        VehicleObjectAvoidance avoidance(nullptr);
        avoidance.update(throughCodec(reportWith({{sector, cell}})), 800, 2000, 5000);
        QCOMPARE(avoidance.objDistanceVisible().mid(3 * sector, 3), visible);
        QCOMPARE(avoidance.objDistanceColor().mid(3 * sector, 3), levels);
        // Every other sector is empty.
        QCOMPARE(avoidance.objDistanceVisible().count(true), visible.count(true));
    }
}

void VehicleObjectAvoidanceTest::directionTexts_data()
{
    QTest::addColumn<SectorCells>("sectors");
    QTest::addColumn<QStringList>("texts");           // front, right, rear, left
    QTest::addColumn<QList<bool>>("textVisible");
    QTest::addColumn<QList<int>>("textLevels");

    const QString n = QStringLiteral("65535m");
    QTest::newRow("nothing") << SectorCells{}
        << QStringList{n, n, n, n} << QList<bool>{false, false, false, false} << QList<int>{0, 0, 0, 0};
    QTest::newRow("front then empty keeps the obstacle") << SectorCells{{0, 500}}
        << QStringList{"5.0m", n, n, n} << QList<bool>{true, false, false, false} << QList<int>{0, 0, 0, 0};
    // The front wraps around the start of the circle: sector 15 belongs to it as well as 0 and 1.
    QTest::newRow("empty then front") << SectorCells{{15, 250}}
        << QStringList{"2.5m", n, n, n} << QList<bool>{true, false, false, false} << QList<int>{1, 0, 0, 0};
    // The nearer cell wins: 987 cm is 9.87 m and reads 9.9m. From 10 m up the decimal goes, so
    // 1180 cm in the next row reads 12m.
    QTest::newRow("right nearest, rounding") << SectorCells{{3, 1180}, {4, 987}}
        << QStringList{n, "9.9m", n, n} << QList<bool>{false, true, false, false} << QList<int>{0, 0, 0, 0};
    QTest::newRow("right 12m") << SectorCells{{3, 1180}}
        << QStringList{n, "12m", n, n} << QList<bool>{false, true, false, false} << QList<int>{0, 0, 0, 0};
    QTest::newRow("rear 15m, left 3m") << SectorCells{{8, 1500}, {10, 2000}, {12, 300}}
        << QStringList{n, n, "15m", "3.0m"} << QList<bool>{false, false, true, true} << QList<int>{0, 0, 0, 1};
    // A text has just the levels 0 and 1 here, unlike a ring: 300 cm gives 1, while 500 cm in the
    // earlier row gives 0.
    QTest::newRow("front 300 warns") << SectorCells{{1, 300}, {2, 900}}
        << QStringList{"3.0m", n, n, n} << QList<bool>{true, false, false, false} << QList<int>{1, 0, 0, 0};
    QTest::newRow("zero does not warn") << SectorCells{{0, 0}}
        << QStringList{"0.0m", n, n, n} << QList<bool>{true, false, false, false} << QList<int>{0, 0, 0, 0};
}

void VehicleObjectAvoidanceTest::directionTexts()
{
    // The alias is needed because the comma in QMap<int, int> would split the macro's arguments.
    QFETCH(SectorCells, sectors);
    QFETCH(QStringList, texts);
    QFETCH(QList<bool>, textVisible);
    QFETCH(QList<int>, textLevels);

    VehicleObjectAvoidance avoidance(nullptr);
    QSignalSpy changed(&avoidance, &VehicleObjectAvoidance::objectAvoidanceChanged);
    avoidance.update(throughCodec(reportWith(sectors)), 800, 2000, 5000);
    // One report must raise one signal, however many texts and rings it changes.
    QCOMPARE(changed.count(), 1);
    QVERIFY(avoidance.available());
    // The outer parentheses keep the commas of the braced list from being read as macro arguments.
    QCOMPARE((QStringList{avoidance.distanceTop(), avoidance.distanceRight(), avoidance.distanceBottom(), avoidance.distanceLeft()}), texts);
    QCOMPARE(avoidance.objDistanceTextVisible(), textVisible);
    QCOMPARE(avoidance.objDistanceTextColor(), textLevels);
}

void VehicleObjectAvoidanceTest::emptyReportKeepsSideTexts()
{
    VehicleObjectAvoidance avoidance(nullptr);
    avoidance.update(reportWith({{0, 400}, {4, 700}, {7, 1200}, {12, 2500}}), 800, 2000, 5000);
    // The empty report sets the front text back to 65535m but leaves the other three at their last
    // distance. What hides them is the visibility flags, which all drop to false, so a text must
    // not be read without its flag.
    avoidance.update(reportWith({}), 800, 2000, 5000);
    QCOMPARE(avoidance.distanceTop(), QStringLiteral("65535m"));
    QCOMPARE(avoidance.distanceRight(), QStringLiteral("7.0m"));
    QCOMPARE(avoidance.distanceBottom(), QStringLiteral("12m"));
    QCOMPARE(avoidance.distanceLeft(), QStringLiteral("25m"));
    QCOMPARE(avoidance.objDistanceTextVisible(), QVector<bool>(4, false).toList());
    QCOMPARE(avoidance.objDistanceVisible().count(true), 0);
}

void VehicleObjectAvoidanceTest::incrementAndRange_data()
{
    QTest::addColumn<float>("incrementF");
    QTest::addColumn<double>("increment");

    // The float increment wins if it is finite and above zero; otherwise the integer increment
    // from reportWith, 5, applies.
    QTest::newRow("float used")  << 2.5f << 2.5;
    QTest::newRow("nan")         << std::numeric_limits<float>::quiet_NaN() << 5.0;
    QTest::newRow("infinite")    << std::numeric_limits<float>::infinity() << 5.0;
    QTest::newRow("zero")        << 0.0f << 5.0;
    QTest::newRow("negative")    << -1.0f << 5.0;
}

void VehicleObjectAvoidanceTest::incrementAndRange()
{
    QFETCH(float, incrementF);
    QFETCH(double, increment);

    mavlink_obstacle_distance_t report = reportWith({});
    report.increment_f = incrementF;
    report.min_distance = 20;
    report.max_distance = 4000;
    report.angle_offset = -7.5f;
    // Cell 32 feeds the height text, in tenths of a metre rather than centimetres: 123 becomes
    // 12.3 and reads 12m.
    report.distances[32] = 123;
    // A value in the last of the 72 cells shows that the array is copied to its end.
    report.distances[71] = 9;
    VehicleObjectAvoidance avoidance(nullptr);
    avoidance.update(throughCodec(report), 800, 2000, 5000);
    QCOMPARE(avoidance.increment(), increment);
    QCOMPARE(avoidance.minDistance(), 20);
    QCOMPARE(avoidance.maxDistance(), 4000);
    QCOMPARE(avoidance.angleOffset(), -7.5);
    QCOMPARE(avoidance.distances().count(), 72);
    QCOMPARE(avoidance.distances().at(71), 9);
    QCOMPARE(avoidance.distanceBottomHeight(), QStringLiteral("12m"));

    avoidance.update(reportWith({}), 800, 2000, 5000);
    // The height has no special case for an empty cell: 65535 / 10 = 6553.5, which rounds to
    // 6554m.
    QCOMPARE(avoidance.distanceBottomHeight(), QStringLiteral("6554m"));

    QSignalSpy changed(&avoidance, &VehicleObjectAvoidance::objectAvoidanceChanged);
    // Setting the text it already has must stay silent; a different text raises the signal.
    avoidance.setDistanceBottomHeight(QStringLiteral("6554m"));
    QCOMPARE(changed.count(), 0);
    avoidance.setDistanceBottomHeight(QStringLiteral("1.0m"));
    QCOMPARE(changed.count(), 1);
}

void VehicleObjectAvoidanceTest::hiddenRingsKeepTheirLevels()
{
    VehicleObjectAvoidance avoidance(nullptr);
    avoidance.update(reportWith({{5, 300}}), 800, 2000, 5000);
    // The reading of 300 put all three rings at level 2. At 6000 the inner and middle rings are
    // hidden without their levels being touched, and the outer one is rewritten to 0, hence 2, 2,
    // 0.
    avoidance.update(reportWith({{5, 6000}}), 800, 2000, 5000);
    QCOMPARE(avoidance.objDistanceVisible().mid(15, 3), (QList<bool>{false, false, true}));
    QCOMPARE(avoidance.objDistanceColor().mid(15, 3), (QList<int>{2, 2, 0}));
}

void VehicleObjectAvoidanceTest::warningDistancesComeFromTheFlyView()
{
    FlyViewSettings* settings = vntApp()->toolbox()->settingsManager()->flyViewSettings();
    Fact* first = settings->firstWarningAvoidanceDistance();
    const QVariant saved = first->rawValue();

    VehicleObjectAvoidance avoidance(nullptr);
    first->setRawValue(2);      // 200 cm: a front obstacle at 300 cm is outside the inner band
    avoidance.update(reportWith({{0, 300}}));
    // Restored before the comparisons, because a failing QCOMPARE returns from the slot at once
    // and would leave the changed setting to later cases.
    first->setRawValue(saved);
    QCOMPARE(avoidance.objDistanceVisible().mid(0, 3), (QList<bool>{false, true, true}));
    QCOMPARE(avoidance.objDistanceTextColor().at(0), 0);

    // update with the report alone reads the settings again on this call, so the restored 8 m puts
    // 300 cm back inside the inner ring.
    avoidance.update(reportWith({{0, 300}}));
    QCOMPARE(avoidance.objDistanceVisible().mid(0, 3), (QList<bool>{true, true, true}));
    QCOMPARE(avoidance.objDistanceColor().at(0), 2);
}

void VehicleObjectAvoidanceTest::noCollisionPreventionWithoutItsParameter()
{
    VehicleObjectAvoidance avoidance(nullptr);
    QSignalSpy changed(&avoidance, &VehicleObjectAvoidance::objectAvoidanceChanged);
    // Without a vehicle there is no parameter to switch, so start and stop must neither enable
    // anything nor raise a signal.
    avoidance.start(300);
    avoidance.stop();
    QVERIFY(!avoidance.enabled());
    QCOMPARE(changed.count(), 0);
}

void VehicleObjectAvoidanceTest::vehicleRoutesObstaclesAndEngineData()
{
    StationFixture station;
    const SharedLinkInterfacePtr link = station.connectUdpLink();
    QVERIFY(link);
    auto sim = StationFixture::simulatedVehicle(link, 9);
    QVERIFY(sim);
    Vehicle* vehicle = station.hear(sim.get());
    QVERIFY(vehicle);
    QVERIFY(vehicle->objectAvoidance());
    QVERIFY(vehicle->vehicleEngineManager());
    QVERIFY(!vehicle->objectAvoidance()->enabled());

    QSignalSpy vehicleChanged(vehicle, &Vehicle::objectAvoidanceChanged);
    QVERIFY(sim->send(sim->frame(MAVLINK_MSG_ID_OBSTACLE_DISTANCE, payloadOf(reportWith({{1, 987}})))));
    // The report crosses a real link and arrives later, so the check is polled while the event
    // loop runs.
    QTRY_VERIFY(vehicle->objectAvoidance()->available());
    QCOMPARE(vehicle->objectAvoidance()->distanceTop(), QStringLiteral("9.9m"));
    // The vehicle passes on the signal of its avoidance object, once for the one report.
    QCOMPARE(vehicleChanged.count(), 1);

    mavlink_morvik_device_data_t identity{};
    identity.record_kind = 1;
    identity.device_number = 3;
    identity.target_component = 26;
    identity.data[1] = 'E';     // product code at byte 6
    QVERIFY(sim->send(sim->frame(MAVLINK_MSG_ID_MORVIK_DEVICE_DATA, payloadOf(identity))));
    QTRY_COMPARE(vehicle->vehicleEngineManager()->engines()->count(), 1);
    // The engine is looked up by the pair of target component and device number sent above, 26 and
    // 3.
    QCOMPARE(vehicle->vehicleEngineManager()->findEngine(26, 3)->property("name").toString(), QStringLiteral("E"));

    // Start goes to the engine's device type as component, without retries.
    sim->clearReceived();
    vehicle->vehicleEngineManager()->startEngine();
    QTRY_VERIFY(!sim->receivedMessages().isEmpty());
    // The comparisons in the loop run just for a matching command, so without this flag the case
    // would pass if no such command came.
    bool found = false;
    for (const mavlink_message_t& message : sim->receivedMessages()) {
        if (message.msgid == MAVLINK_MSG_ID_COMMAND_LONG) {
            mavlink_command_long_t command;
            mavlink_msg_command_long_decode(&message, &command);
            if (command.command == 223) {
                found = true;
                QCOMPARE(command.target_component, uint8_t(26));
                QCOMPARE(command.param1, 1.0f);
            }
        }
    }
    QVERIFY(found);
}

VNT_TEST_APP_MAIN(VehicleObjectAvoidanceTest)
#include "VehicleObjectAvoidanceTest.moc"
