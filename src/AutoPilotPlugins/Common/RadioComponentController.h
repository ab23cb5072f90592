/*
 * Exposes the radio page's state to QML as named properties backed by small fixed arrays. Two
 * index spaces run through it: slots 0 to 8 for the switch functions and 0 to 7 for the mapped
 * stick and button values. Reports enter through the public slots, and NOTIFY signals tell the
 * page to read the getters again. Page edits go to the desired codes, which stand beside the
 * vehicle's current codes until writeModes() sends the differences. The named accessors hard-code
 * their slot, so array order, getters, setters and signals have to be changed together.
 */
#pragma once

#include "FactPanelController.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariant>

// Fact and QQuickItem appear here only behind pointers, so a declaration is enough. Code that
// dereferences them, or converts a QQuickItem pointer to QObject, needs the full definitions.
class Fact;
class QQuickItem;
struct mavlink_command_ack_t;

// The controller of the radio page. The vehicle runs the transmitter
// calibration itself: this class starts and cancels it, follows the progress
// the vehicle reports in its calibration acknowledgements, and shows and
// speaks the instruction of each step with target stick positions. It also
// shows the live raw and mapped channel values and edits the vehicle's nine
// switch-function parameters ("MFunc_..."), written on request and confirmed
// by the vehicle's echo. While it exists the vehicle streams its RC reports
// at 10 Hz. GUI thread only.
class RadioComponentController : public FactPanelController
{
    Q_OBJECT
    Q_PROPERTY(int         minChannelCount     MEMBER _minChannelCount CONSTANT)
    Q_PROPERTY(int         channelCount        READ channelCount        NOTIFY channelCountChanged)
    Q_PROPERTY(QQuickItem* statusText          READ statusText          WRITE setStatusText  NOTIFY statusTextChanged)
    Q_PROPERTY(QQuickItem* cancelButton        READ cancelButton        WRITE setCancelButton NOTIFY cancelButtonChanged)
    Q_PROPERTY(QQuickItem* nextButton          READ nextButton          WRITE setNextButton  NOTIFY nextButtonChanged)
    Q_PROPERTY(QQuickItem* skipButton          READ skipButton          WRITE setSkipButton  NOTIFY skipButtonChanged)
    Q_PROPERTY(QQuickItem* writeButton         READ writeButton         WRITE setWriteButton NOTIFY writeButtonChanged)
    Q_PROPERTY(bool        help_ena            READ helpEnabled         NOTIFY helpStateChanged)
    Q_PROPERTY(double      calibratedChanCount READ calibratedChanCount NOTIFY calibratedChanCountChanged)
    Q_PROPERTY(int         transmitterMode     READ transmitterMode     WRITE setTransmitterMode NOTIFY transmitterModeChanged)
    Q_PROPERTY(QString     imageHelp           READ imageHelp           WRITE setImageHelp   NOTIFY imageHelpChanged)
    Q_PROPERTY(QStringList rcModes             MEMBER _rcModes           CONSTANT)
    Q_PROPERTY(QStringList flightModes         MEMBER _flightModeNames   CONSTANT)
    Q_PROPERTY(QStringList buttonModes         MEMBER _buttonModeNames   CONSTANT)
    Q_PROPERTY(QStringList safetyButtonModes   MEMBER _safetyModeNames   CONSTANT)
    Q_PROPERTY(int         flightModeZone      READ flightModeZone      NOTIFY flightModeZoneChanged)
    Q_PROPERTY(double helpThr READ helpThr NOTIFY helpStateChanged)
    Q_PROPERTY(double helpYaw READ helpYaw NOTIFY helpStateChanged)
    Q_PROPERTY(double helpPit READ helpPit NOTIFY helpStateChanged)
    Q_PROPERTY(double helpRol READ helpRol NOTIFY helpStateChanged)
    Q_PROPERTY(double helpBt1 READ helpBt1 NOTIFY helpStateChanged)
    Q_PROPERTY(double helpBt2 READ helpBt2 NOTIFY helpStateChanged)
    Q_PROPERTY(double helpBt3 READ helpBt3 NOTIFY helpStateChanged)
    Q_PROPERTY(double helpBt4 READ helpBt4 NOTIFY helpStateChanged)
    Q_PROPERTY(double throttleRcValue  READ throttleRcValue        NOTIFY throttleChannelRCValueChanged)
    Q_PROPERTY(int    throttleChannelRCValue READ throttleChannelRCValue NOTIFY throttleChannelRCValueChanged)
    Q_PROPERTY(double yawRcValue       READ yawRcValue             NOTIFY yawChannelRCValueChanged)
    Q_PROPERTY(int    yawChannelRCValue READ yawChannelRCValue      NOTIFY yawChannelRCValueChanged)
    Q_PROPERTY(double pitchRcValue     READ pitchRcValue           NOTIFY pitchChannelRCValueChanged)
    Q_PROPERTY(int    pitchChannelRCValue READ pitchChannelRCValue    NOTIFY pitchChannelRCValueChanged)
    Q_PROPERTY(double rollRcValue      READ rollRcValue            NOTIFY rollChannelRCValueChanged)
    Q_PROPERTY(int    rollChannelRCValue READ rollChannelRCValue     NOTIFY rollChannelRCValueChanged)
    Q_PROPERTY(double button1RcValue   READ button1RcValue         NOTIFY button1ChannelRCValueChanged)
    Q_PROPERTY(int    button1ChannelRCValue READ button1ChannelRCValue  NOTIFY button1ChannelRCValueChanged)
    Q_PROPERTY(double button2RcValue   READ button2RcValue         NOTIFY button2ChannelRCValueChanged)
    Q_PROPERTY(int    button2ChannelRCValue READ button2ChannelRCValue  NOTIFY button2ChannelRCValueChanged)
    Q_PROPERTY(double button3RcValue   READ button3RcValue         NOTIFY button3ChannelRCValueChanged)
    Q_PROPERTY(int    button3ChannelRCValue READ button3ChannelRCValue  NOTIFY button3ChannelRCValueChanged)
    Q_PROPERTY(double button4RcValue   READ button4RcValue         NOTIFY button4ChannelRCValueChanged)
    Q_PROPERTY(int    button4ChannelRCValue READ button4ChannelRCValue  NOTIFY button4ChannelRCValueChanged)
    Q_PROPERTY(int flightMode1      READ flightMode1      WRITE setFlightMode1     NOTIFY flightMode1Changed)
    Q_PROPERTY(int flightMode1Ind   READ flightMode1Ind   WRITE setFlightMode1Ind  NOTIFY flightMode1Changed)
    Q_PROPERTY(int CurrFlightMode1      READ CurrFlightMode1      NOTIFY flightMode1Changed)
    Q_PROPERTY(int CurrFlightMode1Ind   READ CurrFlightMode1Ind   NOTIFY flightMode1Changed)
    Q_PROPERTY(int flightMode2      READ flightMode2      WRITE setFlightMode2     NOTIFY flightMode2Changed)
    Q_PROPERTY(int flightMode2Ind   READ flightMode2Ind   WRITE setFlightMode2Ind  NOTIFY flightMode2Changed)
    Q_PROPERTY(int CurrFlightMode2      READ CurrFlightMode2      NOTIFY flightMode2Changed)
    Q_PROPERTY(int CurrFlightMode2Ind   READ CurrFlightMode2Ind   NOTIFY flightMode2Changed)
    Q_PROPERTY(int flightMode3      READ flightMode3      WRITE setFlightMode3     NOTIFY flightMode3Changed)
    Q_PROPERTY(int flightMode3Ind   READ flightMode3Ind   WRITE setFlightMode3Ind  NOTIFY flightMode3Changed)
    Q_PROPERTY(int CurrFlightMode3      READ CurrFlightMode3      NOTIFY flightMode3Changed)
    Q_PROPERTY(int CurrFlightMode3Ind   READ CurrFlightMode3Ind   NOTIFY flightMode3Changed)
    Q_PROPERTY(int flightMode4      READ flightMode4      WRITE setFlightMode4     NOTIFY flightMode4Changed)
    Q_PROPERTY(int flightMode4Ind   READ flightMode4Ind   WRITE setFlightMode4Ind  NOTIFY flightMode4Changed)
    Q_PROPERTY(int CurrFlightMode4      READ CurrFlightMode4      NOTIFY flightMode4Changed)
    Q_PROPERTY(int CurrFlightMode4Ind   READ CurrFlightMode4Ind   NOTIFY flightMode4Changed)
    Q_PROPERTY(int flightMode5      READ flightMode5      WRITE setFlightMode5     NOTIFY flightMode5Changed)
    Q_PROPERTY(int flightMode5Ind   READ flightMode5Ind   WRITE setFlightMode5Ind  NOTIFY flightMode5Changed)
    Q_PROPERTY(int CurrFlightMode5      READ CurrFlightMode5      NOTIFY flightMode5Changed)
    Q_PROPERTY(int CurrFlightMode5Ind   READ CurrFlightMode5Ind   NOTIFY flightMode5Changed)
    Q_PROPERTY(int flightMode6      READ flightMode6      WRITE setFlightMode6     NOTIFY flightMode6Changed)
    Q_PROPERTY(int flightMode6Ind   READ flightMode6Ind   WRITE setFlightMode6Ind  NOTIFY flightMode6Changed)
    Q_PROPERTY(int CurrFlightMode6      READ CurrFlightMode6      NOTIFY flightMode6Changed)
    Q_PROPERTY(int CurrFlightMode6Ind   READ CurrFlightMode6Ind   NOTIFY flightMode6Changed)
    Q_PROPERTY(int missionButton    READ missionButton    WRITE setMissionButton   NOTIFY missionButtonChanged)
    Q_PROPERTY(int missionButtonInd READ missionButtonInd WRITE setMissionButtonInd NOTIFY missionButtonChanged)
    Q_PROPERTY(int CurrMissionButton    READ CurrMissionButton    NOTIFY missionButtonChanged)
    Q_PROPERTY(int CurrMissionButtonInd READ CurrMissionButtonInd NOTIFY missionButtonChanged)
    Q_PROPERTY(int rtlButton        READ rtlButton        WRITE setRtlButton       NOTIFY rtLButtonChanged)
    Q_PROPERTY(int rtlButtonInd     READ rtlButtonInd     WRITE setRtlButtonInd    NOTIFY rtLButtonChanged)
    Q_PROPERTY(int CurrRtlButton        READ CurrRtlButton        NOTIFY rtLButtonChanged)
    Q_PROPERTY(int CurrRtlButtonInd     READ CurrRtlButtonInd     NOTIFY rtLButtonChanged)
    Q_PROPERTY(int safetyButton     READ safetyButton     WRITE setSafetyButton    NOTIFY safetyButtonChanged)
    Q_PROPERTY(int safetyButtonInd  READ safetyButtonInd  WRITE setSafetyButtonInd NOTIFY safetyButtonChanged)
    Q_PROPERTY(int CurrSafetyButton     READ CurrSafetyButton     NOTIFY safetyButtonChanged)
    Q_PROPERTY(int CurrSafetyButtonInd  READ CurrSafetyButtonInd  NOTIFY safetyButtonChanged)

public:
    // The default argument allows construction without arguments, which a type created from QML
    // needs.
    explicit RadioComponentController(QObject* parent = nullptr);
    ~RadioComponentController() override;

