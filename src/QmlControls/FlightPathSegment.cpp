/*
 * Follows one leg from its two ends to a terrain collision flag. A changed coordinate updates the
 * distance at once and restarts a delay timer; when the timer fires, the known heights are dropped
 * and a FlightPathTerrainQuery is asked for new ones. The answer refills the heights and reruns
 * the collision test, which a changed altitude also does directly. The distance, the heights and
 * their spacing are shared state, and the collision test reads them as they stand.
 */
#include "FlightPathSegment.h"

#include "VntGeo.h"
#include "VntLoggingCategory.h"

#include <QTimerEvent>

#include <algorithm>

VNT_LOGGING_CATEGORY(FlightPathSegmentLog, "FlightPathSegmentLog")

FlightPathSegment::FlightPathSegment(SegmentType segmentType,
                                     const QGeoCoordinate& coord1, double coord1AMSLAlt,
                                     const QGeoCoordinate& coord2, double coord2AMSLAlt,
                                     bool queryTerrainData, QObject* parent, FirstTerrainQuery firstQuery)
    : QObject(parent)
    , _coord1(coord1)
    , _coord2(coord2)
    , _coord1AMSLAlt(coord1AMSLAlt)
    , _coord2AMSLAlt(coord2AMSLAlt)
    , _queryTerrainData(queryTerrainData)
    , _segmentType(segmentType)
{
    // The distance comes first: the collision test that follows a terrain answer divides by it.
    _updateTotalDistance();

    qCDebug(FlightPathSegmentLog) << this << "new" << coord1 << coord2 << coord1AMSLAlt << coord2AMSLAlt << _totalDistance;

    if (firstQuery == FirstTerrainQuery::AtConstruction) {
        _sendTerrainPathQuery();
    }
}

// The flag is also set by a query that a coordinate change sent, so a holder that asks late does
// not send a second one.
void FlightPathSegment::sendFirstTerrainQuery()
{
    if (!_terrainQuerySent) {
        _sendTerrainPathQuery();
    }
}

// Tells both kinds of follower, signal connections first and then the observer, which may be
// unset.
void FlightPathSegment::_emitProfileChanged()
{
    emit profileChanged();
    if (_profileObserver) {
        _profileObserver();
    }
}

void FlightPathSegment::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == _delayedTerrainPathQueryTimer.timerId()) {
        // A QBasicTimer repeats until stopped; stopping it here makes the delay fire once per
        // pause.
        _delayedTerrainPathQueryTimer.stop();
        _sendTerrainPathQuery();
        return;
    }
    QObject::timerEvent(event);
}

void FlightPathSegment::setSpecialVisual(bool specialVisual)
{
    if (_specialVisual != specialVisual) {
        _specialVisual = specialVisual;
        emit specialVisualChanged(_specialVisual);
    }
}

void FlightPathSegment::setCoordinate1(const QGeoCoordinate& coordinate)
{
    if (_coord1 != coordinate) {
        _coord1 = coordinate;
        emit coordinate1Changed(_coord1);
        // Starting a running timer restarts it, so the delay counts from the last change: moves at
        // 0, 150 and 300 ms send one query at about 500 ms.
        _delayedTerrainPathQueryTimer.start(TerrainQueryDelayMSecs, this);
        _updateTotalDistance();
    }
}

void FlightPathSegment::setCoordinate2(const QGeoCoordinate& coordinate)
{
    if (_coord2 != coordinate) {
        _coord2 = coordinate;
        emit coordinate2Changed(_coord2);
        _delayedTerrainPathQueryTimer.start(TerrainQueryDelayMSecs, this);
        _updateTotalDistance();
    }
}

// The terrain under the leg depends on the coordinates alone, so a new altitude needs no query,
// only a new test against the heights already held.
void FlightPathSegment::setCoord1AMSLAlt(double alt)
{
    if (!fuzzyCompare(alt, _coord1AMSLAlt)) {
        _coord1AMSLAlt = alt;
        emit coord1AMSLAltChanged();
        _updateTerrainCollision();
    }
}

void FlightPathSegment::setCoord2AMSLAlt(double alt)
{
    if (!fuzzyCompare(alt, _coord2AMSLAlt)) {
        _coord2AMSLAlt = alt;
        emit coord2AMSLAltChanged();
        _updateTerrainCollision();
    }
}

// Measures along the ground, without the altitudes. An invalid end gives 0, which the collision
// test treats as a leg without slope.
void FlightPathSegment::_updateTotalDistance()
{
    double newTotalDistance = 0.0;
    if (_coord1.isValid() && _coord2.isValid()) {
        newTotalDistance = _coord1.distanceTo(_coord2);
    }
    if (!fuzzyCompare(newTotalDistance, _totalDistance)) {
        _totalDistance = newTotalDistance;
        emit totalDistanceChanged(_totalDistance);
        _emitProfileChanged();
    }
}

