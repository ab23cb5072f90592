#pragma once

#include "MorvikMission.h"

#include <QPointer>
#include <QQuickItem>

// The side view of one of the vendor's missions, drawn through the scene
// graph: route distance across, height above mean sea level up; the terrain
// along the flight path (green) and the flight path itself (orange).
//
// Mapping-area missions draw their flight-path points (the repeated last
// transect exit that starts the flight home widens the range but is not
// drawn), waypoint
// missions their mission items; altitudes relative to the take-off point are
// raised by the first terrain height. Other mission kinds draw nothing.
//
// GUI thread; the paint-node update runs in the scene graph's
// synchronisation step, when reading the mission is safe.
class MorvikTerrainProfile : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(MorvikMission* mission        READ mission        WRITE setMission        NOTIFY missionChanged)
    Q_PROPERTY(double         visibleWidth   READ visibleWidth   WRITE setVisibleWidth   NOTIFY visibleWidthChanged)
    Q_PROPERTY(double         pixelsPerMeter READ pixelsPerMeter WRITE setPixelsPerMeter NOTIFY pixelsPerMeterChanged)
    Q_PROPERTY(double         minAMSLAlt     READ minAMSLAlt     WRITE setMinAMSLAlt     NOTIFY minAMSLAltChanged)
    Q_PROPERTY(double         maxAMSLAlt     READ maxAMSLAlt     WRITE setMaxAMSLAlt     NOTIFY maxAMSLAltChanged)

public:
    // Child nodes of the root, in this order.
    enum Line { TerrainLine = 0, FlightLine };

    explicit MorvikTerrainProfile(QQuickItem* parent = nullptr);

    MorvikMission* mission() const   { return _mission; }
    double visibleWidth() const      { return _visibleWidth; }
    double pixelsPerMeter() const    { return _pixelsPerMeter; }
    double minAMSLAlt() const        { return _minAMSLAlt; }
    double maxAMSLAlt() const        { return _maxAMSLAlt; }

    // A mission is (re)connected and repainted even when it is the same one;
    // null only lets go of the previous one.
    void setMission(MorvikMission* mission);
    void setVisibleWidth(double visibleWidth);
    void setPixelsPerMeter(double pixelsPerMeter);
    void setMinAMSLAlt(double minAMSLAlt);
    void setMaxAMSLAlt(double maxAMSLAlt);

signals:
    void missionChanged();
    void visibleWidthChanged();
    void pixelsPerMeterChanged();
    void minAMSLAltChanged();
    void maxAMSLAltChanged();
    // Queued and compressed: a burst of mission changes gives one repaint.
    void _updateSignal();

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* updatePaintNodeData) override;

private:
    void _publishScale();

    QPointer<MorvikMission> _mission;
    double                  _visibleWidth   = 0;
    double                  _pixelsPerMeter = 0;
    double                  _minAMSLAlt     = 0;
    double                  _maxAMSLAlt     = 0;
};
