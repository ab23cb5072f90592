/*
 * Runs the sensor calibrations for the QML page and turns the vehicle's messages into page state.
 * A start method records the kind in _activeCalType, switches off communication-lost handling,
 * connects the message signals and then sends the command; the MAVLink handlers use _activeCalType
 * to ignore what does not belong to the current run. Compass calibration first probes whether the
 * vehicle can do the work and otherwise hands it to _compassCal. _finishCalibration() undoes the
 * start steps, reports the outcome and resets the type last.
 */
#include "APMSensorsComponentController.h"

#include "APMSensorsComponent.h"
#include "AutoPilotPlugin.h"
#include "Fact.h"
#include "LinkConfiguration.h"
#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "ParameterManager.h"
#include "Vehicle.h"
#include "VehicleCommandQueue.h"
#include "VehicleLinkManager.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

#include "VntMavlink.h"

VNT_LOGGING_CATEGORY(APMSensorsComponentControllerLog, "APMSensorsComponentControllerLog")
VNT_LOGGING_CATEGORY(APMSensorsComponentControllerVerboseLog, "APMSensorsComponentControllerVerboseLog")

namespace {

constexpr int magCalSuccess = 4;     // MAG_CAL_SUCCESS
constexpr int stationComponentForAck = 190;   // MAV_COMP_ID_MISSIONPLANNER

// Null when the application object or its toolbox is missing, so callers must test the result.
MAVLinkProtocol* mavlinkProtocol()
{
    return vntApp() && vntApp()->toolbox() ? vntApp()->toolbox()->mavlinkProtocol() : nullptr;
}

} // namespace

APMSensorsComponentController::APMSensorsComponentController(QObject* parent)
    : FactPanelController(parent)
{
    // Registered under the name used in signals, so that the type can travel through queued
    // connections.
    qRegisterMetaType<CalType_t>("CalType_t");
    _cancelWaitTimer.setSingleShot(true);
    _cancelWaitTimer.setInterval(defaultCancelWaitMsecs);
    connect(&_cancelWaitTimer, &QTimer::timeout, this, &APMSensorsComponentController::_cancelWaitTimeout);
    _compassCal.setVehicle(_vehicle);
    // The station-side calibration reports through the same slot as the vehicle's own texts, so
    // its lines pass the same vehicle id and prefix filters.
    connect(&_compassCal, &APMCompassCal::vehicleTextMessage, this, &APMSensorsComponentController::_handleUASTextMessage);
    connect(&_compassCal, &APMCompassCal::calibrationEnded,   this, &APMSensorsComponentController::_offboardCompassEnded);

    if (_autopilot) {
        for (const QVariant& page : _autopilot->vehicleComponents()) {
            // The cast finds the sensors page among the vehicle's pages. Its setupCompleteChanged
            // signal is what tells QML to read the two setupNeeded values again.
            if (auto* sensors = qobject_cast<APMSensorsComponent*>(page.value<VehicleComponent*>())) {
                _sensorsComponent = sensors;
                break;
            }
        }
    }
    if (_sensorsComponent) {
        connect(_sensorsComponent.data(), &VehicleComponent::setupCompleteChanged, this, &APMSensorsComponentController::setupNeededChanged);
    } else {
        qCWarning(APMSensorsComponentControllerLog) << "Sensors component is missing";
    }
}

APMSensorsComponentController::~APMSensorsComponentController()
{
    // Leaving the page during an onboard compass calibration must not leave the vehicle with the
    // raised fitness limit.
    _restoreCompassFitnessParam();
    // Closing the page ends a station-side calibration the way Cancel does,
    // so the vehicle keeps its former compass offsets.
    if (_compassCal.running()) {
        _compassCal.cancelCalibration();
    }
    // The flag lives in the vehicle's link manager, not in this page, so it has to be switched
    // back on before the controller goes.
    if (_activeCalType != CalTypeNone) {
        _setCommunicationLostEnabled(true);
    }
}

bool APMSensorsComponentController::compassSetupNeeded() const
{
    if (_sensorsComponent) {
        return _sensorsComponent->compassSetupNeeded();
    }
    // Without the page object the same test runs directly on the vehicle's parameters; with no
    // vehicle either, the answer is false.
    return APMSensorsComponent::compassSetupNeeded(_vehicle ? _vehicle->parameterManager() : nullptr);
}

