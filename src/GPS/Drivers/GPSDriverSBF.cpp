/*
 * Sets up a receiver by text commands, then turns its byte stream into position, satellite and
 * survey-in reports. configure() must learn the port name from the prompt before it can send the
 * port commands, and it waits for the answer to each command before sending the next. Answers,
 * binary blocks and RTCM 3 frames share one stream, so _parseByte() separates them and its
 * handlers leave the outcome in _promptSeen and _replyState, which _waitFor() polls. Position
 * blocks go through _handleBlock() to _handlePvtGeodetic(), which as a base station also feeds the
 * survey-in and may send the resulting mean back to the receiver.
 */
#include "GPSDriverSBF.h"
#include "VntLoggingCategory.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr unsigned replyTimeoutMs = 1000;
constexpr double   doNotUse       = -2e10;  // SBF's marker for a missing floating-point value
constexpr double   radToDeg       = 180.0 / 3.14159265358979323846;

// These build values byte by byte, lowest byte first, so they work at unaligned addresses and on
// hosts of either byte order. The bytes A7 0F give 0x0FA7, which is 4007.
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
uint64_t get64(const uint8_t* p) { return uint64_t(get32(p)) | (uint64_t(get32(p + 4)) << 32); }

float getFloat(const uint8_t* p)
{
    const uint32_t bits = get32(p);
    // Copying the bits avoids the undefined behaviour of reading an integer through a float
    // pointer.
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

double getDouble(const uint8_t* p)
{
    const uint64_t bits = get64(p);
    double value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

// A missing velocity becomes 0, so the marker of -2e10 does not reach the position report as a
// speed.
float velocity(const uint8_t* p)
{
    const float value = getFloat(p);
    return value <= float(doNotUse) ? 0.0f : value;
}

// A prompt: letters then digits then '>', e.g. "USB1>", "COM2>", "IPS10>".
bool isPrompt(const char* line, int length)
{
    // The upper limit of 7 also protects _port: without the '>' at most 6 characters remain, which
    // fit its 8 bytes with the terminator.
    if (length < 3 || length > 7 || line[length - 1] != '>') {
        return false;
    }
    int i = 0;
    while (i < length - 1 && isupper(static_cast<unsigned char>(line[i]))) {
        ++i;
    }
    const int letters = i;
    while (i < length - 1 && isdigit(static_cast<unsigned char>(line[i]))) {
        ++i;
    }
    // For "USB1>" letters is 3 and i stops at 4, the index of '>', so it matches. "USB>" fails for
    // want of a digit, and "USB1x>" because i stops before the '>'.
    return letters >= 2 && i > letters && i == length - 1;
}

} // namespace

GPSDriverSBF::GPSDriverSBF(GPSCallbackPtr callback, void* callbackUser,
                           GPSPositionMessage* gpsPosition, GPSSatelliteMessage* satelliteInfo)
    : GPSBaseStationSupport(callback, callbackUser)
    , _gpsPosition(gpsPosition)
    , _satelliteInfo(satelliteInfo)
{
}

// Works bit by bit from the top, without a table. The single byte 0x01 starts as 0x0100, reaches
// 0x8000 after seven shifts and becomes 0x1021 on the eighth. No data gives 0.
uint16_t GPSDriverSBF::crc16(const uint8_t* data, int length)
{
    uint16_t crc = 0;
    for (int i = 0; i < length; ++i) {
        crc ^= uint16_t(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
        }
    }
    return crc;
}

int GPSDriverSBF::configure(unsigned& baudrate, OutputMode mode)
{
    // The waits below already parse incoming blocks, and _handlePvtGeodetic() looks at _mode, so
    // the mode and the parser state must be set before the first command goes out.
    _mode  = mode;
    _state = ParseState::Idle;
    _rtcm.reset();
    _positionSent = false;

    if (baudrate == 0) {
        baudrate = defaultBaudrate;
    }
    if (setBaudrate(baudrate) != 0) {
        return -1;
    }

    // Whatever the port was doing, this brings up its command line; the prompt names the port.
    _promptSeen = false;
    // This waits for the prompt rather than a "$R:" answer, because the commands that follow need
    // the name that _handleLine() copies into _port.
    if (!_writeCommand("SSSSSSSSSS") || _waitFor(true, replyTimeoutMs) != Reply::Ok) {
        qCDebug(RTKGPSLog) << "SBF: no prompt from the receiver";
        return -1;
    }

    char command[160];
    snprintf(command, sizeof(command), "setDataInOut, %s, CMD, %s", _port, mode == OutputMode::RTCM ? "SBF+RTCMv3" : "SBF");
    if (_sendCommand(command, replyTimeoutMs) != Reply::Ok) {
        return -1;
    }
    snprintf(command, sizeof(command), "setSBFOutput, Stream1, %s, PVTGeodetic, sec1", _port);
    if (_sendCommand(command, replyTimeoutMs) != Reply::Ok) {
        return -1;
    }

    if (mode == OutputMode::RTCM) {
        snprintf(command, sizeof(command), "setRTCMv3Output, %s, RTCM1005+MSM7", _port);
        if (_sendCommand(command, replyTimeoutMs) != Reply::Ok) {
            return -1;
        }
        if (_baseSettings.mode == BaseMode::FixedPosition) {
            // The coordinates are stored as Geodetic1 first, since the static mode command refers
            // to them by that name. _sendStaticPosition() only writes, hence the separate wait for
            // its answer.
            if (!_sendStaticPosition(_baseSettings.latitude, _baseSettings.longitude, _baseSettings.altitude)
                || _waitFor(false, replyTimeoutMs) != Reply::Ok
                || _sendCommand("setPVTMode, Static, , Geodetic1", replyTimeoutMs) != Reply::Ok) {
                return -1;
            }
            _positionSent = true;
        } else {
            if (_sendCommand("setPVTMode, Rover, all", replyTimeoutMs) != Reply::Ok) {
                return -1;
            }
            // Averaging starts once rover mode is acknowledged, so solutions from before the mode
            // change do not enter a survey started here.
            _survey.start(_baseSettings.minDurationSecs, _baseSettings.accLimit01mm);
        }
    }

    qCDebug(RTKGPSLog) << "SBF: configured on port" << _port;
    return 0;
}

bool GPSDriverSBF::_writeCommand(const char* command)
{
    char line[192];
    const int length = snprintf(line, sizeof(line), "%s\n", command);
    // snprintf returns the length it needed, so a command too long for the buffer is rejected here
    // instead of being sent cut off. With the line feed and terminator, 190 characters fit.
    if (length <= 0 || length >= int(sizeof(line))) {
        return false;
    }
    // Cleared before writing, so an answer to an earlier command cannot pass for the answer to
    // this one.
    _replyState = 0;
    return write(line, length) == length;
}

bool GPSDriverSBF::_sendStaticPosition(double latitude, double longitude, double altitude)
{
    char command[160];
    // Nine decimals of a degree resolve about 0.1 mm on the ground, matching the four decimals of
    // the height in metres.
    snprintf(command, sizeof(command), "setStaticPosGeodetic, Geodetic1, %.9f, %.9f, %.4f", latitude, longitude, altitude);
    return _writeCommand(command);
}

GPSDriverSBF::Reply GPSDriverSBF::_sendCommand(const char* command, unsigned timeoutMs)
{
    if (!_writeCommand(command)) {
        return Reply::DeviceError;
    }
    const Reply reply = _waitFor(false, timeoutMs);
    if (reply != Reply::Ok) {
        qCDebug(RTKGPSLog) << "SBF: command refused" << command;
    }
    return reply;
}

GPSDriverSBF::Reply GPSDriverSBF::_waitFor(bool prompt, unsigned timeoutMs)
{
    // The condition reads flags that _handleLine() sets while bytes are parsed. The caller must
    // clear the flag before sending: _writeCommand() does so for _replyState, configure() for
    // _promptSeen.
    switch (_parseUntil(timeoutMs, [this, prompt] { return prompt ? _promptSeen : _replyState != 0; })) {
    case ParseResult::Timeout:
        return Reply::Timeout;
    case ParseResult::DeviceError:
        return Reply::DeviceError;
    case ParseResult::Done:
        break;
    }
    return (prompt || _replyState > 0) ? Reply::Ok : Reply::Error;
}


int GPSDriverSBF::_parseByte(uint8_t byte)
{
    switch (_state) {
    case ParseState::Idle: {
        int rtcmFlags = 0;
        // The RTCM parser is offered the byte first, and one that it takes is not examined here.
        // Text and blocks are therefore recognised only between frames.
        if (_takeRtcmByte(byte, rtcmFlags)) {
            return rtcmFlags;
        }
        if (byte == '$') {
            _state = ParseState::Dollar;
        } else if (byte >= 0x20 && byte < 0x7F) {
            _line[0] = char(byte);
            _lineLength = 1;
            _state = ParseState::Line;
        }
        return 0;
    }

    case ParseState::Dollar:
        if (byte == '@') {
            _block[0] = '$';
            _block[1] = '@';
            _blockSize = 2;
            _state = ParseState::BlockHeader;
            return 0;
        }
        // Without '@' the '$' was the start of a text line such as "$R: ...". It is put back as
        // the first character and the current byte is parsed again as the second.
        _line[0] = '$';
        _lineLength = 1;
        _state = ParseState::Line;
        return _parseByte(byte);

    case ParseState::Line:
        if (byte == '\r' || byte == '\n') {
            _state = ParseState::Idle;
            return _handleLine();
        }
        // A byte that cannot belong to text, or one beyond maxLine, drops the line unhandled. It
        // is parsed again from Idle because it may itself begin an RTCM frame or a new line. The
        // limit leaves room for the terminator that _handleLine() adds.
        if (byte < 0x20 || byte >= 0x7F || _lineLength >= maxLine) {
            _state = ParseState::Idle;
            return _parseByte(byte);
        }
        _line[_lineLength++] = char(byte);
        if (byte == '>' && isPrompt(_line, _lineLength)) {
            // The prompt ends without a line break.
            _state = ParseState::Idle;
            return _handleLine();
        }
        return 0;

    case ParseState::BlockHeader:
        _block[_blockSize++] = byte;
        if (_blockSize == 8) {
            // The length counts the whole block including these 8 header bytes. Checking it
            // against maxBlock here is what keeps the body from running past _block.
            _blockLength = get16(_block + 6);
            if (_blockLength < 8 || _blockLength % 4 != 0 || _blockLength > maxBlock) {
                _state = ParseState::Idle;
                return 0;
            }
            // A block without a body must be handled now: BlockBody stores a byte before it
            // compares, so the size would go from 8 to 9 and never equal the length.
            if (_blockLength == 8) {
                _state = ParseState::Idle;
                return _handleBlock();
            }
            _state = ParseState::BlockBody;
        }
        return 0;

    case ParseState::BlockBody:
        _block[_blockSize++] = byte;
        if (_blockSize == _blockLength) {
            _state = ParseState::Idle;
            return _handleBlock();
        }
        return 0;
    }
    return 0;
}

int GPSDriverSBF::_handleLine()
{
    _line[_lineLength] = '\0';
    if (isPrompt(_line, _lineLength)) {
        // The precision of _lineLength - 1 leaves out the '>', so "COM1>" is stored as "COM1".
        snprintf(_port, sizeof(_port), "%.*s", _lineLength - 1, _line);
        _promptSeen = true;
    } else if (strncmp(_line, "$R:", 3) == 0) {
        _replyState = 1;
    } else if (strncmp(_line, "$R?", 3) == 0) {
        _replyState = -1;
    }
    return OtherData;
}

int GPSDriverSBF::_handleBlock()
{
    // The checksum covers everything after the checksum field itself, that is the id, the length
    // and the body.
    if (crc16(_block + 4, _blockLength - 4) != get16(_block + 2)) {
        qCDebug(RTKGPSLog) << "SBF: block CRC error";
        return 0;
    }
    // The low 13 bits are the block number and the upper 3 its revision. An id of 0x2FA7 is
    // revision 1 of block 0x0FA7, or 4007, and is still accepted.
    if ((get16(_block + 4) & 0x1FFF) == blockPvtGeodetic) {
        return _handlePvtGeodetic();
    }
    return OtherData;
}

int GPSDriverSBF::_handlePvtGeodetic()
{
    if (_blockLength < 88 || !_gpsPosition) {
        return OtherData;
    }
    const uint8_t* b = _block;
    const uint8_t mode   = b[14] & 0x0F;
    const uint8_t error  = b[15];
    const double  lat    = getDouble(b + 16);
    const double  lon    = getDouble(b + 24);
    const double  height = getDouble(b + 32);
    const float   undulation = getFloat(b + 40);
    const uint8_t satellites = b[74] == 255 ? 0 : b[74];
    // Angles and height are compared with the missing-value marker before use; converting the
    // marker to scaled 32-bit integers would overflow.
    const bool    havePosition = mode != 0 && error == 0 && lat > doNotUse && lon > doNotUse && height > doNotUse;

    uint32_t hAccuracyMM = 0;
    // The accuracy lies beyond the 88 bytes required above, so shorter blocks leave it at 0, as
    // does the value 65535. It comes in centimetres: 125 becomes 1250 mm and an eph of 1.25 m.
    if (_blockLength >= 96 && get16(b + 90) != 65535) {
        hAccuracyMM = uint32_t(get16(b + 90)) * 10;
    }

    GPSPositionMessage& pos = *_gpsPosition;
    pos.timestampMs = timeMs();
    // Indexed by the mode, which the mask above keeps within 0 to 15. Mode 4 reports fix type 6
    // and mode 10 reports 3, while modes with a 0 entry report no fix.
    static constexpr uint8_t fixTypes[16] = { 0, 3, 4, 3, 6, 5, 4, 6, 5, 0, 3, 0, 0, 0, 0, 0 };
    pos.fixType = havePosition ? fixTypes[mode] : 0;
    pos.satellitesUsed = satellites;
    // Without a position the coordinates and velocities are left untouched, so readers must go by
    // fixType.
    if (havePosition) {
        pos.lat          = int32_t(std::llround(lat * radToDeg * 1e7));
        pos.lon          = int32_t(std::llround(lon * radToDeg * 1e7));
        pos.altEllipsoid = int32_t(std::llround(height * 1000.0));
        // Height above sea level is the ellipsoid height less the undulation: 250.0 m with 47.5 m
        // gives 202500 mm. A missing undulation counts as 0, which makes both heights equal.
        pos.alt          = int32_t(std::llround((height - (undulation > float(doNotUse) ? undulation : 0.0f)) * 1000.0));
        pos.velN         = velocity(b + 44);
        pos.velE         = velocity(b + 48);
        // The block gives the upward velocity, the report wants it downward, hence the sign.
        pos.velD         = -velocity(b + 52);
        pos.eph          = hAccuracyMM * 1e-3f;
    }

    int handled = PositionUpdated;
    if (_satelliteInfo) {
        *_satelliteInfo = GPSSatelliteMessage();
        _satelliteInfo->timestampMs = pos.timestampMs;
        _satelliteInfo->count = satellites;
        handled |= SatelliteUpdated;
    }

    if (_mode == OutputMode::RTCM) {
        // The callback writes both commands without waiting for answers, because it runs inside
        // the parser and _waitFor() would start parsing again from within it.
        _reportHostSurveyIn(havePosition, lat * radToDeg, lon * radToDeg, height, hAccuracyMM, pos.timestampMs,
                            [this](const SurveyInStatus& mean) {
                                return _sendStaticPosition(mean.latitude, mean.longitude, mean.altitude)
                                       && _writeCommand("setPVTMode, Static, , Geodetic1");
                            });
    }
    return handled;
}
