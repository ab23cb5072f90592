/*
 * Answers requests for terrain heights at points, along a line and along a polyline. Point
 * requests are collected by the batch manager into one combined list, while path requests go to
 * the tile manager as a row of sample points. The tile manager looks in local elevation data
 * first, then in its in-memory tiles; when a tile is missing it queues the request, fetches one
 * tile at a time and walks the queue again after each arrival. Answers come back as signals,
 * sometimes from inside the requesting call, so receivers must be connected before they ask.
 */
#include "TerrainQuery.h"

#include "MorvikTerrainController.h"
#include "QGeoTiledMapReplyVnt.h"
#include "UrlFactory.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntMapEngine.h"
#include "VntToolbox.h"

#include <QCoreApplication>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <limits>
#include <QSslSocket>
#include <QtLocation/private/qgeotilespec_p.h>

#include <cmath>
#include <limits>

VNT_LOGGING_CATEGORY(TerrainQueryLog, "TerrainQueryLog")
VNT_LOGGING_CATEGORY(TerrainQueryVerboseLog, "TerrainQueryVerboseLog")

const QString TerrainTileManager::kElevationMapType = QStringLiteral("Airmap Elevation");

namespace {

// The elevation provider ignores the zoom level; tiles are always asked at 1.
constexpr int kTileZoom = 1;

} // namespace

//-----------------------------------------------------------------------------
// TerrainOfflineAirMapQuery

TerrainOfflineAirMapQuery::TerrainOfflineAirMapQuery(QObject* parent)
    : TerrainQueryInterface(parent)
{
    qCDebug(TerrainQueryVerboseLog) << "supportsSsl" << QSslSocket::supportsSsl()
                                    << "sslLibraryBuildVersionString" << QSslSocket::sslLibraryBuildVersionString();
}

void TerrainOfflineAirMapQuery::requestCoordinateHeights(const QList<QGeoCoordinate>& coordinates)
{
    if (coordinates.isEmpty()) {
        return;
    }
    terrainTileManager()->addCoordinateQuery(this, coordinates);
}

void TerrainOfflineAirMapQuery::requestPathHeights(const QGeoCoordinate& fromCoord, const QGeoCoordinate& toCoord)
{
    terrainTileManager()->addPathQuery(this, fromCoord, toCoord);
}

void TerrainOfflineAirMapQuery::requestCarpetHeights(const QGeoCoordinate& swCoord, const QGeoCoordinate& neCoord, bool statsOnly)
{
    Q_UNUSED(swCoord)
    Q_UNUSED(neCoord)
    Q_UNUSED(statsOnly)
    qWarning() << "Carpet queries are currently not supported from offline air map data";
}

//-----------------------------------------------------------------------------
// TerrainTileManager

TerrainTileManager* terrainTileManager()
{
    // The initialisation of a function-local static is safe against concurrent
    // first calls. The manager goes with the application object, while the
    // event loop machinery its network access manager needs still exists.
    static TerrainTileManager* const manager = [] {
        auto* created = new TerrainTileManager;
        qAddPostRoutine([] { delete terrainTileManager(); });
        return created;
    }();
    return manager;
}

TerrainTileManager::TerrainTileManager(QObject* parent)
    : QObject(parent)
{
    // Local elevation files are tried before the tiles. Without an application, toolbox or terrain
    // controller this reports false, which sends the lookup on to the tiles instead of failing it.
    _localHeightSource = [](const QGeoCoordinate& coordinate, double* height) {
        VntToolbox* toolbox = vntApp() ? vntApp()->toolbox() : nullptr;
        MorvikTerrainController* files = toolbox ? toolbox->morvikTerrainController() : nullptr;
        return files && files->getAltitude(coordinate, height);
    };
    _tileSource = [this](int x, int y) { _defaultFetch(x, y); };
}

TerrainTileManager::~TerrainTileManager()
{
    // Downloads still under way go with the manager, and before the network
    // access manager they use.
    qDeleteAll(findChildren<QGeoTiledMapReplyVnt*>(QString(), Qt::FindDirectChildrenOnly));
}

int TerrainTileManager::tileX(double longitude) const
{
    return _elevationProvider.lonToTileX(longitude, kTileZoom);
}

int TerrainTileManager::tileY(double latitude) const
{
    return _elevationProvider.latToTileY(latitude, kTileZoom);
}

