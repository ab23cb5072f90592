/*
 * Copies a vehicle's tuning parameters into members for a settings page and writes edited sections
 * back with confirmation. The constructor fills the members, and the page then changes them
 * through setters that touch nothing on the vehicle. saveParameter() sends one section through
 * _write(), which records each parameter sent in _watched, _watchedFacts and _expected. From there
 * _writeConfirmed() empties these containers one echo at a time, or _saveTimeout() gives up the
 * rest, and both end by enabling the save buttons. The three containers must change together,
 * since _watched and _watchedFacts are matched by index.
 */
#include "MorvikTuningComponentController.h"

#include "AppSettings.h"
#include "AudioOutput.h"
#include "BatteryChemistryTables.h"
#include "Fact.h"
#include "MorvikTuningFormulas.h"
#include "ParameterManager.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

#include <algorithm>
#include <cmath>

VNT_LOGGING_CATEGORY(MorvikTuningComponentControllerLog, "MorvikTuningComponentControllerLog")

namespace {

constexpr int    kTuningDefaultComponent = -1;
// Cells of a battery from its storage voltage: the station's nominal cell.
constexpr double kTuningCellVoltage     = 3.85;
// How close a gain must be to the formula's to follow a sensitivity.
constexpr double kTuningFollowTolerance        = 0.01;

// Whether the echoed value is the written one, in the precision the
// parameter travels in (a float).
bool tuningSameValue(const QVariant& echoed, const QVariant& written)
{
    if (echoed == written) {
        return true;
    }
    bool okA = false;
    bool okB = false;
    const double a = echoed.toDouble(&okA);
    const double b = written.toDouble(&okB);
    if (!okA || !okB) {
        return false;
    }
    // A double 0.1 and its float echo 0.10000000149 agree after the cast to float. The second test
    // allows for rounding: the permitted gap is 1e-6 up to a magnitude of 1 and grows with the
    // value beyond it, so it is 0.001 for 1000. NaN fails both tests.
    return static_cast<float>(a) == static_cast<float>(b) || std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(b));
}

bool tuningGainFollows(double value, double formula)
{
    return std::fabs(value - formula) <= kTuningFollowTolerance;
}

} // namespace