bool APMSensorsComponentController::accelSetupNeeded() const
{
    if (_sensorsComponent) {
        return _sensorsComponent->accelSetupNeeded();
    }
    return APMSensorsComponent::accelSetupNeeded(_vehicle ? _vehicle->parameterManager() : nullptr);
}

//-----------------------------------------------------------------------------
// Helpers

void APMSensorsComponentController::_setItemProperty(QQuickItem* item, const char* name, const QVariant& value)
{
    // Each page item may be unset, so property changes go through this test instead of being made
    // directly.
    if (item) {
        item->setProperty(name, value);
    }
}

void APMSensorsComponentController::_appendToStatusLog(const QString& text)
{
    if (!_statusLog) {
        return;
    }
    // A QML function takes a QVariant, a text area's own append a QString.
    const QMetaObject* meta = _statusLog->metaObject();
    if (meta->indexOfMethod("append(QVariant)") >= 0) {
        QMetaObject::invokeMethod(_statusLog, "append", Q_ARG(QVariant, QVariant(text)));
    } else if (meta->indexOfMethod("append(QString)") >= 0) {
        QMetaObject::invokeMethod(_statusLog, "append", Q_ARG(QString, text));
    }
}

void APMSensorsComponentController::_setCommunicationLostEnabled(bool enabled)
{
    VehicleLinkManager* links = _vehicle ? _vehicle->vehicleLinkManager() : nullptr;
    if (links && links->communicationLostEnabled() != enabled) {
        links->setCommunicationLostEnabled(enabled);
    }
}

void APMSensorsComponentController::_connectMessages(bool connectIt)
{
    MAVLinkProtocol* protocol = mavlinkProtocol();
    if (!protocol) {
        return;
    }
    // Repeated starts may connect again; the unique connection keeps each message from being
    // handled twice.
    if (connectIt) {
        connect(protocol, &MAVLinkProtocol::messageReceived, this, &APMSensorsComponentController::_mavlinkMessageReceived,
                Qt::UniqueConnection);
    } else {
        disconnect(protocol, &MAVLinkProtocol::messageReceived, this, &APMSensorsComponentController::_mavlinkMessageReceived);
    }
}

void APMSensorsComponentController::_connectTexts(bool connectIt)
{
    if (!_vehicle) {
        return;
    }
    if (connectIt) {
        connect(_vehicle.data(), &Vehicle::textMessageReceived, this, &APMSensorsComponentController::_handleUASTextMessage,
                Qt::UniqueConnection);
    } else {
        disconnect(_vehicle.data(), &Vehicle::textMessageReceived, this, &APMSensorsComponentController::_handleUASTextMessage);
    }
}

void APMSensorsComponentController::_setShowOrientationCalArea(bool show)
{
    _showOrientationCalArea = show;
    emit showOrientationCalAreaChanged();
}

void APMSensorsComponentController::_setWaitingForCancel(bool waiting)
{
    _waitingForCancel = waiting;
    emit waitingForCancelChanged();
}

bool APMSensorsComponentController::usingUDPLink()
{
    VehicleLinkManager* links = _vehicle ? _vehicle->vehicleLinkManager() : nullptr;
    // The manager hands out a weak reference. Locking it gives null if the link has gone, and
    // otherwise keeps the link alive while its configuration is read.
    const SharedLinkInterfacePtr link = links ? links->primaryLink().lock() : SharedLinkInterfacePtr();
    return link && link->configuration() && link->configuration()->type() == LinkConfiguration::TypeUdp;
}

//-----------------------------------------------------------------------------
// Texts and messages

void APMSensorsComponentController::_handleUASTextMessage(int uasId, int compId, int severity, QString text)
{
    Q_UNUSED(compId)
    if (!_vehicle || uasId != _vehicle->id()) {
        return;
    }
    const QString lower = text.toLower();
    // These prefixes are compared in lower case and mark routine texts that would bury the
    // calibration's own: "PreArm: Compass not calibrated" is dropped, while "Place vehicle level"
    // is kept. The short "arm" also drops texts such as "Arming motors".
    for (const char* noise : { "prearm:", "ekf", "arm", "initialising" }) {
        if (lower.startsWith(QLatin1String(noise))) {
            return;
        }
    }
    _appendToStatusLog(text);
    qCDebug(APMSensorsComponentControllerLog) << text << severity;
}

