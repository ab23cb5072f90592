/*
 * Picks the ArduPilot plugin for a vehicle from its MAVLink autopilot and vehicle type. A request
 * first passes the autopilot test, then the switch chooses one of the factory's member slots, and
 * madeOnce fills that slot on first use. Vehicle types listed under one return therefore share a
 * single plugin object.
 */
#include "APMFirmwarePluginFactory.h"

#include "ArduCopterFirmwarePlugin.h"
#include "ArduPlaneFirmwarePlugin.h"
#include "ArduRoverFirmwarePlugin.h"
#include "ArduSubFirmwarePlugin.h"

namespace {

template<typename Plugin>
APMFirmwarePlugin* madeOnce(APMFirmwarePlugin*& plugin)
{
    // The slot is a reference to the factory's member, so the new object is still there for the
    // next request.
    if (!plugin) {
        plugin = new Plugin();
    }
    return plugin;
}

} // namespace

FirmwarePlugin* APMFirmwarePluginFactory::pluginForAutopilot(int autopilotType, int vehicleType)
{
    if (autopilotType != MAV_AUTOPILOT_ARDUPILOTMEGA) {
        return nullptr;
    }

    switch (vehicleType) {
    case MAV_TYPE_FIXED_WING:
    case MAV_TYPE_VTOL_DUOROTOR:
    case MAV_TYPE_VTOL_QUADROTOR:
    case MAV_TYPE_VTOL_TILTROTOR:
    case MAV_TYPE_VTOL_RESERVED2:
    case MAV_TYPE_VTOL_RESERVED3:
    case MAV_TYPE_VTOL_RESERVED4:
    case MAV_TYPE_VTOL_RESERVED5:
        return madeOnce<ArduPlaneFirmwarePlugin>(_planePlugin);
    case MAV_TYPE_QUADROTOR:
    case MAV_TYPE_COAXIAL:
    case MAV_TYPE_HELICOPTER:
    case MAV_TYPE_HEXAROTOR:
    case MAV_TYPE_OCTOROTOR:
    case MAV_TYPE_TRICOPTER:
        return madeOnce<ArduCopterFirmwarePlugin>(_copterPlugin);
    case MAV_TYPE_GROUND_ROVER:
    case MAV_TYPE_SURFACE_BOAT:
        return madeOnce<ArduRoverFirmwarePlugin>(_roverPlugin);
    case MAV_TYPE_SUBMARINE:
        return madeOnce<ArduSubFirmwarePlugin>(_subPlugin);
    default:
        return nullptr;
    }
}
