/*
 * Polls a joystick on its own thread, tracks its buttons and axes, and sends stick positions and
 * button bits to the vehicle it serves. Each pass of run updates the device, then handles buttons,
 * then axes, so the data sent carries the button states of the same pass. _actionsMutex guards the
 * button assignments, _vehicleMutex the vehicle and its target, and atomics hold the raw values.
 * beginPolling sets the vehicle and starts the thread, endPolling asks it to stop, and vehicleGone
 * must be called before a served vehicle is destroyed.
 */
#include "Joystick.h"

#include "AudioOutput.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

#include <QMutexLocker>
#include <QSettings>

VNT_LOGGING_CATEGORY(JoystickLog, "JoystickLog")
VNT_LOGGING_CATEGORY(JoystickValuesLog, "JoystickValuesLog")

const char* Joystick::settingsGroup         = "Joysticks";
// %1 is replaced by the button index, so button 3 is stored as ButtonActionName3. Changing these
// texts or the group name orphans saved assignments.
const char* Joystick::buttonActionNameKey   = "ButtonActionName%1";
const char* Joystick::buttonActionRepeatKey = "ButtonActionRepeat%1";
// Marked for translation but compared and returned untranslated, so it works as a reserved action
// name meaning unassigned.
const char* Joystick::_buttonActionNone     = QT_TR_NOOP("No Action");

namespace {
// The button states the "pressed before this pass" memory covers.
constexpr int rememberedButtons = 256;
}

// Hat directions count as buttons after the physical ones, four per hat: 10 buttons and 2 hats
// make 18, and direction 2 of hat 1, counted from 0, has index 10 + 4 + 2 = 16. The derived counts
// read members set before them, so the class must declare these members in this order.
Joystick::Joystick(const QString& name, int axisCount, int buttonCount, int hatCount,
                   MultiVehicleManager* multiVehicleManager, QObject* parent)
    : QThread(parent)
    , _name(name)
    , _axisCount(qMax(0, axisCount))
    , _buttonCount(qMax(0, buttonCount))
    , _hatCount(qMax(0, hatCount))
    , _hatButtonCount(4 * _hatCount)
    , _totalButtonCount(_buttonCount + _hatButtonCount)
    , _assignableActions(new QmlObjectListModel(this))
    , _multiVehicleManager(multiVehicleManager)
{
    _rawAxisValues.reset(new std::atomic<int>[static_cast<size_t>(_axisCount)]);
    for (int i = 0; i < _axisCount; i++) {
        _rawAxisValues[i] = 0;
    }
    _buttonStates.reset(new std::atomic<quint8>[static_cast<size_t>(_totalButtonCount)]);
    for (int i = 0; i < _totalButtonCount; i++) {
        _buttonStates[i] = 0;
    }
    _calibration.resize(_axisCount);
    _assignedActions.fill(nullptr, _totalButtonCount);

    if (_multiVehicleManager) {
        connect(_multiVehicleManager, &MultiVehicleManager::activeVehicleChanged, this, &Joystick::_activeVehicleChanged);
    }
}

Joystick::~Joystick()
{
    if (isRunning()) {
        if (!_stopRequested) {
            qCWarning(JoystickLog) << "Joystick thread still running!";
        }
        // Never leave a thread running over freed arrays.
        _stopRequested = true;
        wait();
    }
    _assignableActions->clearAndDeleteContents();
    // Deleted after the wait above, since run reads the actions until the thread ends.
    for (AssignedButtonAction* action : qAsConst(_assignedActions)) {
        if (action) {
            action->deleteLater();
        }
    }
}

float Joystick::scaleAxis(int raw)
{
    // Maps -32767 to -1000 and 32768 to 1000. The raw range is not symmetric, so a centred 0 gives
    // about -0.015 rather than exactly 0.
    return ((static_cast<float>(raw) + 32767.0f) / 65535.0f) * 2000.0f - 1000.0f;
}

int Joystick::rawAxisValue(int axis) const
{
    return _validAxis(axis) ? _rawAxisValues[axis].load() : 0;
}

int Joystick::buttonState(int index) const
{
    return (index >= 0 && index < _totalButtonCount) ? _buttonStates[index].load() : 0;
}

//-----------------------------------------------------------------------------
// Polling