void APMSensorsComponentController::_mavlinkMessageReceived(LinkInterface* link, mavlink_message_t message)
{
    Q_UNUSED(link)
    if (!_vehicle || message.sysid != _vehicle->id()) {
        return;
    }
    switch (message.msgid) {
    case MAVLINK_MSG_ID_COMMAND_LONG:
        _handleAccelCalPosition(message);
        break;
    case MAVLINK_MSG_ID_COMMAND_ACK:
        // Only these three kinds end with the answer to the calibration command. An accelerometer
        // run ends with a position message, and a compass-motor run with the Next button, so an
        // acknowledgement must not finish those.
        if (_activeCalType == CalTypeGyro || _activeCalType == CalTypeLevelHorizon || _activeCalType == CalTypePressure) {
            mavlink_command_ack_t ack;
            mavlink_msg_command_ack_decode(&message, &ack);
            if (ack.command == MAV_CMD_PREFLIGHT_CALIBRATION) {
                if (ack.result == MAV_RESULT_ACCEPTED) {
                    _appendToStatusLog(tr("Successfully completed"));
                    _finishCalibration(SuccessShowLog);
                } else {
                    _appendToStatusLog(tr("Failed"));
                    _finishCalibration(Failed);
                }
            }
        }
        break;
    case MAVLINK_MSG_ID_MAG_CAL_PROGRESS:
        _handleMagCalProgress(message);
        break;
    case MAVLINK_MSG_ID_MAG_CAL_REPORT:
        _handleMagCalReport(message);
        break;
    default:
        break;
    }
}

//-----------------------------------------------------------------------------
// Starting

bool APMSensorsComponentController::_refuseWhileArmed()
{
    // The vehicle would refuse the start and the page would wait for a
    // calibration that never runs.
    if (_vehicle && _vehicle->armed()) {
        if (vntApp()) {
            vntApp()->showAppMessage(tr("Sensors cannot be calibrated while the vehicle is armed. Disarm the vehicle first."));
        }
        // True means refused. The caller must stop before it changes any state, because nothing
        // would undo the change.
        return true;
    }
    return false;
}

// Prepares the page for the calibrations that report through the status log. _activeCalType must
// already be set, since it decides which buttons are enabled.
void APMSensorsComponentController::_beginLoggedCalibration()
{
    _setShowOrientationCalArea(false);
    _connectTexts(true);
    emit setAllCalButtonsEnabled(false);
    if (_activeCalType == CalTypeAccel || _activeCalType == CalTypeCompassMot) {
        _setItemProperty(_nextButton, "enabled", true);
    }
    // The station-side compass calibration is cancelled like the onboard one.
    _setItemProperty(_cancelButton, "enabled",
                     _activeCalType == CalTypeOnboardCompass || _activeCalType == CalTypeOffboardCompass);
    _connectMessages(true);
}

void APMSensorsComponentController::calibrateAccel()
{
    if (!_vehicle || _refuseWhileArmed()) {
        return;
    }
    _activeCalType = CalTypeAccel;
    _setCommunicationLostEnabled(false);

    emit setAllCalButtonsEnabled(false);
    _setItemProperty(_cancelButton, "enabled", true);
    _setItemProperty(_nextButton, "enabled", false);
    // Marks all sides as done, the look of a finished run. The loop further down then clears the
    // done flags, so the two steps cannot change places.
    _resetSideStates();
    _setItemProperty(_progressBar, "value", 0.0);
    _connectMessages(true);

    _setItemProperty(_cancelButton, "enabled", false);
    _setItemProperty(_orientationCalAreaHelpText, "text", tr("Hold still in the current orientation and press Next when ready"));

    for (SideFlags& side : _side) {
        side.done    = false;
        side.visible = true;
    }
    _side[NoseDown].inProgress = false;
    _side[TailDown].inProgress = false;
    _side[Down].rotate         = false;
    _side[UpsideDown].rotate   = false;
    // The flags are plain fields; QML sees the new values only through these signals.
    emit orientationCalSidesDoneChanged();
    emit orientationCalSidesVisibleChanged();
    emit orientationCalSidesInProgressChanged();
    _setShowOrientationCalArea(true);

    // Sent last, so the message connection and the cleared sides are in place before the vehicle
    // asks for its first position.
    _vehicle->startCalibration(Vehicle::CalAccel);
}

