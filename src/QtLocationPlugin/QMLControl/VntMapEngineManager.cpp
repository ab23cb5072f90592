/*
 * Serves the offline-maps page by queueing cache tasks and reacting to their signals. An estimate
 * stays in the two tile ranges and the stored corners until startDownload() turns it into sets; a
 * new set is saved first, then listed, then told to download. Loading empties the list and refills
 * it as the fetched sets arrive, with running downloads carried across in _downloadingSets.
 * Deleting, resetting, exporting and importing also pair a queued task with a completion slot.
 * setToolbox() must run before totals from the map engine can reach the list.
 */
#include "VntMapEngineManager.h"

#include "QmlObjectListModel.h"
#include "VntCachedTileSet.h"
#include "VntLoggingCategory.h"
#include "VntMapEngine.h"

#include <QQmlEngine>
#include <QRegularExpression>
#include <QSettings>
#include <QStorageInfo>
#include <QtQml/qqml.h>

VNT_LOGGING_CATEGORY(VntMapEngineManagerLog, "VntMapEngineManagerLog")

namespace {

// "Google Satellite": the provider word, then the type words.
const QRegularExpression& mapTypeNameForm()
{
    // The first space divides the name, so "Airmap Elevation" yields "Airmap" and "Elevation", and
    // further spaces stay in the second part. A name without a space does not match, and a
    // replacement then leaves it whole.
    static const QRegularExpression form(QStringLiteral("^([^\\ ]*) (.*)$"));
    return form;
}

QStringList replacedAndUnique(const QStringList& names, const QString& replacement)
{
    // The first occurrence decides the place, so the input's order is kept. With the replacement
    // "\1", "Google Satellite" and "Google Terrain" shrink to a single "Google".
    QStringList result;
    for (QString name : names) {
        name.replace(mapTypeNameForm(), replacement);
        if (!result.contains(name)) {
            result.append(name);
        }
    }
    return result;
}

} // namespace

VntMapEngineManager::VntMapEngineManager(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
    , _tileSets(new QmlObjectListModel(this))
{
}

VntMapEngineManager::~VntMapEngineManager()
{
    // The sets are children of the manager and go with it; the list must not
    // point at them meanwhile.
    _tileSets->clear();
}

void VntMapEngineManager::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);
    // Keeps the QML engine from garbage-collecting the manager after a script has been handed it.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    qmlRegisterUncreatableType<VntMapEngineManager>("Vantora.VntMapEngineManager", 1, 0, "VntMapEngineManager",
                                                    QStringLiteral("Reference only"));
    // The pointer type must be registered before a signal carrying it can be queued from the cache
    // worker to this thread.
    qRegisterMetaType<VntCachedTileSet*>("VntCachedTileSet*");
    connect(getVntMapEngine(), &VntMapEngine::updateTotals, this, &VntMapEngineManager::_updateTotals);
    connect(getVntMapEngine(), &VntMapEngine::mapTilesFailingChanged, this, &VntMapEngineManager::mapTilesFailingChanged);
    _updateDiskFreeSpace();
}

bool VntMapEngineManager::_addTask(VntMapTask* task)
{
    // Connected before the task is queued, so that a task failing at once is still reported. Tasks
    // created in this class go through here for that reason.
    connect(task, &VntMapTask::error, this, &VntMapEngineManager::taskError);
    return getVntMapEngine()->addTask(task);
}

//-----------------------------------------------------------------------------
// Estimate and download

