/*
 * Keeps facts and child groups in maps by name and, when the group has an update rate, holds back
 * their change signals. A raw change in an added fact puts the group on the shared FactGroupClock
 * if the fact has a deferred signal; the clock later calls _updateAllValues(), which sends what is
 * due and schedules the group again for the rest. setLiveUpdates() switches a batching group
 * between this path and immediate signals.
 */
#include "FactGroup.h"
#include "Fact.h"
#include "FactGroupClock.h"
#include "VntLoggingCategory.h"

#include <QQmlEngine>

VNT_LOGGING_CATEGORY(FactGroupLog, "FactGroupLog")

namespace {

// A batching group's fact recorded a change: the group goes out on the clock.
void scheduleIfDeferred(FactGroup* group, int updateRateMsecs, const Fact* fact)
{
    if (updateRateMsecs > 0 && fact->deferredValueChangeSignal()) {
        FactGroupClock::instance()->schedule(group, updateRateMsecs);
    }
}

} // namespace

FactGroup::FactGroup(int updateRateMsecs, const QString& metaDataJsonFile, QObject* parent)
    : QObject(parent)
    , _updateRateMsecs(updateRateMsecs)
{
    // Batching groups send their changes on the ticks of the clock every group
    // shares (FactGroupClock), not on a timer of their own: the groups of all
    // vehicles reach QML in one pass, and nothing ticks while nothing changed.
    if (!metaDataJsonFile.isEmpty()) {
        // Has to be filled before facts are added, since _addFact() looks up a fact's metadata
        // here once, at the moment of adding.
        _nameToFactMetaDataMap = FactMetaData::createMapFromJsonFile(metaDataJsonFile, this);
    }
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

FactGroup::FactGroup(QObject* parent)
    : QObject(parent)
    , _ignoreCamelCase(true)
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}


// Turns RollRate into rollRate and leaves the rest of the name alone. The test for an empty name
// must come before at(0), which needs a character to read.
QString FactGroup::_lookupName(const QString& name) const
{
    if (_ignoreCamelCase || name.isEmpty() || name.at(0).isLower()) {
        return name;
    }
    QString camelCaseName = name;
    camelCaseName[0]      = camelCaseName.at(0).toLower();
    return camelCaseName;
}

// A dotted name is split and its second part passed to the child group, which applies its own case
// rule: group.fact gives two parts, while a.b.c gives three and is refused. An unknown plain name
// answers false without a warning, unlike in getFact().
bool FactGroup::factExists(const QString& name)
{
    if (name.contains(QLatin1Char('.'))) {
        const QStringList parts = name.split(QLatin1Char('.'));
        if (parts.count() != 2) {
            qCWarning(FactGroupLog) << "Only single level of hierarchy supported" << name;
            return false;
        }
        FactGroup* factGroup = getFactGroup(parts[0]);
        if (!factGroup) {
            qCWarning(FactGroupLog) << "Unknown FactGroup" << parts[0];
            return false;
        }
        return factGroup->factExists(parts[1]);
    }
    return _nameToFactMap.contains(_lookupName(name));
}

Fact* FactGroup::getFact(const QString& name)
{
    if (name.contains(QLatin1Char('.'))) {
        const QStringList parts = name.split(QLatin1Char('.'));
        if (parts.count() != 2) {
            qCWarning(FactGroupLog) << "Only single level of hierarchy supported" << name;
            return nullptr;
        }
        FactGroup* factGroup = getFactGroup(parts[0]);
        if (!factGroup) {
            qCWarning(FactGroupLog) << "Unknown FactGroup" << parts[0];
            return nullptr;
        }
        return factGroup->getFact(parts[1]);
    }

    const QString lookupName = _lookupName(name);
    Fact*         fact       = _nameToFactMap.value(lookupName, nullptr);
    if (fact) {
        QQmlEngine::setObjectOwnership(fact, QQmlEngine::CppOwnership);
    } else {
        qCWarning(FactGroupLog) << "Unknown Fact" << lookupName;
    }
    return fact;
}

