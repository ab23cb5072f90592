// The vendor's map shapes: the polygon of polygon fences (vertices, centre,
// the centre drag) and the two-point reference line.

#include "MorvikMapLine.h"
#include "MorvikMapPolygon.h"
#include "QmlObjectListModel.h"
#include "VntGeo.h"
#include "VntQGeoCoordinate.h"
#include "VntTestApp.h"

#include <QPointF>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>

namespace {

// Zero point of the local plane: test shapes are written as metres north and east of it.
// shapePoint() and shapeOffset() must use the same origin, or an offset would not survive the way
// there and back.
const QGeoCoordinate kShapeOrigin(47.0, 8.0);

// North comes first, then east, as in shapeOffset(). The result is rebuilt from latitude and
// longitude alone, so it carries no altitude; QGeoCoordinate's == compares altitude too, and the
// tests use it for exact matches.
QGeoCoordinate shapePoint(double north, double east)
{
    QGeoCoordinate coordinate;
    convertNedToGeo(north, east, 0, kShapeOrigin, coordinate);
    return QGeoCoordinate(coordinate.latitude(), coordinate.longitude());
}

// Inverse of shapePoint(): x is metres north and y metres east, not the usual screen order. The
// height difference is dropped.
QPointF shapeOffset(const QGeoCoordinate& coordinate)
{
    double north = 0, east = 0, down = 0;
    convertGeoToNed(coordinate, kShapeOrigin, north, east, down);
    return QPointF(north, east);
}

// The tolerance is 1 cm in the plane, which leaves room for rounding in the conversions to degrees
// and back.
bool shapeNear(const QPointF& a, const QPointF& b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y()) < 0.01;
}

// The square of side 100 m: SW, NW, NE, SE corners.
QList<QGeoCoordinate> square()
{
    return { shapePoint(0, 0), shapePoint(100, 0), shapePoint(100, 100), shapePoint(0, 100) };
}

// Path and vertex objects hold the same coordinates in the same order.
template <class Shape>
bool inStep(const QVariantList& path, QmlObjectListModel* model)
{
    // Counts are compared first because the loop runs over the path only: surplus objects in the
    // model would otherwise go unnoticed.
    if (path.count() != model->count()) {
        return false;
    }
    for (int i = 0; i < path.count(); i++) {
        // Exact comparison, without the tolerance of shapeNear(): both sides have to hold the very
        // same value.
        if (model->value<VntQGeoCoordinate*>(i)->coordinate() != path[i].value<QGeoCoordinate>()) {
            return false;
        }
    }
    return true;
}

QList<QPointF> offsets(const QVariantList& path)
{
    QList<QPointF> list;
    for (const QVariant& v : path) {
        list.append(shapeOffset(v.value<QGeoCoordinate>()));
    }
    return list;
}

} // namespace


class MorvikShapesTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once, before the first test function.
    void initTestCase() { VntTestApp::captureConsole(); }
    void appendOneByOne();
    void appendBatch();
    void polygonEdits_data();
    void polygonEdits();
    void centerIsPlaneMean();
    void centerWrites();
    void line();
};

// Adding vertices singly signals the path each time, but the centre only once there are three
// vertices.
void MorvikShapesTest::appendOneByOne()
{
    MorvikMapPolygon polygon;
    QVERIFY(!polygon.center().isValid());
    QCOMPARE(polygon.parent(), nullptr);
    QSignalSpy pathSpy(&polygon, &MorvikMapPolygon::pathChanged);
    QSignalSpy centerSpy(&polygon, &MorvikMapPolygon::centerChanged);
    polygon.appendVertex(shapePoint(0, 0));
    polygon.appendVertex(shapePoint(90, 0));
    QCOMPARE(centerSpy.count(), 0);
    polygon.appendVertex(shapePoint(0, 90));
    QCOMPARE(pathSpy.count(), 3);
    QCOMPARE(centerSpy.count(), 1);
    // Mean of the three corners: (0 + 90 + 0) / 3 = 30 on both axes.
    QVERIFY(shapeNear(shapeOffset(polygon.center()), QPointF(30, 30)));
    QVERIFY(inStep<MorvikMapPolygon>(polygon.path(), polygon.pathModel()));
    for (int i = 0; i < polygon.pathModel()->count(); i++) {
        // Each vertex object in the model is a QObject child of the polygon, so it is deleted with
        // it at the latest.
        QCOMPARE(polygon.pathModel()->get(i)->parent(), &polygon);
    }
}

