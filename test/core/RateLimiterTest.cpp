#include "VntMessageThrottle.h"
#include "VntRateLimiter.h"

#include <QPair>
#include <QVector>

#include <QTest>

// Reports of a flood: the first at once, then at most one per interval, each
// telling how many occurrences it stands for.
class RateLimiterTest : public QObject
{
    Q_OBJECT

private slots:
    void firstAtOnceThenOnePerInterval();
    void throttleKeepsNewestOfAFlood();
    void throttleBurst();
    void throttleCountText();
};

void RateLimiterTest::firstAtOnceThenOnePerInterval()
{
    VntRateLimiter limiter(100);
    QCOMPARE(limiter.hit(), qint64(1));
    for (int i = 0; i < 999; i++) {
        QCOMPARE(limiter.hit(), qint64(0));
    }
    QCOMPARE(limiter.total(), quint64(1000));

    // After the interval the next occurrence reports those held back.
    QTest::qWait(150);
    QCOMPARE(limiter.hit(), qint64(1000));
    QCOMPARE(limiter.hit(), qint64(0));

    limiter.reset();
    QCOMPARE(limiter.total(), quint64(0));
    QCOMPARE(limiter.hit(), qint64(1));

    // Without an interval every occurrence is reported.
    VntRateLimiter every(0);
    QCOMPARE(every.hit(), qint64(1));
    QCOMPARE(every.hit(), qint64(1));
}

// Ten thousand messages in one go: the first at once, then the newest with
// the number of those it stands for, then nothing.
void RateLimiterTest::throttleKeepsNewestOfAFlood()
{
    QVector<QPair<QString, int>> shown;
    VntMessageThrottle throttle(50, [&shown](const QString& text, int notShown) { shown.append({ text, notShown }); });
    for (int i = 0; i < 10000; ++i) {
        throttle.post(QStringLiteral("m%1").arg(i));
    }
    QCOMPARE(shown.count(), 1);
    QCOMPARE(shown.at(0), qMakePair(QStringLiteral("m0"), 0));
    QCOMPARE(throttle.heldBack(), 9999);

    QTRY_COMPARE(shown.count(), 2);
    QCOMPARE(shown.at(1), qMakePair(QStringLiteral("m9999"), 9998));
    QCOMPARE(throttle.heldBack(), 0);

    // Quiet after the flood: the next interval ends without a hand-over, and
    // the next message goes through at once.
    QTest::qWait(200);
    QCOMPARE(shown.count(), 2);
    throttle.post(QStringLiteral("later"));
    QCOMPARE(shown.count(), 3);
    QCOMPARE(shown.at(2), qMakePair(QStringLiteral("later"), 0));
}

// A burst passes at once; past it only the newest follows.
void RateLimiterTest::throttleBurst()
{
    QStringList shown;
    VntMessageThrottle throttle(50, [&shown](const QString& text, int notShown) {
        shown.append(VntMessageThrottle::withCount(text, notShown));
    }, 3);
    for (int i = 0; i < 10; ++i) {
        throttle.post(QStringLiteral("m%1").arg(i));
    }
    QCOMPARE(shown, (QStringList{ "m0", "m1", "m2" }));
    QTRY_COMPARE(shown.count(), 4);
    QCOMPARE(shown.last(), QStringLiteral("m9 (6 more not shown)"));
}

void RateLimiterTest::throttleCountText()
{
    QCOMPARE(VntMessageThrottle::withCount(QStringLiteral("Battery critical"), 0), QStringLiteral("Battery critical"));
    QCOMPARE(VntMessageThrottle::withCount(QStringLiteral("Battery critical"), 41), QStringLiteral("Battery critical (41 more not shown)"));
}

QTEST_GUILESS_MAIN(RateLimiterTest)
#include "RateLimiterTest.moc"
