/*
 * Drives the worker through its task queue and compares the signals of each task with the rows a
 * second SQLite connection sees. Every test gets a new folder, factory and database path, and
 * starts its own worker. A helper queues an empty task behind the one under test and waits for its
 * deletion, so the second connection reads committed rows. Tiles and tile sets delivered by a
 * signal belong to the test, which has to free them. Queries kept in a test are finished before
 * the worker has to write again, because an open read holds a lock on the file.
 */
#include "UrlFactory.h"
#include "VntCacheWorker.h"
#include "VntCachedTileSet.h"
#include "VntMapEngine.h"
#include "VntMapTasks.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

// The tile cache worker on a real SQLite database in a temporary folder:
// what each task does to the tables and which signals it gives.
class TileCacheWorkerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void schemaAndDefaultSet();
    void saveAndFetchTiles();
    void createTileSet();
    void createTileSetRollsBackOnFailure();
    void downloadListAndStates();
    void deleteAndRenameTileSets();
    void listTileSetsAndTotals();
    void tileSetsNobodyReceives();
    void keptTotalsMatchARecount();
    void pruneOldestDefaultTiles();
    void pruneSelectFailureStillReportsPruned();
    void resetAndReplacedFileUseTheCurrentDefaultSet();
    void refusedWithoutDatabase();
    void tasksWaitForTheDatabase();
    void resultsOutliveAFlushOfDeferredDeletes();
    void idleEndAndRestartRace();
    void destructionWithTasksQueued();
    void internetTestOnLoopback();

private:
    // The idle time is how long the worker thread waits for another task before it ends. Tests
    // that need the thread to end pass a short one.
    void    _startWorker(int idleMsecs = VntCacheWorker::defaultIdleTimeoutMsecs);
    void    _run(VntMapTask* task);
    void    _save(const QString& type, int x, int y, int z, const QByteArray& bytes, quint64 setID = VntDefaultSetId);
    // Returns the first column of the first row, or -1 when the statement fails or finds no row.
    // No count or id expected in these tests is -1, so a failed inspection also fails the
    // comparison.
    qint64  _scalar(const QString& sql, const QVariantList& values = {});
    // The totals the worker reports when asked for the tile sets, and the
    // same four numbers counted from the tables.
    QList<quint64> _reportedTotals();
    QList<quint64> _countedTotals();
    qint64  _createSet(const QString& name, const QString& type, double lon0, double lat0, double lon1, double lat1,
                       int minZoom, int maxZoom);
    // Gives the test's own connection to the database file, separate from the worker's, and opens
    // it on first use.
    QSqlDatabase _inspect();

    // The folder is declared first and so destroyed last, after the worker that writes into it.
    // cleanup() keeps the same order by hand.
    std::unique_ptr<QTemporaryDir>  _dir;
    std::unique_ptr<UrlFactory>     _factory;
    std::unique_ptr<VntCacheWorker> _worker;
    QString                         _path;
};

namespace {

// The eight bytes of the PNG signature and 100 bytes of filler, 108 in all. The signature is what
// makes the format come out as "png" when the bytes are sniffed.
const QByteArray kPng = QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(100, 'p');
const QString    kStreet = QStringLiteral("Google Street");

// The size is that of the whole image, so it has to be at least 108: image(300, 'a') is the 108
// bytes of kPng and 192 times 'a'. Tests add up these sizes to get the totals they expect.
QByteArray image(int size, char fill)
{
    return kPng + QByteArray(size - kPng.size(), fill);
}

} // namespace

// Registers the argument types under the names used in the signals, which queued deliveries and
// QSignalSpy need to store a copy of the arguments. The application names give the tests settings
// of their own, apart from those of the real program.
void TileCacheWorkerTest::initTestCase()
{
    qRegisterMetaType<VntCachedTileSet*>("VntCachedTileSet*");
    qRegisterMetaType<VntCacheTile*>("VntCacheTile*");
    qRegisterMetaType<VntMapTask::TaskType>("VntMapTask::TaskType");
    QCoreApplication::setOrganizationName(QStringLiteral("AerodeskTest"));
    QCoreApplication::setApplicationName(QStringLiteral("TileCacheWorkerTest"));
    QSettings settings;
    // Every internet check of these tests stays on this machine.
    settings.setValue(QLatin1String(VntCacheWorker::internetTestHostKey), QStringLiteral("127.0.0.1"));
    settings.setValue(QLatin1String(VntCacheWorker::internetTestPortKey), 9);
}

// Only picks the path and creates no database: the file appears when a worker, or the inspection
// connection, first opens it. That leaves a test free to start without one.
void TileCacheWorkerTest::init()
{
    _dir.reset(new QTemporaryDir);
    QVERIFY(_dir->isValid());
    _path = _dir->filePath(QStringLiteral("vntMapCache.db"));
    _factory.reset(new UrlFactory);
}

