#pragma once

#include <QObject>

// One setup page of the vehicle setup view.
class VehicleComponent : public QObject
{
    Q_OBJECT

public:
    explicit VehicleComponent(QObject* parent = nullptr) : QObject(parent) {}
};
