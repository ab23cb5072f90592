/*
 * Turns the polygon of a shape file into latitude and longitude vertices. determineShapeType and
 * loadPolygonFromFile both open the file through _openShapeFile, which first has _validateSHPFiles
 * read the projection; the zone and hemisphere found there decide how vertices are converted. An
 * empty errorString is the sign of success between these steps, so it is cleared before the work
 * starts and tested before the handle is used. Loaded vertices are range-checked one by one and
 * thinned at the end.
 */
#include "SHPFileHelper.h"

#include "VntFileLimits.h"
#include "VntGeo.h"
#include "VntLoggingCategory.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <cmath>

VNT_LOGGING_CATEGORY(SHPFileHelperLog, "SHPFileHelperLog")

namespace {

// Releases a shapelib record however the reader leaves.
struct ShapeObjectGuard {
    // Null means there is nothing to release. A copied guard would release the same record twice,
    // so a guard has to stay where it is declared.
    SHPObject* object = nullptr;
    ~ShapeObjectGuard() { if (object) { SHPDestroyObject(object); } }
};

struct ShapeHandleGuard {
    SHPHandle handle = nullptr;
    ~ShapeHandleGuard() { if (handle) { SHPClose(handle); } }
};

} // namespace

QString SHPFileHelper::_loadFailed(const QString& reason)
{
    return QStringLiteral("SHP file load failed. %1").arg(reason);
}

bool SHPFileHelper::_validateSHPFiles(const QString& file, int* utmZone, bool* utmSouthernHemisphere, QString& errorString)
{
    *utmZone = 0;
    *utmSouthernHemisphere = false;
    errorString.clear();

    if (!file.endsWith(QStringLiteral(".shp"))) {
        errorString = _loadFailed(tr("File is not a .shp file: %1").arg(file));
        return false;
    }

    // Cuts the four characters of the extension, so area.shp needs area.prj beside it.
    const QString prjFilename = file.left(file.length() - 4) + QStringLiteral(".prj");
    QFile prjFile(prjFilename);
    if (!prjFile.exists()) {
        errorString = _loadFailed(tr("File not found: %1").arg(prjFilename));
        return false;
    }
    if (!prjFile.open(QIODevice::ReadOnly | QIODevice::Text)) {
        errorString = _loadFailed(tr("PRJ file open failed: %1").arg(prjFile.errorString()));
        return false;
    }

    // A projection is one short line: a huge .prj is refused unread.
    QString sizeError;
    if (!VntFileLimits::sizeWithin(prjFile, VntFileLimits::projectionBytes, tr(".prj files"), sizeError)) {
        errorString = _loadFailed(sizeError);
        return false;
    }
    QTextStream strm(&prjFile);
    const QString line = strm.readLine(VntFileLimits::projectionBytes);
    if (line.startsWith(QStringLiteral("GEOGCS[\"GCS_WGS_1984\","))) {
        *utmZone = 0;
        *utmSouthernHemisphere = false;
    } else if (line.startsWith(QStringLiteral("PROJCS[\"WGS_1984_UTM_Zone_"))) {
        static const QRegularExpression regEx(QStringLiteral("^PROJCS\\[\"WGS_1984_UTM_Zone_(\\d+){1,2}([NS]{1})"));
        const QRegularExpressionMatch match = regEx.match(line);
        const QStringList captured = match.capturedTexts();
        // A match yields three texts: the whole match, the digits and the letter. Zone_10N gives
        // zone 10 in the north; Zone_61S matches but fails the range test below. Without a match,
        // or with digits too large for an int, zone is 0 and is refused too.
        const int zone = captured.count() == 3 ? captured[1].toInt() : 0;
        if (zone >= 1 && zone <= 60) {
            *utmZone = zone;
            *utmSouthernHemisphere = captured[2] == QStringLiteral("S");
        } else {
            errorString = _loadFailed(tr("UTM projection is not in supported format. Must be PROJCS[\"WGS_1984_UTM_Zone_##N/S"));
        }
    } else {
        errorString = _loadFailed(tr("Only WGS84 or UTM projections are supported."));
    }

    return errorString.isEmpty();
}

// The caller owns the returned handle and has to close it, as both callers here do through
// ShapeHandleGuard.
SHPHandle SHPFileHelper::_openShapeFile(const QString& file, int* utmZone, bool* utmSouthernHemisphere, QString& errorString)
{
    errorString.clear();
    if (!_validateSHPFiles(file, utmZone, utmSouthernHemisphere, errorString)) {
        return nullptr;
    }

    SAHooks hooks;
    SASetupDefaultHooks(&hooks);
    SHPHandle shpHandle = SHPOpenLL(file.toUtf8().constData(), "rb", &hooks);
    if (!shpHandle) {
        errorString = _loadFailed(tr("SHPOpen failed."));
    }
    return shpHandle;
}

