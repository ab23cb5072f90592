#include "QGeoTiledMapReplyVnt.h"

#include "MapProvider.h"
#include "TerrainTile.h"
#include "UrlFactory.h"
#include "VntMapEngine.h"
#include "VntMapServices.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QtLocation/private/qgeotilespec_p.h>

QByteArray QGeoTiledMapReplyVnt::s_providerNoTileBytes;
int        QGeoTiledMapReplyVnt::s_providerNoTileIndex = -1;

// Outside any namespace: Q_INIT_RESOURCE declares the resource's init function.
static void initOnce()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(VntQtLocationPlugin);
        qRegisterMetaType<QNetworkReply::NetworkError>("QNetworkReply::NetworkError");
        qRegisterMetaType<VntCacheTile*>("VntCacheTile*");
        return true;
    }();
    Q_UNUSED(done)
}

namespace {

QByteArray readResource(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QGeoTiledMapReplyVnt::QGeoTiledMapReplyVnt(QNetworkAccessManager* networkManager, const QNetworkRequest& request,
                                           const QGeoTileSpec& spec, std::shared_ptr<bool> fetcherGone,
                                           QObject* parent)
    : QGeoTiledMapReply(spec, parent)
    , _request(request)
    , _networkManager(networkManager)
    , _timeoutTimer(this)
    , _fetcherGone(std::move(fetcherGone))
{
    initOnce();
    _timeoutTimer.setObjectName(QStringLiteral("tileTimeout"));
    _timeoutTimer.setSingleShot(true);
    _timeoutTimer.setInterval(kTimeoutMs);
    connect(&_timeoutTimer, &QTimer::timeout, this, &QGeoTiledMapReplyVnt::timeout);

    UrlFactory* urlFactory = getVntMapEngine()->urlFactory();
    if (MapProvider* provider = urlFactory->getProviderFromId(spec.mapId())) {
        const int index = provider->noTileImageIndex();
        if (index >= 0 && index != s_providerNoTileIndex) {
            s_providerNoTileIndex = index;
            s_providerNoTileBytes = readResource(QStringLiteral(":/res/NoTileBytes%1.dat").arg(index));
        }
    }

    if (_request.url().isEmpty()) {
        if (_noTileImage.isEmpty()) {
            _noTileImage = readResource(QStringLiteral(":/res/notile.png"));
        }
        setMapImageData(_noTileImage);
        setMapImageFormat(QStringLiteral("png"));
        setCached(false);
        setFinished(true);
        return;
    }

    auto task = new VntFetchTileTask(_hash());
    connect(task, &VntFetchTileTask::tileFetched, this, &QGeoTiledMapReplyVnt::cacheReply);
    connect(task, &VntMapTask::error, this, &QGeoTiledMapReplyVnt::cacheError);
    getVntMapEngine()->addTask(task);
}

QGeoTiledMapReplyVnt::~QGeoTiledMapReplyVnt()
{
    // Not guarded by the fetcher's flag: a download whose manager is gone has
    // already been deleted with it (the pointer is then null).
    if (_networkReply) {
        _networkReply->disconnect(this);
        _networkReply->deleteLater();
    }
}

bool QGeoTiledMapReplyVnt::_isElevation() const
{
    return getVntMapEngine()->urlFactory()->isElevationId(tileSpec().mapId());
}

QString QGeoTiledMapReplyVnt::_typeName() const
{
    return getVntMapEngine()->urlFactory()->getTypeFromId(tileSpec().mapId());
}

QString QGeoTiledMapReplyVnt::_hash() const
{
    const QGeoTileSpec spec = tileSpec();
    return VntMapEngine::tileHash(_typeName(), spec.x(), spec.y(), spec.zoom());
}

void QGeoTiledMapReplyVnt::cacheReply(VntCacheTile* tile)
{
    // The tile belongs to the receiver whatever happens next.
    tile->deleteLater();
    if (_fetcherIsGone() || isFinished()) {
        return;
    }

    if (_isElevation()) {
        emit terrainDone(tile->img(), QNetworkReply::NoError);
    } else {
        getVntMapEngine()->noteMapTile(true);
        setMapImageData(tile->img());
        setMapImageFormat(tile->format());
        setCached(true);
        setFinished(true);
    }
}

void QGeoTiledMapReplyVnt::cacheError(VntMapTask::TaskType type, QString errorString)
{
    Q_UNUSED(errorString)
    if (_fetcherIsGone() || isFinished()) {
        return;
    }

    // Whether the internet at large answers says nothing about the tile host
    // (a local or LAN server): the host itself is asked, unless it failed
    // lately and is resting.
    VntRetryBackoff& backoff = getVntMapEngine()->hostBackoff(hostKey(_request.url()));
    if (!backoff.mayTry()) {
        _failWithoutRequest(backoff.lastFailure());
        return;
    }

    if (type != VntMapTask::taskFetchTile) {
        qWarning() << "QGeoTiledMapReplyVnt::cacheError() for wrong task";
    }
    _startDownload();
}

void QGeoTiledMapReplyVnt::_failWithoutRequest(const QString& text)
{
    if (_isElevation()) {
        emit terrainDone(QByteArray(), QNetworkReply::NetworkSessionFailedError);
        return;
    }
    getVntMapEngine()->noteMapTile(false);
    setError(QGeoTiledMapReply::CommunicationError, text.isEmpty() ? QStringLiteral("Network not available") : text);
}

QString QGeoTiledMapReplyVnt::hostKey(const QUrl& url)
{
    return url.host() + QLatin1Char(':') + QString::number(url.port(url.scheme() == QLatin1String("https") ? 443 : 80));
}

bool QGeoTiledMapReplyVnt::isHostFailure(QNetworkReply::NetworkError error)
{
    // Connection and proxy errors: the host (or the way to it) is down. Errors
    // of the content (a tile the server does not have) concern one tile only.
    return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied
            && error != QNetworkReply::OperationCanceledError)
           || error == QNetworkReply::UnknownNetworkError || error == QNetworkReply::UnknownProxyError;
}

void QGeoTiledMapReplyVnt::_startDownload()
{
    // Tile requests go through the system's proxy whatever the manager's own setting.
    const QNetworkProxy savedProxy = _networkManager->proxy();
    _networkManager->setProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));

    // The download stays a child of the manager: when a fetcher goes, its
    // manager takes the downloads still running with it, instead of leaving
    // them orphaned with a manager that no longer exists.
    _networkReply = _networkManager->get(_request);
    connect(_networkReply, &QNetworkReply::finished, this, &QGeoTiledMapReplyVnt::networkReplyFinished);
    connect(_networkReply, &QNetworkReply::errorOccurred, this,
            &QGeoTiledMapReplyVnt::networkReplyError);

    _networkManager->setProxy(savedProxy);

    _timeoutTimer.start();
}

