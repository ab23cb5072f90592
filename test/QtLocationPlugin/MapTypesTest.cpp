/*
 * Pins down the fixed facts of the map types and the arithmetic built on them: ids, cache keys,
 * tile positions, tile counts, image formats and size texts. Most tests are data-driven and make a
 * UrlFactory of their own, so they share no providers; the rest call static functions of
 * VntMapEngine and MapProvider. The numbers depend on each other: an id made from the type name
 * becomes part of the tile hash, and the average size of a type, multiplied by the tile count,
 * gives the size of an area. No request is sent, since the network manager passed in is null.
 */
#include "ElevationMapProvider.h"
#include "MapProvider.h"
#include "UrlFactory.h"
#include "VntCachedTileSet.h"
#include "VntMapEngine.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <limits>

// The map-type table, ids and cache keys, the tile grids, image formats,
// byte-size texts and the tile set record.
class MapTypesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void mapTypeTable_data();
    void mapTypeTable();
    void onlyTheTenMapTypes();
    void mapTypeIds_data();
    void mapTypeIds();
    void tileHash_data();
    void tileHash();
    void unknownTypes();
    void imageFormat_data();
    void imageFormat();
    void quadKeyAndServerNumber();
    void tileColumnAndRow_data();
    void tileColumnAndRow();
    void tileCount_data();
    void tileCount();
    void tileRequestHeaders();
    void formatByteSize_data();
    void formatByteSize();
    void tileSetRecord();
};

namespace {

// A provider whose URL rule is fixed, to see what the base adds around it.
class FixedUrlProvider : public MapProvider
{
public:
    // The first argument of the base is the referrer, which tileRequestHeaders() expects back as a
    // header.
    explicit FixedUrlProvider(const QString& url)
        : MapProvider(QStringLiteral("https://example.invalid/maps/"), QStringLiteral("png"), 1000, StreetMap)
        , _url(url)
    {
    }

protected:
    // The base calls this from getTileURL() and builds the request around the result. An empty
    // string means that there is no tile.
    QString buildTileURL(int, int, int, QNetworkAccessManager*) override { return _url; }

private:
    QString _url;
};

} // namespace

void MapTypesTest::initTestCase()
{
    // The byte-size texts use the locale of the program's start.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// Runs once after the last test, when nothing here uses the engine any more.
void MapTypesTest::cleanupTestCase()
{
    destroyVntMapEngine();
}

// The style is 1 for street and 2 for satellite types. The elevation type has style 1 as well, so
// the style cannot tell it from a street map; the separate elevation flag does. Both Bing types
// share no-tile index 0, TianDiTu has 1 and the others have -1.
void MapTypesTest::mapTypeTable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("format");
    QTest::addColumn<quint32>("averageSize");
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("elevation");
    QTest::addColumn<int>("noTileIndex");

    QTest::newRow("Google Satellite")   << "Google Satellite"   << "jpg" << 56887u << 2 << false << -1;
    QTest::newRow("Google Street")      << "Google Street"      << "png" << 4913u  << 1 << false << -1;
    QTest::newRow("Bing Satellite")     << "Bing Satellite"     << "jpg" << 19597u << 2 << false << 0;
    QTest::newRow("Bing Street")        << "Bing Street"        << "png" << 1297u  << 1 << false << 0;
    QTest::newRow("TianDiTu Satellite") << "TianDiTu Satellite" << "jpg" << 19597u << 2 << false << 1;
    QTest::newRow("Mapbox Satellite")   << "Mapbox Satellite"   << "jpg" << 15739u << 2 << false << -1;
    QTest::newRow("Mapbox Street")      << "Mapbox Street"      << "jpg" << 5648u  << 1 << false << -1;
    QTest::newRow("VWorld Satellite")   << "VWorld Satellite"   << "jpg" << 13652u << 2 << false << -1;
    QTest::newRow("VWorld Street")      << "VWorld Street"      << "png" << 13652u << 1 << false << -1;
    QTest::newRow("Airmap Elevation")   << "Airmap Elevation"   << "bin" << 2786u  << 1 << true  << -1;
}

