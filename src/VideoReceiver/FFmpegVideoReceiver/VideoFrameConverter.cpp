/*
 * Brings decoded pictures into planar YUV 4:2:0, copies them into Qt video frames and saves single
 * pictures as image files. The converter keeps one scaler and one output picture between calls,
 * and both stay valid only while the remembered size and source format match the incoming frame.
 * The Qt copies and the snapshots are static and touch none of that state. Buffers for the Qt
 * copies can come from a pool shared with the frames themselves, so a frame may outlive the
 * converter and still hand its buffer back.
 */
#include "VideoFrameConverter.h"

#include "VntLoggingCategory.h"

#include <QAbstractVideoBuffer>
#include <QImage>

#include <new>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

Q_LOGGING_CATEGORY(VideoFrameConverterLog, "VideoFrameConverterLog")

VideoFrameConverter::~VideoFrameConverter()
{
    release();
}

void VideoFrameConverter::reset(int width, int height, int pixelFormat)
{
    // The scaler is built for one size and format, so it goes before the new values are stored.
    // The next one is made in toYuv420, and a stream that starts in YUV 4:2:0 at this size never
    // needs it.
    release();
    _width       = width;
    _height      = height;
    _pixelFormat = pixelFormat;
}

void VideoFrameConverter::release()
{
    // sws_freeContext accepts null but leaves the pointer as it was, hence the reset after it; a
    // stale pointer would be freed again by the destructor.
    sws_freeContext(_scaler);
    _scaler = nullptr;
    releaseConverted();
}

void VideoFrameConverter::releaseConverted()
{
    av_frame_free(&_converted);
}

AVFrame* VideoFrameConverter::allocPicture(int pixelFormat, int width, int height)
{
    AVFrame* picture = av_frame_alloc();
    if (!picture) {
        return nullptr;
    }
    picture->format = pixelFormat;
    picture->width  = width;
    picture->height = height;
    // Size and format must be set before this call, which derives the planes from them. Alignment
    // 0 lets FFmpeg choose, so a line may be longer than its visible pixels and readers must go by
    // linesize.
    if (av_frame_get_buffer(picture, 0) < 0) {
        qCWarning(VideoFrameConverterLog) << "Could not allocate frame data";
        av_frame_free(&picture);
        return nullptr;
    }
    return picture;
}

// Overwrites _scaler without freeing it, so callers clear the old one first. _pixelFormat is left
// to the caller, which updates it only on success; after a failure the next frame that needs
// converting tries again.
bool VideoFrameConverter::_makeScaler(const AVFrame* frame)
{
    _scaler = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
                             frame->height, AV_PIX_FMT_YUV420P, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    if (!_scaler) {
        qCWarning(VideoFrameConverterLog) << "FFmpegVideoReceiver: Error img_convert_ctx.";
        return false;
    }
    return true;
}

AVFrame* VideoFrameConverter::toYuv420(AVFrame* frame)
{
    const bool isYuv420 = frame->format == AV_PIX_FMT_YUV420P;
    if (frame->width == _width && frame->height == _height) {
        if (!isYuv420) {
            // A scaler reads only the source format it was made for. The converted picture can
            // stay, as its format is always YUV 4:2:0 and its size has not changed.
            if (frame->format != _pixelFormat && _scaler) {
                sws_freeContext(_scaler);
                _scaler = nullptr;
                qCDebug(VideoFrameConverterLog) << "FFmpegVideoReceiver: frame format change." << frame->format << _pixelFormat;
            }
            if (!_scaler) {
                if (!_makeScaler(frame)) {
                    return nullptr;
                }
                _pixelFormat = frame->format;
            }
        }
    } else {
        _width  = frame->width;
        _height = frame->height;
        qCDebug(VideoFrameConverterLog) << "FFmpegVideoReceiver: frame width height change." << _width << _height;
        sws_freeContext(_scaler);
        _scaler = nullptr;
        // The converted picture has the old size; scaling a larger frame into it would write past
        // its planes.
        releaseConverted();
        if (!_makeScaler(frame)) {
            return nullptr;
        }
        _pixelFormat = frame->format;
    }
    if (isYuv420) {
        return frame;
    }

    // Allocated only when missing, so without releaseConverted() between two calls the second
    // conversion writes into the same picture.
    if (!_converted) {
        _converted = allocPicture(AV_PIX_FMT_YUV420P, frame->width, frame->height);
        if (!_converted) {
            qCWarning(VideoFrameConverterLog) << "FFmpegVideoReceiver: Error alloc_picture.";
            return nullptr;
        }
    }
    if (!_scaler || !_converted) {
        qCWarning(VideoFrameConverterLog) << "img_convert_ctx && frame && frameTmp fail !!!!";
        return nullptr;
    }
    sws_scale(_scaler, frame->data, frame->linesize, 0, frame->height, _converted->data, _converted->linesize);
    // The converted picture keeps the decoded one's timestamps, which the recording encodes.
    av_frame_copy_props(_converted, frame);
    return _converted;
}

