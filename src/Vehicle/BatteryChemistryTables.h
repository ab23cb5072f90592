#pragma once

#include <QList>
#include <QString>

#include <array>

// Voltage curves of the battery chemistries the vendor's flight controller
// knows, for a battery of a given cell count. The vehicle-settings page
// writes a chosen record into the controller's battery parameters.
struct BatteryChemistry {
    QString               name;              // translated
    double                standardVoltage;   // V, whole battery
    std::array<double, 11> offsets;          // P0..P10: V relative to standardVoltage
};

// A table: the record of its chemistry for cellCount cells.
using BatteryChemistryTable = BatteryChemistry (*)(int cellCount);

// The tables in their fixed order: lithium polymer, high-voltage lithium polymer.
const QList<BatteryChemistryTable>& batteryChemistryTables();
