/*
 * Finds a receiver's baud rate, configures it with binary messages and decodes what it sends into
 * position, satellite and survey-in reports. configure() works strictly in sequence:
 * _detectBaudrate() first brings both ends to one rate, then each setting is sent and its
 * acknowledgement awaited. _parseByte() assembles and verifies messages and _handleMessage() hands
 * them to the decoders, also while configure() is still waiting. The two sides meet in _ackClass,
 * _ackId and _ackResult, where _waitForAck() states what it expects and _handleMessage() records
 * the answer. The survey-in runs in the receiver, so here it is only started and its progress
 * reported.
 */
#include "GPSDriverUBX.h"
#include "VntLoggingCategory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr unsigned probeTimeoutMs = 250;    // answer to a port configuration while detecting
constexpr unsigned ackTimeoutMs   = 1000;   // answer to any other CFG message
constexpr unsigned settleMs       = 50;     // lets a port configuration leave before the rate changes

// Baud rates tried when none is given, most likely first.
constexpr unsigned candidateBaudrates[] = { 38400, 57600, 9600, 115200, 230400, 19200, 460800 };

// UBX port protocol masks
constexpr uint16_t protoUbx   = 0x01;
// _sendPortConfig() adds this to the output mask for a base station only.
constexpr uint16_t protoRtcm3 = 0x20;

constexpr uint8_t portUart1 = 1;
constexpr uint8_t portUsb   = 3;

// UBX fields are little-endian. Writing and reading them byte by byte keeps this independent of
// the host's byte order and of alignment: 1000 is 0x03E8 and goes out as E8 03.
void put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void put32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
int32_t  getI32(const uint8_t* p) { return static_cast<int32_t>(get32(p)); }

// WGS84 earth-centred coordinates (metres) to latitude, longitude (degrees) and height (metres).
void ecefToLla(double x, double y, double z, double& lat, double& lon, double& alt)
{
    constexpr double a  = 6378137.0;
    constexpr double f  = 1.0 / 298.257223563;
    constexpr double e2 = f * (2.0 - f);
    constexpr double radToDeg = 180.0 / 3.14159265358979323846;

    // Distance from the earth's axis. Longitude follows directly from x and y, while latitude and
    // height depend on each other and need the loop below.
    const double p = std::sqrt(x * x + y * y);
    lon = std::atan2(y, x);
    // This start value is exact for a point on the ellipsoid, so the loop only has to correct for
    // the height.
    double phi = std::atan2(z, p * (1.0 - e2));
    double h   = 0.0;
    for (int i = 0; i < 6; ++i) {
        const double sinPhi = std::sin(phi);
        // n is the ellipsoid's radius of curvature in the east-west direction at this latitude.
        // Each pass takes the height from the current latitude and then refines the latitude with
        // that height. For x = 6378237 and y = z = 0, phi stays 0, n is 6378137 and the height
        // comes out as 100 m.
        const double n = a / std::sqrt(1.0 - e2 * sinPhi * sinPhi);
        h   = p / std::cos(phi) - n;
        phi = std::atan2(z, p * (1.0 - e2 * n / (n + h)));
    }
    lat = phi * radToDeg;
    lon = lon * radToDeg;
    alt = h;
}

} // namespace

GPSDriverUBX::GPSDriverUBX(GPSCallbackPtr callback, void* callbackUser,
                           GPSPositionMessage* gpsPosition, GPSSatelliteMessage* satelliteInfo)
    : GPSBaseStationSupport(callback, callbackUser)
    , _gpsPosition(gpsPosition)
    , _satelliteInfo(satelliteInfo)
{
}

