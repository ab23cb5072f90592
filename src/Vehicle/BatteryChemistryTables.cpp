/*
 * Builds voltage records for whole batteries from per-cell curves. The list holds functions, not
 * records, so the caller supplies the cell count and the name is translated at each call.
 */
#include "BatteryChemistryTables.h"

#include <QCoreApplication>

namespace {

BatteryChemistry makeRecord(const QString& name, int cellCount, double standardCellVoltage,
                            const std::array<double, 11>& cellVoltages)
{
    BatteryChemistry record;
    record.name            = name;
    record.standardVoltage = cellCount * standardCellVoltage;
    for (size_t i = 0; i < cellVoltages.size(); i++) {
        // Four LiPo cells have a standard voltage of 15.4 V, so the first offset is 4 * 3.25 -
        // 15.4 = -2.4 V and the last 16.8 - 15.4 = 1.4 V.
        record.offsets[i] = cellCount * cellVoltages[i] - record.standardVoltage;
    }
    return record;
}

BatteryChemistry lithiumPolymer(int cellCount)
{
    return makeRecord(QCoreApplication::translate("BatteryChemistry", "LiPo"), cellCount, 3.85,
                      { 3.25, 3.35, 3.45, 3.55, 3.65, 3.75, 3.8, 3.85, 3.9, 4.0, 4.2 });
}

BatteryChemistry highVoltageLithiumPolymer(int cellCount)
{
    return makeRecord(QCoreApplication::translate("BatteryChemistry", "LiPoHv4.35"), cellCount, 3.87,
                      { 3.35, 3.45, 3.55, 3.65, 3.75, 3.85, 3.95, 4.0, 4.1, 4.2, 4.35 });
}

} // namespace

const QList<BatteryChemistryTable>& batteryChemistryTables()
{
    static const QList<BatteryChemistryTable> tables { &lithiumPolymer, &highVoltageLithiumPolymer };
    return tables;
}
