// The vendor's mission controller asks the active vehicle for MISSION_CURRENT
// to follow a flying mission. Tests that count the stream requests a vehicle
// receives stop it from following vehicles.
#pragma once

#include "MultiVehicleManager.h"
#include "VntApplication.h"
#include "VntToolbox.h"

#include <QLatin1String>

inline void vntStopMissionFollowing()
{
    VntToolbox* toolbox = vntApp()->toolbox();
    for (QObject* tool : toolbox->children()) {
        if (QLatin1String(tool->metaObject()->className()) == QLatin1String("MorvikMissionController")) {
            QObject::disconnect(toolbox->multiVehicleManager(), nullptr, tool, nullptr);
        }
    }
}
