#pragma once

#include "MapProvider.h"

// Base of the providers served by Google's tile services.
class GoogleMapProvider : public MapProvider
{
    Q_OBJECT

public:
    GoogleMapProvider(const QString& imageFormat, quint32 averageSize, MapProvider::MapStyle mapStyle, QObject* parent = nullptr);
};

class GoogleStreetMapProvider : public GoogleMapProvider
{
    Q_OBJECT

public:
    explicit GoogleStreetMapProvider(QObject* parent = nullptr);

protected:
    QString buildTileURL(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
};

class GoogleSatelliteMapProvider : public GoogleMapProvider
{
    Q_OBJECT

public:
    explicit GoogleSatelliteMapProvider(QObject* parent = nullptr);

protected:
    QString buildTileURL(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
};
