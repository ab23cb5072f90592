/*
 * Records the exact sequence of signals that a polygon or polyline emits during one edit and
 * compares it with an expected string. For each row of the data table, pathSignals hands applyOp
 * to signalsOf, which prepares a fresh four-vertex shape, attaches a PathSignalLog and runs the
 * edit. The log turns each signal into a short word as it is emitted, and the words joined by
 * spaces are the result. The log is attached after the setup because the setup emits signals of
 * its own. applyOp tries the operations special to the shape first, then those both shapes share.
 */
#include "QmlObjectListModel.h"
#include "VntMapPolygon.h"
#include "VntMapPolyline.h"
#include "VntQGeoCoordinate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <functional>
#include <type_traits>

namespace {

const QGeoCoordinate pathOrigin(47.0, 8.0);

// Four corners of a 100 m square, clockwise from the north-west one.
QList<QGeoCoordinate> fourCorners()
{
    const QGeoCoordinate ne = pathOrigin.atDistanceAndAzimuth(100, 90);
    // The order fixes the indexes used by the operations below: 0 north-west, 1 north-east, 2
    // south-east, 3 south-west. So 3 is the last vertex and 4 the first index out of range.
    return { pathOrigin, ne, ne.atDistanceAndAzimuth(100, 180), pathOrigin.atDistanceAndAzimuth(100, 180) };
}

// Everything a map view bound to a path would see, in the order it sees it:
// the shape's own signals (with the path length at pathChanged) and the
// vertex model's reset, row and dirty signals.
template <class Shape>
class PathSignalLog
{
public:
    explicit PathSignalLog(Shape& shape)
    {
        QmlObjectListModel* model = &shape.pathModel();
        // Each connected lambda copies note, and note holds this, so the log must stay at one
        // address. The QObject member already rules out copying it.
        auto note = [this](const QString& event) { _events.append(event); };
        // The length is read while the signal is being delivered, so it is what a listener calling
        // path() at that moment gets. In the "clear" row that is 1 for the polygon and 0 for the
        // polyline.
        QObject::connect(&shape, &Shape::pathChanged, &_context, [note, &shape] {
            note(QStringLiteral("path(%1)").arg(shape.path().count()));
        });
        QObject::connect(&shape, &Shape::countChanged, &_context, [note](int count) { note(QStringLiteral("count(%1)").arg(count)); });
        QObject::connect(&shape, &Shape::dirtyChanged, &_context, [note](bool dirty) { note(QStringLiteral("dirty(%1)").arg(dirty)); });
        QObject::connect(&shape, &Shape::cleared, &_context, [note] { note(QStringLiteral("cleared")); });
        QObject::connect(&shape, &Shape::isValidChanged, &_context, [note] { note(QStringLiteral("valid")); });
        QObject::connect(&shape, &Shape::isEmptyChanged, &_context, [note] { note(QStringLiteral("empty")); });
        QObject::connect(&shape, &Shape::selectedVertexChanged, &_context, [note](int index) {
            note(QStringLiteral("selected(%1)").arg(index));
        });
        // The branch has to be discarded at compile time: connecting a polyline through a polygon
        // signal would not compile.
        if constexpr (std::is_same_v<Shape, VntMapPolygon>) {
            QObject::connect(&shape, &VntMapPolygon::centerChanged, &_context, [note] { note(QStringLiteral("center")); });
        }
        QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, &_context, [note] { note(QStringLiteral("m.beginReset")); });
        QObject::connect(model, &QAbstractItemModel::modelReset, &_context, [note] { note(QStringLiteral("m.reset")); });
        QObject::connect(model, &QAbstractItemModel::rowsInserted, &_context, [note](const QModelIndex&, int first, int last) {
            note(QStringLiteral("m.inserted(%1,%2)").arg(first).arg(last));
        });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, &_context, [note](const QModelIndex&, int first, int last) {
            note(QStringLiteral("m.removed(%1,%2)").arg(first).arg(last));
        });
        QObject::connect(model, &QmlObjectListModel::dirtyChanged, &_context, [note](bool dirty) {
            note(QStringLiteral("m.dirty(%1)").arg(dirty));
        });
    }

    QString text() const { return _events.join(QLatin1Char(' ')); }

private:
    // Receiver of every connection above, so they all end when the log is destroyed. It lives in
    // the same thread as the shape, which makes delivery immediate and keeps the recorded order
    // equal to the emission order.
    QObject     _context;
    QStringList _events;
};

