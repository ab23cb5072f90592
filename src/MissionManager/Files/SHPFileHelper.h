#pragma once

#include "ShapeFileHelper.h"

#include <QCoreApplication>
#include <QGeoCoordinate>
#include <QList>
#include <QString>

#include <shapefil.h>

// Reads the single polygon of an ESRI shape file through shapelib. A shape
// file here is the ".shp" file, the index beside it and a ".prj" projection
// file, which must declare geographic WGS84 or a WGS84 UTM zone; UTM vertices
// are converted to latitude and longitude. Vertices closer than 5 m to the
// previous one are thinned out. Stateless; handles and records are released on
// every path.
class SHPFileHelper
{
    Q_DECLARE_TR_FUNCTIONS(SHPFileHelper)

public:
    // Polygon for a file holding exactly one polygon record, else Error with the reason.
    static ShapeFileHelper::ShapeType determineShapeType(const QString& file, QString& errorString);

    // The first record's polygon in file order, without altitudes. Only
    // single-part polygons are read; further records are ignored.
    static bool loadPolygonFromFile(const QString& file, QList<QGeoCoordinate>& vertices, QString& errorString);

    // Drops the vertices that nearly repeat the first at the end of the ring
    // (so the ring's closing vertex goes), then every vertex closer than
    // minimumVertexSpacing to the last one kept. The last vertex is always kept
    // and at least 3 remain at the end of the ring. One pass, linear time.
    static void thinVertices(QList<QGeoCoordinate>& vertices);

    static constexpr double minimumVertexSpacing = 5.0;   // metres

    // Checks the name and reads the projection: utmZone 0 for geographic
    // coordinates, else 1 to 60 with utmSouthernHemisphere.
    static bool _validateSHPFiles(const QString& file, int* utmZone, bool* utmSouthernHemisphere, QString& errorString);
    // Validates, then opens the shape file for reading; null with errorString on failure.
    static SHPHandle _openShapeFile(const QString& file, int* utmZone, bool* utmSouthernHemisphere, QString& errorString);

private:
    static QString _loadFailed(const QString& reason);
};
