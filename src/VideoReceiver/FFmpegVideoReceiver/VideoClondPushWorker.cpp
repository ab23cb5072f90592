/*
 * Sends received packets on as a live FLV stream, without encoding them again. Init, which runs on
 * the host thread, checks the settings, opens the connection and writes the header; the loop in
 * run, on the worker's own thread, then takes packets from the slot's cloud queue, stamps them
 * anew and writes them. Both work on the output under _mutex, and _writeState tells the loop
 * whether to send, to clean up or to wait. An unsuccessful Init and a broken connection end in a
 * status signal, upon which Init has to be called again.
 */
#include "VideoClondPushWorker.h"

#include "VideoReceiverHost.h"
#include "VideoStreamSlots.h"
#include "VideoUrlPolicy.h"
#include "VntLoggingCategory.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QUrl>

#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

Q_LOGGING_CATEGORY(VideoClondPushWorkerLog, "VideoClondPushWorkerLog")

namespace {
constexpr char kPushTimeoutUsecs[] = "5000000";   // a write that hangs this long fails
}

VideoClondPushWorker::VideoClondPushWorker(int slot, VideoReceiverHost* host)
    : _slot(slot)
    , _host(host)
{
}

VideoClondPushWorker::~VideoClondPushWorker()
{
    // The interruption is requested before the wake-up, or the loop could wake, find no request
    // and go back to sleep.
    requestInterruption();
    _wake();
    quit();
    wait();
    QMutexLocker lock(&_mutex);
    // pb is still open only if the header was written, because a failing Init closes it; a trailer
    // may not be written without a header.
    if (_output && _output->pb) {
        av_write_trailer(_output);
        avio_closep(&_output->pb);
    }
    deinit();
}

int VideoClondPushWorker::nominalFrameRate(const AVRational& realFrameRate)
{
    if (realFrameRate.den <= 0) {
        return defaultFrameRate;
    }
    // Rounds down, so 30000/1001 gives 29. Anything outside 1 to 60, such as 90000/1, is taken as
    // no usable rate and replaced.
    const int rate = static_cast<int>(std::floor(double(realFrameRate.num) / realFrameRate.den));
    return rate >= 1 && rate <= 60 ? rate : defaultFrameRate;
}

// Places packet n at n frame periods, in units of timeBase, with fractions cut off. At 30 frames a
// second and 1/90000, d is 33333 and t about 11.11, so packet 1 gets 2999. Neither frameRate nor
// timeBase may be zero, as both are divided by.
void VideoClondPushWorker::stamp(qint64 n, int frameRate, const AVRational& timeBase, qint64* timestamp, qint64* duration)
{
    const qint64 d = 1000000 / frameRate;
    const double t = av_q2d(timeBase) * 1000000.0;
    *timestamp = static_cast<qint64>(double(n * d) / t);
    *duration  = static_cast<qint64>(double(d) / t);
}

// Keeps the scheme, the host and an explicit port. A user name, password, path or query is left
// out, as these can hold the key to the stream.
QString VideoClondPushWorker::addressForLog(const QString& url)
{
    const QUrl parsed(url);
    if (!parsed.isValid() || parsed.scheme().isEmpty()) {
        return QStringLiteral("<invalid address>");
    }
    return parsed.scheme() + QStringLiteral("://") + parsed.host() + (parsed.port() > 0 ? QStringLiteral(":%1").arg(parsed.port()) : QString());
}

QString VideoClondPushWorker::_errorText(int error) const
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof(text));
    return QString::fromLocal8Bit(text);
}

void VideoClondPushWorker::_wake()
{
    VideoStreamSlots::notifyWork(_slot, VideoStreamSlots::WorkQueue::Cloud);
}

void VideoClondPushWorker::_show(const QString& text, int milliseconds)
{
    if (_host) {
        _host->showVideoIndicatorMessage(text, milliseconds);
    }
}

// FFmpeg polls this during blocking network calls and gives up on a non-zero answer. Qt ignores an
// interruption request while the thread is not running, so _abandoned is what ends a connect made
// before the loop has started.
int VideoClondPushWorker::_interruptCallback(void* opaque)
{
    const auto* worker = static_cast<VideoClondPushWorker*>(opaque);
    return worker->_abandoned || worker->isInterruptionRequested() ? 1 : 0;
}

