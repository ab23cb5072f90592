/*
 * Declares a QObject that gives QML one camera's state as notifying properties and its actions as
 * setters, invokable calls and slots. Outgoing commands are described by a code from
 * DigicamControlCmd and up to three values, which the private sender takes, while the camera's
 * reports enter through one public handler. Three timers are members held by value, so they end
 * with the object, and their periods stand among the public constants. The vehicle is held by a
 * weak pointer only, so the object does not keep it alive.
 */
#pragma once

#include "MavlinkTypes.h"
#include "mavlink_msg_camera_information.h"

#include <QGeoCoordinate>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariantList>

class Vehicle;

// A NextVision gimbal camera. Every command is MAV_CMD_DO_DIGICAM_CONTROL with
// the camera's own code in param1, sent direct (no acknowledgement) to the
// camera's component; the camera reports its state in V2_EXTENSION messages
// from component 108, and hears the station's time twice a second.
//
// GUI thread only.
class NextVisionCameraControl : public QObject
{
    Q_OBJECT

public:
    // The numbers are the camera's own codes, so an entry must never be renumbered or left to
    // count up by itself. The list has gaps: 20 is followed by 23, and 28 by 32.
    enum DigicamControlCmd {
        Set_System_Mode = 0, Take_Snap_Shot = 1, Set_Rec_State = 2, Set_Sensor = 3, Set_FOV = 4, Set_Sharpness = 5,
        Set_Gimbal = 6, Do_Bit = 7, Set_IR_Polarity = 8, Set_Single_Yaw_Mode = 9, Set_Follow_Mode = 10, Do_NUC = 11,
        Set_Report_Frequency = 12, Clear_Retract_Lock = 13, Set_Sytem_Time = 14, Set_IR_Color = 15,
        Set_Joystick_Mode = 16, Set_GroundCrossing_Alt = 17, Set_Roll_Derotation = 18, Set_Laser = 19,
        Reboot_System = 20, Set_Zoom = 23, Freeze_Video = 24, Pilot_View = 26, RVT_Position = 27,
        Snapshot_Interval = 28, Clear_SD_Card = 32, Set_RateMultiplier = 33, Set_IR_Gain_Level = 34,
        Set_Day_White_Balance = 36, Set_Laser_Mode = 37, Configures_the_Laser_Mode = 38,
        Update_Enable_Crosshair_OnIdle = 39, Fly_Above = 43, Set_Camera_Stabilization = 50, Detection_Control = 54,
        AR_Marker_Control = 55, Geo_Map_Control = 56, Stream_Control = 57, Vmd_Control = 58,
        Multiple_GCS_Control = 59, Tracker_Control = 61, PLR_Control = 62, Set_IR_Noise_Reduction_Level = 63,
        Set_Vivid_State = 64, Set_Focus = 65, Camera_Motor_Control = 67,
    };
    Q_ENUM(DigicamControlCmd)

    enum SystemMode {
        // Pilot (1) and PILOT (6) are different modes whose names differ only in case, so a mix-up
        // compiles without complaint.
        Stow = 0, Pilot = 1, Hold_Coordinate = 2, Observation = 3, Local_Position = 4, Global_Position = 5,
        PILOT = 6, GRR = 7, Tracking = 8, EPR = 9, Nadir = 10, Nadir_Scan = 11, TwoD_Scan = 12,
        Point_to_Coordinate = 13, Unstabilized_Position = 14,
    };
    Q_ENUM(SystemMode)

    enum ZoomAction { ZoomStop = 0, ZoomIn = 1, ZoomOut = 2, ZoomNoChange = 3 };
    // Registers the enum with the meta-object system, so that the zoom property can carry its
    // values and QML can use its names.
    Q_ENUM(ZoomAction)

    Q_PROPERTY(QString        modelName              READ modelName              NOTIFY infoChanged)
    Q_PROPERTY(QString        vendor                 READ vendor                 NOTIFY infoChanged)
    Q_PROPERTY(QString        recordTimeStr          READ recordTimeStr          NOTIFY recordTimeChanged)
    Q_PROPERTY(double         pitchRate              READ pitchRate              WRITE setPitchRate        NOTIFY gimbalAngleChanged)
    Q_PROPERTY(double         yawRate                READ yawRate                WRITE setYawRate          NOTIFY gimbalAngleChanged)
    Q_PROPERTY(ZoomAction     zoom                   READ zoom                   WRITE setZoom             NOTIFY zoomActionChanged)
    Q_PROPERTY(QStringList    streamModeModel        READ streamModeModel        CONSTANT)
    Q_PROPERTY(QStringList    dectorTypeModel        READ dectorTypeModel        CONSTANT)
    Q_PROPERTY(QStringList    irPolarityModel        READ irPolarityModel        CONSTANT)
    Q_PROPERTY(QStringList    reportTypeModel        READ reportTypeModel        CONSTANT)
    Q_PROPERTY(int            version                READ version                NOTIFY infoChanged)
    Q_PROPERTY(int            snapshotCnt            READ snapshotCnt            WRITE setSnapshotCnt      NOTIFY snapshotCntChanged)
    Q_PROPERTY(int            currentStreamMode      READ currentStreamMode      WRITE setCurrentStreamMode NOTIFY currentStreamModeChanged)
    Q_PROPERTY(bool           recordingCh0           READ recordingCh0           WRITE setRecordingCh0     NOTIFY recordingChanged)
    Q_PROPERTY(QVariantList   losAreaCoordPath       READ losAreaCoordPath       WRITE setLosAreaCoordPath NOTIFY losAreaCoordPathChanged)
    Q_PROPERTY(QGeoCoordinate cameraTargetCoordinate READ cameraTargetCoordinate WRITE setCameraTargetCoordinate NOTIFY targetCoordinateChanged)

