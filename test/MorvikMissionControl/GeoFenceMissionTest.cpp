// The geofence mission: its fences, the default circle and square, removal,
// the fence items the vehicle gets, and the mission's file name.

#include "AppSettings.h"
#include "Fact.h"
#include "GeoFenceMission.h"
#include "MissionItem.h"
#include "MorvikGeoFenceMission.h"
#include "MorvikMapPolygon.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "VntApplication.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

const QGeoCoordinate kFenceCenter(47.5, 8.5);

// "cmd frame p1 p2 p3 p4 lat lon p7 autocontinue current", coordinates to 7 decimals.
QString fenceItemLine(const MissionItem* item)
{
    // Each arg() fills the lowest-numbered marker still left, so the order of the calls is the
    // order of the fields. Turning items into text lets items() compare a whole list at once and
    // shows the differing line on failure.
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11")
        .arg(item->command()).arg(item->frame()).arg(item->param1()).arg(item->param2()).arg(item->param3())
        .arg(item->param4()).arg(item->param5(), 0, 'f', 7).arg(item->param6(), 0, 'f', 7).arg(item->param7())
        .arg(item->autoContinue() ? 1 : 0).arg(item->isCurrentItem() ? 1 : 0);
}

// Gives the expected line for one polygon corner, with the polygon's vertex count as the first
// parameter. For command 5002 and 4 corners it reads "5002 0 4 0 0 0", then the coordinates, then
// three zeros.
QString vertexLine(int command, int count, const QGeoCoordinate& vertex)
{
    return QStringLiteral("%1 0 %2 0 0 0 %3 %4 0 0 0").arg(command).arg(count)
        .arg(vertex.latitude(), 0, 'f', 7).arg(vertex.longitude(), 0, 'f', 7);
}

} // namespace

// Each test builds its own missions or fences, so no fence passes from one test to the next. Only
// missionFileName writes an application setting, which it resets at its end.
class GeoFenceMissionTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this slot once, before the first test.
    void initTestCase() { VntTestApp::captureConsole(); }
    void defaultCircle();
    void defaultSquare();
    void items_data();
    void items();
    void removeFence();
    void polygonBelongsToFence();
    void writes();
    void createMissionFromVehicleChangesNothing();
    void missionFileName();
};

void GeoFenceMissionTest::defaultCircle()
{
    MorvikGeoFenceMission mission(QStringLiteral("Fence"));
    QCOMPARE(mission.missionType(), int(MorvikMission::FenceType));
    QCOMPARE(mission.currentFenceIndex(), 0);
    QVERIFY(!mission.visibleOnMap());
    QSignalSpy currentSpy(&mission, &MorvikGeoFenceMission::currentFenceIndexChanged);
    mission.createDefaultCircleFence(kFenceCenter, 150);
    mission.createDefaultCircleFence(kFenceCenter, 1000);
    QCOMPARE(mission.fences()->count(), 2);
    // The index is 0 before any fence exists and 1 after two creations, yet two signals are
    // expected. A setter that kept silent on an equal value would give only one.
    QCOMPARE(currentSpy.count(), 2);
    QCOMPARE(mission.currentFenceIndex(), 1);
    auto* fence = mission.fences()->value<GeoFenceMission*>(0);
    // The mission is the QObject parent, so the fence is destroyed with it at the latest.
    QCOMPARE(fence->parent(), &mission);
    QCOMPARE(fence->geoFenceType(), int(GeoFenceMission::GeoFenceCircleType));
    QVERIFY(fence->inclusion());
    QCOMPARE(fence->circleRadius(), 150.0);
    QCOMPARE(fence->circleCenter(), kFenceCenter);
    QCOMPARE(fence->polygonFence(), nullptr);
}

