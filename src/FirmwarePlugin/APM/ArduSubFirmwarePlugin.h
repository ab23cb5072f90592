#pragma once

#include "APMFirmwarePlugin.h"
#include "FactGroup.h"

#include <QMap>
#include <QVariantList>

class Fact;

// A submarine's own telemetry: camera tilt, tether turns, lights, pilot gain,
// input hold and the roll/pitch toggle (ArduSub's NAMED_VALUE_FLOAT values)
// and the rangefinder distance. Not a number until the vehicle reports a
// value; the roll/pitch toggle starts "Unavailable".
class APMSubmarineFactGroup : public FactGroup
{
    Q_OBJECT
    Q_PROPERTY(Fact* camTilt             READ camTilt             CONSTANT)
    Q_PROPERTY(Fact* tetherTurns         READ tetherTurns         CONSTANT)
    Q_PROPERTY(Fact* lightsLevel1        READ lightsLevel1        CONSTANT)
    Q_PROPERTY(Fact* lightsLevel2        READ lightsLevel2        CONSTANT)
    Q_PROPERTY(Fact* pilotGain           READ pilotGain           CONSTANT)
    Q_PROPERTY(Fact* inputHold           READ inputHold           CONSTANT)
    Q_PROPERTY(Fact* rangefinderDistance READ rangefinderDistance CONSTANT)

public:
    explicit APMSubmarineFactGroup(QObject* parent = nullptr);
    ~APMSubmarineFactGroup() override;

    Fact* camTilt()             { return _camTiltFact; }
    Fact* tetherTurns()         { return _tetherTurnsFact; }
    Fact* lightsLevel1()        { return _lightsLevel1Fact; }
    Fact* lightsLevel2()        { return _lightsLevel2Fact; }
    Fact* pilotGain()           { return _pilotGainFact; }
    Fact* inputHold()           { return _inputHoldFact; }
    Fact* rollPitchToggle()     { return _rollPitchToggleFact; }
    Fact* rangefinderDistance() { return _rangefinderDistanceFact; }

    // NAMED_VALUE_FLOAT and RANGEFINDER; other messages change nothing.
    void handleSubMessage(const mavlink_message_t& message);

private:
    Fact* _camTiltFact;
    Fact* _tetherTurnsFact;
    Fact* _lightsLevel1Fact;
    Fact* _lightsLevel2Fact;
    Fact* _pilotGainFact;
    Fact* _inputHoldFact;
    Fact* _rollPitchToggleFact;
    Fact* _rangefinderDistanceFact;
};

// The firmware plugin of ArduPilot submarines: the sub's flight modes
// (Surface and Motor Detection shown but not offered), the parameter renames
// of ArduSub before 3.6, the submarine facts ("apmSubInfo"), depth and dive
// time labels, a reduced set of capabilities and indicators, and fixed stream
// rates. One plugin serves every submarine, so the submarine facts are shared.
class ArduSubFirmwarePlugin : public APMFirmwarePlugin
{
    Q_OBJECT

public:
    // ArduSub's custom mode numbers.
    enum Mode : uint32_t {
        STABILIZE = 0, ACRO = 1, ALT_HOLD = 2, AUTO = 3, GUIDED = 4, CIRCLE = 7, SURFACE = 9,
        POSHOLD = 16, MANUAL = 19, MOTOR_DETECT = 20,
    };

    ArduSubFirmwarePlugin();

    bool isCapable(const Vehicle* vehicle, FirmwareCapability capability) override;
    bool supportsThrottleModeCenterZero() override { return false; }
    bool supportsNegativeThrust(Vehicle* vehicle) override { return false; }
    bool supportsRadio() override { return false; }
    bool supportsJSButton() override { return true; }
    bool supportsMotorInterference() override { return false; }

    bool adjustIncomingMavlinkMessage(Vehicle* vehicle, mavlink_message_t* message) override;

    const remapParamNameMajorVersionMap_t& paramNameRemapMajorVersionMap() const override;
    int remapParamNameHighestMinorVersion(int majorVersionNumber) const override;

    QString brandImageIndoor(const Vehicle* vehicle) const override  { return QStringLiteral("/qmlimages/APM/BrandImageSub"); }
    QString brandImageOutdoor(const Vehicle* vehicle) const override { return QStringLiteral("/qmlimages/APM/BrandImageSub"); }
    QString vehicleImageOpaque(const Vehicle* vehicle) const override  { return QStringLiteral("/qmlimages/subVehicleArrowOpaque.png"); }
    QString vehicleImageOutline(const Vehicle* vehicle) const override { return QStringLiteral("/qmlimages/subVehicleArrowOpaque.png"); }

    const QVariantList& toolIndicators(const Vehicle* vehicle) override;
    const QVariantList& modeIndicators(const Vehicle* vehicle) override;

    FactGroupMap* factGroups() override { return &_factGroups; }
    void adjustFactMetaData(int vehicleType, FactMetaData* metaData) override;

    // The sub's own fixed rates, without the home position's interval.
    void initializeStreamRates(Vehicle* vehicle) override { requestStreams(vehicle); }
    void requestStreams(Vehicle* vehicle) override;

    APMSubmarineFactGroup* submarineFacts() { return &_submarineFacts; }

private:
    static remapParamNameMajorVersionMap_t& _remapParamName();
    static bool                             _remapParamNameIntialized;

    QVariantList            _toolIndicators;
    QVariantList            _modeIndicators;
    QMap<QString, QString>  _factRenameMap;
    APMSubmarineFactGroup   _submarineFacts;
    FactGroupMap            _factGroups;
};
