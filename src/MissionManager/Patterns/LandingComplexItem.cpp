/*
 * Keeps the shape of a landing pattern consistent and turns it into mission items and plan file
 * entries and back. The landing, approach and tangent points are tied to the heading, distance and
 * radius facts: a change on one side recalculates the other, with _ignoreRecalcSignals held up so
 * that the results don't start another round. Nothing is recalculated until _landingCoordSet is
 * up. A derived class creates the facts first, then calls _init to connect them, and supplies the
 * land command and the flight path segments. appendMissionItems and _scanForItem must agree on the
 * order and parameters of the items.
 */
#include "LandingComplexItem.h"

#include "CameraSection.h"
#include "FlightPathSegment.h"
#include "JsonHelper.h"
#include "MissionController.h"
#include "MissionItem.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "SimpleMissionItem.h"
#include "TakeoffMissionItem.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QMetaMethod>

#include <cmath>

VNT_LOGGING_CATEGORY(LandingComplexItemLog, "LandingComplexItemLog")

namespace {

constexpr double radiansToDegrees = 57.29577951308232;

// The approach and land items of a downloaded sequence, read through the
// simple item that carries them.
const MissionItem* simpleMissionItemAt(QmlObjectListModel* visualItems, int index)
{
    // The scan steps back from the end of the list and may run off its start. With only a video
    // stop, an approach and a land item, the land start is looked for at index -1, and the null
    // returned ends the scan.
    if (index < 0 || index >= visualItems->count()) {
        return nullptr;
    }
    auto* item = visualItems->value<SimpleMissionItem*>(index);
    return item ? &item->missionItem() : nullptr;
}

bool allParamsZero(const MissionItem& item)
{
    // Exact comparison on purpose: a NaN in one of the parameters makes the item fail the test.
    return item.param1() == 0 && item.param2() == 0 && item.param3() == 0 && item.param4() == 0
        && item.param5() == 0 && item.param6() == 0 && item.param7() == 0;
}

} // namespace

LandingComplexItem::LandingComplexItem(PlanMasterController* masterController, bool flyView, QObject* parent)
    : ComplexMissionItem(masterController, flyView, parent)
{
    // Queued, so that the segments are rebuilt from the event loop once the current change is
    // complete, not in the middle of a recalculation that emits several signals. Without an
    // application object the signal is still queued, just not registered for compression.
    connect(this, &LandingComplexItem::_updateFlightPathSegmentsSignal, this,
            &LandingComplexItem::_updateFlightPathSegmentsDontCallDirectly, Qt::QueuedConnection);
    if (vntApp()) {
        vntApp()->addCompressedSignal(QMetaMethod::fromSignal(&LandingComplexItem::_updateFlightPathSegmentsSignal));
    }
}

Fact* LandingComplexItem::_createFact(const QString& settingsGroup, const FactMetaData::NameToMetaDataMap_t& metaDataMap, const char* name)
{
    // The name must be a key of the derived class's metadata map. The item is the parent of the
    // fact and deletes it.
    return new Fact(settingsGroup, metaDataMap.value(QString::fromLatin1(name)), this);
}

void LandingComplexItem::_createCommonFacts(const QString& settingsGroup, const FactMetaData::NameToMetaDataMap_t& metaDataMap)
{
    // Has to run before _init and before any recalculation, since both use these facts without a
    // null check.
    _landingDistanceFact       = _createFact(settingsGroup, metaDataMap, "LandingDistance");
    _finalApproachAltitudeFact = _createFact(settingsGroup, metaDataMap, "FinalApproachAltitude");
    _loiterRadiusFact          = _createFact(settingsGroup, metaDataMap, "LoiterRadius");
    _loiterClockwiseFact       = _createFact(settingsGroup, metaDataMap, "LoiterClockwise");
    _landingHeadingFact        = _createFact(settingsGroup, metaDataMap, "LandingHeading");
    _landingAltitudeFact       = _createFact(settingsGroup, metaDataMap, "LandingAltitude");
    _useLoiterToAltFact        = _createFact(settingsGroup, metaDataMap, "UseLoiterToAlt");
    _stopTakingPhotosFact      = _createFact(settingsGroup, metaDataMap, "StopTakingPhotos");
    _stopTakingVideoFact       = _createFact(settingsGroup, metaDataMap, "StopTakingVideo");
}

