#pragma once

#include "FactPanelController.h"
#include "Joystick.h"

#include <QElapsedTimer>
#include <QList>
#include <QVector>

class JoystickManager;

// The joystick calibration wizard. It asks the user to centre the sticks and
// then move each stick in turn, finds which axis of the active joystick
// carries throttle, yaw, roll and pitch, the direction each runs, its two
// extremes, its centre and (when the deadband toggle is on) its deadband,
// stores the result in the joystick's calibration records and function map,
// and switches joystick control on for the active vehicle.
//
// Steps 1-9 advance by stick movement alone: a stick counts as placed once it
// has stayed within stickSettleRange of one reading for more than
// stickSettleMsecs. GUI thread only; raw axis values arrive queued from the
// joystick's polling thread.
class JoystickConfigController : public FactPanelController
{
    Q_OBJECT
    Q_PROPERTY(QString      statusText           READ statusText           NOTIFY statusTextChanged)
    Q_PROPERTY(bool         rollAxisMapped       READ rollAxisMapped       NOTIFY rollAxisMappedChanged)
    Q_PROPERTY(bool         pitchAxisMapped      READ pitchAxisMapped      NOTIFY pitchAxisMappedChanged)
    Q_PROPERTY(bool         yawAxisMapped        READ yawAxisMapped        NOTIFY yawAxisMappedChanged)
    Q_PROPERTY(bool         throttleAxisMapped   READ throttleAxisMapped   NOTIFY throttleAxisMappedChanged)
    Q_PROPERTY(int          rollAxisReversed     READ rollAxisReversed     NOTIFY rollAxisReversedChanged)
    Q_PROPERTY(int          pitchAxisReversed    READ pitchAxisReversed    NOTIFY pitchAxisReversedChanged)
    Q_PROPERTY(int          yawAxisReversed      READ yawAxisReversed      NOTIFY yawAxisReversedChanged)
    Q_PROPERTY(int          throttleAxisReversed READ throttleAxisReversed NOTIFY throttleAxisReversedChanged)
    Q_PROPERTY(bool         deadbandToggle       READ deadbandToggle       WRITE setDeadbandToggle    NOTIFY deadbandToggled)
    Q_PROPERTY(int          transmitterMode      READ transmitterMode      WRITE setTransmitterMode   NOTIFY transmitterModeChanged)
    Q_PROPERTY(bool         calibrating          READ calibrating          NOTIFY calibratingChanged)
    Q_PROPERTY(bool         nextEnabled          READ nextEnabled          NOTIFY nextEnabledChanged)
    Q_PROPERTY(bool         skipEnabled          READ skipEnabled          NOTIFY skipEnabledChanged)
    Q_PROPERTY(QList<qreal> stickPositions       READ stickPositions       NOTIFY stickPositionsChanged)

public:
    // Takes the joystick manager from the toolbox and attaches its active joystick.
    explicit JoystickConfigController(QObject* parent = nullptr);
    ~JoystickConfigController() override;

    static constexpr int   requiredAxes         = 4;
    static constexpr int   stickDetectMove      = 16384;  // from the step's starting reading
    static constexpr int   stickSettleRange     = 600;
    static constexpr int   stickSettleMsecs     = 500;
    static constexpr int   roughCenterRange     = 500;
    static constexpr float deadbandMargin       = 1.1f;   // over the resting reading
    static constexpr int   maxDeadband          = 32767;
    static constexpr int   initialTransmitterMode = 2;

    QString      statusText() const { return _statusText; }
    bool         rollAxisMapped() const     { return _mapped(Joystick::rollFunction); }
    bool         pitchAxisMapped() const    { return _mapped(Joystick::pitchFunction); }
    bool         yawAxisMapped() const      { return _mapped(Joystick::yawFunction); }
    bool         throttleAxisMapped() const { return _mapped(Joystick::throttleFunction); }
    int          rollAxisReversed() const     { return _reversed(Joystick::rollFunction) ? 1 : 0; }
    int          pitchAxisReversed() const    { return _reversed(Joystick::pitchFunction) ? 1 : 0; }
    int          yawAxisReversed() const      { return _reversed(Joystick::yawFunction) ? 1 : 0; }
    int          throttleAxisReversed() const { return _reversed(Joystick::throttleFunction) ? 1 : 0; }
    bool         deadbandToggle() const;
    void         setDeadbandToggle(bool deadband);
    int          transmitterMode() const { return _transmitterMode; }
    void         setTransmitterMode(int mode);
    bool         calibrating() const { return _currentStep != -1; }
    bool         nextEnabled() const;
    bool         skipEnabled() const;
    QList<qreal> stickPositions() const { return _currentStickPositions; }

