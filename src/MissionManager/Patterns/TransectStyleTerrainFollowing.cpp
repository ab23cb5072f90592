// Terrain following of transect-style patterns: the query for the ground
// heights along the transects, its answer, and the flight path laid over them.

#include "TransectStyleComplexItem.h"

#include "TransectTerrainPath.h"
#include "VntApplication.h"

#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(TransectStyleComplexItemLog)

void TransectStyleComplexItem::_reallyQueryTransectsPathHeightInfo()
{
    // Only the newest query is listened to; an older one runs on and deletes itself.
    if (_currentTerrainQuery) {
        disconnect(_currentTerrainQuery, nullptr, this, nullptr);
        _currentTerrainQuery = nullptr;
    }

    QList<QGeoCoordinate> path;
    // The transects are joined end to end, so the hop from the last point of one to the first
    // point of the next is a leg as well. Two transects of 4 points each give 8 points and 7 legs,
    // which is the count answerFits() later expects.
    for (const QList<TransectPoint>& transect : qAsConst(_transects)) {
        for (const TransectPoint& point : transect) {
            path.append(point.coordinate);
        }
    }
    // One point makes no leg to ask heights for. The earlier query is already detached, so after
    // this return no answer comes in until the next request.
    if (path.count() < 2) {
        return;
    }

    TransectTerrainQuery* query = TransectTerrainQuery::create();
    if (!query) {
        qCDebug(TransectStyleComplexItemLog) << "no terrain service: terrain following waits for terrain data";
        return;
    }
    _currentTerrainQuery    = query;
    // Remembers which transects the path was taken from, so that _polyPathTerrainData() can tell
    // whether they were rebuilt while the query ran.
    _terrainQueryGeneration = _transectsGeneration;
    _terrainDataReceivedCount = 0;
    emit terrainPathDataRecievedCountChanged();
    connect(query, &TransectTerrainQuery::terrainPathDataUpdate, this, &TransectStyleComplexItem::_terrainPathDataUpdate);
    connect(query, &TransectTerrainQuery::terrainDataReceived,   this, &TransectStyleComplexItem::_polyPathTerrainData);
    // Asked for last: the query is already current and connected, so even an answer emitted from
    // inside this call would be accepted.
    query->requestData(path);
}

void TransectStyleComplexItem::_terrainPathDataUpdate(int count)
{
    _terrainDataReceivedCount = count;
    emit terrainPathDataRecievedCountChanged();
}

void TransectStyleComplexItem::_polyPathTerrainData(bool success, const QList<TransectTerrainQuery::PathHeightInfo_t>& answer)
{
    auto* query = qobject_cast<TransectTerrainQuery*>(sender());
    if (query) {
        disconnect(query, nullptr, this, nullptr);
    }
    // Only the current query may change the heights or the flight path; an answer from another
    // sender ends here.
    if (query != _currentTerrainQuery) {
        return;
    }
    _currentTerrainQuery = nullptr;

    // The transects changed since the query was sent (an edit before the
    // delayed re-query fired): the heights belong to another path. The
    // pending re-query asks again.
    if (_terrainQueryGeneration != _transectsGeneration) {
        qCDebug(TransectStyleComplexItemLog) << "terrain answer for older transects dropped";
        return;
    }

    // The old heights go before the new answer is judged, so after a failed or unfitting answer
    // the list is empty instead of holding heights from an earlier query.
    _rgPathHeightInfo.clear();
    emit readyForSaveStateChanged();

    if (!_followTerrain) {
        return;
    }
    if (success) {
        QString reason;
        // Must pass before the heights are stored, because build() indexes the answer by leg and
        // reads the first and last height of each leg without checking.
        if (TransectTerrainPath::answerFits(_transects, answer, reason)) {
            _rgPathHeightInfo = answer;
            _adjustTransectsForTerrain();
        } else {
            qCWarning(TransectStyleComplexItemLog) << "terrain following failed:" << reason;
        }
    } else {
        qCDebug(TransectStyleComplexItemLog) << "terrain following failed: no terrain heights";
    }
    // Sent a second time because _adjustTransectsForTerrain() may have set _terrainDataReady since
    // the first signal.
    emit readyForSaveStateChanged();
}

void TransectStyleComplexItem::_adjustTransectsForTerrain()
{
    if (!_followTerrain) {
        return;
    }
    if (_rgPathHeightInfo.isEmpty()) {
        qCWarning(TransectStyleComplexItemLog) << "_adjustTransectPointsForTerrain called when terrain data not ready";
        if (vntApp()) {
            vntApp()->showAppMessage(tr("INTERNAL ERROR: TransectStyleComplexItem::_adjustTransectPointsForTerrain called when terrain data not ready. Plan will be incorrect."));
        }
        return;
    }

    const double distanceToSurface = _cameraCalc.distanceToSurface()->rawValue().toDouble();
    TransectTerrainPath path;
    path.build(_transects, &_rgPathHeightInfo, distanceToSurface);
    // With a NaN speed adjustForMaxRates() returns at once, so the path keeps the altitudes
    // build() gave it, without rate limits.
    if (std::isnan(_vehicleSpeed)) {
        qCWarning(TransectStyleComplexItemLog) << "TransectStyleComplexItem::_adjustForMaxRates called with flightSpeed = NaN";
    }
    path.adjustForMaxRates(_vehicleSpeed,
                           _terrainAdjustMaxClimbRateFact->rawValue().toDouble(),
                           _terrainAdjustMaxDescentRateFact->rawValue().toDouble());
    // Thinning has to follow the rate limits, since it sets the leg distances to zero and the
    // rates are computed from them.
    path.dropPointsWithinTolerance(_terrainAdjustToleranceFact->rawValue().toDouble());
    _flightPath = path.flightPath();
    // The path and this flag are in place before the signals below, so listeners that read back
    // see the new state.
    _terrainDataReady = true;

    emit lastSequenceNumberChanged(lastSequenceNumber());
    emit _updateFlightPathSegmentsSignal();
    emit amslEntryAltChanged(amslEntryAlt());
    emit amslExitAltChanged(amslExitAlt());

    _minAMSLAltitude = qQNaN();
    _maxAMSLAltitude = qQNaN();
    for (const TransectPoint& point : qAsConst(_flightPath)) {
        const double altitude = point.coordinate.altitude();
        // The first point replaces the NaN start value; std::min would otherwise keep returning
        // NaN. Altitudes 120, 95 and 140 give the bounds 95 and 140, and an empty path leaves both
        // NaN.
        _minAMSLAltitude = std::isnan(_minAMSLAltitude) ? altitude : std::min(_minAMSLAltitude, altitude);
        _maxAMSLAltitude = std::isnan(_maxAMSLAltitude) ? altitude : std::max(_maxAMSLAltitude, altitude);
    }
    emit minAMSLAltitudeChanged();
    emit maxAMSLAltitudeChanged();
}

void TransectStyleComplexItem::_stopTerrainQuery()
{
    if (_currentTerrainQuery) {
        qCDebug(TransectStyleComplexItemLog) << "TerrainQuery stopRequestData";
        // Disconnecting first keeps signals sent while the query stops from reaching this item.
        disconnect(_currentTerrainQuery, nullptr, this, nullptr);
        _currentTerrainQuery->stopRequestData();
        _currentTerrainQuery = nullptr;
    }
}