void LandingComplexItem::_init()
{
    // Done before the connections below are made, so these writes neither mark the item dirty nor
    // announce a new last sequence number.
    if (_controllerVehicle && _controllerVehicle->apmFirmware()) {
        // ArduPilot missions carry no capture stop before a landing.
        stopTakingVideo()->setRawValue(false);
        stopTakingPhotos()->setRawValue(false);
    }

    // Heading and distance keep the landing point and move the tangent and approach points.
    connect(landingDistance(), &Fact::valueChanged, this, &LandingComplexItem::_recalcFromHeadingAndDistanceChange);
    connect(landingHeading(),  &Fact::valueChanged, this, &LandingComplexItem::_recalcFromHeadingAndDistanceChange);

    connect(loiterRadius(),    &Fact::valueChanged,    this, &LandingComplexItem::_recalcFromRadiusChange);
    connect(loiterClockwise(), &Fact::rawValueChanged, this, &LandingComplexItem::_recalcFromRadiusChange);

    // Moving a point or switching the approach type works the other way: the points stay, and
    // heading and distance follow. The recalculations emit finalApproachCoordinateChanged
    // themselves; the slot then returns at once because of the ignore flag, while the other
    // listeners below still hear the signal.
    connect(this, &LandingComplexItem::finalApproachCoordinateChanged, this, &LandingComplexItem::_recalcFromCoordinateChange);
    connect(this, &LandingComplexItem::landingCoordinateChanged,       this, &LandingComplexItem::_recalcFromCoordinateChange);
    connect(useLoiterToAlt(), &Fact::rawValueChanged,                  this, &LandingComplexItem::_recalcFromCoordinateChange);

    // Facts written by a recalculation mark the item dirty as well, so code that fills in an item
    // has to clear the flag afterwards, as _scanForItem does.
    for (Fact* fact : { finalApproachAltitude(), loiterRadius(), loiterClockwise(), landingAltitude(), landingDistance(),
                        landingHeading(), useLoiterToAlt(), stopTakingPhotos(), stopTakingVideo() }) {
        connect(fact, &Fact::valueChanged, this, &LandingComplexItem::_setDirty);
    }
    connect(this, &LandingComplexItem::finalApproachCoordinateChanged, this, &LandingComplexItem::_setDirty);
    connect(this, &LandingComplexItem::landingCoordinateChanged,       this, &LandingComplexItem::_setDirty);
    connect(this, &LandingComplexItem::altitudesAreRelativeChanged,    this, &LandingComplexItem::_setDirty);

    // The capture stops are mission items of their own, so switching one shifts the numbers of all
    // that follows this pattern.
    connect(stopTakingPhotos(), &Fact::valueChanged, this, &LandingComplexItem::_signalLastSequenceNumberChanged);
    connect(stopTakingVideo(),  &Fact::valueChanged, this, &LandingComplexItem::_signalLastSequenceNumberChanged);

    // The switch between relative and absolute changes both altitudes above sea level although
    // neither fact changes.
    connect(this, &LandingComplexItem::altitudesAreRelativeChanged, this, &LandingComplexItem::_amslEntryAltChanged);
    connect(this, &LandingComplexItem::altitudesAreRelativeChanged, this, &LandingComplexItem::_amslExitAltChanged);
    connect(finalApproachAltitude(), &Fact::valueChanged, this, &LandingComplexItem::_amslEntryAltChanged);
    connect(landingAltitude(),       &Fact::valueChanged, this, &LandingComplexItem::_amslExitAltChanged);
    // The approach is taken as the highest point of the pattern and the landing as the lowest, so
    // their signals stand in for the maximum and minimum.
    connect(this, &VisualMissionItem::amslEntryAltChanged, this, &ComplexMissionItem::maxAMSLAltitudeChanged);
    connect(this, &VisualMissionItem::amslExitAltChanged,  this, &ComplexMissionItem::minAMSLAltitudeChanged);

    // Both inputs of readyForSaveState have to announce themselves here, or a listener would keep
    // an outdated state.
    connect(this, &LandingComplexItem::landingCoordSetChanged, this, &VisualMissionItem::readyForSaveStateChanged);
    connect(this, &VisualMissionItem::wizardModeChanged,       this, &VisualMissionItem::readyForSaveStateChanged);

    connect(this, &LandingComplexItem::finalApproachCoordinateChanged, this, &ComplexMissionItem::complexDistanceChanged);
    connect(this, &LandingComplexItem::loiterTangentCoordinateChanged, this, &ComplexMissionItem::complexDistanceChanged);
    connect(this, &LandingComplexItem::landingCoordinateChanged,       this, &ComplexMissionItem::complexDistanceChanged);

    // These connections lead to the signal and not to the slot, so that each rebuild passes
    // through the queued connection made in the constructor.
    connect(this, &LandingComplexItem::loiterTangentCoordinateChanged, this, &LandingComplexItem::_updateFlightPathSegmentsSignal);
    connect(this, &LandingComplexItem::finalApproachCoordinateChanged, this, &LandingComplexItem::_updateFlightPathSegmentsSignal);
    connect(this, &LandingComplexItem::landingCoordinateChanged,       this, &LandingComplexItem::_updateFlightPathSegmentsSignal);
    connect(finalApproachAltitude(), &Fact::valueChanged,              this, &LandingComplexItem::_updateFlightPathSegmentsSignal);
    connect(landingAltitude(),       &Fact::valueChanged,              this, &LandingComplexItem::_updateFlightPathSegmentsSignal);
    connect(this, &LandingComplexItem::altitudesAreRelativeChanged,    this, &LandingComplexItem::_updateFlightPathSegmentsSignal);
    if (_missionController) {
        // Relative altitudes are drawn on top of the home altitude, so a moved home changes the
        // segments too.
        connect(_missionController, &MissionController::plannedHomePositionChanged, this, &LandingComplexItem::_updateFlightPathSegmentsSignal);
    }

    // The coordinates carry a copy of the altitude, which has to follow the fact.
    connect(finalApproachAltitude(), &Fact::valueChanged, this, &LandingComplexItem::_updateFinalApproachCoodinateAltitudeFromFact);
    connect(landingAltitude(),       &Fact::valueChanged, this, &LandingComplexItem::_updateLandingCoodinateAltitudeFromFact);

    _commonInit();
}

//-----------------------------------------------------------------------------
// Geometry

