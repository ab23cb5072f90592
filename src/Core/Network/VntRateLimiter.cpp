/*
 * Counts hits and releases the held-back number once the interval has passed: with 5000 ms, hits
 * at 0, 1000 and 5200 ms return 1, 0 and 2.
 */
#include "VntRateLimiter.h"

qint64 VntRateLimiter::hit()
{
    _total++;
    _heldBack++;
    if (_sinceReport.isValid() && _sinceReport.elapsed() < _intervalMs) {
        return 0;
    }
    _sinceReport.start();
    const qint64 count = _heldBack;
    _heldBack = 0;
    return count;
}

void VntRateLimiter::reset()
{
    _sinceReport.invalidate();
    _heldBack = 0;
    _total    = 0;
}
