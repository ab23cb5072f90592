#pragma once

#include "Fact.h"
#include "FactGroup.h"
#include "ParameterManager.h"
#include "QmlObjectListModel.h"
#include "VehicleCommandQueue.h"
#include "VehicleDerivedTelemetry.h"
#include "VehicleGPSFactGroup.h"
#include "VehicleLinkManager.h"

#include "MavlinkTypes.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QGeoCoordinate>
#include <QMetaObject>

#include <atomic>
#include <cstdint>
#include <memory>

class ADSBVehicleManager;
class AppSettings;
class AutoPilotPlugin;
class QTimer;
class AutoRouteManager;
class FirmwarePlugin;
class FirmwarePluginManager;
class GeoFenceManager;
class JoystickManager;
class LinkInterface;
class LinkManager;
class MAVLinkProtocol;
class MissionManager;
class PlanManager;
class RallyPointManager;
class TerrainFactGroup;
class TerrainProtocolHandler;
class TrajectoryPoints;
class UAS;
class UASMessageHandler;
class VehicleBatteryFactGroup;
class VehicleClockFactGroup;
class VehicleDistanceSensorFactGroup;
class VehicleEscStatusFactGroup;
class VehicleEstimatorStatusFactGroup;
class VehicleSetpointFactGroup;
class VehicleTemperatureFactGroup;
class VehicleVibrationFactGroup;
class VehicleWindFactGroup;
class VehicleEngineManager;
class VehicleObjectAvoidance;
class VehicleCsvLogger;
class VehicleFlightClock;
class VehicleRepeatSender;
class VehicleTuningRates;
class VntCameraManager;
struct ADSBVehicleReport;
struct mavlink_command_ack_t;

// The station's model of one vehicle: a connected vehicle made by the registry
// from the first heartbeat of a new system id, or the offline-editing vehicle
// that stands for the vehicle a plan is written for.
//
// A connected vehicle takes every message the protocol handler decodes,
// keeps those of its own system id, notes the link they came on, lets its
// telemetry fact groups read them and updates its own state. It is itself a
// fact group: its own telemetry facts and its child groups ("gps", "gps2",
// "terrain", "battery<id>" and the firmware plugin's groups) are found by name.
// It owns its link bookkeeping, parameter, mission, geofence, rally-point,
// auto-route and engine managers, object avoidance, terrain handler, camera
// manager and autopilot plugin; its firmware plugin is shared.
//
// The offline-editing vehicle has none of these managers (null), registers
// no facts and hears nothing; it takes its firmware and vehicle type from the
// offline-editing settings while it follows them, and its default speeds
// always follow theirs.
//
// GUI thread only, except sendMessageOnLinkThreadSafe (any thread).
class Vehicle : public FactGroup
{
    Q_OBJECT

    Q_PROPERTY(int                 id                      READ id                      CONSTANT)
    Q_PROPERTY(bool                isOfflineEditingVehicle READ isOfflineEditingVehicle CONSTANT)
    Q_PROPERTY(AutoPilotPlugin*    autopilot               READ autopilot               CONSTANT)
    Q_PROPERTY(QString             firmwareTypeString      READ firmwareTypeString      NOTIFY firmwareTypeChanged)
    Q_PROPERTY(QString             vehicleTypeString       READ vehicleTypeString       NOTIFY vehicleTypeChanged)
    Q_PROPERTY(bool                px4Firmware             READ px4Firmware             NOTIFY firmwareTypeChanged)
    Q_PROPERTY(bool                apmFirmware             READ apmFirmware             NOTIFY firmwareTypeChanged)
    Q_PROPERTY(bool                genericFirmware         READ genericFirmware         CONSTANT)
    Q_PROPERTY(double              defaultCruiseSpeed      READ defaultCruiseSpeed      NOTIFY defaultCruiseSpeedChanged)
    Q_PROPERTY(double              defaultHoverSpeed       READ defaultHoverSpeed       NOTIFY defaultHoverSpeedChanged)
    Q_PROPERTY(double              defaultClimbSpeed       READ defaultClimbSpeed       NOTIFY defaultClimbSpeedChanged)
    Q_PROPERTY(double              defaultDescentSpeed     READ defaultDescentSpeed     NOTIFY defaultDescentSpeedChanged)
    Q_PROPERTY(VntCameraManager*   cameraManager           READ cameraManager           NOTIFY cameraManagerChanged)
    Q_PROPERTY(VehicleObjectAvoidance* objectAvoidance     READ objectAvoidance         NOTIFY objectAvoidanceChanged)
    Q_PROPERTY(VehicleEngineManager*   vehicleEngineManager READ vehicleEngineManager   CONSTANT)
    Q_PROPERTY(bool                armed                   READ armed                   WRITE setArmed NOTIFY armedChanged)
    Q_PROPERTY(bool                flying                  READ flying                  NOTIFY flyingChanged)
    Q_PROPERTY(QGeoCoordinate      coordinate              READ coordinate              NOTIFY coordinateChanged)
    Q_PROPERTY(QString             flightTime              READ flightTime              NOTIFY flightTimeUpdate)
    Q_PROPERTY(uint                messagesReceived        READ messagesReceived        NOTIFY messagesReceivedChanged)
    Q_PROPERTY(uint                messagesSent            READ messagesSent            NOTIFY messagesSentChanged)
    Q_PROPERTY(uint                messagesLost            READ messagesLost            NOTIFY messagesLostChanged)
    Q_PROPERTY(qulonglong          mavlinkSentCount        READ mavlinkSentCount        NOTIFY mavlinkStatusChanged)
    Q_PROPERTY(qulonglong          mavlinkReceivedCount    READ mavlinkReceivedCount    NOTIFY mavlinkStatusChanged)
    Q_PROPERTY(qulonglong          mavlinkLossCount        READ mavlinkLossCount        NOTIFY mavlinkStatusChanged)
    Q_PROPERTY(float               mavlinkLossPercent      READ mavlinkLossPercent      NOTIFY mavlinkStatusChanged)
    Q_PROPERTY(ParameterManager*   parameterManager        READ parameterManager        CONSTANT)
    Q_PROPERTY(VehicleLinkManager* vehicleLinkManager      READ vehicleLinkManager      CONSTANT)
    Q_PROPERTY(QmlObjectListModel* batteries               READ batteries               CONSTANT)
    Q_PROPERTY(FactGroup*          gps                     READ gpsFactGroup            CONSTANT)
    Q_PROPERTY(FactGroup*          gps2                    READ gps2FactGroup           CONSTANT)
    Q_PROPERTY(FactGroup*          wind                    READ windFactGroup           CONSTANT)
    Q_PROPERTY(FactGroup*          vibration               READ vibrationFactGroup      CONSTANT)
    Q_PROPERTY(FactGroup*          temperature             READ temperatureFactGroup    CONSTANT)
    Q_PROPERTY(FactGroup*          clock                   READ clockFactGroup          CONSTANT)
    Q_PROPERTY(FactGroup*          setpoint                READ setpointFactGroup       CONSTANT)
    Q_PROPERTY(FactGroup*          escStatus               READ escStatusFactGroup      CONSTANT)
    Q_PROPERTY(FactGroup*          estimatorStatus         READ estimatorStatusFactGroup CONSTANT)
    Q_PROPERTY(FactGroup*          distanceSensors         READ distanceSensorFactGroup CONSTANT)

