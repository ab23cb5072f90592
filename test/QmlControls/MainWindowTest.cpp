// The main window of the real station: it loads without QML warnings, the
// fly view has its map, a connected simulated vehicle becomes the window's
// active vehicle, the tool bar switches views, application messages are
// shown. Run under an X server (xvfb-run) it also keeps a screenshot of the
// window in each theme as a test artefact.

#include "../Vehicle/VehicleTestFixture.h"

#include "AppSettings.h"
#include "Fact.h"
#include "SettingsManager.h"
#include "UserData.h"
#include "RtspTestServer.h"
#include "VideoSender.h"
#include "VideoSettings.h"
#include "UserDataManerger.h"
#include "VntPalette.h"
#include "VntPixelChecks.h"
#include "VntQmlTestHelpers.h"
#include "VntSceneGraphChoice.h"
#include "VntSpeedBound.h"
#include "VntToolbox.h"
#include "VntTestApp.h"
#include "../common/VntPeerSkip.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJSValue>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

namespace {

// Ends a process and everything it started (xvfb-run's server and program),
// children first, so that a program that hangs is not left running.
void killProcessTree(qint64 pid)
{
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (children.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> ids = children.readAll().split(' ');
        for (const QByteArray& id : ids) {
            if (!id.trimmed().isEmpty()) {
                killProcessTree(id.trimmed().toLongLong());
            }
        }
    }
    ::kill(pid_t(pid), SIGKILL);
}

QStringList      qmlWarnings;
QtMessageHandler previousHandler = nullptr;

void collectWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg) {
        qmlWarnings.append(message);
    }
    if (previousHandler) {
        previousHandler(type, context, message);
    }
}

// Warnings that come from a QML document of the station.
QStringList stationQmlWarnings()
{
    QStringList found;
    for (const QString& warning : qAsConst(qmlWarnings)) {
        if (warning.contains(QLatin1String("qrc:/")) || warning.contains(QLatin1String(".qml"))) {
            found.append(warning);
        }
    }
    return found;
}

// The clock the window's critical banner reads (its _now), set by the test.
class FakeClock : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double now MEMBER now)

public:
    double now = 0;
};

} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT

