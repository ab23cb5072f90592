/*
 * Builds small GeoTIFF files in memory, has a DemDataController read them, and checks the corners,
 * the outline and the raster information it reports and the grid it leaves in the shared
 * DemDataManager. A plain image is the starting point, and single tags or GeoKeys are replaced to
 * reach one particular branch or refusal. The store is one instance for the whole program, so
 * init() clears it before each test. Decoding lets the event loop run between chunks, and the last
 * tests use that to interfere with a load through zero-delay timers. The LZW decoder and the
 * no-data parser are also called directly, with input that a normal writer would not produce.
 */
#include "TiffWriter.h"

#include "DemDataController.h"
#include "DemDataManager.h"
#include "DemLzw.h"
#include "VntGeo.h"
#include "../common/VntPeerSkip.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <cstring>

namespace {

using TiffWriter::Image;

// GeoKeys of a geographic WGS 84 model.
TiffWriter::Entry geographicKeys()
{
    // Pairs of key and value: 1024 is the model type, 1025 the raster type, 2048 the geographic
    // system, 2054 the angular unit and 2056 the ellipsoid. refusals_data() changes them one at a
    // time.
    return TiffWriter::geoKeys({ { 1024, 2 }, { 1025, 1 }, { 2048, 4326 }, { 2054, 9102 }, { 2056, 7030 } });
}

// A width x height model with heights that differ from sample to sample.
Image geographicImage(quint32 width, quint32 height)
{
    Image image;
    image.width = width;
    image.height = height;
    image.samples.resize(int(width * height));
    for (int i = 0; i < image.samples.count(); ++i) {
        // The values run from 100 to 148 in steps of 0.5, which a float holds exactly, so samples
        // can be compared with equality. The period of 97 is no divisor of the widths used here:
        // with 100 columns each row starts three steps further on, and a row stored in the wrong
        // place is noticed.
        image.samples[i] = float(100 + (i % 97) * 0.5);
    }
    // The pixel size differs between the axes, 0.001 degrees east and 0.002 degrees south per
    // sample, so swapped axes give wrong corners.
    image.tags[33550] = TiffWriter::doubles({ 0.001, 0.002, 0 });
    // The tie point places raster position (0, 0) at longitude 100 and latitude 30. Longitude
    // comes first here, while QGeoCoordinate takes latitude first.
    image.tags[33922] = TiffWriter::doubles({ 0, 0, 0, 100.0, 30.0, 0 });
    image.tags[34735] = geographicKeys();
    return image;
}

// A projected model with the given keys: 4 x 3 samples of 30 m at origin.
Image projectedImage(const QList<QPair<quint16, quint16>>& keys, double originX, double originY)
{
    // Only the georeferencing is replaced, in metres instead of degrees. The model covers 4 * 30 =
    // 120 m to the east and 3 * 30 = 90 m to the south of its origin.
    Image image = geographicImage(4, 3);
    image.tags[33550] = TiffWriter::doubles({ 30, 30, 0 });
    image.tags[33922] = TiffWriter::doubles({ 0, 0, 0, originX, originY, 0 });
    image.tags[34735] = TiffWriter::geoKeys(keys);
    return image;
}

QGeoCoordinate corner(const QVariant& value) { return value.value<QGeoCoordinate>(); }

float wordToFloat(quint32 word)
{
    float value;
    // The store keeps samples as 32-bit words. Copying the bytes recovers the float without
    // converting the number and without breaking the aliasing rules.
    std::memcpy(&value, &word, 4);
    return value;
}

// Where chunk `chunk` (a strip or a tile) starts in a file written by TiffWriter.
qint64 chunkOffset(const QByteArray& file, int chunk)
{
    // Follows the TIFF layout for little-endian files: the directory's position is at byte 4, and
    // the directory starts with a two-byte count followed by entries of 12 bytes.
    const char* bytes = file.constData();
    const quint32 ifd = qFromLittleEndian<quint32>(bytes + 4);
    const int entries = qFromLittleEndian<quint16>(bytes + ifd);
    for (int i = 0; i < entries; ++i) {
        const char* entry = bytes + ifd + 2 + 12 * i;
        const quint16 tag = qFromLittleEndian<quint16>(entry);
        if (tag == 273 || tag == 324) {
            // Bytes 8 to 11 of the entry are taken as the position of the offset list, so the file
            // needs at least two chunks; the offset of a single chunk would stand in the entry
            // itself. Chunk 5 is then found 4 * 5 = 20 bytes into the list.
            return qFromLittleEndian<quint32>(bytes + qFromLittleEndian<quint32>(entry + 8) + 4 * chunk);
        }
    }
    return -1;
}

} // namespace

// The GeoTIFF elevation reader against files written here with full control
// of their tags and GeoKeys.
class DemDataControllerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void layoutsDecodeEveryRow_data();
    void layoutsDecodeEveryRow();
    void refusals_data();
    void refusals();
    void projectedCorners_data();
    void projectedCorners();
    void cornersMatchGdalinfo_data();
    void cornersMatchGdalinfo();
    void outlineOfValidHeights();
    void noDataText_data();
    void noDataText();
    void lzwEdges();
    void secondLoadForgetsTheFirst();
    void loadAndClearRefusedWhileLoading_data();
    void loadAndClearRefusedWhileLoading();
    void clearFileForgetsTheModel();
    void fileThatCannotBeOpened();
    void fileCutShortWhileDecoding_data();
    void fileCutShortWhileDecoding();
};

void DemDataControllerTest::initTestCase()
{
    // The reader logs every tag of every file it reads; this class reads
    // hundreds, past Qt Test's cap on messages, after which a failure's own
    // message would no longer be printed.
    QLoggingCategory::setFilterRules(QStringLiteral("DemDataControllerLog.debug=false"));
}

void DemDataControllerTest::init()
{
    // The store outlives a controller. A model left by an earlier test would make loaded() true
    // for a file that was refused.
    DemDataManager::instance()->clear();
}

