#pragma once

#include "VntTool.h"

#include <QMap>
#include <QStringList>
#include <QTimer>
#include <QVariantList>

#include <memory>

class Joystick;
class JoystickBackend;
class QFileSystemWatcher;
class MultiVehicleManager;

// Finds the joysticks and game controllers attached to the computer, keeps
// one Joystick per device name, chooses the active one and remembers it in
// the settings. Rescans when the system reports a device added or removed;
// those reports are polled only while a device is attached or its device
// folders just changed, where the backend names them (an idle station with
// no joystick is not woken).
// It never starts polling itself: the vehicle does on activeJoystickChanged.
//
// GUI thread only.
class JoystickManager : public VntTool
{
    Q_OBJECT
    Q_PROPERTY(QVariantList joysticks          READ joysticks          NOTIFY availableJoysticksChanged)
    Q_PROPERTY(QStringList  joystickNames      READ joystickNames      NOTIFY availableJoysticksChanged)
    Q_PROPERTY(Joystick*    activeJoystick     READ activeJoystick     WRITE setActiveJoystick     NOTIFY activeJoystickChanged)
    Q_PROPERTY(QString      activeJoystickName READ activeJoystickName WRITE setActiveJoystickName NOTIFY activeJoystickNameChanged)

public:
    JoystickManager(VntApplication* app, VntToolbox* toolbox);
    ~JoystickManager() override;

    static constexpr int   rescanMsecs      = 1000;
    // Polls after a change of the device folders (udev names a new device's
    // node and sets its permissions shortly after the node appears).
    static constexpr int   settlePolls      = 5;
    static constexpr int   releaseWaitMsecs = 1000;
    static constexpr int   userMessageMsecs = 4000;
    static const char*     settingsGroup;     // "JoystickManager"
    static const char*     activeJoystickKey; // "ActiveJoystick"

    // VntTool: takes the vehicle registry from the toolbox.
    void setToolbox(VntToolbox* toolbox) override;

    // Replaces the SDL2 layer (tests use a fake device); call before init().
    void setBackend(std::unique_ptr<JoystickBackend> backend);

    QVariantList joysticks();
    QStringList  joystickNames() const { return _name2JoystickMap.keys(); }
    Joystick*    activeJoystick() const { return _activeJoystick; }
    QString      activeJoystickName() const;

    void setActiveJoystick(Joystick* joystick);
    void setActiveJoystickName(const QString& name);

    bool initialized() const { return _initialized; }
    // Whether the device events are polled now: always where the backend's
    // devices cannot be observed, else while a joystick is attached or
    // shortly after its device folders changed.
    bool polling() const { return _rescanTimer.isActive(); }

public slots:
    // Starts joystick support. Called once by the application after the main
    // window's first frame (starting SDL takes a tenth of a second or more).
    void init();

signals:
    void activeJoystickChanged(Joystick* joystick);
    void activeJoystickNameChanged(const QString& name);
    void availableJoysticksChanged();
    void updateAvailableJoysticksSignal();

private slots:
    void _updateAvailableJoysticks();

private:
    void _setActiveJoystickFromSettings();
    void _tellUser(const QString& text);
    void _watchDeviceFolders();
    void _deviceFoldersChanged();

    bool                      _initialized = false;
    Joystick*                 _activeJoystick = nullptr;
    QMap<QString, Joystick*>  _name2JoystickMap;
    MultiVehicleManager*      _multiVehicleManager = nullptr;
    QTimer                    _rescanTimer;
    QFileSystemWatcher*       _deviceWatcher = nullptr;   // null: poll always
    int                       _pollsToSettle = 0;
    std::unique_ptr<JoystickBackend> _backend;
};
