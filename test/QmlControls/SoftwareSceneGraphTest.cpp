// The software scene graph: when the station picks it (the OpenGL renderer
// names a software rasteriser), and the tinted image that replaces a shader
// effect for icons (checked in a window's pixels; the tests draw with the
// software scene graph).

#include "VntSceneGraphChoice.h"
#include "VntTintedImage.h"
#include "VntPixelChecks.h"

#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QSignalSpy>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using VntPixelChecks::grabItem;

// Qt needs this declaration to carry the struct in a QVariant: softwareRasteriserOnly_data()
// stores it in a test column and QFETCH takes it out again. It stands before the class because
// addColumn<Facts>() needs the type to be declared by then.
Q_DECLARE_METATYPE(VntSceneGraphChoice::DisplayFacts)

class SoftwareSceneGraphTest : public QObject
{
    Q_OBJECT

private slots:
    void softwareRasterisers_data()
    {
        // Each row pairs a renderer string with the expected verdict. The row name is what a
        // failing run prints, so it has to stay distinct.
        QTest::addColumn<QString>("renderer");
        QTest::addColumn<bool>("software");
        QTest::newRow("llvmpipe")       << "llvmpipe (LLVM 15.0.6, 256 bits)" << true;
        QTest::newRow("softpipe")       << "softpipe" << true;
        QTest::newRow("old Mesa")       << "Software Rasterizer" << true;
        QTest::newRow("swrast")         << "Mesa swrast" << true;
        QTest::newRow("Windows WARP")   << "Microsoft Basic Render Driver" << true;
        QTest::newRow("Intel")          << "Mesa Intel(R) UHD Graphics 620 (KBL GT2)" << false;
        // A hardware driver may name LLVM too, as this row and the "virtual GPU" row do. Both
        // expect false, so matching on "LLVM" alone would be wrong although "llvmpipe" contains
        // those letters.
        QTest::newRow("AMD with LLVM")  << "AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)" << false;
        QTest::newRow("NVIDIA")         << "NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2" << false;
        QTest::newRow("virtual GPU")    << "SVGA3D; build: RELEASE;  LLVM;" << false;
        QTest::newRow("none")           << "" << false;
    }

    void softwareRasterisers()
    {
        QFETCH(QString, renderer);
        QFETCH(bool, software);
        QCOMPARE(VntSceneGraphChoice::isSoftwareRasteriser(renderer), software);
    }

    // What the display tells before any OpenGL context: only an X server
    // without direct rendering leaves Mesa's GLX nothing but its rasteriser.
    void softwareRasteriserOnly_data()
    {
        using Facts = VntSceneGraphChoice::DisplayFacts;
        QTest::addColumn<Facts>("facts");
        QTest::addColumn<bool>("softwareOnly");
        // The base case that gives true. Every later row copies it and changes one fact, so a
        // failing row points at the fact that was misjudged. Members that are not set here keep
        // the struct's own defaults.
        Facts virtualX;
        virtualX.platform = QStringLiteral("xcb");
        virtualX.glx = true;
        QTest::newRow("virtual X server")       << virtualX << true;
        Facts glxNamed = virtualX;
        // Naming the GLX integration leaves the answer at true, while "xcb_egl" further down turns
        // it to false: the name counts, not merely that one is given.
        glxNamed.glIntegration = "xcb_glx";
        QTest::newRow("GLX integration named")  << glxNamed << true;
        Facts dri2 = virtualX;
        dri2.dri2 = true;
        QTest::newRow("DRI2")                   << dri2 << false;
        Facts dri3 = virtualX;
        dri3.dri3 = true;
        QTest::newRow("DRI3")                   << dri3 << false;
        Facts nvidia = virtualX;
        nvidia.nvidiaGlx = true;
        QTest::newRow("NVIDIA's GLX")           << nvidia << false;
        Facts noGlx = virtualX;
        noGlx.glx = false;
        QTest::newRow("no GLX")                 << noGlx << false;
        Facts egl = virtualX;
        egl.glIntegration = "xcb_egl";
        QTest::newRow("EGL integration")        << egl << false;
        Facts indirect = virtualX;
        indirect.indirectRendering = true;
        QTest::newRow("indirect rendering")     << indirect << false;
        Facts vendor = virtualX;
        vendor.vendorLibraryNamed = true;
        QTest::newRow("vendor library named")   << vendor << false;
        Facts wayland = virtualX;
        // glx stays true in this copy, so the platform name alone has to turn the answer to false.
        wayland.platform = QStringLiteral("wayland");
        QTest::newRow("Wayland")                << wayland << false;
    }

    void softwareRasteriserOnly()
    {
        QFETCH(VntSceneGraphChoice::DisplayFacts, facts);
        QFETCH(bool, softwareOnly);
        QCOMPARE(VntSceneGraphChoice::softwareRasteriserOnly(facts), softwareOnly);
    }

