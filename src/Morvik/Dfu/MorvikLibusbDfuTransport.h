#pragma once

#include "MorvikDfuTransport.h"

#include <QList>
#include <QPair>
#include <QString>

struct libusb_context;
struct libusb_device_handle;

// The DFU transport over libusb-1.0. Only an interface in DFU mode (class
// 0xFE, subclass 1, protocol 2) of a board whose vendor and product ids are
// accepted is taken, so that no other USB device gets the firmware. The
// accepted ids come from the setting "MorvikFirmwareUpdateController/
// dfuDeviceIds" ("vvvv:pppp" in hexadecimal, comma separated; "0483:DF11",
// ST's DFU bootloader, when unset). Needs no root: tools/ holds a udev rule
// that gives the logged-in user access to the bootloader.
class MorvikLibusbDfuTransport : public MorvikDfuTransport
{
public:
    using DeviceIds = QList<QPair<uint16_t, uint16_t>>;

    // The ids of the setting; reads the settings file (GUI thread).
    static DeviceIds acceptedIds();
    static DeviceIds parseIds(const QString& text);

    explicit MorvikLibusbDfuTransport(const DeviceIds& accepted);
    ~MorvikLibusbDfuTransport() override;

    bool open() override;
    void close() override;
    bool isOpen() const override { return _handle != nullptr; }
    bool deviceDescriptor(QByteArray& descriptor) override;
    bool configurationDescriptor(int index, QByteArray& descriptor) override;
    bool controlOut(uint8_t request, uint16_t value, const QByteArray& data, int timeoutMsecs) override;
    bool controlIn(uint8_t request, uint16_t value, int length, QByteArray& data, int timeoutMsecs) override;

private:
    bool _descriptor(uint8_t type, uint8_t index, int length, QByteArray& descriptor);

    DeviceIds             _accepted;
    libusb_context*       _context   = nullptr;
    libusb_device_handle* _handle    = nullptr;
    int                   _interface = 0;
    bool                  _initFailed = false;
};