// The order matters. The worker goes first, as it uses both the file and the factory. The
// inspection connection is closed next, then the deferred deletes of finished tasks are carried
// out, and the folder with the file goes last.
void TileCacheWorkerTest::cleanup()
{
    _worker.reset();
    QSqlDatabase::removeDatabase(QStringLiteral("inspect"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    _factory.reset();
    _dir.reset();
}

// Path, factory and idle time are set before the first task, since that task starts the thread.
// The database is opened on the worker's side, so the helper waits for isValid() rather than
// expecting it at once.
void TileCacheWorkerTest::_startWorker(int idleMsecs)
{
    _worker.reset(new VntCacheWorker);
    _worker->setUrlFactory(_factory.get());
    _worker->setDatabaseFile(_path);
    _worker->setIdleTimeout(idleMsecs);
    QVERIFY(_worker->addTask(new VntMapTask(VntMapTask::taskInit)));
    QTRY_VERIFY(_worker->isValid());
}

// Runs a task and returns once it ran and its writes are committed: the
// empty task behind it only runs after the worker committed what came before.
void TileCacheWorkerTest::_run(VntMapTask* task)
{
    // Tasks are deleted through the event loop, so the pointer turns null only after the worker is
    // done with the barrier and the events here have been handled. By then the queued signals of
    // the task before it have arrived as well, and spies can be read straight after the call.
    QPointer<VntMapTask> barrier = new VntMapTask(VntMapTask::taskInit);
    QVERIFY(_worker->addTask(task));
    QVERIFY(_worker->addTask(barrier));
    QTRY_VERIFY(barrier.isNull());
}

// The format is taken from the bytes themselves. Because the save is committed on return, a
// following _scalar() sees it, and the order of the calls decides the order of the tile ids.
void TileCacheWorkerTest::_save(const QString& type, int x, int y, int z, const QByteArray& bytes, quint64 setID)
{
    _run(new VntSaveTileTask(new VntCacheTile(VntMapEngine::tileHash(type, x, y, z), bytes,
                                              MapProvider::sniffImageFormat(bytes), type, setID)));
}

QSqlDatabase TileCacheWorkerTest::_inspect()
{
    // A connection is reused only for the same path. For another one the old connection is closed,
    // and its handle ends with the block before the name is given to a new connection.
    if (QSqlDatabase::contains(QStringLiteral("inspect"))) {
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("inspect"));
        if (db.databaseName() == _path) {
            return db;
        }
        db.close();
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("inspect"));
    db.setDatabaseName(_path);
    // The worker writes to the same file, so a read may meet its lock. SQLite then retries for up
    // to five seconds before it reports the database as busy.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    db.open();
    return db;
}

qint64 TileCacheWorkerTest::_scalar(const QString& sql, const QVariantList& values)
{
    // The query is local, so its read lock is gone when the function returns and cannot hold up
    // the worker.
    QSqlQuery query(_inspect());
    query.prepare(sql);
    for (const QVariant& value : values) {
        query.addBindValue(value);
    }
    if (!query.exec() || !query.next()) {
        qWarning() << "inspection failed:" << sql << query.lastError().text();
        return -1;
    }
    return query.value(0).toLongLong();
}

// Creates a set over the given corners, top left and bottom right in degrees, and returns its id,
// or -1 if the worker did not report exactly one saved set.
qint64 TileCacheWorkerTest::_createSet(const QString& name, const QString& type, double lon0, double lat0, double lon1,
                                       double lat1, int minZoom, int maxZoom)
{
    auto* set = new VntCachedTileSet(name);
    set->setType(type);
    set->setMapTypeStr(type);
    set->setTopleftLon(lon0);
    set->setTopleftLat(lat0);
    set->setBottomRightLon(lon1);
    set->setBottomRightLat(lat1);
    set->setMinZoom(minZoom);
    set->setMaxZoom(maxZoom);
    // The caller supplies the number of tiles; it is the sum over the zoom levels, both ends
    // included.
    quint64 total = 0;
    for (int z = minZoom; z <= maxZoom; z++) {
        total += VntMapEngine::tileCount(z, lon0, lat0, lon1, lat1, type).count;
    }
    set->setTotalTileCount(static_cast<quint32>(total));

    auto* task = new VntCreateTileSetTask(set);
    QSignalSpy saved(task, &VntCreateTileSetTask::tileSetSaved);
    QSignalSpy errors(task, &VntMapTask::error);
    _run(task);
    if (saved.count() != 1) {
        return -1;
    }
    // The saved set is handed over with the signal, so it is freed here once its id has been read.
    // The task itself is already deleted at this point, but the spy keeps its own copy of the
    // pointer.
    std::unique_ptr<VntCachedTileSet> owned(saved.at(0).at(0).value<VntCachedTileSet*>());
    return static_cast<qint64>(owned->setID());
}

void TileCacheWorkerTest::schemaAndDefaultSet()
{
    // Taken before the worker starts, so the creation date of the default set cannot be earlier.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    _startWorker();
    _run(new VntMapTask());

    QSqlQuery query(_inspect());
    const QMap<QString, QString> tables{
        {QStringLiteral("Tiles"), QStringLiteral("tileID INTEGER,hash TEXT,format TEXT,tile BLOB,size INTEGER,type INTEGER,date INTEGER")},
        {QStringLiteral("TileSets"), QStringLiteral("setID INTEGER,name TEXT,typeStr TEXT,topleftLat REAL,topleftLon REAL,bottomRightLat REAL,"
                                                    "bottomRightLon REAL,minZoom INTEGER,maxZoom INTEGER,type INTEGER,numTiles INTEGER,defaultSet INTEGER,date INTEGER")},
        {QStringLiteral("SetTiles"), QStringLiteral("setID INTEGER,tileID INTEGER")},
        {QStringLiteral("TilesDownload"), QStringLiteral("setID INTEGER,hash TEXT,type INTEGER,x INTEGER,y INTEGER,z INTEGER,state INTEGER")},
    };
    for (auto it = tables.cbegin(); it != tables.cend(); ++it) {
        QVERIFY(query.exec(QStringLiteral("PRAGMA table_info(%1)").arg(it.key())));
        QStringList columns;
        while (query.next()) {
            // Columns 1 and 2 of a table_info row are the name and the declared type.
            columns.append(query.value(1).toString() + QLatin1Char(' ') + query.value(2).toString());
        }
        QCOMPARE(columns.join(QLatin1Char(',')), it.value());
    }
    QCOMPARE(_scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = 'hash'")), 1);

    QCOMPARE(_scalar(QStringLiteral("SELECT COUNT(*) FROM TileSets")), 1);
    QVERIFY(query.exec(QStringLiteral("SELECT name, defaultSet, type, minZoom, maxZoom, numTiles, date FROM TileSets")));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), QStringLiteral("Default Tile Set"));
    QCOMPARE(query.value(1).toInt(), 1);
    // The default set belongs to no map type, which is stored as -1; the listing test sees the
    // same set with the type "Invalid".
    QCOMPARE(query.value(2).toInt(), -1);
    QCOMPARE(query.value(3).toInt(), 3);
    QCOMPARE(query.value(4).toInt(), 3);
    QCOMPARE(query.value(5).toInt(), 0);
    QVERIFY(query.value(6).toLongLong() >= before);
    query.finish();
}

void TileCacheWorkerTest::saveAndFetchTiles()
{
    _startWorker();
    // The id is looked up instead of assumed, so the link check below holds whatever id the schema
    // gave the default set.
    const qint64 defaultId = _scalar(QStringLiteral("SELECT setID FROM TileSets WHERE defaultSet = 1"));
    const QByteArray first = image(300, 'a');
    _save(kStreet, 1, 2, 3, first);
    _save(kStreet, 1, 2, 3, image(400, 'b')); // the same key again: the first copy stays

    const QString hash = VntMapEngine::tileHash(kStreet, 1, 2, 3);
    QCOMPARE(_scalar(QStringLiteral("SELECT COUNT(*) FROM Tiles")), 1);
    QSqlQuery query(_inspect());
    query.prepare(QStringLiteral("SELECT tileID, format, tile, size, type, date FROM Tiles WHERE hash = ?"));
    query.addBindValue(hash);
    QVERIFY(query.exec() && query.next());
    const qint64 tileID = query.value(0).toLongLong();
    QCOMPARE(query.value(1).toString(), QStringLiteral("png"));
    QCOMPARE(query.value(2).toByteArray(), first);
    // The stored size is 300, that of the first image; 400 would mean that the second save had
    // replaced it.
    QCOMPARE(query.value(3).toInt(), 300);
    QCOMPARE(query.value(4).toInt(), UrlFactory::getIdFromType(kStreet));
    // The date is in seconds since the epoch. A minute of slack allows for a slow machine.
    QVERIFY(qAbs(query.value(5).toLongLong() - QDateTime::currentSecsSinceEpoch()) < 60);
    query.finish(); // no read lock may outlive the check
    QCOMPARE(_scalar(QStringLiteral("SELECT setID FROM SetTiles WHERE tileID = ?"), {tileID}), defaultId);
    QCOMPARE(_scalar(QStringLiteral("SELECT COUNT(*) FROM SetTiles")), 1);

    // A tile saved into a set is linked to that set only.
    _save(kStreet, 5, 5, 5, image(200, 'c'), 42);
    QCOMPARE(_scalar(QStringLiteral("SELECT setID FROM SetTiles A JOIN Tiles B ON A.tileID = B.tileID WHERE B.hash = ?"),
                     {VntMapEngine::tileHash(kStreet, 5, 5, 5)}), 42);
    QCOMPARE(_scalar(QStringLiteral("SELECT COUNT(*) FROM SetTiles")), 2);

    auto* fetch = new VntFetchTileTask(hash);
    QSignalSpy fetched(fetch, &VntFetchTileTask::tileFetched);
    QSignalSpy fetchErrors(fetch, &VntMapTask::error);
    _run(fetch);
    QCOMPARE(fetched.count(), 1);
    QCOMPARE(fetchErrors.count(), 0);
    // The tile comes with the signal and is owned by the receiver.
    std::unique_ptr<VntCacheTile> tile(fetched.at(0).at(0).value<VntCacheTile*>());
    QCOMPARE(tile->hash(), hash);
    QCOMPARE(tile->img(), first);
    QCOMPARE(tile->format(), QStringLiteral("png"));
    QCOMPARE(tile->type(), kStreet);
    QCOMPARE(tile->setID(), VntDefaultSetId);
    // The tile was made on the worker's thread, so it must have been moved to this one before
    // delivery; a QObject may only be used and deleted on the thread it lives in.
    QCOMPARE(tile->thread(), QThread::currentThread());

    // A miss is answered with an error, which carries the type of the task and a text, and not
    // with an empty tile.
    auto* miss = new VntFetchTileTask(VntMapEngine::tileHash(kStreet, 9, 9, 9));
    QSignalSpy missed(miss, &VntMapTask::error);
    QSignalSpy notFetched(miss, &VntFetchTileTask::tileFetched);
    _run(miss);
    QCOMPARE(notFetched.count(), 0);
    QCOMPARE(missed.count(), 1);
    QCOMPARE(missed.at(0).at(0).value<VntMapTask::TaskType>(), VntMapTask::taskFetchTile);
    QCOMPARE(missed.at(0).at(1).toString(), QStringLiteral("Tile not in cache database"));
}

