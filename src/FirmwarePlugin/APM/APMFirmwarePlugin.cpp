/*
 * Fits ArduPilot vehicles into the station's general firmware interface: it names flight modes,
 * chooses parameter metadata by vehicle type and version, carries out guided actions and rewrites
 * MAVLink messages whose fields ArduPilot fills in its own way. A heartbeat has to come first,
 * since it records in _ardupilotComponentMap which components are ArduPilot, and both message
 * directions look there before they correct a message. A guided action reserves its vehicle while
 * it changes mode or arms, and one that goes on after a wait first checks that the vehicle still
 * exists. Corrected incoming messages share one codec channel with its own mutex.
 */
#include "APMFirmwarePlugin.h"

#include "APMAirframeComponentController.h"
#include "APMAutoPilotPlugin.h"
#include "APMFlightModesComponentController.h"
#include "APMFollowComponentController.h"
#include "APMMavlinkStreamRateSettings.h"
#include "APMParameterMetaData.h"
#include "APMSensorsComponentController.h"
#include "APMSubMotorComponentController.h"
#include "AppSettings.h"
#include "ArduCopterFirmwarePlugin.h"
#include "ArduPlaneFirmwarePlugin.h"
#include "ArduRoverFirmwarePlugin.h"
#include "ArduSubFirmwarePlugin.h"
#include "Fact.h"
#include "LinkInterface.h"
#include "LinkManager.h"
#include "MAVLinkProtocol.h"
#include "MissionManager.h"
#include "MultiVehicleManager.h"
#include "ParameterManager.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VideoSettings.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntMAVLinkQml.h"
#include "VntToolbox.h"

#include "VntMavlink.h"

#include <QMutexLocker>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpSocket>
#include <QtQml/qqml.h>

#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

VNT_LOGGING_CATEGORY(APMFirmwarePluginLog, "APMFirmwarePluginLog")

namespace {

// These must equal the results of VntMAVLink::vehicleClass(), because vehicleClassOf() returns
// that number and the code below compares it directly.
constexpr int classFixedWing = 1;
constexpr int classMultiRotor = 2;
constexpr int classVtol = 20;

constexpr int autopilotComponent = 1;          // MAV_COMP_ID_AUTOPILOT1
constexpr int udpBridgeComponent = 240;        // MAV_COMP_ID_UDP_BRIDGE
// In microseconds, as MAV_CMD_SET_MESSAGE_INTERVAL expects: 1000000 asks for one message a second.
constexpr int homePositionIntervalUs = 1000000;

// The one codec channel on which received messages of every ArduPilot vehicle
// are re-packed after a correction. It is never attached to a link, so its
// sequence numbers concern nobody; it is taken once and kept.
constexpr uint8_t noChannel = 255;
// Holds noChannel until a channel has been had. Callers that get noChannel leave the message as it
// was received.
uint8_t reencodeChannel = noChannel;
// Held while the channel is tested and taken, so that two threads cannot each allocate one.
QMutex  reencodeChannelAllocationMutex;
// Held while a message is packed. Packing advances the sequence counter of the channel, which is
// shared by the messages of all vehicles, so two threads must not do it at once.
QMutex  reencodeMutex;

// The settings keys of the two outside hosts; the defaults are ArduPilot's
// firmware server and the Solo link controller's address on its own network.
const char* const firmwareServerHostKey = "APMFirmwarePlugin/firmwareServerHost";
const char* const soloControllerHostKey = "APMFirmwarePlugin/soloControllerHost";
const char* const defaultFirmwareServerHost = "firmware.ardupilot.org";
const char* const defaultSoloControllerHost = "10.1.1.1";
constexpr quint16 soloVideoPort = 5502;
// Compared with the stored value of the video source setting, so it must match that text character
// for character and must not be translated.
const char* const soloVideoSource = "3DR Solo (requires restart)";

VntToolbox* toolbox()
{
    // Null while there is no application object, so callers test the result before they use it.
    return vntApp() ? vntApp()->toolbox() : nullptr;
}

uint8_t allocatedReencodeChannel()
{
    QMutexLocker lock(&reencodeChannelAllocationMutex);
    // A try without a link manager leaves noChannel in place, so the next message tries again.
    // Once a channel is held, later calls return it without asking the link manager.
    if (reencodeChannel == noChannel) {
        VntToolbox* tools = toolbox();
        if (tools && tools->linkManager()) {
            reencodeChannel = tools->linkManager()->allocateMavlinkChannel();
        }
    }
    return reencodeChannel;
}

int stationSystemId()
{
    VntToolbox* tools = toolbox();
    return tools && tools->mavlinkProtocol() ? tools->mavlinkProtocol()->getSystemId() : 255;
}

int vehicleClassOf(const Vehicle* vehicle)
{
    return VntMAVLink::vehicleClass(vehicle->vehicleType());
}

void showMessage(const QString& text)
{
    // The log gets the text even when there is no application to show it.
    qCDebug(APMFirmwarePluginLog) << text;
    if (vntApp()) {
        vntApp()->showAppMessage(text);
    }
}

// A MAVLink parameter value field as its four bytes.
struct ParamUnion {
    // Starts as zeros, so a value of one or two bytes leaves the remaining bytes of the field at
    // zero.
    uint8_t bytes[4] = {};
};

} // namespace

//-----------------------------------------------------------------------------
// Flight modes

QString APMFlightModeEntry::name() const
{
    // A missing table and a number without a name both end as an empty text, and the number then
    // serves as the name: 99 becomes "mode99". setFlightMode() compares with this same name, so
    // such a mode can still be found by it.
    const QString text = _nameTable ? _nameTable->value(_modeNumber) : QString();
    return text.isEmpty() ? QStringLiteral("mode%1").arg(_modeNumber) : text;
}

