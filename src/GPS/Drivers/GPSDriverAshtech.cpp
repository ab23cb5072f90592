/*
 * Configures a receiver through PASHQ and PASHS text commands and turns its output into positions,
 * satellite counts and RTCM results. Each incoming byte goes through _parseByte(), which gathers
 * text lines and offers bytes outside them to the RTCM parser. Finished lines go to
 * _handleSentence(), which records a command's answer in _replyState or passes a GGA sentence on
 * to fill the position message. Waiting for an answer runs this same path until _replyState is no
 * longer 0. configure() comes first, since it learns the port letter and starts the survey-in.
 */
#include "GPSDriverAshtech.h"
#include "VntLoggingCategory.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Applies to each wait separately, so a configure() with several commands may take several times
// as long.
constexpr unsigned replyTimeoutMs = 1000;

// NMEA "ddmm.mmmmmmm" (or "dddmm..." for longitudes) with the hemisphere letter.
void formatAngle(char* out, int outSize, double degrees, int degreeDigits, char positive, char negative)
{
    const char     hemisphere  = degrees < 0 ? negative : positive;
    // Counting in whole 1e-7 minutes rounds once, before the split, so the minutes can never print
    // as 60.
    const int64_t  totalMinE7  = std::llround(std::fabs(degrees) * 60.0 * 1e7);
    const int64_t  wholeDeg    = totalMinE7 / (60 * 10000000LL);
    const int64_t  minE7       = totalMinE7 % (60 * 10000000LL);
    // 47.5 with two degree digits gives 28500000000 units, that is 47 degrees and 30 minutes:
    // "4730.0000000,N". Zero padding keeps the degree field at its fixed width.
    snprintf(out, size_t(outSize), "%0*lld%02lld.%07lld,%c", degreeDigits, static_cast<long long>(wholeDeg),
             static_cast<long long>(minE7 / 10000000LL), static_cast<long long>(minE7 % 10000000LL), hemisphere);
}

// Degrees from NMEA "ddmm.mmmm" and its hemisphere field.
bool parseAngle(const char* value, const char* hemisphere, double& degrees)
{
    // Empty fields, as in a sentence without a fix, mean no position instead of a position at 0.
    if (!*value || !*hemisphere) {
        return false;
    }
    char* end = nullptr;
    const double raw = strtod(value, &end);
    if (end == value) {
        return false;
    }
    // The degrees are the digits above the hundreds: 4730.0 splits into 47 and 30 minutes, giving
    // 47.5.
    const double whole = std::floor(raw / 100.0);
    degrees = whole + (raw - whole * 100.0) / 60.0;
    if (*hemisphere == 'S' || *hemisphere == 'W') {
        degrees = -degrees;
    }
    return true;
}

} // namespace

GPSDriverAshtech::GPSDriverAshtech(GPSCallbackPtr callback, void* callbackUser,
                                   GPSPositionMessage* gpsPosition, GPSSatelliteMessage* satelliteInfo)
    : GPSBaseStationSupport(callback, callbackUser)
    , _gpsPosition(gpsPosition)
    , _satelliteInfo(satelliteInfo)
{
}

int GPSDriverAshtech::formatSentence(char* out, int outSize, const char* body)
{
    // The checksum is the XOR of the characters between '$' and '*', so the body is passed without
    // either. "AB" gives 0x41 ^ 0x42 = 03 and the sentence "$AB*03".
    uint8_t checksum = 0;
    for (const char* c = body; *c; ++c) {
        checksum ^= uint8_t(*c);
    }
    return snprintf(out, size_t(outSize), "$%s*%02X\r\n", body, checksum);
}

