// Vehicle: the rest of what the user interface reads, writes and calls —
// version and identity texts, the firmware plugin's description of the
// vehicle, counters and radio values that the receive path fills in, the
// stored writes of the user interface, forwarding invokables and the tuning
// formulas.

#include "Vehicle.h"

#include "FirmwarePlugin.h"
#include "ManualControl.h"
#include "MAVLinkProtocol.h"
#include "MavlinkCodec.h"
#include "MorvikTuningFormulas.h"
#include "PlanMasterController.h"
#include "TerrainFactGroup.h"
#include "TrajectoryPoints.h"
#include "UAS.h"
#include "UASMessageHandler.h"
#include "VehicleLinkManager.h"
#include "VntMAVLinkQml.h"
#include "VntApplication.h"
#include "VntImageProvider.h"
#include "VntMapCircle.h"
#include "VntToolbox.h"

#include "mavlink_msg_manual_control.h"
#include "mavlink_msg_param_map_rc.h"

#include <QQmlEngine>

#include <cmath>
#include <cstring>

Q_DECLARE_LOGGING_CATEGORY(VehicleLog)

namespace {

// Both command numbers come from MAVLink's MAV_CMD list and go to queueCommand, followed by the
// command's parameters in protocol order.
constexpr int   cmdDoMountControl     = 205;   // MAV_CMD_DO_MOUNT_CONTROL
constexpr int   cmdDoDigicamControl   = 203;   // MAV_CMD_DO_DIGICAM_CONTROL
constexpr float mountModeTargeting    = 2;     // MAV_MOUNT_MODE_MAVLINK_TARGETING
constexpr int   paramMapComponentId   = 1;
// Width of the param_id field in MAVLink's PARAM_MAP_RC message. A shorter name is filled up with
// zeros, a longer one is cut.
constexpr int   paramMapIdLength      = 16;
// In PARAM_MAP_RC a parameter index of -1 tells the vehicle to look the parameter up by its name,
// and -2 tells it to drop the mapping held in the given slot.
constexpr int   paramMapIndexByName   = -1;
constexpr int   paramMapIndexClear    = -2;
// Slots are numbered from 0, so clearing walks through 0, 1 and 2. A tuning ID of 3 or more would
// not be reached by clearAllParamMapRC.
constexpr int   paramMapTuningSlots   = 3;

// The vehicle classes of VntMAVLink::vehicleClass.
constexpr int classFixedWing  = 1;
// These numbers are compared with the result of vehicleClass(), not with the raw vehicle type.
constexpr int classMultiRotor = 2;
constexpr int classAirship    = 7;
constexpr int classRover      = 10;
constexpr int classSub        = 12;
constexpr int classVtol       = 20;

// Stores value and emits through emitChange when it differs.
template<class T, class Emit>
void storeAndEmit(T& member, const T& value, Emit emitChange)
{
    // The member is written before the signal goes out, so a slot that reads the property back
    // already sees the new value. Both arguments must deduce the same T, which is why an enum
    // value needs a cast to int at the call. NaN differs from itself, so a float member that is
    // handed NaN emits at each such call.
    if (member != value) {
        member = value;
        emitChange();
    }
}

} // namespace

//-----------------------------------------------------------------------------
// Identity, firmware and versions

void Vehicle::setSoloFirmware(bool soloFirmware)
{
    storeAndEmit(_soloFirmware, soloFirmware, [this, soloFirmware]() { emit soloFirmwareChanged(soloFirmware); });
}

// These six tests compare one class number with six different constants, so at most one of them is
// true for a given type. All six are false for a class outside the list, so callers need a
// fallback for that case.
bool Vehicle::airship() const    { return VntMAVLink::vehicleClass(_vehicleType) == classAirship; }
bool Vehicle::fixedWing() const  { return VntMAVLink::vehicleClass(_vehicleType) == classFixedWing; }
bool Vehicle::multiRotor() const { return VntMAVLink::vehicleClass(_vehicleType) == classMultiRotor; }
bool Vehicle::vtol() const       { return VntMAVLink::vehicleClass(_vehicleType) == classVtol; }
bool Vehicle::rover() const      { return VntMAVLink::vehicleClass(_vehicleType) == classRover; }
bool Vehicle::sub() const        { return VntMAVLink::vehicleClass(_vehicleType) == classSub; }

