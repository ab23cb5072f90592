/*
 * Follows the commands queued during a named guided action and tells the user when one fails.
 * run() holds the action's name while its code executes, noteCommand() stores that name under
 * component and command, and _commandResult(), driven by the vehicle's mavCommandResult signal,
 * takes the entry out and reports a failure. A result whose command was never noted is ignored.
 */
#include "VehicleGuidedActionResults.h"

#include "Vehicle.h"
#include "VehicleCommandQueue.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"

#include "mavlink_enums.h"

Q_DECLARE_LOGGING_CATEGORY(VehicleLog)

VehicleGuidedActionResults::VehicleGuidedActionResults(Vehicle* vehicle)
    : QObject(vehicle)
{
    // of() finds the object by this name among the vehicle's direct children, so the two strings
    // must match.
    setObjectName(QStringLiteral("guidedActionResults"));
    connect(vehicle, &Vehicle::mavCommandResult, this, &VehicleGuidedActionResults::_commandResult);
}

VehicleGuidedActionResults* VehicleGuidedActionResults::of(const Vehicle* vehicle)
{
    return vehicle ? vehicle->findChild<VehicleGuidedActionResults*>(QStringLiteral("guidedActionResults"), Qt::FindDirectChildrenOnly)
                   : nullptr;
}

void VehicleGuidedActionResults::run(const QString& action, const std::function<void()>& code)
{
    // Only the outermost run() sets and clears the name; a nested one that cleared it would leave
    // the outer action's later commands without a name.
    const bool outer = _action.isEmpty();
    if (outer) {
        _action = action;
    }
    code();
    if (outer) {
        _action.clear();
    }
}

void VehicleGuidedActionResults::noteCommand(int targetComponent, int command)
{
    if (!_action.isEmpty()) {
        _pending.insert(qMakePair(targetComponent, command), _action);
    }
}

QString VehicleGuidedActionResults::resultText(int result, int failureCode)
{
    // The failure code comes first: without an answer from the vehicle, result says nothing about
    // it.
    if (failureCode == VehicleCommandQueue::NoResponseFromVehicle) {
        return tr("the vehicle did not answer");
    }
    if (failureCode == VehicleCommandQueue::DuplicateCommand) {
        return tr("the vehicle has not yet answered the same request before");
    }
    switch (result) {
    case MAV_RESULT_TEMPORARILY_REJECTED: return tr("the vehicle rejected it for now (temporarily rejected)");
    case MAV_RESULT_DENIED:               return tr("the vehicle refused it (denied)");
    case MAV_RESULT_UNSUPPORTED:          return tr("the vehicle does not support it (unsupported)");
    case MAV_RESULT_FAILED:               return tr("the vehicle reported a failure (failed)");
    case MAV_RESULT_CANCELLED:            return tr("the vehicle cancelled it (cancelled)");
    default:                              return tr("the vehicle answered %1").arg(result);
    }
}

void VehicleGuidedActionResults::_commandResult(int vehicleId, int targetComponent, int command, int result, int failureCode)
{
    Q_UNUSED(vehicleId)
    const auto it = _pending.find(qMakePair(targetComponent, command));
    if (it == _pending.end()) {
        return;
    }
    const QString action = it.value();
    // Removed before the test, so an accepted command leaves no entry behind either.
    _pending.erase(it);
    if (result == MAV_RESULT_ACCEPTED && failureCode == VehicleCommandQueue::AckResult) {
        return;
    }
    const QString text = tr("%1 failed: %2").arg(action, resultText(result, failureCode));
    qCWarning(VehicleLog) << text;
    if (VntApplication* app = vntApp()) {
        app->showAppMessage(text);
    }
}