// Storing and looking up both build their key here, with the same map type and zoom, so a tile
// that tileFetched stores under its x and y is found again from a coordinate inside it.
QString TerrainTileManager::tileHash(int x, int y)
{
    return VntMapEngine::tileHash(kElevationMapType, x, y, kTileZoom);
}

QString TerrainTileManager::_getTileHash(const QGeoCoordinate& coordinate) const
{
    const QString hash = tileHash(tileX(coordinate.longitude()), tileY(coordinate.latitude()));
    qCDebug(TerrainQueryVerboseLog) << "Computing unique tile hash for " << coordinate << hash;
    return hash;
}

QList<QGeoCoordinate> TerrainTileManager::pathQueryToCoords(const QGeoCoordinate& fromCoord, const QGeoCoordinate& toCoord,
                                                            double& distanceBetween, double& finalDistanceBetween)
{
    QList<QGeoCoordinate> coordinates;
    const double distance = fromCoord.distanceTo(toCoord);
    // The step count is capped, so a very long path gets wider intervals instead of a longer list.
    // A distance of 0 gives 0 steps; that case still returns two points, so there is an interval
    // to report, with a length of 0.
    const int steps = static_cast<int>(std::min(std::ceil(distance / kPathSampleSpacing), double(kMaxPathSteps)));

    if (steps == 0) {
        coordinates << fromCoord << toCoord;
        distanceBetween = finalDistanceBetween = distance;
    } else {
        // Takes the short way across the 180 degree meridian. From 179 to -179 the raw span is
        // -358, which becomes 2; with four steps of 0.5 the samples are 179, 179.5, 180, -179.5
        // and -179, because longitudes beyond 180 are wrapped back.
        double lonSpan = toCoord.longitude() - fromCoord.longitude();
        if (lonSpan > 180) {
            lonSpan -= 360;
        } else if (lonSpan < -180) {
            lonSpan += 360;
        }
        const double latStep = (toCoord.latitude() - fromCoord.latitude()) / steps;
        const double lonStep = lonSpan / steps;
        coordinates.reserve(steps + 1);
        for (int i = 0; i <= steps; i++) {
            double longitude = fromCoord.longitude() + i * lonStep;
            if (longitude > 180) {
                longitude -= 360;
            } else if (longitude < -180) {
                longitude += 360;
            }
            coordinates.append(QGeoCoordinate(fromCoord.latitude() + i * latStep, longitude));
        }
        // The last sample is set to the exact end, so rounding in the steps cannot move it. The
        // last interval is measured on its own, as equal steps in degrees are not exactly equal in
        // metres.
        coordinates.last() = toCoord;
        distanceBetween      = coordinates[0].distanceTo(coordinates[1]);
        finalDistanceBetween = coordinates[steps - 1].distanceTo(coordinates[steps]);
    }

    qCDebug(TerrainQueryLog) << "TerrainTileManager::pathQueryToCoords fromCoord:toCoord:distanceBetween:finalDisanceBetween:coordCount"
                             << fromCoord << toCoord << distanceBetween << finalDistanceBetween << coordinates.count();
    return coordinates;
}

// Appends one height per coordinate, in order, and returns true, or stops at the first coordinate
// whose tile is not in memory and returns false. The list is not cleared first and may hold part
// of the heights after false, so it is only to be used after true. error can be set with either
// result; together with true it means that at least one entry is NaN.
bool TerrainTileManager::_lookup(const QList<QGeoCoordinate>& coordinates, QList<double>& altitudes, bool& error,
                                 QGeoCoordinate* missing)
{
    error = false;
    altitudes.reserve(altitudes.count() + coordinates.count());
    for (const QGeoCoordinate& coordinate : coordinates) {
        // The lock is taken anew for each coordinate, so a long list leaves gaps in which another
        // thread can get at the tiles.
        QMutexLocker lock(&_tilesMutex);

        // A coordinate without a position (NaN) has no tile: it fails the
        // query rather than being turned into a tile number.
        if (!coordinate.isValid()) {
            error = true;
            altitudes.append(std::numeric_limits<double>::quiet_NaN());
            continue;
        }

        double height = 0;
        if (_localHeightSource && _localHeightSource(coordinate, &height)) {
            altitudes.append(height);
            continue;
        }

        const auto tile = _tiles.constFind(_getTileHash(coordinate));
        if (tile == _tiles.constEnd()) {
            if (missing) {
                *missing = coordinate;
            }
            return false;
        }
        const double elevation = tile->elevation(coordinate);
        if (std::isnan(elevation)) {
            // A NaN does not end the loop: the list stays aligned with the coordinates, and a tile
            // missing further on is still noticed and can be fetched.
            error = true;
            qCWarning(TerrainQueryLog) << "TerrainTileManager::getAltitudesForCoordinates Internal Error: missing elevation in tile cache";
        }
        altitudes.append(elevation);
    }
    return true;
}