QString Vehicle::boardVersionString() const
{
    // An exact match on the stored board number. A number between the listed ones, such as 4, ends
    // at the default and reads "Unknown".
    switch (_boardVersion) {
    case 2:  return QStringLiteral("Morvik Q4");
    case 3:  return QStringLiteral("Morvik Q7");
    case 5:  return QStringLiteral("Morvik Q2");
    default: return QStringLiteral("Unknown");
    }
}

QString Vehicle::firmwareVersionTypeString() const
{
    // The cases are MAVLink's firmware version type values and must match exactly. An official
    // release is 255 there, so it takes the default and gets an empty text, which leaves the
    // version without a suffix.
    switch (_firmwareVersionType) {
    case 0:   return QStringLiteral("dev");
    case 64:  return QStringLiteral("alpha");
    case 128: return QStringLiteral("beta");
    case 192: return QStringLiteral("rc");
    default:  return QString();
    }
}

void Vehicle::setFirmwareVersion(int majorVersion, int minorVersion, int patchVersion, int versionType, int boardVersion)
{
    // All five values are stored before the single signal, so a slot sees a complete version and
    // not a mix of old and new numbers. The signal goes out even when nothing changed.
    _firmwareMajorVersion = majorVersion;
    _firmwareMinorVersion = minorVersion;
    _firmwarePatchVersion = patchVersion;
    _firmwareVersionType  = versionType;
    _boardVersion         = boardVersion;
    emit firmwareVersionChanged();
}

void Vehicle::setFirmwareCustomVersion(int majorVersion, int minorVersion, int patchVersion)
{
    _firmwareCustomMajorVersion = majorVersion;
    _firmwareCustomMinorVersion = minorVersion;
    _firmwareCustomPatchVersion = patchVersion;
    emit firmwareCustomVersionChanged();
}

void Vehicle::setGitHash(const QString& gitHash)
{
    _gitHash = gitHash;
    emit gitHashChanged(_gitHash);
}

void Vehicle::setVehicleUID(quint64 uid, const QString& uidStr, const QString& uid2Str)
{
    _vehicleUID     = uid;
    _vehicleUIDStr  = uidStr;
    _vehicleUID2Str = uid2Str;
    emit vehicleUIDChanged();
}

int Vehicle::versionCompare(const QString& compare)
{
    // The plugin gets the vehicle itself and decides which version to compare. Without a plugin
    // the static comparison runs on the stored major, minor and patch numbers, so
    // setFirmwareVersion has to come first for a meaningful result.
    return _firmwarePlugin ? _firmwarePlugin->versionCompare(this, compare) : FirmwarePlugin::versionCompare(
        _firmwareMajorVersion, _firmwareMinorVersion, _firmwarePatchVersion, compare);
}

int Vehicle::versionCompare(int major, int minor, int patch)
{
    return _firmwarePlugin ? _firmwarePlugin->versionCompare(this, major, minor, patch) : FirmwarePlugin::versionCompare(
        _firmwareMajorVersion, _firmwareMinorVersion, _firmwarePatchVersion, major, minor, patch);
}

QString Vehicle::vehicleTypeName() const
{
    // The position in this list is the MAV_TYPE number: 2 gives "Quadrotor", 13 "Hexarotor" and 27
    // the last entry. New names go at the end, since inserting one would shift the names after it.
    // The list is built on the first call, so a translator has to be installed before that.
    static const QStringList names {
        tr("Generic micro air vehicle"),
        tr("Fixed wing aircraft"),
        tr("Quadrotor"),
        tr("Coaxial helicopter"),
        tr("Normal helicopter with tail rotor."),
        tr("Ground installation"),
        tr("Operator control unit / ground control station"),
        tr("Airship, controlled"),
        tr("Free balloon, uncontrolled"),
        tr("Rocket"),
        tr("Ground rover"),
        tr("Surface vessel, boat, ship"),
        tr("Submarine"),
        tr("Hexarotor"),
        tr("Octorotor"),
        tr("Tricopter"),
        tr("Flapping wing"),
        tr("Kite"),
        tr("Onboard companion controller"),
        tr("Two-rotor VTOL using control surfaces in vertical operation in addition. Tailsitter"),
        tr("Quad-rotor VTOL using a V-shaped quad config in vertical operation. Tailsitter"),
        tr("Tiltrotor VTOL"),
        tr("VTOL reserved 2"),
        tr("VTOL reserved 3"),
        tr("VTOL reserved 4"),
        tr("VTOL reserved 5"),
        tr("Onboard gimbal"),
        tr("Onboard ADSB peripheral"),
    };
    // Both ends are checked because the type number is used as an index. With 28 names, 27 is the
    // highest type that has a text; 28 and up, or a negative number, give an empty string.
    return _vehicleType >= 0 && _vehicleType < names.count() ? names.at(_vehicleType) : QString();
}

