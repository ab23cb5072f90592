/*
 * Serves one simulated vehicle over TCP from a thread with its own event loop. startListening()
 * starts that thread and blocks until run() has tried to listen; the first connection then builds
 * the vehicle, and runOnVehicle() passes calls to it through a context object on run()'s stack.
 */
#include "SimulatedVehicleHost.h"
#include "SimulatedVehicle.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

SimulatedVehicleHost::SimulatedVehicleHost(uint8_t systemId, Prepare prepare)
    : _systemId(systemId)
    , _prepare(std::move(prepare))
{
}

SimulatedVehicleHost::~SimulatedVehicleHost()
{
    quit();
    wait();
}

quint16 SimulatedVehicleHost::startListening(quint16 port)
{
    _port = port;
    start();
    _listening.acquire();
    return _port;
}

bool SimulatedVehicleHost::runOnVehicle(const std::function<void(SimulatedVehicle* vehicle)>& fn)
{
    if (!_ready) {
        return false;
    }
    // The blocking call keeps fn, captured by reference, alive until it has run. Called from the
    // host's own thread it would deadlock.
    QMetaObject::invokeMethod(_context, [this, &fn]() { fn(_vehicle); }, Qt::BlockingQueuedConnection);
    return true;
}

void SimulatedVehicleHost::run()
{
    QObject context;
    _context = &context;
    QTcpServer server;
    QTcpSocket* socket = nullptr;
    _port = server.listen(QHostAddress::LocalHost, _port) ? server.serverPort() : 0;
    QObject::connect(&server, &QTcpServer::newConnection, &context, [&]() {
        QTcpSocket* next = server.nextPendingConnection();
        if (socket || !next) {
            delete next;   // one station only
            return;
        }
        socket = next;
        // Frames leave at once, not held back for more.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        _vehicle = new SimulatedVehicle(_systemId);
        _vehicle->attach(socket);
        if (_prepare) {
            _prepare(_vehicle);
        }
        _vehicle->startHeartbeats(1000);
        _ready = true;
    });
    // Released after a failed listen too, otherwise startListening() would wait forever.
    _listening.release();

    exec();

    _ready = false;
    // The vehicle goes first because it still points at the socket.
    delete _vehicle;
    _vehicle = nullptr;
    delete socket;
    _context = nullptr;
}
