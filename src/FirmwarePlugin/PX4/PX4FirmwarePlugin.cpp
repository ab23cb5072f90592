/*
 * Translates between PX4 custom mode numbers and mode names, and carries out guided actions by
 * switching modes or queueing MAVLink commands. One table, built in the constructor, drives the
 * list of selectable modes and both directions of the translation. Return, land and mission start
 * request a named mode and wait for the vehicle to reach it, while pause and takeoff queue a
 * command and return at once. A vehicle's current mode is read from the vehicle itself, because
 * one plugin object can serve several. Capabilities and mission commands are chosen by vehicle
 * class, and parameter metadata is left to PX4ParameterMetaData.
 */
#include "PX4FirmwarePlugin.h"

#include "AirframeComponentController.h"
#include "Fact.h"
#include "MorvikTuningComponentController.h"
#include "ParameterManager.h"
#include "PlanViewSettings.h"
#include "PowerComponentController.h"
#include "PX4AdvancedFlightModesController.h"
#include "PX4AirframeLoader.h"
#include "PX4AutoPilotPlugin.h"
#include "PX4ParameterMetaData.h"
#include "PX4SimpleFlightModesController.h"
#include "RadioComponentController.h"
#include "SensorsComponentController.h"
#include "SettingsManager.h"
#include "SummaryComponentController.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

#include <QtQml/qqml.h>

#include <cmath>
#include <limits>

VNT_LOGGING_CATEGORY(PX4FirmwarePluginLog, "PX4FirmwarePluginLog")

// The plugin's resources are compiled into this static library. Outside any
// namespace: the resource initialiser is declared where this is.
static void initPX4FirmwarePluginResources()
{
    // The static local makes the registration run on the first call only, however many plugins are
    // constructed.
    static const bool initialised = [] {
        Q_INIT_RESOURCE(PX4FirmwarePlugin);
        return true;
    }();
    Q_UNUSED(initialised)
}

namespace {

// The mission commands offered for PX4-type vehicles, by MAV_CMD id.
const QList<int> baseMissionCommands = {
    16, 17, 19, 20, 177, 203, 206, 183, 178, 189, 195, 196, 197, 204, 205, 530, 2000, 2001, 2500, 2501, 93, 115, 31,
};
const QList<int> vtolMissionCommands   = { 3000, 84, 85 };   // transition, VTOL takeoff and land
const QList<int> flightMissionCommands = { 21, 22 };         // land, takeoff

void appendCommands(QList<MAV_CMD>& commands, const QList<int>& ids)
{
    for (int id : ids) {
        commands.append(static_cast<MAV_CMD>(id));
    }
}

// Capability bits offered per vehicle class.
constexpr int multiRotorCapabilities = 63;   // everything
// 31 is 1+2+4+8+16, which leaves out just the 32 of ROIModeCapability.
constexpr int vtolCapabilities       = 31;   // no region of interest
constexpr int otherCapabilities      = 7;    // set mode, pause, guided

// In a custom mode number the main mode sits in bits 16 to 23 and the sub mode in bits 24 to 31.
// Return, main 4 and sub 5, is therefore 0x05040000. The low 16 bits play no part in the lookup.
constexpr uint32_t mainModeShift = 16;
constexpr uint32_t subModeShift  = 24;

// Each step to the setting is checked for null, so before the application, its toolbox or the
// settings exist the answer is simply false.
bool conditionGateInUse()
{
    VntApplication* app = vntApp();
    SettingsManager* settings = app && app->toolbox() ? app->toolbox()->settingsManager() : nullptr;
    return settings && settings->planViewSettings() && settings->planViewSettings()->useConditionGate()->rawValue().toBool();
}

} // namespace

