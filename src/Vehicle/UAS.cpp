/*
 * Passes the vehicle's log messages on as signals, rebuilds the images it sends, and queues the
 * receiver-pairing command. An image needs state between messages: the handshake sets size, packet
 * count and payload, data packets are copied into _imageBuffer, and the last counted packet emits
 * imageReady. A listener then calls getImage(), which decodes the buffer and keeps the result in
 * _image for later callers.
 */
#include "UAS.h"

#include "Vehicle.h"
#include "VntLoggingCategory.h"

#include "mavlink_msg_data_transmission_handshake.h"
#include "mavlink_msg_encapsulated_data.h"
#include "mavlink_msg_log_data.h"
#include "mavlink_msg_log_entry.h"

#include <QDateTime>

#include <algorithm>

VNT_LOGGING_CATEGORY(UASLog, "UASLog")

namespace {

constexpr int cmdStartRxPair = 500;   // MAV_CMD_START_RX_PAIR

// MAVLINK_DATA_STREAM_TYPE
constexpr int imageJpeg    = 1;
constexpr int imageBmp     = 2;
constexpr int imageRaw8U   = 3;
constexpr int imagePgm     = 5;
constexpr int imagePng     = 6;

// These limits bound the reads and copies of the message arrays below, so a MAVLink definition
// with other lengths must stop the build.
static_assert(UAS::maxPacketBytes == MAVLINK_MSG_ENCAPSULATED_DATA_FIELD_DATA_LEN, "packet size");
static_assert(UAS::maxLogDataBytes == MAVLINK_MSG_LOG_DATA_FIELD_DATA_LEN, "log data size");

} // namespace

UAS::UAS(int systemId, Vehicle* vehicle, QObject* parent)
    : UASInterface(parent)
    , _systemId(systemId)
    , _vehicle(vehicle)
    , _startTime(QDateTime::currentMSecsSinceEpoch())
{
}

qint64 UAS::uptime() const
{
    return _startTime == 0 ? 0 : QDateTime::currentMSecsSinceEpoch() - _startTime;
}

void UAS::clearVehicle()
{
    // A QPointer turns null by itself only when the QObject destructor runs; clearing it earlier
    // keeps pairRX() from using a vehicle that is already being torn down.
    _vehicle = nullptr;
}

void UAS::pairRX(int rxType, int rxSubType)
{
    if (_vehicle) {
        _vehicle->queueCommand(_vehicle->defaultComponentId(), cmdStartRxPair, true,
                               static_cast<float>(rxType), static_cast<float>(rxSubType));
    }
}

void UAS::receiveMessage(mavlink_message_t message)
{
    if (message.sysid != _systemId) {
        return;
    }
    switch (message.msgid) {
    case MAVLINK_MSG_ID_LOG_ENTRY:
        _handleLogEntry(message);
        break;
    case MAVLINK_MSG_ID_LOG_DATA:
        _handleLogData(message);
        break;
    case MAVLINK_MSG_ID_DATA_TRANSMISSION_HANDSHAKE:
        _handleHandshake(message);
        break;
    case MAVLINK_MSG_ID_ENCAPSULATED_DATA:
        _handleImageData(message);
        break;
    default:
        break;
    }
}

void UAS::_handleLogEntry(const mavlink_message_t& message)
{
    mavlink_log_entry_t entry;
    mavlink_msg_log_entry_decode(&message, &entry);
    emit logEntry(this, entry.time_utc, entry.size, entry.id, entry.num_logs, entry.last_log_num);
}

void UAS::_handleLogData(const mavlink_message_t& message)
{
    mavlink_log_data_t data;
    mavlink_msg_log_data_decode(&message, &data);
    // count comes from the vehicle: a receiver reading count bytes must
    // never run past the 90 the message holds.
    if (data.count > maxLogDataBytes) {
        // hit() decides only about the log line: a nonzero result is printed as the number of
        // times. The count is cut in either case.
        if (const qint64 times = _logDataCutWarnings.hit()) {
            qCWarning(UASLog) << "LOG_DATA count" << int(data.count) << "cut to" << maxLogDataBytes << "(" << times << "times )";
        }
        data.count = maxLogDataBytes;
    }
    // The pointer leads into the local struct, so receivers have to read or copy the bytes before
    // they return.
    emit logData(this, data.ofs, data.id, data.count, data.data);
}

