#pragma once

#include <QByteArray>
#include <QGeoCoordinate>
#include <QLoggingCategory>
#include <QVector>

Q_DECLARE_LOGGING_CATEGORY(TerrainTileLog)

// One terrain tile: a grid of signed 16-bit ground heights in metres, one
// sample every arc-second of latitude and longitude, from its south-west to
// its north-east corner. Row 0 is the southern-most row, column 0 the
// western-most column.
//
// Binary form, as stored in the tile cache (all numbers little-endian):
//     0  f64 south-west latitude     8  f64 south-west longitude
//    16  f64 north-east latitude    24  f64 north-east longitude
//    32  i16 minimum height         34  i16 maximum height    36  (4 bytes padding)
//    40  f64 average height         48  i16 rows              50  i16 columns
//    52  (4 bytes padding)          56  rows x columns i16 heights, row by row
// The grid spacing is not stored: it is always one arc-second.
//
// A tile never changes after construction. Not a QObject; plain value.
class TerrainTile
{
public:
    // One arc-second, in degrees: the spacing of every grid.
    static constexpr double kGridSpacingDegrees = 1.0 / 3600.0;
    // Size of the header that precedes the heights.
    static constexpr int kHeaderBytes = 56;
    // The largest grid side accepted: one degree at one arc-second. The elevation
    // service's tiles are 0.01 degree (37 samples a side); anything bigger is not
    // a tile of ours and would only make us allocate what an input dictates.
    static constexpr int kMaxGridSide = 3601;

    TerrainTile() = default;

    // Loads the binary form. The tile is valid only when the header announces a
    // grid of at least 2 x 2 and at most kMaxGridSide a side, and the bytes hold
    // all of it; bytes beyond the grid are ignored.
    explicit TerrainTile(const QByteArray& bytes);

    bool isValid() const { return _isValid; }

    // Height in metres at a coordinate, interpolated bilinearly between the four
    // surrounding samples. A coordinate outside the tile is read on the nearest
    // edge (south or west below the corner, north or east past the last sample),
    // never beyond the grid. NaN for a tile that is not valid.
    double elevation(const QGeoCoordinate& coordinate) const;

    QGeoCoordinate southWest() const { return _southWest; }
    QGeoCoordinate northEast() const { return _northEast; }
    int    minElevation() const { return _minElevation; }
    int    maxElevation() const { return _maxElevation; }
    double avgElevation() const { return _avgElevation; }
    int    gridSizeLat() const { return _gridSizeLat; }
    int    gridSizeLon() const { return _gridSizeLon; }

    // Converts the elevation service's "carpet" JSON answer into the binary form.
    // Empty when the answer cannot be converted: not JSON, a status other than
    // "success", missing or mistyped keys, corners that do not match the grid at
    // one arc-second, a short row, or a grid the loader would refuse.
    static QByteArray serializeFromAirMapJson(const QByteArray& jsonBytes);

private:
    qint16 _height(int row, int column) const { return _grid[row * _gridSizeLon + column]; }

    QGeoCoordinate  _southWest;
    QGeoCoordinate  _northEast;
    qint16          _minElevation = -1;
    qint16          _maxElevation = -1;
    double          _avgElevation = -1.0;
    QVector<qint16> _grid;              // rows x columns, row-major
    qint16          _gridSizeLat  = -1; // rows
    qint16          _gridSizeLon  = -1; // columns
    bool            _isValid      = false;
};
