/*
 * Answers the receiver interface without opening a stream or starting a thread. Both reports leave
 * inside the call that asked for them, so a caller must be connected before it calls start or
 * stop.
 */
#include "FFmpegVideoReceiver.h"

#include "VntLoggingCategory.h"

VNT_LOGGING_CATEGORY(FFmpegVideoReceiverLog, "FFmpegVideoReceiverLog")

FFmpegVideoReceiver::FFmpegVideoReceiver(QObject* parent, FrameProvider* provider)
    : VideoReceiver(nullptr)
    , _provider(provider)
{
    Q_UNUSED(parent)
    registerMetaTypes();
}

void FFmpegVideoReceiver::start(const QString& uri, unsigned timeout, int buffer)
{
    Q_UNUSED(timeout)
    Q_UNUSED(buffer)
    emit onStartComplete(uri.isEmpty() ? STATUS_INVALID_URL : STATUS_NOT_IMPLEMENTED);
}

void FFmpegVideoReceiver::stop()
{
    qCDebug(FFmpegVideoReceiverLog) << "FFmpeg stop";
    // Reported whether or not a start came before, so a caller that waits for the stop is not left
    // hanging.
    emit onStopComplete(STATUS_OK);
}

void FFmpegVideoReceiver::startDecoding(void* sink)
{
    Q_UNUSED(sink)
}

void FFmpegVideoReceiver::stopDecoding()
{
}

void FFmpegVideoReceiver::startRecording(const QString& videoFile, VideoReceiver::FILE_FORMAT format)
{
    Q_UNUSED(format)
    qCDebug(FFmpegVideoReceiverLog) << "no decoding detected" << videoFile;
}

void FFmpegVideoReceiver::stopRecording()
{
}

void FFmpegVideoReceiver::takeScreenshot(const QString& imageFile)
{
    Q_UNUSED(imageFile)
}