void APMSensorsComponentController::_startVehicleCalibration(CalType_t calType, int vehicleCalType, const QStringList& texts)
{
    if (!_vehicle || _refuseWhileArmed()) {
        return;
    }
    // Set before _beginLoggedCalibration(), which reads it, and before the command is sent,
    // because the acknowledgement is ignored unless the type matches.
    _activeCalType = calType;
    _setCommunicationLostEnabled(false);
    _beginLoggedCalibration();
    // Logged before the command goes out, so the instructions stand above the vehicle's replies.
    for (const QString& text : texts) {
        _appendToStatusLog(text);
    }
    _vehicle->startCalibration(static_cast<Vehicle::CalibrationType>(vehicleCalType));
}

void APMSensorsComponentController::calibrateGyro()
{
    _startVehicleCalibration(CalTypeGyro, Vehicle::CalGyro, { tr("Requesting gyro calibration...") });
}

void APMSensorsComponentController::levelHorizon()
{
    _startVehicleCalibration(CalTypeLevelHorizon, Vehicle::CalLevel, { tr("Hold the vehicle in its level flight position.") });
}

void APMSensorsComponentController::calibratePressure()
{
    _startVehicleCalibration(CalTypePressure, Vehicle::CalPressure, { tr("Requesting pressure calibration...") });
}

void APMSensorsComponentController::calibrateMotorInterference()
{
    // The vehicle's acknowledgement does not finish this run; nextClicked() does.
    _startVehicleCalibration(CalTypeCompassMot, Vehicle::CalCompassMotor, {
        tr("Raise the throttle slowly to between 50% ~ 75% (the props will spin!) for 5 ~ 10 seconds."),
        tr("Quickly bring the throttle back down to zero"),
        tr("Press the Next button to complete the calibration"),
    });
}

void APMSensorsComponentController::calibrateCompass()
{
    // _activeCalType stays CalTypeNone until the probe is answered, so _probePending is what stops
    // a second click in between.
    if (!_vehicle || _probePending || _activeCalType != CalTypeNone || _refuseWhileArmed()) {
        return;
    }
    // Whether the vehicle calibrates its compasses itself: it accepts a
    // cancel of an onboard calibration only when it can run one.
    _probePending = true;
    connect(_vehicle.data(), &Vehicle::mavCommandResult, this, &APMSensorsComponentController::_mavCommandResult,
            Qt::UniqueConnection);
    // Errors are not shown, because a rejection is a normal answer here: it selects the
    // station-side calibration.
    _vehicle->queueCommand(_vehicle->defaultComponentId(), MAV_CMD_DO_CANCEL_MAG_CAL, false /* showError */);
}

