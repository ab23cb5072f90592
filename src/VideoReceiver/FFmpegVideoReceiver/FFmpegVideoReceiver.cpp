/*
 * Turns the application's calls into requests to the workers, and the workers' reports into state
 * and signals. A start or stop tells the decoding worker directly first and then queues the
 * request for its host thread. The report that decoding runs sets _decoding, which recording
 * depends on, and may begin an automatic recording; recording reports set _recording here and the
 * matching flag in the decoding worker. On slot 0 a single-shot timer asks for the live push, and
 * a report of PushingOff or PushingFailed arms it again, so attempts repeat until one holds.
 */
#include "FFmpegVideoReceiver.h"

#include "VideoClondPushWorker.h"
#include "VideoDecodingWorker.h"
#include "VideoReceiverHost.h"
#include "VideoRecordingWorker.h"
#include "VideoStreamSlots.h"
#include "VntLoggingCategory.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QThread>

extern "C" {
#include <libavformat/avformat.h>
}

Q_LOGGING_CATEGORY(FFmpegVideoReceiverLog, "FFmpegVideoReceiverLog")

namespace {
// The push worker replaces a non-empty name by the push address; an empty one
// tells it that there is nothing to push.
const char kPushPlaceholder[] = "cloud";

QString receiverText(const char* text)
{
    return QCoreApplication::translate("FFmpegVideoReceiver", text);
}

// Signals queued between threads carry copies of their arguments, and Qt can copy only types its
// meta-type system knows. The static is initialised once per process, so further receivers skip
// the registration.
void registerWorkerMetaTypes()
{
    static const bool registered = [] {
        qRegisterMetaType<RecordingStatus>("RecordingStatus");
        qRegisterMetaType<RecordingStatus>("recordingStatus");
        qRegisterMetaType<PushingStatus>("PushingStatus");
        qRegisterMetaType<AVStream*>("AVStream*");
        qRegisterMetaType<QVideoFrame>("QVideoFrame");
        qRegisterMetaType<QVideoFrame::PixelFormat>("QVideoFrame::PixelFormat");
        return true;
    }();
    Q_UNUSED(registered)
}
} // namespace

FFmpegVideoReceiver::FFmpegVideoReceiver(QObject* parent, FrameProvider* provider)
    : FFmpegVideoReceiver(parent, provider, nullptr)
{
}

