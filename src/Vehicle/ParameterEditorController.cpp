/*
 * Feeds a parameter editor: it sorts the active vehicle's facts into categories and groups,
 * searches them, and saves, compares and resets them. Choosing a category picks its first group,
 * and the group's facts become the shown parameters; a search shows its results in their place. A
 * comparison runs in two steps, buildDiffFromFile filling the list of differences and sendDiff
 * writing the chosen ones. Most operations first call _takeActiveVehicle, which sets the shared
 * _vehicle and _parameterMgr pointers.
 */
#include "ParameterEditorController.h"

#include "Fact.h"
#include "MultiVehicleManager.h"
#include "ParameterManager.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"
#include "VntWholeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QQmlEngine>
#include <QTextStream>

#include <algorithm>

VNT_LOGGING_CATEGORY(ParameterEditorControllerLog, "ParameterEditorControllerLog")

namespace {

constexpr int autopilotComponentId      = 1;
// Passed in place of a concrete component id by the searches and the SYS_AUTOCONFIG lookup.
constexpr int defaultComponentId        = -1;
constexpr int allComponents             = 0;
constexpr int cmdPreflightStorage       = 245;   // MAV_CMD_PREFLIGHT_STORAGE
constexpr float storageResetToDefaults  = 2;
constexpr float storageMissionUntouched = -1;
constexpr int sysAutoconfigReset        = 2;

const QString standardCategory = QStringLiteral("Standard");
const QString otherCategory    = QStringLiteral("Other");
const QString miscGroup        = QStringLiteral("Misc");

// Index before which an entry named name goes to keep names in order: the
// first entry whose name sorts after it, else the end.
template<class T, class NameOf>
int sortedIndex(const QmlObjectListModel* list, const QString& name, NameOf nameOf)
{
    // The comparison is strict, so an entry goes after those with an equal name. The result keeps
    // the list in order only if it was in order before.
    for (int i = 0; i < list->count(); ++i) {
        if (nameOf(list->value<T*>(i)) > name) {
            return i;
        }
    }
    return list->count();
}

// Moves the entry named name of list to position to (-1: the end) when it is elsewhere.
template<class T>
void moveNamed(QmlObjectListModel* list, const QString& name, int to)
{
    for (int i = 0; i < list->count(); ++i) {
        T* entry = list->value<T*>(i);
        if (entry && entry->name == name) {
            // The target counts positions with the entry still in the list. In a list of five, -1
            // means 4; after the removal four remain, so inserting at 4 appends. A name that isn't
            // found leaves the list as it is.
            const int target = to < 0 ? list->count() - 1 : to;
            if (i != target) {
                list->removeAt(i);
                list->insert(target, entry);
            }
            return;
        }
    }
}

QmlObjectListModel* ownedModel(QObject* parent)
{
    auto* model = new QmlObjectListModel(parent);
    // Explicit C++ ownership keeps the QML engine from garbage-collecting a model that its parent
    // still uses.
    QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
    return model;
}

} // namespace

ParameterEditorGroup::ParameterEditorGroup(QObject* parent)
    : QObject(parent)
    , facts(ownedModel(this))
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

ParameterEditorCategory::ParameterEditorCategory(QObject* parent)
    : QObject(parent)
    , groups(ownedModel(this))
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

// The flag marks the entry for sendDiff, which skips entries without it.
void ParameterEditorDiff::setLoad(bool load)
{
    if (load != _load) {
        _load = load;
        emit loadChanged(load);
    }
}

// Held without the dot, which saveFile adds.
const char* const ParameterEditorController::parameterFileExtension = "params";

ParameterEditorController::ParameterEditorController(QObject* parent)
    : FactPanelController(parent)
    , _categories(ownedModel(this))
    , _diffList(ownedModel(this))
    , _searchResults(ownedModel(this))
{
    // Runs before the connections below because it sets _vehicle, which the factAdded connection
    // needs. Without an active vehicle the lists stay empty.
    _buildLists();

    connect(this, &ParameterEditorController::currentCategoryChanged,  this, &ParameterEditorController::_currentCategoryChanged);
    connect(this, &ParameterEditorController::currentGroupChanged,     this, &ParameterEditorController::_currentGroupChanged);
    connect(this, &ParameterEditorController::searchTextChanged,       this, &ParameterEditorController::_searchTextChanged);
    // Text and filter share one slot because both decide what goes into the same result list.
    connect(this, &ParameterEditorController::showModifiedOnlyChanged, this, &ParameterEditorController::_searchTextChanged);
    if (_vehicle && _vehicle->parameterManager()) {
        connect(_vehicle->parameterManager(), &ParameterManager::factAdded, this, &ParameterEditorController::_factAdded);
    }
    VntApplication* app = vntApp();
    if (app && app->toolbox() && app->toolbox()->multiVehicleManager()) {
        connect(app->toolbox()->multiVehicleManager(), &MultiVehicleManager::activeVehicleAvailableChanged,
                this, &ParameterEditorController::_activeVehicleChanged);
    }

    // Must follow the connections: the change signal is what selects the first group and, through
    // it, the shown parameters.
    if (_categories->count() > 0) {
        setCurrentCategory(_categories->get(0));
    }
}

