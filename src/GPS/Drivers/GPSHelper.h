#pragma once

#include "GPSReports.h"
#include "RTCM3Parser.h"

#include <cstdint>
#include <functional>

// What a driver asks of its host. The host answers through one callback:
//   readDeviceData   data: buffer of `size` bytes whose first 32-bit word holds the
//                    read time-out in ms on entry; returns bytes read, 0 on time-out,
//                    below 0 on error (the driver then gives up its current operation)
//   writeDeviceData  returns `size` on success, below 0 on error
//   setBaudrate      size: the baud rate; 0 on success
//   gotRTCMMessage   one whole RTCM 3 frame (header, payload, CRC) of `size` bytes
//   surveyInStatus   data: a SurveyInStatus
enum class GPSCallbackType {
    readDeviceData  = 0,
    writeDeviceData = 1,
    setBaudrate     = 2,
    gotRTCMMessage  = 3,
    surveyInStatus  = 4,
};

using GPSCallbackPtr = int (*)(GPSCallbackType type, void* data, int size, void* user);

// Base of the receiver drivers: device access through the host's callback and
// the two operations the host drives. A driver is used by one thread only.
class GPSHelper
{
public:
    enum class OutputMode {
        GPS,    // navigation solutions only
        RTCM,   // base station: navigation solutions plus RTCM 3 corrections
    };

    // Bits of receive()'s result.
    enum ReceiveFlags {
        PositionUpdated  = 1 << 0,
        SatelliteUpdated = 1 << 1,
        OtherData        = 1 << 2,  // something else valid arrived (RTCM, survey-in status, ...)
    };

    GPSHelper(GPSCallbackPtr callback, void* callbackUser);
    virtual ~GPSHelper() = default;

    GPSHelper(const GPSHelper&) = delete;
    GPSHelper& operator=(const GPSHelper&) = delete;

    // Brings the receiver up in `mode`. `baudrate` 0 means detect; on return it
    // holds the rate in use. 0 on success, below 0 on failure.
    virtual int configure(unsigned& baudrate, OutputMode mode) = 0;

    // Reads and decodes for up to `timeoutMs`, returning as soon as a chunk of
    // bytes produced something. A result of 1 or more is a set of ReceiveFlags;
    // 0 means nothing arrived, below 0 a device error.
    int receive(unsigned timeoutMs);

protected:
    // Feeds one received byte to the driver's decoder; answers the ReceiveFlags
    // of whatever that byte completed (0 for nothing).
    virtual int _parseByte(uint8_t byte) = 0;

    // Offers a byte that came between the receiver's own messages to the RTCM 3
    // framer. Answers true when the framer took it; a completed frame is handed
    // on to the host and adds OtherData to `flags`.
    bool _takeRtcmByte(uint8_t byte, int& flags);

    enum class ParseResult { Done, Timeout, DeviceError };
    // Reads and decodes chunks for up to `timeoutMs` until `done` answers true
    // after a chunk. `handled` collects the ReceiveFlags of every decoded byte.
    ParseResult _parseUntil(unsigned timeoutMs, const std::function<bool()>& done, int* handled = nullptr);

    int  read(uint8_t* buf, int bufSize, int timeoutMs);
    int  write(const void* buf, int size);
    int  setBaudrate(unsigned baudrate);
    void gotRTCMMessage(const uint8_t* buf, int size);
    void reportSurveyInStatus(SurveyInStatus& status);

    // Milliseconds of a steady clock.
    static uint64_t timeMs();

    RTCM3Parser _rtcm;      // frames RTCM 3 between the receiver's own messages

private:
    GPSCallbackPtr _callback     = nullptr;
    void*          _callbackUser = nullptr;
};