// The parent is only asked whether it is a VideoReceiverHost. If it is null or something else,
// _host stays null, and indicator messages and automatic recording are left out; the workers are
// still made.
FFmpegVideoReceiver::FFmpegVideoReceiver(QObject* parent, FrameProvider* provider, VideoHwDeviceFactory* hwFactory)
    : VideoReceiver(nullptr)
    , _host(dynamic_cast<VideoReceiverHost*>(parent))
{
    _slot = VideoStreamSlots::takeSlot();
    registerMetaTypes();
    registerWorkerMetaTypes();
    // Past the last slot nothing below is built: the worker and thread pointers keep their null
    // defaults, which the methods and the destructor test for.
    if (_slot >= VideoStreamSlots::kSlotCount) {
        qCWarning(FFmpegVideoReceiverLog) << "FFmpegVideoReceiver: no stream slot left for a receiver, slot" << _slot;
        return;
    }
    if (provider) {
        VideoStreamSlots::slot(_slot).frameProvider = provider;
    }
    avformat_network_init();

    _decodingWorker = new VideoDecodingWorker(_slot, _host, hwFactory);
    _decodingHost   = new QThread();
    // Queued explicitly, so the slots run on the worker's host thread in the order the requests
    // were emitted, and the GUI thread does not wait for a stream to open.
    connect(this, &FFmpegVideoReceiver::startVideo, _decodingWorker, &VideoDecodingWorker::startVideo, Qt::QueuedConnection);
    connect(this, &FFmpegVideoReceiver::stopVideoDecoding, _decodingWorker, &VideoDecodingWorker::stopVideo,
            Qt::QueuedConnection);
    connect(this, &FFmpegVideoReceiver::startVideoDecoding, _decodingWorker, &VideoDecodingWorker::startDecoding,
            Qt::QueuedConnection);
    connect(_decodingWorker, &VideoDecodingWorker::onStopComplete, this, &FFmpegVideoReceiver::handleVideoStopComplete,
            Qt::QueuedConnection);
    connect(_decodingWorker, &VideoDecodingWorker::onStartComplete, this, &VideoReceiver::onStartComplete,
            Qt::QueuedConnection);
    connect(_decodingWorker, &VideoDecodingWorker::decodingChanged, this, &FFmpegVideoReceiver::handleDecodingChanged,
            Qt::QueuedConnection);
    _decodingWorker->moveToThread(_decodingHost);
    _decodingHost->start(QThread::InheritPriority);
    // Qt sets a priority only on a running thread, so this has to follow start().
    _decodingHost->setPriority(QThread::NormalPriority);

    _recordingWorker = new VideoRecordingWorker(_slot, _host);
    _recordingHost   = new QThread();
    connect(this, &FFmpegVideoReceiver::recordingInit, _recordingWorker, &VideoRecordingWorker::recordingInit);
    connect(this, &FFmpegVideoReceiver::stopRecordingVideo, _recordingWorker, &VideoRecordingWorker::stopRecordingVideo);
    connect(_recordingWorker, &VideoRecordingWorker::recordingStatusChanged, this,
            &FFmpegVideoReceiver::handleRecordingStatusChanged);
    // Deletes the worker when its host thread ends, so the destructor may find it gone already.
    // The decoding worker has no such connection and is deleted by hand.
    connect(_recordingHost, &QThread::finished, _recordingWorker, &QObject::deleteLater);
    _recordingWorker->moveToThread(_recordingHost);
    _recordingHost->start(QThread::InheritPriority);
    _recordingHost->setPriority(QThread::LowPriority);

    if (_slot == 0) {
        _pushWorker = new VideoClondPushWorker(_slot, _host);
        _pushHost   = new QThread();
        connect(this, &FFmpegVideoReceiver::startPushing, _pushWorker, &VideoClondPushWorker::Init, Qt::QueuedConnection);
        connect(&_pushRetryTimer, &QTimer::timeout, this, &FFmpegVideoReceiver::startCloudPushing, Qt::QueuedConnection);
        connect(_pushWorker, &VideoClondPushWorker::pushingStatusChanged, this,
                &FFmpegVideoReceiver::handleCloudPushingStatusChanged, Qt::QueuedConnection);
        connect(_pushHost, &QThread::finished, _pushWorker, &QObject::deleteLater);
        _pushWorker->moveToThread(_pushHost);
        _pushHost->start(QThread::InheritPriority);
        _pushHost->setPriority(QThread::HighPriority);
        // One shot only: the next attempt is armed by the report on the last one, so attempts do
        // not pile up while a connection is slow.
        _pushRetryTimer.setSingleShot(true);
        _pushRetryTimer.start(firstPushAttemptMsecs);
    }
}

FFmpegVideoReceiver::~FFmpegVideoReceiver()
{
    _pushRetryTimer.stop();
    // Guards: the recording and push workers are deleted by their hosts'
    // finished signal when the host's deferred deletions still run.
    const QPointer<VideoRecordingWorker> recordingWorker = _recordingWorker;
    const QPointer<VideoClondPushWorker> pushWorker = _pushWorker;
    // A host may be inside a blocking FFmpeg call (opening a silent stream
    // waits up to its time limit, connecting a push too): ended now, so the
    // waits below are short. The recording writes to a file and finishes.
    if (_decodingWorker) {
        _decodingWorker->abandon();
    }
    if (pushWorker) {
        pushWorker->abandon();
    }
    // Pointers that were never filled are skipped: _pushHost on a side stream, all three without a
    // slot. wait() has no time limit, because a QThread must not be deleted while it still runs.
    for (QThread* host : { _decodingHost, _recordingHost, _pushHost }) {
        if (host) {
            host->requestInterruption();
            host->quit();
            host->wait();
        }
    }
    // A worker its host left behind goes now; its destructor joins its loop
    // and finishes an open file, so nothing is left to run (or to leak).
    delete recordingWorker.data();
    delete pushWorker.data();
    delete _decodingWorker;
    delete _decodingHost;
    delete _recordingHost;
    delete _pushHost;
    // Comes after the workers are gone, so none of them can fill the queues again; a receiver
    // without a slot has no queues to clear.
    if (_slot >= 0 && _slot < VideoStreamSlots::kSlotCount) {
        VideoStreamSlots::clearQueues(_slot);
    }
}

void FFmpegVideoReceiver::start(const QString& uri, unsigned timeout, int buffer)
{
    Q_UNUSED(timeout)
    Q_UNUSED(buffer)
    if (!_decodingWorker) {
        emit onStartComplete(STATUS_INVALID_STATE);
        return;
    }
    // A direct call reaches the worker now, even if its host thread is busy with an earlier
    // request; the signal is handled only after that returns.
    _decodingWorker->startRequested();
    emit startVideo(uri);
}

