/*
 * Turns one camera or gimbal pod of a vehicle into a QML object: properties to bind to, invokable
 * commands, and slots and handlers that take in what the device reports. Input arrives as MAVLink
 * messages through the handle methods, as pod bytes over TCP, or as a downloaded camera
 * definition, and is kept in private members whose change signals refresh QML. Commands leave
 * through _sendDirect or _sendQueued for MAVLink cameras and through _podSend for pods. What the
 * panel offers follows from the flag bits in _info, and the named exposure settings come from the
 * definition, so they count only once _paramComplete is set and parametersReady has been emitted.
 */
#pragma once

#include "FactGroup.h"
#include "MavlinkTypes.h"
#include "Pods/VntPodCommands.h"
#include "Pods/VntPodFrames.h"
#include "Pods/VntRcZoom.h"

#include <QGeoCoordinate>
#include <QHash>
#include <QMap>
#include <QSize>
#include <QSizeF>
#include <QStringList>
#include <QTime>
#include <QTimer>
#include <QVariantList>

#include "mavlink_msg_battery_status.h"
#include "mavlink_msg_camera_capture_status.h"
#include "mavlink_msg_camera_information.h"
#include "mavlink_msg_camera_settings.h"
#include "mavlink_msg_morvik_gimbal_camera_state.h"
#include "mavlink_msg_param_ext_ack.h"
#include "mavlink_msg_param_ext_value.h"
#include "mavlink_msg_storage_information.h"
#include "mavlink_msg_video_stream_information.h"
#include "mavlink_msg_video_stream_status.h"

// These types appear here only as pointers, references or return types, so a declaration is
// enough. A member that held one of them by value would need its full header.
class QDomElement;
class QNetworkAccessManager;
class QmlObjectListModel;
class QDateTime;
class QTcpSocket;
class QUrl;
class VideoManager;
class Vehicle;
class VntCameraOptionExclusion;
class VntCameraOptionRange;
class VntCameraParamIO;
class VntVideoStreamInfo;

// One camera or network gimbal pod of one vehicle, as the user interface sees
// it: identity and capability bits, capture and storage state, option lists
// for the gimbal panel, the lens limits and the tracking box.
//
// A MAVLink camera is built from its CAMERA_INFORMATION record. A network pod
// is built either from a record the camera manager makes up (constructor 1)
// or with the pod constructor (constructor 2). The pod models that change
// behaviour are told apart by the exact model name: "SkydroidCameral-2Axis",
// "SkydroidCameral-3Axis", "INYYO", "Viewling" and "A8MINI".
//
// GUI thread only. Owned by its camera manager, never by QML.
class QNetworkReply;

// The FactGroup base holds the camera's settings as facts that are looked up by parameter name, as
// mode() does with "CAM_MODE". MAVLink cameras and pods share this one class and differ by model
// name and flag bits, so an override of a virtual method has to work for both kinds.
class VntCameraControl : public FactGroup
{
    Q_OBJECT

public:
    // Values 0 to 2 match MAVLink's CAMERA_MODE: image, video and image survey. Values 3 to 6 lie
    // beyond it and mean nothing to a camera that knows just the standard, so keep the two groups
    // apart when a mode goes into a command.
    enum CameraMode {
        CAM_MODE_UNDEFINED = -1,
        CAM_MODE_PHOTO     = 0,
        CAM_MODE_VIDEO     = 1,
        CAM_MODE_SURVEY    = 2,
        CAM_MODE_VISIBLE   = 3,
        CAM_MODE_THREAMAL  = 4,
        CAM_MODE_MIX_MODE1 = 5,
        CAM_MODE_MIX_MODE2 = 6,
    };
    // Q_ENUM lets QML use the value names and lets the cameraMode property carry the type. Without
    // it the property would reach QML without usable names.
    Q_ENUM(CameraMode)

    enum VideoStatus {
        // A reported status is in range when it is below VIDEO_CAPTURE_STATUS_LAST: 2 passes and 3
        // does not. 255 lies far outside that range, so it can mark the time before the first
        // report.
        VIDEO_CAPTURE_STATUS_STOPPED   = 0,
        VIDEO_CAPTURE_STATUS_RUNNING   = 1,
        VIDEO_CAPTURE_FAIL             = 2,
        VIDEO_CAPTURE_STATUS_LAST      = 3,
        VIDEO_CAPTURE_STATUS_UNDEFINED = 255,
    };
    Q_ENUM(VideoStatus)

    enum PhotoStatus {
        // Values 0 to 3 follow image_status of CAMERA_CAPTURE_STATUS and can be read as two bits:
        // 1 for a capture in progress, 2 for an interval being set. So 3 is 2 + 1, an interval
        // shoot that is taking a picture right now. PHOTO_CAPTURE_FAIL is not among the values
        // MAVLink defines.
        PHOTO_CAPTURE_IDLE                = 0,
        PHOTO_CAPTURE_IN_PROGRESS         = 1,
        PHOTO_CAPTURE_INTERVAL_IDLE       = 2,
        PHOTO_CAPTURE_INTERVAL_IN_PROGRESS = 3,
        PHOTO_CAPTURE_FAIL                = 4,
        PHOTO_CAPTURE_LAST                = 5,
        PHOTO_CAPTURE_STATUS_UNDEFINED    = 255,
    };
    Q_ENUM(PhotoStatus)

    enum PhotoMode {
        PHOTO_CAPTURE_SINGLE    = 0,
        PHOTO_CAPTURE_TIMELAPSE = 1,
    };
    Q_ENUM(PhotoMode)

    enum StorageStatus {
        // The numbers are those of MAVLink's STORAGE_STATUS, so the reported byte can be compared
        // directly. Renumbering them would misread the camera's reports.
        STORAGE_EMPTY         = 0,
        STORAGE_UNFORMATTED   = 1,
        STORAGE_READY         = 2,
        STORAGE_NOT_SUPPORTED = 3,
    };
    Q_ENUM(StorageStatus)

    enum ThermalViewMode {
        // _thermalMode starts as THERMAL_BLEND with an opacity of 85, so blending is the state
        // before the user chooses anything.
        THERMAL_OFF   = 0,
        THERMAL_BLEND = 1,
        THERMAL_FULL  = 2,
        THERMAL_PIP   = 3,
    };
    Q_ENUM(ThermalViewMode)

    // Capability flags of the network pods the camera manager makes.
    static constexpr uint32_t podCapabilityFlags      = 0x210DC247;
    // Split by the capability getters below, this value sets video, photos, gimbal pitch, up,
    // down, center, LED, flip, switch, calibration and ack. Bit 0x00010000 is clear, so
    // hasGimbalYaw() is false, and bit 0x00000004 is clear, so hasModes() is false.
    // podCapabilityFlags differs in both: it has yaw and modes, and also zoom, auto track, double
    // video and the camera area, but not the up bit.
    static constexpr uint32_t skydroidCapabilityFlags = 0x01FE8003;

    // The pod model names.
    static const char* const skydroid2AxisModel;
    // The spelling of these names is data, not text for people: models are told apart by an exact
    // match, so a changed letter or case makes the pod behave like an unknown model.
    static const char* const skydroid3AxisModel;
    static const char* const inyyoModel;
    static const char* const viewlinkModel;
    static const char* const a8miniModel;

    // TCP port of the Skydroid 3-axis pod, and how long its connection may take.
    static constexpr quint16 skydroidPort           = 5000;
    static constexpr int     skydroidConnectMsecs   = 3000;
    // About three refreshes a second. The shown seconds therefore lag the real recording time by a
    // third of a second at most, apart from timer delay.
    static constexpr int     recordTimerMsecs       = 333;
    // The pod link: built-in ports, reconnect and polling periods, and how
    // many reads of an INYYO pod are answered with the two request frames.
    static constexpr int     inyyoViewlinkPodPort   = 2000;
    // Differs from the INYYO and Viewlink port above, so the default port depends on the model and
    // cannot be chosen before the model name is known.
    static constexpr int     siyiPodPort            = 37260;
    static constexpr int     podReconnectMsecs      = 3000;
    // How long a message about an unusable pod address stays in the window.
    static constexpr int     podAddressMessageMsecs = 8000;
    // Two periods per second, against one reconnect attempt in three seconds.
    static constexpr int     podAttitudeMsecs       = 500;
    // Five answered reads with two request frames in each make 10 request frames in all.
    // _inyyoRequestCount keeps the tally.
    static constexpr int     inyyoRequestReads      = 5;
    // Target points averaged for the followed target.
    static constexpr int     targetAverageCount     = 12;

