/*
 * Stands for one MAVLink system in the station: it builds the facts, managers and plugin objects
 * of a vehicle, feeds them the messages it receives and sends messages back. A live vehicle is
 * built in a fixed order, because later steps use objects that _commonInit() and _createFacts()
 * made; the offline-editing vehicle gets plan managers and facts but no link. A received message
 * passes the system-id check, the link and loss bookkeeping and a filter before it reaches the
 * fact groups, the telemetry dispatch, the listeners and the UAS. Heartbeats set the armed state
 * and the flight mode, and a change of the armed state drives the flight clock, the trajectory and
 * the camera marks. prepareDelete() cuts the vehicle off from the protocol and belongs before the
 * destructor.
 */
#include "Vehicle.h"
#include "ADSBVehicleManager.h"
#include "ADSBVehicleReport.h"
#include "AppSettings.h"
#include "AutoPilotPlugin.h"
#include "AutoRouteController.h"
#include "AutoRouteManager.h"
#include "BatteryChemistryTables.h"
#include "ComponentInformationManager.h"
#include "FTPManager.h"
#include "FactGroupClock.h"
#include "GeoFenceManager.h"
#include "LinkInterface.h"
#include "LinkManager.h"
#include "MAVLinkProtocol.h"
#include "MissionManager.h"
#include "RallyPointManager.h"
#include "SettingsManager.h"
#include "TerrainFactGroup.h"
#include "TerrainProtocolHandler.h"
#include "TrajectoryPoints.h"
#include "UAS.h"
#include "UASMessageHandler.h"
#include "VehicleBatteryFactGroup.h"
#include "VehicleFlightClock.h"
#include "VehicleGuidedActionResults.h"
#include "VehicleReturnHandler.h"
#include "VehicleStaleWatch.h"
#include "VehicleTuningRates.h"
#include "VehicleClockFactGroup.h"
#include "VehicleDistanceSensorFactGroup.h"
#include "VehicleEscStatusFactGroup.h"
#include "VehicleEstimatorStatusFactGroup.h"
#include "VehicleSetpointFactGroup.h"
#include "VehicleTemperatureFactGroup.h"
#include "VehicleVibrationFactGroup.h"
#include "VehicleWindFactGroup.h"
#include "VehicleEngineManager.h"
#include "VehicleFirmwarePluginCalls.h"
#include "VehicleObjectAvoidance.h"
#include "VehicleResources.h"
#include "VideoSettings.h"
#include "VntApplication.h"
#include "VntCameraManager.h"
#include "VntCorePlugin.h"
#include "VntLoggingCategory.h"
#include "VntMAVLinkQml.h"
#include "VntToolbox.h"

#include "MavlinkCodec.h"
#include "mavlink_msg_adsb_vehicle.h"
#include "mavlink_msg_command_ack.h"
#include "mavlink_msg_gps2_raw.h"
#include "mavlink_msg_gps_raw_int.h"
#include "mavlink_msg_heartbeat.h"
#include "mavlink_msg_morvik_device_data.h"
#include "mavlink_msg_radio_status.h"

#include <QCoreApplication>
#include <QThread>
#include <QTime>
#include <QTimer>

#include <cstring>

VNT_LOGGING_CATEGORY(VehicleLog, "VehicleLog")

namespace {

// Attitude and heading (the instruments) reach QML ten times a second, the
// values people read as text five times; on the shared clock all of them go
// out in one frame.
constexpr int      vehicleUpdateRateMsecs   = 100;
constexpr int      vehicleTextUpdateMsecs   = 200;
// Also the delay after construction before a disarmed vehicle signals its flight time once.
constexpr int      flightTimeUpdateMsecs    = 1000;
constexpr uint8_t  safetyArmedFlag          = 128;   // MAV_MODE_FLAG_SAFETY_ARMED
constexpr int      motorOutputsSensorBit    = 0x8000; // MAV_SYS_STATUS_SENSOR_MOTOR_OUTPUTS
constexpr uint16_t adsbFlagCoordsValid      = 1;     // ADSB_FLAGS_VALID_COORDS
constexpr uint16_t adsbFlagAltitudeValid    = 2;     // ADSB_FLAGS_VALID_ALTITUDE
constexpr uint16_t adsbFlagHeadingValid     = 4;     // ADSB_FLAGS_VALID_HEADING
// Compared with "greater than", so a report 15 s old is still taken and one of 16 s is dropped.
constexpr uint8_t  adsbMaxTimeSinceLastComm = 15;    // s
// This id and the next form the list that pidTuningTelemetryMessages() hands out: the measured
// attitude and the attitude asked for.
constexpr uint32_t attitudeQuaternionMessageId = 31;
constexpr uint32_t attitudeTargetMessageId     = 83;

constexpr int      mavTypeSubmarine = 12;   // also the vehicle class of submarines

namespace fw = VehicleFirmwarePluginCalls;

// Shows a plan manager's error text (not its code) in message's %1.
std::function<void(int, const QString&)> planErrorShower(const QString& message)
{
    // The text is captured by value: callers pass a temporary from tr(), which is long gone when
    // an error arrives. The application is looked up when the error comes, so without one the
    // error is dropped quietly.
    return [message](int errorCode, const QString& errorMsg) {
        Q_UNUSED(errorCode)
        if (vntApp()) {
            vntApp()->showAppMessage(message.arg(errorMsg), QString());
        }
    };
}

// Runs inside the constructors' initializer lists, before any constructor body. The resources must
// therefore be registered here, or the base class would be given a path that does not exist yet.
QString metaDataFile()
{
    initVehicleResources();
    return QStringLiteral(":/json/Vehicle/VehicleFact.json");
}

// Every change of group and of the groups below it signals at once.
void signalChangesAtOnce(FactGroup* group)
{
    // Walks the tree from the top down and ends at groups without children. It reaches the groups
    // known at the time of the call; one added later keeps its own batching.
    group->setLiveUpdates(true);
    for (const QString& name : group->factGroupNames()) {
        if (FactGroup* child = group->getFactGroup(name)) {
            signalChangesAtOnce(child);
        }
    }
}

} // namespace

