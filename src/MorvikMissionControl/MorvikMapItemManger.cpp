/*
 * Holds the map's reference shapes in two QML list models and fills them from operator actions or
 * a KML file. The longest path is loadFromFile: it checks that the file exists, reads polygons and
 * then the point path through KMLHelper, hands both to addPolygonFromPath, and finally asks the
 * map to go to the first point found. An error ends the load at once, so shapes added before it
 * stay. New shapes get the manager as parent and are appended to a model; deletion takes them out
 * of the model first and frees them later.
 */
#include "MorvikMapItemManger.h"

#include "KMLHelper.h"
#include "MorvikMapLine.h"
#include "MorvikMessages.h"
#include "MorvikMissionController.h"
#include "MorvikPolygon.h"
#include "QmlObjectListModel.h"
#include "ShapeFileHelper.h"

#include <QCoreApplication>
#include <QFile>
#include <QVariant>
#include <QtQml/QQmlEngine>
#include <QtQml/qqml.h>

#include <algorithm>

Q_LOGGING_CATEGORY(MorvikMapItemMangerLog, "MorvikMapItemMangerLog")

namespace {

// The file's kind from its name, as the shape import decides it: empty for a
// KML file, else the reason it is not read here (a shape file holds no path
// this loader takes; any other ending is unsupported).
QString kmlOnlyError(const QString& filePath)
{
    // The check answers twice: whether the file is KML, and an error text. An error text is passed
    // on unchanged; no text and not KML gets the polyline message; no text and KML stays empty,
    // which the caller takes as leave to read the file.
    QString errorString;
    const bool isKml = ShapeFileHelper::_validateSupportedFile(filePath, errorString);
    if (errorString.isEmpty() && !isKml) {
        errorString = QStringLiteral("Shape file load failed. %1")
                          .arg(QCoreApplication::translate("ShapeFileHelper", "Polyline not support from SHP files."));
    }
    return errorString;
}

} // namespace

MorvikMapItemManger::MorvikMapItemManger(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
    , _polygons(new QmlObjectListModel(this))
    , _lines(new QmlObjectListModel(this))
    , _colorList({ QStringLiteral("green"), QStringLiteral("red"), QStringLiteral("yellow"), QStringLiteral("blue"),
                   QStringLiteral("purple"), QStringLiteral("white") })
{
    // With explicit C++ ownership the QML garbage collector can't delete the manager, even when
    // script code holds the last reference to it.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    qmlRegisterUncreatableType<MorvikMapItemManger>("Vantora.MorvikMapItemManger", 1, 0, "MorvikMapItemManger", QStringLiteral("Reference only"));
}

void MorvikMapItemManger::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);
}

void MorvikMapItemManger::setSelectedPolygonIndex(int index)
{
    if (index != _selectedPolygonIndex) {
        _selectedPolygonIndex = index;
        emit selectedPolygonIndexChanged();
    }
}

void MorvikMapItemManger::setColorList(const QVariantList& colorList)
{
    if (colorList != _colorList) {
        _colorList = colorList;
        emit colorListChanged();
    }
}

// ---------------------------------------------------------------------------
// Adding and deleting

void MorvikMapItemManger::addPolygon(QGeoCoordinate center, double length)
{
    // Negative azimuths count anticlockwise from north, so the order runs anticlockwise from the
    // north-west corner. length is half the diagonal, not the side: 100 gives corners 100 m from
    // center and sides of about 141 m.
    const QList<QGeoCoordinate> corners = { center.atDistanceAndAzimuth(length, -45),
                                            center.atDistanceAndAzimuth(length, -135),
                                            center.atDistanceAndAzimuth(length, 135),
                                            center.atDistanceAndAzimuth(length, 45) };
    _polygons->append(new MorvikPolygon(corners, this));
    qCDebug(MorvikMapItemMangerLog) << "addPolygon: " << center.latitude() << center.longitude() << length;
}

void MorvikMapItemManger::addLine(QGeoCoordinate center, double length)
{
    // Half the length goes each way: 200 puts one end 100 m west and the other 100 m east. An
    // invalid center yields invalid ends, which the other overload refuses.
    addLine(center.atDistanceAndAzimuth(length * 0.5, -90), center.atDistanceAndAzimuth(length * 0.5, 90));
}

void MorvikMapItemManger::addLine(const QGeoCoordinate& first, const QGeoCoordinate& second)
{
    if (!first.isValid() || !second.isValid()) {
        return;
    }
    _lines->append(new MorvikMapLine(first, second, this));
    qCDebug(MorvikMapItemMangerLog) << "addLine: ";
}