    static constexpr int     cameraComponentId       = 108;
    // Periods and delay are in milliseconds; 300 gives a little over three ticks a second.
    static constexpr int     gimbalIntervalMsecs     = 300;
    static constexpr int     systemTimeIntervalMsecs = 500;
    static constexpr int     recordTimerMsecs        = 300;
    static constexpr int     startUpDelayMsecs       = 100;

    // With a parent, Qt deletes the object together with it; without one the caller owns it and
    // must delete it.
    NextVisionCameraControl(const mavlink_camera_information_t* info, Vehicle* vehicle, int componentId,
                            QObject* parent = nullptr);

    QString      modelName() const { return _modelName; }
    QString      vendor() const { return _vendor; }
    // No field holds this text, so bindings learn of a new one only through recordTimeChanged.
    QString      recordTimeStr() const;
    double       pitchRate() const { return _pitchRate; }
    double       yawRate() const { return _yawRate; }
    ZoomAction   zoom() const { return _zoom; }
    // The four lists are CONSTANT properties without a notify signal. They must be filled before
    // QML first reads them, since a later change would not reach a bound view.
    QStringList  streamModeModel() const { return _streamModes; }
    QStringList  dectorTypeModel() const { return _detectorTypes; }
    QStringList  irPolarityModel() const { return _irPolarities; }
    QStringList  reportTypeModel() const { return _reportTypes; }
    int          version() const { return _version; }
    int          snapshotCnt() const { return _snapshotCnt; }
    int          currentStreamMode() const { return _currentStreamMode; }
    bool         recordingCh0() const { return _recordingCh0; }
    QVariantList losAreaCoordPath() const { return _losAreaCoordPath; }
    QGeoCoordinate cameraTargetCoordinate() const { return _cameraTargetCoordinate; }
    // compID and recordTimeMsecs are plain C++ getters, not properties, so QML cannot bind to
    // them.
    int          compID() const { return _componentId; }
    int          recordTimeMsecs() const { return _recordTime; }

    void setPitchRate(double rate);
    void setYawRate(double rate);
    void setZoom(ZoomAction zoom);
    void setSnapshotCnt(int count);
    void setCurrentStreamMode(int mode);
    // Asks the camera to record or stop; the property follows its reports.
    void setRecordingCh0(bool recording);
    void setLosAreaCoordPath(const QVariantList& path);
    void setCameraTargetCoordinate(const QGeoCoordinate& coordinate);

    Q_INVOKABLE void setGimbalAngle();
    Q_INVOKABLE void setGimbalCenter();
    Q_INVOKABLE void setStreamMode(int mode);
    Q_INVOKABLE void setSensor(int sensor);
    Q_INVOKABLE void setDetectorType(int type);
    Q_INVOKABLE void setTrackOnPosition(double x, double y);
    Q_INVOKABLE void setReportRate(int reportType, int rate);
    Q_INVOKABLE void toggleVideoRecording();
    Q_INVOKABLE void takeSnapshot();

    // A V2_EXTENSION report (the vehicle's messages are handed here once started).
    void handleV2Extension(const mavlink_message_t& message);

signals:
    // One signal serves the model name, the vendor and the version. Set all that change before
    // emitting it, or a binding can read a mix of old and new.
    void infoChanged();
    // Shared by the pitch rate and the yaw rate, so a binding on either is evaluated again when
    // the other changes.
    void gimbalAngleChanged();
    void zoomActionChanged();
    void currentStreamModeChanged();
    void recordingChanged();
    void recordTimeChanged();
    void snapshotCntChanged();
    void losAreaCoordPathChanged();
    void targetCoordinateChanged();

public slots:
    void sendNuc();
    void sendStreamControl(int param1, int param2, int param3);
    void sendSystemTime();
    void recTimerHandler();
    void parametersReadyChanged(bool parametersReady);

private:
    // A value left out is passed as zero, not as "unset", so a short call still carries a number
    // in each of the three places.
    void _send(DigicamControlCmd command, double p2 = 0, double p3 = 0, double p4 = 0);
    void _startUp();
    void _messageReceived(const mavlink_message_t& message);

    QTimer            _recordTimer;
    QTimer            _gimbalTimer;
    QTimer            _timeTimer;
    QStringList       _reportTypes;
    QStringList       _irPolarities;
    QStringList       _detectorTypes;
    QStringList       _streamModes;
    QString           _modelName;
    QString           _vendor;
    bool              _recordingCh0      = false;
    int               _currentStreamMode = 0;
    int               _version           = 0;
    // Unlike the numbers around it, this one has no initial value here, so the constructor must
    // set it before compID() is read.
    int               _componentId;
    int               _snapshotCnt       = 0;
    int               _recordStart       = -1;
    int               _recordTime        = 0;
    double            _pitchRate         = 0;
    double            _yawRate           = 0;
    ZoomAction        _zoom              = ZoomStop;
    // A list of variants because QML reads it as an ordinary array, which a typed C++ container
    // would need registering for.
    QVariantList      _losAreaCoordPath;
    QGeoCoordinate    _cameraTargetCoordinate;
    // Becomes null by itself when the vehicle is destroyed, so it has to be tested before use,
    // above all in timer slots, which can run after the vehicle has gone.
    QPointer<Vehicle> _vehicle;
    // The braces zero the whole struct, so a field read before any information is stored is zero
    // and not a random value.
    mavlink_camera_information_t _info{};
    bool              _startUpScheduled  = false;
};
