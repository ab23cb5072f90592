#pragma once

#include "VntMapPolygon.h"

// A geofence polygon: a map polygon the vehicle must stay inside (inclusion)
// or outside of.
class VntFencePolygon : public VntMapPolygon
{
    Q_OBJECT
    Q_PROPERTY(bool inclusion READ inclusion WRITE setInclusion NOTIFY inclusionChanged)

public:
    explicit VntFencePolygon(bool inclusion, QObject* parent = nullptr);
    // A copy of other's vertices and inclusion flag.
    VntFencePolygon(const VntFencePolygon& other, QObject* parent = nullptr);

    bool inclusion() const { return _inclusion; }
    void setInclusion(bool inclusion);

signals:
    void inclusionChanged(bool inclusion);

private:
    bool _inclusion;
};
