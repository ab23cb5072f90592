/*
 * Re-encodes the decoded pictures of one stream slot and muxes them into a file. recordingInit
 * builds encoder and output under the worker mutex, then starts or wakes run(), which takes one
 * picture per pass, stamps it, sends it to the encoder and writes the packets that come out. A
 * stop or a write failure only leaves a flag or state behind; a later pass of the loop closes the
 * file and reports it. Once set-up is over, an open _output->pb means the header was written, so
 * the closing paths test it before writing a trailer.
 */
#include "VideoRecordingWorker.h"

#include "VideoReceiverHost.h"
#include "VideoStreamSlots.h"
#include "VntExitClosers.h"
#include "VntLoggingCategory.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMutexLocker>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

Q_LOGGING_CATEGORY(VideoRecordingWorkerLog, "VideoRecordingWorkerLog")

namespace {
// libx264 at its default (medium) speed falls behind 1080p30 on small machines.
const char kX264Preset[] = "veryfast";
// Fragments from every key picture: a recording cut off without its end still plays.
const char kFragmentedMovFlags[] = "frag_keyframe+empty_moov+default_base_moof";

// Null leaves the profile option unset, so the encoder chooses one itself. Both baseline variants
// map to one name because x264 has no separate name for the constrained one.
const char* x264Profile(int profile)
{
    switch (profile) {
    case FF_PROFILE_H264_BASELINE:
    case FF_PROFILE_H264_CONSTRAINED_BASELINE: return "baseline";
    case FF_PROFILE_H264_MAIN:                 return "main";
    case FF_PROFILE_H264_HIGH:                 return "high";
    default:                                   return nullptr;   // 4:2:2 and others: the pictures are 4:2:0
    }
}
} // namespace

VideoRecordingWorker::VideoRecordingWorker(int slot, VideoReceiverHost* host)
    : _slot(slot)
    , _host(host)
{
    // The closer captures this, so the destructor has to remove it before anything else is torn
    // down.
    _exitCloser = VntExitClosers::add([this](std::chrono::steady_clock::time_point deadline) { _finishForExit(deadline); });
}

VideoRecordingWorker::~VideoRecordingWorker()
{
    // Waits while the closer runs.
    VntExitClosers::remove(_exitCloser);
    // The flag goes up before the wake: a loop woken first could find no interruption and go back
    // to sleep, and wait() would then never return.
    requestInterruption();
    _wake();
    quit();
    wait();
    // Without an exit request the loop leaves an open file as it is, so it is finished here, once
    // the thread has ended. This flushes the encoder but takes nothing more from the slot's queue.
    QMutexLocker lock(&_mutex);
    if (_output && _output->pb) {
        _finish();
    }
    recording_deinit();
}

const char* VideoRecordingWorker::containerFor(const QString& fileName)
{
    // Only the part after the last dot counts, in any case: "a.b.MP4" gives "mp4", while a name
    // without a suffix falls through to "mpeg".
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("mkv")) {
        return "matroska";
    }
    if (suffix == QLatin1String("mov")) {
        return "mov";
    }
    if (suffix == QLatin1String("mp4")) {
        return "mp4";
    }
    return "mpeg";
}

QString VideoRecordingWorker::_errorText(int error) const
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof(text));
    return QString::fromLocal8Bit(text);
}

void VideoRecordingWorker::_wake()
{
    VideoStreamSlots::notifyWork(_slot, VideoStreamSlots::WorkQueue::Recording);
}

void VideoRecordingWorker::_finishForExit(std::chrono::steady_clock::time_point deadline)
{
    // Set before the interruption, because run() reads it right after its loop ends to decide
    // whether it must finish the file itself.
    _exitRequested = true;
    requestInterruption();
    _wake();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The clamp matters: a deadline passed 1 ms ago gives -1, which QDeadlineTimer takes as "never
    // expires". With 0 the wait only checks whether the thread has ended.
    if (!wait(QDeadlineTimer(qMax<qint64>(0, left.count())))) {
        qCWarning(VideoRecordingWorkerLog) << "The recording was not finished before the process ends";
    }
}