// Fills the members before the page can bind to them, so the signals emitted on the way have no
// page listening. Later parameter changes on the vehicle do not reach the loaded members by
// themselves; the arming flag is the exception, as it has its own connection.
MorvikTuningComponentController::MorvikTuningComponentController(QObject* parent)
    : FactPanelController(parent)
{
    // One expiry per save: a repeating timer would go on firing, because _saveTimeout() does not
    // stop it.
    _saveTimer.setSingleShot(true);
    _saveTimer.setTimerType(Qt::PreciseTimer);
    connect(&_saveTimer, &QTimer::timeout, this, &MorvikTuningComponentController::_saveTimeout);

    get_batteryType();

    _load(QStringLiteral("Bat_VoltMKp"), _voltageDivider);
    _load(QStringLiteral("Bat_CurrentMKp"), _currentDivider);
    if (Fact* storage = _fact(QStringLiteral("Bat_STVoltage"))) {
        // Adding 0.5 before the cast rounds to the nearest whole cell, as in get_batteryType():
        // 15.2 / 3.85 = 3.95 would otherwise be cut down to 3 cells instead of 4.
        _batteryCells = static_cast<int>(storage->rawValue().toDouble() / kTuningCellVoltage + 0.5);
    }
    _load(QStringLiteral("Init_CalibESC_T"), _escCalibrateTime);
    _load(QStringLiteral("AC_STThr"), _startThrottle);
    _load(QStringLiteral("AC_FullThrR"), _fullThrottleRatio);
    _load(QStringLiteral("AC_NonlinF"), _escNonLinearRatio);
    if (Fact* arming = _fact(QStringLiteral("Init_CalibESC"))) {
        _escCalibrateArmed = arming->rawValue().toInt() == escCalibrationArmed;
        connect(arming, &Fact::vehicleUpdated, this, &MorvikTuningComponentController::escCalibrateStatusChangedSlot);
    }
    _load(QStringLiteral("Sf_AlarmVolt"), _alarmVoltage);
    _load(QStringLiteral("Sf_FcRTLVolt"), _returnVoltage);
    _load(QStringLiteral("Sf_FcLandVolt"), _landVoltage);
    _load(QStringLiteral("Sf_GbRtHRange"), _returnRange);
    _load(QStringLiteral("Sf_GbRtHeight"), _returnHeight);
    _load(QStringLiteral("Sf_RtSpeed"), _returnSpeed);
    _load(QStringLiteral("PC_LandVel"), _returnVelLast);
    _load(QStringLiteral("PC_maxAccXY"), _pcMaxAccXY);
    _load(QStringLiteral("PC_maxVelXY"), _pcMaxVelXY);
    _load(QStringLiteral("PC_maxVelUp"), _pcMaxVelUp);
    _load(QStringLiteral("PC_maxVelDn"), _pcMaxVelDn);
    _load(QStringLiteral("AC_Pitch_b"), _acPitchB);
    _load(QStringLiteral("AC_Roll_b"), _acRollB);
    _load(QStringLiteral("AC_Yaw_b"), _acYawB);
    _load(QStringLiteral("AC_T"), _acT);
    _load(QStringLiteral("AC_maxLean"), _acMaxLeanAngle);
    _load(QStringLiteral("AC_Beta"), _acBeta);

    get_PR_sense_from_parameters();
    get_Yaw_sense_from_parameters();
    get_Height_sense_from_parameters();
    get_PR_feedback_sense_from_parameters();

    VntApplication* app = vntApp();
    SettingsManager* settings = app && app->toolbox() ? app->toolbox()->settingsManager() : nullptr;
    if (settings && settings->appSettings()) {
        _languageSetting = settings->appSettings()->language();
        if (_languageSetting) {
            _languageID = _languageSetting->rawValue().toInt();
            connect(_languageSetting, &Fact::rawValueChanged, this, [this]() { langID(true); });
        }
    }

    // This entry goes first so that list positions equal _batteryType: 0 for no chemistry, k + 1
    // for the table at index k.
    _batteryTypeList.append(tr("None"));
    for (BatteryChemistryTable table : batteryChemistryTables()) {
        _batteryTypeList.append(table(1).name);
    }

    if (_vehicle) {
        connect(_vehicle, &Vehicle::mainBatteryValueChanged, this, &MorvikTuningComponentController::mainBatteryValueChanged);
    }
}

MorvikTuningComponentController::~MorvikTuningComponentController()
{
    _stopWatching();
}

// ---------------------------------------------------------------------------
// Parameters

bool MorvikTuningComponentController::_has(const QString& name)
{
    Vehicle* vehicle = _vehicle;
    return vehicle && vehicle->parameterManager() && vehicle->parameterManager()->parameterExists(kTuningDefaultComponent, name);
}

Fact* MorvikTuningComponentController::_fact(const QString& name, bool reportMissing)
{
    if (!_has(name)) {
        // The offline-editing vehicle has no parameters to miss.
        if (reportMissing && _vehicle && !_vehicle->isOfflineEditingVehicle()) {
            _reportMissingParameter(kTuningDefaultComponent, name);
        }
        return nullptr;
    }
    return _vehicle->parameterManager()->getParameter(kTuningDefaultComponent, name);
}

void MorvikTuningComponentController::_load(const QString& name, double& value)
{
    if (Fact* fact = _fact(name)) {
        value = fact->rawValue().toDouble();
    }
}

void MorvikTuningComponentController::_say(const QString& text)
{
    VntApplication* app = vntApp();
    if (app && app->toolbox() && app->toolbox()->audioOutput()) {
        app->toolbox()->audioOutput()->say(text);
    }
}

void MorvikTuningComponentController::langID(bool /*changed*/)
{
    if (_languageSetting) {
        _languageID = _languageSetting->rawValue().toInt();
    }
    emit languageIDChanged();
}

void MorvikTuningComponentController::mainBatteryValueChanged(double voltage, double current)
{
    _baterryVoltage = voltage;
    _baterryCurrent = current;
    emit baterryVoltageChanged();
    emit baterryCurrentChanged();
}

// ---------------------------------------------------------------------------
// Battery