void LandingComplexItem::_recalcFromHeadingAndDistanceChange()
{
    // Without a landing point there is nothing to measure from, and with the flag up another
    // recalculation or a load is at work.
    if (!_landingCoordSet || _ignoreRecalcSignals) {
        return;
    }
    const double heading  = landingHeading()->rawValue().toDouble();
    const double distance = landingDistance()->rawValue().toDouble();
    const double radius   = loiterRadius()->rawValue().toDouble();
    const bool   clockwise = loiterClockwise()->rawValue().toBool();

    // The tangent point lies on the extended landing course, before the touchdown. Heading 0 and
    // distance 300 m put it 300 m south of the landing point.
    _loiterTangentCoordinate = _landingCoordinate.atDistanceAndAzimuth(distance, heading + 180.0);
    // The centre lies at a right angle to the course, one radius from the tangent point. With
    // heading 0 and a clockwise circle the azimuth is -180 - 90 = -270, which is east: the
    // aircraft passes the west side of the circle flying north, towards the landing point.
    _finalApproachCoordinate = _loiterTangentCoordinate.atDistanceAndAzimuth(radius, (heading - 180.0) + (clockwise ? -90.0 : 90.0));
    // The calculated point inherits the altitude of the landing point, so the approach altitude
    // has to be put back.
    _finalApproachCoordinate.setAltitude(finalApproachAltitude()->rawValue().toDouble());

    // The emitted coordinate would otherwise make _recalcFromCoordinateChange rewrite the heading
    // and distance just used. The guard above has shown the flag to be down, so it can simply be
    // lowered at the end.
    _ignoreRecalcSignals = true;
    emit loiterTangentCoordinateChanged(_loiterTangentCoordinate);
    emit finalApproachCoordinateChanged(_finalApproachCoordinate);
    emit coordinateChanged(_finalApproachCoordinate);
    _calcGlideSlope();
    _ignoreRecalcSignals = false;
}

void LandingComplexItem::_recalcFromRadiusChange()
{
    if (!_landingCoordSet || _ignoreRecalcSignals) {
        return;
    }
    const double radius   = loiterRadius()->rawValue().toDouble();
    const double heading  = landingHeading()->rawValue().toDouble();
    const double distance = landingDistance()->rawValue().toDouble();
    const bool   clockwise = loiterClockwise()->rawValue().toBool();

    _ignoreRecalcSignals = true;
    if (radius > _landingCoordinate.distanceTo(_finalApproachCoordinate)) {
        _loiterTangentCoordinate = _finalApproachCoordinate;
        landingHeading()->setRawValue(_landingCoordinate.azimuthTo(_loiterTangentCoordinate));
        emit loiterTangentCoordinateChanged(_loiterTangentCoordinate);
    } else {
        // Heading and distance stay here, so the tangent point does too and only the centre moves.
        // Landing, tangent and centre form a triangle with its right angle at the tangent: a
        // distance of 300 m and a radius of 75 m give a side of 309.2 m and an angle of 14.04
        // degrees. With heading 0 and a clockwise circle the centre lies at azimuth 165.96, the
        // same point that _recalcFromHeadingAndDistanceChange finds.
        const double landToApproach = std::sqrt(distance * distance + radius * radius);
        const double angle = std::asin(radius / landToApproach) * radiansToDegrees;
        _finalApproachCoordinate = _landingCoordinate.atDistanceAndAzimuth(landToApproach, heading + 180.0 + (clockwise ? -angle : angle));
        _finalApproachCoordinate.setAltitude(finalApproachAltitude()->rawValue().toDouble());
        emit finalApproachCoordinateChanged(_finalApproachCoordinate);
        emit coordinateChanged(_finalApproachCoordinate);
    }
    _ignoreRecalcSignals = false;
}

// Works out tangent point, heading and distance from the landing and approach points, which both
// stay where they are. Loading and scanning end with this call, because they know only the two
// points.
void LandingComplexItem::_recalcFromCoordinateChange()
{
    if (!_landingCoordSet || _ignoreRecalcSignals) {
        return;
    }
    const double radius    = loiterRadius()->rawValue().toDouble();
    const bool   clockwise = loiterClockwise()->rawValue().toBool();
    const double landToApproach = _landingCoordinate.distanceTo(_finalApproachCoordinate);
    const double azimuth = _landingCoordinate.azimuthTo(_finalApproachCoordinate);

    double distance;
    // Coinciding points (a file may hold them) have no approach direction:
    // the tangent stays on them rather than becoming NaN.
    if (radius > landToApproach || landToApproach == 0) {
        _loiterTangentCoordinate = _finalApproachCoordinate;
        distance = _landingCoordinate.distanceTo(_loiterTangentCoordinate);
    } else {
        // The same triangle, solved from its longest side. An approach point 125 m due south and a
        // radius of 75 m give asin(0.6) = 36.87 degrees and a distance of 100 m; clockwise, the
        // tangent point lies at azimuth 216.87 and the landing heading is about 36.87. The branch
        // above takes a landing point inside the circle, where no tangent exists and asin would be
        // given a value above 1.
        const double angle = std::asin(radius / landToApproach) * radiansToDegrees;
        distance = std::sqrt(landToApproach * landToApproach - radius * radius);
        _loiterTangentCoordinate = _landingCoordinate.atDistanceAndAzimuth(distance, azimuth + (clockwise ? angle : -angle));
    }
    const double heading = _loiterTangentCoordinate.azimuthTo(_landingCoordinate);

    // Each of the two writes would otherwise start _recalcFromHeadingAndDistanceChange and move
    // the approach point, the first even with the new heading and the old distance.
    _ignoreRecalcSignals = true;
    landingHeading()->setRawValue(heading);
    landingDistance()->setRawValue(distance);
    emit loiterTangentCoordinateChanged(_loiterTangentCoordinate);
    _calcGlideSlope();
    _ignoreRecalcSignals = false;
}

