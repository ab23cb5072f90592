#pragma once

#include "VntTool.h"

#include "MavlinkTypes.h"
#include "mavlink_msg_command_ack.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <array>

class Fact;
class MorvikAirframeType;
class MorvikFirmwareUpdateController;
class MorvikWaitTimer;
class MorvikPosSensor;
class QmlObjectListModel;
class QTimer;
class Vehicle;

// Settings of the vendor's flight controller: a fixed list of its parameters
// (MorvikVehicleParameterList) that the setting pages read, edit and save by
// position, the airframe and battery derived from them, and the four flight
// sensitivities that stand for many gains. Works on the active vehicle, looked
// up anew at every call. GUI thread only.
//
// Save cycle: every position whose wanted value (paramsToSet) differs from the
// vehicle's (paramsCur) is written at once; the vehicle's confirmations of
// exactly the written values end it with (1, 1), the one time-out with (1, 0).
class MorvikVehicleSettingController : public VntTool
{
    Q_OBJECT
    Q_PROPERTY(QVariantList        airframeTypes         READ airframeTypes CONSTANT)
    Q_PROPERTY(QList<double>       paramsCur             READ paramsCur             WRITE setParamsCur             NOTIFY paramsCurChanged)
    Q_PROPERTY(QList<double>       paramsToSet           READ paramsToSet           WRITE setParamsToSet           NOTIFY paramsToSetChanged)
    Q_PROPERTY(MorvikAirframeType* currentAirframeType   READ currentAirframeType   WRITE setCurrentAirframeType   NOTIFY currentAirframeTypeChanged)
    Q_PROPERTY(QString             helpText              READ helpText              WRITE setHelpText              NOTIFY helpTextChanged)
    Q_PROPERTY(double              calProgress           READ calProgress           WRITE setCalProgress           NOTIFY progressChanged)
    Q_PROPERTY(QList<bool>         orientationDone       READ orientationDone       WRITE setOrientationDone       NOTIFY orientationDoneChanged)
    Q_PROPERTY(QList<bool>         orientationVisible    READ orientationVisible    WRITE setOrientationVisible    NOTIFY orientationVisibleChanged)
    Q_PROPERTY(QList<bool>         orientationInProgress READ orientationInProgress WRITE setOrientationInProgress NOTIFY orientationInProgressChanged)
    Q_PROPERTY(QList<bool>         orientationRotate     READ orientationRotate     WRITE setOrientationRotate     NOTIFY orientationRotateChanged)
    Q_PROPERTY(QList<bool>         isSensorCalibrated    READ isSensorCalibrated    WRITE setIsSensorCalibrated    NOTIFY calibratedStatusChanged)
    Q_PROPERTY(int                 batteryType           READ batteryType           WRITE setBatteryType           NOTIFY batteryTypeChanged)
    Q_PROPERTY(int                 batteryCells          READ batteryCells          WRITE setBatteryCells          NOTIFY batteryCellsChanged)
    Q_PROPERTY(double              batteryMeasuringVol   READ batteryMeasuringVol   WRITE setBatteryMeasuringVol   NOTIFY batteryMeasuringVolChanged)
    Q_PROPERTY(double              batteryMeasuringCur   READ batteryMeasuringCur   WRITE setBatteryMeasuringCur   NOTIFY batteryMeasuringCurChanged)
    Q_PROPERTY(double              batteryRealVol        READ batteryRealVol        WRITE setBatteryRealVol        NOTIFY batteryRealVolChanged)
    Q_PROPERTY(double              batteryRealCur        READ batteryRealCur        WRITE setBatteryRealCur        NOTIFY batteryRealCurChanged)
    Q_PROPERTY(double              sensePitchRoll        READ sensePitchRoll        WRITE setSensePitchRoll        NOTIFY sensePitchRollChanged)
    Q_PROPERTY(double              senseYaw              READ senseYaw              WRITE setSenseYaw              NOTIFY senseYawChanged)
    Q_PROPERTY(double              senseHeight           READ senseHeight           WRITE setSenseHeight           NOTIFY senseHeightChanged)
    Q_PROPERTY(double              senseRPFeedback       READ senseRPFeedback       WRITE setSenseRPFeedback       NOTIFY sensePitchRollFeedbackChangd)
    Q_PROPERTY(double              sdTotalGB             READ sdTotalGB             WRITE setSdTotalGB             NOTIFY sdCapacityChanged)
    Q_PROPERTY(double              sdFreeGB              READ sdFreeGBValue         WRITE setSdFreeGB              NOTIFY sdCapacityChanged)
    Q_PROPERTY(int                 daoYaw                READ daoYaw                WRITE setDaoYaw                NOTIFY daoYawChanged)
    Q_PROPERTY(int                 presentCompassCount   READ presentCompassCount   WRITE setPresentCompassCount   NOTIFY imuStatusChanged)
    Q_PROPERTY(int                 availableCompassCount READ availableCompassCount WRITE setAvailableCompassCount NOTIFY imuStatusChanged)
    Q_PROPERTY(bool                isCompassHeadingDiff  READ isCompassHeadingDiff  WRITE setIsCompassHeadingDiff  NOTIFY imuStatusChanged)
    Q_PROPERTY(bool                isAttitudeAbnormal    READ isAttitudeAbnormal    WRITE setIsAttitudeAbnormal    NOTIFY imuStatusChanged)
    Q_PROPERTY(bool                isHeightAbnormal      READ isHeightAbnormal      WRITE setIsHeightAbnormal      NOTIFY imuStatusChanged)
    Q_PROPERTY(bool                isHeadingAbnormal     READ isHeadingAbnormal     WRITE setIsHeadingAbnormal     NOTIFY imuStatusChanged)
    Q_PROPERTY(bool                isPositionAbnormal    READ isPositionAbnormal    WRITE setIsPositionAbnormal    NOTIFY imuStatusChanged)
    Q_PROPERTY(bool                globalSensorAvailable READ globalSensorAvailable WRITE setGlobalSensorAvailable NOTIFY imuStatusChanged)
    Q_PROPERTY(QList<bool>         compassNormal         READ compassNormal         NOTIFY imuStatusChanged)
    Q_PROPERTY(QList<bool>         compassPresent        READ compassPresent        NOTIFY imuStatusChanged)
    Q_PROPERTY(QList<bool>         compassAvailable      READ compassAvailable      NOTIFY imuStatusChanged)
    Q_PROPERTY(QList<bool>         imuCalibrationRequired READ imuCalibrationRequired NOTIFY imuStatusChanged)
    Q_PROPERTY(QList<double>       compassDir            READ compassDir            NOTIFY imuStatusChanged)
    Q_PROPERTY(QList<double>       compassValue          READ compassValue          NOTIFY imuStatusChanged)
    Q_PROPERTY(QmlObjectListModel* vehicleSensors        READ vehicleSensors        NOTIFY vehicleSensorsChanged)
    Q_PROPERTY(int                 vehicleSensorIndex    READ vehicleSensorIndex    WRITE setVehicleSensorIndex    NOTIFY vehicleSensorIndexChanged)
    Q_PROPERTY(MorvikFirmwareUpdateController* firmwareUpdateController READ firmwareUpdateController WRITE setFirmwareUpdateController NOTIFY firmwareUpdateControllerChanged)
    Q_PROPERTY(int                 motorCount            READ motorCount            NOTIFY motorCountChanged)
    // The "Init_CalibESC" value that asks for an ESC calibration at the next power-on.
    Q_PROPERTY(int                 escCalibrationArmed   READ escCalibrationArmed   CONSTANT)

public:
    enum sensorCaliType {
        Gyroscope     = 1,
        Compass       = 2,
        Accelerometer = 5,
        Level         = 9,
    };
    Q_ENUM(sensorCaliType)

