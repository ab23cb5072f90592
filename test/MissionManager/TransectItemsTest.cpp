/*
 * Checks which mission items a transect pattern makes of its points. FixedTransectItem takes the
 * place of a real pattern: setKinds stores lists of point kinds and starts the base class's
 * rebuild, which calls back into _rebuildTransectsPhase1 to lay the points out. The tests then
 * call appendMissionItems and compare commands, parameters and numbering with written-out values.
 * One plan controller, made in initTestCase, serves all tests; patterns are made anew in each,
 * with a group name of their own.
 */
#include "AppSettings.h"
#include "MissionItem.h"
#include "PlanMasterController.h"
#include "PlanViewSettings.h"
#include "SettingsManager.h"
#include "TransectStyleComplexItem.h"
#include "VntApplication.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QtTest>

#include <cmath>
#include <memory>

namespace {

constexpr int transectPx4        = 12;
constexpr int transectMultiRotor = 2;

using Kinds = QList<QList<int>>;

// A transect pattern whose transects are handed in by the test.
class FixedTransectItem : public TransectStyleComplexItem
{
public:
    FixedTransectItem(PlanMasterController* master, const QString& group)
        : TransectStyleComplexItem(master, false, group)
    {
        _surveyAreaPolygon.appendVertices(QList<QGeoCoordinate> {
            QGeoCoordinate(47.0, 8.0), QGeoCoordinate(47.001, 8.0), QGeoCoordinate(47.001, 8.001) });
    }

    // Transects of the given point kinds, 10 m apart along a line, 50 m between transects.
    void setKinds(const Kinds& kinds)
    {
        _kinds = kinds;
        _rebuildTransects();
    }

    bool    specifiesCoordinate() const override { return true; }
    void    save(QJsonArray&) override {}
    QString mapVisualQML() const override { return QString(); }
    double  additionalTimeDelay() const override { return 0; }
    QString patternName() const override { return QStringLiteral("Fixed"); }
    bool    load(const QJsonObject&, int, QString&) override { return false; }

protected:
    void _rebuildTransectsPhase1() override
    {
        const QGeoCoordinate origin(47.0, 8.0);
        for (int t = 0; t < _kinds.count(); t++) {
            QList<TransectPoint> transect;
            for (int p = 0; p < _kinds[t].count(); p++) {
                TransectPoint point;
                // Transects lie 50 m apart to the east and each runs north: point 2 of transect 1
                // is 50 m east and 20 m north of the origin.
                point.coordinate = origin.atDistanceAndAzimuth(50.0 * t, 90).atDistanceAndAzimuth(10.0 * p, 0);
                point.kind = _kinds[t][p];
                transect << point;
            }
            // This only appends, so it relies on _transects being empty when the rebuild gets
            // here; otherwise a second setKinds would add to the first.
            _transects << transect;
        }
    }
    void _recalcCameraShots() override { emit cameraShotsChanged(); }

private:
    Kinds _kinds;
};

// Counts up for the life of the process, so no two patterns of a run share a group.
QString freshTransectGroup()
{
    static int n = 0;
    return QStringLiteral("TransectItemsTest%1").arg(++n);
}

} // namespace

// The mission items of a transect pattern: which points carry camera commands,
// condition gates, hover-and-capture stops, and the count the next item is
// numbered from.
class TransectItemsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void items_data();
    void items();
    void frameFollowsDistanceReference();
    void hoverTurnsTurnaroundImagesOff();
    void noTransects();

private:
    std::unique_ptr<PlanMasterController> _master;
};

void TransectItemsTest::initTestCase()
{
    auto* app = vntApp()->toolbox()->settingsManager()->appSettings();
    app->offlineEditingFirmwareClass()->setRawValue(transectPx4);
    app->offlineEditingVehicleClass()->setRawValue(transectMultiRotor);
    _master = std::make_unique<PlanMasterController>();
    _master->setFlyView(false);
    _master->start();
}

void TransectItemsTest::cleanupTestCase()
{
    _master.reset();
}

