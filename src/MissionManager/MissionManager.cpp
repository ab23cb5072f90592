/*
 * Holds the vehicle's mission list, replacing and freeing its items, and announces changes of the
 * current index.
 */
#include "MissionManager.h"

#include "MissionItem.h"

void MissionManager::_setCurrentIndex(int currentIndex)
{
    if (currentIndex == _currentIndex) {
        return;
    }
    _currentIndex = currentIndex;
    emit currentIndexChanged(_currentIndex);
}

void MissionManager::_setMissionItems(const QList<MissionItem*>& items)
{
    const QList<MissionItem*> previous = _missionItems;
    _missionItems = items;
    for (MissionItem* item : items) {
        item->setParent(this);
    }
    // Items carried over into the new list must survive, so just the dropped ones are deleted.
    for (MissionItem* item : previous) {
        if (!items.contains(item)) {
            delete item;
        }
    }
}
