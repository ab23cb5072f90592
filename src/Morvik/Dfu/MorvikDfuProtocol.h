#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>

class MorvikDfuTransport;

// The DFU 1.1 requests with ST's DfuSe commands that erase a flash sector and
// program one block, judged by the bState of the status requests only. No
// CLRSTATUS, ABORT, zero-length download or detach is ever sent: after a
// failure the board stays in the DFU state it reached.
class MorvikDfuProtocol
{
public:
    static constexpr uint8_t  requestDownload   = 1;     // DFU_DNLOAD
    static constexpr uint8_t  requestGetStatus  = 3;     // DFU_GETSTATUS
    static constexpr uint8_t  commandSetAddress = 0x21;
    static constexpr uint8_t  commandErase      = 0x41;
    static constexpr uint16_t dataBlockNumber   = 2;     // data lands at the address pointer
    static constexpr uint8_t  stateDownloadSync = 3;
    static constexpr uint8_t  stateDownloadBusy = 4;
    static constexpr uint8_t  stateDownloadIdle = 5;
    // Every control transfer gives up after this long.
    static constexpr int      requestTimeoutMsecs = 5000;
    // The longest bwPollTimeout honoured between status requests.
    static constexpr int      maxPollMsecs        = 5000;

    // Waits the given milliseconds between status requests; the tests pass
    // their own to see the waits without taking them.
    using Sleep = std::function<void(int msecs)>;

    explicit MorvikDfuProtocol(MorvikDfuTransport* transport, Sleep sleep = Sleep());

    // Erases the sector that holds address.
    bool erase(uint32_t address);
    // Sets the address pointer to address and downloads data (at most 1024 bytes).
    bool writeBlock(uint32_t address, const QByteArray& data);

private:
    bool _command(uint8_t command, uint32_t address);
    // DFU_GETSTATUS; false when it fails. The device's poll time-out is waited
    // after a busy answer, as DFU 1.1 asks.
    bool _status(uint8_t& state);
    // The busy answer and then sync or idle, as every download must give.
    bool _downloadCompleted();

    MorvikDfuTransport* _transport;
    Sleep               _sleep;
    int                 _pollMsecs = 0;
};
