// The vendor mission pages of the fly view on the real station: with one
// mission of each type in the controller, every page and panel loads
// without a QML warning and draws its mission on the map; the mission list
// shows each type's icon; the exit of an edit asks before losing changes
// and each answer does what it says; the waypoint panel adds actions and the
// map names them; a motor-output button pressed for every vehicle asks
// first (naming them) and only then sends; the charts make every series the
// chart objects ask for; the map-item manager's reference polygons and lines
// are drawn on the map, their handles and settings edit them, and the map
// tools add new ones where the map is tapped; in the smallest window and in
// a desktop one no label or control of the page lies over another, a field
// reached by Tab is in sight, and a wheel turned over a panel leaves the map
// as it is; no key reaches the waypoint editor while a dialog shows over
// it. Under an X server each page is kept as a screenshot (test
// artefacts, not compared).

#include "../Vehicle/VehicleTestFixture.h"
#include "../Terrain/HgtFile.h"

#include "FlightMapSettings.h"
#include "FlightPath.h"
#include "MorvikChartController.h"
#include "MorvikChartData.h"
#include "MorvikGeoFenceMission.h"
#include "MorvikMapItemManger.h"
#include "MorvikMapLine.h"
#include "MorvikMappingAreaMission.h"
#include "MorvikMissionController.h"
#include "MorvikPolygon.h"
#include "MorvikPlaceMark.h"
#include "MorvikTeachMission.h"
#include "MorvikTerrainController.h"
#include "MorvikWaypointMission.h"
#include "SimulatedMissionProgress.h"
#include "MotorOutputAction.h"
#include "MotorOutputButton.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "VntApplication.h"
#include "VntPixelChecks.h"
#include "VntFlyViewMap.h"
#include "VntQmlTestHelpers.h"
#include "VntTestApp.h"
#include "VntToolbox.h"
#include "VntWholeFile.h"
#include "WaypointAction.h"
#include "WaypointItem.h"
#include "mavlink_msg_command_long.h"
#include "mavlink_msg_extended_sys_state.h"
#include "mavlink_msg_mission_set_current.h"

#include <QDateTime>
#include <QDir>
#include <QGeoCoordinate>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJSValue>
#include <QMap>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>
#include <QTemporaryDir>
#include <QtCharts/QAbstractSeries>
#include <QtCharts/QChart>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <utility>

namespace {

constexpr int cmdDoSetServo = 183;

const QGeoCoordinate kAreaCenter(47.3977, 8.5456);

// The size the map tools give a new reference shape at a tapped point, m:
// the distance of a square's corners from its centre, a line's length.
constexpr double kToolShapeSize = 200;

// The coordinates of a map item's path (MapPolygon, MapPolyline).
QList<QGeoCoordinate> mapItemPath(QObject* item)
{
    QVariant path = item ? item->property("path") : QVariant();
    if (path.userType() == qMetaTypeId<QJSValue>()) {
        path = path.value<QJSValue>().toVariant();
    }
    QList<QGeoCoordinate> coordinates;
    for (const QVariant& entry : path.toList()) {
        coordinates.append(entry.value<QGeoCoordinate>());
    }
    return coordinates;
}

QList<QGeoCoordinate> coordinates(const QVariantList& list)
{
    QList<QGeoCoordinate> result;
    for (const QVariant& entry : list) {
        result.append(entry.value<QGeoCoordinate>());
    }
    return result;
}

bool samePlaces(const QList<QGeoCoordinate>& a, const QList<QGeoCoordinate>& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (int i = 0; i < a.size(); i++) {
        if (a[i].distanceTo(b[i]) > 0.01) {
            return false;
        }
    }
    return true;
}

// The fields of a waypoint's position in its editor.
QStringList positionFields()
{
    return { "wpAltitudeField", "wpLatDeg", "wpLatMin", "wpLatSec", "wpLonDeg", "wpLonMin", "wpLonSec" };
}

} // namespace

class MorvikMissionPagesTest : public QObject
{
    Q_OBJECT

private:
    QQuickWindow*            _window     = nullptr;
    MorvikMissionController* _controller = nullptr;
    MorvikTeachMission*      _exam       = nullptr;
    QPointer<MorvikMappingAreaMission> _mapping;
    QPointer<MorvikWaypointMission>    _waypoints;
    QPointer<MorvikGeoFenceMission>    _fence;
    // The pages' state that every test function starts from (_resetPages).
    QSize                    _windowSize;
    bool                     _fenceShown = false;
    QList<QObject*>          _initialMissions;

    QObject* _item(const QString& name) const { return VntQmlTest::findItem(_window->contentItem(), name); }

    QObject* _waitItem(const QString& name) const
    {
        QObject* found = nullptr;
        (void)QTest::qWaitFor([&]() { return (found = _item(name)) != nullptr; }, kVntWaitMs);
        return found;
    }

    static void _click(QObject* button)
    {
        QVERIFY(button);
        QVERIFY(QMetaObject::invokeMethod(button, "clicked"));
    }

    static void _trigger(QObject* menuItem)
    {
        QVERIFY(menuItem);
        QVERIFY(QMetaObject::invokeMethod(menuItem, "triggered"));
    }

    MorvikMapItemManger* _manager() const { return vntApp()->toolbox()->morvikMapItemManger(); }

    MorvikPolygon* _polygon(int index) const { return qobject_cast<MorvikPolygon*>(_manager()->polygons()->get(index)); }

    // Centres the map on the area, taps its middle and returns the tapped
    // coordinate as the map reports it.
    QGeoCoordinate _tapMapCenter()
    {
        QObject* map = _item(QStringLiteral("MorvikViewMapping1Map"));
        auto* mapItem = qobject_cast<QQuickItem*>(map);
        if (!mapItem) {
            return QGeoCoordinate();
        }
        // The fly view replaces its map when the map provider turns out to
        // be unavailable (as here), a turn of the event loop after start.
        (void)QTest::qWaitFor([this]() { return _qtMap() && _qtMap()->width() > 0 && _qtMap()->property("error").toInt() == 0; },
                              kVntWaitMs);
        QMetaObject::invokeMethod(map, "locateTarget", Q_ARG(QVariant, QVariant::fromValue(kAreaCenter)), Q_ARG(QVariant, 16));
        const QPointF local(mapItem->width() / 2, mapItem->height() / 2);
        QObject* qtMap = mapItem->property("map").value<QObject*>();
        QGeoCoordinate tapped;
        if (!qtMap || !QMetaObject::invokeMethod(qtMap, "toCoordinate", Q_RETURN_ARG(QGeoCoordinate, tapped),
                                                  Q_ARG(QPointF, local), Q_ARG(bool, false))) {
            return QGeoCoordinate();
        }
        QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, mapItem->mapToScene(local).toPoint());
        return tapped;
    }

    // A drag of a shape handle to a coordinate, as the handle reports it.
    void _dragHandle(const QString& handle, const QGeoCoordinate& to)
    {
        QObject* drag = _waitItem(handle);
        QVERIFY2(drag, qPrintable(handle));
        QVERIFY(drag->setProperty("itemCoordinate", QVariant::fromValue(to)));
    }

    // Back to the manager's shapes of initTestCase: the first polygon and
    // line; the ones a test added are removed, nothing selected.
    void _restoreShapes()
    {
        MorvikMapItemManger* manager = _manager();
        if (!manager) {
            return;
        }
        manager->setSelectedPolygonIndex(-1);
        while (manager->polygons()->count() > 1) {
            manager->deletePolygon(manager->polygons()->count() - 1);
        }
        while (manager->lines()->count() > 1) {
            manager->deleteLine(manager->lines()->count() - 1);
        }
        for (const char* menu : { "mapItemVertexMenu", "mapItemLineMenu", "mapToolsMenu" }) {
            if (QObject* popup = _item(QString::fromLatin1(menu))) {
                QMetaObject::invokeMethod(popup, "close");
            }
        }
    }

    int _indexOf(MorvikMission* mission) const { return _controller->missions()->indexOf(mission); }

    void _edit(MorvikMission* mission)
    {
        _controller->setCurrentMissionIndex(_indexOf(mission));
        _controller->beginMissionEdit();
    }

    void _leaveEdit()
    {
        if (!_window || !_controller) {
            return;
        }
        if (_controller->missionStatus() != MorvikMissionController::Saved) {
            _controller->saveMissionEdit();
        }
        if (QObject* dialog = _item(QStringLiteral("missionExitDialog"))) {
            QMetaObject::invokeMethod(dialog, "close");
        }
    }

    // Closes every popup (menu, confirmation, dialog) under object.
    static void _closePopups(QObject* object)
    {
        if (!object) {
            return;
        }
        if (object->inherits("QQuickPopup") && object->property("visible").toBool()) {
            QMetaObject::invokeMethod(object, "close");
        }
        QObjectList children = object->children();
        if (auto* item = qobject_cast<QQuickItem*>(object)) {
            for (QQuickItem* child : item->childItems()) {
                if (!children.contains(child)) {
                    children.append(child);
                }
            }
        }
        for (QObject* child : qAsConst(children)) {
            _closePopups(child);
        }
    }

    // Back to the pages as initTestCase left them: the fly view at the
    // window's first size without a critical banner, no edit, no popup, the
    // mission list closed, the four missions of initTestCase only with the
    // first current and none uploaded, the manager's first shapes. Each test
    // function starts from here (init) and comes back here (cleanup), also
    // when it failed halfway: what it left open or added never reaches the
    // next function, so one failure stays one failure.
    void _resetPages()
    {
        if (!_window || !_controller) {
            return;
        }
        _leaveEdit();
        _closePopups(_window->contentItem());
        QMetaObject::invokeMethod(_window, "showFlyView");
        _window->setProperty("criticalVehicleMessage", QString());
        // A notice of before over the map takes the clicks made on it.
        _window->setProperty("indicatorMessage", QString());
        if (_windowSize.isValid() && _window->size() != _windowSize) {
            _window->resize(_windowSize);
        }
        if (QObject* toggle = _item(QStringLiteral("missionListToggle"))) {
            toggle->setProperty("checked", false);
        }
        _controller->noteUploadedMissionName(QString());
        for (int i = _controller->missions()->count() - 1; i >= 0; i--) {
            if (!_initialMissions.contains(_controller->missions()->get(i))) {
                _controller->deleteMisson(i);
            }
        }
        if (_fence) {
            _fence->setVisibleOnMap(_fenceShown);
        }
        _controller->setCurrentMissionIndex(0);
        _restoreShapes();
    }

    // Empty when the pages are as _resetPages leaves them, else what differs.
    QString _pagesNotReset() const
    {
        QStringList wrong;
        if (_window->property("currentView").toString() != QLatin1String("fly")) {
            wrong << QStringLiteral("view %1").arg(_window->property("currentView").toString());
        }
        if (_controller->missions()->count() != _initialMissions.count()) {
            wrong << QStringLiteral("%1 missions, not %2").arg(_controller->missions()->count()).arg(_initialMissions.count());
        }
        if (_controller->currentMissionIndex() != 0) {
            wrong << QStringLiteral("current mission %1").arg(_controller->currentMissionIndex());
        }
        if (_controller->missionStatus() != MorvikMissionController::Saved) {
            wrong << QStringLiteral("status %1").arg(_controller->missionStatus());
        }
        if (vntApp()->toolbox()->multiVehicleManager()->activeVehicle()) {
            wrong << QStringLiteral("a vehicle of an earlier function");
        }
        if (QObject* toggle = _item(QStringLiteral("missionListToggle")); toggle && toggle->property("checked").toBool()) {
            wrong << QStringLiteral("mission list open");
        }
        return wrong.join(QStringLiteral(", "));
    }

    void _saveScreenshot(const QString& fileName)
    {
        QVERIFY(VntQmlTest::saveScreenshot(_window, fileName));
    }

    // A component of the mission module made in the window, or null.
    QObject* _create(const QByteArray& source, const QVariantMap& properties = QVariantMap())
    {
        QQmlEngine* engine = qmlEngine(_window->contentItem());
        QQmlComponent component(engine);
        component.setData(source, QUrl(QStringLiteral("qrc:/qml/MorvikMissionPagesTestFixture.qml")));
        if (component.status() != QQmlComponent::Ready) {
            qWarning() << component.errorString();
            return nullptr;
        }
        QObject* object = component.beginCreate(engine->rootContext());
        for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
            object->setProperty(it.key().toUtf8().constData(), it.value());
        }
        if (auto* item = qobject_cast<QQuickItem*>(object)) {
            item->setParentItem(_window->contentItem());
        }
        component.completeCreate();
        return object;
    }

    // The Qt Location map of the fly view (replaced when its provider
    // changes: asked each time).
    QQuickItem* _qtMap() const { return VntFlyViewMap::qtMap(_window->contentItem()); }

    // Where a coordinate lies in the window, as the map draws it.
    QPointF _scenePoint(const QGeoCoordinate& coordinate) const { return VntFlyViewMap::scenePoint(_qtMap(), coordinate); }

    // Empty when the map item is shown with a size and every coordinate
    // lies inside what it covers in the window (2 pixels of tolerance);
    // else what is wrong.
    QString _drawnOver(QObject* object, const QList<QGeoCoordinate>& points) const
    {
        auto* item = qobject_cast<QQuickItem*>(object);
        if (!item) {
            return QStringLiteral("no item");
        }
        if (!item->isVisible() || item->opacity() <= 0 || item->width() < 1 || item->height() < 1) {
            return QStringLiteral("%1 not shown: visible %2, %3 x %4").arg(item->objectName()).arg(item->isVisible())
                .arg(item->width()).arg(item->height());
        }
        const QRectF drawn = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).adjusted(-2, -2, 2, 2);
        for (const QGeoCoordinate& point : points) {
            const QPointF at = _scenePoint(point);
            if (!drawn.contains(at)) {
                return QStringLiteral("%1 covers %2,%3 %4 x %5, not %6,%7").arg(item->objectName())
                    .arg(drawn.x()).arg(drawn.y()).arg(drawn.width()).arg(drawn.height()).arg(at.x()).arg(at.y());
            }
        }
        return QString();
    }

    // The numbered marker of waypoint index as the map draws it now, or
    // null. The map's items are made again whenever the current mission
    // changes: never keep one across such a change.
    QQuickItem* _waypointLabel(int index) const
    {
        QObject* marker = _item(QStringLiteral("waypointMarker_%1").arg(index));
        return marker ? qobject_cast<QQuickItem*>(marker->property("sourceItem").value<QObject*>()) : nullptr;
    }

    // A click of the mouse in the middle of an item, as a person makes it.
    void _mouseClick(QQuickItem* item)
    {
        QVERIFY(item);
        QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier,
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

    // A slide-to-confirm's knob taken at the left end and dragged to the
    // right end by the mouse.
    void _slide(QQuickItem* slider)
    {
        QVERIFY(slider);
        const double y = slider->height() / 2;
        const QPoint from = slider->mapToScene(QPointF(y, y)).toPoint();
        const QPoint to = slider->mapToScene(QPointF(slider->width() - y, y)).toPoint();
        QTest::mousePress(_window, Qt::LeftButton, Qt::NoModifier, from);
        for (int step = 1; step <= 10; step++) {
            QTest::mouseMove(_window, from + (to - from) * step / 10);
        }
        QTest::mouseRelease(_window, Qt::LeftButton, Qt::NoModifier, to);
    }

    // The share of an item's area that the window draws in colour (each
    // channel within 40), or -1 when there is no item.
    double _drawnShare(QQuickItem* item, const QColor& colour) const
    {
        if (!item || item->width() < 1 || item->height() < 1) {
            return -1;
        }
        return VntPixelChecks::drawnShare(_window, item, [&colour](const QColor& pixel) {
            return std::abs(pixel.red() - colour.red()) <= 40 && std::abs(pixel.green() - colour.green()) <= 40
                && std::abs(pixel.blue() - colour.blue()) <= 40;
        });
    }

    QString _shares(int index, const QColor& colour) const
    {
        QStringList shares;
        for (int i = 0; i < 3; i++) {
            shares << QString::number(_drawnShare(_waypointLabel(i), colour), 'f', 2);
        }
        return QStringLiteral("waypoint %1 in %2; shares of the markers: %3").arg(index + 1).arg(colour.name(), shares.join(' '));
    }

    // Scrolls the panels that hold an item so that the item is in sight.
    static void _scrollIntoView(QQuickItem* item) { VntQmlTest::scrollIntoView(item); }

    // The text fields an item shows now (in the page or tab in sight).
    static QList<QQuickItem*> _shownTextFields(QQuickItem* root)
    {
        QList<QQuickItem*> fields;
        std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
            if (!item->isVisible()) {
                return;
            }
            if (item->inherits("QQuickTextField")) {
                fields << item;
            }
            for (QQuickItem* child : item->childItems()) {
                collect(child);
            }
        };
        collect(root);
        return fields;
    }

    // The endings of the names of a coordinate's three fields.
    static const QStringList& _dmsParts()
    {
        static const QStringList parts = { QStringLiteral("Deg"), QStringLiteral("Min"), QStringLiteral("Sec") };
        return parts;
    }

    // Types degrees, minutes and seconds into the waypoint editor's fields
    // of axis ("wpLat" or "wpLon") and presses its Apply. Ends at the
    // first field that does not take them.
    void _typeCoordinate(const QString& axis, const QStringList& typed)
    {
        for (int i = 0; i < 3; i++) {
            _typeInto(axis + _dmsParts()[i], typed[i]);
            if (QTest::currentTestFailed()) {
                return;
            }
        }
        auto* apply = qobject_cast<QQuickItem*>(_item(axis + QStringLiteral("Apply")));
        QVERIFY(apply);
        _scrollIntoView(apply);
        _mouseClick(apply);
    }

    // A click into a field, scrolled into sight first, gives it the
    // keyboard while the press is handled: there is nothing to wait for, so
    // a field that does not take or keep the focus fails at once.
    void _clickIntoField(QQuickItem* field)
    {
        QVERIFY(field);
        _scrollIntoView(field);
        _mouseClick(field);
        QVERIFY2(field->hasActiveFocus(), qPrintable(QStringLiteral("%1 did not take the keyboard: %2 has it").arg(field->objectName(),
            _window->activeFocusItem() ? _window->activeFocusItem()->objectName() + QLatin1Char(' ')
                                             + QString::fromLatin1(_window->activeFocusItem()->metaObject()->className())
                                       : QStringLiteral("nothing"))));
    }

    // Types a text into a field as a person does: a click into it, all of
    // its text selected and deleted, the keys.
    void _typeInto(const QString& fieldName, const QString& text)
    {
        auto* field = qobject_cast<QQuickItem*>(_waitItem(fieldName));
        QVERIFY2(field, qPrintable(fieldName));
        _clickIntoField(field);
        if (QTest::currentTestFailed()) {
            return;
        }
        QTest::keyClick(_window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(_window, Qt::Key_Backspace);
        for (const QChar c : text) {
            QTest::keyClick(_window, c.toLatin1());
        }
        QCOMPARE(field->property("text").toString(), text);
    }

    // A route of two waypoints, its first at place, put first in the list,
    // edited, its first waypoint selected.
    MorvikWaypointMission* _editRoute(const QString& name, const QGeoCoordinate& place)
    {
        auto* route = new MorvikWaypointMission(name, _controller);
        route->setTakeoffCoordinate(place.atDistanceAndAzimuth(300, 0));
        route->appendWaypoint(place);
        route->appendWaypoint(place.atDistanceAndAzimuth(200, 0));
        _controller->missions()->insert(0, route);
        _edit(route);
        route->setSelectedWayPointIndex(0);
        return route;
    }

    void _dropRoute(MorvikWaypointMission* route)
    {
        _leaveEdit();
        _controller->missions()->removeAt(_indexOf(route));
        _controller->setCurrentMissionIndex(0);
        route->deleteLater();
    }

    // Empty when every control and box of the top strip starts and ends on
    // whole pixels and "Map tools" is drawn whole beside the status box
    // after it, else what is wrong. At a fraction of a pixel the window's
    // repaint of a neighbour takes the control's edge with it: the right
    // edge of "Map tools" was gone under the "Map rotate angle" box.
    QString _stripFaults() const
    {
        auto* strip = qobject_cast<QQuickItem*>(_item(QStringLiteral("topStrip")));
        auto* button = qobject_cast<QQuickItem*>(_item(QStringLiteral("mapToolsButton")));
        auto* box = qobject_cast<QQuickItem*>(_item(QStringLiteral("mapStatusBox")));
        if (!strip || !button || !box) {
            return QStringLiteral("no top strip, Map tools or status box");
        }
        QStringList faults;
        const auto whole = [](double value) { return std::abs(value - std::round(value)) < 0.01; };
        for (QQuickItem* child : strip->childItems()) {
            const QRectF r = VntQmlTest::sceneRect(child);
            if (child->isVisible() && child->width() > 0 && (!whole(r.x()) || !whole(r.y()) || !whole(r.width()) || !whole(r.height()))) {
                faults << QStringLiteral("%1 \"%2\" at %3").arg(QString::fromLatin1(child->metaObject()->className()), child->objectName(),
                                                              VntQmlTest::describe(r));
            }
        }
        const QRectF buttonRect = _drawnRect(button);
        const QRectF boxRect = _drawnRect(box);
        if (buttonRect.intersects(boxRect)) {
            faults << QStringLiteral("Map tools %1 under the status box %2").arg(VntQmlTest::describe(buttonRect), VntQmlTest::describe(boxRect));
        }
        // Its left and right edges are drawn alike (its border, or its face).
        QImage image = _window->grabWindow();
        if (image.isNull()) {
            image = VntPixelChecks::grabItem(_window->contentItem());
        }
        const double ratio = image.devicePixelRatio();
        const QRect pixels = QRectF(buttonRect.topLeft() * ratio, buttonRect.size() * ratio).toAlignedRect();
        const int y = pixels.center().y();
        const QColor left = image.pixelColor(pixels.left(), y);
        const QColor right = image.pixelColor(pixels.right(), y);
        if (left != right) {
            faults << QStringLiteral("Map tools drawn %1 at its left edge (%2), %3 at its right edge (%4)")
                          .arg(left.name()).arg(pixels.left()).arg(right.name()).arg(pixels.right());
        }
        return faults.join('\n');
    }

    // The distance measure made by the map tool stands clear of its own
    // pins: its distance, azimuth and Delete are not under either pin, as
    // made in the open map's middle, with the map zoomed out (its ends close
    // together) and with its ends turned north and south. With a vehicle
    // (its terrain chart taking the bottom of the map) only where it is
    // made is looked at.
    void _rulerStandsClear(bool withVehicle)
    {
        QObject* ruler = _waitItem(QStringLiteral("mapRuler"));
        QVERIFY(ruler);
        struct DeleteRuler {
            QObject* ruler;
            ~DeleteRuler() { QMetaObject::invokeMethod(ruler, "_delete"); }
        } deleteRuler{ ruler };
        auto* first = ruler->property("_handle1").value<QObject*>();
        auto* second = ruler->property("_handle2").value<QObject*>();
        QVERIFY(first && second);
        QObject* map = _item(QStringLiteral("MorvikViewMapping1Map"));
        QVERIFY(map);
        const auto pinFaults = [&](const QString& layout) {
            QStringList faults;
            for (const char* name : { "rulerDistance", "rulerAzimuth", "rulerDelete" }) {
                auto* part = qobject_cast<QQuickItem*>(_item(QString::fromLatin1(name)));
                if (!part || _drawnRect(part).isEmpty()) {
                    faults << QStringLiteral("%1: %2 not drawn").arg(layout, QString::fromLatin1(name));
                    continue;
                }
                for (QObject* handle : { first, second }) {
                    auto* pin = qobject_cast<QQuickItem*>(handle->property("sourceItem").value<QObject*>());
                    const QRectF shared = _drawnRect(part).intersected(pin ? _drawnRect(pin) : QRectF());
                    if (!pin || (shared.width() > 1 && shared.height() > 1)) {
                        faults << QStringLiteral("%1: %2 \"%3\" %4 under the pin %5").arg(layout, QString::fromLatin1(name),
                            part->property("text").toString(), VntQmlTest::describe(_drawnRect(part)), pin ? VntQmlTest::describe(_drawnRect(pin)) : QString());
                    }
                }
            }
            return faults.join('\n');
        };
        const auto settle = [this]() {
            auto* box = qobject_cast<QQuickItem*>(_item(QStringLiteral("rulerDistance")));
            return box && VntQmlTest::waitUntilSettled(_window, box);
        };
        QVERIFY(settle());
        QStringList faults{ pinFaults(QStringLiteral("as made")) };
        // Made in the open map: its two ends (the tips of its pins) clear of
        // the panels, the top strip and the terrain chart. The map's own
        // middle lay under the chart in the small window with a vehicle,
        // and the distance box with it.
        auto* page = qobject_cast<QQuickItem*>(_item(QStringLiteral("morvikViewMapping1")));
        QVERIFY(page);
        const QRectF open = page->mapRectToScene(page->property("openMapArea").toRectF());
        for (QObject* handle : { first, second }) {
            auto* pin = qobject_cast<QQuickItem*>(handle->property("sourceItem").value<QObject*>());
            const QRectF rect = VntQmlTest::sceneRect(pin);
            const QPointF tip(rect.center().x(), rect.bottom());
            if (!pin || !open.adjusted(-0.5, -0.5, 0.5, 0.5).contains(tip)) {
                faults << QStringLiteral("as made: an end at %1,%2 outside the open map %3")
                              .arg(tip.x()).arg(tip.y()).arg(VntQmlTest::describe(open));
            }
        }
        if (withVehicle) {
            QVERIFY2(faults.join(QString()).isEmpty(), qPrintable(QStringLiteral("\n") + faults.join('\n')));
            return;
        }
        QMetaObject::invokeMethod(map, "locateTarget", Q_ARG(QVariant, QVariant::fromValue(kAreaCenter)), Q_ARG(QVariant, 14));
        QVERIFY(settle());
        faults << pinFaults(QStringLiteral("zoomed out"));
        QMetaObject::invokeMethod(map, "locateTarget", Q_ARG(QVariant, QVariant::fromValue(kAreaCenter)), Q_ARG(QVariant, 16));
        const QGeoCoordinate south = first->property("coordinate").value<QGeoCoordinate>();
        QVERIFY(second->setProperty("coordinate", QVariant::fromValue(south.atDistanceAndAzimuth(100, 0))));
        QVERIFY(settle());
        faults << pinFaults(QStringLiteral("north-south"));
        // Delete's text shows on its black face: light pixels in the lower
        // half of the face, where the sheen does not reach.
        if (auto* erase = qobject_cast<QQuickItem*>(_item(QStringLiteral("rulerDelete")))) {
            QImage image = _window->grabWindow();
            if (image.isNull()) {
                image = VntPixelChecks::grabItem(_window->contentItem());
            }
            const double ratio = image.devicePixelRatio();
            const QRectF rect = _drawnRect(erase);
            const QRect face = QRectF(rect.topLeft() * ratio, rect.size() * ratio).toAlignedRect()
                                   .adjusted(int(6 * ratio), 0, int(-6 * ratio), int(-5 * ratio));
            int light = 0;
            for (int y = face.center().y() + int(2 * ratio); y <= face.bottom(); y++) {
                for (int x = face.left(); x <= face.right(); x++) {
                    light += image.pixelColor(x, y).lightness() > 160 ? 1 : 0;
                }
            }
            if (light == 0) {
                faults << QStringLiteral("north-south: Delete's text not drawn on its face %1").arg(VntQmlTest::describe(rect));
            }
        }
        faults.removeAll(QString());
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("\n") + faults.join('\n')));
    }

    // From the first field of a scroll area to the last by Tab: each field
    // that takes the focus is drawn whole inside the scroll area (in a small
    // window the waypoint tools show a few rows under the settings, the
    // area editor a part of its settings); the fields named are among them.
    void _tabThrough(const QString& scrollName, const QString& firstName, const QStringList& named)
    {
        auto* scroll = qobject_cast<QQuickItem*>(_waitItem(scrollName));
        auto* angle = qobject_cast<QQuickItem*>(_waitItem(firstName));
        QVERIFY(scroll && angle);
        QVERIFY(VntQmlTest::waitUntilSettled(_window, angle));
        _clickIntoField(angle);
        if (QTest::currentTestFailed()) {
            return;
        }
        QStringList visited{ angle->objectName() };
        for (int step = 0; step < 200; step++) {
            QTest::keyClick(_window, Qt::Key_Tab);
            QQuickItem* focused = _window->activeFocusItem();
            if (!focused || !scroll->isAncestorOf(focused)) {
                break;      // out of the scroll area
            }
            if (!focused->inherits("QQuickTextInput")) {
                continue;
            }
            QQuickItem* field = focused->inherits("QQuickTextField") ? focused : focused->parentItem();
            const QRectF whole = VntQmlTest::sceneRect(field);
            const QRectF drawn = _drawnRect(field);
            QVERIFY2(std::abs(drawn.height() - whole.height()) <= 0.5 && std::abs(drawn.width() - whole.width()) <= 0.5,
                     qPrintable(QStringLiteral("%1 after %2: %3 of %4 drawn").arg(field->objectName(), visited.join(' '),
                                VntQmlTest::describe(drawn), VntQmlTest::describe(whole))));
            visited << field->objectName();
        }
        for (const QString& name : named) {
            QVERIFY2(visited.contains(name), qPrintable(visited.join(' ')));
        }
    }

    // Types into whatever has the keyboard focus (see VntQmlTest::typeKeys).
    void _keys(const QString& text) { VntQmlTest::typeKeys(_window, text); }

    // What a route holds, as text: each waypoint's place, altitude, speed
    // and hold, and the route's own speed.
    static QString _routeText(MorvikWaypointMission* route)
    {
        QStringList text{ QStringLiteral("speed %1").arg(route->flightSpeed()) };
        for (int i = 0; i < route->waypointCount(); i++) {
            const WaypointItem* waypoint = route->waypointAt(i);
            text << QStringLiteral("%1,%2 alt %3 speed %4 hold %5").arg(waypoint->coord().latitude(), 0, 'f', 9)
                        .arg(waypoint->coord().longitude(), 0, 'f', 9).arg(waypoint->flightAlt())
                        .arg(waypoint->flightSpeed()).arg(waypoint->delayTime());
        }
        return text.join(QStringLiteral("; "));
    }

    // The text of every field an item shows, by name.
    static QMap<QString, QString> _fieldTexts(QQuickItem* root)
    {
        QMap<QString, QString> texts;
        for (QQuickItem* field : _shownTextFields(root)) {
            texts.insert(field->objectName(), field->property("text").toString());
        }
        return texts;
    }

    QTemporaryDir _terrainFolder;

