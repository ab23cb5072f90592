#pragma once

#include "FirmwarePlugin.h"

#include <QAbstractSocket>
#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QString>

class VntToolbox;

Q_DECLARE_LOGGING_CATEGORY(APMFirmwarePluginLog)

// One flight mode of one ArduPilot vehicle kind: its custom mode number,
// whether the operator may pick it, and the kind's table of mode names.
class APMFlightModeEntry
{
public:
    using NameTable = QMap<uint32_t, QString>;

    APMFlightModeEntry(uint32_t modeNumber, bool settable, const NameTable* nameTable)
        : _modeNumber(modeNumber), _settable(settable), _nameTable(nameTable) {}

    uint32_t modeNumber() const { return _modeNumber; }
    bool     settable() const   { return _settable; }
    // The table's text for the number; "mode" and the number when it has none.
    QString  name() const;

private:
    uint32_t         _modeNumber;
    bool             _settable;
    const NameTable* _nameTable;   // process-wide table of the vehicle kind
};

// The firmware plugin of ArduPilot vehicles and base of the copter, plane,
// rover and sub plugins, which fill in the flight-mode table and their
// per-kind answers.
//
// One plugin object serves every vehicle of its kind, so everything about a
// single vehicle is read from the Vehicle; the little state kept here (which
// components run ArduPilot, the coaxial-frame flag) is shared by the kind's
// vehicles and keyed by system id where it concerns one vehicle.
//
// It also corrects ArduPilot's MAVLink conventions in place: parameter values
// (always floats on the wire) in both directions, RC signal strength (0-255),
// calibration texts and the flying state, which ArduPilot reports only
// through its heartbeat.
//
// GUI thread, except adjustOutgoingMavlinkMessage (any sending thread).
class APMFirmwarePlugin : public FirmwarePlugin
{
    Q_OBJECT

public:
    APMFirmwarePlugin();

    void             initializeVehicle(Vehicle* vehicle) override;
    // The vehicle's ArduPilot setup plugin (its setup pages), owned by the vehicle.
    AutoPilotPlugin* autoPilotPlugin(Vehicle* vehicle) override;
    bool             isCapable(const Vehicle* vehicle, FirmwareCapability capability) override;

    QStringList flightModes(Vehicle* vehicle) override;
    QString     flightMode(uint8_t base_mode, uint32_t custom_mode) const override;
    bool        setFlightMode(const QString& flightMode, uint8_t* base_mode, uint32_t* custom_mode) override;
    QString     missionFlightMode() const override  { return QStringLiteral("Auto"); }
    QString     rtlFlightMode() const override      { return QStringLiteral("RTL"); }
    QString     smartRTLFlightMode() const override { return QStringLiteral("Smart RTL"); }
    bool        isGuidedMode(const Vehicle* vehicle) const override;
    QString     gotoFlightMode() const override     { return QStringLiteral("Guided"); }

    // Guided actions. Each one that waits for a mode change or arming runs
    // alone per vehicle: while it waits (the event loop keeps running) a
    // second action for the same vehicle is refused with a message.
    void   setGuidedMode(Vehicle* vehicle, bool guidedMode) override;
    void   pauseVehicle(Vehicle* vehicle) override;
    void   guidedModeRTL(Vehicle* vehicle, bool smartRTL) override;
    void   guidedModeTakeoff(Vehicle* vehicle, double takeoffAltitudeRelative) override;
    double minimumTakeoffAltitude(Vehicle* vehicle) override;
    void   startMission(Vehicle* vehicle) override;
    void   guidedModeGotoLocation(Vehicle* vehicle, const QGeoCoordinate& gotoCoord) override;
    void   guidedModeChangeAltitude(Vehicle* vehicle, double altitudeChange, bool pauseVehicle) override;

    bool adjustIncomingMavlinkMessage(Vehicle* vehicle, mavlink_message_t* message) override;
    void adjustOutgoingMavlinkMessage(Vehicle* vehicle, LinkInterface* outgoingLink, mavlink_message_t* message) override;

    // ArduPilot carries the home position as mission item 0.
    bool homeIsFirstMissionItem() override { return true; }

