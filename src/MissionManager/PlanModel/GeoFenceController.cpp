/*
 * Holds the editable fence, made of polygons, circles and a breach return point with its altitude,
 * and moves it between plan JSON, the user interface and the vehicle's fence manager. After
 * start() the manager's completion signals arrive here, and _managerLoadComplete decides whether
 * the manager's fence replaces the local one, judging by the view, a pending request and unsaved
 * edits. Filling the fence sets off the same change signals as an edit, so code that loads a fence
 * clears the dirty flag last. Transfers to and from the vehicle start only when online and with no
 * sync running.
 */
#include "GeoFenceController.h"

#include <QtMath>

#include "AppSettings.h"
#include "GeoFenceManager.h"
#include "JsonHelper.h"
#include "ParameterManager.h"
#include "PlanMasterController.h"
#include "PlanShapesResources.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntFenceCircle.h"
#include "VntFencePolygon.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

#include <QJsonArray>

VNT_LOGGING_CATEGORY(GeoFenceControllerLog, "GeoFenceControllerLog")

FactMetaData::NameToMetaDataMap_t GeoFenceController::_metaDataMap;

namespace {

const char* const jsonPolygonsKey     = "polygons";
const char* const jsonCirclesKey      = "circles";
const char* const jsonBreachReturnKey = "breachReturn";
const char* const px4ParamCircularFence = "GF_MAX_HOR_DIST";

} // namespace

GeoFenceController::GeoFenceController(PlanMasterController* masterController)
    : PlanElementController(masterController)
    , _managerVehicle(masterController->managerVehicle())
    , _polygons(new QmlObjectListModel(this))
    , _circles(new QmlObjectListModel(this))
    , _breachReturnAltitudeFact(0, QStringLiteral("Altitude"), FactMetaData::valueTypeDouble)
    , _breachReturnDefaultAltitude(_defaultAltitude())
{
    // The map is static, so the first controller loads it and later ones reuse it. The resources
    // must be registered before the ":/json" path can be opened.
    if (_metaDataMap.isEmpty()) {
        vntInitPlanShapesResources();
        _metaDataMap = FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/BreachReturn.FactMetaData.json"), nullptr);
    }
    if (FactMetaData* metaData = _metaDataMap.value(QStringLiteral("Altitude"))) {
        _breachReturnAltitudeFact.setMetaData(metaData);
    }
    // Set before the connections below exist, so the default altitude does not mark a new
    // controller dirty.
    _breachReturnAltitudeFact.setRawValue(_breachReturnDefaultAltitude);

    _geoFenceManager = _managerVehicle ? _managerVehicle->geoFenceManager() : nullptr;

    connect(_polygons, &QmlObjectListModel::countChanged, this, &GeoFenceController::_updateContainsItems);
    connect(_circles,  &QmlObjectListModel::countChanged, this, &GeoFenceController::_updateContainsItems);

    // Any emission of this signal marks the controller dirty, including those made while loading.
    // Loading code therefore has to call setDirty(false) after it.
    connect(this, &GeoFenceController::breachReturnPointChanged, this, &GeoFenceController::_setDirty);
    connect(&_breachReturnAltitudeFact, &Fact::rawValueChanged, this, &GeoFenceController::_setDirty);
    // The lists report a change of a shape once, when they turn dirty; the
    // clean state they go back to is this controller's own doing.
    connect(_polygons, &QmlObjectListModel::dirtyChanged, this, &GeoFenceController::_polygonDirtyChanged);
    connect(_circles,  &QmlObjectListModel::dirtyChanged, this, &GeoFenceController::_polygonDirtyChanged);
}

GeoFenceController::~GeoFenceController() = default;

double GeoFenceController::_defaultAltitude()
{
    // Runs from the constructor's initializer list and falls back to 0 when the application,
    // toolbox or settings are absent.
    VntApplication* app = vntApp();
    VntToolbox* toolbox = app ? app->toolbox() : nullptr;
    if (toolbox && toolbox->settingsManager() && toolbox->settingsManager()->appSettings()) {
        return toolbox->settingsManager()->appSettings()->defaultMissionItemAltitude()->rawValue().toDouble();
    }
    return 0;
}

