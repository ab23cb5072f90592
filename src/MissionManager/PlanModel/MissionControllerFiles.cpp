// The mission's part of the plan files: the "mission" section of a plan file,
// the legacy JSON mission files (layouts 1 and 2) and the waypoint text files.
// Every loader fills a new item list first; the mission takes it only once it
// loaded completely, so a failed load leaves the mission as it was.

#include "MissionController.h"

#include "AppSettings.h"
#include "ComplexMissionItem.h"
#include "CorridorScanComplexItem.h"
#include "FixedWingLandingComplexItem.h"
#include "JsonHelper.h"
#include "LegacyMissionMerge.h"
#include "MissionCommandTree.h"
#include "MissionCommandUIInfo.h"
#include "MissionItem.h"
#include "MissionSettingsItem.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "SimpleMissionItem.h"
#include "StructureScanComplexItem.h"
#include "SurveyComplexItem.h"
#include "TakeoffMissionItem.h"
#include "VTOLLandingComplexItem.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntFileLimits.h"
#include "VntMAVLinkQml.h"
#include "VntToolbox.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTextStream>

#include <cmath>

namespace {

// MAVLink's command number for a jump. Both renumbering steps look for it: _resolveJumpTargets for
// JSON files and _numberWaypointJumps for waypoint text.
constexpr int   missionFileCmdDoJump = 177;
constexpr int   missionFileAutopilotPx4 = 12;
constexpr int   missionFileAutopilotArduPilot = 3;
// Written by save. The legacy loader accepts 1 and 2 and sends a version 2 file through the same
// code that reads the "mission" section of a plan.
constexpr int   missionSectionVersion = 2;

constexpr const char* keyVersion                = "version";
constexpr const char* keyFileType               = "fileType";
constexpr const char* keyGroundStation          = "groundStation";
constexpr const char* keyFirmwareType           = "firmwareType";
constexpr const char* keyVehicleType            = "vehicleType";
constexpr const char* keyCruiseSpeed            = "cruiseSpeed";
constexpr const char* keyHoverSpeed             = "hoverSpeed";
constexpr const char* keyGlobalPlanAltitudeMode = "globalPlanAltitudeMode";
constexpr const char* keyPlannedHomePosition    = "plannedHomePosition";
constexpr const char* keyItems                  = "items";
constexpr const char* keyItemType               = "type";
constexpr const char* keyComplexItemType        = "complexItemType";
constexpr const char* keyComplexItems           = "complexItems";
constexpr const char* keyMavAutopilot           = "MAV_AUTOPILOT";
// Read only for layout 1, where an item's "id" is its sequence number. Layout 2 items are numbered
// by their position in the file instead.
constexpr const char* keyId                     = "id";
constexpr const char* itemTypeSimple            = "SimpleItem";
constexpr const char* itemTypeComplex           = "ComplexItem";
constexpr const char* legacyFileType            = "Mission";

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

// Null while the application, its toolbox or the settings manager does not exist, so callers have
// to test the result.
AppSettings* missionFileAppSettings()
{
    VntToolbox* tools = vntApp() ? vntApp()->toolbox() : nullptr;
    return tools && tools->settingsManager() ? tools->settingsManager()->appSettings() : nullptr;
}

// Answers from the command tree's generic entry, not from one that depends on a vehicle. When a
// link in the chain is missing the answer is false, and the loaders then keep the item as a plain
// SimpleMissionItem.
bool isTakeoffCommand(int command)
{
    VntToolbox* tools = vntApp() ? vntApp()->toolbox() : nullptr;
    MissionCommandTree* tree = tools ? tools->missionCommandTree() : nullptr;
    MissionCommandUIInfo* info = tree ? tree->genericUiInfo(command) : nullptr;
    return info && info->isTakeoffCommand();
}

// A file's number for a setting: within the setting's limits, or NaN when it
// is no number at all.
double clampedToFact(Fact* fact, double value)
{
    // Infinity also becomes NaN instead of being clamped to a limit, so applyLoadedVehicleSettings
    // leaves the setting as it is.
    if (!std::isfinite(value)) {
        return qQNaN();
    }
    // Without a fact or metadata the value passes unchanged. A limit that does not convert to a
    // number leaves that side open. With limits of 1 and 100, for example, 0.5 becomes 1 and 250
    // becomes 100.
    if (FactMetaData* metaData = fact ? fact->metaData() : nullptr) {
        bool ok = false;
        const double minimum = metaData->rawMin().toDouble(&ok);
        if (ok && value < minimum) {
            value = minimum;
        }
        const double maximum = metaData->rawMax().toDouble(&ok);
        if (ok && value > maximum) {
            value = maximum;
        }
    }
    return value;
}

// A file's home: at once, not after the map-drag delay (an upload or a save
// right after the load must see it), with its altitude as the launch altitude
// that the home item carries on the wire.
void setLoadedHome(MissionSettingsItem* settingsItem, const QGeoCoordinate& home)
{
    settingsItem->_setCoordinateWorker(home);
    // A home without an altitude must not write NaN into the launch altitude.
    if (!qIsNaN(home.altitude())) {
        settingsItem->plannedHomePositionAltitude()->setRawValue(home.altitude());
    }
}

} // namespace

//-----------------------------------------------------------------------------
// Saving

