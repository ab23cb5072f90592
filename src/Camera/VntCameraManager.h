#pragma once

#include "MavlinkTypes.h"
#include "Pods/VntRcZoom.h"
#include "ZuVUCameraControl.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class Joystick;
class QmlObjectListModel;
class TcpUdpForward;
class Vehicle;
class VntCameraControl;
class VntVideoStreamInfo;

// Milliseconds on a monotonic clock; tests give the manager their own.
using VntCameraClock = std::function<qint64()>;

// A stopwatch on the manager's clock.
class VntCameraStopwatch
{
public:
    void   start(qint64 now)         { _start = now; }
    qint64 elapsed(qint64 now) const { return now - _start; }

private:
    qint64 _start = 0;
};

// What the manager knows of one camera component while discovering it.
class CameraStruct : public QObject
{
    Q_OBJECT

public:
    CameraStruct(QObject* parent, int compID, qint64 now) : QObject(parent), compID(compID) { lastHeartbeat.start(now); }

    VntCameraStopwatch lastHeartbeat;
    bool               infoReceived = false;
    int                tryCount     = 0;
    int                compID       = 0;
};

// One entry of the pod list file.
class CameraControlStruct : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    QString name;
    QString ipAddr;
    int     vehicleID     = -1;
    int     ipPort        = -1;
    bool    EnableControl = false;
};

// The cameras and gimbal pods of one vehicle. It discovers MAVLink cameras
// (components 100 to 108) from their heartbeats and CAMERA_INFORMATION,
// creates the network pods from the video settings or from the pod list file
// "/CameraCtrlInfo.set", keeps the list, its labels and the current camera for
// QML, and routes each camera message of its vehicle to the camera of its
// component.
//
// Made once per vehicle by its firmware plugin; the vehicle deletes it before
// itself. GUI thread only.
class VntCameraManager : public QObject
{
    Q_OBJECT

public:
    // The first and last component ids a camera may have.
    static constexpr int firstCameraComponent = 100;
    static constexpr int lastCameraComponent  = 108;
    // Pods made by the manager.
    static constexpr int a8miniComponent        = 100;
    static constexpr int zingToComponent        = 101;
    static constexpr int methaneComponent       = 103;
    static constexpr int pinLingComponent       = 104;
    static constexpr int skydroid2AxisComponent = 106;
    static constexpr int skydroid3AxisComponent = 107;
    // A camera whose heartbeats stopped this long ago goes.
    static constexpr int heartbeatTimeoutMsecs    = 5000;
    // A camera that has not answered is asked again on each heartbeat after this.
    static constexpr int infoRetryMsecs           = 1000;
    static constexpr int scanIntervalMsecs        = 500;
    static constexpr int zoomStepThrottleMsecs    = 40;
    static constexpr int cameraStepThrottleMsecs  = 1000;
    // The pod list file is read up to this size.
    static constexpr qint64 maxPodFileBytes       = 1024 * 1024;

    explicit VntCameraManager(Vehicle* vehicle, QObject* parent = nullptr);
    ~VntCameraManager() override;

    Q_PROPERTY(QmlObjectListModel* cameras             READ cameras               NOTIFY camerasChanged)
    Q_PROPERTY(QStringList         cameraLabels        READ cameraLabels          NOTIFY cameraLabelsChanged)
    Q_PROPERTY(VntCameraControl*   currentCameraInstance READ currentCameraInstance NOTIFY currentCameraChanged)
    Q_PROPERTY(int                 currentCamera       READ currentCamera         WRITE setCurrentCamera NOTIFY currentCameraChanged)
    Q_PROPERTY(ZuVUCameraControl*  zuVUCamera          READ zuVUCamera            NOTIFY zuVUCameraChanged)
    Q_PROPERTY(int gimbalPitchRcMapChan      MEMBER _gimbalPitchRcMapChan      WRITE setGimbalPitchRcMapChan      NOTIFY gimbalRcMapChanChanged)
    Q_PROPERTY(int gimbalYawRcMapChan        MEMBER _gimbalYawRcMapChan        WRITE setGimbalYawRcMapChan        NOTIFY gimbalRcMapChanChanged)
    Q_PROPERTY(int gimbalZoomRcMapChan       MEMBER _gimbalZoomRcMapChan       WRITE setGimbalZoomRcMapChan       NOTIFY gimbalRcMapChanChanged)
    Q_PROPERTY(int gimbalCenterRcMapChan     MEMBER _gimbalCenterRcMapChan     WRITE setGimbalCenterRcMapChan     NOTIFY gimbalRcMapChanChanged)
    Q_PROPERTY(int gimbalPhotoRcMapChan      MEMBER _gimbalPhotoRcMapChan      WRITE setGimbalPhotoRcMapChan      NOTIFY gimbalRcMapChanChanged)
    Q_PROPERTY(int gimbalVideoStartRcMapChan MEMBER _gimbalVideoStartRcMapChan WRITE setGimbalVideoStartRcMapChan NOTIFY gimbalRcMapChanChanged)
    Q_PROPERTY(int gimbalVideoStopRcMapChan  MEMBER _gimbalVideoStopRcMapChan  WRITE setGimbalVideoStopRcMapChan  NOTIFY gimbalRcMapChanChanged)
    Q_PROPERTY(double cameraSpeed READ cameraSpeed WRITE setCameraSpeed NOTIFY cameraSpeedChanged)

