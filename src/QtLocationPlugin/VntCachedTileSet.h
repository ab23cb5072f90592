#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QObject>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(VntCachedTileSetLog)

class QNetworkAccessManager;
class VntMapEngineManager;
class VntTile;

// One offline area of the tile cache as the offline-map view sees it: its
// description (name, map type, rectangle, zoom range, creation date, id) and
// its counters (expected, unique, saved, failed).
//
// The set also downloads its missing tiles: it asks the cache worker for
// batches of tiles still to fetch, keeps a bounded number of requests in
// flight, stores every answer in the cache and records each tile's download
// state in the cache's download list, so an interrupted download resumes
// where it stopped.
//
// A record may be created on the tile cache worker thread; it is moved to the
// main thread before it is handed over and is used only there afterwards. The
// download runs on the GUI thread; it never waits for the cache worker.
class VntCachedTileSet : public QObject
{
    Q_OBJECT

public:
    explicit VntCachedTileSet(const QString& name);
    ~VntCachedTileSet() override;

    Q_PROPERTY(QString     name             READ name             NOTIFY nameChanged)
    Q_PROPERTY(QString     mapTypeStr       READ mapTypeStr       CONSTANT)
    Q_PROPERTY(double      topleftLon       READ topleftLon       CONSTANT)
    Q_PROPERTY(double      topleftLat       READ topleftLat       CONSTANT)
    Q_PROPERTY(double      bottomRightLon   READ bottomRightLon   CONSTANT)
    Q_PROPERTY(double      bottomRightLat   READ bottomRightLat   CONSTANT)
    Q_PROPERTY(int         minZoom          READ minZoom          CONSTANT)
    Q_PROPERTY(int         maxZoom          READ maxZoom          CONSTANT)
    Q_PROPERTY(quint32     totalTileCount   READ totalTileCount   NOTIFY totalTileCountChanged)
    Q_PROPERTY(qulonglong  totalTilesSize   READ totalTilesSize   NOTIFY totalTilesSizeChanged)
    Q_PROPERTY(quint32     uniqueTileCount  READ uniqueTileCount  NOTIFY uniqueTileCountChanged)
    Q_PROPERTY(qulonglong  uniqueTileSize   READ uniqueTileSize   NOTIFY uniqueTileSizeChanged)
    Q_PROPERTY(quint32     savedTileCount   READ savedTileCount   NOTIFY savedTileCountChanged)
    Q_PROPERTY(qulonglong  savedTileSize    READ savedTileSize    NOTIFY savedTileSizeChanged)
    Q_PROPERTY(QDateTime   creationDate     READ creationDate     CONSTANT)
    Q_PROPERTY(bool        complete         READ complete         NOTIFY completeChanged)
    Q_PROPERTY(bool        defaultSet       READ defaultSet       CONSTANT)
    Q_PROPERTY(qulonglong  setID            READ setID            CONSTANT)
    Q_PROPERTY(bool        deleting         READ deleting         NOTIFY deletingChanged)
    Q_PROPERTY(bool        downloading      READ downloading      NOTIFY downloadingChanged)
    Q_PROPERTY(quint32     errorCount       READ errorCount       NOTIFY errorCountChanged)
    // Why the first tile of the download failed (empty without failures).
    Q_PROPERTY(QString     firstError       READ firstError       NOTIFY errorCountChanged)
    Q_PROPERTY(bool        selected         READ selected         WRITE setSelected NOTIFY selectedChanged)

    // Texts for the view: counts with grouped digits, sizes as byte sizes.
    Q_PROPERTY(QString     totalTileCountStr  READ totalTileCountStr  NOTIFY totalTileCountChanged)
    Q_PROPERTY(QString     totalTilesSizeStr  READ totalTilesSizeStr  NOTIFY totalTilesSizeChanged)
    Q_PROPERTY(QString     uniqueTileCountStr READ uniqueTileCountStr NOTIFY uniqueTileCountChanged)
    Q_PROPERTY(QString     uniqueTileSizeStr  READ uniqueTileSizeStr  NOTIFY uniqueTileSizeChanged)
    Q_PROPERTY(QString     savedTileCountStr  READ savedTileCountStr  NOTIFY savedTileCountChanged)
    Q_PROPERTY(QString     savedTileSizeStr   READ savedTileSizeStr   NOTIFY savedTileSizeChanged)
    Q_PROPERTY(QString     downloadStatus     READ downloadStatus     NOTIFY savedTileSizeChanged)
    Q_PROPERTY(QString     errorCountStr      READ errorCountStr      NOTIFY errorCountChanged)

