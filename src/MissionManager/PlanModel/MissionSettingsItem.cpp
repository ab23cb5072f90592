/*
 * Builds and maintains the mission's head item, which joins a home position, its altitude and
 * mission-wide settings. A new home passes through setCoordinate into a delay timer and then
 * _setCoordinateWorker, which fills in a missing altitude and signals the move. Altitude edits and
 * terrain heights travel the other way, through the altitude fact into the coordinate. The camera
 * and speed sections hold the start commands: their item counts extend this item's sequence range,
 * and their dirty state raises its own. appendMissionItems turns the whole into mission items, and
 * save reuses that list for the plan file.
 */
#include "MissionSettingsItem.h"

#include "AppSettings.h"
#include "MissionItem.h"
#include "PlanItemsResources.h"
#include "PlanMasterController.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntGeo.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

#include <QLocale>

VNT_LOGGING_CATEGORY(MissionSettingsItemLog, "MissionSettingsItemLog")

FactMetaData::NameToMetaDataMap_t MissionSettingsItem::_metaDataMap;

// Facts get their metadata and defaults before the signals are connected. With that order the
// defaults neither set the touched flags nor reach the coordinate through
// _updateAltitudeInCoordinate. A null master controller is accepted and leaves the item without a
// vehicle.
MissionSettingsItem::MissionSettingsItem(PlanMasterController* masterController, bool flyView, QObject* parent)
    : ComplexMissionItem(masterController, flyView, parent)
    , _managerVehicle(masterController ? masterController->managerVehicle() : nullptr)
    , _plannedHomePositionAltitudeFact(0, QStringLiteral("PlannedHomePositionAltitude"), FactMetaData::valueTypeDouble)
    , _vehicleYawFact(0, QStringLiteral("Yaw"), FactMetaData::valueTypeDouble)
    , _acceptanceFact(0, QStringLiteral("Acceptance"), FactMetaData::valueTypeDouble)
    , _extraHeightTakeoffFact(0, QStringLiteral("extraHeightTakeoff"), FactMetaData::valueTypeDouble)
    , _extraHeightReturnFact(0, QStringLiteral("extraHeightReturn"), FactMetaData::valueTypeDouble)
    , _cameraSection(masterController)
    , _speedSection(masterController)
{
    _editorQml = QStringLiteral("qrc:/qml/MissionSettingsEditor.qml");

    initPlanItemResources();
    // The map is static, so an item built later finds it filled and does not read the JSON file
    // again.
    if (_metaDataMap.isEmpty()) {
        _metaDataMap = FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/MissionSettings.FactMetaData.json"), nullptr);
    }
    for (Fact* fact : { &_plannedHomePositionAltitudeFact, &_vehicleYawFact, &_acceptanceFact, &_extraHeightTakeoffFact, &_extraHeightReturnFact }) {
        // The lookup goes by fact name, so the names given in the initialiser list must match the
        // JSON entries. A fact without an entry keeps the metadata and the value 0 it was
        // constructed with.
        if (FactMetaData* metaData = _metaDataMap.value(fact->name())) {
            fact->setMetaData(metaData, false);
            fact->setRawValue(metaData->rawDefaultValue());
        }
    }

    _homePosition = true;
    _cameraSection.setAvailable(true);
    _speedSection.setAvailable(true);

    // A section that gains or loses a command moves the end of this item's sequence range, so a
    // count change must announce the new last number as well as mark the item dirty.
    connect(&_cameraSection, &Section::itemCountChanged, this, &MissionSettingsItem::_setDirtyAndUpdateLastSequenceNumber);
    connect(&_speedSection,  &Section::itemCountChanged, this, &MissionSettingsItem::_setDirtyAndUpdateLastSequenceNumber);
    connect(this, &VisualMissionItem::terrainAltitudeChanged, this, &MissionSettingsItem::_setHomeAltFromTerrain);
    connect(&_cameraSection, &Section::dirtyChanged, this, &MissionSettingsItem::_sectionDirtyChanged);
    connect(&_speedSection,  &Section::dirtyChanged, this, &MissionSettingsItem::_sectionDirtyChanged);
    connect(&_cameraSection, &CameraSection::specifiedGimbalYawChanged,   this, &VisualMissionItem::specifiedGimbalYawChanged);
    connect(&_cameraSection, &CameraSection::specifiedGimbalPitchChanged, this, &VisualMissionItem::specifiedGimbalPitchChanged);
    connect(&_speedSection,  &SpeedSection::specifiedFlightSpeedChanged,  this, &VisualMissionItem::specifiedFlightSpeedChanged);
    connect(this, &VisualMissionItem::coordinateChanged,  this, &MissionSettingsItem::_amslEntryAltChanged);
    // Entry, exit, minimum and maximum altitude are all read from the home coordinate, so a change
    // of the entry altitude is passed on as a change of the other three.
    connect(this, &VisualMissionItem::amslEntryAltChanged, this, &VisualMissionItem::amslExitAltChanged);
    connect(this, &VisualMissionItem::amslEntryAltChanged, this, &ComplexMissionItem::minAMSLAltitudeChanged);
    connect(this, &VisualMissionItem::amslEntryAltChanged, this, &ComplexMissionItem::maxAMSLAltitudeChanged);
    connect(&_vehicleYawFact, &Fact::rawValueChanged, this, &MissionSettingsItem::acceptanceChanged);
    connect(&_vehicleYawFact, &Fact::rawValueChanged, this, [this]() { _vehicleYawTouched = true; });
    connect(&_acceptanceFact, &Fact::rawValueChanged, this, &MissionSettingsItem::acceptanceChanged);
    connect(&_acceptanceFact, &Fact::rawValueChanged, this, [this]() { _acceptanceTouched = true; });
    connect(&_plannedHomePositionAltitudeFact, &Fact::rawValueChanged, this, &MissionSettingsItem::_updateAltitudeInCoordinate);
    if (_managerVehicle) {
        // Connected in both views; _updateHomePosition drops the signal outside the fly view,
        // where home belongs to the plan being edited.
        connect(_managerVehicle, &Vehicle::homePositionChanged, this, &MissionSettingsItem::_updateHomePosition);
    }
    // Single shot, so a series of moves ends in one timeout, and the timer stays idle until
    // setCoordinate starts it again.
    _coordinateDelayTimer.setSingleShot(true);
    connect(&_coordinateDelayTimer, &QTimer::timeout, this, &MissionSettingsItem::_setCoordinateWorkerByTimer);

    if (_flyView && _managerVehicle) {
        // This takes the delayed path too: coordinate() is still invalid when the constructor
        // returns and changes once the event loop has run the timer.
        setCoordinate(_managerVehicle->homePosition());
    }
    _commonInit();
}

