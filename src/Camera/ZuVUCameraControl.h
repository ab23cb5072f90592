#pragma once

#include "MavlinkTypes.h"
#include "mavlink_msg_camera_information.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class MorvikChartController;
class MorvikChartData;
class Vehicle;

// The ZuVU methane-detecting gimbal camera. Its commands are
// MAV_CMD_DO_DIGICAM_CONTROL with the vendor's action in param1, sent direct
// (no acknowledgement) to the camera's component. It reads the methane reading
// and the light value from message 500 of the vehicle's component 103, charts
// the reading, raises "Methane alarm !!!" at the chart's red line, and opens a
// new image folder and flight log on every arming. It follows the active vehicle.
//
// GUI thread only.
class ZuVUCameraControl : public QObject
{
    Q_OBJECT

    Q_PROPERTY(MorvikChartController* chart         READ chart         NOTIFY chartChanged)
    Q_PROPERTY(QString                modelName     READ modelName     NOTIFY infoChanged)
    Q_PROPERTY(QString                vendor        READ vendor        NOTIFY infoChanged)
    Q_PROPERTY(double                 light         READ light         WRITE setLight         NOTIFY cameraStatusChanged)
    Q_PROPERTY(double                 ppm           READ ppm           WRITE setPpm           NOTIFY cameraStatusChanged)
    Q_PROPERTY(double                 pitchRate     READ pitchRate     WRITE setPitchRate     NOTIFY gimbalAngleChanged)
    Q_PROPERTY(double                 yawRate       READ yawRate       WRITE setYawRate       NOTIFY gimbalAngleChanged)
    Q_PROPERTY(double                 moveSpeed     READ moveSpeed     WRITE setMoveSpeed     NOTIFY moveSpeedChanged)
    Q_PROPERTY(int                    zoom          READ zoom          WRITE setZoom          NOTIFY zoomChanged)
    Q_PROPERTY(QString                imageSavePath READ imageSavePath WRITE setImageSavePath NOTIFY imageSavePathChanged)

public:
    // The camera's readings come from this component of the vehicle, as message 500.
    static constexpr int methaneComponentId  = 103;
    static constexpr int deviceDataMessageId = 500;
    static constexpr int deviceDataLength    = 48;
    static constexpr int rateIntervalMsecs   = 200;
    // One change of the rates or the zoom is sent this many times.
    static constexpr int rateRepeats         = 10;
    static constexpr int alarmIntervalMsecs  = 100;
    // The alarm is shown this long and repeated only after more than this.
    static constexpr int alarmMsecs          = 4000;

    using Clock = std::function<QDateTime()>;

    ZuVUCameraControl(const mavlink_camera_information_t* info, Vehicle* vehicle, int componentId,
                      QObject* parent = nullptr);
    ~ZuVUCameraControl() override;

    MorvikChartController* chart() const { return _chart; }
    QString modelName() const { return _modelName; }
    QString vendor() const { return _vendor; }
    double  light() const { return _light; }
    double  ppm() const { return _ppm; }
    double  pitchRate() const { return _pitchRate; }
    double  yawRate() const { return _yawRate; }
    double  moveSpeed() const { return _moveSpeed; }
    int     zoom() const { return _zoom; }
    QString imageSavePath() const { return _imageSavePath; }
    int     compID() const { return _componentId; }
    int     snapshotCount() const { return _snapshotCount; }
    double  redLine() const { return _redLine; }
    MorvikChartData* ppmSeries() const { return _ppmSeries; }
    Vehicle* vehicle() const;
    int     rateTimerInterval() const { return _rateTimer.interval(); }
    int     alarmTimerInterval() const { return _alarmTimer.interval(); }

    void setLight(double light);
    void setPpm(double ppm);
    void setPitchRate(double rate);
    void setYawRate(double rate);
    // Saved as "ZuVUCameraControl/moveSpeed" when it changes beyond a fuzzy comparison.
    void setMoveSpeed(double speed);
    void setZoom(int zoom);
    void setImageSavePath(const QString& path);

    // The local time for the alarm and for naming a flight; the system clock
    // unless a test sets one (null restores it).
    void setClock(Clock clock);

    Q_INVOKABLE void recordingVideo(bool value);
    Q_INVOKABLE void takeSnapshot();
    Q_INVOKABLE void setGimbalCenter();
    Q_INVOKABLE void setGimbalRate();
    Q_INVOKABLE void setGimbaDown();
    Q_INVOKABLE void setLaser(bool value);

signals:
    void chartChanged();
    void infoChanged();
    void gimbalAngleChanged();
    void snapshotCntChanged();
    void cameraStatusChanged();
    void moveSpeedChanged();
    void zoomChanged();
    void imageSavePathChanged();
    void screenShotSignal(QString path);
    void mapScreenShotSignal(QString path);

public slots:
    void armedChanged(bool armed);
    void mavlinkMessageReceived(const mavlink_message_t& message);
    void activeVehicleAvailableChanged(bool res);
    void activeVehicleChanged(Vehicle* activeVehicle);
    void redLineValueChangeSlot(qlonglong time, double warningValue);
    void alarmTimerTrigger();

private:
    void _send(int action, double param2 = 0, double param3 = 0, double param4 = 0);
    void _connectVehicle();
    void _disconnectVehicle();
    void _say(const QString& text);

    bool              _armed           = false;
    int               _rateRepeatCount = 0;
    int               _zoom            = 0;
    int               _statusA         = 0;
    int               _statusB         = 0;
    int               _snapshotCount   = 0;
    int               _componentId;
    qint64            _lastAlarmMsecs  = 0;
    double            _moveSpeed       = 1.0;
    double            _light           = 0;
    double            _ppm             = 0;
    double            _further[3]      = {};
    double            _pitchRate       = 0;
    double            _yawRate         = 0;
    double            _redLine         = 0;
    QJsonDocument     _logDocument;
    QFile             _logFile;
    QString           _flightName;
    QString           _imageSavePath;
    QString           _modelName;
    QString           _vendor;
    QTimer            _alarmTimer;
    QTimer            _rateTimer;
    QPointer<Vehicle> _vehicle;
    MorvikChartData*       _ppmSeries = nullptr;
    MorvikChartController* _chart     = nullptr;
    mavlink_camera_information_t _info{};
    QList<QMetaObject::Connection> _vehicleConnections;
    Clock             _clock;
};
