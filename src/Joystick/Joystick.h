#pragma once

#include "JoystickTarget.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <QVector>

#include <atomic>
#include <memory>

class MultiVehicleManager;
class QmlObjectListModel;
class Vehicle;

// An action the user may give a button. Nothing offers any yet.
class AssignableButtonAction : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString action    READ action    CONSTANT)
    Q_PROPERTY(bool    canRepeat READ canRepeat CONSTANT)

public:
    AssignableButtonAction(const QString& action, bool canRepeat, QObject* parent = nullptr)
        : QObject(parent), _action(action), _canRepeat(canRepeat) {}

    QString action() const    { return _action; }
    bool    canRepeat() const { return _canRepeat; }

private:
    QString _action;
    bool    _canRepeat;
};

// The action assigned to one button.
class AssignedButtonAction : public QObject
{
    Q_OBJECT

public:
    AssignedButtonAction(const QString& name, QObject* parent = nullptr) : QObject(parent), action(name) {}

    QString       action;
    QElapsedTimer repeatTimer;
    bool          repeat = false;
};

// One joystick or game controller, polled on a thread of its own.
//
// Each pass reads the device, keeps the button states and, while the vehicle
// it serves has joystick control switched on, sends the first four axes
// (linearly scaled to the manual-control range; the vehicle calibrates them
// itself) and the first 16 button states as a bit field. Button actions are
// kept and logged when triggered; the buttons reach the vehicle only as bits.
//
// The device operations are supplied by a backend subclass. They run on the
// polling thread; everything else runs on the GUI thread.
class Joystick : public QThread
{
    Q_OBJECT
    Q_PROPERTY(QString             name                   READ name                   CONSTANT)
    Q_PROPERTY(bool                calibrated             READ calibrated             WRITE setCalibrated NOTIFY calibratedChanged)
    Q_PROPERTY(int                 totalButtonCount       READ totalButtonCount       CONSTANT)
    Q_PROPERTY(int                 axisCount              READ axisCount              CONSTANT)
    Q_PROPERTY(bool                requiresCalibration    READ requiresCalibration    CONSTANT)
    Q_PROPERTY(QStringList         buttonActions          READ buttonActions          NOTIFY buttonActionsChanged)
    Q_PROPERTY(QmlObjectListModel* assignableActions      READ assignableActions      NOTIFY assignableActionsChanged)
    Q_PROPERTY(QStringList         assignableActionTitles READ assignableActionTitles NOTIFY assignableActionsChanged)
    Q_PROPERTY(QString             disabledActionName     READ disabledActionName     CONSTANT)
    Q_PROPERTY(int                 throttleMode           READ throttleMode           WRITE setThrottleMode     NOTIFY throttleModeChanged)
    Q_PROPERTY(float               axisFrequencyHz        READ axisFrequencyHz        WRITE setAxisFrequencyHz  NOTIFY axisFrequencyHzChanged)
    Q_PROPERTY(float               minAxisFrequencyHz     MEMBER _minAxisFrequencyHz  CONSTANT)
    Q_PROPERTY(float               maxAxisFrequencyHz     MEMBER _maxAxisFrequencyHz  CONSTANT)
    Q_PROPERTY(float               buttonFrequencyHz      READ buttonFrequencyHz      WRITE setButtonFrequencyHz NOTIFY buttonFrequencyHzChanged)
    Q_PROPERTY(float               minButtonFrequencyHz   MEMBER _minButtonFrequencyHz CONSTANT)
    Q_PROPERTY(float               maxButtonFrequencyHz   MEMBER _maxButtonFrequencyHz CONSTANT)
    Q_PROPERTY(bool                negativeThrust         READ negativeThrust         WRITE setNegativeThrust   NOTIFY negativeThrustChanged)
    Q_PROPERTY(float               exponential            READ exponential            WRITE setExponential      NOTIFY exponentialChanged)
    Q_PROPERTY(bool                accumulator            READ accumulator            WRITE setAccumulator      NOTIFY accumulatorChanged)
    Q_PROPERTY(bool                circleCorrection       READ circleCorrection       WRITE setCircleCorrection NOTIFY circleCorrectionChanged)

public:
    Joystick(const QString& name, int axisCount, int buttonCount, int hatCount,
             MultiVehicleManager* multiVehicleManager, QObject* parent = nullptr);
    ~Joystick() override;

