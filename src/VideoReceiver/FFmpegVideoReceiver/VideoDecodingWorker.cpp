/*
 * Receives one slot's network video and turns it into pictures for the host, the recording queue
 * and snapshots, with compressed copies for the cloud push. startVideo() opens the input and
 * decoder and publishes the stream; startDecoding() starts or wakes the thread, whose loop sleeps
 * while it is stopped or nothing is open. Each pass of run() hands one read to _readStep(), which
 * joins packets into whole pictures and sends them through _decodePacket() and
 * _outputVideoFrame(). The FFmpeg objects are used under _mutex; a step takes the slot's decoding
 * mutex first and _mutex second.
 */
#include "VideoDecodingWorker.h"

#include "VideoDecoderChoice.h"
#include "VideoReceiverHost.h"
#include "VideoStreamSlots.h"
#include "VideoUrlPolicy.h"
#include "VntLoggingCategory.h"

#include <QCoreApplication>
#include <QMutexLocker>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/hwcontext.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

Q_LOGGING_CATEGORY(VideoDecodingWorkerLog, "VideoDecodingWorkerLog")

namespace {
constexpr int kNoDataMsecs    = 5;    // after a read that found no data, while the stream is live
constexpr int kSilentAfterMsecs = 250; // a live stream sends several packets in this time
constexpr int kSilentMinMsecs = 100;  // the pause once nothing has come for kSilentAfterMsecs ...
constexpr int kSilentMaxMsecs = 500;  // ... growing with the silence up to this
constexpr int kSilentShare    = 4;    // the pause is this fraction of the silence so far
constexpr int kBusyMsecs      = 2;    // while the slot's decoding mutex is taken
// Silent reads of a datagram input only look once nothing has come for longer
// than a whole read's limit: a large picture arriving slowly over a capped
// link (an I-picture at a few Mbit/s takes a few hundred ms) must never be
// cut by a short read.
constexpr int kLookAfterMsecs = 1000;
constexpr int kMaxHwConfigs   = 12;

// Format-selection callbacks, one per slot: FFmpeg gives them no pointer to
// the worker, so each reads its own slot's surface format.
template <int N>
AVPixelFormat getFormat(AVCodecContext*, const AVPixelFormat* formats)
{
    // _openCodecContext() must have stored the slot's surface format before the decoder asks for
    // it. Finding no match returns AV_PIX_FMT_NONE, which makes the decoder fail rather than fall
    // back to software.
    const int wanted = VideoStreamSlots::slot(N).hwPixelFormat;
    for (const AVPixelFormat* p = formats; *p != AV_PIX_FMT_NONE; ++p) {
        if (*p == wanted) {
            return *p;
        }
    }
    qCWarning(VideoDecodingWorkerLog) << "Failed to get HW surface format.";
    return AV_PIX_FMT_NONE;
}

using GetFormat = AVPixelFormat (*)(AVCodecContext*, const AVPixelFormat*);
// Indexed by slot number, so the entry at position N must be getFormat<N>. If kSlotCount grows,
// add entries here: the missing ones would be null pointers.
const GetFormat getFormatTable[VideoStreamSlots::kSlotCount] = {
    getFormat<0>, getFormat<1>, getFormat<2>, getFormat<3>, getFormat<4>, getFormat<5>,
};
} // namespace

// Examples: 250 ms of silence still gives 5 ms; 300 ms gives 75, raised to 100; 1200 ms gives 300;
// 3000 ms gives 750, cut to 500.
int VideoDecodingWorker::pauseAfterEmptyRead(qint64 silentMsecs)
{
    if (silentMsecs <= kSilentAfterMsecs) {
        return kNoDataMsecs;
    }
    return static_cast<int>(qBound<qint64>(kSilentMinMsecs, silentMsecs / kSilentShare, kSilentMaxMsecs));
}

float VideoDecodingWorker::readLimitSecs(bool datagramInput, qint64 silentMsecs)
{
    // At exactly 1000 ms of silence a datagram input still gets the full limit; from 1001 ms it
    // gets the short look. Other inputs keep readTimeoutSecs however long they are silent.
    return datagramInput && silentMsecs > kLookAfterMsecs ? silentLookSecs : readTimeoutSecs;
}

