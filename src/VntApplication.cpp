/*
 * Brings the ground station application up, keeps its shared state while it runs, and takes it
 * down in a fixed order. The constructor reads the command line, settings and language and then
 * builds the toolbox. _initCommon registers the QML types, _startUserInterface creates the engine,
 * the video receivers and the main window, and _shutdownServices undoes this, starting with
 * whatever still calls into the application. Decoder threads read a mutex-guarded snapshot of the
 * video settings and hand pictures and messages over through queued calls to the GUI thread. User
 * messages end in functions of the QML root window, and compressEvent merges repeated queued
 * deliveries of registered signals.
 */
#include "VntApplication.h"
#include "VntMessageThrottle.h"

#include "AppSettings.h"
#include "AudioOutput.h"
#include "AutoPilotPlugin.h"
#include "CameraCalc.h"
#include "SurveyComplexItem.h"
#include "TransectStyleComplexItem.h"
#include "CmdLineOptParser.h"
#include "ComplexItemNames.h"
#include "DeferredVideoReceiver.h"
#include "DemDataController.h"
#include "ESP8266ComponentController.h"
#include "EditPositionDialogController.h"
#include "Fact.h"
#include "FactValueGrid.h"
#include "FactValueSliderListModel.h"
#include "FirmwareUpgradeController.h"
#include "FlightPathSegment.h"
#include "FrameProvider.h"
#include "GPSManager.h"
#include "GPSRTKFactGroup.h"
#include "GeoFenceController.h"
#include "GeoTagController.h"
#include "HorizontalFactValueGrid.h"
#include "InstrumentValueData.h"
#include "Joystick.h"
#include "JoystickConfigController.h"
#include "JoystickManager.h"
#include "LinkConfiguration.h"
#include "LinkInterface.h"
#include "LinkManager.h"
#include "LogDownloadController.h"
#include "LogReplayLink.h"
#include "LogReplayLinkController.h"
#include "MAVLinkChartController.h"
#include "MAVLinkInspectorController.h"
#include "MAVLinkProtocol.h"
#include "MavlinkConsoleController.h"
#include "MissionCommandTree.h"
#include "MissionController.h"
#include "MissionItem.h"
#include "MissionManager.h"
#include "MorvikTerrainProfile.h"
#include "MultiVehicleManager.h"
#include "MyDoubleValidator.h"
#include "ParameterEditorController.h"
#include "ParameterManager.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "RCChannelMonitorController.h"
#include "RCToParamDialogController.h"
#include "RallyPointController.h"
#include "ScreenToolsController.h"
#include "SettingsManager.h"
#include "ShapeFileHelper.h"
#include "SyslinkComponentController.h"
#include "TerrainPlanItemQuery.h"
#include "TerrainProfile.h"
#include "ToolStripAction.h"
#include "ToolStripActionList.h"
#include "TrajectoryPoints.h"
#include "UASMessageHandler.h"
#include "UserData.h"
#include "UserDataManerger.h"
#include "VantoraQmlGlobal.h"
#include "Vehicle.h"
#include "VehicleComponent.h"
#include "VehicleEngineManager.h"
#include "VehicleLinkManager.h"
#include "VehicleObjectAvoidance.h"
#include "VideoManager.h"
#include "VideoSettings.h"
#include "VisualMissionItem.h"
#include "CameraSection.h"
#include "ComplexMissionItem.h"
#include "MissionSettingsItem.h"
#include "PlanElementController.h"
#include "SimpleMissionItem.h"
#include "SpeedSection.h"
#include "TakeoffMissionItem.h"
#include "VntCameraControl.h"
#include "VntCameraManager.h"
#include "VntCorePlugin.h"
#include "VntFileDialogController.h"
#include "VntFileDownload.h"
#include "VntGeoBoundingCube.h"
#include "VntImageProvider.h"
#include "VntLoggingCategory.h"
#include "VntMAVLinkQml.h"
#include "VntMapCircle.h"
#include "VntMapShapeMirror.h"
#include "VntSceneGraphChoice.h"
#include "VntTintedImage.h"
#include "VntMapEngine.h"
#include "VntMapPalette.h"
#include "VntMapPolygon.h"
#include "VntPalette.h"
#include "VntPositionManager.h"
#include "VntToolbox.h"
#include "VntVideoItem.h"
#include "VntVideoStreamInfo.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLibraryInfo>
#include <QNetworkProxyFactory>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickImageProvider>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QRunnable>
#include <QSaveFile>
#include <QSettings>
#include <QTextStream>
#include <QtCore/private/qobject_p.h>
#include <QtCore/private/qthread_p.h>
#include <QtQml/qqml.h>

#include <atomic>
#include <ctime>
#include <memory>

qint64 vntProcessStartMsecs = 0;

namespace {

// Set at the start of the constructor and cleared in the destructor. It is atomic because vntApp()
// can be called from threads other than the one that builds and destroys the application.
std::atomic<VntApplication*> s_app{nullptr};

// How long a message waits before the next look for a main window that can show it.
constexpr int delayedMessageRetryMsecs = 200;
// Quiet time after the latest missing-parameter report before the collected list is dropped.
constexpr int missingParamsDelayMsecs  = 1000;

// Runs the video manager's one-time set-up once the main window renders.
class FinishVideoInitialization : public QRunnable
{
public:
    explicit FinishVideoInitialization(VideoManager* manager) : _manager(manager) {}
    void run() override
    {
        // The job waits in the window until a frame is prepared, so the manager may have been
        // deleted by then; the guarded pointer is null in that case and the set-up is skipped.
        if (_manager) {
            _manager->_initVideo();
        }
    }

private:
    QPointer<VideoManager> _manager;
};

// Start-up measurements: with VNT_FIRST_FRAME_FILE set, the moment the main
// window shows its first frame (CLOCK_MONOTONIC, nanoseconds) is written to
// that file, so that a launcher can time the whole start, loading included.
void markFirstFrame(QQuickWindow* window)
{
    const QString path = qEnvironmentVariable("VNT_FIRST_FRAME_FILE");
    if (path.isEmpty()) {
        return;
    }
    // The lambda has to disconnect itself, but the connection handle exists only after connect
    // returns. A shared holder is captured first and filled in afterwards, so both sides see the
    // same handle.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [connection, path]() {
        // frameSwapped comes with each frame; disconnecting first means that just the first one is
        // measured and written.
        QObject::disconnect(*connection);
        timespec now{};
        // The connection is direct, so the clock is read in the thread that swapped the frame,
        // without waiting for the GUI event loop.
        clock_gettime(CLOCK_MONOTONIC, &now);
        // QSaveFile writes to a temporary file and renames it on commit, so a launcher polling for
        // the path finds either no new file or the whole number, not half of it.
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            // The seconds are widened to 64 bits before the multiplication, which would overflow
            // 32 bits. For example 12 s and 5000 ns become 12000005000.
            file.write(QByteArray::number(qint64(now.tv_sec) * 1000000000 + now.tv_nsec) + '\n');
            file.commit();
        }
    }, Qt::DirectConnection);
}

}

// Null before the application object is constructed and after it is destroyed, so callers that may
// run that early or late must test the result.
VntApplication* vntApp()
{
    return s_app.load();
}

namespace {
// Kept outside the object and atomic, so the flag can be read from worker threads without a lock.
std::atomic<bool> s_runningUnitTests{false};
}

void VntApplication::setRunningUnitTests(bool runningUnitTests)
{
    s_runningUnitTests = runningUnitTests;
}

bool VntApplication::runningUnitTests() const
{
    return s_runningUnitTests;
}

// ---------------------------------------------------------------------------
// Construction

