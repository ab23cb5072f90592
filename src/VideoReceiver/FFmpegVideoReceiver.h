#pragma once

#include <QObject>

class FrameProvider;

// Receives one video stream with FFmpeg and feeds its frame provider.
// TODO: decoding, recording and live push; for now it only keeps its provider.
class FFmpegVideoReceiver : public QObject
{
    Q_OBJECT

public:
    // The parent is not used: the receivers live until the process ends.
    FFmpegVideoReceiver(QObject* parent, FrameProvider* provider);

    FrameProvider* frameProvider() const { return _provider; }

private:
    FrameProvider* _provider = nullptr;
};