int MorvikTuningComponentController::get_batteryType()
{
    Fact* storage = _fact(QStringLiteral("Bat_STVoltage"));
    if (storage) {
        const double voltage = storage->rawValue().toDouble();
        _batteryCells = static_cast<int>(voltage / kTuningCellVoltage + 0.5);
        const QList<BatteryChemistryTable>& tables = batteryChemistryTables();
        for (int k = 0; k < tables.size(); ++k) {
            // Dividing by a table's one-cell standard voltage gives a nearly whole number when the
            // battery is of that chemistry. The tables are tried in order and the first match
            // wins.
            const double ratio = voltage / tables[k](1).standardVoltage;
            // For instance 15.2 V against a one-cell voltage of 3.8 V gives 4.0 and matches, while
            // against 3.85 V it gives 3.95, which is 0.05 from a whole number and does not.
            if (std::fabs(ratio - std::round(ratio)) < 0.01) {
                _batteryType = k + 1;
                emit batteryTypeChanged();
                return k;
            }
        }
    }
    _batteryType = 0;
    emit batteryTypeChanged();
    return -1;
}

void MorvikTuningComponentController::caculateDivider()
{
    Fact* divider = _fact(QStringLiteral("Bat_VoltMKp"));
    // The division needs a positive reported voltage, and an entered voltage of 5 or less is
    // ignored. In these cases the divider keeps its value and no signal is sent.
    if (!divider || _vehicleVoltage <= 5 || _baterryVoltage <= 0) {
        return;
    }
    // Scales the vehicle's own divider by entered over reported voltage: 12.6 entered, 12.0
    // reported and a divider of 10 give 10.5. Starting from the parameter rather than from
    // _voltageDivider keeps repeated calls from multiplying the correction. The result reaches the
    // vehicle only with saveParameter(0).
    _voltageDivider = _vehicleVoltage / _baterryVoltage * divider->rawValue().toDouble();
    emit voltageDividerChanged();
}

// ---------------------------------------------------------------------------
// Sensitivities

bool MorvikTuningComponentController::get_PR_sense_from_parameters()
{
    // The order is used by index below: 0 is the sensitivity, 1 to 4 are the pitch gains, 5 to 8
    // the roll gains and 9 to 11 the three PC_ gains.
    const QStringList names = {
        QStringLiteral("AC_maxRPSp"),
        QStringLiteral("AC_Pitch_TD4P1"), QStringLiteral("AC_Pitch_TD4P2"), QStringLiteral("AC_Pitch_TD4P3"), QStringLiteral("AC_Pitch_TD4P4"),
        QStringLiteral("AC_Roll_TD4P1"), QStringLiteral("AC_Roll_TD4P2"), QStringLiteral("AC_Roll_TD4P3"), QStringLiteral("AC_Roll_TD4P4"),
        QStringLiteral("PC_P1"), QStringLiteral("PC_P2"), QStringLiteral("PC_P2VelXY"),
    };
    // The names are checked before any is read, because the lambda below dereferences _fact()
    // without a null test. On this exit the sensitivity is unchanged and no signal is sent.
    if (!_vehicle || _vehicle->isOfflineEditingVehicle() || !_allParametersExists(names)) {
        return false;
    }
    auto value = [this](const QString& name) { return _fact(name)->rawValue().toDouble(); };
    // The member is replaced even if the gains turn out not to follow, so an unsaved edit in the
    // page gives way to the vehicle's value.
    _acPRSense = MorvikTuningFormulas::nearest(value(names[0]));
    emit sensePitchRollChanged();
    const std::array<double, 7> p = MorvikTuningFormulas::rollPitchSense(_acPRSense);
    bool result = true;
    for (int i = 0; i < 4; ++i) {
        // Pitch and roll share one set of four gains: for i = 0, p[0] is compared with names[1]
        // and names[5]. After the first mismatch && skips further reads.
        result = result && tuningGainFollows(value(names[1 + i]), p[static_cast<size_t>(i)]) && tuningGainFollows(value(names[5 + i]), p[static_cast<size_t>(i)]);
    }
    return result && tuningGainFollows(value(names[9]), p[4]) && tuningGainFollows(value(names[10]), p[5]) && tuningGainFollows(value(names[11]), p[6]);
}

