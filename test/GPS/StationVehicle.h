#pragma once

#include "LinkManager.h"
#include "MultiVehicleManager.h"
#include "SimulatedVehicle.h"
#include "UDPLink.h"
#include "VntTestWaits.h"
#include "Vehicle.h"

#include "MavlinkCodec.h"

#include <QTest>

// A simulated vehicle connected to the running station over a loopback UDP
// link of its own: the station's link binds an ephemeral port and the vehicle
// sends heartbeats to it until the station lists the vehicle.
class StationVehicle
{
public:
    explicit StationVehicle(uint8_t systemId) : sim(systemId) {}

    ~StationVehicle()
    {
        sim.stopHeartbeats();
        if (link) {
            link->disconnect();
        }
    }

    bool connect(LinkManager* linkManager, MultiVehicleManager* vehicleManager)
    {
        auto* udpConfig = new UDPConfiguration(QStringLiteral("Simulated vehicle %1").arg(sim.systemId()));
        udpConfig->setLocalPort(0);
        config = linkManager->_registerConfiguration(udpConfig);
        if (!linkManager->createConnectedLink(config) || !config->link()) {
            return false;
        }
        link = linkManager->sharedLinkInterfacePointerForLink(config->link(), true);
        auto udpLink = std::dynamic_pointer_cast<UDPLink>(link);
        if (!udpLink || !QTest::qWaitFor([udpLink]() { return udpLink->boundPort() != 0; }, kVntWaitMs)) {
            return false;
        }
        if (!sim.bind()) {
            return false;
        }
        sim.setStation(udpLink->boundPort());
        sim.startHeartbeats(50);
        return QTest::qWaitFor([this, vehicleManager]() {
            vehicle = vehicleManager->getVehicleById(sim.systemId());
            return vehicle != nullptr;
        }, 5000);
    }

    // Messages of one id the station sent to the vehicle so far.
    QList<mavlink_message_t> received(uint32_t msgid) const
    {
        QList<mavlink_message_t> messages;
        const QList<mavlink_message_t> all = sim.receivedMessages();
        for (const mavlink_message_t& message : all) {
            if (message.msgid == msgid) {
                messages.append(message);
            }
        }
        return messages;
    }

    // Sends a message packed by the codec (its payload) as the vehicle.
    bool send(const mavlink_message_t& packed)
    {
        const QByteArray payload(reinterpret_cast<const char*>(mavlink_msg_payload(&packed)), packed.len);
        return sim.send(sim.frame(packed.msgid, payload));
    }

    SimulatedVehicle           sim;
    SharedLinkConfigurationPtr config;
    SharedLinkInterfacePtr     link;
    Vehicle*                   vehicle = nullptr;
};