void GeoFenceMissionTest::defaultSquare()
{
    MorvikGeoFenceMission mission;
    mission.createDefaultPolygonFence(kFenceCenter, 200);
    auto* fence = mission.fences()->value<GeoFenceMission*>(0);
    QCOMPARE(fence->geoFenceType(), int(GeoFenceMission::GeoFencePolygonType));
    QVERIFY(fence->inclusion());
    // A polygon fence still answers the circle getters, with a radius of 1000 unrelated to the
    // side of 200 and an invalid centre. Callers have to look at geoFenceType first.
    QCOMPARE(fence->circleRadius(), 1000.0);
    QVERIFY(!fence->circleCenter().isValid());
    MorvikMapPolygon* polygon = fence->polygonFence();
    QVERIFY(polygon);
    QCOMPARE(polygon->count(), 4);
    // Corners at half the diagonal (side × 0.5 × 1.41421) and azimuths -45, 45, 135, 225.
    const double halfDiagonal = 200 * 0.5 * 1.41421;
    // Clockwise from the north-west corner, each about 141.4 m from the centre. The order counts,
    // as corners are compared by index.
    const double azimuths[] = { -45, 45, 135, 225 };
    for (int i = 0; i < 4; i++) {
        const QGeoCoordinate corner = polygon->path()[i].value<QGeoCoordinate>();
        QCOMPARE(corner, kFenceCenter.atDistanceAndAzimuth(halfDiagonal, azimuths[i]));
    }
    // The centre written afterwards moved nothing.
    QCOMPARE(polygon->center(), kFenceCenter);
}

// The fences column is a small script that items() reads: words separated by commas, where one
// starting with "circle" makes a 150 m circle, "square-out" a square with 100 m sides, and any
// other word a pentagon. The ending "-out" makes the fence an exclusion. A new word here needs its
// own branch there.
void GeoFenceMissionTest::items_data()
{
    QTest::addColumn<QString>("fences");
    QTest::addColumn<QStringList>("expected");

    const QGeoCoordinate c = kFenceCenter;
    QTest::newRow("no fence") << "" << QStringList{};
    // A circle takes a single item, with the radius as its first parameter and the centre as its
    // coordinates. Inclusion is command 5003, exclusion 5004.
    QTest::newRow("inclusion circle of 150 m") << "circle"
        << QStringList{ QStringLiteral("5003 0 150 0 0 0 %1 %2 0 0 0").arg(c.latitude(), 0, 'f', 7).arg(c.longitude(), 0, 'f', 7) };
    QTest::newRow("exclusion circle") << "circle-out"
        << QStringList{ QStringLiteral("5004 0 150 0 0 0 %1 %2 0 0 0").arg(c.latitude(), 0, 'f', 7).arg(c.longitude(), 0, 'f', 7) };

    // A polygon gives one item per corner, and each repeats the total of 4. Command 5002 marks
    // exclusion, 5001 inclusion.
    QStringList square;
    for (double azimuth : { -45.0, 45.0, 135.0, 225.0 }) {
        square << vertexLine(5002, 4, c.atDistanceAndAzimuth(100 * 0.5 * 1.41421, azimuth));
    }
    QTest::newRow("exclusion square") << "square-out" << square;

    // Azimuths run 0, 72, 144, 216 and 288. The circle's item must come after all five vertices,
    // because items follow the order of the fences.
    QStringList pentagonThenCircle;
    for (int i = 0; i < 5; i++) {
        pentagonThenCircle << vertexLine(5001, 5, c.atDistanceAndAzimuth(300, i * 72));
    }
    pentagonThenCircle << QStringLiteral("5003 0 150 0 0 0 %1 %2 0 0 0").arg(c.latitude(), 0, 'f', 7).arg(c.longitude(), 0, 'f', 7);
    QTest::newRow("five vertices then a circle") << "pentagon,circle" << pentagonThenCircle;
}

