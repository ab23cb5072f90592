/*
 * Checks the polygon's behaviour by building small squares of known size and comparing the results
 * with plain geometry. Most tests take corners from square(), edit a polygon, and then use
 * consistent() to confirm that the coordinate path and the vertex model, which hold the same
 * vertices twice, still agree. Signal spies are created after the setup wherever only the edit
 * should be counted, and the dirty flag is reset first where a test asks whether an edit sets it.
 * The last test covers the fence polygon, which adds an inclusion flag and a version to the JSON.
 */
#include "QmlObjectListModel.h"
#include "VntFencePolygon.h"
#include "VntMapPolygon.h"
#include "VntQGeoCoordinate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

namespace {

const QGeoCoordinate origin(47.0, 8.0);

// A square of side metres with its north-west corner at origin, clockwise
// (north-west, north-east, south-east, south-west) or counter-clockwise.
QList<QGeoCoordinate> square(double side, bool clockwise = true)
{
    const QGeoCoordinate nw = origin;
    const QGeoCoordinate ne = nw.atDistanceAndAzimuth(side, 90);
    const QGeoCoordinate se = ne.atDistanceAndAzimuth(side, 180);
    const QGeoCoordinate sw = nw.atDistanceAndAzimuth(side, 180);
    // Both orders start at the north-west corner, so index 0 is the same point either way. mid(0,
    // 3) of the clockwise list gives a right-angled triangle.
    return clockwise ? QList<QGeoCoordinate>{ nw, ne, se, sw } : QList<QGeoCoordinate>{ nw, sw, se, ne };
}

// Path and vertex model hold the same vertices.
bool consistent(VntMapPolygon& polygon)
{
    // Compared first so that the loop below does not index past the end of the shorter list.
    if (polygon.path().count() != polygon.pathModel().count()) {
        return false;
    }
    for (int i = 0; i < polygon.count(); i++) {
        if (polygon.pathModel().value<VntQGeoCoordinate*>(i)->coordinate() != polygon.path()[i].value<QGeoCoordinate>()) {
            return false;
        }
    }
    return true;
}

} // namespace

// The editable map polygon: vertex edits, centre, offset, area, containment,
// winding, selection, JSON.
class MapPolygonTest : public QObject
{
    Q_OBJECT

private slots:
    void appendAndClear();
    void bulkAppendIsOneReset();
    void removeVertex_data();
    void removeVertex();
    void badIndexesChangeNothing_data();
    void badIndexesChangeNothing();
    void splitSegment();
    void centerFollowsAndMoves();
    void offset_data();
    void offset();
    void offsetCollinearFails();
    void areaAndContains();
    void winding();
    void selection();
    void jsonRoundTrip();
    void failedJsonLoadEmpties_data();
    void failedJsonLoadEmpties();
    void assignment();
    void fencePolygon();
};

void MapPolygonTest::appendAndClear()
{
    VntMapPolygon polygon;
    QSignalSpy count(&polygon, &VntMapPolygon::countChanged);
    QSignalSpy dirty(&polygon, &VntMapPolygon::dirtyChanged);
    QSignalSpy valid(&polygon, &VntMapPolygon::isValidChanged);
    QVERIFY(polygon.empty());
    QVERIFY(!polygon.center().isValid());

    for (const QGeoCoordinate& c : square(100)) {
        polygon.appendVertex(c);
    }
    QCOMPARE(polygon.count(), 4);
    // The spies count emissions: four appends give four countChanged and four isValidChanged, but
    // a single dirtyChanged, because the later appends find the flag already set.
    QCOMPARE(count.count(), 4);
    QCOMPARE(count.last().at(0).toInt(), 4);
    QCOMPARE(valid.count(), 4);
    QVERIFY(polygon.isValid());
    QVERIFY(polygon.dirty());
    QCOMPARE(dirty.count(), 1);
    QVERIFY(consistent(polygon));
    QVERIFY(polygon.center().isValid());

    // Clearing the flag on the polygon has to reach down to the model and to each vertex object,
    // which is what the next two checks sample.
    polygon.setDirty(false);
    QVERIFY(!polygon.pathModel().dirty());
    QVERIFY(!polygon.pathModel().value<VntQGeoCoordinate*>(0)->dirty());

    QSignalSpy cleared(&polygon, &VntMapPolygon::cleared);
    polygon.clear();
    QCOMPARE(polygon.count(), 0);
    QCOMPARE(polygon.pathModel().count(), 0);
    QCOMPARE(cleared.count(), 1);
    // Clearing counts as an edit, so the polygon is dirty again although it holds nothing.
    QVERIFY(polygon.dirty());
    QVERIFY(polygon.empty());
    QVERIFY(!polygon.center().isValid());
}