// An altitude change moves nothing on the map: the coordinate signals go out
// with recalculation ignored, so that heading, distance and glide slope stay.
void LandingComplexItem::_updateFinalApproachCoodinateAltitudeFromFact()
{
    _finalApproachCoordinate.setAltitude(finalApproachAltitude()->rawValue().toDouble());
    // The old state is restored rather than cleared because _load and _scanForItem write the
    // altitude facts with the flag already up. Lowering it here would let their next writes
    // recalculate from a half-filled item.
    const bool ignoring = _ignoreRecalcSignals;
    _ignoreRecalcSignals = true;
    emit finalApproachCoordinateChanged(_finalApproachCoordinate);
    emit coordinateChanged(_finalApproachCoordinate);
    _ignoreRecalcSignals = ignoring;
}

void LandingComplexItem::_updateLandingCoodinateAltitudeFromFact()
{
    _landingCoordinate.setAltitude(landingAltitude()->rawValue().toDouble());
    // Saved and restored for the same reason as in the approach altitude slot.
    const bool ignoring = _ignoreRecalcSignals;
    _ignoreRecalcSignals = true;
    emit landingCoordinateChanged(_landingCoordinate);
    _ignoreRecalcSignals = ignoring;
}

// Leaves the altitude fact alone even if the coordinate brings an altitude. Saving and the mission
// items take the altitude from the fact.
void LandingComplexItem::setFinalApproachCoordinate(const QGeoCoordinate& coordinate)
{
    if (coordinate != _finalApproachCoordinate) {
        _finalApproachCoordinate = coordinate;
        emit coordinateChanged(coordinate);
        emit finalApproachCoordinateChanged(coordinate);
    }
}

void LandingComplexItem::setLandingCoordinate(const QGeoCoordinate& coordinate)
{
    if (coordinate == _landingCoordinate) {
        return;
    }
    _landingCoordinate = coordinate;
    // With the pattern already placed, the signal leads to _recalcFromCoordinateChange: the
    // approach point stays, and heading and distance change.
    if (_landingCoordSet) {
        emit exitCoordinateChanged(coordinate);
        emit landingCoordinateChanged(coordinate);
    } else {
        // On first placement the approach point has yet to be worked out, so nothing may be
        // derived from it. It is placed from the heading and distance facts instead.
        _ignoreRecalcSignals = true;
        emit exitCoordinateChanged(coordinate);
        emit landingCoordinateChanged(coordinate);
        // Must be up before the recalculation below, which returns at once without it.
        // landingCoordSetChanged goes out last, when listeners find a complete pattern.
        _landingCoordSet = true;
        _ignoreRecalcSignals = false;
        _recalcFromHeadingAndDistanceChange();
        emit landingCoordSetChanged(true);
    }
}

void LandingComplexItem::setAltitudesAreRelative(bool altitudesAreRelative)
{
    if (altitudesAreRelative != _altitudesAreRelative) {
        _altitudesAreRelative = altitudesAreRelative;
        emit altitudesAreRelativeChanged(_altitudesAreRelative);
    }
}

// Takes the direction from the launch point to the takeoff point, so that the landing runs the
// same way as the takeoff. Writing the fact moves the approach point. Without a takeoff item that
// has a position the heading stays.
void LandingComplexItem::setLandingHeadingToTakeoffHeading()
{
    TakeoffMissionItem* takeoffItem = _missionController ? _missionController->takeoffMissionItem() : nullptr;
    if (takeoffItem && takeoffItem->specifiesCoordinate()) {
        landingHeading()->setRawValue(takeoffItem->launchCoordinate().azimuthTo(takeoffItem->coordinate()));
    }
}

//-----------------------------------------------------------------------------
// Plan item interface

double LandingComplexItem::_plannedHomeAltitude() const
{
    if (!_missionController) {
        return 0;
    }
    // A home position without an altitude reports NaN, which would spread to the entry and exit
    // altitudes and to the flight path segments.
    const double altitude = _missionController->plannedHomePosition().altitude();
    return std::isnan(altitude) ? 0 : altitude;
}

// An approach at 40 m with home at 500 m gives 540 m when altitudes are relative and 40 m when
// they are absolute.
double LandingComplexItem::amslEntryAlt() const
{
    return finalApproachAltitude()->rawValue().toDouble() + (_altitudesAreRelative ? _plannedHomeAltitude() : 0);
}

double LandingComplexItem::amslExitAlt() const
{
    return landingAltitude()->rawValue().toDouble() + (_altitudesAreRelative ? _plannedHomeAltitude() : 0);
}

// Straight lines only: centre to tangent point, then to the landing point. A radius of 75 m and a
// distance of 300 m count as 375 m; turns flown on the circle while descending are not in it.
double LandingComplexItem::complexDistance() const
{
    return _finalApproachCoordinate.distanceTo(_loiterTangentCoordinate) + _loiterTangentCoordinate.distanceTo(_landingCoordinate);
}

double LandingComplexItem::greatestDistanceTo(const QGeoCoordinate& other) const
{
    return qMax(_landingCoordinate.distanceTo(other), _finalApproachCoordinate.distanceTo(other));
}

void LandingComplexItem::setDirty(bool dirty)
{
    if (_dirty != dirty) {
        _dirty = dirty;
        emit dirtyChanged(_dirty);
    }
}

