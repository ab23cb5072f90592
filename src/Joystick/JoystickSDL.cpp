/*
 * Reads joysticks and game controllers through SDL2 and offers them as Joystick objects. init()
 * must succeed first, the mappings are loaded next, and discover() then turns SDL's device list
 * into one object per name, reusing objects of the previous scan. An object holds just an SDL
 * index until _open() gets a handle; _update() then refreshes SDL's state for the getters until
 * _close() gives the handle back. Device changes travel separately, through pollEvents().
 */
#include "JoystickSDL.h"

#include "VntLoggingCategory.h"

#include <QFile>
#include <QPointer>
#include <QTextStream>

#include <SDL.h>

Q_DECLARE_LOGGING_CATEGORY(JoystickLog)

const char* JoystickSDL::mappingResource = ":/db/mapping/joystick/gamecontrollerdb.txt";

namespace {
// Game controllers are read through SDL's fixed layout, whatever the device.
constexpr int gameControllerAxes    = 6;
// _getButton() casts its index straight to SDL's button enum, so 15 covers the values 0 to 14,
// from A to D-pad right. The D-pad counts as buttons, so discover() gives a controller 0 hats.
constexpr int gameControllerButtons = 15;

// The devices of the last discovery, so that a rescan keeps their objects.
// Guarded: the manager may delete a joystick between rescans.
QMap<QString, QPointer<Joystick>>& previousDiscovery()
{
    // Shared by all calls of discover(). A QPointer turns null once its joystick is deleted, so a
    // name can be present and still hold no object.
    static QMap<QString, QPointer<Joystick>> map;
    return map;
}
}

JoystickSDL::JoystickSDL(const QString& name, int axisCount, int buttonCount, int hatCount, int index,
                         bool isGameController, MultiVehicleManager* multiVehicleManager)
    : Joystick(name, axisCount, buttonCount, hatCount, multiVehicleManager)
    , _isGameController(isGameController)
    , _index(index)
{
}

bool JoystickSDL::init()
{
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER | SDL_INIT_NOPARACHUTE) < 0) {
        SDL_JoystickEventState(SDL_ENABLE);
        qWarning() << "Couldn't initialize SimpleDirectMediaLayer:" << SDL_GetError();
        return false;
    }
    return true;
}

// The mapping database is compiled into this static library.
static void initMappingResource()
{
    // Q_INIT_RESOURCE must not be used inside a namespace, so this function stays at file scope.
    Q_INIT_RESOURCE(JoystickMappings);
}

void JoystickSDL::_loadGameControllerMappings()
{
    initMappingResource();
    QFile file(QString::fromLatin1(mappingResource));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qWarning() << "Couldn't load GameController mapping database.";
        return;
    }
    QTextStream stream(&file);
    while (!stream.atEnd()) {
        // The result is ignored, so a line SDL rejects does not stop the ones after it. Load
        // before discover(): SDL_IsGameController() is true only for a device that has a mapping.
        SDL_GameControllerAddMapping(stream.readLine().toUtf8().constData());
    }
}

QMap<QString, Joystick*> JoystickSDL::discover(MultiVehicleManager* multiVehicleManager)
{
    qCDebug(JoystickLog) << "Available joysticks";
    QMap<QString, Joystick*> newMap;
    QMap<QString, QPointer<Joystick>>& previous = previousDiscovery();

    for (int i = 0; i < SDL_NumJoysticks(); i++) {
        const QString sdlName = QString::fromUtf8(SDL_JoystickNameForIndex(i));
        QString name = sdlName;

        if (previous.contains(name) && previous[name]) {
            auto* known = qobject_cast<JoystickSDL*>(previous[name].data());
            newMap[name] = previous[name];
            // SDL numbers devices by position: when device 0 of two is unplugged, the other moves
            // from 1 to 0. _open() uses the stored index, so a stale one would open the wrong
            // device or none.
            if (known && known->index() != i) {
                known->setIndex(i);
            }
            // Taking the entry out sends a second device of this name on to the numbering below
            // instead of letting it share this object.
            previous.remove(name);
            qCDebug(JoystickLog) << "\tSkipping duplicate" << name;
            continue;
        }

        int  axes = 0, buttons = 0, hats = 0;
        const bool isGameController = SDL_IsGameController(i);
        if (isGameController) {
            axes    = gameControllerAxes;
            buttons = gameControllerButtons;
        } else {
            SDL_Joystick* sdlJoystick = SDL_JoystickOpen(i);
            if (!sdlJoystick) {
                qWarning() << "\t libsdl failed opening joystick" << name << "error:" << SDL_GetError();
                continue;
            }
            // Clears older errors, so that the message below belongs to the three counts.
            SDL_ClearError();
            axes    = SDL_JoystickNumAxes(sdlJoystick);
            buttons = SDL_JoystickNumButtons(sdlJoystick);
            hats    = SDL_JoystickNumHats(sdlJoystick);
            if (axes < 0 || buttons < 0 || hats < 0) {
                qWarning() << "\t libsdl error parsing joystick features:" << SDL_GetError();
            }
            SDL_JoystickClose(sdlJoystick);
        }

        // Three new devices called Pad become "Pad", "Pad 1" and "Pad 2": the third tries "Pad 1",
        // finds it taken and counts on.
        quint8 duplicate = 1;
        while (newMap.contains(name)) {
            name = QStringLiteral("%1 %2").arg(sdlName).arg(duplicate++);
        }
        // A failed count is negative and becomes 0, so the device is still listed.
        newMap[name] = new JoystickSDL(name, qMax(0, axes), qMax(0, buttons), qMax(0, hats), i,
                                       isGameController, multiVehicleManager);
    }

    if (newMap.isEmpty()) {
        qCDebug(JoystickLog) << "\tnone found";
    }

    // Rebuilt from this scan alone: a device that has gone gets a new object when it returns.
    // Forgetting the old object does not delete it.
    previous.clear();
    for (auto it = newMap.cbegin(); it != newMap.cend(); ++it) {
        previous.insert(it.key(), it.value());
    }
    return newMap;
}