// Follows a type from its name to the id and back to the same name and the same provider object,
// so lookups by name and by id cannot drift apart.
void MapTypesTest::mapTypeTable()
{
    QFETCH(QString, name);
    QFETCH(QString, format);
    QFETCH(quint32, averageSize);
    QFETCH(int, style);
    QFETCH(bool, elevation);
    QFETCH(int, noTileIndex);

    UrlFactory factory;
    MapProvider* const provider = factory.getProvider(name);
    QVERIFY(provider);
    QCOMPARE(provider->imageFormat(), format);
    QCOMPARE(factory.averageSizeForType(name), averageSize);
    QCOMPARE(int(provider->mapStyle()), style);
    QCOMPARE(provider->isElevationProvider(), elevation);
    QCOMPARE(provider->noTileImageIndex(), noTileIndex);

    const int id = UrlFactory::getIdFromType(name);
    QVERIFY(id >= 0);
    QCOMPARE(factory.getTypeFromId(id), name);
    QCOMPARE(factory.getProviderFromId(id), provider);
    QCOMPARE(factory.isElevationId(id), elevation);
    // The factory owns its providers through the QObject tree, so a provider pointer must not be
    // used after its factory is gone.
    QCOMPARE(provider->parent(), &factory);
}

// Ids are hashes of the names, so two names could in principle share one. Ten different ids for
// ten names show that this does not happen; with a clash, getTypeFromId() could not name both
// types.
void MapTypesTest::onlyTheTenMapTypes()
{
    UrlFactory factory;
    QCOMPARE(factory.mapTypeNames().count(), 10);
    QSet<int> ids;
    for (const QString& name : factory.mapTypeNames()) {
        ids.insert(UrlFactory::getIdFromType(name));
    }
    QCOMPARE(ids.count(), 10);
    QCOMPARE(VntMapEngine::mapTypeNames().count(), 10);
}

// The short rows can be worked out by hand: start at 0, take 31 * h plus the character code for
// each character, and halve the result. "A" gives 65 / 2 = 32; "AB" gives 65 * 31 + 66 = 2081, and
// 1040 after halving. Halving an unsigned 32-bit value also keeps the id from being negative as an
// int.
void MapTypesTest::mapTypeIds_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("id");

    QTest::newRow("A")                << "A"                << 32;
    QTest::newRow("AB")               << "AB"               << 1040;
    // This id is the start of the first key in tileHash_data(); a different hash would change the
    // keys of stored tiles.
    QTest::newRow("Google Satellite") << "Google Satellite" << 93552138;
    QTest::newRow("empty")            << ""                 << 0;
}

void MapTypesTest::mapTypeIds()
{
    QFETCH(QString, name);
    QFETCH(int, id);
    QCOMPARE(UrlFactory::getIdFromType(name), id);
}

void MapTypesTest::tileHash_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("z");
    QTest::addColumn<QString>("hash");

    // The key joins the id with 10 digits, x and y with 8 each and the zoom with 3: 0093552138,
    // 00000001, 00000002, 003.
    QTest::newRow("Google Satellite 1,2,3") << "Google Satellite" << 1 << 2 << 3 << "00935521380000000100000002003";
    // The widths are minimums. A column of nine digits is not cut, so this key has 30 characters
    // instead of 29.
    QTest::newRow("wide column printed in full") << "A" << 123456789 << 0 << 20 << "000000003212345678900000000020";
}

void MapTypesTest::tileHash()
{
    QFETCH(QString, type);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, z);
    QFETCH(QString, hash);
    QCOMPARE(VntMapEngine::tileHash(type, x, y, z), hash);
}