    enum AxisFunction_t {
        rollFunction = 0,
        pitchFunction,
        yawFunction,
        throttleFunction,
        gimbalPitchFunction,
        gimbalYawFunction,
        maxFunction
    };

    struct AxisCalibration_t {
        int  min      = -32767;
        int  max      = 32767;
        int  center   = 0;
        int  deadband = 0;
        bool reversed = false;
    };

    static constexpr int   pollingSleepMsecs     = 66;
    static constexpr int   axisPassMsecs         = 66;
    static constexpr int   userMessageMsecs      = 4000;
    static constexpr int   sentButtonBits        = 16;
    static constexpr short noDataExtendedAxis    = 32767;
    static constexpr float _minAxisFrequencyHz   = 0.25f;
    static constexpr float _maxAxisFrequencyHz   = 200.0f;
    static constexpr float _minButtonFrequencyHz = 0.25f;
    static constexpr float _maxButtonFrequencyHz = 50.0f;
    static const char*     settingsGroup;        // "Joysticks"
    static const char*     buttonActionNameKey;  // "ButtonActionName%1"
    static const char*     buttonActionRepeatKey;// "ButtonActionRepeat%1"

    // The manual-control value of one raw 16-bit axis reading: linear, about -1000..1000.
    static float scaleAxis(int raw);
    // The settings subgroup of a joystick name. Names come from the device
    // driver: "/" and "\\" (and the escape character "%") are percent-escaped
    // so that a name is always one group and cannot reach into others.
    static QString settingsGroupName(const QString& name);

    QString name() const                    { return _name; }
    bool    calibrated() const              { return _calibrated; }
    int     totalButtonCount() const        { return _totalButtonCount; }
    int     axisCount() const               { return _axisCount; }
    QStringList buttonActions() const;
    QmlObjectListModel* assignableActions() const { return _assignableActions; }
    QStringList assignableActionTitles() const    { return _assignableActionTitles; }
    QString disabledActionName() const      { return _buttonActionNone; }
    int     throttleMode() const            { return _throttleMode; }
    float   axisFrequencyHz() const         { return _axisFrequencyHz; }
    float   buttonFrequencyHz() const       { return _buttonFrequencyHz; }
    bool    negativeThrust() const          { return _negativeThrust; }
    float   exponential() const             { return _exponential; }
    bool    accumulator() const             { return _accumulator; }
    bool    circleCorrection() const        { return _circleCorrection; }

    void setCalibrated(bool calibrated);
    void setThrottleMode(int mode);
    void setAxisFrequencyHz(float hz);
    void setButtonFrequencyHz(float hz);
    void setNegativeThrust(bool allowNegative);
    void setExponential(float exponential);
    void setAccumulator(bool accumulator);
    void setCircleCorrection(bool circleCorrection);

    Q_INVOKABLE void    setButtonRepeat(int button, bool repeat);
    Q_INVOKABLE bool    getButtonRepeat(int button);
    Q_INVOKABLE void    setButtonAction(int button, const QString& action);
    Q_INVOKABLE QString getButtonAction(int button);

    // Serves vehicle (a JoystickTarget) from now on and starts the thread when it is not running.
    void beginPolling(QObject* vehicle);
    // Asks the thread to stop after its current pass; callers that need it gone wait().
    void endPolling();
    // A vehicle calls this from its destructor: once it returns the polling
    // thread never touches that vehicle again, even before the thread ends.
    void vehicleGone(QObject* vehicle);
    // Whether vehicle is the one this joystick drives now.
    bool serves(QObject* vehicle) const;
    // Asks the thread to stop without telling the user (the station is closing).
    void requestStop() { _stopRequested = true; }

    void setCalibrating(bool calibrating);
    bool calibrating() const { return _calibrating; }

    AxisCalibration_t axisCalibration(int axis) const;
    void              storeAxisCalibration(int axis, const AxisCalibration_t& calibration);
    int               getFunctionAxis(AxisFunction_t function) const;
    void              assignFunctionAxis(AxisFunction_t function, int axis);

    bool deadbandEnabled() const            { return _deadbandEnabled; }
    void setDeadbandEnabled(bool enabled)   { _deadbandEnabled = enabled; }

