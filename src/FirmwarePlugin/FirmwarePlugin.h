#pragma once

#include "FactMetaData.h"
#include "VntMAVLinkQml.h"

#include "mavlink_enums.h"

#include <QGeoCoordinate>
#include <QList>
#include <QLoggingCategory>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <cstdint>

class AutoPilotPlugin;
class FactGroup;
class LinkInterface;
class Vehicle;
class VntCameraControl;
class VntCameraManager;
struct GCSMotionReport;
struct mavlink_camera_information_t;
struct mavlink_message_t;

Q_DECLARE_LOGGING_CATEGORY(FirmwarePluginLog)

// What a vehicle's autopilot can do and how: the interface every vehicle asks
// for flight modes, guided actions, capabilities, parameter metadata, mission
// commands, images, indicators, cameras and the latest-firmware check.
//
// The base class is itself the plugin of a generic MAVLink vehicle: its
// answers are that vehicle's. The PX4-type and ArduPilot plugins derive from
// it. One plugin serves every vehicle of its autopilot, so an operation takes
// the vehicle it concerns and the plugin keeps no per-vehicle state.
// GUI thread only.
class FirmwarePlugin : public QObject
{
    Q_OBJECT

public:
    // Bits asked through isCapable().
    enum FirmwareCapability {
        SetFlightModeCapability  = 1,
        PauseVehicleCapability   = 2,
        GuidedModeCapability     = 4,
        OrbitModeCapability      = 8,
        TakeoffVehicleCapability = 16,
        ROIModeCapability        = 32,
    };

    using VehicleClass_t = VntMAVLink::VehicleClass_t;
    // major version -> (minor version -> (old name -> new name))
    using remapParamNameMap_t             = QMap<QString, QString>;
    using remapParamNameMinorVersionMap_t = QMap<int, remapParamNameMap_t>;
    using remapParamNameMajorVersionMap_t = QMap<int, remapParamNameMinorVersionMap_t>;
    using FactGroupMap                    = QMap<QString, FactGroup*>;

    explicit FirmwarePlugin(QObject* parent = nullptr);

    // The text the unsupported guided actions show.
    static QString guidedModeNotSupportedText();

    virtual AutoPilotPlugin* autoPilotPlugin(Vehicle* vehicle);
    virtual void initializeVehicle(Vehicle* vehicle) {}
    virtual bool isCapable(const Vehicle* vehicle, FirmwareCapability capability) { return false; }

    virtual QStringList flightModes(Vehicle* vehicle)              { return QStringList(); }
    virtual QStringList extraJoystickFlightModes(Vehicle* vehicle) { return QStringList(); }
    // The mode text of a HEARTBEAT's base and custom mode.
    virtual QString flightMode(uint8_t base_mode, uint32_t custom_mode) const;
    // The base and custom mode that select flightMode; false (both untouched)
    // when the firmware cannot set it.
    virtual bool setFlightMode(const QString& flightMode, uint8_t* base_mode, uint32_t* custom_mode);
    virtual QString pauseFlightMode() const       { return QString(); }
    virtual QString missionFlightMode() const     { return QString(); }
    virtual QString rtlFlightMode() const         { return QString(); }
    virtual QString smartRTLFlightMode() const    { return QString(); }
    virtual bool    supportsSmartRTL() const      { return false; }
    virtual QString landFlightMode() const        { return QString(); }
    virtual QString takeControlFlightMode() const { return QString(); }
    virtual bool    isGuidedMode(const Vehicle* vehicle) const { return false; }
    virtual QString gotoFlightMode() const        { return QString(); }
    virtual QString followFlightMode() const      { return QString(); }

    // Guided actions: the base cannot fly any of them and tells the user so.
    virtual void   setGuidedMode(Vehicle* vehicle, bool guidedMode);
    virtual void   pauseVehicle(Vehicle* vehicle);
    virtual void   guidedModeRTL(Vehicle* vehicle, bool smartRTL);
    virtual void   guidedModeLand(Vehicle* vehicle);
    virtual void   guidedModeTakeoff(Vehicle* vehicle, double takeoffAltitudeRelative);
    virtual double minimumTakeoffAltitude(Vehicle* vehicle) { return 0.1; }
    virtual void   startMission(Vehicle* vehicle);
    virtual void   startMissionWithoutValid(Vehicle* vehicle) {}
    virtual void   guidedModeGotoLocation(Vehicle* vehicle, const QGeoCoordinate& gotoCoord);
    virtual void   guidedModeChangeAltitude(Vehicle* vehicle, double altitudeChange, bool pauseVehicle);

    virtual bool supportsThrottleModeCenterZero() { return true; }
    virtual bool supportsNegativeThrust(Vehicle* vehicle) { return false; }
    virtual bool supportsRadio() { return true; }
    virtual bool supportsJSButton() { return false; }
    virtual bool supportsMotorInterference() { return true; }

    // False drops the message before the vehicle handles it.
    virtual bool adjustIncomingMavlinkMessage(Vehicle* vehicle, mavlink_message_t* message) { return true; }
    virtual void adjustOutgoingMavlinkMessage(Vehicle* vehicle, LinkInterface* outgoingLink, mavlink_message_t* message) {}

    // Whether the mission protocol carries the home position as item 0.
    virtual bool homeIsFirstMissionItem() { return false; }