void VntMapEngineManager::updateForCurrentView(double lon0, double lat0, double lon1, double lat1, int minZoom,
                                               int maxZoom, const QString& mapName)
{
    // The first pair is the top-left corner, the second the bottom-right one, with longitude
    // before latitude in the arguments. They are kept because _createSet() copies them into the
    // sets it builds.
    _topleftLat     = lat0;
    _topleftLon     = lon0;
    _bottomRightLat = lat1;
    _bottomRightLon = lon1;
    _minZoom        = minZoom;
    _maxZoom        = maxZoom;

    // Both ranges start afresh, so an estimate replaces the previous one instead of adding to it,
    // and elevation figures from an earlier call vanish when elevation is switched off.
    _imageSet     = VntTileRange();
    _elevationSet = VntTileRange();
    // Both ends are included: zoom 3 to 5 adds up three levels. If minZoom exceeds maxZoom, no
    // level is counted.
    for (int z = minZoom; z <= maxZoom; z++) {
        const VntTileRange range = VntMapEngine::tileCount(z, lon0, lat0, lon1, lat1, mapName);
        _imageSet.count += range.count;
        _imageSet.size  += range.size;
    }
    if (_fetchElevation) {
        // Elevation is counted at level 1 alone, whatever the map's zoom range. startDownload()
        // saves the companion set with zoom 1 to 1 to match.
        const VntTileRange range = VntMapEngine::tileCount(1, lon0, lat0, lon1, lat1, QLatin1String(elevationMapType));
        _elevationSet.count += range.count;
        _elevationSet.size  += range.size;
    }
    emit tileCountChanged();
    emit tileSizeChanged();
    qCDebug(VntMapEngineManagerLog) << "updateForCurrentView" << lat0 << lon0 << lat1 << lon1 << minZoom << maxZoom;
}

QString VntMapEngineManager::tileCountStr() const
{
    return VntMapEngine::numberLocale().toString(tileCount());
}

QString VntMapEngineManager::tileSizeStr() const
{
    return VntMapEngine::formatByteSize(tileSize());
}

void VntMapEngineManager::_createSet(const QString& name, const QString& mapType, const VntTileRange& range,
                                     int minZoom, int maxZoom)
{
    // Created without a parent; _tileSetSaved() makes the manager the parent of the set the task
    // hands back.
    auto* set = new VntCachedTileSet(name);
    set->setMapTypeStr(mapType);
    set->setTopleftLat(_topleftLat);
    set->setTopleftLon(_topleftLon);
    set->setBottomRightLat(_bottomRightLat);
    set->setBottomRightLon(_bottomRightLon);
    set->setMinZoom(minZoom);
    set->setMaxZoom(maxZoom);
    set->setTotalTileSize(range.size);
    // The cache counts a set's tiles in 32 bits; the page refuses larger
    // areas long before (its tile limit).
    set->setTotalTileCount(static_cast<quint32>(qMin<quint64>(range.count, std::numeric_limits<quint32>::max())));
    set->setType(mapType);
    auto* task = new VntCreateTileSetTask(set);
    connect(task, &VntCreateTileSetTask::tileSetSaved, this, &VntMapEngineManager::_tileSetSaved);
    _addTask(task);
}

void VntMapEngineManager::startDownload(const QString& name, const QString& mapType)
{
    // The figures, corners and zoom range come from the last updateForCurrentView(), not from the
    // arguments. That call must have been made for the same map type, or the set would be saved
    // under one type with the counts of another. An estimate of zero bytes creates no set.
    if (_imageSet.size) {
        _createSet(name, mapType, _imageSet, _minZoom, _maxZoom);
    } else {
        qWarning() << "VntMapEngineManager::startDownload() No Tiles to save";
    }
    // A set of the elevation type gets no companion of its own. For other types the companion's
    // name is derived from the set's: "Tile Set 001" is joined by "Tile Set 001 Elevation".
    if (mapType != QLatin1String(elevationMapType) && _fetchElevation) {
        if (_elevationSet.size) {
            _createSet(name + QLatin1String(elevationSuffix), QLatin1String(elevationMapType), _elevationSet, 1, 1);
        } else {
            qWarning() << "VntMapEngineManager::startDownload() No Tiles to save";
        }
    } else {
        qWarning() << "VntMapEngineManager::startDownload() No Tiles to save";
    }
}

