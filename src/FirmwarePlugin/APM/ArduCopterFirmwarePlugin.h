#pragma once

#include "APMFirmwarePlugin.h"

// The firmware plugin of ArduPilot multi-rotors and helicopters: the copter's
// flight modes, its names for the pause, land, take-control and follow modes,
// landing, the parameter renames between firmware versions, the offline-editing
// parameter set and the motor-layout answers.
class ArduCopterFirmwarePlugin : public APMFirmwarePlugin
{
    Q_OBJECT

public:
    // ArduCopter's custom mode numbers.
    enum Mode : uint32_t {
        STABILIZE = 0, ACRO = 1, ALT_HOLD = 2, AUTO = 3, GUIDED = 4, LOITER = 5, RTL = 6, CIRCLE = 7,
        LAND = 9, DRIFT = 11, SPORT = 13, FLIP = 14, AUTOTUNE = 15, POS_HOLD = 16, BRAKE = 17, THROW = 18,
        AVOID_ADSB = 19, GUIDED_NOGPS = 20, SMART_RTL = 21, FLOWHOLD = 22, ZIGZAG = 24,
    };

    ArduCopterFirmwarePlugin();

    QString pauseFlightMode() const override       { return QStringLiteral("Brake"); }
    bool    supportsSmartRTL() const override      { return true; }
    QString landFlightMode() const override        { return QStringLiteral("Land"); }
    QString takeControlFlightMode() const override { return QStringLiteral("Loiter"); }
    // No ArduCopter mode bears this name: the follow-me service compares the
    // current mode with it, so it never reads as following.
    QString followFlightMode() const override      { return QStringLiteral("Follow"); }

    // Switches to "Land"; refused while another guided action runs.
    void guidedModeLand(Vehicle* vehicle) override;

    const remapParamNameMajorVersionMap_t& paramNameRemapMajorVersionMap() const override;
    int remapParamNameHighestMinorVersion(int majorVersionNumber) const override;

    bool    coaxialMotors(Vehicle* vehicle) override { return coaxialFrameReported(); }
    // FRAME other than 0 (plus) is an X layout.
    bool    xConfigMotors(Vehicle* vehicle) override;
    QString offlineEditingParamFile(Vehicle* vehicle) override;
    QString autoDisarmParameter(Vehicle* vehicle) override { return QStringLiteral("DISARM_DELAY"); }

private:
    static remapParamNameMajorVersionMap_t& _remapParamName();
    static bool                             _remapParamNameIntialized;
};