ShapeFileHelper::ShapeType SHPFileHelper::determineShapeType(const QString& file, QString& errorString)
{
    ShapeFileHelper::ShapeType shapeType = ShapeFileHelper::Error;

    int utmZone = 0;
    bool utmSouthernHemisphere = false;
    ShapeHandleGuard shp { _openShapeFile(file, &utmZone, &utmSouthernHemisphere, errorString) };
    if (errorString.isEmpty()) {
        int cEntities = 0;
        int type = 0;
        SHPGetInfo(shp.handle, &cEntities, &type, nullptr, nullptr);
        qCDebug(SHPFileHelperLog) << "SHPGetInfo" << shp.handle << cEntities << type;
        // Stricter than loadPolygonFromFile, which reads the first record whatever follows it.
        if (cEntities != 1) {
            errorString = _loadFailed(tr("More than one entity found."));
        } else if (type == SHPT_POLYGON) {
            shapeType = ShapeFileHelper::Polygon;
        } else {
            errorString = _loadFailed(tr("No supported types found."));
        }
    }
    return shapeType;
}

bool SHPFileHelper::loadPolygonFromFile(const QString& file, QList<QGeoCoordinate>& vertices, QString& errorString)
{
    int utmZone = 0;
    bool utmSouthernHemisphere = false;

    errorString.clear();
    vertices.clear();

    // Declared before the record's guard, so on leaving the record is destroyed first and the file
    // closed after it.
    ShapeHandleGuard shp { _openShapeFile(file, &utmZone, &utmSouthernHemisphere, errorString) };
    if (!errorString.isEmpty()) {
        return false;
    }

    int cEntities = 0;
    int shapeType = 0;
    SHPGetInfo(shp.handle, &cEntities, &shapeType, nullptr, nullptr);
    if (shapeType != SHPT_POLYGON) {
        errorString = _loadFailed(tr("File does not contain a polygon."));
        return false;
    }

    // A polygon file may hold no record at all, or a record shapelib cannot read.
    ShapeObjectGuard shpObject { cEntities > 0 ? SHPReadObject(shp.handle, 0) : nullptr };
    if (!shpObject.object) {
        errorString = _loadFailed(tr("No polygon record could be read."));
        return false;
    }
    // With a single part all vertices belong to one ring, so the loop can read them straight
    // through; several parts would run together into one outline.
    if (shpObject.object->nParts != 1) {
        errorString = _loadFailed(tr("Only single part polygons are supported."));
        return false;
    }

    for (int i = 0; i < shpObject.object->nVertices; i++) {
        QGeoCoordinate coord;
        // Zone 0 means the file is already geographic, with x as longitude and y as latitude: x
        // 8.5 and y 47.4 give latitude 47.4, longitude 8.5. The same reading applies when the
        // conversion returns false, and the range test then judges the raw numbers.
        if (!utmZone || !convertUTMToGeo(shpObject.object->padfX[i], shpObject.object->padfY[i], utmZone, utmSouthernHemisphere, coord)) {
            coord.setLatitude(shpObject.object->padfY[i]);
            coord.setLongitude(shpObject.object->padfX[i]);
        }
        // A NaN or off-globe vertex would leave a broken polygon (QGeoCoordinate
        // drops it silently) that becomes a flight path: refuse the file.
        if (!(std::abs(coord.latitude()) <= 90.0) || !(std::abs(coord.longitude()) <= 180.0)) {
            // NaN arrives here as well, because comparing it with <= gives false and the test
            // negates that. The message counts vertices from 1 and shows the numbers as stored in
            // the file, before conversion.
            vertices.clear();
            errorString = _loadFailed(tr("Vertex %1 is not a valid coordinate: %2, %3")
                                          .arg(i + 1)
                                          .arg(shpObject.object->padfX[i], 0, 'g', 10)
                                          .arg(shpObject.object->padfY[i], 0, 'g', 10));
            return false;
        }
        vertices.append(coord);
    }

    thinVertices(vertices);
    return true;
}

void SHPFileHelper::thinVertices(QList<QGeoCoordinate>& vertices)
{
    // Vertices at the end of the ring that nearly repeat the first: the ring's
    // closing vertex and anything almost on top of the start.
    while (vertices.count() > 3 && vertices.last().distanceTo(vertices.first()) < minimumVertexSpacing) {
        // A ring of five whose last vertex repeats the first shrinks to four; at three the loop
        // stops, however close the ends are.
        vertices.removeLast();
    }

    // Near neighbours. Removing a vertex compares the next one with the last
    // vertex kept, so one pass that copies the kept vertices gives the same
    // result as removing in place, in linear time. The last vertex is kept
    // whatever its distance.
    const int count = vertices.count();
    // Below three there is no vertex between the first and the last to test, and first() needs a
    // list that is not empty.
    if (count < 3) {
        return;
    }
    QList<QGeoCoordinate> kept;
    kept.reserve(count);
    kept.append(vertices.first());
    for (int i = 1; i < count - 1; i++) {
        // For vertices at 0, 3, 6 and 20 m along a line, 3 is dropped, 6 is then measured from 0
        // and stays, and 20 is kept as the last.
        if (vertices[i].distanceTo(kept.last()) >= minimumVertexSpacing) {
            kept.append(vertices[i]);
        }
    }
    kept.append(vertices.last());
    vertices = kept;
}
