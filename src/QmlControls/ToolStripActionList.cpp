/*
 * Exposes a plain QList to QML as a list property. model() hands QML the list and four static
 * callbacks, which reach the storage through data and the owner through object.
 */
#include "ToolStripActionList.h"

QQmlListProperty<QObject> ToolStripActionList::model()
{
    return QQmlListProperty<QObject>(this, &_objects, &_append, &_count, &_at, &_clear);
}

void ToolStripActionList::_append(QQmlListProperty<QObject>* list, QObject* object)
{
    static_cast<QList<QObject*>*>(list->data)->append(object);
    emit static_cast<ToolStripActionList*>(list->object)->modelChanged();
}

int ToolStripActionList::_count(QQmlListProperty<QObject>* list)
{
    return static_cast<QList<QObject*>*>(list->data)->count();
}

QObject* ToolStripActionList::_at(QQmlListProperty<QObject>* list, int index)
{
    // value() gives null for an index out of range, where at() would assert.
    return static_cast<QList<QObject*>*>(list->data)->value(index);
}

void ToolStripActionList::_clear(QQmlListProperty<QObject>* list)
{
    static_cast<QList<QObject*>*>(list->data)->clear();
    emit static_cast<ToolStripActionList*>(list->object)->modelChanged();
}
