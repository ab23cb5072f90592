// The terrain profile ahead of the flying vehicle: the heights along a line
// of terrainXRange metres in its direction of travel, its altitude track on
// that line and its height above the terrain below it.

#include "MorvikMissionController.h"

#include "MorvikChartController.h"
#include "MorvikChartData.h"
#include "MultiVehicleManager.h"
#include "Vehicle.h"
#include "VntToolbox.h"

#include <QPointF>

#include <cmath>
#include <cstring>

namespace {

constexpr double kTerrainDegreesPerRadian = 57.29577951308;
constexpr double kTerrainMovingSpeed      = 1.0;    // m/s of |vx| + |vy|
constexpr double kTerrainHeadingHold      = 1.0;    // degrees
constexpr int    kTerrainStableMessages   = 30;     // queried on the 31st
// With a 1000 m line the next query goes out once the vehicle is more than 950 m from the line's
// start.
constexpr double kTerrainNearEndMetres    = 50;
constexpr int    kTerrainNedBytes         = 28;

} // namespace

// Drops the query in flight. The disconnect comes first so that nothing the old query emits from
// then on reaches pathTerrainData and gets drawn against the new line.
void MorvikMissionController::_abandonTerrainQuery()
{
    if (_terrainQuery) {
        disconnect(_terrainQuery, nullptr, this, nullptr);
        _terrainQuery->stopRequestData();
        _terrainQuery->deleteLater();
        _terrainQuery = nullptr;
    }
}

// Handles one velocity message: creates the chart on first use, then decides whether a new terrain
// line is needed and requests its heights. The answer comes back later in pathTerrainData.
void MorvikMissionController::updateTerrainChart(const mavlink_message_t& message)
{
    if (!_terrainChart) {
        _terrainChart = new MorvikChartController(this);
        _terrainSeries = new MorvikChartData(_terrainChart, QStringLiteral("Terrain"), MorvikChartData::MorvikSeriesTypeArea, 0);
        _vehicleAltSeries = new MorvikChartData(_terrainChart, QStringLiteral("VehicleAlt"), MorvikChartData::MorvikSeriesTypeLine, 0);
        _vehicleAltPointSeries = new MorvikChartData(_terrainChart, QStringLiteral("VehicleAltPoint"),
                                                     MorvikChartData::MorvikSeriesTypeScatter, 0);
        _terrainQueryRange = _terrainXRange;
        emit terrainChartChanged();
    }
    if (!_terrainSeries->pSeries()) {
        emit _terrainChart->addSeriesSingalForQml(_terrainSeries, QStringLiteral("Terrain"), MorvikChartData::MorvikSeriesTypeArea);
    }

    // vx and vy (m/s north and east) at payload offsets 16 and 20.
    char payload[kTerrainNedBytes] = {};
    // MAVLink 2 cuts trailing zero bytes from a payload, so the message can be shorter than 28
    // bytes; the zeroed buffer supplies them.
    std::memcpy(payload, _MAV_PAYLOAD(&message), qMin<int>(message.len, kTerrainNedBytes));
    float vx = 0;
    float vy = 0;
    std::memcpy(&vx, payload + 16, sizeof(vx));
    std::memcpy(&vy, payload + 20, sizeof(vy));

    const bool rangeChanged = !qFuzzyCompare(_terrainXRange, _terrainQueryRange);
    Vehicle* vehicle = _toolbox && _toolbox->multiVehicleManager() ? _toolbox->multiVehicleManager()->activeVehicle() : nullptr;
    const QGeoCoordinate position = vehicle ? vehicle->coordinate() : QGeoCoordinate();
    // A changed range is enough without movement, but a valid position is needed either way. On
    // this return _terrainQueryRange keeps its old value, so the change is seen again with the
    // next message.
    if (!(((std::fabs(vx) + std::fabs(vy) > kTerrainMovingSpeed) && vehicle) || rangeChanged) || !position.isValid()) {
        return;
    }
    // East over north gives degrees clockwise from north: vx 0 and vy 5 yield 90, vx 3 and vy -3
    // yield -45.
    const double heading = std::atan2(double(vy), double(vx)) * kTerrainDegreesPerRadian;
    const bool nearEnd = _terrainLineStart.isValid() && _terrainLineEnd.isValid()
        && position.distanceTo(_terrainLineStart) > _terrainLineStart.distanceTo(_terrainLineEnd) - kTerrainNearEndMetres;

    if (std::fabs(_terrainQueriedHeading - heading) > kTerrainHeadingHold || !_terrainSeries->pSeries() || nearEnd
        || rangeChanged) {
        // Each heading is compared with the one noted before it; a jump of a degree or more starts
        // the count again, which keeps a turning vehicle from sending a query per message. nearEnd
        // and rangeChanged skip this wait.
        _terrainStableCount = std::fabs(_terrainLastHeading - heading) < kTerrainHeadingHold ? _terrainStableCount + 1 : 0;
        _terrainLastHeading = heading;
        if (_terrainStableCount > kTerrainStableMessages || nearEnd || rangeChanged) {
            _terrainQueryRange = _terrainXRange;
            _terrainStableCount = 0;
            _terrainQueriedHeading = heading;
            _abandonTerrainQuery();
            _terrainQuery = new TerrainPolyPathQuery(false);
            const QGeoCoordinate end = position.atDistanceAndAzimuth(_terrainXRange, heading, 0);
            // pathTerrainData and _terrainSampleSpacing measure between these two points, so they
            // must describe the line being requested.
            _terrainLineStart = position;
            _terrainLineEnd = end;
            connect(_terrainQuery, &TerrainPolyPathQuery::terrainDataReceived, this,
                    &MorvikMissionController::pathTerrainData, Qt::QueuedConnection);
            // Stops coordinateChanged from adding track points, now measured from the new start,
            // until a new profile is there.
            _terrainChartFresh = false;
            _terrainQueryCount++;
            _terrainQuery->requestData({ position, end });
        }
    } else {
        _terrainStableCount = 0;
    }
}

