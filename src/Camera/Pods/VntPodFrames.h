#pragma once

#include <QByteArray>
#include <QtGlobal>

// Byte formats of the gimbal pods driven over their own TCP link, and the
// readers of their replies. Pure functions and small state machines: no
// sockets, no timers, usable from any thread.
//
//   Skydroid: ASCII command text followed by two upper-case hexadecimal
//             digits of the byte sum.
//   INYYO:    FF 01 c1 c2 d1 d2 sum (Pelco-D layout), replies EE 01 1D/18 ...
//   Viewlink: EB 90 L, inner frame 55 AA DC n id data xor, outer byte sum.
//   SIYI:     55 66 ctrl len(le16) seq(le16) cmd data crc16(le), XMODEM CRC.
namespace VntPodFrames {

// CRC-16/XMODEM (polynomial 0x1021, initial 0, no reflection, no final XOR),
// table driven.
quint16 crc16(const char* data, int size);
inline quint16 crc16(const QByteArray& bytes) { return crc16(bytes.constData(), bytes.size()); }

// The command text with its checksum digits appended.
QByteArray skydroid(const char* text);

// One seven-byte INYYO frame.
QByteArray inyyo(quint8 command1, quint8 command2, quint8 data1, quint8 data2);

// One Viewlink frame: the inner frame with id and data, wrapped.
QByteArray viewlink(quint8 frameId, const QByteArray& data);
// The gimbal, camera and tracking block (frame 0x30); parameters and the
// camera word are written high byte first, the three tracking bytes are 0.
QByteArray viewlinkControl(quint8 gimbalCommand, quint16 p1 = 0, quint16 p2 = 0, quint16 p3 = 0, quint16 p4 = 0,
                           quint16 cameraWord = 0);
// The tracking switch frame (0x1E, 00 01 00).
QByteArray viewlinkTrackSwitch();

// One SIYI frame.
QByteArray siyi(quint8 control, quint16 sequence, quint8 command, const QByteArray& data = QByteArray());

// Reads INYYO replies byte by byte: EE 01, then 0x1D (25 payload bytes) or
// 0x18 (20 payload bytes), then a checksum over everything before it.
class InyyoParser
{
public:
    static constexpr int longPayload  = 25;
    static constexpr int shortPayload = 20;

    // True when byte completed a frame with a good checksum; its payload is
    // then payload() (25 or 20 bytes).
    bool feed(quint8 byte);
    const QByteArray& payload() const { return _payload; }
    void reset() { _state = 0; }

private:
    int        _state = 0;
    int        _end   = 0;
    quint32    _sum   = 0;
    QByteArray _buffer;
    QByteArray _payload;
};

// Reads SIYI replies byte by byte. The frame buffer holds 64 bytes: a frame
// announcing more than 56 data bytes is dropped. Only the low byte of the
// length is used.
class SiyiParser
{
public:
    static constexpr int maxDataBytes = 56;

    // True when byte completed a frame whose CRC matched; command() and
    // data() then describe it.
    bool feed(quint8 byte);
    quint8            command() const { return _command; }
    const QByteArray& data() const    { return _data; }
    void reset() { _state = 0; }

private:
    int        _state  = 0;
    int        _length = 0;
    quint8     _crcLow = 0;
    quint8     _command = 0;
    QByteArray _frame;
    QByteArray _data;
};

} // namespace VntPodFrames
