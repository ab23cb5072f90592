// Vehicle: flight modes, arming, guided actions, the mission sequence, the
// motor layout and the spoken flight-mode and arming changes.

#include "Vehicle.h"
#include "APMFirmwarePlugin.h"
#include "VehicleGuidedActionResults.h"

#include "FirmwarePlugin.h"
#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "MultiVehicleManager.h"
#include "VntApplication.h"
#include "VntPositionManager.h"
#include "VntToolbox.h"

#include "MavlinkCodec.h"
#include "mavlink_msg_global_position_int.h"
#include "mavlink_msg_gps_raw_int.h"
#include "mavlink_msg_mission_set_current.h"
#include "mavlink_msg_set_mode.h"

#include <QTimer>

#include <cmath>
#include <functional>
#include <limits>

Q_DECLARE_LOGGING_CATEGORY(VehicleLog)

namespace {

// Runs code as the guided action named action, so that a command it queues
// that the vehicle refuses or never answers is shown naming the action.
void runGuidedAction(Vehicle* vehicle, const QString& action, const std::function<void()>& code)
{
    // A vehicle without a results object still performs the action, only without the named
    // message. In both branches the code has finished before this function returns, which is why
    // the callers below can capture their locals by reference.
    if (VehicleGuidedActionResults* results = VehicleGuidedActionResults::of(vehicle)) {
        results->run(action, code);
    } else {
        code();
    }
}

constexpr int     cmdArmDisarm          = 400;    // MAV_CMD_COMPONENT_ARM_DISARM
constexpr int     cmdDoReposition       = 192;    // MAV_CMD_DO_REPOSITION
constexpr int     cmdDoOrbit            = 34;     // MAV_CMD_DO_ORBIT
constexpr int     cmdSetRoiLocation     = 195;    // MAV_CMD_DO_SET_ROI_LOCATION
constexpr int     cmdSetRoiNone         = 197;    // MAV_CMD_DO_SET_ROI_NONE
constexpr int     cmdDoGoAround         = 191;    // MAV_CMD_DO_GO_AROUND
constexpr int     cmdDoChangeSpeed      = 178;    // MAV_CMD_DO_CHANGE_SPEED
constexpr int     cmdReturnToLaunch     = 20;     // MAV_CMD_NAV_RETURN_TO_LAUNCH
constexpr int     cmdVtolTransition     = 3000;   // MAV_CMD_DO_VTOL_TRANSITION
constexpr int     cmdDoMotorTest        = 209;    // MAV_CMD_DO_MOTOR_TEST
constexpr int     frameGlobal           = 0;      // MAV_FRAME_GLOBAL
constexpr uint8_t customModeEnabledFlag = 1;      // MAV_MODE_FLAG_CUSTOM_MODE_ENABLED
constexpr uint64_t commandIntCapability = 8;      // MAV_PROTOCOL_CAPABILITY_COMMAND_INT
constexpr float   forceArmMagic         = 2989;
constexpr float   emergencyStopMagic    = 21196;
constexpr float   vtolStateFixedWing    = 4;      // MAV_VTOL_STATE_FW
constexpr float   vtolStateMulticopter  = 3;      // MAV_VTOL_STATE_MC
constexpr float   repositionChangeMode  = 1;      // DO_REPOSITION param2: switch to guided
constexpr float   repositionAltitude    = 2;      // the maker's altitude-only reposition
constexpr double  altitudeOnlyLatLon    = 1000;   // no coordinate: x = y = INT32_MIN on the wire
constexpr float   motorTestThrottlePct  = 0;      // MOTOR_TEST_THROTTLE_PERCENT
constexpr float   motorTestOrderBoard   = 2;      // MOTOR_TEST_ORDER_BOARD
constexpr int     prearmErrorMsecs      = 35000;
constexpr int     gcsMessageMsecs       = 4000;
const float       notANumber                   = std::numeric_limits<float>::quiet_NaN();

constexpr int mavTypeQuadrotor   = 2;
constexpr int mavTypeHelicopter  = 4;
constexpr int mavTypeSubmarine   = 12;
constexpr int mavTypeHexarotor   = 13;
constexpr int mavTypeOctorotor   = 14;
constexpr int mavTypeTricopter   = 15;
constexpr int mavTypeVtolDuo     = 19;
constexpr int mavTypeVtolQuad    = 20;

} // namespace

