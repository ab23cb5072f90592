#pragma once

#include "TerrainQuery.h"

#include <QByteArray>
#include <QGeoCoordinate>
#include <QList>
#include <QPair>
#include <QtEndian>

#include <cstring>
#include <vector>

// Elevation tiles and hand-driven height sources for the terrain tests.
namespace {
namespace TerrainTestTiles {

// The binary form of the elevation tile (x, y) of manager: a cell of 0.01
// degree at one arc-second (37 x 37 samples), every sample height. With
// badCorner the south-west latitude is out of range: the tile loads, but
// gives no height.
inline QByteArray tileBytes(int x, int y, qint16 height, bool badCorner = false)
{
    constexpr int side = 37;
    const double swLat = badCorner ? 200.0 : y * 0.01 - 90.0;
    const double swLon = x * 0.01 - 180.0;
    // Written into a plain buffer: GCC cannot see through QByteArray::data().
    std::vector<char> buffer(56 + side * side * 2, '\0');
    char* data = buffer.data();
    auto putDouble = [data](int offset, double value) {
        quint64 bits;
        std::memcpy(&bits, &value, sizeof(bits));
        qToLittleEndian<quint64>(bits, data + offset);
    };
    putDouble(0, swLat);
    putDouble(8, swLon);
    putDouble(16, swLat + (side - 1) / 3600.0);
    putDouble(24, swLon + (side - 1) / 3600.0);
    qToLittleEndian<qint16>(height, data + 32);
    qToLittleEndian<qint16>(height, data + 34);
    putDouble(40, height);
    qToLittleEndian<qint16>(side, data + 48);
    qToLittleEndian<qint16>(side, data + 50);
    for (int i = 0; i < side * side; i++) {
        qToLittleEndian<qint16>(height, data + 56 + 2 * i);
    }
    return QByteArray(buffer.data(), int(buffer.size()));
}

// n coordinates northwards from start, 0.0001 degree apart.
inline QList<QGeoCoordinate> coordinates(const QGeoCoordinate& start, int n)
{
    QList<QGeoCoordinate> list;
    for (int i = 0; i < n; i++) {
        list.append(QGeoCoordinate(start.latitude() + i * 0.0001, start.longitude()));
    }
    return list;
}

} // namespace TerrainTestTiles
} // namespace
