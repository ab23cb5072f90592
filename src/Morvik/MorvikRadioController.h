#pragma once

#include "VntTool.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QVariantList>

#include <array>

class Fact;
struct mavlink_command_ack_t;
class Vehicle;

// The radio setup of the vendor's flight controller, for the active vehicle:
// the transmitter's live channels (raw and calibrated), whether a transmitter
// is heard and calibrated channels arrive, the flight controller's own stick
// calibration (started, followed through the steps it reports, cancelled),
// the operator's stick style, and the position of the mode switch.
//
// The second half edits the transmitter functions that live in the ten
// "MFunc_" parameters: a flight mode per mode-switch position, the mission,
// return-home and emergency-stop switches, and the signal-loss actions (two
// bits of "MFunc_Configs"). A save writes what changed and waits for the
// vehicle to echo each written value; the outcome is spoken and signalled.
//
// GUI thread only: driven by the vehicle's signals and by its timers.
class MorvikRadioController : public VntTool
{
    Q_OBJECT
    Q_PROPERTY(QStringList  caliStyleList         READ caliStyleList         CONSTANT)
    Q_PROPERTY(int          currentStep           READ currentStep           WRITE setCurrentStep           NOTIFY currentStepChanged)
    Q_PROPERTY(int          channelCount          READ channelCount          WRITE setChannelCount          NOTIFY channelCountChanged)
    Q_PROPERTY(bool         isRcConnected         READ isRcConnected         WRITE setIsRcConnected         NOTIFY isRcConnectedChanged)
    Q_PROPERTY(bool         isRcCalibrated        READ isRcCalibrated        WRITE setIsRcCalibrated        NOTIFY isRcCalibratedChanged)
    Q_PROPERTY(CalibStyleEnum caliStyle           READ caliStyle             WRITE setCaliStyle             NOTIFY caliStyleChanged)
    Q_PROPERTY(int          flightModeZone        READ flightModeZone        WRITE setFlightModeZone        NOTIFY flightModeZoneChanged)
    // Stored without a signal: rcCalibratedValueChanged carries every new list.
    Q_PROPERTY(QVariantList rcCalibratedValueList READ rcCalibratedValueList WRITE setRcCalibratedValueList)
    Q_PROPERTY(QStringList  flightModes           READ flightModes           CONSTANT)
    Q_PROPERTY(QStringList  buttonModes           READ buttonModes           CONSTANT)
    Q_PROPERTY(QStringList  safetyButtonModes     READ safetyButtonModes     CONSTANT)
    Q_PROPERTY(QList<int>   flightModesValue      READ flightModesValue      CONSTANT)
    Q_PROPERTY(QList<int>   buttonModesValue      READ buttonModesValue      CONSTANT)
    Q_PROPERTY(QList<int>   safetyButtonValue     READ safetyButtonValue     CONSTANT)
    Q_PROPERTY(QList<int>   paramsCur             READ paramsCur             WRITE setParamsCur             NOTIFY paramsCurChanged)
    Q_PROPERTY(QList<int>   paramsToSet           READ paramsToSet           WRITE setParamsToSet           NOTIFY paramsToSetChanged)
    Q_PROPERTY(int          calibratedChanCount   READ calibratedChanCount   WRITE setCalibratedChanCount   NOTIFY calibratedChanCountChanged)
    Q_PROPERTY(int          signalLostInMunalFlight   READ signalLostInMunalFlight   WRITE setSignalLostInMunalFlight   NOTIFY modeConfigChanged)
    Q_PROPERTY(int          signalLostInMissionFlight READ signalLostInMissionFlight WRITE setSignalLostInMissionFlight NOTIFY modeConfigChanged)

public:
    enum CalibStyleEnum {
        AmericanStyle = 0,
        JapaneseStyle = 1,
        ChineseStyle  = 2,
    };
    Q_ENUM(CalibStyleEnum)