    // The page reads this through the ordinary member _minChannelCount, because that is what the
    // property's MEMBER clause names.
    static constexpr int minChannelCount     = 6;
    // Array size of the raw report, so valid zero-based channels are 0 to 17. It equals the number
    // of channel fields in MAVLink's RC_CHANNELS message.
    static constexpr int maxRawChannels      = 18;
    // Sizes _helpTargets and _functionValues. Their getters use literal indices up to 7, so a
    // smaller value would make the last ones read past the end.
    static constexpr int maxScaledChannels   = 8;
    // Six flight modes plus the mission, RTL and safety buttons. It sizes _facts, _desired and
    // _current, while the accessors use literal slots 0 to 8, so a further function also needs its
    // own properties, accessors and signal.
    static constexpr int functionCount       = 9;
    // One bit per function slot: (1 << 9) - 1 = 511, which sets bits 0 to 8. The shift is done in
    // int, so this form holds for at most 30 functions.
    static constexpr int allConfirmedMask    = (1 << functionCount) - 1;
    static constexpr int stepTimerMsecs      = 500;
    static constexpr int writeTimeoutMsecs   = 1000;
    // Ten reports a second means one every 100 ms, against one every 1000 ms at the slow rate
    // below.
    static constexpr int fastStreamRateHz    = 10;
    static constexpr int slowStreamRateHz    = 1;
    // Negative so that it cannot collide with a reported step: the progress field of a MAVLink
    // command acknowledgement is an unsigned byte.
    static constexpr int noStep              = -1;
    static constexpr int stepDone            = 100;