namespace {

// A picture's bytes in a buffer of the pool, given back when the frame goes.
class PooledVideoBuffer : public QAbstractVideoBuffer
{
public:
    PooledVideoBuffer(std::shared_ptr<VideoFramePool> pool, std::unique_ptr<uchar[]> data, int bytes, int bytesPerLine)
        : QAbstractVideoBuffer(NoHandle)
        , _pool(std::move(pool))
        , _data(std::move(data))
        , _bytes(bytes)
        , _bytesPerLine(bytesPerLine)
    {
    }
    // Runs when the last QVideoFrame sharing this buffer goes, on that frame's thread. The pool is
    // still alive here because _pool is released only after this body.
    ~PooledVideoBuffer() override { _pool->give(std::move(_data), _bytes); }

    MapMode mapMode() const override { return _mode; }
    uchar* map(MapMode mode, int* numBytes, int* bytesPerLine) override
    {
        // One mapping at a time: a second map before unmap gets null, even for reading.
        if (_mode != NotMapped || mode == NotMapped) {
            return nullptr;
        }
        _mode = mode;
        if (numBytes) {
            *numBytes = _bytes;
        }
        if (bytesPerLine) {
            *bytesPerLine = _bytesPerLine;
        }
        return _data.get();
    }
    void unmap() override { _mode = NotMapped; }

private:
    const std::shared_ptr<VideoFramePool> _pool;
    std::unique_ptr<uchar[]>              _data;
    const int                             _bytes;
    const int                             _bytesPerLine;
    MapMode                               _mode = NotMapped;
};

} // namespace

// A buffer taken from the pool still holds the bytes of an earlier picture, and a new one is
// uninitialised, so the caller must fill it completely. Null when memory runs out.
std::unique_ptr<uchar[]> VideoFramePool::take(int bytes)
{
    {
        QMutexLocker lock(&_mutex);
        if (bytes != _bytes) {
            // Buffers of the old size still held by frames are not tracked here; give() sees that
            // their size differs and lets them go.
            _bytes = bytes;
            _free.clear();
        }
        if (!_free.empty()) {
            std::unique_ptr<uchar[]> buffer = std::move(_free.back());
            _free.pop_back();
            return buffer;
        }
    }
    // Allocated after the lock is dropped, so frames giving buffers back on other threads need not
    // wait for it.
    return std::unique_ptr<uchar[]>(new (std::nothrow) uchar[size_t(bytes)]);
}

void VideoFramePool::give(std::unique_ptr<uchar[]> buffer, int bytes)
{
    QMutexLocker lock(&_mutex);
    // A buffer not stored here is freed with the parameter. With four already kept, a fifth of the
    // same size is dropped.
    if (buffer && bytes == _bytes && int(_free.size()) < kept) {
        _free.push_back(std::move(buffer));
    }
}

int VideoFramePool::keptCount() const
{
    QMutexLocker lock(&_mutex);
    return int(_free.size());
}

