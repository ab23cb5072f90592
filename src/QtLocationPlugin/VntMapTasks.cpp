/*
 * Settles who frees the objects that cache tasks carry between the GUI thread and the worker.
 * Destructors delete what a task still owns, while fetched tile sets wait in a mutex-guarded list
 * until a queued call takes them out on the GUI thread. An export gets plain values instead,
 * copied while its task is built.
 */
#include "VntMapTasks.h"

#include "VntCachedTileSet.h"

#include <QMetaMethod>

VntSaveTileTask::~VntSaveTileTask()
{
    delete _tile;
}

VntCreateTileSetTask::~VntCreateTileSetTask()
{
    // setTileSetSaved() sets the flag before it emits, so a set handed to a receiver isn't freed
    // here as well.
    if (!_saved) {
        delete _tileSet;
    }
}

VntFetchTileSetTask::~VntFetchTileSetTask()
{
    qDeleteAll(_undelivered);
}

void VntFetchTileSetTask::setTileSetFetched(VntCachedTileSet* tileSet)
{
    {
        QMutexLocker lock(&_mutex);
        _undelivered.append(tileSet);
    }
    // The task lives on the GUI thread and goes only after the worker is done
    // with it (a queued deleteLater, posted after this), so the call finds it.
    QMetaObject::invokeMethod(this, "_deliverTileSet", Qt::QueuedConnection);
}

void VntFetchTileSetTask::_deliverTileSet()
{
    VntCachedTileSet* tileSet = nullptr;
    {
        QMutexLocker lock(&_mutex);
        if (_undelivered.isEmpty()) {
            return;
        }
        // One set per queued call, first in, first out: three sets handed over take three calls.
        // The lock ends before the signal, so a slow receiver doesn't block the worker's next
        // append.
        tileSet = _undelivered.takeFirst();
    }
    if (isSignalConnected(QMetaMethod::fromSignal(&VntFetchTileSetTask::tileSetFetched))) {
        emit tileSetFetched(tileSet);
    } else {
        delete tileSet;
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