// Builds the live vehicle. Several steps below use members without a null check, so their order is
// part of the contract: _commonInit() creates the link manager and the mission manager that
// _addLink() and _connectTrajectoryPoints() need, and the firmware plugin that the later plugin
// calls are given.
Vehicle::Vehicle(LinkInterface* link, int vehicleId, int defaultComponentId, int firmwareType, int vehicleType,
                 FirmwarePluginManager* firmwarePluginManager, JoystickManager* joystickManager, QObject* parent)
    : FactGroup(vehicleUpdateRateMsecs, metaDataFile(), parent)
    , _id(vehicleId)
    , _defaultComponentId(defaultComponentId)
    , _firmwareType(firmwareType)
    , _vehicleType(vehicleType)
    , _firmwarePluginManager(firmwarePluginManager)
    , _joystickManager(joystickManager)
{
    // Comes first because the code below tests the tool pointers it fills in; a tool that is
    // missing simply leaves its connections out.
    _lookUpTools();
    _createFacts();
    _createCommandQueue();
    _initActionState();

    // Is handed the terrain group, so it has to follow _createFacts().
    _terrainProtocolHandler = new TerrainProtocolHandler(this, _terrainFactGroup, this);

    if (_mavlinkProtocol) {
        // The protocol reports its version times one hundred: 200 is logged as V2, 100 as V1.
        qCDebug(VehicleLog) << "Link started with Mavlink " << (_mavlinkProtocol->getCurrentVersion() >= 200 ? "V2" : "V1");
        connect(_mavlinkProtocol, &MAVLinkProtocol::messageReceived,      this, &Vehicle::_mavlinkMessageReceived);
        connect(_mavlinkProtocol, &MAVLinkProtocol::mavlinkMessageStatus, this, &Vehicle::_mavlinkMessageStatus);
    }

    _commonInit();

    _uas = new UAS(_id, this, this);
    connect(_uas, &UAS::imageReady, this, &Vehicle::_imageReady);
    // The handler is null when there is no application or toolbox; the vehicle then runs without
    // status texts.
    if (_uasMessageHandler) {
        connect(_uasMessageHandler, &UASMessageHandler::textMessageCountChanged, this, &Vehicle::_handleTextMessage);
        connect(_uasMessageHandler, &UASMessageHandler::textMessageReceived,     this, &Vehicle::_handletextMessageReceived);
    }
    _connectTrajectoryPoints();

    // The first link is added once _commonInit() has created the link manager. Messages from a
    // radio's own system id are refused until the link is known there.
    _vehicleLinkManager->_addLink(link);
    _initManualControl();

    _applySubmarineVideoDefaults();

    _autopilotPlugin = fw::autoPilotPlugin(_firmwarePlugin, this);
    // The plugin may supply none. The parent makes the vehicle its owner, though the destructor
    // deletes it earlier and by hand.
    if (_autopilotPlugin) {
        _autopilotPlugin->setParent(this);
    }

    _startInitialConnect(link);

    // Before the plugin's set-up: it may request repeated streams at once.
    _initStreamsAndDerivedTelemetry();
    fw::initializeVehicle(_firmwarePlugin, this);
    // Lists the facts that _registerFacts() added during _commonInit(), so the plugin can adapt
    // their metadata to this vehicle type. Facts created but not registered by then would be
    // passed over.
    for (const QString& name : factNames()) {
        fw::adjustFactMetaData(_firmwarePlugin, _vehicleType, getFact(name)->metaData());
    }

    _cameraManager = fw::createCameraManager(_firmwarePlugin, this);
    if (_cameraManager) {
        _cameraManager->setParent(this);
    }
    // Sent even when the plugin supplied no camera manager, so that bindings read the property
    // again in either case.
    emit cameraManagerChanged();
    _creationTime = QDateTime::currentDateTime();

    // The map follows the position on the ticks the instruments change on.
    connect(this, &Vehicle::coordinateChanged, FactGroupClock::instance(), &FactGroupClock::requestTick);

    // Lets the flight-time display show its idle text once the vehicle is up.
    QTimer::singleShot(flightTimeUpdateMsecs, this, [this]() {
        // A vehicle that armed within this first second has a running flight time and needs no
        // idle text. The vehicle is the timer's context, so the call is dropped if it is destroyed
        // before then.
        if (!_armed) {
            emit flightTimeUpdate();
        }
    });
}

// Builds the vehicle that plans are edited against without a connection. Its capability bits count
// as known from the start, because no autopilot will ever report them.
Vehicle::Vehicle(FirmwarePluginManager* firmwarePluginManager, QObject* parent)
    : FactGroup(vehicleUpdateRateMsecs, metaDataFile(), parent)
    , _offlineEditingVehicle(true)
    , _firmwarePluginManager(firmwarePluginManager)
    , _capabilityBits(offlineEditingCapabilityBits)
    , _capabilityBitsKnown(true)
{
    // No message arrives that could raise the version, so MAVLink 2 is set outright.
    _maxProtoVersion = 200;
    _lookUpTools();

    // Facts exist so that plan views can bind to them, but nothing is
    // registered and nothing is received.
    _createFacts();
    _createCommandQueue();

    // Plans edited offline drive plan managers like any other; without a link
    // these never send anything. There is no re-route manager offline.
    _missionManager = new MissionManager(this);
    // The manager is built from the vehicle and then parented to it, which makes the vehicle its
    // owner. The same pattern is used for the live vehicle in _createPlanManagers().
    _geoFenceManager = new GeoFenceManager(this);
    _geoFenceManager->setParent(this);
    _rallyPointManager = new RallyPointManager(this);
    _rallyPointManager->setParent(this);

    // Takes over the firmware and vehicle class from the settings and keeps following them; it
    // does nothing when there are no settings.
    followOfflineEditingClassSettings();

    if (_appSettings) {
        connect(_appSettings->offlineEditingCruiseSpeed(),  &Fact::rawValueChanged, this, &Vehicle::_offlineCruiseSpeedSettingChanged);
        connect(_appSettings->offlineEditingHoverSpeed(),   &Fact::rawValueChanged, this, &Vehicle::_offlineHoverSpeedSettingChanged);
        connect(_appSettings->offlineEditingAscentSpeed(),  &Fact::rawValueChanged, this, &Vehicle::_offlineAscentSpeedSettingChanged);
        connect(_appSettings->offlineEditingDescentSpeed(), &Fact::rawValueChanged, this, &Vehicle::_offlineDescentSpeedSettingChanged);
    }

    // Chooses the plugin once more, now that both types are settled: the call above set the
    // firmware type first, while the vehicle type still had its earlier value. It also supplies a
    // plugin when there are no settings to follow. It has to come before initializeVehicle(),
    // which is given that plugin.
    _offlineFirmwareTypeSettingChanged(_firmwareType);
    fw::initializeVehicle(_firmwarePlugin, this);

    // Nothing is received offline, so batching only costs wake-ups of an idle
    // station: its groups signal each change at once, and its station clock
    // (time and date texts no page shows for it) does not run.
    signalChangesAtOnce(this);
    FactGroupClock::instance()->setPeriodic(_clockFactGroup, 0, false);
}

