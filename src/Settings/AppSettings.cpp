/*
 * Holds the general preferences and acts on the few that have an immediate effect. The constructor
 * works in a fixed order: it lists the secret settings, applies the colour scheme, moves old keys
 * to new names, settles the save folder, and then connects the handlers for folder and language
 * changes. The save-path fact is the state the folder code shares: one slot creates the folders
 * from it, and the accessors work out their answers from it on every call.
 */
#include "AppSettings.h"
#include "QBreakpadHandler.h"
#include "VntApplication.h"
#include "VntMAVLinkQml.h"
#include "VntPalette.h"

#include <QDir>
#include <QGuiApplication>
#include <QSettings>
#include <QStandardPaths>

// Changing one of these names makes a new, empty folder at the next start and leaves the existing
// files in the old one.
const char* AppSettings::parameterDirectory = "Parameters";
const char* AppSettings::telemetryDirectory = "Telemetry";
const char* AppSettings::missionDirectory   = "Missions";
const char* AppSettings::logDirectory       = "Logs";
const char* AppSettings::videoDirectory     = "Video";
const char* AppSettings::photoDirectory     = "Photo";
const char* AppSettings::crashDirectory     = "CrashLogs";
const char* AppSettings::srtmHgtDirectory   = "SrtmHgt";
const char* AppSettings::settingDirectory   = "Setting";

// Held without the leading dot. These objects are built during static initialisation, so a static
// object in another source file must not read them while it is being constructed.
const QString AppSettings::planFileExtension      = QStringLiteral("plan");
const QString AppSettings::missionFileExtension   = QStringLiteral("mission");
const QString AppSettings::waypointsFileExtension = QStringLiteral("waypoints");
const QString AppSettings::parameterFileExtension = QStringLiteral("params");
const QString AppSettings::telemetryFileExtension = QStringLiteral("tlog");
const QString AppSettings::kmlFileExtension       = QStringLiteral("kml");
const QString AppSettings::shpFileExtension       = QStringLiteral("shp");
const QString AppSettings::logFileExtension       = QStringLiteral("ulg");

AppSettings::AppSettings(QObject* parent)
    : SettingsGroup(QStringLiteral("App"), QString() /* top level of the settings file */, parent)
{
    VNT_REGISTER_SETTINGS_TYPE(AppSettings);

    // Map-service tokens and the video push address stay out of the settings file.
    _secretFactNames = { QStringLiteral("mapboxToken"), QStringLiteral("esriToken"),
                         QStringLiteral("mapboxDefaultToken"), QStringLiteral("tianDiTuKey"),
                         QStringLiteral("amapKey"),
                         // The push address carries the streaming server's stream key.
                         QStringLiteral("cloudVideoPushUrl") };

    // Its creation connects later changes to the palette update.
    indoorPalette();
    // The signal reports only later changes, so the stored scheme is applied once by hand here.
    _indoorPaletteChanged();

    // Runs before this constructor asks for any fact it renames; indoorPalette, created above, is
    // not among the keys it touches.
    _migrateOldKeys();

    // A folder is chosen here only when the fact has neither a value nor a default. Documents in
    // /home/pilot/Documents and a display name of Station give /home/pilot/Documents/Station. The
    // connects come later, so this write triggers neither slot and the direct call below makes the
    // folders.
    Fact* savePathFact = savePath();
    if (savePathFact->rawValue().toString().isEmpty() && savePathFact->rawDefaultValue().toString().isEmpty()) {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        savePathFact->setRawValue(QDir(documents).filePath(QGuiApplication::applicationDisplayName()));
    }
    // Folders first: the folder accessors answer empty for a folder that does
    // not exist yet, so listeners of savePathsChanged must see the new tree.
    connect(savePathFact, &Fact::rawValueChanged, this, &AppSettings::_checkSavePathDirectories);
    // Qt runs directly connected slots in the order of their connection, so this line has to stay
    // below the one before it.
    connect(savePathFact, &Fact::rawValueChanged, this, &AppSettings::savePathsChanged);
    _checkSavePathDirectories();

    connect(language(), &Fact::rawValueChanged, this, &AppSettings::_languageChanged);
}

