/*
 * Connects a replay link to the properties a user interface shows, and passes play, pause, seek
 * and speed requests back to the link. setLink does the wiring: it undoes the previous link's
 * connections and state, connects the new link, then catches up on what that link has already
 * reported. Play state and position are not set by the requests themselves; they change when the
 * link's signals come back through the private slots. Several setters compare first, so that
 * repeated values raise no signal.
 */
#include "LogReplayLinkController.h"
#include "LogReplayLink.h"

LogReplayLinkController::LogReplayLinkController(QObject* parent)
    : QObject(parent)
{
}

LogReplayLink* LogReplayLinkController::link() const
{
    return _link.data();
}

// Setting the link that is already set first detaches it like another link, so its connections are
// not doubled.
void LogReplayLinkController::setLink(LogReplayLink* link)
{
    // The flag decides, not the pointer: the guarded pointer turns null by itself when the link is
    // destroyed, and the old link's values would then stay on show.
    if (_attached) {
        // A destroyed link took its connections with it.
        if (_link) {
            QObject::disconnect(_link, nullptr, this, nullptr);
            QObject::disconnect(this, nullptr, _link, nullptr);
        }
        _attached        = false;
        _isPlaying       = false;
        _percentComplete = 0;
        _playheadTime.clear();
        _totalTime.clear();
        _link = nullptr;
        // Signalled only after the fields above are reset, so a handler that reads another of
        // these properties finds no old value.
        emit isPlayingChanged(false);
        emit percentCompleteChanged(0);
        emit playheadTimeChanged(QString());
        emit totalTimeChanged(QString());
        emit linkChanged(nullptr);
    }

    if (link) {
        _link     = link;
        _attached = true;
        connect(_link, &LogReplayLink::logFileStats,                   this, &LogReplayLinkController::_logFileStats);
        connect(_link, &LogReplayLink::playbackStarted,                this, &LogReplayLinkController::_playbackStarted);
        connect(_link, &LogReplayLink::playbackPaused,                 this, &LogReplayLinkController::_playbackPaused);
        connect(_link, &LogReplayLink::playbackPercentCompleteChanged, this, &LogReplayLinkController::_playbackPercentCompleteChanged);
        connect(_link, &LogReplayLink::currentLogTimeSecs,             this, &LogReplayLinkController::_currentLogTimeSecs);
        connect(_link, &LogReplayLink::disconnected,                   this, &LogReplayLinkController::_linkDisconnected);
        connect(_link, &LogReplayLink::logLoadPercentageChanged,       this, &LogReplayLinkController::_logLoadPercentageChanged);
        connect(_link, &LogReplayLink::currentLogUTCTimeStrChanged,    this, &LogReplayLinkController::_currentLogUTCTimeStrChanged);
        // This connection runs the other way, from controller to link; setPlaybackSpeed reaches
        // the link only through it.
        connect(this, &LogReplayLinkController::playbackSpeedChanged,  _link, &LogReplayLink::setPlaybackSpeed);
        emit linkChanged(_link);

        // The link loads and starts on its own thread: what it already
        // reported before this controller listened is taken from it now.
        if (_link->logDurationSecs() >= 0) {
            // A duration of 0 counts as loaded and shows 00m:00s. Since the connections are made
            // first, a report arriving just now may be shown twice but is not missed.
            _logFileStats(_link->logDurationSecs());
        }
        if (_link->isPlaying()) {
            _playbackStarted();
        }
    }
}

void LogReplayLinkController::setIsPlaying(bool isPlaying)
{
    if (!_link) {
        return;
    }
    if (isPlaying) {
        _link->play();
    } else {
        _link->pause();
    }
}

void LogReplayLinkController::setPercentComplete(double percentComplete)
{
    if (_link) {
        // The call pauses playback and can hold the calling thread for up to 5 seconds while it
        // waits for that pause.
        _link->movePlayhead(percentComplete);
    }
}

void LogReplayLinkController::setTotalTime(const QString& totalTime)
{
    if (totalTime != _totalTime) {
        _totalTime = totalTime;
        emit totalTimeChanged(_totalTime);
    }
}

void LogReplayLinkController::setPlayheadTime(const QString& playheadTime)
{
    if (playheadTime != _playheadTime) {
        _playheadTime = playheadTime;
        emit playheadTimeChanged(_playheadTime);
    }
}

void LogReplayLinkController::setPlaybackSpeed(double playbackSpeed)
{
    // The comparison is relative, so rounding noise in the last digits does not count as a new
    // speed.
    if (!qFuzzyCompare(playbackSpeed, _playbackSpeed)) {
        _playbackSpeed = playbackSpeed;
        emit playbackSpeedChanged(_playbackSpeed);
    }
}

void LogReplayLinkController::setLogLoadingPercent(int percent)
{
    if (percent != _logLoadingPercent) {
        _logLoadingPercent = percent;
        emit logLoadPercentageChanged(_logLoadingPercent);
    }
}

void LogReplayLinkController::setCurrentLogUTCTimeStr(const QString& timeStr)
{
    if (timeStr != _currentLogUTCTimeStr) {
        _currentLogUTCTimeStr = timeStr;
        emit currentLogUTCTimeStrChanged(_currentLogUTCTimeStr);
    }
}

void LogReplayLinkController::_logFileStats(int logDurationSecs)
{
    _totalTime = secondsToHMS(logDurationSecs);
    emit totalTimeChanged(_totalTime);
}

void LogReplayLinkController::_playbackStarted()
{
    _isPlaying = true;
    emit isPlayingChanged(true);
}

void LogReplayLinkController::_playbackPaused()
{
    _isPlaying = false;
    emit isPlayingChanged(false);
}

void LogReplayLinkController::_playbackAtEnd()
{
    _isPlaying = false;
    emit isPlayingChanged(false);
}

void LogReplayLinkController::_playbackPercentCompleteChanged(double percentComplete)
{
    _percentComplete = percentComplete;
    emit percentCompleteChanged(_percentComplete);
}

void LogReplayLinkController::_currentLogTimeSecs(int secs)
{
    if (secs != _playheadSecs) {
        _playheadSecs = secs;
        _playheadTime = secondsToHMS(secs);
        emit playheadTimeChanged(_playheadTime);
    }
}

void LogReplayLinkController::_linkDisconnected()
{
    // The link may already be destroyed when this queued call arrives; setLink copes, as it tests
    // the pointer before disconnecting.
    setLink(nullptr);
}

void LogReplayLinkController::_logLoadPercentageChanged(int percent)
{
    setLogLoadingPercent(percent);
}

void LogReplayLinkController::_currentLogUTCTimeStrChanged(QString timeStr)
{
    setCurrentLogUTCTimeStr(timeStr);
}

// 3725 seconds give 1 hour, 2 minutes and 5 seconds, so 01h:02m:05s; 125 seconds give 02m:05s.
QString LogReplayLinkController::secondsToHMS(int seconds)
{
    const int hours   = seconds / 3600;
    const int minutes = (seconds % 3600) / 60;
    const int secs    = seconds % 60;
    // Two is a minimum width: 7 becomes 07, while 100 hours keep all three digits.
    const auto pad = [](int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    if (hours > 0) {
        return tr("%1h:%2m:%3s").arg(pad(hours), pad(minutes), pad(secs));
    }
    // arg() fills the lowest-numbered marker first, so the minutes go to %2 although there is no
    // %1.
    return tr("%2m:%3s").arg(pad(minutes), pad(secs));
}