void MapPolygonTest::bulkAppendIsOneReset()
{
    VntMapPolygon polygon;
    QSignalSpy resets(&polygon.pathModel(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&polygon.pathModel(), &QAbstractItemModel::rowsInserted);
    QVariantList varCoords;
    for (const QGeoCoordinate& c : square(100)) {
        varCoords.append(QVariant::fromValue(c));
    }
    // An entry that is no coordinate is not dropped: it becomes the fifth vertex, at index 4, with
    // an invalid coordinate, so the indexes of the list and the polygon stay aligned.
    varCoords.append(QStringLiteral("not a coordinate"));
    polygon.appendVertices(varCoords);
    QCOMPARE(polygon.count(), 5);
    QVERIFY(!polygon.vertexCoordinate(4).isValid());
    QCOMPARE(resets.count(), 1);
    // One rowsInserted signal covers all five vertices.
    QCOMPARE(inserts.count(), 1);

    // Under a reset the view opened, the view's close is the only one.
    VntMapPolygon viewed;
    viewed.appendVertices(square(100));
    QSignalSpy viewedResets(&viewed.pathModel(), &QAbstractItemModel::modelReset);
    QSignalSpy viewedPath(&viewed, &VntMapPolygon::pathChanged);
    viewed.beginReset();
    viewed.offset(10);
    viewed.verifyClockwiseWinding();
    // Resets may already have been signalled inside, since offset empties and refills the model.
    // The count is taken here so that the check below sees just the one that endReset adds.
    const int resetsInside = viewedResets.count();
    viewed.endReset();
    QCOMPARE(viewedResets.count(), resetsInside + 1);
    QCOMPARE(viewed.count(), 4);
    QVERIFY(consistent(viewed));
}

void MapPolygonTest::removeVertex_data()
{
    QTest::addColumn<int>("vertices");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("selectedAfter");

    // A polygon keeps at least three vertices, so removing one from a triangle is refused and the
    // count stays 3.
    QTest::newRow("triangle stays") << 3 << -1 << 1 << 3 << -1;
    QTest::newRow("selected vertex removed") << 4 << 2 << 2 << 3 << -1;
    // Removing vertex 0 moves the later vertices down by one, so the selection goes from 2 to 1
    // and stays on the same corner.
    QTest::newRow("vertex before selection") << 4 << 2 << 0 << 3 << 1;
    QTest::newRow("vertex after selection") << 4 << 1 << 3 << 3 << 1;
}

void MapPolygonTest::removeVertex()
{
    QFETCH(int, vertices);
    QFETCH(int, selected);
    QFETCH(int, removed);
    QFETCH(int, count);
    QFETCH(int, selectedAfter);

    VntMapPolygon polygon;
    polygon.appendVertices(square(100).mid(0, vertices));
    polygon.selectVertex(selected);
    // Picks a vertex that is not the one being removed: 1 when 0 goes, otherwise 0. Finding it
    // afterwards shows that the right vertex was taken out.
    const QGeoCoordinate survivor = polygon.vertexCoordinate(removed == 0 ? 1 : 0);
    polygon.removeVertex(removed);
    QCOMPARE(polygon.count(), count);
    QCOMPARE(polygon.selectedVertex(), selectedAfter);
    QVERIFY(consistent(polygon));
    QVERIFY(polygon.coordinateList().contains(survivor));
}

void MapPolygonTest::badIndexesChangeNothing_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("-1") << -1;
    // The square has indexes 0 to 3, so 4 is the first one past the end.
    QTest::newRow("count") << 4;
    QTest::newRow("large") << 1000;
}

