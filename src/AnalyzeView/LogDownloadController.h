#pragma once

#include <QObject>

class Vehicle;

// Lists and downloads the active vehicle's logs.
class LogDownloadController : public QObject
{
    Q_OBJECT

public:
    // Follows the active vehicle from construction on.
    explicit LogDownloadController(QObject* parent = nullptr);

    // The active vehicle, or null while none is connected.
    Vehicle* vehicle() const { return _vehicle; }

private slots:
    void _setActiveVehicle(Vehicle* vehicle);

private:
    Vehicle* _vehicle = nullptr;
};
