// Vehicle members behind the initial-connect sequence: capabilities, the
// MAVLink version the vehicle is taken to speak, and the hand-over once the
// parameters are ready.

#include "Vehicle.h"
#include "FirmwarePlugin.h"
#include "InitialConnectStateMachine.h"
#include "VntLoggingCategory.h"

#include "MavlinkCodec.h"
#include "mavlink_msg_autopilot_version.h"

#include <cstring>

Q_DECLARE_LOGGING_CATEGORY(VehicleLog)

namespace {

constexpr uint64_t capabilityMavlink2      = 0x2000;   // MAV_PROTOCOL_CAPABILITY_MAVLINK2
constexpr uint64_t capabilityMissionInt    = 0x4;
constexpr uint64_t capabilityCommandInt    = 0x8;
constexpr uint64_t capabilityMissionFence  = 0x4000;
constexpr uint64_t capabilityMissionRally  = 0x8000;
constexpr uint64_t capabilityTerrain       = 0x200;
constexpr unsigned mavlink1Version         = 100;
constexpr unsigned mavlink2Version         = 200;

// AUTOPILOT_VERSION without uid2 is 60 bytes; MAVLink 2 drops trailing
// zeros, so any longer payload carries a (possibly trimmed) uid2.
constexpr int autopilotVersionBaseLength = 60;
constexpr int uid2Bytes                  = 16;

const char* supports(uint64_t bits, uint64_t bit)
{
    return (bits & bit) ? "supports" : "does not support";
}

} // namespace

void Vehicle::_startInitialConnect(LinkInterface* link)
{
    _initialConnectStateMachine = new InitialConnectStateMachine(this);
    _initialConnectStateMachine->setParent(this);
    connect(_parameterManager, &ParameterManager::parametersReadyChanged, this, &Vehicle::_parametersReady);
    // The station's time goes out the moment the load completes: the work
    // done before parametersReadyChanged (the setup pages' checks, which let
    // the event loop run) takes long on a busy machine.
    connect(_parameterManager, &ParameterManager::initialLoadComplete, this, [this]() {
        if (!_stationTimeSentOnLoad) {
            _stationTimeSentOnLoad = true;
            _sendVntTimeToVehicle();
            _sendVntTimeToVehicle();
        }
    });
    // Replayed traffic is history: nothing is asked of it.
    if (!link || !link->isLogReplay()) {
        _initialConnectStateMachine->start();
    }
}

void Vehicle::_noteFraming(const mavlink_message_t& message)
{
    if (message.magic == MAVLINK_STX) {
        _versionInfo.heardMavlink2 = true;
    } else {
        _versionInfo.heardMavlink1 = true;
    }
}

void Vehicle::_parametersReady(bool parametersReady)
{
    qCDebug(VehicleLog) << "_parametersReady" << parametersReady;

    // Twice on every call: the vehicle may miss one on a lossy link. A
    // completed load sent them already, as it completed.
    if (!parametersReady || !_stationTimeSentOnLoad) {
        _sendVntTimeToVehicle();
        _sendVntTimeToVehicle();
    }

    if (!parametersReady) {
        return;
    }
    disconnect(_parameterManager, &ParameterManager::parametersReadyChanged, this, &Vehicle::_parametersReady);

    const QString autoDisarmName = _firmwarePlugin ? _firmwarePlugin->autoDisarmParameter(this) : QString();
    if (!autoDisarmName.isEmpty() && _parameterManager->parameterExists(_defaultComponentId, autoDisarmName)) {
        connect(_parameterManager->getParameter(_defaultComponentId, autoDisarmName), &Fact::rawValueChanged,
                this, &Vehicle::autoDisarmChanged);
        emit autoDisarmChanged();
    }

    if (_initialConnectStateMachine) {
        _initialConnectStateMachine->advance();
    }
}

