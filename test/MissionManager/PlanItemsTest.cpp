/*
 * Checks how speed settings, camera settings and simple mission items turn into numbered wire
 * items and back, and how item fields validate typed text and fetch terrain heights. Most tests
 * are table driven: a _data method fills rows and its partner builds a section or item on the
 * shared controller, sets values, then compares the result with the row. Wire items are compared
 * as text through describe(), while scans are judged by the commands left in the list. init() has
 * to set the offline-editing vehicle and default altitude before it creates the controller, since
 * the expected numbers depend on both. cleanup() removes the terrain query factory so that it
 * cannot reach the next test.
 */
#include "AppSettings.h"
#include "CameraSection.h"
#include "FactMetaData.h"
#include "MissionItem.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "SimpleMissionItem.h"
#include "SpeedSection.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// Raw values written into the offline-editing settings. The tests pass them through planFor() and
// also compare them with the vehicle class they loop over, so they have to match what those
// settings store.
constexpr int px4        = 12;
constexpr int fixedWing  = 1;
constexpr int multiRotor = 2;
// Several checks compare a NaN result with this value through QCOMPARE. That works because Qt Test
// takes two NaN doubles as equal, whereas a plain == would fail.
const double  NaN        = std::numeric_limits<double>::quiet_NaN();

AppSettings* appSettings()
{
    return vntApp()->toolbox()->settingsManager()->appSettings();
}

// The offline-editing vehicles follow these settings.
void planFor(int firmwareClass, int vehicleClass)
{
    // Writing the settings is enough to change the vehicle under a controller that already exists:
    // tests call this after init() has built _master and then construct their section. The
    // settings outlive a single row, so init() writes them again each time.
    appSettings()->offlineEditingFirmwareClass()->setRawValue(firmwareClass);
    appSettings()->offlineEditingVehicleClass()->setRawValue(vehicleClass);
}

QString number(double value)
{
    // QString::number() keeps six significant digits by default, so 12.5 and 0.2 come out just as
    // the tables spell them. A difference beyond the sixth digit would not show in a comparison
    // made through describe().
    return std::isnan(value) ? QStringLiteral("nan") : QString::number(value);
}

// "command frame: p1 p2 p3 p4 p5 p6 p7 @seq", so a table row reads like the wire.
QString describe(const MissionItem* item)
{
    // The single-value calls fill %1 and %2, the seven-string call fills %3 to %9, and the last
    // one fills %10, which Qt reads as marker ten and not as marker one followed by a zero.
    // Command 178 in frame 2 with parameters 1, 7, -1 and zeros, numbered 3, gives "178 2: 1 7 -1
    // 0 0 0 0 @3".
    return QStringLiteral("%1 %2: %3 %4 %5 %6 %7 %8 %9 @%10")
        .arg(item->command()).arg(item->frame())
        .arg(number(item->param1()), number(item->param2()), number(item->param3()), number(item->param4()),
             number(item->param5()), number(item->param6()), number(item->param7()))
        .arg(item->sequenceNumber());
}

// Turning the whole list into text lets one QCOMPARE check count, order, parameters and numbering
// together, and a failure then shows readable lines instead of pointers.
QStringList describe(const QList<MissionItem*>& items)
{
    QStringList lines;
    for (const MissionItem* item : items) {
        lines << describe(item);
    }
    return lines;
}

// Parses "command p1 p2 p3 p4 p5 p6 p7" (nan allowed) into a wire item.
MissionItem parseItem(const QString& text)
{
    // A field missing from the text reads as an empty string and so becomes 0. The frame is 2 for
    // whatever is parsed, waypoints included, and the sequence number is 0, so rows built this way
    // can check commands and parameters but not frames or numbering.
    const QStringList f = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    auto p = [&](int i) { return f.value(i) == QLatin1String("nan") ? NaN : f.value(i).toDouble(); };
    return MissionItem(0, f.value(0).toInt(), 2, p(1), p(2), p(3), p(4), p(5), p(6), p(7), true, false);
}

// Command 16 in frame 3 with latitude, longitude and altitude in parameters 5 to 7. It fills
// position 0 of the lists that visualList() builds and is the waypoint in front of the camera
// items in cameraSectionScan().
MissionItem waypointItem()
{
    return MissionItem(0, 16, 3, 0, 0, 0, 0, 47.39, 8.54, 30, true, false);
}

// A visual list as a download builds it: a stand-in for the settings item at
// position 0, then one simple item per wire item.
std::unique_ptr<QmlObjectListModel> visualList(PlanMasterController* master, const QList<MissionItem>& items)
{
    // The items get the list as their QObject parent, so they go when the returned pointer goes.
    // They also refer to the controller, which therefore has to outlive the list. Because position
    // 0 is taken, wire item n, counted from 0, stands at position n + 1, and the scan indexes in
    // the tables count that way.
    auto list = std::make_unique<QmlObjectListModel>();
    list->append(new SimpleMissionItem(master, false, waypointItem(), list.get()));
    for (const MissionItem& item : items) {
        list->append(new SimpleMissionItem(master, false, item, list.get()));
    }
    return list;
}

// The result includes the command of the item at position 0, which is why the expected lists start
// with 16. The cast assumes simple items throughout, which holds for lists from visualList().
QList<int> commandsOf(QmlObjectListModel* list)
{
    QList<int> commands;
    for (int i = 0; i < list->count(); i++) {
        commands << list->value<SimpleMissionItem*>(i)->command();
    }
    return commands;
}

// A terrain service stand-in: records requests, answers when told.
class FakeTerrainQuery : public VisualItemTerrainQuery
{
public:
    // Queries that exist right now, oldest first, kept up to date by the constructor and
    // destructor. Tests use last() to reach the query just made and isEmpty() to prove that none
    // was left behind.
    static inline QList<FakeTerrainQuery*> live;
    // Coordinates from all requests, appended in the order they were made. Being static, the list
    // survives from one test to the next, so a test that counts requests has to clear it first.
    static inline QList<QGeoCoordinate> requested;

    FakeTerrainQuery() { live << this; }
    ~FakeTerrainQuery() override { live.removeAll(this); }
    void requestData(const QList<QGeoCoordinate>& coordinates) override { requested << coordinates; }
    // A failed answer carries an empty list, a successful one exactly one height. The query stays
    // in live until the event loop handles deleteLater(), so a test that expects live to be empty
    // has to let events run first.
    void answer(bool success, double height)
    {
        emit terrainDataReceived(success, success ? QList<double>{ height } : QList<double>{});
        deleteLater();
    }
};

} // namespace

// The speed and camera sections (wire items and scans) and the simple mission
// item (command defaults, altitude modes, wire numbering, plan-file form,
// terrain heights).
class PlanItemsTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before, and cleanup() after, each test function and each row of its
    // data table, so no row sees the controller or the settings changes of the one before.
    void init();
    void cleanup();

    void speedSectionItems_data();
    void speedSectionItems();
    void speedSectionScan_data();
    void speedSectionScan();
    void speedSectionAvailableOnlyForFixedWingAndMultiRotor();

    void cameraSectionItems_data();
    void cameraSectionItems();
    void cameraSectionScan_data();
    void cameraSectionScan();
    void cameraSectionDirty();
    void stopCaptureHelpers();

    void commandDefaults_data();
    void commandDefaults();
    void commandChangeReplacesSections();
    void altitudeModes();
    void wireNumbering();
    void sectionsRoundTrip();
    void jsonLoad_data();
    void jsonLoad();
    void jsonSaveWritesAltitudeKeys();
    void terrainQueryFollowsCoordinate();
    void itemsShareParameterMetaData();
    void typedCoordinateChecked_data();
    void typedCoordinateChecked();
    void typedDurationChecked_data();
    void typedDurationChecked();
    void waitNeverShortensTime_data();
    void waitNeverShortensTime();

private:
    // Owned by the fixture and replaced for each row. Sections and items made in a test take it as
    // a raw pointer; they are locals or children of locals, so they are gone before cleanup()
    // resets it.
    std::unique_ptr<PlanMasterController> _master;
};

void PlanItemsTest::init()
{
    // Both settings are written before the controller exists, so it starts out with a multirotor
    // even if the row before ended with another vehicle class.
    planFor(px4, multiRotor);
    // The source of the 50 that commandDefaults() expects in parameter 7 for waypoint, loiter and
    // both takeoffs, and that jsonSaveWritesAltitudeKeys() expects as the saved altitude. Changing
    // it means changing those numbers as well.
    appSettings()->defaultMissionItemAltitude()->setRawValue(50);
    _master = std::make_unique<PlanMasterController>();
}

