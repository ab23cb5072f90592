// The plan view of the real station's main window: a click on the map adds a
// waypoint where it was clicked (after the selected item), dragging the
// selected item moves it, a fence polygon can be added and edited, a survey
// shows its transects, and the plan goes to a simulated vehicle with the
// result on the tool bar; the fly view then shows the vehicle's mission.
// An elevation model opened through the DEM tools is drawn on the map, its
// refusals reach the operator, and the terrain profile follows the plan,
// drawing heights once terrain arrives (from a local elevation file).
// No QML warnings along the way. Under an X server it keeps screenshots of
// the plan as test artefacts.

#include "../Vehicle/VehicleTestFixture.h"
#include "../Terrain/HgtFile.h"
#include "../Terrain/TiffWriter.h"

#include "ComplexMissionItem.h"
#include "GeoFenceController.h"
#include "VntMapPolygon.h"
#include "MissionController.h"
#include "MissionItem.h"
#include "MissionManager.h"
#include "FlightPathSegment.h"
#include "MorvikTerrainController.h"
#include "VntApplication.h"
#include "VntToolbox.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "RallyPoint.h"
#include "RallyPointController.h"
#include "SimulatedMissionServer.h"
#include "VisualMissionItem.h"
#include "AppSettings.h"
#include "SettingsManager.h"
#include "VntFileDialogChecks.h"
#include "VntPixelChecks.h"
#include "VntQmlTestHelpers.h"
#include "VntTestApp.h"
#include "VntMavlink.h"
#include "mavlink_msg_global_position_int.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QScopeGuard>
#include <QWheelEvent>
#include <QGeoCoordinate>
#include <QGuiApplication>
#include <QJSValue>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>

namespace {

constexpr uint8_t missionTypeMission = 0;
constexpr int     cmdNavWaypoint     = 16;
constexpr int     cmdNavTakeoff      = 22;

// The no-data value of the elevation model fixture.
constexpr float   demNoData          = -9999.0f;

// A geographic WGS 84 elevation model of width x height samples whose upper
// left corner is at (originLon, originLat): heights rise to the east, and a
// triangle in the north-east holds no data, so that the outline of the valid
// heights is no rectangle.
TiffWriter::Image demFixture(double originLon, double originLat, quint32 width, quint32 height, double scaleX, double scaleY)
{
    TiffWriter::Image image;
    image.width = width;
    image.height = height;
    image.lzw = true;
    image.samples.resize(int(width * height));
    for (quint32 row = 0; row < height; ++row) {
        for (quint32 column = 0; column < width; ++column) {
            const bool noData = column > row + width / 2;
            image.samples[int(row * width + column)] = noData ? demNoData : float(400 + column * 2);
        }
    }
    image.tags[33550] = TiffWriter::doubles({ scaleX, scaleY, 0 });
    image.tags[33922] = TiffWriter::doubles({ 0, 0, 0, originLon, originLat, 0 });
    image.tags[34735] = TiffWriter::geoKeys({ { 1024, 2 }, { 1025, 1 }, { 2048, 4326 }, { 2054, 9102 }, { 2056, 7030 } });
    image.tags[42113] = TiffWriter::ascii(QByteArray("-9999", 6));
    return image;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A waypoint at point, 40 m above home, as the vehicle's plan holds it.
SimulatedMissionServer::Item waypointItem(int seq, const QGeoCoordinate& point)
{
    SimulatedMissionServer::Item item;
    item.seq = uint16_t(seq);
    item.command = cmdNavWaypoint;
    item.frame = 3;
    item.x = int32_t(std::lround(point.latitude() * 1e7));
    item.y = int32_t(std::lround(point.longitude() * 1e7));
    item.z = 40;
    item.autocontinue = 1;
    return item;
}

// Gentle hills between 300 and 700 m for the local elevation file.
qint16 hillHeight(int row, int column)
{
    return qint16(500 + 120 * std::sin(column / 7.0) + 80 * std::cos(row / 5.0));
}

} // namespace

class PlanViewWindowTest : public QObject
{
    Q_OBJECT

private:
    QQuickWindow* _window = nullptr;

    QObject* _item(const QString& name) const { return VntQmlTest::findItem(_window->contentItem(), name); }

    QQuickItem* _planView() const { return qobject_cast<QQuickItem*>(_item(QStringLiteral("planView"))); }

    // The plan view's map (the fly view has its own).
    QQuickItem* _map() const
    {
        return qobject_cast<QQuickItem*>(VntQmlTest::findItem(_planView(), QStringLiteral("flightMap")));
    }

    PlanMasterController* _master() const
    {
        QQuickItem* view = _planView();
        return view ? qobject_cast<PlanMasterController*>(view->property("planMasterController").value<QObject*>()) : nullptr;
    }

    MissionController* _mission() const
    {
        PlanMasterController* master = _master();
        return master ? master->missionController() : nullptr;
    }

    VisualMissionItem* _visualItem(int index) const
    {
        return _mission()->visualItems()->value<VisualMissionItem*>(index);
    }

