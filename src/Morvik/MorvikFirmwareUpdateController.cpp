#include "MorvikFirmwareUpdateController.h"

#include <QtQml/qqml.h>

MorvikFirmwareUpdateController::MorvikFirmwareUpdateController(QObject* parent)
    : QObject(parent)
{
    qmlRegisterUncreatableType<MorvikFirmwareUpdateController>("Vantora.MorvikFirmwareUpdateController", 1, 0, "MorvikFirmwareUpdateController", QStringLiteral("Reference only"));
}
