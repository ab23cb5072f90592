/*
 * Works out which mission commands a vehicle has and how they are described. setToolbox() loads
 * the static lists the firmware plugins name. A question about a vehicle first reduces it to a
 * firmware class and a vehicle class, has buildVehicleCommands() merge the lists for that pair if
 * this is the first time, and then reads the cached result. Name and generic queries skip the
 * merge and read the base list directly, so they need no vehicle.
 */
#include "MissionCommandTree.h"

#include "FirmwarePlugin.h"
#include "FirmwarePluginManager.h"
#include "MissionCommandList.h"
#include "MissionCommandUIInfo.h"
#include "Vehicle.h"
#include "VntMAVLinkQml.h"
#include "VntToolbox.h"

namespace {

constexpr int firmwareClassGeneric    = 0;   // MAV_AUTOPILOT_GENERIC
constexpr int firmwareClassArduPilot  = 3;   // MAV_AUTOPILOT_ARDUPILOTMEGA
constexpr int firmwareClassPX4        = 12;  // MAV_AUTOPILOT_PX4
constexpr int vehicleClassGeneric     = 0;
constexpr int vehicleClassVTOL        = 20;
constexpr int listPluginVehicleType   = 2;   // MAV_TYPE_QUADROTOR: any type gives a firmware's plugin

int firmwareClassOf(int firmwareType)
{
    // Both sides of every lookup use these reduced classes: a firmware type of 4, say, becomes 0
    // and shares the generic lists.
    return (firmwareType == firmwareClassPX4 || firmwareType == firmwareClassArduPilot) ? firmwareType : firmwareClassGeneric;
}

QString unknownCommandName(int command)
{
    return QStringLiteral("MAV_CMD(%1)").arg(command);
}

} // namespace

// The category text is translated once, here, and later compared with the text the picker passes
// back, so both must come from this same string.
MissionCommandTree::MissionCommandTree(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
    , _allCommandsCategory(tr("All commands"))
{
}

void MissionCommandTree::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);

    FirmwarePluginManager* pluginManager = toolbox ? toolbox->firmwarePluginManager() : nullptr;
    if (!pluginManager) {
        return;
    }

    for (int firmwareClass : pluginManager->supportedFirmwareClasses()) {
        FirmwarePlugin* plugin = pluginManager->pluginForAutopilot(firmwareClass, listPluginVehicleType);
        for (int vehicleClass : VntMAVLink::allVehicleClasses()) {
            const QString overrideFile = plugin->missionCommandOverrides(vehicleClass);
            if (!overrideFile.isEmpty()) {
                // Only the pair (0, 0) holds full command objects; the files of other pairs are
                // read as overrides.
                const bool baseList = firmwareClass == firmwareClassGeneric && vehicleClass == vehicleClassGeneric;
                _staticCommandTree[firmwareClass][vehicleClass] = new MissionCommandList(overrideFile, baseList, this);
            }
        }
    }
}

MissionCommandList* MissionCommandTree::_staticList(int firmwareClass, int vehicleClass) const
{
    // value() gives an empty inner map for an unknown firmware class, so a pair without a list
    // yields null and nothing is inserted.
    return _staticCommandTree.value(firmwareClass).value(vehicleClass, nullptr);
}

void MissionCommandTree::_firmwareAndVehicleClassInfo(Vehicle* vehicle, int vtolVehicleClassOverride,
                                                      int& firmwareClass, int& vehicleClass) const
{
    firmwareClass = firmwareClassOf(vehicle->firmwareType());
    vehicleClass  = VntMAVLink::vehicleClass(vehicle->vehicleType());
    // The override counts for a VTOL vehicle only: class 20 with override 1 becomes 1, while a
    // multi-rotor (2) stays 2 whatever is passed.
    if (vehicleClass == vehicleClassVTOL && vtolVehicleClassOverride != vehicleClassGeneric) {
        vehicleClass = vtolVehicleClassOverride;
    }
}

