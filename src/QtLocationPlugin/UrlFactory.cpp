/*
 * Maps each map type name to the provider object that builds its tile requests and names its image
 * format. The constructor fills the name table and then a reverse table from numeric id to name,
 * so a look-up by id goes from id to name to provider. An unknown id or name is logged by the
 * methods here and answered with an empty, null or default result, not with a failure.
 */
#include "UrlFactory.h"

#include "BingMapProvider.h"
#include "ElevationMapProvider.h"
#include "GoogleMapProvider.h"
#include "MapboxMapProvider.h"
#include "TianDiTuMapProvider.h"
#include "VWorldMapProvider.h"
#include "VntLoggingCategory.h"

VNT_LOGGING_CATEGORY(VntMapUrlEngineLog, "VntMapUrlEngineLog")

UrlFactory::UrlFactory(QObject* parent)
    : QObject(parent)
{
    // Each provider gets the factory as its parent, so QObject deletes it together with the
    // factory and the raw pointers in the table need no release. The names are also the input of
    // getIdFromType(): renaming one changes the id under which its tiles are stored.
    _providersTable[QStringLiteral("Google Satellite")]   = new GoogleSatelliteMapProvider(this);
    _providersTable[QStringLiteral("Google Street")]      = new GoogleStreetMapProvider(this);
    _providersTable[QStringLiteral("Bing Satellite")]     = new BingSatelliteMapProvider(this);
    _providersTable[QStringLiteral("Bing Street")]        = new BingRoadMapProvider(this);
    _providersTable[QStringLiteral("TianDiTu Satellite")] = new TianDiTuSatelliteMapProvider(this);
    _providersTable[QStringLiteral("Mapbox Satellite")]   = new MapboxSatelliteMapProvider(this);
    _providersTable[QStringLiteral("Mapbox Street")]      = new MapboxStreetMapProvider(this);
    _providersTable[QStringLiteral("VWorld Satellite")]   = new VWorldSatMapProvider(this);
    _providersTable[QStringLiteral("VWorld Street")]      = new VWorldStreetMapProvider(this);
    _providersTable[QStringLiteral("Airmap Elevation")]   = new AirmapElevationProvider(this);

    // Runs after the table is complete. Two names with the same id would share one row here, the
    // later insert replacing the earlier, so a new name must hash to an id of its own.
    for (auto it = _providersTable.cbegin(); it != _providersTable.cend(); ++it) {
        _typeById.insert(getIdFromType(it.key()), it.key());
    }
}

UrlFactory::~UrlFactory() = default;

QNetworkRequest UrlFactory::getTileURL(int id, int x, int y, int zoom, QNetworkAccessManager* networkManager)
{
    return getTileURL(getTypeFromId(id), x, y, zoom, networkManager);
}

QNetworkRequest UrlFactory::getTileURL(const QString& type, int x, int y, int zoom, QNetworkAccessManager* networkManager)
{
    MapProvider* const provider = getProvider(type);
    if (provider) {
        return provider->getTileURL(x, y, zoom, networkManager);
    }
    qCDebug(VntMapUrlEngineLog) << "getTileURL : map not registered :" << type;
    return QNetworkRequest(QUrl());
}

QString UrlFactory::getImageFormat(int id, const QByteArray& image) const
{
    return getImageFormat(getTypeFromId(id), image);
}

QString UrlFactory::getImageFormat(const QString& type, const QByteArray& image) const
{
    MapProvider* const provider = getProvider(type);
    if (provider) {
        return provider->getImageFormat(image);
    }
    qCDebug(VntMapUrlEngineLog) << "getImageFormat : Map not registered :" << type;
    return QString();
}

QString UrlFactory::getTypeFromId(int id) const
{
    const auto it = _typeById.constFind(id);
    if (it != _typeById.cend()) {
        return it.value();
    }
    qCDebug(VntMapUrlEngineLog) << "getTypeFromId : id not found" << id;
    return QString();
}

int UrlFactory::getIdFromType(const QString& type)
{
    // Computed here rather than with qHash(): the value is part of the file
    // format and must not follow any change of the library's hash function.
    quint32 h = 0;
    const ushort* units = type.utf16();
    for (int i = 0; i < type.size(); ++i) {
        h = 31u * h + units[i];
    }
    // Dropping the lowest bit keeps the value within a non-negative int. For "AB" h goes to 65,
    // then to 31 * 65 + 66 = 2081, and the id is 1040; an empty name gives 0.
    return static_cast<int>(h >> 1);
}

quint32 UrlFactory::averageSizeForType(const QString& type) const
{
    MapProvider* const provider = getProvider(type);
    if (provider) {
        return provider->averageSize();
    }
    qCDebug(VntMapUrlEngineLog) << "UrlFactory::averageSizeForType " + type + " Not registered";
    return unknownTypeAverageSize;
}

MapProvider* UrlFactory::getProviderFromId(int id) const
{
    const QString type = getTypeFromId(id);
    return type.isEmpty() ? nullptr : getProvider(type);
}

bool UrlFactory::isElevationId(int id) const
{
    MapProvider* const provider = getProviderFromId(id);
    return provider && provider->isElevationProvider();
}
