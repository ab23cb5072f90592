/*
 * Presents one calibration at a time to a QML page as bindable state. The page hands over its
 * items, then calls an invokable to start, advance or cancel a run, and _activeCalType holds which
 * run is on. Vehicle texts, MAVLink messages and command results come in through the private
 * slots, as does the end of a station-side compass run. Their effects are kept in per-compass
 * arrays and a table of flags per vehicle side, which the inline getters read. QML re-reads a
 * value only when its NOTIFY signal is emitted, so a change to this state has to be followed by
 * the matching signal.
 */
#pragma once

#include "APMCompassCal.h"
#include "FactPanelController.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>

#include <cstdint>

class APMSensorsComponent;
class LinkInterface;

Q_DECLARE_LOGGING_CATEGORY(APMSensorsComponentControllerLog)
Q_DECLARE_LOGGING_CATEGORY(APMSensorsComponentControllerVerboseLog)

// Runs the calibrations of the ArduPilot sensors page: accelerometer (the
// vehicle asks for each of six positions), onboard compass (progress and
// reports per compass), gyro, level horizon, pressure and compass-motor
// interference, all started with MAV_CMD_PREFLIGHT_CALIBRATION or the
// magnetometer commands and followed through the vehicle's messages and
// texts. A vehicle that refuses onboard compass calibration is calibrated by
// the station (APMCompassCal), with the same running state, Cancel button and
// completion. Drives the page's items it is handed. GUI thread only.
class APMSensorsComponentController : public FactPanelController
{
    Q_OBJECT

    Q_PROPERTY(QQuickItem* statusLog                  MEMBER _statusLog)
    Q_PROPERTY(QQuickItem* progressBar                MEMBER _progressBar)
    Q_PROPERTY(QQuickItem* nextButton                 MEMBER _nextButton)
    Q_PROPERTY(QQuickItem* cancelButton               MEMBER _cancelButton)
    Q_PROPERTY(QQuickItem* orientationCalAreaHelpText MEMBER _orientationCalAreaHelpText)

    Q_PROPERTY(bool compassSetupNeeded READ compassSetupNeeded NOTIFY setupNeededChanged)
    Q_PROPERTY(bool accelSetupNeeded   READ accelSetupNeeded   NOTIFY setupNeededChanged)

    Q_PROPERTY(bool showOrientationCalArea READ showOrientationCalArea NOTIFY showOrientationCalAreaChanged)

    Q_PROPERTY(bool orientationCalDownSideDone READ orientationCalDownSideDone NOTIFY orientationCalSidesDoneChanged)
    Q_PROPERTY(bool orientationCalUpsideDownSideDone READ orientationCalUpsideDownSideDone NOTIFY orientationCalSidesDoneChanged)
    Q_PROPERTY(bool orientationCalLeftSideDone READ orientationCalLeftSideDone NOTIFY orientationCalSidesDoneChanged)
    Q_PROPERTY(bool orientationCalRightSideDone READ orientationCalRightSideDone NOTIFY orientationCalSidesDoneChanged)
    Q_PROPERTY(bool orientationCalNoseDownSideDone READ orientationCalNoseDownSideDone NOTIFY orientationCalSidesDoneChanged)
    Q_PROPERTY(bool orientationCalTailDownSideDone READ orientationCalTailDownSideDone NOTIFY orientationCalSidesDoneChanged)

    Q_PROPERTY(bool orientationCalDownSideVisible READ orientationCalDownSideVisible NOTIFY orientationCalSidesVisibleChanged)
    Q_PROPERTY(bool orientationCalUpsideDownSideVisible READ orientationCalUpsideDownSideVisible NOTIFY orientationCalSidesVisibleChanged)
    Q_PROPERTY(bool orientationCalLeftSideVisible READ orientationCalLeftSideVisible NOTIFY orientationCalSidesVisibleChanged)
    Q_PROPERTY(bool orientationCalRightSideVisible READ orientationCalRightSideVisible NOTIFY orientationCalSidesVisibleChanged)
    Q_PROPERTY(bool orientationCalNoseDownSideVisible READ orientationCalNoseDownSideVisible NOTIFY orientationCalSidesVisibleChanged)
    Q_PROPERTY(bool orientationCalTailDownSideVisible READ orientationCalTailDownSideVisible NOTIFY orientationCalSidesVisibleChanged)