void MissionCommandTree::mergeListIntoCommands(const MissionCommandList* list, CommandMap& commands)
{
    if (!list) {
        return;
    }
    for (int command : list->commandIds()) {
        const MissionCommandUIInfo* uiInfo = list->uiInfoForCommand(command);
        if (!uiInfo) {
            continue;
        }
        // Overrides change the copy made for this pair, not the static list it came from, so other
        // pairs and genericUiInfo() still see the original description.
        if (MissionCommandUIInfo* merged = commands.value(command, nullptr)) {
            merged->mergeOverride(uiInfo);
        } else {
            // Owned by the tree: the merged descriptions live as long as it
            // does, and QML, which is handed them, never takes them over.
            auto* copy = new MissionCommandUIInfo(this);
            *copy = *uiInfo;
            commands[command] = copy;
        }
    }
}

// The vehicle must not be null; the public callers check that before they come here.
void MissionCommandTree::buildVehicleCommands(Vehicle* vehicle, int vtolVehicleClassOverride)
{
    int firmwareClass = firmwareClassGeneric;
    int vehicleClass  = vehicleClassGeneric;
    _firmwareAndVehicleClassInfo(vehicle, vtolVehicleClassOverride, firmwareClass, vehicleClass);

    // The cache is keyed by the two classes, not by vehicle, so a second vehicle of the same pair
    // reuses the commands and categories built for the first. Testing with contains() avoids
    // creating the entry that marks a pair as built.
    if (_allCommands.contains(firmwareClass) && _allCommands[firmwareClass].contains(vehicleClass)) {
        return;
    }

    CommandMap& commands = _allCommands[firmwareClass][vehicleClass];
    // Later lists win, so the order runs from general to specific. A PX4 fixed-wing merges (0, 0),
    // (0, 1), (12, 0) and (12, 1). The tests for the generic class keep a list from being merged
    // twice.
    mergeListIntoCommands(_staticList(firmwareClassGeneric, vehicleClassGeneric), commands);
    if (vehicleClass != vehicleClassGeneric) {
        mergeListIntoCommands(_staticList(firmwareClassGeneric, vehicleClass), commands);
    }
    if (firmwareClass != firmwareClassGeneric) {
        mergeListIntoCommands(_staticList(firmwareClass, vehicleClassGeneric), commands);
        if (vehicleClass != vehicleClassGeneric) {
            mergeListIntoCommands(_staticList(firmwareClass, vehicleClass), commands);
        }
    }

    QStringList& categories = _supportedCategories[firmwareClass][vehicleClass];
    FirmwarePlugin* plugin = vehicle->firmwarePlugin();
    const QList<MAV_CMD> supportedCommands = plugin ? plugin->supportedMissionCommands(vehicleClass) : QList<MAV_CMD>();
    // With no list of supported commands, the all-commands category is the only one offered.
    if (!supportedCommands.isEmpty()) {
        // The map runs in ascending command id, so a category's place is set by its lowest
        // supported command.
        for (auto it = commands.constBegin(); it != commands.constEnd(); ++it) {
            if (supportedCommands.contains(static_cast<MAV_CMD>(it.key()))) {
                const QString category = it.value()->category();
                if (!categories.contains(category)) {
                    categories.append(category);
                }
            }
        }
    }
    categories.append(_allCommandsCategory);
}

MissionCommandUIInfo* MissionCommandTree::uiInfoForCommand(Vehicle* vehicle, int vtolVehicleClassOverride, int command)
{
    if (!vehicle) {
        return nullptr;
    }
    // Must get the same override as the class lookup below, so that the pair being read is the
    // pair that was built.
    buildVehicleCommands(vehicle, vtolVehicleClassOverride);

    int firmwareClass = firmwareClassGeneric;
    int vehicleClass  = vehicleClassGeneric;
    _firmwareAndVehicleClassInfo(vehicle, vtolVehicleClassOverride, firmwareClass, vehicleClass);
    // The operator[] inserts a missing pair. Reading one that was not built would leave an empty
    // map, which buildVehicleCommands() would then take for finished.
    return _allCommands[firmwareClass][vehicleClass].value(command, nullptr);
}

