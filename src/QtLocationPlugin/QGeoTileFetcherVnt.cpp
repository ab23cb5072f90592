#include "QGeoTileFetcherVnt.h"

#include "QGeoTiledMapReplyVnt.h"
#include "UrlFactory.h"
#include "VntMapEngine.h"

#include <QNetworkAccessManager>
#include <QtLocation/private/qgeotiledmapreply_p.h>
#include <QtLocation/private/qgeotilefetcher_p_p.h>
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
    // Qt's fetcher owns the replies it still waits for (unfinished, or
    // finished with their answer not yet taken), but forgets them when it goes:
    // they have no parent, and nobody else would ever delete them. Deleted now,
    // while the network access manager their downloads belong to still exists.
    auto* d = static_cast<QGeoTileFetcherPrivate*>(QObjectPrivate::get(this));
    QList<QGeoTiledMapReply*> waiting;
    {
        QMutexLocker lock(&d->queueMutex_);
        waiting = d->invmap_.values();
        d->invmap_.clear();
    }
    qDeleteAll(waiting);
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
