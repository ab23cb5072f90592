/*
 * Holds gimbal, camera mode and camera action settings and converts them to mission items and
 * back. Changes to the facts and flags arrive as signals that can mark the section dirty and,
 * where needed, republish the item count and whether anything is specified. appendSectionItems()
 * writes the chosen settings as items numbered by a running sequence number; scanForSection()
 * recognises such items in a list, sets the facts from them and removes them. itemCount(), the
 * append methods and the scan methods share one item layout, so a change in one needs the matching
 * change in the others.
 */
#include "CameraSection.h"

#include "FirmwarePlugin.h"
#include "MissionItem.h"
#include "PlanItemMetaData.h"
#include "PlanItemsResources.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "SimpleMissionItem.h"
#include "Vehicle.h"
#include "VntLoggingCategory.h"
#include "VntMAVLinkQml.h"

#include <limits>

VNT_LOGGING_CATEGORY(CameraSectionLog, "CameraSectionLog")

FactMetaData::NameToMetaDataMap_t CameraSection::_metaDataMap;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Uses the caller's number and then advances it: with seqNum 7 the new item gets 7 and the next
// one 8.
MissionItem* newItem(int& seqNum, int command, double p1, double p2, double p3, double p4,
                     double p5, double p6, double p7, QObject* parent)
{
    return new MissionItem(seqNum++, command, CameraSection::frameMission, p1, p2, p3, p4, p5, p6, p7, true, false, parent);
}

// Null when the model gives no SimpleMissionItem at the index; the scans take that as no match.
MissionItem* missionItemAt(QmlObjectListModel* visualItems, int index)
{
    auto* item = visualItems->value<SimpleMissionItem*>(index);
    return item ? &item->missionItem() : nullptr;
}

} // namespace

CameraSection::CameraSection(PlanMasterController* masterController, QObject* parent)
    : Section(masterController, parent)
    , _gimbalYawFact(0, QStringLiteral("GimbalYaw"), FactMetaData::valueTypeDouble)
    , _gimbalPitchFact(0, QStringLiteral("GimbalPitch"), FactMetaData::valueTypeDouble)
    , _cameraActionFact(0, QStringLiteral("CameraAction"), FactMetaData::valueTypeDouble)
    , _cameraPhotoIntervalDistanceFact(0, QStringLiteral("CameraPhotoIntervalDistance"), FactMetaData::valueTypeDouble)
    , _cameraPhotoIntervalTimeFact(0, QStringLiteral("CameraPhotoIntervalTime"), FactMetaData::valueTypeDouble)
    , _cameraModeFact(0, QStringLiteral("CameraMode"), FactMetaData::valueTypeDouble)
{
    initPlanItemResources();
    // The map is static, so the first section built reads the JSON and later ones share its
    // metadata.
    if (_metaDataMap.isEmpty()) {
        _metaDataMap = FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/CameraSection.FactMetaData.json"), nullptr);
    }
    for (Fact* fact : { &_gimbalYawFact, &_gimbalPitchFact, &_cameraActionFact,
                        &_cameraPhotoIntervalDistanceFact, &_cameraPhotoIntervalTimeFact, &_cameraModeFact }) {
        // A fact whose name has no entry in the map stays as constructed. The defaults are set
        // before any signal is connected, so building a section does not mark it dirty.
        if (FactMetaData* metaData = _metaDataMap.value(fact->name())) {
            useSharedMetaData(*fact, metaData);
            fact->setRawValue(metaData->rawDefaultValue());
        }
    }

    // These three inputs decide how many items are written and whether anything is specified, so
    // they go through _specifyChanged() and not just _setDirty().
    connect(this, &CameraSection::specifyGimbalChanged,     this, &CameraSection::_specifyChanged);
    connect(this, &CameraSection::specifyCameraModeChanged, this, &CameraSection::_specifyChanged);
    connect(&_cameraActionFact, &Fact::valueChanged, this, &CameraSection::_cameraActionChanged);

    // The angles are written only while the gimbal flag is on, so editing them with the flag off
    // leaves the dirty state alone.
    connect(&_gimbalPitchFact, &Fact::valueChanged, this, &CameraSection::_dirtyIfSpecified);
    connect(&_gimbalYawFact,   &Fact::valueChanged, this, &CameraSection::_dirtyIfSpecified);

    // These mark the section dirty even when the current action or mode flag does not use the
    // value. A second _setDirty() for the same change has no effect, because setDirty() emits only
    // when the state flips.
    connect(&_cameraPhotoIntervalDistanceFact, &Fact::valueChanged, this, &CameraSection::_setDirty);
    connect(&_cameraPhotoIntervalTimeFact,     &Fact::valueChanged, this, &CameraSection::_setDirty);
    connect(&_cameraModeFact,                  &Fact::valueChanged, this, &CameraSection::_setDirty);
    connect(this, &CameraSection::specifyGimbalChanged,     this, &CameraSection::_setDirty);
    connect(this, &CameraSection::specifyCameraModeChanged, this, &CameraSection::_setDirty);

    connect(&_gimbalYawFact,   &Fact::valueChanged, this, &CameraSection::_updateSpecifiedGimbalYaw);
    connect(&_gimbalPitchFact, &Fact::valueChanged, this, &CameraSection::_updateSpecifiedGimbalPitch);
}

