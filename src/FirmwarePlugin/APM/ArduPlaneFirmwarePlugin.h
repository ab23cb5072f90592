#pragma once

#include "APMFirmwarePlugin.h"

// The firmware plugin of ArduPilot planes (VTOL planes included): the plane's
// flight modes (Avoid ADSB and Initializing shown but not offered), Loiter as
// the pause mode, the battery renames of plane firmware before 3.10, the
// offline-editing parameter set and the auto-disarm delay.
class ArduPlaneFirmwarePlugin : public APMFirmwarePlugin
{
    Q_OBJECT

public:
    // ArduPlane's custom mode numbers (there is no 9).
    enum Mode : uint32_t {
        MANUAL = 0, CIRCLE = 1, STABILIZE = 2, TRAINING = 3, ACRO = 4, FLY_BY_WIRE_A = 5, FLY_BY_WIRE_B = 6,
        CRUISE = 7, AUTOTUNE = 8, AUTO = 10, RTL = 11, LOITER = 12, TAKEOFF = 13, AVOID_ADSB = 14, GUIDED = 15,
        INITIALIZING = 16, QSTABILIZE = 17, QHOVER = 18, QLOITER = 19, QLAND = 20, QRTL = 21, QAUTOTUNE = 22,
        QACRO = 23, THERMAL = 24,
    };

    ArduPlaneFirmwarePlugin();

    QString pauseFlightMode() const override { return QStringLiteral("Loiter"); }

    const remapParamNameMajorVersionMap_t& paramNameRemapMajorVersionMap() const override;
    int remapParamNameHighestMinorVersion(int majorVersionNumber) const override;

    QString offlineEditingParamFile(Vehicle* vehicle) override;
    QString autoDisarmParameter(Vehicle* vehicle) override { return QStringLiteral("LAND_DISARMDELAY"); }

private:
    static remapParamNameMajorVersionMap_t& _remapParamName();
    static bool                             _remapParamNameIntialized;
};
