#include "VntCachedTileSet.h"

#include "MapProvider.h"
#include "TerrainTile.h"
#include "UrlFactory.h"
#include "VntLoggingCategory.h"
#include "VntMapEngine.h"
#include "VntMapEngineManager.h"
#include "VntMapServices.h"
#include "VntMapTasks.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>

VNT_LOGGING_CATEGORY(VntCachedTileSetLog, "VntCachedTileSetLog")

namespace {

constexpr const char* kElevationType = "Airmap Elevation";

} // namespace

VntCachedTileSet::VntCachedTileSet(const QString& name)
    : _name(name)
{
}

VntCachedTileSet::~VntCachedTileSet()
{
    // Requests have no parent: they would outlive the set and call back into it.
    for (QNetworkReply* reply : qAsConst(_pendingDownloads)) {
        _dropReply(reply);
    }
    _pendingDownloads.clear();
    qDeleteAll(_tilesToDownload);
    _tilesToDownload.clear();
    qDeleteAll(_networkManagers);
}

void VntCachedTileSet::setSelected(bool selected)
{
    // Stored and announced even when unchanged: the view counts selections
    // from these announcements.
    _selected = selected;
    emit selectedChanged();
    if (_manager) {
        emit _manager->selectedCountChanged();
    }
}

//-----------------------------------------------------------------------------
// Texts for the view

QString VntCachedTileSet::totalTileCountStr() const
{
    return VntMapEngine::numberLocale().toString(_totalTileCount);
}

QString VntCachedTileSet::totalTilesSizeStr() const
{
    return VntMapEngine::formatByteSize(_totalTileSize);
}

QString VntCachedTileSet::uniqueTileCountStr() const
{
    return VntMapEngine::numberLocale().toString(_uniqueTileCount);
}

QString VntCachedTileSet::uniqueTileSizeStr() const
{
    return VntMapEngine::formatByteSize(_uniqueTileSize);
}

QString VntCachedTileSet::savedTileCountStr() const
{
    return VntMapEngine::numberLocale().toString(_savedTileCount);
}

QString VntCachedTileSet::savedTileSizeStr() const
{
    return VntMapEngine::formatByteSize(_savedTileSize);
}

QString VntCachedTileSet::downloadStatus() const
{
    if (_defaultSet) {
        return totalTilesSizeStr();
    }
    if (_savedTileCount < _totalTileCount) {
        return savedTileSizeStr() + QStringLiteral(" / ") + totalTilesSizeStr();
    }
    return savedTileSizeStr();
}

QString VntCachedTileSet::errorCountStr() const
{
    const QString count = VntMapEngine::numberLocale().toString(_errorCount);
    return _errorCount > 0 && !_firstError.isEmpty() ? tr("%1 (first: %2)").arg(count, _firstError) : count;
}

//-----------------------------------------------------------------------------
// Download

void VntCachedTileSet::createDownloadTask()
{
    if (!_downloading) {
        _errorCount  = 0;
        _firstError.clear();
        _downloading = true;
        _noMoreTiles = false;
        emit downloadingChanged();
        emit errorCountChanged();
    }
    auto* task = new VntGetTileDownloadListTask(_id, downloadBatchSize);
    const quint32 run = _run;
    connect(task, &VntGetTileDownloadListTask::tileListFetched, this, [this, run](QList<VntTile*> tiles) {
        if (run != _run || !_downloading) {
            // Asked for by a run that was stopped since: the worker has marked
            // these tiles as handed out; give them back unless a new run
            // already reset the list.
            qDeleteAll(tiles);
            if (!_downloading) {
                _releaseHandedOutTiles();
            }
            return;
        }
        _tileListFetched(tiles);
    });
    if (_manager) {
        connect(task, &VntMapTask::error, _manager, &VntMapEngineManager::taskError);
    }
    getVntMapEngine()->addTask(task);
    emit totalTileCountChanged();
    emit totalTilesSizeChanged();
    _batchRequested = true;
}

void VntCachedTileSet::_tileListFetched(QList<VntTile*> tiles)
{
    _batchRequested = false;
    if (tiles.count() < downloadBatchSize) {
        _noMoreTiles = true;
    }
    if (tiles.isEmpty()) {
        // Requests of the last batch may still be in flight.
        if (_pendingDownloads.isEmpty()) {
            _doneWithDownload();
        }
        return;
    }
    if (_networkManagers.isEmpty()) {
        const int managers = (maxPendingDownloads + connectionsPerManager - 1) / connectionsPerManager;
        for (int i = 0; i < managers; i++) {
            _networkManagers.append(new QNetworkAccessManager(this));
        }
    }
    _tilesToDownload += tiles;
    _startNextDownloads();
}

