#pragma once

#include "FactPanelController.h"
#include "MavlinkTypes.h"
#include "VntRateLimiter.h"

#include <QList>
#include <QPointer>
#include <QLoggingCategory>
#include <QString>
#include <QVariantList>

#include <array>
#include <cstdint>

Q_DECLARE_LOGGING_CATEGORY(SummaryComponentControllerLog)

class Fact;
class PosSensorType;
class Vehicle;
struct mavlink_morvikpossensor_info_t;

// Controller of the vehicle summary page of the vendor's flight controller.
// It turns the vehicle's parameters and the vendor's telemetry into values
// the page shows as they are: the airframe type and its picture, the battery
// type, the main battery voltage, which accelerometers, gyroscopes and
// compasses are present and usable, each compass's heading and field strength
// with the spread of the usable compasses' headings, the radio's channel
// counts and stick positions, and the vehicle's position sensors. The
// airframe type reads as unknown while the airframe catalogue is still being
// read, and is looked up again when the catalogue changes.
//
// The position sensors are described by the vehicle on request, one slot at a
// time; a slot is asked again until its description arrives, at most once a
// second, so that slow radio links are not flooded. GUI thread only.
class SummaryComponentController : public FactPanelController
{
    Q_OBJECT

    Q_PROPERTY(bool    uavTypeUnknown     READ uavTypeUnknown     NOTIFY uavTypeInfoChanged)
    Q_PROPERTY(QString uavTypeName        READ uavTypeName        NOTIFY uavTypeInfoChanged)
    Q_PROPERTY(QString uavTypeImageSource READ uavTypeImageSource NOTIFY uavTypeInfoChanged)
    Q_PROPERTY(QString batTypeStr         READ batTypeStr         NOTIFY batTypeChanged)
    Q_PROPERTY(double  mainBatVolt        READ mainBatVolt        NOTIFY mainBatteryValueChanged)

    Q_PROPERTY(bool   attAbnormal     READ attAbnormal     NOTIFY imuDataChanged)
    Q_PROPERTY(bool   headingAbnormal READ headingAbnormal NOTIFY imuDataChanged)
    Q_PROPERTY(double headingMM       READ headingMM       NOTIFY imuDataChanged)
    Q_PROPERTY(int presentAccelerometerCount   READ presentAccelerometerCount   NOTIFY imuDataChanged)
    Q_PROPERTY(int availableAccelerometerCount READ availableAccelerometerCount NOTIFY imuDataChanged)
    Q_PROPERTY(int presentGyroscopeCount       READ presentGyroscopeCount       NOTIFY imuDataChanged)
    Q_PROPERTY(int availableGyroscopeCount     READ availableGyroscopeCount     NOTIFY imuDataChanged)
    Q_PROPERTY(int presentCompassCount         READ presentCompassCount         NOTIFY imuDataChanged)
    Q_PROPERTY(int availableCompassCount       READ availableCompassCount       NOTIFY imuDataChanged)
    Q_PROPERTY(int normalCompassCount          READ normalCompassCount          NOTIFY imuDataChanged)
    Q_PROPERTY(QList<bool>   compassPresent   READ compassPresent   NOTIFY imuDataChanged)
    Q_PROPERTY(QList<bool>   compassAvalable  READ compassAvalable  NOTIFY imuDataChanged)
    Q_PROPERTY(QList<bool>   compassMagNormal READ compassMagNormal NOTIFY imuDataChanged)
    Q_PROPERTY(QList<double> compassDir       READ compassDir       NOTIFY imuDataChanged)
    Q_PROPERTY(QList<double> compassMag       READ compassMag       NOTIFY imuDataChanged)

