#pragma once

#include "VideoReceiver.h"

class FrameProvider;

// Receives one video stream with FFmpeg and feeds its frame provider.
// Decoding, recording and live push are not part of it yet: a start is
// answered STATUS_INVALID_URL for an empty address and STATUS_NOT_IMPLEMENTED
// otherwise, and nothing is ever decoded.
class FFmpegVideoReceiver : public VideoReceiver
{
    Q_OBJECT

public:
    // The parent is not used: the receivers live until the process ends.
    FFmpegVideoReceiver(QObject* parent, FrameProvider* provider);

    FrameProvider* frameProvider() const { return _provider; }

public slots:
    void start(const QString& uri, unsigned timeout, int buffer = 0) override;
    void stop() override;
    void startDecoding(void* sink) override;
    void stopDecoding() override;
    void startRecording(const QString& videoFile, VideoReceiver::FILE_FORMAT format) override;
    void stopRecording() override;
    void takeScreenshot(const QString& imageFile) override;

private:
    FrameProvider* _provider = nullptr;
};