void PlanItemsTest::cleanup()
{
    // The factory is static, so without this line a later test would go on creating the fake
    // queries of terrainQueryFollowsCoordinate().
    VisualMissionItem::setTerrainQueryFactory(nullptr);
    _master.reset();
    // Objects waiting on deleteLater() normally go when the event loop runs, which many of these
    // tests never start. Sending the deferred deletes here destroys them before the next row
    // begins.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

//-----------------------------------------------------------------------------
// Speed section

void PlanItemsTest::speedSectionItems_data()
{
    QTest::addColumn<int>("vehicleClass");
    QTest::addColumn<QList<bool>>("flags");      // flight, climb, descent, 3D
    QTest::addColumn<QList<double>>("speeds");   // flight, climb, descent, 3D
    QTest::addColumn<QStringList>("expected");

    // Parameter 1 is the speed type: 1 for multirotor flight speed, 0 for fixed wing flight speed,
    // 2 climb, 3 descent, 4 the 3D speed. Parameter 2 is the speed, and parameter 3 is -1.
    QTest::newRow("multirotor flight") << multiRotor << QList<bool>{ true, false, false, false } << QList<double>{ 7, 1, 1, 1 }
        << QStringList{ "178 2: 1 7 -1 0 0 0 0 @3" };
    QTest::newRow("fixed wing flight is airspeed") << fixedWing << QList<bool>{ true, false, false, false } << QList<double>{ 17, 1, 1, 1 }
        << QStringList{ "178 2: 0 17 -1 0 0 0 0 @3" };
    QTest::newRow("climb and descent, absolute") << multiRotor << QList<bool>{ false, true, true, false } << QList<double>{ 5, 2.5, -3, 1 }
        << QStringList{ "178 2: 2 2.5 -1 0 0 0 0 @3", "178 2: 3 3 -1 0 0 0 0 @4" };
    // Climb, descent and 3D speeds go out without their sign while the flight speed keeps it: -4,
    // -1, 2 and -6 become -4, 1, 2 and 6. The order is fixed as flight, climb, descent, 3D,
    // numbered 3 to 6.
    QTest::newRow("all four in order") << multiRotor << QList<bool>{ true, true, true, true } << QList<double>{ -4, -1, 2, -6 }
        << QStringList{ "178 2: 1 -4 -1 0 0 0 0 @3", "178 2: 2 1 -1 0 0 0 0 @4", "178 2: 3 2 -1 0 0 0 0 @5", "178 2: 4 6 -1 0 0 0 0 @6" };
}

void PlanItemsTest::speedSectionItems()
{
    QFETCH(int, vehicleClass);
    QFETCH(QList<bool>, flags);
    QFETCH(QList<double>, speeds);
    QFETCH(QStringList, expected);

    // Has to come before the section is used, because the vehicle class decides whether the flight
    // speed goes out as type 0 or type 1.
    planFor(px4, vehicleClass);
    SpeedSection section(_master.get());
    section.setAvailable(true);
    QSignalSpy counts(&section, &Section::itemCountChanged);
    // A call that passes false leaves a flag as it was, and the spy must stay silent for it. The
    // speed values set afterwards must not signal a new item count either, so the spy ends up with
    // one signal for each true flag.
    section.setSpecifyFlightSpeed(flags[0]);
    section.setSpecifyClimbSpeed(flags[1]);
    section.setSpecifyDescentSpeed(flags[2]);
    section.setSpecify3DSpeed(flags[3]);
    section.flightSpeed()->setRawValue(speeds[0]);
    section.climbSpeed()->setRawValue(speeds[1]);
    section.descentSpeed()->setRawValue(speeds[2]);
    section.xyzSpeedFact()->setRawValue(speeds[3]);

    QCOMPARE(section.itemCount(), expected.count());
    QCOMPARE(counts.count(), int(flags.count(true)));
    // Follows the flight speed flag alone. In the climb and descent row the section produces two
    // items and still reports settingsSpecified() as false, so itemCount() is what tells whether
    // there is anything to send.
    QCOMPARE(section.settingsSpecified(), flags[0]);
    QCOMPARE(section.dirty(), true);

    QObject parent;
    QList<MissionItem*> items;
    // Passed by reference: appendSectionItems() gives each item the current number and moves on,
    // leaving the first free number behind. Two items from 3 leave it at 5.
    int seqNum = 3;
    section.appendSectionItems(items, &parent, seqNum);
    QCOMPARE(describe(items), expected);
    QCOMPARE(seqNum, 3 + expected.count());
}

void PlanItemsTest::speedSectionScan_data()
{
    QTest::addColumn<int>("vehicleClass");
    QTest::addColumn<QStringList>("wire");        // the items after the settings item
    QTest::addColumn<int>("scanIndex");
    QTest::addColumn<QList<int>>("remaining");    // commands left, settings stand-in first
    QTest::addColumn<QList<bool>>("flags");       // flight, climb, descent, 3D
    QTest::addColumn<QList<double>>("speeds");    // flight, climb, descent, 3D (checked where flagged)

    const QString wp = QStringLiteral("16 0 0 0 0 47.3 8.5 30");
    // The list is the item at position 0, a waypoint at 1, three speeds at 2 to 4 and a waypoint
    // at 5. The scan starts at 4 and works backwards, removing what it takes, until the waypoint
    // at 1 stops it. The descent speed of -2 is read as 2.
    QTest::newRow("three types before a waypoint, stops at the waypoint before")
        << multiRotor << QStringList{ wp, "178 1 5 -1 0 0 0 0", "178 2 2 -1 0 0 0 0", "178 3 -2 -1 0 0 0 0", wp } << 4
        << QList<int>{ 16, 16, 16 } << QList<bool>{ true, true, true, false } << QList<double>{ 5, 2, 2, 0 };
    // Parameter 3 is 0 here instead of the -1 the section itself writes. Taking the item would
    // lose that value, since the section has no field for it, so the item stays in the list as a
    // command of its own.
    QTest::newRow("throttle given stays plain")
        << multiRotor << QStringList{ wp, "178 1 5 0 0 0 0 0", wp } << 2
        << QList<int>{ 16, 16, 178, 16 } << QList<bool>{ false, false, false, false } << QList<double>{ 0, 0, 0, 0 };
    // The scan starts at position 3 on type 0, which a multirotor section does not take, and
    // carries on to type 4 at position 2. The 178 that is left is therefore the airspeed item, and
    // 9 becomes the 3D speed.
    QTest::newRow("multirotor airspeed is passed over, the one before is taken")
        << multiRotor << QStringList{ wp, "178 4 9 -1 0 0 0 0", "178 0 5 -1 0 0 0 0", wp } << 3
        << QList<int>{ 16, 16, 178, 16 } << QList<bool>{ false, false, false, true } << QList<double>{ 0, 0, 0, 9 };
    // For a fixed wing the roles are swapped: type 0 at position 3 gives the flight speed of 15,
    // while the type 1 item at position 2 stays in the list.
    QTest::newRow("fixed wing airspeed taken, groundspeed ends the scan")
        << fixedWing << QStringList{ wp, "178 1 4 -1 0 0 0 0", "178 0 15 -1 0 0 0 0", wp } << 3
        << QList<int>{ 16, 16, 178, 16 } << QList<bool>{ true, false, false, false } << QList<double>{ 15, 0, 0, 0 };
    // With index 1 there is nothing but position 0 in front, so the scan works forward: it takes
    // type 1 at position 1, the type 2 item slides into that place and is taken too, and the
    // waypoint that follows ends it.
    QTest::newRow("mission start: items follow position 0")
        << multiRotor << QStringList{ "178 1 6 -1 0 0 0 0", "178 2 3 -1 0 0 0 0", wp } << 1
        << QList<int>{ 16, 16 } << QList<bool>{ true, true, false, false } << QList<double>{ 6, 3, 0, 0 };
    // A type the section does not take right after home used to be examined again forever.
    QTest::newRow("mission start: unknown type ends the scan")
        << multiRotor << QStringList{ "178 7 6 -1 0 0 0 0", "178 1 3 -1 0 0 0 0", wp } << 1
        << QList<int>{ 16, 178, 178, 16 } << QList<bool>{ false, false, false, false } << QList<double>{ 0, 0, 0, 0 };
    QTest::newRow("position 0 is never examined")
        << multiRotor << QStringList{ "178 1 6 -1 0 0 0 0" } << 0
        << QList<int>{ 16, 178 } << QList<bool>{ false, false, false, false } << QList<double>{ 0, 0, 0, 0 };
    // The list holds two items, so index 5 lies outside it. The scan has to leave the list and the
    // flags untouched instead of reading past the end.
    QTest::newRow("index past the list")
        << multiRotor << QStringList{ "178 1 6 -1 0 0 0 0" } << 5
        << QList<int>{ 16, 178 } << QList<bool>{ false, false, false, false } << QList<double>{ 0, 0, 0, 0 };
}

void PlanItemsTest::speedSectionScan()
{
    QFETCH(int, vehicleClass);
    QFETCH(QStringList, wire);
    QFETCH(int, scanIndex);
    QFETCH(QList<int>, remaining);
    QFETCH(QList<bool>, flags);
    QFETCH(QList<double>, speeds);

    planFor(px4, vehicleClass);
    QList<MissionItem> items;
    for (const QString& text : wire) {
        items << parseItem(text);
    }
    auto list = visualList(_master.get(), items);

    SpeedSection section(_master.get());
    section.setAvailable(true);
    // The speed scan returns false even in rows where it takes items, unlike the camera scan. What
    // it found has to be read from the shortened list and the flags, which the next checks do.
    QVERIFY(!section.scanForSection(list.get(), scanIndex));
    QCOMPARE(commandsOf(list.get()), remaining);

    const QList<bool> found { section.specifyFlightSpeed(), section.specifyClimbSpeed(), section.specifyDescentSpeed(), section.specify3DSpeed() };
    QCOMPARE(found, flags);
    const QList<Fact*> facts { section.flightSpeed(), section.climbSpeed(), section.descentSpeed(), section.xyzSpeedFact() };
    for (int i = 0; i < 4; i++) {
        // Where a flag is false the table holds 0 as a filler, and the fact keeps whatever default
        // it has, so comparing it would be wrong.
        if (flags[i]) {
            QCOMPARE(facts[i]->rawValue().toDouble(), speeds[i]);
        }
    }
}

void PlanItemsTest::speedSectionAvailableOnlyForFixedWingAndMultiRotor()
{
    // The vehicle class alone decides here. Classes 10, 20 and 0 stay unavailable after
    // setAvailable(true), and the two supported classes stay available even after a later
    // setAvailable(false). A caller cannot use setAvailable(false) to switch a speed section off
    // again.
    for (int vehicleClass : { fixedWing, multiRotor, 10, 20, 0 }) {
        planFor(px4, vehicleClass);
        SpeedSection section(_master.get());
        section.setAvailable(true);
        QCOMPARE(section.available(), vehicleClass == fixedWing || vehicleClass == multiRotor);
        section.setAvailable(false);
        QCOMPARE(section.available(), vehicleClass == fixedWing || vehicleClass == multiRotor);
    }
}

//-----------------------------------------------------------------------------
// Camera section

void PlanItemsTest::cameraSectionItems_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("gimbal");
    QTest::addColumn<bool>("mode");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("nothing") << int(CameraSection::CameraActionNone) << false << false << QStringList{};
    // The order on the wire is mode, gimbal, then action, whatever order the settings were made
    // in. Pitch goes into parameter 1 and yaw into parameter 3 of command 205, whose parameter 7
    // is 2, the value the scan looks for when it reads the item back.
    QTest::newRow("mode, gimbal, photo in wire order") << int(CameraSection::TakePhoto) << true << true
        << QStringList{ "530 2: 0 1 nan nan nan nan nan @10", "205 2: -45 0 30 0 0 0 2 @11", "2000 2: 0 0 1 0 nan nan nan @12" };
    QTest::newRow("photos by time") << int(CameraSection::TakePhotosIntervalTime) << false << false
        << QStringList{ "2000 2: 0 4 0 nan nan nan nan @10" };
    QTest::newRow("photos by distance") << int(CameraSection::TakePhotoIntervalDistance) << false << false
        << QStringList{ "206 2: 12.5 0 1 0 0 0 0 @10" };
    // A distance of 0 in command 206 ends photos by distance and command 2001 ends photos by time.
    // One action therefore takes two sequence numbers, and code that numbers items has to ask
    // itemCount() rather than assume one item per action.
    QTest::newRow("stop photos is two items") << int(CameraSection::StopTakingPhotos) << false << false
        << QStringList{ "206 2: 0 0 0 0 0 0 0 @10", "2001 2: 0 nan nan nan nan nan nan @11" };
    QTest::newRow("video") << int(CameraSection::TakeVideo) << false << false
        << QStringList{ "2500 2: 0 0.2 nan nan nan nan nan @10" };
    QTest::newRow("stop video") << int(CameraSection::StopTakingVideo) << false << false
        << QStringList{ "2501 2: 0 nan nan nan nan nan nan @10" };
}