// Points _vehicle and _parameterMgr at the active vehicle. On false both keep their earlier
// values, so callers return before using them. The category lists are not rebuilt here.
bool ParameterEditorController::_takeActiveVehicle()
{
    Vehicle* vehicle = _activeVehicle();
    if (!vehicle || !vehicle->parameterManager()) {
        return false;
    }
    _vehicle      = vehicle;
    _parameterMgr = vehicle->parameterManager();
    return true;
}

//-----------------------------------------------------------------------------
// Categories and groups

void ParameterEditorController::_buildLists()
{
    if (!_takeActiveVehicle()) {
        return;
    }
    // The autopilot's categories come first, with Standard at the head and Other at the end. These
    // moves run before the remaining components are added, so a category that only another
    // component brings is listed after Other.
    _buildListsForComponent(autopilotComponentId);
    moveNamed<ParameterEditorCategory>(_categories, standardCategory, 0);
    moveNamed<ParameterEditorCategory>(_categories, otherCategory, -1);

    QList<int> componentIds = _parameterMgr->parameterComponentIds();
    // Ascending ids make the order of the added categories independent of the order in which the
    // ids are delivered.
    std::sort(componentIds.begin(), componentIds.end());
    for (int compId : componentIds) {
        if (compId != autopilotComponentId) {
            _buildListsForComponent(compId);
        }
    }

    // Done last because each component may add groups to a category that already exists, which
    // would leave Misc in the middle.
    for (int i = 0; i < _categories->count(); ++i) {
        moveNamed<ParameterEditorGroup>(_categories->value<ParameterEditorCategory*>(i)->groups, miscGroup, -1);
    }
}

void ParameterEditorController::_buildListsForComponent(int compId)
{
    if (!_parameterMgr) {
        return;
    }
    for (const QString& name : _parameterMgr->componentParameterNames(compId)) {
        Fact* fact = _parameterMgr->getParameter(compId, name);
        // Facts are appended in the order of componentParameterNames; only facts that arrive later
        // are placed by name.
        _groupForFact(compId, fact, false)->facts->append(fact);
    }
}

// Finds the group for a fact by category name, then group name, making whichever is missing. With
// sorted false a new entry goes to the end, as the initial build wants; with true it goes to its
// place by name. The component id is not part of the key: a group keeps the id of the fact that
// created it.
ParameterEditorGroup* ParameterEditorController::_groupForFact(int compId, Fact* fact, bool sorted)
{
    const QString categoryName = fact->category();
    ParameterEditorCategory* category = _mapCategoryName2Category.value(categoryName);
    if (!category) {
        category       = new ParameterEditorCategory(this);
        category->name = categoryName;
        // The map serves lookups and the list keeps the display order. A new category must enter
        // both, or the next fact with that name would create a second one.
        _mapCategoryName2Category[categoryName] = category;
        const int index = sorted
            ? sortedIndex<ParameterEditorCategory>(_categories, categoryName, [](ParameterEditorCategory* c) { return c->name; })
            : _categories->count();
        _categories->insert(index, category);
    }

    const QString groupName = fact->group();
    ParameterEditorGroup* group = category->mapGroupName2Group.value(groupName);
    if (!group) {
        group              = new ParameterEditorGroup(this);
        group->componentId = compId;
        group->name        = groupName;
        category->mapGroupName2Group[groupName] = group;
        const int index = sorted
            ? sortedIndex<ParameterEditorGroup>(category->groups, groupName, [](ParameterEditorGroup* g) { return g->name; })
            : category->groups->count();
        category->groups->insert(index, group);
    }
    return group;
}