    static constexpr int maxChannels          = 18;
    // Calibrated lists are padded to this many entries.
    static constexpr int minCalibratedEntries = 8;
    static constexpr int calibrationPollMsecs = 500;
    // The transmitter counts as gone this long after its last used channel.
    static constexpr int rcWatchdogMsecs      = 5000;
    // Index of the mode switch (button 1) among the calibrated channels.
    static constexpr int modeSwitchChannel    = 4;
    static constexpr int modeSwitchZones      = 6;
    // The flight controller's sign (result_param2) of a radio calibration report.
    static constexpr int radioCalibrationReport = 4;
    // The flight controller reports sticks from step 1 to 8, buttons after.
    static constexpr int lastStickStep        = 4;
    static constexpr int rcChannelsMsgId       = 65;   // RC_CHANNELS
    static constexpr int rcChannelsScaledMsgId = 34;   // RC_CHANNELS_SCALED

    // The transmitter function parameters; an index here is the index in
    // paramsCur, paramsToSet and the pending-write mask.
    static const QStringList& functionParameters();
    static constexpr int functionCount    = 10;
    static constexpr int configsIndex     = 9;        // "MFunc_Configs"
    static constexpr unsigned manualSignalLostBit  = 0x40;
    static constexpr unsigned missionSignalLostBit = 0x02;
    // A save waits this long per written parameter, at most saveTimeoutCapMsecs.
    static constexpr int saveTimeoutPerWriteMsecs = 2000;
    static constexpr int saveTimeoutCapMsecs      = 5000;

    static constexpr const char* settingsGroup    = "MorvikRadioController";
    static constexpr const char* caliStyleKey     = "_caliStyle";

    MorvikRadioController(VntApplication* app, VntToolbox* toolbox);
    ~MorvikRadioController() override;

    // Follows the active vehicle and starts the calibration poll and the RC watchdog.
    void setToolbox(VntToolbox* toolbox) override;

    // The flight controller's radio calibration: started only with a
    // transmitter heard and a vehicle active; cancelled at any time.
    Q_INVOKABLE void startCalibration();
    Q_INVOKABLE void stopCalibration();
    // Speaks str in lower case while a transmitter is heard and a vehicle is active.
    Q_INVOKABLE void audioOutputSay(QString str);
    // Asks the active vehicle for RC_CHANNELS and RC_CHANNELS_SCALED at rate
    // and drops an unsaved stick style (reloads the stored one).
    Q_INVOKABLE void requestRcStreamRate(int rate, bool sendMultiple);

    // Reads the function parameters into both lists and announces it.
    Q_INVOKABLE void parametersRead();
    // Reads them silently, with the signal-loss choices.
    Q_INVOKABLE void readAllParameters();
    // Writes every function whose wanted value differs from the vehicle's.
    Q_INVOKABLE void parametersSave();

    QStringList    caliStyleList() const         { return _caliStyleList; }
    int            currentStep() const           { return _currentStep; }
    int            channelCount() const          { return _channelCount; }
    bool           isRcConnected() const         { return _isRcConnected; }
    bool           isRcCalibrated() const        { return _isRcCalibrated; }
    CalibStyleEnum caliStyle() const             { return static_cast<CalibStyleEnum>(_caliStyle); }
    int            flightModeZone() const        { return _flightModeZone; }
    QVariantList   rcCalibratedValueList() const { return _rcCalibratedValueList; }
    int            calibratedChanCount() const   { return _calibratedChanCount; }
    void setCurrentStep(int step);
    void setChannelCount(int count);
    void setIsRcConnected(bool connected);
    void setIsRcCalibrated(bool calibrated);
    // Not stored: only a successful calibration stores the style.
    void setCaliStyle(CalibStyleEnum style);
    void setFlightModeZone(int zone);
    void setRcCalibratedValueList(const QVariantList& values) { _rcCalibratedValueList = values; }
    void setCalibratedChanCount(int count);

    QStringList flightModes() const       { return _flightModes; }
    QStringList buttonModes() const       { return _buttonModes; }
    QStringList safetyButtonModes() const { return _safetyButtonModes; }
    QList<int>  flightModesValue() const  { return _flightModesValue; }
    QList<int>  buttonModesValue() const  { return _buttonModesValue; }
    QList<int>  safetyButtonValue() const { return _safetyButtonValue; }
    QList<int>  paramsCur() const         { return _paramsCur; }
    QList<int>  paramsToSet() const       { return _paramsToSet; }
    void setParamsCur(const QList<int>& values);
    void setParamsToSet(const QList<int>& values);
    int  signalLostInMunalFlight() const   { return _signalLostInMunalFlight; }
    int  signalLostInMissionFlight() const { return _signalLostInMissionFlight; }
    // Change one bit of "MFunc_Configs" on the vehicle at once (0 or 1).
    void setSignalLostInMunalFlight(int value);
    void setSignalLostInMissionFlight(int value);

