/*
 * Writes small KML texts to a temporary directory and checks what the KML readers, the shape file
 * helper and the map polygon make of them, then checks the export side by parsing or comparing
 * what it writes. The helpers at the top build a document around a shape, and the tests hand its
 * path to one or more loaders. Loaders return a bool and fill a coordinate list and an error text,
 * and after a refusal the tests expect that list to be empty. File-wide limits on size, depth,
 * nodes and vertices are tested at the edge and just above it.
 */
#include "KMLExportDocument.h"
#include "KMLHelper.h"
#include "QmlObjectListModel.h"
#include "ShapeFileHelper.h"
#include "VntMapPolygon.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

QString kmlDocument(const QString& body)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>%1</Document></kml>\n").arg(body);
}

// The coordinates go in unescaped, so a caller can also pass markup such as a CDATA section.
// Tuples are in KML order, longitude first.
QString polygonPlacemark(const QString& coordinates)
{
    return QStringLiteral("<Placemark><name>area</name><Polygon><outerBoundaryIs><LinearRing><coordinates>%1"
                          "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>").arg(coordinates);
}

QString lineStringPlacemark(const QString& coordinates)
{
    return QStringLiteral("<Placemark><name>path</name><LineString><coordinates>%1</coordinates></LineString></Placemark>")
        .arg(coordinates);
}

// Passing both texts to one arg() call replaces them in a single pass, so a percent sign in the
// name could not be taken for the second placeholder.
QString waypointPlacemark(const QString& name, const QString& coordinates)
{
    return QStringLiteral("<Placemark><name>%1</name><Point><coordinates>%2</coordinates></Point></Placemark>")
        .arg(name, coordinates);
}

// Latitude and longitude as text, for comparing coordinate lists in one line.
QString latLon(const QList<QGeoCoordinate>& coords)
{
    QStringList parts;
    for (const QGeoCoordinate& c : coords) {
        // The order is turned round against KML: 8,47 in a file reads 47.0000000,8.0000000 here.
        // Seven fixed decimals hide rounding noise from parsing, and altitude is left out, so
        // tests that care about it check it on their own.
        parts.append(QStringLiteral("%1,%2").arg(c.latitude(), 0, 'f', 7).arg(c.longitude(), 0, 'f', 7));
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

// Reading shapes out of KML and writing the KML skeleton, coordinates and colours.
class KMLHelperTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    // Qt Test pairs each slot ending in _data with the slot of the same name without it, which
    // then runs once for each row.
    void shapeType_data();
    void shapeType();
    void missingAndBrokenFiles_data();
    void missingAndBrokenFiles();
    void documentTypeDefinitionsRefused();
    void hostileFilesRefused_data();
    void hostileFilesRefused();
    void vertexLimit_data();
    void vertexLimit();
    void nodeLimit_data();
    void nodeLimit();
    void polygonWinding_data();
    void polygonWinding();
    void coordinateWhitespaceAndAltitude();
    void shortTupleReported_data();
    void shortTupleReported();
    void lineStringKeepsLastVertex();
    void polygonsInFileOrder();
    void waypoints();
    void waypointsOutOfOrder();
    void waypointsFromPathOnly();

    void exportSkeleton();
    void coordAndColorStrings_data();
    void coordAndColorStrings();
    void polygonElementRoundTrip();

private:
    QString _write(const QString& name, const QString& text);

    QScopedPointer<QTemporaryDir> _dir;
};

void KMLHelperTest::init()
{
    // init runs before each test function and each data row, so every one starts with an empty
    // directory. reset() deletes the previous QTemporaryDir, which removes its files from disk.
    _dir.reset(new QTemporaryDir);
    QVERIFY(_dir->isValid());
}

// Returns the path of the written file, or a null string if it can't be opened or written. An
// existing file of that name is replaced. The file is closed on return, so a loader given the path
// sees the whole text.
QString KMLHelperTest::_write(const QString& name, const QString& text)
{
    const QString path = _dir->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0) {
        return QString();
    }
    return path;
}

void KMLHelperTest::shapeType_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("shapeType");
    QTest::addColumn<QString>("error");

    const QString ring = QStringLiteral("8,47 8.01,47 8.01,46.99 8,47");
    // Where a file holds both kinds, the polygon decides the type.
    QTest::newRow("polygon and line string") << polygonPlacemark(ring) + lineStringPlacemark(QStringLiteral("8,47 9,48"))
                                             << int(ShapeFileHelper::Polygon) << QString();
    QTest::newRow("line string") << lineStringPlacemark(QStringLiteral("8,47 9,48")) << int(ShapeFileHelper::Polyline) << QString();
    // The shape need not be a direct child of Document; the search goes down into folders.
    QTest::newRow("polygon in a folder") << QStringLiteral("<Folder>%1</Folder>").arg(polygonPlacemark(ring))
                                         << int(ShapeFileHelper::Polygon) << QString();
    QTest::newRow("point only") << waypointPlacemark(QStringLiteral("p"), QStringLiteral("8,47"))
                                << int(ShapeFileHelper::Error) << QStringLiteral("KML file load failed. No supported type found in KML file.");
}