void FFmpegVideoReceiver::stop()
{
    qCDebug(FFmpegVideoReceiverLog) << "FFmpeg stop";
    if (!_decodingWorker) {
        emit onStopComplete(STATUS_INVALID_STATE);
        return;
    }
    _decodingWorker->stopRequested();
    emit stopVideoDecoding();
}

void FFmpegVideoReceiver::startDecoding(void* sink)
{
    Q_UNUSED(sink)
    qCDebug(FFmpegVideoReceiverLog) << "FFmpegVideoReceiver startDecoding";
    emit startVideoDecoding();
}

void FFmpegVideoReceiver::stopDecoding()
{
    qCDebug(FFmpegVideoReceiverLog) << "FFmpegVideoReceiver stopDecoding";
    // Cleared before the worker answers, so a second call does nothing. When decoding is not
    // running no stop is sent.
    if (_decoding) {
        _decoding = false;
        if (_decodingWorker) {
            _decodingWorker->stopRequested();
        }
        emit stopVideoDecoding();
    }
}

void FFmpegVideoReceiver::startRecording(const QString& videoFile, VideoReceiver::FILE_FORMAT format)
{
    Q_UNUSED(format)   // the container follows the file name
    if (videoFile.isEmpty()) {
        return;
    }
    _videoFileName = _slot == 0 ? videoFile : sideFileName(videoFile);
    if (!_decoding || !_decodingWorker || !_decodingWorker->hasOpenStream()) {
        qCDebug(FFmpegVideoReceiverLog) << "no decoding detected";
        return;
    }
    if (_decodingWorker->isRecording()) {
        qCDebug(FFmpegVideoReceiverLog) << "video recording already";
        return;
    }
    // _recording stays unchanged here and turns true with the worker's report, in
    // handleRecordingStatusChanged.
    emit recordingInit(_decodingWorker->videoStream(), _videoFileName);
    qCDebug(FFmpegVideoReceiverLog) << "recording begin: " << _videoFileName;
    if (_host) {
        _host->showVideoIndicatorMessage(receiverText("start recording: %1").arg(_videoFileName), 5000);
    }
}

void FFmpegVideoReceiver::stopRecording()
{
    if (!_recording || !_decodingWorker || !_decodingWorker->isRecording()) {
        return;
    }
    // Both flags drop at once, so a repeated call returns above; recordingChanged(false) follows
    // when the worker reports RecordingStopped or RecordingEnded.
    _recording = false;
    _decodingWorker->setRecording(false);
    emit stopRecordingVideo();
    if (_host) {
        _host->showVideoIndicatorMessage(receiverText("Video recording stop"), 3000);
    }
}

void FFmpegVideoReceiver::takeScreenshot(const QString& imageFile)
{
    if (!_decodingWorker) {
        return;
    }
    _decodingWorker->requestSnapshot(imageFile);
    if (!_decoding) {
        qCDebug(FFmpegVideoReceiverLog) << "takeScreenshot _decoding false";
    }
    qCDebug(FFmpegVideoReceiverLog) << "FFmpegVidseoReceiver::takeScreenshot";
}

QString FFmpegVideoReceiver::automaticRecordingFileName(const QString& videoSavePath, int recordingFormat,
                                                        const QDateTime& time, int slot)
{
    static const char* const extensions[] = { "mkv", "mov", "mp4" };
    // A setting outside 0 to 2 falls back to mp4. The time has a resolution of one second, so two
    // names made within the same second are equal.
    const char* extension = recordingFormat >= 0 && recordingFormat < 3 ? extensions[recordingFormat] : "mp4";
    const QString name = videoSavePath + QLatin1Char('/') + time.toString(QStringLiteral("yyyy-MM-dd_hh.mm.ss"))
        + QLatin1Char('.') + QLatin1String(extension);
    return slot == 0 ? name : sideFileName(name);
}

