/*
 * Turns pod actions such as moving the gimbal, taking a photo or zooming into the byte frames a
 * particular camera pod understands. familyOf() maps a model name to a family, and each action
 * switches on _family to pick command codes and data, which VntPodFrames packs into frames.
 * Nothing is sent from here: actions return a list of frames in sending order, and an empty list
 * means there is nothing to send for that family or argument. Most actions are const;
 * gimbalMotion() and startZoom() are not, because they advance a sequence number or zoom state
 * kept between calls.
 */
#include "VntPodCommands.h"

#include "VntPodFrames.h"

#include <cmath>

namespace {

using Frames = QList<QByteArray>;

// Drops the fraction, then keeps the low eight bits, so 300.7 becomes 300 and then 0x2C. The step
// through qint64 matters because converting a double above 255 straight to quint8 is undefined in
// C++.
quint8 lowByte(double value)
{
    return static_cast<quint8>(static_cast<qint64>(value) & 0xFF);
}

} // namespace

// The match is exact and case-sensitive, so these strings must stay spelled as the stored model
// names are, odd spelling included. Any other name, an empty one too, gives NoPod, for which the
// actions return no frames.
VntPodCommands::Family VntPodCommands::familyOf(const QString& modelName)
{
    if (modelName == QLatin1String("SkydroidCameral-3Axis")) {
        return Skydroid3Axis;
    }
    if (modelName == QLatin1String("INYYO")) {
        return Inyyo;
    }
    if (modelName == QLatin1String("Viewling")) {
        return Viewlink;
    }
    if (modelName == QLatin1String("A8MINI")) {
        return Siyi;
    }
    return NoPod;
}

Frames VntPodCommands::gimbalUp() const
{
    switch (_family) {
    case Skydroid3Axis: return { VntPodFrames::skydroid("#TPUG2wPTZ02") };
    case Inyyo:         return { VntPodFrames::inyyo(0x10, 0x01, 0x00, 0x00) };
    default:            return {};
    }
}

Frames VntPodCommands::gimbalDown() const
{
    switch (_family) {
    case Skydroid3Axis: return { VntPodFrames::skydroid("#TPUG2wPTZ01") };
    case Inyyo:         return { VntPodFrames::inyyo(0x10, 0x01, 0xEE, 0xFF) };
    case Viewlink:      return { VntPodFrames::viewlinkControl(0x12) };
    // QByteArrayLiteral takes its size from the literal, so all four bytes are kept; building the
    // array from a plain char pointer would stop at the leading zero.
    case Siyi:          return { VntPodFrames::siyi(0x01, 0, 0x0E, QByteArrayLiteral("\x00\x00\xFF\xA6")) };
    default:            return {};
    }
}

Frames VntPodCommands::gimbalCenter() const
{
    switch (_family) {
    case Skydroid3Axis: return { VntPodFrames::skydroid("#TPUG2wPTZ05") };
    case Inyyo:         return { VntPodFrames::inyyo(0x13, 0x03, 0x00, 0x00) };
    case Viewlink:      return { VntPodFrames::viewlinkControl(0x04) };
    case Siyi:          return { VntPodFrames::siyi(0x01, 0, 0x08, QByteArrayLiteral("\x01")) };
    default:            return {};
    }
}

void VntPodCommands::siyiRateBytes(float pitchRate, float yawRate, qint8& pitchByte, qint8& yawByte)
{
    const float pitch = qBound(-15.0f, pitchRate, 15.0f);
    const float yaw   = qBound(-15.0f, yawRate, 15.0f);
    pitchByte = static_cast<qint8>(static_cast<int>(pitch));
    yawByte   = static_cast<qint8>(static_cast<int>(-yaw));
}

