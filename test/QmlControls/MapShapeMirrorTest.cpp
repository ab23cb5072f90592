// The drawings of a map's lines, polygons and circles under the software
// scene graph (the tests' own): each shape of the map gets one, at its
// projected place and in its colours, following the shape, the view, its
// visibility and its removal. Checked in the window's pixels.

#include "VntMapShapeMirror.h"
#include "VntPixelChecks.h"

#include <QGeoCoordinate>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QSignalSpy>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

namespace {

const char* const mirrorTestQml = R"(
import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15
import MirrorTest 1.0

Item {
    width: 400; height: 400
    property alias map: _map
    property alias mirror: _mirror
    Map {
        id: _map
        objectName: "map"
        anchors.fill: parent
        plugin: Plugin { name: "itemsoverlay" }
        color: "white"
        center: QtPositioning.coordinate(47.0, 8.0)
        zoomLevel: 17
        MapPolyline {
            objectName: "line"
            line.color: "red"; line.width: 6
            path: [ QtPositioning.coordinate(47.0003, 7.999), QtPositioning.coordinate(47.0003, 8.001) ]
        }
        MapPolygon {
            objectName: "polygon"
            color: "blue"; border.color: "black"; border.width: 2
            path: [ QtPositioning.coordinate(46.9995, 7.9995), QtPositioning.coordinate(46.9995, 7.9998),
                    QtPositioning.coordinate(46.9998, 7.9998), QtPositioning.coordinate(46.9998, 7.9995) ]
        }
        MapCircle {
            objectName: "circle"
            center: QtPositioning.coordinate(46.9997, 8.0006); radius: 15
            color: "transparent"; border.color: "lime"; border.width: 4
        }
    }
    VntMapShapeMirror { id: _mirror; map: _map }
}
)";

} // namespace

using VntPixelChecks::colourName;
using VntPixelChecks::grabItem;

class MapShapeMirrorTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QQmlEngine>   _engine;
    std::unique_ptr<QQuickWindow> _window;
    QQuickItem*                   _root = nullptr;
    QQuickItem*                   _map = nullptr;
    VntMapShapeMirror*            _mirror = nullptr;

    QQuickItem* _shape(const char* name) const { return _map->findChild<QQuickItem*>(QLatin1String(name)); }

    QPointF _project(double latitude, double longitude) const { return _mirror->project(QGeoCoordinate(latitude, longitude)); }

    // The colour the map shows at point (the item's own rendering: the
    // offscreen platform grabs no window).
    QString _colourAt(const QPointF& point)
    {
        const QImage image = grabItem(_root);
        return image.rect().contains(point.toPoint()) ? colourName(image.pixelColor(point.toPoint())) : QStringLiteral("outside");
    }