FactGroup* FactGroup::getFactGroup(const QString& name)
{
    const QString lookupName = _lookupName(name);
    FactGroup*    factGroup  = _nameToFactGroupMap.value(lookupName, nullptr);
    if (factGroup) {
        QQmlEngine::setObjectOwnership(factGroup, QQmlEngine::CppOwnership);
    } else {
        qCWarning(FactGroupLog) << "Unknown FactGroup" << lookupName;
    }
    return factGroup;
}

void FactGroup::setLiveUpdates(bool liveUpdates)
{
    if (_updateRateMsecs <= 0) {
        return;
    }
    if (liveUpdates) {
        FactGroupClock::instance()->remove(this);
    }
    for (Fact* fact : qAsConst(_nameToFactMap)) {
        fact->setSendValueChangedSignals(liveUpdates);
        // A signal may already be deferred when batching resumes, and no further raw change may
        // come to schedule it, so the facts are checked here.
        if (!liveUpdates) {
            scheduleIfDeferred(this, _updateRateMsecs, fact);
        }
    }
}

void FactGroup::handleMessage(Vehicle* vehicle, const mavlink_message_t& message)
{
    Q_UNUSED(vehicle)
    Q_UNUSED(message)
}

void FactGroup::_updateAllValues()
{
    FactGroupClock* clock = FactGroupClock::instance();
    bool waiting = false;
    for (Fact* fact : qAsConst(_nameToFactMap)) {
        if (!fact->deferredValueChangeSignal()) {
            continue;
        }
        // A fact slower than its group waits for a tick of its own period.
        if (!clock->isDue(fact)) {
            waiting = true;
            continue;
        }
        // Cleared before the emit: a slot that changes the fact again can then leave a new
        // deferred signal, which clearing afterwards would wipe out.
        fact->clearDeferredValueChangeSignal();
        emit fact->valueChanged(fact->cookedValue());
    }
    // One request covers all the facts held back. The clock cleared the group's pending mark
    // before calling this slot, so the request is not dismissed as a repeat.
    if (waiting) {
        clock->schedule(this, _updateRateMsecs);
    }
}

void FactGroup::_addFact(Fact* fact, const QString& name)
{
    // The first fact under a name stays; the second gets no metadata and no connection to the
    // clock.
    if (_nameToFactMap.contains(name)) {
        qCWarning(FactGroupLog) << "Duplicate Fact" << name;
        return;
    }

    // Comes before setMetaData(), so that a default value applied there already falls under the
    // group's signalling mode.
    fact->setSendValueChangedSignals(_updateRateMsecs == 0);
    if (FactMetaData* metaData = _nameToFactMetaDataMap.value(name, nullptr)) {
        fact->setMetaData(metaData, true /* setDefaultFromMetaData */);
    }
    _nameToFactMap[name] = fact;
    _factNames.append(name);
    if (_updateRateMsecs > 0) {
        connect(fact, &Fact::rawValueChanged, this, [this, fact]() { scheduleIfDeferred(this, _updateRateMsecs, fact); });
        // The connection is made after the metadata default was applied and misses that change, so
        // a signal deferred by then is scheduled here.
        scheduleIfDeferred(this, _updateRateMsecs, fact);
    }
    emit factNamesChanged();
}

// The map holds a bare pointer and is not told when the child is destroyed, so the child must live
// as long as its name can be looked up.
void FactGroup::_addFactGroup(FactGroup* factGroup, const QString& name)
{
    if (_nameToFactGroupMap.contains(name)) {
        qCWarning(FactGroupLog) << "Duplicate FactGroup" << name;
        return;
    }
    _nameToFactGroupMap[name] = factGroup;
    emit factGroupNamesChanged();
}

void FactGroup::_setTelemetryAvailable(bool telemetryAvailable)
{
    if (telemetryAvailable != _telemetryAvailable) {
        _telemetryAvailable = telemetryAvailable;
        emit telemetryAvailableChanged(_telemetryAvailable);
    }
}