// Sets up the timer and the signal connections the methods below depend on. _commandQueue must
// exist by now: connecting from a null sender makes no connection, and waiting motor tests would
// then never be sent.
void Vehicle::_initActionState()
{
    _prearmErrorTimer = new QTimer(this);
    _prearmErrorTimer->setSingleShot(true);
    _prearmErrorTimer->setInterval(prearmErrorMsecs);
    connect(_prearmErrorTimer, &QTimer::timeout, this, &Vehicle::_prearmErrorTimeout);

    // Queued: the next motor test goes once the queue has finished with the last.
    connect(_commandQueue, &VehicleCommandQueue::mavCommandResult, this,
            [this](int, int, int command, int, int) { _sendNextMotorTest(command); }, Qt::QueuedConnection);
    connect(this, &Vehicle::flightModeChanged, this, &Vehicle::_handleFlightModeChanged);
    // Slots run in the order they were connected, so the armed position is recorded before the
    // home position is updated for the same change.
    connect(this, &Vehicle::armedChanged,      this, &Vehicle::_announceArmedChanged);
    connect(this, &Vehicle::armedChanged,      this, &Vehicle::_updateHomeOnArmedChange);

    // Only the position messages move the home bearing, not the high-latency ones.
    connect(this, &Vehicle::mavlinkMessageReceived, this, [this](const mavlink_message_t& message) {
        if (message.msgid == MAVLINK_MSG_ID_GLOBAL_POSITION_INT || message.msgid == MAVLINK_MSG_ID_GPS_RAW_INT) {
            _updateHomeHeading();
        }
    });
    _homeCoordinate = defaultHomeCoordinate();
}

//-----------------------------------------------------------------------------
// Capabilities and flight modes

namespace {

// A missing plugin counts as not capable, so the queries below can be called at any time, with or
// without a plugin.
bool pluginCapable(FirmwarePlugin* plugin, const Vehicle* vehicle, FirmwarePlugin::FirmwareCapability capability)
{
    return plugin && plugin->isCapable(vehicle, capability);
}

} // namespace

bool Vehicle::flightModeSetAvailable() const  { return pluginCapable(_firmwarePlugin, this, FirmwarePlugin::SetFlightModeCapability); }
bool Vehicle::pauseVehicleSupported() const   { return pluginCapable(_firmwarePlugin, this, FirmwarePlugin::PauseVehicleCapability); }
bool Vehicle::guidedModeSupported() const     { return pluginCapable(_firmwarePlugin, this, FirmwarePlugin::GuidedModeCapability); }
bool Vehicle::orbitModeSupported() const      { return pluginCapable(_firmwarePlugin, this, FirmwarePlugin::OrbitModeCapability); }
bool Vehicle::takeoffVehicleSupported() const { return pluginCapable(_firmwarePlugin, this, FirmwarePlugin::TakeoffVehicleCapability); }
bool Vehicle::roiModeSupported() const        { return pluginCapable(_firmwarePlugin, this, FirmwarePlugin::ROIModeCapability); }