void DemDataControllerTest::layoutsDecodeEveryRow_data()
{
    QTest::addColumn<quint32>("tileWidth");
    QTest::addColumn<quint32>("tileHeight");
    QTest::addColumn<quint32>("rowsPerStrip");
    QTest::addColumn<bool>("lzw");

    // A tile size of 0 selects strips. With 50 rows, strips of 7 rows end in an eighth strip
    // holding a single row, and tiles of 16 x 16 need 7 x 4 = 28 tiles, whose last column carries
    // 12 samples of padding and whose last row carries 14.
    QTest::newRow("strips of one row")               << 0u << 0u << 1u << false;
    QTest::newRow("strips of one row, LZW")          << 0u << 0u << 1u << true;
    QTest::newRow("strips of 7 rows")                << 0u << 0u << 7u << false;
    QTest::newRow("strips of 7 rows, LZW")           << 0u << 0u << 7u << true;
    QTest::newRow("one strip, LZW")                  << 0u << 0u << 50u << true;
    QTest::newRow("no RowsPerStrip, one strip")      << 0u << 0u << 0u << false;
    QTest::newRow("tiles 16 x 16 with padding")      << 16u << 16u << 0u << false;
    QTest::newRow("tiles 16 x 16 with padding, LZW") << 16u << 16u << 0u << true;
}

// Non-square pixels: 100 x 50 samples of (0.001, 0.002) degrees from (100, 30).
void DemDataControllerTest::layoutsDecodeEveryRow()
{
    QFETCH(quint32, tileWidth);
    QFETCH(quint32, tileHeight);
    QFETCH(quint32, rowsPerStrip);
    QFETCH(bool, lzw);

    Image image = geographicImage(100, 50);
    image.tileWidth = tileWidth;
    image.tileHeight = tileHeight;
    image.rowsPerStrip = rowsPerStrip;
    image.lzw = lzw;

    DemDataController controller;
    // Set up before the load so that both signals of a single load are counted.
    QSignalSpy changed(&controller, &DemDataController::coordinateChanged);
    QVERIFY2(controller.tiff_read(TiffWriter::write(image)), qPrintable(controller.lastMessage()));
    QCOMPARE(controller.lastMessage(), QStringLiteral("DEM file parse success"));
    QCOMPARE(controller.lastMessageTitle(), QStringLiteral("DEM"));
    QCOMPARE(changed.count(), 2);   // corners, then the outline

    // The four positions go clockwise from the upper left. The image spans 100 * 0.001 = 0.1
    // degrees east and 50 * 0.002 = 0.1 degrees south, so the lower right corner is at 29.9,
    // 100.1: the outer edge of the last sample, not its origin.
    QCOMPARE(controller.cameraAreaPosition1(), QGeoCoordinate(30, 100));
    QVERIFY(std::abs(controller.cameraAreaPosition2().longitude() - 100.1) < 1e-12);
    QVERIFY(std::abs(controller.cameraAreaPosition3().latitude() - 29.9) < 1e-12);
    QVERIFY(std::abs(controller.cameraAreaPosition3().longitude() - 100.1) < 1e-12);
    QVERIFY(std::abs(controller.cameraAreaPosition4().latitude() - 29.9) < 1e-12);

    const DemDataManager* store = DemDataManager::instance();
    QVERIFY(store->loaded());
    QCOMPARE(store->rows(), 50);
    QCOMPARE(store->columns(), 100);
    for (int r = 0; r < 50; ++r) {
        for (int c = 0; c < 100; ++c) {
            // The sample is compared in a plain condition and QFAIL is used on a mismatch only,
            // which names the position and avoids a QCOMPARE for each of the 5000 samples.
            if (wordToFloat(store->row(r)[c]) != image.samples[r * 100 + c]) {
                QFAIL(qPrintable(QStringLiteral("sample %1,%2 differs").arg(r).arg(c)));
            }
        }
    }
    // Every row valid: a western and an eastern point per row.
    const QVariantList outline = controller.cornerCoordinates();
    // Fifty western points from the top down, then fifty eastern points from the bottom up, so the
    // list runs around the model. Its first and last entries both belong to row 0, and entry 49 is
    // the western point of the lowest row, at 30 - 49 * 0.002 = 29.902.
    QCOMPARE(outline.count(), 100);
    QCOMPARE(corner(outline.first()), QGeoCoordinate(30, 100));
    QVERIFY(std::abs(corner(outline.last()).longitude() - 100.1) < 1e-12);
    QCOMPARE(corner(outline.last()).latitude(), 30.0);
    QVERIFY(std::abs(corner(outline[49]).latitude() - (30 - 49 * 0.002)) < 1e-12);
}