void MorvikMapItemManger::addPolygonFromPath(const QList<QGeoCoordinate>& path, bool isLineStyle, double opacity,
                                             const QString& color)
{
    // Loaded paths pass through here too, so a KML path of two points is not drawn.
    if (path.count() <= 2) {
        return;
    }
    _polygons->append(new MorvikPolygon(path, isLineStyle, false, color, opacity, this));
}

void MorvikMapItemManger::deleteLine(int index)
{
    if (index >= 0 && index < _lines->count()) {
        // The model lets go of the line first; deleteLater then frees it from the event loop,
        // after handlers that may still be using it have returned.
        _lines->removeAt(index)->deleteLater();
    }
}

void MorvikMapItemManger::deletePolygon(int index)
{
    if (index >= 0 && index < _polygons->count()) {
        _polygons->removeAt(index)->deleteLater();
    }
}

// ---------------------------------------------------------------------------
// Loading a file

void MorvikMapItemManger::loadFromFile(QString filePath)
{
    if (filePath.isEmpty()) {
        return;
    }
    QFile file(filePath);
    if (!file.exists()) {
        // Both parts are filled at once, so a "%1" in the path stays text.
        const QString cause = file.errorString() + QLatin1Char(' ') + filePath;
        MorvikMessages::showDialog(tr("Error loading Plan file (%1). %2").arg(filePath, cause), QString());
        return;
    }

    // The polygons, each from its outer boundary.
    QList<QList<QGeoCoordinate>> polygons;
    // The kind is checked first, so KMLHelper is given only files that passed as KML.
    QString errorString = kmlOnlyError(filePath);
    if (errorString.isEmpty()) {
        KMLHelper::loadPolygonsFromFile(filePath, polygons, errorString);
    }
    // The operator sees one general message for both kinds of failure; the exact cause goes to the
    // log.
    if (!errorString.isEmpty()) {
        qCDebug(MorvikMapItemMangerLog) << "loadFromFile:" << errorString;
        MorvikMessages::showDialog(tr("Error: file format incorrect!"), QString());
        return;
    }
    // Polygons are added before the path is read. If the path then fails, they remain on the map
    // and the map is not moved.
    for (const QList<QGeoCoordinate>& polygon : qAsConst(polygons)) {
        addPolygonFromPath(polygon, false, kLoadedPolygonOpacity, QStringLiteral("purple"));
    }

    // The path: a line string, or the placemarks named "waypoint<N>".
    QList<QGeoCoordinate> path;
    errorString = kmlOnlyError(filePath);
    if (errorString.isEmpty()) {
        KMLHelper::loadWaypointsFromFile(filePath, path, errorString);
    }
    if (!errorString.isEmpty()) {
        qCDebug(MorvikMapItemMangerLog) << "loadFromFile:" << errorString;
        MorvikMessages::showDialog(tr("Error: file format incorrect!"), QString());
        return;
    }
    // Placemarks that are not numbered waypoints (the polygons' own) leave
    // empty places in the list: they are no points of the path.
    path.erase(std::remove_if(path.begin(), path.end(), [](const QGeoCoordinate& point) { return !point.isValid(); }),
               path.end());
    // Only valid points count from here on. Five entries with two invalid ones leave three points,
    // enough for a shape; with three invalid ones the remaining two draw nothing but can still
    // serve as the map target.
    if (!path.isEmpty()) {
        addPolygonFromPath(path, true, kLoadedPathOpacity, QStringLiteral("green"));
    }

    // The map goes to what the file gave first, even a shape too small to keep.
    QGeoCoordinate target;
    // Polygons take precedence over the path. If the first polygon has no points, the path is not
    // tried instead: target stays invalid and the map stays where it is.
    if (!polygons.isEmpty()) {
        if (!polygons.first().isEmpty()) {
            target = polygons.first().first();
        }
    } else if (!path.isEmpty()) {
        target = path.first();
    }
    if (target.isValid()) {
        // The map may be absent, in which case the shapes are loaded without moving any view. The
        // call goes by name, with QVariant arguments because functions declared in QML take their
        // untyped parameters that way.
        if (QObject* map = MorvikMissionController::flightViewMap()) {
            QMetaObject::invokeMethod(map, "locateTarget", Q_ARG(QVariant, QVariant::fromValue(target)),
                                      Q_ARG(QVariant, QVariant(kLocateZoomLevel)));
        }
    }
}
