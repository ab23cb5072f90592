#pragma once

#include <QGeoCoordinate>
#include <QObject>
#include <QVariantList>

class QmlObjectListModel;

// An editable polygon on the map: its vertices in order, both as a path of
// coordinates (for map items) and as a model of coordinate objects (for
// vertex handles). Any change of the vertices marks it dirty.
class VntMapPolygon : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int                 count     READ count     NOTIFY countChanged)
    Q_PROPERTY(QVariantList        path      READ path      NOTIFY pathChanged)
    Q_PROPERTY(QmlObjectListModel* pathModel READ pathModel CONSTANT)
    Q_PROPERTY(bool                dirty     READ dirty     WRITE setDirty NOTIFY dirtyChanged)

public:
    explicit VntMapPolygon(QObject* parent = nullptr);

    int                 count() const { return _path.count(); }
    QVariantList        path() const  { return _path; }
    QmlObjectListModel* pathModel() const { return _pathModel; }
    bool                dirty() const { return _dirty; }
    void                setDirty(bool dirty);

    // The vertex at index; an invalid coordinate when index is out of range.
    Q_INVOKABLE QGeoCoordinate vertexCoordinate(int index) const;
    Q_INVOKABLE void           appendVertex(const QGeoCoordinate& coordinate);
    // Removes every vertex.
    Q_INVOKABLE void           clear();

signals:
    void countChanged(int count);
    void pathChanged();
    void dirtyChanged(bool dirty);
    void cleared();

private:
    QVariantList        _path;
    QmlObjectListModel* _pathModel;
    bool                _dirty = false;
};
