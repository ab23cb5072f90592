/*
 * Runs map tile cache work against one SQLite file on a thread of its own. addTask queues a task
 * and starts the thread if none is running; run opens the database and takes tasks in order, and
 * _runTask passes each to its handler. The mutex guards the queue and the _running and _stopping
 * flags, while the connection and the kept totals belong to the worker thread. Tile saves and
 * download state changes share a transaction, which must be committed before another kind of task
 * begins its own. The internet test runs outside run, on the thread the object lives in.
 */
#include "VntCacheWorker.h"

#include "UrlFactory.h"
#include "VntCachedTileSet.h"
#include "VntFileLimits.h"
#include "VntLoggingCategory.h"
#include "VntMapEngine.h"
#include "VntTileCacheSchema.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QNetworkProxy>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>

VNT_LOGGING_CATEGORY(VntTileCacheLog, "VntTileCacheLog")

namespace {

// Tiles that belong to one set and to no other: the set's own links joined
// with every link of the same tile, kept when the tile has exactly one link.
// Tiles that only the default set holds, found from the links alone (one
// scan of the link index). The form above starts from one set's links and
// suits small sets; for the default set, which holds most of the cache, this
// one is far cheaper and selects the same tiles as the form below.
constexpr const char* kDefaultOnlyTiles =
    "SELECT tileID FROM SetTiles GROUP BY tileID HAVING COUNT(*) = 1 AND MIN(setID) = ?";

// The join yields one row per link of every tile in the set, so the count is the tile's number of
// links. With tile 7 linked to sets 1 and 2 and tile 8 to set 2 alone, asking for set 2 counts 2
// and 1, and only tile 8 is returned.
constexpr const char* kUniqueTilesOfSet =
    "SELECT A.tileID FROM SetTiles A join SetTiles B on A.tileID = B.tileID WHERE B.setID = ? "
    "GROUP by A.tileID HAVING COUNT(A.tileID) = 1";

QString statement(const char* head, const char* tail = "")
{
    return QLatin1String(head) + QLatin1String(tail);
}

qint64 nowSecs()
{
    return QDateTime::currentSecsSinceEpoch();
}

// Unsigned ids travel through SQLite as signed 64-bit integers.
QVariant idValue(quint64 id)
{
    return QVariant(static_cast<qlonglong>(id));
}

QThread* mainThread()
{
    return QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr;
}

} // namespace

VntCacheWorker::VntCacheWorker(QObject* parent)
    : QThread(parent)
{
}

VntCacheWorker::~VntCacheWorker()
{
    // stop() only asks the thread to end, so wait() must follow: Qt aborts the program when a
    // running QThread is destroyed.
    stop();
    wait();
}

// Both kinds come one per tile, and committing each on its own would wait for the disk every time.
// Their handlers open no transaction themselves, which is what lets run() put a whole row of them
// into one.
bool VntCacheWorker::_isGroupedWrite(VntMapTask::TaskType type)
{
    return type == VntMapTask::taskCacheTile || type == VntMapTask::taskUpdateTileDownloadState;
}

bool VntCacheWorker::addTask(VntMapTask* task)
{
    // Until the database is opened tasks wait in the queue (the run opens it
    // before its first task): a page asking for the tile sets at start-up gets
    // them. Only a database that could not be opened refuses them.
    if (_failed.load() && task->type() != VntMapTask::taskInit) {
        // A refused task gets its error and is released here, so after a false result the caller
        // must neither use nor delete it.
        task->setError(QStringLiteral("Database Not Initialized"));
        task->deleteLater();
        return false;
    }

    bool startThread = false;
    {
        // The flag tests and the enqueue share one lock with the end of run(). Either the loop
        // still sees the new task, or it has already cleared _running and this call starts a new
        // run, so no task is left behind in the queue.
        QMutexLocker lock(&_mutex);
        if (_stopping) {
            lock.unlock();
            task->setError(QStringLiteral("Database Not Initialized"));
            task->deleteLater();
            return false;
        }
        _taskQueue.enqueue(task);
        if (_running) {
            _waitc.wakeAll();
        } else {
            // The thread has left its task loop for good (or never ran): it
            // will not look at the queue again, so this task needs a new run.
            _running    = true;
            startThread = true;
        }
    }
    if (startThread) {
        // A run that just left its loop only closes its connection; wait for
        // it so that start() really starts a new run.
        QThread::wait();
        // Called without the lock, as the new run takes it. A task added meanwhile by another
        // thread finds _running set and only wakes a waiter; the new run checks the queue before
        // it waits, so that early wake-up loses nothing.
        start(QThread::HighPriority);
    }
    return true;
}

void VntCacheWorker::stop()
{
    // Taking the id with exchange(0) leaves it to one caller to abort the lookup, and an aborted
    // lookup no longer calls _lookupReady().
    const int lookupId = _hostLookupID.exchange(0);
    if (lookupId) {
        QHostInfo::abortHostLookup(lookupId);
    }
    if (_internetSocket) {
        // Shutting down: nobody waits for the answer any more.
        _internetSocket->disconnect(this);
        _internetSocket->abort();
        delete _internetSocket;
        _internetSocket = nullptr;
        delete _internetTimer;
        _internetTimer = nullptr;
    }
    QMutexLocker lock(&_mutex);
    // Nothing here clears this flag again: after stop(), addTask() refuses further tasks. Tasks
    // still queued are deleted without an answer, while the one being run is finished first.
    _stopping = true;
    while (!_taskQueue.isEmpty()) {
        delete _taskQueue.dequeue();
    }
    _waitc.wakeAll();
}

void VntCacheWorker::run()
{
    // _init() prepares the file and closes its connection again, so the connection for the tasks
    // is opened below. A later run normally finds _valid still set and only reconnects; if that
    // open failed, _valid is false and the next run prepares the file anew.
    if (!_valid.load() && !_failed) {
        _init();
    }
    if (_valid.load()) {
        if (_connectDB()) {
            _deleteBingNoTileTiles();
        }
    }
    // Another program (or an import) may have changed the file while no
    // connection was open: report the totals again in this run.
    _totalsDirty = true;

    // Released while a task, a commit or a totals report runs, so callers of addTask() do not wait
    // for the database.
    QMutexLocker lock(&_mutex);
    while (!_stopping) {
        if (_taskQueue.isEmpty()) {
            // _updateTotals() clears _totalsDirty, so this branch is left after one report and the
            // next pass reaches the idle wait. With a 2 second interval and 500 ms passed, the
            // wait here lasts at most 1500 ms.
            if (_valid.load() && _totalsDirty) {
                // Writes not reported yet: report them once the totals
                // interval has passed, unless new tasks come first.
                const qint64 remaining = _totalsTimer.isValid() ? _updateTimeout * 1000 - _totalsTimer.elapsed() : 0;
                if (remaining > 0) {
                    _waitc.wait(&_mutex, static_cast<unsigned long>(remaining));
                } else {
                    lock.unlock();
                    _updateTotals();
                    lock.relock();
                }
                continue;
            }
            _waitc.wait(&_mutex, static_cast<unsigned long>(_idleTimeoutMsecs));
            // Still empty after the wait: the idle time has run out, or a wake-up came with
            // nothing queued. The thread then ends its run and closes the file until addTask()
            // needs it again. The lock stays held from this test to the clearing of _running.
            if (_taskQueue.isEmpty()) {
                break;
            }
            continue;
        }
        VntMapTask* const task = _taskQueue.dequeue();
        lock.unlock();

        if (_isGroupedWrite(task->type())) {
            _beginGroupedWrites();
        }
        _runTask(task);
        // Deleted through a queued call, behind everything the task posted to
        // the GUI thread while it ran (the results it hands over): a bare
        // deleteLater() could be carried out first, by a flush of deferred
        // deletes alone, and take undelivered results along.
        QMetaObject::invokeMethod(task, &QObject::deleteLater, Qt::QueuedConnection);

        lock.relock();
        const int count = _taskQueue.count();
        // Queue lengths from 25 to 100 keep the interval as it is, so a length that hovers around
        // one bound does not switch it back and forth.
        if (count > 100) {
            _updateTimeout = 5;
        } else if (count < 25) {
            _updateTimeout = 2;
        }
        // False for an empty queue as well, so a group is committed before the thread waits for
        // work.
        const bool nextIsGrouped = count > 0 && _isGroupedWrite(_taskQueue.head()->type());
        // Totals only change with writes, and are recomputed at most once per
        // interval: a stream of reads or saves never waits for a rescan after
        // every task.
        const bool totalsDue = _valid.load() && _totalsDirty
                               && (!_totalsTimer.isValid() || _totalsTimer.elapsed() > _updateTimeout * 1000);
        // The group must end before any other kind of task: handlers such as _createTileSet()
        // begin a transaction, and SQLite does not nest them. It also ends before a totals report,
        // so the figures sent out describe committed rows.
        if (_inTransaction && (!nextIsGrouped || totalsDue)) {
            lock.unlock();
            _commitGroupedWrites();
            lock.relock();
        }
        if (totalsDue) {
            lock.unlock();
            _updateTotals();
            lock.relock();
        }
    }
    // From here on addTask() starts a new run for its task.
    _running = false;
    lock.unlock();

    // Must come before the connection closes, as SQLite rolls back a transaction left open. Does
    // nothing when no group is open.
    _commitGroupedWrites();
    _disconnectDB();
}