// Only the Inyyo branch uses speed; the other families work from the two rates alone.
Frames VntPodCommands::gimbalMotion(float pitchRate, float yawRate, double speed)
{
    switch (_family) {
    case Skydroid3Axis: {
        // Only the direction counts here, not the size of the rate. A rate from -10 to 10
        // inclusive adds no frame, so the list holds zero, one or two frames, yaw before pitch.
        Frames frames;
        if (yawRate > 10) {
            frames << VntPodFrames::skydroid("#TPUG2wGSYF0");
        } else if (yawRate < -10) {
            frames << VntPodFrames::skydroid("#TPUG2wGSY10");
        }
        if (pitchRate > 10) {
            frames << VntPodFrames::skydroid("#TPUG2wGSP10");
        } else if (pitchRate < -10) {
            frames << VntPodFrames::skydroid("#TPUG2wGSPF0");
        }
        return frames;
    }
    case Inyyo: {
        // The rates are scaled in single precision, the speed factor in double.
        const double p = static_cast<double>(pitchRate * 1.8f) * speed;
        const double y = static_cast<double>(yawRate * 1.8f) * speed;
        // One frame carries one axis, and pitch wins: yaw is sent only when the scaled pitch is
        // exactly zero. The direction goes into the second byte and the size, without sign, into
        // the byte of its axis. Pitch -20 at speed 0.5 gives -18, sent as 0x10 with 0x12 in the
        // last byte.
        if (p == 0.0) {
            if (y == 0.0) {
                return { VntPodFrames::inyyo(0x00, 0x00, 0x00, 0x00) };
            }
            return { VntPodFrames::inyyo(0x00, y > 0 ? 0x04 : 0x02, lowByte(std::fabs(y)), 0x00) };
        }
        return { VntPodFrames::inyyo(0x00, p > 0 ? 0x08 : 0x10, 0x00, lowByte(std::fabs(p))) };
    }
    case Viewlink: {
        // Only two exact zeros take this branch. A rate of 0.5 goes on to the motion frame below,
        // where dropping the fraction makes its value 0.
        if (pitchRate == 0.0f && yawRate == 0.0f) {
            return { VntPodFrames::viewlinkControl(0x0D, 0, 1500, 0, 1500) };
        }
        // The fraction is dropped before the multiplication, so values move in steps of 15.
        // Negative results wrap to two's complement: yaw 4.8 becomes -4, then -60, sent as 0xFFC4.
        const quint16 yawValue   = static_cast<quint16>(15 * static_cast<int>(-yawRate));
        const quint16 pitchValue = static_cast<quint16>(15 * static_cast<int>(pitchRate));
        // The frame that stopTracking() sends goes ahead of the motion frame, so the order of the
        // list matters.
        return { VntPodFrames::viewlinkTrackSwitch(), VntPodFrames::viewlinkControl(0x01, yawValue, pitchValue) };
    }
    case Siyi: {
        qint8 pitchByte = 0;
        qint8 yawByte   = 0;
        siyiRateBytes(pitchRate, yawRate, pitchByte, yawByte);
        // The test uses the limited rates, not the truncated bytes: a rate of 0.4 has a zero byte
        // but still takes the path below. Only this zero-rate frame advances _siyiSequence, which
        // wraps from 65535 to 0; other motion frames carry sequence 0.
        if (qBound(-15.0f, pitchRate, 15.0f) == 0.0f && qBound(-15.0f, yawRate, 15.0f) == 0.0f) {
            _siyiSequence = static_cast<quint16>(_siyiSequence + 1);
            return { VntPodFrames::siyi(0x00, _siyiSequence, 0x07, QByteArray(2, '\0')) };
        }
        QByteArray data;
        // Yaw comes first in the data, the reverse of the order in which siyiRateBytes() hands the
        // values back.
        data.append(static_cast<char>(yawByte));
        data.append(static_cast<char>(pitchByte));
        return { VntPodFrames::siyi(0x00, 0, 0x07, data) };
    }
    default:
        return {};
    }
}

Frames VntPodCommands::takePhoto() const
{
    switch (_family) {
    case Skydroid3Axis: return { VntPodFrames::skydroid("#TPUD2wCAP01") };
    case Inyyo:         return { VntPodFrames::inyyo(0x12, 0x00, 0x00, 0x00) };
    case Viewlink:      return { VntPodFrames::viewlinkControl(0x0F, 0, 0, 0, 0, 0x04D0) };
    // Command 0x0C is shared by photo, recording and yawMode(); the data byte alone tells them
    // apart.
    case Siyi:          return { VntPodFrames::siyi(0x01, 0, 0x0C, QByteArrayLiteral("\x00")) };
    default:            return {};
    }
}

// For Siyi this is the same toggle frame that stopVideo() sends, so a second start would end the
// recording. No recording state is kept here; the caller has to know it.
Frames VntPodCommands::startVideo() const
{
    switch (_family) {
    case Skydroid3Axis: return { VntPodFrames::skydroid("#TPUD2wREC01") };
    case Inyyo:         return { VntPodFrames::inyyo(0x12, 0x01, 0x00, 0x00) };
    case Viewlink:      return { VntPodFrames::viewlinkControl(0x0F, 0, 0, 0, 0, 0x0510) };
    case Siyi:          return { VntPodFrames::siyi(0x01, 0, 0x0C, QByteArrayLiteral("\x02")) };
    default:            return {};
    }
}

