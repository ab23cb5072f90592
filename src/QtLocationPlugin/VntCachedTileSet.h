#pragma once

#include <QDateTime>
#include <QLoggingCategory>
#include <QObject>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(VntCachedTileSetLog)

class VntMapEngineManager;

// One offline area of the tile cache as the offline-map view sees it: its
// description (name, map type, rectangle, zoom range, creation date, id) and
// its counters (expected, unique, saved, failed).
//
// A record may be created on the tile cache worker thread; it is moved to the
// main thread before it is handed over and is used only there afterwards.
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
    Q_PROPERTY(bool        selected         READ selected         WRITE setSelected NOTIFY selectedChanged)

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
    VntMapEngineManager* _manager = nullptr; // the offline map manager that listed the set; not owned
    bool      _selected        = false;
};
