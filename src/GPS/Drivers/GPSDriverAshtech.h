#pragma once

#include "GPSBaseStationSupport.h"
#include "RTCM3Parser.h"

// Driver for Trimble receivers speaking the Ashtech command set ($PASHS set,
// $PASHQ query, $PASHR reply; NMEA checksums on every sentence).
//
// configure() sets the host to the given rate (115200 when 0), asks the
// receiver which of its ports we are on ($PASHQ,PRT), turns its NMEA output
// down to GGA once a second and, as a base station, switches it to base mode
// with RTCM 3 output on that port; a fixed base position is sent with
// $PASHS,POS. Each command must be answered $PASHR,ACK; $PASHR,NAK or silence
// fails the configuration.
//
// The receiver does not survey itself in: the driver averages its GGA
// solutions (SurveyInAverager) and sends the mean with $PASHS,POS once the
// survey-in limits are met. receive() fills the position report and the
// satellite count (satellites used, from GGA), reports the survey-in progress
// with each solution and passes every intact RTCM 3 frame on.
class GPSDriverAshtech : public GPSBaseStationSupport
{
public:
    GPSDriverAshtech(GPSCallbackPtr callback, void* callbackUser,
                     GPSPositionMessage* gpsPosition, GPSSatelliteMessage* satelliteInfo);

    int configure(unsigned& baudrate, OutputMode mode) override;

    static constexpr unsigned defaultBaudrate = 115200;

    // "$<body>*HH\r\n" with the NMEA checksum of body.
    static int formatSentence(char* out, int outSize, const char* body);

private:
    enum class Reply { Ack, Nak, Timeout, DeviceError };

    static constexpr int maxLine = 200;

    Reply _sendCommand(const char* body, unsigned timeoutMs);
    bool  _sendPosition(double latitude, double longitude, double altitude);
    Reply _waitForReply(unsigned timeoutMs);

    int  _parseByte(uint8_t byte) override;
    int  _handleSentence();
    int  _handleGGA(char** fields, int count);

    GPSPositionMessage*  _gpsPosition   = nullptr;
    GPSSatelliteMessage* _satelliteInfo = nullptr;
    OutputMode           _mode          = OutputMode::GPS;

    char _port = 'A';           // our port on the receiver
    int  _replyState = 0;       // 0 none, 1 ACK, -1 NAK, 2 port answer

    char        _line[maxLine + 1];
    int         _lineLength = 0;
    bool        _inLine     = false;
};
