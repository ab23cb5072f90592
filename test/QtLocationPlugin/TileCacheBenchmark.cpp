/*
 * Fills a SQLite file directly, without the worker, then times one worker on that file. The
 * fixture lasts for the whole run and Qt Test calls the slots in their declared order, so each
 * step sees the rows left by the steps before it; the totals are read after the stream of saves.
 * Tasks go into the worker's queue and their answers come back as signals while the test handles
 * events. An empty task queued behind the measured one marks the end of the work.
 */
#include "UrlFactory.h"
#include "VntCacheWorker.h"
#include "VntCachedTileSet.h"
#include "VntMapEngine.h"
#include "VntMapTasks.h"
#include "VntTileCacheSchema.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <vector>

// Throughput and latency of the tile cache worker on a cache of 200,000
// tiles of 10 KB: reads with 100 tasks queued, a stream of saves, one totals
// recompute and the creation of a 100,000-tile set. Prints its figures.
class TileCacheBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cacheReads();
    void saveStream();
    void totals();
    void createLargeTileSet();

private:
    // Returns once the task and everything queued before it has run, so a timer around the call
    // covers the whole backlog.
    void _runAndWait(VntMapTask* task);

    // Members are destroyed in reverse order: the worker first, then the factory it holds a plain
    // pointer to, then the folder with the database file.
    std::unique_ptr<QTemporaryDir>  _dir;
    std::unique_ptr<UrlFactory>     _factory;
    std::unique_ptr<VntCacheWorker> _worker;
};

namespace {

constexpr int     kTiles    = 200000;
constexpr int     kTileSize = 10 * 1024;
constexpr int     kColumns  = 1000;
const QString     kType     = QStringLiteral("Google Satellite");

// The same seed gives the same bytes, so runs are comparable. Random content stands in for
// compressed image data; the first three bytes are then overwritten with the JPEG signature. The
// fill writes kTileSize / 4 = 2560 words of four bytes, so kTileSize must stay a multiple of four.
QByteArray tileBytes(quint32 seed)
{
    QByteArray bytes(kTileSize, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), kTileSize / 4);
    bytes.replace(0, 3, QByteArray("\xFF\xD8\xFF", 3));
    return bytes;
}

// Maps an index to a grid of 1000 columns at zoom 18: index 199999 becomes x 999, y 199. Filling
// and reading both use this mapping, which is why a random index below kTiles is a hit.
QString hashOf(int i)
{
    return VntMapEngine::tileHash(kType, i % kColumns, i / kColumns, 18);
}

} // namespace

void TileCacheBenchmark::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("AerodeskTest"));
    QCoreApplication::setApplicationName(QStringLiteral("TileCacheBenchmark"));
    QSettings settings;
    settings.setValue(QLatin1String(VntCacheWorker::internetTestHostKey), QStringLiteral("127.0.0.1"));
    settings.setValue(QLatin1String(VntCacheWorker::internetTestPortKey), 9);

    _dir.reset(new QTemporaryDir);
    QVERIFY(_dir->isValid());
    const QString path = _dir->filePath(QStringLiteral("vntMapCache.db"));
    _factory.reset(new UrlFactory);

    QElapsedTimer timer;
    timer.start();
    {
        // The connection and both queries live in this block because removeDatabase() below needs
        // every handle to the connection gone.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QVERIFY(VntTileCacheSchema::create(db, true));
        QSqlQuery query(db);
        // One transaction around all rows; otherwise SQLite would commit, and sync to disk, for
        // every single insert.
        QVERIFY(db.transaction());
        QVERIFY(query.prepare(QStringLiteral("INSERT INTO Tiles(hash, format, tile, size, type, date) VALUES(?, ?, ?, ?, ?, ?)")));
        QSqlQuery link(db);
        QVERIFY(link.prepare(QStringLiteral("INSERT INTO SetTiles(tileID, setID) VALUES(?, 1)")));
        const QByteArray base = tileBytes(1);
        for (int i = 0; i < kTiles; i++) {
            QByteArray bytes = base;
            // Writes the index behind the JPEG signature, so that no two tiles have the same
            // content.
            memcpy(bytes.data() + 16, &i, sizeof(i));
            query.addBindValue(hashOf(i));
            query.addBindValue(QStringLiteral("jpg"));
            query.addBindValue(bytes);
            query.addBindValue(bytes.size());
            query.addBindValue(UrlFactory::getIdFromType(kType));
            query.addBindValue(1000 + i);
            QVERIFY(query.exec());
            link.addBindValue(query.lastInsertId());
            QVERIFY(link.exec());
        }
        QVERIFY(db.commit());
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    qInfo("Filled %d tiles of %d bytes in %.1f s (%.0f MB)", kTiles, kTileSize, timer.elapsed() / 1000.0,
          QFileInfo(path).size() / 1048576.0);

    _worker.reset(new VntCacheWorker);
    _worker->setUrlFactory(_factory.get());
    _worker->setDatabaseFile(path);
    QVERIFY(_worker->addTask(new VntMapTask));
    QTRY_VERIFY_WITH_TIMEOUT(_worker->isValid(), 60000);
    // Waits until the start-up tasks are done, which keeps the opening of the database out of the
    // first measurement.
    _runAndWait(new VntMapTask);
}