void GeoFenceController::start(bool flyView)
{
    qCDebug(GeoFenceControllerLog) << "start flyView" << flyView;

    // The vehicle already set raises no change signal, so it is taken over by a direct call. The
    // unique connection keeps a second start() from handling each vehicle change twice.
    _managerVehicleChanged(_masterController->managerVehicle());
    connect(_masterController, &PlanMasterController::managerVehicleChanged, this, &GeoFenceController::_managerVehicleChanged,
            Qt::UniqueConnection);
    PlanElementController::start(flyView);
}

void GeoFenceController::_managerVehicleChanged(Vehicle* managerVehicle)
{
    // The previous vehicle's connections go first, or its manager could still replace the fence
    // shown for the new one. Handles are stored because a lambda cannot be named in a disconnect
    // by signal and slot.
    for (const QMetaObject::Connection& connection : qAsConst(_managerConnections)) {
        disconnect(connection);
    }
    _managerConnections.clear();
    _geoFenceManager = nullptr;

    _managerVehicle = managerVehicle;
    if (!managerVehicle) {
        qCWarning(GeoFenceControllerLog) << "GeoFenceController::managerVehicleChanged managerVehicle=nullptr";
        return;
    }

    _geoFenceManager = managerVehicle->geoFenceManager();
    if (_geoFenceManager) {
        _managerConnections << connect(_geoFenceManager, &GeoFenceManager::loadComplete, this, &GeoFenceController::_managerLoadComplete);
        _managerConnections << connect(_geoFenceManager, &GeoFenceManager::sendComplete, this, &GeoFenceController::_managerSendComplete);
        _managerConnections << connect(_geoFenceManager, &GeoFenceManager::removeAllComplete, this, &GeoFenceController::_managerRemoveAllComplete);
        _managerConnections << connect(_geoFenceManager, &GeoFenceManager::inProgressChanged, this, &PlanElementController::syncInProgressChanged);
    }
    // supported() combines capability bits with the protocol version, and the two can become known
    // at different times, so each report announces the result again.
    _managerConnections << connect(managerVehicle, &Vehicle::capabilityBitsChanged, this, [this]() { emit supportedChanged(supported()); });
    _managerConnections << connect(managerVehicle, &Vehicle::requestProtocolVersion, this, [this]() { emit supportedChanged(supported()); });
    if (ParameterManager* parameters = managerVehicle->parameterManager()) {
        _managerConnections << connect(parameters, &ParameterManager::parametersReadyChanged, this, &GeoFenceController::_parametersReady);
    }

    // The parameters may have been ready before the connection above was made, so the lookup also
    // runs once directly.
    _parametersReady();
    emit supportedChanged(supported());
}

void GeoFenceController::_parametersReady()
{
    // This method runs again for each vehicle and each readiness change. Without dropping the old
    // connection, a fact found twice would signal twice.
    if (_circularFenceConnection) {
        disconnect(_circularFenceConnection);
    }
    _px4ParamCircularFenceFact = nullptr;

    if (_managerVehicle && !_managerVehicle->isOfflineEditingVehicle()) {
        ParameterManager* parameters = _managerVehicle->parameterManager();
        // A vehicle lacking this parameter leaves the fact null, which paramCircularFence() turns
        // into 0.
        if (parameters && parameters->parameterExists(-1, QLatin1String(px4ParamCircularFence))) {
            _px4ParamCircularFenceFact = parameters->getParameter(-1, QLatin1String(px4ParamCircularFence));
            _circularFenceConnection = connect(_px4ParamCircularFenceFact, &Fact::rawValueChanged,
                                               this, &GeoFenceController::paramCircularFenceChanged);
        }
    }

    emit paramCircularFenceChanged();
}

