#include "VideoRecordingWorker.h"

#include "VntLoggingCategory.h"

VNT_LOGGING_CATEGORY(VideoRecordingWorkerLog, "VideoRecordingWorkerLog")

VideoRecordingWorker::VideoRecordingWorker(int slot, VideoReceiverHost* host)
    : _slot(slot)
{
    Q_UNUSED(host)
}

VideoRecordingWorker::~VideoRecordingWorker()
{
    requestInterruption();
    quit();
    wait();
}

void VideoRecordingWorker::recordingInit(AVStream* videoStream, QString videoFileName)
{
    Q_UNUSED(videoStream)
    qCDebug(VideoRecordingWorkerLog) << "recording not available, slot" << _slot << videoFileName;
    emit recordingStatusChanged(RecordingStopped);
}

void VideoRecordingWorker::stopRecordingVideo()
{
    emit recordingStatusChanged(RecordingStopped);
}