MissionSettingsItem::~MissionSettingsItem() = default;

// The language setting decides first, and the system locale counts only when the setting is 0,
// which is also assumed when the application, toolbox or settings are absent. Setting 4 on a
// Chinese system gives 4, setting 0 on the same system gives 2, and setting 0 on a German system
// gives 4.
int MissionSettingsItem::getUILanguage() const
{
    constexpr int chinese = 2;
    constexpr int english = 4;
    VntToolbox* toolbox = vntApp() ? vntApp()->toolbox() : nullptr;
    AppSettings* settings = toolbox && toolbox->settingsManager() ? toolbox->settingsManager()->appSettings() : nullptr;
    const int language = settings ? settings->language()->rawValue().toInt() : 0;
    if (language == chinese) {
        return chinese;
    }
    if (language == 0 && QLocale::system().language() == QLocale::Chinese) {
        return chinese;
    }
    return english;
}

QString MissionSettingsItem::abbreviation() const
{
    return _flyView ? tr("L") : tr("Launch");
}

// Switching the flag counts as touching the yaw, just as editing its fact does. Setting the value
// it already has does neither that nor emit a signal.
void MissionSettingsItem::setSpecifyVehicleYaw(bool specify)
{
    if (specify != _specifyVehicleYaw) {
        _specifyVehicleYaw = specify;
        _vehicleYawTouched = true;
        emit specifiedVehicleYawChanged();
    }
}

void MissionSettingsItem::setAcceptanceChecked(bool checked)
{
    if (checked != _acceptanceChecked) {
        _acceptanceChecked = checked;
        _acceptanceTouched = true;
        emit acceptanceChanged();
    }
}

// Emits on each call, even for an unchanged mode, so a handler that writes the mode back would
// call itself again.
void MissionSettingsItem::setMissionEntryMode(int mode)
{
    _missionEntryMode = mode;
    emit missionEntryModeChanged();
}

void MissionSettingsItem::setReturnToLaunchMode(int mode)
{
    _returnToLaunchMode = mode;
    emit returnToLaunchModeChanged();
}

