// The mission commands of ArduPilot vehicles and their MavCmdInfo override files,
// shared by every ArduPilot plugin.

#include "APMFirmwarePlugin.h"

#include "PlanViewSettings.h"
#include "SettingsManager.h"
#include "VntApplication.h"
#include "VntToolbox.h"

// The override files are compiled into this static library. Outside any
// namespace: the resource initialiser is declared where this is.
static void initAPMMavCmdInfoResources()
{
    static const bool initialised = [] {
        Q_INIT_RESOURCE(APMMavCmdInfo);
        return true;
    }();
    Q_UNUSED(initialised)
}

namespace {

// MAV_CMD ids offered for every ArduPilot vehicle class, in the picker's order.
const QList<int> baseMissionCommands = {
    16, 17, 18, 19, 20, 30, 31, 82, 92, 93, 112, 114, 115, 176, 177, 178, 179, 181, 182, 183, 184,
    189, 201, 202, 203, 205, 206, 207, 208, 210, 211, 222, 212,
};
const QList<int> vtolMissionCommands   = { 84, 85, 3000 };   // VTOL takeoff and land, transition
const QList<int> flightMissionCommands = { 21, 22 };         // land, takeoff
constexpr int conditionGateCommand     = 4501;               // MAV_CMD_CONDITION_GATE

void appendCommands(QList<MAV_CMD>& commands, const QList<int>& ids)
{
    for (int id : ids) {
        commands.append(static_cast<MAV_CMD>(id));
    }
}

bool conditionGateInUse()
{
    VntApplication* app = vntApp();
    SettingsManager* settings = app && app->toolbox() ? app->toolbox()->settingsManager() : nullptr;
    return settings && settings->planViewSettings() && settings->planViewSettings()->useConditionGate()->rawValue().toBool();
}

} // namespace

QList<MAV_CMD> APMFirmwarePlugin::supportedMissionCommands(VehicleClass_t vehicleClass)
{
    QList<MAV_CMD> commands;
    appendCommands(commands, baseMissionCommands);
    switch (vehicleClass) {
    case MAV_TYPE_GENERIC:
    case MAV_TYPE_VTOL_QUADROTOR:
        appendCommands(commands, vtolMissionCommands);
        appendCommands(commands, flightMissionCommands);
        break;
    case MAV_TYPE_FIXED_WING:
    case MAV_TYPE_QUADROTOR:
        appendCommands(commands, flightMissionCommands);
        break;
    default:
        break;
    }
    if (conditionGateInUse()) {
        commands.append(static_cast<MAV_CMD>(conditionGateCommand));
    }
    return commands;
}

QString APMFirmwarePlugin::missionCommandOverrides(VehicleClass_t vehicleClass) const
{
    initAPMMavCmdInfoResources();
    switch (vehicleClass) {
    case MAV_TYPE_GENERIC:        return QStringLiteral(":/json/APM-MavCmdInfoCommon.json");
    case MAV_TYPE_FIXED_WING:     return QStringLiteral(":/json/APM-MavCmdInfoFixedWing.json");
    case MAV_TYPE_QUADROTOR:      return QStringLiteral(":/json/APM-MavCmdInfoMultiRotor.json");
    case MAV_TYPE_GROUND_ROVER:   return QStringLiteral(":/json/APM-MavCmdInfoRover.json");
    case MAV_TYPE_SUBMARINE:      return QStringLiteral(":/json/APM-MavCmdInfoSub.json");
    case MAV_TYPE_VTOL_QUADROTOR: return QStringLiteral(":/json/APM-MavCmdInfoVTOL.json");
    default:
        qCWarning(FirmwarePluginLog) << "APMFirmwarePlugin::missionCommandOverrides called with bad VehicleClass_t:" << vehicleClass;
        return QString();
    }
}