APMFirmwarePlugin::APMFirmwarePlugin()
{
    // The flag is shared by all plugin objects, so the resources are set up by the first one only,
    // while the QML registrations below run for each object. It has no lock, so plugins must not
    // be constructed on two threads at once.
    static bool resourcesInitialised = false;
    if (!resourcesInitialised) {
        Q_INIT_RESOURCE(APMFirmwarePlugin);
        resourcesInitialised = true;
    }

    APMAutoPilotPlugin::initResources();

    const char* const uri = "Vantora.Controllers";
    qmlRegisterType<APMFlightModesComponentController>(uri, 1, 0, "APMFlightModesComponentController");
    qmlRegisterType<APMAirframeComponentController>(uri, 1, 0, "APMAirframeComponentController");
    qmlRegisterType<APMSensorsComponentController>(uri, 1, 0, "APMSensorsComponentController");
    qmlRegisterType<APMFollowComponentController>(uri, 1, 0, "APMFollowComponentController");
    qmlRegisterType<APMSubMotorComponentController>(uri, 1, 0, "APMSubMotorComponentController");
}

AutoPilotPlugin* APMFirmwarePlugin::autoPilotPlugin(Vehicle* vehicle)
{
    return new APMAutoPilotPlugin(vehicle, vehicle);
}

QStringList APMFirmwarePlugin::flightModes(Vehicle* vehicle)
{
    QStringList names;
    for (const APMFlightModeEntry& entry : _flightModeList) {
        // Only modes that can be chosen are offered. flightMode() searches the whole list, so a
        // mode that cannot be set still shows its name when the vehicle reports it.
        if (entry.settable()) {
            names.append(entry.name());
        }
    }
    return names;
}

QString APMFirmwarePlugin::flightMode(uint8_t base_mode, uint32_t custom_mode) const
{
    // custom_mode carries an ArduPilot mode number only when this flag is set. Without the flag,
    // or with a number that is not in the list, the answer is "Unknown".
    if (base_mode & MAV_MODE_FLAG_CUSTOM_MODE_ENABLED) {
        for (const APMFlightModeEntry& entry : _flightModeList) {
            if (entry.modeNumber() == custom_mode) {
                return entry.name();
            }
        }
    }
    return QStringLiteral("Unknown");
}

bool APMFirmwarePlugin::setFlightMode(const QString& flightMode, uint8_t* base_mode, uint32_t* custom_mode)
{
    *base_mode   = 0;
    *custom_mode = 0;
    // Both outputs are already zero here, so they stay zero when no name matches. The comparison
    // ignores case, and the first matching entry wins.
    for (const APMFlightModeEntry& entry : _flightModeList) {
        if (flightMode.compare(entry.name(), Qt::CaseInsensitive) == 0) {
            *base_mode   = MAV_MODE_FLAG_CUSTOM_MODE_ENABLED;
            *custom_mode = entry.modeNumber();
            return true;
        }
    }
    qCWarning(APMFirmwarePluginLog) << "Unknown flight Mode" << flightMode;
    return false;
}

bool APMFirmwarePlugin::isGuidedMode(const Vehicle* vehicle) const
{
    // An exact comparison, case included, so the mode tables must spell this name just so.
    return vehicle->flightMode() == QLatin1String("Guided");
}

int APMFirmwarePlugin::supportedCapabilities(int vehicleClass)
{
    int supported = SetFlightModeCapability | PauseVehicleCapability | GuidedModeCapability;
    // Takeoff is added only for the classes that guidedModeTakeoff() accepts. If one of the two
    // tests changes, the other must follow, or a takeoff is offered and then refused.
    if (vehicleClass == classMultiRotor || vehicleClass == classVtol) {
        supported |= TakeoffVehicleCapability;
    }
    return supported;
}

bool APMFirmwarePlugin::isCapable(const Vehicle* vehicle, FirmwareCapability capability)
{
    const int supported = supportedCapabilities(vehicleClassOf(vehicle));
    // All requested bits must be there, not just one: for a rover, takeoff and pause asked
    // together give false, because the takeoff bit is missing.
    return (capability & supported) == capability;
}

//-----------------------------------------------------------------------------
// Vehicle set-up

void APMFirmwarePlugin::initializeVehicle(Vehicle* vehicle)
{
    // An offline vehicle has no firmware that could report a version, so one is set by type. The
    // version matters because parameterMetaDataFile() chooses by it: a plane at 3.9.0 gets the 3.9
    // file, a submarine at 3.4.0 the 3.4 file. Types not listed keep the version they have.
    if (vehicle->isOfflineEditingVehicle()) {
        switch (vehicle->vehicleType()) {
        case MAV_TYPE_FIXED_WING:
        case MAV_TYPE_VTOL_DUOROTOR:
        case MAV_TYPE_VTOL_QUADROTOR:
        case MAV_TYPE_VTOL_TILTROTOR:
        case MAV_TYPE_VTOL_RESERVED2:
        case MAV_TYPE_VTOL_RESERVED3:
        case MAV_TYPE_VTOL_RESERVED4:
        case MAV_TYPE_VTOL_RESERVED5:
            vehicle->setFirmwareVersion(3, 9, 0, FIRMWARE_VERSION_TYPE_OFFICIAL, vehicle->boardVersion());
            break;
        case MAV_TYPE_QUADROTOR:
        case MAV_TYPE_COAXIAL:
        case MAV_TYPE_HELICOPTER:
        case MAV_TYPE_HEXAROTOR:
        case MAV_TYPE_OCTOROTOR:
        case MAV_TYPE_TRICOPTER:
            vehicle->setFirmwareVersion(3, 6, 0, FIRMWARE_VERSION_TYPE_OFFICIAL, vehicle->boardVersion());
            break;
        case MAV_TYPE_GROUND_ROVER:
        case MAV_TYPE_SURFACE_BOAT:
            vehicle->setFirmwareVersion(3, 5, 0, FIRMWARE_VERSION_TYPE_OFFICIAL, vehicle->boardVersion());
            break;
        case MAV_TYPE_SUBMARINE:
            vehicle->setFirmwareVersion(3, 4, 0, FIRMWARE_VERSION_TYPE_OFFICIAL, vehicle->boardVersion());
            break;
        default:
            break;
        }
    } else {
        VntToolbox* tools = toolbox();
        AppSettings* appSettings = tools && tools->settingsManager() ? tools->settingsManager()->appSettings() : nullptr;
        // With the setting off, the station asks for no streams here, and the rates remain those
        // the vehicle uses by itself.
        if (appSettings && appSettings->apmStartMavlinkStreams()->rawValue().toBool()) {
            initializeStreamRates(vehicle);
        }
    }

    VntToolbox* tools = toolbox();
    VideoSettings* videoSettings = tools && tools->settingsManager() ? tools->settingsManager()->videoSettings() : nullptr;
    // Tested for offline and connected vehicles alike, so each matching vehicle that is
    // initialised opens a connection of its own.
    if (videoSettings && videoSettings->videoSource()->rawValue().toString() == QLatin1String(soloVideoSource)) {
        _soloVideoHandshake();
    }
}