void PlanItemsTest::cameraSectionItems()
{
    QFETCH(int, action);
    QFETCH(bool, gimbal);
    QFETCH(bool, mode);
    QFETCH(QStringList, expected);

    CameraSection section(_master.get());
    section.setAvailable(true);
    // Intervals, mode and gimbal angles are set in each row, wanted or not. The rows thus also
    // prove that a value alone adds no item: the "nothing" row stays empty although a pitch of -45
    // and a distance of 12.5 are in place.
    section.cameraAction()->setRawValue(action);
    section.cameraPhotoIntervalTime()->setRawValue(4);
    section.cameraPhotoIntervalDistance()->setRawValue(12.5);
    section.cameraMode()->setRawValue(1);
    section.gimbalPitch()->setRawValue(-45);
    section.gimbalYaw()->setRawValue(30);
    section.setSpecifyGimbal(gimbal);
    section.setSpecifyCameraMode(mode);

    QCOMPARE(section.itemCount(), expected.count());
    // Here any item counts as a specified setting, which differs from the speed section, where the
    // flight speed alone decides.
    QCOMPARE(section.settingsSpecified(), !expected.isEmpty());

    QObject parent;
    QList<MissionItem*> items;
    int seqNum = 10;
    section.appendSectionItems(items, &parent, seqNum);
    QCOMPARE(describe(items), expected);
    QCOMPARE(seqNum, 10 + expected.count());
}

void PlanItemsTest::cameraSectionScan_data()
{
    QTest::addColumn<QStringList>("after");       // items after the waypoint
    QTest::addColumn<QList<int>>("remaining");    // commands left, stand-in and waypoint first
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("gimbal");
    QTest::addColumn<bool>("mode");
    QTest::addColumn<bool>("specified");

    // The items after the waypoint start at position 2, where the scan begins. It goes forward and
    // accepts mode, gimbal and action in any order, as this row and the next one show with the
    // order reversed.
    QTest::newRow("mode, gimbal, action") << QStringList{ "530 0 1 nan nan nan nan nan", "205 -45 0 30 0 0 0 2", "2000 0 0 1 0 nan nan nan" }
        << QList<int>{ 16, 16 } << int(CameraSection::TakePhoto) << true << true << true;
    QTest::newRow("action, gimbal, mode") << QStringList{ "2000 0 5 0 nan nan nan nan", "205 -10 0 0 0 0 0 2", "530 0 2 nan nan nan nan nan" }
        << QList<int>{ 16, 16 } << int(CameraSection::TakePhotosIntervalTime) << true << true << true;
    QTest::newRow("stop photos pair") << QStringList{ "206 0 0 0 0 0 0 0", "2001 0 nan nan nan nan nan nan" }
        << QList<int>{ 16, 16 } << int(CameraSection::StopTakingPhotos) << false << false << true;
    // The same 206 with zeros opens the stop pair in the row above. Without a 2001 right behind
    // it, it is read as photos by distance with a distance of 0, so the pair has to be tried
    // before the single item.
    QTest::newRow("lone 206 all zero is a distance") << QStringList{ "206 0 0 0 0 0 0 0" }
        << QList<int>{ 16, 16 } << int(CameraSection::TakePhotoIntervalDistance) << false << false << true;
    // The section writes 1 into parameter 3 of command 206, yet an item with 0 there is accepted
    // too. Sending it again would turn that 0 into a 1.
    QTest::newRow("206 with param3 0 is a distance") << QStringList{ "206 25 0 0 0 0 0 0" }
        << QList<int>{ 16, 16 } << int(CameraSection::TakePhotoIntervalDistance) << false << false << true;
    // An interval of 0 with a count of 0 is neither a single photo, which has 1 in parameter 3,
    // nor a usable interval, so the item is left in the list and the section stays unset.
    QTest::newRow("interval below 1 stays plain") << QStringList{ "2000 0 0 0 0 nan nan nan" }
        << QList<int>{ 16, 16, 2000 } << int(CameraSection::CameraActionNone) << false << false << false;
    QTest::newRow("mount without targeting stays plain") << QStringList{ "205 -45 0 30 0 0 0 0" }
        << QList<int>{ 16, 16, 205 } << int(CameraSection::CameraActionNone) << false << false << false;
    // The section has room for one gimbal setting. The first 205 is taken; the second ends the
    // scan and stays, and so does the video item behind it, because taking that one would move it
    // ahead of the second gimbal command.
    QTest::newRow("second gimbal ends the scan") << QStringList{ "205 -45 0 30 0 0 0 2", "205 -20 0 0 0 0 0 2", "2500 0 0.2 nan nan nan nan nan" }
        << QList<int>{ 16, 16, 205, 2500 } << int(CameraSection::CameraActionNone) << true << false << true;
    QTest::newRow("video then stop video: one action") << QStringList{ "2500 0 0.2 nan nan nan nan nan", "2501 0 nan nan nan nan nan nan" }
        << QList<int>{ 16, 16, 2501 } << int(CameraSection::TakeVideo) << false << false << true;
}

