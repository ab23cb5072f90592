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

// How long a window may go without answering, in two strengths. Both are
// speed bounds: check them with VNT_VERIFY_SPEED_BOUND (VntSpeedBound.h),
// which only reports them in the sanitized build.
//
// A functional test (in CI, on whatever machine runs it, beside other
// tests, builds and simulators on two busy cores) holds the window to
// kVntStallFaultMs: only a fault stalls it that long (work meant to be
// sliced done in one go, a loop over every item of a long list, a wait on
// the window's thread), whereas a busy machine stretches a turn of a few
// hundred ms, of wall time and even of the thread's own CPU time (caches
// and memory shared with the other programs), a few times over at most.
constexpr qint64 kVntStallFaultMs = 3000;
// A benchmark (label "benchmark", out of CI, on a quiet machine) holds the
// window to kVntLiveMs: a frame the user notices.
constexpr qint64 kVntLiveMs = 300;