    // Size of the pending-write flag array (the list uses the first 98).
    static constexpr int maxParameters = 200;
    // A save waits this long per written parameter, at most saveTimeoutCapMsecs.
    static constexpr int saveTimeoutPerWriteMsecs = 2000;
    static constexpr int saveTimeoutCapMsecs      = 5000;
    static constexpr int fenceNoticeMsecs         = 7000;
    // The calibration outcome is polled this often once the vehicle leaves calibrating.
    static constexpr int calibrationPollMsecs     = 500;
    static constexpr int copyNoticeMsecs          = 2000;
    // A compass counts as normal while its field strength (milligauss) lies between these.
    static constexpr double compassNormalLowMilligauss  = 300;
    static constexpr double compassNormalHighMilligauss = 800;
    // Directions of normal compasses that differ by more than this in sum disagree.
    static constexpr double compassDisagreementDegrees  = 30;
    // daoYaw while no SCALED_IMU came, and when the vehicle's carries no such field.
    static constexpr int daoYawNone    = 361;
    static constexpr int daoYawMissing = -1000;

    MorvikVehicleSettingController(VntApplication* app, VntToolbox* toolbox);
    ~MorvikVehicleSettingController() override;

    // Follows the active vehicle and creates the USB firmware updater.
    void setToolbox(VntToolbox* toolbox) override;

