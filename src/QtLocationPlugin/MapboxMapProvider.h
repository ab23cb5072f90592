#pragma once

#include "MapProvider.h"

// Base of the Mapbox styles. Every style is fetched as "jpg", whatever its map
// style, so the base always receives that image format.
class MapboxMapProvider : public MapProvider
{
    Q_OBJECT

public:
    MapboxMapProvider(const QString& mapName, quint32 averageSize, MapProvider::MapStyle mapStyle, QObject* parent = nullptr);

    // The Mapbox style name, such as "satellite-v9".
    QString mapName() const { return _mapName; }

    // The request of a keyed URL never follows a redirect.
    QNetworkRequest getTileURL(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;

protected:
    // The token is the user's "mapboxToken", else "mapboxDefaultToken"; empty without either.
    QString buildTileURL(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;

    QString _mapName;
};

class MapboxStreetMapProvider : public MapboxMapProvider
{
    Q_OBJECT

public:
    explicit MapboxStreetMapProvider(QObject* parent = nullptr);
};

class MapboxSatelliteMapProvider : public MapboxMapProvider
{
    Q_OBJECT

public:
    explicit MapboxSatelliteMapProvider(QObject* parent = nullptr);
};
