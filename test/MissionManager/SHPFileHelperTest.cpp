/*
 * Tests reading a polygon from ESRI shape files, comparing both the returned values and the exact
 * error texts. The cases that need a file build it through _writeShapeFile inside a temporary
 * directory that init() renews, then hand its path to SHPFileHelper or VntMapPolygon. Slots ending
 * in _data fill a table, and QtTest runs the slot of the same name once per row, which reads its
 * row with QFETCH. Thinning is checked separately, against a plain loop kept here as the
 * reference.
 */
#include "QmlObjectListModel.h"
#include "SHPFileHelper.h"
#include "ShapeFileHelper.h"
#include "VntMapPolygon.h"

#include <GeographicLib/UTMUPS.hpp>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <shapefil.h>

namespace {

// Begins with GEOGCS, while utmPrj() begins with PROJCS; invalidVerticesRefused() tells the two
// apart by that prefix.
const char* const geographicPrj =
    "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],"
    "PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";

// The zone text is pasted in unchecked, so rows can ask for malformed zones: "33N" gives
// WGS_1984_UTM_Zone_33N, and plain "N" gives a zone without digits.
QString utmPrj(const QString& zoneText)
{
    return QStringLiteral("PROJCS[\"WGS_1984_UTM_Zone_%1\",GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\","
                          "SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],"
                          "UNIT[\"Degree\",0.0174532925199433]],PROJECTION[\"Transverse_Mercator\"]]").arg(zoneText);
}

// One part of a shape: x (longitude or easting) and y (latitude or northing) per vertex.
struct Part {
    // Both vectors must have the same length, because _writeShapeFile takes the vertex count from
    // the x values alone.
    QVector<double> x;
    QVector<double> y;
};

// A geographic ring about (47, 8): vertex i at the given metres north and east.
Part ringOfMetres(const QList<QPointF>& northEast)
{
    Part part;
    const QGeoCoordinate origin(47, 8);
    for (const QPointF& ne : northEast) {
        // QPointF::x() holds metres north and y() metres east, the reverse of the usual reading. A
        // negative distance moves the opposite way, so { -100, 100 } lies 100 m south and 100 m
        // east of the origin.
        const QGeoCoordinate c = origin.atDistanceAndAzimuth(ne.x(), 0).atDistanceAndAzimuth(ne.y(), 90);
        part.x.append(c.longitude());
        part.y.append(c.latitude());
    }
    return part;
}

// The removal loop the thinning must agree with: remove in place, test the
// same index again after a removal.
void referenceThinning(QList<QGeoCoordinate>& v)
{
    // The end of the ring is trimmed first, which removes a closing vertex that repeats the first.
    // The floor of three vertices applies to this loop only; the one below can shrink a
    // three-vertex ring to two.
    while (v.count() > 3 && v.last().distanceTo(v.first()) < 5.0) {
        v.removeLast();
    }
    // The first and last vertices are never removed here, since i runs from 1 to count - 2. After
    // a removal v[i - 1] is still the last kept vertex, so distances are measured from it: for
    // points at 0, 3, 6 and 20 m along a line, 3 is dropped, then 6 is compared with 0 and stays.
    // An empty list passes through both loops untouched.
    int i = 1;
    while (i <= v.count() - 2) {
        if (v[i].distanceTo(v[i - 1]) < 5.0) {
            v.removeAt(i);
        } else {
            i++;
        }
    }
}

} // namespace

// Shape files made here with shapelib, each with a hand-written projection file.
class SHPFileHelperTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before every test function and again before each data row.
    void init();

    void supportedFileNames_data();
    void supportedFileNames();
    void projection_data();
    void projection();
    void geographicRingDropsClosingVertex();
    void nearNeighboursMerged_data();
    void nearNeighboursMerged();
    void utmVerticesConverted_data();
    void utmVerticesConverted();
    void unsupportedContents_data();
    void unsupportedContents();
    void invalidVerticesRefused_data();
    void invalidVerticesRefused();
    void twoRecordsLoadFirst();
    void emptyPolygonFileReported();
    void thinningMatchesRemovalLoop();
    void polygonLoadsShapeFile();

