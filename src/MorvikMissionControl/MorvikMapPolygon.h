#pragma once

#include "VntVertexPath.h"

#include <QGeoCoordinate>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QVariantList>

class QmlObjectListModel;

Q_DECLARE_LOGGING_CATEGORY(MorvikMapPolygonLog)

// An editable polygon of the vendor's map views (the polygon of a polygon
// fence): its vertices as a path for drawing and as a model of coordinate
// objects for the vertex handles, kept in step, and a centre that the map
// drags to move the whole polygon. The centre is the mean of the vertices in
// the local plane, not the centroid of the area.
//
// GUI thread only.
class MorvikMapPolygon : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QmlObjectListModel* pathModel READ pathModel CONSTANT)
    Q_PROPERTY(QVariantList        path      READ path      NOTIFY pathChanged)
    Q_PROPERTY(QGeoCoordinate      center    READ center    WRITE setCenter NOTIFY centerChanged)

public:
    explicit MorvikMapPolygon(QObject* parent = nullptr);

    QmlObjectListModel*   pathModel() const { return _vertices.model(); }
    QVariantList          path() const      { return _vertices.path(); }
    QGeoCoordinate        center() const    { return _center; }
    int                   count() const     { return _vertices.count(); }
    QList<QGeoCoordinate> coordinateList() const { return _vertices.coordinateList(); }

    // Moves every vertex by the displacement from the old centre to center.
    // The first write, from an invalid centre, moves nothing.
    void setCenter(const QGeoCoordinate& center);

    Q_INVOKABLE void appendVertex(QGeoCoordinate coordinate);
    // Out-of-range indexes are ignored.
    Q_INVOKABLE void adjustVertex(int vertexIndex, QGeoCoordinate coordinate);
    // A polygon keeps at least three vertices.
    Q_INVOKABLE void removeVertex(int vertexIndex);
    // Inserts the midpoint of the edge that starts at vertex vertexIndex (the
    // closing edge for the last vertex); an index outside the vertices is ignored.
    Q_INVOKABLE void splitPolygonSegment(int vertexIndex);

    // One batch with one pathChanged; the centre is left for updateCenter.
    void appendVertices(const QList<QGeoCoordinate>& coordinates);
    // Recomputes the centre (at least three vertices).
    void updateCenter();

signals:
    void pathChanged();
    void centerChanged();

private:
    VntVertexPath  _vertices;
    QGeoCoordinate _center;
};
