#pragma once

#include "QmlObjectListModel.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QQuickItem>

class FlightPathSegment;
class QSGGeometryNode;

Q_DECLARE_LOGGING_CATEGORY(TerrainProfileLog)

// The side view of the plan being edited, drawn through the scene graph:
// route distance across, height above mean sea level up; the terrain under
// every flight-path segment (green), the segments (orange), the segments
// still without terrain heights (yellow, along the bottom edge) and the
// segments that collide with the terrain (red).
//
// The QML around it (axes, labels, scrolling) sets visibleWidth and the
// mission controller and reads back the scale it computed on its last paint.
//
// The controller is read through its properties: visualItems (a
// QmlObjectListModel of visual items), missionDistance, minAMSLAltitude and
// maxAMSLAltitude, with the signals visualItemsChanged and
// recalcTerrainProfile. Each visual item gives its simpleFlightPathSegment
// and, when complex, its flightPathSegments and complexDistance. The heights
// come with the segments; the item queries no terrain itself.
//
// GUI thread; the paint-node update runs in the scene graph's
// synchronisation step, when reading the plan is safe.
class TerrainProfile : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(double   visibleWidth      READ visibleWidth      WRITE setVisibleWidth      NOTIFY visibleWidthChanged)
    Q_PROPERTY(QObject* missionController READ missionController WRITE setMissionController NOTIFY missionControllerChanged)
    Q_PROPERTY(double   pixelsPerMeter    READ pixelsPerMeter    WRITE setPixelsPerMeter    NOTIFY pixelsPerMeterChanged)
    Q_PROPERTY(double   minAMSLAlt        READ minAMSLAlt        WRITE setMinAMSLAlt        NOTIFY minAMSLAltChanged)
    Q_PROPERTY(double   maxAMSLAlt        READ maxAMSLAlt        WRITE setMaxAMSLAlt        NOTIFY maxAMSLAltChanged)

public:
    // Child nodes of the root, in this order.
    enum Line { TerrainLine = 0, MissingTerrainLine, FlightLine, CollisionLine };

    explicit TerrainProfile(QQuickItem* parent = nullptr);

    double   visibleWidth() const      { return _visibleWidth; }
    QObject* missionController() const { return _missionController; }
    double   pixelsPerMeter() const    { return _pixelsPerMeter; }
    double   minAMSLAlt() const        { return _minAMSLAlt; }
    double   maxAMSLAlt() const        { return _maxAMSLAlt; }

    void setVisibleWidth(double visibleWidth);
    void setMissionController(QObject* missionController);
    void setPixelsPerMeter(double pixelsPerMeter);
    void setMinAMSLAlt(double minAMSLAlt);
    void setMaxAMSLAlt(double maxAMSLAlt);

signals:
    void missionControllerChanged();
    void visibleWidthChanged();
    void pixelsPerMeterChanged();
    void minAMSLAltChanged();
    void maxAMSLAltChanged();
    // Queued and compressed: a burst of plan changes gives one repaint.
    void _updateSignal();

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* updatePaintNodeData) override;

private slots:
    void _newVisualItems();

private:
    // The segments of one visual item, in route order (the complex item's
    // own, then the leg to the next item), and the distance a complex item
    // without segments covers.
    QList<FlightPathSegment*> _segments(QObject* item, bool& complexWithoutSegments, double& complexDistance) const;
    void _drawSegment(const FlightPathSegment* segment, double distance, QSGNode* root, int vertexIndex[4]) const;

    double                         _visibleWidth     = 0;
    QPointer<QObject>              _missionController;
    QPointer<QmlObjectListModel>   _visualItems;
    double                         _pixelsPerMeter   = 0;
    double                         _minAMSLAlt       = 0;
    double                         _maxAMSLAlt       = 0;
    int                            _logCounter       = 0;
};
