// What an inspector chart is handed to draw: of a series' samples, those in
// the chart's time window (and the one just before it), thinned to the
// smallest and largest of every pixel column, with the newest always last.

#include "VntChartDecimator.h"

#include <QtTest>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace {

// A series as the field stores it: n samples `step` ms apart ending at
// `newest`, values from a fixed pseudo-random walk with a spike up and one
// down in the middle, laid into a ring whose oldest sample is at `oldest`.
struct Samples
{
    QVector<QPointF> ring;
    QVector<QPointF> ordered;   // oldest first
};

Samples makeSamples(int n, double step, double newest, int oldest)
{
    Samples s;
    quint32 state = 12345;
    double y = 0;
    for (int i = 0; i < n; ++i) {
        state = state * 1103515245u + 12345u;
        y += double(int((state >> 16) % 21) - 10) / 10.0;
        double value = y;
        if (i == n / 2) {
            value = 1000;
        } else if (i == n / 2 + 7) {
            value = -1000;
        }
        s.ordered.append(QPointF(newest - (n - 1 - i) * step, value));
    }
    s.ring.resize(n);
    for (int i = 0; i < n; ++i) {
        s.ring[(oldest + i) % qMax(n, 1)] = s.ordered.at(i);
    }
    return s;
}

} // namespace

class VntChartDecimatorTest : public QObject
{
    Q_OBJECT

private slots:
    void visiblePoints_data()
    {
        QTest::addColumn<int>("samples");
        QTest::addColumn<double>("step");       // ms between samples
        QTest::addColumn<int>("oldest");        // ring position of the oldest sample
        QTest::addColumn<double>("span");       // the window's width, ending at the newest sample
        QTest::addColumn<int>("columns");

        // 3000 samples at 50 Hz (60 s) on the 5 s window of a 400 px chart:
        // only the last 5 s, and those at most two per column.
        QTest::newRow("full ring, 5 s window, 400 px") << 3000 << 20.0 << 1234 << 5000.0 << 400;
        QTest::newRow("full ring, 60 s window, 400 px") << 3000 << 20.0 << 0 << 60000.0 << 400;
        QTest::newRow("full ring, 60 s window, 1000 px") << 3000 << 20.0 << 2999 << 60000.0 << 1000;
        QTest::newRow("fast samples, 5 s window, 50 px") << 3000 << 1.0 << 17 << 5000.0 << 50;
        QTest::newRow("one column") << 500 << 1.0 << 3 << 1000.0 << 1;
        // Fewer samples than columns: nothing in the window is dropped.
        QTest::newRow("sparse, 1 Hz in 60 s, 800 px") << 100 << 1000.0 << 0 << 60000.0 << 800;
        // The width is not known: the window is cut out, nothing thinned.
        QTest::newRow("no width") << 3000 << 20.0 << 40 << 5000.0 << 0;
    }

