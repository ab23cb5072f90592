#pragma once

#include <QObject>
#include <QPointer>
#include <QVideoSurfaceFormat>

#include <QAbstractVideoSurface>

// Hands decoded frames of one video stream to the QML video output bound to it
// (context properties "ffmpegFrameProvider" and "ffmpegFrameProvider2").
class FrameProvider : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QAbstractVideoSurface* videoSurface READ videoSurface WRITE setVideoSurface NOTIFY videoSurfaceChanged)

public:
    explicit FrameProvider(QObject* parent = nullptr);

    QAbstractVideoSurface* videoSurface() const { return _surface; }
    void setVideoSurface(QAbstractVideoSurface* surface);

    const QVideoSurfaceFormat& format() const { return _format; }
    void setFormat(const QVideoSurfaceFormat& format) { _format = format; }

signals:
    void videoSurfaceChanged();

private:
    QPointer<QAbstractVideoSurface> _surface;
    QVideoSurfaceFormat             _format;
    int                             _frameCount = 0;
};
