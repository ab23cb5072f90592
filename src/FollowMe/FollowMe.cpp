#include "FollowMe.h"

FollowMe::FollowMe(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
{
}

void FollowMe::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);
}
