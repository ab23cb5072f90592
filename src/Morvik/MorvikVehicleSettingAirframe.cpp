// Airframe and battery of MorvikVehicleSettingController.
#include "MorvikVehicleSettingController.h"

#include "BatteryChemistryTables.h"
#include "Fact.h"
#include "MorvikAirframeType.h"

#include <cmath>

namespace {

// One frame of the table below. The name is the untranslated source text, looked up with tr() when
// the type objects are built.
struct AirframeRow {
    int         airframeID;   // "AC_UAVType"; negative ends the table
    int         motors;
    const char* name;
    const char* image;
    const char* subImage;     // mirrored motor directions; empty when none
};

// Joins two string literals at compile time, so x must itself be a literal, not a variable.
#define MORVIK_FRAME_IMAGE(x) "qrc:/qmlimages/MorvikAirFrame/" x

// Room for 50 frames; the rows before the end row are used.
const AirframeRow airframeTable[50] = {
    { 10,  4, QT_TRANSLATE_NOOP("MorvikVehicleSettingController", "QuadRotorX"),
      MORVIK_FRAME_IMAGE("QuadRotorX"), MORVIK_FRAME_IMAGE("QuadRotorX-reversed") },
    { 11,  6, QT_TRANSLATE_NOOP("MorvikVehicleSettingController", "HexaRotorX"),
      MORVIK_FRAME_IMAGE("HexaRotorX"), MORVIK_FRAME_IMAGE("HexaRotorX-reversed") },
    { 16,  6, QT_TRANSLATE_NOOP("MorvikVehicleSettingController", "HexaRotor+"),
      MORVIK_FRAME_IMAGE("HexaRotorPlus"), MORVIK_FRAME_IMAGE("HexaRotorPlus-reversed") },
    { 12,  8, QT_TRANSLATE_NOOP("MorvikVehicleSettingController", "OctoRotorX"),
      MORVIK_FRAME_IMAGE("OctoRotorX"), MORVIK_FRAME_IMAGE("OctoRotorX-reversed") },
    { 15,  4, QT_TRANSLATE_NOOP("MorvikVehicleSettingController", "QuadRotorPlus"),
      MORVIK_FRAME_IMAGE("QuadRotorPlus"), MORVIK_FRAME_IMAGE("QuadRotorPlus-reversed") },
    { 160, 2, QT_TRANSLATE_NOOP("MorvikVehicleSettingController", "Coaxial"), MORVIK_FRAME_IMAGE("Coaxial"), "" },
    { 80,  3, QT_TRANSLATE_NOOP("MorvikVehicleSettingController", "TricopterY"), MORVIK_FRAME_IMAGE("TricopterYPlus"), "" },
    { 100, 1, QT_TRANSLATE_NOOP("MorvikVehicleSettingController", "Helicopter"), MORVIK_FRAME_IMAGE("Helicopter"), "" },
    { 20,  8, QT_TRANSLATE_NOOP("MorvikVehicleSettingController", "OctoRotorX Coaxial"),
      MORVIK_FRAME_IMAGE("OctoRotorXCoaxial"), MORVIK_FRAME_IMAGE("OctoRotorXCoaxial-reversed") },
    { -1,  0, "", "", "" },
};

#undef MORVIK_FRAME_IMAGE

// Storage voltage of one cell, the battery's nominal voltage per cell.
constexpr double kStorageCellVolts = 3.85;
// Per-cell thresholds, multiplied by the cell count in _writeBatteryCurve. They fall from alarm to
// return to land, so a draining pack reaches them in that order.
constexpr double kAlarmCellVolts   = 3.85;
constexpr double kReturnCellVolts  = 3.8;
constexpr double kLandCellVolts    = 3.4;
// Storage voltages closer than this count as the same.
constexpr double kVoltageTolerance = 0.01;

} // namespace

