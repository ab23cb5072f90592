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
    // Share of the viewport's width and height the route may fill: a band
    // along each edge stays free for the page's panels and the markers' size.
    static constexpr double kFillShare = 0.6;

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