    Q_PROPERTY(bool                isROIEnabled            READ isROIEnabled            NOTIFY isROIEnabledChanged)

    // Flight modes, arming and guided actions.
    Q_PROPERTY(bool           flightModeSetAvailable   READ flightModeSetAvailable   NOTIFY firmwareTypeChanged)
    Q_PROPERTY(bool           pauseVehicleSupported    READ pauseVehicleSupported    NOTIFY firmwareTypeChanged)
    Q_PROPERTY(bool           guidedModeSupported      READ guidedModeSupported      NOTIFY firmwareTypeChanged)
    Q_PROPERTY(bool           orbitModeSupported       READ orbitModeSupported       NOTIFY firmwareTypeChanged)
    Q_PROPERTY(bool           takeoffVehicleSupported  READ takeoffVehicleSupported  NOTIFY firmwareTypeChanged)
    Q_PROPERTY(bool           roiModeSupported         READ roiModeSupported         NOTIFY firmwareTypeChanged)
    Q_PROPERTY(QStringList    flightModes              READ flightModes              NOTIFY flightModesChanged)
    Q_PROPERTY(QStringList    extraJoystickFlightModes READ extraJoystickFlightModes NOTIFY flightModesChanged)
    Q_PROPERTY(QString        flightMode               READ flightMode               WRITE setFlightMode NOTIFY flightModeChanged)
    Q_PROPERTY(QString        pauseFlightMode          READ pauseFlightMode          NOTIFY firmwareTypeChanged)
    Q_PROPERTY(QString        missionFlightMode        READ missionFlightMode        NOTIFY firmwareTypeChanged)
    Q_PROPERTY(QString        rtlFlightMode            READ rtlFlightMode            NOTIFY firmwareTypeChanged)
    Q_PROPERTY(QString        smartRTLFlightMode       READ smartRTLFlightMode       NOTIFY firmwareTypeChanged)
    Q_PROPERTY(bool           supportsSmartRTL         READ supportsSmartRTL         NOTIFY firmwareTypeChanged)
    Q_PROPERTY(QString        landFlightMode           READ landFlightMode           NOTIFY firmwareTypeChanged)
    Q_PROPERTY(QString        takeControlFlightMode    READ takeControlFlightMode    NOTIFY firmwareTypeChanged)
    Q_PROPERTY(QString        gotoFlightMode           READ gotoFlightMode           NOTIFY firmwareTypeChanged)
    Q_PROPERTY(QString        followFlightMode         READ followFlightMode         NOTIFY firmwareTypeChanged)
    Q_PROPERTY(bool           guidedMode               READ guidedMode               WRITE setGuidedMode NOTIFY guidedModeChanged)
    Q_PROPERTY(bool           autoDisarm               READ autoDisarm               NOTIFY autoDisarmChanged)
    Q_PROPERTY(bool           landing                  READ landing                  NOTIFY landingChanged)
    Q_PROPERTY(bool           vtolInFwdFlight          READ vtolInFwdFlight          WRITE setVtolInFwdFlight NOTIFY vtolInFwdFlightChanged)
    Q_PROPERTY(QString        prearmError              READ prearmError              WRITE setPrearmError NOTIFY prearmErrorChanged)
    Q_PROPERTY(QGeoCoordinate armedPosition            READ armedPosition            NOTIFY armedPositionChanged)
    Q_PROPERTY(int            motorCount               READ motorCount               CONSTANT)
    Q_PROPERTY(bool           coaxialMotors            READ coaxialMotors            CONSTANT)
    Q_PROPERTY(bool           xConfigMotors            READ xConfigMotors            CONSTANT)

    // The maker's hydrogen fuel-cell pack (device 139 of message 500).
    Q_PROPERTY(double comp109_fc_vol        MEMBER _comp109_fc_vol        NOTIFY comp139InfoChanged)
    Q_PROPERTY(double comp109_fc_current    MEMBER _comp109_fc_current    NOTIFY comp139InfoChanged)
    Q_PROPERTY(double comp109_fc_temp1      MEMBER _comp109_fc_temp1      NOTIFY comp139InfoChanged)
    Q_PROPERTY(double comp109_fc_temp2      MEMBER _comp109_fc_temp2      NOTIFY comp139InfoChanged)
    Q_PROPERTY(double comp109_lipo_vol      MEMBER _comp109_lipo_vol      NOTIFY comp139InfoChanged)
    Q_PROPERTY(double comp109_lipo_current  MEMBER _comp109_lipo_current  NOTIFY comp139InfoChanged)
    Q_PROPERTY(double comp109_dc_current    MEMBER _comp109_dc_current    NOTIFY comp139InfoChanged)
    Q_PROPERTY(double comp109_h2_pressure   MEMBER _comp109_h2_pressure   NOTIFY comp139InfoChanged)
    Q_PROPERTY(double comp109_fan1_rpm      MEMBER _comp109_fan1_rpm      NOTIFY comp139InfoChanged)
    Q_PROPERTY(double comp109_fan2_rpm      MEMBER _comp109_fan2_rpm      NOTIFY comp139InfoChanged)
    Q_PROPERTY(double comp109_fan3_rpm      MEMBER _comp109_fan3_rpm      NOTIFY comp139InfoChanged)
    Q_PROPERTY(double comp109_fan4_rpm      MEMBER _comp109_fan4_rpm      NOTIFY comp139InfoChanged)
    Q_PROPERTY(double comp109_fan1_pwm      MEMBER _comp109_fan1_pwm      NOTIFY comp139InfoChanged)
    Q_PROPERTY(double comp109_fan2_pwm      MEMBER _comp109_fan2_pwm      NOTIFY comp139InfoChanged)
    Q_PROPERTY(double comp109_fan3_pwm      MEMBER _comp109_fan3_pwm      NOTIFY comp139InfoChanged)
    Q_PROPERTY(double comp109_fan4_pwm      MEMBER _comp109_fan4_pwm      NOTIFY comp139InfoChanged)
    Q_PROPERTY(double comp109_error         MEMBER _comp109_error         NOTIFY comp139InfoChanged)
    Q_PROPERTY(double fc_power              MEMBER _fc_power              NOTIFY comp139InfoChanged)
    Q_PROPERTY(double lipo_power            MEMBER _lipo_power            NOTIFY comp139InfoChanged)
    // The station's own home point of the vehicle and the bearing from it.
    Q_PROPERTY(QGeoCoordinate homeCoordinate READ homeCoordinate WRITE setHomeCoordinate RESET resetHomeCoordinate NOTIFY homeCoordinateChanged)
    Q_PROPERTY(double         homeHeading    READ homeHeading    WRITE setHomeHeading    NOTIFY homeHeadingChanged)

