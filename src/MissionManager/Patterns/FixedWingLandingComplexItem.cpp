/*
 * Ties the glide slope of a fixed-wing landing to its distance and supplies what the landing base
 * class leaves to the pattern: the land command, the flight path segments, an extra plan file key
 * and the test for downloaded land items. An edited slope becomes a distance, whose change signal
 * makes the base move the approach point; the base then asks for the slope back through
 * _calcGlideSlope. The shared _ignoreRecalcSignals flag keeps that answer from starting another
 * round.
 */
#include "FixedWingLandingComplexItem.h"

#include "FlightPathSegment.h"
#include "JsonHelper.h"
#include "MissionItem.h"
#include "PlanItemsResources.h"
#include "QmlObjectListModel.h"
#include "VntLoggingCategory.h"


#include <cmath>

VNT_LOGGING_CATEGORY(FixedWingLandingComplexItemLog, "FixedWingLandingComplexItemLog")

FactMetaData::NameToMetaDataMap_t FixedWingLandingComplexItem::_metaDataMap;

namespace {

constexpr double fwDegreesToRadians = 0.017453292519943295;
constexpr double fwRadiansToDegrees = 57.29577951308232;

} // namespace

FixedWingLandingComplexItem::FixedWingLandingComplexItem(PlanMasterController* masterController, bool flyView, QObject* parent)
    : LandingComplexItem(masterController, flyView, parent)
{
    initPlanItemResources();
    // The map is static: the first item fills it and later items reuse its metadata.
    if (_metaDataMap.isEmpty()) {
        _metaDataMap = FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/FWLandingPattern.FactMetaData.json"), nullptr);
    }
    const QString group = QString::fromLatin1(settingsGroup);
    // The facts must exist before _init, which connects to their signals.
    _createCommonFacts(group, _metaDataMap);
    _glideSlopeFact         = _createFact(group, _metaDataMap, "GlideSlope");
    _valueSetIsDistanceFact = _createFact(group, _metaDataMap, "ValueSetIsDistance");

    _editorQml = QStringLiteral("qrc:/qml/FWLandingPatternEditor.qml");
    _setIsIncomplete(false);

    _init();

    // The slope has no dirty connection of its own: an edit that moves the pattern changes the
    // landing distance, and that marks the item.
    connect(_glideSlopeFact,         &Fact::valueChanged, this, &FixedWingLandingComplexItem::_glideSlopeChanged);
    connect(_valueSetIsDistanceFact, &Fact::valueChanged, this, &FixedWingLandingComplexItem::_setDirty);

    if (_valueSetIsDistanceFact->rawValue().toBool()) {
        _recalcFromHeadingAndDistanceChange();
    } else {
        _glideSlopeChanged();
    }
    // The calculation above may have written the distance and so marked the new item dirty.
    setDirty(false);
}

LandingComplexItem* FixedWingLandingComplexItem::_createItem(PlanMasterController* masterController, bool flyView, QObject* parent)
{
    return new FixedWingLandingComplexItem(masterController, flyView, parent);
}

bool FixedWingLandingComplexItem::_isValidLandItem(const MissionItem& missionItem)
{
    // _isLandItemOf covers the command, the frame and param1 to param3; param4 is left to the
    // pattern.
    return _isLandItemOf(missionItem, cmdNavLand) && missionItem.param4() == 0;
}

bool FixedWingLandingComplexItem::scanForItem(QmlObjectListModel* visualItems, bool flyView, PlanMasterController* masterController)
{
    return _scanForItem(visualItems, flyView, masterController, &FixedWingLandingComplexItem::_isValidLandItem,
                        &FixedWingLandingComplexItem::_createItem);
}

MissionItem* FixedWingLandingComplexItem::_createLandItem(int seqNum, bool altRel, double lat, double lon, double alt, QObject* parent)
{
    return new MissionItem(seqNum, cmdNavLand, altRel ? frameGlobalRelAlt : frameGlobal,
                           0.0, 0.0, 0.0, 0.0, lat, lon, alt, true, false, parent);
}

