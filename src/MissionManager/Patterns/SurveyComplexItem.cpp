/*
 * Turns an outline and a few settings into the transects of a survey grid, and reads and writes
 * the item as JSON. A rebuild projects the outline to a plane about its first vertex, lays
 * parallel lines over the whole area or over each piece of a convex split, clips them, converts
 * the ends back to coordinates and appends ordered transects to _transects. The split is a
 * recursive search over diagonals. _ignoreRecalc holds off rebuilds during a file load and must be
 * reset on the way out. The refly pass has to follow the first pass, because it starts where that
 * one ended.
 */
#include "SurveyComplexItem.h"
#include "VntPlaneGeometry.h"

#include "AppSettings.h"
#include "JsonHelper.h"
#include "MissionItem.h"
#include "PlanItemsResources.h"
#include "PlanMasterController.h"
#include "SettingsFact.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntGeo.h"
#include "VntLoggingCategory.h"
#include "VntMAVLinkQml.h"
#include "VntToolbox.h"

#include <QJsonArray>
#include <QPolygonF>
#include <QVarLengthArray>
#include <QtMath>

#include <climits>

VNT_LOGGING_CATEGORY(SurveyComplexItemLog, "SurveyComplexItemLog")

namespace {

// Compared with the result of vehicleClassOf(), which gives -1 without a vehicle and then matches
// none of these values.
constexpr int surveyClassFixedWing  = 1;
constexpr int surveyClassMultiRotor = 2;
constexpr int surveyClassVTOL       = 20;

// _recalcCameraShots() looks for these commands when the item still holds the mission items it was
// loaded with.
constexpr int surveyCmdNavWaypoint       = 16;   // MAV_CMD_NAV_WAYPOINT
constexpr int surveyCmdDoSetCamTriggDist = 206;  // MAV_CMD_DO_SET_CAM_TRIGG_DIST
constexpr int surveyCmdImageStartCapture = 2000; // MAV_CMD_IMAGE_START_CAPTURE

// Spacings below this would give endless lines; such a grid gets lines 100 km apart.
constexpr double minimumSpacing     = 0.5;
// With a 300 m wide area the lines cover 2300 m, so this spacing leaves a single line at the outer
// edge. It misses the area, and _clippedLines() then falls back to one line through the centre.
constexpr double fallbackSpacing    = 100000.0;
// Margin added around the area so every line crosses it whole.
constexpr double lineOverhang       = 2000.0;

constexpr const char* jsonTypeKey                  = "type";
constexpr const char* jsonComplexItemTypeKey       = "complexItemType";
// Versions 3 and up hold this value under "type" and the survey's own value under
// "complexItemType". Version 2 may hold the survey's value directly under "type", which load()
// rewrites.
constexpr const char* jsonComplexItemTypeValueName = "ComplexItem";
constexpr const char* jsonAngleKey                 = "angle";
constexpr const char* jsonFlyAlternateKey          = "flyAlternateTransects";
constexpr const char* jsonSplitConcaveKey          = "splitConcavePolygons";
constexpr const char* jsonEntryLocationKey         = "entryLocation";

// The older layout's keys.
constexpr const char* legacyGridKey                  = "grid";
constexpr const char* legacyCameraKey                = "camera";
// Read from the top level of the object, although the line spacing it belongs with is read from
// the grid object.
constexpr const char* legacyCameraTriggerDistanceKey = "cameraTriggerDistance";
constexpr const char* legacyManualGridKey            = "manualGrid";
constexpr const char* legacyFixedValueIsAltitudeKey  = "fixedValueIsAltitude";
constexpr const char* legacyHoverAndCaptureKey       = "hoverAndCapture";
constexpr const char* legacyRefly90DegreesKey        = "refly90Degrees";
constexpr const char* legacyTriggerInTurnaroundKey   = "cameraTriggerInTurnaround";
constexpr const char* legacyRelativeAltitudeKey      = "relativeAltitude";

// The map is shared by the survey items and filled on first use. An empty result is not final,
// because the next call tries again.
FactMetaData::NameToMetaDataMap_t& surveyMetaData()
{
    static FactMetaData::NameToMetaDataMap_t map;
    if (map.isEmpty()) {
        // Has to come before the read below, since the JSON path points into the Qt resources.
        initPlanItemResources();
        map = FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/Survey.SettingsGroup.json"), nullptr);
    }
    return map;
}

// Makes a fact in the survey's settings group. The fact and any fallback metadata get the item as
// parent, while metadata found in the map is shared between items.
SettingsFact* createSurveyFact(const char* name, QObject* parent)
{
    FactMetaData* metaData = surveyMetaData().value(QString::fromLatin1(name));
    if (!metaData) {
        qCWarning(SurveyComplexItemLog) << "Survey metadata lacks" << name;
        // A plain double stands in for missing metadata. The constructor uses the returned facts
        // without a null check, so there must be one in any case.
        metaData = new FactMetaData(FactMetaData::valueTypeDouble, QString::fromLatin1(name), parent);
    }
    return new SettingsFact(QString::fromLatin1(SurveyComplexItem::settingsGroup), metaData, parent);
}

int vehicleClassOf(Vehicle* vehicle)
{
    return vehicle ? VntMAVLink::vehicleClass(vehicle->vehicleType()) : -1;
}

// Plane point (x east, y north) back to a coordinate about the origin.
QGeoCoordinate planeToGeo(const QPointF& point, const QGeoCoordinate& origin)
{
    QGeoCoordinate coord;
    // The conversion takes north before east, so y goes in first. Swapping the two would mirror
    // the grid about the north-east diagonal.
    convertNedToGeo(point.y(), point.x(), 0, origin, coord);
    return coord;
}

// The pattern name, put through the translator before any translation is
// installed: it reads "Survey" in every language.
const QString surveyPatternName = QCoreApplication::translate("SurveyComplexItem", "Survey");

} // namespace

const QString& SurveyComplexItem::name()
{
    return surveyPatternName;
}

// The order matters: the survey's own facts get their starting values before their signals are
// connected, so setting them here neither marks the item dirty nor starts a rebuild. The outline
// file is loaded after the connections, and the dirty flag is cleared last because loading may
// have set it.
SurveyComplexItem::SurveyComplexItem(PlanMasterController* masterController, bool flyView, const QString& kmlOrShpFile, QObject* parent)
    : TransectStyleComplexItem(masterController, flyView, QString::fromLatin1(settingsGroup), parent)
{
    _surveyMetaDataMap         = surveyMetaData();
    _gridAngleFact             = createSurveyFact(gridAngleName, this);
    _flyAlternateTransectsFact = createSurveyFact(flyAlternateTransectsName, this);
    _splitConcavePolygonsFact  = createSurveyFact(splitConcavePolygonsName, this);
    _entryLocation             = 0;
    _editorQml                 = QStringLiteral("qrc:/qml/SurveyItemEditor.qml");

    const int vehicleClass = vehicleClassOf(_controllerVehicle);
    // A multirotor gets 10 in place of the default turnaround distance, but only while the fact
    // still holds that default. A distance that was changed before, say to 25, is kept.
    if (vehicleClass == surveyClassMultiRotor
            && _turnAroundDistanceFact->rawValue() == _turnAroundDistanceFact->rawDefaultValue()) {
        _turnAroundDistanceFact->setRawValue(10);
    }
    // Fixed wing and VTOL keep the stored choice of alternate transects. Another class, an
    // unrecognised one included, has them turned off, and without a vehicle the fact is left
    // alone.
    if (_controllerVehicle && vehicleClass != surveyClassFixedWing && vehicleClass != surveyClassVTOL) {
        _flyAlternateTransectsFact->setRawValue(false);
    }

    // The application's default altitude is taken for a manual camera, or when the distance is not
    // the value the camera calculation is set by. Each step towards the settings is checked for
    // null, and a missing one leaves the distance as it is.
    if (_cameraCalc.isManualCamera() || !_cameraCalc.valueSetIsDistance()->rawValue().toBool()) {
        VntToolbox* toolbox = vntApp() ? vntApp()->toolbox() : nullptr;
        SettingsManager* settings = toolbox ? toolbox->settingsManager() : nullptr;
        if (settings && settings->appSettings()) {
            _cameraCalc.distanceToSurface()->setRawValue(settings->appSettings()->defaultMissionItemAltitude()->rawValue());
        }
    }

    for (Fact* fact : { _gridAngleFact, _flyAlternateTransectsFact, _splitConcavePolygonsFact }) {
        connect(fact, &Fact::valueChanged, this, &SurveyComplexItem::_setDirty);
        connect(fact, &Fact::valueChanged, this, &SurveyComplexItem::_rebuildTransects);
    }
    connect(this, &SurveyComplexItem::refly90DegreesChanged, this, &SurveyComplexItem::_setDirty);
    connect(this, &SurveyComplexItem::refly90DegreesChanged, this, &SurveyComplexItem::_rebuildTransects);
    // Both signals are needed, since either condition in _updateWizardMode() may be the last to
    // come true: the outline becoming valid or the tracing coming to an end.
    connect(&_surveyAreaPolygon, &VntMapPolygon::isValidChanged,   this, &SurveyComplexItem::_updateWizardMode);
    connect(&_surveyAreaPolygon, &VntMapPolygon::traceModeChanged, this, &SurveyComplexItem::_updateWizardMode);

    if (!kmlOrShpFile.isEmpty()) {
        _surveyAreaPolygon.loadKMLOrSHPFile(kmlOrShpFile);
        _surveyAreaPolygon.setDirty(false);
    }
    setDirty(false);
}