void Joystick::run()
{
    _open();
    _axisTimer.start();
    {
        // Starting the timers here makes a button held from the beginning wait one full interval
        // before its first repeat.
        QMutexLocker lock(&_actionsMutex);
        for (AssignedButtonAction* action : qAsConst(_assignedActions)) {
            if (action) {
                action->repeatTimer.start();
            }
        }
    }
    while (!_stopRequested) {
        _pollOnce();
        QThread::msleep(pollingSleepMsecs);
    }
    _close();
}

void Joystick::_pollOnce()
{
    _update();
    _handleButtons();
    _handleAxis();
}

void Joystick::_handleButtons()
{
    int lastButtonValues[rememberedButtons];
    for (int i = 0; i < rememberedButtons; i++) {
        // Taken before the states are refreshed, since the release branch below needs what each
        // button was in the previous pass.
        lastButtonValues[i] = i < _buttonCount ? _buttonStates[i].load() : 0;
    }

    auto readButton = [this](int index, bool pressed) {
        // A state is 0 when up, 1 when newly pressed and 2 once a pass has handled the press. A
        // held button keeps its 2 here, as only a 0 turns into 1.
        if (pressed && _buttonStates[index] == 0) {
            _buttonStates[index] = 1;
            emit rawButtonPressedChanged(index, 1);
        } else if (!pressed && _buttonStates[index] != 0) {
            _buttonStates[index] = 0;
            emit rawButtonPressedChanged(index, 0);
        }
    };
    for (int i = 0; i < _buttonCount; i++) {
        readButton(i, _getButton(i));
    }
    for (int hat = 0; hat < _hatCount; hat++) {
        for (int d = 0; d < 4; d++) {
            readButton(_buttonCount + 4 * hat + d, _getHat(hat, d));
        }
    }

    QMutexLocker lock(&_actionsMutex);
    // 5 Hz gives 200 ms; the conversion drops fractions, so 15 Hz gives 66.
    const int repeatMsecs = static_cast<int>(1000.0f / _buttonFrequencyHz.load());
    for (int i = 0; i < _totalButtonCount; i++) {
        AssignedButtonAction* assigned = _assignedActions[i];
        const quint8 state = _buttonStates[i];
        if (state == 1 || state == 2) {
            if (assigned) {
                const QString name = assigned->action;
                if (name.isEmpty() || name == _buttonActionNone) {
                    continue;
                }
                if (assigned->repeat) {
                    if (!assigned->repeatTimer.isValid() || assigned->repeatTimer.elapsed() > repeatMsecs) {
                        assigned->repeatTimer.start();
                        qCDebug(JoystickLog) << "Repeat button triggered" << i << name;
                    }
                } else if (state == 1) {
                    // A shared action fires only once every button carrying it is down.
                    QList<int> indices;
                    // With buttons 3 and 5 sharing an action, pressing 3 finds 5 at state 0 and
                    // triggers nothing; pressing 5 while 3 is held finds both down. State 2 counts
                    // as down too.
                    bool all = true;
                    for (int j = 0; j < _totalButtonCount; j++) {
                        if (_assignedActions[j] && _assignedActions[j]->action == name) {
                            indices.append(j);
                            if (_buttonStates[j] == 0) {
                                all = false;
                            }
                        }
                    }
                    if (all) {
                        qCDebug(JoystickLog) << "Action triggered" << indices << name;
                    }
                }
            }
            // Marks the press as handled, so a non-repeating action does not trigger again while
            // the button is held.
            _buttonStates[i] = 2;
        } else if (i < rememberedButtons && i < _buttonCount && (lastButtonValues[i] == 1 || lastButtonValues[i] == 2)
                   && assigned && assigned->action != _buttonActionNone) {
            // Only physical buttons come here: their earlier state is remembered, while the index
            // test leaves hat directions out.
            qCDebug(JoystickLog) << "Button up" << i << assigned->action;
        }
    }
}

