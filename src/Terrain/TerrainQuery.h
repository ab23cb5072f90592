#pragma once

#include "ElevationMapProvider.h"
#include "TerrainTile.h"
#include "VntRetryBackoff.h"

#include <QGeoCoordinate>
#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

Q_DECLARE_LOGGING_CATEGORY(TerrainQueryLog)
Q_DECLARE_LOGGING_CATEGORY(TerrainQueryVerboseLog)

// Terrain heights for the station: where a height comes from (local SRTM
// files first, then elevation tiles kept in memory and fetched through the map
// engine's tile cache), and the small one-shot queries callers make.
//
// Everything here runs on the GUI thread. Answers may be emitted before the
// request call returns (every height already known) or later, so callers
// connect to the answer signal before they request.

//-----------------------------------------------------------------------------
// The abstract source of terrain heights: three requests, one answer signal each.
class TerrainQueryInterface : public QObject
{
    Q_OBJECT

public:
    explicit TerrainQueryInterface(QObject* parent = nullptr) : QObject(parent) {}

    virtual void requestCoordinateHeights(const QList<QGeoCoordinate>& coordinates) = 0;
    virtual void requestPathHeights(const QGeoCoordinate& fromCoord, const QGeoCoordinate& toCoord) = 0;
    virtual void requestCarpetHeights(const QGeoCoordinate& swCoord, const QGeoCoordinate& neCoord, bool statsOnly) = 0;

signals:
    // One height (metres) per requested coordinate, in order; empty on failure.
    void coordinateHeightsReceived(bool success, QList<double> heights);
    // Heights of the line's samples from start to end, with the distance in
    // metres between the first two and between the last two samples. On
    // failure the heights are empty and the distances still given.
    void pathHeightsReceived(bool success, double distanceBetween, double finalDistanceBetween, QList<double> heights);
    void carpetHeightsReceived(bool success, double minHeight, double maxHeight, QList<QList<double>> carpet);
};

//-----------------------------------------------------------------------------
// The station's height source: hands coordinate and line requests to the
// process-wide tile manager, which answers through this object's signals.
// Carpet requests are refused (never answered).
class TerrainOfflineAirMapQuery : public TerrainQueryInterface
{
    Q_OBJECT

public:
    explicit TerrainOfflineAirMapQuery(QObject* parent = nullptr);

    // An empty list is never answered.
    void requestCoordinateHeights(const QList<QGeoCoordinate>& coordinates) override;
    void requestPathHeights(const QGeoCoordinate& fromCoord, const QGeoCoordinate& toCoord) override;
    void requestCarpetHeights(const QGeoCoordinate& swCoord, const QGeoCoordinate& neCoord, bool statsOnly) override;
};

//-----------------------------------------------------------------------------
// Answers terrain height questions: heights for coordinates, and heights along
// a line sampled about every 30 m. A height comes from the local elevation
// files when one covers the coordinate, else from an elevation tile in memory.
// A missing tile is fetched, one at a time, and requests that wait for tiles
// are queued and looked at again whenever a tile answer arrives (newest
// request first). Tiles stay in memory for the life of the manager.
//
// Every queued request is answered exactly once unless its query object is
// destroyed first (then it is dropped) or its query is stopped.
//
// The station uses one process-wide manager (terrainTileManager()); tests may
// make their own and replace where heights and tiles come from.
class TerrainTileManager : public QObject
{
    Q_OBJECT

public:
    // Samples along a line are at most this far apart, in metres, on a line
    // of up to kMaxPathSteps such steps (600 km).
    static constexpr double kPathSampleSpacing = 30.0;
    // A longer line (a leg to a pole or across half the globe, read from a
    // vehicle) is sampled in this many steps, further apart: at 30 m it
    // would be hundreds of thousands of points and as many tile lookups.
    static constexpr int kMaxPathSteps = 20000;
    // A tile that arrives unusable this many times in a row fails the
    // requests that wait for it, instead of being fetched again forever.
    static constexpr int kInvalidTileTries = 3;
    // The map type whose tiles hold terrain heights.
    static const QString kElevationMapType;