void KMLHelperTest::shapeType()
{
    QFETCH(QString, body);
    QFETCH(int, shapeType);
    QFETCH(QString, error);

    const QString file = _write(QStringLiteral("shape.kml"), kmlDocument(body));
    QString errorString;
    QCOMPARE(int(KMLHelper::determineShapeType(file, errorString)), shapeType);
    QCOMPARE(errorString, error);

    // The QML front door answers the same.
    ShapeFileHelper helper;
    // The helper returns the type and the error text together as a list of two, in that order,
    // instead of using an output parameter.
    const QVariantList answer = helper.determineShapeType(file);
    QCOMPARE(answer.count(), 2);
    QCOMPARE(int(answer[0].value<ShapeFileHelper::ShapeType>()), shapeType);
    QCOMPARE(answer[1].toString(), error);
}

void KMLHelperTest::missingAndBrokenFiles_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("errorStart");

    // A null string, unlike an empty one, tells the test to write no file at all.
    QTest::newRow("missing") << QString() << QStringLiteral("KML file load failed. File not found: ");
    QTest::newRow("not XML") << QStringLiteral("<kml><Document>") << QStringLiteral("KML file load failed. Unable to parse KML file: ");
}

void KMLHelperTest::missingAndBrokenFiles()
{
    QFETCH(QString, text);
    QFETCH(QString, errorStart);

    const QString file = text.isNull() ? _dir->filePath(QStringLiteral("absent.kml")) : _write(QStringLiteral("broken.kml"), text);
    QString errorString;
    // The list starts with one coordinate, so the isEmpty() check below proves that a failed load
    // clears what the caller passed in.
    QList<QGeoCoordinate> coords { QGeoCoordinate(1, 1) };
    QVERIFY(!KMLHelper::loadPolygonFromFile(file, coords, errorString));
    QVERIFY2(errorString.startsWith(errorStart), qPrintable(errorString));
    QVERIFY(errorString.contains(file));
    QVERIFY(coords.isEmpty());
    if (text.isNull()) {
        QCOMPARE(errorString, QStringLiteral("KML file load failed. File not found: %1").arg(file));
    } else {
        // A parse error also tells where in the file it happened.
        QVERIFY2(errorString.contains(QStringLiteral(" line: ")), qPrintable(errorString));
    }
}

void KMLHelperTest::documentTypeDefinitionsRefused()
{
    // An external entity that would pull a local file into the coordinates,
    // and an internal one: neither is expanded, the file is refused.
    const QString secret = _write(QStringLiteral("secret.txt"), QStringLiteral("8.5,47.5 8.6,47.5 8.6,47.6"));
    // The referenced file holds three well-formed tuples. A reader that expanded the entity would
    // get a usable ring and succeed, so the refusal can't come from bad coordinates.
    const QString external = QStringLiteral(
        "<?xml version=\"1.0\"?>\n<!DOCTYPE kml [ <!ENTITY ring SYSTEM \"file://%1\"> ]>\n"
        "<kml><Document><Placemark><Polygon><outerBoundaryIs><LinearRing><coordinates>&ring;</coordinates>"
        "</LinearRing></outerBoundaryIs></Polygon></Placemark></Document></kml>\n").arg(secret);
    // Expanded, b would be eight copies of a, and three uses of b would make 24 tuples: a loadable
    // line string, were the document type accepted.
    const QString internal = QStringLiteral(
        "<?xml version=\"1.0\"?>\n<!DOCTYPE kml [ <!ENTITY a \"8.5,47.5 \"> <!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\"> ]>\n"
        "<kml><Document><Placemark><LineString><coordinates>&b;&b;&b;</coordinates></LineString></Placemark></Document></kml>\n");

    for (const QString& text : { external, internal }) {
        const QString file = _write(QStringLiteral("entity.kml"), text);
        QString errorString;
        QList<QGeoCoordinate> coords;
        QVERIFY(!KMLHelper::loadPolygonFromFile(file, coords, errorString));
        QVERIFY(coords.isEmpty());
        // The message shows that parsing itself stops. The internal text has no polygon, so a
        // reader that merely ignored the definitions would complain of a missing Polygon node
        // instead.
        QVERIFY2(errorString.startsWith(QStringLiteral("KML file load failed. Unable to parse KML file: ")), qPrintable(errorString));
        QVERIFY(!KMLHelper::loadPolylineFromFile(file, coords, errorString));
        QVERIFY(coords.isEmpty());
        QCOMPARE(int(KMLHelper::determineShapeType(file, errorString)), int(ShapeFileHelper::Error));
    }
}

