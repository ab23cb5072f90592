#pragma once

#include "FactPanelController.h"

#include <QQuickItem>
#include <QTimer>

#include <cstdint>

struct mavlink_command_ack_t;

// Drives the sensors setup page while the vehicle calibrates its gyroscopes,
// compasses, accelerometers, level horizon or airspeed sensor. The vehicle does
// the work: the station starts a calibration, follows the COMMAND_ACKs of
// MAV_CMD_PREFLIGHT_CALIBRATION (kind in the low byte of result_param2, the
// state of up to six steps in its upper nibbles, percent in progress) while
// the heartbeat says calibrating, and ends its side 500 ms after the heartbeat
// leaves that state. GUI thread only.
class SensorsComponentController : public FactPanelController
{
    Q_OBJECT

    // Items of the page; the controller enables, checks and fills them.
    Q_PROPERTY(QQuickItem* statusLog                  MEMBER _statusLog)
    Q_PROPERTY(QQuickItem* progressBar                MEMBER _progressBar)
    Q_PROPERTY(QQuickItem* compassButton              MEMBER _compassButton)
    Q_PROPERTY(QQuickItem* gyroButton                 MEMBER _gyroButton)
    Q_PROPERTY(QQuickItem* accelButton                MEMBER _accelButton)
    Q_PROPERTY(QQuickItem* airspeedButton             MEMBER _airspeedButton)
    Q_PROPERTY(QQuickItem* levelButton                MEMBER _levelButton)
    Q_PROPERTY(QQuickItem* cancelButton               MEMBER _cancelButton)
    Q_PROPERTY(QQuickItem* setOrientationsButton      MEMBER _setOrientationsButton)
    Q_PROPERTY(QQuickItem* orientationCalAreaHelpText MEMBER _orientationCalAreaHelpText)

    Q_PROPERTY(bool showOrientationCalArea MEMBER _showOrientationCalArea NOTIFY showOrientationCalAreaChanged)

    Q_PROPERTY(bool orientationCalDownSideDone       MEMBER _orientationCalDownSideDone       NOTIFY orientationCalSidesDoneChanged)
    Q_PROPERTY(bool orientationCalUpsideDownSideDone MEMBER _orientationCalUpsideDownSideDone NOTIFY orientationCalSidesDoneChanged)
    Q_PROPERTY(bool orientationCalLeftSideDone       MEMBER _orientationCalLeftSideDone       NOTIFY orientationCalSidesDoneChanged)
    Q_PROPERTY(bool orientationCalRightSideDone      MEMBER _orientationCalRightSideDone      NOTIFY orientationCalSidesDoneChanged)
    Q_PROPERTY(bool orientationCalNoseDownSideDone   MEMBER _orientationCalNoseDownSideDone   NOTIFY orientationCalSidesDoneChanged)
    Q_PROPERTY(bool orientationCalTailDownSideDone   MEMBER _orientationCalTailDownSideDone   NOTIFY orientationCalSidesDoneChanged)

    Q_PROPERTY(bool orientationCalDownSideVisible       MEMBER _orientationCalDownSideVisible       NOTIFY orientationCalSidesVisibleChanged)
    Q_PROPERTY(bool orientationCalUpsideDownSideVisible MEMBER _orientationCalUpsideDownSideVisible NOTIFY orientationCalSidesVisibleChanged)
    Q_PROPERTY(bool orientationCalLeftSideVisible       MEMBER _orientationCalLeftSideVisible       NOTIFY orientationCalSidesVisibleChanged)
    Q_PROPERTY(bool orientationCalRightSideVisible      MEMBER _orientationCalRightSideVisible      NOTIFY orientationCalSidesVisibleChanged)
    Q_PROPERTY(bool orientationCalNoseDownSideVisible   MEMBER _orientationCalNoseDownSideVisible   NOTIFY orientationCalSidesVisibleChanged)
    Q_PROPERTY(bool orientationCalTailDownSideVisible   MEMBER _orientationCalTailDownSideVisible   NOTIFY orientationCalSidesVisibleChanged)