//-----------------------------------------------------------------------------
// Position, home and flight state

void Vehicle::setHomePosition(const QGeoCoordinate& homePosition)
{
    storeAndEmit(_homePosition, homePosition, [this]() { emit homePositionChanged(_homePosition); });
}

VntMapCircle* Vehicle::orbitMapCircle()
{
    // Created on first use, so a vehicle that is not asked for its circle has none. Later calls
    // return the same object, which lets bindings keep the pointer.
    if (!_orbitMapCircle) {
        _orbitMapCircle = new VntMapCircle(this);
        // The vehicle is the parent and deletes the circle. Stating C++ ownership keeps the QML
        // engine's garbage collector from deleting an object that this class still points to.
        QQmlEngine::setObjectOwnership(_orbitMapCircle, QQmlEngine::CppOwnership);
    }
    return _orbitMapCircle;
}

void Vehicle::_setOrbitActive(bool orbitActive)
{
    storeAndEmit(_orbitActive, orbitActive, [this]() { emit orbitActiveChanged(_orbitActive); });
}

void Vehicle::_orbitTelemetryTimeout()
{
    // Unlike _setOrbitActive this emits without comparing, so listeners hear of the timeout even
    // if the orbit was already marked inactive.
    _orbitActive = false;
    emit orbitActiveChanged(false);
}

void Vehicle::_setReadyToFly(bool available, bool readyToFly)
{
    // Announced with every status report, not only on a change.
    _readyToFlyAvailable = available;
    _readyToFly          = readyToFly;
    emit readyToFlyAvailableChanged(_readyToFlyAvailable);
    emit readyToFlyChanged(_readyToFly);
}

void Vehicle::_setInitialPlanRequestComplete(bool complete)
{
    // Repeated completion reports are swallowed here, so listeners are told once per change of the
    // flag.
    storeAndEmit(_initialPlanRequestComplete, complete,
                 [this]() { emit initialPlanRequestCompleteChanged(_initialPlanRequestComplete); });
}

void Vehicle::clearVehicleTrajectory()
{
    if (_trajectoryPoints) {
        _trajectoryPoints->clear();
    }
}

void Vehicle::clearCameraTriggerPoint()
{
    // One model reset; the points are deleted, not left with the vehicle.
    if (_cameraTriggerPoints) {
        _cameraTriggerPoints->clearAndDeleteContents();
    }
}

//-----------------------------------------------------------------------------
// The firmware plugin's description

bool Vehicle::supportsThrottleModeCenterZero() const { return _firmwarePlugin ? _firmwarePlugin->supportsThrottleModeCenterZero() : true; }
// These getters must work before a firmware plugin is set. Without one, centre-zero throttle,
// radio and motor interference count as supported, negative thrust and joystick buttons do not,
// and image names and lists come back empty.
bool Vehicle::supportsNegativeThrust()               { return _firmwarePlugin ? _firmwarePlugin->supportsNegativeThrust(this) : false; }
bool Vehicle::supportsJSButton() const               { return _firmwarePlugin ? _firmwarePlugin->supportsJSButton() : false; }
bool Vehicle::supportsRadio() const                  { return _firmwarePlugin ? _firmwarePlugin->supportsRadio() : true; }
bool Vehicle::supportsMotorInterference() const      { return _firmwarePlugin ? _firmwarePlugin->supportsMotorInterference() : true; }
QString Vehicle::brandImageIndoor() const            { return _firmwarePlugin ? _firmwarePlugin->brandImageIndoor(this) : QString(); }
QString Vehicle::brandImageOutdoor() const           { return _firmwarePlugin ? _firmwarePlugin->brandImageOutdoor(this) : QString(); }
QString Vehicle::vehicleImageOpaque() const          { return _firmwarePlugin ? _firmwarePlugin->vehicleImageOpaque(this) : QString(); }
QString Vehicle::vehicleImageOutline() const         { return _firmwarePlugin ? _firmwarePlugin->vehicleImageOutline(this) : QString(); }
QString Vehicle::vehicleImageCompass() const         { return _firmwarePlugin ? _firmwarePlugin->vehicleImageCompass(this) : QString(); }
QVariantList Vehicle::toolIndicators()               { return _firmwarePlugin ? _firmwarePlugin->toolIndicators(this) : QVariantList(); }
QVariantList Vehicle::modeIndicators()               { return _firmwarePlugin ? _firmwarePlugin->modeIndicators(this) : QVariantList(); }
QVariantList Vehicle::staticCameraList() const       { return _firmwarePlugin ? _firmwarePlugin->cameraList(this) : QVariantList(); }