double GeoFenceController::paramCircularFence() const
{
    if (!_managerVehicle || _managerVehicle->isOfflineEditingVehicle() || !_px4ParamCircularFenceFact) {
        return 0;
    }
    return _px4ParamCircularFenceFact->rawValue().toDouble();
}

bool GeoFenceController::supported() const
{
    // Both conditions must hold: the fence capability bit alone is not enough if the protocol
    // version is below the minimum. No vehicle means not supported.
    return _managerVehicle && (_managerVehicle->capabilityBits() & capabilityMissionFence)
           && _managerVehicle->maxProtoVersion() >= minimumProtocolVersion;
}

bool GeoFenceController::containsItems() const
{
    // A breach return point on its own does not count as an item here, although
    // _managerLoadComplete does treat it as part of a non-empty fence.
    return _polygons->count() > 0 || _circles->count() > 0;
}

bool GeoFenceController::syncInProgress() const
{
    return _geoFenceManager && _geoFenceManager->inProgress();
}

void GeoFenceController::_updateContainsItems()
{
    emit containsItemsChanged(containsItems());
}

void GeoFenceController::_setDirty()
{
    // Only the first edit after a clean state emits; later edits find the flag already set.
    if (!_dirty) {
        _dirty = true;
        emit dirtyChanged(true);
    }
}

void GeoFenceController::_polygonDirtyChanged(bool dirty)
{
    // One list turning clean says nothing about the other list or the return point, so it must not
    // clear the controller's flag.
    if (dirty) {
        _setDirty();
    }
}

void GeoFenceController::setDirty(bool dirty)
{
    // When the flag already matches, the lists and shapes are not touched either. Clearing them
    // thus relies on a dirty shape having first marked this controller dirty through its list.
    if (dirty == _dirty) {
        return;
    }
    _dirty = dirty;
    if (!dirty) {
        // The lists first: a shape turning clean makes its list report the
        // list's own flag, which must already be clear by then.
        _polygons->setDirty(false);
        _circles->setDirty(false);
        for (int i = 0; i < _polygons->count(); i++) {
            _polygons->value<VntFencePolygon*>(i)->setDirty(false);
        }
        for (int i = 0; i < _circles->count(); i++) {
            _circles->value<VntFenceCircle*>(i)->setDirty(false);
        }
    }
    emit dirtyChanged(dirty);
}

void GeoFenceController::setBreachReturnPoint(const QGeoCoordinate& breachReturnPoint)
{
    // QGeoCoordinate treats two invalid coordinates as equal, so clearing a return point that is
    // not set neither emits nor marks the fence dirty.
    if (breachReturnPoint != _breachReturnPoint) {
        _breachReturnPoint = breachReturnPoint;
        _setDirty();
        emit breachReturnPointChanged(breachReturnPoint);
    }
}

// Both arrays are written even when empty, because load() requires their keys. The breach return
// key is written only for a valid point and is optional on load.
void GeoFenceController::save(QJsonObject& json)
{
    json.insert(QLatin1String(JsonHelper::jsonVersionKey), jsonCurrentVersion);

    QJsonArray jsonPolygonArray;
    for (int i = 0; i < _polygons->count(); i++) {
        QJsonObject jsonPolygon;
        _polygons->value<VntFencePolygon*>(i)->saveToJson(jsonPolygon);
        jsonPolygonArray.append(jsonPolygon);
    }
    json.insert(QLatin1String(jsonPolygonsKey), jsonPolygonArray);

    QJsonArray jsonCircleArray;
    for (int i = 0; i < _circles->count(); i++) {
        QJsonObject jsonCircle;
        _circles->value<VntFenceCircle*>(i)->saveToJson(jsonCircle);
        jsonCircleArray.append(jsonCircle);
    }
    json.insert(QLatin1String(jsonCirclesKey), jsonCircleArray);

    if (_breachReturnPoint.isValid()) {
        // The altitude being edited lives in the fact, not in the point, so it is copied into the
        // point just before writing.
        _breachReturnPoint.setAltitude(_breachReturnAltitudeFact.rawValue().toDouble());
        QJsonValue jsonCoordinate;
        JsonHelper::saveGeoCoordinate(_breachReturnPoint, true /* writeAltitude */, jsonCoordinate);
        json.insert(QLatin1String(jsonBreachReturnKey), jsonCoordinate);
    }
}

