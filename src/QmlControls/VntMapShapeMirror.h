#pragma once

#include <QHash>
#include <QPointer>
#include <QGeoCoordinate>
#include <QQuickItem>

class VntMapShapeMirrorItem;

// Draws a map's lines, polygons and circles where the scene graph cannot.
//
// Qt Location draws MapPolyline, MapPolygon and MapCircle with geometry
// nodes that the software scene graph (chosen where OpenGL would only be a
// software rasteriser) leaves out: the lines, fences and circles vanish.
// A mirror set on a map finds these items among the map's items (also
// those added later, and those of map item groups) and draws each again as
// an item of its own, at the same z, with the same colours, widths,
// opacity and visibility, re-projected whenever the item or the view
// changes. Each drawing covers only its shape's bounds on screen, so a
// change redraws that part of the window alone.
//
// Used only under the software scene graph (under OpenGL the map items draw
// themselves). GUI thread only.
class VntMapShapeMirror : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QQuickItem* map READ map WRITE setMap NOTIFY mapChanged)
    // The drawings made so far (one per line, polygon or circle of the map).
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit VntMapShapeMirror(QQuickItem* parent = nullptr);
    ~VntMapShapeMirror() override;

    QQuickItem* map() const { return _map; }
    void setMap(QQuickItem* map);

    int count() const { return _mirrors.count(); }

    // The drawing of item (a map line, polygon or circle), or null.
    Q_INVOKABLE QQuickItem* mirrorOf(QQuickItem* item) const;

    // The screen position (map coordinates) of coordinate on the map.
    QPointF project(const QGeoCoordinate& coordinate) const;

signals:
    void mapChanged();
    void countChanged();

private slots:
    void _viewChanged();

private:
    void _scan();
    void _scanChildren(QQuickItem* parent);
    void _watch(QQuickItem* item);
    void _clear();

    QPointer<QQuickItem>                                _map;
    QHash<QQuickItem*, QPointer<VntMapShapeMirrorItem>> _mirrors;
    QList<QPointer<QQuickItem>>                         _groups;   // watched for new children
    QList<QMetaObject::Connection>                      _connections;
    int                                                 _fromCoordinate = -1;
    bool                                                _scanQueued = false;
};
