/*
 * Holds the editable list of rally points and moves it between the plan file, the editor and the
 * manager vehicle. A file load and a vehicle download both end the same way: _setPoints() replaces
 * the list, the dirty flag is cleared and the first point becomes current. Vehicle transfers are
 * asynchronous: a request goes to _rallyPointManager, whose completion signals come back to the
 * _manager...Complete slots. Those slots are connected in start(), which therefore has to run
 * before any transfer. _itemsRequested links a request to its completion and decides whether
 * downloaded points may replace edited ones.
 */
#include "RallyPointController.h"
#include "MissionController.h"

#include "AppSettings.h"
#include "JsonHelper.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "RallyPoint.h"
#include "RallyPointManager.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntMAVLinkQml.h"
#include "VntToolbox.h"

#include <QJsonArray>

VNT_LOGGING_CATEGORY(RallyPointControllerLog, "RallyPointControllerLog")

namespace {

const char* const jsonPointsKey = "points";

} // namespace

RallyPointController::RallyPointController(PlanMasterController* masterController)
    : PlanElementController(masterController)
    , _managerVehicle(masterController->managerVehicle())
    , _points(new QmlObjectListModel(this))
{
    _rallyPointManager = _managerVehicle ? _managerVehicle->rallyPointManager() : nullptr;

    connect(_points, &QmlObjectListModel::countChanged, this, &RallyPointController::_updateContainsItems);
    // A point that moves or a point removed makes the list dirty, and the plan with it.
    connect(_points, &QmlObjectListModel::dirtyChanged, this, &RallyPointController::_pointsDirtyChanged);
}

RallyPointController::~RallyPointController() = default;

QString RallyPointController::editorQml() const
{
    return QStringLiteral("qrc:/FirmwarePlugin/RallyPointEditor.qml");
}

void RallyPointController::start(bool flyView)
{
    qCDebug(RallyPointControllerLog) << "start flyView" << flyView;

    // The master may already have a manager vehicle whose change signal went out before this
    // connection existed, so the slot is called once by hand. A second start() is harmless: the
    // slot drops its old connections first, and the unique connection is not doubled.
    _managerVehicleChanged(_masterController->managerVehicle());
    connect(_masterController, &PlanMasterController::managerVehicleChanged, this, &RallyPointController::_managerVehicleChanged,
            Qt::UniqueConnection);
    PlanElementController::start(flyView);
}

void RallyPointController::_managerVehicleChanged(Vehicle* managerVehicle)
{
    // The stored handles are needed because the two lambdas below cannot be disconnected by naming
    // a slot. Without this, a vehicle left behind would still drive this plan.
    for (const QMetaObject::Connection& connection : qAsConst(_managerConnections)) {
        disconnect(connection);
    }
    _managerConnections.clear();
    // Cleared before the null check, so that without a vehicle syncInProgress() is false and
    // transfer requests do nothing.
    _rallyPointManager = nullptr;

    _managerVehicle = managerVehicle;
    if (!managerVehicle) {
        qCWarning(RallyPointControllerLog) << "RallyPointController::managerVehicleChanged managerVehicle=NULL";
        return;
    }

    _rallyPointManager = managerVehicle->rallyPointManager();
    if (_rallyPointManager) {
        _managerConnections << connect(_rallyPointManager, &RallyPointManager::loadComplete, this, &RallyPointController::_managerLoadComplete);
        _managerConnections << connect(_rallyPointManager, &RallyPointManager::sendComplete, this, &RallyPointController::_managerSendComplete);
        _managerConnections << connect(_rallyPointManager, &RallyPointManager::removeAllComplete, this, &RallyPointController::_managerRemoveAllComplete);
        _managerConnections << connect(_rallyPointManager, &RallyPointManager::inProgressChanged, this, &PlanElementController::syncInProgressChanged);
    }
    // supported() depends on both the capability bits and the protocol version, and either can
    // become known after the vehicle is set, so each change announces the result anew.
    _managerConnections << connect(managerVehicle, &Vehicle::capabilityBitsChanged, this, [this]() { emit supportedChanged(supported()); });
    _managerConnections << connect(managerVehicle, &Vehicle::requestProtocolVersion, this, [this]() { emit supportedChanged(supported()); });

    emit supportedChanged(supported());
}