void DemDataControllerTest::refusals_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("message");

    // Four strips of one row. A row takes 8 * 4 = 32 bytes, the figure that the overlap and short
    // strip rows below rely on.
    const Image good = geographicImage(8, 4);
    // Writes a copy of the good image in which one tag is replaced. The rest stays valid, so the
    // expected message can only come from that tag.
    auto with = [&good](quint16 tag, const TiffWriter::Entry& entry) {
        Image image = good;
        image.tags[tag] = entry;
        return TiffWriter::write(image);
    };
    auto keys = [&with](const QList<QPair<quint16, quint16>>& list) { return with(34735, TiffWriter::geoKeys(list)); };

    QByteArray bigEndian = TiffWriter::write(good);
    // Only the byte order mark is changed, and the numbers behind it stay little-endian. The
    // refusal therefore has to come from the mark, before anything else is read.
    bigEndian[0] = 'M';
    bigEndian[1] = 'M';
    QTest::newRow("big-endian") << bigEndian << "file_endian != dev_endian";
    QByteArray notTiff = TiffWriter::write(good);
    notTiff[0] = 'P';
    QTest::newRow("no byte order") << notTiff << "header!= 0x4d4d or 0x4949";
    QByteArray badMagic = TiffWriter::write(good);
    badMagic[2] = 43;
    QTest::newRow("magic 43") << badMagic << "magic!= 0x002A";
    QByteArray farDirectory = TiffWriter::write(good);
    // Bytes 4 to 7 hold the position of the directory, here ten bytes past the end of the file.
    qToLittleEndian<quint32>(quint32(farDirectory.size() + 10), farDirectory.data() + 4);
    QTest::newRow("directory beyond the file") << farDirectory << "IFD_Start>bytes.count()";
    QByteArray cutDirectory = TiffWriter::write(good);
    // The directory comes after the image data, so cutting the end leaves a valid header whose
    // directory is incomplete.
    cutDirectory.chop(20);
    QTest::newRow("directory cut short") << cutDirectory << "IFD entries beyond the end of the file!!!";

    // The number in these messages is the TIFF field type that was found: 12 for doubles, 2 for
    // ASCII.
    QTest::newRow("strip offsets as doubles") << with(273, TiffWriter::doubles({ 8 })) << "StripOffsets type error: 12";
    QTest::newRow("strip byte counts as ASCII") << with(279, TiffWriter::ascii("1234")) << "StripByteCounts type error: 2";
    QTest::newRow("tile byte counts as doubles") << with(325, TiffWriter::doubles({ 8 })) << "TileByteCounts type error: 12";
    QTest::newRow("strip counts differ") << with(279, TiffWriter::longs({ 32, 32, 32 }))
                                         << "stripOffsetsTagSize!=stripByteCountsTagSize";
    // Chunks are counted from 0, so the fourth offset is reported as chunk 3.
    QTest::newRow("strip offsets beyond the file") << with(273, TiffWriter::longs({ 8, 8, 8, 0x7FFFFFF0u }))
                                                   << "Chunk 3 lies beyond the end of the file!!!";
    // Four values of four bytes do not fit into the entry, so the entry's own four bytes are taken
    // as the position of the list. Here they point far beyond the file.
    QTest::newRow("offset list beyond the file") << with(273, TiffWriter::raw(QByteArray(4, '\xF0'), 4, 4))
                                                 << "Tag 273 data beyond the end of the file!!!";
    QTest::newRow("pixel scale beyond the file") << with(33550, TiffWriter::raw(QByteArray(4, '\x7F'), 12, 3))
                                                 << "Tag 33550 data beyond the end of the file!!!";
    QTest::newRow("tie point too short") << with(33922, TiffWriter::doubles({ 0, 0, 0 }))
                                         << "Tag 33922 holds fewer than 6 doubles!!!";
    // The header announces nine keys but only one follows. The announced count must not be used to
    // read on past the tag's data.
    QTest::newRow("key directory too short") << with(34735, TiffWriter::shorts({ 1, 1, 0, 9, 1024, 0, 1, 2 }))
                                             << "GeoKeyDirectory too short!!!";

    QTest::newRow("model type 3") << keys({ { 1024, 3 } }) << "Not Projection Coordinate System: 3!!!";
    QTest::newRow("raster type 0") << keys({ { 1024, 2 }, { 1025, 0 } }) << "Not RasterPixelIsPoint or RasterPixelIsArea";
    QTest::newRow("geographic CS 4269") << keys({ { 1024, 2 }, { 1025, 1 }, { 2048, 4269 } }) << "Not GCS_WGS_84 OR CGS2000 !!!";
    QTest::newRow("radians") << keys({ { 1024, 2 }, { 1025, 1 }, { 2048, 4326 }, { 2054, 9101 } }) << "Not Angular_Degree!!!";
    QTest::newRow("Clarke ellipsoid") << keys({ { 1024, 2 }, { 1025, 1 }, { 2048, 4326 }, { 2056, 7008 } })
                                      << "Not Ellipse_WGS_84!!!";
    // The same foreign ellipsoid as in the row above, but with geographic system 4490. The
    // ellipsoid is checked for 4326 only, so this file loads.
    QTest::newRow("CGCS2000 ignores the ellipsoid")
        << keys({ { 1024, 2 }, { 1025, 1 }, { 2048, 4490 }, { 2056, 7008 } }) << "DEM file parse success";
    QTest::newRow("projected CS 31468") << keys({ { 1024, 1 }, { 1025, 1 }, { 2048, 4326 }, { 3072, 31468 } })
                                        << "Projected CS Type Codes Error!!!";
    // The zone is the code minus 32600, so 32661 asks for zone 61.
    QTest::newRow("UTM zone 61") << keys({ { 1024, 1 }, { 1025, 1 }, { 2048, 4326 }, { 3072, 32661 } }) << "_zone>60 !!!";
    // Missing keys are refused like wrong ones. Each of these rows leaves out one key that the
    // reader needs and expects the message naming it.
    QTest::newRow("no raster type") << keys({ { 1024, 2 }, { 2048, 4326 } }) << "_rasterType==RasterTypeNone!!!";
    QTest::newRow("projected without geographic CS") << keys({ { 1024, 1 }, { 1025, 1 }, { 3072, 32650 } })
                                                     << "_geographicCSType==GeographicCSTypeNone!!!";
    QTest::newRow("no model type") << keys({ { 1025, 1 }, { 2048, 4326 } }) << "_modelType==ModelTypeNone!!!";

    QTest::newRow("compression 7") << with(259, TiffWriter::shorts({ 7 })) << "compression error: 7 !!!";
    Image predictor = good;
    predictor.lzw = true;
    predictor.tags[317] = TiffWriter::shorts({ 2 });
    QTest::newRow("LZW with predictor 2") << TiffWriter::write(predictor) << "LZW with predictor 2 is not supported!!!";
    QTest::newRow("empty image") << with(256, TiffWriter::longs({ 0 })) << "Image size 0 x 4 is empty!!!";
    // One row above the limit: 32768 * 8192 is exactly 2^28 samples, and 8193 rows exceed it. The
    // size must be refused from the tags alone, since the file holds just 32 samples.
    Image huge = good;
    huge.tags[256] = TiffWriter::longs({ 1u << 15 });
    huge.tags[257] = TiffWriter::longs({ (1u << 13) + 1 });
    QTest::newRow("above 2^28 samples") << TiffWriter::write(huge) << "Image of 32768 x 8193 samples is too large!!!";
    // Sizes a hostile file may declare: their products overflow 64 bits.
    Image hugeDeclared = good;
    hugeDeclared.tags[256] = TiffWriter::longs({ 0xFFFFFFFFu });
    hugeDeclared.tags[257] = TiffWriter::longs({ 0xFFFFFFFFu });
    QTest::newRow("declares 2^32-1 squared samples") << TiffWriter::write(hugeDeclared)
                                                     << "Image of 4294967295 x 4294967295 samples is too large!!!";
    Image hugeTiles = good;
    hugeTiles.tileWidth = 8;
    hugeTiles.tileHeight = 4;
    hugeTiles.tags[322] = TiffWriter::longs({ 0xFFFFFFFFu });
    hugeTiles.tags[323] = TiffWriter::longs({ 0xFFFFFFFFu });
    QTest::newRow("tiles of 2^32-1 squared samples") << TiffWriter::write(hugeTiles)
                                                     << "Tile size 4294967295 x 4294967295 not supported!!!";
    // Strips 8 samples wide start at byte 8 of the file, 32 bytes apart.
    QTest::newRow("every strip reads the first") << with(273, TiffWriter::longs({ 8, 8, 8, 8 }))
                                                 << "Chunks share bytes of the file!!!";
    // The second strip covers bytes 40 to 71, and the third now starts at 71 instead of 72, so
    // exactly one byte is shared.
    QTest::newRow("strips overlap by one byte") << with(273, TiffWriter::longs({ 8, 40, 71, 104 }))
                                                << "Chunks share bytes of the file!!!";
    // Strips need not be in ascending order in the file. The overlap check must not mistake this
    // for shared bytes.
    QTest::newRow("strips out of order, apart") << with(273, TiffWriter::longs({ 104, 72, 40, 8 }))
                                                << "DEM file parse success";
    Image sharedTiles = good;
    sharedTiles.tileWidth = 4;
    sharedTiles.tileHeight = 4;
    // Two tiles of 4 x 4 samples, 64 bytes each, both claimed to start at byte 8.
    sharedTiles.tags[324] = TiffWriter::longs({ 8, 8 });
    QTest::newRow("tiles share bytes") << TiffWriter::write(sharedTiles) << "Chunks share bytes of the file!!!";
    Image fewTiles = good;
    fewTiles.tileWidth = 4;
    fewTiles.tileHeight = 4;
    fewTiles.tags[256] = TiffWriter::longs({ 12 });   // three tiles across, two written
    QTest::newRow("fewer tiles than the image needs") << TiffWriter::write(fewTiles)
                                                      << "The file holds 2 offsets and 2 byte counts for 3 chunks!!!";
    // Back to a width of 8, so two tiles are needed and two offsets exist, but there is a byte
    // count for only one of them.
    Image tileCounts = fewTiles;
    tileCounts.tags[256] = TiffWriter::longs({ 8 });
    tileCounts.tags[325] = TiffWriter::longs({ 64 });
    QTest::newRow("tile offsets and counts differ") << TiffWriter::write(tileCounts)
                                                    << "The file holds 2 offsets and 1 byte counts for 2 chunks!!!";
    // The last strip is one byte short of the 32 that a row of eight samples needs.
    QTest::newRow("short strip") << with(279, TiffWriter::longs({ 32, 32, 32, 31 })) << "decompressed.size() < _image_width*4 !!!";
    Image shortTile = good;
    shortTile.tileWidth = 8;
    shortTile.tileHeight = 4;
    // With 8 x 8 samples a tile would need 256 bytes, while the data written for it has 128.
    shortTile.tags[323] = TiffWriter::longs({ 8 });   // tiles claim 8 rows, hold 4
    QTest::newRow("short tile") << TiffWriter::write(shortTile) << "decompressed.size() < _tileWidth*_tileHeight*4 !!!";
    Image oneByte = good;
    oneByte.lzw = true;
    oneByte.rowsPerStrip = 4;
    // Eight bits are less than the first 9-bit code, so the decoder returns nothing without
    // reporting an error. The size check after it has to catch this.
    oneByte.tags[279] = TiffWriter::longs({ 1 });
    QTest::newRow("LZW strip of one byte") << TiffWriter::write(oneByte) << "decompressed.size() < _image_width*4 !!!";
}