void ParameterEditorController::_factAdded(int compId, Fact* fact)
{
    if (!fact) {
        return;
    }
    // The group is already filled and possibly on display, so the fact is inserted at its place by
    // name instead of appended.
    ParameterEditorGroup* group = _groupForFact(compId, fact, true);
    const int index = sortedIndex<Fact>(group->facts, fact->name(), [](Fact* f) { return f->name(); });
    group->facts->insert(index, fact);
}

void ParameterEditorController::_activeVehicleChanged(bool res)
{
    // MultiVehicleManager announces false before it switches or deletes the active vehicle, so the
    // pointer is dropped at that point. The next successful _takeActiveVehicle sets it again.
    if (!res) {
        _vehicle = nullptr;
    }
}

//-----------------------------------------------------------------------------
// Choosing and searching

void ParameterEditorController::setSearchText(const QString& searchText)
{
    if (searchText != _searchText) {
        _searchText = searchText;
        emit searchTextChanged(searchText);
    }
}

void ParameterEditorController::setCurrentCategory(QObject* category)
{
    // An object of another type casts to null and so clears the choice, just as passing null does.
    auto* chosen = qobject_cast<ParameterEditorCategory*>(category);
    if (chosen != _currentCategory) {
        _currentCategory = chosen;
        emit currentCategoryChanged();
    }
}

void ParameterEditorController::setCurrentGroup(QObject* group)
{
    // Like the category, a group of the wrong type counts as none. The signal leads to
    // _currentGroupChanged, which replaces the shown parameters.
    auto* chosen = qobject_cast<ParameterEditorGroup*>(group);
    if (chosen != _currentGroup) {
        _currentGroup = chosen;
        emit currentGroupChanged();
    }
}

void ParameterEditorController::setParameters(QmlObjectListModel* parameters)
{
    if (parameters != _parameters) {
        _parameters = parameters;
        emit parametersChanged();
    }
}

void ParameterEditorController::setShowModifiedOnly(bool showModifiedOnly)
{
    if (showModifiedOnly != _showModifiedOnly) {
        _showModifiedOnly = showModifiedOnly;
        emit showModifiedOnlyChanged();
    }
}

void ParameterEditorController::setDiffOtherVehicle(bool diffOtherVehicle)
{
    if (diffOtherVehicle != _diffOtherVehicle) {
        _diffOtherVehicle = diffOtherVehicle;
        emit diffOtherVehicleChanged(diffOtherVehicle);
    }
}

void ParameterEditorController::setDiffMultipleComponents(bool diffMultipleComponents)
{
    if (diffMultipleComponents != _diffMultipleComponents) {
        _diffMultipleComponents = diffMultipleComponents;
        emit diffMultipleComponentsChanged(diffMultipleComponents);
    }
}

void ParameterEditorController::_currentCategoryChanged()
{
    // A missing or empty category clears the group, and with it the shown parameters.
    setCurrentGroup(_currentCategory && _currentCategory->groups->count() > 0 ? _currentCategory->groups->get(0) : nullptr);
}

void ParameterEditorController::_currentGroupChanged()
{
    _parameters = _currentGroup ? _currentGroup->facts : nullptr;
    emit parametersChanged();
}

bool ParameterEditorController::_matchesAllWords(Fact* fact, const QStringList& words)
{
    // Each word may match in a different field: for "roll gain", one can be in the name and the
    // other in a description. An empty word list matches every fact, which lets the modified-only
    // filter work without any text.
    for (const QString& word : words) {
        if (!fact->name().contains(word, Qt::CaseInsensitive)
                && !fact->shortDescription().contains(word, Qt::CaseInsensitive)
                && !fact->longDescription().contains(word, Qt::CaseInsensitive)) {
            return false;
        }
    }
    return true;
}