void UAS::_handleHandshake(const mavlink_message_t& message)
{
    mavlink_data_transmission_handshake_t handshake;
    mavlink_msg_data_transmission_handshake_decode(&message, &handshake);

    // Compared as unsigned, before the cast to int: an announced size of 0xFFFFFFFF would become
    // -1 and pass a signed check.
    if (handshake.size > static_cast<uint32_t>(maxImageBytes)) {
        if (const qint64 times = _imageRefusedWarnings.hit()) {
            qCWarning(UASLog) << "Image transfer refused:" << handshake.size << "bytes announced, at most"
                              << maxImageBytes << "taken" << "(" << times << "times )";
        }
        // A refused handshake also ends a transfer already running, so its remaining packets are
        // ignored.
        _resetTransfer();
        _imageBuffer.clear();
        return;
    }

    _imageSize      = static_cast<int>(handshake.size);
    _imagePackets   = handshake.packets;
    _imagePayload   = std::min<int>(handshake.payload, maxPacketBytes);
    _imageType      = handshake.type;
    _imageWidth     = handshake.width;
    _imageHeight    = handshake.height;
    _packetsArrived = 0;
    // A new handshake starts the count over on what has arrived, but the
    // image never holds more than the new size.
    if (_imageBuffer.size() > _imageSize) {
        _imageBuffer.truncate(_imageSize);
    }
}

void UAS::_handleImageData(const mavlink_message_t& message)
{
    if (_imagePackets == 0) {
        _packetsArrived = 0;
        return;
    }

    mavlink_encapsulated_data_t data;
    mavlink_msg_encapsulated_data_decode(&message, &data);

    // Packet 3 with a payload of 253 starts at byte 759; in an image of 800 bytes its end is cut
    // from 1012 to 800 and 41 bytes are copied. A packet that starts at or past the image's end
    // copies nothing, yet is still counted below.
    const qint64 start = static_cast<qint64>(data.seqnr) * _imagePayload;
    const qint64 end   = std::min<qint64>(start + _imagePayload, _imageSize);
    if (end > start) {
        if (_imageBuffer.size() < end) {
            // Bytes of packets that have not arrived read as zero.
            _imageBuffer.append(static_cast<int>(end - _imageBuffer.size()), '\0');
        }
        std::copy(data.data, data.data + (end - start), _imageBuffer.data() + start);
    }

    if (++_packetsArrived >= _imagePackets) {
        // Closed before the signal, so further packets are ignored until the next handshake. The
        // buffer stays filled, because getImage() still has to decode it.
        _resetTransfer();
        emit imageReady(this);
    }
}

void UAS::_resetTransfer()
{
    _imagePackets   = 0;
    _packetsArrived = 0;
}

QImage UAS::getImage()
{
    // The buffer is emptied by the first decode: later callers (the vehicle
    // and whoever else listens to imageReady) get the decoded image.
    if (_imageBuffer.isEmpty() && !_image.isNull()) {
        return _image;
    }
    switch (_imageType) {
    case imageRaw8U: {
        if (_imageBuffer.isEmpty()) {
            qCDebug(UASLog) << "could not convertToPGM()";
            return QImage();
        }
        // Raw pixels carry no dimensions, so a binary PGM header goes in front: for 320 by 240 it
        // holds P5, 320 240 and the largest grey value 255, each on its own line.
        QByteArray pgm = QStringLiteral("P5\n%1 %2\n%3\n").arg(_imageWidth).arg(_imageHeight).arg(255).toLatin1();
        pgm.append(_imageBuffer);
        QImage image;
        if (!image.loadFromData(pgm, "PGM")) {
            qCDebug(UASLog) << "could not create extracted image";
            return QImage();
        }
        _image = image;
        break;
    }
    case imageJpeg:
    case imageBmp:
    case imagePgm:
    case imagePng: {
        QImage image;
        // Without a format argument Qt recognises the format from the data itself, so the four
        // encoded types can share this branch. A failure returns before the reset at the end,
        // which leaves the buffer and the previous _image as they were.
        if (!image.loadFromData(_imageBuffer)) {
            qCDebug(UASLog) << "Loading data from image buffer failed!";
            return QImage();
        }
        _image = image;
        break;
    }
    default:
        break;
    }

    _resetTransfer();
    _imageBuffer.clear();
    return _image;
}
