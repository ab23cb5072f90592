#pragma once

#include "VntMapTasks.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QtLocation/private/qgeotiledmapreply_p.h>

#include <memory>

class QNetworkAccessManager;
class VntCacheTile;

// One tile on its way to the map (or, for the elevation map type, to the
// terrain tile manager).
//
// The reply asks the offline tile cache first. A hit finishes at once with the
// cached bytes. A miss while the tile's host rests after failing (see
// VntMapEngine::hostBackoff) fails at once with the host's last error text.
// Otherwise the tile is downloaded with the request
// the map type's provider built; a downloaded map tile whose format is known
// is handed to the map and stored in the cache's default set, an elevation
// answer is converted into a terrain tile, stored and reported by terrainDone.
//
// Ends of a map tile's reply, each of which emits finished() exactly once so
// Qt's fetcher frees the tile's slot:
//  - cache hit: image data, cached;
//  - miss while the host rests: error with the host's last failure;
//  - the service's own no-tile image: error "NR tile above zoom level";
//  - network error: error with the network's (key-redacted) text;
//  - no answer within kTimeoutMs, or abort(): no error, no image, and aborted().
// A request with an empty URL finishes at construction with the "no tile" image.
//
// Replies made by a fetcher hold the fetcher's "gone" flag: once the fetcher is
// destroyed every late signal (cache, network, time-out) is ignored. Replies
// made elsewhere (terrain) pass no flag.
//
// GUI thread only; cache answers arrive as queued signals from the cache worker.
class QGeoTiledMapReplyVnt : public QGeoTiledMapReply
{
    Q_OBJECT

public:
    static constexpr int kTimeoutMs = 10000;

    QGeoTiledMapReplyVnt(QNetworkAccessManager* networkManager, const QNetworkRequest& request,
                         const QGeoTileSpec& spec, std::shared_ptr<bool> fetcherGone = nullptr,
                         QObject* parent = nullptr);
    ~QGeoTiledMapReplyVnt() override;

    // The map no longer needs the tile: stops the download and the time-out,
    // finishes without an image and emits aborted(). A reply still waiting for
    // the cache does not download afterwards.
    void abort() override;

    // A network error that says the host cannot be reached, rather than that
    // it lacks this one tile.
    static bool isHostFailure(QNetworkReply::NetworkError error);
    // The server a request goes to ("host:port"): what rests after failing.
    static QString hostKey(const QUrl& url);

signals:
    // Elevation tiles only: the terrain tile's bytes (empty on failure) and the
    // network error, if any.
    void terrainDone(QByteArray responseBytes, QNetworkReply::NetworkError error);

private slots:
    void networkReplyFinished();
    void networkReplyError(QNetworkReply::NetworkError error);
    void cacheReply(VntCacheTile* tile);
    void cacheError(VntMapTask::TaskType type, QString errorString);
    void timeout();

private:
    bool    _fetcherIsGone() const { return _fetcherGone && *_fetcherGone; }
    bool    _isElevation() const;
    QString _typeName() const;
    QString _hash() const;
    void    _startDownload();
    void    _failWithoutRequest(const QString& text);
    void    _releaseNetworkReply();

    QPointer<QNetworkReply> _networkReply;
    QNetworkRequest         _request;
    QNetworkAccessManager*  _networkManager = nullptr;
    QByteArray              _noTileImage;
    QTimer                  _timeoutTimer;
    std::shared_ptr<bool>   _fetcherGone;

    // The no-tile image of the provider whose index was loaded last, shared by
    // all replies and read from the resources only when the index changes.
    static QByteArray       s_providerNoTileBytes;
    static int              s_providerNoTileIndex;
};
