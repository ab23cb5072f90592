/*
 * Loads terrain tiles from their binary form, interpolates heights in them, and builds that form
 * from the elevation service's JSON. Converter and loader share the header offsets, the
 * little-endian helpers and the grid size check, so a layout change has to reach both. JSON
 * becomes bytes in serializeFromAirMapJson, bytes become a tile in the constructor, and elevation
 * reads the tile. Failure travels in the result: an empty array, a tile left invalid, or NaN.
 */
#include "TerrainTile.h"

#include "JsonHelper.h"
#include "VntGeo.h"
#include "VntLoggingCategory.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

VNT_LOGGING_CATEGORY(TerrainTileLog, "TerrainTileLog")

namespace {

// Field offsets of the binary header.
constexpr int kSwLatOffset   = 0;
constexpr int kSwLonOffset   = 8;
constexpr int kNeLatOffset   = 16;
constexpr int kNeLonOffset   = 24;
constexpr int kMinOffset     = 32;
constexpr int kMaxOffset     = 34;
constexpr int kAvgOffset     = 40;
constexpr int kRowsOffset    = 48;
constexpr int kColumnsOffset = 50;

// The byte order is settled on an integer before the bits are copied into a double, and data need
// not be aligned. The caller must have checked that eight bytes are there.
double readDouble(const char* data)
{
    const quint64 bits = qFromLittleEndian<quint64>(data);
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

void writeDouble(char* data, double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof(bits));
    qToLittleEndian<quint64>(bits, data);
}

qint16 readInt16(const char* data)
{
    return qFromLittleEndian<qint16>(data);
}

void writeInt16(char* data, qint16 value)
{
    qToLittleEndian<qint16>(value, data);
}

// Truncates toward zero and keeps the low 16 bits, as a 16-bit store of an int
// does. Values beyond the int range are clamped first so the cast is defined.
qint16 toInt16(double value)
{
    // 12.9 becomes 12 and -12.9 becomes -12; 40000 fits an int but not 16 bits and wraps to
    // -25536.
    double truncated = std::trunc(value);
    truncated = qBound(double(std::numeric_limits<int>::min()), truncated, double(std::numeric_limits<int>::max()));
    return static_cast<qint16>(static_cast<int>(truncated));
}

// Loader and converter both ask this, so the grid size one writes is a size the other accepts. The
// upper limit also keeps the cell count, at most 3601 * 3601 = 12967201, well inside an int.
bool gridSizeAcceptable(int rows, int columns)
{
    return rows >= 2 && columns >= 2 && rows <= TerrainTile::kMaxGridSide && columns <= TerrainTile::kMaxGridSide;
}

} // namespace

TerrainTile::TerrainTile(const QByteArray& bytes)
{
    if (bytes.size() < kHeaderBytes) {
        qWarning() << "Terrain tile binary data too small for TileInfo_s header";
        return;
    }

    const char* data = bytes.constData();
    _southWest.setLatitude(readDouble(data + kSwLatOffset));
    _southWest.setLongitude(readDouble(data + kSwLonOffset));
    _northEast.setLatitude(readDouble(data + kNeLatOffset));
    _northEast.setLongitude(readDouble(data + kNeLonOffset));
    _minElevation = readInt16(data + kMinOffset);
    _maxElevation = readInt16(data + kMaxOffset);
    _avgElevation = readDouble(data + kAvgOffset);
    _gridSizeLat  = readInt16(data + kRowsOffset);
    _gridSizeLon  = readInt16(data + kColumnsOffset);

    qCDebug(TerrainTileLog) << "Loading terrain tile: " << _southWest << " - " << _northEast;
    qCDebug(TerrainTileLog) << "min:max:avg:sizeLat:sizeLon" << _minElevation << _maxElevation << _avgElevation
                            << _gridSizeLat << _gridSizeLon;

    // The counts come from the bytes: a grid with fewer than two samples a side
    // cannot be interpolated, a negative one would make the size check pass on
    // a negative product, and a huge one is no tile of ours.
    if (!gridSizeAcceptable(_gridSizeLat, _gridSizeLon)) {
        qWarning() << "Terrain tile binary data has an unusable grid size" << _gridSizeLat << "x" << _gridSizeLon;
        return;
    }

    const qint64 cells = qint64(_gridSizeLat) * _gridSizeLon;
    // For 37 x 37 samples this asks for 56 + 1369 * 2 = 2794 bytes. The copy loop below relies on
    // it and checks nothing itself.
    if (bytes.size() < kHeaderBytes + cells * 2) {
        qWarning() << "Terrain tile binary data too small for tile data";
        return;
    }

    _grid.resize(int(cells));
    const char* heights = data + kHeaderBytes;
    for (int i = 0; i < cells; ++i) {
        _grid[i] = readInt16(heights + i * 2);
    }
    // Set last, once the grid is filled, because elevation takes this flag as leave to index
    // _grid.
    _isValid = true;
}

