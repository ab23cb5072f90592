/*
 * Drives an editable map polyline and two kinds of map circle through their public calls and
 * compares the state after each step. Every slot builds its own objects on the stack, so slots
 * share just the fixed start point and don't depend on run order. Lines come from eastwardLine,
 * whose leg lengths are known, and consistent then proves that the two views of the vertices still
 * agree. JSON input is literal text parsed by jsonOf or the output of an earlier save. Dirty flags
 * are cleared before an edit, so a later check can be tied to that edit.
 */
#include "Fact.h"
#include "QmlObjectListModel.h"
#include "VntFenceCircle.h"
#include "VntMapCircle.h"
#include "VntMapPolyline.h"
#include "VntQGeoCoordinate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QGeoCoordinate start(47.0, 8.0);

// A line going east in legs of the given lengths (metres).
QList<QGeoCoordinate> eastwardLine(const QList<double>& legs)
{
    // The start point is a vertex too, so n legs give n + 1 vertices: { 100, 100 } gives 3.
    QList<QGeoCoordinate> line { start };
    for (double leg : legs) {
        // Each leg is measured from the vertex before it, not from the start, so { 100, 150 } ends
        // about 250 m away.
        line.append(line.last().atDistanceAndAzimuth(leg, 90));
    }
    return line;
}

// A line keeps its vertices twice, as a list of coordinate values and as a model of coordinate
// objects. An edit that reaches just one of them makes this return false.
bool consistent(VntMapPolyline& polyline)
{
    // The counts are compared first because the loop below uses one index for both containers.
    if (polyline.path().count() != polyline.pathModel().count()) {
        return false;
    }
    for (int i = 0; i < polyline.count(); i++) {
        if (polyline.pathModel().value<VntQGeoCoordinate*>(i)->coordinate() != polyline.path()[i].value<QGeoCoordinate>()) {
            return false;
        }
    }
    return true;
}