void ParameterEditorController::_searchTextChanged()
{
    // Empty parts are skipped, so repeated spaces add no words and a text of spaces alone counts
    // as no search.
    const QStringList words = _searchText.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty() && !_showModifiedOnly) {
        // A search leaves the current category null, so choosing the first one counts as a change
        // and leads the view back to a group. This comes before the results are cleared, while
        // they may still be on display.
        setCurrentCategory(_categories->count() > 0 ? _categories->get(0) : nullptr);
        _searchResults->clear();
        return;
    }
    if (!_takeActiveVehicle()) {
        return;
    }

    // The reset must be closed by endReset below, so nothing in between may return early.
    _searchResults->beginReset();
    _searchResults->clear();
    for (const QString& name : _parameterMgr->componentParameterNames(defaultComponentId)) {
        Fact* fact = _parameterMgr->getParameter(defaultComponentId, name);
        // A parameter whose default is unknown never counts as modified.
        const bool modified = fact->defaultValueAvailable() && !fact->valueEqualsDefault();
        if ((!_showModifiedOnly || modified) && _matchesAllWords(fact, words)) {
            _searchResults->append(fact);
        }
    }
    _searchResults->endReset();

    // When the results are already on display, the refilled list is the same object and needs no
    // signal.
    if (_parameters != _searchResults) {
        _parameters = _searchResults;
        emit parametersChanged();
        // Quietly: the slots would show a group again.
        _currentCategory = nullptr;
        // Both choices are cleared so that picking the same category or group afterwards registers
        // as a change and replaces the results.
        _currentGroup    = nullptr;
    }
}

QStringList ParameterEditorController::searchParameters(const QString& searchText, bool searchInName, bool searchInDescriptions)
{
    QStringList names;
    if (!_takeActiveVehicle()) {
        return names;
    }
    for (const QString& name : _parameterMgr->componentParameterNames(defaultComponentId)) {
        Fact* fact = _parameterMgr->getParameter(defaultComponentId, name);
        // Empty text matches every parameter, even with both flags off; other text with both flags
        // off matches none. The text is sought as one phrase, not word by word as in the editor's
        // own search.
        if (searchText.isEmpty()
                || (searchInName && fact->name().contains(searchText, Qt::CaseInsensitive))
                || (searchInDescriptions && (fact->shortDescription().contains(searchText, Qt::CaseInsensitive)
                                             || fact->longDescription().contains(searchText, Qt::CaseInsensitive)))) {
            names.append(name);
        }
    }
    names.sort(Qt::CaseSensitive);
    return names;
}

//-----------------------------------------------------------------------------
// Files

void ParameterEditorController::saveToFile(const QString& filename)
{
    QString errorMessage;
    // An empty file name or a missing vehicle fails without a message and is passed over silently;
    // only a failed write is reported.
    if (!saveFile(filename, errorMessage) && !errorMessage.isEmpty()) {
        qCWarning(ParameterEditorControllerLog) << errorMessage;
        vntApp()->showAppMessage(errorMessage);
    }
}

bool ParameterEditorController::saveFile(const QString& filename, QString& errorMessage)
{
    if (filename.isEmpty() || !_takeActiveVehicle()) {
        return false;
    }
    QString path = filename;
    // Only the last part of the path is tested, so a dot in a folder name doesn't count:
    // "/logs.d/tune" becomes "/logs.d/tune.params", while "tune.txt" stays as it is.
    if (!QFileInfo(filename).fileName().contains(QLatin1Char('.'))) {
        path += QStringLiteral(".%1").arg(QLatin1String(parameterFileExtension));
    }
    // The text is composed in memory first, so the destination isn't touched until the whole
    // content exists.
    QString text;
    QTextStream stream(&text);
    _parameterMgr->writeParametersToStream(stream);
    QString reason;
    if (!VntWholeFile::write(path, text.toUtf8(), &reason, VntWholeFile::Text)) {
        errorMessage = tr("Unable to create file: %1").arg(path) + QLatin1Char('\n') + reason;
        return false;
    }
    return true;
}

