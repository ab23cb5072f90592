#pragma once

#include "MapProvider.h"
#include "VntMapTasks.h"
#include "VntTool.h"

#include <QHash>
#include <QLoggingCategory>
#include <QPointer>
#include <QStringList>

Q_DECLARE_LOGGING_CATEGORY(VntMapEngineManagerLog)

class QmlObjectListModel;
class VntCachedTileSet;

// The service behind the offline-maps page: it lists the tile sets of the
// cache, estimates what an area costs in tiles and bytes, creates a tile set
// for an area and starts its download, renames, deletes and resets sets,
// exports the selected sets to a file and imports one, reports the free disk
// space of the cache volume, and turns cache-task failures into one error
// message for the page.
//
// Every real piece of work is a task of the map engine run by the cache
// worker; the manager builds the tasks, wires their signals and keeps the
// list of sets the page shows (the list does not own them; the manager does).
// GUI thread only.
class VntMapEngineManager : public VntTool
{
    Q_OBJECT

public:
    VntMapEngineManager(VntApplication* app, VntToolbox* toolbox);
    ~VntMapEngineManager() override;

    enum ImportAction { ActionNone = 0, ActionImporting = 1, ActionExporting = 2, ActionDone = 3 };
    Q_ENUM(ImportAction)

    Q_PROPERTY(qulonglong          tileCount       READ tileCount       NOTIFY tileCountChanged)
    Q_PROPERTY(QString             tileCountStr    READ tileCountStr    NOTIFY tileCountChanged)
    Q_PROPERTY(qulonglong          tileSize        READ tileSize        NOTIFY tileSizeChanged)
    Q_PROPERTY(QString             tileSizeStr     READ tileSizeStr     NOTIFY tileSizeChanged)
    Q_PROPERTY(QmlObjectListModel* tileSets        READ tileSets        NOTIFY tileSetsChanged)
    Q_PROPERTY(QStringList         mapList         READ mapList         CONSTANT)
    Q_PROPERTY(QStringList         mapProviderList READ mapProviderList CONSTANT)
    Q_PROPERTY(quint32             maxMemCache     READ maxMemCache     WRITE setMaxMemCache  NOTIFY maxMemCacheChanged)
    Q_PROPERTY(quint32             maxDiskCache    READ maxDiskCache    WRITE setMaxDiskCache NOTIFY maxDiskCacheChanged)
    Q_PROPERTY(QString             errorMessage    READ errorMessage    NOTIFY errorMessageChanged)
    Q_PROPERTY(bool                fetchElevation  READ fetchElevation  WRITE setFetchElevation NOTIFY fetchElevationChanged)
    Q_PROPERTY(quint32             freeDiskSpace   READ freeDiskSpace   NOTIFY freeDiskSpaceChanged)
    Q_PROPERTY(quint32             diskSpace       READ diskSpace       CONSTANT)
    Q_PROPERTY(int                 selectedCount   READ selectedCount   NOTIFY selectedCountChanged)
    Q_PROPERTY(int                 actionProgress  READ actionProgress  NOTIFY actionProgressChanged)
    Q_PROPERTY(ImportAction        importAction    READ importAction    WRITE setImportAction  NOTIFY importActionChanged)
    Q_PROPERTY(bool                importReplace   READ importReplace   WRITE setImportReplace NOTIFY importReplaceChanged)
    // The map's tiles keep failing (no network, or a provider that fails).
    Q_PROPERTY(bool                mapTilesFailing READ mapTilesFailing NOTIFY mapTilesFailingChanged)

    bool                mapTilesFailing() const;