// These three are deleted by hand while the vehicle's members still exist. Left to the parent,
// children would go in the QObject destructor, after the Vehicle part is gone. Each pointer is
// cleared so that code run by the next deletion finds null, not a dangling object. Deleting a null
// pointer does nothing, so an object that was not created needs no check.
Vehicle::~Vehicle()
{
    qCDebug(VehicleLog) << "~Vehicle" << static_cast<void*>(this);
    _releaseJoystick();

    delete _missionManager;
    _missionManager = nullptr;

    delete _autopilotPlugin;
    _autopilotPlugin = nullptr;

    delete _uas;
    _uas = nullptr;
}

void Vehicle::_lookUpTools()
{
    // Without an application or toolbox the tool pointers keep their initial values, which is why
    // their users test them first.
    VntApplication* app     = vntApp();
    VntToolbox*     toolbox = app ? app->toolbox() : nullptr;
    if (toolbox) {
        _linkManager        = toolbox->linkManager();
        _mavlinkProtocol    = toolbox->mavlinkProtocol();
        _adsbVehicleManager = toolbox->adsbVehicleManager();
        _uasMessageHandler  = toolbox->uasMessageHandler();
        _appSettings        = toolbox->settingsManager() ? toolbox->settingsManager()->appSettings() : nullptr;
    }

    // The speeds of the offline settings serve as defaults for a live vehicle too. They are read
    // once here; the offline constructor alone connects the slots that follow later changes.
    if (_appSettings) {
        _defaultCruiseSpeed  = _appSettings->offlineEditingCruiseSpeed()->rawValue().toDouble();
        _defaultHoverSpeed   = _appSettings->offlineEditingHoverSpeed()->rawValue().toDouble();
        _defaultClimbSpeed   = _appSettings->offlineEditingAscentSpeed()->rawValue().toDouble();
        _defaultDescentSpeed = _appSettings->offlineEditingDescentSpeed()->rawValue().toDouble();
    }
}

// Shared by both constructors. Creating is kept apart from registering: the offline vehicle needs
// the objects for bindings, while _registerFacts() adds them to the group for a live vehicle. The
// name given to a fact here is the one it is later registered under.
void Vehicle::_createFacts()
{
    _trajectoryPoints    = new TrajectoryPoints(this, this);
    _cameraTriggerPoints = new QmlObjectListModel(this);

    _rollFact             = new Fact(0, QStringLiteral("roll"),             FactMetaData::valueTypeDouble,         this);
    _pitchFact            = new Fact(0, QStringLiteral("pitch"),            FactMetaData::valueTypeDouble,         this);
    _headingFact          = new Fact(0, QStringLiteral("heading"),          FactMetaData::valueTypeDouble,         this);
    _rollRateFact         = new Fact(0, QStringLiteral("rollRate"),         FactMetaData::valueTypeDouble,         this);
    _pitchRateFact        = new Fact(0, QStringLiteral("pitchRate"),        FactMetaData::valueTypeDouble,         this);
    _yawRateFact          = new Fact(0, QStringLiteral("yawRate"),          FactMetaData::valueTypeDouble,         this);
    _groundSpeedFact      = new Fact(0, QStringLiteral("groundSpeed"),      FactMetaData::valueTypeDouble,         this);
    _airSpeedFact         = new Fact(0, QStringLiteral("airSpeed"),         FactMetaData::valueTypeDouble,         this);
    _climbRateFact        = new Fact(0, QStringLiteral("climbRate"),        FactMetaData::valueTypeDouble,         this);
    _altitudeRelativeFact = new Fact(0, QStringLiteral("altitudeRelative"), FactMetaData::valueTypeDouble,         this);
    _altitudeAMSLFact     = new Fact(0, QStringLiteral("altitudeAMSL"),     FactMetaData::valueTypeDouble,         this);
    _flightDistanceFact   = new Fact(0, QStringLiteral("flightDistance"),   FactMetaData::valueTypeDouble,         this);
    _flightTimeFact       = new Fact(0, QStringLiteral("flightTime"),       FactMetaData::valueTypeElapsedSeconds, this);
    _distanceToHomeFact   = new Fact(0, QStringLiteral("distanceToHome"),   FactMetaData::valueTypeDouble,         this);
    _missionItemIndexFact = new Fact(0, QStringLiteral("missionItemIndex"), FactMetaData::valueTypeUint16,         this);
    _headingToNextWPFact  = new Fact(0, QStringLiteral("headingToNextWP"),  FactMetaData::valueTypeDouble,         this);
    _headingToHomeFact    = new Fact(0, QStringLiteral("headingToHome"),    FactMetaData::valueTypeDouble,         this);
    _distanceToGCSFact    = new Fact(0, QStringLiteral("distanceToGCS"),    FactMetaData::valueTypeDouble,         this);
    _hobbsFact            = new Fact(0, QStringLiteral("hobbs"),            FactMetaData::valueTypeString,         this);
    _throttlePctFact      = new Fact(0, QStringLiteral("throttlePct"),      FactMetaData::valueTypeUint16,         this);

    _gpsFactGroup     = new VehicleGPSFactGroup(this);
    // Has the same class as the first receiver's group; what tells them apart is the pointer
    // comparison in _mavlinkMessageReceived().
    _gps2FactGroup    = new VehicleGPSFactGroup(this);
    _terrainFactGroup = new TerrainFactGroup(this);
    _batteries        = new QmlObjectListModel(this);

    _windFactGroup            = new VehicleWindFactGroup(this);
    _vibrationFactGroup       = new VehicleVibrationFactGroup(this);
    _temperatureFactGroup     = new VehicleTemperatureFactGroup(this);
    _clockFactGroup           = new VehicleClockFactGroup(this);
    _setpointFactGroup        = new VehicleSetpointFactGroup(this);
    _distanceSensorFactGroup  = new VehicleDistanceSensorFactGroup(this);
    _escStatusFactGroup       = new VehicleEscStatusFactGroup(this);
    _estimatorStatusFactGroup = new VehicleEstimatorStatusFactGroup(this);

    _createTelemetryState();
}