void MapPolygonTest::badIndexesChangeNothing()
{
    QFETCH(int, index);

    VntMapPolygon polygon;
    // Four vertices are needed here: with three, removeVertex would refuse any index and the check
    // would prove nothing about the range.
    polygon.appendVertices(square(100));
    polygon.setDirty(false);
    const QVariantList before = polygon.path();
    QSignalSpy path(&polygon, &VntMapPolygon::pathChanged);

    // This point is thousands of kilometres from the square, so a write to a wrong vertex would
    // show clearly in the path comparison.
    polygon.adjustVertex(index, QGeoCoordinate(1, 1));
    polygon.splitPolygonSegment(index);
    polygon.removeVertex(index);
    QVERIFY(!polygon.vertexCoordinate(index).isValid());

    QCOMPARE(polygon.path(), before);
    QVERIFY(consistent(polygon));
    QVERIFY(!polygon.dirty());
    QCOMPARE(path.count(), 0);
}

void MapPolygonTest::splitSegment()
{
    VntMapPolygon polygon;
    const QList<QGeoCoordinate> sq = square(100);
    polygon.appendVertices(sq);
    polygon.setDirty(false);

    polygon.splitPolygonSegment(0);
    QCOMPARE(polygon.count(), 5);
    QVERIFY(consistent(polygon));
    QVERIFY(polygon.dirty());
    // The midpoint of a 100 m edge lies 50 m from both ends, and it takes index 1 between the old
    // vertices 0 and 1.
    QVERIFY(qAbs(polygon.vertexCoordinate(1).distanceTo(sq[0]) - 50) < 0.01);
    QVERIFY(qAbs(polygon.vertexCoordinate(1).distanceTo(sq[1]) - 50) < 0.01);

    // The last vertex splits the closing edge: the midpoint goes at the end.
    polygon.splitPolygonSegment(4);
    QCOMPARE(polygon.count(), 6);
    QVERIFY(qAbs(polygon.vertexCoordinate(5).distanceTo(sq[3]) - 50) < 0.01);
    QVERIFY(qAbs(polygon.vertexCoordinate(5).distanceTo(sq[0]) - 50) < 0.01);
    QVERIFY(consistent(polygon));
}

void MapPolygonTest::centerFollowsAndMoves()
{
    VntMapPolygon polygon;
    const QList<QGeoCoordinate> sq = square(200);
    polygon.appendVertices(sq);
    const QGeoCoordinate center = polygon.center();
    // The north-west and south-east corners are opposite, so both must be equally far from the
    // centre, about 141.4 m in a 200 m square.
    QVERIFY(qAbs(center.distanceTo(sq[0]) - center.distanceTo(sq[2])) < 0.01);

    // Dragging the centre 100 m moves every vertex 100 m the same way, with
    // one path change for the whole move.
    polygon.setCenterDrag(true);
    QSignalSpy path(&polygon, &VntMapPolygon::pathChanged);
    QSignalSpy centerSpy(&polygon, &VntMapPolygon::centerChanged);
    const QGeoCoordinate newCenter = center.atDistanceAndAzimuth(100, 45);
    polygon.setCenter(newCenter);
    QCOMPARE(path.count(), 1);
    QCOMPARE(centerSpy.count(), 1);
    // The centre has to be the coordinate that was passed in, while the vertices are checked with
    // a tolerance.
    QCOMPARE(polygon.center(), newCenter);
    QCOMPARE(polygon.count(), 4);
    for (int i = 0; i < 4; i++) {
        QVERIFY(qAbs(sq[i].distanceTo(polygon.vertexCoordinate(i)) - 100) < 0.01);
        QVERIFY(qAbs(sq[i].azimuthTo(polygon.vertexCoordinate(i)) - 45) < 0.1);
    }
    QVERIFY(consistent(polygon));
}

