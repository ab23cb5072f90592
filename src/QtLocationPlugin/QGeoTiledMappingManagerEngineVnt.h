#pragma once

#include <QGeoServiceProvider>
#include <QVariantMap>
#include <QtLocation/private/qgeotiledmappingmanagerengine_p.h>

// The "Vantora" provider's map engine: every map type of the URL factory
// except the elevation type, zoom levels 2 to 30 with bearing, 256-pixel
// tiles, Qt's tile cache held small on disk (the station's own database is the
// disk cache) and sized in memory by the "MaxMemoryCache" setting, and a
// QGeoTileFetcherVnt that serves the tiles.
//
// Parameters: "useragent" (replaces the map engine's user agent),
// "mapping.cache.directory" (Qt's tile cache folder; default the map
// engine's cache folder), "mapping.cache.memory.size" (bytes; default
// "MaxMemoryCache" megabytes).
//
// GUI thread only.
class QGeoTiledMappingManagerEngineVnt : public QGeoTiledMappingManagerEngine
{
    Q_OBJECT

public:
    static constexpr double kMinimumZoomLevel = 2.0;
    static constexpr double kMaximumZoomLevel = 30.0;
    static constexpr int    kTileSize         = 256;
    static constexpr int    kMaxDiskUsage     = 100 * 1024;
    static constexpr int    kMinMemoryUsage   = 1024 * 1024;
    static constexpr int    kMaxMemoryUsage   = 1024 * 1024 * 1024;

    QGeoTiledMappingManagerEngineVnt(const QVariantMap& parameters, QGeoServiceProvider::Error* error,
                                     QString* errorString);
    ~QGeoTiledMappingManagerEngineVnt() override;

    QGeoMap* createMap() override;

private:
    void _setCache(const QVariantMap& parameters);
};