void DemDataControllerTest::refusals()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, message);

    DemDataController controller;
    // Some rows expect the file to load. Their message decides what the return value, the title
    // and the store must show.
    const bool success = message == QLatin1String("DEM file parse success");
    QCOMPARE(controller.tiff_read(file), success);
    QCOMPARE(controller.lastMessage(), message);
    QCOMPARE(controller.lastMessageTitle(), success ? QStringLiteral("DEM") : QStringLiteral("DEM Error"));
    // A refused file must not leave a half-filled grid marked as loaded.
    QCOMPARE(DemDataManager::instance()->loaded(), success);
}

void DemDataControllerTest::projectedCorners_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("zone");
    QTest::addColumn<bool>("south");
    QTest::addColumn<int>("centralMeridian");
    QTest::addColumn<QGeoCoordinate>("upperLeft");
    QTest::addColumn<QGeoCoordinate>("lowerRight");

    // Codes starting at 32600 are northern zones and those starting at 32700 southern ones; the
    // remainder is the zone.
    auto utm = [](quint16 code, double e, double n) {
        return TiffWriter::write(projectedImage({ { 1024, 1 }, { 1025, 1 }, { 2048, 4326 }, { 3072, code } }, e, n));
    };
    auto gk = [](quint16 code, double e, double n) {
        return TiffWriter::write(projectedImage({ { 1024, 1 }, { 1025, 1 }, { 2048, 4490 }, { 3072, code } }, e, n));
    };
    // The expected UTM corners come from the VntGeo conversion. These rows thus check that zone,
    // hemisphere and extent are taken from the file correctly, while cornersMatchGdalinfo()
    // compares with an independent program.
    auto reference = [](double e, double n, int zone, bool south) {
        QGeoCoordinate coordinate(0, 0);
        convertUTMToGeo(e, n, zone, south, coordinate);
        return coordinate;
    };
    // The second reference point is the origin moved by the size of the model: 410000 + 120 and
    // 3300000 - 90.
    QTest::newRow("UTM 50 north") << utm(32650, 410000, 3300000) << 50 << false << 0
                                  << reference(410000, 3300000, 50, false) << reference(410120, 3299910, 50, false);
    QTest::newRow("UTM 50 south") << utm(32750, 610000, 6200000) << 50 << true << 0
                                  << reference(610000, 6200000, 50, true) << reference(610120, 6199910, 50, true);
    QTest::newRow("UTM 33 north") << utm(32633, 300000, 5000000) << 33 << false << 0
                                  << reference(300000, 5000000, 33, false) << reference(300120, 4999910, 33, false);
    // Zone 0 is read (its meridian, -183 degrees, gives no valid corner).
    QTest::newRow("UTM zone 0 passes") << utm(32600, 500000, 0) << 0 << false << 0 << QGeoCoordinate() << QGeoCoordinate();
    // Without a projection key the defaults apply, zone 50 in the northern hemisphere, and the
    // corners have to be computed with them.
    const QByteArray noProjection = TiffWriter::write(
        projectedImage({ { 1024, 1 }, { 1025, 1 }, { 2048, 4326 } }, 410000, 3300000));
    QTest::newRow("WGS 84 without projection: zone 50 north") << noProjection << 50 << false << 0
                                  << reference(410000, 3300000, 50, false) << reference(410120, 3299910, 50, false);
    // Easting 500000 and northing 0 lie on the equator at the central meridian, so the upper left
    // corner shows the meridian directly. It grows by 3 degrees per code: 4534 gives 75, and 4554
    // gives 75 + 20 * 3 = 135.
    QTest::newRow("Gauss-Krueger 4534") << gk(4534, 500000, 0) << 50 << false << 75 << QGeoCoordinate(0, 75) << QGeoCoordinate();
    QTest::newRow("Gauss-Krueger 4554") << gk(4554, 500000, 0) << 50 << false << 135 << QGeoCoordinate(0, 135) << QGeoCoordinate();
    // One code past the known range: the file still loads, but the meridian stays at 0. The zone
    // is 50 in these rows because that is the default, not because of the code.
    QTest::newRow("Gauss-Krueger 4555 ignored") << gk(4555, 500000, 0) << 50 << false << 0 << QGeoCoordinate(0, 0)
                                                << QGeoCoordinate();
}

