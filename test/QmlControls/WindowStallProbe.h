#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QQuickWindow>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <vector>

// How long a window's thread goes without answering: a timer on that thread
// ticks every few milliseconds and asks the window for a frame each time;
// every gap between two ticks (a turn of the event loop) and between two
// frames drawn is measured in wall time and in the CPU time the thread
// itself spent in it. The CPU time is what the window's own work held it
// for: a machine busy with other programs stretches the wall time of a gap,
// not the thread's CPU time in it. A bound on these figures is a speed
// bound: check it with VNT_VERIFY_SPEED_BOUND (test/common/VntSpeedBound.h).
class WindowStallProbe : public QObject
{
public:
    explicit WindowStallProbe(QQuickWindow* window, int tickMsecs = 5, QObject* parent = nullptr)
        : QObject(parent)
        , _window(window)
    {
        _ticker.setInterval(tickMsecs);
        connect(&_ticker, &QTimer::timeout, this, [this]() {
            _tickGap.note(_clock.elapsed(), threadCpuMsecs());
            if (_window) {
                _window->update();
            }
        });
        if (_window) {
            connect(_window, &QQuickWindow::frameSwapped, this, [this]() {
                // Only between start() and stop(): the figures read after
                // stop() are those of the time measured.
                if (!_ticker.isActive()) {
                    return;
                }
                _frameGap.note(_clock.elapsed(), threadCpuMsecs());
                _frames++;
            });
        }
    }

    // The CPU time the calling thread has spent so far, ms.
    static double threadCpuMsecs()
    {
        timespec now {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
    }

    void start()
    {
        _clock.start();
        const double cpu = threadCpuMsecs();
        _tickGap.reset(0, cpu);
        _frameGap.reset(0, cpu);
        _frames = 0;
        _ticker.start();
    }

    void stop()
    {
        // The gap running now counts too.
        _tickGap.note(_clock.elapsed(), threadCpuMsecs());
        _ticker.stop();
    }

    // The longest gaps between turns of the event loop.
    double longestTurnCpuMsecs() const  { return _tickGap.longestCpu; }
    qint64 longestTurnWallMsecs() const { return _tickGap.longestWall; }
    // The longest gaps between frames drawn (the first frame after start included).
    double longestFrameCpuMsecs() const  { return _frameGap.longestCpu; }
    qint64 longestFrameWallMsecs() const { return _frameGap.longestWall; }
    int    frames() const                { return _frames; }
    qint64 elapsedMsecs() const          { return _clock.elapsed(); }

    // Figures of several runs as "min a / median b / max c ms".
    template<class T>
    static QString spread(std::vector<T> values)
    {
        std::sort(values.begin(), values.end());
        return QStringLiteral("min %1 / median %2 / max %3 ms")
            .arg(double(values.front()), 0, 'f', 0).arg(double(values[values.size() / 2]), 0, 'f', 0).arg(double(values.back()), 0, 'f', 0);
    }

    QString describe() const
    {
        return QStringLiteral("longest turn of the event loop %1 ms of the thread's CPU (%2 ms wall); "
                              "longest between frames %3 ms CPU (%4 ms wall); %5 frames in %6 ms")
            .arg(_tickGap.longestCpu, 0, 'f', 0).arg(_tickGap.longestWall)
            .arg(_frameGap.longestCpu, 0, 'f', 0).arg(_frameGap.longestWall).arg(_frames).arg(_clock.elapsed());
    }

private:
    struct Gap
    {
        qint64 lastWall    = 0;
        double lastCpu     = 0;
        qint64 longestWall = 0;
        double longestCpu  = 0;

        void reset(qint64 wall, double cpu)
        {
            lastWall = wall;
            lastCpu = cpu;
            longestWall = 0;
            longestCpu = 0;
        }
        void note(qint64 wall, double cpu)
        {
            longestWall = std::max(longestWall, wall - lastWall);
            longestCpu = std::max(longestCpu, cpu - lastCpu);
            lastWall = wall;
            lastCpu = cpu;
        }
    };

    QQuickWindow* _window;
    QTimer        _ticker;
    QElapsedTimer _clock;
    Gap           _tickGap;
    Gap           _frameGap;
    int           _frames = 0;
};
