/*
 * Sets up the offline tile cache and feeds its worker: init() picks a folder, names the database
 * file to the worker and queues the first task, and later requests become tasks through addTask().
 * The worker's totals come back to _updateTotals(), which starts one prune at a time and waits for
 * _pruned() before the next. Storing and counting tiles look up the map type in the URL factory,
 * which the worker shares.
 */
#include "VntMapEngine.h"

#include "UrlFactory.h"
#include "VntCachedTileSet.h"

#include <cmath>
#include <QDir>
#include <QDirIterator>
#include <QSettings>
#include <QStandardPaths>

namespace {

VntMapEngine* s_mapEngine = nullptr;

constexpr const char* kMaxDiskCacheKey   = "MaxDiskCache";
constexpr const char* kMaxMemCacheKey    = "MaxMemoryCache";
constexpr quint32     kDefaultDiskCacheMB = 1024;
constexpr quint32     kDefaultMemCacheMB  = 128;
constexpr quint32     kMaxMemCacheMB      = 1024;

} // namespace

// Creation is not locked, so the first call must not race with another thread. A call after
// destroyVntMapEngine() makes a fresh engine on which init() has not run.
VntMapEngine* getVntMapEngine()
{
    if (!s_mapEngine) {
        s_mapEngine = new VntMapEngine();
    }
    return s_mapEngine;
}

void destroyVntMapEngine()
{
    delete s_mapEngine;
    s_mapEngine = nullptr;
}

VntMapEngine::VntMapEngine(QObject* parent)
    : QObject(parent)
    , _urlFactory(new UrlFactory())
{
    qRegisterMetaType<VntMapTask::TaskType>("VntMapTask::TaskType");
    qRegisterMetaType<VntTile>("VntTile");
    qRegisterMetaType<QList<VntTile*>>("QList<VntTile*>");

    _worker.setUrlFactory(_urlFactory);
    connect(&_worker, &VntCacheWorker::updateTotals, this, &VntMapEngine::_updateTotals);
    connect(&_worker, &VntCacheWorker::internetStatus, this, &VntMapEngine::_internetStatus);
}

VntMapEngine::~VntMapEngine()
{
    // The worker holds the factory pointer and is itself a member, so its thread must have ended
    // before the factory is deleted and the members are destroyed.
    _worker.stop();
    _worker.wait();
    delete _urlFactory;
}

void VntMapEngine::setSettingReaders(std::function<bool()> persistenceDisabled, std::function<bool()> checkInternet)
{
    _persistenceDisabled = std::move(persistenceDisabled);
    _checkInternet       = std::move(checkInternet);
}

void VntMapEngine::_wipeOldCaches()
{
    const QString cacheRoot = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    for (const char* oldFolder : {"/VntMapCache55", "/VntMapCache100"}) {
        const QString oldCacheDir = cacheRoot + QLatin1String(oldFolder);
        if (QDir(oldCacheDir).exists()) {
            _cacheWasReset = true;
            // The result is of no further use: a folder that survives is tried again next start.
            (void)_wipeDirectory(oldCacheDir);
        }
    }
}

void VntMapEngine::init()
{
    _wipeOldCaches();

    QString cacheDir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QLatin1String(cacheFolderName);
    if (!QDir::root().mkpath(cacheDir)) {
        qWarning() << "Could not create mapping disk cache directory: " << cacheDir;
        cacheDir = QDir::homePath() + QStringLiteral("/.vntmapscache/");
        if (!QDir::root().mkpath(cacheDir)) {
            qWarning() << "Could not create mapping disk cache directory: " << cacheDir;
            cacheDir.clear();
        }
    }

    _cachePath = cacheDir;
    // The file must be set before the task below is queued, since that starts the worker. With no
    // folder the worker gets no file, yet the task is still queued.
    if (!_cachePath.isEmpty()) {
        _cacheFile = QLatin1String(cacheFileName);
        _worker.setDatabaseFile(_cachePath + QLatin1Char('/') + _cacheFile);
        qCDebug(VntTileCacheLog) << "Map Cache in:" << _cachePath << "/" << _cacheFile;
    } else {
        qCritical() << "Could not find suitable map cache directory.";
    }

    // The first task starts the worker, whose first run opens or creates the database.
    addTask(new VntMapTask(VntMapTask::taskInit));
}