Frames VntPodCommands::stopVideo() const
{
    switch (_family) {
    case Skydroid3Axis: return { VntPodFrames::skydroid("#TPUD2wREC00") };
    case Inyyo:         return { VntPodFrames::inyyo(0x12, 0x02, 0x00, 0x00) };
    case Viewlink:      return { VntPodFrames::viewlinkControl(0x0F, 0, 0, 0, 0, 0x0550) };
    // The SIYI pod toggles recording with one frame.
    case Siyi:          return { VntPodFrames::siyi(0x01, 0, 0x0C, QByteArrayLiteral("\x02")) };
    default:            return {};
    }
}

Frames VntPodCommands::videoMode(int mode) const
{
    // Keeps mode within the four-entry tables below, which are indexed without a further check.
    if (mode < 0 || mode > 3) {
        return {};
    }
    switch (_family) {
    case Inyyo: {
        static const quint8 values[4] = { 2, 3, 1, 0 };
        return { VntPodFrames::inyyo(0x14, 0x00, values[mode], 0x00) };
    }
    case Viewlink: {
        QByteArray data(1, '\0');
        data.append(static_cast<char>(mode + 1));
        return { VntPodFrames::viewlink(0x1C, data) };
    }
    case Siyi: {
        static const char values[4] = { 0x03, 0x07, 0x00, 0x02 };
        return { VntPodFrames::siyi(0x01, 0, 0x11, QByteArray(1, values[mode])) };
    }
    default:
        return {};
    }
}

Frames VntPodCommands::irColor(int index) const
{
    if (index < 0 || index > 3) {
        return {};
    }
    switch (_family) {
    case Inyyo:
        return { VntPodFrames::inyyo(0x15, 0x00, static_cast<quint8>(index), 0x00) };
    case Viewlink: {
        static const quint8 palettes[4] = { 0x0E, 0x0F, 0x12, 0x12 };
        const quint8 b = palettes[index];
        QByteArray data;
        // The palette number is shifted left by six bits and sent high byte first: 0x0E becomes
        // 0x0380, sent as 03 80. The low six bits, where videoMode() puts its value for the same
        // 0x1C command, stay zero.
        data.append(static_cast<char>(b >> 2));
        data.append(static_cast<char>((b << 6) & 0xFF));
        return { VntPodFrames::viewlink(0x1C, data) };
    }
    default:
        return {};
    }
}

Frames VntPodCommands::yawMode(int index) const
{
    switch (_family) {
    case Inyyo:
        return { index == 0 ? VntPodFrames::inyyo(0x13, 0x00, 0x00, 0x00) : VntPodFrames::inyyo(0x13, 0x01, 0x00, 0x00) };
    case Viewlink:
        return { VntPodFrames::viewlinkControl(index == 0 ? 0x03 : 0x0A) };
    case Siyi: {
        static const char values[3] = { 0x04, 0x03, 0x05 };
        // Only Siyi looks its value up in a table, so only it needs the range check; for Inyyo and
        // Viewlink any index other than 0 selects the second mode.
        if (index < 0 || index > 2) {
            return {};
        }
        return { VntPodFrames::siyi(0x01, 0, 0x0C, QByteArray(1, values[index])) };
    }
    default:
        return {};
    }
}

Frames VntPodCommands::stopTracking() const
{
    switch (_family) {
    case Inyyo:    return { VntPodFrames::inyyo(0x11, 0x01, 0x00, 0x00) };
    case Viewlink: return { VntPodFrames::viewlinkTrackSwitch() };
    default:       return {};
    }
}

// Inyyo has one byte for each coordinate, so only the low byte goes out and 300 would be sent as
// 44. Viewlink gets 16 bits each, high byte first: 640 is sent as 02 80.
Frames VntPodCommands::trackPoint(int x, int y) const
{
    switch (_family) {
    case Inyyo:
        return { VntPodFrames::inyyo(0x11, 0x00, static_cast<quint8>(x & 0xFF), static_cast<quint8>(y & 0xFF)) };
    case Viewlink: {
        QByteArray data = QByteArrayLiteral("\x00\x00\x00\x00\x00\x0A");
        data.append(static_cast<char>((x >> 8) & 0xFF));
        data.append(static_cast<char>(x & 0xFF));
        data.append(static_cast<char>((y >> 8) & 0xFF));
        data.append(static_cast<char>(y & 0xFF));
        return { VntPodFrames::viewlink(0x31, data) };
    }
    default:
        return {};
    }
}

