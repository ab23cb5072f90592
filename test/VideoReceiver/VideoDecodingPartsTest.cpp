// The decoding worker's parts without a stream: the hardware decoder choice,
// picture conversion and snapshots, the queue rules and the address policy.
#include "VideoDecoderChoice.h"
#include "VideoDecodingWorker.h"
#include "VideoFrameConverter.h"
#include "VideoPictureJoiner.h"
#include "VideoStreamSlots.h"
#include "VideoUrlPolicy.h"

#include <QImage>
#include <QImageReader>
#include <cstring>
#include <QTemporaryDir>
#include <QtTest>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/hwcontext.h>
#include <libavutil/pixdesc.h>
#include <libavutil/pixfmt.h>
}

namespace {
// Creates devices of the types in `working`; every other type fails as a
// machine without that hardware does.
class ScriptedFactory : public VideoHwDeviceFactory
{
public:
    QList<int> working;
    QList<int> asked;

    int createDevice(int deviceType, AVBufferRef** device) override
    {
        asked.append(deviceType);
        if (!working.contains(deviceType)) {
            return AVERROR(ENOENT);
        }
        *device = av_buffer_alloc(1);
        return 0;
    }
};

// A picture filled with a per-plane value (plane 0: 100, 1: 110, 2: 120).
AVFrame* filledPicture(int format, int width, int height)
{
    AVFrame* picture = VideoFrameConverter::allocPicture(format, width, height);
    for (int plane = 0; plane < AV_NUM_DATA_POINTERS && picture->data[plane]; ++plane) {
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
        const int rows = plane == 0 ? height : AV_CEIL_RSHIFT(height, desc->log2_chroma_h);
        for (int row = 0; row < rows; ++row) {
            memset(picture->data[plane] + row * picture->linesize[plane], 100 + 10 * plane, picture->linesize[plane]);
        }
    }
    return picture;
}
} // namespace

class VideoDecodingPartsTest : public QObject
{
    Q_OBJECT

private slots:
    // The read loop's pause after an empty read: the live pace until 250 ms of
    // silence, then a quarter of the silence between 100 and 500 ms.
    void pauseAfterEmptyRead_data()
    {
        QTest::addColumn<qint64>("silentMsecs");
        QTest::addColumn<int>("pause");
        QTest::newRow("a packet just read") << qint64(0) << 5;
        QTest::newRow("live: 250 ms") << qint64(250) << 5;
        QTest::newRow("silent: 251 ms") << qint64(251) << 100;
        QTest::newRow("silent: 400 ms") << qint64(400) << 100;
        QTest::newRow("silent: 1 s") << qint64(1000) << 250;
        QTest::newRow("silent: 2 s") << qint64(2000) << 500;
        QTest::newRow("silent: 6 s") << qint64(6000) << 500;
    }

    void pauseAfterEmptyRead()
    {
        QFETCH(qint64, silentMsecs);
        QTEST(VideoDecodingWorker::pauseAfterEmptyRead(silentMsecs), "pause");
    }