SurveyComplexItem::~SurveyComplexItem() = default;

// Ends wizard mode once the outline is valid and no longer being traced. It does not work the
// other way: an outline that turns invalid later does not bring the wizard back.
void SurveyComplexItem::_updateWizardMode()
{
    if (_surveyAreaPolygon.isValid() && !_surveyAreaPolygon.traceMode() && _wizardMode) {
        setWizardMode(false);
    }
}

// Steps through the entry locations 0, 1, 2, 3 and back to 0.
// _adjustTransectsToEntryPointLocation() gives the numbers their meaning, so the grid has to be
// rebuilt before the change shows.
void SurveyComplexItem::rotateEntryPoint()
{
    _entryLocation = _entryLocation == 3 ? 0 : _entryLocation + 1;
    _rebuildTransects();
    setDirty(true);
}

//-----------------------------------------------------------------------------
// Statistics

double SurveyComplexItem::timeBetweenShots()
{
    // A speed of zero gives 0 instead of a division by zero.
    return _vehicleSpeed == 0 ? 0 : triggerDistance() / _vehicleSpeed;
}

// Adds one hold of hoverAndCaptureHoldSecs for each point counted by followTerrainQueryCount().
// Without hover and capture the vehicle does not stop for photos, so nothing is added.
double SurveyComplexItem::additionalTimeDelay() const
{
    if (!hoverAndCaptureEnabled()) {
        return 0;
    }
    return hoverAndCaptureHoldSecs * followTerrainQueryCount();
}

// Picks one of four ways to count photos, depending on the trigger settings and on whether loaded
// mission items are still held. Counts taken from a distance are rounded up, so 100 m at a trigger
// distance of 30 m gives 4. A trigger distance of zero must be tested first, as later branches
// divide by it.
void SurveyComplexItem::_recalcCameraShots()
{
    const double trigger = triggerDistance();
    int shots = 0;
    if (trigger == 0) {
        shots = 0;
    } else if (_cameraTriggerInTurnAroundFact->rawValue().toBool()) {
        // With the trigger running through the turnarounds, the whole distance counts as one
        // stretch: 1000 m at 30 m gives 34. _complexDistance must be current here, which is why
        // load() recomputes it before calling this method.
        shots = qCeil(_complexDistance / trigger);
    } else if (_hasLoadedMissionItems()) {
        // In hover mode each photo is a command of its own, so the commands are counted and no
        // distance is needed.
        if (hoverAndCaptureEnabled()) {
            for (const MissionItem* item : qAsConst(_loadedMissionItems)) {
                shots += item->command() == surveyCmdImageStartCapture ? 1 : 0;
            }
        } else {
            // The commands are read as stretches. The last waypoint before the trigger starts is
            // the start, and the last one before it stops is the end. A trigger distance above
            // zero opens a stretch, and any other value closes it.
            bool waitingForTriggerStop = false;
            QGeoCoordinate start;
            QGeoCoordinate end;
            for (const MissionItem* item : qAsConst(_loadedMissionItems)) {
                if (item->command() == surveyCmdNavWaypoint) {
                    (waitingForTriggerStop ? end : start) = QGeoCoordinate(item->param5(), item->param6());
                } else if (item->command() == surveyCmdDoSetCamTriggDist) {
                    if (item->param1() > 0) {
                        waitingForTriggerStop = true;
                    } else {
                        waitingForTriggerStop = false;
                        // A stretch that lacks one of its waypoints adds no photos. Both ends are
                        // reset afterwards, so that a waypoint of this stretch cannot be measured
                        // against one of the next.
                        const double distance = (start.isValid() && end.isValid()) ? end.distanceTo(start) : 0;
                        shots += qCeil(distance / trigger);
                        start = QGeoCoordinate();
                        end   = QGeoCoordinate();
                    }
                }
            }
        }
    } else {
        // A transect with turnarounds and no hover points holds turnaround, entry, exit,
        // turnaround. For these four points first is 1 and last is 2, so the stretch from entry to
        // exit is measured without the turnarounds.
        const bool trimTurnarounds = _turnAroundDistance() > 0 && !hoverAndCaptureEnabled();
        for (const QList<TransectPoint>& transect : qAsConst(_transects)) {
            if (transect.isEmpty()) {
                continue;
            }
            const int first = trimTurnarounds && transect.count() > 2 ? 1 : 0;
            const int last  = trimTurnarounds && transect.count() > 2 ? transect.count() - 2 : transect.count() - 1;
            shots += qCeil(transect[first].coordinate.distanceTo(transect[last].coordinate) / trigger);
        }
    }
    _cameraShots = shots;
    emit cameraShotsChanged();
}

//-----------------------------------------------------------------------------
// Plan file and presets

QJsonObject SurveyComplexItem::_saveToJson()
{
    QJsonObject object;
    // The base class writes first, so the survey's values below win wherever both use the same
    // key.
    _save(object);
    object[JsonHelper::jsonVersionKey] = jsonVersion;
    object[jsonTypeKey]                = QString::fromLatin1(jsonComplexItemTypeValueName);
    object[jsonComplexItemTypeKey]     = QString::fromLatin1(jsonComplexItemTypeValue);
    object[jsonAngleKey]               = _gridAngleFact->rawValue().toDouble();
    object[jsonFlyAlternateKey]        = _flyAlternateTransectsFact->rawValue().toBool();
    object[jsonSplitConcaveKey]        = _splitConcavePolygonsFact->rawValue().toBool();
    object[jsonEntryLocationKey]       = _entryLocation;
    // The outline goes into presets too, because save() and savePresetWorker() share this object.
    // _loadCurrentFormat() skips it when reading a preset, so a preset applies to the outline
    // already drawn.
    _surveyAreaPolygon.saveToJson(object);
    return object;
}

void SurveyComplexItem::save(QJsonArray& missionItems)
{
    missionItems.append(_saveToJson());
}

void SurveyComplexItem::savePresetWorker(const QString& name)
{
    _savePresetJson(name, _saveToJson());
}

// Applies a preset to the current outline. The version passed on is jsonVersion and not one read
// from the preset, so the preset must have the keys that version requires. The sequence number 0
// is ignored for presets. The rebuild also runs after a failed load.
void SurveyComplexItem::loadPresetWorker(const QString& name)
{
    QString errorString;
    const QJsonObject preset = _loadPresetJson(name);
    if (!_loadCurrentFormat(preset, 0, errorString, jsonVersion, true /* forPresets */)) {
        if (vntApp()) {
            vntApp()->showAppMessage(tr("Internal Error: Preset load failed. Name: %1 Error: %2").arg(name, errorString));
        }
    }
    _rebuildTransects();
}