void KMLHelperTest::hostileFilesRefused_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("declaredSize");   // the file is extended to this size (sparse), 0: as written
    QTest::addColumn<QString>("error");         // empty: the polygon loads

    const QString ring = QStringLiteral("8,47 8.01,47 8.01,46.99 8,47");
    // kml, Document, Placemark, Polygon, outerBoundaryIs, LinearRing, coordinates: 7 levels.
    auto nested = [&ring](int folders) {
        return kmlDocument(QStringLiteral("<Folder>").repeated(folders) + polygonPlacemark(ring)
                           + QStringLiteral("</Folder>").repeated(folders)).toUtf8();
    };
    // The folders come on top of the 7 levels counted above: 57 + 7 = 64 is still accepted, 58 + 7
    // = 65 is the first depth refused.
    QTest::newRow("64 levels deep") << nested(57) << qint64(0) << QString();
    QTest::newRow("65 levels deep") << nested(58) << qint64(0)
                                    << QStringLiteral("elements nest deeper than 64 levels line: 2");
    QTest::newRow("100000 levels deep") << nested(100000) << qint64(0)
                                        << QStringLiteral("elements nest deeper than 64 levels line: 2");
    // 64 MB is 67108864 bytes, so this file is one byte over. Its text is a valid polygon, which
    // leaves the size as the reason for the refusal.
    QTest::newRow("one byte above 64 MB") << kmlDocument(polygonPlacemark(ring)).toUtf8() << qint64(64 * 1024 * 1024 + 1)
                                          << QStringLiteral("KML file load failed. File too large: 67108865 bytes (the limit for KML files is 64 MB)");
    // 4 << 30 is 4294967296, more than 32 bits hold, so the cast to qint64 has to come before the
    // shift. The text is also broken XML, yet the size error is expected: the size is checked
    // before anything is parsed.
    QTest::newRow("4 GB declared") << QByteArray("<kml>") << (qint64(4) << 30)
                                   << QStringLiteral("KML file load failed. File too large: 4294967296 bytes (the limit for KML files is 64 MB)");
    // Longitude comes first, so 91 is the latitude here. The error quotes the tuple as it stands
    // in the file.
    QTest::newRow("latitude 91") << kmlDocument(polygonPlacemark(QStringLiteral("8,47 8.01,91 8.01,46.99 8,47"))).toUtf8()
                                 << qint64(0) << QStringLiteral("KML file load failed. Coordinate out of range in KML: 8.01,91");
    QTest::newRow("longitude -180.5") << kmlDocument(polygonPlacemark(QStringLiteral("8,47 -180.5,47 8.01,46.99 8,47"))).toUtf8()
                                      << qint64(0) << QStringLiteral("KML file load failed. Coordinate out of range in KML: -180.5,47");
    // The text nan parses as a number, and comparisons such as "less than -90" or "greater than
    // 90" are false for NaN. A range check built only on those would let it through.
    QTest::newRow("NaN vertex") << kmlDocument(polygonPlacemark(QStringLiteral("8,47 nan,nan 8.01,46.99 8,47"))).toUtf8()
                                << qint64(0) << QStringLiteral("KML file load failed. Coordinate out of range in KML: nan,nan");
    // The limits themselves are valid: 180 and -180 for longitude, 90 and -90 for latitude.
    QTest::newRow("edges of the globe") << kmlDocument(polygonPlacemark(QStringLiteral("-180,-90 180,-90 180,90 -180,-90"))).toUtf8()
                                        << qint64(0) << QString();
}

void KMLHelperTest::hostileFilesRefused()
{
    QFETCH(QByteArray, text);
    QFETCH(qint64, declaredSize);
    QFETCH(QString, error);

    const QString path = _dir->filePath(QStringLiteral("hostile.kml"));
    {
        // The inner block closes the file before a loader opens it, so text and size are both in
        // place by then.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(text), qint64(text.size()));
        if (declaredSize) {
            QVERIFY(file.resize(declaredSize));   // a hole: no real gigabytes on disk
        }
    }

    // Through the polygon the window loads it into, and each reader.
    VntMapPolygon polygon;
    // An empty expected error stands for a file that loads, so the same comparison serves accepted
    // and refused rows.
    QCOMPARE(polygon.loadKMLOrSHPFile(path), error.isEmpty());
    QString errorString;
    QList<QGeoCoordinate> coords;
    QCOMPARE(KMLHelper::loadPolygonFromFile(path, coords, errorString), error.isEmpty());
    if (error.isEmpty()) {
        // Each accepted row has four tuples, the last one closing the ring, so three vertices
        // remain.
        QCOMPARE(coords.count(), 3);
        QCOMPARE(polygon.count(), 3);
    } else {
        // Only the end is compared, because the rows on nesting give just the last part of the
        // message, without the words before it.
        QVERIFY2(errorString.endsWith(error), qPrintable(errorString));
        QVERIFY(coords.isEmpty());
        QCOMPARE(polygon.count(), 0);
        QList<QList<QGeoCoordinate>> polygons;
        QVERIFY(!KMLHelper::loadPolygonsFromFile(path, polygons, errorString));
        QVERIFY2(errorString.endsWith(error), qPrintable(errorString));
        // Size and depth concern the whole file and stop every reader. A coordinate out of range
        // matters only to a reader that parses that shape.
        if (!error.contains(QStringLiteral("out of range"))) {   // the waypoint reader reads no polygons
            QVERIFY(!KMLHelper::loadWaypointsFromFile(path, coords, errorString));
            QVERIFY2(errorString.endsWith(error), qPrintable(errorString));
        }
    }
}

