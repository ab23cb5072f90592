#pragma once

#include <QObject>
#include <QSize>
#include <QString>

// What the video manager asks of a video receiver: open a stream, decode it,
// record it and take snapshots. Receivers report back with the signals below;
// a receiver that works on threads of its own emits them from there, so its
// users connect queued.
class VideoReceiver : public QObject
{
    Q_OBJECT

public:
    explicit VideoReceiver(QObject* parent = nullptr) : QObject(parent) {}

    enum STATUS {
        STATUS_OK = 0,
        STATUS_FAIL,
        STATUS_INVALID_STATE,
        STATUS_INVALID_URL,
        STATUS_NOT_IMPLEMENTED,
    };
    Q_ENUM(STATUS)

    // The container a recording is asked for (the "recordingFormat" setting).
    enum FILE_FORMAT {
        FILE_FORMAT_MIN = 0,
        FILE_FORMAT_MKV = FILE_FORMAT_MIN,
        FILE_FORMAT_MOV,
        FILE_FORMAT_MP4,
        FILE_FORMAT_MAX,
    };
    Q_ENUM(FILE_FORMAT)

    // Registers STATUS under the name "STATUS" for queued connections; once per process.
    static void registerMetaTypes();

signals:
    void timeout();
    void streamingChanged(bool active);
    void decodingChanged(bool active);
    void recordingChanged(bool active);
    void recordingStarted();
    void videoSizeChanged(QSize size);
    void onStartComplete(VideoReceiver::STATUS status);
    void onStopComplete(VideoReceiver::STATUS status);
    void onStartDecodingComplete(VideoReceiver::STATUS status);
    void onStopDecodingComplete(VideoReceiver::STATUS status);
    void onStartRecordingComplete(VideoReceiver::STATUS status);
    void onStopRecordingComplete(VideoReceiver::STATUS status);
    void onTakeScreenshotComplete(VideoReceiver::STATUS status);

public slots:
    virtual void start(const QString& uri, unsigned timeout, int buffer = 0) = 0;
    virtual void stop() = 0;
    virtual void startDecoding(void* sink) = 0;
    virtual void stopDecoding() = 0;
    virtual void startRecording(const QString& videoFile, VideoReceiver::FILE_FORMAT format) = 0;
    virtual void stopRecording() = 0;
    virtual void takeScreenshot(const QString& imageFile) = 0;
};

Q_DECLARE_METATYPE(VideoReceiver::STATUS)