    Q_INVOKABLE void readAllParameters(bool say);
    Q_INVOKABLE void saveAllParameters();
    // The active vehicle's parameter of the default component (componentId
    // -1) or of componentId; null without a vehicle or parameter.
    Q_INVOKABLE Fact* getParameterFact(int componentId, QString name, bool reportMissing);
    Q_INVOKABLE Fact* getParameterFact(int componentId, QString name);
    Q_INVOKABLE void  refreshParameter(QString name);
    // Speaks str in lower case while a vehicle is active.
    Q_INVOKABLE void  audioOutputSay(QString str);

    // Voltage divider calibration from the operator's measured voltage.
    Q_INVOKABLE void caculateDivider();

    // Sensor calibration: the page's "Enter calibration", "Begin" and "Return".
    Q_INVOKABLE void preCalibration(sensorCaliType type);
    Q_INVOKABLE void startSensorCalibration(sensorCaliType type);
    Q_INVOKABLE void stopSensorCalibration();

    // Asks the vehicle to delete its SD card's logs older than month months.
    Q_INVOKABLE void cleanSD(int month);
    // Puts the vehicle's product id on the clipboard.
    Q_INVOKABLE void copyProductId();

    // Sensitivities from the vehicle's parameters; true when its gains follow them.
    Q_INVOKABLE bool get_PR_sense_from_parameters();
    Q_INVOKABLE bool get_Yaw_sense_from_parameters();
    Q_INVOKABLE bool get_Height_sense_from_parameters();
    Q_INVOKABLE bool get_PR_feedback_sense_from_parameters();
    // "white" while the vehicle holds the gains of the sensitivity shown, else "blue".
    Q_INVOKABLE QString getRPSenseColor();
    Q_INVOKABLE QString getYSenseColor();
    Q_INVOKABLE QString getAltSenseColor();
    Q_INVOKABLE QString getRPFeedbackColor();

    QVariantList        airframeTypes() const       { return _airframeTypes; }
    MorvikAirframeType* currentAirframeType() const { return _currentAirframeType; }
    void                setCurrentAirframeType(MorvikAirframeType* type);
    int                 motorCount() const;
    static int          escCalibrationArmed();

    QList<double> paramsCur() const   { return _paramsCur; }
    QList<double> paramsToSet() const { return _paramsToSet; }
    void setParamsCur(const QList<double>& values);
    void setParamsToSet(const QList<double>& values);

    QString       helpText() const              { return _helpText; }
    double        calProgress() const           { return _calProgress; }
    QList<bool>   orientationDone() const       { return _orientationDone; }
    QList<bool>   orientationVisible() const    { return _orientationVisible; }
    QList<bool>   orientationInProgress() const { return _orientationInProgress; }
    QList<bool>   orientationRotate() const     { return _orientationRotate; }
    QList<bool>   isSensorCalibrated() const    { return _isSensorCalibrated; }
    void setHelpText(const QString& text);
    void setCalProgress(double progress);
    void setOrientationDone(const QList<bool>& values);
    void setOrientationVisible(const QList<bool>& values);
    void setOrientationInProgress(const QList<bool>& values);
    void setOrientationRotate(const QList<bool>& values);
    void setIsSensorCalibrated(const QList<bool>& values);

    int    batteryType() const         { return _batteryType; }
    int    batteryCells() const        { return _batteryCells; }
    double batteryMeasuringVol() const { return _batteryMeasuringVol; }
    double batteryMeasuringCur() const { return _batteryMeasuringCur; }
    double batteryRealVol() const      { return _batteryRealVol; }
    double batteryRealCur() const      { return _batteryRealCur; }
    // Store, signal, and write the chosen chemistry's curve (and, for the cell
    // count, the alarm, return and landing voltages) when the vehicle's
    // storage voltage differs from it.
    void setBatteryType(int type);
    void setBatteryCells(int cells);
    void setBatteryMeasuringVol(double value);
    void setBatteryMeasuringCur(double value);
    void setBatteryRealVol(double value);
    void setBatteryRealCur(double value);

