#pragma once

#include <QGeoCoordinate>
#include <QList>
#include <QObject>

// A geographic box with an altitude range, given by its north-west corner
// (highest altitude) and its south-east corner (lowest altitude). Owners assign
// the corners; the cube only answers questions about them.
//
// The reset state is an inverted box (north-west at the south-east limits and
// the other way round): an owner that keeps the maxima and minima of its points
// against it ends with the box around those points. Every query of an invalid
// cube answers an invalid coordinate, an empty list or 0.
class VntGeoBoundingCube : public QObject
{
    Q_OBJECT
    // Read-only for QML; owners assign the corners in code and re-read the cube.
    Q_PROPERTY(QGeoCoordinate pointNW READ pointNW CONSTANT)
    Q_PROPERTY(QGeoCoordinate pointSE READ pointSE CONSTANT)

public:
    VntGeoBoundingCube();
    VntGeoBoundingCube(const QGeoCoordinate& nw, const QGeoCoordinate& se);

    static constexpr double MaxNorth = 90.0;
    static constexpr double MaxSouth = -90.0;
    static constexpr double MaxWest = -180.0;
    static constexpr double MaxEast = 180.0;
    static constexpr double MaxAlt = 1000000.0;
    static constexpr double MinAlt = -1000000.0;

    Q_INVOKABLE void reset();
    Q_INVOKABLE bool isValid() const;
    Q_INVOKABLE QGeoCoordinate center() const;
    // A closed ring of five corners at the south-east corner's altitude. When
    // clipTo (km²) is positive and smaller than the area, the ring is a square
    // of that area around the centre instead.
    Q_INVOKABLE QList<QGeoCoordinate> polygon2D(double clipTo) const;
    Q_INVOKABLE QList<QGeoCoordinate> polygon2D() const { return polygon2D(0.0); }
    Q_INVOKABLE double width() const;   // metres
    Q_INVOKABLE double height() const;  // metres
    Q_INVOKABLE double area() const;    // square kilometres
    Q_INVOKABLE double radius() const;  // metres: half the corner-to-corner distance

    QGeoCoordinate pointNW() const { return _pointNW; }
    QGeoCoordinate pointSE() const { return _pointSE; }
    void setPointNW(const QGeoCoordinate& nw) { _pointNW = nw; }
    void setPointSE(const QGeoCoordinate& se) { _pointSE = se; }

private:
    QGeoCoordinate _pointNW;
    QGeoCoordinate _pointSE;
};
