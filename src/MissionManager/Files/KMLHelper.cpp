/*
 * Reads polygons, lines and waypoints from KML files into coordinate lists. Each loader empties
 * its output, has _loadFile check and parse the file, finds elements by tag name and passes their
 * coordinates to _readCoordinates. _loadFile goes over the same bytes twice: a streaming scan
 * enforces the limits, and only then is the document tree built. Its failures are signalled
 * through errorString alone, so callers must test that text before using the returned document.
 */
#include "KMLHelper.h"

#include "VntFileLimits.h"
#include "VntLoggingCategory.h"
#include "VntXmlLimits.h"

#include <QDomNodeList>
#include <QFile>
#include <QXmlStreamReader>

#include <cmath>

VNT_LOGGING_CATEGORY(KMLHelperLog, "KMLHelperLog")

namespace {

const char* const polygonTag     = "Polygon";
const char* const lineStringTag  = "LineString";
const char* const coordinatesTag = "coordinates";

} // namespace

QString KMLHelper::_loadFailed(const QString& reason)
{
    return QStringLiteral("KML file load failed. %1").arg(reason);
}

QDomDocument KMLHelper::_loadFile(const QString& file, QString& errorString)
{
    // Callers take any text in here as a failure, so a message left from an earlier call has to go
    // first.
    errorString.clear();

    QFile kmlFile(file);
    if (!kmlFile.exists()) {
        errorString = _loadFailed(tr("File not found: %1").arg(file));
        return QDomDocument();
    }
    if (!kmlFile.open(QIODevice::ReadOnly)) {
        errorString = _loadFailed(tr("Unable to open file: %1 error: $%2").arg(file, kmlFile.errorString()));
        return QDomDocument();
    }
    QString sizeError;
    if (!VntFileLimits::sizeWithin(kmlFile, VntFileLimits::kmlFileBytes, tr("KML files"), sizeError)) {
        errorString = _loadFailed(sizeError);
        return QDomDocument();
    }
    // Capped at the same limit, so a file that grows after the size check still can't be read
    // beyond it.
    const QByteArray bytes = kmlFile.read(VntFileLimits::kmlFileBytes);

    // KML has no use for a document type definition; refusing any keeps entity
    // expansion (billion laughs) and external entities out of reach entirely.
    // The same pass bounds the nesting: the document builder's time grows with
    // the square of the depth.
    // It also counts the vertices (every shape becomes one object per vertex
    // on the map, so a file of millions would take minutes and gigabytes) and
    // the nodes the document would hold (a few hundred bytes each: a file of
    // 64 MB of empty elements would take gigabytes).
    QXmlStreamReader scan(bytes);
    VntXmlLimits::DepthGuard depth(VntFileLimits::maxXmlDepth);
    // Counts the coordinates element and every element nested in it, so the end tag of a nested
    // element doesn't end the region too early.
    int  coordinatesDepth = 0;      // inside a "coordinates" element when above 0
    bool inTuple          = false;  // the text so far ends inside a tuple
    int  vertices         = 0;
    int  nodes            = 0;
    // Malformed XML ends this loop without a message; setContent below then meets the same error
    // in the same bytes and reports it with its line.
    while (!scan.atEnd() && !scan.hasError()) {
        const QXmlStreamReader::TokenType token = scan.readNext();
        if (token == QXmlStreamReader::DTD) {
            errorString = _loadFailed(tr("Unable to parse KML file: %1 error: %2 line: %3")
                                          .arg(file, tr("document type definitions are not accepted"))
                                          .arg(scan.lineNumber()));
            return QDomDocument();
        }
        if (depth.tooDeep(scan)) {
            errorString = _loadFailed(tr("Unable to parse KML file: %1 error: %2 line: %3")
                                          .arg(file, tr("elements nest deeper than %1 levels").arg(VntFileLimits::maxXmlDepth))
                                          .arg(scan.lineNumber()));
            return QDomDocument();
        }
        // End tags and the document's own start and end add no node. A start tag counts as one
        // plus its attributes, so an element with two attributes adds 3. Checking the running
        // total lets the scan stop as soon as the limit is passed.
        if (token != QXmlStreamReader::EndElement && token != QXmlStreamReader::StartDocument
                && token != QXmlStreamReader::EndDocument) {
            nodes += 1 + (token == QXmlStreamReader::StartElement ? scan.attributes().size() : 0);
            if (nodes > maxNodes) {
                errorString = _loadFailed(tr("The file holds more than %1 XML nodes (line %2)")
                                              .arg(maxNodes).arg(scan.lineNumber()));
                return QDomDocument();
            }
        }
        if (token == QXmlStreamReader::StartElement) {
            if (coordinatesDepth > 0 || scan.name() == QLatin1String(coordinatesTag)) {
                coordinatesDepth++;
            }
            inTuple = false;
        } else if (token == QXmlStreamReader::EndElement) {
            if (coordinatesDepth > 0) {
                coordinatesDepth--;
            }
            inTuple = false;
        } else if (token == QXmlStreamReader::Characters && coordinatesDepth > 0) {
            // The text may arrive in pieces: a tuple split between two
            // pieces counts once.
            for (const QChar c : scan.text()) {
                // A vertex is counted at each step from blank to non-blank: "8,47 8,48" gives 2.
                // Arriving as "8,4" and "7 8,48" it still gives 2, because inTuple carries over
                // from one piece to the next. A tag in between resets it.
                const bool space = c.isSpace();
                if (!space && !inTuple) {
                    if (++vertices > maxVertices) {
                        errorString = _loadFailed(tr("The file holds more than %1 vertices (line %2)")
                                                      .arg(maxVertices).arg(scan.lineNumber()));
                        return QDomDocument();
                    }
                }
                inTuple = !space;
            }
        }
    }

    QDomDocument doc;
    QString errorMessage;
    int errorLine = 0;
    QXmlStreamReader reader(bytes);
    if (!doc.setContent(&reader, false /* namespaceProcessing */, &errorMessage, &errorLine)) {
        errorString = _loadFailed(tr("Unable to parse KML file: %1 error: %2 line: %3").arg(file, errorMessage).arg(errorLine));
        return QDomDocument();
    }
    return doc;
}