    Q_PROPERTY(Fact* roll             READ roll             CONSTANT)
    Q_PROPERTY(Fact* pitch            READ pitch            CONSTANT)
    Q_PROPERTY(Fact* heading          READ heading          CONSTANT)
    Q_PROPERTY(Fact* rollRate         READ rollRate         CONSTANT)
    Q_PROPERTY(Fact* pitchRate        READ pitchRate        CONSTANT)
    Q_PROPERTY(Fact* yawRate          READ yawRate          CONSTANT)
    Q_PROPERTY(Fact* groundSpeed      READ groundSpeed      CONSTANT)
    Q_PROPERTY(Fact* airSpeed         READ airSpeed         CONSTANT)
    Q_PROPERTY(Fact* climbRate        READ climbRate        CONSTANT)
    Q_PROPERTY(Fact* altitudeRelative READ altitudeRelative CONSTANT)
    Q_PROPERTY(Fact* altitudeAMSL     READ altitudeAMSL     CONSTANT)
    Q_PROPERTY(Fact* flightDistance   READ flightDistance   CONSTANT)
    Q_PROPERTY(Fact* distanceToHome   READ distanceToHome   CONSTANT)
    Q_PROPERTY(Fact* missionItemIndex READ missionItemIndex CONSTANT)
    Q_PROPERTY(Fact* headingToNextWP  READ headingToNextWP  CONSTANT)
    Q_PROPERTY(Fact* headingToHome    READ headingToHome    CONSTANT)
    Q_PROPERTY(Fact* distanceToGCS    READ distanceToGCS    CONSTANT)
    Q_PROPERTY(Fact* hobbs            READ hobbs            CONSTANT)
    Q_PROPERTY(Fact* throttlePct      READ throttlePct      CONSTANT)

    // Derived telemetry and plan state (VehicleTelemetryLog.cpp, VehicleStreams.cpp).
    Q_PROPERTY(QString        hobbsMeter                 READ hobbsMeter                 NOTIFY hobbsMeterChanged)
    Q_PROPERTY(int            rcRSSI                     READ rcRSSI                     NOTIFY rcRSSIChanged)
    Q_PROPERTY(QGeoCoordinate homePosition               READ homePosition               NOTIFY homePositionChanged)
    Q_PROPERTY(bool           initialPlanRequestComplete READ initialPlanRequestComplete NOTIFY initialPlanRequestCompleteChanged)

public:
    // A connected vehicle, made by the registry on the first heartbeat of
    // vehicleId on link. firmwareType is a MAV_AUTOPILOT, vehicleType a MAV_TYPE.
    Vehicle(LinkInterface* link, int vehicleId, int defaultComponentId, int firmwareType, int vehicleType,
            FirmwarePluginManager* firmwarePluginManager, JoystickManager* joystickManager, QObject* parent = nullptr);

    // The offline-editing vehicle: id 0, no links, no managers, no registered facts.
    Vehicle(FirmwarePluginManager* firmwarePluginManager, QObject* parent);

    ~Vehicle() override;

    // Results of queued commands and message requests (see VehicleCommandQueue).
    using MavCmdResultFailureCode_t                = VehicleCommandQueue::MavCmdResultFailureCode_t;
    using RequestMessageResultHandlerFailureCode_t = VehicleCommandQueue::RequestMessageResultHandlerFailureCode_t;
    using CommandResultHandler                     = VehicleCommandQueue::CommandResultHandler;
    using MessageRequestHandler                    = VehicleCommandQueue::MessageRequestHandler;
    using MessageWaitHandler                       = VehicleCommandQueue::MessageWaitHandler;

    // Kinds of MAV_CMD_PREFLIGHT_CALIBRATION that startCalibration sends.
    enum CalibrationType {
        CalRadio, CalGyro, CalCompass, CalAccel, CalLevel, CalEsc, CalCopyTrims,
        CalCompassMotor, CalPressureAirspeed, CalPreflight, CalAirspeed, CalPressure,
    };
    Q_ENUM(CalibrationType)

    int  id() const                      { return _id; }
    int  defaultComponentId() const      { return _defaultComponentId; }
    bool isOfflineEditingVehicle() const { return _offlineEditingVehicle; }
    int  firmwareType() const            { return _firmwareType; }   // MAV_AUTOPILOT, -1 unknown
    int  vehicleType() const             { return _vehicleType; }    // MAV_TYPE, -1 unknown

    // "MORVIK" (the vendor's flight controller reports the PX4 autopilot
    // type), "ArduPilot", else "MAVLink Generic".
    QString firmwareTypeString() const { return firmwareTypeName(_firmwareType); }
    // Name of the vehicle class of the vehicle type; "Unknown" for the generic class.
    QString vehicleTypeString() const  { return vehicleTypeName(_vehicleType); }
    static QString firmwareTypeName(int firmwareType);
    static QString vehicleTypeName(int vehicleType);
    bool px4Firmware() const     { return _firmwareType == mavAutopilotPx4; }
    bool apmFirmware() const     { return _firmwareType == mavAutopilotArduPilot; }
    bool genericFirmware() const { return !px4Firmware() && !apmFirmware(); }

