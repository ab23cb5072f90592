#pragma once

#include <QObject>
#include <QString>

class Vehicle;

// The plan being edited: its mission, geofence and rally sections, their transfer and files.
class PlanMasterController : public QObject
{
    Q_OBJECT

public:
    explicit PlanMasterController(QObject* parent = nullptr) : QObject(parent) {}

    // Loads the plan file and sends its mission, geofence and rally points to
    // vehicle. False, with the reason logged, when nothing was sent.
    static bool sendPlanToVehicle(Vehicle* vehicle, const QString& filename);
};
