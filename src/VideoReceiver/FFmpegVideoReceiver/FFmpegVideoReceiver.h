#pragma once

#include "VideoReceiver.h"
#include "VideoWorkerStatus.h"

#include <QDateTime>
#include <QTimer>
#include <QVideoFrame>

class FrameProvider;
class QThread;
class VideoClondPushWorker;
class VideoDecodingWorker;
class VideoHwDeviceFactory;
class VideoReceiverHost;
class VideoRecordingWorker;

// Receives one video stream with FFmpeg. The receiver does no media work
// itself: it drives three workers by signals, a decoding worker (opens,
// decodes and delivers the stream), a recording worker and, for the main
// stream (slot 0) only, a live push worker.
//
// Every receiver takes the next stream slot when constructed (main 0, side 1,
// at most six per process); a receiver past the sixth has no workers and
// answers start with STATUS_INVALID_STATE.
//
// Threads: the receiver lives on the GUI thread. Each worker lives on a host
// thread of its own (decoding normal, recording low, push high priority) and
// runs its data loop on a further thread; requests go out as signals, reports
// come back as queued signals. The few decoding-worker flags the receiver
// reads or sets directly are atomics.
//
// The application is the receivers' VideoReceiverHost, given as parent (the
// parent does not own the receiver).
class FFmpegVideoReceiver : public VideoReceiver
{
    Q_OBJECT

public:
    static constexpr int firstPushAttemptMsecs = 5000;
    static constexpr int pushRetryMsecs        = 3000;

    FFmpegVideoReceiver(QObject* parent, FrameProvider* provider);
    // Tests: a hardware device maker of their own (not owned).
    FFmpegVideoReceiver(QObject* parent, FrameProvider* provider, VideoHwDeviceFactory* hwFactory);
    // Ends the workers' blocking FFmpeg calls, stops the host threads
    // (interrupt, quit, wait), then the workers go.
    ~FFmpegVideoReceiver() override;

    int slotIndex() const { return _slot; }
    bool decoding() const  { return _decoding; }
    bool recording() const { return _recording; }
    QString recordingFileName() const { return _videoFileName; }
    RecordingStatus recordingStatus() const { return _recordingStatus; }
    PushingStatus pushingStatus() const { return _pushingStatus; }
    VideoDecodingWorker* decodingWorker() const { return _decodingWorker; }
    VideoRecordingWorker* recordingWorker() const { return _recordingWorker; }
    VideoClondPushWorker* pushWorker() const { return _pushWorker; }   // null except on the main stream

    // The name of an automatic recording: the video folder, the local time and
    // the extension of the "recordingFormat" setting (0 mkv, 1 mov, 2 mp4);
    // streams other than the main one end in "_side", so that both never share a file.
    static QString automaticRecordingFileName(const QString& videoSavePath, int recordingFormat, const QDateTime& time,
                                              int slot);
    // The name a side stream records under when asked for videoFile: "_side"
    // before the extension (the video manager gives both streams one name).
    static QString sideFileName(const QString& videoFile);

signals:
    void videoFrameChanged(QVideoFrame frame);
    void stopRecordingVideo();
    void recordingInit(AVStream* video_stream, QString _videoFileName);
    void startVideo(QString uri);
    void startVideoDecoding();
    void stopVideoDecoding();
    void startPushing(AVStream* video_stream, QString _videoFileName);
    void resumePushing();

public slots:
    void start(const QString& uri, unsigned timeout, int buffer = 0) override;
    void stop() override;
    void startDecoding(void* sink) override;
    void stopDecoding() override;
    void startRecording(const QString& videoFile, VideoReceiver::FILE_FORMAT format) override;
    void stopRecording() override;
    void takeScreenshot(const QString& imageFile) override;

    void handleRecordingStatusChanged(RecordingStatus status);
    void handleGrabWindow() {}
    void handleDecodingChanged(bool active);
    void handleVideoStartComplete(VideoReceiver::STATUS status);
    void handleVideoStopComplete(VideoReceiver::STATUS status);
    void handleCloudPushingStatusChanged(PushingStatus status);
    void startCloudPushing();

private:
    void _startAutomaticRecording();
    QString _recordingFormatName() const;

    VideoReceiverHost*    _host = nullptr;
    int                   _slot = -1;
    QString               _videoFileName;
    bool                  _recording = false;
    bool                  _decoding = false;
    QTimer                _pushRetryTimer;
    PushingStatus         _pushingStatus = PushingOff;
    RecordingStatus       _recordingStatus = RecordingStopped;
    QThread*              _recordingHost = nullptr;
    QThread*              _decodingHost = nullptr;
    QThread*              _pushHost = nullptr;
    VideoRecordingWorker* _recordingWorker = nullptr;
    VideoDecodingWorker*  _decodingWorker = nullptr;
    VideoClondPushWorker* _pushWorker = nullptr;
};
