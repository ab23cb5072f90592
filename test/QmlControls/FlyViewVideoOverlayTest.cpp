// The grid lines and the crosshair over the fly view's video on the real
// station: a solid blue stream from Debian's ffmpeg, shown 4:3 in the 16:9
// panel (bars left and right), with the marks drawn as the video settings
// ask, over the picture's own rectangle, and redrawn at once when a setting
// changes.

#include "SettingsManager.h"
#include "VideoSender.h"
#include "VideoSettings.h"
#include "VntApplication.h"
#include "VntPixelChecks.h"
#include "VntQmlTestHelpers.h"
#include "VntTestApp.h"
#include "VntToolbox.h"
#include "../common/VntPeerSkip.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

namespace {

VideoSettings* videoSettings() { return vntApp()->toolbox()->settingsManager()->videoSettings(); }

// The stored values of the grid setting.
constexpr int kGridShow = 0;
constexpr int kGridHide = 1;

// A mark's light line over the blue picture, its dark edge, and the picture itself.
bool light(const QColor& c) { return c.red() > 170 && c.green() > 170; }
bool dark(const QColor& c)  { return c.red() < 60 && c.green() < 60 && c.blue() < 150; }
bool blue(const QColor& c)  { return VntPixelChecks::colourName(c) == QLatin1String("blue"); }

// What lies across a line through `at` (horizontally when across is true,
// else vertically), `reach` pixels either way: a light and a dark pixel, as a
// mark draws them, or neither.
struct Crossing {
    bool light = false;
    bool dark  = false;
};
Crossing crossing(const QImage& image, QPoint at, bool horizontally, int reach)
{
    Crossing found;
    for (int d = -reach; d <= reach; d++) {
        const QPoint p = horizontally ? at + QPoint(d, 0) : at + QPoint(0, d);
        if (!image.rect().contains(p)) {
            continue;
        }
        const QColor c = image.pixelColor(p);
        found.light = found.light || light(c);
        found.dark  = found.dark || dark(c);
    }
    return found;
}

QString describe(const QImage& image, QPoint at)
{
    const QColor c = image.rect().contains(at) ? image.pixelColor(at) : QColor();
    return QStringLiteral("(%1,%2) rgb %3,%4,%5").arg(at.x()).arg(at.y()).arg(c.red()).arg(c.green()).arg(c.blue());
}

} // namespace

class FlyViewVideoOverlayTest : public QObject
{
    Q_OBJECT

private:
    QQuickWindow* _window = nullptr;
    QQuickItem*   _panel  = nullptr;
    QQuickItem*   _video  = nullptr;
    VideoSender   _sender;

    QQuickItem* _item(const QString& name) const
    {
        return qobject_cast<QQuickItem*>(VntQmlTest::findItem(_window->contentItem(), name));
    }

    // The picture's rectangle in the panel's pixels.
    QRect _picture() const
    {
        const QRectF content = _video->property("contentRect").toRectF();
        return _video->mapRectToItem(_panel, content).toAlignedRect();
    }

    static void _set(bool grid, bool crosshair)
    {
        videoSettings()->gridLines()->setRawValue(grid ? kGridShow : kGridHide);
        videoSettings()->crosshairs()->setRawValue(crosshair);
    }