void VideoRecordingWorker::_say(const QString& text)
{
    if (_host) {
        _host->speakVideoText(text.toLower());
    }
}

void VideoRecordingWorker::recording_deinit()
{
    // The mutex is recursive, so callers that already hold it, such as _setUp and _finish, can
    // come through here. The file is closed without a trailer; whoever wants a complete one calls
    // _closeFile first. Fields that are still null are accepted, so a half-built set-up can be
    // dropped at any step.
    QMutexLocker lock(&_mutex);
    av_packet_free(&_packet);
    avcodec_free_context(&_encoderContext);
    if (_output) {
        avio_closep(&_output->pb);
        avformat_free_context(_output);
        _output = nullptr;
    }
    // The stream belongs to _output and went with it; the encoder is FFmpeg's own static
    // description and is not freed.
    _outStream = nullptr;
    _encoder = nullptr;
}

// Ends a failed set-up step: logs it, speaks it when a text is given, and releases whatever was
// built so far. The caller still has to return false.
void VideoRecordingWorker::_fail(const char* logText, const char* spoken)
{
    qCWarning(VideoRecordingWorkerLog) << logText;
    if (spoken) {
        _say(QString::fromLatin1(spoken));
    }
    recording_deinit();
}

void VideoRecordingWorker::recordingInit(AVStream* videoStream, QString videoFileName)
{
    // Held to the end, so the encoding loop sees either no recording or a fully set up one, never
    // a half-built encoder.
    QMutexLocker lock(&_mutex);
    if (!videoStream || videoFileName.isEmpty()) {
        emit recordingStatusChanged(RecordingStopped);
        return;
    }
    // A recording still open is finished first: a new one never shares its file.
    if (_output && _output->pb) {
        _finish();
    }
    recording_deinit();
    if (!_setUp(videoFileName)) {
        emit recordingStatusChanged(RecordingStopped);
        return;
    }
    // A failed earlier recording leaves the state at WriteClosed, in which the loop takes no
    // pictures; this opens it again.
    _writeState = WriteOk;
    // Makes the first picture of the new file start again at timestamp 0.
    _stamped = false;
    emit recordingStatusChanged(RecordingStarted);
    if (!isRunning()) {
        start(QThread::InheritPriority);
    }
    // Clears a stop left from an earlier recording. The mutex is still held, so even a thread
    // started just above cannot see the old stop together with the new encoder and close the file
    // at once.
    _stopRequested = false;
    // A loop already running may be asleep because it had no encoder; it has to look again now.
    _wake();
}

