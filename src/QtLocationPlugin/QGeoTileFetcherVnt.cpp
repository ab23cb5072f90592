#include "QGeoTileFetcherVnt.h"

#include "QGeoTiledMapReplyVnt.h"
#include "UrlFactory.h"
#include "VntMapEngine.h"

#include <QNetworkAccessManager>
#include <QtLocation/private/qgeotilespec_p.h>

QGeoTileFetcherVnt::QGeoTileFetcherVnt(QGeoTiledMappingManagerEngine* parent)
    : QGeoTileFetcher(parent)
    , _networkManager(new QNetworkAccessManager(this))
    , _fetcherGone(std::make_shared<bool>(false))
{
    _internetCheckTimer.setObjectName(QStringLiteral("internetCheckTimer"));
    _internetCheckTimer.setSingleShot(false);
    _internetCheckTimer.setInterval(kInternetCheckIntervalMs);
    connect(&_internetCheckTimer, &QTimer::timeout, this, &QGeoTileFetcherVnt::timeout);
    _internetCheckTimer.start();
}

QGeoTileFetcherVnt::~QGeoTileFetcherVnt()
{
    *_fetcherGone = true;
}

QGeoTiledMapReply* QGeoTileFetcherVnt::getTileImage(const QGeoTileSpec& spec)
{
    const QNetworkRequest request =
        getVntMapEngine()->urlFactory()->getTileURL(spec.mapId(), spec.x(), spec.y(), spec.zoom(), _networkManager);
    if (request.url().isEmpty()) {
        return nullptr;
    }
    return new QGeoTiledMapReplyVnt(_networkManager, request, spec, _fetcherGone);
}

void QGeoTileFetcherVnt::timeout()
{
    getVntMapEngine()->testInternet();
}
