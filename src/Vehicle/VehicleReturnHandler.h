#pragma once

#include "VehicleReturnWatch.h"

#include <QMetaObject>
#include <QObject>

#include <functional>

class Vehicle;
class VehicleStaleWatch;
struct mavlink_message_t;

// Sets a vehicle up again when it comes back after a lost link or restarts
// (VehicleReturnWatch says when): the firmware's stream requests and message
// intervals of the connect (ArduPilot: its data streams and the home
// position's interval, when the station starts streams at all), and a new
// read of the home position, which a restart may have changed. Signs that come
// together (a lost link and a boot time gone back) set up once
// (minimumSetUpMsecs apart).
//
// A restart also makes the vehicle forget the home it told before (its home
// position becomes invalid) at once, whenever it shows: a vehicle restarted
// elsewhere sets a new home, and the old one must not be flown to meanwhile.
// The home is asked for again then, also when the set-up itself is not due.
//
// A vehicle whose heartbeats arrive while its telemetry (the messages of the
// stale watch's groups) does not, for telemetryWaitMsecs since its streams
// were last asked for, is asked for them again (ArduPilot, when the station
// starts streams at all): the first requests may have gone before the
// vehicle could hear them (it came late behind other senders of its id, or
// its radio dropped them). The requests go through the vehicle's repeat
// sender, which sends a request asked again once in its turn, not twice.
//
// A child of the vehicle, fed by its messages, its link manager and its
// stale watch. GUI thread only.
class VehicleReturnHandler : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 minimumSetUpMsecs  = 3000;
    static constexpr qint64 telemetryWaitMsecs = 5000;

    // Milliseconds of a monotonic clock.
    using Clock = std::function<qint64()>;

    VehicleReturnHandler(Vehicle* vehicle, VehicleStaleWatch* staleWatch);

    // Tests step time through clock: the waits start afresh on it, as when
    // the handler was made (streams just asked for, no telemetry yet, no
    // set-up yet).
    void setClock(Clock clock);

    // How many times the vehicle was set up again.
    int setUps() const { return _setUps; }
    // How many times its streams were asked again for want of telemetry.
    int streamRequestsAgain() const { return _streamRequestsAgain; }

signals:
    // The vehicle came back or restarted and was set up again.
    void vehicleReturned();

private:
    void _messageReceived(const mavlink_message_t& message);
    void _followPrimaryLink();
    void _setUpAgainIf(VehicleReturnWatch::Event event);
    void _askStreamsAgainIfSilent();
    void _requestHome();

    // Times are on _clock; this one stands for never.
    static constexpr qint64 never = -1;

    Vehicle*                _vehicle;
    VehicleStaleWatch*      _staleWatch;
    VehicleReturnWatch      _watch;
    Clock                   _clock;
    qint64                  _lastSetUp      = never;
    qint64                  _streamsAsked   = never;   // the connect, or when the streams were last asked for
    qint64                  _lastTelemetry  = never;   // never until the first telemetry
    int                     _streamRequestsAgain = 0;
    QMetaObject::Connection _primaryLinkConnection;
    int                     _setUps = 0;
};