VideoDecodingWorker::VideoDecodingWorker(int slot, VideoReceiverHost* host, VideoHwDeviceFactory* factory)
    : _slot(slot)
    , _host(host)
    , _factory(factory)
{
    if (!_factory) {
        _ownFactory = std::make_unique<FFmpegHwDeviceFactory>();
        _factory = _ownFactory.get();
    }
}

VideoDecodingWorker::~VideoDecodingWorker()
{
    // The order matters: first let a blocking FFmpeg call end through the interrupt callback, then
    // ask the loop to finish and wake it if it sleeps, then wait for the thread. Only after that
    // may _release() free the objects that run() uses.
    abandon();
    requestInterruption();
    {
        QMutexLocker lock(&_idleMutex);
        _idleWake.wakeAll();
    }
    quit();
    wait();
    _release();
}

QString VideoDecodingWorker::_errorText(int error) const
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof(text));
    return QString::fromLocal8Bit(text);
}

void VideoDecodingWorker::requestSnapshot(const QString& fileName)
{
    // The name and the flag change together under the lock, so the decoding thread cannot pair a
    // new request with an old name. A second request before the next picture replaces the first.
    QMutexLocker lock(&_snapshotMutex);
    _imageFileName = fileName;
    _snapshotRequested = true;
}

// Aborts a blocking FFmpeg call that has lasted longer than the slot's limit,
// and any call once the worker is going away.
int VideoDecodingWorker::_interruptCallback(void* opaque)
{
    auto* worker = static_cast<VideoDecodingWorker*>(opaque);
    // Returning 1 makes FFmpeg give up the call it is in. This holds for every call as long as the
    // two generation counters differ, whatever time the call has used.
    if (worker->_abandoned || worker->isInterruptionRequested()
        || worker->_stopGeneration != worker->_startGeneration) {
        return 1;
    }
    VideoStreamSlots::Slot& s = VideoStreamSlots::slot(worker->_slot);
    const qint64 now     = VideoStreamSlots::nowMs();
    const qint64 elapsed = now - s.streamBlockTimeMs;
    const float  limit   = s.streamBlockTimeout;
    if (static_cast<float>(elapsed) > limit * 1000.0f) {
        qCDebug(VideoDecodingWorkerLog) << "streamBlockTime:" << elapsed << worker->_slot << limit;
        // Restarts the clock, so that the next FFmpeg call is not aborted at once for the time
        // this one used up.
        s.streamBlockTimeMs = now;
        return 1;
    }
    return 0;
}

void VideoDecodingWorker::_release()
{
    // Callers such as startVideo() already hold _mutex, so it has to stay a recursive mutex.
    QMutexLocker lock(&_mutex);
    _videoStreamIdx = -1;
    _streamOpen = false;
    _videoStreamShared = nullptr;
    _videoStream = nullptr;
    // The stream belongs to the input context, so it is withdrawn from the slot table before
    // avformat_close_input() frees it.
    VideoStreamSlots::publishStream(_slot, nullptr);
    _converter.release();
    _joiner.reset(AV_CODEC_ID_NONE);
    // These free functions accept null and set their pointer to null, so _release() can run on a
    // half-finished open or twice in a row. Freeing the decoder context also drops its reference
    // to the hardware device.
    av_frame_free(&_frame);
    av_packet_free(&_packet);
    avcodec_free_context(&_decoderContext);
    avformat_close_input(&_formatContext);
}

bool VideoDecodingWorker::inputOption(const char* name, qint64* value)
{
    // Waits for a read in progress, as _readStep() keeps _mutex during av_read_frame(). On false,
    // *value is left untouched.
    QMutexLocker lock(&_mutex);
    int64_t taken = 0;
    if (!_formatContext || av_opt_get_int(_formatContext, name, 0, &taken) < 0) {
        return false;
    }
    *value = taken;
    return true;
}

bool VideoDecodingWorker::decoderOption(const char* name, qint64* value)
{
    QMutexLocker lock(&_mutex);
    int64_t taken = 0;
    if (!_decoderContext || av_opt_get_int(_decoderContext, name, 0, &taken) < 0) {
        return false;
    }
    *value = taken;
    return true;
}

