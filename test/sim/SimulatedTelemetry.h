#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include "MavlinkTypes.h"

#include <cstdint>

class SimulatedVehicle;

// The telemetry stream of an autopilot for a SimulatedVehicle: about 150
// messages a second in a typical mix (ATTITUDE 50 Hz, VFR_HUD and
// GLOBAL_POSITION_INT 25 Hz, RC_CHANNELS 20 Hz, ALTITUDE 10 Hz, GPS_RAW_INT,
// SYS_STATUS and BATTERY_STATUS 5 Hz, EXTENDED_SYS_STATE 2 Hz, HEARTBEAT 1 Hz
// and a STATUSTEXT every 5 s), built from the state below. Frames come from
// the vehicle's own frame(), so they carry its ids and sequence numbers.
// Like the vendor's flight controller it also sends RC_CHANNELS_SCALED, the
// calibrated sticks (channels 1 to 8, 1000..2000 us as -10000..10000), at the
// rate a REQUEST_DATA_STREAM for message 34 asks (none until asked).
class SimulatedTelemetry : public QObject
{
    Q_OBJECT

public:
    static constexpr int stepsPerSecond = 100;

    // What the stream reports; change it at any time.
    struct State {
        double   latitude         = 47.3977418;
        double   longitude        = 8.5455939;
        double   altitudeAmsl     = 488.0;     // m
        double   altitudeRelative = 10.0;      // m
        float    roll             = 0.1f;      // rad
        float    pitch            = -0.05f;
        float    yaw              = 1.0f;
        float    yawRate          = 0.0f;      // rad/s, ATTITUDE's yawspeed
        float    groundSpeed      = 5.0f;      // m/s
        float    airSpeed         = 6.0f;
        float    climbRate        = 0.5f;
        int16_t  velocityNorth    = 300;       // cm/s, GLOBAL_POSITION_INT's vx
        int16_t  velocityEast     = -400;      // cm/s, its vy
        uint16_t throttle         = 42;        // %
        uint16_t voltageMv        = 12600;
        int16_t  currentCa        = 1500;      // cA
        int8_t   remaining        = 80;        // %
        uint8_t  chargeState      = 1;         // MAV_BATTERY_CHARGE_STATE_OK
        uint8_t  fixType          = 3;         // GPS_FIX_TYPE_3D_FIX
        uint8_t  satellites       = 12;
        uint8_t  landedState      = 2;         // MAV_LANDED_STATE_IN_AIR
        uint8_t  rcChannelCount   = 8;
        uint16_t rcChannels[18]   = { 1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500,
                                      1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500 };   // us
        QString  statusText       = QStringLiteral("Telemetry running");
    };

    explicit SimulatedTelemetry(SimulatedVehicle* vehicle, QObject* parent = nullptr);

    State& state() { return _state; }

    // The calibrated value RC_CHANNELS_SCALED reports for a raw PWM value.
    static int16_t scaledRcValue(uint16_t pwm);

    // The frames of step number step (steps are 10 ms apart).
    QList<QByteArray> framesForStep(int step);

    // Sends one step every 10 ms from the vehicle.
    void start();
    void stop();

    // The STATUSTEXT frames of text, in 50-byte chunks with chunk id chunkId
    // when it is longer than one chunk (chunkId 0 sends it unchunked, cut).
    static QList<QByteArray> statusTextFrames(SimulatedVehicle* vehicle, uint8_t severity, const QString& text,
                                              uint16_t chunkId);

    // The rate of RC_CHANNELS_SCALED the station asked for (0: not sent).
    int rcScaledRateHz() const { return _rcScaledRateHz; }

private:
    void _messageReceived(const mavlink_message_t& message);

    SimulatedVehicle* _vehicle;
    State             _state;
    QTimer            _timer;
    int               _step = 0;
    int               _rcScaledRateHz = 0;
};
