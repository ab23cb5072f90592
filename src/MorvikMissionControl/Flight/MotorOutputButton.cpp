/*
 * Runs small programs of servo outputs, waits and jumps, and keeps them in a JSON file.
 * buttonClick starts a program and actionOutput then carries out one step per call, picks the next
 * position and arms the timer again, so the program advances through the event loop without
 * blocking. _nextPosition and _jumpCounters hold the progress between calls, and a running program
 * is one with an active timer or a pending manual step. parse and serialize convert between the
 * file and the buttons, and the controller methods at the end load, add, delete and save them.
 */
#include "MotorOutputButton.h"

#include "AppSettings.h"
#include "MorvikMessages.h"
#include "MorvikMissionController.h"
#include "MotorOutputAction.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"
#include "VntWholeFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtQml/QQmlEngine>

#include <cmath>
#include <limits>

VNT_LOGGING_CATEGORY(MotorOutputButtonLog, "MotorOutputButtonLog")

namespace {

// Gives null while the application or its toolbox is absent; buttonClick and actionOutput then
// stop before they touch a vehicle.
MultiVehicleManager* motorOutputVehicles()
{
    VntApplication* app = vntApp();
    return app && app->toolbox() ? app->toolbox()->multiVehicleManager() : nullptr;
}

// "A whole number": a JSON number without fraction that fits an int; any
// other value that is present reads as 0, an absent one as fallback.
int motorFileInt(const QJsonObject& object, const QString& key, int fallback)
{
    if (!object.contains(key)) {
        return fallback;
    }
    const QJsonValue value = object.value(key);
    if (!value.isDouble()) {
        return 0;
    }
    const double number = value.toDouble();
    // The range is tested before the cast because converting a double that does not fit an int is
    // undefined. 3000000000 therefore reads as 0, as does 2.5.
    if (std::floor(number) != number || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max()) {
        return 0;
    }
    return int(number);
}

// Puts object at position when that is a valid place in list, else at the end.
template<class T>
void motorFilePlace(QList<T*>& list, int position, T* object)
{
    // A position equal to the count is still valid and means the end. Arrivals with positions 2,
    // 0, 1 end up in order: 2 does not fit the empty list and is appended, 0 goes before it, 1
    // between them.
    if (position >= 0 && position <= list.count()) {
        list.insert(position, object);
    } else {
        list.append(object);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// MotorOutputButton

MotorOutputButton::MotorOutputButton(const QString& name, QObject* parent)
    : QObject(parent)
    , _motorActions(new QmlObjectListModel(this))
    , _name(name)
{
    // Keeps the QML engine from deleting a button that the controller's list still holds.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    // One shot per step: the wait differs from step to step, so actionOutput arms the timer anew
    // each time.
    _stepTimer.setSingleShot(true);
    // Delays are whole milliseconds: a coarse timer could stretch a 2 s delay by 100 ms.
    _stepTimer.setTimerType(Qt::PreciseTimer);
    connect(&_stepTimer, &QTimer::timeout, this, &MotorOutputButton::actionOutput);
}

MotorOutputButton::~MotorOutputButton()
{
    _stepTimer.stop();
}

void MotorOutputButton::setName(const QString& name)
{
    if (name != _name) {
        _name = name;
        emit nameChanged();
    }
}

void MotorOutputButton::appendMotorAction(int type, double delaySec)
{
    // The index is the list position at this moment and is not renumbered by later deletions.
    // Running and saving both go by the position in the list.
    auto* action = new MotorOutputAction(_motorActions->count(), type, delaySec, this);
    QQmlEngine::setObjectOwnership(action, QQmlEngine::CppOwnership);
    _motorActions->append(action);
}

void MotorOutputButton::deleteMotorAction(int index)
{
    if (index < 0 || index >= _motorActions->count()) {
        return;
    }
    QObject* action = _motorActions->removeAt(index);
    // Deleted from the event loop, so a QML handler that is still using the step can finish first.
    action->deleteLater();
}

bool MotorOutputButton::running() const
{
    // A pending value of 0 or more is a step waiting in manual mode, -1 is none. Both sources
    // count, so a second click is turned away in either mode.
    return _stepTimer.isActive() || _pendingMsecs >= 0;
}

void MotorOutputButton::setManualStepping(bool manual)
{
    _manualStepping = manual;
    if (manual && _stepTimer.isActive()) {
        // Read before the stop, since a stopped timer reports -1. The step that was due moves into
        // _pendingMsecs, and the program still counts as running.
        _pendingMsecs = int(_stepTimer.remainingTime());
        _stepTimer.stop();
    }
}

// Carries out the waiting step at once; the stored milliseconds mark that a step is due but are
// not waited for.
void MotorOutputButton::runPendingStep()
{
    if (_pendingMsecs >= 0) {
        actionOutput();
    }
}

// Starts the program from its first step if a vehicle is active and no run is in progress. A click
// during a run changes nothing and only shows a message, and without an active vehicle nothing is
// shown.
void MotorOutputButton::buttonClick(bool multiVehiclesApply)
{
    MultiVehicleManager* vehicles = motorOutputVehicles();
    if (!vehicles || !vehicles->activeVehicle()) {
        return;
    }
    if (_motorActions->count() > 0 && !running()) {
        // Kept for the whole run: every PWM step of this program goes to the targets chosen at the
        // click.
        _multiVehiclesApply = multiVehiclesApply;
        _nextPosition       = 0;
        // A run that ended inside a loop, for example on a lost link, leaves counters behind; they
        // would shorten the loops of this run.
        _jumpCounters.clear();
        _arm(kStartMsecs);
        _show(tr("%1 action is executing").arg(_name));
    } else if (_motorActions->count() > 0) {
        _show(tr("%1 action is already in processing").arg(_name));
    } else {
        _show(tr("%1 action is invalid").arg(_name));
    }
}

// Carries out the step at _nextPosition and arms the following one. It is called by the timer, or
// by runPendingStep in manual mode.
void MotorOutputButton::actionOutput()
{
    // Reset first, so that running() turns false if the program ends below without arming another
    // step.
    _pendingMsecs = -1;
    MultiVehicleManager* vehicles = motorOutputVehicles();
    Vehicle* active = vehicles ? vehicles->activeVehicle() : nullptr;
    // Checked before each step because the vehicle or link can go away between two of them.
    // Returning without _arm ends the program, and a new click starts from the first step.
    if (!active || active->vehicleLinkManager()->primaryLink().expired()) {
        qCDebug(MotorOutputButtonLog) << "actionOutput: no vehicle or link, program ended";
        return;
    }

    const int position = _nextPosition;
    // Default wait after a step; only a delay step replaces it.
    int interval = kStepMsecs;
    int next = position + 1;
    auto* action = qobject_cast<MotorOutputAction*>(_motorActions->get(position));
    if (!action) {
        // The step list changed under the running program.
        next = -1;
    } else {
        switch (action->type()) {
        case MotorOutputAction::ActionPWM: {
            // Only channels 0 to 15 can appear here. A step with just channel 20 enabled sends a
            // mask of 0.
            const uint16_t mask = action->channelMask();
            QList<Vehicle*> targets;
            if (_multiVehiclesApply) {
                for (int i = 0; i < vehicles->vehicles()->count(); i++) {
                    if (auto* vehicle = qobject_cast<Vehicle*>(vehicles->vehicles()->get(i))) {
                        targets.append(vehicle);
                    }
                }
            } else {
                targets.append(active);
            }
            // Each target gets its own command, with the same value and mask, addressed to that
            // vehicle's default component.
            for (Vehicle* vehicle : qAsConst(targets)) {
                vehicle->sendCommandDirect(vehicle->defaultComponentId(), kDoSetServo, false, 0,
                                           action->channelValue(), 0, 0, 0, mask, kServoParam7);
            }
            qCDebug(MotorOutputButtonLog) << "actionOutput: PWM " << action->channelValue() << mask;
            break;
        }
        case MotorOutputAction::ActionDelay:
            // The step does nothing itself: its length becomes the wait before the next one, 1.5 s
            // giving 1500 ms. The cast drops fractions of a millisecond.
            interval = int(action->delaySec() * 1000);
            qCDebug(MotorOutputButtonLog) << "actionOutput: delay " << interval;
            break;
        case MotorOutputAction::ActionJump:
            // Counters are kept per jump position, so separate and nested loops do not disturb
            // each other. With repeatCnt 2 the first arrival stores 2 and jumps, the second leaves
            // 1 and jumps, the third leaves 0 and goes on, so the steps in the loop run three
            // times.
            if (_jumpCounters.contains(position)) {
                const int left = _jumpCounters.value(position) - 1;
                if (left > 0) {
                    _jumpCounters.insert(position, left);
                    next = action->jumpIndex();
                } else {
                    // Removing the counter lets an outer loop that comes back here start this loop
                    // with its full count.
                    _jumpCounters.remove(position);
                }
            } else {
                _jumpCounters.insert(position, action->repeatCnt());
                next = action->jumpIndex();
            }
            qCDebug(MotorOutputButtonLog) << "actionOutput: Jump " << next;
            break;
        default:
            // ActionNone (only a file can hold it) is passed over; waiting on
            // it would fire every step interval for ever.
            qCDebug(MotorOutputButtonLog) << "actionOutput: step of type" << action->type() << "passed over";
            break;
        }
    }

    _nextPosition = next;
    // A position outside the list is how a program ends: after the last step, after the -1 above,
    // or through a jump to a step that does not exist. A negative wait is raised to 0.
    if (next >= 0 && next < _motorActions->count()) {
        _arm(qMax(interval, 0));
    } else {
        _show(tr("%1 action has been executed").arg(_name));
    }
}

// Single place where a step is scheduled, so manual mode needs no other branch: the step is either
// timed or left for runPendingStep.
void MotorOutputButton::_arm(int msecs)
{
    if (_manualStepping) {
        _pendingMsecs = msecs;
    } else {
        _stepTimer.start(msecs);
    }
}

void MotorOutputButton::_show(const QString& text)
{
    MorvikMessages::showIndicator(kMessageMsecs, text);
}

// ---------------------------------------------------------------------------
// The file

QString MotorOutputFile::fileName()
{
    return QStringLiteral("MotorAction.set");
}

// Builds the buttons from the file's JSON, as children of parent. Bytes that are not a JSON object
// give an empty list; inside a good document, unusable entries are left out one by one and the
// rest is kept.
QList<MotorOutputButton*> MotorOutputFile::parse(const QByteArray& bytes, QObject* parent)
{
    QList<MotorOutputButton*> buttons;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return buttons;
    }
    // The key is spelled this way in serialize too. Changing it in one place, or in both, would
    // make existing files load as empty.
    const QJsonArray buttonArray = document.object().value(QStringLiteral("bottons")).toArray();
    for (const QJsonValue& buttonValue : buttonArray) {
        const QJsonObject buttonObject = buttonValue.toObject();
        // A value that is not an object converts to an empty one, so this test also skips stray
        // numbers or strings.
        if (buttonObject.isEmpty() || !buttonObject.contains(QStringLiteral("actions"))) {
            continue;
        }
        const QString name = buttonObject.contains(QStringLiteral("name"))
            ? buttonObject.value(QStringLiteral("name")).toString() : QStringLiteral("undefined");
        auto* button = new MotorOutputButton(name, parent);

        QList<MotorOutputAction*> actions;
        const QJsonArray actionArray = buttonObject.value(QStringLiteral("actions")).toArray();
        for (const QJsonValue& actionValue : actionArray) {
            const QJsonObject actionObject = actionValue.toObject();
            if (actionObject.isEmpty()) {
                continue;
            }
            const int index = motorFileInt(actionObject, QStringLiteral("index"), 0);
            int type = motorFileInt(actionObject, QStringLiteral("type"), MotorOutputAction::ActionPWM);
            // An unknown number such as 7 becomes a PWM step. A type that is text reads as 0 and
            // so stays ActionNone, which actionOutput passes over.
            if (type < MotorOutputAction::ActionNone || type > MotorOutputAction::ActionJump) {
                type = MotorOutputAction::ActionPWM;
            }
            const double delaySec = actionObject.contains(QStringLiteral("delaySec"))
                ? actionObject.value(QStringLiteral("delaySec")).toDouble() : 1.0;

            // The value is checked before the whole-number rule: 70000 is refused, 1500.5 reads as 0.
            const QJsonValue rawValue = actionObject.value(QStringLiteral("channelValue"));
            if (rawValue.isDouble() && (rawValue.toDouble() < 0 || rawValue.toDouble() > kMaxChannelValue)) {
                qCWarning(MotorOutputButtonLog) << "Motor action file: step of" << name << "with value"
                                                << rawValue.toDouble() << "outside 0-65535 dropped";
                continue;
            }
            const int value = motorFileInt(actionObject, QStringLiteral("channelValue"), int(MotorOutputAction::kDefaultChannelValue));

            QList<int> channels;
            bool channelsValid = true;
            const QJsonArray channelArray = actionObject.value(QStringLiteral("channelEnable")).toArray();
            for (const QJsonValue& channel : channelArray) {
                // The default of -1 stands in for values that are not numbers. One bad entry drops
                // the whole step: [0, 3, 40] does not load as channels 0 and 3.
                const double number = channel.toDouble(-1);
                if (!channel.isDouble() || std::floor(number) != number || number < 0
                    || number >= MotorOutputAction::kChannelCount) {
                    channelsValid = false;
                    break;
                }
                channels.append(int(number));
            }
            if (!channelsValid) {
                qCWarning(MotorOutputButtonLog) << "Motor action file: step of" << name
                                                << "with a channel outside 0-31 dropped";
                continue;
            }

            // Created only after the checks, so a dropped step leaves no object behind. The button
            // as parent deletes it with itself.
            auto* action = new MotorOutputAction(index, type, delaySec, button);
            action->setChannelValue(value);
            action->setJumpIndex(motorFileInt(actionObject, QStringLiteral("jumpIndex"), 1));
            action->setRepeatCnt(motorFileInt(actionObject, QStringLiteral("repeatCnt"), 1));
            for (int channel : qAsConst(channels)) {
                action->setChannelEnable(channel, true);
            }
            QQmlEngine::setObjectOwnership(action, QQmlEngine::CppOwnership);
            motorFilePlace(actions, index, action);
        }
        // The steps were put in order in a plain list first, so the model receives them once, in
        // their final places.
        for (MotorOutputAction* action : qAsConst(actions)) {
            button->motorActions()->append(action);
        }
        motorFilePlace(buttons, motorFileInt(buttonObject, QStringLiteral("index"), 0), button);
    }
    return buttons;
}

// Writes the list positions i and j as the indexes, not the index stored in a step, so that parse
// rebuilds the order the user sees after deletions.
QByteArray MotorOutputFile::serialize(const QmlObjectListModel* buttons)
{
    QJsonArray buttonArray;
    for (int i = 0; i < buttons->count(); i++) {
        auto* button = qobject_cast<MotorOutputButton*>(buttons->value<QObject*>(i));
        if (!button) {
            continue;
        }
        QJsonArray actionArray;
        for (int j = 0; j < button->motorActions()->count(); j++) {
            auto* action = button->motorActions()->value<MotorOutputAction*>(j);
            if (!action) {
                continue;
            }
            QJsonArray channels;
            // Enabled channels are written as numbers, not as 32 flags: channels 0 and 17 become
            // [0, 17]. The upper ones are kept although they are not sent.
            for (int c = 0; c < MotorOutputAction::kChannelCount; c++) {
                if (action->channelEnabled(c)) {
                    channels.append(c);
                }
            }
            actionArray.append(QJsonObject{
                { QStringLiteral("index"), j },
                { QStringLiteral("type"), action->type() },
                { QStringLiteral("jumpIndex"), action->jumpIndex() },
                { QStringLiteral("repeatCnt"), action->repeatCnt() },
                { QStringLiteral("delaySec"), action->delaySec() },
                { QStringLiteral("channelValue"), action->channelValue() },
                { QStringLiteral("channelEnable"), channels },
            });
        }
        buttonArray.append(QJsonObject{
            { QStringLiteral("index"), i },
            { QStringLiteral("name"), button->name() },
            { QStringLiteral("actions"), actionArray },
        });
    }
    return QJsonDocument(QJsonObject{ { QStringLiteral("bottons"), buttonArray } }).toJson(QJsonDocument::Indented);
}

QList<MotorOutputButton*> MotorOutputFile::read(const QString& path, QObject* parent)
{
    QFile file(path);
    // A missing file is an ordinary case, as before the first save, and gives an empty list
    // without a warning.
    if (!file.exists()) {
        return {};
    }
    if (file.size() > kMaxFileBytes) {
        qCWarning(MotorOutputButtonLog) << "Motor action file larger than" << kMaxFileBytes << "bytes not read:" << path;
        return {};
    }
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    // The read has its own bound, so a file that grows after the size check still cannot be loaded
    // without limit.
    return parse(file.read(kMaxFileBytes + 1), parent);
}

// ---------------------------------------------------------------------------
// The controller's buttons

namespace {

// An empty result means that there is no folder to use; saving and loading then do nothing.
QString motorOutputFilePath(VntToolbox* toolbox)
{
    const QString folder = toolbox && toolbox->settingsManager()
        ? toolbox->settingsManager()->appSettings()->settingSavePath() : QString();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + MotorOutputFile::fileName();
}

} // namespace

void MorvikMissionController::addMotorControlButton()
{
    // The name uses the count before the append, so the first button is Button0. Nothing is
    // written to the file here.
    auto* button = new MotorOutputButton(tr("Button%1").arg(_motorOutputs->count()), this);
    _motorOutputs->append(button);
}

void MorvikMissionController::deleteMotorControlButton(int index)
{
    if (index < 0 || index >= _motorOutputs->count()) {
        return;
    }
    // deleteLater keeps the button alive until the event loop runs; its destructor then stops a
    // program still in progress. The file is rewritten at once from the shortened list.
    _motorOutputs->removeAt(index)->deleteLater();
    saveMotorOutputList();
}

void MorvikMissionController::saveMotorOutputList()
{
    const QString path = motorOutputFilePath(_toolbox);
    if (path.isEmpty()) {
        return;
    }
    // The settings folder may not exist yet, and the write needs it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Whole or not at all: the buttons saved before stay if this write fails.
    QString reason;
    if (!VntWholeFile::write(path, MotorOutputFile::serialize(_motorOutputs), &reason, VntWholeFile::Text)) {
        qCWarning(MotorOutputButtonLog) << "Motor action file not written:" << path << reason;
        MorvikMessages::showDialog(tr("Motor output buttons not saved %1 : %2").arg(path, reason), QString());
    }
}

void MorvikMissionController::loadMotorOutputList()
{
    const QString path = motorOutputFilePath(_toolbox);
    if (path.isEmpty()) {
        return;
    }
    // The buttons become children of the controller. They are added to those already in the list,
    // so a second call would show each saved button twice.
    const QList<MotorOutputButton*> buttons = MotorOutputFile::read(path, this);
    for (MotorOutputButton* button : buttons) {
        _motorOutputs->append(button);
    }
}