    // The panel as drawn now, checked for the marks asked for.
    void _verifyDrawn(bool grid, bool crosshair)
    {
        const QImage image = VntPixelChecks::grabItem(_panel);
        QVERIFY(!image.isNull());
        const QRect picture = _picture();
        QVERIFY2(picture.width() > 90 && picture.height() > 90, qPrintable(VntQmlTest::describe(picture)));
        // 4:3 in the wider panel: bars at the sides.
        QVERIFY2(picture.left() > 10 && picture.right() < image.width() - 10, qPrintable(VntQmlTest::describe(picture)));

        const qreal w = picture.width();
        const qreal h = picture.height();
        const QPointF origin = picture.topLeft();
        // Open picture, away from every mark.
        const QPoint open = (origin + QPointF(w / 6, h / 6)).toPoint();
        QVERIFY2(blue(image.pixelColor(open)), qPrintable(describe(image, open)));

        // The thirds, crossed half way between a grid line and the next.
        for (int i = 1; i <= 2; i++) {
            const QPoint vertical = (origin + QPointF(w * i / 3, h / 6)).toPoint();
            const QPoint horizontal = (origin + QPointF(w / 6, h * i / 3)).toPoint();
            for (const auto& [at, across] : { std::pair<QPoint, bool>{ vertical, true }, std::pair<QPoint, bool>{ horizontal, false } }) {
                const Crossing c = crossing(image, at, across, 3);
                QVERIFY2(c.light == grid && c.dark == grid,
                         qPrintable(QStringLiteral("third %1 %2: light %3 dark %4, %5").arg(i).arg(across ? "across" : "down")
                                        .arg(c.light).arg(c.dark).arg(describe(image, at))));
            }
        }
        // Grid lines end at the picture's edge: the bar beside it stays black.
        const QPoint bar(picture.left() / 2, int(origin.y() + h / 3));
        QVERIFY2(!crossing(image, bar, false, 3).light, qPrintable(describe(image, bar)));

        // The crosshair: light at the centre, and along both arms with dark beside them.
        const QPoint centre = (origin + QPointF(w / 2, h / 2)).toPoint();
        QVERIFY2(crossing(image, centre, true, 1).light == crosshair, qPrintable(describe(image, centre)));
        const int arm = int(qMin(w, h) / 20);
        for (const auto& [at, across] : { std::pair<QPoint, bool>{ centre + QPoint(arm, 0), false },
                                          std::pair<QPoint, bool>{ centre - QPoint(0, arm), true } }) {
            const Crossing c = crossing(image, at, across, 3);
            QVERIFY2(c.light == crosshair && c.dark == crosshair,
                     qPrintable(QStringLiteral("crosshair: light %1 dark %2, %3").arg(c.light).arg(c.dark).arg(describe(image, at))));
        }
        // Short of the picture's edges: a crosshair, not a full cross.
        const QPoint beyondArm = (origin + QPointF(w / 2, h / 2 + qMin(w, h) / 4)).toPoint();
        QVERIFY2(!crossing(image, beyondArm, true, 3).light, qPrintable(describe(image, beyondArm)));
    }

private slots:
    void initTestCase()
    {
        if (VideoSender::ffmpeg().isEmpty()) {
            VNT_SKIP_WITHOUT_PEER("ffmpeg is not installed (Debian package ffmpeg): no stream for the video view");
        }
        VntTestApp::captureConsole();
        VntQmlTest::startCollecting();
        VntTestApp::startUserInterface();
        _window = qobject_cast<QQuickWindow*>(VntTestApp::mainWindow());
        QVERIFY(_window);
        _window->resize(1600, 1000);
        QTRY_COMPARE(_window->width(), 1600);
        QVERIFY(QMetaObject::invokeMethod(_window, "showFlyView"));

        const QString url = QStringLiteral("udp://127.0.0.1:%1").arg(VideoSender::freeUdpPort());
        QVERIFY(_sender.start(QStringList{ "-hide_banner", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                                           "color=c=blue:size=320x240:rate=25" }
                              << VideoSender::h264() << "-f" << "mpegts" << url));
        VideoSettings* video = videoSettings();
        video->aspectRatio()->setRawValue(4.0 / 3);
        video->mainUrl()->setRawValue(url);
        video->videoSource()->setRawValue(video->customVideoSource());
        _panel = _item(QStringLiteral("flyViewVideo"));
        _video = _item(QStringLiteral("mainVideoOutput"));
        QVERIFY(_panel && _video);
        QTRY_VERIFY_WITH_TIMEOUT(_video->isVisible() && _video->property("framesDrawn").toULongLong() > 2, kVntWaitMs);
    }

    void cleanupTestCase()
    {
        _sender.kill();
        if (_window) {
            videoSettings()->videoSource()->setRawValue(videoSettings()->disabledVideoSource());
        }
        _set(true, true);
        QTest::qWait(200);
        const QStringList warnings = VntQmlTest::qmlWarnings();
        VntQmlTest::stopCollecting();
        VntTestApp::releaseConsole();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    void marksFollowTheSettings_data()
    {
        QTest::addColumn<bool>("grid");
        QTest::addColumn<bool>("crosshair");
        QTest::newRow("grid and crosshair") << true << true;
        QTest::newRow("grid only") << true << false;
        QTest::newRow("crosshair only") << false << true;
        QTest::newRow("neither") << false << false;
    }

    // From the opposite choice of both settings to the row's: each change
    // shows in the picture drawn straight after it.
    void marksFollowTheSettings()
    {
        QFETCH(bool, grid);
        QFETCH(bool, crosshair);
        _set(!grid, !crosshair);
        _verifyDrawn(!grid, !crosshair);
        _set(grid, crosshair);
        _verifyDrawn(grid, crosshair);
        QVERIFY2(VntQmlTest::qmlWarnings().isEmpty(), qPrintable(VntQmlTest::qmlWarnings().join('\n')));
    }

    // The marks take no clicks: a double click on the crosshair enlarges the
    // panel and another puts it back.
    void marksLetClicksThrough()
    {
        _set(true, true);
        const bool enlarged = _panel->property("enlarged").toBool();
        const QRect picture = _picture();
        const QPoint centre = _panel->mapToScene(QPointF(picture.center())).toPoint();
        QTest::mouseDClick(_window, Qt::LeftButton, Qt::NoModifier, centre);
        QTRY_COMPARE(_panel->property("enlarged").toBool(), !enlarged);
        // Centred on the enlarged picture too.
        _verifyDrawn(true, true);
        QTest::mouseDClick(_window, Qt::LeftButton, Qt::NoModifier, _panel->mapToScene(QPointF(_picture().center())).toPoint());
        QTRY_COMPARE(_panel->property("enlarged").toBool(), enlarged);
    }

    // Without a picture no marks: the panel and its overlay go with the stream.
    void noMarksWithoutPicture()
    {
        _set(true, true);
        QQuickItem* overlay = _item(QStringLiteral("videoOverlay"));
        QVERIFY(overlay && overlay->isVisible());
        videoSettings()->videoSource()->setRawValue(videoSettings()->disabledVideoSource());
        QTRY_VERIFY_WITH_TIMEOUT(!_panel->isVisible(), kVntWaitMs);
        QVERIFY(!overlay->isVisible());
    }
};

VNT_TEST_APP_MAIN(FlyViewVideoOverlayTest)

#include "FlyViewVideoOverlayTest.moc"
