/*
 * Turns a little-endian GeoTIFF elevation file into a grid of 32-bit samples in DemDataManager and
 * an outline in geographic coordinates for the map. loadFromFile() and tiff_read() both lead to
 * _read(), which checks the header, has _readTags() fill _info and the chunk tables, publishes the
 * four corners and lets _decode() copy or unpack the strips or tiles. Once the grid is complete,
 * _setOutline() replaces the corners by the border of the valid samples. A step that refuses shows
 * its reason through _refuse() and returns false, which ends the load. Events run between chunks,
 * so the store's busy state has to keep a second load or a clear out.
 */
#include "DemDataController.h"

#include "DemLzw.h"
#include "DemProjection.h"
#include "DemTiffSource.h"
#include "VntApplication.h"
#include "VntGeo.h"
#include "VntLoggingCategory.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

VNT_LOGGING_CATEGORY(DemDataControllerLog, "DemDataControllerLog")

namespace {

// TIFF tags the reader acts on or logs.
enum DemTiffTag : quint16 {
    TagImageWidth        = 256,
    TagImageLength       = 257,
    TagCompression       = 259,
    TagStripOffsets      = 273,
    TagRowsPerStrip      = 278,
    TagStripByteCounts   = 279,
    TagPredictor         = 317,
    TagTileWidth         = 322,
    TagTileLength        = 323,
    TagTileOffsets       = 324,
    TagTileByteCounts    = 325,
    TagModelPixelScale   = 33550,
    TagModelTiepoint     = 33922,
    TagGeoKeyDirectory   = 34735,
    TagGeoDoubleParams   = 34736,
    TagGeoAsciiParams    = 34737,
    TagGdalMetadata      = 42112,
    TagGdalNoData        = 42113,
};

// The value types the reader converts: 2-byte and 4-byte integers for sizes and chunk tables,
// 8-byte doubles for the georeferencing. Text tags are read as bytes without a look at their type.
enum DemTiffType : quint16 {
    TypeShort  = 3,
    TypeLong   = 4,
    TypeDouble = 12,
};

// Keys inside the GeoKeyDirectory tag, not tags of the TIFF directory. _readGeoKeys() depends on
// the geographic type being seen before the ellipsoid and the projected system, which the
// ascending key order of GeoTIFF provides.
enum DemGeoKey : quint16 {
    KeyModelType          = 1024,
    KeyRasterType         = 1025,
    KeyGeographicType     = 2048,
    KeyGeogAngularUnits   = 2054,
    KeyGeogEllipsoid      = 2056,
    KeyProjectedCSType    = 3072,
};

constexpr quint16 kDemAngularDegree   = 9102;
constexpr quint16 kDemEllipsoidWgs84  = 7030;
constexpr int     kDemCompressionNone = 1;
constexpr int     kDemCompressionLzw  = 5;
// A directory entry takes 12 bytes: tag (2), type (2), count (4) and value field (4).
constexpr int     kDemEntrySize       = 12;
// Samples at or beyond plus or minus this height count as invalid in _setOutline(), whatever
// no-data value the file names.
constexpr double  kDemHeightLimit     = 10000.0;

// Reads from a byte pointer of arbitrary alignment and swaps on a big-endian host. The caller must
// have checked that the bytes exist.
quint16 demRead16(const char* p) { return qFromLittleEndian<quint16>(p); }
quint32 demRead32(const char* p) { return qFromLittleEndian<quint32>(p); }

double demReadDouble(const char* p)
{
    // The byte order is settled on an integer of the same size and the bits are then copied. Going
    // through memcpy avoids the aliasing and alignment trouble a pointer cast would bring.
    const quint64 bits = qFromLittleEndian<quint64>(p);
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

} // namespace

DemDataController::DemDataController(QObject* parent)
    : QObject(parent)
{
}

QStringList DemDataController::loadNameFilters() const
{
    return { tr("Supported types (*.tif)") };
}

void DemDataController::_showMessage(const QString& message, const QString& title)
{
    // Kept before the application is asked for, so lastMessage() and lastMessageTitle() also work
    // where vntApp() returns null.
    _lastMessage = message;
    _lastMessageTitle = title;
    qCDebug(DemDataControllerLog) << title << message;
    if (vntApp()) {
        vntApp()->showAppMessage(message, title);
    }
}

// Returns false without exception, so that a failing step can show its reason and leave in one
// statement: return _refuse(...).
bool DemDataController::_refuse(const QString& text)
{
    _showMessage(text, tr("DEM Error"));
    return false;
}

void DemDataController::loadFromFile(const QString& filename)
{
    if (filename.isEmpty()) {
        return;
    }
    // Tested before the file is opened. _read() tests it again because tiff_read() gets there
    // without passing through here.
    if (DemDataManager::instance()->busy()) {
        _refuse(tr("A DEM file is still being loaded."));
        return;
    }
    const QString errorText = tr("Error loading Plan file (%1). %2").arg(filename);
    QFile file(filename);
    if (!file.open(QIODevice::ReadOnly)) {
        _showMessage(errorText.arg(file.errorString() + QStringLiteral(" ") + filename), QString());
        return;
    }
    // Read range by range rather than mapped: a mapped file cut short by
    // another program while it is decoded faults on the next access.
    if (file.size() >= INT_MAX) {
        // Below INT_MAX bytes, a length that was checked against the file size also fits the int
        // casts _decode() makes for its chunks.
        _refuse(tr("The DEM file is too large."));
        return;
    }
    qCDebug(DemDataControllerLog) << "file byte count: " << file.size();
    DemFileSource source(file);
    _read(source);
}

void DemDataController::clearFile()
{
    DemDataManager* store = DemDataManager::instance();
    // True when the call arrives from the event loop that _decode() runs between chunks. Clearing
    // then would take away the grid the decoder is still writing to.
    if (store->busy()) {
        _refuse(tr("A DEM file is still being loaded."));
        return;
    }
    {
        QMutexLocker lock(store->mutex());
        store->clear();
    }
    // Zero tile sizes mean "not tiled", the test _decode() uses to choose between strips and
    // tiles.
    _info.tileWidth = 0;
    _info.tileHeight = 0;
    for (QGeoCoordinate& corner : _corners) {
        // A latitude of 360 lies outside -90 to 90, so isValid() of the corner turns false and QML
        // can tell that there is no area.
        corner.setLatitude(360);
    }
    _cornerCoordinates.clear();
    emit coordinateChanged();
}

bool DemDataController::_refuseCutShort()
{
    return _refuse(tr("The DEM file was cut short while it was read!!!"));
}

bool DemDataController::_entryData(DemTiffSource& source, const TagEntry& entry, int itemSize, QByteArray& data)
{
    // Computed in 64 bits: a count near 2^32 times 8 bytes would wrap in 32. Up to 4 bytes the
    // values sit in the entry itself, beyond that the field is a file offset. Two 2-byte values (4
    // bytes) are therefore inline, three (6 bytes) are not.
    const qint64 length = qint64(entry.count) * itemSize;
    if (length <= 4) {
        // Hands over the 4 stored bytes even when the values fill fewer of them; callers go by
        // entry.count, not by the size of data.
        data = QByteArray(entry.valueField, 4);
        return true;
    }
    // Comes before the read, so a forged count cannot ask for a buffer larger than the file.
    if (qint64(entry.value) + length > source.size()) {
        return _refuse(tr("Tag %1 data beyond the end of the file!!!").arg(entry.tag));
    }
    if (!source.read(entry.value, length, data)) {
        return _refuseCutShort();
    }
    return true;
}

bool DemDataController::_readOffsetList(DemTiffSource& source, const TagEntry& entry, QList<quint32>& list,
                                        const QString& typeError)
{
    if (entry.type != TypeShort && entry.type != TypeLong) {
        return _refuse(typeError.arg(entry.type));
    }
    // Small tables may be stored as 2-byte values; both widths are widened to quint32, so
    // _decode() sees one kind of list.
    const int itemSize = entry.type == TypeShort ? 2 : 4;
    QByteArray bytes;
    if (!_entryData(source, entry, itemSize, bytes)) {
        return false;
    }
    const char* data = bytes.constData();
    list.clear();
    // Only a reservation hint, capped at 2^20 items; longer lists still grow as they are filled.
    list.reserve(int(qMin<quint32>(entry.count, 1u << 20)));
    for (quint32 i = 0; i < entry.count; ++i) {
        list.append(itemSize == 2 ? demRead16(data + 2 * i) : demRead32(data + 4 * i));
    }
    return true;
}

bool DemDataController::_readDoubles(DemTiffSource& source, const TagEntry& entry, int needed, QList<double>& values)
{
    // Guarantees the caller at least "needed" values, which lets _readTags() index up to values[2]
    // or values[5] without a further test.
    if (entry.type != TypeDouble || entry.count < quint32(needed)) {
        return _refuse(tr("Tag %1 holds fewer than %2 doubles!!!").arg(entry.tag).arg(needed));
    }
    QByteArray bytes;
    if (!_entryData(source, entry, 8, bytes)) {
        return false;
    }
    const char* data = bytes.constData();
    values.clear();
    // Keeps the first 16 values at most. The callers need 3 or 6, so a long list of tie points
    // costs no more than this.
    for (quint32 i = 0; i < entry.count && i < 16; ++i) {
        values.append(demReadDouble(data + 8 * i));
    }
    return true;
}

bool DemDataController::tiff_read(const QByteArray& bytes)
{
    DemMemorySource source(bytes);
    return _read(source);
}

bool DemDataController::_read(DemTiffSource& source)
{
    DemDataManager* store = DemDataManager::instance();
    if (store->busy()) {
        return _refuse(tr("A DEM file is still being loaded."));
    }

    // Nothing of an earlier file survives into this one.
    _info = DemRasterInfo();
    _compression = kDemCompressionNone;
    _predictor = 1;
    _rowsPerStrip = 0;
    _chunkOffsets.clear();
    _chunkByteCounts.clear();
    _stripOffsetCount = 0;
    _stripByteCountCount = 0;

    if (source.size() < 8) {
        return _refuse(QStringLiteral("header!= 0x4d4d or 0x4949"));
    }
    QByteArray header;
    if (!source.read(0, 8, header)) {
        return _refuseCutShort();
    }
    // Both bytes of either mark are equal, so it reads the same in either byte order. Big-endian
    // files are recognised just to name the reason of the refusal.
    const quint16 order = demRead16(header.constData());
    if (order == 0x4D4D) {
        return _refuse(QStringLiteral("file_endian != dev_endian"));
    }
    if (order != 0x4949) {
        return _refuse(QStringLiteral("header!= 0x4d4d or 0x4949"));
    }
    if (demRead16(header.constData() + 2) != 42) {
        return _refuse(QStringLiteral("magic!= 0x002A"));
    }
    const quint32 ifdStart = demRead32(header.constData() + 4);
    // Added in 64 bits: an offset of 0xFFFFFFFF plus 2 would wrap to 1 in 32 bits and pass. The
    // two bytes are the entry count that stands in front of the entries.
    if (qint64(ifdStart) + 2 > source.size()) {
        return _refuse(QStringLiteral("IFD_Start>bytes.count()"));
    }
    QByteArray countBytes;
    if (!source.read(ifdStart, 2, countBytes)) {
        return _refuseCutShort();
    }
    const quint16 entryCount = demRead16(countBytes.constData());
    if (qint64(ifdStart) + 2 + qint64(entryCount) * kDemEntrySize > source.size()) {
        return _refuse(tr("IFD entries beyond the end of the file!!!"));
    }
    QByteArray directory;
    // Fetches the directory in one read, at most 65535 * 12 = 786420 bytes since the entry count
    // is a 16-bit number.
    if (!source.read(qint64(ifdStart) + 2, qint64(entryCount) * kDemEntrySize, directory)) {
        return _refuseCutShort();
    }
    QList<TagEntry> entries;
    entries.reserve(entryCount);
    for (int i = 0; i < entryCount; ++i) {
        const char* at = directory.constData() + i * kDemEntrySize;
        TagEntry entry;
        entry.tag   = demRead16(at);
        entry.type  = demRead16(at + 2);
        entry.count = demRead32(at + 4);
        entry.value = demRead32(at + 8);
        // The raw bytes are kept beside the number because short lists and texts stored in the
        // field must be unpacked in file order; _entryData() returns these.
        std::memcpy(entry.valueField, at + 8, sizeof(entry.valueField));
        entries.append(entry);
    }
    if (!_readTags(source, entries)) {
        return false;
    }

    // Tiled files without strip tags have 0 on both sides and pass. Their tables are compared by
    // length in _decode().
    if (_stripByteCountCount != _stripOffsetCount) {
        return _refuse(QStringLiteral("stripOffsetsTagSize!=stripByteCountsTagSize"));
    }
    // The three checks below must precede _setCorners(): _toGeo() picks its conversion from the
    // model type and the geographic type.
    if (_info.rasterType == DemRasterInfo::RasterTypeNone) {
        return _refuse(QStringLiteral("_rasterType==RasterTypeNone!!!"));
    }
    if (_info.geographicCSType == DemRasterInfo::GeographicCSTypeNone) {
        return _refuse(QStringLiteral("_geographicCSType==GeographicCSTypeNone!!!"));
    }
    // Without a model type the corners have no meaning.
    if (_info.modelType == DemRasterInfo::ModelTypeNone) {
        return _refuse(QStringLiteral("_modelType==ModelTypeNone!!!"));
    }

    _setCorners();

    {
        QMutexLocker lock(store->mutex());
        // The earlier grid is dropped here, after the tags have been accepted. A refusal before
        // this point leaves it in the store.
        store->clear();
    }
    qCDebug(DemDataControllerLog) << "stripOffsets.count(): " << _chunkOffsets.count();

    // False can also mean that this object was deleted while events ran, so nothing may touch a
    // member on this path.
    if (!_decode(source)) {
        return false;
    }
    _setOutline();
    // The description is handed over after the grid is complete, and by then _decode() has added
    // the tile counts to _info.
    store->setLoaded(_info);
    _showMessage(tr("DEM file parse success"), tr("DEM"));
    return true;
}

bool DemDataController::_readTags(DemTiffSource& source, const QList<TagEntry>& entries)
{
    for (const TagEntry& entry : entries) {
        // A 2-byte value occupies the low half of the little-endian field, and the upper half may
        // hold anything. Bytes 00 01 FF FF with the short type give 0x0100 = 256 after masking.
        const quint32 scalar = entry.type == TypeShort ? (entry.value & 0xFFFF) : entry.value;
        qCDebug(DemDataControllerLog) << "tag:" << entry.tag << "type:" << entry.type << "count:" << entry.count
                                      << "value:" << scalar;
        switch (entry.tag) {
        case TagImageWidth:
            _info.imageWidth = scalar;
            break;
        case TagImageLength:
            _info.imageHeight = scalar;
            break;
        case TagCompression:
            _compression = quint16(entry.value & 0xFFFF);
            break;
        case TagPredictor:
            _predictor = quint16(scalar);
            break;
        case TagRowsPerStrip:
            _rowsPerStrip = scalar;
            break;
        case TagStripOffsets:
            if (!_readOffsetList(source, entry, _chunkOffsets, QStringLiteral("StripOffsets type error: %1"))) {
                return false;
            }
            // The counts of the strip tables are kept apart from the lists because the tile tables
            // below share _chunkOffsets and _chunkByteCounts. _read() compares the strip counts,
            // _decode() works on the lists.
            _stripOffsetCount = entry.count;
            break;
        case TagStripByteCounts:
            if (!_readOffsetList(source, entry, _chunkByteCounts, QStringLiteral("StripByteCounts type error: %1"))) {
                return false;
            }
            _stripByteCountCount = entry.count;
            break;
        case TagTileWidth:
            _info.tileWidth = scalar;
            break;
        case TagTileLength:
            _info.tileHeight = scalar;
            break;
        case TagTileOffsets:
            if (!_readOffsetList(source, entry, _chunkOffsets, QStringLiteral("StripOffsets type error: %1"))) {
                return false;
            }
            break;
        case TagTileByteCounts:
            if (!_readOffsetList(source, entry, _chunkByteCounts, QStringLiteral("TileByteCounts type error: %1"))) {
                return false;
            }
            break;
        case TagModelPixelScale: {
            QList<double> values;
            if (!_readDoubles(source, entry, 3, values)) {
                return false;
            }
            _info.pixelScaleX = values[0];
            _info.pixelScaleY = values[1];
            qCDebug(DemDataControllerLog) << "ScaleZ:" << values[2];
            break;
        }
        case TagModelTiepoint: {
            QList<double> values;
            if (!_readDoubles(source, entry, 6, values)) {
                return false;
            }
            // Values 0 to 2 are the raster position of the tie point and are just logged; 3 and 4
            // are its map position, used as the outer corner of the first sample.
            _info.originX = values[3];
            _info.originY = values[4];
            qCDebug(DemDataControllerLog) << "tie point I J K Z:" << values[0] << values[1] << values[2] << values[5];
            break;
        }
        case TagGeoKeyDirectory:
            if (!_readGeoKeys(source, entry)) {
                return false;
            }
            break;
        case TagGeoAsciiParams:
        case TagGdalMetadata: {
            QByteArray text;
            if (!_entryData(source, entry, 1, text)) {
                return false;
            }
            // Logs 4096 bytes at most; such texts can be long.
            qCDebug(DemDataControllerLog) << QByteArray(text.constData(), int(qMin<quint32>(entry.count, 4096)));
            break;
        }
        case TagGdalNoData: {
            const int length = int(entry.count & 0xFFFF);
            TagEntry shortened = entry;
            shortened.count = quint32(length);
            QByteArray text;
            if (!_entryData(source, shortened, 1, text)) {
                return false;
            }
            // The result is ignored on purpose of the contract: a text that does not parse leaves
            // invalidDemData at the default _read() has just set.
            parseNoDataText(text.constData(), length, _info.invalidDemData);
            qCDebug(DemDataControllerLog) << "_invalidDemData: " << QString::number(_info.invalidDemData, 'f', 7);
            break;
        }
        default:
            break;
        }
    }
    return true;
}

bool DemDataController::_readGeoKeys(DemTiffSource& source, const TagEntry& entry)
{
    // The directory starts with a header of four 2-byte values, the last of which is the number of
    // keys at byte 6.
    if (entry.type != TypeShort || entry.count < 4) {
        return _refuse(tr("GeoKeyDirectory too short!!!"));
    }
    QByteArray bytes;
    if (!_entryData(source, entry, 2, bytes)) {
        return false;
    }
    const char* data = bytes.constData();
    const quint16 keyCount = demRead16(data + 6);
    qCDebug(DemDataControllerLog) << "GeoKeys version" << demRead16(data) << demRead16(data + 2) << demRead16(data + 4)
                                  << "count" << keyCount;
    // A key takes four 2-byte values after the four of the header: 3 keys need 4 + 4 * 3 = 16.
    // This bound keeps the loop below inside the data.
    if (4 + 4 * quint32(keyCount) > entry.count) {
        return _refuse(tr("GeoKeyDirectory too short!!!"));
    }
    for (int k = 0; k < keyCount; ++k) {
        const char* key = data + 8 + 8 * k;
        const quint16 id = demRead16(key);
        // The last of the key's four values, taken as the setting itself.
        const quint16 value = demRead16(key + 6);
        qCDebug(DemDataControllerLog) << "GeoKey" << id << value;
        switch (id) {
        case KeyModelType:
            if (value != DemRasterInfo::ModelTypeProjected && value != DemRasterInfo::ModelTypeGeographic) {
                return _refuse(QStringLiteral("Not Projection Coordinate System: %1!!!").arg(value));
            }
            _info.modelType = value;
            break;
        case KeyRasterType:
            if (value != DemRasterInfo::RasterPixelIsArea && value != DemRasterInfo::RasterPixelIsPoint) {
                return _refuse(QStringLiteral("Not RasterPixelIsPoint or RasterPixelIsArea"));
            }
            _info.rasterType = value;
            break;
        case KeyGeographicType:
            if (value != DemRasterInfo::GCS_WGS_84 && value != DemRasterInfo::GCS_CGCS2000) {
                return _refuse(QStringLiteral("Not GCS_WGS_84 OR CGS2000 !!!"));
            }
            _info.geographicCSType = value;
            break;
        case KeyGeogAngularUnits:
            if (value != kDemAngularDegree) {
                return _refuse(QStringLiteral("Not Angular_Degree!!!"));
            }
            break;
        case KeyGeogEllipsoid:
            // Compared just for WGS 84; for CGCS2000, or when no geographic type came before this
            // key, the ellipsoid is not checked.
            if (_info.geographicCSType == DemRasterInfo::GCS_WGS_84 && value != kDemEllipsoidWgs84) {
                return _refuse(QStringLiteral("Not Ellipse_WGS_84!!!"));
            }
            break;
        case KeyProjectedCSType:
            if (_info.geographicCSType == DemRasterInfo::GCS_WGS_84) {
                // UTM codes carry the hemisphere in the hundreds and the zone in the last two
                // digits. 32650 gives 326 and zone 50 north, 32733 gives 327 and zone 33 south.
                const int hemisphere = value / 100;
                if (hemisphere != 326 && hemisphere != 327) {
                    return _refuse(QStringLiteral("Projected CS Type Codes Error!!!"));
                }
                const int zone = value - 100 * hemisphere;
                _info.isSouthHemi = hemisphere == 327;
                if (zone > 60) {
                    return _refuse(QStringLiteral("_zone>60 !!!"));
                }
                _info.zone = quint8(zone);
                qCDebug(DemDataControllerLog) << "_zone: " << zone << "  isSouthHemi: " << _info.isSouthHemi;
            } else if (_info.geographicCSType == DemRasterInfo::GCS_CGCS2000) {
                if (value >= 4534 && value <= 4554) {
                    // Consecutive codes lie 3 degrees apart: 4534 gives 3 * 25 = 75 degrees east,
                    // 4554 gives 3 * 45 = 135.
                    _info.centralMeridian = 3 * (value - 4509);
                }
            }
            break;
        default:
            break;
        }
    }
    return true;
}

QGeoCoordinate DemDataController::_toGeo(double x, double y) const
{
    if (_info.modelType == DemRasterInfo::ModelTypeGeographic) {
        // In a geographic model x is the longitude and y the latitude, while QGeoCoordinate takes
        // the latitude first.
        return QGeoCoordinate(y, x);
    }
    DemGeodetic geodetic;
    // Projected x and y must be turned back into degrees with the parameters _readGeoKeys()
    // stored: the central meridian for CGCS2000, the zone for UTM.
    if (_info.geographicCSType == DemRasterInfo::GCS_CGCS2000) {
        gaussKruegerToGeodetic(x, y, _info.centralMeridian, _info.isSouthHemi, geodetic);
    } else {
        utmToGeodetic(x, y, _info.zone, _info.isSouthHemi, geodetic);
    }
    return QGeoCoordinate(geodetic.latitude, geodetic.longitude);
}

void DemDataController::_setCorners()
{
    const double x0 = _info.originX;
    const double y0 = _info.originY;
    const double east  = x0 + double(_info.imageWidth) * _info.pixelScaleX;
    // Rows run from north to south, so y falls with the row number. With an origin of 40.0 and
    // 3600 rows of 0.001 degrees the southern edge lies at 36.4.
    const double south = y0 - double(_info.imageHeight) * _info.pixelScaleY;
    _corners[0] = _toGeo(x0, y0);
    _corners[1] = _toGeo(east, y0);
    _corners[2] = _toGeo(east, south);
    _corners[3] = _toGeo(x0, south);
    _cornerCoordinates.clear();
    for (const QGeoCoordinate& corner : _corners) {
        qCDebug(DemDataControllerLog) << "lat: " << corner.latitude() << "  lon: " << corner.longitude();
        _cornerCoordinates.append(QVariant::fromValue(corner));
    }
    // Sent before decoding starts, so the map can show the area while the chunks are still being
    // read.
    emit coordinateChanged();
}

bool DemDataController::_decode(DemTiffSource& source)
{
    DemDataManager* store = DemDataManager::instance();
    const bool tiled = _info.tileWidth != 0 && _info.tileHeight != 0;

    if (_compression != kDemCompressionNone && _compression != kDemCompressionLzw) {
        // Withdraws the outline _setCorners() has just published; the four single corner
        // properties keep their values.
        _cornerCoordinates.clear();
        emit coordinateChanged();
        return _refuse(QStringLiteral("compression error: %1 !!!").arg(_compression));
    }
    // A predictor stores differences; decoding them as heights gives garbage.
    if (_compression == kDemCompressionLzw && _predictor != 1) {
        _cornerCoordinates.clear();
        emit coordinateChanged();
        return _refuse(tr("LZW with predictor %1 is not supported!!!").arg(_predictor));
    }

    // Both sizes come from the file as 32-bit numbers: their product needs 64
    // bits, and it is compared by division so that no product can overflow.
    const qint64 width = _info.imageWidth;
    const qint64 height = _info.imageHeight;
    if (width == 0 || height == 0) {
        return _refuse(tr("Image size %1 x %2 is empty!!!").arg(width).arg(height));
    }
    // With a height of 16384 the quotient is 2^28 / 16384 = 16384: a width of 16384 passes, 16385
    // is refused. The zero check above must come first, as it keeps the division defined.
    if (width > kMaxSamples / height) {
        return _refuse(tr("Image of %1 x %2 samples is too large!!!").arg(width).arg(height));
    }

    // The chunks the image needs, each with the bytes it must decode to.
    qint64 chunkCount;
    qint64 rowsPerChunk;
    qint64 chunkBytes;
    if (tiled) {
        // Rounded up so that a partly used tile counts: width 1000 with tiles of 256 gives 1255 /
        // 256 = 4 across.
        const qint64 across = (width + _info.tileWidth - 1) / _info.tileWidth;
        const qint64 down = (height + _info.tileHeight - 1) / _info.tileHeight;
        // The tile counts are stored as 16-bit numbers, hence the 0xFFFF limit. Limiting a tile to
        // 2^28 samples keeps its bytes at 2^30 or less, which fits the int passed to LZW_Decode().
        if (across > 0xFFFF || down > 0xFFFF || qint64(_info.tileWidth) > kMaxSamples / qint64(_info.tileHeight)) {
            return _refuse(tr("Tile size %1 x %2 not supported!!!").arg(_info.tileWidth).arg(_info.tileHeight));
        }
        _info.tilesAcross = quint16(across);
        _info.tilesDown = quint16(down);
        chunkCount = across * down;
        rowsPerChunk = _info.tileHeight;
        chunkBytes = qint64(_info.tileWidth) * _info.tileHeight * 4;
    } else {
        rowsPerChunk = _rowsPerStrip;
        if (rowsPerChunk == 0 || rowsPerChunk > height) {
            // Without the tag a file may still store one row per strip.
            rowsPerChunk = _chunkOffsets.isEmpty() ? height : (height + _chunkOffsets.count() - 1) / _chunkOffsets.count();
        }
        chunkCount = (height + rowsPerChunk - 1) / rowsPerChunk;
        chunkBytes = rowsPerChunk * width * 4;
    }
    // Passing this also shows that chunkCount is no larger than a list's length, so the int
    // indexes below stay within both lists. Surplus entries are ignored.
    if (_chunkOffsets.count() != _chunkByteCounts.count() || _chunkOffsets.count() < chunkCount) {
        return _refuse(tr("The file holds %1 offsets and %2 byte counts for %3 chunks!!!")
                           .arg(_chunkOffsets.count()).arg(_chunkByteCounts.count()).arg(chunkCount));
    }
    for (qint64 i = 0; i < chunkCount; ++i) {
        if (qint64(_chunkOffsets[int(i)]) + _chunkByteCounts[int(i)] > source.size()) {
            return _refuse(tr("Chunk %1 lies beyond the end of the file!!!").arg(i));
        }
    }
    // Every chunk decodes its own bytes: chunks pointing at the same bytes
    // would let a small file decode to an image far larger than it can hold.
    if (!_chunksDisjoint(int(chunkCount))) {
        return _refuse(tr("Chunks share bytes of the file!!!"));
    }

    if (!store->allocate(int(height), int(width))) {
        return _refuse(tr("Not enough memory for %1 x %2 samples!!!").arg(width).arg(height));
    }

    // The events run below may delete this object. The pointer turns null then, while store and
    // source do not belong to the object.
    QPointer<DemDataController> self(this);
    DemDataManager::BusyScope busy(store);
    qint64 decodedTotal = 0;
    for (qint64 i = 0; i < chunkCount; ++i) {
        const qint64 chunkOffset = _chunkOffsets[int(i)];
        const int chunkLength = int(_chunkByteCounts[int(i)]);
        // Rows of the image this chunk covers (the last strip may be short).
        const qint64 firstRow = tiled ? (i / _info.tilesAcross) * rowsPerChunk : i * rowsPerChunk;
        const qint64 rows = qMin(rowsPerChunk, height - firstRow);
        // Tiles at the right and lower border are stored at full size with padding, so they must
        // hold chunkBytes. A strip needs no more than the rows it really covers.
        const qint64 needed = tiled ? chunkBytes : rows * width * 4;

        QByteArray decoded;
        if (_compression == kDemCompressionLzw) {
            QByteArray stored;
            if (!source.read(chunkOffset, chunkLength, stored)) {
                store->clear();
                return _refuseCutShort();
            }
            DemLzwResult result = LZW_Decode(stored.constData(), chunkLength, int(needed));
            if (!result.ok) {
                store->clear();
                return _refuse(result.error);
            }
            decoded = result.bytes;
            decodedTotal += decoded.size();
        }
        const qint64 available = _compression == kDemCompressionLzw ? decoded.size() : chunkLength;
        // Checked before anything is copied, because the copies below read "needed" bytes without
        // another test. On failure the grid is dropped so that no half-filled one remains.
        if (available < needed) {
            store->clear();
            return _refuse(tiled ? QStringLiteral("decompressed.size() < _tileWidth*_tileHeight*4 !!!")
                                 : QStringLiteral("decompressed.size() < _image_width*4 !!!"));
        }

        if (tiled) {
            if (_compression != kDemCompressionLzw && !source.read(chunkOffset, needed, decoded)) {
                store->clear();
                return _refuseCutShort();
            }
            const char* data = decoded.constData();
            const qint64 firstColumn = (i % _info.tilesAcross) * _info.tileWidth;
            // Cuts off the padding of the last tile column: at width 1000 the tile starting at 768
            // supplies 232 columns, not 256. Without this the copy would run into the next row.
            const qint64 columns = qMin<qint64>(_info.tileWidth, width - firstColumn);
            // Copied row by row because the strides differ: a tile row is tileWidth samples long,
            // a grid row is as wide as the image.
            for (qint64 j = 0; j < rows; ++j) {
                std::memcpy(store->mutableRow(int(firstRow + j)) + firstColumn,
                            data + 4 * j * _info.tileWidth, size_t(columns * 4));
            }
        } else if (_compression == kDemCompressionLzw) {
            // A strip is as wide as the image, so a single copy fills its rows. This relies on the
            // store keeping its rows back to back.
            std::memcpy(store->mutableRow(int(firstRow)), decoded.constData(), size_t(needed));
        } else if (!source.readInto(chunkOffset, needed, reinterpret_cast<char*>(store->mutableRow(int(firstRow))))) {
            // A strip's rows follow one another in the grid: read straight into them.
            store->clear();
            return _refuseCutShort();
        }

        // Releases the buffer before events run; a tile may take up to 2^30 bytes.
        decoded = QByteArray();
        // Keeps the interface alive while a large file decodes, compressed
        // or not: an uncompressed file of hundreds of megabytes takes as long
        // to copy as a small compressed one to unpack.
        QCoreApplication::processEvents();
        // The object is gone: leave without touching a member, as the caller does too.
        if (!self) {
            return false;
        }
    }
    if (_compression == kDemCompressionLzw) {
        qCDebug(DemDataControllerLog) << "LZW decompress size: " << QString::number(double(decodedTotal), 'f', 2);
    }
    return true;
}

bool DemDataController::_chunksDisjoint(int chunkCount) const
{
    QVector<QPair<quint32, quint32>> ranges;
    ranges.reserve(chunkCount);
    for (int i = 0; i < chunkCount; ++i) {
        // Empty chunks occupy no bytes. Left in, one whose offset falls inside another chunk would
        // count as an overlap.
        if (_chunkByteCounts[i] != 0) {
            ranges.append({ _chunkOffsets[i], _chunkByteCounts[i] });
        }
    }
    // Sorted by offset, so comparing neighbours is enough: a chunk that reaches into a later one
    // also reaches into the next. A chunk at 100 with 50 bytes may be followed by one at 150, but
    // not at 149.
    std::sort(ranges.begin(), ranges.end());
    for (int i = 1; i < ranges.count(); ++i) {
        if (qint64(ranges[i - 1].first) + ranges[i - 1].second > ranges[i].first) {
            return false;
        }
    }
    return true;
}

void DemDataController::_setOutline()
{
    const DemDataManager* store = DemDataManager::instance();
    const double invalid = _info.invalidDemData;
    // The grid holds the bits of a float in an integer word, hence the memcpy. A NaN fails both
    // limit comparisons and so counts as invalid.
    auto valid = [invalid](quint32 word) {
        float value;
        std::memcpy(&value, &word, sizeof(value));
        return !fuzzyCompare(value, invalid) && value > -kDemHeightLimit && value < kDemHeightLimit;
    };

    QVariantList west;
    QVariantList east;
    const int columns = store->columns();
    for (int i = 0; i < store->rows(); ++i) {
        const quint32* row = store->row(i);
        const double y = _info.originY - i * _info.pixelScaleY;
        bool westFound = false;
        bool eastFound = false;
        // Searches from both ends at once and stops when both are found. A row with a valid sample
        // yields one point on either side, a row without one adds nothing.
        for (int j = 0; j < columns && !(westFound && eastFound); ++j) {
            if (!westFound && valid(row[j])) {
                westFound = true;
                west.append(QVariant::fromValue(_toGeo(_info.originX + j * _info.pixelScaleX, y)));
            }
            if (!eastFound && valid(row[columns - 1 - j])) {
                eastFound = true;
                // The north-east corner of the sample.
                east.prepend(QVariant::fromValue(_toGeo(_info.originX + (columns - j) * _info.pixelScaleX, y)));
            }
        }
    }
    _cornerCoordinates = west + east;
    emit coordinateChanged();
}

bool DemDataController::parseNoDataText(const char* text, int length, double& out)
{
    if (!text || length <= 0) {
        return false;
    }
    // The part of the number the next digit belongs to; it moves on at the point and at "e+".
    enum Part { Integer, Fraction, Exponent };
    Part part = Integer;
    bool negative = false;
    QList<int> integerDigits;
    QList<int> fractionDigits;
    int exponent = 0;
    bool exponentSeen = false;

    int i = 0;
    if (text[0] == '-') {
        negative = true;
        i = 1;
    }
    for (; i < length; ++i) {
        const char c = text[i];
        if (c == '\0') {
            break;
        }
        if (c >= '0' && c <= '9') {
            const int digit = c - '0';
            if (part == Integer) {
                integerDigits.append(digit);
            } else if (part == Fraction) {
                fractionDigits.append(digit);
            } else {
                exponentSeen = true;
                // Far beyond any double: the value is infinite either way.
                exponent = qMin(int(exponent * 10.0 + digit), 1000);
            }
        } else if (c == '.') {
            part = Fraction;
        } else if (c == 'e' && i + 1 < length && text[i + 1] == '+') {
            part = Exponent;
            ++i;
        } else {
            return false;
        }
    }

    double value = 0;
    for (int k = 0; k < integerDigits.count(); ++k) {
        // Digits are weighted by position: 12.5 becomes 1 * 10 + 2 * 1 + 5 * 0.1. The sum is
        // subject to rounding; _setOutline() compares it through fuzzyCompare() rather than for
        // equality.
        value += integerDigits[k] * std::pow(10.0, integerDigits.count() - 1 - k);
    }
    for (int k = 0; k < fractionDigits.count(); ++k) {
        value += fractionDigits[k] * std::pow(0.1, k + 1);
    }
    if (exponentSeen) {
        value *= std::pow(10.0, exponent);
    }
    out = negative ? -value : value;
    return true;
}