    Vehicle* vehicle() const { return _vehicle; }

    virtual QmlObjectListModel* cameras() { return _cameras; }
    virtual QStringList         cameraLabels() { return _cameraLabels; }
    virtual int                 currentCamera() { return _currentCamera; }
    // The camera at the current index, or null (empty list, index out of
    // range, or an object of another camera class).
    virtual VntCameraControl*   currentCameraInstance();
    // Nothing for the current index, a negative one or one not below the
    // number of cameras.
    virtual void                setCurrentCamera(int sel);
    virtual VntVideoStreamInfo* currentStreamInstance();
    virtual VntVideoStreamInfo* thermalStreamInstance();

    ZuVUCameraControl* zuVUCamera() const { return _zuVUCamera; }

    int  gimbalPitchRcMapChan() const      { return _gimbalPitchRcMapChan; }
    int  gimbalYawRcMapChan() const        { return _gimbalYawRcMapChan; }
    int  gimbalZoomRcMapChan() const       { return _gimbalZoomRcMapChan; }
    int  gimbalCenterRcMapChan() const     { return _gimbalCenterRcMapChan; }
    int  gimbalPhotoRcMapChan() const      { return _gimbalPhotoRcMapChan; }
    int  gimbalVideoStartRcMapChan() const { return _gimbalVideoStartRcMapChan; }
    int  gimbalVideoStopRcMapChan() const  { return _gimbalVideoStopRcMapChan; }
    void setGimbalPitchRcMapChan(int v)      { _setMapping(_gimbalPitchRcMapChan, v); }
    void setGimbalYawRcMapChan(int v)        { _setMapping(_gimbalYawRcMapChan, v); }
    void setGimbalZoomRcMapChan(int v)       { _setMapping(_gimbalZoomRcMapChan, v); }
    void setGimbalCenterRcMapChan(int v)     { _setMapping(_gimbalCenterRcMapChan, v); }
    void setGimbalPhotoRcMapChan(int v)      { _setMapping(_gimbalPhotoRcMapChan, v); }
    void setGimbalVideoStartRcMapChan(int v) { _setMapping(_gimbalVideoStartRcMapChan, v); }
    void setGimbalVideoStopRcMapChan(int v)  { _setMapping(_gimbalVideoStopRcMapChan, v); }
    double cameraSpeed() const { return _cameraSpeed; }
    void   setCameraSpeed(double speed);

    // The manager's clock (milliseconds, monotonic). Tests set their own
    // before any camera is heard of.
    void   setClock(VntCameraClock clock);
    qint64 now() const { return _clock(); }

    // The discovery record of a component, or null.
    CameraStruct* cameraInfoRequest(int compId) const { return _cameraInfoRequest.value(QString::number(compId)); }

    // The pod list read from the file: one table for the whole program, keyed by address.
    static const QMap<QString, CameraControlStruct*>& podControlTable();

