// Vehicle members behind the initial-connect sequence: capabilities, the
// MAVLink version the vehicle is taken to speak, and the hand-over once the
// parameters are ready.

#include "Vehicle.h"
#include "InitialConnectStateMachine.h"
#include "VntLoggingCategory.h"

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
    if (!parametersReady) {
        return;
    }
    disconnect(_parameterManager, &ParameterManager::parametersReadyChanged, this, &Vehicle::_parametersReady);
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
