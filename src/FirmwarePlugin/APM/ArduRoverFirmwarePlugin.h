#pragma once

#include "APMFirmwarePlugin.h"

// The firmware plugin of ArduPilot rovers and boats: the rover's flight modes
// (Initializing shown but not offered), Hold as the pause mode, Smart RTL,
// reverse thrust, no altitude changes, the battery renames of rover firmware
// before 3.5 and the offline-editing parameter set.
class ArduRoverFirmwarePlugin : public APMFirmwarePlugin
{
    Q_OBJECT

public:
    // ArduRover's custom mode numbers.
    enum Mode : uint32_t {
        MANUAL = 0, ACRO = 1, STEERING = 3, HOLD = 4, LOITER = 5, SIMPLE = 7, AUTO = 10, RTL = 11,
        SMART_RTL = 12, GUIDED = 15, INITIALIZING = 16,
    };

    ArduRoverFirmwarePlugin();

    QString pauseFlightMode() const override  { return QStringLiteral("Hold"); }
    bool    supportsSmartRTL() const override { return true; }
    // No rover mode bears this name: the follow-me service compares the
    // current mode with it, so a rover never reads as following.
    QString followFlightMode() const override { return QStringLiteral("Follow"); }
    bool    supportsNegativeThrust(Vehicle* vehicle) override { return true; }

    // A rover has no altitude to change: the operator is told so and nothing is sent.
    void guidedModeChangeAltitude(Vehicle* vehicle, double altitudeChange, bool pauseVehicle) override;

    const remapParamNameMajorVersionMap_t& paramNameRemapMajorVersionMap() const override;
    int remapParamNameHighestMinorVersion(int majorVersionNumber) const override;

    QString offlineEditingParamFile(Vehicle* vehicle) override;

private:
    static remapParamNameMajorVersionMap_t& _remapParamName();
    static bool                             _remapParamNameIntialized;
};