void DemDataControllerTest::projectedCorners()
{
    QFETCH(QByteArray, file);
    QFETCH(int, zone);
    QFETCH(bool, south);
    QFETCH(int, centralMeridian);
    QFETCH(QGeoCoordinate, upperLeft);
    QFETCH(QGeoCoordinate, lowerRight);

    DemDataController controller;
    QVERIFY2(controller.tiff_read(file), qPrintable(controller.lastMessage()));
    QCOMPARE(int(controller.rasterInfo().zone), zone);
    QCOMPARE(controller.rasterInfo().isSouthHemi, south);
    QCOMPARE(controller.rasterInfo().centralMeridian, centralMeridian);
    const QGeoCoordinate ul = controller.cameraAreaPosition1();
    // An invalid coordinate in the data means that the reader should give no valid corner either,
    // so there is nothing left to compare.
    if (!upperLeft.isValid()) {
        QVERIFY(!ul.isValid());
        return;
    }
    // 1e-8 degrees is about a millimetre on the ground.
    QVERIFY2(std::abs(ul.latitude() - upperLeft.latitude()) < 1e-8 && std::abs(ul.longitude() - upperLeft.longitude()) < 1e-8,
             qPrintable(QStringLiteral("%1 %2").arg(ul.latitude(), 0, 'f', 10).arg(ul.longitude(), 0, 'f', 10)));
    // 4 x 3 samples of 30 m: the lower right lies 120 m east and 90 m south
    // on the grid (GeographicLib's answer for UTM).
    if (lowerRight.isValid()) {
        const QGeoCoordinate lr = controller.cameraAreaPosition3();
        QVERIFY(std::abs(lr.latitude() - lowerRight.latitude()) < 1e-8);
        QVERIFY(std::abs(lr.longitude() - lowerRight.longitude()) < 1e-8);
    }
}

void DemDataControllerTest::cornersMatchGdalinfo_data()
{
    QTest::addColumn<QByteArray>("file");

    QTest::newRow("geographic") << TiffWriter::write(geographicImage(100, 50));
    // The origins lie between 112 and 238 km away from the central meridian at easting 500000.
    // Grid north differs from true north there, so the four corners do not form a rectangle in
    // degrees and each one has to be converted by itself.
    QTest::newRow("UTM 50 north") << TiffWriter::write(
        projectedImage({ { 1024, 1 }, { 1025, 1 }, { 2048, 4326 }, { 3072, 32650 } }, 262000, 3380000));
    QTest::newRow("UTM 19 south") << TiffWriter::write(
        projectedImage({ { 1024, 1 }, { 1025, 1 }, { 2048, 4326 }, { 3072, 32719 } }, 715000, 6250000));
    QTest::newRow("CGCS2000 Gauss-Krueger 117E") << TiffWriter::write(
        projectedImage({ { 1024, 1 }, { 1025, 1 }, { 2048, 4490 }, { 3072, 4548 } }, 612000, 4420000));
}

