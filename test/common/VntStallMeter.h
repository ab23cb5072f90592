// How long the window's thread goes without turning its event loop: the
// longest gap between two ticks of a 2 ms timer, a gap still open counted
// too. Lives on, and measures, the thread that makes it.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <utility>

class VntStallMeter : public QObject
{
public:
    // counting (optional) is asked on every tick: countedTicks() says how
    // many ticks came while it held.
    explicit VntStallMeter(std::function<bool()> counting = {})
        : _counting(std::move(counting))
    {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(2);
        connect(&_timer, &QTimer::timeout, this, [this]() {
            const qint64 now = _clock.elapsed();
            _longest = qMax(_longest, now - _last);
            _last = now;
            if (_counting && _counting()) {
                ++_countedTicks;
            }
        });
        _clock.start();
        _timer.start();
    }

    qint64 longestStallMs() const { return qMax(_longest, _clock.elapsed() - _last); }
    int    countedTicks() const { return _countedTicks; }

private:
    std::function<bool()> _counting;
    QTimer        _timer;
    QElapsedTimer _clock;
    qint64        _last         = 0;
    qint64        _longest      = 0;
    int           _countedTicks = 0;
};

// The longest stall a window test accepts: a frame the user notices. A
// speed bound: check it with VNT_VERIFY_SPEED_BOUND (VntSpeedBound.h), which
// only reports it in the sanitized build.
constexpr qint64 kVntLiveMs = 300;