    // MAV_PROTOCOL_CAPABILITY bits of the vehicle; known once the vehicle
    // answered (the offline-editing vehicle knows its own from the start).
    uint64_t capabilityBits() const  { return _capabilityBits; }
    bool     capabilitiesKnown() const { return _capabilityBitsKnown; }
    static constexpr uint64_t offlineEditingCapabilityBits = 0xC000;   // MISSION_FENCE | MISSION_RALLY
    static constexpr uint64_t terrainCapabilityBit         = 0x200;    // MAV_PROTOCOL_CAPABILITY_TERRAIN

    // Speeds for plan estimates (m/s), from the offline-editing settings.
    double defaultCruiseSpeed() const  { return _defaultCruiseSpeed; }
    double defaultHoverSpeed() const   { return _defaultHoverSpeed; }
    double defaultClimbSpeed() const   { return _defaultClimbSpeed; }
    double defaultDescentSpeed() const { return _defaultDescentSpeed; }

    // Offline-editing vehicle: its firmware and vehicle type follow the
    // offline-editing class settings (applied at once) until stopped; the
    // types then keep their values.
    void followOfflineEditingClassSettings();
    void stopFollowingOfflineEditingClassSettings();

    // Standard voltage of one cell of each battery chemistry table, in table order.
    Q_INVOKABLE QVariantList morvikGetBatParamVectStVolts() const;

    // Messages whose rates the PID-tuning telemetry mode asks for:
    // ATTITUDE_QUATERNION and ATTITUDE_TARGET.
    static const QList<uint32_t>& pidTuningTelemetryMessages();

    static constexpr int mavAutopilotArduPilot = 3;    // MAV_AUTOPILOT_ARDUPILOTMEGA
    static constexpr int mavAutopilotPx4       = 12;   // MAV_AUTOPILOT_PX4

    bool           armed() const      { return _armed; }
    bool           flying() const     { return _flying; }
    QGeoCoordinate coordinate() const { return _coordinate; }
    // Flight time as "hh:mm:ss" while armed (with the carried-over time when
    // the resumeFlightTime setting is on); disarmed, the stored time when
    // resuming, else "00:00:00".
    QString        flightTime() const;
    // The flight controller's unique id as upper-case hexadecimal, empty while unknown.
    QString        uidString() const  { return QString(); }

    uint messagesReceived() const { return _messagesReceived; }
    uint messagesSent() const     { return _messagesSent; }
    uint messagesLost() const     { return _messagesLost; }

    quint64 mavlinkSentCount() const     { return _mavlinkSentCount; }
    quint64 mavlinkReceivedCount() const { return _mavlinkReceivedCount; }
    quint64 mavlinkLossCount() const     { return _mavlinkLossCount; }
    float   mavlinkLossPercent() const   { return _mavlinkLossPercent; }

    // Null for the offline-editing vehicle.
    ParameterManager*       parameterManager() const       { return _parameterManager; }
    VehicleLinkManager*     vehicleLinkManager() const     { return _vehicleLinkManager; }
    MissionManager*         missionManager() const         { return _missionManager; }
    GeoFenceManager*        geoFenceManager() const        { return _geoFenceManager; }
    RallyPointManager*      rallyPointManager() const      { return _rallyPointManager; }
    AutoRouteManager*       autoRouteManager() const       { return _autoRouteManager; }
    TerrainProtocolHandler* terrainProtocolHandler() const { return _terrainProtocolHandler; }
    VehicleEngineManager*   vehicleEngineManager() const   { return _vehicleEngineManager; }
    VehicleObjectAvoidance* objectAvoidance() const        { return _objectAvoidance; }
    // Null until the firmware plugin made one, and again from prepareDelete().
    VntCameraManager*       cameraManager() const          { return _cameraManager; }
    // Shared with every vehicle of the same autopilot; null while the plugin
    // manager offers none.
    FirmwarePlugin*         firmwarePlugin() const         { return _firmwarePlugin; }
    // The flown track and where the camera triggered; every vehicle has them.
    TrajectoryPoints*       trajectoryPoints() const       { return _trajectoryPoints; }
    QmlObjectListModel*     cameraTriggerPoints() const    { return _cameraTriggerPoints; }
    // When the connected vehicle was made; invalid for the offline-editing vehicle.
    QDateTime               creationTime() const           { return _creationTime; }
    // The setup plugin and the legacy UAS object; null until those exist.
    AutoPilotPlugin*    autopilot() const          { return _autopilotPlugin; }
    UAS*                uas() const                { return _uas; }

    // The battery groups sorted by battery id; empty until a battery is reported.
    QmlObjectListModel*  batteries() const     { return _batteries; }
    VehicleGPSFactGroup* gpsFactGroup() const  { return _gpsFactGroup; }
    VehicleGPSFactGroup* gps2FactGroup() const { return _gps2FactGroup; }
    TerrainFactGroup*    terrainFactGroup() const { return _terrainFactGroup; }
    // The telemetry groups, registered under their property names ("distanceSensor"
    // for distanceSensors).
    FactGroup* windFactGroup() const;
    FactGroup* vibrationFactGroup() const;
    FactGroup* temperatureFactGroup() const;
    FactGroup* clockFactGroup() const;
    FactGroup* setpointFactGroup() const;
    FactGroup* escStatusFactGroup() const;
    FactGroup* estimatorStatusFactGroup() const;
    FactGroup* distanceSensorFactGroup() const;

    Fact* roll()             { return _rollFact; }
    Fact* pitch()            { return _pitchFact; }
    Fact* heading()          { return _headingFact; }
    Fact* rollRate()         { return _rollRateFact; }
    Fact* pitchRate()        { return _pitchRateFact; }
    Fact* yawRate()          { return _yawRateFact; }
    Fact* groundSpeed()      { return _groundSpeedFact; }
    Fact* airSpeed()         { return _airSpeedFact; }
    Fact* climbRate()        { return _climbRateFact; }
    Fact* altitudeRelative() { return _altitudeRelativeFact; }
    Fact* altitudeAMSL()     { return _altitudeAMSLFact; }
    Fact* flightDistance()   { return _flightDistanceFact; }
    Fact* flightTimeFact()   { return _flightTimeFact; }
    Fact* distanceToHome()   { return _distanceToHomeFact; }
    Fact* missionItemIndex() { return _missionItemIndexFact; }
    Fact* headingToNextWP()  { return _headingToNextWPFact; }
    Fact* headingToHome()    { return _headingToHomeFact; }
    Fact* distanceToGCS()    { return _distanceToGCSFact; }
    Fact* hobbs()            { return _hobbsFact; }
    Fact* throttlePct()      { return _throttlePctFact; }