// Accepts versions 2 to 5. Versions 4 and 5 go through _loadCurrentFormat() and are not rebuilt
// afterwards. Versions 2 and 3 go through _loadLegacyFormat(), which reads settings and an outline
// but no transects, so they need the rebuild at the end.
bool SurveyComplexItem::load(const QJsonObject& complexObject, int sequenceNumber, QString& errorString)
{
    static const QList<JsonHelper::KeyValidateInfo> versionKey = {
        { JsonHelper::jsonVersionKey, QJsonValue::Double, true },
    };
    if (!JsonHelper::validateKeys(complexObject, versionKey, errorString)) {
        return false;
    }

    const int version = complexObject[JsonHelper::jsonVersionKey].toInt();
    if (version < 2 || version > 5) {
        errorString = tr("Survey items do not support version %1").arg(version);
        return false;
    }

    if (version >= 4) {
        if (!_loadCurrentFormat(complexObject, sequenceNumber, errorString, version, false /* forPresets */)) {
            return false;
        }
        // A rebuild here would make _startPhase1() drop the mission items that came with the file.
        // Instead the distance is brought up to date, and then the photo count if the load left it
        // at zero.
        _recalcComplexDistance();
        if (_cameraShots == 0) {
            _recalcCameraShots();
        }
        return true;
    }

    QJsonObject legacy = complexObject;
    // Rewrites the one-key type of version 2 to the two-key form, in a copy of the object, so that
    // _loadLegacyFormat() can check versions 2 and 3 alike.
    if (version == 2 && legacy.contains(jsonTypeKey) && legacy[jsonTypeKey].toString() == QLatin1String(jsonComplexItemTypeValue)) {
        legacy[jsonTypeKey]            = QString::fromLatin1(jsonComplexItemTypeValueName);
        legacy[jsonComplexItemTypeKey] = QString::fromLatin1(jsonComplexItemTypeValue);
    }
    if (!_loadLegacyFormat(legacy, sequenceNumber, errorString)) {
        return false;
    }
    _rebuildTransects();
    return true;
}

// Reads versions 4 and 5, and presets when forPresets is set. The keys listed here and the item
// type are checked before any value is changed, so an object that fails those checks leaves the
// item as it was.
bool SurveyComplexItem::_loadCurrentFormat(const QJsonObject& complexObject, int sequenceNumber, QString& errorString, int version, bool forPresets)
{
    QList<JsonHelper::KeyValidateInfo> keys = {
        { jsonTypeKey,            QJsonValue::String, true },
        { jsonComplexItemTypeKey, QJsonValue::String, true },
        { jsonEntryLocationKey,   QJsonValue::Double, true },
        { jsonAngleKey,           QJsonValue::Double, true },
        { jsonFlyAlternateKey,    QJsonValue::Bool,   false },
    };
    // Version 5 must state whether concave outlines are split. A version 4 object is read without
    // the key, and the fact then keeps its current value.
    if (version == 5) {
        keys.append({ jsonSplitConcaveKey, QJsonValue::Bool, true });
    }
    if (!JsonHelper::validateKeys(complexObject, keys, errorString)) {
        return false;
    }

    const QString itemType        = complexObject[jsonTypeKey].toString();
    const QString complexItemType = complexObject[jsonComplexItemTypeKey].toString();
    if (itemType != QLatin1String(jsonComplexItemTypeValueName) || complexItemType != QLatin1String(jsonComplexItemTypeValue)) {
        errorString = tr("%1 does not support loading this complex mission item type: %2:%3")
                          .arg(QCoreApplication::applicationName(), itemType, complexItemType);
        return false;
    }

    // While this is set, _startPhase1() returns at once, so the facts changed below cannot start a
    // rebuild from half-loaded values. Presets leave it off. Each return after this line has to
    // reset it, or later edits would no longer change the grid.
    _ignoreRecalc = !forPresets;

    if (!forPresets) {
        setSequenceNumber(sequenceNumber);
        if (!_surveyAreaPolygon.loadFromJson(complexObject, true /* required */, errorString)) {
            // Emptied so that a failed read leaves no partial outline behind.
            _surveyAreaPolygon.clear();
            _ignoreRecalc = false;
            return false;
        }
    }

    if (!_load(complexObject, forPresets, errorString)) {
        _ignoreRecalc = false;
        return false;
    }

    _gridAngleFact->setRawValue(complexObject[jsonAngleKey].toDouble());
    // The key is optional, and a missing one turns alternate transects off instead of keeping the
    // current value.
    _flyAlternateTransectsFact->setRawValue(complexObject[jsonFlyAlternateKey].toBool(false));
    if (version == 5) {
        _splitConcavePolygonsFact->setRawValue(complexObject[jsonSplitConcaveKey].toBool());
    }
    _entryLocation = complexObject[jsonEntryLocationKey].toInt();

    _ignoreRecalc = false;
    return true;
}

// Reads versions 2 and 3, whose grid and camera values sit in nested objects, into the facts used
// now. The checks run in stages: the top level first, then the grid, then the camera when
// manualGrid is false. The outline is read last.
bool SurveyComplexItem::_loadLegacyFormat(const QJsonObject& complexObject, int sequenceNumber, QString& errorString)
{
    static const QList<JsonHelper::KeyValidateInfo> keys = {
        { jsonTypeKey,                    QJsonValue::String, true },
        { jsonComplexItemTypeKey,         QJsonValue::String, true },
        { VntMapPolygon::jsonPolygonKey,  QJsonValue::Array,  true },
        { legacyGridKey,                  QJsonValue::Object, true },
        { legacyCameraKey,                QJsonValue::Object, false },
        { legacyCameraTriggerDistanceKey, QJsonValue::Double, true },
        { legacyManualGridKey,            QJsonValue::Bool,   true },
        { legacyFixedValueIsAltitudeKey,  QJsonValue::Bool,   true },
        { legacyHoverAndCaptureKey,       QJsonValue::Bool,   false },
        { legacyRefly90DegreesKey,        QJsonValue::Bool,   false },
        { legacyTriggerInTurnaroundKey,   QJsonValue::Bool,   false },
    };
    if (!JsonHelper::validateKeys(complexObject, keys, errorString)) {
        return false;
    }

    const QString itemType        = complexObject[jsonTypeKey].toString();
    const QString complexItemType = complexObject[jsonComplexItemTypeKey].toString();
    if (itemType != QLatin1String(jsonComplexItemTypeValueName) || complexItemType != QLatin1String(jsonComplexItemTypeValue)) {
        errorString = tr("%1 does not support loading this complex mission item type: %2:%3")
                          .arg(QCoreApplication::applicationName(), itemType, complexItemType);
        return false;
    }

    // Holds off rebuilds until the values are in. The returns below reset it, and load() then
    // starts a single rebuild.
    _ignoreRecalc = true;
    setSequenceNumber(sequenceNumber);

    // Missing optional keys take the value given to toBool(). A file without the turnaround key
    // triggers the camera in turnarounds, while one without the hover or refly key has that
    // setting turned off.
    _hoverAndCaptureFact->setRawValue(complexObject[legacyHoverAndCaptureKey].toBool(false));
    _refly90DegreesFact->setRawValue(complexObject[legacyRefly90DegreesKey].toBool(false));
    _cameraTriggerInTurnAroundFact->setRawValue(complexObject[legacyTriggerInTurnaroundKey].toBool(true));
    _cameraCalc.valueSetIsDistance()->setRawValue(complexObject[legacyFixedValueIsAltitudeKey].toBool(true));
    const bool manualGrid = complexObject[legacyManualGridKey].toBool(true);

    const QJsonObject grid = complexObject[legacyGridKey].toObject();
    static const QList<JsonHelper::KeyValidateInfo> gridKeys = {
        { "altitude",               QJsonValue::Double, true },
        { legacyRelativeAltitudeKey, QJsonValue::Bool,  true },
        { jsonAngleKey,             QJsonValue::Double, true },
        { "spacing",                QJsonValue::Double, true },
        { jsonEntryLocationKey,     QJsonValue::Double, false },
        { "turnAroundDistance",     QJsonValue::Double, true },
    };
    if (!JsonHelper::validateKeys(grid, gridKeys, errorString)) {
        _ignoreRecalc = false;
        return false;
    }
    // The older layout keeps the distance reference in the grid object.
    _cameraCalc.setDistanceToSurfaceRelative(grid[legacyRelativeAltitudeKey].toBool(true));

    _gridAngleFact->setRawValue(grid[jsonAngleKey].toDouble());
    _turnAroundDistanceFact->setRawValue(grid["turnAroundDistance"].toDouble());
    // A grid without an entry location gets 1, not the 0 a new item starts with. In
    // _adjustTransectsToEntryPointLocation() that reverses the order of the transects.
    _entryLocation = grid.contains(jsonEntryLocationKey) ? grid[jsonEntryLocationKey].toInt() : 1;
    _cameraCalc.distanceToSurface()->setRawValue(grid["altitude"].toDouble());
    // The stored line spacing becomes the side footprint, which _clippedLines() reads as the
    // distance between transects.
    _cameraCalc.adjustedFootprintSide()->setRawValue(grid["spacing"].toDouble());
    _cameraCalc.adjustedFootprintFrontal()->setRawValue(complexObject[legacyCameraTriggerDistanceKey].toDouble());

    if (manualGrid) {
        _cameraCalc.setCameraBrand(CameraCalc::manualCameraName());
    } else {
        // The key list above leaves the camera object optional, because a manual grid does without
        // it. Here it is needed, so its absence has to be caught separately.
        if (!complexObject.contains(legacyCameraKey)) {
            errorString = tr("%1 but %2 object is missing").arg(QStringLiteral("manualGrid = false"), QStringLiteral("camera"));
            _ignoreRecalc = false;
            return false;
        }
        QJsonObject camera = complexObject[legacyCameraKey].toObject();
        // An old misspelling of the side overlap.
        if (camera.contains(QStringLiteral("imageSizeOverlap"))) {
            // The key is renamed before the validation below, which demands the right spelling. If
            // both keys are present the value under the old one wins, because insert() replaces an
            // existing key.
            const QJsonValue sideOverlap = camera.value(QStringLiteral("imageSizeOverlap"));
            camera.insert(QStringLiteral("imageSideOverlap"), sideOverlap);
            camera.remove(QStringLiteral("imageSizeOverlap"));
        }
        static const QList<JsonHelper::KeyValidateInfo> cameraKeys = {
            { "groundResolution",     QJsonValue::Double, true },
            { "imageFrontalOverlap",  QJsonValue::Double, true },
            { "imageSideOverlap",     QJsonValue::Double, true },
            { "sensorWidth",          QJsonValue::Double, true },
            { "sensorHeight",         QJsonValue::Double, true },
            { "resolutionWidth",      QJsonValue::Double, true },
            { "resolutionHeight",     QJsonValue::Double, true },
            { "focalLength",          QJsonValue::Double, true },
            { "name",                 QJsonValue::String, true },
            { "orientationLandscape", QJsonValue::Bool,   true },
            { "minTriggerInterval",   QJsonValue::Double, false },
        };
        if (!JsonHelper::validateKeys(camera, cameraKeys, errorString)) {
            _ignoreRecalc = false;
            return false;
        }
        _cameraCalc.landscape()->setRawValue(camera["orientationLandscape"].toBool(true));
        _cameraCalc.frontalOverlap()->setRawValue(camera["imageFrontalOverlap"].toInt());
        _cameraCalc.sideOverlap()->setRawValue(camera["imageSideOverlap"].toInt());
        _cameraCalc.sensorWidth()->setRawValue(camera["sensorWidth"].toDouble());
        _cameraCalc.sensorHeight()->setRawValue(camera["sensorHeight"].toDouble());
        _cameraCalc.focalLength()->setRawValue(camera["focalLength"].toDouble());
        _cameraCalc.imageWidth()->setRawValue(camera["resolutionWidth"].toInt());
        _cameraCalc.imageHeight()->setRawValue(camera["resolutionHeight"].toInt());
        // The interval is optional in the list above, and a file without it gets 0.
        _cameraCalc.minTriggerInterval()->setRawValue(camera["minTriggerInterval"].toDouble(0));
        _cameraCalc.imageDensity()->setRawValue(camera["groundResolution"].toDouble());
        _cameraCalc.fixedOrientation()->setRawValue(false);

        const QString storedName = camera["name"].toString();
        const QString resolved   = _cameraCalc._resolveCameraName(storedName);
        _cameraCalc.setCameraNameWithoutSwitch(storedName);
        _cameraCalc._updateBrandModelFromName(resolved);
    }

    if (!_surveyAreaPolygon.loadFromJson(complexObject, true /* required */, errorString)) {
        _surveyAreaPolygon.clear();
        _ignoreRecalc = false;
        return false;
    }

    _ignoreRecalc = false;
    return true;
}