void VntMapEngineManager::_tileSetSaved(VntCachedTileSet* set)
{
    qCDebug(VntMapEngineManagerLog) << "New tile set saved (" << set->name() << "). Starting download...";
    set->setParent(this);
    _tileSets->append(set);
    emit tileSetsChanged();
    // Comes last, so that the set already has its parent and its place in the list when the
    // download begins.
    set->createDownloadTask();
}

//-----------------------------------------------------------------------------
// The list

void VntMapEngineManager::loadTileSets()
{
    if (_tileSets->count()) {
        // Takes all entries out at once without deleting them; the loop then decides which objects
        // live on.
        const QList<QObject*> old = _tileSets->swapObjectList({});
        for (QObject* object : old) {
            auto* set = qobject_cast<VntCachedTileSet*>(object);
            if (!set) {
                continue;
            }
            if (set->downloading()) {
                // A reload (the page opening again) must not end a download.
                _downloadingSets.insert(set->setID(), set);
            } else if (!_downloadingSets.contains(set->setID())) {
                // Deletion is deferred because the page, or a signal still being delivered, may be
                // using the object.
                set->deleteLater();
            }
        }
        emit tileSetsChanged();
    }
    // The sets are reported one at a time after this method has returned, so a caller cannot read
    // the new list straight away.
    auto* task = new VntFetchTileSetTask();
    connect(task, &VntFetchTileSetTask::tileSetFetched, this, &VntMapEngineManager::_tileSetFetched);
    _addTask(task);
}

void VntMapEngineManager::_tileSetFetched(VntCachedTileSet* tileSet)
{
    // A set saved while the list was being fetched is listed already.
    for (int i = 0; i < _tileSets->count(); i++) {
        auto* listed = _tileSets->value<VntCachedTileSet*>(i);
        // The listed object wins over the fetched copy, since it may be downloading and the page
        // may already refer to it.
        if (listed && listed->setID() == tileSet->setID()) {
            listed->setManager(this);
            tileSet->deleteLater();
            return;
        }
    }
    VntCachedTileSet* set = tileSet;
    // Taking the entry unparks it whatever follows, and the QPointer is null if the set has been
    // deleted meanwhile. The name is compared as well as the id, because after an import that
    // replaces the cache the same id can belong to a different set.
    const QPointer<VntCachedTileSet> running = _downloadingSets.take(tileSet->setID());
    if (running && running->name() == tileSet->name()) {
        // The set still downloading takes its place again, with its counters.
        tileSet->deleteLater();
        set = running;
    } else if (running && !running->downloading()) {
        // A parked set whose name no longer fits is dropped once it has stopped; while it still
        // downloads, it is not deleted here.
        running->deleteLater();
    }
    if (set->type() == QLatin1String("Invalid")) {
        set->setMapTypeStr(QStringLiteral("Various"));
    }
    set->setParent(this);
    _tileSets->append(set);
    set->setManager(this);
    emit tileSetsChanged();
}

void VntMapEngineManager::deleteTileSet(VntCachedTileSet* tileSet)
{
    if (!tileSet) {
        return;
    }
    qCDebug(VntMapEngineManagerLog) << "Deleting tile set " << tileSet->name();
    // The default set stands for the whole cache: deleting it queues a reset, not the removal of
    // one set.
    if (tileSet->defaultSet()) {
        // Emptying the cache ends every download: their tiles would land in a
        // cache that no longer has their set.
        for (int i = 0; i < _tileSets->count(); i++) {
            auto* set = _tileSets->value<VntCachedTileSet*>(i);
            if (set) {
                set->cancelDownloadTask();
                set->setDeleting(true);
            }
        }
        auto* task = new VntResetTask();
        connect(task, &VntResetTask::resetCompleted, this, &VntMapEngineManager::_resetCompleted);
        _addTask(task);
    } else {
        // The download is cancelled before the deletion is queued. The set stays listed, marked as
        // deleting, until _tileSetDeleted() confirms that the cache has removed it.
        tileSet->cancelDownloadTask();
        tileSet->setDeleting(true);
        auto* task = new VntDeleteTileSetTask(tileSet->setID());
        connect(task, &VntDeleteTileSetTask::tileSetDeleted, this, &VntMapEngineManager::_tileSetDeleted);
        _addTask(task);
    }
}

