#include "VideoSettings.h"
#include "SettingsManager.h"
#include "VideoManager.h"
#include "VntToolbox.h"

#include <QCoreApplication>
#include <QUrl>

namespace {
// The stream checks log with the video manager's lines, under its category name.
Q_LOGGING_CATEGORY(VideoSettingsStreamLog, "VideoManagerLog")
}

const QString VideoSettings::videoSourceNoVideo = QStringLiteral("No Video Available");
const QString VideoSettings::videoSourceRTSP    = QStringLiteral("RTSP Video Stream");
const QString VideoSettings::videoSourceUDPH264 = QStringLiteral("UDP h.264 Video Stream");
const QString VideoSettings::videoSourceUDPH265 = QStringLiteral("UDP h.265 Video Stream");
const QString VideoSettings::videoSourceTCP     = QStringLiteral("TCP-MPEG2 Video Stream");
const QString VideoSettings::videoSourceMPEGTS  = QStringLiteral("MPEG-TS (h.264) Video Stream");
QString       VideoSettings::videoDisabled      = QStringLiteral("Video Stream Disabled");
QString       VideoSettings::videoSourceCustom  = QStringLiteral("Custom Video Stream");

VideoSettings::VideoSettings(QObject* parent)
    : SettingsGroup(QStringLiteral("Video"), QStringLiteral("Video"), parent)
{
    VNT_REGISTER_SETTINGS_TYPE(VideoSettings);

    // Stream addresses may carry an account ("rtsp://user:password@host/..."):
    // they live in the credential store, not in the settings file.
    _secretFactNames = { QStringLiteral("rtspUrl"), QStringLiteral("tcpUrl"), QStringLiteral("mainUrl"),
                         QStringLiteral("sideUrl") };

    videoSourceCustom = QCoreApplication::translate("VideoSettings", "Custom Video Stream");
    videoDisabled     = QCoreApplication::translate("VideoSettings", "Video Stream Disabled");

    // The resource leaves the source choices empty: they are the label texts themselves.
    const QStringList sources = { videoDisabled, videoSourceCustom, QStringLiteral("H12"), QStringLiteral("T10") };
    QVariantList sourceValues;
    for (const QString& source : sources) {
        sourceValues.append(source);
    }
    if (FactMetaData* sourceMetaData = _nameToMetaDataMap.value(QStringLiteral("videoSource"), nullptr)) {
        sourceMetaData->setEnumInfo(sources, sourceValues);
        sourceMetaData->setRawDefaultValue(videoDisabled);
    }

    // Decoders this station does not offer.
    if (FactMetaData* decoderMetaData = _nameToMetaDataMap.value(QStringLiteral("forceVideoDecoder"), nullptr)) {
        decoderMetaData->removeEnumInfo(static_cast<uint>(ForceVideoDecoderVAAPI));
        decoderMetaData->removeEnumInfo(static_cast<uint>(ForceVideoDecoderVideoToolbox));
    }
}

Fact* VideoSettings::videoSource()
{
    if (!_videoSourceFact) {
        _videoSourceFact = _createSettingsFact(QStringLiteral("videoSource"));
        // A source saved in another language, or no longer offered, falls back to "disabled".
        if (!_videoSourceFact->enumStrings().contains(_videoSourceFact->rawValue().toString())) {
            _videoSourceFact->setRawValue(videoDisabled);
        }
        connect(_videoSourceFact, &Fact::valueChanged, this, &VideoSettings::_configChanged);
    }
    return _videoSourceFact;
}

DECLARE_SETTINGSFACT_SETUP(VideoSettings, udpPort,
    connect(fact, &Fact::valueChanged, this, &VideoSettings::_configChanged))
DECLARE_SETTINGSFACT_SETUP(VideoSettings, rtspUrl,
    connect(fact, &Fact::valueChanged, this, &VideoSettings::_configChanged))
DECLARE_SETTINGSFACT_SETUP(VideoSettings, tcpUrl,
    connect(fact, &Fact::valueChanged, this, &VideoSettings::_configChanged))