void Joystick::_handleAxis()
{
    // Measured finer than milliseconds: the loop sleeps exactly the pacing
    // interval, and a whole-millisecond reading of 66 after a 66.1 ms sleep
    // would skip every other pass (7.5 instead of 15 messages a second).
    if (_axisTimer.isValid() && _axisTimer.nsecsElapsed() <= qint64(axisPassMsecs) * 1000000) {
        return;
    }
    _axisTimer.start();

    for (int i = 0; i < _axisCount; i++) {
        const int value = _getAxis(i);
        // Stored and signalled before the vehicle is looked at, so raw values keep coming even
        // when there is none.
        _rawAxisValues[i] = value;
        emit rawAxisValueChanged(i, value);
    }

    // Held until the data is sent, so vehicleGone cannot return while _target is in use.
    QMutexLocker lock(&_vehicleMutex);
    if (!_vehicle || !_target) {
        return;
    }
    if (!_target->joystickEnabled()) {
        _stopSending(true);
        return;
    }

    // A device with fewer than four axes reports its missing axes centred.
    auto axis = [this](int i) { return scaleAxis(i < _axisCount ? _rawAxisValues[i].load() : 0); };
    const float roll   = axis(0);
    const float pitch  = axis(1);
    const float yaw    = axis(2);
    const float thrust = axis(3);

    // exchange returns the old value, so the message appears once per start of sending, not on
    // every pass.
    if (!_sending.exchange(true)) {
        _tellUser(tr("Joystick is active"));
    }

    unsigned short buttons = 0;
    // Button i sets bit i: buttons 0 and 3 down give 0x0009. sentButtonBits must not exceed the
    // width of the buttons field.
    for (int i = 0; i < qMin(sentButtonBits, _totalButtonCount); i++) {
        if (_buttonStates[i] != 0) {
            buttons |= static_cast<unsigned short>(1u << i);
        }
    }
    short extendedAxes[4] = { noDataExtendedAxis, noDataExtendedAxis, noDataExtendedAxis, noDataExtendedAxis };
    _target->sendJoystickDataThreadSafe(roll, pitch, yaw, thrust, buttons, 0, extendedAxes);
}

void Joystick::_stopSending(bool tell)
{
    // May run on the polling thread and in endPolling at the same time; the exchange lets just one
    // of them announce the stop.
    if (_sending.exchange(false) && tell) {
        _tellUser(tr("Joystick disable"));
    }
}

void Joystick::_tellUser(const QString& text)
{
    // Called from the polling thread too: the audio and the window live on the GUI thread.
    QMetaObject::invokeMethod(qApp, [text]() {
        VntApplication* app = vntApp();
        if (!app) {
            return;
        }
        if (app->toolbox() && app->toolbox()->audioOutput()) {
            app->toolbox()->audioOutput()->say(text.toLower());
        }
        app->showIndicatorMessage(userMessageMsecs, text);
    }, Qt::QueuedConnection);
}

void Joystick::_setVehicle(QObject* vehicle)
{
    QMutexLocker lock(&_vehicleMutex);
    _vehicle = vehicle;
    // _target is null for an object that is not a JoystickTarget, and _handleAxis then sends
    // nothing. Both pointers change under one lock, so the polling thread never sees a mixed pair.
    _target  = dynamic_cast<JoystickTarget*>(vehicle);
    if (vehicle && !_target) {
        qCWarning(JoystickLog) << "Vehicle cannot take joystick data" << vehicle;
    }
}

void Joystick::vehicleGone(QObject* vehicle)
{
    QMutexLocker lock(&_vehicleMutex);
    // Another vehicle's departure changes nothing. The second test clears _target when _vehicle is
    // already null, so no target stays without its vehicle.
    if (_vehicle == vehicle || !_vehicle) {
        _vehicle = nullptr;
        _target  = nullptr;
    }
}

bool Joystick::serves(QObject* vehicle) const
{
    QMutexLocker lock(&_vehicleMutex);
    // A null argument is rejected first, or it would match a joystick without a vehicle.
    return vehicle && _vehicle == vehicle;
}

void Joystick::beginPolling(QObject* vehicle)
{
    _setVehicle(vehicle);
    if (!isRunning()) {
        // Must be cleared before start, or run would leave its loop at once. A thread already
        // running just gets the new vehicle.
        _stopRequested = false;
        start();
    }
}

void Joystick::endPolling()
{
    if (isRunning()) {
        _stopSending(true);
        // This is a request: run finishes its pass and sleep and then closes the device, so the
        // thread may still be running when this returns.
        _stopRequested = true;
    }
}

