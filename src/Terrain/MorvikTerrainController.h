#pragma once

#include "VntTool.h"

#include <QByteArray>
#include <QFile>
#include <QGeoCoordinate>
#include <QObject>
#include <QVariantList>
#include <QVector>

class MorvikTerrainController;
class QmlObjectListModel;

// One local SRTM height file (".hgt"): a square grid of big-endian signed
// 16-bit heights in metres over a cell of 1 x 1 degree whose south-west corner
// the file name gives (N30E120.hgt covers latitudes 30..31, longitudes
// 120..121). Rows run from north to south, columns from west to east, and the
// edge rows and columns are shared with the neighbouring cells.
//
// A row of samples is read from the file on the first height question that
// needs it and kept, so the first lookup in a 25.9 MB file reads 7 KB. The
// file is read, never mapped: a file cut short while in use then answers no
// height where a mapping would crash the process. Owned by the controller;
// GUI thread only.
class MorvikTerrain : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString      filename           READ filename           WRITE setFilename           NOTIFY nameChanged)
    Q_PROPERTY(bool         visibleOnmap       READ visibleOnmap       WRITE setVisibleOnmap       NOTIFY visibleOnmapChanged)
    Q_PROPERTY(QVariantList coverAreaCoordPath READ coverAreaCoordPath WRITE setCoverAreaCoordPath NOTIFY coverAreaCoordPathChanged)
    Q_PROPERTY(int          extention          READ extention          WRITE setExtention          NOTIFY extentionChanged)
    Q_PROPERTY(bool         enabled            READ enabled            WRITE setEnabled            NOTIFY enabledChanged)

public:
    // The two accepted files: 1201 samples a side 3 arc-seconds apart (shown as
    // 90 m), and 3601 samples a side 1 arc-second apart (shown as 30 m).
    static constexpr qint64 kSize3ArcSeconds = 2884802;
    static constexpr qint64 kSize1ArcSecond  = 25934402;

    MorvikTerrain(const QString& path, const QString& filename, int tileLatitude, int tileLongitude,
                  bool oneArcSecond, MorvikTerrainController* controller);

    QString      filename() const           { return _filename; }
    bool         visibleOnmap() const       { return _visibleOnmap; }
    QVariantList coverAreaCoordPath() const { return _coverAreaCoordPath; }
    int          extention() const          { return _extention; }
    bool         enabled() const            { return _enabled; }

    void setFilename(const QString& filename);
    void setVisibleOnmap(bool visible);
    void setCoverAreaCoordPath(const QVariantList& path);
    void setExtention(int extention);
    void setEnabled(bool enabled);

    int tileLatitude() const  { return _tileLatitude; }
    int tileLongitude() const { return _tileLongitude; }

    // True when the coordinate lies strictly inside the cell (a coordinate on
    // an edge belongs to no file).
    bool covers(const QGeoCoordinate& coordinate) const;

    // The nearest sample to a covered coordinate. height receives the sample
    // whenever one was read; the answer is true only for a height strictly
    // between -10000 and 10000 (the void value -32768 is none). False when the
    // file cannot be read.
    bool height(const QGeoCoordinate& coordinate, double* height);

    // Bytes of one row of samples, and of the whole grid.
    qint64 rowBytes() const  { return 2 * qint64(_samplesPerSide); }
    qint64 gridBytes() const { return rowBytes() * _samplesPerSide; }

signals:
    void nameChanged();
    void visibleOnmapChanged();
    void coverAreaCoordPathChanged();
    void extentionChanged();
    void enabledChanged();

private:
    // The samples of row, read on first use and kept; null when the file cannot
    // be opened, is no longer the size of the grid, or the read falls short
    // (each logged; the next question tries again).
    const char* _row(int row);

    int          _tileLatitude;
    int          _tileLongitude;
    int          _extention           = 90;
    int          _samplesPerSide      = 1201;
    int          _arcSecondsPerSample = 3;
    QFile        _terrain;
    QVector<QByteArray> _rows;             // by row from the north; empty until read
    QString      _filename;
    bool         _visibleOnmap        = false;
    bool         _enabled             = true;
    QVariantList _coverAreaCoordPath;
};

// The station's local SRTM height files. At start-up it loads every ".hgt"
// file of the folder "SrtmHgt" in the save path; the operator adds more by
// dropping them on the mission list. The terrain tile manager asks it first
// for the height of every coordinate, before any terrain tile.
//
// Files are only added, never removed, for the life of the process. A refused
// file is reported to the operator with the reason. GUI thread only; the tile
// manager calls getAltitude() under its own lock.
class MorvikTerrainController : public VntTool
{
    Q_OBJECT
    Q_PROPERTY(QmlObjectListModel* terrainFiles        READ terrainFiles        CONSTANT)
    Q_PROPERTY(int                 currentTerrainIndex READ currentTerrainIndex WRITE setCurrentTerrainIndex NOTIFY currentTerrainIndexChanged)

public:
    MorvikTerrainController(VntApplication* app, VntToolbox* toolbox);

    // Loads the ".hgt" files of the save path's "SrtmHgt" folder.
    void setToolbox(VntToolbox* toolbox) override;

    QmlObjectListModel* terrainFiles() const { return _terrainFiles; }
    int  currentTerrainIndex() const         { return _currentTerrainIndex; }
    // Stores the index and moves the mapping map to the file's cell.
    void setCurrentTerrainIndex(int index);

    // Checks one file and appends it to terrainFiles. A path whose suffix is
    // not "hgt" is ignored silently; a refused file is shown to the operator.
    // Returns the message shown, empty when none was.
    Q_INVOKABLE QString loadHgtFile(const QString& filename);
    Q_INVOKABLE void showAll();
    Q_INVOKABLE void hideAll();
    Q_INVOKABLE void enabledAll();
    Q_INVOKABLE void disabledAll();
    // Selects a file without moving the map.
    Q_INVOKABLE void setTerrainIndexWithoutLocate(int index);

    // Loads every ".hgt" file (in name order) of savePath's "SrtmHgt" folder.
    // Nothing is listed when the save path is empty or has no such folder.
    void loadSaveFolder(const QString& savePath);

    // The height of the first enabled file covering the coordinate. True with
    // the height in metres, false when no file answers.
    bool getAltitude(const QGeoCoordinate& coordinate, double* height);

signals:
    void currentTerrainIndexChanged();
    // A file was added to terrainFiles.
    void missionsChanged();

private:
    QString _refuse(const QString& message);

    int                 _currentTerrainIndex = 0;
    QmlObjectListModel* _terrainFiles;
};
