/*
 * Checks both directions of the tile format: the service's JSON is turned into bytes, and bytes
 * are turned into heights. The expected bytes are built by hand with putDouble and putInt16, so a
 * mistake shared by TerrainTile's writer and reader still shows, while roundTrip feeds the
 * writer's output straight to the reader. A slot with a _data partner runs once per row of that
 * table. Refused input shows as an empty byte array when writing, and as an invalid tile with a
 * warning when reading.
 */
#include "TerrainTile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <cstring>

// The terrain tile's binary form, written and read byte by byte, and the
// elevation service's carpet answer converted into it.
class TerrainTileTest : public QObject
{
    Q_OBJECT

private slots:
    void carpetToBytes();
    void carpetRefused_data();
    void carpetRefused();
    void longerRowIsCut();
    void bytesToHeight_data();
    void bytesToHeight();
    void refusedHeaders_data();
    void refusedHeaders();
    void extraBytesIgnored();
    void roundTrip();

private:
    // One arc-second in degrees. Bounds that lie n spacings apart hold n + 1 samples, since both
    // edges carry one.
    static constexpr double kSpacing = 1.0 / 3600.0;
};

namespace {

// Little-endian writers for hand-made expectations, independent of the code under test.
void putDouble(QByteArray& b, int offset, double v)
{
    // Shifting the copied bits works on their value, not on their place in memory, so the low byte
    // comes first whatever the host's byte order.
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i) {
        b[offset + i] = char((bits >> (8 * i)) & 0xff);
    }
}

void putInt16(QByteArray& b, int offset, qint16 v)
{
    // The cast to unsigned keeps the sign from spreading when shifted: -3 is 0xfffd and is stored
    // as fd ff.
    b[offset]     = char(quint16(v) & 0xff);
    b[offset + 1] = char(quint16(v) >> 8);
}

// The stats are fixed and need not fit the carpet, so a tile that recomputed them from its heights
// would fail the comparisons.
QJsonObject carpetAnswer(const QJsonArray& sw, const QJsonArray& ne, const QJsonArray& carpet,
                         const QString& status = QStringLiteral("success"))
{
    return QJsonObject{
        {"status", status},
        {"data", QJsonObject{
                     {"bounds", QJsonObject{{"sw", sw}, {"ne", ne}}},
                     {"stats", QJsonObject{{"min", -3}, {"max", 40}, {"avg", 12.5}}},
                     {"carpet", carpet},
                 }},
    };
}

QByteArray toBytes(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// A header for rows x columns at sw (0, 0), then the given heights (row-major).
QByteArray tileBytes(qint16 rows, qint16 columns, const QVector<qint16>& heights)
{
    // The bytes start as zero, so the stats and padding stay zero. The header takes its counts
    // from rows and columns, not from heights, which lets refusedHeaders build tiles that promise
    // more data than they hold.
    QByteArray b(56 + heights.size() * 2, '\0');
    putDouble(b, 0, 0.0);
    putDouble(b, 8, 0.0);
    putDouble(b, 16, (rows - 1) / 3600.0);
    putDouble(b, 24, (columns - 1) / 3600.0);
    putInt16(b, 48, rows);
    putInt16(b, 50, columns);
    for (int i = 0; i < heights.size(); ++i) {
        putInt16(b, 56 + i * 2, heights[i]);
    }
    return b;
}

// Southern row 100, 110 / northern row 120, 130.
QByteArray squareTile()
{
    return tileBytes(2, 2, {100, 110, 120, 130});
}

} // namespace

void TerrainTileTest::carpetToBytes()
{
    // Two spacings north and three east give 3 rows of 4 columns, the shape of the carpet below.
    const double neLat = 10 + 2 * kSpacing;
    const double neLon = 20 + 3 * kSpacing;
    const QJsonArray carpet{
        QJsonArray{12.9, -3.7, 0, 1},
        QJsonArray{40, 39.99, -0.5, 2},
        QJsonArray{5, 6, 7, 8},
    };
    const QByteArray bytes = TerrainTile::serializeFromAirMapJson(
        toBytes(carpetAnswer({10, 20}, {neLat, neLon}, carpet)));

    QByteArray expected(56 + 3 * 4 * 2, '\0');
    putDouble(expected, 0, 10);
    putDouble(expected, 8, 20);
    putDouble(expected, 16, neLat);
    putDouble(expected, 24, neLon);
    // The two 16-bit stats end at byte 36; the average starts at 40, on a multiple of eight.
    putInt16(expected, 32, -3);
    putInt16(expected, 34, 40);
    putDouble(expected, 40, 12.5);
    putInt16(expected, 48, 3);
    putInt16(expected, 50, 4);
    // Fractions are cut towards zero, not rounded: 12.9 gives 12, -3.7 gives -3, 39.99 gives 39
    // and -0.5 gives 0.
    const qint16 heights[] = {12, -3, 0, 1, 40, 39, 0, 2, 5, 6, 7, 8};
    for (int i = 0; i < 12; ++i) {
        putInt16(expected, 56 + i * 2, heights[i]);
    }

    QCOMPARE(bytes.size(), expected.size());
    // Padding (36..39, 52..55) is not defined: compare the fields around it.
    QCOMPARE(bytes.left(36).toHex(), expected.left(36).toHex());
    // Twelve bytes: the average (8), then the row and column counts (2 each).
    QCOMPARE(bytes.mid(40, 12).toHex(), expected.mid(40, 12).toHex());
    QCOMPARE(bytes.mid(56).toHex(), expected.mid(56).toHex());
}