    // MAVLink commands the camera sends.
    enum Command {
        // These are the command numbers as they go over the wire, so changing one changes what the
        // camera is told to do. The enum is unscoped on purpose of use: its values convert to the
        // int that _sendDirect and _sendQueued take without a cast.
        cmdSetCameraMode                 = 530,
        cmdSetCameraZoom                 = 531,
        cmdSetCameraFocus                = 532,
        cmdStorageFormat                 = 526,
        cmdRequestCameraSettings         = 522,
        cmdRequestStorageInformation     = 525,
        cmdRequestCaptureStatus          = 527,
        cmdResetCameraSettings           = 529,
        cmdGimbalPitchYaw                = 1000,
        cmdGimbalLaser                   = 1002,
        cmdGimbalThermal                 = 1003,
        cmdGimbalCenter                  = 1004,
        cmdGimbalDown                    = 1006,
        cmdStartTargetDetection          = 1007,
        cmdStopTargetDetection           = 1008,
        cmdEnableOsd                     = 1009,
        cmdDisableOsd                    = 1010,
        cmdImageStartCapture             = 2000,
        cmdImageStopCapture              = 2001,
        cmdTrackPoint                    = 2004,
        cmdStopTracking                  = 2010,
        cmdVideoStartCapture             = 2500,
        cmdVideoStopCapture              = 2501,
        cmdVideoStartStreaming           = 2502,
        cmdVideoStopStreaming            = 2503,
        cmdRequestVideoStreamInformation = 2504,
        cmdRequestVideoStreamStatus      = 2505,
    };
    // Zoom and focus types (p1 of 531 and 532).
    static constexpr int zoomTypeStep       = 0;
    // Unlike a step, continuous zoom goes on until it is told to stop, which is why startZoom is
    // paired with stopZoom while stepZoom stands alone.
    static constexpr int zoomTypeContinuous = 1;
    static constexpr int zoomTypeRange      = 2;
    static constexpr int focusTypeStep      = 0;
    static constexpr int focusTypeRange     = 2;
    static constexpr int focusTypeAuto      = 4;
    // Acknowledgement results.
    static constexpr int resultAccepted            = 0;
    static constexpr int resultTemporarilyRejected = 1;
    static constexpr int resultFailed              = 4;
    // Not a final answer: MAVLink sends it while a long command is still running, and another
    // acknowledgement follows. Code that waits for the outcome must not treat it as success or as
    // failure.
    static constexpr int resultInProgress          = 5;
    // Status requests that fail are asked again after 500 ms, three times in all.
    static constexpr int statusRetryMsecs  = 500;
    // Three repeats 500 ms apart mean that a request that keeps failing is dropped after about 1.5
    // s plus the time its answers take.
    static constexpr int maxStatusRetries  = 3;
    // Stream discovery: first tick after 2000 ms, then 1000 ms while streams
    // are missing; three ticks per expected stream before giving up.
    static constexpr int streamInfoFirstMsecs     = 2000;
    static constexpr int streamInfoNextMsecs      = 1000;
    static constexpr int streamStatusMsecs        = 1000;
    // With two expected streams the budget is 2 x 3 = 6 ticks. The count scales with the streams
    // because their descriptions come in separate messages, any of which can be lost.
    static constexpr int streamInfoTriesPerStream = 3;

    // Constructor 1: a MAVLink camera, or a pod described by a made-up record.
    VntCameraControl(const mavlink_camera_information_t* info, Vehicle* vehicle, int compID, QObject* parent = nullptr);
    // Constructor 2: a network pod; component 101 is an "INYYO" pod, 104 a
    // "Viewling" pod, any other id an empty object. name is not used.
    VntCameraControl(Vehicle* vehicle, int compID, const QString& name, const QString& host, int port,
                     QObject* parent = nullptr);
    ~VntCameraControl() override;

    // The camera definition: the cache file of a vendor, model and definition
    // version in folder (empty when the folder is missing, or a name is "."
    // or ".."), with vendor and model reduced to A-Z, a-z, 0-9, '.', '_' and
    // '-' as settingsKeyPrefix does.
    static QString definitionCacheName(const QString& folder, const QString& vendor, const QString& model, int version);
    // Empty when no cache name could be made, so test it before opening or writing the file.
    QString definitionCacheFile() const { return _definitionCacheFile; }
    bool    definitionCached() const { return _definitionCached; }
    // Definition downloads: larger bodies are refused (as soon as more has
    // come, whether or not the server announced the length); a download that
    // is silent for definitionTimeoutMsecs, or still unfinished after
    // definitionWholeTimeoutMsecs (redirects included), is given up.
    static constexpr qint64 maxDefinitionBytes      = 1024 * 1024;
    static constexpr int    definitionTimeoutMsecs  = 10000;
    // Two bounds are needed because they catch different servers: one that stops sending trips the
    // 10 s silence limit, while one that sends a few bytes every few seconds never would and is
    // ended by this limit instead.
    static constexpr int    definitionWholeTimeoutMsecs = 30000;
    // Tests shorten the whole download's bound (0: back to the default).
    static void setDefinitionWholeTimeout(int msecs) { _definitionWholeTimeout = msecs > 0 ? msecs : definitionWholeTimeoutMsecs; }
    // The network layer holds at most this much of a download unread.
    static constexpr qint64 definitionReadBufferBytes = 64 * 1024;
    // A bound on redirects ends a loop of addresses that point at one another.
    // _definitionRedirects holds the running count for the current download.
    static constexpr int    maxDefinitionRedirects  = 10;
    // Dependent parameters are read again this long after a change.
    static constexpr int    paramUpdateDelayMsecs   = 500;
    // Where interval shooting saves its local snapshots, below the save path.
    static QString photoFolderName() { return QStringLiteral("/Photo"); }

    // Loads a definition (bytes as received); true when parameters were
    // built. Called once, by _dataReady; public for tests that load fixtures.
    bool loadCameraDefinitionFile(QByteArray& bytes) { return _loadCameraDefinitionFile(bytes); }
    // The translations of the locale that matches localeName (for example
    // "zh_CN") in a definition's "localization", original to translated text.
    // False only when bytes are not well-formed XML.
    static bool definitionLocaleStrings(const QByteArray& bytes, const QString& localeName, QHash<QString, QString>& strings);

    // The setting rules: recompute the active settings and the option ranges
    // after fact changed. Called by the parameter exchange.
    virtual void applyParameterChange(Fact* fact);
    // Whether a value from the camera may be applied to fact (always here).
    virtual bool acceptIncomingValue(Fact* fact, const QVariant& value);
    // The counterpart of acceptIncomingValue for values that are restored rather than reported by
    // the camera. Both are virtual so that a subclass can refuse a value before it reaches the
    // fact.
    virtual bool acceptRestoredValue(Fact* fact, const QVariant& value);
    // Gives null for a name that has no parameter exchange, so the result has to be checked before
    // use.
    VntCameraParamIO* paramIO(const QString& name) const { return _paramIOs.value(name, nullptr); }
    // This and optionRanges() return references to the live lists, not copies. Do not keep the
    // reference or loop over it across a call that may load a definition; copy the list first.
    const QList<VntCameraOptionExclusion*>& exclusions() const { return _exclusions; }
    const QList<VntCameraOptionRange*>& optionRanges() const { return _optionRanges; }
    // Returned by value, unlike the two lists above, so a caller may keep the result while the
    // camera goes on changing its own list.
    QStringList settingNames() const { return _settingNames; }
    QStringList pendingUpdates() const { return _pendingUpdates; }
    // One condition of a parameter range ("CAM_MODE=1 AND CAM_EV>2").
    bool processCondition(const QString& condition) { return _processCondition(condition); }

