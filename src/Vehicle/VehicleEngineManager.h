#pragma once

#include <QObject>

// The engines of a vehicle, from the vendor's device data.
class VehicleEngineManager : public QObject
{
    Q_OBJECT

public:
    explicit VehicleEngineManager(QObject* parent = nullptr) : QObject(parent) {}
};
