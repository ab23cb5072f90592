#pragma once

#include <QMutex>
#include <QObject>
#include <QVector>

// How a GeoTIFF elevation model lies on the ground and is laid out in its file.
struct DemRasterInfo
{
    enum ModelType    { ModelTypeNone = 0, ModelTypeProjected = 1, ModelTypeGeographic = 2 };
    enum RasterType   { RasterTypeNone = 0, RasterPixelIsArea = 1, RasterPixelIsPoint = 2 };
    enum GeographicCS { GeographicCSTypeNone = 0, GCS_WGS_84 = 4326, GCS_CGCS2000 = 4490 };

    double   pixelScaleX     = 0;     // model units per pixel, east
    double   pixelScaleY     = 0;     // model units per pixel, north
    double   originX         = 0;     // upper-left corner of the upper-left pixel
    double   originY         = 0;
    quint32  imageHeight     = 0;
    quint32  imageWidth      = 0;
    quint32  tileWidth       = 0;     // 0: the file is stored in strips
    quint32  tileHeight      = 0;
    quint16  tilesAcross     = 0;
    quint16  tilesDown       = 0;
    quint8   zone            = 50;    // UTM zone
    int      modelType       = ModelTypeNone;
    int      centralMeridian = 0;     // degrees east, Gauss-Krueger
    bool     isSouthHemi     = false;
    double   invalidDemData  = 0.0;   // the file's no-data value
    int      rasterType      = RasterTypeNone;
    int      geographicCSType = GeographicCSTypeNone;
};

// The process-wide store of the decoded elevation model (created on first use,
// kept until exit). Only the plan map's outline is drawn from it; no height
// query reads it.
//
// The grid is one contiguous array of imageHeight x imageWidth sample words
// (the IEEE-754 single-precision bit patterns as stored), row 0 at the top:
// a 5000 x 5000 model costs its raw 100 MB and no more.
//
// GUI thread; the mutex guards clear() against a reader on another thread.
class DemDataManager : public QObject
{
    Q_OBJECT

public:
    static DemDataManager* instance();

    QMutex* mutex() { return &_mutex; }

    bool            loaded() const  { return _loaded; }
    int             rows() const    { return _rows; }
    int             columns() const { return _columns; }
    const quint32*  row(int index) const { return _samples.constData() + qint64(index) * _columns; }
    const DemRasterInfo& info() const { return _info; }

    // Makes room for a grid of rows x columns zero words and marks the store
    // not loaded. False (store empty) when the memory is not available.
    bool allocate(int rows, int columns);
    quint32* mutableRow(int index) { return _samples.data() + qint64(index) * _columns; }

    // Whether a decode is filling the store (it lets the event loop run, so
    // requests to load or clear can arrive meanwhile and must be refused).
    bool busy() const { return _busy; }
    class BusyScope
    {
    public:
        explicit BusyScope(DemDataManager* store) : _store(store) { _store->_busy = true; }
        ~BusyScope() { _store->_busy = false; }
        Q_DISABLE_COPY(BusyScope)
    private:
        DemDataManager* _store;
    };

    // A complete decode: the file's description is kept and the store loaded.
    void setLoaded(const DemRasterInfo& info);
    // Forgets the grid; not loaded.
    void clear();

private:
    DemDataManager() = default;

    QMutex           _mutex;
    bool             _loaded  = false;
    bool             _busy    = false;
    int              _rows    = 0;
    int              _columns = 0;
    QVector<quint32> _samples;
    DemRasterInfo    _info;
};