private slots:
    void init()
    {
        qmlRegisterType<VntMapShapeMirror>("MirrorTest", 1, 0, "VntMapShapeMirror");
        _engine = std::make_unique<QQmlEngine>();
        QQmlComponent component(_engine.get());
        component.setData(mirrorTestQml, QUrl(QStringLiteral("qrc:/MapShapeMirrorTest.qml")));
        _window = std::make_unique<QQuickWindow>();
        _window->resize(400, 400);
        // In the window before it completes: the map wants one.
        _root = qobject_cast<QQuickItem*>(component.beginCreate(_engine->rootContext()));
        QVERIFY2(_root, qPrintable(component.errorString()));
        _root->setParentItem(_window->contentItem());
        _root->setParent(_window.get());
        component.completeCreate();
        _map = _root->property("map").value<QQuickItem*>();
        _mirror = qobject_cast<VntMapShapeMirror*>(_root->property("mirror").value<QObject*>());
        QVERIFY(_map && _mirror);
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
        QTRY_COMPARE(_mirror->count(), 3);
    }

    void cleanup()
    {
        _window.reset();
        _engine.reset();
        _root = nullptr;
        _map = nullptr;
        _mirror = nullptr;
    }

    // Each shape is drawn where the map projects it, in its colours: the
    // line's middle red, the polygon's inside blue, the circle's rim lime
    // and its inside (transparent) not; the drawing covers the shape only.
    void shapesDrawnInPlace_data()
    {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<double>("east");   // metres east of the coordinate
        QTest::addColumn<QString>("colour");
        QTest::newRow("line's middle")        << 47.0003  << 8.0      << 0.0  << "red";
        QTest::newRow("beside the line")      << 47.0003  << 8.0015   << 0.0  << "other";
        QTest::newRow("polygon's inside")     << 46.99965 << 7.99965  << 0.0  << "blue";
        QTest::newRow("circle's inside")      << 46.9997  << 8.0006   << 0.0  << "other";
        QTest::newRow("circle's eastern rim") << 46.9997  << 8.0006   << 15.0 << "lime";
    }

    void shapesDrawnInPlace()
    {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(double, east);
        QFETCH(QString, colour);
        const QPointF point = _mirror->project(QGeoCoordinate(latitude, longitude).atDistanceAndAzimuth(east, 90));
        QTRY_COMPARE(_colourAt(point), colour);
        QQuickItem* line = _mirror->mirrorOf(_shape("line"));
        QVERIFY(line && line->isVisible());
        const QRectF bounds = line->mapRectToItem(_map, QRectF(0, 0, line->width(), line->height()));
        QVERIFY(bounds.contains(_project(47.0003, 7.999)) && bounds.contains(_project(47.0003, 8.001)));
        QVERIFY2(bounds.height() < 20, "the line's drawing covers more than the line");
    }

    // A changed path, a panned view, a hidden shape and a removed one.
    void followsShapeViewVisibilityAndRemoval()
    {
        QQuickItem* line = _shape("line");
        QTRY_COMPARE(_colourAt(_project(47.0003, 8.0)), QStringLiteral("red"));

        // The path moves south: the old place clears, the new one draws.
        QVERIFY(QMetaObject::invokeMethod(line, "replaceCoordinate", Q_ARG(int, 0), Q_ARG(QGeoCoordinate, QGeoCoordinate(47.0001, 7.999))));
        QVERIFY(QMetaObject::invokeMethod(line, "replaceCoordinate", Q_ARG(int, 1), Q_ARG(QGeoCoordinate, QGeoCoordinate(47.0001, 8.001))));
        QTRY_COMPARE(_colourAt(_project(47.0001, 8.0)), QStringLiteral("red"));
        QCOMPARE(_colourAt(_project(47.0003, 8.0)), QStringLiteral("other"));

        // The view pans: the drawing follows the projection.
        _map->setProperty("center", QVariant::fromValue(QGeoCoordinate(47.0002, 8.0002)));
        QTRY_COMPARE(_colourAt(_project(47.0001, 7.9995)), QStringLiteral("red"));

        // Hidden, then shown again.
        line->setVisible(false);
        QTRY_COMPARE(_colourAt(_project(47.0001, 7.9995)), QStringLiteral("other"));
        line->setVisible(true);
        QTRY_COMPARE(_colourAt(_project(47.0001, 7.9995)), QStringLiteral("red"));

        // A new colour.
        line->property("line").value<QObject*>()->setProperty("color", QColor(Qt::blue));
        QTRY_COMPARE(_colourAt(_project(47.0001, 7.9995)), QStringLiteral("blue"));

        // Removed from the map: no drawing left.
        QVERIFY(QMetaObject::invokeMethod(_map, "removeMapItem", Qt::DirectConnection,
                                          QGenericArgument("QDeclarativeGeoMapItemBase*", &line)));
        QTRY_COMPARE(_mirror->count(), 2);
        QVERIFY(!_mirror->mirrorOf(line));
        QTRY_COMPARE(_colourAt(_project(47.0001, 7.9995)), QStringLiteral("other"));
    }

    // A shape added to the map later is drawn; one destroyed loses its drawing.
    void shapesAddedLaterAndDestroyed()
    {
        QQmlComponent component(_engine.get());
        component.setData(R"(
            import QtLocation 5.15
            import QtPositioning 5.15
            MapPolyline {
                line.color: "red"; line.width: 6
                path: [ QtPositioning.coordinate(46.9993, 7.999), QtPositioning.coordinate(46.9993, 8.001) ]
            })", QUrl(QStringLiteral("qrc:/MapShapeMirrorLater.qml")));
        QObject* later = component.create();
        QVERIFY2(later, qPrintable(component.errorString()));
        QVERIFY(QMetaObject::invokeMethod(_map, "addMapItem", Qt::DirectConnection,
                                          QGenericArgument("QDeclarativeGeoMapItemBase*", &later)));
        QTRY_COMPARE(_mirror->count(), 4);
        QTRY_COMPARE(_colourAt(_project(46.9993, 8.0)), QStringLiteral("red"));
        delete later;
        QTRY_COMPARE(_mirror->count(), 3);
        QTRY_COMPARE(_colourAt(_project(46.9993, 8.0)), QStringLiteral("other"));
    }
};

QTEST_MAIN(MapShapeMirrorTest)
#include "MapShapeMirrorTest.moc"
