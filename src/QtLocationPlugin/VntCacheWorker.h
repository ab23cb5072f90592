#pragma once

#include "VntMapTasks.h"

#include <QElapsedTimer>
#include <QHostInfo>
#include <QMutex>
#include <QQueue>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

class QTcpSocket;
class QTimer;
class UrlFactory;
class VntCachedTileSet;

Q_DECLARE_LOGGING_CATEGORY(VntTileCacheLog)

// The one thread that owns the offline tile cache database. It runs the
// VntMapTask objects the map engine queues one after another in arrival
// order and answers through each task's signals. It also keeps the cache
// totals that drive the engine's pruning and tests whether the internet can
// be reached.
//
// The worker object belongs to the GUI thread; run() and every task handler
// execute on the worker thread, the only thread that uses the database
// connection. The queue is shared under _mutex; tasks and their receivers
// live on the GUI thread, so every result arrives there queued. The internet
// test runs on the GUI thread without blocking it.
//
// The thread ends by itself after an idle time without tasks (5000 ms) and
// the next task starts it again.
class VntCacheWorker : public QThread
{
    Q_OBJECT

public:
    explicit VntCacheWorker(QObject* parent = nullptr);
    ~VntCacheWorker() override;

    // GUI thread, before the first task.
    void setDatabaseFile(const QString& path) { _databasePath = path; }
    void setUrlFactory(UrlFactory* urlFactory) { _urlFactory = urlFactory; }

    // Queues a task (GUI thread). A task other than kind 0 is refused while
    // the database is not valid: it reports "Database Not Initialized",
    // is deleted later, and the call returns false.
    bool addTask(VntMapTask* task);

    // Shut-down (GUI thread): aborts the internet test, deletes every queued
    // task without running it and wakes the thread, which ends after the task
    // it is running. The caller then waits for the thread.
    void stop();

    bool isValid() const { return _valid.load(); }

    // Time the thread waits for a new task before it ends.
    void setIdleTimeout(int msecs) { _idleTimeoutMsecs = msecs; }
    int  idleTimeout() const { return _idleTimeoutMsecs; }
    static constexpr int defaultIdleTimeoutMsecs = 5000;

    // Connection test of the internet check: at most this long.
    static constexpr int internetConnectTimeoutMsecs = 2000;
    // Settings keys (top level) and defaults of the host the internet check
    // connects to.
    static constexpr const char* internetTestHostKey = "InternetTestHost";
    static constexpr const char* internetTestPortKey = "InternetTestPort";
    static constexpr const char* defaultInternetTestHost = "www.msftconnecttest.com";
    static constexpr int         defaultInternetTestPort = 80;