bool GeoFenceController::load(const QJsonObject& json, QString& errorString)
{
    // The current fence goes before any validation, so a load that fails does not bring it back;
    // shapes read before the failing one stay in the lists.
    removeAll();
    errorString.clear();

    // Sections before version 2 held a different fence form: dropped.
    if (!json.contains(QLatin1String(JsonHelper::jsonVersionKey)) || json[QLatin1String(JsonHelper::jsonVersionKey)].toInt() == 1) {
        // A section with no version key is handled like version 1: the load succeeds and leaves
        // the fence empty.
        return true;
    }

    // JSON has a single number type, which is why the version is checked as Double.
    const QList<JsonHelper::KeyValidateInfo> keyInfoList = {
        { JsonHelper::jsonVersionKey, QJsonValue::Double, true },
        { jsonPolygonsKey,            QJsonValue::Array,  true },
        { jsonCirclesKey,             QJsonValue::Array,  true },
        { jsonBreachReturnKey,        QJsonValue::Array,  false },
    };
    if (!JsonHelper::validateKeys(json, keyInfoList, errorString)) {
        return false;
    }

    // Versions above the current one are refused as well, since only an exact match is read.
    if (json[QLatin1String(JsonHelper::jsonVersionKey)].toInt() != jsonCurrentVersion) {
        errorString = tr("GeoFence supports version %1").arg(jsonCurrentVersion);
        return false;
    }

    const QJsonArray jsonPolygonArray = json[QLatin1String(jsonPolygonsKey)].toArray();
    for (const QJsonValue jsonPolygonValue : jsonPolygonArray) {
        if (jsonPolygonValue.type() != QJsonValue::Object) {
            errorString = tr("GeoFence polygon not stored as object");
            return false;
        }
        auto* fencePolygon = new VntFencePolygon(false /* inclusion */, this);
        if (!fencePolygon->loadFromJson(jsonPolygonValue.toObject(), true /* required */, errorString)) {
            // The polygon is not in the list yet, so clearing the list would never reach it; as a
            // child it would otherwise live as long as the controller.
            fencePolygon->deleteLater();
            return false;
        }
        _polygons->append(fencePolygon);
    }

    const QJsonArray jsonCircleArray = json[QLatin1String(jsonCirclesKey)].toArray();
    for (const QJsonValue jsonCircleValue : jsonCircleArray) {
        if (jsonCircleValue.type() != QJsonValue::Object) {
            errorString = tr("GeoFence circle not stored as object");
            return false;
        }
        auto* fenceCircle = new VntFenceCircle(this);
        if (!fenceCircle->loadFromJson(jsonCircleValue.toObject(), errorString)) {
            fenceCircle->deleteLater();
            return false;
        }
        _circles->append(fenceCircle);
    }

    if (json.contains(QLatin1String(jsonBreachReturnKey))) {
        if (!JsonHelper::loadGeoCoordinate(json[QLatin1String(jsonBreachReturnKey)], true /* altitudeRequired */, _breachReturnPoint, errorString)) {
            return false;
        }
        // The reverse of save(): the altitude stored with the point goes back into the fact.
        _breachReturnAltitudeFact.setRawValue(_breachReturnPoint.altitude());
    } else {
        _breachReturnPoint = QGeoCoordinate();
        _breachReturnAltitudeFact.setRawValue(_breachReturnDefaultAltitude);
    }
    emit breachReturnPointChanged(_breachReturnPoint);

    // Must come last, because the appended shapes, the altitude and the signal above may all have
    // marked the controller dirty.
    setDirty(false);
    return true;
}

