/*
 * Holds the vehicle's logs as a flat list for a QML view. Entries announce their own value changes
 * through their signals, while the model announces only rows added or removed. Each change of the
 * list sits between the begin and end calls Qt requires, and countChanged follows once the list is
 * consistent again.
 */
#include "VntLogModel.h"

#include "VntMapEngine.h"

#include <QQmlEngine>

#include <algorithm>

VntLogEntry::VntLogEntry(uint32_t logId, QObject* parent)
    : QObject(parent)
    , _id(logId)
    , _status(tr("Pending"))
{
}

QString VntLogEntry::sizeStr() const
{
    return VntMapEngine::formatByteSize(_size);
}

void VntLogEntry::setTime(const QDateTime& time)
{
    _time = time;
    emit timeChanged();
}

void VntLogEntry::setSize(uint32_t size)
{
    _size = size;
    emit sizeChanged();
}

void VntLogEntry::setReceived(bool received)
{
    _received = received;
    emit receivedChanged();
}

void VntLogEntry::setSelected(bool selected)
{
    _selected = selected;
    emit selectedChanged();
}

void VntLogEntry::setStatus(const QString& status)
{
    _status = status;
    emit statusChanged();
}

//-----------------------------------------------------------------------------

VntLogModel::VntLogModel(QObject* parent)
    : QAbstractListModel(parent)
{
    // QML reads entries through get() and the "logEntry" role.
    qRegisterMetaType<VntLogEntry*>("VntLogEntry*");
}

VntLogModel::~VntLogModel()
{
    // Entries cleared before are deleted by the event loop; these would be
    // left behind when the list goes without being cleared.
    qDeleteAll(_entries);
}

VntLogEntry* VntLogModel::get(int index) const
{
    // A negative or too large index gives null, so callers must check the result.
    return index >= 0 && index < _entries.count() ? _entries.at(index) : nullptr;
}

bool VntLogModel::anySelected() const
{
    return std::any_of(_entries.cbegin(), _entries.cend(), [](const VntLogEntry* entry) { return entry && entry->selected(); });
}

// Both ends are inclusive: 2 and 4 select three entries, while a last below first clears the
// selection. Only entries whose state differs are set, which spares the view needless signals.
void VntLogModel::selectOnly(int first, int last)
{
    for (int i = 0; i < _entries.count(); i++) {
        VntLogEntry* entry = _entries.at(i);
        const bool selected = i >= first && i <= last;
        if (entry && entry->selected() != selected) {
            entry->setSelected(selected);
        }
    }
}

void VntLogModel::append(VntLogEntry* entry)
{
    const int row = _entries.count();
    beginInsertRows(QModelIndex(), row, row);
    // An object without a parent that an invokable such as get() returns would otherwise pass to
    // the QML engine, whose garbage collector could delete it while it is still listed.
    QQmlEngine::setObjectOwnership(entry, QQmlEngine::CppOwnership);
    _entries.append(entry);
    endInsertRows();
    emit countChanged();
}

void VntLogModel::append(const QList<VntLogEntry*>& entries)
{
    // An empty list would give a last row before the first, which beginInsertRows does not accept.
    if (entries.isEmpty()) {
        return;
    }
    const int row = _entries.count();
    // The last row is inclusive: two entries added to three take rows 3 to 4.
    beginInsertRows(QModelIndex(), row, row + entries.count() - 1);
    for (VntLogEntry* entry : entries) {
        QQmlEngine::setObjectOwnership(entry, QQmlEngine::CppOwnership);
    }
    _entries.append(entries);
    endInsertRows();
    emit countChanged();
}

void VntLogModel::clear()
{
    if (_entries.isEmpty()) {
        return;
    }
    beginRemoveRows(QModelIndex(), 0, _entries.count() - 1);
    while (!_entries.isEmpty()) {
        VntLogEntry* entry = _entries.takeLast();
        if (entry) {
            // Deletion waits for the event loop, so code still using the entry in the current call
            // does not lose it midway.
            entry->deleteLater();
        }
    }
    endRemoveRows();
    emit countChanged();
}

int VntLogModel::rowCount(const QModelIndex& /*parent*/) const
{
    return _entries.count();
}

QVariant VntLogModel::data(const QModelIndex& index, int role) const
{
    // Roles other than logEntryRole, and rows outside the list, give an invalid QVariant.
    if (role != logEntryRole || index.row() < 0 || index.row() >= _entries.count()) {
        return QVariant();
    }
    return QVariant::fromValue(_entries.at(index.row()));
}

QHash<int, QByteArray> VntLogModel::roleNames() const
{
    return { { logEntryRole, QByteArrayLiteral("logEntry") } };
}