void CameraSection::setAvailable(bool available)
{
    if (_available != available) {
        _available = available;
        emit availableChanged(available);
    }
}

void CameraSection::setDirty(bool dirty)
{
    if (_dirty != dirty) {
        _dirty = dirty;
        emit dirtyChanged(dirty);
    }
}

bool CameraSection::setSpecifyGimbal(bool specifyGimbal)
{
    if (_specifyGimbal != specifyGimbal) {
        _specifyGimbal = specifyGimbal;
        // The specified angles depend on the flag, so their signals follow it: switching off sends
        // NaN, switching on sends the angles that the facts kept meanwhile.
        emit specifyGimbalChanged(specifyGimbal);
        emit specifiedGimbalYawChanged(specifiedGimbalYaw());
        emit specifiedGimbalPitchChanged(specifiedGimbalPitch());
    }
    return true;
}

bool CameraSection::setSpecifyCameraMode(bool specifyCameraMode)
{
    if (_specifyCameraMode != specifyCameraMode) {
        _specifyCameraMode = specifyCameraMode;
        emit specifyCameraModeChanged(specifyCameraMode);
    }
    return true;
}

double CameraSection::specifiedGimbalYaw() const
{
    // NaN means that no angle is specified. Test for it with qIsNaN(), since NaN is unequal even
    // to itself.
    return _specifyGimbal ? _gimbalYawFact.rawValue().toDouble() : qQNaN();
}

double CameraSection::specifiedGimbalPitch() const
{
    return _specifyGimbal ? _gimbalPitchFact.rawValue().toDouble() : qQNaN();
}

bool CameraSection::cameraModeSupported() const
{
    // A section that already specifies a mode answers true without asking the vehicle. Otherwise a
    // missing controller, vehicle or plugin gives false.
    if (_specifyCameraMode) {
        return true;
    }
    Vehicle* vehicle = _masterController ? _masterController->controllerVehicle() : nullptr;
    FirmwarePlugin* plugin = vehicle ? vehicle->firmwarePlugin() : nullptr;
    if (!plugin) {
        return false;
    }
    const QList<MAV_CMD> commands = plugin->supportedMissionCommands(VntMAVLink::vehicleClass(vehicle->vehicleType()));
    return commands.contains(static_cast<MAV_CMD>(cmdSetCameraMode));
}

