#pragma once

#include "VntTool.h"

// Finds joysticks and game controllers, restores the active one and polls it.
class JoystickManager : public VntTool
{
    Q_OBJECT

public:
    JoystickManager(VntApplication* app, VntToolbox* toolbox);

    void setToolbox(VntToolbox* toolbox) override;

    // Starts joystick support. Called once by the application after the main window exists.
    // TODO: device discovery, restoring the active joystick and polling.
    void init();

    bool initialized() const { return _initialized; }

private:
    bool _initialized = false;
};
