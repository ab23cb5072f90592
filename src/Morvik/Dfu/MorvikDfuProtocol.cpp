/*
 * Builds the download and status requests for one erase or one block on top of the transport it is
 * given. Both operations share one path: send the request, then let two status answers decide the
 * result. A block first moves the address pointer, and its data is not sent unless that step
 * completed.
 */
#include "MorvikDfuProtocol.h"

#include "MorvikDfuTransport.h"

#include <QThread>

#include <algorithm>

MorvikDfuProtocol::MorvikDfuProtocol(MorvikDfuTransport* transport, Sleep sleep)
    : _transport(transport)
    , _sleep(std::move(sleep))
{
    if (!_sleep) {
        _sleep = [](int msecs) { QThread::msleep(static_cast<unsigned long>(msecs)); };
    }
}

bool MorvikDfuProtocol::_command(uint8_t command, uint32_t address)
{
    // The command byte, then the address with its lowest byte first: an erase at 0x08020000 sends
    // 41 00 00 02 08.
    QByteArray payload(5, '\0');
    payload[0] = char(command);
    for (int i = 0; i < 4; ++i) {
        payload[1 + i] = char((address >> (8 * i)) & 0xFF);
    }
    // Judged by the status requests that follow, not by its own result.
    _transport->controlOut(requestDownload, 0, payload, requestTimeoutMsecs);
    return true;
}

bool MorvikDfuProtocol::_status(uint8_t& state)
{
    QByteArray reply;
    if (!_transport->controlIn(requestGetStatus, 0, 6, reply, requestTimeoutMsecs) || reply.size() < 6) {
        return false;
    }
    state      = uint8_t(reply[4]);
    // Bytes 1 to 3 form a 24-bit time, lowest byte first: 64 00 00 is 100 ms. The cap bounds the
    // wait in _downloadCompleted().
    _pollMsecs = std::min(int(uint8_t(reply[1]) | (uint8_t(reply[2]) << 8) | (uint8_t(reply[3]) << 16)), maxPollMsecs);
    return true;
}

bool MorvikDfuProtocol::_downloadCompleted()
{
    uint8_t state = 0;
    if (!_status(state) || state != stateDownloadBusy) {
        return false;
    }
    if (_pollMsecs > 0) {
        _sleep(_pollMsecs);
    }
    return _status(state) && (state == stateDownloadSync || state == stateDownloadIdle);
}

bool MorvikDfuProtocol::erase(uint32_t address)
{
    _command(commandErase, address);
    return _downloadCompleted();
}

bool MorvikDfuProtocol::writeBlock(uint32_t address, const QByteArray& data)
{
    _command(commandSetAddress, address);
    if (!_downloadCompleted()) {
        return false;
    }
    _transport->controlOut(requestDownload, dataBlockNumber, data, requestTimeoutMsecs);
    return _downloadCompleted();
}
