#pragma once

#include "PlanManager.h"

#include <QList>

class MissionItem;

// Uploads and downloads a vehicle's mission with the MAVLink mission protocol
// and follows the vehicle's current mission item.
class MissionManager : public PlanManager
{
    Q_OBJECT

public:
    explicit MissionManager(Vehicle* vehicle) : PlanManager(vehicle, MissionPlan) {}

    // Index of the vehicle's current mission item; -1 when there is none.
    int currentIndex() const { return _currentIndex; }
    // The items of the vehicle's mission as last sent or read.
    const QList<MissionItem*>& missionItems() const { return _missionItems; }

signals:
    void currentIndexChanged(int currentIndex);

private:
    int                 _currentIndex = -1;
    QList<MissionItem*> _missionItems;
};
