#include "MorvikRouteView.h"

#include "VntMapLimits.h"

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

MorvikRouteView::View MorvikRouteView::fit(const QGeoCoordinate& preferred, const QList<QGeoCoordinate>& route,
                                           const QSizeF& viewport, double zoom)
{
    const View around{ preferred, zoom };
    const double usableWidth = viewport.width() * kFillWidth;
    const double usableHeight = viewport.height() * kFillHeight;
    if (usableWidth <= 0 || usableHeight <= 0) {
        return around;
    }

    QList<QPointF> points;
    for (const QGeoCoordinate& coordinate : route) {
        if (coordinate.isValid()) {
            points.append(worldPixel(coordinate));
        }
    }
    if (points.isEmpty()) {
        return around;
    }

    const double scale = std::pow(2.0, zoom);
    if (preferred.isValid()) {
        const QPointF middle = worldPixel(preferred);
        const bool inView = std::all_of(points.cbegin(), points.cend(), [&](const QPointF& p) {
            return std::fabs(p.x() - middle.x()) * scale <= usableWidth / 2
                && std::fabs(p.y() - middle.y()) * scale <= usableHeight / 2;
        });
        if (inView) {
            return around;
        }
    }

    double left = points.first().x(), right = left, top = points.first().y(), bottom = top;
    for (const QPointF& p : qAsConst(points)) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    View view;
    view.centre = fromWorldPixel(QPointF((left + right) / 2, (top + bottom) / 2));
    view.zoom = zoom;
    const double width = right - left;
    const double height = bottom - top;
    if (width > 0) {
        view.zoom = std::min(view.zoom, std::log2(usableWidth / width));
    }
    if (height > 0) {
        view.zoom = std::min(view.zoom, std::log2(usableHeight / height));
    }
    return view;
}
