/*
 * Checks a corridor scan item from the drawn line through to the plan file and the QML that shows
 * it. Nearly every test gets an item with fixed camera figures from _newItem, appends line
 * vertices given in metres from one origin, and reads back the passes the item builds from them.
 * The save and load tests feed one item's JSON, whole or with one key altered, to a second item.
 * Each test has its own plan master, which the item is built on, so the item is made after it and
 * released before it.
 */
#include "SavedPatternText.h"
#include "AppSettings.h"
#include "CameraCalc.h"
#include "CorridorScanComplexItem.h"
#include "MissionController.h"
#include "PlanMasterController.h"
#include "SettingsManager.h"
#include "VntApplication.h"
#include "VntGeo.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QJsonArray>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlError>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

constexpr int corridorPx4        = 12;
constexpr int corridorMultiRotor = 2;

const QGeoCoordinate corridorOrigin(47.3977, 8.5456);

QGeoCoordinate corridorAt(double east, double north)
{
    // East comes first here, while convertNedToGeo takes north first. Rebuilding the result from
    // latitude and longitude alone drops the converted altitude (Qt then reports it as NaN), so
    // line vertices are plain map positions.
    QGeoCoordinate coordinate;
    convertNedToGeo(north, east, 0, corridorOrigin, coordinate);
    return QGeoCoordinate(coordinate.latitude(), coordinate.longitude());
}

// Metres east of the origin.
double eastOf(const QGeoCoordinate& coordinate)
{
    // West comes out negative. The offset tests use a line heading north, where left is west, and
    // negate this value: a pass 15 m west gives -15 here and 15 in the tables.
    double north = 0, east = 0, down = 0;
    convertGeoToNed(coordinate, corridorOrigin, north, east, down);
    return east;
}

} // namespace

// The corridor scan: passes across the strip, their order and direction, the
// camera shots and the plan-file object.
class CorridorScanTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after each test or data row, and runs the tests in
    // the order declared here, so editorAndMapVisualLoad has to keep the last place.
    void init();
    void cleanup();

    void passOffsets_data();
    void passOffsets();
    void turnaroundsBehindAndBeyond();
    void entryPointsOrderAndReverse();
    void rotateEntryPointKeepsClean();
    void oneVertexGivesNothing();
    void cameraShotsAlongLine();
    void saveLoadRoundTrip();
    void loadRejects_data();
    void loadRejects();
    void insertedByMissionController();
    void editorAndMapVisualLoad();

private:
    CorridorScanComplexItem* _newItem(double width, double spacing, double turnaround);

    std::unique_ptr<PlanMasterController>    _master;
    std::unique_ptr<CorridorScanComplexItem> _item;
};

void CorridorScanTest::init()
{
    AppSettings* appSettings = vntApp()->toolbox()->settingsManager()->appSettings();
    appSettings->defaultMissionItemAltitude()->setRawValue(50);
    appSettings->offlineEditingFirmwareClass()->setRawValue(corridorPx4);
    appSettings->offlineEditingVehicleClass()->setRawValue(corridorMultiRotor);
    _master = std::make_unique<PlanMasterController>();
    _master->setFlyView(false);
    _master->start();
}

