#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

// The flight time of one vehicle: runs from arming to disarming and, when the
// user asks for it (the resumeFlightTime setting), carries the time on from
// the previous flight through the root settings key "FlightTimeLast"
// (seconds), across flights and program runs.
// GUI thread only.
class VehicleFlightClock : public QObject
{
    Q_OBJECT

public:
    static constexpr int updateMsecs = 1000;
    static const char*   settingsKey;       // "FlightTimeLast"

    using ResumeSetting = std::function<bool()>;
    using ElapsedMsecs  = std::function<qint64()>;

    explicit VehicleFlightClock(ResumeSetting resumeFlightTime, QObject* parent = nullptr);

    // Replaces the clock of the running flight (tests); ms since start().
    void setElapsedSource(ElapsedMsecs elapsedMsecs) { _elapsedMsecs = std::move(elapsedMsecs); }

    // Arming: takes the carried time, restarts the clock and the updates.
    void start();
    // Disarming: the updates stop; the last value stays.
    void stop();
    bool running() const { return _updater.isActive(); }
    // While no data comes from the vehicle: the shown time stands still
    // (no updates). resume() goes on with the time since arming, the
    // silent stretch included, since the vehicle flew on meanwhile.
    void pause();
    void resume();
    bool paused() const { return _paused; }

    // One update: the flight's seconds (carried time included), stored under
    // "FlightTimeLast" when resuming, emitted as updated(seconds).
    double update();

    // "hh:mm:ss": the running flight while armed (wraps after 24 hours), the
    // stored time while disarmed and resuming, else "00:00:00".
    QString text(bool armed);

signals:
    void updated(double seconds);

private:
    bool _resume() const { return _resumeFlightTime && _resumeFlightTime(); }

    ResumeSetting _resumeFlightTime;
    ElapsedMsecs  _elapsedMsecs;
    QElapsedTimer _elapsed;
    QTimer        _updater;
    double        _carriedSeconds = 0;
    bool          _paused         = false;
    qint64        _frozenMsecs    = 0;   // the flight's time when paused
};
