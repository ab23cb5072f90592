// The video module's entry: the one function the station looks up after
// loading libVntFFmpegVideo.so (see VideoReceiverModule.h).

#include "FFmpegVideoReceiver.h"

extern "C" Q_DECL_EXPORT VideoReceiver* vntCreateFFmpegVideoReceiver(QObject* host, FrameProvider* provider)
{
    return new FFmpegVideoReceiver(host, provider);
}