    // The switch-function parameters, in the order of the properties above.
    static const QStringList& functionParameterNames();

    // Checks that a calibration may start (a receiver with enough channels)
    // and speaks the centring prompt; false after showing the reason.
    Q_INVOKABLE bool morvikPreCalibration();
    // Returns nothing, so a caller that must know whether a calibration may start has to ask
    // morvikPreCalibration() first and look at its result.
    Q_INVOKABLE void morvikStartCalibration();
    Q_INVOKABLE void morvikStopCalibration();
    // Only forwards, so cancelling from the button and stopping directly are the same action; a
    // change to how a calibration ends belongs in morvikStopCalibration().
    Q_INVOKABLE void cancelButtonClicked() { morvikStopCalibration(); }
    // Writes the desired switch functions that differ from the vehicle's.
    // Ignored while an earlier write still waits for its confirmation.
    Q_INVOKABLE void writeModes();

    int         channelCount() const        { return _channelCount; }
    // The item is stored as a QObject, so the getter has to cast it back. The result is null
    // before the page sets an item and again after that item is destroyed; the same holds for the
    // four button getters.
    QQuickItem* statusText() const;
    QQuickItem* cancelButton() const;
    QQuickItem* nextButton() const;
    QQuickItem* skipButton() const;
    QQuickItem* writeButton() const;
    void        setStatusText(QQuickItem* item);
    void        setCancelButton(QQuickItem* item);
    void        setNextButton(QQuickItem* item);
    void        setSkipButton(QQuickItem* item);
    void        setWriteButton(QQuickItem* item);
    // Published to QML as help_ena. It shares helpStateChanged with the eight target positions, so
    // one emission refreshes all nine bindings.
    bool        helpEnabled() const         { return _helpEnabled; }
    double      calibratedChanCount() const { return _calibratedChannelCount; }
    int         transmitterMode() const     { return _transmitterMode; }
    void        setTransmitterMode(int mode);
    QString     imageHelp() const           { return _imageHelp; }
    void        setImageHelp(const QString& source);
    int         flightModeZone() const      { return _flightModeZone; }
    // -1 while no calibration runs, else the vehicle's last progress value.
    int         calibrationStep() const     { return _step; }
    // True while a switch-function write waits for its confirmation.
    bool        writePending() const        { return _writeTimer.isActive(); }