const std::shared_ptr<VideoFramePool>& VideoFrameConverter::framePool()
{
    // Made without a lock, so the first call must not race with another; the pool itself locks its
    // own calls.
    if (!_framePool) {
        _framePool = std::make_shared<VideoFramePool>();
    }
    return _framePool;
}

QVideoFrame VideoFrameConverter::videoFrame(const AVFrame* yuv420, const std::shared_ptr<VideoFramePool>& pool)
{
    // Alignment 1 means no padding: 640 x 480 gives 307200 bytes of luma and twice 76800 of
    // chroma, 460800 in all. Impossible dimensions give a negative value.
    const int size = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, yuv420->width, yuv420->height, 1);
    if (size <= 0) {
        return QVideoFrame();
    }
    if (pool) {
        std::unique_ptr<uchar[]> data = pool->take(size);
        if (!data || av_image_copy_to_buffer(data.get(), size, yuv420->data, yuv420->linesize, AV_PIX_FMT_YUV420P,
                                             yuv420->width, yuv420->height, 1) < 0) {
            // Reached with or without a buffer: give() ignores null, and a buffer whose copy
            // failed can serve the next picture.
            pool->give(std::move(data), size);
            return QVideoFrame();
        }
        // The frame takes ownership of the buffer object and deletes it with its last copy, which
        // is what returns the bytes to the pool.
        QVideoFrame frame(new PooledVideoBuffer(pool, std::move(data), size, yuv420->width), QSize(yuv420->width, yuv420->height),
                          QVideoFrame::Format_YUV420P);
        frame.setStartTime(0);
        return frame;
    }
    QVideoFrame frame(size, QSize(yuv420->width, yuv420->height), yuv420->width, QVideoFrame::Format_YUV420P);
    if (frame.map(QAbstractVideoBuffer::WriteOnly)) {
        const int copied = av_image_copy_to_buffer(frame.bits(), size, yuv420->data, yuv420->linesize,
                                                   AV_PIX_FMT_YUV420P, yuv420->width, yuv420->height, 1);
        frame.unmap();
        if (copied < 0) {
            return QVideoFrame();
        }
    }
    frame.setStartTime(0);
    return frame;
}

bool VideoFrameConverter::writeSnapshot(const AVFrame* picture, const QString& fileName)
{
    AVFrame* rgb = nullptr;
    const AVFrame* source = picture;
    if (picture->format != AV_PIX_FMT_RGB24) {
        rgb = allocPicture(AV_PIX_FMT_RGB24, picture->width, picture->height);
        if (!rgb) {
            qCWarning(VideoFrameConverterLog) << "FFmpegVideoReceiver: Error alloc_picture AV_PIX_FMT_RGBA.";
            return false;
        }
        // A context of its own, made and freed per snapshot, leaves the converter's scaler for the
        // live pictures untouched.
        SwsContext* toRgb = sws_getContext(picture->width, picture->height, static_cast<AVPixelFormat>(picture->format),
                                           picture->width, picture->height, AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr,
                                           nullptr, nullptr);
        if (!toRgb) {
            qCWarning(VideoFrameConverterLog) << "jpg_convert_ctx null.";
            av_frame_free(&rgb);
            return false;
        }
        const int rows = sws_scale(toRgb, picture->data, picture->linesize, 0, picture->height, rgb->data, rgb->linesize);
        sws_freeContext(toRgb);
        if (rows <= 0) {
            qCWarning(VideoFrameConverterLog) << "sws_scale error.";
            av_frame_free(&rgb);
            return false;
        }
        source = rgb;
    }
    // QImage only wraps these pixels, so rgb must live until save() has returned. The line size is
    // passed because lines may be padded.
    const QImage image(source->data[0], source->width, source->height, source->linesize[0], QImage::Format_RGB888);
    const bool saved = image.save(fileName);
    // Frees only the converted copy; rgb is null when picture was already RGB24, and picture stays
    // the caller's.
    av_frame_free(&rgb);
    if (saved) {
        qCDebug(VideoFrameConverterLog) << "Image save success" << fileName;
    } else {
        qCWarning(VideoFrameConverterLog) << "Image save failed!!!" << fileName;
    }
    return saved;
}