void APMSensorsComponentController::_mavCommandResult(int vehicleId, int component, int command, int result, int failureCode)
{
    Q_UNUSED(component)
    if (!_vehicle || vehicleId != _vehicle->id()) {
        return;
    }

    if (command == MAV_CMD_DO_CANCEL_MAG_CAL && _probePending) {
        // Cleared at once, because cancelCalibration() sends this same command later and its
        // result must not be taken for a probe answer.
        _probePending = false;
        if (result == MAV_RESULT_ACCEPTED) {
            _activeCalType = CalTypeOnboardCompass;
            for (int i = 0; i < 3; i++) {
                // Results of an earlier run must go, or old percentages would count in the bar and
                // old reports would end the new run early.
                _compassProgress[i]   = 0;
                _compassReportDone[i] = false;
            }
            _beginLoggedCalibration();

            static const char* const deviceIds[3] = { "COMPASS_DEV_ID", "COMPASS_DEV_ID2", "COMPASS_DEV_ID3" };
            static const char* const useFlags[3]  = { "COMPASS_USE", "COMPASS_USE2", "COMPASS_USE3" };
            uint8_t compassMask = 0;
            for (int i = 0; i < 3; i++) {
                Fact* deviceId = getParameterFact(-1, QString::fromLatin1(deviceIds[i]));
                Fact* use      = getParameterFact(-1, QString::fromLatin1(useFlags[i]));
                if (deviceId && use && deviceId->rawValue().toInt() >= 1 && use->rawValue().toBool()) {
                    // Bit 0 stands for the first compass. With the first and third in use the mask
                    // is 1 + 4 = 5.
                    compassMask |= uint8_t(1u << i);
                    qCDebug(APMSensorsComponentControllerLog) << "Performing onboard compass cal for compass" << i + 1;
                } else {
                    // A compass that takes no part sends no report. Counting it as done and
                    // successful lets _handleMagCalReport() wait only for the others.
                    _compassReportDone[i] = true;
                    _compassSucceeded[i]  = true;
                    _compassFitness[i]    = 0;
                }
            }

            if (Fact* fitness = getParameterFact(-1, QStringLiteral("COMPASS_CAL_FIT"))) {
                // The fitness limit is raised for the duration of the run, since a higher limit
                // accepts a poorer fit. The old value is kept first and written back by
                // _restoreCompassFitnessParam() when the run ends, when the start is rejected or
                // when the page closes.
                _fitnessRestorePending = true;
                _savedCompassFitness   = fitness->rawValue().toFloat();
                fitness->setRawValue(100.0);
            }

            _appendToStatusLog(tr("Rotate the vehicle randomly around all axes until the progress bar fills all the way to the right ."));
            _vehicle->queueCommand(_vehicle->defaultComponentId(), MAV_CMD_DO_START_MAG_CAL, true /* showError */,
                                   compassMask, 0 /* no retry */, 1 /* autosave */, 0 /* no delay */, 0 /* no reboot */);
        } else if (failureCode != VehicleCommandQueue::DuplicateCommand) {
            // The vehicle cannot calibrate on board: the station does it.
            _activeCalType = CalTypeOffboardCompass;
            _beginLoggedCalibration();
            _compassCal.startCalibration();
        }
        // An onboard run keeps listening, as the result of its start command is still to come.
        // Otherwise the listener goes: either the station-side run has begun, or the probe was a
        // duplicate of a queued command and nothing was started. The next calibrateCompass()
        // connects it again.
        if (_activeCalType != CalTypeOnboardCompass) {
            disconnect(_vehicle.data(), &Vehicle::mavCommandResult, this, &APMSensorsComponentController::_mavCommandResult);
        }
        return;
    }

    // A rejected start leaves no run that needs the raised limit, so the former value goes back at
    // once.
    if (command == MAV_CMD_DO_START_MAG_CAL && result != MAV_RESULT_ACCEPTED) {
        _restoreCompassFitnessParam();
    }
}

void APMSensorsComponentController::_offboardCompassEnded(int result)
{
    // A worker may report its end after the cancel wait has already timed out and finished the
    // run. The type is no longer the station-side one by then, and the late result is dropped.
    if (_activeCalType != CalTypeOffboardCompass) {
        return;
    }
    switch (result) {
    case CalWorkerThread::CalOk:        _finishCalibration(Success);   break;
    case CalWorkerThread::CalCancelled: _finishCalibration(Cancelled); break;
    default:                            _finishCalibration(Failed);    break;
    }
}

//-----------------------------------------------------------------------------
// Following the vehicle

void APMSensorsComponentController::_handleAccelCalPosition(const mavlink_message_t& message)
{
    if (_activeCalType != CalTypeAccel) {
        return;
    }
    mavlink_command_long_t command;
    mavlink_msg_command_long_decode(&message, &command);
    if (command.command != MAV_CMD_ACCELCAL_VEHICLE_POS) {
        return;
    }

    struct Step { Side current; Side previous; double progress; };
    const int position = static_cast<int>(command.param1);
    Step step{};
    // A request for one side means that the side before it is finished. Position 3, for example,
    // marks Left as done, Right as in progress and sets the bar to 0.34, about a sixth per
    // completed side. SideCount stands for "no side before this one".
    switch (position) {
    case 1: step = { Down,       SideCount, -1.0 }; break;
    case 2: step = { Left,       Down,       0.17 }; break;
    case 3: step = { Right,      Left,       0.34 }; break;
    case 4: step = { NoseDown,   Right,      0.51 }; break;
    case 5: step = { TailDown,   NoseDown,   0.68 }; break;
    case 6: step = { UpsideDown, TailDown,   0.85 }; break;
    // The outcome arrives through the same command as the position requests, as special position
    // values.
    case accelCalPositionSuccess:
        _finishCalibration(Success);
        return;
    case accelCalPositionFailed:
        _finishCalibration(Failed);
        return;
    default:
        return;
    }

    if (_side[step.current].inProgress) {
        return;   // a repeated request for the side already shown
    }
    if (step.previous != SideCount) {
        _side[step.previous].done       = true;
        _side[step.previous].inProgress = false;
    }
    _side[step.current].inProgress = true;
    // The first request has no finished side to show, so the bar keeps the zero set at the start.
    // It enables Next, as the vehicle is now waiting for the operator.
    if (step.previous == SideCount) {
        _setItemProperty(_nextButton, "enabled", true);
    } else {
        _setItemProperty(_progressBar, "value", step.progress);
    }
    emit orientationCalSidesDoneChanged();
    emit orientationCalSidesInProgressChanged();
    emit orientationCalSidesRotateChanged();
}

