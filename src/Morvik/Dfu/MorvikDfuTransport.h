#pragma once

#include <QByteArray>

#include <cstdint>

// The USB side of the DFU updater: one board in its DFU bootloader, reached
// through class requests to its DFU interface. Implementations: libusb for a
// real board, a simulated DfuSe device in the tests. Used from one thread at
// a time (the updater's worker thread).
class MorvikDfuTransport
{
public:
    virtual ~MorvikDfuTransport() = default;

    // Opens the first device that matches (a DFU-mode interface of an
    // accepted board). False when none is there or it cannot be opened.
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // The 18-byte device descriptor and a configuration descriptor (at most
    // 512 bytes) by index. False when the device does not answer.
    virtual bool deviceDescriptor(QByteArray& descriptor) = 0;
    virtual bool configurationDescriptor(int index, QByteArray& descriptor) = 0;

    // One class request to the DFU interface, host to device (type 0x21) with
    // data, or device to host (type 0xA1) reading length bytes. False on any
    // failure, including no answer within timeoutMsecs.
    virtual bool controlOut(uint8_t request, uint16_t value, const QByteArray& data, int timeoutMsecs) = 0;
    virtual bool controlIn(uint8_t request, uint16_t value, int length, QByteArray& data, int timeoutMsecs) = 0;
};