    Q_PROPERTY(bool orientationCalDownSideInProgress READ orientationCalDownSideInProgress NOTIFY orientationCalSidesInProgressChanged)
    Q_PROPERTY(bool orientationCalUpsideDownSideInProgress READ orientationCalUpsideDownSideInProgress NOTIFY orientationCalSidesInProgressChanged)
    Q_PROPERTY(bool orientationCalLeftSideInProgress READ orientationCalLeftSideInProgress NOTIFY orientationCalSidesInProgressChanged)
    Q_PROPERTY(bool orientationCalRightSideInProgress READ orientationCalRightSideInProgress NOTIFY orientationCalSidesInProgressChanged)
    Q_PROPERTY(bool orientationCalNoseDownSideInProgress READ orientationCalNoseDownSideInProgress NOTIFY orientationCalSidesInProgressChanged)
    Q_PROPERTY(bool orientationCalTailDownSideInProgress READ orientationCalTailDownSideInProgress NOTIFY orientationCalSidesInProgressChanged)

    Q_PROPERTY(bool orientationCalDownSideRotate READ orientationCalDownSideRotate NOTIFY orientationCalSidesRotateChanged)
    Q_PROPERTY(bool orientationCalUpsideDownSideRotate READ orientationCalUpsideDownSideRotate NOTIFY orientationCalSidesRotateChanged)
    Q_PROPERTY(bool orientationCalLeftSideRotate READ orientationCalLeftSideRotate NOTIFY orientationCalSidesRotateChanged)
    Q_PROPERTY(bool orientationCalRightSideRotate READ orientationCalRightSideRotate NOTIFY orientationCalSidesRotateChanged)
    Q_PROPERTY(bool orientationCalNoseDownSideRotate READ orientationCalNoseDownSideRotate NOTIFY orientationCalSidesRotateChanged)
    Q_PROPERTY(bool orientationCalTailDownSideRotate READ orientationCalTailDownSideRotate NOTIFY orientationCalSidesRotateChanged)

    Q_PROPERTY(bool waitingForCancel READ waitingForCancel NOTIFY waitingForCancelChanged)

    Q_PROPERTY(bool   compass1CalSucceeded READ compass1CalSucceeded NOTIFY compass1CalSucceededChanged)
    Q_PROPERTY(bool   compass2CalSucceeded READ compass2CalSucceeded NOTIFY compass2CalSucceededChanged)
    Q_PROPERTY(bool   compass3CalSucceeded READ compass3CalSucceeded NOTIFY compass3CalSucceededChanged)
    Q_PROPERTY(double compass1CalFitness   READ compass1CalFitness   NOTIFY compass1CalFitnessChanged)
    Q_PROPERTY(double compass2CalFitness   READ compass2CalFitness   NOTIFY compass2CalFitnessChanged)
    Q_PROPERTY(double compass3CalFitness   READ compass3CalFitness   NOTIFY compass3CalFitnessChanged)

public:
    // The numbering starts at 0, so CalTypeAccel is 0 and the idle value CalTypeNone is 7. A
    // zeroed or defaulted integer therefore means an accelerometer run, not "nothing running";
    // compare with CalTypeNone instead of testing for zero.
    enum CalType_t {
        CalTypeAccel,
        CalTypeGyro,
        CalTypeOnboardCompass,
        CalTypeOffboardCompass,
        CalTypeLevelHorizon,
        CalTypeCompassMot,
        CalTypePressure,
        CalTypeNone,
    };
    // Registers the names with the meta-object system, so that QML can compare the argument of
    // calibrationComplete by name instead of by number.
    Q_ENUM(CalType_t)

    // How long a cancelled vehicle calibration waits for the vehicle's closing
    // answer before the page ends it itself (ArduPilot never ends a waiting
    // accelerometer calibration on a cancel).
    static constexpr int defaultCancelWaitMsecs = 15000;

    // ArduPilot's MAV_CMD_ACCELCAL_VEHICLE_POS positions.
    static constexpr int accelCalPositionSuccess = 16777215;
    // One above the success value and still distinct from it when carried in a float command
    // parameter: a 32-bit float represents each integer up to 16777216 exactly.
    static constexpr int accelCalPositionFailed  = 16777216;

    explicit APMSensorsComponentController(QObject* parent = nullptr);
    ~APMSensorsComponentController() override;

    // The start methods return nothing, so a caller cannot learn from the call itself whether the
    // run began; that shows only through the signals, the properties and the page's items.
    Q_INVOKABLE void calibrateCompass();
    Q_INVOKABLE void calibrateAccel();
    Q_INVOKABLE void calibrateGyro();
    Q_INVOKABLE void calibrateMotorInterference();
    Q_INVOKABLE void levelHorizon();
    Q_INVOKABLE void calibratePressure();
    Q_INVOKABLE void cancelCalibration();
    Q_INVOKABLE void nextClicked();
    Q_INVOKABLE bool usingUDPLink();

    // Answered by the page's component; without one, by the same tests on
    // the vehicle's parameters.
    bool compassSetupNeeded() const;
    // Shares setupNeededChanged with compassSetupNeeded, so one emission makes QML ask both
    // questions again.
    bool accelSetupNeeded() const;

