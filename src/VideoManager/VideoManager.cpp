#include "VideoManager.h"

#include "GLVideoItemStub.h"
#include "VideoReceiver.h"
#include "VntLoggingCategory.h"

#include <QtQml/qqml.h>

VNT_LOGGING_CATEGORY(VideoManagerLog, "VideoManagerLog")

namespace {
// Registered by the first video manager only.
bool glVideoItemRegistered = false;
}

VideoManager::VideoManager(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
{
    if (!glVideoItemRegistered) {
        // The module name of GStreamer's QML video sink, which the video background imports.
        qmlRegisterType<GLVideoItemStub>("org.freedesktop.gstreamer.GLVideoItem", 1, 0, "GstGLVideoItem");
        glVideoItemRegistered = true;
    }
}

void VideoManager::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);
    qmlRegisterUncreatableType<VideoManager>("Vantora.VideoManager", 1, 0, "VideoManager", QStringLiteral("Reference only"));
    qmlRegisterUncreatableType<VideoReceiver>("Vantora", 1, 0, "VideoReceiver", QStringLiteral("Reference only"));
}

void VideoManager::_initVideo()
{
    if (!_initialized.testAndSetOrdered(0, 1)) {
        return;
    }
    QMetaObject::invokeMethod(this, &VideoManager::_initVideoOnOwnThread, Qt::QueuedConnection);
}

void VideoManager::_initVideoOnOwnThread()
{
    // TODO: connect the application's main and side receivers and start those
    // whose stream address is set.
    qCDebug(VideoManagerLog) << "video initialised";
}