void VntMapEngineManager::_resetCompleted()
{
    // After a reset the listed objects no longer describe the cache, so the list is built anew
    // instead of patched.
    loadTileSets();
}

void VntMapEngineManager::_tileSetDeleted(qulonglong setID)
{
    // Looked up by id because a reload may have replaced the object since the task was queued. If
    // the id is not listed, nothing is removed.
    for (int i = 0; i < _tileSets->count(); i++) {
        auto* set = _tileSets->value<VntCachedTileSet*>(i);
        if (set && set->setID() == setID) {
            // Off the list first, so that the model does not hold a pointer to a set about to be
            // deleted.
            _tileSets->removeAt(i);
            set->deleteLater();
            break;
        }
    }
    emit tileSetsChanged();
}

void VntMapEngineManager::renameTileSet(VntCachedTileSet* tileSet, QString newName)
{
    if (!tileSet) {
        return;
    }
    QString candidate = newName;
    int index = 1;
    // The number is added to the requested name, not to the last candidate: with "Lake" and "Lake
    // (1)" taken, "Lake" becomes "Lake (2)". The set's own present name counts as taken too.
    while (findName(candidate)) {
        candidate = QStringLiteral("%1 (%2)").arg(newName).arg(index++);
    }
    qCDebug(VntMapEngineManagerLog) << "Renaming tile set " << tileSet->name() << "to" << candidate;
    // The page shows the new name at once; the cache follows when the queued task runs.
    tileSet->setName(candidate);
    _addTask(new VntRenameTileSetTask(tileSet->setID(), candidate));
    emit tileSet->nameChanged();
}

QString VntMapEngineManager::getUniqueName() const
{
    // The lowest free number is used, so gaps are filled: with 001 and 003 listed, the result ends
    // in 002. Three digits are a minimum width, and 999 is followed by 1000. Names are checked
    // against the loaded list, not against the cache itself.
    for (int index = 1;; index++) {
        const QString name = QStringLiteral("Tile Set ") + QString::asprintf("%03d", index);
        if (!findName(name)) {
            return name;
        }
    }
}

bool VntMapEngineManager::findName(const QString& name) const
{
    for (int i = 0; i < _tileSets->count(); i++) {
        auto* set = _tileSets->value<VntCachedTileSet*>(i);
        // An exact, case-sensitive match: "Lake" and "lake" count as different names.
        if (set && set->name() == name) {
            return true;
        }
    }
    return false;
}

void VntMapEngineManager::selectAll()
{
    for (int i = 0; i < _tileSets->count(); i++) {
        if (auto* set = _tileSets->value<VntCachedTileSet*>(i)) {
            set->setSelected(true);
        }
    }
}

void VntMapEngineManager::selectNone()
{
    for (int i = 0; i < _tileSets->count(); i++) {
        if (auto* set = _tileSets->value<VntCachedTileSet*>(i)) {
            set->setSelected(false);
        }
    }
}

int VntMapEngineManager::selectedCount() const
{
    // Counted from the sets' own flags at every call, the same flags exportSets() goes by, so
    // there is no separate counter to keep in step.
    int count = 0;
    for (int i = 0; i < _tileSets->count(); i++) {
        auto* set = _tileSets->value<VntCachedTileSet*>(i);
        if (set && set->selected()) {
            count++;
        }
    }
    return count;
}

bool VntMapEngineManager::mapTilesFailing() const
{
    return getVntMapEngine()->mapTilesFailing();
}

QStringList VntMapEngineManager::mapList() const
{
    return VntMapEngine::mapTypeNames();
}

QStringList VntMapEngineManager::mapProviderList() const
{
    return replacedAndUnique(VntMapEngine::mapTypeNames(), QStringLiteral("\\1"));
}

