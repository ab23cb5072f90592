/*
 * Picks how a stream is decoded by walking the preferred device types in order, passing over those
 * the decoder does not offer or that failed earlier, and asking the factory for a device until one
 * is made. Failures go into one process-wide set, so a type that failed for one stream is not
 * attempted for later ones. When no device comes out of the walk, the result keeps its software
 * defaults and only its text is filled in.
 */
#include "VideoDecoderChoice.h"

#include "VntLoggingCategory.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/error.h>
#include <libavutil/hwcontext.h>
}

Q_LOGGING_CATEGORY(VideoDecoderChoiceLog, "VideoDecoderChoiceLog")

namespace {
// Held just for a lookup or an insert, not while a device is being created, so a slow driver does
// not hold up another stream's choice. Two streams choosing at once may therefore both try the
// same type.
QMutex    failedTypesMutex;
QSet<int> failedTypes;

QString choiceText(const char* text)
{
    // The worker's translation context, so the "no hardware decode device" text has a single entry
    // for here and for the worker's own fallback.
    return QCoreApplication::translate("VideoDecodingWorker", text);
}

QString deviceTypeName(int type)
{
    switch (type) {
    case AV_HWDEVICE_TYPE_D3D11VA: return QStringLiteral("D3D11VA");
    case AV_HWDEVICE_TYPE_DXVA2:   return QStringLiteral("DXVA2");
    case AV_HWDEVICE_TYPE_CUDA:    return QStringLiteral("CUDA");
    case AV_HWDEVICE_TYPE_VAAPI:   return QStringLiteral("VAAPI");
    default: {
        const char* name = av_hwdevice_get_type_name(static_cast<AVHWDeviceType>(type));
        return name ? QString::fromLatin1(name) : QString::number(type);
    }
    }
}
} // namespace

int FFmpegHwDeviceFactory::createDevice(int deviceType, AVBufferRef** device)
{
    return av_hwdevice_ctx_create(device, static_cast<AVHWDeviceType>(deviceType), nullptr, nullptr, 0);
}

QList<int> VideoDecoderChoice::preferredTypes()
{
    return { AV_HWDEVICE_TYPE_D3D11VA, AV_HWDEVICE_TYPE_DXVA2, AV_HWDEVICE_TYPE_CUDA, AV_HWDEVICE_TYPE_VAAPI };
}

void VideoDecoderChoice::forgetFailedTypes()
{
    QMutexLocker lock(&failedTypesMutex);
    failedTypes.clear();
}

VideoDecoderChoice VideoDecoderChoice::choose(int slot, const QString& decoderName, const QList<int>& offered,
                                              VideoHwDeviceFactory& factory)
{
    VideoDecoderChoice choice;
    // The text for "nothing usable": the stream numbered from 0, as operators know it.
    const QString noHardware = choiceText("Video %1 %2 no hardware decode device found! Using CPU software decode")
                                   .arg(slot).arg(decoderName);
    if (offered.isEmpty()) {
        choice.announcement = noHardware;
        return choice;
    }

    bool anyPreferred = false;
    for (int type : preferredTypes()) {
        if (!offered.contains(type)) {
            continue;
        }
        // Set before the check for earlier failures: a type that is offered but known to fail
        // still leads to the "no hardware decode device found" text at the end, not to the plain
        // software one.
        anyPreferred = true;
        {
            QMutexLocker lock(&failedTypesMutex);
            if (failedTypes.contains(type)) {
                continue;
            }
        }
        AVBufferRef* device = nullptr;
        const int ret = factory.createDevice(type, &device);
        if (ret < 0 || !device) {
            char error[AV_ERROR_MAX_STRING_SIZE] = {};
            av_strerror(ret, error, sizeof(error));
            qCWarning(VideoDecoderChoiceLog) << "FFmpegVideoReceiver: Failed to create specified HW device."
                                             << deviceTypeName(type) << error;
            av_buffer_unref(&device);
            QMutexLocker lock(&failedTypesMutex);
            failedTypes.insert(type);
            continue;
        }
        choice.deviceType   = type;
        choice.hardware     = true;
        choice.device       = device;
        choice.announcement = choiceText("Video %1 %2 using hardware decoder: %3")
                                  .arg(slot + 1).arg(decoderName, deviceTypeName(type));
        return choice;
    }

    choice.announcement = anyPreferred
        ? noHardware
        : choiceText("Video %1 %2 using CPU software decode").arg(slot + 1).arg(decoderName);
    return choice;
}