// Does not wait for a download: on a missing tile it starts a fetch, unless one is under way, and
// returns false. The caller has to ask again later or queue a request, as addCoordinateQuery and
// addPathQuery do. Only the first missing coordinate is passed on, so a list that spans three
// absent tiles needs three fetches, one after the other.
bool TerrainTileManager::getAltitudesForCoordinates(const QList<QGeoCoordinate>& coordinates, QList<double>& altitudes, bool& error)
{
    QGeoCoordinate missing;
    if (_lookup(coordinates, altitudes, error, &missing)) {
        return true;
    }
    _fetchTileIfIdle(missing);
    return false;
}

void TerrainTileManager::_fetchTileIfIdle(const QGeoCoordinate& coordinate)
{
    // Only one fetch runs at a time. A queued request that needs another tile gets its turn when
    // _walkQueue runs after the current answer and finds that tile still missing.
    if (_state == Downloading) {
        return;
    }
    // Set before the back-off test as well, so that further misses before the zero timer fires do
    // not schedule a second round of failures.
    _state = Downloading;
    if (!_fetchBackoff.mayTry()) {
        // The source failed lately: the waiting requests fail without asking
        // it again, answered later as a fetch would be.
        QTimer::singleShot(0, this, [this]() {
            _state = Idle;
            _tileFailed();
        });
        return;
    }
    // The source answers later, never from inside this call, so no answer
    // (and no lock) is taken while a lookup is under way.
    if (_tileSource) {
        // Whatever _tileSource does, it must end in tileFetched with this x and y, also after a
        // failure: until _state is back at Idle, no other tile is asked for.
        _tileSource(tileX(coordinate.longitude()), tileY(coordinate.latitude()));
    }
}

void TerrainTileManager::_defaultFetch(int x, int y)
{
    UrlFactory* urlFactory = getVntMapEngine()->urlFactory();
    const QNetworkRequest request = urlFactory->getTileURL(kElevationMapType, x, y, kTileZoom, &_networkManager);
    const QGeoTileSpec spec(QStringLiteral("vantora"), UrlFactory::getIdFromType(kElevationMapType), kTileZoom, x, y);
    // The reply is a direct child of the manager, which is how the destructor finds and deletes
    // it. The tile spec carries x and y through the download, and _terrainDone reads them back
    // from it.
    auto* reply = new QGeoTiledMapReplyVnt(&_networkManager, request, spec, nullptr, this);
    connect(reply, &QGeoTiledMapReplyVnt::terrainDone, this, &TerrainTileManager::_terrainDone);
}

void TerrainTileManager::_terrainDone(QByteArray responseBytes, QNetworkReply::NetworkError error)
{
    auto* reply = qobject_cast<QGeoTiledMapReplyVnt*>(sender());
    if (!reply) {
        _state = Idle;
        qCWarning(TerrainQueryLog) << "Elevation tile fetched but invalid reply data type.";
        return;
    }
    const QGeoTileSpec spec = reply->tileSpec();
    // The reply has said all it will; later signals of it are of no interest.
    reply->disconnect(this);
    reply->deleteLater();
    tileFetched(spec.x(), spec.y(), responseBytes, error);
}