void APMFirmwarePlugin::_soloVideoHandshake()
{
    // Opening the connection is the whole handshake: the controller then
    // starts the video. The socket lives as long as the plugin.
    auto* socket = new QTcpSocket(this);
    // Connected before connectToHost(), so that an error raised early in the attempt is not
    // missed.
    connect(socket, &QAbstractSocket::errorOccurred, this, &APMFirmwarePlugin::_artooSocketError);
    const QString host = QSettings().value(QLatin1String(soloControllerHostKey), QLatin1String(defaultSoloControllerHost)).toString();
    socket->connectToHost(host, soloVideoPort);
}

void APMFirmwarePlugin::_artooSocketError(QAbstractSocket::SocketError socketError)
{
    if (vntApp()) {
        // Shows the numeric value of the Qt error, for example 0 for a refused connection. A
        // connection closed by the other side after it was made is also an error to Qt and is
        // reported in the same way.
        vntApp()->showAppMessage(tr("Error during Solo video link setup: %1").arg(static_cast<int>(socketError)));
    }
}

void APMFirmwarePlugin::initializeStreamRates(Vehicle* vehicle)
{
    requestStreams(vehicle);
    // The home position is asked for as a single message, since it is not among the stream groups
    // that requestStreams() asks for. A vehicle that rejects the command causes no error message
    // to the operator.
    vehicle->queueCommand(autopilotComponent, MAV_CMD_SET_MESSAGE_INTERVAL, false /* showError */,
                          MAVLINK_MSG_ID_HOME_POSITION, homePositionIntervalUs);
}

void APMFirmwarePlugin::requestStreams(Vehicle* vehicle)
{
    VntToolbox* tools = toolbox();
    APMMavlinkStreamRateSettings* settings =
        tools && tools->settingsManager() ? tools->settingsManager()->apmMavlinkStreamRateSettings() : nullptr;
    if (settings) {
        const std::pair<int, Fact*> streams[] = {
            { MAV_DATA_STREAM_RAW_SENSORS,     settings->streamRateRawSensors() },
            { MAV_DATA_STREAM_EXTENDED_STATUS, settings->streamRateExtendedStatus() },
            { MAV_DATA_STREAM_RC_CHANNELS,     settings->streamRateRCChannels() },
            { MAV_DATA_STREAM_POSITION,        settings->streamRatePosition() },
            { MAV_DATA_STREAM_EXTRA1,          settings->streamRateExtra1() },
            { MAV_DATA_STREAM_EXTRA2,          settings->streamRateExtra2() },
            { MAV_DATA_STREAM_EXTRA3,          settings->streamRateExtra3() },
        };
        for (const auto& stream : streams) {
            // A negative rate means that the station does not ask for this stream at all. Zero is
            // not left out: it is sent as a request with rate 0. The cast to unsigned short relies
            // on this test, as -1 would become 65535.
            const int rate = stream.second->rawValue().toInt();
            if (rate >= 0) {
                vehicle->requestDataStream(stream.first, static_cast<unsigned short>(rate));
            }
        }
    }
}

// The parameter hides the toolbox() function of this file. To be called once per settings object:
// each call adds another connection, and every change of a rate would then be requested twice.
void APMFirmwarePlugin::followStreamRateSettings(VntToolbox* toolbox)
{
    SettingsManager* settingsManager = toolbox ? toolbox->settingsManager() : nullptr;
    APMMavlinkStreamRateSettings* settings = settingsManager ? settingsManager->apmMavlinkStreamRateSettings() : nullptr;
    if (!settings) {
        return;
    }
    // The settings object is the context, so the connection ends with it. The lambda keeps the
    // bare toolbox pointer, so the toolbox must live at least as long as the settings. The active
    // vehicle is looked up at each change, because it can differ from one change to the next.
    QObject::connect(settings, &APMMavlinkStreamRateSettings::streamRateChanged, settings, [toolbox](int streamId, int rate) {
        MultiVehicleManager* vehicles = toolbox->multiVehicleManager();
        Vehicle* vehicle = vehicles ? vehicles->activeVehicle() : nullptr;
        // Any active vehicle gets the request, whatever its firmware.
        if (vehicle && rate >= 0) {
            vehicle->requestDataStream(streamId, static_cast<unsigned short>(rate));
        }
    });
}

//-----------------------------------------------------------------------------
// Parameter metadata

