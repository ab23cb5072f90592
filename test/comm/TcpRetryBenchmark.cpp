#include "CommTestFixture.h"
#include "TCPLink.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTest>

#include <cstdio>

// Memory of a TCP link that keeps trying to reach a peer that never answers
// (a closed port on loopback): every attempt makes a socket, so the resident
// size must not grow with the attempts. The delays between attempts are cut
// to a few milliseconds, so ten minutes here hold far more attempts than a
// day of the real back-off (8 s apart).
//
// Goal: the resident size at the end exceeds the one after the first minute
// by less than 2 MiB. The run lasts VNT_TCP_RETRY_MINUTES minutes (10 by
// default, at least 2); prints FAIL and exits non-zero when the goal is missed.
class TcpRetryBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void retryingLinkStaysFlat();
};

namespace {

constexpr qint64 maxGrowthKb = 2048;
constexpr int    retryDelayMs = 5;

qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toLongLong();
        }
    }
    return -1;
}

} // namespace

void TcpRetryBenchmark::initTestCase()
{
    initCommTestCase("TcpRetryBenchmark");
}

void TcpRetryBenchmark::retryingLinkStaysFlat()
{
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    const int minutes = qMax(2, qEnvironmentVariableIsSet("VNT_TCP_RETRY_MINUTES")
                                    ? qEnvironmentVariableIntValue("VNT_TCP_RETRY_MINUTES") : 10);

    CommFixture<> f;
    auto config = new TCPConfiguration(QStringLiteral("unanswered"));
    config->setHost(QStringLiteral("127.0.0.1"));
    config->setPort(closedPort);
    config->setAutoConnect(true);
    const SharedLinkConfigurationPtr shared = f.linkManager._registerConfiguration(config);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Could not connect to")));
    QVERIFY(f.linkManager.createConnectedLink(shared));
    auto link = qobject_cast<TCPLink*>(shared->link());
    QVERIFY(link);
    QVERIFY(link->isRetrying());
    link->setRetryDelays({ retryDelayMs });

    // Attempts only grow while the peer stays away.
    auto attemptsSoFar = [link]() { return qint64(link->retryAttempts()); };

    QElapsedTimer clock;
    clock.start();
    qint64 firstMinuteKb = -1;
    qint64 firstMinuteAttempts = 0;
    QList<qint64> samplesKb;
    while (clock.elapsed() < qint64(minutes) * 60000) {
        QTest::qWait(20);
        if (firstMinuteKb < 0 && clock.elapsed() >= 60000) {
            firstMinuteKb = residentKb();
            firstMinuteAttempts = attemptsSoFar();
        }
        if (clock.elapsed() / 60000 >= samplesKb.count() + 1) {
            samplesKb.append(residentKb());
        }
    }
    const qint64 endKb = residentKb();
    const qint64 attempts = attemptsSoFar();
    QVERIFY(link->isRetrying());
    QVERIFY(!link->isConnected());
    link->disconnect();

    QStringList perMinute;
    for (qint64 kb : qAsConst(samplesKb)) {
        perMinute << QString::number(kb);
    }
    const qint64 growthKb = endKb - firstMinuteKb;
    const QString report = QStringLiteral("TCP link retrying against a closed port, %1 ms apart: %2 attempts in the first minute, "
                                          "%3 in %4 minutes; resident size %5 KiB at 1 min, %6 KiB at %4 min (growth %7 KiB, goal < %8 KiB); "
                                          "per minute: %9")
                               .arg(retryDelayMs).arg(firstMinuteAttempts).arg(attempts).arg(minutes)
                               .arg(firstMinuteKb).arg(endKb).arg(growthKb).arg(maxGrowthKb).arg(perMinute.join(QLatin1Char(' ')));
    qInfo().noquote() << report;
    if (firstMinuteKb < 0 || endKb < 0 || growthKb >= maxGrowthKb) {
        std::fprintf(stdout, "FAIL: %s\n", qPrintable(report));
        std::fflush(stdout);
        QFAIL("the retrying link's memory grew");
    }
    // Attempts really happened, many of them.
    QVERIFY(attempts > 1000);
}

QTEST_MAIN(TcpRetryBenchmark)
#include "TcpRetryBenchmark.moc"