void KMLHelperTest::polygonWinding_data()
{
    QTest::addColumn<QString>("coordinates");
    QTest::addColumn<QString>("expected");

    // North-west, north-east, south-east, south-west: clockwise on a north-up map.
    QTest::newRow("clockwise, closed") << QStringLiteral("8,47 8.01,47 8.01,46.99 8,46.99 8,47")
                                       << QStringLiteral("47.0000000,8.0000000 47.0000000,8.0100000 46.9900000,8.0100000 46.9900000,8.0000000");
    // The closing vertex is dropped first and the rest is then reversed. North-west, south-west,
    // south-east, north-east becomes north-east, south-east, south-west, north-west. Reversing
    // before dropping would start the list at the north-west corner instead, and the comparison
    // would fail.
    QTest::newRow("counter-clockwise, closed") << QStringLiteral("8,47 8,46.99 8.01,46.99 8.01,47 8,47")
                                               << QStringLiteral("47.0000000,8.0100000 46.9900000,8.0100000 46.9900000,8.0000000 47.0000000,8.0000000");
    // The last tuple differs from the first, so nothing is dropped and all four vertices stay.
    QTest::newRow("clockwise, not closed") << QStringLiteral("8,47 8.01,47 8.01,46.99 8,46.99")
                                           << QStringLiteral("47.0000000,8.0000000 47.0000000,8.0100000 46.9900000,8.0100000 46.9900000,8.0000000");
}

void KMLHelperTest::polygonWinding()
{
    QFETCH(QString, coordinates);
    QFETCH(QString, expected);

    const QString file = _write(QStringLiteral("polygon.kml"), kmlDocument(polygonPlacemark(coordinates)));
    QString errorString;
    QList<QGeoCoordinate> coords;
    QVERIFY(KMLHelper::loadPolygonFromFile(file, coords, errorString));
    QCOMPARE(errorString, QString());
    QCOMPARE(latLon(coords), expected);
}

void KMLHelperTest::coordinateWhitespaceAndAltitude()
{
    const QString spaced = _write(QStringLiteral("spaced.kml"),
                                  kmlDocument(polygonPlacemark(QStringLiteral("8,47,100 8.01,47,100 8.01,46.99,100 8,47,100"))));
    // The same four tuples as above, separated by tabs, line breaks and runs of blanks, with white
    // space before the first and after the last. None of it may produce an empty tuple, which
    // would count as one with too few values.
    const QString indented = _write(QStringLiteral("indented.kml"),
                                    kmlDocument(polygonPlacemark(QStringLiteral("\n\t\t8,47,100\n\t\t8.01,47,100  \n\t8.01,46.99,100\r\n   8,47,100\n  "))));
    QString errorString;
    QList<QGeoCoordinate> a, b;
    QVERIFY(KMLHelper::loadPolygonFromFile(spaced, a, errorString));
    QVERIFY(KMLHelper::loadPolygonFromFile(indented, b, errorString));
    QCOMPARE(a.count(), 3);
    QCOMPARE(latLon(a), latLon(b));
    // Shapes are flat: the altitude field is not read.
    for (const QGeoCoordinate& c : a) {
        QVERIFY(std::isnan(c.altitude()));
    }

    // The polyline reader alike.
    const QString line = _write(QStringLiteral("line.kml"), kmlDocument(lineStringPlacemark(QStringLiteral("8,47,100\n 8.5,47.5,200"))));
    // The list still holds the three polygon vertices from above. A count of 2 afterwards shows
    // that a load replaces the contents and doesn't append.
    QVERIFY(KMLHelper::loadPolylineFromFile(line, a, errorString));
    QCOMPARE(a.count(), 2);
    QVERIFY(std::isnan(a[1].altitude()));
}

void KMLHelperTest::shortTupleReported_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("loader");    // 0 polygon, 1 polygons, 2 polyline

    QTest::newRow("polygon") << polygonPlacemark(QStringLiteral("8,47 8.01 8.01,46.99 8,47")) << 0;
    // The first polygon is complete and only the second has a short tuple, 9.5. The list must
    // still come back empty, so one bad shape discards those already read.
    QTest::newRow("polygons") << polygonPlacemark(QStringLiteral("8,47 8.01,47 8.01,46.99 8,47"))
                                     + polygonPlacemark(QStringLiteral("9,47 9.5 9,46")) << 1;
    QTest::newRow("polyline") << lineStringPlacemark(QStringLiteral("8,47 8.5")) << 2;
}

void KMLHelperTest::shortTupleReported()
{
    QFETCH(QString, body);
    QFETCH(int, loader);

    const QString file = _write(QStringLiteral("short.kml"), kmlDocument(body));
    QString errorString;
    QList<QGeoCoordinate> coords;
    QList<QList<QGeoCoordinate>> polygons;
    // Starts as true, so that the check below passes only if the chosen loader itself returned
    // false.
    bool loaded = true;
    switch (loader) {
    case 0: loaded = KMLHelper::loadPolygonFromFile(file, coords, errorString); break;
    case 1: loaded = KMLHelper::loadPolygonsFromFile(file, polygons, errorString); break;
    default: loaded = KMLHelper::loadPolylineFromFile(file, coords, errorString); break;
    }
    QVERIFY(!loaded);
    QVERIFY(coords.isEmpty());
    QVERIFY(polygons.isEmpty());
    QVERIFY2(errorString.startsWith(QStringLiteral("KML file load failed. Coordinate with fewer than two values in KML: ")),
             qPrintable(errorString));
}