void MissionController::save(QJsonObject& json)
{
    json[key(keyVersion)] = missionSectionVersion;

    // The home lives in the settings item, which has to be item 0 of the list; _adoptLoadedItems
    // relies on the same place.
    auto* settingsItem = _visualItems ? _visualItems->value<MissionSettingsItem*>(0) : nullptr;
    if (!settingsItem) {
        qCWarning(MissionControllerLog) << "First item is not MissionSettingsItem";
        return;
    }

    QJsonValue homeValue;
    // The altitude has to be written, because _beginJsonMissionV2 refuses a home without one.
    JsonHelper::saveGeoCoordinate(settingsItem->coordinate(), true /* writeAltitude */, homeValue);
    json[key(keyPlannedHomePosition)]    = homeValue;
    json[key(keyFirmwareType)]           = _controllerVehicle->firmwareType();
    json[key(keyVehicleType)]            = _controllerVehicle->vehicleType();
    json[key(keyCruiseSpeed)]            = _controllerVehicle->defaultCruiseSpeed();
    json[key(keyHoverSpeed)]             = _controllerVehicle->defaultHoverSpeed();
    json[key(keyGlobalPlanAltitudeMode)] = static_cast<int>(_globalAltitudeMode);

    QJsonArray items;
    // The loop includes the settings item. Each item's own save decides what it adds to the array,
    // so an array index need not equal a list index.
    for (int i = 0; i < _visualItems->count(); i++) {
        _visualItems->value<VisualMissionItem*>(i)->save(items);
    }
    json[key(keyItems)] = items;
}

//-----------------------------------------------------------------------------
// Loading

bool MissionController::load(const QJsonObject& json, QString& errorString)
{
    // Loads in one go on a list of its own. It does not use _fileBuild and does not emit
    // fileLoadFinished: the result is the return value, and errorString is written only on
    // failure.
    auto* loadedItems = new QmlObjectListModel(this);
    QString loadError;
    if (!_loadJsonMissionFileV2(json, loadedItems, loadError)) {
        errorString = tr("Mission: %1").arg(loadError);
        delete loadedItems;
        return false;
    }
    _adoptLoadedItems(loadedItems);
    return true;
}

// The outcome arrives through fileLoadFinished, not as a return value. Unsliced, that signal is
// emitted before this call returns, and a sliced load that fits into its first slice does the
// same, so a listener has to be connected beforehand.
void MissionController::startFileLoad(const QJsonObject& json, bool sliced)
{
    FileBuild* build = _newFileBuild();
    QString loadError;
    const bool begun = _beginJsonMissionV2(json, *build, loadError);
    _runFileBuild(build, begun, loadError, sliced);
}

// The file is read whole while the load begins, so later slices no longer need it and the caller
// may close it after this returns.
void MissionController::startLegacyMissionFileLoad(QFile& file, bool sliced)
{
    FileBuild* build = _newFileBuild();
    QString loadError;
    const bool begun = _beginLegacyMissionFile(file, *build, loadError);
    _runFileBuild(build, begun, loadError, sliced);
}

// All lines are taken from the stream and checked before the first slice, so the stream does not
// have to outlive this call.
void MissionController::startWaypointTextFileLoad(QTextStream& stream, bool sliced)
{
    FileBuild* build = _newFileBuild();
    QString loadError;
    const bool begun = _beginWaypointText(stream, *build, loadError);
    _runFileBuild(build, begun, loadError, sliced);
}

MissionController::FileBuild* MissionController::_newFileBuild()
{
    // The newest load wins over one still building, and over a download
    // still being built.
    cancelFileLoad();
    _cancelDownloadBuild();

    // The list is a child of the controller, but the build is a plain object. Until the list is
    // adopted, every path that gives up has to delete both, the list first because it is reached
    // through the build.
    auto* build = new FileBuild;
    build->items = new QmlObjectListModel(this);
    return build;
}

// Takes over the build, including the job of deleting it. If the beginning failed, the build never
// becomes _fileBuild, so neither the progress nor the sync state changes and only fileLoadFinished
// reports the error.
void MissionController::_runFileBuild(FileBuild* build, bool begun, const QString& beginError, bool sliced)
{
    if (!begun) {
        delete build->items;
        delete build;
        emit fileLoadFinished(false, tr("Mission: %1").arg(beginError));
        return;
    }
    // The progress shows the build; the transfer's value it replaces comes
    // back at the end (the statistics read it).
    build->progressBefore = _progressPct;
    // Set before the signal, so a slot that asks for the state already finds the build.
    _fileBuild       = build;
    _fileBuildSliced = sliced;
    emit syncInProgressChanged(true);
    // Takes the build from _fileBuild again instead of being handed the pointer: a slot of the
    // signal above may have cancelled the load, and the pointer held here would then be dangling.
    _buildFileSlice();
}

// Drops a running build without emitting fileLoadFinished, so whoever waits for that signal gets
// no answer for a cancelled load. With no build running it only stops the timer, and the vehicle
// settings of a finished load stay pending.
void MissionController::cancelFileLoad()
{
    _fileBuildTimer.stop();
    FileBuild* build = _fileBuild;
    if (!build) {
        return;
    }
    // Cleared before the signals below, so that a slot calling back into this method finds nothing
    // left to delete.
    _fileBuild = nullptr;
    _progressPctChanged(build->progressBefore);
    delete build->items;
    delete build;
    _loadedVehicleSettings = LoadedVehicleSettings();
    // The state is asked again rather than reported as false, since something other than this
    // build may still count as a sync in progress.
    emit syncInProgressChanged(syncInProgress());
}

