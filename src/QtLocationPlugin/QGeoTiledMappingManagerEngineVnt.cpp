/*
 * Configures the engine behind the provider's maps, with nearly all the work done in the
 * constructor: camera limits and tile size, then the map types, the user agent, the tile cache and
 * last the tile fetcher. Map types come from the URL factory's table. The shared map engine
 * supplies the cache folder and memory limit where the parameters give none.
 */
#include "QGeoTiledMappingManagerEngineVnt.h"

#include "MapProvider.h"
#include "QGeoTileFetcherVnt.h"
#include "QGeoTiledMapVnt.h"
#include "UrlFactory.h"
#include "VntMapEngine.h"

#include <QDir>
#include <QtLocation/private/qgeocameracapabilities_p.h>
#include <QtLocation/private/qgeofiletilecache_p.h>
#include <QtLocation/private/qgeomaptype_p.h>

namespace {

const QString kCacheDirectoryParameter  = QStringLiteral("mapping.cache.directory");
const QString kCacheMemorySizeParameter = QStringLiteral("mapping.cache.memory.size");

bool makeFolder(const QString& folder)
{
    return QDir::root().mkpath(folder);
}

} // namespace

QGeoTiledMappingManagerEngineVnt::QGeoTiledMappingManagerEngineVnt(const QVariantMap& parameters,
                                                                   QGeoServiceProvider::Error* error,
                                                                   QString* errorString)
{
    QGeoCameraCapabilities cameraCaps;
    cameraCaps.setMinimumZoomLevel(kMinimumZoomLevel);
    cameraCaps.setMaximumZoomLevel(kMaximumZoomLevel);
    cameraCaps.setSupportsBearing(true);
    setCameraCapabilities(cameraCaps);

    setTileSize(QSize(kTileSize, kTileSize));

    QList<QGeoMapType> mapTypes;
    const QHash<QString, MapProvider*>& table = getVntMapEngine()->urlFactory()->providersTable();
    // A QHash has no defined order, so a type's position in the list carries no meaning. The table
    // key serves as both name and description, and the map id is looked up from it.
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        if (it.value()->isElevationProvider()) {
            continue;
        }
        mapTypes.append(QGeoMapType(static_cast<QGeoMapType::MapStyle>(it.value()->mapStyle()), it.key(), it.key(),
                                    false, false, UrlFactory::getIdFromType(it.key()), QByteArrayLiteral("Vantora"),
                                    cameraCaps));
    }
    setSupportedMapTypes(mapTypes);

    if (parameters.contains(QStringLiteral("useragent"))) {
        // The round trip through Latin-1 keeps characters outside that set out of the user agent.
        getVntMapEngine()->setUserAgent(
            QString::fromLatin1(parameters.value(QStringLiteral("useragent")).toString().toLatin1()));
    }

    _setCache(parameters);

    setTileFetcher(new QGeoTileFetcherVnt(this));

    if (error) {
        *error = QGeoServiceProvider::NoError;
    }
    if (errorString) {
        errorString->clear();
    }
}

QGeoTiledMappingManagerEngineVnt::~QGeoTiledMappingManagerEngineVnt() = default;

QGeoMap* QGeoTiledMappingManagerEngineVnt::createMap()
{
    return new QGeoTiledMapVnt(this, nullptr);
}

void QGeoTiledMappingManagerEngineVnt::_setCache(const QVariantMap& parameters)
{
    QString cacheDir;
    if (parameters.contains(kCacheDirectoryParameter)) {
        cacheDir = parameters.value(kCacheDirectoryParameter).toString();
    } else {
        cacheDir = getVntMapEngine()->cachePath();
        if (!QDir(cacheDir).exists() && !makeFolder(cacheDir)) {
            qWarning() << "Could not create mapping disk cache directory: " << cacheDir;
            cacheDir = QDir::homePath() + QStringLiteral("/.vntmapscache/");
        }
    }
    // Applies to a folder from the parameters as well as to the two defaults. A folder that cannot
    // be made costs a warning, not the engine: the constructor still reports NoError.
    if (!QDir(cacheDir).exists() && !makeFolder(cacheDir)) {
        qWarning() << "Could not create mapping disk cache directory: " << cacheDir;
        cacheDir.clear();
    }

    quint64 memLimit = 0;
    if (parameters.contains(kCacheMemorySizeParameter)) {
        bool ok = false;
        memLimit = parameters.value(kCacheMemorySizeParameter).toString().toULongLong(&ok);
        if (!ok) {
            memLimit = 0;
        }
    }
    // Zero stands for "not given": a missing parameter, unreadable text and a literal 0 all take
    // the default. The shift turns megabytes into bytes (128 becomes 134217728), and widening
    // first keeps large values from overflowing 32 bits.
    if (memLimit == 0) {
        memLimit = quint64(getVntMapEngine()->maxMemCache()) << 20;
    }
    // The upper bound, 1073741824, also guarantees that the cast to int below fits.
    memLimit = qBound<quint64>(kMinMemoryUsage, memLimit, kMaxMemoryUsage);

    auto tileCache = new QGeoFileTileCache(cacheDir);
    tileCache->setMaxDiskUsage(kMaxDiskUsage);
    tileCache->setMaxMemoryUsage(int(memLimit));
    setTileCache(tileCache);
}