//-----------------------------------------------------------------------------
// Transect generation

bool SurveyComplexItem::_startPhase1(QList<QPointF>& planePoints, QGeoCoordinate& tangentOrigin)
{
    // The order of these checks matters: a held-off rebuild must return before the loaded mission
    // items are dropped. Past that point they are dropped even if the outline turns out to have
    // fewer than three vertices.
    if (_ignoreRecalc) {
        return false;
    }
    if (_hasLoadedMissionItems()) {
        _clearLoadedMissionItems();
    }
    if (_surveyAreaPolygon.count() < 3) {
        return false;
    }
    const QList<QGeoCoordinate> vertices = _surveyAreaPolygon.coordinateList();
    // The first vertex is the origin of the plane, so it is (0, 0) without a conversion. The
    // others follow in metres with x east and y north: a vertex 100 m north and 50 m east becomes
    // (50, 100).
    tangentOrigin = vertices.first();
    qCDebug(SurveyComplexItemLog) << "tangentOrigin" << tangentOrigin;
    planePoints.clear();
    planePoints.append(QPointF(0, 0));
    for (int i = 1; i < vertices.count(); i++) {
        double north = 0;
        double east  = 0;
        double down  = 0;
        convertGeoToNed(vertices[i], tangentOrigin, north, east, down);
        planePoints.append(QPointF(east, north));
    }
    qCDebug(SurveyComplexItemLog) << "vertices" << planePoints;
    return true;
}

// Runs the first pass and, when refly is on, a second one at right angles to it. Both append to
// _transects, and the second takes the last point found there as its starting place, so the two
// blocks must stay in this order.
void SurveyComplexItem::_rebuildTransectsPhase1()
{
    const bool split = _splitConcavePolygonsFact->rawValue().toBool();
    if (split) {
        _rebuildTransectsPhase1WorkerSplitPolygons(false /* refly */);
    } else {
        _rebuildTransectsPhase1WorkerSinglePolygon(false /* refly */);
    }
    if (_refly90DegreesFact->rawValue().toBool()) {
        if (split) {
            _rebuildTransectsPhase1WorkerSplitPolygons(true /* refly */);
        } else {
            _rebuildTransectsPhase1WorkerSinglePolygon(true /* refly */);
        }
    }
}

// Gives the transects of one polygon as plane lines that share a direction. Parallel lines are
// laid over a square about the centre of the bounding rectangle, turned by the grid angle and cut
// to the outline. The polygon must be closed, with its first point repeated at the end. Too large
// an area for the spacing gives an empty list.
QList<QLineF> SurveyComplexItem::_clippedLines(bool refly, const QPolygonF& polygon)
{
    double angle = _gridAngleFact->rawValue().toDouble();
    // Lines at 135 and at -45 degrees are parallel, so an angle beyond 90 is folded by half a
    // turn: 135 becomes -45 and -135 becomes 45. The refly quarter turn is added after the folding
    // and is not folded again.
    if (angle > 90.0) {
        angle -= 180.0;
    } else if (angle < -90.0) {
        angle += 180.0;
    }
    if (refly) {
        angle += 90.0;
    }
    qCDebug(SurveyComplexItemLog) << "clamped angle" << angle;

    double spacing = _cameraCalc.adjustedFootprintSide()->rawValue().toDouble();
    if (spacing < minimumSpacing) {
        spacing = fallbackSpacing;
    }
    qCDebug(SurveyComplexItemLog) << "spacing" << spacing;

    const QRectF  bounds = polygon.boundingRect();
    const QPointF center = bounds.center();
    qCDebug(SurveyComplexItemLog) << "bounding rectangle" << bounds;

    // An area of 300 m by 200 m gives a square of 2300 m. At 50 m spacing the loop below makes 46
    // lines, n from 0 to 45, and those that miss the area are dropped by the clipping.
    const double size = qMax(bounds.width(), bounds.height()) + lineOverhang;
    if (!VntPlaneGeometry::transectsBounded(size, spacing)) {
        qCWarning(SurveyComplexItemLog) << "Survey area too large for transects" << size << "m at" << spacing << "m";
        return {};
    }
    const double half = size / 2.0;
    // The minus sign makes this a compass angle, since with x east and y north a positive rotation
    // turns counter-clockwise. At 0 the lines run north and south, at 90 east and west.
    const double r    = -angle * M_PI / 180.0;
    const double cosR = qCos(r);
    const double sinR = qSin(r);
    auto rotate = [&](double x, double y) {
        return QPointF(center.x() + (x - center.x()) * cosR - (y - center.y()) * sinR,
                       center.y() + (x - center.x()) * sinR + (y - center.y()) * cosR);
    };

    QList<QLineF> lines;
    const double start = center.x() - half;
    // Counted steps rather than a running sum, so rounding never adds a line.
    for (int n = 0;; n++) {
        const double x = start + n * spacing;
        // The negated test also ends the loop for a position that is not a number. Written as x >=
        // start + size it would be false for such a value, and the loop would not stop.
        if (!(x < start + size)) {
            break;
        }
        lines.append(QLineF(rotate(x, center.y() - half), rotate(x, center.y() + half)));
    }

    QList<QLineF> clipped;
    intersectLinesWithPolygon(lines, polygon, clipped);
    if (clipped.count() < 2 && !lines.isEmpty()) {
        // Too narrow for two lines: one line through the centre.
        QLineF centreLine = lines.first();
        // A single hit is replaced too, as it may lie close to one edge of the area. Moving the
        // line keeps its direction, so the result still follows the grid angle.
        centreLine.translate(center - centreLine.center());
        clipped.clear();
        intersectLinesWithPolygon(QList<QLineF> { centreLine }, polygon, clipped);
    }

    QList<QLineF> aligned;
    // _finishTransects() reverses every second transect, which gives a back and forth path only if
    // the lines start out in the same direction.
    alignLineDirections(clipped, aligned);
    return aligned;
}