void VideoClondPushWorker::deinit()
{
    // Called with _mutex already held by the same thread, so the mutex has to stay recursive.
    QMutexLocker lock(&_mutex);
    av_packet_free(&_packet);
    if (_output) {
        avio_closep(&_output->pb);
        avformat_free_context(_output);
        _output = nullptr;
    }
    _outStream = nullptr;
}

void VideoClondPushWorker::_fail(const char* logText, const char* shown)
{
    qCWarning(VideoClondPushWorkerLog) << logText;
    if (shown) {
        _show(QString::fromLatin1(shown), 2000);
    }
    deinit();
    emit pushingStatusChanged(PushingOff);
}

void VideoClondPushWorker::Init(AVStream* videoStream, QString videoFileName)
{
    QMutexLocker lock(&_mutex);
    if (videoFileName.isEmpty()) {
        emit pushingStatusChanged(PushingOff);
        return;
    }
    const VideoReceiverHost::Settings settings = _host ? _host->videoReceiverSettings() : VideoReceiverHost::Settings();
    // A negative id leaves the last known vehicle in place, so losing the vehicle from the
    // settings does not by itself stop a push from being set up.
    if (settings.vehicleId >= 0) {
        _vehicleId  = settings.vehicleId;
        _vehicleUid = settings.vehicleUid;
    }
    if (_vehicleId < 0 || _vehicleUid.isEmpty() || !settings.forwardMavlink) {
        deinit();
        emit pushingStatusChanged(PushingOff);
        return;
    }
    const QString url = settings.cloudVideoPushUrl;
    qCDebug(VideoClondPushWorkerLog) << "cloud push url: " << addressForLog(url);
    // videoStream is only tested for null; the codec data comes from the slot's copy further down,
    // so the pointer is not followed on this thread.
    if (!videoStream || url.isEmpty()) {
        emit pushingStatusChanged(PushingOff);
        return;
    }
    if (!VideoUrlPolicy::isAllowed(url)) {
        qCWarning(VideoClondPushWorkerLog) << "push address refused, not a network stream:" << addressForLog(url);
        emit pushingStatusChanged(PushingOff);
        return;
    }

    // Releases what an earlier attempt left, since the allocation below overwrites _output.
    deinit();
    const QByteArray address = url.toUtf8();
    int ret = avformat_alloc_output_context2(&_output, nullptr, "flv", address.constData());
    if (ret < 0 || !_output) {
        qCWarning(VideoClondPushWorkerLog) << "avformat_alloc_output_context2 failed: " << _errorText(ret);
        _fail("Could not create output context", "avformat alloc output context2 failed");
        return;
    }
    qCDebug(VideoClondPushWorkerLog) << "oformat: " << _output->oformat->name;
    _output->interrupt_callback.callback = &VideoClondPushWorker::_interruptCallback;
    _output->interrupt_callback.opaque   = this;
    _packet = av_packet_alloc();
    if (!_packet) {
        _fail("Error av_packet_alloc outPut_pkt", nullptr);
        return;
    }
    _outStream = avformat_new_stream(_output, nullptr);
    if (!_outStream) {
        _fail("avformat_new_stream failed", "new stream failed");
        return;
    }
    AVCodecParameters* received = avcodec_parameters_alloc();
    AVRational timeBase { 0, 1 };
    AVRational frameRate { 0, 1 };
    const bool haveStream = received && VideoStreamSlots::copyStream(_slot, received, &timeBase, &frameRate);
    if (haveStream) {
        ret = avcodec_parameters_copy(_outStream->codecpar, received);
    }
    avcodec_parameters_free(&received);
    if (!haveStream || ret < 0) {
        _fail("avcodec_parameters_copy failed", nullptr);
        return;
    }
    _outStream->codecpar->codec_tag = 0;   // FLV writes its own
    _timeBase[0] = timeBase.num;
    _timeBase[1] = timeBase.den;
    _frameRate   = nominalFrameRate(frameRate);
    qCDebug(VideoClondPushWorkerLog) << "AVRational fps: " << _frameRate << "AVRational timeBaseIn: " << timeBase.num
                                     << timeBase.den;

    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", VideoUrlPolicy::protocolWhitelist(), 0);
    av_dict_set(&options, "rw_timeout", kPushTimeoutUsecs, 0);
    ret = avio_open2(&_output->pb, address.constData(), AVIO_FLAG_WRITE, &_output->interrupt_callback, &options);
    av_dict_free(&options);
    if (ret < 0) {
        qCWarning(VideoClondPushWorkerLog) << "Could not open output file: " << addressForLog(url) << _errorText(ret);
        _fail("avio open failed", "avio open failed");
        return;
    }
    av_dump_format(_output, 0, "cloud push", 1);
    ret = avformat_write_header(_output, nullptr);
    if (ret < 0) {
        qCWarning(VideoClondPushWorkerLog) << "Error occurred when opening output file" << addressForLog(url)
                                           << _errorText(ret);
        deinit();
        emit pushingStatusChanged(PushingOff);
        return;
    }
    // Set only after the header is written, since the loop sends in this state. The thread is
    // started once and stays for later attempts; an idle one is woken at the end.
    _writeState = WriteOk;
    if (!isRunning()) {
        start(QThread::InheritPriority);
    }
    emit pushingStatusChanged(PushingOpened);
    _show(QCoreApplication::translate("VideoClondPushWorker", "Video Clond Push Init completed"), 4000);
    _wake();
}