    explicit TerrainTileManager(QObject* parent = nullptr);
    ~TerrainTileManager() override;

    // Heights for the coordinates, answered by query's coordinateHeightsReceived.
    // An empty list is ignored: no answer is ever emitted.
    void addCoordinateQuery(TerrainOfflineAirMapQuery* query, const QList<QGeoCoordinate>& coordinates);
    // Heights along the line, answered by query's pathHeightsReceived.
    void addPathQuery(TerrainOfflineAirMapQuery* query, const QGeoCoordinate& startPoint, const QGeoCoordinate& endPoint);

    // The synchronous lookup. Clears error first. True with one height per
    // coordinate when every coordinate has its height source at hand (error set
    // when a tile in memory gave no height, the height then NaN). False when a
    // tile is not in memory yet: its fetch has been started unless a fetch is
    // under way, and altitudes holds the heights found so far.
    bool getAltitudesForCoordinates(const QList<QGeoCoordinate>& coordinates, QList<double>& altitudes, bool& error);

    // The points of a line: n = ceil(distance / 30 m) equal steps in latitude
    // and longitude (n + 1 points, the last being toCoord itself), at most
    // kMaxPathSteps, or [from, to] for coinciding points; with the distances
    // between the first two and the last two points. A line across the
    // antimeridian steps the short way round it, as its distance does.
    static QList<QGeoCoordinate> pathQueryToCoords(const QGeoCoordinate& fromCoord, const QGeoCoordinate& toCoord,
                                                   double& distanceBetween, double& finalDistanceBetween);

    // Drops the requests of query that wait for tiles; they are never answered.
    // A polyline query whose owner went away stops this way.
    void stopRequestData(TerrainOfflineAirMapQuery* query);

    // Number of requests waiting for tiles.
    int queuedRequestCount() const { return _requestQueue.count(); }
    bool isDownloading() const { return _state == Downloading; }

    // The elevation tile that holds a coordinate (column, row of cells of 0.01
    // degree) and its key in the map engine's tile cache.
    int     tileX(double longitude) const;
    int     tileY(double latitude) const;
    static QString tileHash(int x, int y);

    // Where heights of local elevation files come from: true with the height,
    // false when no file answers. By default the toolbox's SRTM file tool.
    using LocalHeightSource = std::function<bool(const QGeoCoordinate& coordinate, double* height)>;
    void setLocalHeightSource(LocalHeightSource source) { _localHeightSource = std::move(source); }

    // Where missing tiles come from. The source starts fetching tile (x, y)
    // and later (never from inside the call) hands the answer to tileFetched()
    // exactly once. By default a tile reply of the map engine, which looks in
    // the tile cache database first and asks the elevation service on a miss.
    using TileSource = std::function<void(int x, int y)>;
    // A new source starts without the old one's back-off.
    void setTileSource(TileSource source)
    {
        _tileSource = std::move(source);
        _fetchBackoff.succeeded();
    }

    // A fetched tile: its bytes in the terrain tile binary form (empty on
    // failure) and the network error, if any.
    void tileFetched(int x, int y, const QByteArray& responseBytes, QNetworkReply::NetworkError error);

    // After a failed fetch the elevation source rests (2 s, doubling up to
    // 60 s): requests for missing tiles then fail without a fetch, and each
    // kind of failure is logged once until a tile arrives again. Tests replace
    // its clock.
    VntRetryBackoff& fetchBackoff() { return _fetchBackoff; }

private slots:
    // A tile reply's answer.
    void _terrainDone(QByteArray responseBytes, QNetworkReply::NetworkError error);

private:
    enum State { Idle, Downloading };
    enum RequestKind { CoordinateRequest, PathRequest };

