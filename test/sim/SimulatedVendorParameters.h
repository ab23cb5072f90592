#pragma once

#include <QList>

class SimulatedParameterServer;

// The setting parameters of the vendor's flight controller with the values of
// a 6-cell LiPo quadrotor (frame 10) whose gains follow roll and pitch
// sensitivity 100, yaw 100, height 50 and feedback 50; the simple fence is off
// (120 m, 300 m); the transmitter functions of a configured radio. Tests
// change single values afterwards.
namespace SimulatedVendorParameters
{
    struct Value {
        const char* name;
        double      value;
        bool        integer;   // INT32 on the wire, else REAL32
    };
    // Every parameter with its default, in the flight controller's order.
    const QList<Value>& values();

    void fill(SimulatedParameterServer* server);
}