private:
    // Writes base.shp/.shx with the given shapes (one record per entry) and,
    // unless prj is null, base.prj. Returns the .shp path.
    QString _writeShapeFile(const QString& base, int shapeType, const QList<QList<Part>>& records, const QString& prj);

    // Replacing or destroying the QTemporaryDir also deletes the directory with the files written
    // in it.
    QScopedPointer<QTemporaryDir> _dir;
};

void SHPFileHelperTest::init()
{
    // Rows reuse base names such as "area", so each needs an empty directory. With a shared one,
    // the "no projection file" row would find the area.prj left by an earlier row.
    _dir.reset(new QTemporaryDir);
    QVERIFY(_dir->isValid());
}

QString SHPFileHelperTest::_writeShapeFile(const QString& base, int shapeType, const QList<QList<Part>>& records, const QString& prj)
{
    const QString shpPath = _dir->filePath(base + QStringLiteral(".shp"));
    SHPHandle handle = SHPCreate(shpPath.toUtf8().constData(), shapeType);
    // A shape file that can't be created, or a projection file that can't be written, yields a
    // null path, which projection() checks before going on.
    if (!handle) {
        return QString();
    }
    for (const QList<Part>& parts : records) {
        QVector<int> starts;
        QVector<double> xs, ys;
        for (const Part& part : parts) {
            // Taken before the vertices are appended, so it is the index of the part's first
            // vertex in the joined arrays: two parts of four vertices start at 0 and 4.
            starts.append(xs.count());
            xs += part.x;
            ys += part.y;
        }
        // Shapelib treats the null part types as plain rings and fills the missing z and m values
        // with zeros. It copies the arrays, so the vectors can go out of scope with the loop body.
        SHPObject* object = SHPCreateObject(shapeType, -1, parts.count(), starts.data(), nullptr, xs.count(),
                                            xs.data(), ys.data(), nullptr, nullptr);
        // Index -1 appends a new record, which keeps the file's records in the order of the list.
        SHPWriteObject(handle, -1, object);
        SHPDestroyObject(object);
    }
    // Closing brings the headers of .shp and .shx up to date, so the files must not be read before
    // this.
    SHPClose(handle);

    // Null and empty differ here: a null string leaves the file out, whereas an empty one would
    // still write a file holding just a newline.
    if (!prj.isNull()) {
        QFile prjFile(_dir->filePath(base + QStringLiteral(".prj")));
        if (!prjFile.open(QIODevice::WriteOnly) || prjFile.write(prj.toUtf8() + '\n') < 0) {
            return QString();
        }
    }
    return shpPath;
}

void SHPFileHelperTest::supportedFileNames_data()
{
    QTest::addColumn<QString>("name");
    // The expected return value, which is true for the unsupported names as well. A true result
    // therefore doesn't mean the name was accepted; the error text decides that.
    QTest::addColumn<bool>("isKML");
    QTest::addColumn<QString>("error");

    const QString unsupported = QStringLiteral("Shape file load failed. Unsupported file type. Only .kml and .shp are supported.");
    QTest::newRow("kml") << QStringLiteral("area.kml") << true << QString();
    QTest::newRow("shp") << QStringLiteral("area.shp") << false << QString();
    // Pins that the suffix match is case-sensitive.
    QTest::newRow("upper-case KML") << QStringLiteral("area.KML") << true << unsupported;
    QTest::newRow("no dot") << QStringLiteral("areakml") << true << QString();
    QTest::newRow("other") << QStringLiteral("area.gpx") << true << unsupported;
}

void SHPFileHelperTest::supportedFileNames()
{
    QFETCH(QString, name);
    QFETCH(bool, isKML);
    QFETCH(QString, error);

    // A non-empty start value shows that the call clears the text for supported names rather than
    // leaving it alone.
    QString errorString = QStringLiteral("stale");
    QCOMPARE(ShapeFileHelper::_validateSupportedFile(name, errorString), isKML);
    QCOMPARE(errorString, error);

    // The names are never created on disk, so the error has to come from the name alone. The
    // answer is a list with the shape type at index 0 and the error text at index 1.
    if (!error.isEmpty()) {
        ShapeFileHelper helper;
        const QVariantList answer = helper.determineShapeType(name);
        QCOMPARE(int(answer[0].value<ShapeFileHelper::ShapeType>()), int(ShapeFileHelper::Error));
        QCOMPARE(answer[1].toString(), error);
    }

    ShapeFileHelper helper;
    QCOMPARE(helper.fileDialogKMLFilters(), QStringList(QStringLiteral("KML Files (*.kml)")));
    QCOMPARE(helper.fileDialogKMLOrSHPFilters(), QStringList(QStringLiteral("KML/SHP Files (*.kml *.shp)")));
}

