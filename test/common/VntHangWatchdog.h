// Ends the test program with a clear message when the thread that made it
// spends more than a bound of its own CPU time without a turn of its event
// loop. A loop that never ends (in QML or C++) holds the window's thread:
// no wait of the test would return to report it, and the run would only end
// by ctest's time-out, minutes later and without saying where.
//
// A timer on the watched thread notes that thread's CPU time at every turn
// of its event loop; a thread of the watchdog's own compares it with the
// watched thread's CPU time now. CPU time, not wall time: a machine busy
// with other programs stretches the wall time of a turn, not the CPU time
// the thread itself spent in it.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <pthread.h>
#include <thread>

class VntHangWatchdog : public QObject
{
public:
    explicit VntHangWatchdog(double boundCpuMsecs = 3000)
        : _boundCpuMsecs(boundCpuMsecs)
    {
        if (pthread_getcpuclockid(pthread_self(), &_watchedClock) != 0) {
            _watchedClock = CLOCK_THREAD_CPUTIME_ID;
        }
        _lastTurnCpu = _cpuMsecs();
        _turn.setInterval(20);
        connect(&_turn, &QTimer::timeout, this, [this]() { _lastTurnCpu = _cpuMsecs(); });
        _turn.start();
        _watcher = std::thread([this]() { _watch(); });
    }

    ~VntHangWatchdog() override
    {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _stopping = true;
        }
        _wake.notify_all();
        _watcher.join();
    }

    // What the watched thread does now, named in the message.
    void setActivity(const QByteArray& activity)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _activity = activity;
        _lastTurnCpu = _cpuMsecs();
    }

private:
    // The watched thread's CPU time, ms; readable from any thread.
    double _cpuMsecs() const
    {
        timespec now {};
        clock_gettime(_watchedClock, &now);
        return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
    }

    void _watch()
    {
        std::unique_lock<std::mutex> lock(_mutex);
        while (!_wake.wait_for(lock, std::chrono::milliseconds(50), [this]() { return _stopping; })) {
            const double held = _cpuMsecs() - _lastTurnCpu;
            if (held > _boundCpuMsecs) {
                std::fprintf(stderr, "FAIL! The window's thread spent %.0f ms of CPU without a turn of its event loop "
                                     "(bound %.0f ms) while: %s. It hangs; the test is ended here.\n",
                             held, _boundCpuMsecs, _activity.constData());
                std::fflush(stderr);
                std::abort();
            }
        }
    }

    const double            _boundCpuMsecs;
    clockid_t               _watchedClock {};
    std::atomic<double>     _lastTurnCpu { 0 };
    QTimer                  _turn;
    std::mutex              _mutex;
    std::condition_variable _wake;
    bool                    _stopping = false;
    QByteArray              _activity = "the test";
    std::thread             _watcher;
};