// A slot without arguments, so that signals with different arguments can all connect to it.
void LandingComplexItem::_setDirty()
{
    setDirty(true);
}

void LandingComplexItem::setSequenceNumber(int sequenceNumber)
{
    if (_sequenceNumber != sequenceNumber) {
        _sequenceNumber = sequenceNumber;
        emit sequenceNumberChanged(sequenceNumber);
        emit lastSequenceNumberChanged(lastSequenceNumber());
    }
}

void LandingComplexItem::_signalLastSequenceNumberChanged()
{
    emit lastSequenceNumberChanged(lastSequenceNumber());
}

// Must match what appendMissionItems writes. Starting at 10 with both stops: land start 10, photo
// stop 11 and 12, video stop 13, approach 14, land 15. Without stops the last number is 12.
int LandingComplexItem::lastSequenceNumber() const
{
    // Land start, approach and land, plus the capture stops.
    return _sequenceNumber + 2
        + (stopTakingPhotos()->rawValue().toBool() ? 2 : 0)
        + (stopTakingVideo()->rawValue().toBool() ? 1 : 0);
}

// A pattern still being set up in the wizard counts as incomplete even when its landing point is
// placed.
VisualMissionItem::ReadyForSaveState LandingComplexItem::readyForSaveState() const
{
    return (_landingCoordSet && !_wizardMode) ? ReadyForSave : NotReadyForSaveData;
}

// Only the approach altitude follows; the landing altitude belongs to the ground at the touchdown
// point.
void LandingComplexItem::applyNewAltitude(double newAltitude)
{
    finalApproachAltitude()->setRawValue(newAltitude);
}

// The order is land start, photo stop, video stop, approach, land. _scanForItem walks it backwards
// and checks the fixed parameters, so a change here needs the same change there, and in
// lastSequenceNumber if the number of items differs.
void LandingComplexItem::appendMissionItems(QList<MissionItem*>& items, QObject* missionItemParent)
{
    int seqNum = _sequenceNumber;

    items.append(new MissionItem(seqNum++, cmdDoLandStart, frameMission, 0, 0, 0, 0, 0, 0, 0, true, false, missionItemParent));

    if (stopTakingPhotos()->rawValue().toBool()) {
        CameraSection::appendStopTakingPhotos(items, seqNum, missionItemParent);
    }
    if (stopTakingVideo()->rawValue().toBool()) {
        CameraSection::appendStopTakingVideo(items, seqNum, missionItemParent);
    }

    const int    frame    = _altitudesAreRelative ? frameGlobalRelAlt : frameGlobal;
    // The altitude goes through the wire's single precision here already, so
    // that a downloaded pattern compares equal to the planned one.
    const double approachAltitude = static_cast<float>(finalApproachAltitude()->rawValue().toDouble());
    if (useLoiterToAlt()->rawValue().toBool()) {
        // The sign of the radius carries the direction: 75 is clockwise, -75 counterclockwise. The
        // scan splits it again into a magnitude and a direction.
        const double radius = loiterRadius()->rawValue().toDouble() * (loiterClockwise()->rawValue().toBool() ? 1.0 : -1.0);
        items.append(new MissionItem(seqNum++, cmdNavLoiterToAlt, frame,
                                     1.0, radius, 0.0, 1.0,
                                     _finalApproachCoordinate.latitude(), _finalApproachCoordinate.longitude(), approachAltitude,
                                     true, false, missionItemParent));
    } else {
        // The scan recognises this form by the NaN in param4, which it has to test with isnan
        // because NaN equals nothing, itself included.
        items.append(new MissionItem(seqNum++, cmdNavWaypoint, frame,
                                     0, 0, 0, qQNaN(),
                                     _finalApproachCoordinate.latitude(), _finalApproachCoordinate.longitude(), approachAltitude,
                                     true, false, missionItemParent));
    }

    // The derived class picks the land command and its parameters; what it creates here has to
    // pass its own test for land items in the scan.
    items.append(_createLandItem(seqNum, _altitudesAreRelative, _landingCoordinate.latitude(), _landingCoordinate.longitude(),
                                 landingAltitude()->rawValue().toDouble(), missionItemParent));
}

void LandingComplexItem::_updateFlightPathSegmentsDontCallDirectly()
{
    // The count belongs to the segments about to be deleted, so it starts again from zero.
    // Listeners hear false first, and true only if the count is above zero once the new segments
    // are in.
    if (_cTerrainCollisionSegments != 0) {
        _cTerrainCollisionSegments = 0;
        emit terrainCollisionChanged(false);
    }

    // The reset brackets the deletion and the refill, so a view of the list takes up the new
    // segments in one step.
    _flightPathSegments.beginReset();
    _flightPathSegments.clearAndDeleteContents();
    _addPatternFlightPathSegments(amslEntryAlt(), amslExitAlt());
    _flightPathSegments.endReset();

    if (_cTerrainCollisionSegments > 0) {
        emit terrainCollisionChanged(true);
    }
    if (_missionController) {
        emit _missionController->recalcTerrainProfile();
    }
}

//-----------------------------------------------------------------------------
// A downloaded landing sequence

bool LandingComplexItem::_isLandItemOf(const MissionItem& missionItem, int command)
{
    // The frame is limited to the two that appendMissionItems uses for land items. param4 is not
    // looked at here, since its meaning differs between land commands.
    return missionItem.command() == command
        && (missionItem.frame() == frameGlobalRelAlt || missionItem.frame() == frameGlobal)
        && missionItem.param1() == 0 && missionItem.param2() == 0 && missionItem.param3() == 0;
}

