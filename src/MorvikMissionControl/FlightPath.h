#pragma once

#include <QGeoCoordinate>
#include <QObject>

// One leg of a mission's flight path, from coord1 to coord2, with the result
// of the terrain check of that leg. The map draws each leg in the colour of
// terrainCollision. A leg counts as Collided until the mission's terrain check
// says otherwise. Each write stores and signals only a different value.
class FlightPath : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QGeoCoordinate coord1           READ coord1           WRITE setCoord1           NOTIFY coord1Changed)
    Q_PROPERTY(QGeoCoordinate coord2           READ coord2           WRITE setCoord2           NOTIFY coord2Changed)
    Q_PROPERTY(int            terrainCollision READ terrainCollision WRITE setTerrainCollision NOTIFY collisionChanged)

public:
    enum terrainCollisionEnum {
        NoData      = 0,
        Collided    = 1,
        NotCollided = 2,
    };
    Q_ENUM(terrainCollisionEnum)

    FlightPath(const QGeoCoordinate& coord1, const QGeoCoordinate& coord2, QObject* parent = nullptr);

    QGeoCoordinate coord1() const        { return _coord1; }
    QGeoCoordinate coord2() const        { return _coord2; }
    int            terrainCollision() const { return _terrainCollision; }

    void setCoord1(const QGeoCoordinate& coord);
    void setCoord2(const QGeoCoordinate& coord);
    void setTerrainCollision(int collision);

signals:
    void coord1Changed();
    void coord2Changed();
    void collisionChanged();

private:
    QGeoCoordinate _coord1;
    QGeoCoordinate _coord2;
    int            _terrainCollision = Collided;
};

Q_DECLARE_METATYPE(FlightPath*)
