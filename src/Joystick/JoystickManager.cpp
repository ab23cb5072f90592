/*
 * Tracks the connected joysticks by name, keeps at most one of them active and remembers its name
 * in the settings. init() prepares the backend, does a first discovery and then starts a folder
 * watcher, a poll timer or both. Folder changes only wake the timer. The poll reads the backend's
 * events, and an added or removed device leads to a full rediscovery that rebuilds the map and
 * picks the active joystick again. The toolbox has to be set before init(), because discovery
 * passes on the vehicle manager taken from it.
 */
#include "JoystickManager.h"

#include "AudioOutput.h"
#include "Joystick.h"
#include "JoystickSDL.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

#include <QDir>
#include <QFileSystemWatcher>
#include <QQmlEngine>
#include <QSettings>

VNT_LOGGING_CATEGORY(JoystickManagerLog, "JoystickManagerLog")

const char* JoystickManager::settingsGroup     = "JoystickManager";
const char* JoystickManager::activeJoystickKey = "ActiveJoystick";

JoystickManager::JoystickManager(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
    , _backend(new JoystickSDLBackend)
{
}

// The wait has no time limit, so each joystick is deleted only after its thread has ended. No
// signals are sent for the active joystick here.
JoystickManager::~JoystickManager()
{
    for (auto it = _name2JoystickMap.begin(); it != _name2JoystickMap.end(); ++it) {
        qCDebug(JoystickManagerLog) << "Releasing joystick:" << it.key();
        Joystick* joystick = it.value();
        joystick->requestStop();
        joystick->wait();
        delete joystick;
    }
    _name2JoystickMap.clear();
    qDebug() << "Done";
}

void JoystickManager::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);
    _multiVehicleManager = toolbox ? toolbox->multiVehicleManager() : nullptr;
    // Keeps the QML engine from garbage-collecting an object that C++ owns.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

// Has to come before init(), which sets up a backend only once.
void JoystickManager::setBackend(std::unique_ptr<JoystickBackend> backend)
{
    _backend = std::move(backend);
}

void JoystickManager::init()
{
    if (_initialized) {
        return;
    }
    // Set before the backend is tried, so a failed start is not repeated by a later call.
    _initialized = true;
    if (!_backend || !_backend->init()) {
        return;
    }
    _backend->loadGameControllerMappings();
    _setActiveJoystickFromSettings();
    connect(&_rescanTimer, &QTimer::timeout, this, &JoystickManager::_updateAvailableJoysticks);
    _rescanTimer.setInterval(rescanMsecs);
    _watchDeviceFolders();
    // A connected joystick needs polling even with a watcher, since its removal is learned from
    // backend events. The timer stays off only when folders are watched and nothing is connected.
    if (!_deviceWatcher || !_name2JoystickMap.isEmpty()) {
        _rescanTimer.start();
    }
}

void JoystickManager::_watchDeviceFolders()
{
    QStringList folders;
    for (const QString& folder : _backend->deviceFolders()) {
        if (QDir(folder).exists()) {
            folders.append(folder);
        }
    }
    if (folders.isEmpty()) {
        return;
    }
    _deviceWatcher = new QFileSystemWatcher(this);
    const QStringList failed = _deviceWatcher->addPaths(folders);
    // A watcher that got at least one folder is kept. With none it is reset to null, because the
    // other methods read a null pointer as "poll all the time".
    if (failed.count() == folders.count()) {
        qCDebug(JoystickManagerLog) << "Device folders cannot be watched, polling:" << failed;
        delete _deviceWatcher;
        _deviceWatcher = nullptr;
        return;
    }
    connect(_deviceWatcher, &QFileSystemWatcher::directoryChanged, this, &JoystickManager::_deviceFoldersChanged);
}

void JoystickManager::_deviceFoldersChanged()
{
    // A device folder that appeared (/dev/input on the first device) is watched too.
    for (const QString& folder : _backend->deviceFolders()) {
        if (!_deviceWatcher->directories().contains(folder) && QDir(folder).exists()) {
            _deviceWatcher->addPath(folder);
        }
    }
    // Renews the countdown on each folder change, as the backend may report the device some polls
    // later. If settlePolls were 3, three polls without a joystick would bring it to 0 and the
    // fourth would stop the timer.
    _pollsToSettle = settlePolls;
    if (!_rescanTimer.isActive()) {
        _updateAvailableJoysticks();
        _rescanTimer.start();
    }
}

