#pragma once

#include "VntTool.h"

#include <QGeoCoordinate>
#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QVariantList>

class QmlObjectListModel;

Q_DECLARE_LOGGING_CATEGORY(MorvikMapItemMangerLog)

// The reference shapes of the flight-view map, independent of any mission:
// polygons (MorvikPolygon: squares the operator adds, and the polygons and
// the path loaded from a KML file, the path as a polygon in line style) and
// two-point reference lines (MorvikMapLine). The items are children of the
// manager and live only in memory. QML reaches the tool as the singleton's
// morvikMapItemManger.
//
// GUI thread only.
class MorvikMapItemManger : public VntTool
{
    Q_OBJECT
    Q_PROPERTY(QmlObjectListModel* polygons             READ polygons             CONSTANT)
    Q_PROPERTY(QmlObjectListModel* lines                READ lines                CONSTANT)
    Q_PROPERTY(int                 selectedPolygonIndex READ selectedPolygonIndex WRITE setSelectedPolygonIndex NOTIFY selectedPolygonIndexChanged)
    Q_PROPERTY(QVariantList        colorList            READ colorList            WRITE setColorList            NOTIFY colorListChanged)

public:
    // The zoom level the map centres a loaded file's first point at.
    static constexpr int kLocateZoomLevel = 14;
    // Looks of the shapes loaded from a file.
    static constexpr double kLoadedPolygonOpacity = 0.3;
    static constexpr double kLoadedPathOpacity    = 0;

    MorvikMapItemManger(VntApplication* app, VntToolbox* toolbox);

    void setToolbox(VntToolbox* toolbox) override;

    QmlObjectListModel* polygons() const             { return _polygons; }
    QmlObjectListModel* lines() const                { return _lines; }
    int                 selectedPolygonIndex() const { return _selectedPolygonIndex; }
    QVariantList        colorList() const            { return _colorList; }

    void setSelectedPolygonIndex(int index);
    void setColorList(const QVariantList& colorList);

    // The polygons of a KML file (purple, partly filled) and its path (a
    // green line); the map then centres on the first point. Failures are
    // shown to the operator; nothing is loaded from a shape file.
    Q_INVOKABLE void loadFromFile(QString filePath);
    // Out-of-range indexes are ignored; the item is deleted later.
    Q_INVOKABLE void deleteLine(int index);
    Q_INVOKABLE void deletePolygon(int index);
    // A square whose corners lie length metres from center (north-west,
    // south-west, south-east, north-east).
    Q_INVOKABLE void addPolygon(QGeoCoordinate center, double length);
    // A line of length metres, west to east through center.
    Q_INVOKABLE void addLine(QGeoCoordinate center, double length);

    // The line from first to second; nothing unless both are valid.
    void addLine(const QGeoCoordinate& first, const QGeoCoordinate& second);
    // One polygon from a vertex list; lists of two points or fewer give none.
    void addPolygonFromPath(const QList<QGeoCoordinate>& path, bool isLineStyle, double opacity, const QString& color);

signals:
    void colorListChanged();
    void selectedPolygonIndexChanged();

private:
    QmlObjectListModel* _polygons             = nullptr;
    QmlObjectListModel* _lines                = nullptr;
    int                 _selectedPolygonIndex = -1;
    QVariantList        _colorList;
};