void CorridorScanTest::cleanup()
{
    // The item was built with the plan master's pointer, so it goes first. Objects released with
    // deleteLater() would live on into the next test unless their posted events are delivered
    // here.
    _item.reset();
    _master.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Hands out a pointer that _item still owns: it lasts until cleanup() or the next call. The line
// is left empty, so the tests append vertices once width, spacing and turnaround are already set.
CorridorScanComplexItem* CorridorScanTest::_newItem(double width, double spacing, double turnaround)
{
    _item = std::make_unique<CorridorScanComplexItem>(_master.get(), false, QString());
    CameraCalc* camera = _item->cameraCalc();
    // With the manual camera the two footprint figures are used as given: side is the distance
    // between passes, frontal the 30 m between photos.
    camera->cameraName()->setRawValue(CameraCalc::manualCameraName());
    camera->adjustedFootprintSide()->setRawValue(spacing);
    camera->adjustedFootprintFrontal()->setRawValue(30);
    _item->turnAroundDistance()->setRawValue(turnaround);
    _item->corridorWidth()->setRawValue(width);
    return _item.get();
}

void CorridorScanTest::passOffsets_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("spacing");
    QTest::addColumn<QList<double>>("offsets");   // left of the line positive, in flight order

    // The number of passes is width / spacing rounded up, and the first lies half a spacing inside
    // the left edge. For 50 by 20 that is 3 passes from 25 - 10 = 15, then 20 m further right
    // each: 15, -5, -25. The passes are not centred, so 50 by 40 puts its second at -35, beyond
    // the strip's edge at -25.
    QTest::newRow("50 by 25") << 50.0 << 25.0 << QList<double>{ 12.5, -12.5 };
    QTest::newRow("50 by 20") << 50.0 << 20.0 << QList<double>{ 15, -5, -25 };
    QTest::newRow("50 by 30") << 50.0 << 30.0 << QList<double>{ 10, -20 };
    QTest::newRow("50 by 40") << 50.0 << 40.0 << QList<double>{ 5, -35 };
    // A zero width or a zero spacing still has to give one pass, on the line itself, and not an
    // empty plan or a division by zero.
    QTest::newRow("no width") << 0.0 << 25.0 << QList<double>{ 0 };
    QTest::newRow("no spacing") << 50.0 << 0.0 << QList<double>{ 0 };
}

void CorridorScanTest::passOffsets()
{
    QFETCH(double, width);
    QFETCH(double, spacing);
    QFETCH(QList<double>, offsets);

    CorridorScanComplexItem* item = _newItem(width, spacing, 0);
    // A line heading north: left of it is west.
    item->corridorPolyline()->appendVertices({ corridorAt(0, 0), corridorAt(0, 300), corridorAt(0, 600) });

    const QList<QList<TransectPoint>>& transects = item->transects();
    QCOMPARE(transects.count(), offsets.count());
    for (int i = 0; i < transects.count(); i++) {
        const QList<TransectPoint>& pass = transects[i];
        QCOMPARE(pass.count(), 3);
        QCOMPARE(pass.first().kind, static_cast<int>(TransectPoint::TransectEntry));
        QCOMPARE(pass[1].kind, static_cast<int>(TransectPoint::Interior));
        QCOMPARE(pass.last().kind, static_cast<int>(TransectPoint::TransectExit));
        for (const TransectPoint& point : pass) {
            QVERIFY2(std::fabs(-eastOf(point.coordinate) - offsets[i]) < 0.01,
                     qPrintable(QStringLiteral("pass %1 at %2").arg(i).arg(-eastOf(point.coordinate))));
        }
        // Lawnmower: the second pass flies back south.
        const bool northbound = pass.first().coordinate.latitude() < pass.last().coordinate.latitude();
        QCOMPARE(northbound, i % 2 == 0);
    }

    // The survey area is the strip around the line.
    QCOMPARE(item->surveyAreaPolygon()->count(), 6);
    QVERIFY(std::fabs(item->surveyAreaPolygon()->area() - width * 600) < 1.0);
}

void CorridorScanTest::turnaroundsBehindAndBeyond()
{
    // Zero width leaves one pass, flown on the line, so the four points are turnaround, entry,
    // exit, turnaround.
    CorridorScanComplexItem* item = _newItem(0, 25, 30);
    item->corridorPolyline()->appendVertices({ corridorAt(0, 0), corridorAt(0, 200) });
    const QList<TransectPoint> pass = item->transects().value(0);
    QCOMPARE(pass.count(), 4);
    QCOMPARE(pass.first().kind, static_cast<int>(TransectPoint::Turnaround));
    QCOMPARE(pass.last().kind, static_cast<int>(TransectPoint::Turnaround));
    QVERIFY(std::isnan(pass.first().coordinate.altitude()));
    QVERIFY(pass.first().coordinate.distanceTo(corridorAt(0, -30)) < 0.05);
    QVERIFY(pass.last().coordinate.distanceTo(corridorAt(0, 230)) < 0.05);
}