void FlightPathSegment::_sendTerrainPathQuery()
{
    _terrainQuerySent = true;
    if (!_queryTerrainData || !_coord1.isValid() || !_coord2.isValid()) {
        return;
    }
    qCDebug(FlightPathSegmentLog) << this << "_sendTerrainPathQuery";

    // Without the disconnect, a late answer for the old ends could overwrite the heights of the
    // new ones.
    if (_currentTerrainPathQuery) {
        // The older query still deletes itself when it answers; its answer is ignored.
        disconnect(_currentTerrainPathQuery, nullptr, this, nullptr);
        _currentTerrainPathQuery = nullptr;
    }

    // The old heights belong to the old path. They are cleared and announced before the new query
    // leaves, so a profile drawn meanwhile shows no terrain instead of the wrong one.
    _amslTerrainHeights.clear();
    _distanceBetween = 0.0;
    _finalDistanceBetween = 0.0;
    emit distanceBetweenChanged(0.0);
    emit finalDistanceBetweenChanged(0.0);
    emit amslTerrainHeightsChanged();
    _emitProfileChanged();

    _currentTerrainPathQuery = FlightPathTerrainQuery::create();
    if (!_currentTerrainPathQuery) {
        qCDebug(FlightPathSegmentLog) << this << "no terrain service";
        return;
    }
    // Connected before the request, so that an answer given during requestData() is not lost.
    connect(_currentTerrainPathQuery, &FlightPathTerrainQuery::terrainDataReceived, this, &FlightPathSegment::_terrainDataReceived);
    _currentTerrainPathQuery->requestData(_coord1, _coord2);
}

void FlightPathSegment::_terrainDataReceived(bool success, const FlightPathTerrainQuery::PathHeightInfo_t& pathHeightInfo)
{
    qCDebug(FlightPathSegmentLog) << this << "_terrainDataReceived" << success << pathHeightInfo.heights.count();

    // After a failure the heights stay empty, as _sendTerrainPathQuery() left them.
    if (success) {
        if (!fuzzyCompare(pathHeightInfo.distanceBetween, _distanceBetween)) {
            _distanceBetween = pathHeightInfo.distanceBetween;
            emit distanceBetweenChanged(_distanceBetween);
        }
        if (!fuzzyCompare(pathHeightInfo.finalDistanceBetween, _finalDistanceBetween)) {
            _finalDistanceBetween = pathHeightInfo.finalDistanceBetween;
            emit finalDistanceBetweenChanged(_finalDistanceBetween);
        }
        _amslTerrainHeights.clear();
        _amslTerrainHeights.reserve(pathHeightInfo.heights.count());
        for (const double height : pathHeightInfo.heights) {
            _amslTerrainHeights.append(height);
        }
        emit amslTerrainHeightsChanged();
        emit terrainDataRecievedSuccess();
    }
    if (_terrainQueryFailed != !success) {
        _terrainQueryFailed = !success;
        emit terrainQueryFailedChanged();
    }

    // The pointer may already be null if the query has gone. deleteLater() is needed because this
    // slot can be running inside the query's own signal, where a direct delete would destroy the
    // sender.
    if (_currentTerrainPathQuery) {
        disconnect(_currentTerrainPathQuery, nullptr, this, nullptr);
        _currentTerrainPathQuery->deleteLater();
        _currentTerrainPathQuery = nullptr;
    }
    // Runs after the heights and both spacings are stored, since it reads all three.
    _updateTerrainCollision();
    _emitProfileChanged();
}

// Walks the heights from the start and compares each with the straight line at its distance x. On
// a 70 m leg from 100 m to 170 m the slope is 1, so at x = 30 terrain above 130 m collides;
// terrain exactly on the line does not.
void FlightPathSegment::_updateTerrainCollision()
{
    // A leg whose ends coincide has no slope: it is a vertical climb or descent,
    // and terrain above the lower end's altitude is in its way.
    const bool zeroLength = !(_totalDistance > 0.0);
    const double slope = zeroLength ? 0.0 : (_coord2AMSLAlt - _coord1AMSLAlt) / _totalDistance;
    const double baseAlt = zeroLength ? std::min(_coord1AMSLAlt, _coord2AMSLAlt) : _coord1AMSLAlt;

    bool newTerrainCollision = false;
    const int count = _amslTerrainHeights.count();
    double x = 0.0;
    for (int i = 0; i < count; i++) {
        // On a 70 m leg, takeoff skips heights with x below 10 and landing skips those with x
        // above 60; heights at exactly 10 or 60 are tested.
        const bool skip = (_segmentType == SegmentTypeTakeoff && x < TakeoffLandClearance)
            || (_segmentType == SegmentTypeLand && x > _totalDistance - TakeoffLandClearance);
        if (!skip) {
            const double height = _amslTerrainHeights[i].toDouble(); // 0 when it does not convert
            if (height > slope * x + baseAlt) {
                newTerrainCollision = true;
                break;
            }
        }
        // The last step can be shorter than the others. With four heights spaced 30 m and a final
        // 10 m, x runs 0, 30, 60, 70; the final spacing applies after index 2, which is count - 2.
        x += (i == count - 2) ? _finalDistanceBetween : _distanceBetween;
    }

    qCDebug(FlightPathSegmentLog) << this << "_updateTerrainCollision new:old" << newTerrainCollision << _terrainCollision;

    if (newTerrainCollision != _terrainCollision) {
        _terrainCollision = newTerrainCollision;
        emit terrainCollisionChanged(_terrainCollision);
        _emitProfileChanged();
    }
}
