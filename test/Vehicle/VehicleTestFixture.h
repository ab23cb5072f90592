#pragma once

#include "Fact.h"
#include "FactMetaData.h"
#include "InitialConnectStateMachine.h"
#include "LinkManager.h"
#include "MAVLinkProtocol.h"
#include "MultiVehicleManager.h"
#include "ParameterManager.h"
#include "SimulatedParameterServer.h"
#include "SimulatedVehicle.h"
#include "TCPLink.h"
#include "UDPLink.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntTestWaits.h"
#include "VntToolbox.h"
#include "VntLoopbackNetwork.h"

#include "MavlinkCodec.h"

#include <QByteArray>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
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
        return connectLink(config);
    }

    // Connects a TCP link named name to port on loopback; null on failure.
    SharedLinkInterfacePtr connectTcpLink(quint16 port, const QString& name = QStringLiteral("tcp"))
    {
        auto* config = new TCPConfiguration(name);
        config->setHost(QStringLiteral("127.0.0.1"));
        config->setPort(port);
        return connectLink(config);
    }

    // Registers config (taken over), connects its link and waits until it is
    // connected; null on failure.
    SharedLinkInterfacePtr connectLink(LinkConfiguration* config)
    {
        const SharedLinkConfigurationPtr shared = linkManager->_registerConfiguration(config);
        if (!linkManager->createConnectedLink(shared)) {
            return nullptr;
        }
        LinkInterface* link = shared->link();
        if (!link || !QTest::qWaitFor([link]() { return link->isConnected(); }, kVntWaitMs)) {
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
    Vehicle* waitForVehicle(int systemId, int timeoutMsecs = kVntWaitMs)
    {
        Vehicle* vehicle = nullptr;
        return QTest::qWaitFor([&]() { return (vehicle = manager->getVehicleById(systemId)) != nullptr; }, timeoutMsecs)
            ? vehicle : nullptr;
    }

    // One heartbeat of sim, then the registry's vehicle for it; null on timeout.
    Vehicle* hear(SimulatedVehicle* sim, int timeoutMsecs = kVntWaitMs)
    {
        return sim && sim->sendHeartbeat() ? waitForVehicle(sim->systemId(), timeoutMsecs) : nullptr;
    }

    // A new UDP link, a simulated vehicle of systemId on it (into sim) and,
    // after its first heartbeat, the station's vehicle for it; null on failure.
    Vehicle* connectSimulatedVehicle(uint8_t systemId, std::unique_ptr<SimulatedVehicle>& sim)
    {
        const SharedLinkInterfacePtr link = connectUdpLink();
        sim = link ? simulatedVehicle(link, systemId) : nullptr;
        return hear(sim.get());
    }

    // Waits until vehicle is the active vehicle and announced available.
    bool waitUntilActive(Vehicle* vehicle, int timeoutMsecs = kVntWaitMs)
    {
        return QTest::qWaitFor([this, vehicle]() {
            return manager->activeVehicle() == vehicle && manager->activeVehicleAvailable();
        }, timeoutMsecs);
    }

    // Lets vehicle's initial-connect sequence finish its version and
    // capability requests (sim answers them: SimulatedVehicle::
    // answerConnectRequests) and forgets what sim heard, so a test sees only
    // what it makes the vehicle send. False when the sequence did not get there.
    static bool settleInitialConnect(Vehicle* vehicle, SimulatedVehicle* sim)
    {
        keepDownloadsOnLoopback();
        InitialConnectStateMachine* sequence = vehicle->initialConnectStateMachine();
        const bool settled = sequence && QTest::qWaitFor([sequence]() { return sequence->stateIndex() >= 2; }, 5000);
        sim->clearReceived();
        return settled;
    }

    // A vehicle that reports its firmware version makes the station look up the
    // latest release on the web; tests send such look-ups to a closed local
    // port. Sockets (the UDP links) are left alone.
    static void keepDownloadsOnLoopback()
    {
        VntLoopbackNetwork::install();
    }

    LinkManager*         linkManager = nullptr;
    MAVLinkProtocol*     protocol    = nullptr;
    MultiVehicleManager* manager     = nullptr;
};

// A connected station link, a simulated vehicle heard on it and the
// station's vehicle for it, active and past its version requests once
// connect() returns true.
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
        // Answered version and capability requests keep the connect sequence
        // from retrying into the frames a test watches.
        sim->answerConnectRequests(0x2000);
        if (prepare) {
            prepare(sim.get());
        }
        vehicle = station.hear(sim.get());
        return vehicle && station.waitUntilActive(vehicle) && StationFixture::settleInitialConnect(vehicle, sim.get());
    }

    // Sends one frame of from (the simulated vehicle when null) and waits
    // until the station has handled that very frame. Other traffic of the
    // simulated vehicle (its periodic heartbeat) arriving first does not end
    // the wait: the vehicle's handler runs before this one.
    bool deliver(uint32_t msgid, const QByteArray& payload, SimulatedVehicle* from = nullptr)
    {
        SimulatedVehicle* sender = from ? from : sim.get();
        return deliverFrame(msgid, sender->frame(msgid, payload), sender);
    }

    // deliver() of the simulated vehicle's own heartbeat (its autopilot,
    // type, modes and state).
    bool deliverHeartbeat() { return deliverFrame(0 /* HEARTBEAT */, sim->heartbeatFrame(), sim.get()); }

    // deliver() of a frame of sender whose message is msgid.
    bool deliverFrame(uint32_t msgid, const QByteArray& bytes, SimulatedVehicle* sender)
    {
        if (bytes.size() < 6) {
            return false;
        }
        // Sequence, system and component follow the start byte and length,
        // after the two flag bytes in MAVLink 2.
        const int head = static_cast<uint8_t>(bytes.at(0)) == MAVLINK_STX ? 4 : 2;
        const auto seq    = static_cast<uint8_t>(bytes.at(head));
        const auto sysid  = static_cast<uint8_t>(bytes.at(head + 1));
        const auto compid = static_cast<uint8_t>(bytes.at(head + 2));
        bool handled = false;
        const QMetaObject::Connection watch = QObject::connect(
            station.protocol, &MAVLinkProtocol::messageReceived,
            [&handled, msgid, seq, sysid, compid](LinkInterface*, const mavlink_message_t& message) {
                if (message.msgid == msgid && message.seq == seq && message.sysid == sysid && message.compid == compid) {
                    handled = true;
                }
            });
        const bool ok = sender->send(bytes) && QTest::qWaitFor([&handled]() { return handled; }, 5000);
        QObject::disconnect(watch);
        return ok;
    }

    using Fill = std::function<void(SimulatedParameterServer* server)>;

    // connect() with an autopilot parameter table the test fills, then waits
    // until the station has loaded it. False when any step fails or the
    // parameters do not arrive in time.
    bool connectWithParameters(uint8_t systemId, const Fill& fill, int timeoutMsecs = kVntWaitMs)
    {
        const bool connected = connect(systemId, [this, &fill](SimulatedVehicle* simulated) {
            server = new SimulatedParameterServer(simulated);
            fill(server);
        });
        if (!connected) {
            return false;
        }
        parameters = vehicle->parameterManager();
        if (!parameters->parametersReady()) {
            parameters->refreshAllParameters(0);
        }
        ParameterManager* manager = parameters;
        return QTest::qWaitFor([manager]() { return manager->parametersReady(); }, timeoutMsecs);
    }

    // Gives an autopilot parameter the category, group, description and
    // default (when valid) that firmware metadata would give it.
    void describe(const QString& name, const QString& category, const QString& group,
                  const QString& description, const QVariant& defaultValue = QVariant())
    {
        FactMetaData* metaData = parameters->getParameter(1, name)->metaData();
        metaData->setCategory(category);
        metaData->setGroup(group);
        metaData->setShortDescription(description);
        if (defaultValue.isValid()) {
            metaData->setRawDefaultValue(defaultValue);
        }
    }

    SimulatedParameterServer* server     = nullptr;   // owned by sim, set by connectWithParameters
    ParameterManager*         parameters = nullptr;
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