void TerrainTileManager::tileFetched(int x, int y, const QByteArray& responseBytes, QNetworkReply::NetworkError error)
{
    // Back to Idle before the queue is touched: _walkQueue and the receivers of the answers may
    // start the next fetch, and _fetchTileIfIdle does nothing while the state is Downloading.
    _state = Idle;

    if (error != QNetworkReply::NoError) {
        // What failed() returns decides only about the warning; the waiting requests are failed
        // either way.
        if (_fetchBackoff.failed(QString::number(int(error)))) {
            qCWarning(TerrainQueryLog) << "Elevation tile fetching returned error (" << error << ")";
        }
        _tileFailed();
        return;
    }
    if (responseBytes.isEmpty()) {
        if (_fetchBackoff.failed(QStringLiteral("empty"))) {
            qCWarning(TerrainQueryLog) << "Error in fetching elevation tile. Empty response.";
        }
        _tileFailed();
        return;
    }
    // The back-off is told of a success before the tile is parsed. Bytes that arrive but make no
    // valid tile therefore do not count as a failed fetch; they are counted per tile in
    // _invalidTileArrivals instead.
    _fetchBackoff.succeeded();

    qCDebug(TerrainQueryLog) << "Received some bytes of terrain data: " << responseBytes.size();
    const QString hash = tileHash(x, y);
    TerrainTile tile(responseBytes);
    QString givenUpHash;
    if (tile.isValid()) {
        QMutexLocker lock(&_tilesMutex);
        _tiles.insert(hash, tile);
        _invalidTileArrivals.remove(hash);
    } else {
        qCWarning(TerrainQueryLog) << "Received invalid tile";
        // Below the limit nothing is stored, so _walkQueue finds the tile still missing and can
        // fetch it again. At the limit the count is dropped and the hash goes to _walkQueue, which
        // fails the requests that stop at this tile; a later request for it begins a new count. A
        // valid tile clears the count too.
        const int arrivals = ++_invalidTileArrivals[hash];
        if (arrivals >= kInvalidTileTries) {
            qCWarning(TerrainQueryLog) << "Giving up elevation tile" << hash << "after" << arrivals << "invalid answers";
            _invalidTileArrivals.remove(hash);
            givenUpHash = hash;
        }
    }

    _walkQueue(givenUpHash);
    qCDebug(TerrainQueryLog) << "_requestQueue count: " << _requestQueue.count();
}

void TerrainTileManager::_walkQueue(const QString& givenUpHash)
{
    // Receivers may add requests (appended, looked at with the next answer) or
    // stop queries while the queue is walked, so requests are found again by
    // serial number rather than by index.
    QList<quint64> serials;
    serials.reserve(_requestQueue.count());
    for (const QueuedRequest& request : qAsConst(_requestQueue)) {
        // Prepending puts the newest request first: a queue with the serials 4, 5 and 6 is walked
        // as 6, 5, 4.
        serials.prepend(request.serial);
    }

    for (quint64 serial : qAsConst(serials)) {
        int index = -1;
        for (int i = 0; i < _requestQueue.count(); i++) {
            if (_requestQueue[i].serial == serial) {
                index = i;
                break;
            }
        }
        if (index < 0) {
            continue;
        }
        if (!_requestQueue[index].query) {
            // Its query object is gone: nobody to answer.
            _requestQueue.removeAt(index);
            continue;
        }

        QList<double> altitudes;
        bool error = false;
        QGeoCoordinate missing;
        if (!_lookup(_requestQueue[index].coordinates, altitudes, error, &missing)) {
            // A request that stops at the given-up tile is failed, as it would otherwise ask for
            // that tile again. A request that misses a different tile stays queued; the first such
            // miss starts the next fetch, and the ones after it find the state at Downloading and
            // just wait.
            if (!givenUpHash.isEmpty() && _getTileHash(missing) == givenUpHash) {
                const QueuedRequest request = _requestQueue.takeAt(index);
                _answer(request, false, QList<double>());
            } else {
                _fetchTileIfIdle(missing);
            }
            continue;
        }

        // Taken out of the queue and held as a copy before it is answered, because the receiver
        // may add or stop requests, which can move or remove the entries of the queue.
        const QueuedRequest request = _requestQueue.takeAt(index);
        if (error) {
            qCWarning(TerrainQueryLog) << "_terrainDone(coordinateQuery): signalling failure due to internal error";
            _answer(request, false, QList<double>());
        } else {
            qCDebug(TerrainQueryLog) << "_terrainDone(coordinateQuery): All altitudes taken from cached data";
            _answer(request, true, altitudes);
        }
    }
}

void TerrainTileManager::_tileFailed()
{
    // Requests added by the receivers of these failures wait for the next tile.
    const QList<QueuedRequest> failed = _requestQueue;
    _requestQueue.clear();
    for (const QueuedRequest& request : failed) {
        _answer(request, false, QList<double>());
    }
}

// A query object that was deleted while its request waited gets no answer. For a path, the
// distances are passed on with a failure too; only the heights are empty then.
void TerrainTileManager::_answer(const QueuedRequest& request, bool success, const QList<double>& heights)
{
    TerrainOfflineAirMapQuery* query = request.query.data();
    if (!query) {
        return;
    }
    if (request.kind == CoordinateRequest) {
        emit query->coordinateHeightsReceived(success, heights);
    } else {
        emit query->pathHeightsReceived(success, request.distanceBetween, request.finalDistanceBetween, heights);
    }
}