void MapPolygonTest::offset_data()
{
    QTest::addColumn<bool>("clockwise");
    QTest::addColumn<double>("distance");
    QTest::addColumn<double>("side");

    // Each of the four edges moves 10 m outwards, so a side gains 10 m at both ends: 100 + 2 * 10
    // = 120.
    QTest::newRow("clockwise +10 grows") << true << 10.0 << 120.0;
    QTest::newRow("clockwise -10 shrinks") << true << -10.0 << 80.0;
    // A positive distance moves an edge to the left of its direction of travel. That is outwards
    // on a clockwise ring and inwards on this one: 100 - 2 * 10 = 80.
    QTest::newRow("counter-clockwise +10 shrinks") << false << 10.0 << 80.0;
}

void MapPolygonTest::offset()
{
    QFETCH(bool, clockwise);
    QFETCH(double, distance);
    QFETCH(double, side);

    VntMapPolygon polygon;
    polygon.appendVertices(square(100, clockwise));
    const QGeoCoordinate center = polygon.center();
    polygon.offset(distance);
    QCOMPARE(polygon.count(), 4);
    QVERIFY(consistent(polygon));
    for (int i = 0; i < 4; i++) {
        // The modulo closes the ring, so for i = 3 the edge runs from vertex 3 back to vertex 0.
        const double edge = polygon.vertexCoordinate(i).distanceTo(polygon.vertexCoordinate((i + 1) % 4));
        QVERIFY2(qAbs(edge - side) < 0.05, qPrintable(QString::number(edge)));
    }
    // Every edge moved by the same amount, so the size changes but the centre stays where it was.
    QVERIFY(polygon.center().distanceTo(center) < 0.05);

    // Triangles stay triangles; fewer than 3 vertices empty the polygon.
    VntMapPolygon triangle;
    // This triangle is clockwise in every row. Its inscribed circle has a radius of about 29 m, so
    // even the shrink by 10 m leaves a real triangle.
    triangle.appendVertices(square(100).mid(0, 3));
    triangle.offset(distance);
    QCOMPARE(triangle.count(), 3);
    for (int n = 0; n < 3; n++) {
        VntMapPolygon small;
        small.appendVertices(square(100).mid(0, n));
        small.offset(distance);
        QCOMPARE(small.count(), 0);
        QCOMPARE(small.pathModel().count(), 0);
    }
}

void MapPolygonTest::offsetCollinearFails()
{
    const QList<QGeoCoordinate> sq = square(100);
    // Three vertices on one meridian (exactly in line on the local plane), and
    // a repeated vertex.
    const QGeoCoordinate westMiddle((sq[0].latitude() + sq[3].latitude()) / 2, sq[0].longitude());
    // The edges on both sides of westMiddle run in the same line, so once shifted they have no
    // single crossing point. The repeated corner gives an edge of zero length, which has no
    // direction to shift along.
    const QList<QList<QGeoCoordinate>> cases {
        { sq[0], sq[1], sq[2], sq[3], westMiddle },
        { sq[0], sq[1], sq[1], sq[2], sq[3] },
    };
    for (const QList<QGeoCoordinate>& vertices : cases) {
        VntMapPolygon polygon;
        polygon.appendVertices(vertices);
        const QVariantList before = polygon.path();
        // Each registration covers one message, so it is repeated for each case.
        QTest::ignoreMessage(QtWarningMsg, "Intersection failed");
        polygon.offset(10);
        // A failed offset keeps the old vertices, unlike an offset of fewer than three vertices,
        // which empties the polygon.
        QCOMPARE(polygon.path(), before);
        QVERIFY(consistent(polygon));
    }
}

