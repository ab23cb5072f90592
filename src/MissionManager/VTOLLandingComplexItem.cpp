/*
 * Supplies the VTOL-specific parts of a landing pattern whose common behaviour sits in
 * LandingComplexItem. The constructor creates the facts that hold the pattern's settings, and the
 * segment builder later turns them and the pattern's coordinates into the flight path. Scanning
 * hands the base class two functions, one that recognises a VTOL land command and one that creates
 * the item. Saving and loading wrap the base class's JSON with this pattern's type and version.
 */
#include "VTOLLandingComplexItem.h"

#include "FlightPathSegment.h"
#include "JsonHelper.h"
#include "MissionController.h"
#include "MissionItem.h"
#include "PlanItemsResources.h"
#include "PlanViewSettings.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "VntApplication.h"
#include "VntGeo.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

#include <QJsonArray>

VNT_LOGGING_CATEGORY(VTOLLandingComplexItemLog, "VTOLLandingComplexItemLog")

FactMetaData::NameToMetaDataMap_t VTOLLandingComplexItem::_metaDataMap;

VTOLLandingComplexItem::VTOLLandingComplexItem(PlanMasterController* masterController, bool flyView, QObject* parent)
    : LandingComplexItem(masterController, flyView, parent)
{
    initPlanItemResources();
    // The map is static and filled by the first item constructed; later items find it filled and
    // skip reading the JSON.
    if (_metaDataMap.isEmpty()) {
        _metaDataMap = FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/VTOLLandingPattern.FactMetaData.json"), nullptr);
    }
    const QString group = QString::fromLatin1(settingsGroup);
    auto makeFact = [this, &group](const char* name) {
        return new Fact(group, _metaDataMap.value(QString::fromLatin1(name)), this);
    };
    _landingDistanceFact       = makeFact("LandingDistance");
    _finalApproachAltitudeFact = makeFact("FinalApproachAltitude");
    _loiterRadiusFact          = makeFact("LoiterRadius");
    _loiterClockwiseFact       = makeFact("LoiterClockwise");
    _landingHeadingFact        = makeFact("LandingHeading");
    _landingAltitudeFact       = makeFact("LandingAltitude");
    _useLoiterToAltFact        = makeFact("UseLoiterToAlt");
    _stopTakingPhotosFact      = makeFact("StopTakingPhotos");
    _stopTakingVideoFact       = makeFact("StopTakingVideo");

    _editorQml = QStringLiteral("qrc:/qml/VTOLLandingPatternEditor.qml");
    _setIsIncomplete(false);

    _init();

    // An untouched landing distance follows the plan view's transition distance.
    FactMetaData* distanceMetaData = _landingDistanceFact->metaData();
    // The application, toolbox or settings may be absent; the distance then keeps the value and
    // default from the metadata.
    VntToolbox* toolbox = vntApp() ? vntApp()->toolbox() : nullptr;
    PlanViewSettings* planViewSettings = toolbox && toolbox->settingsManager() ? toolbox->settingsManager()->planViewSettings() : nullptr;
    // Untouched means still equal to the metadata default. With a default of 300 and a transition
    // distance of 200, a fact at 300 becomes 200, while one at 250 stays.
    if (planViewSettings && distanceMetaData
        && fuzzyCompare(_landingDistanceFact->rawValue().toDouble(), distanceMetaData->rawDefaultValue().toDouble())) {
        Fact* transitionDistance = planViewSettings->vtolTransitionDistance();
        // Default and minimum move along with the value, so the new distance still counts as the
        // default and is not held against the pattern's former minimum.
        distanceMetaData->setRawDefaultValue(transitionDistance->rawValue());
        distanceMetaData->setRawMin(transitionDistance->metaData()->rawMin());
        _landingDistanceFact->setRawValue(transitionDistance->rawValue());
    }

    // Runs after the distance may have been replaced, so the recalculation starts from the final
    // value.
    _recalcFromHeadingAndDistanceChange();
    // Stays last, so that the value changes made during setup do not leave a new item marked as
    // edited.
    setDirty(false);
}

LandingComplexItem* VTOLLandingComplexItem::_createItem(PlanMasterController* masterController, bool flyView, QObject* parent)
{
    return new VTOLLandingComplexItem(masterController, flyView, parent);
}

// Accepts just the shape _createLandItem writes: either altitude frame, three zero parameters and
// NaN as the fourth. A land command with 90 as its fourth parameter is therefore not taken as part
// of a pattern. NaN compares unequal even to itself, hence std::isnan instead of ==.
bool VTOLLandingComplexItem::_isValidLandItem(const MissionItem& missionItem)
{
    return missionItem.command() == cmdNavVtolLand
        && (missionItem.frame() == frameGlobalRelAlt || missionItem.frame() == frameGlobal)
        && missionItem.param1() == 0 && missionItem.param2() == 0 && missionItem.param3() == 0
        && std::isnan(missionItem.param4());
}

