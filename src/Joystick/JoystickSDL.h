/*
 * Declares the SDL2 joystick and the backend that passes the manager's requests on to its static
 * functions. The backend keeps no state of its own: each JoystickSDL holds its device's handles,
 * and the record of the last scan lives beside discover().
 */
#pragma once

#include "Joystick.h"
#include "JoystickBackend.h"

// SDL's own struct tags, declared here so that users of this header need not include SDL.h.
struct _SDL_Joystick;
struct _SDL_GameController;

// A joystick or game controller read through SDL2.
class JoystickSDL : public Joystick
{
    Q_OBJECT

public:
    JoystickSDL(const QString& name, int axisCount, int buttonCount, int hatCount, int index,
                bool isGameController, MultiVehicleManager* multiVehicleManager);

    // SDL's joystick and game-controller subsystems, without the crash handler.
    static bool init();
    // Feeds SDL the mappings of ":/db/mapping/joystick/gamecontrollerdb.txt".
    static void _loadGameControllerMappings();
    static QMap<QString, Joystick*> discover(MultiVehicleManager* multiVehicleManager);

    // A position in SDL's current device list, not a lasting id; discover() corrects it on a
    // rescan.
    int  index() const              { return _index; }
    void setIndex(int index)        { _index = index; }
    bool isGameController() const   { return _isGameController; }

    static const char* mappingResource;

protected:
    bool _open() override;
    void _close() override;
    bool _update() override;
    bool _getButton(int i) override;
    int  _getAxis(int i) override;
    bool _getHat(int hat, int direction) override;

private:
    // For a game controller this is borrowed from _sdlController and must not be closed by itself.
    _SDL_Joystick*       _sdlJoystick   = nullptr;
    _SDL_GameController* _sdlController = nullptr;
    bool                 _isGameController;
    int                  _index;
};

// The product's joystick layer: SDL2.
class JoystickSDLBackend : public JoystickBackend
{
public:
    bool init() override                        { return JoystickSDL::init(); }
    void loadGameControllerMappings() override  { JoystickSDL::_loadGameControllerMappings(); }
    QMap<QString, Joystick*> discover(MultiVehicleManager* multiVehicleManager) override
    {
        return JoystickSDL::discover(multiVehicleManager);
    }
    QList<DeviceEvent> pollEvents() override;
    QString lastError() const override;
    QStringList deviceFolders() const override;
};