//-----------------------------------------------------------------------------
// Status texts

QString Vehicle::formattedMessages() const
{
    QString messages;
    if (_uasMessageHandler) {
        // The texts are joined in the handler's order with nothing between them, so any line break
        // has to be part of formattedText itself. Without a handler the result is empty.
        for (const UASMessage& message : _uasMessageHandler->messages()) {
            messages += message.formattedText;
        }
    }
    return messages;
}

void Vehicle::_handleTextMessage(int newCount)
{
    if (newCount == 0) {
        // The list was emptied: everything starts again from nothing.
        _currentErrorCount   = 0;
        _currentWarningCount = 0;
        _currentNormalCount  = 0;
        // All counters and the type are cleared before the first signal below, so a slot that
        // reads several of them does not see a half-reset state. The signals go out without a
        // comparison.
        _currentMessageCount = 0;
        _messageCount        = 0;
        _currentMessageType  = MessageNone;
        emit formattedMessagesChanged();
        emit newMessageCountChanged();
        emit messageTypeChanged();
        emit messageCountChanged();
        return;
    }
    // The zero case above needs no handler, but the counts below are read from it, so there is
    // nothing to do without one.
    if (!_uasMessageHandler) {
        return;
    }

    // Each take reads and resets the handler's count in one step.
    const int errorCount   = _uasMessageHandler->takeErrorCount();
    const int warningCount = _uasMessageHandler->takeWarningCount();
    const int normalCount  = _uasMessageHandler->takeNormalCount();
    // The taken numbers are those added since the last take, so they are summed onto what the user
    // has not yet looked at. With 2 unseen warnings and 1 newly taken, the count becomes 3.
    _currentErrorCount   += errorCount;
    _currentWarningCount += warningCount;
    _currentNormalCount  += normalCount;

    // The most severe kind seen since the user last looked wins.
    int messageType = _currentMessageType;
    if (errorCount > 0) {
        messageType = MessageError;
    }
    if (warningCount > 0 && _currentMessageType != MessageError) {
        messageType = MessageWarning;
    }
    if (normalCount > 0 && _currentMessageType != MessageError && _currentMessageType != MessageWarning) {
        messageType = MessageNormal;
    }

    // This total covers messages since the last resetMessages, while _messageCount further down
    // takes the handler's full number. If 7 messages were seen and reset and 2 more arrive, the
    // first is 2 and the second 9.
    storeAndEmit(_currentMessageCount, _currentErrorCount + _currentWarningCount + _currentNormalCount,
                 [this]() { emit newMessageCountChanged(); });
    storeAndEmit(_currentMessageType, messageType, [this]() { emit messageTypeChanged(); });
    storeAndEmit(_messageCount, newCount, [this]() { emit messageCountChanged(); });
    // Compared as text, so the same error arriving twice in a row is announced once here; the
    // repeat still shows in the counts.
    storeAndEmit(_latestError, _uasMessageHandler->latestError(), [this]() { emit latestErrorChanged(); });
}

void Vehicle::_handletextMessageReceived(UASMessage message)
{
    // A repeat changes a line (its count) without changing the number of lines.
    emit formattedMessagesChanged();
    // A null message refreshes the list but has no text of its own to announce.
    if (!message.isNull()) {
        emit newFormattedMessage(message.formattedText);
    }
}