void PlanItemsTest::cameraSectionScan()
{
    QFETCH(QStringList, after);
    QFETCH(QList<int>, remaining);
    QFETCH(int, action);
    QFETCH(bool, gimbal);
    QFETCH(bool, mode);
    QFETCH(bool, specified);

    QList<MissionItem> items { waypointItem() };
    for (const QString& text : after) {
        items << parseItem(text);
    }
    auto list = visualList(_master.get(), items);

    CameraSection section(_master.get());
    section.setAvailable(true);
    // Position 2 is the first item after the waypoint at 1. The return value says whether anything
    // was taken, and it has to agree with settingsSpecified() afterwards.
    QCOMPARE(section.scanForSection(list.get(), 2), specified);
    QCOMPARE(commandsOf(list.get()), remaining);
    QCOMPARE(section.cameraAction()->rawValue().toInt(), action);
    QCOMPARE(section.specifyGimbal(), gimbal);
    QCOMPARE(section.specifyCameraMode(), mode);
    QCOMPARE(section.settingsSpecified(), specified);
    if (action == CameraSection::TakePhotosIntervalTime) {
        QCOMPARE(section.cameraPhotoIntervalTime()->rawValue().toInt(), 5);
    }
    // Holds for the row with two gimbal items, the one whose first item is a 205 with a pitch of
    // -45. It proves that the section keeps -45 and 30 from the first item and that the -20 and 0
    // of the second do not overwrite them.
    if (gimbal && after.first().startsWith(QLatin1String("205 -45"))) {
        QCOMPARE(section.gimbalPitch()->rawValue().toDouble(), -45.0);
        QCOMPARE(section.gimbalYaw()->rawValue().toDouble(), 30.0);
    }
}

void PlanItemsTest::cameraSectionDirty()
{
    CameraSection section(_master.get());
    section.setAvailable(true);
    // While no gimbal is specified, its angles do not reach the wire, so changing them must not
    // mark the plan as changed. The camera mode below behaves differently: setting it makes the
    // section dirty although setSpecifyCameraMode() was not called.
    section.gimbalPitch()->setRawValue(-30);
    QVERIFY(!section.dirty());
    section.cameraMode()->setRawValue(2);
    QVERIFY(section.dirty());

    section.setDirty(false);
    QSignalSpy yaw(&section, &CameraSection::specifiedGimbalYawChanged);
    // Switching the gimbal on changes the specified yaw from nothing to the stored angle, hence
    // one signal. Switching it off signals NaN, the value listeners have to read as "no yaw given
    // here". The pitch of -30 set earlier was kept all along.
    section.setSpecifyGimbal(true);
    QVERIFY(section.dirty());
    QCOMPARE(yaw.count(), 1);
    QCOMPARE(section.specifiedGimbalPitch(), -30.0);
    section.setSpecifyGimbal(false);
    QVERIFY(std::isnan(yaw.last().at(0).toDouble()));
}

void PlanItemsTest::stopCaptureHelpers()
{
    QObject parent;
    QList<MissionItem*> items;
    int seqNum = 4;
    // These static helpers work without a section, and they take the sequence number before the
    // parent, the other way round from appendSectionItems(). The photo pair uses 4 and 5, so the
    // video item gets 6.
    CameraSection::appendStopTakingPhotos(items, seqNum, &parent);
    CameraSection::appendStopTakingVideo(items, seqNum, &parent);
    QCOMPARE(describe(items), (QStringList{ "206 2: 0 0 0 0 0 0 0 @4", "2001 2: 0 nan nan nan nan nan nan @5",
                                            "2501 2: 0 nan nan nan nan nan nan @6" }));

    auto list = visualList(_master.get(), { *items[0], *items[1], *items[2] });
    // False as the last argument means look without removing, so the count is still 4 afterwards:
    // the item at position 0, then 206, 2001 and 2501.
    QVERIFY(CameraSection::scanStopTakingPhotos(list.get(), 1, false));
    QVERIFY(CameraSection::scanStopTakingVideo(list.get(), 3, false));
    QCOMPARE(list->count(), 4);
    // Position 2 is the second half of the photo pair and must not match by itself. Index -1 and
    // index 4, one past the end, have to be refused as well. All three calls ask for removal, so a
    // wrong match would also spoil the final list.
    QVERIFY(!CameraSection::scanStopTakingPhotos(list.get(), 2, true));
    QVERIFY(!CameraSection::scanStopTakingPhotos(list.get(), -1, true));
    QVERIFY(!CameraSection::scanStopTakingVideo(list.get(), 4, true));
    QVERIFY(CameraSection::scanStopTakingPhotos(list.get(), 1, true));
    QCOMPARE(commandsOf(list.get()), (QList<int>{ 16, 2501 }));
}

//-----------------------------------------------------------------------------
// Simple mission item

void PlanItemsTest::commandDefaults_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("frame");
    QTest::addColumn<double>("param7");
    QTest::addColumn<QString>("abbreviation");
    QTest::addColumn<bool>("keepsCoordinate");

    // Parameter 7 is the default altitude of 50 from init() for commands that fly to a height, and
    // 0 for the landings and the ROI. Commands without a position, such as 178 and 93, use frame 2
    // instead of 3.
    QTest::newRow("waypoint")            << 16  << 3 << 50.0 << QString()                         << true;
    QTest::newRow("loiter")              << 17  << 3 << 50.0 << QString()                         << true;
    QTest::newRow("land")                << 21  << 3 << 0.0  << QStringLiteral("Land")             << true;
    QTest::newRow("takeoff")             << 22  << 3 << 50.0 << QStringLiteral("Takeoff")          << false;
    QTest::newRow("vtol takeoff")        << 84  << 3 << 50.0 << QStringLiteral("Transition Direction") << true;
    QTest::newRow("vtol land")           << 85  << 3 << 0.0  << QStringLiteral("VTOL Land")        << true;
    QTest::newRow("roi location")        << 195 << 3 << 0.0  << QStringLiteral("ROI")              << true;
    QTest::newRow("change speed")        << 178 << 2 << 0.0  << QString()                         << false;
    QTest::newRow("delay")               << 93  << 2 << 0.0  << QString()                         << false;
}

void PlanItemsTest::commandDefaults()
{
    QFETCH(int, command);
    QFETCH(int, frame);
    QFETCH(double, param7);
    QFETCH(QString, abbreviation);
    QFETCH(bool, keepsCoordinate);

    planFor(px4, multiRotor);
    SimpleMissionItem item(_master.get(), false, false);
    QVERIFY(!item.dirty());
    QVERIFY(!item.coordinate().isValid());
    item.setCoordinate(QGeoCoordinate(47.1, 8.2));
    if (command == 16) {
        item.setCommand(17);   // so that the waypoint's defaults run again
    }
    // Neither value is a default, so a parameter that setCommand() forgets to reset shows up. For
    // the waypoint, the 7 in parameter 2 has to become 0.
    item.missionItem().setParam1(3);
    item.missionItem().setParam2(7);

    item.setCommand(command);
    const MissionItem& wire = item.missionItem();
    QCOMPARE(wire.frame(), frame);
    QCOMPARE(wire.param7(), param7);
    QCOMPARE(item.abbreviation(), abbreviation);
    QVERIFY(wire.autoContinue());
    QVERIFY(item.dirty());
    if (command == 16) {
        QCOMPARE(wire.param2(), 0.0);   // the flight controller picks the acceptance radius
    }
    // Rows with keepsCoordinate false come in two kinds. An item that has no coordinate must have
    // zeros in parameters 5 and 6, so that the old position does not travel in unrelated fields.
    // One that still specifies a coordinate gets no position check here.
    if (keepsCoordinate) {
        QCOMPARE(item.coordinate(), QGeoCoordinate(47.1, 8.2));
    } else if (!item.specifiesCoordinate()) {
        QCOMPARE(wire.param5(), 0.0);
        QCOMPARE(wire.param6(), 0.0);
    }
    // Parameter 4 is a heading for the waypoint; for the other commands it may mean something
    // else, so the item reports NaN there instead of passing the number on.
    QCOMPARE(item.specifiedVehicleYaw(), command == 16 ? wire.param4() : NaN);
}