void FixedWingLandingComplexItem::_glideSlopeChanged()
{
    if (_ignoreRecalcSignals) {
        return;
    }
    const double altitudeDifference = _finalApproachAltitudeFact->rawValue().toDouble() - _landingAltitudeFact->rawValue().toDouble();
    const double glideSlope = _glideSlopeFact->rawValue().toDouble();
    // An approach at 40 m, a landing at 0 m and a slope of 8 degrees give 40 / 0.1405, about 285
    // m.
    const double distance = altitudeDifference / std::tan(glideSlope * fwDegreesToRadians);
    // A flat slope or a landing point above the approach gives no distance
    // to fly: the approach stays where it is.
    if (std::isfinite(distance) && distance > 0) {
        _landingDistanceFact->setRawValue(distance);
    }
}

void FixedWingLandingComplexItem::_calcGlideSlope()
{
    // The inverse of _glideSlopeChanged: 40 m of height over 300 m give atan(0.133), about 7.6
    // degrees. The base calls this with _ignoreRecalcSignals up, as the write would otherwise set
    // the distance again.
    const double altitudeDifference = _finalApproachAltitudeFact->rawValue().toDouble() - _landingAltitudeFact->rawValue().toDouble();
    const double distance = _landingDistanceFact->rawValue().toDouble();
    _glideSlopeFact->setRawValue(std::atan(altitudeDifference / distance) * fwRadiansToDegrees);
}

void FixedWingLandingComplexItem::moveLandingPosition(const QGeoCoordinate& coordinate)
{
    // Once a landing point is set, setLandingCoordinate holds the approach point and rewrites both
    // facts. Writing the saved values back moves the approach point instead; after the second
    // write both hold again.
    const QVariant heading  = _landingHeadingFact->rawValue();
    const QVariant distance = _landingDistanceFact->rawValue();
    setLandingCoordinate(coordinate);
    _landingHeadingFact->setRawValue(heading);
    _landingDistanceFact->setRawValue(distance);
}

void FixedWingLandingComplexItem::_addPatternFlightPathSegments(double entryAlt, double exitAlt)
{
    // The first leg runs level from the circle's centre to the tangent point, so the whole descent
    // falls to the second.
    if (_useLoiterToAltFact->rawValue().toBool()) {
        _addFlightPathSegment(FlightPathSegment::SegmentTypeGeneric, _finalApproachCoordinate, entryAlt, _loiterTangentCoordinate, entryAlt);
        _addFlightPathSegment(FlightPathSegment::SegmentTypeLand, _loiterTangentCoordinate, entryAlt, _landingCoordinate, exitAlt);
    } else {
        _addFlightPathSegment(FlightPathSegment::SegmentTypeLand, _finalApproachCoordinate, entryAlt, _landingCoordinate, exitAlt);
    }
}

void FixedWingLandingComplexItem::_saveExtraFields(QJsonObject& saveObject)
{
    saveObject[QLatin1String(jsonValueSetIsDistanceKey)] = _valueSetIsDistanceFact->rawValue().toBool();
}

bool FixedWingLandingComplexItem::load(const QJsonObject& complexObject, int sequenceNumber, QString& errorString)
{
    int version = 0;
    if (!_loadVersion(complexObject, { 1, 2 }, version, errorString)) {
        return false;
    }
    // Version 1 is read without the flag, as set by distance, and with a separate relative flag
    // for each altitude.
    if (version == 1) {
        _valueSetIsDistanceFact->setRawValue(true);
        return _load(complexObject, sequenceNumber, true /* useDeprecatedRelAltKeys */, errorString);
    }
    const QList<JsonHelper::KeyValidateInfo> keyInfo = {
        { jsonValueSetIsDistanceKey, QJsonValue::Bool, true },
    };
    if (!JsonHelper::validateKeys(complexObject, keyInfo, errorString)) {
        return false;
    }
    _valueSetIsDistanceFact->setRawValue(complexObject[QLatin1String(jsonValueSetIsDistanceKey)].toBool());
    return _load(complexObject, sequenceNumber, false /* useDeprecatedRelAltKeys */, errorString);
}