// Expects the north-west and south-east corners and returns a center plus width and height in
// meters. Height is measured down the left edge, and half of it southwards gives the center
// latitude.
void GeoFenceController::_viewCenterAndSize(const QGeoCoordinate& topLeft, const QGeoCoordinate& bottomRight,
                                            QGeoCoordinate& center, double& width, double& height)
{
    const QGeoCoordinate topRight(topLeft.latitude(), bottomRight.longitude());
    const QGeoCoordinate bottomLeft(bottomRight.latitude(), topLeft.longitude());

    height = topLeft.distanceTo(bottomLeft);
    const double centerLatitude = topLeft.atDistanceAndAzimuth(height / 2, 180).latitude();

    // Degrees of longitude the view spans eastwards; a view of the whole
    // world (its edges on one meridian, or wrapped) spans half the globe or
    // more, where the straight distance between the corners says nothing.
    double span = bottomRight.longitude() - topLeft.longitude();
    // Handles views across the 180 degree meridian: left 170 and right -170 give -340, which
    // becomes 20. Equal longitudes give 0, which becomes 360, the whole globe.
    if (span <= 0) {
        span += 360;
    }
    if (span < 180) {
        // A path that starts due east follows a great circle and drifts off its parallel, so only
        // the longitude of the midpoint is used; the latitude comes from the height.
        width = topLeft.distanceTo(topRight);
        center = QGeoCoordinate(centerLatitude, topLeft.atDistanceAndAzimuth(width / 2, 90).longitude());
        return;
    }
    constexpr double earthRadiusMeters = 6371000.0;
    // Length of the arc along the center parallel, which shrinks with the cosine of the latitude.
    // A 360 degree span is about 40,030 km at the equator and half that at 60 degrees.
    width = qDegreesToRadians(span) * earthRadiusMeters * qCos(qDegreesToRadians(centerLatitude));
    double centerLongitude = topLeft.longitude() + span / 2;
    // Brings the result back into the valid range. Left 100 and right -60 span 200 degrees, so the
    // center is first 200 and then -160.
    if (centerLongitude > 180) {
        centerLongitude -= 360;
    }
    center = QGeoCoordinate(centerLatitude, centerLongitude);
}

void GeoFenceController::addInclusionPolygon(QGeoCoordinate topLeft, QGeoCoordinate bottomRight)
{
    QGeoCoordinate center;
    double width = 0, height = 0;
    _viewCenterAndSize(topLeft, bottomRight, center, width, height);

    // The rectangle covers three quarters of the view in each direction unless the cap is smaller.
    // A view of 1000 m by 600 m gives half sizes of 375 m and 225 m.
    const double halfWidthMeters  = qMin(width / 2 * 0.75, maxNewShapeHalfSize);
    const double halfHeightMeters = qMin(height / 2 * 0.75, maxNewShapeHalfSize);

    // Each corner is reached by going west or east from the center and then north or south, which
    // yields north-west, north-east, south-east, south-west: clockwise without crossing edges.
    const QList<QGeoCoordinate> vertices {
        center.atDistanceAndAzimuth(halfWidthMeters, -90).atDistanceAndAzimuth(halfHeightMeters, 0),
        center.atDistanceAndAzimuth(halfWidthMeters, 90).atDistanceAndAzimuth(halfHeightMeters, 0),
        center.atDistanceAndAzimuth(halfWidthMeters, 90).atDistanceAndAzimuth(halfHeightMeters, 180),
        center.atDistanceAndAzimuth(halfWidthMeters, -90).atDistanceAndAzimuth(halfHeightMeters, 180),
    };

    auto* polygon = new VntFencePolygon(true /* inclusion */, this);
    polygon->appendVertices(vertices);
    _polygons->append(polygon);

    // The new polygon is already in the list and is reset along with the others, so it has to be
    // made interactive afterwards.
    clearAllInteractive();
    polygon->setInteractive(true);
}

