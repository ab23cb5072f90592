// The video item that draws the frame providers' pictures: where a picture
// goes in the item, the YUV to RGB conversion against FFmpeg's own scaler,
// and what a window shows (pixels, not only properties) under the scene graph
// the test runs with (CTest: the software one), drawing once per new picture.
#include "FrameProvider.h"
#include "VntVideoItem.h"
#include "VntVideoPicture.h"
#include "../common/VntPixelChecks.h"

#include <QQuickWindow>
#include <QtTest>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

// A YUV 4:2:0 frame, tightly packed as the decoders deliver them, filled by
// fill(x, y) -> {Y, U, V} (chroma taken at the even positions).
template<typename Fill>
QVideoFrame yuvFrame(const QSize& size, Fill fill)
{
    const int w = size.width();
    const int h = size.height();
    QVideoFrame frame(w * h * 3 / 2, size, w, QVideoFrame::Format_YUV420P);
    frame.map(QAbstractVideoBuffer::WriteOnly);
    uchar* y = frame.bits();
    uchar* u = y + w * h;
    uchar* v = u + (w / 2) * (h / 2);
    for (int row = 0; row < h; ++row) {
        for (int x = 0; x < w; ++x) {
            const auto yuv = fill(x, row);
            y[row * w + x] = uchar(yuv[0]);
            if (row % 2 == 0 && x % 2 == 0) {
                u[(row / 2) * (w / 2) + x / 2] = uchar(yuv[1]);
                v[(row / 2) * (w / 2) + x / 2] = uchar(yuv[2]);
            }
        }
    }
    frame.unmap();
    return frame;
}

// Four vertical bars, each one colour: red, green, blue, white (BT.601, limited range).
std::array<int, 3> barColour(int x, int width)
{
    static const std::array<int, 3> bars[] = { { 81, 90, 240 }, { 145, 54, 34 }, { 41, 240, 110 }, { 235, 128, 128 } };
    return bars[qBound(0, x * 4 / width, 3)];
}
const QRgb barRgb[] = { qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255) };

QVideoFrame barsFrame(const QSize& size)
{
    return yuvFrame(size, [&](int x, int) { return barColour(x, size.width()); });
}

bool near(QRgb a, QRgb b, int tolerance)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
        && qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