void GeoFenceMissionTest::items()
{
    QFETCH(QString, fences);
    QFETCH(QStringList, expected);

    MorvikGeoFenceMission mission;
    // SkipEmptyParts matters for the "no fence" row: without it, splitting an empty text gives one
    // empty word, which would reach the last branch and build a pentagon.
    for (const QString& fence : fences.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (fence.startsWith(QLatin1String("circle"))) {
            mission.createDefaultCircleFence(kFenceCenter, 150);
        } else if (fence == QLatin1String("square-out")) {
            mission.createDefaultPolygonFence(kFenceCenter, 100);
        } else {
            // The vertices go in before the fence is built round the polygon, and addFence then
            // puts the finished fence in the list.
            auto* polygon = new MorvikMapPolygon;
            for (int i = 0; i < 5; i++) {
                polygon->appendVertex(kFenceCenter.atDistanceAndAzimuth(300, i * 72));
            }
            mission.addFence(new GeoFenceMission(true, polygon, &mission));
        }
        if (fence.endsWith(QLatin1String("-out"))) {
            // Fences start as inclusions here, so only the one just appended, at count - 1, is
            // switched.
            mission.fences()->value<GeoFenceMission*>(mission.fences()->count() - 1)->setInclusion(false);
        }
    }

    QList<MissionItem*> items;
    mission.buildMissionItems(items);
    QStringList lines;
    for (const MissionItem* item : qAsConst(items)) {
        lines << fenceItemLine(item);
        // Building leaves every sequence number at 0, so the position in the list is the only
        // order the items have at this stage.
        QCOMPARE(item->sequenceNumber(), 0);
        // The mission owns the items it builds, which is why the test does not delete them.
        QCOMPARE(item->parent(), &mission);
    }
    QCOMPARE(lines, expected);
}

void GeoFenceMissionTest::removeFence()
{
    MorvikGeoFenceMission mission;
    // Radii of 100, 101 and 102 tell the fences apart: once the first is gone, index 0 must show
    // 101.
    for (int i = 0; i < 3; i++) {
        mission.createDefaultCircleFence(kFenceCenter, 100 + i);
    }
    QCOMPARE(mission.currentFenceIndex(), 2);
    QPointer<QObject> removed = mission.fences()->get(0);
    mission.removeFence(0);
    QCOMPARE(mission.fences()->count(), 2);
    QCOMPARE(mission.currentFenceIndex(), 0);
    QCOMPARE(mission.fences()->value<GeoFenceMission*>(0)->circleRadius(), 101.0);
    // An object released with deleteLater goes only when its DeferredDelete event is handled.
    // Control does not return to an event loop inside this function, so those events are sent by
    // hand before the guarded pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(removed.isNull());

    // Outside the list: nothing removed, but the current fence still goes back to 0.
    mission.setCurrentFenceIndex(1);
    mission.removeFence(7);
    QCOMPARE(mission.fences()->count(), 2);
    QCOMPARE(mission.currentFenceIndex(), 0);

    MorvikGeoFenceMission single;
    single.createDefaultCircleFence(kFenceCenter, 100);
    // The setter accepts 3 although the list holds one fence. Removing the last fence then leaves
    // that index alone and sends no signal, unlike the removals above, which return it to 0. The
    // spy is created after this call so that it counts the removal only.
    single.setCurrentFenceIndex(3);
    QSignalSpy currentSpy(&single, &MorvikGeoFenceMission::currentFenceIndexChanged);
    single.removeFence(0);
    QCOMPARE(single.fences()->count(), 0);
    QCOMPARE(single.currentFenceIndex(), 3);
    QCOMPARE(currentSpy.count(), 0);
}

