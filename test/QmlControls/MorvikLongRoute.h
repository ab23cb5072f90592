#pragma once

#include "MorvikMissionFile.h"
#include "MorvikWaypointMission.h"
#include "VntFlyViewMap.h"
#include "VntQmlTestHelpers.h"
#include "VntTestWaits.h"
#include "WindowStallProbe.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGeoCoordinate>
#include <QList>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QString>
#include <QtTest>

#include <cmath>

// A long vendor waypoint route for the window's tests and benchmarks: count
// waypoints on a square grid spacing metres apart north of and east of
// origin, flown row by row, every other row back (as a survey is flown), so
// that neighbours in the route are neighbours on the map.
namespace MorvikLongRoute
{
    // The grid's side: the rows and the waypoints of a full row.
    inline int side(int count)
    {
        return int(std::ceil(std::sqrt(double(count))));
    }

    // The place of waypoint index.
    inline QGeoCoordinate waypoint(const QGeoCoordinate& origin, int count, double spacing, int index)
    {
        const int columns = side(count);
        const int row = index / columns;
        const int along = row % 2 == 0 ? index % columns : columns - 1 - index % columns;
        const QGeoCoordinate point = origin.atDistanceAndAzimuth(spacing * row, 0).atDistanceAndAzimuth(spacing * along, 90);
        return QGeoCoordinate(point.latitude(), point.longitude(), 100);
    }

    // Writes the route as a ".mission" file at path (its takeoff point at
    // origin); false when the file cannot be written.
    inline bool write(const QString& path, const QString& name, const QGeoCoordinate& origin, int count, double spacing)
    {
        MorvikWaypointMission mission(name);
        mission.setTakeoffCoordinate(QGeoCoordinate(origin.latitude(), origin.longitude(), 100));
        QList<QGeoCoordinate> points;
        for (int i = 0; i < count; i++) {
            points.append(waypoint(origin, count, spacing, i));
        }
        mission.appendWaypoints(points);
        const QByteArray bytes = MorvikMissionFile::document(&mission);
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
}


// The fly view showing such a route, for the window's tests and benchmarks.
namespace MorvikLongRouteView
{
    inline QObject* item(QQuickWindow* window, const QString& name)
    {
        return VntQmlTest::findItem(window->contentItem(), name);
    }

    // True once the route's layer has made every marker the view asks for.
    inline bool layerComplete(QQuickWindow* window)
    {
        QObject* layer = item(window, QStringLiteral("waypointVisuals"));
        if (!layer) {
            return false;
        }
        const QVariant complete = layer->property("visualsComplete");
        return !complete.isValid() || complete.toBool();
    }

    // Centres the fly view's map on coordinate at zoom; true once the layer
    // has made the markers the view asks for and a frame shows them.
    inline bool look(QQuickWindow* window, const QGeoCoordinate& coordinate, double zoom)
    {
        QMetaObject::invokeMethod(item(window, QStringLiteral("MorvikViewMapping1Map")), "locateTarget",
                                  Q_ARG(QVariant, QVariant::fromValue(coordinate)), Q_ARG(QVariant, zoom));
        if (!QTest::qWaitFor([&]() {
                QQuickItem* map = VntFlyViewMap::qtMap(window->contentItem());
                return map && std::abs(map->property("zoomLevel").toDouble() - zoom) < 0.01
                    && map->property("center").value<QGeoCoordinate>().distanceTo(coordinate) < 1;
            }, kVntWaitMs)) {
            return false;
        }
        // The window picks again a moment after the view moved.
        QTest::qWait(150);
        if (!QTest::qWaitFor([&]() { return layerComplete(window); }, kVntWaitMs)) {
            return false;
        }
        // New map items take their places on the map's next polish: a frame after.
        QSignalSpy frames(window, &QQuickWindow::frameSwapped);
        window->update();
        return frames.wait(kVntWaitMs) && (QTest::qWait(50), true);
    }

    // Opens the map tools menu by a click and measures until the menu is
    // drawn open: the window thread's CPU time (-1 when it did not open),
    // the wall time in wallMsecs. The menu is closed again.
    inline double openMenu(QQuickWindow* window, qint64* wallMsecs)
    {
        auto* button = qobject_cast<QQuickItem*>(item(window, QStringLiteral("mapToolsButton")));
        QObject* menu = item(window, QStringLiteral("mapToolsMenu"));
        // A vehicle that connects adds to the strip of map buttons: the
        // click waits for the strip's layout.
        if (!button || !menu || !VntQmlTest::waitUntilSettled(window, button)) {
            return -1;
        }
        bool drawn = false;
        QObject context;
        QObject::connect(window, &QQuickWindow::frameSwapped, &context, [&]() {
            drawn = drawn || menu->property("visible").toBool();
        });
        QElapsedTimer wall;
        wall.start();
        const double cpu = WindowStallProbe::threadCpuMsecs();
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                          button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        const bool opened = QTest::qWaitFor([&]() { return drawn && menu->property("opened").toBool(); }, kVntWaitMs);
        const double spent = WindowStallProbe::threadCpuMsecs() - cpu;
        *wallMsecs = wall.elapsed();
        QMetaObject::invokeMethod(menu, "close");
        QTest::qWait(100);
        return opened ? spent : -1;
    }
}