bool MorvikTuningComponentController::get_Yaw_sense_from_parameters()
{
    const QStringList names = {
        QStringLiteral("AC_maxYSp"),
        QStringLiteral("AC_Yaw_TD4P1"), QStringLiteral("AC_Yaw_TD4P2"), QStringLiteral("AC_Yaw_TD4P3"), QStringLiteral("AC_Yaw_TD4P4"),
    };
    if (!_vehicle || _vehicle->isOfflineEditingVehicle() || !_allParametersExists(names)) {
        return false;
    }
    auto value = [this](const QString& name) { return _fact(name)->rawValue().toDouble(); };
    _acYawSense = MorvikTuningFormulas::nearest(value(names[0]));
    emit senseYawChanged();
    const std::array<double, 4> p = MorvikTuningFormulas::yawSense(_acYawSense);
    bool result = true;
    for (int i = 0; i < 4; ++i) {
        result = result && tuningGainFollows(value(names[1 + i]), p[static_cast<size_t>(i)]);
    }
    return result;
}

bool MorvikTuningComponentController::get_Height_sense_from_parameters()
{
    // No separate parameter holds the height sensitivity, so the list has gains only and the
    // sensitivity is taken from one of them.
    const QStringList names = {
        QStringLiteral("PC_Z_TD4P1"), QStringLiteral("PC_Z_TD4P2"), QStringLiteral("PC_Z_TD4P3"), QStringLiteral("PC_Z_TD4P4"),
    };
    if (!_vehicle || _vehicle->isOfflineEditingVehicle() || !_allParametersExists(names)) {
        return false;
    }
    auto value = [this](const QString& name) { return _fact(name)->rawValue().toDouble(); };
    // P3 of the altitude formula is the sensitivity itself within its range.
    _senseHeight = MorvikTuningFormulas::nearest(value(names[2]));
    emit senseHeightChanged();
    const std::array<double, 4> p = MorvikTuningFormulas::heightSense(_senseHeight);
    bool result = true;
    for (int i = 0; i < 4; ++i) {
        result = result && tuningGainFollows(value(names[i]), p[static_cast<size_t>(i)]);
    }
    return result;
}

bool MorvikTuningComponentController::get_PR_feedback_sense_from_parameters()
{
    // Pitch gains stand at 0 to 2 and roll gains at 3 to 5, so names[i] and names[3 + i] share
    // p[i]. The feedback is read from the pitch side; roll is merely compared.
    const QStringList names = {
        QStringLiteral("AC_Pitch_P1"), QStringLiteral("AC_Pitch_P2"), QStringLiteral("AC_Pitch_P3"),
        QStringLiteral("AC_Roll_P1"), QStringLiteral("AC_Roll_P2"), QStringLiteral("AC_Roll_P3"),
    };
    if (!_vehicle || _vehicle->isOfflineEditingVehicle() || !_allParametersExists(names)) {
        return false;
    }
    auto value = [this](const QString& name) { return _fact(name)->rawValue().toDouble(); };
    // P3 of the feedback formula is the feedback itself within its range.
    _acPitchRollFeedback = MorvikTuningFormulas::nearest(value(names[2]));
    emit sensePitchRollFeedbackChangd();
    const std::array<double, 3> p = MorvikTuningFormulas::rollPitchFeedback(_acPitchRollFeedback);
    bool result = true;
    for (int i = 0; i < 3; ++i) {
        result = result && tuningGainFollows(value(names[i]), p[static_cast<size_t>(i)]) && tuningGainFollows(value(names[3 + i]), p[static_cast<size_t>(i)]);
    }
    return result;
}

// ---------------------------------------------------------------------------
// Saving

void MorvikTuningComponentController::_write(const QString& name, double value)
{
    Fact* fact = _fact(name);
    // An unchanged value is not sent and so not waited for either: from 10 to 10.0005 nothing
    // happens, from 10 to 10.01 a write follows. NaN needs its own test because its comparison
    // with the tolerance is false and would let it through.
    if (!fact || std::isnan(value) || std::fabs(value - fact->rawValue().toDouble()) <= writeTolerance) {
        return;
    }
    fact->forceSetRawValue(value);
    if (!_watched.contains(name)) {
        _watched.append(name);
        _watchedFacts.append(fact);
    }
    // Read back from the fact rather than taken from value, so the echo is compared with the form
    // the fact itself holds.
    _expected.insert(name, fact->rawValue());
    connect(fact, &Fact::vehicleUpdated, this, &MorvikTuningComponentController::_writeConfirmed, Qt::UniqueConnection);
}