void TerrainTileManager::_enqueue(QueuedRequest request)
{
    // Serials rise in queue order and are not used twice, which lets _walkQueue recognise a
    // request after others around it have been removed.
    request.serial = _nextSerial++;
    _requestQueue.append(std::move(request));
}

void TerrainTileManager::addCoordinateQuery(TerrainOfflineAirMapQuery* query, const QList<QGeoCoordinate>& coordinates)
{
    qCDebug(TerrainQueryLog) << "TerrainTileManager::addCoordinateQuery count" << coordinates.count();
    if (coordinates.isEmpty()) {
        return;
    }

    QList<double> altitudes;
    bool error = false;
    // With every height at hand the signal is sent from inside this call. Otherwise a fetch is
    // already under way before the request is queued below; that order works because the tile
    // source answers later, not from inside the lookup.
    if (getAltitudesForCoordinates(coordinates, altitudes, error)) {
        if (error) {
            qCWarning(TerrainQueryLog) << "addCoordinateQuery: signalling failure due to internal error";
            emit query->coordinateHeightsReceived(false, QList<double>());
        } else {
            qCDebug(TerrainQueryLog) << "addCoordinateQuery: All altitudes taken from cached data";
            emit query->coordinateHeightsReceived(true, altitudes);
        }
        return;
    }

    QueuedRequest request;
    request.query       = query;
    request.kind        = CoordinateRequest;
    request.coordinates = coordinates;
    _enqueue(std::move(request));
}

void TerrainTileManager::addPathQuery(TerrainOfflineAirMapQuery* query, const QGeoCoordinate& startPoint, const QGeoCoordinate& endPoint)
{
    double distanceBetween = 0;
    double finalDistanceBetween = 0;
    // The distances are worked out once here and kept in the request, so that an answer sent after
    // a download reports the same values as an immediate one.
    const QList<QGeoCoordinate> coordinates = pathQueryToCoords(startPoint, endPoint, distanceBetween, finalDistanceBetween);

    QList<double> altitudes;
    bool error = false;
    if (getAltitudesForCoordinates(coordinates, altitudes, error)) {
        if (error) {
            qCWarning(TerrainQueryLog) << "addPathQuery: signalling failure due to internal error";
            emit query->pathHeightsReceived(false, distanceBetween, finalDistanceBetween, QList<double>());
        } else {
            qCDebug(TerrainQueryLog) << "addPathQuery: All altitudes taken from cached data";
            emit query->pathHeightsReceived(true, distanceBetween, finalDistanceBetween, altitudes);
        }
        return;
    }

    qCDebug(TerrainQueryLog) << "TerrainTileManager::addPathQuery queue count" << _requestQueue.count();
    QueuedRequest request;
    request.query                = query;
    request.kind                 = PathRequest;
    request.distanceBetween      = distanceBetween;
    request.finalDistanceBetween = finalDistanceBetween;
    request.coordinates          = coordinates;
    _enqueue(std::move(request));
}

void TerrainTileManager::stopRequestData(TerrainOfflineAirMapQuery* query)
{
    // Only the stopped query's requests go; every other waiting request keeps
    // its place and is answered with the next tile.
    for (int i = _requestQueue.count() - 1; i >= 0; i--) {
        // The queue is walked from its end so that removeAt does not shift entries still to be
        // visited. Requests whose query object is gone are swept out as well.
        if (_requestQueue[i].query == query || !_requestQueue[i].query) {
            _requestQueue.removeAt(i);
        }
    }
}

//-----------------------------------------------------------------------------
// TerrainAtCoordinateQuery

TerrainAtCoordinateQuery::TerrainAtCoordinateQuery(bool autoDelete)
    : QObject(nullptr)
    , _autoDelete(autoDelete)
{
}

// This only queues the request: the heights arrive through terrainDataReceived after the batch
// timer has run out, in the order of the coordinates. An empty list gets no signal at all.
void TerrainAtCoordinateQuery::requestData(const QList<QGeoCoordinate>& coordinates)
{
    if (coordinates.isEmpty()) {
        return;
    }
    terrainAtCoordinateBatchManager()->addQuery(this, coordinates);
}

bool TerrainAtCoordinateQuery::getAltitudesForCoordinates(const QList<QGeoCoordinate>& coordinates, QList<double>& altitudes, bool& error)
{
    return terrainTileManager()->getAltitudesForCoordinates(coordinates, altitudes, error);
}

//-----------------------------------------------------------------------------
// TerrainAtCoordinateBatchManager