void PlanItemsTest::commandChangeReplacesSections()
{
    SimpleMissionItem item(_master.get(), false, false);
    auto* speed = item.speedSection();
    QVERIFY(speed->available());
    QVERIFY(item.cameraSection()->available());
    speed->setSpecifyFlightSpeed(true);
    QCOMPARE(item.lastSequenceNumber(), item.sequenceNumber() + 1);

    QSignalSpy sections(&item, &SimpleMissionItem::speedSectionChanged);
    item.setCommand(17);
    QCOMPARE(sections.count(), 1);
    // A new command brings new section objects, so the old pointer is merely compared and not used
    // again. Code that holds on to a section has to fetch it anew on speedSectionChanged. The
    // speed that had been set is lost with the old section, which is why the item shrinks back to
    // a single number.
    QVERIFY(item.speedSection() != speed);
    QVERIFY(!item.speedSection()->available());
    QVERIFY(!item.cameraSection()->available());
    QCOMPARE(item.lastSequenceNumber(), item.sequenceNumber());
    QCOMPARE(item.missionItem().param1(), 0.0);
}

void PlanItemsTest::altitudeModes()
{
    SimpleMissionItem item(_master.get(), false, false);
    item.setCoordinate(QGeoCoordinate(47.1, 8.2));
    item.altitude()->setRawValue(40);
    // No mission settings item: no planned home altitude.
    QVERIFY(std::isnan(item.amslEntryAlt()));

    // Absolute altitude needs no home position, so the entry altitude is known at once: 40, the
    // same number as in the field. In the relative mode before it, the result was NaN for lack of
    // a home altitude.
    item.setAltitudeMode(VantoraQmlGlobal::AltitudeModeAbsolute);
    QCOMPARE(item.missionItem().frame(), 0);
    QCOMPARE(item.amslEntryAlt(), 40.0);

    item.setAltitudeMode(VantoraQmlGlobal::AltitudeModeTerrainFrame);
    QCOMPARE(item.missionItem().frame(), 10);
    QCOMPARE(item.missionItem().param7(), 40.0);

    // This mode is sent as an absolute altitude, frame 0, worked out from the ground height. Until
    // that height is known, parameter 7 is NaN, which keeps the entered 40 from going out as a
    // height above sea level, and the item reports that it is not ready to be saved.
    item.setAltitudeMode(VantoraQmlGlobal::AltitudeModeAboveTerrain);
    QCOMPARE(item.missionItem().frame(), 0);
    QVERIFY(std::isnan(item.missionItem().param7()));
    QVERIFY(std::isnan(item.amslEntryAlt()));
    QCOMPARE(item.readyForSaveState(), VisualMissionItem::NotReadyForSaveTerrain);

    // The terrain height is still missing at this point, so the check also shows which reason
    // wins: unfinished data is reported ahead of missing terrain.
    item.setWizardMode(true);
    QCOMPARE(item.readyForSaveState(), VisualMissionItem::NotReadyForSaveData);
    item.setWizardMode(false);
}

void PlanItemsTest::wireNumbering()
{
    SimpleMissionItem item(_master.get(), false, false);
    item.setCoordinate(QGeoCoordinate(47.1, 8.2));
    item.setSequenceNumber(5);
    item.speedSection()->setSpecifyFlightSpeed(true);
    item.speedSection()->setSpecifyClimbSpeed(true);
    item.cameraSection()->cameraAction()->setRawValue(CameraSection::StopTakingPhotos);
    // The two speeds, the waypoint itself and the two items of the stop photos action take five
    // numbers, 5 to 9, so the last one is 5 + 2 + 2 = 9.
    QCOMPARE(item.lastSequenceNumber(), 5 + 2 + 2);

    QObject parent;
    QList<MissionItem*> items;
    item.appendMissionItems(items, &parent);
    QList<int> seqs;
    QList<int> commands;
    for (MissionItem* wire : items) {
        seqs << wire->sequenceNumber();
        commands << wire->command();
    }
    QCOMPARE(commands, (QList<int>{ 178, 178, 16, 206, 2001 }));
    QCOMPARE(seqs, (QList<int>{ 5, 6, 7, 8, 9 }));
    // The visual item's own number, 5, is the first of its group, but its waypoint comes after two
    // speed items and so carries 7 on the wire. Code that matches a wire number to a visual item
    // has to allow for this offset.
    QCOMPARE(item.missionItem().sequenceNumber(), 7);
}

void PlanItemsTest::sectionsRoundTrip()
{
    // Two waypoints with sections turn into wire items and back into the same settings.
    QList<SimpleMissionItem*> plan;
    QObject owner;
    for (int i = 0; i < 2; i++) {
        auto* item = new SimpleMissionItem(_master.get(), false, false, &owner);
        item->setCoordinate(QGeoCoordinate(47.1 + i * 0.01, 8.2));
        plan << item;
    }
    plan[0]->speedSection()->setSpecifyFlightSpeed(true);
    plan[0]->speedSection()->flightSpeed()->setRawValue(8.5);
    plan[0]->cameraSection()->cameraAction()->setRawValue(CameraSection::TakePhotoIntervalDistance);
    plan[0]->cameraSection()->cameraPhotoIntervalDistance()->setRawValue(20);
    plan[1]->speedSection()->setSpecifyDescentSpeed(true);
    plan[1]->speedSection()->descentSpeed()->setRawValue(1.5);
    plan[1]->cameraSection()->setSpecifyGimbal(true);
    plan[1]->cameraSection()->gimbalPitch()->setRawValue(-90);

    QObject parent;
    // Takes number 0 like the settings item of a real plan, so the plan's own items start at 1.
    QList<MissionItem*> wire { new MissionItem(0, 16, 0, 0, 0, 0, 0, 47, 8, 400, true, false, &parent) };
    int seq = 1;
    for (SimpleMissionItem* item : plan) {
        item->setSequenceNumber(seq);
        item->appendMissionItems(wire, &parent);
        // Each item may cover several numbers, so the next one starts after the last it used. Both
        // waypoints here have one speed and one camera item: the first covers 1 to 3, the second 4
        // to 6, and with the item numbered 0 that makes 7.
        seq = item->lastSequenceNumber() + 1;
    }
    QCOMPARE(wire.count(), 7);

    QList<MissionItem> copies;
    // The first wire item is skipped because visualList() puts its own item at position 0; keeping
    // both would shift the positions by one.
    for (MissionItem* item : wire.mid(1)) {
        copies << *item;
    }
    auto list = visualList(_master.get(), copies);
    // As a download does: for each waypoint, the speed items before it, then the camera items after it.
    for (int i = 1; i < list->count(); i++) {
        auto* item = list->value<SimpleMissionItem*>(i);
        if (item->command() != 16) {
            continue;
        }
        const int before = list->count();
        item->speedSection()->scanForSection(list.get(), i - 1);
        // Speed items taken from in front of the waypoint move it towards the start, so the index
        // has to follow or the camera scan would begin too late. The first waypoint is at 2; one
        // speed item goes, the index becomes 1, and the camera scan starts at 2. Items the camera
        // scan removes lie behind the index and need no correction.
        i -= before - list->count();
        item->cameraSection()->scanForSection(list.get(), i + 1);
    }
    QCOMPARE(commandsOf(list.get()), (QList<int>{ 16, 16, 16 }));
    auto* first  = list->value<SimpleMissionItem*>(1);
    auto* second = list->value<SimpleMissionItem*>(2);
    QVERIFY(first->speedSection()->specifyFlightSpeed());
    QCOMPARE(first->specifiedFlightSpeed(), 8.5);
    QCOMPARE(first->cameraSection()->cameraAction()->rawValue().toInt(), int(CameraSection::TakePhotoIntervalDistance));
    QCOMPARE(first->cameraSection()->cameraPhotoIntervalDistance()->rawValue().toDouble(), 20.0);
    QVERIFY(second->speedSection()->specifyDescentSpeed());
    QCOMPARE(second->specifiedDescentSpeed(), 1.5);
    QCOMPARE(second->specifiedGimbalPitch(), -90.0);
}

