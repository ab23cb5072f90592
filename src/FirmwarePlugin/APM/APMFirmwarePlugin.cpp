#include "APMFirmwarePlugin.h"

#include "APMAirframeComponentController.h"
#include "APMFlightModesComponentController.h"
#include "APMFollowComponentController.h"
#include "APMSensorsComponentController.h"
#include "APMSubMotorComponentController.h"

#include <QtQml/qqml.h>

APMFirmwarePlugin::APMFirmwarePlugin()
{
    const char* const uri = "Vantora.Controllers";
    qmlRegisterType<APMFlightModesComponentController>(uri, 1, 0, "APMFlightModesComponentController");
    qmlRegisterType<APMAirframeComponentController>(uri, 1, 0, "APMAirframeComponentController");
    qmlRegisterType<APMSensorsComponentController>(uri, 1, 0, "APMSensorsComponentController");
    qmlRegisterType<APMFollowComponentController>(uri, 1, 0, "APMFollowComponentController");
    qmlRegisterType<APMSubMotorComponentController>(uri, 1, 0, "APMSubMotorComponentController");
}