// A clean four-vertex shape with vertex 2 selected, op applied to it, and
// what the views saw.
template <class Shape>
QString signalsOf(const std::function<void(Shape&)>& op)
{
    Shape shape;
    shape.appendVertices(fourCorners());
    // With vertex 2 selected, one setup covers three outcomes of a removal: removing 2 deselects
    // (-1), removing 0 shifts the selection to 1, and removing 3 leaves it alone.
    shape.selectVertex(2);
    // Appending made the shape dirty. It has to be clean here, or an edit would find it already
    // dirty and the dirty(1) the rows expect would be absent.
    shape.setDirty(false);
    // Declared after the shape so that it is destroyed first; nothing the shape emits while being
    // destroyed can reach the log.
    PathSignalLog<Shape> log(shape);
    op(shape);
    return log.text();
}

// The polygon's own operations, by name; false for a name it does not know.
bool applyPolygonOp(VntMapPolygon& polygon, const QString& op)
{
    if (op == QLatin1String("split")) {
        // Splits the edge from vertex 1 to 2, so the new vertex is expected at row 2.
        polygon.splitPolygonSegment(1);
    } else if (op == QLatin1String("split closing")) {
        // Vertex 3 is the last, so its edge is the one back to vertex 0 and the midpoint is
        // expected at row 4, the end of the model.
        polygon.splitPolygonSegment(3);
    } else if (op == QLatin1String("offset")) {
        polygon.offset(10);
    } else if (op == QLatin1String("winding")) {
        QList<QGeoCoordinate> reversed = fourCorners();
        std::reverse(reversed.begin(), reversed.end());
        // The log is already attached, so the clear, the append and the setDirty(false) are part
        // of the expected text, ahead of what verifyClockwiseWinding itself emits.
        polygon.clear();
        polygon.appendVertices(reversed);
        polygon.setDirty(false);
        polygon.verifyClockwiseWinding();
    } else if (op == QLatin1String("setCenter")) {
        polygon.setCenter(polygon.center().atDistanceAndAzimuth(20, 90));
    } else if (op == QLatin1String("setCenter dragging")) {
        // Same 20 m move as above, but in drag mode the four path signals, one per vertex, become
        // a single one after the last vertex.
        polygon.setCenterDrag(true);
        polygon.setCenter(polygon.center().atDistanceAndAzimuth(20, 90));
    } else {
        return false;
    }
    return true;
}

// The polyline's own operations, by name; false for a name it does not know.
bool applyPolylineOp(VntMapPolyline& polyline, const QString& op)
{
    if (op == QLatin1String("split")) {
        polyline.splitSegment(1);
    } else if (op == QLatin1String("split last")) {
        // A polyline has no closing edge, so its last vertex starts no segment and the row expects
        // silence.
        polyline.splitSegment(3);
    } else if (op == QLatin1String("select outside")) {
        // Has to be registered before the call that logs it. The text must match in full,
        // including the inner quotes that QDebug puts around a QString.
        QTest::ignoreMessage(QtWarningMsg, "\"VntMapPolyline: Selected vertex index (4) is out of bounds! "
                                           "Polyline vertices indexes range is [0..3].\"");
        polyline.selectVertex(4);
    } else {
        return false;
    }
    return true;
}

// An operation by name: the shape's own, or one both shapes have.
template <class Shape>
void applyOp(Shape& shape, const QString& op)
{
    if constexpr (std::is_same_v<Shape, VntMapPolygon>) {
        // A true result means the operation has already run; going on would fall through to the
        // unknown-name failure.
        if (applyPolygonOp(shape, op)) {
            return;
        }
    } else {
        if (applyPolylineOp(shape, op)) {
            return;
        }
    }
    const QGeoCoordinate moved = pathOrigin.atDistanceAndAzimuth(30, 45);
    if (op == QLatin1String("appendVertex")) {
        shape.appendVertex(moved);
    } else if (op == QLatin1String("appendVertices")) {
        shape.appendVertices(QList<QGeoCoordinate>{ moved, moved.atDistanceAndAzimuth(10, 0) });
    } else if (op == QLatin1String("appendVertices in reset")) {
        // The append happens inside a reset opened by the caller, so the row expects one
        // m.beginReset and one m.reset, not a second pair from the append.
        shape.beginReset();
        shape.appendVertices(QList<QGeoCoordinate>{ moved });
        shape.endReset();
    } else if (op == QLatin1String("adjustVertex")) {
        shape.adjustVertex(1, moved);
    } else if (op == QLatin1String("adjustVertex same")) {
        // Writes back the coordinate that is already there. Path and dirty signals are still
        // expected, but no m.dirty, and for the polygon no center.
        shape.adjustVertex(1, shape.vertexCoordinate(1));
    } else if (op == QLatin1String("adjustVertex bad")) {
        shape.adjustVertex(4, moved);
    } else if (op == QLatin1String("removeVertex selected")) {
        shape.removeVertex(2);
    } else if (op == QLatin1String("removeVertex before selected")) {
        shape.removeVertex(0);
    } else if (op == QLatin1String("removeVertex after selected")) {
        shape.removeVertex(3);
    } else if (op == QLatin1String("removeVertex bad")) {
        shape.removeVertex(-1);
    } else if (op == QLatin1String("clear")) {
        shape.clear();
    } else if (op == QLatin1String("save")) {
        // Makes the shape dirty first, so that saving has a flag to clear and the row can show
        // dirty(1) followed by dirty(0).
        shape.adjustVertex(0, moved);
        QJsonObject json;
        shape.saveToJson(json);
    } else if (op == QLatin1String("load")) {
        QJsonObject json;
        // A second shape serves as the source of the JSON. The log is not connected to it, so only
        // the load itself is recorded.
        Shape other;
        other.appendVertices(QList<QGeoCoordinate>{ moved, pathOrigin, moved.atDistanceAndAzimuth(10, 0) });
        other.saveToJson(json);
        QString error;
        // On failure QVERIFY and QFAIL return from applyOp only; signalsOf then still returns its
        // text and the comparison in pathSignals runs as well.
        QVERIFY(shape.loadFromJson(json, true, error));
    } else if (op == QLatin1String("load bad")) {
        QString error;
        QVERIFY(!shape.loadFromJson(QJsonObject(), true, error));
    } else if (op == QLatin1String("setDirty")) {
        shape.setDirty(true);
        shape.setDirty(false);
    } else {
        QFAIL(qPrintable(QStringLiteral("unknown op ") + op));
    }
}

} // namespace

