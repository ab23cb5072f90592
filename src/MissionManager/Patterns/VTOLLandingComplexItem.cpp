/*
 * Builds the VTOL landing pattern on top of LandingComplexItem, supplying the parts that differ:
 * the land item, its recognition, the drawn path and the version check. The base class calls back
 * into these through virtual methods and the two function pointers given to _scanForItem().
 * _createLandItem() and _isValidLandItem() are a pair: what one writes the other must accept, or a
 * written pattern is not folded back into one item.
 */
#include "VTOLLandingComplexItem.h"

#include "FlightPathSegment.h"
#include "MissionItem.h"
#include "PlanItemsResources.h"
#include "PlanViewSettings.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "VntApplication.h"
#include "VntGeo.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"


VNT_LOGGING_CATEGORY(VTOLLandingComplexItemLog, "VTOLLandingComplexItemLog")

FactMetaData::NameToMetaDataMap_t VTOLLandingComplexItem::_metaDataMap;

VTOLLandingComplexItem::VTOLLandingComplexItem(PlanMasterController* masterController, bool flyView, QObject* parent)
    : LandingComplexItem(masterController, flyView, parent)
{
    initPlanItemResources();
    // The map is static, so the first pattern built reads the JSON and later ones reuse it.
    if (_metaDataMap.isEmpty()) {
        _metaDataMap = FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/VTOLLandingPattern.FactMetaData.json"), nullptr);
    }
    _createCommonFacts(QString::fromLatin1(settingsGroup), _metaDataMap);

    _editorQml = QStringLiteral("qrc:/qml/VTOLLandingPatternEditor.qml");
    _setIsIncomplete(false);

    _init();

    // An untouched landing distance follows the plan view's transition distance.
    FactMetaData* distanceMetaData = _landingDistanceFact->metaData();
    // Without an application, toolbox or settings manager the pointer ends up null and the
    // metadata's own landing distance stays.
    VntToolbox* toolbox = vntApp() ? vntApp()->toolbox() : nullptr;
    PlanViewSettings* planViewSettings = toolbox && toolbox->settingsManager() ? toolbox->settingsManager()->planViewSettings() : nullptr;
    if (planViewSettings && distanceMetaData
        && fuzzyCompare(_landingDistanceFact->rawValue().toDouble(), distanceMetaData->rawDefaultValue().toDouble())) {
        Fact* transitionDistance = planViewSettings->vtolTransitionDistance();
        // Default, minimum and value move together. With a default of 100 and a transition
        // distance of 300, an item still at 100 gets 300 for both value and default.
        distanceMetaData->setRawDefaultValue(transitionDistance->rawValue());
        distanceMetaData->setRawMin(transitionDistance->metaData()->rawMin());
        _landingDistanceFact->setRawValue(transitionDistance->rawValue());
    }

    // The distance may have changed since _init(), so the geometry is worked out again. The dirty
    // flag is cleared last because the steps before it can set it.
    _recalcFromHeadingAndDistanceChange();
    setDirty(false);
}

LandingComplexItem* VTOLLandingComplexItem::_createItem(PlanMasterController* masterController, bool flyView, QObject* parent)
{
    return new VTOLLandingComplexItem(masterController, flyView, parent);
}

bool VTOLLandingComplexItem::_isValidLandItem(const MissionItem& missionItem)
{
    // NaN never compares equal, so param4 needs isnan() rather than a comparison.
    return _isLandItemOf(missionItem, cmdNavVtolLand) && std::isnan(missionItem.param4());
}

bool VTOLLandingComplexItem::scanForItem(QmlObjectListModel* visualItems, bool flyView, PlanMasterController* masterController)
{
    return _scanForItem(visualItems, flyView, masterController, &VTOLLandingComplexItem::_isValidLandItem,
                        &VTOLLandingComplexItem::_createItem);
}

MissionItem* VTOLLandingComplexItem::_createLandItem(int seqNum, bool altRel, double lat, double lon, double alt, QObject* parent)
{
    return new MissionItem(seqNum, cmdNavVtolLand, altRel ? frameGlobalRelAlt : frameGlobal,
                           0.0, 0.0, 0.0, qQNaN(), lat, lon, alt, true, false, parent);
}

void VTOLLandingComplexItem::_addPatternFlightPathSegments(double entryAlt, double exitAlt)
{
    // Both branches stay at entryAlt up to the landing point. With entryAlt 40 and exitAlt 0, the
    // loiter case gives two level pieces at 40 that meet at the tangent point, the other case one,
    // and then the drop from 40 to 0.
    if (_useLoiterToAltFact->rawValue().toBool()) {
        _addFlightPathSegment(FlightPathSegment::SegmentTypeGeneric, _finalApproachCoordinate, entryAlt, _loiterTangentCoordinate, entryAlt);
        _addFlightPathSegment(FlightPathSegment::SegmentTypeGeneric, _loiterTangentCoordinate, entryAlt, _landingCoordinate, entryAlt);
    } else {
        _addFlightPathSegment(FlightPathSegment::SegmentTypeGeneric, _finalApproachCoordinate, entryAlt, _landingCoordinate, entryAlt);
    }
    // The vertical descent at the landing point.
    _addFlightPathSegment(FlightPathSegment::SegmentTypeLand, _landingCoordinate, entryAlt, _landingCoordinate, exitAlt);
}

bool VTOLLandingComplexItem::load(const QJsonObject& complexObject, int sequenceNumber, QString& errorString)
{
    int version = 0;
    // Only version 1 is accepted; otherwise loading stops before _load() is reached.
    if (!_loadVersion(complexObject, { jsonVersion }, version, errorString)) {
        return false;
    }
    return _load(complexObject, sequenceNumber, false /* useDeprecatedRelAltKeys */, errorString);
}