// From here on a missing plugin gives an empty list, an empty name or false, so an empty mode name
// can also mean that no plugin is set.
QStringList Vehicle::flightModes()              { return _firmwarePlugin ? _firmwarePlugin->flightModes(this) : QStringList(); }
QStringList Vehicle::extraJoystickFlightModes() { return _firmwarePlugin ? _firmwarePlugin->extraJoystickFlightModes(this) : QStringList(); }
// Worked out from the two mode numbers on each call and not stored, so it follows them without any
// update step.
QString Vehicle::flightMode() const             { return _firmwarePlugin ? _firmwarePlugin->flightMode(_baseMode, _customMode) : QString(); }
QString Vehicle::pauseFlightMode() const        { return _firmwarePlugin ? _firmwarePlugin->pauseFlightMode() : QString(); }
QString Vehicle::missionFlightMode() const      { return _firmwarePlugin ? _firmwarePlugin->missionFlightMode() : QString(); }
QString Vehicle::rtlFlightMode() const          { return _firmwarePlugin ? _firmwarePlugin->rtlFlightMode() : QString(); }
QString Vehicle::smartRTLFlightMode() const     { return _firmwarePlugin ? _firmwarePlugin->smartRTLFlightMode() : QString(); }
bool    Vehicle::supportsSmartRTL() const       { return _firmwarePlugin && _firmwarePlugin->supportsSmartRTL(); }
QString Vehicle::landFlightMode() const         { return _firmwarePlugin ? _firmwarePlugin->landFlightMode() : QString(); }
QString Vehicle::takeControlFlightMode() const  { return _firmwarePlugin ? _firmwarePlugin->takeControlFlightMode() : QString(); }
QString Vehicle::gotoFlightMode() const         { return _firmwarePlugin ? _firmwarePlugin->gotoFlightMode() : QString(); }
QString Vehicle::followFlightMode() const       { return _firmwarePlugin ? _firmwarePlugin->followFlightMode() : QString(); }
bool    Vehicle::guidedMode() const             { return _firmwarePlugin && _firmwarePlugin->isGuidedMode(this); }
bool    Vehicle::coaxialMotors()                { return _firmwarePlugin && _firmwarePlugin->coaxialMotors(this); }
bool    Vehicle::xConfigMotors()                { return _firmwarePlugin && _firmwarePlugin->xConfigMotors(this); }

void Vehicle::setGuidedMode(bool guidedMode)
{
    if (_firmwarePlugin) {
        _firmwarePlugin->setGuidedMode(this, guidedMode);
    }
}

// Has the plugin translate the mode name into MAVLink's base and custom mode numbers, then sends
// them over the primary link. Nothing in the vehicle object changes here: flightMode() keeps
// returning the old name until _baseMode and _customMode themselves change. An unknown name or a
// missing link ends in a log entry only.
void Vehicle::setFlightMode(const QString& flightMode)
{
    uint8_t  baseMode   = 0;
    uint32_t customMode = 0;
    if (!_firmwarePlugin || !_firmwarePlugin->setFlightMode(flightMode, &baseMode, &customMode)) {
        qCWarning(VehicleLog) << "FirmwarePlugin::setFlightMode failed, flightMode:" << flightMode;
        return;
    }

    // The shared pointer from lock() keeps the link alive until the function returns, so the raw
    // pointer used for sending stays valid even if the link is dropped elsewhere meanwhile.
    const SharedLinkInterfacePtr link = _vehicleLinkManager ? _vehicleLinkManager->primaryLink().lock() : SharedLinkInterfacePtr();
    if (!link || !_mavlinkProtocol) {
        qCDebug(VehicleLog) << "setFlightMode: primary link gone!";
        return;
    }

    // The other base-mode bits (armed, ...) stay as the vehicle reported them.
    const uint8_t newBaseMode = static_cast<uint8_t>((_baseMode & ~customModeEnabledFlag) | baseMode);

    // With a reported base mode of 0x81 (armed and custom mode enabled), a plugin value of 1 gives
    // 0x81 again and a plugin value of 0 gives 0x80. The armed bit survives both, so changing the
    // mode does not ask for a disarm.
    mavlink_message_t message;
    mavlink_msg_set_mode_pack_chan(static_cast<uint8_t>(_mavlinkProtocol->getSystemId()),
                                   static_cast<uint8_t>(_mavlinkProtocol->getComponentId()),
                                   link->mavlinkChannel(), &message,
                                   static_cast<uint8_t>(_id), newBaseMode, customMode);
    // SET_MODE has no acknowledgement: three copies make a lost one unlikely.
    for (int i = 0; i < 3; i++) {
        // Repeating does no harm, because the message names the mode to be in and does not toggle
        // anything.
        sendMessageOnLinkThreadSafe(link.get(), message);
    }
    qDebug() << "setFlightMode: " << flightMode;
}

