// The recording worker: set-up failures, the container a file name chooses, a
// stop that encodes every queued picture first, and a write failure. The
// files are checked with Debian's ffprobe and ffmpeg; the tests that need
// them skip when they are not installed (and fail under CI=true).
#include "VideoRecordingWorker.h"
#include "VideoSender.h"
#include "VideoStreamSlots.h"
#include "VideoTestHost.h"
#include "../common/VntPeerSkip.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>
#include <sys/resource.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/pixfmt.h>
}

namespace {
QString ffprobe()
{
    return QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
}

QString run(const QString& program, const QStringList& args, QString* errors = nullptr)
{
    QProcess process;
    process.start(program, args);
    process.closeWriteChannel();
    if (!process.waitForFinished(kVntWaitMs)) {
        process.kill();
        process.waitForFinished(kVntWaitMs);
        if (errors) {
            *errors = QStringLiteral("%1 did not finish within %2 ms").arg(program).arg(kVntWaitMs);
        }
        return QString();
    }
    if (errors) {
        *errors = QString::fromUtf8(process.readAllStandardError());
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// A received stream's description as the decoding worker keeps it.
struct FakeStream {
    AVFormatContext* context = avformat_alloc_context();
    AVStream*        stream  = avformat_new_stream(context, nullptr);

    FakeStream(AVCodecID codec, int width, int height, AVRational timeBase, AVRational frameRate)
    {
        stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        stream->codecpar->codec_id   = codec;
        stream->codecpar->width      = width;
        stream->codecpar->height     = height;
        stream->codecpar->format     = AV_PIX_FMT_YUV420P;
        stream->time_base            = timeBase;
        stream->avg_frame_rate       = frameRate;
    }
    ~FakeStream() { avformat_free_context(context); }
};

// count pictures of size, a moving gradient, without timestamps, into the slot's queue.
void queuePictures(int slot, int count, int width, int height, int first = 0)
{
    for (int i = first; i < first + count; ++i) {
        AVFrame* frame = av_frame_alloc();
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width  = width;
        frame->height = height;
        av_frame_get_buffer(frame, 0);
        for (int plane = 0; plane < 3; ++plane) {
            const int rows = plane == 0 ? height : height / 2;
            for (int row = 0; row < rows; ++row) {
                uint8_t* line = frame->data[plane] + row * frame->linesize[plane];
                for (int x = 0; x < frame->linesize[plane]; ++x) {
                    line[x] = static_cast<uint8_t>((x * 7 + row * 3 + i * 11 + plane * 50) ^ (i * 31));
                }
            }
        }
        frame->pts = AV_NOPTS_VALUE;
        VideoStreamSlots::pushRecordingFrame(slot, frame);
    }
}
// Ends a worker whose loop must stop within kVntWaitMs once asked. The
// destructor's own wait has no limit, so a loop that hangs would hold the test
// until CTest's time-out: such a worker is left running, and false returned.
bool endWorker(VideoRecordingWorker* worker, int slot)
{
    worker->requestInterruption();
    VideoStreamSlots::notifyWork(slot, VideoStreamSlots::WorkQueue::Recording);
    if (!worker->wait(kVntWaitMs)) {
        return false;
    }
    delete worker;
    return true;
}

// Ends the worker however the test function returns: a failed check returns
// at once, and a worker left running would keep the class from ending, so
// that it hung until CTest's time-out instead of failing.
class WorkerGuard
{
public:
    WorkerGuard(VideoRecordingWorker* worker, int slot) : _worker(worker), _slot(slot) {}
    ~WorkerGuard()
    {
        if (_worker) {
            endWorker(_worker, _slot);
        }
    }
    WorkerGuard(const WorkerGuard&) = delete;
    WorkerGuard& operator=(const WorkerGuard&) = delete;

    // Ends the worker now (see endWorker).
    bool end()
    {
        VideoRecordingWorker* worker = _worker;
        _worker = nullptr;
        return endWorker(worker, _slot);
    }

private:
    VideoRecordingWorker* _worker;
    int                   _slot;
};

} // namespace

class VideoRecordingTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        av_log_set_level(AV_LOG_QUIET);
        qRegisterMetaType<RecordingStatus>("RecordingStatus");
    }