void SHPFileHelperTest::projection_data()
{
    QTest::addColumn<QString>("prj");      // null: no projection file
    QTest::addColumn<QString>("fileName"); // empty: the written file
    QTest::addColumn<int>("zone");
    QTest::addColumn<bool>("southern");
    QTest::addColumn<QString>("error");    // %1: the projection file's path

    const QString utmFormat = QStringLiteral("SHP file load failed. UTM projection is not in supported format. Must be PROJCS[\"WGS_1984_UTM_Zone_##N/S");
    // Zone 0 is the value reported for geographic files, which have no UTM zone.
    QTest::newRow("geographic") << QString::fromLatin1(geographicPrj) << QString() << 0 << false << QString();
    QTest::newRow("zone 33 north") << utmPrj(QStringLiteral("33N")) << QString() << 33 << false << QString();
    QTest::newRow("zone 56 south") << utmPrj(QStringLiteral("56S")) << QString() << 56 << true << QString();
    // This row and the three after it pin the zone range: 1 and 60 are accepted, 0 and 61 are
    // refused.
    QTest::newRow("zone 1 north") << utmPrj(QStringLiteral("1N")) << QString() << 1 << false << QString();
    QTest::newRow("zone 60 south") << utmPrj(QStringLiteral("60S")) << QString() << 60 << true << QString();
    QTest::newRow("zone 61") << utmPrj(QStringLiteral("61N")) << QString() << 0 << false << utmFormat;
    QTest::newRow("zone 0") << utmPrj(QStringLiteral("0N")) << QString() << 0 << false << utmFormat;
    QTest::newRow("no digits") << utmPrj(QStringLiteral("N")) << QString() << 0 << false << utmFormat;
    // A projected system without the UTM zone name gets a different message from a UTM name with a
    // bad zone.
    QTest::newRow("other projection") << QStringLiteral("PROJCS[\"ETRS_1989_LAEA\",GEOGCS[\"GCS_ETRS_1989\"]]")
                                      << QString() << 0 << false
                                      << QStringLiteral("SHP file load failed. Only WGS84 or UTM projections are supported.");
    // The path stays a placeholder because QtTest builds this table before init() makes the row's
    // directory; projection() fills it in.
    QTest::newRow("no projection file") << QString() << QString() << 0 << false
                                        << QStringLiteral("SHP file load failed. File not found: %1");
    // A projection line padded to 64 KB with its newline is read; one byte more is refused unread.
    const QString geographic = QString::fromLatin1(geographicPrj);
    // The text is padded to 65535 characters, and the newline added by _writeShapeFile makes the
    // file 65536 bytes. The extra space in the next row gives the 65537 bytes quoted in its
    // message.
    const QString padded = geographic + QString(64 * 1024 - 1 - geographic.size(), QLatin1Char(' '));
    QTest::newRow("64 KB projection file") << padded << QString() << 0 << false << QString();
    QTest::newRow("projection file above 64 KB") << padded + QLatin1Char(' ') << QString() << 0 << false
        << QStringLiteral("SHP file load failed. File too large: 65537 bytes (the limit for .prj files is 64 KB)");
    // No file of this name is written, so the expected message also shows that the suffix is
    // judged before any file is looked for.
    QTest::newRow("not .shp") << QString::fromLatin1(geographicPrj) << QStringLiteral("area.SHP") << 0 << false
                              << QStringLiteral("SHP file load failed. File is not a .shp file: area.SHP");
}