// Builds the recording in the order FFmpeg needs: output context, encoder, stream, opened encoder,
// file, header. Each failing step releases everything built before it and returns false, so
// recordingInit has nothing to clean up.
bool VideoRecordingWorker::_setUp(const QString& fileName)
{
    AVCodecParameters* received = avcodec_parameters_alloc();
    AVRational timeBase { 0, 1 };
    AVRational frameRate { 0, 1 };
    // The parameters are a copy, so the decoding worker may reopen its stream while the set-up
    // goes on.
    if (!received || !VideoStreamSlots::copyStream(_slot, received, &timeBase, &frameRate)) {
        avcodec_parameters_free(&received);
        _fail("no decoding detected");
        return false;
    }
    // Frees the copied parameters on each return below; the early return above has to do it by
    // hand.
    struct Cleanup {
        AVCodecParameters*& p;
        ~Cleanup() { avcodec_parameters_free(&p); }
    } cleanup { received };

    const QByteArray name = fileName.toUtf8();
    const char* container = containerFor(fileName);
    if (avformat_alloc_output_context2(&_output, nullptr, container, name.constData()) < 0 || !_output) {
        _fail("avformat_alloc_output_context2 failed", "avformat alloc output context2 failed");
        return false;
    }
    // libx264 is asked for by name because its options are set below. H.264 without it, and other
    // codecs, get FFmpeg's default encoder for the codec id.
    _encoder = received->codec_id == AV_CODEC_ID_H264 ? avcodec_find_encoder_by_name("libx264") : nullptr;
    if (!_encoder) {
        _encoder = avcodec_find_encoder(received->codec_id);
    }
    if (!_encoder) {
        _fail("avcodec_find_encoder failed", "Could not find encoder");
        return false;
    }
    qCDebug(VideoRecordingWorkerLog) << "encoder name: " << _encoder->name;
    if (_encoder->type != AVMEDIA_TYPE_VIDEO) {
        _fail("outPut_Video_AVCodec->type != AVMEDIA_TYPE_VIDEO", "outPut_Video_AVCodec->type != AVMEDIA_TYPE_VIDEO");
        return false;
    }
    _packet = av_packet_alloc();
    if (!_packet) {
        _fail("Error av_packet_alloc outPut_pkt", "packet alloc failed");
        return false;
    }
    _outStream = avformat_new_stream(_output, nullptr);
    if (!_outStream) {
        _fail("avformat_new_stream failed", "new stream failed");
        return false;
    }
    _outStream->id        = static_cast<int>(_output->nb_streams) - 1;
    _outStream->time_base = timeBase;
    _encoderContext = avcodec_alloc_context3(_encoder);
    if (!_encoderContext) {
        _fail("avcodec_alloc_context3 failed", "alloc context3 failed");
        return false;
    }
    qCDebug(VideoRecordingWorkerLog) << "outPut_CodeContext pix_fmt: " << _encoderContext->pix_fmt
                                     << "outPut_CodeContext framerate: " << _encoderContext->framerate.num
                                     << "video_stream framerate: " << frameRate.num << frameRate.den;

    // The received stream's size, profile and bit rate; pictures in YUV 4:2:0.
    _encoderContext->codec_type   = AVMEDIA_TYPE_VIDEO;
    _encoderContext->width        = received->width;
    _encoderContext->height       = received->height;
    // The same time base as the received stream, so picture timestamps go to the encoder
    // unconverted.
    _encoderContext->time_base    = timeBase;
    // Only a nominal rate for the encoder; the real timing comes from the picture timestamps.
    _encoderContext->framerate    = AVRational { nominalFrameRate, 1 };
    _encoderContext->gop_size     = gopSize;
    _encoderContext->pix_fmt      = AV_PIX_FMT_YUV420P;
    _encoderContext->bit_rate     = received->bit_rate;
    // Containers with this flag keep the codec's parameter sets in their header instead of in the
    // stream. The encoder must know before it is opened.
    if (_output->oformat->flags & AVFMT_GLOBALHEADER) {
        _encoderContext->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (QByteArray(_encoder->name) == "libx264") {
        // Private options such as preset and profile have to be set before avcodec_open2.
        av_opt_set(_encoderContext->priv_data, "preset", kX264Preset, 0);
        // x264's own thread count for this machine: with the codec context's
        // default of one thread a 1080p30 stream may fall behind on a busy
        // machine, and the recording queue is then wiped whole.
        _encoderContext->thread_count = 0;
        if (const char* profile = x264Profile(received->profile)) {
            av_opt_set(_encoderContext->priv_data, "profile", profile, 0);
        }
    }
    // Pictures without a timestamp of their own, or going back, are stamped
    // one picture after the previous at the stream's rate.
    const AVRational rate = frameRate.num > 0 && frameRate.den > 0 ? frameRate : AVRational { nominalFrameRate, 1 };
    // In units of the time base: 30 pictures per second at 1/90000 gives 3000. A coarse base such
    // as 1/1 would round to 0, so the minimum of 1 keeps the stamps rising.
    _frameDuration = qMax<qint64>(1, av_rescale_q(1, av_inv_q(rate), timeBase));

    int ret = avcodec_open2(_encoderContext, _encoder, nullptr);
    if (ret < 0) {
        const QString error = _errorText(ret);
        if (_host) {
            _host->showVideoCriticalMessage(error);
        }
        qCWarning(VideoRecordingWorkerLog) << "FFmpegVideoReceiver: Failed avcodec_open2: " << error;
        recording_deinit();
        return false;
    }
    // Copied only after opening, since opening the encoder is what fills in its global headers.
    // The muxer needs them for the file header.
    ret = avcodec_parameters_from_context(_outStream->codecpar, _encoderContext);
    if (ret < 0) {
        _fail("avcodec_parameters_from_context failed");
        return false;
    }
    // Comes after the encoder is open, so an encoder that refuses its settings does not create or
    // truncate a file.
    ret = avio_open(&_output->pb, name.constData(), AVIO_FLAG_WRITE);
    if (ret < 0) {
        qCWarning(VideoRecordingWorkerLog) << "Could not open output file: " << fileName;
        _say(QStringLiteral("avio open failed"));
        if (_host) {
            _host->showVideoAppMessage(_errorText(ret));
        }
        recording_deinit();
        return false;
    }
    AVDictionary* options = nullptr;
    if (qstrcmp(container, "mp4") == 0 || qstrcmp(container, "mov") == 0) {
        av_dict_set(&options, "movflags", kFragmentedMovFlags, 0);
    }
    ret = avformat_write_header(_output, &options);
    // avformat_write_header leaves the options it did not use in the dictionary, so it is freed on
    // success and failure alike.
    av_dict_free(&options);
    if (ret < 0) {
        qCWarning(VideoRecordingWorkerLog) << "Error occurred when opening output file" << fileName << _errorText(ret);
        recording_deinit();
        if (_host) {
            _host->showVideoAppMessage(QCoreApplication::translate("VideoRecordingWorker",
                                                                   "recordingInit avformat_write_header failed!!!"));
        }
        return false;
    }
    av_dump_format(_output, 0, name.constData(), 1);
    return true;
}

void VideoRecordingWorker::stopRecordingVideo()
{
    QMutexLocker lock(&_mutex);
    // Only a request: the file is still open on return. The loop acts on it once it finds the
    // queue empty, then reports RecordingStopped.
    _stopRequested = true;
    _wake();
}

// The caller keeps the picture, but its timestamp is overwritten. Null, or a recording that has
// failed, is ignored.
void VideoRecordingWorker::recordingVideo(AVFrame* frame)
{
    QMutexLocker lock(&_mutex);
    if (frame && _writeState == WriteOk) {
        _writeFrame(frame);
    }
}

// Makes timestamps start at 0 and strictly rise, as muxers expect. With a step of 3000, input
// 90000, 93000, none, 93000, 102000 becomes 0, 3000, 6000, 9000, 12000: the missing one and the
// one going back continue from the previous stamp, and the last is again its distance from the
// first.
void VideoRecordingWorker::_stamp(AVFrame* frame)
{
    if (!_stamped) {
        _firstPts = frame->pts == AV_NOPTS_VALUE ? 0 : frame->pts;
        frame->pts = 0;
        _stamped = true;
    } else if (frame->pts == AV_NOPTS_VALUE || frame->pts - _firstPts <= _lastPts) {
        frame->pts = _lastPts + _frameDuration;
    } else {
        frame->pts -= _firstPts;
    }
    _lastPts = frame->pts;
}

// Writes out every packet the encoder has ready. One picture may yield none, or several, because
// the encoder can hold pictures back.
bool VideoRecordingWorker::_drainEncoder(bool flushing)
{
    for (;;) {
        int ret = avcodec_receive_packet(_encoderContext, _packet);
        // EAGAIN means the encoder wants another picture first, EOF that a flush is complete; both
        // are normal ends.
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) {
            return true;
        }
        if (ret < 0) {
            qCWarning(VideoRecordingWorkerLog) << (flushing ? "Error flushing encoder11" : "Error encoding a frame: ")
                                               << _errorText(ret);
            return false;
        }
        // The muxer may have replaced the stream's time base while writing the header. Going from
        // 1/90000 to 1/1000, for example, 3000 becomes 33.
        av_packet_rescale_ts(_packet, _encoderContext->time_base, _outStream->time_base);
        _packet->stream_index = _outStream->index;
        ret = av_interleaved_write_frame(_output, _packet);
        av_packet_unref(_packet);
        if (ret < 0) {
            qCWarning(VideoRecordingWorkerLog) << (flushing ? "Error flushing encoder22" : "Error while writing output packet: ")
                                               << _errorText(ret);
            // While flushing, a packet that cannot be written does not stop the loop, so the
            // encoder is still emptied to its end.
            if (!flushing) {
                return false;
            }
        }
    }
}

