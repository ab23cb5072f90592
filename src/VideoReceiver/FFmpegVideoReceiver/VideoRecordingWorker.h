#pragma once

#include "VideoWorkerStatus.h"

#include <QRecursiveMutex>
#include <QString>
#include <QThread>

#include <atomic>
#include <chrono>

class VideoReceiverHost;
struct AVCodec;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;

// Writes the recording of one stream slot: re-encodes the decoded YUV 4:2:0
// pictures of the slot's recording queue with an encoder for the received
// stream's codec (30 pictures per second nominal, a key picture every 12) and
// muxes them into a file whose container follows its name: .mkv Matroska,
// .mov and .mp4 fragmented (a cut recording still plays), anything else an
// MPEG program stream. A stop first encodes every queued picture.
//
// Threads: the object lives on its receiver's recording host thread, where
// its slots run; run() is the encoding loop on the worker's own thread. Both
// use the FFmpeg objects only under the worker mutex; the queue is shared with
// the decoding thread under the slot's queue mutex. Reports leave as signals.
// For a process that ends without its GUI thread, the worker is an exit
// closer (VntExitClosers): the encoding loop then finishes the open file
// itself, with its trailer, leaving the queued pictures out.
class VideoRecordingWorker : public QThread
{
    Q_OBJECT

public:
    static constexpr int  nominalFrameRate = 30;
    static constexpr int  gopSize          = 12;

    VideoRecordingWorker(int slot, VideoReceiverHost* host = nullptr);
    ~VideoRecordingWorker() override;

    // FFmpeg's muxer for a recording file name.
    static const char* containerFor(const QString& fileName);

    // Passes of the encoding loop so far: one per picture, per finished or
    // failed file, and per wake that found nothing to do. An idle loop sleeps
    // until there is work, so this stays still while nothing happens.
    quint64 passes() const { return _passes; }

signals:
    void recordingStatusChanged(RecordingStatus status);

public slots:
    // Encodes and writes one picture at once (outside the queue).
    void recordingVideo(AVFrame* frame);
    void stopRecordingVideo();
    // videoStream only tells that the stream is open: its parameters are read
    // from the copy the decoding worker keeps in the slot table.
    void recordingInit(AVStream* videoStream, QString videoFileName);
    void recording_deinit();

protected:
    void run() override;

private:
    enum WriteState { WriteOk = 0, WriteFailed = 1, WriteClosed = 2 };

    bool _setUp(const QString& fileName);
    void _fail(const char* logText, const char* spoken = nullptr);
    bool _writeFrame(AVFrame* frame);
    bool _drainEncoder(bool flushing);
    void _finish();
    void _closeAfterFailure();
    void _closeFile();
    void _stamp(AVFrame* frame);
    void _say(const QString& text);
    QString _errorText(int error) const;
    void _wake();
    // The exit closer, on the thread ending the process: interrupts the
    // encoding loop, which finishes the file, and waits for it until deadline.
    void _finishForExit(std::chrono::steady_clock::time_point deadline);

    const int                _slot;
    VideoReceiverHost* const _host;

    QRecursiveMutex          _mutex;          // everything below
    int                      _writeState = WriteOk;
    AVPacket*                _packet = nullptr;
    AVStream*                _outStream = nullptr;
    AVFormatContext*         _output = nullptr;
    const AVCodec*           _encoder = nullptr;
    AVCodecContext*          _encoderContext = nullptr;
    qint64                   _firstPts = 0;
    qint64                   _lastPts = 0;
    qint64                   _frameDuration = 1;
    bool                     _stamped = false;
    std::atomic<bool>        _stopRequested{false};
    std::atomic<bool>        _exitRequested{false};
    int                      _exitCloser = 0;   // id in VntExitClosers

    std::atomic<quint64>     _passes{0};
};
