#pragma once

#include "Fact.h"
#include "FactGroup.h"
#include "JoystickTarget.h"
#include "ParameterManager.h"
#include "QmlObjectListModel.h"
#include "SysStatusSensorInfo.h"
#include "UASInterface.h"
#include "UASMessageHandler.h"
#include "BatteryChargeWarnings.h"
#include "VehicleCommandQueue.h"
#include "VehicleDerivedTelemetry.h"
#include "VehicleGPSFactGroup.h"
#include "VehicleLinkManager.h"
#include "VehicleVersionInfo.h"

#include "MavlinkTypes.h"
#include "mavlink_msg_morvikpossensor_info.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QGeoCoordinate>
#include <QMap>
#include <QMetaObject>
#include <QMutex>

#include <atomic>
#include <cstdint>
#include <memory>

class ADSBVehicleManager;
class AppSettings;
class AutoPilotPlugin;
class QTimer;
class AutoRouteController;
class AutoRouteManager;
class ComponentInformationManager;
class FirmwarePlugin;
class FirmwarePluginManager;
class FTPManager;
class GeoFenceManager;
class InitialConnectStateMachine;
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
class VntMapCircle;
class VntCorePlugin;
class StatusTextAssembler;
struct ADSBVehicleReport;
struct mavlink_command_ack_t;
struct mavlink_manual_control_t;
struct mavlink_morvikpossensor_info_t;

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
// The offline-editing vehicle has none of these managers (null) but inert
// mission, geofence and rally-point managers (they never send), registers
// no facts and hears nothing; it takes its firmware and vehicle type from the
// offline-editing settings while it follows them, and its default speeds
// always follow theirs.
//
// GUI thread only, except sendMessageOnLinkThreadSafe, joystickEnabled and
// sendJoystickDataThreadSafe (any thread).
class Vehicle : public FactGroup, public JoystickTarget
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
    Q_PROPERTY(QObject*            sysStatusSensorInfo     READ sysStatusSensorInfo     CONSTANT)
    Q_PROPERTY(TrajectoryPoints*   trajectoryPoints        READ trajectoryPoints        CONSTANT)

    Q_PROPERTY(bool                isROIEnabled            READ isROIEnabled            NOTIFY isROIEnabledChanged)
    Q_PROPERTY(bool                joystickEnabled         READ joystickEnabled         WRITE setJoystickEnabled NOTIFY joystickEnabledChanged)

    Q_PROPERTY(bool           rcScaledChannel1Valid      READ rcScaledChannel1Valid)

    // Flight modes, arming and guided actions.
    Q_PROPERTY(bool           flightModeSetAvailable   READ flightModeSetAvailable   CONSTANT)
    Q_PROPERTY(bool           pauseVehicleSupported    READ pauseVehicleSupported    CONSTANT)
    Q_PROPERTY(bool           guidedModeSupported      READ guidedModeSupported      CONSTANT)
    Q_PROPERTY(bool           orbitModeSupported       READ orbitModeSupported       CONSTANT)
    Q_PROPERTY(bool           takeoffVehicleSupported  READ takeoffVehicleSupported  CONSTANT)
    Q_PROPERTY(bool           roiModeSupported         READ roiModeSupported         CONSTANT)
    Q_PROPERTY(QStringList    flightModes              READ flightModes              NOTIFY flightModesChanged)
    Q_PROPERTY(QStringList    extraJoystickFlightModes READ extraJoystickFlightModes NOTIFY flightModesChanged)
    Q_PROPERTY(QString        flightMode               READ flightMode               WRITE setFlightMode NOTIFY flightModeChanged)
    Q_PROPERTY(QString        pauseFlightMode          READ pauseFlightMode          CONSTANT)
    Q_PROPERTY(QString        missionFlightMode        READ missionFlightMode        CONSTANT)
    Q_PROPERTY(QString        rtlFlightMode            READ rtlFlightMode            CONSTANT)
    Q_PROPERTY(QString        smartRTLFlightMode       READ smartRTLFlightMode       CONSTANT)
    Q_PROPERTY(bool           supportsSmartRTL         READ supportsSmartRTL         CONSTANT)
    Q_PROPERTY(QString        landFlightMode           READ landFlightMode           CONSTANT)
    Q_PROPERTY(QString        takeControlFlightMode    READ takeControlFlightMode    CONSTANT)
    Q_PROPERTY(QString        gotoFlightMode           READ gotoFlightMode           CONSTANT)
    Q_PROPERTY(QString        followFlightMode         READ followFlightMode         CONSTANT)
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

    // The rest of the user-interface surface (defined in VehicleQmlSurface.cpp).
    // State that the receive path, the derived telemetry, the joystick and the
    // initial-connect sequence fill in is held here behind small setters.
    Q_PROPERTY(bool           soloFirmware               READ soloFirmware               WRITE setSoloFirmware NOTIFY soloFirmwareChanged)
    Q_PROPERTY(bool           airship                    READ airship                    NOTIFY vehicleTypeChanged)
    Q_PROPERTY(bool           fixedWing                  READ fixedWing                  NOTIFY vehicleTypeChanged)
    Q_PROPERTY(bool           multiRotor                 READ multiRotor                 NOTIFY vehicleTypeChanged)
    Q_PROPERTY(bool           vtol                       READ vtol                       NOTIFY vehicleTypeChanged)
    Q_PROPERTY(bool           rover                      READ rover                      NOTIFY vehicleTypeChanged)
    Q_PROPERTY(bool           sub                        READ sub                        NOTIFY vehicleTypeChanged)
    Q_PROPERTY(int            firmwareMajorVersion       READ firmwareMajorVersion       NOTIFY firmwareVersionChanged)
    Q_PROPERTY(int            firmwareMinorVersion       READ firmwareMinorVersion       NOTIFY firmwareVersionChanged)
    Q_PROPERTY(int            firmwarePatchVersion       READ firmwarePatchVersion       NOTIFY firmwareVersionChanged)
    Q_PROPERTY(int            firmwareVersionType        READ firmwareVersionType        NOTIFY firmwareVersionChanged)
    Q_PROPERTY(QString        boardVersionString         READ boardVersionString         NOTIFY firmwareVersionChanged)
    Q_PROPERTY(QString        firmwareVersionTypeString  READ firmwareVersionTypeString  NOTIFY firmwareVersionChanged)
    Q_PROPERTY(int            firmwareCustomMajorVersion READ firmwareCustomMajorVersion NOTIFY firmwareCustomVersionChanged)
    Q_PROPERTY(int            firmwareCustomMinorVersion READ firmwareCustomMinorVersion NOTIFY firmwareCustomVersionChanged)
    Q_PROPERTY(int            firmwareCustomPatchVersion READ firmwareCustomPatchVersion NOTIFY firmwareCustomVersionChanged)
    Q_PROPERTY(QString        gitHash                    READ gitHash                    NOTIFY gitHashChanged)
    Q_PROPERTY(qulonglong     vehicleUID                 READ vehicleUID                 NOTIFY vehicleUIDChanged)
    Q_PROPERTY(QString        vehicleUIDStr              READ vehicleUIDStr              NOTIFY vehicleUIDChanged)
    Q_PROPERTY(QString        vehicleUID2Str             READ vehicleUID2Str             NOTIFY vehicleUIDChanged)

    Q_PROPERTY(QGeoCoordinate      homePosition          READ homePosition               NOTIFY homePositionChanged)
    Q_PROPERTY(float               latitude              READ latitude                   NOTIFY coordinateChanged)
    Q_PROPERTY(float               longitude             READ longitude                  NOTIFY coordinateChanged)
    Q_PROPERTY(QmlObjectListModel* cameraTriggerPoints   READ cameraTriggerPoints        CONSTANT)
    Q_PROPERTY(VntMapCircle*       orbitMapCircle        READ orbitMapCircle             CONSTANT)

    Q_PROPERTY(bool           orbitActive                READ orbitActive                NOTIFY orbitActiveChanged)
    Q_PROPERTY(bool           readyToFlyAvailable        READ readyToFlyAvailable        NOTIFY readyToFlyAvailableChanged)
    Q_PROPERTY(bool           readyToFly                 READ readyToFly                 NOTIFY readyToFlyChanged)
    Q_PROPERTY(bool           initialPlanRequestComplete READ initialPlanRequestComplete NOTIFY initialPlanRequestCompleteChanged)

    Q_PROPERTY(bool           supportsThrottleModeCenterZero READ supportsThrottleModeCenterZero CONSTANT)
    Q_PROPERTY(bool           supportsNegativeThrust     READ supportsNegativeThrust     CONSTANT)
    Q_PROPERTY(bool           supportsJSButton           READ supportsJSButton           CONSTANT)
    Q_PROPERTY(bool           supportsRadio              READ supportsRadio              CONSTANT)
    Q_PROPERTY(bool           supportsMotorInterference  READ supportsMotorInterference  CONSTANT)
    Q_PROPERTY(QString        brandImageIndoor           READ brandImageIndoor           NOTIFY firmwareTypeChanged)
    Q_PROPERTY(QString        brandImageOutdoor          READ brandImageOutdoor          NOTIFY firmwareTypeChanged)
    Q_PROPERTY(QString        vehicleImageOpaque         READ vehicleImageOpaque         CONSTANT)
    Q_PROPERTY(QString        vehicleImageOutline        READ vehicleImageOutline        CONSTANT)
    Q_PROPERTY(QString        vehicleImageCompass        READ vehicleImageCompass        CONSTANT)
    Q_PROPERTY(QVariantList   toolIndicators             READ toolIndicators             NOTIFY toolIndicatorsChanged)
    Q_PROPERTY(QVariantList   modeIndicators             READ modeIndicators             NOTIFY modeIndicatorsChanged)
    Q_PROPERTY(QVariantList   staticCameraList           READ staticCameraList           CONSTANT)
    Q_PROPERTY(bool           supportsTerrainFrame       READ supportsTerrainFrame       NOTIFY firmwareTypeChanged)

    Q_PROPERTY(bool           messageTypeNone            READ messageTypeNone            NOTIFY messageTypeChanged)
    Q_PROPERTY(bool           messageTypeNormal          READ messageTypeNormal          NOTIFY messageTypeChanged)
    Q_PROPERTY(bool           messageTypeWarning         READ messageTypeWarning         NOTIFY messageTypeChanged)
    Q_PROPERTY(bool           messageTypeError           READ messageTypeError           NOTIFY messageTypeChanged)
    Q_PROPERTY(int            newMessageCount            READ newMessageCount            NOTIFY newMessageCountChanged)
    Q_PROPERTY(int            messageCount               READ messageCount               NOTIFY messageCountChanged)
    Q_PROPERTY(QString        formattedMessages          READ formattedMessages          NOTIFY formattedMessagesChanged)
    Q_PROPERTY(QString        latestError                READ latestError                NOTIFY latestErrorChanged)

    Q_PROPERTY(int            rcRSSI                     READ rcRSSI                     NOTIFY rcRSSIChanged)
    Q_PROPERTY(int            telemetryRRSSI             READ telemetryRRSSI             NOTIFY telemetryRRSSIChanged)
    Q_PROPERTY(int            telemetryLRSSI             READ telemetryLRSSI             NOTIFY telemetryLRSSIChanged)
    Q_PROPERTY(uint           telemetryRXErrors          READ telemetryRXErrors          NOTIFY telemetryRXErrorsChanged)
    Q_PROPERTY(uint           telemetryFixed             READ telemetryFixed             NOTIFY telemetryFixedChanged)
    Q_PROPERTY(uint           telemetryTXBuffer          READ telemetryTXBuffer          NOTIFY telemetryTXBufferChanged)
    Q_PROPERTY(int            telemetryLNoise            READ telemetryLNoise            NOTIFY telemetryLNoiseChanged)
    Q_PROPERTY(int            telemetryRNoise            READ telemetryRNoise            NOTIFY telemetryRNoiseChanged)

    Q_PROPERTY(int            sensorsPresentBits         READ sensorsPresentBits         NOTIFY sensorsPresentBitsChanged)
    Q_PROPERTY(int            sensorsEnabledBits         READ sensorsEnabledBits         NOTIFY sensorsEnabledBitsChanged)
    Q_PROPERTY(int            sensorsHealthBits          READ sensorsHealthBits          NOTIFY sensorsHealthBitsChanged)
    Q_PROPERTY(int            sensorsUnhealthyBits       READ sensorsUnhealthyBits       NOTIFY sensorsUnhealthyBitsChanged)
    Q_PROPERTY(bool           allSensorsHealthy          READ allSensorsHealthy          NOTIFY allSensorsHealthyChanged)
    Q_PROPERTY(bool           requiresGpsFix             READ requiresGpsFix             NOTIFY requiresGpsFixChanged)
    Q_PROPERTY(CheckList      checkListState             READ checkListState             WRITE setCheckListState NOTIFY checkListStateChanged)

    Q_PROPERTY(int            flowImageIndex             READ flowImageIndex             NOTIFY flowImageIndexChanged)

    Q_PROPERTY(double         gimbalRoll                 READ gimbalRoll                 NOTIFY gimbalRollChanged)
    Q_PROPERTY(double         gimbalPitch                READ gimbalPitch                NOTIFY gimbalPitchChanged)
    Q_PROPERTY(double         gimbalYaw                  READ gimbalYaw                  NOTIFY gimbalYawChanged)
    Q_PROPERTY(bool           gimbalData                 READ gimbalData                 NOTIFY gimbalDataChanged)
    Q_PROPERTY(int            cameraTrigCnt              READ cameraTrigCnt              NOTIFY cameraTrigCntChanged)
    Q_PROPERTY(int            cameraPhotoIndex           READ cameraPhotoIndex           NOTIFY cameraPhotoIndexChanged)

    Q_PROPERTY(FactGroup*     terrain                    READ terrainGroup               CONSTANT)
    Q_PROPERTY(QString        hobbsMeter                 READ hobbsMeter                 NOTIFY hobbsMeterChanged)

    Q_PROPERTY(float          sdTotalGB                  READ sdTotalGB                  NOTIFY posFlagsUpdated)
    Q_PROPERTY(float          sdFreeGB                   READ sdFreeGB                   NOTIFY posFlagsUpdated)
    Q_PROPERTY(float          escTemp                    READ escTemp                    WRITE setEscTemp NOTIFY escTemperatureChanged)
    Q_PROPERTY(int            batIndicatorInd            READ batIndicatorInd            WRITE setBatIndicatorInd NOTIFY batIndicatorIndChanged)