// Runs on the worker thread without the lock. The handlers cast the task to the class that belongs
// to its type, so a type must be sent with that class. taskInit needs no handler: run() has dealt
// with the database before it takes its first task.
void VntCacheWorker::_runTask(VntMapTask* task)
{
    switch (task->type()) {
    case VntMapTask::taskInit:
        break;
    case VntMapTask::taskTestInternet:
        _startInternetTest();
        break;
    case VntMapTask::taskCacheTile:
        _saveTile(task);
        break;
    case VntMapTask::taskFetchTile:
        _getTile(task);
        break;
    case VntMapTask::taskFetchTileSets:
        _getTileSets(task);
        break;
    case VntMapTask::taskCreateTileSet:
        _createTileSet(task);
        break;
    case VntMapTask::taskGetTileDownloadList:
        _getTileDownloadList(task);
        break;
    case VntMapTask::taskUpdateTileDownloadState:
        _updateTileDownloadState(task);
        break;
    case VntMapTask::taskDeleteTileSet:
        _deleteTileSet(task);
        break;
    case VntMapTask::taskRenameTileSet:
        _renameTileSet(task);
        break;
    case VntMapTask::taskPruneCache:
        _pruneCache(task);
        break;
    case VntMapTask::taskReset:
        _resetCacheDatabase(task);
        break;
    case VntMapTask::taskExport:
        _exportSets(task);
        break;
    case VntMapTask::taskImport:
        _importSets(task);
        break;
    default:
        qCWarning(VntTileCacheLog) << "_runTask given unhandled task type" << task->type();
        break;
    }
}

// Answers the task with an error when no database is published, so a handler that gets false must
// return at once without answering again.
bool VntCacheWorker::_testTask(VntMapTask* task)
{
    if (!_valid.load()) {
        task->setError(QStringLiteral("No Cache Database"));
        return false;
    }
    return true;
}

//-----------------------------------------------------------------------------
// Database connection

bool VntCacheWorker::_init()
{
    // Opens the file without publishing it: _valid becomes true once the schema exists, because
    // the handlers take a true _valid as leave to query the tables. The connection is closed again
    // in either case, and the caller opens its own.
    _failed = false;
    if (_databasePath.isEmpty()) {
        qCritical() << "Could not find suitable cache directory.";
        _failed = true;
    } else {
        qCDebug(VntTileCacheLog) << "Mapping cache directory:" << _databasePath;
        if (_connectDB(false)) {
            const bool created = VntTileCacheSchema::create(*_db, true);
            _valid.store(created);
            _failed = !created;
        } else {
            qCritical() << "Map Cache SQL error (init() open db):" << _db->lastError();
            _failed = true;
        }
        _disconnectDB();
    }
    _startInternetTest();
    return !_failed;
}

bool VntCacheWorker::_connectDB(bool publishValid)
{
    _fetchQuery.reset();
    _db.reset(new QSqlDatabase(QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QLatin1String(sessionName))));
    _db->setDatabaseName(_databasePath);
    _db->setConnectOptions(QStringLiteral("QSQLITE_ENABLE_SHARED_CACHE"));
    const bool opened = _db->open();
    if (opened) {
        // A connection setting, not stored in the file: keeps the indexes
        // that totals and look-ups walk in memory.
        QSqlQuery(*_db).exec(QStringLiteral("PRAGMA cache_size = -32768"));
    }
    // A failed open is published in either mode; a successful one only when the caller does not
    // still have to create the schema.
    if (publishValid || !opened) {
        _valid.store(opened);
    }
    // The file may have been replaced while no connection was open, and its
    // default set may carry another id: look it up again, and count afresh.
    _defaultSet = VntDefaultSetId;
    _totalsKnown = false;
    return opened;
}

void VntCacheWorker::_disconnectDB()
{
    // Statements and handles go first: Qt expects no QSqlQuery or QSqlDatabase copy of the
    // connection to be left when removeDatabase() is called. Without a connection this method does
    // nothing.
    _fetchQuery.reset();
    if (_db) {
        _db->close();
        _db.reset();
        QSqlDatabase::removeDatabase(QLatin1String(sessionName));
    }
}

void VntCacheWorker::_beginGroupedWrites()
{
    // If the transaction cannot be started, _inTransaction stays false and the task's statements
    // commit one by one; the next grouped task tries again.
    if (!_inTransaction && _valid.load() && _db) {
        _inTransaction = _db->transaction();
    }
}

void VntCacheWorker::_commitGroupedWrites()
{
    if (_inTransaction) {
        // Cleared whatever the commit returns, since after the rollback no transaction is open
        // either.
        _inTransaction = false;
        if (!_db->commit()) {
            qWarning() << "Map Cache SQL error (commit):" << _db->lastError().text();
            _db->rollback();
            // The writes counted into the totals are gone.
            _forgetTotals();
        }
    }
}

//-----------------------------------------------------------------------------
// Tiles

void VntCacheWorker::_saveTile(VntMapTask* mtask)
{
    // Stores the tile row, links it to its set and adjusts the totals. The task gets no answer
    // from here, so a failure shows in the log or as a tile missing later.
    if (!_valid.load()) {
        if (_db) {
            qWarning() << "Map Cache SQL error (saveTile() open db):" << _db->lastError();
        }
        return;
    }
    auto* const task = static_cast<VntSaveTileTask*>(mtask);
    const VntCacheTile* const tile = task->tile();
    if (!tile) {
        return;
    }

    QSqlQuery query(*_db);
    query.prepare(QStringLiteral("INSERT INTO Tiles(hash, format, tile, size, type, date) VALUES(?, ?, ?, ?, ?, ?)"));
    query.addBindValue(tile->hash());
    query.addBindValue(tile->format());
    query.addBindValue(tile->img());
    query.addBindValue(tile->img().size());
    query.addBindValue(UrlFactory::getIdFromType(tile->type()));
    query.addBindValue(static_cast<quint32>(nowSecs()));
    // VntDefaultSetId is a placeholder and not the id of a row, so it is replaced by the id that
    // _getDefaultTileSet() finds before it reaches the link table.
    const quint64 setID = tile->setID() == VntDefaultSetId ? _getDefaultTileSet() : tile->setID();
    if (!query.exec()) {
        // Above all a key that is stored already: the first copy wins. A tile
        // downloaded for a set may have been cached meanwhile by the map views;
        // the set must still hold it, or the set never counts it as saved.
        if (tile->setID() != VntDefaultSetId) {
            _linkExistingTile(tile->hash(), setID);
        }
        return;
    }
    bool ok = false;
    const qlonglong tileID = query.lastInsertId().toLongLong(&ok);
    if (!ok) {
        _forgetTotals();
        return;
    }

    query.prepare(QStringLiteral("INSERT INTO SetTiles(tileID, setID) VALUES(?, ?)"));
    query.addBindValue(tileID);
    query.addBindValue(idValue(setID));
    if (!query.exec()) {
        qWarning() << "Map Cache SQL error (add tile into SetTiles):" << query.lastError().text();
    }
    // A new tile; the default set's alone when it holds the only link (links
    // an earlier tile of the same id left behind count too).
    TotalsChange change;
    change.count = 1;
    change.size  = tile->img().size();
    // Counted after the link insert, so a tile just linked to the default set alone reads 1 and 1.
    // For such a tile of 20000 bytes all four totals grow: both counts by 1, both sizes by 20000.
    // A tile saved for another set raises only the count and size of the whole cache.
    qint64 links = 0;
    qint64 defaultLinks = 0;
    if (!_tileLinks(tileID, links, defaultLinks)) {
        _forgetTotals();
    } else {
        if (links == 1 && defaultLinks == 1) {
            change.defaultCount = 1;
            change.defaultSize  = change.size;
        }
        _applyTotalsChange(change);
    }
    qCDebug(VntTileCacheLog) << "_saveTile() HASH:" << tile->hash();
}

// Gives a set its link to a tile that is stored already; the tile row is left untouched, and so
// are the totals of the whole cache.
void VntCacheWorker::_linkExistingTile(const QString& hash, quint64 setID)
{
    QVariant size;
    const quint64 tileID = _findTile(hash, &size);
    if (!tileID) {
        return;
    }
    qint64 links = 0;
    qint64 defaultLinks = 0;
    // Counted before the insert, since the change depends on who held the tile until now.
    const bool linksKnown = _tileLinks(static_cast<qlonglong>(tileID), links, defaultLinks);
    QSqlQuery query(*_db);
    // Inserts only when the pair is missing, so saving the same tile for a set twice leaves one
    // link. numRowsAffected() is then 0 and the totals stay as they are.
    query.prepare(QStringLiteral("INSERT INTO SetTiles(tileID, setID) SELECT ?, ? WHERE NOT EXISTS "
                                 "(SELECT 1 FROM SetTiles WHERE tileID = ? AND setID = ?)"));
    query.addBindValue(idValue(tileID));
    query.addBindValue(idValue(setID));
    query.addBindValue(idValue(tileID));
    query.addBindValue(idValue(setID));
    if (!query.exec()) {
        qWarning() << "Map Cache SQL error (link cached tile into SetTiles):" << query.lastError().text();
    } else if (query.numRowsAffected() > 0) {
        if (!linksKnown) {
            _forgetTotals();
            return;
        }
        // One more link: a tile the default set held alone no longer is
        // (or a tile without links becomes the default set's).
        const bool before = links == 1 && defaultLinks == 1;
        const bool after  = links == 0 && setID == _getDefaultTileSet();
        // A 20000 byte tile held by the default set alone and now shared lowers the default count
        // by 1 and the default size by 20000. A tile without a stored size changes nothing,
        // because COUNT(size) skips such rows in the totals too.
        if (before != after && !size.isNull()) {
            TotalsChange change;
            change.defaultCount = after ? 1 : -1;
            change.defaultSize  = after ? size.toLongLong() : -size.toLongLong();
            _applyTotalsChange(change);
        }
    }
}

