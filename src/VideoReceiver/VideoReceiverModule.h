#pragma once

#include <QString>
#include <QStringList>

class FrameProvider;
class QObject;
class VideoReceiver;

// The video module: the FFmpeg receiver and its workers, built as
// libVntFFmpegVideo.so so that the station starts without FFmpeg's libraries
// and loads them only when a video stream is first asked for. The module
// exports one C function, vntCreateFFmpegVideoReceiver (see
// FFmpegVideoModule.cpp), and takes the rest of the station's code (the
// VideoReceiver base, the logging categories) from the program that loads it.
//
// The module is looked for in the process first (a program linked with it,
// as the video tests are), then next to the program, then in the build tree it
// was built in. GUI thread only.
namespace VideoReceiverModule {

using CreateFunction = VideoReceiver* (*)(QObject* host, FrameProvider* provider);

constexpr const char* kFileName     = "libVntFFmpegVideo.so";
constexpr const char* kFactoryName  = "vntCreateFFmpegVideoReceiver";

// Where the module is looked for, in order (after the process itself).
QStringList searchPaths();

// The module's factory, loading the module on the first call; null when it
// cannot be loaded, with the reason in error. Later calls give the same answer.
CreateFunction factory(QString* error = nullptr);

// True once the module's code is in the process (linked or loaded).
bool isLoaded();

// The module's picture scaler (FFmpeg's scaler, see VideoPictureScaler.cpp):
// null members while the module is not in the process. Never loads it: the
// pictures it converts come from the module, which is then loaded.
struct PictureScaler {
    using Scale = bool (*)(void** context, const unsigned char* const planes[3], const int strides[3], int width, int height,
                           unsigned char* out, int outStride, int outWidth, int outHeight);
    using Free  = void (*)(void* context);
    Scale scale = nullptr;
    Free  free  = nullptr;
};
PictureScaler pictureScaler();

} // namespace VideoReceiverModule