    Q_PROPERTY(int    rcRawChanCount      READ rcRawChanCount      NOTIFY rawRcChanCountChanged)
    Q_PROPERTY(double transmitterMode     READ transmitterMode     CONSTANT)
    Q_PROPERTY(double calibratedChanCount READ calibratedChanCount NOTIFY calibratedChanCountChanged)
    Q_PROPERTY(double throttleRcValue READ throttleRcValue NOTIFY throttleChannelRCValueChanged)
    Q_PROPERTY(double yawRcValue      READ yawRcValue      NOTIFY yawChannelRCValueChanged)
    Q_PROPERTY(double pitchRcValue    READ pitchRcValue    NOTIFY pitchChannelRCValueChanged)
    Q_PROPERTY(double rollRcValue     READ rollRcValue     NOTIFY rollChannelRCValueChanged)
    Q_PROPERTY(double button1RcValue  READ button1RcValue  NOTIFY button1ChannelRCValueChanged)
    Q_PROPERTY(double button2RcValue  READ button2RcValue  NOTIFY button2ChannelRCValueChanged)
    Q_PROPERTY(double button3RcValue  READ button3RcValue  NOTIFY button3ChannelRCValueChanged)
    Q_PROPERTY(double button4RcValue  READ button4RcValue  NOTIFY button4ChannelRCValueChanged)

    Q_PROPERTY(QVariantList posSensors            READ posSensors            CONSTANT)
    Q_PROPERTY(int          currentPosSensor      READ currentPosSensor      WRITE setCurrentPosSensor NOTIFY currentPosSensorChanged)
    Q_PROPERTY(bool         globalSensorAvailable READ globalSensorAvailable NOTIFY imuDataChanged)
    Q_PROPERTY(bool         altAbnormal           READ altAbnormal           NOTIFY imuDataChanged)
    Q_PROPERTY(bool         posAbnormal           READ posAbnormal           NOTIFY imuDataChanged)

public:
    static constexpr int compassCount = 3;
    // A slot's description is asked for at most this often.
    static constexpr qint64 posSensorRequestIntervalMs = 1000;

    // The first construction in the process makes PosSensorType known to QML.
    explicit SummaryComponentController(QObject* parent = nullptr);
    // Tells the vehicle the summary no longer follows a sensor.
    ~SummaryComponentController() override;

    // Copies the vehicle's product id text to the system clipboard.
    Q_INVOKABLE void copyProductId();

    bool    uavTypeUnknown() const     { return _uavTypeUnknown; }
    QString uavTypeName() const        { return _uavTypeName; }
    QString uavTypeImageSource() const { return _uavTypeImageSource; }
    QString batTypeStr() const         { return _batTypeStr; }
    double  mainBatVolt() const        { return _mainBatVolt; }

    bool   attAbnormal() const     { return _attAbnormal; }
    bool   headingAbnormal() const { return _headingAbnormal; }
    bool   altAbnormal() const     { return _altAbnormal; }
    bool   posAbnormal() const     { return _posAbnormal; }
    double headingMM() const       { return _headingMM; }
    int presentAccelerometerCount() const   { return _presentAccelerometerCount; }
    int availableAccelerometerCount() const { return _availableAccelerometerCount; }
    int presentGyroscopeCount() const       { return _presentGyroscopeCount; }
    int availableGyroscopeCount() const     { return _availableGyroscopeCount; }
    int presentCompassCount() const         { return _presentCompassCount; }
    int availableCompassCount() const       { return _availableCompassCount; }
    int normalCompassCount() const          { return _normalCompassCount; }
    QList<bool>   compassPresent() const;
    QList<bool>   compassAvalable() const;
    QList<bool>   compassMagNormal() const;
    QList<double> compassDir() const;
    QList<double> compassMag() const;

    int    rcRawChanCount() const      { return _rcRawChanCount; }
    double transmitterMode() const     { return _transmitterMode; }
    double calibratedChanCount() const { return _calibratedChanCount; }
    double throttleRcValue() const { return _functionValues[Throttle]; }
    double yawRcValue() const      { return _functionValues[Yaw]; }
    double pitchRcValue() const    { return _functionValues[Pitch]; }
    double rollRcValue() const     { return _functionValues[Roll]; }
    double button1RcValue() const  { return _functionValues[Button1]; }
    double button2RcValue() const  { return _functionValues[Button2]; }
    double button3RcValue() const  { return _functionValues[Button3]; }
    double button4RcValue() const  { return _functionValues[Button4]; }

    QVariantList posSensors() const        { return _posSensorList; }
    int          currentPosSensor() const  { return _currentPosSensor; }
    // -1 (none) or a slot index; anything else is ignored.
    void         setCurrentPosSensor(int index);
    bool         globalSensorAvailable() const { return _globalSensorAvailable; }