void SurveyComplexItem::_rebuildTransectsPhase1WorkerSinglePolygon(bool refly)
{
    QList<QPointF> planePoints;
    QGeoCoordinate tangentOrigin;
    if (!_startPhase1(planePoints, tangentOrigin)) {
        return;
    }
    QPolygonF polygon(planePoints.toVector());
    // intersectLinesWithPolygon() takes its edges from neighbouring points, so the first point is
    // repeated to supply the closing edge.
    polygon.append(planePoints.first());

    QList<CoordList> transects;
    for (const QLineF& line : _clippedLines(refly, polygon)) {
        transects.append(CoordList { planeToGeo(line.p1(), tangentOrigin), planeToGeo(line.p2(), tangentOrigin) });
    }
    _finishTransects(refly, transects);
}

// Lays a separate set of lines over each piece, in the order the split returns them. A line
// clipped to a whole concave outline runs on across its gaps, while in a convex piece it has just
// one stretch inside.
void SurveyComplexItem::_rebuildTransectsPhase1WorkerSplitPolygons(bool refly)
{
    QList<QPointF> planePoints;
    QGeoCoordinate tangentOrigin;
    if (!_startPhase1(planePoints, tangentOrigin)) {
        return;
    }

    const QList<IndexList> pieces = splitIntoConvexPolygons(planePoints);
    qCDebug(SurveyComplexItemLog) << "convex pieces" << pieces.count();
    for (int p = 0; p < pieces.count(); p++) {
        QPolygonF piece;
        for (int index : pieces[p]) {
            piece.append(planePoints[index]);
        }
        bool    haveTransition = false;
        QPointF transition;
        // Looks for a vertex shared with the piece before, as a point to pass through between the
        // two. If an L-shaped outline is split into 3, 4, 5, 0 and 0, 1, 2, 3, that is vertex 0.
        // Without a shared vertex no transition is added.
        if (p > 0) {
            for (int index : pieces[p]) {
                for (int previous : pieces[p - 1]) {
                    if (planePoints[index] == planePoints[previous]) {
                        transition     = planePoints[index];
                        haveTransition = true;
                        break;
                    }
                }
                if (haveTransition) {
                    break;
                }
            }
        }
        piece.append(piece.first());
        _rebuildTransectsFromPolygon(refly, piece, tangentOrigin, haveTransition ? &transition : nullptr);
    }
}

// transitionPoint may be null. Otherwise it becomes a transect of zero length ahead of the lines,
// and _finishTransects() orders and counts it like the others, so it takes a place when every
// second transect is turned.
void SurveyComplexItem::_rebuildTransectsFromPolygon(bool refly, const QPolygonF& polygon, const QGeoCoordinate& tangentOrigin,
                                                     const QPointF* transitionPoint)
{
    QList<CoordList> transects;
    if (transitionPoint) {
        const QGeoCoordinate transition = planeToGeo(*transitionPoint, tangentOrigin);
        transects.append(CoordList { transition, transition });
    }
    for (const QLineF& line : _clippedLines(refly, polygon)) {
        transects.append(CoordList { planeToGeo(line.p1(), tangentOrigin), planeToGeo(line.p2(), tangentOrigin) });
    }
    _finishTransects(refly, transects);
}

// Puts the lines into flying order and appends them to _transects. The steps build on each other:
// entry location, nearest end for a refly, alternate transects, and then the reversal of every
// second one, which must see the final order. The list passed in is changed on the way.
void SurveyComplexItem::_finishTransects(bool refly, QList<CoordList>& transects)
{
    if (!transects.isEmpty()) {
        _adjustTransectsToEntryPointLocation(transects);
    }

    // A refly run starts at the end nearest to where the first run ended. With
    // no first run, or nothing to refly, there is no end to start from.
    if (refly && !_transects.isEmpty() && !_transects.last().isEmpty() && !transects.isEmpty()) {
        _orderTransectsFromNearestEnd(_transects.last().last().coordinate, transects);
    }

    if (_flyAlternateTransectsFact->rawValue().toBool()) {
        // Even positions are flown on the way out and odd ones on the way back, which leaves more
        // room for most turns. Five transects give 0, 2, 4, 3, 1 and four give 0, 2, 3, 1. With
        // one transect or none the second loop does not run.
        QList<CoordList> alternating;
        for (int i = 0; i < transects.count(); i += 2) {
            alternating.append(transects[i]);
        }
        for (int i = transects.count() % 2 == 0 ? transects.count() - 1 : transects.count() - 2; i > 0; i -= 2) {
            alternating.append(transects[i]);
        }
        transects = alternating;
    }

    // Lawnmower: every second transect is flown the other way.
    for (int i = 1; i < transects.count(); i += 2) {
        std::reverse(transects[i].begin(), transects[i].end());
    }

    const double trigger    = triggerDistance();
    const bool   hover      = hoverAndCaptureEnabled();
    const double turnaround = _turnAroundDistance();
    for (const CoordList& coords : qAsConst(transects)) {
        QList<TransectPoint> transect;
        TransectPoint entry;
        entry.coordinate = coords.first();
        entry.kind       = TransectPoint::TransectEntry;
        TransectPoint exit;
        exit.coordinate = coords.last();
        exit.kind       = TransectPoint::TransectExit;
        transect << entry << exit;

        if (trigger != 0 && hover) {
            const double length  = entry.coordinate.distanceTo(exit.coordinate);
            const double azimuth = entry.coordinate.azimuthTo(exit.coordinate);
            if (length > trigger) {
                // Hover points lie at whole multiples of the trigger distance from the entry: 100
                // m at 30 m gives points at 30, 60 and 90. If the length is an exact multiple, the
                // last one falls on the exit.
                const int count = static_cast<int>(qFloor(length / trigger));
                qCDebug(SurveyComplexItemLog) << "hover points" << count;
                for (int i = 1; i <= count; i++) {
                    TransectPoint hoverPoint;
                    hoverPoint.coordinate = entry.coordinate.atDistanceAndAzimuth(i * trigger, azimuth);
                    hoverPoint.kind       = TransectPoint::HoverCapture;
                    // The entry is at index 0, so inserting at i keeps the points in flying order
                    // and the exit last.
                    transect.insert(i, hoverPoint);
                }
            }
        }

        if (turnaround > 0) {
            // Both turnaround points are worked out before either is added, because these
            // references point into the list and prepend() or append() could invalidate them.
            const QGeoCoordinate& first = transect.first().coordinate;
            const QGeoCoordinate& second = transect[1].coordinate;
            TransectPoint before;
            // A negative distance along the course into the transect puts the point behind the
            // entry. For a transect flown north with a turnaround of 10, it lies 10 m south of the
            // entry.
            before.coordinate = first.atDistanceAndAzimuth(-turnaround, first.azimuthTo(second));
            // A NaN altitude makes this a two-dimensional coordinate for QGeoCoordinate, so no
            // altitude is carried over from the entry.
            before.coordinate.setAltitude(qQNaN());
            before.kind = TransectPoint::Turnaround;

            const QGeoCoordinate& last = transect.last().coordinate;
            const QGeoCoordinate& nextToLast = transect[transect.count() - 2].coordinate;
            TransectPoint after;
            // The course here points back to the previous point, so the negative distance puts the
            // turnaround beyond the exit.
            after.coordinate = last.atDistanceAndAzimuth(-turnaround, last.azimuthTo(nextToLast));
            after.coordinate.setAltitude(qQNaN());
            after.kind = TransectPoint::Turnaround;

            transect.prepend(before);
            transect.append(after);
        }
        _transects.append(transect);
    }
    qCDebug(SurveyComplexItemLog) << "transects" << _transects.count();
}