VntApplication::VntApplication(int& argc, char* argv[])
    : QApplication(argc, argv)
{
    // Stored before anything else in the body, because the code that the rest of the constructor
    // runs, the toolbox's tools included, may already call vntApp().
    s_app.store(this);
    _uptimeTimer.start();

    // Resources linked in from a static library are not registered by themselves. This must come
    // before setLanguage below, which reads fonts and translations from ":/fonts" and ":/i18n".
    Q_INIT_RESOURCE(VntQml);
    Q_INIT_RESOURCE(VntResources);
    Q_INIT_RESOURCE(VntFonts);

    qDebug() << "default font: " << QFontInfo(font()).family();
    const QStringList chineseFamilies = QFontDatabase().families(QFontDatabase::SimplifiedChinese);
    for (const QString& family : chineseFamilies) {
        qDebug() << family;
    }
    qDebug() << "default font: " << QFontInfo(font()).family();

    QNetworkProxyFactory::setUseSystemConfiguration(true);

    // These options matter only during construction and stay local; the other two in the table
    // below write straight into members, because they are asked for later in the run.
    bool    clearSettingsOption = false;
    bool    clearCacheOption    = false;
    bool    loggingOption       = false;
    QString loggingOptions;
    // Each row gives the option's text, the flag set when it is present and, where the option
    // carries a value, the string that receives it.
    CommandLineOption rgCmdLineOptions[] = {
        { "--clear-settings", &clearSettingsOption, nullptr },
        { "--clear-cache",    &clearCacheOption,    nullptr },
        { "--logging",        &loggingOption,       &loggingOptions },
        { "--fake-mobile",    &_fakeMobile,         nullptr },
        { "--log-output",     &_consoleLogToFile,   nullptr },
    };
    // Parsed before the settings are opened, since the two clear options decide what
    // _resetSettings does with them and the logging option feeds the filter rules.
    parseCommandLineOptions(argc, argv, rgCmdLineOptions, sizeof(rgCmdLineOptions) / sizeof(rgCmdLineOptions[0]));

    // Single-shot, so each start() in noteMissingParameter pushes the timeout back instead of
    // adding another one.
    _missingParamsTimer.setSingleShot(true);
    _missingParamsTimer.setInterval(missingParamsDelayMsecs);
    connect(&_missingParamsTimer, &QTimer::timeout, this, &VntApplication::_missingParamsDisplay);

    // QSettings derives its file's location from the organization and application names. They must
    // be set before the first default-constructed QSettings, and changing them makes existing
    // users start with an empty settings file.
    setApplicationName(QStringLiteral("Aerodesk"));
    setOrganizationName(QStringLiteral("aerodesk.org"));
    setOrganizationDomain(QStringLiteral("org.aerodesk"));
    setApplicationVersion(QStringLiteral("1.1.2"));

    // Affects only QSettings objects default-constructed after this point, so it too has to come
    // before the first one. _resetSettings, setLanguage and the metadata file paths all rely on
    // it.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    {
        QSettings settings;
        qDebug() << "Settings location" << settings.fileName() << "Is writable?:" << settings.isWritable();
    }
    // Done before the logging rules, the language and the toolbox read their settings, so that
    // none of them picks up values that are about to be cleared.
    _resetSettings(clearSettingsOption, clearCacheOption);

    VntLoggingCategoryRegister::instance()->setFilterRulesFromSettings(loggingOptions);
    // From here on the log model asks this object whether and where to write a log file.
    // consoleLogFileWanted answers no until the toolbox is ready, so registering this early is
    // harmless.
    AppLogModel::setFileHost(this);

    // Before the toolbox, so that texts the tools translate while they are being built come out in
    // the chosen language.
    setLanguage();

    // Built in two steps: the tools are created first and are then handed the toolbox, when each
    // can reach the others. _toolbox is assigned in between, so toolbox() already answers during
    // the second step.
    _toolbox = new VntToolbox(this);
    _toolbox->setChildToolboxes();
    // Set only after the second step; consoleLogFileWanted uses it to hold back log files until
    // the save folders can be looked up.
    _toolboxReady = true;

    // Created before the GPS signals are connected, because the slots behind them use it without
    // testing for null.
    _gpsRtkFactGroup = new GPSRTKFactGroup(this);

    if (GPSManager* gpsManager = _toolbox->gpsManager()) {
        connect(gpsManager, &GPSManager::onConnect,       this, &VntApplication::_onGPSConnect);
        connect(gpsManager, &GPSManager::onDisconnect,    this, &VntApplication::_onGPSDisconnect);
        connect(gpsManager, &GPSManager::surveyInStatus,  this, &VntApplication::_gpsSurveyInStatus);
        connect(gpsManager, &GPSManager::satelliteUpdate, this, &VntApplication::_gpsNumSatellites);
    }

    if (_parseVersionText(applicationVersion(), _majorVersion, _minorVersion, _buildVersion)) {
        const QString versionCheckUrl = _toolbox->corePlugin()->versionCheckFileUrl();
        if (!versionCheckUrl.isEmpty()) {
            auto* download = new VntFileDownload(this);
            connect(download, &VntFileDownload::downloadComplete, this, &VntApplication::_vntCurrentStableVersionDownloadComplete);
            download->download(versionCheckUrl);
        }
    }
}

VntApplication::~VntApplication()
{
    // The log model must stop calling this object before its members go. The engine and the tools
    // are not deleted here: that is the work of _shutdownServices, which has to run earlier.
    AppLogModel::setFileHost(nullptr);
    s_app.store(nullptr);
}

// Clears the settings on request or when their format version differs, then makes sure the version
// is recorded. With settingsVersion at 8, for instance, a file holding 7 is cleared, value() then
// gives 0, and 8 is written. A new file has no version key, so it gets the 8 without being counted
// as a reset.
void VntApplication::_resetSettings(bool clearSettings, bool clearCache)
{
    QSettings settings;

    if (settings.contains(QLatin1String(deleteAllSettingsKey)) || clearSettings) {
        // Clearing also removes the delete-all key itself, so the request is carried out once and
        // not again at each start. _settingsWereReset is not set here, because the user asked for
        // this and needs no message.
        settings.clear();
        QDir paramDir(ParameterManager::parameterCacheDir());
        // The cached parameters go with the settings, and the folder is made again at once so that
        // later writes into it find it.
        paramDir.removeRecursively();
        paramDir.mkpath(paramDir.absolutePath());
    } else if (settings.contains(QLatin1String(settingsVersionKey))
               && settings.value(QLatin1String(settingsVersionKey)).toInt() != settingsVersion) {
        settings.clear();
        // Only remembered for now: no window exists yet, so _startUserInterface tells the user.
        _settingsWereReset = true;
    }
    // Every write rewrites the whole file: only when the version is not there yet.
    if (settings.value(QLatin1String(settingsVersionKey)).toInt() != settingsVersion) {
        settings.setValue(QLatin1String(settingsVersionKey), settingsVersion);
    }
    settings.sync();

    if (clearCache) {
        QDir(ParameterManager::parameterCacheDir()).removeRecursively();
        QFile::remove(cachedAirframeMetaDataFile());
        QFile::remove(cachedParameterMetaDataFile());
    }
}

// The metadata caches live beside the settings file, so their path follows the names and format
// set in the constructor and is wrong if asked for earlier. _resetSettings removes both files when
// the cache is to be cleared.
QString VntApplication::cachedParameterMetaDataFile()
{
    const QSettings settings;
    return QFileInfo(settings.fileName()).dir().absoluteFilePath(QStringLiteral("ParameterFactMetaData.xml"));
}

QString VntApplication::cachedAirframeMetaDataFile()
{
    const QSettings settings;
    return QFileInfo(settings.fileName()).dir().absoluteFilePath(QStringLiteral("PX4AirframeFactMetaData.xml"));
}

// Builds a fresh copy of the values the receivers need, on the GUI thread where the facts live,
// and swaps it in under the lock. The facts are read before locking, so worker threads calling
// videoReceiverSettings wait only for the short assignment.
void VntApplication::_refreshVideoReceiverSettings()
{
    SettingsManager* settingsManager = _toolbox ? _toolbox->settingsManager() : nullptr;
    if (!settingsManager) {
        return;
    }
    AppSettings*   app   = settingsManager->appSettings();
    VideoSettings* video = settingsManager->videoSettings();
    Settings settings;
    settings.cloudVideoPushUrl = app->cloudVideoPushUrl()->rawValue().toString();
    settings.videoRecording    = app->videoRecording()->rawValue().toBool();
    settings.videoSavePath     = app->videoSavePath();
    settings.rtspTransportMode = video->rtspTransportMode()->rawValue().toInt();
    settings.recordingFormat   = video->recordingFormat()->rawValue().toInt();
    settings.forwardMavlink    = app->forwardMavlink()->rawValue().toBool();
    QMutexLocker lock(&_videoSettingsMutex);
    // The vehicle's fields do not come from the settings: _videoActiveVehicleChanged fills them.
    // They are carried over here, as otherwise changing any video setting would wipe them.
    settings.vehicleId  = _videoReceiverSettings.vehicleId;
    settings.vehicleUid = _videoReceiverSettings.vehicleUid;
    _videoReceiverSettings = settings;
}