void QGeoTiledMapReplyVnt::networkReplyFinished()
{
    if (_fetcherIsGone()) {
        return;
    }
    _timeoutTimer.stop();
    if (!_networkReply) {
        emit aborted();
        return;
    }
    if (_networkReply->error() != QNetworkReply::NoError) {
        // Normally reported by the error signal first; handled the same way.
        networkReplyError(_networkReply->error());
        return;
    }

    getVntMapEngine()->hostBackoff(hostKey(_request.url())).succeeded();
    QByteArray bytes = _networkReply->readAll();
    UrlFactory* urlFactory = getVntMapEngine()->urlFactory();
    const QString format = urlFactory->getImageFormat(tileSpec().mapId(), bytes);

    if (_isElevation()) {
        bytes = TerrainTile::serializeFromAirMapJson(bytes);
        if (!bytes.isEmpty()) {
            getVntMapEngine()->storeTile(_typeName(), _hash(), bytes, format, VntDefaultSetId);
        }
        emit terrainDone(bytes, QNetworkReply::NoError);
    } else {
        MapProvider* provider = urlFactory->getProviderFromId(tileSpec().mapId());
        if (provider && provider->noTileImageIndex() >= 0 && !bytes.isEmpty() && !s_providerNoTileBytes.isEmpty()
            && bytes == s_providerNoTileBytes) {
            _releaseNetworkReply();
            setError(QGeoTiledMapReply::CommunicationError, QStringLiteral("NR tile above zoom level"));
            return;
        }
        getVntMapEngine()->noteMapTile(true);
        setMapImageData(bytes);
        if (!format.isEmpty()) {
            setMapImageFormat(format);
            getVntMapEngine()->storeTile(_typeName(), _hash(), bytes, format, VntDefaultSetId);
        }
        _releaseNetworkReply();
        setFinished(true);
        return;
    }
    _releaseNetworkReply();
}