void TileCacheBenchmark::cleanupTestCase()
{
    _worker.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TileCacheBenchmark::_runAndWait(VntMapTask* task)
{
    // The pointer turns null when the barrier is deleted. The wait handles events, which the
    // deletion and the signals of the measured task need.
    QPointer<VntMapTask> barrier = new VntMapTask;
    QVERIFY(_worker->addTask(task));
    QVERIFY(_worker->addTask(barrier));
    QTRY_VERIFY_WITH_TIMEOUT(barrier.isNull(), 600000);
}

void TileCacheBenchmark::cacheReads()
{
    constexpr int kReads    = 20000;
    constexpr int kInFlight = 100;
    std::vector<qint64> latencies;
    latencies.reserve(kReads);
    int issued = 0;
    int misses = 0;
    QElapsedTimer clock;
    clock.start();

    // Starts one read, and its answer starts the next, so about 100 reads stay queued until 20000
    // have been issued. The lambdas capture locals by reference, so the function may not return
    // while a read is outstanding.
    std::function<void()> issue = [&]() {
        const qint64 queuedAt = clock.nsecsElapsed();
        auto* task = new VntFetchTileTask(hashOf(QRandomGenerator::global()->bounded(kTiles)));
        connect(task, &VntFetchTileTask::tileFetched, this, [&, queuedAt](VntCacheTile* tile) {
            latencies.push_back(clock.nsecsElapsed() - queuedAt);
            delete tile;
            if (issued < kReads) {
                issued++;
                issue();
            }
        });
        connect(task, &VntMapTask::error, this, [&](VntMapTask::TaskType, const QString&) { misses++; });
        _worker->addTask(task);
    };
    for (; issued < kInFlight; issued++) {
        issue();
    }
    QTRY_VERIFY_WITH_TIMEOUT(int(latencies.size()) + misses >= kReads, 600000);
    const double seconds = clock.nsecsElapsed() / 1e9;
    QCOMPARE(misses, 0);

    std::sort(latencies.begin(), latencies.end());
    // Latencies are in nanoseconds, hence the division by 1e6 for milliseconds. With 20000 sorted
    // entries p50 is entry 10000 and p99 entry 19800.
    const double p50 = latencies[latencies.size() / 2] / 1e6;
    const double p99 = latencies[latencies.size() * 99 / 100] / 1e6;
    qInfo("Cache reads: %d hits in %.2f s = %.0f hits/s; latency with %d queued: p50 %.2f ms, p99 %.2f ms",
          int(latencies.size()), seconds, latencies.size() / seconds, kInFlight, p50, p99);
}

void TileCacheBenchmark::saveStream()
{
    constexpr int kSaves = 5000;
    const QByteArray base = tileBytes(2);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kSaves; i++) {
        QByteArray bytes = base;
        memcpy(bytes.data() + 16, &i, sizeof(i));
        // Zoom 19 keeps these keys apart from the filled tiles at zoom 18, so each save stores a
        // new tile.
        _worker->addTask(new VntSaveTileTask(new VntCacheTile(VntMapEngine::tileHash(kType, i, 0, 19), bytes,
                                                              QStringLiteral("jpg"), kType)));
    }
    // The time is taken only after the queue has drained, so it covers storing the tiles and not
    // just queuing them.
    _runAndWait(new VntMapTask);
    const double seconds = timer.elapsed() / 1000.0;
    qInfo("Saves: %d tiles of %d bytes stored in %.2f s = %.0f tiles/s", kSaves, kTileSize, seconds, kSaves / seconds);
}

void TileCacheBenchmark::totals()
{
    // Listing the tile sets recomputes the cache totals for the default set.
    for (int round = 0; round < 3; round++) {
        auto* task = new VntFetchTileSetTask;
        // Declared outside the lambda to keep the delivered sets alive until the checks below, and
        // to free them at the end of the round.
        std::vector<std::unique_ptr<VntCachedTileSet>> sets;
        connect(task, &VntFetchTileSetTask::tileSetFetched, this, [&sets](VntCachedTileSet* set) { sets.emplace_back(set); });
        QElapsedTimer timer;
        timer.start();
        _runAndWait(task);
        qInfo("Totals recompute at %d links (tile set list): %lld ms", kTiles + 5000, timer.elapsed());
        QVERIFY(!sets.empty());
        QVERIFY(sets.front()->savedTileCount() >= quint32(kTiles));
    }
}

void TileCacheBenchmark::createLargeTileSet()
{
    // About 100,000 tiles at zoom 17.
    auto* set = new VntCachedTileSet(QStringLiteral("Large"));
    set->setType(kType);
    set->setMapTypeStr(kType);
    const double lon0 = 8.0;
    // At zoom 17 a tile is 360 / 131072 degrees wide, so 316 tile widths are about 0.868 degrees.
    const double lon1 = lon0 + 316 * 360.0 / (1 << 17);
    set->setTopleftLon(lon0);
    set->setTopleftLat(47.5);
    set->setBottomRightLon(lon1);
    set->setBottomRightLat(47.0);
    set->setMinZoom(17);
    set->setMaxZoom(17);
    const VntTileRange range = VntMapEngine::tileCount(_factory.get(), 17, lon0, 47.5, lon1, 47.0, kType);
    set->setTotalTileCount(static_cast<quint32>(range.count));

    auto* task = new VntCreateTileSetTask(set);
    // The set comes back through tileSetSaved and is owned here from then on. A null pointer at
    // the end means that the creation failed.
    std::unique_ptr<VntCachedTileSet> saved;
    connect(task, &VntCreateTileSetTask::tileSetSaved, this, [&saved](VntCachedTileSet* s) { saved.reset(s); });
    QElapsedTimer timer;
    timer.start();
    _runAndWait(task);
    qInfo("Tile set of %llu tiles created in %.2f s", range.count, timer.elapsed() / 1000.0);
    QVERIFY(saved);
}

QTEST_GUILESS_MAIN(TileCacheBenchmark)
#include "TileCacheBenchmark.moc"