// A batch counts as one change: one path signal and one row insertion for four vertices. Unlike
// single appends, it leaves the centre unset until updateCenter() is called.
void MorvikShapesTest::appendBatch()
{
    MorvikMapPolygon polygon;
    QSignalSpy pathSpy(&polygon, &MorvikMapPolygon::pathChanged);
    QSignalSpy centerSpy(&polygon, &MorvikMapPolygon::centerChanged);
    QSignalSpy rowsSpy(polygon.pathModel(), &QAbstractItemModel::rowsInserted);
    polygon.appendVertices(square());
    QCOMPARE(pathSpy.count(), 1);
    QCOMPARE(rowsSpy.count(), 1);
    QCOMPARE(centerSpy.count(), 0);
    QVERIFY(!polygon.center().isValid());
    QVERIFY(inStep<MorvikMapPolygon>(polygon.path(), polygon.pathModel()));
    polygon.updateCenter();
    QVERIFY(shapeNear(shapeOffset(polygon.center()), QPointF(50, 50)));
}

// Each row gives one edit, the vertices expected after it, and the signals it may send. An edit
// that is refused keeps the vertices, sends no path signal and leaves the centre alone.
void MorvikShapesTest::polygonEdits_data()
{
    QTest::addColumn<int>("corners");          // 3: triangle (the square without its last corner), 4: the square
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("index");
    QTest::addColumn<QList<QPointF>>("expected");
    QTest::addColumn<int>("pathSignals");
    QTest::addColumn<bool>("centerRecomputed");

    const QList<QPointF> squareOffsets{ { 0, 0 }, { 100, 0 }, { 100, 100 }, { 0, 100 } };
    const QList<QPointF> triangleOffsets{ { 0, 0 }, { 100, 0 }, { 100, 100 } };

    // Index 1 is valid here; the removal is refused because a polygon keeps at least three
    // vertices.
    QTest::newRow("remove on a triangle") << 3 << "remove" << 1 << triangleOffsets << 0 << false;
    QTest::newRow("remove on a square") << 4 << "remove" << 3 << triangleOffsets << 1 << true;
    QTest::newRow("remove below range") << 4 << "remove" << -1 << squareOffsets << 0 << false;
    QTest::newRow("remove above range") << 4 << "remove" << 4 << squareOffsets << 0 << false;
    // Segment 1 runs from vertex 1 (100, 0) to vertex 2 (100, 100), so its midpoint (100, 50) goes
    // in at index 2. The centre is expected to stay at (50, 50), although the mean of the five
    // vertices is (60, 50).
    QTest::newRow("split inside") << 4 << "split" << 1
        << QList<QPointF>{ { 0, 0 }, { 100, 0 }, { 100, 50 }, { 100, 100 }, { 0, 100 } } << 1 << false;
    // Segment 3 runs from the last vertex (0, 100) back to the first, so the midpoint (0, 50) goes
    // at the end of the list. Here the centre follows, to the new mean (40, 50).
    QTest::newRow("split the closing edge") << 4 << "split" << 3
        << QList<QPointF>{ { 0, 0 }, { 100, 0 }, { 100, 100 }, { 0, 100 }, { 0, 50 } } << 1 << true;
    QTest::newRow("split below range") << 4 << "split" << -1 << squareOffsets << 0 << false;
    QTest::newRow("split above range") << 4 << "split" << 4 << squareOffsets << 0 << false;
    QTest::newRow("adjust") << 4 << "adjust" << 2
        << QList<QPointF>{ { 0, 0 }, { 100, 0 }, { 120, 120 }, { 0, 100 } } << 1 << true;
    // Index 4 equals the vertex count, the first value past the end.
    QTest::newRow("adjust out of range") << 4 << "adjust" << 4 << squareOffsets << 0 << false;
}