void CorridorScanTest::entryPointsOrderAndReverse()
{
    CorridorScanComplexItem* item = _newItem(50, 20, 0);
    item->corridorPolyline()->appendVertices({ corridorAt(0, 0), corridorAt(0, 600) });
    QCOMPARE(item->transects().count(), 3);

    // entry point: expected pass offsets in order, and whether the first pass
    // flies north.
    const QList<QList<double>> order { { 15, -5, -25 }, { -25, -5, 15 }, { 15, -5, -25 }, { -25, -5, 15 } };
    // Odd entry points start at the right edge, and 2 and 3 start at the line's far end, so the
    // four values cover the strip's corners. Entry 3 gives offsets -25, -5, 15 with the first pass
    // flown south, the second north and the third south.
    const QList<bool> firstNorthbound { true, true, false, false };
    for (int entry = 0; entry < 4; entry++) {
        QCOMPARE(item->entryPoint(), entry);
        const QList<QList<TransectPoint>>& transects = item->transects();
        for (int i = 0; i < 3; i++) {
            QVERIFY(std::fabs(-eastOf(transects[i].first().coordinate) - order[entry][i]) < 0.01);
            const bool northbound = transects[i].first().coordinate.latitude() < transects[i].last().coordinate.latitude();
            QCOMPARE(northbound, (i % 2 == 0) == firstNorthbound[entry]);
        }
        item->rotateEntryPoint();
    }
    QCOMPARE(item->entryPoint(), 0);
}

void CorridorScanTest::rotateEntryPointKeepsClean()
{
    CorridorScanComplexItem* item = _newItem(50, 20, 0);
    item->corridorPolyline()->appendVertices({ corridorAt(0, 0), corridorAt(0, 600) });
    item->setDirty(false);
    item->rotateEntryPoint();
    QCOMPARE(item->entryPoint(), 1);
    QVERIFY(!item->dirty());
    item->corridorWidth()->setRawValue(60);
    QVERIFY(item->dirty());
}

void CorridorScanTest::oneVertexGivesNothing()
{
    CorridorScanComplexItem* item = _newItem(50, 20, 10);
    item->corridorPolyline()->appendVertex(corridorAt(0, 0));
    QVERIFY(!item->specifiesCoordinate());
    QCOMPARE(item->surveyAreaPolygon()->count(), 0);
    QVERIFY(item->transects().isEmpty());
    QCOMPARE(item->lastSequenceNumber(), item->sequenceNumber());
    item->corridorPolyline()->appendVertex(corridorAt(0, 100));
    QVERIFY(item->specifiesCoordinate());
}

void CorridorScanTest::cameraShotsAlongLine()
{
    CorridorScanComplexItem* item = _newItem(50, 20, 0);
    // Photos on the passes alone: 1000 m / 30 m is 33.3, rounded up to 34 for each of the 3
    // passes, which makes 102.
    item->cameraTriggerInTurnAround()->setRawValue(false);
    item->corridorPolyline()->appendVertices({ corridorAt(0, 0), corridorAt(0, 1000) });
    QCOMPARE(item->cameraShots(), 3 * 34);

    item->cameraTriggerInTurnAround()->setRawValue(true);
    // Now the camera runs on between passes too, so the whole distance is divided and rounded up
    // once, not per pass.
    QCOMPARE(item->cameraShots(), static_cast<int>(std::ceil(item->complexDistance() / 30)));

    item->cameraCalc()->adjustedFootprintFrontal()->setRawValue(0);
    QCOMPARE(item->cameraShots(), 0);

    item->cameraCalc()->adjustedFootprintFrontal()->setRawValue(30);
    QCOMPARE(item->timeBetweenShots(), 30 / 5.0);
}