QString MissionCommandTree::friendlyName(int command) const
{
    const MissionCommandList* baseList = _baseList();
    const MissionCommandUIInfo* uiInfo = baseList ? baseList->uiInfoForCommand(command) : nullptr;
    // Until setToolbox() has loaded the base list, each command gets the fallback text, such as
    // "MAV_CMD(16)" for 16.
    return uiInfo ? uiInfo->friendlyName() : unknownCommandName(command);
}

QString MissionCommandTree::rawName(int command) const
{
    const MissionCommandList* baseList = _baseList();
    const MissionCommandUIInfo* uiInfo = baseList ? baseList->uiInfoForCommand(command) : nullptr;
    return uiInfo ? uiInfo->rawName() : unknownCommandName(command);
}

MissionCommandUIInfo* MissionCommandTree::genericUiInfo(int command) const
{
    const MissionCommandList* baseList = _baseList();
    return baseList ? baseList->uiInfoForCommand(command) : nullptr;
}

const QList<int>& MissionCommandTree::genericCommandIds() const
{
    // The function returns a reference, so the empty answer needs a list that outlives the call.
    static const QList<int> noCommands;
    const MissionCommandList* baseList = _baseList();
    return baseList ? baseList->commandIds() : noCommands;
}

QStringList MissionCommandTree::categoriesForVehicle(Vehicle* vehicle)
{
    if (!vehicle) {
        return QStringList();
    }
    // Passing the generic class means no override, so a VTOL vehicle keeps class 20 here.
    buildVehicleCommands(vehicle, vehicleClassGeneric);

    int firmwareClass = firmwareClassGeneric;
    int vehicleClass  = vehicleClassGeneric;
    _firmwareAndVehicleClassInfo(vehicle, vehicleClassGeneric, firmwareClass, vehicleClass);
    return _supportedCategories[firmwareClass][vehicleClass];
}

QVariantList MissionCommandTree::getCommandsForCategory(Vehicle* vehicle, const QString& category, bool showFlyThroughCommands)
{
    QVariantList commandList;
    if (!vehicle) {
        return commandList;
    }
    buildVehicleCommands(vehicle, vehicleClassGeneric);

    int firmwareClass = firmwareClassGeneric;
    int vehicleClass  = vehicleClassGeneric;
    _firmwareAndVehicleClassInfo(vehicle, vehicleClassGeneric, firmwareClass, vehicleClass);

    // The plugin of the two classes, not the vehicle's own: the picker lists what
    // the firmware class can fly for this vehicle class.
    QList<MAV_CMD> supportedCommands;
    if (_toolbox && _toolbox->firmwarePluginManager()) {
        FirmwarePlugin* plugin = _toolbox->firmwarePluginManager()->pluginForAutopilot(firmwareClass, vehicleClass);
        supportedCommands = plugin->supportedMissionCommands(vehicleClass);
    }

    const CommandMap& commands = _allCommands[firmwareClass][vehicleClass];
    for (auto it = commands.constBegin(); it != commands.constEnd(); ++it) {
        // An empty list means support is unknown, not that nothing is supported, so it filters
        // nothing out.
        if (!supportedCommands.isEmpty() && !supportedCommands.contains(static_cast<MAV_CMD>(it.key()))) {
            continue;
        }
        MissionCommandUIInfo* uiInfo = it.value();
        if (uiInfo->category() != category && category != _allCommandsCategory) {
            continue;
        }
        if (!showFlyThroughCommands && uiInfo->specifiesCoordinate() && !uiInfo->isStandaloneCoordinate()) {
            continue;
        }
        // The variant carries a pointer to the tree's cached description, so a change made through
        // it shows in later answers for the same pair.
        commandList.append(QVariant::fromValue(uiInfo));
    }
    return commandList;
}
