#pragma once

#include "AppLogModel.h"
#include "VideoReceiverHost.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QLocale>
#include <QMetaMethod>
#include <QMutex>
#include <QPair>
#include <QSet>
#include <QTimer>
#include <QTranslator>
#include <QVideoFrame>

class AppSettings;
class FFmpegVideoReceiver;
class FrameProvider;
class GPSRTKFactGroup;
class QQmlApplicationEngine;
class QQuickWindow;
class VntToolbox;

// Signals whose queued calls are merged: at most one queued call per receiver,
// sender, signal and target method waits, carrying the newest arguments.
//
// Registration happens on the main thread; contains() is called by whatever
// thread posts an event, so the table is guarded by a mutex.
class CompressedSignalList
{
public:
    void add(const QMetaMethod& signal);
    bool contains(const QMetaObject* metaObject, int signalIndex) const;

    // The signal's index among all signals of its class, inherited ones first
    // (the id a queued meta-call event carries); -1 for a method that is no signal.
    static int _signalIndex(const QMetaMethod& method);

private:
    mutable QMutex                         _mutex;
    QHash<const QMetaObject*, QSet<int>>   _signalsByClass;
};

// The one application object: reads the command line, names the application,
// opens and resets the settings file, sets up logging and the language,
// creates the toolbox of services, and later the QML engine and the main
// window. Its user messages are carried out by functions of the main QML
// window. GUI thread only, except where a slot says it is reached by queued
// calls from other threads.
class VntMessageThrottle;

class VntApplication : public QApplication, public AppLogFileHost, public VideoReceiverHost
{
    Q_OBJECT

public:
    VntApplication(int& argc, char* argv[]);
    ~VntApplication() override;

    static constexpr int  settingsVersion = 9;
    static constexpr const char* settingsVersionKey = "SettingsVersion";
    static constexpr const char* deleteAllSettingsKey = "DeleteAllSettingsNextBoot";
    static constexpr const char* languageKey = "language";
    // At most criticalMessageBurst critical messages per this time reach the
    // window; of any more, the newest follows when the time is up.
    static constexpr int  criticalMessageIntervalMsecs = 500;
    static constexpr int  criticalMessageBurst = 20;

    // Start-up steps driven by main, in this order.
    void _initCommon();
    bool _startUserInterface();

    // The services the main window's first frame does not need (joystick
    // support) start once the window has shown that frame: at once when there
    // is no window, after deferredStartFallbackMsecs when the window draws none
    // (never shown, minimised).
    static constexpr int deferredStartFallbackMsecs = 5000;
    bool deferredServicesStarted() const { return _deferredServicesStarted; }

    // Shutdown step driven by main before it deletes the application: deletes
    // the QML engine, then the toolbox (its tools), then the RTK fact group.
    void _shutdownServices();

    void setLanguage();
    QLocale getCurrentLanguage() const { return _locale; }
    static int getSystemLanguage();
    // The language a "language" setting value picks; QLocale::AnyLanguage for the system's.
    static QLocale::Language languageForSetting(int value);
    // False for the languages the program's own texts are written in (English, "C").
    static bool languageNeedsTranslation(const QLocale& locale);

    // Milliseconds since the application started, from a monotonic clock.
    qint64 uptimeMsecs() const { return _uptimeTimer.elapsed(); }

    // Unit-test mode: set by the test runner before the application is
    // constructed; services that would reach real hardware stay idle in it.
    static void setRunningUnitTests(bool runningUnitTests);
    bool runningUnitTests() const;

    // Reads "v<major>.<minor>.<build>" anywhere in versionString (update check).
    static bool _parseVersionText(const QString& versionString, int& majorVersion, int& minorVersion, int& buildVersion);

    static QString cachedParameterMetaDataFile();
    static QString cachedAirframeMetaDataFile();