void SHPFileHelperTest::projection()
{
    QFETCH(QString, prj);
    QFETCH(QString, fileName);
    QFETCH(int, zone);
    QFETCH(bool, southern);
    QFETCH(QString, error);

    const Part triangle { { 8, 8.01, 8.01 }, { 47, 47, 46.99 } };
    QString file = _writeShapeFile(QStringLiteral("area"), SHPT_POLYGON, { { triangle } }, prj);
    QVERIFY(!file.isEmpty());
    if (!fileName.isEmpty()) {
        file = fileName;
    }

    // Both start values differ from what the row expects, so a success that leaves either output
    // unset fails the comparisons below.
    int utmZone = -1;
    bool utmSouthern = !southern;
    QString errorString;
    QCOMPARE(SHPFileHelper::_validateSHPFiles(file, &utmZone, &utmSouthern, errorString), error.isEmpty());
    // arg() is applied only where a placeholder exists, since QString::arg() prints a warning when
    // there is none to replace.
    QCOMPARE(errorString, error.contains(QLatin1String("%1")) ? error.arg(_dir->filePath(QStringLiteral("area.prj"))) : error);
    if (error.isEmpty()) {
        QCOMPARE(utmZone, zone);
        QCOMPARE(utmSouthern, southern);
    }
}

void SHPFileHelperTest::geographicRingDropsClosingVertex()
{
    const Part ring { { 8, 8.01, 8.01, 8, 8 }, { 47, 47, 46.99, 46.99, 47 } };
    const QString file = _writeShapeFile(QStringLiteral("ring"), SHPT_POLYGON, { { ring } }, QString::fromLatin1(geographicPrj));

    QString errorString;
    QCOMPARE(int(SHPFileHelper::determineShapeType(file, errorString)), int(ShapeFileHelper::Polygon));
    QCOMPARE(errorString, QString());

    QList<QGeoCoordinate> vertices;
    QVERIFY(SHPFileHelper::loadPolygonFromFile(file, vertices, errorString));
    QCOMPARE(errorString, QString());
    // Five vertices go in. The fifth repeats the first at a distance of 0 m and is dropped, while
    // the corners lie hundreds of metres apart and stay.
    QCOMPARE(vertices.count(), 4);
    for (int i = 0; i < 4; i++) {
        QCOMPARE(vertices[i].latitude(), ring.y[i]);
        QCOMPARE(vertices[i].longitude(), ring.x[i]);
        // A NaN altitude marks a QGeoCoordinate as two-dimensional, so the loader must not set a
        // height such as 0.
        QVERIFY(std::isnan(vertices[i].altitude()));
    }
}

void SHPFileHelperTest::nearNeighboursMerged_data()
{
    // Metres between the second corner and the extra vertex south of it. The rows at 4.99 and 5.01
    // close in on the 5 m threshold from both sides.
    QTest::addColumn<double>("gap");
    QTest::addColumn<int>("count");

    QTest::newRow("3 m apart: merged into the first") << 3.0 << 4;
    QTest::newRow("6 m apart: both kept") << 6.0 << 5;
    QTest::newRow("4.99 m apart: merged") << 4.99 << 4;
    QTest::newRow("5.01 m apart: kept") << 5.01 << 5;
}

void SHPFileHelperTest::nearNeighboursMerged()
{
    QFETCH(double, gap);
    QFETCH(int, count);

    // A 100 m square with an extra vertex gap metres after the second corner.
    const Part ring = ringOfMetres({ { 0, 0 }, { 0, 100 }, { -gap, 100 }, { -100, 100 }, { -100, 0 }, { 0, 0 } });
    const QString file = _writeShapeFile(QStringLiteral("near"), SHPT_POLYGON, { { ring } }, QString::fromLatin1(geographicPrj));

    QString errorString;
    QList<QGeoCoordinate> vertices;
    QVERIFY(SHPFileHelper::loadPolygonFromFile(file, vertices, errorString));
    // Six vertices are written and the closing one always goes, leaving five. With a gap of 3 m
    // the extra vertex goes too, giving 4; with 6 m it stays, and the next corner is 94 m further
    // on.
    QCOMPARE(vertices.count(), count);
    // The first of the two stays where it was.
    QCOMPARE(vertices[1].latitude(), ring.y[1]);
    QCOMPARE(vertices[1].longitude(), ring.x[1]);
}

void SHPFileHelperTest::utmVerticesConverted_data()
{
    QTest::addColumn<int>("zone");
    QTest::addColumn<bool>("southern");
    QTest::addColumn<double>("easting");
    QTest::addColumn<double>("northing");

    QTest::newRow("zone 32 north") << 32 << false << 465000.0 << 5205000.0;
    // Southern zones count northing down from 10,000,000 m at the equator, so 6,085,000 lies 3,915
    // km south of it. Losing the hemisphere would put the square north of the equator.
    QTest::newRow("zone 55 south") << 55 << true << 690000.0 << 6085000.0;
}

