#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVector>

#include <limits>

class VntCachedTileSet;

// The set id that stands for "the default tile set" in tiles and tasks.
constexpr quint64 VntDefaultSetId = std::numeric_limits<quint64>::max();

// One tile as the cache stores it. A tile delivered by tileFetched belongs to
// the receiver, which deletes it.
class VntCacheTile : public QObject
{
    Q_OBJECT

public:
    VntCacheTile(const QString& hash, const QByteArray& image, const QString& format, const QString& mapType,
                 quint64 setID = VntDefaultSetId)
        : _setID(setID), _hash(hash), _image(image), _format(format), _mapType(mapType)
    {
    }

    quint64           setID() const   { return _setID; }
    const QString&    hash() const    { return _hash; }
    const QByteArray& img() const     { return _image; }
    const QString&    format() const  { return _format; }
    const QString&    type() const    { return _mapType; }

private:
    quint64    _setID;
    QString    _hash;
    QByteArray _image;
    QString    _format;
    QString    _mapType;
};

// One entry of a tile set's download list. Entries delivered by
// tileListFetched belong to the receiver.
class VntTile
{
public:
    // Download states of a list entry as the cache stores them.
    enum TileState { StatePending = 0, StateDownloading = 1, StateError = 2, StateComplete = 3 };

    int             x() const       { return _x; }
    int             y() const       { return _y; }
    int             z() const       { return _z; }
    quint64         setID() const   { return _setID; }
    const QString&  hash() const    { return _hash; }
    const QString&  type() const    { return _mapType; }

    void setX(int x)                     { _x = x; }
    void setY(int y)                     { _y = y; }
    void setZ(int z)                     { _z = z; }
    void setSetID(quint64 setID)         { _setID = setID; }
    void setHash(const QString& hash)    { _hash = hash; }
    void setType(const QString& mapType) { _mapType = mapType; }

private:
    int     _x       = 0;
    int     _y       = 0;
    int     _z       = 0;
    quint64 _setID   = VntDefaultSetId;
    QString _hash;
    QString _mapType = QStringLiteral("Invalid");
};

Q_DECLARE_METATYPE(VntTile)
Q_DECLARE_METATYPE(QList<VntTile*>)

// One unit of work for the tile cache worker. A caller creates a task,
// connects to its result signals and hands it to VntMapEngine::addTask(),
// which takes ownership. The worker runs it on its own thread and deletes it
// afterwards by a queued call of deleteLater(); the task itself lives on the
// GUI thread, so results reach receivers there as queued signals, before the
// delete.
// A plain VntMapTask (kind 0) only starts the worker.
class VntMapTask : public QObject
{
    Q_OBJECT

public:
    enum TaskType {
        taskInit                    = 0,
        taskTestInternet            = 1,
        taskCacheTile               = 2,
        taskFetchTile               = 3,
        taskFetchTileSets           = 4,
        taskCreateTileSet           = 5,
        taskGetTileDownloadList     = 6,
        taskUpdateTileDownloadState = 7,
        taskDeleteTileSet           = 8,
        taskRenameTileSet           = 9,
        taskPruneCache              = 10,
        taskReset                   = 11,
        taskExport                  = 12,
        taskImport                  = 13,
    };
    Q_ENUM(TaskType)

    explicit VntMapTask(TaskType type = taskInit) : _type(type) {}

public slots:
    virtual TaskType type() const { return _type; }

public:
    // Reports a failure of this task through error().
    void setError(const QString& errorString = QString()) { emit error(_type, errorString); }

signals:
    void error(VntMapTask::TaskType type, QString errorString);

private:
    TaskType _type;
};

class VntTestInternetTask : public VntMapTask
{
    Q_OBJECT

public:
    VntTestInternetTask() : VntMapTask(taskTestInternet) {}
};