    // Any thread: whether the joystick is currently sending to its vehicle.
    bool sending() const                    { return _sending.load(); }
    // Any thread: the last raw reading of axis, 0 for an invalid axis.
    int  rawAxisValue(int axis) const;
    // Any thread: the state of a button index (0 released, 1 newly pressed, 2 handled).
    int  buttonState(int index) const;

    void run() override;

    virtual bool requiresCalibration() { return true; }

signals:
    void rawAxisValueChanged(int index, int value);
    void rawButtonPressedChanged(int index, int pressed);
    void calibratedChanged(bool calibrated);
    void buttonActionsChanged();
    void assignableActionsChanged();
    void throttleModeChanged(int mode);
    void negativeThrustChanged(bool allowNegative);
    void exponentialChanged(float exponential);
    void accumulatorChanged(bool accumulator);
    void enabledChanged(bool enabled);
    void circleCorrectionChanged(bool circleCorrection);
    void axisValues(float roll, float pitch, float yaw, float throttle);
    void axisFrequencyHzChanged();
    void buttonFrequencyHzChanged();
    void startContinuousZoom(int direction);
    void stopContinuousZoom();
    void stepZoom(int direction);
    void stepCamera(int direction);
    void stepStream(int direction);
    void triggerCamera();
    void startVideoRecord();
    void stopVideoRecord();
    void toggleVideoRecord();
    void gimbalPitchStep(int direction);
    void gimbalYawStep(int direction);
    void centerGimbal();
    void gimbalControlValue(double pitch, double yaw);
    void setArmed(bool arm);
    void setVtolInFwdFlight(bool set);
    void setFlightMode(const QString& flightMode);
    void emergencyStop();

protected:
    // Device operations, called on the polling thread only.
    virtual bool _open() = 0;
    virtual void _close() = 0;
    virtual bool _update() = 0;
    virtual bool _getButton(int i) = 0;
    virtual int  _getAxis(int i) = 0;
    virtual bool _getHat(int hat, int direction) = 0;

    // One pass of the polling loop without the sleep; the thread calls it
    // every pollingSleepMsecs. Tests drive it directly.
    void _pollOnce();
    void _handleButtons();
    void _handleAxis();
    // Lets the next axis pass run at once instead of waiting for its pacing timer.
    void _expireAxisTimer() { _axisTimer.invalidate(); }

public slots:
    void _activeVehicleChanged(Vehicle* activeVehicle);

private:
    bool _validButton(int button) const;
    bool _validAxis(int axis) const;
    void _tellUser(const QString& text);
    void _stopSending(bool tell);
    void _setVehicle(QObject* vehicle);
    QString _settingsKey(const char* key, int button) const;

    std::atomic<bool>    _sending{false};
    std::unique_ptr<std::atomic<quint8>[]> _buttonStates;
    std::atomic<bool>    _stopRequested{false};
    bool                 _calibrating = false;
    std::unique_ptr<std::atomic<int>[]>    _rawAxisValues;
    QVector<AxisCalibration_t> _calibration;
    int                  _throttleMode = 1;
    bool                 _negativeThrust = false;
    float                _exponential = 0;
    bool                 _accumulator = false;
    bool                 _deadbandEnabled = false;
    bool                 _circleCorrection = true;
    float                _axisFrequencyHz = 25.0f;
    std::atomic<float>   _buttonFrequencyHz{5.0f};

    // The vehicle is swapped on the GUI thread and used on the polling
    // thread: both go through _vehicleMutex, and the guarded pointer turns
    // null when the vehicle is deleted.
    mutable QMutex       _vehicleMutex;
    QPointer<QObject>    _vehicle;
    JoystickTarget*      _target = nullptr;

    bool                 _startedForCalibration = false;
    QString              _name;
    bool                 _calibrated = false;
    int                  _axisCount;
    int                  _buttonCount;
    int                  _hatCount;
    int                  _hatButtonCount;
    int                  _totalButtonCount;
    int                  _functionAxis[maxFunction] = {};
    QElapsedTimer        _axisTimer;
    QmlObjectListModel*  _assignableActions = nullptr;
    // Guarded by _actionsMutex: assigned on the GUI thread, read by the button pass.
    mutable QMutex       _actionsMutex;
    QVector<AssignedButtonAction*> _assignedActions;
    QStringList          _assignableActionTitles;
    MultiVehicleManager* _multiVehicleManager = nullptr;

    static const char*   _buttonActionNone;
};