//-----------------------------------------------------------------------------
// Arming

void Vehicle::setArmed(bool armed)
{
    // Param 1 is 1 to arm and 0 to disarm. The error argument is false because runGuidedAction()
    // already has a refusal shown under the action's name. The armed state is not touched here.
    runGuidedAction(this, armed ? tr("Arm") : tr("Disarm"), [&]() {
        queueCommand(_defaultComponentId, cmdArmDisarm, false, armed ? 1.0f : 0.0f);
    });
}

void Vehicle::forceArm()
{
    // Param 2 is what sets this apart from setArmed(true). It runs outside runGuidedAction(), so a
    // failure is not shown under an action name of its own.
    queueCommand(_defaultComponentId, cmdArmDisarm, true, 1.0f, forceArmMagic);
}

// Goes out as a disarm command, with param 2 alone setting it apart from setArmed(false). Neither
// the armed nor the flying state is tested first, so the command is queued whatever the vehicle
// last reported.
void Vehicle::emergencyStop()
{
    runGuidedAction(this, tr("Emergency Stop"), [&]() {
        queueCommand(_defaultComponentId, cmdArmDisarm, true, 0.0f, emergencyStopMagic);
    });
}

// The plugin names the parameter that controls automatic disarming, and a value above zero means
// it is on: 10 gives true, 0 and negative values give false. No plugin, no such name or a
// parameter that is not there also gives false, so false does not prove that the feature is off.
bool Vehicle::autoDisarm()
{
    const QString name = _firmwarePlugin ? _firmwarePlugin->autoDisarmParameter(this) : QString();
    if (name.isEmpty() || !_parameterManager || !_parameterManager->parameterExists(_defaultComponentId, name)) {
        return false;
    }
    return _parameterManager->getParameter(_defaultComponentId, name)->rawValue().toDouble() > 0;
}

void Vehicle::_setFlying(bool flying)
{
    if (flying != _flying) {
        // Stored before the signal, so a listener that asks the vehicle gets the new state.
        _flying = flying;
        emit flyingChanged(_flying);
    }
}

void Vehicle::_setLanding(bool landing)
{
    // Changes are taken only while armed. A disarmed vehicle keeps the last value in both
    // directions, and no signal is sent.
    if (_armed && landing != _landing) {
        _landing = landing;
        emit landingChanged(_landing);
    }
}

void Vehicle::_prearmErrorTimeout()
{
    // The empty text clears the error and tells listeners, without starting the timer again.
    setPrearmError(QString());
}

// Signals on every call, even with the same text. Starting a running timer begins its 35 seconds
// anew, so an error the vehicle keeps repeating stays visible until 35 seconds after its last
// report.
void Vehicle::setPrearmError(const QString& prearmError)
{
    _prearmError = prearmError;
    emit prearmErrorChanged(_prearmError);
    if (!_prearmError.isEmpty() && _prearmErrorTimer) {
        _prearmErrorTimer->start();
    }
}

//-----------------------------------------------------------------------------
// Guided actions the firmware plugin knows how to do

void Vehicle::guidedModeRTL(bool smartRTL)
{
    if (_firmwarePlugin) {
        runGuidedAction(this, tr("Return"), [&]() { _firmwarePlugin->guidedModeRTL(this, smartRTL); });
    }
}

void Vehicle::guidedModeLand()
{
    if (_firmwarePlugin) {
        runGuidedAction(this, tr("Land"), [&]() { _firmwarePlugin->guidedModeLand(this); });
    }
}

// The altitude is passed on as given; it is not compared with minimumTakeoffAltitude() here, so a
// caller that wants that limit applies it beforehand.
void Vehicle::guidedModeTakeoff(double altitudeRelative)
{
    if (_firmwarePlugin) {
        runGuidedAction(this, tr("Takeoff"), [&]() { _firmwarePlugin->guidedModeTakeoff(this, altitudeRelative); });
    }
}

double Vehicle::minimumTakeoffAltitude()
{
    // Without a plugin the answer is 0, which sets no useful lower limit.
    return _firmwarePlugin ? _firmwarePlugin->minimumTakeoffAltitude(this) : 0;
}