double TerrainTile::elevation(const QGeoCoordinate& coordinate) const
{
    // The flag covers the grid only. Corners come from the header as they are, and one outside the
    // latitude or longitude range is caught here, so a tile with isValid() true can still answer
    // NaN.
    if (!_isValid || !_southWest.isValid() || !_northEast.isValid()) {
        qCWarning(TerrainTileLog) << "elevation: Internal error - invalid tile";
        return std::numeric_limits<double>::quiet_NaN();
    }

    qCDebug(TerrainTileLog) << "elevation: " << coordinate << " , in sw " << _southWest << " , ne " << _northEast;

    // Below the south-west corner reads the southern or western edge.
    const double lon = qMax(_southWest.longitude(), coordinate.longitude());
    const double lat = qMax(_southWest.latitude(), coordinate.latitude());

    // The interpolation reads row + 1 and column + 1, so the last usable cell
    // starts one sample before the end; on or past the north or east edge the
    // fraction is held at 1, which reads the last row or column exactly.
    const int column = qMin(int(std::floor((lon - _southWest.longitude()) / kGridSpacingDegrees)), _gridSizeLon - 2);
    const int row    = qMin(int(std::floor((lat - _southWest.latitude()) / kGridSpacingDegrees)), _gridSizeLat - 2);

    const double fx = qMin(1.0, (lon - (_southWest.longitude() + column * kGridSpacingDegrees)) / kGridSpacingDegrees);
    const double fy = qMin(1.0, (lat - (_southWest.latitude() + row * kGridSpacingDegrees)) / kGridSpacingDegrees);

    // Blends along longitude on both rows, then between the rows along latitude. With 10 and 20 on
    // the southern row, 30 and 40 on the northern, fx 0.5 and fy 0.25, south is 15, north is 35
    // and the result 20. The 16-bit differences are computed as int and cannot overflow.
    const double south = _height(row, column) + (_height(row, column + 1) - _height(row, column)) * fx;
    const double north = _height(row + 1, column) + (_height(row + 1, column + 1) - _height(row + 1, column)) * fx;
    return south + (north - south) * fy;
}