void TransectItemsTest::items_data()
{
    QTest::addColumn<Kinds>("kinds");
    // Goes into the frontal footprint, the distance between pictures; 0 stands for no camera.
    QTest::addColumn<double>("trigger");
    QTest::addColumn<bool>("hover");
    QTest::addColumn<bool>("imagesInTurnaround");
    QTest::addColumn<double>("turnaround");
    QTest::addColumn<bool>("gate");
    QTest::addColumn<QList<int>>("commands");
    QTest::addColumn<QList<double>>("triggerDistances"); // param1 of every 206, in order

    const int T = TransectPoint::Turnaround, E = TransectPoint::TransectEntry, X = TransectPoint::TransectExit;
    const int H = TransectPoint::HoverCapture, I = TransectPoint::Interior, A = TransectPoint::TerrainAdded;
    const Kinds twoWithTurns { { T, E, X, T }, { T, E, X, T } };
    const Kinds twoBare      { { E, X }, { E, X } };

    // Eight points give eight 16s. The camera starts at the first turnaround, is given its
    // distance again at each entry and is stopped with 0 after the last point; the exits carry
    // nothing.
    QTest::newRow("continuous, turnarounds")
        << twoWithTurns << 25.0 << false << true << 30.0 << false
        << QList<int> { 16, 206, 16, 206, 16, 16, 16, 16, 206, 16, 16, 206 } << QList<double> { 25, 25, 25, 0 };
    // Each transect now has its own pair: 25 after the entry, 0 after the exit.
    QTest::newRow("no images in turnarounds")
        << twoWithTurns << 25.0 << false << false << 30.0 << false
        << QList<int> { 16, 16, 206, 16, 206, 16, 16, 16, 206, 16, 206, 16 } << QList<double> { 25, 0, 25, 0 };
    // Without turnarounds the exit of the first transect carries no stop, so the camera keeps
    // running to the next entry; only the last exit stops it.
    QTest::newRow("continuous, no turnarounds")
        << twoBare << 25.0 << false << true << 0.0 << false
        << QList<int> { 16, 206, 16, 16, 206, 16, 206 } << QList<double> { 25, 25, 0 };
    // Same points and camera commands as the first row, but 4501 takes the place of the 16
    // wherever a 206 follows.
    QTest::newRow("continuous, turnarounds, gate")
        << twoWithTurns << 25.0 << false << true << 30.0 << true
        << QList<int> { 4501, 206, 4501, 206, 16, 16, 16, 4501, 206, 16, 4501, 206 } << QList<double> { 25, 25, 25, 0 };
    // Entry, hover point and exit each get a 2000 after their waypoint, the turnarounds none. The
    // gate setting is on here and must have no effect.
    QTest::newRow("hover and capture never gates")
        << Kinds { { T, E, H, X, T } } << 25.0 << true << false << 30.0 << true
        << QList<int> { 16, 16, 2000, 16, 2000, 16, 2000, 16 } << QList<double> {};
    // Seven points, seven waypoints; with no trigger distance only the H point is followed by a
    // 2000.
    QTest::newRow("no camera: one waypoint per point, hover points still shoot")
        << Kinds { { T, E, H, I, A, X, T } } << 0.0 << false << true << 30.0 << true
        << QList<int> { 16, 16, 16, 2000, 16, 16, 16, 16 } << QList<double> {};
    QTest::newRow("unknown kind gives nothing")
        << Kinds { { E, 9, X } } << 0.0 << false << true << 0.0 << false
        << QList<int> { 16, 16 } << QList<double> {};
}