// The names are translated once, here, and the table copies them, so later comparisons between a
// mode member and a table name use identical text. The members must be initialised before the body
// fills the table. Row order is also the order in which flightModes() lists the names.
PX4FirmwarePlugin::PX4FirmwarePlugin()
    : _altitudeFlightMode(tr("Altitude"))
    , _positionFlightMode(tr("Position"))
    , _missionFlightMode(tr("Mission"))
    , _rtlFlightMode(tr("Return"))
    , _landingFlightMode(tr("Land"))
    , _readyFlightMode(tr("Ready"))
    , _takeoffFlightMode(tr("Takeoff"))
    , _trackFlightMode(tr("Track"))
    , _manualFlightMode(tr("Manual"))
    , _followMeFlightMode(tr("Follow Me"))
{
    initPX4FirmwarePluginResources();

    // QML that imports this module at version 1.0 can only load once these types are registered,
    // so a plugin has to exist before such pages are opened.
    const char* const uri = "Vantora.Controllers";
    qmlRegisterType<MorvikTuningComponentController>(uri, 1, 0, "MorvikTuningComponentController");
    qmlRegisterType<PX4AdvancedFlightModesController>(uri, 1, 0, "PX4AdvancedFlightModesController");
    qmlRegisterType<PX4SimpleFlightModesController>(uri, 1, 0, "PX4SimpleFlightModesController");
    qmlRegisterType<AirframeComponentController>(uri, 1, 0, "AirframeComponentController");
    qmlRegisterType<SensorsComponentController>(uri, 1, 0, "SensorsComponentController");
    qmlRegisterType<SummaryComponentController>(uri, 1, 0, "SummaryComponentController");
    qmlRegisterType<PowerComponentController>(uri, 1, 0, "PowerComponentController");
    qmlRegisterType<RadioComponentController>(uri, 1, 0, "RadioComponentController");

    //                     main sub  name                 settable fixed-wing multi-rotor
    _flightModeTable = {
        { 2, 0, _altitudeFlightMode, true,  true, true },
        { 3, 0, _positionFlightMode, true,  true, true },
        { 4, 4, _missionFlightMode,  true,  true, true },
        { 4, 5, _rtlFlightMode,      true,  true, true },
        { 4, 6, _landingFlightMode,  false, true, true },
        { 4, 1, _readyFlightMode,    false, true, true },
        { 4, 2, _takeoffFlightMode,  false, true, true },
    };
}

AutoPilotPlugin* PX4FirmwarePlugin::autoPilotPlugin(Vehicle* vehicle)
{
    auto* plugin = new PX4AutoPilotPlugin(vehicle, vehicle);
    // Each call makes a new object, and its airframe metadata is loaded before the caller gets to
    // see it.
    plugin->airframeLoader()->loadAirframeMetaData();
    return plugin;
}

void PX4FirmwarePlugin::initializeVehicle(Vehicle* vehicle)
{
    // Owned by the vehicle: it goes with it.
    new PX4FirmwarePluginInstanceData(vehicle);
}

bool PX4FirmwarePlugin::isCapable(const Vehicle* vehicle, FirmwareCapability capability)
{
    int available = otherCapabilities;
    // A null vehicle is looked up as MAV_TYPE_GENERIC; a class without a case of its own keeps the
    // smallest set.
    switch (VntMAVLink::vehicleClass(vehicle ? vehicle->vehicleType() : MAV_TYPE_GENERIC)) {
    case MAV_TYPE_QUADROTOR:
        available = multiRotorCapabilities;
        break;
    case MAV_TYPE_VTOL_QUADROTOR:
        available = vtolCapabilities;
        break;
    default:
        break;
    }
    // Comparing with the whole request means that, if bits are combined, all of them must be
    // present. For orbit (8), a VTOL gives 31 & 8 = 8 and true, while a fixed-wing gives 7 & 8 = 0
    // and false.
    return (available & capability) == capability;
}

QStringList PX4FirmwarePlugin::flightModes(Vehicle* vehicle)
{
    const int  vehicleClass = VntMAVLink::vehicleClass(vehicle ? vehicle->vehicleType() : MAV_TYPE_GENERIC);
    const bool fixedWing    = vehicleClass == MAV_TYPE_FIXED_WING;
    const bool multiRotor   = vehicleClass == MAV_TYPE_QUADROTOR;

    QStringList names;
    for (const FlightModeInfo& info : _flightModeTable) {
        if (!info.canBeSet) {
            continue;
        }
        // Classes other than fixed-wing and multi-rotor are not filtered by the two class columns
        // and get every settable row. With the present table each class ends up with the same four
        // names: Altitude, Position, Mission and Return.
        if ((fixedWing && info.fixedWing) || (multiRotor && info.multiRotor) || (!fixedWing && !multiRotor)) {
            names.append(info.name);
        }
    }
    return names;
}