    // Reads the pod list file into the table; true when it holds an entry.
    bool checkMultiVehiclePodControlSetting();
    // The same for the file at path: only a name ending in ".set" is read;
    // more than maxPodFileBytes, an unreadable file or bad JSON is reported
    // to the user and gives no entries.
    static bool readPodControlFile(const QString& path);
    // Starts the forwarders of the forwarder file "<settings>/Forward.set",
    // once per program (later managers share them); a file that cannot be
    // used is reported to the user. Returns false in every case.
    bool checkForwardSetting();
    // The program's forwarders as this manager last saw them.
    const QList<TcpUdpForward*>& forwarders() const { return _forwarders; }
    // Stops the program's forwarders and joins their threads; the next
    // manager reads the file again. Run at exit (and by tests).
    static void releaseForwarders();

signals:
    void cameraSpeedChanged();
    void gimbalRcMapChanChanged();
    void camerasChanged();
    void cameraLabelsChanged();
    void currentCameraChanged();
    void streamChanged();
    void zuVUCameraChanged();

public slots:
    virtual void _vehicleReady(bool ready);
    virtual void _mavlinkMessageReceived(const mavlink_message_t& message);
    virtual void _activeJoystickChanged(Joystick* joystick);
    virtual void _stepZoom(int direction);
    virtual void _startZoom(int direction);
    virtual void _stopZoom();
    virtual void _stepCamera(int direction);
    virtual void _stepStream(int direction);
    virtual void _cameraTimeout();
    virtual void _triggerCamera();
    virtual void _startVideoRecording();
    virtual void _stopVideoRecording();
    virtual void _toggleVideoRecording();
    virtual void _setAutoFocus();
    virtual void _setFocusLevel(int level);
    virtual void _setVideoMode(int mode);
    virtual void _setGimbalMotion(float PitchRate, float YawRate);
    virtual void _setThremalMotion(int motion);
    virtual void _setLaserMotion(int motion);
    virtual void _setAutoTrack(int motion);
    virtual void _setGimbalCenter();

protected:
    virtual VntCameraControl* _findCamera(int compId);
    virtual void _requestCameraInfo(int compId);
    virtual void _handleHeartbeat(const mavlink_message_t& message);
    virtual void _handleCameraInfo(const mavlink_message_t& message);
    virtual void _handleStorageInfo(const mavlink_message_t& message);
    virtual void _handleCameraSettings(const mavlink_message_t& message);
    virtual void _handleParamAck(const mavlink_message_t& message);
    virtual void _handleParamValue(const mavlink_message_t& message);
    virtual void _handleCaptureStatus(const mavlink_message_t& message);
    virtual void _handleVideoStreamInfo(const mavlink_message_t& message);
    virtual void _handleVideoStreamStatus(const mavlink_message_t& message);
    virtual void _handleBatteryStatus(const mavlink_message_t& message);
    virtual void _handleGimbalState(const mavlink_message_t& message);

private slots:
    void _createCameral();
    void _createZingToTcpCamera();
    void _createPinLingTcpCamera();
    void _createA8miniTcpCamera();
    void _rcChannelsChanged(int channelCount, int pwmValues[16]);
    void _saveGimbalRcMappingSetting();

private:
    void _createTcpPodCamera(const QString& type, int compId);
    void _podSettingChanged(bool on, const QString& type, int compId);
    static bool _isPodModel(const QString& model);
    ZuVUCameraControl* _findZuVUCamera(int compId);
    void _createPodsFromList();
    void _setMapping(int& member, int value);
    // The application message for a file that could not be used (also logged).
    static void _fileError(const QString& text);
    bool _podSettingOn(const char* which) const;

    QList<TcpUdpForward*>    _forwarders;
    ZuVUCameraControl*       _zuVUCamera = nullptr;
    Vehicle*                 _vehicle    = nullptr;
    QmlObjectListModel*      _cameras    = nullptr;
    QStringList              _cameraLabels;
    int                      _currentCamera = 0;
    VntCameraClock           _clock;
    VntCameraStopwatch       _lastZoomChange;
    VntCameraStopwatch       _lastCameraChange;
    QTimer                   _cameraTimer;
    QMap<QString, CameraStruct*> _cameraInfoRequest;

    int      _gimbalPitchRcMapChan      = 0;
    int      _gimbalYawRcMapChan        = 0;
    int      _gimbalZoomRcMapChan       = 0;
    int      _gimbalCenterRcMapChan     = 0;
    int      _gimbalPhotoRcMapChan      = 0;
    int      _gimbalVideoStartRcMapChan = 0;
    int      _gimbalVideoStopRcMapChan  = 0;
    double   _cameraSpeed               = 0.5;
    Joystick* _activeJoystick           = nullptr;
    bool     _vehicleReadyState         = false;

    // The RC state of this manager's radio: after the sticks return to the
    // centre the stop is sent this many more times; the switch channels act
    // on jumps of more than 35 points from their remembered value (-1 until
    // the first value is seen).
    static constexpr int rcStopRepeats = 10;
    static constexpr int rcSwitchJump  = 35;
    int       _rcStopCounter = 0;
    VntRcZoom _rcZoom;
    int       _rcCenterValue = -1;
    int       _rcPhotoValue  = -1;
    int       _rcVideoValue  = -1;
};