// Deletes depth first, because rmdir() removes only empty folders. It stops at the first entry
// that cannot be removed, leaving the rest in place, and counts a missing folder as done.
bool VntMapEngine::_wipeDirectory(const QString& dirPath)
{
    QDir dir(dirPath);
    if (!dir.exists()) {
        return true;
    }
    const QFileInfoList entries = dir.entryInfoList(
        QDir::NoDotAndDotDot | QDir::System | QDir::Hidden | QDir::AllDirs | QDir::Files, QDir::DirsFirst);
    for (const QFileInfo& info : entries) {
        // isDir() is also true for a link to a folder, so links are removed as plain entries;
        // descending into one would empty the folder it points to.
        const bool removed = info.isDir() && !info.isSymLink() ? _wipeDirectory(info.absoluteFilePath())
                                                               : QFile::remove(info.absoluteFilePath());
        if (!removed) {
            return false;
        }
    }
    return dir.rmdir(dirPath);
}

bool VntMapEngine::addTask(VntMapTask* task)
{
    return _worker.addTask(task);
}

void VntMapEngine::storeTile(const QString& type, const QString& hash, const QByteArray& image,
                             const QString& format, quint64 set)
{
    if (_persistenceDisabled && _persistenceDisabled()) {
        return;
    }
    // Image map types accept only real images: a service or a captive portal
    // may answer with an HTML page and status 200, which the format guess
    // would still label with the provider's default format.
    MapProvider* const provider = _urlFactory->getProvider(type);
    // An unknown map type has no provider and is held to the image check too; only elevation
    // providers skip it.
    if (!(provider && provider->isElevationProvider()) && MapProvider::sniffImageFormat(image).isEmpty()) {
        qCDebug(VntTileCacheLog) << "Not storing a tile that is no PNG, JPEG or GIF image:" << type << hash;
        return;
    }
    auto* tile = new VntCacheTile(hash, image, format, type, set);
    addTask(new VntSaveTileTask(tile));
}

// Zero padding keeps the four fields in fixed places: type id 5, x 12, y 34 and zoom 7 give
// 00000000050000001200000034007, 29 digits. Cached tiles are keyed by this text, so a changed
// format would no longer match them.
QString VntMapEngine::tileHash(const QString& type, int x, int y, int z)
{
    return QString::asprintf("%010d%08d%08d%03d", UrlFactory::getIdFromType(type), x, y, z);
}

VntTileRange VntMapEngine::tileCount(int zoom, double topleftLon, double topleftLat, double bottomRightLon,
                                     double bottomRightLat, const QString& mapType)
{
    return tileCount(getVntMapEngine()->urlFactory(), zoom, topleftLon, topleftLat, bottomRightLon, bottomRightLat, mapType);
}

VntTileRange VntMapEngine::tileCount(const UrlFactory* urlFactory, int zoom, double topleftLon, double topleftLat,
                                     double bottomRightLon, double bottomRightLat, const QString& mapType)
{
    zoom = qBound(1, zoom, 30);
    MapProvider* const provider = urlFactory->getProvider(mapType);
    if (!provider) {
        return VntTileRange();
    }
    // A map that has not laid out its view yet hands over NaN corners: no
    // area, no tiles (a NaN has no tile number).
    for (const double corner : { topleftLon, topleftLat, bottomRightLon, bottomRightLat }) {
        if (!std::isfinite(corner)) {
            return VntTileRange();
        }
    }
    return provider->getTileCount(zoom, topleftLon, topleftLat, bottomRightLon, bottomRightLat);
}

QStringList VntMapEngine::mapTypeNames()
{
    return getVntMapEngine()->urlFactory()->mapTypeNames();
}

quint32 VntMapEngine::maxDiskCache()
{
    // Zero marks the limit as not read yet, so a stored limit of 0 is looked up again at each
    // call.
    if (!_maxDiskCache) {
        QSettings settings;
        _maxDiskCache = settings.value(QLatin1String(kMaxDiskCacheKey), kDefaultDiskCacheMB).toUInt();
    }
    return _maxDiskCache;
}

void VntMapEngine::setMaxDiskCache(quint32 size)
{
    QSettings settings;
    settings.setValue(QLatin1String(kMaxDiskCacheKey), size);
    _maxDiskCache = size;
}