    // The visible index labels (numbered circles) on the plan view's map.
    QList<QQuickItem*> _indexLabels() const
    {
        QList<QQuickItem*> labels;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String("MissionItemIndexLabel"))) {
                if (item->isVisible()) {
                    labels.append(item);
                }
                return;
            }
            const QList<QQuickItem*> children = item->childItems();
            for (QQuickItem* child : children) {
                walk(child);
            }
        };
        walk(_map());
        return labels;
    }

    // Waits until the plan view's mission layer has made the map visual of
    // every item of the plan; false when it has not within the bound.
    bool _waitPlanVisuals() const
    {
        QObject* layer = VntQmlTest::findItem(_planView(), QStringLiteral("planMissionLayer"));
        if (!layer) {
            qWarning() << "no plan mission layer";
            return false;
        }
        const bool complete = QTest::qWaitFor([layer]() { return layer->property("visualsComplete").toBool(); }, kVntWaitMs);
        if (!complete) {
            qWarning() << layer->property("builtVisualCount").toInt() << "of" << _mission()->visualItems()->count() << "visuals made";
        }
        return complete;
    }

    QGeoCoordinate _toCoordinate(const QPointF& mapPoint) const
    {
        QGeoCoordinate coordinate;
        QMetaObject::invokeMethod(_map(), "toCoordinate", Q_RETURN_ARG(QGeoCoordinate, coordinate),
                                  Q_ARG(QPointF, mapPoint), Q_ARG(bool, false));
        return coordinate;
    }

    QPointF _fromCoordinate(const QGeoCoordinate& coordinate) const
    {
        QPointF point;
        QMetaObject::invokeMethod(_map(), "fromCoordinate", Q_RETURN_ARG(QPointF, point),
                                  Q_ARG(QGeoCoordinate, coordinate), Q_ARG(bool, false));
        return point;
    }

    // A point of the map left free by the tool bar, the insert tools, the
    // panel and the terrain profile along the bottom.
    QPointF _freeMapPoint(double xFraction, double yFraction) const
    {
        QQuickItem* map = _map();
        return QPointF(map->width() * (0.15 + 0.4 * xFraction), map->height() * (0.15 + 0.55 * yFraction));
    }

    // Closes the message dialog as often as it shows again; true when it is closed.
    bool _closeMessages()
    {
        QObject* messages = _window->findChild<QObject*>(QStringLiteral("messageDialog"));
        if (!messages) {
            return false;
        }
        for (int shown = 0; shown < 10 && messages->property("visible").toBool(); shown++) {
            if (!QMetaObject::invokeMethod(messages, "close")) {
                return false;
            }
            QTest::qWait(200);
        }
        return !messages->property("visible").toBool();
    }

    void _clickMap(const QPointF& mapPoint)
    {
        const QPoint scenePoint = _map()->mapToScene(mapPoint).toPoint();
        QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, scenePoint);
        QTest::qWait(50);
    }

    // Presses on item's centre, drags by delta in steps and releases.
    void _drag(QQuickItem* item, const QPointF& delta)
    {
        const QPointF start = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mousePress(_window, Qt::LeftButton, Qt::NoModifier, start.toPoint());
        const int steps = 10;
        for (int i = 1; i <= steps; i++) {
            QTest::mouseMove(_window, (start + delta * i / steps).toPoint(), 10);
        }
        QTest::mouseRelease(_window, Qt::LeftButton, Qt::NoModifier, (start + delta).toPoint(), 10);
        QTest::qWait(50);
    }

    static bool _near(const QGeoCoordinate& a, const QGeoCoordinate& b, double meters)
    {
        return a.isValid() && b.isValid() && a.distanceTo(b) < meters;
    }

    // Metres of one screen pixel at the map's centre, so that comparisons
    // allow a pixel or two whatever the zoom.
    double _metersPerPixel() const
    {
        const QPointF centre(_map()->width() / 2, _map()->height() / 2);
        return _toCoordinate(centre).distanceTo(_toCoordinate(centre + QPointF(100, 0))) / 100;
    }

    void _saveScreenshot(const QString& fileName)
    {
        QVERIFY(VntQmlTest::saveScreenshot(_window, fileName, 1000));
    }

    // The plan view's elevation model controller.
    QObject* _dem() const
    {
        QQuickItem* view = _planView();
        return view ? view->property("demDataController").value<QObject*>() : nullptr;
    }

    QQuickItem* _demPolygon() const
    {
        return qobject_cast<QQuickItem*>(VntQmlTest::findItem(_map(), QStringLiteral("demPolygon")));
    }

    static QVariantList _path(QObject* mapPolygon)
    {
        return mapPolygon->property("path").value<QJSValue>().toVariant().toList();
    }

    // Opens file the way the DEM tools' file dialog hands it over.
    void _openDem(const QString& file)
    {
        QObject* dialog = _item(QStringLiteral("demFileDialog"));
        QVERIFY(dialog);
        QMetaObject::invokeMethod(dialog, "acceptedForLoad", Q_ARG(QString, file));
    }

    void _triggerDemMenu(const QString& name)
    {
        QObject* entry = _item(name);
        QVERIFY2(entry, qPrintable(name));
        QMetaObject::invokeMethod(entry, "triggered");
    }

    // Waits for an application message that starts with text, shown in the
    // main window's message dialog; then closes every message dialog.
    void _expectMessage(int messagesBefore, const QString& text)
    {
        auto shown = [messagesBefore, text]() {
            const QStringList messages = VntQmlTest::appMessages();
            for (int i = messagesBefore; i < messages.count(); i++) {
                if (messages[i].startsWith(text)) {
                    return true;
                }
            }
            return false;
        };
        QVERIFY2(QTest::qWaitFor(shown, kVntWaitMs), qPrintable(VntQmlTest::appMessages().mid(messagesBefore).join('\n')));
        QObject* dialog = _window->findChild<QObject*>(QStringLiteral("messageDialog"));
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitFor([dialog]() { return dialog->property("opened").toBool(); }, kVntWaitMs));
        // Closing one shows the next one waiting.
        QVERIFY(QTest::qWaitFor([dialog]() {
            if (dialog->property("opened").toBool()) {
                QMetaObject::invokeMethod(dialog, "close");
            }
            QTest::qWait(100);
            return !dialog->property("opened").toBool();
        }, 5000));
    }

    // The terrain profile drawn in the plan view's terrain panel.
    QQuickItem* _terrainProfile() const
    {
        QObject* panel = _item(QStringLiteral("planTerrainPanel"));
        if (!panel) {
            return nullptr;
        }
        for (QQuickItem* item : panel->findChildren<QQuickItem*>()) {
            if (item->metaObject()->className() == QByteArray("TerrainProfile")) {
                return item;
            }
        }
        return nullptr;
    }

    // The plan's legs still without terrain heights.
    int _legsWithoutTerrain() const
    {
        int waiting = 0;
        for (int i = 0; i < _mission()->visualItems()->count(); i++) {
            VisualMissionItem* item = _visualItem(i);
            QList<FlightPathSegment*> legs;
            if (item->simpleFlightPathSegment()) {
                legs.append(item->simpleFlightPathSegment());
            }
            if (auto* complex = qobject_cast<ComplexMissionItem*>(item)) {
                for (int j = 0; j < complex->flightPathSegments()->count(); j++) {
                    legs.append(complex->flightPathSegments()->value<FlightPathSegment*>(j));
                }
            }
            for (const FlightPathSegment* leg : qAsConst(legs)) {
                waiting += leg->amslTerrainHeights().isEmpty() ? 1 : 0;
            }
        }
        return waiting;
    }

    // The two window sizes every reach test runs at.
    static void _windowSizes()
    {
        QTest::addColumn<QSize>("size");
        for (const QSize& size : { QSize(1024, 600), QSize(1920, 1080) }) {
            QTest::newRow(QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height())) << size;
        }
    }

    // Resizes the window to size until the guard it returns ends.
    auto _resize(const QSize& size)
    {
        const QSize before = _window->size();
        _window->resize(size);
        (void)QTest::qWaitFor([&]() { return _window->contentItem()->size() == QSizeF(size); }, kVntWaitMs);
        return qScopeGuard([this, before]() {
            _window->resize(before);
            (void)QTest::qWaitFor([&]() { return _window->contentItem()->size() == QSizeF(before); }, kVntWaitMs);
        });
    }

    // A mouse wheel's notches at scenePos: negative steps turn towards the
    // end of a list (the map zooms out).
    void _wheel(const QPointF& scenePos, int steps)
    {
        QWheelEvent event(scenePos, _window->mapToGlobal(scenePos.toPoint()), QPoint(), QPoint(0, 120 * steps),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        event.setTimestamp(ulong(QDateTime::currentMSecsSinceEpoch() & 0x7fffffff));
        QGuiApplication::sendEvent(_window, &event);
    }

    // Shows the plan view's layer (0 mission, 1 fence, 2 rally).
    void _showLayer(int layer)
    {
        QVERIFY(_planView()->setProperty("editingLayer", layer));
    }

    std::unique_ptr<ConnectedVehicle> _vehicle;
    SimulatedMissionServer*           _server = nullptr;
    QTemporaryDir                     _terrainFolder;

private slots:
    void initTestCase()
    {
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        qRegisterMetaType<uint64_t>("uint64_t");
        VntTestApp::captureConsole();
        VntQmlTest::startCollecting();
        VntTestApp::startUserInterface();
        _window = qobject_cast<QQuickWindow*>(VntTestApp::mainWindow());
        QVERIFY(_window);
        _window->resize(1600, 1000);
        QMetaObject::invokeMethod(_window, "showPlanView");
        QVERIFY(QTest::qWaitFor([this]() { return _map() && _map()->width() > 0 && _mission(); }, kVntWaitMs));
        // The map zoomed in far enough that a pixel is a few metres at most.
        // A map whose provider is unavailable is replaced by an empty one
        // right after it starts: the map settles first.
        QObject* flightMap = _planView()->property("flightMap").value<QObject*>();
        QVERIFY(flightMap);
        QVERIFY(QTest::qWaitFor([this, flightMap]() {
            const bool replaced = flightMap->property("_providerError").toString().isEmpty()
                                  || flightMap->property("pluginName").toString() == QLatin1String("itemsoverlay");
            return replaced && _map() && _map()->property("mapReady").toBool();
        }, 10000));
        _map()->setProperty("center", QVariant::fromValue(QGeoCoordinate(47.3977, 8.5456)));
        _map()->setProperty("zoomLevel", 16);
        QTest::qWait(300);
        QCOMPARE(_mission()->visualItems()->count(), 1);
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
    }

    void cleanupTestCase()
    {
        _vehicle.reset();
        QTest::qWait(200);
        const QStringList warnings = VntQmlTest::qmlWarnings();
        VntQmlTest::stopCollecting();
        VntTestApp::releaseConsole();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    // "Center" on an empty plan without a vehicle or a planned home leaves
    // the map where it is (it used to jump far away at a zoom of 30).
    void centerOnEmptyPlanKeepsTheMap()
    {
        QCOMPARE(_mission()->visualItems()->count(), 1);
        const QGeoCoordinate center = _map()->property("center").value<QGeoCoordinate>();
        const double zoom = _map()->property("zoomLevel").toDouble();
        QObject* button = _item(QStringLiteral("fitToPlanButton"));
        QVERIFY(button);
        QMetaObject::invokeMethod(button, "clicked");
        QTest::qWait(200);
        QCOMPARE(_map()->property("zoomLevel").toDouble(), zoom);
        QVERIFY(_near(_map()->property("center").value<QGeoCoordinate>(), center, 0.5));
    }

    // An empty plan offers the plan creators; the blank one keeps the plan
    // empty and puts the offer away.
    void creatorsOfferedWhileEmpty()
    {
        QmlObjectListModel* creators = _master()->property("planCreators").value<QmlObjectListModel*>();
        QVERIFY(creators);
        QVERIFY(creators->count() > 0);
        QObject* panel = _item(QStringLiteral("planCreators"));
        QVERIFY(panel);
        QVERIFY(panel->property("visible").toBool());
        QObject* blank = nullptr;
        for (int i = 0; i < creators->count() && !blank; i++) {
            QObject* creator = creators->get(i);
            QObject* button = _item(QStringLiteral("planCreator_") + creator->property("name").toString());
            QVERIFY(button);
            if (creator->metaObject()->className() == QByteArray("BlankPlanCreator")) {
                blank = button;
            }
        }
        QVERIFY(blank);
        QMetaObject::invokeMethod(blank, "activate");
        QVERIFY(QTest::qWaitFor([panel]() { return !panel->property("visible").toBool(); }, kVntWaitMs));
        QCOMPARE(_mission()->visualItems()->count(), 1);
    }

    // A plan just cleared (a new list of items) takes clicks at once: once
    // the layer is idle every item has its visual, and the clicked waypoint
    // its label where it was clicked. Qt's asynchronous instantiator lost a
    // change made while it still made the new list's visuals: the last item
    // clicked went undrawn, and each later one took the visual before it.
    void clicksRightAfterClearAreDrawn()
    {
        MissionController* mission = _mission();
        QObject* layer = VntQmlTest::findItem(_planView(), QStringLiteral("planMissionLayer"));
        QVERIFY(layer);
        QQmlIncubationController* incubation = qmlEngine(layer)->incubationController();
        QVERIFY(incubation);
        QVERIFY(_waitPlanVisuals());

        // Each round clicks where the round before drew nothing (its labels
        // go a moment after the plan is cleared), below the plan creators'
        // box that the empty plan shows at the top (it keeps its clicks).
        const QList<QList<QPointF>> rounds{ { _freeMapPoint(0.3, 0.5), _freeMapPoint(0.7, 0.5) },
                                            { _freeMapPoint(0.2, 0.4), _freeMapPoint(0.8, 0.4), _freeMapPoint(0.5, 0.9) } };
        for (const QList<QPointF>& clicks : rounds) {
            _master()->removeAll();
            QCOMPARE(mission->visualItems()->count(), 1);
            const int before = mission->visualItems()->count();
            for (const QPointF& point : qAsConst(clicks)) {
                QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, _map()->mapToScene(point).toPoint());
            }
            QCOMPARE(mission->visualItems()->count(), before + clicks.count());

            // Idle: nothing is being made, also after what was asked for later.
            const auto idle = [incubation]() { return incubation->incubatingObjectCount() == 0; };
            QVERIFY(QTest::qWaitFor(idle, kVntWaitMs));
            QTest::qWait(50);
            QVERIFY(QTest::qWaitFor(idle, kVntWaitMs));
            QVERIFY2(layer->property("visualsComplete").toBool(),
                     qPrintable(QStringLiteral("%1 of %2 visuals made").arg(layer->property("builtVisualCount").toInt())
                                .arg(mission->visualItems()->count())));
            for (int i = 0; i < clicks.count(); i++) {
                const VisualMissionItem* item = _visualItem(before + i);
                const QString name = QStringLiteral("missionItemIndicator_%1").arg(item->sequenceNumber());
                QQuickItem* label = nullptr;
                QVERIFY2(QTest::qWaitFor([&]() {
                    label = qobject_cast<QQuickItem*>(VntQmlTest::findItem(_map(), name));
                    return label && label->isVisible() && label->width() > 0;
                }, kVntWaitMs), qPrintable(name));
                const QRectF drawn = label->mapRectToScene(QRectF(0, 0, label->width(), label->height())).adjusted(-2, -2, 2, 2);
                const QPointF clicked = _map()->mapToScene(clicks[i]);
                QVERIFY2(drawn.contains(clicked), qPrintable(QStringLiteral("%1 drawn at %2,%3 %4 x %5, clicked at %6,%7").arg(name)
                                                             .arg(drawn.x()).arg(drawn.y()).arg(drawn.width()).arg(drawn.height())
                                                             .arg(clicked.x()).arg(clicked.y())));
            }
        }
        _master()->removeAll();
        QVERIFY(_waitPlanVisuals());
        QCOMPARE(mission->visualItems()->count(), 1);
    }

    // The first click on an empty plan that needs a takeoff places the
    // takeoff and its launch position there; every further click adds a
    // waypoint at the clicked point after the selected item, and selects it.
    void clickAddsWaypointAfterSelected()
    {
        MissionController* mission = _mission();
        const double tolerance = 3 * _metersPerPixel();

        if (mission->onlyInsertTakeoffValid()) {
            const QPointF launch = _freeMapPoint(0.1, 0.1);
            _clickMap(launch);
            QCOMPARE(mission->visualItems()->count(), 2);
            VisualMissionItem* takeoff = _visualItem(1);
            QVERIFY(takeoff->isTakeoffItem());
            QVERIFY(takeoff->isCurrentItem());
            QVERIFY(!takeoff->wizardMode());
            QCOMPARE(takeoff->readyForSaveState(), VisualMissionItem::ReadyForSave);
            // The planned home follows a moment later.
            QVERIFY(QTest::qWaitFor([&]() { return _near(mission->plannedHomePosition(), _toCoordinate(launch), tolerance); }, kVntWaitMs));
            QVERIFY(_near(takeoff->coordinate(), _toCoordinate(launch), tolerance));
        }

        const QPointF first = _freeMapPoint(0.2, 0.3);
        const int before = mission->visualItems()->count();
        _clickMap(first);
        QCOMPARE(mission->visualItems()->count(), before + 1);
        const int afterFirst = before + 1;
        VisualMissionItem* waypoint1 = _visualItem(afterFirst - 1);
        QCOMPARE(waypoint1->property("command").toInt(), cmdNavWaypoint);
        QVERIFY2(_near(waypoint1->coordinate(), _toCoordinate(first), tolerance),
                 qPrintable(QStringLiteral("%1 m from the click").arg(waypoint1->coordinate().distanceTo(_toCoordinate(first)))));
        QVERIFY(waypoint1->isCurrentItem());

        const QPointF second = _freeMapPoint(0.8, 0.3);
        _clickMap(second);
        QCOMPARE(mission->visualItems()->count(), afterFirst + 1);
        VisualMissionItem* waypoint2 = _visualItem(afterFirst);
        QVERIFY(_near(waypoint2->coordinate(), _toCoordinate(second), tolerance));
        QVERIFY(waypoint2->isCurrentItem());

        // Selecting the first waypoint puts the next one between the two.
        mission->setCurrentPlanViewSeqNum(waypoint1->sequenceNumber(), false);
        const QPointF between = _freeMapPoint(0.5, 0.6);
        _clickMap(between);
        QCOMPARE(mission->visualItems()->count(), afterFirst + 2);
        VisualMissionItem* inserted = _visualItem(afterFirst);
        QVERIFY(_near(inserted->coordinate(), _toCoordinate(between), tolerance));
        QCOMPARE(_visualItem(afterFirst + 1), waypoint2);
        QCOMPARE(inserted->sequenceNumber(), waypoint1->sequenceNumber() + 1);
        QVERIFY(inserted->isCurrentItem());

        // The item list shows every item; only the selected one opens its editor.
        QObject* list = _item(QStringLiteral("missionItemList"));
        QVERIFY(list);
        QCOMPARE(list->property("count").toInt(), mission->visualItems()->count());
        QQuickItem* selectedRow = nullptr;
        QQuickItem* otherRow = nullptr;
        QVERIFY(QTest::qWaitFor([&]() {
            selectedRow = qobject_cast<QQuickItem*>(_item(QStringLiteral("missionItemRow_%1").arg(afterFirst)));
            otherRow = qobject_cast<QQuickItem*>(_item(QStringLiteral("missionItemRow_%1").arg(afterFirst + 1)));
            return selectedRow && otherRow && selectedRow->height() > 2 * otherRow->height();
        }, kVntWaitMs));
        QVERIFY(VntQmlTest::findItem(selectedRow, QStringLiteral("simpleItemEditor")));
        QVERIFY(!VntQmlTest::findItem(otherRow, QStringLiteral("simpleItemEditor")));
    }

    // The selected item's handle moves it; its altitude stays.
    void dragMovesSelectedItem()
    {
        MissionController* mission = _mission();
        VisualMissionItem* item = mission->currentPlanViewItem();
        QVERIFY(item && item->specifiesCoordinate());
        const QGeoCoordinate before = item->coordinate();
        QQuickItem* handle = nullptr;
        const QString name = QStringLiteral("missionItemDrag_%1").arg(item->sequenceNumber());
        QVERIFY(QTest::qWaitFor([&]() {
            handle = qobject_cast<QQuickItem*>(VntQmlTest::findItem(_map(), name));
            return handle && handle->width() > 0;
        }, kVntWaitMs));

        const QPointF from = _fromCoordinate(before);
        const QPointF delta(80, 50);
        _drag(handle, delta);
        const QGeoCoordinate expected = _toCoordinate(from + delta);
        QVERIFY2(_near(item->coordinate(), expected, 4 * _metersPerPixel()),
                 qPrintable(QStringLiteral("%1 m from where it was dropped, %2 m from where it was")
                            .arg(item->coordinate().distanceTo(expected)).arg(item->coordinate().distanceTo(before))));
        QVERIFY(item->coordinate().distanceTo(before) > 20 * _metersPerPixel());
        QCOMPARE(item->coordinate().altitude(), before.altitude());

        // The handle followed: a second drag starts where the item is now.
        const QGeoCoordinate moved = item->coordinate();
        _drag(handle, QPointF(-40, 0));
        QVERIFY(_near(item->coordinate(), _toCoordinate(_fromCoordinate(moved) + QPointF(-40, 0)), 4 * _metersPerPixel()));
    }

    // A waypoint's editor names its altitude once (the row with the altitude
    // mode), next to its latitude and longitude; the raw editor keeps its
    // own "Alt/Z" field.
    void editorShowsAltitudeOnce()
    {
        MissionController* mission = _mission();
        QVERIFY(QTest::qWaitFor([this]() { return _item(QStringLiteral("simpleItemEditor")) != nullptr; }, kVntWaitMs));
        VisualMissionItem* current = mission->currentPlanViewItem();
        QVERIFY(current);
        QCOMPARE(current->property("command").toInt(), int(cmdNavWaypoint));
        auto* editor = qobject_cast<QQuickItem*>(_item(QStringLiteral("simpleItemEditor")));
        QVERIFY(editor);
        const auto shownTexts = [editor]() {
            QStringList texts;
            QList<QQuickItem*> items{ editor };
            while (!items.isEmpty()) {
                QQuickItem* item = items.takeFirst();
                if (!item->isVisible() || item->width() <= 0) {
                    continue;
                }
                if (item->inherits("QQuickText")) {
                    texts << item->property("text").toString();
                }
                items.append(item->childItems());
            }
            return texts;
        };
        QTRY_VERIFY2(shownTexts().contains(QStringLiteral("Latitude")), qPrintable(shownTexts().join('|')));
        QVERIFY2(shownTexts().contains(QStringLiteral("Longitude")), qPrintable(shownTexts().join('|')));
        QVERIFY2(shownTexts().count(QStringLiteral("Altitude")) == 1, qPrintable(shownTexts().join('|')));
        QVERIFY(_item(QStringLiteral("altitudeField")));

        if (current->property("friendlyEditAllowed").toBool()) {
            current->setProperty("rawEdit", true);
            QTRY_VERIFY2(shownTexts().contains(QStringLiteral("Alt/Z")), qPrintable(shownTexts().join('|')));
            current->setProperty("rawEdit", false);
            QTRY_VERIFY2(shownTexts().contains(QStringLiteral("Latitude")), qPrintable(shownTexts().join('|')));
        }
    }

    // The selected item's editor shows in the panel; the delete button removes the item.
    void editorAndDelete()
    {
        MissionController* mission = _mission();
        QVERIFY(QTest::qWaitFor([this]() { return _item(QStringLiteral("simpleItemEditor")) != nullptr; }, kVntWaitMs));
        QObject* commandButton = _item(QStringLiteral("commandButton"));
        QVERIFY(commandButton);
        QCOMPARE(commandButton->property("text").toString(), mission->currentPlanViewItem()->commandName());

        // The command picker lists the vehicle's commands; a click on one
        // gives the item that command.
        VisualMissionItem* current = mission->currentPlanViewItem();
        QMetaObject::invokeMethod(commandButton, "clicked");
        QObject* picker = nullptr;
        QVERIFY(QTest::qWaitFor([&]() {
            picker = _item(QStringLiteral("missionCommandPicker"));
            return picker && picker->property("opened").toBool();
        }, kVntWaitMs));
        auto* commandList = qobject_cast<QQuickItem*>(VntQmlTest::findItem(picker->property("contentItem").value<QObject*>(), QStringLiteral("commandList")));
        if (!commandList) {
            commandList = qobject_cast<QQuickItem*>(_item(QStringLiteral("commandList")));
        }
        QVERIFY(commandList);
        const QVariantList commands = picker->property("_commands").toList();
        QVERIFY(commands.count() > 1);
        int row = -1;
        for (int i = 0; i < commands.count() && row < 0; i++) {
            if (commands[i].value<QObject*>()->property("command").toInt() != cmdNavWaypoint) {
                row = i;
            }
        }
        QVERIFY(row >= 0);
        const int picked = commands[row].value<QObject*>()->property("command").toInt();
        QMetaObject::invokeMethod(commandList, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 0));
        QQuickItem* rowItem = nullptr;
        QMetaObject::invokeMethod(commandList, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, rowItem), Q_ARG(int, row));
        QVERIFY(rowItem);
        QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier,
                          rowItem->mapToScene(QPointF(rowItem->width() / 2, rowItem->height() / 2)).toPoint());
        QVERIFY(QTest::qWaitFor([current, picked]() { return current->property("command").toInt() == picked; }, kVntWaitMs));
        QVERIFY(!picker->property("opened").toBool());
        current->setProperty("command", cmdNavWaypoint);

        const int count = mission->visualItems()->count();
        VisualMissionItem* last = _visualItem(count - 1);
        QObject* deleteButton = _item(QStringLiteral("deleteItem_%1").arg(count - 1));
        QVERIFY(deleteButton);
        QMetaObject::invokeMethod(deleteButton, "clicked");
        QCOMPARE(mission->visualItems()->count(), count - 1);
        for (int i = 0; i < mission->visualItems()->count(); i++) {
            QVERIFY(_visualItem(i) != last);
        }
        // The last one is back, for the upload.
        _clickMap(_freeMapPoint(0.9, 0.8));
        QCOMPARE(mission->visualItems()->count(), count);
    }

    // A polygon fence from the fence panel shows on the map; its corners drag.
    void fencePolygonOnMap()
    {
        GeoFenceController* fence = _master()->geoFenceController();
        _planView()->setProperty("editingLayer", 1);
        QObject* add = nullptr;
        QVERIFY(QTest::qWaitFor([&]() { return (add = _item(QStringLiteral("addPolygonFence"))) != nullptr; }, kVntWaitMs));
        QMetaObject::invokeMethod(add, "clicked");
        QCOMPARE(fence->polygons()->count(), 1);
        QVERIFY(QTest::qWaitFor([this]() { return VntQmlTest::findItem(_map(), QStringLiteral("fencePolygon0Area")) != nullptr; }, kVntWaitMs));

        auto* polygon = fence->polygons()->value<VntMapPolygon*>(0);
        QVERIFY(polygon->interactive());
        // A part of the visible map, clear of the editing panel.
        auto* panel = qobject_cast<QQuickItem*>(_item(QStringLiteral("planEditPanel")));
        QVERIFY(panel);
        const double panelLeft = _map()->mapFromItem(panel, QPointF(0, 0)).x();
        for (int i = 0; i < polygon->count(); i++) {
            const QPointF corner = _fromCoordinate(polygon->vertexCoordinate(i));
            QVERIFY2(corner.x() > 0 && corner.x() < panelLeft && corner.y() > 0 && corner.y() < _map()->height(),
                     qPrintable(QStringLiteral("corner %1 at %2,%3, panel at %4").arg(i).arg(corner.x()).arg(corner.y()).arg(panelLeft)));
        }
        QQuickItem* vertex = nullptr;
        // Found once laid out on the map.
        QVERIFY(QTest::qWaitFor([&]() {
            vertex = qobject_cast<QQuickItem*>(VntQmlTest::findItem(_map(), QStringLiteral("fencePolygon0Vertex_0")));
            return vertex && vertex->width() > 0;
        }, kVntWaitMs));
        QVERIFY(VntQmlTest::findItem(_map(), QStringLiteral("fencePolygon0Vertex_3Marker")));
        QVERIFY(VntQmlTest::findItem(_map(), QStringLiteral("fencePolygon0Split_1Marker")));
        const QGeoCoordinate before = polygon->vertexCoordinate(0);
        const QPointF delta(-30, -30);
        _drag(vertex, delta);
        QVERIFY(_near(polygon->vertexCoordinate(0), _toCoordinate(_fromCoordinate(before) + delta), 4 * _metersPerPixel()));

        // Back to the mission: the fence leaves editing.
        _planView()->setProperty("editingLayer", 0);
        QVERIFY(!polygon->interactive());
        // Its handles leave the map, the area stays.
        QVERIFY(QTest::qWaitFor([this]() {
            for (const QString& name : { QStringLiteral("fencePolygon0Vertex_0"), QStringLiteral("fencePolygon0Vertex_3Marker"),
                                         QStringLiteral("fencePolygon0Split_1Marker") }) {
                if (VntQmlTest::findItem(_map(), name)) {
                    return false;
                }
            }
            return true;
        }, kVntWaitMs));
        QObject* area = VntQmlTest::findItem(_map(), QStringLiteral("fencePolygon0Area"));
        QVERIFY(area);

        // The border is drawn in its full colour, only the interior see-through
        // (the whole polygon's opacity left the border a faint line).
        QObject* border = area->property("border").value<QObject*>();
        QVERIFY(border);
        const QColor borderColour = border->property("color").value<QColor>();
        const QPointF edgeMiddle = (_fromCoordinate(polygon->vertexCoordinate(1)) + _fromCoordinate(polygon->vertexCoordinate(2))) / 2;
        const auto nearBorderColour = [&]() {
            const QImage image = VntPixelChecks::grabItem(_map());
            for (int dx = -2; dx <= 2; dx++) {
                for (int dy = -2; dy <= 2; dy++) {
                    const QColor pixel = image.pixelColor(int(edgeMiddle.x()) + dx, int(edgeMiddle.y()) + dy);
                    if (qAbs(pixel.red() - borderColour.red()) + qAbs(pixel.green() - borderColour.green())
                            + qAbs(pixel.blue() - borderColour.blue()) < 60) {
                        return true;
                    }
                }
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(nearBorderColour(), kVntWaitMs);
    }

    // In the rally layer a click adds a rally point there, which becomes the current one.
    void clickAddsRallyPoint()
    {
        RallyPointController* rally = _master()->rallyPointController();
        _planView()->setProperty("editingLayer", 2);
        const int before = rally->points()->count();
        const QPointF point = _freeMapPoint(0.3, 0.9);
        const int missionCount = _mission()->visualItems()->count();
        _clickMap(point);
        QCOMPARE(rally->points()->count(), before + 1);
        QCOMPARE(_mission()->visualItems()->count(), missionCount);
        auto* added = rally->points()->value<RallyPoint*>(before);
        QCOMPARE(rally->currentRallyPoint(), added);
        QVERIFY(_near(added->coordinate(), _toCoordinate(point), 3 * _metersPerPixel()));
        QVERIFY(QTest::qWaitFor([this]() { return VntQmlTest::findItem(_map(), QStringLiteral("rallyPointDrag")) != nullptr; }, kVntWaitMs));
        _planView()->setProperty("editingLayer", 0);
        QVERIFY(QTest::qWaitFor([this]() { return VntQmlTest::findItem(_map(), QStringLiteral("rallyPointDrag")) == nullptr; }, kVntWaitMs));
    }

    // The tool bar shows the mission's length and the selected leg, and
    // follows the plan's changes.
    void statisticsFollowThePlan()
    {
        MissionController* mission = _mission();
        QObject* distance = _item(QStringLiteral("missionDistanceValue"));
        QObject* time = _item(QStringLiteral("missionTimeValue"));
        QVERIFY(distance && time);
        QVERIFY(QTest::qWaitFor([mission]() { return mission->property("missionDistance").toDouble() > 0; }, kVntWaitMs));
        const QString before = distance->property("text").toString();
        QVERIFY2(before != QStringLiteral("-.-"), qPrintable(before));
        const QString timeBefore = time->property("text").toString();

        // A waypoint far out makes the mission longer.
        _clickMap(_freeMapPoint(1.0, 1.0));
        QVERIFY(QTest::qWaitFor([distance, before]() { return distance->property("text").toString() != before; }, kVntWaitMs));
        QVERIFY(time->property("text").toString() != timeBefore);
        QObject* leg = _item(QStringLiteral("selectedItemStatistics"));
        QVERIFY(leg && leg->property("visible").toBool());
        QVERIFY(mission->currentPlanViewItem()->distance() > 0);
    }

    // Save As and Open from the file menu open the platform dialog in the
    // missions folder, also when the save folder's name holds characters
    // that a URL reserves (the dialog then fell back to the working folder).
    void planFileDialogOpensInMissions()
    {
        PlanMasterController* master = _master();
        QVERIFY(master->containsItems());
        AppSettings* settings = vntApp()->toolbox()->settingsManager()->appSettings();
        const QVariant savePath = settings->savePath()->rawValue();
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString odd = home.filePath(QStringLiteral("Plans #7 %41?"));
        QVERIFY(QDir().mkpath(odd));
        settings->savePath()->setRawValue(odd);
        const QString missions = QDir::cleanPath(settings->missionSavePath());
        QCOMPARE(missions, QDir::cleanPath(odd + QStringLiteral("/Missions")));
        QVERIFY(QFileInfo(missions).isDir());

        for (const char* entry : { "planSaveAs", "planOpen" }) {
            QObject* item = _item(QString::fromLatin1(entry));
            QVERIFY2(item && item->property("enabled").toBool(), entry);
            QVERIFY(QMetaObject::invokeMethod(item, "triggered"));
            QFileDialog* dialog = VntFileDialogChecks::shownFileDialog();
            QVERIFY2(dialog, entry);
            QCOMPARE(QDir::cleanPath(dialog->directory().absolutePath()), missions);
            dialog->reject();
            QTRY_VERIFY(!dialog->isVisible());
        }
        settings->savePath()->setRawValue(savePath);
    }

    // Save As from the file menu writes the plan with the plan suffix added;
    // Open brings it back after the plan was cleared.
    void saveAndOpenPlan()
    {
        PlanMasterController* master = _master();
        MissionController* mission = _mission();
        QObject* dialog = _item(QStringLiteral("planFileDialog"));
        QVERIFY(dialog);
        const int items = mission->visualItems()->count();
        const int fencePolygons = master->geoFenceController()->polygons()->count();
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString chosen = folder.filePath(QStringLiteral("field"));
        dialog->setProperty("saveKml", false);
        dialog->setProperty("saveExtension", master->fileExtension());
        QMetaObject::invokeMethod(dialog, "acceptedForSave", Q_ARG(QString, chosen));
        const QString written = chosen + QStringLiteral(".plan");
        QVERIFY2(QFileInfo::exists(written), qPrintable(written));
        QCOMPARE(master->currentPlanFile(), written);
        QObject* fileName = _item(QStringLiteral("planFileName"));
        QCOMPARE(fileName->property("text").toString(), QStringLiteral("field.plan"));

        master->removeAll();
        QCOMPARE(mission->visualItems()->count(), 1);
        QMetaObject::invokeMethod(dialog, "acceptedForLoad", Q_ARG(QString, written));
        QVERIFY(QTest::qWaitFor([mission, items]() { return mission->visualItems()->count() == items; }, kVntWaitMs));
        QCOMPARE(master->geoFenceController()->polygons()->count(), fencePolygons);
        QObject* list = _item(QStringLiteral("missionItemList"));
        QCOMPARE(list->property("count").toInt(), items);
    }

    // A survey inserted from the pattern tools gets its area from the shape
    // tools, shows its transects, and its corners drag; deleted again after.
    void surveyShowsTransects()
    {
        MissionController* mission = _mission();
        const QString survey = mission->surveyComplexItemName();
        QVERIFY(mission->complexMissionItemNames().contains(survey));
        // Appended after the last item: a pattern without its area yet has no
        // mission items of its own, and shares its sequence number with an
        // item after it.
        mission->setCurrentPlanViewSeqNum(_visualItem(mission->visualItems()->count() - 1)->sequenceNumber(), false);
        QVariant result;
        QMetaObject::invokeMethod(_planView(), "insertPattern", Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, survey));
        auto* item = qobject_cast<ComplexMissionItem*>(result.value<QObject*>());
        QVERIFY(item);
        QCOMPARE(mission->currentPlanViewItem(), item);
        QObject* tools = _item(QStringLiteral("patternShapeTools"));
        QVERIFY(tools && tools->property("visible").toBool());
        QObject* basic = _item(QStringLiteral("patternBasicShape"));
        QVERIFY(basic);
        QMetaObject::invokeMethod(basic, "clicked");
        auto* polygon = item->property("surveyAreaPolygon").value<VntMapPolygon*>();
        QVERIFY(polygon);
        QCOMPARE(polygon->count(), 4);
        QVERIFY(polygon->interactive());
        QVERIFY(!item->wizardMode());
        QVERIFY(QTest::qWaitFor([item]() { return item->flightPathSegments()->count() > 0; }, kVntWaitMs));
        if (item->metaObject()->indexOfProperty("visualTransectPoints") >= 0) {
            QVERIFY(item->property("visualTransectPoints").toList().count() >= 4);
        }

        // A corner handle reshapes the area.
        QQuickItem* corner = nullptr;
        QVERIFY(QTest::qWaitFor([&]() {
            corner = qobject_cast<QQuickItem*>(VntQmlTest::findItem(_map(), QStringLiteral("patternPolygonVertex_2")));
            return corner && corner->width() > 0;
        }, kVntWaitMs));
        const QGeoCoordinate before = polygon->vertexCoordinate(2);
        _drag(corner, QPointF(40, 40));
        QVERIFY(_near(polygon->vertexCoordinate(2), _toCoordinate(_fromCoordinate(before) + QPointF(40, 40)), 4 * _metersPerPixel()));
        _saveScreenshot(QStringLiteral("PlanViewSurvey.png"));

        // Another selection ends the shape's editing.
        mission->setCurrentPlanViewSeqNum(0, false);
        QVERIFY(!polygon->interactive());
        QVERIFY(!tools->property("visible").toBool());
        mission->removeVisualItem(mission->visualItems()->indexOf(item));
    }

    void patternsDrawOneIndexLabel_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::newRow("survey")         << _mission()->surveyComplexItemName();
        QTest::newRow("corridor scan")  << _mission()->corridorScanComplexItemName();
        QTest::newRow("structure scan") << _mission()->structureScanComplexItemName();
    }

    // A pattern is one item of the plan: however many points it flies, the
    // map draws its shape and path with a single index label (its number, at
    // its entry point), not a numbered circle per point.
    void patternsDrawOneIndexLabel()
    {
        QFETCH(QString, pattern);
        MissionController* mission = _mission();
        QVERIFY2(mission->complexMissionItemNames().contains(pattern), qPrintable(pattern));
        // Counted once every item of the plan has its visual (they are made
        // a few at a time, also after the plan was opened again).
        QVERIFY(_waitPlanVisuals());
        const int labelsBefore = _indexLabels().count();
        mission->setCurrentPlanViewSeqNum(_visualItem(mission->visualItems()->count() - 1)->sequenceNumber(), false);
        QVariant result;
        QMetaObject::invokeMethod(_planView(), "insertPattern", Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, pattern));
        auto* item = qobject_cast<ComplexMissionItem*>(result.value<QObject*>());
        QVERIFY(item);
        QMetaObject::invokeMethod(_planView(), "setBasicPatternShape");
        QVERIFY(QTest::qWaitFor([item]() { return item->flightPathSegments()->count() > 0 && !item->isIncomplete(); }, kVntWaitMs));
        // It flies several points of its own.
        QVERIFY2(item->lastSequenceNumber() >= item->sequenceNumber() + 3,
                 qPrintable(QStringLiteral("%1 to %2").arg(item->sequenceNumber()).arg(item->lastSequenceNumber())));

        QVERIFY(_waitPlanVisuals());
        QVERIFY(QTest::qWaitFor([&]() { return _indexLabels().count() == labelsBefore + 1; }, kVntWaitMs));
        QTest::qWait(300);
        const QList<QQuickItem*> labels = _indexLabels();
        QCOMPARE(labels.count(), labelsBefore + 1);
        // A label hangs under its map item (the holder with a coordinate).
        auto holderOf = [](QQuickItem* label) {
            QQuickItem* holder = label->parentItem();
            while (holder && !holder->property("coordinate").isValid()) {
                holder = holder->parentItem();
            }
            return holder;
        };
        QQuickItem* label = nullptr;
        for (QQuickItem* candidate : labels) {
            QQuickItem* holder = holderOf(candidate);
            if (holder && holder->objectName() == QLatin1String("patternIndexLabel")) {
                QVERIFY2(!label, "two pattern labels");
                label = candidate;
            }
            // Whatever else is labelled, no label carries one of the pattern's inner numbers.
            const QString shown = candidate->property("shownIndex").toString();
            bool number = false;
            const int index = shown.toInt(&number);
            QVERIFY2(!number || index <= item->sequenceNumber() || index > item->lastSequenceNumber(), qPrintable(shown));
        }
        QVERIFY(label);
        QCOMPARE(label->property("shownIndex").toString(), QString::number(item->sequenceNumber()));
        QQuickItem* holder = holderOf(label);
        QVERIFY(holder);
        QVERIFY(_near(holder->property("coordinate").value<QGeoCoordinate>(), item->coordinate(), 1));
        _saveScreenshot(QStringLiteral("PlanViewPattern_%1.png").arg(QString(QTest::currentDataTag()).replace(' ', '_')));

        mission->removeVisualItem(mission->visualItems()->indexOf(item));
        QVERIFY(QTest::qWaitFor([&]() { return _indexLabels().count() == labelsBefore; }, kVntWaitMs));
    }

    // Upload to a simulated vehicle: the tool bar reports it, the vehicle
    // holds the mission, and the fly view shows it.
    void uploadToVehicle()
    {
        MissionController* mission = _mission();
        PlanMasterController* master = _master();
        // An unsaved change, so that the view asks what to do with the plan.
        _clickMap(_freeMapPoint(0.6, 0.1));
        QVERIFY(master->dirty());
        _vehicle = std::make_unique<ConnectedVehicle>();
        QVERIFY(_vehicle->connect(1, [this](SimulatedVehicle* sim) {
            sim->answerConnectRequests(0x4 | 0x2000 | 0x4000 | 0x8000);
            _server = new SimulatedMissionServer(sim);
        }));
        QVERIFY(QTest::qWaitFor([master]() { return !master->offline(); }, kVntWaitMs));
        // The plan has unsaved changes: the view asks what to keep; keep it.
        QObject* prompt = nullptr;
        QVERIFY(QTest::qWaitFor([&]() {
            prompt = _item(QStringLiteral("planUsagePrompt"));
            return prompt && prompt->property("opened").toBool();
        }, 5000));
        QMetaObject::invokeMethod(prompt, "close");
        QVERIFY(QTest::qWaitFor([master]() { return !master->syncInProgress(); }, kVntWaitMs));
        QVERIFY(mission->visualItems()->count() > 2);

        // What the vehicle should hold: the plan's items after the home.
        QList<int> expectedCommands;
        {
            QObject holder;
            QList<MissionItem*> items;
            for (int i = 1; i < mission->visualItems()->count(); i++) {
                _visualItem(i)->appendMissionItems(items, &holder);
            }
            for (const MissionItem* item : qAsConst(items)) {
                expectedCommands.append(int(item->command()));
            }
        }
        QVERIFY(expectedCommands.contains(cmdNavTakeoff));

        QObject* upload = _item(QStringLiteral("uploadButton"));
        QVERIFY(upload);
        QVERIFY(upload->property("enabled").toBool());
        QMetaObject::invokeMethod(upload, "clicked");
        QObject* status = _item(QStringLiteral("transferStatus"));
        QVERIFY(status);
        QVERIFY(QTest::qWaitFor([status]() { return status->property("text").toString() == QStringLiteral("Upload complete"); }, kVntWaitMs));
        QVERIFY(!master->dirty());
        QList<int> heldCommands;
        for (const SimulatedMissionServer::Item& item : _server->items(missionTypeMission)) {
            heldCommands.append(int(item.command));
        }
        QCOMPARE(heldCommands, expectedCommands);

        _saveScreenshot(QStringLiteral("PlanView.png"));
    }

    // A vehicle that refuses an item: the tool bar says the upload failed,
    // the plan stays unsent (dirty) and the error reaches the operator.
    void uploadFailureShown()
    {
        PlanMasterController* master = _master();
        QVERIFY(_server);
        // A message the connected vehicle brought (shown over the map, taking
        // its clicks) is read and closed first.
        QVERIFY(_closeMessages());
        _clickMap(_freeMapPoint(0.7, 0.9));
        QVERIFY(master->dirty());
        _server->setRefuseItem(1, 1 /* MAV_MISSION_ERROR */);
        const int messagesBefore = VntQmlTest::appMessages().count();
        QObject* upload = _item(QStringLiteral("uploadButton"));
        QMetaObject::invokeMethod(upload, "clicked");
        QObject* status = _item(QStringLiteral("transferStatus"));
        QVERIFY(QTest::qWaitFor([status]() { return status->property("text").toString() == QStringLiteral("Upload failed"); }, kVntWaitMs));
        QVERIFY(master->dirty());
        QVERIFY(VntQmlTest::appMessages().count() > messagesBefore);
        _server->setRefuseItem(-1, 0);

        // Sent again once the vehicle takes it.
        QMetaObject::invokeMethod(upload, "clicked");
        QVERIFY(QTest::qWaitFor([status]() { return status->property("text").toString() == QStringLiteral("Upload complete"); }, kVntWaitMs));
        QVERIFY(!master->dirty());

        // The operator reads the errors (the mission's and the fence's: the
        // vehicle refused the first item of both) and closes them.
        QVERIFY(_closeMessages());
    }

    // The fly view shows what the vehicle holds, read-only.
    void flyViewShowsVehicleMission()
    {
        QVERIFY(_vehicle);
        QObject* flyController = _item(QStringLiteral("flyPlanMasterController"));
        QVERIFY(flyController);
        auto* flyMission = qobject_cast<PlanMasterController*>(flyController)->missionController();
        QVERIFY(QTest::qWaitFor([flyMission]() { return flyMission->visualItems()->count() > 2; }, kVntWaitMs));
        QMetaObject::invokeMethod(_window, "showFlyView");
        QObject* flyView = _window->property("flyView").value<QObject*>();
        QVERIFY(QTest::qWaitFor([flyView]() { return VntQmlTest::findItem(flyView, QStringLiteral("missionItemIndicator_2")) != nullptr; }, kVntWaitMs));
        QVERIFY(!VntQmlTest::findItem(flyView, QStringLiteral("missionItemDrag_2")));
        // The geofence and the rally point the vehicle holds (sent with the
        // plan), drawn for the operator.
        if (_master()->geoFenceController()->supported()) {
            QTRY_VERIFY(VntQmlTest::findItem(flyView, QStringLiteral("flyFencePolygon")) != nullptr);
        }
        if (_master()->rallyPointController()->supported()) {
            QTRY_VERIFY(VntQmlTest::findItem(flyView, QStringLiteral("flyRallyPoint")) != nullptr);
        }
        // Looked at where the mission is, for the picture.
        if (QObject* flyMap = VntQmlTest::findItem(flyView, QStringLiteral("MorvikViewMapping1Map"))) {
            const auto* first = qobject_cast<VisualMissionItem*>(flyMission->visualItems()->get(1));
            if (first) {
                QMetaObject::invokeMethod(flyMap, "locateTarget", Q_ARG(QVariant, QVariant::fromValue(first->coordinate())),
                                          Q_ARG(QVariant, 16));
            }
        }
        _saveScreenshot(QStringLiteral("FlyViewFenceRally.png"));
        QMetaObject::invokeMethod(_window, "showPlanView");
    }

    // The vehicle holds the survey flown as many waypoints: seen from afar
    // their labels would print over one another. The fly view shows those
    // that keep clear of each other, fewer the farther out, all of them
    // close up.
    void flyViewDenseLabelsKeepClear()
    {
        QVERIFY(_vehicle && _server);
        QObject* flyController = _item(QStringLiteral("flyPlanMasterController"));
        QVERIFY(flyController);
        auto* flyMission = qobject_cast<PlanMasterController*>(flyController)->missionController();
        // A survey as the vehicle holds it: 30 transects 200 m long and 15 m
        // apart, flown back and forth, read back from the vehicle.
        const QList<SimulatedMissionServer::Item> held = _server->items(missionTypeMission);
        QList<SimulatedMissionServer::Item> survey;
        const QGeoCoordinate origin = _vehicle->vehicle->homePosition().isValid() ? _vehicle->vehicle->homePosition()
                                                                                    : QGeoCoordinate(47.3977, 8.5456);
        for (int transect = 0; transect < 30; transect++) {
            for (int end = 0; end < 2; end++) {
                const bool east = (transect % 2 == 0) == (end == 1);
                const QGeoCoordinate point = origin.atDistanceAndAzimuth(15.0 * transect, 0).atDistanceAndAzimuth(east ? 200 : 0, 90);
                survey.append(waypointItem(survey.count(), point));
            }
        }
        _server->setItems(missionTypeMission, survey);
        struct RestorePlan {
            SimulatedMissionServer* server; QList<SimulatedMissionServer::Item> items; Vehicle* vehicle;
            ~RestorePlan() { server->setItems(missionTypeMission, items); vehicle->missionManager()->loadFromVehicle(); }
        } restore{ _server, held, _vehicle->vehicle };
        _vehicle->vehicle->missionManager()->loadFromVehicle();
        QVERIFY(QTest::qWaitFor([&]() { return flyMission->visualItems()->count() == survey.count() + 1; }, kVntWaitMs));
        const int count = flyMission->visualItems()->count();
        QMetaObject::invokeMethod(_window, "showFlyView");
        // The tests after this one work in the plan view, also when it fails.
        struct BackToPlanView {
            QQuickWindow* window;
            ~BackToPlanView() { QMetaObject::invokeMethod(window, "showPlanView"); }
        } backToPlanView{ _window };
        QObject* flyView = _window->property("flyView").value<QObject*>();
        auto* flyMap = qobject_cast<QQuickItem*>(VntQmlTest::findItem(flyView, QStringLiteral("MorvikViewMapping1Map")));
        QVERIFY(flyMap);
        QObject* map = flyMap->property("map").value<QObject*>();
        QVERIFY(map);
        // The layer makes the visuals a few at a time, the last queued first:
        // the last item's label says nothing about the others. All are there
        // once the layer says so.
        QObject* layer = VntQmlTest::findItem(flyView, QStringLiteral("flyMissionLayer"));
        QVERIFY(layer);
        QVERIFY2(QTest::qWaitFor([&]() { return layer->property("visualsComplete").toBool(); }, kVntWaitMs),
                 qPrintable(QStringLiteral("%1 of %2 visuals made").arg(layer->property("builtVisualCount").toInt()).arg(count)));
        QVERIFY(VntQmlTest::findItem(flyView, QStringLiteral("missionItemIndicator_%1").arg(count - 1)));
        // The layer lays its labels out again by a short timer after each zoom
        // change: idle, the labels shown are those of the zoom reached.
        QObject* layoutTimer = nullptr;
        for (QObject* child : layer->children()) {
            if (child->objectName() == QLatin1String("labelLayoutTimer")) {
                layoutTimer = child;
            }
        }
        QVERIFY(layoutTimer);

        // The labels on screen: their rectangles in the window.
        const auto shownLabels = [&]() {
            QList<QRectF> rects;
            for (int i = 1; i < count; i++) {
                auto* label = qobject_cast<QQuickItem*>(VntQmlTest::findItem(flyView, QStringLiteral("missionItemIndicator_%1").arg(i)));
                if (label && label->isVisible()) {
                    rects << label->mapRectToScene(QRectF(0, 0, label->width(), label->height()));
                }
            }
            return rects;
        };
        const auto overlapping = [](const QList<QRectF>& rects) {
            for (int i = 0; i < rects.count(); i++) {
                for (int j = i + 1; j < rects.count(); j++) {
                    if (rects[i].adjusted(1, 1, -1, -1).intersects(rects[j].adjusted(1, 1, -1, -1))) {
                        return QStringLiteral("%1,%2 and %3,%4").arg(rects[i].x()).arg(rects[i].y()).arg(rects[j].x()).arg(rects[j].y());
                    }
                }
            }
            return QString();
        };
        const auto* first = qobject_cast<VisualMissionItem*>(flyMission->visualItems()->get(1));
        QVERIFY(first);
        QList<int> shownAt;
        for (double zoom : { 14.0, 17.0, 21.0 }) {
            QMetaObject::invokeMethod(flyMap, "locateTarget", Q_ARG(QVariant, QVariant::fromValue(first->coordinate())), Q_ARG(QVariant, zoom));
            QTRY_COMPARE(map->property("zoomLevel").toDouble(), zoom);
            // The layout follows the zoom after a short pause.
            QTRY_VERIFY(!layoutTimer->property("running").toBool());
            QTRY_VERIFY2(overlapping(shownLabels()).isEmpty(), qPrintable(QStringLiteral("zoom %1: %2").arg(zoom).arg(overlapping(shownLabels()))));
            shownAt << shownLabels().count();
        }
        _saveScreenshot(QStringLiteral("FlyViewDenseLabels.png"));
        QVERIFY2(shownAt[0] >= 1 && shownAt[0] < shownAt[2] && shownAt[2] == count - 1,
                 qPrintable(QStringLiteral("%1 %2 %3 of %4").arg(shownAt[0]).arg(shownAt[1]).arg(shownAt[2]).arg(count - 1)));
    }

    // A plan longer than the fly view draws item by item (600 waypoints, a
    // survey 30 m apart read back from the vehicle) is shown as a window onto
    // it: labels for the items inside the map's view, not one per item, made
    // one a tick when asked to (the event loop runs between them), the path
    // as line pieces instead of a leg and an arrow per item. Moving the map
    // to the plan's other end shows that end's items instead.
    void flyViewLongPlanShowsItemsInView()
    {
        QVERIFY(_vehicle && _server);
        QObject* flyController = _item(QStringLiteral("flyPlanMasterController"));
        QVERIFY(flyController);
        auto* flyMission = qobject_cast<PlanMasterController*>(flyController)->missionController();
        QMetaObject::invokeMethod(_window, "showFlyView");
        struct BackToPlanView {
            QQuickWindow* window;
            ~BackToPlanView() { QMetaObject::invokeMethod(window, "showPlanView"); }
        } backToPlanView{ _window };
        QObject* flyView = _window->property("flyView").value<QObject*>();
        QObject* layer = VntQmlTest::findItem(flyView, QStringLiteral("flyMissionLayer"));
        QVERIFY(layer);
        auto* flyMap = qobject_cast<QQuickItem*>(VntQmlTest::findItem(flyView, QStringLiteral("MorvikViewMapping1Map")));
        QVERIFY(flyMap);
        auto* map = qobject_cast<QQuickItem*>(flyMap->property("map").value<QObject*>());
        QVERIFY(map);
        const int detailed = layer->property("detailedPlanItems").toInt();
        QVERIFY(detailed > 0 && detailed < 600);

        const QList<SimulatedMissionServer::Item> held = _server->items(missionTypeMission);
        constexpr int rows = 20;
        constexpr int columns = 30;
        const QGeoCoordinate origin(47.3977, 8.5456);
        QList<SimulatedMissionServer::Item> survey;
        QList<QGeoCoordinate> places;
        for (int row = 0; row < rows; row++) {
            for (int column = 0; column < columns; column++) {
                const int along = row % 2 == 0 ? column : columns - 1 - column;
                const QGeoCoordinate point = origin.atDistanceAndAzimuth(30.0 * row, 0).atDistanceAndAzimuth(30.0 * along, 90);
                survey.append(waypointItem(survey.count(), point));
                places.append(point);
            }
        }
        _server->setItems(missionTypeMission, survey);
        struct RestorePlan {
            SimulatedMissionServer* server; QList<SimulatedMissionServer::Item> items; Vehicle* vehicle; QObject* layer;
            ~RestorePlan()
            {
                layer->setProperty("visualSliceMsecs", 8);
                server->setItems(missionTypeMission, items);
                vehicle->missionManager()->loadFromVehicle();
            }
        } restore{ _server, held, _vehicle->vehicle, layer };

        // Looking at the plan's first corner, close up, before it arrives.
        QMetaObject::invokeMethod(flyMap, "locateTarget", Q_ARG(QVariant, QVariant::fromValue(places.first())), Q_ARG(QVariant, 19));
        QTRY_COMPARE(map->property("zoomLevel").toDouble(), 19.0);
        layer->setProperty("visualSliceMsecs", 0);
        // builtVisualCount on every pass of the event loop.
        QSet<int> seenCounts;
        QTimer pass;
        connect(&pass, &QTimer::timeout, this, [&]() { seenCounts.insert(layer->property("builtVisualCount").toInt()); });
        pass.start(0);
        _vehicle->vehicle->missionManager()->loadFromVehicle();
        QVERIFY(QTest::qWaitFor([&]() { return flyMission->visualItems()->count() == survey.count() + 1; }, kVntWaitMs));
        QVERIFY(layer->property("windowed").toBool());
        QVERIFY(QTest::qWaitFor([&]() { return layer->property("visualsComplete").toBool(); }, kVntWaitMs));
        pass.stop();

        // The item labels on the map and where they are drawn.
        const auto labels = [&]() {
            QMap<int, QRectF> shown;
            std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
                const QString name = item->objectName();
                if (name.startsWith(QLatin1String("missionItemIndicator_")) && item->isVisible()) {
                    shown.insert(name.mid(21).toInt(), item->mapRectToScene(QRectF(0, 0, item->width(), item->height())));
                }
                for (QQuickItem* child : item->childItems()) {
                    walk(child);
                }
            };
            walk(map);
            return shown;
        };
        const QRectF mapRect = map->mapRectToScene(QRectF(0, 0, map->width(), map->height()));
        const auto checkShown = [&](int mustShow, int mustNotShow) {
            const QMap<int, QRectF> shown = labels();
            QVERIFY2(shown.contains(mustShow), qPrintable(QStringLiteral("item %1 not drawn").arg(mustShow)));
            QVERIFY2(!shown.contains(mustNotShow), qPrintable(QStringLiteral("item %1 drawn").arg(mustNotShow)));
            // Only what the view shows, each label in the map's view.
            QVERIFY2(shown.count() < survey.count() / 2, qPrintable(QStringLiteral("%1 labels").arg(shown.count())));
            for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
                QVERIFY2(mapRect.adjusted(-it->width(), -it->height(), it->width(), it->height()).contains(it->center()),
                         qPrintable(QStringLiteral("item %1 drawn at %2,%3 outside the map").arg(it.key()).arg(it->x()).arg(it->y())));
            }
            QCOMPARE(layer->property("builtVisualCount").toInt(), shown.count());
        };
        checkShown(1, survey.count());
        if (QTest::currentTestFailed()) {
            return;
        }
        // Made one a tick: every count on the way was seen between two passes.
        const int built = layer->property("builtVisualCount").toInt();
        QVERIFY2(seenCounts.count() >= built, qPrintable(QStringLiteral("%1 counts seen for %2 labels").arg(seenCounts.count()).arg(built)));
        // One line in pieces, no legs.
        QVERIFY(VntQmlTest::findItem(map, QStringLiteral("missionPathPiece")));
        QVERIFY(!VntQmlTest::findItem(map, QStringLiteral("missionLeg")));
        _saveScreenshot(QStringLiteral("FlyViewLongPlan.png"));

        // The plan's far end.
        QMetaObject::invokeMethod(flyMap, "locateTarget", Q_ARG(QVariant, QVariant::fromValue(places.last())), Q_ARG(QVariant, 19));
        QTRY_VERIFY(labels().contains(survey.count()));
        QVERIFY(QTest::qWaitFor([&]() { return layer->property("visualsComplete").toBool(); }, kVntWaitMs));
        checkShown(survey.count(), 1);
    }

    // The DEM tools offer the three actions and the file dialog for GeoTIFF
    // files; an opened model is drawn as the outline of its valid heights,
    // which hides and shows again and goes with the file.
    void demFileOnMap()
    {
        QObject* dem = _dem();
        QVERIFY(dem);
        QObject* button = _item(QStringLiteral("demToolsButton"));
        QVERIFY(button && button->property("visible").toBool());
        QVERIFY(button->property("enabled").toBool());
        const QList<QPair<QString, QString>> entries = {
            { QStringLiteral("openDemFile"),      QStringLiteral("Open DEM File") },
            { QStringLiteral("clearDemFile"),     QStringLiteral("Clear DEM File") },
            { QStringLiteral("toggleDemVisible"), QStringLiteral("Hide/Show DEM") },
        };
        for (const auto& entry : entries) {
            QObject* item = _item(entry.first);
            QVERIFY2(item, qPrintable(entry.first));
            QCOMPARE(item->property("text").toString(), entry.second);
        }
        QObject* dialog = _item(QStringLiteral("demFileDialog"));
        QVERIFY(dialog);
        QCOMPARE(dialog->property("title").toString(), QStringLiteral("Select Dem File(.tif)"));
        QCOMPARE(dialog->property("nameFilters").toStringList(), dem->property("loadNameFilters").toStringList());
        QCOMPARE(dialog->property("nameFilters").toStringList(), QStringList{ QStringLiteral("Supported types (*.tif)") });

        // Nothing on the map before a file.
        QQuickItem* polygon = _demPolygon();
        QVERIFY(polygon);
        QVERIFY(!polygon->isVisible());

        // A model around the middle of the map.
        const QGeoCoordinate centre = _toCoordinate(QPointF(_map()->width() * 0.35, _map()->height() * 0.5));
        const quint32 width = 40;
        const quint32 height = 30;
        const double scaleX = 0.0002;
        const double scaleY = 0.00015;
        const double originLon = centre.longitude() - width * scaleX / 2;
        const double originLat = centre.latitude() + height * scaleY / 2;
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString file = folder.filePath(QStringLiteral("model.tif"));
        QVERIFY(writeFile(file, TiffWriter::write(demFixture(originLon, originLat, width, height, scaleX, scaleY))));

        // The window is served while the compressed rows decode, and the
        // button says that a file loads meanwhile.
        QStringList textsWhileLoading;
        QTimer watcher;
        watcher.setInterval(0);
        connect(&watcher, &QTimer::timeout, this, [&]() {
            if (!button->property("enabled").toBool()) {
                textsWhileLoading.append(button->property("text").toString());
            }
        });
        watcher.start();
        const int messagesBefore = VntQmlTest::appMessages().count();
        _openDem(file);
        _expectMessage(messagesBefore, QStringLiteral("Message dialog: DEM - DEM file parse success"));
        watcher.stop();
        QVERIFY(!textsWhileLoading.isEmpty());
        QCOMPARE(textsWhileLoading.first(), QStringLiteral("Loading DEM..."));
        QCOMPARE(button->property("text").toString(), QStringLiteral("DEM"));
        QVERIFY(button->property("enabled").toBool());
        // Every row holds valid heights: a western and an eastern point each.
        const QVariantList outline = dem->property("cornerCoordinates").toList();
        QCOMPARE(outline.count(), int(2 * height));
        QVERIFY(QTest::qWaitFor([&]() { return _path(polygon).count() == outline.count(); }, kVntWaitMs));
        QVERIFY(polygon->isVisible());
        const QVariantList path = _path(polygon);
        for (int i = 0; i < path.count(); i++) {
            QVERIFY2(_near(path[i].value<QGeoCoordinate>(), outline[i].value<QGeoCoordinate>(), 0.01), qPrintable(QString::number(i)));
        }
        // It starts at the model's north-west corner, where the map shows it.
        const QGeoCoordinate northWest(originLat, originLon);
        QVERIFY(_near(path.first().value<QGeoCoordinate>(), northWest, 0.01));

        _triggerDemMenu(QStringLiteral("toggleDemVisible"));
        QVERIFY(!polygon->isVisible());
        _triggerDemMenu(QStringLiteral("toggleDemVisible"));
        QVERIFY(polygon->isVisible());

        _triggerDemMenu(QStringLiteral("clearDemFile"));
        QVERIFY(dem->property("cornerCoordinates").toList().isEmpty());
        QVERIFY(QTest::qWaitFor([&]() { return _path(polygon).isEmpty(); }, kVntWaitMs));
        QVERIFY(!polygon->isVisible());
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
    }

    void demErrorsShown_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");

        TiffWriter::Image model = demFixture(8.5, 47.4, 8, 6, 0.001, 0.001);
        QByteArray bigEndian = TiffWriter::write(model);
        bigEndian[0] = 'M';
        bigEndian[1] = 'M';
        QTest::newRow("big-endian") << bigEndian << QStringLiteral("DEM Error - file_endian != dev_endian");

        QTest::newRow("not a TIFF") << QByteArray("<html>not an elevation model</html>")
                                   << QStringLiteral("DEM Error - header!= 0x4d4d or 0x4949");

        TiffWriter::Image compressed = model;
        compressed.tags[259] = TiffWriter::shorts({ 7 });
        QTest::newRow("JPEG compression") << TiffWriter::write(compressed) << QStringLiteral("DEM Error - compression error: 7 !!!");

        TiffWriter::Image noDatum = model;
        noDatum.tags[34735] = TiffWriter::geoKeys({ { 1024, 2 }, { 1025, 1 } });
        QTest::newRow("no geographic CS") << TiffWriter::write(noDatum)
                                          << QStringLiteral("DEM Error - _geographicCSType==GeographicCSTypeNone!!!");

        // No file: the load's error under the application's own title.
        QTest::newRow("missing file") << QByteArray()
                                      << QStringLiteral("%1 - Error loading Plan file (").arg(QCoreApplication::applicationName());
    }

    // A file the reader refuses reaches the operator as a message, and
    // nothing is drawn for it.
    void demErrorsShown()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QObject* dem = _dem();
        QVERIFY(dem);
        _triggerDemMenu(QStringLiteral("clearDemFile"));
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString file = folder.filePath(QStringLiteral("refused.tif"));
        if (!bytes.isEmpty()) {
            QVERIFY(writeFile(file, bytes));
        }
        const int messagesBefore = VntQmlTest::appMessages().count();
        _openDem(file);
        _expectMessage(messagesBefore, QStringLiteral("Message dialog: ") + message);
        QVERIFY(dem->property("cornerCoordinates").toList().isEmpty());
        QQuickItem* polygon = _demPolygon();
        QVERIFY(polygon);
        QVERIFY(!polygon->isVisible());
        QObject* button = _item(QStringLiteral("demToolsButton"));
        QVERIFY(button->property("enabled").toBool());
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
    }

    // The terrain profile shows under the map while the mission is edited:
    // the whole route spans the profile's width, and once terrain heights
    // arrive (here from a local elevation file under the plan) the vertical
    // range takes them in. An elevation model stays on the map beside it.
    void terrainProfileFollowsThePlan()
    {
        MissionController* mission = _mission();
        QObject* panel = _item(QStringLiteral("planTerrainPanel"));
        QVERIFY(panel);
        QVERIFY(panel->property("visible").toBool());
        QQuickItem* profile = _terrainProfile();
        QVERIFY(profile);
        QCOMPARE(profile->property("missionController").value<QObject*>(), mission);
        // Drawn: the scale published by the last paint spans the mission.
        auto spansMission = [profile, mission]() {
            const double visibleWidth = profile->property("visibleWidth").toDouble();
            const double distance = mission->property("missionDistance").toDouble();
            return visibleWidth > 0 && distance > 0 && qAbs(profile->width() - visibleWidth) < 0.5
                   && qAbs(profile->property("pixelsPerMeter").toDouble() * distance - visibleWidth) < 1;
        };
        QVERIFY(QTest::qWaitFor(spansMission, kVntWaitMs));
        // It says so while legs wait for terrain heights (offline they may
        // never come).
        QObject* waitingLabel = VntQmlTest::findItem(panel, QStringLiteral("terrainWaitingLabel"));
        QVERIFY(waitingLabel);
        QVERIFY(QTest::qWaitFor([&]() { return waitingLabel->property("visible").toBool() == (_legsWithoutTerrain() > 0); }, kVntWaitMs));

        // Not while another layer is edited, nor for an empty plan.
        _planView()->setProperty("editingLayer", 1);
        QVERIFY(!panel->property("visible").toBool());
        _planView()->setProperty("editingLayer", 0);
        QVERIFY(panel->property("visible").toBool());
        _master()->removeAll();
        QCOMPARE(mission->visualItems()->count(), 1);
        QVERIFY(!panel->property("visible").toBool());

        // Terrain from a local elevation file covering the map.
        QVERIFY(_terrainFolder.isValid());
        const QGeoCoordinate centre = _toCoordinate(QPointF(_map()->width() / 2, _map()->height() / 2));
        const QString hgt = _terrainFolder.filePath(QStringLiteral("N%1E%2.hgt")
                                                    .arg(int(std::floor(centre.latitude())), 2, 10, QLatin1Char('0'))
                                                    .arg(int(std::floor(centre.longitude())), 3, 10, QLatin1Char('0')));
        QVERIFY(HgtFile::write(hgt, HgtFile::kSamples3ArcSeconds, hillHeight));
        MorvikTerrainController* terrainFiles = vntApp()->toolbox()->morvikTerrainController();
        QVERIFY(terrainFiles);
        QCOMPARE(terrainFiles->loadHgtFile(hgt), QString());

        // A model under the plan, for the picture.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString model = folder.filePath(QStringLiteral("model.tif"));
        const QGeoCoordinate northWest = _toCoordinate(_freeMapPoint(0.05, 0.05));
        const QGeoCoordinate southEast = _toCoordinate(_freeMapPoint(0.95, 0.95));
        QVERIFY(writeFile(model, TiffWriter::write(demFixture(northWest.longitude(), northWest.latitude(), 60, 40,
                                                              (southEast.longitude() - northWest.longitude()) / 60,
                                                              (northWest.latitude() - southEast.latitude()) / 40))));
        const int messagesBefore = VntQmlTest::appMessages().count();
        _openDem(model);
        _expectMessage(messagesBefore, QStringLiteral("Message dialog: DEM - DEM file parse success"));

        // A plan of a few legs.
        const QList<QPointF> clicks = { _freeMapPoint(0.1, 0.8), _freeMapPoint(0.3, 0.2), _freeMapPoint(0.6, 0.5),
                                        _freeMapPoint(0.9, 0.1), _freeMapPoint(0.95, 0.9) };
        for (const QPointF& click : clicks) {
            _clickMap(click);
        }
        QVERIFY(mission->visualItems()->count() >= 1 + clicks.count());
        QVERIFY(QTest::qWaitFor([&]() { return panel->property("visible").toBool(); }, kVntWaitMs));

        // Every leg gets its terrain heights.
        double lowest = qInf();
        double highest = -qInf();
        auto legsHaveTerrain = [&]() {
            int legs = 0;
            lowest = qInf();
            highest = -qInf();
            for (int i = 0; i < mission->visualItems()->count(); i++) {
                FlightPathSegment* leg = _visualItem(i)->simpleFlightPathSegment();
                if (!leg) {
                    continue;
                }
                const QVariantList heights = leg->amslTerrainHeights();
                if (heights.isEmpty()) {
                    return false;
                }
                for (const QVariant& h : heights) {
                    lowest = qMin(lowest, h.toDouble());
                    highest = qMax(highest, h.toDouble());
                }
                legs++;
            }
            return legs >= clicks.count() - 1;
        };
        QVERIFY2(QTest::qWaitFor(legsHaveTerrain, kVntWaitMs), "the legs got no terrain heights from the local file");
        QVERIFY2(lowest >= 300 && highest <= 700, qPrintable(QStringLiteral("%1 .. %2").arg(lowest).arg(highest)));
        // The profile's vertical range takes the terrain in, and the route spans it.
        QVERIFY(QTest::qWaitFor([&]() {
            return profile->property("minAMSLAlt").toDouble() <= lowest && profile->property("maxAMSLAlt").toDouble() >= highest;
        }, 5000));
        QVERIFY(QTest::qWaitFor(spansMission, kVntWaitMs));
        QVERIFY(QTest::qWaitFor([&]() { return !waitingLabel->property("visible").toBool(); }, kVntWaitMs));
        QCOMPARE(panel->property("legsWaitingForTerrain").toInt(), 0);
        QVERIFY(_demPolygon()->isVisible());
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
        // The simulated vehicle beats only when asked: heard again for the picture.
        if (_vehicle) {
            _vehicle->sim->sendHeartbeat();
        }
        _saveScreenshot(QStringLiteral("PlanViewTerrain.png"));
    }

    // With a vehicle connected the plan view draws it and its home; "Clear"
    // asks first, and the emptied plan takes its planned home (position and
    // altitude) from the vehicle's home. "Center" on the empty plan then
    // goes to the vehicle.
    void vehicleAndItsHomeOnThePlan()
    {
        QVERIFY(_vehicle);
        Vehicle* vehicle = _vehicle->vehicle;
        QVERIFY(vehicle);
        const QGeoCoordinate home(47.3985, 8.5470, 512.5);
        vehicle->setHomePosition(home);
        mavlink_global_position_int_t position {};
        position.lat = static_cast<int32_t>(47.3990 * 1e7);
        position.lon = static_cast<int32_t>(8.5480 * 1e7);
        position.alt = 530000;
        position.relative_alt = 17500;
        QVERIFY(_vehicle->deliver(MAVLINK_MSG_ID_GLOBAL_POSITION_INT, payloadOf(position)));
        QTRY_VERIFY(vehicle->coordinate().isValid());

        QQuickItem* vehicleItem = nullptr;
        QTRY_VERIFY((vehicleItem = qobject_cast<QQuickItem*>(_item(QStringLiteral("planVehicleMapItem_%1").arg(vehicle->id())))) != nullptr
                    && vehicleItem->isVisible());
        auto* homeItem = qobject_cast<QQuickItem*>(_item(QStringLiteral("planVehicleHomeItem")));
        QVERIFY(homeItem);
        QTRY_VERIFY(homeItem->isVisible());

        // "Clear" asks; nothing is cleared until the answer is yes.
        QVERIFY(_mission()->visualItems()->count() > 1);
        QObject* clear = _item(QStringLiteral("planClear"));
        QVERIFY(clear);
        QMetaObject::invokeMethod(clear, "triggered");
        QObject* confirm = nullptr;
        QTRY_VERIFY((confirm = _item(QStringLiteral("planClearConfirm"))) != nullptr && confirm->property("opened").toBool());
        QVERIFY(_mission()->visualItems()->count() > 1);
        QMetaObject::invokeMethod(confirm, "accept");
        QTRY_COMPARE(_mission()->visualItems()->count(), 1);

        const QGeoCoordinate planned = _mission()->plannedHomePosition();
        QVERIFY(_near(planned, home, 0.1));
        QCOMPARE(planned.altitude(), 512.5);

        QMetaObject::invokeMethod(_item(QStringLiteral("fitToPlanButton")), "clicked");
        QTRY_VERIFY(_near(_map()->property("center").value<QGeoCoordinate>(), vehicle->coordinate(), 5));
        _vehicle->sim->sendHeartbeat();
        _saveScreenshot(QStringLiteral("PlanViewVehicle.png"));
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
    }

    // At both window sizes every "Create Plan" tile lies whole in the open
    // map: inside the window and the box's view, clear of the insert tools,
    // the editing panel and the plan tool bar. The last one, clicked where
    // it is drawn, makes its plan.
    void creatorTilesInOpenMap_data() { _windowSizes(); }

    void creatorTilesInOpenMap()
    {
        QFETCH(QSize, size);
        const auto restore = _resize(size);
        _master()->removeAll();
        QTRY_COMPARE_WITH_TIMEOUT(_mission()->visualItems()->count(), 1, kVntWaitMs);
        _showLayer(0);
        auto* box = qobject_cast<QQuickItem*>(_item(QStringLiteral("planCreators")));
        QVERIFY(box);
        QTRY_VERIFY_WITH_TIMEOUT(box->isVisible(), kVntWaitMs);
        QmlObjectListModel* creators = _master()->property("planCreators").value<QmlObjectListModel*>();
        QVERIFY(creators && creators->count() >= 4);
        const QRectF window(0, 0, _window->width(), _window->height());
        const QRectF map = VntQmlTest::sceneRect(_map());
        const QList<QPair<QString, QRectF>> covers = {
            { QStringLiteral("the editing panel"), VntQmlTest::sceneRect(qobject_cast<QQuickItem*>(_item(QStringLiteral("planEditPanel")))) },
            { QStringLiteral("the insert tools"), VntQmlTest::sceneRect(qobject_cast<QQuickItem*>(_item(QStringLiteral("planInsertTools")))) },
            { QStringLiteral("the plan tool bar"), VntQmlTest::sceneRect(qobject_cast<QQuickItem*>(_item(QStringLiteral("planToolBar")))) },
        };
        QStringList faults;
        QQuickItem* last = nullptr;
        for (int i = 0; i < creators->count(); i++) {
            const QString name = creators->get(i)->property("name").toString();
            auto* tile = qobject_cast<QQuickItem*>(_item(QStringLiteral("planCreator_") + name));
            QVERIFY2(tile, qPrintable(name));
            // A box that does not show every tile at once scrolls to it.
            VntQmlTest::scrollIntoView(tile);
            QVERIFY(VntQmlTest::waitUntilSettled(_window, tile));
            QRectF view = map.intersected(window);
            for (QQuickItem* flickable = tile->parentItem(); flickable; flickable = flickable->parentItem()) {
                if (flickable->inherits("QQuickFlickable")) {
                    view = view.intersected(VntQmlTest::sceneRect(flickable));
                }
            }
            const QRectF drawn = VntQmlTest::sceneRect(tile);
            if (!tile->isVisible() || !view.adjusted(-0.5, -0.5, 0.5, 0.5).contains(drawn)) {
                faults << QStringLiteral("%1 at %2 outside the open map and the box's view %3")
                              .arg(name, VntQmlTest::describe(drawn), VntQmlTest::describe(view));
            }
            for (const auto& cover : covers) {
                const QRectF shared = drawn.intersected(cover.second);
                if (shared.width() > 0.5 && shared.height() > 0.5) {
                    faults << QStringLiteral("%1 at %2 under %3 at %4").arg(name, VntQmlTest::describe(drawn), cover.first,
                                                                          VntQmlTest::describe(cover.second));
                }
            }
            last = tile;
        }
        _saveScreenshot(QStringLiteral("PlanViewCreators-%1x%2.png").arg(size.width()).arg(size.height()));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));

        QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, VntQmlTest::sceneRect(last).center().toPoint());
        QTRY_VERIFY_WITH_TIMEOUT(_mission()->visualItems()->count() > 1, kVntWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!box->isVisible(), kVntWaitMs);
        _master()->removeAll();
        QTRY_COMPARE_WITH_TIMEOUT(_mission()->visualItems()->count(), 1, kVntWaitMs);
    }

    // The editing panel keeps the wheel turns made on it. With its list at
    // either end (a waypoint's editor open, then the mission start's), more
    // turns that way over any point of the panel, and over the terrain
    // profile, the empty plan's creators and a pattern's shape tools, leave
    // the map's zoom as it was; a turn over the open map still zooms it.
    void panelsKeepTheWheel_data() { _windowSizes(); }

    void panelsKeepTheWheel()
    {
        QFETCH(QSize, size);
        const auto restore = _resize(size);
        _master()->removeAll();
        QTRY_COMPARE_WITH_TIMEOUT(_mission()->visualItems()->count(), 1, kVntWaitMs);
        _showLayer(0);
        _map()->setProperty("center", QVariant::fromValue(QGeoCoordinate(47.3977, 8.5456)));
        _map()->setProperty("zoomLevel", 16);
        auto* creators = qobject_cast<QQuickItem*>(_item(QStringLiteral("planCreators")));
        QVERIFY(creators);
        QTRY_VERIFY_WITH_TIMEOUT(creators->isVisible(), kVntWaitMs);
        QVERIFY(VntQmlTest::waitUntilSettled(_window, creators));
        const auto zoom = [this]() { return _map()->property("zoomLevel").toDouble(); };
        // Control: a turn over the open map (under the creators) zooms it.
        const QRectF box = VntQmlTest::sceneRect(creators);
        double before = zoom();
        _wheel(QPointF(box.center().x(), (box.bottom() + VntQmlTest::sceneRect(_map()).bottom()) / 2), -1);
        QVERIFY2(zoom() != before, qPrintable(QStringLiteral("zoom %1 after a turn over the open map").arg(zoom())));
        _map()->setProperty("zoomLevel", 16);

        // Empty when no turn of steps over a grid of points of item changed
        // the zoom, else where one did.
        const auto turnsOver = [&](QQuickItem* item, int steps) -> QString {
            const QRectF area = VntQmlTest::sceneRect(item).adjusted(1, 1, -1, -1);
            QStringList leaks;
            for (int row = 0; row <= 8; row++) {
                for (int column = 0; column <= 4; column++) {
                    const QPointF at(area.left() + area.width() * column / 4, area.top() + area.height() * row / 8);
                    const double was = zoom();
                    _wheel(at, steps);
                    if (zoom() != was) {
                        leaks << QStringLiteral("%1,%2").arg(at.x()).arg(at.y());
                        _map()->setProperty("zoomLevel", 16);
                    }
                }
            }
            return leaks.isEmpty() ? QString()
                                   : QStringLiteral("%1 at %2: the map zoomed at %3").arg(item->objectName(), VntQmlTest::describe(area), leaks.join(' '));
        };
        QStringList faults;
        faults << turnsOver(creators, -1) << turnsOver(creators, 1);

        // More waypoints than the panel shows at either size.
        for (int i = 1; i <= 30; i++) {
            QVERIFY(_mission()->insertSimpleMissionItem(QGeoCoordinate(47.3977 + 0.0002 * i, 8.5456), i));
        }
        auto* list = qobject_cast<QQuickItem*>(_item(QStringLiteral("missionItemList")));
        auto* panel = qobject_cast<QQuickItem*>(_item(QStringLiteral("planEditPanel")));
        auto* profile = qobject_cast<QQuickItem*>(_item(QStringLiteral("planTerrainPanel")));
        QVERIFY(list && panel && profile);
        QTRY_VERIFY_WITH_TIMEOUT(profile->isVisible(), kVntWaitMs);

        for (int current : { 15, 0 }) {
            _mission()->setCurrentPlanViewSeqNum(current, true);
            const QString editor = current == 0 ? QStringLiteral("missionSettingsEditor") : QStringLiteral("simpleItemEditor");
            QTRY_VERIFY_WITH_TIMEOUT(_item(editor) && _item(editor)->property("visible").toBool(), kVntWaitMs);
            QVERIFY(VntQmlTest::waitUntilSettled(_window, qobject_cast<QQuickItem*>(_item(editor))));
            QVERIFY2(list->property("contentHeight").toDouble() > list->height(), "the list fits the panel: no end to turn past");
            for (int steps : { -1, 1 }) {
                QMetaObject::invokeMethod(list, steps < 0 ? "positionViewAtEnd" : "positionViewAtBeginning");
                QTRY_VERIFY_WITH_TIMEOUT(list->property(steps < 0 ? "atYEnd" : "atYBeginning").toBool(), kVntWaitMs);
                const QString fault = turnsOver(panel, steps);
                if (!fault.isEmpty()) {
                    faults << QStringLiteral("%1, the list at its %2: %3").arg(editor, steps < 0 ? QStringLiteral("end") : QStringLiteral("start"), fault);
                }
            }
        }
        faults << turnsOver(profile, -1) << turnsOver(profile, 1);
        // A survey, last, with its shape tools shown over the map.
        _mission()->setCurrentPlanViewSeqNum(_visualItem(_mission()->visualItems()->count() - 1)->sequenceNumber(), false);
        QVariant survey;
        QMetaObject::invokeMethod(_planView(), "insertPattern", Q_RETURN_ARG(QVariant, survey),
                                  Q_ARG(QVariant, _mission()->surveyComplexItemName()));
        QVERIFY(survey.value<QObject*>());
        auto* shapeTools = qobject_cast<QQuickItem*>(_item(QStringLiteral("patternShapeTools")));
        QVERIFY(shapeTools);
        QTRY_VERIFY_WITH_TIMEOUT(shapeTools->isVisible(), kVntWaitMs);
        QVERIFY(VntQmlTest::waitUntilSettled(_window, shapeTools));
        faults << turnsOver(shapeTools, -1) << turnsOver(shapeTools, 1);
        faults.removeAll(QString());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        _master()->removeAll();
        QTRY_COMPARE_WITH_TIMEOUT(_mission()->visualItems()->count(), 1, kVntWaitMs);
    }
};

VNT_TEST_APP_MAIN(PlanViewWindowTest)
#include "PlanViewWindowTest.moc"