void MorvikVehicleSettingController::_buildAirframeTypes()
{
    for (const AirframeRow& row : airframeTable) {
        // The slots after the end row are zero-filled: ID 0 and null strings. As 0 is not
        // negative, only the end row keeps the loop from reaching them.
        if (row.airframeID < 0) {
            break;
        }
        auto* type = new MorvikAirframeType(row.airframeID, row.motors, tr(row.name), QString::fromLatin1(row.image),
                                            QString::fromLatin1(row.subImage), this);
        _airframeTypes.append(QVariant::fromValue(type));
    }
    // A placeholder until a frame is known. The methods that copy into the current type or set its
    // direction use this pointer unchecked, so this must have run before them.
    _currentAirframeType = new MorvikAirframeType(-1, 0, tr("Undefined"), this);
}

void MorvikVehicleSettingController::setCurrentAirframeType(MorvikAirframeType* type)
{
    // The current type is one object for the whole run: a choice copies the frame into it.
    if (type && type != _currentAirframeType) {
        // The pointer stays the same, so both signals are needed to tell listeners that the
        // contents behind it changed. No parameter is written here.
        _currentAirframeType->copyFrame(*type);
        emit currentAirframeTypeChanged();
        emit motorCountChanged();
    }
}

int MorvikVehicleSettingController::motorCount() const
{
    return _currentAirframeType ? _currentAirframeType->motorCount() : -1;
}

// Shows the frame whose ID equals the parameter value: 11.0 becomes 11 and selects HexaRotorX with
// 6 motors. An ID that is not in the table leaves the current frame as it was, without a signal.
void MorvikVehicleSettingController::_airframeFromType(double value)
{
    const int id = static_cast<int>(value);
    for (const QVariant& entry : qAsConst(_airframeTypes)) {
        auto* type = entry.value<MorvikAirframeType*>();
        if (type && type->airframeID() >= 0 && type->airframeID() == id) {
            _currentAirframeType->copyFrame(*type);
            emit currentAirframeTypeChanged();
            emit motorCountChanged();
            return;
        }
    }
}

// Takes the motor direction from the sign of the gain: -0.05 means reversed, while 0.05 and 0 do
// not.
void MorvikVehicleSettingController::_reversedFromYawGain(double value)
{
    // Announced on every load, changed or not.
    const bool reversed = value < 0;
    if (_currentAirframeType->reversed() == reversed) {
        emit _currentAirframeType->reversedChanged();
    } else {
        _currentAirframeType->setReversed(reversed);
    }
    emit currentAirframeTypeChanged();
}

void MorvikVehicleSettingController::_batteryFromStorageVoltage(double value)
{
    // Adding 0.5 before the cast rounds to the nearest count: 22.2 V / 3.85 = 5.77, plus 0.5 is
    // 6.27, so 6 cells. The member is set directly because setBatteryCells would go on to write
    // the curve back.
    _batteryCells = static_cast<int>(value / kStorageCellVolts + 0.5);
    emit batteryCellsChanged();
    const QList<BatteryChemistryTable>& tables = batteryChemistryTables();
    for (int j = 0; j < tables.size(); ++j) {
        const double cellVolts = tables[j](1).standardVoltage;
        const double cells     = value / cellVolts;
        // A chemistry fits when the voltage is a whole number of its cells; the tolerance here is
        // in cells, not volts. For 23.1 V, 3.85 V per cell gives 6.00 and fits, 3.8 V gives 6.08
        // and does not. With several fits the last table wins; with none the type stays as it was.
        if (std::fabs(cells - std::round(cells)) < kVoltageTolerance) {
            _batteryType = j;
            emit batteryTypeChanged();
        }
    }
}