    // The settings key part made of a camera's model name: only A-Z, a-z,
    // 0-9, '.', '_' and '-' (others become '_'; '/' would make a group), at
    // most 32 characters.
    static QString settingsKeyPrefix(const QString& modelName);

    // The properties of this block share infoChanged because they are read from _info and a few
    // identity members. Whoever changes one of these must emit infoChanged afterwards, or QML
    // keeps the old buttons and labels. isBasic belongs here too although it depends on
    // _settingNames, so loading a definition needs the same signal.
    Q_PROPERTY(int         version            READ version            NOTIFY infoChanged)
    Q_PROPERTY(QString     modelName          READ modelName          NOTIFY infoChanged)
    Q_PROPERTY(QString     vendor             READ vendor             NOTIFY infoChanged)
    Q_PROPERTY(QString     firmwareVersion    READ firmwareVersion    NOTIFY infoChanged)
    Q_PROPERTY(qreal       focalLength        READ focalLength        NOTIFY infoChanged)
    Q_PROPERTY(QSizeF      sensorSize         READ sensorSize         NOTIFY infoChanged)
    Q_PROPERTY(QSize       resolution         READ resolution         NOTIFY infoChanged)
    Q_PROPERTY(bool        capturesVideo      READ capturesVideo      NOTIFY infoChanged)
    Q_PROPERTY(bool        capturesPhotos     READ capturesPhotos     NOTIFY infoChanged)
    Q_PROPERTY(bool        hasModes           READ hasModes           NOTIFY infoChanged)
    Q_PROPERTY(bool        photosInVideoMode  READ photosInVideoMode  NOTIFY infoChanged)
    Q_PROPERTY(bool        videoInPhotoMode   READ videoInPhotoMode   NOTIFY infoChanged)
    Q_PROPERTY(bool        hasZoom            READ hasZoom            NOTIFY infoChanged)
    Q_PROPERTY(bool        hasFocus           READ hasFocus           NOTIFY infoChanged)
    Q_PROPERTY(bool        hasVideoStream     READ hasVideoStream     NOTIFY infoChanged)
    Q_PROPERTY(bool        hasAutoTrack       READ hasAutoTrack       NOTIFY infoChanged)
    Q_PROPERTY(bool        hasLaser           READ hasLaser           NOTIFY infoChanged)
    Q_PROPERTY(bool        hasThermal         READ hasThermal         NOTIFY infoChanged)
    Q_PROPERTY(bool        hasDoubleVdieo     READ hasDoubleVdieo     NOTIFY infoChanged)
    Q_PROPERTY(bool        hasGimbalPitch     READ hasGimbalPitch     NOTIFY infoChanged)
    Q_PROPERTY(bool        hasGimbalYaw       READ hasGimbalYaw       NOTIFY infoChanged)
    Q_PROPERTY(bool        hasGimbalUp        READ hasGimbalUp        NOTIFY infoChanged)
    Q_PROPERTY(bool        hasGimbalDown      READ hasGimbalDown      NOTIFY infoChanged)
    Q_PROPERTY(bool        hasGimbalCenter    READ hasGimbalCenter    NOTIFY infoChanged)
    Q_PROPERTY(bool        hasLED             READ hasLED             NOTIFY infoChanged)
    Q_PROPERTY(bool        hasFlip            READ hasFlip            NOTIFY infoChanged)
    Q_PROPERTY(bool        hasSwitch          READ hasSwitch          NOTIFY infoChanged)
    Q_PROPERTY(bool        hasCalibration     READ hasCalibration     NOTIFY infoChanged)
    Q_PROPERTY(bool        hasAck             READ hasAck             NOTIFY infoChanged)
    Q_PROPERTY(bool        showUIButton       READ showUIButton       NOTIFY infoChanged)
    Q_PROPERTY(bool        GimbalControlSendWhenChanged READ GimbalControlSendWhenChanged NOTIFY infoChanged)
    Q_PROPERTY(bool        hasTargetDetection READ hasTargetDetection NOTIFY infoChanged)
    Q_PROPERTY(bool        hasOSD             READ hasOSD             NOTIFY infoChanged)
    Q_PROPERTY(bool        showCameraArea     READ showCameraArea     NOTIFY infoChanged)
    Q_PROPERTY(bool        isBasic            READ isBasic            NOTIFY infoChanged)

    Q_PROPERTY(quint32     storageFree        READ storageFree        NOTIFY storageFreeChanged)
    Q_PROPERTY(QString     storageFreeStr     READ storageFreeStr     NOTIFY storageFreeChanged)
    Q_PROPERTY(quint32     storageTotal       READ storageTotal       NOTIFY storageTotalChanged)
    Q_PROPERTY(int         batteryRemaining   READ batteryRemaining   NOTIFY batteryRemainingChanged)
    Q_PROPERTY(QString     batteryRemainingStr READ batteryRemainingStr NOTIFY batteryRemainingChanged)
    Q_PROPERTY(StorageStatus storageStatus    READ storageStatus      NOTIFY storageStatusChanged)

    Q_PROPERTY(bool        paramComplete      READ paramComplete      NOTIFY parametersReady)
    Q_PROPERTY(Fact*       exposureMode       READ exposureMode       NOTIFY parametersReady)
    Q_PROPERTY(Fact*       ev                 READ ev                 NOTIFY parametersReady)
    Q_PROPERTY(Fact*       iso                READ iso                NOTIFY parametersReady)
    Q_PROPERTY(Fact*       shutterSpeed       READ shutterSpeed       NOTIFY parametersReady)
    Q_PROPERTY(Fact*       aperture           READ aperture           NOTIFY parametersReady)
    Q_PROPERTY(Fact*       wb                 READ wb                 NOTIFY parametersReady)
    Q_PROPERTY(Fact*       mode               READ mode               NOTIFY parametersReady)
    Q_PROPERTY(QStringList activeSettings     READ activeSettings     NOTIFY activeSettingsChanged)

    Q_PROPERTY(qreal       zoomLevel          READ zoomLevel          WRITE setZoomLevel  NOTIFY zoomLevelChanged)
    Q_PROPERTY(qreal       focusLevel         READ focusLevel         WRITE setFocusLevel NOTIFY focusLevelChanged)

    Q_PROPERTY(VideoStatus videoStatus        READ videoStatus        NOTIFY videoStatusChanged)
    Q_PROPERTY(PhotoStatus photoStatus        READ photoStatus        NOTIFY photoStatusChanged)
    Q_PROPERTY(CameraMode  cameraMode         READ cameraMode         WRITE setCameraMode NOTIFY cameraModeChanged)
    Q_PROPERTY(qreal       photoLapse         READ photoLapse         WRITE setPhotoLapse NOTIFY photoLapseChanged)
    Q_PROPERTY(int         photoLapseCount    READ photoLapseCount    WRITE setPhotoLapseCount NOTIFY photoLapseCountChanged)
    Q_PROPERTY(PhotoMode   photoMode          READ photoMode          WRITE setPhotoModeValue NOTIFY photoModeChanged)
    Q_PROPERTY(quint32     recordTime         READ recordTime         NOTIFY recordTimeChanged)
    Q_PROPERTY(QString     recordTimeStr      READ recordTimeStr      NOTIFY recordTimeChanged)
    Q_PROPERTY(int         imageCount         READ imageCount         NOTIFY imageCountChanged)

    Q_PROPERTY(int         currentStream      READ currentStream      WRITE setCurrentStream NOTIFY currentStreamChanged)
    Q_PROPERTY(bool        autoStream         READ autoStream         NOTIFY autoStreamChanged)
    Q_PROPERTY(QmlObjectListModel* streams    READ streams            NOTIFY streamsChanged)
    Q_PROPERTY(VntVideoStreamInfo* currentStreamInstance READ currentStreamInstance NOTIFY currentStreamChanged)
    Q_PROPERTY(VntVideoStreamInfo* thermalStreamInstance READ thermalStreamInstance NOTIFY thermalStreamChanged)
    Q_PROPERTY(QStringList streamLabels       READ streamLabels       NOTIFY streamLabelsChanged)