void VideoDecodingWorker::_failOpen(const char* text, VideoReceiver::STATUS status)
{
    qCWarning(VideoDecodingWorkerLog) << text;
    // Released before the status goes out, so a directly connected receiver of the signal finds no
    // half-open stream.
    _release();
    emit onStartComplete(status);
}

void VideoDecodingWorker::startVideo(QString uri)
{
    // Wait until the other stream finishes its current read-and-decode step.
    for (int other = 0; other < 2; ++other) {
        // Lock and unlock only wait; they do not keep the other stream from starting its next
        // step. This must come before taking _mutex: two workers starting at once, each holding
        // its own _mutex while waiting for the other's step, could block each other for good,
        // since a step needs its worker's _mutex to finish.
        if (other != _slot) {
            VideoStreamSlots::slot(other).decodingMutex.lock();
            VideoStreamSlots::slot(other).decodingMutex.unlock();
        }
    }

    QMutexLocker lock(&_mutex);
    if (uri.isEmpty()) {
        qCWarning(VideoDecodingWorkerLog) << "FFmpegVideoReceiver Failed because URI is not specified";
        emit onStartComplete(VideoReceiver::STATUS_INVALID_URL);
        return;
    }
    const QString logUri = VideoUrlPolicy::forLog(uri);
    // Like the empty address above, a refused one returns before _release(), so a stream that is
    // already open stays as it was.
    if (!VideoUrlPolicy::isAllowed(uri)) {
        qCWarning(VideoDecodingWorkerLog) << "FFmpegVideoReceiver refused address, not a network stream:" << logUri;
        emit onStartComplete(VideoReceiver::STATUS_INVALID_URL);
        return;
    }
    _uri = uri;
    _datagramInput = VideoUrlPolicy::readsWholeDatagrams(uri);
    _release();

    _formatContext = avformat_alloc_context();
    if (!_formatContext) {
        _failOpen("avformat_alloc_context failed");
        return;
    }
    // The context is allocated by hand so that the callback is in place before
    // avformat_open_input(); otherwise the connecting itself could not be aborted.
    _formatContext->interrupt_callback.callback = &VideoDecodingWorker::_interruptCallback;
    _formatContext->interrupt_callback.opaque   = this;

    AVDictionary* options = nullptr;
    const VideoReceiverHost::Settings settings = _host ? _host->videoReceiverSettings() : VideoReceiverHost::Settings();
    // Only mode 0 selects UDP; every other value means TCP.
    if (static_cast<unsigned>(settings.rtspTransportMode) == 0) {
        av_dict_set(&options, "rtsp_transport", "udp", 0);
        qCDebug(VideoDecodingWorkerLog) << "rtsp_transport udp";
    } else {
        av_dict_set(&options, "rtsp_transport", "tcp", 0);
        qCDebug(VideoDecodingWorkerLog) << "rtsp_transport tcp";
    }
    // The check above judges the given address; the whitelist also binds the protocols FFmpeg
    // opens underneath it.
    av_dict_set(&options, "protocol_whitelist", VideoUrlPolicy::protocolWhitelist(), 0);
    // A refused option here or below is only logged, and the open goes on with FFmpeg's default
    // for it.
    int ret = av_opt_set_int(_formatContext, "max_delay", maxDelayUsecs, 0);
    if (ret < 0) {
        qCWarning(VideoDecodingWorkerLog) << "av_opt_set max_delay: " << _errorText(ret);
    }
    ret = av_opt_set_int(_formatContext, "fflags", formatFlags, 0);
    if (ret < 0) {
        qCWarning(VideoDecodingWorkerLog) << "av_opt_set fflags: " << _errorText(ret);
    }

    VideoStreamSlots::Slot& s = VideoStreamSlots::slot(_slot);
    s.streamBlockTimeout = openTimeoutSecs;
    // _interruptCallback() measures from this time, so it has to be set anew before each call that
    // may block.
    s.streamBlockTimeMs  = VideoStreamSlots::nowMs();
    // On failure FFmpeg frees the context and sets the pointer to null, so the _release() below
    // has no input left to close. Options it did not use stay in the dictionary, which is freed in
    // both cases.
    ret = avformat_open_input(&_formatContext, uri.toLatin1().constData(), nullptr, &options);
    av_dict_free(&options);
    if (ret < 0) {
        qCWarning(VideoDecodingWorkerLog) << "avformat_open_input failed: " << logUri << _errorText(ret);
        _release();
        emit onStartComplete(VideoReceiver::STATUS_FAIL);
        return;
    }
    // Probing blocks as well: it gets the open's time limit of its own.
    s.streamBlockTimeMs = VideoStreamSlots::nowMs();
    if (avformat_find_stream_info(_formatContext, nullptr) < 0) {
        _failOpen("Could not find stream information");
        return;
    }
    if (!_openCodecContext()) {
        _videoStreamIdx = -1;
        _failOpen("Could not open video codec context");
        return;
    }
    if (_videoStreamIdx < 0) {
        _failOpen("Error video_stream_idx<0 || pix_fmt<0");
        return;
    }
    // Borrowed from the input context and valid only until that is closed; _release() clears both
    // pointers to it.
    _videoStream = _formatContext->streams[_videoStreamIdx];
    const int width  = _decoderContext->width;
    const int height = _decoderContext->height;
    if (width == 0 && height == 0) {
        qCWarning(VideoDecodingWorkerLog) << "open_codec_context failed: " << width << height;
        _videoStreamIdx = -1;
        _release();
        emit onStartComplete(VideoReceiver::STATUS_FAIL);
        return;
    }
    // Both keep state from the stream before, so they are set to the new size, pixel format and
    // codec before the first packet is read.
    _converter.reset(width, height, _decoderContext->pix_fmt);
    _joiner.reset(_decoderContext->codec_id);
    qCDebug(VideoDecodingWorkerLog).nospace()
        << "video stream found, stream_idx: " << _videoStreamIdx << " width: " << width << " height: " << height
        << " pix_fmt: " << _decoderContext->pix_fmt << " bit_rate: " << _decoderContext->bit_rate
        << " skip_frame: " << _decoderContext->skip_frame << " delay: " << _decoderContext->delay
        << " skip_idct: " << _decoderContext->skip_idct << " level: " << _decoderContext->level
        << " codec_id: " << _decoderContext->codec_id << " avg_frame_rate.num: " << _videoStream->avg_frame_rate.num
        << " avg_frame_rate.den: " << _videoStream->avg_frame_rate.den << " time_base.num: "
        << _videoStream->time_base.num << " time_base.den: " << _videoStream->time_base.den;
    av_dump_format(_formatContext, 0, logUri.toLatin1().constData(), 0);

    _frame = av_frame_alloc();
    if (!_frame) {
        _failOpen("Could not allocate frame");
        return;
    }
    _packet = av_packet_alloc();
    if (!_packet) {
        _failOpen("Could not allocate packet");
        return;
    }
    qCDebug(VideoDecodingWorkerLog) << "ffmpeg decoding video: " << logUri;
    // The stream is published and _streamOpen set only once the frame and packet exist: run()
    // looks at _streamOpen without holding _mutex and starts a step as soon as it is true.
    VideoStreamSlots::publishStream(_slot, _videoStream);
    _videoStreamShared = _videoStream;
    _streamOpen = true;

    if (_host) {
        // Called with _mutex still held, so the host learns the size before the first picture,
        // which cannot be decoded until this method returns.
        _host->videoFormatChanged(_slot, width, height, QVideoFrame::Format_YUV420P);
    }
    emit onStartComplete(VideoReceiver::STATUS_OK);
    QMutexLocker idle(&_idleMutex);
    _idleWake.wakeAll();
}