    // Serialises message (MAVLink 1 or 2 as it was packed) and queues the
    // bytes to link's own thread. False when link is missing or not connected.
    // Callable from any thread.
    bool sendMessageOnLinkThreadSafe(LinkInterface* link, mavlink_message_t message);

    // One COMMAND_LONG to component compId, sent at once on the primary link
    // without waiting for an acknowledgement. showError is accepted and ignored.
    Q_INVOKABLE void sendCommandDirect(int compId, int command, bool showError,
                                       double param1 = 0, double param2 = 0, double param3 = 0, double param4 = 0,
                                       double param5 = 0, double param6 = 0, double param7 = 0);

    // One COMMAND_INT to component compId, sent at once on the primary link;
    // x = param5 and y = param6 go as given (not scaled). showError is ignored.
    Q_INVOKABLE void sendCommandIntDirect(int compId, int command, int frame, bool showError,
                                          double param1 = 0, double param2 = 0, double param3 = 0, double param4 = 0,
                                          int param5 = 0, int param6 = 0, double param7 = 0);

    // Queued commands: sent on the primary link, resent while unanswered (see
    // VehicleCommandQueue), exactly one result each: to the handler when one is
    // given, else through mavCommandResult. showError shows failures to the user.
    void queueCommand(int targetComponent, int command, bool showError,
                      float param1 = 0, float param2 = 0, float param3 = 0, float param4 = 0,
                      float param5 = 0, float param6 = 0, float param7 = 0);
    // param5 and param6 are latitude and longitude in degrees (raw with MAV_FRAME_MISSION).
    void queueCommandInt(int targetComponent, int command, int frame, bool showError,
                         float param1, float param2, float param3, float param4,
                         double param5, double param6, float param7);
    void queueCommandWithHandler(CommandResultHandler handler, void* handlerData, int targetComponent, int command,
                                 float param1 = 0, float param2 = 0, float param3 = 0, float param4 = 0,
                                 float param5 = 0, float param6 = 0, float param7 = 0);
    // MAV_CMD_REQUEST_MESSAGE for messageId and the wait for the message;
    // userHandler gets exactly one result.
    void requestVehicleMessage(MessageRequestHandler userHandler, void* userData, int componentId, int messageId,
                               float param1 = 0, float param2 = 0, float param3 = 0, float param4 = 0, float param5 = 0);
    // The one entry point behind the queued senders.
    void _sendMavCommandWorker(bool intForm, bool requestsMessage, bool showError, CommandResultHandler handler,
                               void* handlerData, int targetComponent, int command, int frame,
                               float param1, float param2, float param3, float param4,
                               float param5, float param6, float param7);
    // For the user interface: queueCommand with the parameters narrowed to float.
    Q_INVOKABLE void sendCommand(int compId, int command, bool showError,
                                 double param1 = 0, double param2 = 0, double param3 = 0, double param4 = 0,
                                 double param5 = 0, double param6 = 0, double param7 = 0);

    // Waits for one message id (see VehicleCommandQueue::waitForMessage).
    void _waitForMavlinkMessage(MessageWaitHandler handler, void* data, int messageId);
    // Drops the wait for messageId (0: every plain wait) without calling it.
    void _waitForMavlinkMessageClear(int messageId = 0);
    void _waitForMavlinkMessageMessageReceived(const mavlink_message_t& message);
    void _handleCommandAck(const mavlink_message_t& message);

    VehicleCommandQueue* commandQueue() const { return _commandQueue; }

    // Maintenance commands. Reboot and reset close the vehicle once accepted.
    Q_INVOKABLE void rebootVehicle();
    Q_INVOKABLE void resetVehicle();
    Q_INVOKABLE void flashBootloader();
    void startCalibration(CalibrationType calType);
    void stopCalibration();
    // The seven MAV_CMD_PREFLIGHT_CALIBRATION parameters of calType (all 0 for an unknown kind).
    static QVector<float> calibrationParams(int calType);

    bool isROIEnabled() const { return _isROIEnabled; }

    //-------------------------------------------------------------------------
    // Flight modes, arming and guided actions (fire and forget: the outcome
    // shows in telemetry or in the command queue's messages).

    bool flightModeSetAvailable() const;
    bool pauseVehicleSupported() const;
    bool guidedModeSupported() const;
    bool orbitModeSupported() const;
    bool takeoffVehicleSupported() const;
    bool roiModeSupported() const;

    QStringList flightModes();
    QStringList extraJoystickFlightModes();
    // The plugin's name of the last heartbeat's base and custom mode.
    QString flightMode() const;
    // Sends SET_MODE three times in a row on the primary link.
    void    setFlightMode(const QString& flightMode);
    QString pauseFlightMode() const;
    QString missionFlightMode() const;
    QString rtlFlightMode() const;
    QString smartRTLFlightMode() const;
    bool    supportsSmartRTL() const;
    QString landFlightMode() const;
    QString takeControlFlightMode() const;
    QString gotoFlightMode() const;
    QString followFlightMode() const;
    bool    guidedMode() const;
    void    setGuidedMode(bool guidedMode);

    void setArmed(bool armed);
    Q_INVOKABLE void forceArm();
    Q_INVOKABLE void emergencyStop();
    bool autoDisarm();

    bool           landing() const         { return _landing; }
    bool           vtolInFwdFlight() const { return _vtolInFwdFlight; }
    // Asks the vehicle for a transition; the stored value follows telemetry.
    void           setVtolInFwdFlight(bool vtolInFwdFlight);
    QString        prearmError() const     { return _prearmError; }
    // A non-empty text is cleared again 35 s after it was set.
    void           setPrearmError(const QString& prearmError);
    QGeoCoordinate armedPosition() const   { return _armedPosition; }
    // Used by the telemetry handlers.
    void _setFlying(bool flying);
    void _setLanding(bool landing);   // ignored while disarmed