// Converting these pointers to FactGroup* needs the complete class definitions, which this file
// includes; a forward declaration would not be enough.
FactGroup* Vehicle::windFactGroup() const            { return _windFactGroup; }
FactGroup* Vehicle::vibrationFactGroup() const       { return _vibrationFactGroup; }
FactGroup* Vehicle::temperatureFactGroup() const     { return _temperatureFactGroup; }
FactGroup* Vehicle::clockFactGroup() const           { return _clockFactGroup; }
FactGroup* Vehicle::setpointFactGroup() const        { return _setpointFactGroup; }
FactGroup* Vehicle::escStatusFactGroup() const       { return _escStatusFactGroup; }
FactGroup* Vehicle::estimatorStatusFactGroup() const { return _estimatorStatusFactGroup; }
FactGroup* Vehicle::distanceSensorFactGroup() const  { return _distanceSensorFactGroup; }

// Sets up what a live vehicle has beyond its facts. The plugin is chosen first, as
// _registerFacts() asks it for further groups, and the mission and link managers made here are
// used by the constructor right afterwards.
void Vehicle::_commonInit()
{
    _firmwarePlugin = fw::pluginForAutopilot(_firmwarePluginManager, _firmwareType, _vehicleType);
    fw::forwardIndicatorSignals(_firmwarePlugin, this);

    _missionManager = new MissionManager(this);
    _showPlanErrors(_missionManager, tr("Mission transfer failed. Error: %1"));
    // Camera marks belong to the mission that was flown, so both a mission loaded from the vehicle
    // and one sent to it clear them.
    connect(_missionManager, &MissionManager::newMissionItemsAvailable, this, &Vehicle::_clearCameraTriggerPoints);
    connect(_missionManager, &MissionManager::sendComplete,             this, &Vehicle::_clearCameraTriggerPoints);

    _vehicleLinkManager   = new VehicleLinkManager(this, _linkManager);
    // The flight time stands still while nothing comes from the vehicle.
    connect(_vehicleLinkManager, &VehicleLinkManager::communicationLostChanged, this, [this](bool lost) {
        // The clock is not created here, so the link may be lost or regained before there is one.
        // Losing the link pauses the count and does not end the flight; disarming does that.
        if (_flightClock) {
            if (lost) {
                _flightClock->pause();
            } else {
                _flightClock->resume();
            }
        }
    });
    // Created before the return handler, which works with the same watch, and registered as a fact
    // group under its own name.
    auto* staleWatch = new VehicleStaleWatch(this);
    _addFactGroup(staleWatch, QLatin1String(VehicleStaleWatch::factGroupName));
    new VehicleReturnHandler(this, staleWatch);
    new VehicleGuidedActionResults(this);
    _vehicleEngineManager = new VehicleEngineManager(this);

    _ftpManager                  = new FTPManager(this);
    _componentInformationManager = new ComponentInformationManager(this);
    _parameterManager = new ParameterManager(this);

    _objectAvoidance = new VehicleObjectAvoidance(this);
    emit objectAvoidanceChanged();

    _createPlanManagers();

    VntToolbox* toolbox = vntApp() ? vntApp()->toolbox() : nullptr;
    if (toolbox && toolbox->corePlugin()) {
        // Connects signal to signal: switching the advanced interface makes views read the list of
        // flight modes again.
        connect(toolbox->corePlugin(), &VntCorePlugin::showAdvancedUIChanged, this, &Vehicle::flightModesChanged);
    }

    // Needs the plugin chosen above as well as the facts and groups from _createFacts().
    _registerFacts();

    _applySubmarineVideoDefaults();
}

void Vehicle::_createPlanManagers()
{
    // The fence and rally managers report their load errors on their own error
    // signal, which also passes on the transfer's.
    _geoFenceManager = new GeoFenceManager(this);
    _geoFenceManager->setParent(this);
    // Connected to the manager's own error signal and not through _showPlanErrors(), which uses
    // the one of PlanManager.
    connect(_geoFenceManager, &GeoFenceManager::error, this, planErrorShower(tr("GeoFence transfer failed. Error: %1")));

    _rallyPointManager = new RallyPointManager(this);
    _rallyPointManager->setParent(this);
    connect(_rallyPointManager, &RallyPointManager::error, this, planErrorShower(tr("Rally Point transfer failed. Error: %1")));

    _autoRouteManager = new AutoRouteManager(this);
    _autoRouteManager->setParent(this);
    _autoRouteController = new AutoRouteController(this, _autoRouteManager, this);
    // The controller listens to the vehicle's signal, not to the protocol, so it sees messages
    // that passed the system-id check and the filter, and none once deletion has begun.
    connect(this, &Vehicle::mavlinkMessageReceived, _autoRouteController, &AutoRouteController::_mavlinkMessageReceived);
}

void Vehicle::_showPlanErrors(PlanManager* manager, const QString& message)
{
    // The vehicle is the context object, so the connection ends with the vehicle even if the
    // manager should live longer.
    connect(manager, &PlanManager::error, this, planErrorShower(message));
}