// Tuples are separated by white space and their fields by commas, longitude first: "8.5,47.3,100"
// is latitude 47.3, longitude 8.5, altitude 100. The altitude is read only when withAltitude is
// set. Empty text succeeds with an empty list, and any error empties coords, so no partial shape
// gets out.
bool KMLHelper::_readCoordinates(const QDomNode& coordinatesNode, CoordinateForm form, bool withAltitude,
                                 QList<QGeoCoordinate>& coords, QString& errorString)
{
    coords.clear();
    // The tuples are read in place: a list of their strings would cost many
    // times the text's own size on a large file.
    const QString text = coordinatesNode.toElement().text();
    int at = 0;
    while (at < text.size()) {
        while (at < text.size() && text.at(at).isSpace()) {
            ++at;
        }
        int end = at;
        while (end < text.size() && !text.at(end).isSpace()) {
            ++end;
        }
        // No characters were left after the blanks, which happens when the text ends in white
        // space or holds nothing else.
        if (end == at) {
            break;
        }
        const QStringRef tuple = text.midRef(at, end - at);
        at = end;
        const QVector<QStringRef> fields = tuple.split(QLatin1Char(','));
        if (fields.count() < 2) {
            coords.clear();
            // Only the first 100 characters are quoted, since a tuple without blanks can be as
            // long as the whole text.
            errorString = _loadFailed(tr("Coordinate with fewer than two values in KML: %1").arg(tuple.left(100)));
            return false;
        }
        // The range test below is written as a negated "within range" because every comparison
        // with NaN is false: NaN fails the inner test and is refused, whereas a plain "greater
        // than 90" would let it through.
        const double longitude = fields[0].toDouble();
        const double latitude = fields[1].toDouble();
        const double altitude = withAltitude && fields.count() > 2 ? fields[2].toDouble() : 0.0;
        // Shapes become flight paths: a vertex off the globe is refused rather
        // than sent on to a vehicle.
        if (!(std::abs(latitude) <= 90.0) || !(std::abs(longitude) <= 180.0) || !std::isfinite(altitude)) {
            coords.clear();
            errorString = _loadFailed(tr("Coordinate out of range in KML: %1").arg(tuple.left(100)));
            return false;
        }
        QGeoCoordinate coord;
        coord.setLongitude(longitude);
        coord.setLatitude(latitude);
        // The altitude is set only when the tuple has one. Otherwise it stays NaN, and the
        // coordinate remains a two-dimensional one, distinct from one at altitude 0.
        if (withAltitude && fields.count() > 2) {
            coord.setAltitude(altitude);
        }
        coords.append(coord);
    }

    // A closed ring repeats its first vertex at the end; an unclosed one keeps
    // all its vertices.
    if (form == RingCoordinates && coords.count() > 1
            && coords.first().latitude() == coords.last().latitude()
            && coords.first().longitude() == coords.last().longitude()) {
        // Corners A, B, C, A become A, B, C. Lines are left alone, because a flight path that
        // returns to its start needs that last vertex.
        coords.removeLast();
    }
    return true;
}