    // The targets use the same order as the live values: throttle, yaw, pitch, roll, then buttons
    // 1 to 4. A target and the reading it belongs to therefore share an index.
    double helpThr() const { return _helpTargets[0]; }
    double helpYaw() const { return _helpTargets[1]; }
    double helpPit() const { return _helpTargets[2]; }
    double helpRol() const { return _helpTargets[3]; }
    double helpBt1() const { return _helpTargets[4]; }
    double helpBt2() const { return _helpTargets[5]; }
    double helpBt3() const { return _helpTargets[6]; }
    double helpBt4() const { return _helpTargets[7]; }
    double throttleRcValue() const { return _functionValues[0]; }
    // The same mapped percentage as throttleRcValue(), not a raw PWM value. The cast drops the
    // fraction instead of rounding, so 49.9 reads as 49, while the marker -1 stays -1. The other
    // integer getters work alike.
    int    throttleChannelRCValue() const { return static_cast<int>(_functionValues[0]); }
    double yawRcValue() const { return _functionValues[1]; }
    int    yawChannelRCValue() const { return static_cast<int>(_functionValues[1]); }
    double pitchRcValue() const { return _functionValues[2]; }
    int    pitchChannelRCValue() const { return static_cast<int>(_functionValues[2]); }
    double rollRcValue() const { return _functionValues[3]; }
    int    rollChannelRCValue() const { return static_cast<int>(_functionValues[3]); }
    double button1RcValue() const { return _functionValues[4]; }
    int    button1ChannelRCValue() const { return static_cast<int>(_functionValues[4]); }
    double button2RcValue() const { return _functionValues[5]; }
    int    button2ChannelRCValue() const { return static_cast<int>(_functionValues[5]); }
    double button3RcValue() const { return _functionValues[6]; }
    int    button3ChannelRCValue() const { return static_cast<int>(_functionValues[6]); }
    double button4RcValue() const { return _functionValues[7]; }
    int    button4ChannelRCValue() const { return static_cast<int>(_functionValues[7]); }