// Malformed text or a top-level value that isn't an object gives an empty object. A typing error
// in a test literal therefore shows up as a missing key, not as a parse error.
QJsonObject jsonOf(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

// The editable map polyline (vertex edits, offset copies, length, JSON) and the
// map circle (JSON, dirty rules) with its fence form.
class MapPolylineCircleTest : public QObject
{
    Q_OBJECT

private slots:
    void vertexEdits();
    void badIndexesChangeNothing();
    void offsetPolyline_data();
    void offsetPolyline();
    void lengthAndValidity();
    void jsonRoundTripAndFailure();
    void kmlLoad();

    void circleJson();
    void circleJsonErrors_data();
    void circleJsonErrors();
    void circleDirtyAndCopies();
    void fenceCircle();
};

// Takes one line through a chain of edits, so each step depends on the one before it. The vertex
// count goes 3, 4, 4, 3, 2, 2, 0.
void MapPolylineCircleTest::vertexEdits()
{
    VntMapPolyline line;
    // The spy has to be connected before the append, or it would miss the reset it is there to
    // count.
    QSignalSpy resets(&line.pathModel(), &QAbstractItemModel::modelReset);
    line.appendVertices(eastwardLine({ 100, 100 }));
    // A bulk append must reset the model once for the whole batch, not once for each of the three
    // vertices.
    QCOMPARE(resets.count(), 1);
    QCOMPARE(line.count(), 3);
    QVERIFY(line.dirty());
    QVERIFY(consistent(line));

    // Without this the flag left by the append would satisfy the dirty check after the split.
    line.setDirty(false);
    line.splitSegment(0);
    QCOMPARE(line.count(), 4);
    // The new vertex goes halfway along the 100 m leg, 50 m from the start. It takes index 1 and
    // the later vertices move up by one.
    QVERIFY(qAbs(line.vertexCoordinate(1).distanceTo(start) - 50) < 0.01);
    QVERIFY(line.dirty());
    // The last vertex starts no segment.
    line.splitSegment(3);
    QCOMPARE(line.count(), 4);

    // Selects the last vertex so the removal below it has to shift the selection: index 3 becomes
    // 2 and still names the same vertex.
    line.selectVertex(3);
    line.removeVertex(1);
    QCOMPARE(line.count(), 3);
    QCOMPARE(line.selectedVertex(), 2);
    line.removeVertex(0);
    QCOMPARE(line.count(), 2);
    // Two vertices are the least a line keeps.
    line.removeVertex(0);
    QCOMPARE(line.count(), 2);
    QVERIFY(consistent(line));

    // The model's coordinate object has to follow the new position as well, which the consistent
    // check proves.
    line.adjustVertex(0, QGeoCoordinate(46, 7));
    QCOMPARE(line.vertexCoordinate(0), QGeoCoordinate(46, 7));
    QVERIFY(consistent(line));

    // Clearing isn't held to the two-vertex minimum that limits removeVertex.
    line.clear();
    QCOMPARE(line.count(), 0);
    QCOMPARE(line.pathModel().count(), 0);
}

// Out-of-range indexes must be ignored without a change and without setting the dirty flag. With
// three vertices the valid range is 0 to 2, so 3 is the first index past the end.
void MapPolylineCircleTest::badIndexesChangeNothing()
{
    VntMapPolyline line;
    line.appendVertices(eastwardLine({ 100, 100 }));
    line.setDirty(false);
    // This is a copy by value, so it keeps the old contents even if an edit below wrongly gets
    // through.
    const QVariantList before = line.path();
    for (int index : { -1, 3, 99 }) {
        line.adjustVertex(index, QGeoCoordinate(1, 1));
        line.splitSegment(index);
        line.removeVertex(index);
        // Reading with a bad index is answered with an invalid coordinate, which callers can test
        // for.
        QVERIFY(!line.vertexCoordinate(index).isValid());
    }
    QCOMPARE(line.path(), before);
    QVERIFY(!line.dirty());
    QVERIFY(consistent(line));
}

// The sign picks the side: these lines run east, so a positive distance puts the copy to the left,
// north at azimuth 0, and a negative one to the right, south at 180.
void MapPolylineCircleTest::offsetPolyline_data()
{
    QTest::addColumn<QList<double>>("legs");
    QTest::addColumn<double>("distance");
    QTest::addColumn<double>("azimuth");    // where the copy lies

    QTest::newRow("two vertices, +10 north") << QList<double>{ 200 } << 10.0 << 0.0;
    QTest::newRow("two vertices, -10 south") << QList<double>{ 200 } << -10.0 << 180.0;
    // The middle vertex joins two legs with the same heading, whose offset lines don't cross at a
    // single point. It must still land 10 m north of its original.
    QTest::newRow("collinear three, +10 north") << QList<double>{ 100, 150 } << 10.0 << 0.0;
}

void MapPolylineCircleTest::offsetPolyline()
{
    QFETCH(QList<double>, legs);
    QFETCH(double, distance);
    QFETCH(double, azimuth);

    VntMapPolyline line;
    const QList<QGeoCoordinate> vertices = eastwardLine(legs);
    line.appendVertices(vertices);
    const QList<QGeoCoordinate> copy = line.offsetPolyline(distance);
    // The copy has one vertex for each original vertex, and the loop below relies on that when it
    // pairs them by index.
    QCOMPARE(copy.count(), vertices.count());
    // The line itself is unchanged.
    QCOMPARE(line.coordinateList(), vertices);
    for (int i = 0; i < copy.count(); i++) {
        const double offset = vertices[i].distanceTo(copy[i]);
        // A measured distance has no sign, so it is compared with the absolute value: -10 must
        // also give about 10 m.
        QVERIFY2(qAbs(offset - qAbs(distance)) < 0.05, qPrintable(QStringLiteral("vertex %1 at %2 m").arg(i).arg(offset)));
        // Azimuths wrap at 360, so a copy to the north may read 0.1 or 359.9. The second test
        // handles the wrap: 359.9 - 0 - 360 is -0.1, within half a degree.
        QVERIFY(qAbs(vertices[i].azimuthTo(copy[i]) - azimuth) < 0.5 || qAbs(vertices[i].azimuthTo(copy[i]) - azimuth - 360) < 0.5);
    }

    // An empty line and a single vertex have no direction to offset from, so the answer is an
    // empty list.
    VntMapPolyline small;
    QVERIFY(small.offsetPolyline(10).isEmpty());
    small.appendVertex(start);
    QVERIFY(small.offsetPolyline(10).isEmpty());
}

// Empty and invalid are different states: a line with one vertex is neither empty nor valid, and
// its length is 0.
void MapPolylineCircleTest::lengthAndValidity()
{
    VntMapPolyline line;
    QVERIFY(line.empty());
    QCOMPARE(line.length(), 0.0);
    line.appendVertex(start);
    QVERIFY(!line.isValid());
    QVERIFY(!line.empty());
    QCOMPARE(line.length(), 0.0);
    line.appendVertex(start.atDistanceAndAzimuth(120, 90));
    QVERIFY(line.isValid());
    // The turn to the north shows that length adds up the legs. 120 + 80 gives 200 m, while the
    // straight distance between the ends is only about 144 m.
    line.appendVertex(line.vertexCoordinate(1).atDistanceAndAzimuth(80, 0));
    QVERIFY(qAbs(line.length() - 200) < 0.01);
}

void MapPolylineCircleTest::jsonRoundTripAndFailure()
{
    VntMapPolyline line;
    line.appendVertices(eastwardLine({ 100, 100 }));
    QJsonObject json;
    line.saveToJson(json);
    // The append left the line dirty, so this shows that saving a polyline clears its flag. Saving
    // a circle does not.
    QVERIFY(!line.dirty());
    QCOMPARE(json[QStringLiteral("polyline")].toArray().count(), 3);

    VntMapPolyline loaded;
    QString errorString;
    QVERIFY(loaded.loadFromJson(json, true, errorString));
    QCOMPARE(loaded.coordinateList(), line.coordinateList());
    QVERIFY(!loaded.dirty());
    QVERIFY(consistent(loaded));

    // The first point is good and the second has a string in it. The failed load must leave the
    // line empty, with neither the three old vertices nor the one good point.
    QVERIFY(!loaded.loadFromJson(jsonOf("{\"polyline\": [[47, 8], [47, \"x\"]]}"), true, errorString));
    QVERIFY(!errorString.isEmpty());
    QCOMPARE(loaded.count(), 0);
    QCOMPARE(loaded.pathModel().count(), 0);
}

void MapPolylineCircleTest::kmlLoad()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("line.kml"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // KML writes longitude before latitude, so 8,47 is the place the other tests write as (47, 8).
    file.write("<kml><Document><Placemark><LineString><coordinates>8,47 8.1,47 8.2,47</coordinates></LineString></Placemark></Document></kml>");
    // Closing flushes the buffered text to disk before the loader opens the file by its path.
    file.close();

    VntMapPolyline line;
    QVERIFY(line.loadKMLFile(path));
    QCOMPARE(line.count(), 3);
    QVERIFY(consistent(line));
    // A file that can't be read leaves the loaded vertices in place, unlike a failed JSON load,
    // which empties the line.
    QVERIFY(!line.loadKMLFile(dir.filePath(QStringLiteral("missing.kml"))));
    QCOMPARE(line.count(), 3);
}

void MapPolylineCircleTest::circleJson()
{
    VntMapCircle circle;
    QString errorString;
    QVERIFY(circle.loadFromJson(jsonOf("{\"circle\": {\"center\": [47.1, 8.2], \"radius\": 150}}"), errorString));
    QCOMPARE(errorString, QString());
    QCOMPARE(circle.radius()->rawValue().toDouble(), 150.0);
    QCOMPARE(circle.center(), QGeoCoordinate(47.1, 8.2));
    // The JSON has no key for the direction, so this is the value a circle has without one.
    QVERIFY(circle.clockwiseRotation());
    // Loading leaves a circle dirty, while a loaded polyline comes out unmodified.
    QVERIFY(circle.dirty());
    // The radius fact carries the circle's metadata.
    QCOMPARE(circle.radius()->metaData()->rawUnits(), QStringLiteral("m"));
    QCOMPARE(circle.radius()->metaData()->decimalPlaces(), 1);

    QJsonObject json;
    circle.saveToJson(json);
    const QJsonObject saved = json[QStringLiteral("circle")].toObject();
    QCOMPARE(saved[QStringLiteral("radius")].toDouble(), 150.0);
    // The centre is written as latitude and longitude only, with no third entry for altitude.
    QCOMPARE(saved[QStringLiteral("center")].toArray(), QJsonArray({ 47.1, 8.2 }));
    // Saving leaves the flag to the owner.
    QVERIFY(circle.dirty());

    // A radius with a fraction keeps it.
    VntMapCircle orbit;
    orbit.radius()->setRawValue(25.5);
    QCOMPARE(orbit.radius()->rawValue().toDouble(), 25.5);
}

// Each row breaks one thing, so the expected text belongs to that defect. Missing keys are also
// reported for the object nested under "circle".
void MapPolylineCircleTest::circleJsonErrors_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("error");

    QTest::newRow("no circle") << QByteArray("{}") << QStringLiteral("The following required keys are missing: circle");
    QTest::newRow("radius is a string") << QByteArray("{\"circle\": {\"center\": [47.1, 8.2], \"radius\": \"150\"}}")
                                        << QStringLiteral("Incorrect value type - key:type:expected radius:String:Double");
    QTest::newRow("centre missing") << QByteArray("{\"circle\": {\"radius\": 150}}")
                                    << QStringLiteral("The following required keys are missing: center");
    QTest::newRow("centre too short") << QByteArray("{\"circle\": {\"center\": [47.1], \"radius\": 150}}")
                                      << QStringLiteral("Coordinate array must contain 2 values");
}