QString PX4FirmwarePlugin::flightMode(uint8_t base_mode, uint32_t custom_mode) const
{
    // Without this flag custom_mode does not hold a PX4 mode, so it must not be looked up.
    if (!(base_mode & MAV_MODE_FLAG_CUSTOM_MODE_ENABLED)) {
        return QStringLiteral("Unknown");
    }

    // The narrowing to 8 bits is what cuts the sub mode off the main mode: 0x05040000 >> 16 is
    // 0x0504, and the cast keeps 4. The shift by 24 then leaves 5 as the sub mode, which gives
    // Return.
    const uint8_t mainMode = static_cast<uint8_t>(custom_mode >> mainModeShift);
    const uint8_t subMode  = static_cast<uint8_t>(custom_mode >> subModeShift);
    for (const FlightModeInfo& info : _flightModeTable) {
        // Both numbers must match, so main mode 2 with a sub mode other than 0 is reported as
        // unknown and not as Altitude.
        if (info.main_mode == mainMode && info.sub_mode == subMode) {
            return info.name;
        }
    }

    qCWarning(PX4FirmwarePluginLog) << "Unknown flight mode" << custom_mode;
    return tr("Unknown %1:%2").arg(base_mode).arg(custom_mode);
}

// Both outputs are zeroed before the search, so after a false return they hold 0 and not the
// caller's earlier values. The canBeSet column is not consulted: Land, Ready and Takeoff are
// missing from flightModes() but can still be encoded here. Letter case is ignored. Mission, main
// 4 and sub 4, gives 0x04040000.
bool PX4FirmwarePlugin::setFlightMode(const QString& flightMode, uint8_t* base_mode, uint32_t* custom_mode)
{
    *base_mode   = 0;
    *custom_mode = 0;

    for (const FlightModeInfo& info : _flightModeTable) {
        if (flightMode.compare(info.name, Qt::CaseInsensitive) == 0) {
            *base_mode   = MAV_MODE_FLAG_CUSTOM_MODE_ENABLED;
            *custom_mode = (uint32_t(info.main_mode) << mainModeShift) | (uint32_t(info.sub_mode) << subModeShift);
            return true;
        }
    }

    qCWarning(PX4FirmwarePluginLog) << "Unknown flight Mode" << flightMode;
    return false;
}

bool PX4FirmwarePlugin::isGuidedMode(const Vehicle* vehicle) const
{
    // A null vehicle yields an empty name, which equals none of the modes, so the result is false.
    const QString mode = _currentFlightMode(vehicle);
    return mode == _trackFlightMode || mode == _takeoffFlightMode || mode == _landingFlightMode;
}

void PX4FirmwarePlugin::setGuidedMode(Vehicle* vehicle, bool guidedMode)
{
    if (guidedMode) {
        _setFlightModeAndWait(vehicle, _trackFlightMode);
    } else {
        pauseVehicle(vehicle);
    }
}

void PX4FirmwarePlugin::pauseVehicle(Vehicle* vehicle)
{
    // NaN marks yaw, latitude, longitude and altitude as not given; a 0 there would name a real
    // heading and place.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Hold where the vehicle is: no speed change, switch to hold mode.
    _queueCommand(vehicle, MAV_CMD_DO_REPOSITION, -1.0f, MAV_DO_REPOSITION_FLAGS_CHANGE_MODE, 0.0f, nan, nan, nan, nan);
}

// Both values of smartRTL lead to the same Return mode. The call can block for the length of the
// mode change and processes events meanwhile.
void PX4FirmwarePlugin::guidedModeRTL(Vehicle* vehicle, bool smartRTL)
{
    Q_UNUSED(smartRTL)
    _setFlightModeAndWait(vehicle, _rtlFlightMode);
}

void PX4FirmwarePlugin::guidedModeLand(Vehicle* vehicle)
{
    _setFlightModeAndWait(vehicle, _landingFlightMode);
}

void PX4FirmwarePlugin::guidedModeTakeoff(Vehicle* vehicle, double takeoffAltitudeRelative)
{
    // A NaN altitude is taken to mean that the position is unknown; the user is told and no
    // command is sent.
    if (std::isnan(vehicle->altitudeAMSL()->rawValue().toDouble())) {
        if (VntApplication* app = vntApp()) {
            app->showAppMessage(tr("Unable to takeoff, vehicle position not known."));
        }
        return;
    }

    // Unique: a second takeoff before the first one's result must not leave a
    // second connection behind.
    if (vehicle->metaObject()->indexOfSignal("mavCommandResult(int,int,int,int,int)") >= 0) {
        // Connected before the command is queued, so that even an immediate result is received.
        // The connection is tied to this one vehicle, leaving takeoffs of other vehicles on the
        // same plugin unaffected.
        connect(vehicle, SIGNAL(mavCommandResult(int,int,int,int,int)),
                this, SLOT(_mavCommandResult(int,int,int,int,int)), Qt::UniqueConnection);
    }

    const float nan = std::numeric_limits<float>::quiet_NaN();
    _queueCommand(vehicle, MAV_CMD_NAV_TAKEOFF_LOCAL, -1.0f, 0.0f, 0.0f, nan, nan, nan,
                  static_cast<float>(takeoffAltitudeRelative));
}