// Each JSON level is validated before the next is read, since Qt's conversions return empty
// objects or zeros for a wrong type instead of failing. The output buffer is allocated only after
// corners and grid size have passed.
QByteArray TerrainTile::serializeFromAirMapJson(const QByteArray& jsonBytes)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(jsonBytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return QByteArray();
    }
    if (!doc.isObject()) {
        qCDebug(TerrainTileLog) << "Terrain tile json doc is no object";
        return QByteArray();
    }
    const QJsonObject root = doc.object();

    QString errorString;
    const QList<JsonHelper::KeyValidateInfo> rootKeys = {
        {"status", QJsonValue::String, true},
        {"data", QJsonValue::Object, true},
    };
    if (!JsonHelper::validateKeys(root, rootKeys, errorString)) {
        qCDebug(TerrainTileLog) << "Error in reading json: " << errorString;
        return QByteArray();
    }
    if (root[QStringLiteral("status")].toString() != QStringLiteral("success")) {
        qCDebug(TerrainTileLog) << "Invalid terrain tile.";
        return QByteArray();
    }

    const QJsonObject data = root[QStringLiteral("data")].toObject();
    const QList<JsonHelper::KeyValidateInfo> dataKeys = {
        {"bounds", QJsonValue::Object, true},
        {"stats", QJsonValue::Object, true},
        {"carpet", QJsonValue::Array, true},
    };
    if (!JsonHelper::validateKeys(data, dataKeys, errorString)) {
        qCDebug(TerrainTileLog) << "Error in reading json: " << errorString;
        return QByteArray();
    }

    const QJsonObject bounds = data[QStringLiteral("bounds")].toObject();
    const QList<JsonHelper::KeyValidateInfo> boundsKeys = {
        {"sw", QJsonValue::Array, true},
        {"ne", QJsonValue::Array, true},
    };
    if (!JsonHelper::validateKeys(bounds, boundsKeys, errorString)) {
        qCDebug(TerrainTileLog) << "Error in reading json: " << errorString;
        return QByteArray();
    }
    const QJsonArray sw = bounds[QStringLiteral("sw")].toArray();
    const QJsonArray ne = bounds[QStringLiteral("ne")].toArray();
    if (sw.count() < 2 || ne.count() < 2) {
        qCDebug(TerrainTileLog) << "Incomplete bounding location";
        return QByteArray();
    }

    const QJsonObject stats = data[QStringLiteral("stats")].toObject();
    const QList<JsonHelper::KeyValidateInfo> statsKeys = {
        {"min", QJsonValue::Double, true},
        {"max", QJsonValue::Double, true},
        {"avg", QJsonValue::Double, true},
    };
    if (!JsonHelper::validateKeys(stats, statsKeys, errorString)) {
        qCDebug(TerrainTileLog) << "Error in reading json: " << errorString;
        return QByteArray();
    }

    const QJsonArray carpet = data[QStringLiteral("carpet")].toArray();
    // The counts are 16-bit in the binary form; the checks below use the same
    // 16-bit values the header will carry.
    const qint16 rows    = static_cast<qint16>(carpet.count());
    // The first row sets the width of the whole grid; the copy loop holds the other rows to it.
    const qint16 columns = static_cast<qint16>(carpet.isEmpty() ? 0 : carpet[0].toArray().count());

    const double swLat = sw[0].toDouble();
    const double swLon = sw[1].toDouble();
    const double neLat = ne[0].toDouble();
    const double neLon = ne[1].toDouble();
    const qint16 minElevation = static_cast<qint16>(stats[QStringLiteral("min")].toInt());
    const qint16 maxElevation = static_cast<qint16>(stats[QStringLiteral("max")].toInt());
    const double avgElevation = stats[QStringLiteral("avg")].toDouble();

    // n samples span n - 1 spacings: 37 rows reach 36 / 3600 = 0.01 degree north of the corner.
    // The binary form carries no spacing and elevation assumes one arc-second, so a grid at
    // another spacing would be read at wrong positions.
    const double expectedNeLat = swLat + (rows - 1) * kGridSpacingDegrees;
    const double expectedNeLon = swLon + (columns - 1) * kGridSpacingDegrees;
    if (!fuzzyCompare(neLat, expectedNeLat) || !fuzzyCompare(neLon, expectedNeLon)) {
        qCWarning(TerrainTileLog) << QStringLiteral("serialize: Internal error - distance between values incorrect "
                                                    "neExpected(%1, %2) neActual(%3, %4) sw(%5, %6) gridSize(%7, %8)")
                                         .arg(expectedNeLat).arg(expectedNeLon).arg(neLat).arg(neLon)
                                         .arg(swLat).arg(swLon).arg(rows).arg(columns);
        return QByteArray();
    }

    // A carpet the loader would refuse is not worth storing.
    if (!gridSizeAcceptable(rows, columns)) {
        qCWarning(TerrainTileLog) << "serialize: unusable grid size" << rows << "x" << columns;
        return QByteArray();
    }

    // Written into a plain buffer: GCC cannot see through QByteArray::data()
    // and warns about stores into its shared empty array.
    std::vector<char> buffer(size_t(kHeaderBytes + int(rows) * int(columns) * 2), '\0');
    char* out = buffer.data();
    writeDouble(out + kSwLatOffset, swLat);
    writeDouble(out + kSwLonOffset, swLon);
    writeDouble(out + kNeLatOffset, neLat);
    writeDouble(out + kNeLonOffset, neLon);
    writeInt16(out + kMinOffset, minElevation);
    writeInt16(out + kMaxOffset, maxElevation);
    writeDouble(out + kAvgOffset, avgElevation);
    writeInt16(out + kRowsOffset, rows);
    writeInt16(out + kColumnsOffset, columns);

    char* heights = out + kHeaderBytes;
    for (int row = 0; row < rows; ++row) {
        const QJsonArray rowArray = carpet[row].toArray();
        // A longer row is accepted and its surplus ignored; a short one drops the whole
        // conversion, including the rows already written.
        if (rowArray.count() < columns) {
            qCDebug(TerrainTileLog) << "Expected row array of " << columns << ", instead got " << rowArray.count();
            return QByteArray();
        }
        for (int column = 0; column < columns; ++column) {
            // Same row-major order as _height: with 37 columns, row 1 column 2 is cell 39, 78
            // bytes into the heights.
            writeInt16(heights + (row * columns + column) * 2, toInt16(rowArray[column].toDouble()));
        }
    }

    return QByteArray(buffer.data(), int(buffer.size()));
}
