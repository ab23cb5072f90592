#pragma once

#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <functional>

class SimulatedVehicle;

// A simulated vehicle behind a TCP server on loopback, on a thread of its
// own: what it sends in a burst leaves as fast as the connection carries it,
// and building and writing its frames costs the station's thread nothing.
//
// The server listens once start() returns; the vehicle is made on the host's
// thread when the station connects, prepare runs on it there (answers, a log
// server), then it sends a heartbeat every second. Everything the vehicle
// owns lives and dies on that thread; use it only through runOnVehicle().
class SimulatedVehicleHost : public QThread
{
public:
    using Prepare = std::function<void(SimulatedVehicle* vehicle)>;

    SimulatedVehicleHost(uint8_t systemId, Prepare prepare);
    // Stops the thread; the vehicle and the connection go with it.
    ~SimulatedVehicleHost() override;

    // Starts the thread and waits until the server listens on port (0: any
    // free one). The port, or 0 when it could not listen.
    quint16 startListening(quint16 port = 0);
    // Whether the station has connected and the vehicle exists.
    bool vehicleReady() const { return _ready; }
    // Runs fn with the vehicle on the host's thread and waits for it. False
    // before the vehicle exists.
    bool runOnVehicle(const std::function<void(SimulatedVehicle* vehicle)>& fn);

protected:
    void run() override;

private:
    uint8_t           _systemId;
    Prepare           _prepare;
    QSemaphore        _listening;
    std::atomic<quint16> _port{0};   // asked for, then listened on
    std::atomic<bool> _ready{false};
    SimulatedVehicle* _vehicle = nullptr;   // the host's thread only
    QObject*          _context = nullptr;   // lives on the host's thread: calls queued to it
};