    double sensePitchRoll() const  { return _sensePitchRoll; }
    double senseYaw() const        { return _senseYaw; }
    double senseHeight() const     { return _senseHeight; }
    double senseRPFeedback() const { return _senseRPFeedback; }
    // Fill paramsToSet with the sensitivity's gains; dropped while no vehicle
    // with ready parameters is active. The page saves.
    void setSensePitchRoll(double sense);
    void setSenseYaw(double sense);
    void setSenseHeight(double sense);
    void setSenseRPFeedback(double feedback);

    double sdTotalGB() const        { return _sdTotalGB; }
    float  sdFreeGB() const         { return _sdFreeGB; }
    double sdFreeGBValue() const    { return _sdFreeGB; }
    void   setSdTotalGB(double value);
    void   setSdFreeGB(double value);
    int    daoYaw() const           { return _daoYaw; }
    void   setDaoYaw(int value);

    int  presentCompassCount() const   { return _presentCompassCount; }
    int  availableCompassCount() const { return _availableCompassCount; }
    bool isCompassHeadingDiff() const  { return _isCompassHeadingDiff; }
    bool isAttitudeAbnormal() const    { return _isAttitudeAbnormal; }
    bool isHeightAbnormal() const      { return _isHeightAbnormal; }
    bool isHeadingAbnormal() const     { return _isHeadingAbnormal; }
    bool isPositionAbnormal() const    { return _isPositionAbnormal; }
    bool globalSensorAvailable() const { return _globalSensorAvailable; }
    void setPresentCompassCount(int value);
    void setAvailableCompassCount(int value);
    void setIsCompassHeadingDiff(bool value);
    void setIsAttitudeAbnormal(bool value);
    void setIsHeightAbnormal(bool value);
    void setIsHeadingAbnormal(bool value);
    void setIsPositionAbnormal(bool value);
    void setGlobalSensorAvailable(bool value);
    QList<bool>   compassNormal() const;
    QList<bool>   compassPresent() const;
    QList<bool>   compassAvailable() const;
    QList<bool>   imuCalibrationRequired() const;
    QList<double> compassDir() const;
    QList<double> compassValue() const;

    QmlObjectListModel* vehicleSensors() const { return _vehicleSensors; }
    int  vehicleSensorIndex() const             { return _vehicleSensorIndex; }
    void setVehicleSensorIndex(int index);

    MorvikFirmwareUpdateController* firmwareUpdateController() const { return _firmwareUpdateController; }
    void setFirmwareUpdateController(MorvikFirmwareUpdateController* controller);

    // The save cycle's one time-out, restarted by each save. A replacement
    // (a test's, to decide when the wait ends) is owned by the controller.
    MorvikWaitTimer* saveTimeoutTimer() const { return _saveTimeout; }
    void             setSaveTimeoutTimer(MorvikWaitTimer* timer);

signals:
    void paramsReadyChanged(bool res);
    void paramsCurChanged();
    void paramsToSetChanged();
    // category 0 read, 1 save; res 1 success, 0 failure, 2 nothing to save.
    void parametersStatusChanged(int category, int res);
    void calibratedStatusChanged();
    void currentAirframeTypeChanged();
    void helpTextChanged();
    void progressChanged();
    void orientationDoneChanged();
    void orientationRotateChanged();
    void orientationVisibleChanged();
    void orientationInProgressChanged();
    void batteryTypeChanged();
    void batteryCellsChanged();
    void batteryMeasuringVolChanged();
    void batteryMeasuringCurChanged();
    void batteryRealVolChanged();
    void batteryRealCurChanged();
    void sensePitchRollChanged();
    void senseYawChanged();
    void senseHeightChanged();
    void sensePitchRollFeedbackChangd();
    void sdCapacityChanged();
    void imuStatusChanged();
    void daoYawChanged();
    void vehicleSensorIndexChanged();
    void vehicleSensorsChanged();
    void motorCountChanged();
    void firmwareUpdateControllerChanged();

private slots:
    void waitParamTimeOut();
    void waitParamWriteSignal();
    void parametersReadyChanged(bool readly);
    void activeVehicleAvailableChanged(bool res);
    void mainBatteryValueChanged(double voltage, double current);
    void calibrtionSuccessTimerCall();
    void calibrationProgressChanged(mavlink_command_ack_t& ack);
    void imuFlagsChanged(uint32_t imuCflags, uint32_t imuAflags);
    void mavlinkMessageReceived(mavlink_message_t message);
    void handleSysStatus(mavlink_message_t message);
    void handleMavlinkScaledImu1(mavlink_message_t message);
    void handleMavlinkScaledImu2(mavlink_message_t message);
    void handleMavlinkScaledImu3(mavlink_message_t message);
    void handleMavlinkMorvikPosSensorInfo(mavlink_message_t message);
    void handleMavlinkHydrogenBatteryInfo(mavlink_message_t message);

private:
    Vehicle* _activeVehicle() const;
    // The active vehicle when it is there and its parameters are ready.
    Vehicle* _readyVehicle() const;
    // A parameter of the active vehicle's default component, or null.
    Fact*    _fact(const QString& name) const;
    void     _loadValue(int index);
    void     _loadAll();
    void     _deriveSensitivities();
    void     _setToSet(const QString& name, double value);
    void     _disconnectPendingWrites();
    void     _showFenceNotice();

