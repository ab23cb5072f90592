#include "LogReplayLink.h"
#include "LinkManager.h"
#include "MAVLinkProtocol.h"
#include "VntLoggingCategory.h"

#include "MavlinkCodec.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>
#include <QtEndian>

VNT_LOGGING_CATEGORY(LogReplayLinkLog, "LogReplayLinkLog")

namespace {

constexpr int      timestampSize       = 8;
constexpr uint32_t heartbeatMsgId      = 0;
constexpr int      scanEventIntervalMs = 10;      // the load scan lets events run this often
constexpr int      maxBurstBytes       = 16384;   // a burst hands over its frames at this size
constexpr int      readWindowBytes     = 128;   // what the parser sees of the file at once: most frames and their stamp

} // namespace

//-----------------------------------------------------------------------------
// LogReplayLinkConfiguration

LogReplayLinkConfiguration::LogReplayLinkConfiguration(const QString& name)
    : LinkConfiguration(name)
{
}

LogReplayLinkConfiguration::LogReplayLinkConfiguration(const LogReplayLinkConfiguration* source)
    : LinkConfiguration(source)
{
    if (source) {
        _logFilename = source->_logFilename;
    }
}

void LogReplayLinkConfiguration::setLogFilename(const QString& logFilename)
{
    _logFilename = logFilename;
    emit fileNameChanged();
}

QString LogReplayLinkConfiguration::logFilenameShort() const
{
    return QFileInfo(_logFilename).fileName();
}

void LogReplayLinkConfiguration::copyFrom(const LinkConfiguration* source)
{
    LinkConfiguration::copyFrom(source);
    const auto replaySource = qobject_cast<const LogReplayLinkConfiguration*>(source);
    if (!replaySource) {
        qWarning() << "Internal error";
        return;
    }
    _logFilename = replaySource->_logFilename;
}

void LogReplayLinkConfiguration::saveSettings(QSettings& settings, const QString& root)
{
    settings.beginGroup(root);
    settings.setValue(QStringLiteral("logFilename"), _logFilename);
    settings.endGroup();
}

void LogReplayLinkConfiguration::loadSettings(QSettings& settings, const QString& root)
{
    settings.beginGroup(root);
    _logFilename = settings.value(QStringLiteral("logFilename"), QString()).toString();
    settings.endGroup();
}

//-----------------------------------------------------------------------------
// LogReplayLink

LogReplayLink::LogReplayLink(const SharedLinkConfigurationPtr& config, LinkManager* linkManager)
    : LinkInterface(config, false, linkManager)
    , _logConfig(qobject_cast<LogReplayLinkConfiguration*>(config.get()))
    , _mavlinkProtocol(linkManager ? linkManager->mavlinkProtocol() : nullptr)
    , _errorTitle(tr("Log Replay Error"))
{
    if (!_logConfig) {
        qWarning() << "Internal error";
    }

    // The timer is a child so that it moves to the link's thread with the link.
    _readTickTimer = new QTimer(this);
    _readTickTimer->setSingleShot(true);
    moveToThread(this);

    QObject::connect(_readTickTimer, &QTimer::timeout, this, &LogReplayLink::_readNextLogEntry);
    QObject::connect(this, &LogReplayLink::_playOnThread, this, &LogReplayLink::_play);
    QObject::connect(this, &LogReplayLink::_pauseOnThread, this, &LogReplayLink::_pause);
    QObject::connect(this, &LogReplayLink::_setPlaybackSpeedOnThread, this, &LogReplayLink::_setPlaybackSpeed);
}

LogReplayLink::~LogReplayLink()
{
    if (isRunning()) {
        _scanStop = true;
        quit();
        wait();
    }
    if (_connected) {
        _connected = false;
        _suspendProtocolLogging(false);
        _suspendConnections(false);
    }
}

qint64 LogReplayLink::_nowMSecs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

quint64 LogReplayLink::parseTimestamp(const QByteArray& bytes)
{
    if (bytes.size() < timestampSize) {
        return 0;
    }
    const auto* raw = reinterpret_cast<const uchar*>(bytes.constData());
    const quint64 bigEndian = qFromBigEndian<quint64>(raw);
    const quint64 nowUSecs  = static_cast<quint64>(_nowMSecs()) * 1000;
    // Some writers stored the stamp little-endian; a time in the future gives them away.
    return bigEndian > nowUSecs ? qFromLittleEndian<quint64>(raw) : bigEndian;
}

bool LogReplayLink::_connect()
{
    LinkManager* manager = linkManager();
    if (manager && manager->hasActiveVehicle()) {
        emit communicationError(_errorTitle, tr("You must close all connections prior to replaying a log."));
        return false;
    }
    _announceVehicles = !manager || !manager->hasVehicles();

    if (isRunning()) {
        quit();
        wait();
    }
    start(HighPriority);
    return true;
}

