#pragma once

#include <QTimer>
#include <QtLocation/private/qgeotilefetcher_p.h>

#include <memory>

class QGeoTiledMappingManagerEngine;
class QGeoTiledMapReply;
class QGeoTileSpec;
class QNetworkAccessManager;

// Turns each tile Qt Location asks for into a QGeoTiledMapReplyVnt, which
// answers from the offline tile cache or downloads the tile. All replies of
// the fetcher share its network access manager.
//
// Replies share the fetcher's "gone" flag, which the destructor sets, and do
// nothing once it is set. The replies Qt's fetcher still waits for go with the
// fetcher; a reply someone else holds can outlive it.
//
// Every 30 s the fetcher asks the map engine to refresh its internet state, so
// cache misses while offline fail at once instead of waiting on the network.
//
// GUI thread only.
class QGeoTileFetcherVnt : public QGeoTileFetcher
{
    Q_OBJECT

public:
    explicit QGeoTileFetcherVnt(QGeoTiledMappingManagerEngine* parent);
    ~QGeoTileFetcherVnt() override;

    static constexpr int kInternetCheckIntervalMs = 30000;

    QNetworkAccessManager* networkManager() const { return _networkManager; }

    // A new reply for the tile, or null when its map type has no URL there.
    // Qt's fetcher calls it for each tile it asks for; the caller owns the reply.
    QGeoTiledMapReply* getTileImage(const QGeoTileSpec& spec) override;

private slots:
    void timeout();

private:

    QNetworkAccessManager* _networkManager = nullptr;
    QTimer                 _internetCheckTimer;
    std::shared_ptr<bool>  _fetcherGone;
};
