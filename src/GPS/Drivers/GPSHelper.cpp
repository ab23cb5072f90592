/*
 * Carries a driver's device access to the host through one callback and runs the read-and-decode
 * loop that drivers share. _parseUntil() pulls chunks with read(), feeds every byte to the
 * driver's virtual _parseByte() and asks the caller's predicate after each chunk. receive() is
 * that loop with the predicate "something was decoded".
 */
#include "GPSHelper.h"

#include "VntLoggingCategory.h"

#include <chrono>
#include <cstring>

GPSHelper::GPSHelper(GPSCallbackPtr callback, void* callbackUser)
    : _callback(callback)
    , _callbackUser(callbackUser)
{
}

int GPSHelper::read(uint8_t* buf, int bufSize, int timeoutMs)
{
    // The time-out travels in the buffer's first word, so it must hold one.
    if (bufSize < static_cast<int>(sizeof(int32_t))) {
        return -1;
    }
    const int32_t timeout = timeoutMs < 0 ? 0 : timeoutMs;
    memcpy(buf, &timeout, sizeof(timeout));
    return _callback(GPSCallbackType::readDeviceData, buf, bufSize, _callbackUser);
}

int GPSHelper::write(const void* buf, int size)
{
    return _callback(GPSCallbackType::writeDeviceData, const_cast<void*>(buf), size, _callbackUser);
}

int GPSHelper::setBaudrate(unsigned baudrate)
{
    return _callback(GPSCallbackType::setBaudrate, nullptr, static_cast<int>(baudrate), _callbackUser);
}

void GPSHelper::gotRTCMMessage(const uint8_t* buf, int size)
{
    _callback(GPSCallbackType::gotRTCMMessage, const_cast<uint8_t*>(buf), size, _callbackUser);
}

void GPSHelper::reportSurveyInStatus(SurveyInStatus& status)
{
    _callback(GPSCallbackType::surveyInStatus, &status, sizeof(status), _callbackUser);
}

uint64_t GPSHelper::timeMs()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

GPSHelper::ParseResult GPSHelper::_parseUntil(unsigned timeoutMs, const std::function<bool()>& done, int* handled)
{
    uint8_t buf[256];
    const uint64_t start = timeMs();
    for (;;) {
        // The limit covers the whole loop, not each read: with 1200 ms allowed and 500 ms gone,
        // the next read may wait 700 ms. A steady stream that never satisfies done() therefore
        // still ends, and a limit of 0 returns without reading.
        const uint64_t elapsed = timeMs() - start;
        if (elapsed >= timeoutMs) {
            return ParseResult::Timeout;
        }
        const int count = read(buf, sizeof(buf), int(timeoutMs - elapsed));
        if (count < 0) {
            return ParseResult::DeviceError;
        }
        int flags = 0;
        // The whole chunk is decoded before done() is asked; stopping at the awaited message would
        // lose the bytes behind it.
        for (int i = 0; i < count; ++i) {
            flags |= _parseByte(buf[i]);
        }
        if (handled) {
            *handled |= flags;
        }
        if (done()) {
            return ParseResult::Done;
        }
    }
}

int GPSHelper::receive(unsigned timeoutMs)
{
    int handled = 0;
    switch (_parseUntil(timeoutMs, [&handled] { return handled != 0; }, &handled)) {
    case ParseResult::DeviceError:
        return -1;
    case ParseResult::Done:
    // A time-out answers 0 here, since a nonzero flag would have ended the loop as Done.
    case ParseResult::Timeout:
        break;
    }
    return handled;
}

bool GPSHelper::_takeRtcmByte(uint8_t byte, int& flags)
{
    switch (_rtcm.addByte(byte)) {
    case RTCM3Parser::Result::InFrame:
        return true;
    case RTCM3Parser::Result::FrameComplete:
        gotRTCMMessage(_rtcm.frame(), _rtcm.frameSize());
        flags |= OtherData;
        return true;
    case RTCM3Parser::Result::FrameCorrupt:
        qCDebug(RTKGPSLog) << "RTCM frame with a bad CRC dropped";
        // The byte was consumed as part of a frame, so the caller must not decode it again.
        return true;
    case RTCM3Parser::Result::NotFrame:
        break;
    }
    return false;
}