    // The tests' environment names the scene graph: the station keeps it.
    void environmentChoiceKept()
    {
        // A precondition: without a backend named in the environment, the next check would say
        // nothing about keeping that choice. The null string from choose() means that it names no
        // backend itself.
        QVERIFY(!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"));
        QCOMPARE(VntSceneGraphChoice::choose(), QString());
    }

    void sourcePaths_data()
    {
        QTest::addColumn<QUrl>("source");
        QTest::addColumn<QString>("path");
        // Resource sources come out in the ":/" form that QImage and QFile open. The second row
        // has no scheme and looks like an absolute file path, yet it is taken as a resource; a
        // real file has to come as a file URL, as in the "file" row.
        QTest::newRow("resource URL")   << QUrl("qrc:/res/waypoint.svg") << ":/res/waypoint.svg";
        QTest::newRow("resource path")  << QUrl("/qmlimages/arrow-down.png") << ":/qmlimages/arrow-down.png";
        QTest::newRow("file")           << QUrl::fromLocalFile("/tmp/icon.png") << "/tmp/icon.png";
        QTest::newRow("web")            << QUrl("https://example.com/icon.png") << "";
        QTest::newRow("image provider") << QUrl("image://video/frame") << "";
        QTest::newRow("empty")          << QUrl() << "";
    }

    void sourcePaths()
    {
        QFETCH(QUrl, source);
        QFETCH(QString, path);
        QCOMPARE(VntTintedImage::pathOf(source), path);
    }

    // Each pixel takes the colour and keeps its opacity.
    void tintKeepsOpacity()
    {
        // One pixel for each case: opaque, about half opaque and fully transparent.
        QImage image(3, 1, QImage::Format_ARGB32);
        image.setPixelColor(0, 0, QColor(255, 255, 255, 255));
        image.setPixelColor(1, 0, QColor(255, 255, 255, 128));
        image.setPixelColor(2, 0, QColor(0, 0, 0, 0));
        // The conversion gives the checks a known format that is not premultiplied, whatever
        // format tinted() returns.
        const QImage out = VntTintedImage::tinted(image, QColor(255, 0, 0)).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(out.pixelColor(0, 0), QColor(255, 0, 0, 255));
        // Premultiplied 8-bit colour rounds when it is converted back, so a half-opaque pixel may
        // be off by one in alpha and a little in red. Green has to be exactly 0, which shows that
        // nothing of the white is left.
        QVERIFY(std::abs(out.pixelColor(1, 0).alpha() - 128) <= 1);
        QVERIFY(out.pixelColor(1, 0).red() >= 250 && out.pixelColor(1, 0).green() == 0);
        // Only alpha is compared here, because a fully transparent pixel keeps no dependable
        // colour once it has been premultiplied.
        QCOMPARE(out.pixelColor(2, 0).alpha(), 0);
    }

    // In a window: the opaque half of a white icon shows in the colour, the
    // transparent half not; a new colour and mirroring redraw it; a source
    // that cannot be read draws nothing and says so.
    void drawsInAWindow()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QImage icon(20, 20, QImage::Format_ARGB32);
        icon.fill(Qt::transparent);
        // The painter is a temporary that ends with this statement, so painting is finished before
        // the image is saved.
        QPainter(&icon).fillRect(10, 0, 10, 20, Qt::white);   // the right half
        const QString file = folder.filePath(QStringLiteral("icon.png"));
        QVERIFY(icon.save(file));

        QQuickWindow window;
        window.resize(100, 100);
        // The frame gets the window's content item as parent and the image gets the frame, so the
        // window on the stack deletes both. Grabs are made of the frame, which makes the points
        // below frame coordinates.
        auto* frame = new QQuickItem(window.contentItem());
        frame->setSize(QSizeF(100, 100));
        auto* image = new VntTintedImage(frame);
        image->setSize(QSizeF(80, 80));
        image->setPosition(QPointF(10, 10));
        image->setColor(Qt::red);
        QSignalSpy readySpy(image, &VntTintedImage::readyChanged);
        // The file is loaded with the colour already set, so the first picture that is drawn
        // should be red.
        image->setSource(QUrl::fromLocalFile(file));
        window.show();
        // Nothing is sure to be drawn before the window is exposed, so the pixel checks have to
        // wait for it.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(image->ready());
        // The item covers x from 10 to 90, so the 20 pixel icon is drawn four times as large: its
        // transparent half spans 10 to 50 and its white half 50 to 90. The two points, 70 and 30,
        // lie in the middle of the halves, far from the smoothed edge.
        const QPoint right(70, 50);
        const QPoint left(30, 50);
        // Drawing follows a change with a delay, so the first check after each change retries.
        // Once it passes, the new picture is there and the other half can be compared at once.
        QTRY_COMPARE(VntPixelChecks::colourName(grabItem(frame).pixelColor(right)), QStringLiteral("red"));
        QCOMPARE(VntPixelChecks::colourName(grabItem(frame).pixelColor(left)), QStringLiteral("other"));

        image->setColor(Qt::blue);
        QTRY_COMPARE(VntPixelChecks::colourName(grabItem(frame).pixelColor(right)), QStringLiteral("blue"));

        // Mirroring swaps the halves: the colour has to arrive at x = 30 and leave x = 70.
        image->setMirror(true);
        QTRY_COMPARE(VntPixelChecks::colourName(grabItem(frame).pixelColor(left)), QStringLiteral("blue"));
        QCOMPARE(VntPixelChecks::colourName(grabItem(frame).pixelColor(right)), QStringLiteral("other"));

        // The expected warning has to be announced before the source changes, since it may come
        // during that call. Qt Test also fails the function if the message never arrives, so this
        // line checks that the failure is reported.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot read")));
        image->setSource(QUrl::fromLocalFile(folder.filePath(QStringLiteral("missing.png"))));
        QTRY_VERIFY(!image->ready());
        // The left point was blue until now, so a change to "other" shows that the old picture was
        // cleared and not just left standing.
        QTRY_COMPARE(VntPixelChecks::colourName(grabItem(frame).pixelColor(left)), QStringLiteral("other"));
    }
};

// Creates the application object that the window needs, then runs the private slots in the order
// of their declaration, once for each row where a _data function exists.
QTEST_MAIN(SoftwareSceneGraphTest)
#include "SoftwareSceneGraphTest.moc"