// One cross-check of the corners against GDAL's own reading of the same file.
void DemDataControllerTest::cornersMatchGdalinfo()
{
    QFETCH(QByteArray, file);

    const QString gdalinfo = QStandardPaths::findExecutable(QStringLiteral("gdalinfo"));
    if (gdalinfo.isEmpty()) {
        // A missing gdalinfo says nothing about the reader, so the row is skipped instead of
        // failed.
        VNT_SKIP_WITHOUT_PEER("gdalinfo (Debian package gdal-bin) is not installed: corners not cross-checked");
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("model.tif"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(file);
    // Closed before the process starts, so that the buffered bytes are in the file when gdalinfo
    // reads it.
    out.close();

    QProcess process;
    process.start(gdalinfo, { QStringLiteral("-json"), path });
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    const QJsonObject info = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    // The extent is a GeoJSON polygon: its first array is the outer ring, and each point in it
    // gives longitude before latitude.
    const QJsonArray ring = info.value(QStringLiteral("wgs84Extent")).toObject()
                                .value(QStringLiteral("coordinates")).toArray().first().toArray();
    QVERIFY(ring.count() >= 4);

    DemDataController controller;
    QVERIFY2(controller.tiff_read(file), qPrintable(controller.lastMessage()));
    const QGeoCoordinate corners[4] = { controller.cameraAreaPosition1(), controller.cameraAreaPosition2(),
                                        controller.cameraAreaPosition3(), controller.cameraAreaPosition4() };
    for (const QGeoCoordinate& ours : corners) {
        double best = 1e9;
        for (const QJsonValue& point : ring) {
            const double lon = point.toArray().at(0).toDouble();
            const double lat = point.toArray().at(1).toDouble();
            // Takes the nearest ring point, judged by the larger of its two differences, so the
            // test does not depend on where GDAL starts the ring or which way round it goes.
            best = qMin(best, qMax(std::abs(lon - ours.longitude()), std::abs(lat - ours.latitude())));
        }
        // 1e-6 degrees is about 0.1 m, far below the sample size of 30 m, so a corner that is off
        // by a single sample fails.
        QVERIFY2(best < 1e-6, qPrintable(QStringLiteral("corner %1 %2 off by %3 degrees")
                                             .arg(ours.latitude(), 0, 'f', 9).arg(ours.longitude(), 0, 'f', 9).arg(best)));
    }
}

void DemDataControllerTest::outlineOfValidHeights()
{
    // 6 x 4: row 0 valid in columns 2..3, row 1 only no-data and the limits,
    // row 2 all valid, row 3 valid in column 5 only.
    Image image = geographicImage(6, 4);
    const float nodata = -32768;
    // 10000 and -10000 are themselves invalid, while 9999.5 in the last row is still a height.
    image.samples = { nodata, nodata, 5,      7,      nodata, nodata,
                      10000,  nodata, -10000, nodata, nodata, nodata,
                      1,      2,      3,      4,      5,      6,
                      nodata, nodata, nodata, nodata, nodata, 9999.5 };
    // The length of 7 takes in the terminating zero after the six characters.
    image.tags[42113] = TiffWriter::ascii(QByteArray("-32768", 7));

    DemDataController controller;
    QVERIFY(controller.tiff_read(TiffWriter::write(image)));
    QCOMPARE(controller.rasterInfo().invalidDemData, -32768.0);
    const QVariantList outline = controller.cornerCoordinates();
    // West points top-down (rows 0, 2, 3), then east points bottom-up (rows 3, 2, 0).
    const QList<QPair<int, int>> expected = { { 0, 2 }, { 2, 0 }, { 3, 5 }, { 3, 6 }, { 2, 6 }, { 0, 4 } };
    QCOMPARE(outline.count(), expected.count());
    for (int i = 0; i < expected.count(); ++i) {
        const QGeoCoordinate point = corner(outline[i]);
        QVERIFY(std::abs(point.latitude() - (30 - expected[i].first * 0.002)) < 1e-12);
        QVERIFY2(std::abs(point.longitude() - (100 + expected[i].second * 0.001)) < 1e-12, qPrintable(QString::number(i)));
    }

    // Without GDAL_NODATA exact zeros are no-data; a model of zeros has no
    // outline while its corners stay.
    Image zeros = geographicImage(6, 4);
    zeros.samples.fill(0);
    // The same controller is used again on purpose: the outline of the first model must be gone,
    // not merely never filled.
    QVERIFY(controller.tiff_read(TiffWriter::write(zeros)));
    QVERIFY(controller.cornerCoordinates().isEmpty());
    QVERIFY(controller.cameraAreaPosition3().isValid());
}

void DemDataControllerTest::noDataText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<double>("value");

    // Texts are tried with and without a terminating zero, since the explicit lengths include it
    // and the other rows leave it out. Both forms must parse.
    QTest::newRow("-32768")        << QByteArray("-32768", 7) << true << -32768.0;
    QTest::newRow("1.25e+3")       << QByteArray("1.25e+3", 8) << true << 1250.0;
    QTest::newRow("0.5")           << QByteArray("0.5") << true << 0.5;
    QTest::newRow("one digit")     << QByteArray("7", 2) << true << 7.0;
    QTest::newRow("-3.4e+38")      << QByteArray("-3.4e+38") << true << -3.4e38;
    // The accepted form is narrower than what strtod takes: words, a capital E, a negative
    // exponent and leading blanks are rejected.
    QTest::newRow("nan")           << QByteArray("nan") << false << 0.0;
    QTest::newRow("capital E")     << QByteArray("1E+3") << false << 0.0;
    QTest::newRow("negative exponent") << QByteArray("1e-3") << false << 0.0;
    QTest::newRow("blank")         << QByteArray(" 1") << false << 0.0;
}

void DemDataControllerTest::noDataText()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, parsed);
    QFETCH(double, value);

    // A value that appears in no row, so that a rejected text can be shown to leave the output
    // untouched.
    double out = 123;
    QCOMPARE(DemDataController::parseNoDataText(text.constData(), text.size(), out), parsed);
    // The tolerance is relative, because near 3.4e38 neighbouring doubles lie much further apart
    // than any useful absolute limit.
    QVERIFY(fuzzyCompare(out, parsed ? value : 123) || std::abs(out - value) < std::abs(value) * 1e-12);

    // In a file: a malformed text leaves the no-data value at 0.
    Image image = geographicImage(4, 2);
    image.tags[42113] = TiffWriter::ascii(text);
    DemDataController controller;
    QVERIFY(controller.tiff_read(TiffWriter::write(image)));
    const double inFile = controller.rasterInfo().invalidDemData;
    // The file still loads with a malformed text. The controller then reports 0, not the 123 of
    // the direct call, as it starts from its own default.
    QVERIFY(parsed ? std::abs(inFile - value) <= std::abs(value) * 1e-12 : inFile == 0.0);
}