// Replaces a landing sequence at the end of the list with one item made by createItemFunc. It
// reads from the last item backwards, and until every part has matched it changes nothing, so a
// return of false leaves the list as it was.
bool LandingComplexItem::_scanForItem(QmlObjectListModel* visualItems, bool flyView, PlanMasterController* masterController,
                                      IsLandItemFunc isLandItemFunc, CreateItemFunc createItemFunc)
{
    if (!visualItems) {
        return false;
    }
    qCDebug(LandingComplexItemLog) << "VTOLLandingComplexItem::scanForItem count" << visualItems->count();

    const int count = visualItems->count();
    // Land start, approach and land are the least a pattern consists of.
    if (count < 3) {
        return false;
    }

    // ArduPilot rewrites parts of the sequence when it stores it: the land
    // start comes back in frame 0, the loiter's heading flag (param1) as 0 and
    // the land item's param4 as 1. On its vehicles those forms count as ours.
    Vehicle* vehicle = masterController ? masterController->controllerVehicle() : nullptr;
    const bool ardupilot = vehicle && vehicle->apmFirmware();

    const MissionItem* land = simpleMissionItemAt(visualItems, count - 1);
    if (!land) {
        return false;
    }
    bool landMatches = isLandItemFunc(*land);
    if (!landMatches && ardupilot && land->command() == cmdNavLand && land->param4() == 1) {
        // The test runs on a copy with param4 put back to 0, so the remaining conditions are still
        // checked and the downloaded item keeps its value.
        MissionItem asPlanned(*land);
        asPlanned.setParam4(0);
        landMatches = isLandItemFunc(asPlanned);
    }
    if (!landMatches) {
        return false;
    }
    const int landFrame = land->frame();

    const MissionItem* approach = simpleMissionItemAt(visualItems, count - 2);
    // The pattern has a single relative or absolute setting, so two items in different frames
    // can't be folded into it.
    if (!approach || approach->frame() != landFrame) {
        return false;
    }
    bool useLoiterToAlt;
    // param2 is not compared for a loiter, because it holds the radius. For a waypoint the
    // position is checked for NaN, since the approach point is taken from it.
    const bool headingFlagMatches = approach->param1() == 1 || (ardupilot && approach->param1() == 0);
    if (approach->command() == cmdNavLoiterToAlt
        && headingFlagMatches && approach->param3() == 0 && approach->param4() == 1) {
        useLoiterToAlt = true;
    } else if (approach->command() == cmdNavWaypoint
               && approach->param1() == 0 && approach->param2() == 0 && approach->param3() == 0
               && std::isnan(approach->param4()) && !std::isnan(approach->param5()) && !std::isnan(approach->param6())) {
        useLoiterToAlt = false;
    } else {
        return false;
    }

    int scanIndex = count - 2;
    // Asked not to remove anything: the land start has yet to be checked, and the sequence may
    // still turn out to be something else.
    const bool stopVideo = CameraSection::scanStopTakingVideo(visualItems, count - 3, false /* removeScannedItems */);
    if (stopVideo) {
        scanIndex = count - 3;
    }
    // The photo stop takes two items and the video stop one. In a list of 8 with both, land is at
    // 7, approach at 6 and video at 5, so scanIndex is 5, the photo stop starts at 3 and the land
    // start is at 2. With neither, scanIndex stays 6 and the land start is at 5.
    const bool stopPhotos = CameraSection::scanStopTakingPhotos(visualItems, scanIndex - 2, false /* removeScannedItems */);
    const int landStartIndex = stopPhotos ? scanIndex - 3 : scanIndex - 1;

    const MissionItem* landStart = simpleMissionItemAt(visualItems, landStartIndex);
    const bool landStartFrameMatches = landStart
        && (landStart->frame() == frameMission || (ardupilot && landStart->frame() == frameGlobal));
    // Other land starts may carry parameters that this pattern has no place for, so only the
    // all-zero form is folded.
    if (!landStart || landStart->command() != cmdDoLandStart || !landStartFrameMatches || !allParamsZero(*landStart)) {
        return false;
    }

    // Everything matched: take the values before the simple items go.
    const bool   altitudesAreRelative = landFrame == frameGlobalRelAlt;
    const double approachLat  = approach->param5();
    const double approachLon  = approach->param6();
    const double approachAlt  = approach->param7();
    const double loiterParam2 = approach->param2();
    const double landLat      = land->param5();
    const double landLon      = land->param6();
    const double landAlt      = land->param7();

    // Between 3 and 6 items, taken off one at a time from the end, which leaves the indices of the
    // items before the pattern unchanged.
    const int removeCount = 3 + (stopPhotos ? 2 : 0) + (stopVideo ? 1 : 0);
    for (int i = 0; i < removeCount; i++) {
        visualItems->removeAt(visualItems->count() - 1)->deleteLater();
    }

    LandingComplexItem* item = createItemFunc(masterController, flyView, visualItems);
    // Up while the values arrive one by one; a recalculation in between would mix downloaded
    // values with defaults.
    item->_ignoreRecalcSignals = true;
    item->setAltitudesAreRelative(altitudesAreRelative);
    item->setFinalApproachCoordinate(QGeoCoordinate(approachLat, approachLon, approachAlt));
    item->finalApproachAltitude()->setRawValue(approachAlt);
    item->useLoiterToAlt()->setRawValue(useLoiterToAlt);
    if (useLoiterToAlt) {
        // A param2 of -75 becomes a radius of 75 m flown counterclockwise.
        item->loiterRadius()->setRawValue(std::fabs(loiterParam2));
        item->loiterClockwise()->setRawValue(loiterParam2 > 0);
    }
    // Assigned directly because setLandingCoordinate would treat this as the first placement: it
    // would lower the ignore flag and move the approach point to the default heading and distance.
    item->_landingCoordinate = QGeoCoordinate(landLat, landLon, landAlt);
    item->landingAltitude()->setRawValue(landAlt);
    item->stopTakingPhotos()->setRawValue(stopPhotos);
    item->stopTakingVideo()->setRawValue(stopVideo);

    item->_landingCoordSet = true;
    item->_ignoreRecalcSignals = false;
    // Now that both points are in, heading, distance and tangent point are derived from them. The
    // writes have marked the item dirty, which is cleared because it matches what was downloaded.
    item->_recalcFromCoordinateChange();
    item->setDirty(false);

    visualItems->append(item);
    return true;
}