bool MissionSettingsItem::scanForMissionSettings(QmlObjectListModel* visualItems, int scanIndex)
{
    qCDebug(MissionSettingsItemLog) << "MissionSettingsItem::scanForMissionSettings count:scanIndex" << (visualItems ? visualItems->count() : 0) << scanIndex;
    // Both results are stored before they are combined. Writing the two calls directly into the ||
    // would skip the speed scan whenever the camera section found something.
    bool foundCameraSection = _cameraSection.scanForSection(visualItems, scanIndex);
    bool foundSpeedSection  = _speedSection.scanForSection(visualItems, scanIndex);
    return foundCameraSection || foundSpeedSection;
}

// NaN stands for "not specified", so callers must test with qIsNaN before calculating; the climb,
// descent, 3D speed and yaw getters keep the same rule.
double MissionSettingsItem::specifiedFlightSpeed()
{
    return _speedSection.specifyFlightSpeed() ? _speedSection.flightSpeed()->rawValue().toDouble() : qQNaN();
}

double MissionSettingsItem::specifiedClimbSpeed()
{
    return _speedSection.specifyClimbSpeed() ? _speedSection.climbSpeed()->rawValue().toDouble() : qQNaN();
}

double MissionSettingsItem::specifiedDescentSpeed()
{
    return _speedSection.specifyDescentSpeed() ? _speedSection.descentSpeed()->rawValue().toDouble() : qQNaN();
}

double MissionSettingsItem::specified3DSpeed()
{
    return _speedSection.specify3DSpeed() ? _speedSection.xyzSpeedFact()->rawValue().toDouble() : qQNaN();
}

double MissionSettingsItem::specifiedGimbalYaw()
{
    return _cameraSection.specifiedGimbalYaw();
}

double MissionSettingsItem::specifiedGimbalPitch()
{
    return _cameraSection.specifiedGimbalPitch();
}

double MissionSettingsItem::specifiedVehicleYaw()
{
    return _specifyVehicleYaw ? _vehicleYawFact.rawValue().toDouble() : qQNaN();
}

// Cleaning the item also cleans its sections, while marking it dirty leaves them alone. _dirty is
// already false when the sections are cleared, and the false they may signal back is ignored by
// _sectionDirtyChanged.
void MissionSettingsItem::setDirty(bool dirty)
{
    if (dirty != _dirty) {
        _dirty = dirty;
        if (!dirty) {
            _cameraSection.setDirty(false);
            _speedSection.setDirty(false);
        }
        emit dirtyChanged(dirty);
    }
}

void MissionSettingsItem::_setDirty()
{
    if (!_dirty) {
        _dirty = true;
        emit dirtyChanged(true);
    }
}

void MissionSettingsItem::_setDirtyAndUpdateLastSequenceNumber()
{
    emit lastSequenceNumberChanged(lastSequenceNumber());
    _setDirty();
}

void MissionSettingsItem::_sectionDirtyChanged(bool dirty)
{
    // A section turning clean does not clean the item, since the other section or the item itself
    // may still hold unsaved changes.
    if (dirty) {
        _setDirty();
    }
}

void MissionSettingsItem::setSequenceNumber(int sequenceNumber)
{
    if (_sequenceNumber != sequenceNumber) {
        _sequenceNumber = sequenceNumber;
        emit sequenceNumberChanged(sequenceNumber);
        // The last number is an offset from the first, so it moves whenever the first does.
        emit lastSequenceNumberChanged(lastSequenceNumber());
    }
}

// Must agree with the numbering in appendMissionItems. With sequence number 0, two camera commands
// and one speed command the result is 3: home takes 0, the camera 1 and 2, the speed command 3.
int MissionSettingsItem::lastSequenceNumber() const
{
    return _sequenceNumber + _cameraSection.itemCount() + _speedSection.itemCount();
}

//-----------------------------------------------------------------------------
// Home position

void MissionSettingsItem::setCoordinate(const QGeoCoordinate& coordinate)
{
    // The comparison includes altitude, so the same position given without one passes as different
    // here and is sorted out in _setCoordinateWorker.
    if (coordinate == _plannedHomePositionCoordinate) {
        return;
    }
    _pendingCoordinate = coordinate;
    // Restarting the timer lets the latest position win: calls at 0, 200 and 400 ms lead to a
    // single move at about 900 ms.
    _coordinateDelayTimer.stop();
    _coordinateDelayTimer.start(coordinateDelayMsecs);
}