    // The wizard's step, -1 while no calibration runs.
    int currentStep() const { return _currentStep; }
    // The axis found for a function, -1 for none.
    int functionAxis(Joystick::AxisFunction_t function) const { return _functionAxisMapping[function]; }

    Q_INVOKABLE void cancelButtonClicked();
    Q_INVOKABLE void skipButtonClicked();
    Q_INVOKABLE void nextButtonClicked();
    Q_INVOKABLE void start();
    Q_INVOKABLE void setDeadbandValue(int axis, int value);

signals:
    void axisValueChanged(int axis, int value);
    void axisDeadbandChanged(int axis, int value);
    void rollAxisMappedChanged(bool mapped);
    void pitchAxisMappedChanged(bool mapped);
    void yawAxisMappedChanged(bool mapped);
    void throttleAxisMappedChanged(bool mapped);
    void rollAxisReversedChanged(bool reversed);
    void pitchAxisReversedChanged(bool reversed);
    void yawAxisReversedChanged(bool reversed);
    void throttleAxisReversedChanged(bool reversed);
    void deadbandToggled(bool value);
    void transmitterModeChanged(int mode);
    void calibratingChanged();
    void nextEnabledChanged();
    void skipEnabledChanged();
    void stickPositionsChanged();
    void statusTextChanged();
    void nextButtonMessageBoxDisplayed();

public slots:
    void _activeJoystickChanged(Joystick* joystick);
    void _axisValueChanged(int axis, int value);
    void _axisDeadbandChanged(int axis, int value);

private:
    // Stick picture: left stick x, y, right stick x, y as fractions of the picture.
    struct StickPositions {
        qreal leftX, leftY, rightX, rightY;
        QList<qreal> toList() const { return { leftX, leftY, rightX, rightY }; }
    };
    enum Picture {
        pictureCentered, pictureThrottleUp, pictureThrottleDown, pictureYawLeft, pictureYawRight,
        pictureRollLeft, pictureRollRight, picturePitchUp, picturePitchDown, pictureCount
    };

    using InputFn = void (JoystickConfigController::*)(Joystick::AxisFunction_t function, int axis, int value);
    using ButtonFn = void (JoystickConfigController::*)();
    struct Step {
        Joystick::AxisFunction_t function;
        const char*              instructions;
        Picture                  picture;
        InputFn                  input;
        ButtonFn                 next;
        ButtonFn                 skip;
    };
    static const Step _steps[];
    static const int  _stepCount;

    struct AxisInfo {
        Joystick::AxisFunction_t function = Joystick::maxFunction;
        bool reversed = false;
        int  axisMin  = 0;
        int  axisMax  = 0;
        int  axisTrim = 0;
        int  deadband = 0;
    };

    bool _mapped(Joystick::AxisFunction_t function) const { return _functionAxisMapping[function] != -1; }
    bool _reversed(Joystick::AxisFunction_t function) const;
    bool _validAxis(int axis) const;

    void _updateStickPositionTables();
    void _setInternalCalibrationValuesFromSettings();
    void _announceAxisMapping();
    void _resetAxisInfo();
    void _enterStep();
    void _advanceStep();
    void _endCalibration();
    void _calSaveCurrentValues();
    bool _stickSettleComplete(int axis, int value);
    void _startStickDetect(int axis, int value);
    void _setStickPicture(Picture picture);

    // Step handlers.
    void _captureDeadband(Joystick::AxisFunction_t function, int axis, int value);
    void _inputStickDetect(Joystick::AxisFunction_t function, int axis, int value);
    void _inputStickMin(Joystick::AxisFunction_t function, int axis, int value);
    void _inputCenterWait(Joystick::AxisFunction_t function, int axis, int value);
    void _saveAllTrims();
    void _validateCalibration();

    Joystick*          _activeJoystick = nullptr;
    int                _transmitterMode = initialTransmitterMode;
    int                _currentStep = -1;
    StickPositions     _stickPictures[pictureCount] = {};
    QList<qreal>       _currentStickPositions;
    int                _functionAxisMapping[Joystick::maxFunction];
    int                _axisCount = 0;
    QVector<AxisInfo>  _axisInfo;
    QVector<int>       _axisValueSave;
    QVector<int>       _axisRawValue;
    int                _stickDetectAxis = -1;
    int                _stickDetectInitialValue = 0;
    int                _stickDetectValue = 0;
    bool               _stickDetectSettleStarted = false;
    QElapsedTimer      _stickDetectSettleTimer;
    QString            _statusText;
    JoystickManager*   _joystickManager = nullptr;
};
