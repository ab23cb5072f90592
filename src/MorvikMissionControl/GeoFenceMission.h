#pragma once

#include <QGeoCoordinate>
#include <QObject>

class MorvikMapPolygon;

// One fence of a geofence mission: a circle or a polygon, inclusion (stay
// inside) or exclusion (stay outside). A polygon fence owns its polygon.
class GeoFenceMission : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int               geoFenceType READ geoFenceType WRITE setGeoFenceType NOTIFY geoFenceTypeChanged)
    Q_PROPERTY(bool              inclusion    READ inclusion    WRITE setInclusion    NOTIFY inclusionChanged)
    Q_PROPERTY(QGeoCoordinate    circleCenter READ circleCenter WRITE setCircleCenter NOTIFY centerCircleChanged)
    Q_PROPERTY(double            circleRadius READ circleRadius WRITE setCircleRadius NOTIFY radiusCircleChanged)
    Q_PROPERTY(MorvikMapPolygon* polygonFence READ polygonFence WRITE setPolygonFence NOTIFY polygonFenceChanged)

public:
    enum geoFenceType {
        GeoFenceCircleType  = 0,
        GeoFencePolygonType = 1,
    };
    Q_ENUM(geoFenceType)

    // The radius a polygon fence carries, m.
    static constexpr double kPolygonFenceRadius = 1000.0;

    // A circle fence.
    GeoFenceMission(bool inclusion, double radius, const QGeoCoordinate& center, QObject* parent = nullptr);
    // A polygon fence; it takes ownership of polygon.
    GeoFenceMission(bool inclusion, MorvikMapPolygon* polygon, QObject* parent = nullptr);

    int               geoFenceType() const { return _geoFenceType; }
    bool              inclusion() const    { return _inclusion; }
    QGeoCoordinate    circleCenter() const { return _circleCenter; }
    double            circleRadius() const { return _circleRadius; }
    MorvikMapPolygon* polygonFence() const { return _polygonFence; }

    void setGeoFenceType(int type);
    void setInclusion(bool inclusion);
    // Stores and signals always.
    void setCircleCenter(const QGeoCoordinate& center);
    // Fuzzy change test.
    void setCircleRadius(double radius);
    // Takes ownership of polygon.
    void setPolygonFence(MorvikMapPolygon* polygon);

signals:
    void geoFenceTypeChanged();
    void inclusionChanged();
    void centerCircleChanged();
    void radiusCircleChanged();
    void polygonFenceChanged();

private:
    int               _geoFenceType = GeoFenceCircleType;
    bool              _inclusion    = true;
    QGeoCoordinate    _circleCenter;
    double            _circleRadius = kPolygonFenceRadius;
    MorvikMapPolygon* _polygonFence = nullptr;
};