void MorvikTuningComponentController::_stopWatching()
{
    for (const QPointer<Fact>& fact : qAsConst(_watchedFacts)) {
        if (fact) {
            disconnect(fact, &Fact::vehicleUpdated, this, &MorvikTuningComponentController::_writeConfirmed);
        }
    }
    // Goes through names, not facts, as a name outlives a deleted fact. A parameter that exists
    // but was not confirmed is dropped without a report.
    for (const QString& name : qAsConst(_watched)) {
        if (!_has(name)) {
            _reportMissingParameter(kTuningDefaultComponent, name);
        }
    }
    // The loops above need the lists, so they are emptied last. An empty _watched is also how the
    // other methods know that no save is running.
    _watched.clear();
    _watchedFacts.clear();
    _expected.clear();
}

void MorvikTuningComponentController::_setSaveButtonsEnabled(bool enabled)
{
    // Each of the six may be null: the page hands them in one by one, and a destroyed item turns
    // its QPointer into null.
    for (QQuickItem* item : { _batteryDividerButton.data(), _batterySaveButton.data(), _escSaveButton.data(),
                              _returnSaveButton.data(), _senseSaveButton.data(), _flightControlSaveButton.data() }) {
        if (item) {
            item->setEnabled(enabled);
        }
    }
}

