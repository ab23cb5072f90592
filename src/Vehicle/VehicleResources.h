#pragma once

// The vehicle area's resources (fact metadata under ":/json/Vehicle/") are
// compiled into a static library and must be registered before the first
// lookup. Safe to call any number of times.
void initVehicleResources();
