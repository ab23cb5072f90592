#pragma once

#include <QImage>
#include <QSize>
#include <QVideoFrame>

// Turns a decoded video frame into the opaque 32-bit image a scene graph
// texture is made of, at the size it is drawn at: one pass over the pixels
// that are shown, so a picture drawn smaller than it was sent costs only its
// drawn pixels, and no further scaling is left to the scene graph.
//
// YUV 4:2:0 planar frames (what the decoders deliver) are converted with the
// BT.601 matrix, limited range (as FFmpeg's scaler and the snapshots do);
// luma is sampled bilinearly, chroma at the nearest sample. Frames already in
// a 32-bit RGB format are wrapped without a copy when no scaling is asked for.
//
// Pure functions: any thread.
namespace VntVideoPicture {

// FFmpeg's scaler from the video module (see VideoReceiverModule), for
// toImage: its vectorised code converts a picture several times faster than
// the portable code below (over ten times at unchanged size), with the same
// matrix. Usable once the module is in the process; without it toImage falls
// back to the portable code. Keeps the scaler made for the last sizes, so one
// object serves one stream's pictures, on one thread at a time.
class Scaler
{
public:
    Scaler() = default;
    ~Scaler();
    Scaler(const Scaler&) = delete;
    Scaler& operator=(const Scaler&) = delete;

    // Converts the planes into image (Format_RGB32, its own size): false when
    // the module is not in the process or its scaler failed.
    bool scale(const uchar* y, int yStride, const uchar* u, const uchar* v, int uvStride, const QSize& sourceSize,
               QImage& image);

private:
    void* _context = nullptr;
    bool (*_scale)(void**, const unsigned char* const[3], const int[3], int, int, unsigned char*, int, int, int) = nullptr;
    void (*_free)(void*) = nullptr;
};

// Whether frames of the pixel format can be turned into images.
bool canConvert(QVideoFrame::PixelFormat format);

// The picture of frame at size (the frame's own size when size is empty or
// equal to it), as QImage::Format_RGB32 (or the frame's 32-bit RGB format when
// wrapped). A null image when the frame cannot be read or has no supported format.
// With a scaler, YUV 4:2:0 pictures go through it when it can.
QImage toImage(const QVideoFrame& frame, const QSize& size = QSize(), Scaler* scaler = nullptr);

// The same for a YUV 4:2:0 picture given by its planes: the heart of toImage,
// also for callers that hold planes of their own.
QImage fromYuv420(const uchar* y, int yStride, const uchar* u, const uchar* v, int uvStride, const QSize& sourceSize,
                  const QSize& size);

} // namespace VntVideoPicture