void TileCacheWorkerTest::createTileSet()
{
    _startWorker();
    // Zoom 3 over two by three tiles, one of them cached already.
    _save(kStreet, 3, 2, 3, image(500, 'x'));
    // At zoom 3 the world is 8 by 8 tiles of 45 degrees of longitude. From -44 to 1 gives columns
    // 3 and 4, and from 60 to -1 in latitude gives rows 2 to 4: six tiles. The one at 3, 2 is
    // cached, so it is linked to the set and the other five go on the download list.
    const qint64 setID = _createSet(QStringLiteral("Airport"), kStreet, -44, 60, 1, -1, 3, 3);
    QVERIFY(setID > 0);

    QCOMPARE(_scalar(QStringLiteral("SELECT COUNT(*) FROM TilesDownload WHERE setID = ?"), {setID}), 5);
    QCOMPARE(_scalar(QStringLiteral("SELECT COUNT(*) FROM SetTiles WHERE setID = ?"), {setID}), 1);
    QSqlQuery query(_inspect());
    query.prepare(QStringLiteral("SELECT type, x, y, z, state FROM TilesDownload WHERE hash = ?"));
    query.addBindValue(VntMapEngine::tileHash(kStreet, 4, 4, 3));
    QVERIFY(query.exec() && query.next());
    // The row holds all that a download needs: the map type as its number, the position, and state
    // 0 for pending.
    QCOMPARE(query.value(0).toInt(), UrlFactory::getIdFromType(kStreet));
    QCOMPARE(query.value(1).toInt(), 4);
    QCOMPARE(query.value(2).toInt(), 4);
    QCOMPARE(query.value(3).toInt(), 3);
    QCOMPARE(query.value(4).toInt(), 0);
    query.finish();
    query.prepare(QStringLiteral("SELECT name, typeStr, topleftLon, bottomRightLat, minZoom, maxZoom, type, numTiles, defaultSet FROM TileSets WHERE setID = ?"));
    query.addBindValue(setID);
    QVERIFY(query.exec() && query.next());
    QCOMPARE(query.value(0).toString(), QStringLiteral("Airport"));
    QCOMPARE(query.value(1).toString(), kStreet);
    QCOMPARE(query.value(2).toDouble(), -44.0);
    QCOMPARE(query.value(3).toDouble(), -1.0);
    QCOMPARE(query.value(4).toInt(), 3);
    QCOMPARE(query.value(5).toInt(), 3);
    QCOMPARE(query.value(6).toInt(), UrlFactory::getIdFromType(kStreet));
    // The stored count is the full six, cached tile included, and not just the five still to be
    // downloaded.
    QCOMPARE(query.value(7).toInt(), 6);
    QCOMPARE(query.value(8).toInt(), 0);
    query.finish();

    // A second set over the same area finds the pending keys taken.
    const qint64 second = _createSet(QStringLiteral("Airport again"), kStreet, -44, 60, 1, -1, 3, 3);
    QVERIFY(second > 0);
    // A hash can be on the download list once, across all sets. The five missing tiles are listed
    // for the first set already, so the second gets only the link to the cached tile.
    QCOMPARE(_scalar(QStringLiteral("SELECT COUNT(*) FROM TilesDownload WHERE setID = ?"), {second}), 0);
    QCOMPARE(_scalar(QStringLiteral("SELECT COUNT(*) FROM SetTiles WHERE setID = ?"), {second}), 1);

    // A name in use: an error and no rows.
    auto* set = new VntCachedTileSet(QStringLiteral("Airport"));
    set->setType(kStreet);
    auto* task = new VntCreateTileSetTask(set);
    QSignalSpy errors(task, &VntMapTask::error);
    QSignalSpy saved(task, &VntCreateTileSetTask::tileSetSaved);
    _run(task);
    QCOMPARE(saved.count(), 0);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(1).toString(), QStringLiteral("Error saving tile set"));
    // Three rows: the default set and the two airport sets. The refused one left nothing behind.
    QCOMPARE(_scalar(QStringLiteral("SELECT COUNT(*) FROM TileSets")), 3);
}

void TileCacheWorkerTest::createTileSetRollsBackOnFailure()
{
    _startWorker();
    // Every new download-list row fails.
    QSqlQuery query(_inspect());
    QVERIFY2(query.exec(QStringLiteral("CREATE TRIGGER failDownload BEFORE INSERT ON TilesDownload "
                                       "BEGIN SELECT RAISE(ABORT, 'disk full'); END")),
             qPrintable(query.lastError().text()));
    // With one tile of the area in the cache, the new set would have both a link to write and rows
    // for the download list. The rollback has to cover both.
    _save(kStreet, 3, 2, 3, image(500, 'x'));

    auto* set = new VntCachedTileSet(QStringLiteral("Broken"));
    set->setType(kStreet);
    set->setTopleftLon(-44);
    set->setTopleftLat(60);
    set->setBottomRightLon(1);
    set->setBottomRightLat(-1);
    auto* task = new VntCreateTileSetTask(set);
    QSignalSpy errors(task, &VntMapTask::error);
    QSignalSpy saved(task, &VntCreateTileSetTask::tileSetSaved);
    _run(task);
    QCOMPARE(saved.count(), 0);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(1).toString(), QStringLiteral("Error creating tile set download list"));
    QCOMPARE(_scalar(QStringLiteral("SELECT COUNT(*) FROM TileSets WHERE name = 'Broken'")), 0);
    QCOMPARE(_scalar(QStringLiteral("SELECT COUNT(*) FROM TileSets")), 1);
    // The remaining link is that of the default set to the cached tile. A second one would belong
    // to a set that no longer exists.
    QCOMPARE(_scalar(QStringLiteral("SELECT COUNT(*) FROM SetTiles")), 1);
}