void MorvikShapesTest::polygonEdits()
{
    QFETCH(int, corners);
    QFETCH(QString, operation);
    QFETCH(int, index);
    QFETCH(QList<QPointF>, expected);
    QFETCH(int, pathSignals);
    QFETCH(bool, centerRecomputed);

    MorvikMapPolygon polygon;
    polygon.appendVertices(square().mid(0, corners));
    // The batch append leaves the centre invalid, so it is set here, before centerBefore is read
    // and before the spies start counting.
    polygon.updateCenter();
    const QGeoCoordinate centerBefore = polygon.center();
    QSignalSpy pathSpy(&polygon, &MorvikMapPolygon::pathChanged);
    QSignalSpy centerSpy(&polygon, &MorvikMapPolygon::centerChanged);

    if (operation == "remove") {
        polygon.removeVertex(index);
    } else if (operation == "split") {
        polygon.splitPolygonSegment(index);
    } else {
        polygon.adjustVertex(index, shapePoint(120, 120));
    }
    // No event loop runs between these steps, so objects handed to deleteLater() would still be
    // waiting. Delivering the deferred deletions now makes the checks below see the model after
    // they are gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const QList<QPointF> actual = offsets(polygon.path());
    QCOMPARE(actual.count(), expected.count());
    for (int i = 0; i < actual.count(); i++) {
        QVERIFY2(shapeNear(actual[i], expected[i]), qPrintable(QStringLiteral("vertex %1").arg(i)));
    }
    QVERIFY(inStep<MorvikMapPolygon>(polygon.path(), polygon.pathModel()));
    QCOMPARE(pathSpy.count(), pathSignals);
    QCOMPARE(centerSpy.count(), centerRecomputed ? 1 : 0);
    if (centerRecomputed) {
        QPointF mean;
        for (const QPointF& p : expected) {
            // For the triangle this adds up to (200 / 3, 100 / 3), about (66.7, 33.3); for the
            // adjusted square to (55, 55).
            mean += p / expected.count();
        }
        QVERIFY(shapeNear(shapeOffset(polygon.center()), mean));
    } else {
        QCOMPARE(polygon.center(), centerBefore);
    }
}

void MorvikShapesTest::centerIsPlaneMean()
{
    MorvikMapPolygon polygon;
    const QList<QGeoCoordinate> vertices{ QGeoCoordinate(0, 0), QGeoCoordinate(0, 0.001), QGeoCoordinate(0.001, 0.001),
                                          QGeoCoordinate(0.001, 0), QGeoCoordinate(0.0005, 0.0015) };
    polygon.appendVertices(vertices);
    polygon.updateCenter();
    // The mean of the vertices (0.0005, 0.0007), not the area centroid (about 0.0005, 0.00063).
    QVERIFY(std::abs(polygon.center().latitude() - 0.0005) < 1e-8);
    // 1e-8 degrees is about a millimetre on the ground.
    QVERIFY(std::abs(polygon.center().longitude() - 0.0007) < 1e-8);
}

