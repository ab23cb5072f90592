#pragma once

#include "LinkManager.h"
#include "MAVLinkProtocol.h"
#include "MultiVehicleManager.h"
#include "SimulatedVehicle.h"
#include "UDPLink.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntToolbox.h"

#include "MavlinkCodec.h"

#include <QByteArray>
#include <QPointer>
#include <QTest>

#include <cstring>
#include <functional>
#include <memory>

// The real station's link manager, protocol handler and vehicle registry with
// one UDP link on an ephemeral loopback port, and simulated vehicles that talk
// to it. Tests run on the station made by VNT_TEST_APP_MAIN.
class StationFixture
{
public:
    StationFixture()
    {
        VntToolbox* toolbox = vntApp()->toolbox();
        linkManager  = toolbox->linkManager();
        protocol     = toolbox->mavlinkProtocol();
        manager      = toolbox->multiVehicleManager();
    }

    ~StationFixture()
    {
        // Every test ends with no link and no vehicle, so the next starts clean.
        linkManager->disconnectAll();
        const bool clean = QTest::qWaitFor([this]() { return manager->vehicles()->count() == 0 && !manager->activeVehicle(); }, 5000);
        if (!clean) {
            qWarning() << "Vehicles left after the test:" << manager->vehicles()->count();
        }
        QTest::qWait(50);
    }

    // Connects a UDP link named name on an ephemeral port; null on failure.
    SharedLinkInterfacePtr connectUdpLink(const QString& name = QStringLiteral("udp"))
    {
        auto* config = new UDPConfiguration(name);
        config->setLocalPort(0);
        const SharedLinkConfigurationPtr shared = linkManager->_registerConfiguration(config);
        if (!linkManager->createConnectedLink(shared)) {
            return nullptr;
        }
        LinkInterface* link = shared->link();
        if (!link || !QTest::qWaitFor([link]() { return link->isConnected(); }, 5000)) {
            return nullptr;
        }
        return linkManager->sharedLinkInterfacePointerForLink(link, true);
    }

    static quint16 boundPort(const SharedLinkInterfacePtr& link)
    {
        auto udpLink = std::dynamic_pointer_cast<UDPLink>(link);
        return udpLink ? udpLink->boundPort() : 0;
    }

    // A simulated vehicle bound to loopback that talks to link.
    static std::unique_ptr<SimulatedVehicle> simulatedVehicle(const SharedLinkInterfacePtr& link, uint8_t systemId, uint8_t componentId = 1)
    {
        auto sim = std::make_unique<SimulatedVehicle>(systemId, componentId);
        if (!sim->bind()) {
            return nullptr;
        }
        sim->setStation(boundPort(link));
        return sim;
    }

    // Waits until the registry lists a vehicle with systemId; null on timeout.
    Vehicle* waitForVehicle(int systemId, int timeoutMsecs = 5000)
    {
        Vehicle* vehicle = nullptr;
        return QTest::qWaitFor([&]() { return (vehicle = manager->getVehicleById(systemId)) != nullptr; }, timeoutMsecs)
            ? vehicle : nullptr;
    }

    // One heartbeat of sim, then the registry's vehicle for it; null on timeout.
    Vehicle* hear(SimulatedVehicle* sim, int timeoutMsecs = 5000)
    {
        return sim && sim->sendHeartbeat() ? waitForVehicle(sim->systemId(), timeoutMsecs) : nullptr;
    }

    // Waits until vehicle is the active vehicle and announced available.
    bool waitUntilActive(Vehicle* vehicle, int timeoutMsecs = 5000)
    {
        return QTest::qWaitFor([this, vehicle]() {
            return manager->activeVehicle() == vehicle && manager->activeVehicleAvailable();
        }, timeoutMsecs);
    }

    LinkManager*         linkManager = nullptr;
    MAVLinkProtocol*     protocol    = nullptr;
    MultiVehicleManager* manager     = nullptr;
};

// A connected station link, a simulated vehicle heard on it and the station's
// vehicle for it, made the active vehicle.
struct ConnectedVehicle
{
    StationFixture                    station;
    SharedLinkInterfacePtr            link;
    std::unique_ptr<SimulatedVehicle> sim;
    QPointer<Vehicle>                 vehicle;

    // prepare runs on the simulated vehicle before its first heartbeat
    // (answers, parameter tables). False when any step failed.
    bool connect(uint8_t systemId, const std::function<void(SimulatedVehicle*)>& prepare = {})
    {
        link = station.connectUdpLink();
        sim  = link ? StationFixture::simulatedVehicle(link, systemId) : nullptr;
        if (!sim) {
            return false;
        }
        if (prepare) {
            prepare(sim.get());
        }
        vehicle = station.hear(sim.get());
        return vehicle && station.waitUntilActive(vehicle);
    }
};

// Wire payload of a message record (the codec's records are laid out as on the wire).
template<class Record>
QByteArray payloadOf(const Record& record)
{
    return QByteArray(reinterpret_cast<const char*>(&record), static_cast<int>(sizeof(record)));
}

// A HEARTBEAT payload with the given base mode (type quadrotor, autopilot PX4).
inline QByteArray heartbeatPayload(uint8_t baseMode)
{
    QByteArray payload(9, '\0');
    payload[4] = 2;     // MAV_TYPE_QUADROTOR
    payload[5] = 12;    // MAV_AUTOPILOT_PX4
    payload[6] = static_cast<char>(baseMode);
    payload[7] = 4;     // MAV_STATE_ACTIVE
    payload[8] = 3;
    return payload;
}
