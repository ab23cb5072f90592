#pragma once

#include <QMutex>
#include <QString>
#include <QVideoFrame>

#include <memory>
#include <vector>

struct AVFrame;
struct SwsContext;
class VideoFramePool;

// Turns decoded pictures into planar YUV 4:2:0 for the video surfaces, and
// writes JPEG snapshots. Pictures already in YUV 4:2:0 pass unconverted; any
// other format is converted at unchanged size with the fast bilinear scaler,
// whose context is reused while the size and format stay.
//
// Thread use: one decoding thread at a time (the worker's mutex).
class VideoFrameConverter
{
public:
    VideoFrameConverter() = default;
    ~VideoFrameConverter();
    VideoFrameConverter(const VideoFrameConverter&) = delete;
    VideoFrameConverter& operator=(const VideoFrameConverter&) = delete;

    // The size and format the decoder announced when the stream opened.
    void reset(int width, int height, int pixelFormat);
    void release();

    // The picture in YUV 4:2:0: frame itself, or the converted copy (carrying
    // frame's timestamps) held until releaseConverted(). Null when the picture
    // is dropped (the reason is logged).
    AVFrame* toYuv420(AVFrame* frame);
    void     releaseConverted();

    int  width() const       { return _width; }
    int  height() const      { return _height; }
    int  pixelFormat() const { return _pixelFormat; }
    bool hasScaler() const   { return _scaler != nullptr; }

    // A tightly packed copy (bytes per line = width) of a YUV 4:2:0 picture;
    // an invalid frame when it cannot be copied. With a pool the copy goes to
    // one of its buffers (see VideoFramePool).
    static QVideoFrame videoFrame(const AVFrame* yuv420, const std::shared_ptr<VideoFramePool>& pool = nullptr);

    // The pool of this converter's pictures, made on first use.
    const std::shared_ptr<VideoFramePool>& framePool();

    // Writes picture as an image file whose format follows the name's suffix.
    static bool writeSnapshot(const AVFrame* picture, const QString& fileName);

    // A picture of the format and size with its own buffers, or null (logged).
    static AVFrame* allocPicture(int pixelFormat, int width, int height);

private:
    bool _makeScaler(const AVFrame* frame);

    SwsContext* _scaler = nullptr;
    std::shared_ptr<VideoFramePool> _framePool;
    AVFrame*    _converted = nullptr;   // "frameTmp"
    int         _width = 0;
    int         _height = 0;
    int         _pixelFormat = -1;
};

// The buffers of the pictures a decoding worker hands out: a buffer comes
// back when the last frame holding it goes (on whichever thread), and the
// next picture is copied into it. A new buffer of a picture's size would cost
// the system more than the copy itself: its pages are mapped afresh for every
// picture. Keeps a few buffers of the latest size; any thread.
class VideoFramePool
{
public:
    static constexpr int kept = 4;

    // A buffer of at least bytes bytes: a kept one of that size, or a new one.
    std::unique_ptr<uchar[]> take(int bytes);
    // A buffer of bytes bytes back: kept while fewer than `kept` are and the
    // size is the latest asked for, freed otherwise.
    void give(std::unique_ptr<uchar[]> buffer, int bytes);

    int keptCount() const;

private:
    mutable QMutex                        _mutex;
    int                                   _bytes = 0;
    std::vector<std::unique_ptr<uchar[]>> _free;
};
