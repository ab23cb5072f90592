#pragma once

#include "MapProvider.h"

// Base of the providers served by TianDiTu's WMTS service.
class TianDiTuMapProvider : public MapProvider
{
    Q_OBJECT

public:
    TianDiTuMapProvider(const QString& imageFormat, quint32 averageSize, MapProvider::MapStyle mapStyle, QObject* parent = nullptr);

    int noTileImageIndex() const override { return 1; }

    // The request of a keyed URL never follows a redirect.
    QNetworkRequest getTileURL(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
};

class TianDiTuSatelliteMapProvider : public TianDiTuMapProvider
{
    Q_OBJECT

public:
    explicit TianDiTuSatelliteMapProvider(QObject* parent = nullptr);

protected:
    // Empty without a service key ("tianDiTuKey", 32 hexadecimal digits).
    QString buildTileURL(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
};
