#pragma once

// The station of a test program connected to one of ArduPilot's simulators
// (SitlPeer) over a TCP link: the link made, the vehicle heard and its
// capabilities known; plan transfers run to their end; everything undone at
// the end. The tests against the simulator share it instead of each writing
// its own connect and transfer loops. GUI thread.

#include "SitlPeer.h"

#include "LinkManager.h"
#include "MultiVehicleManager.h"
#include "PlanManager.h"
#include "TCPLink.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntTestApp.h"
#include "VntTestWaits.h"
#include "VntToolbox.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <functional>

namespace VntSitlStation {

// Why the tests against the copter simulator are skipped; empty when it is there.
inline QString copterMissing()
{
    return SitlPeer::available() ? QString()
                                 : QStringLiteral("ArduPilot simulator not found at %1 (set VNT_SITL_DIR): test skipped")
                                       .arg(SitlPeer::binary());
}

// Connects the station over a TCP link named linkName to port (the
// simulator's, or a relay's in front of it) and waits until vehicle 1 is heard
// (vehicle is set then and heard, when given, runs) and its capabilities
// and protocol version are known. The reason on failure, empty on success.
inline QString connect(quint16 port, const QString& linkName, QPointer<Vehicle>& vehicle,
                       const std::function<void(Vehicle*)>& heard = {})
{
    VntToolbox* toolbox = vntApp()->toolbox();
    auto* config = new TCPConfiguration(linkName);
    config->setHost(QStringLiteral("127.0.0.1"));
    config->setPort(port);
    LinkManager* links = toolbox->linkManager();
    if (!links->createConnectedLink(links->_registerConfiguration(config))) {
        return QStringLiteral("no link to the simulator");
    }
    MultiVehicleManager* vehicles = toolbox->multiVehicleManager();
    if (!QTest::qWaitFor([&]() { vehicle = vehicles->getVehicleById(1); return !vehicle.isNull(); }, 60000)) {
        return QStringLiteral("the simulator's vehicle was never heard");
    }
    if (heard) {
        heard(vehicle);
    }
    if (!QTest::qWaitFor([&]() { return vehicle && vehicle->capabilitiesKnown() && vehicle->maxProtoVersion() >= 200; }, 60000)) {
        return QStringLiteral("the simulator never reported its capabilities");
    }
    return QString();
}

// Waits until vehicle is the active one (a plan controller is online only
// with an active vehicle, which the registry names a moment after the vehicle
// appears); false on time-out.
inline bool waitActive(Vehicle* vehicle, int timeoutMsecs = 60000)
{
    MultiVehicleManager* vehicles = vntApp()->toolbox()->multiVehicleManager();
    return QTest::qWaitFor([&]() { return vehicles->activeVehicle() == vehicle; }, timeoutMsecs);
}

// Closes every link and waits until the station holds no vehicle.
inline void disconnectAll()
{
    if (!vntApp()) {
        return;
    }
    vntApp()->toolbox()->linkManager()->disconnectAll();
    const bool gone = QTest::qWaitFor([]() { return vntApp()->toolbox()->multiVehicleManager()->vehicles()->count() == 0; }, kVntWaitMs);
    Q_UNUSED(gone)
}

// Runs start on manager once its earlier transfer (the connect sequence's own,
// say) has ended, and waits for the end of the new one. False with the reason
// in errorText on the manager's error or a time-out.
inline bool transfer(PlanManager* manager, const std::function<void()>& start, QString& errorText, int timeoutMsecs = 60000)
{
    if (!QTest::qWaitFor([manager]() { return !manager->inProgress(); }, timeoutMsecs)) {
        errorText = QStringLiteral("an earlier transfer never ended");
        return false;
    }
    QSignalSpy errors(manager, &PlanManager::error);
    QSignalSpy ended(manager, &PlanManager::inProgressChanged);
    start();
    const bool done = QTest::qWaitFor([&]() { return !manager->inProgress() && ended.count() >= 2; }, timeoutMsecs);
    if (!errors.isEmpty()) {
        errorText = errors.first().at(1).toString();
        return false;
    }
    if (!done) {
        errorText = QStringLiteral("no end of the transfer");
    }
    return done;
}

// transfer without the reason.
inline bool transfer(PlanManager* manager, const std::function<void()>& start, int timeoutMsecs = 60000)
{
    QString errorText;
    return transfer(manager, start, errorText, timeoutMsecs);
}

} // namespace VntSitlStation