// The live push needs the last active vehicle's unique id, which arrives with
// its version report: kept once seen, also after the vehicle is gone.
void VntApplication::_videoActiveVehicleChanged()
{
    MultiVehicleManager* vehicles = _toolbox ? _toolbox->multiVehicleManager() : nullptr;
    Vehicle* vehicle = vehicles ? vehicles->activeVehicle() : nullptr;
    if (!vehicle) {
        return;
    }
    // This slot runs again for a vehicle that becomes active a second time and after each id
    // change, so the connection is unique to keep one signal from calling it several times. A
    // signal from a vehicle no longer active does no damage either, as the slot reads the active
    // vehicle and not the sender.
    connect(vehicle, &Vehicle::vehicleUIDChanged, this, &VntApplication::_videoActiveVehicleChanged, Qt::UniqueConnection);
    QMutexLocker lock(&_videoSettingsMutex);
    _videoReceiverSettings.vehicleId  = vehicle->id();
    _videoReceiverSettings.vehicleUid = vehicle->uidString();
}

// Returns a copy made under the lock, so the caller can use the strings at leisure while the GUI
// thread replaces the original.
VideoReceiverHost::Settings VntApplication::videoReceiverSettings() const
{
    QMutexLocker lock(&_videoSettingsMutex);
    return _videoReceiverSettings;
}

// Called on a decoding thread, so it touches no provider and just emits. The queued connections
// made in _startUserInterface carry the frame to the GUI thread. Slot 0 is the main stream and
// every other value goes to the side stream.
void VntApplication::videoFrameDecoded(int slot, const QVideoFrame& frame)
{
    if (slot == 0) {
        emit ffmpegVideoFrameChanged(frame);
    } else {
        emit ffmpegVideoFrameChanged2(frame);
    }
}

void VntApplication::videoFormatChanged(int slot, int width, int height, QVideoFrame::PixelFormat format)
{
    if (slot == 0) {
        emit setFormatMainSignal(width, height, format);
    } else {
        emit setFormatSideSignal(width, height, format);
    }
}

// The receivers may call the four functions from here on from their own threads. Each captures its
// text by value, because the caller's string may be gone when the queued call runs, and uses this
// object as context, so the call is dropped if the application goes first.
void VntApplication::showVideoIndicatorMessage(const QString& text, int milliseconds)
{
    QMetaObject::invokeMethod(this, [this, text, milliseconds] { showIndicatorMessage(milliseconds, text); },
                              Qt::QueuedConnection);
}

void VntApplication::showVideoAppMessage(const QString& text)
{
    QMetaObject::invokeMethod(this, [this, text] { showAppMessage(text); }, Qt::QueuedConnection);
}

void VntApplication::speakVideoText(const QString& text)
{
    QMetaObject::invokeMethod(this, [this, text] {
        // Tested when the call runs and not when it is posted, since the toolbox may have been
        // deleted in the meantime.
        if (_toolbox && _toolbox->audioOutput()) {
            _toolbox->audioOutput()->say(text);
        }
    }, Qt::QueuedConnection);
}

void VntApplication::showVideoCriticalMessage(const QString& text)
{
    QMetaObject::invokeMethod(this, [this, text] {
        if (_toolbox && _toolbox->uasMessageHandler()) {
            _toolbox->uasMessageHandler()->handleTextMessage(0, 0, 2, text);
        }
    }, Qt::QueuedConnection);
}

void VntApplication::ffmpegVideoFrameChangedSlot(QVideoFrame frame)
{
    // Keeping the frame holds a reference to its buffer until the next one arrives. The provider
    // is null until _startUserInterface creates it.
    _latestMainFrame = frame;
    if (_mainFrameProvider) {
        _mainFrameProvider->setVideoFrame(_latestMainFrame);
    }
}

void VntApplication::ffmpegVideoFrameChangedSlot2(QVideoFrame frame)
{
    _latestSideFrame = frame;
    if (_sideFrameProvider) {
        _sideFrameProvider->setVideoFrame(_latestSideFrame);
    }
}

void VntApplication::setFormatMainSlot(int width, int height, QVideoFrame::PixelFormat format)
{
    if (_mainFrameProvider) {
        _mainFrameProvider->setFormat(width, height, format);
    }
}

void VntApplication::setFormatSideSlot(int width, int height, QVideoFrame::PixelFormat format)
{
    qDebug() << "setFormatSideSlot" << width << height << format;
    if (_sideFrameProvider) {
        _sideFrameProvider->setFormat(width, height, format);
    }
    qDebug() << "setFormatSideSlot done";
}

// Null until the toolbox has been built and again after _shutdownServices. The two folder
// functions below turn that into an empty path, which _checkTelemetrySavePath reports as a save
// directory that is not set.
AppSettings* VntApplication::_appSettings() const
{
    SettingsManager* settingsManager = _toolbox ? _toolbox->settingsManager() : nullptr;
    return settingsManager ? settingsManager->appSettings() : nullptr;
}

QString VntApplication::_crashLogsSavePath() const
{
    AppSettings* appSettings = _appSettings();
    return appSettings ? appSettings->crashSavePath() : QString();
}

QString VntApplication::_telemetrySavePath() const
{
    AppSettings* appSettings = _appSettings();
    return appSettings ? appSettings->telemetrySavePath() : QString();
}

// ---------------------------------------------------------------------------
// Language

QLocale::Language VntApplication::languageForSetting(int value)
{
    static const QLocale::Language languages[] = {
        QLocale::Bulgarian, QLocale::Chinese, QLocale::Dutch, QLocale::English, QLocale::Finnish,
        QLocale::French, QLocale::German, QLocale::Greek, QLocale::Hebrew, QLocale::Italian,
        QLocale::Japanese, QLocale::Korean, QLocale::NorwegianBokmal, QLocale::Polish, QLocale::Portuguese,
        QLocale::Russian, QLocale::Spanish, QLocale::Swedish, QLocale::Turkish, QLocale::Azerbaijani,
    };
    constexpr int count = int(sizeof(languages) / sizeof(languages[0]));
    if (value < 1 || value > count) {
        return QLocale::AnyLanguage;
    }
    return languages[value - 1];
}

// Compares the language alone, so regional variants such as British English count as English too.
bool VntApplication::languageNeedsTranslation(const QLocale& locale)
{
    return locale.language() != QLocale::English && locale.language() != QLocale::C;
}

int VntApplication::getSystemLanguage()
{
    return QLocale::system().language();
}

// Chooses the locale and swaps the translators to match. It runs once from the constructor, before
// the toolbox and the QML engine exist, and can run again when the language is changed. It must
// therefore work without either of them and first undo what an earlier call installed.
void VntApplication::setLanguage()
{
    _locale = QLocale::system();
    const QStringList uiLanguages = _locale.uiLanguages();
    qDebug() << "System reported locale:" << _locale << "; Name" << _locale.name()
             << "; Preffered (used in maps): " << (uiLanguages.isEmpty() ? QStringLiteral("None") : uiLanguages.first());

    // Read from the file: the first call comes before the settings groups exist.
    const int languageSetting = QSettings().value(QLatin1String(languageKey), 0).toInt();
    // A missing setting reads as 0, which is outside the language table, so the system's locale
    // chosen above stays.
    const QLocale::Language language = languageForSetting(languageSetting);
    if (language != QLocale::AnyLanguage) {
        _locale = QLocale(language);
    }

    // A font that cannot be loaded is only reported; the language change goes on with whatever
    // fonts the system offers.
    if (_locale.language() == QLocale::Korean) {
        qCDebug(LocalizationLog) << "Loading Korean fonts" << _locale.name();
        if (QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/NanumGothic-Regular")) < 0) {
            qWarning() << "Could not load /fonts/NanumGothic-Regular font";
        }
        if (QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/NanumGothic-Bold")) < 0) {
            qWarning() << "Could not load /fonts/NanumGothic-Bold font";
        }
    }

    qCDebug(LocalizationLog) << "Loading localizations for" << _locale.name();
    // Taken out before they are loaded again, so that going back to English leaves no texts of the
    // previous language behind. Removing a translator that was not installed does nothing, which
    // covers the first call.
    removeTranslator(&_jsonTranslator);
    removeTranslator(&_sourceTranslator);
    removeTranslator(&_qtTranslator);

    if (_locale.name() != QLatin1String("en_US")) {
        QLocale::setDefault(_locale);
    }
    // The program's texts are English: English and the plain "C" locale need
    // no translation, and looking for one would only report files that cannot exist.
    if (languageNeedsTranslation(_locale)) {
        // Collected for one log line; each translator stands by itself, so a missing file does not
        // keep the others from being used.
        QStringList missing;
        // QTranslator shortens the name when the exact file is absent, so for de_DE a file
        // qt_de.qm will do.
        if (_qtTranslator.load(QStringLiteral("qt_") + _locale.name(), QLibraryInfo::location(QLibraryInfo::TranslationsPath))) {
            installTranslator(&_qtTranslator);
        } else {
            missing << QStringLiteral("Qt");
        }
        if (_sourceTranslator.load(_locale, QStringLiteral("vnt_source_"), QString(), QStringLiteral(":/i18n"))) {
            installTranslator(&_sourceTranslator);
        } else {
            missing << QStringLiteral("source");
        }
        // Qt asks the translator installed last first, so these texts take precedence over the
        // source texts, and those over Qt's own.
        if (_jsonTranslator.load(_locale, QStringLiteral("vnt_json_"), QString(), QStringLiteral(":/i18n"))) {
            installTranslator(&_jsonTranslator);
        } else {
            missing << QStringLiteral("json");
        }
        if (!missing.isEmpty()) {
            qCDebug(LocalizationLog) << "No" << missing.join(QStringLiteral(", ")) << "localization for" << _locale.name()
                                     << "- those texts stay in English";
        }
    }

    // Evaluates the QML bindings again so that their translated texts change. There is no engine
    // during the constructor's call. This has to follow the installation above, or the bindings
    // would fetch the old texts again.
    if (_qmlEngine) {
        _qmlEngine->retranslate();
    }

    ComplexItemNames::retranslate();

    // Emitted last, so that listeners fetching texts already get them from the new translators.
    emit languageChanged(_locale);
}

