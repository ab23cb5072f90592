/*
 * Keeps the editable state of a tuning page between the vehicle's parameters and the page's
 * controls. Values enter through _load() and the get_ methods that read parameters, are changed by
 * the setters, and leave only through saveParameter(), escCalibrate() and escCalibCancel().
 * Setters merely store and signal, so an edit has no effect on the vehicle until one of those
 * calls. During a save _watched, _expected, _watchedFacts and _saveTimer share the bookkeeping,
 * which _writeConfirmed() closes on success and _saveTimeout() on failure.
 */
#pragma once

#include "MorvikTuningFormulas.h"

#include "FactPanelController.h"

#include <QHash>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QTimer>

class Fact;

// The multirotor tuning page of the vendor's flight controller. Created by
// the page, bound to the vehicle FactPanelController chose then. It copies
// the vehicle's parameters into plain properties once, lets the page edit
// them, and writes one section at a time (0 battery, 1 ESC, 2 return,
// 3 sensitivity, 4 flight control), the gains derived from the sensitivities
// with the vendor's formulas. A save writes only values that differ, waits
// for the vehicle to echo each, and keeps the page's six save buttons
// disabled meanwhile; the outcome is spoken. GUI thread only.
class MorvikTuningComponentController : public FactPanelController
{
    Q_OBJECT
    Q_PROPERTY(QQuickItem* batteryDividerButton     READ batteryDividerButton     WRITE setBatteryDividerButton     NOTIFY batteryDividerButtonChanged)
    Q_PROPERTY(QQuickItem* batterySaveButton        READ batterySaveButton        WRITE setBatterySaveButton        NOTIFY batterySaveButtonChanged)
    Q_PROPERTY(QQuickItem* escCalibrateStatusLog    READ escCalibrateStatusLog    WRITE setEscCalibrateStatusLog    NOTIFY escCalibrateStatusLogChanged)
    Q_PROPERTY(QQuickItem* escCalibrateButton       READ escCalibrateButton       WRITE setEscCalibrateButton       NOTIFY escCalibrateButtonChanged)
    Q_PROPERTY(QQuickItem* escCalibrateCancelButton READ escCalibrateCancelButton WRITE setEscCalibrateCancelButton NOTIFY escCalibrateCancelButtonChanged)
    Q_PROPERTY(QQuickItem* escSaveButton            READ escSaveButton            WRITE setEscSaveButton            NOTIFY escSaveButtonChanged)
    Q_PROPERTY(QQuickItem* returnSaveButton         READ returnSaveButton         WRITE setReturnSaveButton         NOTIFY returnSaveButtonChanged)
    Q_PROPERTY(QQuickItem* senseSaveButton          READ senseSaveButton          WRITE setSenseSaveButton          NOTIFY senseSaveButtonChanged)
    Q_PROPERTY(QQuickItem* flightControlSaveButton  READ flightControlSaveButton  WRITE setFlightControlSaveButton  NOTIFY flightControlSaveButtonChanged)