// Stores one tile; owns it.
class VntSaveTileTask : public VntMapTask
{
    Q_OBJECT

public:
    explicit VntSaveTileTask(VntCacheTile* tile) : VntMapTask(taskCacheTile), _tile(tile) {}
    ~VntSaveTileTask() override;

    VntCacheTile* tile() const { return _tile; }

private:
    VntCacheTile* _tile;
};

// Looks a tile up by its cache key; a miss is reported through error().
class VntFetchTileTask : public VntMapTask
{
    Q_OBJECT

public:
    explicit VntFetchTileTask(const QString& hash) : VntMapTask(taskFetchTile), _hash(hash) {}

    const QString& hash() const { return _hash; }

    void setTileFetched(VntCacheTile* tile) { emit tileFetched(tile); }

signals:
    void tileFetched(VntCacheTile* tile);

private:
    QString _hash;
};

// Lists every tile set, default set first; one signal per set, emitted on
// the GUI thread, whose receiver owns the set.
//
// The sets are read on the worker thread and handed to the GUI thread
// through the task, which owns each one until it is delivered: a set that
// finds no receiver connected when its turn comes (the receiver went while
// the worker was reading) is deleted then, and the sets not delivered yet
// when the task goes (the application shuts down) are deleted with it.
// Receivers therefore connect directly, on the GUI thread.
class VntFetchTileSetTask : public VntMapTask
{
    Q_OBJECT

public:
    VntFetchTileSetTask() : VntMapTask(taskFetchTileSets) {}
    ~VntFetchTileSetTask() override;

    // Worker thread: one set read from the cache, already moved to the GUI thread.
    void setTileSetFetched(VntCachedTileSet* tileSet);

signals:
    void tileSetFetched(VntCachedTileSet* tileSet);

private:
    // GUI thread: delivers the oldest set handed over.
    Q_INVOKABLE void _deliverTileSet();

    QMutex                   _mutex;      // guards _undelivered
    QList<VntCachedTileSet*> _undelivered;
};

// Creates a tile set and its download list. Deletes the set with itself
// unless it was saved, in which case the receiver of tileSetSaved owns it.
class VntCreateTileSetTask : public VntMapTask
{
    Q_OBJECT

public:
    explicit VntCreateTileSetTask(VntCachedTileSet* tileSet) : VntMapTask(taskCreateTileSet), _tileSet(tileSet) {}
    ~VntCreateTileSetTask() override;

    VntCachedTileSet* tileSet() const { return _tileSet; }

    void setTileSetSaved()
    {
        _saved = true;
        emit tileSetSaved(_tileSet);
    }

signals:
    void tileSetSaved(VntCachedTileSet* tileSet);

private:
    VntCachedTileSet* _tileSet;
    bool              _saved = false;
};

// Hands out up to count pending tiles of a set and marks them downloading.
class VntGetTileDownloadListTask : public VntMapTask
{
    Q_OBJECT

public:
    VntGetTileDownloadListTask(quint64 setID, int count)
        : VntMapTask(taskGetTileDownloadList), _setID(setID), _count(count)
    {
    }

    quint64 setID() const { return _setID; }
    int     count() const { return _count; }

    void setTileListFetched(const QList<VntTile*>& tiles) { emit tileListFetched(tiles); }

signals:
    void tileListFetched(QList<VntTile*> tiles);

private:
    quint64 _setID;
    int     _count;
};

// Records the download state of one tile of a set, or of every tile with the
// hash "*". With fromState given (not -1), only tiles in that state change:
// a stopped download puts the tiles it had been handed back to pending
// without touching the ones that failed.
class VntUpdateTileDownloadStateTask : public VntMapTask
{
    Q_OBJECT

public:
    VntUpdateTileDownloadStateTask(quint64 setID, int state, const QString& hash, int fromState = -1)
        : VntMapTask(taskUpdateTileDownloadState), _setID(setID), _state(state), _hash(hash), _fromState(fromState)
    {
    }