// Any text has an id, since getIdFromType() only computes a hash. Whether the type exists shows up
// later, in the lookups, which answer with empty or null results instead of failing.
void MapTypesTest::unknownTypes()
{
    UrlFactory factory;
    const int unknownId = UrlFactory::getIdFromType(QStringLiteral("No Such Map"));
    QVERIFY(factory.getTypeFromId(unknownId).isEmpty());
    QVERIFY(factory.getTileURL(unknownId, 1, 2, 3, nullptr).url().isEmpty());
    QVERIFY(factory.getTileURL(QStringLiteral("No Such Map"), 1, 2, 3, nullptr).rawHeaderList().isEmpty());
    QVERIFY(!factory.getProviderFromId(unknownId));
    QVERIFY(!factory.isElevationId(unknownId));
    // The size estimate is the exception: an unknown type gets 13652 bytes, the same figure as the
    // VWorld types, and not 0.
    QCOMPARE(factory.averageSizeForType(QStringLiteral("No Such Map")), 13652u);
    // The bytes are a valid JPEG start, yet the unknown type decides and the format stays empty.
    QVERIFY(factory.getImageFormat(QStringLiteral("No Such Map"), QByteArray("\xFF\xD8\xFF\xE0", 4)).isEmpty());

    const VntTileRange range = VntMapEngine::tileCount(5, 0, 10, 10, 0, QStringLiteral("No Such Map"));
    QCOMPARE(range.count, 0ull);
}

// The column format is what getImageFormat() answers, sniffed is what the bytes alone reveal. They
// differ where the bytes match no known image: then the type's own format is used.
void MapTypesTest::imageFormat_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("sniffed");

    // These are the first bytes of a JPEG, but too few to judge. Such short data gets no format at
    // all, not even the png of Google Street.
    QTest::newRow("two bytes")   << "Google Street" << QByteArray("\xFF\xD8", 2) << "" << "";
    QTest::newRow("jpeg")        << "Google Street" << QByteArray("\xFF\xD8\xFF\xE0", 4) << "jpg" << "jpg";
    // The bytes win over the type, whose own format is jpg. The explicit length is needed because
    // the data contains zero bytes, at which a plain C string would end.
    QTest::newRow("png")         << "Google Satellite" << QByteArray("\x89PNG\r\n\x1A\n\0\0", 10) << "png" << "png";
    QTest::newRow("gif")         << "Google Street" << QByteArray("GIF89a") << "gif" << "gif";
    QTest::newRow("zeros")       << "Google Street" << QByteArray(10, '\0') << "png" << "";
    // A web page in place of a tile still gets jpg from getImageFormat(). Only the empty result of
    // sniffImageFormat() shows that it is no picture.
    QTest::newRow("html page")   << "Bing Satellite" << QByteArray("<html><body>Log in</body></html>") << "jpg" << "";
    QTest::newRow("elevation")   << "Airmap Elevation" << QByteArray("{\"data\":[]}") << "bin" << "";
}

void MapTypesTest::imageFormat()
{
    QFETCH(QString, type);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, format);
    QFETCH(QString, sniffed);

    UrlFactory factory;
    QCOMPARE(factory.getImageFormat(type, bytes), format);
    QCOMPARE(factory.getImageFormat(UrlFactory::getIdFromType(type), bytes), format);
    QCOMPARE(MapProvider::sniffImageFormat(bytes), sniffed);
}

void MapTypesTest::quadKeyAndServerNumber()
{
    QCOMPARE(MapProvider::quadKey(3, 5, 3), QStringLiteral("213"));
    // The zoom sets the number of digits, so zoom 0 gives an empty key whatever x and y are.
    QCOMPARE(MapProvider::quadKey(3, 5, 0), QString());
    QCOMPARE(MapProvider::quadKey(1, 0, 1), QStringLiteral("1"));
    // The sum is (x + 2y) mod the number of servers: 3 + 10 = 13, and 13 mod 4 is 1.
    QCOMPARE(MapProvider::serverNumber(3, 5, 4), 1);
    QCOMPARE(MapProvider::serverNumber(1, 3, 8), 7);
    // The C++ remainder keeps the sign of the left side, so a negative column gives a negative
    // server number. Callers have to pass columns from 0 upwards.
    QCOMPARE(MapProvider::serverNumber(-5, 0, 4), -1);
}