// Runs one slice, then either arms the timer for the next one or finishes the load. The same path
// serves the unsliced load, which passes no time limit and so reaches the end in a single call.
void MissionController::_buildFileSlice()
{
    FileBuild* build = _fileBuild;
    if (!build) {
        return;
    }
    QString loadError;
    // A negative limit switches the clock check off. With a limit, the builders look at the clock
    // only after an entry is done, so each successful slice moves forward by at least one entry
    // while any are left.
    bool loaded = _buildFileItems(*build, _fileBuildSliced ? _downloadSliceMsecs : -1, loadError);
    const int count = build->total();
    if (loaded && build->next < count) {
        // The cast avoids integer division, which would give 0 here: entry 50 of 200 reports 0.25.
        // The count cannot be zero, since next is below it.
        _progressPctChanged(double(build->next) / count);
        // A single shot with no delay returns to the event loop between slices, which lets the
        // interface handle its events. The connection is requested again on each slice and has to
        // stay unique, or every timeout would run the slot several times.
        _fileBuildTimer.setSingleShot(true);
        _fileBuildTimer.setInterval(0);
        _fileBuildTimer.callOnTimeout(this, &MissionController::_buildFileSlice, Qt::UniqueConnection);
        _fileBuildTimer.start();
        return;
    }

    // From here on a cancel from a slot finds no build, so it cannot delete the one that is being
    // completed.
    _fileBuild = nullptr;
    // Completion is skipped after a failed build, which keeps the error text of the first failure.
    loaded = loaded && _completeFileItems(*build, loadError);
    if (loaded) {
        _adoptLoadedItems(build->items);
    } else {
        delete build->items;
    }
    _progressPctChanged(build->progressBefore);
    delete build;
    emit syncInProgressChanged(syncInProgress());
    // Emitted last, when the build is gone and the progress is restored, so that a slot may start
    // the next load straight away.
    emit fileLoadFinished(loaded, loaded ? QString() : tr("Mission: %1").arg(loadError));
}

bool MissionController::_buildFileItems(FileBuild& build, int sliceMsecs, QString& errorString)
{
    switch (build.kind) {
    case FileBuild::Kind::JsonItems:
        return _buildJsonMissionItems(build, sliceMsecs, errorString);
    case FileBuild::Kind::LegacyLayout1Items:
        return _buildLegacyLayout1Items(build, sliceMsecs, errorString);
    case FileBuild::Kind::WaypointLines:
        return _buildWaypointItems(build, sliceMsecs, errorString);
    }
    return false;
}

// The work that needs the complete list. A jump may point to an item further down the file, and
// layout 1 can be put in order only when all its simple items are known.
bool MissionController::_completeFileItems(FileBuild& build, QString& errorString)
{
    switch (build.kind) {
    case FileBuild::Kind::JsonItems:
        return _resolveJumpTargets(build.items, errorString);
    case FileBuild::Kind::LegacyLayout1Items:
        return _placeLegacyLayout1Items(build, errorString);
    case FileBuild::Kind::WaypointLines:
        _numberWaypointJumps(build);
        return true;
    }
    return false;
}

bool MissionController::_beginLegacyMissionFile(QFile& file, FileBuild& build, QString& errorString)
{
    QJsonDocument document;
    if (!JsonHelper::isJsonFile(file.readAll(), document, errorString)) {
        return false;
    }
    QJsonObject json = document.object();
    // A file that names no type is taken for a legacy mission. One that names a different type
    // keeps it, for the validation below to judge.
    if (!json.contains(key(keyFileType))) {
        json[key(keyFileType)] = key(legacyFileType);
    }
    const QList<JsonHelper::KeyValidateInfo> keyInfo { { keyGroundStation, QJsonValue::String, true } };
    int version = 0;
    if (!JsonHelper::validateKeys(json, keyInfo, errorString)
        || !JsonHelper::validateFileTypeAndVersion(json, key(legacyFileType), 1, 2, version, errorString)) {
        return false;
    }
    // Layout 2 has the keys of a plan's "mission" section, so both share one loader. Only layout 1
    // needs its own.
    return version == 1 ? _beginLegacyLayout1(json, build, errorString) : _beginJsonMissionV2(json, build, errorString);
}

// Returns an item that is a child of visualItems but not yet in the list; the caller decides where
// it goes. On failure the result is null, errorString is set by the item's load, and nothing is
// left allocated.
SimpleMissionItem* MissionController::_loadSimpleItem(const QJsonObject& json, int sequenceNumber, QmlObjectListModel* visualItems,
                                                      MissionSettingsItem* settingsItem, QString& errorString)
{
    auto* item = new SimpleMissionItem(_masterController, _flyView, true /* forLoad */, visualItems);
    if (!item->load(json, sequenceNumber, errorString)) {
        delete item;
        return nullptr;
    }
    // The command is known only after loading, so a takeoff is read twice: first as a plain item
    // to find out what it is, then from the same JSON into the type that also works with the
    // settings item.
    if (isTakeoffCommand(item->command())) {
        auto* takeoffItem = new TakeoffMissionItem(_masterController, _flyView, settingsItem, true /* forLoad */, visualItems);
        const bool loaded = takeoffItem->load(json, sequenceNumber, errorString);
        delete item;
        if (!loaded) {
            delete takeoffItem;
            return nullptr;
        }
        return takeoffItem;
    }
    return item;
}