void APMSensorsComponentController::_handleMagCalProgress(const mavlink_message_t& message)
{
    if (_activeCalType != CalTypeOnboardCompass) {
        return;
    }
    mavlink_mag_cal_progress_t progress;
    mavlink_msg_mag_cal_progress_decode(&message, &progress);
    qCDebug(APMSensorsComponentControllerVerboseLog) << "_handleMagCalProgress id:mask:pct"
                                                     << progress.compass_id << progress.cal_mask << progress.completion_pct;

    int compassesCalibrating = 0;
    for (int bit = 0; bit < 3; bit++) {
        if (progress.cal_mask & (1 << bit)) {
            compassesCalibrating++;
        }
    }
    // Ids above 2 would fall outside the array, and a mask without any of the three bits would
    // divide by zero.
    if (progress.compass_id < 3 && compassesCalibrating != 0) {
        // Each compass contributes an equal share, so the shares can simply be added. With two
        // compasses at 80 and 60 percent they are 40 and 30, and the bar shows 0.70. The division
        // drops fractions: three compasses at 100 percent give 33 each, or 0.99.
        _compassProgress[progress.compass_id] = uint8_t(progress.completion_pct / compassesCalibrating);
    }
    if (_progressBar) {
        _progressBar->setProperty("value", double(_compassProgress[0] + _compassProgress[1] + _compassProgress[2]) / 100.0);
    }
}

void APMSensorsComponentController::_handleMagCalReport(const mavlink_message_t& message)
{
    if (_activeCalType != CalTypeOnboardCompass) {
        return;
    }
    mavlink_mag_cal_report_t report;
    mavlink_msg_mag_cal_report_decode(&message, &report);
    qCDebug(APMSensorsComponentControllerVerboseLog) << "_handleMagCalReport id:mask:status:fitness"
                                                     << report.compass_id << report.cal_mask << report.cal_status << report.fitness;

    bool taken = false;
    // Only the first report of a compass counts; a repeat, or one for a compass outside the run,
    // changes nothing and adds no log line.
    if (report.compass_id <= 2 && !_compassReportDone[report.compass_id]) {
        const int id = report.compass_id;
        _appendToStatusLog(report.cal_status == magCalSuccess ? tr("Compass %1 calibration complete").arg(id)
                                                              : tr("Compass %1 calibration below quality threshold").arg(id));
        _compassReportDone[id] = true;
        _compassSucceeded[id]  = report.cal_status == magCalSuccess;
        _compassFitness[id]    = report.fitness;
        taken = true;
    }

    // The run ends only when all three entries are done, counting those filled in at the start for
    // compasses not in use. Finishing resets the active type, so later repeats stop at the top of
    // this method.
    if (_compassReportDone[0] && _compassReportDone[1] && _compassReportDone[2]) {
        for (int i = 0; i < 3; i++) {
            qCDebug(APMSensorsComponentControllerLog) << QStringLiteral("Onboard compass call report #%1: succeed:fitness %2:%3")
                                                             .arg(i).arg(_compassSucceeded[i]).arg(double(_compassFitness[i]));
        }
        // Sent before the run is finished, so the page has the results by the time
        // calibrationComplete arrives. Compasses not in use show as successful with fitness 0.
        emit compass1CalFitnessChanged(_compassFitness[0]);
        emit compass2CalFitnessChanged(_compassFitness[1]);
        emit compass3CalFitnessChanged(_compassFitness[2]);
        emit compass1CalSucceededChanged(_compassSucceeded[0]);
        emit compass2CalSucceededChanged(_compassSucceeded[1]);
        emit compass3CalSucceededChanged(_compassSucceeded[2]);
        if (_compassSucceeded[0] && _compassSucceeded[1] && _compassSucceeded[2]) {
            _appendToStatusLog(tr("All compasses calibrated successfully"));
            _appendToStatusLog(tr("YOU MUST REBOOT YOUR VEHICLE NOW FOR NEW SETTINGS TO TAKE AFFECT"));
            // This outcome leaves the log on the page, where the reboot notice must stay readable;
            // Success would clear it.
            _finishCalibration(SuccessShowLog);
        } else {
            _appendToStatusLog(tr("Compass calibration failed"));
            _appendToStatusLog(tr("YOU MUST REBOOT YOUR VEHICLE NOW AND RETRY COMPASS CALIBRATION PRIOR TO FLIGHT"));
            _finishCalibration(Failed);
        }
    } else if (taken) {
        _appendToStatusLog(tr("Continue rotating..."));
    }
}

