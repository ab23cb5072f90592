#pragma once

#include "MapProvider.h"

// Base of the providers whose tiles are terrain heights rather than images.
class ElevationProvider : public MapProvider
{
    Q_OBJECT

public:
    ElevationProvider(const QString& referrer, const QString& imageFormat, quint32 averageSize,
                      MapProvider::MapStyle mapStyle, QObject* parent = nullptr);

    bool isElevationProvider() const override { return true; }
};

// Elevation tiles of the "Airmap Elevation" map type: a fixed grid of cells of
// 0.01 degree, rows growing northwards; the zoom level is ignored.
class AirmapElevationProvider : public ElevationProvider
{
    Q_OBJECT

public:
    explicit AirmapElevationProvider(QObject* parent = nullptr);

    int lonToTileX(double lon, int z) const override;
    int latToTileY(double lat, int z) const override;

    // Rows come from the bottom-right latitude up to the top-left latitude.
    VntTileRange getTileCount(int zoom, double topleftLon, double topleftLat,
                              double bottomRightLon, double bottomRightLat) const override;

    // Size of one elevation tile in degrees.
    static constexpr double tileSizeDegrees = 0.01;

protected:
    QString buildTileURL(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
};
