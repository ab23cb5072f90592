/*
 * Fills and empties the one sample grid: allocate() clears the store before sizing it, and
 * setLoaded() then marks it ready, so a failed allocation leaves an empty store that is not
 * loaded.
 */
#include "DemDataManager.h"

#include <new>

DemDataManager* DemDataManager::instance()
{
    static DemDataManager manager;
    return &manager;
}

bool DemDataManager::allocate(int rows, int columns)
{
    clear();
    try {
        _samples.resize(int(qint64(rows) * columns));
    } catch (const std::bad_alloc&) {
        _samples = QVector<quint32>();
        return false;
    }
    _rows = rows;
    _columns = columns;
    return true;
}

void DemDataManager::setLoaded(const DemRasterInfo& info)
{
    _info = info;
    _loaded = true;
}

void DemDataManager::clear()
{
    _loaded = false;
    _samples = QVector<quint32>();
    _rows = 0;
    _columns = 0;
}
