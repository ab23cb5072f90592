#pragma once

// The vehicle setup area's resources (the firmware upgrade page,
// "qrc:/qml/FirmwareUpgradePage.qml") are compiled into a static library and
// must be registered before the first lookup. Safe to call any number of times.
void initVehicleSetupResources();
