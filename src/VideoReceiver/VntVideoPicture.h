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

// Whether frames of the pixel format can be turned into images.
bool canConvert(QVideoFrame::PixelFormat format);

// The picture of frame at size (the frame's own size when size is empty or
// equal to it), as QImage::Format_RGB32 (or the frame's 32-bit RGB format when
// wrapped). A null image when the frame cannot be read or has no supported format.
QImage toImage(const QVideoFrame& frame, const QSize& size = QSize());

// The same for a YUV 4:2:0 picture given by its planes: the heart of toImage,
// also for callers that hold planes of their own.
QImage fromYuv420(const uchar* y, int yStride, const uchar* u, const uchar* v, int uvStride, const QSize& sourceSize,
                  const QSize& size);

} // namespace VntVideoPicture