    // Requests in flight at most, tiles asked of the cache per batch, and the
    // queue length below which the next batch is asked for.
    static constexpr int maxPendingDownloads = 12;
    static constexpr int downloadBatchSize   = 256;
    static constexpr int refillBelow         = 120;
    // Size estimates are refreshed every this many saved tiles.
    static constexpr quint32 estimateEvery   = 10;
    // A request that receives nothing for this long is given up as failed.
    static constexpr int defaultRequestTimeoutMsecs = 10000;
    // Connections Qt opens to one host per network access manager.
    static constexpr int connectionsPerManager = 6;

    // Starts (or continues) downloading the set's pending tiles.
    Q_INVOKABLE void createDownloadTask();
    // Puts every tile of the set back to pending, failed ones included, and downloads.
    Q_INVOKABLE void resumeDownloadTask();
    // Stops the download: requests in flight are aborted, queued tiles
    // dropped and the tiles handed out for download put back to pending, so
    // a later resume fetches them.
    Q_INVOKABLE void cancelDownloadTask();

    QString totalTileCountStr() const;
    QString totalTilesSizeStr() const;
    QString uniqueTileCountStr() const;
    QString uniqueTileSizeStr() const;
    QString savedTileCountStr() const;
    QString savedTileSizeStr() const;
    QString downloadStatus() const;
    QString errorCountStr() const;

    // Requests in flight now (never more than maxPendingDownloads).
    int  pendingDownloads() const { return _pendingDownloads.count(); }
    void setRequestTimeout(int msecs) { _requestTimeoutMsecs = msecs; }

    QString    name() const            { return _name; }
    QString    mapTypeStr() const      { return _mapTypeStr; }
    double     topleftLat() const      { return _topleftLat; }
    double     topleftLon() const      { return _topleftLon; }
    double     bottomRightLat() const  { return _bottomRightLat; }
    double     bottomRightLon() const  { return _bottomRightLon; }
    quint32    totalTileCount() const  { return _totalTileCount; }
    quint64    totalTilesSize() const  { return _totalTileSize; }
    quint32    uniqueTileCount() const { return _uniqueTileCount; }
    quint64    uniqueTileSize() const  { return _uniqueTileSize; }
    quint32    savedTileCount() const  { return _savedTileCount; }
    quint64    savedTileSize() const   { return _savedTileSize; }
    int        minZoom() const         { return _minZoom; }
    int        maxZoom() const         { return _maxZoom; }
    QDateTime  creationDate() const    { return _creationDate; }
    quint64    setID() const           { return _id; }
    QString    type() const            { return _type; }
    bool       complete() const        { return _defaultSet || _savedTileCount >= _totalTileCount; }
    bool       defaultSet() const      { return _defaultSet; }
    bool       deleting() const        { return _deleting; }
    bool       downloading() const     { return _downloading; }
    quint32    errorCount() const      { return _errorCount; }
    QString    firstError() const      { return _firstError; }
    bool       selected() const        { return _selected; }
    VntMapEngineManager* manager() const { return _manager; }