void TileCacheWorkerTest::downloadListAndStates()
{
    _startWorker();
    // 20 columns by about 20 rows at zoom 12.
    const double lon0 = -180.0 + 360.0 * 100 / 4096;
    const double lon1 = -180.0 + 360.0 * 119.5 / 4096;
    const qint64 setID = _createSet(QStringLiteral("Field"), kStreet, lon0, 60, lon1, 59.0, 12, 12);
    QVERIFY(setID > 0);
    const qint64 total = _scalar(QStringLiteral("SELECT COUNT(*) FROM TilesDownload WHERE setID = ?"), {setID});
    // The total has to lie between one and two batches of 256, so that the first request is filled
    // and the second returns a remainder.
    QVERIFY2(total > 256 && total < 512, qPrintable(QString::number(total)));

    // Fetching a batch also marks its rows with state 1, so that the next request passes over
    // them.
    auto* first = new VntGetTileDownloadListTask(static_cast<quint64>(setID), 256);
    QSignalSpy firstList(first, &VntGetTileDownloadListTask::tileListFetched);
    _run(first);
    QCOMPARE(firstList.count(), 1);
    const QList<VntTile*> tiles = firstList.at(0).at(0).value<QList<VntTile*>>();
    QCOMPARE(tiles.count(), 256);
    QCOMPARE(tiles.first()->type(), kStreet);
    QCOMPARE(tiles.first()->z(), 12);
    QCOMPARE(tiles.first()->hash(), VntMapEngine::tileHash(kStreet, tiles.first()->x(), tiles.first()->y(), 12));
    QCOMPARE(_scalar(QStringLiteral("SELECT COUNT(*) FROM TilesDownload WHERE setID = ? AND state = 1"), {setID}), 256);

    auto* second = new VntGetTileDownloadListTask(static_cast<quint64>(setID), 256);
    QSignalSpy secondList(second, &VntGetTileDownloadListTask::tileListFetched);
    _run(second);
    // The second batch is exactly what the first left over, which shows that rows handed out once
    // are not handed out again.
    const QList<VntTile*> rest = secondList.at(0).at(0).value<QList<VntTile*>>();
    QCOMPARE(rest.count(), int(total - 256));

    const QString done   = tiles.at(0)->hash();
    const QString failed = tiles.at(1)->hash();
    // A finished tile leaves the list altogether, while a failed one stays with state 2 and can be
    // tried again.
    _run(new VntUpdateTileDownloadStateTask(static_cast<quint64>(setID), VntTile::StateComplete, done));
    _run(new VntUpdateTileDownloadStateTask(static_cast<quint64>(setID), VntTile::StateError, failed));
    QCOMPARE(_scalar(QStringLiteral("SELECT COUNT(*) FROM TilesDownload WHERE hash = ?"), {done}), 0);
    QCOMPARE(_scalar(QStringLiteral("SELECT state FROM TilesDownload WHERE hash = ?"), {failed}), 2);

    // The hash "*" stands for every row of the set. Rows in state 1 and the failed one all return
    // to state 0; the total is one lower because the finished row is gone.
    _run(new VntUpdateTileDownloadStateTask(static_cast<quint64>(setID), VntTile::StatePending, QStringLiteral("*")));
    QCOMPARE(_scalar(QStringLiteral("SELECT COUNT(*) FROM TilesDownload WHERE setID = ? AND state = 0"), {setID}), total - 1);

    // The lists hold plain pointers, and the receiver frees the tiles. They are kept until here
    // because their hashes were used above.
    qDeleteAll(tiles);
    qDeleteAll(rest);
}

void TileCacheWorkerTest::deleteAndRenameTileSets()
{
    _startWorker();
    // Two sets over one tile; the first also has a tile of its own and pending downloads.
    const qint64 a = _createSet(QStringLiteral("A"), kStreet, -44, 60, 1, -1, 3, 3);
    const qint64 b = _createSet(QStringLiteral("B"), kStreet, 30, 60, 89, -1, 3, 3);
    _save(kStreet, 3, 2, 3, image(300, '1'), static_cast<quint64>(a));
    _save(kStreet, 4, 2, 3, image(300, '2'), static_cast<quint64>(a));
    _save(kStreet, 4, 2, 3, image(300, '2'), static_cast<quint64>(b)); // stored already: no link
    QSqlQuery query(_inspect());
    // The link of B is written directly, so the sharing does not depend on what a duplicate save
    // does.
    query.prepare(QStringLiteral("INSERT INTO SetTiles(tileID, setID) SELECT tileID, ? FROM Tiles WHERE hash = ?"));
    query.addBindValue(b);
    query.addBindValue(VntMapEngine::tileHash(kStreet, 4, 2, 3));
    QVERIFY(query.exec());
    query.finish();

    auto* rename = new VntRenameTileSetTask(static_cast<quint64>(a), QStringLiteral("Harbour"));
    QSignalSpy renameErrors(rename, &VntMapTask::error);
    _run(rename);
    QCOMPARE(renameErrors.count(), 0);
    QCOMPARE(_scalar(QStringLiteral("SELECT COUNT(*) FROM TileSets WHERE name = 'Harbour'")), 1);
    // Names are unique in TileSets, so taking the name of B fails and is reported as an error of
    // the task.
    auto* clash = new VntRenameTileSetTask(static_cast<quint64>(a), QStringLiteral("B"));
    QSignalSpy clashErrors(clash, &VntMapTask::error);
    _run(clash);
    QCOMPARE(clashErrors.count(), 1);
    QCOMPARE(clashErrors.at(0).at(1).toString(), QStringLiteral("Error renaming tile set"));

    auto* remove = new VntDeleteTileSetTask(static_cast<quint64>(a));
    QSignalSpy deleted(remove, &VntDeleteTileSetTask::tileSetDeleted);
    // The totals signal comes from the worker and not from the task, so it is watched separately.
    // The spy is set up before the task is queued in order to miss nothing.
    QSignalSpy totals(_worker.get(), &VntCacheWorker::updateTotals);
    _run(remove);
    QCOMPARE(deleted.count(), 1);
    QCOMPARE(deleted.at(0).at(0).toULongLong(), static_cast<quint64>(a));
    QVERIFY(totals.count() >= 1);
    QCOMPARE(_scalar(QStringLiteral("SELECT COUNT(*) FROM TileSets WHERE setID = ?"), {a}), 0);
    QCOMPARE(_scalar(QStringLiteral("SELECT COUNT(*) FROM SetTiles WHERE setID = ?"), {a}), 0);
    // Pending downloads go with the set as well. They would otherwise keep their hashes taken for
    // any later set over the same area.
    QCOMPARE(_scalar(QStringLiteral("SELECT COUNT(*) FROM TilesDownload WHERE setID = ?"), {a}), 0);
    // The shared tile stays, the tile of A alone goes.
    QCOMPARE(_scalar(QStringLiteral("SELECT COUNT(*) FROM Tiles")), 1);
    QCOMPARE(_scalar(QStringLiteral("SELECT COUNT(*) FROM Tiles WHERE hash = ?"), {VntMapEngine::tileHash(kStreet, 4, 2, 3)}), 1);
}