void MorvikTuningComponentController::saveParameter(int fun)
{
    // Both battery buttons must be set whichever section is saved; otherwise nothing is written
    // and an earlier save goes on as it was.
    if (!_batteryDividerButton || !_batterySaveButton) {
        qCDebug(MorvikTuningComponentControllerLog) << "_batteryDividerButton null";
        return;
    }
    _saveFunction = fun;
    // Asked before _stopWatching(), which empties the list and would make this false in every
    // case.
    const bool earlierSave = !_watched.isEmpty();
    _stopWatching();
    if (earlierSave) {
        // The forgotten save no longer holds the buttons.
        _saveTimer.stop();
        _setSaveButtonsEnabled(true);
    }

    switch (fun) {
    case 0:
        _write(QStringLiteral("Bat_VoltMKp"), _voltageDivider);
        _write(QStringLiteral("Bat_CurrentMKp"), _currentDivider);
        // The chemistry is written only for a chosen type, 1 up to the number of tables, and at
        // least two cells. Otherwise the two dividers are the whole section.
        if (_batteryType > 0 && _batteryCells > 1 && _has(QStringLiteral("Bat_STVoltage"))
                && _batteryType <= batteryChemistryTables().size()) {
            // Goes back from list position to table index: type 1 is table 0. The table gets the
            // real cell count, so standardVoltage can be compared with the storage voltage of the
            // whole battery.
            const BatteryChemistry record = batteryChemistryTables()[_batteryType - 1](_batteryCells);
            const double storage = _fact(QStringLiteral("Bat_STVoltage"))->rawValue().toDouble();
            // The offsets go along only when the standard voltage differs by more than 0.01;
            // otherwise the vehicle keeps the ones it has, even if they differ from the table's.
            if (std::fabs(record.standardVoltage - storage) > 0.01) {
                _write(QStringLiteral("Bat_STVoltage"), record.standardVoltage);
                for (size_t i = 0; i < record.offsets.size(); ++i) {
                    // These names count from 0, so the first offset goes to Bat_VoltP0; the names
                    // of the gains below start at 1.
                    _write(QStringLiteral("Bat_VoltP%1").arg(i), record.offsets[i]);
                }
            }
        }
        break;
    case 1:
        _write(QStringLiteral("Init_CalibESC_T"), _escCalibrateTime);
        _write(QStringLiteral("AC_STThr"), _startThrottle);
        _write(QStringLiteral("AC_FullThrR"), _fullThrottleRatio);
        _write(QStringLiteral("AC_NonlinF"), _escNonLinearRatio);
        break;
    case 2:
        _write(QStringLiteral("Sf_AlarmVolt"), _alarmVoltage);
        _write(QStringLiteral("Sf_FcRTLVolt"), _returnVoltage);
        _write(QStringLiteral("Sf_FcLandVolt"), _landVoltage);
        _write(QStringLiteral("Sf_GbRtHRange"), _returnRange);
        _write(QStringLiteral("Sf_GbRtHeight"), _returnHeight);
        _write(QStringLiteral("Sf_RtSpeed"), _returnSpeed);
        _write(QStringLiteral("PC_LandVel"), _returnVelLast);
        break;
    case 3: {
        // The gains are worked out here from the sensitivities, so editing a sensitivity needs no
        // further step. rp[0] to rp[3] go to both axes, rp[4] to rp[6] to the PC_ gains.
        const std::array<double, 7> rp = MorvikTuningFormulas::rollPitchSense(_acPRSense);
        _write(QStringLiteral("AC_maxRPSp"), _acPRSense);
        for (int i = 0; i < 4; ++i) {
            _write(QStringLiteral("AC_Pitch_TD4P%1").arg(i + 1), rp[static_cast<size_t>(i)]);
            _write(QStringLiteral("AC_Roll_TD4P%1").arg(i + 1), rp[static_cast<size_t>(i)]);
        }
        _write(QStringLiteral("PC_P1"), rp[4]);
        _write(QStringLiteral("PC_P2"), rp[5]);
        _write(QStringLiteral("PC_P2VelXY"), rp[6]);
        const std::array<double, 4> yaw = MorvikTuningFormulas::yawSense(_acYawSense);
        _write(QStringLiteral("AC_maxYSp"), _acYawSense);
        for (int i = 0; i < 4; ++i) {
            _write(QStringLiteral("AC_Yaw_TD4P%1").arg(i + 1), yaw[static_cast<size_t>(i)]);
        }
        // The height sensitivity is not written as such; get_Height_sense_from_parameters()
        // recovers it from PC_Z_TD4P3.
        const std::array<double, 4> height = MorvikTuningFormulas::heightSense(_senseHeight);
        for (int i = 0; i < 4; ++i) {
            _write(QStringLiteral("PC_Z_TD4P%1").arg(i + 1), height[static_cast<size_t>(i)]);
        }
        _write(QStringLiteral("PC_maxAccXY"), _pcMaxAccXY);
        _write(QStringLiteral("PC_maxVelXY"), _pcMaxVelXY);
        // One page value sets two limits, here and in the pairs below. The Auto ones are not
        // loaded, so a different value on the vehicle is replaced by the page's.
        _write(QStringLiteral("PC_maxAutoVelXY"), _pcMaxVelXY);
        _write(QStringLiteral("PC_maxVelUp"), _pcMaxVelUp);
        _write(QStringLiteral("PC_maxAutoVelUp"), _pcMaxVelUp);
        _write(QStringLiteral("PC_maxVelDn"), _pcMaxVelDn);
        _write(QStringLiteral("PC_maxAutoVelDn"), _pcMaxVelDn);
        break;
    }
    case 4: {
        _write(QStringLiteral("AC_Pitch_b"), _acPitchB);
        _write(QStringLiteral("AC_Roll_b"), _acRollB);
        _write(QStringLiteral("AC_Yaw_b"), _acYawB);
        _write(QStringLiteral("AC_T"), _acT);
        _write(QStringLiteral("AC_maxLean"), _acMaxLeanAngle);
        _write(QStringLiteral("AC_Beta"), _acBeta);
        const std::array<double, 3> feedback = MorvikTuningFormulas::rollPitchFeedback(_acPitchRollFeedback);
        for (int i = 0; i < 3; ++i) {
            _write(QStringLiteral("AC_Pitch_P%1").arg(i + 1), feedback[static_cast<size_t>(i)]);
            _write(QStringLiteral("AC_Roll_P%1").arg(i + 1), feedback[static_cast<size_t>(i)]);
        }
        break;
    }
    default:
        break;
    }

    const int writes = _watched.size();
    qCDebug(MorvikTuningComponentControllerLog) << "_parameterWriteCntRequest:" << writes;
    // With nothing sent there is no echo to wait for, so the buttons stay enabled and no outcome
    // is spoken.
    if (writes == 0) {
        return;
    }
    _setSaveButtonsEnabled(false);
    // Four writes ask for 600 ms and get the minimum of 1000, ten get 1500, and the 28 of a full
    // section 3 ask for 4200 and get 2500. The timer covers the save as a whole and is not
    // restarted by single echoes.
    _saveTimer.start(std::min(std::max(saveWaitPerWriteMsecs * writes, saveWaitMinMsecs), saveWaitMaxMsecs));
}