// ---------------------------------------------------------------------------
// QML types
//
// The tools register their own types when the toolbox makes them or hands them
// the toolbox; these are the rest. All of them must be known before the QML
// engine loads the main window.

namespace {

const char* const referenceOnly = "Reference only";

// Makes the type's name, enums and properties known to QML while refusing to create it there; an
// attempt fails with the text above. For objects that C++ makes and QML merely receives.
template<class T>
void registerReferenceType(const char* uri, const char* qmlName)
{
    qmlRegisterUncreatableType<T>(uri, 1, 0, qmlName, QString::fromLatin1(referenceOnly));
}

// Runs when QML first uses the singleton, so the application and its toolbox must exist by then:
// neither is tested for null.
QObject* vantoraQmlGlobalSingletonFactory(QQmlEngine*, QJSEngine*)
{
    VntApplication* app = vntApp();
    // The toolbox becomes the object's parent.
    auto* global = new VantoraQmlGlobal(app, app->toolbox());
    global->setToolbox(app->toolbox());
    qDebug() << "vantoraQmlGlobalSingletonFactory";
    return global;
}

// This and the two factories below return an object without a parent. The engine owns it and
// deletes it together with itself.
QObject* screenToolsControllerSingletonFactory(QQmlEngine*, QJSEngine*)
{
    return new ScreenToolsController();
}

QObject* shapeFileHelperSingletonFactory(QQmlEngine*, QJSEngine*)
{
    return new ShapeFileHelper();
}

QObject* mavlinkSingletonFactory(QQmlEngine*, QJSEngine*)
{
    return new VntMAVLink();
}

}

// Module names, type names and version 1.0 are what the QML files import, so a change here must be
// matched there. Types registered through registerReferenceType come from C++ as property values;
// those registered with qmlRegisterType can be written as elements in QML.
void VntApplication::_registerQmlTypes()
{
    const char* const vantora     = "Vantora";
    const char* const vehicle     = "Vantora.Vehicle";
    const char* const controllers = "Vantora.Controllers";
    const char* const flightMap   = "Vantora.FlightMap";
    const char* const controls    = "Vantora.Controls";

    qmlRegisterType<VntPalette>("Vantora.Palette", 1, 0, "VntPalette");
    qmlRegisterType<VntMapPalette>("Vantora.Palette", 1, 0, "VntMapPalette");

    registerReferenceType<Vehicle>(vehicle, "Vehicle");
    registerReferenceType<MissionManager>(vehicle, "MissionManager");
    registerReferenceType<ParameterManager>(vehicle, "ParameterManager");
    registerReferenceType<VehicleObjectAvoidance>(vehicle, "VehicleObjectAvoidance");
    registerReferenceType<VntCameraManager>(vehicle, "VntCameraManager");
    registerReferenceType<VntCameraControl>(vehicle, "VntCameraControl");
    registerReferenceType<VntVideoStreamInfo>(vehicle, "VntVideoStreamInfo");
    registerReferenceType<LinkInterface>(vehicle, "LinkInterface");
    registerReferenceType<VehicleLinkManager>(vehicle, "VehicleLinkManager");
    registerReferenceType<VehicleEngineManager>(vehicle, "VehicleEngineManager");

    registerReferenceType<MissionController>(controllers, "MissionController");
    registerReferenceType<GeoFenceController>(controllers, "GeoFenceController");
    registerReferenceType<RallyPointController>(controllers, "RallyPointController");
    registerReferenceType<PlanElementController>(controllers, "PlanElementController");

    registerReferenceType<MissionItem>(vantora, "MissionItem");
    registerReferenceType<VisualMissionItem>(vantora, "VisualMissionItem");
    registerReferenceType<SimpleMissionItem>(vantora, "SimpleMissionItem");
    registerReferenceType<TakeoffMissionItem>(vantora, "TakeoffMissionItem");
    registerReferenceType<ComplexMissionItem>(vantora, "ComplexMissionItem");
    registerReferenceType<MissionSettingsItem>(vantora, "MissionSettingsItem");
    registerReferenceType<CameraSection>(vantora, "CameraSection");
    registerReferenceType<SpeedSection>(vantora, "SpeedSection");
    registerReferenceType<FlightPathSegment>(vantora, "FlightPathSegment");
    registerReferenceType<QmlObjectListModel>(vantora, "QmlObjectListModel");
    registerReferenceType<MissionCommandTree>(vantora, "MissionCommandTree");
    registerReferenceType<CameraCalc>(vantora, "CameraCalc");
    registerReferenceType<TransectStyleComplexItem>(vantora, "TransectStyleComplexItem");
    registerReferenceType<SurveyComplexItem>(vantora, "SurveyComplexItem");
    registerReferenceType<LogReplayLink>(vantora, "LogReplayLink");
    registerReferenceType<InstrumentValueData>(vantora, "InstrumentValueData");
    qmlRegisterType<LogReplayLinkController>(vantora, 1, 0, "LogReplayLinkController");
    // Draws the frame providers' pictures under either scene graph.
    qmlRegisterType<VntVideoItem>(vantora, 1, 0, "VntVideoItem");
    registerReferenceType<MAVLinkChartController>(vantora, "MAVLinkChart");
    MAVLinkInspectorController::registerMetaTypes();

    registerReferenceType<AutoPilotPlugin>("Vantora.AutoPilotPlugin", "AutoPilotPlugin");
    registerReferenceType<VehicleComponent>("Vantora.AutoPilotPlugin", "VehicleComponent");
    registerReferenceType<JoystickManager>("Vantora.JoystickManager", "JoystickManager");
    registerReferenceType<Joystick>("Vantora.JoystickManager", "Joystick");
    registerReferenceType<VntPositionManager>("Vantora.VntPositionManager", "VntPositionManager");
    registerReferenceType<FactValueSliderListModel>("Vantora.FactControls", "FactValueSliderListModel");
    registerReferenceType<VntMapPolygon>(flightMap, "VntMapPolygon");
    registerReferenceType<VntGeoBoundingCube>(flightMap, "VntGeoBoundingCube");
    registerReferenceType<TrajectoryPoints>(flightMap, "TrajectoryPoints");
    registerReferenceType<FactValueGrid>("Vantora.Templates", "FactValueGrid");
    registerReferenceType<UserDataManerger>(controllers, "UserDataManerger");

    qmlRegisterType<HorizontalFactValueGrid>("Vantora.Templates", 1, 0, "HorizontalFactValueGrid");
    qmlRegisterType<VntMapCircle>(flightMap, 1, 0, "VntMapCircle");
    qmlRegisterType<VntMapShapeMirror>(flightMap, 1, 0, "VntMapShapeMirror");
    qmlRegisterType<UserData>(controllers, 1, 0, "UserData");
    qmlRegisterType<DemDataController>(controllers, 1, 0, "DemDataController");
    qmlRegisterType<MyDoubleValidator>(controllers, 1, 0, "MyDoubleValidator");
    qmlRegisterType<ParameterEditorController>(controllers, 1, 0, "ParameterEditorController");
    qmlRegisterType<ESP8266ComponentController>(controllers, 1, 0, "ESP8266ComponentController");
    qmlRegisterType<ScreenToolsController>(controllers, 1, 0, "ScreenToolsController");
    qmlRegisterType<PlanMasterController>(controllers, 1, 0, "PlanMasterController");
    qmlRegisterType<VntFileDialogController>(controllers, 1, 0, "VntFileDialogController");
    qmlRegisterType<RCChannelMonitorController>(controllers, 1, 0, "RCChannelMonitorController");
    qmlRegisterType<JoystickConfigController>(controllers, 1, 0, "JoystickConfigController");
    qmlRegisterType<LogDownloadController>(controllers, 1, 0, "LogDownloadController");
    qmlRegisterType<SyslinkComponentController>(controllers, 1, 0, "SyslinkComponentController");
    qmlRegisterType<EditPositionDialogController>(controllers, 1, 0, "EditPositionDialogController");
    qmlRegisterType<RCToParamDialogController>(controllers, 1, 0, "RCToParamDialogController");
    qmlRegisterType<MorvikTerrainProfile>(controls, 1, 0, "MorvikTerrainProfile");
    qmlRegisterType<TerrainProfile>(controls, 1, 0, "TerrainProfile");
    qmlRegisterType<ToolStripAction>(controls, 1, 0, "ToolStripAction");
    qmlRegisterType<VntTintedImage>(controls, 1, 0, "VntTintedImage");
    qmlRegisterType<ToolStripActionList>(controls, 1, 0, "ToolStripActionList");
    qmlRegisterType<FirmwareUpgradeController>(controllers, 1, 0, "FirmwareUpgradeController");
    qmlRegisterType<GeoTagController>(controllers, 1, 0, "GeoTagController");
    qmlRegisterType<MavlinkConsoleController>(controllers, 1, 0, "MavlinkConsoleController");
    qmlRegisterType<MAVLinkInspectorController>(controllers, 1, 0, "MAVLinkInspectorController");

    // Registering a singleton stores only its factory; the object is made when QML first asks for
    // it, by which time the toolbox is needed.
    qDebug() << "Register Qml Singletons";
    qmlRegisterSingletonType<VantoraQmlGlobal>(vantora, 1, 0, "Vantora", vantoraQmlGlobalSingletonFactory);
    qmlRegisterSingletonType<ScreenToolsController>("Vantora.ScreenToolsController", 1, 0, "ScreenToolsController", screenToolsControllerSingletonFactory);
    qmlRegisterSingletonType<ShapeFileHelper>("Vantora.ShapeFileHelper", 1, 0, "ShapeFileHelper", shapeFileHelperSingletonFactory);
    qmlRegisterSingletonType<VntMAVLink>("MAVLink", 1, 0, "MAVLink", mavlinkSingletonFactory);
}