TerrainAtCoordinateBatchManager* terrainAtCoordinateBatchManager()
{
    static TerrainAtCoordinateBatchManager* const manager = [] {
        auto* created = new TerrainAtCoordinateBatchManager;
        qAddPostRoutine([] { delete terrainAtCoordinateBatchManager(); });
        return created;
    }();
    return manager;
}

TerrainAtCoordinateBatchManager::TerrainAtCoordinateBatchManager(QObject* parent)
    : QObject(parent)
{
    _batchTimer.setSingleShot(true);
    _batchTimer.setInterval(kBatchTimeoutMsecs);
    connect(&_batchTimer, &QTimer::timeout, this, &TerrainAtCoordinateBatchManager::_sendNextBatch);
    connect(&_terrainQuery, &TerrainQueryInterface::coordinateHeightsReceived,
            this, &TerrainAtCoordinateBatchManager::_coordinateHeights);
}

// While held, _heldTimerRunning stands in for the real timer and only expireBatchTimer ends the
// wait, so batches can be stepped by hand. A switch in either direction drops a running wait;
// requests already queued then go out after the next start of the timer.
void TerrainAtCoordinateBatchManager::holdBatchTimer(bool hold)
{
    _timerHeld = hold;
    _heldTimerRunning = false;
    _batchTimer.stop();
}

bool TerrainAtCoordinateBatchManager::batchTimerRunning() const
{
    return _timerHeld ? _heldTimerRunning : _batchTimer.isActive();
}

void TerrainAtCoordinateBatchManager::expireBatchTimer()
{
    if (_timerHeld && _heldTimerRunning) {
        _heldTimerRunning = false;
        _sendNextBatch();
    }
}

void TerrainAtCoordinateBatchManager::_startBatchTimer()
{
    if (_timerHeld) {
        _heldTimerRunning = true;
    } else {
        _batchTimer.start();
    }
}

QString TerrainAtCoordinateBatchManager::_stateToString(State state)
{
    switch (state) {
    case Idle:        return QStringLiteral("Idle");
    case Downloading: return QStringLiteral("Downloading");
    }
    return QStringLiteral("State unknown");
}

void TerrainAtCoordinateBatchManager::addQuery(TerrainAtCoordinateQuery* query, const QList<QGeoCoordinate>& coordinates)
{
    if (coordinates.isEmpty()) {
        return;
    }
    // One query may be queued several times; the unique connection keeps its destruction from
    // being reported once per request.
    connect(query, &QObject::destroyed, this, &TerrainAtCoordinateBatchManager::_queryObjectDestroyed, Qt::UniqueConnection);
    // The key is kept beside the guarded pointer because Qt clears QPointer guards before it emits
    // destroyed(), so _queryObjectDestroyed has only the plain address left to compare.
    _requestQueue.append({query, query, coordinates});
    // A running timer is not restarted: a batch leaves at most 500 ms after
    // the first request that found the timer idle.
    if (!batchTimerRunning()) {
        _startBatchTimer();
    }
}

void TerrainAtCoordinateBatchManager::_sendNextBatch()
{
    qCDebug(TerrainQueryLog) << "TerrainAtCoordinateBatchManager::_sendNextBatch _state:_requestQueue.count:_sentRequests.count"
                             << _stateToString(_state) << _requestQueue.count() << _sentRequests.count();

    // One batch at a time: the answer does not say which requests it belongs to, so
    // _coordinateHeights pairs it with whatever _sentRequests holds. Sending another batch now
    // would overwrite that list.
    if (_state != Idle) {
        qCDebug(TerrainQueryLog) << "TerrainAtCoordinateBatchManager::_sendNextBatch waiting for current batch, restarting timer";
        _startBatchTimer();
        return;
    }
    if (_requestQueue.isEmpty()) {
        return;
    }

    _sentRequests.clear();
    QList<QGeoCoordinate> coordinates;
    int taken = 0;
    for (const QueuedRequest& request : qAsConst(_requestQueue)) {
        _sentRequests.append({request.key, request.query, false, int(request.coordinates.count())});
        coordinates += request.coordinates;
        taken++;
        // Tested after the request has been added, so a request is never split: the batch can pass
        // the limit by up to the size of its last request, and the first request is taken however
        // long it is.
        if (coordinates.count() > kMaxBatchCoordinates) {
            break;
        }
    }
    _requestQueue.erase(_requestQueue.begin(), _requestQueue.begin() + taken);

    qCDebug(TerrainQueryLog) << "TerrainAtCoordinateBatchManager::_sendNextBatch requesting next batch _state:_requestQueue.count:_sentRequests.count"
                             << _stateToString(_state) << _requestQueue.count() << _sentRequests.count();

    // The state, the queue and _sentRequests are settled before the call because the answer may
    // arrive from inside it, as addCoordinateQuery does when no tile is missing. Setting the state
    // afterwards would leave it at Downloading with nothing under way.
    _state = Downloading;
    _terrainQuery.requestCoordinateHeights(coordinates);
}

