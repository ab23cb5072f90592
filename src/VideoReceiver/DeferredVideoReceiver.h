#pragma once

#include "VideoReceiver.h"

#include <QPointer>

class FrameProvider;

// The station's video receiver before any video is asked for: FFmpeg and the
// libraries it pulls in (well over a hundred) load with the video module
// (libVntFFmpegVideo.so, see VideoReceiverModule), and loading them costs a
// large part of the station's start. This receiver loads the module and makes
// its FFmpeg receiver the first time it is asked to work, then passes every
// call on and every report back unchanged.
//
// start and takeScreenshot load the module. A stop while nothing was loaded
// reports STATUS_OK at once, as a receiver that never started does; the
// decoding and recording calls, which need an open stream, do nothing then.
// When the module cannot be loaded, start reports STATUS_FAIL and the
// operator is told why once (the host's application message).
//
// The FFmpeg receivers take their stream slot (main 0, side 1) as they are
// made: when one deferred receiver loads, those made before it load first,
// so the slots follow the order the deferred receivers were made in.
//
// GUI thread only. The host is the application (a VideoReceiverHost), given
// to the FFmpeg receiver as its parent; the deferred receiver owns the FFmpeg
// receiver it made.
class DeferredVideoReceiver : public VideoReceiver
{
    Q_OBJECT

public:
    DeferredVideoReceiver(QObject* host, FrameProvider* provider, QObject* parent = nullptr);
    ~DeferredVideoReceiver() override;

    // The FFmpeg receiver, or null while none is made (or the module is missing).
    VideoReceiver* receiver() const { return _receiver; }

public slots:
    void start(const QString& uri, unsigned timeout, int buffer = 0) override;
    void stop() override;
    void startDecoding(void* sink) override;
    void stopDecoding() override;
    void startRecording(const QString& videoFile, VideoReceiver::FILE_FORMAT format) override;
    void stopRecording() override;
    void takeScreenshot(const QString& imageFile) override;

private:
    // Makes the FFmpeg receivers of this and every earlier deferred receiver
    // still alive; the receiver, or null when the module cannot be loaded.
    VideoReceiver* _load();
    void _make();

    QPointer<QObject> _host;
    FrameProvider*    _provider = nullptr;
    VideoReceiver*    _receiver = nullptr;
    bool              _failed = false;
};
