#include "MorvikRadioController.h"

#include <QtQml/qqml.h>

MorvikRadioController::MorvikRadioController(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
{
    qmlRegisterUncreatableType<MorvikRadioController>("Vantora.MorvikRadioController", 1, 0, "MorvikRadioController", QStringLiteral("Reference only"));
}

void MorvikRadioController::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);
}