    struct QueuedRequest {
        quint64                            serial = 0;
        QPointer<TerrainOfflineAirMapQuery> query;
        RequestKind                        kind = CoordinateRequest;
        double                             distanceBetween = 0;
        double                             finalDistanceBetween = 0;
        QList<QGeoCoordinate>              coordinates;
    };

    // The lookup without side effects: false with the first coordinate whose
    // tile is not in memory.
    bool _lookup(const QList<QGeoCoordinate>& coordinates, QList<double>& altitudes, bool& error,
                 QGeoCoordinate* missing);
    // Starts fetching the tile of coordinate unless a fetch is under way.
    void _fetchTileIfIdle(const QGeoCoordinate& coordinate);
    void _defaultFetch(int x, int y);
    QString _getTileHash(const QGeoCoordinate& coordinate) const;
    // Emits the request's answer on its query (when the query still exists).
    void _answer(const QueuedRequest& request, bool success, const QList<double>& heights);
    void _enqueue(QueuedRequest request);
    // Looks at every waiting request again, newest first. Requests that miss
    // the tile named givenUpHash fail; other misses wait (and start a fetch).
    void _walkQueue(const QString& givenUpHash = QString());
    // Every waiting request fails.
    void _tileFailed();

    QList<QueuedRequest>          _requestQueue;
    quint64                       _nextSerial = 1;
    State                         _state = Idle;
    QNetworkAccessManager         _networkManager;
    QMutex                        _tilesMutex;
    QHash<QString, TerrainTile>   _tiles;
    QHash<QString, int>           _invalidTileArrivals;
    AirmapElevationProvider       _elevationProvider;
    LocalHeightSource             _localHeightSource;
    TileSource                    _tileSource;
    VntRetryBackoff               _fetchBackoff;
};

// The process-wide tile manager, created on first use.
TerrainTileManager* terrainTileManager();

//-----------------------------------------------------------------------------
// Heights at a list of coordinates. Requests of all callers are gathered by
// the process-wide batch manager and sent in batches.
class TerrainAtCoordinateQuery : public QObject
{
    Q_OBJECT

public:
    // With autoDelete the query deletes itself (later) after its answer.
    explicit TerrainAtCoordinateQuery(bool autoDelete);

    // An empty list is never answered.
    void requestData(const QList<QGeoCoordinate>& coordinates);
    bool autoDelete() const { return _autoDelete; }

    // The tile manager's synchronous lookup (TerrainTileManager::getAltitudesForCoordinates).
    static bool getAltitudesForCoordinates(const QList<QGeoCoordinate>& coordinates, QList<double>& altitudes, bool& error);

signals:
    // One height per requested coordinate, in order; empty on failure.
    void terrainDataReceived(bool success, QList<double> heights);

private:
    bool _autoDelete;
};

//-----------------------------------------------------------------------------
// Gathers coordinate requests for 500 ms and hands them to the tile manager
// in batches of whole requests, one batch at a time, a batch ending with the
// request that brings it above 50 coordinates. The answer is cut back into
// the callers' parts. A caller deleted before its answer is never called: its
// queued requests are removed, its sent ones become zombies whose part of the
// answer is skipped.
class TerrainAtCoordinateBatchManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int kBatchTimeoutMsecs    = 500;
    static constexpr int kMaxBatchCoordinates  = 50;

    explicit TerrainAtCoordinateBatchManager(QObject* parent = nullptr);

    void addQuery(TerrainAtCoordinateQuery* query, const QList<QGeoCoordinate>& coordinates);

    // Tests drive the gathering time by hand: while held, the batch timer only
    // notes that it runs, and expireBatchTimer() stands for its time-out.
    void holdBatchTimer(bool hold);
    bool batchTimerRunning() const;
    void expireBatchTimer();

    bool isDownloading() const   { return _state == Downloading; }
    int  queuedRequestCount() const { return _requestQueue.count(); }

