/*
 * Turns the vehicle's parameters and live RC channels into page state, and page edits back into
 * parameter writes. The constructor reads the two bit masks once to seed the lists and the overall
 * choice, and only then connects the slots that react to later changes. Channel updates drive the
 * active position and the option switches. Mask edits take two paths: the overall choice rewrites
 * both masks whole through a signal, while single-mode edits change one bit through a shared
 * helper.
 */
#include "APMFlightModesComponentController.h"

#include "Fact.h"
#include "ParameterManager.h"

namespace {

// The highest PWM value of switch positions 1 to 5; above the last is 6.
constexpr int positionCeilings[] = { 1230, 1360, 1490, 1620, 1749 };

// The list is filled to its full length because later code assigns by index, which needs the
// elements to exist already.
QVariantList falseList(int count)
{
    QVariantList list;
    for (int i = 0; i < count; i++) {
        list.append(false);
    }
    return list;
}

} // namespace

APMFlightModesComponentController::APMFlightModesComponentController(QObject* parent)
    : FactPanelController(parent)
{
    // With reporting off, a vehicle without these parameters is accepted. Both facts must be found
    // for the simple modes to count as supported, and the other methods still test each pointer
    // for null.
    _simpleModeFact      = getParameterFact(-1, QStringLiteral("SIMPLE"), false /* reportMissing */);
    _superSimpleModeFact = getParameterFact(-1, QStringLiteral("SUPER_SIMPLE"), false /* reportMissing */);
    _simpleModesSupported = _simpleModeFact && _superSimpleModeFact;

    // QML reaches SimpleModeValues through the type the ArduPilot firmware
    // plugin registers under this class's own name in "Vantora.Controllers".

    const bool rover = parameterExists(-1, QStringLiteral("MODE1"));
    // The presence of MODE1 alone picks the naming scheme, for both the mode parameters and the
    // channel parameter.
    _modeParamPrefix  = rover ? QStringLiteral("MODE") : QStringLiteral("FLTMODE");
    _modeChannelParam = rover ? QStringLiteral("MODE_CH") : QStringLiteral("FLTMODE_CH");

    _simpleModeNames = QStringList{ tr("Off"), tr("Simple"), tr("Super-Simple"), tr("Custom") };
    _simpleModeEnabled      = falseList(flightModeCount);
    _superSimpleModeEnabled = falseList(flightModeCount);

    if (_simpleModesSupported) {
        _setupSimpleModeEnabled();
        const uint8_t simple      = static_cast<uint8_t>(_simpleModeFact->rawValue().toUInt());
        const uint8_t superSimple = static_cast<uint8_t>(_superSimpleModeFact->rawValue().toUInt());
        // The overall choice is derived from the two masks. With 63 and 0 it is Simple, with 0 and
        // 63 Super-Simple, and a mix such as 5 and 0 is Custom.
        if (simple == 0 && superSimple == 0) {
            _simpleMode = SimpleModeStandard;
        } else if (simple == allModesMask && superSimple == 0) {
            _simpleMode = SimpleModeSimple;
        } else if (simple == 0 && superSimple == allModesMask) {
            _simpleMode = SimpleModeSuperSimple;
        } else {
            _simpleMode = SimpleModeCustom;
        }
        // Connected after _simpleMode has been set from the masks, so opening the page writes
        // nothing back; only a later change of the choice reaches the parameters.
        connect(this, &APMFlightModesComponentController::simpleModeChanged,
                this, &APMFlightModesComponentController::_updateSimpleParamsFromSimpleMode);
    }

    QStringList modeParams;
    for (int i = 1; i <= flightModeCount; i++) {
        modeParams.append(_modeParamPrefix + QString::number(i));
    }
    // Channels are followed only if all six mode parameters exist. Otherwise the active mode stays
    // 0 and the option list stays empty.
    if (_allParametersExists(modeParams) && _vehicle) {
        // Must be sized before the connection, since the slot assigns its elements by index.
        _channelOptionEnabled = falseList(channelOptionCount);
        connect(_vehicle, &Vehicle::rcChannelsChanged, this, &APMFlightModesComponentController::_rcChannelsChanged);
    }
}

int APMFlightModesComponentController::flightModePosition(int pwm)
{
    if (pwm == -1) {
        return 0;
    }
    // The first ceiling not exceeded wins, so the table must stay in ascending order. For example,
    // 1230 gives 1, 1231 gives 2, 1500 passes 1490 and gives 4, and 1750 passes them all and gives
    // 6.
    for (int i = 0; i < int(sizeof(positionCeilings) / sizeof(positionCeilings[0])); i++) {
        if (pwm <= positionCeilings[i]) {
            return i + 1;
        }
    }
    return flightModeCount;
}