void GeoFenceController::addInclusionCircle(QGeoCoordinate topLeft, QGeoCoordinate bottomRight)
{
    QGeoCoordinate center;
    double width = 0, height = 0;
    _viewCenterAndSize(topLeft, bottomRight, center, width, height);

    // The shorter side decides, so that the circle fits the view: 1000 m by 600 m gives 300 * 0.75
    // = 225 m, subject to the same cap as polygons.
    const double radius = qMin(qMin(width / 2, height / 2) * 0.75, maxNewShapeHalfSize);

    auto* circle = new VntFenceCircle(center, radius, true /* inclusion */, this);
    _circles->append(circle);

    clearAllInteractive();
    circle->setInteractive(true);
}

void GeoFenceController::deletePolygon(int index)
{
    // With an empty list count() - 1 is -1, so index 0 is refused too.
    if (index < 0 || index > _polygons->count() - 1) {
        return;
    }
    if (QObject* polygon = _polygons->removeAt(index)) {
        // Deletion waits for the event loop, so code still using the shape during this call does
        // not lose it midway.
        polygon->deleteLater();
    }
}

void GeoFenceController::deleteCircle(int index)
{
    if (index < 0 || index > _circles->count() - 1) {
        return;
    }
    if (QObject* circle = _circles->removeAt(index)) {
        circle->deleteLater();
    }
}

void GeoFenceController::clearAllInteractive()
{
    for (int i = 0; i < _polygons->count(); i++) {
        _polygons->value<VntFencePolygon*>(i)->setInteractive(false);
    }
    for (int i = 0; i < _circles->count(); i++) {
        _circles->value<VntFenceCircle*>(i)->setInteractive(false);
    }
}

void GeoFenceController::removeAll()
{
    // Goes through the setter so that listeners hear of the cleared point; an already invalid
    // point stays silent.
    setBreachReturnPoint(QGeoCoordinate());
    _polygons->clearAndDeleteContents();
    _circles->clearAndDeleteContents();
}

void GeoFenceController::sendToVehicle()
{
    if (_masterController->offline()) {
        qCWarning(GeoFenceControllerLog) << "GeoFenceController::sendToVehicle called while offline";
    } else if (syncInProgress()) {
        qCWarning(GeoFenceControllerLog) << "GeoFenceController::sendToVehicle called while syncInProgress";
    } else if (_geoFenceManager) {
        qCDebug(GeoFenceControllerLog) << "GeoFenceController::sendToVehicle";
        _geoFenceManager->sendFenceToVehicle(_breachReturnPoint, *_polygons, *_circles);
        // The flag is cleared on handing the fence over and not in _managerSendComplete.
        setDirty(false);
    }
}

void GeoFenceController::loadFromVehicle()
{
    if (_masterController->offline()) {
        qCWarning(GeoFenceControllerLog) << "GeoFenceController::loadFromVehicle called while offline";
    } else if (syncInProgress()) {
        qCWarning(GeoFenceControllerLog) << "GeoFenceController::loadFromVehicle called while syncInProgress";
    } else if (_geoFenceManager) {
        // Set before the request, so that _managerLoadComplete accepts the answer even when a
        // local fence exists.
        _itemsRequested = true;
        _geoFenceManager->loadFromVehicle();
    }
}

void GeoFenceController::removeAllFromVehicle()
{
    if (_masterController->offline()) {
        qCWarning(GeoFenceControllerLog) << "GeoFenceController::removeAllFromVehicle called while offline";
    } else if (syncInProgress()) {
        qCWarning(GeoFenceControllerLog) << "GeoFenceController::removeAllFromVehicle called while syncInProgress";
    } else if (_geoFenceManager) {
        // What the manager still holds matters afterwards, as a successful removal leads
        // _managerRemoveAllComplete to show the manager's fence here.
        _geoFenceManager->clearHeldFence();
        _geoFenceManager->removeAll();
    }
}