void GeoFenceMissionTest::polygonBelongsToFence()
{
    MorvikGeoFenceMission mission;
    mission.createDefaultPolygonFence(kFenceCenter, 100);
    auto* fence = mission.fences()->value<GeoFenceMission*>(0);
    // QPointer turns null when its object is destroyed, so the last check shows that the polygon
    // went together with its parent, the fence.
    QPointer<MorvikMapPolygon> polygon = fence->polygonFence();
    QCOMPARE(polygon->parent(), fence);
    mission.removeFence(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(polygon.isNull());
}

void GeoFenceMissionTest::writes()
{
    GeoFenceMission fence(true, 100, kFenceCenter);
    QSignalSpy radiusSpy(&fence, &GeoFenceMission::radiusCircleChanged);
    QSignalSpy centerSpy(&fence, &GeoFenceMission::centerCircleChanged);
    QSignalSpy inclusionSpy(&fence, &GeoFenceMission::inclusionChanged);
    // The difference is one part in 10^13 of the radius, below the roughly one part in 10^12 that
    // qFuzzyCompare lets pass.
    fence.setCircleRadius(100 + 1e-11);   // fuzzily equal
    fence.setCircleCenter(kFenceCenter);   // always signals
    fence.setInclusion(true);
    QCOMPARE(radiusSpy.count(), 0);
    QCOMPARE(centerSpy.count(), 1);
    QCOMPARE(inclusionSpy.count(), 0);
    // The first real changes of radius and inclusion, so each spy goes from 0 to 1.
    fence.setCircleRadius(101);
    fence.setInclusion(false);
    QCOMPARE(radiusSpy.count(), 1);
    QCOMPARE(inclusionSpy.count(), 1);

    MorvikGeoFenceMission mission;
    QSignalSpy visibleSpy(&mission, &MorvikGeoFenceMission::visibleOnMapChanged);
    QSignalSpy statusSpy(&mission, &MorvikMission::missionStatusChanged);
    // A new mission is already hidden, so this call is silent and only the next one signals. None
    // of the three calls may touch the mission status.
    mission.setVisibleOnMap(false);
    mission.setVisibleOnMap(true);
    mission.setCurrentFenceIndex(0);
    QCOMPARE(visibleSpy.count(), 1);
    QCOMPARE(statusSpy.count(), 0);
}

void GeoFenceMissionTest::createMissionFromVehicleChangesNothing()
{
    MorvikGeoFenceMission mission;
    mission.createDefaultCircleFence(kFenceCenter, 100);
    // A 50 m inclusion circle at 1, 2, unlike the fence already there, so taking it over would
    // show in the count or the radius. It lives on the stack, so the mission must not delete it.
    MissionItem item(0, 5003, 0, 50, 0, 0, 0, 1, 2, 0, false, false);
    mission.createMissionFromVehicle({ &item });
    QCOMPARE(mission.fences()->count(), 1);
    QCOMPARE(mission.fences()->value<GeoFenceMission*>(0)->circleRadius(), 100.0);
}

void GeoFenceMissionTest::missionFileName()
{
    QTemporaryDir saveDir;
    const QString folder = QDir(saveDir.path()).filePath(QStringLiteral("Missions"));
    QVERIFY(QDir().mkpath(folder));
    AppSettings* settings = vntApp()->toolbox()->settingsManager()->appSettings();
    settings->savePath()->setRawValue(saveDir.path());
    // Empty files are enough to occupy the names. With "Fence" and "Fence_1" taken, the first free
    // name is "Fence_2".
    for (const char* name : { "Fence.mission", "Fence_1.mission" }) {
        QFile file(QDir(folder).filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    MorvikGeoFenceMission mission(QStringLiteral("Fence"));
    QSignalSpy nameSpy(&mission, &MorvikMission::nameChanged);
    QSignalSpy addressSpy(&mission, &MorvikMission::addressChanged);
    const QString address = mission.address();
    mission.createMissionFile();
    QCOMPARE(mission.name(), QStringLiteral("Fence_2"));
    // Two signals for two taken names: the name moves from "Fence" to "Fence_2" in two steps.
    QCOMPARE(nameSpy.count(), 2);
    // The file holds the fence at once: never empty in its place.
    QFile written(QDir(folder).filePath(QStringLiteral("Fence_2.mission")));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(written.readAll()).object().value("missionType").toString(), QStringLiteral("FenceType"));
    QVERIFY(!mission.dateUpdate().isEmpty());
    // The address stays the same through the renaming, so it can identify the mission when its
    // name cannot.
    QCOMPARE(addressSpy.count(), 0);
    QCOMPARE(mission.address(), address);

    // The setting outlives this test while the temporary folder is deleted when saveDir goes out
    // of scope, so the path must not stay behind.
    settings->savePath()->setRawValue(QString());
}

VNT_TEST_APP_MAIN(GeoFenceMissionTest)

#include "GeoFenceMissionTest.moc"
