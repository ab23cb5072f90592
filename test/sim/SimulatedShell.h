#pragma once

#include "MavlinkTypes.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>

class SimulatedVehicle;

// The system shell of a simulated vehicle, reached with SERIAL_CONTROL on
// the shell device (10). It collects the bytes the station sends and, for
// every complete command line, echoes the line and answers with the output a
// test scripted for that command: each piece of output goes out as one
// SERIAL_CONTROL reply (so a test can cut an escape sequence across messages;
// pieces above 70 bytes are split further). Messages for other devices are
// ignored. Listens to the vehicle's messageReceived, so it leaves the
// vehicle's responder free.
class SimulatedShell : public QObject
{
    Q_OBJECT

public:
    static constexpr uint8_t shellDevice = 10;

    explicit SimulatedShell(SimulatedVehicle* vehicle);

    // Output for a command (without its newline); unknown commands answer
    // "nsh: <command>: command not found".
    void setOutput(const QByteArray& command, const QList<QByteArray>& pieces) { _outputs.insert(command, pieces); }

    // Command lines received, in order, and the SERIAL_CONTROL messages with
    // their device, flags and count.
    QList<QByteArray> commands() const { return _commands; }
    struct Request { uint8_t device; uint8_t flags; uint8_t count; uint32_t baudrate; uint16_t timeout; int payloadLength; };
    QList<Request> requests() const { return _requests; }
    void clear() { _commands.clear(); _requests.clear(); }

    // Sends bytes from the shell as one reply (split at 70 bytes), each
    // message in a datagram of its own, or perDatagram messages to a
    // datagram as a router packs a fast stream.
    void sendOutput(const QByteArray& bytes, int perDatagram = 1);
    // SERIAL_CONTROL replies sent so far (clear() leaves it).
    int repliesSent() const { return _repliesSent; }

private:
    void _handle(const mavlink_message_t& message);

    SimulatedVehicle*                    _vehicle;
    QByteArray                           _pending;
    QHash<QByteArray, QList<QByteArray>> _outputs;
    QList<QByteArray>                    _commands;
    QList<Request>                       _requests;
    int                                  _repliesSent = 0;
};
