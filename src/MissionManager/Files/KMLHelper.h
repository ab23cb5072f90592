#pragma once

#include "ShapeFileHelper.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QGeoCoordinate>
#include <QList>
#include <QString>

// Reads shapes out of KML files: one polygon, every polygon, one line string,
// or the vendor's waypoint list. Stateless; every call loads its own document
// and clears the error string and output list it is given before starting, so
// a failed load leaves the output empty.
//
// Files come from the user: they are parsed without namespace processing and a
// document that carries a document type definition is refused, so no entity
// (external or internal) is ever expanded or fetched.
class KMLHelper
{
    Q_DECLARE_TR_FUNCTIONS(KMLHelper)

public:
    // Polygon when the file has any polygon, else Polyline when it has a line
    // string, else Error with the reason.
    static ShapeFileHelper::ShapeType determineShapeType(const QString& file, QString& errorString);

    // The outer ring of the first polygon, ordered clockwise, without the
    // ring's closing vertex; altitudes are not read.
    static bool loadPolygonFromFile(const QString& file, QList<QGeoCoordinate>& coords, QString& errorString);
    // The outer ring of every polygon in document order, each in file order;
    // polygons without a ring are skipped. True also for a file with no polygon.
    static bool loadPolygonsFromFile(const QString& file, QList<QList<QGeoCoordinate>>& polygons, QString& errorString);
    // Every vertex of the first line string, in file order; altitudes are not read.
    static bool loadPolylineFromFile(const QString& file, QList<QGeoCoordinate>& coords, QString& errorString);
    // The vendor's waypoint KML: a folder of placemarks named "waypoint<N>"
    // followed by one flight-path placemark. Waypoints keep their altitude;
    // positions no placemark fills stay invalid coordinates.
    static bool loadWaypointsFromFile(const QString& file, QList<QGeoCoordinate>& coords, QString& errorString);

    // The most vertices (coordinate tuples of all "coordinates" elements
    // together) a file may hold: far above any shape drawn for a flight, and
    // small enough that loading every one stays quick.
    static constexpr int maxVertices = 100000;
    // The most nodes (elements, their attributes, texts, comments) a file may
    // hold: a waypoint file of the vendor's takes about six per waypoint.
    static constexpr int maxNodes = 250000;

    // Opens and parses file; an empty document and errorString on failure.
    // A file above the size limit, with a document type definition, nesting
    // deeper than the XML limit, or holding more than maxVertices or maxNodes
    // is refused
    // before the document is built.
    static QDomDocument _loadFile(const QString& file, QString& errorString);

private:
    enum CoordinateForm {
        LineCoordinates,        // every tuple is a vertex
        RingCoordinates,        // the last tuple closes the ring when it repeats the first
    };

    // Reads the tuples of a "coordinates" element. False, with errorString,
    // for a tuple of fewer than two fields.
    static bool _readCoordinates(const QDomNode& coordinatesNode, CoordinateForm form, bool withAltitude,
                                 QList<QGeoCoordinate>& coords, QString& errorString);
    static QDomNode _outerRingCoordinates(const QDomNode& polygonNode);
    static QString _loadFailed(const QString& reason);
};