int GPSDriverUBX::configure(unsigned& baudrate, OutputMode mode)
{
    // Set before the detection, because _sendPortConfig() chooses the receiver's output protocols
    // by _mode.
    _mode      = mode;
    _useNavSat = false;
    _resetParser();
    _rtcm.reset();

    // On success baudrate holds the rate both ends now use, also when the caller passed 0.
    AckResult result = _detectBaudrate(baudrate);
    if (result != AckResult::Acked) {
        qCDebug(RTKGPSLog) << "UBX: no answer from the receiver at any baud rate";
        return -1;
    }

    // A receiver on USB reads and writes on its USB port: give it the same protocols.
    // Receivers without a USB port refuse this, which does no harm.
    if (!_sendPortConfig(portUsb, 0)) {
        return -1;
    }
    // A refusal or silence is accepted, but the answer is still awaited so that the next message
    // does not follow before the receiver has had time to deal with this one.
    result = _waitForAck(classCfg, idCfgPrt, ackTimeoutMs);
    if (result == AckResult::DeviceError) {
        return -1;
    }

    // One solution a second.
    uint8_t rate[6] = {};
    put16(rate + 0, 1000);  // measurement period, ms
    put16(rate + 2, 1);     // solutions per measurement
    put16(rate + 4, 1);     // GPS time
    if (_sendAndWaitForAck(classCfg, idCfgRate, rate, sizeof(rate), ackTimeoutMs) != AckResult::Acked) {
        qCDebug(RTKGPSLog) << "UBX: CFG-RATE refused";
        return -1;
    }

    if (_setMessageRate(classNav, idNavPvt, 1) != AckResult::Acked) {
        qCDebug(RTKGPSLog) << "UBX: NAV-PVT refused";
        return -1;
    }

    if (_satelliteInfo) {
        // A refusal and a timeout both leave _useNavSat false, and _handleNavPvt() then supplies
        // the count. Only a device error ends the configuration.
        result = _setMessageRate(classNav, idNavSat, 1);
        if (result == AckResult::DeviceError) {
            return -1;
        }
        // Older firmware lacks NAV-SAT; the count then comes from NAV-PVT.
        _useNavSat = result == AckResult::Acked;
    }

    if (mode == OutputMode::RTCM) {
        if (_setMessageRate(classNav, idNavSvin, 1) != AckResult::Acked) {
            qCDebug(RTKGPSLog) << "UBX: NAV-SVIN refused";
            return -1;
        }

        // Station position (1005) and GPS observations (1077) are what a rover
        // cannot do without; the other constellations only where supported.
        struct RtcmMessage { uint8_t id; uint8_t rate; bool required; };
        // The id is the RTCM message number less 1000: 0x4D is 77 for 1077, and 0xE6 is 230 for
        // 1230. The rate counts solutions, so with one solution a second a rate of 5 sends the
        // message every five seconds.
        static constexpr RtcmMessage rtcmMessages[] = {
            { 0x05, 5, true  },     // 1005 station coordinates
            { 0x4D, 1, true  },     // 1077 GPS MSM7
            { 0x57, 1, false },     // 1087 GLONASS MSM7
            { 0x61, 1, false },     // 1097 Galileo MSM7
            { 0x7F, 1, false },     // 1127 BeiDou MSM7
            { 0xE6, 5, false },     // 1230 GLONASS code-phase biases
        };
        for (const RtcmMessage& message : rtcmMessages) {
            result = _setMessageRate(classRtcm3, message.id, message.rate);
            // An optional message may be refused or go unanswered, and the loop moves on. A
            // required one must be acknowledged, and a device error ends the configuration in
            // either case.
            if (result == AckResult::DeviceError || (message.required && result != AckResult::Acked)) {
                qCDebug(RTKGPSLog) << "UBX: RTCM output refused" << message.id;
                return -1;
            }
        }

        uint8_t tmode[40];
        // The time mode goes last, when NAV-SVIN is already enabled, so the survey-in it may start
        // is reported from the beginning.
        _fillTimeMode(tmode);
        if (_sendAndWaitForAck(classCfg, idCfgTmode3, tmode, sizeof(tmode), ackTimeoutMs) != AckResult::Acked) {
            qCDebug(RTKGPSLog) << "UBX: CFG-TMODE3 refused";
            return -1;
        }
    }

    qCDebug(RTKGPSLog) << "UBX: configured at" << baudrate << "baud";
    return 0;
}