    Q_INVOKABLE void   guidedModeRTL(bool smartRTL);
    Q_INVOKABLE void   guidedModeLand();
    Q_INVOKABLE void   guidedModeTakeoff(double altitudeRelative);
    Q_INVOKABLE double minimumTakeoffAltitude();
    Q_INVOKABLE void   startMission();
    Q_INVOKABLE void   startMissionWithoutValid();
    Q_INVOKABLE void   pauseVehicle();
    // DO_REPOSITION to gotoCoord at the current AMSL altitude; nothing
    // without a valid vehicle position.
    Q_INVOKABLE void   guidedModeGotoLocation(const QGeoCoordinate& gotoCoord);
    // ... with speed and alt (a height above home).
    Q_INVOKABLE void   guidedModeGotoLocation(const QGeoCoordinate& gotoCoord, double speed, double alt);
    Q_INVOKABLE void   guidedModeChangeAltitude(double altitudeChange, bool isRelativeAlt);
    Q_INVOKABLE void   guidedModeOrbit(const QGeoCoordinate& centerCoord, double radius, double amslAltitude);
    Q_INVOKABLE void   guidedModeROI(const QGeoCoordinate& centerCoord);
    Q_INVOKABLE void   stopGuidedModeROI();
    Q_INVOKABLE void   abortLanding(double climbOutAltitude);
    Q_INVOKABLE void   changeGroundSpeed(double speed, int speedType);
    // Return to the station's own position at returnAlt.
    Q_INVOKABLE void   guidedRTLToGCS(double returnAlt);
    Q_INVOKABLE void   motorTest(int motor, int percent, int timeoutSecs, bool showError);
    // MISSION_SET_CURRENT, sent once.
    Q_INVOKABLE void   setCurrentMissionSequence(int seq);

    int  motorCount();
    bool coaxialMotors();
    bool xConfigMotors();

    // "Vehicle <id> " when the station knows several vehicles, else empty.
    QString _vehicleIdSpeech() const;

    //-------------------------------------------------------------------------
    // The maker's extensions (commands sent once, without acknowledgement).

    Q_INVOKABLE void vehicleEngineControl(int compID, bool startEngine);
    Q_INVOKABLE void setVehicleEngineRemainTime(int compID, qlonglong time);
    Q_INVOKABLE void setVehicleEngineLockTime(int compID, qlonglong time);
    Q_INVOKABLE void setVehicleYaw(double yaw);
    Q_INVOKABLE void hydrogenBaterryControl(bool value);

    QGeoCoordinate homeCoordinate() const { return _homeCoordinate; }
    void           setHomeCoordinate(const QGeoCoordinate& homeCoordinate);
    void           resetHomeCoordinate();
    double         homeHeading() const    { return _homeHeading; }
    void           setHomeHeading(double homeHeading);
    // The home coordinate a connected vehicle starts with.
    static QGeoCoordinate defaultHomeCoordinate();

    // The ADS-B traffic report an ADSB_VEHICLE message gives: false (report
    // untouched) unless its coordinates are valid and it was heard at most
    // 15 s ago.
    static bool adsbReportFromMessage(const mavlink_message_t& message, ADSBVehicleReport& report);

    // Called by the registry before it deletes the vehicle: the camera
    // manager goes first (no view can reach it through the vehicle any
    // more), received messages are no longer re-emitted and the protocol is
    // let go. Processes pending events twice.
    void prepareDelete();

    // Highest MAVLink version the vehicle has shown (100 or 200), 0 while unknown.
    unsigned maxProtoVersion() const { return _maxProtoVersion; }

    //-------------------------------------------------------------------------
    // Outbound messages and streams (VehicleStreams.cpp). Without a primary
    // link each sender logs it and sends nothing.

    // REQUEST_DATA_STREAM (start) for a MAV_DATA_STREAM, sent five times
    // through the repeat sender; sendMultiple is not looked at.
    void requestDataStream(int stream, unsigned short rate, bool sendMultiple = true);
    // REQUEST_DATA_STREAM whose stream-id byte carries the low 8 bits of msgId;
    // repeated when sendMultiple, else sent once.
    void requestDataStreamThroughMSgID(int msgId, unsigned short rate, bool sendMultiple);
    // Sends message five times, 500 ms ticks shared with the other pending messages.
    void _sendMessageMultiple(const mavlink_message_t& message);
    // SYSTEM_TIME with the station's clock, once.
    void _sendVntTimeToVehicle();

    // MAV_CMD_DO_MOUNT_CONTROL (MAVLink targeting) with pitch and yaw in degrees.
    Q_INVOKABLE void gimbalControlValue(double pitch, double yaw);
    // Steps from the gimbal's reported attitude; nothing before the gimbal reported.
    Q_INVOKABLE void gimbalPitchStep(int direction);
    Q_INVOKABLE void gimbalYawStep(int direction);
    Q_INVOKABLE void centerGimbal();
    // MAV_CMD_DO_DIGICAM_CONTROL with param5 = 1.
    Q_INVOKABLE void triggerSimpleCamera();
    // PARAM_MAP_RC binding paramName (first 16 Latin-1 characters) to the
    // tuning channel tuningID, once.
    Q_INVOKABLE void sendParamMapRC(const QString& paramName, double scale, double centerValue, int tuningID,
                                    double minValue, double maxValue);
    // Unbinds tuning channels 0, 1 and 2.
    Q_INVOKABLE void clearAllParamMapRC();
    // LOGGING_ACK for a LOGGING_DATA_ACKED block.
    void _ackMavlinkLogData(uint16_t sequence);
    void stopMavlinkLogStreaming();
    // High-rate attitude telemetry for the tuning pages (see VehicleTuningRates).
    Q_INVOKABLE void setPIDTuningTelemetryMode(bool pidTuning);

    // True once the first rally-point download completed; never false again.
    bool initialPlanRequestComplete() const { return _initialPlanRequestComplete; }

    //-------------------------------------------------------------------------
    // Derived telemetry (VehicleTelemetryLog.cpp).

