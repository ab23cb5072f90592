#pragma once

#include "LinkConfiguration.h"
#include "LinkInterface.h"

#include "MavlinkTypes.h"

#include <QFile>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <QString>

#include <atomic>
#include <cstdint>

class MAVLinkProtocol;
class QTimer;

// The saved settings of a log replay link: the telemetry log to play.
class LogReplayLinkConfiguration : public LinkConfiguration
{
    Q_OBJECT

    Q_PROPERTY(QString fileName READ logFilename WRITE setLogFilename NOTIFY fileNameChanged)

public:
    explicit LogReplayLinkConfiguration(const QString& name);
    explicit LogReplayLinkConfiguration(const LogReplayLinkConfiguration* source);

    QString logFilename() const { return _logFilename; }
    // Stores the name and signals, also when it is unchanged.
    void    setLogFilename(const QString& logFilename);
    // The file name part of the log's path.
    QString logFilenameShort() const;

    // LinkConfiguration
    LinkType type() const override { return LinkConfiguration::TypeLogReplay; }
    void     loadSettings(QSettings& settings, const QString& root) override;
    void     saveSettings(QSettings& settings, const QString& root) override;
    QString  settingsURL() const override   { return QStringLiteral("LogReplaySettings.qml"); }
    QString  settingsTitle() const override { return tr("Log Replay Link Settings"); }
    void     copyFrom(const LinkConfiguration* source) override;

signals:
    void fileNameChanged();

private:
    QString _logFilename;
};

// Plays a telemetry log into the protocol handler as if a vehicle were
// connected: each recorded frame is emitted as received bytes, paced by its
// time stamp and the playback speed.
//
// Runs on its own thread together with its file and read timer: loading,
// play, pause, speed changes and the timed reads run there, reached through
// the on-thread signals. play(), pause(), setPlaybackSpeed() and
// movePlayhead() may be called from any thread; movePlayhead() pauses the
// link first and waits (at most 5 s) for the pause. The file and its parser
// are used under a lock. The link manager's connection suspension is changed
// by calls queued to the main thread.
class LogReplayLink : public LinkInterface
{
    Q_OBJECT

public:
    static constexpr int seekPauseTimeoutMs = 5000;
    static constexpr int burstWindowMs      = 3;     // entries due this soon leave together
    static constexpr int seekTailBytes      = 300;   // a seek never lands closer to the end

    LogReplayLink(const SharedLinkConfigurationPtr& config, LinkManager* linkManager = nullptr);
    ~LogReplayLink() override;

    // LinkInterface
    void disconnect() override;
    bool isConnected() const override { return _connected; }
    bool isLogReplay() const override { return true; }

    // Any thread.
    void play();
    void pause();
    bool isPlaying() const { return _playing; }
    // Length of the loaded log in whole seconds; -1 until it is loaded.
    int  logDurationSecs() const { return _logDurationSecs; }

    // Seeks to percentComplete of the file (pausing first). Any thread except
    // the link's own.
    void movePlayhead(double percentComplete);

    // Time stamp of a record: big-endian, or little-endian when the big-endian
    // reading lies in the future. Microseconds since the epoch.
    static quint64 parseTimestamp(const QByteArray& bytes);

public slots:
    void setPlaybackSpeed(double playbackSpeed);

signals:
    void logFileStats(int logDurationSecs);
    void playbackStarted();
    void playbackPaused();
    void playbackAtEnd();
    void playbackPercentCompleteChanged(double percentComplete);
    void currentLogTimeSecs(int secs);
    void logLoadPercentageChanged(int percent);
    void currentLogUTCTimeStrChanged(QString timeStr);

    // Hand the call to the link's thread.
    void _playOnThread();
    void _pauseOnThread();
    void _setPlaybackSpeedOnThread(double playbackSpeed);

protected:
    // QThread: loads the log, then plays it until the thread is asked to quit.
    void run() override;

private slots:
    void _readNextLogEntry();
    void _play();
    void _pause();
    void _setPlaybackSpeed(double playbackSpeed);
    // LinkInterface: a replay takes no input.
    void _writeBytes(const QByteArray data) override { Q_UNUSED(data) }

private:
    // LinkInterface
    bool _connect() override;

    bool    _loadLogFile();
    quint64 _findLastTimestamp();
    // Reads up to the end of the next complete frame; the bytes read since the
    // last start byte go into frame. False when the file ends first.
    bool    _readNextFrame(QByteArray& frame, mavlink_message_t& message);
    void    _resetParser();
    // Bytes of the log after the read position (file lock held).
    qint64  _bytesLeft() const;
    // To the first record's frame (file lock held).
    void    _rewind();
    void    _replayError(const QString& errorText);
    void    _suspendConnections(bool suspend);
    void    _suspendProtocolLogging(bool suspend);
    static qint64 _nowMSecs();

    LogReplayLinkConfiguration* _logConfig = nullptr;
    QPointer<MAVLinkProtocol>   _mavlinkProtocol;   // may go before the link at shutdown
    QTimer*                     _readTickTimer   = nullptr;   // lives on the link's thread
    const QString               _errorTitle;

    std::atomic<bool> _scanStop{false};
    std::atomic<bool> _connected{false};
    std::atomic<bool> _playing{false};
    std::atomic<bool> _announceVehicles{false};   // no vehicle existed when the replay was connected
    std::atomic<int>  _logDurationSecs{-1};
    int               _loadPercent = 0;

    // File and parser: used on the link's thread and, while paused, by movePlayhead.
    QMutex            _fileMutex;
    QFile             _logFile;
    qint64            _logFileSize = 0;
    mavlink_message_t _parseBuffer{};
    mavlink_status_t  _parseStatus{};
    QSet<uint8_t>     _announcedSystems;

    quint64 _logCurrentTimeUSecs = 0;
    quint64 _logStartTimeUSecs   = 0;
    quint64 _logEndTimeUSecs     = 0;
    quint64 _logDurationUSecs    = 0;
    double  _playbackSpeed       = 1.0;
    qint64  _playbackStartTimeMSecs    = 0;
    quint64 _playbackStartLogTimeUSecs = 0;
    qint64  _lastUTCTimeSecond = -1;
};