void MapPolylineCircleTest::circleJsonErrors()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, error);

    // Starts from known values that no row contains. Some rows have one good half, such as a valid
    // centre beside a string radius, and even that half must not be applied.
    VntMapCircle circle(QGeoCoordinate(1, 2), 30);
    QString errorString;
    QVERIFY(!circle.loadFromJson(jsonOf(json), errorString));
    QVERIFY2(errorString.contains(error), qPrintable(errorString));
    QCOMPARE(circle.center(), QGeoCoordinate(1, 2));
    QCOMPARE(circle.radius()->rawValue().toDouble(), 30.0);
}

void MapPolylineCircleTest::circleDirtyAndCopies()
{
    VntMapCircle circle(QGeoCoordinate(47, 8), 100);
    QVERIFY(!circle.dirty());
    // The radius is edited through its own fact, not through the circle, and the change still has
    // to reach the circle's flag.
    circle.radius()->setRawValue(120);
    QVERIFY(circle.dirty());
    circle.setDirty(false);
    // Setting the centre to the value it already has isn't a change, so the flag stays clear.
    circle.setCenter(QGeoCoordinate(47, 8));
    QVERIFY(!circle.dirty());
    circle.setCenter(QGeoCoordinate(47.001, 8));
    QVERIFY(circle.dirty());

    circle.setShowRotation(true);
    circle.setClockwiseRotation(false);
    circle.setInteractive(true);
    // At this point the source is both dirty and interactive. A copy takes the geometry and the
    // rotation settings but neither of those two states.
    VntMapCircle copy(circle);
    QCOMPARE(copy.center(), circle.center());
    QCOMPARE(copy.radius()->rawValue().toDouble(), 120.0);
    QVERIFY(copy.showRotation());
    QVERIFY(!copy.clockwiseRotation());
    QVERIFY(!copy.interactive());
    QVERIFY(!copy.dirty());
}