// namedItem on a null node gives another null node, so a missing step anywhere in the chain comes
// out as a null result and callers test just once. Inner boundaries (holes) are not read.
QDomNode KMLHelper::_outerRingCoordinates(const QDomNode& polygonNode)
{
    return polygonNode.namedItem(QStringLiteral("outerBoundaryIs"))
        .namedItem(QStringLiteral("LinearRing"))
        .namedItem(QLatin1String(coordinatesTag));
}

ShapeFileHelper::ShapeType KMLHelper::determineShapeType(const QString& file, QString& errorString)
{
    const QDomDocument doc = _loadFile(file, errorString);
    if (!errorString.isEmpty()) {
        return ShapeFileHelper::Error;
    }
    // Polygons are looked for first, so a file with both a Polygon and a LineString counts as a
    // polygon file.
    if (doc.elementsByTagName(QLatin1String(polygonTag)).count() != 0) {
        return ShapeFileHelper::Polygon;
    }
    if (doc.elementsByTagName(QLatin1String(lineStringTag)).count() != 0) {
        return ShapeFileHelper::Polyline;
    }
    errorString = _loadFailed(tr("No supported type found in KML file."));
    return ShapeFileHelper::Error;
}

// Reads the first Polygon in the file and returns its outer ring in clockwise order. coords is
// filled only at the very end, so it is empty after any failure.
bool KMLHelper::loadPolygonFromFile(const QString& file, QList<QGeoCoordinate>& coords, QString& errorString)
{
    coords.clear();
    const QDomDocument doc = _loadFile(file, errorString);
    if (!errorString.isEmpty()) {
        return false;
    }

    const QDomNodeList polygons = doc.elementsByTagName(QLatin1String(polygonTag));
    if (polygons.count() == 0) {
        errorString = _loadFailed(tr("Unable to find Polygon node in KML"));
        return false;
    }
    const QDomNode coordinatesNode = _outerRingCoordinates(polygons.item(0));
    if (coordinatesNode.isNull()) {
        errorString = _loadFailed(tr("Internal error: Unable to find coordinates node in KML"));
        return false;
    }

    QList<QGeoCoordinate> rgCoords;
    if (!_readCoordinates(coordinatesNode, RingCoordinates, false, rgCoords, errorString)) {
        return false;
    }

    // Shoelace sign: a negative sum is a counter-clockwise ring.
    double sum = 0;
    // The modulo joins the last vertex back to the first, which is needed because _readCoordinates
    // has dropped the repeated closing vertex. An empty ring never enters the loop, so there is no
    // division by zero.
    for (int i = 0; i < rgCoords.count(); i++) {
        const QGeoCoordinate& coord1 = rgCoords[i];
        const QGeoCoordinate& coord2 = rgCoords[(i + 1) % rgCoords.count()];
        sum += (coord2.longitude() - coord1.longitude()) * (coord2.latitude() + coord1.latitude());
    }
    // For the corners (0,0), (1,0), (1,1), (0,1) as longitude and latitude, only the third edge
    // counts: (0 - 1) * (1 + 1) = -2. The ring is counter-clockwise and gets reversed.
    if (sum < 0.0) {
        std::reverse(rgCoords.begin(), rgCoords.end());
    }

    coords = rgCoords;
    return true;
}

// Unlike loadPolygonFromFile, this keeps each ring's direction as the file has it, and a file
// without polygons succeeds with an empty list. A Polygon lacking an outer ring is skipped, but
// one bad coordinate fails the whole load and drops the rings already read.
bool KMLHelper::loadPolygonsFromFile(const QString& file, QList<QList<QGeoCoordinate>>& polygons, QString& errorString)
{
    polygons.clear();
    const QDomDocument doc = _loadFile(file, errorString);
    if (!errorString.isEmpty()) {
        return false;
    }

    const QDomNodeList polygonNodes = doc.elementsByTagName(QLatin1String(polygonTag));
    for (int i = 0; i < polygonNodes.count(); i++) {
        const QDomNode coordinatesNode = _outerRingCoordinates(polygonNodes.item(i));
        if (coordinatesNode.isNull()) {
            continue;
        }
        QList<QGeoCoordinate> rgCoords;
        if (!_readCoordinates(coordinatesNode, RingCoordinates, false, rgCoords, errorString)) {
            polygons.clear();
            return false;
        }
        polygons.append(rgCoords);
    }
    return true;
}