bool RallyPointController::supported() const
{
    // Both conditions must hold: bits 0x8002 with version 200 give true, the same bits with
    // version 100 give false.
    return _managerVehicle && (_managerVehicle->capabilityBits() & capabilityMissionRally)
           && _managerVehicle->maxProtoVersion() >= minimumProtocolVersion;
}

bool RallyPointController::containsItems() const
{
    return _points->count() > 0;
}

bool RallyPointController::syncInProgress() const
{
    return _rallyPointManager && _rallyPointManager->inProgress();
}

void RallyPointController::_updateContainsItems()
{
    emit containsItemsChanged(containsItems());
}

void RallyPointController::_setDirtyTrue()
{
    if (!_dirty) {
        _dirty = true;
        emit dirtyChanged(true);
    }
}

void RallyPointController::_pointsDirtyChanged(bool dirty)
{
    // A list turning clean is ignored. After a removal the remaining points may all be clean while
    // the plan still differs from what was saved, so only setDirty(false) clears the flag.
    if (dirty) {
        _setDirtyTrue();
    }
}

void RallyPointController::setDirty(bool dirty)
{
    if (dirty != _dirty) {
        _dirty = dirty;
        if (!dirty) {
            // Clean points and list, so that the next edit reaches the plan again.
            _points->setDirty(false);
        }
        emit dirtyChanged(dirty);
    }
}

void RallyPointController::save(QJsonObject& json)
{
    json.insert(QLatin1String(JsonHelper::jsonVersionKey), jsonCurrentVersion);

    QJsonArray rgPoints;
    for (int i = 0; i < _points->count(); i++) {
        QJsonValue jsonPoint;
        // The altitude has to be written, since load() rejects points without one.
        JsonHelper::saveGeoCoordinate(_points->value<RallyPoint*>(i)->coordinate(), true /* writeAltitude */, jsonPoint);
        rgPoints.append(jsonPoint);
    }
    json.insert(QLatin1String(jsonPointsKey), rgPoints);
}

bool RallyPointController::load(const QJsonObject& json, QString& errorString)
{
    // The list is emptied before any check, so every early return below leaves the plan without
    // points and marked dirty. The earlier points cannot be recovered after a failure.
    removeAll();
    errorString.clear();

    // Version 1 sections held no points in this form.
    if (json.contains(QLatin1String(JsonHelper::jsonVersionKey)) && json[QLatin1String(JsonHelper::jsonVersionKey)].toInt() == 1) {
        return true;
    }

    const QList<JsonHelper::KeyValidateInfo> keyInfoList = {
        { JsonHelper::jsonVersionKey, QJsonValue::Double, true },
        { jsonPointsKey,              QJsonValue::Array,  true },
    };
    if (!JsonHelper::validateKeys(json, keyInfoList, errorString)) {
        return false;
    }

    // toInt() yields 0 for a number that is not whole, so a version of 2.5 is refused here as
    // well.
    if (json[QLatin1String(JsonHelper::jsonVersionKey)].toInt() != jsonCurrentVersion) {
        errorString = tr("Rally Points supports version %1").arg(jsonCurrentVersion);
        return false;
    }

    // The vehicle takes at most 65535 points (a 16-bit count): more is a
    // hostile file, refused before a point object is built.
    const int pointCount = json[QLatin1String(jsonPointsKey)].toArray().count();
    if (pointCount > MissionController::maxPlanItems) {
        errorString = tr("Rally: %1 points, more than the %2 a plan can hold").arg(pointCount).arg(MissionController::maxPlanItems);
        return false;
    }

    // Coordinates are gathered in a plain list first, so a malformed entry is reported before a
    // RallyPoint has been created.
    QList<QGeoCoordinate> rgPoints;
    QString pointsError;
    if (!JsonHelper::loadGeoCoordinateList(json[QLatin1String(jsonPointsKey)], true /* altitudeRequired */, rgPoints, pointsError)) {
        errorString = tr("Rally: %1").arg(pointsError);
        return false;
    }

    _setPoints(rgPoints);
    // removeAll() raised the flag, so this call gets past the comparison in setDirty() and also
    // cleans the new points, which start dirty.
    setDirty(false);
    _setFirstPointCurrent();
    return true;
}