    Q_PROPERTY(ThermalViewMode thermalMode    READ thermalMode        WRITE setThermalMode    NOTIFY thermalModeChanged)
    Q_PROPERTY(double      thermalOpacity     READ thermalOpacity     WRITE setThermalOpacity NOTIFY thermalOpacityChanged)

    Q_PROPERTY(bool        autoTrack          READ autoTrack          WRITE setAutoTrack          NOTIFY autoTrackChanged)
    Q_PROPERTY(bool        picInPic           READ picInPic           WRITE setPicInPic           NOTIFY picInPicChanged)
    Q_PROPERTY(bool        osdEnable          READ osdEnable          WRITE setOsdEnable          NOTIFY osdEnabledChanged)
    Q_PROPERTY(bool        autoTargetDetection READ autoTargetDetection WRITE setAutoTargetDetection NOTIFY autoTargetDetectionChanged)
    Q_PROPERTY(double      laserDistance      READ laserDistance      WRITE setLaserDistance      NOTIFY laserDistanceChanged)

    Q_PROPERTY(double cameraHorizontalViewAngleMax READ cameraHorizontalViewAngleMax WRITE setCameraHorizontalViewAngleMax NOTIFY cameraSettingChanged)
    Q_PROPERTY(double cameraHorizontalViewAngleMin READ cameraHorizontalViewAngleMin WRITE setCameraHorizontalViewAngleMin NOTIFY cameraSettingChanged)
    Q_PROPERTY(double cameraVerticalViewAngleMax   READ cameraVerticalViewAngleMax   WRITE setCameraVerticalViewAngleMax   NOTIFY cameraSettingChanged)
    Q_PROPERTY(double cameraVerticalViewAngleMin   READ cameraVerticalViewAngleMin   WRITE setCameraVerticalViewAngleMin   NOTIFY cameraSettingChanged)
    Q_PROPERTY(double cameraZoomLevelMax           READ cameraZoomLevelMax           WRITE setCameraZoomLevelMax           NOTIFY cameraSettingChanged)
    Q_PROPERTY(double cameraZoomLevelMin           READ cameraZoomLevelMin           WRITE setCameraZoomLevelMin           NOTIFY cameraSettingChanged)

    Q_PROPERTY(QGeoCoordinate cameraAreaPosition1    READ cameraAreaPosition1    NOTIFY cameraAreaPositionChanged)
    Q_PROPERTY(QGeoCoordinate cameraAreaPosition2    READ cameraAreaPosition2    NOTIFY cameraAreaPositionChanged)
    Q_PROPERTY(QGeoCoordinate cameraAreaPosition3    READ cameraAreaPosition3    NOTIFY cameraAreaPositionChanged)
    Q_PROPERTY(QGeoCoordinate cameraAreaPosition4    READ cameraAreaPosition4    NOTIFY cameraAreaPositionChanged)
    Q_PROPERTY(QGeoCoordinate cameraTargetCoordinate READ cameraTargetCoordinate NOTIFY cameraAreaPositionChanged)
    Q_PROPERTY(QVariantList   cameraAreaPath         READ cameraAreaPath         CONSTANT)

    Q_PROPERTY(qint16 targetXmin READ targetXmin WRITE setTargetXmin NOTIFY targetSreenCorChanged)
    Q_PROPERTY(qint16 targetXmax READ targetXmax WRITE setTargetXmax NOTIFY targetSreenCorChanged)
    Q_PROPERTY(qint16 targetYmin READ targetYmin WRITE setTargetYmin NOTIFY targetSreenCorChanged)
    Q_PROPERTY(qint16 targetYmax READ targetYmax WRITE setTargetYmax NOTIFY targetSreenCorChanged)

    Q_PROPERTY(QStringList streamModeModel READ streamModeModel CONSTANT)
    Q_PROPERTY(QStringList iRColorModel    READ iRColorModel    CONSTANT)
    Q_PROPERTY(QStringList yawModeModel    READ yawModeModel    CONSTANT)
    Q_PROPERTY(QStringList rcChannelModel  READ rcChannelModel  CONSTANT)

    Q_PROPERTY(int gimbalPitchRcMapChan READ gimbalPitchRcMapChan WRITE setGimbalPitchRcMapChan NOTIFY gimbalRcMapChanChanged)
    Q_PROPERTY(int gimbalYawRcMapChan   READ gimbalYawRcMapChan   WRITE setGimbalYawRcMapChan   NOTIFY gimbalRcMapChanChanged)
    Q_PROPERTY(int gimbalZoomRcMapChan  READ gimbalZoomRcMapChan  WRITE setGimbalZoomRcMapChan  NOTIFY gimbalRcMapChanChanged)

    // Operations of the user interface. Their MAVLink and pod forms come with
    // the camera command handling; until then they report and send nothing.
    Q_INVOKABLE virtual void setVideoMode(CameraMode mode);
    // Overloads are told apart by their arguments: from QML, setVideoMode() lands here and
    // setVideoMode(mode) in the version above. In C++ a subclass that overrides one of them hides
    // the other unless it adds a using declaration.
    Q_INVOKABLE virtual void setVideoMode();
    Q_INVOKABLE virtual void setPhotoMode();
    Q_INVOKABLE virtual void toggleMode();
    Q_INVOKABLE virtual bool takePhoto();
    Q_INVOKABLE virtual bool stopTakePhoto();
    Q_INVOKABLE virtual bool startVideo();
    Q_INVOKABLE virtual bool stopVideo();
    Q_INVOKABLE virtual bool toggleVideo();
    Q_INVOKABLE virtual void resetSettings();
    Q_INVOKABLE virtual void formatCard(int id);
    // Storage ids count from 1, so this formats the first card. It is not virtual and forwards to
    // formatCard(int), so an override of that version covers both calls.
    Q_INVOKABLE void formatCard() { formatCard(1); }
    Q_INVOKABLE virtual void stepZoom(int direction);
    Q_INVOKABLE virtual void startZoom(int direction);
    Q_INVOKABLE virtual void stopZoom();
    Q_INVOKABLE virtual void stopStream();
    Q_INVOKABLE virtual void resumeStream();
    Q_INVOKABLE virtual void setGimbalCenter();
    Q_INVOKABLE virtual void setGimbalUp();
    Q_INVOKABLE virtual void setGimbalDown();
    Q_INVOKABLE virtual void setAutoTrackCmd(int motion);
    // Takes a point, while the one-argument version takes a motion code. QML picks between them by
    // the number of arguments, so leaving out y_target would not fail but send a motion instead.
    Q_INVOKABLE virtual void setAutoTrackCmd(int x_target, int y_target);
    Q_INVOKABLE virtual void setTargetDetectionCmd(int motion);
    Q_INVOKABLE virtual void setOsdCmd(int motion);
    Q_INVOKABLE virtual void setThremalMotion(int motion);
    Q_INVOKABLE virtual void setLaserMotion(int motion);
    // The arguments are rates, not angles: a pod told to move goes on moving until another rate
    // arrives, so a stop is a call with zeros.
    Q_INVOKABLE virtual void setGimbalMotion(float PitchRate, float YawRate);
    Q_INVOKABLE virtual void setDecreaseFocus();
    Q_INVOKABLE virtual void setIncreaseFocus();
    Q_INVOKABLE virtual void setStopFocus();
    // Send nothing for any camera.
    Q_INVOKABLE virtual void toggleLED() {}
    Q_INVOKABLE virtual void switchCamera() {}
    Q_INVOKABLE virtual void cameraFlip() {}
    Q_INVOKABLE virtual void caculateCameraArea();
    Q_INVOKABLE void setIrColor(int index);
    Q_INVOKABLE void setYawMode(int index);
    Q_INVOKABLE void rebootPod();