    Q_PROPERTY(bool orientationCalDownSideInProgress       MEMBER _orientationCalDownSideInProgress       NOTIFY orientationCalSidesInProgressChanged)
    Q_PROPERTY(bool orientationCalUpsideDownSideInProgress MEMBER _orientationCalUpsideDownSideInProgress NOTIFY orientationCalSidesInProgressChanged)
    Q_PROPERTY(bool orientationCalLeftSideInProgress       MEMBER _orientationCalLeftSideInProgress       NOTIFY orientationCalSidesInProgressChanged)
    Q_PROPERTY(bool orientationCalRightSideInProgress      MEMBER _orientationCalRightSideInProgress      NOTIFY orientationCalSidesInProgressChanged)
    Q_PROPERTY(bool orientationCalNoseDownSideInProgress   MEMBER _orientationCalNoseDownSideInProgress   NOTIFY orientationCalSidesInProgressChanged)
    Q_PROPERTY(bool orientationCalTailDownSideInProgress   MEMBER _orientationCalTailDownSideInProgress   NOTIFY orientationCalSidesInProgressChanged)

    Q_PROPERTY(bool orientationCalDownSideRotate       MEMBER _orientationCalDownSideRotate       NOTIFY orientationCalSidesRotateChanged)
    Q_PROPERTY(bool orientationCalUpsideDownSideRotate MEMBER _orientationCalUpsideDownSideRotate NOTIFY orientationCalSidesRotateChanged)
    Q_PROPERTY(bool orientationCalLeftSideRotate       MEMBER _orientationCalLeftSideRotate       NOTIFY orientationCalSidesRotateChanged)
    Q_PROPERTY(bool orientationCalRightSideRotate      MEMBER _orientationCalRightSideRotate      NOTIFY orientationCalSidesRotateChanged)
    Q_PROPERTY(bool orientationCalNoseDownSideRotate   MEMBER _orientationCalNoseDownSideRotate   NOTIFY orientationCalSidesRotateChanged)
    Q_PROPERTY(bool orientationCalTailDownSideRotate   MEMBER _orientationCalTailDownSideRotate   NOTIFY orientationCalSidesRotateChanged)

    // From the vehicle's IMU masks: a kind is present when some sensor of it
    // is, calibrated when every present one is.
    Q_PROPERTY(bool accelPresent      READ accelPresent      NOTIFY imuFlagsChanged)
    Q_PROPERTY(bool gyroPresent       READ gyroPresent       NOTIFY imuFlagsChanged)
    Q_PROPERTY(bool magPresent        READ magPresent        NOTIFY imuFlagsChanged)
    Q_PROPERTY(bool accelCalCompleted READ accelCalCompleted NOTIFY imuFlagsChanged)
    Q_PROPERTY(bool gyroCalCompleted  READ gyroCalCompleted  NOTIFY imuFlagsChanged)
    Q_PROPERTY(bool magCalCompleted   READ magCalCompleted   NOTIFY imuFlagsChanged)

    Q_PROPERTY(bool waitingForCancel MEMBER _waitingForCancel NOTIFY waitingForCancelChanged)

public:
    // The low byte of an acknowledgement's result_param2.
    enum SensorCalibrationKind {
        KindGyroscope     = 1,
        KindCompass       = 2,
        KindAccelerometer = 5,
        KindLevelHorizon  = 9,
    };

    static constexpr int staticTimerMsecs = 500;

    // Cancels a calibration the vehicle is still running when the page opens.
    explicit SensorsComponentController(QObject* parent = nullptr);

    // Speak the kind's instruction before the operator confirms the start.
    Q_INVOKABLE void preCalibrateCompass();
    Q_INVOKABLE void preCalibrateGyro();
    Q_INVOKABLE void preCalibrateAccel();
    Q_INVOKABLE void preCalibrateLevel();

    // Ask the vehicle to start: one command sent directly, never retried; the
    // page follows once the vehicle's acknowledgements arrive.
    Q_INVOKABLE void calibrateCompass();
    Q_INVOKABLE void calibrateGyro();
    Q_INVOKABLE void calibrateAccel();
    Q_INVOKABLE void calibrateLevel();
    Q_INVOKABLE void calibrateAirspeed();

    // Asks the vehicle to stop; the page ends when the vehicle leaves the
    // calibrating state.
    Q_INVOKABLE void cancelCalibration();

    // Calibration over WiFi (a UDP link) is known to be unreliable.
    Q_INVOKABLE bool usingUDPLink();