// ---------------------------------------------------------------------------
// Start-up and shutdown

void VntApplication::_initCommon()
{
    _registerQmlTypes();

    // Plan items and flight-path segments show terrain heights from the
    // station's terrain service.
    TerrainPlanItemQuery::installTerrainQueries();

    // The map engine obeys two application settings; it reads them through
    // these readers, which stop answering once the settings are gone.
    if (AppSettings* appSettings = _appSettings()) {
        // Guarded pointers are captured instead of the settings object: when a fact has been
        // deleted its reader answers false and does not touch it.
        const QPointer<Fact> disablePersistence = appSettings->disableAllPersistence();
        const QPointer<Fact> checkInternet      = appSettings->checkInternet();
        getVntMapEngine()->setSettingReaders(
            [disablePersistence]() { return disablePersistence && disablePersistence->rawValue().toBool(); },
            [checkInternet]() { return checkInternet && checkInternet->rawValue().toBool(); });
    }

    // A font that fails to load is only reported, as the interface can still be drawn with
    // another.
    if (QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/opensans")) < 0) {
        qWarning() << "Could not load /fonts/opensans font";
    }
    const int demiboldId = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/opensans-demibold"));
    if (demiboldId < 0) {
        qWarning() << "Could not load /fonts/opensans-demibold font";
    } else {
        const QStringList families = QFontDatabase::applicationFontFamilies(demiboldId);
        qDebug() << "fontName1: " << families.value(0) << demiboldId;
    }
}