void Vehicle::_registerFacts()
{
    const QList<Fact*> facts {
        _rollFact, _pitchFact, _headingFact, _rollRateFact, _pitchRateFact, _yawRateFact,
        _groundSpeedFact, _airSpeedFact, _climbRateFact, _altitudeRelativeFact, _altitudeAMSLFact,
        _flightDistanceFact, _flightTimeFact, _distanceToHomeFact, _missionItemIndexFact,
        _headingToNextWPFact, _headingToHomeFact, _distanceToGCSFact, _throttlePctFact,
    };
    FactGroupClock* clock = FactGroupClock::instance();
    for (Fact* fact : facts) {
        _addFact(fact, fact->name());
        // Roll, pitch and heading keep the group's 100 ms; the other facts in the list go to 200
        // ms. A ground speed that changes at every tick is thus shown at every second one.
        if (fact != _rollFact && fact != _pitchFact && fact != _headingFact) {
            clock->setFactPeriodMsecs(fact, vehicleTextUpdateMsecs);
        }
    }
    // A text fact has no useful number to start from, so it begins as zero hours in the layout of
    // the display.
    _hobbsFact->setRawValue(QStringLiteral("0000:00:00"));
    _addFact(_hobbsFact, _hobbsFact->name());
    clock->setFactPeriodMsecs(_hobbsFact, vehicleTextUpdateMsecs);

    _addFactGroup(_gpsFactGroup,     QStringLiteral("gps"));
    _addFactGroup(_gps2FactGroup,    QStringLiteral("gps2"));
    _addFactGroup(_windFactGroup,            QStringLiteral("wind"));
    _addFactGroup(_vibrationFactGroup,       QStringLiteral("vibration"));
    _addFactGroup(_temperatureFactGroup,     QStringLiteral("temperature"));
    _addFactGroup(_clockFactGroup,           QStringLiteral("clock"));
    _addFactGroup(_setpointFactGroup,        QStringLiteral("setpoint"));
    _addFactGroup(_distanceSensorFactGroup,  QStringLiteral("distanceSensor"));
    _addFactGroup(_escStatusFactGroup,       QStringLiteral("escStatus"));
    _addFactGroup(_estimatorStatusFactGroup, QStringLiteral("estimatorStatus"));
    _addFactGroup(_terrainFactGroup, QStringLiteral("terrain"));

    // The map is held in a local variable because both iterators must come from the same map;
    // asking the plugin separately for begin and end could give two.
    const QMap<QString, FactGroup*> pluginGroups = fw::factGroups(_firmwarePlugin);
    for (auto it = pluginGroups.cbegin(); it != pluginGroups.cend(); ++it) {
        _addFactGroup(it.value(), it.key());
    }

    _flightDistanceFact->setRawValue(0);
    _flightTimeFact->setRawValue(0);
    // No position until the vehicle reports one: takeoff refuses a NaN altitude.
    _altitudeAMSLFact->setRawValue(qQNaN());
}

void Vehicle::_applySubmarineVideoDefaults()
{
    // Works on the vehicle class, so it applies to submarines and leaves the video settings alone
    // for others.
    if (VntMAVLink::vehicleClass(_vehicleType) != mavTypeSubmarine) {
        return;
    }
    VntToolbox* toolbox = vntApp() ? vntApp()->toolbox() : nullptr;
    VideoSettings* videoSettings = toolbox && toolbox->settingsManager() ? toolbox->settingsManager()->videoSettings() : nullptr;
    // Changes the source only while video is disabled, so a source that the user has chosen is
    // kept along with its latency setting. Once the source is switched, a repeated call finds
    // nothing to do.
    if (videoSettings && videoSettings->videoSource()->rawValue().toString() == VideoSettings::videoDisabled) {
        videoSettings->videoSource()->setRawValue(VideoSettings::videoSourceUDPH264);
        videoSettings->lowLatencyMode()->setRawValue(true);
    }
}

void Vehicle::_clearCameraTriggerPoints()
{
    // The marks are deleted along with their entries, so no one may hold on to a mark across this
    // call.
    _cameraTriggerPoints->clearAndDeleteContents();
}

// Recording runs from arming to disarming, and a new or newly sent mission clears the track.
// TrajectoryPoints is the receiver in these connections, so they end when it is destroyed. The
// mission manager must exist by now.
void Vehicle::_connectTrajectoryPoints()
{
    connect(this, &Vehicle::armedChanged, _trajectoryPoints, [this](bool armed) {
        if (armed) {
            _trajectoryPoints->start();
        } else {
            _trajectoryPoints->stop();
        }
    });
    connect(_missionManager, &MissionManager::newMissionItemsAvailable, _trajectoryPoints, &TrajectoryPoints::clear);
    connect(_missionManager, &MissionManager::sendComplete,             _trajectoryPoints, &TrajectoryPoints::clear);
}

//-----------------------------------------------------------------------------
// Types and the offline-editing vehicle

QString Vehicle::firmwareTypeName(int firmwareType)
{
    // The two named types are proper names and stay the same in every language; the fallback is a
    // description and is translated.
    switch (firmwareType) {
    case mavAutopilotPx4:
        return QStringLiteral("MORVIK");
    case mavAutopilotArduPilot:
        return QStringLiteral("ArduPilot");
    default:
        return tr("MAVLink Generic");
    }
}

QString Vehicle::vehicleTypeName(int vehicleType)
{
    // The raw type is first reduced to its class, so the case numbers are class ids. A class
    // without a case reads as unknown.
    switch (VntMAVLink::vehicleClass(vehicleType)) {
    case 1:
        return tr("Fixed Wing");
    case 2:
        return tr("Multi-Rotor");
    case 7:
        return tr("Airship");
    case 10:
        return tr("Rover");
    case mavTypeSubmarine:
        return tr("Sub");
    case 20:
        return tr("VTOL");
    default:
        return tr("Unknown");
    }
}

const QList<uint32_t>& Vehicle::pidTuningTelemetryMessages()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QList<uint32_t> messages { attitudeQuaternionMessageId, attitudeTargetMessageId };
    return messages;
}