void LogReplayLink::run()
{
    if (!_loadLogFile()) {
        // A log that cannot be played is no connection: the link manager lets
        // go of the link and its channel.
        emit disconnected();
        return;
    }

    _connected = true;
    emit connected();
    _play();
    exec();
    _readTickTimer->stop();
}

bool LogReplayLink::_loadLogFile()
{
    QString errorText;
    {
        QMutexLocker locker(&_fileMutex);
        if (_logFile.isOpen()) {
            errorText = tr("Attempt to load new log while log being played");
        } else {
            const QString logFilename = _logConfig ? _logConfig->logFilename() : QString();
            _logFile.setFileName(logFilename);
            if (!_logFile.open(QIODevice::ReadOnly)) {
                errorText = tr("Unable to open log file: '%1', error: %2").arg(logFilename, _logFile.errorString());
            }
        }
    }
    if (!errorText.isEmpty()) {
        _replayError(errorText);
        return false;
    }

    quint64 startTimeUSecs = 0;
    quint64 endTimeUSecs   = 0;
    {
        QMutexLocker locker(&_fileMutex);
        _logFileSize   = _logFile.size();
        startTimeUSecs = parseTimestamp(_logFile.read(timestampSize));
        _scanStop      = false;
    }
    endTimeUSecs = _findLastTimestamp();
    if (_scanStop) {
        QMutexLocker locker(&_fileMutex);
        _logFile.close();
        _suspendProtocolLogging(false);
        return false;
    }

    if (startTimeUSecs < endTimeUSecs) {
        QMutexLocker locker(&_fileMutex);
        _logStartTimeUSecs   = startTimeUSecs;
        _logEndTimeUSecs     = endTimeUSecs;
        _logDurationUSecs    = endTimeUSecs - startTimeUSecs;
        _logCurrentTimeUSecs = startTimeUSecs;
        _rewind();
        _logDurationSecs = static_cast<int>(_logDurationUSecs / 1000000);
        emit logFileStats(_logDurationSecs);
        return true;
    }

    _replayError(tr("The log file '%1' is corrupt or empty.").arg(_logFile.fileName()));
    return false;
}

void LogReplayLink::_rewind()
{
    // Past the first record's stamp: only frame bytes go through the parser,
    // so a stamp byte that looks like a start byte cannot swallow a frame.
    _logFile.seek(qMin<qint64>(timestampSize, _logFileSize));
    _resetParser();
}

void LogReplayLink::_resetParser()
{
    _parseBuffer = mavlink_message_t();
    _parseStatus = mavlink_status_t();
}

bool LogReplayLink::_readNextFrame(QByteArray& frame, mavlink_message_t& message)
{
    // The parser looks at a window of the file and says how much of it it
    // used; only that much is read. A frame larger than a window takes a few.
    frame.clear();
    char window[readWindowBytes];
    for (;;) {
        const qint64 available = _logFile.peek(window, readWindowBytes);
        if (available <= 0) {
            return false;
        }
        size_t used = 0;
        const bool decoded = mavlink_parse_buffer_state(&_parseBuffer, &_parseStatus, reinterpret_cast<const uint8_t*>(window),
                                                        static_cast<size_t>(available), &used, &message, nullptr);
        // Bytes before the frame (noise, a broken frame) are dropped, but
        // never the start of a frame that is still being read.
        if (frame.size() > 2 * MAVLINK_MAX_PACKET_LEN) {
            frame.remove(0, frame.size() - MAVLINK_MAX_PACKET_LEN);
        }
        const int at = frame.size();
        frame.resize(at + static_cast<int>(used));
        if (_logFile.read(frame.data() + at, static_cast<qint64>(used)) != static_cast<qint64>(used)) {
            return false;
        }
        if (decoded) {
            // A decoded frame is exactly its wire bytes, read last.
            frame.remove(0, frame.size() - mavlink_msg_get_send_buffer_length(&message));
            return true;
        }
    }
}

qint64 LogReplayLink::_bytesLeft() const
{
    // From the size noted at load: asking the file costs a system call.
    return _logFileSize - _logFile.pos();
}