void MissionSettingsItem::_setCoordinateWorkerByTimer()
{
    if (_pendingCoordinate != _plannedHomePositionCoordinate) {
        _setCoordinateWorker(_pendingCoordinate);
    }
}

void MissionSettingsItem::_setCoordinateWorker(const QGeoCoordinate& coordinate)
{
    // The planned home's altitude is its altitude fact's: a position given
    // without one (read from a vehicle, placed on the map) keeps it. A home
    // without an altitude leaves the climb to the first item, and so the
    // mission's time, not a number.
    QGeoCoordinate home = coordinate;
    if (home.isValid() && qIsNaN(home.altitude())) {
        home.setAltitude(_plannedHomePositionAltitudeFact.rawValue().toDouble());
    }
    // Compared after the altitude is filled in. With home at 50 m and the altitude fact at 50, the
    // same latitude and longitude without an altitude become equal again, and no signal goes out.
    if (home != _plannedHomePositionCoordinate) {
        _plannedHomePositionCoordinate = home;
        emit coordinateChanged(home);
        emit exitCoordinateChanged(home);
    }
}

void MissionSettingsItem::_updateHomePosition(const QGeoCoordinate& homePosition)
{
    if (_flyView) {
        setCoordinate(homePosition);
    }
}

// Writes the altitude into the coordinate at once, without the delay. The coordinate setters do
// not write back to the fact, so the two do not trigger each other in a circle.
void MissionSettingsItem::_updateAltitudeInCoordinate(QVariant value)
{
    const double altitude = value.toDouble();
    if (!fuzzyCompare(altitude, _plannedHomePositionCoordinate.altitude())) {
        qCDebug(MissionSettingsItemLog) << "MissionSettingsItem::_updateAltitudeInCoordinate" << altitude;
        _plannedHomePositionCoordinate.setAltitude(altitude);
        emit coordinateChanged(_plannedHomePositionCoordinate);
        emit exitCoordinateChanged(_plannedHomePositionCoordinate);
    }
}

void MissionSettingsItem::_setHomeAltFromTerrain(double terrainAltitude)
{
    // NaN means no terrain height is known; the launch altitude then stays as it was.
    if (qIsNaN(terrainAltitude)) {
        return;
    }
    qCDebug(MissionSettingsItemLog) << "MissionSettingsItem::_setHomeAltFromTerrain" << terrainAltitude;
    // Goes through the fact rather than the coordinate, so the editor's value changes too and
    // _updateAltitudeInCoordinate carries it into the home position.
    _plannedHomePositionAltitudeFact.setRawValue(terrainAltitude);
}

//-----------------------------------------------------------------------------
// Wire items

void MissionSettingsItem::appendMissionItems(QList<MissionItem*>& items, QObject* missionItemParent)
{
    int seqNum = _sequenceNumber;
    // For this command, parameter 2 is the acceptance radius, parameter 4 the yaw, and 5 to 7 are
    // latitude, longitude and altitude. Frame 0 takes the altitude as height above mean sea level.
    // It is read from the fact, not from the coordinate.
    items.append(new MissionItem(seqNum++, 16 /* MAV_CMD_NAV_WAYPOINT */, 0 /* MAV_FRAME_GLOBAL */,
                                 0, _acceptanceFact.rawValue().toDouble(), 0, _vehicleYawFact.rawValue().toDouble(),
                                 _plannedHomePositionCoordinate.latitude(), _plannedHomePositionCoordinate.longitude(),
                                 _plannedHomePositionAltitudeFact.rawValue().toDouble(),
                                 true, false, missionItemParent));
    // The camera section comes before the speed section, and both are given the running number
    // that starts right after home.
    _cameraSection.appendSectionItems(items, missionItemParent, seqNum);
    _speedSection.appendSectionItems(items, missionItemParent, seqNum);
}

void MissionSettingsItem::save(QJsonArray& missionItems)
{
    QList<MissionItem*> items;
    // The items are temporary: they are parented to this object while they are written and deleted
    // at the end of the method.
    appendMissionItems(items, this);
    // The home item itself is the mission's planned home position in the file.
    for (int i = 1; i < items.count(); i++) {
        QJsonObject object;
        items[i]->save(object);
        missionItems.append(object);
    }
    qDeleteAll(items);
}
