#pragma once

#include "MapProvider.h"

// Base of the providers served by Bing's tile services.
class BingMapProvider : public MapProvider
{
    Q_OBJECT

public:
    BingMapProvider(const QString& imageFormat, quint32 averageSize, MapProvider::MapStyle mapStyle, QObject* parent = nullptr);

    int noTileImageIndex() const override { return 0; }

    enum class Layer { Road, Aerial };
    // A Bing tile's URL: the tile host with server (x + 2y) mod 4, the quad
    // key, the tile version and the language. VWorld falls back on it outside
    // its coverage. Empty without a usable base.
    static QString bingTileUrl(Layer layer, int x, int y, int zoom, const QString& language);

    static constexpr const char* kBingVersion = "563";
};

class BingRoadMapProvider : public BingMapProvider
{
    Q_OBJECT

public:
    explicit BingRoadMapProvider(QObject* parent = nullptr);

protected:
    QString buildTileURL(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
};

class BingSatelliteMapProvider : public BingMapProvider
{
    Q_OBJECT

public:
    explicit BingSatelliteMapProvider(QObject* parent = nullptr);

protected:
    QString buildTileURL(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
};