    quint64        setID() const     { return _setID; }
    int            state() const     { return _state; }
    const QString& hash() const      { return _hash; }
    int            fromState() const { return _fromState; }

private:
    quint64 _setID;
    int     _state;
    QString _hash;
    int     _fromState;
};

class VntDeleteTileSetTask : public VntMapTask
{
    Q_OBJECT

public:
    explicit VntDeleteTileSetTask(quint64 setID) : VntMapTask(taskDeleteTileSet), _setID(setID) {}

    quint64 setID() const { return _setID; }

    void setTileSetDeleted() { emit tileSetDeleted(_setID); }

signals:
    void tileSetDeleted(qulonglong setID);

private:
    quint64 _setID;
};

class VntRenameTileSetTask : public VntMapTask
{
    Q_OBJECT

public:
    VntRenameTileSetTask(quint64 setID, const QString& newName)
        : VntMapTask(taskRenameTileSet), _setID(setID), _newName(newName)
    {
    }

    quint64        setID() const   { return _setID; }
    const QString& newName() const { return _newName; }

private:
    quint64 _setID;
    QString _newName;
};

// Removes at most 128 of the oldest tiles that only the default set holds,
// until about amount bytes are freed.
class VntPruneCacheTask : public VntMapTask
{
    Q_OBJECT

public:
    explicit VntPruneCacheTask(quint64 amount) : VntMapTask(taskPruneCache), _amount(amount) {}

    quint64 amount() const { return _amount; }

    void setPruned() { emit pruned(); }

signals:
    void pruned();

private:
    quint64 _amount;
};

// Empties the cache down to the default set.
class VntResetTask : public VntMapTask
{
    Q_OBJECT

public:
    VntResetTask() : VntMapTask(taskReset) {}

    void setResetCompleted() { emit resetCompleted(); }

signals:
    void resetCompleted();
};

// What an export writes of one tile set, copied when the task is made.
struct VntExportedSet
{
    QString name;
    QString mapTypeStr;
    QString mapType;       // the URL factory's map-type name
    double  topleftLat     = 0.0;
    double  topleftLon     = 0.0;
    double  bottomRightLat = 0.0;
    double  bottomRightLon = 0.0;
    int     minZoom        = 0;
    int     maxZoom        = 0;
    quint32 totalTileCount = 0;
    quint32 uniqueTileCount = 0;
    bool    defaultSet     = false;
    quint64 setID          = 0;
};

// Writes the given tile sets (not owned) to a database file. The sets live
// on the GUI thread: the task copies what it needs of them when it is made
// (on that thread), and the worker reads only the copies.
class VntExportTileTask : public VntMapTask
{
    Q_OBJECT

public:
    VntExportTileTask(const QVector<VntCachedTileSet*>& sets, const QString& path);

    const QVector<VntCachedTileSet*>& sets() const { return _sets; }
    const QVector<VntExportedSet>&    exportedSets() const { return _exported; }
    const QString&                    path() const { return _path; }

    void setProgress(int percentage) { emit actionProgress(percentage); }
    void setExportCompleted() { emit actionCompleted(); }

signals:
    void actionProgress(int percentage);
    void actionCompleted();

private:
    QVector<VntCachedTileSet*> _sets;
    QVector<VntExportedSet>    _exported;
    QString                    _path;
};

// Merges a database file into the cache, or replaces the cache with it.
class VntImportTileTask : public VntMapTask
{
    Q_OBJECT

public:
    VntImportTileTask(const QString& path, bool replace)
        : VntMapTask(taskImport), _path(path), _replace(replace)
    {
    }

    const QString& path() const    { return _path; }
    bool           replace() const { return _replace; }

    void setProgress(int percentage) { emit actionProgress(percentage); }
    void setImportCompleted() { emit actionCompleted(); }

signals:
    void actionProgress(int percentage);
    void actionCompleted();

private:
    QString _path;
    bool    _replace;
};
