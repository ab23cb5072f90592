#pragma once

#include <QGeoCoordinate>
#include <QObject>

class Fact;

// An editable circle on the map: a centre, a radius fact in metres and, for
// circles that are flown (an orbit), the direction of flight and whether the
// map shows it.
class VntMapCircle : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QGeoCoordinate center            READ center            WRITE setCenter            NOTIFY centerChanged)
    Q_PROPERTY(Fact*          radius            READ radius            CONSTANT)
    Q_PROPERTY(bool           clockwiseRotation READ clockwiseRotation WRITE setClockwiseRotation NOTIFY clockwiseRotationChanged)
    Q_PROPERTY(bool           showRotation      READ showRotation      WRITE setShowRotation      NOTIFY showRotationChanged)
    Q_PROPERTY(bool           dirty             READ dirty             WRITE setDirty             NOTIFY dirtyChanged)

public:
    explicit VntMapCircle(QObject* parent = nullptr);

    QGeoCoordinate center() const            { return _center; }
    Fact*          radius() const            { return _radius; }
    bool           clockwiseRotation() const { return _clockwiseRotation; }
    bool           showRotation() const      { return _showRotation; }
    bool           dirty() const             { return _dirty; }

    // A different centre marks the circle dirty.
    void setCenter(const QGeoCoordinate& center);
    void setClockwiseRotation(bool clockwiseRotation);
    void setShowRotation(bool showRotation);
    void setDirty(bool dirty);

signals:
    void centerChanged(QGeoCoordinate center);
    void clockwiseRotationChanged(bool clockwiseRotation);
    void showRotationChanged(bool showRotation);
    void dirtyChanged(bool dirty);

private:
    QGeoCoordinate _center;
    Fact*          _radius            = nullptr;
    bool           _clockwiseRotation = true;
    bool           _showRotation      = false;
    bool           _dirty             = false;
};