    // Each switch function has four readings: the desired code, its position in the list of
    // choices, and the same pair for the vehicle's current code. This one is the desired code,
    // which may differ from the vehicle's until a write is confirmed.
    int  flightMode1() const { return _desired[0]; }
    // Position for a selection list, not the code itself. If the list held the codes 4, 7 and 9, a
    // desired code of 7 would give 1, and a code missing from the list gives -1.
    int  flightMode1Ind() const { return _desiredIndex(0); }
    int  CurrFlightMode1() const { return _current[0]; }
    int  CurrFlightMode1Ind() const { return _currentIndex(0); }
    // Takes a code, whereas the Ind setter below takes a list position. Mixing them up still
    // compiles, since both are plain int, but selects another mode.
    void setFlightMode1(int code) { _setDesired(0, code); }
    void setFlightMode1Ind(int index) { _setDesiredIndex(0, index); }
    int  flightMode2() const { return _desired[1]; }
    int  flightMode2Ind() const { return _desiredIndex(1); }
    int  CurrFlightMode2() const { return _current[1]; }
    int  CurrFlightMode2Ind() const { return _currentIndex(1); }
    void setFlightMode2(int code) { _setDesired(1, code); }
    void setFlightMode2Ind(int index) { _setDesiredIndex(1, index); }
    int  flightMode3() const { return _desired[2]; }
    int  flightMode3Ind() const { return _desiredIndex(2); }
    int  CurrFlightMode3() const { return _current[2]; }
    int  CurrFlightMode3Ind() const { return _currentIndex(2); }
    void setFlightMode3(int code) { _setDesired(2, code); }
    void setFlightMode3Ind(int index) { _setDesiredIndex(2, index); }
    int  flightMode4() const { return _desired[3]; }
    int  flightMode4Ind() const { return _desiredIndex(3); }
    int  CurrFlightMode4() const { return _current[3]; }
    int  CurrFlightMode4Ind() const { return _currentIndex(3); }
    void setFlightMode4(int code) { _setDesired(3, code); }
    void setFlightMode4Ind(int index) { _setDesiredIndex(3, index); }
    int  flightMode5() const { return _desired[4]; }
    int  flightMode5Ind() const { return _desiredIndex(4); }
    int  CurrFlightMode5() const { return _current[4]; }
    int  CurrFlightMode5Ind() const { return _currentIndex(4); }
    void setFlightMode5(int code) { _setDesired(4, code); }
    void setFlightMode5Ind(int index) { _setDesiredIndex(4, index); }
    int  flightMode6() const { return _desired[5]; }
    int  flightMode6Ind() const { return _desiredIndex(5); }
    int  CurrFlightMode6() const { return _current[5]; }
    int  CurrFlightMode6Ind() const { return _currentIndex(5); }
    void setFlightMode6(int code) { _setDesired(5, code); }
    void setFlightMode6Ind(int index) { _setDesiredIndex(5, index); }
    // Slot 6, directly after the six flight modes. Its index is a position in whatever list
    // _codes(6) returns, so it must be paired with the matching name list on the page.
    int  missionButton() const { return _desired[6]; }
    int  missionButtonInd() const { return _desiredIndex(6); }
    int  CurrMissionButton() const { return _current[6]; }
    int  CurrMissionButtonInd() const { return _currentIndex(6); }
    void setMissionButton(int code) { _setDesired(6, code); }
    void setMissionButtonInd(int index) { _setDesiredIndex(6, index); }
    int  rtlButton() const { return _desired[7]; }
    int  rtlButtonInd() const { return _desiredIndex(7); }
    int  CurrRtlButton() const { return _current[7]; }
    int  CurrRtlButtonInd() const { return _currentIndex(7); }
    void setRtlButton(int code) { _setDesired(7, code); }
    void setRtlButtonInd(int index) { _setDesiredIndex(7, index); }
    // The last slot, functionCount - 1, which corresponds to bit 8 (value 256) of the confirmation
    // mask.
    int  safetyButton() const { return _desired[8]; }
    int  safetyButtonInd() const { return _desiredIndex(8); }
    int  CurrSafetyButton() const { return _current[8]; }
    int  CurrSafetyButtonInd() const { return _currentIndex(8); }
    void setSafetyButton(int code) { _setDesired(8, code); }
    void setSafetyButtonInd(int index) { _setDesiredIndex(8, index); }

signals:
    void statusTextChanged();
    void cancelButtonChanged();
    void nextButtonChanged();
    void skipButtonChanged();
    void writeButtonChanged();
    void channelCountChanged(int channelCount);
    // channel is zero-based.
    void channelRCValueChanged(int channel, int rcValue);
    // Notifies for the enable flag and all eight targets together. Emit it after the whole set is
    // updated, because directly connected bindings read the getters at once and would otherwise
    // show a mix of two steps.
    void helpStateChanged();
    void calibratedChanCountChanged();
    // Serves both the double and the integer throttle property. The argument is the unrounded
    // value, so a handler that uses it can see a fraction that throttleChannelRCValue() has
    // dropped.
    void throttleChannelRCValueChanged(double value);
    void yawChannelRCValueChanged(double value);
    void pitchChannelRCValueChanged(double value);
    void rollChannelRCValueChanged(double value);
    void button1ChannelRCValueChanged(double value);
    void button2ChannelRCValueChanged(double value);
    void button3ChannelRCValueChanged(double value);
    void button4ChannelRCValueChanged(double value);
    void imageHelpChanged(QString source);
    void transmitterModeChanged(int mode);
    // Covers all four readings of the function, desired and current alike, so it has to be emitted
    // when either side changes. It carries no value; listeners read the getters again.
    void flightMode1Changed();
    void flightMode2Changed();
    void flightMode3Changed();
    void flightMode4Changed();
    void flightMode5Changed();
    void flightMode6Changed();
    void missionButtonChanged();
    // The capital L is part of the name that the four RTL properties refer to. Renaming the signal
    // means changing those NOTIFY clauses and any handler connected by name.
    void rtLButtonChanged();
    void safetyButtonChanged();
    void flightModeZoneChanged();

public slots:
    // The vehicle's raw channels (PWM, -1 for none); at most 18 are read.
    void _rcChannelsChanged(int channelCount, int pwmValues[maxRawChannels]);
    // The vehicle's mapped functions in percent (-1 for none).
    void _rcChannelScaledChanged(int channelCount, double values[maxScaledChannels]);
    // A calibration acknowledgement the vehicle accepted as addressed to this station.
    void _calibrationProgressChanged(mavlink_command_ack_t& ack);

private slots:
    // The argument holds only the echoed value, not which parameter it belongs to. That has to
    // come from the sending Fact, which _functionIndex() turns into a slot.
    void _waitParamWriteSignal(const QVariant& value);
    // Ends a wait whose echoes did not all arrive. While _writeTimer is active writePending()
    // stays true and further writes are ignored, so the timer must not be left running after this.
    void _waitParamTimeOut();
    void _modeParamChanged(const QVariant& value);
    void _staticTimerEngaged();

private:
    // Matches the three pairs of name and code lists kept below, one pair for each kind of switch
    // function.
    enum class CodeList { FlightModes, ButtonModes, SafetyModes };

