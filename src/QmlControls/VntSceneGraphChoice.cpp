#include "VntSceneGraphChoice.h"

#include "VntLoggingCategory.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSGRendererInterface>
#include <qpa/qplatformnativeinterface.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

VNT_LOGGING_CATEGORY(VntSceneGraphChoiceLog, "VntSceneGraphChoiceLog")

namespace VntSceneGraphChoice {

const char* const noDirectRendering = "no direct rendering";

bool isSoftwareRasteriser(const QString& renderer)
{
    // Hardware drivers built with LLVM name it too ("AMD Radeon ... LLVM
    // 15"): only the rasterisers' own names count.
    static const QRegularExpression software(
        QStringLiteral("\\b(llvmpipe|softpipe|swrast|software rasterizer|microsoft basic render driver)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return software.match(renderer).hasMatch();
}

QString openGLRenderer()
{
    QOpenGLContext context;
    if (!context.create()) {
        return QString();
    }
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!context.makeCurrent(&surface)) {
        return QString();
    }
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    const QString renderer = name ? QString::fromLatin1(name) : QString();
    context.doneCurrent();
    return renderer;
}

namespace {

// Asks the X server of Qt's own connection for the extensions, all requests
// first and then the answers: one round trip.
void readServerExtensions(DisplayFacts& facts)
{
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    auto* connection = native ? static_cast<xcb_connection_t*>(native->nativeResourceForIntegration("connection")) : nullptr;
    if (!connection) {
        return;
    }
    struct Extension {
        const char* name;
        bool*       present;
    };
    const Extension extensions[] = {
        { "GLX", &facts.glx }, { "DRI2", &facts.dri2 }, { "DRI3", &facts.dri3 }, { "NV-GLX", &facts.nvidiaGlx },
    };
    constexpr int count = int(sizeof(extensions) / sizeof(extensions[0]));
    xcb_query_extension_cookie_t cookies[count];
    for (int i = 0; i < count; i++) {
        cookies[i] = xcb_query_extension(connection, uint16_t(std::strlen(extensions[i].name)), extensions[i].name);
    }
    for (int i = 0; i < count; i++) {
        xcb_query_extension_reply_t* reply = xcb_query_extension_reply(connection, cookies[i], nullptr);
        *extensions[i].present = reply && reply->present;
        std::free(reply);
    }
}

} // namespace

DisplayFacts displayFacts()
{
    DisplayFacts facts;
    facts.platform           = QGuiApplication::platformName();
    facts.glIntegration      = qgetenv("QT_XCB_GL_INTEGRATION");
    facts.indirectRendering  = !qEnvironmentVariableIsEmpty("LIBGL_ALWAYS_INDIRECT");
    facts.vendorLibraryNamed = !qEnvironmentVariableIsEmpty("__GLX_VENDOR_LIBRARY_NAME");
    if (facts.platform == QLatin1String("xcb")) {
        readServerExtensions(facts);
    }
    return facts;
}

bool softwareRasteriserOnly(const DisplayFacts& facts)
{
    // Qt on X draws OpenGL through GLX unless told otherwise; EGL finds its
    // drivers in other ways.
    const bool throughGlx = facts.glIntegration.isEmpty() || facts.glIntegration == "xcb_glx";
    if (facts.platform != QLatin1String("xcb") || !throughGlx || !facts.glx) {
        return false;
    }
    // Without DRI2 or DRI3 no card driver can be reached from the program;
    // NVIDIA's driver reaches its card in its own way. Indirect rendering
    // draws in the X server, and a named vendor library may be anyone's.
    return !facts.dri2 && !facts.dri3 && !facts.nvidiaGlx && !facts.indirectRendering && !facts.vendorLibraryNamed;
}

QString choose()
{
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) {
        return QString();
    }
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
        return QString();
    }
    QString decided;
    if (softwareRasteriserOnly(displayFacts())) {
        decided = QString::fromLatin1(noDirectRendering);
    } else {
        const QString renderer = openGLRenderer();
        if (!renderer.isEmpty() && !isSoftwareRasteriser(renderer)) {
            qCDebug(VntSceneGraphChoiceLog) << "OpenGL renderer" << renderer;
            return QString();
        }
        decided = renderer.isEmpty() ? QStringLiteral("none") : renderer;
    }
    qCInfo(VntSceneGraphChoiceLog) << "software scene graph, OpenGL renderer:" << decided;
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    return decided;
}

} // namespace VntSceneGraphChoice
