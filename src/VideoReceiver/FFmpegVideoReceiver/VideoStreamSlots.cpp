#include "VideoStreamSlots.h"

#include <QElapsedTimer>
#include <QMutexLocker>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace VideoStreamSlots {

namespace {
Slot slotTable[kSlotCount];
std::atomic<int> slotCounter{-1};

const QElapsedTimer& monotonicClock()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock;
}
} // namespace

Slot& slot(int index)
{
    Q_ASSERT(index >= 0 && index < kSlotCount);
    return slotTable[index];
}

int takeSlot()
{
    const int index = ++slotCounter;
    for (Slot& s : slotTable) {
        s.hwPixelFormat = -1;
    }
    return index;
}

qint64 nowMs()
{
    return monotonicClock().elapsed();
}

bool pushCloudPacket(int index, AVPacket* packet)
{
    Slot& s = slot(index);
    QMutexLocker lock(&s.cloudFrameQueueMutex);
    bool emptied = false;
    if (s.cloudFrameQueue.size() >= kCloudQueueLimit) {
        for (AVPacket* queued : s.cloudFrameQueue) {
            av_packet_free(&queued);
        }
        s.cloudFrameQueue.clear();
        emptied = true;
    }
    s.cloudFrameQueue.append(packet);
    return emptied;
}

bool pushRecordingFrame(int index, AVFrame* frame)
{
    Slot& s = slot(index);
    QMutexLocker lock(&s.recordingFrameQueueMutex);
    s.recordingFrameQueue.append(frame);
    if (s.recordingFrameQueue.size() <= kRecordingQueueLimit) {
        return false;
    }
    for (AVFrame* queued : s.recordingFrameQueue) {
        av_frame_free(&queued);
    }
    s.recordingFrameQueue.clear();
    return true;
}

void clearQueues(int index)
{
    Slot& s = slot(index);
    {
        QMutexLocker lock(&s.recordingFrameQueueMutex);
        for (AVFrame* frame : s.recordingFrameQueue) {
            av_frame_free(&frame);
        }
        s.recordingFrameQueue.clear();
    }
    QMutexLocker lock(&s.cloudFrameQueueMutex);
    for (AVPacket* packet : s.cloudFrameQueue) {
        av_packet_free(&packet);
    }
    s.cloudFrameQueue.clear();
}

} // namespace VideoStreamSlots
