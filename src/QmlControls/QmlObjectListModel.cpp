/*
 * Keeps a list of object pointers and tells views about each change of its rows. Insertions run
 * through insert(), which adopts the objects, grows the list and then has insertRows() announce
 * the new rows. Removals run through removeAt(), which disconnects the object and leaves both
 * erasing and announcing to removeRows(). clear() and swapObjectList() use a model reset instead,
 * or rely on the caller's when _outerReset is set. Null entries are allowed, so code that touches
 * an object checks it first.
 */
#include "QmlObjectListModel.h"

#include "VntLoggingCategory.h"

#include <QMetaMethod>
#include <QQmlEngine>

VNT_LOGGING_CATEGORY(QmlObjectListModelLog, "QmlObjectListModelLog")

namespace {

// Has to be in Qt's normalized form, as indexOfSignal() compares text, and has to match the
// SIGNAL() strings used to connect and disconnect.
const char* const kDirtyChangedSignature = "dirtyChanged(bool)";

// Looks the signal up at run time because the entries are known only as QObject. Null gives false,
// so callers need no check of their own.
bool hasDirtyChangedSignal(const QObject* object)
{
    return object && object->metaObject()->indexOfSignal(kDirtyChangedSignature) != -1;
}

} // namespace

QmlObjectListModel::QmlObjectListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

QmlObjectListModel::~QmlObjectListModel() = default;

QObject* QmlObjectListModel::get(int index)
{
    // Unlike operator[], this returns nullptr without logging a warning.
    if (index < 0 || index >= _objectList.count()) {
        return nullptr;
    }
    QObject* object = _objectList[index];
    // Returned from a method call, a parentless object would become QML's to
    // collect: one that lost its parent since it was added is marked here.
    _keepFromQmlCollector(object);
    return object;
}

QObject* QmlObjectListModel::operator[](int index) const
{
    if (index < 0 || index >= _objectList.count()) {
        qCWarning(QmlObjectListModelLog) << "Invalid index index:count" << index << _objectList.count();
        return nullptr;
    }
    return _objectList[index];
}

int QmlObjectListModel::count() const
{
    return rowCount();
}

int QmlObjectListModel::rowCount(const QModelIndex& /*parent*/) const
{
    return _objectList.count();
}

QVariant QmlObjectListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= _objectList.count()) {
        return QVariant();
    }

    QObject* object = _objectList[index.row()];
    switch (role) {
    case ObjectRole:
        return QVariant::fromValue(object);
    case TextRole:
        // A null entry still has a row, and its text is empty.
        return object ? object->objectName() : QString();
    default:
        return QVariant();
    }
}

bool QmlObjectListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != ObjectRole) {
        return false;
    }
    if (index.row() < 0 || index.row() >= _objectList.count()) {
        qCWarning(QmlObjectListModelLog) << "Invalid index index:count" << index.row() << _objectList.count();
        return false;
    }

    _objectList.replace(index.row(), value.value<QObject*>());
    emit dataChanged(index, index);
    return true;
}

bool QmlObjectListModel::insertRows(int position, int rows, const QModelIndex& /*parent*/)
{
    // The insert operations grow the list first, so the announced rows must already
    // be in it; announcing rows that do not exist would corrupt the views.
    if (position < 0 || rows < 1 || position + rows > _objectList.count()) {
        qCWarning(QmlObjectListModelLog) << "Invalid position position:count" << position << _objectList.count();
        return false;
    }

    // The end row is inclusive: two objects inserted at 1 are announced as rows 1 to 2.
    beginInsertRows(QModelIndex(), position, position + rows - 1);
    endInsertRows();
    emit countChanged(count());
    return true;
}

bool QmlObjectListModel::removeRows(int position, int rows, const QModelIndex& /*parent*/)
{
    if (position < 0 || position >= _objectList.count()) {
        qCWarning(QmlObjectListModelLog) << "Invalid position position:count" << position << _objectList.count();
        return false;
    }
    if (rows < 1) {
        return false;
    }
    // With 4 entries, position 3 and 5 rows, the count is cut to 1.
    if (position + rows > _objectList.count()) {
        qCWarning(QmlObjectListModelLog) << "Invalid rows position:rows:count" << position << rows << _objectList.count();
        // Remove what exists: the entries from position to the end.
        rows = _objectList.count() - position;
    }

    // The entries must leave the list between the begin and end calls, so views can still read the
    // old rows when the removal is announced.
    beginRemoveRows(QModelIndex(), position, position + rows - 1);
    for (int row = 0; row < rows; row++) {
        // The same position is removed each time, because the later entries move down by one.
        _objectList.removeAt(position);
    }
    endRemoveRows();
    emit countChanged(count());
    return true;
}

QHash<int, QByteArray> QmlObjectListModel::roleNames() const
{
    return {
        { ObjectRole, QByteArrayLiteral("object") },
        { TextRole,   QByteArrayLiteral("text") },
    };
}

void QmlObjectListModel::_adopt(QObject* object)
{
    if (!object) {
        return;
    }
    _keepFromQmlCollector(object);
    if (hasDirtyChangedSignal(object)) {
        connect(object, SIGNAL(dirtyChanged(bool)), this, SLOT(_childDirtyChanged(bool)));
    }
}

void QmlObjectListModel::_keepFromQmlCollector(QObject* object)
{
    // QML must never garbage-collect objects the C++ side still holds. Its
    // collector never deletes an object that has a parent, so only parentless
    // objects are marked: marking makes the engine's per-object record, which
    // the items of a plan of 65,535 (all parented, most never seen by QML)
    // cannot each afford.
    if (object && !object->parent()) {
        QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    }
}