// Selects the stream, its decoder and the device, and opens them. _videoStreamIdx is set only on
// full success; after a false return a partly set up decoder context may remain, which the
// caller's _release() frees. Until the decoder context takes the device reference, every early
// return has to drop it.
bool VideoDecodingWorker::_openCodecContext()
{
    const int index = av_find_best_stream(_formatContext, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        qCWarning(VideoDecodingWorkerLog) << "FFmpegVideoReceiver: Could not find %s stream in input file." << "video";
        return false;
    }
    AVStream* stream = _formatContext->streams[index];
    if (!stream || !stream->codecpar) {
        return false;
    }
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder) {
        qCWarning(VideoDecodingWorkerLog) << "FFmpegVideoReceiver: Couldn't find d3d11va decoder.";
        return false;
    }
    const QString decoderName = QString::fromLatin1(decoder->name);
    qCDebug(VideoDecodingWorkerLog) << "videoCodecName: " << decoderName;
    const struct { const char* label; AVHWDeviceType type; AVPixelFormat format; } known[] = {
        { "Hardware support type AV_HWDEVICE_TYPE_CUDA: ", AV_HWDEVICE_TYPE_CUDA, AV_PIX_FMT_CUDA },
        { "Hardware support type AV_HWDEVICE_TYPE_DXVA2: ", AV_HWDEVICE_TYPE_DXVA2, AV_PIX_FMT_DXVA2_VLD },
        { "Hardware support type AV_HWDEVICE_TYPE_D3D11VA: ", AV_HWDEVICE_TYPE_D3D11VA, AV_PIX_FMT_D3D11 },
        { "Hardware support type AV_HWDEVICE_TYPE_VULKAN: ", AV_HWDEVICE_TYPE_VULKAN, AV_PIX_FMT_VULKAN },
    };
    // This table is only logged; it has no influence on the choice below.
    for (const auto& k : known) {
        qCDebug(VideoDecodingWorkerLog) << k.label << k.type << k.format;
    }

    QList<int> offered;
    // Asking past the decoder's last configuration gives null, so a fixed number of indexes can be
    // tried. Only configurations that work from a device context count, because that is the one
    // way the device is passed on below.
    for (int i = 0; i < kMaxHwConfigs; ++i) {
        const AVCodecHWConfig* config = avcodec_get_hw_config(decoder, i);
        if (config && (config->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX)) {
            offered.append(config->device_type);
            qCDebug(VideoDecodingWorkerLog) << "Hardware support type: " << config->device_type << config->pix_fmt;
        }
    }

    VideoDecoderChoice choice = VideoDecoderChoice::choose(_slot, decoderName, offered, *_factory);
    _hardwareDecoding = choice.hardware;
    VideoStreamSlots::Slot& s = VideoStreamSlots::slot(_slot);
    if (choice.hardware) {
        // The device is known, but getFormat() needs the surface format that goes with it. The
        // loop takes it from the first configuration with the chosen type; reaching the end of the
        // list drops the device and falls back to software decoding.
        s.hwPixelFormat = -1;
        for (int i = 0;; ++i) {
            const AVCodecHWConfig* config = avcodec_get_hw_config(decoder, i);
            if (!config) {
                qCWarning(VideoDecodingWorkerLog) << "FFmpegVideoReceiver: hw Decoder does not support device type.";
                _hardwareDecoding = false;
                av_buffer_unref(&choice.device);
                choice.announcement = QCoreApplication::translate("VideoDecodingWorker",
                    "Video %1 %2 no hardware decode device found! Using CPU software decode").arg(_slot).arg(decoderName);
                break;
            }
            if ((config->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX) && config->device_type == choice.deviceType) {
                s.hwPixelFormat = config->pix_fmt;
                qCDebug(VideoDecodingWorkerLog) << "FFmpegVideoReceiver: hw Decoder found: " << config->pix_fmt;
                break;
            }
        }
    }
    qCDebug(VideoDecodingWorkerLog) << choice.announcement;
    if (_host) {
        _host->showVideoIndicatorMessage(choice.announcement, 5000);
    }

    _decoderContext = avcodec_alloc_context3(decoder);
    if (!_decoderContext) {
        qCWarning(VideoDecodingWorkerLog) << "FFmpegVideoReceiver: Failed to allocate the %s codec context." << "video";
        av_buffer_unref(&choice.device);
        return false;
    }
    int ret = 0;
    // Trades strict conformance for speed, and is asked of software decoding only.
    if (!_hardwareDecoding) {
        ret = av_opt_set_int(_decoderContext, "flags2", AV_CODEC_FLAG2_FAST, 0);
        if (ret < 0) {
            qCWarning(VideoDecodingWorkerLog) << "av_opt_set flag2: " << _errorText(ret);
        }
    }
    // Has to precede avcodec_open2(), which needs the size and the codec's header data from the
    // stream.
    if (avcodec_parameters_to_context(_decoderContext, stream->codecpar) < 0) {
        qCWarning(VideoDecodingWorkerLog) << "FFmpegVideoReceiver: Failed to copy %s codec parameters to decoder context."
                                          << "video";
        av_buffer_unref(&choice.device);
        return false;
    }
    if (_hardwareDecoding) {
        _decoderContext->get_format    = getFormatTable[_slot];
        // From here on the device lives and dies with the decoder context, so a failing
        // avcodec_open2() needs no release of its own.
        _decoderContext->hw_device_ctx = choice.device;   // the decoder takes the choice's reference
        choice.device = nullptr;
    }
    ret = av_opt_set_int(_decoderContext, "flags", decoderFlags, 0);
    if (ret < 0) {
        qCWarning(VideoDecodingWorkerLog) << "av_opt_set flags: " << _errorText(ret);
    }
    ret = av_opt_set_int(_decoderContext, "skip_loop_filter", skipLoopFilter, 0);
    if (ret < 0) {
        qCWarning(VideoDecodingWorkerLog) << "av_opt_set skip_loop_filter: " << _errorText(ret);
    }
    ret = avcodec_open2(_decoderContext, decoder, nullptr);
    if (ret < 0) {
        qCWarning(VideoDecodingWorkerLog) << "FFmpegVideoReceiver: Failed to open decoders: " << _errorText(ret);
        return false;
    }
    _videoStreamIdx = index;
    return true;
}