    void visiblePoints()
    {
        QFETCH(int, samples);
        QFETCH(double, step);
        QFETCH(int, oldest);
        QFETCH(double, span);
        QFETCH(int, columns);
        const double newest = 1.0e6;
        const Samples s = makeSamples(samples, step, newest, oldest);
        const double xMin = newest - span;
        const double xMax = newest;

        const QVector<QPointF> drawn = VntChartDecimator::visiblePoints(s.ring, oldest, xMin, xMax, columns);
        QVERIFY(!drawn.isEmpty());

        // Every drawn point is a sample, in time order.
        for (int i = 0; i < drawn.count(); ++i) {
            QVERIFY2(s.ordered.contains(drawn.at(i)), qPrintable(QString::number(i)));
            if (i > 0) {
                QVERIFY(drawn.at(i).x() >= drawn.at(i - 1).x());
            }
        }
        // The newest sample is last; the newest before the window is first.
        QCOMPARE(drawn.last(), s.ordered.last());
        QPointF entry;
        bool haveEntry = false;
        int inWindow = 0;
        for (const QPointF& p : s.ordered) {
            if (p.x() < xMin) {
                entry = p;
                haveEntry = true;
            } else {
                ++inWindow;
            }
        }
        if (haveEntry) {
            QCOMPARE(drawn.first(), entry);
            QVERIFY(std::count_if(drawn.begin(), drawn.end(), [&](const QPointF& p) { return p.x() < xMin; }) == 1);
        }

        if (columns <= 0) {
            // Every sample of the window is drawn.
            QCOMPARE(drawn.count(), inWindow + (haveEntry ? 1 : 0));
            return;
        }
        // At most two per column the window touches, plus both ends.
        QVERIFY2(drawn.count() <= 2 * (columns + 1) + 2,
                 qPrintable(QStringLiteral("%1 points for %2 columns").arg(drawn.count()).arg(columns)));
        // Each column keeps the smallest and the largest of its samples; a
        // column of one or two samples keeps both.
        const double width = span / columns;
        std::map<qint64, QVector<QPointF>> buckets;
        for (const QPointF& p : s.ordered) {
            if (p.x() >= xMin) {
                buckets[qint64(std::floor(p.x() / width))].append(p);
            }
        }
        for (const auto& bucket : buckets) {
            const QVector<QPointF>& in = bucket.second;
            const auto low = std::min_element(in.begin(), in.end(), [](const QPointF& a, const QPointF& b) { return a.y() < b.y(); });
            const auto high = std::max_element(in.begin(), in.end(), [](const QPointF& a, const QPointF& b) { return a.y() < b.y(); });
            QVERIFY2(drawn.contains(*low), qPrintable(QStringLiteral("column %1 lost its smallest").arg(bucket.first)));
            QVERIFY2(drawn.contains(*high), qPrintable(QStringLiteral("column %1 lost its largest").arg(bucket.first)));
            if (in.count() <= 2) {
                for (const QPointF& p : in) {
                    QVERIFY(drawn.contains(p));
                }
            }
        }
        // So the drawn line spans exactly the values of the window.
        double lo = std::numeric_limits<double>::max();
        double hi = std::numeric_limits<double>::lowest();
        for (const QPointF& p : s.ordered) {
            if (p.x() >= xMin) {
                lo = std::min(lo, p.y());
                hi = std::max(hi, p.y());
            }
        }
        double drawnLo = std::numeric_limits<double>::max();
        double drawnHi = std::numeric_limits<double>::lowest();
        for (const QPointF& p : drawn) {
            if (p.x() >= xMin) {
                drawnLo = std::min(drawnLo, p.y());
                drawnHi = std::max(drawnHi, p.y());
            }
        }
        QCOMPARE(drawnLo, lo);
        QCOMPARE(drawnHi, hi);
    }

    // A column whose samples all lie between an early extreme and the newest
    // sample still ends on the newest; samples that all lie before the
    // window leave only the newest of them; a sliding window keeps a sample
    // in its column.
    void edges()
    {
        // 10 samples in one column: 5, 9, 0, then 4 ... newest 3.
        QVector<QPointF> ring;
        const double ys[] = { 5, 9, 0, 4, 4, 4, 4, 4, 4, 3 };
        for (int i = 0; i < 10; ++i) {
            ring.append(QPointF(100 + i, ys[i]));
        }
        const QVector<QPointF> one = VntChartDecimator::visiblePoints(ring, 0, 0, 1000, 1);
        QCOMPARE(one, (QVector<QPointF>{ { 101, 9 }, { 102, 0 }, { 109, 3 } }));

        // All before the window.
        const QVector<QPointF> gone = VntChartDecimator::visiblePoints(ring, 0, 500, 1000, 100);
        QCOMPARE(gone, (QVector<QPointF>{ { 109, 3 } }));

        // Empty and single-sample series.
        QVERIFY(VntChartDecimator::visiblePoints({}, 0, 0, 1000, 100).isEmpty());
        QCOMPARE(VntChartDecimator::visiblePoints({ { 5, 1 } }, 0, 0, 1000, 100), (QVector<QPointF>{ { 5, 1 } }));

        // The window slides by less than a column: the same samples are kept.
        QVector<QPointF> dense;
        for (int i = 0; i < 1000; ++i) {
            dense.append(QPointF(10000 + i, std::sin(i / 7.0) * (i % 13)));
        }
        const QVector<QPointF> before = VntChartDecimator::visiblePoints(dense, 0, 9000, 11000, 100);
        const QVector<QPointF> after = VntChartDecimator::visiblePoints(dense, 0, 9003, 11003, 100);
        QCOMPARE(after, before);
    }
};

QTEST_MAIN(VntChartDecimatorTest)
#include "VntChartDecimatorTest.moc"