// Results of other commands also arrive here while a takeoff is pending; they are ignored and the
// connection stays until the takeoff's own result comes.
void PX4FirmwarePlugin::_mavCommandResult(int vehicleId, int component, int command, int result, int failureCode)
{
    Q_UNUSED(vehicleId)
    Q_UNUSED(component)
    Q_UNUSED(result)
    Q_UNUSED(failureCode)

    Vehicle* vehicle = qobject_cast<Vehicle*>(sender());
    // sender() is set only while a signal is being delivered, so a direct call to this slot ends
    // here with the warning.
    if (!vehicle) {
        qCWarning(PX4FirmwarePluginLog) << "Dynamic cast failed!";
        return;
    }
    // The takeoff's outcome is known, whatever it is: stop listening.
    if (command == MAV_CMD_NAV_TAKEOFF_LOCAL) {
        disconnect(vehicle, SIGNAL(mavCommandResult(int,int,int,int,int)),
                   this, SLOT(_mavCommandResult(int,int,int,int,int)));
    }
}

// The vehicle's own takeoff altitude parameter decides. With a null vehicle, no parameter manager
// or no such parameter, the base class value of 0.1 applies.
double PX4FirmwarePlugin::minimumTakeoffAltitude(Vehicle* vehicle)
{
    ParameterManager* parameters = vehicle ? vehicle->parameterManager() : nullptr;
    const QString takeoffAltitude = QStringLiteral("MIS_TAKEOFF_ALT");
    if (parameters && parameters->parameterExists(-1, takeoffAltitude)) {
        return parameters->getParameter(-1, takeoffAltitude)->rawValue().toDouble();
    }
    return FirmwarePlugin::minimumTakeoffAltitude(vehicle);
}

void PX4FirmwarePlugin::startMission(Vehicle* vehicle)
{
    // Arming comes second and only after the mode is confirmed, so a vehicle that refuses Mission
    // is not armed in some other mode. The two waits add up to roughly 8 s at worst: three tries
    // of 1 s, then about 5 s for arming.
    if (_setFlightModeAndWait(vehicle, _missionFlightMode)) {
        _armVehicleAndWait(vehicle);
    }
}

// Unlike startMission(), this neither arms the vehicle nor checks that the mode was reached.
void PX4FirmwarePlugin::startMissionWithoutValid(Vehicle* vehicle)
{
    if (_currentFlightMode(vehicle) == _missionFlightMode) {
        return;
    }
    // Without waiting for an answer: three requests make up for a lost one.
    for (int i = 0; i < 3; i++) {
        _requestFlightMode(vehicle, _missionFlightMode);
    }
}

bool PX4FirmwarePlugin::supportsNegativeThrust(Vehicle* vehicle)
{
    return vehicle && vehicle->vehicleType() == MAV_TYPE_GROUND_ROVER;
}

// The result has the layout flightMode() expects: 0x0504 becomes 0x05040000, main mode 4 and sub
// mode 5, which is Return. Widening before the shift matters, because a 16-bit value would
// otherwise be shifted as a signed int and could overflow.
uint32_t PX4FirmwarePlugin::highLatencyCustomModeTo32Bits(uint16_t highLatencyCustomMode)
{
    // The high-latency message carries main and sub mode in the low 16 bits.
    return uint32_t(highLatencyCustomMode) << mainModeShift;
}

void PX4FirmwarePlugin::parameterMetaDataVersionInfo(const QString& metaDataFile, int& majorVersion, int& minorVersion)
{
    PX4ParameterMetaData::getParameterMetaDataVersionInfo(metaDataFile, majorVersion, minorVersion);
}

QString PX4FirmwarePlugin::internalParameterMetaDataFile(Vehicle* vehicle)
{
    Q_UNUSED(vehicle)
    return PX4ParameterMetaData::internalParameterMetaDataFile();
}

// An empty file name still yields a valid object, just with no file loaded into it. The plugin
// keeps no pointer to the result, so its lifetime is up to the caller.
QObject* PX4FirmwarePlugin::loadParameterMetaData(const QString& metaDataFile)
{
    auto* metaData = new PX4ParameterMetaData;
    if (!metaDataFile.isEmpty()) {
        metaData->loadParameterFactMetaDataFile(metaDataFile);
    }
    return metaData;
}