void TerrainTileTest::carpetRefused_data()
{
    QTest::addColumn<QByteArray>("json");

    const QJsonArray sw{10, 20};
    const QJsonArray ne{10 + 2 * kSpacing, 20 + 3 * kSpacing};
    const QJsonArray good{QJsonArray{1, 2, 3, 4}, QJsonArray{1, 2, 3, 4}, QJsonArray{1, 2, 3, 4}};

    QTest::newRow("not json") << QByteArray("{\"status\": ");
    QTest::newRow("array root") << QByteArray("[1,2]");
    QTest::newRow("status error") << toBytes(carpetAnswer(sw, ne, good, QStringLiteral("error")));
    // 0.001 degrees is 3.6 spacings, so no whole number of samples fits the bounds.
    QTest::newRow("ne off the grid") << toBytes(carpetAnswer(sw, {10.001, 20.001}, good));
    QTest::newRow("short row") << toBytes(carpetAnswer(sw, ne, {QJsonArray{1, 2, 3, 4}, QJsonArray{1, 2, 3},
                                                                QJsonArray{1, 2, 3, 4}}));
    QTest::newRow("sw one element") << toBytes(carpetAnswer({10}, ne, good));

    QJsonObject noData = carpetAnswer(sw, ne, good);
    noData.remove("data");
    QTest::newRow("no data") << toBytes(noData);

    QJsonObject noStats = carpetAnswer(sw, ne, good);
    // toObject() returns a copy, so the changed object has to be put back into its parent.
    QJsonObject data = noStats["data"].toObject();
    data["stats"] = QJsonObject{{"min", 1}, {"max", 2}};
    noStats["data"] = data;
    QTest::newRow("stats without avg") << toBytes(noStats);

    QJsonObject carpetNotArray = carpetAnswer(sw, ne, good);
    data = carpetNotArray["data"].toObject();
    data["carpet"] = QStringLiteral("1,2,3");
    carpetNotArray["data"] = data;
    QTest::newRow("carpet not array") << toBytes(carpetNotArray);

    // Grids that pass the spacing check but that no reader can interpolate.
    QTest::newRow("one row") << toBytes(carpetAnswer(sw, {10, 20 + 3 * kSpacing}, {QJsonArray{1, 2, 3, 4}}));
    // With ne one spacing below sw, the bounds give -1 + 1 = 0 rows and columns, which agrees with
    // the empty carpet.
    QTest::newRow("empty carpet") << toBytes(carpetAnswer(sw, {10 - kSpacing, 20 - kSpacing}, QJsonArray{}));
}

void TerrainTileTest::carpetRefused()
{
    QFETCH(QByteArray, json);
    QVERIFY(TerrainTile::serializeFromAirMapJson(json).isEmpty());
}

void TerrainTileTest::longerRowIsCut()
{
    // Bounds one spacing apart ask for two columns, so 99 and 98 are dropped and do not shift
    // later heights.
    const QByteArray bytes = TerrainTile::serializeFromAirMapJson(toBytes(carpetAnswer(
        {0, 0}, {kSpacing, kSpacing}, {QJsonArray{1, 2}, QJsonArray{3, 4, 99, 98}})));
    QCOMPARE(bytes.size(), 56 + 4 * 2);
    QCOMPARE(bytes.mid(56).toHex(), QByteArray("0100020003000400"));
}

void TerrainTileTest::bytesToHeight_data()
{
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("height");

    const double s = kSpacing;
    QTest::newRow("south-west corner") << 0.0 << 0.0 << 100.0;
    // A point outside the tile takes the height at the nearest edge instead of being extrapolated.
    QTest::newRow("south of the tile") << -1.0 << 0.0 << 100.0;
    QTest::newRow("west of the tile") << 0.0 << -1.0 << 100.0;
    QTest::newRow("south-west of the tile") << -0.5 << -0.5 << 100.0;
    // A quarter of the way east gives 102.5 on the southern row and 122.5 on the northern; halfway
    // between them is 112.5.
    QTest::newRow("quarter east half north") << s / 2 << s / 4 << 112.5;
    QTest::newRow("centre of four samples") << s / 2 << s / 2 << 115.0;
    QTest::newRow("sample at row 1 col 0") << s << 0.0 << 120.0;
    // The north and east edges read the last row and column, never past them.
    QTest::newRow("north-east corner") << s << s << 130.0;
    QTest::newRow("beyond north-east") << 1.0 << 1.0 << 130.0;
    QTest::newRow("east edge half way") << s / 2 << s << 120.0;
    QTest::newRow("north edge quarter") << s << s / 4 << 122.5;
    QTest::newRow("beyond north, west half") << 5.0 << s / 2 << 125.0;
}