void VntCacheWorker::_getTile(VntMapTask* mtask)
{
    if (!_testTask(mtask)) {
        return;
    }
    auto* const task = static_cast<VntFetchTileTask*>(mtask);

    // Map views read tiles far more often than anything else: the statement
    // is prepared once per connection.
    if (!_fetchQuery) {
        _fetchQuery.reset(new QSqlQuery(*_db));
        _fetchQuery->setForwardOnly(true);
        // A tile above the size limit (from an imported or damaged file) is
        // never loaded: it reads as missing and is fetched afresh.
        _fetchQuery->prepare(QStringLiteral("SELECT tile, format, type FROM Tiles WHERE hash = ? AND LENGTH(tile) <= %1")
                                 .arg(VntFileLimits::tileBlobBytes));
    }
    QSqlQuery& query = *_fetchQuery;
    query.addBindValue(task->hash());
    const bool found = query.exec() && query.next();
    if (found) {
        auto* tile = new VntCacheTile(task->hash(), query.value(0).toByteArray(), query.value(1).toString(),
                                      _urlFactory->getTypeFromId(query.value(2).toInt()));
        // finish() ends the read but keeps the statement prepared for the next tile. It comes
        // after the values are copied out, and both paths need it: a read left active would hold
        // its lock on the database.
        query.finish();
        // The receiver owns the tile and releases it on the GUI thread.
        tile->moveToThread(mainThread());
        qCDebug(VntTileCacheLog) << "_getTile() (Found in DB) HASH:" << task->hash();
        task->setTileFetched(tile);
        return;
    }
    query.finish();
    qCDebug(VntTileCacheLog) << "_getTile() (NOT in DB) HASH:" << task->hash();
    task->setError(QStringLiteral("Tile not in cache database"));
}

// Returns 0 for a key that is not stored or a row without a positive id, so callers can test the
// result as a flag. size is filled only on success and may be null.
quint64 VntCacheWorker::_findTile(const QString& hash, QVariant* size)
{
    QSqlQuery query(*_db);
    // Id and size both come from the index on (hash, size, type), not the row.
    query.prepare(QStringLiteral("SELECT tileID, size FROM Tiles WHERE hash = ?"));
    query.addBindValue(hash);
    if (query.exec() && query.next()) {
        bool ok = false;
        const qlonglong id = query.value(0).toLongLong(&ok);
        if (ok && id > 0) {
            if (size) {
                *size = query.value(1);
            }
            return static_cast<quint64>(id);
        }
    }
    return 0;
}

bool VntCacheWorker::_tileLinks(qlonglong tileID, qint64& links, qint64& defaultLinks)
{
    QSqlQuery query(*_db);
    // The CASE gives NULL for links of other sets, and COUNT skips NULL. A tile linked to the
    // default set and two others yields 3 and 1; only the pair 1 and 1 means that the default set
    // holds it alone.
    query.prepare(QStringLiteral("SELECT COUNT(*), COUNT(CASE WHEN setID = ? THEN 1 END) FROM SetTiles WHERE tileID = ?"));
    query.addBindValue(idValue(_getDefaultTileSet()));
    query.addBindValue(tileID);
    if (!query.exec() || !query.next()) {
        return false;
    }
    links        = query.value(0).toLongLong();
    defaultLinks = query.value(1).toLongLong();
    return true;
}

//-----------------------------------------------------------------------------
// Tile sets

void VntCacheWorker::_getTileSets(VntMapTask* mtask)
{
    // Sends one answer per set, the default set first, each with its counts already filled in.
    // Columns are read by name, so their order in the table does not matter.
    if (!_testTask(mtask)) {
        return;
    }
    auto* const task = static_cast<VntFetchTileSetTask*>(mtask);

    QSqlQuery query(*_db);
    qCDebug(VntTileCacheLog) << "_getTileSets(): SELECT * FROM TileSets ORDER BY defaultSet DESC, name ASC";
    if (!query.exec(QStringLiteral("SELECT * FROM TileSets ORDER BY defaultSet DESC, name ASC"))) {
        task->setError(QStringLiteral("No tile set in database"));
        return;
    }
    while (query.next()) {
        // The file may come from another station: a row without a usable id is skipped.
        bool ok = false;
        const qlonglong id = query.value(QStringLiteral("setID")).toLongLong(&ok);
        if (!ok || id <= 0) {
            qCWarning(VntTileCacheLog) << "Skipping a tile set row without a valid id";
            continue;
        }
        auto* set = new VntCachedTileSet(query.value(QStringLiteral("name")).toString());
        set->setId(static_cast<quint64>(id));
        set->setMapTypeStr(query.value(QStringLiteral("typeStr")).toString());
        set->setTopleftLat(query.value(QStringLiteral("topleftLat")).toDouble());
        set->setTopleftLon(query.value(QStringLiteral("topleftLon")).toDouble());
        set->setBottomRightLat(query.value(QStringLiteral("bottomRightLat")).toDouble());
        set->setBottomRightLon(query.value(QStringLiteral("bottomRightLon")).toDouble());
        set->setMinZoom(query.value(QStringLiteral("minZoom")).toInt());
        set->setMaxZoom(query.value(QStringLiteral("maxZoom")).toInt());
        const QString typeName = _urlFactory->getTypeFromId(query.value(QStringLiteral("type")).toInt());
        if (!typeName.isEmpty()) {
            // The default set (type -1) keeps "Invalid": it holds every type.
            set->setType(typeName);
        }
        set->setTotalTileCount(query.value(QStringLiteral("numTiles")).toUInt());
        set->setDefaultSet(query.value(QStringLiteral("defaultSet")).toInt() != 0);
        set->setCreationDate(QDateTime::fromSecsSinceEpoch(query.value(QStringLiteral("date")).toLongLong()));
        _updateSetTotals(set);
        // Moved after the last write to it here, because from then on the set belongs to the GUI
        // thread.
        set->moveToThread(mainThread());
        task->setTileSetFetched(set);
    }
}

void VntCacheWorker::_updateSetTotals(VntCachedTileSet* set)
{
    // The default set's figures are those of the cache itself: saved is everything stored, total
    // is what no other set holds. The download estimate below does not apply to it.
    if (set->defaultSet()) {
        _updateTotals();
        set->setSavedTileCount(_totalCount);
        set->setSavedTileSize(_totalSize);
        set->setTotalTileCount(_defaultCount);
        set->setTotalTileSize(_defaultSize);
        return;
    }

    QSqlQuery subquery(*_db);
    subquery.prepare(QStringLiteral("SELECT COUNT(size), SUM(size) FROM Tiles A INNER JOIN SetTiles B on A.tileID = B.tileID WHERE B.setID = ?"));
    subquery.addBindValue(idValue(set->setID()));
    qCDebug(VntTileCacheLog) << "_updateSetTotals():" << subquery.lastQuery();
    if (!subquery.exec() || !subquery.next()) {
        return;
    }
    set->setSavedTileCount(subquery.value(0).toUInt());
    set->setSavedTileSize(subquery.value(1).toULongLong());

    // The size per tile is the provider's figure until more than ten tiles are saved, then their
    // measured average. With 20 of 100 tiles saved in 400000 bytes, avg is 20000 and the estimated
    // total 2000000 bytes. Once all are saved the real size is used.
    quint64 avg = _urlFactory->averageSizeForType(set->type());
    if (set->savedTileCount() > 10 && set->savedTileSize()) {
        avg = set->savedTileSize() / set->savedTileCount();
    }
    set->setTotalTileSize(set->savedTileCount() < set->totalTileCount() ? avg * set->totalTileCount()
                                                                        : set->savedTileSize());
    // More tiles may be saved than the set should hold; nothing is then missing.
    const quint32 missing = set->totalTileCount() > set->savedTileCount() ? set->totalTileCount() - set->savedTileCount() : 0;

    subquery.prepare(statement("SELECT COUNT(size), SUM(size) FROM Tiles WHERE tileID IN (", kUniqueTilesOfSet) + QStringLiteral(")"));
    subquery.addBindValue(idValue(set->setID()));
    if (!subquery.exec() || !subquery.next()) {
        return;
    }
    const quint32 uniqueCount = subquery.value(0).toUInt();
    const quint64 uniqueSize  = subquery.value(1).toULongLong();
    // Without a tile of its own the set reports what is still to be fetched: 80 missing tiles at
    // an average of 20000 bytes give 80 tiles and 1600000 bytes. A set with some unique tiles
    // reports those alone.
    set->setUniqueTileCount(uniqueCount ? uniqueCount : missing);
    set->setUniqueTileSize(uniqueCount ? uniqueSize : avg * missing);
}

