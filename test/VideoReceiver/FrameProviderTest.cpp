#include "CountingSurface.h"
#include "FrameProvider.h"

#include <QLoggingCategory>
#include <QtTest>

class FrameProviderTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("FrameProviderLog.debug=true")); }

    void framesWithoutSurfaceAreDropped()
    {
        FrameProvider provider;
        QVideoFrame frame(64 * 48 * 3 / 2, QSize(64, 48), 64, QVideoFrame::Format_YUV420P);
        QTest::ignoreMessage(QtDebugMsg, "FrameProvider m_surface null!!!");
        QTest::ignoreMessage(QtDebugMsg, "FrameProvider m_surface null!!!");
        provider.setVideoFrame(frame);
        provider.setVideoFrame(frame);
    }

    // Without a format a new surface cannot start; setFormat then starts it with its nearest format.
    void formatAfterSurface()
    {
        FrameProvider provider;
        CountingSurface surface;
        provider.setVideoSurface(&surface);
        QCOMPARE(surface.starts, 1);
        QVERIFY(!surface.isActive());

        surface.nearest = QVideoSurfaceFormat(QSize(320, 240), QVideoFrame::Format_YUV420P);
        provider.setFormat(640, 480, QVideoFrame::Format_YUV420P);
        QCOMPARE(surface.starts, 2);
        QVERIFY(surface.isActive());
        QCOMPARE(surface.surfaceFormat().frameSize(), QSize(320, 240));
        QCOMPARE(provider.format().frameSize(), QSize(320, 240));

        // A new size while active: stopped and started again.
        surface.nearest = QVideoSurfaceFormat();
        provider.setFormat(1280, 720, QVideoFrame::Format_YUV420P);
        QCOMPARE(surface.stops, 1);
        QCOMPARE(surface.starts, 3);
        QCOMPARE(surface.surfaceFormat().frameSize(), QSize(1280, 720));
        QCOMPARE(surface.surfaceFormat().handleType(), QAbstractVideoBuffer::NoHandle);

        QVideoFrame frame(1280 * 720 * 3 / 2, QSize(1280, 720), 1280, QVideoFrame::Format_YUV420P);
        provider.setVideoFrame(frame);
        QCOMPARE(surface.presents, 1);
    }

    // A surface set after the format starts with the stored format as it is.
    void surfaceAfterFormat()
    {
        FrameProvider provider;
        provider.setFormat(640, 480, QVideoFrame::Format_YUV420P);
        CountingSurface surface;
        surface.nearest = QVideoSurfaceFormat(QSize(2, 2), QVideoFrame::Format_YUV420P);
        provider.setVideoSurface(&surface);
        QCOMPARE(surface.starts, 1);
        QCOMPARE(surface.startedWith.first().frameSize(), QSize(640, 480));
        QVERIFY(surface.isActive());

        // The same surface again: not stopped, started again.
        provider.setVideoSurface(&surface);
        QCOMPARE(surface.stops, 0);
        QCOMPARE(surface.starts, 2);

        // Another surface: the active one is stopped first.
        CountingSurface other;
        provider.setVideoSurface(&other);
        QCOMPARE(surface.stops, 1);
        QVERIFY(!surface.isActive());
        QVERIFY(other.isActive());
        QCOMPARE(provider.videoSurface(), &other);
    }

    // A null surface stops the active one and leaves the provider without a
    // surface: frames are then dropped with the debug line.
    void nullSurfaceStopsThePrevious()
    {
        FrameProvider provider;
        provider.setFormat(64, 48, QVideoFrame::Format_YUV420P);
        CountingSurface surface;
        provider.setVideoSurface(&surface);
        QVERIFY(surface.isActive());

        provider.setVideoSurface(nullptr);
        QCOMPARE(surface.stops, 1);
        QVERIFY(!surface.isActive());
        QCOMPARE(provider.videoSurface(), nullptr);

        QVideoFrame frame(64 * 48 * 3 / 2, QSize(64, 48), 64, QVideoFrame::Format_YUV420P);
        QTest::ignoreMessage(QtDebugMsg, "FrameProvider m_surface null!!!");
        provider.setVideoFrame(frame);
        QCOMPARE(surface.presents, 0);
    }
};

QTEST_GUILESS_MAIN(FrameProviderTest)

#include "FrameProviderTest.moc"
