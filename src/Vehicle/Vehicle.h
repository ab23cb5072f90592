#pragma once

#include <QObject>

// One connected or offline-edited vehicle.
// TODO: facts, links, message dispatch and the command queue of the vehicle core;
// for now only what the application core needs (the offline vehicle and the
// command-result type that crosses threads).
class Vehicle : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int id READ id CONSTANT)

public:
    explicit Vehicle(int vehicleId, QObject* parent = nullptr);

    // Why a command got no usable result.
    enum MavCmdResultFailureCode_t {
        MavCmdResultCommandResultOnly,          // an acknowledgement arrived: see its result
        MavCmdResultFailureNoResponseToCommand, // no acknowledgement after every retry
        MavCmdResultFailureDuplicateCommand,    // the same command was already waiting
    };
    Q_ENUM(MavCmdResultFailureCode_t)

    int id() const { return _id; }

private:
    int _id = 0;
};

Q_DECLARE_METATYPE(Vehicle::MavCmdResultFailureCode_t)
