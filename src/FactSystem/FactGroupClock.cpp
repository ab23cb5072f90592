/*
 * Runs the batching groups from a single-shot timer aimed at the earliest due tick. schedule() and
 * setPeriodic() give a group a due tick on the shared grid; _flush() calls _updateAllValues() on
 * the groups whose tick has come, emits ticked(), and _arm() then looks for the next tick or stops
 * the timer. While _flushing is set, new requests are recorded without touching the timer, because
 * the flush arms it at its end.
 */
#include "FactGroupClock.h"
#include "Fact.h"
#include "FactGroup.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <limits>

namespace {

// The QPointer turns null when the application object deletes the clock, so a later instance()
// creates a new one instead of returning a dangling pointer.
QPointer<FactGroupClock>& clockInstance()
{
    static QPointer<FactGroupClock> clock;
    return clock;
}

constexpr quint64 noTick = std::numeric_limits<quint64>::max();

} // namespace

FactGroupClock* FactGroupClock::instance()
{
    if (!clockInstance()) {
        clockInstance() = new FactGroupClock(QCoreApplication::instance());
    }
    return clockInstance();
}

FactGroupClock::FactGroupClock(QObject* parent)
    : QObject(parent)
{
    _epoch.start();
    _timer.setSingleShot(true);
    // Coarse timers may move by 5 %: every group's tick must stay on the grid.
    _timer.setTimerType(Qt::PreciseTimer);
    // Tick numbers must rise with each flush. After tick 20, a timer that fires late in tick 23
    // flushes 23 at once, with everything due on 21 to 23; one that still reads 20 flushes 21.
    connect(&_timer, &QTimer::timeout, this, [this]() { _flush(std::max(_currentTick(), _tickNumber + 1)); });
}

// Rounds to the nearest tick: 250 ms gives (250 + 50) / 100 = 3, 149 ms gives 1, and 40 ms gives
// 0, which is raised to 1 so that _nextMultiple() and isDue() cannot divide by zero.
int FactGroupClock::ticksOf(int msecs)
{
    return std::max(1, (msecs + tickMsecs / 2) / tickMsecs);
}

// At 998 ms the sum is 1000 and the tick 10; without the added 2 ms it would still read as 9.
quint64 FactGroupClock::_currentTick() const
{
    if (_manual) {
        return _tickNumber;
    }
    // A timer may fire a little before its millisecond: count it to the tick it was meant for.
    return quint64(_epoch.elapsed() + 2) / tickMsecs;
}

// The result lies strictly after the given tick: with a period of 5, both 10 and 12 lead to 15.
// Groups of equal period therefore meet on the same ticks, whenever they were scheduled.
quint64 FactGroupClock::_nextMultiple(quint64 after, int periodTicks)
{
    return (after / quint64(periodTicks) + 1) * quint64(periodTicks);
}

void FactGroupClock::_watch(FactGroup* group)
{
    // By the time destroyed is emitted the FactGroup part of the object is gone, so the pointer
    // may serve as a hash key but must not be dereferenced.
    connect(group, &QObject::destroyed, this, [this, group]() { _members.remove(group); });
}

void FactGroupClock::schedule(FactGroup* group, int periodMsecs)
{
    auto it = _members.find(group);
    if (it == _members.end()) {
        _watch(group);
        it = _members.insert(group, Member());
    }
    Member& member = it.value();
    if (member.pending) {
        return;   // already on its way
    }
    member.pending = true;
    // A periodic member keeps the due tick it already has from setPeriodic() or the last flush.
    if (!member.periodic) {
        member.periodTicks = ticksOf(periodMsecs);
        member.dueTick     = _nextMultiple(_currentTick(), member.periodTicks);
    }
    if (_manual || _flushing) {
        return;   // the flush re-arms at its end
    }
    // The timer is left alone if it fires early enough anyway, which spares a walk over all
    // members for each scheduled group.
    const qint64 untilDue = qint64(member.dueTick * tickMsecs) - _epoch.elapsed();
    if (!_timer.isActive() || _timer.remainingTime() > untilDue) {
        _arm();
    }
}

