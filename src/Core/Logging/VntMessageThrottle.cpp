/*
 * Hands messages to a sink at a limited rate, using a single-shot timer as the interval. post()
 * passes or holds back, and _intervalEnded() delivers the newest held message. With burst 1 and
 * five quick messages, the first goes out at once and the fifth follows at the timeout with
 * notShown 3.
 */
#include "VntMessageThrottle.h"

#include <QCoreApplication>

VntMessageThrottle::VntMessageThrottle(int intervalMsecs, Sink sink, int burst, QObject* parent)
    : QObject(parent)
    , _sink(std::move(sink))
    , _burst(qMax(1, burst))
{
    _timer.setSingleShot(true);
    _timer.setInterval(intervalMsecs);
    connect(&_timer, &QTimer::timeout, this, &VntMessageThrottle::_intervalEnded);
}

void VntMessageThrottle::post(const QString& message)
{
    if (!_timer.isActive()) {
        _timer.start();
        _passed = 0;
    }
    if (_passed < _burst && _heldBack == 0) {
        ++_passed;
        _sink(message, 0);
        return;
    }
    _newest = message;
    ++_heldBack;
}

void VntMessageThrottle::_intervalEnded()
{
    if (_heldBack == 0) {
        return;
    }
    // The state is copied and cleared before the sink runs, so a message posted from inside the
    // sink is counted in the new interval.
    const QString message  = _newest;
    const int     notShown = _heldBack - 1;
    _newest.clear();
    _heldBack = 0;
    // A new interval starts with this hand-over.
    _timer.start();
    // The hand-over uses up one place of the new burst: with burst 3, two more messages can pass
    // at once.
    _passed = 1;
    _sink(message, notShown);
}

QString VntMessageThrottle::withCount(const QString& message, int notShown)
{
    if (notShown <= 0) {
        return message;
    }
    return QCoreApplication::translate("VntMessageThrottle", "%1 (%2 more not shown)").arg(message).arg(notShown);
}