    Vehicle* vehicle() const { return _vehicle; }
    int      compID() const  { return _compID; }
    // A reference to the member, valid as long as this camera lives. Copy the record if it has to
    // outlast the camera.
    const mavlink_camera_information_t& info() const { return _info; }

    int     version() const         { return _version; }
    QString modelName() const       { return _modelName; }
    QString vendor() const          { return _vendor; }
    QString firmwareVersion() const;
    // The record keeps floats, which are widened here for QML. Focal length and sensor size are in
    // millimetres and the resolution is in pixels, as CAMERA_INFORMATION defines them.
    qreal   focalLength() const     { return static_cast<qreal>(_info.focal_length); }
    QSizeF  sensorSize() const      { return QSizeF(static_cast<qreal>(_info.sensor_size_h), static_cast<qreal>(_info.sensor_size_v)); }
    QSize   resolution() const      { return QSize(_info.resolution_h, _info.resolution_v); }
    uint32_t flags() const          { return _info.flags; }

    // Each getter of this block tests one bit of _info.flags. Example with podCapabilityFlags:
    // 0x210DC247 & 0x00000040 is not zero, so hasZoom() is true, while & 0x00000080 gives zero, so
    // hasFocus() is false. Bits 0x20, 0x400 and 0x800 have no getter here. A new flag must take a
    // bit that none of the others tests.
    bool capturesVideo() const      { return _flag(0x00000001); }
    bool capturesPhotos() const     { return _flag(0x00000002); }
    bool hasModes() const           { return _flag(0x00000004); }
    bool photosInVideoMode() const  { return _flag(0x00000008); }
    bool videoInPhotoMode() const   { return _flag(0x00000010); }
    bool hasZoom() const            { return _flag(0x00000040); }
    bool hasFocus() const           { return _flag(0x00000080); }
    bool hasVideoStream() const     { return _flag(0x00000100); }
    bool hasAutoTrack() const       { return _flag(0x00000200); }
    bool hasLaser() const           { return _flag(0x00001000); }
    bool hasThermal() const         { return _flag(0x00002000); }
    bool hasDoubleVdieo() const     { return _flag(0x00004000); }
    bool hasGimbalPitch() const     { return _flag(0x00008000); }
    bool hasGimbalYaw() const       { return _flag(0x00010000); }
    bool hasGimbalUp() const        { return _flag(0x00020000); }
    bool hasGimbalDown() const      { return _flag(0x00040000); }
    bool hasGimbalCenter() const    { return _flag(0x00080000); }
    bool hasLED() const             { return _flag(0x00100000); }
    bool hasFlip() const            { return _flag(0x00200000); }
    bool hasSwitch() const          { return _flag(0x00400000); }
    bool hasCalibration() const     { return _flag(0x00800000); }
    bool hasAck() const             { return _flag(0x01000000); }
    bool showUIButton() const       { return _flag(0x02000000); }
    bool GimbalControlSendWhenChanged() const { return _flag(0x04000000); }
    bool hasTargetDetection() const { return _flag(0x08000000); }
    bool hasOSD() const             { return _flag(0x10000000); }
    bool showCameraArea() const     { return _flag(0x20000000); }
    // True while no setting came from a definition file.
    bool isBasic() const            { return _settingNames.isEmpty(); }

    // The number and the text of the free storage share storageFreeChanged, so one emit refreshes
    // both. The value starts at 0, which by itself does not tell a full card from one not yet
    // reported; storageStatus() helps to tell them apart.
    quint32 storageFree() const     { return _storageFree; }
    QString storageFreeStr() const;
    quint32 storageTotal() const    { return _storageTotal; }
    // Starts at -1 for unknown. Anything that draws a level has to test for a negative value
    // first.
    int     batteryRemaining() const { return _batteryRemaining; }
    QString batteryRemainingStr() const;
    StorageStatus storageStatus() const { return _storageStatus; }

    // Set this before parametersReady is emitted. QML reads the facts again on that signal, and
    // mode() still returns null while the flag is false.
    bool        paramComplete() const { return _paramComplete; }
    // This and the next five getters look the fact up by parameter name on every call, so no stale
    // pointer is kept in the class. QML asks again only on parametersReady; a later change of the
    // value is announced by the fact itself. A camera whose definition lacks the name has no such
    // setting, so expect null.
    Fact*       exposureMode()        { return _settingFact(QStringLiteral("CAM_EXPMODE")); }
    Fact*       ev()                  { return _settingFact(QStringLiteral("CAM_EV")); }
    Fact*       iso()                 { return _settingFact(QStringLiteral("CAM_ISO")); }
    Fact*       shutterSpeed()        { return _settingFact(QStringLiteral("CAM_SHUTTERSPD")); }
    Fact*       aperture()            { return _settingFact(QStringLiteral("CAM_APERTURE")); }
    Fact*       wb()                  { return _settingFact(QStringLiteral("CAM_WBMODE")); }
    // Given whether active or not.
    Fact*       mode()                { return _paramComplete && factExists(QStringLiteral("CAM_MODE")) ? getFact(QStringLiteral("CAM_MODE")) : nullptr; }
    QStringList activeSettings() const { return _activeSettings; }

    // Starts at -1.0, below the smallest default lens zoom of 1.0, so a level not yet reported can
    // be told from a real one. The focus level has no such marker and starts at 0.
    qreal zoomLevel() const  { return _zoomLevel; }
    qreal focusLevel() const { return _focusLevel; }
    virtual void setZoomLevel(qreal level);
    virtual void setFocusLevel(qreal level);
    virtual void setAutoFocus();

    VideoStatus videoStatus() const    { return _videoStatus; }
    PhotoStatus photoStatus() const    { return _photoStatus; }
    CameraMode  cameraMode() const     { return _cameraMode; }
    virtual void setCameraMode(CameraMode mode);
    qreal       photoLapse() const     { return _photoLapse; }
    // Interval and count are kept here as settings of the station and apply to the next capture in
    // timelapse mode; the camera does not need to be connected to change them.
    void        setPhotoLapse(qreal interval);
    int         photoLapseCount() const { return _photoLapseCount; }
    void        setPhotoLapseCount(int count);
    PhotoMode   photoMode() const      { return _photoMode; }
    virtual void setPhotoModeValue(PhotoMode mode);
    quint32     recordTime() const     { return _recordTime; }
    QString     recordTimeStr() const;
    int         imageCount() const     { return _imageCount; }

    // Starts at 0 before any stream is found, so 0 does not prove that a stream exists. Use
    // currentStreamInstance() and check it for null before reading stream data.
    int                  currentStream() const { return _currentStream; }
    virtual void         setCurrentStream(int stream);
    bool                 autoStream() const;
    QmlObjectListModel*  streams() const { return _streams; }
    VntVideoStreamInfo*  currentStreamInstance() const;
    VntVideoStreamInfo*  thermalStreamInstance() const;
    QStringList          streamLabels() const { return _streamLabels; }

    ThermalViewMode thermalMode() const    { return _thermalMode; }
    void            setThermalMode(ThermalViewMode mode);
    double          thermalOpacity() const { return _thermalOpacity; }
    void            setThermalOpacity(double value);

    bool   autoTrack() const           { return _autoTrack; }
    // Emits without comparing old and new value, as setOsdEnable and setAutoTargetDetection do. A
    // QML handler for the signal must therefore not assign the property again, or it would call
    // itself without end. It changes only the flag; the command to the camera is sent by
    // setAutoTrackCmd.
    void   setAutoTrack(bool on)       { _autoTrack = on; emit autoTrackChanged(); }
    bool   picInPic() const            { return _picInPic; }
    void   setPicInPic(bool on)        { _picInPic = on; }
    bool   osdEnable() const           { return _osdEnable; }
    void   setOsdEnable(bool on)       { _osdEnable = on; emit osdEnabledChanged(); }
    bool   autoTargetDetection() const { return _autoTargetDetection; }
    void   setAutoTargetDetection(bool on) { _autoTargetDetection = on; emit autoTargetDetectionChanged(); }
    double laserDistance() const       { return _laserDistance; }
    void   setLaserDistance(double distance);

