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

    // Used by the transfer when the vehicle reports its current item
    // (currentIndexChanged on a change) and when a mission was read or sent.
    void _setCurrentIndex(int currentIndex);
    // Takes ownership of items; the previous items are deleted.
    void _setMissionItems(const QList<MissionItem*>& items);

signals:
    void currentIndexChanged(int currentIndex);

private:
    int                 _currentIndex = -1;
    QList<MissionItem*> _missionItems;
};