void VideoDecodingWorker::startDecoding()
{
    QMutexLocker lock(&_mutex);
    if (isRunning()) {
        // The time spent stopped must not count as silence, or the first empty read after a long
        // stop would end decoding again. A newly started thread sets the clock itself in run().
        _lastPacketMs = VideoStreamSlots::nowMs();
    } else {
        start(QThread::InheritPriority);
    }
    _stopped = false;
    QMutexLocker idle(&_idleMutex);
    _idleWake.wakeAll();
}

// The input is closed: a stopped receiver holds no socket (a UDP port stays
// free for others, and FFmpeg's UDP reader thread stops draining it). A start
// opens the stream anew in any case.
void VideoDecodingWorker::stopVideo()
{
    // Waits for the step in progress, so nothing is freed under a running read or decode. The
    // thread itself does not end: with _stopped set it goes to sleep in _idle() until the next
    // start.
    QMutexLocker lock(&_mutex);
    _stopped = true;
    _started = false;
    _release();
    emit onStopComplete(VideoReceiver::STATUS_OK);
}

void VideoDecodingWorker::_idle(int msecs)
{
    // Waiting on a condition instead of sleeping lets a start or the destructor cut a pause short.
    // The destructor requests the interruption before it takes this mutex to wake, so the request
    // is either seen by the check below or arrives as a wake.
    QMutexLocker lock(&_idleMutex);
    if (isInterruptionRequested()) {
        return;
    }
    if (msecs < 0) {
        // Stopped or nothing open: sleep until startDecoding, startVideo or the
        // destructor wakes the loop (each changes the state, then wakes under
        // this mutex, so the state is checked again here without a lost wake).
        if (_stopped || !_streamOpen) {
            // May also return without a wake; that does no harm, as run() checks the state again.
            _idleWake.wait(&_idleMutex);
        }
        return;
    }
    _idleWake.wait(&_idleMutex, static_cast<unsigned long>(msecs));
}