void FactGroupClock::setPeriodic(FactGroup* group, int periodMsecs, bool periodic)
{
    auto it = _members.find(group);
    if (it == _members.end()) {
        if (!periodic) {
            return;
        }
        _watch(group);
        it = _members.insert(group, Member());
    }
    Member& member     = it.value();
    member.periodic    = periodic;
    member.periodTicks = ticksOf(periodMsecs);
    if (periodic) {
        member.dueTick = _nextMultiple(_currentTick(), member.periodTicks);
    }
    if (!_flushing) {
        _arm();
    }
}

void FactGroupClock::remove(FactGroup* group)
{
    auto it = _members.find(group);
    if (it != _members.end() && !it.value().periodic) {
        // The connection to destroyed stays: removing again is harmless.
        _members.erase(it);
    } else if (it != _members.end()) {
        // A periodic group stays a member and keeps its ticks; setPeriodic() with false is what
        // ends them.
        it.value().pending = false;
    }
}

void FactGroupClock::setFactPeriodMsecs(const Fact* fact, int msecs)
{
    // Connects once per fact, so changing the period later does not pile up connections.
    if (!_factPeriodTicks.contains(fact)) {
        connect(fact, &QObject::destroyed, this, [this, fact]() { _factPeriodTicks.remove(fact); });
    }
    _factPeriodTicks.insert(fact, ticksOf(msecs));
}

bool FactGroupClock::isDue(const Fact* fact) const
{
    if (!_flushing) {
        return true;
    }
    // A fact without a period of its own counts as 1 and is due on each tick. With 500 ms, or 5
    // ticks, it is due on 10 and 15 but not on 12.
    const int periodTicks = _factPeriodTicks.value(fact, 1);
    return _tickNumber % quint64(periodTicks) == 0;
}

void FactGroupClock::requestTick()
{
    if (_tickRequested) {
        return;
    }
    _tickRequested = true;
    if (!_manual && !_flushing) {
        _arm();
    }
}

void FactGroupClock::setManual(bool manual)
{
    if (manual && !_manual) {
        // Manual ticks continue from the wall clock's number, so due ticks already handed out are
        // still reached by counting up.
        _tickNumber = std::max(_tickNumber, _currentTick());
    }
    _manual = manual;
    if (_manual) {
        _timer.stop();
    } else {
        _arm();
    }
}

void FactGroupClock::tick()
{
    _flush(_tickNumber + 1);
}

void FactGroupClock::_flush(quint64 tickNumber)
{
    _tickNumber = tickNumber;
    _flushing   = true;
    // A flush may create or destroy groups (through the bindings it wakes):
    // collect first, and skip the ones gone meanwhile.
    QList<FactGroup*> due;
    for (auto it = _members.begin(); it != _members.end(); ++it) {
        const Member& member = it.value();
        if ((member.pending || member.periodic) && member.dueTick <= tickNumber) {
            due.append(it.key());
        }
    }
    for (FactGroup* group : qAsConst(due)) {
        auto it = _members.find(group);
        if (it == _members.end()) {
            continue;
        }
        // Reset before the call, or schedule() from inside _updateAllValues() would return early
        // and the held-back facts would lose their next tick.
        it.value().pending = false;
        if (it.value().periodic) {
            it.value().dueTick = _nextMultiple(tickNumber, it.value().periodTicks);
        }
        // Through the meta-object: the virtual slot, so an override runs. A
        // fact not yet due schedules its group again.
        QMetaObject::invokeMethod(group, "_updateAllValues", Qt::DirectConnection);
    }
    _flushing      = false;
    // Reset before ticked(): the signal answers requests made during the flush, while a request
    // made by one of its receivers stays set and gets a tick of its own.
    _tickRequested = false;
    emit ticked();
    if (!_manual) {
        _arm();
    }
}

void FactGroupClock::_arm()
{
    quint64 next = _tickRequested ? _currentTick() + 1 : noTick;
    for (const Member& member : qAsConst(_members)) {
        if (member.pending || member.periodic) {
            next = std::min(next, member.dueTick);
        }
    }
    if (next == noTick) {
        _timer.stop();
        return;
    }
    // For tick 15 at 1420 ms elapsed the delay is 80 ms. A due tick already past gives a negative
    // value, raised to 0 so that the timer fires as soon as the event loop runs.
    const qint64 delay = qint64(next * tickMsecs) - _epoch.elapsed();
    _timer.start(int(std::max<qint64>(0, delay)));
}