QVariantList Vehicle::morvikGetBatParamVectStVolts() const
{
    // Holds one voltage per battery chemistry, in the order of batteryChemistryTables(). A caller
    // that picks by index depends on that order.
    QVariantList volts;
    for (BatteryChemistryTable table : batteryChemistryTables()) {
        volts.append(table(1).standardVoltage);
    }
    return volts;
}

void Vehicle::followOfflineEditingClassSettings()
{
    if (!_appSettings) {
        return;
    }
    // Drops earlier connections first, so that following twice does not run each slot twice per
    // change.
    stopFollowingOfflineEditingClassSettings();
    _offlineFirmwareClassConnection = connect(_appSettings->offlineEditingFirmwareClass(), &Fact::rawValueChanged,
                                              this, &Vehicle::_offlineFirmwareTypeSettingChanged);
    _offlineVehicleClassConnection  = connect(_appSettings->offlineEditingVehicleClass(), &Fact::rawValueChanged,
                                              this, &Vehicle::_offlineVehicleTypeSettingChanged);
    // The signals report later changes only, so the present values are applied by hand.
    _offlineFirmwareTypeSettingChanged(_appSettings->offlineEditingFirmwareClass()->rawValue());
    _offlineVehicleTypeSettingChanged(_appSettings->offlineEditingVehicleClass()->rawValue());
}

// Types and plugin stay as last followed. It may be called before anything was followed:
// disconnecting an empty connection handle does nothing.
void Vehicle::stopFollowingOfflineEditingClassSettings()
{
    disconnect(_offlineFirmwareClassConnection);
    disconnect(_offlineVehicleClassConnection);
}

void Vehicle::_offlineFirmwareTypeSettingChanged(QVariant varFirmwareType)
{
    // The type is stored before the plugin is looked up, since the lookup takes the member. Both
    // signals go out even when the value is the same as before, which happens during construction.
    _firmwareType = varFirmwareType.toInt();
    _firmwarePlugin = fw::pluginForAutopilot(_firmwarePluginManager, _firmwareType, _vehicleType);
    // Terrain following is offered for plans of ArduPilot vehicles only.
    if (_firmwareType == mavAutopilotArduPilot) {
        // Sets or clears this one bit and leaves the other offline capabilities as they are.
        _capabilityBits |= terrainCapabilityBit;
    } else {
        _capabilityBits &= ~terrainCapabilityBit;
    }
    emit firmwareTypeChanged();
    emit capabilityBitsChanged(_capabilityBits);
}

void Vehicle::_offlineVehicleTypeSettingChanged(QVariant varVehicleType)
{
    _vehicleType = varVehicleType.toInt();
    emit vehicleTypeChanged();
}

// This slot and the next three let an open plan follow the speed settings; the new value is stored
// before the signal, so a listener that reads the property gets it.
void Vehicle::_offlineCruiseSpeedSettingChanged(QVariant value)
{
    _defaultCruiseSpeed = value.toDouble();
    emit defaultCruiseSpeedChanged(_defaultCruiseSpeed);
}

void Vehicle::_offlineHoverSpeedSettingChanged(QVariant value)
{
    _defaultHoverSpeed = value.toDouble();
    emit defaultHoverSpeedChanged(_defaultHoverSpeed);
}

// The setting speaks of ascent and the vehicle of climb; both mean the same speed.
void Vehicle::_offlineAscentSpeedSettingChanged(QVariant value)
{
    _defaultClimbSpeed = value.toDouble();
    emit defaultClimbSpeedChanged(_defaultClimbSpeed);
}

void Vehicle::_offlineDescentSpeedSettingChanged(QVariant value)
{
    _defaultDescentSpeed = value.toDouble();
    emit defaultDescentSpeedChanged(_defaultDescentSpeed);
}

//-----------------------------------------------------------------------------
// Receive path

void Vehicle::_mavlinkMessageReceived(LinkInterface* link, mavlink_message_t message)
{
    if (_mavlinkProtocol) {
        const unsigned protocolVersion = _mavlinkProtocol->getCurrentVersion();
        // The version can only go up to MAVLink 2 here: a report of 200 replaces a lower value,
        // while a report of 100 changes nothing.
        if (protocolVersion != _maxProtoVersion && protocolVersion >= 200) {
            _maxProtoVersion = protocolVersion;
            qCDebug(VehicleLog) << "_mavlinkMessageReceived Link already running Mavlink v2. Setting _maxProtoVersion" << _maxProtoVersion;
        }
    }

    // Only the vehicle's own system id speaks for it (id 0 is nobody's).
    // Radios send RADIO_STATUS under their own system id: taken when it
    // arrives on one of this vehicle's links.
    if (message.sysid != _id) {
        // Without a link manager there is no telling whose radio it is, so the message is dropped.
        // A RADIO_STATUS that arrives on another vehicle's link ends here too.
        if (message.msgid != MAVLINK_MSG_ID_RADIO_STATUS || !_vehicleLinkManager || !_vehicleLinkManager->containsLink(link)) {
            return;
        }
    }

    _noteFraming(message);

    // Every message, not only heartbeats, shows that the link is alive.
    if (_vehicleLinkManager) {
        // Placed before the filter, so a message that is dropped further down still keeps its link
        // alive.
        _vehicleLinkManager->mavlinkMessageReceived(link, message.msgid);
    }

    // The vendor's engines read their device data before anything else does.
    if (_vehicleEngineManager && message.msgid == MAVLINK_MSG_ID_MORVIK_DEVICE_DATA) {
        _vehicleEngineManager->handleEngineMessage(link, message);
    }

    // Counted before the filter as well: a message left out there has arrived, and skipping it
    // here would show up as a gap in the sequence.
    _countReceivedMessage(message);

    // A message refused here ends its way: waiting requests, fact groups, listeners and the UAS do
    // not see it.
    if (!_filterAndRouteMessage(link, message)) {
        return;
    }

    _waitForMavlinkMessageMessageReceived(message);

    // Battery groups exist before the groups see the message.
    const int batteryId = VehicleBatteryFactGroup::batteryIdForMessage(message);
    // A negative id means that the message is not about a battery. The check also makes the cast
    // to an unsigned byte keep the value.
    if (batteryId >= 0) {
        VehicleBatteryFactGroup::_findOrAddBatteryGroupById(this, static_cast<uint8_t>(batteryId));
    }

    // Each GPS message goes to its own receiver's group only.
    const QMap<QString, FactGroup*> groups = _nameToFactGroupMap;
    // Loops over a copy of the map, so a handler that adds a group cannot upset the iteration; the
    // new group gets its first message next time. Qt shares the data until one side changes, so
    // the copy costs little.
    for (auto it = groups.constBegin(); it != groups.constEnd(); ++it) {
        FactGroup* group = it.value();
        // The first receiver's group skips GPS2_RAW and the second one's skips GPS_RAW_INT; other
        // messages go to both.
        if ((group == _gpsFactGroup && message.msgid == MAVLINK_MSG_ID_GPS2_RAW)
                || (group == _gps2FactGroup && message.msgid == MAVLINK_MSG_ID_GPS_RAW_INT)) {
            continue;
        }
        group->handleMessage(this, message);
    }

    _dispatchTelemetryMessage(link, message);

    // The fact groups above are still served while the vehicle is being deleted, but objects
    // outside it are no longer told.
    if (!_beingDeleted) {
        emit mavlinkMessageReceived(message);
        if (_uas) {
            _uas->receiveMessage(message);
        }
    }
}