// Builds everything the user sees, in an order that matters: the scene graph is chosen before a
// window exists, the context properties and receivers are set before the QML that uses them is
// loaded, and saved links are connected last, when the window can already show their messages.
bool VntApplication::_startUserInterface()
{
    // Before the first window: where OpenGL is only a software rasteriser,
    // the software scene graph redraws only what changed.
    VntSceneGraphChoice::choose();

    // Needed before the context properties below, and kept as a member because messages are later
    // delivered to this engine's root object.
    _qmlEngine = _toolbox->corePlugin()->createQmlApplicationEngine(this);

    // Obstacle-sensor images, one per direction: nothing provides them yet, so
    // QML sees empty context properties.
    static const char* const lidarImages[] = {
        "frontLidarImage", "backLidarImage", "leftLidarImage", "rightLidarImage", "upLidarImage", "downLidarImage",
    };
    for (const char* name : lidarImages) {
        _qmlEngine->rootContext()->setContextProperty(QString::fromLatin1(name), QVariant::fromValue<QObject*>(nullptr));
    }

    // The decoding threads emit these; the frame providers live on the GUI thread.
    connect(this, &VntApplication::ffmpegVideoFrameChanged, this, &VntApplication::ffmpegVideoFrameChangedSlot,
            Qt::QueuedConnection);
    // Queued explicitly, as are the other three, so that the slots run from the GUI thread's event
    // loop whichever thread emits.
    connect(this, &VntApplication::ffmpegVideoFrameChanged2, this, &VntApplication::ffmpegVideoFrameChangedSlot2,
            Qt::QueuedConnection);
    connect(this, &VntApplication::setFormatMainSignal, this, &VntApplication::setFormatMainSlot, Qt::QueuedConnection);
    connect(this, &VntApplication::setFormatSideSignal, this, &VntApplication::setFormatSideSlot, Qt::QueuedConnection);
    if (SettingsManager* settingsManager = _toolbox->settingsManager()) {
        AppSettings*   app   = settingsManager->appSettings();
        VideoSettings* video = settingsManager->videoSettings();
        // A change to any of these facts rebuilds the whole snapshot, so a value added to
        // _refreshVideoReceiverSettings must have its fact listed here too, or the receivers keep
        // the old value.
        for (Fact* fact : { app->cloudVideoPushUrl(), app->videoRecording(), video->rtspTransportMode(),
                            video->recordingFormat(), app->forwardMavlink() }) {
            connect(fact, &Fact::rawValueChanged, this, &VntApplication::_refreshVideoReceiverSettings);
        }
        connect(app, &AppSettings::savePathsChanged, this, &VntApplication::_refreshVideoReceiverSettings);
        // The signals report only later changes; this call fills in the values as they are now,
        // before a receiver can ask for them.
        _refreshVideoReceiverSettings();
    }
    if (MultiVehicleManager* vehicles = _toolbox->multiVehicleManager()) {
        connect(vehicles, &MultiVehicleManager::activeVehicleChanged, this, &VntApplication::_videoActiveVehicleChanged);
        // Catches a vehicle that became active before the connection was made.
        _videoActiveVehicleChanged();
    }

    // The FFmpeg receivers (main stream first, then side) come with the video
    // module, loaded when a stream is first started: not at start. The frame
    // providers are handed to QML and stay the application's: they go with it
    // (the receivers keep no use of them when they go). So do the receivers:
    // the video manager only drives them.
    _mainFrameProvider = new FrameProvider(this);
    // Takes the application twice: as the host it reports to and reads settings from, and as its
    // QObject parent. The second role is what lets _shutdownServices find the receivers as direct
    // children.
    auto* mainReceiver = new DeferredVideoReceiver(this, _mainFrameProvider, this);
    _qmlEngine->rootContext()->setContextProperty(QStringLiteral("ffmpegFrameProvider"), _mainFrameProvider);
    _sideFrameProvider = new FrameProvider(this);
    auto* sideReceiver = new DeferredVideoReceiver(this, _sideFrameProvider, this);
    _qmlEngine->rootContext()->setContextProperty(QStringLiteral("ffmpegFrameProvider2"), _sideFrameProvider);
    // Done before the window is created, because the window's first frame starts the video
    // manager's set-up.
    _toolbox->videoManager()->setVideoReceivers(mainReceiver, sideReceiver);

    // Loads the main QML, whose bindings look up the context properties set above.
    _toolbox->corePlugin()->createRootWindow(_qmlEngine);

    _qmlEngine->addImageProvider(QStringLiteral("VntImages"), _toolbox->imageProvider()->engineProvider());

    // The list is empty when the QML failed to load, and the cast gives null when the root is not
    // a window. Both cases go to the branch that does without one.
    if (!_qmlEngine->rootObjects().isEmpty()) {
        _rootWindow = qobject_cast<QQuickWindow*>(_qmlEngine->rootObjects().first());
    }
    if (_rootWindow) {
        markFirstFrame(_rootWindow);
        // The window takes the job over and deletes it after running it once. With a threaded
        // render loop it runs on the render thread while the GUI thread is held for synchronizing.
        _rootWindow->scheduleRenderJob(new FinishVideoInitialization(_toolbox->videoManager()),
                                       QQuickWindow::BeforeSynchronizingStage);
        // Queued: under a threaded render loop the frame is swapped on the render thread.
        connect(_rootWindow, &QQuickWindow::frameSwapped, this, &VntApplication::_startDeferredServices,
                Qt::QueuedConnection);
        // A window that is hidden or not being drawn may swap no frame, so the timer starts the
        // services in that case. Whichever comes first wins; _startDeferredServices ignores the
        // other.
        QTimer::singleShot(deferredStartFallbackMsecs, this, &VntApplication::_startDeferredServices);
    } else {
        qWarning() << "Main window did not load";
        // No frame will come, so the services start as soon as the event loop runs.
        QTimer::singleShot(0, this, &VntApplication::_startDeferredServices);
    }

    _toolbox->uasMessageHandler()->showErrorsInToolbar();

    // Connected just before the signal is emitted, so that logs left in the temporary folder by an
    // earlier run are looked for during this start.
    connect(this, &VntApplication::checkForLostLogFiles, _toolbox->mavlinkProtocol(), &MAVLinkProtocol::checkForLostLogFiles);
    emit checkForLostLogFiles();

    LinkManager* linkManager = _toolbox->linkManager();
    // Has to come before the auto-connect loop below, which walks the list this fills.
    linkManager->loadLinkConfigurationList();

    // Told only now because _resetSettings ran long before there was a window. showAppMessage
    // holds the text back if there still is none.
    if (_settingsWereReset) {
        showAppMessage(tr("The format for %1 saved settings has been modified. "
                          "Your saved settings have been reset to defaults.").arg(applicationName()));
    }

    // Saved links marked for auto-connect, in list order.
    const QList<SharedLinkConfigurationPtr> configurations = linkManager->configurations();
    // The loop walks its own copy of the list, so it is not disturbed if making a link changes the
    // manager's.
    for (const SharedLinkConfigurationPtr& configuration : configurations) {
        if (configuration->isAutoConnect()) {
            linkManager->createConnectedLink(configuration);
        }
    }

    if (getVntMapEngine()->wasCacheReset()) {
        showAppMessage(tr("The Offline Map Cache database has been upgraded. "
                          "Your old map cache sets have been reset."));
    }

    QSettings().sync();
    return true;
}

// Reached from the first swapped frame, from the fallback timer or from the branch without a
// window, and does its work once. The toolbox is tested because a timer or a queued call may still
// arrive after shutdown.
void VntApplication::_startDeferredServices()
{
    if (_deferredServicesStarted || !_toolbox) {
        return;
    }
    // Set before the work starts: further frames may already have queued calls to this slot, and
    // disconnecting does not take those back.
    _deferredServicesStarted = true;
    if (_rootWindow) {
        // Without this every frame for the rest of the run would post another call that does
        // nothing.
        disconnect(_rootWindow, &QQuickWindow::frameSwapped, this, &VntApplication::_startDeferredServices);
    }
    // Starting SDL takes a tenth of a second or more: the window shows first.
    _toolbox->joystickManager()->init();
}

// Takes the application apart while its own members are still whole, and must run before the
// destructor. Pointers are set to null as their objects go, because later callers such as
// _appSettings and the queued message functions test them. Deleting a null pointer does nothing,
// so it also serves after a start that stopped early.
void VntApplication::_shutdownServices()
{
    // The receivers first, while the application is whole: their worker
    // threads call it (their VideoReceiverHost) for settings with every
    // packet and with every picture, until the receivers are deleted. Left
    // to the application's destruction as its children, they would go in
    // QObject's destructor, after the application's own parts (the host's
    // settings lock among them) are gone, and a thread calling in meanwhile
    // would meet a half-destroyed object. Deleting them joins their threads
    // and finishes their recordings (encoder drained, trailer written).
    const QList<DeferredVideoReceiver*> receivers = findChildren<DeferredVideoReceiver*>(QString(), Qt::FindDirectChildrenOnly);
    // findChildren returned a separate list, so a receiver removing itself from its parent's
    // children does not upset the loop.
    for (DeferredVideoReceiver* receiver : receivers) {
        delete receiver;
    }

    // The engine goes first so no QML binding reads a tool that is gone.
    delete _qmlEngine;
    _qmlEngine = nullptr;
    // The window belonged to the engine and went with it; the pointer is cleared so that nothing
    // reaches for it.
    _rootWindow = nullptr;
    // Some of Qt Quick's own objects are handed to deferred deletion by the
    // items that go with the engine (a Canvas's painting texture): the event
    // loop has ended and would never delete them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The links close and the vehicles go while every tool is whole: the
    // last vehicle's going closes the telemetry log and saves it into the
    // save folder now. Deleting the tools with the vehicles still there
    // would leave the log in the temporary folder until the next start.
    if (_toolbox && _toolbox->linkManager()) {
        _toolbox->linkManager()->shutdown();
    }

    // Cleared before the deletion, so that log output written while the tools go does not ask for
    // a save folder from settings that are being destroyed.
    _toolboxReady = false;
    delete _toolbox;
    _toolbox = nullptr;

    // Deleted after the tools, because a GPS disconnect reported while they close still writes
    // into it.
    delete _gpsRtkFactGroup;
    _gpsRtkFactGroup = nullptr;
}

// ---------------------------------------------------------------------------
// Update check

bool VntApplication::_parseVersionText(const QString& versionString, int& majorVersion, int& minorVersion, int& buildVersion)
{
    // Static, so the pattern is compiled once and not at each call.
    static const QRegularExpression regExp(QStringLiteral("v(\\d+)\\.(\\d+)\\.(\\d+)"));
    const QRegularExpressionMatch match = regExp.match(versionString);
    if (match.hasMatch() && match.lastCapturedIndex() == 3) {
        majorVersion = match.captured(1).toInt();
        minorVersion = match.captured(2).toInt();
        buildVersion = match.captured(3).toInt();
        return true;
    }
    return false;
}

// Handles the end of the version file's download. Only the first line of the file is read, and a
// file that cannot be opened or parsed is passed over without telling the user.
void VntApplication::_vntCurrentStableVersionDownloadComplete(QString remoteFile, QString localFile, QString errorMsg)
{
    Q_UNUSED(remoteFile)

    if (!errorMsg.isEmpty()) {
        qDebug() << "Download Vnt stable version failed" << errorMsg;
    } else {
        QFile versionFile(localFile);
        if (versionFile.open(QIODevice::ReadOnly)) {
            QTextStream textStream(&versionFile);
            const QString version = textStream.readLine();
            qDebug() << version;

            int majorVersion = 0;
            int minorVersion = 0;
            int buildVersion = 0;
            if (_parseVersionText(version, majorVersion, minorVersion, buildVersion)) {
                // Compares part by part, a lower part counting only when the higher ones are
                // equal: 1.2.0 is newer than 1.1.9 because 2 exceeds 1 in the second place, and
                // the third is not looked at.
                const bool newer = majorVersion > _majorVersion
                    || (majorVersion == _majorVersion && minorVersion > _minorVersion)
                    || (majorVersion == _majorVersion && minorVersion == _minorVersion && buildVersion > _buildVersion);
                if (newer) {
                    showAppMessage(tr("There is a newer version of %1 available. You can download it from %2.")
                                       .arg(applicationName(), _toolbox->corePlugin()->downloadLocation()),
                                   tr("New Version Available"));
                }
            }
        }
        // Each download lands in a private folder of its own: remove it with the file.
        QDir(QFileInfo(localFile).absolutePath()).removeRecursively();
    }

    // The download object has done its work but is still emitting the signal that led here, so it
    // is deleted later and not at once. There is no sender when the function is called directly.
    if (sender()) {
        sender()->deleteLater();
    }
}

