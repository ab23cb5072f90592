#include "VntRateLimiter.h"

#include <QTest>

// Reports of a flood: the first at once, then at most one per interval, each
// telling how many occurrences it stands for.
class RateLimiterTest : public QObject
{
    Q_OBJECT

private slots:
    void firstAtOnceThenOnePerInterval();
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

QTEST_GUILESS_MAIN(RateLimiterTest)
#include "RateLimiterTest.moc"
