#pragma once

#include <QGeoCoordinate>
#include <QJsonObject>
#include <QLineF>
#include <QList>
#include <QLoggingCategory>
#include <QPointF>
#include <QVariantList>

class QObject;
class QmlObjectListModel;

// The vertices of an editable map shape (VntMapPolygon, VntMapPolyline), kept
// twice in the same order: as a path of coordinates for the map's line or
// polygon item, and as a model of VntQGeoCoordinate objects, owned by the
// shape, for the vertex handles. Also the shape's dirty flag, its selected
// vertex and the state of its reset bracket.
//
// It emits nothing: each shape tells its views itself, in its own order, so
// every step here changes one side only where the shapes signal in between.
// The caller checks indexes. GUI thread only.
class VntVertexPath
{
public:
    // The vertex model is made as a child of owner; vertex objects are owned by owner.
    explicit VntVertexPath(QObject* owner);

    const QVariantList& path() const  { return _path; }
    QmlObjectListModel* model() const { return _model; }
    int                 count() const { return _path.count(); }
    bool                contains(int index) const { return index >= 0 && index < _path.count(); }
    QGeoCoordinate      coordinate(int index) const { return _path[index].value<QGeoCoordinate>(); }
    QList<QGeoCoordinate> coordinateList() const;
    // The vertex objects' coordinates: the same as the path's except inside a
    // change that has updated the path but not yet the model.
    QList<QGeoCoordinate> modelCoordinateList() const;

    // Path and model together; the model's row and count signals go out last.
    void append(const QGeoCoordinate& coordinate);
    void append(const QList<QGeoCoordinate>& coordinates);
    void insert(int index, const QGeoCoordinate& coordinate);
    void removeAt(int index);

    // One side at a time.
    void setPathCoordinate(int index, const QGeoCoordinate& coordinate);
    // Moves the vertex object to the path's coordinate (nothing if it is there).
    void updateModelCoordinate(int index);
    void removeLastFromPath() { _path.removeLast(); }
    void clearPath() { _path.clear(); }
    // Deletes the vertex objects (through deleteLater).
    void clearModel();

    // Writes key as a coordinate array without altitudes.
    void saveToJson(QJsonObject& json, const char* key) const;
    // Reads the required coordinate array under key into an empty path. A bad
    // array leaves path and model empty and errorString saying why.
    bool loadFromJson(const QJsonObject& json, const char* key, QString& errorString);

    bool dirty() const { return _dirty; }
    // Clearing also clears the vertex objects' flags. True when the shape's
    // flag changed (the shape then emits dirtyChanged).
    bool setDirty(bool dirty);

    bool resetActive() const { return _resetActive; }
    void beginModelReset();
    void endModelReset();

    // Runs change inside the shape's reset bracket (its beginReset() and
    // endReset()), opening one only where none is open, so that views rebuild once.
    template <class Shape, class Change>
    void inOneReset(Shape& shape, Change change)
    {
        const bool opened = !_resetActive;
        if (opened) {
            shape.beginReset();
        }
        change();
        if (opened) {
            shape.endReset();
        }
    }

    // A bad index warns in category with the shape's own words and changes nothing.
    using LogCategory = const QLoggingCategory& (*)();
    bool checkIndex(int index, const char* operation, LogCategory category) const;

    // The selected vertex, -1 for none.
    int  selected() const { return _selected; }
    // An index outside the path warns in category, naming the shape and its
    // kind of vertices, and selects nothing. True when the selection changed
    // (the shape then emits selectedVertexChanged).
    bool select(int index, const char* shapeName, const char* vertexKind, LogCategory category);
    // The selection after vertex removed went: -1 for the removed vertex
    // itself, one lower above it, unchanged below it.
    static int selectionAfterRemoval(int removed, int selected);

    // The great-circle midpoint of first and second.
    static QGeoCoordinate midpoint(const QGeoCoordinate& first, const QGeoCoordinate& second);
    // (east, north) in metres about coordinates[0], one point per coordinate;
    // the origin is exactly (0, 0).
    static QList<QPointF> nedPoints(const QList<QGeoCoordinate>& coordinates);
    // The edge from -> to moved distance sideways, to the left of its direction.
    static QLineF offsetEdge(const QPointF& from, const QPointF& to, double distance);

private:
    QVariantList        _path;
    QmlObjectListModel* _model;
    QObject*            _owner;
    bool                _dirty       = false;
    bool                _resetActive = false;
    int                 _selected    = -1;
};