    // The Max angles are the widest view and belong to the lowest zoom, and the Min angles to the
    // highest. With the defaults, 66.6 degrees goes with zoom 1 and 7.2 degrees with zoom 10, so
    // pairing Max with Max would invert any interpolation.
    double cameraHorizontalViewAngleMax() const { return _horizontalViewAngleMax; }
    double cameraHorizontalViewAngleMin() const { return _horizontalViewAngleMin; }
    double cameraVerticalViewAngleMax() const   { return _verticalViewAngleMax; }
    double cameraVerticalViewAngleMin() const   { return _verticalViewAngleMin; }
    double cameraZoomLevelMax() const           { return _zoomLevelMax; }
    double cameraZoomLevelMin() const           { return _zoomLevelMin; }
    void setCameraHorizontalViewAngleMax(double value);
    void setCameraHorizontalViewAngleMin(double value);
    void setCameraVerticalViewAngleMax(double value);
    void setCameraVerticalViewAngleMin(double value);
    void setCameraZoomLevelMax(double value);
    void setCameraZoomLevelMin(double value);

    // The property names count from 1 and the array from 0: cameraAreaPosition1 is element 0 and
    // cameraAreaPosition4 is element 3.
    QGeoCoordinate cameraAreaPosition1() const    { return _cameraAreaPosition[0]; }
    QGeoCoordinate cameraAreaPosition2() const    { return _cameraAreaPosition[1]; }
    QGeoCoordinate cameraAreaPosition3() const    { return _cameraAreaPosition[2]; }
    QGeoCoordinate cameraAreaPosition4() const    { return _cameraAreaPosition[3]; }
    QGeoCoordinate cameraTargetCoordinate() const { return _cameraTargetCoordinate; }
    QVariantList   cameraAreaPath() const         { return _cameraAreaPath; }

    // -1 is the start value of all four edges and marks that there is no box. The edges are
    // written one at a time, so between the first and the last write the box mixes old and new
    // values; they share one signal, and a reader should expect to be called with such a mix.
    qint16 targetXmin() const { return _targetXmin; }
    qint16 targetXmax() const { return _targetXmax; }
    qint16 targetYmin() const { return _targetYmin; }
    qint16 targetYmax() const { return _targetYmax; }
    void setTargetXmin(qint16 value);
    void setTargetXmax(qint16 value);
    void setTargetYmin(qint16 value);
    void setTargetYmax(qint16 value);

    // These four lists are CONSTANT properties, which QML does not watch. They must be filled
    // before QML first reads them, because entries added later would not appear.
    QStringList streamModeModel() const { return _streamModeModel; }
    QStringList iRColorModel() const    { return _iRColorModel; }
    QStringList yawModeModel() const    { return _yawModeModel; }
    QStringList rcChannelModel() const  { return _rcChannelModel; }

    // The three channel choices share gimbalRcMapChanChanged, so changing one makes QML read all
    // of them again.
    int  gimbalPitchRcMapChan() const { return _gimbalPitchRcMapChan; }
    int  gimbalYawRcMapChan() const   { return _gimbalYawRcMapChan; }
    int  gimbalZoomRcMapChan() const  { return _gimbalZoomRcMapChan; }
    void setGimbalPitchRcMapChan(int channel);
    void setGimbalYawRcMapChan(int channel);
    void setGimbalZoomRcMapChan(int channel);

    // The pod link's address (constructor 2).
    QString podHost() const { return _podHost; }
    int     podPort() const { return _podPort; }
    // Tells the link state of the pod socket. A known podHost() alone does not mean that the pod
    // can be reached.
    bool    podConnected() const { return _podConnected; }
    QString podName() const      { return _podName; }
    const VntPodCommands& podCommands() const { return _podCommands; }
    // The 52-byte Viewlink frame with a vehicle's attitude, position and the time.
    static QByteArray viewlinkAttitudeFrame(Vehicle* vehicle, const QDateTime& localTime);

    // Gimbal state as last reported (361 = unknown angle, -1 = unknown view angle).
    double gimbalPitch() const          { return _gimbalPitch; }
    // 361 lies outside a full turn, so it cannot be mistaken for a measured angle, whereas 0 is a
    // valid one. Test for it before using the yaw in a calculation.
    double gimbalYaw() const            { return _gimbalYaw; }
    double horizontalViewAngle() const  { return _horizontalViewAngle; }
    double verticalViewAngle() const    { return _verticalViewAngle; }
    int    viewAngleValid() const       { return _viewAngleValid; }
    // Counts the latitudes only. Latitudes and longitudes sit in two parallel lists, so a point
    // must be added to and removed from both together, or the averages would mix coordinates of
    // different points.
    int    targetSampleCount() const    { return _targetLatitudes.size(); }