    bool showOrientationCalArea() const { return _showOrientationCalArea; }
    bool waitingForCancel() const       { return _waitingForCancel; }
    // Names count compasses from 1 and the arrays from 0: compass 1 is index 0 and compass 3 is
    // index 2. A compass number taken from a message has to be checked against 0 to 2 before it is
    // used as an index.
    bool compass1CalSucceeded() const   { return _compassSucceeded[0]; }
    bool compass2CalSucceeded() const   { return _compassSucceeded[1]; }
    bool compass3CalSucceeded() const   { return _compassSucceeded[2]; }
    // Widens the stored float to double, so a fitness stored as 0.1 reads as about 0.10000000149.
    // Compare with a tolerance, not for equality.
    double compass1CalFitness() const   { return _compassFitness[0]; }
    double compass2CalFitness() const   { return _compassFitness[1]; }
    double compass3CalFitness() const   { return _compassFitness[2]; }

    // Reachable from C++ only, as it is neither a property nor invokable.
    CalType_t activeCalType() const { return _activeCalType; }
    // Changing the interval of a running QTimer starts its wait over, so calling this during a
    // cancel gives the vehicle the full new time again. With 0 the timeout comes on the next pass
    // of the event loop.
    void setCancelWaitMsecs(int msecs) { _cancelWaitTimer.setInterval(msecs); }
    // The station-side calibration, for its pacing in tests.
    APMCompassCal& compassCal() { return _compassCal; }

    // This and the getters below read one flag of one row in _side. Adding a side takes a new Side
    // value plus four getters and four properties.
    bool orientationCalDownSideDone() const { return _side[Down].done; }
    bool orientationCalUpsideDownSideDone() const { return _side[UpsideDown].done; }
    bool orientationCalLeftSideDone() const { return _side[Left].done; }
    bool orientationCalRightSideDone() const { return _side[Right].done; }
    bool orientationCalNoseDownSideDone() const { return _side[NoseDown].done; }
    bool orientationCalTailDownSideDone() const { return _side[TailDown].done; }
    bool orientationCalDownSideVisible() const { return _side[Down].visible; }
    bool orientationCalUpsideDownSideVisible() const { return _side[UpsideDown].visible; }
    bool orientationCalLeftSideVisible() const { return _side[Left].visible; }
    bool orientationCalRightSideVisible() const { return _side[Right].visible; }
    bool orientationCalNoseDownSideVisible() const { return _side[NoseDown].visible; }
    bool orientationCalTailDownSideVisible() const { return _side[TailDown].visible; }
    bool orientationCalDownSideInProgress() const { return _side[Down].inProgress; }
    bool orientationCalUpsideDownSideInProgress() const { return _side[UpsideDown].inProgress; }
    bool orientationCalLeftSideInProgress() const { return _side[Left].inProgress; }
    bool orientationCalRightSideInProgress() const { return _side[Right].inProgress; }
    bool orientationCalNoseDownSideInProgress() const { return _side[NoseDown].inProgress; }
    bool orientationCalTailDownSideInProgress() const { return _side[TailDown].inProgress; }
    bool orientationCalDownSideRotate() const { return _side[Down].rotate; }
    bool orientationCalUpsideDownSideRotate() const { return _side[UpsideDown].rotate; }
    bool orientationCalLeftSideRotate() const { return _side[Left].rotate; }
    bool orientationCalRightSideRotate() const { return _side[Right].rotate; }
    bool orientationCalNoseDownSideRotate() const { return _side[NoseDown].rotate; }
    bool orientationCalTailDownSideRotate() const { return _side[TailDown].rotate; }
signals:
    void showGyroCalAreaChanged();
    void showOrientationCalAreaChanged();
    // One signal serves the same flag on all six sides. After _side[Left].done changes, a single
    // emission makes QML re-read all six done properties, five of which return what they did
    // before.
    void orientationCalSidesDoneChanged();
    void orientationCalSidesVisibleChanged();
    void orientationCalSidesInProgressChanged();
    void orientationCalSidesRotateChanged();
    void resetStatusTextArea();
    void waitingForCancelChanged();
    void setupNeededChanged();
    // The parameter type is written with its class because moc records the name as spelled, and
    // string-based connections and QML look the type up by that name.
    void calibrationComplete(APMSensorsComponentController::CalType_t calType);
    // A NOTIFY signal may carry one argument, which must be the property's new value; emit it
    // after the array entry is updated so that the argument and the getter agree.
    void compass1CalSucceededChanged(bool compass1CalSucceeded);
    void compass2CalSucceededChanged(bool compass2CalSucceeded);
    void compass3CalSucceededChanged(bool compass3CalSucceeded);
    void compass1CalFitnessChanged(double compass1CalFitness);
    void compass2CalFitnessChanged(double compass2CalFitness);
    void compass3CalFitnessChanged(double compass3CalFitness);
    void setAllCalButtonsEnabled(bool enabled);

private slots:
    void _handleUASTextMessage(int uasId, int compId, int severity, QString text);
    // Takes its own copy of the message; the _handle methods for positions, progress and reports
    // take it by const reference and need it only for the length of the call.
    void _mavlinkMessageReceived(LinkInterface* link, mavlink_message_t message);
    // The command argument tells which request is being answered, so it has to be matched before a
    // result is taken as the answer to the calibration.
    void _mavCommandResult(int vehicleId, int component, int command, int result, int failureCode);
    void _offboardCompassEnded(int result);
    // Ends a cancel the vehicle has not answered. The timer has to be stopped when the answer does
    // come: with a 15 s wait, an answer after 2 s and a new run begun at 5 s, a timer left running
    // would fire 10 s into that new run.
    void _cancelWaitTimeout();

private:
    // Internal to the controller: calibrationComplete carries the calibration type but not the
    // outcome.
    enum CalibrationOutcome { Success, SuccessShowLog, Failed, Cancelled };
    // Indexes _side, and SideCount (6) is its size, so a new side goes before SideCount. These are
    // not MAVLink's position numbers, which begin at 1 with level, put left at 2 and end with back
    // at 6. Subtracting 1 would turn left into UpsideDown, so positions need an explicit mapping.
    enum Side { Down, UpsideDown, Left, Right, NoseDown, TailDown, SideCount };
    // The initialisers make a fresh SideFlags all false, so assigning SideFlags{} clears a side.
    struct SideFlags {
        bool done       = false;
        bool visible    = false;
        bool inProgress = false;
        bool rotate     = false;
    };