quint64 LogReplayLink::_findLastTimestamp()
{
    QMutexLocker locker(&_fileMutex);

    quint64 lastTimestamp = 0;
    _logFile.reset();
    _resetParser();
    _announcedSystems.clear();
    if (_logFile.bytesAvailable() <= timestampSize) {
        return 0;
    }

    QByteArray frame;
    mavlink_message_t message;
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    while (!_scanStop) {
        lastTimestamp = parseTimestamp(_logFile.read(timestampSize));
        const bool gotFrame = _readNextFrame(frame, message);

        if (gotFrame && message.msgid == heartbeatMsgId && _announceVehicles && !_announcedSystems.contains(message.sysid)) {
            // Announce each vehicle of the log once, so that it exists before playback.
            _announcedSystems.insert(message.sysid);
            _suspendProtocolLogging(true);
            emit bytesReceived(this, frame);
        }

        const qint64 bytesLeft = _bytesLeft();
        const int percent = _logFileSize > 0 ? static_cast<int>((_logFileSize - bytesLeft) * 100 / _logFileSize) : 100;
        if (percent != _loadPercent) {
            _loadPercent = percent;
            emit logLoadPercentageChanged(percent);
        }
        if (bytesLeft <= timestampSize) {
            break;
        }

        // A pause ends the scan: let it arrive (pause() also stops the scan at once).
        if (sinceEvents.elapsed() >= scanEventIntervalMs) {
            locker.unlock();
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            locker.relock();
            sinceEvents.restart();
        }
    }
    return lastTimestamp;
}

void LogReplayLink::_replayError(const QString& errorText)
{
    _suspendProtocolLogging(false);
    {
        QMutexLocker locker(&_fileMutex);
        if (_logFile.isOpen()) {
            _logFile.close();
        }
    }
    qCDebug(LogReplayLinkLog) << _errorTitle << errorText;
    emit communicationError(_errorTitle, errorText);
}

void LogReplayLink::_suspendConnections(bool suspend)
{
    // The link manager lives on the main thread: change its state there.
    LinkManager* manager = linkManager();
    if (!manager) {
        return;
    }
    const QString reason = tr("Connect not allowed during Flight Data replay.");
    QMetaObject::invokeMethod(manager, [manager, suspend, reason]() {
        if (suspend) {
            manager->setConnectionsSuspended(reason);
        } else {
            manager->setConnectionsAllowed();
        }
    }, Qt::QueuedConnection);
}

void LogReplayLink::_suspendProtocolLogging(bool suspend)
{
    if (_mavlinkProtocol) {
        _mavlinkProtocol->suspendLogForReplay(suspend);
    }
}

void LogReplayLink::play()
{
    emit _playOnThread();
}

void LogReplayLink::pause()
{
    // Seen at once by a running load scan, which then stops.
    _scanStop = true;
    emit _pauseOnThread();
}

void LogReplayLink::setPlaybackSpeed(double playbackSpeed)
{
    emit _setPlaybackSpeedOnThread(playbackSpeed);
}

void LogReplayLink::_play()
{
    _suspendConnections(true);
    _suspendProtocolLogging(true);
    {
        QMutexLocker locker(&_fileMutex);
        if (_bytesLeft() <= 0) {
            _rewind();
            _logCurrentTimeUSecs = _logStartTimeUSecs;
        }
        _playbackStartTimeMSecs    = _nowMSecs();
        _playbackStartLogTimeUSecs = _logCurrentTimeUSecs;
    }
    _readTickTimer->start(1);
    _playing = true;
    emit playbackStarted();
}

void LogReplayLink::_pause()
{
    _scanStop = true;
    _suspendConnections(false);
    _suspendProtocolLogging(false);
    _readTickTimer->stop();
    _playing = false;
    emit playbackPaused();
}

void LogReplayLink::_setPlaybackSpeed(double playbackSpeed)
{
    if (playbackSpeed <= 0) {
        return;
    }
    {
        QMutexLocker locker(&_fileMutex);
        _playbackSpeed             = playbackSpeed;
        _playbackStartTimeMSecs    = _nowMSecs();
        _playbackStartLogTimeUSecs = _logCurrentTimeUSecs;
    }
    // A speed given while the log still loads waits for the playback.
    if (_connected) {
        _readTickTimer->start(1);
    }
}

