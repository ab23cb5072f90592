/*
 * Turns RC switch positions into PX4 flight modes: reads the mapping, threshold and calibration
 * parameters, checks them for conflicts, then derives mode flags from each RC update. Construction
 * runs _init() before _validate(), because the check needs the channel count, and connects to RC
 * updates last. An update is scaled to 0 to 1 in _rcValue, which _recalcModeSelections() compares
 * with the thresholds. Channel setters write the parameter first and recompute afterwards, since
 * selections and rows are both worked out by reading the parameters back.
 */
#include "PX4AdvancedFlightModesController.h"

#include "Fact.h"
#include "Vehicle.h"
#include "VntMAVLinkQml.h"
#include "mavlink_enums.h"

#include <QSet>

namespace {

const QString kModeSw    = QStringLiteral("RC_MAP_MODE_SW");
const QString kAcroSw    = QStringLiteral("RC_MAP_ACRO_SW");
const QString kPosCtlSw  = QStringLiteral("RC_MAP_POSCTL_SW");
const QString kLoiterSw  = QStringLiteral("RC_MAP_LOITER_SW");
const QString kReturnSw  = QStringLiteral("RC_MAP_RETURN_SW");
const QString kOffbSw    = QStringLiteral("RC_MAP_OFFB_SW");

const QString kAssistTh  = QStringLiteral("RC_ASSIST_TH");
const QString kAutoTh    = QStringLiteral("RC_AUTO_TH");
const QString kAcroTh    = QStringLiteral("RC_ACRO_TH");
const QString kPosCtlTh  = QStringLiteral("RC_POSCTL_TH");
const QString kLoiterTh  = QStringLiteral("RC_LOITER_TH");
const QString kReturnTh  = QStringLiteral("RC_RETURN_TH");
const QString kOffbTh    = QStringLiteral("RC_OFFB_TH");

// Channels claimed by these functions are withheld from the channel list and may not be shared
// with a mode switch. Flaps and the two aux inputs count as much as the four sticks.
const QStringList kStickParameters = {
    QStringLiteral("RC_MAP_THROTTLE"), QStringLiteral("RC_MAP_YAW"), QStringLiteral("RC_MAP_PITCH"), QStringLiteral("RC_MAP_ROLL"),
    QStringLiteral("RC_MAP_FLAPS"), QStringLiteral("RC_MAP_AUX1"), QStringLiteral("RC_MAP_AUX2"),
};
// The main switch is included, so it gets the same range and stick-conflict checks as the others.
const QStringList kSwitchParameters = { kModeSw, kAcroSw, kPosCtlSw, kLoiterSw, kReturnSw, kOffbSw };
// The constructor does not test these for existence; where no Fact is returned, _value() reads the
// threshold as 0.0.
const QStringList kThresholdParameters = { kAssistTh, kAutoTh, kAcroTh, kPosCtlTh, kLoiterTh, kReturnTh, kOffbTh };

} // namespace

PX4AdvancedFlightModesController::PX4AdvancedFlightModesController(QObject* parent)
    : FactPanelController(parent)
{
    // Leaving early keeps the member defaults: the configuration counts as invalid, no RC updates
    // arrive, and the channel list is empty, so _setChannelFromIndex() rejects every index.
    if (!_allParametersExists(kStickParameters + kSwitchParameters)) {
        return;
    }
    _init();
    _validate();
    if (_vehicle) {
        connect(_vehicle, &Vehicle::rcChannelsChanged, this, &PX4AdvancedFlightModesController::_rcChannelsChanged);
    }
}

double PX4AdvancedFlightModesController::_value(const QString& parameter)
{
    Fact* fact = getParameterFact(-1, parameter);
    // A null Fact reads as 0, which callers take as "disabled" for a switch and as the bottom of
    // the range for a threshold.
    return fact ? fact->rawValue().toDouble() : 0.0;
}

void PX4AdvancedFlightModesController::_setValue(const QString& parameter, const QVariant& value)
{
    if (Fact* fact = getParameterFact(-1, parameter)) {
        fact->setRawValue(value);
    }
}