// Sets the storage voltage and curve of the chosen pack, then saves. Returns true only when it got
// as far as saving; an unknown type, fewer than 2 cells or a missing storage parameter changes
// nothing.
bool MorvikVehicleSettingController::_writeBatteryCurve(int type, int cells, bool withVoltages)
{
    const QList<BatteryChemistryTable>& tables = batteryChemistryTables();
    Fact* storage = _fact(QStringLiteral("Bat_STVoltage"));
    if (type < 0 || type >= tables.size() || cells <= 1 || !storage) {
        return false;
    }
    const BatteryChemistry curve = tables[type](cells);
    // The storage voltage stands for the whole pack: if it already matches, neither the curve nor
    // the three thresholds are written.
    if (std::fabs(curve.standardVoltage - storage->rawValue().toDouble()) <= kVoltageTolerance) {
        return false;
    }
    _setToSet(QStringLiteral("Bat_STVoltage"), curve.standardVoltage);
    for (int i = 0; i < static_cast<int>(curve.offsets.size()); ++i) {
        // The offset's index is part of the parameter name, so the order of the offsets matters:
        // offset 0 goes to Bat_VoltP0.
        _setToSet(QStringLiteral("Bat_VoltP%1").arg(i), curve.offsets[static_cast<size_t>(i)]);
    }
    if (withVoltages) {
        // Done only for a new cell count, so a change of chemistry keeps the thresholds in place.
        // For 6 cells they become 23.1, 22.8 and 20.4 V.
        _setToSet(QStringLiteral("Sf_AlarmVolt"), cells * kAlarmCellVolts);
        _setToSet(QStringLiteral("Sf_FcRTLVolt"), cells * kReturnCellVolts);
        _setToSet(QStringLiteral("Sf_FcLandVolt"), cells * kLandCellVolts);
    }
    saveAllParameters();
    return true;
}

void MorvikVehicleSettingController::setBatteryType(int type)
{
    // Stored and announced before the checks in _writeBatteryCurve, so the choice shows even when
    // nothing is written.
    _batteryType = type;
    emit batteryTypeChanged();
    _writeBatteryCurve(type, _batteryCells, false);
}

void MorvikVehicleSettingController::setBatteryCells(int cells)
{
    _batteryCells = cells;
    emit batteryCellsChanged();
    _writeBatteryCurve(_batteryType, cells, true);
}

void MorvikVehicleSettingController::mainBatteryValueChanged(double voltage, double current)
{
    _batteryMeasuringVol = voltage;
    _batteryMeasuringCur = current;
    emit batteryMeasuringVolChanged();
    emit batteryMeasuringCurChanged();
}

void MorvikVehicleSettingController::caculateDivider()
{
    Fact* divider = _fact(QStringLiteral("Bat_VoltMKp"));
    // A measured voltage of 0 would divide by zero, and a real voltage of 5 V or less is not
    // accepted as a reference.
    if (!divider || _batteryRealVol <= 5 || _batteryMeasuringVol <= 0) {
        return;
    }
    // Scales the divider by real over measured voltage: 10 with 24 V real and 25 V measured
    // becomes 9.6. The ratio belongs to a reading taken with the old divider, so a fresh
    // measurement must arrive before the next call.
    _setToSet(QStringLiteral("Bat_VoltMKp"), divider->rawValue().toDouble() * (_batteryRealVol / _batteryMeasuringVol));
    saveAllParameters();
}

void MorvikVehicleSettingController::setBatteryMeasuringVol(double value)
{
    if (_batteryMeasuringVol != value) {
        _batteryMeasuringVol = value;
        emit batteryMeasuringVolChanged();
    }
}

void MorvikVehicleSettingController::setBatteryMeasuringCur(double value)
{
    if (_batteryMeasuringCur != value) {
        _batteryMeasuringCur = value;
        emit batteryMeasuringCurChanged();
    }
}

void MorvikVehicleSettingController::setBatteryRealVol(double value)
{
    // Only stored and announced; the divider changes when caculateDivider is called, not while the
    // value is being entered.
    if (_batteryRealVol != value) {
        _batteryRealVol = value;
        emit batteryRealVolChanged();
    }
}

void MorvikVehicleSettingController::setBatteryRealCur(double value)
{
    if (_batteryRealCur != value) {
        _batteryRealCur = value;
        emit batteryRealCurChanged();
    }
}
