#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// Writes the blocks of one telemetry log to its file on a thread of its own,
// complete and in the order they were handed over, so that a slow or stalled
// disk never holds up the receive path. On Linux the thread is scheduled as
// batch work (SCHED_BATCH): waking it never preempts the producer.
//
// The queue is bounded: a producer that gets maxQueuedBytes ahead of the disk
// waits for it instead of dropping anything.
//
// One producer thread calls start, write and finish; between start and finish
// the file behind the handle is written on the writer's thread only, and the
// caller must neither write nor close it.
//
// While it runs, the writer is one of the process's exit closers
// (VntExitClosers): a process that ends without its producer thread (a stuck
// GUI thread) first lets the writer thread put what is queued on the file, so
// that the file ends with a whole block.
class VntTelemetryLogWriter
{
public:
    // Seconds of any real link's traffic; a burst that a stalled disk cannot
    // take at once waits here.
    static constexpr qint64 maxQueuedBytes  = 32 * 1024 * 1024;
    // Emptied buffers kept for reuse, in bytes of capacity.
    static constexpr qint64 maxSpareBytes   = 4 * 1024 * 1024;
    // Largest single write to the file: blocks that queued up while the disk
    // was busy are joined up to this size.
    static constexpr int    writeChunkBytes = 1024 * 1024;
    // Blocks of at least this size are written on their own: copying them
    // into a chunk would cost more than the write it spares.
    static constexpr int    directWriteBytes = 64 * 1024;

    VntTelemetryLogWriter() = default;
    // Writes what is queued and stops the thread (finish).
    ~VntTelemetryLogWriter();

    VntTelemetryLogWriter(const VntTelemetryLogWriter&)            = delete;
    VntTelemetryLogWriter& operator=(const VntTelemetryLogWriter&) = delete;

    // Starts the thread that appends to the open file behind fileHandle; the
    // handle stays the caller's. fileName only names the file in messages.
    // Does nothing while already running.
    void start(int fileHandle, const QString& fileName);
    bool isRunning() const { return _thread.joinable(); }

    // Queues block after everything queued before it; waits while the queue
    // is full. Blocks queued after a failed write are discarded.
    //
    // Returns the emptied buffer of a block written earlier, its capacity
    // kept, to fill next (null when none is free): reusing the same few
    // buffers spares the producer fresh memory, and the system the cost of
    // mapping it, for every block.
    QByteArray write(QByteArray block);

    // Whether a write to the file came short since start. Thread-safe.
    bool failed() const { return _failed; }

    // Returns once every queued block is on the file (or discarded after a
    // failure) and the thread has ended; false after a failed write.
    bool finish();

private:
    // The writer thread.
    void _run(int fileHandle, QString fileName);
    // Any thread (the exit closer): asks the writer thread to write what is
    // queued and end, and waits until it has ended or the deadline is past.
    // Does not join it: the producer may still call finish.
    void _drainForExit(std::chrono::steady_clock::time_point deadline);

    std::thread             _thread;
    std::mutex              _mutex;
    std::condition_variable _queuedCondition;    // blocks queued, or stopping
    std::condition_variable _writtenCondition;   // queued bytes went down
    std::condition_variable _endedCondition;     // the writer thread is done with the file
    std::deque<QByteArray>  _queue;              // under _mutex
    std::deque<QByteArray>  _spares;             // under _mutex: written, emptied buffers
    qint64                  _spareBytes  = 0;    // under _mutex: their capacity
    qint64                  _queuedBytes = 0;    // under _mutex: queued and not yet written
    bool                    _stopping    = false; // under _mutex
    bool                    _ended       = false; // under _mutex: the writer thread returned
    int                     _exitCloser  = 0;     // producer thread: id in VntExitClosers while running
    std::atomic<bool>       _failed{false};
};
