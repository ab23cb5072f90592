#include "FrameProvider.h"


FrameProvider::FrameProvider(QObject* parent)
    : QObject(parent)
{
}

void FrameProvider::setVideoSurface(QAbstractVideoSurface* surface)
{
    if (_surface == surface) {
        return;
    }
    if (_surface && _surface->isActive()) {
        _surface->stop();
    }
    _surface = surface;
    _frameCount = 0;
    emit videoSurfaceChanged();
}