void VntCacheWorker::_updateTotals()
{
    // Another connection (another program, a tool) that wrote to the file
    // since the count leaves the kept totals behind: count afresh.
    if (_totalsKnown && _dataVersion() != _totalsDataVersion) {
        _totalsKnown = false;
    }
    if (!_totalsKnown) {
        _recountTotals();
    }
    qCDebug(VntTileCacheLog) << "_updateTotals():" << _totalCount << _totalSize << _defaultCount << _defaultSize;
    emit updateTotals(_totalCount, _totalSize, _defaultCount, _defaultSize);
    _totalsTimer.start();
    // If this stayed set, run() would report again after each interval and not reach its idle
    // exit.
    _totalsDirty = false;
}

// For changes too wide or uncertain to express as a difference. No query runs here; the recount
// comes with the next report.
void VntCacheWorker::_forgetTotals()
{
    _totalsKnown = false;
    _totalsDirty = true;
}

void VntCacheWorker::_applyTotalsChange(const TotalsChange& change)
{
    _totalsDirty = true;
    if (!_totalsKnown) {
        return;   // counted afresh at the next report anyway
    }
    // Signed 64-bit sums make an impossible result visible: a kept count of 3 with a change of -5
    // gives -2 here, where the unsigned field would wrap to a huge number.
    const qint64 count        = qint64(_totalCount) + change.count;
    const qint64 size         = qint64(_totalSize) + change.size;
    const qint64 defaultCount = qint64(_defaultCount) + change.defaultCount;
    const qint64 defaultSize  = qint64(_defaultSize) + change.defaultSize;
    if (count < 0 || size < 0 || defaultCount < 0 || defaultSize < 0 || defaultCount > count) {
        // Never from the worker's own writes: count afresh rather than report nonsense.
        qCWarning(VntTileCacheLog) << "Cache totals out of step; counting afresh";
        _forgetTotals();
        return;
    }
    _totalCount   = static_cast<quint32>(count);
    _totalSize    = static_cast<quint64>(size);
    _defaultCount = static_cast<quint32>(defaultCount);
    _defaultSize  = static_cast<quint64>(defaultSize);
}

void VntCacheWorker::_recountTotals()
{
    // The totals count as known only if both queries succeed; after a failure the next report
    // counts again. An empty table gives NULL for SUM(size), which reads as 0.
    bool counted = false;
    QSqlQuery query(*_db);
    query.setForwardOnly(true);
    if (query.exec(QStringLiteral("SELECT COUNT(size), SUM(size) FROM Tiles")) && query.next()) {
        _totalCount = query.value(0).toUInt();
        _totalSize  = query.value(1).toULongLong();
        counted = true;
    }
    // "+tileID" keeps SQLite from fetching each row by id: the sizes come
    // from the covering index on (hash, size, type) instead of the rows.
    query.prepare(statement("SELECT COUNT(size), SUM(size) FROM Tiles WHERE +tileID IN (", kDefaultOnlyTiles) + QStringLiteral(")"));
    query.addBindValue(idValue(_getDefaultTileSet()));
    if (query.exec() && query.next()) {
        _defaultCount = query.value(0).toUInt();
        _defaultSize  = query.value(1).toULongLong();
    } else {
        counted = false;
    }
    // From here on every write of this connection keeps them up to date.
    _totalsKnown = counted;
    // Kept for _updateTotals(), which compares it to notice commits by other connections.
    _totalsDataVersion = _dataVersion();
}

qint64 VntCacheWorker::_dataVersion()
{
    // Changes only when another connection commits to the file.
    QSqlQuery query(*_db);
    if (query.exec(QStringLiteral("PRAGMA data_version")) && query.next()) {
        return query.value(0).toLongLong();
    }
    return -1;
}

quint64 VntCacheWorker::_getDefaultTileSet()
{
    // VntDefaultSetId in _defaultSet means not looked up yet; _connectDB() and a reset put it
    // back, so an id from one file is not used on another.
    if (_defaultSet != VntDefaultSetId) {
        return _defaultSet;
    }
    QSqlQuery query(*_db);
    if (query.exec(QStringLiteral("SELECT setID FROM TileSets WHERE defaultSet = 1")) && query.next()) {
        bool ok = false;
        const qlonglong id = query.value(0).toLongLong(&ok);
        if (ok && id > 0) {
            _defaultSet = static_cast<quint64>(id);
            return _defaultSet;
        }
    }
    // A fallback that is not kept, so the next call searches again.
    return 1;
}