QStringList VntMapEngineManager::mapTypeList(const QString& provider) const
{
    QStringList matching = VntMapEngine::mapTypeNames();
    // The argument is used as a regular expression and may match anywhere in the name, not just at
    // its start. An empty one lets every name through.
    matching = matching.filter(QRegularExpression(provider));
    return replacedAndUnique(matching, QStringLiteral("\\2"));
}

//-----------------------------------------------------------------------------
// Export and import

bool VntMapEngineManager::exportSets(const QString& path)
{
    // Done before the checks, so that a refused call also clears an earlier ActionDone.
    setImportAction(ActionNone);
    if (path.isEmpty()) {
        return false;
    }
    QVector<VntCachedTileSet*> sets;
    for (int i = 0; i < _tileSets->count(); i++) {
        auto* set = _tileSets->value<VntCachedTileSet*>(i);
        if (set && set->selected()) {
            sets.append(set);
        }
    }
    if (sets.isEmpty()) {
        return false;
    }
    // Must be settled before the task is queued: _actionCompleted() serves exports and imports
    // alike and reads this flag to decide whether to reload the list.
    _importing = false;
    setImportAction(ActionExporting);
    auto* task = new VntExportTileTask(sets, path);
    connect(task, &VntExportTileTask::actionCompleted, this, &VntMapEngineManager::_actionCompleted);
    connect(task, &VntExportTileTask::actionProgress, this, &VntMapEngineManager::_actionProgressHandler);
    _addTask(task);
    return true;
}

bool VntMapEngineManager::importSets(const QString& path)
{
    setImportAction(ActionNone);
    if (path.isEmpty()) {
        return false;
    }
    if (_importReplace) {
        // The cache is about to become another file: no download may go on
        // writing into it under set ids of the old one.
        for (int i = 0; i < _tileSets->count(); i++) {
            if (auto* set = _tileSets->value<VntCachedTileSet*>(i)) {
                set->cancelDownloadTask();
            }
        }
    }
    _importing = true;
    setImportAction(ActionImporting);
    auto* task = new VntImportTileTask(path, _importReplace);
    connect(task, &VntImportTileTask::actionCompleted, this, &VntMapEngineManager::_actionCompleted);
    connect(task, &VntImportTileTask::actionProgress, this, &VntMapEngineManager::_actionProgressHandler);
    _addTask(task);
    return true;
}

void VntMapEngineManager::_actionProgressHandler(int percentage)
{
    _actionProgress = percentage;
    emit actionProgressChanged();
}

void VntMapEngineManager::_actionCompleted()
{
    // Copied before the signal goes out, because a handler reacting to ActionDone could start
    // another action and change the flag.
    const bool wasImport = _importing;
    setImportAction(ActionDone);
    // An import can bring in sets the list does not know; an export leaves the list as it was.
    if (wasImport) {
        loadTileSets();
    }
}

void VntMapEngineManager::resetAction()
{
    setImportAction(ActionNone);
}

void VntMapEngineManager::setImportAction(ImportAction action)
{
    // There is no check for an unchanged value, so the signal follows every call. An accepted
    // export therefore announces ActionNone first and ActionExporting after it.
    _importAction = action;
    emit importActionChanged();
}

void VntMapEngineManager::setImportReplace(bool replace)
{
    _importReplace = replace;
    emit importReplaceChanged();
}

void VntMapEngineManager::setFetchElevation(bool fetch)
{
    // The estimate is not redone here: the elevation share changes with the next
    // updateForCurrentView(). Switched on without a new estimate, startDownload() finds the
    // elevation range as the last call left it.
    _fetchElevation = fetch;
    emit fetchElevationChanged();
}

//-----------------------------------------------------------------------------
// Settings, errors and totals

void VntMapEngineManager::saveSetting(const QString& key, const QString& value)
{
    QSettings settings;
    // loadSetting() opens the same group, so the two must change together or stored values are no
    // longer found.
    settings.beginGroup(QLatin1String(settingsGroup));
    settings.setValue(key, value);
}