void DemDataControllerTest::lzwEdges()
{
    // A mix of alternating, constant and periodic runs, so the encoder produces repeated strings
    // of different lengths, including codes that refer to the entry just being made.
    const QByteArray plain = QByteArray("ABABABABABABCCCCCCCCCCCCCCCCCCCCCCDEFDEFDEF").repeated(40);
    TiffWriter::LzwEncoder encoder;
    const QByteArray encoded = encoder.encode(plain.constData(), plain.size());
    DemLzwResult result = LZW_Decode(encoded.constData(), encoded.size(), plain.size());
    QVERIFY(result.ok);
    QCOMPARE(result.bytes, plain);
    // The output stops at the size the chunk must have.
    result = LZW_Decode(encoded.constData(), encoded.size(), 10);
    QCOMPARE(result.bytes, plain.left(10));

    // A chunk that does not start with Clear still decodes: drop the first
    // 9-bit Clear by re-encoding without it.
    auto codes = [](const QList<int>& list) {
        QByteArray bytes;
        quint32 buffer = 0;
        int bits = 0;
        for (int code : list) {
            buffer = (buffer << 9) | quint32(code);
            bits += 9;
            while (bits >= 8) {
                bytes.append(char((buffer >> (bits - 8)) & 0xFF));
                bits -= 8;
            }
        }
        if (bits) {
            bytes.append(char(buffer << (8 - bits)));
        }
        return bytes;
    };
    // In TIFF's LZW, 256 is Clear and 257 the end of the data. The list starts directly with a
    // character, so the decoder needs a ready table before it has seen any Clear.
    const QByteArray noClear = codes({ 'x', 'y', 257 });
    result = LZW_Decode(noClear.constData(), noClear.size(), 100);
    QVERIFY(result.ok);
    QCOMPARE(result.bytes, QByteArray("xy"));
    // One byte holds no code.
    result = LZW_Decode("\x80", 1, 100);
    QVERIFY(result.ok);
    QVERIFY(result.bytes.isEmpty());
    // A code beyond the table is refused, not read from outside it.
    const QByteArray beyond = codes({ 256, 'a', 300, 257 });
    result = LZW_Decode(beyond.constData(), beyond.size(), 100);
    QVERIFY(!result.ok);
    QCOMPARE(result.error, QStringLiteral("LZW code 300 beyond table size 258!!!"));

    // A table that would pass 4096 entries without a Clear is refused.
    QList<int> overflow{ 256, 'a' };
    int width = 9;
    QByteArray bytes;
    quint32 buffer = 0;
    int bits = 0;
    // The first free code after Clear. It follows the decoder's table so that the width changes at
    // the right moment.
    int next = 258;
    // Like codes() above but with the current width, which can grow to 12 bits.
    auto put = [&](int code) {
        buffer = (buffer << width) | quint32(code);
        bits += width;
        while (bits >= 8) {
            bytes.append(char((buffer >> (bits - 8)) & 0xFF));
            bits -= 8;
        }
        // Keeps just the bits not yet written. At most seven remain, so adding a code of 12 bits
        // stays well within 32.
        buffer &= (1u << bits) - 1;
    };
    put(256);
    put('a');
    // Each further code adds one entry, and from 258 there is room for 4096 - 258 = 3838. With
    // 3900 codes and no Clear the table must run over before the end code is reached.
    for (int i = 0; i < 3900; ++i) {
        put('a');
        ++next;
        // TIFF widens its codes one entry early, so 10 bits are used from 511 on and not from 512.
        width = next < 511 ? 9 : next < 1023 ? 10 : next < 2047 ? 11 : 12;
    }
    put(257);
    // The size limit is far above the few thousand bytes this input describes, so decoding cannot
    // stop there before the table is full.
    result = LZW_Decode(bytes.constData(), bytes.size(), 1 << 20);
    QVERIFY(!result.ok);
    QCOMPARE(result.error, QStringLiteral("LZW table past 4096 entries!!!"));
}

void DemDataControllerTest::secondLoadForgetsTheFirst()
{
    DemDataController controller;
    // The first model differs from the defaults in zone, hemisphere, model type and no-data value,
    // so anything that survives the second load becomes visible.
    Image south = projectedImage({ { 1024, 1 }, { 1025, 1 }, { 2048, 4326 }, { 3072, 32719 } }, 715000, 6250000);
    south.tags[42113] = TiffWriter::ascii(QByteArray("-9999", 6));
    QVERIFY(controller.tiff_read(TiffWriter::write(south)));
    QVERIFY(controller.rasterInfo().isSouthHemi);

    QVERIFY(controller.tiff_read(TiffWriter::write(geographicImage(4, 2))));
    const DemRasterInfo& info = controller.rasterInfo();
    // Back to the default zone 50 from the 19 of the first file. The geographic file names no zone
    // itself.
    QCOMPARE(int(info.zone), 50);
    QVERIFY(!info.isSouthHemi);
    QCOMPARE(info.invalidDemData, 0.0);
    QCOMPARE(info.modelType, int(DemRasterInfo::ModelTypeGeographic));
    QCOMPARE(DemDataManager::instance()->rows(), 2);
}

void DemDataControllerTest::loadAndClearRefusedWhileLoading_data()
{
    QTest::addColumn<bool>("lzw");
    QTest::newRow("LZW")          << true;
    QTest::newRow("uncompressed") << false;
}