// Callers must follow up with setDirty(false) and _setFirstPointCurrent(): the new points start
// dirty, and _currentRallyPoint may still refer to a point of the old list.
void RallyPointController::_setPoints(const QList<QGeoCoordinate>& coordinates)
{
    QList<QObject*> pointList;
    for (const QGeoCoordinate& coordinate : coordinates) {
        pointList.append(new RallyPoint(coordinate, this));
    }
    // Inserted, not swapped in: the list must follow each point's dirty flag.
    _points->clearAndDeleteContents();
    _points->append(pointList);
}

void RallyPointController::addPoint(QGeoCoordinate point)
{
    double defaultAltitude = RallyPoint::defaultAltitude();
    if (_points->count() > 0) {
        // The altitude passed in with the position is ignored. If the last point is at 50, the new
        // one is at 50 too, even when the position came with 0 or with no altitude.
        defaultAltitude = qobject_cast<RallyPoint*>(_points->get(_points->count() - 1))->coordinate().altitude();
    } else {
        // The first point flies at the mission's default altitude, whatever
        // the vehicle class: a rally point on the ground is of no use.
        VntApplication* app = vntApp();
        VntToolbox* toolbox = app ? app->toolbox() : nullptr;
        // If any link of this chain is missing, the metadata default fetched above stays in force.
        if (toolbox && toolbox->settingsManager() && toolbox->settingsManager()->appSettings()) {
            defaultAltitude = toolbox->settingsManager()->appSettings()->defaultMissionItemAltitude()->rawValue().toDouble();
        }
    }
    point.setAltitude(defaultAltitude);

    auto* newPoint = new RallyPoint(point, this);
    _points->append(newPoint);
    // Set after the append, so that whoever reacts to the change already finds the point in the
    // list.
    setCurrentRallyPoint(newPoint);
    // Needed on its own account: a point at (0, 0) with altitude 0 starts clean, so its dirty flag
    // would not report the addition.
    _setDirtyTrue();
}

void RallyPointController::removePoint(QObject* rallyPoint)
{
    if (QObject* removed = _points->removeOne(rallyPoint)) {
        // Deferred deletion keeps the object valid while currentRallyPointChanged is delivered
        // below and _currentRallyPoint is moved off it.
        removed->deleteLater();
        // A removal changes the plan as much as an addition.
        _setDirtyTrue();
    }
    // The last point is chosen wherever the removed one stood: with A, B and C, removing A makes C
    // current. Removing the only point leaves no current point.
    setCurrentRallyPoint(_points->count() > 0 ? _points->get(_points->count() - 1) : nullptr);
}

void RallyPointController::setCurrentRallyPoint(QObject* rallyPoint)
{
    if (_currentRallyPoint != rallyPoint) {
        _currentRallyPoint = rallyPoint;
        emit currentRallyPointChanged(rallyPoint);
    }
}

void RallyPointController::_setFirstPointCurrent()
{
    setCurrentRallyPoint(_points->count() > 0 ? _points->get(0) : nullptr);
}

void RallyPointController::removeAll()
{
    _points->clearAndDeleteContents();
    // Set even if the list was already empty, which load() relies on.
    _setDirtyTrue();
    setCurrentRallyPoint(nullptr);
}

