#pragma once

#include "../Vehicle/VehicleTestFixture.h"

#include "AutoConnectSettings.h"
#include "SettingsManager.h"
#include "SimulatedParameterServer.h"

#include "VntMavlink.h"

#include <functional>

// Simulated ArduPilot vehicles for the setup page tests: a vehicle of a
// MAV_TYPE at a firmware version with the parameters a test fills in.
namespace APMSetupTestSupport
{
    // Only the vehicles a test makes: a vehicle that another program sends to
    // the autoconnect port must not become the active vehicle. False when one
    // heard before does not go.
    inline bool onlyOwnVehicles()
    {
        vntApp()->toolbox()->settingsManager()->autoConnectSettings()->autoConnectUDP()->setRawValue(false);
        return QTest::qWaitFor([]() { return vntApp()->toolbox()->multiVehicleManager()->vehicles()->count() == 0; }, 10000);
    }

    inline bool connectArduPilot(ConnectedVehicle& c, uint8_t systemId, int mavType, int major, int minor, int patch,
                                 const ConnectedVehicle::Fill& fill, uint32_t customMode = 0)
    {
        return c.connectWithParameters(systemId, [&](SimulatedParameterServer* server) {
            SimulatedVehicle* sim = c.sim.get();
            sim->setAutopilot(MAV_AUTOPILOT_ARDUPILOTMEGA);
            sim->setVehicleType(uint8_t(mavType));
            sim->setBaseMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED);
            sim->setCustomMode(customMode);
            sim->setFlightVersion(major, minor, patch);
            server->setFloatValuesOnWire(true);
            if (fill) {
                fill(server);
            }
        });
    }

    // The vehicle has reported its version (the version request is answered
    // after the first heartbeat).
    inline bool waitForVersion(Vehicle* vehicle, int major, int minor, int patch)
    {
        return QTest::qWaitFor([=]() {
            return vehicle->firmwareMajorVersion() == major && vehicle->firmwareMinorVersion() == minor
                && vehicle->firmwarePatchVersion() == patch;
        }, 5000);
    }
}