void VideoDecodingWorker::run()
{
    {
        QMutexLocker lock(&_mutex);
        _lastPacketMs = VideoStreamSlots::nowMs();
    }
    VideoStreamSlots::Slot& s = VideoStreamSlots::slot(_slot);
    while (!isInterruptionRequested()) {
        if (_stopped || !_streamOpen) {
            _idle(-1);
            continue;
        }
        // Trying instead of blocking keeps the loop able to notice an interruption while another
        // thread has the mutex. On success the mutex passes to _readStep(), which has to unlock it
        // on every way out.
        if (!s.decodingMutex.tryLock()) {
            _idle(kBusyMsecs);
            continue;
        }
        _readStep();
    }
}

// One read-and-decode step; entered with the slot's decoding mutex held.
void VideoDecodingWorker::_readStep()
{
    VideoStreamSlots::Slot& s = VideoStreamSlots::slot(_slot);
    bool noData = false;
    qint64 silentMsecs = 0;
    {
        QMutexLocker lock(&_mutex);
        // Checked again under _mutex, because a stop or a reopening may have come in since run()
        // looked.
        if (!_formatContext || !_packet || _stopped) {
            s.decodingMutex.unlock();
            return;
        }
        // The limit is chosen for this one read from the silence so far; limit and start time must
        // both be in place before av_read_frame(), as the interrupt callback compares them.
        s.streamBlockTimeout = readLimitSecs(_datagramInput, VideoStreamSlots::nowMs() - _lastPacketMs);
        s.streamBlockTimeMs  = VideoStreamSlots::nowMs();
        const int ret = av_read_frame(_formatContext, _packet);
        if (ret < 0) {
            // A read ended by the time limit (or finding nothing) leaves the
            // input marked as ended, and FFmpeg then answers every later read
            // at once without looking at the network again: a live stream that
            // paused longer than the limit would show nothing until the silence
            // rule reopened it. Clearing the marks lets the next read wait for
            // data again.
            if (_formatContext->pb) {
                _formatContext->pb->eof_reached = 0;
                _formatContext->pb->error       = 0;
            }
            noData = true;
            silentMsecs = VideoStreamSlots::nowMs() - _lastPacketMs;
            // Ends decoding but leaves the input open. _stopped sends run() to sleep, and it takes
            // startDecoding() to clear it; resetting the clock alone would not resume reading.
            if (VideoStreamSlots::nowMs() - _lastPacketMs > silenceMsecs) {
                _lastPacketMs = VideoStreamSlots::nowMs();
                _started = false;
                _stopped = true;
                emit decodingChanged(false);
                qCDebug(VideoDecodingWorkerLog) << "decodingThread Stop,lost video signal, try to restart.";
            }
        } else if (_videoStreamIdx >= 0) {
            // Packets of other streams do not renew _lastPacketMs, so an input that delivers only
            // sound still counts as silent.
            if (_packet->stream_index == _videoStreamIdx) {
                // Whole pictures only, to the push and to the decoder: the
                // joiner puts the pieces of one picture together again.
                // Only the video stream is pushed: other streams' packets
                // would corrupt the one stream of the push output.
                const bool push = _host && !_host->videoReceiverSettings().cloudVideoPushUrl.isEmpty();
                _joiner.push(_packet);
                // One packet may complete no picture, one or several, so pop() runs until it has
                // nothing more. Each picture arrives in the same _packet, which therefore has to
                // be emptied before the next round.
                while (_joiner.pop(_packet)) {
                    // Queued before decoding, so a picture that the decoder rejects still reaches
                    // the push.
                    if (push) {
                        _queueCloudCopy();
                    }
                    _decodePacket();
                    av_packet_unref(_packet);
                }
                _lastPacketMs = VideoStreamSlots::nowMs();
            }
            av_packet_unref(_packet);
            // Set only after the packet was decoded: pictures from the first packet go to the
            // host, but not to recording or a snapshot, which _outputVideoFrame() ties to
            // _started. A snapshot request stays pending until a later picture.
            if (!_started) {
                _started = true;
                emit decodingChanged(true);
            }
        } else {
            av_packet_unref(_packet);
        }
    }
    // Given back before the pause below, so that a waiting startVideo() of another slot is not
    // held up by an idle stream.
    s.decodingMutex.unlock();
    if (noData) {
        // Nothing came in the read's own wait: pause a little before the next.
        // A silent stream is looked at less often: at the live pace an open
        // receiver with nothing to read would cost a few percent of a core.
        _idle(pauseAfterEmptyRead(silentMsecs));
    }
}