void APMSensorsComponentController::_restoreCompassFitnessParam()
{
    if (_fitnessRestorePending) {
        // Cleared before writing, so the several paths that call this restore the value at most
        // once per run.
        _fitnessRestorePending = false;
        if (Fact* fitness = getParameterFact(-1, QStringLiteral("COMPASS_CAL_FIT"))) {
            fitness->setRawValue(double(_savedCompassFitness));
        }
    }
}

//-----------------------------------------------------------------------------
// Next, cancel and the end

void APMSensorsComponentController::nextClicked()
{
    VehicleLinkManager* links = _vehicle ? _vehicle->vehicleLinkManager() : nullptr;
    const SharedLinkInterfacePtr link = links ? links->primaryLink().lock() : SharedLinkInterfacePtr();
    MAVLinkProtocol* protocol = mavlinkProtocol();
    // A link can only come from a vehicle, so passing this test also means that _vehicle is set
    // for the send below.
    if (!link || !protocol) {
        return;
    }
    mavlink_message_t message;
    // The click reaches the vehicle as a COMMAND_ACK that answers no particular command, sent
    // under the station's system id with the fixed component id above.
    mavlink_msg_command_ack_pack_chan(static_cast<uint8_t>(protocol->getSystemId()), stationComponentForAck,
                                      link->mavlinkChannel(), &message,
                                      0 /* command */, 1 /* result */, 0 /* progress */, 0 /* result_param2 */,
                                      0 /* target_system */, 0 /* target_component */);
    _vehicle->sendMessageOnLinkThreadSafe(link.get(), message);

    // Nothing else reports the end of a compass-motor run, so the click completes it. In an
    // accelerometer run the click only confirms the side, and the vehicle decides when it is over.
    if (_activeCalType == CalTypeCompassMot) {
        _finishCalibration(Success);
    }
}

void APMSensorsComponentController::cancelCalibration()
{
    // Disabled first, so that one run cannot be cancelled twice from the page.
    _setItemProperty(_cancelButton, "enabled", false);

    switch (_activeCalType) {
    case CalTypeOffboardCompass:
        // The worker has to stop by itself, and its end arrives in _offboardCompassEnded(). The
        // wait state and timer are set first, because that signal may come during the cancel call
        // and must find them there to clear.
        _setWaitingForCancel(true);
        _cancelWaitTimer.start();
        _compassCal.cancelCalibration();
        break;
    case CalTypeOnboardCompass:
        if (_vehicle) {
            _vehicle->queueCommand(_vehicle->defaultComponentId(), MAV_CMD_DO_CANCEL_MAG_CAL, true /* showError */);
        }
        // An onboard run is finished on the page at once, without waiting for the vehicle to
        // confirm.
        _finishCalibration(Cancelled);
        break;
    case CalTypeNone:
        break;
    default:
        // The vehicle is asked to stop and the run stays active until a closing message arrives.
        // If none does, _cancelWaitTimeout() ends it.
        _setWaitingForCancel(true);
        _cancelWaitTimer.start();
        if (_vehicle) {
            _vehicle->stopCalibration();
        }
        break;
    }
}

