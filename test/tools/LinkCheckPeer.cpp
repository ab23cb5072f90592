// Peers for checking the station's link handling by hand, in its window.
//
//   LinkCheckPeer log-list PORT [COUNT]
//       A simulated vehicle (system 1) on TCP port PORT whose log store
//       counts COUNT logs (65535 unless given): Refresh on the log download
//       page gets every entry at once, as fast as the connection carries them.
//   LinkCheckPeer relay PORT PEER_PORT [COMPONENT]
//       Passes the frames of a vehicle on TCP port PEER_PORT (a simulator) to
//       the station connecting on PORT, and adds the frames of another
//       component of system 1 (100, a camera, unless given) between them,
//       20 a second, numbered on their own: two senders on one link.
//
// Runs until interrupted.

#include "../common/LossyTcpRelay.h"
#include "SimulatedLogServer.h"
#include "SimulatedVehicle.h"
#include "SimulatedVehicleHost.h"

#include "mavlink_msg_heartbeat.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: LinkCheckPeer log-list PORT [COUNT]\n"
                         "       LinkCheckPeer relay PORT PEER_PORT [COMPONENT]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        return usage();
    }
    const quint16 port = quint16(args[2].toUInt());

    if (args[1] == QLatin1String("log-list")) {
        const int count = args.size() > 3 ? args[3].toInt() : 65535;
        SimulatedVehicleHost host(1, [count](SimulatedVehicle* sim) {
            sim->answerConnectRequests();
            auto* server = new SimulatedLogServer(sim);
            server->addEmptyLogs(0, count, 1714979289, 1000);
        });
        if (!host.startListening(port)) {
            std::fprintf(stderr, "cannot listen on port %u\n", port);
            return 1;
        }
        std::printf("vehicle with %d logs on TCP port %u\n", count, port);
        std::fflush(stdout);
        return app.exec();
    }

    if (args[1] == QLatin1String("relay") && args.size() > 3) {
        const quint16 peerPort = quint16(args[3].toUInt());
        const uint8_t component = args.size() > 4 ? uint8_t(args[4].toUInt()) : 100;
        LossyTcpRelay relay(peerPort, 1, port);
        if (relay.port() != port) {
            std::fprintf(stderr, "cannot listen on port %u\n", port);
            return 1;
        }
        SimulatedVehicle camera(1, component);
        mavlink_heartbeat_t heartbeat{};
        heartbeat.type          = 30;   // MAV_TYPE_CAMERA
        heartbeat.autopilot     = 8;    // MAV_AUTOPILOT_INVALID: not a flight controller
        heartbeat.system_status = 4;
        heartbeat.mavlink_version = 3;
        QTimer timer;
        int sent = 0;
        QObject::connect(&timer, &QTimer::timeout, &timer, [&]() {
            QByteArray frames;
            if (sent++ % 20 == 0) {
                frames += camera.componentFrame(component, 0, SimulatedVehicle::payloadOf(heartbeat));
            }
            frames += camera.componentFrame(component, 2 /* SYSTEM_TIME */, QByteArray(12, '\x01'));
            relay.sendToClients(frames);
        });
        timer.start(50);
        std::printf("relay on TCP port %u to port %u, component %u added\n", port, peerPort, component);
        std::fflush(stdout);
        return app.exec();
    }
    return usage();
}