void TransectItemsTest::items()
{
    QFETCH(Kinds, kinds);
    QFETCH(double, trigger);
    QFETCH(bool, hover);
    QFETCH(bool, imagesInTurnaround);
    QFETCH(double, turnaround);
    QFETCH(bool, gate);
    QFETCH(QList<int>, commands);
    QFETCH(QList<double>, triggerDistances);

    // A plan view setting outside the pattern, so it has to be put back to false at the end.
    vntApp()->toolbox()->settingsManager()->planViewSettings()->useConditionGate()->setRawValue(gate);
    FixedTransectItem item(_master.get(), freshTransectGroup());
    item.cameraCalc()->adjustedFootprintFrontal()->setRawValue(trigger);
    // Hover goes in before the turnaround setting because switching it on clears that one; the
    // other way round the row's value could be overwritten.
    item.hoverAndCapture()->setRawValue(hover);
    item.cameraTriggerInTurnAround()->setRawValue(imagesInTurnaround);
    item.turnAroundDistance()->setRawValue(turnaround);
    item.setSequenceNumber(7);
    // Last, so that the rebuild works with all the settings above.
    item.setKinds(kinds);

    QObject parent;
    QList<MissionItem*> items;
    item.appendMissionItems(items, &parent);

    QList<int> gotCommands;
    QList<double> gotDistances;
    for (int i = 0; i < items.count(); i++) {
        const MissionItem* mi = items[i];
        gotCommands << mi->command();
        QCOMPARE(mi->sequenceNumber(), 7 + i);
        QVERIFY(mi->autoContinue());
        if (mi->command() == 206) {
            gotDistances << mi->param1();
            QCOMPARE(mi->frame(), 2);
            QCOMPARE(mi->param3(), 1.0);
        } else if (mi->command() == 2000) {
            QCOMPARE(mi->frame(), 2);
            QCOMPARE(mi->param3(), 1.0);
            // The picture follows a waypoint that holds for it.
            QCOMPARE(items[i - 1]->command(), 16);
            QCOMPARE(items[i - 1]->param1(), 4.0);
        } else if (mi->command() == 4501) {
            QCOMPARE(mi->param2(), 1.0);
        }
    }
    QCOMPARE(gotCommands, commands);
    QCOMPARE(gotDistances, triggerDistances);
    // The predicted last number has to agree with the items made: twelve items from 7 on end at
    // 18.
    QCOMPARE(item.lastSequenceNumber() - 7 + 1, items.count());
    vntApp()->toolbox()->settingsManager()->planViewSettings()->useConditionGate()->setRawValue(false);
}

void TransectItemsTest::frameFollowsDistanceReference()
{
    FixedTransectItem item(_master.get(), freshTransectGroup());
    item.cameraCalc()->distanceToSurface()->setRawValue(42.0);
    item.setKinds(Kinds { { TransectPoint::TransectEntry, TransectPoint::TransectExit } });
    QObject parent;
    QList<MissionItem*> items;
    item.appendMissionItems(items, &parent);
    // Frame 3 goes with the relative distance, and the 42 m is sent as it is in param7.
    QCOMPARE(items.first()->frame(), 3);
    QCOMPARE(items.first()->param7(), 42.0);

    // Only the manual camera holds an absolute distance.
    item.cameraCalc()->cameraName()->setRawValue(CameraCalc::manualCameraName());
    item.cameraCalc()->setDistanceToSurfaceRelative(false);
    // appendMissionItems adds to the list, so without this first() would still be the old item.
    // Clearing drops only the pointers.
    items.clear();
    item.appendMissionItems(items, &parent);
    QCOMPARE(items.first()->frame(), 0);
}

void TransectItemsTest::hoverTurnsTurnaroundImagesOff()
{
    FixedTransectItem item(_master.get(), freshTransectGroup());
    item.cameraTriggerInTurnAround()->setRawValue(true);
    item.hoverAndCapture()->setRawValue(true);
    QVERIFY(!item.cameraTriggerInTurnAround()->rawValue().toBool());

    item.refly90Degrees()->setRawValue(true);
    // Following terrain undoes three settings at once: the refly, the hover left on from above and
    // the relative distance.
    item.setFollowTerrain(true);
    QVERIFY(!item.refly90Degrees()->rawValue().toBool());
    QVERIFY(!item.hoverAndCapture()->rawValue().toBool());
    QVERIFY(!item.cameraCalc()->distanceToSurfaceRelative());
}

void TransectItemsTest::noTransects()
{
    FixedTransectItem item(_master.get(), freshTransectGroup());
    item.setSequenceNumber(4);
    item.setKinds(Kinds {});
    QVERIFY(item.visualTransectPoints().isEmpty());
    QVERIFY(!item.coordinate().isValid());
    QCOMPARE(item.complexDistance(), 0.0);
    // No items: the item keeps its own number and is not ready to save.
    QCOMPARE(item.lastSequenceNumber(), 4);
    // An empty pattern is short of data, not of terrain, and that alone does not make it
    // incomplete.
    QCOMPARE(item.readyForSaveState(), VisualMissionItem::NotReadyForSaveData);
    QVERIFY(!item.isIncomplete());
}

VNT_TEST_APP_MAIN(TransectItemsTest)
#include "TransectItemsTest.moc"
