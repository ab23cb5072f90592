#pragma once

#include <QObject>

class JoystickManager;

// The joystick calibration page.
class JoystickConfigController : public QObject
{
    Q_OBJECT

public:
    // Takes the joystick manager from the toolbox.
    explicit JoystickConfigController(QObject* parent = nullptr);

    JoystickManager* joystickManager() const { return _joystickManager; }

private:
    JoystickManager* _joystickManager = nullptr;
};