int CameraSection::itemCount() const
{
    // Must equal the number of items appendSectionItems() adds, or the sequence numbers after this
    // section would not line up. Gimbal and mode on with StopTakingPhotos gives 1 + 1 + 2 = 4.
    int count = int(_specifyGimbal) + int(_specifyCameraMode);
    switch (_cameraActionValue()) {
    case TakePhotosIntervalTime:
    case TakePhotoIntervalDistance:
    case TakeVideo:
    case StopTakingVideo:
    case TakePhoto:
        count++;
        break;
    case StopTakingPhotos:
        count += 2;
        break;
    default:
        break;
    }
    return count;
}

void CameraSection::_setDirty()
{
    setDirty(true);
}

void CameraSection::_setDirtyAndUpdateItemCount()
{
    emit itemCountChanged(itemCount());
    setDirty(true);
}

void CameraSection::_specifyChanged()
{
    emit itemCountChanged(itemCount());
    setDirty(true);
    _updateSettingsSpecified();
}

void CameraSection::_cameraActionChanged()
{
    _specifyChanged();
}

void CameraSection::_dirtyIfSpecified()
{
    if (_specifyGimbal) {
        setDirty(true);
    }
}

void CameraSection::_updateSpecifiedGimbalYaw()
{
    if (_specifyGimbal) {
        emit specifiedGimbalYawChanged(_gimbalYawFact.rawValue().toDouble());
    }
}

void CameraSection::_updateSpecifiedGimbalPitch()
{
    if (_specifyGimbal) {
        emit specifiedGimbalPitchChanged(_gimbalPitchFact.rawValue().toDouble());
    }
}

void CameraSection::_updateSettingsSpecified()
{
    // The signal goes out only when the combined answer flips: switching the mode on while the
    // gimbal is already specified emits nothing here.
    const bool specified = _specifyGimbal || _specifyCameraMode || _cameraActionValue() != CameraActionNone;
    if (specified != _settingsSpecified) {
        _settingsSpecified = specified;
        emit settingsSpecifiedChanged(specified);
    }
}

//-----------------------------------------------------------------------------
// Wire items

void CameraSection::appendStopTakingPhotos(QList<MissionItem*>& items, int& seqNum, QObject* missionItemParent)
{
    // scanStopTakingPhotos() looks for exactly this pair, a trigger item with seven zeros directly
    // followed by the stop, so the order must stay and nothing may come between them.
    items.append(newItem(seqNum, cmdDoSetCamTriggDist, 0, 0, 0, 0, 0, 0, 0, missionItemParent));
    items.append(newItem(seqNum, cmdImageStopCapture, 0, NaN, NaN, NaN, NaN, NaN, NaN, missionItemParent));
}

void CameraSection::appendStopTakingVideo(QList<MissionItem*>& items, int& seqNum, QObject* missionItemParent)
{
    items.append(newItem(seqNum, cmdVideoStopCapture, 0, NaN, NaN, NaN, NaN, NaN, NaN, missionItemParent));
}

void CameraSection::appendSectionItems(QList<MissionItem*>& items, QObject* missionItemParent, int& seqNum)
{
    if (_specifyCameraMode) {
        // The scan tells this item by 0 in param1 and NaN in param3, and reads the mode from
        // param2.
        items.append(newItem(seqNum, cmdSetCameraMode, 0, _cameraModeFact.rawValue().toDouble(), NaN, NaN, NaN, NaN, NaN, missionItemParent));
    }
    if (_specifyGimbal) {
        // Pitch goes in param1 and yaw in param3. The zeros and the mount mode in param7 are all
        // checked when reading back, so another value there would leave the item unrecognised.
        items.append(newItem(seqNum, cmdDoMountControl, _gimbalPitchFact.rawValue().toDouble(), 0,
                             _gimbalYawFact.rawValue().toDouble(), 0, 0, 0, mountModeMavlinkTarget, missionItemParent));
    }
    switch (_cameraActionValue()) {
    case TakePhotosIntervalTime:
        // Interval and single photo share one command and differ in param2 and param3: an interval
        // of 5 is written as 5 and 0, a single photo as 0 and 1.
        items.append(newItem(seqNum, cmdImageStartCapture, 0, _cameraPhotoIntervalTimeFact.rawValue().toInt(), 0, NaN, NaN, NaN, NaN, missionItemParent));
        break;
    case TakePhotoIntervalDistance:
        items.append(newItem(seqNum, cmdDoSetCamTriggDist, _cameraPhotoIntervalDistanceFact.rawValue().toDouble(), 0, 1, 0, 0, 0, 0, missionItemParent));
        break;
    case StopTakingPhotos:
        appendStopTakingPhotos(items, seqNum, missionItemParent);
        break;
    case TakeVideo:
        // The scan compares param2 with the same literal 0.2, so both places must change together.
        items.append(newItem(seqNum, cmdVideoStartCapture, 0, 0.2, NaN, NaN, NaN, NaN, NaN, missionItemParent));
        break;
    case StopTakingVideo:
        appendStopTakingVideo(items, seqNum, missionItemParent);
        break;
    case TakePhoto:
        items.append(newItem(seqNum, cmdImageStartCapture, 0, 0, 1, 0, NaN, NaN, NaN, missionItemParent));
        break;
    default:
        break;
    }
}

