#include "MorvikWaitTimer.h"

MorvikWaitTimer::MorvikWaitTimer(QObject* parent)
    : QObject(parent)
{
    _timer.setSingleShot(true);
    // A coarse timer may end a 5000 ms wait 250 ms early.
    _timer.setTimerType(Qt::PreciseTimer);
    connect(&_timer, &QTimer::timeout, this, &MorvikWaitTimer::timeout);
}

void MorvikWaitTimer::start(int msecs)
{
    _interval = msecs;
    _timer.start(msecs);
}

void MorvikWaitTimer::stop()
{
    _timer.stop();
}

bool MorvikWaitTimer::isActive() const
{
    return _timer.isActive();
}