    // True (and the operator told) when the vehicle is armed.
    bool _refuseWhileArmed();
    void _beginLoggedCalibration();
    void _finishCalibration(CalibrationOutcome outcome);
    // Touches all four flag groups, and each group has its own changed signal to be emitted before
    // the page shows the reset.
    void _resetSideStates();
    void _refreshSensorParams();
    void _appendToStatusLog(const QString& text);
    void _handleAccelCalPosition(const mavlink_message_t& message);
    void _handleMagCalProgress(const mavlink_message_t& message);
    void _handleMagCalReport(const mavlink_message_t& message);
    void _restoreCompassFitnessParam();
    // Takes two type numbers because they belong to different schemes: calType is this class's own
    // enum, while vehicleCalType is a plain integer meant for the vehicle. They are not
    // interchangeable.
    void _startVehicleCalibration(CalType_t calType, int vehicleCalType, const QStringList& texts);
    // A call with false needs a later call with true on each way out, including cancel and
    // timeout, or the setting outlasts the calibration.
    void _setCommunicationLostEnabled(bool enabled);
    // Qt delivers a signal once per connection, so two calls with true and no false between them
    // would handle each message twice unless the connection is made unique.
    void _connectMessages(bool connectIt);
    void _connectTexts(bool connectIt);
    void _setShowOrientationCalArea(bool show);
    void _setWaitingForCancel(bool waiting);
    // QObject::setProperty does not reject an unknown name but creates a dynamic property, so a
    // misspelt name changes nothing on the page and raises no error.
    static void _setItemProperty(QQuickItem* item, const char* name, const QVariant& value);

    // Held by value, so the reference from compassCal() is valid only as long as the controller.
    APMCompassCal                 _compassCal;
    // Becomes null by itself when the component is destroyed, which is when the setup questions
    // fall back to the vehicle's parameters.
    QPointer<APMSensorsComponent> _sensorsComponent;

    // Null until the page assigns them through the MEMBER properties. Unlike the QPointer above,
    // these raw pointers are not cleared when an item is destroyed, so the items must stay alive
    // while a calibration can still write to them.
    QQuickItem* _statusLog                  = nullptr;
    QQuickItem* _progressBar                = nullptr;
    QQuickItem* _nextButton                 = nullptr;
    QQuickItem* _cancelButton               = nullptr;
    QQuickItem* _orientationCalAreaHelpText = nullptr;

    bool      _showOrientationCalArea = false;
    CalType_t _activeCalType          = CalTypeNone;
    uint8_t   _compassProgress[3]     = { 0, 0, 0 };
    // Kept apart from _compassSucceeded because false there has two meanings: with this flag false
    // no report has come yet, with it true the compass has reported a failure.
    bool      _compassReportDone[3]   = { false, false, false };
    bool      _compassSucceeded[3]    = { false, false, false };
    float     _compassFitness[3]      = { 0, 0, 0 };
    SideFlags _side[SideCount];
    bool      _waitingForCancel       = false;
    // A separate flag is needed because 0 in _savedCompassFitness is also its initial value and
    // cannot show whether anything was saved.
    bool      _fitnessRestorePending  = false;
    float     _savedCompassFitness    = 0;
    bool      _probePending           = false;
    QTimer    _cancelWaitTimer;
};