double MorvikMissionController::_terrainSampleSpacing() const
{
    // Fewer than 2 heights have no gap between them, and the early 0 avoids dividing by zero. A
    // 1000 m line with 11 heights gives 100 m.
    if (_terrainAnswer.isEmpty() || _terrainAnswer.first().heights.count() < 2) {
        return 0;
    }
    // The terrain service spreads its samples evenly from the start to the end.
    return _terrainLineStart.distanceTo(_terrainLineEnd) / (_terrainAnswer.first().heights.count() - 1);
}

void MorvikMissionController::pathTerrainData(bool success, QList<TerrainPathQuery::PathHeightInfo_t> rgPathHeightInfo)
{
    if (sender() && sender() == _terrainQuery) {
        _terrainQuery->deleteLater();
        _terrainQuery = nullptr;
    }
    // Cleared before the checks so that a failed query leaves no old heights for coordinateChanged
    // to subtract.
    _terrainAnswer.clear();
    if (!success || rgPathHeightInfo.count() != 1 || rgPathHeightInfo.first().heights.isEmpty()) {
        return;
    }
    _terrainAnswer = rgPathHeightInfo;
    const QList<double>& heights = _terrainAnswer.first().heights;
    const double length = _terrainLineStart.distanceTo(_terrainLineEnd);
    const double spacing = _terrainSampleSpacing();
    QList<QPointF> points;
    double lowest = heights.first();
    double highest = heights.first();
    for (int i = 0; i < heights.count(); i++) {
        points.append(QPointF(i * spacing, heights[i]));
        lowest = qMin(lowest, heights[i]);
        highest = qMax(highest, heights[i]);
    }
    if (!_terrainSeries || !_terrainChart) {
        return;
    }
    // When replaceData returns false the chart is asked for the series instead, and
    // _terrainChartFresh is left for terrainPathCountUpdate to set once it gets a count above 0.
    if (_terrainSeries->replaceData(points)) {
        _terrainChartFresh = true;
        _terrainTrack.clear();
    } else {
        emit _terrainChart->addSeriesSingalForQml(_terrainSeries, QStringLiteral("Terrain"), MorvikChartData::MorvikSeriesTypeArea);
    }
    _terrainChart->setRangeYMin(lowest);
    _terrainChart->setRangeYMax(1.5 * highest);
    _terrainChart->setRangeXMinDouble(0);
    _terrainChart->setRangeXMaxDouble(length);
    qCDebug(MorvikMissionControllerLog) << "_terrainSeries updateSeries";
}

void MorvikMissionController::terrainPathCountUpdate(int count)
{
    if (count > 0) {
        _terrainChartFresh = true;
    }
}

void MorvikMissionController::coordinateChanged(QGeoCoordinate coord)
{
    if (!_terrainLineStart.isValid() || !coord.isValid() || !_terrainChartFresh || !_terrainChart) {
        return;
    }
    const double along = coord.distanceTo(_terrainLineStart);
    // The cast cuts the altitude to whole metres for drawing, 123.9 to 123; the height difference
    // below uses the full value.
    const QPointF point(along, double(qint64(coord.altitude())));
    _terrainTrack.append(point);
    if (!_vehicleAltSeries->replaceData(_terrainTrack)) {
        emit _terrainChart->addSeriesSingalForQml(_vehicleAltSeries, QStringLiteral("VehicleAlt"), MorvikChartData::MorvikSeriesTypeLine);
    }
    if (!_vehicleAltPointSeries->replaceData({ point })) {
        emit _terrainChart->addSeriesSingalForQml(_vehicleAltPointSeries, QStringLiteral("VehicleAlt"),
                                                  MorvikChartData::MorvikSeriesTypeScatter);
    }
    // With a maximum of 600, an altitude of 520 is above 500 and raises the maximum to 624.
    if (coord.altitude() > _terrainChart->rangeYMax() - 100) {
        _terrainChart->setRangeYMax(1.2 * coord.altitude());
    }
    const double spacing = _terrainSampleSpacing();
    if (spacing > 0) {
        const QList<double>& heights = _terrainAnswer.first().heights;
        for (int i = 0; i < heights.count(); i++) {
            // Takes the sample before the vehicle, without interpolation: at 100 m spacing and 250
            // m along, i is 2. With altitude 520 and heights[2] at 400 the difference is 120.
            if (i * spacing < along && along < (i + 1) * spacing) {
                setAltDiffVehcileAndTerrain(coord.altitude() - heights[i]);
                break;
            }
        }
    }
}
