/*
 * Moves values between the active vehicle's parameters and two lists, _paramsCur and _paramsToSet,
 * whose positions follow MorvikVehicleParameterList::names(). The manager's availability signal
 * hooks the vehicle's signals to the slots here, and once the parameters are ready both lists are
 * filled and the airframe, battery and sensitivities derived. Pages then change _paramsToSet, and
 * saveAllParameters writes the positions that differ. The pending flag, fact and expected value of
 * each write sit in arrays under that same position, until waitParamWriteSignal sees the
 * confirmation or waitParamTimeOut gives up.
 */
#include "MorvikVehicleSettingController.h"

#include "AudioOutput.h"
#include "Fact.h"
#include "MorvikAirframeType.h"
#include "MorvikFirmwareUpdateController.h"
#include "MorvikPosSensor.h"
#include "MorvikVehicleParameterList.h"
#include "MorvikWaitTimer.h"
#include "MultiVehicleManager.h"
#include "ParameterManager.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

#include <QQmlEngine>
#include <QTimer>
#include <QtQml/qqml.h>

#include <algorithm>
#include <cmath>

VNT_LOGGING_CATEGORY(MorvikVehicleSettingControllerLog, "MorvikVehicleSettingControllerLog")

namespace {

constexpr int kDefaultComponent = -1;

// Equal as Qt's qFuzzyCompare says (no special case for zero).
bool fuzzyEqual(double a, double b)
{
    // The tolerance is relative to the smaller magnitude, so zero equals only zero: 0 and 0 match,
    // but 0 and 1e-15 differ. A tiny wanted value over a current 0 is therefore still written.
    return qFuzzyCompare(a, b);
}

// Whether the value a vehicle confirmed is the one written. The fact holds
// the written value converted to its type; the vehicle's answer carries it
// in the parameter's own type (a float), so compare in that precision.
bool sameParameterValue(const QVariant& confirmed, const QVariant& written)
{
    // Settles identical values first, including those that cannot be read as numbers; below, a
    // value that does not convert means not confirmed.
    if (confirmed == written) {
        return true;
    }
    bool okA = false;
    bool okB = false;
    const double a = confirmed.toDouble(&okA);
    const double b = written.toDouble(&okB);
    if (!okA || !okB) {
        return false;
    }
    // A written 0.1 may come back as 0.100000001490116, and both round to the same float. The
    // second test allows a difference of 1e-6 up to magnitude 1 and a proportional one above it,
    // such as 0.002 for 2000.
    return static_cast<float>(a) == static_cast<float>(b) || std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(b));
}

} // namespace