void PlanItemsTest::jsonLoad_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("error");      // empty: loads
    QTest::addColumn<int>("altitudeMode");
    QTest::addColumn<double>("altitude");
    QTest::addColumn<int>("frame");

    // The null in params stands for NaN, which JSON cannot write as a number. The last entry, 35,
    // is the wire altitude, chosen to differ from the 20 in the Altitude key so that a row shows
    // which of the two was used.
    const QString base = QStringLiteral(R"("type":"SimpleItem","command":16,"autoContinue":true,"doJumpId":1,"params":[0,0,0,null,47.1,8.2,35])");
    QTest::newRow("with altitude keys") << QStringLiteral(R"({%1,"frame":0,"AltitudeMode":3,"Altitude":20,"AMSLAltAboveTerrain":null})").arg(base)
        << QString() << 3 << 20.0 << 0;
    // Without the altitude keys, the mode comes from the frame, 10 giving mode 2 and 3 giving mode
    // 1, and the altitude is the 35 from params.
    QTest::newRow("older file, frame 10") << QStringLiteral(R"({%1,"frame":10})").arg(base)
        << QString() << 2 << 35.0 << 10;
    QTest::newRow("older file, frame 3") << QStringLiteral(R"({%1,"frame":3})").arg(base)
        << QString() << 1 << 35.0 << 3;
    QTest::newRow("altitude null") << QStringLiteral(R"({%1,"frame":3,"AltitudeMode":1,"Altitude":null,"AMSLAltAboveTerrain":null})").arg(base)
        << QString() << 1 << NaN << 3;
    // The three altitude keys go together: if one is present, the others are required. A file with
    // two of them is refused instead of being read as an older file.
    QTest::newRow("one altitude key missing") << QStringLiteral(R"({%1,"frame":3,"AltitudeMode":1,"Altitude":20})").arg(base)
        << QStringLiteral("The following required keys are missing: AMSLAltAboveTerrain") << 0 << 0.0 << 0;
    QTest::newRow("altitude mode out of range") << QStringLiteral(R"({%1,"frame":3,"AltitudeMode":42,"Altitude":20,"AMSLAltAboveTerrain":null})").arg(base)
        << QStringLiteral("Invalid altitude mode: 42") << 0 << 0.0 << 0;
    QTest::newRow("wrong item type") << QStringLiteral(R"({"type":"ComplexItem","command":16,"frame":3,"autoContinue":true,"doJumpId":1,"params":[0,0,0,0,0,0,0]})")
        << QStringLiteral("Type found: ComplexItem must be: SimpleItem") << 0 << 0.0 << 0;
}

void PlanItemsTest::jsonLoad()
{
    QFETCH(QString, json);
    QFETCH(QString, error);
    QFETCH(int, altitudeMode);
    QFETCH(double, altitude);
    QFETCH(int, frame);

    const QJsonObject object = QJsonDocument::fromJson(json.toUtf8()).object();
    QVERIFY(!object.isEmpty());
    SimpleMissionItem item(_master.get(), false, true);
    QString errorString;
    // The number passed in, 4, becomes the sequence number, not the doJumpId of 1 in the file.
    // Rows that expect an error compare the exact text and stop there, as the state of an item
    // that failed to load is not checked.
    const bool loaded = item.load(object, 4, errorString);
    if (!error.isEmpty()) {
        QVERIFY(!loaded);
        QCOMPARE(errorString, error);
        return;
    }
    QVERIFY2(loaded, qPrintable(errorString));
    QVERIFY(!item.dirty());
    QCOMPARE(item.sequenceNumber(), 4);
    QCOMPARE(int(item.altitudeMode()), altitudeMode);
    QCOMPARE(item.altitude()->rawValue().toDouble(), altitude);
    QCOMPARE(item.missionItem().frame(), frame);
    QVERIFY(item.speedSection()->available());
}

void PlanItemsTest::jsonSaveWritesAltitudeKeys()
{
    SimpleMissionItem item(_master.get(), false, false);
    item.setCoordinate(QGeoCoordinate(47.1, 8.2));
    item.setSequenceNumber(1);
    item.speedSection()->setSpecifyFlightSpeed(true);
    QJsonArray array;
    item.save(array);
    // Each wire item is saved as an object of its own, the speed first and the waypoint second.
    // The altitude keys belong to the visual item, so they appear in the second object and not in
    // the speed command.
    QCOMPARE(array.count(), 2);
    const QJsonObject speed = array[0].toObject();
    const QJsonObject own   = array[1].toObject();
    QCOMPARE(speed["command"].toInt(), 178);
    QVERIFY(!speed.contains("AltitudeMode"));
    QCOMPARE(own["AltitudeMode"].toInt(), 1);
    QCOMPARE(own["Altitude"].toDouble(), 50.0);
    // No terrain height has arrived, so the value is NaN in memory and null in the file; the key
    // is still written because loading demands all three.
    QVERIFY(own["AMSLAltAboveTerrain"].isNull());

    SimpleMissionItem loaded(_master.get(), false, true);
    QString errorString;
    QVERIFY2(loaded.load(own, 2, errorString), qPrintable(errorString));
    QCOMPARE(loaded.coordinate(), item.coordinate());
    QCOMPARE(loaded.altitude()->rawValue().toDouble(), 50.0);
}

void PlanItemsTest::terrainQueryFollowsCoordinate()
{
    // The list is shared by all fake queries, so it is emptied before the counts below start from
    // zero.
    FakeTerrainQuery::requested.clear();
    VisualMissionItem::setTerrainQueryFactory([]() { return new FakeTerrainQuery(); });

    SimpleMissionItem item(_master.get(), false, false);
    item.altitude()->setRawValue(30);
    item.setAltitudeMode(VantoraQmlGlobal::AltitudeModeAboveTerrain);

    // Three moves in a burst: one query, for the last coordinate, 500 ms after it.
    QElapsedTimer burst;
    burst.start();
    for (int i = 0; i < 3; i++) {
        // The moves come at about 0, 100 and 200 ms, each sooner than the delay, so each restarts
        // the wait. The query is due about 700 ms after the start, and the terrain altitude must
        // still be NaN when the loop ends.
        item.setCoordinate(QGeoCoordinate(47.1 + i * 0.001, 8.2));
        QTest::qWait(100);
    }
    QVERIFY(std::isnan(item.terrainAltitude()));
    QTRY_COMPARE(FakeTerrainQuery::requested.count(), 1);
    // The last move of the loop went to 47.1 + 2 * 0.001 = 47.102. Any other value would mean that
    // the query used an earlier position.
    QCOMPARE(FakeTerrainQuery::requested.first(), QGeoCoordinate(47.102, 8.2));
    // The delay's timer may fire up to 5 % early (a coarse timer).
    QVERIFY(burst.elapsed() >= 200 + VisualMissionItem::terrainQueryDelayMsecs * 95 / 100);

    // A newer query supersedes the first: the stale answer is ignored.
    FakeTerrainQuery* stale = FakeTerrainQuery::live.last();
    item.setCoordinate(QGeoCoordinate(47.2, 8.2));
    QTRY_COMPARE(FakeTerrainQuery::requested.count(), 2);
    FakeTerrainQuery* current = FakeTerrainQuery::live.last();
    // The late answer arrives while the newer query is still open. Accepting 999 would give the
    // item the ground height of a place it has left.
    stale->answer(true, 999);
    QVERIFY(std::isnan(item.terrainAltitude()));
    current->answer(true, 410);
    QCOMPARE(item.terrainAltitude(), 410.0);
    // The entered 30 m above ground plus the ground height of 410 gives 440, sent as an absolute
    // altitude. With the height known, the item is ready to be saved.
    QCOMPARE(item.missionItem().param7(), 440.0);
    QCOMPARE(item.readyForSaveState(), VisualMissionItem::ReadyForSave);

    // Latitude and longitude 0: not placed, never queried (not even for the
    // half-way point latitude 0 passes on the way there).
    item.setCoordinate(QGeoCoordinate(0, 0));
    // Waits longer than the query delay, so a request made by mistake would have been counted by
    // now. The event loop running meanwhile also deletes the two answered queries, which is why
    // live can be expected to be empty.
    QTest::qWait(VisualMissionItem::terrainQueryDelayMsecs + 200);
    QCOMPARE(FakeTerrainQuery::requested.count(), 2);
    QVERIFY(FakeTerrainQuery::live.isEmpty());

    // An item that goes takes the query it still waits for with it: the
    // service may never answer it (the station shuts down).
    {
        SimpleMissionItem leaving(_master.get(), false, false);
        leaving.setCoordinate(QGeoCoordinate(47.3, 8.2));
        QTRY_COMPARE(FakeTerrainQuery::requested.count(), 3);
        // One query is open and has no answer when the item leaves the scope. The check after the
        // scope waits for it to disappear without anyone calling answer().
        QCOMPARE(FakeTerrainQuery::live.count(), 1);
    }
    QTRY_VERIFY(FakeTerrainQuery::live.isEmpty());
}