void TileCacheWorkerTest::listTileSetsAndTotals()
{
    _startWorker();
    const qint64 setID = _createSet(QStringLiteral("Zulu"), kStreet, -44, 60, 1, -1, 3, 3);
    // Alpha is created after Zulu but sorts before it, so the order checked below cannot come from
    // the ids. Its other map type gives it keys of its own.
    QVERIFY(_createSet(QStringLiteral("Alpha"), QStringLiteral("Bing Street"), -44, 60, 1, -1, 3, 3) > 0);
    _save(kStreet, 3, 2, 3, image(1000, '1'), static_cast<quint64>(setID));
    _save(kStreet, 4, 2, 3, image(2000, '2'), static_cast<quint64>(setID));
    _save(kStreet, 0, 0, 1, image(300, '3'));
    _save(kStreet, 1, 0, 1, image(500, '4'));
    // One browsing tile that the set holds too.
    QSqlQuery query(_inspect());
    query.prepare(QStringLiteral("INSERT INTO SetTiles(tileID, setID) SELECT tileID, ? FROM Tiles WHERE hash = ?"));
    query.addBindValue(setID);
    query.addBindValue(VntMapEngine::tileHash(kStreet, 1, 0, 1));
    QVERIFY(query.exec());
    query.finish();

    QSignalSpy totals(_worker.get(), &VntCacheWorker::updateTotals);
    auto* task = new VntFetchTileSetTask;
    QSignalSpy fetched(task, &VntFetchTileSetTask::tileSetFetched);
    _run(task);
    // One signal for each set, so three: the default set and the two made here.
    QCOMPARE(fetched.count(), 3);
    std::vector<std::unique_ptr<VntCachedTileSet>> sets;
    for (const QList<QVariant>& args : fetched) {
        sets.emplace_back(args.at(0).value<VntCachedTileSet*>());
        QCOMPARE(sets.back()->thread(), QThread::currentThread());
    }
    // The default set comes first and the others follow by name.
    QCOMPARE(sets[0]->name(), QStringLiteral("Default Tile Set"));
    QCOMPARE(sets[1]->name(), QStringLiteral("Alpha"));
    QCOMPARE(sets[2]->name(), QStringLiteral("Zulu"));

    VntCachedTileSet* const def = sets[0].get();
    QVERIFY(def->defaultSet());
    QCOMPARE(def->type(), QStringLiteral("Invalid"));
    // For the default set the saved numbers cover the whole cache, whichever set a tile belongs
    // to: 1000 + 2000 + 300 + 500 = 3800 bytes in four tiles.
    QCOMPARE(def->savedTileCount(), 4u);
    QCOMPARE(def->savedTileSize(), 3800ull);
    QCOMPARE(def->totalTileCount(), 1u);   // only the tile no set shares
    QCOMPARE(def->totalTilesSize(), 300ull);

    VntCachedTileSet* const zulu = sets[2].get();
    QCOMPARE(zulu->setID(), static_cast<quint64>(setID));
    QCOMPARE(zulu->type(), kStreet);
    QCOMPARE(zulu->mapTypeStr(), kStreet);
    QCOMPARE(zulu->topleftLon(), -44.0);
    QCOMPARE(zulu->bottomRightLat(), -1.0);
    QCOMPARE(zulu->totalTileCount(), 6u);
    QCOMPARE(zulu->savedTileCount(), 3u);
    // Two tiles saved for the set and the shared browsing tile: 1000 + 2000 + 500 = 3500 bytes.
    QCOMPARE(zulu->savedTileSize(), 3500ull);
    QCOMPARE(zulu->totalTilesSize(), 6ull * 4913);  // fewer than 11 saved: the map type's average
    // Tiles that no other set links to, which is what deleting the set would free. The shared tile
    // of 500 bytes is left out, so 3000 remain.
    QCOMPARE(zulu->uniqueTileCount(), 2u);
    QCOMPARE(zulu->uniqueTileSize(), 3000ull);
    QVERIFY(qAbs(zulu->creationDate().secsTo(QDateTime::currentDateTime())) < 60);

    QVERIFY(totals.count() >= 1);
    // The arguments are count and size of the whole cache, then count and size of the tiles that
    // belong to the default set alone. They match the numbers of the default set above.
    const QList<QVariant> last = totals.last();
    QCOMPARE(last.at(0).toUInt(), 4u);
    QCOMPARE(last.at(1).toULongLong(), 3800ull);
    QCOMPARE(last.at(2).toUInt(), 1u);
    QCOMPARE(last.at(3).toULongLong(), 300ull);
}

// The sets a listing reads belong to the task until they are delivered on the
// GUI thread. Whether they are freed when nobody takes them is what the leak
// checker of the sanitizer build sees; here both ways must end without a
// delivery and without touching a set that is gone.
void TileCacheWorkerTest::tileSetsNobodyReceives()
{
    // The second half of the test waits for the thread to end by itself, so the idle time is kept
    // short.
    _startWorker(50);
    QVERIFY(_createSet(QStringLiteral("Alpha"), kStreet, 8, 47, 8.01, 46.99, 10, 10) > 0);

    // The receiver goes before the sets reach it (the offline map page
    // closed while the worker read them): they are freed on arrival.
    int delivered = 0;
    // The receiver is the context object of the connection. Deleting it disconnects the lambda,
    // even for a delivery that is already on its way.
    auto* receiver = new QObject;
    auto* listing = new VntFetchTileSetTask;
    connect(listing, &VntFetchTileSetTask::tileSetFetched, receiver, [&delivered](VntCachedTileSet* set) {
        delivered++;
        delete set;
    });
    QVERIFY(_worker->addTask(listing));
    // No event is handled between queuing the task and this line, so the sets cannot have arrived
    // yet, however fast the worker is.
    delete receiver;
    _run(new VntMapTask(VntMapTask::taskInit));
    QCOMPARE(delivered, 0);

    // The task goes before it delivers them (the station shuts down with the
    // hand-over still queued): they go with it. The worker has ended (its
    // idle time is short) when the task is deleted, and no event was handled
    // since it read the sets.
    QPointer<VntFetchTileSetTask> orphan = new VntFetchTileSetTask;
    connect(orphan.data(), &VntFetchTileSetTask::tileSetFetched, this, [&delivered](VntCachedTileSet* set) {
        delivered++;
        delete set;
    });
    QVERIFY(_worker->addTask(orphan));
    // Blocks until the thread has ended, without handling events. The deferred delete of the task
    // has therefore not been carried out either, which the next check relies on.
    QVERIFY(_worker->wait(kVntWaitMs));
    QVERIFY(orphan);
    delete orphan.data();
    // Gives a delivery that is still queued the chance to show up. It must not, since its sender
    // is gone.
    QCoreApplication::processEvents();
    QCOMPARE(delivered, 0);
}

// Asks for the tile sets only for the totals signal that comes with them, and frees the delivered
// sets. The list is empty if no totals were reported, which matches no expected result.
QList<quint64> TileCacheWorkerTest::_reportedTotals()
{
    QSignalSpy totals(_worker.get(), &VntCacheWorker::updateTotals);
    auto* task = new VntFetchTileSetTask;
    QSignalSpy fetched(task, &VntFetchTileSetTask::tileSetFetched);
    _run(task);
    for (const QList<QVariant>& args : qAsConst(fetched)) {
        delete args.at(0).value<VntCachedTileSet*>();
    }
    if (totals.isEmpty()) {
        return {};
    }
    // A request may bring more than one report, and the last one is the current state.
    const QList<QVariant> last = totals.last();
    return { last.at(0).toUInt(), last.at(1).toULongLong(), last.at(2).toUInt(), last.at(3).toULongLong() };
}

QList<quint64> TileCacheWorkerTest::_countedTotals()
{
    // Same order as the reported totals: all tiles and their bytes, then those of the default set
    // alone. An empty table gives a SUM of NULL, which reads as 0.
    QList<quint64> counted;
    QSqlQuery query(_inspect());
    if (query.exec(QStringLiteral("SELECT COUNT(size), SUM(size) FROM Tiles")) && query.next()) {
        counted << query.value(0).toULongLong() << query.value(1).toULongLong();
    }
    const qint64 defaultSet = _scalar(QStringLiteral("SELECT setID FROM TileSets WHERE defaultSet = 1"));
    // The join gives one row for each link of a tile that is in the default set. A tile in that
    // set alone has one row and passes the HAVING; a tile that another set links to as well has
    // two or more and drops out.
    if (query.exec(QStringLiteral("SELECT COUNT(size), SUM(size) FROM Tiles WHERE tileID IN (SELECT A.tileID FROM SetTiles A "
                                  "join SetTiles B on A.tileID = B.tileID WHERE B.setID = %1 GROUP by A.tileID "
                                  "HAVING COUNT(A.tileID) = 1)").arg(defaultSet))
        && query.next()) {
        counted << query.value(0).toULongLong() << query.value(1).toULongLong();
    }
    return counted;
}

