#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

// Passes messages on at a bounded rate: up to burst messages of an interval
// at once, then none until the interval ends. Messages that arrive while held
// back are not queued: the newest is kept and, when the interval ends, passed
// on with the number of those it stands for. A flood of thousands of messages a second then costs
// a few hand-overs, and the event loop stays free for everything else
// (a quit request among them). GUI thread only.
class VntMessageThrottle : public QObject
{
    Q_OBJECT

public:
    using Sink = std::function<void(const QString& message, int notShown)>;

    VntMessageThrottle(int intervalMsecs, Sink sink, int burst = 1, QObject* parent = nullptr);

    void post(const QString& message);

    // Messages held back since the last hand-over.
    int heldBack() const { return _heldBack; }

    // "message", or "message (N more not shown)".
    static QString withCount(const QString& message, int notShown);

private:
    void _intervalEnded();

    Sink    _sink;
    QTimer  _timer;
    QString _newest;
    int     _burst;
    int     _passed   = 0;   // in the current interval
    int     _heldBack = 0;
};