quint32 VntMapEngine::maxMemCache()
{
    if (!_maxMemCache) {
        QSettings settings;
        _maxMemCache = settings.value(QLatin1String(kMaxMemCacheKey), kDefaultMemCacheMB).toUInt();
    }
    // The settings may hold more than setMaxMemCache() allows: a stored 4096 is used as 1024, and
    // the stored value stays as it is.
    if (_maxMemCache > kMaxMemCacheMB) {
        _maxMemCache = kMaxMemCacheMB;
    }
    return _maxMemCache;
}

void VntMapEngine::setMaxMemCache(quint32 size)
{
    if (size > kMaxMemCacheMB) {
        size = kMaxMemCacheMB;
    }
    QSettings settings;
    settings.setValue(QLatin1String(kMaxMemCacheKey), size);
    _maxMemCache = size;
}

const QLocale& VntMapEngine::numberLocale()
{
    // Made once, with the locale in force when first asked (at start-up).
    static const QLocale locale;
    return locale;
}

// The unit is chosen before rounding to one decimal: 1536 bytes give 1.5kB, while 1048575, one
// byte short of a megabyte, still counts as kB and rounds to 1024.0, written in the locale's form.
QString VntMapEngine::formatByteSize(quint64 size)
{
    constexpr double kB = 1024.0;
    const QLocale& locale = numberLocale();
    if (size < 1024) {
        return locale.toString(size);
    }
    if (size < 1024ULL * 1024) {
        return locale.toString(double(size) / kB, 'f', 1) + QStringLiteral("kB");
    }
    if (size < 1024ULL * 1024 * 1024) {
        return locale.toString(double(size) / (kB * kB), 'f', 1) + QStringLiteral("MB");
    }
    if (size < 1024ULL * 1024 * 1024 * 1024) {
        return locale.toString(double(size) / (kB * kB * kB), 'f', 1) + QStringLiteral("GB");
    }
    return locale.toString(double(size) / (kB * kB * kB * kB), 'f', 1) + QStringLiteral("TB");
}

void VntMapEngine::testInternet()
{
    if (_checkInternet && _checkInternet()) {
        addTask(new VntTestInternetTask());
    } else {
        _internetStatus(true);
    }
}

void VntMapEngine::_updateTotals(quint32 totaltiles, quint64 totalsize, quint32 defaulttiles, quint64 defaultsize)
{
    emit updateTotals(totaltiles, totalsize, defaulttiles, defaultsize);

    if (_prunning) {
        return;
    }
    // Only tiles cached while browsing count against the limit; the user's
    // own tile sets are never pruned.
    const quint64 maxSize = quint64(maxDiskCache()) * 1024 * 1024;
    // With a limit of 1024 MB and a default set of 1100 MB, the task is asked to free the excess
    // of 76 MB, or 79691776 bytes. The limit is computed in 64 bits because 4096 MB already
    // exceeds 32.
    if (defaultsize > maxSize) {
        _prunning = true;
        auto* task = new VntPruneCacheTask(defaultsize - maxSize);
        // Connected before the task is queued, so the worker cannot finish it before _pruned() is
        // listening; a missed signal would leave _prunning set and block later prunes.
        connect(task, &VntPruneCacheTask::pruned, this, &VntMapEngine::_pruned);
        addTask(task);
    }
}

void VntMapEngine::_pruned()
{
    // The next totals report decides whether another pass is needed.
    _prunning = false;
}

// The first lookup of a host creates its entry. Do not keep the reference past another lookup or
// resetHostBackoffs(), since the hash may move or drop its entries.
VntRetryBackoff& VntMapEngine::hostBackoff(const QString& host)
{
    return _hostBackoffs[host];
}

// A tile that arrives restarts the clock. If the last one came 4000 ms ago, a failure leaves the
// state alone; after 10001 ms it sets it. With no tile so far the timer is invalid, and the first
// failure counts at once.
void VntMapEngine::noteMapTile(bool arrived)
{
    bool failing = _mapTilesFailing;
    if (arrived) {
        _sinceMapTile.start();
        failing = false;
    } else if (!_sinceMapTile.isValid() || _sinceMapTile.elapsed() > kTilesFailingWindowMs) {
        failing = true;
    }
    if (failing != _mapTilesFailing) {
        _mapTilesFailing = failing;
        emit mapTilesFailingChanged(failing);
    }
}

// _internetActive starts false, so a first positive result is signalled and a first negative one
// is not.
void VntMapEngine::_internetStatus(bool active)
{
    if (_internetActive != active) {
        _internetActive = active;
        emit internetUpdated();
    }
}