void KMLHelperTest::lineStringKeepsLastVertex()
{
    // Only a ring's closing vertex repeats the first; a line's last vertex is
    // a vertex, even where the line comes back to its start.
    const QString file = _write(QStringLiteral("line.kml"),
                                kmlDocument(lineStringPlacemark(QStringLiteral("8,47 8.1,47.1 8.2,47.0 8,47"))));
    QString errorString;
    QList<QGeoCoordinate> coords;
    QVERIFY(KMLHelper::loadPolylineFromFile(file, coords, errorString));
    // Four tuples in, four vertices out. The polygon reader would drop the last one, since it
    // equals the first.
    QCOMPARE(latLon(coords), QStringLiteral("47.0000000,8.0000000 47.1000000,8.1000000 47.0000000,8.2000000 47.0000000,8.0000000"));

    const QString path = _write(QStringLiteral("path.kml"), kmlDocument(lineStringPlacemark(QStringLiteral("8,47,10 8.1,47.1,20 8.2,47.2,30"))));
    // The file has no waypoint placemarks, so the waypoints come from the line string. Unlike the
    // polyline reader, this one keeps the altitude, as the 30 below shows.
    QVERIFY(KMLHelper::loadWaypointsFromFile(path, coords, errorString));
    QCOMPARE(coords.count(), 3);
    QCOMPARE(coords[2].altitude(), 30.0);

    // A file without a line string.
    QVERIFY(!KMLHelper::loadPolylineFromFile(_write(QStringLiteral("none.kml"), kmlDocument(QString())), coords, errorString));
    QCOMPARE(errorString, QStringLiteral("KML file load failed. Unable to find LineString node in KML"));
}

void KMLHelperTest::polygonsInFileOrder()
{
    const QString ccw = QStringLiteral("8,47 8,46.99 8.01,46.99 8,47");
    const QString cw  = QStringLiteral("9,47 9.01,47 9.01,46.99 9,47");
    // Put between two good polygons, this one has no outer boundary. The list loader passes over
    // it and returns the other two, while the single-polygon loader reports an error when it is
    // all there is.
    const QString noRing = QStringLiteral("<Placemark><Polygon><innerBoundaryIs/></Polygon></Placemark>");
    const QString file = _write(QStringLiteral("many.kml"), kmlDocument(polygonPlacemark(ccw) + noRing + polygonPlacemark(cw)));

    QString errorString;
    QList<QList<QGeoCoordinate>> polygons;
    QVERIFY(KMLHelper::loadPolygonsFromFile(file, polygons, errorString));
    QCOMPARE(polygons.count(), 2);
    // Each ring in file order, without a winding check.
    QCOMPARE(latLon(polygons[0]), QStringLiteral("47.0000000,8.0000000 46.9900000,8.0000000 46.9900000,8.0100000"));
    // The counter-clockwise ring before this one came back in its own order too, where
    // loadPolygonFromFile would have turned it round. Both lost only their closing vertex.
    QCOMPARE(latLon(polygons[1]), QStringLiteral("47.0000000,9.0000000 47.0000000,9.0100000 46.9900000,9.0100000"));

    // The single-polygon loader says what is missing.
    QList<QGeoCoordinate> coords;
    QVERIFY(!KMLHelper::loadPolygonFromFile(_write(QStringLiteral("ringless.kml"), kmlDocument(noRing)), coords, errorString));
    QCOMPARE(errorString, QStringLiteral("KML file load failed. Internal error: Unable to find coordinates node in KML"));
    QVERIFY(!KMLHelper::loadPolygonFromFile(_write(QStringLiteral("empty.kml"), kmlDocument(QString())), coords, errorString));
    QCOMPARE(errorString, QStringLiteral("KML file load failed. Unable to find Polygon node in KML"));
    // For the list loader a file without polygons is a success with an empty result, whereas the
    // single-polygon loader has just failed on the same document.
    QVERIFY(KMLHelper::loadPolygonsFromFile(_write(QStringLiteral("empty2.kml"), kmlDocument(QString())), polygons, errorString));
    QVERIFY(polygons.isEmpty());
}

void KMLHelperTest::waypoints()
{
    // Three waypoint placemarks sit in a folder, the second without a point, and a path joins the
    // other two. The path has only two vertices, so a count of 3 shows that the placemarks are
    // what is read.
    const QString body = QStringLiteral("<Folder>%1%2%3</Folder>%4")
        .arg(waypointPlacemark(QStringLiteral("waypoint1"), QStringLiteral("8.1,47.1,10")),
             QStringLiteral("<Placemark><name>waypoint2</name></Placemark>"),
             waypointPlacemark(QStringLiteral("waypoint3"), QStringLiteral("8.3,47.3,30")),
             lineStringPlacemark(QStringLiteral("8.1,47.1,10 8.3,47.3,30")));
    const QString file = _write(QStringLiteral("waypoints.kml"), kmlDocument(body));

    QString errorString;
    QList<QGeoCoordinate> coords;
    QVERIFY(KMLHelper::loadWaypointsFromFile(file, coords, errorString));
    QCOMPARE(coords.count(), 3);
    QCOMPARE(coords[0], QGeoCoordinate(47.1, 8.1, 10));
    // A placemark without a point leaves its position invalid.
    QVERIFY(!coords[1].isValid());
    QCOMPARE(coords[2], QGeoCoordinate(47.3, 8.3, 30));
}

