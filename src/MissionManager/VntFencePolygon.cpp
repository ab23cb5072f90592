/*
 * Creates fence polygons, empty or copied, and tracks changes of their inclusion flag.
 */
#include "VntFencePolygon.h"

VntFencePolygon::VntFencePolygon(bool inclusion, QObject* parent)
    : VntMapPolygon(parent)
    , _inclusion(inclusion)
{
}

VntFencePolygon::VntFencePolygon(const VntFencePolygon& other, QObject* parent)
    : VntMapPolygon(parent)
    , _inclusion(other._inclusion)
{
    // The base starts empty because a QObject cannot be copied, so the vertices are appended in
    // order.
    for (int i = 0; i < other.count(); i++) {
        appendVertex(other.vertexCoordinate(i));
    }
    // Copying is not an edit.
    setDirty(false);
}

void VntFencePolygon::setInclusion(bool inclusion)
{
    if (inclusion != _inclusion) {
        _inclusion = inclusion;
        setDirty(true);
        emit inclusionChanged(_inclusion);
    }
}
