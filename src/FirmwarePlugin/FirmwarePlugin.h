#pragma once

#include <QObject>

// What a vehicle's autopilot can do and how: the interface every vehicle asks.
// The base answers for a generic MAVLink vehicle.
class FirmwarePlugin : public QObject
{
    Q_OBJECT

public:
    explicit FirmwarePlugin(QObject* parent = nullptr) : QObject(parent) {}
};