void MorvikShapesTest::centerWrites()
{
    MorvikMapPolygon polygon;
    polygon.appendVertices(square());
    QSignalSpy pathSpy(&polygon, &MorvikMapPolygon::pathChanged);
    QSignalSpy centerSpy(&polygon, &MorvikMapPolygon::centerChanged);

    // The first write, from an invalid centre, moves nothing.
    polygon.setCenter(shapePoint(500, 500));
    QCOMPARE(polygon.center(), shapePoint(500, 500));
    QCOMPARE(polygon.path()[0].value<QGeoCoordinate>(), square()[0]);
    QCOMPARE(centerSpy.count(), 1);

    // Brings the centre back from (500, 500) to the square's middle (50, 50), so that the next
    // write is a drag from there. The spies are cleared afterwards to count the drag alone.
    polygon.updateCenter();
    centerSpy.clear();
    pathSpy.clear();
    const QGeoCoordinate center = polygon.center();
    // Azimuth 0 is due north, so each vertex should gain 100 m north and nothing east: (0, 100)
    // becomes (100, 100).
    polygon.setCenter(center.atDistanceAndAzimuth(100, 0));
    QCOMPARE(pathSpy.count(), 1);
    QCOMPARE(centerSpy.count(), 1);
    const QList<QPointF> moved = offsets(polygon.path());
    const QList<QPointF> original{ { 0, 0 }, { 100, 0 }, { 100, 100 }, { 0, 100 } };
    for (int i = 0; i < moved.count(); i++) {
        QVERIFY2(shapeNear(moved[i], original[i] + QPointF(100, 0)), qPrintable(QStringLiteral("vertex %1").arg(i)));
    }
    QVERIFY(inStep<MorvikMapPolygon>(polygon.path(), polygon.pathModel()));

    // The same centre again: nothing.
    polygon.setCenter(polygon.center());
    // The spies were not cleared after the drag, so a count still at 1 means that this write sent
    // nothing.
    QCOMPARE(pathSpy.count(), 1);
    QCOMPARE(centerSpy.count(), 1);
}

void MorvikShapesTest::line()
{
    // Declared before the line so that it is destroyed after it: the line then leaves its parent's
    // child list first, and the owner does not try to delete an object on the stack.
    QObject owner;
    MorvikMapLine line(shapePoint(0, 0), shapePoint(100, 0), &owner);
    QCOMPARE(line.parent(), &owner);
    QCOMPARE(line.line().count(), 2);
    QCOMPARE(line.lineColor(), QStringLiteral("yellow"));
    QCOMPARE(line.selectedVertexIndex(), 0);
    QVERIFY(inStep<MorvikMapLine>(line.line(), line.lineModel()));

    QSignalSpy lineSpy(&line, &MorvikMapLine::lineChanged);
    // The coordinate comes before the index here, the reverse of the polygon's adjustVertex().
    // Valid indices are 0 and 1; 2 and -1 lie just outside and change nothing.
    line.adjustVertex(shapePoint(50, 50), 2);
    line.adjustVertex(shapePoint(50, 50), -1);
    QCOMPARE(lineSpy.count(), 0);
    line.adjustVertex(shapePoint(50, 50), 1);
    QCOMPARE(lineSpy.count(), 1);
    QCOMPARE(line.line()[1].value<QGeoCoordinate>(), shapePoint(50, 50));
    QCOMPARE(line.line()[0].value<QGeoCoordinate>(), shapePoint(0, 0));
    QVERIFY(inStep<MorvikMapLine>(line.line(), line.lineModel()));

    QSignalSpy colorSpy(&line, &MorvikMapLine::lineColorChanged);
    QSignalSpy selectedSpy(&line, &MorvikMapLine::selectedVertexIndexChanged);
    line.setLineColor(QStringLiteral("yellow"));
    line.setSelectedVertexIndex(0);
    // Writing the value already held sends no signal; the sum is zero only if both counts are.
    QCOMPARE(colorSpy.count() + selectedSpy.count(), 0);
    line.setLineColor(QStringLiteral("red"));
    line.setSelectedVertexIndex(1);
    QCOMPARE(colorSpy.count(), 1);
    QCOMPARE(selectedSpy.count(), 1);
}

VNT_TEST_APP_MAIN(MorvikShapesTest)

#include "MorvikShapesTest.moc"
