/*
 * Limits how often messages reach a sink: the first passes at once, and of those posted while the
 * timer runs only the newest is kept and handed over at the interval's end.
 */
#include "VntMessageThrottle.h"

#include <QCoreApplication>

VntMessageThrottle::VntMessageThrottle(int intervalMsecs, Sink sink, QObject* parent)
    : QObject(parent)
    , _sink(std::move(sink))
{
    _timer.setSingleShot(true);
    _timer.setInterval(intervalMsecs);
    connect(&_timer, &QTimer::timeout, this, &VntMessageThrottle::_intervalEnded);
}

void VntMessageThrottle::post(const QString& message)
{
    if (_timer.isActive()) {
        _newest = message;
        ++_heldBack;
        return;
    }
    // Started before the sink runs, so a message posted from inside the sink is held back.
    _timer.start();
    _sink(message, 0);
}

void VntMessageThrottle::_intervalEnded()
{
    if (_heldBack == 0) {
        return;
    }
    const QString message  = _newest;
    // Three held back means one shown and two not.
    const int     notShown = _heldBack - 1;
    _newest.clear();
    _heldBack = 0;
    // A new interval starts with this hand-over.
    _timer.start();
    _sink(message, notShown);
}

QString VntMessageThrottle::withCount(const QString& message, int notShown)
{
    if (notShown <= 0) {
        return message;
    }
    return QCoreApplication::translate("VntMessageThrottle", "%1 (%2 more not shown)").arg(message).arg(notShown);
}