// Returns false when the manager's fence was handled within this call and true when the caller has
// to wait for a load signal. Offline also returns true, but no request is recorded.
bool GeoFenceController::showPlanFromManagerVehicle()
{
    qCDebug(GeoFenceControllerLog) << "showPlanFromManagerVehicle _flyView" << _flyView;
    if (_masterController->offline()) {
        qCWarning(GeoFenceControllerLog) << "GeoFenceController::showPlanFromManagerVehicle called while offline";
        return true;
    }

    // Recorded ahead of the waiting branches below, so the load that completes later is accepted
    // as a requested one.
    _itemsRequested = true;
    if (!_managerVehicle || !_managerVehicle->initialPlanRequestComplete()) {
        // Initial plan load is not complete: the load-complete signal will follow.
        qCDebug(GeoFenceControllerLog) << "showPlanFromManagerVehicle: !initialPlanRequestComplete, wait for signal";
        return true;
    }
    if (syncInProgress()) {
        qCDebug(GeoFenceControllerLog) << "showPlanFromManagerVehicle: syncInProgress wait for signal";
        return true;
    }
    qCDebug(GeoFenceControllerLog) << "showPlanFromManagerVehicle: sync complete simulate signal";
    // With no transfer running, no signal would come, so its handler is called directly; the flag
    // set above makes it take the fence.
    _managerLoadComplete();
    return false;
}

void GeoFenceController::_managerLoadComplete()
{
    // A vehicle's fence does not replace a fence being edited in the plan view
    // unless it was asked for, or another sender replaced the vehicle's fence
    // and the plan view's has no unsaved edits.
    const bool fenceEmpty = _polygons->count() == 0 && _circles->count() == 0 && !_breachReturnPoint.isValid();
    // Example: a plan view with one unsaved polygon and no pending request fails every condition
    // and keeps its polygon, while the same fence without unsaved edits gives way after an outside
    // write.
    const bool followsOutsideWrite = _geoFenceManager && _geoFenceManager->readFollowsOutsideWrite() && !dirty();
    if (_geoFenceManager && (_flyView || _itemsRequested || fenceEmpty || followsOutsideWrite)) {
        _setReturnPointFromManager(_geoFenceManager->breachReturnPoint());
        _setFenceFromManager(_geoFenceManager->polygons(), _geoFenceManager->circles());
        // Setting the return point and filling the lists look like edits, so the flag is cleared
        // before loadComplete tells others.
        setDirty(false);
        emit loadComplete();
    }
    // One completion uses up the request, whether or not the fence was taken. Left set, it would
    // let a later unrequested load overwrite edits.
    _itemsRequested = false;
}

void GeoFenceController::_setFenceFromManager(const QList<VntFencePolygon*>& polygons, const QList<VntFenceCircle*>& circles)
{
    _polygons->clearAndDeleteContents();
    _circles->clearAndDeleteContents();

    for (const VntFencePolygon* polygon : polygons) {
        // Copies are parented to this controller because its lists delete their contents when
        // cleared; sharing the manager's own objects would destroy them there.
        _polygons->append(new VntFencePolygon(*polygon, this));
    }
    for (const VntFenceCircle* circle : circles) {
        _circles->append(new VntFenceCircle(*circle, this));
    }

    setDirty(false);
}

void GeoFenceController::_setReturnPointFromManager(QGeoCoordinate breachReturnPoint)
{
    // Bypasses the setter, so listeners are told even when the point is unchanged. Without a valid
    // point the altitude returns to the default.
    _breachReturnPoint = breachReturnPoint;
    emit breachReturnPointChanged(_breachReturnPoint);
    _breachReturnAltitudeFact.setRawValue(_breachReturnPoint.isValid() ? _breachReturnPoint.altitude()
                                                                       : _breachReturnDefaultAltitude);
}

void GeoFenceController::_managerSendComplete(bool error)
{
    // The fly view shows what the vehicle now holds.
    if (!error && _flyView) {
        showPlanFromManagerVehicle();
    }
    // Also emitted after a failure, and without the error value, so receivers cannot tell the
    // outcome from this signal.
    emit sendComplete();
}

void GeoFenceController::_managerRemoveAllComplete(bool error)
{
    // On failure the local fence stays as it was. On success both views ask for the manager's
    // fence, and the request flag lets it replace even unsaved edits.
    if (!error) {
        showPlanFromManagerVehicle();
    }
    emit removeAllComplete();
}