private slots:
    void _sendNextBatch();
    void _queryObjectDestroyed(QObject* elevationProvider);
    void _coordinateHeights(bool success, QList<double> heights);

private:
    enum State { Idle, Downloading };

    struct QueuedRequest {
        const QObject*                     key = nullptr;   // identity, also after destruction
        QPointer<TerrainAtCoordinateQuery> query;
        QList<QGeoCoordinate>              coordinates;
    };
    struct SentRequest {
        const QObject*                     key = nullptr;
        QPointer<TerrainAtCoordinateQuery> query;
        bool                               queryObjectDestroyed = false;
        int                                count = 0;
    };

    void _startBatchTimer();
    void _finish(TerrainAtCoordinateQuery* query);
    static QString _stateToString(State state);

    QList<QueuedRequest>      _requestQueue;
    QList<SentRequest>        _sentRequests;
    State                     _state = Idle;
    QTimer                    _batchTimer;
    bool                      _timerHeld = false;
    bool                      _heldTimerRunning = false;
    TerrainOfflineAirMapQuery _terrainQuery;
};

// The process-wide batch manager, created on first use.
TerrainAtCoordinateBatchManager* terrainAtCoordinateBatchManager();

//-----------------------------------------------------------------------------
// Heights along one straight line, sampled about every 30 m.
class TerrainPathQuery : public QObject
{
    Q_OBJECT

public:
    struct PathHeightInfo_t {
        double        distanceBetween = 0;       // metres between the first two samples
        double        finalDistanceBetween = 0;  // metres between the last two samples
        QList<double> heights;                   // one per sample, start to end
    };

    // With autoDelete the query deletes itself (later) after its answer.
    explicit TerrainPathQuery(bool autoDelete);

    void requestData(const QGeoCoordinate& fromCoord, const QGeoCoordinate& toCoord);
    // A request still waiting for tiles is dropped and never answered.
    void stopRequestData();

signals:
    // A failed line has no heights but keeps both distances.
    void terrainDataReceived(bool success, const TerrainPathQuery::PathHeightInfo_t& pathHeightInfo);

private slots:
    void _pathHeights(bool success, double distanceBetween, double finalDistanceBetween, QList<double> heights);

private:
    bool                      _autoDelete;
    TerrainOfflineAirMapQuery _terrainQuery;
};

Q_DECLARE_METATYPE(TerrainPathQuery::PathHeightInfo_t)

//-----------------------------------------------------------------------------
// Heights along a polyline, one line segment after the other, 2 ms apart,
// with progress after every segment but the last. A failed segment fails the
// whole query. A stopped query stays silent, unless its last segment was
// already under way.
class TerrainPolyPathQuery : public QObject
{
    Q_OBJECT

public:
    static constexpr int kSegmentIntervalMsecs = 2;

    // With autoDelete the query deletes itself (later) after its answer.
    explicit TerrainPolyPathQuery(bool autoDelete);

    // Starts over with polyPath (earlier results are dropped); fewer than two
    // points answer failure at once.
    void requestData(const QList<QGeoCoordinate>& polyPath);
    // The owner goes away: nothing more is asked for or emitted.
    void stopRequestData();

signals:
    // One entry per segment, in polyline order; empty on failure.
    void terrainDataReceived(bool success, const QList<TerrainPathQuery::PathHeightInfo_t>& rgPathHeightInfo);
    // Segments answered so far.
    void terrainPathDataUpdate(int count);

private slots:
    void _terrainDataReceived(bool success, const TerrainPathQuery::PathHeightInfo_t& pathHeightInfo);

private:
    void _requestNextSegment();
    void _fail();

    bool                                   _stop = false;
    bool                                   _autoDelete;
    int                                    _curIndex = 0;
    QList<QGeoCoordinate>                  _rgCoords;
    QList<TerrainPathQuery::PathHeightInfo_t> _rgPathHeightInfo;
    TerrainPathQuery                       _pathQuery;
    QTimer                                 _segmentTimer;
};