void Vehicle::resetMessages()
{
    // Only the unseen counts are dropped; the handler keeps its messages, so formattedMessages
    // still returns them all.
    _currentErrorCount   = 0;
    _currentWarningCount = 0;
    _currentNormalCount  = 0;
    // The count of all messages stays.
    storeAndEmit(_currentMessageCount, 0, [this]() { emit newMessageCountChanged(); });
    // The enum value is cast so that it deduces the same type as the int member in storeAndEmit.
    storeAndEmit(_currentMessageType, static_cast<int>(MessageNone), [this]() { emit messageTypeChanged(); });
}

void Vehicle::clearMessages()
{
    // The counters of this class are not touched here. They return to zero when _handleTextMessage
    // is called with a count of 0.
    if (_uasMessageHandler) {
        _uasMessageHandler->clearMessages();
    }
}

//-----------------------------------------------------------------------------
// Link and radio statistics

void Vehicle::resetCounters()
{
    // The displayed counters change with the next counter signal.
    _messagesReceived        = 0;
    _messagesSent            = 0;
    _messagesLost            = 0;
    _expectedSequence        = 0;
    _sequenceTrackingStarted = false;
}

void Vehicle::_setRcRSSI(int rcRSSI)
{
    storeAndEmit(_rcRSSI, rcRSSI, [this]() { emit rcRSSIChanged(_rcRSSI); });
}

void Vehicle::_setTelemetryStatus(int rssi, int remoteRssi, uint rxErrors, uint fixed, uint txBuffer, int noise, int remoteNoise)
{
    // Each value is compared on its own, so a report in which only the remote noise differs emits
    // one signal and leaves the other six bindings alone.
    storeAndEmit(_telemetryLRSSI, rssi, [this]() { emit telemetryLRSSIChanged(_telemetryLRSSI); });
    storeAndEmit(_telemetryRRSSI, remoteRssi, [this]() { emit telemetryRRSSIChanged(_telemetryRRSSI); });
    storeAndEmit(_telemetryRXErrors, rxErrors, [this]() { emit telemetryRXErrorsChanged(_telemetryRXErrors); });
    storeAndEmit(_telemetryFixed, fixed, [this]() { emit telemetryFixedChanged(_telemetryFixed); });
    storeAndEmit(_telemetryTXBuffer, txBuffer, [this]() { emit telemetryTXBufferChanged(_telemetryTXBuffer); });
    storeAndEmit(_telemetryLNoise, noise, [this]() { emit telemetryLNoiseChanged(_telemetryLNoise); });
    storeAndEmit(_telemetryRNoise, remoteNoise, [this]() { emit telemetryRNoiseChanged(_telemetryRNoise); });
}

//-----------------------------------------------------------------------------
// Sensors and the check list

void Vehicle::_setSensorBits(int present, int enabled, int health, int unhealthy)
{
    // Taken before the bits are stored, because the check at the end needs the old answer to
    // compare with. Moved below the assignments, both reads would see the new bits and a change
    // caused by them would go unnoticed.
    const bool gpsFixRequired = requiresGpsFix();
    storeAndEmit(_sensorsPresentBits, present, [this]() { emit sensorsPresentBitsChanged(_sensorsPresentBits); });
    storeAndEmit(_sensorsEnabledBits, enabled, [this]() { emit sensorsEnabledBitsChanged(_sensorsEnabledBits); });
    storeAndEmit(_sensorsHealthBits, health, [this]() { emit sensorsHealthBitsChanged(_sensorsHealthBits); });
    storeAndEmit(_sensorsUnhealthyBits, unhealthy, [this]() { emit sensorsUnhealthyBitsChanged(_sensorsUnhealthyBits); });
    // The requirement is computed and not stored here, so its signal has to be raised by comparing
    // the answers from before and after the update.
    if (requiresGpsFix() != gpsFixRequired) {
        emit requiresGpsFixChanged();
    }
}

void Vehicle::_setAllSensorsHealthy(bool allSensorsHealthy)
{
    storeAndEmit(_allSensorsHealthy, allSensorsHealthy, [this]() { emit allSensorsHealthyChanged(_allSensorsHealthy); });
}

void Vehicle::setCheckListState(CheckList state)
{
    _checkListState = state;
    emit checkListStateChanged();
}

//-----------------------------------------------------------------------------
// Control inputs

