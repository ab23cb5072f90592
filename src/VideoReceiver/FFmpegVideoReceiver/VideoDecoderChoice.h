#pragma once

#include <QList>
#include <QString>

struct AVBufferRef;

// Creates FFmpeg hardware device contexts. The decoder choice asks it for one
// device type after another; tests hand it a scripted one.
class VideoHwDeviceFactory
{
public:
    virtual ~VideoHwDeviceFactory() = default;
    // FFmpeg's result: 0 with *device set, or a negative error code.
    virtual int createDevice(int deviceType, AVBufferRef** device) = 0;
};

// The real one: the default device of the type, no options.
class FFmpegHwDeviceFactory : public VideoHwDeviceFactory
{
public:
    int createDevice(int deviceType, AVBufferRef** device) override;
};

// Chooses between hardware and software decoding for one stream. Hardware
// device types are preferred in the order D3D11VA, DXVA2, CUDA, VAAPI; a type
// whose device cannot be created is remembered for the rest of the process and
// not tried again, and the next preferred type is tried. Software decoding is
// the answer when the decoder offers none of the four, or none could be made.
//
// Thread use: any thread; the memory of failed types is guarded by a lock.
struct VideoDecoderChoice {
    int          deviceType = 0;     // AV_HWDEVICE_TYPE_NONE for software decoding
    bool         hardware   = false;
    AVBufferRef* device     = nullptr; // the created device context; the caller owns the reference
    QString      announcement;        // the operator's indicator text

    // slot: the stream slot (main 0); decoderName as FFmpeg names it; offered:
    // the device types of the decoder's device-context configurations, in its order.
    static VideoDecoderChoice choose(int slot, const QString& decoderName, const QList<int>& offered,
                                     VideoHwDeviceFactory& factory);

    // The preferred device types, best first.
    static QList<int> preferredTypes();
    // Forgets the device types that failed (tests).
    static void forgetFailedTypes();
};