bool VTOLLandingComplexItem::scanForItem(QmlObjectListModel* visualItems, bool flyView, PlanMasterController* masterController)
{
    return _scanForItem(visualItems, flyView, masterController, &VTOLLandingComplexItem::_isValidLandItem,
                        &VTOLLandingComplexItem::_createItem);
}

// Must stay in step with _isValidLandItem: a changed parameter or frame here would keep the scan
// from recognising the pattern's own land command.
MissionItem* VTOLLandingComplexItem::_createLandItem(int seqNum, bool altRel, double lat, double lon, double alt, QObject* parent)
{
    return new MissionItem(seqNum, cmdNavVtolLand, altRel ? frameGlobalRelAlt : frameGlobal,
                           0.0, 0.0, 0.0, qQNaN(), lat, lon, alt, true, false, parent);
}

// Rebuilds the whole path, with the approach level at the entry altitude and all height lost at
// the landing point. With an entry at 140 and an exit at 100, the loiter variant gives 140 to 140
// twice, then 140 to 100 straight down; without the loiter there is one level segment before the
// descent.
void VTOLLandingComplexItem::_updateFlightPathSegmentsDontCallDirectly()
{
    // The count restarts at zero to cover the new segments only. If there were collisions before
    // and after, listeners get false and then true.
    if (_cTerrainCollisionSegments != 0) {
        _cTerrainCollisionSegments = 0;
        emit terrainCollisionChanged(false);
    }

    _flightPathSegments.beginReset();
    _flightPathSegments.clearAndDeleteContents();
    const double entryAlt = amslEntryAlt();
    const double exitAlt  = amslExitAlt();
    if (_useLoiterToAltFact->rawValue().toBool()) {
        _addFlightPathSegment(FlightPathSegment::SegmentTypeGeneric, _finalApproachCoordinate, entryAlt, _loiterTangentCoordinate, entryAlt);
        _addFlightPathSegment(FlightPathSegment::SegmentTypeGeneric, _loiterTangentCoordinate, entryAlt, _landingCoordinate, entryAlt);
    } else {
        _addFlightPathSegment(FlightPathSegment::SegmentTypeGeneric, _finalApproachCoordinate, entryAlt, _landingCoordinate, entryAlt);
    }
    // The vertical descent at the landing point.
    _addFlightPathSegment(FlightPathSegment::SegmentTypeLand, _landingCoordinate, entryAlt, _landingCoordinate, exitAlt);
    _flightPathSegments.endReset();

    // Checked after the reset has ended, so whoever reacts to the signal finds the complete list
    // of segments.
    if (_cTerrainCollisionSegments > 0) {
        emit terrainCollisionChanged(true);
    }
    if (_missionController) {
        emit _missionController->recalcTerrainProfile();
    }
}

void VTOLLandingComplexItem::save(QJsonArray& missionItems)
{
    QJsonObject saveObject = _save();
    // Written after _save() has filled the object, so these three keys hold this class's values
    // whatever the base class stored under them.
    saveObject[QLatin1String(JsonHelper::jsonVersionKey)] = jsonVersion;
    saveObject[QStringLiteral("type")]            = QStringLiteral("ComplexItem");
    saveObject[QStringLiteral("complexItemType")] = QLatin1String(jsonComplexItemTypeValue);
    missionItems.append(saveObject);
}

bool VTOLLandingComplexItem::load(const QJsonObject& complexObject, int sequenceNumber, QString& errorString)
{
    // The version is validated alone and first, so a file of another version is refused for its
    // version and not for keys that differ. Both early returns come before _load(), which is the
    // step that receives the item's data.
    const QList<JsonHelper::KeyValidateInfo> versionInfo = {
        { JsonHelper::jsonVersionKey, QJsonValue::Double, true },
    };
    if (!JsonHelper::validateKeys(complexObject, versionInfo, errorString)) {
        return false;
    }
    // toInt() gives 0 for a number that is not whole, so a version of 1.5 is judged as 0.
    const int version = complexObject[QLatin1String(JsonHelper::jsonVersionKey)].toInt();
    const QString typeValue = QString::fromLatin1(jsonComplexItemTypeValue);
    if (version != jsonVersion) {
        errorString = tr("%1 complex item version %2 not supported").arg(typeValue).arg(version);
        return false;
    }
    return _load(complexObject, sequenceNumber, typeValue, false /* useDeprecatedRelAltKeys */, errorString);
}
