#include "VideoClondPushWorker.h"

#include "VntLoggingCategory.h"

VNT_LOGGING_CATEGORY(VideoClondPushWorkerLog, "VideoClondPushWorkerLog")

VideoClondPushWorker::VideoClondPushWorker(int slot)
    : _slot(slot)
{
}

VideoClondPushWorker::~VideoClondPushWorker()
{
    requestInterruption();
    quit();
    wait();
}

void VideoClondPushWorker::Init(AVStream* videoStream, QString videoFileName)
{
    Q_UNUSED(videoStream)
    Q_UNUSED(videoFileName)
    emit pushingStatusChanged(PushingOff);
}
