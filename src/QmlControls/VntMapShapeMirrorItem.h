#pragma once

#include <QColor>
#include <QPointer>
#include <QPolygonF>
#include <QQuickPaintedItem>

class VntMapShapeMirror;

// The drawing of one map line, polygon or circle for VntMapShapeMirror: an
// item covering the shape's bounds on screen (clipped to the map), painted
// with QPainter. GUI thread only.
class VntMapShapeMirrorItem : public QQuickPaintedItem
{
    Q_OBJECT

public:
    VntMapShapeMirrorItem(VntMapShapeMirror* owner, QQuickItem* source);
    ~VntMapShapeMirrorItem() override;

    QQuickItem* source() const { return _source; }

    void paint(QPainter* painter) override;

public slots:
    // The shape, its style or the view changed: redrawn before the next frame.
    void refresh() { polish(); }

protected:
    void updatePolish() override;

private:
    QPointer<VntMapShapeMirror>     _owner;
    QPointer<QQuickItem>            _source;
    QList<QMetaObject::Connection>  _connections;
    QPolygonF                       _points;
    bool                            _closed = false;
    QColor                          _lineColor;
    qreal                           _lineWidth = 0;
    QColor                          _fill;
};
