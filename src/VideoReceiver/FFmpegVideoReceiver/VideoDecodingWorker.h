#pragma once

#include "VideoFrameConverter.h"
#include "VideoPictureJoiner.h"
#include "VideoReceiver.h"

#include <QMutex>
#include <QRecursiveMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <memory>

class VideoHwDeviceFactory;
class VideoReceiverHost;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

// The media engine of one video stream slot: opens the stream with FFmpeg,
// reads and decodes it, hands every picture to the host as YUV 4:2:0, copies
// packets into the slot's live-push queue and pictures into its recording
// queue, writes requested JPEG snapshots, and stops itself when the stream
// stays silent for more than silenceMsecs.
//
// Threads: the object lives on its receiver's decoding host thread, where its
// slots run (startVideo opens the stream there); run() is the read loop on the
// worker's own thread. Both sides use the FFmpeg objects only under the worker
// mutex. Reports leave as signals, which the receiver connects queued; the
// flags the receiver reads and sets from the GUI thread are atomics, and the
// snapshot request is handed over under a lock of its own.
class VideoDecodingWorker : public QThread
{
    Q_OBJECT

public:
    static constexpr int    silenceMsecs      = 6000;
    static constexpr float  openTimeoutSecs   = 5.0f;
    static constexpr float  readTimeoutSecs   = 1.0f;
    static constexpr qint64 maxDelayUsecs     = 30000000;
    static constexpr int    formatFlags       = 773;   // genpts, nonblock, discardcorrupt, flush_packets
    static constexpr int    decoderFlags      = 2125;  // codec flag bits 0, 2, 3, 6, 11
    static constexpr int    skipLoopFilter    = 24;    // AVDISCARD_NONINTRA

    static constexpr float  silentLookSecs    = 0.05f;

    // The time limit of the next read. A live stream, or one of a byte-stream
    // input (TCP, RTSP, HTTP: a read cut short there may split a unit of the
    // stream and lose its sync), gets readTimeoutSecs. A datagram input (UDP,
    // RTP) silent for more than 1 s (a whole read found nothing: not a large
    // picture still arriving) gets silentLookSecs: FFmpeg waits for
    // data in steps of 100 ms and looks at the limit between them, so such a
    // read ends after one step, or as soon as data comes. FFmpeg's blocking
    // read wakes the thread 10 to 20 times a second, and on a virtual machine
    // each wake costs most of a millisecond: one step per look, then the pause
    // below, keeps a silent receiver well under 1 % of a core.
    static float readLimitSecs(bool datagramInput, qint64 silentMsecs);

    // The pause after a read that found no data, given how long the stream
    // has been silent: 5 ms while it is live (a live stream sends several
    // packets in 250 ms, so its pictures are never held back); after that a
    // quarter of the silence, from 100 to 500 ms. Each wake costs the same
    // whatever it finds, so a silent receiver looks a few times a second, and
    // a stream that comes back after a gap waits at most a quarter of the gap.
    static int pauseAfterEmptyRead(qint64 silentMsecs);

    // host may be null (no delivery). The factory is the hardware device
    // maker; null uses FFmpeg's own.
    VideoDecodingWorker(int slot, VideoReceiverHost* host, VideoHwDeviceFactory* factory = nullptr);
    ~VideoDecodingWorker() override;

    int slotIndex() const { return _slot; }

    // Read and set from the receiver on the GUI thread.
    bool isStarted() const   { return _started; }
    bool isStopped() const   { return _stopped; }
    bool isRecording() const { return _recording; }
    void setRecording(bool recording) { _recording = recording; }
    bool hasOpenStream() const { return _streamOpen; }
    bool isHardwareDecoding() const { return _hardwareDecoding; }
    // The opened video stream; owned by the worker and released when the
    // stream is opened anew. Null while none is open.
    AVStream* videoStream() const { return _videoStreamShared; }
    // Saves the next picture delivered while started as fileName.
    void requestSnapshot(const QString& fileName);
    // Ends a blocking FFmpeg call (an open, a probe, a read) at once, and
    // every later one: the receiver is going away, and an open of a silent
    // stream would otherwise hold its host thread up to its own time limit.
    // The worker opens nothing usable afterwards. Any thread.
    void abandon() { _abandoned = true; }
    // The receiver's start and stop requests, when made (GUI thread): a stop
    // ends at once the blocking FFmpeg call of the start before it (an open
    // waiting for data, a probe, a read), so that stopVideo, queued behind
    // it, closes the input without waiting for the call's own time limit.
    void startRequested() { _startGeneration = _stopGeneration.load(); }
    void stopRequested() { ++_stopGeneration; }

    // The value FFmpeg holds for an integer option of the open input
    // ("fflags", "max_delay") or of its decoder ("flags", "skip_loop_filter"):
    // what the worker asked for, as FFmpeg took it. False while no stream is
    // open or FFmpeg knows no such option.
    bool inputOption(const char* name, qint64* value);
    bool decoderOption(const char* name, qint64* value);

signals:
    void recordingVideo(AVFrame* frame);
    void decodingChanged(bool active);
    void onStartComplete(VideoReceiver::STATUS status);
    void onStopComplete(VideoReceiver::STATUS status);

public slots:
    void stopVideo();
    void startVideo(QString uri);
    void startDecoding();
    void restartVideo() {}

protected:
    void run() override;

private:
    static int _interruptCallback(void* opaque);

    void _release();
    void _failOpen(const char* text, VideoReceiver::STATUS status = VideoReceiver::STATUS_FAIL);
    bool _openCodecContext();
    void _readStep();
    void _decodePacket();
    void _outputVideoFrame(AVFrame* frame);
    void _queueCloudCopy();
    void _idle(int msecs);
    QString _errorText(int error) const;

    const int                  _slot;
    VideoReceiverHost* const   _host;
    std::unique_ptr<VideoHwDeviceFactory> _ownFactory;
    VideoHwDeviceFactory*      _factory = nullptr;

    QRecursiveMutex            _mutex;          // the FFmpeg objects below
    AVFormatContext*           _formatContext = nullptr;
    AVCodecContext*            _decoderContext = nullptr;
    AVStream*                  _videoStream = nullptr;
    AVFrame*                   _frame = nullptr;
    AVPacket*                  _packet = nullptr;
    VideoFrameConverter        _converter;
    VideoPictureJoiner         _joiner;
    int                        _videoStreamIdx = -1;
    QString                    _uri;
    bool                       _datagramInput = false;
    qint64                     _lastPacketMs = 0;

    std::atomic<AVStream*>     _videoStreamShared{nullptr};
    std::atomic<bool>          _streamOpen{false};
    std::atomic<bool>          _started{false};
    std::atomic<bool>          _stopped{false};
    std::atomic<bool>          _recording{false};
    std::atomic<bool>          _hardwareDecoding{false};
    std::atomic<bool>          _snapshotRequested{false};
    std::atomic<bool>          _abandoned{false};
    std::atomic<int>           _stopGeneration{0};    // stops requested so far
    std::atomic<int>           _startGeneration{0};   // _stopGeneration at the last start request

    QMutex                     _snapshotMutex;
    QString                    _imageFileName;

    QMutex                     _idleMutex;      // with _idleWake: the loop's pauses
    QWaitCondition             _idleWake;
};
