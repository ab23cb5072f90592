#pragma once

#include "MapProvider.h"
#include "VntCacheWorker.h"
#include "VntMapTasks.h"
#include "VntRetryBackoff.h"

#include <QElapsedTimer>
#include <QHash>
#include <QLocale>
#include <QObject>
#include <QString>

#include <functional>

class UrlFactory;

// The process-wide front of the offline tile cache. It chooses the cache
// folder, owns the URL factory that knows every map type and the one cache
// worker thread, and hands the worker its work as VntMapTask objects. It also
// keeps the disk and memory cache limits, the user agent of map-service
// requests and the last known internet state, and prunes the default tile
// set to the disk limit from the totals the worker reports.
//
// The engine itself never touches the database. It lives on the GUI thread;
// every member is used there only.
class VntMapEngine : public QObject
{
    Q_OBJECT

public:
    explicit VntMapEngine(QObject* parent = nullptr);
    // Drops the queued tasks and waits for the task being run to finish.
    ~VntMapEngine() override;

    // Removes the two older cache folders, chooses and creates the cache
    // folder and queues the first task, which opens or creates the database.
    // Called once by the application after its common initialisation.
    void init();

    // Hands a task to the worker and takes ownership of it. False when the
    // worker refused it: the task has then reported "Database Not
    // Initialized" through its error signal and is deleted later.
    bool addTask(VntMapTask* task);

    // Queues the storage of a downloaded tile in the cache, in the default
    // set unless a set id is given. Stores nothing while the application's
    // "disable all persistence" setting is on, and never stores bytes of an
    // image map type that are not a PNG, JPEG or GIF image (such as the HTML
    // page of a captive portal answering with status 200).
    void storeTile(const QString& type, const QString& hash, const QByteArray& image, const QString& format,
                   quint64 set = VntDefaultSetId);

    // The tile's cache key: "%010d%08d%08d%03d" of the map-type id, x, y, z.
    static QString tileHash(const QString& type, int x, int y, int z);

    // The tiles of a rectangle at one zoom level for a map type; the zoom is
    // clamped to 1..30. An empty range for a map type the factory does not know.
    static VntTileRange tileCount(int zoom, double topleftLon, double topleftLat, double bottomRightLon,
                                  double bottomRightLat, const QString& mapType);
    // The same, with the given URL factory rather than the process-wide engine's.
    static VntTileRange tileCount(const UrlFactory* urlFactory, int zoom, double topleftLon, double topleftLat,
                                  double bottomRightLon, double bottomRightLat, const QString& mapType);

    // Names of all map types, in no defined order.
    static QStringList mapTypeNames();

    // Disk limit of the default tile set in MB (settings key "MaxDiskCache", default 1024).
    quint32 maxDiskCache();
    void    setMaxDiskCache(quint32 size);

    // Qt Location's in-memory tile cache in MB (settings key "MaxMemoryCache",
    // default 128, at most 1024).
    quint32 maxMemCache();
    void    setMaxMemCache(quint32 size);

    // A byte count as text: "1,023", "1.0kB", "1.5MB", "1.0GB", "1.0TB" (in
    // the locale of the program's start).
    static QString formatByteSize(quint64 size);
    // The locale of the program's start, used for every count shown as text.
    static const QLocale& numberLocale();

    // Asks the worker to test internet access when the application's "check
    // internet" setting is on; else counts the internet as reachable.
    void testInternet();

    bool              isInternetActive() const { return _internetActive; }

    // Per tile host: after a host fails to answer (refused, unknown, timed
    // out) it rests with a growing delay, and its tiles fail at once meanwhile
    // instead of each asking again; each failure kind is logged once until the
    // host answers again. GUI thread only.
    VntRetryBackoff&  hostBackoff(const QString& host);
    // Forgets every host's failures (tests, and a changed tile service).
    void              resetHostBackoffs() { _hostBackoffs.clear(); }

    // Whether the map's tiles keep failing: true after a map tile failed while
    // none arrived in the last kTilesFailingWindowMs; false again with the
    // next tile that arrives (from the cache or the network).
    static constexpr qint64 kTilesFailingWindowMs = 10000;
    bool              mapTilesFailing() const { return _mapTilesFailing; }
    void              noteMapTile(bool arrived);
    bool              wasCacheReset() const { return _cacheWasReset; }
    QString           cachePath() const { return _cachePath; }
    QString           userAgent() const { return _userAgent; }
    void              setUserAgent(const QString& ua) { _userAgent = ua; }
    UrlFactory*       urlFactory() const { return _urlFactory; }
    VntCacheWorker*   worker() { return &_worker; }

    // How the engine reads the two application settings it obeys: "disable
    // all persistence" and "check internet". Both read false until the
    // application installs its readers.
    void setSettingReaders(std::function<bool()> persistenceDisabled, std::function<bool()> checkInternet);

    // The folder of the tile cache database under the generic cache location,
    // and the database's file name.
    static constexpr const char* cacheFolderName = "/VntMapCache300";
    static constexpr const char* cacheFileName   = "vntMapCache.db";

signals:
    void updateTotals(quint32 totaltiles, quint64 totalsize, quint32 defaulttiles, quint64 defaultsize);
    void internetUpdated();
    void mapTilesFailingChanged(bool failing);

private slots:
    void _updateTotals(quint32 totaltiles, quint64 totalsize, quint32 defaulttiles, quint64 defaultsize);
    void _pruned();
    void _internetStatus(bool active);

private:
    static bool _wipeDirectory(const QString& dirPath);
    void        _wipeOldCaches();

    VntCacheWorker        _worker;
    UrlFactory*           _urlFactory     = nullptr;
    QString               _cachePath;
    QString               _cacheFile;
    QString               _userAgent      = QStringLiteral("Mozilla/5.0 (Windows NT 6.1; WOW64; rv:31.0) Gecko/20130401 Firefox/31.0");
    quint32               _maxDiskCache   = 0;
    quint32               _maxMemCache    = 0;
    bool                  _prunning       = false;
    bool                  _cacheWasReset  = false;
    bool                  _internetActive = false;
    bool                  _mapTilesFailing = false;
    QElapsedTimer         _sinceMapTile;
    QHash<QString, VntRetryBackoff> _hostBackoffs;
    std::function<bool()> _persistenceDisabled;
    std::function<bool()> _checkInternet;
};

// The process-wide engine, created on the first call (GUI thread, during start-up).
VntMapEngine* getVntMapEngine();
// Deletes the process-wide engine and clears the reference; called by main at exit.
void destroyVntMapEngine();