private:
    QQuickWindow* _window = nullptr;

    // Searches the visual tree: items a Repeater makes are not QObject
    // children of the window.
    static QQuickItem* _find(QQuickItem* item, const QString& objectName)
    {
        if (!item || item->objectName() == objectName) {
            return item;
        }
        const QList<QQuickItem*> children = item->childItems();
        for (QQuickItem* child : children) {
            if (QQuickItem* found = _find(child, objectName)) {
                return found;
            }
        }
        return nullptr;
    }

    QQuickItem* _item(const char* objectName) const
    {
        return _window ? _find(_window->contentItem(), QLatin1String(objectName)) : nullptr;
    }

    QString _currentView() const
    {
        return _window->property("currentView").toString();
    }

    // A click in the middle of the item, as the operator makes it (who
    // first scrolls it into sight where it lies in a scroll area).
    void _clickOn(const char* objectName)
    {
        QQuickItem* item = _item(objectName);
        QVERIFY2(item, objectName);
        VntQmlTest::scrollIntoView(item);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    void _typeInto(const char* objectName, const char* text)
    {
        QQuickItem* item = _item(objectName);
        QVERIFY2(item, objectName);
        item->forceActiveFocus();
        QTRY_VERIFY(item->hasActiveFocus());
        for (const char* c = text; *c; c++) {
            QTest::keyClick(_window, *c);
        }
    }

    bool _invoke(const char* function)
    {
        return QMetaObject::invokeMethod(_window, function);
    }

    static bool _near(QRgb a, QRgb b, int tolerance)
    {
        return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
            && qAbs(qBlue(a) - qBlue(b)) <= tolerance;
    }

    // Points of ffmpeg's testsrc at size whose 9 x 9 neighbourhood has one
    // colour in several of its pictures, with that colour.
    static void _stillPatternPoints(const QSize& size, QList<QPoint>& points, QList<QRgb>& colours)
    {
        // The counter grows by a digit at 10 s and at 100 s of the stream and
        // then covers bars that were still before: a slow run (the sanitized
        // build) checks pictures sent long after the first second, so the
        // pictures just past those times count too.
        const int pictures = 6;
        QProcess ffmpeg;
        ffmpeg.start(VideoSender::ffmpeg(),
                     { "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                       QStringLiteral("testsrc=size=%1x%2:rate=25").arg(size.width()).arg(size.height()), "-vf",
                       "select='eq(n\\,0)+eq(n\\,9)+eq(n\\,18)+eq(n\\,31)+eq(n\\,251)+eq(n\\,2501)'", "-vsync", "0", "-frames:v",
                       QString::number(pictures), "-f", "rawvideo", "-pix_fmt", "rgb24", "-" });
        QVERIFY(ffmpeg.waitForFinished(kVntWaitMs));
        const QByteArray data = ffmpeg.readAllStandardOutput();
        const int bytes = size.width() * size.height() * 3;
        QCOMPARE(data.size(), bytes * pictures);
        auto rgbAt = [&](int picture, int x, int y) {
            const auto* p = reinterpret_cast<const uchar*>(data.constData()) + picture * bytes + (y * size.width() + x) * 3;
            return qRgb(p[0], p[1], p[2]);
        };
        for (int y = 4; y < size.height() - 4; y += 6) {
            for (int x = 4; x < size.width() - 4; x += 6) {
                const QRgb centre = rgbAt(0, x, y);
                bool still = true;
                for (int picture = 0; picture < pictures && still; ++picture) {
                    for (int dy = -4; dy <= 4 && still; ++dy) {
                        for (int dx = -4; dx <= 4 && still; ++dx) {
                            still = _near(rgbAt(picture, x + dx, y + dy), centre, 8);
                        }
                    }
                }
                if (still) {
                    points << QPoint(x, y);
                    colours << centre;
                }
            }
        }
    }

    // Runs one row of this class in a program of its own with the other
    // scene graph (and an own home), and takes over its verdict.
    void _runRowInOwnProgram(const QString& function, const QString& sceneGraph)
    {
        if (qEnvironmentVariableIsSet("VNT_TEST_SCENE_GRAPH")) {
            QFAIL("the program for one scene graph was asked for another");
        }
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VNT_TEST_SCENE_GRAPH"), sceneGraph);
        for (const char* name : { "HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "VNT_TEST_HOME" }) {
            env.insert(QString::fromLatin1(name), home.path());
        }
        env.insert(QStringLiteral("VNT_TEST_CLASS"), QStringLiteral("MainWindowTest"));
        QString program = QCoreApplication::applicationFilePath();
        QStringList args{ function };
        if (sceneGraph == QLatin1String("software")) {
            env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        } else {
            // OpenGL, on the offscreen platform through GLX (Mesa's llvmpipe
            // on a virtual display): it needs an X display.
            env.remove(QStringLiteral("QT_QUICK_BACKEND"));
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            QStringList preload;
            if (vntSanitizedBuild()) {
                // Not llvmpipe in the sanitized build: it compiles its shaders with
                // LLVM, whose JIT hands their unwind tables to libgcc. The
                // sanitizer unwinds the stack of every allocation through libgcc,
                // and libgcc allocates while it holds its table lock the first
                // time it sorts such tables: the render thread then waits for its
                // own lock, and the window for the render thread. Softpipe, Mesa's
                // rasteriser without a compiler, draws the same OpenGL.
                env.insert(QStringLiteral("GALLIUM_DRIVER"), QStringLiteral("softpipe"));
                // The driver stays loaded to the end, as in the screenshot runs:
                // the display's close unloads it with the globals that point to
                // its allocations, which the leak checker would then report.
                const QString driver = qEnvironmentVariable("VNT_MESA_SOFTWARE_DRIVER");
                if (!driver.isEmpty()) {
                    preload = QStringList{ QStringLiteral("env"), QStringLiteral("LD_PRELOAD=") + driver };
                }
            }
            if (qEnvironmentVariableIsEmpty("DISPLAY")) {
                const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
                if (xvfbRun.isEmpty()) {
                    VNT_SKIP_WITHOUT_PEER("OpenGL scene graph not tried: no X display for OpenGL and no xvfb-run (Debian package xvfb)");
                }
                // xvfb-run without the server or xauth gives the row no display,
                // and its program would only find no OpenGL.
                if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
                    VNT_SKIP_WITHOUT_PEER("OpenGL scene graph not tried: no X display for OpenGL and no Xvfb (Debian package xvfb)");
                }
                if (QStandardPaths::findExecutable(QStringLiteral("xauth")).isEmpty()) {
                    VNT_SKIP_WITHOUT_PEER("OpenGL scene graph not tried: no X display for OpenGL and no xauth (Debian package xauth) for xvfb-run");
                }
                // The preload goes to the row's program, not to the X server.
                args = QStringList{ "-a", "-s", "-screen 0 1600x1000x24" } + preload + QStringList{ program } + args;
                program = xvfbRun;
            } else if (!preload.isEmpty()) {
                args = preload.mid(1) + QStringList{ program } + args;
                program = preload.first();
            }
        }
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(program, args);
        if (!child.waitForFinished(240000)) {
            killProcessTree(child.processId());
            child.waitForFinished(10000);
            QFAIL(qPrintable(QStringLiteral("the other scene graph's program did not finish within 240 s:\n")
                             + QString::fromLocal8Bit(child.readAll()).right(3000)));
        }
        const QString output = QString::fromLocal8Bit(child.readAll());
        const QString row = QString::fromLatin1(QTest::currentDataTag());
        const QString tag = QStringLiteral("MainWindowTest::flyViewPlaysLiveStream(%1)").arg(row);
        const QRegularExpression skipped(QStringLiteral("SKIP   : MainWindowTest::(initTestCase\\(\\)|flyViewPlaysLiveStream\\(%1\\)) (.*)")
                                             .arg(QRegularExpression::escape(row)));
        const QRegularExpressionMatch skip = skipped.match(output);
        if (skip.hasMatch()) {
            QSKIP(qPrintable(QStringLiteral("%1 scene graph: %2").arg(sceneGraph, skip.captured(2).trimmed())));   // the row's own program decided (a missing peer fails there under CI)
        }
        // The verdict lines first: the decoder's messages may fill the tail.
        QStringList verdicts;
        for (const QString& line : output.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("FAIL!")) || line.contains(QLatin1String("Sanitizer"))) {
                verdicts << line;
            }
        }
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
                     && output.contains(QStringLiteral("PASS   : ") + tag),
                 qPrintable(QStringLiteral("%1 scene graph, in a program of its own:\n").arg(sceneGraph)
                            + verdicts.join(QLatin1Char('\n')) + QStringLiteral("\n") + output.right(6000)));
        const QRegularExpressionMatch renderer = QRegularExpression(QStringLiteral("OpenGL scene graph, renderer (.*)")).match(output);
        qInfo().noquote() << "passed in a program of its own:" << tag << (renderer.hasMatch() ? renderer.captured(1) : QString());
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        // The program of one scene graph's row (see flyViewPlaysLiveStream).
        const QByteArray sceneGraph = qgetenv("VNT_TEST_SCENE_GRAPH");
        if (sceneGraph == "opengl") {
            const QString renderer = VntSceneGraphChoice::openGLRenderer();
            if (renderer.isEmpty()) {
                QSKIP(qPrintable(QStringLiteral("no OpenGL on the platform %1 (DISPLAY \"%2\")")
                                     .arg(QGuiApplication::platformName(), qEnvironmentVariable("DISPLAY"))));   // the machine's driver, not a peer
            }
            qInfo().noquote() << "OpenGL scene graph, renderer" << renderer;
        }
        VntTestApp::captureConsole();
        previousHandler = qInstallMessageHandler(collectWarnings);
        VntTestApp::startUserInterface();
        _window = qobject_cast<QQuickWindow*>(VntTestApp::mainWindow());
        QVERIFY(_window);
        if (!sceneGraph.isEmpty()) {
            const bool software = _window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
            QCOMPARE(software ? QByteArray("software") : QByteArray("opengl"), sceneGraph);
        }
        QVERIFY(QTest::qWaitForWindowExposed(_window) || QGuiApplication::platformName() == QLatin1String("offscreen"));
    }

    void cleanupTestCase()
    {
        qInstallMessageHandler(previousHandler);
        VntTestApp::releaseConsole();
    }

    void loadsWithoutWarnings()
    {
        QTest::qWait(200);
        QVERIFY2(stationQmlWarnings().isEmpty(), qPrintable(stationQmlWarnings().join('\n')));
        QCOMPARE(_currentView(), QStringLiteral("fly"));
        // The views not shown cost nothing at start-up: each is loaded when
        // first opened (connectedVehicleBecomesActive opens them).
        for (const char* loader : { "planViewLoader", "setupViewLoader", "settingsViewLoader", "analyzeViewLoader" }) {
            QQuickItem* item = _item(loader);
            QVERIFY2(item, loader);
            QVERIFY2(item->property("item").value<QObject*>() == nullptr, loader);
        }
    }

    void flyViewHasMap()
    {
        QTRY_VERIFY(_item("flightMap") != nullptr);
        QQuickItem* map = _item("flightMap");
        QVERIFY(map->isVisible());
        QVERIFY(map->width() > 0 && map->height() > 0);
    }

    void connectedVehicleBecomesActive()
    {
        StationFixture station;
        SharedLinkInterfacePtr link = station.connectUdpLink();
        QVERIFY(link);
        auto sim = StationFixture::simulatedVehicle(link, 7);
        QVERIFY(sim);
        sim->startHeartbeats(200);
        QVERIFY(station.waitForVehicle(7));

        QTRY_VERIFY(_window->property("activeVehicle").value<QObject*>() != nullptr);
        QTRY_COMPARE(_item("vehicleStatus")->property("text").toString(), QStringLiteral("Vehicle 7"));

        // Every view loads with the vehicle connected.
        const struct { const char* function; const char* view; const char* loader; } views[] = {
            { "showPlanView",     "plan",     "planViewLoader" },
            { "showSetupView",    "setup",    "setupViewLoader" },
            { "showSettingsView", "settings", "settingsViewLoader" },
            { "showAnalyzeView",  "analyze",  "analyzeViewLoader" },
        };
        for (const auto& view : views) {
            QVERIFY(_invoke(view.function));
            QCOMPARE(_currentView(), QString::fromLatin1(view.view));
            QQuickItem* loader = _item(view.loader);
            QVERIFY2(loader, view.loader);
            QTRY_VERIFY(loader->property("item").value<QObject*>() != nullptr);
            QVERIFY(loader->isVisible());
        }
        // The setup view of a PX4-type vehicle opens on its summary.
        QVERIFY(_invoke("showSetupView"));
        QVERIFY(_item("summaryButton") && _item("summaryButton")->property("checked").toBool());
        QVERIFY(_item("posSensorsBox"));

        QVERIFY(_invoke("showFlyView"));
        QCOMPARE(_currentView(), QStringLiteral("fly"));
        QVERIFY(_item("flightMap")->isVisible());

        sim->stopHeartbeats();
        QTest::qWait(200);
        QVERIFY2(stationQmlWarnings().isEmpty(), qPrintable(stationQmlWarnings().join('\n')));
    }

    // A connected vehicle brings up the telemetry bar with its value grid and
    // the instrument panel, both showing the vehicle's facts.
    void flyViewShowsValueGridAndInstruments()
    {
        QVERIFY(_invoke("showFlyView"));
        QVERIFY(!_item("telemetryBar"));
        QVERIFY(!_item("instrumentPanel")->isVisible());

        StationFixture station;
        SharedLinkInterfacePtr link = station.connectUdpLink();
        QVERIFY(link);
        auto sim = StationFixture::simulatedVehicle(link, 9);
        QVERIFY(sim);
        sim->startHeartbeats(200);
        Vehicle* vehicle = station.waitForVehicle(9);
        QVERIFY(vehicle);

        QTRY_VERIFY(_item("telemetryBar") && _item("telemetryBar")->isVisible());
        QVERIFY(_item("instrumentPanel")->isVisible());
        QQuickItem* cells = _item("valueCells");
        QVERIFY(cells);
        QTRY_VERIFY(cells->width() > 0 && cells->height() > 0);

        // The default grid's first cell shows the relative altitude with its units.
        vehicle->altitudeRelative()->setRawValue(12.3);
        QTRY_VERIFY(_find(cells, QStringLiteral("cellValue"))
                                     && _find(cells, QStringLiteral("cellValue"))->property("text").toString().startsWith(QLatin1String("12.3")));

        // Unlocked, a cell opens its editor, which offers the vehicle's facts
        // and the range editors.
        QQuickItem* grid = _item("telemetryGrid");
        QVERIFY(grid);
        grid->setProperty("settingsUnlocked", true);
        // (A click on the cell does this; the Quick tests click. Here the
        // station's own message dialogs may cover the window at any time.)
        QObject* firstCell = _find(cells, QStringLiteral("cellValue"))->parentItem()->property("instrumentValueData").value<QObject*>();
        QVERIFY(firstCell);
        QVERIFY(QMetaObject::invokeMethod(grid, "_openEditor", Q_ARG(QVariant, QVariant::fromValue(firstCell))));
        QTRY_VERIFY(_item("editGrid") && _item("editGrid")->isVisible());
        QObject* cell = _item("editGrid")->parentItem()->property("instrumentValueData").value<QObject*>();
        QVERIFY(cell);
        QCOMPARE(cell->property("factName").toString(), QStringLiteral("AltitudeRelative"));
        QVERIFY(_item("factGroupCombo")->property("count").toInt() > 1);
        for (int rangeType : { 1, 2, 3, 0 }) {
            cell->setProperty("rangeType", rangeType);
            QTest::qWait(50);
            QCOMPARE(_item("rangeLoader")->property("item").value<QObject*>() != nullptr, rangeType != 0);
        }
        QPointer<QQuickItem> editor = _item("editGrid")->parentItem();
        QVERIFY(QMetaObject::invokeMethod(editor, "hideDialog"));
        QTRY_VERIFY(editor.isNull());
        grid->setProperty("settingsUnlocked", false);

        vehicle->heading()->setRawValue(7.6);
        QQuickItem* compass = _item("compassWidget");
        QVERIFY(compass);
        QTRY_COMPARE(_find(compass, QStringLiteral("headingText"))->property("text").toString(), QStringLiteral("008"));

        // Under an X server, a picture of the fly view with its vehicle for review.
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            const QString folder = qEnvironmentVariable("VNT_TEST_ARTEFACTS", QDir::currentPath());
            QVERIFY(QDir().mkpath(folder));
            QTest::qWait(300);
            QVERIFY(_window->grabWindow().save(QDir(folder).filePath(QStringLiteral("FlyView-Vehicle.png"))));
        }

        sim->stopHeartbeats();
        QTest::qWait(200);
        QVERIFY2(stationQmlWarnings().isEmpty(), qPrintable(stationQmlWarnings().join('\n')));
    }

    // A live stream from Debian's ffmpeg (testsrc's colour bars, H.264 in
    // MPEG-TS over loopback UDP, no GPU here) plays in the fly view: the
    // software decoding is announced, the main video panel shows, and what it
    // draws is the pattern sent, at the video settings' aspect ratio, under
    // both scene graphs. The scene graph is chosen once per process: the row
    // of the other one runs in a program of its own (the OpenGL one needs an X
    // display; without one and without xvfb-run it says so and skips).
    //
    // The RTSP rows: an RTSP camera that cuts each picture into eight slices
    // and repeats its parameter sets before every slice of a key picture
    // (GStreamer's RTSP server passing on x264's sliced output).
    void flyViewPlaysLiveStream_data()
    {
        QTest::addColumn<QString>("sceneGraph");
        QTest::addColumn<bool>("rtsp");
        QTest::newRow("software") << QStringLiteral("software") << false;
        QTest::newRow("opengl") << QStringLiteral("opengl") << false;
        QTest::newRow("software, RTSP sliced") << QStringLiteral("software") << true;
        QTest::newRow("opengl, RTSP sliced") << QStringLiteral("opengl") << true;
    }

    void flyViewPlaysLiveStream()
    {
        QFETCH(QString, sceneGraph);
        QFETCH(bool, rtsp);
        if (VideoSender::ffmpeg().isEmpty()) {
            VNT_SKIP_WITHOUT_PEER("ffmpeg is not installed (Debian package ffmpeg): no stream for the fly view");
        }
        const QString rtspMissing = rtsp ? RtspTestServer::missing() : QString();
        if (!rtspMissing.isEmpty()) {
            VNT_SKIP_WITHOUT_PEER(qPrintable(rtspMissing));
        }
        const QString running = _window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software
                                    ? QStringLiteral("software") : QStringLiteral("opengl");
        if (sceneGraph != running) {
            _runRowInOwnProgram(QStringLiteral("flyViewPlaysLiveStream:") + QString::fromLatin1(QTest::currentDataTag()),
                                sceneGraph);
            return;
        }

        // The pattern as ffmpeg draws it: points whose neighbourhood has one
        // colour in every picture (not the moving gradient or the counter).
        const QSize patternSize(320, 240);
        QList<QPoint> points;
        QList<QRgb>   colours;
        _stillPatternPoints(patternSize, points, colours);
        QVERIFY2(points.size() > 100, qPrintable(QString::number(points.size())));

        QVERIFY(_invoke("showFlyView"));
        const quint16 port = VideoSender::freeUdpPort();
        QString url = QStringLiteral("udp://127.0.0.1:%1").arg(port);
        RtspTestServer server;
        QStringList encoder = VideoSender::h264();
        if (rtsp) {
            QVERIFY(server.start({ QStringLiteral("relay"), QString::number(port), QStringLiteral("h264") }));
            encoder << QStringLiteral("-threads") << QStringLiteral("8");
        }
        VideoSender sender;
        QVERIFY(sender.start(QStringList{ "-hide_banner", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                                          QStringLiteral("testsrc=size=320x240:rate=25") }
                             << encoder << QStringLiteral("-f") << (rtsp ? QStringLiteral("rtp") : QStringLiteral("mpegts"))
                             << (rtsp ? QStringLiteral("rtp://127.0.0.1:%1").arg(port) : url)));
        if (rtsp) {
            url = server.url();
        }
        VideoSettings* video = vntApp()->toolbox()->settingsManager()->videoSettings();
        video->aspectRatio()->setRawValue(16.0 / 9);
        video->mainUrl()->setRawValue(url);
        video->videoSource()->setRawValue(video->customVideoSource());

        QTRY_VERIFY_WITH_TIMEOUT(_window->property("indicatorMessage").toString()
                                     == QStringLiteral("Video 0 h264 no hardware decode device found! Using CPU software decode"),
                                 kVntWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(_item("mainVideoOutput") && _item("mainVideoOutput")->isVisible(), kVntWaitMs);
        QQuickItem* output = _item("mainVideoOutput");
        QTRY_COMPARE_WITH_TIMEOUT(output->property("sourceRect").toRectF().size(), QSizeF(320, 240), kVntWaitMs);
        QVERIFY(output->width() > 0 && output->height() > 0);
        QVERIFY(!_item("sideVideoOutput")->isVisible());

        for (const double ratio : { 16.0 / 9, 4.0 / 3 }) {
            video->aspectRatio()->setRawValue(ratio);
            QTRY_VERIFY(qAbs(output->property("aspectRatio").toDouble() - ratio) < 0.001);
            const QRectF content = output->property("contentRect").toRectF();
            QVERIFY2(qAbs(content.width() / content.height() - ratio) < 0.02,
                     qPrintable(QStringLiteral("%1 x %2").arg(content.width()).arg(content.height())));
            // New pictures keep coming and are drawn (the window draws them
            // itself where it is exposed; a grab draws the newest otherwise).
            const quint64 drawnBefore = output->property("framesDrawn").toULongLong();
            QImage shown;
            QTRY_VERIFY_WITH_TIMEOUT((shown = VntPixelChecks::grabItem(output),
                                      output->property("framesDrawn").toULongLong() >= drawnBefore + 3),
                                     kVntWaitMs);
            QVERIFY(!shown.isNull());
            const qreal scale = shown.width() / output->width();
            int wrong = 0;
            QStringList wrongPoints;
            for (int i = 0; i < points.size(); ++i) {
                const QPointF at(content.x() + (points[i].x() + 0.5) * content.width() / patternSize.width(),
                                 content.y() + (points[i].y() + 0.5) * content.height() / patternSize.height());
                const QRgb drawn = shown.pixel((at * scale).toPoint());
                if (!_near(drawn, colours[i], 48)) {
                    ++wrong;
                    if (wrongPoints.size() < 10) {
                        wrongPoints << QStringLiteral("(%1,%2): %3 for %4").arg(points[i].x()).arg(points[i].y())
                                           .arg(QColor(drawn).name(), QColor(colours[i]).name());
                    }
                }
            }
            // A few points may meet a coding artefact; a black or misplaced picture misses most.
            QVERIFY2(wrong * 50 <= points.size(),
                     qPrintable(QStringLiteral("%1 of %2 points differ: ").arg(wrong).arg(points.size()) + wrongPoints.join("; ")));
        }

        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            const QString folder = qEnvironmentVariable("VNT_TEST_ARTEFACTS", QDir::currentPath());
            QVERIFY(QDir().mkpath(folder));
            QTest::qWait(500);
            QVERIFY(_window->grabWindow().save(
                QDir(folder).filePath(rtsp ? QStringLiteral("FlyView-Video-RTSP.png") : QStringLiteral("FlyView-Video.png"))));
        }

        // The stream gone and the source off: the panel goes.
        sender.kill();
        video->videoSource()->setRawValue(video->disabledVideoSource());
        video->aspectRatio()->setRawValue(video->aspectRatio()->rawDefaultValue());
        QTRY_VERIFY_WITH_TIMEOUT(!_item("mainVideoOutput")->isVisible(), kVntWaitMs);
        QVERIFY2(stationQmlWarnings().isEmpty(), qPrintable(stationQmlWarnings().join('\n')));
    }

    // The tool bar's buttons switch views as a click does.
    void toolBarButtonsSwitchViews()
    {
        for (const char* name : { "plan", "settings", "fly" }) {
            QQuickItem* button = _item(QByteArray("viewButton_").append(name).constData());
            QVERIFY2(button, name);
            QVERIFY(QMetaObject::invokeMethod(button, "clicked"));
            QCOMPARE(_currentView(), QString::fromLatin1(name));
            QVERIFY(button->property("checked").toBool());
        }
    }

    void applicationMessagesAreShown()
    {
        QObject* dialog = _window->findChild<QObject*>(QStringLiteral("messageDialog"));
        QVERIFY(dialog);
        // Earlier tests may have left messages: count from here.
        auto messageCount = [this]() {
            static const QRegularExpression number(QStringLiteral("\\((\\d+)\\)"));
            return number.match(_item("messagesButton")->property("text").toString()).captured(1).toInt();
        };
        const int before = messageCount();
        vntApp()->showAppMessage(QStringLiteral("<b>not bold</b> from the station"), QStringLiteral("Title"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(messageCount(), before + 1);
        QVERIFY(QMetaObject::invokeMethod(dialog, "close"));

        vntApp()->showCriticalVehicleMessage(QStringLiteral("Vehicle is on fire"));
        QTRY_VERIFY(_item("criticalMessageBanner")->isVisible());
        QCOMPARE(_window->property("criticalVehicleMessage").toString(), QStringLiteral("Vehicle is on fire"));
    }

    // A vehicle repeats its critical texts, often two in turn: a copy only
    // counts. Its line in the notices takes the count and moves to the end;
    // the banner shows the count while it shows that text, but goes at its
    // usual time after the text first came and does not come back for a
    // copy. A text after a quiet repeat window is news again.
    void criticalBannerCountsRepeats()
    {
        QQmlEngine* engine = qmlEngine(_window);
        QVERIFY(engine);
        FakeClock clock;
        QQmlEngine::setObjectOwnership(&clock, QQmlEngine::CppOwnership);
        const QVariant realClock = _window->property("_now");
        const QJSValue fake = engine->evaluate(QStringLiteral("(function(clock) { return function() { return clock.now } })"))
                                  .call({ engine->newQObject(&clock) });
        QVERIFY(fake.isCallable());
        QVERIFY(_window->setProperty("_now", QVariant::fromValue(fake)));
        struct Restore {
            QQuickWindow* window;
            QVariant      clock;
            ~Restore()
            {
                window->setProperty("_now", clock);
                window->setProperty("criticalVehicleMessage", QString());
            }
        } restore{ _window, realClock };

        const int showMs = _window->property("criticalMessageShowMs").toInt();
        const int windowMs = _window->property("criticalRepeatWindowMs").toInt();
        QCOMPARE(showMs, 15000);
        QCOMPARE(windowMs, 60000);
        QQuickItem* banner = _item("criticalMessageBanner");
        QQuickItem* bannerText = _item("criticalMessageText");
        QObject* timer = _window->findChild<QObject*>(QStringLiteral("criticalMessageTimer"));
        QObject* list = _window->findChild<QObject*>(QStringLiteral("messageList"));
        QVERIFY(banner && bannerText && timer && list);
        QObject* model = list->property("model").value<QObject*>();
        QVERIFY(model);
        const auto lines = [model]() {
            QStringList texts;
            const int count = model->property("count").toInt();
            for (int i = 0; i < count; i++) {
                QJSValue line;
                QMetaObject::invokeMethod(model, "get", Q_RETURN_ARG(QJSValue, line), Q_ARG(int, i));
                if (line.property(QStringLiteral("kind")).toString() == QLatin1String("critical")) {
                    texts << QStringLiteral("%1 x%2").arg(line.property(QStringLiteral("text")).toString())
                                 .arg(line.property(QStringLiteral("repeats")).toInt());
                }
            }
            return texts;
        };
        const auto shown = [&]() { return banner->isVisible() ? bannerText->property("text").toString() : QString(); };
        // The timer's turn: the banner's time is looked at with the clock's time.
        const auto timerFires = [&](double atMs) {
            clock.now = atMs;
            QVERIFY(QMetaObject::invokeMethod(timer, "triggered"));
        };

        const QString changed = QStringLiteral("Auto mission changed, restarted command");
        const QString crash = QStringLiteral("Crash: Disarming");
        const double start = 4.0e12;      // after every real time the notices hold
        clock.now = start;
        const QStringList before = lines();
        vntApp()->showCriticalVehicleMessage(changed);
        QCOMPARE(shown(), changed);
        QVERIFY(timer->property("running").toBool());
        QCOMPARE(timer->property("interval").toInt(), showMs);

        // Another text takes the banner, at its full time.
        clock.now = start + 1000;
        vntApp()->showCriticalVehicleMessage(crash);
        QCOMPARE(shown(), crash);
        QCOMPARE(lines(), (before + QStringList{ changed + " x1", crash + " x1" }));

        // The two in turn, 2 s apart: each copy counts, the banner counts
        // its own text's copies and keeps the other text.
        for (int i = 1; i <= 6; i++) {
            clock.now = start + 1000 + 2000 * i;
            vntApp()->showCriticalVehicleMessage(changed);
            QCOMPARE(shown(), crash + (i > 1 ? QStringLiteral(" (\u00d7%1)").arg(i) : QString()));
            clock.now += 10;
            vntApp()->showCriticalVehicleMessage(crash);
            QCOMPARE(shown(), crash + QStringLiteral(" (\u00d7%1)").arg(i + 1));
            QCOMPARE(lines(), (before + QStringList{ changed + QStringLiteral(" x%1").arg(i + 1), crash + QStringLiteral(" x%1").arg(i + 1) }));
        }

        // Its time counts from the text's first copy, not from the last one.
        timerFires(start + 1000 + showMs - 1);
        QCOMPARE(shown(), crash + QStringLiteral(" (\u00d77)"));
        QVERIFY(timer->property("running").toBool());
        QVERIFY(timer->property("interval").toInt() <= 1);
        timerFires(start + 1000 + showMs);
        QCOMPARE(shown(), QString());
        QVERIFY(!banner->isVisible());

        // Later copies within the window only count; the banner stays away.
        clock.now = start + 1000 + showMs + 5000;
        vntApp()->showCriticalVehicleMessage(crash);
        vntApp()->showCriticalVehicleMessage(changed);
        QCOMPARE(shown(), QString());
        QCOMPARE(lines(), (before + QStringList{ crash + " x8", changed + " x8" }));

        // After a quiet window the text is news: a line and the banner again.
        clock.now += windowMs + 1;
        vntApp()->showCriticalVehicleMessage(changed);
        QCOMPARE(shown(), changed);
        QCOMPARE(lines(), (before + QStringList{ crash + " x8", changed + " x8", changed + " x1" }));
        // A click puts it away before its time.
        _clickOn("criticalMessageBanner");
        QTRY_VERIFY(!banner->isVisible());
    }

    // While the banner shows, the view takes the rest of the window below
    // it; without it, the whole window again.
    void criticalBannerHasItsOwnBand()
    {
        QQuickItem* banner = _item("criticalMessageBanner");
        QQuickItem* views = _item("viewStack");
        QVERIFY(banner && views);
        const double top = views->mapToScene(QPointF(0, 0)).y();
        vntApp()->showCriticalVehicleMessage(QStringLiteral("Band check %1").arg(QDateTime::currentMSecsSinceEpoch()));
        QTRY_VERIFY(banner->isVisible() && banner->height() > 0);
        const QRectF band = banner->mapRectToScene(QRectF(0, 0, banner->width(), banner->height()));
        QTRY_COMPARE(views->mapToScene(QPointF(0, 0)).y(), band.bottom());
        // The window's content area below the tool bar, shared by the two.
        QQuickItem* content = views->parentItem();
        QCOMPARE(banner->parentItem(), content);
        QCOMPARE(banner->width(), content->width());
        QCOMPARE(views->height() + banner->height(), content->height());
        _window->setProperty("criticalVehicleMessage", QString());
        QTRY_COMPARE(views->mapToScene(QPointF(0, 0)).y(), top);
    }

    // Pages open their dialogs through the main window.
    void popupDialogFromComponent()
    {
        QQmlComponent component(qmlEngine(_window));
        component.setData("import QtQuick 2.15\n"
                          "import QtQuick.Controls 2.15\n"
                          "import Vantora.Controls 1.0\n"
                          "VntPopupDialog { property string note; title: note; buttons: Dialog.Ok | Dialog.Cancel;"
                          " width: 100; height: 40 }\n",
                          QUrl(QStringLiteral("qrc:/qml/DialogSnippet.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        QVariant dialog;
        QVariantMap properties { { "note", "Hello" } };
        QVERIFY(QMetaObject::invokeMethod(_window, "showPopupDialogFromComponent", Q_RETURN_ARG(QVariant, dialog),
                                          Q_ARG(QVariant, QVariant::fromValue(&component)), Q_ARG(QVariant, properties)));
        QObject* frame = dialog.value<QObject*>();
        QVERIFY(frame);
        QTRY_VERIFY(frame->property("opened").toBool());
        QCOMPARE(frame->findChild<QObject*>(QStringLiteral("dialogTitle"))->property("text").toString(), QStringLiteral("Hello"));
        QPointer<QObject> guard(frame);
        QVERIFY(QMetaObject::invokeMethod(frame, "close"));
        QTRY_VERIFY(guard.isNull());
    }

    // The tool bar's account button opens the login pop-up on the toolbox's
    // account service; the service's messages show in the pop-up.
    void loginPopup()
    {
        UserDataManerger* manager = vntApp()->toolbox()->userDataManerger();
        QVERIFY(manager);
        QQuickItem* button = _item("accountButton");
        QVERIFY(button);
        QCOMPARE(button->property("text").toString(), QStringLiteral("Login"));
        QVariant page;
        QVERIFY(QMetaObject::invokeMethod(_window, "showLoginPopupComponent", Q_RETURN_ARG(QVariant, page)));
        QPointer<QObject> popup(page.value<QObject*>());
        QVERIFY(popup);
        QTRY_VERIFY(popup->property("opened").toBool());
        QCOMPARE(popup->property("manager").value<QObject*>(), static_cast<QObject*>(manager));
        QCOMPARE(_item("loginButton")->property("text").toString(), QStringLiteral("Login"));
        // No account server set: not connected, the dot is red.
        QCOMPARE(_item("connectionDot")->property("color").value<QColor>(), QColor(Qt::red));
        QVERIFY(!_item("loggedInLabel")->isVisible());

        emit manager->showErrorMsg(QStringLiteral("Error: login fail!"));
        QTRY_COMPARE(_item("loginMessageText")->property("text").toString(), QStringLiteral("Error: login fail!"));
        manager->setIsLogin(true);
        QCOMPARE(_item("loginButton")->property("text").toString(), QStringLiteral("Logout"));
        QVERIFY(_item("loggedInLabel")->isVisible());
        QCOMPARE(button->property("text").toString(), QStringLiteral("Logged in"));
        manager->setIsLogin(false);
        QCOMPARE(_item("loginMessageImage")->property("source").toUrl().path(), QStringLiteral("/res/cross-red.svg"));
        emit manager->showSuccesMsg(QStringLiteral("login success"));
        QTRY_COMPARE(_item("loginMessageText")->property("text").toString(), QStringLiteral("login success"));
        QCOMPARE(_item("loginMessageImage")->property("source").toUrl().path(), QStringLiteral("/res/tick-green.svg"));

        // What the operator types reaches the profiles without leaving the
        // field first; with no server the login still answers.
        _typeInto("accountField", "abc");
        _typeInto("passwordField", "Zq9pass7");
        _clickOn("loginButton");
        QCOMPARE(manager->loginUser()->account(), QStringLiteral("abc"));
        QCOMPARE(manager->loginUser()->key(), QStringLiteral("Zq9pass7"));
        QTRY_COMPARE(_item("loginMessageText")->property("text").toString(), QStringLiteral("Error: login fail!"));

        _typeInto("registerNameField", "Li Lei");
        _typeInto("registerPhoneField", "1380013800");
        QCOMPARE(manager->registerUser()->nameUser(), QStringLiteral("Li Lei"));
        QCOMPARE(manager->registerUser()->phoneNumber(), QStringLiteral("1380013800"));
        _clickOn("sendCodeButton");
        QTRY_COMPARE(_item("loginMessageText")->property("text").toString(), QStringLiteral("Error: phone number is not correct"));
        // The button counts down until the service lets it send again.
        QVERIFY(!_item("sendCodeButton")->isEnabled());
        QVERIFY(_item("sendCodeButton")->property("text").toString().startsWith(QStringLiteral("send verification msg (")));
        emit manager->resetVerfiyCodeSend();
        QTRY_VERIFY(_item("sendCodeButton")->isEnabled());
        QCOMPARE(_item("sendCodeButton")->property("text").toString(), QStringLiteral("send verification msg"));

        // Licence type and work category count their choices from 1.
        QCOMPARE(_item("pilotTypeCombo")->property("currentText").toString(), QStringLiteral("multiRotor"));
        QCOMPARE(_item("workCategoryCombo")->property("currentText").toString(), QStringLiteral("training"));
        manager->registerUser()->setPilotLicenseType(4);
        manager->registerUser()->setWorkCategory(8);
        QCOMPARE(_item("pilotTypeCombo")->property("currentText").toString(), QStringLiteral("boats/cars"));
        QCOMPARE(_item("workCategoryCombo")->property("currentText").toString(), QStringLiteral("emergency"));

        // The page's own checks of the new password, once the slider confirms.
        const struct { const char* password; const char* confirm; const char* message; } checks[] = {
            { "12345",  "12345",  "Error: The password length must be greater than 5" },
            { "123456", "123457", "Error: Password confirm failed! Please re-enter password" },
            { "123456", "123456", "Error: verification code is not correct" },
        };
        for (const auto& check : checks) {
            QVERIFY(!_item("registerButton")->isEnabled());
            _item("confirmSlider")->setProperty("value", 1.0);
            QVERIFY(_item("registerButton")->isEnabled());
            _item("registerPasswordField")->setProperty("text", QString::fromLatin1(check.password));
            _item("registerConfirmField")->setProperty("text", QString::fromLatin1(check.confirm));
            _clickOn("registerButton");
            QTRY_COMPARE(_item("loginMessageText")->property("text").toString(), QString::fromLatin1(check.message));
        }
        QCOMPARE(manager->registerUser()->key(), QStringLiteral("123456"));
        manager->loginUser()->resetUserDataAll();
        manager->registerUser()->resetUserDataAll();

        QVERIFY(QMetaObject::invokeMethod(popup, "close"));
        QTRY_VERIFY(popup.isNull());
        QVERIFY2(stationQmlWarnings().isEmpty(), qPrintable(stationQmlWarnings().join('\n')));
    }

    // The login pop-up in the smallest window and a desktop one: it lies
    // inside the window, and the registration form's last field and its
    // "Register" can be reached in the pop-up's scroll area by the wheel, by
    // a drag and by Tab (which also reaches "Register"), and lie in sight
    // once reached; in the large window they are in sight without a scroll.
    void loginFormsReachable_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1024x600") << QSize(1024, 600);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
    }

    void loginFormsReachable()
    {
        QFETCH(QSize, size);
        UserDataManerger* manager = vntApp()->toolbox()->userDataManerger();
        QVERIFY(manager);
        struct Restore {
            QQuickWindow*      window;
            QSize              size;
            UserDataManerger*  manager;
            QPointer<QObject>  popup;
            ~Restore()
            {
                // Gone before the next row looks for its items.
                if (popup) {
                    QMetaObject::invokeMethod(popup, "close");
                    (void)QTest::qWaitFor([this]() { return popup.isNull(); }, kVntWaitMs);
                }
                manager->registerUser()->resetUserDataAll();
                manager->setVerificationCode(QString());
                window->resize(size);
            }
        } restore{ _window, _window->size(), manager, nullptr };
        _window->resize(size);
        QTRY_COMPARE(_window->size(), size);
        // Tab goes where the window's keyboard goes: the operator's window has it.
        _window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(_window, kVntWaitMs));

        QVariant page;
        QVERIFY(QMetaObject::invokeMethod(_window, "showLoginPopupComponent", Q_RETURN_ARG(QVariant, page)));
        restore.popup = page.value<QObject*>();
        QVERIFY(restore.popup);
        QTRY_VERIFY(restore.popup->property("opened").toBool());
        auto* background = restore.popup->property("background").value<QQuickItem*>();
        auto* content = restore.popup->property("contentItem").value<QQuickItem*>();
        QVERIFY(background && content);
        QQuickItem* code = _find(content, QStringLiteral("verificationCodeField"));
        QQuickItem* registerButton = _find(content, QStringLiteral("registerButton"));
        QVERIFY(code && registerButton);
        QVERIFY(VntQmlTest::waitUntilSettled(_window, background));
        // The scroll area the form lies in, if any.
        QQuickItem* scroll = registerButton->parentItem();
        while (scroll && !scroll->inherits("QQuickFlickable")) {
            scroll = scroll->parentItem();
        }

        const QRectF window(QPointF(0, 0), QSizeF(size));
        const QRectF popupRect = VntQmlTest::sceneRect(background);
        QVERIFY2(window.contains(popupRect), qPrintable(QStringLiteral("the pop-up covers %1,%2 %3 x %4 of a %5 x %6 window")
                                                             .arg(popupRect.x()).arg(popupRect.y()).arg(popupRect.width())
                                                             .arg(popupRect.height()).arg(size.width()).arg(size.height())));
        // In sight: inside the scroll area (which clips) and the window.
        const auto view = [&]() { return scroll ? VntQmlTest::sceneRect(scroll) : window; };
        const auto shown = [&](QQuickItem* item) {
            const QRectF rect = VntQmlTest::sceneRect(item);
            return item->isVisible() && view().contains(rect) && window.contains(rect);
        };
        const auto where = [&](QQuickItem* item) {
            const QRectF rect = VntQmlTest::sceneRect(item);
            return QStringLiteral("%1 at %2,%3 %4 x %5; in sight %6,%7 %8 x %9 (contentY %10 of %11)")
                .arg(item->objectName()).arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height())
                .arg(view().x()).arg(view().y()).arg(view().width()).arg(view().height())
                .arg(scroll ? scroll->property("contentY").toDouble() : 0).arg(scroll ? scroll->property("contentHeight").toDouble() : 0);
        };
        if (size.height() >= 1000) {
            // Room for all of it: in sight as it opens.
            QVERIFY2(shown(code), qPrintable(where(code)));
            QVERIFY2(shown(registerButton), qPrintable(where(registerButton)));
        }
        QVERIFY2(scroll || shown(registerButton), qPrintable(where(registerButton)));
        const double last = scroll ? scroll->property("contentHeight").toDouble() - scroll->height() : 0;
        if (last <= 0) {
            QVERIFY2(shown(code), qPrintable(where(code)));
            QVERIFY2(shown(registerButton), qPrintable(where(registerButton)));
        } else {
            QVERIFY2(!shown(registerButton), qPrintable(where(registerButton)));
        }
        const auto atTop = [&]() {
            if (scroll) {
                scroll->setProperty("contentY", 0.0);
                QCOMPARE(scroll->property("contentY").toDouble(), 0.0);
            }
        };

        // Where the form scrolls: the wheel turned over the pop-up, a step
        // at a time, each step's flick run to its end.
        if (last > 0) {
            const QPointF middle = view().center();
            for (int turn = 0; turn < 60 && !shown(registerButton); turn++) {
                QWheelEvent wheel(middle, _window->mapToGlobal(middle.toPoint()), QPoint(), QPoint(0, -120), Qt::NoButton,
                                  Qt::NoModifier, Qt::NoScrollPhase, false);
                wheel.setTimestamp(ulong(QDateTime::currentMSecsSinceEpoch() & 0x7fffffff));
                QGuiApplication::sendEvent(_window, &wheel);
                QTRY_VERIFY(!scroll->property("moving").toBool());
            }
            QVERIFY2(shown(registerButton), qPrintable(QStringLiteral("by the wheel: ") + where(registerButton)));
            QVERIFY2(shown(code), qPrintable(QStringLiteral("by the wheel: ") + where(code)));

            // Dragged up by the mouse, taken between the two forms (open
            // ground of the pop-up, no control under it).
            atTop();
            QQuickItem* loginButton = _find(content, QStringLiteral("loginButton"));
            QVERIFY(loginButton);
            const QRectF loginRect = VntQmlTest::sceneRect(loginButton);
            const QRectF codeRect = VntQmlTest::sceneRect(code);
            const double gap = (loginRect.right() + VntQmlTest::sceneRect(_find(content, QStringLiteral("registerNameField"))).left()) / 2;
            QVERIFY2(gap > loginRect.right() && gap < codeRect.left(), qPrintable(where(loginButton)));
            const QPoint from(int(gap), int(view().bottom() - 10));
            const QPoint to(from.x(), int(from.y() - last - 20));
            QTest::mousePress(_window, Qt::LeftButton, Qt::NoModifier, from);
            for (int step = 1; step <= 20; step++) {
                QTest::mouseMove(_window, from + (to - from) * step / 20);
            }
            QTest::mouseRelease(_window, Qt::LeftButton, Qt::NoModifier, to);
            QTRY_VERIFY(!scroll->property("moving").toBool());
            QVERIFY2(restore.popup && restore.popup->property("opened").toBool(), "the drag closed the pop-up");
            QVERIFY2(shown(registerButton), qPrintable(QStringLiteral("by a drag: ") + where(registerButton)));
        }

        // Tab from the phone field on: the slider (confirmed by the arrow
        // key), the verification code's field, then "Register", each in
        // sight as it takes the keyboard. A key reaches it.
        atTop();
        QQuickItem* phone = _find(content, QStringLiteral("registerPhoneField"));
        QQuickItem* slider = _find(content, QStringLiteral("confirmSlider"));
        QVERIFY(phone && shown(phone) && slider);
        QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, VntQmlTest::sceneRect(phone).center().toPoint());
        QTRY_VERIFY(phone->hasActiveFocus());
        for (int tab = 0; tab < 20 && !slider->hasActiveFocus(); tab++) {
            QTest::keyClick(_window, Qt::Key_Tab);
        }
        QVERIFY(slider->hasActiveFocus());
        QVERIFY2(shown(slider), qPrintable(QStringLiteral("by Tab: ") + where(slider)));
        for (int step = 0; step < 20 && !registerButton->isEnabled(); step++) {
            QTest::keyClick(_window, Qt::Key_Right);
        }
        QVERIFY(registerButton->isEnabled());
        QTest::keyClick(_window, Qt::Key_Tab);
        QVERIFY(code->hasActiveFocus());
        QVERIFY2(shown(code), qPrintable(QStringLiteral("by Tab: ") + where(code)));
        QTest::keyClick(_window, '4');
        QTest::keyClick(_window, '2');
        QCOMPARE(manager->verificationCode(), QStringLiteral("42"));
        QTest::keyClick(_window, Qt::Key_Tab);
        QVERIFY(registerButton->hasActiveFocus());
        QVERIFY2(shown(registerButton), qPrintable(QStringLiteral("by Tab: ") + where(registerButton)));
        QVERIFY2(stationQmlWarnings().isEmpty(), qPrintable(stationQmlWarnings().join('\n')));
    }

    // A screenshot per theme, kept for review; only under a real X server.
    void screenshots()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            QSKIP("Screenshots are taken under xvfb-run only");   // the machine, not a peer: a skip under CI too
        }
        const QString folder = qEnvironmentVariable("VNT_TEST_ARTEFACTS", QDir::currentPath());
        QVERIFY(QDir().mkpath(folder));
        Fact* indoor = vntApp()->toolbox()->settingsManager()->appSettings()->indoorPalette();
        const QVariant stored = indoor->rawValue();
        for (int value : { 0, 1 }) {
            indoor->setRawValue(value);
            QTest::qWait(300);
            const QImage image = _window->grabWindow();
            QVERIFY(!image.isNull());
            const QString file = QDir(folder).filePath(value ? "MainWindow-Dark.png" : "MainWindow-Light.png");
            QVERIFY(image.save(file));
            qInfo() << "Saved" << file;
        }
        indoor->setRawValue(stored);
    }
};

VNT_TEST_APP_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