void TerrainAtCoordinateBatchManager::_queryObjectDestroyed(QObject* elevationProvider)
{
    qCDebug(TerrainQueryLog) << "_TerrainAtCoordinateQueryDestroyed TerrainAtCoordinateQuery" << static_cast<void*>(elevationProvider);

    for (int i = _requestQueue.count() - 1; i >= 0; i--) {
        if (_requestQueue[i].key == elevationProvider) {
            qCDebug(TerrainQueryLog) << "Removing deleted provider from _requestQueue index:terrainAtCoordinateQuery"
                                     << i << static_cast<void*>(elevationProvider);
            _requestQueue.removeAt(i);
        }
    }
    for (int i = 0; i < _sentRequests.count(); i++) {
        if (_sentRequests[i].key == elevationProvider) {
            qCDebug(TerrainQueryLog) << "Zombieing deleted provider from _sentRequests index:terrainAtCoordinateQuery"
                                     << static_cast<void*>(elevationProvider);
            // A sent request is only marked, not removed, because its count is still needed to
            // find where the heights of the next query begin.
            _sentRequests[i].queryObjectDestroyed = true;
        }
    }
}

void TerrainAtCoordinateBatchManager::_finish(TerrainAtCoordinateQuery* query)
{
    if (query->autoDelete()) {
        query->deleteLater();
    }
}

void TerrainAtCoordinateBatchManager::_coordinateHeights(bool success, QList<double> heights)
{
    _state = Idle;
    qCDebug(TerrainQueryLog) << "TerrainAtCoordinateBatchManager::_coordinateHeights signalled success:count" << success << heights.count();

    // Receivers may queue new requests or delete queries while being answered:
    // the batch is taken out first and every query is reached through its
    // guard.
    const QList<SentRequest> sent = _sentRequests;
    _sentRequests.clear();

    int offset = 0;
    for (const SentRequest& request : sent) {
        TerrainAtCoordinateQuery* query = request.query.data();
        if (!request.queryObjectDestroyed && query) {
            disconnect(query, &QObject::destroyed, this, &TerrainAtCoordinateBatchManager::_queryObjectDestroyed);
            if (success) {
                qCDebug(TerrainQueryVerboseLog) << "TerrainAtCoordinateBatchManager::_coordinateHeights returned TerrainCoordinateQuery:count"
                                                << static_cast<void*>(query) << request.count;
                // Each query gets its own slice of the combined list. With requests of 3 and 2
                // coordinates, the first gets heights 0 to 2 and the second, at offset 3, heights
                // 3 and 4.
                emit query->terrainDataReceived(true, heights.mid(offset, request.count));
            } else {
                emit query->terrainDataReceived(false, QList<double>());
            }
            _finish(query);
        }
        offset += request.count;
    }

    // Also after a failure: the queries behind this batch still go out.
    if (!_requestQueue.isEmpty() && !batchTimerRunning()) {
        _startBatchTimer();
    }
}

//-----------------------------------------------------------------------------
// TerrainPathQuery

TerrainPathQuery::TerrainPathQuery(bool autoDelete)
    : _autoDelete(autoDelete)
{
    // Registration lets the struct travel through queued connections; the static makes it run
    // once, however many queries are created.
    static const int registered = qRegisterMetaType<TerrainPathQuery::PathHeightInfo_t>("TerrainPathQuery::PathHeightInfo_t");
    Q_UNUSED(registered)
    connect(&_terrainQuery, &TerrainQueryInterface::pathHeightsReceived, this, &TerrainPathQuery::_pathHeights);
}

void TerrainPathQuery::requestData(const QGeoCoordinate& fromCoord, const QGeoCoordinate& toCoord)
{
    _terrainQuery.requestPathHeights(fromCoord, toCoord);
}

// Removes this object's requests that still wait in the tile manager. A download under way goes
// on, and a valid tile from it is still stored for later requests.
void TerrainPathQuery::stopRequestData()
{
    terrainTileManager()->stopRequestData(&_terrainQuery);
}