void VntCacheWorker::_createTileSet(VntMapTask* mtask)
{
    // Adds the set's row, then walks the tiles of its area and zoom levels: a tile in the cache is
    // linked to the set, any other goes to TilesDownload as pending. _getTileDownloadList() later
    // hands those rows out.
    auto* const task = static_cast<VntCreateTileSetTask*>(mtask);
    if (!_valid.load()) {
        task->setError(QStringLiteral("Error saving tile set"));
        return;
    }
    VntCachedTileSet* const set = task->tileSet();

    // The set's row and its whole download list are written together: a
    // failure part way leaves neither behind.
    _db->transaction();
    QSqlQuery query(*_db);
    query.prepare(QStringLiteral("INSERT INTO TileSets(name, typeStr, topleftLat, topleftLon, bottomRightLat, bottomRightLon, "
                                 "minZoom, maxZoom, type, numTiles, date) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    query.addBindValue(set->name());
    query.addBindValue(set->mapTypeStr());
    query.addBindValue(set->topleftLat());
    query.addBindValue(set->topleftLon());
    query.addBindValue(set->bottomRightLat());
    query.addBindValue(set->bottomRightLon());
    query.addBindValue(set->minZoom());
    query.addBindValue(set->maxZoom());
    query.addBindValue(UrlFactory::getIdFromType(set->type()));
    query.addBindValue(set->totalTileCount());
    query.addBindValue(static_cast<quint32>(nowSecs()));
    bool ok = query.exec();
    const qlonglong setID = ok ? query.lastInsertId().toLongLong(&ok) : 0;
    if (!ok) {
        qWarning() << "Map Cache SQL error (add tileSet into TileSets):" << query.lastError().text();
        _db->rollback();
        task->setError(QStringLiteral("Error saving tile set"));
        return;
    }
    // The object gets its id before the commit; the failure paths below put it back to 0, so that
    // it does not name a row that was rolled back.
    set->setId(static_cast<quint64>(setID));

    QSqlQuery find(*_db);
    find.prepare(QStringLiteral("SELECT tileID, size FROM Tiles WHERE hash = ?"));
    QSqlQuery link(*_db);
    // OR IGNORE lets a row that breaks a uniqueness rule pass without an error, and
    // numRowsAffected() tells below whether a link was really added.
    link.prepare(QStringLiteral("INSERT OR IGNORE INTO SetTiles(tileID, setID) VALUES(?, ?)"));
    QSqlQuery download(*_db);
    download.prepare(QStringLiteral("INSERT OR IGNORE INTO TilesDownload(setID, hash, type, x, y, z, state) VALUES(?, ?, ?, ?, ? ,? ,?)"));

    const QString type   = set->type();
    const int     typeId = UrlFactory::getIdFromType(type);
    // Cached tiles the default set held alone are shared from now on; the
    // change counts once the set is committed.
    TotalsChange change;
    bool changeKnown = true;
    for (int z = set->minZoom(); z <= set->maxZoom(); z++) {
        const VntTileRange range = VntMapEngine::tileCount(_urlFactory, z, set->topleftLon(), set->topleftLat(),
                                                           set->bottomRightLon(), set->bottomRightLat(), type);
        // Both ends of the range are included: x 10 to 12 with y 5 to 6 makes 3 * 2 = 6 tiles at
        // this zoom level.
        for (int x = range.x0; x <= range.x1; x++) {
            for (int y = range.y0; y <= range.y1; y++) {
                const QString hash = VntMapEngine::tileHash(type, x, y, z);
                qlonglong tileID = 0;
                QVariant  size;
                find.addBindValue(hash);
                if (find.exec() && find.next()) {
                    tileID = find.value(0).toLongLong(&ok);
                    size   = find.value(1);
                    if (!ok) {
                        tileID = 0;
                    }
                }
                find.finish();
                if (tileID > 0) {
                    qint64 links = 0;
                    qint64 defaultLinks = 0;
                    // The call stands left of && so that it runs for each cached tile even after
                    // an earlier one failed; the other way round it would be skipped and links
                    // left at 0. It also has to precede the insert, which adds a link.
                    changeKnown = _tileLinks(tileID, links, defaultLinks) && changeKnown;
                    link.addBindValue(tileID);
                    link.addBindValue(setID);
                    if (!link.exec()) {
                        qWarning() << "Map Cache SQL error (add tile into SetTiles):" << link.lastError().text();
                    } else if (link.numRowsAffected() > 0 && links == 1 && defaultLinks == 1 && !size.isNull()) {
                        // Sharing takes the tile out of the default set's own figures but removes
                        // nothing from the cache, so count and size stay 0 in the change.
                        change.defaultCount -= 1;
                        change.defaultSize  -= size.toLongLong();
                    }
                    qCDebug(VntTileCacheLog) << "_createTileSet() Already Cached HASH:" << hash;
                } else {
                    download.addBindValue(setID);
                    download.addBindValue(hash);
                    download.addBindValue(typeId);
                    download.addBindValue(x);
                    download.addBindValue(y);
                    download.addBindValue(z);
                    download.addBindValue(static_cast<int>(VntTile::StatePending));
                    if (!download.exec()) {
                        qWarning() << "Map Cache SQL error (add tile into TilesDownload):" << download.lastError().text();
                        _db->rollback();
                        set->setId(0);
                        task->setError(QStringLiteral("Error creating tile set download list"));
                        return;
                    }
                }
            }
        }
    }
    if (!_db->commit()) {
        qWarning() << "Map Cache SQL error (commit tile set):" << _db->lastError().text();
        _db->rollback();
        set->setId(0);
        task->setError(QStringLiteral("Error creating tile set download list"));
        return;
    }
    // Applied after the commit, so a rollback leaves the kept totals right without undoing
    // anything.
    if (changeKnown) {
        _applyTotalsChange(change);
    } else {
        _forgetTotals();
    }
    _updateSetTotals(set);
    task->setTileSetSaved();
}

void VntCacheWorker::_getTileDownloadList(VntMapTask* mtask)
{
    if (!_testTask(mtask)) {
        return;
    }
    // Takes up to count() waiting tiles of one set and marks them as downloading, so that the next
    // request gets different ones. The answer is sent even when the list is empty or the query
    // failed.
    auto* const task = static_cast<VntGetTileDownloadListTask*>(mtask);

    QList<VntTile*> tiles;
    QSqlQuery query(*_db);
    query.prepare(QStringLiteral("SELECT hash, type, x, y, z FROM TilesDownload WHERE setID = ? AND state = 0 LIMIT ?"));
    query.addBindValue(idValue(task->setID()));
    query.addBindValue(task->count());
    if (query.exec()) {
        while (query.next()) {
            auto* tile = new VntTile;
            tile->setHash(query.value(0).toString());
            tile->setType(_urlFactory->getTypeFromId(query.value(1).toInt()));
            tile->setX(query.value(2).toInt());
            tile->setY(query.value(3).toInt());
            tile->setZ(query.value(4).toInt());
            tiles.append(tile);
        }
        // The read is finished before the updates start: the same query object is prepared anew
        // for them, and the rows being changed are those just read.
        query.finish();
        _db->transaction();
        for (const VntTile* tile : qAsConst(tiles)) {
            query.prepare(QStringLiteral("UPDATE TilesDownload SET state = ? WHERE setID = ? AND hash = ?"));
            query.addBindValue(static_cast<int>(VntTile::StateDownloading));
            query.addBindValue(idValue(task->setID()));
            query.addBindValue(tile->hash());
            if (!query.exec()) {
                qWarning() << "Map Cache SQL error (set TilesDownload state):" << query.lastError().text();
            }
        }
        _db->commit();
    }
    task->setTileListFetched(tiles);
}

void VntCacheWorker::_updateTileDownloadState(VntMapTask* mtask)
{
    if (!_testTask(mtask)) {
        return;
    }
    auto* const task = static_cast<VntUpdateTileDownloadStateTask*>(mtask);

    // Four cases, and their order matters. Completion is tested first and removes one row by its
    // key, so a finished tile keeps no state. The key "*" stands for the whole set, limited to
    // rows in fromState() when that is not negative. Anything else sets the state of a single
    // tile.
    QSqlQuery query(*_db);
    if (task->state() == VntTile::StateComplete) {
        query.prepare(QStringLiteral("DELETE FROM TilesDownload WHERE setID = ? AND hash = ?"));
        query.addBindValue(idValue(task->setID()));
        query.addBindValue(task->hash());
    } else if (task->hash() == QLatin1String("*") && task->fromState() >= 0) {
        query.prepare(QStringLiteral("UPDATE TilesDownload SET state = ? WHERE setID = ? AND state = ?"));
        query.addBindValue(task->state());
        query.addBindValue(idValue(task->setID()));
        query.addBindValue(task->fromState());
    } else if (task->hash() == QLatin1String("*")) {
        query.prepare(QStringLiteral("UPDATE TilesDownload SET state = ? WHERE setID = ?"));
        query.addBindValue(task->state());
        query.addBindValue(idValue(task->setID()));
    } else {
        query.prepare(QStringLiteral("UPDATE TilesDownload SET state = ? WHERE setID = ? AND hash = ?"));
        query.addBindValue(task->state());
        query.addBindValue(idValue(task->setID()));
        query.addBindValue(task->hash());
    }
    if (!query.exec()) {
        qWarning() << "VntCacheWorker::_updateTileDownloadState() Error:" << query.lastError().text();
    }
}

void VntCacheWorker::_deleteTileSet(VntMapTask* mtask)
{
    if (!_testTask(mtask)) {
        return;
    }
    auto* const task = static_cast<VntDeleteTileSetTask*>(mtask);
    _deleteSet(task->setID());
    task->setTileSetDeleted();
}

void VntCacheWorker::_deleteSet(quint64 id)
{
    // Shared by the delete task and by an import that brought no new tile. It begins its own
    // transaction, so no other may be open on the connection when it is called.
    const QVariant setID = idValue(id);
    _db->transaction();
    QSqlQuery query(*_db);
    // Only the tiles no other set holds go with the set.
    query.prepare(statement("DELETE FROM Tiles WHERE tileID IN (", kUniqueTilesOfSet) + QStringLiteral(")"));
    query.addBindValue(setID);
    query.exec();
    // The links have to go after the tile delete above, whose subquery reads them to find the
    // set's own tiles. Deleting them first would make it match nothing and leave the tiles behind.
    for (const char* sql : {"DELETE FROM TilesDownload WHERE setID = ?", "DELETE FROM TileSets WHERE setID = ?",
                            "DELETE FROM SetTiles WHERE setID = ?"}) {
        query.prepare(QLatin1String(sql));
        query.addBindValue(setID);
        query.exec();
    }
    _db->commit();
    // Rare and wide: counted afresh.
    _forgetTotals();
    _updateTotals();
}

// The set is addressed by id, and links refer to that id and not to the name, so nothing else
// needs to change.
void VntCacheWorker::_renameTileSet(VntMapTask* mtask)
{
    if (!_testTask(mtask)) {
        return;
    }
    auto* const task = static_cast<VntRenameTileSetTask*>(mtask);

    QSqlQuery query(*_db);
    query.prepare(QStringLiteral("UPDATE TileSets SET name = ? WHERE setID = ?"));
    query.addBindValue(task->newName());
    query.addBindValue(idValue(task->setID()));
    if (!query.exec()) {
        task->setError(QStringLiteral("Error renaming tile set"));
    }
}

// Removes a limited batch of the oldest tiles that the default set alone holds; a tile linked to
// another set is not a candidate. One call may therefore free less than was asked for.
void VntCacheWorker::_pruneCache(VntMapTask* mtask)
{
    if (!_testTask(mtask)) {
        return;
    }
    auto* const task = static_cast<VntPruneCacheTask*>(mtask);

    QSqlQuery query(*_db);
    query.setForwardOnly(true);
    // Oldest first along the date index, testing each tile's links, until
    // 128 default-only tiles are found: no sort of the whole cache.
    query.prepare(QStringLiteral("SELECT tileID, size, hash FROM Tiles T WHERE (SELECT COUNT(*) = 1 AND MIN(setID) = ? "
                                 "FROM SetTiles S WHERE S.tileID = T.tileID) ORDER BY date ASC LIMIT %1").arg(pruneBatchTiles));
    query.addBindValue(idValue(_getDefaultTileSet()));
    if (!query.exec()) {
        qWarning() << "Map Cache SQL error (prune select):" << query.lastError().text();
        // Pruning must go on in this run: the engine waits for this signal
        // before it decides on the next pass.
        task->setPruned();
        return;
    }

    // Signed, because the loop takes tiles until the running value falls below zero. For 100 bytes
    // and sizes 60, 40 and 50 it goes to 40, 0 and -50, and three tiles are taken.
    qint64 amount = static_cast<qint64>(task->amount());
    QList<QPair<qlonglong, QVariant>> tiles;   // id and size
    while (amount >= 0 && query.next()) {
        bool ok = false;
        const qlonglong tileID = query.value(0).toLongLong(&ok);
        if (!ok) {
            continue;
        }
        tiles.append({ tileID, query.value(1) });
        amount -= query.value(1).toLongLong();
        qCDebug(VntTileCacheLog) << "_pruneCache() HASH:" << query.value(2).toString();
    }
    // The ids are collected and the select ended first, so no rows are deleted from tables still
    // being read.
    query.finish();

    // A pruned tile leaves no link behind.
    _db->transaction();
    QSqlQuery deleteTile(*_db);
    deleteTile.prepare(QStringLiteral("DELETE FROM Tiles WHERE tileID = ?"));
    QSqlQuery deleteLinks(*_db);
    deleteLinks.prepare(QStringLiteral("DELETE FROM SetTiles WHERE tileID = ?"));
    // Every pruned tile was the default set's alone.
    TotalsChange change;
    for (const auto& tile : qAsConst(tiles)) {
        deleteTile.addBindValue(tile.first);
        if (!deleteTile.exec()) {
            break;
        }
        // Rows without a stored size are not in the kept totals, which count by size, so removing
        // them changes nothing there.
        if (deleteTile.numRowsAffected() > 0 && !tile.second.isNull()) {
            change.count        -= 1;
            change.size         -= tile.second.toLongLong();
            change.defaultCount -= 1;
            change.defaultSize  -= tile.second.toLongLong();
        }
        deleteLinks.addBindValue(tile.first);
        if (!deleteLinks.exec()) {
            break;
        }
    }
    if (_db->commit()) {
        _applyTotalsChange(change);
    } else {
        _db->rollback();
        _forgetTotals();
    }
    task->setPruned();
}

// A one-time removal of stored tiles whose bytes equal a bundled image, remembered in the
// application settings and not in the database. run() calls it once its connection is open.
void VntCacheWorker::_deleteBingNoTileTiles()
{
    QSettings settings;
    static const char* const kDoneKey = "_deleteBingNoTileTilesDone";
    if (settings.value(QLatin1String(kDoneKey), false).toBool()) {
        return;
    }
    settings.setValue(QLatin1String(kDoneKey), true);

    QByteArray noTileBytes;
    QFile file(QStringLiteral(":/res/BingNoTileBytes.dat"));
    if (file.open(QIODevice::ReadOnly)) {
        noTileBytes = file.readAll();
    }

    QList<qlonglong> idsToDelete;
    QSqlQuery query(*_db);
    // The length test narrows the candidates inside SQLite, and the byte comparison below decides;
    // equal length alone does not make a tile match.
    query.prepare(QStringLiteral("SELECT tileID, tile, hash FROM Tiles WHERE LENGTH(tile) = ?"));
    query.addBindValue(noTileBytes.size());
    if (!query.exec()) {
        qCWarning(VntTileCacheLog) << "_deleteBingNoTileTiles query failed";
        return;
    }
    while (query.next()) {
        bool ok = false;
        const qlonglong tileID = query.value(0).toLongLong(&ok);
        if (ok && query.value(1).toByteArray() == noTileBytes) {
            idsToDelete.append(tileID);
            qCDebug(VntTileCacheLog) << "_deleteBingNoTileTiles HASH:" << query.value(2).toString();
        }
    }
    query.finish();

    _db->transaction();
    for (const qlonglong tileID : qAsConst(idsToDelete)) {
        query.prepare(QStringLiteral("DELETE FROM Tiles WHERE tileID = ?"));
        query.addBindValue(tileID);
        bool deleted = query.exec();
        query.prepare(QStringLiteral("DELETE FROM SetTiles WHERE tileID = ?"));
        query.addBindValue(tileID);
        // exec() stands left of && so that the link delete runs even when the tile delete failed.
        deleted = query.exec() && deleted;
        if (!deleted) {
            qCWarning(VntTileCacheLog) << "Delete failed";
        }
    }
    _db->commit();
    if (!idsToDelete.isEmpty()) {
        _forgetTotals();
    }
}

void VntCacheWorker::_resetCacheDatabase(VntMapTask* mtask)
{
    if (!_testTask(mtask)) {
        return;
    }
    auto* const task = static_cast<VntResetTask*>(mtask);

    // SQLite refuses to drop a table while a statement is still reading it, so the kept fetch
    // statement goes first.
    _fetchQuery.reset();
    QSqlQuery query(*_db);
    for (const char* sql : {"DROP TABLE Tiles", "DROP TABLE TileSets", "DROP TABLE SetTiles", "DROP TABLE TilesDownload"}) {
        query.exec(QLatin1String(sql));
    }
    query.finish();
    // The new default set may get another id.
    _defaultSet = VntDefaultSetId;
    // _valid follows the result: if the tables cannot be made again, later tasks are turned away
    // and not run against missing ones.
    _valid.store(VntTileCacheSchema::create(*_db, true));
    _forgetTotals();
    task->setResetCompleted();
}

//-----------------------------------------------------------------------------
// Export and import

namespace {

// The connection of an exported or imported file: made for one task, removed
// from the registry at its end, on the worker thread.
class FileSession
{
public:
    // The connection name is fixed, so two sessions must not overlap: a second addDatabase() with
    // the same name would replace the first connection. Callers end one session before they open
    // the next.
    FileSession(const QString& path, bool readOnly)
    {
        _db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QLatin1String(VntCacheWorker::fileSessionName));
        _db.setDatabaseName(path);
        // A file from elsewhere is only read, and the code its schema could
        // carry (views, triggers) may not call anything with side effects.
        _db.setConnectOptions(readOnly ? QStringLiteral("QSQLITE_ENABLE_SHARED_CACHE;QSQLITE_OPEN_READONLY")
                                       : QStringLiteral("QSQLITE_ENABLE_SHARED_CACHE"));
        _opened = _db.open();
        if (_opened) {
            QSqlQuery(_db).exec(QStringLiteral("PRAGMA trusted_schema = OFF"));
        }
    }

    ~FileSession()
    {
        _db.close();
        // The member is a handle to the connection too, and overwriting it before removeDatabase()
        // leaves none in use. Queries on db() must be gone by then as well, so they have to be
        // declared after the session or in an inner scope.
        _db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QLatin1String(VntCacheWorker::fileSessionName));
    }

    bool          opened() const { return _opened; }
    QSqlDatabase& db() { return _db; }

private:
    QSqlDatabase _db;
    bool         _opened = false;
};

bool samePath(const QString& a, const QString& b)
{
    const QFileInfo infoA(a);
    const QFileInfo infoB(b);
    // Canonical paths resolve symbolic links, so a link to the cache compares equal to it. Qt
    // gives them only for existing files; otherwise the absolute paths are compared after parts
    // such as ".." are removed.
    if (infoA.exists() && infoB.exists()) {
        return infoA.canonicalFilePath() == infoB.canonicalFilePath();
    }
    return QDir::cleanPath(infoA.absoluteFilePath()) == QDir::cleanPath(infoB.absoluteFilePath());
}

// A new file name beside path for a file that later replaces it.
QString temporaryBeside(const QString& path, const char* purpose)
{
    // The same directory means the same file system, which a one-step rename needs. For
    // /data/maps.db and "export" the result may be /data/.maps.db.export-1a2b3c4d. After 100 taken
    // names it is an empty string, which callers must test for.
    const QFileInfo info(path);
    for (int attempt = 0; attempt < 100; attempt++) {
        const QString candidate = info.absolutePath() + QLatin1Char('/') + QLatin1Char('.') + info.fileName()
                                  + QLatin1Char('.') + QLatin1String(purpose) + QLatin1Char('-')
                                  + QString::number(QRandomGenerator::global()->generate(), 16);
        if (!QFileInfo::exists(candidate)) {
            return candidate;
        }
    }
    return QString();
}

// Puts from in the place of to, replacing it in one step where the system
// can (POSIX rename); to is left as it was when that fails.
bool replaceFile(const QString& from, const QString& to)
{
#ifdef Q_OS_WIN
    if (QFile::exists(to) && !QFile::remove(to)) {
        return false;
    }
    return QFile::rename(from, to);
#else
    // The C function replaces an existing target, which QFile::rename() refuses to do.
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}

} // namespace

