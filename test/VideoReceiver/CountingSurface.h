#pragma once

#include <QAbstractVideoSurface>
#include <QList>
#include <QVideoSurfaceFormat>

// A video surface that takes YUV 4:2:0 frames and counts what happens to it.
class CountingSurface : public QAbstractVideoSurface
{
public:
    int                        starts   = 0;
    int                        stops    = 0;
    int                        presents = 0;
    QList<QVideoSurfaceFormat> startedWith;
    // The format nearestFormat answers with, when valid.
    QVideoSurfaceFormat        nearest;

    QList<QVideoFrame::PixelFormat> supportedPixelFormats(QAbstractVideoBuffer::HandleType type) const override
    {
        if (type != QAbstractVideoBuffer::NoHandle) {
            return {};
        }
        return { QVideoFrame::Format_YUV420P };
    }

    QVideoSurfaceFormat nearestFormat(const QVideoSurfaceFormat& format) const override
    {
        return nearest.isValid() ? nearest : QAbstractVideoSurface::nearestFormat(format);
    }

    bool start(const QVideoSurfaceFormat& format) override
    {
        starts++;
        startedWith << format;
        // As a real surface, it refuses a format it cannot show.
        if (!isFormatSupported(format)) {
            return false;
        }
        return QAbstractVideoSurface::start(format);
    }

    void stop() override
    {
        stops++;
        QAbstractVideoSurface::stop();
    }

    bool present(const QVideoFrame& frame) override
    {
        Q_UNUSED(frame)
        presents++;
        return true;
    }
};
