/*
 * Thins a time-ordered ring of samples to what a line chart can show. One pass walks the ring from
 * oldest to newest, holds back the last sample before the window, and gathers neighbours with the
 * same bucket key into a Run, which writes its points to the result when the key changes or the
 * samples end. The pass depends on x not decreasing: once one sample has reached xMin, later ones
 * are not tested against it.
 */
#include "VntChartDecimator.h"

#include <algorithm>
#include <cmath>

namespace {

// Consecutive samples falling into one bucket.
struct Run
{
    qint64  bucket = 0;
    int     length = 0;
    int     minAt  = 0;     // positions in age order, to keep time order
    int     maxAt  = 0;
    QPointF first;
    QPointF last;
    QPointF min;
    QPointF max;

    void start(qint64 key, int at, const QPointF& p)
    {
        bucket = key;
        length = 1;
        minAt = maxAt = at;
        first = last = min = max = p;
    }

    void add(int at, const QPointF& p)
    {
        ++length;
        last = p;
        // Strict comparisons keep the earliest of equal extremes, so a flat run leaves minAt equal
        // to maxAt and emitTo writes a single point for it.
        if (p.y() < min.y()) {
            min = p;
            minAt = at;
        }
        if (p.y() > max.y()) {
            max = p;
            maxAt = at;
        }
    }

    void emitTo(QVector<QPointF>& out) const
    {
        if (length <= 2) {
            out.append(first);
            if (length == 2) {
                out.append(last);
            }
        } else if (minAt == maxAt) {
            out.append(min);
        } else if (minAt < maxAt) {
            out.append(min);
            out.append(max);
        } else {
            out.append(max);
            out.append(min);
        }
    }
};

} // namespace

QVector<QPointF> VntChartDecimator::visiblePoints(const QVector<QPointF>& ring, int oldest, double xMin, double xMax, int columns)
{
    QVector<QPointF> out;
    const int count = ring.count();
    if (count == 0) {
        return out;
    }
    if (oldest < 0 || oldest >= count) {
        oldest = 0;
    }
    const bool decimate = columns > 0 && xMax > xMin;
    const double bucketWidth = decimate ? (xMax - xMin) / columns : 1;
    out.reserve(decimate ? std::min(count, 2 * columns + 4) : count);

    bool inWindow = false;
    bool haveEntry = false;
    QPointF entry;
    Run run;
    bool haveRun = false;

    for (int k = 0; k < count; ++k) {
        // One subtraction is enough to wrap, as oldest and k are both below count: with count 5
        // and oldest 3 the order is 3, 4, 0, 1, 2.
        const QPointF& p = ring.at(oldest + k < count ? oldest + k : oldest + k - count);
        if (!inWindow) {
            if (p.x() < xMin) {
                entry = p;
                haveEntry = true;
                continue;
            }
            inWindow = true;
            if (haveEntry) {
                out.append(entry);
            }
        }
        if (!decimate) {
            out.append(p);
            continue;
        }
        // With a 1000 ms window and 100 columns the width is 10, so x = 1234 gets key 123 wherever
        // xMin lies.
        const qint64 key = qint64(std::floor(p.x() / bucketWidth));
        if (haveRun && key == run.bucket) {
            run.add(k, p);
            continue;
        }
        if (haveRun) {
            run.emitTo(out);
        }
        run.start(key, k, p);
        haveRun = true;
    }

    if (!inWindow) {
        // Nothing in the window: the newest sample, left of it, is all there is.
        out.append(entry);
        return out;
    }
    if (haveRun) {
        run.emitTo(out);
        // The newest sample is drawn even when it is neither extreme of its bucket.
        if (run.length > 2 && std::max(run.minAt, run.maxAt) != count - 1) {
            out.append(run.last);
        }
    }
    return out;
}