void VntCacheWorker::_exportSets(VntMapTask* mtask)
{
    if (!_testTask(mtask)) {
        return;
    }
    auto* const task = static_cast<VntExportTileTask*>(mtask);

    // The file is written under a temporary name and put in place at the end:
    // a failed export leaves whatever was at the path, and the cache itself
    // is never a target.
    if (samePath(task->path(), _databasePath)) {
        task->setError(QStringLiteral("Cannot export into the map cache itself"));
        // Completion is signalled after an error as well, here and at the end, so the receiver
        // sees an end to each export that got past _testTask().
        task->setExportCompleted();
        return;
    }
    const QString temporary = temporaryBeside(task->path(), "export");
    bool written = false;
    {
        // The inner block closes the session before the rename: what SQLite writes must be
        // complete by then, and a system may refuse to move an open file.
        FileSession file(temporary, false);
        if (temporary.isEmpty() || !file.opened()) {
            qCritical() << "Map Cache SQL error (create export database):" << file.db().lastError();
            task->setError(QStringLiteral("Error opening export database"));
        } else if (!VntTileCacheSchema::create(file.db(), false)) {
            task->setError(QStringLiteral("Error creating export database"));
        } else {
            written = true;
            _exportInto(task, file.db());
        }
    }
    if (written && !replaceFile(temporary, task->path())) {
        task->setError(QStringLiteral("Error opening export database"));
    }
    // After a successful replace the temporary name no longer exists and this does nothing;
    // otherwise it removes the leftover.
    QFile::remove(temporary);
    task->setExportCompleted();
}