void Joystick::_activeVehicleChanged(Vehicle* activeVehicle)
{
    // Losing the active vehicle does not clear the target; vehicleGone does that.
    if (activeVehicle) {
        _setVehicle(activeVehicle);
    }
}

void Joystick::setCalibrating(bool calibrating)
{
    _calibrating = calibrating;
    if (calibrating) {
        if (!isRunning()) {
            // Remembers that polling was started for calibration, so the end of calibration stops
            // it again. Without an active vehicle no polling starts here.
            _startedForCalibration = true;
            if (_multiVehicleManager && _multiVehicleManager->activeVehicle()) {
                beginPolling(_multiVehicleManager->activeVehicle());
            }
        } else if (_startedForCalibration) {
            endPolling();
        }
    } else if (_startedForCalibration) {
        endPolling();
    }
}

//-----------------------------------------------------------------------------
// Calibration records

bool Joystick::_validAxis(int axis) const
{
    return axis >= 0 && axis < _axisCount;
}

Joystick::AxisCalibration_t Joystick::axisCalibration(int axis) const
{
    if (!_validAxis(axis)) {
        qCWarning(JoystickLog) << "Invalid axis index" << axis;
        return AxisCalibration_t();
    }
    return _calibration[axis];
}

void Joystick::storeAxisCalibration(int axis, const AxisCalibration_t& calibration)
{
    if (!_validAxis(axis)) {
        qCWarning(JoystickLog) << "Invalid axis index" << axis;
        return;
    }
    _calibrated = true;
    _calibration[axis] = calibration;
    emit calibratedChanged(true);
}

int Joystick::getFunctionAxis(AxisFunction_t function) const
{
    // The test protects the array index. Callers must check for -1 before using the result as an
    // axis.
    if (function < 0 || function >= maxFunction) {
        qCWarning(JoystickLog) << "Invalid function" << function;
        return -1;
    }
    return _functionAxis[function];
}

void Joystick::assignFunctionAxis(AxisFunction_t function, int axis)
{
    // Both arguments are checked before anything changes, so a refused call leaves the calibrated
    // flag and the mapping alone.
    if (!_validAxis(axis)) {
        qCWarning(JoystickLog) << "Invalid axis index" << axis;
        return;
    }
    if (function < 0 || function >= maxFunction) {
        qCWarning(JoystickLog) << "Invalid function" << function;
        return;
    }
    _calibrated = true;
    _functionAxis[function] = axis;
    emit calibratedChanged(true);
}

//-----------------------------------------------------------------------------
// Buttons

bool Joystick::_validButton(int button) const
{
    if (button < 0 || button >= _totalButtonCount) {
        qCWarning(JoystickLog) << "Invalid button index" << button;
        return false;
    }
    return true;
}

QString Joystick::settingsGroupName(const QString& name)
{
    QString group = name;
    // The percent sign goes first, or it would escape the escapes added below. QSettings reads
    // slashes as group separators, so A/B% becomes A%2FB%25 and stays one group.
    group.replace(QLatin1Char('%'), QLatin1String("%25"));
    group.replace(QLatin1Char('/'), QLatin1String("%2F"));
    group.replace(QLatin1Char('\\'), QLatin1String("%5C"));
    return group;
}

QString Joystick::_settingsKey(const char* key, int button) const
{
    return QString::fromLatin1(key).arg(button);
}

void Joystick::setButtonAction(int button, const QString& action)
{
    if (!_validButton(button)) {
        return;
    }
    qCWarning(JoystickLog) << "setButtonAction:" << button << action;

    QSettings settings;
    settings.beginGroup(QString::fromLatin1(settingsGroup));
    settings.beginGroup(settingsGroupName(_name));
    {
        QMutexLocker lock(&_actionsMutex);
        AssignedButtonAction*& slot = _assignedActions[button];
        if (action.isEmpty() || action == _buttonActionNone) {
            if (slot) {
                slot->deleteLater();
                slot = nullptr;
                settings.remove(_settingsKey(buttonActionNameKey, button));
                settings.remove(_settingsKey(buttonActionRepeatKey, button));
            }
        } else {
            if (!slot) {
                slot = new AssignedButtonAction(action, this);
            } else {
                // An existing assignment keeps its repeat setting unless the new action is listed
                // as unable to repeat.
                slot->action = action;
                for (int i = 0; i < _assignableActions->count(); i++) {
                    auto* assignable = qobject_cast<AssignableButtonAction*>(_assignableActions->get(i));
                    if (assignable && assignable->action() == action && !assignable->canRepeat()) {
                        slot->repeat = false;
                    }
                }
            }
            settings.setValue(_settingsKey(buttonActionNameKey, button), slot->action);
            settings.setValue(_settingsKey(buttonActionRepeatKey, button), slot->repeat);
        }
    }
    // Emitted after the lock is released, since a connected reader such as one calling
    // buttonActions takes the same mutex.
    emit buttonActionsChanged();
}