    // The raw and calibrated value of channel index (from 0), -1 when none.
    int rawChannelValue(int index) const        { return index >= 0 && index < maxChannels ? _rcRawValues[index] : -1; }
    int calibratedChannelValue(int index) const { return index >= 0 && index < maxChannels ? _rcCalibratedValues[index] : -1; }
    // The bits of writes still waiting for the vehicle.
    int pendingWriteMask() const { return _pendingMask; }

    // Mode-switch position of a calibrated value (percent): 0..5, -1 without a value.
    static int zoneOfValue(double percent);

    // Timers, for those who watch them.
    QTimer* calibrationPollTimer() { return &_calibrationTimer; }
    QTimer* rcWatchdogTimer()      { return &_rcWatchdog; }
    QTimer* saveTimeoutTimer()     { return &_saveTimeout; }

signals:
    void currentStepChanged();
    void channelCountChanged(int channelCount);
    void isRcConnectedChanged();
    void isRcCalibratedChanged();
    void caliStyleChanged();
    void flightModeZoneChanged();
    void calibratedChanCountChanged();
    void channelRCValueChanged(int channel, int rcValue);
    void rcRawValueChanged(int channelCount, QVariantList rcValue);
    void rcCalibratedValueChanged(int channelCount, QVariantList rcValue);
    // category 0 read, 1 save.
    void parametersStatusChanged(int category, bool res);
    void paramsCurChanged();
    void paramsToSetChanged();
    void modeConfigChanged();

private slots:
    void calibrationSuccess();
    void connectedTimerSlot();
    void activeVehicleAvailableChanged(bool res);
    void parametersReadyChanged(bool readly);
    void _calibrationProgressChanged(mavlink_command_ack_t& ack);
    void _rcRawDataHandler(int channelCount, int pwmValues[18]);
    void _rcCalibratedDataHandler(int channelCount, double pwmValues[18]);
    void _waitParamWriteSignal();
    void _waitParamTimeOut();

private:
    Vehicle* _activeVehicle() const;
    // A parameter of the active vehicle's default component, or null.
    Fact*    _fact(int index) const;
    void     _say(const QString& text);
    void     _endCalibration();
    int      _loadCaliStyle() const;
    void     _readFunctions(bool withSignalLoss);
    void     _deriveSignalLoss(unsigned configs);
    void     _setSignalLostBit(int value, unsigned bit, int& property);
    // Writes value to fact, watches its echo and marks index pending.
    void     _writeFunction(int index, Fact* fact, const QVariant& value);
    void     _startSaveTimeout();
    void     _stopWatching(int index);

    int          _calibratedChanCount = 0;
    int          _channelCount        = 0;
    int          _currentStep         = -1;
    QTimer       _calibrationTimer;
    QStringList  _caliStyleList;
    bool         _isRcConnected  = false;
    bool         _isRcCalibrated = false;
    int          _caliStyle      = AmericanStyle;
    std::array<int, maxChannels> _rcRawValues;
    QVariantList _rcRawValueList;
    std::array<int, maxChannels> _rcCalibratedValues;
    QVariantList _rcCalibratedValueList;
    QStringList  _flightModes;
    QList<int>   _flightModesValue;
    QStringList  _buttonModes;
    QList<int>   _buttonModesValue;
    QStringList  _safetyButtonModes;
    QList<int>   _safetyButtonValue;
    int          _flightModeZone = 0;
    QList<int>   _paramsCur;
    QList<int>   _paramsToSet;
    int          _signalLostInMunalFlight   = 0;
    int          _signalLostInMissionFlight = 0;
    int          _pendingMask = 0;
    QTimer       _rcWatchdog;

    // The vehicle whose signals are connected, and the facts a save waits on
    // with the value each must echo.
    QPointer<Vehicle> _connectedVehicle;
    std::array<QPointer<Fact>, functionCount> _pendingFact;
    std::array<QVariant, functionCount>       _expectedValue;
    QTimer       _saveTimeout;
};
