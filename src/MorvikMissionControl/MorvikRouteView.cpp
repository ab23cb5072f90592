#include "MorvikRouteView.h"

#include "VntMapLimits.h"

#include <QMetaObject>
#include <QObject>
#include <QVariant>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

// Pixels of the whole world at zoom 0.
constexpr double kWorldPixels = 256;

} // namespace

QPointF MorvikRouteView::worldPixel(const QGeoCoordinate& coordinate)
{
    // The map's own projection, a pole brought onto its edge.
    const double x = (coordinate.longitude() + 180.0) / 360.0 * kWorldPixels;
    const double y = VntMapLimits::mercatorY(coordinate.latitude()) * kWorldPixels;
    return QPointF(x, y);
}

QGeoCoordinate MorvikRouteView::fromWorldPixel(const QPointF& pixel)
{
    const double longitude = pixel.x() / kWorldPixels * 360.0 - 180.0;
    const double latitude = qRadiansToDegrees(std::atan(std::sinh(M_PI * (1.0 - 2.0 * pixel.y() / kWorldPixels))));
    return QGeoCoordinate(latitude, longitude);
}

MorvikRouteView::View MorvikRouteView::fit(const QList<QGeoCoordinate>& route, const QSizeF& viewport, const QRectF& open,
                                           const View& fallback, double leastMargin)
{
    if (viewport.width() <= 0 || viewport.height() <= 0) {
        return fallback;
    }
    QList<QPointF> points;
    for (const QGeoCoordinate& coordinate : route) {
        if (coordinate.isValid()) {
            points.append(worldPixel(coordinate));
        }
    }
    if (points.isEmpty()) {
        return fallback;
    }

    // Where the route may lie, in the viewport's pixels.
    const QRectF whole(QPointF(0, 0), viewport);
    const QRectF openPart = open.intersected(whole);
    QRectF room;
    if (openPart.width() > 0 && openPart.height() > 0) {
        // A low or narrow open map (a small window with the terrain chart
        // and a notice shown) keeps a smaller margin rather than none of its
        // own, and leaves the route most of its room.
        const auto margin = [leastMargin](double extent) {
            return std::min({ kMarginPixels, std::max(leastMargin, extent / 8), extent * 0.49 });
        };
        const double marginX = margin(openPart.width());
        const double marginY = margin(openPart.height());
        room = openPart.adjusted(marginX, marginY, -marginX, -marginY);
    }
    if (room.width() <= 0 || room.height() <= 0) {
        room = whole.adjusted(kMarginPixels, kMarginPixels, -kMarginPixels, -kMarginPixels);
        if (room.width() <= 0 || room.height() <= 0) {
            room = whole;
        }
    }

    double left = points.first().x(), right = left, top = points.first().y(), bottom = top;
    for (const QPointF& p : qAsConst(points)) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    double zoom = kMaxZoom;
    if (right > left) {
        zoom = std::min(zoom, std::log2(room.width() / (right - left)));
    }
    if (bottom > top) {
        zoom = std::min(zoom, std::log2(room.height() / (bottom - top)));
    }

    // The map's centre lies as far from the route's middle as the viewport's
    // middle from the room's, at that zoom.
    const double scale = std::pow(2.0, zoom);
    const QPointF middle((left + right) / 2, (top + bottom) / 2);
    const QPointF shift = (whole.center() - room.center()) / scale;
    View view;
    view.centre = fromWorldPixel(middle + shift);
    view.zoom = zoom;
    return view;
}

bool MorvikRouteView::show(QObject* map, const QList<QGeoCoordinate>& route, const View& fallback)
{
    if (!map) {
        return false;
    }
    const QSizeF viewport(map->property("width").toDouble(), map->property("height").toDouble());
    const QRectF open = map->property("openArea").toRectF();
    bool told = false;
    const double leastMargin = map->property("routeMargin").toDouble(&told);
    const View view = fit(route, viewport, open, fallback, told && leastMargin > 0 ? leastMargin : kMarkerMarginPixels);
    return QMetaObject::invokeMethod(map, "locateTarget", Q_ARG(QVariant, QVariant::fromValue(view.centre)),
                                     Q_ARG(QVariant, QVariant(view.zoom)));
}