QString APMFirmwarePlugin::parameterMetaDataFile(int vehicleType, int major, int minor, int patch)
{
    // One row per vehicle kind: two lowest versions, the newer first, each with the version in its
    // file name, and then the file for all firmware older than both. The 4.0 step is common to the
    // kinds and is tested separately.
    struct Series {
        const char* kind;
        int         second[3];
        const char* secondName;
        int         third[3];
        const char* thirdName;
        const char* oldest;
    };
    static const Series plane  { "Plane",  { 3, 10, 0 }, "3.10", { 3, 9, 0 }, "3.9", "3.8" };
    static const Series copter { "Copter", { 3, 7, 0 },  "3.7",  { 3, 6, 0 }, "3.6", "3.5" };
    static const Series rover  { "Rover",  { 3, 6, 0 },  "3.6",  { 3, 5, 0 }, "3.5", "3.4" };
    static const Series sub    { "Sub",    { 3, 6, 0 },  "3.6",  { 3, 5, 0 }, "3.5", "3.4" };

    const Series* series = nullptr;
    switch (vehicleType) {
    case MAV_TYPE_FIXED_WING:
    case MAV_TYPE_VTOL_DUOROTOR:
    case MAV_TYPE_VTOL_QUADROTOR:
    case MAV_TYPE_VTOL_TILTROTOR:
    case MAV_TYPE_VTOL_RESERVED2:
    case MAV_TYPE_VTOL_RESERVED3:
    case MAV_TYPE_VTOL_RESERVED4:
    case MAV_TYPE_VTOL_RESERVED5:
        series = &plane;
        break;
    case MAV_TYPE_QUADROTOR:
    case MAV_TYPE_COAXIAL:
    case MAV_TYPE_HELICOPTER:
    case MAV_TYPE_HEXAROTOR:
    case MAV_TYPE_OCTOROTOR:
    case MAV_TYPE_TRICOPTER:
        series = &copter;
        break;
    case MAV_TYPE_GROUND_ROVER:
    case MAV_TYPE_SURFACE_BOAT:
        series = &rover;
        break;
    case MAV_TYPE_SUBMARINE:
        series = &sub;
        break;
    default:
        // No metadata is chosen for other vehicle types, and callers get an empty name.
        return QString();
    }

    const auto atLeast = [major, minor, patch](const int version[3]) {
        return FirmwarePlugin::versionCompare(major, minor, patch, version[0], version[1], version[2]) >= 0;
    };
    const int four[3] = { 4, 0, 0 };
    const char* version = series->oldest;
    // The limits are tested from the newest down, and the first one reached wins; in another order
    // 4.1 would stop at an older file. Copter 3.6.5 is below 4.0.0 and 3.7.0 but not below 3.6.0,
    // so it gets "3.6". Copter 3.2.0 is below all three and gets the oldest file, "3.5", and 4.1.0
    // gets "4.0".
    if (atLeast(four)) {
        version = "4.0";
    } else if (atLeast(series->second)) {
        version = series->secondName;
    } else if (atLeast(series->third)) {
        version = series->thirdName;
    }
    return QStringLiteral(":/FirmwarePlugin/APM/APMParameterFactMetaData.%1.%2.xml")
        .arg(QLatin1String(series->kind), QLatin1String(version));
}

QString APMFirmwarePlugin::internalParameterMetaDataFile(Vehicle* vehicle)
{
    return parameterMetaDataFile(vehicle->vehicleType(), vehicle->firmwareMajorVersion(), vehicle->firmwareMinorVersion(),
                                 vehicle->firmwarePatchVersion());
}

void APMFirmwarePlugin::parameterMetaDataVersionInfo(const QString& metaDataFile, int& majorVersion, int& minorVersion)
{
    APMParameterMetaData::getParameterMetaDataVersionInfo(metaDataFile, majorVersion, minorVersion);
}

QObject* APMFirmwarePlugin::loadParameterMetaData(const QString& metaDataFile)
{
    // Created without a parent, so the caller takes over the object. It is handed out as a plain
    // QObject and comes back to _getMetaDataForFact() in that form.
    auto* metaData = new APMParameterMetaData();
    metaData->loadParameterFactMetaDataFile(metaDataFile);
    return metaData;
}

FactMetaData* APMFirmwarePlugin::_getMetaDataForFact(QObject* parameterMetaData, const QString& name,
                                                     FactMetaData::ValueType_t type, int vehicleType)
{
    // qobject_cast gives null for a null pointer as well as for an object of another class, so
    // both end in the warning and a null result, and callers must allow for null.
    auto* apmMetaData = qobject_cast<APMParameterMetaData*>(parameterMetaData);
    if (!apmMetaData) {
        qWarning() << "Internal error: pointer passed to APMFirmwarePlugin::addMetaDataToFact not APMParameterMetaData";
        return nullptr;
    }
    return apmMetaData->getMetaDataForFact(name, vehicleType, type);
}

QString APMFirmwarePlugin::_getLatestVersionFileUrl(Vehicle* vehicle)
{
    FirmwarePlugin* plugin = vehicle->firmwarePlugin();
    QString kind;
    // The class of the plugin decides here, not the vehicle type, which serves only for the
    // warning. A plugin of none of these four classes gives an empty address.
    if (qobject_cast<ArduPlaneFirmwarePlugin*>(plugin)) {
        kind = QStringLiteral("Plane");
    } else if (qobject_cast<ArduRoverFirmwarePlugin*>(plugin)) {
        kind = QStringLiteral("Rover");
    } else if (qobject_cast<ArduSubFirmwarePlugin*>(plugin)) {
        kind = QStringLiteral("Sub");
    } else if (qobject_cast<ArduCopterFirmwarePlugin*>(plugin)) {
        kind = QStringLiteral("Copter");
    } else {
        qWarning() << "APMFirmwarePlugin::_getLatestVersionFileUrl Unknown vehicle firmware type" << vehicle->vehicleType();
        return QString();
    }
    // Always HTTPS: the answer decides what the operator is told about the firmware.
    const QString host = QSettings().value(QLatin1String(firmwareServerHostKey), QLatin1String(defaultFirmwareServerHost)).toString();
    // Both values go in by one arg() call, which replaces the marks in a single pass, so a percent
    // sign in the configured host cannot be taken for the second mark.
    return QStringLiteral("https://%1/%2/stable/Pixhawk1/git-version.txt").arg(host, kind);
}

//-----------------------------------------------------------------------------
// Guided actions

bool APMFirmwarePlugin::_beginGuidedAction(Vehicle* vehicle)
{
    // The set holds the vehicles with an action under way. Two vehicles can each be in an action
    // at once, but a second action for the same vehicle is refused with a message while the first
    // one is still waiting.
    if (_guidedActionVehicles.contains(vehicle)) {
        showMessage(tr("Unable to start: the previous action of the vehicle is still in progress."));
        return false;
    }
    _guidedActionVehicles.insert(vehicle);
    return true;
}

void APMFirmwarePlugin::_endGuidedAction(Vehicle* vehicle)
{
    _guidedActionVehicles.remove(vehicle);
}