void KMLHelperTest::waypointsOutOfOrder()
{
    // Numbers place the waypoints, whatever the order of the placemarks.
    const QString body = QStringLiteral("%1%2%3%4%5")
        .arg(waypointPlacemark(QStringLiteral("waypoint4"), QStringLiteral("8.4,47.4,40")),
             waypointPlacemark(QStringLiteral("waypoint2"), QStringLiteral("8.2,47.2,20")),
             waypointPlacemark(QStringLiteral("waypoint1"), QStringLiteral("8.1,47.1,10")),
             waypointPlacemark(QStringLiteral("waypoint3"), QStringLiteral("8.3,47.3,30")),
             lineStringPlacemark(QStringLiteral("8.1,47.1,10 8.4,47.4,40")));
    const QString file = _write(QStringLiteral("shuffled.kml"), kmlDocument(body));

    QString errorString;
    QList<QGeoCoordinate> coords;
    QVERIFY(KMLHelper::loadWaypointsFromFile(file, coords, errorString));
    QCOMPARE(coords.count(), 4);
    for (int i = 0; i < 4; i++) {
        // The altitude is ten times the number in the name. The file order 4, 2, 1, 3 would give
        // 40, 20, 10, 30, while sorting by number gives 10, 20, 30, 40.
        QCOMPARE(coords[i].altitude(), 10.0 * (i + 1));
    }

    // A name without a usable number keeps the placemark's position.
    const QString named = QStringLiteral("%1%2%3")
        .arg(waypointPlacemark(QStringLiteral("start"), QStringLiteral("8.1,47.1,10")),
             waypointPlacemark(QStringLiteral("waypoint9"), QStringLiteral("8.2,47.2,20")),
             lineStringPlacemark(QStringLiteral("8.1,47.1,10 8.2,47.2,20")));
    // "start" has no number, and the 9 in "waypoint9" is beyond the two placemarks in the file.
    // Both therefore stay where they stand, with altitudes 10 and 20.
    QVERIFY(KMLHelper::loadWaypointsFromFile(_write(QStringLiteral("named.kml"), kmlDocument(named)), coords, errorString));
    QCOMPARE(coords.count(), 2);
    QCOMPARE(coords[0].altitude(), 10.0);
    QCOMPARE(coords[1].altitude(), 20.0);
}

void KMLHelperTest::waypointsFromPathOnly()
{
    QString errorString;
    QList<QGeoCoordinate> coords { QGeoCoordinate(1, 1) };
    // A document with neither waypoints nor a path is a success with no coordinates and no error
    // text, and the old entry is cleared. The polyline reader treats the same document as an
    // error.
    QVERIFY(KMLHelper::loadWaypointsFromFile(_write(QStringLiteral("nothing.kml"), kmlDocument(QString())), coords, errorString));
    QVERIFY(coords.isEmpty());
    QCOMPARE(errorString, QString());
}

