#pragma once

#include "GPSBaseStationSupport.h"
#include "RTCM3Parser.h"

// Driver for u-blox receivers (M8P, F9P and alike) over the UBX protocol.
//
// configure() finds the receiver's baud rate (or uses the one given), moves its
// port to 115200 baud with UBX in and UBX (+ RTCM 3 as a base station) out, sets
// a 1 Hz solution, enables NAV-PVT, NAV-SAT (when a satellite report is given)
// and, as a base station, NAV-SVIN, the RTCM 3 messages 1005, 1077, 1087, 1097,
// 1127 and 1230, and finally the time mode (survey-in or fixed position).
// Every CFG message is acknowledged by the receiver; a NAK or a missing ACK on a
// required message fails the configuration.
//
// receive() decodes NAV-PVT into the position report, NAV-SAT into the
// satellite report, NAV-SVIN into the survey-in status callback, and passes
// every intact RTCM 3 frame found between the UBX messages to the RTCM callback.
class GPSDriverUBX : public GPSBaseStationSupport
{
public:
    // `satelliteInfo` may be null: satellites are then not asked for.
    GPSDriverUBX(GPSCallbackPtr callback, void* callbackUser,
                 GPSPositionMessage* gpsPosition, GPSSatelliteMessage* satelliteInfo);

    int configure(unsigned& baudrate, OutputMode mode) override;

    // Protocol constants, also useful to whoever talks UBX to a receiver.
    static constexpr uint8_t sync1 = 0xB5;
    static constexpr uint8_t sync2 = 0x62;

    static constexpr uint8_t classNav = 0x01;
    static constexpr uint8_t classAck = 0x05;
    static constexpr uint8_t classCfg = 0x06;
    static constexpr uint8_t classRtcm3 = 0xF5;

    static constexpr uint8_t idNavPvt  = 0x07;
    static constexpr uint8_t idNavSat  = 0x35;
    static constexpr uint8_t idNavSvin = 0x3B;
    static constexpr uint8_t idAckNak  = 0x00;
    static constexpr uint8_t idAckAck  = 0x01;
    static constexpr uint8_t idCfgPrt  = 0x00;
    static constexpr uint8_t idCfgMsg  = 0x01;
    static constexpr uint8_t idCfgRate = 0x08;
    static constexpr uint8_t idCfgTmode3 = 0x71;

    static constexpr unsigned configuredBaudrate = 115200;

private:
    enum class AckResult { Acked, Nak, Timeout, DeviceError };

    enum class ParseState { Idle, Sync2, Class, Id, Length1, Length2, Payload, ChecksumA, ChecksumB };

    static constexpr int maxPayload = 2048;

    bool      _sendMessage(uint8_t msgClass, uint8_t msgId, const uint8_t* payload, uint16_t length);
    AckResult _waitForAck(uint8_t msgClass, uint8_t msgId, unsigned timeoutMs);
    AckResult _sendAndWaitForAck(uint8_t msgClass, uint8_t msgId, const uint8_t* payload, uint16_t length, unsigned timeoutMs);
    AckResult _setMessageRate(uint8_t msgClass, uint8_t msgId, uint8_t rate);
    bool      _sendPortConfig(uint8_t portId, unsigned baudrate);
    AckResult _detectBaudrate(unsigned& baudrate);
    void      _fillTimeMode(uint8_t* payload) const;

    int  _parseByte(uint8_t byte) override;
    void _resetParser();
    int  _handleMessage();
    int  _handleNavPvt();
    int  _handleNavSat();
    int  _handleNavSvin();

    GPSPositionMessage*  _gpsPosition   = nullptr;
    GPSSatelliteMessage* _satelliteInfo = nullptr;
    OutputMode           _mode          = OutputMode::GPS;
    bool                 _useNavSat     = false;    // else the satellite count comes from NAV-PVT

    // Decoder
    ParseState  _state       = ParseState::Idle;
    uint8_t     _msgClass    = 0;
    uint8_t     _msgId       = 0;
    uint16_t    _length      = 0;
    uint16_t    _received    = 0;
    uint8_t     _ckA         = 0;
    uint8_t     _ckB         = 0;
    uint8_t     _payload[maxPayload];

    // The acknowledgement being waited for
    uint8_t _ackClass  = 0;
    uint8_t _ackId     = 0;
    int     _ackResult = 0;     // 0 waiting, 1 ACK, -1 NAK
};