bool VideoRecordingWorker::_writeFrame(AVFrame* frame)
{
    if (!_encoderContext) {
        qCWarning(VideoRecordingWorkerLog) << "write_frame: AVCodecContext null";
        return false;
    }
    _stamp(frame);
    int ret = avcodec_send_frame(_encoderContext, frame);
    if (ret < 0) {
        qCWarning(VideoRecordingWorkerLog) << "Error sending a frame to the encoder: " << _errorText(ret);
        // The state carries the failure to run(), which closes the file and reports it in its next
        // pass; run() and recordingVideo do not look at the return value.
        _writeState = WriteFailed;
        return false;
    }
    if (!_drainEncoder(false)) {
        _writeState = WriteFailed;
        return false;
    }
    return true;
}

void VideoRecordingWorker::_closeFile()
{
    if (_output && _output->pb) {
        av_write_trailer(_output);
        // Also sets pb to null, so a second call does not write another trailer.
        avio_closep(&_output->pb);
    }
}

void VideoRecordingWorker::_finish()
{
    if (_encoderContext && _packet && _output) {
        // A null picture starts the flush: the encoder gives out what it held back and accepts no
        // more pictures. It must come before the trailer, which ends the file.
        avcodec_send_frame(_encoderContext, nullptr);
        _drainEncoder(true);
    }
    _closeFile();
    recording_deinit();
}