void VideoDecodingWorker::_queueCloudCopy()
{
    // The clone holds its own reference, so unreferencing _packet after decoding does not affect
    // it. The queue takes the clone over: it is not freed here whatever pushCloudPacket() returns,
    // and true only leads to the log line.
    AVPacket* copy = av_packet_clone(_packet);
    if (!copy) {
        return;
    }
    if (VideoStreamSlots::pushCloudPacket(_slot, copy)) {
        qCDebug(VideoDecodingWorkerLog) << "_cloudFrameQueue size over loaded";
    }
}

void VideoDecodingWorker::_decodePacket()
{
    // One packet can release several pictures or none, so the loop below receives until EAGAIN,
    // which also leaves the decoder ready for the next packet. A rejected packet is dropped and
    // reading goes on.
    int ret = avcodec_send_packet(_decoderContext, _packet);
    if (ret < 0) {
        qCDebug(VideoDecodingWorkerLog) << "FFmpegVideoReceiver: Error submitting a packet for decoding: " << _errorText(ret);
        return;
    }
    const int hwFormat = VideoStreamSlots::slot(_slot).hwPixelFormat;
    for (;;) {
        ret = avcodec_receive_frame(_decoderContext, _frame);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) {
            return;
        }
        if (ret < 0) {
            qCDebug(VideoDecodingWorkerLog) << "FFmpegVideoReceiver: Error during decodin.";
            return;
        }
        AVFrame* picture = _frame;
        AVFrame* transferred = nullptr;
        // _hardwareDecoding is tested first because the slot's surface format is not reset when
        // software decoding is chosen and may stem from an earlier stream. Frames in another
        // format are passed on without a transfer.
        if (_hardwareDecoding && _frame->format == hwFormat) {
            transferred = av_frame_alloc();
            if (!transferred || av_hwframe_transfer_data(transferred, _frame, 0) < 0) {
                qCDebug(VideoDecodingWorkerLog) << "FFmpegVideoReceiver: Error transferring the data to system memory.";
                av_frame_free(&transferred);
                av_frame_unref(_frame);
                return;
            }
            // The transfer moves only the picture data; timestamps and other properties have to be
            // copied separately.
            av_frame_copy_props(transferred, _frame);
            picture = transferred;
        }
        if (_decoderContext->codec_type == AVMEDIA_TYPE_VIDEO) {
            _outputVideoFrame(picture);
        }
        av_frame_free(&transferred);
        // Hands the decoder's picture buffer back at once; hardware decoders have only a limited
        // number of surfaces.
        av_frame_unref(_frame);
    }
}