    // The time limit of a read: 1 s while the stream is live or when it comes
    // as a byte stream; once a datagram input has been silent for more than
    // 1 s, one look of FFmpeg's 100 ms wait (50 ms limit).
    void readLimit_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<qint64>("silentMsecs");
        QTest::addColumn<float>("limit");
        QTest::newRow("udp, live") << "udp://127.0.0.1:5600" << qint64(0) << 1.0f;
        QTest::newRow("udp, a large picture still arriving: 400 ms") << "udp://127.0.0.1:5600" << qint64(400) << 1.0f;
        QTest::newRow("udp, 1 s") << "udp://127.0.0.1:5600" << qint64(1000) << 1.0f;
        QTest::newRow("udp, 1001 ms") << "udp://127.0.0.1:5600" << qint64(1001) << 0.05f;
        QTest::newRow("UDP upper case, 4 s") << "UDP://127.0.0.1:5600" << qint64(4000) << 0.05f;
        QTest::newRow("rtp, 1.5 s") << "rtp://127.0.0.1:5004" << qint64(1500) << 0.05f;
        QTest::newRow("tcp, 1 s") << "tcp://127.0.0.1:5600" << qint64(1000) << 1.0f;
        QTest::newRow("rtsp over either transport, 1 s") << "rtsp://127.0.0.1:8554/test" << qint64(1000) << 1.0f;
        QTest::newRow("https playlist, 1 s") << "https://example.com/live.m3u8" << qint64(1000) << 1.0f;
    }

    void readLimit()
    {
        QFETCH(QString, uri);
        QFETCH(qint64, silentMsecs);
        QTEST(VideoDecodingWorker::readLimitSecs(VideoUrlPolicy::readsWholeDatagrams(uri), silentMsecs), "limit");
    }

    // The joiner: packets as FFmpeg's parser cuts a camera's RTSP stream
    // (each a string of units "<type>[+|-]": + a slice that begins a picture,
    // - one that continues it; K a key packet). The pictures handed out, as
    // the units they hold, in order.
    void pictureJoiner_data()
    {
        QTest::addColumn<int>("codec");
        QTest::addColumn<QStringList>("packets");
        QTest::addColumn<QStringList>("pictures");
        const int h264 = AV_CODEC_ID_H264, hevc = AV_CODEC_ID_HEVC;
        QTest::newRow("H.264, whole pictures pass at once")
            << h264 << QStringList{ "1+", "1+ 1-", "1+" } << QStringList{ "1+", "1+ 1-", "1+" };
        QTest::newRow("H.264, key picture cut at every parameter set, then a picture")
            << h264 << QStringList{ "7 8 5+", "7 8 5-", "7 8 5-", "1+" } << QStringList{ "7 8 5+ 7 8 5- 7 8 5-", "1+" };
        QTest::newRow("H.264, whole key picture waits for the next packet only")
            << h264 << QStringList{ "7 8 5+ 5-", "1+", "1+" } << QStringList{ "7 8 5+ 5-", "1+", "1+" };
        QTest::newRow("H.264, key packet without parameter sets, cut")
            << h264 << QStringList{ "K5+", "7 8 5-", "1+" } << QStringList{ "5+ 7 8 5-", "1+" };
        QTest::newRow("H.264, two key pictures in a row")
            << h264 << QStringList{ "7 8 5+", "7 8 5-", "7 8 5+", "7 8 5-", "1+" }
            << QStringList{ "7 8 5+ 7 8 5-", "7 8 5+ 7 8 5-", "1+" };
        QTest::newRow("H.264, access unit delimiter first: passes")
            << h264 << QStringList{ "9 7 8 5+", "1+" } << QStringList{ "9 7 8 5+", "1+" };
        QTest::newRow("H.265, cut at every parameter set")
            << hevc << QStringList{ "32 33 34 19+", "32 33 34 19-", "1+" } << QStringList{ "32 33 34 19+ 32 33 34 19-", "1+" };
        QTest::newRow("MPEG-4, never looked at")
            << int(AV_CODEC_ID_MPEG4) << QStringList{ "7 8 5+", "7 8 5-" } << QStringList{ "7 8 5+", "7 8 5-" };
    }

    void pictureJoiner()
    {
        QFETCH(int, codec);
        QFETCH(QStringList, packets);
        QFETCH(QStringList, pictures);
        const bool hevc = codec == AV_CODEC_ID_HEVC;
        // Units in Annex B: a start code, the header with the type, and a
        // byte whose first bit is the slice's "begins a picture" bit.
        auto encode = [hevc](const QString& units, int* flags) {
            QByteArray bytes;
            *flags = 0;
            for (QString unit : units.split(QLatin1Char(' '))) {
                if (unit.startsWith(QLatin1Char('K'))) {
                    *flags = AV_PKT_FLAG_KEY;
                    unit.remove(0, 1);
                }
                const bool continues = unit.endsWith(QLatin1Char('-'));
                const int type = unit.left(unit.size() - (unit.endsWith('+') || continues ? 1 : 0)).toInt();
                bytes += QByteArray("\x00\x00\x01", 3);
                if (hevc) {
                    bytes += char(type << 1);
                    bytes += char(1);
                } else {
                    bytes += char(0x60 | type);
                }
                bytes += char(continues ? 0x40 : 0x80);
                bytes += char(0x55);
            }
            return bytes;
        };
        VideoPictureJoiner joiner;
        joiner.reset(codec);
        QList<QByteArray> expected;
        for (const QString& picture : pictures) {
            int flags = 0;
            expected << encode(picture, &flags);
        }
        QList<QByteArray> got;
        AVPacket* packet = av_packet_alloc();
        AVPacket* picture = av_packet_alloc();
        for (const QString& units : packets) {
            int flags = 0;
            const QByteArray bytes = encode(units, &flags);
            QCOMPARE(av_new_packet(packet, bytes.size()), 0);
            memcpy(packet->data, bytes.constData(), size_t(bytes.size()));
            packet->flags = flags;
            joiner.push(packet);
            QCOMPARE(packet->size, 0);
            while (joiner.pop(picture)) {
                got << QByteArray(reinterpret_cast<const char*>(picture->data), picture->size);
                av_packet_unref(picture);
            }
        }
        av_packet_free(&packet);
        av_packet_free(&picture);
        QCOMPARE(got, expected);
    }

    void decoderChoice_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QList<int>>("offered");
        QTest::addColumn<QList<int>>("working");
        QTest::addColumn<int>("device");
        QTest::addColumn<QList<int>>("asked");
        QTest::addColumn<QString>("text");

        const int d3d11 = AV_HWDEVICE_TYPE_D3D11VA, dxva2 = AV_HWDEVICE_TYPE_DXVA2, cuda = AV_HWDEVICE_TYPE_CUDA,
                  vaapi = AV_HWDEVICE_TYPE_VAAPI, vdpau = AV_HWDEVICE_TYPE_VDPAU, vulkan = AV_HWDEVICE_TYPE_VULKAN;
        const int none = AV_HWDEVICE_TYPE_NONE;
        QTest::newRow("no configurations (MJPEG)") << 0 << QList<int>{} << QList<int>{} << none << QList<int>{}
            << "Video 0 mjpeg no hardware decode device found! Using CPU software decode";
        QTest::newRow("side stream, no configurations") << 1 << QList<int>{} << QList<int>{} << none << QList<int>{}
            << "Video 1 mjpeg no hardware decode device found! Using CPU software decode";
        QTest::newRow("D3D11VA before DXVA2") << 0 << QList<int>{ dxva2, d3d11 } << QList<int>{ dxva2, d3d11 } << d3d11
            << QList<int>{ d3d11 } << "Video 1 mjpeg using hardware decoder: D3D11VA";
        QTest::newRow("DXVA2") << 1 << QList<int>{ dxva2, cuda } << QList<int>{ dxva2, cuda } << dxva2
            << QList<int>{ dxva2 } << "Video 2 mjpeg using hardware decoder: DXVA2";
        QTest::newRow("CUDA") << 0 << QList<int>{ vaapi, cuda } << QList<int>{ vaapi, cuda } << cuda
            << QList<int>{ cuda } << "Video 1 mjpeg using hardware decoder: CUDA";
        QTest::newRow("CUDA fails, VAAPI") << 0 << QList<int>{ cuda, vaapi, vdpau } << QList<int>{ vaapi } << vaapi
            << QList<int>{ cuda, vaapi } << "Video 1 mjpeg using hardware decoder: VAAPI";
        // Debian's FFmpeg on a machine without a GPU.
        QTest::newRow("all fail") << 0 << QList<int>{ cuda, vaapi, vdpau } << QList<int>{} << none
            << QList<int>{ cuda, vaapi } << "Video 0 mjpeg no hardware decode device found! Using CPU software decode";
        QTest::newRow("only Vulkan") << 0 << QList<int>{ vulkan } << QList<int>{ vulkan } << none << QList<int>{}
            << "Video 1 mjpeg using CPU software decode";
        QTest::newRow("only VDPAU, side") << 1 << QList<int>{ vdpau } << QList<int>{ vdpau } << none << QList<int>{}
            << "Video 2 mjpeg using CPU software decode";
    }

    void decoderChoice()
    {
        QFETCH(int, slot);
        QFETCH(QList<int>, offered);
        QFETCH(QList<int>, working);
        QFETCH(int, device);
        QFETCH(QList<int>, asked);
        QFETCH(QString, text);

        VideoDecoderChoice::forgetFailedTypes();
        ScriptedFactory factory;
        factory.working = working;
        VideoDecoderChoice choice = VideoDecoderChoice::choose(slot, QStringLiteral("mjpeg"), offered, factory);
        QCOMPARE(choice.deviceType, device);
        QCOMPARE(choice.hardware, device != AV_HWDEVICE_TYPE_NONE);
        QCOMPARE(choice.device != nullptr, choice.hardware);
        QCOMPARE(factory.asked, asked);
        QCOMPARE(choice.announcement, text);
        av_buffer_unref(&choice.device);
    }

    // A type whose device could not be made is not asked for again: the next
    // stream goes straight to the next type, or to software.
    void failedTypeIsNotRetried()
    {
        VideoDecoderChoice::forgetFailedTypes();
        const QList<int> offered{ AV_HWDEVICE_TYPE_CUDA, AV_HWDEVICE_TYPE_VAAPI, AV_HWDEVICE_TYPE_VDPAU };
        ScriptedFactory factory;
        QVERIFY(!VideoDecoderChoice::choose(0, QStringLiteral("h264"), offered, factory).hardware);
        QCOMPARE(factory.asked.size(), 2);

        factory.asked.clear();
        factory.working = { AV_HWDEVICE_TYPE_CUDA, AV_HWDEVICE_TYPE_VAAPI };
        const VideoDecoderChoice again = VideoDecoderChoice::choose(0, QStringLiteral("h264"), offered, factory);
        QVERIFY(!again.hardware);
        QVERIFY(factory.asked.isEmpty());
        QCOMPARE(again.announcement, QStringLiteral("Video 0 h264 no hardware decode device found! Using CPU software decode"));
    }

    // FFmpeg's own factory on this machine: whatever it answers, a choice is made
    // and software decoding is the fallback.
    void realDevicesFallBack()
    {
        VideoDecoderChoice::forgetFailedTypes();
        FFmpegHwDeviceFactory factory;
        VideoDecoderChoice choice = VideoDecoderChoice::choose(
            0, QStringLiteral("h264"), { AV_HWDEVICE_TYPE_CUDA, AV_HWDEVICE_TYPE_VAAPI, AV_HWDEVICE_TYPE_VDPAU }, factory);
        QVERIFY(!choice.announcement.isEmpty());
        QCOMPARE(choice.device != nullptr, choice.hardware);
        av_buffer_unref(&choice.device);
    }

    void conversion_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("converted");
        QTest::newRow("YUV 4:2:0 passes") << int(AV_PIX_FMT_YUV420P) << false;
        QTest::newRow("YUV 4:2:2") << int(AV_PIX_FMT_YUV422P) << true;
        QTest::newRow("full-range 4:2:0 (MJPEG)") << int(AV_PIX_FMT_YUVJ420P) << true;
        QTest::newRow("RGB") << int(AV_PIX_FMT_RGB24) << true;
        QTest::newRow("NV12 (hardware download)") << int(AV_PIX_FMT_NV12) << true;
    }

    // Every picture reaches the surfaces as tightly packed YUV 4:2:0 of its own
    // size; converted ones keep their timestamp; a size change makes a new scaler.
    void conversion()
    {
        QFETCH(int, format);
        QFETCH(bool, converted);

        VideoFrameConverter converter;
        converter.reset(64, 48, format);
        for (const QSize size : { QSize(64, 48), QSize(64, 48), QSize(96, 40) }) {
            AVFrame* picture = filledPicture(format, size.width(), size.height());
            picture->pts = 4242;
            AVFrame* yuv = converter.toYuv420(picture);
            QVERIFY(yuv);
            QCOMPARE(yuv == picture, !converted);
            QCOMPARE(yuv->format, int(AV_PIX_FMT_YUV420P));
            QCOMPARE(yuv->pts, qint64(4242));
            QCOMPARE(QSize(yuv->width, yuv->height), size);
            QCOMPARE(converter.width(), size.width());
            // A scaler exists for converted formats, and after any size change.
            QCOMPARE(converter.hasScaler(), converted || size.width() == 96);

            // A frame of its own, and one in a buffer of the converter's pool: the same.
            QByteArray bytes;
            for (const bool pooled : { false, true }) {
                QVideoFrame frame = pooled ? VideoFrameConverter::videoFrame(yuv, converter.framePool())
                                           : VideoFrameConverter::videoFrame(yuv);
                QVERIFY(frame.isValid());
                QCOMPARE(frame.pixelFormat(), QVideoFrame::Format_YUV420P);
                QCOMPARE(frame.size(), size);
                QVERIFY(frame.map(QAbstractVideoBuffer::ReadOnly));
                QCOMPARE(frame.bytesPerLine(), size.width());
                QCOMPARE(frame.mappedBytes(), size.width() * size.height() * 3 / 2);
                QCOMPARE(frame.planeCount(), 3);
                QCOMPARE(frame.bits(1), frame.bits() + size.width() * size.height());
                QCOMPARE(frame.bytesPerLine(2), size.width() / 2);
                if (format == AV_PIX_FMT_YUV420P) {
                    const uchar* bits = frame.bits();
                    const int luma = size.width() * size.height();
                    QCOMPARE(int(bits[luma - 1]), 100);
                    QCOMPARE(int(bits[luma]), 110);
                    QCOMPARE(int(bits[luma + luma / 4]), 120);
                }
                const QByteArray mapped(reinterpret_cast<const char*>(frame.bits()), frame.mappedBytes());
                if (pooled) {
                    QVERIFY(mapped == bytes);
                }
                bytes = mapped;
                frame.unmap();
            }
            converter.releaseConverted();
            av_frame_free(&picture);
        }
    }

    // The pool's buffers: one comes back when the last frame holding it goes,
    // the next picture reuses it, a few are kept, a new size drops them.
    void framePool()
    {
        VideoFrameConverter converter;
        const std::shared_ptr<VideoFramePool> pool = converter.framePool();
        QCOMPARE(converter.framePool(), pool);
        AVFrame* picture = filledPicture(AV_PIX_FMT_YUV420P, 64, 48);
        QVideoFrame first = VideoFrameConverter::videoFrame(picture, pool);
        QVERIFY(first.map(QAbstractVideoBuffer::ReadOnly));
        const uchar* firstBits = first.bits();
        first.unmap();
        QVideoFrame held = first;   // a copy shares the buffer
        first = QVideoFrame();
        QCOMPARE(pool->keptCount(), 0);
        held = QVideoFrame();
        QCOMPARE(pool->keptCount(), 1);

        QVideoFrame second = VideoFrameConverter::videoFrame(picture, pool);
        QCOMPARE(pool->keptCount(), 0);
        QVERIFY(second.map(QAbstractVideoBuffer::ReadOnly));
        QCOMPARE(second.bits(), firstBits);
        QCOMPARE(int(second.bits()[64 * 48 - 1]), 100);
        second.unmap();
        second = QVideoFrame();

        // Many pictures alive at once: only `kept` buffers stay when they go.
        QList<QVideoFrame> many;
        for (int i = 0; i < VideoFramePool::kept + 3; ++i) {
            many << VideoFrameConverter::videoFrame(picture, pool);
        }
        many.clear();
        QCOMPARE(pool->keptCount(), VideoFramePool::kept);

        // Another size: the kept buffers go, a frame of the old size coming
        // back afterwards is not kept.
        QVideoFrame old = VideoFrameConverter::videoFrame(picture, pool);
        AVFrame* larger = filledPicture(AV_PIX_FMT_YUV420P, 96, 40);
        QVideoFrame next = VideoFrameConverter::videoFrame(larger, pool);
        QCOMPARE(next.size(), QSize(96, 40));
        QCOMPARE(pool->keptCount(), 0);
        old = QVideoFrame();
        QCOMPARE(pool->keptCount(), 0);
        next = QVideoFrame();
        QCOMPARE(pool->keptCount(), 1);
        av_frame_free(&larger);
        av_frame_free(&picture);
    }

    void snapshot()
    {
        QTemporaryDir dir;
        for (const int format : { int(AV_PIX_FMT_YUV420P), int(AV_PIX_FMT_RGB24) }) {
            AVFrame* picture = filledPicture(format, 80, 60);
            const QString name = dir.filePath(QStringLiteral("shot%1.jpg").arg(format));
            QVERIFY(VideoFrameConverter::writeSnapshot(picture, name));
            QImage image(name);
            QCOMPARE(image.size(), QSize(80, 60));
            QCOMPARE(QImageReader(name).format(), QByteArray("jpeg"));
            av_frame_free(&picture);
        }
        AVFrame* picture = filledPicture(AV_PIX_FMT_YUV420P, 80, 60);
        QVERIFY(!VideoFrameConverter::writeSnapshot(picture, dir.filePath(QStringLiteral("missing/shot.jpg"))));
        av_frame_free(&picture);
    }

    // The push queue is emptied when it already holds 60 packets, the recording
    // queue once it holds more than 1800 pictures.
    void queueRules()
    {
        const int slot = 3;
        for (int i = 0; i < VideoStreamSlots::kCloudQueueLimit; ++i) {
            QVERIFY(!VideoStreamSlots::pushCloudPacket(slot, av_packet_alloc()));
        }
        QCOMPARE(VideoStreamSlots::slot(slot).cloudFrameQueue.size(), 60);
        QVERIFY(VideoStreamSlots::pushCloudPacket(slot, av_packet_alloc()));
        QCOMPARE(VideoStreamSlots::slot(slot).cloudFrameQueue.size(), 1);

        for (int i = 0; i < VideoStreamSlots::kRecordingQueueLimit; ++i) {
            QVERIFY(!VideoStreamSlots::pushRecordingFrame(slot, av_frame_alloc()));
        }
        QCOMPARE(VideoStreamSlots::slot(slot).recordingFrameQueue.size(), 1800);
        QVERIFY(VideoStreamSlots::pushRecordingFrame(slot, av_frame_alloc()));
        QCOMPARE(VideoStreamSlots::slot(slot).recordingFrameQueue.size(), 0);

        VideoStreamSlots::clearQueues(slot);
        QCOMPARE(VideoStreamSlots::slot(slot).cloudFrameQueue.size(), 0);
    }

    void slotsTakeTurns()
    {
        VideoStreamSlots::slot(4).hwPixelFormat = AV_PIX_FMT_VAAPI;
        const int first = VideoStreamSlots::takeSlot();
        QCOMPARE(VideoStreamSlots::takeSlot(), first + 1);
        QCOMPARE(VideoStreamSlots::slot(4).hwPixelFormat.load(), -1);
    }

    void addressPolicy_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("udp") << "udp://127.0.0.1:5600" << true;
        QTest::newRow("rtsp") << "rtsp://192.168.1.10:554/stream=0" << true;
        QTest::newRow("RTSP upper case") << "RTSP://cam/live" << true;
        QTest::newRow("rtp") << "rtp://127.0.0.1:5004" << true;
        QTest::newRow("tcp") << "tcp://127.0.0.1:5600" << true;
        QTest::newRow("https playlist") << "https://example.com/live.m3u8" << true;
        QTest::newRow("plain path") << "/etc/passwd" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("pipe") << "pipe:0" << false;
        QTest::newRow("concat") << "concat:/a.ts|/b.ts" << false;
        QTest::newRow("subfile") << "subfile,,start,0,end,0,,:/etc/passwd" << false;
        QTest::newRow("proxy transport") << "httpproxy://example.com" << false;
        QTest::newRow("no scheme") << "127.0.0.1:5600" << false;
    }

    void addressPolicy()
    {
        QFETCH(QString, uri);
        QFETCH(bool, allowed);
        QCOMPARE(VideoUrlPolicy::isAllowed(uri), allowed);
    }

    void passwordsStayOutOfLogs()
    {
        QCOMPARE(VideoUrlPolicy::forLog(QStringLiteral("rtsp://admin:s3cret@10.0.0.5:554/live")),
                 QStringLiteral("rtsp://admin@10.0.0.5:554/live"));
        QCOMPARE(VideoUrlPolicy::forLog(QStringLiteral("udp://127.0.0.1:5600")), QStringLiteral("udp://127.0.0.1:5600"));
    }
};

QTEST_GUILESS_MAIN(VideoDecodingPartsTest)
#include "VideoDecodingPartsTest.moc"