// ---------------------------------------------------------------------------
// GPS relay

void VntApplication::_onGPSConnect()
{
    // The GPS slots here copy what the receiver reports into facts, so that QML bound to the fact
    // group follows by itself.
    _gpsRtkFactGroup->connected()->setRawValue(true);
}

void VntApplication::_onGPSDisconnect()
{
    _gpsRtkFactGroup->connected()->setRawValue(false);
}

void VntApplication::_gpsSurveyInStatus(float duration, float accuracyMM, double latitude, double longitude, float altitude, bool valid, bool active)
{
    _gpsRtkFactGroup->currentDuration()->setRawValue(duration);
    // Reported in millimetres and stored in metres: 2500 becomes 2.5.
    _gpsRtkFactGroup->currentAccuracy()->setRawValue(accuracyMM / 1000.0);
    _gpsRtkFactGroup->currentLatitude()->setRawValue(latitude);
    _gpsRtkFactGroup->currentLongitude()->setRawValue(longitude);
    _gpsRtkFactGroup->currentAltitude()->setRawValue(altitude);
    _gpsRtkFactGroup->valid()->setRawValue(valid);
    _gpsRtkFactGroup->active()->setRawValue(active);
}

void VntApplication::_gpsNumSatellites(int numSatellites)
{
    _gpsRtkFactGroup->numSatellites()->setRawValue(numSatellites);
}

// ---------------------------------------------------------------------------
// User messages

QObject* VntApplication::_firstQmlRootObject() const
{
    if (_qmlEngine && !_qmlEngine->rootObjects().isEmpty()) {
        return _qmlEngine->rootObjects().first();
    }
    return nullptr;
}

// Searches all descendants of the root by their QML objectName, so renaming that object in QML
// makes this return null.
QObject* VntApplication::flightViewMap() const
{
    QObject* root = _firstQmlRootObject();
    return root ? root->findChild<QObject*>(QStringLiteral("MorvikViewMapping1Map")) : nullptr;
}

// Calls a function of the main window by name and does nothing when there is no window yet. At
// most two arguments are passed on: a longer list falls into the default case and loses the rest.
void VntApplication::_invokeOnRootWindow(const char* function, const QVariantList& args, bool wantsReturn)
{
    QObject* root = _firstQmlRootObject();
    if (!root) {
        return;
    }
    // QML functions take and return QVariant, so the call must name that type to match. The result
    // is received where the caller asks for it but not used.
    QVariant result;
    const QVariant a0 = args.value(0);
    const QVariant a1 = args.value(1);
    bool invoked = false;
    switch (args.count()) {
    case 0:
        invoked = QMetaObject::invokeMethod(root, function);
        break;
    case 1:
        invoked = wantsReturn ? QMetaObject::invokeMethod(root, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a0))
                              : QMetaObject::invokeMethod(root, function, Q_ARG(QVariant, a0));
        break;
    default:
        invoked = wantsReturn ? QMetaObject::invokeMethod(root, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a0), Q_ARG(QVariant, a1))
                              : QMetaObject::invokeMethod(root, function, Q_ARG(QVariant, a0), Q_ARG(QVariant, a1));
        break;
    }
    // invokeMethod fails when no function has this name with matching parameters, which is how a
    // renamed QML function shows up: at run time and not when compiling.
    if (!invoked) {
        qWarning() << "Main window has no function" << function;
    }
}

// Shows the message in the window's dialog, or keeps it until there is a window. An empty title is
// replaced by the application's name before storing, so a delayed message looks the same as an
// immediate one.
void VntApplication::showAppMessage(const QString& message, const QString& title)
{
    const QString dialogTitle = title.isEmpty() ? applicationName() : title;

    if (_firstQmlRootObject()) {
        _invokeOnRootWindow("showMessageDialog", { dialogTitle, message }, true);
    } else {
        // Stored as title first, then message, the reverse of this function's parameters;
        // _showDelayedAppMessages swaps them back.
        _pendingAppMessages.append({ dialogTitle, message });
        QTimer::singleShot(delayedMessageRetryMsecs, this, &VntApplication::_showDelayedAppMessages);
    }
}

void VntApplication::_showDelayedAppMessages()
{
    // Each waiting message started a timer of its own. With three messages waiting, the first
    // timer to find a window shows all three and the other two end here.
    if (_pendingAppMessages.isEmpty()) {
        return;
    }
    if (!_firstQmlRootObject()) {
        QTimer::singleShot(delayedMessageRetryMsecs, this, &VntApplication::_showDelayedAppMessages);
        return;
    }
    // Copied and cleared before showing, because showAppMessage appends to the same list again if
    // the window has gone.
    const QList<QPair<QString, QString>> pending = _pendingAppMessages;
    _pendingAppMessages.clear();
    for (const auto& entry : pending) {
        showAppMessage(entry.second, entry.first);
    }
}

// Unlike showAppMessage, this keeps nothing: without a window the message is lost, which suits a
// short-lived notice.
void VntApplication::showIndicatorMessage(double duration, const QString& message)
{
    _invokeOnRootWindow("showIndicatorMessage", { duration, message }, false);
}

void VntApplication::showCriticalVehicleMessage(const QString& message)
{
    // From another thread the call is posted to the GUI thread, which owns the window and the
    // throttle. The function is looked up by name, so it must stay invokable through the
    // meta-object and keep its name and parameter type.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "showCriticalVehicleMessage", Qt::QueuedConnection, Q_ARG(QString, message));
        return;
    }
    // These texts are dropped altogether. "PreArm" has to match in exactly this case, while
    // "preflight" matches in any, so "PreFlight Fail" is dropped as well.
    if (message.startsWith(QLatin1String("PreArm")) || message.startsWith(QLatin1String("preflight"), Qt::CaseInsensitive)) {
        return;
    }
    // Created with the first message. No lock is needed, since the check above ensures that just
    // the application's own thread gets here.
    if (!_criticalThrottle) {
        _criticalThrottle = new VntMessageThrottle(criticalMessageIntervalMsecs, [this](const QString& text, int notShown) {
            // Runs when the throttle lets a message through, which may be later than the post, so
            // the window is looked up again here. The number of messages held back is worked into
            // the text.
            if (_firstQmlRootObject()) {
                _invokeOnRootWindow("showCriticalVehicleMessage", { VntMessageThrottle::withCount(text, notShown) }, true);
            } else {
                qDebug() << "Internal error";
            }
        }, criticalMessageBurst, this);
    }
    _criticalThrottle->post(message);
}

// The title is ignored here and in the two functions below, so these dialogs carry the
// application's name.
void VntApplication::informationMessageBoxOnMainThread(const QString& /*title*/, const QString& msg)
{
    showAppMessage(msg);
}

void VntApplication::warningMessageBoxOnMainThread(const QString& /*title*/, const QString& msg)
{
    showAppMessage(msg);
}

void VntApplication::criticalMessageBoxOnMainThread(const QString& /*title*/, const QString& msg)
{
    showAppMessage(msg);
}

void VntApplication::showSetupView()
{
    _invokeOnRootWindow("showSetupTool", {}, false);
}

void VntApplication::qmlAttemptWindowClose()
{
    _invokeOnRootWindow("attemptWindowClose", {}, false);
}

// ---------------------------------------------------------------------------
// Telemetry logs

bool VntApplication::checkTelemetrySavePathOnMainThread()
{
    return _checkTelemetrySavePath(_telemetrySavePath());
}