void TerrainPathQuery::_pathHeights(bool success, double distanceBetween, double finalDistanceBetween, QList<double> heights)
{
    // Failures are passed on as well, with empty heights but the distances filled in. deleteLater
    // keeps this object alive until control is back in the event loop, so the signal that led here
    // can still return through it.
    PathHeightInfo_t info;
    info.distanceBetween      = distanceBetween;
    info.finalDistanceBetween = finalDistanceBetween;
    info.heights              = heights;
    emit terrainDataReceived(success, info);
    if (_autoDelete) {
        deleteLater();
    }
}

//-----------------------------------------------------------------------------
// TerrainPolyPathQuery

TerrainPolyPathQuery::TerrainPolyPathQuery(bool autoDelete)
    : _autoDelete(autoDelete)
    , _pathQuery(false)
{
    // _pathQuery is a member reused for each segment, so it is built without auto-delete: deleting
    // it by itself would destroy a part of this object.
    connect(&_pathQuery, &TerrainPathQuery::terrainDataReceived, this, &TerrainPolyPathQuery::_terrainDataReceived);
    _segmentTimer.setSingleShot(true);
    _segmentTimer.setInterval(kSegmentIntervalMsecs);
    connect(&_segmentTimer, &QTimer::timeout, this, &TerrainPolyPathQuery::_requestNextSegment);
}

void TerrainPolyPathQuery::requestData(const QList<QGeoCoordinate>& polyPath)
{
    qCDebug(TerrainQueryLog) << "TerrainPolyPathQuery::requestData count" << polyPath.count();

    _segmentTimer.stop();
    _rgCoords = polyPath;
    _curIndex = 0;
    _stop     = false;
    _rgPathHeightInfo.clear();

    // Two points are the least that make a segment. Fewer are answered with a failure from inside
    // this call, which with auto-delete also ends the object.
    if (_rgCoords.count() < 2) {
        qCWarning(TerrainQueryLog) << "TerrainPolyPathQuery::requestData a polyline needs at least two points";
        _fail();
        return;
    }
    _pathQuery.requestData(_rgCoords[0], _rgCoords[1]);
}

void TerrainPolyPathQuery::stopRequestData()
{
    _stop = true;
    _segmentTimer.stop();
    _pathQuery.stopRequestData();
}

// One failed segment fails the whole polyline: the segments gathered so far are discarded and the
// signal carries an empty list.
void TerrainPolyPathQuery::_fail()
{
    _rgPathHeightInfo.clear();
    emit terrainDataReceived(false, _rgPathHeightInfo);
    if (_autoDelete) {
        deleteLater();
    }
}

void TerrainPolyPathQuery::_requestNextSegment()
{
    // _curIndex counts the segments already answered and so is also the index of the next
    // segment's start. Both ends have to exist before the segment is asked for.
    if (_rgCoords.count() >= _curIndex + 2) {
        _pathQuery.requestData(_rgCoords[_curIndex], _rgCoords[_curIndex + 1]);
    }
}

void TerrainPolyPathQuery::_terrainDataReceived(bool success, const TerrainPathQuery::PathHeightInfo_t& pathHeightInfo)
{
    qCDebug(TerrainQueryLog) << "TerrainPolyPathQuery::_terrainDataReceived success:_curIndex" << success << _curIndex;

    if (!success) {
        _fail();
        return;
    }

    _rgPathHeightInfo.append(pathHeightInfo);
    _curIndex++;
    // A path of n points has n - 1 segments. With three points the index is 1 after the first
    // answer, which is below 2, and 2 after the second, which completes the path.
    if (_curIndex >= _rgCoords.count() - 1) {
        qCDebug(TerrainQueryLog) << "TerrainPolyPathQuery::_terrainDataReceived complete";
        emit terrainDataReceived(true, _rgPathHeightInfo);
        if (_autoDelete) {
            deleteLater();
        }
        return;
    }

    // Reached when a segment is answered after a stop with more segments to go: the points are
    // cleared and no signal is sent, so the chain of requests ends here.
    if (_stop) {
        _curIndex = 0;
        _rgCoords.clear();
        return;
    }

    // Started before the signal, so that a receiver calling stopRequestData from
    // terrainPathDataUpdate stops the timer too. The timer puts a pause between one answer and the
    // next request, and the signal carries the number of segments done.
    _segmentTimer.start();
    emit terrainPathDataUpdate(_curIndex);
}