void VideoDecodingWorker::_outputVideoFrame(AVFrame* frame)
{
    // The converted picture stays with _converter, so every path after a successful conversion has
    // to end in releaseConverted(). Anyone who keeps the picture longer needs a reference of their
    // own.
    AVFrame* picture = _converter.toYuv420(frame);
    if (!picture) {
        return;
    }
    const QVideoFrame videoFrame = VideoFrameConverter::videoFrame(picture, _converter.framePool());
    if (!videoFrame.isValid()) {
        _converter.releaseConverted();
        return;
    }
    if (_host) {
        _host->videoFrameDecoded(_slot, videoFrame);
    }
    if (_started) {
        if (_recording) {
            // The recording queue uses the picture later on another thread, after
            // releaseConverted() here, hence the clone; the queue owns it once pushed.
            AVFrame* clone = av_frame_clone(picture);
            if (clone && VideoStreamSlots::pushRecordingFrame(_slot, clone)) {
                qCDebug(VideoDecodingWorkerLog) << "_recordingFrameQueue size over loaded";
            }
        }
        // A first look without the lock spares every ordinary picture the locking. The name is
        // then copied and the flag cleared under the lock, and the file is written outside it, so
        // requestSnapshot() never waits for the writing. Decoding does wait, since this runs
        // within the read step. An empty name uses up the request too.
        if (_snapshotRequested) {
            QString fileName;
            {
                QMutexLocker lock(&_snapshotMutex);
                fileName = _imageFileName;
                _snapshotRequested = false;
            }
            if (fileName.isEmpty()) {
                qCDebug(VideoDecodingWorkerLog) << "encodejpg: fileName isEmpty";
            } else if (!_decoderContext || !_videoStream) {
                qCDebug(VideoDecodingWorkerLog) << "encodejpg: no decoding detected";
            } else {
                qCDebug(VideoDecodingWorkerLog) << "encodejpg(frame,_imageileName)";
                VideoFrameConverter::writeSnapshot(picture, fileName);
            }
        }
    }
    _converter.releaseConverted();
}