// Holds a vehicle's guided action for the length of one operation.
class APMFirmwarePlugin::GuidedActionScope
{
public:
    GuidedActionScope(APMFirmwarePlugin* plugin, Vehicle* vehicle)
        : _plugin(plugin), _vehicle(vehicle), _began(plugin->_beginGuidedAction(vehicle)) {}
    ~GuidedActionScope()
    {
        // Only the scope that made the reservation ends it. If a refused scope removed the vehicle
        // too, the first action would lose its reservation halfway and a third could start beside
        // it.
        if (_began) {
            _plugin->_endGuidedAction(_vehicle);
        }
    }
    bool began() const { return _began; }

private:
    APMFirmwarePlugin* _plugin;
    Vehicle*           _vehicle;
    bool               _began;
};

// Declares the scope as a local of the calling method, so the reservation lasts until that method
// returns by whichever path. It must therefore stand at the top level of the method and not in an
// inner block, and only a method that returns void can use it.
#define APM_GUIDED_ACTION(vehicle)                                \
    const GuidedActionScope guidedActionScope(this, vehicle);      \
    if (!guidedActionScope.began()) {                              \
        return;                                                    \
    }

void APMFirmwarePlugin::setGuidedMode(Vehicle* vehicle, bool guidedMode)
{
    APM_GUIDED_ACTION(vehicle)
    _setGuidedMode(vehicle, guidedMode);
}

// Does the work of setGuidedMode() without reserving the vehicle, for use within an action that
// already holds it. Calling the public method there would find the vehicle busy and refuse.
// pauseVehicle() and _pauseVehicle() are split for the same reason.
void APMFirmwarePlugin::_setGuidedMode(Vehicle* vehicle, bool guidedMode)
{
    if (guidedMode) {
        _setFlightModeAndWait(vehicle, QStringLiteral("Guided"));
    } else {
        // Leaving Guided mode means going to the pause mode; the mode that was in force before
        // Guided is not remembered.
        _pauseVehicle(vehicle);
    }
}

void APMFirmwarePlugin::pauseVehicle(Vehicle* vehicle)
{
    APM_GUIDED_ACTION(vehicle)
    _pauseVehicle(vehicle);
}

void APMFirmwarePlugin::_pauseVehicle(Vehicle* vehicle)
{
    _setFlightModeAndWait(vehicle, pauseFlightMode());
}

void APMFirmwarePlugin::guidedModeRTL(Vehicle* vehicle, bool smartRTL)
{
    APM_GUIDED_ACTION(vehicle)
    _setFlightModeAndWait(vehicle, smartRTL ? smartRTLFlightMode() : rtlFlightMode());
}

double APMFirmwarePlugin::minimumTakeoffAltitude(Vehicle* vehicle)
{
    const bool vtol = vehicleClassOf(vehicle) == classVtol;
    const QString name = vtol ? QStringLiteral("Q_RTL_ALT") : QStringLiteral("PILOT_TKOFF_ALT");
    ParameterManager* parameters = vehicle->parameterManager();
    if (parameters && parameters->parameterExists(-1, name)) {
        // The multicopter parameter is in centimeters and the VTOL one in meters, so only the
        // first is divided: a PILOT_TKOFF_ALT of 250 gives 2.5 m, while a Q_RTL_ALT of 15 stays 15
        // m. A value of zero, like a missing parameter, gives 0.1 m, so that a takeoff is never
        // commanded to zero height by default.
        const double value = parameters->getParameter(-1, name)->rawValue().toDouble() / (vtol ? 1.0 : 100.0);
        return value == 0.0 ? 0.1 : value;
    }
    return 0.1;
}

void APMFirmwarePlugin::guidedModeTakeoff(Vehicle* vehicle, double takeoffAltitudeRelative)
{
    const int vehicleClass = vehicleClassOf(vehicle);
    if (vehicleClass != classMultiRotor && vehicleClass != classVtol) {
        showMessage(tr("Vehicle does not support guided takeoff"));
        return;
    }
    // The altitude is NaN as long as the vehicle has not reported a position. This and the class
    // test come before the reservation, so such a refusal never touches an action already under
    // way.
    if (std::isnan(vehicle->altitudeAMSL()->rawValue().toDouble())) {
        showMessage(tr("Unable to takeoff, vehicle position not known."));
        return;
    }
    APM_GUIDED_ACTION(vehicle)

    const double minimum = minimumTakeoffAltitude(vehicle);
    // The vehicle can be deleted while the steps below wait. QPointer turns null in that case, so
    // it is asked after each wait, before the bare pointer is used again.
    const QPointer<Vehicle> guarded(vehicle);
    if (!_setFlightModeAndWait(vehicle, QStringLiteral("Guided"))) {
        showMessage(tr("Unable to takeoff: Vehicle failed to change to Guided mode."));
        return;
    }
    if (guarded.isNull()) {
        return;
    }
    // Armed only after Guided mode is confirmed, because the takeoff command that follows is meant
    // for a vehicle that is armed and in that mode.
    if (!_armVehicleAndWait(vehicle)) {
        showMessage(tr("Unable to takeoff: Vehicle failed to arm."));
        return;
    }
    if (guarded.isNull()) {
        return;
    }
    // The greater of request and minimum is used: with a minimum of 2.5 m, a request of 1 becomes
    // 2.5 and a request of 10 stays 10. A NaN request also gives the minimum; it is tested by name
    // to make that plain, since a comparison with NaN is false anyway.
    const double altitude = !std::isnan(takeoffAltitudeRelative) && takeoffAltitudeRelative > minimum ? takeoffAltitudeRelative : minimum;
    // The altitude is the seventh parameter of the command; the six before it are left at 0.
    vehicle->queueCommand(vehicle->defaultComponentId(), MAV_CMD_NAV_TAKEOFF, true /* showError */,
                          0, 0, 0, 0, 0, 0, static_cast<float>(altitude));
}