    // The airframe's total flight time "hhhh:mm:ss" from LND_FLIGHT_T_HI/LO;
    // "0000:00:00" without them.
    QString hobbsMeter();
    // Smoothed RC signal strength 0..100; 255 while unknown.
    int     rcRSSI() const { return _rcRssiFilter.value(); }
    // Home reported by the vehicle; invalid until reported.
    QGeoCoordinate homePosition() const { return _homePosition; }
    // Arming: the flight time starts (carried on from the last flight when the
    // resumeFlightTime setting is on).
    void _flightTimerStart();

signals:
    void armedChanged(bool armed);
    void flyingChanged(bool flying);
    void coordinateChanged(QGeoCoordinate coordinate);
    void flightTimeUpdate();
    void messagesReceivedChanged();
    void messagesSentChanged();
    void messagesLostChanged();
    void mavlinkStatusChanged();
    void mavlinkMessageReceived(const mavlink_message_t& message);
    void requestProtocolVersion(uint version);
    void cameraManagerChanged();
    void objectAvoidanceChanged();
    void firmwareTypeChanged();
    void vehicleTypeChanged();
    void capabilityBitsChanged(uint64_t capabilityBits);
    void defaultCruiseSpeedChanged(double cruiseSpeed);
    void defaultHoverSpeedChanged(double hoverSpeed);
    void defaultClimbSpeedChanged(double speed);
    void defaultDescentSpeedChanged(double speed);
    void toolIndicatorsChanged();
    void modeIndicatorsChanged();
    void flightModesChanged();
    // Outcome of a queued command that had no result handler.
    void mavCommandResult(int vehicleId, int targetComponent, int command, int ackResult, int failureCode);
    // Every COMMAND_ACK of MAV_CMD_PREFLIGHT_CALIBRATION, progress included.
    void calibrationCmdACKChanged(mavlink_command_ack_t& ack);
    void isROIEnabledChanged();
    void flightModeChanged(const QString& flightMode);
    void guidedModeChanged(bool guidedMode);
    void autoDisarmChanged();
    void landingChanged(bool landing);
    void vtolInFwdFlightChanged(bool vtolInFwdFlight);
    void prearmErrorChanged(const QString& prearmError);
    void armedPositionChanged();
    void comp139InfoChanged();
    void homeCoordinateChanged();
    void homeHeadingChanged();
    void hobbsMeterChanged();
    void rcRSSIChanged(int value);
    void remoteControlRSSIChanged(uint8_t rssi);
    void homePositionChanged(const QGeoCoordinate& homePosition);
    void initialPlanRequestCompleteChanged(bool initialPlanRequestComplete);

private slots:
    void _mavlinkMessageReceived(LinkInterface* link, mavlink_message_t message);
    void _mavlinkMessageStatus(int uasId, uint64_t totalSent, uint64_t totalReceived, uint64_t totalLoss, float lossPercent);
    void _offlineFirmwareTypeSettingChanged(QVariant varFirmwareType);
    void _offlineVehicleTypeSettingChanged(QVariant varVehicleType);
    void _offlineCruiseSpeedSettingChanged(QVariant value);
    void _offlineHoverSpeedSettingChanged(QVariant value);
    void _offlineAscentSpeedSettingChanged(QVariant value);
    void _offlineDescentSpeedSettingChanged(QVariant value);
    void _clearCameraTriggerPoints();
    void _handleFlightModeChanged(const QString& flightMode);
    void _announceArmedChanged(bool armed);
    void _parametersReady(bool parametersReady);
    void _firstMissionLoadComplete();
    void _firstGeoFenceLoadComplete();
    void _firstRallyPointLoadComplete();
    void _updateDistanceHeadingToHome();
    void _updateDistanceToGCS();
    void _updateHeadingToNextWP();
    void _updateMissionItemIndex();
    void _updateHobbsMeter();
    void _vehicleParamLoaded(bool ready);
    void _updateFlightTime(double seconds);
    void _remoteControlRSSIChanged(uint8_t rssi);

private:
    void _lookUpTools();
    void _createFacts();
    void _commonInit();
    void _createPlanManagers();
    void _registerFacts();
    // Submarines get UDP video with low latency unless the user chose a source.
    void _applySubmarineVideoDefaults();
    // Shows plan-transfer errors of manager as message (with %1 the error text).
    void _showPlanErrors(PlanManager* manager, const QString& message);
    void _setArmed(bool armed);
    void _countReceivedMessage(const mavlink_message_t& message);
    void _handleHeartbeat(const mavlink_message_t& message);
    void _handleADSBVehicle(const mavlink_message_t& message);
    void _handleStatusText(const mavlink_message_t& message);
    void _createCommandQueue();
    // Repeat sender, tuning rates, flight clock, CSV log and the connections
    // of the derived telemetry (connected vehicles only).
    void _initStreamsAndDerivedTelemetry();
    void _initDerivedTelemetry();
    void _handleMessageInterval(const mavlink_message_t& message);
    // Every COMMAND_ACK, after the command queue saw it.
    void _handleTuningCommandAck(int command);
    // Connects the announcements, the pre-arm timer and the home point rules.
    void _initActionState();
    void _handleHydrogenPackData(const mavlink_message_t& message);
    void _updateHomeOnArmedChange();
    void _updateHomeHeading();
    // The command to the default component, COMMAND_INT when the vehicle
    // takes it, else COMMAND_LONG with the coordinates as floats.
    void _queueCommandIntIfCapable(int command, float param1, float param2, float param3, float param4,
                                   double param5, double param6, float param7);
    static void _speak(const QString& text);
    static void _showAppMessage(const QString& text);
    static void _showIndicatorMessage(const QString& text, int msecs);
    void _sendQueuedCommand(const VehicleCommandQueue::Command& command);
    // Packs command (x and y for the integer form) and sends it once on the primary link.
    void _sendCommandOnce(const VehicleCommandQueue::Command& command, int32_t x, int32_t y);
    static void _rebootCommandResultHandler(void* data, int compId, MAV_RESULT result, MavCmdResultFailureCode_t failureCode);
    static void _resetCommandResultHandler(void* data, int compId, MAV_RESULT result, MavCmdResultFailureCode_t failureCode);

    // The battery groups register themselves with their vehicle.
    friend class VehicleBatteryFactGroup;

    int  _id                    = 0;
    int  _defaultComponentId    = 0;
    bool _offlineEditingVehicle = false;
    int  _firmwareType          = -1;
    int  _vehicleType           = -1;

    FirmwarePluginManager* _firmwarePluginManager = nullptr;
    JoystickManager*       _joystickManager       = nullptr;
    MAVLinkProtocol*       _mavlinkProtocol       = nullptr;
    LinkManager*           _linkManager           = nullptr;
    ADSBVehicleManager*    _adsbVehicleManager    = nullptr;
    UASMessageHandler*     _uasMessageHandler     = nullptr;
    AppSettings*           _appSettings           = nullptr;
    FirmwarePlugin*        _firmwarePlugin        = nullptr;