void QmlObjectListModel::_markDirty()
{
    // Signals only the change from clean to dirty, so a series of insertions emits dirtyChanged
    // once.
    if (!_dirty) {
        _dirty = true;
        emit dirtyChanged(true);
    }
}

void QmlObjectListModel::insert(int index, QObject* object)
{
    // An index equal to the count is valid and means the end of the list, which is what append()
    // passes.
    if (index < 0 || index > _objectList.count()) {
        qCWarning(QmlObjectListModelLog) << "Invalid index index:count" << index << _objectList.count();
        return;
    }

    _adopt(object);
    _objectList.insert(index, object);
    // Must follow the list insertion: appending to 3 entries calls insertRows(3, 1), which is
    // accepted only because the count is already 4.
    insertRows(index, 1);
    _markDirty();
}

void QmlObjectListModel::insert(int index, const QList<QObject*>& objects)
{
    if (index < 0 || index > _objectList.count()) {
        qCWarning(QmlObjectListModelLog) << "Invalid index index:count" << index << _objectList.count();
        return;
    }
    // An empty batch leaves the dirty flag alone and never reaches insertRows(), which would
    // reject 0 rows with a warning.
    if (objects.isEmpty()) {
        return;
    }

    // Advancing the position keeps the order of the batch: A and B inserted at 1 into X, Y give X,
    // A, B, Y.
    int position = index;
    for (QObject* object : objects) {
        _adopt(object);
        _objectList.insert(position++, object);
    }
    // One announcement covers the whole batch, so views see a single insertion and countChanged is
    // emitted once.
    insertRows(index, objects.count());
    _markDirty();
}

void QmlObjectListModel::append(QObject* object)
{
    insert(_objectList.count(), object);
}

void QmlObjectListModel::append(const QList<QObject*>& objects)
{
    insert(_objectList.count(), objects);
}

QObject* QmlObjectListModel::removeAt(int index)
{
    if (index < 0 || index >= _objectList.count()) {
        qCWarning(QmlObjectListModelLog) << "Invalid index index:count" << index << _objectList.count();
        return nullptr;
    }

    // Fetched before removeRows() erases the entry, since the caller gets the pointer back.
    QObject* object = _objectList[index];
    // Disconnected first, so that later changes to the removed object no longer mark this list
    // dirty.
    if (hasDirtyChangedSignal(object)) {
        disconnect(object, SIGNAL(dirtyChanged(bool)), this, SLOT(_childDirtyChanged(bool)));
    }
    removeRows(index, 1);
    _markDirty();
    return object;
}

QObject* QmlObjectListModel::removeOne(QObject* object)
{
    // Finds the first matching entry. A missing object is no error here and gives nullptr without
    // a warning.
    const int index = _objectList.indexOf(object);
    if (index < 0) {
        return nullptr;
    }
    return removeAt(index);
}

void QmlObjectListModel::clear()
{
    // Between beginReset() and endReset() the caller's reset already covers the change, so no
    // second one is started inside it.
    if (!_outerReset) {
        beginResetModel();
    }
    _objectList.clear();
    if (!_outerReset) {
        endResetModel();
        emit countChanged(count());
    }
}

void QmlObjectListModel::clearAndDeleteContents()
{
    beginResetModel();
    for (QObject* object : qAsConst(_objectList)) {
        if (object) {
            object->deleteLater();
        }
    }
    clear();
    endResetModel();
}

QList<QObject*> QmlObjectListModel::swapObjectList(const QList<QObject*>& newList)
{
    // This copy keeps the old entries for the caller. QList shares its data implicitly, so no
    // elements are copied here.
    const QList<QObject*> oldList = _objectList;
    if (!_outerReset) {
        beginResetModel();
    }
    _objectList = newList;
    if (!_outerReset) {
        endResetModel();
        emit countChanged(count());
    }
    return oldList;
}

void QmlObjectListModel::beginReset()
{
    if (_outerReset) {
        qCWarning(QmlObjectListModelLog) << "QmlObjectListModel::beginReset already set";
    }
    // Set until endReset(), this makes clear() and swapObjectList() change the list without a
    // reset of their own.
    _outerReset = true;
    beginResetModel();
}

void QmlObjectListModel::endReset()
{
    if (!_outerReset) {
        qCWarning(QmlObjectListModelLog) << "QmlObjectListModel::endReset begin not set";
    }
    _outerReset = false;
    endResetModel();
}

void QmlObjectListModel::setDirty(bool dirty)
{
    if (_dirty == dirty) {
        return;
    }
    // Stored before the objects are cleared: if one answers with dirtyChanged(false),
    // _childDirtyChanged() finds the flag already false and keeps it so.
    _dirty = dirty;
    if (!dirty) {
        // Saving the list also saves its objects: clear their own flags too.
        for (int i = 0; i < _objectList.count(); i++) {
            QObject* object = _objectList[i];
            // The test matters because setProperty() would add a dynamic "dirty" property to an
            // object that declares none.
            if (object && object->property("dirty").isValid()) {
                object->setProperty("dirty", false);
            }
        }
    }
    // Sent after the loop, so listeners hear of a clean list once its objects have been told to
    // clear their flags.
    emit dirtyChanged(_dirty);
}

void QmlObjectListModel::_childDirtyChanged(bool dirty)
{
    // An object can set the flag but not clear it, because others in the list may still be dirty.
    // Clearing takes setDirty(false).
    _dirty |= dirty;
    // Emitted even when unchanged, so listeners see every child change.
    emit dirtyChanged(_dirty);
}