void PX4AdvancedFlightModesController::_init()
{
    _fixedWing = _vehicle && VntMAVLink::vehicleClass(_vehicle->vehicleType()) == MAV_TYPE_FIXED_WING;

    for (int i = 0; i < maxChannels; ++i) {
        const int channel = i + 1;
        _rcMin[i]   = _intValue(QStringLiteral("RC%1_MIN").arg(channel));
        _rcMax[i]   = _intValue(QStringLiteral("RC%1_MAX").arg(channel));
        // REV is a float parameter holding a direction; only exactly -1 marks the channel as
        // reversed, so 1, or a missing value read as 0, means normal.
        _rcRev[i]   = static_cast<float>(_value(QStringLiteral("RC%1_REV").arg(channel))) == -1.0f;
        _rcValue[i] = 0.0;
    }

    _channelCount = maxChannels;
    if (parameterExists(-1, QStringLiteral("RC_CHAN_CNT"))) {
        const int count = _intValue(QStringLiteral("RC_CHAN_CNT"));
        // A count outside 1 to 18 is ignored and the full 18 stay in use. A reported 0, for
        // example, does not shrink the list to nothing.
        if (count >= 1 && count <= maxChannels) {
            _channelCount = count;
        }
    }

    const int modeChannel = _intValue(kModeSw);
    const int posCtlChannel = _intValue(kPosCtlSw);
    const int loiterChannel = _intValue(kLoiterSw);
    // A panel of its own makes sense only when the switch has a channel and does not share the
    // main one. With the main switch on 5, position control on 6 gives true, while 5 or 0 gives
    // false. The threshold getters for altitude control and mission depend on these two flags.
    _assistModeVisible = posCtlChannel != 0 && posCtlChannel != modeChannel;
    _autoModeVisible   = loiterChannel != 0 && loiterChannel != modeChannel;

    QList<int> used;
    for (const QString& parameter : kStickParameters) {
        const int channel = _intValue(parameter);
        if (channel != 0) {
            used.append(channel);
        }
    }

    // Both lists grow in step, so a list index translates to a channel number, with index 0
    // standing for channel 0, disabled. With sticks on channels 1 to 4 and a count of 8, the
    // channels are 0, 5, 6, 7, 8, and index 1 means channel 5.
    _channelListModel = QStringList{ tr("Disabled") };
    _channelListModelChannel = QList<int>{ 0 };
    for (int channel = 1; channel <= _channelCount; ++channel) {
        if (!used.contains(channel)) {
            _channelListModel.append(tr("Channel %1").arg(channel));
            _channelListModelChannel.append(channel);
        }
    }

    QStringList reserved;
    for (int channel : qAsConst(used)) {
        reserved.append(QStringLiteral("%1").arg(channel));
    }
    _reservedChannels = reserved.join(QStringLiteral(", "));

    _recalcModeRows();
}

void PX4AdvancedFlightModesController::_validate()
{
    _validConfiguration = true;
    _configurationErrors.clear();

    for (const QString& parameter : kSwitchParameters) {
        const int value = _intValue(parameter);
        // Zero passes because it means the switch is unassigned. The upper limit is the count
        // found by _init(): with 8 channels, a switch on 9 is reported.
        if (value < 0 || value > _channelCount) {
            _validConfiguration = false;
            _configurationErrors += tr("%1 is set to %2. Mapping must between 0 and %3 (inclusive).\n")
                                        .arg(parameter).arg(value).arg(_channelCount);
        }
    }

    for (const QString& stick : kStickParameters) {
        const int stickChannel = _intValue(stick);
        // An unassigned stick has to be skipped, or its 0 would match every disabled switch and be
        // reported as a conflict.
        if (stickChannel == 0) {
            continue;
        }
        for (const QString& switchParameter : kSwitchParameters) {
            // Only sticks are compared with switches. Two switches on one channel are a legal
            // setup, since several modes may share the main switch at different thresholds.
            if (_intValue(switchParameter) == stickChannel) {
                _validConfiguration = false;
                _configurationErrors += tr("%1 is set to same channel as %2.\n").arg(switchParameter, stick);
            }
        }
    }

    for (const QString& parameter : kThresholdParameters) {
        const double value = _value(parameter);
        if (value < 0.0 || value > 1.0) {
            _validConfiguration = false;
            _configurationErrors += tr("%1 is set to %2. Threshold must between 0.0 and 1.0 (inclusive).\n")
                                        .arg(parameter).arg(value);
        }
    }
}

int PX4AdvancedFlightModesController::_channelIndex(const QString& parameter)
{
    // Gives -1 when the channel is not on offer, either because a stick function uses it or
    // because it lies above the channel count. Entries are unique, so searching from the end finds
    // the same index as searching from the start.
    return _channelListModelChannel.lastIndexOf(_intValue(parameter));
}

