#pragma once

#include "UASInterface.h"

#include "MavlinkTypes.h"
#include "VntRateLimiter.h"

#include <QByteArray>
#include <QImage>
#include <QPointer>

class Vehicle;

// The vehicle's legacy companion: the vehicle hands it every message it
// receives. It turns LOG_ENTRY and LOG_DATA into logEntry and logData, and
// reassembles images sent with the image-transfer messages: a
// DATA_TRANSMISSION_HANDSHAKE announces size, packet count and bytes per
// packet, ENCAPSULATED_DATA packets fill the image by sequence number, and
// imageReady is emitted when as many packets as announced have arrived
// (packets are counted, not checked: a repeat counts again, a missing one
// leaves its bytes as they were).
//
// The announced sizes come from the vehicle: bytes per packet are capped at
// the 253 a packet holds, and a transfer of more than maxImageBytes is
// refused with a warning, so a vehicle cannot make the station read past a
// packet or grow the image without bound.
//
// GUI thread only.
class UAS : public UASInterface
{
    Q_OBJECT

public:
    // vehicle (not owned) may be null; messages of other system ids are ignored.
    UAS(int systemId, Vehicle* vehicle, QObject* parent = nullptr);

    int    uasId() const override { return _systemId; }
    qint64 uptime() const override;
    // MAV_CMD_START_RX_PAIR to the vehicle's default component (through the
    // command queue, errors shown); nothing once the vehicle is let go.
    void   pairRX(int rxType, int rxSubType) override;

    // The vehicle registry lets go of the vehicle when its deletion begins.
    void clearVehicle();

    // The finished image decoded by its announced type (PGM from raw 8-bit
    // grey pixels, or an encoded image file); an empty image when decoding
    // fails. After a successful decode the transfer is reset and the received
    // bytes are dropped; other types give back the previous image.
    QImage getImage();

    static constexpr int maxImageBytes   = 8 * 1024 * 1024;
    static constexpr int maxPacketBytes  = 253;   // data bytes one ENCAPSULATED_DATA holds
    static constexpr int maxLogDataBytes = 90;    // data bytes one LOG_DATA holds

    // The announced transfer, for tests and diagnostics.
    int imagePackets() const       { return _imagePackets; }
    int imageBytesReceived() const { return _imageBuffer.size(); }

public slots:
    virtual void receiveMessage(mavlink_message_t message);

signals:
    void imageReady(UASInterface* uas);

private:
    void _handleLogEntry(const mavlink_message_t& message);
    void _handleLogData(const mavlink_message_t& message);
    void _handleHandshake(const mavlink_message_t& message);
    void _handleImageData(const mavlink_message_t& message);
    void _resetTransfer();

    int               _systemId;
    QPointer<Vehicle> _vehicle;
    qint64            _startTime;

    int        _imageSize    = 0;
    int        _imagePackets = 0;   // 0: no transfer running
    int        _imagePayload = 0;
    int        _imageType    = 0;
    int        _imageWidth   = 0;
    int        _imageHeight  = 0;
    int        _packetsArrived = 0;
    QByteArray _imageBuffer;
    // A vehicle repeating a broken message must not flood the log.
    VntRateLimiter _logDataCutWarnings;
    VntRateLimiter _imageRefusedWarnings;
    QImage     _image;
};