    void          parameterMetaDataVersionInfo(const QString& metaDataFile, int& majorVersion, int& minorVersion) override;
    QString       internalParameterMetaDataFile(Vehicle* vehicle) override;
    QObject*      loadParameterMetaData(const QString& metaDataFile) override;
    FactMetaData* _getMetaDataForFact(QObject* parameterMetaData, const QString& name, FactMetaData::ValueType_t type,
                                      int vehicleType) override;

    QString brandImageIndoor(const Vehicle* vehicle) const override  { return QStringLiteral("/qmlimages/APM/BrandImage"); }
    QString brandImageOutdoor(const Vehicle* vehicle) const override { return QStringLiteral("/qmlimages/APM/BrandImage"); }

    // Requests the telemetry streams at the rates of the stream-rate settings
    // (a rate of -1 is left to the vehicle) and HOME_POSITION once a second.
    virtual void initializeStreamRates(Vehicle* vehicle);
    // Only the telemetry streams of initializeStreamRates (asked again of a
    // vehicle whose heartbeats come without telemetry).
    virtual void requestStreams(Vehicle* vehicle);

    // Requests a changed stream-rate setting from whichever vehicle is active
    // (a rate of -1 requests nothing). Called once when the station starts.
    static void followStreamRateSettings(VntToolbox* toolbox);

    // The metadata file of a vehicle type and firmware version (-1 parts:
    // not yet known); empty for a type that is no ArduPilot kind.
    static QString parameterMetaDataFile(int vehicleType, int major, int minor, int patch);

    // Whether component componentId of system systemId has said (by its
    // heartbeat) that it runs ArduPilot.
    bool isArduPilotComponent(int systemId, int componentId);

    // The FirmwareCapability bits ArduPilot offers for a vehicle class.
    static int supportedCapabilities(int vehicleClass);

    // The ArduPilot scaling of RC signal strength (0-255) to percent.
    static uint8_t rssiPercent(uint8_t rssi);

protected:
    // Replaces the whole mode table (subclass constructors).
    void setFlightModeEntries(const QList<APMFlightModeEntry>& entries) { _flightModeList = entries; }
    const QList<APMFlightModeEntry>& flightModeEntries() const { return _flightModeList; }

    bool coaxialFrameReported() const { return _coaxialMotors; }

    QString _getLatestVersionFileUrl(Vehicle* vehicle) override;
    QString versionRegex() override { return QStringLiteral(" V([0-9,\\.]*)$"); }

    // Marks vehicle busy with a waiting guided action; false (and the
    // operator told) when one is already running. Pair with _endGuidedAction.
    bool _beginGuidedAction(Vehicle* vehicle);
    void _endGuidedAction(Vehicle* vehicle);

private slots:
    void _artooSocketError(QAbstractSocket::SocketError socketError);

private:
    class GuidedActionScope;

    void _setGuidedMode(Vehicle* vehicle, bool guidedMode);
    void _pauseVehicle(Vehicle* vehicle);

    void _handleIncomingHeartbeat(Vehicle* vehicle, mavlink_message_t* message);
    void _handleIncomingParamValue(Vehicle* vehicle, mavlink_message_t* message);
    void _handleRCChannels(Vehicle* vehicle, mavlink_message_t* message);
    void _handleRCChannelsRaw(Vehicle* vehicle, mavlink_message_t* message);
    void _handleIncomingStatusText(Vehicle* vehicle, mavlink_message_t* message);
    void _handleOutgoingParamSetThreadSafe(Vehicle* vehicle, LinkInterface* outgoingLink, mavlink_message_t* message);
    void _soloVideoHandshake();

    bool                           _coaxialMotors = false;
    QList<APMFlightModeEntry>      _flightModeList;
    QMap<int, QMap<int, bool>>     _ardupilotComponentMap;   // system id -> component id -> runs ArduPilot
    QMutex                         _adjustOutgoingMavlinkMutex;
    QSet<const Vehicle*>           _guidedActionVehicles;

    // Shared by every ArduPilot plugin (APMFirmwarePluginMissionCommands.cpp).
    QList<MAV_CMD> supportedMissionCommands(VehicleClass_t vehicleClass) override;
    QString        missionCommandOverrides(VehicleClass_t vehicleClass) const override;
};