    // Messages the camera manager routes to this camera. Their readers come
    // with the status, parameter, stream and gimbal-state handling; until then
    // they only log.
    virtual void handleSettings(const mavlink_camera_settings_t& settings);
    virtual void handleCaptureStatus(const mavlink_camera_capture_status_t& capture);
    // MAVLink ends param_id with a zero byte only when the name is shorter than 16 characters.
    // "CAM_SHUTTERSPD" has 14 and is terminated, but a name of exactly 16 is not, so the length
    // must be bounded when the field becomes a string. The same holds for handleParamValue.
    virtual void handleParamAck(const mavlink_param_ext_ack_t& ack);
    virtual void handleParamValue(const mavlink_param_ext_value_t& value);
    // The message carries sizes as floats, while _setStorage takes whole MB, so fractions are
    // lost. Converting a negative or NaN float to an unsigned integer is undefined in C++, so such
    // values have to be caught before the conversion.
    virtual void handleStorageInfo(const mavlink_storage_information_t& storage);
    // MAVLink also uses -1 in battery_remaining for a level that is not known, which matches the
    // start value of _batteryRemaining.
    virtual void handleBatteryStatus(const mavlink_battery_status_t& battery);
    // Each message describes one stream and carries the total count, from which the expected
    // number of streams can be learned. Stream ids start at 1 in MAVLink, whereas _currentStream
    // starts at 0, so an id must not be used as an index.
    virtual void handleVideoInfo(const mavlink_video_stream_information_t& info);
    virtual void handleVideoStatus(const mavlink_video_stream_status_t& status);
    virtual void handleGimbalState(const mavlink_morvik_gimbal_camera_state_t& state);

signals:
    void gimbalRcMapChanChanged();
    void targetSreenCorChanged();
    void infoChanged();
    void videoStatusChanged();
    void photoStatusChanged();
    void photoModeChanged();
    void photoLapseChanged();
    void photoLapseCountChanged();
    void cameraModeChanged();
    void activeSettingsChanged();
    void storageFreeChanged();
    void storageTotalChanged();
    void batteryRemainingChanged();
    // Carries the bytes of a definition and has the same argument as the slot _dataReady, where
    // loading starts. The array is passed by value; QByteArray shares its data until one side
    // changes it, so this costs no copy.
    void dataReady(QByteArray data);
    // Refreshes paramComplete and the seven named setting properties at once. Emit it after the
    // facts exist and the flag is set, since QML reads them during the emit when the connection is
    // direct.
    void parametersReady();
    void zoomLevelChanged();
    void focusLevelChanged();
    void streamsChanged();
    void currentStreamChanged();
    void thermalStreamChanged();
    void autoStreamChanged();
    void recordTimeChanged();
    void streamLabelsChanged();
    void thermalModeChanged();
    void thermalOpacityChanged();
    void storageStatusChanged();
    void startVideoRecordTimer();
    void stopVideoRecordTimer();
    void autoTrackChanged();
    void autoTargetDetectionChanged();
    void osdEnabledChanged();
    void picInPicChanged();
    // Covers the four corners and the target coordinate. Store all changed positions first and
    // then emit once, or QML draws a shape of old and new corners.
    void cameraAreaPositionChanged();
    void recordingTimeChanged();
    void cameraSettingChanged();
    void imageCountChanged();
    void laserDistanceChanged();

public slots:
    void tcpReadBytes() {}
    void podTcpAHRS();
    void podTcpReadBytes();
    void podTCpConnectedSlot();
    void podTCpDisConnectedSlot();
    // The array parameter is really a pointer, so the compiler does not check its length and
    // sizeof gives the size of a pointer. Use channelCount as the limit when reading, and never go
    // past 16.
    void rcChannelsChanged(int channelCount, int pwmValues[16]);

protected slots:
    virtual void _initWhenReady();
    virtual void _requestCameraSettings();
    virtual void _requestAllParameters() {}
    // Works through the parameters in _pendingUpdates. They are read after paramUpdateDelayMsecs
    // rather than at once, which gives the camera time to settle the values that depend on the
    // changed one.
    virtual void _requestParamUpdates();
    virtual void _requestCaptureStatus();
    virtual void _requestStorageInfo();
    virtual void _downloadFinished();
    // vehicleId and component tell for whom the result is. The vehicle's command queue is shared,
    // so results for another component have to be ignored here. When noReponseFromVehicle is true
    // nothing was acknowledged, and result must not be read as the camera's answer.
    virtual void _mavCommandResult(int vehicleId, int component, int command, int result, bool noReponseFromVehicle);
    virtual void _dataReady(QByteArray data);
    virtual void _paramDone();
    virtual void _streamTimeout();
    virtual void _streamStatusTimeout();
    virtual void _recTimerHandler();
    // Discovery starts here and goes on in _streamTimeout, which repeats the requests until the
    // expected streams are known or the tries are used up.
    virtual void _checkForVideoStreams();

protected:
    // Camera definition file, its rules and its download (VntCameraDefinition.cpp).
    bool _loadCameraDefinitionFile(QByteArray& bytes);
    // Has to run before the settings are built, because _localized takes its translations from the
    // table filled here and labels made earlier would stay in the original language.
    bool _handleLocalization(const QDomElement& root);
    bool _loadDefinitionHead(const QDomElement& root);
    bool _loadSettings(const QDomElement& parameters);
    // Three results come back through the reference arguments: the option's label, its text value
    // and the typed value. They are usable only when the method returns true.
    bool _loadNameValue(const QDomElement& option, const QString& factName, FactMetaData* metaData, QString& optName,
                        QString& optValue, QVariant& optVariant);
    QStringList _loadExcludeList(const QDomElement& option);
    QStringList _loadUpdateList(const QDomElement& parameter);
    bool _loadRanges(const QDomElement& option, const QString& factName, const QString& paramValue);
    void _processRanges();
    // The text comes back through value and success through the return, which lets a caller tell
    // an absent attribute from one that is present but empty.
    static bool readAttribute(const QDomElement& node, const QString& attribute, QString& value);
    // Looks for an exact, case-sensitive match and returns the text itself when there is none.
    // With an empty table every label stays as the definition spells it.
    QString _localized(const QString& text) const { return _localeStrings.value(text, text); }
    void _updateActiveList();
    void _updateRanges(Fact* fact);
    bool _processCondition(const QString& condition);
    // Handles one comparison of a condition. For "CAM_MODE=1 AND CAM_EV>2" the tests are
    // CAM_MODE=1 and CAM_EV>2, and the joining is left to _processCondition.
    bool _processConditionTest(const QString& test);
    void _handleDefinitionFile(const QString& uri);
    void _httpRequest(const QString& uri);
    // Issues a single request. The bound on the whole download includes redirects, so a request
    // for a redirected address must not start that time again.
    void _issueDefinitionGet(const QUrl& url);
    void _definitionDownloadFailed(const QString& error, const QString& status);
    // A definition the station could not use, shown once as the station's
    // message (never as the vehicle's: a critical log line would be).
    void _reportDefinitionProblem(const QString& text);

    // Change the status through this method and not by writing _videoStatus, so that
    // videoStatusChanged goes out and overrides in a subclass take part. The same goes for the
    // photo status and the camera mode.
    virtual void _setVideoStatus(VideoStatus status);
    virtual void _setPhotoStatus(PhotoStatus status);
    virtual void _setCameraMode(CameraMode mode);
    // Photo or video capture mode (needs modes; not while resetting): through
    // the "CAM_MODE" setting when the camera has one, else MAV_CMD_SET_CAMERA_MODE
    // queued; shown at once.
    void _requestCaptureMode(CameraMode mode);
    // Free and total storage in MB, and the battery in percent (-1 unknown),
    // as the camera reports them.
    void _setStorage(quint32 freeMb, quint32 totalMb);
    // Use -1 for unknown and not 0, which would show an empty battery.
    void _setBatteryRemaining(int percent);

    // Opens or reopens the pod link (INYYO, Viewlink and SIYI pods only).
    void podConnectToHost();

    // In MAVLink stream id 0 asks for all streams and 1 is the first one.
    virtual void _requestStreamInfo(uint8_t streamID);
    virtual void _requestStreamStatus(uint8_t streamID);
    // The default of report is chosen by the type of the pointer used for the call, not by the
    // object, so an override must repeat the value true. Pass false where a stream that is not
    // there is a normal case.
    virtual VntVideoStreamInfo* _findStream(uint8_t streamID, bool report = true);
    virtual VntVideoStreamInfo* _findStream(const QString& name);

    // One COMMAND_LONG to the camera's component, sent once.
    void _sendDirect(int command, double p1 = 0, double p2 = 0, double p3 = 0, double p4 = 0, double p5 = 0,
                     double p6 = 0, double p7 = 0);
    // A command to the camera's component through the vehicle's command queue.
    void _sendQueued(int command, float p1 = 0, float p2 = 0, float p3 = 0, float p4 = 0, float p5 = 0,
                     float p6 = 0, float p7 = 0);

    Vehicle*                     _vehicle = nullptr;
    // The address of this camera on the vehicle: both send helpers direct their commands to this
    // component.
    int                          _compID  = 0;
    // The braces set the record to zero. Until a record or pod flags are filled in, the capability
    // getters therefore return false and the panel offers nothing.
    mavlink_camera_information_t _info{};
    // Refreshes recordTime every 333 ms while recording.
    QTimer                       _recordTimer;
    // Asks for the capture status (single shot).
    QTimer                       _captureStatusTimer;

private:
    // VntCameraParamIO can reach the private members, so renaming or retyping one may break that
    // class as well.
    friend class VntCameraParamIO;

    // True when any bit of the mask is set, so pass a single bit. A mask of two bits would be true
    // with just one of them present.
    bool   _flag(uint32_t bit) const { return (_info.flags & bit) != 0; }
    // Serves the six exposure getters. mode() goes around it and asks the fact group itself,
    // because it is wanted even while the setting is not active.
    Fact*  _settingFact(const QString& name);
    void   _fillPodOptionLists(bool a8mini);
    void   _readSettings();
    // The limit is passed by reference, which lets one routine serve several members. member and
    // suffix must belong together, or a value would be kept under the name of another limit.
    void   _setLensLimit(double& member, const char* suffix, double value);
    void   _connectSkydroid();
    // False, having told the operator why, when host (the value of setting) is no usable address.
    bool   _podAddressUsable(const QString& host, const Fact* setting);
    void   _skydroidConnectFailed();
    // Gets a copy of the pointer and so cannot clear the caller's variable. The member that held
    // the socket has to be set to null separately before anything tests it again.
    void   _disconnectSocket(QTcpSocket* socket);
    bool   _isModel(const char* model) const;
    bool   _podLinked(const char* model) const;
    bool   _networkPodLinked() const;
    // Pod glue (Pods/VntCameraControlPods.cpp).
    void   _podSend(const QList<QByteArray>& frames);
    void   _podInit();
    void   _podApplyInyyo(const QByteArray& payload);
    void   _podApplySiyi(quint8 command, const QByteArray& data);
    void   _podVideoMode(int mode);
    void   _podTrackPoint(int x, int y);
    void   _podStopTracking();
    void   _podStartZoom(int direction);
    void   _podGimbalDown();
    void   _podGimbalCenter();
    double _cameraSpeed() const;
    void   _sendFollowTarget();
    void   _say(const QString& text);
    void   _emitManagerStreamChanged();
    static VideoManager* _videoManager();

