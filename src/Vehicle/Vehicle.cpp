#include "Vehicle.h"

Vehicle::Vehicle(int vehicleId, QObject* parent)
    : QObject(parent)
    , _id(vehicleId)
{
}