    Q_PROPERTY(QStringList batteryTypeList READ batteryTypeList CONSTANT)
    Q_PROPERTY(int    batteryType         READ batteryType         WRITE setBatteryType         NOTIFY batteryTypeChanged)
    Q_PROPERTY(int    batteryCells        READ batteryCells        WRITE setBatteryCells        NOTIFY batteryCellsChanged)
    Q_PROPERTY(double baterryVoltage      READ baterryVoltage      NOTIFY baterryVoltageChanged)
    Q_PROPERTY(double baterryCurrent      READ baterryCurrent      NOTIFY baterryCurrentChanged)
    Q_PROPERTY(double vehicleVoltage      READ vehicleVoltage      WRITE setVehicleVoltage      NOTIFY vehicleVoltageChanged)
    Q_PROPERTY(double vehicleCurrent      READ vehicleCurrent      WRITE setVehicleCurrent      NOTIFY vehicleCurrentChanged)
    Q_PROPERTY(double voltageDivider      READ voltageDivider      WRITE setVoltageDivider      NOTIFY voltageDividerChanged)
    Q_PROPERTY(double currentDivider      READ currentDivider      WRITE setCurrentDivider      NOTIFY currentDividerChanged)
    Q_PROPERTY(double escCalibrateTime    READ escCalibrateTime    WRITE setEscCalibrateTime    NOTIFY escCalibrateTimeChanged)
    Q_PROPERTY(double startThrottle       READ startThrottle       WRITE setStartThrottle       NOTIFY startThrottleChanged)
    Q_PROPERTY(double fullThrottleRatio   READ fullThrottleRatio   WRITE setFullThrottleRatio   NOTIFY fullThrottleRatioChanged)
    Q_PROPERTY(double escNonLinearRatio   READ escNonLinearRatio   WRITE setEscNonLinearRatio   NOTIFY escNonLinearRatioChanged)
    Q_PROPERTY(double ac_roll_b           READ ac_roll_b           WRITE setAc_roll_b           NOTIFY acRollbChanged)
    Q_PROPERTY(double ac_Pitch_b          READ ac_Pitch_b          WRITE setAc_Pitch_b          NOTIFY acPitchbChanged)
    Q_PROPERTY(double ac_Yaw_b            READ ac_Yaw_b            WRITE setAc_Yaw_b            NOTIFY acYawbChanged)
    Q_PROPERTY(double ac_T                READ ac_T                WRITE setAc_T                NOTIFY acTChanged)
    Q_PROPERTY(double acPRSense           READ acPRSense           WRITE setAcPRSense           NOTIFY sensePitchRollChanged)
    Q_PROPERTY(double acYawSense          READ acYawSense          WRITE setAcYawSense          NOTIFY senseYawChanged)
    Q_PROPERTY(double senseHeight         READ senseHeight         WRITE setSenseHeight         NOTIFY senseHeightChanged)
    Q_PROPERTY(double acMaxLeanAngle      READ acMaxLeanAngle      WRITE setAcMaxLeanAngle      NOTIFY maxLeanAngleChanged)
    Q_PROPERTY(double acBeta              READ acBeta              WRITE setAcBeta              NOTIFY acBetaChanged)
    Q_PROPERTY(double acPitchRollFeedback READ acPitchRollFeedback WRITE setAcPitchRollFeedback NOTIFY sensePitchRollFeedbackChangd)
    Q_PROPERTY(double pcMaxAccXY          READ pcMaxAccXY          WRITE setPcMaxAccXY          NOTIFY pcMaxAccXYChanged)
    Q_PROPERTY(double pcMaxVelXY          READ pcMaxVelXY          WRITE setPcMaxVelXY          NOTIFY pcMaxVelXYChanged)
    Q_PROPERTY(double pcMaxVelUp          READ pcMaxVelUp          WRITE setPcMaxVelUp          NOTIFY pcMaxVelUpChanged)
    Q_PROPERTY(double pcMaxVelDn          READ pcMaxVelDn          WRITE setPcMaxVelDn          NOTIFY pcMaxVelDnChanged)
    Q_PROPERTY(double alarmVoltage        READ alarmVoltage        WRITE setAlarmVoltage        NOTIFY alarmVoltageChangd)
    Q_PROPERTY(double landVoltage         READ landVoltage         WRITE setLandVoltage         NOTIFY landVoltageChangd)
    Q_PROPERTY(double returnVoltage       READ returnVoltage       WRITE setReturnVoltage       NOTIFY returnVoltageChangd)
    Q_PROPERTY(double returnSpeed         READ returnSpeed         WRITE setReturnSpeed         NOTIFY returnSpeedChangd)
    Q_PROPERTY(double returnRange         READ returnRange         WRITE setReturnRange         NOTIFY returnRangeChangd)
    Q_PROPERTY(double returnHeight        READ returnHeight        WRITE setReturnHeight        NOTIFY returnHeightChangd)
    Q_PROPERTY(double returnVelLast       READ returnVelLast       WRITE setReturnVelLast       NOTIFY returnVelLastChangd)
    Q_PROPERTY(int    languageID          READ languageID          NOTIFY languageIDChanged)

public:
    // The value of "Init_CalibESC" by which the flight controller is asked to
    // calibrate the ESCs at its next power-on; any other value means not armed.
    static constexpr int escCalibrationArmed = MorvikTuningFormulas::escCalibrationArmed;
    // A save waits 150 ms per write, between these bounds.
    static constexpr int saveWaitPerWriteMsecs = 150;
    // The floor for small saves: up to six writes come to 900 ms or less and still wait this long.
    static constexpr int saveWaitMinMsecs      = 1000;
    // Reached from 17 writes on, since 17 * 150 = 2550; sixteen still get their full 2400.
    static constexpr int saveWaitMaxMsecs      = 2500;
    // A value closer than this to the vehicle's is not written.
    static constexpr double writeTolerance     = 0.001;

    // Loads at once, so the vehicle's parameters have to be there already when the page creates
    // the object; what is missing then stays 0.
    explicit MorvikTuningComponentController(QObject* parent = nullptr);
    // Ends a running save without speaking an outcome or enabling the buttons again.
    ~MorvikTuningComponentController() override;