    static constexpr const char* defaultSetName = "Default Tile Set";
    static constexpr const char* sessionName    = "QGeoTileWorkerSession";
    // The connection of a file being exported or imported.
    static constexpr const char* fileSessionName = "QGeoTileExportSession";
    // Tiles removed by one prune task at most.
    static constexpr int pruneBatchTiles = 128;

signals:
    void updateTotals(quint32 totaltiles, quint64 totalsize, quint32 defaulttiles, quint64 defaultsize);
    void internetStatus(bool active);

protected:
    void run() override;

private slots:
    void _lookupReady(const QHostInfo& info);

private:
    // Worker thread only.
    void    _runTask(VntMapTask* task);
    void    _saveTile(VntMapTask* task);
    void    _getTile(VntMapTask* task);
    void    _getTileSets(VntMapTask* task);
    void    _createTileSet(VntMapTask* task);
    void    _getTileDownloadList(VntMapTask* task);
    void    _updateTileDownloadState(VntMapTask* task);
    void    _deleteTileSet(VntMapTask* task);
    void    _renameTileSet(VntMapTask* task);
    void    _pruneCache(VntMapTask* task);
    void    _resetCacheDatabase(VntMapTask* task);
    void    _exportSets(VntMapTask* task);
    void    _importSets(VntMapTask* task);
    void    _exportInto(VntExportTileTask* task, QSqlDatabase& file);
    void    _importReplacing(VntImportTileTask* task);
    void    _importMerging(VntImportTileTask* task);
    // Merges one tile set row of an imported file; false stops the import.
    bool    _importSetRow(VntImportTileTask* task, QSqlDatabase& file, const QSqlQuery& row, quint64& expected,
                          quint64& imported, int& lastPercent);
    bool    _checkImportFile(const QString& path, QString* problem);
    bool    _setNameInUse(const QString& name);
    // Deletes a set, its download list and the tiles no other set holds, and reports new totals.
    void    _deleteSet(quint64 setID);
    bool    _testTask(VntMapTask* task);
    bool    _init();
    // Opens the connection. publishValid false: the schema may still have to
    // be created, so the open connection is not reported valid yet.
    bool    _connectDB(bool publishValid = true);
    void    _disconnectDB();
    void    _deleteBingNoTileTiles();
    void    _updateSetTotals(VntCachedTileSet* set);
    // Reports the cache totals: the kept counts, counted afresh from the
    // tables only when they are not known (a new connection, or after a
    // delete, reset or import changed the file wholesale).
    void    _updateTotals();
    void    _recountTotals();
    qint64  _dataVersion();
    // The kept totals no longer hold: the next report counts afresh.
    void    _forgetTotals();
    // A change to the kept totals: tiles and bytes added (negative: removed)
    // to the whole cache and to the tiles only the default set holds.
    struct TotalsChange {
        qint64 count        = 0;
        qint64 size         = 0;
        qint64 defaultCount = 0;
        qint64 defaultSize  = 0;
    };
    void    _applyTotalsChange(const TotalsChange& change);
    // Whether a tile, with its links as they are now, is held by the default
    // set alone. links: its link count; defaultLinks: those to the default set.
    bool    _tileLinks(qlonglong tileID, qint64& links, qint64& defaultLinks);
    quint64 _findTile(const QString& hash, QVariant* size = nullptr);
    // Links a tile already in the cache to a set, once.
    void    _linkExistingTile(const QString& hash, quint64 setID);
    quint64 _getDefaultTileSet();
    void    _beginGroupedWrites();
    void    _commitGroupedWrites();
    // Asks the GUI thread to start the internet test unless one is running.
    void    _startInternetTest();

    // GUI thread only.
    Q_INVOKABLE void _runInternetTest();
    void             _finishInternetTest(bool active);

    // Tasks whose consecutive runs share one transaction.
    static bool _isGroupedWrite(VntMapTask::TaskType type);

    UrlFactory*             _urlFactory = nullptr;
    QString                 _databasePath;
    std::unique_ptr<QSqlDatabase> _db;
    std::unique_ptr<QSqlQuery>    _fetchQuery;  // the tile look-up, prepared once per connection

    QMutex                  _mutex;          // guards _taskQueue, _running and _stopping
    QWaitCondition          _waitc;
    QQueue<VntMapTask*>     _taskQueue;
    bool                    _running  = false; // the thread is in, or about to enter, its task loop
    bool                    _stopping = false;
    int                     _idleTimeoutMsecs = defaultIdleTimeoutMsecs;

    std::atomic<bool>       _valid{false};
    std::atomic<bool>       _failed{false};    // the first open failed; not retried in this run
    quint64                 _defaultSet = VntDefaultSetId;
    bool                    _inTransaction = false;
    bool                    _totalsDirty = true;
    bool                    _totalsKnown = false;  // the counts below hold for the open connection
    qint64                  _totalsDataVersion = -1; // the file's data version when they were counted

    quint32                 _totalCount   = 0;
    quint64                 _totalSize    = 0;
    quint32                 _defaultCount = 0;
    quint64                 _defaultSize  = 0;
    QElapsedTimer           _totalsTimer;      // since the last totals report; invalid before the first
    int                     _updateTimeout = 2;  // totals interval in seconds

    std::atomic<int>        _hostLookupID{0};
    std::atomic<bool>       _internetTestRunning{false};
    QTcpSocket*             _internetSocket = nullptr;
    QTimer*                 _internetTimer  = nullptr;
};
