#include "MissionCommandTree.h"

MissionCommandTree::MissionCommandTree(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
{
}

void MissionCommandTree::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);
}