int PX4AdvancedFlightModesController::altCtlModeChannelIndex()
{
    // Altitude control has no switch parameter. It is the low end of the position control switch
    // when that is assigned, and otherwise the assist position of the main switch.
    return _intValue(kPosCtlSw) != 0 ? _channelIndex(kPosCtlSw) : _channelIndex(kModeSw);
}

int PX4AdvancedFlightModesController::missionModeChannelIndex()
{
    return _intValue(kLoiterSw) != 0 ? _channelIndex(kLoiterSw) : _channelIndex(kModeSw);
}

double PX4AdvancedFlightModesController::_liveValueOf(const QString& parameter)
{
    const int channel = _intValue(parameter);
    // Parameters number channels from 1 and the array from 0. The bounds check also covers 0, so a
    // disabled switch reads 0.0 instead of indexing before the array.
    return channel >= 1 && channel <= maxChannels ? _rcValue[channel - 1] : 0.0;
}

double PX4AdvancedFlightModesController::altCtlModeRcValue()
{
    return _liveValueOf(_intValue(kPosCtlSw) != 0 ? kPosCtlSw : kModeSw);
}

double PX4AdvancedFlightModesController::missionModeRcValue()
{
    if (_intValue(kLoiterSw) != 0) {
        return _liveValueOf(kLoiterSw);
    }
    return _liveValueOf(_intValue(kReturnSw) != 0 ? kReturnSw : kModeSw);
}

void PX4AdvancedFlightModesController::_rcChannelsChanged(int channelCount, int pwmValues[maxChannels])
{
    for (int i = 0; i < channelCount && i < maxChannels; ++i) {
        const int pwm = pwmValues[i];
        // -1 marks a channel without a reading; its last value is kept, so a gap in the data does
        // not make the displayed mode jump.
        if (pwm == -1) {
            continue;
        }
        // Clamping keeps the fraction within 0 to 1 when a transmitter overshoots its calibration.
        // qMax() keeps the upper bound from falling below the lower one, which qBound() requires.
        // With a range of 1000 to 2000, a pulse of 1750 gives 0.75, or 0.25 on a reversed channel.
        const int clamped = qBound(_rcMin[i], pwm, qMax(_rcMin[i], _rcMax[i]));
        // A channel without a calibrated range reads at its bottom.
        float fraction = _rcMax[i] > _rcMin[i]
            ? static_cast<float>(clamped - _rcMin[i]) / static_cast<float>(_rcMax[i] - _rcMin[i])
            : 0.0f;
        if (_rcRev[i]) {
            fraction = 1.0f - fraction;
        }
        _rcValue[i] = fraction;
    }
    // Selections are refreshed before the live values are announced, so a handler of
    // switchLiveRangeChanged sees flags that match them.
    _recalcModeSelections();
    emit switchLiveRangeChanged();
}

void PX4AdvancedFlightModesController::_recalcModeSelections()
{
    // Clearing every flag first means the chain below only has to set the winners: one flag, or
    // two when assist or auto also picks a sub-mode.
    _manualModeSelected = _assistModeSelected = _autoModeSelected = _acroModeSelected = false;
    _altCtlModeSelected = _posCtlModeSelected = _missionModeSelected = _loiterModeSelected = false;
    _returnModeSelected = _offboardModeSelected = false;

    const int mainChannel   = _intValue(kModeSw) - 1;
    const int acroChannel   = _intValue(kAcroSw) - 1;
    const int posCtlChannel = _intValue(kPosCtlSw) - 1;
    const int loiterChannel = _intValue(kLoiterSw) - 1;
    const int returnChannel = _intValue(kReturnSw) - 1;
    const int offbChannel   = _intValue(kOffbSw) - 1;
    const auto live = [this](int channel) { return channel >= 0 && channel < maxChannels ? _rcValue[channel] : 0.0; };

    // Without a main switch no flag is set, not even manual.
    if (mainChannel >= 0) {
        // The order of the tests is the priority: offboard, return, auto, assist, acro, manual.
        // Higher positions of a shared main switch must be tested first, because a value past a
        // high threshold is past the lower ones too. With assist at 0.25 and auto at 0.75, a main
        // value of 0.5 fails auto and selects assist. The explicit channel test is needed because
        // a disabled switch reads 0.0, which would satisfy a threshold of 0.
        if (offbChannel >= 0 && live(offbChannel) >= _value(kOffbTh)) {
            _offboardModeSelected = true;
        } else if (returnChannel >= 0 && live(returnChannel) >= _value(kReturnTh)) {
            _returnModeSelected = true;
        } else if (live(mainChannel) >= _value(kAutoTh)) {
            _autoModeSelected = true;
            if (loiterChannel >= 0 && live(loiterChannel) >= _value(kLoiterTh)) {
                _loiterModeSelected = true;
            } else {
                _missionModeSelected = true;
            }
        } else if (live(mainChannel) >= _value(kAssistTh)) {
            _assistModeSelected = true;
            if (posCtlChannel >= 0 && live(posCtlChannel) >= _value(kPosCtlTh)) {
                _posCtlModeSelected = true;
            } else {
                _altCtlModeSelected = true;
            }
        } else if (acroChannel >= 0 && live(acroChannel) >= _value(kAcroTh)) {
            _acroModeSelected = true;
        } else {
            _manualModeSelected = true;
        }
    }
    emit modesSelectedChanged();
}