public:
    // A connected vehicle, made by the registry on the first heartbeat of
    // vehicleId on link. firmwareType is a MAV_AUTOPILOT, vehicleType a MAV_TYPE.
    Vehicle(LinkInterface* link, int vehicleId, int defaultComponentId, int firmwareType, int vehicleType,
            FirmwarePluginManager* firmwarePluginManager, JoystickManager* joystickManager, QObject* parent = nullptr);

    // The offline-editing vehicle: id 0, no links, no registered facts, inert plan managers.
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
    // The offline-editing vehicle takes its default component from its parameter file.
    void setOfflineEditingDefaultComponentId(int componentId) { if (_offlineEditingVehicle) _defaultComponentId = componentId; }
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
    // Velocity of the last GLOBAL_POSITION_INT, cm/s (north and east positive).
    double         velocityNorth() const { return _velocityNorth; }
    double         velocityEast() const  { return _velocityEast; }
    // The yawRate fact keeps the vehicle's sign (clockwise positive) only when it
    // comes from ATTITUDE_QUATERNION; from ATTITUDE alone it is inverted.
    bool           attitudeQuaternionSeen() const { return _attitudeQuaternionSeen; }
    // Flight time as "hh:mm:ss" while armed (with the carried-over time when
    // the resumeFlightTime setting is on); disarmed, the stored time when
    // resuming, else "00:00:00".
    QString        flightTime() const;
    // The flight controller's second unique id (three words in upper-case
    // hexadecimal, no separator), empty while unknown.
    QString        uidString() const;

    uint messagesReceived() const { return _messagesReceived; }
    uint messagesSent() const     { return _messagesSent; }
    uint messagesLost() const     { return _messagesLost; }

    quint64 mavlinkSentCount() const     { return _mavlinkSentCount; }
    quint64 mavlinkReceivedCount() const { return _mavlinkReceivedCount; }
    quint64 mavlinkLossCount() const     { return _mavlinkLossCount; }
    float   mavlinkLossPercent() const   { return _mavlinkLossPercent; }

    // Null for the offline-editing vehicle, except its mission, geofence and
    // rally-point managers.
    ParameterManager*       parameterManager() const       { return _parameterManager; }
    VehicleLinkManager*     vehicleLinkManager() const     { return _vehicleLinkManager; }
    MissionManager*         missionManager() const         { return _missionManager; }
    GeoFenceManager*        geoFenceManager() const        { return _geoFenceManager; }
    RallyPointManager*      rallyPointManager() const      { return _rallyPointManager; }
    AutoRouteManager*       autoRouteManager() const       { return _autoRouteManager; }
    // Answers the vehicle's terrain reroute requests; null for the offline-editing vehicle.
    AutoRouteController*    autoRouteController() const    { return _autoRouteController; }
    TerrainProtocolHandler* terrainProtocolHandler() const { return _terrainProtocolHandler; }
    VehicleEngineManager*   vehicleEngineManager() const   { return _vehicleEngineManager; }
    VehicleObjectAvoidance* objectAvoidance() const        { return _objectAvoidance; }
    FTPManager*             ftpManager() const             { return _ftpManager; }
    ComponentInformationManager* compInfoManager() const   { return _componentInformationManager; }
    // Null until the firmware plugin made one, and again from prepareDelete().
    VntCameraManager*       cameraManager() const          { return _cameraManager; }
    // Shared with every vehicle of the same autopilot; null while the plugin
    // manager offers none.
    FirmwarePlugin*         firmwarePlugin() const         { return _firmwarePlugin; }
    // The flown track and where the camera triggered; every vehicle has them.
    TrajectoryPoints*       trajectoryPoints() const       { return _trajectoryPoints; }
    QmlObjectListModel*     cameraTriggerPoints() const    { return _cameraTriggerPoints; }
    // The trigger-point list keeps the newest points only: a vehicle may
    // report photos without end.
    static constexpr int    maxCameraTriggerPoints = 2000;
    // When the connected vehicle was made; invalid for the offline-editing vehicle.
    QDateTime               creationTime() const           { return _creationTime; }
    // The setup plugin and the legacy UAS object; null until those exist.
    AutoPilotPlugin*    autopilot() const          { return _autopilotPlugin; }
    UAS*                uas() const                { return _uas; }
    // The sensors of the last SYS_STATUS, for the sensor list.
    SysStatusSensorInfo* sysStatusSensorInfo() { return &_sysStatusSensorInfo; }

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

    // The one way a message of this vehicle reaches a link. Pack it first
    // with the codec's *_pack_chan / *_encode_chan on link->mavlinkChannel()
    // (the codec advances the channel's sequence number under the channel's
    // own lock, so packing is safe on any thread), with the station's system
    // id and component id 190. This lets the firmware plugin adjust the
    // message, serialises it (MAVLink 1 or 2 as packed) and queues the bytes
    // to the link's own thread; messagesSentChanged reaches the GUI thread
    // queued. False (nothing sent) when link is null or not connected.
    // Callable from any thread; the caller keeps link alive for the call
    // (hold its shared pointer).
    bool sendMessageOnLinkThreadSafe(LinkInterface* link, mavlink_message_t message);

    //-------------------------------------------------------------------------
    // Manual control (VehicleManualControl.cpp): MANUAL_CONTROL from the
    // active joystick and from the on-screen sticks, and the per-vehicle
    // joystick switch kept in the settings.

    // Any thread (the joystick polls on its own).
    bool joystickEnabled() const override { return _joystickEnabled; }
    // Ignored while the joystick manager has no active joystick.
    void setJoystickEnabled(bool enabled);
    // Called by the joystick's polling thread; never sent over a high-latency link.
    void sendJoystickDataThreadSafe(float roll, float pitch, float yaw, float thrust,
                                    unsigned short buttons, unsigned char unused, short extendedAxes[4]) override;
    // The on-screen sticks, values in -1..1; dropped while a physical joystick sends.
    Q_INVOKABLE void morvikJoystickValue(double roll, double pitch, double yaw, double thrust);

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
    // MAV_STATE of the last heartbeat of the default component (2: calibrating).
    int  heartbeatSystemStatus() const { return _systemStatus; }
    // True once the last RC_CHANNELS_SCALED carried a value for channel 1.
    bool rcScaledChannel1Valid() const { return _rcScaledChannel1Valid; }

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
    // The rest of the user-interface surface (VehicleQmlSurface.cpp).

    // MAV_SYS_STATUS_SENSOR bits under the names the user interface uses.
    enum MavlinkSysStatus {
        SysStatusSensor3dGyro                = 1,
        SysStatusSensor3dAccel               = 2,
        SysStatusSensor3dMag                 = 4,
        SysStatusSensorAbsolutePressure      = 8,
        SysStatusSensorDifferentialPressure  = 16,
        SysStatusSensorGPS                   = 32,
        SysStatusSensorOpticalFlow           = 64,
        SysStatusSensorVisionPosition        = 128,
        SysStatusSensorLaserPosition         = 256,
        SysStatusSensorExternalGroundTruth   = 512,
        SysStatusSensorAngularRateControl    = 1024,
        SysStatusSensorAttitudeStabilization = 2048,
        SysStatusSensorYawPosition           = 4096,
        SysStatusSensorZAltitudeControl      = 8192,
        SysStatusSensorXYPositionControl     = 16384,
        SysStatusSensorMotorOutputs          = 32768,
        SysStatusSensorRCReceiver            = 65536,
        SysStatusSensor3dGyro2               = 131072,
        SysStatusSensor3dAccel2              = 262144,
        SysStatusSensor3dMag2                = 524288,
        SysStatusSensorGeoFence              = 1048576,
        SysStatusSensorAHRS                  = 2097152,
        SysStatusSensorTerrain               = 4194304,
        SysStatusSensorReverseMotor          = 8388608,
        SysStatusSensorLogging               = 16777216,
        SysStatusSensorBattery               = 33554432,
    };
    Q_ENUM(MavlinkSysStatus)

    enum CheckList {
        CheckListNotSetup = 0,
        CheckListPassed,
        CheckListFailed,
    };
    Q_ENUM(CheckList)

    static constexpr int cMaxRcChannels = 18;

    bool soloFirmware() const { return _soloFirmware; }
    void setSoloFirmware(bool soloFirmware);

    // The vehicle class of the MAV_TYPE.
    bool airship() const;
    bool fixedWing() const;
    bool multiRotor() const;
    bool vtol() const;
    bool rover() const;
    bool sub() const;
    // What the vehicle reported of its protocol, board and firmware.
    const VehicleVersionInfo& versionInfo() const { return _versionInfo; }
    VehicleVersionInfo& _mutableVersionInfo()     { return _versionInfo; }

    // Firmware version from AUTOPILOT_VERSION; -1 until known.
    int     firmwareMajorVersion() const       { return _firmwareMajorVersion; }
    int     firmwareMinorVersion() const       { return _firmwareMinorVersion; }
    int     firmwarePatchVersion() const       { return _firmwarePatchVersion; }
    int     firmwareVersionType() const        { return _firmwareVersionType; }
    // "Morvik Q4", "Morvik Q7", "Morvik Q2" by board version, else "Unknown".
    QString boardVersionString() const;
    int     boardVersion() const               { return _boardVersion; }   // -1 until known
    // "dev", "alpha", "beta", "rc"; empty for any other version type.
    QString firmwareVersionTypeString() const;
    int     firmwareCustomMajorVersion() const { return _firmwareCustomMajorVersion; }
    int     firmwareCustomMinorVersion() const { return _firmwareCustomMinorVersion; }
    int     firmwareCustomPatchVersion() const { return _firmwareCustomPatchVersion; }
    QString gitHash() const                    { return _gitHash; }
    quint64 vehicleUID() const                 { return _vehicleUID; }
    QString vehicleUIDStr() const              { return _vehicleUIDStr; }
    QString vehicleUID2Str() const             { return _vehicleUID2Str; }
    // Each emits its change signal once, also when nothing changed.
    void setFirmwareVersion(int majorVersion, int minorVersion, int patchVersion, int versionType, int boardVersion);
    void setFirmwareCustomVersion(int majorVersion, int minorVersion, int patchVersion);
    void setGitHash(const QString& gitHash);
    void setVehicleUID(quint64 uid, const QString& uidStr, const QString& uid2Str);

    QGeoCoordinate homePosition() const { return _homePosition; }
    // Stores the home position; homePositionChanged when it differs. The
    // vehicle's HOME_POSITION and an ArduPilot mission's item 0 set it.
    void           setHomePosition(const QGeoCoordinate& homePosition);
    float          latitude() const  { return static_cast<float>(_coordinate.latitude()); }
    float          longitude() const { return static_cast<float>(_coordinate.longitude()); }
    // The orbit being flown; made on first use.
    VntMapCircle*  orbitMapCircle();

    bool orbitActive() const                { return _orbitActive; }
    bool readyToFlyAvailable() const        { return _readyToFlyAvailable; }
    bool readyToFly() const                 { return _readyToFly; }
    bool initialPlanRequestComplete() const { return _initialPlanRequestComplete; }
    // Each stores and emits on change, except _setReadyToFly, which always emits.
    void _setOrbitActive(bool orbitActive);
    void _setReadyToFly(bool available, bool readyToFly);
    void _setInitialPlanRequestComplete(bool complete);

    // The firmware plugin's description of the vehicle (defaults without a plugin).
    bool         supportsThrottleModeCenterZero() const;
    bool         supportsNegativeThrust();
    bool         supportsJSButton() const;
    bool         supportsRadio() const;
    bool         supportsMotorInterference() const;
    QString      brandImageIndoor() const;
    QString      brandImageOutdoor() const;
    QString      vehicleImageOpaque() const;
    QString      vehicleImageOutline() const;
    QString      vehicleImageCompass() const;
    QVariantList toolIndicators();
    QVariantList modeIndicators();
    QVariantList staticCameraList() const;
    bool         supportsTerrainFrame() const { return _firmwareType != mavAutopilotPx4; }

    // Status-text counters since the user last looked (0 none, 1 normal, 2 warning, 3 error).
    bool    messageTypeNone() const    { return _currentMessageType == MessageNone; }
    bool    messageTypeNormal() const  { return _currentMessageType == MessageNormal; }
    bool    messageTypeWarning() const { return _currentMessageType == MessageWarning; }
    bool    messageTypeError() const   { return _currentMessageType == MessageError; }
    int     newMessageCount() const    { return _currentMessageCount; }
    int     messageCount() const       { return _messageCount; }
    // Every status text the message handler holds, formatted, in order.
    QString formattedMessages() const;
    QString latestError() const        { return _latestError; }
    enum MessageType { MessageNone = 0, MessageNormal, MessageWarning, MessageError };

    int  rcRSSI() const            { return _rcRSSI; }
    int  telemetryRRSSI() const    { return _telemetryRRSSI; }
    int  telemetryLRSSI() const    { return _telemetryLRSSI; }
    uint telemetryRXErrors() const { return _telemetryRXErrors; }
    uint telemetryFixed() const    { return _telemetryFixed; }
    uint telemetryTXBuffer() const { return _telemetryTXBuffer; }
    int  telemetryLNoise() const   { return _telemetryLNoise; }
    int  telemetryRNoise() const   { return _telemetryRNoise; }
    void _setRcRSSI(int rcRSSI);   // emits on change
    // A radio's RADIO_STATUS: each value emits its own signal when it changed.
    void _setTelemetryStatus(int rssi, int remoteRssi, uint rxErrors, uint fixed, uint txBuffer, int noise, int remoteNoise);

    int     sensorsPresentBits() const   { return _sensorsPresentBits; }
    int     sensorsEnabledBits() const   { return _sensorsEnabledBits; }
    int     sensorsHealthBits() const    { return _sensorsHealthBits; }
    int     sensorsUnhealthyBits() const { return _sensorsUnhealthyBits; }
    bool    allSensorsHealthy() const    { return _allSensorsHealthy; }
    bool    requiresGpsFix() const       { return (_sensorsPresentBits & SysStatusSensorGPS) != 0; }
    // Each bit set emits its signal on change; present bits also requiresGpsFixChanged.
    void    _setSensorBits(int present, int enabled, int health, int unhealthy);
    void    _setAllSensorsHealthy(bool allSensorsHealthy);
    CheckList checkListState() const      { return _checkListState; }
    void      setCheckListState(CheckList state);   // always emits

    int  flowImageIndex() const  { return _flowImageIndex; }
    void _incrementFlowImageIndex();

    double gimbalRoll() const       { return static_cast<double>(_gimbalRoll); }
    double gimbalPitch() const      { return static_cast<double>(_gimbalPitch); }
    double gimbalYaw() const        { return static_cast<double>(_gimbalYaw); }
    bool   gimbalData() const       { return _haveGimbalData; }
    int    cameraTrigCnt() const    { return _cameraTrigCnt; }
    int    cameraPhotoIndex() const { return _cameraPhotoIndex; }
    // Mount telemetry: an angle moving more than 0.5 degrees is stored and
    // emitted; the first report sets gimbalData.
    void   _setGimbalOrientation(float roll, float pitch, float yaw);
    // Store and always emit (every camera report is announced).
    void   _setCameraTrigCnt(int count);
    void   _setCameraPhotoIndex(int index);

    FactGroup* terrainGroup() const;
    // Flight hours from "LND_FLIGHT_T_HI"/"LND_FLIGHT_T_LO" as "%04d:%02d:%02d", else "0000:00:00".
    QString    hobbsMeter();

    float sdTotalGB() const      { return _sdTotalGB; }
    float sdFreeGB() const       { return _sdFreeGB; }
    // Stores the SD-card space and emits sdSpaceUpdated.
    void  _setSdSpace(float totalGB, float freeGB);
    float escTemp() const        { return _escTemp; }
    void  setEscTemp(float escTemp);                 // emits on change
    int   batIndicatorInd() const { return _batIndicatorInd; }
    void  setBatIndicatorInd(int index);             // 8 bits; always emits

    Q_INVOKABLE void clearVehicleTrajectory();
    // Empties the list and deletes the point objects (later, so that views
    // still holding one finish their frame).
    Q_INVOKABLE void clearCameraTriggerPoint();
    // Receive counters to 0 and sequence tracking restarted; emits nothing.
    Q_INVOKABLE void resetCounters();
    Q_INVOKABLE void resetMessages();
    // On-screen sticks while no joystick drives the vehicle; values in -1..1.
    Q_INVOKABLE void virtualTabletJoystickValue(double roll, double pitch, double yaw, double thrust);
    Q_INVOKABLE void clearMessages();
    Q_INVOKABLE void sendPlan(QString planFile);
    Q_INVOKABLE int  versionCompare(const QString& compare);
    Q_INVOKABLE int  versionCompare(int major, int minor, int patch);
    Q_INVOKABLE void gimbalControlValue(double pitch, double yaw);
    Q_INVOKABLE void gimbalPitchStep(int direction);
    Q_INVOKABLE void gimbalYawStep(int direction);
    Q_INVOKABLE void centerGimbal();
    Q_INVOKABLE void sendParamMapRC(const QString& paramName, double scale, double centerValue, int tuningID,
                                    double minValue, double maxValue);
    Q_INVOKABLE void clearAllParamMapRC();
    Q_INVOKABLE void closeVehicle();
    Q_INVOKABLE void triggerSimpleCamera();
    // The display name of the vehicle's MAV_TYPE; empty for an unknown type.
    Q_INVOKABLE QString vehicleTypeName() const;

    // The tuning pages' formulas: each computes its whole formula and returns
    // the output its name selects.
    Q_INVOKABLE double get_Ps_from_RP_Feedback_P1(double feedback);
    Q_INVOKABLE double get_Ps_from_RP_Feedback_P2(double feedback);
    Q_INVOKABLE double get_Ps_from_RP_Feedback_P3(double feedback);
    Q_INVOKABLE double get_Ps_from_Height_Sense_P1(double sense);
    Q_INVOKABLE double get_Ps_from_Height_Sense_P2(double sense);
    Q_INVOKABLE double get_Ps_from_Height_Sense_P3(double sense);
    Q_INVOKABLE double get_Ps_from_Height_Sense_P4(double sense);
    Q_INVOKABLE double get_Ps_from_Yaw_Sense_P1(double sense);
    Q_INVOKABLE double get_Ps_from_Yaw_Sense_P2(double sense);
    Q_INVOKABLE double get_Ps_from_Yaw_Sense_P3(double sense);
    Q_INVOKABLE double get_Ps_from_Yaw_Sense_P4(double sense);
    Q_INVOKABLE double get_Ps_from_RP_Sense_P1(double sense);
    Q_INVOKABLE double get_Ps_from_RP_Sense_P2(double sense);
    Q_INVOKABLE double get_Ps_from_RP_Sense_P3(double sense);
    Q_INVOKABLE double get_Ps_from_RP_Sense_P4(double sense);
    Q_INVOKABLE double get_Ps_from_RP_Sense_PCP1(double sense);
    Q_INVOKABLE double get_Ps_from_RP_Sense_PCP2(double sense);
    Q_INVOKABLE double get_Ps_from_RP_Sense_PCP2VelXY(double sense);
    // Board version and unique ids of any AUTOPILOT_VERSION; the versions and
    // capabilities come from the initial-connect sequence's own request.
    void _handleAutopilotVersion(const mavlink_message_t& message);
    // Null for the offline-editing vehicle.
    InitialConnectStateMachine* initialConnectStateMachine() const { return _initialConnectStateMachine; }
    // Used by the initial-connect sequence (VehicleInitialConnect.cpp).
    void _setCapabilities(uint64_t capabilityBits);
    void _setMaxProtoVersion(unsigned version);
    void _setMaxProtoVersionFromBothSources();

    //-------------------------------------------------------------------------
    // State from telemetry (GUI thread) not on the user-interface surface.

    // The vendor's IMU and position-sensor masks of the last SYS_STATUS.
    uint32_t     imuCflags() const { return _imuCflags; }
    uint32_t     imuAflags() const { return _imuAflags; }
    uint32_t     posCflags() const { return _posCflags; }
    uint32_t     posAflags() const { return _posAflags; }
    // Attitude for the IMU views of the setup pages: x, y, z, w.
    const float* attitudeQuaternion() const { return _attitudeQuaternion; }

    // The radio's RSSI of a RADIO_STATUS: dBm (limited to -120..0) for a SiK
    // radio (system 51, component 68), else the byte read as signed.
    static int radioStatusRssi(uint8_t raw, bool sikRadio);

    static constexpr int statusTextFieldLength = 50;   // STATUSTEXT text bytes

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

    // LOGGING_ACK for a LOGGING_DATA_ACKED block.
    void _ackMavlinkLogData(uint16_t sequence);
    void stopMavlinkLogStreaming();
    // High-rate attitude telemetry for the tuning pages (see VehicleTuningRates).
    Q_INVOKABLE void setPIDTuningTelemetryMode(bool pidTuning);

    //-------------------------------------------------------------------------
    // Derived telemetry (VehicleTelemetryLog.cpp).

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
    // Only acknowledgements from the default component addressed to this
    // station (or to every station) are passed on.
    void calibrationCmdACKChanged(mavlink_command_ack_t& ack);
    // Eight values in percent, -1 for a channel not in use; count = channels in use.
    void rcChannelScaledChanged(int channelCount, double values[cMaxRcChannels]);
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
    // The rest of the user-interface surface.
    void escTemperatureChanged();
    void mainBatteryValueChanged(double voltage, double current);
    void cameraTrigCntChanged();
    void cameraPhotoIndexChanged();
    void joystickEnabledChanged(bool enabled);
    void homePositionChanged(QGeoCoordinate homePosition);
    void soloFirmwareChanged(bool soloFirmware);
    void hobbsMeterChanged();
    void capabilitiesKnownChanged(bool capabilitiesKnown);
    void initialPlanRequestCompleteChanged(bool initialPlanRequestComplete);
    void textMessageReceived(int uasid, int componentid, int severity, QString text);
    void checkListStateChanged();
    void messageTypeChanged();
    void newMessageCountChanged();
    void messageCountChanged();
    void formattedMessagesChanged();
    void newFormattedMessage(QString formattedMessage);
    void latestErrorChanged();
    void longitudeChanged();
    void currentConfigChanged();
    void flowImageIndexChanged();
    void rcRSSIChanged(int rcRSSI);
    void telemetryRRSSIChanged(int value);
    void telemetryLRSSIChanged(int value);
    void telemetryRXErrorsChanged(uint value);
    void telemetryFixedChanged(uint value);
    void telemetryTXBufferChanged(uint value);
    void telemetryLNoiseChanged(int value);
    void telemetryRNoiseChanged(int value);
    void sensorsPresentBitsChanged(int sensorsPresentBits);
    void sensorsEnabledBitsChanged(int sensorsEnabledBits);
    void sensorsHealthBitsChanged(int sensorsHealthBits);
    void sensorsUnhealthyBitsChanged(int sensorsUnhealthyBits);
    void orbitActiveChanged(bool orbitActive);
    void readyToFlyAvailableChanged(bool readyToFlyAvailable);
    void readyToFlyChanged(bool readyToFy);
    void allSensorsHealthyChanged(bool allSensorsHealthy);
    void requiresGpsFixChanged();
    void firmwareVersionChanged();
    void firmwareCustomVersionChanged();
    void gitHashChanged(QString hash);
    void vehicleUIDChanged();
    void rcChannelsChanged(int channelCount, int pwmValues[cMaxRcChannels]);
    void sdSpaceUpdated(float totalGB, float freeGB);
    void imuFlagsUpdated(uint32_t imuCflags, uint32_t imuAflags);
    void posFlagsUpdated(uint32_t posCflags, uint32_t posAflags);
    void batIndicatorIndChanged();
    void remoteControlRSSIChanged(uint8_t rssi);
    void mavlinkRawImu(mavlink_message_t message);
    void mavlinkScaledImu1(mavlink_message_t message);
    void mavlinkScaledImu2(mavlink_message_t message);
    void mavlinkScaledImu3(mavlink_message_t message);
    void mavlinkLogData(Vehicle* vehicle, uint8_t target_system, uint8_t target_component, uint16_t sequence,
                        uint8_t first_message, QByteArray data, bool acked);
    void mavlinkMorvikPosSensorInfo(const mavlink_morvikpossensor_info_t& msg);
    void mavlinkSerialControl(uint8_t device, uint8_t flags, uint16_t timeout, uint32_t baudrate, QByteArray data);
    void gimbalRollChanged();
    void gimbalPitchChanged();
    void gimbalYawChanged();
    void gimbalDataChanged();
    void initialConnectComplete();