void MapTypesTest::tileColumnAndRow_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("lat");
    QTest::addColumn<int>("zoom");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");

    QTest::newRow("west edge z2")      << "Google Street" << -180.0 << 0.0 << 2 << 0 << 2;
    QTest::newRow("east edge z2")      << "Google Street" << 179.9 << 0.0 << 2 << 3 << 2;
    QTest::newRow("equator z1")        << "Google Street" << 0.0 << 0.0 << 1 << 1 << 1;
    // Longitude is divided evenly: (8.5417 + 180) / 360 * 4096 is about 2145.2, so column 2145.
    // Rows follow the Mercator projection and count from the north.
    QTest::newRow("Zurich z12")        << "Bing Satellite" << 8.5417 << 47.3769 << 12 << 2145 << 1434;
    QTest::newRow("south z3")          << "Bing Street" << -58.38 << -34.6 << 3 << 2 << 4;
    // Elevation rows count from the south: -0.001 + 90 = 89.999 degrees, at 100 rows per degree,
    // lies in row 8999. The column is 190.005 * 100, cut to 19000.
    QTest::newRow("elevation")         << "Airmap Elevation" << 10.005 << -0.001 << 1 << 19000 << 8999;
    QTest::newRow("elevation origin")  << "Airmap Elevation" << 0.0 << 0.0 << 7 << 18000 << 9000;
    // Positions a vehicle may report, within the zoom's tiles.
    QTest::newRow("south pole z2")     << "Google Street" << 0.0 << -90.0 << 2 << 2 << 3;
    QTest::newRow("north pole z2")     << "Google Street" << 0.0 << 90.0 << 2 << 2 << 0;
    // 180 degrees would compute to column 4, but zoom 2 ends at column 3, so the result is held at
    // the last tile.
    QTest::newRow("antimeridian z2")   << "Google Street" << 180.0 << 0.0 << 2 << 3 << 2;
    // NaN is neither below nor above a limit, so clamping alone does not catch it. The expected
    // answer is tile 0, which is a real tile; tileCount() therefore has to look for NaN itself.
    QTest::newRow("NaN z2")            << "Google Street" << qQNaN() << qQNaN() << 2 << 0 << 0;
    // The elevation grid has 36000 by 18000 tiles, and its upper edges belong to the last column
    // and row.
    QTest::newRow("elevation poles")   << "Airmap Elevation" << 180.0 << 90.0 << 1 << 35999 << 17999;
    QTest::newRow("elevation south")   << "Airmap Elevation" << -180.0 << -90.0 << 1 << 0 << 0;
    QTest::newRow("elevation NaN")     << "Airmap Elevation" << qQNaN() << qQNaN() << 1 << 0 << 0;
}

void MapTypesTest::tileColumnAndRow()
{
    QFETCH(QString, type);
    QFETCH(double, lon);
    QFETCH(double, lat);
    QFETCH(int, zoom);
    QFETCH(int, column);
    QFETCH(int, row);

    UrlFactory factory;
    MapProvider* const provider = factory.getProvider(type);
    QCOMPARE(provider->lonToTileX(lon, zoom), column);
    QCOMPARE(provider->latToTileY(lat, zoom), row);
}

