// Recording and pushing a 1080p30 H.264 stream (MPEG-TS over loopback UDP,
// rate-capped) for VNT_VIDEO_BENCH_SECONDS (default 300). Prints:
// - recording: the recording worker's encoding rate with its queue never
//   empty, as a ratio to 30 pictures per second (goal at least 1.2) and to
//   Debian's ffmpeg encoding the same pictures on the machine as loaded; the
//   largest recording queue while live; pictures discarded (goal 0); peak
//   resident memory; the process's CPU as a ratio to Debian's ffmpeg decoding
//   and re-encoding the same pictures with the same encoder options (goal at
//   most 1.3);
// - push: packets the loopback RTMP sink received per video packet read
//   (goal 1.0) and push queue wipes (goal 0).
// Fails only when a stream does not play at all. Labelled "benchmark".
#include "FFmpegVideoReceiver.h"
#include "VideoRecordingWorker.h"
#include "VideoSender.h"
#include "VideoStreamSlots.h"
#include "VideoTestHost.h"
#include "../common/VntPeerSkip.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <sys/resource.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

namespace {

// User plus system time, in seconds. RUSAGE_SELF covers all threads of this process.
// RUSAGE_CHILDREN covers only children that have ended and been waited for, so the difference
// taken around runToEnd() includes the whole cost of the ffmpeg it ran.
double cpuSeconds(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Waits without a time limit, so the arguments must make ffmpeg end by itself. False when it
// cannot be started or exits with an error; its error output goes to this program's own.
bool runToEnd(const QStringList& args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(VideoSender::ffmpeg(), args);
    return process.waitForFinished(-1) && process.exitCode() == 0;
}

QString probe(const QStringList& args)
{
    QProcess process;
    process.start(QStandardPaths::findExecutable(QStringLiteral("ffprobe")), args);
    process.waitForFinished(-1);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Video packets in a file, as ffprobe counts them.
int packetsIn(const QString& file)
{
    // Empty or unreadable output turns into 0, which is why the callers check for more than 0
    // before trusting a ratio.
    return probe({ "-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries", "stream=nb_read_packets",
                   "-of", "default=nw=1:nk=1", file }).toInt();
}

// The one-minute average, or -1 when the system gives none. It is printed beside the results
// because other work on the machine changes them.
double loadAverage()
{
    double load[1] = { 0 };
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// The queue wipes the decoding loop logs.
std::atomic<int> recordingWipes{ 0 };
// Atomic because Qt calls the message handler in whichever thread logs, while the test reads the
// count from its own.
std::atomic<int> pushWipes{ 0 };
QtMessageHandler previousHandler = nullptr;

// Recognises the wipes by their text alone, so it has to follow any change of wording in the
// messages. Counted messages are swallowed, and so is every other debug message, since
// initTestCase() turns on a debug category only for this count. The rest, such as the qInfo()
// results, goes on to the handler that was there before.
void countWipes(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.contains(QLatin1String("_recordingFrameQueue size over loaded"))) {
        recordingWipes++;
        return;
    }
    if (text.contains(QLatin1String("_cloudFrameQueue size over loaded"))) {
        pushWipes++;
        return;
    }
    if (type != QtDebugMsg && previousHandler) {
        previousHandler(type, context, text);
    }
}

// Idles in the event loop without waking this thread.
void idleFor(int msecs)
{
    QEventLoop loop;
    QTimer::singleShot(msecs, &loop, &QEventLoop::quit);
    loop.exec();
}

// Up to count decoded pictures of file (YUV 4:2:0), and its video stream's
// parameters published for slot.
QList<AVFrame*> decodePictures(const QString& file, int count, int slot)
{
    // The caller owns the pictures and frees each with av_frame_free(). The list is shorter than
    // count, or empty, when the file cannot be opened or decoded. The decoder is not drained at
    // the end of the file, so the file should hold clearly more than count pictures: 90 are asked
    // of a clip of 600.
    QList<AVFrame*> pictures;
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, file.toLocal8Bit().constData(), nullptr, nullptr) < 0) {
        return pictures;
    }
    avformat_find_stream_info(input, nullptr);
    const int index = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index >= 0) {
        VideoStreamSlots::publishStream(slot, input->streams[index]);
        const AVCodec* codec = avcodec_find_decoder(input->streams[index]->codecpar->codec_id);
        AVCodecContext* decoder = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoder, input->streams[index]->codecpar);
        if (avcodec_open2(decoder, codec, nullptr) == 0) {
            AVPacket* packet = av_packet_alloc();
            while (pictures.size() < count && av_read_frame(input, packet) >= 0) {
                if (packet->stream_index == index && avcodec_send_packet(decoder, packet) >= 0) {
                    AVFrame* frame = av_frame_alloc();
                    // One packet can give no picture or several. Each filled frame moves into the
                    // list and a new one takes its place, so one unused frame is left over when
                    // the loop ends and is freed below.
                    while (pictures.size() < count && avcodec_receive_frame(decoder, frame) == 0) {
                        pictures.append(frame);
                        frame = av_frame_alloc();
                    }
                    av_frame_free(&frame);
                }
                // Packets of other streams hold a reference too, so this runs for each packet
                // read, not only for decoded ones.
                av_packet_unref(packet);
            }
            av_packet_free(&packet);
        }
        avcodec_free_context(&decoder);
    }
    avformat_close_input(&input);
    return pictures;
}

} // namespace

