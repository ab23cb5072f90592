#pragma once

#include <QSet>
#include <QString>
#include <QtGlobal>

#include <functional>

// Keeps a failing source (a tile server, an elevation service) from being
// asked again at once and from flooding the log. After a failure the source
// rests for a delay that doubles with each further failure, up to a ceiling;
// a success ends the rest and forgets the failures. Each kind of failure (an
// error text, a host) is reported once until the source succeeds again.
//
//     if (!_backoff.mayTry()) { fail at once; }
//     ... on failure:
//     if (_backoff.failed(errorText)) { qCWarning(XxxLog) << errorText; }
//
// The clock is injectable (milliseconds, monotonic) so the back-off can be
// walked through in tests without waiting. Not thread-safe: a back-off
// belongs to the thread that uses the source.
class VntRetryBackoff
{
public:
    using Clock = std::function<qint64()>;

    static constexpr qint64 defaultFirstDelayMs = 2000;
    static constexpr qint64 defaultMaxDelayMs   = 60000;

    explicit VntRetryBackoff(qint64 firstDelayMs = defaultFirstDelayMs, qint64 maxDelayMs = defaultMaxDelayMs,
                             Clock clock = Clock());

    // False while the source rests after a failure.
    bool mayTry() const;

    // Records a failure of the given kind (with its text, when the text
    // differs from one failure to the next) and starts or lengthens the rest.
    // True when this kind has not been reported since the last success: the
    // caller reports it now.
    bool failed(const QString& kind, const QString& text = QString());

    // A failure of one request that says nothing about the source itself (a
    // tile the server lacks): no rest, but true only the first time this kind
    // is seen since the last success.
    bool firstReport(const QString& kind);

    // The text (else the kind) of the last failure that started a rest.
    QString lastFailure() const { return _lastFailure; }

    // The source answered: no rest, every failure kind may be reported again.
    void succeeded();

    // Failures since the last success, and how long the current rest lasts.
    int    failureCount() const { return _failures; }
    qint64 currentDelayMs() const { return _delayMs; }

    void setClock(Clock clock);

private:
    qint64 _now() const;

    qint64        _firstDelayMs;
    qint64        _maxDelayMs;
    Clock         _clock;
    qint64        _restUntil = 0;
    qint64        _delayMs   = 0;
    int           _failures  = 0;
    bool          _resting   = false;
    QSet<QString> _reported;
    QString       _lastFailure;
};