void CorridorScanTest::saveLoadRoundTrip()
{
    // The line is about 316.2 m long and 40 by 20 gives two passes, so the distance is 2 x 316.2 +
    // 20 = 652.5 m. At 30 m per photo that rounds up to the CameraShots of 22 expected below, and
    // two passes of two points make VisualTransectPoints 4.
    CorridorScanComplexItem* item = _newItem(40, 20, 0);
    item->corridorPolyline()->appendVertices({ corridorAt(0, 0), corridorAt(100, 300) });
    item->rotateEntryPoint();
    item->rotateEntryPoint();

    QJsonArray array;
    item->save(array);
    const QJsonObject saved = array[0].toObject();
    QCOMPARE(saved["version"].toInt(), 2);
    // Every key of the saved object, byte for byte.
    QCOMPARE(savedPatternText(saved),
             QByteArray(
                 R"j({"CorridorWidth":40,"EntryPoint":2,)j"
                 R"j("TransectStyleComplexItem":{"CameraCalc":{"AdjustedFootprintFrontal":30,"AdjustedFootprintSide":20,)j"
                 R"j("CameraName":"Manual (no camera specs)","DistanceToSurface":50,"DistanceToSurfaceRelative":true,)j"
                 R"j("version":1},"CameraShots":22,"CameraTriggerInTurnAround":true,"FollowTerrain":false,)j"
                 R"j("HoverAndCapture":false,"Items":7,"Refly90Degrees":false,"TurnAroundDistance":0,)j"
                 R"j("VisualTransectPoints":4,"version":1},"complexItemType":"CorridorScan","polyline":[[47.3977,8.5456],)j"
                 R"j([47.40039795714243,8.546928645776887]],"type":"ComplexItem","version":2})j"));
    QCOMPARE(saved["type"].toString(), QStringLiteral("ComplexItem"));
    QCOMPARE(saved["complexItemType"].toString(), QStringLiteral("CorridorScan"));
    QCOMPARE(saved["CorridorWidth"].toDouble(), 40.0);
    QCOMPARE(saved["EntryPoint"].toInt(), 2);
    QVERIFY(saved["TransectStyleComplexItem"].isObject());
    const QJsonArray polyline = saved["polyline"].toArray();
    QCOMPARE(polyline.count(), 2);
    QCOMPARE(polyline[0].toArray().count(), 2);   // no altitude
    QVERIFY(!item->corridorPolyline()->dirty());

    QList<MissionItem*> savedItems;
    // Given as parent for the generated items; a QObject deletes its children, so nothing here
    // deletes savedItems by hand.
    QObject parent;
    item->appendMissionItems(savedItems, &parent);

    CorridorScanComplexItem other(_master.get(), false, QString());
    QString error;
    // The sequence number passed in becomes the item's own, and its mission items count on from
    // it: n of them end at 7 + n - 1.
    QVERIFY2(other.load(saved, 7, error), qPrintable(error));
    QCOMPARE(other.sequenceNumber(), 7);
    QCOMPARE(other.corridorWidth()->rawValue().toDouble(), 40.0);
    QCOMPARE(other.entryPoint(), 2);
    QCOMPARE(other.corridorPolyline()->count(), 2);
    QCOMPARE(other.lastSequenceNumber(), 7 + savedItems.count() - 1);
    QVERIFY(std::fabs(other.complexDistance() - item->complexDistance()) < 0.01);
}

void CorridorScanTest::loadRejects_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("error");

    QTest::newRow("old version") << QStringLiteral("version") << QJsonValue(1) << QStringLiteral("CorridorScan complex item version 1 not supported");
    QTest::newRow("other pattern") << QStringLiteral("complexItemType") << QJsonValue(QStringLiteral("StructureScan"))
                                   << QStringLiteral("does not support loading this complex mission item type: ComplexItem:StructureScan");
    // Undefined is the marker loadRejects takes to mean that the key is removed instead of
    // replaced, so this row tests a missing key.
    QTest::newRow("missing width") << QStringLiteral("CorridorWidth") << QJsonValue(QJsonValue::Undefined) << QStringLiteral("CorridorWidth");
}

