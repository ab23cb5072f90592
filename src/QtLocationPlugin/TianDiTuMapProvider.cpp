#include "TianDiTuMapProvider.h"

TianDiTuMapProvider::TianDiTuMapProvider(const QString& imageFormat, quint32 averageSize, MapProvider::MapStyle mapStyle, QObject* parent)
    : MapProvider(QString(), imageFormat, averageSize, mapStyle, parent)
{
}

TianDiTuSatelliteMapProvider::TianDiTuSatelliteMapProvider(QObject* parent)
    : TianDiTuMapProvider(QStringLiteral("jpg"), 19597, MapProvider::SatelliteMapDay, parent)
{
}

QString TianDiTuSatelliteMapProvider::buildTileURL(int x, int y, int zoom, QNetworkAccessManager* networkManager)
{
    // The service's URL rule is added with the providers' URL rules.
    Q_UNUSED(x) Q_UNUSED(y) Q_UNUSED(zoom) Q_UNUSED(networkManager)
    return QString();
}
