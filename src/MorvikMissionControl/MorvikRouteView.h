#pragma once

#include <QGeoCoordinate>
#include <QList>
#include <QPointF>
#include <QSizeF>

// Where a map must look, and how close, for a whole route to be in view:
// the arithmetic of the web-Mercator maps the station draws on (a world of
// 256 × 2^zoom pixels), free of any map object so that it can be checked on
// its own.
class MorvikRouteView
{
public:
    // Shares of the viewport's width and height, about its middle, that the
    // route may fill: the bands along the edges stay free for the markers'
    // size and for the panels over the map (the mission page's list takes
    // about a third of the width of a 1024-pixel window on the left, the
    // chart part of the height below the middle).
    static constexpr double kFillWidth  = 0.36;
    static constexpr double kFillHeight = 0.5;

    struct View {
        QGeoCoordinate centre;
        double         zoom = 0;
    };

    // The view on a map of viewport pixels that shows every valid point of
    // route: preferred at zoom when they all fit around it there; otherwise
    // the middle of the route's extent at the closest zoom, no closer than
    // zoom, at which they fit. preferred at zoom when the viewport has no
    // size or the route no valid point.
    static View fit(const QGeoCoordinate& preferred, const QList<QGeoCoordinate>& route, const QSizeF& viewport,
                    double zoom);

    // A coordinate's place in the world at zoom 0, in pixels from the
    // north-west corner (x east, y south).
    static QPointF worldPixel(const QGeoCoordinate& coordinate);
    static QGeoCoordinate fromWorldPixel(const QPointF& pixel);
};
