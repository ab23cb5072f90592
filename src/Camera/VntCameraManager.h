#pragma once

#include <QObject>

// Finds and controls the cameras of a vehicle.
class VntCameraManager : public QObject
{
    Q_OBJECT

public:
    explicit VntCameraManager(QObject* parent = nullptr) : QObject(parent) {}
};