void TerrainTileTest::bytesToHeight()
{
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(double, height);

    const TerrainTile tile(squareTile());
    QVERIFY(tile.isValid());
    QCOMPARE(tile.gridSizeLat(), 2);
    QCOMPARE(tile.gridSizeLon(), 2);
    QCOMPARE(tile.elevation(QGeoCoordinate(lat, lon)), height);
}

void TerrainTileTest::refusedHeaders_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("warning");

    const QString headerShort = QStringLiteral("Terrain tile binary data too small for TileInfo_s header");
    const QString dataShort = QStringLiteral("Terrain tile binary data too small for tile data");
    const QString badSize = QStringLiteral("Terrain tile binary data has an unusable grid size");

    QTest::newRow("55 bytes") << QByteArray(55, '\0') << headerShort;
    // Four heights need 56 + 8 = 64 bytes.
    QTest::newRow("2x2 with 58 bytes") << tileBytes(2, 2, {100}) << dataShort;
    QTest::newRow("2x2 one short") << tileBytes(2, 2, {1, 2, 3}) << dataShort;
    // The data is complete here, so only the grid size can be the reason.
    QTest::newRow("one row") << tileBytes(1, 2, {1, 2}) << badSize;
    QTest::newRow("one column") << tileBytes(2, 1, {1, 2}) << badSize;
    QTest::newRow("zero rows") << tileBytes(0, 5, {}) << badSize;
    // The product of the counts is positive (6), so a check of the product alone would miss the
    // signs. The expected warning also shows that the grid size is judged before the data length.
    QTest::newRow("negative rows") << tileBytes(-2, -3, {}) << badSize;
    QTest::newRow("negative columns") << tileBytes(3, -3, {}) << badSize;
    QTest::newRow("oversized") << tileBytes(3602, 2, {}) << badSize;
    QTest::newRow("largest 16-bit counts") << tileBytes(32767, 32767, {}) << badSize;
}

void TerrainTileTest::refusedHeaders()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, warning);

    // Must be set before the constructor runs, which is where the warning appears; the test also
    // fails if it never comes. The pattern fixes only the start of the message.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^" + QRegularExpression::escape(warning)));
    const TerrainTile tile(bytes);
    QVERIFY(!tile.isValid());

    // This second warning comes from elevation(), which answers NaN for an invalid tile.
    QTest::ignoreMessage(QtWarningMsg, "elevation: Internal error - invalid tile");
    QVERIFY(std::isnan(tile.elevation(QGeoCoordinate(0, 0))));
}

void TerrainTileTest::extraBytesIgnored()
{
    QByteArray bytes = squareTile();
    bytes.append("trailing");
    const TerrainTile tile(bytes);
    QVERIFY(tile.isValid());
    // The north-east corner is the last sample, right before the trailing bytes.
    QCOMPARE(tile.elevation(QGeoCoordinate(kSpacing, kSpacing)), 130.0);
}

void TerrainTileTest::roundTrip()
{
    // A 0.01-degree tile as the elevation service sends it: 37 x 37 samples.
    QJsonArray carpet;
    for (int r = 0; r < 37; ++r) {
        QJsonArray row;
        for (int c = 0; c < 37; ++c) {
            // Each height names its row and column, so swapped axes show: row 10, column 20 is
            // 1020, not 2010. The largest, 3636, fits 16 bits.
            row.append(r * 100 + c);
        }
        carpet.append(row);
    }
    const QByteArray bytes = TerrainTile::serializeFromAirMapJson(
        toBytes(carpetAnswer({47.25, 8.5}, {47.25 + 36 * kSpacing, 8.5 + 36 * kSpacing}, carpet)));
    QCOMPARE(bytes.size(), 56 + 37 * 37 * 2);

    const TerrainTile tile(bytes);
    QVERIFY(tile.isValid());
    // The stats are those of the answer, although the heights run from 0 to 3636.
    QCOMPARE(tile.minElevation(), -3);
    QCOMPARE(tile.maxElevation(), 40);
    QCOMPARE(tile.avgElevation(), 12.5);
    QCOMPARE(tile.southWest(), QGeoCoordinate(47.25, 8.5));
    QCOMPARE(tile.elevation(QGeoCoordinate(47.25 + 10 * kSpacing, 8.5 + 20 * kSpacing)), 1020.0);
    // North-east corner: the last sample of the last row.
    QCOMPARE(tile.elevation(tile.northEast()), 3636.0);
}

QTEST_GUILESS_MAIN(TerrainTileTest)
#include "TerrainTileTest.moc"
