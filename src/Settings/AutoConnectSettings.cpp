/*
 * Defines the settings group behind automatic link connection; it only holds values, and acting on
 * them is left to the code that reads them.
 */
#include "AutoConnectSettings.h"

// The second name, not the first, is the section in the settings file; changing it would leave the
// stored values behind under "LinkManager".
AutoConnectSettings::AutoConnectSettings(QObject* parent)
    : SettingsGroup(QStringLiteral("AutoConnect"), QStringLiteral("LinkManager"), parent)
{
    VNT_REGISTER_SETTINGS_TYPE(AutoConnectSettings);
}

DECLARE_SETTINGSFACT(AutoConnectSettings, autoConnectUDP)
DECLARE_SETTINGSFACT(AutoConnectSettings, autoConnectPixhawk)
DECLARE_SETTINGSFACT(AutoConnectSettings, autoConnectSiKRadio)
DECLARE_SETTINGSFACT(AutoConnectSettings, autoConnectPX4Flow)
DECLARE_SETTINGSFACT(AutoConnectSettings, autoConnectRTKGPS)
DECLARE_SETTINGSFACT(AutoConnectSettings, autoConnectLibrePilot)
DECLARE_SETTINGSFACT(AutoConnectSettings, autoConnectNmeaPort)
DECLARE_SETTINGSFACT(AutoConnectSettings, autoConnectNmeaBaud)
DECLARE_SETTINGSFACT(AutoConnectSettings, udpListenPort)
DECLARE_SETTINGSFACT(AutoConnectSettings, udpTargetHostIP)
DECLARE_SETTINGSFACT(AutoConnectSettings, udpTargetHostPort)
DECLARE_SETTINGSFACT(AutoConnectSettings, nmeaUdpPort)
DECLARE_SETTINGSFACT(AutoConnectSettings, nmeaUdpSourceAddress)