    bool accelPresent() const      { return _accelPresent; }
    bool gyroPresent() const       { return _gyroPresent; }
    bool magPresent() const        { return _magPresent; }
    bool accelCalCompleted() const { return _accelCalCompleted; }
    bool gyroCalCompleted() const  { return _gyroCalCompleted; }
    bool magCalCompleted() const   { return _magCalCompleted; }

    // The kind now shown (-1: none) and its last progress in percent.
    int currentKind() const { return _currentKind; }
    int progress() const    { return _progress; }

    // The texts of a kind; empty for an unknown kind.
    static QString instructionText(int kind);
    static QString successText(int kind);

signals:
    void showGyroCalAreaChanged();
    void showOrientationCalAreaChanged();
    void orientationCalSidesDoneChanged();
    void orientationCalSidesVisibleChanged();
    void orientationCalSidesInProgressChanged();
    void orientationCalSidesRotateChanged();
    void resetStatusTextArea();
    void waitingForCancelChanged();
    void magCalComplete();
    void imuFlagsChanged();

private slots:
    void _calibrationProgressChanged(mavlink_command_ack_t& ack);
    void _staticTimerEngaged();
    void _imuFlagsChanged(uint32_t imuCflags, uint32_t imuAflags);

private:
    enum Side { Down, UpsideDown, Left, Right, NoseDown, TailDown, SideCount };
    struct SideFlags {
        bool* done;
        bool* visible;
        bool* inProgress;
        bool* rotate;
    };
    SideFlags _side(Side side);

    bool _vehicleCalibrating() const;
    void _preCalibrate(int kind);
    void _startCalibration(int calibrationType);
    void _resetSides();
    void _showKind(int kind, QQuickItem* button, double progress);
    void _endCalibration(bool success);
    void _setButtonsEnabled(bool enabled);
    void _setHelpText(const QString& text);
    void _setShowOrientationCalArea(bool show);
    static void _setItemProperty(QQuickItem* item, const char* name, const QVariant& value);

    QQuickItem* _statusLog                  = nullptr;
    QQuickItem* _progressBar                = nullptr;
    QQuickItem* _compassButton              = nullptr;
    QQuickItem* _gyroButton                 = nullptr;
    QQuickItem* _accelButton                = nullptr;
    QQuickItem* _airspeedButton             = nullptr;
    QQuickItem* _levelButton                = nullptr;
    QQuickItem* _cancelButton               = nullptr;
    QQuickItem* _setOrientationsButton      = nullptr;
    QQuickItem* _orientationCalAreaHelpText = nullptr;

    bool _showOrientationCalArea = false;

    bool _orientationCalDownSideDone       = false;
    bool _orientationCalUpsideDownSideDone = false;
    bool _orientationCalLeftSideDone       = false;
    bool _orientationCalRightSideDone      = false;
    bool _orientationCalNoseDownSideDone   = false;
    bool _orientationCalTailDownSideDone   = false;

    bool _orientationCalDownSideVisible       = false;
    bool _orientationCalUpsideDownSideVisible = false;
    bool _orientationCalLeftSideVisible       = false;
    bool _orientationCalRightSideVisible      = false;
    bool _orientationCalNoseDownSideVisible   = false;
    bool _orientationCalTailDownSideVisible   = false;

    bool _orientationCalDownSideInProgress       = false;
    bool _orientationCalUpsideDownSideInProgress = false;
    bool _orientationCalLeftSideInProgress       = false;
    bool _orientationCalRightSideInProgress      = false;
    bool _orientationCalNoseDownSideInProgress   = false;
    bool _orientationCalTailDownSideInProgress   = false;

    bool _orientationCalDownSideRotate       = false;
    bool _orientationCalUpsideDownSideRotate = false;
    bool _orientationCalLeftSideRotate       = false;
    bool _orientationCalRightSideRotate      = false;
    bool _orientationCalNoseDownSideRotate   = false;
    bool _orientationCalTailDownSideRotate   = false;

    bool _waitingForCancel = false;

    bool _accelPresent      = false;
    bool _gyroPresent       = false;
    bool _magPresent        = false;
    bool _accelCalCompleted = false;
    bool _gyroCalCompleted  = false;
    bool _magCalCompleted   = false;

    int    _currentKind = -1;
    int    _progress    = 0;
    QTimer _staticTimer;
};
