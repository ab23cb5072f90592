#pragma once

#include "VntVertexPath.h"

#include <QGeoCoordinate>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QVariantList>

class QmlObjectListModel;

// An editable open line on the map (a corridor's path). Like VntMapPolygon it
// keeps its vertices twice, as a path of coordinates and as a model of
// VntQGeoCoordinate objects it owns, with the same dirty rules and the same
// reset bracket for bulk changes; it has no centre.
//
// Vertex indexes from QML are checked: an index outside the line logs a
// warning and changes nothing. GUI thread only.
class VntMapPolyline : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int                 count          READ count                               NOTIFY countChanged)
    Q_PROPERTY(QVariantList        path           READ path                                NOTIFY pathChanged)
    Q_PROPERTY(QmlObjectListModel* pathModel      READ qmlPathModel                        CONSTANT)
    Q_PROPERTY(bool                dirty          READ dirty          WRITE setDirty       NOTIFY dirtyChanged)
    Q_PROPERTY(bool                interactive    READ interactive    WRITE setInteractive NOTIFY interactiveChanged)
    Q_PROPERTY(bool                isValid        READ isValid                             NOTIFY isValidChanged)
    Q_PROPERTY(bool                empty          READ empty                               NOTIFY isEmptyChanged)
    Q_PROPERTY(bool                traceMode      READ traceMode      WRITE setTraceMode   NOTIFY traceModeChanged)
    Q_PROPERTY(int                 selectedVertex READ selectedVertex WRITE selectVertex   NOTIFY selectedVertexChanged)

public:
    explicit VntMapPolyline(QObject* parent = nullptr);

    Q_INVOKABLE void clear();
    Q_INVOKABLE void appendVertex(const QGeoCoordinate& coordinate);
    // Keeps at least 2 vertices: a line of 2 or fewer is left as it is.
    Q_INVOKABLE void removeVertex(int vertexIndex);
    Q_INVOKABLE void appendVertices(const QList<QGeoCoordinate>& coordinates);
    Q_INVOKABLE void adjustVertex(int vertexIndex, const QGeoCoordinate coordinate);
    // Inserts the great-circle midpoint of the segment from vertexIndex to the
    // next vertex; nothing for the last vertex or an index outside the line.
    Q_INVOKABLE void splitSegment(int vertexIndex);
    // Replaces the vertices from a KML line string; on failure the user is told
    // why and the line is left unchanged.
    Q_INVOKABLE bool loadKMLFile(const QString& kmlFile);
    Q_INVOKABLE void beginReset();
    Q_INVOKABLE void endReset();
    // An invalid coordinate, with a warning, for an index outside the line.
    Q_INVOKABLE QGeoCoordinate vertexCoordinate(int vertex) const;

    QList<QGeoCoordinate> coordinateList() const;
    // (east, north) in metres about vertex 0, one point per vertex.
    QList<QPointF> nedPolyline() const;
    // A copy of the line moved distance metres to the left of its direction
    // (right for a negative distance); empty with fewer than 2 vertices.
    QList<QGeoCoordinate> offsetPolyline(double distance) const;
    // Metres along the vertices.
    double length() const;

    // Writes the "polyline" key and clears dirty.
    void saveToJson(QJsonObject& json);
    // Reads the "polyline" key. On failure the line is left empty and errorString says why.
    bool loadFromJson(const QJsonObject& json, bool required, QString& errorString);

    int                 count() const { return _vertices.count(); }
    QVariantList        path() const { return _vertices.path(); }
    QmlObjectListModel* qmlPathModel() { return _vertices.model(); }
    QmlObjectListModel& pathModel() { return *_vertices.model(); }
    bool                dirty() const { return _vertices.dirty(); }
    bool                interactive() const { return _interactive; }
    bool                isValid() const;
    bool                empty() const;
    bool                traceMode() const { return _traceMode; }
    int                 selectedVertex() const { return _vertices.selected(); }

    void setDirty(bool dirty);
    void setInteractive(bool interactive);
    void setTraceMode(bool traceMode);
    // -1 selects nothing; an index outside the line logs and selects nothing.
    void selectVertex(int index);

    static constexpr const char* jsonPolylineKey = "polyline";

signals:
    void countChanged(int count);
    void pathChanged();
    void dirtyChanged(bool dirty);
    void cleared();
    void interactiveChanged(bool interactive);
    void isValidChanged();
    void isEmptyChanged();
    void traceModeChanged(bool traceMode);
    void selectedVertexChanged(int index);

private slots:
    void _polylineModelCountChanged(int count);
    void _polylineModelDirtyChanged(bool dirty);

private:
    void _init();

    VntVertexPath       _vertices;
    bool                _interactive    = false;
    bool                _traceMode      = false;
};
