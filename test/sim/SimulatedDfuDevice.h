#pragma once

#include "MorvikDfuTransport.h"

#include <QByteArray>
#include <QList>
#include <QMutex>

#include <cstdint>

// A board in ST's DfuSe bootloader behind the updater's transport: the DFU
// 1.1 states, the commands 0x21 (set address pointer) and 0x41 (erase the
// 128 KB sector holding an address), 2 MiB of flash from 0x08000000 that an
// erase sets to 0xFF and that refuses to be programmed over unerased bytes,
// and faults a test switches on. Every request is logged. Used from the
// updater's worker thread while the test reads it: guarded by a mutex.
class SimulatedDfuDevice : public MorvikDfuTransport
{
public:
    static constexpr uint32_t flashStart = 0x08000000;
    static constexpr int      flashBytes = 2 * 1024 * 1024;
    static constexpr int      sectorBytes = 0x20000;

    // DFU 1.1 bState values.
    enum State : uint8_t {
        DfuIdle         = 2,
        DownloadSync    = 3,
        DownloadBusy    = 4,
        DownloadIdle    = 5,
        DfuError        = 10,
    };

    struct Request {
        bool       in      = false;
        uint8_t    request = 0;
        uint16_t   value   = 0;
        int        length  = 0;
        QByteArray data;          // host-to-device data
        int        timeoutMsecs = 0;
    };

    SimulatedDfuDevice();

    // Faults.
    void setPresent(bool present);                  // absent: open() fails
    void setOpenFails(bool fails);
    void setDeviceDescriptorLength(int length);     // 18 normally
    void setConfigurations(int count, int failingIndex = -1);
    void setSilent(bool silent);                    // every control transfer times out
    // Silent from the n-th control transfer on (1-based; 0: never).
    void setSilentFrom(int request);
    // The status after the n-th download (1-based) reports this state
    // instead of busy (0: never).
    void setStateAfterDownload(int download, uint8_t state);
    void setPollTimeout(int msecs);

    // What the board holds and what it was asked.
    QByteArray flash() const;
    QList<Request> requests() const;
    void clearRequests();
    int  openCount() const;
    QList<int> erasedSectors() const;

    bool open() override;
    void close() override;
    bool isOpen() const override;
    bool deviceDescriptor(QByteArray& descriptor) override;
    bool configurationDescriptor(int index, QByteArray& descriptor) override;
    bool controlOut(uint8_t request, uint16_t value, const QByteArray& data, int timeoutMsecs) override;
    bool controlIn(uint8_t request, uint16_t value, int length, QByteArray& data, int timeoutMsecs) override;

private:
    void _execute();

    mutable QMutex _mutex;
    QByteArray     _flash;
    QList<Request> _requests;
    QList<int>     _erased;
    bool    _present = true;
    bool    _openFails = false;
    bool    _open = false;
    bool    _silent = false;
    int     _silentFrom = 0;
    int     _descriptorLength = 18;
    int     _configurations = 1;
    int     _failingConfiguration = -1;
    int     _faultDownload = 0;
    uint8_t _faultState = 0;
    int     _downloads = 0;
    int     _pollMsecs = 0;
    int     _opens = 0;

    uint8_t    _state  = DfuIdle;
    uint8_t    _status = 0;
    uint32_t   _pointer = flashStart;
    bool       _pending = false;     // a download waits for the status request that runs it
    uint16_t   _pendingBlock = 0;
    QByteArray _pendingData;
};