    // Parameter metadata. loadParameterMetaData's result is an opaque handle
    // that only the same plugin's _getMetaDataForFact understands.
    virtual void     parameterMetaDataVersionInfo(const QString& metaDataFile, int& majorVersion, int& minorVersion);
    virtual QString  internalParameterMetaDataFile(Vehicle* vehicle) { return QString(); }
    virtual QObject* loadParameterMetaData(const QString& metaDataFile) { return nullptr; }
    virtual FactMetaData* _getMetaDataForFact(QObject* parameterMetaData, const QString& name,
                                              FactMetaData::ValueType_t type, int vehicleType) { return nullptr; }

    // Empty: every command of the mission command tree is offered.
    virtual QList<MAV_CMD> supportedMissionCommands(VehicleClass_t vehicleClass) { return QList<MAV_CMD>(); }
    // The resource with the per-class changes to the mission command metadata.
    virtual QString missionCommandOverrides(VehicleClass_t vehicleClass) const;

    virtual const remapParamNameMajorVersionMap_t& paramNameRemapMajorVersionMap() const;
    virtual int remapParamNameHighestMinorVersion(int majorVersionNumber) const { return 0; }

    virtual bool    coaxialMotors(Vehicle* vehicle) { return false; }
    virtual bool    xConfigMotors(Vehicle* vehicle) { return false; }
    virtual QString offlineEditingParamFile(Vehicle* vehicle) { return QString(); }

    virtual QString brandImageIndoor(const Vehicle* vehicle) const  { return QString(); }
    virtual QString brandImageOutdoor(const Vehicle* vehicle) const { return QString(); }
    virtual QString vehicleImageOpaque(const Vehicle* vehicle) const;
    virtual QString vehicleImageOutline(const Vehicle* vehicle) const;
    virtual QString vehicleImageCompass(const Vehicle* vehicle) const;

    // Built on first call and kept: the QML bindings read them often.
    virtual const QVariantList& toolIndicators(const Vehicle* vehicle);
    virtual const QVariantList& modeIndicators(const Vehicle* vehicle);
    // The built-in camera catalogue, one list for the whole process.
    virtual const QVariantList& cameraList(const Vehicle* vehicle);

    virtual VntCameraManager* createCameraManager(Vehicle* vehicle);
    virtual VntCameraControl* createCameraControl(const mavlink_camera_information_t* info, Vehicle* vehicle,
                                                  int compID, QObject* parent = nullptr);

    // Firmware-specific fact groups of the vehicle; null when there are none.
    virtual FactGroupMap* factGroups() { return nullptr; }

    // Battery figures for the mission's flight estimate: capacity in mAh,
    // currents in A; capacity 0 means no estimate.
    virtual void batteryData(Vehicle* vehicle, int& capacity, double& hoverCurrent, double& cruiseCurrent);
    virtual QString autoDisarmParameter(Vehicle* vehicle) { return QString(); }
    virtual bool hasGimbal(Vehicle* vehicle, bool& rollSupported, bool& pitchSupported, bool& yawSupported);
    virtual uint32_t highLatencyCustomModeTo32Bits(uint16_t highLatencyCustomMode) { return highLatencyCustomMode; }

    // Looks up the firmware's latest stable version in the background and logs
    // it. The vehicle may be deleted meanwhile: the late answer is then dropped.
    virtual void checkIfIsLatestStable(Vehicle* vehicle);

    // vehicleType: the vehicle's MAV_TYPE value, -1 while unknown.
    virtual void adjustFactMetaData(int vehicleType, FactMetaData* metaData) {}

    // Sends FOLLOW_TARGET with the station's motion on the vehicle's primary
    // link; nothing without a link.
    virtual void sendGCSMotionReport(Vehicle* vehicle, GCSMotionReport& motionReport, uint8_t estimationCapabilities);

    // Compare the vehicle's firmware version with the given one: 0 equal, 1
    // when the vehicle's is newer, -1 when it is older or the text is not
    // "major.minor.patch".
    int versionCompare(Vehicle* vehicle, const QString& compare);
    int versionCompare(Vehicle* vehicle, int major, int minor, int patch);
    // The same against an explicit vehicle version.
    static int versionCompare(int vehicleMajor, int vehicleMinor, int vehiclePatch, const QString& compare);
    static int versionCompare(int vehicleMajor, int vehicleMinor, int vehiclePatch, int major, int minor, int patch);

signals:
    void toolIndicatorsChanged();
    void modeIndicatorsChanged();

protected:
    // Release-information file of the firmware; empty: no check.
    virtual QString _getLatestVersionFileUrl(Vehicle* vehicle) { return QString(); }
    virtual void    _versionFileDownloadFinished(QString& remoteFile, QString& localFile, Vehicle* vehicle);
    // Capture group 1 is the latest stable version in the release file.
    virtual QString versionRegex() { return QString(); }

    // Arms the vehicle and waits up to about 5 s for it to report armed.
    // Keeps processing events while it waits; the caller must allow re-entry.
    bool _armVehicleAndWait(Vehicle* vehicle);
    // Switches to flightMode with up to 3 tries of 1 s; false as soon as the
    // vehicle's armed state changes. Processes events like _armVehicleAndWait.
    bool _setFlightModeAndWait(Vehicle* vehicle, const QString& flightMode);

private:
    void _notSupported();

    QVariantList _toolIndicatorList;
    QVariantList _modeIndicatorList;
};