void VntCachedTileSet::_startNextDownloads()
{
    if (!_downloading) {
        return;
    }
    if (_tilesToDownload.isEmpty()) {
        if (_noMoreTiles) {
            // The run ends with its last answer.
            if (_pendingDownloads.isEmpty()) {
                _doneWithDownload();
            }
        } else if (!_batchRequested) {
            createDownloadTask();
        }
        return;
    }

    UrlFactory* const urlFactory = getVntMapEngine()->urlFactory();
    int count = maxPendingDownloads - _pendingDownloads.count();
    while (count-- > 0 && !_tilesToDownload.isEmpty()) {
        VntTile* const tile = _tilesToDownload.takeFirst();
        QNetworkAccessManager* const networkManager = _leastBusyManager();
        QNetworkRequest request = urlFactory->getTileURL(tile->type(), tile->x(), tile->y(), tile->z(), networkManager);
        if (request.url().isEmpty()) {
            // No service address for this tile (an unknown map type, a
            // missing base or key): it can only fail.
            qCDebug(VntCachedTileSetLog) << "No request for tile" << tile->hash();
            const QString hash = tile->hash();
            delete tile;
            _tileFailed(hash, tr("No address for the tile (map type, service base or key missing)"));
            continue;
        }
        request.setAttribute(QNetworkRequest::User, tile->hash());
        // A service that stops answering must not hold a slot for ever.
        request.setTransferTimeout(_requestTimeoutMsecs);

        const QNetworkProxy savedProxy = networkManager->proxy();
        networkManager->setProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
        QNetworkReply* const reply = networkManager->get(request);
        reply->setParent(nullptr);
        connect(reply, &QNetworkReply::finished, this, &VntCachedTileSet::_networkReplyFinished);
        connect(reply, &QNetworkReply::errorOccurred, this, &VntCachedTileSet::_networkReplyError);
        _pendingDownloads.insert(tile->hash(), reply);
        networkManager->setProxy(savedProxy);

        delete tile;

        if (!_batchRequested && !_noMoreTiles && _tilesToDownload.count() < refillBelow) {
            createDownloadTask();
        }
    }
    // Every tile of the last batch may have failed before any request left.
    if (_tilesToDownload.isEmpty() && _noMoreTiles && _pendingDownloads.isEmpty() && _downloading) {
        _doneWithDownload();
    }
}

QNetworkAccessManager* VntCachedTileSet::_leastBusyManager() const
{
    QHash<const QNetworkAccessManager*, int> busy;
    for (const QNetworkReply* reply : _pendingDownloads) {
        busy[reply->manager()]++;
    }
    QNetworkAccessManager* best = _networkManagers.first();
    for (QNetworkAccessManager* manager : _networkManagers) {
        if (busy.value(manager) < busy.value(best)) {
            best = manager;
        }
    }
    return best;
}

void VntCachedTileSet::_networkReplyFinished()
{
    auto* const reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) {
        qWarning() << "VntMapEngineManager::networkReplyFinished() NULL Reply";
        return;
    }
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        // The error slot did the work.
        return;
    }

    const QString hash = reply->request().attribute(QNetworkRequest::User).toString();
    if (hash.isEmpty()) {
        qWarning() << "VntMapEngineManager::networkReplyFinished() Empty Hash";
        return;
    }
    if (!_pendingDownloads.remove(hash)) {
        qWarning() << "VntMapEngineManager::networkReplyFinished() Reply not in list: " << hash;
    }
    qCDebug(VntCachedTileSetLog) << "Tile fetched" << hash;

    QByteArray bytes = reply->readAll();
    UrlFactory* const urlFactory = getVntMapEngine()->urlFactory();
    const QString type = urlFactory->getTypeFromId(hash.left(10).toInt());
    QString format;
    if (type == QLatin1String(kElevationType)) {
        bytes = TerrainTile::serializeFromAirMapJson(bytes);
        if (!bytes.isEmpty()) {
            format = urlFactory->getImageFormat(type, bytes);
        }
    } else {
        // Only a real image is a tile: a service (or a captive portal) may
        // answer with a page of text and status 200, which the cache refuses.
        // Such a tile is a failure, or the set would claim a tile it lacks.
        format = MapProvider::sniffImageFormat(bytes);
        if (!format.isEmpty() && urlFactory->getImageFormat(type, bytes).isEmpty()) {
            format.clear();
        }
    }

    if (format.isEmpty()) {
        qCDebug(VntCachedTileSetLog) << "Tile of unknown format" << hash;
        _tileFailed(hash, tr("The map service answered with something other than an image"));
    } else {
        getVntMapEngine()->storeTile(type, hash, bytes, format, _id);
        getVntMapEngine()->addTask(new VntUpdateTileDownloadStateTask(_id, VntTile::StateComplete, hash));
        _savedTileSize += static_cast<quint64>(bytes.size());
        _savedTileCount++;
        emit savedTileSizeChanged();
        emit savedTileCountChanged();
        if (_savedTileCount % estimateEvery == 0) {
            _refreshEstimates();
        }
    }
    _startNextDownloads();
}