void APMSensorsComponentController::_cancelWaitTimeout()
{
    // The wait dialog has no buttons: never leave the operator in it.
    if (_waitingForCancel && _activeCalType != CalTypeNone) {
        _appendToStatusLog(tr("The vehicle did not confirm the cancel."));
        _finishCalibration(Cancelled);
    }
}

// Common end of the calibrations. The order matters: connections go first so that late messages
// cannot interfere, and _activeCalType keeps its value until the last line because the steps
// between still use it.
void APMSensorsComponentController::_finishCalibration(CalibrationOutcome outcome)
{
    _cancelWaitTimer.stop();
    _connectMessages(false);
    _setCommunicationLostEnabled(true);
    _connectTexts(false);
    if (_vehicle) {
        disconnect(_vehicle.data(), &Vehicle::mavCommandResult, this, &APMSensorsComponentController::_mavCommandResult);
    }

    emit setAllCalButtonsEnabled(true);
    _setItemProperty(_nextButton, "enabled", false);
    _setItemProperty(_cancelButton, "enabled", false);

    if (_activeCalType == CalTypeOnboardCompass) {
        _restoreCompassFitnessParam();
    }

    // Only Success shows the sides as done and fills the bar. SuccessShowLog takes the other
    // branch, so its bar returns to zero although the run succeeded.
    if (outcome == Success) {
        _resetSideStates();
        _setItemProperty(_progressBar, "value", 1.0);
        // Switches off the vehicle's automatic compass learning, which could otherwise alter the
        // stored offsets. The parameter is looked up first because a vehicle may not have it.
        if (Fact* learn = (_vehicle && parameterExists(-1, QStringLiteral("COMPASS_LEARN")))
                              ? getParameterFact(-1, QStringLiteral("COMPASS_LEARN")) : nullptr) {
            learn->setRawValue(0);
        }
    } else {
        _setItemProperty(_progressBar, "value", 0.0);
    }

    _setWaitingForCancel(false);
    // The vehicle changes its offsets by itself during calibration, so the station's copies are
    // out of date. They are requested after failed and cancelled runs as well.
    _refreshSensorParams();

    switch (outcome) {
    case Success:
        _setItemProperty(_orientationCalAreaHelpText, "text", tr("Calibration complete"));
        emit resetStatusTextArea();
        emit calibrationComplete(_activeCalType);
        break;
    case SuccessShowLog:
        emit calibrationComplete(_activeCalType);
        break;
    case Cancelled:
        emit resetStatusTextArea();
        _setShowOrientationCalArea(false);
        break;
    case Failed:
        // The log is not cleared here, because the message below refers the operator to it.
        _setShowOrientationCalArea(false);
        if (vntApp()) {
            vntApp()->showAppMessage(tr("Calibration failed. Calibration log will be displayed."), QString());
        }
        break;
    }

    // Reset last, since calibrationComplete carries the type. A slot called directly by that
    // signal must not start another calibration, because its type would be overwritten here.
    _activeCalType = CalTypeNone;
}

// Puts all sides in the finished state: done, with no progress or rotation shown. calibrateAccel()
// uses it as a base and then clears the done flags for its new run.
void APMSensorsComponentController::_resetSideStates()
{
    for (SideFlags& side : _side) {
        side.done       = true;
        side.inProgress = false;
        side.rotate     = false;
    }
    emit orientationCalSidesRotateChanged();
    emit orientationCalSidesDoneChanged();
    emit orientationCalSidesInProgressChanged();
}

void APMSensorsComponentController::_refreshSensorParams()
{
    ParameterManager* parameters = _vehicle ? _vehicle->parameterManager() : nullptr;
    if (!parameters) {
        return;
    }
    // The offsets of the first compass and the accelerometer are requested by name ahead of the
    // two groups, which cover the same names again along with the remaining compass and inertial
    // sensor parameters.
    for (const char* name : { "COMPASS_OFS_X", "COMPASS_OFS_Y", "COMPASS_OFS_Z", "INS_ACCOFFS_X", "INS_ACCOFFS_Y", "INS_ACCOFFS_Z" }) {
        parameters->refreshParameter(-1, QString::fromLatin1(name));
    }
    parameters->refreshParametersPrefix(-1, QStringLiteral("COMPASS_"));
    parameters->refreshParametersPrefix(-1, QStringLiteral("INS_"));
}