void SHPFileHelperTest::utmVerticesConverted()
{
    QFETCH(int, zone);
    QFETCH(bool, southern);
    QFETCH(double, easting);
    QFETCH(double, northing);

    // A 200 m square in metres of the zone.
    const Part ring { { easting, easting + 200, easting + 200, easting, easting },
                      { northing, northing, northing - 200, northing - 200, northing } };
    // Builds the zone text from the row, "32N" or "55S", so that the file's projection matches the
    // zone used for the expected values.
    const QString file = _writeShapeFile(QStringLiteral("utm"), SHPT_POLYGON, { { ring } },
                                         utmPrj(QStringLiteral("%1%2").arg(zone).arg(southern ? 'S' : 'N')));

    QString errorString;
    QList<QGeoCoordinate> vertices;
    QVERIFY2(SHPFileHelper::loadPolygonFromFile(file, vertices, errorString), qPrintable(errorString));
    QCOMPARE(vertices.count(), 4);
    for (int i = 0; i < 4; i++) {
        double latitude = 0, longitude = 0;
        // The expected position comes straight from GeographicLib. Its second argument is true for
        // the northern hemisphere, hence the negation.
        GeographicLib::UTMUPS::Reverse(zone, !southern, ring.x[i], ring.y[i], latitude, longitude);
        // 1e-9 degrees of latitude is about 0.1 mm on the ground, so this allows rounding but no
        // real shift.
        QVERIFY2(qAbs(vertices[i].latitude() - latitude) < 1e-9 && qAbs(vertices[i].longitude() - longitude) < 1e-9,
                 qPrintable(QStringLiteral("vertex %1: %2, %3").arg(i).arg(vertices[i].latitude(), 0, 'f', 9).arg(vertices[i].longitude(), 0, 'f', 9)));
    }
}

void SHPFileHelperTest::unsupportedContents_data()
{
    QTest::addColumn<int>("shapeType");
    QTest::addColumn<int>("parts");
    QTest::addColumn<QString>("loadError");
    // Empty means determineShapeType() must still answer Polygon although the load fails.
    QTest::addColumn<QString>("typeError");

    // The two calls disagree on purpose here: the type check accepts the file as a polygon, and
    // only loading refuses the second part.
    QTest::newRow("multi-part polygon") << int(SHPT_POLYGON) << 2
                                        << QStringLiteral("SHP file load failed. Only single part polygons are supported.") << QString();
    QTest::newRow("points") << int(SHPT_MULTIPOINT) << 1 << QStringLiteral("SHP file load failed. File does not contain a polygon.")
                            << QStringLiteral("SHP file load failed. No supported types found.");
    QTest::newRow("line") << int(SHPT_ARC) << 1 << QStringLiteral("SHP file load failed. File does not contain a polygon.")
                          << QStringLiteral("SHP file load failed. No supported types found.");
}

void SHPFileHelperTest::unsupportedContents()
{
    QFETCH(int, shapeType);
    QFETCH(int, parts);
    QFETCH(QString, loadError);
    QFETCH(QString, typeError);

    const Part a { { 8, 8.01, 8.01, 8 }, { 47, 47, 46.99, 47 } };
    const Part b { { 9, 9.01, 9.01, 9 }, { 47, 47, 46.99, 47 } };
    QList<Part> shape { a };
    if (parts == 2) {
        shape.append(b);
    }
    // One record holding one or two parts, unlike twoRecordsLoadFirst(), which writes two records
    // of one part each.
    const QString file = _writeShapeFile(QStringLiteral("shape"), shapeType, { shape }, QString::fromLatin1(geographicPrj));

    QString errorString;
    QList<QGeoCoordinate> vertices;
    QVERIFY(!SHPFileHelper::loadPolygonFromFile(file, vertices, errorString));
    QCOMPARE(errorString, loadError);

    const ShapeFileHelper::ShapeType type = SHPFileHelper::determineShapeType(file, errorString);
    // The text isn't compared in the Polygon case, because errorString was passed in already
    // holding the message of the failed load.
    if (typeError.isEmpty()) {
        QCOMPARE(int(type), int(ShapeFileHelper::Polygon));
    } else {
        QCOMPARE(int(type), int(ShapeFileHelper::Error));
        QCOMPARE(errorString, typeError);
    }
}