    // Sensors and calibration.
    void    _handleScaledImu(int compass, const mavlink_message_t& message, bool withDaoYaw);
    double  _compassDirection(double x, double y) const;
    MorvikPosSensor* _listedSensor(int index) const;
    void    _resetCalibrationSlots();
    void    _emitSlotsChanged(bool withRotate);

    // Airframe and battery from the loaded parameters.
    void _buildAirframeTypes();
    void _airframeFromType(double value);
    void _reversedFromYawGain(double value);
    void _batteryFromStorageVoltage(double value);
    // Writes the chemistry curve for cells when the vehicle's storage voltage differs.
    bool _writeBatteryCurve(int type, int cells, bool withVoltages);

    // Sensitivities.
    bool    _senseFromParameters(int set);
    QString _senseColor(int set);
    bool    _senseWritable() const;

    float _sdTotalGB = 0;
    float _sdFreeGB  = 0;
    int   _imuPresentMask   = 0;
    int   _imuAvailableMask = 0;
    uint32_t _posPresentMask   = 0;
    uint32_t _posAvailableMask = 0;
    std::array<int, 3>    _gyroAvailable{};
    std::array<int, 3>    _gyroPresent{};
    std::array<int, 3>    _accelAvailable{};
    std::array<int, 3>    _accelPresent{};
    std::array<bool, 3>   _compassAvailable{};
    std::array<bool, 3>   _compassPresent{};
    std::array<bool, 3>   _imuCalibrationRequired{};
    bool _isAttitudeAbnormal    = false;
    bool _isHeightAbnormal      = false;
    bool _isHeadingAbnormal     = false;
    bool _isPositionAbnormal    = false;
    bool _isCompassHeadingDiff  = false;
    int  _availableCompassCount = 0;
    int  _presentCompassCount   = 0;
    int  _vehicleSensorIndex    = 0;
    QmlObjectListModel* _vehicleSensors = nullptr;
    bool _globalSensorAvailable = false;
    std::array<bool, 3>   _compassNormal{};
    std::array<double, 3> _compassValue{ { -1, -1, -1 } };
    std::array<double, 3> _compassDir{};
    int  _daoYaw = 361;

    QVariantList        _airframeTypes;
    MorvikAirframeType* _currentAirframeType = nullptr;

    int         _calibrationKind = -1;
    QString     _helpText;
    double      _calProgress = -1;
    QTimer*     _calibrationResultTimer = nullptr;
    bool        _calibrationCancelled   = false;
    QList<bool> _isSensorCalibrated;
    QList<bool> _orientationDone;
    QList<bool> _orientationVisible;
    QList<bool> _orientationInProgress;
    QList<bool> _orientationRotate;

    int    _batteryType         = 0;
    int    _batteryCells        = 0;
    double _batteryMeasuringVol = 0;
    double _batteryMeasuringCur = 0;
    double _batteryRealVol      = 0;
    double _batteryRealCur      = 0;

    double _sensePitchRoll  = 0;
    double _senseYaw        = 0;
    double _senseHeight     = 0;
    double _senseRPFeedback = 0;

    std::array<bool, maxParameters> _pendingWrite{};
    // The facts a save waits on and the value each must confirm.
    std::array<QPointer<Fact>, maxParameters> _pendingFact{};
    std::array<QVariant, maxParameters>       _expectedValue{};
    bool          _saveFailed = false;
    QList<double> _paramsCur;
    QList<double> _paramsToSet;
    MorvikWaitTimer* _saveTimeout = nullptr;

    MorvikFirmwareUpdateController* _firmwareUpdateController = nullptr;
};
