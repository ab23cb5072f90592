#include "PX4FirmwarePlugin.h"

#include "AirframeComponentController.h"
#include "MorvikTuningComponentController.h"
#include "PowerComponentController.h"
#include "PX4AdvancedFlightModesController.h"
#include "PX4SimpleFlightModesController.h"
#include "RadioComponentController.h"
#include "SensorsComponentController.h"
#include "SummaryComponentController.h"

#include <QtQml/qqml.h>

PX4FirmwarePlugin::PX4FirmwarePlugin()
{
    const char* const uri = "Vantora.Controllers";
    qmlRegisterType<MorvikTuningComponentController>(uri, 1, 0, "MorvikTuningComponentController");
    qmlRegisterType<PX4AdvancedFlightModesController>(uri, 1, 0, "PX4AdvancedFlightModesController");
    qmlRegisterType<PX4SimpleFlightModesController>(uri, 1, 0, "PX4SimpleFlightModesController");
    qmlRegisterType<AirframeComponentController>(uri, 1, 0, "AirframeComponentController");
    qmlRegisterType<SensorsComponentController>(uri, 1, 0, "SensorsComponentController");
    qmlRegisterType<SummaryComponentController>(uri, 1, 0, "SummaryComponentController");
    qmlRegisterType<PowerComponentController>(uri, 1, 0, "PowerComponentController");
    qmlRegisterType<RadioComponentController>(uri, 1, 0, "RadioComponentController");
}
