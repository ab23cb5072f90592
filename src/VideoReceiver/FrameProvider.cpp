/*
 * Keeps one stream's frame format and starts whichever surface is bound with it, so format and
 * surface may arrive in either order.
 */
#include "FrameProvider.h"

#include "VntLoggingCategory.h"

VNT_LOGGING_CATEGORY(FrameProviderLog, "FrameProviderLog")

FrameProvider::FrameProvider(QObject* parent)
    : QObject(parent)
{
}

void FrameProvider::setVideoSurface(QAbstractVideoSurface* surface)
{
    if (_surface && _surface != surface && _surface->isActive()) {
        _surface->stop();
    }
    _surface = surface;
    if (_surface) {
        _surface->start(_format);
    }
    qCDebug(FrameProviderLog) << "setVideoSurface: " << surface;
}

void FrameProvider::setFormat(int width, int height, QVideoFrame::PixelFormat pixelFormat)
{
    _format = QVideoSurfaceFormat(QSize(width, height), pixelFormat, QAbstractVideoBuffer::NoHandle);
    if (_surface) {
        if (_surface->isActive()) {
            _surface->stop();
        }
        // The adapted format replaces the stored one, so a surface bound later starts with this
        // surface's choice.
        _format = _surface->nearestFormat(_format);
        _surface->start(_format);
    }
}

void FrameProvider::setVideoFrame(const QVideoFrame& frame)
{
    // Also null once the surface has been destroyed, since _surface is a QPointer.
    if (!_surface) {
        qCDebug(FrameProviderLog) << "FrameProvider m_surface null!!!";
        return;
    }
    _surface->present(frame);
}