void SHPFileHelperTest::invalidVerticesRefused_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<QString>("prj");
    QTest::addColumn<QString>("error");   // empty: the polygon loads

    const QString geographic = QString::fromLatin1(geographicPrj);
    // The messages count vertices from 1, so index 1 of the ring is "Vertex 2", and they give x
    // before y, that is longitude before latitude.
    QTest::newRow("NaN longitude") << qQNaN() << 47.0 << geographic
                                   << QStringLiteral("SHP file load failed. Vertex 2 is not a valid coordinate: nan, 47");
    QTest::newRow("NaN latitude") << 8.01 << qQNaN() << geographic
                                  << QStringLiteral("SHP file load failed. Vertex 2 is not a valid coordinate: 8.01, nan");
    QTest::newRow("latitude 91") << 8.01 << 91.0 << geographic
                                 << QStringLiteral("SHP file load failed. Vertex 2 is not a valid coordinate: 8.01, 91");
    QTest::newRow("longitude 1e308") << 1e308 << 47.0 << geographic
                                     << QStringLiteral("SHP file load failed. Vertex 2 is not a valid coordinate: 1e+308, 47");
    // Both limits are inclusive: longitude 180 and latitude 90 still load.
    QTest::newRow("edge of the globe") << 180.0 << 90.0 << geographic << QString();
    QTest::newRow("NaN easting") << qQNaN() << 5200000.0 << utmPrj(QStringLiteral("32N"))
                                 << QStringLiteral("SHP file load failed. Vertex 2 is not a valid coordinate: nan, 5200000");
}

void SHPFileHelperTest::invalidVerticesRefused()
{
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(QString, prj);
    QFETCH(QString, error);

    const bool utm = prj.startsWith(QLatin1String("PROJCS"));
    // The ring has to be in the units of its projection, metres or degrees, so that the vertex
    // under test is the only one that can be refused. The zeros at index 1 are placeholders
    // overwritten just below.
    Part ring = utm ? Part { { 450000, 0, 451000, 450000 }, { 5200000, 0, 5199000, 5200000 } }
                    : Part { { 8, 0, 8.01, 8 }, { 47, 0, 46.99, 47 } };
    ring.x[1] = x;
    ring.y[1] = y;
    const QString file = _writeShapeFile(QStringLiteral("bad"), SHPT_POLYGON, { { ring } }, prj);

    QString errorString;
    // Starts with a vertex in the list to show that a failed load empties it instead of leaving
    // old or partly read vertices.
    QList<QGeoCoordinate> vertices { QGeoCoordinate(1, 1) };
    QCOMPARE(SHPFileHelper::loadPolygonFromFile(file, vertices, errorString), error.isEmpty());
    QCOMPARE(errorString, error);
    if (!error.isEmpty()) {
        QVERIFY(vertices.isEmpty());
        // Not a two-point polygon: nothing is loaded into the window's polygon.
        VntMapPolygon polygon;
        QVERIFY(!polygon.loadKMLOrSHPFile(file));
        QCOMPARE(polygon.count(), 0);
    }
}

void SHPFileHelperTest::twoRecordsLoadFirst()
{
    const Part a { { 8, 8.01, 8.01, 8 }, { 47, 47, 46.99, 47 } };
    const Part b { { 9, 9.01, 9.01, 9 }, { 47, 47, 46.99, 47 } };
    const QString file = _writeShapeFile(QStringLiteral("two"), SHPT_POLYGON, { { a }, { b } }, QString::fromLatin1(geographicPrj));

    QString errorString;
    // The type check wants a single record, while loading the same file succeeds and uses the
    // first one.
    QCOMPARE(int(SHPFileHelper::determineShapeType(file, errorString)), int(ShapeFileHelper::Error));
    QCOMPARE(errorString, QStringLiteral("SHP file load failed. More than one entity found."));

    QList<QGeoCoordinate> vertices;
    QVERIFY(SHPFileHelper::loadPolygonFromFile(file, vertices, errorString));
    // Ring a has four vertices including its closing one, so three remain. Longitude 8 identifies
    // it, as ring b starts at 9.
    QCOMPARE(vertices.count(), 3);
    QCOMPARE(vertices[0].longitude(), 8.0);
}