void APMFirmwarePlugin::startMission(Vehicle* vehicle)
{
    APM_GUIDED_ACTION(vehicle)
    const QPointer<Vehicle> guarded(vehicle);

    // A vehicle in the air only needs the change to Auto mode; the arming and the start command
    // below are for one on the ground.
    if (vehicle->flying()) {
        if (!_setFlightModeAndWait(vehicle, QStringLiteral("Auto"))) {
            showMessage(tr("Unable to start mission: Vehicle failed to change to Auto mode."));
        }
        return;
    }

    // A vehicle that is already armed skips both steps and keeps its present mode until the start
    // below.
    if (!vehicle->armed()) {
        if (!_setFlightModeAndWait(vehicle, QStringLiteral("Guided"))) {
            showMessage(tr("Unable to start mission: Vehicle failed to change to Guided mode."));
            return;
        }
        if (guarded.isNull()) {
            return;
        }
        if (!_armVehicleAndWait(vehicle)) {
            showMessage(tr("Unable to start mission: Vehicle failed to arm."));
            return;
        }
        if (guarded.isNull()) {
            return;
        }
    }

    // A fixed wing starts its mission by the change to Auto mode, the other classes by an explicit
    // start command. The vehicle pointer is still good here: either nothing has waited so far, or
    // the check after the last wait has passed.
    if (vehicleClassOf(vehicle) == classFixedWing) {
        if (!_setFlightModeAndWait(vehicle, QStringLiteral("Auto"))) {
            showMessage(tr("Unable to start mission: Vehicle failed to change to Auto mode."));
        }
    } else {
        vehicle->queueCommand(vehicle->defaultComponentId(), MAV_CMD_MISSION_START, true /* showError */);
    }
}

void APMFirmwarePlugin::guidedModeGotoLocation(Vehicle* vehicle, const QGeoCoordinate& gotoCoord)
{
    const double relativeAltitude = vehicle->altitudeRelative()->rawValue().toDouble();
    if (std::isnan(relativeAltitude)) {
        showMessage(QStringLiteral("Unable to go to location, vehicle position not known."));
        return;
    }
    APM_GUIDED_ACTION(vehicle)
    const QPointer<Vehicle> guarded(vehicle);
    // The inner method is used because this action already holds the vehicle.
    _setGuidedMode(vehicle, true);
    if (guarded.isNull()) {
        return;
    }
    QGeoCoordinate target(gotoCoord);
    // The altitude given with the coordinate is replaced by the vehicle's present height above
    // home, so the vehicle moves sideways and keeps its height. It is read again here because the
    // height may have changed during the wait for Guided mode.
    target.setAltitude(vehicle->altitudeRelative()->rawValue().toDouble());
    if (MissionManager* missionManager = vehicle->missionManager()) {
        missionManager->writeArduPilotGuidedMissionItem(target, false /* altChangeOnly */);
    }
}

// The bool parameter hides the method of the same name within this body, so pausing goes through
// _setFlightModeAndWait() directly. altitudeChange is relative to the present height, with a
// positive value for a climb.
void APMFirmwarePlugin::guidedModeChangeAltitude(Vehicle* vehicle, double altitudeChange, bool pauseVehicle)
{
    if (std::isnan(vehicle->altitudeRelative()->rawValue().toDouble())) {
        showMessage(tr("Unable to change altitude, vehicle altitude not known."));
        return;
    }
    APM_GUIDED_ACTION(vehicle)
    const QPointer<Vehicle> guarded(vehicle);

    // The pause comes first and must succeed, otherwise the altitude is left alone. After it, a
    // change of less than 0.01 m counts as none, and the vehicle stays in the pause mode.
    if (pauseVehicle && !_setFlightModeAndWait(vehicle, pauseFlightMode())) {
        showMessage(tr("Unable to pause vehicle."));
        return;
    }
    // A pause alone must not end in Guided mode.
    if (guarded.isNull() || std::fabs(altitudeChange) < 0.01) {
        return;
    }
    _setGuidedMode(vehicle, true);
    if (guarded.isNull()) {
        return;
    }

    // lock() gives a shared pointer that keeps the link alive until the message is handed over.
    // Without a primary link nothing is sent, although Guided mode has already been requested.
    SharedLinkInterfacePtr link = vehicle->vehicleLinkManager()->primaryLink().lock();
    if (!link) {
        return;
    }
    mavlink_set_position_target_local_ned_t target{};
    target.time_boot_ms     = 0;
    // In this frame z points down, so the sign is turned: a climb of 5 m gives z = -5. x and y
    // stay 0 from the initialisation, which in an offset frame means no sideways movement.
    target.z                = static_cast<float>(-altitudeChange);
    target.type_mask        = 0xFFF8;   // x, y and z only
    target.target_system    = static_cast<uint8_t>(vehicle->id());
    target.target_component = static_cast<uint8_t>(vehicle->defaultComponentId());
    target.coordinate_frame = MAV_FRAME_LOCAL_OFFSET_NED;

    mavlink_message_t message;
    // Packed for the same link it is sent on, because the channel supplies the sequence number and
    // the protocol version of that link.
    mavlink_msg_set_position_target_local_ned_encode_chan(static_cast<uint8_t>(stationSystemId()), MAVLinkProtocol::componentIdValue,
                                                          link->mavlinkChannel(), &message, &target);
    vehicle->sendMessageOnLinkThreadSafe(link.get(), message);
}

//-----------------------------------------------------------------------------
// MAVLink adjustments

uint8_t APMFirmwarePlugin::rssiPercent(uint8_t rssi)
{
    // Scales 0 to 255 onto 0 to 100 and drops the fraction: 255 gives 100, 128 gives 50 (from
    // 50.2), and 1 gives 0.
    return static_cast<uint8_t>(rssi / 255.0 * 100.0);
}

bool APMFirmwarePlugin::isArduPilotComponent(int systemId, int componentId)
{
    QMutexLocker lock(&_adjustOutgoingMavlinkMutex);
    // value() adds no entry to the map, so a system or component without a recorded heartbeat
    // simply counts as not ArduPilot. This method takes the mutex itself, so it must not be called
    // by code that already holds it.
    return _ardupilotComponentMap.value(systemId).value(componentId, false);
}