// INYYO and Viewlink pods alternate between a continuous zoom frame and a
// position frame on successive calls, whatever the direction.
Frames VntPodCommands::startZoom(int direction)
{
    switch (_family) {
    case Inyyo: {
        if (direction != -1 && direction != 1) {
            return {};
        }
        if (!_zoomToggle) {
            _zoomToggle = true;
            return { direction == -1 ? VntPodFrames::inyyo(0x00, 0x40, 0x04, 0x00) : VntPodFrames::inyyo(0x00, 0x20, 0x04, 0x00) };
        }
        _zoomToggle = false;
        // The step moves only on every second accepted call and stays within 0..7. Starting from
        // step 0 with the toggle off, two calls with -1 give the continuous frame and then
        // position 1.
        _zoomStep   = direction == -1 ? qMin(_zoomStep + 1, 7) : qMax(_zoomStep - 1, 0);
        return { VntPodFrames::inyyo(0x17, 0x00, static_cast<quint8>(_zoomStep), 0x00) };
    }
    case Viewlink: {
        if (direction != -1 && direction != 1) {
            return {};
        }
        quint16 word = 0;
        if (direction == -1) {
            word = _zoomToggle ? 0x60D0 : 0x0278;
        } else {
            word = _zoomToggle ? 0x0710 : 0x0238;
        }
        // Flipped after the word is chosen, and shared by both directions, so a change of
        // direction does not restart the alternation.
        _zoomToggle = !_zoomToggle;
        return { VntPodFrames::viewlinkControl(0x0F, 0, 0, 0, 0, word) };
    }
    case Siyi:
        return { VntPodFrames::siyi(0x01, 0, 0x05, QByteArray(1, direction == -1 ? char(0x01) : char(0xFF))) };
    default:
        return {};
    }
}

// Leaves _zoomToggle and _zoomStep as they are, so the next startZoom() carries on the alternation
// from where it stood.
Frames VntPodCommands::stopZoom() const
{
    switch (_family) {
    case Inyyo:    return { VntPodFrames::inyyo(0x00, 0x60, 0x00, 0x00) };
    case Viewlink: return { VntPodFrames::viewlinkControl(0x0F, 0, 0, 0, 0, 0x0040) };
    case Siyi:     return { VntPodFrames::siyi(0x01, 0, 0x05, QByteArray(1, '\0')) };
    default:       return {};
    }
}

Frames VntPodCommands::reboot() const
{
    if (_family == Siyi) {
        return { VntPodFrames::siyi(0x01, 0, 0x80, QByteArrayLiteral("\x01\x01")) };
    }
    return {};
}

// These requests, like viewlinkInit() and inyyoRequests(), do not look at _family, so the caller
// has to pick the ones for its pod. They use sequence 0 and leave _siyiSequence alone.
QByteArray VntPodCommands::siyiInitRequest()       { return VntPodFrames::siyi(0x01, 0, 0x15); }
QByteArray VntPodCommands::siyiConfigRequest()     { return VntPodFrames::siyi(0x01, 0, 0x0A); }
QByteArray VntPodCommands::siyiHardwareIdRequest() { return VntPodFrames::siyi(0x01, 0, 0x02); }
QByteArray VntPodCommands::siyiHeartbeat()         { return VntPodFrames::siyi(0x01, 0, 0x00, QByteArray(1, '\0')); }

// The Viewlink pod is set up with these four frames, as the pod expects them
// byte for byte (the first carries one data byte more than its length says).
QList<QByteArray> VntPodCommands::viewlinkInit()
{
    // The adjacent string pieces join into one hex string per frame. QByteArray::fromHex skips
    // characters that are not hex digits, so a typing slip here would change the frame without any
    // error.
    return {
        QByteArray::fromHex("EB901555AADC11300F" "000000000000000000000000" "05012A5B"),
        QByteArray::fromHex("EB901455AADC113003" "00000000000000000000000000" "2241"),
        QByteArray::fromHex("EB900755AADC051C203955"),
        QByteArray::fromHex("EB901455AADC113014" "00000000000000000000000000" "3565"),
    };
}

QList<QByteArray> VntPodCommands::inyyoRequests()
{
    return { VntPodFrames::inyyo(0x16, 0x01, 0x00, 0x00), VntPodFrames::inyyo(0x1A, 0x00, 0x00, 0x00) };
}