    VntToolbox*            toolbox() const           { return _toolbox; }
    QQmlApplicationEngine* qmlEngine() const         { return _qmlEngine; }
    QQuickWindow*          rootWindow() const        { return _rootWindow; }
    bool                   consoleLogToFile() const  { return _consoleLogToFile; }
    bool                   fakeMobile() const        { return _fakeMobile; }
    bool                   settingsWereReset() const { return _settingsWereReset; }
    FrameProvider*         mainFrameProvider() const { return _mainFrameProvider; }
    FrameProvider*         sideFrameProvider() const { return _sideFrameProvider; }
    FFmpegVideoReceiver*   mainVideoReceiver() const { return _mainVideoReceiver; }
    FFmpegVideoReceiver*   sideVideoReceiver() const { return _sideVideoReceiver; }
    GPSRTKFactGroup*       gpsRtkFactGroup() const   { return _gpsRtkFactGroup; }

    // Dropped before the main window exists. duration in ms.
    void showIndicatorMessage(double duration, const QString& message);

    // Missing-parameter reports of the fact panel controllers; the same pair is held once.
    void noteMissingParameter(int componentId, const QString& name);
    int  pendingMissingParameterCount() const { return _missingParams.count(); }

    void addCompressedSignal(const QMetaMethod& signal);

    // Copies a finished temporary telemetry log into telemetryFolder under a
    // name made from the local time, and deletes the temporary log only once
    // the copy is complete; otherwise it is kept for the next start's
    // lost-log sweep. Returns the saved file's path, empty on failure.
    QString saveTelemetryLog(const QString& tempLogfile, const QString& telemetryFolder);
    // The name a telemetry log saved now into folder gets (a free name).
    static QString telemetryLogFileName(const QString& folder);

    // The first root object of the QML engine, or null.
    QObject* _firstQmlRootObject() const;
    // The fly view's map ("MorvikViewMapping1Map", with the QML methods
    // locateTarget(coordinate, zoom) and locateFenceItem(fence)) found below
    // the root object, or null before the window exists.
    QObject* flightViewMap() const;

    // VideoReceiverHost: called from the video threads as well.
    Settings videoReceiverSettings() const override;
    void videoFrameDecoded(int slot, const QVideoFrame& frame) override;
    void videoFormatChanged(int slot, int width, int height, QVideoFrame::PixelFormat format) override;
    void showVideoIndicatorMessage(const QString& text, int milliseconds) override;
    void showVideoAppMessage(const QString& text) override;
    void speakVideoText(const QString& text) override;
    void showVideoCriticalMessage(const QString& text) override;

    // AppLogFileHost
    bool    consoleLogFileWanted() const override;
    QString consoleLogFolder() const override;
    void    consoleLogFileOpenFailed(const QString& fileName, const QString& error) override;

public slots:
    // The dialog title is the application name when title is empty. Before the
    // main window exists the message waits and is shown once it does.
    void showAppMessage(const QString& message, const QString& title = QString());

    // May be called from any thread: it hops to the GUI thread. A message starting
    // with "PreArm" or (any case) "preflight" is dropped; so is every message
    // before the main window exists. At most criticalMessageBurst messages per
    // criticalMessageIntervalMsecs reach the window: of those arriving faster
    // the newest is shown when the time is up, with the number not shown.
    void showCriticalVehicleMessage(const QString& message);

    // Reached by queued calls from other threads; the title is ignored.
    void informationMessageBoxOnMainThread(const QString& title, const QString& msg);
    void warningMessageBoxOnMainThread(const QString& title, const QString& msg);
    void criticalMessageBoxOnMainThread(const QString& title, const QString& msg);

    void showSetupView();
    void qmlAttemptWindowClose();

    // The MAVLink protocol hands over its finished temporary log by a queued call.
    void saveTelemetryLogOnMainThread(const QString& tempLogfile);
    bool checkTelemetrySavePathOnMainThread();