// Tells the user why a log cannot be saved, so callers just stop when it returns false. An unset
// folder and one that does not exist get different texts.
bool VntApplication::_checkTelemetrySavePath(const QString& telemetryFolder)
{
    if (telemetryFolder.isEmpty()) {
        showAppMessage(tr("Unable to save telemetry log. Application save directory is not set."));
        return false;
    }
    if (!QDir(telemetryFolder).exists()) {
        showAppMessage(tr("Unable to save telemetry log. Telemetry save directory \"%1\" does not exist.").arg(telemetryFolder));
        return false;
    }
    return true;
}

void VntApplication::saveTelemetryLogOnMainThread(const QString& tempLogfile)
{
    saveTelemetryLog(tempLogfile, _telemetrySavePath());
}

// Builds a name from the current time that is not yet taken in the folder. When the plain name
// exists a counter is put before the extension: "<time>.tlog", then "<time>.1.tlog", then
// "<time>.2.tlog". The file is not created here, so the name is free only as of the check.
QString VntApplication::telemetryLogFileName(const QString& folder)
{
    const QDir dir(folder);
    const QString pattern = QStringLiteral("%1%2.%3");
    QString name = pattern.arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh-mm-ss")), QString(), QStringLiteral("tlog"));
    int counter = 1;
    while (dir.exists(name)) {
        // The time is read again in each round, so the name can also become free because the
        // second has changed.
        name = pattern.arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh-mm-ss")),
                           QStringLiteral(".%1").arg(counter++), QStringLiteral("tlog"));
    }
    return name;
}

// Copies the temporary log into the save folder and removes the original only once the copy has
// proved complete. Returns the saved file's path, or an empty string after telling the user what
// failed.
QString VntApplication::saveTelemetryLog(const QString& tempLogfile, const QString& telemetryFolder)
{
    // The temporary log is the only copy of the flight until the saved one is
    // known to be complete: on any failure it stays for the next lost-log sweep.
    if (!_checkTelemetrySavePath(telemetryFolder)) {
        return QString();
    }

    const QString saveFile = QDir(telemetryFolder).absoluteFilePath(telemetryLogFileName(telemetryFolder));
    QFile tempFile(tempLogfile);
    // QFile::copy does not overwrite, so if another file took the name in the meantime this fails
    // and that file is kept.
    if (!tempFile.copy(saveFile)) {
        showAppMessage(tr("Unable to save telemetry log. Error copying telemetry to '%1': '%2'.").arg(saveFile, tempFile.errorString()));
        return QString();
    }
    // A second check beyond copy's own result: the sizes must agree before the original may go.
    if (QFileInfo(saveFile).size() != QFileInfo(tempLogfile).size()) {
        showAppMessage(tr("Unable to save telemetry log. Error copying telemetry to '%1': '%2'.").arg(saveFile, tr("the copy is incomplete")));
        // A partial file left in the save folder would pass for a finished log.
        QFile::remove(saveFile);
        return QString();
    }
    qDebug() << "saveTelemetryLogOnMainThread!!!";

    QFile::remove(tempLogfile);
    return saveFile;
}

// ---------------------------------------------------------------------------
// Missing parameters

void VntApplication::noteMissingParameter(int componentId, const QString& name)
{
    // The component is part of the key, so the same name missing on two components makes two
    // entries, while a repeated report makes none.
    const QPair<int, QString> missingParam(componentId, name);
    if (!_missingParams.contains(missingParam)) {
        _missingParams.append(missingParam);
    }
    // Restarts the one-second wait even for a repeated report. Reports at 0, 0.6 and 1.2 s lead to
    // a single timeout at 2.2 s.
    _missingParamsTimer.start();
}

void VntApplication::_missingParamsDisplay()
{
    _missingParams.clear();
}

// ---------------------------------------------------------------------------
// Console log file

bool VntApplication::consoleLogFileWanted() const
{
    // Only once every tool has its toolbox: the save folders come from the settings.
    return _consoleLogToFile && _toolboxReady;
}

QString VntApplication::consoleLogFolder() const
{
    return _crashLogsSavePath();
}

void VntApplication::consoleLogFileOpenFailed(const QString& fileName, const QString& error)
{
    showAppMessage(tr("Open console log output file failed %1 : %2").arg(fileName, error));
}

// ---------------------------------------------------------------------------
// Compressed signals

int CompressedSignalList::_signalIndex(const QMetaMethod& method)
{
    if (method.methodType() != QMetaMethod::Signal) {
        qWarning() << "Internal error: VntApplication::CompressedSignalList::_signalIndex not a signal" << method.methodType();
        return -1;
    }
    int index = -1;
    const QMetaObject* metaObject = method.enclosingMetaObject();
    for (int i = 0; i <= method.methodIndex(); i++) {
        if (metaObject->method(i).methodType() == QMetaMethod::Signal) {
            index++;
        }
    }
    return index;
}

void CompressedSignalList::add(const QMetaMethod& signal)
{
    const int index = _signalIndex(signal);
    if (index == -1) {
        return;
    }
    // Signals are registered on one thread while compressEvent may look them up on whichever
    // thread is posting an event.
    QMutexLocker lock(&_mutex);
    // Filed under the class that declares the signal, which is why compressEvent has to search the
    // sender's base classes as well. Registering a signal twice changes nothing, as the indexes
    // form a set.
    _signalsByClass[signal.enclosingMetaObject()].insert(index);
}

bool CompressedSignalList::contains(const QMetaObject* metaObject, int signalIndex) const
{
    QMutexLocker lock(&_mutex);
    const auto it = _signalsByClass.constFind(metaObject);
    return it != _signalsByClass.constEnd() && it->contains(signalIndex);
}

void VntApplication::addCompressedSignal(const QMetaMethod& signal)
{
    _compressedSignals.add(signal);
}

// Called by Qt while it posts an event, with the receiver's event queue locked. Returning true
// means the event has been taken over here and must not be queued again. For a registered signal a
// newer delivery replaces the one still waiting, so a slow receiver gets the latest values instead
// of a growing backlog.
bool VntApplication::compressEvent(QEvent* event, QObject* receiver, QPostEventList* postedEvents)
{
    // Queued calls to functors and member-function pointers all carry the same
    // target id, so they cannot be told apart: only calls to named slots merge.
    constexpr int functorTargetId = 0xffff;

    auto* metaCall = event->type() == QEvent::MetaCall ? dynamic_cast<QMetaCallEvent*>(event) : nullptr;
    // Calls posted through invokeMethod have no sender and so cannot be matched to a registered
    // signal; they are left to Qt's own handling, and so is every other kind of event.
    if (!metaCall || !metaCall->sender() || metaCall->id() >= functorTargetId) {
        return QApplication::compressEvent(event, receiver, postedEvents);
    }
    // Signal indexes count inherited signals first, so a signal registered for a
    // base class keeps its index in every subclass.
    bool registered = false;
    // Climbs from the sender's class to its bases until a class has this signal registered.
    for (const QMetaObject* mo = metaCall->sender()->metaObject(); mo && !registered; mo = mo->superClass()) {
        registered = _compressedSignals.contains(mo, metaCall->signalId());
    }
    if (!registered) {
        return QApplication::compressEvent(event, receiver, postedEvents);
    }

    // One replacement is enough: each later delivery was merged as it was posted, so the queue
    // does not build up duplicates once the signal is registered.
    for (QPostEvent& posted : *postedEvents) {
        // Entries already delivered stay in the list with a null event while Qt is working through
        // it, so the pointer has to be tested.
        if (posted.receiver != receiver || !posted.event || posted.event->type() != event->type()) {
            continue;
        }
        auto* older = dynamic_cast<QMetaCallEvent*>(posted.event);
        // Sender, signal and slot must all agree. One signal connected to two slots of the same
        // receiver posts two events that differ in the slot's id, and both have to be kept.
        if (!older || older->sender() != metaCall->sender() || older->signalId() != metaCall->signalId()
                || older->id() != metaCall->id()) {
            continue;
        }
        // The older event is still marked posted; its destructor would then try to
        // take the posted-event lock that is held right now. Assigning a blank
        // event clears that mark.
        static_cast<QEvent&>(*older) = QEvent(QEvent::None);
        delete older;
        // The new event takes the old one's place in the queue, so its values arrive at the older
        // position, ahead of events posted in between. Code that registers a signal must be able
        // to live with that order and with missing intermediate values.
        posted.event = event;
        return true;
    }
    // No delivery of this signal is waiting, so Qt decides, and normally the event is queued as
    // usual.
    return QApplication::compressEvent(event, receiver, postedEvents);
}
