#pragma once

#include "SettingsGroup.h"

#include <QList>

// The application's general preferences, kept at the top level of the settings
// file. Besides its settings it keeps the save folder and its subfolders in
// existence, hands the crash-logs folder to the crash-dump writer, applies the
// colour scheme and the language when they change, migrates keys of older
// settings files and remembers which first-run prompts were shown.
//
// An empty folder path from the folder accessors means that the folder is not
// available; callers must check for it. GUI thread only.
class AppSettings : public SettingsGroup
{
    Q_OBJECT

public:
    AppSettings(QObject* parent = nullptr);

    DEFINE_SETTINGFACT(offlineEditingFirmwareClass)
    DEFINE_SETTINGFACT(offlineEditingVehicleClass)
    DEFINE_SETTINGFACT(offlineEditingCruiseSpeed)
    DEFINE_SETTINGFACT(offlineEditingHoverSpeed)
    DEFINE_SETTINGFACT(offlineEditingAscentSpeed)
    DEFINE_SETTINGFACT(offlineEditingDescentSpeed)
    DEFINE_SETTINGFACT(batteryPercentRemainingAnnounce)
    DEFINE_SETTINGFACT(defaultMissionItemAltitude)
    DEFINE_SETTINGFACT(telemetrySave)
    DEFINE_SETTINGFACT(telemetrySaveNotArmed)
    DEFINE_SETTINGFACT(audioMuted)
    DEFINE_SETTINGFACT(checkInternet)
    DEFINE_SETTINGFACT(virtualJoystick)
    DEFINE_SETTINGFACT(virtualJoystickAutoCenterThrottle)
    DEFINE_SETTINGFACT(gstDebugLevel)
    DEFINE_SETTINGFACT(useChecklist)
    DEFINE_SETTINGFACT(enforceChecklist)
    DEFINE_SETTINGFACT(appFontPointSize)
    DEFINE_SETTINGFACT(indoorPalette)
    DEFINE_SETTINGFACT(showLargeCompass)
    DEFINE_SETTINGFACT(savePath)
    DEFINE_SETTINGFACT(mapboxToken)
    DEFINE_SETTINGFACT(mapboxAccount)
    DEFINE_SETTINGFACT(mapboxStyle)
    DEFINE_SETTINGFACT(esriToken)
    // Map services: keys and the service bases their requests are built on.
    DEFINE_SETTINGFACT(mapboxDefaultToken)
    DEFINE_SETTINGFACT(tianDiTuKey)
    DEFINE_SETTINGFACT(amapKey)
    DEFINE_SETTINGFACT(googleStreetTileBase)
    DEFINE_SETTINGFACT(googleSatelliteTileBase)
    DEFINE_SETTINGFACT(googleApiDomain)
    DEFINE_SETTINGFACT(googleMapsWebBase)
    DEFINE_SETTINGFACT(googleMapsApiBase)
    DEFINE_SETTINGFACT(googleGeocodingBase)
    DEFINE_SETTINGFACT(bingTileBase)
    DEFINE_SETTINGFACT(bingWebBase)
    DEFINE_SETTINGFACT(tianDiTuTileBase)
    DEFINE_SETTINGFACT(tianDiTuWebBase)
    DEFINE_SETTINGFACT(vworldTileBase)
    DEFINE_SETTINGFACT(vworldWebHost)
    DEFINE_SETTINGFACT(mapboxApiBase)
    DEFINE_SETTINGFACT(mapboxWebBase)
    DEFINE_SETTINGFACT(elevationApiBase)
    DEFINE_SETTINGFACT(amapApiBase)
    DEFINE_SETTINGFACT(defaultFirmwareType)
    DEFINE_SETTINGFACT(followTarget)
    DEFINE_SETTINGFACT(apmStartMavlinkStreams)
    DEFINE_SETTINGFACT(enableTaisync)
    DEFINE_SETTINGFACT(enableTaisyncVideo)
    DEFINE_SETTINGFACT(enableMicrohard)
    DEFINE_SETTINGFACT(language)
    DEFINE_SETTINGFACT(disableAllPersistence)
    DEFINE_SETTINGFACT(usePairing)
    DEFINE_SETTINGFACT(saveCsvTelemetry)
    DEFINE_SETTINGFACT(firstRunPromptIdsShown)
    DEFINE_SETTINGFACT(forwardMavlink)
    DEFINE_SETTINGFACT(cloudToVehicle)
    DEFINE_SETTINGFACT(cloudVideoPushUrl)
    DEFINE_SETTINGFACT(forwardMavlinkHostName)
    DEFINE_SETTINGFACT(forwardMavlinkPort)
    DEFINE_SETTINGFACT(forwardPortType)
    DEFINE_SETTINGFACT(forwardProtocolType)
    DEFINE_SETTINGFACT(useComponentInformationQuery)
    DEFINE_SETTINGFACT(openVehicleStatusBroadcast)
    DEFINE_SETTINGFACT(vehicleStatusBroadcastInterval)
    DEFINE_SETTINGFACT(mainUIType)
    DEFINE_SETTINGFACT(ignorePasswordForAdvancedParams)
    DEFINE_SETTINGFACT(sendRcDataToVehicle)
    DEFINE_SETTINGFACT(backgroundOpacity)
    DEFINE_SETTINGFACT(JoystickEnable)
    DEFINE_SETTINGFACT(videoRecording)
    DEFINE_SETTINGFACT(resumeFlightTime)
    DEFINE_SETTINGFACT(showTerrainChartWidget)
    DEFINE_SETTINGFACT(podTcpIpAddr)
    DEFINE_SETTINGFACT(podTcpIpPort)
    // Built-in addresses of the gimbal pods and of the Skydroid pod's video
    // stream; empty (the default) means never connected.
    DEFINE_SETTINGFACT(skydroidPodIpAddr)
    DEFINE_SETTINGFACT(inyyoViewlinkPodIpAddr)
    DEFINE_SETTINGFACT(siyiPodIpAddr)
    DEFINE_SETTINGFACT(skydroidVideoIpAddr)