//-----------------------------------------------------------------------------
// Plan files

void LandingComplexItem::save(QJsonArray& missionItems)
{
    // Heading, landing distance and tangent point are not written, since _load derives them again
    // from the two points and the radius.
    QJsonObject saveObject;
    saveObject[QLatin1String(JsonHelper::jsonVersionKey)] = _jsonVersion();
    saveObject[QStringLiteral("type")]            = QStringLiteral("ComplexItem");
    saveObject[QStringLiteral("complexItemType")] = QLatin1String(_jsonComplexItemTypeValue());

    // Copies take their altitude from the facts, because a coordinate set from outside may hold a
    // different one or none.
    QGeoCoordinate approach = _finalApproachCoordinate;
    approach.setAltitude(finalApproachAltitude()->rawValue().toDouble());
    QGeoCoordinate land = _landingCoordinate;
    land.setAltitude(landingAltitude()->rawValue().toDouble());

    QJsonValue jsonCoordinate;
    JsonHelper::saveGeoCoordinate(approach, true /* writeAltitude */, jsonCoordinate);
    saveObject[jsonLandingApproachCoordinateKey] = jsonCoordinate;
    JsonHelper::saveGeoCoordinate(land, true /* writeAltitude */, jsonCoordinate);
    saveObject[jsonLandCoordinateKey] = jsonCoordinate;

    saveObject[jsonLoiterRadiusKey]         = loiterRadius()->rawValue().toDouble();
    saveObject[jsonStopTakingPhotosKey]     = stopTakingPhotos()->rawValue().toBool();
    saveObject[jsonStopTakingVideoKey]      = stopTakingVideo()->rawValue().toBool();
    saveObject[jsonLoiterClockwiseKey]      = loiterClockwise()->rawValue().toBool();
    saveObject[jsonUseLoiterToAltKey]       = useLoiterToAlt()->rawValue().toBool();
    saveObject[jsonAltitudesAreRelativeKey] = _altitudesAreRelative;
    // Comes after the common keys, so a derived class finds them in the object when it adds its
    // own.
    _saveExtraFields(saveObject);
    missionItems.append(saveObject);
}

bool LandingComplexItem::_loadVersion(const QJsonObject& complexObject, const QList<int>& supportedVersions, int& version,
                                      QString& errorString) const
{
    const QList<JsonHelper::KeyValidateInfo> versionInfo = {
        { JsonHelper::jsonVersionKey, QJsonValue::Double, true },
    };
    if (!JsonHelper::validateKeys(complexObject, versionInfo, errorString)) {
        return false;
    }
    // A number that is not whole is read as 0: version 2.5 is refused as version 0, unless 0 were
    // in the supported list.
    version = complexObject[QLatin1String(JsonHelper::jsonVersionKey)].toInt();
    if (!supportedVersions.contains(version)) {
        errorString = tr("%1 complex item version %2 not supported").arg(QString::fromLatin1(_jsonComplexItemTypeValue())).arg(version);
        return false;
    }
    return true;
}