// Runs the three stages of a version 2 load without slices and stops at the first that fails. The
// list stays the caller's, who has to delete it on failure.
bool MissionController::_loadJsonMissionFileV2(const QJsonObject& json, QmlObjectListModel* visualItems, QString& errorString)
{
    FileBuild build;
    build.items = visualItems;
    return _beginJsonMissionV2(json, build, errorString)
           && _buildJsonMissionItems(build, -1, errorString)
           && _resolveJumpTargets(visualItems, errorString);
}

// Checks the section, gathers the vehicle settings, places the home and hands the item array to
// the build. No plan item is created here; _buildJsonMissionItems does that from the position left
// in the build.
bool MissionController::_beginJsonMissionV2(const QJsonObject& json, FileBuild& build, QString& errorString)
{
    QmlObjectListModel* visualItems = build.items;
    const QList<JsonHelper::KeyValidateInfo> keyInfo {
        { keyPlannedHomePosition,    QJsonValue::Array,  true },
        { keyItems,                  QJsonValue::Array,  true },
        { keyFirmwareType,           QJsonValue::Double, true },
        { keyVehicleType,            QJsonValue::Double, false },
        { keyCruiseSpeed,            QJsonValue::Double, false },
        { keyHoverSpeed,             QJsonValue::Double, false },
        { keyGlobalPlanAltitudeMode, QJsonValue::Double, false },
    };
    if (!JsonHelper::validateKeys(json, keyInfo, errorString)) {
        return false;
    }

    // Reset first, so a file without the altitude mode key does not inherit the mode of the
    // previous plan.
    setGlobalAltitudeMode(VantoraQmlGlobal::AltitudeModeNone);

    AppSettings* appSettings = missionFileAppSettings();
    const int  fileFirmwareType = json[key(keyFirmwareType)].toInt();
    const bool hasVehicleType   = json.contains(key(keyVehicleType));
    // A file without a vehicle type takes the class from the application settings, or 0 without
    // settings. hasVehicleType remembers the difference, so that applyLoadedVehicleSettings does
    // not write back a type the file never gave.
    const int  fileVehicleType  = hasVehicleType ? json[key(keyVehicleType)].toInt()
                                                 : (appSettings ? appSettings->offlineEditingVehicleClass()->rawValue().toInt() : 0);

    // The settings are written only once the whole file loaded (see applyLoadedVehicleSettings).
    _loadedVehicleSettings = LoadedVehicleSettings();
    _loadedVehicleSettings.valid          = true;
    _loadedVehicleSettings.offline        = _masterController->offline();
    // Only PX4 and ArduPilot are kept as a firmware class; any other number becomes 0. A file with
    // 12 stores 12, one with 4 stores 0, while the controller vehicle below receives the number as
    // it stands in the file.
    _loadedVehicleSettings.firmwareClass  = (fileFirmwareType == missionFileAutopilotPx4 || fileFirmwareType == missionFileAutopilotArduPilot)
                                          ? fileFirmwareType : 0;
    _loadedVehicleSettings.hasVehicleType = hasVehicleType;
    _loadedVehicleSettings.vehicleClass   = VntMAVLink::vehicleClass(fileVehicleType);
    if (json.contains(key(keyCruiseSpeed))) {
        _loadedVehicleSettings.cruiseSpeed = json[key(keyCruiseSpeed)].toDouble(qQNaN());
    }
    if (json.contains(key(keyHoverSpeed))) {
        _loadedVehicleSettings.hoverSpeed = json[key(keyHoverSpeed)].toDouble(qQNaN());
    }

    // The plan keeps the firmware and vehicle type it was made for, online too.
    if (_controllerVehicle) {
        // Following has to end first, or a later change of the application settings could replace
        // the types taken from the plan.
        _controllerVehicle->stopFollowingOfflineEditingClassSettings();
        // The slots are found by name at run time, so the compiler does not notice a renamed slot
        // or a changed parameter type. The direct connection makes the call finish before loading
        // goes on.
        QMetaObject::invokeMethod(_controllerVehicle, "_offlineFirmwareTypeSettingChanged", Qt::DirectConnection,
                                  Q_ARG(QVariant, QVariant(fileFirmwareType)));
        QMetaObject::invokeMethod(_controllerVehicle, "_offlineVehicleTypeSettingChanged", Qt::DirectConnection,
                                  Q_ARG(QVariant, QVariant(fileVehicleType)));
    }

    if (json.contains(key(keyGlobalPlanAltitudeMode))) {
        const int mode = json[key(keyGlobalPlanAltitudeMode)].toInt(0);
        // A number outside the range of modes is replaced by 0 before the cast, and toInt(0) does
        // the same for a fraction such as 1.5.
        const bool known = mode >= VantoraQmlGlobal::AltitudeModeNone && mode <= VantoraQmlGlobal::AltitudeModeTerrainFrame;
        setGlobalAltitudeMode(static_cast<VantoraQmlGlobal::AltitudeMode>(known ? mode : 0));
    }

    QGeoCoordinate homeCoordinate;
    if (!JsonHelper::loadGeoCoordinate(json[key(keyPlannedHomePosition)], true /* altitudeRequired */, homeCoordinate, errorString)) {
        return false;
    }
    // Has to come before any plan item, because saving and _adoptLoadedItems look for the settings
    // item at index 0.
    MissionSettingsItem* settingsItem = _addMissionSettings(visualItems);
    setLoadedHome(settingsItem, homeCoordinate);

    const QJsonArray items = json[key(keyItems)].toArray();
    // One place is kept for the home. If a plan could hold 1000 items, 999 entries would pass and
    // 1000 would be refused. This counts file entries only; what patterns expand to is checked
    // while building.
    if (items.count() > maxPlanItems - 1) {
        errorString = tr("The plan holds %1 items and a home, more than the %2 items a plan can hold").arg(items.count()).arg(maxPlanItems);
        return false;
    }
    build.settingsItem       = settingsItem;
    build.source             = items;
    build.next               = 0;
    // Number 0 belongs to the home.
    build.nextSequenceNumber = 1;
    return true;
}