void Vehicle::_countReceivedMessage(const mavlink_message_t& message)
{
    _messagesReceived++;
    emit messagesReceivedChanged();

    // Gaps in the sequence of the component whose heartbeat came first.
    if (!_sequenceTrackingStarted) {
        // Waits for a heartbeat to pick the component to follow. Messages before it raise the
        // received count but say nothing about losses.
        if (message.msgid == MAVLINK_MSG_ID_HEARTBEAT) {
            _sequenceTrackingStarted = true;
            _trackedComponentId      = message.compid;
            // The sequence number is one byte and wraps: after 255 the next expected number is 0.
            _expectedSequence        = static_cast<uint8_t>(message.seq + 1);
        }
        return;
    }
    // Each component numbers its own messages, so mixing two of them would show gaps that are
    // none.
    if (message.compid != _trackedComponentId) {
        return;
    }
    // The difference is taken modulo 256, which carries it across the wrap. With 254 expected and
    // 1 received it gives 3, for the lost 254, 255 and 0; the next number expected is then 2. With
    // no loss it is 0 and no signal is sent.
    const uint8_t lost = static_cast<uint8_t>(message.seq - _expectedSequence);
    _expectedSequence  = static_cast<uint8_t>(message.seq + 1);
    _messagesLost += lost;
    if (lost) {
        emit messagesLostChanged();
    }
}

void Vehicle::_mavlinkMessageStatus(int uasId, uint64_t totalSent, uint64_t totalReceived, uint64_t totalLoss, float lossPercent)
{
    // The protocol reports on every system it hears. The figures are running totals, so they
    // replace the stored ones and are not added up.
    if (uasId != _id) {
        return;
    }
    _mavlinkSentCount     = totalSent;
    _mavlinkReceivedCount = totalReceived;
    _mavlinkLossCount     = totalLoss;
    _mavlinkLossPercent   = lossPercent;
    emit mavlinkStatusChanged();
}

void Vehicle::_handleHeartbeat(const mavlink_message_t& message)
{
    // Other components (cameras, gimbals) say nothing about the vehicle's state.
    if (message.compid != _defaultComponentId) {
        return;
    }
    mavlink_heartbeat_t heartbeat;
    mavlink_msg_heartbeat_decode(&message, &heartbeat);

    // Taken from each heartbeat of the autopilot, before the early return for an unchanged mode.
    _systemStatus = heartbeat.system_status;

    // An ArduPilot vehicle that needs no arming but reports its motor outputs
    // does not mean its armed bit.
    static const QString armingRequire = QStringLiteral("ARMING_REQUIRE");
    // The conditions are tested from left to right, and getParameter() is reached only once the
    // parameter is known to exist. Until the parameters are loaded the armed bit is therefore
    // believed. When it is ignored, _armed keeps its present value.
    const bool ignoreArmedBit = apmFirmware() && (_sensorsPresentBits & motorOutputsSensorBit)
            && _parameterManager && _parameterManager->parameterExists(_defaultComponentId, armingRequire)
            && _parameterManager->getParameter(_defaultComponentId, armingRequire)->rawValue().toInt() == 0;
    if (!ignoreArmedBit) {
        // Any nonzero result counts as armed: a base mode of 209 contains the 128 and gives true,
        // 81 does not and gives false.
        _setArmed(heartbeat.base_mode & safetyArmedFlag);
    }

    // Most heartbeats repeat the last mode and end here. The armed state has to be handled above
    // this line.
    if (heartbeat.base_mode == _baseMode && heartbeat.custom_mode == _customMode) {
        return;
    }
    // Both fields at zero mean that no mode has been heard yet, so the previous name is empty and
    // the first mode is announced. The old name has to be read before the fields are overwritten.
    const QString previousFlightMode = (_baseMode || _customMode) ? flightMode() : QString();
    _baseMode   = heartbeat.base_mode;
    _customMode = heartbeat.custom_mode;
    const QString newFlightMode = flightMode();
    // Compares names, not fields: arming alone changes the base mode, but need not change the
    // flight mode that people see.
    if (newFlightMode != previousFlightMode) {
        emit flightModeChanged(newFlightMode);
    }
}

void Vehicle::_setArmed(bool armed)
{
    // Heartbeats repeat the state all the time; without this test each one would restart the
    // flight timer and clear the camera marks.
    if (armed == _armed) {
        return;
    }
    _armed = armed;
    // The member is set first, so listeners that read it see the new state. They run before the
    // flight timer starts or the clock stops.
    emit armedChanged(_armed);

    if (_armed) {
        _flightTimerStart();
        // Arming begins a new flight: marks from the last one go, and battery warnings may be
        // given afresh.
        _cameraTriggerPoints->clearAndDeleteContents();
        _batteryChargeWarnings.reset();
    } else {
        if (_flightClock) {
            _flightClock->stop();
        }
        _stopVideoOnDisarm();
    }
}

