#pragma once

#include "GPSBaseStationSupport.h"
#include "RTCM3Parser.h"

// Driver for Septentrio receivers: ASCII commands in, SBF binary blocks out
// ("$@", CRC-16/CCITT, block id, length).
//
// configure() sets the host to the given rate (115200 when 0), wakes the
// receiver's command line ("SSSSSSSSSS") and takes our port's name from its
// prompt ("USB1>", "COM1>", ...), then sets that port's output to SBF (+ RTCM 3
// as a base station), streams PVTGeodetic once a second and, as a base station,
// enables RTCM 3 station and MSM7 output and sets the position mode: a fixed
// base position with setStaticPosGeodetic, or rover mode while surveying in.
// Every command must be answered "$R:"; "$R?" or silence fails it.
//
// Surveying in is done on the host like for Ashtech receivers: PVTGeodetic
// solutions are averaged (SurveyInAverager) and, once the limits are met, the
// mean becomes the receiver's static position. receive() fills the position
// report and the satellite count from PVTGeodetic, reports survey-in progress
// with each solution and passes every intact RTCM 3 frame on.
class GPSDriverSBF : public GPSBaseStationSupport
{
public:
    GPSDriverSBF(GPSCallbackPtr callback, void* callbackUser,
                 GPSPositionMessage* gpsPosition, GPSSatelliteMessage* satelliteInfo);

    int configure(unsigned& baudrate, OutputMode mode) override;

    static constexpr unsigned defaultBaudrate  = 115200;
    static constexpr uint16_t blockPvtGeodetic = 4007;

    // CRC-16/CCITT (polynomial 0x1021, initial 0) as SBF blocks carry it.
    static uint16_t crc16(const uint8_t* data, int length);

private:
    enum class Reply { Ok, Error, Timeout, DeviceError };
    enum class ParseState { Idle, Dollar, Line, BlockHeader, BlockBody };

    static constexpr int maxLine  = 200;
    static constexpr int maxBlock = 4096;

    Reply _sendCommand(const char* command, unsigned timeoutMs);
    bool  _writeCommand(const char* command);
    Reply _waitFor(bool prompt, unsigned timeoutMs);
    bool  _sendStaticPosition(double latitude, double longitude, double altitude);

    int  _parseByte(uint8_t byte) override;
    int  _handleLine();
    int  _handleBlock();
    int  _handlePvtGeodetic();

    GPSPositionMessage*  _gpsPosition   = nullptr;
    GPSSatelliteMessage* _satelliteInfo = nullptr;
    OutputMode           _mode          = OutputMode::GPS;

    char _port[8]     = "USB1";     // our port on the receiver, from its prompt
    bool _promptSeen  = false;
    int  _replyState  = 0;          // 0 none, 1 "$R:", -1 "$R?"

    ParseState  _state       = ParseState::Idle;
    char        _line[maxLine + 1];
    int         _lineLength  = 0;
    uint8_t     _block[maxBlock];
    int         _blockSize   = 0;
    int         _blockLength = 0;
};
