/*
 * Connects a setup page to the parameters of one vehicle: lookups go through the ParameterManager
 * of the stored _vehicle, and a failed lookup can be reported to the application. Waiting for
 * parameters is a loop in which getMissingParameters() fills a list and starts a timer, and
 * _checkForMissingParameters() empties the list and restarts the timer until nothing is left. The
 * waiting and reporting methods first set _vehicle to the active vehicle, so it can change, or
 * become null, between two calls.
 */
#include "FactPanelController.h"
#include "AutoPilotPlugin.h"
#include "Fact.h"
#include "MultiVehicleManager.h"
#include "ParameterManager.h"
#include "UAS.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

#include <QQmlEngine>

VNT_LOGGING_CATEGORY(FactPanelControllerLog, "FactPanelControllerLog")

namespace {

// Parameters that getMissingParameters() waits for live on the autopilot.
constexpr int autopilotComponentId = 1;

} // namespace

FactPanelController::FactPanelController(QObject* parent)
    : QObject(parent)
{
    // With an active vehicle its UAS and autopilot are stored too; on the offline-editing fallback
    // both stay null.
    _vehicle = _activeVehicle();
    if (_vehicle) {
        _uas       = _vehicle->uas();
        _autopilot = _vehicle->autopilot();
    } else {
        VntApplication* app = vntApp();
        MultiVehicleManager* manager = (app && app->toolbox()) ? app->toolbox()->multiVehicleManager() : nullptr;
        _vehicle = manager ? manager->offlineEditingVehicle() : nullptr;
    }

    _missingParametersTimer.setInterval(missingParametersCheckMsecs);
    // Single shot, so a check that still misses names has to start the next round itself, and a
    // finished wait leaves no timer running.
    _missingParametersTimer.setSingleShot(true);
    connect(&_missingParametersTimer, &QTimer::timeout, this, &FactPanelController::_checkForMissingParameters);
}

Vehicle* FactPanelController::_activeVehicle()
{
    VntApplication* app = vntApp();
    if (!app || !app->toolbox() || !app->toolbox()->multiVehicleManager()) {
        return nullptr;
    }
    return app->toolbox()->multiVehicleManager()->activeVehicle();
}

ParameterManager* FactPanelController::_parameterManager() const
{
    // The offline-editing vehicle has no parameters.
    return _vehicle ? _vehicle->parameterManager() : nullptr;
}

Fact* FactPanelController::getParameterFact(int componentId, const QString& name, bool reportMissing)
{
    ParameterManager* parameters = _parameterManager();
    if (parameters && parameters->parameterExists(componentId, name)) {
        Fact* fact = parameters->getParameter(componentId, name);
        // QML could otherwise take ownership of a parentless object returned by an invokable
        // method and delete it during garbage collection.
        QQmlEngine::setObjectOwnership(fact, QQmlEngine::CppOwnership);
        return fact;
    }
    if (reportMissing) {
        _reportMissingParameter(componentId, name);
    }
    return nullptr;
}

bool FactPanelController::parameterExists(int componentId, const QString& name)
{
    ParameterManager* parameters = _parameterManager();
    return parameters && parameters->parameterExists(componentId, name);
}

// Adds to the names of a wait already running and restarts its 500 ms, so overlapping calls share
// one signal, sent once the combined list is empty.
void FactPanelController::getMissingParameters(const QStringList& rgNames)
{
    _vehicle = _activeVehicle();
    ParameterManager* parameters = _parameterManager();
    if (!parameters) {
        return;
    }
    for (const QString& name : rgNames) {
        _missingParameterWaitList.append(name);
        parameters->refreshParameter(autopilotComponentId, name);
    }
    _missingParametersTimer.start();
}

void FactPanelController::_checkForMissingParameters()
{
    _vehicle = _activeVehicle();
    ParameterManager* parameters = _parameterManager();
    if (!parameters) {
        // The vehicle went away: the wait ends without a signal.
        return;
    }
    // The loop runs over a copy because removeAll() changes the member list; removeAll() also
    // clears a name that was requested twice.
    const QStringList waiting = _missingParameterWaitList;
    for (const QString& name : waiting) {
        if (parameters->parameterExists(autopilotComponentId, name)) {
            _missingParameterWaitList.removeAll(name);
        }
    }
    if (_missingParameterWaitList.isEmpty()) {
        emit missingParametersAvailable();
    } else {
        _missingParametersTimer.start();
    }
}

void FactPanelController::_reportMissingParameter(int componentId, const QString& name)
{
    _vehicle = _activeVehicle();
    if (!_vehicle) {
        return;
    }
    // Resolved before the note is made, so that a parameter asked for as -1 and by its explicit
    // number is noted alike: with default component 1, both become 1:NAME.
    if (componentId == -1) {
        componentId = _vehicle->defaultComponentId();
    }
    vntApp()->noteMissingParameter(componentId, name);
    qCWarning(FactPanelControllerLog).noquote() << "Missing parameter:" << QStringLiteral("%1:%2").arg(componentId).arg(name);
}

bool FactPanelController::_allParametersExists(const QStringList& names)
{
    bool allExist = true;
    for (const QString& name : names) {
        // Fetched anew for each name because _reportMissingParameter() may have replaced _vehicle.
        // If that left it null, the remaining names are passed over, but the result stays false.
        ParameterManager* parameters = _parameterManager();
        if (_vehicle && !(parameters && parameters->parameterExists(-1, name))) {
            _reportMissingParameter(-1, name);
            allExist = false;
        }
    }
    return allExist;
}

// The generated meta-object code needs Vehicle complete for the vehicle
// property, which the header only forward-declares.
Vehicle* FactPanelController::vehicle() const
{
    return _vehicle;
}

#include "moc_FactPanelController.cpp"