//-----------------------------------------------------------------------------
// ADS-B

bool Vehicle::adsbReportFromMessage(const mavlink_message_t& message, ADSBVehicleReport& report)
{
    mavlink_adsb_vehicle_t adsb;
    mavlink_msg_adsb_vehicle_decode(&message, &adsb);

    // Without a valid position or with one too old there is nothing to place on the map. The
    // caller's report is left untouched in that case.
    if (!(adsb.flags & adsbFlagCoordsValid) || adsb.tslc > adsbMaxTimeSinceLastComm) {
        return false;
    }

    // Starts from an empty report, so nothing stays behind from an earlier use of the caller's
    // object.
    report = ADSBVehicleReport();
    report.icaoAddress    = adsb.ICAO_address;
    // Positions travel as whole numbers of 1e-7 degrees: 473977420 becomes 47.397742.
    report.location       = QGeoCoordinate(adsb.lat / 1e7, adsb.lon / 1e7);
    report.availableFlags = ADSBVehicleReport::LocationAvailable | ADSBVehicleReport::CallsignAvailable;
    // A MAVLink text that fills its field has no closing zero, so the length is bounded by the
    // size of the field.
    report.callsign       = QString::fromLatin1(adsb.callsign, static_cast<int>(strnlen(adsb.callsign, sizeof(adsb.callsign))));
    if (adsb.flags & adsbFlagAltitudeValid) {
        // Sent in millimetres: 120500 becomes 120.5 m. Without the flag neither the altitude nor
        // its availability bit is set.
        report.altitude        = adsb.altitude / 1000.0;
        report.availableFlags |= ADSBVehicleReport::AltitudeAvailable;
    }
    if (adsb.flags & adsbFlagHeadingValid) {
        // Sent in hundredths of a degree: 9000 becomes 90.
        report.heading         = adsb.heading / 100.0;
        report.availableFlags |= ADSBVehicleReport::HeadingAvailable;
    }
    report.alert = false;
    return true;
}

void Vehicle::_handleADSBVehicle(const mavlink_message_t& message)
{
    ADSBVehicleReport report;
    // The manager is tested first, so nothing is decoded when no one would take the report.
    if (_adsbVehicleManager && adsbReportFromMessage(message, report)) {
        _adsbVehicleManager->adsbVehicleUpdate(report);
    }
}

//-----------------------------------------------------------------------------
// Sending

bool Vehicle::sendMessageOnLinkThreadSafe(LinkInterface* link, mavlink_message_t message)
{
    // Returns false with nothing sent or counted when the link is missing or down. A result of
    // true means that the message was handed to the link, not that the vehicle received it.
    if (!link || !link->isConnected()) {
        qCDebug(VehicleLog) << "sendMessageOnLinkThreadSafe" << static_cast<void*>(link) << "not connected!";
        return false;
    }

    // The plugins only rewrite the message they are handed; they keep no state.
    if (_firmwarePlugin) {
        // Has to come before the message is turned into bytes. The message was passed by value, so
        // the plugin's changes do not reach the caller's copy.
        _firmwarePlugin->adjustOutgoingMavlinkMessage(this, link, &message);
    }

    // The codec framed the message when it was packed (MAVLink 1 or 2 with the
    // payload's trailing zeros dropped); the signature travels when signed.
    uint8_t buffer[MAVLINK_MAX_PACKET_LEN];
    const uint16_t length = mavlink_msg_to_send_buffer(buffer, &message);
    link->writeBytesQueued(buffer, length);

    _messagesSent++;
    if (QThread::currentThread() == thread()) {
        emit messagesSentChanged();
    } else {
        // QML bindings must only ever run on the GUI thread.
        QMetaObject::invokeMethod(this, [this]() { emit messagesSentChanged(); }, Qt::QueuedConnection);
    }
    return true;
}

void Vehicle::sendCommandDirect(int compId, int command, bool showError,
                                double param1, double param2, double param3, double param4,
                                double param5, double param6, double param7)
{
    // The flag has no effect on this path; it is accepted so that callers can pass it.
    Q_UNUSED(showError)
    VehicleCommandQueue::Command c;
    c.targetComponent = compId;
    c.command         = command;
    const double params[7] = { param1, param2, param3, param4, param5, param6, param7 };
    for (int i = 0; i < 7; i++) {
        // The parameters travel as floats, which keep about seven digits. A latitude near 47
        // degrees passed this way is rounded to steps of about 0.000004 degrees, roughly 0.4 m.
        c.params[i] = static_cast<float>(params[i]);
    }
    _sendCommandOnce(c, 0, 0);
}

//-----------------------------------------------------------------------------
// Deletion

void Vehicle::prepareDelete()
{
    if (_cameraManager) {
        // Views bound to the cameras let go before the vehicle goes.
        VntCameraManager* cameraManager = _cameraManager;
        // The member is cleared before the object is deleted, so code that asks the vehicle for
        // its cameras meanwhile finds null. The signal and the event loop then give bound views
        // the chance to let go.
        _cameraManager = nullptr;
        delete cameraManager;
        emit cameraManagerChanged();
        QCoreApplication::processEvents();
    }

    // Set before the events below are processed, so a message still delivered by them is not
    // passed on to listeners or the UAS.
    _beingDeleted = true;
    if (_mavlinkProtocol) {
        disconnect(_mavlinkProtocol, &MAVLinkProtocol::messageReceived,      this, &Vehicle::_mavlinkMessageReceived);
        disconnect(_mavlinkProtocol, &MAVLinkProtocol::mavlinkMessageStatus, this, &Vehicle::_mavlinkMessageStatus);
    }
    // Lets calls that were already queued run while the vehicle still exists: disconnecting stops
    // new deliveries but does not take back queued ones.
    QCoreApplication::processEvents();
}
