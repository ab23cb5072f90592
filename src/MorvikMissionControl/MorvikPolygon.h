#pragma once

#include "VntVertexPath.h"

#include <QGeoCoordinate>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QPolygonF>
#include <QString>
#include <QVariantList>

class QmlObjectListModel;

Q_DECLARE_LOGGING_CATEGORY(MorvikPolygonLog)

// A reference shape of the flight-view map, kept by the map-item manager: a
// polygon, or in line style an open path, that the operator edits vertex by
// vertex, shifts, reverses and colours, and turns into a new mapping-area or
// waypoint mission of the mission controller. It holds no mission state.
//
// The vertices live once, in a VntVertexPath: a path of coordinates for the
// map drawing and a model of coordinate objects (children of the polygon,
// never owned by the QML engine) for the drag handles, in the same order.
//
// The centre is the mean of the vertices in the local plane of vertex 0, not
// the centroid of the area. Shifting, reversing, splitting and appending
// leave centre and area as they were; the single-vertex adjusts and deletes
// recompute both. Writing the centre translates the whole shape and leaves
// the area alone.
//
// GUI thread only.
class MorvikPolygon : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QmlObjectListModel* polygonPathModel    READ polygonPathModel    CONSTANT)
    Q_PROPERTY(QVariantList        polygonPath         READ polygonPath         NOTIFY pathChanged)
    Q_PROPERTY(QVariantList        colorList           READ colorList           NOTIFY colorListChanged)
    Q_PROPERTY(QVariantList        opacityList         READ opacityList         NOTIFY opacityListChanged)
    Q_PROPERTY(QGeoCoordinate      center              READ center              WRITE setCenter              NOTIFY centerChanged)
    Q_PROPERTY(int                 selectedVertexIndex READ selectedVertexIndex WRITE setSelectedVertexIndex NOTIFY selectedVertexChanged)
    Q_PROPERTY(QString             polyGonColor        READ polyGonColor        WRITE setPolyGonColor        NOTIFY polyGonColorChanged)
    Q_PROPERTY(double              polygonArea         READ polygonArea         WRITE setPolygonArea         NOTIFY areaChanged)
    Q_PROPERTY(double              polyGonOpacity      READ polyGonOpacity      WRITE setPolyGonOpacity      NOTIFY opacityChanged)
    Q_PROPERTY(bool                isLineStyle         READ isLineStyle         WRITE setIsLineStyle         NOTIFY isLineStyleChanged)
    Q_PROPERTY(bool                showCenter          READ showCenter          WRITE setShowCenter          NOTIFY showCenterChanged)
    Q_PROPERTY(bool                showSplitHandle     READ showSplitHandle     WRITE setShowSplitHandle     NOTIFY showSplitHandleChanged)

public:
    // A square the manager adds: purple, no fill, centre and split handles shown.
    MorvikPolygon(const QList<QGeoCoordinate>& coordinates, QObject* parent = nullptr);
    // A shape loaded from a file, without handles. flag has no effect.
    MorvikPolygon(const QList<QGeoCoordinate>& coordinates, bool isLineStyle, bool flag, const QString& color,
                  double opacity, QObject* parent = nullptr);

    // The path spacing a mapping mission made from the polygon asks for: the
    // centre's distance to vertex 0 divided by this.
    static constexpr double kPathSpacingDivisor = 5;

    QmlObjectListModel* polygonPathModel() const    { return _vertices.model(); }
    QVariantList        polygonPath() const         { return _vertices.path(); }
    QVariantList        colorList() const           { return _colorList; }
    QVariantList        opacityList() const         { return _opacityList; }
    QGeoCoordinate      center() const              { return _center; }
    int                 selectedVertexIndex() const { return _vertices.selected(); }
    QString             polyGonColor() const        { return _polyGonColor; }
    double              polygonArea() const         { return _polygonArea; }
    double              polyGonOpacity() const      { return _polyGonOpacity; }
    bool                isLineStyle() const         { return _isLineStyle; }
    bool                showCenter() const          { return _showCenter; }
    bool                showSplitHandle() const     { return _showSplitHandle; }
    int                 count() const               { return _vertices.count(); }
    QList<QGeoCoordinate> coordinateList() const    { return _vertices.coordinateList(); }

    // Moves every vertex by the displacement from the old centre to center;
    // the area is not recomputed.
    void setCenter(const QGeoCoordinate& center);
    // An index below -1 or past the last vertex selects nothing (-1).
    void setSelectedVertexIndex(int index);
    void setPolyGonColor(const QString& color);
    void setPolygonArea(double area);
    void setPolyGonOpacity(double opacity);
    void setIsLineStyle(bool isLineStyle);
    void setShowCenter(bool showCenter);
    void setShowSplitHandle(bool showSplitHandle);

    // Rotates the order by one: direction != 0 makes the last vertex the
    // first, 0 makes the first the last. The shape stays; the vertex a
    // generated mission starts from changes.
    Q_INVOKABLE void shiftVertexs(int direction);
    // Reverses the direction of travel, vertex 0 kept in place.
    Q_INVOKABLE void reverseVertexs();
    // A new mapping-area mission over the vertices (nothing for no vertex).
    Q_INVOKABLE void createMappingMission();
    // A new waypoint mission through the vertices (nothing for no vertex).
    Q_INVOKABLE void createWaypointMission();
    // Inserts the midpoint of the edge that starts at vertexIndex (appends it
    // for the closing edge); an index outside the vertices is ignored.
    Q_INVOKABLE void splitPolygonSegment(int vertexIndex);
    // Out-of-range indexes are ignored by the adjusts and the delete.
    Q_INVOKABLE void adjustVertexLatitude(double lat, int index);
    Q_INVOKABLE void adjustVertexLongitude(double lon, int index);
    Q_INVOKABLE void adjustVertexAltitude(double alt, int index);
    Q_INVOKABLE void appendVertex(QGeoCoordinate coordinate);
    Q_INVOKABLE void adjustVertex(QGeoCoordinate coordinate, int index);
    // No lower limit: a polygon may be reduced to nothing.
    Q_INVOKABLE void deleteVertex(int index);

    // (east, -north) metres of each vertex about vertex 0.
    static QPolygonF toLocalPlane(const QVariantList& vertices);

public slots:
    // The vertex mean in the local plane of vertex 0; more than two vertices only.
    void updateCenter();

signals:
    void showSplitHandleChanged();
    void showCenterChanged();
    void isLineStyleChanged();
    void opacityChanged();
    void polyGonColorChanged();
    void opacityListChanged();
    void colorListChanged();
    void areaChanged();
    void pathChanged();
    void centerChanged(QGeoCoordinate center);
    void selectedVertexChanged(int index);

private:
    void _init(const QList<QGeoCoordinate>& coordinates);
    // Writes the path and, where it differs, the vertex object.
    void _writeVertex(int index, const QGeoCoordinate& coordinate);
    // Centre, pathChanged, area.
    void _refresh();
    // The shoelace area of the vertex objects in the local plane of the first.
    void updateArea();

    VntVertexPath  _vertices;
    QVariantList   _colorList;
    QVariantList   _opacityList;
    QGeoCoordinate _center;
    QString        _polyGonColor;
    double         _polygonArea     = 0;
    double         _polyGonOpacity  = 0;
    bool           _isLineStyle     = false;
    bool           _showCenter      = true;
    bool           _showSplitHandle = true;
};