int GPSDriverAshtech::configure(unsigned& baudrate, OutputMode mode)
{
    _mode = mode;
    // A half-read line or RTCM frame from an earlier run must not mix with the new answers, and a
    // new survey-in has to hand over its position again.
    _inLine = false;
    _lineLength = 0;
    _rtcm.reset();
    _positionSent = false;

    if (baudrate == 0) {
        // baudrate is a reference, so the caller learns which rate was chosen.
        baudrate = defaultBaudrate;
    }
    if (setBaudrate(baudrate) != 0) {
        return -1;
    }

    // Which port are we on? The answer names it; no answer, no receiver.
    char sentence[64];
    const int length = formatSentence(sentence, sizeof(sentence), "PASHQ,PRT");
    if (write(sentence, length) != length) {
        return -1;
    }
    _replyState = 0;
    // Only state 2, set by a port answer, will do: a plain ACK also ends the wait but leaves _port
    // unset. A timeout leaves 0 and fails here too.
    if (_waitForReply(replyTimeoutMs) == Reply::DeviceError || _replyState != 2) {
        qCDebug(RTKGPSLog) << "Ashtech: no port answer";
        return -1;
    }

    char body[96];
    // Everything goes off before GGA goes on; the other way round, GGA would be switched off
    // again.
    snprintf(body, sizeof(body), "PASHS,NME,ALL,%c,OFF", _port);
    if (_sendCommand(body, replyTimeoutMs) != Reply::Ack) {
        return -1;
    }
    snprintf(body, sizeof(body), "PASHS,NME,GGA,%c,ON,1", _port);
    if (_sendCommand(body, replyTimeoutMs) != Reply::Ack) {
        return -1;
    }

    if (mode == OutputMode::RTCM) {
        if (_sendCommand("PASHS,CPD,MOD,BAS", replyTimeoutMs) != Reply::Ack) {
            return -1;
        }
        snprintf(body, sizeof(body), "PASHS,BAS,%c,RT3", _port);
        if (_sendCommand(body, replyTimeoutMs) != Reply::Ack) {
            return -1;
        }
        if (_baseSettings.mode == BaseMode::FixedPosition) {
            if (!_sendPosition(_baseSettings.latitude, _baseSettings.longitude, _baseSettings.altitude)) {
                return -1;
            }
            // _sendPosition() only writes, so the answer is awaited here before the position
            // counts as sent.
            if (_waitForReply(replyTimeoutMs) != Reply::Ack) {
                return -1;
            }
            _positionSent = true;
        } else {
            // Nothing is sent yet: _handleGGA() feeds the fixes in, and the mean goes out once the
            // survey-in is finished.
            _survey.start(_baseSettings.minDurationSecs, _baseSettings.accLimit01mm);
        }
    }

    qCDebug(RTKGPSLog) << "Ashtech: configured on port" << _port;
    return 0;
}

bool GPSDriverAshtech::_sendPosition(double latitude, double longitude, double altitude)
{
    char lat[32];
    char lon[32];
    formatAngle(lat, sizeof(lat), latitude, 2, 'N', 'S');
    formatAngle(lon, sizeof(lon), longitude, 3, 'E', 'W');
    char body[128];
    // The plus flag prints a sign for positive heights too: 12.5 becomes "+12.5000".
    snprintf(body, sizeof(body), "PASHS,POS,%s,%s,%+.4f", lat, lon, altitude);
    char sentence[160];
    const int length = formatSentence(sentence, sizeof(sentence), body);
    _replyState = 0;
    // True means all bytes were written, not that an answer came. Waiting here would re-enter the
    // parser when the call comes from _handleGGA().
    return write(sentence, length) == length;
}

GPSDriverAshtech::Reply GPSDriverAshtech::_sendCommand(const char* body, unsigned timeoutMs)
{
    char sentence[160];
    const int length = formatSentence(sentence, sizeof(sentence), body);
    // Cleared before writing, so that an answer to an earlier command can't pass for this one's.
    _replyState = 0;
    if (write(sentence, length) != length) {
        return Reply::DeviceError;
    }
    const Reply reply = _waitForReply(timeoutMs);
    if (reply != Reply::Ack) {
        qCDebug(RTKGPSLog) << "Ashtech: command refused" << body;
    }
    return reply;
}

GPSDriverAshtech::Reply GPSDriverAshtech::_waitForReply(unsigned timeoutMs)
{
    // Other sentences arriving meanwhile are parsed as usual; the wait ends only when one of them
    // sets _replyState.
    switch (_parseUntil(timeoutMs, [this] { return _replyState != 0; })) {
    case ParseResult::Timeout:
        return Reply::Timeout;
    case ParseResult::DeviceError:
        return Reply::DeviceError;
    case ParseResult::Done:
        break;
    }
    // State 2 counts as Ack as well, which is why configure() checks for it itself.
    return _replyState < 0 ? Reply::Nak : Reply::Ack;
}


int GPSDriverAshtech::_parseByte(uint8_t byte)
{
    if (_inLine) {
        // Either character ends the line. With "\r\n" the sentence is handled at '\r', and '\n'
        // arrives outside a line.
        if (byte == '\r' || byte == '\n') {
            _inLine = false;
            return _handleSentence();
        }
        // _handleSentence() writes a terminator at _lineLength, so _line needs room for maxLine
        // characters plus one.
        if (byte >= 0x20 && byte < 0x7F && _lineLength < maxLine) {
            _line[_lineLength++] = char(byte);
            return 0;
        }
        // Not text, or too long: not a sentence after all.
        _inLine = false;
        // '$' is printable, so it gets here only when the line is full; it then opens a new line.
        if (byte == '$') {
            _inLine = true;
            _lineLength = 0;
            return 0;
        }
    }

    // Outside a line the RTCM parser is asked first, so a '$' inside a binary frame doesn't open a
    // sentence. The byte that broke off a line comes here too, as it may begin a frame.
    int rtcmFlags = 0;
    if (_takeRtcmByte(byte, rtcmFlags)) {
        return rtcmFlags;
    }

    if (byte == '$') {
        _inLine = true;
        _lineLength = 0;
    }
    return 0;
}

