/*
 * Answers size, centre and outline questions about a box held as two corners. The queries first
 * ask isValid() and return their neutral value when it fails, so a cube fresh from reset() can be
 * queried. The sizes come from QGeoCoordinate::distanceTo(), which works in metres along the
 * ground and leaves altitude out; area() and the clipping in polygon2D() convert to kilometres and
 * back.
 */
#include "VntGeoBoundingCube.h"

#include <QtMath>

VntGeoBoundingCube::VntGeoBoundingCube()
{
    reset();
}

VntGeoBoundingCube::VntGeoBoundingCube(const QGeoCoordinate& nw, const QGeoCoordinate& se)
    : _pointNW(nw)
    , _pointSE(se)
{
}

void VntGeoBoundingCube::reset()
{
    // These limits are the ones isValid() refuses. A first point at latitude 47 is above -90 and
    // below 90, so an owner tracking maxima and minima gets it as both the north and the south
    // side.
    _pointNW = QGeoCoordinate(MaxSouth, MaxEast, MaxAlt);
    _pointSE = QGeoCoordinate(MaxNorth, MaxWest, MinAlt);
}

bool VntGeoBoundingCube::isValid() const
{
    // A NaN altitude fails both comparisons, so a corner without altitude is invalid.
    return _pointNW.isValid() && _pointSE.isValid()
        && _pointNW.latitude() != MaxSouth && _pointSE.latitude() != MaxNorth
        && _pointNW.longitude() != MaxEast && _pointSE.longitude() != MaxWest
        && _pointNW.altitude() < MaxAlt && _pointSE.altitude() > MinAlt;
}

QGeoCoordinate VntGeoBoundingCube::center() const
{
    if (!isValid()) {
        return QGeoCoordinate();
    }
    // Shifts both latitudes to 0..180 before taking the mean and then shifts back: 10 and -20
    // become 100 and 70, their mean is 85, and the result is -5. Longitudes go the same way with
    // 180.
    const double lat = ((_pointNW.latitude() + MaxNorth) + (_pointSE.latitude() + MaxNorth)) / 2.0 - MaxNorth;
    const double lon = ((_pointNW.longitude() + MaxEast) + (_pointSE.longitude() + MaxEast)) / 2.0 - MaxEast;
    const double alt = (_pointNW.altitude() + _pointSE.altitude()) / 2.0;
    return QGeoCoordinate(lat, lon, alt);
}

static QList<QGeoCoordinate> ring(const QGeoCoordinate& tl, const QGeoCoordinate& br, double alt)
{
    return {
        QGeoCoordinate(tl.latitude(), tl.longitude(), alt),
        QGeoCoordinate(tl.latitude(), br.longitude(), alt),
        QGeoCoordinate(br.latitude(), br.longitude(), alt),
        QGeoCoordinate(br.latitude(), tl.longitude(), alt),
        QGeoCoordinate(tl.latitude(), tl.longitude(), alt),
    };
}

QList<QGeoCoordinate> VntGeoBoundingCube::polygon2D(double clipTo) const
{
    if (!isValid()) {
        return {};
    }
    if (clipTo > 0.0 && area() > clipTo) {
        const QGeoCoordinate c = center();
        const double side = qSqrt(clipTo);
        // Half the diagonal of the square, from kilometres to metres. A clipTo of 4 gives a side
        // of 2 km and about 1414 m from the centre to a corner.
        const double halfDiagonal = qSqrt(2.0 * (side / 2.0) * (side / 2.0)) * 1000.0;
        // Azimuth 315 leads north-west and 135 south-east. Both corners inherit the centre's
        // altitude, so the clipped ring lies at the mean of the two altitudes.
        const QGeoCoordinate tl = c.atDistanceAndAzimuth(halfDiagonal, 315.0);
        const QGeoCoordinate br = c.atDistanceAndAzimuth(halfDiagonal, 135.0);
        return ring(tl, br, br.altitude());
    }
    return ring(_pointNW, _pointSE, _pointSE.altitude());
}

double VntGeoBoundingCube::width() const
{
    if (!isValid()) {
        return 0.0;
    }
    // Measured along the northern edge; the southern edge of the same box can have another length,
    // as meridians converge towards the poles.
    return _pointNW.distanceTo(QGeoCoordinate(_pointNW.latitude(), _pointSE.longitude()));
}

double VntGeoBoundingCube::height() const
{
    if (!isValid()) {
        return 0.0;
    }
    return _pointNW.distanceTo(QGeoCoordinate(_pointSE.latitude(), _pointNW.longitude()));
}

double VntGeoBoundingCube::area() const
{
    if (!isValid()) {
        return 0.0;
    }
    return (width() / 1000.0) * (height() / 1000.0);
}

double VntGeoBoundingCube::radius() const
{
    if (!isValid()) {
        return 0.0;
    }
    return _pointNW.distanceTo(_pointSE) / 2.0;
}
