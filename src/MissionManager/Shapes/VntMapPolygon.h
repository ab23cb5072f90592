#pragma once

#include "VntVertexPath.h"

#include <QGeoCoordinate>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPolygonF>
#include <QVariantList>

class KMLExportDocument;
class QDomElement;
class QmlObjectListModel;

// An editable polygon on the map. The vertices are kept twice, in the same
// order: as a path of coordinates (for the map's polygon item) and as a model
// of VntQGeoCoordinate objects owned by the polygon (for the vertex handles).
// Any change of the vertices marks it dirty; saving or a clean load clears it.
//
// Vertex indexes from QML are checked: an index outside the polygon logs a
// warning and changes nothing. Bulk replacements (appendVertices, offset, file
// loads, winding) run as one model reset so views rebuild once.
//
// The ring is open: the first vertex is not repeated at the end (the KML form
// closes it). GUI thread only.
class VntMapPolygon : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int                 count          READ count                                  NOTIFY countChanged)
    Q_PROPERTY(QVariantList        path           READ path                                   NOTIFY pathChanged)
    Q_PROPERTY(double              area           READ area                                   NOTIFY pathChanged)
    Q_PROPERTY(QmlObjectListModel* pathModel      READ qmlPathModel                           CONSTANT)
    Q_PROPERTY(bool                dirty          READ dirty          WRITE setDirty          NOTIFY dirtyChanged)
    Q_PROPERTY(QGeoCoordinate      center         READ center         WRITE setCenter         NOTIFY centerChanged)
    Q_PROPERTY(bool                centerDrag     READ centerDrag     WRITE setCenterDrag     NOTIFY centerDragChanged)
    Q_PROPERTY(bool                interactive    READ interactive    WRITE setInteractive    NOTIFY interactiveChanged)
    Q_PROPERTY(bool                isValid        READ isValid                                NOTIFY isValidChanged)
    Q_PROPERTY(bool                empty          READ empty                                  NOTIFY isEmptyChanged)
    Q_PROPERTY(bool                traceMode      READ traceMode      WRITE setTraceMode      NOTIFY traceModeChanged)
    Q_PROPERTY(bool                showAltColor   READ showAltColor   WRITE setShowAltColor   NOTIFY showAltColorChanged)
    Q_PROPERTY(int                 selectedVertex READ selectedVertex WRITE selectVertex      NOTIFY selectedVertexChanged)

public:
    explicit VntMapPolygon(QObject* parent = nullptr);

    // Replaces the vertices with other's and marks this polygon dirty.
    const VntMapPolygon& operator=(const VntMapPolygon& other);

    Q_INVOKABLE void clear();
    Q_INVOKABLE void appendVertex(const QGeoCoordinate& coordinate);
    // Keeps at least 3 vertices: a polygon of 3 or fewer is left as it is.
    Q_INVOKABLE void removeVertex(int vertexIndex);
    // Variants that are no coordinate append as invalid coordinates.
    Q_INVOKABLE void appendVertices(const QVariantList& varCoords);
    Q_INVOKABLE void adjustVertex(int vertexIndex, const QGeoCoordinate coordinate);
    // Inserts the great-circle midpoint of the edge that starts at vertexIndex
    // (the closing edge for the last vertex).
    Q_INVOKABLE void splitPolygonSegment(int vertexIndex);
    // Odd-even rule; false with fewer than 3 vertices.
    Q_INVOKABLE bool containsCoordinate(const QGeoCoordinate& coordinate) const;
    // Moves every edge distance metres outwards for a clockwise polygon
    // (inwards for a negative distance). Left unchanged, with a warning, when two
    // consecutive edges are parallel; emptied with fewer than 3 vertices.
    // True when the offset polygon was built.
    Q_INVOKABLE bool offset(double distance);
    // Replaces the vertices from a KML or shape file; on failure the user is
    // told why and the polygon is left unchanged.
    Q_INVOKABLE bool loadKMLOrSHPFile(const QString& file);
    // An invalid coordinate, with a warning, for an index outside the polygon.
    Q_INVOKABLE QGeoCoordinate vertexCoordinate(int vertex) const;
    // Reverses a counter-clockwise polygon.
    Q_INVOKABLE void verifyClockwiseWinding();
    Q_INVOKABLE void beginReset();
    Q_INVOKABLE void endReset();

    void appendVertices(const QList<QGeoCoordinate>& coordinates);
    QList<QGeoCoordinate> coordinateList() const;
    // (east, north) in metres about vertex 0, one point per vertex.
    QList<QPointF> nedPolygon() const;

    // Writes the "polygon" key and clears dirty.
    void saveToJson(QJsonObject& json);
    // Reads the "polygon" key (required whatever the flag). On failure the
    // polygon is left empty and errorString says why.
    bool loadFromJson(const QJsonObject& json, bool required, QString& errorString);

    // The polygon as a clamped-to-ground KML "Polygon" element, ring closed.
    QDomElement kmlPolygonElement(KMLExportDocument& kmlExportDocument);

    int                 count() const { return _vertices.count(); }
    QVariantList        path() const { return _vertices.path(); }
    double              area() const;
    QmlObjectListModel* qmlPathModel() { return _vertices.model(); }
    QmlObjectListModel& pathModel() { return *_vertices.model(); }
    bool                dirty() const { return _vertices.dirty(); }
    QGeoCoordinate      center() const { return _center; }
    bool                centerDrag() const { return _centerDrag; }
    bool                interactive() const { return _interactive; }
    bool                isValid() const;
    bool                empty() const;
    bool                traceMode() const { return _traceMode; }
    bool                showAltColor() const { return _showAltColor; }
    int                 selectedVertex() const { return _vertices.selected(); }

    void setDirty(bool dirty);
    // Moves every vertex by the centre's displacement.
    void setCenter(QGeoCoordinate newCenter);
    void setCenterDrag(bool centerDrag);
    void setInteractive(bool interactive);
    void setTraceMode(bool traceMode);
    void setShowAltColor(bool showAltColor);
    // -1 selects nothing; an index outside the polygon logs and selects nothing.
    void selectVertex(int index);

    static constexpr const char* jsonPolygonKey = "polygon";

signals:
    void countChanged(int count);
    void pathChanged();
    void dirtyChanged(bool dirty);
    void cleared();
    void centerChanged(QGeoCoordinate center);
    void centerDragChanged(bool centerDrag);
    void interactiveChanged(bool interactive);
    void isValidChanged();
    void isEmptyChanged();
    void traceModeChanged(bool traceMode);
    void showAltColorChanged(bool showAltColor);
    void selectedVertexChanged(int index);

private slots:
    void _polygonModelCountChanged(int count);
    void _polygonModelDirtyChanged(bool dirty);
    void _updateCenter();

private:
    void           _init();
    QPolygonF      _toPolygonF() const;
    QGeoCoordinate _coordFromPointF(const QPointF& point) const;
    QPointF        _pointFFromCoord(const QGeoCoordinate& coordinate) const;
    // Replaces every vertex inside one reset bracket.
    void           _replaceVertices(const QList<QGeoCoordinate>& coordinates);

    VntVertexPath       _vertices;
    QGeoCoordinate      _center;
    bool                _centerDrag          = false;
    bool                _ignoreCenterUpdates = false;
    bool                _interactive         = false;
    bool                _traceMode           = false;
    bool                _showAltColor        = false;
};