    // Corrects voltageDivider from the voltage entered in vehicleVoltage and the reported
    // baterryVoltage. Changes the property only; saveParameter(0) writes it.
    Q_INVOKABLE void caculateDivider();
    // Cell count and chemistry from "Bat_STVoltage": the chemistry table's
    // index, or -1 when none matches.
    Q_INVOKABLE int  get_batteryType();
    // Returns without waiting for the vehicle's answers. A second call while a save is waiting
    // gives up the earlier one's confirmations, not its writes, which have already been handed
    // over. Both battery buttons must have been set first.
    Q_INVOKABLE void saveParameter(int fun);
    // Writes the calibration time along with the arming value, so the page's current time is used
    // even without saveParameter(1).
    Q_INVOKABLE void escCalibrate();
    // Disarms by writing 0 and leaves the time parameter as it is.
    Q_INVOKABLE void escCalibCancel();
    // Sensitivities from the vehicle; true when its gains follow them.
    Q_INVOKABLE bool get_PR_sense_from_parameters();
    Q_INVOKABLE bool get_Yaw_sense_from_parameters();
    // Infers the sensitivity from a gain, PC_Z_TD4P3, because a save stores no number of its own
    // for it.
    Q_INVOKABLE bool get_Height_sense_from_parameters();
    // Infers the feedback from AC_Pitch_P3; the roll gains are compared but not used as the
    // source.
    Q_INVOKABLE bool get_PR_feedback_sense_from_parameters();

    // The items are not owned here. Each getter returns null until its item is set, and again once
    // the item is destroyed, as QPointer clears itself.
    QQuickItem* batteryDividerButton() const     { return _batteryDividerButton; }
    QQuickItem* batterySaveButton() const        { return _batterySaveButton; }
    QQuickItem* escCalibrateStatusLog() const    { return _escCalibrateStatusLog; }
    QQuickItem* escCalibrateButton() const       { return _escCalibrateButton; }
    QQuickItem* escCalibrateCancelButton() const { return _escCalibrateCancelButton; }
    QQuickItem* escSaveButton() const            { return _escSaveButton; }
    QQuickItem* returnSaveButton() const         { return _returnSaveButton; }
    QQuickItem* senseSaveButton() const          { return _senseSaveButton; }
    QQuickItem* flightControlSaveButton() const  { return _flightControlSaveButton; }
    // Of the nine items only the six save buttons are enabled and disabled from here; the other
    // three are held for the page.
    void setBatteryDividerButton(QQuickItem* item);
    void setBatterySaveButton(QQuickItem* item);
    void setEscCalibrateStatusLog(QQuickItem* item);
    void setEscCalibrateButton(QQuickItem* item);
    void setEscCalibrateCancelButton(QQuickItem* item);
    void setEscSaveButton(QQuickItem* item);
    void setReturnSaveButton(QQuickItem* item);
    void setSenseSaveButton(QQuickItem* item);
    void setFlightControlSaveButton(QQuickItem* item);

