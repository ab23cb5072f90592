#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QTimer>

class Fact;
class FactGroup;

// The one clock of every batching fact group (a group with an update rate).
//
// Ticks are 100 ms apart on one grid for the whole station, and a group's
// changes go out on the next tick that is a multiple of its period (its rate
// in whole ticks). So the groups of all vehicles reach QML in the same pass
// of the event loop and the window draws one frame for all of them, not one
// per group timer and phase. A fact can be given a longer period than its
// group's: text people read changes no faster than they read it.
//
// The clock runs only while something is waiting to go out (or a group makes
// values of its own, the station's time): an idle station is not woken.
//
// Tests may stop the wall-clock ticks and tick by hand (setManual, tick).
// GUI thread only; created on first use, owned by the application object.
class FactGroupClock : public QObject
{
    Q_OBJECT

public:
    static constexpr int tickMsecs = 100;

    static FactGroupClock* instance();

    // Whole ticks of a period, at least one.
    static int ticksOf(int msecs);

    // group has a deferred change to send at its period.
    void schedule(FactGroup* group, int periodMsecs);
    // group runs every period whether or not a fact changed (it makes values
    // itself); false ends that.
    void setPeriodic(FactGroup* group, int periodMsecs, bool periodic);
    // group sends nothing more through the clock (live updates, going away).
    void remove(FactGroup* group);

    // fact signals at most every msecs (whole ticks) while its group batches.
    void setFactPeriodMsecs(const Fact* fact, int msecs);
    // Inside a flush: whether fact's period has come on this tick (a fact not
    // due stays deferred for a later tick). Outside a flush: always.
    bool isDue(const Fact* fact) const;

    // Something outside the groups changed (a vehicle moved): one tick soon,
    // so that ticked() follows on the shared grid.
    void requestTick();

    // The tick being flushed, or the last one.
    quint64 tickNumber() const { return _tickNumber; }

    // Manual clock for tests: no timer runs, tick() flushes the next tick.
    void setManual(bool manual);
    void tick();

signals:
    // After the flushes of a tick: what follows values of its own (a map
    // item reading a vehicle's position) updates in the same frame.
    void ticked();

private:
    explicit FactGroupClock(QObject* parent);

    struct Member {
        int     periodTicks = 1;
        quint64 dueTick     = 0;     // the tick it flushes on
        bool    pending     = false; // a change waits
        bool    periodic    = false; // runs every period regardless
    };

    quint64 _currentTick() const;
    static quint64 _nextMultiple(quint64 after, int periodTicks);
    void    _flush(quint64 tickNumber);
    void    _arm();
    void    _watch(FactGroup* group);

    QElapsedTimer              _epoch;
    QTimer                     _timer;
    QHash<FactGroup*, Member>  _members;
    QHash<const Fact*, int>    _factPeriodTicks;
    quint64                    _tickNumber   = 0;
    bool                       _flushing     = false;
    bool                       _tickRequested = false;
    bool                       _manual       = false;
};
