#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class LogReplayLink;

// Drives a log replay from QML: play and pause, seek, speed, and the progress
// shown in the replay status bar. QML creates it; it lives on the main thread
// and hears the link's thread through queued signals.
class LogReplayLinkController : public QObject
{
    Q_OBJECT

    Q_PROPERTY(LogReplayLink* link                 READ link                 WRITE setLink                 RESET resetLink NOTIFY linkChanged)
    Q_PROPERTY(bool           isPlaying            READ isPlaying            WRITE setIsPlaying            NOTIFY isPlayingChanged)
    Q_PROPERTY(double         percentComplete      READ percentComplete      WRITE setPercentComplete      NOTIFY percentCompleteChanged)
    Q_PROPERTY(QString        totalTime            READ totalTime            WRITE setTotalTime            NOTIFY totalTimeChanged)
    Q_PROPERTY(QString        playheadTime         READ playheadTime         WRITE setPlayheadTime         NOTIFY playheadTimeChanged)
    Q_PROPERTY(double         playbackSpeed        READ playbackSpeed        WRITE setPlaybackSpeed        NOTIFY playbackSpeedChanged)
    Q_PROPERTY(int            logLoadingPercent    READ logLoadingPercent    WRITE setLogLoadingPercent    NOTIFY logLoadPercentageChanged)
    Q_PROPERTY(QString        currentLogUTCTimeStr READ currentLogUTCTimeStr WRITE setCurrentLogUTCTimeStr NOTIFY currentLogUTCTimeStrChanged)

public:
    explicit LogReplayLinkController(QObject* parent = nullptr);

    LogReplayLink* link() const;
    bool           isPlaying() const            { return _isPlaying; }
    double         percentComplete() const      { return _percentComplete; }
    QString        totalTime() const            { return _totalTime; }
    QString        playheadTime() const         { return _playheadTime; }
    double         playbackSpeed() const        { return _playbackSpeed; }
    int            logLoadingPercent() const    { return _logLoadingPercent; }
    QString        currentLogUTCTimeStr() const { return _currentLogUTCTimeStr; }

    void setLink(LogReplayLink* link);
    void resetLink() { setLink(nullptr); }
    // Asks the link to play or pause; the property follows the link's report.
    void setIsPlaying(bool isPlaying);
    // Seeks the link.
    void setPercentComplete(double percentComplete);
    void setTotalTime(const QString& totalTime);
    void setPlayheadTime(const QString& playheadTime);
    void setPlaybackSpeed(double playbackSpeed);
    void setLogLoadingPercent(int percent);
    void setCurrentLogUTCTimeStr(const QString& timeStr);

    // "%1h:%2m:%3s", or "%2m:%3s" under an hour, each number two digits.
    static QString secondsToHMS(int seconds);

signals:
    void linkChanged(LogReplayLink* link);
    void isPlayingChanged(bool isPlaying);
    void percentCompleteChanged(double percentComplete);
    void totalTimeChanged(QString totalTime);
    void playheadTimeChanged(QString playheadTime);
    void playbackSpeedChanged(double playbackSpeed);
    void logLoadPercentageChanged(int percent);
    void currentLogUTCTimeStrChanged(QString timeStr);

private slots:
    void _logFileStats(int logDurationSecs);
    void _playbackStarted();
    void _playbackPaused();
    void _playbackAtEnd();
    void _playbackPercentCompleteChanged(double percentComplete);
    void _currentLogTimeSecs(int secs);
    void _linkDisconnected();
    void _logLoadPercentageChanged(int percent);
    void _currentLogUTCTimeStrChanged(QString timeStr);

private:
    // Guarded: a link whose load failed is destroyed while its queued
    // disconnected signal is still on its way here.
    QPointer<LogReplayLink> _link;
    bool           _attached             = false;   // a link was set and not yet detached
    bool           _isPlaying            = false;
    double         _percentComplete      = 0;
    QString        _totalTime;
    QString        _playheadTime;
    double         _playbackSpeed        = 1.0;
    int            _logLoadingPercent    = 0;
    QString        _currentLogUTCTimeStr;
    int            _playheadSecs         = 0;
};
