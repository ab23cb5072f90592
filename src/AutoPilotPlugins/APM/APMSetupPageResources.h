#pragma once

// The documents and pictures of the ArduPilot setup pages (camera, heli,
// lights, sub frame, motors, power, radio, safety, tuning) live in a resource
// of this static library; every page makes sure it is registered before the
// setup view asks for one of its documents.
namespace APMSetupPageResources
{
    void init();
}