bool JoystickSDL::_open()
{
    if (_isGameController) {
        // The controller owns its joystick handle. If SDL yields a controller but no joystick,
        // this fails with _sdlController still set, and _close() releases it.
        _sdlController = SDL_GameControllerOpen(_index);
        _sdlJoystick   = _sdlController ? SDL_GameControllerGetJoystick(_sdlController) : nullptr;
    } else {
        _sdlJoystick = SDL_JoystickOpen(_index);
    }
    if (!_sdlJoystick) {
        qCWarning(JoystickLog) << "SDL_JoystickOpen failed:" << SDL_GetError();
        return false;
    }
    qCDebug(JoystickLog) << "Opened joystick at" << static_cast<void*>(_sdlJoystick);
    return true;
}

void JoystickSDL::_close()
{
    if (!_sdlJoystick) {
        qCDebug(JoystickLog) << "Attempt to close null joystick!";
        if (_sdlController) {
            SDL_GameControllerClose(_sdlController);
            _sdlController = nullptr;
        }
        return;
    }
    qCDebug(JoystickLog) << "Closing" << SDL_JoystickName(_sdlJoystick) << "at" << static_cast<void*>(_sdlJoystick);
    if (SDL_JoystickGetAttached(_sdlJoystick)) {
        const SDL_JoystickID id = SDL_JoystickInstanceID(_sdlJoystick);
        if (id != -1) {
            qCDebug(JoystickLog) << "\tID:" << id;
        }
    } else {
        qCDebug(JoystickLog) << "\tJoystick is not attached!";
    }
    // Every open is paired with a close, so a device polled again and again
    // does not pile up references inside SDL.
    if (_sdlController) {
        SDL_GameControllerClose(_sdlController);  // closes its joystick too
    } else {
        SDL_JoystickClose(_sdlJoystick);
    }
    // Null handles make a second _close() harmless and let the getters answer false or 0.
    _sdlJoystick   = nullptr;
    _sdlController = nullptr;
}

bool JoystickSDL::_update()
{
    SDL_JoystickUpdate();
    SDL_GameControllerUpdate();
    return true;
}

bool JoystickSDL::_getButton(int i)
{
    if (_isGameController) {
        return _sdlController && SDL_GameControllerGetButton(_sdlController, static_cast<SDL_GameControllerButton>(i)) == 1;
    }
    return _sdlJoystick && SDL_JoystickGetButton(_sdlJoystick, i) == 1;
}

int JoystickSDL::_getAxis(int i)
{
    if (_isGameController) {
        return _sdlController ? SDL_GameControllerGetAxis(_sdlController, static_cast<SDL_GameControllerAxis>(i)) : 0;
    }
    return _sdlJoystick ? SDL_JoystickGetAxis(_sdlJoystick, i) : 0;
}

bool JoystickSDL::_getHat(int hat, int direction)
{
    // Indexed by direction: 0 up, 1 down, 2 left, 3 right. SDL reports a diagonal as two bits, so
    // right-up (2 | 1 = 3) answers true for directions 0 and 3.
    static const Uint8 hatButtons[4] = { SDL_HAT_UP, SDL_HAT_DOWN, SDL_HAT_LEFT, SDL_HAT_RIGHT };
    if (direction < 0 || direction >= 4 || !_sdlJoystick) {
        return false;
    }
    return (SDL_JoystickGetHat(_sdlJoystick, hat) & hatButtons[direction]) != 0;
}

QList<JoystickBackend::DeviceEvent> JoystickSDLBackend::pollEvents()
{
    QList<DeviceEvent> events;
    SDL_Event event;
    // Empties SDL's whole queue; axis, button and other events are taken out and dropped.
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            events.append({ Event::Quit, 0 });
            break;
        case SDL_JOYDEVICEADDED:
            // Here the number is a device index, but for a removal it is an instance id, so the
            // two cannot be matched with each other.
            events.append({ Event::DeviceAdded, event.jdevice.which });
            break;
        case SDL_JOYDEVICEREMOVED:
            events.append({ Event::DeviceRemoved, event.jdevice.which });
            break;
        default:
            break;
        }
    }
    return events;
}

QStringList JoystickSDLBackend::deviceFolders() const
{
#ifdef Q_OS_LINUX
    // SDL reads joysticks through their event nodes in /dev/input; where that
    // folder does not exist yet, its creation shows in /dev.
    return { QStringLiteral("/dev/input"), QStringLiteral("/dev") };
#else
    return {};
#endif
}

QString JoystickSDLBackend::lastError() const
{
    return QString::fromUtf8(SDL_GetError());
}