bool APMFirmwarePlugin::adjustIncomingMavlinkMessage(Vehicle* vehicle, mavlink_message_t* message)
{
    // Heartbeats are handled before the test below because they supply what it looks up; behind
    // the test, no component would ever be recorded.
    if (message->msgid == MAVLINK_MSG_ID_HEARTBEAT) {
        _handleIncomingHeartbeat(vehicle, message);
        return true;
    }

    // Messages of other components, and those that arrive before the component's first heartbeat,
    // pass unchanged. The result is true on this path as on all others.
    if (!isArduPilotComponent(vehicle->id(), message->compid)) {
        return true;
    }

    switch (message->msgid) {
    case MAVLINK_MSG_ID_PARAM_VALUE:
        _handleIncomingParamValue(vehicle, message);
        break;
    case MAVLINK_MSG_ID_RC_CHANNELS:
        _handleRCChannels(vehicle, message);
        break;
    case MAVLINK_MSG_ID_RC_CHANNELS_RAW:
        _handleRCChannelsRaw(vehicle, message);
        break;
    case MAVLINK_MSG_ID_STATUSTEXT:
        _handleIncomingStatusText(vehicle, message);
        break;
    default:
        break;
    }
    return true;
}

void APMFirmwarePlugin::_handleIncomingHeartbeat(Vehicle* vehicle, mavlink_message_t* message)
{
    mavlink_heartbeat_t heartbeat;
    mavlink_msg_heartbeat_decode(message, &heartbeat);

    // Only the autopilot's own heartbeat tells whether the vehicle flies; one from a gimbal or
    // companion computer would otherwise overwrite the state.
    if (message->compid == autopilotComponent) {
        bool flying = false;
        if (vehicle->armed()) {
            flying = heartbeat.system_status == MAV_STATE_ACTIVE;
            // A critical or emergency status keeps a flying vehicle flying but does not make it
            // so. An armed vehicle on the ground that turns critical stays on the ground, and one
            // in the air that turns critical is not taken for landed. A disarmed vehicle is never
            // flying.
            if (!flying && vehicle->flying()) {
                flying = heartbeat.system_status == MAV_STATE_CRITICAL || heartbeat.system_status == MAV_STATE_EMERGENCY;
            }
        }
        vehicle->_setFlying(flying);
    }

    // Taken only now, so the mutex is not held while the vehicle reacts to _setFlying(). The map
    // is read for outgoing messages too.
    QMutexLocker lock(&_adjustOutgoingMavlinkMutex);
    _ardupilotComponentMap[message->sysid][message->compid] = heartbeat.autopilot == MAV_AUTOPILOT_ARDUPILOTMEGA;
    // Written after the line above on purpose: if the heartbeat is the bridge's own and names
    // ArduPilot, the entry just set is put back to false, so its parameter messages are left
    // alone.
    _ardupilotComponentMap[message->sysid][udpBridgeComponent] = false;
}

void APMFirmwarePlugin::_handleIncomingParamValue(Vehicle* vehicle, mavlink_message_t* message)
{
    mavlink_param_value_t paramValue;
    mavlink_msg_param_value_decode(message, &paramValue);

    // ArduPilot sends a parameter as a float holding the number itself, whatever its type, while
    // the general code expects the bytes of the typed value in that field. A UINT16 of 300 arrives
    // as 300.0 and leaves as the integer 300, bytes 2C 01 00 00 on a little-endian host.
    // _handleOutgoingParamSetThreadSafe() does the reverse.
    const float value = paramValue.param_value;
    ParamUnion field;
    bool       converted = true;
    switch (paramValue.param_type) {
    case MAV_PARAM_TYPE_UINT8:
    case MAV_PARAM_TYPE_INT8:
        // The step through int32_t lets signed and unsigned share this case: an INT8 of -1.0
        // becomes the byte 0xFF, and a UINT8 of 255.0 becomes the same byte. The type sent with
        // the value tells the reader which one is meant.
        field.bytes[0] = static_cast<uint8_t>(static_cast<int32_t>(value));
        break;
    case MAV_PARAM_TYPE_UINT16:
    case MAV_PARAM_TYPE_INT16: {
        const uint16_t low = static_cast<uint16_t>(static_cast<int32_t>(value));
        std::memcpy(field.bytes, &low, sizeof low);
        break;
    }
    case MAV_PARAM_TYPE_UINT32: {
        // Goes through int64_t because the upper half of the unsigned range does not fit in
        // int32_t.
        const uint32_t word = static_cast<uint32_t>(static_cast<int64_t>(value));
        std::memcpy(field.bytes, &word, sizeof word);
        break;
    }
    case MAV_PARAM_TYPE_INT32: {
        const int32_t word = static_cast<int32_t>(value);
        std::memcpy(field.bytes, &word, sizeof word);
        break;
    }
    case MAV_PARAM_TYPE_REAL32:
        std::memcpy(field.bytes, &value, sizeof value);
        break;
    default:
        // The received field is kept, as outgoing values of such types are.
        qCCritical(APMFirmwarePluginLog) << "Invalid/Unsupported data type used in parameter:" << paramValue.param_type;
        converted = false;
        break;
    }
    if (converted) {
        // Copied as raw bytes; an assignment would convert the number to a float again and undo
        // the work above.
        std::memcpy(&paramValue.param_value, field.bytes, sizeof field.bytes);
    }

    const uint8_t channel = allocatedReencodeChannel();
    if (channel == noChannel) {
        // No channel to re-pack on: the message passes as received.
        return;
    }
    QMutexLocker lock(&reencodeMutex);
    mavlink_msg_param_value_encode_chan(message->sysid, message->compid, channel, message, &paramValue);
}

void APMFirmwarePlugin::_handleRCChannels(Vehicle* vehicle, mavlink_message_t* message)
{
    // Without a primary link the message passes as received, with the signal strength still on its
    // scale of 0 to 255.
    if (!vehicle->vehicleLinkManager() || !vehicle->vehicleLinkManager()->primaryLink().lock()) {
        return;
    }
    const uint8_t channel = allocatedReencodeChannel();
    if (channel == noChannel) {
        return;
    }
    mavlink_rc_channels_t channels;
    mavlink_msg_rc_channels_decode(message, &channels);
    if (channels.rssi != 0) {
        channels.rssi = rssiPercent(channels.rssi);
    }
    // Re-packed with the sender's own ids on the station's private channel:
    // the primary link's sequence numbers and the sender stay untouched.
    QMutexLocker lock(&reencodeMutex);
    mavlink_msg_rc_channels_encode_chan(message->sysid, message->compid, channel, message, &channels);
}