// The signals, in order, that map views bound to a polygon's or polyline's
// path see for each edit. Views rebuild from them, so their order and count
// are part of each shape's contract.
class MapPathSignalsTest : public QObject
{
    Q_OBJECT

private slots:
    void pathSignals_data();
    void pathSignals();
};

// Per operation what views of each shape see; "-" where the shape has no such
// operation. Event names: see PathSignalLog.
void MapPathSignalsTest::pathSignals_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("polygon");
    QTest::addColumn<QString>("polyline");

    QTest::newRow("appendVertex") << "appendVertex"
        << "m.inserted(4,4) valid empty count(5) dirty(1) m.dirty(1) center path(5)"
        << "m.inserted(4,4) valid empty count(5) dirty(1) m.dirty(1) path(5)";
    // The two vertices arrive as a single row range, 4 to 5, inside one reset. After it the
    // polygon reports center and path twice, the polyline its path once.
    QTest::newRow("appendVertices") << "appendVertices"
        << "m.beginReset m.inserted(4,5) valid empty count(6) dirty(1) m.dirty(1) m.reset center path(6) center path(6)"
        << "m.beginReset m.inserted(4,5) valid empty count(6) dirty(1) m.dirty(1) m.reset path(6)";
    QTest::newRow("appendVertices in reset") << "appendVertices in reset"
        << "m.beginReset m.inserted(4,4) valid empty count(5) dirty(1) m.dirty(1) center path(5) m.reset path(5) center"
        << "m.beginReset m.inserted(4,4) valid empty count(5) dirty(1) m.dirty(1) m.reset path(5)";
    // The shapes differ in order: the polygon turns dirty before it reports the path, the polyline
    // after.
    QTest::newRow("adjustVertex") << "adjustVertex"
        << "dirty(1) m.dirty(1) center path(4)"
        << "path(4) dirty(1) m.dirty(1)";
    QTest::newRow("adjustVertex same") << "adjustVertex same"
        << "path(4) dirty(1)"
        << "path(4) dirty(1)";
    QTest::newRow("adjustVertex bad") << "adjustVertex bad"
        << ""
        << "";
    QTest::newRow("removeVertex selected") << "removeVertex selected"
        << "m.removed(2,2) valid empty count(3) dirty(1) m.dirty(1) selected(-1) center path(3)"
        << "m.removed(2,2) valid empty count(3) dirty(1) m.dirty(1) selected(-1) path(3)";
    QTest::newRow("removeVertex before selected") << "removeVertex before selected"
        << "m.removed(0,0) valid empty count(3) dirty(1) m.dirty(1) selected(1) center path(3)"
        << "m.removed(0,0) valid empty count(3) dirty(1) m.dirty(1) selected(1) path(3)";
    QTest::newRow("removeVertex after selected") << "removeVertex after selected"
        << "m.removed(3,3) valid empty count(3) dirty(1) m.dirty(1) center path(3)"
        << "m.removed(3,3) valid empty count(3) dirty(1) m.dirty(1) path(3)";
    QTest::newRow("removeVertex bad") << "removeVertex bad"
        << ""
        << "";
    // The two m.beginReset and two m.reset belong to nested resets; the shape reports count(0)
    // between the two closings and dirty comes last.
    QTest::newRow("clear") << "clear"
        << "center path(1) m.beginReset m.beginReset m.reset valid empty count(0) m.reset cleared dirty(1)"
        << "path(0) m.beginReset m.beginReset m.reset valid empty count(0) m.reset cleared dirty(1)";
    QTest::newRow("save") << "save"
        << "dirty(1) m.dirty(1) center path(4) m.dirty(0) m.dirty(0) dirty(0)"
        << "path(4) dirty(1) m.dirty(1) m.dirty(0) m.dirty(0) dirty(0)";
    // The text begins with the whole "clear" sequence, since loading empties the shape first. The
    // three vertices then come as one range, and the flags end at 0, so a loaded shape is clean.
    QTest::newRow("load") << "load"
        << "center path(1) m.beginReset m.beginReset m.reset valid empty count(0) m.reset cleared dirty(1) m.inserted(0,2) valid empty count(3) m.dirty(1) m.dirty(0) dirty(0) center path(3)"
        << "path(0) m.beginReset m.beginReset m.reset valid empty count(0) m.reset cleared dirty(1) m.inserted(0,2) valid empty count(3) m.dirty(1) m.dirty(0) dirty(0) path(3)";
    // Identical to the "clear" row: a failed load leaves the shape empty and dirty.
    QTest::newRow("load bad") << "load bad"
        << "center path(1) m.beginReset m.beginReset m.reset valid empty count(0) m.reset cleared dirty(1)"
        << "path(0) m.beginReset m.beginReset m.reset valid empty count(0) m.reset cleared dirty(1)";
    // No m.dirty(1) here, because marking the shape dirty does not mark its vertex model.
    QTest::newRow("setDirty") << "setDirty"
        << "dirty(1) dirty(0)"
        << "dirty(1) dirty(0)";
    QTest::newRow("split") << "split"
        << "m.inserted(2,2) valid empty count(5) dirty(1) m.dirty(1) center path(5)"
        << "m.inserted(2,2) valid empty count(5) dirty(1) m.dirty(1) path(5)";
    QTest::newRow("split closing") << "split closing"
        << "m.inserted(4,4) valid empty count(5) dirty(1) m.dirty(1) center path(5)"
        << "-";
    // The old vertices are cleared and four new ones inserted within an outer reset. Unlike a
    // plain clear, no count(0) is reported on the way, only count(4).
    QTest::newRow("offset") << "offset"
        << "m.beginReset center path(1) m.beginReset m.reset cleared dirty(1) m.inserted(0,3) valid empty count(4) m.dirty(1) center path(4) m.reset path(4) center"
        << "-";
    // Three stretches: the clear, the append of the reversed corners ending in dirty(0), and then
    // the same text as the "offset" row. The append shows no dirty(1) because the clear had
    // already set the flag.
    QTest::newRow("winding") << "winding"
        << "center path(1) m.beginReset m.beginReset m.reset valid empty count(0) m.reset cleared dirty(1) m.beginReset m.inserted(0,3) valid empty count(4) m.dirty(1) m.reset center path(4) center path(4) m.dirty(0) dirty(0) m.beginReset center path(1) m.beginReset m.reset cleared dirty(1) m.inserted(0,3) valid empty count(4) m.dirty(1) center path(4) m.reset path(4) center"
        << "-";
    QTest::newRow("setCenter") << "setCenter"
        << "dirty(1) m.dirty(1) path(4) m.dirty(1) path(4) m.dirty(1) path(4) m.dirty(1) path(4) center"
        << "-";
    QTest::newRow("setCenter dragging") << "setCenter dragging"
        << "dirty(1) m.dirty(1) m.dirty(1) m.dirty(1) m.dirty(1) path(4) center"
        << "-";
    QTest::newRow("split last") << "split last"
        << "-"
        << "";
    QTest::newRow("select outside") << "select outside"
        << "-"
        << "selected(-1)";
}

void MapPathSignalsTest::pathSignals()
{
    QFETCH(QString, op);
    QFETCH(QString, polygon);
    QFETCH(QString, polyline);

    // "-" skips the shape, while an empty text is a real expectation that nothing is emitted.
    if (polygon != QLatin1String("-")) {
        // The shape type must be spelled out, since it cannot be deduced from a lambda through
        // std::function. A mismatch here ends the row, so the polyline is then not checked.
        QCOMPARE(signalsOf<VntMapPolygon>([&op](VntMapPolygon& shape) { applyOp(shape, op); }), polygon);
    }
    if (polyline != QLatin1String("-")) {
        QCOMPARE(signalsOf<VntMapPolyline>([&op](VntMapPolyline& shape) { applyOp(shape, op); }), polyline);
    }
}

QTEST_GUILESS_MAIN(MapPathSignalsTest)
#include "MapPathSignalsTest.moc"