bool LandingComplexItem::_load(const QJsonObject& complexObject, int sequenceNumber, bool useDeprecatedRelAltKeys, QString& errorString)
{
    static const char* const typeKey            = "type";
    static const char* const complexItemTypeKey = "complexItemType";

    // Optional keys that are absent get their values further down: a loiter approach, and no
    // capture stops.
    const QList<JsonHelper::KeyValidateInfo> keyInfoList = {
        { JsonHelper::jsonVersionKey,         QJsonValue::Double, true },
        { typeKey,                            QJsonValue::String, true },
        { complexItemTypeKey,                 QJsonValue::String, true },
        { jsonLoiterRadiusKey,                QJsonValue::Double, true },
        { jsonLoiterClockwiseKey,             QJsonValue::Bool,   true },
        { jsonLandCoordinateKey,              QJsonValue::Array,  true },
        { jsonLoiterCoordinateKey,            QJsonValue::Array,  false },
        { jsonLandingApproachCoordinateKey,   QJsonValue::Array,  false },
        { jsonStopTakingPhotosKey,            QJsonValue::Bool,   false },
        { jsonStopTakingVideoKey,             QJsonValue::Bool,   false },
        { jsonUseLoiterToAltKey,              QJsonValue::Bool,   false },
    };
    if (!JsonHelper::validateKeys(complexObject, keyInfoList, errorString)) {
        return false;
    }
    // The approach point may stand under either of two keys, so the list above can't demand one of
    // them. When both are missing, the check below is run to obtain its error text.
    if (!complexObject.contains(QLatin1String(jsonLoiterCoordinateKey))
        && !complexObject.contains(QLatin1String(jsonLandingApproachCoordinateKey))) {
        const QList<JsonHelper::KeyValidateInfo> approachInfo = {
            { jsonLandingApproachCoordinateKey, QJsonValue::Array, true },
        };
        if (!JsonHelper::validateKeys(complexObject, approachInfo, errorString)) {
            return false;
        }
    }

    const QString itemType        = complexObject[QLatin1String(typeKey)].toString();
    const QString complexItemType = complexObject[QLatin1String(complexItemTypeKey)].toString();
    if (itemType != QLatin1String("ComplexItem") || complexItemType != QLatin1String(_jsonComplexItemTypeValue())) {
        errorString = tr("%1 does not support loading this complex mission item type: %2:%3")
                          .arg(QCoreApplication::applicationName(), itemType, complexItemType);
        return false;
    }

    setSequenceNumber(sequenceNumber);
    // From here the item is being changed, and each early return has to lower the flag again;
    // otherwise the item would ignore every later edit of its geometry.
    _ignoreRecalcSignals = true;

    if (useDeprecatedRelAltKeys) {
        const QList<JsonHelper::KeyValidateInfo> relAltInfo = {
            { jsonLoiterAltitudeRelativeKey, QJsonValue::Bool, true },
            { jsonLandAltitudeRelativeKey,   QJsonValue::Bool, true },
        };
        if (!JsonHelper::validateKeys(complexObject, relAltInfo, errorString)) {
            _ignoreRecalcSignals = false;
            return false;
        }
        const bool loiterRelative = complexObject[QLatin1String(jsonLoiterAltitudeRelativeKey)].toBool();
        const bool landRelative   = complexObject[QLatin1String(jsonLandAltitudeRelativeKey)].toBool();
        // The file has one flag for each altitude, the item only one for both. If they differ,
        // relative is used with the numbers unchanged, which shifts the altitude that was absolute
        // by the home altitude, so the operator is told.
        if (loiterRelative == landRelative) {
            setAltitudesAreRelative(loiterRelative);
        } else {
            setAltitudesAreRelative(true);
            if (vntApp()) {
                vntApp()->showAppMessage(tr("Fixed Wing Landing Pattern: "
                                            "Setting the loiter and landing altitudes with different settings for altitude relative is no longer supported. "
                                            "Both have been set to relative altitude. Be sure to adjust/check your plan prior to flight."));
            }
        }
    } else {
        const QList<JsonHelper::KeyValidateInfo> relAltInfo = {
            { jsonAltitudesAreRelativeKey, QJsonValue::Bool, true },
        };
        if (!JsonHelper::validateKeys(complexObject, relAltInfo, errorString)) {
            _ignoreRecalcSignals = false;
            return false;
        }
        setAltitudesAreRelative(complexObject[QLatin1String(jsonAltitudesAreRelativeKey)].toBool());
    }

    // If a file holds both keys, the landing approach key wins over the loiter key.
    const QLatin1String approachKey(complexObject.contains(QLatin1String(jsonLandingApproachCoordinateKey))
                                        ? jsonLandingApproachCoordinateKey : jsonLoiterCoordinateKey);
    QGeoCoordinate approach;
    QGeoCoordinate land;
    // Both points are read into locals first, so an unreadable second one doesn't leave the item
    // with one new point and one old.
    if (!JsonHelper::loadGeoCoordinate(complexObject[approachKey], true /* altitudeRequired */, approach, errorString)
        || !JsonHelper::loadGeoCoordinate(complexObject[QLatin1String(jsonLandCoordinateKey)], true /* altitudeRequired */, land, errorString)) {
        _ignoreRecalcSignals = false;
        return false;
    }
    // The point goes in before its altitude fact, whose slot emits the coordinate and would
    // otherwise send out the old position.
    _finalApproachCoordinate = approach;
    finalApproachAltitude()->setRawValue(approach.altitude());
    _landingCoordinate = land;
    landingAltitude()->setRawValue(land.altitude());

    loiterRadius()->setRawValue(complexObject[QLatin1String(jsonLoiterRadiusKey)].toDouble());
    loiterClockwise()->setRawValue(complexObject[QLatin1String(jsonLoiterClockwiseKey)].toBool());
    useLoiterToAlt()->setRawValue(complexObject[QLatin1String(jsonUseLoiterToAltKey)].toBool(true));
    stopTakingPhotos()->setRawValue(complexObject[QLatin1String(jsonStopTakingPhotosKey)].toBool(false));
    stopTakingVideo()->setRawValue(complexObject[QLatin1String(jsonStopTakingVideoKey)].toBool(false));

    _calcGlideSlope();

    // The recalculation needs _landingCoordSet up and the ignore flag down. The earlier state is
    // kept so that landingCoordSetChanged is emitted only on a real change, not when a placed
    // pattern is loaded again.
    const bool wasSet = _landingCoordSet;
    _landingCoordSet = true;
    _ignoreRecalcSignals = false;
    _recalcFromCoordinateChange();
    // The recalculation announces the tangent point but not the approach point, which it leaves in
    // place, so its new position is announced here.
    emit coordinateChanged(_finalApproachCoordinate);
    if (!wasSet) {
        emit landingCoordSetChanged(true);
    }
    return true;
}