// A plan download builds tens of thousands of items: their facts (and their
// sections' facts) hold no metadata of their own, and items alike share their
// parameters' metadata,
// except parameters listing entries (a value the list lacks is added to it,
// so each item keeps its own list).
void PlanItemsTest::itemsShareParameterMetaData()
{
    QObject owner;
    auto factsOf = [](SimpleMissionItem* item) {
        QList<Fact*> facts { item->altitude(), item->amslAltAboveTerrain() };
        MissionItem& wire = item->missionItem();
        facts << wire.autoContinueFact() << wire.commandFact() << wire.frameFact() << wire.param1Fact() << wire.param2Fact()
              << wire.param3Fact() << wire.param4Fact() << wire.param5Fact() << wire.param6Fact() << wire.param7Fact();
        // Sections are tested for null before use because this helper also runs on the change
        // speed items, while the waypoints are checked separately to have both.
        if (CameraSection* camera = item->cameraSection()) {
            facts << camera->gimbalYaw() << camera->gimbalPitch() << camera->cameraAction() << camera->cameraPhotoIntervalTime()
                  << camera->cameraPhotoIntervalDistance() << camera->cameraMode();
        }
        if (SpeedSection* speed = item->speedSection()) {
            facts << speed->flightSpeed() << speed->climbSpeed() << speed->descentSpeed() << speed->xyzSpeedFact();
        }
        return facts;
    };
    auto listed = [](QmlObjectListModel* list) {
        QList<Fact*> facts;
        for (int i = 0; i < list->count(); i++) {
            facts << list->value<Fact*>(i);
        }
        return facts;
    };

    const MissionItem waypoint(1, 16, 3, 2, 3, 4, NaN, 47.39, 8.54, 30, true, false);
    auto* first  = new SimpleMissionItem(_master.get(), false, waypoint, &owner);
    auto* second = new SimpleMissionItem(_master.get(), false, waypoint, &owner);
    // A parameter may be shown either as a plain text field or in the list for values that can be
    // NaN, as parameter 4 is here, so both lists are joined to cover them all.
    const QList<Fact*> firstText  = listed(first->textFieldFacts()) + listed(first->nanFacts());
    const QList<Fact*> secondText = listed(second->textFieldFacts()) + listed(second->nanFacts());
    // Keeps the loop below from passing on an empty list, where it would compare nothing.
    QVERIFY(firstText.count() >= 4);
    QCOMPARE(firstText.count(), secondText.count());
    for (int i = 0; i < firstText.count(); i++) {
        // Compares pointers, not contents: both items have to use the very same metadata object,
        // since equal copies would cost the memory that sharing is meant to save.
        QCOMPARE(firstText[i]->metaData(), secondText[i]->metaData());
    }

    // Change speed: the speed type lists its entries, per item.
    const MissionItem speed(2, 178, 2, 7, 5, -1, 0, 0, 0, 0, true, false);
    auto* third  = new SimpleMissionItem(_master.get(), false, speed, &owner);
    auto* fourth = new SimpleMissionItem(_master.get(), false, speed, &owner);
    QVERIFY(third->comboboxFacts()->count() > 0);
    Fact* thirdType  = third->comboboxFacts()->value<Fact*>(0);
    Fact* fourthType = fourth->comboboxFacts()->value<Fact*>(0);
    QVERIFY(thirdType->metaData() != fourthType->metaData());
    // Read before the third item is asked for its index, so it is the length of the list without
    // the extra entry. The new entry goes to the end, hence an index equal to this count.
    const int entries = fourthType->enumStrings().count();
    QCOMPARE(thirdType->enumIndex(), entries);   // 7 is no entry: added to this item's list
    QCOMPARE(thirdType->enumStrings().count(), entries + 1);
    // The fourth item holds the same 7, but its list must not grow because of what happened to the
    // third. With shared metadata it would have gained the entry too.
    QCOMPARE(fourthType->enumStrings().count(), entries);

    QVERIFY(first->cameraSection() && first->speedSection());
    for (SimpleMissionItem* item : { first, second, third, fourth }) {
        for (Fact* fact : factsOf(item) + listed(item->comboboxFacts())) {
            // A fact that had metadata of its own would have it as a direct child object, so
            // finding none proves that it borrows it. The name in the message tells which fact
            // broke the rule.
            QVERIFY2(fact->findChildren<FactMetaData*>(QString(), Qt::FindDirectChildrenOnly).isEmpty(), qPrintable(fact->name()));
        }
    }
}

// The editor's latitude and longitude fields check typed text through their
// facts: off the globe is refused with the limits the fields take, the last
// digit inside is taken. So do the raw editor's Lat/X and Lon/Y (shown for an
// item the friendly editor cannot show, here one that does not go on by
// itself) while the frame is a global one; in another frame they are metres.
void PlanItemsTest::typedCoordinateChecked_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("frame");         // the item's frame, then the one it is given (if not -1)
    QTest::addColumn<int>("laterFrame");
    QTest::addColumn<bool>("autoContinue");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("error");

    const QString latitudeLimits  = QStringLiteral("Value must be within -90 and 90");
    const QString longitudeLimits = QStringLiteral("Value must be within -180 and 180");
    // The limits themselves are valid: 90 passes and 90.0000001 is refused, one step in the
    // seventh decimal. NaN and infinity do parse as numbers, so they get the range message,
    // whereas text such as "north" gets "Invalid number".
    QTest::newRow("latitude 180")           << 16 << 3 << -1 << true << "Latitude" << "180" << latitudeLimits;
    QTest::newRow("latitude -91")           << 16 << 3 << -1 << true << "Latitude" << "-91" << latitudeLimits;
    QTest::newRow("latitude 90.0000001")    << 16 << 3 << -1 << true << "Latitude" << "90.0000001" << latitudeLimits;
    QTest::newRow("latitude -90.0000001")   << 16 << 3 << -1 << true << "Latitude" << "-90.0000001" << latitudeLimits;
    QTest::newRow("latitude NaN")           << 16 << 3 << -1 << true << "Latitude" << "nan" << latitudeLimits;
    QTest::newRow("latitude infinite")      << 16 << 3 << -1 << true << "Latitude" << "inf" << latitudeLimits;
    QTest::newRow("latitude 90")            << 16 << 3 << -1 << true << "Latitude" << "90" << QString();
    QTest::newRow("latitude 89.9999999")    << 16 << 3 << -1 << true << "Latitude" << "89.9999999" << QString();
    QTest::newRow("latitude -90")           << 16 << 3 << -1 << true << "Latitude" << "-90" << QString();
    QTest::newRow("latitude not a number")  << 16 << 3 << -1 << true << "Latitude" << "north" << QStringLiteral("Invalid number");
    QTest::newRow("longitude 180.0000001")  << 16 << 3 << -1 << true << "Longitude" << "180.0000001" << longitudeLimits;
    QTest::newRow("longitude -180.0000001") << 16 << 3 << -1 << true << "Longitude" << "-180.0000001" << longitudeLimits;
    QTest::newRow("longitude 214.7483647")  << 16 << 3 << -1 << true << "Longitude" << "214.7483647" << longitudeLimits;
    QTest::newRow("longitude 180")          << 16 << 3 << -1 << true << "Longitude" << "180" << QString();
    QTest::newRow("longitude -179.9999999") << 16 << 3 << -1 << true << "Longitude" << "-179.9999999" << QString();
    QTest::newRow("takeoff latitude 180")   << 22 << 3 << -1 << true << "Latitude" << "180" << latitudeLimits;
    QTest::newRow("takeoff longitude -181") << 22 << 3 << -1 << true << "Longitude" << "-181" << longitudeLimits;
    QTest::newRow("takeoff latitude -45")   << 22 << 3 << -1 << true << "Latitude" << "-45" << QString();
    QTest::newRow("raw global Lat/X 180")   << 16 << 0 << -1 << false << "Lat/X" << "180" << latitudeLimits;
    QTest::newRow("raw global int Lon/Y 181") << 16 << 6 << -1 << false << "Lon/Y" << "181" << longitudeLimits;
    QTest::newRow("raw terrain Lat/X -91")  << 16 << 10 << -1 << false << "Lat/X" << "-91" << latitudeLimits;
    QTest::newRow("raw global Lat/X 89")    << 16 << 3 << -1 << false << "Lat/X" << "89" << QString();
    QTest::newRow("raw local Lat/X 180")    << 16 << 1 << -1 << false << "Lat/X" << "180" << QString();
    QTest::newRow("raw local Lon/Y 500")    << 16 << 1 << -1 << false << "Lon/Y" << "500" << QString();
    // These last two rows change the frame after the fields were made. The same 180 or 500 is then
    // judged by the new frame, as degrees in frame 3 and as metres in frame 1.
    QTest::newRow("raw local made global")  << 16 << 1 << 3 << false << "Lat/X" << "180" << latitudeLimits;
    QTest::newRow("raw global made local")  << 16 << 0 << 1 << false << "Lon/Y" << "500" << QString();
}

