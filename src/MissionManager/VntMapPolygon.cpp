#include "VntMapPolygon.h"

#include "QmlObjectListModel.h"
#include "VntQGeoCoordinate.h"

VntMapPolygon::VntMapPolygon(QObject* parent)
    : QObject(parent)
    , _pathModel(new QmlObjectListModel(this))
{
}

void VntMapPolygon::setDirty(bool dirty)
{
    if (dirty != _dirty) {
        _dirty = dirty;
        emit dirtyChanged(_dirty);
    }
}

QGeoCoordinate VntMapPolygon::vertexCoordinate(int index) const
{
    if (index < 0 || index >= _path.count()) {
        return QGeoCoordinate();
    }
    return _path[index].value<QGeoCoordinate>();
}

void VntMapPolygon::appendVertex(const QGeoCoordinate& coordinate)
{
    _path.append(QVariant::fromValue(coordinate));
    _pathModel->append(new VntQGeoCoordinate(coordinate, this));
    setDirty(true);
    emit pathChanged();
    emit countChanged(count());
}

void VntMapPolygon::clear()
{
    _path.clear();
    emit pathChanged();
    _pathModel->clearAndDeleteContents();
    emit cleared();
    setDirty(true);
    emit countChanged(0);
}
