#include "CountingSurface.h"
#include "FrameProvider.h"

#include <QElapsedTimer>
#include <QtTest>

#include <algorithm>
#include <vector>

// Presenting 1920 x 1080 YUV 4:2:0 frames at 30 per second for 10 s: the
// time each setVideoFrame call takes on the GUI thread, and whether every
// frame reached the surface.
class FrameProviderBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void fullHdAt30()
    {
        constexpr int width  = 1920;
        constexpr int height = 1080;
        constexpr int frames = 300;
        constexpr int periodMsecs = 33;

        FrameProvider provider;
        CountingSurface surface;
        provider.setVideoSurface(&surface);
        provider.setFormat(width, height, QVideoFrame::Format_YUV420P);
        QVERIFY(surface.isActive());

        std::vector<qint64> costs;
        costs.reserve(frames);
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < frames; i++) {
            // A fresh picture each time, as the decoder delivers them.
            QVideoFrame frame(width * height * 3 / 2, QSize(width, height), width, QVideoFrame::Format_YUV420P);
            if (frame.map(QAbstractVideoBuffer::WriteOnly)) {
                std::fill(frame.bits(), frame.bits() + frame.mappedBytes(), static_cast<uchar>(i));
                frame.unmap();
            }
            QElapsedTimer call;
            call.start();
            provider.setVideoFrame(frame);
            costs.push_back(call.nsecsElapsed());
            const qint64 next = static_cast<qint64>(i + 1) * periodMsecs;
            const qint64 wait = next - clock.elapsed();
            if (wait > 0) {
                QTest::qWait(static_cast<int>(wait));
            }
        }

        std::sort(costs.begin(), costs.end());
        const double medianMs = costs[costs.size() / 2] / 1e6;
        const double p99Ms    = costs[costs.size() * 99 / 100] / 1e6;
        const double maxMs    = costs.back() / 1e6;
        qInfo("FrameProvider 1080p30: %d of %d frames presented; per frame median %.4f ms, 99th %.4f ms, max %.4f ms",
              surface.presents, frames, medianMs, p99Ms, maxMs);
        QCOMPARE(surface.presents, frames);
        QVERIFY2(p99Ms < 2.0, qPrintable(QString::number(p99Ms)));
    }
};

QTEST_MAIN(FrameProviderBenchmark)

#include "FrameProviderBenchmark.moc"
