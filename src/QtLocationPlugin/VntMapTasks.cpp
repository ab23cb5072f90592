#include "VntMapTasks.h"

#include "VntCachedTileSet.h"

VntSaveTileTask::~VntSaveTileTask()
{
    delete _tile;
}

VntCreateTileSetTask::~VntCreateTileSetTask()
{
    if (!_saved) {
        delete _tileSet;
    }
}