// True means that no entry failed, not that all are done: after a time limit the caller has to
// compare build.next with the total. The position and the next sequence number live in the build,
// so the next call carries on where this one stopped.
bool MissionController::_buildJsonMissionItems(FileBuild& build, int sliceMsecs, QString& errorString)
{
    QmlObjectListModel*  visualItems  = build.items;
    MissionSettingsItem* settingsItem = build.settingsItem;
    const QJsonArray&    items        = build.source;
    QElapsedTimer slice;
    slice.start();
    while (build.next < items.count()) {
        const int i = build.next;
        // A reference, so the new number reaches the build and is still there in the next slice.
        int& nextSequenceNumber = build.nextSequenceNumber;
        if (!items[i].isObject()) {
            errorString = tr("Mission item %1 is not an object").arg(i);
            return false;
        }
        const QJsonObject itemObject = items[i].toObject();
        const QList<JsonHelper::KeyValidateInfo> typeInfo { { keyItemType, QJsonValue::String, true } };
        if (!JsonHelper::validateKeys(itemObject, typeInfo, errorString)) {
            return false;
        }
        const QString itemType = itemObject[key(keyItemType)].toString();
        VisualMissionItem* item = nullptr;
        if (itemType == QLatin1String(itemTypeSimple)) {
            item = _loadSimpleItem(itemObject, nextSequenceNumber, visualItems, settingsItem, errorString);
            if (!item) {
                return false;
            }
        } else if (itemType == QLatin1String(itemTypeComplex)) {
            const QList<JsonHelper::KeyValidateInfo> complexInfo { { keyComplexItemType, QJsonValue::String, true } };
            if (!JsonHelper::validateKeys(itemObject, complexInfo, errorString)) {
                return false;
            }
            const QString complexItemType = itemObject[key(keyComplexItemType)].toString();
            ComplexMissionItem* complexItem = _newComplexItemForLoad(complexItemType, visualItems);
            if (!complexItem) {
                errorString = tr("Unsupported complex item type: %1").arg(complexItemType);
                return false;
            }
            if (!complexItem->load(itemObject, nextSequenceNumber, errorString)) {
                delete complexItem;
                return false;
            }
            item = complexItem;
        } else {
            errorString = tr("Unknown item type: %1").arg(itemType);
            return false;
        }
        // Appended before the limit is checked; on a failure the item goes away together with the
        // list.
        visualItems->append(item);
        // A pattern takes up a range of numbers. One that starts at 5 and ends at 24 makes the
        // next item 25, although the list grew by a single entry.
        nextSequenceNumber = item->lastSequenceNumber() + 1;
        // Patterns expand into many items: the vehicle's count is what is bounded.
        if (nextSequenceNumber > maxPlanItems) {
            errorString = tr("The plan expands to more than the %1 items a plan can hold").arg(maxPlanItems);
            return false;
        }
        // Advanced before the clock is checked, otherwise the next slice would build the same
        // entry again.
        build.next++;
        if (sliceMsecs >= 0 && slice.elapsed() >= sliceMsecs) {
            break;
        }
    }
    return true;
}

// Run this once per list: afterwards param1 holds a sequence number, and a second pass would look
// it up as a doJumpId. For example, a jump to id 7 becomes a jump to 12 if the item with id 7 has
// sequence number 12.
bool MissionController::_resolveJumpTargets(QmlObjectListModel* visualItems, QString& errorString)
{
    // A jump's param1 holds its target's doJumpId in the file; the mission
    // numbers it by the target's sequence number. The first item in list
    // order with an id is its target; one table keeps a plan full of jumps
    // linear.
    QHash<int, int> sequenceByJumpId;
    for (int i = 0; i < visualItems->count(); i++) {
        // Items of other kinds give null and are passed over, so a pattern cannot be the target of
        // a jump.
        if (auto* target = visualItems->value<SimpleMissionItem*>(i)) {
            const int doJumpId = target->missionItem().doJumpId();
            // insert would replace an earlier entry, so without this test the last item with a
            // repeated id would win.
            if (!sequenceByJumpId.contains(doJumpId)) {
                sequenceByJumpId.insert(doJumpId, target->sequenceNumber());
            }
        }
    }
    for (int i = 0; i < visualItems->count(); i++) {
        auto* jump = visualItems->value<SimpleMissionItem*>(i);
        if (!jump || jump->command() != missionFileCmdDoJump) {
            continue;
        }
        const int doJumpId = static_cast<int>(jump->missionItem().param1());
        const auto target = sequenceByJumpId.constFind(doJumpId);
        // A jump without a target fails the whole load, since its param1 could not be turned into
        // a sequence number.
        if (target == sequenceByJumpId.constEnd()) {
            errorString = tr("Could not find doJumpId: %1").arg(doJumpId);
            return false;
        }
        jump->missionItem().setParam1(target.value());
    }
    return true;
}