bool ParameterEditorController::buildDiffFromFile(const QString& filename)
{
    if (!_takeActiveVehicle()) {
        return false;
    }
    QFile file(filename);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        vntApp()->showAppMessage(tr("Unable to open file: %1").arg(filename));
        return false;
    }
    // The earlier comparison is dropped only once the file is open; a file that can't be opened
    // leaves it in place.
    clearDiff();

    const QList<ParameterManager::FileRow> rows = ParameterManager::readParametersFromText(QTextStream(&file).readAll(), true);
    // -1 stands for no row seen yet. Later rows are compared with the first one's component: rows
    // for 1, 1 and 50 set the flag at the third. Both flags also count rows that are dropped
    // further down as equal.
    int firstComponentId = -1;
    for (const ParameterManager::FileRow& row : rows) {
        if (row.vehicleId != _vehicle->id()) {
            _diffOtherVehicle = true;
        }
        if (firstComponentId == -1) {
            firstComponentId = row.componentId;
        } else if (row.componentId != firstComponentId) {
            _diffMultipleComponents = true;
        }

        auto* diff = new ParameterEditorDiff(this);
        diff->componentId = row.componentId;
        diff->name        = row.name;
        diff->valueType   = ParameterManager::mavTypeToFactType(row.mavType);
        if (!_parameterMgr->parameterExists(row.componentId, row.name)) {
            // There is no fact to format or convert the value, so the file's text is shown as it
            // stands and sendDiff later uses the type stored above.
            diff->noVehicleValue = true;
            diff->fileValue      = row.valueText;
            diff->fileValueVar   = row.value;
        } else {
            Fact* vehicleFact = _parameterMgr->getParameter(row.componentId, row.name);
            // The file's value shown as the vehicle's fact would show it.
            Fact fileFact(row.componentId, row.name, vehicleFact->type());
            FactMetaData* metaData = vehicleFact->metaData();
            // The metadata object belongs to the vehicle's fact and is only borrowed by fileFact.
            // The reboot flag is off just while the file's value is set and must be restored right
            // after, or the vehicle's own parameter would lose it.
            const bool rebootRequired = metaData && metaData->vehicleRebootRequired();
            if (metaData) {
                metaData->setVehicleRebootRequired(false);
            }
            fileFact.setMetaData(metaData);
            fileFact.setRawValue(row.value);
            if (metaData) {
                metaData->setVehicleRebootRequired(rebootRequired);
            }
            // Both sides are compared as raw values of facts with the same type and metadata. An
            // equal row is no difference; its entry is not in the list yet, so it can be deleted
            // directly.
            if (vehicleFact->rawValue() == fileFact.rawValue()) {
                delete diff;
                continue;
            }
            // The text is for display, while the raw value beside it is what sendDiff writes.
            diff->fileValue    = fileFact.enumOrValueString();
            diff->fileValueVar = fileFact.rawValue();
            diff->vehicleValue = vehicleFact->enumOrValueString();
            diff->units        = vehicleFact->cookedUnits();
        }
        _diffList->append(diff);
    }

    // The loop sets the flags directly, so their signals go out once here, after the list is
    // complete.
    emit diffOtherVehicleChanged(_diffOtherVehicle);
    emit diffMultipleComponentsChanged(_diffMultipleComponents);
    return true;
}

void ParameterEditorController::clearDiff()
{
    // The entries are children of the controller; merely taking them off the list would keep them
    // in memory until it is destroyed.
    _diffList->clearAndDeleteContents();
    _diffOtherVehicle       = false;
    _diffMultipleComponents = false;
    emit diffOtherVehicleChanged(false);
    emit diffMultipleComponentsChanged(false);
}

void ParameterEditorController::sendDiff()
{
    // Works with the manager already held instead of taking the active vehicle again. The list
    // itself is left unchanged, so entries stay after they are sent.
    if (!_parameterMgr) {
        return;
    }
    for (int i = 0; i < _diffList->count(); ++i) {
        auto* diff = _diffList->value<ParameterEditorDiff*>(i);
        if (!diff->load()) {
            continue;
        }
        // A parameter the vehicle doesn't list has no fact to set, so its value goes straight to
        // the manager with the type read from the file.
        if (diff->noVehicleValue) {
            _parameterMgr->_factRawValueUpdateWorker(diff->componentId, diff->name, diff->valueType, diff->fileValueVar);
        } else {
            _parameterMgr->getParameter(diff->componentId, diff->name)->setRawValue(diff->fileValueVar);
        }
    }
}

//-----------------------------------------------------------------------------
// Vehicle-wide actions

void ParameterEditorController::refresh()
{
    if (_takeActiveVehicle()) {
        _parameterMgr->refreshAllParameters(allComponents);
    }
}

void ParameterEditorController::resetAllToDefaults()
{
    if (!_takeActiveVehicle()) {
        return;
    }
    // The reset is queued before the reload is requested, and the -1 leaves the stored mission
    // alone.
    _vehicle->queueCommand(autopilotComponentId, cmdPreflightStorage, true, storageResetToDefaults, storageMissionUntouched);
    refresh();
}

void ParameterEditorController::resetAllToVehicleConfiguration()
{
    if (!_parameterMgr) {
        return;
    }
    // The reset is requested by writing a parameter, not by a command, and the reload follows the
    // write.
    _parameterMgr->getParameter(defaultComponentId, QStringLiteral("SYS_AUTOCONFIG"))->setRawValue(sysAutoconfigReset);
    refresh();
}