void MapPolygonTest::areaAndContains()
{
    VntMapPolygon polygon;
    QCOMPARE(polygon.area(), 0.0);
    polygon.appendVertices(square(100).mid(0, 2));
    QCOMPARE(polygon.area(), 0.0);
    // With two vertices there is no inside, so even a point close to the edge is not contained.
    QVERIFY(!polygon.containsCoordinate(origin.atDistanceAndAzimuth(10, 135)));

    // appendVertices adds to what is there, so the two earlier vertices must go before the full
    // square is appended.
    polygon.clear();
    polygon.appendVertices(square(100));
    QVERIFY(qAbs(polygon.area() - 10000) < 1);
    // 50 m to the south-east is about 35 m east and 35 m south of the north-west corner, well
    // inside. The same distance at 315 degrees leads away from the square, and 200 m at 135
    // degrees is about 141 m each way, beyond the far corner.
    QVERIFY(polygon.containsCoordinate(origin.atDistanceAndAzimuth(50, 135)));
    QVERIFY(!polygon.containsCoordinate(origin.atDistanceAndAzimuth(50, 315)));
    QVERIFY(!polygon.containsCoordinate(origin.atDistanceAndAzimuth(200, 135)));
}

void MapPolygonTest::winding()
{
    VntMapPolygon ccw;
    ccw.appendVertices(square(100, false));
    ccw.verifyClockwiseWinding();
    QList<QGeoCoordinate> reversed = square(100, false);
    std::reverse(reversed.begin(), reversed.end());
    // The result is compared with the reversed list and not with square(100): reversing keeps the
    // corners but makes the ring start at the north-east one.
    QCOMPARE(ccw.coordinateList(), reversed);
    QVERIFY(consistent(ccw));

    VntMapPolygon cw;
    cw.appendVertices(square(100));
    cw.setDirty(false);
    QSignalSpy path(&cw, &VntMapPolygon::pathChanged);
    cw.verifyClockwiseWinding();
    QCOMPARE(cw.coordinateList(), square(100));
    // A ring that is already clockwise must be left untouched: same start vertex, no dirty flag
    // and no path signal.
    QVERIFY(!cw.dirty());
    QCOMPARE(path.count(), 0);
}

void MapPolygonTest::selection()
{
    VntMapPolygon polygon;
    polygon.appendVertices(square(100));
    QSignalSpy selected(&polygon, &VntMapPolygon::selectedVertexChanged);
    polygon.selectVertex(2);
    QCOMPARE(polygon.selectedVertex(), 2);
    // -1 is the valid way to select nothing, and it is reported like any other change.
    polygon.selectVertex(-1);
    QCOMPARE(polygon.selectedVertex(), -1);
    QCOMPARE(selected.count(), 2);
    // Selects a vertex again so that the -1 expected below must come from the rejected index and
    // not from the earlier deselection.
    polygon.selectVertex(1);
    QTest::ignoreMessage(QtWarningMsg, "\"VntMapPolygon: Selected vertex index (4) is out of bounds! Polygon vertices indexes range is [0..3].\"");
    polygon.selectVertex(4);
    QCOMPARE(polygon.selectedVertex(), -1);
}

void MapPolygonTest::jsonRoundTrip()
{
    VntMapPolygon polygon;
    polygon.appendVertices(square(100));
    QJsonObject json;
    polygon.saveToJson(json);
    // Saving clears the dirty flag, so the polygon counts as unchanged from here on.
    QVERIFY(!polygon.dirty());
    // The first vertex is not repeated; no altitude.
    const QJsonArray array = json[QStringLiteral("polygon")].toArray();
    QCOMPARE(array.count(), 4);
    QCOMPARE(array[0].toArray().count(), 2);

    VntMapPolygon loaded;
    QString errorString;
    QVERIFY(loaded.loadFromJson(json, true, errorString));
    QCOMPARE(errorString, QString());
    QCOMPARE(loaded.coordinateList(), polygon.coordinateList());
    // Filling the polygon would normally mark it dirty; after a successful load it has to be
    // clean.
    QVERIFY(!loaded.dirty());
    QVERIFY(consistent(loaded));
}

