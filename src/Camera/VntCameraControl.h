#pragma once

#include "FactGroup.h"

class Vehicle;
struct mavlink_camera_information_t;

// One camera of a vehicle, its settings held as facts.
class VntCameraControl : public FactGroup
{
    Q_OBJECT

public:
    // The camera component compID of vehicle, as its CAMERA_INFORMATION
    // describes it. The group has no metadata resource: its facts are looked up
    // by their names unchanged.
    VntCameraControl(const mavlink_camera_information_t* info, Vehicle* vehicle, int compID, QObject* parent = nullptr)
        : FactGroup(parent), _vehicle(vehicle), _compID(compID)
    {
        Q_UNUSED(info)
    }

    Vehicle* vehicle() const { return _vehicle; }
    int      compID() const  { return _compID; }

private:
    Vehicle* _vehicle = nullptr;
    int      _compID  = 0;
};