void QGeoTiledMapReplyVnt::networkReplyError(QNetworkReply::NetworkError error)
{
    if (_fetcherIsGone()) {
        return;
    }
    _timeoutTimer.stop();
    if (!_networkReply) {
        return;
    }
    // Qt's error texts quote the whole URL, keys included.
    const QString text = VntMapServices::redacted(_networkReply->errorString());
    const QString host = hostKey(_request.url());
    _releaseNetworkReply();

    if (error != QNetworkReply::OperationCanceledError) {
        VntRetryBackoff& backoff = getVntMapEngine()->hostBackoff(host);
        // One line per kind of failure and host until the host answers again.
        const QString kind = host + QLatin1Char(' ') + QString::number(int(error));
        const bool report = isHostFailure(error) ? backoff.failed(kind, text) : backoff.firstReport(kind);
        if (report) {
            if (_isElevation()) {
                qWarning() << "Fetch elevation tile error:" << text;
            } else {
                qWarning() << "Fetch tile error:" << text;
            }
        }
    }

    if (_isElevation()) {
        emit terrainDone(QByteArray(), error);
        return;
    }
    if (error != QNetworkReply::OperationCanceledError) {
        getVntMapEngine()->noteMapTile(false);
        setError(QGeoTiledMapReply::CommunicationError, text);
    } else if (!isFinished()) {
        setFinished(true);
    }
}

void QGeoTiledMapReplyVnt::timeout()
{
    if (_fetcherIsGone()) {
        return;
    }
    VntRetryBackoff& backoff = getVntMapEngine()->hostBackoff(hostKey(_request.url()));
    if (backoff.failed(hostKey(_request.url()) + QStringLiteral(" timeout"), QStringLiteral("Tile request timed out"))) {
        qWarning() << "Fetch tile error: no answer from" << hostKey(_request.url()) << "within" << kTimeoutMs << "ms";
    }
    if (_networkReply) {
        _networkReply->abort();
    }
    // The cancellation normally finished the reply already; a reply must end
    // either way, or Qt's fetcher would keep the tile's slot forever.
    _releaseNetworkReply();
    if (!isFinished() && !_isElevation()) {
        setFinished(true);
    }
    emit aborted();
}

void QGeoTiledMapReplyVnt::abort()
{
    if (_fetcherIsGone()) {
        return;
    }
    _timeoutTimer.stop();
    if (_networkReply) {
        _networkReply->abort();
    }
    _releaseNetworkReply();
    // Finishes (without an image) if not done yet, and emits aborted().
    QGeoTiledMapReply::abort();
}

void QGeoTiledMapReplyVnt::_releaseNetworkReply()
{
    if (_fetcherIsGone()) {
        return;
    }
    _timeoutTimer.stop();
    if (_networkReply) {
        _networkReply->disconnect(this);
        _networkReply->deleteLater();
        _networkReply = nullptr;
    }
}
