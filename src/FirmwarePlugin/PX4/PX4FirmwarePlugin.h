#pragma once

#include "FirmwarePlugin.h"

#include <QList>

Q_DECLARE_LOGGING_CATEGORY(PX4FirmwarePluginLog)

// The firmware plugin of PX4-type autopilots (MAV_AUTOPILOT 12), the vendor's
// flight controller among them. One instance serves every such vehicle.
//
// Flight modes travel in HEARTBEAT and SET_MODE as base_mode bit 0 (custom mode)
// with the main mode in bits 16-23 and the sub mode in bits 24-31 of custom_mode.
// Only the settable modes of the table can be asked for; "Track", "Manual" and
// "Follow Me" are names the station shows but the vehicle cannot be switched to.
// GUI thread only.
class PX4FirmwarePlugin : public FirmwarePlugin
{
    Q_OBJECT

public:
    // Registers the PX4 setup controllers for QML; names follow the language
    // in force now.
    PX4FirmwarePlugin();

    AutoPilotPlugin* autoPilotPlugin(Vehicle* vehicle) override;
    void initializeVehicle(Vehicle* vehicle) override;
    bool isCapable(const Vehicle* vehicle, FirmwareCapability capability) override;

    QStringList flightModes(Vehicle* vehicle) override;
    QString     flightMode(uint8_t base_mode, uint32_t custom_mode) const override;
    bool        setFlightMode(const QString& flightMode, uint8_t* base_mode, uint32_t* custom_mode) override;
    QString     pauseFlightMode() const override       { return _trackFlightMode; }
    QString     missionFlightMode() const override     { return _missionFlightMode; }
    QString     rtlFlightMode() const override         { return _rtlFlightMode; }
    QString     landFlightMode() const override        { return _landingFlightMode; }
    QString     takeControlFlightMode() const override { return _manualFlightMode; }
    QString     gotoFlightMode() const override        { return _trackFlightMode; }
    QString     followFlightMode() const override      { return _followMeFlightMode; }
    bool        isGuidedMode(const Vehicle* vehicle) const override;

    void   setGuidedMode(Vehicle* vehicle, bool guidedMode) override;
    void   pauseVehicle(Vehicle* vehicle) override;
    void   guidedModeRTL(Vehicle* vehicle, bool smartRTL) override;
    void   guidedModeLand(Vehicle* vehicle) override;
    // Climbs to takeoffAltitudeRelative as given: neither raised to the minimum
    // nor converted to AMSL. Refused while the vehicle's position is unknown.
    void   guidedModeTakeoff(Vehicle* vehicle, double takeoffAltitudeRelative) override;
    double minimumTakeoffAltitude(Vehicle* vehicle) override;
    // "Mission", then arm; either failure ends it silently.
    void   startMission(Vehicle* vehicle) override;
    // Asks for "Mission" three times without waiting, unless the vehicle is in it.
    void   startMissionWithoutValid(Vehicle* vehicle) override;

    bool     supportsNegativeThrust(Vehicle* vehicle) override;
    uint32_t highLatencyCustomModeTo32Bits(uint16_t highLatencyCustomMode) override;

    // The parameter metadata is a PX4ParameterMetaData, owned by the caller.
    void          parameterMetaDataVersionInfo(const QString& metaDataFile, int& majorVersion, int& minorVersion) override;
    QString       internalParameterMetaDataFile(Vehicle* vehicle) override;
    QObject*      loadParameterMetaData(const QString& metaDataFile) override;
    FactMetaData* _getMetaDataForFact(QObject* parameterMetaData, const QString& name,
                                      FactMetaData::ValueType_t type, int vehicleType) override;

    QList<MAV_CMD> supportedMissionCommands(VehicleClass_t vehicleClass) override;
    QString        missionCommandOverrides(VehicleClass_t vehicleClass) const override;

    QString offlineEditingParamFile(Vehicle* vehicle) override;
    QString brandImageIndoor(const Vehicle* vehicle) const override  { return QStringLiteral("/qmlimages/PX4/BrandImage"); }
    QString brandImageOutdoor(const Vehicle* vehicle) const override { return QStringLiteral("/qmlimages/PX4/BrandImage"); }
    QString autoDisarmParameter(Vehicle* vehicle) override           { return QStringLiteral("COM_DISARM_LAND"); }

protected:
    QString _getLatestVersionFileUrl(Vehicle* vehicle) override;
    QString versionRegex() override { return QStringLiteral("v([0-9,\\.]*) Stable"); }

private slots:
    // Results of queued commands of a vehicle this plugin sent a takeoff to.
    void _mavCommandResult(int vehicleId, int component, int command, int result, int failureCode);

private:
    struct FlightModeInfo {
        uint8_t main_mode;
        uint8_t sub_mode;
        QString name;
        bool    canBeSet;
        bool    fixedWing;
        bool    multiRotor;
    };

    // The vehicle's current mode name, from its last heartbeat.
    static QString _currentFlightMode(const Vehicle* vehicle);
    // One mode request to the vehicle (one SET_MODE burst).
    static void _requestFlightMode(Vehicle* vehicle, const QString& flightMode);
    // A command to the vehicle's default component through its command queue,
    // errors not shown, no result handler.
    static void _queueCommand(Vehicle* vehicle, MAV_CMD command, float param1, float param2, float param3,
                              float param4, float param5, float param6, float param7);

    QString _altitudeFlightMode;
    QString _positionFlightMode;
    QString _missionFlightMode;
    QString _rtlFlightMode;
    QString _landingFlightMode;
    QString _readyFlightMode;
    QString _takeoffFlightMode;
    QString _trackFlightMode;
    QString _manualFlightMode;
    QString _followMeFlightMode;

    QList<FlightModeInfo> _flightModeTable;
};

// What the PX4 plugin keeps per vehicle; owned by the vehicle.
class PX4FirmwarePluginInstanceData : public QObject
{
    Q_OBJECT

public:
    explicit PX4FirmwarePluginInstanceData(QObject* parent = nullptr) : QObject(parent) {}

    bool versionNotified = false;
};