void Vehicle::_incrementFlowImageIndex()
{
    // A change of the index tells the views that there is a new picture, so _imageReady raises it
    // after the image has been handed to the provider.
    ++_flowImageIndex;
    emit flowImageIndexChanged();
}

void Vehicle::virtualTabletJoystickValue(double roll, double pitch, double yaw, double thrust)
{
    // A physical joystick has the vehicle: the on-screen sticks stay quiet.
    if (_joystickEnabled) {
        return;
    }
    // The joystick sender also keeps the sticks off high-latency links.
    short noData[4] = { ManualControl::noDataAxis, ManualControl::noDataAxis,
                        ManualControl::noDataAxis, ManualControl::noDataAxis };
    sendJoystickDataThreadSafe(static_cast<float>(roll), static_cast<float>(pitch), static_cast<float>(yaw),
                               static_cast<float>(thrust), 0, 0, noData);
}

void Vehicle::_imageReady(UASInterface* uas)
{
    Q_UNUSED(uas)
    if (!_uas) {
        return;
    }
    // Flipped top to bottom, not left to right: the first argument of mirrored() is horizontal,
    // the second vertical.
    const QImage image = _uas->getImage().mirrored(false, true);
    VntToolbox* toolbox = vntApp() ? vntApp()->toolbox() : nullptr;
    // The application, its toolbox and the image provider are checked in turn, since an image may
    // arrive while one of them does not exist, for example during shutdown.
    if (toolbox && toolbox->imageProvider()) {
        toolbox->imageProvider()->setImage(image);
    }
    _incrementFlowImageIndex();
}

void Vehicle::_trafficUpdate(bool, QString, QString, QGeoCoordinate, float)
{
}

//-----------------------------------------------------------------------------
// Gimbal and camera

void Vehicle::_setGimbalOrientation(float roll, float pitch, float yaw)
{
    // Small jitter of the mount does not move the views.
    constexpr float changeDegrees = 0.5f;
    // The comparison is with the last accepted angle, not with the last report, so slow drift adds
    // up until it shows. From 10.0 a report of 10.3 is dropped, and a following 10.6 is taken
    // because it is 0.6 away. A difference of exactly 0.5 is dropped, and so is NaN, as its
    // comparison is false.
    const auto update = [this](float& value, float newValue, void (Vehicle::*signal)()) {
        if (std::fabs(newValue - value) > changeDegrees) {
            value = newValue;
            emit (this->*signal)();
        }
    };
    update(_gimbalRoll,  roll,  &Vehicle::gimbalRollChanged);
    update(_gimbalPitch, pitch, &Vehicle::gimbalPitchChanged);
    update(_gimbalYaw,   yaw,   &Vehicle::gimbalYawChanged);
    // Set after the angles, so whoever reacts to gimbalDataChanged finds them filled in. The flag
    // is not lowered here, so the signal comes with the first report and not with later ones.
    storeAndEmit(_haveGimbalData, true, [this]() { emit gimbalDataChanged(); });
}

// Both announce every camera report, also a repeated index.
void Vehicle::_setCameraTrigCnt(int count)
{
    _cameraTrigCnt = count;
    emit cameraTrigCntChanged();
}

void Vehicle::_setCameraPhotoIndex(int index)
{
    _cameraPhotoIndex = index;
    emit cameraPhotoIndexChanged();
}

void Vehicle::gimbalControlValue(double pitch, double yaw)
{
    // MAV_CMD_DO_MOUNT_CONTROL takes pitch, roll and yaw in degrees as parameters 1 to 3 and the
    // mount mode as parameter 7. Roll is held at 0, and the zeros in between keep the mode in its
    // seventh place.
    queueCommand(_defaultComponentId, cmdDoMountControl, false,
                 static_cast<float>(pitch), 0, static_cast<float>(yaw), 0, 0, 0, mountModeTargeting);
}

void Vehicle::gimbalPitchStep(int direction)
{
    // A step needs a reported angle to start from; without one, the initial value would be taken
    // for the real position. Direction is added as degrees, so -1 at a pitch of 10 asks for 9. The
    // other axis is sent at its stored angle because the command sets both. Steps made before a
    // new report is accepted start from the same angle.
    if (_haveGimbalData) {
        gimbalControlValue(static_cast<double>(_gimbalPitch + direction), static_cast<double>(_gimbalYaw));
    }
}

