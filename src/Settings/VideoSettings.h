#pragma once

#include "SettingsGroup.h"

// Settings of the video stream: the source shown, stream addresses, display
// and recording options, decoder choices and the gimbal pods reached over TCP.
// It also answers whether a stream is configured, and signals when that answer
// may have changed. GUI thread only.
class VideoSettings : public SettingsGroup
{
    Q_OBJECT

public:
    VideoSettings(QObject* parent = nullptr);

    DEFINE_SETTINGFACT(videoSource)
    DEFINE_SETTINGFACT(udpPort)
    DEFINE_SETTINGFACT(rtspUrl)
    DEFINE_SETTINGFACT(tcpUrl)
    DEFINE_SETTINGFACT(aspectRatio)
    DEFINE_SETTINGFACT(gridLines)
    DEFINE_SETTINGFACT(videoFit)
    DEFINE_SETTINGFACT(showRecControl)
    DEFINE_SETTINGFACT(recordingFormat)
    DEFINE_SETTINGFACT(maxVideoSize)
    DEFINE_SETTINGFACT(enableStorageLimit)
    DEFINE_SETTINGFACT(rtspTimeout)
    DEFINE_SETTINGFACT(streamEnabled)
    DEFINE_SETTINGFACT(disableWhenDisarmed)
    DEFINE_SETTINGFACT(lowLatencyMode)
    DEFINE_SETTINGFACT(forceVideoDecoder)
    DEFINE_SETTINGFACT(rtspTransportMode)
    DEFINE_SETTINGFACT(decoder)
    DEFINE_SETTINGFACT(mainUrl)
    DEFINE_SETTINGFACT(sideUrl)
    DEFINE_SETTINGFACT(crosshairs)
    DEFINE_SETTINGFACT(ZingToPodTcpEnabled)
    DEFINE_SETTINGFACT(PinLingPodTcpEnabled)
    DEFINE_SETTINGFACT(A8miniPodTcpEnabled)

    Q_PROPERTY(bool    streamConfigured    READ streamConfigured    NOTIFY streamConfiguredChanged)
    Q_PROPERTY(QString rtspVideoSource     READ rtspVideoSource     CONSTANT)
    Q_PROPERTY(QString udp264VideoSource   READ udp264VideoSource   CONSTANT)
    Q_PROPERTY(QString udp265VideoSource   READ udp265VideoSource   CONSTANT)
    Q_PROPERTY(QString tcpVideoSource      READ tcpVideoSource      CONSTANT)
    Q_PROPERTY(QString mpegtsVideoSource   READ mpegtsVideoSource   CONSTANT)
    Q_PROPERTY(QString disabledVideoSource READ disabledVideoSource CONSTANT)
    Q_PROPERTY(QString customVideoSource   READ customVideoSource   CONSTANT)

    enum VideoDecoderOptions {
        ForceVideoDecoderDefault = 0,
        ForceVideoDecoderSoftware,
        ForceVideoDecoderNVIDIA,
        ForceVideoDecoderVAAPI,
        ForceVideoDecoderDirectX3D,
        ForceVideoDecoderVideoToolbox,
    };
    Q_ENUM(VideoDecoderOptions)

    bool streamConfigured();

    // A stream address as logs may show it: without its password.
    static QString addressForLog(const QString& address);

    QString rtspVideoSource() const     { return videoSourceRTSP; }
    QString udp264VideoSource() const   { return videoSourceUDPH264; }
    QString udp265VideoSource() const   { return videoSourceUDPH265; }
    QString tcpVideoSource() const      { return videoSourceTCP; }
    QString mpegtsVideoSource() const   { return videoSourceMPEGTS; }
    QString disabledVideoSource() const { return videoDisabled; }
    QString customVideoSource() const   { return videoSourceCustom; }

    // Source labels. The custom and disabled labels are translated when the
    // group is built, so they hold the language in force at that moment.
    static const QString videoSourceNoVideo;
    static const QString videoSourceRTSP;
    static const QString videoSourceUDPH264;
    static const QString videoSourceUDPH265;
    static const QString videoSourceTCP;
    static const QString videoSourceMPEGTS;
    static QString       videoDisabled;
    static QString       videoSourceCustom;

signals:
    void streamConfiguredChanged(bool configured);

private slots:
    void _configChanged(const QVariant& value);
};