// Prepares a layout 1 file, which keeps surveys and simple items in two separate arrays. The
// surveys are loaded here and the simple items in slices; both are held outside the list until
// _placeLegacyLayout1Items knows their order.
bool MissionController::_beginLegacyLayout1(const QJsonObject& json, FileBuild& build, QString& errorString)
{
    QmlObjectListModel* visualItems = build.items;
    const QList<JsonHelper::KeyValidateInfo> keyInfo {
        { keyPlannedHomePosition, QJsonValue::Object, true },
        { keyItems,               QJsonValue::Array,  true },
        { keyMavAutopilot,        QJsonValue::Double, true },
        { keyComplexItems,        QJsonValue::Array,  true },
    };
    if (!JsonHelper::validateKeys(json, keyInfo, errorString)) {
        return false;
    }

    setGlobalAltitudeMode(VantoraQmlGlobal::AltitudeModeNone);

    // Survey items, held back in file order. Every item made here is a child
    // of the build's list: a failed load drops them with it.
    const QJsonArray complexArray = json[key(keyComplexItems)].toArray();
    const QJsonArray itemArray = json[key(keyItems)].toArray();
    // The two arrays share one limit, so they are added up before anything is created.
    if (itemArray.count() + complexArray.count() > maxPlanItems - 1) {
        errorString = tr("The plan holds %1 items and a home, more than the %2 items a plan can hold")
                          .arg(itemArray.count() + complexArray.count()).arg(maxPlanItems);
        return false;
    }
    for (const QJsonValue& value : complexArray) {
        if (!value.isObject()) {
            errorString = QStringLiteral("Mission item is not an object");
            return false;
        }
        const QJsonObject complexObject = value.toObject();
        // Layout 1 entries are not asked for a pattern type: each one in this array is loaded as a
        // survey.
        ComplexMissionItem* complexItem = _newComplexItemForLoad(QStringLiteral("survey"), visualItems);
        if (!complexItem) {
            errorString = tr("Unsupported complex item type: %1").arg(QStringLiteral("survey"));
            return false;
        }
        if (!complexItem->load(complexObject, complexObject[key(keyId)].toInt(), errorString)) {
            delete complexItem;
            return false;
        }
        build.heldComplex.append(complexItem);
        // The first and last number of the survey, stored at the same index as the item in
        // heldComplex. A placement's index relies on the two lists staying parallel.
        build.complexSequences.append({ complexItem->sequenceNumber(), complexItem->lastSequenceNumber() });
    }

    MissionSettingsItem* settingsItem = _addMissionSettings(visualItems);
    {
        // Layout 1 writes the home in the form of a simple item. A temporary one reads it, only
        // the coordinate is kept, and the item is destroyed at the end of this block.
        SimpleMissionItem homeItem(_masterController, _flyView, true /* forLoad */);
        if (!homeItem.load(json[key(keyPlannedHomePosition)].toObject(), 0, errorString)) {
            return false;
        }
        setLoadedHome(settingsItem, homeItem.missionItem().coordinate());
    }

    // Set so that the slices and the completion step choose the layout 1 branches.
    build.kind         = FileBuild::Kind::LegacyLayout1Items;
    build.settingsItem = settingsItem;
    build.source       = itemArray;
    build.next         = 0;
    return true;
}

bool MissionController::_buildLegacyLayout1Items(FileBuild& build, int sliceMsecs, QString& errorString)
{
    // The simple items, in file order, each with its own "id" as sequence number.
    QElapsedTimer slice;
    slice.start();
    while (build.next < build.source.count()) {
        const QJsonValue value = build.source[build.next];
        if (!value.isObject()) {
            errorString = QStringLiteral("Mission item is not an object");
            return false;
        }
        const QJsonObject itemObject = value.toObject();
        SimpleMissionItem* item = _loadSimpleItem(itemObject, itemObject[key(keyId)].toInt(), build.items, build.settingsItem, errorString);
        if (!item) {
            return false;
        }
        // Held rather than appended, because a survey may belong between this item and the one
        // before it.
        build.heldSimple.append(item);
        build.next++;
        if (sliceMsecs >= 0 && slice.elapsed() >= sliceMsecs) {
            break;
        }
    }
    return true;
}

// Brings the two held groups into one sequence. The merge sees only numbers and returns
// placements, which are turned back into items here. If it fails, nothing has been appended yet
// and the held items go with the list that is their parent.
bool MissionController::_placeLegacyLayout1Items(FileBuild& build, QString& errorString)
{
    const QList<SimpleMissionItem*>& simpleItems = build.heldSimple;
    QList<LegacyMissionMerge::Placement> order;
    const bool merged = LegacyMissionMerge::order(simpleItems.count(),
        [&](int i) { return simpleItems[i]->lastSequenceNumber() + 1; },
        build.complexSequences, order, errorString);
    if (!merged) {
        return false;
    }
    for (const LegacyMissionMerge::Placement& placement : order) {
        if (placement.isComplex) {
            build.items->append(build.heldComplex[placement.index]);
        } else {
            build.items->append(simpleItems[placement.index]);
        }
    }
    return true;
}

