#pragma once

#include "VntTool.h"

class VideoReceiver;

// Connects the application's video receivers to the configured streams,
// records and pushes them.
class VideoManager : public VntTool
{
    Q_OBJECT

public:
    VideoManager(VntApplication* app, VntToolbox* toolbox);

    void setToolbox(VntToolbox* toolbox) override;

    // True when the stream is configured automatically (by a camera); never here.
    bool autoStreamConfigured() const { return false; }

    // One-time video set-up, run by the render job the application schedules on
    // the main window. May run on the render thread: it only queues work to the
    // manager's own thread.
    void _initVideo();

    bool videoInitialized() const { return _initialized.loadAcquire() != 0; }

    // The main stream's receiver; null until video is set up.
    VideoReceiver* videoReceiver() const { return _videoReceiver; }

private slots:
    void _initVideoOnOwnThread();

private:
    QAtomicInt     _initialized;
    VideoReceiver* _videoReceiver = nullptr;
};
