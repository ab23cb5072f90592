#include "VideoManager.h"

#include "VntLoggingCategory.h"

#include <QtQml/qqml.h>

VNT_LOGGING_CATEGORY(VideoManagerLog, "VideoManagerLog")

VideoManager::VideoManager(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
{
}

void VideoManager::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);
    qmlRegisterUncreatableType<VideoManager>("Vantora.VideoManager", 1, 0, "VideoManager", QStringLiteral("Reference only"));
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