int GPSDriverAshtech::_handleSentence()
{
    _line[_lineLength] = '\0';

    // "<body>*HH": drop anything whose checksum does not match.
    char* star = strrchr(_line, '*');
    // The last '*' must be followed by exactly two characters, the checksum digits.
    if (!star || strlen(star) != 3) {
        return 0;
    }
    *star = '\0';
    uint8_t checksum = 0;
    for (const char* c = _line; *c; ++c) {
        checksum ^= uint8_t(*c);
    }
    if (strtoul(star + 1, nullptr, 16) != checksum) {
        qCDebug(RTKGPSLog) << "Ashtech: sentence checksum error";
        return 0;
    }

    // Split in place; empty fields stay.
    char* fields[32];
    int   count = 0;
    char* field = _line;
    // "A,,B" gives three fields with an empty one in the middle, so positions stay fixed. Fields
    // beyond the 32nd are dropped.
    while (count < 32) {
        fields[count++] = field;
        char* comma = strchr(field, ',');
        if (!comma) {
            break;
        }
        *comma = '\0';
        field = comma + 1;
    }

    // Answers only set _replyState for _waitForReply(): 1 for ACK, -1 for NAK, 2 once the port
    // letter is stored.
    if (strcmp(fields[0], "PASHR") == 0 && count >= 2) {
        if (strcmp(fields[1], "ACK") == 0) {
            _replyState = 1;
        } else if (strcmp(fields[1], "NAK") == 0) {
            _replyState = -1;
        } else if (strcmp(fields[1], "PRT") == 0 && count >= 3 && fields[2][0]) {
            _port = fields[2][0];
            _replyState = 2;
        }
        return OtherData;
    }
    // The first two letters name the satellite system, so GPGGA and GNGGA both match. The length
    // test comes first and keeps the offset of 2 inside the string.
    if (strlen(fields[0]) == 5 && strcmp(fields[0] + 2, "GGA") == 0) {
        return _handleGGA(fields, count);
    }
    return OtherData;
}

int GPSDriverAshtech::_handleGGA(char** fields, int count)
{
    // time, lat, N/S, lon, E/W, quality, satellites, HDOP, altitude, M, geoid separation, M
    if (count < 12 || !_gpsPosition) {
        return OtherData;
    }
    const int quality    = atoi(fields[6]);
    const int satellites = atoi(fields[7]);
    const double hdop    = atof(fields[8]);
    const double altMsl  = atof(fields[9]);
    const double geoid   = atof(fields[11]);

    double lat = 0;
    double lon = 0;
    const bool havePosition = parseAngle(fields[2], fields[3], lat) && parseAngle(fields[4], fields[5], lon);

    GPSPositionMessage& pos = *_gpsPosition;
    pos.timestampMs = timeMs();
    // In NMEA, quality 4 is RTK fixed and 5 is RTK float, so 4 maps to the higher value. Unlisted
    // qualities count as no fix.
    switch (quality) {
    case 1:  pos.fixType = 3; break;
    case 2:  pos.fixType = 4; break;
    case 4:  pos.fixType = 6; break;
    case 5:  pos.fixType = 5; break;
    default: pos.fixType = 0; break;
    }
    // A quality without readable coordinates is no fix either; the message then keeps its previous
    // coordinates and altitudes.
    if (!havePosition) {
        pos.fixType = 0;
    }
    pos.satellitesUsed = uint8_t(satellites);
    pos.hdop = float(hdop);
    if (havePosition) {
        pos.lat          = int32_t(std::llround(lat * 1e7));
        pos.lon          = int32_t(std::llround(lon * 1e7));
        pos.alt          = int32_t(std::llround(altMsl * 1000.0));
        // GGA gives height above mean sea level; adding the geoid separation gives ellipsoid
        // height. 100 m and 47.5 m become 147500 mm.
        pos.altEllipsoid = int32_t(std::llround((altMsl + geoid) * 1000.0));
    }

    int handled = PositionUpdated;
    if (_satelliteInfo) {
        *_satelliteInfo = GPSSatelliteMessage();
        // GGA carries only a satellite count, so the message is reset and just time and count are
        // filled.
        _satelliteInfo->timestampMs = pos.timestampMs;
        _satelliteInfo->count = uint8_t(satellites);
        handled |= SatelliteUpdated;
    }

    if (_mode == OutputMode::RTCM) {
        // Until the spread can be measured, the accuracy is guessed from the geometry.
        _reportHostSurveyIn(havePosition && pos.fixType >= 3, lat, lon, altMsl + geoid, uint32_t(hdop * 2500.0),
                            pos.timestampMs, [this](const SurveyInStatus& mean) {
                                return _sendPosition(mean.latitude, mean.longitude, mean.altitude);
                            });
    }
    return handled;
}