// Each size is the tile count times the average size of the type from mapTypeTable_data(). Ranges
// include both ends, so 2145 to 2145 is one tile.
void MapTypesTest::tileCount_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("zoom");
    QTest::addColumn<QList<double>>("corners"); // top-left lon, lat, bottom-right lon, lat
    QTest::addColumn<QList<int>>("range");      // x0, x1, y0, y1
    QTest::addColumn<quint64>("count");
    QTest::addColumn<quint64>("size");

    const QList<double> oneTile{8.54, 47.38, 8.541, 47.379};
    QTest::newRow("inside one tile")   << "Google Satellite" << 12 << oneTile << QList<int>{2145, 2145, 1434, 1434} << 1ull << 56887ull;
    // Zooms are held between 1 and 30. At zoom 1 the world has 2 by 2 tiles, hence four for nearly
    // the whole map.
    QTest::newRow("zoom 0 works on 1") << "Bing Street" << 0 << QList<double>{-179, 80, 179, -80} << QList<int>{0, 1, 0, 1} << 4ull << 4ull * 1297;
    QTest::newRow("zoom -5 on 1")      << "Bing Street" << -5 << QList<double>{-179, 80, 179, -80} << QList<int>{0, 1, 0, 1} << 4ull << 4ull * 1297;
    // At zoom 30 the point 0/0 lies in the middle of 2^30 columns and rows, at 2^29 = 536870912.
    QTest::newRow("zoom 31 on 30")     << "Bing Street" << 31 << QList<double>{0.0, 0.0, 0.0, 0.0}
                                       << QList<int>{536870912, 536870912, 536870912, 536870912} << 1ull << 1297ull;
    QTest::newRow("zoom 99 on 30")     << "Bing Street" << 99 << QList<double>{0.0, 0.0, 0.0, 0.0}
                                       << QList<int>{536870912, 536870912, 536870912, 536870912} << 1ull << 1297ull;
    // Columns 3 to 4 and rows 2 to 4 make 2 * 3 = 6 tiles, estimated at 6 * 4913 = 29478 bytes.
    QTest::newRow("two by three")      << "Google Street" << 3 << QList<double>{-44, 60, 1, -1}
                                       << QList<int>{3, 4, 2, 4} << 6ull << 6ull * 4913;
    // The top latitude 0.025 is row 9002 and the bottom 0.0 is row 9000, since these rows grow
    // northwards. The range must still come out with y0 below y1, or the count would be wrong.
    QTest::newRow("elevation rows northwards") << "Airmap Elevation" << 12 << QList<double>{0.0, 0.025, 0.015, 0.0}
                                       << QList<int>{18000, 18001, 9000, 9002} << 6ull << 6ull * 2786;
    // A map that has not laid out its view hands over NaN corners: no tiles.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("elevation, NaN corners") << "Airmap Elevation" << 12 << QList<double>{nan, nan, nan, nan}
                                       << QList<int>{0, 0, 0, 0} << 0ull << 0ull;
    // One NaN corner is enough to void the range. All zeros would also describe the single tile
    // 0/0, so the count of 0 is what tells the two apart.
    QTest::newRow("street, NaN longitude") << "Bing Street" << 5 << QList<double>{nan, 10, 10, 0}
                                       << QList<int>{0, 0, 0, 0} << 0ull << 0ull;
}

void MapTypesTest::tileCount()
{
    QFETCH(QString, type);
    QFETCH(int, zoom);
    QFETCH(QList<double>, corners);
    QFETCH(QList<int>, range);
    QFETCH(quint64, count);
    QFETCH(quint64, size);

    const VntTileRange r = VntMapEngine::tileCount(zoom, corners[0], corners[1], corners[2], corners[3], type);
    // The outer parentheses keep the commas inside the braces from being read as macro arguments.
    QCOMPARE((QList<int>{r.x0, r.x1, r.y0, r.y1}), range);
    QCOMPARE(r.count, count);
    QCOMPARE(r.size, size);
}

void MapTypesTest::tileRequestHeaders()
{
    FixedUrlProvider provider(QStringLiteral("http://tiles.example.invalid/1/2/3.png"));
    const QNetworkRequest request = provider.getTileURL(1, 2, 3, nullptr);
    QCOMPARE(request.url(), QUrl(QStringLiteral("http://tiles.example.invalid/1/2/3.png")));
    // Compares the whole list, so any further header added by the base, or a different order,
    // fails the test.
    QCOMPARE(request.rawHeaderList(), (QList<QByteArray>{"Accept", "Referrer"}));
    QCOMPARE(request.rawHeader("Accept"), QByteArray("*/*"));
    QCOMPARE(request.rawHeader("Referrer"), QByteArray("https://example.invalid/maps/"));

    // The braces matter: with round brackets this line would declare a function instead of an
    // object.
    FixedUrlProvider noTile{QString()};
    const QNetworkRequest empty = noTile.getTileURL(1, 2, 3, nullptr);
    QVERIFY(empty.url().isEmpty());
    QVERIFY(empty.rawHeaderList().isEmpty());
}

