#pragma once

#include "VntMapCircle.h"

// A geofence circle: a map circle the vehicle must stay inside (inclusion)
// or outside of.
class VntFenceCircle : public VntMapCircle
{
    Q_OBJECT
    Q_PROPERTY(bool inclusion READ inclusion WRITE setInclusion NOTIFY inclusionChanged)

public:
    // radius in metres, held in the circle's "Radius" fact.
    VntFenceCircle(const QGeoCoordinate& center, double radius, bool inclusion, QObject* parent = nullptr);
    // A copy of other's centre, radius and inclusion flag.
    VntFenceCircle(const VntFenceCircle& other, QObject* parent = nullptr);

    bool inclusion() const { return _inclusion; }
    void setInclusion(bool inclusion);

signals:
    void inclusionChanged(bool inclusion);

private:
    bool _inclusion;
};