void APMFlightModesComponentController::_rcChannelsChanged(int channelCount, int pwmValues[Vehicle::cMaxRcChannels])
{
    int channelIndex = 4;   // channel 5 when the firmware has no channel parameter
    if (parameterExists(-1, _modeChannelParam)) {
        // The parameter counts channels from 1 and the array from 0, so a value of 5 reads index
        // 4. It is read on each update, so a changed channel takes effect with the next one.
        channelIndex = getParameterFact(-1, _modeChannelParam)->rawValue().toInt() - 1;
    }
    // A parameter value of 0 becomes index -1 and ends here, as does a channel the vehicle does
    // not report. The previous mode and option states then stay as they were.
    if (channelIndex < 0 || channelIndex >= channelCount || channelIndex >= Vehicle::cMaxRcChannels) {
        return;
    }

    _activeFlightMode = flightModePosition(pwmValues[channelIndex]);
    emit activeFlightModeChanged(_activeFlightMode);

    for (int i = 0; i < channelOptionCount; i++) {
        _channelOptionEnabled[i] = pwmValues[firstOptionChannel + i] > optionHighPwm;
    }
    emit channelOptionEnabledChanged();
}

void APMFlightModesComponentController::_setupSimpleModeEnabled()
{
    const uint simple      = _simpleModeFact ? _simpleModeFact->rawValue().toUInt() : 0;
    const uint superSimple = _superSimpleModeFact ? _superSimpleModeFact->rawValue().toUInt() : 0;
    for (int i = 0; i < flightModeCount; i++) {
        // Bit i belongs to list element i: a mask of 5 (binary 101) switches on elements 0 and 2,
        // which are flight modes 1 and 3.
        _simpleModeEnabled[i]      = bool(simple & (1u << i));
        _superSimpleModeEnabled[i] = bool(superSimple & (1u << i));
    }
    emit simpleModeEnabledChanged();
    emit superSimpleModeEnabledChanged();
}

void APMFlightModesComponentController::setSimpleModeValue(int simpleMode)
{
    // The signal is what triggers the parameter write, so choosing the current value again leaves
    // the masks untouched.
    if (simpleMode != _simpleMode) {
        _simpleMode = simpleMode;
        emit simpleModeChanged(_simpleMode);
    }
}

void APMFlightModesComponentController::_updateSimpleParamsFromSimpleMode()
{
    // Both lists are cleared whichever choice was made; they do not mirror the masks written
    // below.
    _simpleModeEnabled      = falseList(flightModeCount);
    _superSimpleModeEnabled = falseList(flightModeCount);
    emit simpleModeEnabledChanged();
    emit superSimpleModeEnabledChanged();
    if (_simpleModeFact) {
        // Simple writes 63 here and 0 to the other mask, Super-Simple the reverse. Standard and
        // Custom write 0 to both.
        _simpleModeFact->setRawValue(_simpleMode == SimpleModeSimple ? allModesMask : 0);
    }
    if (_superSimpleModeFact) {
        _superSimpleModeFact->setRawValue(_simpleMode == SimpleModeSuperSimple ? allModesMask : 0);
    }
}

void APMFlightModesComponentController::setSimpleModeEnabled(const QVariantList& enabled)
{
    // Only the list held here changes; the vehicle's mask is written through setSimpleMode.
    if (enabled != _simpleModeEnabled) {
        _simpleModeEnabled = enabled;
        emit simpleModeEnabledChanged();
    }
}

void APMFlightModesComponentController::setSuperSimpleModeEnabled(const QVariantList& enabled)
{
    if (enabled != _superSimpleModeEnabled) {
        _superSimpleModeEnabled = enabled;
        emit superSimpleModeEnabledChanged();
    }
}

void APMFlightModesComponentController::_setBit(Fact* fact, int index, bool enabled)
{
    if (!fact || index < 0 || index >= flightModeCount) {
        return;
    }
    // Read, change and write back, so the bits of the other modes survive. With a mask of 1,
    // enabling index 2 gives 1 | 4 = 5, and disabling it again gives 1.
    uint8_t mask = static_cast<uint8_t>(fact->rawValue().toInt());
    if (enabled) {
        mask |= static_cast<uint8_t>(1u << index);
    } else {
        mask &= static_cast<uint8_t>(~(1u << index));
    }
    fact->setRawValue(int(mask));
}

void APMFlightModesComponentController::setSimpleMode(int fltModeIndex, bool enabled)
{
    _setBit(_simpleModeFact, fltModeIndex, enabled);
}

void APMFlightModesComponentController::setSuperSimpleMode(int fltModeIndex, bool enabled)
{
    _setBit(_superSimpleModeFact, fltModeIndex, enabled);
}