    // Filled in the constructor and not changed afterwards, which the CONSTANT property relies on.
    QStringList batteryTypeList() const { return _batteryTypeList; }
    // Position in batteryTypeList, one more than the index get_batteryType() returns: the first
    // table is 1 here and 0 there.
    int    batteryType() const          { return _batteryType; }
    // Worked out from the storage voltage at the start, then whatever the page sets; it chooses
    // the table record a battery save writes.
    int    batteryCells() const         { return _batteryCells; }
    // The last voltage signalled by the vehicle, 0 until the first one arrives.
    double baterryVoltage() const       { return _baterryVoltage; }
    double baterryCurrent() const       { return _baterryCurrent; }
    // Set by the page, not reported by the vehicle: caculateDivider() compares it with
    // baterryVoltage and ignores it at 5 or below.
    double vehicleVoltage() const       { return _vehicleVoltage; }
    double vehicleCurrent() const       { return _vehicleCurrent; }
    double voltageDivider() const       { return _voltageDivider; }
    double currentDivider() const       { return _currentDivider; }
    double escCalibrateTime() const     { return _escCalibrateTime; }
    double startThrottle() const        { return _startThrottle; }
    double fullThrottleRatio() const    { return _fullThrottleRatio; }
    double escNonLinearRatio() const    { return _escNonLinearRatio; }
    double ac_roll_b() const            { return _acRollB; }
    double ac_Pitch_b() const           { return _acPitchB; }
    double ac_Yaw_b() const             { return _acYawB; }
    double ac_T() const                 { return _acT; }
    double acPRSense() const            { return _acPRSense; }
    double acYawSense() const           { return _acYawSense; }
    double senseHeight() const          { return _senseHeight; }
    double acMaxLeanAngle() const       { return _acMaxLeanAngle; }
    double acBeta() const               { return _acBeta; }
    double acPitchRollFeedback() const  { return _acPitchRollFeedback; }
    double pcMaxAccXY() const           { return _pcMaxAccXY; }
    double pcMaxVelXY() const           { return _pcMaxVelXY; }
    double pcMaxVelUp() const           { return _pcMaxVelUp; }
    double pcMaxVelDn() const           { return _pcMaxVelDn; }
    double alarmVoltage() const         { return _alarmVoltage; }
    double landVoltage() const          { return _landVoltage; }
    double returnVoltage() const        { return _returnVoltage; }
    double returnSpeed() const          { return _returnSpeed; }
    double returnRange() const          { return _returnRange; }
    double returnHeight() const         { return _returnHeight; }
    double returnVelLast() const        { return _returnVelLast; }
    int    languageID() const           { return _languageID; }
    // Stored without a range check. saveParameter(0) leaves the chemistry out for values below 1
    // or above the number of tables.
    void setBatteryType(int value);
    // A count of 1 or less keeps the chemistry out of a battery save.
    void setBatteryCells(int value);
    void setVehicleVoltage(double value);
    void setVehicleCurrent(double value);
    void setVoltageDivider(double value);
    void setCurrentDivider(double value);
    // Used twice: as part of section 1 and by escCalibrate().
    void setEscCalibrateTime(double value);
    void setStartThrottle(double value);
    void setFullThrottleRatio(double value);
    void setEscNonLinearRatio(double value);
    void setAc_roll_b(double value);
    void setAc_Pitch_b(double value);
    void setAc_Yaw_b(double value);
    void setAc_T(double value);
    // Stores the number only. Its gains are computed when saveParameter(3) runs, so the page may
    // set it as often as it likes.
    void setAcPRSense(double value);
    void setAcYawSense(double value);
    void setSenseHeight(double value);
    void setAcMaxLeanAngle(double value);
    void setAcBeta(double value);
    // Belongs to section 4, unlike the three sensitivities above, which section 3 writes.
    void setAcPitchRollFeedback(double value);
    // This limit and the three velocity limits that follow are saved with the sensitivities in
    // section 3.
    void setPcMaxAccXY(double value);
    // Goes to PC_maxVelXY and PC_maxAutoVelXY alike; the up and down limits are doubled in the
    // same way.
    void setPcMaxVelXY(double value);
    void setPcMaxVelUp(double value);
    void setPcMaxVelDn(double value);
    void setAlarmVoltage(double value);
    void setLandVoltage(double value);
    void setReturnVoltage(double value);
    void setReturnSpeed(double value);
    void setReturnRange(double value);
    void setReturnHeight(double value);
    // Saved with section 2, though its parameter PC_LandVel does not carry the Sf_ prefix of the
    // others.
    void setReturnVelLast(double value);

