#include "AppSettings.h"
#include "Fact.h"
#include "LoopbackHttpServer.h"
#include "SettingsManager.h"
#include "VntApplication.h"
#include "VntCacheWorker.h"
#include "VntCachedTileSet.h"
#include "VntMapEngine.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QtTest>

// Tiles per second downloaded into an offline tile set from a loopback tile
// server that answers every request after 50 ms. With at most 12 requests in
// flight the ceiling is 12 / 0.05 s = 240 tiles/s. Prints its figures.
class TileSetDownloadBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void downloadRate();

private:
    // The server answers from a thread of its own, as a service would: its
    // latency does not wait for the station's own event loop.
    QThread            _serverThread;
    LoopbackHttpServer _server;
};

namespace {

constexpr int kLatencyMs = 50;

QByteArray tile()
{
    QByteArray bytes("\x89PNG\r\n\x1A\n", 8);
    bytes += QByteArray(12000, 'p');
    return bytes;
}

} // namespace

void TileSetDownloadBenchmark::initTestCase()
{
    // Tile services keep their connections open.
    _server.setKeepAlive(true);
    const QByteArray body = tile();
    _server.setHandler([body](const LoopbackHttpServer::Request&) {
        return LoopbackHttpServer::Response{200, body, kLatencyMs, false};
    });
    _serverThread.start();
    _server.moveToThread(&_serverThread);
    bool listening = false;
    QMetaObject::invokeMethod(&_server, [this, &listening]() { listening = _server.start(); }, Qt::BlockingQueuedConnection);
    QVERIFY(listening);
    QSettings settings;
    settings.setValue(QLatin1String(VntCacheWorker::internetTestHostKey), QStringLiteral("127.0.0.1"));
    settings.setValue(QLatin1String(VntCacheWorker::internetTestPortKey), _server.serverPort());
    // Every tile must come from the server: no cache of an earlier run.
    QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                  + QLatin1String(VntMapEngine::cacheFolderName) + QLatin1Char('/') + QLatin1String(VntMapEngine::cacheFileName));
    getVntMapEngine()->init();
    QTRY_VERIFY(getVntMapEngine()->worker()->isValid());
    vntApp()->toolbox()->settingsManager()->appSettings()->bingTileBase()->setRawValue(_server.base());
}

void TileSetDownloadBenchmark::cleanupTestCase()
{
    QMetaObject::invokeMethod(&_server, [this]() {
        _server.close();
        _server.moveToThread(QCoreApplication::instance()->thread());
    }, Qt::BlockingQueuedConnection);
    _serverThread.quit();
    _serverThread.wait();
}

void TileSetDownloadBenchmark::downloadRate()
{
    const QString type = QStringLiteral("Bing Street");
    // A name of its own: a cache left by an earlier run may hold one already.
    auto* set = new VntCachedTileSet(QStringLiteral("Benchmark %1").arg(QDateTime::currentMSecsSinceEpoch()));
    set->setParent(this);
    set->setType(type);
    set->setMapTypeStr(type);
    set->setTopleftLon(8.40);
    set->setTopleftLat(47.60);
    set->setBottomRightLon(8.90);
    set->setBottomRightLat(47.30);
    set->setMinZoom(15);
    set->setMaxZoom(15);
    const VntTileRange range = VntMapEngine::tileCount(15, 8.40, 47.60, 8.90, 47.30, type);
    set->setTotalTileCount(static_cast<quint32>(range.count));
    auto* task = new VntCreateTileSetTask(set);
    QSignalSpy saved(task, &VntCreateTileSetTask::tileSetSaved);
    getVntMapEngine()->addTask(task);
    QVERIFY(saved.wait(60000));

    int mostInFlight = 0;
    qint64 samples = 0;
    qint64 inFlightSum = 0;
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, this, [&]() {
        mostInFlight = qMax(mostInFlight, set->pendingDownloads());
        inFlightSum += set->pendingDownloads();
        samples++;
    });
    sampler.start(5);
    QElapsedTimer clock;
    clock.start();
    set->createDownloadTask();
    QTRY_VERIFY_WITH_TIMEOUT(!set->downloading(), 600000);
    const double seconds = clock.elapsed() / 1000.0;
    QCOMPARE(set->errorCount(), 0u);
    QCOMPARE(quint64(set->savedTileCount()), range.count);
    QVERIFY(_server.maxInFlight() <= VntCachedTileSet::maxPendingDownloads);
    qInfo().noquote() << QStringLiteral("%1 tiles in %2 s: %3 tiles/s (latency %4 ms, ceiling %5 tiles/s); "
                                        "at most %6 requests in flight at the set (%8 on average), %7 at the server")
                             .arg(range.count).arg(seconds, 0, 'f', 2).arg(range.count / seconds, 0, 'f', 1)
                             .arg(kLatencyMs).arg(VntCachedTileSet::maxPendingDownloads * 1000 / kLatencyMs)
                             .arg(mostInFlight).arg(_server.maxInFlight())
                             .arg(samples ? double(inFlightSum) / samples : 0.0, 0, 'f', 1);
}

VNT_TEST_APP_MAIN(TileSetDownloadBenchmark)
#include "TileSetDownloadBenchmark.moc"
