#pragma once

#include "VideoWorkerStatus.h"

#include <QString>
#include <QThread>

class VideoReceiverHost;

// Encodes the pictures of its slot's recording queue into a recording file.
//
// This form records nothing yet: every set-up reports RecordingStopped.
//
// Threads: the object lives on its receiver's recording host thread (low
// priority), where its slots run; reports leave as signals.
class VideoRecordingWorker : public QThread
{
    Q_OBJECT

public:
    VideoRecordingWorker(int slot, VideoReceiverHost* host = nullptr);
    ~VideoRecordingWorker() override;

signals:
    void recordingStatusChanged(RecordingStatus status);

public slots:
    void recordingInit(AVStream* videoStream, QString videoFileName);
    void stopRecordingVideo();

private:
    const int _slot;
};