    // Whether "Init_CalibESC" holds the arming number.
    bool escCalibrationArmedFlag() const { return _escCalibrateArmed; }
    // The names still waiting for the vehicle's echo, and the save's time-out.
    QStringList watchedParameters() const { return _watched; }
    // Still owned by the controller, so the caller must not delete it.
    QTimer*     saveTimer()               { return &_saveTimer; }

signals:
    // The spelling of each signal has to match its NOTIFY entry above, as moc resolves it by name;
    // bindings in the page depend on it for updates.
    void batteryDividerButtonChanged();
    void batterySaveButtonChanged();
    void baterryVoltageChanged();
    void baterryCurrentChanged();
    void vehicleVoltageChanged();
    void vehicleCurrentChanged();
    void voltageDividerChanged();
    void currentDividerChanged();
    void batteryCellsChanged();
    void batteryTypeChanged();
    void escCalibrateStatusLogChanged();
    void escCalibrateButtonChanged();
    void escCalibrateCancelButtonChanged();
    void escSaveButtonChanged();
    void escCalibrateTimeChanged();
    void startThrottleChanged();
    void fullThrottleRatioChanged();
    void escNonLinearRatioChanged();
    void senseSaveButtonChanged();
    void flightControlSaveButtonChanged();
    void acRollbChanged();
    void acPitchbChanged();
    void acYawbChanged();
    void acTChanged();
    // Sent by the setter and by get_PR_sense_from_parameters(), in the latter before the gains are
    // compared.
    void sensePitchRollChanged();
    void senseYawChanged();
    void senseHeightChanged();
    void maxLeanAngleChanged();
    void acBetaChanged();
    void sensePitchRollFeedbackChangd();
    void pcMaxAccXYChanged();
    void pcMaxVelXYChanged();
    void pcMaxVelUpChanged();
    void pcMaxVelDnChanged();
    void returnSaveButtonChanged();
    void alarmVoltageChangd();
    void landVoltageChangd();
    void returnVoltageChangd();
    void returnSpeedChangd();
    void returnRangeChangd();
    void returnHeightChangd();
    void returnVelLastChangd();
    void languageIDChanged();

private slots:
    // Stores both readings before signalling either, so a handler does not see a new voltage with
    // an old current.
    void mainBatteryValueChanged(double voltage, double current);
    // Connected only if the vehicle had Init_CalibESC at construction.
    void escCalibrateStatusChangedSlot();
    void langID(bool changed);
    void _writeConfirmed();
    // The failure exit of a save: speaks, drops what is still unconfirmed and gives the buttons
    // back.
    void _saveTimeout();

private:
    // The vehicle's parameter of the default component, or null (reported missing).
    Fact* _fact(const QString& name, bool reportMissing = true);
    // False also without a vehicle or parameter manager, which is why _fact() can go straight to
    // them after it.
    bool  _has(const QString& name);
    // Loads name into value when the vehicle has it; value stays 0 otherwise.
    void  _load(const QString& name, double& value);
    // Writes value when it is a number that differs from the vehicle's and
    // watches the echo.
    void  _write(const QString& name, double value);
    // Ends all waiting and reports watched names the vehicle no longer has. Leaves the timer and
    // the buttons alone; callers see to those.
    void  _stopWatching();
    void  _setSaveButtonsEnabled(bool enabled);
    void  _say(const QString& text);

    int         _saveFunction = -1;
    // Empty when no save is running. Same length and order as _watchedFacts, since
    // _writeConfirmed() removes from both by one index.
    QStringList _watched;
    // The value each watched parameter must echo.
    QHash<QString, QVariant> _expected;
    // Weak pointers, because a fact may be deleted while its echo is awaited.
    QList<QPointer<Fact>>    _watchedFacts;
    // Single-shot and started once per save, with a time that depends on the number of writes.
    QTimer      _saveTimer;
    // Entry 0 is "None"; the chemistry tables follow in their own order.
    QStringList _batteryTypeList;
    int    _batteryType         = 0;
    int    _batteryCells        = 0;
    // The divisor in caculateDivider(), which does nothing while it is 0.
    double _baterryVoltage      = 0;
    double _baterryCurrent      = 0;
    double _vehicleVoltage      = 0;
    double _vehicleCurrent      = 0;
    double _voltageDivider      = 0;
    double _currentDivider      = 0;
    // Follows the vehicle's parameter, not the calls to escCalibrate() and escCalibCancel().
    bool   _escCalibrateArmed   = false;
    double _escCalibrateTime    = 0;
    double _startThrottle       = 0;
    double _fullThrottleRatio   = 0;
    double _escNonLinearRatio   = 0;
    double _acRollB             = 0;
    double _acPitchB            = 0;
    double _acYawB              = 0;
    double _acT                 = 0;
    double _acPRSense           = 0;
    double _acYawSense          = 0;
    double _senseHeight         = 0;
    double _acMaxLeanAngle      = 0;
    double _acBeta              = 0;
    double _acPitchRollFeedback = 0;
    double _pcMaxAccXY          = 0;
    double _pcMaxVelXY          = 0;
    double _pcMaxVelUp          = 0;
    double _pcMaxVelDn          = 0;
    double _alarmVoltage        = 0;
    double _landVoltage         = 0;
    double _returnVoltage       = 0;
    double _returnSpeed         = 0;
    double _returnRange         = 0;
    double _returnHeight        = 0;
    double _returnVelLast       = 0;
    // Null when no settings were reachable at construction; languageID then stays 0.
    QPointer<Fact> _languageSetting;
    int    _languageID          = 0;
    QPointer<QQuickItem> _batteryDividerButton;
    QPointer<QQuickItem> _batterySaveButton;
    QPointer<QQuickItem> _escCalibrateStatusLog;
    QPointer<QQuickItem> _escCalibrateButton;
    QPointer<QQuickItem> _escCalibrateCancelButton;
    QPointer<QQuickItem> _escSaveButton;
    QPointer<QQuickItem> _returnSaveButton;
    QPointer<QQuickItem> _senseSaveButton;
    QPointer<QQuickItem> _flightControlSaveButton;
};