    // Estimates the tiles and bytes of an area over a zoom range for a map
    // type (and its elevation companion when fetchElevation is on); the last
    // estimate is what startDownload() saves.
    Q_INVOKABLE void    loadTileSets();
    Q_INVOKABLE void    updateForCurrentView(double lon0, double lat0, double lon1, double lat1, int minZoom,
                                             int maxZoom, const QString& mapName);
    Q_INVOKABLE void    startDownload(const QString& name, const QString& mapType);
    Q_INVOKABLE void    saveSetting(const QString& key, const QString& value);
    Q_INVOKABLE QString loadSetting(const QString& key, const QString& defaultValue);
    Q_INVOKABLE void    deleteTileSet(VntCachedTileSet* tileSet);
    Q_INVOKABLE void    renameTileSet(VntCachedTileSet* tileSet, QString newName);
    Q_INVOKABLE QString getUniqueName() const;
    Q_INVOKABLE bool    findName(const QString& name) const;
    Q_INVOKABLE void    selectAll();
    Q_INVOKABLE void    selectNone();
    // False (and nothing queued) for an empty path, or for an export without
    // a selected set.
    Q_INVOKABLE bool    exportSets(const QString& path);
    Q_INVOKABLE bool    exportSets() { return exportSets(QString()); }
    Q_INVOKABLE bool    importSets(const QString& path);
    Q_INVOKABLE bool    importSets() { return importSets(QString()); }
    Q_INVOKABLE void    resetAction();
    Q_INVOKABLE QStringList mapTypeList(const QString& provider) const;

    qulonglong          tileCount() const { return _imageSet.count + _elevationSet.count; }
    QString             tileCountStr() const;
    qulonglong          tileSize() const { return _imageSet.size + _elevationSet.size; }
    QString             tileSizeStr() const;
    QmlObjectListModel* tileSets() const { return _tileSets; }
    QStringList         mapList() const;
    QStringList         mapProviderList() const;
    quint32             maxMemCache() const;
    void                setMaxMemCache(quint32 size);
    quint32             maxDiskCache() const;
    void                setMaxDiskCache(quint32 size);
    QString             errorMessage() const { return _errorMessage; }
    bool                fetchElevation() const { return _fetchElevation; }
    void                setFetchElevation(bool fetch);
    quint32             freeDiskSpace() const { return _freeDiskSpace; }
    quint32             diskSpace() const { return _diskSpace; }
    int                 selectedCount() const;
    int                 actionProgress() const { return _actionProgress; }
    ImportAction        importAction() const { return _importAction; }
    void                setImportAction(ImportAction action);
    bool                importReplace() const { return _importReplace; }
    void                setImportReplace(bool replace);

    void setToolbox(VntToolbox* toolbox) override;

    // The settings group of the page's own values.
    static constexpr const char* settingsGroup = "VntOfflineMap";
    // The map type of elevation tiles and the name ending of a set's elevation companion.
    static constexpr const char* elevationMapType = "Airmap Elevation";
    static constexpr const char* elevationSuffix  = " Elevation";

signals:
    void tileCountChanged();
    void tileSizeChanged();
    void tileSetsChanged();
    void maxMemCacheChanged();
    void maxDiskCacheChanged();
    void errorMessageChanged();
    void fetchElevationChanged();
    void freeDiskSpaceChanged();
    void selectedCountChanged();
    void actionProgressChanged();
    void importActionChanged();
    void importReplaceChanged();
    void mapTilesFailingChanged();

public slots:
    void taskError(VntMapTask::TaskType type, QString error);

private slots:
    void _tileSetSaved(VntCachedTileSet* set);
    void _tileSetFetched(VntCachedTileSet* tileSets);
    void _tileSetDeleted(qulonglong setID);
    void _updateTotals(uint totaltiles, qulonglong totalsize, uint defaulttiles, qulonglong defaultsize);
    void _resetCompleted();
    void _actionCompleted();
    void _actionProgressHandler(int percentage);

private:
    void _updateDiskFreeSpace();
    bool _addTask(VntMapTask* task);
    void _createSet(const QString& name, const QString& mapType, const VntTileRange& range, int minZoom, int maxZoom);

    VntTileRange         _imageSet;
    VntTileRange         _elevationSet;
    double               _topleftLat     = 0.0;
    double               _topleftLon     = 0.0;
    double               _bottomRightLat = 0.0;
    double               _bottomRightLon = 0.0;
    int                  _minZoom        = 0;
    int                  _maxZoom        = 0;
    quint32              _freeDiskSpace  = 0;
    quint32              _diskSpace      = 0;
    QmlObjectListModel*  _tileSets       = nullptr;
    QString              _errorMessage;
    bool                 _fetchElevation = true;
    int                  _actionProgress = 0;
    ImportAction         _importAction   = ActionNone;
    bool                 _importReplace  = false;
    bool                 _importing      = false; // the action under way is an import
    // Sets taken off the list by a reload while they download: they keep
    // downloading and take their place again when the reload lists them.
    QHash<quint64, QPointer<VntCachedTileSet>> _downloadingSets;
};