// Reads and checks the whole text but creates only the settings item. The accepted lines wait in
// the build for _buildWaypointItems.
bool MissionController::_beginWaypointText(QTextStream& stream, FileBuild& build, QString& errorString)
{
    setGlobalAltitudeMode(VantoraQmlGlobal::AltitudeModeNone);

    // Lines are read with a bound: one endless line must not be read whole.
    const QString headerLine = stream.readLine(VntFileLimits::maxTextLineLength + 1);
    const QStringList header = headerLine.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    // Other tools write the same twelve-field layout under a first word of their
    // own ("<word> WPL 110"); the layout decides, not the word. Saving writes "Vnt".
    const bool versionKnown = headerLine.size() <= VntFileLimits::maxTextLineLength && header.count() == 3
                              && header[1] == QLatin1String("WPL")
                              && (header[2] == QLatin1String("110") || header[2] == QLatin1String("120"));
    if (!versionKnown) {
        errorString = tr("The mission file is not compatible with this version of %1.").arg(QCoreApplication::applicationName());
        return false;
    }
    // A 110 file gives the home as its first line, a 120 file has no such line. This decides the
    // numbering below, the treatment of the first line and whether jump targets are shifted.
    build.homeLineFirst = header[2] == QLatin1String("110");

    // Every line is checked before any item is built: items are heavy, and a
    // hostile file must be refused before it costs anything.
    const int firstItemNumber = build.homeLineFirst ? 0 : 1;
    for (int itemNumber = firstItemNumber; !stream.atEnd(); itemNumber++) {
        const QString line = stream.readLine(VntFileLimits::maxTextLineLength + 1);
        if (line.size() > VntFileLimits::maxTextLineLength) {
            errorString = tr("Item %1: the line is longer than %2 characters").arg(itemNumber).arg(VntFileLimits::maxTextLineLength);
            return false;
        }
        if (itemNumber > maxPlanItems - 1) {
            errorString = tr("The file holds more than the %1 items a plan can hold").arg(maxPlanItems);
            return false;
        }
        // An empty text means the line is fine; anything else is the reason shown to the user.
        const QString problem = MissionItem::textLineProblem(line);
        if (!problem.isEmpty()) {
            errorString = tr("Item %1: %2").arg(itemNumber).arg(problem);
            return false;
        }
        build.lines.append(line);
    }

    build.kind         = FileBuild::Kind::WaypointLines;
    build.settingsItem = _addMissionSettings(build.items);
    build.next         = 0;
    return true;
}

bool MissionController::_buildWaypointItems(FileBuild& build, int sliceMsecs, QString& errorString)
{
    QmlObjectListModel*  visualItems  = build.items;
    MissionSettingsItem* settingsItem = build.settingsItem;
    QElapsedTimer slice;
    slice.start();
    while (build.next < build.lines.count()) {
        // A built line is dropped: the text is not held twice.
        QString line;
        // The local string has to live until the end of this pass, because a takeoff reads it a
        // second time below.
        line.swap(build.lines[build.next]);
        QTextStream lineStream(&line);
        auto* item = new SimpleMissionItem(_masterController, _flyView, true /* forLoad */, visualItems);
        if (!item->load(lineStream)) {
            delete item;
            errorString = tr("The mission file is corrupted.");
            return false;
        }
        // The home line only supplies a coordinate for the existing settings item, so its
        // temporary item is not added to the list. The test on next keeps this to the very first
        // line, not the first line of each slice.
        if (build.homeLineFirst && build.next == 0) {
            setLoadedHome(settingsItem, item->missionItem().coordinate());
            delete item;
        } else {
            SimpleMissionItem* placed = item;
            if (isTakeoffCommand(item->command())) {
                auto* takeoffItem = new TakeoffMissionItem(_masterController, _flyView, settingsItem, true /* forLoad */, visualItems);
                // The first stream has already been read, so the takeoff item needs a new one that
                // starts at the beginning of the line.
                QTextStream takeoffStream(&line);
                if (!takeoffItem->load(takeoffStream)) {
                    delete takeoffItem;
                    delete item;
                    errorString = tr("The mission file is corrupted.");
                    return false;
                }
                delete item;
                placed = takeoffItem;
            }
            visualItems->append(placed);
        }
        build.next++;
        if (sliceMsecs >= 0 && slice.elapsed() >= sliceMsecs) {
            break;
        }
    }
    return true;
}

// Fits jump targets to a list that has the home at index 0. A 120 file's jump to 3 becomes a jump
// to 4; in a 110 file the home line was already counted, so its numbers are right as they are.
// Running this twice would shift the targets twice.
void MissionController::_numberWaypointJumps(FileBuild& build)
{
    // Version 120 numbers jump targets as the vehicle does, without the home line.
    if (build.homeLineFirst) {
        return;
    }
    // Starts behind the settings item at index 0.
    for (int i = 1; i < build.items->count(); i++) {
        auto* item = build.items->value<SimpleMissionItem*>(i);
        if (item && item->command() == missionFileCmdDoJump) {
            item->missionItem().setParam1(static_cast<int>(item->missionItem().param1()) + 1);
        }
    }
}