    void init()
    {
        _host.clear();
        VideoStreamSlots::clearQueues(kSlot);
        VideoStreamSlots::publishStream(kSlot, nullptr);
    }

    void container_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("container");
        QTest::newRow("mkv") << "/v/2024-05-01_12.30.05.mkv" << "matroska";
        QTest::newRow("MKV upper case") << "/v/A.MKV" << "matroska";
        QTest::newRow("mov") << "/v/a.mov" << "mov";
        QTest::newRow("mp4") << "/v/a.mp4" << "mp4";
        QTest::newRow("mpg") << "/v/a.mpg" << "mpeg";
        QTest::newRow("no suffix") << "/v/a" << "mpeg";
    }

    void container()
    {
        QFETCH(QString, name);
        QFETCH(QString, container);
        QCOMPARE(QString::fromLatin1(VideoRecordingWorker::containerFor(name)), container);
    }

    // Set-up failures: status 0, with the text the operator gets.
    void setUpFailure_data()
    {
        QTest::addColumn<int>("codec");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("folderExists");
        QTest::addColumn<QString>("message");
        QTest::newRow("no encoder for the codec") << int(AV_CODEC_ID_VP6) << 320 << true << "say|could not find encoder";
        QTest::newRow("encoder refuses the size") << int(AV_CODEC_ID_H264) << 321 << true << "critical|";
        QTest::newRow("file cannot open") << int(AV_CODEC_ID_H264) << 320 << false << "say|avio open failed";
    }

    void setUpFailure()
    {
        QFETCH(int, codec);
        QFETCH(int, width);
        QFETCH(bool, folderExists);
        QFETCH(QString, message);
        QTemporaryDir dir;
        FakeStream stream(static_cast<AVCodecID>(codec), width, 240, { 1, 90000 }, { 25, 1 });
        VideoStreamSlots::publishStream(kSlot, stream.stream);
        VideoRecordingWorker worker(kSlot, &_host);
        QSignalSpy status(&worker, &VideoRecordingWorker::recordingStatusChanged);
        const QString file = dir.filePath(folderExists ? QStringLiteral("a.mp4") : QStringLiteral("missing/a.mp4"));
        worker.recordingInit(stream.stream, file);
        QCOMPARE(status.count(), 1);
        QCOMPARE(status.first().first().value<RecordingStatus>(), RecordingStopped);
        const QStringList messages = _host.messages();
        QVERIFY2(!messages.isEmpty() && messages.first().startsWith(message), qPrintable(messages.join(QLatin1Char('\n'))));
        QVERIFY(!folderExists || !QFile::exists(file) || QFileInfo(file).size() == 0);
        // Nothing open, nothing started: a null stream or an empty name also report 0.
        worker.recordingInit(nullptr, file);
        worker.recordingInit(stream.stream, QString());
        QCOMPARE(status.count(), 3);
    }

    // Pictures queued before the stop are all encoded, then the file is
    // finished and status 0 follows; the file holds one H.264 stream in the
    // container its name says, plays without errors, and its pictures are
    // stamped at the stream's rate.
    void stopEncodesQueuedPictures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("rate");
        QTest::newRow("mp4, 25/s") << "rec.mp4" << "mov,mp4,m4a,3gp,3g2,mj2" << 25;
        QTest::newRow("mkv, 30/s") << "rec.mkv" << "matroska,webm" << 30;
        QTest::newRow("mov, no rate") << "rec.mov" << "mov,mp4,m4a,3gp,3g2,mj2" << 0;
        QTest::newRow("mpg, 25/s") << "rec.mpg" << "mpeg" << 25;
    }

    void stopEncodesQueuedPictures()
    {
        QFETCH(QString, name);
        QFETCH(QString, format);
        QFETCH(int, rate);
        // ffprobe reads the file's format and frames, ffmpeg decodes it whole.
        const QString missing = VideoSender::notInstalled({ QStringLiteral("ffprobe"), QStringLiteral("ffmpeg") });
        if (!missing.isEmpty()) {
            VNT_SKIP_WITHOUT_PEER(qPrintable(missing + QStringLiteral(": recordings cannot be checked")));
        }
        QTemporaryDir dir;
        const QString file = dir.filePath(name);
        FakeStream stream(AV_CODEC_ID_H264, 320, 240, { 1, 90000 }, { rate, 1 });
        VideoStreamSlots::publishStream(kSlot, stream.stream);
        auto* worker = new VideoRecordingWorker(kSlot, &_host);
        WorkerGuard workerEnd(worker, kSlot);
        QSignalSpy status(worker, &VideoRecordingWorker::recordingStatusChanged);
        const int pictures = 75;
        queuePictures(kSlot, pictures, 320, 240);
        worker->recordingInit(stream.stream, file);
        QCOMPARE(status.count(), 1);
        QCOMPARE(status.first().first().value<RecordingStatus>(), RecordingStarted);
        worker->stopRecordingVideo();
        QTRY_COMPARE(status.count(), 2);
        QCOMPARE(status.last().first().value<RecordingStatus>(), RecordingStopped);
        QCOMPARE(VideoStreamSlots::slot(kSlot).recordingFrameQueue.size(), 0);
        QVERIFY2(workerEnd.end(), "the recording loop did not end");

        QCOMPARE(run(ffprobe(), { "-v", "error", "-show_entries", "format=format_name", "-of", "default=nw=1:nk=1", file }), format);
        QCOMPARE(run(ffprobe(), { "-v", "error", "-show_entries", "stream=codec_name", "-of", "default=nw=1:nk=1", file }),
                 QStringLiteral("h264"));
        QCOMPARE(run(ffprobe(), { "-v", "error", "-count_frames", "-show_entries", "stream=nb_read_frames", "-of",
                                  "default=nw=1:nk=1", file }),
                 QString::number(pictures));
        const double duration = run(ffprobe(), { "-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1",
                                                 file }).toDouble();
        const double expected = pictures / double(rate > 0 ? rate : 30);
        QVERIFY2(qAbs(duration - expected) < 0.2, qPrintable(QStringLiteral("%1 vs %2").arg(duration).arg(expected)));
        QString errors;
        run(VideoSender::ffmpeg(), { "-v", "error", "-i", file, "-f", "null", "-" }, &errors);
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
    }

    // The encoding loop sleeps while it has nothing to do and wakes for each
    // change: pictures queued later are encoded, a stop finishes the file,
    // and the worker ends, each without a poll to notice it.
    void idleLoopWaitsForWork()
    {
        // ffprobe counts the frames written.
        if (ffprobe().isEmpty()) {
            VNT_SKIP_WITHOUT_PEER("ffprobe is not installed (Debian package ffmpeg): recordings cannot be checked");
        }
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("idle.mkv"));
        FakeStream stream(AV_CODEC_ID_H264, 320, 240, { 1, 90000 }, { 25, 1 });
        VideoStreamSlots::publishStream(kSlot, stream.stream);
        auto* worker = new VideoRecordingWorker(kSlot, &_host);
        WorkerGuard workerEnd(worker, kSlot);
        QSignalSpy status(worker, &VideoRecordingWorker::recordingStatusChanged);
        worker->recordingInit(stream.stream, file);
        QCOMPARE(status.count(), 1);
        QCOMPARE(status.first().first().value<RecordingStatus>(), RecordingStarted);

        // File open, queue empty: the loop passes a few times at most
        // (a loop looking every 5 ms would pass about 100 times).
        QTRY_VERIFY(worker->passes() >= 1);
        quint64 before = worker->passes();
        QTest::qWait(500);
        QVERIFY2(worker->passes() - before <= 2, qPrintable(QString::number(worker->passes() - before)));

        queuePictures(kSlot, 3, 320, 240);
        QTRY_COMPARE(VideoStreamSlots::slot(kSlot).recordingFrameQueue.size(), 0);
        worker->stopRecordingVideo();
        QTRY_COMPARE(status.count(), 2);
        QCOMPARE(status.last().first().value<RecordingStatus>(), RecordingStopped);
        QCOMPARE(run(ffprobe(), { "-v", "error", "-count_frames", "-show_entries", "stream=nb_read_frames", "-of",
                                  "default=nw=1:nk=1", file }),
                 QStringLiteral("3"));

        // Stopped and idle again; then a new recording starts on the same loop.
        before = worker->passes();
        QTest::qWait(300);
        QVERIFY2(worker->passes() - before <= 2, qPrintable(QString::number(worker->passes() - before)));
        const QString next = dir.filePath(QStringLiteral("next.mkv"));
        worker->recordingInit(stream.stream, next);
        queuePictures(kSlot, 2, 320, 240);
        worker->stopRecordingVideo();
        QTRY_COMPARE(status.count(), 4);
        QCOMPARE(status.last().first().value<RecordingStatus>(), RecordingStopped);

        // The worker goes while its loop sleeps: asked to end, it wakes.
        QVERIFY2(workerEnd.end(), "the recording loop did not end");
    }

    // A write failure (the file-size limit of this process) closes the file
    // and reports 4; the part written still plays.
    void writeFailure()
    {
        if (ffprobe().isEmpty()) {
            VNT_SKIP_WITHOUT_PEER("ffprobe is not installed (Debian package ffmpeg): recordings cannot be checked");
        }
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("cut.mp4"));
        FakeStream stream(AV_CODEC_ID_H264, 320, 240, { 1, 90000 }, { 25, 1 });
        VideoStreamSlots::publishStream(kSlot, stream.stream);
        auto* worker = new VideoRecordingWorker(kSlot, &_host);
        WorkerGuard workerEnd(worker, kSlot);
        QSignalSpy status(worker, &VideoRecordingWorker::recordingStatusChanged);

        rlimit saved {};
        getrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = 64 * 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        worker->recordingInit(stream.stream, file);
        int queued = 0;
        for (int i = 0; i < 40 && status.count() < 2; ++i) {
            queuePictures(kSlot, 25, 320, 240, queued);
            queued += 25;
            QTest::qWait(200);
        }
        // The limit goes before anything can fail: the checks and files after it need none.
        setrlimit(RLIMIT_FSIZE, &saved);
        QTRY_COMPARE(status.count(), 2);
        QCOMPARE(status.at(0).first().value<RecordingStatus>(), RecordingStarted);
        QCOMPARE(status.at(1).first().value<RecordingStatus>(), RecordingWriteFailed);
        QVERIFY(QFileInfo(file).size() <= 64 * 1024);
        QCOMPARE(run(ffprobe(), { "-v", "error", "-show_entries", "stream=codec_name", "-of", "default=nw=1:nk=1", file }),
                 QStringLiteral("h264"));

        // The worker takes a new recording afterwards.
        const QString next = dir.filePath(QStringLiteral("next.mkv"));
        VideoStreamSlots::clearQueues(kSlot);
        queuePictures(kSlot, 10, 320, 240);
        worker->recordingInit(stream.stream, next);
        worker->stopRecordingVideo();
        QTRY_COMPARE(status.count(), 4);
        QCOMPARE(status.at(2).first().value<RecordingStatus>(), RecordingStarted);
        QCOMPARE(status.at(3).first().value<RecordingStatus>(), RecordingStopped);
        QVERIFY2(workerEnd.end(), "the recording loop did not end");
        QCOMPARE(run(ffprobe(), { "-v", "error", "-count_frames", "-show_entries", "stream=nb_read_frames", "-of",
                                  "default=nw=1:nk=1", next }),
                 QStringLiteral("10"));
    }

    // The queue is also bounded by its picture data: 512 MiB.
    void queueMemoryBound()
    {
        const int slot = 4;
        // 1080p YUV 4:2:0 is about 3 MiB a picture: the bound is reached long before 1800.
        int pushed = 0;
        bool emptied = false;
        while (!emptied && pushed < 1800) {
            AVFrame* frame = av_frame_alloc();
            frame->format = AV_PIX_FMT_YUV420P;
            frame->width = 1920;
            frame->height = 1080;
            av_frame_get_buffer(frame, 0);
            emptied = VideoStreamSlots::pushRecordingFrame(slot, frame);
            ++pushed;
        }
        QVERIFY(emptied);
        QVERIFY2(pushed > 150 && pushed < 200, qPrintable(QString::number(pushed)));
        QCOMPARE(VideoStreamSlots::slot(slot).recordingFrameQueue.size(), 0);
        QCOMPARE(VideoStreamSlots::slot(slot).recordingQueueBytes, qint64(0));
    }

private:
    static constexpr int kSlot = 2;
    VideoTestHost _host;
};

QTEST_GUILESS_MAIN(VideoRecordingTest)
#include "VideoRecordingTest.moc"