void Vehicle::gimbalYawStep(int direction)
{
    if (_haveGimbalData) {
        gimbalControlValue(static_cast<double>(_gimbalPitch), static_cast<double>(_gimbalYaw + direction));
    }
}

void Vehicle::centerGimbal()
{
    // Both angles are absolute, so zero is straight ahead and level whatever the present position.
    // Mounts that have not reported are left alone, as with the steps.
    if (_haveGimbalData) {
        gimbalControlValue(0, 0);
    }
}

void Vehicle::triggerSimpleCamera()
{
    // The 1 is parameter 5 of MAV_CMD_DO_DIGICAM_CONTROL, the shoot command. The four zeros before
    // it leave session, zoom and focus settings alone.
    queueCommand(_defaultComponentId, cmdDoDigicamControl, false, 0, 0, 0, 0, 1);
}

//-----------------------------------------------------------------------------
// Parameter-to-RC tuning

void Vehicle::_sendParamMapRC(const char* functionName, const QByteArray& paramId, int paramIndex, int tuningID,
                              float centerValue, float scale, float minValue, float maxValue)
{
    // Locking the weak pointer gives a shared one that keeps the link alive until the message has
    // been sent. An empty result means that the primary link is gone, and the request is dropped
    // with a log line that names the calling function.
    const SharedLinkInterfacePtr link = _vehicleLinkManager ? _vehicleLinkManager->primaryLink().lock() : SharedLinkInterfacePtr();
    if (!link || !_mavlinkProtocol) {
        qCDebug(VehicleLog) << QStringLiteral("%1: primary link gone!").arg(QLatin1String(functionName));
        return;
    }
    // Sixteen bytes, zero-padded, with no terminator when the name fills them.
    char id[paramMapIdLength + 1] = {};
    // At most 16 bytes are copied into a zeroed buffer of 17, so the local text stays terminated
    // even when the name fills the field. An empty name, as used for clearing, copies nothing and
    // leaves zeros.
    std::memcpy(id, paramId.constData(), static_cast<size_t>(qMin(paramId.size(), paramMapIdLength)));
    mavlink_message_t message;
    // Packing uses the link's own channel, which holds the sequence number and protocol state for
    // that link, so the message must go out on the same link it was packed for.
    mavlink_msg_param_map_rc_pack_chan(static_cast<uint8_t>(_mavlinkProtocol->getSystemId()),
                                       static_cast<uint8_t>(_mavlinkProtocol->getComponentId()),
                                       link->mavlinkChannel(), &message, static_cast<uint8_t>(_id), paramMapComponentId,
                                       id, static_cast<int16_t>(paramIndex), static_cast<uint8_t>(tuningID),
                                       centerValue, scale, minValue, maxValue);
    sendMessageOnLinkThreadSafe(link.get(), message);
}

void Vehicle::sendParamMapRC(const QString& paramName, double scale, double centerValue, int tuningID,
                             double minValue, double maxValue)
{
    // The public call takes scale before centre value while the helper takes centre before scale,
    // as the message does. All these arguments are plain numbers, so a swapped pair would compile
    // without complaint.
    _sendParamMapRC("sendParamMapRC", paramName.toLatin1(), paramMapIndexByName, tuningID,
                    static_cast<float>(centerValue), static_cast<float>(scale),
                    static_cast<float>(minValue), static_cast<float>(maxValue));
}

void Vehicle::clearAllParamMapRC()
{
    for (int tuningID = 0; tuningID < paramMapTuningSlots; ++tuningID) {
        // One message per slot, each with an empty name and zero values, since the index of -2
        // alone asks for the mapping to be removed. If the link is missing, every slot logs its
        // own line.
        _sendParamMapRC("clearAllParamMapRC", QByteArray(), paramMapIndexClear, tuningID, 0, 0, 0, 0);
    }
}

//-----------------------------------------------------------------------------
// Owned groups, derived texts and the maker's data

FactGroup* Vehicle::terrainGroup() const
{
    return _terrainFactGroup;
}

void Vehicle::updateFlightTimeInit()
{
    // An armed vehicle is skipped, so a running flight time is not disturbed by this request for a
    // refresh.
    if (!_armed) {
        emit flightTimeUpdate();
    }
}

