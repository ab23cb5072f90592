/*
 * Ties the class into the toolbox: construction registers the type with QML as reference only, and
 * setToolbox just informs the base class.
 */
#include "MorvikMapItemManger.h"

#include <QtQml/qqml.h>

MorvikMapItemManger::MorvikMapItemManger(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
{
    qmlRegisterUncreatableType<MorvikMapItemManger>("Vantora.MorvikMapItemManger", 1, 0, "MorvikMapItemManger", QStringLiteral("Reference only"));
}

void MorvikMapItemManger::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);
}