// Qt Test runs the slots in the order declared, and they share the clip and the receiver made in
// initTestCase(). pushLive() has to stay last, as it deletes the receiver to close the push
// connection.
class VideoRecordPushBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString missing = VideoSender::notInstalled({ QStringLiteral("ffmpeg"), QStringLiteral("ffprobe") });
        if (!missing.isEmpty()) {
            VNT_SKIP_WITHOUT_PEER(qPrintable(missing));
        }
        av_log_set_level(AV_LOG_QUIET);
        // Lets QSignalSpy keep the status as a value that encodingRate() reads back.
        qRegisterMetaType<RecordingStatus>("RecordingStatus");
        // A value that is set but is not a number reads as 0.
        _seconds = qEnvironmentVariableIsSet("VNT_VIDEO_BENCH_SECONDS") ? qEnvironmentVariableIntValue("VNT_VIDEO_BENCH_SECONDS")
                                                                         : 300;
        // 20 s of 1080p30 H.264, sent in a loop.
        _clip = _dir.filePath(QStringLiteral("1080p30.ts"));
        // 600 pictures at 30 per second make the 20 s. A key frame at least every 30 pictures lets
        // a receiver that joins in the middle start decoding within about a second.
        QVERIFY(runToEnd({ "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30",
                           "-frames:v", "600", "-c:v", "libx264", "-preset", "veryfast", "-b:v", "4M", "-maxrate", "4M",
                           "-bufsize", "2M", "-g", "30", "-pix_fmt", "yuv420p", "-f", "mpegts", _clip }));
        QLoggingCategory::setFilterRules(QStringLiteral("VideoDecodingWorkerLog.debug=true"));
        previousHandler = qInstallMessageHandler(countWipes);
        _receiver = new FFmpegVideoReceiver(&_host, nullptr);
        // The tests read the picture count and the recording queue of slot 0 by number, so the
        // receiver must have got that one.
        QCOMPARE(_receiver->slotIndex(), 0);
    }

    void cleanupTestCase()
    {
        // The receiver goes while countWipes() is still installed, so what it logs on its way out
        // is filtered too. After pushLive() the pointer is null and deleting it does nothing.
        delete _receiver;
        qInstallMessageHandler(previousHandler);
    }

    void recordLive()
    {
        VideoSender sender;
        const QString uri = _startLoop(sender);
        QVERIFY(_openAndDecode(uri));
        const QString file = _dir.filePath(QStringLiteral("live.mp4"));
        // The starting values are taken with decoding already running, so opening the stream is
        // not charged to the recording. The sender is a process of its own and does not count in
        // RUSAGE_SELF.
        const double cpuStart = cpuSeconds(RUSAGE_SELF);
        const int decodedStart = _host.pictureCount(0);
        const double loadStart = loadAverage();
        QSignalSpy recording(_receiver, &VideoReceiver::recordingChanged);
        _receiver->startRecording(file, VideoReceiver::FILE_FORMAT_MP4);
        QVERIFY(recording.wait(kVntWaitMs));

        // The queue's depth, looked at ten times a second.
        int deepest = 0;
        QElapsedTimer clock;
        clock.start();
        VideoStreamSlots::Slot& slot = VideoStreamSlots::slot(0);
        while (clock.elapsed() < _seconds * 1000LL) {
            {
                // Locked just for reading the size, so the threads using the queue are hardly held
                // up. A peak between two looks can be missed.
                QMutexLocker lock(&slot.recordingFrameQueueMutex);
                deepest = qMax(deepest, int(slot.recordingFrameQueue.size()));
            }
            idleFor(100);
        }
        const qint64 recordedMsecs = clock.elapsed();
        _receiver->stopRecording();
        // Stopping is not immediate: the file counts as finished only when both the status and the
        // flag say so. CPU is read after this, so finishing the file is part of the cost. The
        // sender is still running, so decoded also includes pictures that arrive during this wait.
        QTRY_VERIFY_WITH_TIMEOUT(_receiver->recordingStatus() == RecordingStopped && !_receiver->recording(), 120000);
        const int decoded = _host.pictureCount(0) - decodedStart;
        const double cpu = cpuSeconds(RUSAGE_SELF) - cpuStart;
        const double loadEnd = loadAverage();
        rusage usage {};
        // The peak over the life of the process so far, not only of the recording. Linux gives it
        // in KiB, hence the division by 1024 below.
        getrusage(RUSAGE_SELF, &usage);
        sender.kill();
        _stopAfterSilence();

        const int recorded = packetsIn(file);
        QVERIFY2(recorded > 0, "nothing recorded");
        // The reference: the same number of pictures decoded and re-encoded by
        // Debian's ffmpeg with the recording's encoder options.
        const double referenceStart = cpuSeconds(RUSAGE_CHILDREN);
        // The clip has 600 pictures and a 300 s recording about 9000, so the input is looped. The
        // picture count is what ends the run; without it ffmpeg would go on for ever.
        QVERIFY(runToEnd({ "-hide_banner", "-loglevel", "error", "-stream_loop", "-1", "-i", _clip, "-frames:v",
                           QString::number(recorded), "-c:v", "libx264", "-preset", "veryfast", "-profile:v", "high", "-g",
                           "12", "-r", "30", "-pix_fmt", "yuv420p", "-movflags", "frag_keyframe+empty_moov", "-y",
                           _dir.filePath(QStringLiteral("reference.mp4")) }));
        const double referenceCpu = cpuSeconds(RUSAGE_CHILDREN) - referenceStart;

        qInfo("recording %d s of 1080p30 (load average %.1f -> %.1f):", _seconds, loadStart, loadEnd);
        qInfo("  pictures sent about %d, decoded while recording %d, in the file %d, discarded %d, queue wipes %d",
              int(recordedMsecs * 30 / 1000), decoded, recorded, qMax(0, decoded - recorded), int(recordingWipes));
        qInfo("  largest recording queue %d pictures; peak resident memory %.0f MiB", deepest, usage.ru_maxrss / 1024.0);
        // For example, 390 s against 300 s for the reference gives 1.30, which just meets the
        // goal.
        qInfo("  CPU %.1f s, Debian's ffmpeg re-encoding the same pictures %.1f s: ratio %.2f (goal <= 1.3)", cpu,
              referenceCpu, cpu / referenceCpu);
    }

    // The recording worker fed faster than it encodes: its queue is kept
    // between 30 and 60 pictures (real 1080p pictures of the clip, cycled).
    void encodingRate()
    {
        // Slot 0 belongs to the receiver, which still exists, so a slot of its own must be above
        // 0.
        const int slot = VideoStreamSlots::takeSlot();
        QVERIFY(slot > 0 && slot < VideoStreamSlots::kSlotCount);
        // A 1080p picture in YUV 4:2:0 takes 1920 x 1080 x 1.5 bytes, about 3.1 MB, so 90 of them
        // hold some 280 MB until they are freed below.
        QList<AVFrame*> pictures = decodePictures(_clip, 90, slot);
        QCOMPARE(pictures.size(), 90);
        VideoTestHost host;
        VideoRecordingWorker worker(slot, &host);
        QSignalSpy status(&worker, &VideoRecordingWorker::recordingStatusChanged);
        // Does nothing while 30 or more pictures are queued, otherwise fills up to 60: with 12
        // found, 48 are pushed. pushed counts on over all calls and also picks the next picture,
        // so picture 90 is picture 0 again.
        const auto topUp = [&](int* pushed) {
            VideoStreamSlots::Slot& s = VideoStreamSlots::slot(slot);
            int queued = 0;
            {
                QMutexLocker lock(&s.recordingFrameQueueMutex);
                queued = s.recordingFrameQueue.size();
            }
            if (queued < 30) {
                for (; queued < 60; ++queued) {
                    // The clone is a new frame sharing the same pixel buffers, so it costs little
                    // and the originals can be used again. It is handed over to the queue and not
                    // freed here. Its time is cleared because the clip's times would jump back
                    // after every 90 pictures.
                    AVFrame* clone = av_frame_clone(pictures.at(*pushed % pictures.size()));
                    clone->pts = AV_NOPTS_VALUE;
                    VideoStreamSlots::pushRecordingFrame(slot, clone);
                    ++*pushed;
                }
            }
            return queued;
        };
        int pushed = 0;
        topUp(&pushed);
        const double loadStart = loadAverage();
        // The worker reads the stream's parameters from the slot; the stream
        // it is given only says that one is open.
        AVFormatContext* open = avformat_alloc_context();
        worker.recordingInit(avformat_new_stream(open, nullptr), _dir.filePath(QStringLiteral("rate.mp4")));
        // This frees the stream as well, so the pointer passed to recordingInit() is valid only
        // during that call.
        avformat_free_context(open);
        // No event loop runs in between, so the start must be reported before recordingInit()
        // returns.
        QCOMPARE(status.count(), 1);
        QCOMPARE(status.first().first().value<RecordingStatus>(), RecordingStarted);
        QElapsedTimer clock;
        clock.start();
        const double workerCpuStart = cpuSeconds(RUSAGE_SELF);
        bool ranDry = false;
        // At most a minute, however long the live tests run; a smaller setting shortens it.
        const qint64 window = qMin(60, _seconds) * 1000LL;
        while (clock.elapsed() < window) {
            ranDry = ranDry || topUp(&pushed) == 0;
            // Going from 30 pictures to none within one such pause would take 6000 pictures per
            // second.
            QThread::msleep(5);
        }
        int queued = 0;
        {
            VideoStreamSlots::Slot& s = VideoStreamSlots::slot(slot);
            QMutexLocker lock(&s.recordingFrameQueueMutex);
            queued = s.recordingFrameQueue.size();
        }
        const double seconds = clock.elapsed() / 1000.0;
        const double workerCpu = cpuSeconds(RUSAGE_SELF) - workerCpuStart;
        // What has left the queue counts as encoded, including pictures still inside the encoder.
        // For example, 2460 pushed and 45 queued after 60 s make 2415, or 40.25 per second and a
        // ratio to 30 of 1.34.
        const int encoded = pushed - queued;
        worker.stopRecordingVideo();
        // The second status is the answer to the stop; the first was the start.
        QTRY_VERIFY_WITH_TIMEOUT(status.count() >= 2, 120000);
        for (AVFrame*& picture : pictures) {
            av_frame_free(&picture);
        }
        const double loadEnd = loadAverage();

        // The reference, right after: Debian's ffmpeg encoding the same
        // decoded pictures (raw, cycled) with the recording's encoder options,
        // as fast as it can on the machine as loaded now.
        const QString raw = _dir.filePath(QStringLiteral("pictures.yuv"));
        // The same first 90 pictures as decodePictures() gave. Written raw, they spare the timed
        // run below any H.264 decoding, so it is compared with the worker on encoding alone. The
        // file takes about 280 MB and is removed after use.
        QVERIFY(runToEnd({ "-hide_banner", "-loglevel", "error", "-i", _clip, "-frames:v", "90", "-f", "rawvideo",
                           "-pix_fmt", "yuv420p", "-y", raw }));
        QElapsedTimer referenceClock;
        referenceClock.start();
        const double referenceCpuStart = cpuSeconds(RUSAGE_CHILDREN);
        QVERIFY(runToEnd({ "-hide_banner", "-loglevel", "error", "-stream_loop", "-1", "-f", "rawvideo", "-pix_fmt",
                           "yuv420p", "-s", "1920x1080", "-r", "30", "-i", raw, "-frames:v", QString::number(encoded),
                           "-c:v", "libx264", "-preset", "veryfast", "-profile:v", "high", "-g", "12", "-movflags",
                           "frag_keyframe+empty_moov", "-y", _dir.filePath(QStringLiteral("rate-reference.mp4")) }));
        const double referenceSeconds = referenceClock.elapsed() / 1000.0;
        const double referenceCpu = cpuSeconds(RUSAGE_CHILDREN) - referenceCpuStart;
        QFile::remove(raw);
        qInfo("encoding rate (load average %.1f -> %.1f): %d pictures in %.1f s = %.1f per second, ratio to 30: %.2f "
              "(goal >= 1.2)%s", loadStart, loadEnd, encoded, seconds, encoded / seconds, encoded / seconds / 30,
              ranDry ? "; the queue ran dry at times" : "");
        // The picture count cancels out of the ratio to ffmpeg: 60 s for the worker against 50 s
        // for ffmpeg gives 0.83, whatever the number of pictures.
        qInfo("  Debian's ffmpeg encoding the same pictures just after (load average %.1f): %.1f per second, ratio to 30: "
              "%.2f; the worker's rate as a ratio to it: %.2f; CPU per picture: worker %.1f ms, ffmpeg %.1f ms",
              loadAverage(), encoded / referenceSeconds, encoded / referenceSeconds / 30,
              (encoded / seconds) / (encoded / referenceSeconds), 1000.0 * workerCpu / encoded, 1000.0 * referenceCpu / encoded);
    }

    void pushLive()
    {
        const quint16 port = VideoSender::freeTcpPort();
        const QString url = QStringLiteral("rtmp://127.0.0.1:%1/live/t").arg(port);
        VideoReceiverHost::Settings settings;
        settings.cloudVideoPushUrl = url;
        settings.forwardMavlink = true;
        settings.vehicleId = 1;
        settings.vehicleUid = QStringLiteral("3a0021000f51353233363637");
        _host.setSettings(settings);
        const QString sinkFile = _dir.filePath(QStringLiteral("sink.flv"));
        VideoSender sink;
        // The sink listens before the receiver starts, so the push finds it there. It copies the
        // packets without encoding them again, so those in its file can be counted as received.
        QVERIFY(sink.start({ "-hide_banner", "-loglevel", "error", "-listen", "1", "-i", url, "-c", "copy", "-y", sinkFile }));

        VideoSender sender;
        const double loadStart = loadAverage();
        QVERIFY(_openAndDecode(_startLoop(sender)));
        // Until the push is connected its queue fills and is emptied: only
        // wipes once packets flow count.
        QTRY_VERIFY_WITH_TIMEOUT(_receiver->pushingStatus() == PushingSending, 60000);
        const int wipesBefore = pushWipes;
        QElapsedTimer pushing;
        pushing.start();
        idleFor(_seconds * 1000);
        const bool stillSending = _receiver->pushingStatus() == PushingSending;
        // The sender sends 30 video packets a second (-re): those read while pushing.
        const int read = int(pushing.elapsed() * 30 / 1000);
        sender.kill();
        _stopAfterSilence();
        _host.setSettings(VideoReceiverHost::Settings());
        // The sink finishes its file once the push connection closes.
        delete _receiver;
        // cleanupTestCase() deletes this pointer again, so it must be null by then.
        _receiver = nullptr;
        QVERIFY(sink.waitForExit(60000));
        const int written = packetsIn(sinkFile);
        qInfo("push %d s of 1080p30 (load average %.1f -> %.1f): video packets sent while pushing %d, received by the sink %d: "
              "ratio %.4f (goal 1.0); push queue wipes %d (goal 0); still sending at the end: %s",
              _seconds, loadStart, loadAverage(), read, written, double(written) / read, int(pushWipes) - wipesBefore,
              stillSending ? "yes" : "no");
        QVERIFY(written > 0);
    }