void Vehicle::_setSdSpace(float totalGB, float freeGB)
{
    // Total and free space travel in one signal, so a display that relates them gets a matching
    // pair.
    _sdTotalGB = totalGB;
    _sdFreeGB  = freeGB;
    emit sdSpaceUpdated(totalGB, freeGB);
}

void Vehicle::setEscTemp(float escTemp)
{
    storeAndEmit(_escTemp, escTemp, [this]() { emit escTemperatureChanged(); });
}

void Vehicle::setBatIndicatorInd(int index)
{
    // Kept in eight bits, so the index has to lie between 0 and 255; 260 would be stored as 4.
    _batIndicatorInd = static_cast<uint8_t>(index);
    emit batIndicatorIndChanged();
}

//-----------------------------------------------------------------------------
// Plans and the vehicle's end

void Vehicle::sendPlan(QString planFile)
{
    PlanMasterController::sendPlanToVehicle(this, planFile);
}

void Vehicle::closeVehicle()
{
    if (_vehicleLinkManager) {
        _vehicleLinkManager->closeVehicle();
    }
}

//-----------------------------------------------------------------------------
// Tuning formulas

double Vehicle::get_Ps_from_RP_Feedback_P1(double feedback)   { return MorvikTuningFormulas::rollPitchFeedback(feedback)[0]; }
// Each getter computes the whole set for its input and picks one value by position. The order of
// the results in MorvikTuningFormulas is therefore a contract: reordering them there would change
// which gain a page shows, with no error from the compiler.
double Vehicle::get_Ps_from_RP_Feedback_P2(double feedback)   { return MorvikTuningFormulas::rollPitchFeedback(feedback)[1]; }
double Vehicle::get_Ps_from_RP_Feedback_P3(double feedback)   { return MorvikTuningFormulas::rollPitchFeedback(feedback)[2]; }
double Vehicle::get_Ps_from_Height_Sense_P1(double sense)     { return MorvikTuningFormulas::heightSense(sense)[0]; }
double Vehicle::get_Ps_from_Height_Sense_P2(double sense)     { return MorvikTuningFormulas::heightSense(sense)[1]; }
double Vehicle::get_Ps_from_Height_Sense_P3(double sense)     { return MorvikTuningFormulas::heightSense(sense)[2]; }
double Vehicle::get_Ps_from_Height_Sense_P4(double sense)     { return MorvikTuningFormulas::heightSense(sense)[3]; }
double Vehicle::get_Ps_from_Yaw_Sense_P1(double sense)        { return MorvikTuningFormulas::yawSense(sense)[0]; }
double Vehicle::get_Ps_from_Yaw_Sense_P2(double sense)        { return MorvikTuningFormulas::yawSense(sense)[1]; }
double Vehicle::get_Ps_from_Yaw_Sense_P3(double sense)        { return MorvikTuningFormulas::yawSense(sense)[2]; }
double Vehicle::get_Ps_from_Yaw_Sense_P4(double sense)        { return MorvikTuningFormulas::yawSense(sense)[3]; }
double Vehicle::get_Ps_from_RP_Sense_P1(double sense)         { return MorvikTuningFormulas::rollPitchSense(sense)[0]; }
double Vehicle::get_Ps_from_RP_Sense_P2(double sense)         { return MorvikTuningFormulas::rollPitchSense(sense)[1]; }
double Vehicle::get_Ps_from_RP_Sense_P3(double sense)         { return MorvikTuningFormulas::rollPitchSense(sense)[2]; }
double Vehicle::get_Ps_from_RP_Sense_P4(double sense)         { return MorvikTuningFormulas::rollPitchSense(sense)[3]; }
// The roll and pitch sense set is the longest: P1 to P4 sit at positions 0 to 3, and the three PC
// values follow at 4, 5 and 6, so it must hold at least seven entries.
double Vehicle::get_Ps_from_RP_Sense_PCP1(double sense)       { return MorvikTuningFormulas::rollPitchSense(sense)[4]; }
double Vehicle::get_Ps_from_RP_Sense_PCP2(double sense)       { return MorvikTuningFormulas::rollPitchSense(sense)[5]; }
double Vehicle::get_Ps_from_RP_Sense_PCP2VelXY(double sense)  { return MorvikTuningFormulas::rollPitchSense(sense)[6]; }
