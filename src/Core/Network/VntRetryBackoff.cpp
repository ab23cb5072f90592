/*
 * Decides by a clock when a failing source may be asked again. failed() sets the end of the rest,
 * mayTry() compares the clock with it, and only succeeded() leaves the back-off, so an expired
 * rest alone does not reset the delay.
 */
#include "VntRetryBackoff.h"

#include <QElapsedTimer>

namespace {

qint64 monotonicMs()
{
    static QElapsedTimer timer;
    if (!timer.isValid()) {
        timer.start();
    }
    return timer.elapsed();
}

} // namespace

VntRetryBackoff::VntRetryBackoff(qint64 firstDelayMs, qint64 maxDelayMs, Clock clock)
    : _firstDelayMs(qMax<qint64>(1, firstDelayMs))
    , _maxDelayMs(qMax(_firstDelayMs, maxDelayMs))
    , _clock(std::move(clock))
{
}

void VntRetryBackoff::setClock(Clock clock)
{
    _clock = std::move(clock);
}

qint64 VntRetryBackoff::_now() const
{
    return _clock ? _clock() : monotonicMs();
}

bool VntRetryBackoff::mayTry() const
{
    return !_resting || _now() >= _restUntil;
}

bool VntRetryBackoff::failed(const QString& kind, const QString& text)
{
    ++_failures;
    // With the default delays, failures in a row rest 2000, 4000, 8000, 16000, 32000 and then
    // 60000 ms, since 64000 exceeds the ceiling.
    _delayMs = _resting ? qMin(_delayMs * 2, _maxDelayMs) : _firstDelayMs;
    _resting = true;
    _restUntil = _now() + _delayMs;
    _lastFailure = text.isEmpty() ? kind : text;
    return firstReport(kind);
}

bool VntRetryBackoff::firstReport(const QString& kind)
{
    if (_reported.contains(kind)) {
        return false;
    }
    _reported.insert(kind);
    return true;
}

void VntRetryBackoff::succeeded()
{
    _failures = 0;
    _delayMs = 0;
    _resting = false;
    _reported.clear();
    _lastFailure.clear();
}