FactMetaData* PX4FirmwarePlugin::_getMetaDataForFact(QObject* parameterMetaData, const QString& name,
                                                     FactMetaData::ValueType_t type, int vehicleType)
{
    auto* px4MetaData = qobject_cast<PX4ParameterMetaData*>(parameterMetaData);
    // The cast fails for null as well as for a handle made by another plugin's loader, and either
    // way the caller must cope with null.
    if (!px4MetaData) {
        qWarning() << "Internal error: pointer passed to PX4FirmwarePlugin::getMetaDataForFact not PX4ParameterMetaData";
        return nullptr;
    }
    // The vehicle type goes before the value type here, the reverse of this method's own parameter
    // order.
    return px4MetaData->getMetaDataForFact(name, vehicleType, type);
}

// The base list has 23 commands. VTOL and generic vehicles add 3 and 2 for 28, fixed-wing and
// multi-rotor add 2 for 25, and a rover stays at 23.
QList<MAV_CMD> PX4FirmwarePlugin::supportedMissionCommands(VehicleClass_t vehicleClass)
{
    QList<MAV_CMD> commands;
    appendCommands(commands, baseMissionCommands);
    switch (vehicleClass) {
    // Generic stands for a class not yet known, so it gets the union of what the other classes are
    // offered.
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
    // The setting is read on every call, so a change counts from the next request; the gate is
    // added for any class.
    if (conditionGateInUse()) {
        commands.append(MAV_CMD_CONDITION_GATE);
    }
    return commands;
}

QString PX4FirmwarePlugin::missionCommandOverrides(VehicleClass_t vehicleClass) const
{
    switch (vehicleClass) {
    case MAV_TYPE_GENERIC:        return QStringLiteral(":/json/PX4-MavCmdInfoCommon.json");
    case MAV_TYPE_FIXED_WING:     return QStringLiteral(":/json/PX4-MavCmdInfoFixedWing.json");
    case MAV_TYPE_QUADROTOR:      return QStringLiteral(":/json/PX4-MavCmdInfoMultiRotor.json");
    case MAV_TYPE_GROUND_ROVER:   return QStringLiteral(":/json/PX4-MavCmdInfoRover.json");
    case MAV_TYPE_SUBMARINE:      return QStringLiteral(":/json/PX4-MavCmdInfoSub.json");
    case MAV_TYPE_VTOL_QUADROTOR: return QStringLiteral(":/json/PX4-MavCmdInfoVTOL.json");
    // An unlisted class gets an empty path along with the warning, so callers have to handle an
    // empty result.
    default:
        qCWarning(PX4FirmwarePluginLog) << "PX4FirmwarePlugin::missionCommandOverrides called with bad VehicleClass_t:" << vehicleClass;
        return QString();
    }
}

QString PX4FirmwarePlugin::offlineEditingParamFile(Vehicle* vehicle)
{
    Q_UNUSED(vehicle)
    return QStringLiteral(":/FirmwarePlugin/PX4/PX4.OfflineEditing.params");
}

QString PX4FirmwarePlugin::_getLatestVersionFileUrl(Vehicle* vehicle)
{
    Q_UNUSED(vehicle)
    return QStringLiteral("https://api.github.com/repos/PX4/Firmware/releases");
}

//-----------------------------------------------------------------------------
// What the plugin asks of the vehicle

QString PX4FirmwarePlugin::_currentFlightMode(const Vehicle* vehicle)
{
    // The vehicle's flightMode property is this plugin's name for its last
    // reported base and custom mode.
    return vehicle ? vehicle->property("flightMode").toString() : QString();
}

void PX4FirmwarePlugin::_requestFlightMode(Vehicle* vehicle, const QString& flightMode)
{
    // Writing the vehicle's flightMode property sends the mode request. A
    // vehicle without it must not get a dynamic property of that name instead.
    if (vehicle->metaObject()->indexOfProperty("flightMode") < 0) {
        qCWarning(PX4FirmwarePluginLog) << "The vehicle cannot switch flight modes:" << flightMode;
        return;
    }
    vehicle->setProperty("flightMode", flightMode);
}

void PX4FirmwarePlugin::_queueCommand(Vehicle* vehicle, MAV_CMD command, float param1, float param2, float param3,
                                      float param4, float param5, float param6, float param7)
{
    // Pause and takeoff both go out through here, addressed to the vehicle's default component.
    vehicle->queueCommand(vehicle->defaultComponentId(), command, false /* showError */,
                          param1, param2, param3, param4, param5, param6, param7);
}