void MorvikTuningComponentController::_writeConfirmed()
{
    // sender() is the fact only while its signal is being handled; in a plain call it is null and
    // the method does nothing.
    auto* fact = qobject_cast<Fact*>(sender());
    if (!fact || !_watched.contains(fact->name())) {
        return;
    }
    // After a mismatch the fact stays watched, so a later right echo can still confirm it;
    // otherwise the timer ends the wait.
    if (!tuningSameValue(fact->rawValue(), _expected.value(fact->name()))) {
        // Another value than the one written: refused, clamped or an older answer.
        qCDebug(MorvikTuningComponentControllerLog) << "Unconfirmed" << fact->name() << fact->rawValue();
        return;
    }
    disconnect(fact, &Fact::vehicleUpdated, this, &MorvikTuningComponentController::_writeConfirmed);
    // The index is taken before either removal, as it must address the same pair in both lists.
    const int index = _watched.indexOf(fact->name());
    _watched.removeAt(index);
    _watchedFacts.removeAt(index);
    _expected.remove(fact->name());
    if (_watched.isEmpty()) {
        _say(tr("parameter save success"));
        _saveTimer.stop();
        _setSaveButtonsEnabled(true);
    }
}

void MorvikTuningComponentController::_saveTimeout()
{
    if (_watched.isEmpty()) {
        return;
    }
    // Values already confirmed stay on the vehicle; only the waiting is given up, and nothing is
    // written back.
    _say(tr("parameter save failed"));
    _stopWatching();
    _setSaveButtonsEnabled(true);
}

// ---------------------------------------------------------------------------
// ESC calibration

void MorvikTuningComponentController::escCalibrate()
{
    Fact* arming = _fact(QStringLiteral("Init_CalibESC"));
    Fact* time   = _fact(QStringLiteral("Init_CalibESC_T"));
    // Both parameters must exist, or neither is written. The time goes first so that arming does
    // not precede the time it belongs to. These writes bypass _write(): there is no tolerance
    // check, no watch and no effect on the save buttons.
    if (arming && time) {
        time->forceSetRawValue(_escCalibrateTime);
        arming->forceSetRawValue(escCalibrationArmed);
    }
}

void MorvikTuningComponentController::escCalibCancel()
{
    Fact* arming = _fact(QStringLiteral("Init_CalibESC"));
    if (arming && _fact(QStringLiteral("Init_CalibESC_T"))) {
        arming->forceSetRawValue(0);
    }
}

void MorvikTuningComponentController::escCalibrateStatusChangedSlot()
{
    // A missing parameter counts as not armed and is not reported, since this slot can run at each
    // update.
    Fact* arming = _fact(QStringLiteral("Init_CalibESC"), false);
    _escCalibrateArmed = arming && arming->rawValue().toInt() == escCalibrationArmed;
    // What is spoken follows the parameter's value, not the button that was pressed;
    // escCalibrate() and escCalibCancel() leave the flag alone.
    if (_escCalibrateArmed) {
        _say(tr("Tips:the ESC will be calibrated at the next power on. Please remove the propellers first."));
    } else {
        _say(tr("ESC calibration canceled."));
    }
}

// ---------------------------------------------------------------------------
// Plain properties

#define VNT_TUNING_ITEM_SETTER(setter, member, signal) \
    void MorvikTuningComponentController::setter(QQuickItem* item) \
    {                                                              \
        if (member != item) {                                      \
            member = item;                                         \
            emit signal();                                         \
        }                                                          \
    }

// Items signal only when the pointer changes, unlike the number setters below. The controller does
// not own them, and null is accepted, which takes a button out of _setSaveButtonsEnabled().
VNT_TUNING_ITEM_SETTER(setBatteryDividerButton, _batteryDividerButton, batteryDividerButtonChanged)
VNT_TUNING_ITEM_SETTER(setBatterySaveButton, _batterySaveButton, batterySaveButtonChanged)
VNT_TUNING_ITEM_SETTER(setEscCalibrateStatusLog, _escCalibrateStatusLog, escCalibrateStatusLogChanged)
VNT_TUNING_ITEM_SETTER(setEscCalibrateButton, _escCalibrateButton, escCalibrateButtonChanged)
VNT_TUNING_ITEM_SETTER(setEscCalibrateCancelButton, _escCalibrateCancelButton, escCalibrateCancelButtonChanged)
VNT_TUNING_ITEM_SETTER(setEscSaveButton, _escSaveButton, escSaveButtonChanged)
VNT_TUNING_ITEM_SETTER(setReturnSaveButton, _returnSaveButton, returnSaveButtonChanged)
VNT_TUNING_ITEM_SETTER(setSenseSaveButton, _senseSaveButton, senseSaveButtonChanged)
VNT_TUNING_ITEM_SETTER(setFlightControlSaveButton, _flightControlSaveButton, flightControlSaveButtonChanged)