QString Joystick::getButtonAction(int button)
{
    if (!_validButton(button)) {
        return QString::fromLatin1(_buttonActionNone);
    }
    QMutexLocker lock(&_actionsMutex);
    return _assignedActions[button] ? _assignedActions[button]->action : QString::fromLatin1(_buttonActionNone);
}

void Joystick::setButtonRepeat(int button, bool repeat)
{
    if (!_validButton(button)) {
        return;
    }
    QMutexLocker lock(&_actionsMutex);
    AssignedButtonAction* assigned = _assignedActions[button];
    // A button without an action has nowhere to keep the setting, so nothing is saved.
    if (!assigned) {
        return;
    }
    assigned->repeat = repeat;
    assigned->repeatTimer.start();
    QSettings settings;
    settings.beginGroup(QString::fromLatin1(settingsGroup));
    settings.beginGroup(settingsGroupName(_name));
    settings.setValue(_settingsKey(buttonActionRepeatKey, button), repeat);
}

bool Joystick::getButtonRepeat(int button)
{
    if (!_validButton(button)) {
        return false;
    }
    QMutexLocker lock(&_actionsMutex);
    return _assignedActions[button] ? _assignedActions[button]->repeat : false;
}

QStringList Joystick::buttonActions() const
{
    QStringList list;
    QMutexLocker lock(&_actionsMutex);
    for (int i = 0; i < _totalButtonCount; i++) {
        list.append(_assignedActions[i] ? _assignedActions[i]->action : QString::fromLatin1(_buttonActionNone));
    }
    return list;
}

//-----------------------------------------------------------------------------
// Tuning properties

void Joystick::setCalibrated(bool calibrated)
{
    if (_calibrated != calibrated) {
        _calibrated = calibrated;
        emit calibratedChanged(calibrated);
    }
}

void Joystick::setThrottleMode(int mode)
{
    if (mode != 0 && mode != 1) {
        qCWarning(JoystickLog) << "Invalid throttle mode" << mode;
        return;
    }
    _throttleMode = mode;
    // Entering mode 1 switches the accumulator off; its signal is sent even if it was off already.
    if (mode == 1) {
        _accumulator = false;
        emit accumulatorChanged(false);
    }
    emit throttleModeChanged(mode);
}

void Joystick::setAxisFrequencyHz(float hz)
{
    _axisFrequencyHz = qBound(_minAxisFrequencyHz, hz, _maxAxisFrequencyHz);
    emit axisFrequencyHzChanged();
}

void Joystick::setButtonFrequencyHz(float hz)
{
    // Rates out of range are clamped, not refused. The polling thread uses the new rate from its
    // next pass.
    _buttonFrequencyHz = qBound(_minButtonFrequencyHz, hz, _maxButtonFrequencyHz);
    emit buttonFrequencyHzChanged();
}

void Joystick::setNegativeThrust(bool allowNegative)
{
    if (_negativeThrust != allowNegative) {
        _negativeThrust = allowNegative;
        emit negativeThrustChanged(allowNegative);
    }
}

// Like the two setters below, this signals even when the value is unchanged, so a directly
// connected handler that writes it back would loop.
void Joystick::setExponential(float exponential)
{
    _exponential = exponential;
    emit exponentialChanged(exponential);
}

void Joystick::setAccumulator(bool accumulator)
{
    _accumulator = accumulator;
    emit accumulatorChanged(accumulator);
}

void Joystick::setCircleCorrection(bool circleCorrection)
{
    _circleCorrection = circleCorrection;
    emit circleCorrectionChanged(circleCorrection);
}
