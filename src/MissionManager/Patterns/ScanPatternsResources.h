#pragma once

// Registers the settings-group resources of the structure and corridor scans
// (":/json/StructureScan.SettingsGroup.json", ":/json/CorridorScan.SettingsGroup.json"),
// which live in a static library; safe to call any number of times.
void vntInitScanPatternResources();
