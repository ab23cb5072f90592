#pragma once

#include <QHash>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>

class Vehicle;

// Tells the user when a guided action the vehicle was asked for does not
// happen: every command a guided action queues (while run() runs it) is
// followed to its result, and a refusal or no answer shows
// "<action> failed: <what the vehicle answered>" as an application message,
// instead of the command queue's own text about the command.
// A child of the vehicle; GUI thread only.
class VehicleGuidedActionResults : public QObject
{
    Q_OBJECT

public:
    explicit VehicleGuidedActionResults(Vehicle* vehicle);

    // The vehicle's results object (null for a vehicle without one).
    static VehicleGuidedActionResults* of(const Vehicle* vehicle);

    // Runs action's code; the commands it queues belong to action. A nested
    // action keeps the outer name.
    void run(const QString& action, const std::function<void()>& code);

    // The running action, empty outside run().
    QString currentAction() const { return _action; }
    // A command the running action queued (its errors are this object's to show).
    void noteCommand(int targetComponent, int command);

    // How a command ended, as the message says it (result: MAV_RESULT;
    // failureCode: VehicleCommandQueue::MavCmdResultFailureCode_t).
    static QString resultText(int result, int failureCode);

private:
    void _commandResult(int vehicleId, int targetComponent, int command, int result, int failureCode);

    QString                         _action;
    QHash<QPair<int, int>, QString> _pending;   // (component, command) -> action
};