// The worker keeps the totals up to date with its own writes instead of
// counting the whole cache for every report: after each kind of write the
// kept numbers equal a count from the tables.
void TileCacheWorkerTest::keptTotalsMatchARecount()
{
    _startWorker();
    // Compares the report with the recount and with fixed numbers, so an error made in both ways
    // of counting would still be seen. The step name tells which write went wrong.
    auto check = [this](const char* step, const QList<quint64>& expected) {
        const QList<quint64> reported = _reportedTotals();
        const QList<quint64> counted  = _countedTotals();
        QVERIFY2(reported == counted, step);
        QVERIFY2(reported == expected, step);
    };

    // Browsing tiles: the default set's alone.
    _save(kStreet, 3, 2, 3, image(300, 'a'));
    _save(kStreet, 4, 2, 3, image(500, 'b'));
    _save(kStreet, 0, 0, 1, image(700, 'c'));
    check("browsing tiles", { 3, 1500, 3, 1500 });
    // A failed check only leaves the lambda and not the test. When the starting state is wrong
    // already, the steps that build on it are skipped.
    if (QTest::currentTestFailed()) {
        return;
    }
    // The same keys again, once more from browsing and once for no set: the first copy stays.
    _save(kStreet, 3, 2, 3, image(900, 'd'));
    check("duplicate browsing tile", { 3, 1500, 3, 1500 });

    // A set over the two zoom 3 tiles: both shared from now on.
    const qint64 a = _createSet(QStringLiteral("A"), kStreet, -44, 60, 1, -1, 3, 3);
    QVERIFY(a > 0);
    // The area holds the tiles at 3, 2 and 4, 2, which are now linked twice. Only the zoom 1 tile
    // of 700 bytes is left to the default set alone.
    check("set over cached tiles", { 3, 1500, 1, 700 });

    // A tile downloaded for the set that the map views cached meanwhile
    // (a duplicate save for the set: linked, not stored again).
    _save(kStreet, 0, 0, 1, image(700, 'c'), static_cast<quint64>(a));
    // The new link makes the last unshared tile shared. Nothing was stored, so the first two
    // numbers stay.
    check("duplicate save for a set", { 3, 1500, 0, 0 });
    // A new tile of the set alone.
    _save(kStreet, 2, 2, 3, image(1000, 'e'), static_cast<quint64>(a));
    // The cache grows by one tile of 1000 bytes. It has no link to the default set, so the last
    // two numbers stay at zero.
    check("tile of a set", { 4, 2500, 0, 0 });

    // Another set sharing one of the tiles (4, 2), deleted again: the shared tile
    // stays with A, the set's own tile goes.
    const qint64 b = _createSet(QStringLiteral("B"), kStreet, 30, 60, 89, -1, 3, 3);
    QVERIFY(b > 0);
    _save(kStreet, 5, 2, 3, image(2000, 'f'), static_cast<quint64>(b));
    // Creating B linked the tile at 4, 2 a third time without changing a number; its own tile at
    // 5, 2 adds 2000 bytes.
    check("second set", { 5, 4500, 0, 0 });
    auto* removeB = new VntDeleteTileSetTask(static_cast<quint64>(b));
    _run(removeB);
    check("second set deleted", { 4, 2500, 0, 0 });

    // Deleting A leaves its shared tiles to the default set alone.
    auto* removeA = new VntDeleteTileSetTask(static_cast<quint64>(a));
    _run(removeA);
    // The set's own tile of 1000 bytes is deleted. The other three lose the link to A and count
    // for the default set alone again.
    check("set with shared tiles deleted", { 3, 1500, 3, 1500 });

    // Pruning takes the oldest of them.
    QSqlQuery query(_inspect());
    // Tiles saved within the same second would have equal dates. Adding the id makes the order of
    // saving the order of age.
    QVERIFY(query.exec(QStringLiteral("UPDATE Tiles SET date = 1000 + tileID")));
    query.finish();
    check("written by another connection", { 3, 1500, 3, 1500 });
    // Asks for 10 bytes. Whole tiles are removed, so the oldest one goes with its 300 bytes and
    // 1200 remain.
    auto* prune = new VntPruneCacheTask(10);
    _run(prune);
    check("pruned", { 2, 1200, 2, 1200 });

    // A link made by another program behind the worker's back is noticed.
    QVERIFY(query.exec(QStringLiteral("INSERT INTO SetTiles(tileID, setID) SELECT tileID, 999 FROM Tiles WHERE hash = '%1'")
                           .arg(VntMapEngine::tileHash(kStreet, 4, 2, 3))));
    query.finish();
    check("link by another connection", { 2, 1200, 1, 700 });
}

void TileCacheWorkerTest::pruneOldestDefaultTiles()
{
    _startWorker();
    const qint64 setID = _createSet(QStringLiteral("Kept"), kStreet, -44, 60, 1, -1, 3, 3);
    _save(kStreet, 3, 2, 3, image(1000, 's'), static_cast<quint64>(setID));
    // With the tile of the set there are 201 tiles of 1000 bytes each, and 200 of them may be
    // pruned.
    for (int i = 0; i < 200; i++) {
        _save(kStreet, i, 0, 10, image(1000, char('a' + i % 20)));
    }
    // Oldest first: x 0 is the oldest browsing tile; the set's tile is older still.
    QSqlQuery query(_inspect());
    QVERIFY(query.exec(QStringLiteral("UPDATE Tiles SET date = 1000 + tileID")));
    // Makes the tile of the set the oldest of all, so that it would be the first to go if pruning
    // looked at the date alone.
    QVERIFY(query.exec(QStringLiteral("UPDATE Tiles SET date = 1 WHERE hash = '%1'").arg(VntMapEngine::tileHash(kStreet, 3, 2, 3))));
    query.finish();

    auto* small = new VntPruneCacheTask(10);
    QSignalSpy pruned(small, &VntPruneCacheTask::pruned);
    _run(small);
    QCOMPARE(pruned.count(), 1);
    // One tile of 1000 bytes covers the 10 bytes asked for, so 200 of the 201 are left.
    QCOMPARE(_scalar(QStringLiteral("SELECT COUNT(*) FROM Tiles")), 200);
    QCOMPARE(_scalar(QStringLiteral("SELECT COUNT(*) FROM Tiles WHERE hash = ?"), {VntMapEngine::tileHash(kStreet, 0, 0, 10)}), 0);
    // Its link went with it.
    QCOMPARE(_scalar(QStringLiteral("SELECT COUNT(*) FROM SetTiles WHERE tileID NOT IN (SELECT tileID FROM Tiles)")), 0);

    // Asks for more than all browsing tiles hold, but a single task removes at most 128 tiles.
    // Left are 72: the tile of the set and 71 browsing tiles.
    auto* big = new VntPruneCacheTask(200 * 1000);
    QSignalSpy prunedBig(big, &VntPruneCacheTask::pruned);
    _run(big);
    QCOMPARE(prunedBig.count(), 1);
    QCOMPARE(_scalar(QStringLiteral("SELECT COUNT(*) FROM Tiles")), 200 - 128);
    QCOMPARE(_scalar(QStringLiteral("SELECT COUNT(*) FROM SetTiles WHERE tileID NOT IN (SELECT tileID FROM Tiles)")), 0);
    QCOMPARE(_scalar(QStringLiteral("SELECT COUNT(*) FROM Tiles WHERE hash = ?"), {VntMapEngine::tileHash(kStreet, 3, 2, 3)}), 1);
    // The 71 newest browsing tiles remain.
    QCOMPARE(_scalar(QStringLiteral("SELECT COUNT(*) FROM Tiles WHERE hash = ?"), {VntMapEngine::tileHash(kStreet, 128, 0, 10)}), 0);
    QCOMPARE(_scalar(QStringLiteral("SELECT COUNT(*) FROM Tiles WHERE hash = ?"), {VntMapEngine::tileHash(kStreet, 129, 0, 10)}), 1);
}