// Works in two passes: the first converts old values in place, the second moves them to their new
// keys. The conversion has to come first because it looks for the old keys. Since the second pass
// removes those, a later start does not convert the values again.
void AppSettings::_migrateOldKeys()
{
    QSettings settings;

    const QString oldFirmwareKey = QStringLiteral("offlineEditingFirmwareType");
    const QString oldVehicleKey  = QStringLiteral("offlineEditingVehicleType");

    // A stored 12 or 3 is kept, while a stored 8, for example, becomes 0.
    if (settings.contains(oldFirmwareKey)) {
        const uint firmwareType = settings.value(oldFirmwareKey).toUInt();
        // Only ArduPilot (3) and PX4 (12) keep their own class; all others are generic.
        settings.setValue(oldFirmwareKey, (firmwareType == 12 || firmwareType == 3) ? firmwareType : 0u);
    }
    if (settings.contains(oldVehicleKey)) {
        settings.setValue(oldVehicleKey, VntMAVLink::vehicleClass(settings.value(oldVehicleKey).toInt()));
    }

    static const char* const renames[][2] = {
        { "virtualJoystickCentralized", "virtualJoystickAutoCenterThrottle" },
        { "offlineEditingFirmwareType", "offlineEditingFirmwareClass" },
        { "offlineEditingVehicleType",  "offlineEditingVehicleClass" },
    };
    if (!settingsGroup().isEmpty()) {
        settings.beginGroup(settingsGroup());
    }
    for (const auto& rename : renames) {
        const QString oldKey = QString::fromLatin1(rename[0]);
        // When both names are present, the old key's value replaces the one under the new name.
        if (settings.contains(oldKey)) {
            settings.setValue(QString::fromLatin1(rename[1]), settings.value(oldKey));
            settings.remove(oldKey);
        }
    }
}

// Written out by hand because creating this fact must also connect its change signal. The pointer
// check makes both happen once; a second connect would run the palette update twice per change.
Fact* AppSettings::indoorPalette()
{
    if (!_indoorPaletteFact) {
        _indoorPaletteFact = _createSettingsFact(QStringLiteral("indoorPalette"));
        connect(_indoorPaletteFact, &Fact::rawValueChanged, this, &AppSettings::_indoorPaletteChanged);
    }
    return _indoorPaletteFact;
}

void AppSettings::_indoorPaletteChanged()
{
    // "Indoor" (1) is the dark scheme, "Outdoor" (0) the light one.
    VntPalette::setGlobalTheme(indoorPalette()->rawValue().toBool() ? VntPalette::Dark : VntPalette::Light);
}

// Runs at start-up and after each change of the save path. Nothing is moved out of a previous save
// folder. If the new one cannot be created, that is only logged and the subfolders are skipped.
void AppSettings::_checkSavePathDirectories()
{
    const QString path = savePath()->rawValue().toString();
    QDir savePathDir(path);
    qDebug() << "savePathDir.absolutePath(): " << savePathDir.absolutePath();
    if (path.isEmpty()) {
        // No save folder: QDir would mean the working directory, which must not fill up with our folders.
    } else if (!savePathDir.exists()) {
        qDebug() << "savePathDir no exists";
        if (QDir().mkpath(savePathDir.absolutePath())) {
            qDebug() << "mkpath success";
        } else {
            qDebug() << "mkpath failed";
        }
    }
    // The folder is looked up again, so one created just above gets its subfolders in this same
    // call.
    if (!path.isEmpty() && savePathDir.exists()) {
        for (const char* directory : { parameterDirectory, telemetryDirectory, missionDirectory, logDirectory,
                                       videoDirectory, photoDirectory, crashDirectory, srtmHgtDirectory, settingDirectory }) {
            const QString name = QString::fromLatin1(directory);
            if (!savePathDir.exists(name)) {
                savePathDir.mkdir(name);
            }
        }
    }

    // Has to follow the folder creation, because crashSavePath answers empty as long as the save
    // folder does not exist. With an empty answer setDumpPath is not called.
    const QString crashPath = crashSavePath();
    if (!crashPath.isEmpty()) {
        QBreakpadHandler::instance()->setDumpPath(crashPath);
        qDebug() << "QBreakpadInstance.setDumpPath success:" << crashPath;
    } else {
        qDebug() << "QBreakpadInstance.setDumpPath fail: " << crashPath;
    }
}

void AppSettings::_languageChanged()
{
    // The application object applies the setting (translators, locale, fonts).
    // A group built without the station (tests) has no application to tell.
    if (VntApplication* app = vntApp()) {
        app->setLanguage();
    }
}

