#include "VntRetryBackoff.h"

#include <QtTest>

// A failing source rests for a doubling delay up to a ceiling, a success ends
// the rest, and each failure kind is reported once between successes.
class RetryBackoffTest : public QObject
{
    Q_OBJECT

private slots:
    void restsDoubleUpToTheCeiling();
    void eachKindIsReportedOnceUntilSuccess();
};

void RetryBackoffTest::restsDoubleUpToTheCeiling()
{
    qint64 now = 1000;
    VntRetryBackoff backoff(2000, 60000, [&now]() { return now; });
    QVERIFY(backoff.mayTry());

    // The rest after the n-th failure in a row, each failure made when the
    // previous rest has just ended.
    const QList<qint64> rests{2000, 4000, 8000, 16000, 32000, 60000, 60000};
    for (qint64 rest : rests) {
        QVERIFY(backoff.mayTry());
        backoff.failed(QStringLiteral("refused"));
        QCOMPARE(backoff.currentDelayMs(), rest);
        now += rest - 1;
        QVERIFY2(!backoff.mayTry(), qPrintable(QString::number(rest)));
        now += 1;
    }
    QCOMPARE(backoff.failureCount(), rests.count());

    backoff.failed(QStringLiteral("refused"));
    QVERIFY(!backoff.mayTry());
    backoff.succeeded();
    QVERIFY(backoff.mayTry());
    QCOMPARE(backoff.failureCount(), 0);
    backoff.failed(QStringLiteral("refused"));
    QCOMPARE(backoff.currentDelayMs(), qint64(2000));
}

void RetryBackoffTest::eachKindIsReportedOnceUntilSuccess()
{
    qint64 now = 0;
    VntRetryBackoff backoff(2000, 60000, [&now]() { return now; });

    QVERIFY(backoff.failed(QStringLiteral("refused"), QStringLiteral("Connection refused to a")));
    QCOMPARE(backoff.lastFailure(), QStringLiteral("Connection refused to a"));
    QVERIFY(!backoff.failed(QStringLiteral("refused"), QStringLiteral("Connection refused to b")));
    QCOMPARE(backoff.lastFailure(), QStringLiteral("Connection refused to b"));
    QVERIFY(backoff.failed(QStringLiteral("host not found")));
    QCOMPARE(backoff.lastFailure(), QStringLiteral("host not found"));

    // A failure of one request (a tile the server lacks) is reported once but
    // does not make the source rest.
    backoff.succeeded();
    QVERIFY(backoff.firstReport(QStringLiteral("404")));
    QVERIFY(!backoff.firstReport(QStringLiteral("404")));
    QVERIFY(backoff.mayTry());

    backoff.succeeded();
    QVERIFY(backoff.failed(QStringLiteral("refused")));
    QVERIFY(backoff.firstReport(QStringLiteral("404")));
}

QTEST_GUILESS_MAIN(RetryBackoffTest)
#include "RetryBackoffTest.moc"