void Vehicle::startMission()
{
    if (_firmwarePlugin) {
        runGuidedAction(this, tr("Start Mission"), [&]() { _firmwarePlugin->startMission(this); });
    }
}

void Vehicle::startMissionWithoutValid()
{
    // Not run as a guided action, unlike startMission(), so commands it queues carry no action
    // name of their own.
    if (_firmwarePlugin) {
        _firmwarePlugin->startMissionWithoutValid(this);
    }
}

void Vehicle::pauseVehicle()
{
    // A true answer also proves that the plugin is set, which is why the lambda uses it without
    // another test.
    if (pauseVehicleSupported()) {
        runGuidedAction(this, tr("Pause"), [&]() { _firmwarePlugin->pauseVehicle(this); });
    } else {
        _showAppMessage(tr("Pause not supported by vehicle."));
    }
}

//-----------------------------------------------------------------------------
// Guided actions built here

void Vehicle::guidedModeGotoLocation(const QGeoCoordinate& gotoCoord)
{
    // Without a known position of its own the vehicle is not sent anywhere, and the call ends
    // without a message.
    if (!_coordinate.isValid()) {
        return;
    }
    runGuidedAction(this, tr("Go To Location"), [&]() {
        // The altitude sent is the vehicle's present one above sea level, so it keeps its height,
        // and any altitude in gotoCoord is ignored. A speed of -1 leaves the choice to the
        // vehicle, and NaN as yaw asks for no particular heading.
        queueCommandInt(_defaultComponentId, cmdDoReposition, frameGlobal, false,
                        -1.0f, repositionChangeMode, 0.0f, notANumber,
                        gotoCoord.latitude(), gotoCoord.longitude(), _altitudeAMSLFact->rawValue().toFloat());
    });
}

// Height above sea level minus height above home is the elevation of home, and alt is added to
// that. At 130 m above sea level and 30 m above home, home lies at 100 m, so an alt of 50 is sent
// as 150. Both altitudes must have a value, or nothing is sent.
void Vehicle::guidedModeGotoLocation(const QGeoCoordinate& gotoCoord, double speed, double alt)
{
    const QVariant relative = _altitudeRelativeFact->rawValue();
    const QVariant amsl     = _altitudeAMSLFact->rawValue();
    if (!_coordinate.isValid() || !relative.isValid() || !amsl.isValid()) {
        return;
    }
    // alt is above home; the vehicle wants AMSL.
    const double altitudeAMSL = alt - relative.toDouble() + amsl.toDouble();
    runGuidedAction(this, tr("Go To Location"), [&]() {
        queueCommandInt(_defaultComponentId, cmdDoReposition, frameGlobal, false,
                        static_cast<float>(speed), repositionChangeMode, 0.0f, notANumber,
                        gotoCoord.latitude(), gotoCoord.longitude(), static_cast<float>(altitudeAMSL));
    });
}

// Despite its name, altitudeChange is a target and not a difference. With isRelativeAlt it is a
// height above home: at 130 m above sea level and 30 m above home, 50 gives 130 + 50 - 30 = 150.
// Otherwise it is already the height above sea level and is used as it is.
void Vehicle::guidedModeChangeAltitude(double altitudeChange, bool isRelativeAlt)
{
    const double target = isRelativeAlt
        ? _altitudeAMSLFact->rawValue().toDouble() + altitudeChange - _altitudeRelativeFact->rawValue().toDouble()
        : altitudeChange;
    qCDebug(VehicleLog) << "guidedModeChangeAltitude: " << isRelativeAlt << altitudeChange;
    runGuidedAction(this, tr("Change Altitude"), [&]() {
        // ArduPilot refuses the altitude-only reposition: its plugin has its
        // own way, a climb or descent from where the vehicle is now.
        if (auto* arduPilot = qobject_cast<APMFirmwarePlugin*>(_firmwarePlugin)) {
            // This call takes a difference, so the present altitude comes off again: a target of
            // 150 at 130 m gives a climb of 20, and a target of 110 gives -20, a descent.
            arduPilot->guidedModeChangeAltitude(this, target - _altitudeAMSLFact->rawValue().toDouble(), false);
            // Leaves the lambda only, so the action name is still cleared afterwards.
            return;
        }
        queueCommandInt(_defaultComponentId, cmdDoReposition, frameGlobal, false,
                        -1.0f, repositionAltitude, 0.0f, notANumber,
                        altitudeOnlyLatLon, altitudeOnlyLatLon, static_cast<float>(target));
    });
}