// Tests the save folder, not the subfolder, whose creation is left to _checkSavePathDirectories. A
// save path of /data/station and the name Logs give /data/station/Logs.
QString AppSettings::_childSavePath(const char* directory)
{
    const QString path = savePath()->rawValue().toString();
    // The empty test is needed on its own: QDir treats an empty path as the working directory,
    // which exists.
    if (path.isEmpty() || !QDir(path).exists()) {
        return QString();
    }
    return QDir(path).filePath(QString::fromLatin1(directory));
}

QString AppSettings::missionSavePath()   { return _childSavePath(missionDirectory); }
QString AppSettings::parameterSavePath() { return _childSavePath(parameterDirectory); }
QString AppSettings::telemetrySavePath() { return _childSavePath(telemetryDirectory); }
QString AppSettings::logSavePath()       { return _childSavePath(logDirectory); }
QString AppSettings::videoSavePath()     { return _childSavePath(videoDirectory); }
QString AppSettings::photoSavePath()     { return _childSavePath(photoDirectory); }
QString AppSettings::crashSavePath()     { return _childSavePath(crashDirectory); }
// Has no Q_PROPERTY, unlike the seven accessors above, so QML cannot bind to it.
QString AppSettings::settingSavePath()   { return _childSavePath(settingDirectory); }

QList<int> AppSettings::firstRunPromptIdsVariantToList(const QVariant& firstRunPromptIds)
{
    QList<int> ids;
    // Empty parts are dropped, so an empty value gives an empty list and "1,,4" gives 1 and 4.
    const QStringList parts = firstRunPromptIds.toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        ids.append(part.toInt(nullptr, 10));
    }
    return ids;
}

// Rebuilds the whole text from the parsed ids: with "1,3" stored, marking 5 writes "1,3,5". Parts
// that were not numbers are written back as 0.
void AppSettings::firstRunPromptIdsMarkIdAsShown(int id)
{
    QList<int> ids = firstRunPromptIdsVariantToList(firstRunPromptIdsShown()->rawValue());
    // A known id leaves the fact unwritten, so no change is signalled.
    if (ids.contains(id)) {
        return;
    }
    ids.append(id);
    QStringList parts;
    for (int shownId : ids) {
        parts.append(QString::number(shownId));
    }
    firstRunPromptIdsShown()->setRawValue(parts.join(QLatin1Char(',')));
}