QVector<bool> PX4AdvancedFlightModesController::selectedModes() const
{
    return { _manualModeSelected, _assistModeSelected, _autoModeSelected, _acroModeSelected, _altCtlModeSelected,
             _posCtlModeSelected, _missionModeSelected, _loiterModeSelected, _returnModeSelected, _offboardModeSelected };
}

void PX4AdvancedFlightModesController::_recalcModeRows()
{
    const int m = _intValue(kModeSw);
    const int a = _intValue(kAcroSw);
    const int p = _intValue(kPosCtlSw);
    const int l = _intValue(kLoiterSw);
    const int r = _intValue(kReturnSw);
    const int o = _intValue(kOffbSw);

    // Handled apart because a main channel of 0 would equal every disabled switch, which the
    // comparisons below would then take for sharing the main channel.
    if (m == 0) {
        _rows[RowAcro] = 0;
        _rows[RowAssist] = 1;
        _rows[RowAuto] = 2;
        _rows[RowAltCtl] = 3;
        _rows[RowPosCtl] = 4;
        _rows[RowLoiter] = 5;
        _rows[RowMission] = 6;
        _rows[RowReturn] = 7;
        _rows[RowOffboard] = 8;
    } else {
        // Each of the nine rows is placed exactly once across the three groups, giving 0 to 8
        // without gaps. With main 5, loiter 5, position control 6, return 7 and the rest 0, the
        // order is assist, auto, mission, loiter, altitude control, position control, return,
        // acro, offboard.
        int next = 0;
        const auto place = [this, &next](Row row) { _rows[row] = next++; };

        // Positions of the main switch, in switch order.
        if (a == m) {
            place(RowAcro);
        }
        place(RowAssist);
        if (p == m) {
            place(RowAltCtl);
            place(RowPosCtl);
        } else if (p == 0) {
            place(RowAltCtl);
        }
        place(RowAuto);
        if (l == m) {
            place(RowMission);
            place(RowLoiter);
        } else if (l == 0) {
            place(RowMission);
        }
        if (r == m) {
            place(RowReturn);
        }
        if (o == m) {
            place(RowOffboard);
        }

        // Switches on channels of their own.
        if (a != 0 && a != m) {
            place(RowAcro);
        }
        if (p != 0 && p != m) {
            place(RowAltCtl);
            place(RowPosCtl);
        }
        if (l != 0 && l != m) {
            place(RowMission);
            place(RowLoiter);
        }
        if (r != 0 && r != m) {
            place(RowReturn);
        }
        if (o != 0 && o != m) {
            place(RowOffboard);
        }

        // Disabled switches last.
        if (a == 0) {
            place(RowAcro);
        }
        if (p == 0) {
            place(RowPosCtl);
        }
        if (l == 0) {
            place(RowLoiter);
        }
        if (r == 0) {
            place(RowReturn);
        }
        if (o == 0) {
            place(RowOffboard);
        }
    }
    emit modeRowsChanged();
}

void PX4AdvancedFlightModesController::_setRow(Row row, int value)
{
    if (_rows[row] != value) {
        _rows[row] = value;
        emit modeRowsChanged();
    }
}

bool PX4AdvancedFlightModesController::_setChannelFromIndex(const QString& parameter, int index)
{
    // Also catches -1, the value _channelIndex() gives for a channel that is not listed.
    if (index < 0 || index >= _channelListModelChannel.count()) {
        return false;
    }
    _setValue(parameter, _channelListModelChannel.at(index));
    return true;
}

void PX4AdvancedFlightModesController::setManualModeChannelIndex(int index)
{
    if (_setChannelFromIndex(kModeSw, index)) {
        _recalcModeSelections();
        _recalcModeRows();
        emit channelIndicesChanged();
    }
}