// Location 0 keeps the order from _clippedLines(), 1 reverses the order of the transects, 2 the
// direction of each one, and 3 does both. The four combinations start the grid at its four
// different ends.
void SurveyComplexItem::_adjustTransectsToEntryPointLocation(QList<CoordList>& transects) const
{
    if (_entryLocation == 2 || _entryLocation == 3) {
        _reverseTransectPoints(transects);
    }
    if (_entryLocation == 1 || _entryLocation == 3) {
        _reverseTransectOrder(transects);
    }
}

void SurveyComplexItem::_reverseTransectOrder(QList<CoordList>& transects)
{
    std::reverse(transects.begin(), transects.end());
}

void SurveyComplexItem::_reverseTransectPoints(QList<CoordList>& transects)
{
    VntPlaneGeometry::reverseTransectPoints(transects);
}

// Starts the grid at whichever of its four ends is nearest to from. If that is distances[3], the
// last point of the last transect, both the order and the points are reversed, which makes it the
// first point. On a tie the lowest index wins. Neither the list nor its first and last transect
// may be empty.
void SurveyComplexItem::_orderTransectsFromNearestEnd(const QGeoCoordinate& from, QList<CoordList>& transects)
{
    const double distances[4] = {
        from.distanceTo(transects.first().first()),
        from.distanceTo(transects.first().last()),
        from.distanceTo(transects.last().first()),
        from.distanceTo(transects.last().last()),
    };
    int nearest = 0;
    for (int i = 1; i < 4; i++) {
        if (distances[i] < distances[nearest]) {
            nearest = i;
        }
    }
    if (nearest == 2 || nearest == 3) {
        _reverseTransectOrder(transects);
    }
    if (nearest == 1 || nearest == 3) {
        _reverseTransectPoints(transects);
    }
}

//-----------------------------------------------------------------------------
// Plane geometry

void SurveyComplexItem::intersectLinesWithPolygon(const QList<QLineF>& lines, const QPolygonF& polygon, QList<QLineF>& resultLines)
{
    // Each line is cut to its two outermost crossings with a closed polygon. A concave outline may
    // be crossed four times, and the result then spans the gap as well. A line with fewer than two
    // crossings gives no result, so the output can be shorter than the input.
    resultLines.clear();
    QVector<QPointF> crossings;
    for (const QLineF& line : lines) {
        crossings.clear();
        for (int k = 0; k + 1 < polygon.count(); k++) {
            const QLineF edge(polygon[k], polygon[k + 1]);
            QPointF crossing;
            // A line through a vertex meets both edges that join there. The point is kept once, or
            // a corner merely touched would count as two crossings.
            if (line.intersects(edge, &crossing) == QLineF::BoundedIntersection && !crossings.contains(crossing)) {
                crossings.append(crossing);
            }
        }
        if (crossings.count() < 2) {
            continue;
        }
        QLineF longest;
        // Crossings come in the order of the edges and not along the line, so all pairs are
        // compared. Starting below zero lets the first candidate, a point paired with itself, be
        // taken.
        double longestLength = -1;
        for (int k = 0; k < crossings.count(); k++) {
            for (int l = 0; l < crossings.count(); l++) {
                const QLineF candidate(crossings[k], crossings[l]);
                if (candidate.length() > longestLength) {
                    longest       = candidate;
                    longestLength = candidate.length();
                }
            }
        }
        resultLines.append(longest);
    }
}

// The direction of a clipped line depends on the order of the polygon's edges, so neighbours may
// run opposite ways. The first line sets the direction. The lines are parallel, so an opposite one
// is half a turn away, and the one degree allowed covers rounding.
void SurveyComplexItem::alignLineDirections(const QList<QLineF>& lines, QList<QLineF>& resultLines)
{
    resultLines.clear();
    if (lines.isEmpty()) {
        return;
    }
    const double reference = lines.first().angle();
    for (const QLineF& line : lines) {
        if (qAbs(line.angle() - reference) > 1.0) {
            resultLines.append(QLineF(line.p2(), line.p1()));
        } else {
            resultLines.append(line);
        }
    }
}

// Takes the cross product of p to v and p to n. A positive value is a left turn with x east and y
// north, which is a reflex corner in an outline listed clockwise. For p (1, 2), v (1, 1) and n (2,
// 1) it is 1, so the corner is reflex. A straight corner gives 0 and is not.
bool SurveyComplexItem::isReflexVertex(const QList<QPointF>& vertices, const IndexList& polygon, int position)
{
    const int count = polygon.count();
    // Adding count first keeps the remainder from going negative at position 0.
    const QPointF& p = vertices[polygon[(position + count - 1) % count]];
    const QPointF& v = vertices[polygon[position]];
    const QPointF& n = vertices[polygon[(position + 1) % count]];
    return (n.y() - p.y()) * (v.x() - p.x()) - (v.y() - p.y()) * (n.x() - p.x()) > 0;
}

// Tells whether the diagonal between two positions is clear of the outline's other edges. A
// position itself and its two neighbours are refused, as the line to them is a point or an edge
// and would split nothing off.
bool SurveyComplexItem::vertexCanSeeOther(const QList<QPointF>& vertices, const IndexList& polygon, int positionA, int positionB)
{
    const int count = polygon.count();
    if (positionB == positionA || positionB == (positionA + 1) % count || positionB == (positionA + count - 1) % count) {
        return false;
    }
    const QLineF diagonal(vertices[polygon[positionA]], vertices[polygon[positionB]]);
    const double lengthAB = diagonal.length();
    for (int c = 0; c < count; c++) {
        const int d = (c + 1) % count;
        // Edges that end at A or B meet the diagonal there anyway, so they are left out, or no
        // diagonal could pass.
        if (c == positionA || c == positionB || d == positionA || d == positionB) {
            continue;
        }
        QPointF crossing;
        // The crossing must be nearer to A than B is. An edge that touches the diagonal just at
        // its far end does not block it.
        if (diagonal.intersects(QLineF(vertices[polygon[c]], vertices[polygon[d]]), &crossing) == QLineF::BoundedIntersection
                && QLineF(diagonal.p1(), crossing).length() < lengthAB) {
            return false;
        }
    }
    return true;
}