public slots:
    // The rest of the user-interface surface.
    void updateFlightTimeInit();
    // Asks the vehicle for a transition; the stored value follows telemetry.
    void setVtolInFwdFlight(bool vtolInFwdFlight);
    void _orbitTelemetryTimeout();
    void _vehicleParamLoaded(bool ready);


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
    void _loadJoystickSettings();
    void _firstMissionLoadComplete();
    void _firstGeoFenceLoadComplete();
    void _firstRallyPointLoadComplete();
    void _updateDistanceHeadingToHome();
    void _updateDistanceToGCS();
    void _updateHeadingToNextWP();
    void _updateMissionItemIndex();
    void _updateHobbsMeter();
    void _updateFlightTime(double seconds);
    void _remoteControlRSSIChanged(uint8_t rssi);
    // One tick of the repeat sender.
    void _sendMessageMultipleNext();
    // The text-message handler's count changed: takes its new counts (0: the
    // list was emptied) and its latest error.
    void _handleTextMessage(int newCount);
    // The text-message handler's new line, relayed as newFormattedMessage.
    void _handletextMessageReceived(UASMessage message);
    // A picture reassembled by the legacy object goes to the image provider.
    void _imageReady(UASInterface* uas);
    void _prearmErrorTimeout();
    // One scan of the command queue for answers that did not come.
    void _sendMavCommandResponseTimeoutCheck();
    // SYSTEM_TIME with the station's clock, once.
    void _sendVntTimeToVehicle();
    // Air traffic is shown by the ADS-B views, not by the vehicle.
    void _trafficUpdate(bool alert, QString traffic_id, QString vehicle_id, QGeoCoordinate location, float heading);

