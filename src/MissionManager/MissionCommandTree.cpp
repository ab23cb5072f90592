/*
 * Looks up raw command names in a hash; a number it lacks, say 16, gives the text MAV_CMD(16).
 */
#include "MissionCommandTree.h"

MissionCommandTree::MissionCommandTree(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
{
}

void MissionCommandTree::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);
}

QString MissionCommandTree::rawName(int command) const
{
    const auto it = _rawNames.constFind(command);
    return it != _rawNames.constEnd() ? it.value() : QStringLiteral("MAV_CMD(%1)").arg(command);
}
