#include "AppSettings.h"
#include "CameraSection.h"
#include "MissionController.h"
#include "MissionItem.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "SimpleMissionItem.h"
#include "SpeedSection.h"
#include "VntApplication.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

// Plan items keep their values only until the editor asks for their facts,
// fact lists or sections. These tests hold a plan never shown against the
// same plan with every item shown: what is saved, what is uploaded, what the
// plan's statistics and the map read must not tell them apart.
class UnshownPlanItemsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void unshownEqualsShown_data();
    void unshownEqualsShown();
    void showingThenEditingMarksPlanDirty_data();
    void showingThenEditingMarksPlanDirty();
    void sectionMadeLateFollowsFlightStatus();
    void downloadedItemStaysLight();

private:
    QTemporaryDir _dir;
};

namespace {

AppSettings* appSettings()
{
    return vntApp()->toolbox()->settingsManager()->appSettings();
}

QJsonValue param(double value)
{
    return std::isnan(value) ? QJsonValue(QJsonValue::Null) : QJsonValue(value);
}

// A plan file's simple item; items that carry an altitude also carry the
// altitude keys the editor writes.
QJsonObject item(int command, int frame, std::initializer_list<double> params, int doJumpId)
{
    QJsonArray values;
    for (double value : params) {
        values.append(param(value));
    }
    QJsonObject object{ { "type", "SimpleItem" }, { "frame", frame }, { "command", command }, { "autoContinue", true },
                        { "doJumpId", doJumpId }, { "params", values } };
    if (frame == 3) {
        object[QStringLiteral("AltitudeMode")] = 1;
        object[QStringLiteral("Altitude")] = values[6];
        object[QStringLiteral("AMSLAltAboveTerrain")] = QJsonValue(QJsonValue::Null);
    }
    return object;
}

QByteArray plan(const QJsonArray& items)
{
    const QJsonObject mission{
        { "version", 2 }, { "firmwareType", 12 }, { "vehicleType", 2 }, { "cruiseSpeed", 15 }, { "hoverSpeed", 5 },
        { "globalPlanAltitudeMode", 1 }, { "plannedHomePosition", QJsonArray{ 47.39, 8.54, 488 } }, { "items", items },
    };
    const QJsonObject file{
        { "fileType", "Plan" }, { "groundStation", "Vantora" }, { "version", 1 },
        { "geoFence", QJsonObject{ { "version", 2 }, { "polygons", QJsonArray() }, { "circles", QJsonArray() } } },
        { "rallyPoints", QJsonObject{ { "version", 2 }, { "points", QJsonArray() } } },
        { "mission", mission },
    };
    return QJsonDocument(file).toJson();
}

const double NaN = std::numeric_limits<double>::quiet_NaN();

// The plans of the table: each holds the command kind of its row among waypoints.
QJsonArray takeoffPlan()
{
    return { item(22, 3, { 0, 0, 0, NaN, 47.3901, 8.5401, 30 }, 1),
             item(16, 3, { 0, 0, 0, NaN, 47.3920, 8.5430, 45 }, 2) };
}

QJsonArray waypointPlan()
{
    // The second waypoint holds still for 5 s and has a yaw and an acceptance radius.
    return { item(16, 3, { 0, 0, 0, NaN, 47.3910, 8.5410, 40 }, 1),
             item(16, 3, { 5, 2, 0, 90, 47.3930, 8.5450, 60 }, 2),
             item(16, 0, { 0, 0, 0, NaN, 47.3950, 8.5480, 560 }, 3) };
}

QJsonArray loiterPlan()
{
    // Loiter for 20 s, radius 30 m, then on.
    return { item(16, 3, { 0, 0, 0, NaN, 47.3910, 8.5410, 40 }, 1),
             item(19, 3, { 20, 0, 30, 1, 47.3930, 8.5450, 50 }, 2),
             item(16, 3, { 0, 0, 0, NaN, 47.3950, 8.5480, 40 }, 3) };
}

QJsonArray cameraTriggerPlan()
{
    // A speed item before the second waypoint and a trigger distance after
    // it go into its sections; the stop of the photos (a zero trigger
    // distance and a stop capture) after the third goes into its.
    return { item(16, 3, { 0, 0, 0, NaN, 47.3910, 8.5410, 40 }, 1),
             item(178, 2, { 1, 7, -1, 0, 0, 0, 0 }, 2),
             item(16, 3, { 0, 0, 0, NaN, 47.3930, 8.5450, 40 }, 3),
             item(206, 2, { 25, 0, 1, 0, 0, 0, 0 }, 4),
             item(16, 3, { 0, 0, 0, NaN, 47.3950, 8.5480, 40 }, 5),
             item(206, 2, { 0, 0, 0, 0, 0, 0, 0 }, 6),
             item(2001, 2, { 0, NaN, NaN, NaN, NaN, NaN, NaN }, 7) };
}

QJsonArray jumpPlan()
{
    // Back to the second item three times.
    return { item(16, 3, { 0, 0, 0, NaN, 47.3910, 8.5410, 40 }, 1),
             item(16, 3, { 0, 0, 0, NaN, 47.3930, 8.5450, 40 }, 2),
             item(16, 3, { 0, 0, 0, NaN, 47.3950, 8.5480, 40 }, 3),
             item(177, 2, { 2, 3, 0, 0, 0, 0, 0 }, 4) };
}

std::unique_ptr<PlanMasterController> planView()
{
    auto master = std::make_unique<PlanMasterController>();
    master->setFlyView(false);
    master->start();
    return master;
}

// Everything the item editor and the map ask an item for.
void show(SimpleMissionItem* item)
{
    item->textFieldFacts();
    item->comboboxFacts();
    item->nanFacts();
    item->altitude();
    item->amslAltAboveTerrain();
    item->realAltitude();
    item->realYaw();
    item->acceptance();
    item->speedSectionObject();
    item->cameraSectionObject();
}

QList<SimpleMissionItem*> simpleItems(MissionController* mission)
{
    QList<SimpleMissionItem*> items;
    for (int i = 0; i < mission->visualItems()->count(); i++) {
        if (auto* simple = mission->visualItems()->value<SimpleMissionItem*>(i)) {
            items << simple;
        }
    }
    return items;
}

QString number(double value)
{
    return std::isnan(value) ? QStringLiteral("nan") : QString::number(value, 'g', 10);
}

// What the vehicle gets: each item's wire items, in upload order.
QStringList upload(MissionController* mission)
{
    QStringList lines;
    QObject parent;
    for (int i = 1; i < mission->visualItems()->count(); i++) {
        QList<MissionItem*> items;
        mission->visualItems()->value<VisualMissionItem*>(i)->appendMissionItems(items, &parent);
        for (const MissionItem* wire : items) {
            lines << QStringLiteral("%1 %2 %3: %4 %5 %6 %7 %8 %9 %10")
                         .arg(wire->sequenceNumber()).arg(wire->command()).arg(wire->frame())
                         .arg(number(wire->param1()), number(wire->param2()), number(wire->param3()), number(wire->param4()),
                              number(wire->param5()), number(wire->param6()), number(wire->param7()));
        }
    }
    return lines;
}

// What the plan view and the map read of each item, and the plan's statistics.
QStringList readings(MissionController* mission)
{
    QStringList lines;
    for (int i = 1; i < mission->visualItems()->count(); i++) {
        auto* item = mission->visualItems()->value<VisualMissionItem*>(i);
        lines << QStringLiteral("%1 %2 last %3 %4 amsl %5 speed %6 delay %7 yaw %8 dist %9 az %10")
                     .arg(item->sequenceNumber()).arg(item->commandName()).arg(item->lastSequenceNumber())
                     .arg(item->coordinate().toString()).arg(number(item->amslEntryAlt()))
                     .arg(number(item->specifiedFlightSpeed())).arg(number(item->additionalTimeDelay()))
                     .arg(number(item->specifiedVehicleYaw())).arg(number(item->distance())).arg(number(item->azimuth()));
    }
    lines << QStringLiteral("plan distance %1 time %2 altitudes %3..%4 path %5")
                 .arg(number(mission->missionDistance())).arg(number(mission->missionTime()))
                 .arg(number(mission->minAMSLAltitude())).arg(number(mission->maxAMSLAltitude()))
                 .arg(mission->waypointPath().count());
    return lines;
}

} // namespace