// The decode lets the event loop run between chunks, compressed or not; a
// load or a clear arriving then must not pull the grid from under it.
void DemDataControllerTest::loadAndClearRefusedWhileLoading()
{
    QFETCH(bool, lzw);
    Image image = geographicImage(64, 64);
    image.lzw = lzw;
    const QByteArray file = TiffWriter::write(image);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("second.tif"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(file);
    out.close();

    DemDataController controller;
    // A second controller, because the store is shared: a refusal that looked only at the
    // controller's own state would let this one through.
    DemDataController other;
    QStringList duringLoad;
    // Cannot run before the event loop does, and the test calls nothing that runs it before
    // tiff_read(). The two calls therefore land in the middle of the decode.
    QTimer::singleShot(0, this, [&]() {
        other.clearFile();
        duringLoad << other.lastMessage();
        other.loadFromFile(path);
        duringLoad << other.lastMessage();
    });
    QVERIFY(controller.tiff_read(file));
    // Also proves that the timer fired during the load. If the decode stopped running the event
    // loop, the list would be empty and the test would fail.
    QCOMPARE(duringLoad, QStringList({ QStringLiteral("A DEM file is still being loaded."),
                                       QStringLiteral("A DEM file is still being loaded.") }));
    QVERIFY(DemDataManager::instance()->loaded());
    // The first load has kept its full grid in spite of the attempts to clear and replace it.
    QCOMPARE(DemDataManager::instance()->rows(), 64);
    // Once the load is over both work again.
    other.loadFromFile(path);
    QCOMPARE(other.lastMessage(), QStringLiteral("DEM file parse success"));
}

void DemDataControllerTest::clearFileForgetsTheModel()
{
    DemDataController controller;
    Image image = geographicImage(32, 32);
    // Tiles are used so that the tile width in the raster information is 16 before the clear,
    // which gives the check for 0 something to detect.
    image.tileWidth = 16;
    image.tileHeight = 16;
    QVERIFY(controller.tiff_read(TiffWriter::write(image)));
    // Created after the load, so that the single signal counted belongs to clearFile().
    QSignalSpy changed(&controller, &DemDataController::coordinateChanged);
    controller.clearFile();
    QCOMPARE(changed.count(), 1);
    QVERIFY(!DemDataManager::instance()->loaded());
    QCOMPARE(DemDataManager::instance()->rows(), 0);
    QVERIFY(controller.cornerCoordinates().isEmpty());
    QCOMPARE(controller.rasterInfo().tileWidth, 0u);
    QVERIFY(!controller.cameraAreaPosition1().isValid());
    QVERIFY(!controller.cameraAreaPosition4().isValid());
}

void DemDataControllerTest::fileThatCannotBeOpened()
{
    DemDataController controller;
    // An empty name is ignored without a message.
    controller.loadFromFile(QString());
    QVERIFY(controller.lastMessage().isEmpty());
    const QString missing = QStringLiteral("/nonexistent/model.tif");
    controller.loadFromFile(missing);
    // The text in between is the system's reason, which depends on platform and language, so only
    // the beginning and the end are compared.
    QVERIFY(controller.lastMessage().startsWith(QStringLiteral("Error loading Plan file (/nonexistent/model.tif). ")));
    QVERIFY(controller.lastMessage().endsWith(QStringLiteral(" /nonexistent/model.tif")));
    QVERIFY(controller.lastMessageTitle().isEmpty());
    QCOMPARE(controller.loadNameFilters(), QStringList({ QStringLiteral("Supported types (*.tif)") }));
}

void DemDataControllerTest::fileCutShortWhileDecoding_data()
{
    QTest::addColumn<bool>("tiled");
    QTest::addColumn<bool>("lzw");
    QTest::addColumn<int>("keptChunks");     // whole chunks left in the file; -1: none of it
    QTest::addColumn<int>("keptBytes");      // bytes of the next chunk left

    // A chunk is 1024 bytes uncompressed, both as a strip of 256 * 4 bytes and as a tile of 16 *
    // 16 * 4, so 100 or 300 bytes end well inside it. The LZW rows keep fewer bytes because their
    // chunks are smaller.
    QTest::newRow("strips: cut inside a chunk")       << false << false << 5 << 100;
    QTest::newRow("strips: cut inside a chunk, LZW")  << false << true << 5 << 10;
    // The cut falls exactly on a chunk boundary, so what is left contains whole chunks only and
    // the loss shows first when the next one is read.
    QTest::newRow("strips: cut between chunks")       << false << false << 2 << 0;
    QTest::newRow("strips: cut between chunks, LZW")  << false << true << 2 << 0;
    QTest::newRow("strips: emptied")                  << false << false << -1 << 0;
    QTest::newRow("tiles: cut inside a tile")         << true << false << 7 << 300;
    QTest::newRow("tiles: cut inside a tile, LZW")    << true << true << 7 << 30;
}

// The decode lets the event loop run between chunks; a file cut short then
// (by another program, a full disk, a network share going away) must give
// an error, never a read past the end of the file.
void DemDataControllerTest::fileCutShortWhileDecoding()
{
    QFETCH(bool, tiled);
    QFETCH(bool, lzw);
    QFETCH(int, keptChunks);
    QFETCH(int, keptBytes);

    // 64 chunks either way: strips of one row or tiles of 16 x 16.
    Image image = geographicImage(256, 64);
    image.rowsPerStrip = tiled ? 0 : 1;
    image.tileWidth = tiled ? 16 : 0;
    image.tileHeight = tiled ? 16 : 0;
    image.lzw = lzw;
    const QByteArray file = TiffWriter::write(image);
    // The writer puts the directory after the chunks: the decoder has read
    // it by the time the event loop first runs.
    const qint64 cutAt = keptChunks < 0 ? 0 : chunkOffset(file, keptChunks) + keptBytes;
    // Makes sure that the last chunk at least is lost. Otherwise the load could succeed and the
    // row would prove nothing.
    QVERIFY(cutAt < chunkOffset(file, 63));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cut.tif"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(file);
    out.close();

    DemDataController controller;
    bool cut = false;
    // Shortens the file on disk while the controller is reading it. The result is kept because a
    // resize that never ran or did not work would leave the test without a subject.
    QTimer::singleShot(0, this, [&]() { cut = QFile::resize(path, cutAt); });
    controller.loadFromFile(path);
    QVERIFY(cut);
    QCOMPARE(controller.lastMessageTitle(), QStringLiteral("DEM Error"));
    QVERIFY2(controller.lastMessage().contains(QStringLiteral("cut short")), qPrintable(controller.lastMessage()));
    QVERIFY(!DemDataManager::instance()->loaded());
    QCOMPARE(DemDataManager::instance()->rows(), 0);
    // The store must be released after a failure as well. If it stayed busy, later loads and
    // clears would be refused.
    QVERIFY(!DemDataManager::instance()->busy());

    // The same file whole again loads.
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(file);
    out.close();
    controller.loadFromFile(path);
    QCOMPARE(controller.lastMessage(), QStringLiteral("DEM file parse success"));
    QCOMPARE(DemDataManager::instance()->rows(), 64);
}

// Needs no display: a core application provides the event loop that the timers and the gdalinfo
// process rely on.
QTEST_GUILESS_MAIN(DemDataControllerTest)
#include "DemDataControllerTest.moc"
