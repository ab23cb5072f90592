#pragma once

#include <QAbstractVideoSurface>
#include <QObject>
#include <QPointer>
#include <QVideoFrame>
#include <QVideoSurfaceFormat>

// Hands decoded frames of one video stream to the QML video output bound to it
// (context properties "ffmpegFrameProvider" and "ffmpegFrameProvider2").
//
// GUI thread only: the application relays the decoder's format announcement
// and frames to it through queued signals.
class FrameProvider : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QAbstractVideoSurface* videoSurface READ videoSurface WRITE setVideoSurface)

public:
    explicit FrameProvider(QObject* parent = nullptr);

    QAbstractVideoSurface* videoSurface() const { return _surface; }
    // Stops the previous surface when it differs and is active; starts the new
    // one with the stored format (which fails while no format is known).
    void setVideoSurface(QAbstractVideoSurface* surface);

    const QVideoSurfaceFormat& format() const { return _format; }
    // The stream's frame format; a set surface is restarted with its nearest format.
    void setFormat(int width, int height, QVideoFrame::PixelFormat pixelFormat);

    // Presents frame to the surface; dropped (with a debug line) without one.
    void setVideoFrame(const QVideoFrame& frame);

private:
    QPointer<QAbstractVideoSurface> _surface;
    QVideoSurfaceFormat             _format;
};