void JoystickManager::_setActiveJoystickFromSettings()
{
    const QMap<QString, Joystick*> newMap = _backend->discover(_multiVehicleManager);

    // Done while the old joystick still exists and is in the map, so listeners to the change
    // signals can still let go of it.
    if (_activeJoystick && !newMap.contains(_activeJoystick->name())) {
        qCDebug(JoystickManagerLog) << "Active joystick removed";
        setActiveJoystick(nullptr);
    }

    for (auto it = _name2JoystickMap.begin(); it != _name2JoystickMap.end(); ++it) {
        if (!newMap.contains(it.key())) {
            qCDebug(JoystickManagerLog) << "Releasing joystick:" << it.key();
            it.value()->endPolling();
            it.value()->wait(releaseWaitMsecs);
            // Deletion waits for the event loop, so availableJoysticksChanged goes out before the
            // object is destroyed.
            it.value()->deleteLater();
        }
    }

    _name2JoystickMap = newMap;
    for (Joystick* joystick : qAsConst(_name2JoystickMap)) {
        QQmlEngine::setObjectOwnership(joystick, QQmlEngine::CppOwnership);
    }
    emit availableJoysticksChanged();

    // Returns before the settings are touched, so the remembered name survives unplugging the last
    // joystick.
    if (_name2JoystickMap.isEmpty()) {
        setActiveJoystick(nullptr);
        return;
    }

    QSettings settings;
    settings.beginGroup(QString::fromLatin1(settingsGroup));
    QString name = settings.value(QString::fromLatin1(activeJoystickKey)).toString();
    if (name.isEmpty()) {
        name = _name2JoystickMap.firstKey();
    }
    // A remembered joystick that is absent gives way to the first by name, which is then saved in
    // its place. With A saved and only B and C connected, B becomes active and replaces A in the
    // settings.
    setActiveJoystick(_name2JoystickMap.value(name, _name2JoystickMap.first()));
    settings.setValue(QString::fromLatin1(activeJoystickKey), _activeJoystick ? _activeJoystick->name() : QString());
}

QVariantList JoystickManager::joysticks()
{
    QVariantList list;
    for (Joystick* joystick : qAsConst(_name2JoystickMap)) {
        list.append(QVariant::fromValue(joystick));
    }
    return list;
}

QString JoystickManager::activeJoystickName() const
{
    return _activeJoystick ? _activeJoystick->name() : QString();
}

void JoystickManager::setActiveJoystick(Joystick* joystick)
{
    // Null passes this check and means that no joystick is active.
    if (joystick && !_name2JoystickMap.contains(joystick->name())) {
        qCWarning(JoystickManagerLog) << "Set active not in map" << joystick->name();
        return;
    }
    if (_activeJoystick == joystick) {
        return;
    }
    if (_activeJoystick) {
        _activeJoystick->endPolling();
    }
    // Changed before the signals go out, so a listener that asks for the active joystick gets the
    // new one.
    _activeJoystick = joystick;
    if (_activeJoystick) {
        qCDebug(JoystickManagerLog) << "Set active:" << _activeJoystick->name();
        QSettings settings;
        settings.beginGroup(QString::fromLatin1(settingsGroup));
        settings.setValue(QString::fromLatin1(activeJoystickKey), _activeJoystick->name());
    }
    emit activeJoystickChanged(_activeJoystick);
    emit activeJoystickNameChanged(activeJoystickName());
}

void JoystickManager::setActiveJoystickName(const QString& name)
{
    // An unknown name leaves the current choice as it is.
    if (!_name2JoystickMap.contains(name)) {
        qCWarning(JoystickManagerLog) << "Set active not in map" << name;
        return;
    }
    setActiveJoystick(_name2JoystickMap.value(name));
}

void JoystickManager::_updateAvailableJoysticks()
{
    const QList<JoystickBackend::DeviceEvent> events = _backend->pollEvents();
    for (const JoystickBackend::DeviceEvent& event : events) {
        switch (event.type) {
        case JoystickBackend::Event::Quit:
            qCDebug(JoystickManagerLog) << "SDL ERROR:" << _backend->lastError();
            break;
        case JoystickBackend::Event::DeviceAdded:
            qCDebug(JoystickManagerLog) << "Joystick added:" << event.device;
            _setActiveJoystickFromSettings();
            _tellUser(tr("Joystick detected"));
            qDebug() << "Joystick added";
            break;
        case JoystickBackend::Event::DeviceRemoved:
            qCDebug(JoystickManagerLog) << "Joystick removed:" << event.device;
            _setActiveJoystickFromSettings();
            _tellUser(tr("Joystick removed"));
            break;
        }
    }
    // Checked after the events, so a joystick found in this poll keeps the timer running. Without
    // a watcher the timer must never stop, as nothing would restart it.
    if (_deviceWatcher && _name2JoystickMap.isEmpty()) {
        if (_pollsToSettle > 0) {
            _pollsToSettle--;
        } else {
            _rescanTimer.stop();
        }
    }
}

void JoystickManager::_tellUser(const QString& text)
{
    if (!_toolbox) {
        return;
    }
    if (_toolbox->audioOutput()) {
        _toolbox->audioOutput()->say(text.toLower());
    }
    if (_app) {
        _app->showIndicatorMessage(userMessageMsecs, text);
    }
}