void TileCacheWorkerTest::pruneSelectFailureStillReportsPruned()
{
    _startWorker();
    _save(kStreet, 0, 0, 1, image(300, 'a'));
    QSqlQuery query(_inspect());
    // Without the link table the worker cannot tell which tiles belong to the default set alone,
    // so its search for tiles to prune fails.
    QVERIFY(query.exec(QStringLiteral("DROP TABLE SetTiles")));
    query.finish();

    auto* task = new VntPruneCacheTask(1000);
    QSignalSpy pruned(task, &VntPruneCacheTask::pruned);
    _run(task);
    // The task reports that it is done even though it removed nothing, so whoever waits for the
    // signal still gets an answer. The tile stays.
    QCOMPARE(pruned.count(), 1);
    QCOMPARE(_scalar(QStringLiteral("SELECT COUNT(*) FROM Tiles")), 1);
}

void TileCacheWorkerTest::resetAndReplacedFileUseTheCurrentDefaultSet()
{
    _startWorker(150);
    const qint64 setID = _createSet(QStringLiteral("Gone"), kStreet, -44, 60, 1, -1, 3, 3);
    QVERIFY(setID > 0);
    _save(kStreet, 0, 0, 1, image(300, 'a'));

    auto* reset = new VntResetTask;
    QSignalSpy completed(reset, &VntResetTask::resetCompleted);
    _run(reset);
    QCOMPARE(completed.count(), 1);
    // The one row left is the default set, which has to exist again after a reset for the next
    // browsing tile to be linked.
    QCOMPARE(_scalar(QStringLiteral("SELECT COUNT(*) FROM TileSets")), 1);
    QCOMPARE(_scalar(QStringLiteral("SELECT COUNT(*) FROM Tiles")), 0);
    QCOMPARE(_scalar(QStringLiteral("SELECT COUNT(*) FROM TilesDownload")), 0);
    _save(kStreet, 1, 0, 1, image(300, 'b'));
    // Joined with TileSets, so a link to an id that was valid only before the reset would not be
    // counted.
    QCOMPARE(_scalar(QStringLiteral("SELECT COUNT(*) FROM SetTiles A JOIN TileSets B ON A.setID = B.setID WHERE B.defaultSet = 1")), 1);

    // Another station's file takes the cache's place while the worker is
    // idle; its default set has another id.
    QTRY_VERIFY(!_worker->isRunning());
    // The inspection connection is closed and removed too; otherwise it would go on using the
    // deleted file, or on Windows keep it from being deleted.
    QSqlDatabase::database(QStringLiteral("inspect")).close();
    QSqlDatabase::removeDatabase(QStringLiteral("inspect"));
    QVERIFY(QFile::remove(_path));
    {
        // The path is free, so _inspect() creates an empty file there. The query ends with the
        // block and leaves no lock for the worker to wait on.
        QSqlQuery query(_inspect());
        QVERIFY(query.exec(QStringLiteral("CREATE TABLE Tiles (tileID INTEGER PRIMARY KEY NOT NULL, hash TEXT NOT NULL UNIQUE, format TEXT NOT NULL, tile BLOB NULL, size INTEGER, type INTEGER, date INTEGER DEFAULT 0)")));
        QVERIFY(query.exec(QStringLiteral("CREATE TABLE TileSets (setID INTEGER PRIMARY KEY NOT NULL, name TEXT NOT NULL UNIQUE, typeStr TEXT, topleftLat REAL DEFAULT 0.0, topleftLon REAL DEFAULT 0.0, bottomRightLat REAL DEFAULT 0.0, bottomRightLon REAL DEFAULT 0.0, minZoom INTEGER DEFAULT 3, maxZoom INTEGER DEFAULT 3, type INTEGER DEFAULT -1, numTiles INTEGER DEFAULT 0, defaultSet INTEGER DEFAULT 0, date INTEGER DEFAULT 0)")));
        QVERIFY(query.exec(QStringLiteral("CREATE TABLE SetTiles (setID INTEGER, tileID INTEGER)")));
        QVERIFY(query.exec(QStringLiteral("CREATE TABLE TilesDownload (setID INTEGER, hash TEXT NOT NULL UNIQUE, type INTEGER, x INTEGER, y INTEGER, z INTEGER, state INTEGER DEFAULT 0)")));
        QVERIFY(query.exec(QStringLiteral("INSERT INTO TileSets(setID, name, defaultSet) VALUES(3, 'Imported', 0)")));
        // The default set has neither the id 1 nor the lowest id in the file, so only a lookup of
        // the defaultSet column finds it.
        QVERIFY(query.exec(QStringLiteral("INSERT INTO TileSets(setID, name, defaultSet) VALUES(7, 'Default Tile Set', 1)")));
    }
    // This task starts the thread again, and the worker has to read the id of the default set from
    // the new file instead of using the one it knew.
    _save(kStreet, 2, 0, 1, image(300, 'c'));
    QCOMPARE(_scalar(QStringLiteral("SELECT setID FROM SetTiles A JOIN Tiles B ON A.tileID = B.tileID WHERE B.hash = ?"),
                     {VntMapEngine::tileHash(kStreet, 2, 0, 1)}), 7);
}

void TileCacheWorkerTest::refusedWithoutDatabase()
{
    _path.clear();
    // No database file is set on this worker, so opening fails when the first task runs.
    _worker.reset(new VntCacheWorker);
    _worker->setUrlFactory(_factory.get());
    QPointer<VntMapTask> first = new VntMapTask;
    // Nothing has been tried yet, so the first task is still accepted. It is deleted as usual, and
    // only then is the worker known to have no database.
    QVERIFY(_worker->addTask(first));
    QTRY_VERIFY(first.isNull());
    QVERIFY(!_worker->isValid());

    auto* fetch = new VntFetchTileTask(QStringLiteral("x"));
    QSignalSpy errors(fetch, &VntMapTask::error);
    QPointer<VntMapTask> guard(fetch);
    // From now on addTask() refuses at once and returns false. The error is already there on the
    // next line, without an event handled in between.
    QVERIFY(!_worker->addTask(fetch));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(1).toString(), QStringLiteral("Database Not Initialized"));
    // A refused task is still deleted by the worker's side, so the caller must not delete it as
    // well.
    QTRY_VERIFY(guard.isNull());
}

