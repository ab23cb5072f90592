#pragma once

// The log download page's list request answered by a vehicle on a TCP link
// with 65535 entries at once: the vehicle's own thread writes them, so they
// come as fast as the connection carries them. Measures how long the
// window's thread went without answering meanwhile and checks that every
// entry reached the station in the order sent and the list ended whole.

#include "../QmlControls/WindowStallProbe.h"
#include "../Vehicle/VehicleTestFixture.h"

#include "LogDownloadController.h"
#include "LogListWaits.h"
#include "SimulatedLogServer.h"
#include "SimulatedVehicleHost.h"
#include "VntLogModel.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTest>

namespace LogListBurst {

constexpr int kLogs = 65535;

struct Result {
    QString failure;               // empty when the list came whole and in order
    int     entries     = 0;       // LOG_ENTRY messages the station handed on
    qint64  listMsecs   = 0;       // from Refresh to the end of the list
    double  longestTurnCpuMsecs  = 0;
    double  longestFrameCpuMsecs = 0;
    qint64  longestTurnWallMsecs = 0;
    QString description;           // the stall probe's figures
};

// A vehicle of systemId on a TCP link to the station while it lives.
class Peer
{
public:
    explicit Peer(uint8_t systemId)
        : _systemId(systemId)
        , _host(systemId, [](SimulatedVehicle* sim) {
            sim->answerConnectRequests(0x2000);
            auto* server = new SimulatedLogServer(sim);
            server->addEmptyLogs(0, kLogs, 1714979289, 1000);
        })
    {
    }

    // Connects the vehicle and waits until controller follows it; the
    // failure, or empty.
    QString connect(LogDownloadController* controller)
    {
        const quint16 port = _host.startListening();
        if (!port) {
            return QStringLiteral("the vehicle's server does not listen");
        }
        StationFixture::keepDownloadsOnLoopback();
        if (!_station.connectTcpLink(port)) {
            return QStringLiteral("no TCP link");
        }
        QPointer<Vehicle> vehicle = _station.waitForVehicle(_systemId);
        if (!vehicle || !_station.waitUntilActive(vehicle)) {
            return QStringLiteral("the vehicle did not become active");
        }
        InitialConnectStateMachine* sequence = vehicle->initialConnectStateMachine();
        if (!QTest::qWaitFor([&]() { return vehicle && sequence->stateIndex() >= 2 && controller->vehicle() == vehicle.data(); }, kVntWaitMs)) {
            return QStringLiteral("the vehicle's connect sequence did not settle");
        }
        return QString();
    }

    // Presses Refresh on page and waits for the list. The wait ends early
    // once the window's thread went stopAtStallMs of its CPU time without a
    // turn of its event loop (0: never).
    Result refresh(QQuickWindow* window, QQuickItem* page, LogDownloadController* controller, double stopAtStallMs)
    {
        Result result;
        const uint8_t systemId = _systemId;
        // Each entry as the station hands it on: ids in the order sent.
        int outOfOrder = -1;
        QObject context;
        QObject::connect(_station.protocol, &MAVLinkProtocol::messageReceived, &context, [&](LinkInterface*, const mavlink_message_t& message) {
            if (message.msgid == MAVLINK_MSG_ID_LOG_ENTRY && message.sysid == systemId) {
                if (mavlink_msg_log_entry_get_id(&message) != result.entries && outOfOrder < 0) {
                    outOfOrder = result.entries;
                }
                result.entries++;
            }
        });

        WindowStallProbe probe(window);
        probe.start();
        QElapsedTimer clock;
        clock.start();
        QVariant refreshed;
        if (!QMetaObject::invokeMethod(page, "refresh", Q_RETURN_ARG(QVariant, refreshed)) || !refreshed.toBool()) {
            result.failure = QStringLiteral("Refresh refused");
            return result;
        }
        // Ends at once when the rows can no longer all come, rather than at
        // the generous bound a loaded machine needs for the whole list.
        const bool ended = waitForLogList(controller, [&]() {
            return (stopAtStallMs > 0 && probe.longestTurnCpuMsecs() >= stopAtStallMs) || !controller->requestingList();
        }, 120000);
        probe.stop();
        result.listMsecs            = clock.elapsed();
        result.longestTurnCpuMsecs  = probe.longestTurnCpuMsecs();
        result.longestFrameCpuMsecs = probe.longestFrameCpuMsecs();
        result.longestTurnWallMsecs = probe.longestTurnWallMsecs();
        result.description          = probe.describe();

        if (!ended || controller->requestingList()) {
            result.failure = QStringLiteral("the list did not end: %1 entries, %2").arg(result.entries)
                                 .arg(logRowsStuck(controller).isEmpty() ? QStringLiteral("still coming") : logRowsStuck(controller));
        } else if (result.entries != kLogs) {
            result.failure = QStringLiteral("%1 entries of %2").arg(result.entries).arg(kLogs);
        } else if (outOfOrder >= 0) {
            result.failure = QStringLiteral("entry %1 out of order").arg(outOfOrder);
        } else if (controller->model()->count() != kLogs) {
            result.failure = QStringLiteral("%1 rows").arg(controller->model()->count());
        }
        return result;
    }

private:
    uint8_t              _systemId;
    // Made first: the station lets go of its link before the vehicle goes.
    SimulatedVehicleHost _host;
    StationFixture       _station;
};

} // namespace LogListBurst