void CorridorScanTest::loadRejects()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(QString, error);

    CorridorScanComplexItem* item = _newItem(40, 20, 0);
    item->corridorPolyline()->appendVertices({ corridorAt(0, 0), corridorAt(0, 300) });
    QJsonArray array;
    item->save(array);
    QJsonObject object = array[0].toObject();
    if (value.isUndefined()) {
        object.remove(key);
    } else {
        object[key] = value;
    }

    CorridorScanComplexItem other(_master.get(), false, QString());
    QString errorString;
    QVERIFY(!other.load(object, 1, errorString));
    QVERIFY2(errorString.contains(error), qPrintable(errorString));
    // The failed load leaves the item rebuilding again.
    other.corridorPolyline()->clear();
    // The line was emptied first, so these two vertices are the whole line, whatever the failed
    // load had left in it.
    other.corridorPolyline()->appendVertices({ corridorAt(0, 0), corridorAt(0, 300) });
    QVERIFY(!other.transects().isEmpty());
}

void CorridorScanTest::insertedByMissionController()
{
    MissionController* controller = _master->missionController();
    auto* scan = qobject_cast<CorridorScanComplexItem*>(
        controller->insertComplexMissionItem(QStringLiteral("Corridor Scan"), corridorOrigin, 1));
    QVERIFY(scan);
    QCOMPARE(scan->editorQml(), QStringLiteral("qrc:/qml/CorridorScanEditor.qml"));
    QCOMPARE(scan->mapVisualQML(), QStringLiteral("CorridorScanMapVisual.qml"));
    QCOMPARE(scan->patternName(), QStringLiteral("Corridor Scan"));
    QVERIFY(scan->wizardMode());
    scan->corridorPolyline()->appendVertices({ corridorAt(0, 0), corridorAt(0, 300) });
    QVERIFY(!scan->wizardMode());
}

void CorridorScanTest::editorAndMapVisualLoad()
{
    CorridorScanComplexItem* item = _newItem(50, 20, 0);
    item->corridorPolyline()->appendVertices({ corridorAt(0, 0), corridorAt(0, 300) });

    // The map visual draws the pattern's index label from the station's own
    // modules: their types registered and their import path, as in its engine.
    // (Last test of the class: the window it starts changes no other.)
    VntTestApp::startUserInterface();
    QQmlEngine engine;
    engine.setOutputWarningsToStandardError(false);
    engine.addImportPath(QStringLiteral("qrc:/qml"));
    QStringList warnings;
    // A binding error does not stop a component from being created; it is reported as an engine
    // warning, so warnings are gathered here and checked after both files have run.
    connect(&engine, &QQmlEngine::warnings, this, [&warnings](const QList<QQmlError>& errors) {
        for (const QQmlError& error : errors) {
            warnings.append(error.toString());
        }
    });
    for (const QString& name : { QStringLiteral("CorridorScanEditor.qml"), QStringLiteral("CorridorScanMapVisual.qml") }) {
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qml/") + name));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        // The two files name the property differently. It is passed as an initial property so that
        // the first bindings already find the item; set later, they could run against null and
        // warn.
        const QString property = name.endsWith(QLatin1String("Editor.qml")) ? QStringLiteral("missionItem") : QStringLiteral("object");
        std::unique_ptr<QObject> object(component.createWithInitialProperties({ { property, QVariant::fromValue<QObject*>(item) } }));
        QVERIFY2(object, qPrintable(component.errorString()));
        // Work the new object has put off to the event loop runs here, before the object is
        // destroyed at the end of the round, so its warnings count too.
        QCoreApplication::processEvents();
    }
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

VNT_TEST_APP_MAIN(CorridorScanTest)
#include "CorridorScanTest.moc"