// With a rate given, only that one is tried and it is also the target. With 0, each candidate
// serves as a guess at the receiver's present rate, from which it is moved to configuredBaudrate.
// The parameter stays 0 during the search, since the loop tests it to tell the two cases apart; it
// is written just before returning.
GPSDriverUBX::AckResult GPSDriverUBX::_detectBaudrate(unsigned& baudrate)
{
    const unsigned target = baudrate ? baudrate : configuredBaudrate;

    for (const unsigned candidate : candidateBaudrates) {
        const unsigned rate = baudrate ? baudrate : candidate;
        if (setBaudrate(rate) != 0) {
            if (baudrate) {
                return AckResult::DeviceError;
            }
            // While searching, a rate that the host cannot set is skipped instead of ending the
            // search.
            continue;
        }

        // Move the receiver's port to the target rate; its answer may come at
        // either rate, so it only serves as a pause before our side follows.
        if (!_sendPortConfig(portUart1, target)) {
            return AckResult::DeviceError;
        }
        // Only a device error matters here. The pause must outlast the transmission, or changing
        // our rate would garble the message: its 28 bytes take about 29 ms at 9600 baud, within
        // the 50 ms of settleMs.
        if (_waitForAck(classCfg, idCfgPrt, settleMs) == AckResult::DeviceError) {
            return AckResult::DeviceError;
        }
        if (rate != target && setBaudrate(target) != 0) {
            return AckResult::DeviceError;
        }

        // Now both ends run at the target rate: a receiver that is there answers.
        if (!_sendPortConfig(portUart1, target)) {
            return AckResult::DeviceError;
        }
        const AckResult result = _waitForAck(classCfg, idCfgPrt, probeTimeoutMs);
        // A refusal is not taken as proof of the right rate; like silence, it leads to the next
        // candidate.
        if (result == AckResult::Acked || result == AckResult::DeviceError) {
            baudrate = target;
            return result;
        }
        if (baudrate) {
            break;  // the one rate given did not work
        }
    }
    return AckResult::Timeout;
}

bool GPSDriverUBX::_sendPortConfig(uint8_t portId, unsigned baudrate)
{
    // The masks are complete lists of what the port handles. Leaving NMEA out therefore switches
    // it off on this port.
    const uint16_t outProto = _mode == OutputMode::RTCM ? (protoUbx | protoRtcm3) : protoUbx;

    uint8_t payload[20] = {};
    payload[0] = portId;
    // Only the serial port has a frame format and a rate; for USB these fields stay 0 and the
    // baudrate argument is unused. A rate of 115200 is 0x0001C200 and is stored as 00 C2 01 00.
    if (portId == portUart1) {
        put32(payload + 4, 0x000008D0);     // 8 data bits, no parity, 1 stop bit
        put32(payload + 8, baudrate);
    }
    put16(payload + 12, protoUbx);          // in
    put16(payload + 14, outProto);          // out
    return _sendMessage(classCfg, idCfgPrt, payload, sizeof(payload));
}

// The payload must have room for 40 bytes. It is cleared first because the caller's buffer is
// uninitialised and the fields not set below have to be 0.
void GPSDriverUBX::_fillTimeMode(uint8_t* payload) const
{
    memset(payload, 0, 40);
    if (_baseSettings.mode == BaseMode::FixedPosition) {
        // Latitude and longitude in 1e-7 degrees plus a 1e-9 degree remainder,
        // the height in cm plus a 0.1 mm remainder.
        const int64_t lat = std::llround(_baseSettings.latitude * 1e9);
        // These need 64 bits, as 180 degrees is 180000000000 in this unit. A longitude of
        // 8.123456789 becomes 8123456789, split into 81234567 and 89. Division and remainder both
        // truncate towards zero, so a negative value gives two negative parts that still add up to
        // it.
        const int64_t lon = std::llround(_baseSettings.longitude * 1e9);
        const int64_t alt = std::llround(double(_baseSettings.altitude) * 1e4);
        // The low byte selects the mode and bit 8 says how the position is given. Without that bit
        // the receiver would read the three values as earth-centred coordinates.
        put16(payload + 2, 2 | (1 << 8));   // fixed mode, position as latitude/longitude/height
        put32(payload + 4,  uint32_t(int32_t(lat / 100)));
        put32(payload + 8,  uint32_t(int32_t(lon / 100)));
        put32(payload + 12, uint32_t(int32_t(alt / 100)));
        payload[16] = uint8_t(int8_t(lat % 100));
        payload[17] = uint8_t(int8_t(lon % 100));
        payload[18] = uint8_t(int8_t(alt % 100));
        // The field is in 0.1 mm, so an accuracy of 25 mm is sent as 250.
        put32(payload + 20, uint32_t(lround(double(_baseSettings.accuracyMM) * 10.0)));
    } else {
        put16(payload + 2, 1);              // survey-in
        // The receiver ends its survey when both limits are met: the minimum time in seconds and
        // the accuracy in 0.1 mm. _handleNavSvin() follows its progress.
        put32(payload + 24, _baseSettings.minDurationSecs);
        put32(payload + 28, _baseSettings.accLimit01mm);
    }
}