void PX4AdvancedFlightModesController::setAcroModeChannelIndex(int index)
{
    if (_setChannelFromIndex(kAcroSw, index)) {
        _recalcModeSelections();
        _recalcModeRows();
    }
}

void PX4AdvancedFlightModesController::setPosCtlModeChannelIndex(int index)
{
    if (_setChannelFromIndex(kPosCtlSw, index)) {
        const int channel = _channelListModelChannel.at(index);
        // Uses the same rule as _init(), applied to the newly chosen channel, so the visibility
        // flag tracks the edit.
        _assistModeVisible = channel != 0 && channel != _intValue(kModeSw);
        emit modesVisibleChanged();
        _recalcModeSelections();
        _recalcModeRows();
        emit channelIndicesChanged();
    }
}

void PX4AdvancedFlightModesController::setLoiterModeChannelIndex(int index)
{
    if (_setChannelFromIndex(kLoiterSw, index)) {
        const int channel = _channelListModelChannel.at(index);
        _autoModeVisible = channel != 0 && channel != _intValue(kModeSw);
        emit modesVisibleChanged();
        _recalcModeSelections();
        _recalcModeRows();
        emit channelIndicesChanged();
    }
}

void PX4AdvancedFlightModesController::setReturnModeChannelIndex(int index)
{
    if (_setChannelFromIndex(kReturnSw, index)) {
        _recalcModeSelections();
        _recalcModeRows();
        emit channelIndicesChanged();
    }
}

void PX4AdvancedFlightModesController::setOffboardModeChannelIndex(int index)
{
    if (_setChannelFromIndex(kOffbSw, index)) {
        _recalcModeSelections();
        _recalcModeRows();
        emit channelIndicesChanged();
    }
}

void PX4AdvancedFlightModesController::_setThreshold(const QString& parameter, double threshold)
{
    if (Fact* fact = getParameterFact(-1, parameter)) {
        fact->setCookedValue(threshold);
    }
    _recalcModeSelections();
}

void PX4AdvancedFlightModesController::generateThresholds()
{
    // Starting from zero clears leftovers, so a switch that is disabled ends with threshold 0.
    for (const QString& parameter : kThresholdParameters) {
        _setValue(parameter, 0.0);
    }

    const int m = _intValue(kModeSw);
    QSet<QString> handled;
    if (m != 0) {
        const QList<QPair<QString, QString>> onMain = {
            { kAcroSw, kAcroTh }, { kPosCtlSw, kPosCtlTh }, { kLoiterSw, kLoiterTh }, { kReturnSw, kReturnTh }, { kOffbSw, kOffbTh },
        };
        // Manual, assist and auto always take a slot each, and every switch sharing the main
        // channel adds one.
        int positions = 3;
        for (const auto& entry : onMain) {
            if (_intValue(entry.first) == m) {
                ++positions;
            }
        }
        const float step = 1.0f / static_cast<float>(positions);
        float threshold = 0.0f;
        // The threshold advances only for a switch on the main channel; others leave the spacing
        // untouched and fall through to the second pass.
        const auto next = [&](const QString& switchParameter, const QString& thresholdParameter) {
            if (_intValue(switchParameter) == m) {
                threshold += step;
                _setValue(thresholdParameter, threshold);
                handled.insert(switchParameter);
            }
        };

        // The call order fixes the slots from bottom to top and must agree with the test order in
        // _recalcModeSelections(). With acro alone sharing the main channel there are 4 positions
        // and a step of 0.25: acro 0.25, assist 0.5, auto 0.75. Manual keeps the lowest slot,
        // below the first threshold.
        next(kAcroSw, kAcroTh);
        threshold += step;
        _setValue(kAssistTh, threshold);
        next(kPosCtlSw, kPosCtlTh);
        threshold += step;
        _setValue(kAutoTh, threshold);
        next(kLoiterSw, kLoiterTh);
        next(kReturnSw, kReturnTh);
        next(kOffbSw, kOffbTh);
    }

    const QList<QPair<QString, QString>> separate = {
        { kAcroSw, kAcroTh }, { kPosCtlSw, kPosCtlTh }, { kLoiterSw, kLoiterTh }, { kReturnSw, kReturnTh }, { kOffbSw, kOffbTh },
    };
    for (const auto& entry : separate) {
        if (_intValue(entry.first) != 0 && !handled.contains(entry.first)) {
            // A switch on its own channel only needs on and off, so a fixed point above the bottom
            // of the range is enough, whatever the main switch does.
            _setValue(entry.second, 0.25);
        }
    }
    emit thresholdsChanged();
}