void KMLHelperTest::exportSkeleton()
{
    KMLExportDocument doc(QStringLiteral("My plan"));
    QDomElement placemark = doc.addPlacemark(QStringLiteral("Item 1"));
    doc.addLookAt(placemark, QGeoCoordinate(47.5, 8.25, 500));

    const QString text = doc.toString(1);
    QVERIFY2(text.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")), qPrintable(text));

    QDomDocument parsed;
    // The output is parsed back, so the checks below depend on elements and their texts and not on
    // indentation. Namespace processing is off by default, which keeps xmlns readable as a plain
    // attribute.
    QVERIFY(parsed.setContent(text));
    const QDomElement kml = parsed.documentElement();
    QCOMPARE(kml.tagName(), QStringLiteral("kml"));
    QCOMPARE(kml.attribute(QStringLiteral("xmlns")), QStringLiteral("http://www.opengis.net/kml/2.2"));
    const QDomElement document = kml.firstChildElement(QStringLiteral("Document"));
    // firstChildElement() without a name gives whichever element comes first, so this fixes the
    // position of the name and not only its presence.
    QCOMPARE(document.firstChildElement().tagName(), QStringLiteral("name"));
    QCOMPARE(document.firstChildElement(QStringLiteral("name")).text(), QStringLiteral("My plan"));
    QCOMPARE(document.firstChildElement(QStringLiteral("open")).text(), QStringLiteral("1"));
    const QDomElement style = document.firstChildElement(QStringLiteral("Style"));
    QCOMPARE(style.attribute(QStringLiteral("id")), QStringLiteral("BalloonStyle"));
    // The text is a literal placeholder, which KML viewers replace with the description of the
    // placemark.
    QCOMPARE(style.firstChildElement(QStringLiteral("BalloonStyle")).firstChildElement(QStringLiteral("text")).text(),
             QStringLiteral("$[description]"));

    const QDomElement place = document.firstChildElement(QStringLiteral("Placemark"));
    QCOMPARE(place.firstChildElement(QStringLiteral("name")).text(), QStringLiteral("Item 1"));
    QCOMPARE(place.firstChildElement(QStringLiteral("visibility")).text(), QStringLiteral("1"));
    const QDomElement lookAt = place.firstChildElement(QStringLiteral("LookAt"));
    QStringList lookAtTexts;
    // Collecting tag and text of every child lets one comparison cover order, number format and
    // completeness, so an added or missing element fails as well.
    for (QDomElement e = lookAt.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        lookAtTexts.append(e.tagName() + QLatin1Char('=') + e.text());
    }
    // Position and altitude come from the coordinate passed in, with seven and two decimals.
    // Heading, tilt and range were not passed, so addLookAt supplies these values itself.
    QCOMPARE(lookAtTexts, QStringList({ "latitude=47.5000000", "longitude=8.2500000", "altitude=500.00",
                                        "heading=-100", "tilt=45", "range=2500" }));
}

void KMLHelperTest::coordAndColorStrings_data()
{
    QTest::addColumn<QGeoCoordinate>("coordinate");
    QTest::addColumn<QString>("coordText");

    // A coordinate built from two values has NaN as its altitude, which must be written as 0.00
    // and not as nan.
    QTest::newRow("no altitude") << QGeoCoordinate(47.5, 8.25) << QStringLiteral("8.2500000,47.5000000,0.00");
    // Both numbers are rounded and not cut off: -35.12345678 becomes -35.1234568 and 584.126
    // becomes 584.13.
    QTest::newRow("altitude") << QGeoCoordinate(-35.12345678, 149.5, 584.126) << QStringLiteral("149.5000000,-35.1234568,584.13");
}

void KMLHelperTest::coordAndColorStrings()
{
    QFETCH(QGeoCoordinate, coordinate);
    QFETCH(QString, coordText);
    QCOMPARE(KMLExportDocument::kmlCoordString(coordinate), coordText);

    // KML puts opacity first, then blue, green and red, so pure red ends in ff. Half opacity is
    // 0.5 * 255 = 127.5, cut to 127 or 7f; rounding up would give 80.
    QCOMPARE(KMLExportDocument::kmlColorString(QColor(255, 0, 0), 0.5), QStringLiteral("7f0000ff"));
    // Three different components make a swap visible: 12, 34, 56 comes out as 56, 34, 12 after the
    // opacity ff.
    QCOMPARE(KMLExportDocument::kmlColorString(QColor(0x12, 0x34, 0x56), 1.0), QStringLiteral("ff563412"));
    QCOMPARE(KMLExportDocument::kmlColorString(QColor(1, 2, 3), 0.0), QStringLiteral("00030201"));
}

void KMLHelperTest::polygonElementRoundTrip()
{
    VntMapPolygon polygon;
    // The corners run clockwise from the north-west. The loader reverses a counter-clockwise ring,
    // so vertices in the other direction would not come back in this order.
    const QList<QGeoCoordinate> vertices { QGeoCoordinate(47, 8), QGeoCoordinate(47, 8.01), QGeoCoordinate(46.99, 8.01),
                                           QGeoCoordinate(46.99, 8) };
    polygon.appendVertices(vertices);

    KMLExportDocument doc(QStringLiteral("round trip"));
    QDomElement placemark = doc.addPlacemark(QStringLiteral("area"));
    const QDomElement polygonElement = polygon.kmlPolygonElement(doc);
    // The polygon only builds its element with the document's help. It becomes part of the
    // exported text when the caller appends it.
    placemark.appendChild(polygonElement);
    QCOMPARE(polygonElement.firstChildElement(QStringLiteral("altitudeMode")).text(), QStringLiteral("clampToGround"));
    // The ring is closed in KML: n + 1 tuples.
    const QString ringText = polygonElement.firstChildElement(QStringLiteral("outerBoundaryIs"))
                                 .firstChildElement(QStringLiteral("LinearRing")).firstChildElement(QStringLiteral("coordinates")).text();
    // Each tuple stands on a line of its own, so the non-empty lines count the tuples: 4 vertices
    // give 5.
    QCOMPARE(ringText.split(QLatin1Char('\n'), Qt::SkipEmptyParts).count(), vertices.count() + 1);

    const QString file = _write(QStringLiteral("export.kml"), doc.toString(1));
    QString errorString;
    QList<QGeoCoordinate> coords;
    QVERIFY(KMLHelper::loadPolygonFromFile(file, coords, errorString));
    QCOMPARE(latLon(coords), latLon(vertices));

    VntMapPolygon loaded;
    QVERIFY(loaded.loadKMLOrSHPFile(file));
    QCOMPARE(loaded.count(), vertices.count());
    // The path model is checked next to the vertex count, as a load has to keep the two in step.
    QCOMPARE(loaded.pathModel().count(), vertices.count());
}

namespace {

// count tuples of a line at 47 N, about 1 m apart, in pieces of text split
// mid-tuple by a CDATA section when split is set.
QString tuples(int count, bool split = false)
{
    QString text;
    // A tuple such as "8.00000,47 " takes 11 characters, so the space reserved covers the whole
    // text without growing it along the way.
    text.reserve(count * 24);
    for (int i = 0; i < count; i++) {
        // Five decimals match the step of 1e-5, so neighbours stay distinct: 8.00000, 8.00001,
        // 8.00002.
        text += QStringLiteral("%1,47 ").arg(8.0 + i * 1e-5, 0, 'f', 5);
    }
    if (split) {
        // Cuts at a comma near the middle. The section takes in ",47", so the longitude is in one
        // piece of text and the latitude in the next. A reader that parsed the pieces separately
        // would find a tuple with one value, and one that read only the first piece would lose
        // half the line.
        const int middle = text.indexOf(QLatin1Char(','), text.size() / 2);
        text = text.left(middle) + QStringLiteral("<![CDATA[") + text.mid(middle, 3) + QStringLiteral("]]>") + text.mid(middle + 3);
    }
    return text;
}

} // namespace

void KMLHelperTest::vertexLimit_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("lineVertices");   // what the line string reader gives, -1: refused

    // The limit is repeated as text in the message that vertexLimit expects, so the two have to
    // change together.
    const int limit = 100000;
    QTest::newRow("a line at the limit") << lineStringPlacemark(tuples(limit)) << limit;
    QTest::newRow("a line at the limit, split by CDATA") << lineStringPlacemark(tuples(limit, true)) << limit;
    QTest::newRow("one vertex above, split by CDATA") << lineStringPlacemark(tuples(limit + 1, true)) << -1;
    // The limit is the file's: two shapes under it each, above it together.
    QTest::newRow("two shapes above it together") << lineStringPlacemark(tuples(limit / 2 + 1)) + polygonPlacemark(tuples(limit / 2))
                                                  << -1;
}

