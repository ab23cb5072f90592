#pragma once

#include "DemDataManager.h"

#include <QByteArray>
#include <QGeoCoordinate>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantList>

Q_DECLARE_LOGGING_CATEGORY(DemDataControllerLog)

class DemTiffSource;

// Reads a GeoTIFF digital elevation model for the plan map: its four corners
// and the outline of its valid heights, published to QML, and the decoded
// height grid, kept in DemDataManager.
//
// The reader is our own (no imaging library): little-endian TIFF, the first
// directory only, one 32-bit float sample per pixel in strips or tiles,
// uncompressed or LZW without predictor, georeferenced by a pixel scale, one
// tie point and GeoKeys in geographic degrees (WGS 84, CGCS2000), UTM on
// WGS 84 or 3-degree Gauss-Krueger on CGCS2000.
//
// Files come from anywhere: every offset, count and table index is checked
// against the file before it is used, images above 2^28 samples are refused,
// and a refusal is shown to the operator with the title "DEM Error". A file is
// read range by range (never mapped): one cut short while it is decoded ends
// the load with an error.
//
// GUI thread. A load runs inside loadFromFile() and lets the event loop run
// once per LZW chunk; a second loadFromFile() or a clearFile() arriving then
// is refused.
class DemDataController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList    loadNameFilters     READ loadNameFilters     CONSTANT)
    Q_PROPERTY(QGeoCoordinate cameraAreaPosition1 READ cameraAreaPosition1 NOTIFY coordinateChanged)
    Q_PROPERTY(QGeoCoordinate cameraAreaPosition2 READ cameraAreaPosition2 NOTIFY coordinateChanged)
    Q_PROPERTY(QGeoCoordinate cameraAreaPosition3 READ cameraAreaPosition3 NOTIFY coordinateChanged)
    Q_PROPERTY(QGeoCoordinate cameraAreaPosition4 READ cameraAreaPosition4 NOTIFY coordinateChanged)
    Q_PROPERTY(QVariantList   cornerCoordinates   READ cornerCoordinates   NOTIFY coordinateChanged)

public:
    // Images of more samples than this are refused.
    static constexpr qint64 kMaxSamples = qint64(1) << 28;

    explicit DemDataController(QObject* parent = nullptr);

    QStringList    loadNameFilters() const;
    // Upper left, upper right, lower right, lower left.
    QGeoCoordinate cameraAreaPosition1() const { return _corners[0]; }
    QGeoCoordinate cameraAreaPosition2() const { return _corners[1]; }
    QGeoCoordinate cameraAreaPosition3() const { return _corners[2]; }
    QGeoCoordinate cameraAreaPosition4() const { return _corners[3]; }
    // The four corners once the georeferencing is read; the outline of the
    // valid heights after a complete decode.
    QVariantList   cornerCoordinates() const { return _cornerCoordinates; }

    // Reads the file and shows the outcome as a message.
    Q_INVOKABLE void loadFromFile(const QString& filename);
    Q_INVOKABLE void clearFile();

    // Parses and decodes a whole file held in memory. False after showing the
    // refusal.
    bool tiff_read(const QByteArray& bytes);

    const DemRasterInfo& rasterInfo() const { return _info; }
    // The last message shown to the operator, and its title.
    QString lastMessage() const      { return _lastMessage; }
    QString lastMessageTitle() const { return _lastMessageTitle; }

    // GDAL_NODATA's text: [-]digits[.digits][e+digits], ended by its length
    // or a NUL. False, out untouched, for anything else.
    static bool parseNoDataText(const char* text, int length, double& out);

signals:
    void coordinateChanged();

private:
    struct TagEntry {
        quint16 tag   = 0;
        quint16 type  = 0;
        quint32 count = 0;
        quint32 value = 0;   // the value field, little-endian
        char    valueField[4] = {};   // the value field's bytes as stored
    };

    void _showMessage(const QString& message, const QString& title);
    bool _refuse(const QString& text);
    bool _read(DemTiffSource& source);
    bool _readTags(DemTiffSource& source, const QList<TagEntry>& entries);
    bool _readGeoKeys(DemTiffSource& source, const TagEntry& entry);
    // The bytes an entry's values occupy: in its value field or at its offset.
    // False, after refusing, when they lie outside the file.
    bool _entryData(DemTiffSource& source, const TagEntry& entry, int itemSize, QByteArray& data);
    bool _readOffsetList(DemTiffSource& source, const TagEntry& entry, QList<quint32>& list, const QString& typeError);
    bool _readDoubles(DemTiffSource& source, const TagEntry& entry, int needed, QList<double>& values);
    bool _refuseCutShort();
    QGeoCoordinate _toGeo(double x, double y) const;
    void _setCorners();
    bool _decode(DemTiffSource& source);
    // False when two chunks of the first chunkCount overlap in the file.
    bool _chunksDisjoint(int chunkCount) const;
    void _setOutline();

    DemRasterInfo   _info;
    quint16         _compression  = 1;
    quint16         _predictor    = 1;
    quint32         _rowsPerStrip = 0;
    QList<quint32>  _chunkOffsets;
    QList<quint32>  _chunkByteCounts;
    quint32         _stripOffsetCount    = 0;
    quint32         _stripByteCountCount = 0;
    QGeoCoordinate  _corners[4];
    QVariantList    _cornerCoordinates;
    QString         _lastMessage;
    QString         _lastMessageTitle;
};