    // Decoded pictures and stream formats from the decoding threads, queued to the GUI thread.
    void ffmpegVideoFrameChangedSlot(QVideoFrame frame);
    void ffmpegVideoFrameChangedSlot2(QVideoFrame frame);
    void setFormatMainSlot(int width, int height, QVideoFrame::PixelFormat format);
    void setFormatSideSlot(int width, int height, QVideoFrame::PixelFormat format);

signals:
    void checkForLostLogFiles();
    // Emitted by the main (ffmpegVideoFrameChanged, setFormatMainSignal) and
    // side stream's decoding threads; connected queued to the slots above.
    void ffmpegVideoFrameChanged(QVideoFrame frame);
    void ffmpegVideoFrameChanged2(QVideoFrame frame);
    void setFormatMainSignal(int width, int height, QVideoFrame::PixelFormat format);
    void setFormatSideSignal(int width, int height, QVideoFrame::PixelFormat format);
    void languageChanged(QLocale locale);

protected:
    bool compressEvent(QEvent* event, QObject* receiver, QPostEventList* postedEvents) override;

private slots:
    void _onGPSConnect();
    void _onGPSDisconnect();
    void _gpsSurveyInStatus(float duration, float accuracyMM, double latitude, double longitude, float altitude, bool valid, bool active);
    void _gpsNumSatellites(int numSatellites);
    void _vntCurrentStableVersionDownloadComplete(QString remoteFile, QString localFile, QString errorMsg);
    void _missingParamsDisplay();
    void _showDelayedAppMessages();
    void _startDeferredServices();

private:
    // The QML types and singletons that no tool registers itself.
    void _registerQmlTypes();
    void _resetSettings(bool clearSettings, bool clearCache);
    bool _checkTelemetrySavePath(const QString& telemetryFolder);
    void _invokeOnRootWindow(const char* function, const QVariantList& args, bool wantsReturn);

    // The save folders of the application settings; empty (not available)
    // while the settings do not exist or the save folder is missing.
    AppSettings* _appSettings() const;
    QString _crashLogsSavePath() const;
    QString _telemetrySavePath() const;

    // The video settings the receivers read from their threads, refreshed on
    // the GUI thread whenever one changes.
    void _refreshVideoReceiverSettings();
    void _videoActiveVehicleChanged();
    mutable QMutex          _videoSettingsMutex;
    Settings                _videoReceiverSettings;
    QVideoFrame             _latestMainFrame;
    QVideoFrame             _latestSideFrame;

    FrameProvider*          _mainFrameProvider = nullptr;
    FrameProvider*          _sideFrameProvider = nullptr;
    FFmpegVideoReceiver*    _mainVideoReceiver = nullptr;
    FFmpegVideoReceiver*    _sideVideoReceiver = nullptr;
    QTimer                  _missingParamsTimer;
    QList<QPair<int, QString>> _missingParams;
    QQmlApplicationEngine*  _qmlEngine = nullptr;
    bool                    _consoleLogToFile = false;
    bool                    _fakeMobile = false;
    bool                    _settingsWereReset = false;
    int                     _majorVersion = 0;
    int                     _minorVersion = 0;
    int                     _buildVersion = 0;
    GPSRTKFactGroup*        _gpsRtkFactGroup = nullptr;
    VntToolbox*             _toolbox = nullptr;
    bool                    _toolboxReady = false;     // every tool has been handed the toolbox
    bool                    _deferredServicesStarted = false;
    QQuickWindow*           _rootWindow = nullptr;
    QTranslator             _sourceTranslator;
    QTranslator             _jsonTranslator;
    QTranslator             _qtTranslator;
    QLocale                 _locale;
    QElapsedTimer           _uptimeTimer;
    QList<QPair<QString, QString>> _pendingAppMessages;
    CompressedSignalList    _compressedSignals;
    // Critical messages reach the window at a bounded rate (made on first use).
    VntMessageThrottle*     _criticalThrottle = nullptr;
};

// The application object while it exists, else null. Readable from any thread.
VntApplication* vntApp();

// Milliseconds since the epoch at which main claimed the single-instance guard.
extern qint64 vntProcessStartMsecs;