void PlanItemsTest::typedCoordinateChecked()
{
    QFETCH(int, command);
    QFETCH(int, frame);
    QFETCH(int, laterFrame);
    QFETCH(bool, autoContinue);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, error);

    QObject owner;
    const MissionItem wire(1, command, frame, 0, 0, 0, NaN, 47.39, 8.54, 30, autoContinue, false);
    auto* item = new SimpleMissionItem(_master.get(), false, wire, &owner);
    // The fields are fetched before the frame changes on purpose: an editor that is already open
    // keeps the same facts, so their limits have to follow the frame without the list being built
    // again.
    QmlObjectListModel* fields = item->textFieldFacts();
    if (laterFrame >= 0) {
        item->missionItem().setFrame(laterFrame);
    }
    Fact* fact = nullptr;
    for (int i = 0; i < fields->count(); i++) {
        if (fields->value<Fact*>(i)->name() == field) {
            fact = fields->value<Fact*>(i);
        }
    }
    QVERIFY2(fact, qPrintable(field));
    QCOMPARE(fact->validate(typed, false), error);
    // With true as the second argument, validate() checks just that the text converts to a number,
    // so the range messages disappear and "Invalid number" remains.
    QCOMPARE(fact->validate(typed, true), error == QStringLiteral("Invalid number") ? error : QString());
    // Checking typed text must not change the item. Rows that set a later frame are let off,
    // because setFrame() itself may mark the item as changed.
    QVERIFY(!item->dirty() || laterFrame >= 0);
}

// The editor's fields of parameters counted in seconds take no negative
// number (the delay of "Delay until" takes -1, its time-of-day mode); other
// parameters keep their ranges. A value a vehicle or a file gives is kept as
// it is: the minimum is the editor's check of typed text.
void PlanItemsTest::typedDurationChecked_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("error");

    // The upper limit is the largest double in six digits, which means there is no maximum in
    // practice. The text has to match the message exactly.
    const QString notNegative = QStringLiteral("Value must be within 0 and 1.79769e+308");
    QTest::newRow("waypoint hold -5")           << 16 << "Hold" << "-5" << notNegative;
    QTest::newRow("waypoint hold -0.1")         << 16 << "Hold" << "-0.1" << notNegative;
    QTest::newRow("waypoint hold 0")            << 16 << "Hold" << "0" << QString();
    QTest::newRow("waypoint hold 30")           << 16 << "Hold" << "30" << QString();
    // A counterexample on the same command: acceptance is not a time, so -5 is still taken. It
    // proves that the minimum belongs to single parameters and not to all fields of the item.
    QTest::newRow("waypoint acceptance -5")     << 16 << "Acceptance" << "-5" << QString();
    QTest::newRow("do follow time to land -1")  << 32 << "Time to land" << "-1" << notNegative;
    QTest::newRow("loiter time hold -1")        << 19 << "Hold" << "-1" << notNegative;
    QTest::newRow("spline hold -1")             << 82 << "Hold" << "-1" << notNegative;
    QTest::newRow("altitude wait wiggle -1")    << 83 << "Wiggle Time" << "-1" << notNegative;
    QTest::newRow("delay until -1")             << 93 << "Delay" << "-1" << QString();
    QTest::newRow("delay until -2")             << 93 << "Delay" << "-2" << QStringLiteral("Value must be within -1 and 1.79769e+308");
    QTest::newRow("delay until hour -1")        << 93 << "Hour (UTC)" << "-1" << QString();
    QTest::newRow("condition delay -1")         << 112 << "Delay" << "-1" << notNegative;
    QTest::newRow("condition delay 10")         << 112 << "Delay" << "10" << QString();
    QTest::newRow("repeat relay period -0.5")   << 182 << "Period" << "-0.5" << notNegative;
    QTest::newRow("repeat servo period -1")     << 184 << "Period" << "-1" << notNegative;
    QTest::newRow("control video interval -1")  << 200 << "Interval" << "-1" << notNegative;
    QTest::newRow("digicam cut off -1")         << 202 << "Cut off" << "-1" << notNegative;
    QTest::newRow("motor test timeout -1")      << 209 << "Timeout" << "-1" << notNegative;
    QTest::newRow("guided limits timeout -1")   << 222 << "Timeout" << "-1" << notNegative;
    QTest::newRow("image capture interval -1")  << 2000 << "Interval" << "-1" << notNegative;
}

void PlanItemsTest::typedDurationChecked()
{
    QFETCH(int, command);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, error);

    QObject owner;
    // All seven parameters are loaded as -3, a value the duration fields would refuse if it were
    // typed. Whichever field a row names, the test can then check that the loaded number survived.
    const MissionItem wire(1, command, 3, -3, -3, -3, -3, -3, -3, -3, true, false);
    auto* item = new SimpleMissionItem(_master.get(), false, wire, &owner);
    QmlObjectListModel* fields = item->textFieldFacts();
    Fact* fact = nullptr;
    QStringList names;
    for (int i = 0; i < fields->count(); i++) {
        // The names are collected so that a field that is not found fails with the list of those
        // that exist, which shows a renamed label at once.
        names << fields->value<Fact*>(i)->name();
        if (names.last() == field) {
            fact = fields->value<Fact*>(i);
        }
    }
    QVERIFY2(fact, qPrintable(names.join(", ")));
    QCOMPARE(fact->validate(typed, false), error);
    // Neither creating the fields nor validating other text may pull the loaded -3 up to the
    // minimum. Doing so would alter a plan just by opening it in the editor.
    QCOMPARE(fact->rawValue().toDouble(), -3.0);
    QVERIFY(!item->dirty());
}

// The time an item adds to the mission's time: its hold or delay as loaded
// (from a vehicle or a file, where a negative one may stand), never less
// than nothing.
void PlanItemsTest::waitNeverShortensTime_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<double>("param1");
    QTest::addColumn<double>("expected");

    QTest::newRow("waypoint hold 5")            << 16 << 5.0 << 5.0;
    QTest::newRow("waypoint hold -5")           << 16 << -5.0 << 0.0;
    // NaN needs a row of its own because a comparison with it is false either way, and a single
    // NaN would turn a whole sum of times into NaN.
    QTest::newRow("waypoint hold NaN")          << 16 << qQNaN() << 0.0;
    QTest::newRow("delay until a time of day")  << 93 << -1.0 << 0.0;
    QTest::newRow("delay 12")                   << 93 << 12.0 << 12.0;
    QTest::newRow("condition delay -2")         << 112 << -2.0 << 0.0;
    QTest::newRow("condition delay 7")          << 112 << 7.0 << 7.0;
    // Parameter 1 of command 19 is a time as well, yet it adds nothing through
    // additionalTimeDelay(). The row keeps the 30 seconds from being reported as a delay here.
    QTest::newRow("loiter time is no delay")    << 19 << 30.0 << 0.0;
}

void PlanItemsTest::waitNeverShortensTime()
{
    QFETCH(int, command);
    QFETCH(double, param1);
    QFETCH(double, expected);

    QObject owner;
    const MissionItem wire(1, command, 3, param1, 0, 0, 0, 47.3, 8.5, 20, true, false);
    auto* item = new SimpleMissionItem(_master.get(), false, wire, &owner);
    QCOMPARE(item->additionalTimeDelay(), expected);
}

// The .moc include that follows holds the meta-object code for the test class. It is needed
// because Q_OBJECT is used in a .cpp file, and it has to come after the class definition.
VNT_TEST_APP_MAIN(PlanItemsTest)
#include "PlanItemsTest.moc"