// Replaces the mission's items with the loaded list, which the controller owns from now on. Call
// it only with a list that has been completed: the old items are deleted here and cannot be
// brought back.
void MissionController::_adoptLoadedItems(QmlObjectListModel* visualItems)
{
    if (_visualItems) {
        // Has to run while the old items still exist and _visualItems still points to them.
        _deinitAllVisualItems();
        _visualItems->clearAndDeleteContents();
        // The items go at once, but the list object waits for the event loop, because bindings or
        // callers further up may still hold it.
        _visualItems->deleteLater();
    }
    _clearFlightPathSegments();
    _visualItems         = visualItems;
    // These pointers referred to the old list's items, which have just been deleted, so they are
    // cleared before anything below can follow them.
    _settingsItem        = nullptr;
    _takeoffMissionItem  = nullptr;
    _currentPlanViewItem = nullptr;
    _splitSegment        = nullptr;

    // An empty list still needs its settings item, because the rest of the controller expects one
    // at index 0.
    if (_visualItems->count() == 0) {
        _addMissionSettings(_visualItems);
    } else {
        _settingsItem = _visualItems->value<MissionSettingsItem*>(0);
    }

    _scanForAdditionalSettings(_visualItems, _masterController);
    _initAllVisualItems();
    emit takeoffMissionItemChanged();

    if (_controllerVehicle) {
        // Fewer than two items means there is nothing but the settings item. Such a plan follows
        // the application's vehicle settings again, which undoes the stop made while a version 2
        // file was loading.
        if (_visualItems->count() < 2) {
            _controllerVehicle->followOfflineEditingClassSettings();
        } else {
            _controllerVehicle->stopFollowingOfflineEditingClassSettings();
        }
    }
}

void MissionController::applyLoadedVehicleSettings()
{
    // Copied and cleared before the first write, so the values are used at most once, even if a
    // slot reacting to a changed setting calls this again. They are dropped as well when there are
    // no application settings.
    const LoadedVehicleSettings pending = _loadedVehicleSettings;
    _loadedVehicleSettings = LoadedVehicleSettings();
    AppSettings* appSettings = missionFileAppSettings();
    if (!pending.valid || !appSettings) {
        return;
    }
    // Firmware and vehicle type are written only if the plan was loaded offline; what counts is
    // the state at load time, not now. The speeds below are written in both cases.
    if (pending.offline) {
        appSettings->offlineEditingFirmwareClass()->setRawValue(pending.firmwareClass);
        if (pending.hasVehicleType) {
            appSettings->offlineEditingVehicleClass()->setRawValue(pending.vehicleClass);
        }
    }
    const double cruiseSpeed = clampedToFact(appSettings->offlineEditingCruiseSpeed(), pending.cruiseSpeed);
    // NaN stands for a speed that was not a usable number, and the current setting is then kept.
    if (!qIsNaN(cruiseSpeed)) {
        appSettings->offlineEditingCruiseSpeed()->setRawValue(cruiseSpeed);
    }
    const double hoverSpeed = clampedToFact(appSettings->offlineEditingHoverSpeed(), pending.hoverSpeed);
    if (!qIsNaN(hoverSpeed)) {
        appSettings->offlineEditingHoverSpeed()->setRawValue(hoverSpeed);
    }
}

// Drops the pending values without writing them. A load that fails after gathering them leaves
// them pending until this call, an apply or the next version 2 load clears them.
void MissionController::discardLoadedVehicleSettings()
{
    _loadedVehicleSettings = LoadedVehicleSettings();
}

//-----------------------------------------------------------------------------
// *** Pattern items in plan files, by "complexItemType".
//
// Each pattern item type adds one branch here, creating its item for loading
// (master controller, flyView, for the transect patterns an empty KML or
// shape file name, parent):
//   "survey", "CorridorScan", "StructureScan", "fwLandingPattern", "vtolLandingPattern".
// A type without a branch is reported by the loaders as unsupported.

ComplexMissionItem* MissionController::_newComplexItemForLoad(const QString& complexItemType, QObject* parent)
{
    // The comparison is exact, including case. The new item is a child of parent, here the list
    // being loaded, so it is deleted with that list if the load is abandoned. The layout 1 loader
    // passes the literal "survey" and depends on this constant matching it.
    if (complexItemType == QLatin1String(SurveyComplexItem::jsonComplexItemTypeValue)) {
        return new SurveyComplexItem(_masterController, _flyView, QString(), parent);
    }
    if (complexItemType == QLatin1String(CorridorScanComplexItem::jsonComplexItemTypeValue)) {
        return new CorridorScanComplexItem(_masterController, _flyView, QString(), parent);
    }
    if (complexItemType == QLatin1String(StructureScanComplexItem::jsonComplexItemTypeValue)) {
        return new StructureScanComplexItem(_masterController, _flyView, QString(), parent);
    }
    if (complexItemType == QLatin1String(FixedWingLandingComplexItem::jsonComplexItemTypeValue)) {
        return new FixedWingLandingComplexItem(_masterController, _flyView, parent);
    }
    if (complexItemType == QLatin1String(VTOLLandingComplexItem::jsonComplexItemTypeValue)) {
        return new VTOLLandingComplexItem(_masterController, _flyView, parent);
    }
    // Only a debug line: the loaders turn the null into the error text that the user sees.
    qCDebug(MissionControllerLog) << "_newComplexItemForLoad: no pattern item type" << complexItemType;
    return nullptr;
}