//-----------------------------------------------------------------------------
// Reading a mission back

bool CameraSection::scanStopTakingPhotos(QmlObjectListModel* visualItems, int scanIndex, bool removeScannedItems)
{
    // The pair needs two entries: in a list of 5, index 3 is the last that can match, and index 4
    // is refused because 4 + 1 reaches the count.
    if (!visualItems || scanIndex < 0 || scanIndex + 1 >= visualItems->count()) {
        return false;
    }
    MissionItem* trigger = missionItemAt(visualItems, scanIndex);
    MissionItem* stop    = missionItemAt(visualItems, scanIndex + 1);
    // A NaN in any trigger parameter also fails these tests, as NaN != 0 is true. Of the stop item
    // only the command and param1 are checked.
    if (!trigger || !stop || trigger->command() != cmdDoSetCamTriggDist
        || trigger->param1() != 0 || trigger->param2() != 0 || trigger->param3() != 0 || trigger->param4() != 0
        || trigger->param5() != 0 || trigger->param6() != 0 || trigger->param7() != 0
        || stop->command() != cmdImageStopCapture || stop->param1() != 0) {
        return false;
    }
    if (removeScannedItems) {
        // Removing the first entry moves the second into its place, so the same index is removed
        // twice.
        visualItems->removeAt(scanIndex)->deleteLater();
        visualItems->removeAt(scanIndex)->deleteLater();
    }
    return true;
}

bool CameraSection::scanStopTakingVideo(QmlObjectListModel* visualItems, int scanIndex, bool removeScannedItems)
{
    if (!visualItems || scanIndex < 0 || scanIndex >= visualItems->count()) {
        return false;
    }
    MissionItem* stop = missionItemAt(visualItems, scanIndex);
    if (!stop || stop->command() != cmdVideoStopCapture || stop->param1() != 0) {
        return false;
    }
    if (removeScannedItems) {
        visualItems->removeAt(scanIndex)->deleteLater();
    }
    return true;
}