void UnshownPlanItemsTest::init()
{
    QVERIFY(_dir.isValid());
    appSettings()->offlineEditingFirmwareClass()->setRawValue(12);
    appSettings()->offlineEditingVehicleClass()->setRawValue(2);
    appSettings()->offlineEditingCruiseSpeed()->setRawValue(15.0);
    appSettings()->offlineEditingHoverSpeed()->setRawValue(5.0);
}

void UnshownPlanItemsTest::unshownEqualsShown_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("visualItems");   // the settings item and the plan's items
    QTest::addColumn<int>("wireItems");

    QTest::newRow("takeoff")        << plan(takeoffPlan())       << 3 << 2;
    QTest::newRow("waypoint")       << plan(waypointPlan())      << 4 << 3;
    QTest::newRow("loiter")         << plan(loiterPlan())        << 4 << 3;
    QTest::newRow("camera trigger") << plan(cameraTriggerPlan()) << 4 << 7;
    QTest::newRow("jump")           << plan(jumpPlan())          << 5 << 4;
}

void UnshownPlanItemsTest::unshownEqualsShown()
{
    QFETCH(QByteArray, file);
    QFETCH(int, visualItems);
    QFETCH(int, wireItems);

    const QString path = _dir.filePath(QStringLiteral("items.plan"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(file);
    out.close();

    QString error;
    auto unshown = planView();
    QVERIFY2(unshown->loadFile(path, error), qPrintable(error));
    auto shown = planView();
    QVERIFY2(shown->loadFile(path, error), qPrintable(error));
    for (SimpleMissionItem* item : simpleItems(shown->missionController())) {
        show(item);
    }

    // Speed and camera items went into their waypoints' sections.
    QCOMPARE(unshown->missionController()->visualItems()->count(), visualItems);
    QCOMPARE(shown->missionController()->visualItems()->count(), visualItems);

    // The plan never shown made none of what the editor binds to.
    const QList<SimpleMissionItem*> lightItems = simpleItems(unshown->missionController());
    QVERIFY(!lightItems.isEmpty());
    for (SimpleMissionItem* item : lightItems) {
        QVERIFY2(!item->editorFactsMade(), qPrintable(item->commandName()));
        QVERIFY2(!item->missionItem().hasFacts(), qPrintable(item->commandName()));
    }

    // The statistics settle after the controllers' recalculation passes.
    MissionController* lightMission = unshown->missionController();
    MissionController* fullMission = shown->missionController();
    QTRY_VERIFY(lightMission->missionDistance() > 0 && fullMission->missionDistance() > 0);
    QTRY_COMPARE(readings(lightMission), readings(fullMission));
    QVERIFY(!unshown->dirty());
    QVERIFY(!shown->dirty());

    const QStringList wire = upload(lightMission);
    QCOMPARE(wire.count(), wireItems);
    QCOMPARE(wire, upload(fullMission));
    QCOMPARE(unshown->saveToJson().object(), shown->saveToJson().object());
    for (SimpleMissionItem* item : simpleItems(lightMission)) {
        QVERIFY2(!item->editorFactsMade(), qPrintable(item->commandName()));
    }
}

void UnshownPlanItemsTest::showingThenEditingMarksPlanDirty_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("expectedWire");   // the edited item's first wire line

    QTest::newRow("altitude fact")    << "altitude"     << "2 16 3: 5 0 0 90 47.393 8.545 75";
    QTest::newRow("hold time field")  << "param1"       << "2 16 3: 12 0 0 90 47.393 8.545 60";
    QTest::newRow("yaw")              << "yaw"          << "2 16 3: 5 0 0 45 47.393 8.545 60";
    QTest::newRow("command")          << "command"      << "2 21 3: 0 0 0 nan 47.393 8.545 0";
    QTest::newRow("speed section")    << "speed"        << "2 178 2: 1 9 -1 0 0 0 0";
    QTest::newRow("camera section")   << "camera"       << "2 16 3: 5 0 0 90 47.393 8.545 60";
}

void UnshownPlanItemsTest::showingThenEditingMarksPlanDirty()
{
    QFETCH(QString, edit);
    QFETCH(QString, expectedWire);

    const QString path = _dir.filePath(QStringLiteral("edit.plan"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QJsonArray items = waypointPlan();
    // No acceptance radius: the editor's waypoint form leaves it to the vehicle.
    QJsonObject second = items[1].toObject();
    second[QStringLiteral("params")] = QJsonArray{ 5, 0, 0, 90, 47.393, 8.545, 60 };
    items[1] = second;
    out.write(plan(items));
    out.close();

    auto master = planView();
    QString error;
    QVERIFY2(master->loadFile(path, error), qPrintable(error));
    MissionController* mission = master->missionController();
    auto* item = mission->visualItems()->value<SimpleMissionItem*>(2);
    QVERIFY(item);
    QVERIFY(!item->editorFactsMade());

    // Showing is no edit.
    show(item);
    QVERIFY(item->editorFactsMade());
    QVERIFY(!master->dirty());
    QVERIFY(!item->dirty());

    auto textField = [item](const QString& prefix) -> Fact* {
        for (int i = 0; i < item->textFieldFacts()->count(); i++) {
            auto* fact = item->textFieldFacts()->value<Fact*>(i);
            if (fact->name().startsWith(prefix)) {
                return fact;
            }
        }
        return nullptr;
    };
    if (edit == QLatin1String("altitude")) {
        item->altitude()->setRawValue(75);
    } else if (edit == QLatin1String("param1")) {
        Fact* hold = textField(QStringLiteral("Hold"));
        QVERIFY2(hold, "the waypoint's hold time is a text field");
        hold->setCookedValue(12);
    } else if (edit == QLatin1String("yaw")) {
        item->realYaw()->setRawValue(45);
    } else if (edit == QLatin1String("command")) {
        item->setCommand(SimpleMissionItem::cmdNavLand);
    } else if (edit == QLatin1String("speed")) {
        item->speedSection()->flightSpeed()->setRawValue(9);
        item->speedSection()->setSpecifyFlightSpeed(true);
    } else if (edit == QLatin1String("camera")) {
        item->cameraSection()->cameraAction()->setRawValue(CameraSection::TakePhoto);
    }

    QVERIFY(item->dirty());
    QVERIFY(master->dirty());
    const QStringList wire = upload(mission);
    QVERIFY2(wire.contains(expectedWire), qPrintable(wire.join(QLatin1Char('\n'))));
    if (edit == QLatin1String("camera")) {
        QVERIFY2(wire.contains(QStringLiteral("3 2000 2: 0 0 1 0 nan nan nan")), qPrintable(wire.join(QLatin1Char('\n'))));
    }

    // What was edited is what is saved.
    const QJsonArray saved = master->saveToJson().object()[QStringLiteral("mission")].toObject()[QStringLiteral("items")].toArray();
    if (edit == QLatin1String("altitude")) {
        QCOMPARE(saved[1].toObject()[QStringLiteral("Altitude")].toDouble(), 75.0);
        QCOMPARE(saved[1].toObject()[QStringLiteral("params")].toArray()[6].toDouble(), 75.0);
    }
}

void UnshownPlanItemsTest::sectionMadeLateFollowsFlightStatus()
{
    // A waypoint's speed section shows the speed the vehicle flies there
    // when none is given; made after the plan's statistics ran, it shows
    // the same speed as one made at load.
    const QString path = _dir.filePath(QStringLiteral("speed.plan"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(plan(cameraTriggerPlan()));
    out.close();

    auto master = planView();
    QString error;
    QVERIFY2(master->loadFile(path, error), qPrintable(error));
    MissionController* mission = master->missionController();
    QTRY_VERIFY(mission->missionDistance() > 0);
    auto* last = mission->visualItems()->value<SimpleMissionItem*>(mission->visualItems()->count() - 1);
    QVERIFY(last);
    QCOMPARE(last->command(), 16);
    QTRY_COMPARE(last->speedSection()->flightSpeed()->rawValue().toDouble(), 7.0);
    QVERIFY(!last->speedSection()->specifyFlightSpeed());
}

void UnshownPlanItemsTest::downloadedItemStaysLight()
{
    // As a download builds them: made from a wire item, in the plan view.
    auto master = planView();
    SimpleMissionItem item(master.get(), false, MissionItem(3, 16, 3, 0, 0, 0, NaN, 47.39, 8.54, 30, true, false));
    QVERIFY(!item.editorFactsMade());
    QVERIFY(!item.missionItem().hasFacts());
    QCOMPARE(item.lastSequenceNumber(), 3);
    QCOMPARE(item.amslEntryAlt(), 30 + master->missionController()->plannedHomePosition().altitude());

    // Moving it on the map moves the wire item and tells the path.
    QSignalSpy moved(&item, &VisualMissionItem::coordinateChanged);
    item.setCoordinate(QGeoCoordinate(47.4, 8.55));
    QVERIFY(!moved.isEmpty());
    QCOMPARE(moved.last().first().value<QGeoCoordinate>(), QGeoCoordinate(47.4, 8.55));
    QCOMPARE(item.missionItem().param5(), 47.4);
    QVERIFY(item.dirty());
    QVERIFY(!item.editorFactsMade());

    // Its facts, once asked for, show the values and edit them.
    QCOMPARE(item.realAltitude()->rawValue().toDouble(), 30.0);
    QCOMPARE(item.altitude()->rawValue().toDouble(), 30.0);
    item.setDirty(false);
    moved.clear();
    item.missionItem().param5Fact()->setRawValue(47.41);
    QCOMPARE(item.coordinate().latitude(), 47.41);
    QCOMPARE(moved.count(), 1);
    QCOMPARE(moved.last().first().value<QGeoCoordinate>(), QGeoCoordinate(47.41, 8.55));
    QVERIFY(item.dirty());
}

VNT_TEST_APP_MAIN(UnshownPlanItemsTest)

#include "UnshownPlanItemsTest.moc"