// Picks the message form for a command that may carry a location. COMMAND_INT holds latitude and
// longitude as integers in 1e-7 degrees, while the fallback squeezes them into 32-bit floats. Near
// 47 degrees neighbouring floats lie about 0.000004 degrees apart, some 0.4 m on the ground, and
// at larger longitudes the steps are coarser.
void Vehicle::_queueCommandIntIfCapable(int command, float param1, float param2, float param3, float param4,
                                        double param5, double param6, float param7)
{
    // Only this one bit counts: capabilities of 12 contain it (12 & 8 = 8), capabilities of 4 do
    // not. While the bit is unset the float form is used.
    if (_capabilityBits & commandIntCapability) {
        queueCommandInt(_defaultComponentId, command, frameGlobal, true, param1, param2, param3, param4, param5, param6, param7);
    } else {
        queueCommand(_defaultComponentId, command, true, param1, param2, param3, param4,
                     static_cast<float>(param5), static_cast<float>(param6), param7);
    }
}

void Vehicle::guidedModeOrbit(const QGeoCoordinate& centerCoord, double radius, double amslAltitude)
{
    if (!orbitModeSupported()) {
        _showAppMessage(tr("Orbit mode not supported by Vehicle."));
        return;
    }
    runGuidedAction(this, tr("Orbit"), [&]() {
        // The sign of the radius is kept, since MAVLink reads a positive one as clockwise and a
        // negative one as counter-clockwise. NaN for the speed leaves it to the vehicle.
        _queueCommandIntIfCapable(cmdDoOrbit, static_cast<float>(radius), notANumber, 0.0f, notANumber,
                                  centerCoord.latitude(), centerCoord.longitude(), static_cast<float>(amslAltitude));
    });
}

void Vehicle::guidedModeROI(const QGeoCoordinate& centerCoord)
{
    if (!roiModeSupported()) {
        _showAppMessage(tr("ROI mode not supported by Vehicle."));
        return;
    }
    runGuidedAction(this, tr("Region Of Interest"), [&]() {
        // The altitude comes from the coordinate itself, where guidedModeOrbit() takes it as a
        // separate argument, so the caller has to set it in centerCoord.
        _queueCommandIntIfCapable(cmdSetRoiLocation, notANumber, notANumber, notANumber, notANumber,
                                  centerCoord.latitude(), centerCoord.longitude(), static_cast<float>(centerCoord.altitude()));
    });
}

void Vehicle::stopGuidedModeROI()
{
    if (!roiModeSupported()) {
        _showAppMessage(tr("ROI mode not supported by Vehicle."));
        return;
    }
    runGuidedAction(this, tr("Cancel Region Of Interest"), [&]() {
        // Cancelling needs no location: the command number says it all, and the parameters are
        // filled with NaN.
        _queueCommandIntIfCapable(cmdSetRoiNone, notANumber, notANumber, notANumber, notANumber, notANumber, notANumber, notANumber);
    });
}

// No capability is tested here, unlike orbit and region of interest. A vehicle that cannot go
// around says so in its answer, and the user sees that under this action's name.
void Vehicle::abortLanding(double climbOutAltitude)
{
    runGuidedAction(this, tr("Abort Landing"), [&]() {
        queueCommand(_defaultComponentId, cmdDoGoAround, true, static_cast<float>(climbOutAltitude));
    });
}