    void _setCalibrationActive(bool active);
    void _showCalibrationStep();
    // Taking the slot by reference and the signal as a member pointer lets one body serve all five
    // page items. Only signals without arguments fit this pointer type.
    void _setItem(QPointer<QObject>& slot, QQuickItem* item, void (RadioComponentController::*changed)());
    void _setStatus(const QString& text);
    // Accepts any QObject, so the stored button pointers can be passed without a cast. They may be
    // null, either because no item was set or because the page has already destroyed it.
    static void _setEnabled(QObject* item, bool enabled);
    void _say(const QString& text) const;
    // Expects a switch-function slot, 0 to 8. Do not pass an index of the mapped values: 4 means
    // flight mode 5 here but button 1 in _emitFunctionValueChanged().
    void _emitFunctionChanged(int index);
    // Expects an index into _functionValues, 0 to 7, and so has one valid position fewer than
    // _emitFunctionChanged().
    void _emitFunctionValueChanged(int index);
    bool _calibrating() const;
    bool _checkReceiver();

    // Returns a reference so that index lookups copy nothing. It therefore has to name a list that
    // outlives the call, such as the member lists, not a temporary.
    const QList<int>& _codes(int function) const;
    // indexOf() finds the first match, so codes within one list must be unique. Were the same code
    // at positions 0 and 2, picking position 2 would read back as 0.
    int  _desiredIndex(int function) const { return _codes(function).indexOf(_desired[function]); }
    // Gives -1 when the vehicle holds a code that the list does not offer; the raw code remains
    // readable through the Curr getter.
    int  _currentIndex(int function) const { return _codes(function).indexOf(_current[function]); }
    void _setDesired(int function, int code);
    // The reverse of _desiredIndex(): turns a list position into a code. A selection control can
    // report -1 for no selection, which is not a valid position in the list.
    void _setDesiredIndex(int function, int index);
    // Takes a QObject, so the result of sender() can be passed as it is. The slot it yields is
    // used for _desired, _current and the bit in _writeAckMask alike.
    int  _functionIndex(QObject* fact) const;
    // The echo arrives as a QVariant while the written value is a plain int code, so the two need
    // a common form before they can be compared.
    bool _echoMatches(Fact* fact, const QVariant& echoed, int written) const;
    void _stopWaitingForEchoes();