void MapPolygonTest::failedJsonLoadEmpties_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("error");

    QTest::newRow("missing key") << QByteArray("{}") << QStringLiteral("The following required keys are missing: polygon");
    // The first coordinate is good and the second has one value, so the error is met after part of
    // the array could be read. This is the case that would leave a half-loaded path.
    QTest::newRow("bad second coordinate") << QByteArray("{\"polygon\": [[47, 8], [47], [46, 8]]}")
                                           << QStringLiteral("Coordinate array must contain 2 values");
    QTest::newRow("not an array") << QByteArray("{\"polygon\": 5}") << QStringLiteral("value for coordinate array is not array");
}

void MapPolygonTest::failedJsonLoadEmpties()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, error);

    VntMapPolygon polygon;
    // Starts with four vertices, so the empty result below also shows that the old content is gone
    // after a failed load.
    polygon.appendVertices(square(100));
    QString errorString;
    QVERIFY(!polygon.loadFromJson(QJsonDocument::fromJson(json).object(), true, errorString));
    // Checks for the expected part only, so the message may carry more text around it.
    QVERIFY2(errorString.contains(error), qPrintable(errorString));
    // Path and model both empty: nothing half-loaded.
    QCOMPARE(polygon.count(), 0);
    QCOMPARE(polygon.path().count(), 0);
    QCOMPARE(polygon.pathModel().count(), 0);
}

void MapPolygonTest::assignment()
{
    VntMapPolygon a, b;
    a.appendVertices(square(100));
    // The target differs in both size and vertex count, so neither a leftover vertex nor an old
    // coordinate could go unnoticed.
    b.appendVertices(square(50).mid(0, 3));
    b.setDirty(false);
    b = a;
    QCOMPARE(b.coordinateList(), a.coordinateList());
    // Assigning is an edit of the target and marks it dirty, whereas the copy constructed in
    // fencePolygon starts clean.
    QVERIFY(b.dirty());
    QVERIFY(consistent(b));
}

void MapPolygonTest::fencePolygon()
{
    VntFencePolygon fence(true);
    fence.appendVertices(square(100));
    // The flag must be down before setInclusion, or its change would not be signalled.
    fence.setDirty(false);
    QSignalSpy dirty(&fence, &VntMapPolygon::dirtyChanged);
    fence.setInclusion(false);
    QVERIFY(fence.dirty());
    QCOMPARE(dirty.count(), 1);

    QJsonObject json;
    fence.saveToJson(json);
    // The fence writes its version and inclusion into the same object as the vertices, and saving
    // clears its dirty flag too.
    QCOMPARE(json[QStringLiteral("version")].toInt(), 1);
    QCOMPARE(json[QStringLiteral("inclusion")].toBool(), false);
    QCOMPARE(json[QStringLiteral("polygon")].toArray().count(), 4);
    QVERIFY(!fence.dirty());

    VntFencePolygon copy(fence);
    QCOMPARE(copy.coordinateList(), fence.coordinateList());
    QCOMPARE(copy.inclusion(), false);
    QVERIFY(!copy.dirty());

    // Built with inclusion true so that the false read back below has to come from the JSON.
    VntFencePolygon loaded(true);
    QString errorString;
    QVERIFY(loaded.loadFromJson(json, true, errorString));
    QCOMPARE(loaded.inclusion(), false);
    QCOMPARE(loaded.count(), 4);

    json[QStringLiteral("version")] = 2;
    QVERIFY(!loaded.loadFromJson(json, true, errorString));
    QCOMPARE(errorString, QStringLiteral("GeoFence Polygon only supports version 1"));
    // The version is still 2 here, yet the missing key is what gets reported: required keys are
    // checked before the version. The new message replaces the earlier one in errorString.
    json.remove(QStringLiteral("inclusion"));
    QVERIFY(!loaded.loadFromJson(json, true, errorString));
    QCOMPARE(errorString, QStringLiteral("The following required keys are missing: inclusion"));
}

QTEST_GUILESS_MAIN(MapPolygonTest)
#include "MapPolygonTest.moc"
