// What a map draws of a long plan: the items inside the area it shows, one
// per cell of a grid over it (the vehicle's current item always), and the
// path without the vertices a pixel cannot tell apart.

#include "MissionController.h"
#include "PlanItemWindow.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "VisualMissionItem.h"
#include "VntTestApp.h"

#include <QGeoCoordinate>
#include <QGeoRectangle>
#include <QtTest>

#include <memory>

namespace {

std::unique_ptr<PlanMasterController> planView()
{
    auto master = std::make_unique<PlanMasterController>();
    master->setFlyView(false);
    master->start();
    return master;
}

QVariantList pathOf(const QList<QGeoCoordinate>& coordinates)
{
    QVariantList path;
    for (const QGeoCoordinate& coordinate : coordinates) {
        path.append(QVariant::fromValue(coordinate));
    }
    return path;
}

} // namespace

class PlanItemWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void pickOnePerCell_data();
    void pickOnePerCell();
    void controllerHandsItemsWithKeys();
    void thinPath_data();
    void thinPath();
};

void PlanItemWindowTest::pickOnePerCell_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("keep");
    QTest::addColumn<QList<int>>("expected");

    // Items 1..6 (indexes) at longitudes 8.5005, 8.5015, ... 8.5055 on one
    // latitude, items 7 and 8 outside the area (west of it, north of it).
    // The area spans 8.5 .. 8.51: ten columns of 0.001 degrees.
    QTest::newRow("a cell each") << 10 << 1 << -1 << QList<int> { 1, 2, 3, 4, 5, 6 };
    // Five columns of 0.002: items 1 and 2 | 3 and 4 | 5 and 6.
    QTest::newRow("two to a cell, the first wins") << 5 << 1 << -1 << QList<int> { 1, 3, 5 };
    QTest::newRow("the kept item in a taken cell") << 5 << 1 << 4 << QList<int> { 1, 3, 4, 5 };
    QTest::newRow("one cell") << 1 << 1 << -1 << QList<int> { 1 };
    QTest::newRow("no grid") << 0 << 1 << -1 << QList<int> {};
}

void PlanItemWindowTest::pickOnePerCell()
{
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(int, keep);
    QFETCH(QList<int>, expected);

    auto master = planView();
    MissionController* mission = master->missionController();
    for (int i = 1; i <= 6; i++) {
        QVERIFY(mission->insertSimpleMissionItem(QGeoCoordinate(47.3955, 8.4995 + i * 0.001, 30), -1));
    }
    QVERIFY(mission->insertSimpleMissionItem(QGeoCoordinate(47.3955, 8.49, 30), -1));
    QVERIFY(mission->insertSimpleMissionItem(QGeoCoordinate(47.41, 8.503, 30), -1));
    QCOMPARE(mission->visualItems()->count(), 9);
    const QGeoRectangle area(QGeoCoordinate(47.40, 8.50), QGeoCoordinate(47.39, 8.51));

    const int keepSequenceNumber = keep >= 0 ? mission->visualItems()->value<VisualMissionItem*>(keep)->sequenceNumber() : -1;
    QCOMPARE(PlanItemWindow::pick(*mission->visualItems(), area, columns, rows, keepSequenceNumber), expected);
}

// The controller hands QML each picked item with a key of its own; the
// planned home (item 0) is never among them, even inside the area.
void PlanItemWindowTest::controllerHandsItemsWithKeys()
{
    auto master = planView();
    MissionController* mission = master->missionController();
    QVERIFY(mission->insertSimpleMissionItem(QGeoCoordinate(47.3955, 8.501, 30), -1));
    QVERIFY(mission->insertSimpleMissionItem(QGeoCoordinate(47.3955, 8.509, 30), -1));
    QVERIFY(mission->plannedHomePosition().isValid());
    const QGeoCoordinate home = mission->plannedHomePosition();
    const QGeoRectangle area(QGeoCoordinate(qMax(47.40, home.latitude() + 0.01), qMin(8.50, home.longitude() - 0.01)),
                             QGeoCoordinate(qMin(47.39, home.latitude() - 0.01), qMax(8.51, home.longitude() + 0.01)));

    const QVariantList picked = mission->mapWindowItems(area, 100, 100, -1);
    QCOMPARE(picked.count(), 2);
    QSet<QString> keys;
    for (int i = 0; i < picked.count(); i++) {
        const QVariantMap entry = picked[i].toMap();
        QCOMPARE(entry.value(QStringLiteral("item")).value<QObject*>(), mission->visualItems()->get(i + 1));
        keys.insert(entry.value(QStringLiteral("key")).toString());
    }
    QCOMPARE(keys.count(), 2);
    QVERIFY(!keys.contains(QString()));
}

void PlanItemWindowTest::thinPath_data()
{
    QTest::addColumn<QVariantList>("path");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<int>("maxRun");
    QTest::addColumn<QList<int>>("kept");   // indexes into path

    QList<QGeoCoordinate> straight;
    for (int i = 0; i < 10; i++) {
        straight.append(QGeoCoordinate(47.39, 8.5 + i * 0.001));
    }
    QTest::newRow("a straight run to its ends") << pathOf(straight) << 1e-5 << 64 << QList<int> { 0, 9 };
    QTest::newRow("a straight run cut every 4 steps") << pathOf(straight) << 1e-5 << 4 << QList<int> { 0, 4, 8, 9 };
    // A zigzag 0.001 degrees high: kept whole at a small tolerance, a line at a large one.
    QList<QGeoCoordinate> zigzag;
    for (int i = 0; i < 6; i++) {
        zigzag.append(QGeoCoordinate(47.39 + (i % 2) * 0.001, 8.5 + i * 0.001));
    }
    QTest::newRow("a zigzag above the tolerance") << pathOf(zigzag) << 1e-4 << 64 << QList<int> { 0, 1, 2, 3, 4, 5 };
    QTest::newRow("a zigzag below the tolerance") << pathOf(zigzag) << 1e-2 << 64 << QList<int> { 0, 5 };
    // A turn back: the far end stays although the line from start to finish passes near the rest.
    const QList<QGeoCoordinate> turn { QGeoCoordinate(47.39, 8.50), QGeoCoordinate(47.39, 8.51), QGeoCoordinate(47.39, 8.5001) };
    QTest::newRow("a turn back") << pathOf(turn) << 1e-4 << 64 << QList<int> { 0, 1, 2 };
    QTest::newRow("no tolerance") << pathOf(zigzag) << 0.0 << 64 << QList<int> { 0, 1, 2, 3, 4, 5 };
    QTest::newRow("two vertices") << pathOf(turn.mid(0, 2)) << 1.0 << 64 << QList<int> { 0, 1 };
}

void PlanItemWindowTest::thinPath()
{
    QFETCH(QVariantList, path);
    QFETCH(double, tolerance);
    QFETCH(int, maxRun);
    QFETCH(QList<int>, kept);

    QVariantList expected;
    for (int index : kept) {
        expected.append(path[index]);
    }
    const QVariantList thinned = PlanItemWindow::thinPath(path, tolerance, maxRun);
    QCOMPARE(thinned.count(), expected.count());
    for (int i = 0; i < thinned.count(); i++) {
        QCOMPARE(thinned[i].value<QGeoCoordinate>(), expected[i].value<QGeoCoordinate>());
    }
}

VNT_TEST_APP_MAIN(PlanItemWindowTest)
#include "PlanItemWindowTest.moc"
