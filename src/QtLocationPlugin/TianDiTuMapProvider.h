#pragma once

#include "MapProvider.h"

// Base of the providers served by TianDiTu's WMTS service.
class TianDiTuMapProvider : public MapProvider
{
    Q_OBJECT

public:
    TianDiTuMapProvider(const QString& imageFormat, quint32 averageSize, MapProvider::MapStyle mapStyle, QObject* parent = nullptr);

    int noTileImageIndex() const override { return 1; }
};

class TianDiTuSatelliteMapProvider : public TianDiTuMapProvider
{
    Q_OBJECT

public:
    explicit TianDiTuSatelliteMapProvider(QObject* parent = nullptr);

protected:
    QString buildTileURL(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
};
