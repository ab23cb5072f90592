#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class Joystick;
class MultiVehicleManager;

// The operating system's joystick layer as the manager sees it: start-up,
// the device list and the device events. The product uses SDL2
// (JoystickSDLBackend); tests hand the manager a fake.
class JoystickBackend
{
public:
    enum class Event { Quit, DeviceAdded, DeviceRemoved };
    struct DeviceEvent {
        Event type;
        int   device;
    };

    virtual ~JoystickBackend() = default;

    // Starts the joystick subsystem; false when it cannot run (the reason is logged).
    virtual bool init() = 0;
    // Loads the game-controller mappings; a missing database is logged, not fatal.
    virtual void loadGameControllerMappings() = 0;
    // The attached devices by unique name. Devices seen by the previous call
    // keep their objects; the caller owns new ones.
    virtual QMap<QString, Joystick*> discover(MultiVehicleManager* multiVehicleManager) = 0;
    // Device events since the last call.
    virtual QList<DeviceEvent> pollEvents() = 0;
    // The backend's last error text.
    virtual QString lastError() const { return QString(); }
    // Folders whose entries change when a device comes or goes (the device
    // nodes): while none is attached the manager polls only after such a
    // change. Empty (the default): devices cannot be observed, poll always.
    virtual QStringList deviceFolders() const { return QStringList(); }
};