QString rgbText(QRgb c)
{
    return QStringLiteral("(%1,%2,%3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

// FFmpeg's conversion of the same planes to BGRA at size (its default matrix is the same BT.601).
QImage ffmpegImage(const QVideoFrame& source, const QSize& size)
{
    QVideoFrame frame(source);
    frame.map(QAbstractVideoBuffer::ReadOnly);
    const int w = frame.width();
    const int h = frame.height();
    const uint8_t* planes[4] = { frame.bits(), frame.bits() + w * h, frame.bits() + w * h + (w / 2) * (h / 2), nullptr };
    const int strides[4] = { w, w / 2, w / 2, 0 };
    QImage image(size, QImage::Format_RGB32);
    SwsContext* scaler = sws_getContext(w, h, AV_PIX_FMT_YUV420P, size.width(), size.height(), AV_PIX_FMT_BGRA,
                                        SWS_BILINEAR, nullptr, nullptr, nullptr);
    uint8_t* out[4] = { image.bits(), nullptr, nullptr, nullptr };
    const int outStrides[4] = { int(image.bytesPerLine()), 0, 0, 0 };
    sws_scale(scaler, planes, strides, 0, h, out, outStrides);
    sws_freeContext(scaler);
    frame.unmap();
    return image;
}

} // namespace

class VideoItemTest : public QObject
{
    Q_OBJECT

private slots:
    // Where a picture goes: the aspect ratio given (or the picture's own)
    // kept inside the item (fit) or over it (crop), or the whole item (stretch).
    void placement_data()
    {
        QTest::addColumn<QSizeF>("item");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QRectF>("expected");
        const int fit = VntVideoItem::PreserveAspectFit;
        const int crop = VntVideoItem::PreserveAspectCrop;
        QTest::newRow("4:3 in a wide item, own ratio") << QSizeF(400, 200) << QSize(320, 240) << 0.0 << fit << QRectF(67, 0, 267, 200);
        QTest::newRow("4:3 shown 16:9 by the setting") << QSizeF(400, 300) << QSize(320, 240) << 16.0 / 9 << fit << QRectF(0, 38, 400, 225);
        QTest::newRow("16:9 in a tall item") << QSizeF(200, 400) << QSize(1280, 720) << 0.0 << fit << QRectF(0, 144, 200, 113);
        QTest::newRow("same ratio fills") << QSizeF(640, 360) << QSize(1280, 720) << 0.0 << fit << QRectF(0, 0, 640, 360);
        QTest::newRow("crop: wider than the item") << QSizeF(400, 400) << QSize(1280, 720) << 0.0 << crop << QRectF(-156, 0, 711, 400);
        QTest::newRow("stretch") << QSizeF(400, 100) << QSize(320, 240) << 1.5 << int(VntVideoItem::Stretch) << QRectF(0, 0, 400, 100);
        QTest::newRow("no picture") << QSizeF(400, 100) << QSize() << 0.0 << fit << QRectF();
        QTest::newRow("empty item") << QSizeF(0, 100) << QSize(320, 240) << 0.0 << fit << QRectF();
    }

    void placement()
    {
        QFETCH(QSizeF, item);
        QFETCH(QSize, picture);
        QFETCH(qreal, ratio);
        QFETCH(int, mode);
        QFETCH(QRectF, expected);
        QCOMPARE(VntVideoItem::placement(item, picture, ratio, VntVideoItem::FillMode(mode)), expected);
    }

    // The conversion matches FFmpeg's, at the picture's size and scaled down.
    void conversionMatchesFFmpeg_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("drawn");
        QTest::addColumn<int>("tolerance");
        QTest::newRow("same size") << QSize(64, 48) << QSize(64, 48) << 3;
        QTest::newRow("a third") << QSize(192, 108) << QSize(64, 36) << 12;
        QTest::newRow("odd size") << QSize(160, 120) << QSize(101, 77) << 12;
    }

    void conversionMatchesFFmpeg()
    {
        QFETCH(QSize, size);
        QFETCH(QSize, drawn);
        QFETCH(int, tolerance);
        // Smooth gradients in all three planes: scaling differences stay small.
        const QVideoFrame frame = yuvFrame(size, [&](int x, int y) {
            return std::array<int, 3>{ 16 + (x * 219) / size.width(), 16 + (y * 224) / size.height(),
                                       240 - (x * 224) / size.width() };
        });
        const QImage theirs = ffmpegImage(frame, drawn);
        // The portable conversion, and the module's scaler (this program is
        // linked with the module), used twice.
        VntVideoPicture::Scaler scaler;
        for (VntVideoPicture::Scaler* used : { static_cast<VntVideoPicture::Scaler*>(nullptr), &scaler, &scaler }) {
            const QImage ours = VntVideoPicture::toImage(frame, drawn, used);
            QCOMPARE(ours.size(), drawn);
            QCOMPARE(ours.format(), QImage::Format_RGB32);
            int worst = 0;
            for (int y = 0; y < drawn.height(); ++y) {
                for (int x = 0; x < drawn.width(); ++x) {
                    const QRgb a = ours.pixel(x, y);
                    const QRgb b = theirs.pixel(x, y);
                    QVERIFY(qAlpha(a) == 255);
                    worst = qMax(worst, qMax(qAbs(qRed(a) - qRed(b)), qMax(qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b)))));
                }
            }
            // The scaler's fast bilinear filter takes two samples where the
            // reference (the full bilinear filter) averages all it covers.
            const int allowed = used && size != drawn ? tolerance + 4 : tolerance;
            QVERIFY2(worst <= allowed, qPrintable(QStringLiteral("%1, %2").arg(worst).arg(used ? "scaler" : "portable")));

            // Pure colours come out pure.
            const QImage bars = VntVideoPicture::toImage(barsFrame(QSize(64, 16)), QSize(), used);
            for (int i = 0; i < 4; ++i) {
                QVERIFY2(near(bars.pixel(i * 16 + 8, 8), barRgb[i], 3), qPrintable(rgbText(bars.pixel(i * 16 + 8, 8))));
            }
        }
        // The scaler is the module's: it converts by itself.
        QImage scaled(drawn, QImage::Format_RGB32);
        scaled.fill(Qt::black);
        QVideoFrame mapped(frame);
        QVERIFY(mapped.map(QAbstractVideoBuffer::ReadOnly));
        const int w = size.width();
        const int h = size.height();
        QVERIFY(scaler.scale(mapped.bits(), w, mapped.bits() + w * h, mapped.bits() + w * h + (w / 2) * (h / 2), w / 2, size, scaled));
        mapped.unmap();
        QVERIFY(near(scaled.pixel(drawn.width() / 2, drawn.height() / 2), theirs.pixel(drawn.width() / 2, drawn.height() / 2), tolerance));
        // Frames of another kind are not drawn; RGB ones are wrapped.
        QVERIFY(VntVideoPicture::toImage(QVideoFrame(16 * 16 * 2, QSize(16, 16), 32, QVideoFrame::Format_UYVY)).isNull());
        QImage rgbPicture(8, 8, QImage::Format_RGB32);
        rgbPicture.fill(qRgb(10, 200, 30));
        QCOMPARE(VntVideoPicture::toImage(QVideoFrame(rgbPicture)).pixel(3, 3), qRgb(10, 200, 30));
    }

    // A window with the item fed by a frame provider shows the pictures, at
    // their aspect ratio, in the item's place; it draws once per new picture
    // and not at all without one.
    void windowShowsPictures()
    {
        QQuickWindow window;
        window.resize(400, 300);
        auto* item = new VntVideoItem(window.contentItem());
        item->setSize(QSizeF(400, 300));
        FrameProvider provider;
        item->setSource(&provider);
        QCOMPARE(provider.videoSurface(), item->videoSurface());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int renders = 0;
        connect(&window, &QQuickWindow::afterRendering, this, [&renders]() { ++renders; }, Qt::DirectConnection);

        provider.setFormat(640, 240, QVideoFrame::Format_YUV420P);
        QVERIFY(item->videoSurface()->isActive());
        provider.setVideoFrame(barsFrame(QSize(640, 240)));
        QTRY_COMPARE(item->framesDrawn(), quint64(1));
        QCOMPARE(item->sourceRect(), QRectF(0, 0, 640, 240));
        // 8:3 in 4:3: the whole width, centred.
        QCOMPARE(item->contentRect(), QRectF(0, 75, 400, 150));

        // What the scene graph draws for the window's content (the offscreen
        // platform grabs no window).
        const auto grab = [&window]() { return VntPixelChecks::grabItem(window.contentItem()).scaled(400, 300); };
        QImage shown = grab();
        QCOMPARE(shown.size(), QSize(400, 300));
        for (int i = 0; i < 4; ++i) {
            const QRgb pixel = shown.pixel(i * 100 + 50, 150);
            QVERIFY2(near(pixel, barRgb[i], 12), qPrintable(QString::number(i) + rgbText(pixel)));
        }
        // Above and below the picture: no video.
        QVERIFY(!near(shown.pixel(50, 30), barRgb[0], 60));

        // Nothing new: nothing drawn.
        QTest::qWait(100);
        const int idle = renders;
        QTest::qWait(400);
        QCOMPARE(renders, idle);

        // Three pictures before the scene graph takes one: only the newest is drawn.
        provider.setVideoFrame(barsFrame(QSize(640, 240)));
        provider.setVideoFrame(barsFrame(QSize(640, 240)));
        provider.setVideoFrame(yuvFrame(QSize(640, 240), [](int, int) { return std::array<int, 3>{ 41, 240, 110 }; }));
        QTRY_COMPARE(item->framesDrawn(), quint64(2));
        QTest::qWait(200);
        QCOMPARE(item->framesDrawn(), quint64(2));
        shown = grab();
        QVERIFY2(near(shown.pixel(50, 150), barRgb[2], 12), qPrintable(rgbText(shown.pixel(50, 150))));

        // The aspect ratio of the settings: 4:3 fills the item.
        item->setAspectRatio(4.0 / 3);
        QCOMPARE(item->contentRect(), QRectF(0, 0, 400, 300));
        provider.setVideoFrame(barsFrame(QSize(640, 240)));
        QTRY_COMPARE(item->framesDrawn(), quint64(3));
        shown = grab();
        for (int i = 0; i < 4; ++i) {
            QVERIFY2(near(shown.pixel(i * 100 + 50, 20), barRgb[i], 12), qPrintable(rgbText(shown.pixel(i * 100 + 50, 20))));
        }

        // The stream stops (a new format): the old picture goes.
        provider.setFormat(320, 240, QVideoFrame::Format_YUV420P);
        QVERIFY(item->sourceRect().isEmpty());
        QTRY_VERIFY(!near(grab().pixel(50, 150), barRgb[0], 60));

        // Another source: the provider lets the item's surface go.
        item->setSource(nullptr);
        QCOMPARE(provider.videoSurface(), static_cast<QAbstractVideoSurface*>(nullptr));
    }
};

QTEST_MAIN(VideoItemTest)
#include "VideoItemTest.moc"