// Number setters store and signal every time: the page re-reads its fields on the signal.
#define VNT_TUNING_SETTER(setter, type, member, signal) \
    void MorvikTuningComponentController::setter(type value) \
    {                                                        \
        member = value;                                      \
        emit signal();                                       \
    }

VNT_TUNING_SETTER(setBatteryType, int, _batteryType, batteryTypeChanged)
VNT_TUNING_SETTER(setBatteryCells, int, _batteryCells, batteryCellsChanged)
VNT_TUNING_SETTER(setVehicleVoltage, double, _vehicleVoltage, vehicleVoltageChanged)
VNT_TUNING_SETTER(setVehicleCurrent, double, _vehicleCurrent, vehicleCurrentChanged)
VNT_TUNING_SETTER(setVoltageDivider, double, _voltageDivider, voltageDividerChanged)
VNT_TUNING_SETTER(setCurrentDivider, double, _currentDivider, currentDividerChanged)
VNT_TUNING_SETTER(setEscCalibrateTime, double, _escCalibrateTime, escCalibrateTimeChanged)
VNT_TUNING_SETTER(setStartThrottle, double, _startThrottle, startThrottleChanged)
VNT_TUNING_SETTER(setFullThrottleRatio, double, _fullThrottleRatio, fullThrottleRatioChanged)
VNT_TUNING_SETTER(setEscNonLinearRatio, double, _escNonLinearRatio, escNonLinearRatioChanged)
VNT_TUNING_SETTER(setAc_roll_b, double, _acRollB, acRollbChanged)
VNT_TUNING_SETTER(setAc_Pitch_b, double, _acPitchB, acPitchbChanged)
VNT_TUNING_SETTER(setAc_Yaw_b, double, _acYawB, acYawbChanged)
VNT_TUNING_SETTER(setAc_T, double, _acT, acTChanged)
VNT_TUNING_SETTER(setAcPRSense, double, _acPRSense, sensePitchRollChanged)
VNT_TUNING_SETTER(setAcYawSense, double, _acYawSense, senseYawChanged)
VNT_TUNING_SETTER(setSenseHeight, double, _senseHeight, senseHeightChanged)
VNT_TUNING_SETTER(setAcMaxLeanAngle, double, _acMaxLeanAngle, maxLeanAngleChanged)
VNT_TUNING_SETTER(setAcBeta, double, _acBeta, acBetaChanged)
VNT_TUNING_SETTER(setAcPitchRollFeedback, double, _acPitchRollFeedback, sensePitchRollFeedbackChangd)
VNT_TUNING_SETTER(setPcMaxAccXY, double, _pcMaxAccXY, pcMaxAccXYChanged)
VNT_TUNING_SETTER(setPcMaxVelXY, double, _pcMaxVelXY, pcMaxVelXYChanged)
VNT_TUNING_SETTER(setPcMaxVelUp, double, _pcMaxVelUp, pcMaxVelUpChanged)
VNT_TUNING_SETTER(setPcMaxVelDn, double, _pcMaxVelDn, pcMaxVelDnChanged)
VNT_TUNING_SETTER(setAlarmVoltage, double, _alarmVoltage, alarmVoltageChangd)
VNT_TUNING_SETTER(setLandVoltage, double, _landVoltage, landVoltageChangd)
VNT_TUNING_SETTER(setReturnVoltage, double, _returnVoltage, returnVoltageChangd)
VNT_TUNING_SETTER(setReturnSpeed, double, _returnSpeed, returnSpeedChangd)
VNT_TUNING_SETTER(setReturnRange, double, _returnRange, returnRangeChangd)
VNT_TUNING_SETTER(setReturnHeight, double, _returnHeight, returnHeightChangd)
VNT_TUNING_SETTER(setReturnVelLast, double, _returnVelLast, returnVelLastChangd)