// Takes the run of section items that starts at scanIndex. For mode, gimbal, trigger 0, image
// stop, waypoint it removes the first four, leaves the waypoint at scanIndex and returns true. An
// unavailable section or an index outside the list leaves list and settings untouched.
bool CameraSection::scanForSection(QmlObjectListModel* visualItems, int scanIndex)
{
    if (!visualItems) {
        return false;
    }
    qCDebug(CameraSectionLog) << "CameraSection::scanForCameraSection visualItems->count():scanIndex;" << visualItems->count() << scanIndex;
    if (!_available || scanIndex < 0 || scanIndex >= visualItems->count()) {
        return false;
    }

    bool foundGimbal = false;
    bool foundCameraAction = false;
    bool foundCameraMode = false;

    auto take = [&](int count) {
        // Each removal brings the next entry to scanIndex, which is why the loop below never
        // advances the index. deleteLater() keeps the removed object alive until control returns
        // to the event loop.
        for (int i = 0; i < count; i++) {
            visualItems->removeAt(scanIndex)->deleteLater();
        }
    };

    while (scanIndex < visualItems->count()) {
        MissionItem* item = missionItemAt(visualItems, scanIndex);
        if (!item) {
            break;
        }
        const int command = item->command();

        // Gimbal, action and mode may come in any order but are taken once each. A second item of
        // a kind already found matches nothing and ends the scan, so it stays in the list.
        if (!foundGimbal && command == cmdDoMountControl && item->param2() == 0 && item->param4() == 0
            && item->param5() == 0 && item->param6() == 0 && item->param7() == mountModeMavlinkTarget) {
            foundGimbal = true;
            // With the flag set before the angles, changes to the two facts are also passed on as
            // specified gimbal angles.
            setSpecifyGimbal(true);
            _gimbalPitchFact.setRawValue(item->param1());
            _gimbalYawFact.setRawValue(item->param3());
            take(1);
            continue;
        }

        if (!foundCameraAction) {
            // param3 of 1 marks a single photo; the next test needs 0 there and an interval of at
            // least 1, so no item fits both.
            if (command == cmdImageStartCapture && item->param1() == 0 && item->param2() == 0 && item->param3() == 1) {
                foundCameraAction = true;
                _cameraActionFact.setRawValue(TakePhoto);
                take(1);
                continue;
            }
            if (command == cmdImageStartCapture && item->param1() == 0 && item->param2() >= 1 && item->param3() == 0) {
                foundCameraAction = true;
                _cameraActionFact.setRawValue(TakePhotosIntervalTime);
                _cameraPhotoIntervalTimeFact.setRawValue(item->param2());
                take(1);
                continue;
            }
            // Must come before the plain trigger test below, which accepts any parameters and
            // would take the first item of a stop pair as a distance interval. The call removes
            // both items itself, so take() is not needed.
            if (scanStopTakingPhotos(visualItems, scanIndex, true)) {
                foundCameraAction = true;
                _cameraActionFact.setRawValue(StopTakingPhotos);
                continue;
            }
            if (command == cmdDoSetCamTriggDist) {
                foundCameraAction = true;
                _cameraActionFact.setRawValue(TakePhotoIntervalDistance);
                _cameraPhotoIntervalDistanceFact.setRawValue(item->param1());
                take(1);
                continue;
            }
            if (command == cmdVideoStartCapture && item->param1() == 0 && item->param2() == 0.2) {
                foundCameraAction = true;
                _cameraActionFact.setRawValue(TakeVideo);
                take(1);
                continue;
            }
            if (scanStopTakingVideo(visualItems, scanIndex, true)) {
                foundCameraAction = true;
                _cameraActionFact.setRawValue(StopTakingVideo);
                continue;
            }
        }

        if (!foundCameraMode && command == cmdSetCameraMode && item->param1() == 0
            && (item->param2() == 0 || item->param2() == 1 || item->param2() == 2) && qIsNaN(item->param3())) {
            // The flag alone would write whatever mode the fact held before, so the mode read from
            // the item is stored as well. Modes other than 0, 1 and 2 do not get here and end the
            // scan.
            foundCameraMode = true;
            setSpecifyCameraMode(true);
            _cameraModeFact.setRawValue(item->param2());
            take(1);
            continue;
        }

        // The first item that fits none of the kinds still open ends the section; it and
        // everything after it stay in the list.
        break;
    }

    qCDebug(CameraSectionLog) << "CameraSection::scanForCameraSection foundGimbal:foundCameraAction:foundCameraMode;"
                              << foundGimbal << foundCameraAction << foundCameraMode;

    // Set from what this scan found and emitted even if the value is the same, unlike in
    // _updateSettingsSpecified(), which the setters above may already have triggered.
    _settingsSpecified = foundGimbal || foundCameraAction || foundCameraMode;
    emit settingsSpecifiedChanged(_settingsSpecified);
    return _settingsSpecified;
}