void SHPFileHelperTest::emptyPolygonFileReported()
{
    // With no records the write loop never runs, so the file has a header of polygon type and no
    // shapes.
    const QString file = _writeShapeFile(QStringLiteral("empty"), SHPT_POLYGON, {}, QString::fromLatin1(geographicPrj));

    QString errorString;
    QList<QGeoCoordinate> vertices;
    QVERIFY(!SHPFileHelper::loadPolygonFromFile(file, vertices, errorString));
    // The fixed prefix is 22 characters long including its trailing space, so a longer text proves
    // that a reason follows it. The reason's wording is left open.
    QVERIFY2(errorString.startsWith(QStringLiteral("SHP file load failed. ")) && errorString.length() > 22, qPrintable(errorString));
    QVERIFY(vertices.isEmpty());

    QCOMPARE(int(SHPFileHelper::determineShapeType(file, errorString)), int(ShapeFileHelper::Error));
    QCOMPARE(errorString, QStringLiteral("SHP file load failed. More than one entity found."));
}

void SHPFileHelperTest::thinningMatchesRemovalLoop()
{
    // Rings of random steps from 0 to 10 m, some ending near their start:
    // the one-pass thinning gives exactly what removing in place gives.
    QRandomGenerator random(42);
    // The fixed seed produces the same rings on every run, so a failing ring number can be
    // reproduced.
    for (int ring = 0; ring < 300; ring++) {
        // bounded() excludes its upper limit, giving 1 to 40 vertices. The short rings cover the
        // cases where the three-vertex floor stops the end from being trimmed.
        const int count = 1 + random.bounded(40);
        QList<QGeoCoordinate> vertices;
        QGeoCoordinate c(47, 8);
        for (int i = 0; i < count; i++) {
            vertices.append(c);
            // Steps fall on both sides of 5 m, so a ring mixes kept and removed vertices,
            // including runs where several in a row are measured from the same kept one.
            c = c.atDistanceAndAzimuth(random.bounded(10.0), random.bounded(360.0));
        }
        // Every third ring gets a last vertex less than 6 m from the first. Most of these fall
        // under 5 m and exercise the trimming at the end; the rest must be kept by it.
        if (ring % 3 == 0 && count > 1) {
            vertices.append(vertices.first().atDistanceAndAzimuth(random.bounded(6.0), 0));
        }
        QList<QGeoCoordinate> expected = vertices;
        referenceThinning(expected);
        QList<QGeoCoordinate> actual = vertices;
        SHPFileHelper::thinVertices(actual);
        QVERIFY2(actual == expected, qPrintable(QStringLiteral("ring %1: %2 vertices, expected %3").arg(ring).arg(actual.count()).arg(expected.count())));
    }
}

void SHPFileHelperTest::polygonLoadsShapeFile()
{
    const Part ring { { 8, 8.01, 8.01, 8, 8 }, { 47, 47, 46.99, 46.99, 47 } };
    const QString file = _writeShapeFile(QStringLiteral("ring"), SHPT_POLYGON, { { ring } }, QString::fromLatin1(geographicPrj));

    VntMapPolygon polygon;
    // This vertex must be gone after the load: a count of 4 shows that the polygon was replaced,
    // as appending would give 5.
    polygon.appendVertex(QGeoCoordinate(1, 1));
    QVERIFY(polygon.loadKMLOrSHPFile(file));
    QCOMPARE(polygon.count(), 4);
    // The path model has to follow the vertex count after a load.
    QCOMPARE(polygon.pathModel().count(), 4);

    // A failed load leaves the polygon as it was.
    QVERIFY(!polygon.loadKMLOrSHPFile(_dir->filePath(QStringLiteral("missing.shp"))));
    QCOMPARE(polygon.count(), 4);
}

// Runs the tests under a QCoreApplication, so no display is needed. The .moc include after it is
// required because a class with Q_OBJECT is declared in this source file rather than in a header.
QTEST_GUILESS_MAIN(SHPFileHelperTest)
#include "SHPFileHelperTest.moc"