private slots:
    void initTestCase()
    {
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        VntTestApp::captureConsole();
        VntQmlTest::startCollecting();
        VntTestApp::startUserInterface();
        _window = qobject_cast<QQuickWindow*>(VntTestApp::mainWindow());
        QVERIFY(_window);
        _controller = vntApp()->toolbox()->morvikMissionController();
        QVERIFY(_controller);

        // One mission of each type, made directly: a square area, a route of
        // three waypoints (the first with an action), a fence with a circle
        // and a polygon.
        _mapping = new MorvikMappingAreaMission(QStringLiteral("Area"), _controller);
        for (int azimuth : { 45, 135, 225, 315 }) {
            _mapping->appendVertex(kAreaCenter.atDistanceAndAzimuth(150, azimuth));
        }
        _mapping->rebuildSinglePolygon();
        _waypoints = new MorvikWaypointMission(QStringLiteral("Route"), _controller);
        _waypoints->setTakeoffCoordinate(QGeoCoordinate(kAreaCenter.latitude(), kAreaCenter.longitude(), 100));
        for (int i = 1; i <= 3; i++) {
            _waypoints->appendWaypoint(kAreaCenter.atDistanceAndAzimuth(100 * i, 60 + 40 * (i % 2), 100));
        }
        qobject_cast<WaypointItem*>(_waypoints->wayPoints()->get(0))->addAction(int(WaypointAction::CoordCmdTakeOnePhoto));
        _fence = new MorvikGeoFenceMission(QStringLiteral("Fence"), _controller);
        _fence->createDefaultCircleFence(kAreaCenter, 80);
        _fence->createDefaultPolygonFence(kAreaCenter.atDistanceAndAzimuth(400, 0), 60);
        _exam = new MorvikTeachMission(QStringLiteral("Exam"), _controller);
        _exam->setCoord1(kAreaCenter.atDistanceAndAzimuth(6, 90));
        _exam->setCoord2(kAreaCenter.atDistanceAndAzimuth(6, -90));
        for (MorvikMission* mission : std::initializer_list<MorvikMission*>{ _mapping, _waypoints, _fence, _exam }) {
            _controller->missions()->insert(0, mission);
        }
        _controller->setCurrentMissionIndex(0);

        // The map-item manager holds one reference polygon and one line.
        MorvikMapItemManger* manager = vntApp()->toolbox()->morvikMapItemManger();
        QVERIFY(manager);
        manager->addPolygon(kAreaCenter.atDistanceAndAzimuth(300, 180), 100);
        manager->addLine(kAreaCenter.atDistanceAndAzimuth(300, 270), 100);

        QVERIFY(_waitItem(QStringLiteral("morvikViewMapping1")));
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
        _windowSize = _window->size();
        _fenceShown = _fence->visibleOnMap();
        for (int i = 0; i < _controller->missions()->count(); i++) {
            _initialMissions << _controller->missions()->get(i);
        }
    }

    void cleanupTestCase()
    {
        _leaveEdit();
        QTest::qWait(200);
        const QStringList warnings = VntQmlTest::qmlWarnings();
        VntQmlTest::stopCollecting();
        VntTestApp::releaseConsole();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    void init()
    {
        _resetPages();
        // A vehicle of an earlier function goes once its link is closed.
        QTRY_VERIFY2_WITH_TIMEOUT(_pagesNotReset().isEmpty(), qPrintable(_pagesNotReset()), kVntWaitMs);
    }

    void cleanup()
    {
        _resetPages();
        QTest::qWait(50);       // the removed shapes' deferred deletion
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
    }

    // Each mission type opens its panel and draws its map items while it is
    // edited; the panel goes when the edit ends.
    void editPanelsAndVisuals_data()
    {
        QTest::addColumn<QString>("mission");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QStringList>("mapItems");
        QTest::newRow("mapping area") << "mapping"  << "mappingSetting"
                                      << QStringList{ "mappingPolygon", "mappingTransects", "mappingTakeoff", "mappingVertex_0Marker" };
        QTest::newRow("waypoints")    << "waypoint" << "waypointSetting"
                                      << QStringList{ "waypointRoute", "waypointTakeoff", "waypointMarker_2", "waypointHandle_0Marker" };
        QTest::newRow("geofence")     << "fence"    << "fenceSetting"
                                      << QStringList{ "fenceCircle_0", "fenceRadiusLabel_0", "fencePolygon_1", "fenceVertex_1_0Marker" };
        QTest::newRow("flight exam")  << "exam"     << "teachSetting"
                                      << QStringList{ "teachCircle_0", "teachCircle_1", "teachOutline" };
    }

    void editPanelsAndVisuals()
    {
        QFETCH(QString, mission);
        QFETCH(QString, panel);
        QFETCH(QStringList, mapItems);

        MorvikMission* target = mission == QLatin1String("mapping") ? static_cast<MorvikMission*>(_mapping)
                              : mission == QLatin1String("waypoint") ? static_cast<MorvikMission*>(_waypoints)
                              : mission == QLatin1String("exam")     ? static_cast<MorvikMission*>(_exam)
                                                                      : static_cast<MorvikMission*>(_fence);
        if (target == _fence) {
            _fence->setVisibleOnMap(true);
        }
        _edit(target);
        QObject* panelItem = _waitItem(panel);
        QVERIFY2(panelItem, qPrintable(panel));
        QVERIFY(_item(QStringLiteral("missionSettingPanel"))->property("visible").toBool());
        for (const QString& name : mapItems) {
            QVERIFY2(_waitItem(name), qPrintable(name));
        }
        QObject* map = _item(QStringLiteral("MorvikViewMapping1Map"));
        QVERIFY(map);
        QMetaObject::invokeMethod(map, "locateTarget", Q_ARG(QVariant, QVariant::fromValue(kAreaCenter)), Q_ARG(QVariant, 16));
        _saveScreenshot(QStringLiteral("mission-panel-%1.png").arg(mission));

        _controller->saveMissionEdit();
        QTRY_VERIFY_WITH_TIMEOUT(!_item(panel), kVntWaitMs);
    }

    // "Plane area" and a tap on the map make a mapping-area mission around
    // the tapped point, current and opened for editing.
    void planeAreaTapCreatesMapping()
    {
        const int before = _controller->missions()->count();
        QObject* map = _item(QStringLiteral("MorvikViewMapping1Map"));
        QVERIFY(map);
        QMetaObject::invokeMethod(map, "locateTarget", Q_ARG(QVariant, QVariant::fromValue(kAreaCenter)), Q_ARG(QVariant, 16));
        _trigger(_item(QStringLiteral("createPlaneArea")));
        QObject* pickArea = _item(QStringLiteral("missionPickArea"));
        QVERIFY(pickArea);
        QTRY_VERIFY_WITH_TIMEOUT(pickArea->property("enabled").toBool(), kVntWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("pickPrompt"))->property("visible").toBool(), kVntWaitMs);

        // The tap goes to the map's centre; the map says which coordinate that is.
        auto* mapItem = qobject_cast<QQuickItem*>(map);
        QVERIFY(mapItem);
        const QPointF local(mapItem->width() / 2, mapItem->height() / 2);
        QObject* qtMap = mapItem->property("map").value<QObject*>();
        QVERIFY(qtMap);
        QGeoCoordinate tapped;
        QVERIFY(QMetaObject::invokeMethod(qtMap, "toCoordinate", Q_RETURN_ARG(QGeoCoordinate, tapped),
                                          Q_ARG(QPointF, local), Q_ARG(bool, false)));
        QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, mapItem->mapToScene(local).toPoint());

        QTRY_COMPARE_WITH_TIMEOUT(_controller->missions()->count(), before + 1, kVntWaitMs);
        auto* created = qobject_cast<MorvikMappingAreaMission*>(_controller->missions()->get(0));
        QVERIFY(created);
        QCOMPARE(_controller->currentMissionIndex(), 0);
        QVERIFY2(created->center().distanceTo(tapped) < 5, qPrintable(QString::number(created->center().distanceTo(tapped))));
        QVERIFY(!pickArea->property("enabled").toBool());
        QVERIFY(_waitItem(QStringLiteral("mappingSetting")));
        _saveScreenshot(QStringLiteral("mission-created-plane-area.png"));
        _controller->saveMissionEdit();
        _controller->deleteMisson(0);
        QTRY_COMPARE_WITH_TIMEOUT(_controller->missions()->count(), before, kVntWaitMs);
    }

    // "Electric fence" and a tap: the new fence is drawn over the tapped
    // point while it is edited and after it is saved, without "Show/Hide";
    // "Show/Hide" then hides it, and an edit shows it again.
    void newFenceDrawn()
    {
        const int before = _controller->missions()->count();
        _trigger(_item(QStringLiteral("createFence")));
        QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("missionPickArea"))->property("enabled").toBool(), kVntWaitMs);
        const QGeoCoordinate tapped = _tapMapCenter();
        QVERIFY(tapped.isValid());
        QTRY_COMPARE_WITH_TIMEOUT(_controller->missions()->count(), before + 1, kVntWaitMs);
        auto* fence = qobject_cast<MorvikGeoFenceMission*>(_controller->missions()->get(0));
        QVERIFY(fence);
        QCOMPARE(_controller->currentMissionIndex(), 0);
        QVERIFY(_waitItem(QStringLiteral("fenceSetting")));
        QObject* circle = _waitItem(QStringLiteral("fenceCircle_0"));
        QVERIFY(circle);
        QTRY_VERIFY2_WITH_TIMEOUT(_drawnOver(circle, { tapped }).isEmpty(), qPrintable(_drawnOver(circle, { tapped })), kVntWaitMs);
        _saveScreenshot(QStringLiteral("mission-new-fence.png"));

        _click(_item(QStringLiteral("missionSaveButton")));
        QTRY_VERIFY_WITH_TIMEOUT(!_item(QStringLiteral("fenceSetting")), kVntWaitMs);
        circle = _waitItem(QStringLiteral("fenceCircle_0"));
        QVERIFY(circle);
        QTRY_VERIFY2_WITH_TIMEOUT(_drawnOver(circle, { tapped }).isEmpty(), qPrintable(_drawnOver(circle, { tapped })), kVntWaitMs);

        // Hidden by "Show/Hide"; an edit draws it all the same.
        QObject* toggle = _item(QStringLiteral("missionListToggle"));
        toggle->setProperty("checked", true);
        QObject* showHide = _waitItem(QStringLiteral("missionShowHide"));
        QVERIFY(showHide);
        _click(showHide);
        QVERIFY(!fence->visibleOnMap());
        QTRY_VERIFY_WITH_TIMEOUT(!_item(QStringLiteral("fenceCircle_0")), kVntWaitMs);
        _controller->beginMissionEdit();
        QVERIFY(_waitItem(QStringLiteral("fenceCircle_0")));
        _controller->saveMissionEdit();
        QTRY_VERIFY_WITH_TIMEOUT(!_item(QStringLiteral("fenceCircle_0")), kVntWaitMs);
        toggle->setProperty("checked", false);

        _controller->deleteMisson(0);
        QTRY_COMPARE_WITH_TIMEOUT(_controller->missions()->count(), before, kVntWaitMs);
        _controller->setCurrentMissionIndex(0);
    }

    // The list shows every mission with its name and the icon of its type.
    void missionListRows()
    {
        QObject* toggle = _item(QStringLiteral("missionListToggle"));
        QVERIFY(toggle);
        toggle->setProperty("checked", true);
        QObject* list = _waitItem(QStringLiteral("missionList"));
        QVERIFY(list);
        QTRY_VERIFY_WITH_TIMEOUT(list->property("visible").toBool(), kVntWaitMs);

        const QList<QPair<MorvikMission*, QString>> expected = {
            { _mapping,   QStringLiteral("qrc:/src/FlightDisplay/images/mappingWhite.svg") },
            { _waypoints, QStringLiteral("qrc:/src/FlightDisplay/images/wayPointWhite.svg") },
            { _fence,     QStringLiteral("qrc:/src/FlightDisplay/images/fenceWhite.svg") },
        };
        for (const auto& entry : expected) {
            const int index = _indexOf(entry.first);
            QObject* icon = _waitItem(QStringLiteral("missionIcon_%1").arg(index));
            QVERIFY(icon);
            QCOMPARE(icon->property("source").toUrl().toString(), entry.second);
            QCOMPARE(icon->property("status").toInt(), 1);     // Image.Ready: the image exists
        }
        _saveScreenshot(QStringLiteral("mission-list.png"));

        // The elevation tab and the creation menu open.
        QObject* create = _item(QStringLiteral("missionCreateMenu"));
        QVERIFY(create);
        QMetaObject::invokeMethod(create, "open");
        QTRY_VERIFY_WITH_TIMEOUT(create->property("opened").toBool(), kVntWaitMs);
        _saveScreenshot(QStringLiteral("mission-create-menu.png"));
        QMetaObject::invokeMethod(create, "close");
        toggle->setProperty("checked", false);
    }

    // The list highlights the current mission, row by row: a new mission
    // goes in at row 0 and is the current one (the index stays 0), so it is
    // the one highlighted and the one "Edit" opens; the row that was
    // highlighted before is no longer.
    void missionListHighlightsCurrent()
    {
        QObject* toggle = _item(QStringLiteral("missionListToggle"));
        toggle->setProperty("checked", true);
        QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("missionList"))->property("visible").toBool(), kVntWaitMs);
        _controller->setCurrentMissionIndex(0);
        QObject* previous = _controller->missions()->get(0);
        const int count = _controller->missions()->count();
        const auto highlighted = [this]() {
            QList<int> rows;
            for (int i = 0; i < _controller->missions()->count(); i++) {
                QObject* row = _item(QStringLiteral("missionRow_%1").arg(i));
                if (row && row->property("current").toBool()) {
                    rows << i;
                    if (row->property("color").value<QColor>() != QColor(QStringLiteral("#551ca2fb"))) {
                        rows << -1000 - i;
                    }
                } else if (row && row->property("color").value<QColor>() != QColor(QStringLiteral("#33ffffff"))) {
                    rows << -2000 - i;
                }
            }
            return rows;
        };
        // The rows are made as the list is laid out: waited for. Their
        // highlight follows at once, so it is looked at once: a wrong one
        // fails at once, not after a wait for what never comes.
        const auto rowsShown = [this]() {
            for (int i = 0; i < _controller->missions()->count(); i++) {
                if (!_item(QStringLiteral("missionRow_%1").arg(i))) {
                    return false;
                }
            }
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(rowsShown(), kVntWaitMs);
        QCOMPARE(highlighted(), QList<int>({ 0 }));

        _controller->createDefaultWaypointMission(kAreaCenter.atDistanceAndAzimuth(800, 90), 100);
        QTRY_COMPARE_WITH_TIMEOUT(_controller->missions()->count(), count + 1, kVntWaitMs);
        QCOMPARE(_controller->currentMissionIndex(), 0);
        QVERIFY(_controller->missions()->get(0) != previous);
        QCOMPARE(_controller->missions()->get(1), previous);
        QTRY_VERIFY_WITH_TIMEOUT(rowsShown(), kVntWaitMs);
        QCOMPARE(highlighted(), QList<int>({ 0 }));
        _controller->saveMissionEdit();

        // Selecting a row moves the highlight; "Edit" opens that mission.
        QObject* row = _item(QStringLiteral("missionRow_1"));
        QVERIFY(row);
        QQuickItem* rowItem = qobject_cast<QQuickItem*>(row);
        // The list may be shorter than its rows (a small window): the row
        // is scrolled into view first.
        _scrollIntoView(rowItem);
        QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier,
                          rowItem->mapToScene(QPointF(rowItem->width() / 3, rowItem->height() / 2)).toPoint());
        QTRY_COMPARE_WITH_TIMEOUT(_controller->currentMissionIndex(), 1, kVntWaitMs);
        QCOMPARE(highlighted(), QList<int>({ 1 }));
        _click(_item(QStringLiteral("missionEditButton")));
        QCOMPARE(static_cast<QObject*>(_controller->currentMission()), previous);
        _controller->saveMissionEdit();

        _controller->deleteMisson(0);
        QTRY_COMPARE_WITH_TIMEOUT(_controller->missions()->count(), count, kVntWaitMs);
        _controller->setCurrentMissionIndex(0);
        toggle->setProperty("checked", false);
    }

    // The icon of every mission type, unknown types included.
    void missionIcons_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("icon");
        const QString base = QStringLiteral("qrc:/src/FlightDisplay/images/");
        QTest::newRow("polygon")  << 0  << base + "mappingWhite.svg";
        QTest::newRow("circle")   << 1  << base + "mappingWhite.svg";
        QTest::newRow("corridor") << 2  << base + "mappingWhite.svg";
        QTest::newRow("waypoint") << 10 << base + "wayPointWhite.svg";
        QTest::newRow("fence")    << 11 << base + "fenceWhite.svg";
        QTest::newRow("swarm")    << 12 << base + "questionWhite.svg";
        QTest::newRow("exam")     << 13 << base + "circleFlightWhite.svg";
        QTest::newRow("unknown")  << 99 << base + "questionWhite.svg";
    }

    void missionIcons()
    {
        QFETCH(int, type);
        QFETCH(QString, icon);
        std::unique_ptr<QObject> probe(_create(
            "import QtQuick 2.15\n"
            "import \"qrc:/qml/Vantora/MorvikMission/MorvikMissionText.js\" as T\n"
            "QtObject { function icon(t) { return T.missionIcon(t) } }\n"));
        QVERIFY(probe);
        QVariant result;
        QVERIFY(QMetaObject::invokeMethod(probe.get(), "icon", Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, type)));
        QCOMPARE(result.toString(), icon);
    }

    // The waypoint panel's Apply: an unchanged field leaves the waypoint
    // where it is (in all four hemispheres and on 0° and ±180°); a changed
    // minute moves it by that minute.
    void waypointApplyKeepsPosition_data()
    {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::newRow("south east")        << -35.3656067 << 149.1651830;
        QTest::newRow("south west")        << -33.4489000 << -70.6693000;
        QTest::newRow("north west")        << 40.7127753 << -74.0059728;
        QTest::newRow("north east")        << 47.3977000 << 8.5456000;
        QTest::newRow("zero")              << 0.0 << 0.0;
        QTest::newRow("antimeridian east") << -16.5 << 180.0;
        QTest::newRow("antimeridian west") << -16.5 << -180.0;
    }

    void waypointApplyKeepsPosition()
    {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        const QGeoCoordinate place(latitude, longitude, 50);
        auto* route = new MorvikWaypointMission(QStringLiteral("Apply"), _controller);
        route->setTakeoffCoordinate(place.atDistanceAndAzimuth(300, 0));
        route->appendWaypoint(place);
        route->appendWaypoint(place.atDistanceAndAzimuth(200, 0));
        QCOMPARE(route->waypointCount(), 2);
        _controller->missions()->insert(0, route);
        _edit(route);
        QVERIFY(_waitItem(QStringLiteral("waypointSetting")));
        route->setSelectedWayPointIndex(0);
        auto* waypoint = qobject_cast<WaypointItem*>(route->wayPoints()->get(0));
        QVERIFY(waypoint);
        const QGeoCoordinate before = waypoint->coord();
        QVERIFY(std::abs(before.latitude() - latitude) < 1e-9 && std::abs(before.longitude() - longitude) < 1e-9);

        for (const char* field : { "wpLat", "wpLon" }) {
            QObject* apply = _waitItem(QStringLiteral("%1Apply").arg(QLatin1String(field)));
            QVERIFY(apply);
            QTRY_VERIFY_WITH_TIMEOUT(apply->property("visible").toBool(), kVntWaitMs);
            _click(apply);
            const QGeoCoordinate after = waypoint->coord();
            QVERIFY2(std::abs(after.latitude() - latitude) <= 1e-7 && std::abs(after.longitude() - longitude) <= 1e-7,
                     qPrintable(QStringLiteral("%1: %2, %3").arg(QLatin1String(field))
                                .arg(after.latitude(), 0, 'f', 9).arg(after.longitude(), 0, 'f', 9)));
        }

        // One minute more on the latitude: one minute further from the
        // equator (the sign is the whole value's), nothing else.
        QObject* minutes = _item(QStringLiteral("wpLatMin"));
        QVERIFY(minutes);
        const int shown = minutes->property("text").toString().toInt();
        if (shown < 59 && std::abs(latitude) < 89) {
            QVERIFY(minutes->setProperty("text", QString::number(shown + 1)));
            _click(_item(QStringLiteral("wpLatApply")));
            const double further = latitude < 0 ? -1.0 / 60 : 1.0 / 60;
            QVERIFY2(std::abs(waypoint->coord().latitude() - (latitude + further)) <= 1e-7,
                     qPrintable(QString::number(waypoint->coord().latitude(), 'f', 9)));
            QVERIFY(std::abs(waypoint->coord().longitude() - longitude) <= 1e-7);
            // The fields show the moved waypoint again.
            QTRY_COMPARE_WITH_TIMEOUT(minutes->property("text").toString(), _controller->getCoordMin(waypoint->coord().latitude()), kVntWaitMs);
        }
        _leaveEdit();
        _controller->missions()->removeAt(_indexOf(route));
        _controller->setCurrentMissionIndex(0);
        route->deleteLater();
    }

    // A position typed from a chart into the waypoint editor's degree,
    // minute and second fields (by keys) and applied (by mouse) lands
    // exactly there: the sign is the whole value's, in every hemisphere and
    // just west and south of 0°. The fields then show it in the same
    // notation.
    void waypointTypedFromChart_data()
    {
        QTest::addColumn<QStringList>("latitude");    // degrees, minutes, seconds as typed
        QTest::addColumn<QStringList>("longitude");
        QTest::addColumn<double>("expectedLatitude");
        QTest::addColumn<double>("expectedLongitude");
        QTest::addColumn<QStringList>("shown");       // the six fields afterwards
        QTest::newRow("south west")  << QStringList{ "-22", "05", "7.25" } << QStringList{ "-45", "06", "0" }
                                     << -(5 / 60.0 + 22 + 7.25 / 3600) << -(6 / 60.0 + 45)
                                     << QStringList{ "-22", "05", "7.2500", "-45", "06", "0.0000" };
        QTest::newRow("south east")  << QStringList{ "-35", "21", "47.88" } << QStringList{ "149", "09", "54.72" }
                                     << -(21 / 60.0 + 35 + 47.88 / 3600) << (9 / 60.0 + 149 + 54.72 / 3600)
                                     << QStringList{ "-35", "21", "47.8800", "149", "09", "54.7200" };
        QTest::newRow("north west")  << QStringList{ "40", "42", "45.9911" } << QStringList{ "-74", "0", "21.5021" }
                                     << (42 / 60.0 + 40 + 45.9911 / 3600) << -(0 / 60.0 + 74 + 21.5021 / 3600)
                                     << QStringList{ "40", "42", "45.9911", "-74", "00", "21.5021" };
        QTest::newRow("north east")  << QStringList{ "47", "23", "51.72" } << QStringList{ "8", "32", "44.16" }
                                     << (23 / 60.0 + 47 + 51.72 / 3600) << (32 / 60.0 + 8 + 44.16 / 3600)
                                     << QStringList{ "47", "23", "51.7200", "8", "32", "44.1600" };
        QTest::newRow("west of 0")   << QStringList{ "-0", "30", "0" } << QStringList{ "-0", "30", "0" }
                                     << -0.5 << -0.5
                                     << QStringList{ "-0", "30", "0.0000", "-0", "30", "0.0000" };
        QTest::newRow("whole text in degrees") << QStringList{ "22 05 07.25 S", "", "" } << QStringList{ "-45.1", "", "" }
                                     << -(5 / 60.0 + 22 + 7.25 / 3600) << -45.1
                                     << QStringList{ "-22", "05", "7.2500", "-45", "06", "0.0000" };
    }

    void waypointTypedFromChart()
    {
        QFETCH(QStringList, latitude);
        QFETCH(QStringList, longitude);
        QFETCH(double, expectedLatitude);
        QFETCH(double, expectedLongitude);
        QFETCH(QStringList, shown);
        // Started a little away from the typed place, on the other side of
        // the equator and of the prime meridian than the floor-based reading
        // would have put it.
        MorvikWaypointMission* route = _editRoute(QStringLiteral("Chart"), QGeoCoordinate(expectedLatitude + 0.3, expectedLongitude + 0.3, 50));
        auto* waypoint = qobject_cast<WaypointItem*>(route->wayPoints()->get(0));
        QVERIFY(waypoint);
        QVERIFY(_waitItem(QStringLiteral("waypointSetting")));

        for (const QString& axis : { QStringLiteral("wpLat"), QStringLiteral("wpLon") }) {
            _typeCoordinate(axis, axis == QLatin1String("wpLat") ? latitude : longitude);
            if (QTest::currentTestFailed()) {
                return;
            }
        }
        QVERIFY2(std::abs(waypoint->coord().latitude() - expectedLatitude) <= 1e-12
                     && std::abs(waypoint->coord().longitude() - expectedLongitude) <= 1e-12,
                 qPrintable(QStringLiteral("%1, %2").arg(waypoint->coord().latitude(), 0, 'f', 12)
                            .arg(waypoint->coord().longitude(), 0, 'f', 12)));
        QStringList fields;
        for (const QString& axis : { QStringLiteral("wpLat"), QStringLiteral("wpLon") }) {
            for (const QString& part : _dmsParts()) {
                fields << _item(axis + part)->property("text").toString();
            }
        }
        QCOMPARE(fields, shown);
        _saveScreenshot(QStringLiteral("mission-waypoint-typed-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')));
        _dropRoute(route);
    }

    // A latitude or longitude the editor refuses is not applied, stays in
    // its fields to be corrected, and the operator reads why under them; a
    // valid one is applied and the reason goes.
    void waypointRefusalSaysWhy_data()
    {
        QTest::addColumn<bool>("latitude");
        QTest::addColumn<QStringList>("typed");     // degrees, minutes, seconds
        QTest::addColumn<QString>("said");          // empty: applied
        QTest::addColumn<double>("applied");
        const QString latitudeRange = QStringLiteral("Latitude must be between -90 and 90");
        QTest::newRow("a hair past the north pole") << true << QStringList{ "90", "0", "0.00001" } << latitudeRange << 0.0;
        QTest::newRow("half a degree past the south pole") << true << QStringList{ "-90", "30", "0" } << latitudeRange << 0.0;
        QTest::newRow("latitude 180") << true << QStringList{ "180", "", "" } << latitudeRange << 0.0;
        QTest::newRow("a hair past the antimeridian") << false << QStringList{ "180", "0", "0.00001" }
            << QStringLiteral("Longitude must be between -180 and 180") << 0.0;
        QTest::newRow("seconds 60") << true << QStringList{ "47", "10", "60" } << QStringLiteral("Seconds must be below 60") << 0.0;
        QTest::newRow("seconds left empty") << false << QStringList{ "8", "30", "" }
            << QStringLiteral("Fill in degrees, minutes and seconds, or degrees alone") << 0.0;
        QTest::newRow("valid latitude") << true << QStringList{ "-89", "59", "59" } << QString() << -(59 / 60.0 + 89 + 59 / 3600.0);
        QTest::newRow("valid longitude") << false << QStringList{ "180", "0", "0" } << QString() << 180.0;
    }

    void waypointRefusalSaysWhy()
    {
        QFETCH(bool, latitude);
        QFETCH(QStringList, typed);
        QFETCH(QString, said);
        QFETCH(double, applied);
        MorvikWaypointMission* route = _editRoute(QStringLiteral("Refusals"), QGeoCoordinate(47.3977, 8.5456, 50));
        auto* waypoint = qobject_cast<WaypointItem*>(route->wayPoints()->get(0));
        QVERIFY(waypoint);
        QVERIFY(_waitItem(QStringLiteral("waypointSetting")));
        const QGeoCoordinate before = waypoint->coord();
        const QString axis = latitude ? QStringLiteral("wpLat") : QStringLiteral("wpLon");
        auto* problem = qobject_cast<QQuickItem*>(_waitItem(axis + QStringLiteral("Problem")));
        QVERIFY(problem);
        QVERIFY(!problem->isVisible());

        _typeCoordinate(axis, typed);
        if (QTest::currentTestFailed()) {
            return;
        }

        const QGeoCoordinate after = waypoint->coord();
        if (said.isEmpty()) {
            QVERIFY2(std::abs((latitude ? after.latitude() : after.longitude()) - applied) <= 1e-12,
                     qPrintable(QString::number(latitude ? after.latitude() : after.longitude(), 'f', 12)));
            QVERIFY(!problem->isVisible());
        } else {
            QCOMPARE(after, before);
            QCOMPARE(problem->property("text").toString(), said);
            QVERIFY(problem->isVisible());
            // The typed text stays, to be corrected.
            for (int i = 0; i < 3; i++) {
                QCOMPARE(_item(axis + _dmsParts()[i])->property("text").toString(), typed[i]);
            }
            // Drawn whole under the fields, once laid out.
            QVERIFY(VntQmlTest::waitUntilSettled(_window, problem));
            QVERIFY2(_notWhollyShown({ axis + QStringLiteral("Problem") }).isEmpty(),
                     qPrintable(_notWhollyShown({ axis + QStringLiteral("Problem") })));
            _saveScreenshot(QStringLiteral("mission-waypoint-refused-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')));
            // Another waypoint opened shows its own place, without the reason.
            route->setSelectedWayPointIndex(1);
            QTRY_VERIFY_WITH_TIMEOUT(!problem->isVisible(), kVntWaitMs);
            QCOMPARE(_item(axis + QStringLiteral("Deg"))->property("text").toString(),
                     _controller->getCoordDeg(latitude ? route->wayPoints()->value<WaypointItem*>(1)->coord().latitude()
                                                       : route->wayPoints()->value<WaypointItem*>(1)->coord().longitude()));
        }
        _dropRoute(route);
    }

    // In the smallest window the station is made for, with a vehicle (its
    // telemetry and guided actions) and the mission list taking room, the
    // editor opened on a waypoint shows the waypoint's altitude, latitude
    // and longitude whole, together; each field the Tab key moves to comes
    // wholly into view; a wheel step moves the settings by less than a row.
    void waypointFieldsInViewAt1024x600()
    {
        const QSize size(1024, 600);
        _window->resize(size);
        QTRY_COMPARE_WITH_TIMEOUT(_window->contentItem()->size(), QSizeF(size), kVntWaitMs);
        ConnectedVehicle connected;
        QVERIFY(connected.connect(38));
        _item(QStringLiteral("missionListToggle"))->setProperty("checked", true);
        QVERIFY(_waitItem(QStringLiteral("missionList")));
        MorvikWaypointMission* route = _editRoute(QStringLiteral("Small window"), QGeoCoordinate(47.3977, 8.5456, 50));
        // The waypoint tools share the settings' column then.
        auto* tools = qobject_cast<QQuickItem*>(_waitItem(QStringLiteral("waypointMapTool")));
        QVERIFY(tools);
        QTRY_VERIFY_WITH_TIMEOUT(tools->isVisible(), kVntWaitMs);
        QVERIFY(!tools->property("beside").toBool());
        auto* scroll = qobject_cast<QQuickItem*>(_waitItem(QStringLiteral("waypointSettingScroll")));
        auto* altitude = qobject_cast<QQuickItem*>(_waitItem(QStringLiteral("wpAltitudeField")));
        QVERIFY(scroll && altitude);
        // Looked at once laid out: a position out of view fails at once.
        auto* longitude = qobject_cast<QQuickItem*>(_waitItem(QStringLiteral("wpLonSec")));
        QVERIFY(longitude);
        QVERIFY(VntQmlTest::waitUntilSettled(_window, longitude));
        QVERIFY2(_notWhollyShown(positionFields()).isEmpty(), qPrintable(_notWhollyShown(positionFields())));
        _saveScreenshot(QStringLiteral("mission-waypoint-position-1024x600.png"));

        // From the altitude through every field of the waypoint by Tab.
        _tabThrough(QStringLiteral("waypointSettingScroll"), QStringLiteral("wpAltitudeField"),
                    { "wpLatDeg", "wpLatSec", "wpLonDeg", "wpLonSec", "wpHoldTimeField", "wpYawField" });
        if (QTest::currentTestFailed()) {
            return;
        }

        // One wheel step down and one up, from the top.
        scroll->setProperty("contentY", 0.0);
        auto* holdTime = qobject_cast<QQuickItem*>(_item(QStringLiteral("wpHoldTimeField")));
        QVERIFY(holdTime);
        const double row = holdTime->height();
        const QPointF middle = scroll->mapToScene(QPointF(scroll->width() / 2, scroll->height() / 2));
        for (int direction : { -1, 1 }) {
            const double from = scroll->property("contentY").toDouble();
            QWheelEvent wheel(middle, _window->mapToGlobal(middle.toPoint()), QPoint(), QPoint(0, 120 * direction), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            // Stamped as a mouse's are: a scroll area reads its speed from them.
            wheel.setTimestamp(ulong(QDateTime::currentMSecsSinceEpoch() & 0x7fffffff));
            QGuiApplication::sendEvent(_window, &wheel);
            // Where a flick the step may have started comes to rest.
            QTRY_VERIFY_WITH_TIMEOUT(!scroll->property("moving").toBool() && !scroll->property("flicking").toBool(), kVntWaitMs);
            const double moved = std::abs(scroll->property("contentY").toDouble() - from);
            QVERIFY2(moved > 0 && moved < row, qPrintable(QStringLiteral("a wheel step moved %1, a row is %2").arg(moved).arg(row)));
        }
        _dropRoute(route);
        _window->resize(_windowSize);
    }

    // A route's first waypoint, added to an edited route by a click on the
    // map, is opened as it appears: its position shows whole in the small
    // window, and stays shown as the next waypoint is added.
    void addedFirstWaypointShowsPosition()
    {
        const QSize size(1024, 600);
        _window->resize(size);
        QTRY_COMPARE_WITH_TIMEOUT(_window->contentItem()->size(), QSizeF(size), kVntWaitMs);
        ConnectedVehicle connected;
        QVERIFY(connected.connect(38));
        const QGeoCoordinate place(47.3977, 8.5456, 50);
        auto* route = new MorvikWaypointMission(QStringLiteral("Clicked"), _controller);
        route->setTakeoffCoordinate(place.atDistanceAndAzimuth(300, 0));
        _controller->missions()->insert(0, route);
        _edit(route);
        QVERIFY(_waitItem(QStringLiteral("waypointSetting")));
        auto* settings = qobject_cast<QQuickItem*>(_waitItem(QStringLiteral("waypointSettingScroll")));
        QVERIFY(settings);
        QVERIFY(VntQmlTest::waitUntilSettled(_window, settings));

        // What the map's click does.
        route->appendWaypoint(place);
        QCOMPARE(route->selectedWayPointIndex(), 0);
        auto* longitude = qobject_cast<QQuickItem*>(_waitItem(QStringLiteral("wpLonSec")));
        QVERIFY(longitude);
        QVERIFY(VntQmlTest::waitUntilSettled(_window, longitude));
        QVERIFY2(_notWhollyShown(positionFields()).isEmpty(), qPrintable(_notWhollyShown(positionFields())));

        route->appendWaypoint(place.atDistanceAndAzimuth(200, 0));
        QVERIFY(VntQmlTest::waitUntilSettled(_window, longitude));
        QVERIFY2(_notWhollyShown(positionFields()).isEmpty(), qPrintable(_notWhollyShown(positionFields())));
        _dropRoute(route);
        _window->resize(_windowSize);
    }

    // A coordinate field of one text (the exam's circle centre) reads a
    // position typed as a chart writes it, hemisphere letter or sign, and
    // lands exactly there; the whole text counts, not its first number.
    void examCentreTypedFromChart()
    {
        const QGeoCoordinate before = _exam->coord1();
        _edit(_exam);
        QVERIFY(_waitItem(QStringLiteral("teachSetting")));
        for (const auto& [field, text] : { std::pair<QString, QString>(QStringLiteral("teachCoord1LatField"), QStringLiteral("22 05 07.25 S")),
                                           std::pair<QString, QString>(QStringLiteral("teachCoord1LonField"), QStringLiteral("-45 06 0")) }) {
            _typeInto(field, text);
            if (QTest::currentTestFailed()) {
                _exam->setCoord1(before);
                return;
            }
            QTest::keyClick(_window, Qt::Key_Return);
        }
        const double latitude = -(5 / 60.0 + 22 + 7.25 / 3600);
        // Return finishes the edit at once: nothing to wait for.
        const QGeoCoordinate typed = _exam->coord1();
        _leaveEdit();
        _exam->setCoord1(before);
        QVERIFY2(std::abs(typed.latitude() - latitude) <= 1e-12 && std::abs(typed.longitude() + 45.1) <= 1e-12,
                 qPrintable(QStringLiteral("%1, %2").arg(typed.latitude(), 0, 'f', 12).arg(typed.longitude(), 0, 'f', 12)));
    }

    // In the smallest window the station allows, with a vehicle connected
    // (its guided buttons beside the mission list), every field of the
    // waypoint editor (both tabs, every kind of action) shows the whole of
    // its widest realistic value: the text fits inside the field's padding,
    // the field inside the panel, and nothing lies over it.
    void waypointFieldsShowWholeValues()
    {
        StationFixture station;
        std::unique_ptr<SimulatedVehicle> sim;
        Vehicle* vehicle = station.connectSimulatedVehicle(36, sim);
        QVERIFY(vehicle);
        QVERIFY(station.waitUntilActive(vehicle));
        // The mission list open, as when a mission is edited from it.
        auto* listToggle = qobject_cast<QQuickItem*>(_waitItem(QStringLiteral("missionListToggle")));
        QVERIFY(listToggle);
        _mouseClick(listToggle);
        QTRY_VERIFY_WITH_TIMEOUT(listToggle->property("checked").toBool(), kVntWaitMs);
        const QSize minimum = _window->minimumSize();
        QVERIFY2(minimum.width() > 0 && minimum.height() > 0, "the main window has no minimum size");
        const QSize before = _window->size();
        _window->resize(minimum);
        QTRY_COMPARE_WITH_TIMEOUT(_window->size(), minimum, kVntWaitMs);

        MorvikWaypointMission* route = _editRoute(QStringLiteral("Widths"), QGeoCoordinate(-35.3633, 149.1652, 50));
        auto* waypoint = qobject_cast<WaypointItem*>(route->wayPoints()->get(0));
        QVERIFY(waypoint);
        for (int kind = int(WaypointAction::CoordCmdLand); kind <= int(WaypointAction::CoordCmdTakeOnePhoto); kind++) {
            waypoint->addAction(kind);
        }
        auto* editor = qobject_cast<QQuickItem*>(_waitItem(QStringLiteral("waypointSetting")));
        QVERIFY(editor);

        // The widest value a field of its kind shows in use.
        auto widest = [](QQuickItem* field) -> QString {
            const QString name = field->objectName();
            if (name.endsWith(QLatin1String("Deg"))) {
                return name.startsWith(QLatin1String("wpLat")) ? QStringLiteral("-89") : QStringLiteral("-179");
            }
            if (name.endsWith(QLatin1String("Min"))) {
                return QStringLiteral("59");
            }
            if (name.endsWith(QLatin1String("Sec"))) {
                return QStringLiteral("59.9999");
            }
            const QString coordinate = field->parentItem() ? field->parentItem()->property("coordinate").toString() : QString();
            if (coordinate == QLatin1String("latitude")) {
                return QStringLiteral("-89.9999999");
            }
            if (coordinate == QLatin1String("longitude")) {
                return QStringLiteral("-179.9999999");
            }
            return QStringLiteral("-10000.0");   // beyond any altitude, speed, time, angle or index of a route
        };
        // Empty when each field shows its whole text inside the panel, else
        // the fields that do not.
        auto cutFields = [&](const QList<QQuickItem*>& fields) {
            QStringList cut;
            const QRectF window(0, 0, _window->width(), _window->height());
            for (QQuickItem* field : fields) {
                QQuickItem* panel = field->parentItem();
                while (panel && !panel->inherits("QQuickFlickable")) {
                    panel = panel->parentItem();
                }
                const QRectF shownArea = panel ? panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height())).intersected(window) : window;
                const QRectF drawn = field->mapRectToScene(QRectF(0, 0, field->width(), field->height()));
                const double inner = field->width() - field->property("leftPadding").toDouble() - field->property("rightPadding").toDouble();
                const double text = field->property("contentWidth").toDouble();
                if (text > inner + 0.5 || drawn.left() < shownArea.left() - 0.5 || drawn.right() > shownArea.right() + 0.5) {
                    cut << QStringLiteral("%1 \"%2\": text %3 in %4, field %5..%6 in %7..%8")
                               .arg(field->objectName(), field->property("text").toString()).arg(text).arg(inner)
                               .arg(drawn.left()).arg(drawn.right()).arg(shownArea.left()).arg(shownArea.right());
                }
            }
            return cut.join('\n');
        };

        for (const char* tab : { "waypointTabSingle", "waypointTabGeneral" }) {
            auto* button = qobject_cast<QQuickItem*>(_waitItem(QString::fromLatin1(tab)));
            QVERIFY(button);
            _scrollIntoView(button);    // the panel scrolls in a small window
            _mouseClick(button);
            QTRY_VERIFY_WITH_TIMEOUT(button->property("checked").toBool(), kVntWaitMs);
            const QList<QQuickItem*> fields = _shownTextFields(editor);
            QVERIFY2(fields.size() >= (tab == QByteArray("waypointTabSingle") ? 20 : 6), qPrintable(QString::number(fields.size())));
            for (QQuickItem* field : fields) {
                QVERIFY(field->setProperty("text", widest(field)));
            }
            // A rendered frame lays the panel out for the new texts.
            for (int frame = 0; frame < 2; frame++) {
                QVERIFY(!VntPixelChecks::grabItem(editor).isNull());
            }
            const QString cut = cutFields(fields);
            QVERIFY2(cut.isEmpty(), qPrintable(cut));
            // Nothing else lies over a field: a click at either end of its
            // text reaches it (a button of the map beside the panel took
            // such clicks and hid the sign of the degrees).
            for (QQuickItem* field : fields) {
                _scrollIntoView(field);
                const double y = field->height() / 2;
                for (double x : { field->property("leftPadding").toDouble() + 2,
                                  field->width() - field->property("rightPadding").toDouble() - 2 }) {
                    field->setFocus(false);
                    QVERIFY(!field->hasActiveFocus());
                    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, field->mapToScene(QPointF(x, y)).toPoint());
                    QVERIFY2(field->hasActiveFocus(), qPrintable(QStringLiteral("%1 \"%2\" covered at %3 of its width")
                                                                 .arg(field->objectName(), field->property("text").toString()).arg(x)));
                }
            }
            _saveScreenshot(QStringLiteral("mission-waypoint-fields-%1.png").arg(QString::fromLatin1(tab)));
        }
        _mouseClick(qobject_cast<QQuickItem*>(_item(QStringLiteral("waypointTabSingle"))));
        _dropRoute(route);
        listToggle->setProperty("checked", false);
        _window->resize(before);
        QTRY_COMPARE_WITH_TIMEOUT(_window->size(), before, kVntWaitMs);
    }

    // "Add placemark" and a tap: the mark is drawn where the map was tapped.
    void placeMarkDrawn()
    {
        const int marks = _controller->placeMarks()->count();
        _trigger(_item(QStringLiteral("toolAddPlaceMark")));
        QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("missionPickArea"))->property("enabled").toBool(), kVntWaitMs);
        const QGeoCoordinate tapped = _tapMapCenter();
        QVERIFY(tapped.isValid());
        QObject* editor = _item(QStringLiteral("placeMarkEditor"));
        QVERIFY(editor);
        QTRY_VERIFY_WITH_TIMEOUT(editor->property("opened").toBool(), kVntWaitMs);
        _click(_item(QStringLiteral("placeMarkOk")));
        QTRY_COMPARE_WITH_TIMEOUT(_controller->placeMarks()->count(), marks + 1, kVntWaitMs);
        QObject* drawn = _waitItem(QStringLiteral("placeMark_%1").arg(marks));
        QVERIFY(drawn);
        QTRY_VERIFY2_WITH_TIMEOUT(_drawnOver(drawn, { tapped }).isEmpty(), qPrintable(_drawnOver(drawn, { tapped })), kVntWaitMs);
        _saveScreenshot(QStringLiteral("mission-place-mark.png"));

        auto* mark = qobject_cast<MorvikPlaceMark*>(_controller->placeMarks()->get(marks));
        QVERIFY(mark);
        // Its name is drawn once: one text in the window shows it, drawn
        // without outline copies, on its plate above the mark's dot. An
        // outlined name drew every stroke again in black a pixel off each
        // way, which on the map read as "Mark 1" twice.
        QCOMPARE(mark->name(), QStringLiteral("Mark %1").arg(marks + 1));
        QList<QQuickItem*> texts;
        std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
            if (item->isVisible() && item->opacity() > 0 && QByteArray(item->metaObject()->className()).startsWith("QQuickText")
                && item->property("text").toString() == mark->name()) {
                texts << item;
            }
            for (QQuickItem* child : item->childItems()) {
                collect(child);
            }
        };
        collect(_window->contentItem());
        QCOMPARE(texts.size(), 1);
        QCOMPARE(texts.first()->property("style").toInt(), 0);       // Text.Normal
        auto* plate = qobject_cast<QQuickItem*>(_item(QStringLiteral("placeMarkName_%1").arg(marks)));
        QVERIFY(plate);
        QCOMPARE(texts.first()->parentItem(), plate);
        const QRectF plateRect = plate->mapRectToScene(QRectF(0, 0, plate->width(), plate->height()));
        const QRectF textRect = texts.first()->mapRectToScene(QRectF(0, 0, texts.first()->width(), texts.first()->height()));
        QVERIFY2(plateRect.contains(textRect), qPrintable(QStringLiteral("%1 x %2").arg(plateRect.width()).arg(textRect.width())));
        QQuickItem* dot = plate->parentItem()->childItems().last();
        QVERIFY(dot != plate);
        const QRectF dotRect = dot->mapRectToScene(QRectF(0, 0, dot->width(), dot->height()));
        QVERIFY2(plateRect.bottom() <= dotRect.top() + 0.5, qPrintable(QStringLiteral("%1 %2").arg(plateRect.bottom()).arg(dotRect.top())));
        // In the pixels: the plate is drawn, and nothing in the name is
        // darker than it (the black of outline copies would be).
        QTRY_VERIFY2_WITH_TIMEOUT(_drawnShare(plate, QColor(0x45, 0x45, 0x45)) > 0.4,
                                  qPrintable(QString::number(_drawnShare(plate, QColor(0x45, 0x45, 0x45)))), kVntWaitMs);
        QCOMPARE(_drawnShare(texts.first(), QColor(0, 0, 0)), 0.0);
        _controller->deletePlaceMark(marks, mark->coord(), mark->name(), mark->note());
        QTRY_VERIFY_WITH_TIMEOUT(!_item(QStringLiteral("placeMark_%1").arg(marks)), kVntWaitMs);
    }

    // The radar-calibration circles and the legs into the terrain of the
    // current mission are drawn over their places.
    void radarAndCollisionLegsDrawn_data()
    {
        QTest::addColumn<QString>("mission");
        QTest::newRow("mapping area") << "mapping";
        QTest::newRow("waypoints")    << "waypoint";
    }

    void radarAndCollisionLegsDrawn()
    {
        QFETCH(QString, mission);
        const bool mapping = mission == QLatin1String("mapping");
        MorvikMission* target = mapping ? static_cast<MorvikMission*>(_mapping) : static_cast<MorvikMission*>(_waypoints);
        _controller->setCurrentMissionIndex(_indexOf(target));
        QMetaObject::invokeMethod(_item(QStringLiteral("MorvikViewMapping1Map")), "locateTarget",
                                  Q_ARG(QVariant, QVariant::fromValue(kAreaCenter)), Q_ARG(QVariant, 16));

        if (mapping) {
            _mapping->setRadarCaliEnable(true);
            QCOMPARE(_mapping->radarModel()->count(), 2);
            for (int i = 0; i < 2; i++) {
                QObject* circle = _waitItem(QStringLiteral("mappingRadarCircle_%1").arg(i));
                QVERIFY2(circle, qPrintable(QString::number(i)));
                const QGeoCoordinate center = _mapping->radarModel()->get(i)->property("center").value<QGeoCoordinate>();
                QTRY_VERIFY2_WITH_TIMEOUT(_drawnOver(circle, { center }).isEmpty(), qPrintable(_drawnOver(circle, { center })), kVntWaitMs);
            }
        }

        // A leg across the area, as the terrain check leaves one that runs
        // into a ridge.
        QmlObjectListModel* legs = mapping ? _mapping->terrainCollisionLines() : _waypoints->terrainCollisionLines();
        const QGeoCoordinate from = kAreaCenter.atDistanceAndAzimuth(120, 250);
        const QGeoCoordinate to = kAreaCenter.atDistanceAndAzimuth(120, 20);
        auto* leg = new FlightPath(from, to, target);
        leg->setTerrainCollision(FlightPath::Collided);
        const int index = legs->count();
        legs->append(leg);
        QObject* drawn = _waitItem(QStringLiteral("%1CollisionLeg_%2").arg(mission).arg(index));
        QVERIFY(drawn);
        QTRY_VERIFY2_WITH_TIMEOUT(_drawnOver(drawn, { from, to }).isEmpty(), qPrintable(_drawnOver(drawn, { from, to })), kVntWaitMs);
        _saveScreenshot(QStringLiteral("mission-collision-%1.png").arg(mission));

        legs->removeOne(leg);
        leg->deleteLater();
        if (mapping) {
            _mapping->setRadarCaliEnable(false);
            QTRY_VERIFY_WITH_TIMEOUT(!_item(QStringLiteral("mappingRadarCircle_0")), kVntWaitMs);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!_item(QStringLiteral("%1CollisionLeg_%2").arg(mission).arg(index)), kVntWaitMs);
    }

    // A local elevation file switched on in the list shows its cell on the map.
    void terrainFileOutlineDrawn()
    {
        MorvikTerrainController* terrain = vntApp()->toolbox()->morvikTerrainController();
        QVERIFY(terrain);
        QVERIFY(_terrainFolder.isValid());
        const QString path = _terrainFolder.filePath(QStringLiteral("N47E008.hgt"));
        QVERIFY(HgtFile::write(path, HgtFile::kSamples3ArcSeconds, [](int, int) { return qint16(400); }));
        const int index = terrain->terrainFiles()->count();
        QCOMPARE(terrain->loadHgtFile(path), QString());
        QCOMPARE(terrain->terrainFiles()->count(), index + 1);
        auto* file = qobject_cast<MorvikTerrain*>(terrain->terrainFiles()->get(index));
        QVERIFY(file);

        QMetaObject::invokeMethod(_item(QStringLiteral("MorvikViewMapping1Map")), "locateTarget",
                                  Q_ARG(QVariant, QVariant::fromValue(QGeoCoordinate(47.5, 8.5))), Q_ARG(QVariant, 8));
        QObject* outline = _waitItem(QStringLiteral("terrainFileOutline_%1").arg(index));
        QVERIFY(outline);
        QVERIFY(!outline->property("visible").toBool());
        file->setVisibleOnmap(true);
        const QList<QGeoCoordinate> corners = { QGeoCoordinate(47, 8), QGeoCoordinate(48, 9) };
        QTRY_VERIFY2_WITH_TIMEOUT(_drawnOver(outline, corners).isEmpty(), qPrintable(_drawnOver(outline, corners)), kVntWaitMs);
        // The cell, not more: its corners are those of the drawn rectangle.
        auto* item = qobject_cast<QQuickItem*>(outline);
        const QRectF drawn = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        const QRectF cell = QRectF(_scenePoint(corners[0]), _scenePoint(corners[1])).normalized();
        QVERIFY2(std::abs(drawn.width() - cell.width()) < 6 && std::abs(drawn.height() - cell.height()) < 6,
                 qPrintable(QStringLiteral("%1 x %2 for a cell of %3 x %4").arg(drawn.width()).arg(drawn.height())
                            .arg(cell.width()).arg(cell.height())));
        _saveScreenshot(QStringLiteral("mission-terrain-file.png"));
        file->setVisibleOnmap(false);
        QTRY_VERIFY_WITH_TIMEOUT(!outline->property("visible").toBool(), kVntWaitMs);
    }

    // Without the elevation service (tests reach no host but this one) and
    // without a local elevation file for the route, the terrain query ends
    // and the page says that terrain is unavailable instead of counting
    // "0/N" for ever; with a local file for the route the query is answered
    // from it, every leg, and the route is ready.
    void terrainQueryUnavailable()
    {
        MorvikTerrainController* terrain = vntApp()->toolbox()->morvikTerrainController();
        QVERIFY(terrain);
        // A place no file of the other tests covers.
        const QGeoCoordinate place(-35.3632, 149.1652, 50);
        auto* route = new MorvikWaypointMission(QStringLiteral("No terrain"), _controller);
        route->setTakeoffCoordinate(place);
        for (int i = 1; i <= 3; i++) {
            route->appendWaypoint(place.atDistanceAndAzimuth(150 * i, 30 * i, 50));
        }
        _controller->missions()->insert(0, route);
        _controller->setCurrentMissionIndex(0);
        struct Remove {
            MorvikMissionPagesTest* test; MorvikWaypointMission* route;
            ~Remove()
            {
                test->_controller->missions()->removeAt(test->_indexOf(route));
                test->_controller->setCurrentMissionIndex(0);
                route->deleteLater();
            }
        } remove{ this, route };

        QObject* text = _waitItem(QStringLiteral("terrainQueryText"));
        QVERIFY(text);
        const QString unavailable = QStringLiteral("Terrain query: terrain unavailable");
        // The query's answer, failed or not, says whether the route is ready.
        QSignalSpy answered(route, &MorvikMission::readyToFlyChanged);
        route->invalidateTerrainData();
        QTRY_VERIFY_WITH_TIMEOUT(answered.count() > 0, kVntWaitMs);
        QVERIFY(route->terrainQueryFailed());
        QTRY_COMPARE_WITH_TIMEOUT(text->property("text").toString(), unavailable, kVntWaitMs);
        QVERIFY(text->property("visible").toBool());
        QVERIFY(!route->isTerrainPathDataReady());
        QVERIFY(!route->readyToFly());
        _saveScreenshot(QStringLiteral("mission-terrain-unavailable.png"));

        // A local elevation file for the route: asked again, every leg is answered.
        QVERIFY(_terrainFolder.isValid());
        const QString path = _terrainFolder.filePath(QStringLiteral("S36E149.hgt"));
        QVERIFY(HgtFile::write(path, HgtFile::kSamples3ArcSeconds, [](int, int) { return qint16(600); }));
        QCOMPARE(terrain->loadHgtFile(path), QString());
        route->invalidateTerrainData();
        QTRY_VERIFY_WITH_TIMEOUT(route->isTerrainPathDataReady(), kVntWaitMs);
        QVERIFY(!route->terrainQueryFailed());
        QCOMPARE(route->terrainDataRecieveCount(), route->terrainDataQueryCount());
        QTRY_COMPARE_WITH_TIMEOUT(text->property("text").toString(),
                                  QStringLiteral("Terrain query: %1/%1").arg(route->terrainDataQueryCount()), kVntWaitMs);
        QVERIFY(route->terrainDataQueryCount() >= 2);
    }

    // The map tools switch the map between street map and satellite photos
    // for the providers that have both: the press, made with the mouse,
    // changes the flight-map settings and so the map type the fly view's
    // map asks for; for other map types and providers the entry is off and
    // a press changes nothing.
    void mapToolsChangeMapType_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("after");
        QTest::newRow("Bing satellite")   << "Bing"     << "Satellite" << true  << "Street";
        QTest::newRow("Google street")    << "Google"   << "Street"    << true  << "Satellite";
        QTest::newRow("GoogleCN street")  << "GoogleCN" << "Street"    << true  << "Satellite";
        QTest::newRow("Mapbox satellite") << "Mapbox"   << "Satellite" << true  << "Street";
        QTest::newRow("VWorld street")    << "VWorld"   << "Street"    << true  << "Satellite";
        QTest::newRow("Google hybrid")    << "Google"   << "Hybrid"    << false << "Hybrid";
        QTest::newRow("TianDiTu")         << "TianDiTu" << "Satellite" << false << "Satellite";
    }

    void mapToolsChangeMapType()
    {
        QFETCH(QString, provider);
        QFETCH(QString, type);
        QFETCH(bool, enabled);
        QFETCH(QString, after);
        FlightMapSettings* settings = vntApp()->toolbox()->settingsManager()->flightMapSettings();
        struct Restore {
            FlightMapSettings* settings; QVariant provider; QVariant type;
            ~Restore()
            {
                settings->mapProvider()->setRawValue(provider);
                settings->mapType()->setRawValue(type);
            }
        } restore{ settings, settings->mapProvider()->rawValue(), settings->mapType()->rawValue() };
        settings->mapProvider()->setRawValue(provider);
        settings->mapType()->setRawValue(type);

        auto* tools = qobject_cast<QQuickItem*>(_item(QStringLiteral("mapToolsButton")));
        QVERIFY(tools);
        _mouseClick(tools);
        QObject* menu = _item(QStringLiteral("mapToolsMenu"));
        QTRY_VERIFY_WITH_TIMEOUT(menu->property("opened").toBool(), kVntWaitMs);
        auto* entry = qobject_cast<QQuickItem*>(_item(QStringLiteral("toolChangeMapType")));
        QVERIFY(entry);
        QTRY_VERIFY_WITH_TIMEOUT(entry->isVisible() && entry->width() > 0, kVntWaitMs);
        QCOMPARE(entry->isEnabled(), enabled);
        QCOMPARE(entry->property("text").toString(), type == QLatin1String("Satellite") ? QStringLiteral("Show street map")
                                                                                      : QStringLiteral("Show satellite map"));
        _mouseClick(entry);
        if (!enabled) {
            QTest::qWait(200);
            QMetaObject::invokeMethod(menu, "close");
        }
        QTRY_VERIFY_WITH_TIMEOUT(!menu->property("visible").toBool(), kVntWaitMs);
        QCOMPARE(settings->mapType()->rawValue().toString(), after);
        QCOMPARE(settings->mapProvider()->rawValue().toString(), provider);
        // The map the fly view shows asks its provider for that type.
        QCOMPARE(_item(QStringLiteral("MorvikViewMapping1Map"))->property("mapTypeName").toString(), provider + ' ' + after);
    }

    // The in-flight controls follow the vehicle. "start mission" on the
    // uploaded route, and the vehicle armed in its mission mode: the mission
    // is in flight. The waypoint the vehicle reports (MISSION_CURRENT) is
    // drawn marked; a click on another waypoint offers "Jump to this
    // waypoint", which sends the vehicle there (MISSION_SET_CURRENT with
    // that waypoint's item) and the mark follows. It stays so while the
    // vehicle flies, an edit is left alone, and it ends when the vehicle
    // lands, when another mission is current and when "Stop mission",
    // confirmed by a slide (a cancel sends nothing), has the vehicle hold.
    // The map's items are made again when the current mission changes: they
    // are looked up afresh each time, never kept.
    void inFlightControlsFollowVehicle()
    {
        constexpr uint8_t armedFlag = 128;            // MAV_MODE_FLAG_SAFETY_ARMED
        constexpr int cmdDoReposition = 192;          // MAV_CMD_DO_REPOSITION
        const QColor currentColour(QStringLiteral("#22c55e"));
        const QColor waypointColour(QStringLiteral("#1ca2fb"));
        ConnectedVehicle connected;
        QVERIFY(connected.connect(34, [](SimulatedVehicle* sim) { sim->setCommandAnswer(SimulatedVehicle::CommandAnswer::Accept); }));
        auto* progress = new SimulatedMissionProgress(connected.sim.get());
        connected.sim->startHeartbeats(100);
        Vehicle* vehicle = connected.vehicle;
        QVERIFY(!vehicle->armed());
        const auto setFlying = [&](bool flying) {
            mavlink_extended_sys_state_t state {};
            state.landed_state = flying ? 2 : 1;      // MAV_LANDED_STATE_IN_AIR, ON_GROUND
            return connected.deliver(MAVLINK_MSG_ID_EXTENDED_SYS_STATE, SimulatedVehicle::payloadOf(state))
                && QTest::qWaitFor([&]() { return vehicle->flying() == flying; }, kVntWaitMs);
        };
        const auto status = [this]() { return _controller->missionStatus(); };
        const auto repositions = [&]() {
            QList<mavlink_command_long_t> found;
            for (const mavlink_message_t& message : connected.sim->receivedMessages(MAVLINK_MSG_ID_COMMAND_LONG)) {
                mavlink_command_long_t command;
                mavlink_msg_command_long_decode(&message, &command);
                if (command.command == cmdDoReposition) {
                    found << command;
                }
            }
            return found;
        };
        auto* stop = qobject_cast<QQuickItem*>(_item(QStringLiteral("stopMissionButton")));
        QVERIFY(stop);
        // Whatever happens below, the window gets its size back, the list
        // closes, no popup stays open and no mission stays uploaded.
        struct Restore {
            MorvikMissionPagesTest* test;
            QSize size;
            ~Restore()
            {
                test->_controller->noteUploadedMissionName(QString());
                if (QObject* toggle = test->_item(QStringLiteral("missionListToggle"))) {
                    toggle->setProperty("checked", false);
                }
                for (const char* popup : { "waypointFlightMenu", "stopMissionConfirm", "startMissionConfirm" }) {
                    if (QObject* open = test->_item(QString::fromLatin1(popup))) {
                        QMetaObject::invokeMethod(open, "close");
                    }
                }
                test->_window->resize(size);
            }
        } restore{ this, _window->size() };
        _window->resize(1600, 900);

        _controller->setCurrentMissionIndex(_indexOf(_waypoints));
        QObject* toggle = _item(QStringLiteral("missionListToggle"));
        toggle->setProperty("checked", true);
        // Not uploaded: "start mission" only tells so.
        _controller->noteUploadedMissionName(QString());
        QObject* start = _waitItem(QStringLiteral("missionUploadOrStart"));
        QVERIFY(start);
        QTRY_VERIFY_WITH_TIMEOUT(start->property("enabled").toBool(), kVntWaitMs);
        _click(start);
        QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("tipsUploadFirst"))->property("visible").toBool(), kVntWaitMs);
        QVERIFY(!_item(QStringLiteral("startMissionConfirm"))->property("opened").toBool());

        // Uploaded: slide to start.
        _controller->noteUploadedMissionName(_waypoints->name());
        _click(start);
        QObject* confirm = _item(QStringLiteral("startMissionConfirm"));
        QTRY_VERIFY_WITH_TIMEOUT(confirm->property("opened").toBool(), kVntWaitMs);
        _click(_item(QStringLiteral("startMissionCancel")));
        QTRY_VERIFY_WITH_TIMEOUT(!confirm->property("visible").toBool(), kVntWaitMs);
        // The vehicle started (here by its own script): armed in its mission
        // mode, flying to waypoint 2.
        const int secondSeq = _controller->getWaypointSeqFromMission(2);
        const int thirdSeq = _controller->getWaypointSeqFromMission(3);
        QVERIFY(secondSeq > 0 && thirdSeq > secondSeq);
        progress->setCurrentSeq(secondSeq);
        connected.sim->setCustomMode(0x04040000);     // main mode 4, sub mode 4: the mission
        connected.sim->setBaseMode(quint8(1 | armedFlag));
        QTRY_VERIFY_WITH_TIMEOUT(vehicle->armed() && vehicle->flightMode() == vehicle->missionFlightMode(), kVntWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(status(), int(MorvikMissionController::InFlight), kVntWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(stop->isVisible(), kVntWaitMs);
        QVERIFY(setFlying(true));
        QCOMPARE(status(), int(MorvikMissionController::InFlight));

        // The station asks for MISSION_CURRENT; the vehicle's answer marks waypoint 2.
        QTRY_VERIFY_WITH_TIMEOUT(progress->missionCurrentRateHz() > 0, kVntWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(_controller->currentWayPointIndex(), 1, kVntWaitMs);
        // The route above the terrain chart, which covers the bottom of the map.
        QMetaObject::invokeMethod(_item(QStringLiteral("MorvikViewMapping1Map")), "locateTarget",
                                  Q_ARG(QVariant, QVariant::fromValue(kAreaCenter.atDistanceAndAzimuth(250, 180))), Q_ARG(QVariant, 16));
        QTRY_VERIFY_WITH_TIMEOUT(_waypointLabel(1) && _waypointLabel(1)->property("current").toBool(), kVntWaitMs);
        QTRY_VERIFY2_WITH_TIMEOUT(_drawnShare(_waypointLabel(1), currentColour) > 0.4, qPrintable(_shares(1, currentColour)), kVntWaitMs);
        QTRY_VERIFY2_WITH_TIMEOUT(_drawnShare(_waypointLabel(2), currentColour) < 0.05, qPrintable(_shares(2, currentColour)), kVntWaitMs);
        QTRY_VERIFY2_WITH_TIMEOUT(_drawnShare(_waypointLabel(2), waypointColour) > 0.4, qPrintable(_shares(2, waypointColour)), kVntWaitMs);

        // A click on waypoint 3 offers the jump; the vehicle is sent there.
        connected.sim->clearReceived();
        _mouseClick(_waypointLabel(2));
        QObject* menu = _item(QStringLiteral("waypointFlightMenu"));
        QVERIFY(menu);
        QTRY_VERIFY_WITH_TIMEOUT(menu->property("opened").toBool(), kVntWaitMs);
        _saveScreenshot(QStringLiteral("mission-in-flight.png"));
        auto* jump = qobject_cast<QQuickItem*>(_item(QStringLiteral("waypointJumpTo")));
        QVERIFY(jump);
        QTRY_VERIFY_WITH_TIMEOUT(jump->isVisible() && jump->width() > 0, kVntWaitMs);
        _mouseClick(jump);
        QTRY_VERIFY_WITH_TIMEOUT(!connected.sim->receivedMessages(MAVLINK_MSG_ID_MISSION_SET_CURRENT).isEmpty(), kVntWaitMs);
        QCOMPARE(connected.sim->receivedMessages(MAVLINK_MSG_ID_MISSION_SET_CURRENT).count(), 1);
        mavlink_mission_set_current_t set;
        mavlink_msg_mission_set_current_decode(&connected.sim->receivedMessages(MAVLINK_MSG_ID_MISSION_SET_CURRENT).first(), &set);
        QCOMPARE(int(set.seq), thirdSeq);
        QCOMPARE(int(set.target_system), 34);
        QCOMPARE(int(set.target_component), 1);
        QCOMPARE(progress->currentSeq(), thirdSeq);
        // The vehicle reports waypoint 3: the mark moves there.
        QTRY_COMPARE_WITH_TIMEOUT(_controller->currentWayPointIndex(), 2, kVntWaitMs);
        QTRY_VERIFY2_WITH_TIMEOUT(_drawnShare(_waypointLabel(2), currentColour) > 0.4, qPrintable(_shares(2, currentColour)), kVntWaitMs);
        QTRY_VERIFY2_WITH_TIMEOUT(_drawnShare(_waypointLabel(1), currentColour) < 0.05, qPrintable(_shares(1, currentColour)), kVntWaitMs);
        QVERIFY(!menu->property("visible").toBool());

        // An edit in flight is left alone, and the flight stays followed:
        // "Stop mission" stays during the edit, and the status is in flight
        // again once the edit ends.
        _controller->beginMissionEdit();
        QTest::qWait(50);
        QCOMPARE(status(), int(MorvikMissionController::EdittingNoChanged));
        QVERIFY(stop->isVisible());
        _controller->saveMissionEdit();
        QTRY_COMPARE_WITH_TIMEOUT(status(), int(MorvikMissionController::InFlight), kVntWaitMs);
        QCOMPARE(_controller->latestUpLoadMissionName(), _waypoints->name());
        QVERIFY(stop->isVisible());

        // Another mission current: not in flight; back to the route: in flight.
        _controller->setCurrentMissionIndex(_indexOf(_mapping));
        QTRY_COMPARE_WITH_TIMEOUT(status(), int(MorvikMissionController::Saved), kVntWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!_waypointLabel(2), kVntWaitMs);
        _controller->setCurrentMissionIndex(_indexOf(_waypoints));
        QTRY_COMPARE_WITH_TIMEOUT(status(), int(MorvikMissionController::InFlight), kVntWaitMs);
        QTRY_VERIFY2_WITH_TIMEOUT(_waypointLabel(2) && _waypointLabel(2)->property("current").toBool(),
                                  qPrintable(QStringLiteral("current waypoint index %1, the vehicle at %2")
                                             .arg(_controller->currentWayPointIndex()).arg(progress->currentSeq())), kVntWaitMs);

        // An edit that changes the route in flight: still followed while it
        // flies, but the vehicle holds the route as it was uploaded.
        _controller->beginMissionEdit();
        _waypoints->setFlightSpeed(_waypoints->flightSpeed() + 1);
        QCOMPARE(_waypoints->missionStatus(), int(MorvikMission::EdittingNotSaved));
        _controller->saveMissionEdit();
        QTRY_COMPARE_WITH_TIMEOUT(status(), int(MorvikMissionController::InFlight), kVntWaitMs);
        QCOMPARE(_controller->latestUpLoadMissionName(), _waypoints->name());

        // Landed (still armed, still in the mission mode): over, and the
        // changed route must be uploaded before it is started again.
        QVERIFY(setFlying(false));
        QTRY_COMPARE_WITH_TIMEOUT(status(), int(MorvikMissionController::Saved), kVntWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!stop->isVisible(), kVntWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(_waypointLabel(2) && !_waypointLabel(2)->property("current").toBool(), kVntWaitMs);
        QCOMPARE(_controller->latestUpLoadMissionName(), QString());
        _controller->noteUploadedMissionName(_waypoints->name());
        // Disarmed and armed again in the mission mode: a new start.
        connected.sim->setBaseMode(quint8(connected.sim->baseMode() & ~armedFlag));
        QTRY_VERIFY_WITH_TIMEOUT(!vehicle->armed(), kVntWaitMs);
        connected.sim->setBaseMode(quint8(connected.sim->baseMode() | armedFlag));
        QTRY_VERIFY_WITH_TIMEOUT(vehicle->armed(), kVntWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(status(), int(MorvikMissionController::InFlight), kVntWaitMs);
        QVERIFY(setFlying(true));
        QTRY_VERIFY_WITH_TIMEOUT(stop->isVisible(), kVntWaitMs);

        // "Stop mission" asks first: a cancel sends nothing.
        connected.sim->clearReceived();
        QObject* stopConfirm = _item(QStringLiteral("stopMissionConfirm"));
        QVERIFY(stopConfirm);
        _mouseClick(stop);
        QTRY_VERIFY_WITH_TIMEOUT(stopConfirm->property("opened").toBool(), kVntWaitMs);
        _saveScreenshot(QStringLiteral("mission-stop-confirm.png"));
        _mouseClick(qobject_cast<QQuickItem*>(_item(QStringLiteral("stopMissionCancel"))));
        QTRY_VERIFY_WITH_TIMEOUT(!stopConfirm->property("visible").toBool(), kVntWaitMs);
        QTest::qWait(300);
        QVERIFY(repositions().isEmpty());
        QCOMPARE(status(), int(MorvikMissionController::InFlight));

        // Slid to the end: the vehicle is told to hold where it is
        // (DO_REPOSITION to the current position with the mode change).
        _mouseClick(stop);
        QTRY_VERIFY_WITH_TIMEOUT(stopConfirm->property("opened").toBool(), kVntWaitMs);
        auto* slider = qobject_cast<QQuickItem*>(_item(QStringLiteral("stopMissionSlider")));
        QVERIFY(slider);
        QTRY_VERIFY_WITH_TIMEOUT(slider->isVisible() && slider->width() > slider->height() * 2, kVntWaitMs);
        _slide(slider);
        QTRY_VERIFY_WITH_TIMEOUT(!stopConfirm->property("visible").toBool(), kVntWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(repositions().count(), 1, kVntWaitMs);
        const mavlink_command_long_t hold = repositions().first();
        QCOMPARE(hold.param1, -1.0f);                 // no speed change
        QCOMPARE(hold.param2, 1.0f);                  // MAV_DO_REPOSITION_FLAGS_CHANGE_MODE
        QVERIFY(std::isnan(hold.param5) && std::isnan(hold.param6) && std::isnan(hold.param7));   // where it is
        QCOMPARE(int(hold.target_system), 34);
        // Until the vehicle has left its mission mode, the mission is still in flight.
        QCOMPARE(status(), int(MorvikMissionController::InFlight));
        // The vehicle leaves its mission mode (as the reposition asks it to): the controls go.
        connected.sim->setCustomMode(0x03030000);     // position, loiter: out of the mission mode
        QTRY_VERIFY_WITH_TIMEOUT(vehicle->flightMode() != vehicle->missionFlightMode(), kVntWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(status(), int(MorvikMissionController::Saved), kVntWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!stop->isVisible(), kVntWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(_waypointLabel(2) && !_waypointLabel(2)->property("current").toBool(), kVntWaitMs);
        QTest::qWait(300);
        QCOMPARE(status(), int(MorvikMissionController::Saved));
        QVERIFY(!stop->isVisible());
        QCOMPARE(repositions().count(), 1);

        toggle->setProperty("checked", false);
        _controller->noteUploadedMissionName(QString());
    }

    // Leaving an edit with changes asks "Mission not saved! Exit?"; "Don't
    // save" puts a mapping area back as it was, "Save & Exit" keeps the
    // change; either way the edit ends. A mission without changes is left
    // without a question.
    void exitDialogAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("change");
        QTest::addColumn<bool>("asks");
        QTest::addColumn<bool>("kept");
        QTest::newRow("don't save")  << "exitDontSave"    << true  << true  << false;
        QTest::newRow("save & exit") << "exitSaveAndExit" << true  << true  << true;
        QTest::newRow("unchanged")   << ""                << false << false << true;
    }

    void exitDialogAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(bool, change);
        QFETCH(bool, asks);
        QFETCH(bool, kept);

        _edit(_mapping);
        QVERIFY(_waitItem(QStringLiteral("mappingSetting")));
        // The route angle is among what a cancelled edit puts back.
        const double before = _mapping->routeAngle();
        const double after = change ? std::fmod(before + 30, 360) : before;
        if (change) {
            _mapping->setRouteAngle(after);
            QCOMPARE(_mapping->missionStatus(), int(MorvikMission::EdittingNotSaved));
        }
        _click(_item(QStringLiteral("missionExitButton")));
        QObject* dialog = _item(QStringLiteral("missionExitDialog"));
        QVERIFY(dialog);
        if (asks) {
            QTRY_VERIFY_WITH_TIMEOUT(dialog->property("opened").toBool(), kVntWaitMs);
            // Still editing until answered.
            QCOMPARE(_controller->missionStatus(), int(MorvikMissionController::EdittingNoChanged));
            _saveScreenshot(QStringLiteral("mission-exit-dialog.png"));
            _click(_item(answer));
        } else {
            QVERIFY(!dialog->property("opened").toBool());
        }
        QCOMPARE(_controller->missionStatus(), int(MorvikMissionController::Saved));
        QTRY_COMPARE_WITH_TIMEOUT(_mapping->routeAngle(), kept ? after : before, kVntWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->property("visible").toBool(), kVntWaitMs);
    }

    // A save that cannot be written (the disk is full, through the file
    // writer's test seam: a file size limit would hold up the window's own
    // drawing too) leaves the editor open over the map with its change, and
    // the message that says why shows in the window; the file keeps what it
    // held. Once there is room, "Exit" asks as for any unsaved change, and
    // "Save & Exit" writes the change and closes the editor.
    void failedSaveKeepsEditorOpen()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Route.mission"));
        struct Unbind {
            MorvikWaypointMission* mission;
            ~Unbind()
            {
                mission->bindMissionFile(QString());
                mission->setFileDocument(QJsonObject());
            }
        } unbind{ _waypoints };
        _waypoints->bindMissionFile(path);
        QVERIFY(MorvikMissionController::writeMissionFile(_waypoints));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray earlier = file.readAll();
        file.close();

        _edit(_waypoints);
        QVERIFY(_waitItem(QStringLiteral("waypointSetting")));
        const double speed = _waypoints->flightSpeed() + 1;
        _waypoints->setFlightSpeed(speed);
        VntQmlTest::appMessages().clear();
        VntWholeFile::setChunkHookForTesting([](qint64, qint64) { return false; });
        _click(_item(QStringLiteral("missionSaveButton")));
        VntWholeFile::setChunkHookForTesting(nullptr);
        QObject* messages = _window->findChild<QObject*>(QStringLiteral("messageDialog"));
        QVERIFY(messages);
        QTRY_VERIFY_WITH_TIMEOUT(messages->property("opened").toBool(), kVntWaitMs);
        QCOMPARE(VntQmlTest::appMessages().count(), 1);
        QVERIFY2(VntQmlTest::appMessages().first().contains(
                     QStringLiteral("Plan save error %1 : The disk is full (%2). The earlier file is kept unchanged.")
                         .arg(path, QString::fromLocal8Bit(strerror(ENOSPC)))),
                 qPrintable(VntQmlTest::appMessages().first()));

        // Drawn: the message's text inside the window, and the editor with
        // its name and Save button beside the map, not closed.
        const QRectF window(QPointF(0, 0), _window->size());
        QQuickItem* text = nullptr;
        VntQmlTest::visitItems(messages->property("contentItem").value<QQuickItem*>(), [&text](QObject* object) {
            auto* item = qobject_cast<QQuickItem*>(object);
            if (item && item->property("text").toString().startsWith(QStringLiteral("Plan save error"))) {
                text = item;
            }
            return text != nullptr;
        });
        QVERIFY(text);
        QVERIFY(text->isVisible() && text->height() > 0);
        QVERIFY2(window.contains(VntQmlTest::sceneRect(text)), qPrintable(VntQmlTest::describe(VntQmlTest::sceneRect(text))));
        for (const char* name : { "waypointSetting", "missionNameLabel", "missionSaveButton" }) {
            auto* item = qobject_cast<QQuickItem*>(_item(QString::fromLatin1(name)));
            QVERIFY2(item && item->isVisible(), name);
            const QRectF rect = VntQmlTest::sceneRect(item);
            QVERIFY2(rect.width() > 0 && rect.height() > 0 && window.intersects(rect), name);
        }
        _saveScreenshot(QStringLiteral("mission-save-failed.png"));
        QVERIFY(_controller->missionStatus() == MorvikMissionController::EdittingNotSaved);
        QCOMPARE(_waypoints->missionStatus(), int(MorvikMission::EdittingNotSaved));
        QCOMPARE(_waypoints->flightSpeed(), speed);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), earlier);
        file.close();
        QVERIFY(QMetaObject::invokeMethod(messages, "close"));
        QTRY_VERIFY_WITH_TIMEOUT(!messages->property("visible").toBool(), kVntWaitMs);

        _click(_item(QStringLiteral("missionExitButton")));
        QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("missionExitDialog"))->property("opened").toBool(), kVntWaitMs);
        _click(_item(QStringLiteral("exitSaveAndExit")));
        QCOMPARE(_controller->missionStatus(), int(MorvikMissionController::Saved));
        QTRY_VERIFY_WITH_TIMEOUT(!_item(QStringLiteral("waypointSetting")), kVntWaitMs);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject general = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("WaypointType"))
                                        .toObject().value(QStringLiteral("generalSetting")).toObject();
        QCOMPARE(general.value(QStringLiteral("flightSpeed")).toDouble(), speed);
        QCOMPARE(VntQmlTest::appMessages().count(), 1);
    }

    // A waypoint mission cannot be put back: "Don't save" ends the edit
    // without writing, and the mission stays marked as not saved.
    void dontSaveWaypointLeavesEdit()
    {
        _edit(_waypoints);
        QVERIFY(_waitItem(QStringLiteral("waypointSetting")));
        _waypoints->setFlightSpeed(_waypoints->flightSpeed() + 1);
        QCOMPARE(_waypoints->missionStatus(), int(MorvikMission::EdittingNotSaved));
        _click(_item(QStringLiteral("missionExitButton")));
        QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("missionExitDialog"))->property("opened").toBool(), kVntWaitMs);
        _click(_item(QStringLiteral("exitDontSave")));
        QCOMPARE(_controller->missionStatus(), int(MorvikMissionController::Saved));
        QCOMPARE(_waypoints->missionStatus(), int(MorvikMission::EdittingNotSaved));
        QTRY_VERIFY_WITH_TIMEOUT(!_item(QStringLiteral("waypointSetting")), kVntWaitMs);
    }

    // While a vendor dialog shows over the waypoint editor, no key reaches
    // the editor: Tab moves to none of its fields, typed digits and Enter
    // change no field nor the route. A question answered by a slide or by
    // one of two answers stays open on Enter; Escape closes it as its
    // Cancel (the edit goes on). A dialog in the vendor's frame, as in the
    // station's own, with Ok and Cancel takes Enter as its Ok and Escape as
    // its Cancel. Keys as _keys() reads them.
    void vendorDialogHoldsKeys_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("keys");      // typed while it shows
        QTest::addColumn<QString>("closeKey");
        QTest::addColumn<QString>("answer");    // "open" (still shows), "accept" or "reject"
        QTest::newRow("exit question: Tab, 73, Enter")          << "exit"   << "\t73" << "\r"   << "open";
        QTest::newRow("exit question: 73, Escape")              << "exit"   << "73"   << "\x1b" << "reject";
        QTest::newRow("upload confirm: Tab, 73, Enter")         << "upload" << "\t73" << "\r"   << "open";
        QTest::newRow("upload confirm: Shift+Tab, 73, Escape")  << "upload" << "\b73" << "\x1b" << "reject";
        QTest::newRow("vendor frame: Tab, 73, Enter")           << "frame"  << "\t73" << "\r"   << "accept";
        QTest::newRow("vendor frame: Shift+Tab, 73, Escape")    << "frame"  << "\b73" << "\x1b" << "reject";
        QTest::newRow("vendor frame: Escape")                   << "frame"  << ""     << "\x1b" << "reject";
        // The station's own frame behaves alike.
        QTest::newRow("station frame: Tab, 73, Enter")          << "stationFrame" << "\t73" << "\r"   << "accept";
        QTest::newRow("station frame: Shift+Tab, 73, Escape")   << "stationFrame" << "\b73" << "\x1b" << "reject";
    }

    void vendorDialogHoldsKeys()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, keys);
        QFETCH(QString, closeKey);
        QFETCH(QString, answer);

        // A popup closes on Escape only in the window that has the
        // keyboard, as the operator's has: so under an X server too.
        _window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(_window, kVntWaitMs));
        QPointer<MorvikWaypointMission> route = _editRoute(QStringLiteral("Keys"), kAreaCenter);
        auto* panel = qobject_cast<QQuickItem*>(_waitItem(QStringLiteral("waypointSetting")));
        QVERIFY(panel);
        // A change made: leaving the edit asks.
        route->setFlightSpeed(route->flightSpeed() + 1);
        auto* altitude = qobject_cast<QQuickItem*>(_waitItem(QStringLiteral("wpAltitudeField")));
        QVERIFY(altitude);
        QTRY_VERIFY_WITH_TIMEOUT(altitude->isVisible() && !altitude->property("text").toString().isEmpty(), kVntWaitMs);
        QVERIFY(VntQmlTest::waitUntilSettled(_window, altitude));
        _clickIntoField(altitude);
        if (QTest::currentTestFailed()) {
            return;
        }
        const QString routeBefore = _routeText(route);
        const QMap<QString, QString> fieldsBefore = _fieldTexts(panel);

        // Opened as the operator meets it while the field has the keyboard:
        // the exit question by the page's exit button, the upload
        // confirmation as an upload in flight opens it, the vendor frame as
        // a page shows a dialog in it.
        QPointer<QObject> popup;
        std::unique_ptr<QObject> fixture;
        if (dialog == QLatin1String("exit")) {
            _click(_item(QStringLiteral("missionExitButton")));
            popup = _item(QStringLiteral("missionExitDialog"));
        } else if (dialog == QLatin1String("upload")) {
            popup = _item(QStringLiteral("waypointUploadConfirm"));
            QVERIFY(popup);
            QVERIFY(QMetaObject::invokeMethod(popup, "open"));
        } else {
            const QByteArray frameType = dialog == QLatin1String("frame") ? "MorvikPopupDialogContainer" : "VntPopupDialogContainer";
            fixture.reset(_create(QByteArray(R"(
                import QtQuick 2.15
                import QtQuick.Controls 2.15
                import Vantora.Controls 1.0
                Item {
                    id: fixture
                    anchors.fill: parent
                    property string answer: ""
                    // As a page shows a dialog: the frame made, then opened.
                    function show() {
                        var frame = _frame.createObject(fixture)
                        frame.open()
                        return frame
                    }
                    Component {
                        id: _okCancel
                        VntViewDialog {
                            width: 200; height: 40
                            buttons: Dialog.Ok | Dialog.Cancel
                            function accept() { fixture.answer = "accept"; hideDialog() }
                            function reject() { fixture.answer = "reject"; hideDialog() }
                        }
                    }
                    Component {
                        id: _frame
                        FRAME { dialogComponent: _okCancel }
                    }
                })").replace("FRAME", frameType)));
            QVERIFY(fixture);
            QVariant frame;
            QVERIFY(QMetaObject::invokeMethod(fixture.get(), "show", Q_RETURN_ARG(QVariant, frame)));
            popup = frame.value<QObject*>();
        }
        QVERIFY2(popup, qPrintable(dialog));
        QTRY_VERIFY_WITH_TIMEOUT(popup->property("opened").toBool(), kVntWaitMs);
        QVERIFY2(!altitude->hasActiveFocus(), "the field behind the dialog kept the keyboard");

        _keys(keys);
        QQuickItem* focused = _window->activeFocusItem();
        QVERIFY2(!focused || !panel->isAncestorOf(focused),
                 qPrintable(QStringLiteral("%1 behind the dialog has the keyboard").arg(focused ? focused->objectName() : QString())));
        QCOMPARE(_fieldTexts(panel), fieldsBefore);
        QCOMPARE(_routeText(route), routeBefore);
        QCOMPARE(_controller->missionStatus(), int(MorvikMissionController::EdittingNoChanged));
        QVERIFY2(popup && popup->property("visible").toBool(), "the dialog closed before its closing key");
        _keys(closeKey);
        if (answer == QLatin1String("open")) {
            QVERIFY2(popup && popup->property("visible").toBool(), "the dialog closed on Enter");
            QCOMPARE(_routeText(route), routeBefore);
            _keys(QStringLiteral("\x1b"));
            answer = QStringLiteral("reject");
        }
        // Closed at once by the key, or never: no wait.
        QVERIFY2(!popup || !popup->property("visible").toBool(), "the dialog still shows");
        if (fixture) {
            QCOMPARE(fixture->property("answer").toString(), answer);
        }
        // The field behind has the keyboard again, and the edit goes on
        // with the route as it was.
        QVERIFY(altitude->hasActiveFocus());
        QCOMPARE(_controller->missionStatus(), int(MorvikMissionController::EdittingNoChanged));
        QVERIFY(_item(QStringLiteral("waypointSetting")));
        QCOMPARE(_routeText(route), routeBefore);
        _dropRoute(route);
    }

    // Clicks and wheel turns on the panels over the map stay with them: a
    // click between a panel's controls added a waypoint to the edited route,
    // a wheel turn over a panel zoomed the map.
    void panelsKeepClicksAndWheelFromMap()
    {
        auto* mapItem = qobject_cast<QQuickItem*>(_waitItem(QStringLiteral("MorvikViewMapping1Map")));
        QVERIFY(mapItem);
        QObject* toggle = _item(QStringLiteral("missionListToggle"));
        QVERIFY(toggle);
        // A desktop-sized window, so that open map shows between the list and the panel.
        const QSize size = _window->size();
        _window->resize(1600, 900);
        const bool wasOpen = toggle->property("checked").toBool();
        toggle->setProperty("checked", true);
        QMetaObject::invokeMethod(mapItem, "locateTarget", Q_ARG(QVariant, QVariant::fromValue(kAreaCenter)), Q_ARG(QVariant, 15));
        _edit(_waypoints);
        QVERIFY(_waitItem(QStringLiteral("waypointSetting")));
        auto* panel = qobject_cast<QQuickItem*>(_item(QStringLiteral("missionSettingPanel")));
        auto* tool = qobject_cast<QQuickItem*>(_item(QStringLiteral("waypointMapTool")));
        auto* list = qobject_cast<QQuickItem*>(_item(QStringLiteral("missionList")));
        QVERIFY(panel && tool && list);
        QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible() && tool->isVisible() && list->isVisible(), kVntWaitMs);
        QVERIFY(tool->property("addByClick").toBool());

        const auto wheel = [this](const QPointF& scenePos) {
            QWheelEvent event(scenePos, _window->mapToGlobal(scenePos.toPoint()), QPoint(), QPoint(0, 120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QGuiApplication::sendEvent(_window, &event);
        };
        // The map object is replaced when its provider is unavailable: asked each time.
        const auto zoom = [mapItem]() {
            QObject* map = mapItem->property("map").value<QObject*>();
            return map ? map->property("zoomLevel").toDouble() : -1.0;
        };
        const int waypoints = _waypoints->waypointCount();

        // Control: on the open map, between the list and the panel, both
        // reach the map.
        const auto listRight = [list]() { return list->mapToScene(QPointF(list->width(), 0)).x(); };
        const auto panelLeft = [panel]() { return panel->mapToScene(QPointF(0, 0)).x(); };
        QTRY_VERIFY_WITH_TIMEOUT(panelLeft() - listRight() > 100, kVntWaitMs);
        const QPointF open((listRight() + panelLeft()) / 2, panel->mapToScene(QPointF(0, panel->height() / 3)).y());
        double before = zoom();
        wheel(open);
        QTRY_VERIFY_WITH_TIMEOUT(zoom() != before, kVntWaitMs);
        QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, open.toPoint());
        QTRY_COMPARE_WITH_TIMEOUT(_waypoints->waypointCount(), waypoints + 1, kVntWaitMs);
        _waypoints->removeWaypoint(_waypoints->waypointCount() - 1);
        QCOMPARE(_waypoints->waypointCount(), waypoints);

        // Between the controls of each panel (its left margin): nothing
        // reaches the map.
        for (QQuickItem* item : { panel, tool, list }) {
            const QPointF inside = item->mapToScene(QPointF(2, item->height() / 2));
            before = zoom();
            wheel(inside);
            QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, inside.toPoint());
            QTest::qWait(300);
            QVERIFY2(zoom() == before, qPrintable(item->objectName()));
            QVERIFY2(_waypoints->waypointCount() == waypoints, qPrintable(item->objectName()));
        }

        _leaveEdit();
        QTRY_VERIFY_WITH_TIMEOUT(!_item(QStringLiteral("waypointSetting")), kVntWaitMs);
        toggle->setProperty("checked", wasOpen);
        _window->resize(size);
    }

    // A wheel turn over any panel that floats over the map scrolls the panel
    // or does nothing; it never zooms the map below. Turned both ways at
    // every point of a grid over each panel: the mission list, the top
    // strip, the terrain chart, the function tools and the distance
    // measure's box with a vehicle; each editor, and the route editor's
    // waypoint tools and the gap between them and its settings (one column
    // of the editor). A turn over the open map still zooms it.
    void floatingPanelsKeepTheWheel_data()
    {
        QTest::addColumn<QSize>("size");
        for (const QSize& size : { QSize(1024, 600), QSize(1920, 1080) }) {
            QTest::newRow(QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height())) << size;
        }
    }

    void floatingPanelsKeepTheWheel()
    {
        QFETCH(QSize, size);
        _window->resize(size);
        QTRY_COMPARE_WITH_TIMEOUT(_window->contentItem()->size(), QSizeF(size), kVntWaitMs);
        ConnectedVehicle connected;
        QVERIFY(connected.connect(33));
        auto* mapItem = qobject_cast<QQuickItem*>(_waitItem(QStringLiteral("MorvikViewMapping1Map")));
        QVERIFY(mapItem);
        QMetaObject::invokeMethod(mapItem, "locateTarget", Q_ARG(QVariant, QVariant::fromValue(kAreaCenter)), Q_ARG(QVariant, 15));
        _item(QStringLiteral("missionListToggle"))->setProperty("checked", true);
        QObject* functionTools = _item(QStringLiteral("functionTools"));
        QVERIFY(functionTools);
        QVERIFY(functionTools->setProperty("terrainChartEnabled", true));

        const auto wheel = [this](const QPointF& scenePos, int steps) {
            QWheelEvent event(scenePos, _window->mapToGlobal(scenePos.toPoint()), QPoint(), QPoint(0, 120 * steps),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            event.setTimestamp(ulong(QDateTime::currentMSecsSinceEpoch() & 0x7fffffff));
            QGuiApplication::sendEvent(_window, &event);
        };
        // A touchpad's stroke: pixels in phases, as the platform sends them.
        const auto stroke = [this](const QPointF& scenePos, int direction) {
            for (Qt::ScrollPhase phase : { Qt::ScrollBegin, Qt::ScrollUpdate, Qt::ScrollUpdate, Qt::ScrollEnd }) {
                const int pixels = phase == Qt::ScrollUpdate ? 20 * direction : 0;
                QWheelEvent event(scenePos, _window->mapToGlobal(scenePos.toPoint()), QPoint(0, pixels), QPoint(0, 3 * pixels),
                                  Qt::NoButton, Qt::NoModifier, phase, false, Qt::MouseEventSynthesizedBySystem);
                event.setTimestamp(ulong(QDateTime::currentMSecsSinceEpoch() & 0x7fffffff));
                QGuiApplication::sendEvent(_window, &event);
            }
        };
        // The map object is replaced when its provider is unavailable: asked each time.
        const auto zoom = [mapItem]() {
            QObject* map = mapItem->property("map").value<QObject*>();
            return map ? map->property("zoomLevel").toDouble() : -1.0;
        };
        // Empty when no turn over the panel changed the zoom, else where one did.
        const auto turnsOver = [&](const QString& name) -> QString {
            auto* panel = qobject_cast<QQuickItem*>(_item(name));
            if (!panel || !panel->isVisible() || panel->width() < 4 || panel->height() < 4) {
                return QStringLiteral("%1 not shown").arg(name);
            }
            const QRectF area = VntQmlTest::sceneRect(panel).adjusted(1, 1, -1, -1);
            QStringList leaks;
            for (int row = 0; row <= 8; row++) {
                for (int column = 0; column <= 8; column++) {
                    const QPointF at(area.left() + area.width() * column / 8, area.top() + area.height() * row / 8);
                    // A mouse's notches up and down, then a touchpad's strokes.
                    for (int steps : { 1, -1, -1, 1, 2, -2, -2, 2 }) {
                        const double before = zoom();
                        if (std::abs(steps) == 1) {
                            wheel(at, steps);
                        } else {
                            stroke(at, steps / 2);
                        }
                        if (zoom() != before) {
                            leaks << QStringLiteral("%1,%2").arg(at.x()).arg(at.y());
                            QMetaObject::invokeMethod(mapItem, "locateTarget", Q_ARG(QVariant, QVariant::fromValue(kAreaCenter)),
                                                      Q_ARG(QVariant, 15));
                            break;
                        }
                    }
                }
            }
            return leaks.isEmpty() ? QString() : QStringLiteral("%1 (%2): the map zoomed at %3").arg(name, VntQmlTest::describe(area), leaks.join(' '));
        };

        // Control: a turn over open map zooms it, at once.
        const QRectF open = _item(QStringLiteral("morvikViewMapping1"))->property("openMapArea").toRectF();
        QVERIFY2(open.width() > 20 && open.height() > 20, qPrintable(VntQmlTest::describe(open)));
        const double before = zoom();
        wheel(open.center(), 1);
        QVERIFY2(zoom() != before, qPrintable(QStringLiteral("zoom %1 after a turn at %2,%3").arg(zoom()).arg(open.center().x()).arg(open.center().y())));
        QMetaObject::invokeMethod(mapItem, "locateTarget", Q_ARG(QVariant, QVariant::fromValue(kAreaCenter)), Q_ARG(QVariant, 15));

        QStringList faults;
        QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("terrainChartWidget"))->property("visible").toBool(), kVntWaitMs);
        for (const char* name : { "missionList", "topStripBackground", "terrainChartWidget" }) {
            faults << turnsOver(QString::fromLatin1(name));
        }
        _trigger(_item(QStringLiteral("toolFunctionTools")));
        QObject* popup = _item(QStringLiteral("functionToolsPopup"));
        QVERIFY(popup);
        QTRY_VERIFY_WITH_TIMEOUT(popup->property("opened").toBool(), kVntWaitMs);
        faults << turnsOver(QStringLiteral("functionTools"));
        QMetaObject::invokeMethod(popup, "close");
        QTRY_VERIFY_WITH_TIMEOUT(!popup->property("visible").toBool(), kVntWaitMs);
        // The distance measure's box, its ends moved into the open map
        // (clear of the terrain chart at the bottom).
        _trigger(_item(QStringLiteral("toolDistanceMeasure")));
        QObject* ruler = _waitItem(QStringLiteral("mapRuler"));
        auto* rulerBox = qobject_cast<QQuickItem*>(_waitItem(QStringLiteral("rulerBox")));
        QVERIFY(ruler && rulerBox);
        for (int end : { 1, 2 }) {
            const QPointF scene(open.left() + open.width() * (end == 1 ? 0.25 : 0.75), open.top() + open.height() / 4);
            QGeoCoordinate at;
            QVERIFY(QMetaObject::invokeMethod(_qtMap(), "toCoordinate", Q_RETURN_ARG(QGeoCoordinate, at),
                                              Q_ARG(QPointF, _qtMap()->mapFromScene(scene)), Q_ARG(bool, false)));
            QObject* handle = ruler->property(end == 1 ? "_handle1" : "_handle2").value<QObject*>();
            QVERIFY(handle && at.isValid());
            QVERIFY(handle->setProperty("coordinate", QVariant::fromValue(at)));
        }
        QVERIFY(VntQmlTest::waitUntilSettled(_window, rulerBox));
        faults << turnsOver(QStringLiteral("rulerBox"));
        QMetaObject::invokeMethod(ruler, "_delete");

        // Each kind of mission in its editor; a route with a waypoint open.
        for (MorvikMission* mission : std::initializer_list<MorvikMission*>{ _mapping, _fence, _exam }) {
            _edit(mission);
            auto* panel = qobject_cast<QQuickItem*>(_waitItem(QStringLiteral("missionSettingPanel")));
            QVERIFY(panel);
            QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible(), kVntWaitMs);
            QVERIFY(VntQmlTest::waitUntilSettled(_window, panel));
            const QString fault = turnsOver(QStringLiteral("missionSettingPanel"));
            faults << (fault.isEmpty() ? fault : mission->name() + QStringLiteral(" editor: ") + fault);
            _leaveEdit();
        }
        // The route editor on its first waypoint (which has an action), then
        // on its general settings.
        _waypoints->setSelectedWayPointIndex(0);
        _edit(_waypoints);
        QVERIFY(_waitItem(QStringLiteral("waypointSetting")));
        auto* tool = qobject_cast<QQuickItem*>(_waitItem(QStringLiteral("waypointMapTool")));
        QVERIFY(tool);
        QTRY_VERIFY_WITH_TIMEOUT(tool->isVisible(), kVntWaitMs);
        QVERIFY(VntQmlTest::waitUntilSettled(_window, tool));
        for (const char* name : { "missionSettingPanel", "waypointMapTool", "missionList", "topStripBackground" }) {
            faults << turnsOver(QString::fromLatin1(name));
        }
        // The gap between the settings and the waypoint tools (under them
        // in a small window, beside them in a large one), which a turn
        // crosses from one to the other.
        {
            const QRectF settings = VntQmlTest::sceneRect(qobject_cast<QQuickItem*>(_item(QStringLiteral("missionSettingPanel"))));
            const QRectF tools = VntQmlTest::sceneRect(tool);
            const bool beside = tool->property("beside").toBool();
            const QRectF gap = beside ? QRectF(QPointF(tools.right(), tools.top()), QPointF(settings.left(), tools.bottom()))
                                      : QRectF(QPointF(tools.left(), settings.bottom()), QPointF(tools.right(), tools.top()));
            QVERIFY2(gap.width() > 0 && gap.height() > 0, qPrintable(VntQmlTest::describe(gap)));
            QStringList leaks;
            for (int i = 0; i <= 20; i++) {
                const QPointF at = beside ? QPointF(gap.center().x(), gap.top() + gap.height() * i / 20)
                                          : QPointF(gap.left() + gap.width() * i / 20, gap.center().y());
                const double before = zoom();
                wheel(at, 1);
                if (zoom() != before) {
                    leaks << QStringLiteral("%1,%2").arg(at.x()).arg(at.y());
                    QMetaObject::invokeMethod(mapItem, "locateTarget", Q_ARG(QVariant, QVariant::fromValue(kAreaCenter)), Q_ARG(QVariant, 15));
                }
            }
            if (!leaks.isEmpty()) {
                faults << QStringLiteral("gap between the settings and the waypoint tools %1: the map zoomed at %2")
                              .arg(VntQmlTest::describe(gap), leaks.join(' '));
            }
        }
        auto* general = qobject_cast<QQuickItem*>(_waitItem(QStringLiteral("waypointTabGeneral")));
        QVERIFY(general);
        _scrollIntoView(general);
        _mouseClick(general);
        QTRY_VERIFY_WITH_TIMEOUT(general->property("checked").toBool(), kVntWaitMs);
        faults << turnsOver(QStringLiteral("missionSettingPanel"));
        faults.removeAll(QString());
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("\n") + faults.join('\n')));
        _leaveEdit();
    }

    // Before the first terrain profile the chart's axes span the distance
    // asked for and a plain height range (an empty axis labelled 0, 0, 1, 1, 1).
    void terrainAxesBeforeProfile()
    {
        QObject* axisX = _waitItem(QStringLiteral("terrainAxisX"));
        QVERIFY(axisX);
        const double range = _controller->terrainXRange();
        QCOMPARE(axisX->property("min").toDouble(), 0.0);
        QCOMPARE(axisX->property("max").toDouble(), range);
        _controller->setTerrainXRange(2500);
        QCOMPARE(axisX->property("max").toDouble(), 2500.0);
        _controller->setTerrainXRange(range);
    }

    // With a vehicle connected, editing a route clears the right side of the
    // instruments (the panel's Save and Exit sit there) and the bottom of the
    // terrain chart (the waypoint tools sit there); both come back after.
    void editingClearsInstrumentsAndChart()
    {
        StationFixture station;
        std::unique_ptr<SimulatedVehicle> sim;
        Vehicle* vehicle = station.connectSimulatedVehicle(32, sim);
        QVERIFY(vehicle);
        QVERIFY(station.waitUntilActive(vehicle));
        QObject* instruments = _waitItem(QStringLiteral("instrumentPanel"));
        QObject* chart = _waitItem(QStringLiteral("terrainChartWidget"));
        QVERIFY(instruments && chart);
        QTRY_VERIFY_WITH_TIMEOUT(instruments->property("visible").toBool() && chart->property("visible").toBool(), kVntWaitMs);

        _edit(_waypoints);
        QVERIFY(_waitItem(QStringLiteral("waypointSetting")));
        QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("waypointMapTool"))->property("visible").toBool(), kVntWaitMs);
        QVERIFY(!instruments->property("visible").toBool());
        QVERIFY(!chart->property("visible").toBool());

        _controller->saveMissionEdit();
        QTRY_VERIFY_WITH_TIMEOUT(!_item(QStringLiteral("waypointSetting")), kVntWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(instruments->property("visible").toBool() && chart->property("visible").toBool(), kVntWaitMs);

        // The guided actions on the left move clear of the open mission list.
        auto* list = qobject_cast<QQuickItem*>(_waitItem(QStringLiteral("missionList")));
        auto* actions = qobject_cast<QQuickItem*>(_waitItem(QStringLiteral("guidedActionBar")));
        QObject* toggle = _item(QStringLiteral("missionListToggle"));
        QVERIFY(list && actions && toggle);
        const bool wasOpen = toggle->property("checked").toBool();
        toggle->setProperty("checked", true);
        QTRY_VERIFY_WITH_TIMEOUT(list->isVisible(), kVntWaitMs);
        const auto right = [](QQuickItem* item) { return item->mapToScene(QPointF(item->width(), 0)).x(); };
        const auto left = [](QQuickItem* item) { return item->mapToScene(QPointF(0, 0)).x(); };
        QTRY_VERIFY_WITH_TIMEOUT(left(actions) >= right(list), kVntWaitMs);
        toggle->setProperty("checked", wasOpen);
    }

    // Nothing laid over the map covers the telemetry bar or the terrain
    // chart, in a small window: the indicator message, the panel of a route
    // being edited and its waypoint tools keep above the bar; the function
    // tools keep between the top strip and the chart, inside the window,
    // and scroll what does not fit.
    void overlaysKeepClear()
    {
        ConnectedVehicle connected;
        QVERIFY(connected.connect(35));
        const QSize size = _window->size();
        _window->resize(1280, 720);
        const auto sceneRect = [](QQuickItem* item) {
            return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
        };
        const auto describe = [](const QRectF& a, const QRectF& b) {
            return QStringLiteral("%1,%2 %3x%4 and %5,%6 %7x%8").arg(a.x()).arg(a.y()).arg(a.width()).arg(a.height())
                .arg(b.x()).arg(b.y()).arg(b.width()).arg(b.height());
        };
        auto* bar = qobject_cast<QQuickItem*>(_waitItem(QStringLiteral("telemetryBar")));
        QVERIFY(bar);
        QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible() && bar->height() > 0, kVntWaitMs);
        auto* chart = qobject_cast<QQuickItem*>(_item(QStringLiteral("terrainChartWidget")));
        QVERIFY(chart);
        QTRY_VERIFY_WITH_TIMEOUT(chart->isVisible(), kVntWaitMs);
        // The window as it is drawn (under an X server the window may keep a
        // size of its own rather than the one asked for).
        const auto drawnWindow = [this]() { return QRectF(0, 0, _window->contentItem()->width(), _window->contentItem()->height()); };
        QTRY_VERIFY2_WITH_TIMEOUT(!sceneRect(chart).intersects(sceneRect(bar)), qPrintable(describe(sceneRect(chart), sceneRect(bar))), kVntWaitMs);

        // A guided action waiting for its confirmation: the bar grows by the
        // confirmation panel, and the chart keeps above both.
        auto* confirm = qobject_cast<QQuickItem*>(bar->property("confirmBar").value<QObject*>());
        QVERIFY(confirm);
        QObject* guided = confirm->property("guidedController").value<QObject*>();
        QVERIFY(guided);
        QVERIFY(QMetaObject::invokeMethod(guided, "confirmAction", Q_ARG(QVariant, guided->property("actionRTL")),
                                          Q_ARG(QVariant, QVariant()), Q_ARG(QVariant, QVariant())));
        QTRY_VERIFY_WITH_TIMEOUT(confirm->isVisible() && confirm->height() > 0, kVntWaitMs);
        QTRY_VERIFY2_WITH_TIMEOUT(sceneRect(bar).contains(sceneRect(confirm)), qPrintable(describe(sceneRect(confirm), sceneRect(bar))), kVntWaitMs);
        QTRY_VERIFY2_WITH_TIMEOUT(chart->isVisible() && !sceneRect(chart).intersects(sceneRect(confirm)),
                                  qPrintable(describe(sceneRect(chart), sceneRect(confirm))), kVntWaitMs);
        QVERIFY2(!sceneRect(chart).intersects(sceneRect(bar)), qPrintable(describe(sceneRect(chart), sceneRect(bar))));
        QVERIFY2(drawnWindow().contains(sceneRect(chart)), qPrintable(describe(sceneRect(chart), drawnWindow())));
        _saveScreenshot(QStringLiteral("mission-guided-confirm-and-chart.png"));
        QVERIFY(QMetaObject::invokeMethod(confirm, "confirmCancelled"));
        QTRY_VERIFY_WITH_TIMEOUT(!confirm->isVisible(), kVntWaitMs);

        // The indicator message.
        struct RestoreSize {
            QQuickWindow* window; QSize size;
            ~RestoreSize() { window->resize(size); }
        } restore{ _window, size };
        QVERIFY(QMetaObject::invokeMethod(_window, "showIndicatorMessage", Q_ARG(QVariant, 5000),
                                          Q_ARG(QVariant, QStringLiteral("A message over the map"))));
        auto* message = qobject_cast<QQuickItem*>(_item(QStringLiteral("indicatorMessage")));
        QVERIFY(message);
        QTRY_VERIFY_WITH_TIMEOUT(message->isVisible(), kVntWaitMs);
        QTRY_VERIFY2_WITH_TIMEOUT(!sceneRect(message).intersects(sceneRect(bar)), qPrintable(describe(sceneRect(message), sceneRect(bar))), kVntWaitMs);
        QTRY_VERIFY2_WITH_TIMEOUT(drawnWindow().contains(sceneRect(message)), qPrintable(describe(sceneRect(message), drawnWindow())), kVntWaitMs);

        // The function tools.
        _trigger(_item(QStringLiteral("toolFunctionTools")));
        QObject* popup = _item(QStringLiteral("functionToolsPopup"));
        QVERIFY(popup);
        QTRY_VERIFY_WITH_TIMEOUT(popup->property("opened").toBool(), kVntWaitMs);
        auto* tools = qobject_cast<QQuickItem*>(_item(QStringLiteral("functionTools")));
        QVERIFY(tools);
        QTRY_VERIFY2_WITH_TIMEOUT(!sceneRect(tools).intersects(sceneRect(chart)), qPrintable(describe(sceneRect(tools), sceneRect(chart))), kVntWaitMs);
        QTRY_VERIFY2_WITH_TIMEOUT(drawnWindow().contains(sceneRect(tools)), qPrintable(describe(sceneRect(tools), drawnWindow())), kVntWaitMs);
        QVERIFY(!sceneRect(tools).intersects(sceneRect(bar)));
        QVERIFY(tools->height() > 100);
        _saveScreenshot(QStringLiteral("mission-function-tools.png"));
        QMetaObject::invokeMethod(popup, "close");
        QTRY_VERIFY_WITH_TIMEOUT(!popup->property("visible").toBool(), kVntWaitMs);

        // A route being edited.
        _edit(_waypoints);
        QVERIFY(_waitItem(QStringLiteral("waypointSetting")));
        auto* panel = qobject_cast<QQuickItem*>(_item(QStringLiteral("missionSettingPanel")));
        auto* tool = qobject_cast<QQuickItem*>(_item(QStringLiteral("waypointMapTool")));
        QVERIFY(panel && tool);
        QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible() && tool->isVisible(), kVntWaitMs);
        QTRY_VERIFY2_WITH_TIMEOUT(!sceneRect(panel).intersects(sceneRect(bar)), qPrintable(describe(sceneRect(panel), sceneRect(bar))), kVntWaitMs);
        QVERIFY2(!sceneRect(tool).intersects(sceneRect(bar)), qPrintable(describe(sceneRect(tool), sceneRect(bar))));
        QTRY_VERIFY_WITH_TIMEOUT(drawnWindow().contains(sceneRect(panel)), kVntWaitMs);
        _saveScreenshot(QStringLiteral("mission-edit-small-window.png"));
        _leaveEdit();
        _window->resize(size);
    }

    // What the window draws of item: its rectangle in the window, cut by
    // every ancestor that clips and by the window; empty when it or an
    // ancestor is hidden or transparent.
    QRectF _drawnRect(QQuickItem* item) const
    {
        QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()))
                          .intersected(QRectF(0, 0, _window->width(), _window->height()));
        for (QQuickItem* up = item; up; up = up->parentItem()) {
            if (!up->isVisible() || up->opacity() <= 0) {
                return QRectF();
            }
            if (up != item && up->clip()) {
                rect = rect.intersected(up->mapRectToScene(QRectF(0, 0, up->width(), up->height())));
            }
        }
        return rect;
    }

    // The labels and controls under item that the window draws: texts,
    // text fields, controls, mouse areas, images and the map's notice.
    void _labelsAndControls(QQuickItem* item, QList<QQuickItem*>& found) const
    {
        if (!item->isVisible()) {
            return;     // nor anything in it
        }
        static const char* const kinds[] = { "QQuickText", "QQuickTextInput", "QQuickTextEdit", "QQuickControl",
                                             "QQuickMouseArea", "QQuickImage", "QDeclarativeGeoMapCopyrightNotice" };
        for (const char* kind : kinds) {
            if (item->inherits(kind)) {
                if (!_drawnRect(item).isEmpty()) {
                    found << item;
                }
                break;
            }
        }
        for (QQuickItem* child : item->childItems()) {
            _labelsAndControls(child, found);
        }
    }

    // A critical vehicle text shows in a band of its own above the page,
    // which moves down: the banner covers no label or control of the vendor
    // pages (the edited mission's name, the "Terrain query" label, the map's
    // texts and buttons) nor of the plan view.
    void criticalBannerCoversNoControl_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("named");     // items that must be among those checked
        QTest::newRow("mission list") << "list" << QStringList{ "terrainQueryText", "missionListToggle", "mapToolsButton" };
        QTest::newRow("route editor") << "waypoint" << QStringList{ "terrainQueryText", "missionNameLabel", "missionSaveButton" };
        QTest::newRow("area editor")  << "mapping"  << QStringList{ "missionNameLabel", "missionExitButton", "mapToolsButton" };
        QTest::newRow("fence editor") << "fence"    << QStringList{ "missionNameLabel", "missionSaveButton" };
        QTest::newRow("fly view with a vehicle") << "vehicle" << QStringList{ "missionListToggle", "telemetryBar" };
        QTest::newRow("plan view")    << "plan"     << QStringList{};
    }

    void criticalBannerCoversNoControl()
    {
        QFETCH(QString, page);
        QFETCH(QStringList, named);

        ConnectedVehicle connected;
        if (page == QLatin1String("vehicle")) {
            QVERIFY(connected.connect(36));
        }
        _controller->setCurrentMissionIndex(_indexOf(_waypoints));
        if (page == QLatin1String("list")) {
            _item(QStringLiteral("missionListToggle"))->setProperty("checked", true);
            QVERIFY(_waitItem(QStringLiteral("missionList")));
        } else if (page == QLatin1String("waypoint") || page == QLatin1String("mapping") || page == QLatin1String("fence")) {
            _edit(page == QLatin1String("waypoint") ? static_cast<MorvikMission*>(_waypoints)
                  : page == QLatin1String("mapping") ? static_cast<MorvikMission*>(_mapping) : static_cast<MorvikMission*>(_fence));
            QVERIFY(_waitItem(page + QStringLiteral("Setting")));
        } else if (page == QLatin1String("plan")) {
            QVERIFY(QMetaObject::invokeMethod(_window, "showPlanView"));
            QObject* loader = _item(QStringLiteral("planViewLoader"));
            QVERIFY(loader);
            QTRY_VERIFY_WITH_TIMEOUT(loader->property("item").value<QObject*>(), kVntWaitMs);
        }
        QMetaObject::invokeMethod(_item(QStringLiteral("MorvikViewMapping1Map")), "locateTarget",
                                  Q_ARG(QVariant, QVariant::fromValue(kAreaCenter)), Q_ARG(QVariant, 16));

        // The banner stays while the page is looked at, however slow the
        // machine: its own time-out is not what is checked here.
        struct KeepBanner {
            QQuickWindow* window; QVariant showMs;
            ~KeepBanner() { window->setProperty("criticalMessageShowMs", showMs); }
        } keep{ _window, _window->property("criticalMessageShowMs") };
        QVERIFY(_window->setProperty("criticalMessageShowMs", 3600 * 1000));
        // A text of its own per row: a repeat of an earlier one would not
        // bring the banner back.
        vntApp()->showCriticalVehicleMessage(
            QStringLiteral("Auto mission changed, restarted command; the mission is restarted from its first item (%1)")
                .arg(QString::fromLatin1(QTest::currentDataTag())));
        auto* banner = qobject_cast<QQuickItem*>(_item(QStringLiteral("criticalMessageBanner")));
        auto* views = qobject_cast<QQuickItem*>(_item(QStringLiteral("viewStack")));
        QVERIFY(banner && views);
        QTRY_VERIFY_WITH_TIMEOUT(banner->isVisible() && banner->height() > 0, kVntWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(_drawnRect(banner), banner->mapRectToScene(QRectF(0, 0, banner->width(), banner->height())), kVntWaitMs);
        // Laid out as drawn: the layouts settle before a frame is drawn. A
        // window with nothing left to draw draws no frame: then it is laid
        // out already.
        QSignalSpy frames(_window, &QQuickWindow::frameSwapped);
        for (int frame = 0; frame < 2; frame++) {
            _window->update();
            if (!frames.wait(5000)) {
                break;
            }
        }

        // Each try looks at the banner and the page as they are drawn now.
        const auto covered = [&]() {
            if (!banner->isVisible() || banner->height() <= 0) {
                return QStringLiteral("the banner is gone");
            }
            const QRectF band = _drawnRect(banner);
            QList<QQuickItem*> items;
            _labelsAndControls(views, items);
            for (const QString& name : named) {
                auto* item = qobject_cast<QQuickItem*>(VntQmlTest::findItem(views, name));
                if (item && !items.contains(item) && !_drawnRect(item).isEmpty()) {
                    items << item;
                }
            }
            QStringList found;
            QStringList missing = named;
            for (QQuickItem* item : qAsConst(items)) {
                missing.removeAll(item->objectName());
                const QRectF drawn = _drawnRect(item);
                if (drawn.intersects(band)) {
                    found << QStringLiteral("%1 \"%2\" (%3) at %4,%5 %6 x %7").arg(QString::fromLatin1(item->metaObject()->className()))
                                 .arg(item->objectName()).arg(item->property("text").toString())
                                 .arg(drawn.x()).arg(drawn.y()).arg(drawn.width()).arg(drawn.height());
                }
            }
            if (items.count() < 10) {
                found << QStringLiteral("only %1 labels and controls found").arg(items.count());
            }
            for (const QString& name : qAsConst(missing)) {
                found << QStringLiteral("%1 not drawn").arg(name);
            }
            return found.isEmpty() ? QString()
                                   : QStringLiteral("under the banner at %1,%2 %3 x %4:\n").arg(band.x()).arg(band.y())
                                         .arg(band.width()).arg(band.height()) + found.join('\n');
        };
        // Looked at once: a banner over the page fails at once.
        QVERIFY2(covered().isEmpty(), qPrintable(covered()));
        _saveScreenshot(QStringLiteral("critical-banner-%1.png").arg(page));
    }

    // What stands for item where two items meet: an instrument is drawn as
    // one picture (its dials, scales and numbers are layers of it), and a
    // mouse area is the surface of the panel it lies in (it keeps that
    // panel's clicks from the map).
    static QQuickItem* _surfaceOf(QQuickItem* item)
    {
        for (QQuickItem* up = item; up; up = up->parentItem()) {
            if (up->objectName() == QLatin1String("instrumentPanel")) {
                return up;
            }
        }
        return item->inherits("QQuickMouseArea") && item->parentItem() ? item->parentItem() : item;
    }

    // True when item lies on the map: the map and its items are the page's
    // background, which the controls lie over on purpose.
    static bool _onMap(QQuickItem* item)
    {
        for (QQuickItem* up = item; up; up = up->parentItem()) {
            if (up->inherits("QDeclarativeGeoMap")) {
                return true;
            }
        }
        return false;
    }

    // Empty when no label or control of the fly view covers another and
    // every label shows its text whole; else each fault, one a line. The
    // rule: of the items _labelsAndControls finds (off the map), two may
    // share no more than a pixel each way unless one lies inside the other
    // (a button's text, a panel's rows), where a mouse area counts as the
    // panel it lies in. A text is whole when it fits its width or wraps;
    // one that may elide must not be elided now (a label cut to "Ya…" says
    // nothing).
    QString _overlaps(QQuickItem* view, const QStringList& named) const
    {
        QList<QQuickItem*> found;
        _labelsAndControls(view, found);
        QList<QQuickItem*> items;
        for (QQuickItem* item : qAsConst(found)) {
            const bool emptyText = item->inherits("QQuickText") && item->property("text").toString().isEmpty();
            if (!_onMap(item) && !emptyText) {
                items << item;
            }
        }
        const auto name = [this](QQuickItem* item) {
            const QRectF r = _drawnRect(item);
            return QStringLiteral("%1 \"%2\" (%3) at %4,%5 %6x%7").arg(QString::fromLatin1(item->metaObject()->className()))
                .arg(item->objectName()).arg(item->property("text").toString().left(40))
                .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        };
        QStringList faults;
        for (const QString& wanted : named) {
            auto* item = qobject_cast<QQuickItem*>(VntQmlTest::findItem(view, wanted));
            const bool checked = item && std::any_of(items.cbegin(), items.cend(), [item](QQuickItem* checkedItem) {
                return checkedItem == item || item->isAncestorOf(checkedItem);
            });
            if (!checked) {
                faults << QStringLiteral("%1 not drawn").arg(wanted);
            }
        }
        for (int i = 0; i < items.count(); i++) {
            QQuickItem* a = items[i];
            if (a->inherits("QQuickText")
                && (a->property("truncated").toBool()
                    || (a->property("wrapMode").toInt() == 0 && a->implicitWidth() > a->width() + 1))) {
                faults << QStringLiteral("cut: %1, %2 wide").arg(name(a)).arg(a->implicitWidth());
            }
            for (int j = i + 1; j < items.count(); j++) {
                QQuickItem* b = items[j];
                QQuickItem* sa = _surfaceOf(a);
                QQuickItem* sb = _surfaceOf(b);
                if (sa == sb || sa->isAncestorOf(b) || sb->isAncestorOf(a) || a->isAncestorOf(b) || b->isAncestorOf(a)) {
                    continue;
                }
                const QRectF shared = _drawnRect(a).intersected(_drawnRect(b));
                if (shared.width() > 1 && shared.height() > 1) {
                    faults << QStringLiteral("%1 and %2").arg(name(a), name(b));
                }
            }
        }
        if (items.count() < 10) {
            faults << QStringLiteral("only %1 labels and controls found").arg(items.count());
        }
        return faults.join('\n');
    }

    // Empty when each named item is drawn whole (nothing of it cut by a
    // scrolled panel or the window), else those that are not.
    QString _notWhollyShown(const QStringList& names) const
    {
        QStringList hidden;
        for (const QString& name : names) {
            auto* item = qobject_cast<QQuickItem*>(_item(name));
            const QRectF whole = VntQmlTest::sceneRect(item);
            const QRectF drawn = item ? _drawnRect(item) : QRectF();
            if (!item || whole.isEmpty() || std::abs(drawn.width() - whole.width()) > 0.5 || std::abs(drawn.height() - whole.height()) > 0.5) {
                hidden << QStringLiteral("%1: %2 of %3 drawn").arg(name, VntQmlTest::describe(drawn), VntQmlTest::describe(whole));
            }
        }
        return hidden.join('\n');
    }

    // The fly view's labels and controls stand clear of one another (see
    // _overlaps for the rule) in the smallest window the station allows and
    // in a desktop one, in the page's main states: no mission; the mission
    // list; a route open in its editor (the panel at the right) with its
    // waypoint tools over the list; a vehicle (its guided actions,
    // instruments and terrain chart) with the list open; the take-off height
    // slider over an open editor; the distance measure over the map (its
    // pins keep off its box, its Delete readable); the waypoint tools, the
    // area editor and the exam editor walked by Tab (each field in sight
    // when it has the focus). The top strip's controls lie on
    // whole pixels, "Map tools" drawn whole beside the status box.
    void pageLabelsAndControlsStandClear_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("named");     // items that must be among those checked
        for (const QSize& size : { QSize(1024, 600), QSize(1920, 1080) }) {
            const QByteArray at = QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height());
            QTest::newRow("no mission " + at) << size << "none" << QStringList{ "missionListToggle", "motorAllVehicles" };
            QTest::newRow("mission list " + at) << size << "list"
                << QStringList{ "missionCreateButton", "missionVehicleButton", "terrainQueryText" };
            QTest::newRow("route editor " + at) << size << "editor"
                << QStringList{ "missionNameLabel", "missionSaveButton", "waypointAddByClick", "waypointToolAdd", "motorAllVehicles" };
            QTest::newRow("vehicle and terrain chart " + at) << size << "vehicle"
                << QStringList{ "terrainXRange", "terrainAltDiff", "missionCreateButton", "instrumentPanel", "telemetryBar" };
            QTest::newRow("waypoint open in the editor " + at) << size << "selected"
                << QStringList{ "missionNameLabel", "waypointAddByClick", "waypointToolAdd" };
            QTest::newRow("editor opened on a waypoint " + at) << size << "fields"
                << QStringList{ "wpAltitudeField", "wpLatDeg", "wpLonSec", "wpLonApply", "wpgUpload" };
            QTest::newRow("general setting tab " + at) << size << "general"
                << QStringList{ "wpgYawField", "wpgYawToNext", "wpgUpload" };
            QTest::newRow("area editor at its yaw " + at) << size << "area"
                << QStringList{ "missionNameLabel", "mappingVehicleYawField", "mappingYawToNext" };
            QTest::newRow("take-off slider over the editor " + at) << size << "takeoff"
                << QStringList{ "altitudeValue", "missionNameLabel", "waypointAddByClick", "telemetryBar" };
            QTest::newRow("notice over the route editor " + at) << size << "notice"
                << QStringList{ "indicatorMessage", "missionNameLabel", "waypointAddByClick", "missionCreateButton" };
            QTest::newRow("route points picked " + at) << size << "route"
                << QStringList{ "pickCancel", "routeFinish", "missionCreateButton", "missionListToggle" };
            QTest::newRow("distance measure " + at) << size << "ruler"
                << QStringList{ "mapToolsButton", "mapRotateField", "missionCreateButton" };
            QTest::newRow("distance measure with a vehicle " + at) << size << "rulerVehicle"
                << QStringList{ "mapToolsButton", "terrainXRange", "missionCreateButton", "telemetryBar" };
            QTest::newRow("waypoint tools walked by Tab " + at) << size << "toolTab"
                << QStringList{ "missionNameLabel", "waypointToolReturnAltField", "mapToolsButton" };
            QTest::newRow("area editor walked by Tab " + at) << size << "areaTab"
                << QStringList{ "missionNameLabel", "mappingFinishAltField", "mapToolsButton" };
            QTest::newRow("exam editor walked by Tab " + at) << size << "examTab"
                << QStringList{ "missionNameLabel", "mapToolsButton" };
        }
    }

    // The first waypoint of a new route fills the waypoint's fields in the
    // editor, which lies below the settings panel's view in a small
    // window: none of them may be drawn beyond the panel (over the
    // waypoint tools and the map), as they were while the tab's own scroll
    // area, out of the panel's view, clipped nothing.
    void newWaypointFieldsStayInTheirPanel()
    {
        const QSize size(1024, 600);
        _window->resize(size);
        QTRY_COMPARE_WITH_TIMEOUT(_window->contentItem()->size(), QSizeF(size), kVntWaitMs);
        // Away from the page's other map items: below the panels lies open map.
        const QGeoCoordinate origin = kAreaCenter.atDistanceAndAzimuth(50000, 0);
        auto* fresh = new MorvikWaypointMission(QStringLiteral("Fresh"), _controller);
        fresh->setTakeoffCoordinate(QGeoCoordinate(origin.latitude(), origin.longitude(), 100));
        _controller->missions()->insert(0, fresh);
        struct Remove {
            MorvikMissionPagesTest* test;
            MorvikWaypointMission*  mission;
            ~Remove() { test->_leaveEdit(); test->_controller->missions()->removeOne(mission); mission->deleteLater(); }
        } remove{ this, fresh };
        _edit(fresh);
        QVERIFY(_waitItem(QStringLiteral("waypointSetting")));
        auto* panel = qobject_cast<QQuickItem*>(_waitItem(QStringLiteral("missionSettingPanel")));
        auto* tools = qobject_cast<QQuickItem*>(_waitItem(QStringLiteral("waypointMapTool")));
        QVERIFY(panel && tools);
        QTRY_VERIFY_WITH_TIMEOUT(tools->isVisible(), kVntWaitMs);
        QMetaObject::invokeMethod(_item(QStringLiteral("MorvikViewMapping1Map")), "locateTarget",
                                  Q_ARG(QVariant, QVariant::fromValue(origin)), Q_ARG(QVariant, 16));
        // Below both panels, across their width: map only, before and after.
        const QRectF panelRect = VntQmlTest::sceneRect(panel);
        const QRectF toolsRect = VntQmlTest::sceneRect(tools);
        const QRect below = QRectF(QPointF(std::min(panelRect.left(), toolsRect.left()), std::max(panelRect.bottom(), toolsRect.bottom()) + 2),
                                   QPointF(std::max(panelRect.right(), toolsRect.right()), size.height() - 1)).toAlignedRect();
        QVERIFY2(below.height() > 20, qPrintable(VntQmlTest::describe(below)));
        QSignalSpy frames(_window, &QQuickWindow::frameSwapped);
        _window->update();
        frames.wait(5000);
        const QImage before = _window->grabWindow().copy(below);

        fresh->appendWaypoint(origin.atDistanceAndAzimuth(200, 330, 100));
        auto* holdTime = qobject_cast<QQuickItem*>(_waitItem(QStringLiteral("wpHoldTimeField")));
        QVERIFY(holdTime);
        QTRY_VERIFY_WITH_TIMEOUT(!holdTime->property("text").toString().isEmpty(), kVntWaitMs);
        _window->update();
        frames.wait(5000);
        const QImage after = _window->grabWindow().copy(below);
        _saveScreenshot(QStringLiteral("new-waypoint-fields-1024x600.png"));
        int changed = 0;
        for (int y = 0; y < before.height(); y++) {
            for (int x = 0; x < before.width(); x++) {
                changed += before.pixel(x, y) != after.pixel(x, y);
            }
        }
        QVERIFY2(changed == 0, qPrintable(QStringLiteral("%1 pixels changed in %2 below the panels").arg(changed).arg(VntQmlTest::describe(below))));
    }

    void pageLabelsAndControlsStandClear()
    {
        QFETCH(QSize, size);
        QFETCH(QString, state);
        QFETCH(QStringList, named);

        _window->resize(size);
        QTRY_COMPARE_WITH_TIMEOUT(_window->contentItem()->size(), QSizeF(size), kVntWaitMs);
        ConnectedVehicle connected;
        if (state == QLatin1String("vehicle") || state == QLatin1String("takeoff") || state == QLatin1String("rulerVehicle")) {
            QVERIFY(connected.connect(37));
            QObject* tools = _item(QStringLiteral("functionTools"));
            QVERIFY(tools);
            QVERIFY(tools->setProperty("terrainChartEnabled", true));
        }
        if (state == QLatin1String("none")) {
            _controller->setCurrentMissionIndex(-1);
        } else {
            _controller->setCurrentMissionIndex(_indexOf(_waypoints));
            _item(QStringLiteral("missionListToggle"))->setProperty("checked", true);
            QVERIFY(_waitItem(QStringLiteral("missionList")));
        }
        if (state == QLatin1String("selected")) {
            // Opened with nothing selected, as a new route is: the
            // waypoint's fields appear once one is picked.
            _waypoints->setSelectedWayPointIndex(-1);
        }
        if (state == QLatin1String("editor") || state == QLatin1String("takeoff") || state == QLatin1String("selected")) {
            _edit(_waypoints);
            QVERIFY(_waitItem(QStringLiteral("waypointSetting")));
        }
        if (state == QLatin1String("selected")) {
            _waypoints->setSelectedWayPointIndex(1);
            QVERIFY(_waitItem(QStringLiteral("wpHoldTimeField")));
        }
        if (state == QLatin1String("area")) {
            _edit(_mapping);
            auto* yaw = qobject_cast<QQuickItem*>(_waitItem(QStringLiteral("mappingVehicleYawField")));
            QVERIFY(yaw);
            QVERIFY(VntQmlTest::waitUntilSettled(_window, yaw));
            _scrollIntoView(yaw);
        }
        // The editor opened on a waypoint, and on its general settings.
        if (state == QLatin1String("fields") || state == QLatin1String("general")) {
            _waypoints->setSelectedWayPointIndex(1);
            _edit(_waypoints);
            QVERIFY(_waitItem(QStringLiteral("waypointSetting")));
        }
        if (state == QLatin1String("general")) {
            auto* general = qobject_cast<QQuickItem*>(_waitItem(QStringLiteral("waypointTabGeneral")));
            QVERIFY(general);
            _scrollIntoView(general);
            _mouseClick(general);
            QTRY_VERIFY_WITH_TIMEOUT(general->property("checked").toBool(), kVntWaitMs);
            auto* yaw = qobject_cast<QQuickItem*>(_waitItem(QStringLiteral("wpgYawField")));
            QVERIFY(yaw);
            _scrollIntoView(yaw);
        }
        QQuickItem* confirm = nullptr;
        if (state == QLatin1String("takeoff")) {
            auto* bar = qobject_cast<QQuickItem*>(_waitItem(QStringLiteral("telemetryBar")));
            QVERIFY(bar);
            confirm = qobject_cast<QQuickItem*>(bar->property("confirmBar").value<QObject*>());
            QVERIFY(confirm);
            QObject* guided = confirm->property("guidedController").value<QObject*>();
            QVERIFY(guided);
            QVERIFY(QMetaObject::invokeMethod(guided, "confirmAction", Q_ARG(QVariant, guided->property("actionTakeoff")),
                                              Q_ARG(QVariant, QVariant()), Q_ARG(QVariant, QVariant())));
            QTRY_VERIFY_WITH_TIMEOUT(confirm->isVisible(), kVntWaitMs);
        }
        struct CancelConfirm {
            QQuickItem* confirm;
            ~CancelConfirm() { if (confirm) { QMetaObject::invokeMethod(confirm, "confirmCancelled"); } }
        } cancel{ confirm };
        QMetaObject::invokeMethod(_item(QStringLiteral("MorvikViewMapping1Map")), "locateTarget",
                                  Q_ARG(QVariant, QVariant::fromValue(kAreaCenter)), Q_ARG(QVariant, 16));
        if (state == QLatin1String("ruler") || state == QLatin1String("rulerVehicle")) {
            _trigger(_item(QStringLiteral("toolDistanceMeasure")));
        }

        auto* view = qobject_cast<QQuickItem*>(_item(QStringLiteral("flyView")));
        QVERIFY(view);
        // The notice that follows a new route, over its open editor (the
        // notice is the window's: the whole window is looked at), and the
        // pick of a route's points from the list's creation menu, two
        // points picked.
        struct EndNoticeAndPick {
            QQuickWindow* window; QObject* page;
            ~EndNoticeAndPick() { window->setProperty("indicatorMessage", QString()); QMetaObject::invokeMethod(page, "cancelPick"); }
        } endNoticeAndPick{ _window, _item(QStringLiteral("morvikViewMapping1")) };
        if (state == QLatin1String("notice")) {
            _edit(_waypoints);
            QVERIFY(_waitItem(QStringLiteral("waypointSetting")));
            QVERIFY(QMetaObject::invokeMethod(_window, "showIndicatorMessage", Q_ARG(QVariant, 3600 * 1000),
                Q_ARG(QVariant, QStringLiteral("Click leftTop add-waypoint button, then click on map to add waypoints"))));
            view = _window->contentItem();
        } else if (state == QLatin1String("route")) {
            _trigger(_item(QStringLiteral("createManualRoute")));
            QVERIFY(endNoticeAndPick.page->setProperty("routePoints", QVariantList{ QVariant::fromValue(kAreaCenter),
                QVariant::fromValue(kAreaCenter.atDistanceAndAzimuth(100, 90)) }));
            QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("routeFinish"))->property("enabled").toBool(), kVntWaitMs);
        }
        if (state == QLatin1String("toolTab")) {
            _edit(_waypoints);
            QVERIFY(_waitItem(QStringLiteral("waypointSetting")));
            _tabThrough(QStringLiteral("waypointToolScroll"), QStringLiteral("waypointToolAngleField"),
                        { "waypointToolDistanceField", "waypointToolTakeoffAltField", "waypointToolReturnAltField" });
            if (QTest::currentTestFailed()) {
                return;
            }
        }
        if (state == QLatin1String("examTab")) {
            _edit(_exam);
            _tabThrough(QStringLiteral("teachSetting"), QStringLiteral("teachCoord1LonField"),
                        { "teachRadiusField", "teachCircleSpeedMaxField", "teachBiasCountField" });
            if (QTest::currentTestFailed()) {
                return;
            }
        }
        if (state == QLatin1String("areaTab")) {
            _edit(_mapping);
            _tabThrough(QStringLiteral("missionSettingScroll"), QStringLiteral("mappingFlightAltField"),
                        { "mappingTurnAroundField", "mappingVehicleYawField", "mappingEntryTakeoffAltField", "mappingFinishAltField" });
            if (QTest::currentTestFailed()) {
                return;
            }
        }
        // The layouts settle before a frame is drawn (a window with nothing
        // left to draw is settled already); the panels of each state were
        // waited for above.
        QSignalSpy frames(_window, &QQuickWindow::frameSwapped);
        for (int frame = 0; frame < 3; frame++) {
            _window->update();
            if (!frames.wait(5000)) {
                break;
            }
        }
        _saveScreenshot(QStringLiteral("page-%1-%2x%3.png").arg(state).arg(size.width()).arg(size.height()));
        // Looked at once: a page laid out over itself fails at once.
        const QString faults = _overlaps(view, named);
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("\n") + faults));
        const QString strip = _stripFaults();
        QVERIFY2(strip.isEmpty(), qPrintable(QStringLiteral("\n") + strip));
        if (state == QLatin1String("ruler") || state == QLatin1String("rulerVehicle")) {
            _rulerStandsClear(state == QLatin1String("rulerVehicle"));
        }
        if (state == QLatin1String("fields") || state == QLatin1String("selected")) {
            const QString hidden = _notWhollyShown(positionFields());
            QVERIFY2(hidden.isEmpty(), qPrintable(hidden));
        }
    }

    // "Add action" adds the chosen kind to the selected waypoint, and the
    // map labels the waypoint with the kind's name.
    void addActionOnWaypointPanel_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("label");
        QTest::newRow("land")           << 0 << "Land ";
        QTest::newRow("jump")           << 1 << "Jump ";
        QTest::newRow("servo")          << 2 << "Servo ";
        QTest::newRow("delay")          << 3 << "Delay ";
        QTest::newRow("yaw")            << 4 << "Yaw ";
        QTest::newRow("start photos")   << 5 << "Take photos ";
        QTest::newRow("stop photos")    << 6 << "Stop photos ";
        QTest::newRow("one photo")      << 7 << "TakeOnephoto ";
    }

    void addActionOnWaypointPanel()
    {
        QFETCH(int, kind);
        QFETCH(QString, label);

        _edit(_waypoints);
        QVERIFY(_waitItem(QStringLiteral("waypointSetting")));
        _waypoints->setSelectedWayPointIndex(1);
        auto* waypoint = qobject_cast<WaypointItem*>(_waypoints->wayPoints()->get(1));
        QVERIFY(waypoint);
        const int before = waypoint->actionList()->count();

        QObject* kindCombo = _waitItem(QStringLiteral("wpActionKind"));
        QVERIFY(kindCombo);
        kindCombo->setProperty("currentIndex", kind);
        _click(_item(QStringLiteral("wpAddAction")));
        QCOMPARE(waypoint->actionList()->count(), before + 1);
        auto* added = qobject_cast<WaypointAction*>(waypoint->actionList()->get(before));
        QVERIFY(added);
        QCOMPARE(added->action(), kind);

        QObject* visuals = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((visuals = [&]() -> QObject* {
            QObject* layer = _item(QStringLiteral("missionMapLayer"));
            return layer ? layer->property("item").value<QObject*>() : nullptr; }()) != nullptr, kVntWaitMs);
        QVariant name;
        QVERIFY(QMetaObject::invokeMethod(visuals, "actionName", Q_RETURN_ARG(QVariant, name), Q_ARG(QVariant, kind)));
        QCOMPARE(name.toString(), label);
        QVariant text;
        QVERIFY(QMetaObject::invokeMethod(visuals, "actionsText", Q_RETURN_ARG(QVariant, text),
                                          Q_ARG(QVariant, QVariant::fromValue<QObject*>(waypoint))));
        QVERIFY2(text.toString().endsWith(label), qPrintable(text.toString()));

        if (kind == 0) {
            _saveScreenshot(QStringLiteral("mission-waypoint-action.png"));
        }
        waypoint->removeAction(before);
        QCOMPARE(waypoint->actionList()->count(), before);
    }

    // A press for every vehicle asks first, naming the vehicles, and sends
    // DO_SET_SERVO only when confirmed; a press for the active vehicle alone
    // runs at once.
    // The motor editor's channel numbers read light on its dark background.
    void motorChannelNumbersReadable()
    {
        _controller->addMotorControlButton();
        const int index = _controller->motorOutputs()->count() - 1;
        QObject* open = _waitItem(QStringLiteral("motorSettingButton"));
        QVERIFY(open);
        QTRY_VERIFY_WITH_TIMEOUT(open->property("enabled").toBool(), kVntWaitMs);
        _click(open);
        QObject* popup = _item(QStringLiteral("motorSettingPopup"));
        QTRY_VERIFY_WITH_TIMEOUT(popup->property("opened").toBool(), kVntWaitMs);
        _item(QStringLiteral("motorSettingChoice"))->setProperty("currentIndex", index);
        _click(_waitItem(QStringLiteral("motorAddPwm")));
        auto* channel = qobject_cast<QQuickItem*>(_waitItem(QStringLiteral("motorChannel_0")));
        QVERIFY(channel);
        QTRY_VERIFY_WITH_TIMEOUT(channel->isVisible(), kVntWaitMs);
        QCOMPARE(channel->property("text").toString(), QStringLiteral("1"));
        const QColor text = channel->property("textColor").value<QColor>();
        const QColor background = _item(QStringLiteral("motorActionSetting"))->property("color").value<QColor>();
        QVERIFY2(text.lightnessF() - background.lightnessF() > 0.5,
                 qPrintable(QStringLiteral("%1 on %2").arg(text.name(), background.name())));
        _saveScreenshot(QStringLiteral("mission-motor-editor.png"));
        QMetaObject::invokeMethod(popup, "close");
        _controller->deleteMotorControlButton(index);
    }

    void motorButtonForEveryVehicleAsksFirst_data()
    {
        QTest::addColumn<bool>("allVehicles");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("sends");
        QTest::newRow("active vehicle")         << false << ""                   << true;
        QTest::newRow("every vehicle, ok")      << true  << "motorConfirmOk"     << true;
        QTest::newRow("every vehicle, cancel")  << true  << "motorConfirmCancel" << false;
    }

    void motorButtonForEveryVehicleAsksFirst()
    {
        QFETCH(bool, allVehicles);
        QFETCH(QString, answer);
        QFETCH(bool, sends);

        StationFixture station;
        std::unique_ptr<SimulatedVehicle> sim;
        Vehicle* vehicle = station.connectSimulatedVehicle(31, sim);
        QVERIFY(vehicle);
        QVERIFY(station.waitUntilActive(vehicle));
        sim->answerConnectRequests();

        _controller->addMotorControlButton();
        const int index = _controller->motorOutputs()->count() - 1;
        auto* button = qobject_cast<MotorOutputButton*>(_controller->motorOutputs()->get(index));
        QVERIFY(button);
        button->setName(QStringLiteral("Release"));
        button->appendMotorAction(MotorOutputAction::ActionPWM, 0);
        auto* step = qobject_cast<MotorOutputAction*>(button->motorActions()->get(0));
        step->setChannelEnable(8, true);
        step->setChannelValue(1900);

        QObject* all = _waitItem(QStringLiteral("motorAllVehicles"));
        QVERIFY(all);
        all->setProperty("checked", allVehicles);
        QObject* press = _waitItem(QStringLiteral("motorButton_%1").arg(index));
        QVERIFY(press);
        QTRY_VERIFY_WITH_TIMEOUT(press->property("enabled").toBool(), kVntWaitMs);
        _click(press);

        QObject* dialog = _item(QStringLiteral("motorConfirmDialog"));
        QVERIFY(dialog);
        if (allVehicles) {
            QTRY_VERIFY_WITH_TIMEOUT(dialog->property("opened").toBool(), kVntWaitMs);
            QVERIFY(!button->running());
            const QString text = _item(QStringLiteral("motorConfirmText"))->property("text").toString();
            QVERIFY2(text.contains(QStringLiteral("Release")) && text.contains(QStringLiteral("31")), qPrintable(text));
            _saveScreenshot(QStringLiteral("mission-motor-confirm.png"));
            _click(_item(answer));
        } else {
            QVERIFY(!dialog->property("opened").toBool());
        }

        auto servoCommands = [&]() {
            int count = 0;
            for (const mavlink_message_t& message : sim->receivedMessages(MAVLINK_MSG_ID_COMMAND_LONG)) {
                mavlink_command_long_t command;
                mavlink_msg_command_long_decode(&message, &command);
                // PWM in param2, the channel mask in param6 (channel 9 is bit 8).
                if (command.command == cmdDoSetServo && int(command.param2) == 1900 && int(command.param6) == 0x100) {
                    count++;
                }
            }
            return count;
        };
        if (sends) {
            QTRY_VERIFY_WITH_TIMEOUT(servoCommands() > 0, kVntWaitMs);
        } else {
            QTest::qWait(1500);
            QCOMPARE(servoCommands(), 0);
            QVERIFY(!button->running());
        }
        QTRY_VERIFY_WITH_TIMEOUT(!button->running(), kVntWaitMs);
        _controller->deleteMotorControlButton(index);
    }

    // The manager's reference shapes are on the map: a square as a filled
    // polygon in its colour and opacity, a line, and a shape loaded in line
    // style as an open path (no fill).
    void referenceShapesOnMap()
    {
        MorvikMapItemManger* manager = _manager();
        MorvikPolygon* square = _polygon(0);
        QVERIFY(square);
        auto* line = qobject_cast<MorvikMapLine*>(manager->lines()->get(0));
        QVERIFY(line);

        QObject* drawn = _waitItem(QStringLiteral("mapItemPolygon_0"));
        QVERIFY(drawn);
        QTRY_VERIFY_WITH_TIMEOUT(samePlaces(mapItemPath(drawn), coordinates(square->polygonPath())), kVntWaitMs);
        QCOMPARE(mapItemPath(drawn).size(), 4);
        QObject* drawnLine = _waitItem(QStringLiteral("mapItemLine_0"));
        QVERIFY(drawnLine);
        QTRY_VERIFY_WITH_TIMEOUT(samePlaces(mapItemPath(drawnLine), coordinates(line->line())), kVntWaitMs);
        QCOMPARE(mapItemPath(drawnLine).size(), 2);
        QCOMPARE(drawnLine->property("line").value<QObject*>()->property("color").value<QColor>(), QColor("yellow"));

        // Colour and opacity are the square's: the border in the colour, the
        // fill in the colour at the opacity.
        const QString color = square->polyGonColor();
        const double opacity = square->polyGonOpacity();
        square->setPolyGonColor(QStringLiteral("red"));
        square->setPolyGonOpacity(0.3);
        QTRY_COMPARE_WITH_TIMEOUT(drawn->property("border").value<QObject*>()->property("color").value<QColor>(), QColor("red"), kVntWaitMs);
        const QColor fill = drawn->property("color").value<QColor>();
        QCOMPARE(fill.rgb(), QColor("red").rgb());
        QVERIFY2(std::abs(fill.alphaF() - 0.3) < 0.01, qPrintable(QString::number(fill.alphaF())));
        square->setPolyGonColor(color);
        square->setPolyGonOpacity(opacity);

        // A path loaded from a file: a line-style polygon, drawn open.
        const QList<QGeoCoordinate> path = { kAreaCenter.atDistanceAndAzimuth(200, 0), kAreaCenter.atDistanceAndAzimuth(250, 20),
                                             kAreaCenter.atDistanceAndAzimuth(300, 0) };
        manager->addPolygonFromPath(path, true, 0, QStringLiteral("green"));
        QObject* open = _waitItem(QStringLiteral("mapItemPath_1"));
        QVERIFY(open);
        QTRY_VERIFY_WITH_TIMEOUT(samePlaces(mapItemPath(open), path), kVntWaitMs);
        QCOMPARE(open->property("line").value<QObject*>()->property("color").value<QColor>(), QColor("green"));
        QVERIFY(!_item(QStringLiteral("mapItemPolygon_1")));

        QObject* map = _item(QStringLiteral("MorvikViewMapping1Map"));
        QMetaObject::invokeMethod(map, "locateTarget", Q_ARG(QVariant, QVariant::fromValue(kAreaCenter)), Q_ARG(QVariant, 15));
        _saveScreenshot(QStringLiteral("mission-reference-shapes.png"));
    }

    // A click on a square's centre selects it: its settings open with its
    // area, and its vertex and split handles appear; closing the settings
    // ends the selection and takes the handles away.
    void selectingShapeOpensSettings()
    {
        MorvikMapItemManger* manager = _manager();
        QObject* centre = _waitItem(QStringLiteral("mapItemCenter_0"));
        QVERIFY(centre);
        QVERIFY(!_item(QStringLiteral("mapItemVertex_0_0Marker")));
        QVERIFY(QMetaObject::invokeMethod(centre, "clicked"));
        QCOMPARE(manager->selectedPolygonIndex(), 0);
        QObject* setting = _item(QStringLiteral("mapItemPolygonSetting"));
        QVERIFY(setting);
        QTRY_VERIFY_WITH_TIMEOUT(setting->property("opened").toBool(), kVntWaitMs);
        for (int i = 0; i < 4; i++) {
            QVERIFY(_waitItem(QStringLiteral("mapItemVertex_0_%1Marker").arg(i)));
            QVERIFY(_waitItem(QStringLiteral("mapItemSplit_0_%1Marker").arg(i)));
        }
        // Corners 100 m from the centre: a square of 20,000 m², 2 ha, 30 mu.
        const QString area = _item(QStringLiteral("mapItemArea"))->property("text").toString();
        QVERIFY2(area == QStringLiteral("Polygon area: 2.00 ha / 30.0 mu"), qPrintable(area));
        // The first vertex's coordinates, whole.
        const QString lat = _item(QStringLiteral("mapItemVertexLatField"))->property("text").toString();
        QCOMPARE(lat, QString::number(_polygon(0)->polygonPath().at(0).value<QGeoCoordinate>().latitude(), 'f', 7));
        _saveScreenshot(QStringLiteral("mission-reference-shape-setting.png"));

        _click(_item(QStringLiteral("mapItemSettingClose")));
        QTRY_VERIFY_WITH_TIMEOUT(!setting->property("visible").toBool(), kVntWaitMs);
        QCOMPARE(manager->selectedPolygonIndex(), -1);
        QTRY_VERIFY_WITH_TIMEOUT(!_item(QStringLiteral("mapItemVertex_0_0Marker")), kVntWaitMs);
    }

    // Each handle edits its own shape at its own index: a polygon vertex and
    // a line end move to where they are dragged, the centre moves the whole
    // square, a split handle adds the edge's middle.
    void shapeHandlesEdit_data()
    {
        QTest::addColumn<QString>("handle");
        QTest::newRow("polygon vertex") << "mapItemVertex_0_2";
        QTest::newRow("polygon centre") << "mapItemCenter_0";
        QTest::newRow("polygon split")  << "mapItemSplit_0_1";
        QTest::newRow("line end")       << "mapItemLineEnd_0_1";
    }

    void shapeHandlesEdit()
    {
        QFETCH(QString, handle);
        MorvikMapItemManger* manager = _manager();
        // A square of its own, so the shapes of initTestCase stay as they are.
        manager->addPolygon(kAreaCenter.atDistanceAndAzimuth(600, 90), 100);
        const int index = manager->polygons()->count() - 1;
        MorvikPolygon* square = _polygon(index);
        manager->setSelectedPolygonIndex(index);
        const QString name = QString(handle).replace(QStringLiteral("_0"), QStringLiteral("_%1").arg(index));
        const QList<QGeoCoordinate> before = coordinates(square->polygonPath());
        auto* line = qobject_cast<MorvikMapLine*>(manager->lines()->get(0));
        const QList<QGeoCoordinate> lineBefore = coordinates(line->line());

        if (handle == QLatin1String("mapItemVertex_0_2")) {
            const QGeoCoordinate to = before[2].atDistanceAndAzimuth(30, 180);
            _dragHandle(name, to);
            QList<QGeoCoordinate> expected = before;
            expected[2] = to;
            QTRY_VERIFY_WITH_TIMEOUT(samePlaces(coordinates(square->polygonPath()), expected), kVntWaitMs);
            QTRY_VERIFY_WITH_TIMEOUT(samePlaces(mapItemPath(_item(QStringLiteral("mapItemPolygon_%1").arg(index))), expected), kVntWaitMs);
        } else if (handle == QLatin1String("mapItemCenter_0")) {
            const QGeoCoordinate to = square->center().atDistanceAndAzimuth(50, 0);
            _dragHandle(name, to);
            QTRY_VERIFY_WITH_TIMEOUT(square->center().distanceTo(to) < 0.01, kVntWaitMs);
            for (int i = 0; i < before.size(); i++) {
                const QGeoCoordinate now = square->polygonPath().at(i).value<QGeoCoordinate>();
                QVERIFY(std::abs(before[i].distanceTo(now) - 50) < 0.1);
                QVERIFY(std::abs(before[i].azimuthTo(now)) < 0.5);
            }
        } else if (handle == QLatin1String("mapItemSplit_0_1")) {
            QObject* split = _waitItem(name);
            QVERIFY(split);
            QVERIFY(QMetaObject::invokeMethod(split, "clicked"));
            QCOMPARE(square->polygonPath().size(), 5);
            const QGeoCoordinate middle = square->polygonPath().at(2).value<QGeoCoordinate>();
            QVERIFY(std::abs(middle.distanceTo(before[1]) - middle.distanceTo(before[2])) < 0.1);
            QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("mapItemVertex_%1_4Marker").arg(index)), kVntWaitMs);
        } else {
            const QGeoCoordinate to = lineBefore[1].atDistanceAndAzimuth(40, 0);
            _dragHandle(QStringLiteral("mapItemLineEnd_0_1"), to);
            QTRY_VERIFY_WITH_TIMEOUT(samePlaces(coordinates(line->line()), { lineBefore[0], to }), kVntWaitMs);
            QTRY_VERIFY_WITH_TIMEOUT(samePlaces(mapItemPath(_item(QStringLiteral("mapItemLine_0"))), { lineBefore[0], to }), kVntWaitMs);
            line->adjustVertex(lineBefore[1], 1);
        }
    }

    // The settings' buttons and the vertex menu edit the selected square
    // (corners A B C D): the vertex order, its vertices, the shape itself
    // and the missions made from it.
    void shapeSettingActions_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("order");        // the vertices after, by their old letters
        QTest::addColumn<int>("polygonsDelta");
        QTest::addColumn<int>("missionType");     // of a mission made, or -1
        QTest::newRow("reverse index")       << "mapItemReverse"           << "ADCB" << 0  << -1;
        QTest::newRow("shift left")          << "mapItemShiftLeft"         << "BCDA" << 0  << -1;
        QTest::newRow("shift right")         << "mapItemShiftRight"        << "DABC" << 0  << -1;
        QTest::newRow("delete this vertex")  << "mapItemDeleteVertex"      << "ACD"  << 0  << -1;
        QTest::newRow("delete all vertexes") << "mapItemDeleteAllVertexes" << ""     << 0  << -1;
        QTest::newRow("delete polygon")      << "mapItemDeletePolygon"     << ""     << -1 << -1;
        QTest::newRow("waypoint mission")    << "mapItemCreateWaypoint"    << "ABCD" << 0  << int(MorvikMission::WayPointType);
        QTest::newRow("mapping mission")     << "mapItemCreateMapping"     << "ABCD" << 0  << int(MorvikMission::MappingPolygonType);
    }

    void shapeSettingActions()
    {
        QFETCH(QString, button);
        QFETCH(QString, order);
        QFETCH(int, polygonsDelta);
        QFETCH(int, missionType);

        MorvikMapItemManger* manager = _manager();
        manager->addPolygon(kAreaCenter.atDistanceAndAzimuth(600, 90), 100);
        const int count = manager->polygons()->count();
        const int index = count - 1;
        QPointer<MorvikPolygon> square = _polygon(index);
        const QList<QGeoCoordinate> before = coordinates(square->polygonPath());
        const int missions = _controller->missions()->count();

        QObject* centre = _waitItem(QStringLiteral("mapItemCenter_%1").arg(index));
        QVERIFY(centre);
        QVERIFY(QMetaObject::invokeMethod(centre, "clicked"));
        QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("mapItemPolygonSetting"))->property("opened").toBool(), kVntWaitMs);
        if (button.startsWith(QLatin1String("mapItemDelete")) && button != QLatin1String("mapItemDeletePolygon")) {
            // The vertex menu of vertex B.
            QObject* vertex = _waitItem(QStringLiteral("mapItemVertex_%1_1").arg(index));
            QVERIFY(vertex);
            QVERIFY(QMetaObject::invokeMethod(vertex, "clicked"));
            QCOMPARE(square->selectedVertexIndex(), 1);
            QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("mapItemVertexMenu"))->property("opened").toBool(), kVntWaitMs);
            _trigger(_item(button));
        } else {
            _click(_item(button));
        }

        QTRY_COMPARE_WITH_TIMEOUT(manager->polygons()->count(), count + polygonsDelta, kVntWaitMs);
        if (polygonsDelta < 0) {
            QTRY_VERIFY_WITH_TIMEOUT(!square, kVntWaitMs);
            QTRY_VERIFY_WITH_TIMEOUT(!_item(QStringLiteral("mapItemPolygon_%1").arg(index)), kVntWaitMs);
            QTRY_VERIFY_WITH_TIMEOUT(!_item(QStringLiteral("mapItemPolygonSetting"))->property("visible").toBool(), kVntWaitMs);
            return;
        }
        QList<QGeoCoordinate> expected;
        for (QChar letter : order) {
            expected.append(before[letter.unicode() - 'A']);
        }
        QTRY_VERIFY_WITH_TIMEOUT(samePlaces(coordinates(square->polygonPath()), expected), kVntWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(samePlaces(mapItemPath(_item(QStringLiteral("mapItemPolygon_%1").arg(index))), expected), kVntWaitMs);

        if (missionType >= 0) {
            QTRY_COMPARE_WITH_TIMEOUT(_controller->missions()->count(), missions + 1, kVntWaitMs);
            auto* made = qobject_cast<MorvikMission*>(_controller->missions()->get(0));
            QVERIFY(made);
            QCOMPARE(int(made->missionType()), missionType);
            // The settings close with the mission made (after their exit transition).
            QTRY_VERIFY_WITH_TIMEOUT(!_item(QStringLiteral("mapItemPolygonSetting"))->property("visible").toBool(), kVntWaitMs);
            _leaveEdit();
            _controller->deleteMisson(0);
            QTRY_COMPARE_WITH_TIMEOUT(_controller->missions()->count(), missions, kVntWaitMs);
        } else {
            QCOMPARE(_controller->missions()->count(), missions);
        }
    }

    // The line's end menu deletes the line.
    void lineMenuDeletesLine()
    {
        MorvikMapItemManger* manager = _manager();
        manager->addLine(kAreaCenter.atDistanceAndAzimuth(500, 0), 100);
        const int index = manager->lines()->count() - 1;
        QVERIFY(_waitItem(QStringLiteral("mapItemLine_%1").arg(index)));
        QObject* end = _waitItem(QStringLiteral("mapItemLineEnd_%1_0").arg(index));
        QVERIFY(end);
        QVERIFY(QMetaObject::invokeMethod(end, "clicked"));
        QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("mapItemLineMenu"))->property("opened").toBool(), kVntWaitMs);
        _trigger(_item(QStringLiteral("mapItemDeleteLine")));
        QTRY_COMPARE_WITH_TIMEOUT(manager->lines()->count(), index, kVntWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!_item(QStringLiteral("mapItemLine_%1").arg(index)), kVntWaitMs);
        QVERIFY(_item(QStringLiteral("mapItemLine_0")));
    }

    // "Add map polygon" and "Add map line" of the map tools, then a tap:
    // the shape is added around the tapped point, in its size, and drawn.
    void mapToolAddsShape_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::newRow("polygon") << "toolAddPolygon";
        QTest::newRow("line")    << "toolAddLine";
    }

    void mapToolAddsShape()
    {
        QFETCH(QString, tool);
        const bool polygon = tool == QLatin1String("toolAddPolygon");
        MorvikMapItemManger* manager = _manager();
        QmlObjectListModel* model = polygon ? manager->polygons() : manager->lines();
        const int index = model->count();

        QObject* item = _item(tool);
        QVERIFY(item);
        QVERIFY(item->property("enabled").toBool());
        _trigger(item);
        QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("missionPickArea"))->property("enabled").toBool(), kVntWaitMs);
        const QGeoCoordinate tapped = _tapMapCenter();
        QVERIFY(tapped.isValid());
        QTRY_COMPARE_WITH_TIMEOUT(model->count(), index + 1, kVntWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!_item(QStringLiteral("missionPickArea"))->property("enabled").toBool(), kVntWaitMs);

        QObject* drawn = _waitItem(QString::fromLatin1(polygon ? "mapItemPolygon_%1" : "mapItemLine_%1").arg(index));
        QVERIFY(drawn);
        QTRY_VERIFY_WITH_TIMEOUT(mapItemPath(drawn).size() == (polygon ? 4 : 2), kVntWaitMs);
        if (polygon) {
            const QList<QGeoCoordinate> corners = coordinates(_polygon(index)->polygonPath());
            for (const QGeoCoordinate& corner : corners) {
                QVERIFY2(std::abs(corner.distanceTo(tapped) - kToolShapeSize) < 0.5, qPrintable(QString::number(corner.distanceTo(tapped))));
            }
            _saveScreenshot(QStringLiteral("mission-tool-added-polygon.png"));
        } else {
            const QList<QGeoCoordinate> ends = coordinates(qobject_cast<MorvikMapLine*>(model->get(index))->line());
            QVERIFY(std::abs(ends[0].distanceTo(ends[1]) - kToolShapeSize) < 0.5);
            QVERIFY(std::abs(ends[0].distanceTo(tapped) - kToolShapeSize / 2) < 0.5);
        }
        QVERIFY(samePlaces(mapItemPath(drawn), polygon ? coordinates(_polygon(index)->polygonPath())
                                                       : coordinates(qobject_cast<MorvikMapLine*>(model->get(index))->line())));
    }

    // "Select KML File" hands the chosen file to the manager: its polygon is
    // drawn and the map goes to its first vertex.
    void selectKmlFileLoadsShapes()
    {
        QObject* tool = _item(QStringLiteral("toolLoadKml"));
        QVERIFY(tool);
        QVERIFY(tool->property("enabled").toBool());

        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QGeoCoordinate first = kAreaCenter.atDistanceAndAzimuth(2000, 45);
        QString ring;
        for (const QGeoCoordinate& c : { first, first.atDistanceAndAzimuth(150, 90), first.atDistanceAndAzimuth(212, 135),
                                         first.atDistanceAndAzimuth(150, 180), first }) {
            ring += QStringLiteral("%1,%2,0 ").arg(c.longitude(), 0, 'f', 8).arg(c.latitude(), 0, 'f', 8);
        }
        const QString path = folder.filePath(QStringLiteral("area.kml"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><Placemark><Polygon>"
                                  "<outerBoundaryIs><LinearRing><coordinates>%1</coordinates></LinearRing></outerBoundaryIs>"
                                  "</Polygon></Placemark></Document></kml>\n").arg(ring).toUtf8());
        file.close();

        const int index = _manager()->polygons()->count();
        QObject* dialog = _item(QStringLiteral("itemKmlDialog"));
        QVERIFY(dialog);
        QVERIFY(QMetaObject::invokeMethod(dialog, "acceptedForLoad", Q_ARG(QString, path)));
        QTRY_COMPARE_WITH_TIMEOUT(_manager()->polygons()->count(), index + 1, kVntWaitMs);
        QObject* drawn = _waitItem(QStringLiteral("mapItemPolygon_%1").arg(index));
        QVERIFY(drawn);
        QTRY_VERIFY_WITH_TIMEOUT(!mapItemPath(drawn).isEmpty(), kVntWaitMs);
        QVERIFY(mapItemPath(drawn).first().distanceTo(first) < 0.5);
        auto* mapItem = qobject_cast<QQuickItem*>(_item(QStringLiteral("MorvikViewMapping1Map")));
        QObject* qtMap = mapItem->property("map").value<QObject*>();
        QTRY_VERIFY_WITH_TIMEOUT(qtMap->property("center").value<QGeoCoordinate>().distanceTo(first) < 5, kVntWaitMs);
    }

    // The charts make the series their chart objects ask for, of the asked
    // type, and hand them back; other types get none.
    void chartsCreateAskedSeries_data()
    {
        QTest::addColumn<QString>("widget");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("made");
        for (const char* widget : { "TerrainChartWidget", "MethaneDetectionWidget" }) {
            QTest::addRow("%s line", widget)    << widget << 0 << true;
            QTest::addRow("%s area", widget)    << widget << 1 << true;
            QTest::addRow("%s scatter", widget) << widget << 6 << true;
            QTest::addRow("%s spline", widget)  << widget << 7 << true;
            QTest::addRow("%s bar", widget)     << widget << 2 << false;
        }
    }

    void chartsCreateAskedSeries()
    {
        QFETCH(QString, widget);
        QFETCH(int, type);
        QFETCH(bool, made);

        auto* chartController = new MorvikChartController(this);
        auto* data = new MorvikChartData(chartController, QStringLiteral("values"), type, 0);
        const QByteArray source = "import QtQuick 2.15\nimport Vantora.MorvikMission 1.0\n"
                                + widget.toUtf8() + " { width: 600; height: 300 }\n";
        std::unique_ptr<QObject> page(_create(source));
        QVERIFY(page);
        page->setProperty("chartController", QVariant::fromValue<QObject*>(chartController));
        emit chartController->addSeriesSingalForQml(data, QStringLiteral("values"), type);
        if (made) {
            QVERIFY(data->pSeries());
            QCOMPARE(int(data->pSeries()->type()), type);
            QVERIFY(chartController->chartFields().contains(QVariant::fromValue<QObject*>(data)));
        } else {
            QVERIFY(!data->pSeries());
        }
        page.reset();
        delete chartController;
    }
};

VNT_TEST_APP_MAIN(MorvikMissionPagesTest)

#include "MorvikMissionPagesTest.moc"
