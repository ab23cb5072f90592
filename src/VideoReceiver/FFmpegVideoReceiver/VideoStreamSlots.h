#pragma once

#include <QList>
#include <QMutex>
#include <QWaitCondition>

#include <atomic>

class FrameProvider;
struct AVCodecParameters;
struct AVFrame;
struct AVPacket;
struct AVRational;
struct AVStream;

// The process-wide state of the video stream slots. Every FFmpeg receiver
// takes the next slot when it is constructed (main stream 0, side stream 1);
// its decoding, recording and push workers, and the FFmpeg callbacks that
// know nothing but the slot number, meet here.
//
// Thread use: the decoding loop of a slot produces into the recording and push
// queues, the slot's recording and push loops consume from them; each queue is
// touched only under its mutex. The blocking-call clock and hwPixelFormat are
// atomics, read by FFmpeg callbacks on FFmpeg's own threads.
namespace VideoStreamSlots {

constexpr int kSlotCount = 6;

struct Slot {
    QList<AVFrame*>  recordingFrameQueue;   // owned pictures waiting to be encoded
    qint64           recordingQueueBytes = 0;  // their picture data
    QMutex           recordingFrameQueueMutex;
    QList<AVPacket*> cloudFrameQueue;       // owned packets waiting to be pushed
    QMutex           cloudFrameQueueMutex;
    QMutex           decodingMutex;         // held by the decoding loop for one read-and-decode step

    // The recording and push loops sleep until their queue or their worker
    // changes (see notifyWork); serial and condition under the queue's mutex.
    QWaitCondition   recordingWork;
    quint64          recordingWorkSerial = 0;
    QWaitCondition   cloudWork;
    quint64          cloudWorkSerial = 0;

    // The blocking FFmpeg call in progress started at streamBlockTimeMs (a
    // monotonic millisecond clock) and may last streamBlockTimeout seconds.
    std::atomic<qint64> streamBlockTimeMs{0};
    std::atomic<float>  streamBlockTimeout{5.0f};

    std::atomic<int> hwPixelFormat{-1};     // hardware surface format of the slot's decoder; -1: none

    FrameProvider* frameProvider = nullptr; // kept for the slot; the video code does not use it

    // A copy of the open stream's parameters, for the recording and push
    // set-ups on their own threads (the stream itself belongs to the decoding
    // worker, which frees it when it reopens).
    QMutex             streamMutex;
    AVCodecParameters* streamParameters = nullptr;
    int                streamTimeBase[2] = { 0, 1 };
    int                streamFrameRate[2] = { 0, 1 };
};

Slot& slot(int index);

// Takes the next slot number (0, 1, ...); a number of kSlotCount or more
// means the tables are full. Every call resets all hwPixelFormat entries.
int takeSlot();

// The monotonic clock of streamBlockTimeMs.
qint64 nowMs();

constexpr int kCloudQueueLimit     = 60;    // packets: a fuller push queue is emptied before the next one
constexpr int kRecordingQueueLimit = 1800;  // pictures: a recording queue holding more is emptied
constexpr qint64 kRecordingQueueBytesLimit = 512LL * 1024 * 1024;  // ... or holding more picture data

// Appends packet (taking it) to the slot's push queue and wakes its loop; when
// the queue already held kCloudQueueLimit or more, they are freed first and
// true is returned.
bool pushCloudPacket(int index, AVPacket* packet);
// Appends frame (taking it) to the slot's recording queue and wakes its loop; when the queue then
// holds more than kRecordingQueueLimit pictures or kRecordingQueueBytesLimit
// bytes of picture data, all are freed and true is returned.
bool pushRecordingFrame(int index, AVFrame* frame);
// The first picture of the slot's recording queue (the caller owns it), or null.
AVFrame* takeRecordingFrame(int index);

// Keeps a copy of stream's parameters for the slot (null: none open).
void publishStream(int index, const AVStream* stream);
// Copies the slot's stream parameters; false when no stream is open.
bool copyStream(int index, AVCodecParameters* parameters, AVRational* timeBase, AVRational* frameRate);

// The consumers' side of the queues. A loop takes workSerial before it looks
// at its queue and its worker's state, and, finding nothing to do, sleeps in
// waitForWork until the serial moves on. Every change a loop must act on
// counts the serial up after the change (notifyWork): a new picture or packet
// (pushRecordingFrame, pushCloudPacket), a worker's set-up, stop or end. So
// a change made after the loop looked always wakes it, and one made before is
// seen when it looks: no wake is lost, and an idle loop never polls.
enum class WorkQueue { Recording, Cloud };
quint64 workSerial(int index, WorkQueue queue);
void notifyWork(int index, WorkQueue queue);
void waitForWork(int index, WorkQueue queue, quint64 seen);

// Frees every packet of the slot's push queue.
void clearCloudQueue(int index);

// Frees every queued picture and packet of the slot, under the queues' mutexes.
void clearQueues(int index);

} // namespace VideoStreamSlots