void LogReplayLink::_readNextLogEntry()
{
    QMutexLocker locker(&_fileMutex);
    if (!_connected || !_logFile.isOpen()) {
        return;
    }

    qint64 timeToNextExecutionMSecs = 0;
    QByteArray frame;
    // The frames due together leave in one block: the receiver parses a byte
    // stream, and one queued call per burst keeps high rates cheap.
    QByteArray burst;
    mavlink_message_t message;
    while (timeToNextExecutionMSecs < burstWindowMs) {
        quint64 nextTimeUSecs = 0;
        if (_readNextFrame(frame, message)) {
            const QByteArray stamp = _logFile.read(timestampSize);
            nextTimeUSecs = stamp.size() == timestampSize ? parseTimestamp(stamp) : 0;
            burst.append(frame);
        }

        if (_bytesLeft() <= 0) {
            if (!burst.isEmpty()) {
                emit bytesReceived(this, burst);
            }
            emit playbackPercentCompleteChanged(100.0 * static_cast<double>(_logFile.pos()) / static_cast<double>(qMax<qint64>(_logFileSize, 1)));
            locker.unlock();
            _pause();
            emit playbackAtEnd();
            return;
        }

        // The stamp belongs to the record that follows; it is where the log stands now.
        // Shown to the second: formatted only when the second changes.
        const qint64 nextSecond = static_cast<qint64>(nextTimeUSecs / 1000000);
        if (nextSecond != _lastUTCTimeSecond) {
            _lastUTCTimeSecond = nextSecond;
            emit currentLogUTCTimeStrChanged(QDateTime::fromMSecsSinceEpoch(nextSecond * 1000).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        }
        _logCurrentTimeUSecs = nextTimeUSecs;

        const double logElapsedMSecs = (static_cast<double>(_logCurrentTimeUSecs) - static_cast<double>(_playbackStartLogTimeUSecs)) / 1000.0;
        timeToNextExecutionMSecs = static_cast<qint64>(logElapsedMSecs / _playbackSpeed) + _playbackStartTimeMSecs - _nowMSecs();

        // A burst as fast as the file reads still hands over its frames now and then.
        if (burst.size() >= maxBurstBytes) {
            emit bytesReceived(this, burst);
            burst.clear();
        }
    }
    if (!burst.isEmpty()) {
        emit bytesReceived(this, burst);
    }
    emit playbackPercentCompleteChanged(100.0 * static_cast<double>(_logFile.pos()) / static_cast<double>(qMax<qint64>(_logFileSize, 1)));

    const quint64 sinceStart = _logCurrentTimeUSecs > _logStartTimeUSecs ? _logCurrentTimeUSecs - _logStartTimeUSecs : 0;
    emit currentLogTimeSecs(static_cast<int>(sinceStart / 1000000));
    _readTickTimer->start(static_cast<int>(qMin<qint64>(timeToNextExecutionMSecs, INT32_MAX)));
}

void LogReplayLink::movePlayhead(double percentComplete)
{
    if (_playing) {
        QEventLoop loop;
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(this, &LogReplayLink::playbackPaused, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        emit _pauseOnThread();
        timeout.start(seekPauseTimeoutMs);
        if (_playing) {
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
        if (_playing) {
            qCWarning(LogReplayLinkLog) << "movePlayhead: the replay did not pause, seek dropped";
            return;
        }
    }

    if (percentComplete < 0) {
        percentComplete = 0;
    }
    if (percentComplete >= 100) {
        percentComplete = 99.5;
    }

    quint64 newTimeUSecs = 0;
    {
        QMutexLocker locker(&_fileMutex);
        if (!_logFile.isOpen()) {
            return;
        }
        qint64 newPosition = static_cast<qint64>(percentComplete / 100.0 * static_cast<double>(_logFileSize));
        newPosition = qMin(newPosition, _logFileSize - seekTailBytes);
        newPosition = qMax<qint64>(newPosition, 0);
        if (!_logFile.seek(newPosition)) {
            locker.unlock();
            _replayError(tr("Unable to seek to new position"));
            return;
        }

        // Find the next whole frame; its record's stamp sits just before it.
        _resetParser();
        QByteArray frame;
        mavlink_message_t message;
        const bool found = _readNextFrame(frame, message);
        const qint64 frameStart = found ? _logFile.pos() - frame.size() : -1;
        _resetParser();
        if (found && frameStart >= timestampSize && _logFile.seek(frameStart - timestampSize)) {
            const QByteArray stamp = _logFile.read(timestampSize);
            newTimeUSecs = stamp.size() == timestampSize ? parseTimestamp(stamp) : 0;
        }
        _logCurrentTimeUSecs       = newTimeUSecs;
        _playbackStartTimeMSecs    = _nowMSecs();
        _playbackStartLogTimeUSecs = newTimeUSecs;
    }

    const quint64 sinceStart = newTimeUSecs > _logStartTimeUSecs ? newTimeUSecs - _logStartTimeUSecs : 0;
    emit currentLogTimeSecs(static_cast<int>(sinceStart / 1000000));
    emit playbackPercentCompleteChanged(percentComplete);
}

void LogReplayLink::disconnect()
{
    // A load still scanning the file stops too.
    _scanStop = true;
    quit();
    if (QThread::currentThread() != this) {
        wait();
    }
    if (!_connected) {
        return;
    }
    _connected = false;
    _playing   = false;
    emit disconnected();
    _suspendProtocolLogging(false);
    // A replay stopped while playing must not leave new connections barred.
    _suspendConnections(false);
}
