#pragma once

#include <QGeoCoordinate>
#include <QObject>

// One radar-calibration flight of a mapping-area mission: a circle of radius
// metres around center, flown at flightAlt metres and flightSpeed m/s. The
// centre's altitude always equals flightAlt. index tells where the flight
// sits in the survey: 0 before it, 2 after it.
class RadarCalibrationMission : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double         flightSpeed READ flightSpeed WRITE setFlightSpeed NOTIFY flightSpeedChanged)
    Q_PROPERTY(double         flightAlt   READ flightAlt   WRITE setFlightAlt   NOTIFY flightAltChanged)
    Q_PROPERTY(double         radius      READ radius      WRITE setRadius      NOTIFY radiusChanged)
    Q_PROPERTY(QGeoCoordinate center      READ center      WRITE setCenter      NOTIFY centerChanged)

public:
    static constexpr double kDefaultFlightSpeed = 5.0;
    static constexpr double kDefaultFlightAlt   = 100.0;
    static constexpr double kDefaultRadius      = 50.0;

    RadarCalibrationMission(int index, const QGeoCoordinate& center);
    // A copy of other (values, centre and index), for the snapshot of an edit.
    explicit RadarCalibrationMission(const RadarCalibrationMission* other);

    double         flightSpeed() const { return _flightSpeed; }
    double         flightAlt() const   { return _flightAlt; }
    double         radius() const      { return _radius; }
    QGeoCoordinate center() const      { return _center; }
    int            index() const       { return _index; }

    // Doubles: nothing for a value equal under the fuzzy comparison.
    void setFlightSpeed(double speed);
    // Also lifts the centre to the new altitude (centerChanged).
    void setFlightAlt(double alt);
    // Also emits centerChanged, so the drawn circle follows.
    void setRadius(double radius);
    // Always stores; the altitude becomes flightAlt.
    void setCenter(const QGeoCoordinate& center);

signals:
    void flightSpeedChanged();
    void flightAltChanged();
    void radiusChanged();
    void centerChanged();

private:
    double         _flightSpeed = kDefaultFlightSpeed;
    double         _flightAlt   = kDefaultFlightAlt;
    double         _radius      = kDefaultRadius;
    QGeoCoordinate _center;
    int            _index       = 0;
};