MorvikVehicleSettingController::MorvikVehicleSettingController(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
    , _vehicleSensors(new QmlObjectListModel(this))
{
    _buildAirframeTypes();

    // Gives both lists one entry per parameter name. Every later access relies on this length, and
    // the list setters refuse any other.
    for (int i = 0; i < MorvikVehicleParameterList::names().size(); ++i) {
        _paramsCur.append(0);
        _paramsToSet.append(0);
        _pendingWrite[static_cast<size_t>(i)] = false;
    }

    for (int i = 0; i < 6; ++i) {
        _orientationDone.append(false);
        _orientationVisible.append(false);
        _orientationInProgress.append(false);
        _orientationRotate.append(false);
        // Index 5 starts out calibrated; imuFlagsChanged rewrites only indexes 0 to 2.
        _isSensorCalibrated.append(i == 5);
    }

    // The timer has to exist before the first save, because saveAllParameters stops it without a
    // null check.
    setSaveTimeoutTimer(new MorvikWaitTimer(this));

    // Keeps the QML engine from deleting these two objects when a script drops its last reference
    // to them.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(_vehicleSensors, QQmlEngine::CppOwnership);
    qmlRegisterUncreatableType<MorvikPosSensor>("Vantora.MorvikVehicleSettingController", 1, 0, "MorvikPosSensor",
                                                QStringLiteral("Reference only"));
    qmlRegisterUncreatableType<MorvikVehicleSettingController>("Vantora.MorvikVehicleSettingController", 1, 0,
                                                               "MorvikVehicleSettingController", QStringLiteral("Reference only"));
}

MorvikVehicleSettingController::~MorvikVehicleSettingController()
{
    _disconnectPendingWrites();
}

void MorvikVehicleSettingController::setToolbox(VntToolbox* toolbox)
{
    _toolbox = toolbox;
    if (!_calibrationResultTimer) {
        // Runs for the controller's whole life: it decides a calibration's
        // outcome once the vehicle has left its calibrating state.
        _calibrationResultTimer = new QTimer(this);
        connect(_calibrationResultTimer, &QTimer::timeout, this, &MorvikVehicleSettingController::calibrtionSuccessTimerCall);
        _calibrationResultTimer->start(calibrationPollMsecs);
    }
    if (MultiVehicleManager* manager = toolbox ? toolbox->multiVehicleManager() : nullptr) {
        connect(manager, &MultiVehicleManager::activeVehicleAvailableChanged, this,
                &MorvikVehicleSettingController::activeVehicleAvailableChanged);
    }
    // A controller already set through setFirmwareUpdateController is kept.
    if (!_firmwareUpdateController) {
        _firmwareUpdateController = new MorvikFirmwareUpdateController(this);
        emit firmwareUpdateControllerChanged();
    }
}

// Null is an ordinary result, given while there is no toolbox, manager or active vehicle. Callers
// test for it each time and do not store the pointer, since the active vehicle can change between
// calls.
Vehicle* MorvikVehicleSettingController::_activeVehicle() const
{
    MultiVehicleManager* manager = _toolbox ? _toolbox->multiVehicleManager() : nullptr;
    return manager ? manager->activeVehicle() : nullptr;
}

Vehicle* MorvikVehicleSettingController::_readyVehicle() const
{
    Vehicle* vehicle = _activeVehicle();
    return vehicle && vehicle->parameterManager() && vehicle->parameterManager()->parametersReady() ? vehicle : nullptr;
}

Fact* MorvikVehicleSettingController::_fact(const QString& name) const
{
    Vehicle* vehicle = _activeVehicle();
    ParameterManager* parameters = vehicle ? vehicle->parameterManager() : nullptr;
    // Existence is checked first, so a firmware without this parameter gives null, which the
    // callers treat as a value to skip.
    if (!parameters || !parameters->parameterExists(kDefaultComponent, name)) {
        return nullptr;
    }
    return parameters->getParameter(kDefaultComponent, name);
}

void MorvikVehicleSettingController::activeVehicleAvailableChanged(bool available)
{
    Vehicle* vehicle = _activeVehicle();
    // The offline editing vehicle is never connected, so it feeds no signals into this controller.
    if (!vehicle || vehicle->isOfflineEditingVehicle()) {
        return;
    }
    if (available) {
        // Availability can be signalled more than once for the same vehicle. The unique
        // connections keep each slot at one call per signal.
        connect(vehicle, &Vehicle::mainBatteryValueChanged, this, &MorvikVehicleSettingController::mainBatteryValueChanged,
                Qt::UniqueConnection);
        connect(vehicle->parameterManager(), &ParameterManager::parametersReadyChanged, this,
                &MorvikVehicleSettingController::parametersReadyChanged, Qt::UniqueConnection);
        connect(vehicle, &Vehicle::calibrationCmdACKChanged, this, &MorvikVehicleSettingController::calibrationProgressChanged,
                Qt::UniqueConnection);
        connect(vehicle, &Vehicle::imuFlagsUpdated, this, &MorvikVehicleSettingController::imuFlagsChanged, Qt::UniqueConnection);
        connect(vehicle, &Vehicle::mavlinkMessageReceived, this, &MorvikVehicleSettingController::mavlinkMessageReceived,
                Qt::UniqueConnection);
    } else {
        disconnect(vehicle->parameterManager(), &ParameterManager::parametersReadyChanged, this,
                   &MorvikVehicleSettingController::parametersReadyChanged);
        disconnect(vehicle, &Vehicle::calibrationCmdACKChanged, this, &MorvikVehicleSettingController::calibrationProgressChanged);
        disconnect(vehicle, &Vehicle::mavlinkMessageReceived, this, &MorvikVehicleSettingController::mavlinkMessageReceived);
        // The listed sensors belong to the vehicle that is going away. The index returns to 0 with
        // them, so it does not keep pointing at a deleted entry.
        _vehicleSensors->clearAndDeleteContents();
        emit vehicleSensorsChanged();
        _vehicleSensorIndex = 0;
        emit vehicleSensorIndexChanged();
    }
}

// ---------------------------------------------------------------------------
// Reading

void MorvikVehicleSettingController::_loadValue(int index)
{
    const QString& name = MorvikVehicleParameterList::names()[index];
    Fact* fact = _fact(name);
    // A parameter the vehicle lacks reads as 0 in both lists, so a value left from another vehicle
    // does not linger.
    if (!fact) {
        _paramsToSet[index] = 0;
        _paramsCur[index]   = 0;
        return;
    }
    const double value  = fact->rawValue().toDouble();
    // Setting both lists to the same value leaves no difference to save, which also discards an
    // unsaved edit at this position.
    _paramsToSet[index] = value;
    _paramsCur[index]   = value;
    // These three parameters drive further state: the airframe, the yaw direction flag and the
    // battery settings are worked out from their values while loading.
    if (name == QLatin1String("AC_UAVType")) {
        _airframeFromType(value);
    } else if (name == QLatin1String("AC_Yaw_b")) {
        _reversedFromYawGain(value);
    } else if (name == QLatin1String("Bat_STVoltage")) {
        _batteryFromStorageVoltage(value);
    }
}

void MorvikVehicleSettingController::_loadAll()
{
    for (int i = 0; i < MorvikVehicleParameterList::names().size(); ++i) {
        _loadValue(i);
    }
}

void MorvikVehicleSettingController::_deriveSensitivities()
{
    get_PR_sense_from_parameters();
    get_Yaw_sense_from_parameters();
    get_Height_sense_from_parameters();
    get_PR_feedback_sense_from_parameters();
}

// Copies the values held in the facts into both lists, so edits not yet saved are lost. Without a
// vehicle whose parameters are ready it returns silently, and the page gets no status signal.
void MorvikVehicleSettingController::readAllParameters(bool say)
{
    if (!_readyVehicle()) {
        return;
    }
    _deriveSensitivities();
    _loadAll();
    emit paramsCurChanged();
    emit paramsToSetChanged();
    if (say) {
        audioOutputSay(tr("parameters read success"));
    }
    emit parametersStatusChanged(0, 1);
}

void MorvikVehicleSettingController::parametersReadyChanged(bool ready)
{
    Vehicle* vehicle = ready ? _readyVehicle() : nullptr;
    if (!vehicle) {
        return;
    }
    // Applies the masks the vehicle already holds, so the calibrated flags are right at once and
    // need not wait for the next imuFlagsUpdated.
    imuFlagsChanged(vehicle->imuCflags(), vehicle->imuAflags());
    _deriveSensitivities();
    _loadAll();
    _showFenceNotice();
    emit paramsCurChanged();
    emit paramsToSetChanged();
    emit paramsReadyChanged(true);
}

void MorvikVehicleSettingController::_showFenceNotice()
{
    Fact* enable = _fact(QStringLiteral("FENCE_ENABLE"));
    // Only the lowest bit counts: a value of 3 shows the notice, a value of 2 does not.
    if (!enable || !(enable->rawValue().toInt() & 1)) {
        return;
    }
    Fact* altitude = _fact(QStringLiteral("FENCE_ALT_MAX"));
    Fact* radius   = _fact(QStringLiteral("FENCE_RADIUS"));
    // Minus one marks a missing parameter. The notice needs both limits, so if either is absent
    // nothing is shown or spoken.
    const double maxHeight = altitude ? altitude->rawValue().toDouble() : -1;
    const double maxRadius = radius ? radius->rawValue().toDouble() : -1;
    if (maxHeight > -1 && maxRadius > -1) {
        const QString notice = tr("Simple fence enable, max height: %1 meter, radius: %2 meter").arg(maxHeight).arg(maxRadius);
        if (vntApp()) {
            vntApp()->showIndicatorMessage(fenceNoticeMsecs, notice);
        }
        audioOutputSay(notice);
    }
}

// ---------------------------------------------------------------------------
// Saving

void MorvikVehicleSettingController::_disconnectPendingWrites()
{
    for (size_t i = 0; i < _pendingFact.size(); ++i) {
        // The QPointer turns null when its fact is destroyed, for example along with its vehicle,
        // so only facts that still exist are disconnected.
        if (_pendingFact[i]) {
            disconnect(_pendingFact[i], &Fact::vehicleUpdated, this, &MorvikVehicleSettingController::waitParamWriteSignal);
        }
        _pendingFact[i] = nullptr;
        _pendingWrite[i] = false;
    }
}

void MorvikVehicleSettingController::saveAllParameters()
{
    if (!_activeVehicle()) {
        return;
    }
    // A save still waiting is superseded: its confirmations and its time-out
    // must not decide this one.
    _saveTimeout->stop();
    _disconnectPendingWrites();
    _saveFailed = false;

    int writes = 0;
    const QStringList& names = MorvikVehicleParameterList::names();
    for (int i = 0; i < names.size(); ++i) {
        Fact* fact = _fact(names[i]);
        // Skips positions without a parameter and those whose wanted value already matches the
        // vehicle's, so an unchanged value costs no write and no waiting time.
        if (!fact || fuzzyEqual(_paramsToSet[i], _paramsCur[i])) {
            continue;
        }
        const size_t slot = static_cast<size_t>(i);
        connect(fact, &Fact::vehicleUpdated, this, &MorvikVehicleSettingController::waitParamWriteSignal, Qt::UniqueConnection);
        _pendingWrite[slot] = true;
        _pendingFact[slot]  = fact;
        ++writes;
        fact->forceSetRawValue(_paramsToSet[i]);
        // Read back after the write because the fact may have converted the number to its own
        // type; comparing with the raw entry of _paramsToSet could reject a correct confirmation.
        _expectedValue[slot] = fact->rawValue();
    }

    if (writes > 0) {
        // The wait grows with the number of writes up to the cap: one write gives 2000 ms, two
        // give 4000 ms, and three would give 6000 ms but are held to 5000 ms.
        _saveTimeout->start(std::min(writes * saveTimeoutPerWriteMsecs, saveTimeoutCapMsecs));
        qCDebug(MorvikVehicleSettingControllerLog) << "Saving" << writes << "parameters, waiting" << _saveTimeout->interval() << "ms";
    } else {
        // Nothing differed, so no timer runs and the page learns immediately that there was
        // nothing to save.
        emit parametersStatusChanged(1, 2);
    }
}

void MorvikVehicleSettingController::waitParamWriteSignal()
{
    // The slot serves every written fact, so the sender tells which one answered and its name
    // leads back to the position. It is meant to be called through the signal, since a direct call
    // has no sender.
    auto* fact = qobject_cast<Fact*>(sender());
    const int index = fact ? MorvikVehicleParameterList::indexOf(fact->name()) : -1;
    if (index >= 0) {
        const size_t slot = static_cast<size_t>(index);
        if (!sameParameterValue(fact->rawValue(), _expectedValue[slot])) {
            // Another value than the one written (a refused or clamped write,
            // or an answer to an older request): still not confirmed.
            qCDebug(MorvikVehicleSettingControllerLog) << "Unconfirmed value for" << fact->name() << fact->rawValue()
                                                       << "wanted" << _expectedValue[slot];
            return;
        }
        _pendingWrite[slot] = false;
        _pendingFact[slot]  = nullptr;
        disconnect(fact, &Fact::vehicleUpdated, this, &MorvikVehicleSettingController::waitParamWriteSignal);
        // The position now compares equal, so the next save leaves it out.
        _paramsCur[index] = _paramsToSet[index];
        // The airframe and yaw direction shown follow the confirmed value, not the one merely
        // requested.
        if (fact->name() == QLatin1String("AC_UAVType")) {
            _airframeFromType(fact->rawValue().toDouble());
        } else if (fact->name() == QLatin1String("AC_Yaw_b")) {
            _reversedFromYawGain(fact->rawValue().toDouble());
        }
    }
    emit paramsCurChanged();
    emit paramsToSetChanged();

    // Each confirmation updates the lists at once, but success is reported only when the last
    // pending flag has cleared.
    if (std::any_of(_pendingWrite.begin(), _pendingWrite.end(), [](bool pending) { return pending; })) {
        return;
    }
    // Stopped before success is announced, so the time-out cannot fire for a finished save.
    _saveTimeout->stop();
    audioOutputSay(tr("parameters save success"));
    emit parametersStatusChanged(1, 1);
    _deriveSensitivities();
}

void MorvikVehicleSettingController::waitParamTimeOut()
{
    bool failed = false;
    for (size_t i = 0; i < _pendingWrite.size(); ++i) {
        // A flag whose fact is gone does not count as a failure, since that parameter vanished
        // with its vehicle.
        if (_pendingWrite[i] && _pendingFact[i]) {
            failed = true;
        }
    }
    // Clears the flags and facts, so it has to follow the loop that reads them. Unconfirmed
    // positions keep their old _paramsCur and still differ, which makes the next save write them
    // again.
    _disconnectPendingWrites();
    // Without the vehicle the save started on there is nobody to report to.
    if (failed && _activeVehicle()) {
        const QString text = tr("parameters save failed");
        if (vntApp()) {
            vntApp()->showAppMessage(text);
        }
        audioOutputSay(text);
        emit parametersStatusChanged(1, 0);
    }
}

// ---------------------------------------------------------------------------
// Parameters for the pages

Fact* MorvikVehicleSettingController::getParameterFact(int componentId, QString name, bool /*reportMissing*/)
{
    Vehicle* vehicle = _activeVehicle();
    ParameterManager* parameters = vehicle ? vehicle->parameterManager() : nullptr;
    if (!parameters || !parameters->parameterExists(componentId, name)) {
        return nullptr;
    }
    Fact* fact = parameters->getParameter(componentId, name);
    // An object without a parent that an invokable returns to QML would pass to the script engine,
    // which may garbage-collect it. The fact has to outlive the page, so ownership is pinned to
    // C++.
    QQmlEngine::setObjectOwnership(fact, QQmlEngine::CppOwnership);
    return fact;
}

Fact* MorvikVehicleSettingController::getParameterFact(int componentId, QString name)
{
    return getParameterFact(componentId, name, true);
}

void MorvikVehicleSettingController::refreshParameter(QString name)
{
    Vehicle* vehicle = _activeVehicle();
    // An unknown name is ignored without any signal, so the caller cannot tell from this call that
    // nothing was requested.
    if (vehicle && vehicle->parameterManager()->parameterExists(kDefaultComponent, name)) {
        vehicle->parameterManager()->refreshParameter(kDefaultComponent, name);
    }
}

void MorvikVehicleSettingController::audioOutputSay(QString str)
{
    if (_activeVehicle() && _toolbox && _toolbox->audioOutput()) {
        _toolbox->audioOutput()->say(str.toLower());
    }
}

void MorvikVehicleSettingController::setParamsCur(const QList<double>& values)
{
    // A list of another length is dropped without notice, because its entries could no longer be
    // matched to the parameter names by position.
    if (_paramsCur != values && values.size() == _paramsCur.size()) {
        _paramsCur = values;
        emit paramsCurChanged();
    }
}

// Changes the wanted values only; nothing reaches the vehicle until saveAllParameters compares
// them with _paramsCur.
void MorvikVehicleSettingController::setParamsToSet(const QList<double>& values)
{
    if (_paramsToSet != values && values.size() == _paramsToSet.size()) {
        _paramsToSet = values;
        emit paramsToSetChanged();
    }
}

// Emits nothing, so that several values can be set in a row; the caller has to emit
// paramsToSetChanged afterwards. Unknown names are ignored.
void MorvikVehicleSettingController::_setToSet(const QString& name, double value)
{
    const int index = MorvikVehicleParameterList::indexOf(name);
    if (index >= 0) {
        _paramsToSet[index] = value;
    }
}

void MorvikVehicleSettingController::setSaveTimeoutTimer(MorvikWaitTimer* timer)
{
    if (!timer || timer == _saveTimeout) {
        return;
    }
    // Deleting the old timer also removes its connection and any time-out still running. Replace
    // it only while no save is waiting, or that save can end by confirmation but no longer by
    // time-out.
    delete _saveTimeout;
    _saveTimeout = timer;
    _saveTimeout->setParent(this);
    connect(_saveTimeout, &MorvikWaitTimer::timeout, this, &MorvikVehicleSettingController::waitParamTimeOut);
}

// Neither deletes the previous controller nor takes ownership of the new one. The one created in
// setToolbox is a child of this object and lives as long as it does, even after being replaced.
void MorvikVehicleSettingController::setFirmwareUpdateController(MorvikFirmwareUpdateController* controller)
{
    if (_firmwareUpdateController != controller) {
        _firmwareUpdateController = controller;
        emit firmwareUpdateControllerChanged();
    }
}