void Vehicle::changeGroundSpeed(double speed, int speedType)
{
    // Sent directly and to the tracked component, where most commands here are queued for the
    // default one. It is no guided action either, so a refusal is not reported by name. The
    // closing -1 leaves the throttle unchanged.
    sendCommandDirect(_trackedComponentId, cmdDoChangeSpeed, false, speedType, speed, -1);
    qCDebug(VehicleLog) << "changeGroundSpeed: " << speed << speedType;
}

void Vehicle::guidedRTLToGCS(double returnAlt)
{
    VntToolbox* toolbox = vntApp() ? vntApp()->toolbox() : nullptr;
    const QGeoCoordinate gcs = toolbox && toolbox->vntPositionManager() ? toolbox->vntPositionManager()->gcsPosition() : QGeoCoordinate();
    // A default-made coordinate is not valid, so a missing application, toolbox or position
    // manager ends here too. Without this test its NaN values would reach the integer casts below,
    // where the result is undefined. The largest valid longitude, 180, becomes 1800000000 and
    // still fits into 32 bits.
    if (!gcs.isValid()) {
        const QString text = tr("GCS position is not available!");
        _showAppMessage(text);
        _speak(text);
        _showIndicatorMessage(text, gcsMessageMsecs);
        return;
    }
    // Latitude and longitude are in range, so the truncation is well defined.
    sendCommandIntDirect(_defaultComponentId, cmdReturnToLaunch, frameGlobal, false,
                         1, returnAlt, 0, 0,
                         static_cast<int>(gcs.latitude() * 1e7), static_cast<int>(gcs.longitude() * 1e7),
                         std::numeric_limits<double>::quiet_NaN());
    qCDebug(VehicleLog) << "guidedRTLToGCS: " << returnAlt;
}

// Compared with the stored state, which this method does not change. Asking for the same
// transition twice before that state has changed therefore queues the command twice.
void Vehicle::setVtolInFwdFlight(bool vtolInFwdFlight)
{
    if (vtolInFwdFlight == _vtolInFwdFlight) {
        return;
    }
    queueCommand(_defaultComponentId, cmdVtolTransition, true, vtolInFwdFlight ? vtolStateFixedWing : vtolStateMulticopter);
}

void Vehicle::motorTest(int motor, int percent, int timeoutSecs, bool showError)
{
    // The queue takes one motor test at a time: later ones wait here, the
    // newest per motor, and go when the one out gets its result (an answer,
    // or the queue giving up on a vehicle that never answers).
    if (_commandQueue && _commandQueue->isPending(_defaultComponentId, cmdDoMotorTest)) {
        const PendingMotorTest test { motor, percent, timeoutSecs, showError };
        // Replacing in place keeps a motor's turn. If motor 2 waits at 10 percent ahead of motor 3
        // and is then asked for 20, it still goes first, with 20. A slider moved quickly thus
        // leaves one waiting test per motor and not a long backlog.
        for (PendingMotorTest& pending : _pendingMotorTests) {
            if (pending.motor == motor) {
                pending = test;
                return;
            }
        }
        _pendingMotorTests.append(test);
        return;
    }
    queueCommand(_defaultComponentId, cmdDoMotorTest, showError,
                 motor, motorTestThrottlePct, percent, timeoutSecs, 0, motorTestOrderBoard);
}

// Called with the result of every command in the queue, so other commands are filtered out first.
// If a new motor test went out between the result and this queued call, nothing is sent now: that
// test's own result brings the control back here. Each motor test result releases at most one
// waiting test.
void Vehicle::_sendNextMotorTest(int command)
{
    if (command != cmdDoMotorTest || _pendingMotorTests.isEmpty()
            || (_commandQueue && _commandQueue->isPending(_defaultComponentId, cmdDoMotorTest))) {
        return;
    }
    // Taken off the list before sending, or the next result would send the same test again.
    const PendingMotorTest next = _pendingMotorTests.takeFirst();
    motorTest(next.motor, next.percent, next.timeoutSecs, next.showError);
}