void VntCacheWorker::_exportInto(VntExportTileTask* task, QSqlDatabase& file)
{
    // Only the base of the progress figure: the default set counts with its total, another set
    // with its unique tiles, as given in the task's list. Replaced by 1 when nothing is expected,
    // because the progress divides by it.
    quint64 expected = 0;
    for (const VntExportedSet& set : task->exportedSets()) {
        expected += set.defaultSet ? set.totalTileCount : set.uniqueTileCount;
    }
    if (expected == 0) {
        expected = 1;
    }
    quint64 exported = 0;

    QSqlQuery insertSet(file);
    QSqlQuery insertTile(file);
    insertTile.prepare(QStringLiteral("INSERT INTO Tiles(hash, format, tile, size, type, date) VALUES(?, ?, ?, ?, ?, ?)"));
    QSqlQuery link(file);
    link.prepare(QStringLiteral("INSERT INTO SetTiles(tileID, setID) VALUES(?, ?)"));
    QSqlQuery tile(*_db);
    tile.setForwardOnly(true);
    tile.prepare(QStringLiteral("SELECT hash, format, tile, type FROM Tiles WHERE tileID = ?"));

    for (const VntExportedSet& set : task->exportedSets()) {
        insertSet.prepare(QStringLiteral("INSERT INTO TileSets(name, typeStr, topleftLat, topleftLon, bottomRightLat, "
                                         "bottomRightLon, minZoom, maxZoom, type, numTiles, defaultSet, date) "
                                         "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        insertSet.addBindValue(set.name);
        insertSet.addBindValue(set.mapTypeStr);
        insertSet.addBindValue(set.topleftLat);
        insertSet.addBindValue(set.topleftLon);
        insertSet.addBindValue(set.bottomRightLat);
        insertSet.addBindValue(set.bottomRightLon);
        insertSet.addBindValue(set.minZoom);
        insertSet.addBindValue(set.maxZoom);
        insertSet.addBindValue(UrlFactory::getIdFromType(set.mapType));
        insertSet.addBindValue(set.totalTileCount);
        insertSet.addBindValue(set.defaultSet ? 1 : 0);
        insertSet.addBindValue(static_cast<quint32>(nowSecs()));
        if (!insertSet.exec()) {
            task->setError(QStringLiteral("Error adding tile set to exported database"));
            return;
        }
        // The exported file numbers its rows itself, so the links written below use this id and
        // not the set's id in the cache.
        const QVariant exportedSetID = insertSet.lastInsertId();

        QSqlQuery links(*_db);
        links.setForwardOnly(true);
        links.prepare(QStringLiteral("SELECT tileID FROM SetTiles WHERE setID = ?"));
        links.addBindValue(idValue(set.setID));
        if (!links.exec()) {
            continue;
        }
        // One transaction per set; without it each insert would be committed to disk on its own.
        file.transaction();
        while (links.next()) {
            tile.addBindValue(links.value(0));
            if (!tile.exec() || !tile.next()) {
                tile.finish();
                continue;
            }
            // The exported size is taken from these bytes, not from the size column of the cache.
            const QByteArray bytes = tile.value(2).toByteArray();
            insertTile.addBindValue(tile.value(0));
            insertTile.addBindValue(tile.value(1));
            insertTile.addBindValue(bytes);
            insertTile.addBindValue(bytes.size());
            insertTile.addBindValue(tile.value(3));
            insertTile.addBindValue(static_cast<quint32>(nowSecs()));
            tile.finish();
            // A tile of an earlier exported set is written once, with that set.
            if (insertTile.exec()) {
                link.addBindValue(insertTile.lastInsertId());
                link.addBindValue(exportedSetID);
                link.exec();
                exported++;
                task->setProgress(static_cast<int>(exported * 100 / expected));
            }
        }
        file.commit();
    }
}

void VntCacheWorker::_importSets(VntMapTask* mtask)
{
    if (!_testTask(mtask)) {
        return;
    }
    auto* const task = static_cast<VntImportTileTask*>(mtask);
    // Replacing makes the given file the cache; merging adds its sets to the present one.
    // Completion is signalled after either, also when it set an error.
    if (task->replace()) {
        _importReplacing(task);
    } else {
        _importMerging(task);
    }
    task->setImportCompleted();
}

bool VntCacheWorker::_checkImportFile(const QString& path, QString* problem)
{
    FileSession file(path, true);
    if (!file.opened()) {
        *problem = file.db().lastError().text();
        return false;
    }
    return VntTileCacheSchema::check(file.db(), problem);
}

void VntCacheWorker::_importReplacing(VntImportTileTask* task)
{
    // The file becomes the cache only as a checked copy: a file that is not
    // a sound tile cache, or a copy that fails part way, leaves the cache as
    // it was.
    const QString copy = temporaryBeside(_databasePath, "import");
    QString problem;
    if (copy.isEmpty() || !QFile::copy(task->path(), copy)) {
        qWarning() << "Map Cache: could not copy" << task->path();
        task->setError(QStringLiteral("Error opening import database"));
        QFile::remove(copy);
        return;
    }
    if (!_checkImportFile(copy, &problem)) {
        qWarning() << "Map Cache: import file refused:" << problem;
        task->setError(QStringLiteral("Error opening import database"));
        QFile::remove(copy);
        return;
    }

    // Closed before the swap, because an open connection would go on using the old file.
    _disconnectDB();
    if (!replaceFile(copy, _databasePath)) {
        qWarning() << "Map Cache: could not replace the cache with" << task->path();
        QFile::remove(copy);
        task->setError(QStringLiteral("Error opening import database"));
        // The old cache is still in place: carry on with it.
        _connectDB();
        return;
    }
    task->setProgress(25);
    // _init() closes its connection, so the one for further tasks is opened right after.
    // _connectDB() also resets the default set id, and later saves then link to the default set of
    // the new file.
    _init();
    if (_valid.load()) {
        task->setProgress(50);
        _connectDB();
    }
    _forgetTotals();
    task->setProgress(100);
}

void VntCacheWorker::_importMerging(VntImportTileTask* task)
{
    QString problem;
    if (!_checkImportFile(task->path(), &problem)) {
        qWarning() << "Map Cache: import file refused:" << problem;
        task->setError(QStringLiteral("Error opening import database"));
        return;
    }
    // The check ran in a session of its own, which has ended by now, so the name is free for this
    // one.
    FileSession file(task->path(), true);
    if (!file.opened()) {
        task->setError(QStringLiteral("Error opening import database"));
        return;
    }

    QSqlQuery query(file.db());
    // Starts as the number of tiles in the file, and _importSetRow() lowers it by the tiles it
    // reads but does not store. A file of 10 tiles, all read and all cached already, ends at 0 and
    // gets the error below.
    quint64 expected = 0;
    if (query.exec(QStringLiteral("SELECT COUNT(tileID) FROM Tiles")) && query.next()) {
        expected = query.value(0).toULongLong();
    }
    query.finish();

    if (expected > 0) {
        if (!query.exec(QStringLiteral("SELECT * FROM TileSets ORDER BY defaultSet DESC, name ASC"))) {
            task->setError(QStringLiteral("No tile set in database"));
        } else {
            quint64 imported = 0;
            int     lastPercent = -1;
            while (query.next()) {
                // False means that the cache could not take a new set, and ends the import; sets
                // added before it stay.
                if (!_importSetRow(task, file.db(), query, expected, imported, lastPercent)) {
                    break;
                }
            }
        }
    }
    if (expected == 0) {
        task->setError(QStringLiteral("No unique tiles in imported database"));
    }
}

bool VntCacheWorker::_importSetRow(VntImportTileTask* task, QSqlDatabase& file, const QSqlQuery& row,
                                   quint64& expected, quint64& imported, int& lastPercent)
{
    QString name = row.value(QStringLiteral("name")).toString();
    const qlonglong fileSetID = row.value(QStringLiteral("setID")).toLongLong();
    const bool defaultSet = row.value(QStringLiteral("defaultSet")).toInt() != 0;

    // The file's default set gets no row of its own: its tiles join the cache's default set. Any
    // other set gets a new row with an id of this cache.
    quint64 targetSet = _getDefaultTileSet();
    if (!defaultSet) {
        if (_setNameInUse(name)) {
            const QString base = name;
            // A taken name gets a number: "Field" becomes "Field 01", or "Field 02" if that is in
            // use too.
            for (int number = 1; number <= 100; number++) {
                name = base + QString::asprintf(" %02d", number);
                if (!_setNameInUse(name)) {
                    break;
                }
            }
        }
        QSqlQuery insert(*_db);
        insert.prepare(QStringLiteral("INSERT INTO TileSets(name, typeStr, topleftLat, topleftLon, bottomRightLat, "
                                      "bottomRightLon, minZoom, maxZoom, type, numTiles, defaultSet, date) "
                                      "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        insert.addBindValue(name);
        insert.addBindValue(row.value(QStringLiteral("typeStr")).toString());
        insert.addBindValue(row.value(QStringLiteral("topleftLat")).toDouble());
        insert.addBindValue(row.value(QStringLiteral("topleftLon")).toDouble());
        insert.addBindValue(row.value(QStringLiteral("bottomRightLat")).toDouble());
        insert.addBindValue(row.value(QStringLiteral("bottomRightLon")).toDouble());
        insert.addBindValue(row.value(QStringLiteral("minZoom")).toInt());
        insert.addBindValue(row.value(QStringLiteral("maxZoom")).toInt());
        insert.addBindValue(row.value(QStringLiteral("type")).toInt());
        insert.addBindValue(row.value(QStringLiteral("numTiles")).toUInt());
        // Bound as 0, so the import adds no second default set.
        insert.addBindValue(0);
        insert.addBindValue(static_cast<quint32>(nowSecs()));
        bool ok = insert.exec();
        const qlonglong newID = ok ? insert.lastInsertId().toLongLong(&ok) : 0;
        if (!ok || newID <= 0) {
            task->setError(QStringLiteral("Error adding imported tile set to database"));
            return false;
        }
        targetSet = static_cast<quint64>(newID);
    }

    QSqlQuery tiles(file);
    tiles.setForwardOnly(true);
    // A blob above the size limit is not read at all (the CASE leaves it in
    // the file): a hostile file must not take hundreds of megabytes per tile.
    tiles.prepare(QStringLiteral("SELECT hash, format, CASE WHEN LENGTH(tile) <= ? THEN tile END, type, LENGTH(tile) "
                                 "FROM Tiles WHERE tileID IN (SELECT A.tileID FROM SetTiles A "
                                 "JOIN SetTiles B ON A.tileID = B.tileID WHERE B.setID = ? GROUP BY A.tileID "
                                 "HAVING COUNT(A.tileID) = 1)"));
    // The subquery picks tiles with a single link in the file, the form in which _exportInto()
    // writes them. The size limit stands first in the statement and is therefore bound first.
    tiles.addBindValue(VntFileLimits::tileBlobBytes);
    tiles.addBindValue(fileSetID);
    if (!tiles.exec()) {
        return true;
    }
    quint64 seen = 0;
    quint64 added = 0;
    QSqlQuery insertTile(*_db);
    insertTile.prepare(QStringLiteral("INSERT INTO Tiles(hash, format, tile, size, type, date) VALUES(?, ?, ?, ?, ?, ?)"));
    QSqlQuery link(*_db);
    link.prepare(QStringLiteral("INSERT INTO SetTiles(tileID, setID) VALUES(?, ?)"));
    _db->transaction();
    quint64 oversized = 0;
    while (tiles.next()) {
        seen++;
        // The length is selected apart from the bytes because the CASE gives NULL for an oversized
        // tile, which would otherwise look like an empty one.
        if (tiles.value(4).toLongLong() > VntFileLimits::tileBlobBytes) {
            oversized++;
            continue;
        }
        const QByteArray bytes = tiles.value(2).toByteArray();
        insertTile.addBindValue(tiles.value(0).toString());
        insertTile.addBindValue(tiles.value(1).toString());
        insertTile.addBindValue(bytes);
        insertTile.addBindValue(bytes.size());
        insertTile.addBindValue(tiles.value(3).toInt());
        insertTile.addBindValue(static_cast<quint32>(nowSecs()));
        // A tile whose key is cached already is skipped.
        if (!insertTile.exec()) {
            continue;
        }
        link.addBindValue(insertTile.lastInsertId());
        link.addBindValue(idValue(targetSet));
        link.exec();
        added++;
        imported++;
        // Whole percent, rounded down: 25 of 200 gives 12. Progress goes out when the figure
        // changes and not per tile, so a large file does not flood the receiver.
        const int percent = static_cast<int>(imported * 100 / (expected ? expected : 1));
        if (percent != lastPercent) {
            lastPercent = percent;
            task->setProgress(percent);
        }
    }
    _db->commit();
    _forgetTotals();
    if (oversized > 0) {
        const QString message = QStringLiteral("%1 tiles not imported: larger than the limit for tiles of %2")
                                    .arg(oversized).arg(VntFileLimits::limitText(VntFileLimits::tileBlobBytes));
        qWarning() << "Map Cache:" << name << message;
        task->setError(message);
    }

    if (added > 0) {
        QSqlQuery count(*_db);
        count.prepare(QStringLiteral("SELECT COUNT(size) FROM Tiles A INNER JOIN SetTiles B on A.tileID = B.tileID WHERE B.setID = ?"));
        count.addBindValue(idValue(targetSet));
        if (count.exec() && count.next()) {
            // Sets the planned number to what is really stored, so the set reads as complete: it
            // may have been half downloaded in the file, or have lost tiles that were cached here
            // already. The default set's row is updated in the same way.
            const qlonglong numTiles = count.value(0).toLongLong();
            count.finish();
            count.prepare(QStringLiteral("UPDATE TileSets SET numTiles = ? WHERE setID = ?"));
            count.addBindValue(numTiles);
            count.addBindValue(idValue(targetSet));
            count.exec();
        }
    }
    // With 100 expected, 30 seen and 20 added, 10 are taken off and 90 remain as the base of later
    // percentages. The comparison before subtracting keeps the unsigned value from wrapping below
    // 0.
    const quint64 skipped = seen - added;
    expected = expected > skipped ? expected - skipped : 0;
    // The row was made before its tiles were read, so a set that brought nothing is taken out
    // again; the default set existed before the import and stays. This must follow the commit
    // above, as _deleteSet() begins its own transaction.
    if (added == 0 && !defaultSet) {
        qCDebug(VntTileCacheLog) << "No unique tiles in" << name << "Removing it.";
        _deleteSet(targetSet);
    }
    return true;
}

bool VntCacheWorker::_setNameInUse(const QString& name)
{
    QSqlQuery query(*_db);
    query.prepare(QStringLiteral("SELECT setID FROM TileSets WHERE name = ?"));
    query.addBindValue(name);
    return query.exec() && query.next();
}

//-----------------------------------------------------------------------------
// Internet test: a host lookup, then a TCP connection, both without blocking
// the GUI thread.

void VntCacheWorker::_startInternetTest()
{
    // Testing and setting the flag in one step lets a single test run at a time, whichever thread
    // asks; a request during a test is dropped. _finishInternetTest() clears the flag.
    if (_internetTestRunning.exchange(true)) {
        return;
    }
    // A QThread object lives in the thread that created it, not in the one it runs. The queued
    // call therefore leaves the worker thread, and the socket and timer of the test get the event
    // loop of the object's own thread.
    QMetaObject::invokeMethod(this, "_runInternetTest", Qt::QueuedConnection);
}

void VntCacheWorker::_runInternetTest()
{
    {
        // stop() may have come between the request and this call, and a lookup begun now would
        // miss its abort. The flag is cleared by hand because the test ends here without a result.
        QMutexLocker lock(&_mutex);
        if (_stopping) {
            _internetTestRunning = false;
            return;
        }
    }
    QSettings settings;
    const QString host = settings.value(QLatin1String(internetTestHostKey), QLatin1String(defaultInternetTestHost)).toString();
    const int lookupId = QHostInfo::lookupHost(host, this, SLOT(_lookupReady(QHostInfo)));
    _hostLookupID.store(lookupId);
}

void VntCacheWorker::_lookupReady(const QHostInfo& info)
{
    _hostLookupID.store(0);
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        _finishInternetTest(false);
        return;
    }

    QSettings settings;
    bool ok = false;
    int port = settings.value(QLatin1String(internetTestPortKey), defaultInternetTestPort).toInt(&ok);
    // The port comes from the settings: text, 0 or a value such as 70000 falls back to the
    // default, since the cast below would cut a larger number to 16 bits.
    if (!ok || port <= 0 || port > 65535) {
        port = defaultInternetTestPort;
    }

    _internetSocket = new QTcpSocket(this);
    _internetSocket->setProxy(QNetworkProxy::DefaultProxy);
    _internetTimer = new QTimer(this);
    _internetTimer->setSingleShot(true);
    // Success, error and timeout all end in _finishInternetTest(). The timer is needed because an
    // attempt to reach a silent host could otherwise last far longer.
    connect(_internetSocket, &QTcpSocket::connected, this, [this]() { _finishInternetTest(true); });
    connect(_internetSocket, &QTcpSocket::errorOccurred, this, [this]() { _finishInternetTest(false); });
    connect(_internetTimer, &QTimer::timeout, this, [this]() { _finishInternetTest(false); });
    _internetTimer->start(internetConnectTimeoutMsecs);
    _internetSocket->connectToHost(info.addresses().first(), static_cast<quint16>(port));
}

// _lookupReady() calls this directly when the lookup fails, before socket and timer exist, hence
// the null tests.
void VntCacheWorker::_finishInternetTest(bool active)
{
    if (_internetSocket) {
        // Disconnected first, so neither abort() nor a late signal can finish the same test twice.
        // deleteLater() is needed because this may be running inside a signal of that very socket,
        // which a plain delete would destroy under it.
        _internetSocket->disconnect(this);
        _internetSocket->abort();
        _internetSocket->deleteLater();
        _internetSocket = nullptr;
    }
    if (_internetTimer) {
        _internetTimer->stop();
        _internetTimer->deleteLater();
        _internetTimer = nullptr;
    }
    // Cleared before the signal goes out, so a receiver may ask for a new test at once.
    _internetTestRunning = false;
    qCDebug(VntTileCacheLog) << (active ? "Yes Internet Access" : "No Internet Access");
    emit internetStatus(active);
}