void VideoClondPushWorker::run()
{
    qCDebug(VideoClondPushWorkerLog) << "VideoClondPush Worker currentThreadId: " << QThread::currentThreadId();
    bool firstPacket = true;
    VideoStreamSlots::Slot& s = VideoStreamSlots::slot(_slot);
    while (!isInterruptionRequested()) {
        // Taken before looking: a packet or a set-up arriving after this
        // point moves the serial on, so the wait below returns at once.
        const quint64 seen = VideoStreamSlots::workSerial(_slot, VideoStreamSlots::WorkQueue::Cloud);
        ++_passes;
        bool idle = false;
        {
            QMutexLocker lock(&_mutex);
            if (_writeState == WriteOk && _output && _output->pb && _packet) {
                AVPacket* packet = nullptr;
                {
                    // Held only to take one packet, so whoever fills the queue does not wait for
                    // the network write.
                    QMutexLocker queueLock(&s.cloudFrameQueueMutex);
                    if (!s.cloudFrameQueue.isEmpty()) {
                        packet = s.cloudFrameQueue.takeFirst();
                    }
                }
                if (packet) {
                    const AVRational timeBase { _timeBase[0], _timeBase[1] };
                    qint64 timestamp = 0;
                    qint64 duration  = 0;
                    stamp(++_packetCount, _frameRate, timeBase, &timestamp, &duration);
                    packet->pts = packet->dts = timestamp;
                    packet->duration = duration;
                    // Converts from the received time base to that of the FLV stream, in
                    // milliseconds: 2999 at 1/90000 becomes 33.
                    av_packet_rescale_ts(packet, timeBase, _outStream->time_base);
                    packet->stream_index = _outStream->index;
                    const int ret = av_interleaved_write_frame(_output, packet);
                    // The write takes over the packet's data even when it fails and leaves an
                    // empty packet, so only the shell is freed here.
                    av_packet_free(&packet);
                    if (ret < 0) {
                        qCWarning(VideoClondPushWorkerLog) << "Error while pushing packet: " << _errorText(ret);
                        _writeState = WriteFailed;
                    } else if (firstPacket) {
                        firstPacket = false;
                        emit pushingStatusChanged(PushingSending);
                    }
                } else {
                    idle = true;
                }
            } else if (_writeState == WriteFailed) {
                // Reached on the pass after a failed write. Packets queued meanwhile are dropped,
                // so a new connection does not begin with old ones.
                VideoStreamSlots::clearCloudQueue(_slot);
                qCWarning(VideoClondPushWorkerLog) << "pushing error, try again";
                _show(QCoreApplication::translate("VideoClondPushWorker", "video pushing retry"), 5000);
                if (_output && _output->pb) {
                    av_write_trailer(_output);
                    avio_closep(&_output->pb);
                }
                deinit();
                emit pushingStatusChanged(PushingFailed);
                firstPacket = true;
                // Makes the loop idle until Init sets WriteOk again; PushingFailed tells the
                // receiver to try that after its delay.
                _writeState = WriteClosed;
            } else {
                idle = true;
            }
        }
        if (idle && !isInterruptionRequested()) {
            VideoStreamSlots::waitForWork(_slot, VideoStreamSlots::WorkQueue::Cloud, seen);
        }
    }
}
