#include "VntTelemetryLogWriter.h"
#include "VntExitClosers.h"
#include "VntLoggingCategory.h"

#include <QFile>

#include <utility>

#ifdef Q_OS_LINUX
#include <pthread.h>
#include <sched.h>
#endif

VNT_LOGGING_CATEGORY(VntTelemetryLogWriterLog, "VntTelemetryLogWriterLog")

VntTelemetryLogWriter::~VntTelemetryLogWriter()
{
    finish();
}

void VntTelemetryLogWriter::start(int fileHandle, const QString& fileName)
{
    if (isRunning()) {
        return;
    }
    _queue.clear();
    _spares.clear();
    _queuedBytes = 0;
    _spareBytes  = 0;
    _stopping    = false;
    _ended       = false;
    _failed      = false;
    _thread      = std::thread(&VntTelemetryLogWriter::_run, this, fileHandle, fileName);
    _exitCloser  = VntExitClosers::add([this](std::chrono::steady_clock::time_point deadline) { _drainForExit(deadline); });
}

QByteArray VntTelemetryLogWriter::write(QByteArray block)
{
    if (!isRunning() || block.isEmpty() || _failed) {
        return QByteArray();
    }
    const qint64 size = block.size();
    std::unique_lock<std::mutex> lock(_mutex);
    // A block larger than the whole bound still goes once the queue is empty.
    _writtenCondition.wait(lock, [this, size]() {
        return _queuedBytes == 0 || _queuedBytes + size <= maxQueuedBytes || _failed;
    });
    if (_failed) {
        return QByteArray();
    }
    _queue.push_back(std::move(block));
    _queuedBytes += size;
    QByteArray spare;
    if (!_spares.empty()) {
        spare = std::move(_spares.front());
        _spares.pop_front();
        _spareBytes -= spare.capacity();
    }
    lock.unlock();
    _queuedCondition.notify_one();
    return spare;
}

bool VntTelemetryLogWriter::finish()
{
    if (!isRunning()) {
        return !_failed;
    }
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopping = true;
    }
    _queuedCondition.notify_one();
    _thread.join();
    // Waits while the closer runs: the object may go after this.
    VntExitClosers::remove(_exitCloser);
    _exitCloser = 0;
    return !_failed;
}

void VntTelemetryLogWriter::_drainForExit(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(_mutex);
    _stopping = true;
    _queuedCondition.notify_one();
    if (!_endedCondition.wait_until(lock, deadline, [this]() { return _ended; })) {
        qCWarning(VntTelemetryLogWriterLog) << "The telemetry log writer did not finish before the process ends";
    }
}

void VntTelemetryLogWriter::_run(int fileHandle, QString fileName)
{
#ifdef Q_OS_LINUX
    // Throughput work that nobody waits on: as batch work it keeps its fair
    // share of the processor, but waking it for a batch never preempts the
    // thread that handed the batch over (the receive path, on the GUI
    // thread). A writer that falls behind is held by the bounded queue.
    sched_param parameters{};
    parameters.sched_priority = 0;
    if (pthread_setschedparam(pthread_self(), SCHED_BATCH, &parameters) != 0) {
        qCDebug(VntTelemetryLogWriterLog) << "The telemetry log writer keeps the default scheduling";
    }
#endif

    // A file object of this thread's own on the shared handle: the owner's
    // file object is not touched here.
    QFile file;
    if (!file.open(fileHandle, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle)) {
        qCWarning(VntTelemetryLogWriterLog) << "Cannot write the telemetry log" << fileName << file.errorString();
        _failed = true;
    }

    // Small blocks queued while the disk was busy go out together: a few
    // large writes cost the system far less than many small ones. A block
    // large enough on its own is written as it is, not copied first.
    QByteArray chunk;
    chunk.reserve(writeChunkBytes);
    std::deque<QByteArray> written;   // blocks on the file, or in the chunk, to hand back
    auto writeBytes = [&](const QByteArray& bytes) {
        if (!_failed && !bytes.isEmpty() && file.write(bytes) != bytes.size()) {
            qCWarning(VntTelemetryLogWriterLog) << "Writing the telemetry log" << fileName << "failed:" << file.errorString();
            _failed = true;
        }
    };
    // Blocks on the file go back to the producer's bound, and their buffers
    // to the spares.
    auto handBack = [&]() {
        if (written.empty()) {
            return;
        }
        {
            std::lock_guard<std::mutex> lock(_mutex);
            for (QByteArray& block : written) {
                _queuedBytes -= block.size();
                if (_spareBytes + block.capacity() <= maxSpareBytes) {
                    block.resize(0);
                    _spareBytes += block.capacity();
                    _spares.push_back(std::move(block));
                }
            }
        }
        written.clear();
        _writtenCondition.notify_one();
    };
    auto writeChunk = [&]() {
        writeBytes(chunk);
        chunk.resize(0);
        handBack();
    };

    std::deque<QByteArray> taken;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(_mutex);
            _queuedCondition.wait(lock, [this]() { return !_queue.empty() || _stopping; });
            if (_queue.empty()) {
                // Every block handed over is on the file: nothing is half written.
                _ended = true;
                _endedCondition.notify_all();
                return;
            }
            // Everything queued so far, written without holding the lock.
            taken.swap(_queue);
        }
        for (QByteArray& block : taken) {
            if (block.size() >= directWriteBytes) {
                // What was joined before it goes first: the order is kept.
                writeChunk();
                writeBytes(block);
                written.push_back(std::move(block));
                handBack();
            } else {
                if (!chunk.isEmpty() && chunk.size() + block.size() > writeChunkBytes) {
                    writeChunk();
                }
                chunk.append(block);
                written.push_back(std::move(block));
            }
        }
        // Nothing stays behind once the queue is empty.
        writeChunk();
        taken.clear();
    }
}
