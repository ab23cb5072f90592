/*
 * Reduces large missions to what a map can usefully draw. pick lays a grid over the visible area
 * in Mercator space and takes the first item in each cell, plus those the caller insists on.
 * thinPath drops path vertices that lie close enough to a straight line between the ones it keeps.
 */
#include "PlanItemWindow.h"

#include "QmlObjectListModel.h"
#include "VntMapLimits.h"
#include "VisualMissionItem.h"

#include <QGeoCoordinate>
#include <QGeoRectangle>
#include <QPointF>
#include <QSet>

#include <cmath>

namespace {

// Mercator y of a latitude, growing northwards (in units of the world's
// width / 2 pi); finite at the poles.
double mercatorY(double latitude)
{
    // Moves the zero to the equator and flips the direction: an input of 0.5 gives 0, and 0.25
    // gives about 1.571.
    return (0.5 - VntMapLimits::mercatorY(latitude)) * 2 * M_PI;
}

// Squared distance of p from the segment a-b.
double squaredDistance(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const QPointF ab = b - a;
    const double length = QPointF::dotProduct(ab, ab);
    // A segment of zero length would divide by zero; with t at 0 the distance is measured to its
    // single point.
    double t = length > 0 ? QPointF::dotProduct(p - a, ab) / length : 0;
    t = qBound(0.0, t, 1.0);
    const QPointF d = p - (a + t * ab);
    return QPointF::dotProduct(d, d);
}

} // namespace

// Returns indexes in ascending order, at most one per cell apart from kept ones. An invalid or
// flat area, or a grid without cells, gives an empty list.
QList<int> PlanItemWindow::pick(int count, const std::function<QGeoCoordinate(int)>& pointAt, const std::function<bool(int)>& kept,
                                const QGeoRectangle& area, int columns, int rows)
{
    QList<int> picked;
    if (!area.isValid() || columns <= 0 || rows <= 0) {
        return picked;
    }
    const double west   = area.topLeft().longitude();
    double       width  = area.bottomRight().longitude() - west;
    if (width < 0) {
        // From 170 to -170 the difference is -340, which becomes a width of 20 degrees. A point at
        // -175 is shifted the same way below and lies 15 degrees east of the edge.
        width += 360;   // the area crosses the antimeridian
    }
    const double top    = mercatorY(area.topLeft().latitude());
    const double height = top - mercatorY(area.bottomRight().latitude());
    if (width <= 0 || height <= 0) {
        return picked;
    }
    QSet<qint64> taken;
    for (int i = 0; i < count; i++) {
        const QGeoCoordinate coordinate = pointAt(i);
        if (!coordinate.isValid() || !area.contains(coordinate)) {
            continue;
        }
        double east = coordinate.longitude() - west;
        if (east < 0) {
            east += 360;
        }
        // A point exactly on the east edge works out to column number columns, one too many, so it
        // is clamped into the last column; rows do the same at the south edge.
        const int column = qBound(0, int(east / width * columns), columns - 1);
        const int row    = qBound(0, int((top - mercatorY(coordinate.latitude())) / height * rows), rows - 1);
        // Cells are numbered row by row: with 10 columns, row 2 and column 3 give 23. The 64-bit
        // product keeps large grids from overflowing.
        const qint64 cell = qint64(row) * columns + column;
        // A kept point is added even when its cell is taken, but does not displace the one already
        // there.
        if (taken.contains(cell) && !(kept && kept(i))) {
            continue;
        }
        taken.insert(cell);
        picked.append(i);
    }
    return picked;
}

QList<int> PlanItemWindow::pick(const QmlObjectListModel& visualItems, const QGeoRectangle& area, int columns, int rows, int keepSequenceNumber)
{
    // Index 0 yields null, hence an invalid coordinate, and is never picked.
    const auto itemAt = [&visualItems](int i) { return i > 0 ? visualItems.value<VisualMissionItem*>(i) : nullptr; };
    return pick(visualItems.count(),
                [&itemAt](int i) {
                    VisualMissionItem* item = itemAt(i);
                    return item && item->specifiesCoordinate() ? item->coordinate() : QGeoCoordinate();
                },
                [&itemAt, keepSequenceNumber](int i) {
                    VisualMissionItem* item = itemAt(i);
                    // Tests the item's whole range, so an item spanning numbers 5 to 12 is kept
                    // for 8.
                    return item && keepSequenceNumber >= item->sequenceNumber()
                        && keepSequenceNumber <= item->lastSequenceNumber();
                },
                area, columns, rows);
}

QVariantList PlanItemWindow::thinPath(const QVariantList& path, double tolerance, int maxRun)
{
    // Written as a negated comparison so that a NaN tolerance also returns the path unchanged.
    if (path.count() < 3 || !(tolerance > 0)) {
        return path;
    }
    QVector<QPointF> points;
    points.reserve(path.count());
    for (const QVariant& vertex : path) {
        const QGeoCoordinate coordinate = vertex.value<QGeoCoordinate>();
        // Mercator y is scaled to degrees to match longitude, so the tolerance is in degrees of
        // longitude on both axes.
        points.append(QPointF(coordinate.longitude(), mercatorY(coordinate.latitude()) * 180 / M_PI));
    }
    const double limit = tolerance * tolerance;
    QVariantList thinned;
    thinned.append(path.first());
    int anchor = 0;
    for (int i = 1; i < points.count() - 1; i++) {
        // May the line from the anchor run on to the next vertex, leaving out every vertex up to this one?
        bool fits = i + 1 - anchor <= maxRun;
        // Checks every vertex the longer line would skip. maxRun caps how many path segments one
        // line may replace, which also bounds this loop: with anchor 0 and maxRun 3 the line may
        // reach vertex 3 but not 4, so vertex 3 is kept.
        for (int j = anchor + 1; fits && j <= i; j++) {
            fits = squaredDistance(points[j], points[anchor], points[i + 1]) <= limit;
        }
        if (!fits) {
            thinned.append(path[i]);
            anchor = i;
        }
    }
    // The end points are kept whatever the tolerance, so the thinned path starts and ends where
    // the original does.
    thinned.append(path.last());
    return thinned;
}