    // Published as CONSTANT, without a change signal, so it must keep its initial value: the page
    // would not notice a later change.
    int               _minChannelCount = minChannelCount;
    // Turns null by itself when the vehicle is destroyed, so test it before each use.
    QPointer<Vehicle> _radioVehicle;
    // One entry per function slot, null until filled. Unlike the QPointer above, these plain
    // pointers are not cleared when their object goes away, so they must not be used beyond the
    // life of the Facts.
    Fact*             _facts[functionCount] = {};

    int     _step             = noStep;
    int     _transmitterMode  = 1;
    int     _channelCount     = 0;
    bool    _rcReceived       = false;
    bool    _helpEnabled      = false;
    // Has no initializer, unlike its neighbours, so the constructor has to fill all eight entries
    // before the page can read a target.
    double  _helpTargets[maxScaledChannels];
    double  _calibratedChannelCount = 0;
    // Mapped percentages in the order of the help targets, with -1 for a function that has no
    // channel. It too needs filling in the constructor, as the declaration sets no values.
    double  _functionValues[maxScaledChannels];
    int     _flightModeZone   = -1;
    // What the page has chosen, per slot. The initial 0 is only a default and says nothing about
    // the vehicle until its parameter values have been taken over.
    int     _desired[functionCount] = {};
    // What the vehicle holds, per slot. Keeping it apart from _desired is what lets writeModes()
    // skip unchanged functions and lets the page show both values.
    int     _current[functionCount] = {};
    // Bit i stands for function slot i. Reaching allConfirmedMask also takes the bits of functions
    // that were not written: with only slots 2 and 7 written, the others make up 511 - 4 - 128 =
    // 379, and the two echoes supply the missing 4 and 128.
    int     _writeAckMask     = 0;
    QString _imageHelp;

    // Page items, not owned; they may go before the controller does.
    QPointer<QObject> _statusText;
    QPointer<QObject> _cancelButton;
    QPointer<QObject> _nextButton;
    QPointer<QObject> _skipButton;
    QPointer<QObject> _writeButton;

    // The four name lists are CONSTANT properties, so they must be complete before the page first
    // reads them; later additions would not be announced.
    QStringList _rcModes;
    QStringList _flightModeNames;
    QStringList _buttonModeNames;
    QStringList _safetyModeNames;
    // Runs parallel to _flightModeNames: the name at a position and the code at the same position
    // describe one choice. Insert, remove or reorder entries in both lists together; the button
    // and safety pairs follow the same rule.
    QList<int>  _flightModeCodes;
    QList<int>  _buttonModeCodes;
    QList<int>  _safetyModeCodes;

    // Both timers are held by value and declared last. Members are destroyed in reverse order, so
    // the timers are gone before the lists, pointers and arrays above them.
    QTimer _stepTimer;
    // Its running state doubles as the flag behind writePending(). Starting it marks a write as
    // outstanding and stopping it allows the next one, so it should not be reused for any other
    // delay.
    QTimer _writeTimer;
};