// This three-byte form of the message sets the rate for the port it arrives on, so it need not
// know whether that is the serial or the USB port.
GPSDriverUBX::AckResult GPSDriverUBX::_setMessageRate(uint8_t msgClass, uint8_t msgId, uint8_t rate)
{
    const uint8_t payload[3] = { msgClass, msgId, rate };
    return _sendAndWaitForAck(classCfg, idCfgMsg, payload, sizeof(payload), ackTimeoutMs);
}

// A message that could not be written is reported as a device error, not as a timeout, so callers
// that tolerate silence still stop.
GPSDriverUBX::AckResult GPSDriverUBX::_sendAndWaitForAck(uint8_t msgClass, uint8_t msgId, const uint8_t* payload, uint16_t length, unsigned timeoutMs)
{
    if (!_sendMessage(msgClass, msgId, payload, length)) {
        return AckResult::DeviceError;
    }
    return _waitForAck(msgClass, msgId, timeoutMs);
}

bool GPSDriverUBX::_sendMessage(uint8_t msgClass, uint8_t msgId, const uint8_t* payload, uint16_t length)
{
    uint8_t frame[8 + 64];
    // The frame holds 64 payload bytes besides its 8 bytes of header and checksum. The largest
    // payload sent here is the 40 bytes of the time mode.
    if (length > sizeof(frame) - 8) {
        return false;
    }
    frame[0] = sync1;
    frame[1] = sync2;
    frame[2] = msgClass;
    frame[3] = msgId;
    put16(frame + 4, length);
    if (length) {
        memcpy(frame + 6, payload, length);
    }
    // 8-bit Fletcher checksum over class, id, length and payload.
    uint8_t ckA = 0;
    uint8_t ckB = 0;
    // The sync bytes are left out of the sums. ckB adds up the successive values of ckA, which
    // makes it sensitive to the order of the bytes: 06 00 00 00 gives ckA 06 and ckB 18 in
    // hexadecimal.
    for (int i = 2; i < 6 + length; ++i) {
        ckA = uint8_t(ckA + frame[i]);
        ckB = uint8_t(ckB + ckA);
    }
    frame[6 + length] = ckA;
    frame[7 + length] = ckB;

    const int size = 8 + length;
    return write(frame, size) == size;
}

GPSDriverUBX::AckResult GPSDriverUBX::_waitForAck(uint8_t msgClass, uint8_t msgId, unsigned timeoutMs)
{
    // Setting these after the message was sent loses nothing, because an answer is examined only
    // once _parseUntil() runs the parser. Clearing _ackResult last discards any answer left from
    // an earlier wait.
    _ackClass  = msgClass;
    _ackId     = msgId;
    _ackResult = 0;

    switch (_parseUntil(timeoutMs, [this] { return _ackResult != 0; })) {
    case ParseResult::Timeout:
        return AckResult::Timeout;
    case ParseResult::DeviceError:
        return AckResult::DeviceError;
    case ParseResult::Done:
        break;
    }
    const bool acked = _ackResult > 0;
    // With the expectation cleared, a repeated answer to the same message no longer matches.
    _ackResult = 0;
    _ackClass  = 0;
    _ackId     = 0;
    return acked ? AckResult::Acked : AckResult::Nak;
}


void GPSDriverUBX::_resetParser()
{
    // The last message's class, id, length and payload stay for its handler.
    _state = ParseState::Idle;
}