    Q_PROPERTY(QString missionSavePath   READ missionSavePath   NOTIFY savePathsChanged)
    Q_PROPERTY(QString parameterSavePath READ parameterSavePath NOTIFY savePathsChanged)
    Q_PROPERTY(QString telemetrySavePath READ telemetrySavePath NOTIFY savePathsChanged)
    Q_PROPERTY(QString logSavePath       READ logSavePath       NOTIFY savePathsChanged)
    Q_PROPERTY(QString videoSavePath     READ videoSavePath     NOTIFY savePathsChanged)
    Q_PROPERTY(QString photoSavePath     READ photoSavePath     NOTIFY savePathsChanged)
    Q_PROPERTY(QString crashSavePath     READ crashSavePath     NOTIFY savePathsChanged)

    Q_PROPERTY(QString planFileExtension READ _planFileExtension CONSTANT)
    Q_PROPERTY(QString missionFileExtension READ _missionFileExtension CONSTANT)
    Q_PROPERTY(QString waypointsFileExtension READ _waypointsFileExtension CONSTANT)
    Q_PROPERTY(QString parameterFileExtension READ _parameterFileExtension CONSTANT)
    Q_PROPERTY(QString telemetryFileExtension READ _telemetryFileExtension CONSTANT)
    Q_PROPERTY(QString kmlFileExtension READ _kmlFileExtension CONSTANT)
    Q_PROPERTY(QString shpFileExtension READ _shpFileExtension CONSTANT)
    Q_PROPERTY(QString logFileExtension READ _logFileExtension CONSTANT)

    // Subfolders of the save folder: empty when the save folder is not set or does not exist.
    QString missionSavePath();
    QString parameterSavePath();
    QString telemetrySavePath();
    QString logSavePath();
    QString videoSavePath();
    QString photoSavePath();
    QString crashSavePath();
    QString settingSavePath();

    // Adds the id to "firstRunPromptIdsShown" unless it is already there.
    Q_INVOKABLE void firstRunPromptIdsMarkIdAsShown(int id);
    // The ids held by a "firstRunPromptIdsShown" value, in order; a part that is not a number gives 0.
    static QList<int> firstRunPromptIdsVariantToList(const QVariant& firstRunPromptIds);

    // Folder and file names, constant.
    static const char* parameterDirectory;
    static const char* telemetryDirectory;
    static const char* missionDirectory;
    static const char* logDirectory;
    static const char* videoDirectory;
    static const char* photoDirectory;
    static const char* crashDirectory;
    static const char* srtmHgtDirectory;
    static const char* settingDirectory;

    static const QString planFileExtension;
    static const QString missionFileExtension;
    static const QString waypointsFileExtension;
    static const QString parameterFileExtension;
    static const QString telemetryFileExtension;
    static const QString kmlFileExtension;
    static const QString shpFileExtension;
    static const QString logFileExtension;

signals:
    void savePathsChanged();

private slots:
    void _indoorPaletteChanged();
    void _checkSavePathDirectories();
    void _languageChanged();

private:
    static QString _planFileExtension() { return planFileExtension; }
    static QString _missionFileExtension() { return missionFileExtension; }
    static QString _waypointsFileExtension() { return waypointsFileExtension; }
    static QString _parameterFileExtension() { return parameterFileExtension; }
    static QString _telemetryFileExtension() { return telemetryFileExtension; }
    static QString _kmlFileExtension() { return kmlFileExtension; }
    static QString _shpFileExtension() { return shpFileExtension; }
    static QString _logFileExtension() { return logFileExtension; }

    QString _childSavePath(const char* directory);
    void    _migrateOldKeys();
};
