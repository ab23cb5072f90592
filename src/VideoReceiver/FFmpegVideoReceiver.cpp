#include "FFmpegVideoReceiver.h"

FFmpegVideoReceiver::FFmpegVideoReceiver(QObject* parent, FrameProvider* provider)
    : QObject(nullptr)
    , _provider(provider)
{
    Q_UNUSED(parent)
}
