#pragma once

#include <QGeoCoordinate>
#include <QObject>

// One editable coordinate as a QObject, so that QML list models can hold map
// vertices. Setting a coordinate makes it dirty; owners clear the flag after saving.
// Owned by the program towards QML: the QML engine never deletes it.
class VntQGeoCoordinate : public QObject
{
    Q_OBJECT

public:
    explicit VntQGeoCoordinate(const QGeoCoordinate& coordinate, QObject* parent = nullptr);

    Q_PROPERTY(QGeoCoordinate coordinate READ coordinate WRITE setCoordinate NOTIFY coordinateChanged)
    Q_PROPERTY(bool           dirty      READ dirty      WRITE setDirty      NOTIFY dirtyChanged)

    QGeoCoordinate coordinate() const { return _coordinate; }
    bool           dirty() const { return _dirty; }

    // Always emits coordinateChanged, even for an equal coordinate.
    void setCoordinate(const QGeoCoordinate& coordinate);
    void setDirty(bool dirty);

signals:
    void coordinateChanged(QGeoCoordinate coordinate);
    void dirtyChanged(bool dirty);

private:
    QGeoCoordinate _coordinate;
    bool           _dirty = false;
};
