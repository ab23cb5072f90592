#pragma once

#include "VideoWorkerStatus.h"

#include <QRecursiveMutex>
#include <QString>
#include <QThread>

#include <atomic>

class VideoReceiverHost;
struct AVFormatContext;
struct AVPacket;
struct AVRational;

// Sends the main stream live to a streaming server: the compressed video
// packets of slot 0's push queue, restamped at the stream's nominal rate and
// muxed as FLV to the "cloudVideoPushUrl" address. Pushes only while
// "forwardMavlink" is on and a vehicle with a unique id has been active.
//
// Threads: the object lives on its receiver's push host thread (high
// priority), where its slots run; run() is the sending loop on the worker's own
// thread. Both use the FFmpeg objects only under the worker mutex; the queue is
// shared with the decoding thread under the slot's queue mutex and is never
// held while writing. Reports leave as signals.
class VideoClondPushWorker : public QThread
{
    Q_OBJECT

public:
    static constexpr int defaultFrameRate = 30;   // for streams reporting a rate outside 1..60

    VideoClondPushWorker(int slot, VideoReceiverHost* host = nullptr);
    ~VideoClondPushWorker() override;

    // Ends a blocking FFmpeg call (connecting, writing) at once, and every
    // later one: the receiver is going away. Any thread.
    void abandon() { _abandoned = true; }

    // The nominal pictures per second of a stream with this real frame rate.
    static int nominalFrameRate(const AVRational& realFrameRate);
    // Timestamp and duration of the n-th packet (from 1) at frameRate, in timeBase.
    static void stamp(qint64 n, int frameRate, const AVRational& timeBase, qint64* timestamp, qint64* duration);
    // The push address as the logs show it: scheme and host only (the path holds the stream key).
    static QString addressForLog(const QString& url);

    // Passes of the sending loop so far: one per packet, per closed output,
    // and per wake that found nothing to do. An idle loop sleeps until there
    // is work, so this stays still while nothing happens.
    quint64 passes() const { return _passes; }

signals:
    void pushingStatusChanged(PushingStatus status);

public slots:
    // videoStream only tells that the stream is live: its parameters are read
    // from the copy the decoding worker keeps in the slot table.
    void Init(AVStream* videoStream, QString videoFileName);
    void deinit();
    void startPush() {}

protected:
    void run() override;

private:
    enum WriteState { WriteOk = 0, WriteFailed = 1, WriteClosed = 2 };

    static int _interruptCallback(void* opaque);
    void _fail(const char* logText, const char* shown);
    void _show(const QString& text, int milliseconds);
    QString _errorText(int error) const;
    void _wake();

    const int                _slot;
    VideoReceiverHost* const _host;

    QRecursiveMutex          _mutex;          // everything below
    qint64                   _packetCount = 0;
    int                      _timeBase[2] = { 1, 1 };
    int                      _frameRate = 0;
    QString                  _vehicleUid;
    int                      _vehicleId = -1;
    int                      _writeState = WriteOk;
    AVPacket*                _packet = nullptr;
    AVStream*                _outStream = nullptr;
    AVFormatContext*         _output = nullptr;

    std::atomic<quint64>     _passes{0};
    std::atomic<bool>        _abandoned{false};
};
