/*
 * Parents a tool to the toolbox passed in, whose destruction deletes it.
 */
#include "VntTool.h"
#include "VntToolbox.h"

VntTool::VntTool(VntApplication* app, VntToolbox* toolbox)
    : QObject(toolbox)
    , _app(app)
    , _toolbox(toolbox)
{
}

void VntTool::setToolbox(VntToolbox* toolbox)
{
    _toolbox = toolbox;
}