Fact* VideoSettings::forceVideoDecoder()
{
    if (!_forceVideoDecoderFact) {
        SettingsFact* fact = _createSettingsFact(QStringLiteral("forceVideoDecoder"));
        fact->setVisible(true);
        _forceVideoDecoderFact = fact;
        connect(fact, &Fact::valueChanged, this, &VideoSettings::_configChanged);
    }
    return _forceVideoDecoderFact;
}

bool VideoSettings::streamConfigured()
{
    SettingsManager* manager = settingsManager();
    VntToolbox* toolbox = manager ? manager->toolbox() : nullptr;
    VideoManager* videoManager = toolbox ? toolbox->videoManager() : nullptr;
    if (videoManager && videoManager->autoStreamConfigured()) {
        qCDebug(VideoSettingsStreamLog) << "Stream auto configured";
        return true;
    }

    const QString source = videoSource()->rawValue().toString();
    if (source == videoSourceNoVideo || source == videoDisabled) {
        return false;
    }
    if (source == videoSourceUDPH264 || source == videoSourceUDPH265) {
        qCDebug(VideoSettingsStreamLog) << "Testing configuration for UDP Stream:" << udpPort()->rawValue().toInt();
        return udpPort()->rawValue().toInt() != 0;
    }
    if (source == videoSourceRTSP) {
        qCDebug(VideoSettingsStreamLog) << "Testing configuration for RTSP Stream:" << addressForLog(rtspUrl()->rawValue().toString());
        return !rtspUrl()->rawValue().toString().isEmpty();
    }
    if (source == videoSourceTCP) {
        qCDebug(VideoSettingsStreamLog) << "Testing configuration for TCP Stream:" << addressForLog(tcpUrl()->rawValue().toString());
        return !tcpUrl()->rawValue().toString().isEmpty();
    }
    if (source == videoSourceMPEGTS) {
        qCDebug(VideoSettingsStreamLog) << "Testing configuration for MPEG-TS Stream:" << udpPort()->rawValue().toInt();
        return udpPort()->rawValue().toInt() != 0;
    }
    return false;
}

QString VideoSettings::addressForLog(const QString& address)
{
    const QUrl url(address);
    if (!url.isValid()) {
        return QStringLiteral("<invalid address>");
    }
    return url.password().isEmpty() ? address : url.toString(QUrl::RemovePassword);
}

void VideoSettings::_configChanged(const QVariant&)
{
    emit streamConfiguredChanged(streamConfigured());
}

DECLARE_SETTINGSFACT(VideoSettings, aspectRatio)
DECLARE_SETTINGSFACT(VideoSettings, gridLines)
DECLARE_SETTINGSFACT(VideoSettings, videoFit)
DECLARE_SETTINGSFACT(VideoSettings, showRecControl)
DECLARE_SETTINGSFACT(VideoSettings, recordingFormat)
DECLARE_SETTINGSFACT(VideoSettings, maxVideoSize)
DECLARE_SETTINGSFACT(VideoSettings, enableStorageLimit)
DECLARE_SETTINGSFACT(VideoSettings, rtspTimeout)
DECLARE_SETTINGSFACT(VideoSettings, streamEnabled)
DECLARE_SETTINGSFACT(VideoSettings, disableWhenDisarmed)
DECLARE_SETTINGSFACT(VideoSettings, lowLatencyMode)
DECLARE_SETTINGSFACT(VideoSettings, rtspTransportMode)
DECLARE_SETTINGSFACT(VideoSettings, decoder)
DECLARE_SETTINGSFACT(VideoSettings, mainUrl)
DECLARE_SETTINGSFACT(VideoSettings, sideUrl)
DECLARE_SETTINGSFACT(VideoSettings, crosshairs)
DECLARE_SETTINGSFACT(VideoSettings, ZingToPodTcpEnabled)
DECLARE_SETTINGSFACT(VideoSettings, PinLingPodTcpEnabled)
DECLARE_SETTINGSFACT(VideoSettings, A8miniPodTcpEnabled)