// Takes one byte at a time and returns 0 until something is complete, so a message may be spread
// over any number of reads. The result flags come from the RTCM parser or from the message's
// handler.
int GPSDriverUBX::_parseByte(uint8_t byte)
{
    // RTCM 3 frames come between UBX messages, never inside one.
    if (_state == ParseState::Idle) {
        int rtcmFlags = 0;
        if (_takeRtcmByte(byte, rtcmFlags)) {
            return rtcmFlags;
        }
        if (byte == sync1) {
            _state = ParseState::Sync2;
        }
        return 0;
    }

    switch (_state) {
    case ParseState::Idle:
        break;
    case ParseState::Sync2:
        if (byte == sync2) {
            _state = ParseState::Class;
            _ckA = 0;
            _ckB = 0;
            return 0;
        }
        _resetParser();
        // The state is Idle again, so this recurses just once. It matters when sync1 appears twice
        // in a row: the second one then still starts the message.
        return _parseByte(byte);    // may start a new message or frame
    case ParseState::Class:
    case ParseState::Id:
    case ParseState::Length1:
    case ParseState::Length2:
    case ParseState::Payload:
        // The sums run over the class, id, length and payload, the same range as in
        // _sendMessage(), and must be updated before the byte is acted on.
        _ckA = uint8_t(_ckA + byte);
        _ckB = uint8_t(_ckB + _ckA);
        if (_state == ParseState::Class) {
            _msgClass = byte;
            _state = ParseState::Id;
        } else if (_state == ParseState::Id) {
            _msgId = byte;
            _state = ParseState::Length1;
        } else if (_state == ParseState::Length1) {
            _length = byte;
            _state = ParseState::Length2;
        } else if (_state == ParseState::Length2) {
            _length = uint16_t(_length | (byte << 8));
            _received = 0;
            // This limit keeps the payload state from writing past _payload. The rest of an
            // overlong message is then searched for a new start like any other input.
            if (_length > maxPayload) {
                qCDebug(RTKGPSLog) << "UBX: message too long" << _length;
                _resetParser();
            } else {
                // An empty message goes straight to its checksum. The payload state stores a byte
                // before comparing, so it would take the checksum for data and miss the end.
                _state = _length ? ParseState::Payload : ParseState::ChecksumA;
            }
        } else {
            _payload[_received++] = byte;
            if (_received == _length) {
                _state = ParseState::ChecksumA;
            }
        }
        return 0;
    case ParseState::ChecksumA:
        if (byte != _ckA) {
            qCDebug(RTKGPSLog) << "UBX: checksum error";
            _resetParser();
            return 0;
        }
        _state = ParseState::ChecksumB;
        return 0;
    case ParseState::ChecksumB: {
        const bool good = byte == _ckB;
        // Reset before handling, so that the next byte starts afresh whether or not the message
        // was good. The fields that _handleMessage() reads are kept.
        _resetParser();
        if (!good) {
            qCDebug(RTKGPSLog) << "UBX: checksum error";
            return 0;
        }
        return _handleMessage();
    }
    }
    return 0;
}

int GPSDriverUBX::_handleMessage()
{
    // The payload of an acknowledgement names the class and id of the message it answers. One for
    // a different message is ignored, and the first match stands until _waitForAck() clears it.
    if (_msgClass == classAck && _length >= 2) {
        if (_ackResult == 0 && _payload[0] == _ackClass && _payload[1] == _ackId) {
            _ackResult = _msgId == idAckAck ? 1 : -1;
        }
        return OtherData;
    }
    if (_msgClass == classNav) {
        switch (_msgId) {
        case idNavPvt:
            return _handleNavPvt();
        case idNavSat:
            return _handleNavSat();
        case idNavSvin:
            return _handleNavSvin();
        default:
            break;
        }
    }
    return OtherData;
}

int GPSDriverUBX::_handleNavPvt()
{
    // Checking the length first also prevents fields being read from what an earlier, longer
    // message left in _payload.
    if (_length < 92 || !_gpsPosition) {
        return OtherData;
    }
    const uint8_t* p = _payload;
    const uint8_t fixType  = p[20];
    const uint8_t flags    = p[21];
    const bool    fixOk    = flags & 0x01;
    const bool    diffSoln = flags & 0x02;
    const uint8_t carrier  = (flags >> 6) & 0x03;

    GPSPositionMessage& pos = *_gpsPosition;
    pos.timestampMs = timeMs();
    // The tests go from the strongest reason to the weakest, and the carrier solution outranks the
    // differential flag. Flags of 0x83 mean a valid fix, differential corrections and carrier
    // state 2, and so report 6 and not 4.
    if (!fixOk || fixType < 2 || fixType > 4) {
        pos.fixType = 0;    // no fix, dead reckoning only or time only
    } else if (carrier == 2) {
        pos.fixType = 6;
    } else if (carrier == 1) {
        pos.fixType = 5;
    } else if (diffSoln) {
        pos.fixType = 4;
    } else {
        pos.fixType = fixType == 4 ? 3 : fixType;   // GNSS with dead reckoning counts as 3D
    }
    pos.satellitesUsed = p[23];
    // Longitude comes before latitude in the message. Both are already in 1e-7 degrees and both
    // heights in millimetres, so they are copied unscaled, while accuracies and velocities are
    // converted from millimetres to metres.
    pos.lon          = getI32(p + 24);
    pos.lat          = getI32(p + 28);
    pos.altEllipsoid = getI32(p + 32);
    pos.alt          = getI32(p + 36);
    pos.eph          = get32(p + 40) * 1e-3f;
    pos.epv          = get32(p + 44) * 1e-3f;
    pos.velN         = getI32(p + 48) * 1e-3f;
    pos.velE         = getI32(p + 52) * 1e-3f;
    pos.velD         = getI32(p + 56) * 1e-3f;
    pos.hdop         = get16(p + 76) * 0.01f;
    pos.vdop         = pos.hdop;

    int handled = PositionUpdated;
    // With NAV-SAT active this must not run: clearing the structure would wipe the satellite list
    // that _handleNavSat() filled.
    if (_satelliteInfo && !_useNavSat) {
        *_satelliteInfo = GPSSatelliteMessage();
        _satelliteInfo->timestampMs = pos.timestampMs;
        _satelliteInfo->count = p[23];
        handled |= SatelliteUpdated;
    }
    return handled;
}