// Sent once and straight over the link, so neither the command queue nor the guided action
// messages follow it up. The number has 16 bits on the wire: callers must stay within 0 to 65535,
// as 65536 would arrive as 0.
void Vehicle::setCurrentMissionSequence(int seq)
{
    const SharedLinkInterfacePtr link = _vehicleLinkManager ? _vehicleLinkManager->primaryLink().lock() : SharedLinkInterfacePtr();
    if (!link || !_mavlinkProtocol) {
        qCDebug(VehicleLog) << "setCurrentMissionSequence: primary link gone!";
        return;
    }
    mavlink_message_t message;
    mavlink_msg_mission_set_current_pack_chan(static_cast<uint8_t>(_mavlinkProtocol->getSystemId()),
                                              static_cast<uint8_t>(_mavlinkProtocol->getComponentId()),
                                              link->mavlinkChannel(), &message,
                                              static_cast<uint8_t>(_id), _trackedComponentId, static_cast<uint16_t>(seq));
    sendMessageOnLinkThreadSafe(link.get(), message);
}

// The count follows from the vehicle type alone, except for submarines, where a parameter decides.
// Callers must be ready for -1, which means the number is not known.
int Vehicle::motorCount()
{
    switch (_vehicleType) {
    case mavTypeQuadrotor:
    case mavTypeVtolQuad:
        return 4;
    case mavTypeHelicopter:
        return 1;
    case mavTypeHexarotor:
        return 6;
    case mavTypeOctorotor:
        return 8;
    case mavTypeTricopter:
        return 3;
    case mavTypeVtolDuo:
        return 2;
    case mavTypeSubmarine: {
        static const QString frameConfig = QStringLiteral("FRAME_CONFIG");
        // Tested on each call, so the answer can change from -1 to a real count once the parameter
        // is there.
        if (!_parameterManager || !_parameterManager->parameterExists(_trackedComponentId, frameConfig)) {
            return -1;
        }
        static const int subMotors[] = { 6, 6, 8, 8, 3, 4, 5, 8 };
        // The mask makes a negative value large, so the one upper check covers both ends of the
        // table: -1 becomes 255 and gives -1, while frame 2 gives 8 motors and frame 4 gives 3.
        const int frame = _parameterManager->getParameter(_trackedComponentId, frameConfig)->rawValue().toInt() & 0xFF;
        return frame < 8 ? subMotors[frame] : -1;
    }
    default:
        return -1;
    }
}

//-----------------------------------------------------------------------------
// Announcements

QString Vehicle::_vehicleIdSpeech() const
{
    VntToolbox* toolbox = vntApp() ? vntApp()->toolbox() : nullptr;
    MultiVehicleManager* manager = toolbox ? toolbox->multiVehicleManager() : nullptr;
    // The name is needed only to tell several vehicles apart. The trailing space separates it from
    // the words that follow.
    if (manager && manager->vehicles()->count() > 1) {
        return tr("Vehicle %1 ").arg(_id);
    }
    return QString();
}

namespace {

bool onlyOneVehicle()
{
    VntToolbox* toolbox = vntApp() ? vntApp()->toolbox() : nullptr;
    MultiVehicleManager* manager = toolbox ? toolbox->multiVehicleManager() : nullptr;
    // False as well when there is no manager or no vehicle at all.
    return manager && manager->vehicles()->count() == 1;
}

} // namespace

void Vehicle::_handleFlightModeChanged(const QString& flightMode)
{
    // With two or more vehicles mode changes are not spoken, but the signal below still goes out.
    if (onlyOneVehicle()) {
        _speak(tr("%1 %2 flight mode").arg(_vehicleIdSpeech(), flightMode));
    }
    // Guided mode is derived from the plugin and has no change signal of its own, so it is
    // announced with each mode change, even when the value stays the same.
    emit guidedModeChanged(guidedMode());
}

void Vehicle::_announceArmedChanged(bool armed)
{
    if (onlyOneVehicle()) {
        _speak(QStringLiteral("%1 %2").arg(_vehicleIdSpeech(), armed ? tr("armed") : tr("disarmed")));
    }
    if (armed) {
        // Set on arming only, so the place where the vehicle was last armed remains available
        // after it disarms.
        _armedPosition = _coordinate;
        emit armedPositionChanged();
    }
}