// A task asked for before the database is open (a page opened at start-up)
// waits for it instead of being refused.
void TileCacheWorkerTest::tasksWaitForTheDatabase()
{
    _worker.reset(new VntCacheWorker);
    _worker->setUrlFactory(_factory.get());
    _worker->setDatabaseFile(_path);
    auto* listing = new VntFetchTileSetTask;
    QSignalSpy fetched(listing, &VntFetchTileSetTask::tileSetFetched);
    QSignalSpy errors(listing, &VntMapTask::error);
    QVERIFY(!_worker->isValid());
    // The listing is the first task in the queue, ahead of the one that the other tests use to
    // start the worker.
    QVERIFY(_worker->addTask(listing));
    QVERIFY(_worker->addTask(new VntMapTask(VntMapTask::taskInit)));
    QTRY_COMPARE(fetched.count(), 1);
    QCOMPARE(errors.count(), 0);
    std::unique_ptr<VntCachedTileSet> set(fetched.at(0).at(0).value<VntCachedTileSet*>());
    QVERIFY(set->defaultSet());
    QVERIFY(_worker->isValid());
}

// The window flushes deferred deletes on their own (a test's wait does, so
// does rendering): a listing the worker is done with must still hand over its
// sets after such a flush.
void TileCacheWorkerTest::resultsOutliveAFlushOfDeferredDeletes()
{
    _startWorker();
    auto* listing = new VntFetchTileSetTask;
    QSignalSpy fetched(listing, &VntFetchTileSetTask::tileSetFetched);
    // The task behind it reports from the worker's own thread once the
    // listing has run (and posted all it posts), without any event handled here.
    auto* marker = new VntFetchTileTask(QStringLiteral("no such tile"));
    // The connection is direct, so the lambda runs on the worker's thread while this one polls the
    // flag; hence the atomic.
    std::atomic<bool> markerDone{false};
    connect(marker, &VntMapTask::error, marker, [&markerDone]() { markerDone = true; }, Qt::DirectConnection);
    QVERIFY(_worker->addTask(listing));
    QVERIFY(_worker->addTask(marker));
    QElapsedTimer waited;
    waited.start();
    // Sleeps without handling events, so that the sets and the deletion of the listing are both
    // still queued here when the flush below comes.
    while (!markerDone && waited.elapsed() < kVntWaitMs) {
        QThread::msleep(5);
    }
    QVERIFY(markerDone);
    // Carries out deferred deletes only and leaves other queued events alone. If the listing could
    // be deleted by this, the sets it still holds would go with it before their delivery.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_COMPARE(fetched.count(), 1);
    std::unique_ptr<VntCachedTileSet> set(fetched.at(0).at(0).value<VntCachedTileSet*>());
    QVERIFY(set->defaultSet());
}

void TileCacheWorkerTest::idleEndAndRestartRace()
{
    const int idleMsecs = 40;
    _startWorker(idleMsecs);
    _save(kStreet, 1, 1, 1, image(300, 'a'));
    const QString hash = VntMapEngine::tileHash(kStreet, 1, 1, 1);

    // Idle: the thread ends and its connection is gone; the next task starts it again.
    QTRY_VERIFY(!_worker->isRunning());
    // The connection is removed by name along with the thread, because a Qt database connection
    // may only be used on the thread that opened it.
    QVERIFY(!QSqlDatabase::contains(QLatin1String(VntCacheWorker::sessionName)));

    // Tasks queued around the moment the idle wait expires must all run. The
    // wait starts as the previous answer is sent, so the next task follows
    // that answer by just under, exactly, and just over the idle time.
    int answered = 0;
    for (int i = 0; i < 60; i++) {
        auto* fetch = new VntFetchTileTask(hash);
        connect(fetch, &VntFetchTileTask::tileFetched, this, [&answered](VntCacheTile* tile) {
            answered++;
            delete tile;
        });
        QVERIFY(_worker->addTask(fetch));
        QElapsedTimer wait;
        wait.start();
        // Handles events in short steps, so that the time of the answer is known to well below a
        // millisecond on an unloaded machine. The ten seconds are the limit for a task that is
        // never picked up.
        while (answered < i + 1 && wait.elapsed() < 10000) {
            QCoreApplication::processEvents();
            QThread::usleep(100);
        }
        QCOMPARE(answered, i + 1);
        QElapsedTimer sinceAnswer;
        sinceAnswer.start();
        // Steps through 37 to 43 ms around the idle time of 40, and then starts over, so 60 rounds
        // try each distance at least eight times.
        const int target = idleMsecs - 3 + (i % 7);
        while (sinceAnswer.elapsed() < target) {
            QThread::usleep(200);
        }
    }
}

void TileCacheWorkerTest::destructionWithTasksQueued()
{
    _startWorker();
    QList<QPointer<VntMapTask>> tasks;
    int answered = 0;
    // Each save is followed by a read of the same tile, so the worker is destroyed with reads,
    // writes and possibly an open transaction in hand. Weak pointers keep track of all 600 tasks.
    for (int i = 0; i < 300; i++) {
        auto* save = new VntSaveTileTask(new VntCacheTile(VntMapEngine::tileHash(kStreet, i, 0, 12), image(2000, 'q'),
                                                          QStringLiteral("png"), kStreet));
        tasks.append(save);
        QVERIFY(_worker->addTask(save));
        auto* fetch = new VntFetchTileTask(VntMapEngine::tileHash(kStreet, i, 0, 12));
        connect(fetch, &VntFetchTileTask::tileFetched, this, [&answered](VntCacheTile* tile) {
            answered++;
            delete tile;
        });
        tasks.append(fetch);
        QVERIFY(_worker->addTask(fetch));
    }
    _worker.reset();
    // Finished tasks wait for a deferred delete. Handling the other events may finish more of
    // them, which is why the flush is repeated afterwards.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QPointer<VntMapTask>& task : tasks) {
        // Every task must be gone, whether it ran or was still queued when the worker ended.
        QVERIFY(task.isNull());
    }
    QVERIFY(answered <= 300);

    // The file is whole: a new worker opens it and finds every stored tile.
    const qint64 stored = _scalar(QStringLiteral("SELECT COUNT(*) FROM Tiles"));
    QVERIFY(stored >= 0 && stored <= 300);
    QSqlQuery query(_inspect());
    QVERIFY(query.exec(QStringLiteral("PRAGMA integrity_check")) && query.next());
    QCOMPARE(query.value(0).toString(), QStringLiteral("ok"));
}

void TileCacheWorkerTest::internetTestOnLoopback()
{
    QTcpServer server;
    // The system picks a free port, which is then put into the settings for the worker to find.
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QSettings settings;
    settings.setValue(QLatin1String(VntCacheWorker::internetTestPortKey), server.serverPort());

    _startWorker();
    QSignalSpy status(_worker.get(), &VntCacheWorker::internetStatus);
    QVERIFY(_worker->addTask(new VntTestInternetTask));
    // The answer comes from the event loop, never from inside a blocking call.
    QVERIFY(status.isEmpty());
    QTRY_VERIFY(!status.isEmpty());
    QCOMPARE(status.last().at(0).toBool(), true);

    // Read before closing, as the server reports port 0 afterwards. Nothing listens there any
    // more, so the connection is refused and the answer is false.
    const quint16 closedPort = server.serverPort();
    server.close();
    status.clear();
    settings.setValue(QLatin1String(VntCacheWorker::internetTestPortKey), closedPort);
    QVERIFY(_worker->addTask(new VntTestInternetTask));
    QTRY_VERIFY(!status.isEmpty());
    QCOMPARE(status.last().at(0).toBool(), false);

    // Settings outlast the test, so the port from initTestCase() is put back for whatever runs
    // next.
    settings.setValue(QLatin1String(VntCacheWorker::internetTestPortKey), 9);
}

QTEST_GUILESS_MAIN(TileCacheWorkerTest)
#include "TileCacheWorkerTest.moc"