private:
    // The caller keeps the sender, and with it the running process. Returns the address to receive
    // from, without the options, which are for the sending side only, or an empty text when ffmpeg
    // does not start.
    QString _startLoop(VideoSender& sender)
    {
        const QString uri = QStringLiteral("udp://127.0.0.1:%1").arg(VideoSender::freeUdpPort());
        // -re sends at the clip's own speed, which the picture counts worked out from the time
        // rely on. A datagram of 1316 bytes holds seven MPEG-TS packets of 188, and the cap of 6
        // Mbit/s leaves room above the clip's 4.
        if (!sender.start({ "-hide_banner", "-loglevel", "error", "-re", "-stream_loop", "-1", "-i", _clip, "-c", "copy",
                            "-f", "mpegts", uri + QStringLiteral("?pkt_size=1316&bitrate=6000000") })) {
            return QString();
        }
        return uri;
    }

    bool _openAndDecode(const QString& uri)
    {
        // Both spies are set up before start(), so no signal between the two steps is missed.
        // Decoding is asked for only after the stream has opened with STATUS_OK.
        QSignalSpy started(_receiver, &VideoReceiver::onStartComplete);
        QSignalSpy decoding(_receiver, &VideoReceiver::decodingChanged);
        _receiver->start(uri, 0);
        if (!started.wait(kVntWaitMs)
            || started.first().first().value<VideoReceiver::STATUS>() != VideoReceiver::STATUS_OK) {
            return false;
        }
        _receiver->startDecoding(nullptr);
        return decoding.wait(kVntWaitMs) && decoding.last().first().toBool();
    }

    // The sender must have been killed before, as decoding has to end by itself for lack of data.
    // A failed check here marks the test as failed but returns only from this function, not from
    // the calling test.
    void _stopAfterSilence()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!_receiver->decoding(), 60000);
        QSignalSpy stopped(_receiver, &VideoReceiver::onStopComplete);
        _receiver->stop();
        QVERIFY(stopped.wait(kVntWaitMs));
    }

    // Holds the clip, the recordings and the sink's file, and removes them when the test object
    // goes.
    QTemporaryDir        _dir;
    QString              _clip;
    int                  _seconds = 300;
    // The receiver is given a pointer to it, so it must outlive the receiver, which is deleted at
    // the latest in cleanupTestCase().
    VideoTestHost        _host;
    FFmpegVideoReceiver* _receiver = nullptr;
};

// Nothing here draws, so an application without a GUI is enough and no display is needed; its
// event loop serves idleFor() and the waits on signals.
QTEST_GUILESS_MAIN(VideoRecordPushBenchmark)
#include "VideoRecordPushBenchmark.moc"