void VntCachedTileSet::_refreshEstimates()
{
    // 64-bit: a large set's bytes exceed 32 bits (100,000 tiles of 56,887 B).
    const quint64 average = _savedTileCount ? _savedTileSize / _savedTileCount : 0;
    _totalTileSize  = quint64(_totalTileCount) * average;
    _uniqueTileSize = quint64(_uniqueTileCount) * average;
    emit totalTilesSizeChanged();
    emit uniqueTileSizeChanged();
}

void VntCachedTileSet::_networkReplyError(QNetworkReply::NetworkError error)
{
    auto* const reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) {
        return;
    }
    const QString hash = reply->request().attribute(QNetworkRequest::User).toString();
    // Qt's error texts quote the whole URL, keys included.
    const QString text = VntMapServices::redacted(reply->errorString());
    qCDebug(VntCachedTileSetLog) << "Error fetching tile" << text;
    // Released here; its finished signal, which follows, must not count it again.
    reply->disconnect(this);
    reply->deleteLater();

    if (hash.isEmpty()) {
        qWarning() << "VntMapEngineManager::networkReplyError() Empty Hash";
        _errorCount++;
        emit errorCountChanged();
    } else {
        if (!_pendingDownloads.remove(hash)) {
            qWarning() << "VntMapEngineManager::networkReplyError() Reply not in list: " << hash;
        }
        // The first failure of a run is logged; the rest are counted (the
        // set shows the count and the first one's text).
        if (error != QNetworkReply::OperationCanceledError && _errorCount == 0) {
            qWarning() << "VntMapEngineManager::networkReplyError() Error:" << text;
        }
        // A request that timed out is cancelled by Qt: say what happened.
        _tileFailed(hash, error == QNetworkReply::OperationCanceledError
                              ? tr("No answer from the map service within %1 s").arg(_requestTimeoutMsecs / 1000)
                              : text);
    }
    _startNextDownloads();
}

void VntCachedTileSet::_tileFailed(const QString& hash, const QString& reason)
{
    if (_errorCount == 0) {
        _firstError = reason;
    }
    _errorCount++;
    emit errorCountChanged();
    getVntMapEngine()->addTask(new VntUpdateTileDownloadStateTask(_id, VntTile::StateError, hash));
}

void VntCachedTileSet::_doneWithDownload()
{
    if (_errorCount == 0) {
        _totalTileCount = _savedTileCount;
        _totalTileSize  = _savedTileSize;
        quint64 average = 0;
        if (_savedTileSize != 0) {
            average = _savedTileSize / _savedTileCount;
        } else {
            qWarning() << "VntMapEngineManager::_doneWithDownload _savedTileSize=0 !";
        }
        _uniqueTileSize = quint64(_uniqueTileCount) * average;
    }
    emit totalTileCountChanged();
    emit totalTilesSizeChanged();
    emit savedTileSizeChanged();
    emit savedTileCountChanged();
    emit uniqueTileSizeChanged();
    _downloading = false;
    emit downloadingChanged();
    emit completeChanged();
}

void VntCachedTileSet::resumeDownloadTask()
{
    getVntMapEngine()->addTask(new VntUpdateTileDownloadStateTask(_id, VntTile::StatePending, QStringLiteral("*")));
    createDownloadTask();
}

void VntCachedTileSet::cancelDownloadTask()
{
    if (!_downloading) {
        return;
    }
    _downloading = false;
    // Batches asked for by this run are given back when they arrive.
    _run++;
    _batchRequested = false;
    for (QNetworkReply* reply : qAsConst(_pendingDownloads)) {
        _dropReply(reply);
    }
    _pendingDownloads.clear();
    qDeleteAll(_tilesToDownload);
    _tilesToDownload.clear();
    // The tiles handed out to this run (queued or in flight) are pending
    // again; failed ones stay failed until the user resumes.
    _releaseHandedOutTiles();
    emit downloadingChanged();
    emit completeChanged();
}

void VntCachedTileSet::_releaseHandedOutTiles()
{
    getVntMapEngine()->addTask(new VntUpdateTileDownloadStateTask(_id, VntTile::StatePending, QStringLiteral("*"),
                                                                  VntTile::StateDownloading));
}

void VntCachedTileSet::_dropReply(QNetworkReply* reply)
{
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}