void KMLHelperTest::nodeLimit_data()
{
    QTest::addColumn<QString>("filler");   // added after a line string of two vertices
    QTest::addColumn<bool>("loads");

    // kml, Document, Placemark, name, its text, LineString, coordinates, their text: 8 nodes.
    const int room = 250000 - 8;
    // room is 249992 and each empty element is one node, which with the 8 above makes exactly
    // 250000.
    QTest::newRow("elements up to the limit") << QStringLiteral("<a/>").repeated(room) << true;
    QTest::newRow("one element above") << QStringLiteral("<a/>").repeated(room + 1) << false;
    // An element with its attribute makes two nodes. 124997 of them are 249994, which with the 8
    // others is 250002. If attributes were not counted, the file would be far below the limit and
    // would load.
    QTest::newRow("attributes count") << QStringLiteral("<a b=\"1\"/>").repeated(room / 2 + 1) << false;
    QTest::newRow("texts count") << QStringLiteral("<a>x</a>").repeated(room / 2 + 1) << false;
    // An empty comment is one node as well, so comments can't be used to grow a file past the
    // limit unnoticed.
    QTest::newRow("comments count") << QStringLiteral("<!---->").repeated(room + 1) << false;
}

void KMLHelperTest::nodeLimit()
{
    QFETCH(QString, filler);
    QFETCH(bool, loads);

    const QString path = _write(QStringLiteral("nodes.kml"), kmlDocument(lineStringPlacemark(QStringLiteral("8,47 9,48")) + filler));
    QString errorString;
    QList<QGeoCoordinate> coords;
    QCOMPARE(KMLHelper::loadPolylineFromFile(path, coords, errorString), loads);
    if (loads) {
        // The filler adds nodes but no vertices, so the line string comes back just as it was
        // written.
        QCOMPARE(coords.count(), 2);
    } else {
        QCOMPARE(errorString, QStringLiteral("KML file load failed. The file holds more than 250000 XML nodes (line 2)"));
        QVERIFY(coords.isEmpty());
    }
}

void KMLHelperTest::vertexLimit()
{
    QFETCH(QString, body);
    QFETCH(int, lineVertices);

    const QString path = _write(QStringLiteral("vertices.kml"), kmlDocument(body));
    QString errorString;
    QList<QGeoCoordinate> coords;
    // Zero or more means the load must succeed, so the -1 of the refused rows turns into an
    // expected false.
    QCOMPARE(KMLHelper::loadPolylineFromFile(path, coords, errorString), lineVertices >= 0);
    if (lineVertices >= 0) {
        QCOMPARE(coords.count(), lineVertices);
        QVERIFY(errorString.isEmpty());
        return;
    }
    QCOMPARE(errorString, QStringLiteral("KML file load failed. The file holds more than 100000 vertices (line 2)"));
    QVERIFY(coords.isEmpty());
    // Every reader refuses it, the polygon the window loads into too.
    QCOMPARE(int(KMLHelper::determineShapeType(path, errorString)), int(ShapeFileHelper::Error));
    QVERIFY(errorString.contains(QStringLiteral("vertices")));
    QList<QList<QGeoCoordinate>> polygons;
    // One refused row has no polygon at all, and for such a file this loader otherwise reports
    // success with an empty list. Its failure here shows that the vertices are counted for the
    // whole file, whatever shape the reader is after.
    QVERIFY(!KMLHelper::loadPolygonsFromFile(path, polygons, errorString));
    QVERIFY(!KMLHelper::loadWaypointsFromFile(path, coords, errorString));
    VntMapPolygon polygon;
    QVERIFY(!polygon.loadKMLOrSHPFile(path));
    // After the refused load the polygon must hold no vertices, not a part of the ring read before
    // the limit was reached.
    QCOMPARE(polygon.count(), 0);
}

// Runs on a core application without a GUI, so nothing in these tests may need a window or a
// screen.
QTEST_GUILESS_MAIN(KMLHelperTest)
#include "KMLHelperTest.moc"
