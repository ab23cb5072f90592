/*
 * Holds one table entry per video stream and hands pictures and packets from the decoding side to
 * the recording and push loops. A producer appends under the queue's mutex, raises that queue's
 * serial and wakes the consumer, which sleeps only while the serial is the one it read before
 * looking. The stream parameters travel separately, as a copy under their own mutex. Queued
 * pictures and packets belong to the queue until they are taken or freed.
 */
#include "VideoStreamSlots.h"

#include <QElapsedTimer>
#include <QMutexLocker>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

namespace VideoStreamSlots {

namespace {
Slot slotTable[kSlotCount];
std::atomic<int> slotCounter{-1};

const QElapsedTimer& monotonicClock()
{
    // Started by the first call, so times count from there and only differences between them mean
    // something.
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
    // The assertion is gone in release builds, so callers must themselves keep to 0 up to
    // kSlotCount - 1.
    Q_ASSERT(index >= 0 && index < kSlotCount);
    return slotTable[index];
}

int takeSlot()
{
    // Starting from -1, the first call gets 0. Numbers are never handed back, so the seventh call
    // returns 6, which equals kSlotCount and has no table entry.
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
    // Checked before appending: with 60 packets held, all 60 are freed and the new one is left
    // alone in the queue; with 59 it simply becomes the 60th.
    if (s.cloudFrameQueue.size() >= kCloudQueueLimit) {
        for (AVPacket* queued : s.cloudFrameQueue) {
            // Sets only the loop's copy to null; the list keeps stale pointers until the clear()
            // below, under the same lock.
            av_packet_free(&queued);
        }
        s.cloudFrameQueue.clear();
        emptied = true;
    }
    s.cloudFrameQueue.append(packet);
    ++s.cloudWorkSerial;
    s.cloudWork.wakeAll();
    return emptied;
}

namespace {
qint64 pictureBytes(const AVFrame* frame)
{
    // Adds up the buffers' allocated sizes. A 1920x1080 4:2:0 picture is at least 3110400 bytes,
    // so 173 of them pass the 512 MiB limit, long before 1800 pictures are reached.
    qint64 bytes = 0;
    for (const AVBufferRef* buffer : frame->buf) {
        bytes += buffer ? static_cast<qint64>(buffer->size) : 0;
    }
    return bytes;
}
} // namespace

bool pushRecordingFrame(int index, AVFrame* frame)
{
    Slot& s = slot(index);
    QMutexLocker lock(&s.recordingFrameQueueMutex);
    s.recordingFrameQueue.append(frame);
    s.recordingQueueBytes += pictureBytes(frame);
    ++s.recordingWorkSerial;
    s.recordingWork.wakeAll();
    // Checked after appending, so on overflow the new picture is freed with the rest, and the
    // caller must not touch it after the call.
    if (s.recordingFrameQueue.size() <= kRecordingQueueLimit && s.recordingQueueBytes <= kRecordingQueueBytesLimit) {
        return false;
    }
    for (AVFrame* queued : s.recordingFrameQueue) {
        av_frame_free(&queued);
    }
    s.recordingFrameQueue.clear();
    s.recordingQueueBytes = 0;
    return true;
}

AVFrame* takeRecordingFrame(int index)
{
    Slot& s = slot(index);
    QMutexLocker lock(&s.recordingFrameQueueMutex);
    if (s.recordingFrameQueue.isEmpty()) {
        return nullptr;
    }
    AVFrame* frame = s.recordingFrameQueue.takeFirst();
    // Measured the same way as on pushing, so the total returns to 0 when the queue runs empty.
    s.recordingQueueBytes -= pictureBytes(frame);
    return frame;
}

namespace {
// Refers to the slot's own members, so a copy still locks and counts the real ones; the slot table
// lives as long as the process.
struct WorkSignal {
    QMutex&         mutex;
    QWaitCondition& condition;
    quint64&        serial;
};

WorkSignal workSignal(int index, WorkQueue queue)
{
    Slot& s = slot(index);
    if (queue == WorkQueue::Recording) {
        return { s.recordingFrameQueueMutex, s.recordingWork, s.recordingWorkSerial };
    }
    return { s.cloudFrameQueueMutex, s.cloudWork, s.cloudWorkSerial };
}
} // namespace

quint64 workSerial(int index, WorkQueue queue)
{
    const WorkSignal w = workSignal(index, queue);
    QMutexLocker lock(&w.mutex);
    return w.serial;
}

void notifyWork(int index, WorkQueue queue)
{
    const WorkSignal w = workSignal(index, queue);
    QMutexLocker lock(&w.mutex);
    // Counted under the mutex the sleeper holds while comparing, so the change cannot slip in
    // between its check and its sleep.
    ++w.serial;
    w.condition.wakeAll();
}

void waitForWork(int index, WorkQueue queue, quint64 seen)
{
    const WorkSignal w = workSignal(index, queue);
    QMutexLocker lock(&w.mutex);
    // If seen is 7 and a push has already made it 8, this returns without sleeping. The loop also
    // covers wake-ups without a cause.
    while (w.serial == seen) {
        w.condition.wait(&w.mutex);
    }
}

void publishStream(int index, const AVStream* stream)
{
    Slot& s = slot(index);
    QMutexLocker lock(&s.streamMutex);
    // Dropped first, so a null stream or a failed copy leaves no parameters and copyStream then
    // returns false.
    avcodec_parameters_free(&s.streamParameters);
    if (!stream) {
        return;
    }
    s.streamParameters = avcodec_parameters_alloc();
    if (s.streamParameters && avcodec_parameters_copy(s.streamParameters, stream->codecpar) < 0) {
        avcodec_parameters_free(&s.streamParameters);
    }
    s.streamTimeBase[0]  = stream->time_base.num;
    s.streamTimeBase[1]  = stream->time_base.den;
    s.streamFrameRate[0] = stream->avg_frame_rate.num;
    s.streamFrameRate[1] = stream->avg_frame_rate.den;
}

bool copyStream(int index, AVCodecParameters* parameters, AVRational* timeBase, AVRational* frameRate)
{
    Slot& s = slot(index);
    QMutexLocker lock(&s.streamMutex);
    // The caller passes in allocated parameters; on false, timeBase and frameRate are left
    // untouched.
    if (!s.streamParameters || avcodec_parameters_copy(parameters, s.streamParameters) < 0) {
        return false;
    }
    *timeBase  = AVRational { s.streamTimeBase[0], s.streamTimeBase[1] };
    *frameRate = AVRational { s.streamFrameRate[0], s.streamFrameRate[1] };
    return true;
}

void clearCloudQueue(int index)
{
    Slot& s = slot(index);
    QMutexLocker lock(&s.cloudFrameQueueMutex);
    for (AVPacket* packet : s.cloudFrameQueue) {
        av_packet_free(&packet);
    }
    // The serial stays as it is, since an emptied queue gives the push loop nothing to do.
    s.cloudFrameQueue.clear();
}

void clearQueues(int index)
{
    Slot& s = slot(index);
    {
        // This lock ends with its block, so the two queue mutexes are not held together here.
        QMutexLocker lock(&s.recordingFrameQueueMutex);
        for (AVFrame* frame : s.recordingFrameQueue) {
            av_frame_free(&frame);
        }
        s.recordingFrameQueue.clear();
        s.recordingQueueBytes = 0;
    }
    QMutexLocker lock(&s.cloudFrameQueueMutex);
    for (AVPacket* packet : s.cloudFrameQueue) {
        av_packet_free(&packet);
    }
    s.cloudFrameQueue.clear();
}

} // namespace VideoStreamSlots
