// Vehicle: manual control from the active joystick and the on-screen sticks,
// and the per-vehicle joystick switch.

#include "Vehicle.h"

#include "AppSettings.h"
#include "Joystick.h"
#include "JoystickManager.h"
#include "LinkConfiguration.h"
#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "ManualControl.h"
#include "MultiVehicleManager.h"
#include "VntApplication.h"
#include "VntToolbox.h"

#include <QMutexLocker>
#include <QSettings>

namespace {

constexpr int joystickStopWaitMsecs = 500;

QString joystickSettingsGroup(int vehicleId)
{
    return QStringLiteral("Vehicle%1").arg(vehicleId);
}

const QString joystickEnabledKey = QStringLiteral("JoystickEnabled");

} // namespace

void Vehicle::_initManualControl()
{
    // The joystick thread must never read the link manager's pointer while the
    // GUI thread moves the primary role, so it reads a copy kept under a lock.
    auto mirrorPrimaryLink = [this]() {
        QMutexLocker lock(&_manualControlLinkMutex);
        _manualControlLinkCopy = _vehicleLinkManager ? _vehicleLinkManager->primaryLink() : WeakLinkInterfacePtr();
    };
    mirrorPrimaryLink();
    if (_vehicleLinkManager) {
        connect(_vehicleLinkManager, &VehicleLinkManager::primaryLinkChanged, this, mirrorPrimaryLink);
    }

    if (_joystickManager) {
        connect(_joystickManager, &JoystickManager::activeJoystickChanged, this, &Vehicle::_loadJoystickSettings);
    }
    VntApplication* app = vntApp();
    if (MultiVehicleManager* registry = app && app->toolbox() ? app->toolbox()->multiVehicleManager() : nullptr) {
        connect(registry, &MultiVehicleManager::activeVehicleAvailableChanged, this, &Vehicle::_loadJoystickSettings);
    }

    if (_appSettings && _appSettings->JoystickEnable()->rawValue().toBool()) {
        setJoystickEnabled(true);
    }
}

void Vehicle::_releaseJoystick()
{
    if (!_joystickManager) {
        return;
    }
    // Any joystick may still hold this vehicle (a former active one finishing
    // its last pass): none may touch it once the destructor goes on.
    for (const QVariant& entry : _joystickManager->joysticks()) {
        if (Joystick* joystick = entry.value<Joystick*>()) {
            joystick->vehicleGone(this);
        }
    }
    // Only the thread that drives this vehicle stops: another vehicle's
    // joystick control carries on.
    Joystick* active = _joystickManager->activeJoystick();
    if (active && active->serves(this)) {
        active->endPolling();
        active->wait(joystickStopWaitMsecs);
    }
}

void Vehicle::setJoystickEnabled(bool enabled)
{
    Joystick* active = _joystickManager ? _joystickManager->activeJoystick() : nullptr;
    if (!active) {
        return;
    }
    _joystickEnabled = enabled;
    if (enabled) {
        active->beginPolling(this);
    } else if (active->serves(this) || !active->isRunning()) {
        // A joystick busy driving another vehicle keeps doing so.
        active->endPolling();
        active->wait(joystickStopWaitMsecs);
    }
    _saveJoystickSettings();
    emit joystickEnabledChanged(enabled);
}

void Vehicle::_saveJoystickSettings()
{
    if (!_joystickManager || _joystickManager->joystickNames().isEmpty()) {
        return;
    }
    QSettings settings;
    settings.beginGroup(joystickSettingsGroup(_id));
    settings.setValue(joystickEnabledKey, _joystickEnabled.load());
}

void Vehicle::_loadJoystickSettings()
{
    if (!_joystickManager || _joystickManager->joystickNames().isEmpty()) {
        return;
    }
    QSettings settings;
    settings.beginGroup(joystickSettingsGroup(_id));
    setJoystickEnabled(settings.value(joystickEnabledKey, false).toBool());
    // Polls whatever the switch says: the joystick sends nothing while it is
    // off. Only for the active vehicle, which the joystick follows anyway:
    // another vehicle loading its settings must not take the joystick away.
    VntApplication*      app      = vntApp();
    MultiVehicleManager* registry = app && app->toolbox() ? app->toolbox()->multiVehicleManager() : nullptr;
    Joystick*            active   = _joystickManager->activeJoystick();
    if (active && (!registry || registry->activeVehicle() == this)) {
        active->beginPolling(this);
    }
}

SharedLinkInterfacePtr Vehicle::_manualControlLink() const
{
    QMutexLocker lock(&_manualControlLinkMutex);
    return _manualControlLinkCopy.lock();
}

void Vehicle::sendJoystickDataThreadSafe(float roll, float pitch, float yaw, float thrust,
                                         unsigned short buttons, unsigned char, short extendedAxes[4])
{
    const SharedLinkInterfacePtr link = _manualControlLink();
    if (!link) {
        qDebug() << "sendJoystickDataThreadSafe: primary link gone!";
        return;
    }
    const SharedLinkConfigurationPtr config = link->configuration();
    if (config && config->isHighLatency()) {
        return;
    }
    _sendManualControl(link, ManualControl::fromJoystick(static_cast<uint8_t>(_id), roll, pitch, yaw, thrust,
                                                         buttons, extendedAxes));
}

void Vehicle::morvikJoystickValue(double roll, double pitch, double yaw, double thrust)
{
    const SharedLinkInterfacePtr link = _manualControlLink();
    if (!link) {
        qDebug() << "sendJoystickDataThreadSafe: primary link gone!";
        return;
    }
    // A physical joystick that is sending has the say over the on-screen sticks.
    if (_appSettings && _appSettings->JoystickEnable()->rawValue().toBool()
            && _joystickManager && !_joystickManager->joystickNames().isEmpty()
            && _joystickManager->activeJoystick() && _joystickManager->activeJoystick()->sending()) {
        return;
    }
    _sendManualControl(link, ManualControl::fromOnScreenSticks(static_cast<uint8_t>(_id), roll, pitch, yaw, thrust));
}

void Vehicle::_sendManualControl(const SharedLinkInterfacePtr& link, const mavlink_manual_control_t& manualControl)
{
    if (!_mavlinkProtocol) {
        return;
    }
    // Packing takes the channel's lock in the codec, so the joystick thread
    // and the GUI thread never share a sequence number.
    mavlink_message_t message;
    mavlink_msg_manual_control_encode_chan(static_cast<uint8_t>(_mavlinkProtocol->getSystemId()),
                                           static_cast<uint8_t>(_mavlinkProtocol->getComponentId()),
                                           link->mavlinkChannel(), &message, &manualControl);
    sendMessageOnLinkThreadSafe(link.get(), message);
}
