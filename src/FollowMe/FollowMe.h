#pragma once

#include "VntTool.h"

// Sends the ground station's position to the active vehicle while it flies in follow-me mode.
class FollowMe : public VntTool
{
    Q_OBJECT

public:
    FollowMe(VntApplication* app, VntToolbox* toolbox);

    void setToolbox(VntToolbox* toolbox) override;
};