// Reads the first LineString only, and without altitudes even where the file gives them.
bool KMLHelper::loadPolylineFromFile(const QString& file, QList<QGeoCoordinate>& coords, QString& errorString)
{
    coords.clear();
    const QDomDocument doc = _loadFile(file, errorString);
    if (!errorString.isEmpty()) {
        return false;
    }

    const QDomNodeList lineStrings = doc.elementsByTagName(QLatin1String(lineStringTag));
    if (lineStrings.count() == 0) {
        errorString = _loadFailed(tr("Unable to find LineString node in KML"));
        return false;
    }
    const QDomNode coordinatesNode = lineStrings.item(0).namedItem(QLatin1String(coordinatesTag));
    if (coordinatesNode.isNull()) {
        errorString = _loadFailed(tr("Internal error: Unable to find coordinates node in KML"));
        return false;
    }
    return _readCoordinates(coordinatesNode, LineCoordinates, false, coords, errorString);
}

// Handles two layouts, told apart by the number of placemarks: a lone flight path, or one
// placemark per waypoint followed by the path. Altitudes are kept in both.
bool KMLHelper::loadWaypointsFromFile(const QString& file, QList<QGeoCoordinate>& coords, QString& errorString)
{
    coords.clear();
    const QDomDocument doc = _loadFile(file, errorString);
    if (!errorString.isEmpty()) {
        return false;
    }

    const QDomNodeList placemarks = doc.elementsByTagName(QStringLiteral("Placemark"));
    const int placemarkCount = placemarks.count();

    // A file of the flight path alone.
    if (placemarkCount < 2) {
        const QDomNodeList lineStrings = doc.elementsByTagName(QLatin1String(lineStringTag));
        // A missing path is no error here: the result is true with an empty list, so callers must
        // check for emptiness themselves.
        if (lineStrings.count() == 0) {
            return true;
        }
        const QDomNode coordinatesNode = lineStrings.item(0).namedItem(QLatin1String(coordinatesTag));
        if (coordinatesNode.isNull()) {
            return true;
        }
        return _readCoordinates(coordinatesNode, LineCoordinates, true, coords, errorString);
    }

    // One waypoint per placemark but the last, which is the flight path.
    const int waypointCount = placemarkCount - 1;
    // Every slot exists beforehand, so waypoints can be placed by number in any order. With 4
    // placemarks there are 3 slots. A slot that nothing fills stays an invalid coordinate in the
    // result, which keeps the others at their positions.
    QList<QGeoCoordinate> rgCoords;
    for (int i = 0; i < waypointCount; i++) {
        rgCoords.append(QGeoCoordinate());
    }

    const QString waypointPrefix = QStringLiteral("waypoint");
    for (int i = 0; i < waypointCount; i++) {
        const QDomNode placemark = placemarks.item(i);
        const QDomNode coordinatesNode = placemark.namedItem(QStringLiteral("Point")).namedItem(QLatin1String(coordinatesTag));
        if (coordinatesNode.isNull()) {
            continue;
        }

        const QString name = placemark.namedItem(QStringLiteral("name")).toElement().text().simplified();
        // "waypoint12" leaves "12" and so 12. A name without the lower-case prefix gives -1 and
        // one whose rest isn't a number gives 0; both fall outside the valid range and lead to the
        // placemark's own position.
        const int number = name.contains(waypointPrefix) ? name.mid(waypointPrefix.length()).toInt() : -1;

        QList<QGeoCoordinate> pointCoords;
        if (!_readCoordinates(coordinatesNode, LineCoordinates, true, pointCoords, errorString)) {
            // coords was emptied at the start and is assigned only after the loop, so the
            // waypoints gathered so far are not handed out.
            return false;
        }
        if (pointCoords.isEmpty()) {
            continue;
        }

        // A waypoint's number places it, so placemarks may come in any order;
        // a name without a usable number keeps the placemark's own position.
        const int position = (number >= 1 && number <= waypointCount) ? number - 1 : i;
        // With 3 waypoints, "waypoint3" goes to slot 2 wherever it stands, while "waypoint7" is
        // out of range and keeps its own place. If two placemarks land on one slot, the later one
        // wins. Only the first tuple of a point is used.
        rgCoords[position] = pointCoords.first();
    }

    coords = rgCoords;
    return true;
}