private:
    void _lookUpTools();
    // The track is recorded while armed and wiped by mission transfers.
    void _connectTrajectoryPoints();
    void _createFacts();
    void _commonInit();
    void _startInitialConnect(LinkInterface* link);
    void _noteFraming(const mavlink_message_t& message);
    void _createPlanManagers();
    void _registerFacts();
    // Submarines get UDP video with low latency unless the user chose a source.
    void _applySubmarineVideoDefaults();
    // Shows plan-transfer errors of manager as message (with %1 the error text).
    void _showPlanErrors(PlanManager* manager, const QString& message);
    void _setArmed(bool armed);
    void _initManualControl();
    void _releaseJoystick();
    void _saveJoystickSettings();
    // The primary link as the joystick thread may read it.
    SharedLinkInterfacePtr _manualControlLink() const;
    void _sendManualControl(const SharedLinkInterfacePtr& link, const mavlink_manual_control_t& manualControl);
    void _countReceivedMessage(const mavlink_message_t& message);
    void _handleHeartbeat(const mavlink_message_t& message);
    void _handleADSBVehicle(const mavlink_message_t& message);
    void _handleStatusText(const mavlink_message_t& message);
    // Receive-path steps between the counters and the per-id dispatch:
    // false when the message goes no further (plugin filters, terrain).
    bool _filterAndRouteMessage(LinkInterface* link, mavlink_message_t& message);
    void _dispatchTelemetryMessage(LinkInterface* link, const mavlink_message_t& message);
    void _createTelemetryState();
    void _handleSysStatus(const mavlink_message_t& message);
    void _handlePing(LinkInterface* link, const mavlink_message_t& message);
    void _handleGpsRawInt(const mavlink_message_t& message);
    void _handleAttitude(const mavlink_message_t& message);
    void _handleAttitudeQuaternion(const mavlink_message_t& message);
    void _handleGlobalPositionInt(const mavlink_message_t& message);
    void _handleRCChannels(const mavlink_message_t& message);
    void _handleVfrHud(const mavlink_message_t& message);
    void _handleRadioStatus(const mavlink_message_t& message);
    void _handleSerialControl(const mavlink_message_t& message);
    void _handleAltitude(const mavlink_message_t& message);
    void _handleBatteryStatus(const mavlink_message_t& message);
    void _handleCameraStatus(const mavlink_message_t& message);
    void _handleCameraFeedback(const mavlink_message_t& message);
    void _handleCameraImageCaptured(const mavlink_message_t& message);
    // Sends the next waiting motor test once the queue has none out (after a
    // result of command).
    void _sendNextMotorTest(int command);
    // Appends a trigger point; beyond maxCameraTriggerPoints the oldest goes.
    void _appendCameraTriggerPoint(const QGeoCoordinate& coordinate);
    void _handleMorvikPosSensorInfo(const mavlink_message_t& message);
    void _handleHighLatency(const mavlink_message_t& message);
    void _handleHighLatency2(const mavlink_message_t& message);
    void _handleHomePosition(const mavlink_message_t& message);
    void _handleExtendedSysState(const mavlink_message_t& message);
    void _handleMountOrientation(const mavlink_message_t& message);
    void _handleLoggingData(const mavlink_message_t& message, bool acked);
    void _handleOrbitExecutionStatus(const mavlink_message_t& message);
    void _chunkedStatusTextCompleted(uint8_t compId, uint8_t severity, const QString& text);
    // Radians in; roll and pitch in degrees, heading in whole degrees 0..359.
    void _setEulerAngles(float roll, float pitch, float yaw);
    // Stores the attitude (w, x, y, z) for the IMU views.
    void _setAttitudeQuaternion(float w, float x, float y, float z);
    void _setCoordinate(const QGeoCoordinate& coordinate);
    // The high-latency messages' mode, armed state and position.
    void _applyHighLatencyState(uint16_t customMode, int32_t latitude, int32_t longitude, double altitudeAmsl);
    void _stopVideoOnDisarm();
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
    void _handleRcChannelsScaled(const mavlink_message_t& message);
    bool _calibrationAckForThisStation(const mavlink_message_t& message, const mavlink_command_ack_t& ack) const;
    void _updateHomeOnArmedChange();
    void _updateHomeHeading();
    // The command to the default component, COMMAND_INT when the vehicle
    // takes it, else COMMAND_LONG with the coordinates as floats.
    void _queueCommandIntIfCapable(int command, float param1, float param2, float param3, float param4,
                                   double param5, double param6, float param7);
    // The user interface's parameter-map sends, on the primary link.
    void _sendParamMapRC(const char* functionName, const QByteArray& paramId, int paramIndex, int tuningID,
                         float centerValue, float scale, float minValue, float maxValue);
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
    bool     _stationTimeSentOnLoad = false;   // SYSTEM_TIME went out as the parameter load completed
    double   _defaultCruiseSpeed  = 0;
    double   _defaultHoverSpeed   = 0;
    double   _defaultClimbSpeed   = 0;
    double   _defaultDescentSpeed = 0;
    QMetaObject::Connection _offlineFirmwareClassConnection;
    QMetaObject::Connection _offlineVehicleClassConnection;

    SysStatusSensorInfo     _sysStatusSensorInfo { this };
    TrajectoryPoints*       _trajectoryPoints       = nullptr;
    QmlObjectListModel*     _cameraTriggerPoints    = nullptr;
    TerrainProtocolHandler* _terrainProtocolHandler = nullptr;
    MissionManager*         _missionManager         = nullptr;
    VehicleLinkManager*     _vehicleLinkManager     = nullptr;
    VehicleEngineManager*   _vehicleEngineManager   = nullptr;
    ParameterManager*       _parameterManager       = nullptr;
    VehicleObjectAvoidance* _objectAvoidance        = nullptr;
    FTPManager*             _ftpManager             = nullptr;
    ComponentInformationManager* _componentInformationManager = nullptr;
    GeoFenceManager*        _geoFenceManager        = nullptr;
    RallyPointManager*      _rallyPointManager      = nullptr;
    AutoRouteManager*       _autoRouteManager       = nullptr;
    AutoRouteController*    _autoRouteController    = nullptr;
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
    struct PendingMotorTest { int motor; int percent; int timeoutSecs; bool showError; };
    QList<PendingMotorTest> _pendingMotorTests;   // waiting for the one out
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
    bool           _rcScaledChannel1Valid = false;
    QGeoCoordinate _coordinate;

    // Outbound streams and derived telemetry.
    VehicleRepeatSender*                _repeatSender  = nullptr;
    std::unique_ptr<VehicleTuningRates> _tuningRates;
    VehicleFlightClock*                 _flightClock   = nullptr;
    VehicleCsvLogger*                   _csvLogger     = nullptr;
    RcRssiFilter                        _rcRssiFilter;

    unsigned _maxProtoVersion = 0;
    VehicleVersionInfo          _versionInfo;
    InitialConnectStateMachine* _initialConnectStateMachine = nullptr;
    bool     _beingDeleted    = false;

    // Receive counters and sequence tracking of the first heartbeat's component.
    uint    _messagesReceived        = 0;
    uint    _messagesLost            = 0;
    bool    _sequenceTrackingStarted = false;
    uint8_t _trackedComponentId      = 0;
    uint8_t _expectedSequence        = 0;
    std::atomic<uint> _messagesSent{0};

    std::atomic<bool>    _joystickEnabled{false};
    // A copy of the primary link for the joystick thread, kept under the mutex.
    mutable QMutex       _manualControlLinkMutex;
    WeakLinkInterfacePtr _manualControlLinkCopy;

    // The protocol's statistics for this system id.
    quint64 _mavlinkSentCount     = 0;
    quint64 _mavlinkReceivedCount = 0;
    quint64 _mavlinkLossCount     = 0;
    float   _mavlinkLossPercent   = 0;

    // State from telemetry (the user-interface surface below holds the rest).
    uint32_t _imuCflags             = 0;
    uint32_t _imuAflags             = 0;
    uint32_t _posCflags             = 0;
    uint32_t _posAflags             = 0;
    QTimer*  _orbitTelemetryTimer   = nullptr;
    float    _attitudeQuaternion[4] = { 0, 0, 0, 1 };   // x, y, z, w
    double   _velocityNorth         = 0;                // cm/s
    double   _velocityEast          = 0;
    double   _velocityUp            = 0;
    bool     _gpsRawIntSeen         = false;
    bool     _globalPositionIntSeen = false;
    bool     _altitudeSeen          = false;
    bool     _attitudeQuaternionSeen = false;
    QMap<QString, QElapsedTimer> _spokenPrearmTimes;
    StatusTextAssembler*   _statusTextAssembler   = nullptr;
    BatteryChargeWarnings  _batteryChargeWarnings;
    VntCorePlugin*         _corePlugin            = nullptr;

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

    // The rest of the user-interface surface.
    bool     _soloFirmware               = false;
    int      _firmwareMajorVersion       = -1;
    int      _firmwareMinorVersion       = -1;
    int      _firmwarePatchVersion       = -1;
    int      _firmwareVersionType        = 255;   // until AUTOPILOT_VERSION says otherwise
    int      _boardVersion               = -1;
    int      _firmwareCustomMajorVersion = -1;
    int      _firmwareCustomMinorVersion = -1;
    int      _firmwareCustomPatchVersion = -1;
    QString  _gitHash;
    quint64  _vehicleUID                 = 0;
    QString  _vehicleUIDStr;
    QString  _vehicleUID2Str;
    QGeoCoordinate _homePosition;
    VntMapCircle*  _orbitMapCircle       = nullptr;
    bool     _orbitActive                = false;
    bool     _readyToFlyAvailable        = false;
    bool     _readyToFly                 = false;
    bool     _initialPlanRequestComplete = false;
    int      _currentErrorCount          = 0;
    int      _currentWarningCount        = 0;
    int      _currentNormalCount         = 0;
    int      _currentMessageCount        = 0;
    int      _currentMessageType         = MessageNone;
    int      _messageCount               = 0;
    QString  _latestError;
    int      _rcRSSI                     = 255;   // 255: no reading
    int      _telemetryRRSSI             = 0;
    int      _telemetryLRSSI             = 0;
    uint     _telemetryRXErrors          = 0;
    uint     _telemetryFixed             = 0;
    uint     _telemetryTXBuffer          = 0;
    int      _telemetryLNoise            = 0;
    int      _telemetryRNoise            = 0;
    int      _sensorsPresentBits         = 0;
    int      _sensorsEnabledBits         = 0;
    int      _sensorsHealthBits          = 0;
    int      _sensorsUnhealthyBits       = 0;
    bool     _allSensorsHealthy          = true;
    CheckList _checkListState            = CheckListNotSetup;
    int      _flowImageIndex             = 0;
    float    _gimbalRoll                 = 0;
    float    _gimbalPitch                = 0;
    float    _gimbalYaw                  = 0;
    bool     _haveGimbalData             = false;
    int      _cameraTrigCnt              = 0;
    int      _cameraPhotoIndex           = 0;
    float    _sdTotalGB                  = 0;
    float    _sdFreeGB                   = 0;
    float    _escTemp                    = -1000.0f;
    uint8_t  _batIndicatorInd            = 0;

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

