#include "VntSceneGraphChoice.h"

#include "VntLoggingCategory.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSGRendererInterface>

VNT_LOGGING_CATEGORY(VntSceneGraphChoiceLog, "VntSceneGraphChoiceLog")

namespace VntSceneGraphChoice {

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

QString choose()
{
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) {
        return QString();
    }
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
        return QString();
    }
    const QString renderer = openGLRenderer();
    if (!renderer.isEmpty() && !isSoftwareRasteriser(renderer)) {
        qCDebug(VntSceneGraphChoiceLog) << "OpenGL renderer" << renderer;
        return QString();
    }
    qCInfo(VntSceneGraphChoiceLog) << "software scene graph: the OpenGL renderer is"
                                   << (renderer.isEmpty() ? QStringLiteral("missing") : renderer);
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    return renderer.isEmpty() ? QStringLiteral("none") : renderer;
}

} // namespace VntSceneGraphChoice
