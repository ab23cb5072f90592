#pragma once

#include "MapProvider.h"

// VWorld's street map inside its coverage area.
class VWorldStreetMapProvider : public MapProvider
{
    Q_OBJECT

public:
    explicit VWorldStreetMapProvider(QObject* parent = nullptr);

protected:
    QString buildTileURL(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
};

// VWorld's satellite imagery inside its coverage area.
class VWorldSatMapProvider : public MapProvider
{
    Q_OBJECT

public:
    explicit VWorldSatMapProvider(QObject* parent = nullptr);

protected:
    QString buildTileURL(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
};
