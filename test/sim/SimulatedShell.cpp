/*
 * Plays a line-based console over SERIAL_CONTROL. Bytes from the station gather in a pending
 * buffer across messages; a newline completes a command, which is recorded, echoed and then looked
 * up by its exact text among the scripted outputs. Replies share one chunking routine that tests
 * can also call directly, and leave through the vehicle's own framing and sending.
 */
#include "SimulatedShell.h"

#include "SimulatedVehicle.h"
#include "VntMavlink.h"

#include <cstring>

SimulatedShell::SimulatedShell(SimulatedVehicle* vehicle)
    : QObject(vehicle)
    , _vehicle(vehicle)
{
    connect(vehicle, &SimulatedVehicle::messageReceived, this, &SimulatedShell::_handle);
}

void SimulatedShell::sendOutput(const QByteArray& bytes, int perDatagram)
{
    // Frames gather here until perDatagram of them are packed. With 150 bytes and perDatagram 2,
    // the chunks of 70, 70 and 10 bytes leave as one datagram of two frames and one of a single
    // frame.
    QByteArray datagram;
    int inDatagram = 0;
    for (int at = 0; at < bytes.size(); at += 70) {
        const QByteArray chunk = bytes.mid(at, 70);
        mavlink_serial_control_t reply;
        std::memset(&reply, 0, sizeof(reply));
        reply.device = shellDevice;
        reply.flags  = 1;  // SERIAL_CONTROL_FLAG_REPLY
        reply.count  = uint8_t(chunk.size());
        std::memcpy(reply.data, chunk.constData(), size_t(chunk.size()));
        datagram += _vehicle->frame(MAVLINK_MSG_ID_SERIAL_CONTROL, SimulatedVehicle::payloadOf(reply));
        _repliesSent++;
        if (++inDatagram >= perDatagram) {
            _vehicle->send(datagram);
            datagram.clear();
            inDatagram = 0;
        }
    }
    if (!datagram.isEmpty()) {
        _vehicle->send(datagram);
    }
}

void SimulatedShell::_handle(const mavlink_message_t& message)
{
    if (message.msgid != MAVLINK_MSG_ID_SERIAL_CONTROL) {
        return;
    }
    mavlink_serial_control_t control;
    mavlink_msg_serial_control_decode(&message, &control);
    // Logged before the device check, so requests() also shows messages for other devices.
    _requests.append({ control.device, control.flags, control.count, control.baudrate, control.timeout, message.len });
    if (control.device != shellDevice) {
        return;
    }
    // The clamp keeps the copy inside the 70-byte data field whatever count says.
    _pending.append(reinterpret_cast<const char*>(control.data), qMin<int>(control.count, 70));
    int newline;
    while ((newline = _pending.indexOf('\n')) >= 0) {
        const QByteArray command = _pending.left(newline);
        _pending.remove(0, newline + 1);
        _commands.append(command);
        sendOutput(command + "\n");
        const auto found = _outputs.constFind(command);
        if (found == _outputs.constEnd()) {
            sendOutput("nsh: " + command + ": command not found\n");
        } else {
            for (const QByteArray& piece : *found) {
                sendOutput(piece);
            }
        }
    }
}
