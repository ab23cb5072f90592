/*
 * Turns a stream of numbered packets into a log file. create opens the file and makes its list
 * entry, processStreamData takes the packets, and close writes what is still whole. A packet
 * passes the sequence check first, then the header, dropout handling and splitting into messages;
 * an incomplete tail waits in _ulogMessage for later packets. All bytes go through _writeData,
 * which keeps the size count and raises _error.
 */
#include "MAVLinkLogProcessor.h"
#include "MAVLinkLogFiles.h"
#include "MAVLinkLogManager.h"

#include <QtEndian>

#include <algorithm>

MAVLinkLogProcessor::~MAVLinkLogProcessor()
{
    close();
}

QString MAVLinkLogProcessor::logFileName(const QString& folder, int vehicleId, const QDateTime& localTime)
{
    return QStringLiteral("%1/%2-%3%4").arg(folder)
        .arg(vehicleId, 3, 10, QLatin1Char('0'))
        .arg(localTime.toString(QStringLiteral("yyyy-MM-dd-hh-mm-ss-zzz")), QString::fromLatin1(MAVLinkLogManager::ulogExtension));
}

bool MAVLinkLogProcessor::create(MAVLinkLogManager* manager, const QString& folder, int vehicleId, const QDateTime& localTime)
{
    _fileName = logFileName(folder, vehicleId, localTime);
    _fd.setFileName(_fileName);
    if (!_fd.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    _record = new MAVLinkLogFiles(manager, _fileName, true);
    _record->setWriting(true);
    // -1 lies outside the 16-bit range, so the first packet is accepted whatever its number.
    _sequence = -1;
    return true;
}

void MAVLinkLogProcessor::close()
{
    if (_fd.isOpen()) {
        // A message is held back until the next one is seen to start; at the
        // end of the stream what is whole of it still belongs in the log.
        _writeCompleteMessages(_ulogMessage);
        _ulogMessage.clear();
        _fd.close();
    }
}

void MAVLinkLogProcessor::_writeData(const QByteArray& bytes)
{
    // After a failed write, the remaining writes for the same packet are skipped.
    if (_error || bytes.isEmpty()) {
        return;
    }
    const qint64 written = _fd.write(bytes);
    if (written != bytes.size()) {
        _error = true;
        qCDebug(MAVLinkLogManagerLog) << "File IO error:" << bytes.size() << "bytes into" << _fileName;
        return;
    }
    _written += static_cast<uint32_t>(written);
    if (_record) {
        _record->setSize(_written);
    }
}

void MAVLinkLogProcessor::_writeCompleteMessages(QByteArray& bytes)
{
    while (bytes.size() > 2) {
        // The little-endian size field leaves out its own two bytes and the type byte: a field of
        // 5 means 8 bytes in all. Even a size of 0 gives 3, so the loop always advances.
        const int length = qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(bytes.constData())) + 3;
        if (bytes.size() < length) {
            break;
        }
        _writeData(bytes.left(length));
        bytes.remove(0, length);
    }
}

bool MAVLinkLogProcessor::processStreamData(uint16_t sequence, uint8_t firstMessage, QByteArray data)
{
    _error = false;
    int drops = 0;

    if (_sequence < 0) {
        _sequence = sequence;
    } else if (sequence == _sequence) {
        return true;   // a repeat
    } else if (sequence > _sequence) {
        // With 2 as the last number, 65534 is 65532 ahead and so counts as old.
        if (sequence - _sequence > 32768) {
            return true;   // from before the counter wrapped
        }
        // 13 after 10 means two lost packets, 11 and 12.
        drops = sequence - _sequence - 1;
        _sequence = sequence;
    } else {
        if (_sequence - sequence <= 32768) {
            return true;   // late
        }
        // 1 after 65534 gives 2, for the lost 65535 and 0; 0 after 65535 gives none.
        drops = sequence - _sequence + 65535;   // the counter wrapped
        _sequence = sequence;
    }

    if (!_gotHeader) {
        if (data.size() < headerBytes) {
            qCWarning(MAVLinkLogManagerLog) << "Corrupt log header. Canceling log download.";
            return false;
        }
        _writeData(data.left(headerBytes));
        data.remove(0, headerBytes);
        _gotHeader = true;
    }

    if (drops > 0) {
        // Three lost packets give 30 ms, forty are capped at 250 ms.
        const quint16 duration = static_cast<quint16>(std::min(drops, maxDropoutPackets) * msPerDroppedPacket);
        QByteArray dropout(5, '\0');
        dropout[0] = 0x02;
        dropout[1] = 0x00;
        dropout[2] = 'O';
        qToLittleEndian<quint16>(duration, reinterpret_cast<uchar*>(dropout.data() + 3));
        _writeData(dropout);
        // What was whole of the pending message goes out; the torn rest is lost.
        _writeCompleteMessages(_ulogMessage);
        _ulogMessage.clear();
        if (firstMessage == noMessageStart) {
            return !_error;
        }
        data.remove(0, firstMessage);
        firstMessage = 0;
    } else if (firstMessage == noMessageStart && !_ulogMessage.isEmpty()) {
        _ulogMessage.append(data);
        return true;
    }

    // The bytes before firstMessage finish the held message. After a gap nothing is held, so this
    // step is passed over.
    if (!_ulogMessage.isEmpty()) {
        _writeData(_ulogMessage);
        _writeData(data.left(firstMessage));
        _ulogMessage.clear();
        if (firstMessage > 0) {
            data.remove(0, firstMessage);
        }
    }

    _writeCompleteMessages(data);
    _ulogMessage = data;
    return !_error;
}
