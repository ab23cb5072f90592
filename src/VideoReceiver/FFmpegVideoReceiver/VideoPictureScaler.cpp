// The video module's picture scaler for the station's video item: FFmpeg's
// scaler turns a YUV 4:2:0 picture into the item's 32-bit RGB image in one
// pass, at the size it is drawn at (see VntVideoScaler in the station, which
// looks these functions up once the module is in the process).

#include <QtGlobal>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

// Converts the three planes of a width x height YUV 4:2:0 picture (BT.601,
// limited range) into out, an outWidth x outHeight image of native 32-bit
// words 0xffRRGGBB (QImage::Format_RGB32) with outStride bytes per line.
// *context holds the scaler between calls: made on the first, replaced when a
// size changes; freed with vntFreeVideoPictureScaler. False when no scaler
// could be made or the conversion failed; out is then left unspecified.
// Any thread; one context on one thread at a time.
extern "C" Q_DECL_EXPORT bool vntScaleVideoPicture(void** context, const unsigned char* const planes[3], const int strides[3],
                                                   int width, int height, unsigned char* out, int outStride, int outWidth,
                                                   int outHeight)
{
    if (!context || width <= 0 || height <= 0 || outWidth <= 0 || outHeight <= 0) {
        return false;
    }
    // The fast bilinear filter: the unscaled case takes FFmpeg's vectorised
    // YUV to RGB converter whatever the filter, and a scaled one costs about
    // a third of the bilinear filter of full precision, for a live view.
    // Drawn at half the height or less: every other line is left out before
    // scaling (the planes are read with twice their line steps). The filter
    // samples two lines for each drawn one either way, and the scaler's cost
    // is mostly its pass over each line it reads.
    const int step = outHeight * 2 <= height ? 2 : 1;
    const int lines = height / step;
    SwsContext* scaler = sws_getCachedContext(static_cast<SwsContext*>(*context), width, lines, AV_PIX_FMT_YUV420P, outWidth,
                                              outHeight, AV_PIX_FMT_RGB32, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    *context = scaler;
    if (!scaler) {
        return false;
    }
    const uint8_t* const source[4] = { planes[0], planes[1], planes[2], nullptr };
    const int sourceStrides[4] = { strides[0] * step, strides[1] * step, strides[2] * step, 0 };
    uint8_t* const target[4] = { out, nullptr, nullptr, nullptr };
    const int targetStrides[4] = { outStride, 0, 0, 0 };
    return sws_scale(scaler, source, sourceStrides, 0, lines, target, targetStrides) > 0;
}

extern "C" Q_DECL_EXPORT void vntFreeVideoPictureScaler(void* context)
{
    sws_freeContext(static_cast<SwsContext*>(context));
}
