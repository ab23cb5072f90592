#include "VntVideoPicture.h"

#include "VideoReceiverModule.h"

#include <QVector>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace VntVideoPicture {

namespace {

// BT.601, limited range, in 8.8 fixed point: one table look-up per term.
struct YuvTables {
    std::array<int, 256> y;   // 298 * (Y - 16)
    std::array<int, 256> rv;  // 409 * (V - 128)
    std::array<int, 256> gu;  // -100 * (U - 128)
    std::array<int, 256> gv;  // -208 * (V - 128)
    std::array<int, 256> bu;  // 516 * (U - 128)

    YuvTables()
    {
        for (int i = 0; i < 256; ++i) {
            y[i]  = 298 * (i - 16) + 128;   // with the rounding of the final shift
            rv[i] = 409 * (i - 128);
            gu[i] = -100 * (i - 128);
            gv[i] = -208 * (i - 128);
            bu[i] = 516 * (i - 128);
        }
    }
};

const YuvTables& tables()
{
    static const YuvTables t;
    return t;
}

inline uint32_t clamp8(int value)
{
    value >>= 8;
    return static_cast<uint32_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

inline uint32_t rgb(const YuvTables& t, int luma, int u, int v)
{
    const int yy = t.y[luma];
    return 0xff000000u | (clamp8(yy + t.rv[v]) << 16) | (clamp8(yy + t.gu[u] + t.gv[v]) << 8) | clamp8(yy + t.bu[u]);
}

// Source positions of the output samples along one axis: the left (upper)
// source sample and the weight of the next one, 0..256, for centre-aligned
// sampling; the chroma sample is the nearest one of the half-size plane.
struct Axis {
    QVector<int> index;
    QVector<int> weight;
    QVector<int> chroma;

    Axis(int sourceLength, int length)
        : index(length), weight(length), chroma(length)
    {
        const int chromaLength = (sourceLength + 1) / 2;
        for (int i = 0; i < length; ++i) {
            // Position in source samples of the output sample's centre, in 1/256.
            const qint64 position = ((2 * i + 1) * qint64(sourceLength) * 256) / (2 * length) - 128;
            int first = static_cast<int>(position >> 8);
            int w = static_cast<int>(position & 255);
            if (position < 0) {
                first = 0;
                w = 0;
            } else if (first >= sourceLength - 1) {
                first = sourceLength - 1;
                w = 0;
            }
            index[i]  = first;
            weight[i] = w;
            const qint64 centre = ((2 * i + 1) * qint64(sourceLength)) / (2 * length);
            chroma[i] = std::min(static_cast<int>(centre / 2), chromaLength - 1);
        }
    }
};

} // namespace

bool canConvert(QVideoFrame::PixelFormat format)
{
    switch (format) {
    case QVideoFrame::Format_YUV420P:
    case QVideoFrame::Format_RGB32:
    case QVideoFrame::Format_ARGB32:
    case QVideoFrame::Format_ARGB32_Premultiplied:
        return true;
    default:
        return false;
    }
}

QImage fromYuv420(const uchar* yPlane, int yStride, const uchar* uPlane, const uchar* vPlane, int uvStride,
                  const QSize& sourceSize, const QSize& size)
{
    const int sw = sourceSize.width();
    const int sh = sourceSize.height();
    const QSize target = size.isEmpty() ? sourceSize : size;
    if (sw <= 0 || sh <= 0 || !yPlane || !uPlane || !vPlane) {
        return QImage();
    }
    QImage image(target, QImage::Format_RGB32);
    if (image.isNull()) {
        return image;
    }
    const YuvTables& t = tables();
    const int dw = target.width();
    const int dh = target.height();

    if (target == sourceSize) {
        // No scaling: one chroma sample for each two by two luma samples.
        for (int row = 0; row < dh; ++row) {
            const uchar* yl = yPlane + row * yStride;
            const uchar* ul = uPlane + (row / 2) * uvStride;
            const uchar* vl = vPlane + (row / 2) * uvStride;
            auto* out = reinterpret_cast<uint32_t*>(image.scanLine(row));
            for (int x = 0; x < dw; ++x) {
                out[x] = rgb(t, yl[x], ul[x / 2], vl[x / 2]);
            }
        }
        return image;
    }

    const Axis columns(sw, dw);
    const Axis rows(sh, dh);
    const int* xi = columns.index.constData();
    const int* xw = columns.weight.constData();
    const int* xc = columns.chroma.constData();
    // Separable: each output row's luma is first blended between its two
    // source rows over the whole width (a loop the compiler vectorises), then
    // sampled between two neighbours along the row. One sample of padding
    // lets the last column take its second tap without a test.
    QVector<uchar> blended(sw + 1);
    uchar* line = blended.data();
    for (int row = 0; row < dh; ++row) {
        const int wy = rows.weight[row];
        const uchar* y0 = yPlane + rows.index[row] * yStride;
        if (wy == 0) {
            memcpy(line, y0, size_t(sw));
        } else {
            const uchar* y1 = y0 + yStride;
            const int w0 = 256 - wy;
            for (int x = 0; x < sw; ++x) {
                line[x] = uchar((y0[x] * w0 + y1[x] * wy + 128) >> 8);
            }
        }
        line[sw] = line[sw - 1];
        const uchar* ul = uPlane + rows.chroma[row] * uvStride;
        const uchar* vl = vPlane + rows.chroma[row] * uvStride;
        auto* out = reinterpret_cast<uint32_t*>(image.scanLine(row));
        for (int x = 0; x < dw; ++x) {
            const int sx = xi[x];
            const int wx = xw[x];
            const int luma = (line[sx] * (256 - wx) + line[sx + 1] * wx + 128) >> 8;
            out[x] = rgb(t, luma, ul[xc[x]], vl[xc[x]]);
        }
    }
    return image;
}

Scaler::~Scaler()
{
    if (_context && _free) {
        _free(_context);
    }
}

bool Scaler::scale(const uchar* y, int yStride, const uchar* u, const uchar* v, int uvStride, const QSize& sourceSize, QImage& image)
{
    if (!_scale) {
        // Looked for until the module is there (the first pictures may come
        // from elsewhere, as a test's do).
        const VideoReceiverModule::PictureScaler functions = VideoReceiverModule::pictureScaler();
        _scale = functions.scale;
        _free = functions.free;
        if (!_scale) {
            return false;
        }
    }
    if (image.format() != QImage::Format_RGB32 || image.isNull()) {
        return false;
    }
    const unsigned char* const planes[3] = { y, u, v };
    const int strides[3] = { yStride, uvStride, uvStride };
    return _scale(&_context, planes, strides, sourceSize.width(), sourceSize.height(), image.bits(), int(image.bytesPerLine()),
                  image.width(), image.height());
}

QImage toImage(const QVideoFrame& source, const QSize& size, Scaler* scaler)
{
    if (!source.isValid() || !canConvert(source.pixelFormat())) {
        return QImage();
    }
    // The mapped frame stays mapped (and its data alive) for as long as a
    // wrapping image needs it: the image keeps a copy of the frame handle.
    auto* frame = new QVideoFrame(source);
    if (!frame->map(QAbstractVideoBuffer::ReadOnly)) {
        delete frame;
        return QImage();
    }
    const QSize sourceSize = frame->size();
    const QSize target = size.isEmpty() ? sourceSize : size;
    const auto release = [](void* handle) {
        auto* mapped = static_cast<QVideoFrame*>(handle);
        mapped->unmap();
        delete mapped;
    };

    if (frame->pixelFormat() != QVideoFrame::Format_YUV420P) {
        const QImage::Format format = QVideoFrame::imageFormatFromPixelFormat(frame->pixelFormat());
        // Read-only data: a write to the image would copy it first.
        const QImage wrapped(static_cast<const uchar*>(frame->bits()), sourceSize.width(), sourceSize.height(), frame->bytesPerLine(), format,
                             release, frame);
        if (target == sourceSize) {
            return wrapped;
        }
        return wrapped.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }

    // Planar 4:2:0: U follows Y, V follows U, chroma lines half as long.
    const int yStride  = frame->bytesPerLine(0) > 0 ? frame->bytesPerLine(0) : frame->bytesPerLine();
    const int uvStride = frame->bytesPerLine(1) > 0 ? frame->bytesPerLine(1) : yStride / 2;
    const uchar* y = frame->bits(0) ? frame->bits(0) : frame->bits();
    const uchar* u = frame->bits(1) ? frame->bits(1) : y + yStride * sourceSize.height();
    const uchar* v = frame->bits(2) ? frame->bits(2) : u + uvStride * ((sourceSize.height() + 1) / 2);
    const qint64 needed = qint64(yStride) * sourceSize.height() + 2 * qint64(uvStride) * ((sourceSize.height() + 1) / 2);
    QImage image;
    if (frame->bits(1) || frame->mappedBytes() >= needed) {
        if (scaler) {
            image = QImage(target, QImage::Format_RGB32);
            if (!scaler->scale(y, yStride, u, v, uvStride, sourceSize, image)) {
                image = QImage();
            }
        }
        if (image.isNull()) {
            image = fromYuv420(y, yStride, u, v, uvStride, sourceSize, target);
        }
    }
    release(frame);
    return image;
}

} // namespace VntVideoPicture