int GPSDriverUBX::_handleNavSat()
{
    if (_length < 8 || !_satelliteInfo) {
        return OtherData;
    }
    // The count the message claims is limited to the 12-byte blocks that its length really holds
    // after the 8-byte header. A length of 248 holds 20, so a claim of 25 yields 20 and no stale
    // payload is read. The next line limits it to the size of the arrays.
    const int inMessage = std::min<int>(_payload[5], (_length - 8) / 12);
    const int count     = std::min(inMessage, int(GPSSatelliteMessage::maxSatellites));

    GPSSatelliteMessage& sat = *_satelliteInfo;
    sat = GPSSatelliteMessage();
    sat.timestampMs = timeMs();
    sat.count = uint8_t(count);
    for (int i = 0; i < count; ++i) {
        const uint8_t* block = _payload + 8 + 12 * i;
        const int16_t  azim  = static_cast<int16_t>(get16(block + 4));
        sat.svid[i]      = block[1];
        sat.snr[i]       = block[2];
        sat.elevation[i] = static_cast<int8_t>(block[3]);
        // The remainder keeps the sign of a negative azimuth, so 360 is added and the remainder
        // taken again: -90 becomes 270, and 360 becomes 0.
        sat.azimuth[i]   = uint16_t(((azim % 360) + 360) % 360);
        // Bit 3 of the flags marks a satellite used in the solution.
        sat.used[i]      = (get32(block + 8) & 0x08) ? 1 : 0;
    }
    return SatelliteUpdated;
}

int GPSDriverUBX::_handleNavSvin()
{
    if (_length < 40) {
        return OtherData;
    }
    // Each coordinate is a signed 32-bit count of centimetres and a signed byte of 0.1 mm. A count
    // of 123456 with a remainder of 78 makes 1234.5678 m.
    const uint8_t* p = _payload;
    // Mean position in cm plus a 0.1 mm remainder, earth-centred.
    const double x = getI32(p + 12) * 0.01 + int8_t(p[24]) * 1e-4;
    const double y = getI32(p + 16) * 0.01 + int8_t(p[25]) * 1e-4;
    const double z = getI32(p + 20) * 0.01 + int8_t(p[26]) * 1e-4;

    SurveyInStatus status;
    // An all-zero mean is not converted, because ecefToLla() would divide by zero at the earth's
    // centre: the height becomes minus the radius, and n + h is 0. The status then keeps its
    // initial position.
    if (x != 0.0 || y != 0.0 || z != 0.0) {
        double lat = 0;
        double lon = 0;
        double alt = 0;
        ecefToLla(x, y, z, lat, lon, alt);
        status.latitude  = lat;
        status.longitude = lon;
        status.altitude  = float(alt);
    }
    status.duration      = get32(p + 8);
    // Converts 0.1 mm to whole millimetres and drops the rest, so 12345 becomes 1234.
    status.mean_accuracy = get32(p + 28) / 10;
    // Bit 0 says the mean position is valid and bit 1 that the survey is running: 2 while it is
    // under way, 1 when it has finished with a valid position.
    status.flags         = uint8_t((p[36] ? 1 : 0) | (p[37] ? 2 : 0));
    reportSurveyInStatus(status);
    // The progress has gone out through reportSurveyInStatus(), and neither the position nor the
    // satellite report changed, so no update flag is returned.
    return OtherData;
}
