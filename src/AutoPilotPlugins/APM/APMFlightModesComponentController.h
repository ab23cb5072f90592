#pragma once

#include "FactPanelController.h"
#include "Vehicle.h"

#include <QStringList>
#include <QVariantList>

class Fact;

// The controller of the ArduPilot "Flight Modes" page. It names the mode
// parameters of the vehicle's firmware (MODE1..6 and MODE_CH on rovers,
// FLTMODE1..6 and FLTMODE_CH otherwise), follows the mode switch position and
// the auxiliary switch channels from the vehicle's RC_CHANNELS, and edits the
// per-mode SIMPLE and SUPER_SIMPLE bit masks (bit i: flight mode i + 1).
// Created by QML; GUI thread only.
class APMFlightModesComponentController : public FactPanelController
{
    Q_OBJECT

    Q_PROPERTY(QString      modeParamPrefix         MEMBER _modeParamPrefix         CONSTANT)
    Q_PROPERTY(QString      modeChannelParam        MEMBER _modeChannelParam        CONSTANT)
    Q_PROPERTY(int          activeFlightMode        READ activeFlightMode           NOTIFY activeFlightModeChanged)
    Q_PROPERTY(int          channelCount            MEMBER _channelCount            CONSTANT)
    Q_PROPERTY(QVariantList channelOptionEnabled    READ channelOptionEnabled       NOTIFY channelOptionEnabledChanged)
    Q_PROPERTY(bool         simpleModesSupported    MEMBER _simpleModesSupported    CONSTANT)
    Q_PROPERTY(QStringList  simpleModeNames         MEMBER _simpleModeNames         CONSTANT)
    Q_PROPERTY(int          simpleMode              READ simpleMode                 WRITE setSimpleModeValue NOTIFY simpleModeChanged)
    Q_PROPERTY(QVariantList simpleModeEnabled       READ simpleModeEnabled          WRITE setSimpleModeEnabled NOTIFY simpleModeEnabledChanged)
    Q_PROPERTY(QVariantList superSimpleModeEnabled  READ superSimpleModeEnabled     WRITE setSuperSimpleModeEnabled NOTIFY superSimpleModeEnabledChanged)

public:
    enum SimpleModeValues {
        SimpleModeStandard = 0,
        SimpleModeSimple,
        SimpleModeSuperSimple,
        SimpleModeCustom,
    };
    Q_ENUM(SimpleModeValues)

    static constexpr int flightModeCount     = 6;
    static constexpr int channelOptionCount  = 11;    // RC channels 6 to 16
    static constexpr int firstOptionChannel  = 5;     // index of RC channel 6
    static constexpr int optionHighPwm       = 1800;  // an option channel above this is on
    static constexpr int allModesMask        = 63;

    explicit APMFlightModesComponentController(QObject* parent = nullptr);

    // The switch position (1 to 6) of a mode-channel PWM value; 0 for -1 (no signal).
    static int flightModePosition(int pwm);

    int          activeFlightMode() const       { return _activeFlightMode; }
    QVariantList channelOptionEnabled() const   { return _channelOptionEnabled; }
    int          simpleMode() const             { return _simpleMode; }
    QVariantList simpleModeEnabled() const      { return _simpleModeEnabled; }
    QVariantList superSimpleModeEnabled() const { return _superSimpleModeEnabled; }
    QString      modeParamPrefix() const        { return _modeParamPrefix; }
    QString      modeChannelParam() const       { return _modeChannelParam; }
    bool         simpleModesSupported() const   { return _simpleModesSupported; }

    void setSimpleModeValue(int simpleMode);
    void setSimpleModeEnabled(const QVariantList& enabled);
    void setSuperSimpleModeEnabled(const QVariantList& enabled);

    // Sets or clears flight mode fltModeIndex's (0 to 5) bit of SIMPLE, or of
    // SUPER_SIMPLE, on the vehicle; another index changes nothing.
    Q_INVOKABLE void setSimpleMode(int fltModeIndex, bool enabled);
    Q_INVOKABLE void setSuperSimpleMode(int fltModeIndex, bool enabled);

signals:
    void activeFlightModeChanged(int activeFlightMode);
    void channelOptionEnabledChanged();
    void simpleModeChanged(int simpleMode);
    void simpleModeEnabledChanged();
    void superSimpleModeEnabledChanged();

private slots:
    void _rcChannelsChanged(int channelCount, int pwmValues[Vehicle::cMaxRcChannels]);
    void _updateSimpleParamsFromSimpleMode();
    void _setupSimpleModeEnabled();

private:
    static void _setBit(Fact* fact, int index, bool enabled);

    QString      _modeParamPrefix;
    QString      _modeChannelParam;
    int          _activeFlightMode      = 0;
    const int    _channelCount          = Vehicle::cMaxRcChannels;
    QVariantList _channelOptionEnabled;
    bool         _simpleModesSupported  = false;
    QStringList  _simpleModeNames;
    int          _simpleMode            = SimpleModeStandard;
    QVariantList _simpleModeEnabled;
    QVariantList _superSimpleModeEnabled;
    Fact*        _simpleModeFact        = nullptr;
    Fact*        _superSimpleModeFact   = nullptr;
};