namespace {

using SplitIndexList = SurveyComplexItem::IndexList;
using SplitMemo      = QHash<SplitIndexList, QList<SplitIndexList>>;

// Lower bounds on the number of pieces, used to skip diagonals that cannot win.
//
// A polygon that comes back split (two or more pieces) was split along a
// diagonal from a reflex corner v to some w. Every corner strictly inside one
// half keeps both its neighbours there, so it is still reflex in that half.
// With a reflex corners strictly inside the left half, b strictly inside the
// right half and c = 1 when w is reflex, the polygon has r = 1 + a + b + c
// reflex corners. A half holding a reflex corner must itself come back split
// or the diagonal is refused; a half without one gives at least one piece.
// By induction over the polygon size, a split polygon with r reflex corners
// has at least 2 + r / 2 pieces (integer division), whatever its shape:
//   a, b >= 1:        (2 + a/2) + (2 + b/2)  >= 3 + (a + b)/2 >= 2 + r/2
//   a >= 1, b = 0:    (2 + a/2) + (1 + c)    >= 2 + r/2
//   a = 0, b >= 1:    1 + (2 + b/2), b >= r - 2, >= 2 + r/2
//   a = 0, b = 0:     1 + (1 + c) = 2 + c     = 2 + r/2 (r is 1 + c)
// Only the corners' reflex flags enter the argument, never the geometry.
int splitPiecesAtLeast(int reflexCorners)
{
    // The bound is for polygons that do get split, so it is 2 even without a reflex corner. Three
    // reflex corners give 3, and four give 4.
    return 2 + reflexCorners / 2;
}

// The fewest pieces the left half (from v to w) can add to an accepted split.
int leftPiecesAtLeast(int reflexInside)
{
    // Without a reflex corner inside, one piece may be enough. A reflex w is not counted here,
    // because its flag is charged to the right half.
    return reflexInside == 0 ? 1 : splitPiecesAtLeast(reflexInside);
}

// The same for the right half (from w back to v), whose flag also counts w.
int rightPiecesAtLeast(int reflexInside, bool wReflex)
{
    if (reflexInside == 0) {
        // A reflex w obliges the right half to be split, so two pieces are the least it can add
        // even with no other reflex corner.
        return wReflex ? 2 : 1;
    }
    return splitPiecesAtLeast(reflexInside);
}

// Reflex flags of one polygon, and the reflex corners between two positions.
class SurveySplitLevel
{
public:
    // _reflexBefore[i] counts the reflex corners at positions below i, so it has one entry more
    // than there are corners. With corners 1 and 4 of six reflex it reads 0, 0, 1, 1, 1, 2, 2.
    SurveySplitLevel(const QList<QPointF>& vertices, const SplitIndexList& polygon)
        : count(polygon.count())
        , reflex(count)
        , _reflexBefore(count + 1)
    {
        _reflexBefore[0] = 0;
        for (int i = 0; i < count; i++) {
            reflex[i]            = SurveyComplexItem::isReflexVertex(vertices, polygon, i);
            _reflexBefore[i + 1] = _reflexBefore[i] + (reflex[i] ? 1 : 0);
        }
        reflexTotal = _reflexBefore[count];
    }

    // Reflex corners strictly between positions from and to, going forward.
    int reflexBetween(int from, int to) const
    {
        // The second form goes round the end of the list. With the six corners above, from 3 to 1
        // gives 2 - 1 + 0 = 1, which is corner 4. The two positions must differ.
        return to > from ? _reflexBefore[to] - _reflexBefore[from + 1]
                         : reflexTotal - _reflexBefore[from + 1] + _reflexBefore[to];
    }

    // Has to stay the first member, because the two arrays are sized from it and members are
    // initialised in the order of their declaration.
    const int                 count;
    QVarLengthArray<bool, 64> reflex;
    int                       reflexTotal = 0;

private:
    QVarLengthArray<int, 65> _reflexBefore;
};

// One try: the diagonal from reflex position v to position w, splitting the
// polygon into left (v forward to w) and right (w forward back to v).
struct SurveySplitTry
{
    // v must be reflex, as the 1 taken off reflexTotal is v itself. Both halves hold v and w, so
    // their counts add up to count + 2. For v = 4 and w = 1 of six corners, the left half is 4, 5,
    // 0, 1 and the right half 1, 2, 3, 4.
    SurveySplitTry(const SurveySplitLevel& level, int v, int w)
        : leftInside(level.reflexBetween(v, w))
        , rightInside(level.reflexTotal - 1 - leftInside - (level.reflex[w] ? 1 : 0))
        , leftReflex(leftInside > 0)
        , rightReflex(rightInside > 0 || level.reflex[w])
        , leftCount((w - v + level.count) % level.count + 1)
        , rightCount(level.count + 2 - leftCount)
        , leftAtLeast(leftPiecesAtLeast(leftInside))
        , rightAtLeast(rightPiecesAtLeast(rightInside, level.reflex[w]))
    {}

    // A half with a reflex corner must be split itself; a triangle cannot be.
    bool refused() const { return (leftReflex && leftCount == 3) || (rightReflex && rightCount == 3); }

    // Collects the indexes from one position forward to the other, both included, going round the
    // end where needed. halfCount only reserves room and does not limit the walk.
    static SplitIndexList half(const SplitIndexList& polygon, int from, int to, int halfCount)
    {
        const int count = polygon.count();
        SplitIndexList result;
        result.reserve(halfCount);
        for (int i = from; i != to; i = (i + 1) % count) {
            result.append(polygon[i]);
        }
        result.append(polygon[to]);
        return result;
    }

    // Later members are computed from earlier ones, so this order of declaration has to be kept.
    const int  leftInside;
    const int  rightInside;
    const bool leftReflex;
    const bool rightReflex;
    const int  leftCount;
    const int  rightCount;
    const int  leftAtLeast;
    const int  rightAtLeast;
};

// Recursive search over the diagonals of a polygon given as vertex indexes.
// Every diagonal from a reflex corner is tried in order (reflex corner v,
// then partner w) and the first try with strictly fewer pieces than every
// earlier one wins; a polygon without an accepted try comes back whole.
//
// split() is that search as it reads, optionally memoising the result of every
// sub-polygon met (keyed by its ordered indexes). splitBelow() gives the same
// results far faster: it only ever asks a half whether it splits into fewer
// pieces than the try could still afford, skips tries whose lower bound is no
// better than the best so far, and stops once the best reaches the bound for
// the whole polygon. A half that cannot beat its limit is remembered with
// that lower bound instead of a result, and a result is remembered only when
// it is the exact one.
class SurveyConvexSplitSearch
{
public:
    // vertices is held by reference and must outlive the search. memoise concerns split() alone,
    // and tryBudget concerns splitBelow() alone.
    SurveyConvexSplitSearch(const QList<QPointF>& vertices, bool memoise, int tryBudget = INT_MAX)
        : _vertices(vertices)
        , _memoise(memoise)
        , _triesLeft(tryBudget)
    {}

    int  tries() const    { return _tries; }
    bool cutShort() const { return _cutShort; }

    // Fewer than three corners cover no area and give no pieces, and a triangle comes back as it
    // is. The recursion ends because w is not a neighbour of v, so each half has fewer corners
    // than the polygon.
    QList<SplitIndexList> split(const SplitIndexList& polygon)
    {
        const int count = polygon.count();
        if (count < 3) {
            return {};
        }
        if (count == 3) {
            return { polygon };
        }
        if (_memoise) {
            const auto found = _memo.constFind(polygon);
            if (found != _memo.constEnd()) {
                return found.value();
            }
        }

        const SurveySplitLevel level(_vertices, polygon);
        int best = INT_MAX;
        QList<SplitIndexList> bestList;
        for (int v = 0; v < count; v++) {
            if (!level.reflex[v]) {
                continue;
            }
            for (int w = 0; w < count; w++) {
                if (!SurveyComplexItem::vertexCanSeeOther(_vertices, polygon, v, w)) {
                    continue;
                }
                const SurveySplitTry diagonal(level, v, w);
                if (diagonal.refused()) {
                    continue;
                }
                const QList<SplitIndexList> leftPieces  = split(SurveySplitTry::half(polygon, v, w, diagonal.leftCount));
                const QList<SplitIndexList> rightPieces = split(SurveySplitTry::half(polygon, w, v, diagonal.rightCount));
                int size = leftPieces.count() + rightPieces.count();
                if ((diagonal.leftReflex && leftPieces.count() == 1) || (diagonal.rightReflex && rightPieces.count() == 1)) {
                    // A half that had to be split but came back whole rules the try out. INT_MAX
                    // is not below any value best can have, so the test that follows cannot accept
                    // it.
                    size = INT_MAX;
                }
                if (size < best) {
                    best     = size;
                    bestList = leftPieces + rightPieces;
                }
            }
        }
        // Without an accepted try the polygon stays whole. That holds for one without reflex
        // corners as well as for one whose tries were all turned down.
        QList<SplitIndexList> result = bestList.isEmpty() ? QList<SplitIndexList> { polygon } : bestList;
        if (_memoise) {
            _memo.insert(polygon, result);
        }
        return result;
    }

