#pragma once

#include <QGeoCoordinate>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

class QObject;

// Where a map must look, and how close, for a whole route to be in view:
// the arithmetic of the web-Mercator maps the station draws on (a world of
// 256 × 2^zoom pixels), free of any map object so that it can be checked on
// its own, and the call that moves the fly view's map there.
class MorvikRouteView
{
public:
    // Pixels kept free between the route's outermost points and the edges of
    // the open map: the numbered markers are drawn around their points.
    static constexpr double kMarginPixels = 40;
    // The least of that margin in a low or narrow open map, unless the map
    // tells its own: half of a numbered marker and a few pixels, so that the
    // markers stay whole in it and the route takes the rest.
    static constexpr double kMarkerMarginPixels = 18;
    // A short route is not shown closer than this: the closest zoom the
    // map providers serve tiles at nearly everywhere.
    static constexpr double kMaxZoom = 19;

    struct View {
        QGeoCoordinate centre;
        double         zoom = 0;
    };

    // The view on a map of viewport pixels in which every valid point of
    // route lies inside open (the part of the viewport that no panel covers,
    // in the viewport's pixels), as large as it fits there with
    // kMarginPixels around it but no closer than kMaxZoom: the middle of the
    // route's extent is drawn at the middle of open. A low or narrow open
    // keeps an eighth of its height or width as that margin, but
    // leastMargin at least (less than half of it at most); an empty open
    // counts as the whole viewport.
    // fallback when the viewport has no size or the route no valid point.
    static View fit(const QList<QGeoCoordinate>& route, const QSizeF& viewport, const QRectF& open, const View& fallback,
                    double leastMargin = kMarkerMarginPixels);

    // Moves map (the fly view's FlightMap: its size, its "openArea", its
    // "routeMargin" as the least margin when it has one, and its
    // "locateTarget") to the view that fits route. False when map is null.
    static bool show(QObject* map, const QList<QGeoCoordinate>& route, const View& fallback);

    // A coordinate's place in the world at zoom 0, in pixels from the
    // north-west corner (x east, y south).
    static QPointF worldPixel(const QGeoCoordinate& coordinate);
    static QGeoCoordinate fromWorldPixel(const QPointF& pixel);
};
