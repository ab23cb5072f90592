#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

// Keeps a warning about hostile or broken input from flooding the log: the
// first occurrence is reported at once, later ones at most once per interval,
// and each report tells how many occurrences it stands for. It also counts
// every occurrence for the owner's statistics.
//
//     if (const qint64 dropped = _dropLimiter.hit()) {
//         qCWarning(XxxLog) << "dropped" << dropped << "messages";
//     }
//
// Not thread-safe: a limiter belongs to the thread that reports through it.
class VntRateLimiter
{
public:
    static constexpr qint64 defaultIntervalMs = 5000;

    explicit VntRateLimiter(qint64 intervalMs = defaultIntervalMs) : _intervalMs(intervalMs) {}

    // Counts one occurrence. Returns how many occurrences to report now (this
    // one and those held back since the last report), or 0 while reports are
    // held back.
    qint64 hit();

    // Every occurrence since construction or reset.
    quint64 total() const { return _total; }

    void reset();

private:
    qint64        _intervalMs;
    QElapsedTimer _sinceReport;   // invalid until the first report
    qint64        _heldBack = 0;
    quint64       _total    = 0;
};
