#pragma once

// The vehicle's calls into its firmware plugin and the plugin manager.
//
// The plugin interface is filled in operation by operation; each helper here
// makes its call only when the plugin class declares the operation, and
// otherwise gives the answer of a vehicle without that operation (no plugin,
// no autopilot plugin, no camera manager, no extra fact groups). The vehicle
// therefore builds and runs against every stage of the interface.
//
// Private to Vehicle.cpp.

#include "FirmwarePlugin.h"
#include "FirmwarePluginManager.h"

#include "mavlink_enums.h"

#include <QMap>
#include <QString>

#include <type_traits>
#include <utility>

class AutoPilotPlugin;
class FactGroup;
class FactMetaData;
class Vehicle;
class VntCameraManager;

namespace VehicleFirmwarePluginCalls {

template<class M, class = void>
struct HasPluginForAutopilot : std::false_type {};
template<class M>
struct HasPluginForAutopilot<M, std::void_t<decltype(std::declval<M&>().pluginForAutopilot(
    std::declval<int>(), std::declval<int>()))>> : std::true_type {};

template<class P, class = void>
struct HasAutoPilotPlugin : std::false_type {};
template<class P>
struct HasAutoPilotPlugin<P, std::void_t<decltype(std::declval<P&>().autoPilotPlugin(std::declval<Vehicle*>()))>>
    : std::true_type {};

template<class P, class = void>
struct HasInitializeVehicle : std::false_type {};
template<class P>
struct HasInitializeVehicle<P, std::void_t<decltype(std::declval<P&>().initializeVehicle(std::declval<Vehicle*>()))>>
    : std::true_type {};

template<class P, class = void>
struct HasAdjustFactMetaData : std::false_type {};
template<class P>
struct HasAdjustFactMetaData<P, std::void_t<decltype(std::declval<P&>().adjustFactMetaData(
    std::declval<int>(), std::declval<FactMetaData*>()))>> : std::true_type {};

template<class P, class = void>
struct HasCreateCameraManager : std::false_type {};
template<class P>
struct HasCreateCameraManager<P, std::void_t<decltype(std::declval<P&>().createCameraManager(std::declval<Vehicle*>()))>>
    : std::true_type {};

template<class P, class = void>
struct HasFactGroups : std::false_type {};
template<class P>
struct HasFactGroups<P, std::void_t<decltype(std::declval<P&>().factGroups())>> : std::true_type {};

template<class P, class = void>
struct HasIndicatorSignals : std::false_type {};
template<class P>
struct HasIndicatorSignals<P, std::void_t<decltype(&P::toolIndicatorsChanged), decltype(&P::modeIndicatorsChanged)>>
    : std::true_type {};

// The plugin serving firmwareType (MAV_AUTOPILOT) and vehicleType (MAV_TYPE); null without a manager.
template<class M>
FirmwarePlugin* pluginForAutopilot(M* manager, int firmwareType, int vehicleType)
{
    if constexpr (HasPluginForAutopilot<M>::value) {
        if (manager) {
            return manager->pluginForAutopilot(firmwareType, vehicleType);
        }
    }
    return nullptr;
}

template<class P>
AutoPilotPlugin* autoPilotPlugin(P* plugin, Vehicle* vehicle)
{
    if constexpr (HasAutoPilotPlugin<P>::value) {
        if (plugin) {
            return plugin->autoPilotPlugin(vehicle);
        }
    }
    return nullptr;
}

template<class P>
void initializeVehicle(P* plugin, Vehicle* vehicle)
{
    if constexpr (HasInitializeVehicle<P>::value) {
        if (plugin) {
            plugin->initializeVehicle(vehicle);
        }
    }
}

template<class P>
void adjustFactMetaData(P* plugin, int vehicleType, FactMetaData* metaData)
{
    if constexpr (HasAdjustFactMetaData<P>::value) {
        if (plugin && metaData) {
            plugin->adjustFactMetaData(vehicleType, metaData);
        }
    }
}

template<class P>
VntCameraManager* createCameraManager(P* plugin, Vehicle* vehicle)
{
    if constexpr (HasCreateCameraManager<P>::value) {
        if (plugin) {
            return plugin->createCameraManager(vehicle);
        }
    }
    return nullptr;
}

// The plugin's own fact groups by name; empty when it has none.
template<class P>
QMap<QString, FactGroup*> factGroups(P* plugin)
{
    if constexpr (HasFactGroups<P>::value) {
        if (plugin) {
            if (const auto* groups = plugin->factGroups()) {
                QMap<QString, FactGroup*> result;
                for (auto it = groups->cbegin(); it != groups->cend(); ++it) {
                    result.insert(it.key(), it.value());
                }
                return result;
            }
        }
    }
    return {};
}

// Forwards the plugin's indicator-change signals as receiver's signals of the same names.
template<class P, class R>
void forwardIndicatorSignals(P* plugin, R* receiver)
{
    if constexpr (HasIndicatorSignals<P>::value) {
        if (plugin) {
            QObject::connect(plugin, &P::toolIndicatorsChanged, receiver, &R::toolIndicatorsChanged);
            QObject::connect(plugin, &P::modeIndicatorsChanged, receiver, &R::modeIndicatorsChanged);
        }
    }
}

} // namespace VehicleFirmwarePluginCalls