void Vehicle::_setCapabilities(uint64_t capabilityBits)
{
    _capabilityBits      = capabilityBits;
    _capabilityBitsKnown = true;
    emit capabilitiesKnownChanged(true);
    emit capabilityBitsChanged(_capabilityBits);

    qCDebug(VehicleLog) << QStringLiteral("Vehicle %1 Mavlink 2.0").arg(supports(capabilityBits, capabilityMavlink2));
    qCDebug(VehicleLog) << QStringLiteral("Vehicle %1 MISSION_ITEM_INT").arg(supports(capabilityBits, capabilityMissionInt));
    qCDebug(VehicleLog) << QStringLiteral("Vehicle %1 MISSION_COMMAND_INT").arg(supports(capabilityBits, capabilityCommandInt));
    qCDebug(VehicleLog) << QStringLiteral("Vehicle %1 GeoFence").arg(supports(capabilityBits, capabilityMissionFence));
    qCDebug(VehicleLog) << QStringLiteral("Vehicle %1 RallyPoints").arg(supports(capabilityBits, capabilityMissionRally));
    qCDebug(VehicleLog) << QStringLiteral("Vehicle %1 Terrain").arg(supports(capabilityBits, capabilityTerrain));

    _setMaxProtoVersionFromBothSources();
}

void Vehicle::_setMaxProtoVersionFromBothSources()
{
    if (!_versionInfo.protocolVersionRequestComplete || !_capabilityBitsKnown) {
        return;
    }
    if (_versionInfo.reportedMaxProtoVersion != 0) {
        qCDebug(VehicleLog) << "_setMaxProtoVersionFromBothSources using protocol version message";
        _setMaxProtoVersion(_versionInfo.reportedMaxProtoVersion);
        return;
    }
    qCDebug(VehicleLog) << "_setMaxProtoVersionFromBothSources using capability bits";
    // Missing capability bits (a refused or unanswered request) say nothing
    // against MAVLink 2 frames already heard from the vehicle: taking it for a
    // MAVLink 1 vehicle would switch every link of the station back to MAVLink 1.
    const bool mavlink2 = (_capabilityBits & capabilityMavlink2) || _versionInfo.heardMavlink2;
    _setMaxProtoVersion(mavlink2 ? mavlink2Version : mavlink1Version);
}

void Vehicle::_setMaxProtoVersion(unsigned version)
{
    // Once set, the maximum only goes down.
    if (_maxProtoVersion != 0 && version >= _maxProtoVersion) {
        return;
    }
    qCDebug(VehicleLog) << "_setMaxProtoVersion before:after" << _maxProtoVersion << version;
    _maxProtoVersion = version;
    emit requestProtocolVersion(version);
}

void Vehicle::_handleAutopilotVersion(const mavlink_message_t& message)
{
    mavlink_autopilot_version_t version;
    std::memset(&version, 0, sizeof version);
    mavlink_msg_autopilot_version_decode(&message, &version);

    _boardVersion = static_cast<int>(version.board_version);

    if (message.len > autopilotVersionBaseLength) {
        _versionInfo.uid2         = QByteArray(reinterpret_cast<const char*>(version.uid2), uid2Bytes);
        _versionInfo.uid2Received = true;
    } else {
        _versionInfo.uid2Received = false;
    }
    QString uidStr;
    for (int i = 0; i < 8; i++) {
        uidStr += QStringLiteral("%1%2").arg(i ? QStringLiteral(":") : QString())
                      .arg((version.uid >> (8 * i)) & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
    }
    QString uid2Str = tr("No uid");
    if (_versionInfo.uid2Received) {
        uint32_t words[3];
        std::memcpy(words, version.uid2, sizeof words);
        uid2Str = QStringLiteral("%1\r\n%2\r\n%3").arg(words[0], 0, 16).arg(words[1], 0, 16).arg(words[2], 0, 16).toUpper();
    }
    setVehicleUID(version.uid, uidStr, uid2Str);
}