void MapPolylineCircleTest::fenceCircle()
{
    VntFenceCircle fresh;
    QVERIFY(fresh.inclusion());

    // Starts as an exclusion so that setInclusion(true) is a real change and sets the flag.
    VntFenceCircle circle(QGeoCoordinate(47, 8), 75, false);
    QVERIFY(!circle.dirty());
    circle.setInclusion(true);
    QVERIFY(circle.dirty());

    QJsonObject json;
    circle.saveToJson(json);
    QCOMPARE(json[QStringLiteral("version")].toInt(), 1);
    QCOMPARE(json[QStringLiteral("inclusion")].toBool(), true);
    QCOMPARE(json[QStringLiteral("circle")].toObject()[QStringLiteral("radius")].toDouble(), 75.0);

    // Every value starts different from the saved one, so the checks below can pass only if the
    // load filled it in.
    VntFenceCircle loaded(QGeoCoordinate(), 0, false);
    QString errorString;
    QVERIFY(loaded.loadFromJson(json, errorString));
    QVERIFY(loaded.inclusion());
    QCOMPARE(loaded.center(), QGeoCoordinate(47, 8));

    VntFenceCircle copy(circle);
    QVERIFY(copy.inclusion());
    QCOMPARE(copy.radius()->rawValue().toDouble(), 75.0);

    // Changes just the version of an object that loaded a moment ago, so the version alone causes
    // the failure.
    json[QStringLiteral("version")] = 2;
    QVERIFY(!loaded.loadFromJson(json, errorString));
    QCOMPARE(errorString, QStringLiteral("GeoFence Circle only supports version 1"));
}

// No window system is needed, so the tests run on a core application. The .moc include below is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(MapPolylineCircleTest)
#include "MapPolylineCircleTest.moc"