    bool            _autoFocusPending = false;
    int             _version          = 0;
    bool            _definitionCached = false;
    bool            _paramComplete    = false;
    // Both levels are plain copies for the display; the lens itself is moved by commands.
    qreal           _zoomLevel        = -1.0;
    qreal           _focusLevel       = 0.0;
    quint32         _storageFree      = 0;
    quint32         _storageTotal     = 0;
    int             _batteryRemaining = -1;
    QNetworkAccessManager* _networkManager = nullptr;
    int             _definitionRedirects = 0;
    // This flag and the next keep the reason why a download was given up. An aborted QNetworkReply
    // finishes with the same cancelled error whatever the cause, so the reason could not be read
    // from the reply afterwards. Clear both before a new download.
    bool            _definitionTooLarge  = false;
    bool            _definitionTimedOut  = false;
    // Keeps the message about an unusable definition to a single showing, even if several steps
    // fail one after another.
    bool            _definitionProblemShown = false;
    // One value for all cameras of the process, since it is static. A test that calls
    // setDefinitionWholeTimeout(200) shortens the bound for each of them until it calls it again
    // with 0, or any negative number, which restores 30000.
    static inline int _definitionWholeTimeout = definitionWholeTimeoutMsecs;
    // Collects the body piece by piece. The network layer holds 64 KiB at most, so the data must
    // be taken out as it comes or the transfer stalls; a full 1 MiB definition is 16 such buffers.
    // The size limit is checked against what has gathered here.
    QByteArray      _definitionBody;
    QNetworkReply*  _definitionReply     = nullptr;
    QTimer          _definitionTimer;
    QString         _modelName;
    QString         _vendor;
    QString         _definitionCacheFile;
    CameraMode      _cameraMode       = CAM_MODE_VISIBLE;
    // -1 means that no mode has been requested; it is also the value of CAM_MODE_UNDEFINED.
    int             _requestedVideoMode = -1;
    StorageStatus   _storageStatus    = STORAGE_NOT_SUPPORTED;
    PhotoMode       _photoMode        = PHOTO_CAPTURE_SINGLE;
    qreal           _photoLapse       = 1.0;
    // As the image total of the MAVLink start capture command, 0 stands for shooting until
    // stopped, not for taking no picture.
    int             _photoLapseCount  = 0;
    int             _imageCount       = 0;
    VideoStatus     _videoStatus      = VIDEO_CAPTURE_STATUS_UNDEFINED;
    PhotoStatus     _photoStatus      = PHOTO_CAPTURE_STATUS_UNDEFINED;
    // The settings that may be shown at the moment, a selection from _settingNames that changes
    // with the exclusion rules. Use _settingNames to ask whether the camera has a setting at all.
    QStringList     _activeSettings;
    QStringList     _settingNames;
    QList<VntCameraOptionExclusion*>   _exclusions;
    QList<VntCameraOptionRange*>       _optionRanges;
    // The option lists as the definition gives them, before a range cuts them down. Without this
    // copy a range that no longer applies could not give back the options it removed. Names and
    // values are parallel: entry i of one belongs to entry i of the other.
    QMap<QString, QStringList>         _fullOptionNames;
    QMap<QString, QVariantList>        _fullOptionValues;
    // Maps a parameter to those that have to be read again when it changes, while _pendingUpdates
    // gathers the names whose reading is still due.
    QMap<QString, QStringList>         _updateRequests;
    QStringList                        _pendingUpdates;
    QMap<QString, VntCameraParamIO*>   _paramIOs;
    QHash<QString, QString>            _localeStrings;
    // Storage and capture status count their retries separately, so a camera without a card does
    // not use up the tries of the capture status.
    int             _storageInfoRetries  = 0;
    int             _captureStatusRetries = 0;
    // While this is set, capture mode requests are turned away, because the camera is putting its
    // settings back and would overwrite the mode.
    bool            _resetInProgress  = false;
    // QTime holds no date. A recording from 23:59:50 to 00:00:10 lasts 20 s only if the step over
    // midnight is counted; the plain difference would be negative.
    QTime           _recordStart;
    quint32         _recordTime       = 0;
    QmlObjectListModel* _streams      = nullptr;
    QStringList     _streamLabels;
    int             _currentStream    = 0;
    // Starts at 1, not 0, because the number of tries is a multiple of it: 1 x 3 allows three
    // ticks, whereas 0 would end discovery before the first answer.
    int             _expectedCount    = 1;
    int             _requestCount     = 0;
    // Qt calls a slot once per connection, so connecting the stream timers again would run their
    // handlers twice per tick. This flag keeps it to one connection when discovery is started
    // again.
    bool            _streamTimersConnected = false;
    QTimer          _streamInfoTimer;
    QTimer          _streamStatusTimer;
    ThermalViewMode _thermalMode      = THERMAL_BLEND;
    double          _thermalOpacity   = 85.0;
    QList<double>   _targetLatitudes;
    QList<double>   _targetLongitudes;
    QGeoCoordinate  _cameraTargetCoordinate;
    qint16          _targetXmin       = -1;
    qint16          _targetYmin       = -1;
    qint16          _targetXmax       = -1;
    qint16          _targetYmax       = -1;
    bool            _autoTargetDetection = false;
    bool            _autoTrack        = false;
    bool            _picInPic         = false;
    bool            _osdEnable        = false;
    double          _laserDistance    = 0.0;
    QGeoCoordinate  _cameraAreaPosition[4];
    QVariantList    _cameraAreaPath;
    double          _horizontalViewAngleMax = 66.6;
    double          _horizontalViewAngleMin = 7.2;
    double          _verticalViewAngleMax   = 66.6;
    double          _verticalViewAngleMin   = 7.2;
    double          _zoomLevelMin     = 1.0;
    double          _zoomLevelMax     = 10.0;
    double          _gimbalPitch      = 361.0;
    double          _gimbalYaw        = 361.0;
    double          _horizontalViewAngle = -1.0;
    double          _verticalViewAngle   = -1.0;
    int             _viewAngleValid   = 0;
    QString         _podHost;
    // -1 is no valid TCP port and marks that none was given.
    int             _podPort          = -1;
    // The last message about a pod address set in the settings; empty while it is usable.
    QString         _podAddressProblem;
    QTcpSocket*     _skydroidSocket   = nullptr;
    QTimer*         _skydroidConnectTimer = nullptr;
    QString         _podName;
    // Both bytes start at 0xFF and not at 0, which leaves 0 free as a value that can be waited
    // for.
    uint8_t         _podAwaitingPhoto = 0xFF;
    uint8_t         _podAwaitingRecord = 0xFF;
    bool            _podConnected     = false;
    QTcpSocket*     _podTcpSocket     = nullptr;
    // The timers are members by value and end with the camera, so no timeout can arrive at a
    // deleted object. The sockets are pointers and have to be taken down separately.
    QTimer          _podReconnectTimer;
    QTimer          _podAttitudeTimer;
    VntPodCommands  _podCommands;
    // The parsers live as long as the camera because TCP keeps no frame borders: one read may end
    // in the middle of a frame, and the rest arrives with the next. After a new connection old
    // leftovers must not be joined to new bytes.
    VntPodFrames::InyyoParser _inyyoParser;
    VntPodFrames::SiyiParser  _siyiParser;
    int             _inyyoRequestCount = 0;
    float           _inyyoViewAngleH  = 0.0f;
    float           _inyyoViewAngleV  = 0.0f;
    bool            _rcMoving         = false;
    VntRcZoom       _rcZoom;
    int             _gimbalPitchRcMapChan = 14;
    int             _gimbalYawRcMapChan   = 13;
    int             _gimbalZoomRcMapChan  = 0;
    QStringList     _streamModeModel;
    QStringList     _iRColorModel;
    QStringList     _yawModeModel;
    QStringList     _rcChannelModel;
};