// Unlike _finish, does not flush, because the encoder or the output has just failed. The trailer
// is still tried so that what was written can be closed off.
void VideoRecordingWorker::_closeAfterFailure()
{
    _closeFile();
    recording_deinit();
}

void VideoRecordingWorker::run()
{
    qCDebug(VideoRecordingWorkerLog) << "Recording Worker currentThreadId: " << QThread::currentThreadId();
    while (!isInterruptionRequested()) {
        // Taken before looking: a picture or a request arriving after this
        // point moves the serial on, so the wait below returns at once.
        const quint64 seen = VideoStreamSlots::workSerial(_slot, VideoStreamSlots::WorkQueue::Recording);
        ++_passes;
        bool idle = false;
        {
            QMutexLocker lock(&_mutex);
            switch (_writeState) {
            case WriteOk: {
                // Without an encoder the queue is left alone. One picture per pass lets the mutex
                // go in between, so a stop or a new set-up gets its turn.
                AVFrame* frame = _encoderContext ? VideoStreamSlots::takeRecordingFrame(_slot) : nullptr;
                if (frame) {
                    // The decoder left its own I, P or B type here, which an encoder may take as
                    // an order; cleared, it chooses picture types itself.
                    frame->pict_type = AV_PICTURE_TYPE_NONE;
                    _writeFrame(frame);
                    av_frame_free(&frame);
                } else if (_stopRequested && _packet && _encoderContext && _output) {
                    // Reached only with the queue empty, so the pictures queued before the stop
                    // are in the file. _finish sets _packet to null, so the request, still set,
                    // does not report a second stop.
                    _finish();
                    emit recordingStatusChanged(RecordingStopped);
                } else {
                    idle = true;
                }
                break;
            }
            case WriteFailed:
                _closeAfterFailure();
                emit recordingStatusChanged(RecordingWriteFailed);
                // Keeps the failure from being reported again; the loop then idles until
                // recordingInit sets WriteOk.
                _writeState = WriteClosed;
                break;
            default:
                idle = true;
                break;
            }
        }
        // The worker mutex is already released here; sleeping with it held would block the very
        // calls that bring new work.
        if (idle && !isInterruptionRequested()) {
            VideoStreamSlots::waitForWork(_slot, VideoStreamSlots::WorkQueue::Recording, seen);
        }
    }
    if (_exitRequested) {
        // The process ends without the GUI thread: the file is finished here,
        // pictures still queued are left out.
        QMutexLocker lock(&_mutex);
        if (_output && _output->pb) {
            _finish();
        }
    }
}