    // Plain setters. Counts and sizes emit their change signal; the name
    // setter emits nothing (the renaming caller emits nameChanged); the
    // setters of constant properties emit nothing.
    void setName(const QString& name)                 { _name = name; }
    void setMapTypeStr(const QString& typeStr)        { _mapTypeStr = typeStr; }
    void setTopleftLat(double lat)                    { _topleftLat = lat; }
    void setTopleftLon(double lon)                    { _topleftLon = lon; }
    void setBottomRightLat(double lat)                { _bottomRightLat = lat; }
    void setBottomRightLon(double lon)                { _bottomRightLon = lon; }
    void setTotalTileCount(quint32 num)               { _totalTileCount = num; emit totalTileCountChanged(); }
    void setUniqueTileCount(quint32 num)              { _uniqueTileCount = num; emit uniqueTileCountChanged(); }
    void setSavedTileCount(quint32 num)               { _savedTileCount = num; emit savedTileCountChanged(); }
    void setTotalTileSize(quint64 num)                { _totalTileSize = num; emit totalTilesSizeChanged(); }
    void setUniqueTileSize(quint64 num)               { _uniqueTileSize = num; emit uniqueTileSizeChanged(); }
    void setSavedTileSize(quint64 num)                { _savedTileSize = num; emit savedTileSizeChanged(); }
    void setMinZoom(int zoom)                         { _minZoom = zoom; }
    void setMaxZoom(int zoom)                         { _maxZoom = zoom; }
    void setCreationDate(const QDateTime& date)       { _creationDate = date; }
    void setId(quint64 id)                            { _id = id; }
    // The URL factory's map-type name; "Invalid" for the default set, which
    // holds tiles of every type.
    void setType(const QString& type)                 { _type = type; }
    void setDefaultSet(bool def)                      { _defaultSet = def; }
    void setDeleting(bool del)                        { _deleting = del; emit deletingChanged(); }
    void setManager(VntMapEngineManager* manager)     { _manager = manager; }
    void setSelected(bool selected);

signals:
    void deletingChanged();
    void downloadingChanged();
    void totalTileCountChanged();
    void uniqueTileCountChanged();
    void uniqueTileSizeChanged();
    void totalTilesSizeChanged();
    void savedTileCountChanged();
    void savedTileSizeChanged();
    void completeChanged();
    void errorCountChanged();
    void selectedChanged();
    void nameChanged();

private slots:
    void _tileListFetched(QList<VntTile*> tiles);
    void _networkReplyFinished();
    void _networkReplyError(QNetworkReply::NetworkError error);

private:
    void _startNextDownloads();
    void _doneWithDownload();
    // Releases a request without letting it report anything.
    void _dropReply(QNetworkReply* reply);
    // Counts a failed tile and records state error for it.
    void _tileFailed(const QString& hash, const QString& reason);
    void _refreshEstimates();
    // Asks the cache worker to put the tiles it handed out for download back to pending.
    void _releaseHandedOutTiles();
    // The network access manager with the fewest requests in flight.
    QNetworkAccessManager* _leastBusyManager() const;

protected:
    QString   _name;
    QString   _mapTypeStr;
    double    _topleftLat      = 0.0;
    double    _topleftLon      = 0.0;
    double    _bottomRightLat  = 0.0;
    double    _bottomRightLon  = 0.0;
    quint32   _totalTileCount  = 0;
    quint64   _totalTileSize   = 0;
    quint32   _uniqueTileCount = 0;
    quint64   _uniqueTileSize  = 0;
    quint32   _savedTileCount  = 0;
    quint64   _savedTileSize   = 0;
    int       _minZoom         = 3;
    int       _maxZoom         = 3;
    bool      _defaultSet      = false;
    bool      _deleting        = false;
    bool      _downloading     = false;
    QDateTime _creationDate;
    quint64   _id              = 0;
    QString   _type            = QStringLiteral("Invalid");
    quint32   _errorCount      = 0;
    QString   _firstError;     // why the run's first tile failed
    VntMapEngineManager* _manager = nullptr; // the offline map manager that listed the set; not owned
    bool      _selected        = false;

    // Download state (GUI thread).
    // Children of the set, made with the first batch. Qt opens at most six
    // connections to one host per network access manager: two managers let
    // all twelve requests be on the wire at once.
    QList<QNetworkAccessManager*>   _networkManagers;
    QHash<QString, QNetworkReply*>  _pendingDownloads;         // tile hash to request in flight
    QList<VntTile*>                 _tilesToDownload;          // owned until requested
    bool                            _noMoreTiles    = false;
    bool                            _batchRequested = false;
    // Every batch request carries the run it belongs to: a batch that
    // arrives after its run was cancelled is given back, not downloaded.
    quint32                         _run            = 0;
    int                             _requestTimeoutMsecs = defaultRequestTimeoutMsecs;
};
