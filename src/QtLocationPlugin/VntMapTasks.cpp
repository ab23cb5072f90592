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

VntExportTileTask::VntExportTileTask(const QVector<VntCachedTileSet*>& sets, const QString& path)
    : VntMapTask(taskExport), _sets(sets), _path(path)
{
    for (const VntCachedTileSet* set : sets) {
        VntExportedSet copy;
        copy.name            = set->name();
        copy.mapTypeStr      = set->mapTypeStr();
        copy.mapType         = set->type();
        copy.topleftLat      = set->topleftLat();
        copy.topleftLon      = set->topleftLon();
        copy.bottomRightLat  = set->bottomRightLat();
        copy.bottomRightLon  = set->bottomRightLon();
        copy.minZoom         = set->minZoom();
        copy.maxZoom         = set->maxZoom();
        copy.totalTileCount  = set->totalTileCount();
        copy.uniqueTileCount = set->uniqueTileCount();
        copy.defaultSet      = set->defaultSet();
        copy.setID           = set->setID();
        _exported.append(copy);
    }
}