void RallyPointController::sendToVehicle()
{
    if (_masterController->offline()) {
        qCWarning(RallyPointControllerLog) << "RallyPointController::sendToVehicle called while offline";
    } else if (syncInProgress()) {
        qCWarning(RallyPointControllerLog) << "RallyPointController::sendToVehicle called while syncInProgress";
    } else if (_rallyPointManager) {
        qCDebug(RallyPointControllerLog) << "RallyPointController::sendToVehicle";
        // Cleared when the transfer starts, not when it ends, so an edit made while it runs raises
        // the flag again and is not taken for uploaded.
        setDirty(false);
        QList<QGeoCoordinate> rgPoints;
        for (int i = 0; i < _points->count(); i++) {
            rgPoints.append(_points->value<RallyPoint*>(i)->coordinate());
        }
        _rallyPointManager->sendRallyPointsToVehicle(rgPoints);
    }
}

void RallyPointController::loadFromVehicle()
{
    if (_masterController->offline()) {
        qCWarning(RallyPointControllerLog) << "RallyPointController::loadFromVehicle called while offline";
    } else if (syncInProgress()) {
        qCWarning(RallyPointControllerLog) << "RallyPointController::loadFromVehicle called while syncInProgress";
    } else if (_rallyPointManager) {
        // Set before the request, so the flag is in place however soon the manager reports
        // completion.
        _itemsRequested = true;
        _rallyPointManager->loadFromVehicle();
    }
}

void RallyPointController::removeAllFromVehicle()
{
    if (_masterController->offline()) {
        qCWarning(RallyPointControllerLog) << "RallyPointController::removeAllFromVehicle called while offline";
    } else if (syncInProgress()) {
        qCWarning(RallyPointControllerLog) << "RallyPointController::removeAllFromVehicle called while syncInProgress";
    } else if (_rallyPointManager) {
        // The plan's own list is not touched here. After a successful removal
        // _managerRemoveAllComplete() shows the manager's points, so what the manager still holds
        // then decides what the plan contains.
        _rallyPointManager->clearHeldPoints();
        _rallyPointManager->removeAll();
    }
}

// Returns true when nothing was shown, either because the controller is offline or because a
// download is still running, and false once the plan has been replaced by the manager's points.
bool RallyPointController::showPlanFromManagerVehicle()
{
    qCDebug(RallyPointControllerLog) << "showPlanFromManagerVehicle _flyView" << _flyView;
    if (_masterController->offline()) {
        qCWarning(RallyPointControllerLog) << "RallyPointController::showPlanFromManagerVehicle called while offline";
        return true;
    }
    if (!_managerVehicle || !_managerVehicle->initialPlanRequestComplete()) {
        qCDebug(RallyPointControllerLog) << "showPlanFromManagerVehicle: !initialPlanRequestComplete, wait for signal";
        return true;
    }
    if (syncInProgress()) {
        qCDebug(RallyPointControllerLog) << "showPlanFromManagerVehicle: syncInProgress wait for signal";
        return true;
    }
    qCDebug(RallyPointControllerLog) << "showPlanFromManagerVehicle: sync complete";
    // Without the flag, _managerLoadComplete() would keep the existing points in the plan view. No
    // transfer is started: the manager's points are taken as they are.
    _itemsRequested = true;
    _managerLoadComplete();
    return false;
}

void RallyPointController::_managerLoadComplete()
{
    // Points being edited in the plan view stay unless the vehicle's were asked for.
    if ((_flyView || _itemsRequested || _points->count() == 0) && _rallyPointManager) {
        _setPoints(_rallyPointManager->points());
        setDirty(false);
        _setFirstPointCurrent();
        emit loadComplete();
    }
    // Reset even when the points were kept, so one request covers one completion and a later
    // unrequested download cannot overwrite edits.
    _itemsRequested = false;
}

void RallyPointController::_managerSendComplete(bool error)
{
    // The fly view shows what the vehicle now holds.
    if (!error && _flyView) {
        showPlanFromManagerVehicle();
    }
    emit sendComplete();
}

void RallyPointController::_managerRemoveAllComplete(bool error)
{
    if (!error) {
        // Unlike after a send, this also happens in the plan view, where points being edited give
        // way to what the manager now holds.
        showPlanFromManagerVehicle();
    }
    emit removeAllComplete();
}