// Each line pairs with the DEFINE_SETTINGFACT of the same name in the header, so a new setting
// needs both. indoorPalette is left out because its accessor is written by hand above. When a fact
// is renamed, the table in _migrateOldKeys is the place to carry its stored value over.
DECLARE_SETTINGSFACT(AppSettings, offlineEditingFirmwareClass)
DECLARE_SETTINGSFACT(AppSettings, offlineEditingVehicleClass)
DECLARE_SETTINGSFACT(AppSettings, offlineEditingCruiseSpeed)
DECLARE_SETTINGSFACT(AppSettings, offlineEditingHoverSpeed)
DECLARE_SETTINGSFACT(AppSettings, offlineEditingAscentSpeed)
DECLARE_SETTINGSFACT(AppSettings, offlineEditingDescentSpeed)
DECLARE_SETTINGSFACT(AppSettings, batteryPercentRemainingAnnounce)
DECLARE_SETTINGSFACT(AppSettings, defaultMissionItemAltitude)
DECLARE_SETTINGSFACT(AppSettings, telemetrySave)
DECLARE_SETTINGSFACT(AppSettings, telemetrySaveNotArmed)
DECLARE_SETTINGSFACT(AppSettings, audioMuted)
DECLARE_SETTINGSFACT(AppSettings, checkInternet)
DECLARE_SETTINGSFACT(AppSettings, virtualJoystick)
DECLARE_SETTINGSFACT(AppSettings, virtualJoystickAutoCenterThrottle)
DECLARE_SETTINGSFACT(AppSettings, gstDebugLevel)
DECLARE_SETTINGSFACT(AppSettings, useChecklist)
DECLARE_SETTINGSFACT(AppSettings, enforceChecklist)
DECLARE_SETTINGSFACT(AppSettings, appFontPointSize)
DECLARE_SETTINGSFACT(AppSettings, showLargeCompass)
DECLARE_SETTINGSFACT(AppSettings, savePath)
DECLARE_SETTINGSFACT(AppSettings, mapboxToken)
DECLARE_SETTINGSFACT(AppSettings, mapboxAccount)
DECLARE_SETTINGSFACT(AppSettings, mapboxStyle)
DECLARE_SETTINGSFACT(AppSettings, esriToken)
DECLARE_SETTINGSFACT(AppSettings, mapboxDefaultToken)
DECLARE_SETTINGSFACT(AppSettings, tianDiTuKey)
DECLARE_SETTINGSFACT(AppSettings, amapKey)
DECLARE_SETTINGSFACT(AppSettings, googleStreetTileBase)
DECLARE_SETTINGSFACT(AppSettings, googleSatelliteTileBase)
DECLARE_SETTINGSFACT(AppSettings, googleApiDomain)
DECLARE_SETTINGSFACT(AppSettings, googleMapsWebBase)
DECLARE_SETTINGSFACT(AppSettings, googleMapsApiBase)
DECLARE_SETTINGSFACT(AppSettings, googleGeocodingBase)
DECLARE_SETTINGSFACT(AppSettings, bingTileBase)
DECLARE_SETTINGSFACT(AppSettings, bingWebBase)
DECLARE_SETTINGSFACT(AppSettings, tianDiTuTileBase)
DECLARE_SETTINGSFACT(AppSettings, tianDiTuWebBase)
DECLARE_SETTINGSFACT(AppSettings, vworldTileBase)
DECLARE_SETTINGSFACT(AppSettings, vworldWebHost)
DECLARE_SETTINGSFACT(AppSettings, mapboxApiBase)
DECLARE_SETTINGSFACT(AppSettings, mapboxWebBase)
DECLARE_SETTINGSFACT(AppSettings, elevationApiBase)
DECLARE_SETTINGSFACT(AppSettings, amapApiBase)
DECLARE_SETTINGSFACT(AppSettings, defaultFirmwareType)
DECLARE_SETTINGSFACT(AppSettings, followTarget)
DECLARE_SETTINGSFACT(AppSettings, apmStartMavlinkStreams)
DECLARE_SETTINGSFACT(AppSettings, enableTaisync)
DECLARE_SETTINGSFACT(AppSettings, enableTaisyncVideo)
DECLARE_SETTINGSFACT(AppSettings, enableMicrohard)
DECLARE_SETTINGSFACT(AppSettings, language)
DECLARE_SETTINGSFACT(AppSettings, disableAllPersistence)
DECLARE_SETTINGSFACT(AppSettings, usePairing)
DECLARE_SETTINGSFACT(AppSettings, saveCsvTelemetry)
DECLARE_SETTINGSFACT(AppSettings, firstRunPromptIdsShown)
DECLARE_SETTINGSFACT(AppSettings, forwardMavlink)
DECLARE_SETTINGSFACT(AppSettings, cloudToVehicle)
DECLARE_SETTINGSFACT(AppSettings, cloudVideoPushUrl)
DECLARE_SETTINGSFACT(AppSettings, forwardMavlinkHostName)
DECLARE_SETTINGSFACT(AppSettings, forwardMavlinkPort)
DECLARE_SETTINGSFACT(AppSettings, forwardPortType)
DECLARE_SETTINGSFACT(AppSettings, forwardProtocolType)
DECLARE_SETTINGSFACT(AppSettings, useComponentInformationQuery)
DECLARE_SETTINGSFACT(AppSettings, openVehicleStatusBroadcast)
DECLARE_SETTINGSFACT(AppSettings, vehicleStatusBroadcastInterval)
DECLARE_SETTINGSFACT(AppSettings, mainUIType)
DECLARE_SETTINGSFACT(AppSettings, ignorePasswordForAdvancedParams)
DECLARE_SETTINGSFACT(AppSettings, sendRcDataToVehicle)
DECLARE_SETTINGSFACT(AppSettings, backgroundOpacity)
DECLARE_SETTINGSFACT(AppSettings, JoystickEnable)
DECLARE_SETTINGSFACT(AppSettings, videoRecording)
DECLARE_SETTINGSFACT(AppSettings, resumeFlightTime)
DECLARE_SETTINGSFACT(AppSettings, showTerrainChartWidget)
DECLARE_SETTINGSFACT(AppSettings, podTcpIpAddr)
DECLARE_SETTINGSFACT(AppSettings, podTcpIpPort)
DECLARE_SETTINGSFACT(AppSettings, skydroidPodIpAddr)
DECLARE_SETTINGSFACT(AppSettings, inyyoViewlinkPodIpAddr)
DECLARE_SETTINGSFACT(AppSettings, siyiPodIpAddr)
DECLARE_SETTINGSFACT(AppSettings, skydroidVideoIpAddr)