    // True with the pieces split() gives when they are fewer than limit;
    // false when split() gives limit pieces or more. limit is at least 2.
    bool splitBelow(const SplitIndexList& polygon, int limit, QList<SplitIndexList>& pieces)
    {
        const int count = polygon.count();
        // limit is at least 2, so a single triangle, or no piece at all, is below it without a
        // search.
        if (count <= 3) {
            pieces = count == 3 ? QList<SplitIndexList> { polygon } : QList<SplitIndexList> {};
            return true;
        }
        int knownAtLeast = 0;
        {
            const auto found = _bounded.constFind(polygon);
            if (found != _bounded.constEnd()) {
                // An exact result answers for any limit. A lower bound answers only for limits up
                // to itself, and with a higher limit the polygon is searched again.
                if (found->exact) {
                    pieces = found->pieces;
                    return pieces.count() < limit;
                }
                knownAtLeast = found->atLeast;
            }
        }
        if (knownAtLeast >= limit) {
            return false;
        }

        const SurveySplitLevel level(_vertices, polygon);
        // Both loops stop once best is down to this number, and do not start if limit is no
        // higher. An L-shaped outline with corner 3 reflex has the bound 2, so the try from 3 to
        // 0, with pieces 3, 4, 5, 0 and 0, 1, 2, 3, ends the search.
        const int bestPossible = splitPiecesAtLeast(level.reflexTotal);
        // Starting from the limit instead of "nothing yet" picks the same try
        // whenever some try is below the limit: the first one, in order, with
        // the fewest pieces.
        int best = limit;
        QList<SplitIndexList> bestList;
        for (int v = 0; v < count && best > bestPossible && !_cutShort; v++) {
            if (!level.reflex[v]) {
                continue;
            }
            for (int w = 0; w < count && best > bestPossible && !_cutShort; w++) {
                // vertexCanSeeOther() refuses these positions too, but the counts in
                // SurveySplitTry are taken before it is asked and need two separate corners that
                // are not neighbours.
                if (w == v || w == (v + 1) % count || w == (v + count - 1) % count) {
                    continue;
                }
                const SurveySplitTry diagonal(level, v, w);
                // The cheap tests come first, since vertexCanSeeOther() walks all the edges. A try
                // that can at best equal the current one is skipped too, because the earlier try
                // wins a tie.
                if (diagonal.refused() || diagonal.leftAtLeast + diagonal.rightAtLeast >= best
                        || !SurveyComplexItem::vertexCanSeeOther(_vertices, polygon, v, w)) {
                    continue;
                }
                // Tries turned down by the tests above cost nothing. Once the budget is spent,
                // _cutShort ends the loops at each level of the recursion.
                if (_triesLeft <= 0) {
                    _cutShort = true;
                    break;
                }
                _triesLeft--;
                _tries++;
                // Each half gets the pieces the try can afford; a half
                // without them cannot make this try the best.
                QList<SplitIndexList> leftPieces;
                // With best at 5 and a right half that needs at least 2, the left half must stay
                // below 3. If it gives 2, the right half must stay below 3 as well, so an accepted
                // try has at most 4 pieces. Both limits come out at 2 or more, as splitBelow()
                // requires.
                if (!splitBelow(SurveySplitTry::half(polygon, v, w, diagonal.leftCount), best - diagonal.rightAtLeast, leftPieces)
                        || (diagonal.leftReflex && leftPieces.count() == 1)) {
                    continue;
                }
                QList<SplitIndexList> rightPieces;
                if (!splitBelow(SurveySplitTry::half(polygon, w, v, diagonal.rightCount), best - leftPieces.count(), rightPieces)
                        || (diagonal.rightReflex && rightPieces.count() == 1)) {
                    continue;
                }
                // No comparison is needed here, because the limits given to the two halves already
                // keep the sum below best.
                best     = leftPieces.count() + rightPieces.count();
                bestList = leftPieces + rightPieces;
            }
        }

        if (_cutShort) {
            // Nothing of an unfinished search is remembered: what was found
            // so far goes back, and a caller without a better try keeps
            // its own best.
            pieces = bestList;
            return !bestList.isEmpty();
        }
        // An empty list has two causes: the polygon cannot be split at all, or it can but not
        // below limit. splittable() tells them apart, and is asked only when the list is empty.
        const bool whole = bestList.isEmpty() && !splittable(polygon, level);
        // The reference is taken after the halves have been searched. Those searches add entries
        // to the same hash, which could move this one.
        BoundedResult& entry = _bounded[polygon];
        if (!bestList.isEmpty() || whole) {
            entry.exact  = true;
            entry.pieces = whole ? QList<SplitIndexList> { polygon } : bestList;
            pieces       = entry.pieces;
            return true;
        }
        // Split, but not below the limit.
        entry.atLeast = qMax(limit, bestPossible);
        // The bound stored above lets later calls with no higher a limit fail at once. With limit
        // 3 and four reflex corners it is 4, so a call with limit 4 needs no search either.
        return false;
    }

private:
    // Whether split() gives more than one piece: whether some try is accepted.
    bool splittable(const SplitIndexList& polygon, const SurveySplitLevel& level)
    {
        // Diagonals are accepted by the same rules as in split(), but the search stops at the
        // first one and counts no pieces. Its results have a table of their own, and its tries are
        // not charged to the budget.
        const auto found = _splittable.constFind(polygon);
        if (found != _splittable.constEnd()) {
            return found.value();
        }
        const int count = polygon.count();
        bool result = false;
        for (int v = 0; v < count && !result; v++) {
            if (!level.reflex[v]) {
                continue;
            }
            for (int w = 0; w < count && !result; w++) {
                if (!SurveyComplexItem::vertexCanSeeOther(_vertices, polygon, v, w)) {
                    continue;
                }
                const SurveySplitTry diagonal(level, v, w);
                // A half without a reflex corner needs no split of its own and passes. The order
                // of the tests avoids building or searching halves of a diagonal that is already
                // refused.
                result = !diagonal.refused()
                        && (!diagonal.leftReflex || splittable(SurveySplitTry::half(polygon, v, w, diagonal.leftCount)))
                        && (!diagonal.rightReflex || splittable(SurveySplitTry::half(polygon, w, v, diagonal.rightCount)));
            }
        }
        _splittable.insert(polygon, result);
        return result;
    }

    bool splittable(const SplitIndexList& polygon)
    {
        if (polygon.count() <= 3) {
            return false;
        }
        return splittable(polygon, SurveySplitLevel(_vertices, polygon));
    }

    struct BoundedResult
    {
        // Set once pieces holds the real result. It is not cleared again, because an exact entry
        // is returned before any new search of the polygon.
        bool                  exact   = false;
        QList<SplitIndexList> pieces;  // when exact
        int                   atLeast = 0; // otherwise: split() gives at least this many
    };

    const QList<QPointF>&                  _vertices;
    const bool                             _memoise;
    // Shared by the whole recursion and not renewed for each polygon, so it limits the total work
    // of one search.
    int                                    _triesLeft;
    int                                    _tries    = 0;
    bool                                   _cutShort = false;
    // Used by split(), while the two tables below serve splitBelow(). The keys hold indexes and no
    // coordinates, so a search object is good for one vertex list only.
    SplitMemo                              _memo;
    QHash<SplitIndexList, BoundedResult>   _bounded;
    QHash<SplitIndexList, bool>            _splittable;
};

} // namespace

// Returns pieces as lists of indexes into vertices, each in the order of the outline. Plain
// searches without remembering anything, Pruned uses the bounds and the budget, and any other
// value searches plainly but remembers results. Fewer than three vertices give an empty list.
QList<SurveyComplexItem::IndexList> SurveyComplexItem::splitIntoConvexPolygons(const QList<QPointF>& vertices, SplitSearch search,
                                                                               SplitStats* stats, int tryBudget)
{
    IndexList polygon;
    for (int i = 0; i < vertices.count(); i++) {
        polygon.append(i);
    }
    SurveyConvexSplitSearch splitter(vertices, search != SplitSearch::Plain,
                                     search == SplitSearch::Pruned ? tryBudget : INT_MAX);
    QList<IndexList> pieces;
    if (search != SplitSearch::Pruned) {
        pieces = splitter.split(polygon);
    } else {
        // INT_MAX as the limit leaves room for any split. The return value is not needed, since a
        // search that ran out of budget is recognised by cutShort().
        splitter.splitBelow(polygon, INT_MAX, pieces);
        if (splitter.cutShort()) {
            // A search stopped before its first split still has to cover the area, so the outline
            // goes back whole. A caller must therefore be ready for a piece that is not convex.
            if (pieces.isEmpty() && polygon.count() >= 3) {
                pieces = { polygon };
            }
            qCWarning(SurveyComplexItemLog) << "Convex split of a polygon of" << vertices.count() << "vertices stopped after"
                                            << splitter.tries() << "tries: using the best split found," << pieces.count() << "pieces";
        }
    }
    if (stats) {
        // After split() these are 0 and false, because that search neither counts its tries nor
        // stops early.
        stats->tries    = splitter.tries();
        stats->cutShort = splitter.cutShort();
    }
    return pieces;
}