QString FFmpegVideoReceiver::sideFileName(const QString& videoFile)
{
    const QFileInfo info(videoFile);
    // A name already marked comes back unchanged: clip_side.mkv does not become
    // clip_side_side.mkv.
    if (info.completeBaseName().endsWith(QLatin1String("_side"))) {
        return videoFile;
    }
    const QString suffix = info.suffix();
    // Cuts the suffix and its dot: clip.mp4 has 8 characters, less 3 and 1 leaves clip, giving
    // clip_side.mp4. A name without a suffix gets _side at its end.
    const QString base = suffix.isEmpty() ? videoFile : videoFile.left(videoFile.size() - suffix.size() - 1);
    return base + QStringLiteral("_side") + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

QString FFmpegVideoReceiver::_recordingFormatName() const
{
    // Builds a throwaway name and keeps what follows the last dot, so the list of extensions
    // exists in one place. Without a host, format 2 gives mp4.
    const QString name = automaticRecordingFileName(QString(), _host ? _host->videoReceiverSettings().recordingFormat : 2,
                                                    QDateTime(), 0);
    return name.mid(name.lastIndexOf(QLatin1Char('.')) + 1);
}

void FFmpegVideoReceiver::_startAutomaticRecording()
{
    // _host is used without a test, so callers must check it first, as both do.
    const VideoReceiverHost::Settings settings = _host->videoReceiverSettings();
    if (settings.videoSavePath.isEmpty()) {
        _host->showVideoAppMessage(receiverText("Unabled to record video. Video save path must be specified in Settings."));
        return;
    }
    // A recording restarted after a write failure often falls in the same
    // second as the one that failed: never write over that file.
    QString name = automaticRecordingFileName(settings.videoSavePath, settings.recordingFormat,
                                              QDateTime::currentDateTime(), _slot);
    // Keeps the first name, so each try numbers that one: if name.mp4 and name_1.mp4 exist, the
    // result is name_2.mp4.
    const QFileInfo taken(name);
    for (int n = 1; QFileInfo::exists(name); ++n) {
        name = taken.path() + QLatin1Char('/') + taken.completeBaseName() + QStringLiteral("_%1.").arg(n) + taken.suffix();
    }
    startRecording(name, static_cast<FILE_FORMAT>(settings.recordingFormat));
    qCDebug(FFmpegVideoReceiverLog) << "recordingFormat: " << _recordingFormatName();
}

void FFmpegVideoReceiver::handleDecodingChanged(bool active)
{
    // Set before the automatic recording, since startRecording gives up while _decoding is false.
    _decoding = active;
    emit decodingChanged(active);
    if (active && _host && _host->videoReceiverSettings().videoRecording) {
        _startAutomaticRecording();
    }
}

void FFmpegVideoReceiver::handleRecordingStatusChanged(RecordingStatus status)
{
    _recordingStatus = status;
    switch (status) {
    case RecordingStopped:
    case RecordingEnded:
        _recording = false;
        if (_decodingWorker) {
            _decodingWorker->setRecording(false);
        }
        emit recordingChanged(false);
        break;
    case RecordingStarted:
    case RecordingRunning:
        _recording = true;
        if (_decodingWorker) {
            _decodingWorker->setRecording(true);
        }
        emit recordingChanged(true);
        break;
    // A failed automatic recording is begun again under a new name while decoding goes on. Without
    // decoding or the videoRecording setting, only the status is kept.
    case RecordingWriteFailed:
        if (_decoding && _host && _host->videoReceiverSettings().videoRecording) {
            if (_host->videoReceiverSettings().videoSavePath.isEmpty()) {
                _host->showVideoAppMessage(
                    receiverText("Unabled to record video. Video save path must be specified in Settings."));
                break;
            }
            // The flags must be down before the restart: startRecording returns early while the
            // decoding worker still counts as recording.
            _recording = false;
            if (_decodingWorker) {
                _decodingWorker->setRecording(false);
            }
            emit recordingChanged(false);
            _startAutomaticRecording();
        }
        break;
    }
}

void FFmpegVideoReceiver::handleVideoStartComplete(VideoReceiver::STATUS status)
{
    emit onStartComplete(status);
}

void FFmpegVideoReceiver::handleVideoStopComplete(VideoReceiver::STATUS status)
{
    // Cleared first, so a slot connected to onStopComplete already sees decoding() false.
    _decoding = false;
    emit onStopComplete(status);
}

void FFmpegVideoReceiver::handleCloudPushingStatusChanged(PushingStatus status)
{
    _pushingStatus = status;
    // Arms the timer after a refusal as well as after a failure; the other statuses leave it
    // alone, so a running push is not started again.
    if (status == PushingOff || status == PushingFailed) {
        _pushRetryTimer.start(pushRetryMsecs);
    }
}

void FFmpegVideoReceiver::startCloudPushing()
{
    if (!_pushWorker || (_pushingStatus != PushingOff && _pushingStatus != PushingFailed)) {
        return;
    }
    // Without a live stream the empty name makes Init answer PushingOff, which arms the timer
    // again; that is how the push waits for a stream to appear.
    const bool live = _decodingWorker && _decodingWorker->isStarted() && !_decodingWorker->isStopped();
    emit startPushing(live ? _decodingWorker->videoStream() : nullptr,
                      live ? QString::fromLatin1(kPushPlaceholder) : QString());
}