QString VntMapEngineManager::loadSetting(const QString& key, const QString& defaultValue)
{
    QSettings settings;
    settings.beginGroup(QLatin1String(settingsGroup));
    return settings.value(key, defaultValue).toString();
}

quint32 VntMapEngineManager::maxMemCache() const
{
    return getVntMapEngine()->maxMemCache();
}

void VntMapEngineManager::setMaxMemCache(quint32 size)
{
    // A size in megabytes. QGeoTiledMappingManagerEngineVnt reads it in its constructor, when it
    // sizes Qt's memory cache.
    getVntMapEngine()->setMaxMemCache(size);
}

quint32 VntMapEngineManager::maxDiskCache() const
{
    return getVntMapEngine()->maxDiskCache();
}

void VntMapEngineManager::setMaxDiskCache(quint32 size)
{
    getVntMapEngine()->setMaxDiskCache(size);
}

void VntMapEngineManager::taskError(VntMapTask::TaskType type, QString error)
{
    QString task;
    switch (type) {
    case VntMapTask::taskFetchTileSets:
        task = QStringLiteral("Fetch Tile Set");
        break;
    case VntMapTask::taskCreateTileSet:
        task = QStringLiteral("Create Tile Set");
        break;
    case VntMapTask::taskGetTileDownloadList:
        task = QStringLiteral("Get Tile Download List");
        break;
    case VntMapTask::taskUpdateTileDownloadState:
        task = QStringLiteral("Update Tile Download Status");
        break;
    case VntMapTask::taskDeleteTileSet:
        task = QStringLiteral("Delete Tile Set");
        break;
    case VntMapTask::taskReset:
        task = QStringLiteral("Reset Tile Sets");
        break;
    case VntMapTask::taskExport:
        task = QStringLiteral("Export Tile Sets");
        break;
    // Task types without wording of their own share this general label.
    default:
        task = QStringLiteral("Database Error");
        break;
    }
    // A new error replaces the previous text. The signal is emitted even when the text is the
    // same, so a repeated failure is announced again.
    _errorMessage = tr("Error in task: ") + task + tr("\nError description:\n") + error;
    qWarning() << "VntMapEngineManager::_taskError()";
    emit errorMessageChanged();
}

void VntMapEngineManager::_updateTotals(uint totaltiles, qulonglong totalsize, uint defaulttiles, qulonglong defaultsize)
{
    for (int i = 0; i < _tileSets->count(); i++) {
        auto* set = _tileSets->value<VntCachedTileSet*>(i);
        // The default set speaks for the whole cache: its saved figures receive the cache-wide
        // totals, its total figures those of the default set itself.
        if (set && set->defaultSet()) {
            set->setSavedTileSize(totalsize);
            set->setSavedTileCount(totaltiles);
            set->setTotalTileCount(defaulttiles);
            set->setTotalTileSize(defaultsize);
            return;
        }
    }
    _updateDiskFreeSpace();
}

void VntMapEngineManager::_updateDiskFreeSpace()
{
    const QString path = getVntMapEngine()->cachePath();
    if (path.isEmpty()) {
        return;
    }
    const QStorageInfo info(path);
    // Counting in kB lets volumes just under 4 TiB fit into 32 bits; 500 GiB, for example, gives
    // 524288000. For a volume that cannot be read QStorageInfo reports -1, which the division
    // turns into 0.
    const quint32 total = static_cast<quint32>(info.bytesTotal() / 1024);
    const quint32 free  = static_cast<quint32>(info.bytesFree() / 1024);
    qCDebug(VntMapEngineManagerLog) << info.rootPath() << "has" << free << "kB available";
    // The total is stored along with a changed free value, and one signal announces both; an
    // unchanged free value leaves the page undisturbed.
    if (free != _freeDiskSpace) {
        _freeDiskSpace = free;
        _diskSpace     = total;
        emit freeDiskSpaceChanged();
    }
}