    uint64_t _capabilityBits      = 0;
    bool     _capabilityBitsKnown = false;
    double   _defaultCruiseSpeed  = 0;
    double   _defaultHoverSpeed   = 0;
    double   _defaultClimbSpeed   = 0;
    double   _defaultDescentSpeed = 0;
    QMetaObject::Connection _offlineFirmwareClassConnection;
    QMetaObject::Connection _offlineVehicleClassConnection;

    TrajectoryPoints*       _trajectoryPoints       = nullptr;
    QmlObjectListModel*     _cameraTriggerPoints    = nullptr;
    TerrainProtocolHandler* _terrainProtocolHandler = nullptr;
    MissionManager*         _missionManager         = nullptr;
    VehicleLinkManager*     _vehicleLinkManager     = nullptr;
    VehicleEngineManager*   _vehicleEngineManager   = nullptr;
    ParameterManager*       _parameterManager       = nullptr;
    VehicleObjectAvoidance* _objectAvoidance        = nullptr;
    GeoFenceManager*        _geoFenceManager        = nullptr;
    RallyPointManager*      _rallyPointManager      = nullptr;
    AutoRouteManager*       _autoRouteManager       = nullptr;
    AutoPilotPlugin*        _autopilotPlugin        = nullptr;
    VntCameraManager*       _cameraManager          = nullptr;
    UAS*                    _uas                    = nullptr;
    VehicleCommandQueue*    _commandQueue           = nullptr;
    bool                    _isROIEnabled           = false;

    uint8_t        _baseMode        = 0;       // of the last default-component heartbeat
    uint32_t       _customMode      = 0;
    bool           _landing         = false;
    bool           _vtolInFwdFlight = false;
    QString        _prearmError;
    QTimer*        _prearmErrorTimer = nullptr;
    QGeoCoordinate _armedPosition;
    QGeoCoordinate _homeCoordinate;
    double         _homeHeading     = 0;

    double _comp109_fc_vol       = 0;
    double _comp109_fc_current   = 0;
    double _comp109_fc_temp1     = 0;
    double _comp109_fc_temp2     = 0;
    double _comp109_lipo_vol     = 0;
    double _comp109_lipo_current = 0;
    double _comp109_dc_current   = 0;
    double _comp109_h2_pressure  = 0;
    double _comp109_fan1_rpm     = 0;
    double _comp109_fan2_rpm     = 0;
    double _comp109_fan3_rpm     = 0;
    double _comp109_fan4_rpm     = 0;
    double _comp109_fan1_pwm     = 0;
    double _comp109_fan2_pwm     = 0;
    double _comp109_fan3_pwm     = 0;
    double _comp109_fan4_pwm     = 0;
    double _comp109_error        = 0;
    double _fc_power             = 0;
    double _lipo_power           = 0;
    QDateTime               _creationTime;

    bool           _armed        = false;
    bool           _flying       = false;
    int            _systemStatus = 0;     // MAV_STATE of the last default-component heartbeat
    QGeoCoordinate _coordinate;
    QGeoCoordinate _homePosition;

    // Outbound streams and derived telemetry.
    VehicleRepeatSender*                _repeatSender  = nullptr;
    std::unique_ptr<VehicleTuningRates> _tuningRates;
    VehicleFlightClock*                 _flightClock   = nullptr;
    VehicleCsvLogger*                   _csvLogger     = nullptr;
    RcRssiFilter                        _rcRssiFilter;
    bool                                _initialPlanRequestComplete = false;
    // Mount attitude as last reported (degrees); steps need a report first.
    bool                                _haveGimbalData = false;
    float                               _curGimbalPitch = 0;
    float                               _curGimbalYaw   = 0;

    unsigned _maxProtoVersion = 0;
    bool     _beingDeleted    = false;

    // Receive counters and sequence tracking of the first heartbeat's component.
    uint    _messagesReceived        = 0;
    uint    _messagesLost            = 0;
    bool    _sequenceTrackingStarted = false;
    uint8_t _trackedComponentId      = 0;
    uint8_t _expectedSequence        = 0;
    std::atomic<uint> _messagesSent{0};

    // The protocol's statistics for this system id.
    quint64 _mavlinkSentCount     = 0;
    quint64 _mavlinkReceivedCount = 0;
    quint64 _mavlinkLossCount     = 0;
    float   _mavlinkLossPercent   = 0;

    VehicleGPSFactGroup* _gpsFactGroup     = nullptr;
    VehicleGPSFactGroup* _gps2FactGroup    = nullptr;
    TerrainFactGroup*    _terrainFactGroup = nullptr;
    QmlObjectListModel*  _batteries        = nullptr;

    VehicleWindFactGroup*            _windFactGroup            = nullptr;
    VehicleVibrationFactGroup*       _vibrationFactGroup       = nullptr;
    VehicleTemperatureFactGroup*     _temperatureFactGroup     = nullptr;
    VehicleClockFactGroup*           _clockFactGroup           = nullptr;
    VehicleSetpointFactGroup*        _setpointFactGroup        = nullptr;
    VehicleDistanceSensorFactGroup*  _distanceSensorFactGroup  = nullptr;
    VehicleEscStatusFactGroup*       _escStatusFactGroup       = nullptr;
    VehicleEstimatorStatusFactGroup* _estimatorStatusFactGroup = nullptr;

    Fact* _rollFact             = nullptr;
    Fact* _pitchFact            = nullptr;
    Fact* _headingFact          = nullptr;
    Fact* _rollRateFact         = nullptr;
    Fact* _pitchRateFact        = nullptr;
    Fact* _yawRateFact          = nullptr;
    Fact* _groundSpeedFact      = nullptr;
    Fact* _airSpeedFact         = nullptr;
    Fact* _climbRateFact        = nullptr;
    Fact* _altitudeRelativeFact = nullptr;
    Fact* _altitudeAMSLFact     = nullptr;
    Fact* _flightDistanceFact   = nullptr;
    Fact* _flightTimeFact       = nullptr;
    Fact* _distanceToHomeFact   = nullptr;
    Fact* _missionItemIndexFact = nullptr;
    Fact* _headingToNextWPFact  = nullptr;
    Fact* _headingToHomeFact    = nullptr;
    Fact* _distanceToGCSFact    = nullptr;
    Fact* _hobbsFact            = nullptr;
    Fact* _throttlePctFact      = nullptr;
};

