/*
 * Builds the byte frames sent to four kinds of gimbal pod and decodes the replies of two of them.
 * The builders keep nothing between calls, and each puts its checksum at the end of the frame. The
 * two parsers take one byte per call and hold their position in _state, so a reply may arrive
 * split over any number of reads. The result of a parser changes only when a frame passes its
 * check, so it must be read before the next good frame replaces it.
 */
#include "VntPodFrames.h"

#include <array>

namespace VntPodFrames {

namespace {

// Entry i is the CRC of the single byte i, shifted out bit by bit: for i = 1 the bit reaches the
// top after seven shifts and the eighth gives 0x1021.
std::array<quint16, 256> makeCrcTable()
{
    std::array<quint16, 256> table{};
    for (int i = 0; i < 256; i++) {
        quint16 crc = static_cast<quint16>(i << 8);
        for (int bit = 0; bit < 8; bit++) {
            crc = (crc & 0x8000) ? static_cast<quint16>((crc << 1) ^ 0x1021) : static_cast<quint16>(crc << 1);
        }
        table[static_cast<size_t>(i)] = crc;
    }
    return table;
}

void appendBigEndian16(QByteArray& bytes, quint16 value)
{
    bytes.append(static_cast<char>(value >> 8));
    bytes.append(static_cast<char>(value & 0xFF));
}

} // namespace

quint16 crc16(const char* data, int size)
{
    // Built once on the first call; the language makes this initialisation thread-safe.
    static const std::array<quint16, 256> table = makeCrcTable();
    quint16 crc = 0;
    for (int i = 0; i < size; i++) {
        const quint8 index = static_cast<quint8>((crc >> 8) ^ static_cast<quint8>(data[i]));
        crc = static_cast<quint16>((crc << 8) ^ table[index]);
    }
    return crc;
}

QByteArray skydroid(const char* text)
{
    // The text ends at its first zero byte, so a command cannot contain one. "AB" sums to 0x41 +
    // 0x42 = 0x83 and becomes "AB83".
    QByteArray bytes(text);
    quint32 sum = 0;
    for (const char c : bytes) {
        sum += static_cast<quint8>(c);
    }
    // number() drops a leading zero, so a sum of 0x105 gives "5" and is padded to "05"; the frame
    // needs both digits.
    bytes.append(QByteArray::number(sum & 0xFF, 16).toUpper().rightJustified(2, '0'));
    return bytes;
}

QByteArray inyyo(quint8 command1, quint8 command2, quint8 data1, quint8 data2)
{
    // The leading 0xFF is left out and the sum wraps at 256: commands 00 08 with data 00 20 give
    // 0x29.
    const quint8 sum = static_cast<quint8>(0x01 + command1 + command2 + data1 + data2);
    const char frame[7] = { char(0xFF), char(0x01), char(command1), char(command2), char(data1), char(data2), char(sum) };
    return QByteArray(frame, 7);
}

QByteArray viewlink(quint8 frameId, const QByteArray& data)
{
    QByteArray inner = QByteArrayLiteral("\x55\xAA\xDC");
    // The length counts itself, the id and the check byte besides the data: 14 data bytes give 17.
    inner.append(static_cast<char>(data.size() + 3));
    inner.append(static_cast<char>(frameId));
    inner.append(data);
    quint8 check = 0;
    // Starts at 3 to skip the fixed 55 AA DC; the length byte is the first one covered.
    for (int i = 3; i < inner.size(); i++) {
        check ^= static_cast<quint8>(inner.at(i));
    }
    inner.append(static_cast<char>(check));

    // Covers the whole inner frame with its xor byte, but neither EB 90 nor the outer length.
    quint32 sum = 0;
    for (const char c : inner) {
        sum += static_cast<quint8>(c);
    }
    QByteArray frame = QByteArrayLiteral("\xEB\x90");
    frame.append(static_cast<char>(inner.size()));
    frame.append(inner);
    frame.append(static_cast<char>(sum & 0xFF));
    return frame;
}

QByteArray viewlinkControl(quint8 gimbalCommand, quint16 p1, quint16 p2, quint16 p3, quint16 p4, quint16 cameraWord)
{
    QByteArray data;
    data.append(static_cast<char>(gimbalCommand));
    appendBigEndian16(data, p1);
    appendBigEndian16(data, p2);
    appendBigEndian16(data, p3);
    appendBigEndian16(data, p4);
    appendBigEndian16(data, cameraWord);
    data.append(3, '\0');
    return viewlink(0x30, data);
}

QByteArray viewlinkTrackSwitch()
{
    // The literal macro takes the size from the literal; built from a plain char pointer, the data
    // would end at the leading zero.
    return viewlink(0x1E, QByteArrayLiteral("\x00\x01\x00"));
}

QByteArray siyi(quint8 control, quint16 sequence, quint8 command, const QByteArray& data)
{
    QByteArray frame = QByteArrayLiteral("\x55\x66");
    frame.append(static_cast<char>(control));
    frame.append(static_cast<char>(data.size() & 0xFF));
    frame.append(static_cast<char>((data.size() >> 8) & 0xFF));
    frame.append(static_cast<char>(sequence & 0xFF));
    frame.append(static_cast<char>(sequence >> 8));
    frame.append(static_cast<char>(command));
    frame.append(data);
    // Taken over header and data together, before the CRC bytes themselves are appended.
    const quint16 crc = crc16(frame);
    frame.append(static_cast<char>(crc & 0xFF));
    frame.append(static_cast<char>(crc >> 8));
    return frame;
}

bool InyyoParser::feed(quint8 byte)
{
    switch (_state) {
    case 0:
        if (byte == 0xEE) {
            _sum   = 0xEE;
            _state = 1;
        }
        return false;
    case 1:
        if (byte == 0x01) {
            _sum += byte;
            _state = 2;
        } else {
            _state = 0;
        }
        return false;
    case 2:
        if (byte == 0x1D || byte == 0x18) {
            _sum += byte;
            // _end is the state in which the checksum is due: 28 for 0x1D, 23 for 0x18. States
            // from 3 up to it each take one payload byte.
            _end   = byte == 0x1D ? 3 + longPayload : 3 + shortPayload;
            _buffer.clear();
            _state = 3;
        } else {
            _state = 0;
        }
        return false;
    default:
        if (_state < _end) {
            _buffer.append(static_cast<char>(byte));
            _sum += byte;
            _state++;
            return false;
        }
        // Reset before the comparison, so a bad checksum also leaves the parser ready for a new
        // frame.
        _state = 0;
        if (byte == static_cast<quint8>(_sum & 0xFF)) {
            _payload = _buffer;
            return true;
        }
        return false;
    }
}

// _state is the index of the expected byte within the frame. With n data bytes, indices 8 to n + 7
// are data and n + 8 and n + 9 the CRC; with n = 0 the CRC follows the command at once.
bool SiyiParser::feed(quint8 byte)
{
    switch (_state) {
    case 0:
        if (byte == 0x55) {
            _frame = QByteArray(1, static_cast<char>(byte));
            _state = 1;
        }
        return false;
    case 1:
        if (byte == 0x66) {
            _frame.append(static_cast<char>(byte));
            _state = 2;
        } else {
            _state = 0;
        }
        return false;
    case 2:
    case 3:
    case 5:
    case 6:
        _frame.append(static_cast<char>(byte));
        if (_state == 3) {
            _length = byte;
        }
        _state++;
        return false;
    case 4:
        _frame.append(static_cast<char>(byte));
        // Only the low length byte counts; a frame longer than the buffer is dropped.
        _state = _length > maxDataBytes ? 0 : 5;
        return false;
    case 7:
        _frame.append(static_cast<char>(byte));
        _state = 8;
        return false;
    default:
        break;
    }

    if (_state < _length + 8) {
        _frame.append(static_cast<char>(byte));
        _state++;
        return false;
    }
    if (_state == _length + 8) {
        _crcLow = byte;
        _state++;
        return false;
    }
    _state = 0;
    const quint16 received = static_cast<quint16>(_crcLow | (byte << 8));
    // _frame holds everything but the two CRC bytes, the same range siyi() computes its CRC over.
    if (received != crc16(_frame)) {
        return false;
    }
    _command = static_cast<quint8>(_frame.at(7));
    _data    = _frame.mid(8);
    return true;
}

} // namespace VntPodFrames