    // The spread in degrees of the headings of the usable compasses, in
    // compass order: each heading is taken relative to the one before across
    // the shorter way round, and the spread is the widest span of those
    // relative angles. 0 for fewer than two headings.
    static double headingSpread(const QList<double>& directions);

    // The battery text for a rest voltage: chemistry and cell count where the
    // voltage is a whole number of nominal cells of a known chemistry
    // ('LiPo 6S'), else the voltage itself ('Customize: 22.5v').
    static QString batteryTypeText(double voltage);

signals:
    void uavTypeInfoChanged();
    void batTypeChanged();
    void mainBatteryValueChanged();
    void imuDataChanged();
    void rawRcChanCountChanged();
    void calibratedChanCountChanged();
    void rollChannelRCValueChanged(double rcValue);
    void pitchChannelRCValueChanged(double rcValue);
    void yawChannelRCValueChanged(double rcValue);
    void throttleChannelRCValueChanged(double rcValue);
    void button1ChannelRCValueChanged(double rcValue);
    void button2ChannelRCValueChanged(double rcValue);
    void button3ChannelRCValueChanged(double rcValue);
    void button4ChannelRCValueChanged(double rcValue);
    void currentPosSensorChanged();

private slots:
    void uavTypeInfoUpdated(const QVariant& value);
    void batteryParamUpdated(const QVariant& value);
    void mainBatteryValueUpdated(double voltage, double current);
    void mavlinkScaledImu1(const mavlink_message_t& message);
    void mavlinkScaledImu2(const mavlink_message_t& message);
    void mavlinkScaledImu3(const mavlink_message_t& message);
    void imuFlagsUpdated(uint32_t imuCflags, uint32_t imuAflags);
    void _rcChannelsChanged(int channelCount, int pwmValues[]);
    void _rcChannelScaledChanged(int channelCount, double values[]);
    void posFlagsUpdated(uint32_t posCflags, uint32_t posAflags);
    void mavlinkMorvikPosSensorInfo(const mavlink_morvikpossensor_info_t& info);

private:
    enum Function { Throttle, Yaw, Pitch, Roll, Button1, Button2, Button3, Button4, FunctionCount };

    struct ImuSensor {
        bool present   = false;
        bool available = false;
    };
    struct Compass : ImuSensor {
        bool   magNormal = false;
        double direction = 0;
        double magnitude = -1.0;
    };

    void _setUnknownUavType();
    void _compassMessage(int compass, const mavlink_message_t& message);
    // Asks the vehicle about a slot unless it was asked within the last second.
    void _requestPosSensor(int index, float kind, float follow);
    void _sendPosSensorCommand(float index, float kind, float follow);

    Fact* _uavTypeFact        = nullptr;
    Fact* _yawDirectionFact   = nullptr;
    Fact* _bootCountFact      = nullptr;    // for the page; not read here
    Fact* _batteryVoltageFact = nullptr;

    bool    _uavTypeUnknown = false;
    QString _uavTypeName;
    QString _uavTypeImageSource;
    QString _batTypeStr;
    double  _mainBatVolt = 0;

    std::array<ImuSensor, compassCount> _accelerometers;
    std::array<ImuSensor, compassCount> _gyroscopes;
    std::array<Compass, compassCount>   _compasses;
    int    _presentAccelerometerCount   = 0;
    int    _availableAccelerometerCount = 0;
    int    _presentGyroscopeCount       = 0;
    int    _availableGyroscopeCount     = 0;
    int    _presentCompassCount         = 0;
    int    _availableCompassCount       = 0;
    int    _normalCompassCount          = 0;
    bool   _attAbnormal     = false;
    bool   _headingAbnormal = false;
    bool   _altAbnormal     = false;
    bool   _posAbnormal     = false;
    double _headingMM       = 0;

    int    _rcRawChanCount      = 0;
    int    _calibratedChanCount = 0;
    int    _transmitterMode     = 0;
    std::array<double, FunctionCount> _functionValues;

    // Guarded: the page may outlive the vehicle by a moment when it disconnects.
    QPointer<Vehicle>     _vehicleForStop;
    QList<PosSensorType*> _posSensorObjects;
    QVariantList          _posSensorList;
    std::array<VntRateLimiter, 32 /* PosSensorType::slotCount */> _posSensorRequestLimiters;
    int  _currentPosSensor      = -1;
    bool _globalSensorAvailable = false;
};