// Units step by 1024. Below the first step the plain number is shown without a unit; above it
// there is one decimal, with the thousands separator of the locale set in initTestCase().
void MapTypesTest::formatByteSize_data()
{
    QTest::addColumn<quint64>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("0")      << 0ull << "0";
    QTest::newRow("1023")   << 1023ull << "1,023";
    QTest::newRow("1024")   << 1024ull << "1.0kB";
    QTest::newRow("1.5MB")  << 1572864ull << "1.5MB";
    // The unit is chosen before rounding. One byte short of the next step the value is still in
    // MB, and 1023.999999 is then printed as 1,024.0.
    QTest::newRow("1GiB-1") << (1024ull * 1024 * 1024 - 1) << "1,024.0MB";
    // 5 * 512 MB are 2560 MB, and 2560 / 1024 = 2.5.
    QTest::newRow("2.5GB")  << (5ull * 512 * 1024 * 1024) << "2.5GB";
    QTest::newRow("1TB")    << (1024ull * 1024 * 1024 * 1024) << "1.0TB";
    // TB is the last unit, so larger values keep growing in front of it.
    QTest::newRow("2048TB") << (2048ull * 1024 * 1024 * 1024 * 1024) << "2,048.0TB";
}

void MapTypesTest::formatByteSize()
{
    QFETCH(quint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(VntMapEngine::formatByteSize(bytes), text);
}

// Goes through the life of one set: the values after construction, the signals of its setters, and
// the rule for being complete. The signal counts are exact, since some setters notify every time
// and one does not notify at all.
void MapTypesTest::tileSetRecord()
{
    VntCachedTileSet set(QStringLiteral("Airport"));
    QCOMPARE(set.minZoom(), 3);
    QCOMPARE(set.maxZoom(), 3);
    QCOMPARE(set.setID(), 0ull);
    QCOMPARE(set.type(), QStringLiteral("Invalid"));
    QVERIFY(!set.creationDate().isValid());
    QVERIFY(!set.defaultSet() && !set.deleting() && !set.downloading());
    // Without a parent no other object deletes the set, so its creator is responsible for it. Here
    // it lives on the stack.
    QVERIFY(!set.parent());

    // The spies are created before the first setter runs, because a spy counts only what is
    // emitted after it was connected.
    QSignalSpy savedSpy(&set, &VntCachedTileSet::savedTileCountChanged);
    QSignalSpy nameSpy(&set, &VntCachedTileSet::nameChanged);
    QSignalSpy deletingSpy(&set, &VntCachedTileSet::deletingChanged);
    QSignalSpy selectedSpy(&set, &VntCachedTileSet::selectedChanged);

    set.setTotalTileCount(10);
    QVERIFY(!set.complete());
    set.setSavedTileCount(9);
    QVERIFY(!set.complete());
    set.setSavedTileCount(10);
    QVERIFY(set.complete());
    // One signal for each of the two calls with 9 and 10; setting the total does not count as a
    // change of the saved tiles.
    QCOMPARE(savedSpy.count(), 2);

    set.setName(QStringLiteral("Harbour"));
    QCOMPARE(set.name(), QStringLiteral("Harbour"));
    // setName() changes the name silently, so a view bound to nameChanged learns nothing from this
    // call.
    QCOMPARE(nameSpy.count(), 0);

    set.setDeleting(true);
    QCOMPARE(deletingSpy.count(), 1);
    set.setSelected(true);
    set.setSelected(true);
    // The second call passes the value already set and still notifies: the setter does not
    // compare.
    QCOMPARE(selectedSpy.count(), 2);

    // The default set counts as complete although no saved tiles were ever reported against its
    // total of 100.
    VntCachedTileSet defaultSet(QStringLiteral("Default Tile Set"));
    defaultSet.setDefaultSet(true);
    defaultSet.setTotalTileCount(100);
    QVERIFY(defaultSet.complete());

    // The properties QML reads.
    QCOMPARE(set.property("savedTileCount").toUInt(), 10u);
    // Properties are looked up by text at run time, so a renamed one still compiles. It would then
    // read as an invalid QVariant, giving false here and 0 for the saved count above.
    QCOMPARE(set.property("complete").toBool(), true);
    QCOMPARE(set.property("setID").toULongLong(), 0ull);
}

// Creates a QCoreApplication only, so the code tested here must work without a GUI application.
// The moc include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(MapTypesTest)
#include "MapTypesTest.moc"
