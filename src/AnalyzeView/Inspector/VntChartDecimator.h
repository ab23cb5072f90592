#pragma once

#include <QPointF>
#include <QVector>

// Chooses the points a line chart needs to draw one series over a time
// window, so that the chart never strokes more than about two points per
// pixel column however many samples the series holds.
//
// The window [xMin, xMax] is cut into `columns` equal buckets, counted from
// x = 0 rather than from xMin so that a sample keeps its bucket while the
// window slides (the drawn line does not shimmer from one refresh to the
// next). Of a run of consecutive samples in one bucket the smallest and the
// largest y are kept, in their time order: every column still spans the
// values its samples reached. A run of one or two samples is kept whole, so
// a sparse series is drawn exactly as sampled. The newest sample is always
// kept, and of the samples before the window only the newest one, so that
// the line enters at the chart's left edge. Samples after xMax fall into the
// buckets past the window (they are not dropped).
//
// With monotonic x the result holds at most 2 * (columns + 1) + 2 points: a
// window `columns` buckets wide touches at most columns + 1 of them, plus the
// entry sample and the newest one. With columns <= 0 (the chart's width is
// not known) only the samples before the window are left out.
class VntChartDecimator
{
public:
    // `ring` holds the samples oldest first starting at index `oldest` and
    // wrapping at its end (a full ring buffer; 0 when it is not full yet).
    static QVector<QPointF> visiblePoints(const QVector<QPointF>& ring, int oldest, double xMin, double xMax, int columns);
};