void APMFirmwarePlugin::_handleRCChannelsRaw(Vehicle* vehicle, mavlink_message_t* message)
{
    if (!vehicle->vehicleLinkManager() || !vehicle->vehicleLinkManager()->primaryLink().lock()) {
        return;
    }
    const uint8_t channel = allocatedReencodeChannel();
    if (channel == noChannel) {
        return;
    }
    mavlink_rc_channels_raw_t channels;
    mavlink_msg_rc_channels_raw_decode(message, &channels);
    if (channels.rssi != 0) {
        channels.rssi = rssiPercent(channels.rssi);
    }
    // Packing anew also computes the length and checksum for the changed payload, which a change
    // in place would leave wrong.
    QMutexLocker lock(&reencodeMutex);
    mavlink_msg_rc_channels_raw_encode_chan(message->sysid, message->compid, channel, message, &channels);
}

void APMFirmwarePlugin::_handleIncomingStatusText(Vehicle* vehicle, mavlink_message_t* message)
{
    mavlink_statustext_t statusText;
    mavlink_msg_statustext_decode(message, &statusText);
    // The MAVLink text field has no terminating zero when it is full, so the length is limited to
    // the size of the field.
    const QByteArray raw(statusText.text, static_cast<int>(qstrnlen(statusText.text, sizeof statusText.text)));
    const QString text = QString::fromUtf8(raw);

    if (text.contains(QLatin1String("Place vehicle")) || text.contains(QLatin1String("Calibration successful"))) {
        // Calibration prompts are instructions, not warnings.
        statusText.severity = MAV_SEVERITY_INFO;
        const uint8_t channel = allocatedReencodeChannel();
        if (channel == noChannel) {
            return;
        }
        QMutexLocker lock(&reencodeMutex);
        mavlink_msg_statustext_encode_chan(message->sysid, message->compid, channel, message, &statusText);
        return;
    }

    static const QRegularExpression framePrefix(QStringLiteral("^Frame: "));
    // Only a text that begins with this prefix tells the frame; the same words further on in a
    // message do not count.
    if (framePrefix.match(text).hasMatch()) {
        static const QRegularExpression frameClass(QStringLiteral("^Frame: (\\S*)"));
        const QString frame = frameClass.match(text).captured(1);
        // The captured word runs up to the next space and must match as a whole: "Frame: Y6" sets
        // the flag, "Frame: QUAD" does not. This method only ever sets the flag and does not clear
        // it.
        if (frame == QLatin1String("Y6") || frame == QLatin1String("OCTA_QUAD") || frame == QLatin1String("COAX")) {
            _coaxialMotors = true;
        }
    }
}

void APMFirmwarePlugin::adjustOutgoingMavlinkMessage(Vehicle* vehicle, LinkInterface* outgoingLink, mavlink_message_t* message)
{
    // Parameter writes are the only outgoing messages that need a change; others leave as they
    // were built.
    if (message->msgid == MAVLINK_MSG_ID_PARAM_SET) {
        _handleOutgoingParamSetThreadSafe(vehicle, outgoingLink, message);
    }
}

void APMFirmwarePlugin::_handleOutgoingParamSetThreadSafe(Vehicle* vehicle, LinkInterface* outgoingLink, mavlink_message_t* message)
{
    mavlink_param_set_t paramSet;
    mavlink_msg_param_set_decode(message, &paramSet);

    QMutexLocker lock(&_adjustOutgoingMavlinkMutex);
    // Looked up directly and not by isArduPilotComponent(), which would take the same mutex a
    // second time. The target of the message decides, not the vehicle argument. A write to a
    // component not known as ArduPilot keeps its bytes as they are.
    if (!_ardupilotComponentMap.value(paramSet.target_system).value(paramSet.target_component, false)) {
        return;
    }

    uint8_t bytes[4];
    // The field holds the bytes of a typed value, so they are copied out and read by type. Each
    // case then gives the number as a float, the form ArduPilot expects: an INT8 byte of 0xFF
    // becomes -1.0, and the same byte as UINT8 becomes 255.0.
    std::memcpy(bytes, &paramSet.param_value, sizeof bytes);
    float value = paramSet.param_value;
    switch (paramSet.param_type) {
    case MAV_PARAM_TYPE_UINT8:  value = static_cast<float>(bytes[0]); break;
    case MAV_PARAM_TYPE_INT8:   value = static_cast<float>(static_cast<int8_t>(bytes[0])); break;
    case MAV_PARAM_TYPE_UINT16: { uint16_t v; std::memcpy(&v, bytes, sizeof v); value = static_cast<float>(v); break; }
    case MAV_PARAM_TYPE_INT16:  { int16_t v;  std::memcpy(&v, bytes, sizeof v); value = static_cast<float>(v); break; }
    case MAV_PARAM_TYPE_UINT32: { uint32_t v; std::memcpy(&v, bytes, sizeof v); value = static_cast<float>(v); break; }
    case MAV_PARAM_TYPE_INT32:  { int32_t v;  std::memcpy(&v, bytes, sizeof v); value = static_cast<float>(v); break; }
    // Already a float, so the value taken from the field stands. An unsupported type keeps it too,
    // after a log entry.
    case MAV_PARAM_TYPE_REAL32: break;
    default:
        qCCritical(APMFirmwarePluginLog) << "Invalid/Unsupported data type used in parameter:" << paramSet.param_type;
        break;
    }
    paramSet.param_value = value;

    // Keeps the sender's ids and packs on the channel of the link the message leaves by, so the
    // sequence number belongs to that link.
    mavlink_msg_param_set_encode_chan(message->sysid, message->compid, outgoingLink->mavlinkChannel(), message, &paramSet);
}
