/*
 * Serves one terrain request at a time from an autopilot and records the loading progress it
 * reports. A request message overwrites the stored request and tries the first block at once; from
 * then on the timer calls _sendNextTerrainData, which finds the lowest set mask bit and hands that
 * block to _sendTerrainData. The bit is cleared there, once the heights are found or the block is
 * given up, so a bit that stays set is what makes the next tick try the same block again.
 */
#include "TerrainProtocolHandler.h"

#include "Fact.h"
#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "TerrainFactGroup.h"
#include "TerrainQuery.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntMavlink.h"
#include "VntToolbox.h"

#include <cmath>
#include <limits>

VNT_LOGGING_CATEGORY(TerrainProtocolHandlerLog, "TerrainProtocolHandlerLog")

namespace {

constexpr double kDegreesE7 = 1.0e7;
constexpr int    kPointsPerBlockSide = 4;

// A height as TERRAIN_DATA carries it: whole metres, truncated toward zero.
int16_t toWireHeight(double height)
{
    // Limited before the cast, because converting a double outside the int16_t range is undefined.
    // A height of -12.7 becomes -12 and 40000 becomes 32767.
    const double truncated = std::trunc(height);
    return static_cast<int16_t>(qBound(double(std::numeric_limits<int16_t>::min()), truncated,
                                       double(std::numeric_limits<int16_t>::max())));
}

} // namespace

TerrainProtocolHandler::TerrainProtocolHandler(Vehicle* vehicle, TerrainFactGroup* terrainFactGroup, QObject* parent)
    : QObject(parent)
    , _vehicle(vehicle)
    , _terrainFactGroup(terrainFactGroup)
{
    // The timer is only set up here; it first runs once a request names a wanted block.
    _sendNextDataTimer.setSingleShot(false);
    _sendNextDataTimer.setInterval(kSendIntervalMsecs);
    // The pacing is part of the protocol: a coarse timer may fire 5 % early.
    _sendNextDataTimer.setTimerType(Qt::PreciseTimer);
    connect(&_sendNextDataTimer, &QTimer::timeout, this, &TerrainProtocolHandler::_sendNextTerrainData);
}

bool TerrainProtocolHandler::handleMAVLinkMessage(const mavlink_message_t& message)
{
    switch (message.msgid) {
    case MAVLINK_MSG_ID_TERRAIN_REQUEST:
        _handleTerrainRequest(message);
        return false;
    case MAVLINK_MSG_ID_TERRAIN_REPORT:
        _handleTerrainReport(message);
        return false;
    default:
        return true;
    }
}

void TerrainProtocolHandler::_handleTerrainRequest(const mavlink_message_t& message)
{
    // The decoder zero-fills what a truncated payload leaves out.
    mavlink_terrain_request_t request;
    mavlink_msg_terrain_request_decode(&message, &request);

    // The new request replaces the old one even when blocks of that one are still unsent, and the
    // count of failed lookups starts over with it.
    _currentTerrainRequest = Request();
    _currentTerrainRequest.mask         = request.mask;
    // The corner is kept as the raw integers because TERRAIN_DATA returns it exactly as it was
    // asked; a trip through floating-point degrees could change it.
    _currentTerrainRequest.lat          = request.lat;
    _currentTerrainRequest.lon          = request.lon;
    _currentTerrainRequest.grid_spacing = request.grid_spacing;
    _currentTerrainRequestValid = true;
    _failingBit     = -1;
    _lookupFailures = 0;

    qCDebug(TerrainProtocolHandlerLog) << "TERRAIN_REQUEST mask" << Qt::hex << request.mask << Qt::dec
                                       << "corner" << request.lat << request.lon << "spacing" << request.grid_spacing;
    _sendNextTerrainData();
}

QGeoCoordinate TerrainProtocolHandler::blockSouthWest(const QGeoCoordinate& corner, int row, int column, uint16_t gridSpacing)
{
    // With a spacing of 100 m a block is 400 m wide, so row 2, column 3 starts 1200 m east and 800
    // m north of the corner. Going east first, along the corner's latitude, matters: the other
    // order ends at a slightly different point.
    const double blockSize = double(kPointsPerBlockSide) * gridSpacing;
    return corner.atDistanceAndAzimuth(column * blockSize, 90).atDistanceAndAzimuth(row * blockSize, 0);
}

QList<QGeoCoordinate> TerrainProtocolHandler::blockPoints(const QGeoCoordinate& southWest, uint16_t gridSpacing)
{
    QList<QGeoCoordinate> points;
    points.reserve(kPointsPerBlockSide * kPointsPerBlockSide);
    for (int row = 0; row < kPointsPerBlockSide; row++) {
        for (int column = 0; column < kPointsPerBlockSide; column++) {
            // Point i lies in row i / 4 and column i % 4, so point 5 is one spacing east and one
            // spacing north of the south-west point.
            points.append(southWest.atDistanceAndAzimuth(double(column) * gridSpacing, 90)
                                   .atDistanceAndAzimuth(double(row) * gridSpacing, 0));
        }
    }
    return points;
}

void TerrainProtocolHandler::_sendNextTerrainData()
{
    if (!_currentTerrainRequestValid) {
        return;
    }

    const QGeoCoordinate corner(_currentTerrainRequest.lat / kDegreesE7, _currentTerrainRequest.lon / kDegreesE7);
    for (int row = 0; row < kBlockRows; row++) {
        for (int column = 0; column < kBlockColumns; column++) {
            // Row 2, column 3 is bit 19 and the last block is bit 55. The 1 is widened to 64 bits
            // below because shifting a 32-bit int that far is undefined.
            const int bit = row * kBlockColumns + column;
            if (_currentTerrainRequest.mask & (uint64_t(1) << bit)) {
                _sendTerrainData(blockSouthWest(corner, row, column, _currentTerrainRequest.grid_spacing), uint8_t(bit));
                // One block per call; the next one 83 ms from now.
                _sendNextDataTimer.start();
                return;
            }
        }
    }

    // Every wanted block went out. The timer keeps ticking and finds nothing.
    _currentTerrainRequestValid = false;
}

void TerrainProtocolHandler::_sendTerrainData(const QGeoCoordinate& southWestCorner, uint8_t gridBit)
{
    const QList<QGeoCoordinate> points = blockPoints(southWestCorner, _currentTerrainRequest.grid_spacing);

    QList<double> heights;
    bool error = false;
    if (!TerrainAtCoordinateQuery::getAltitudesForCoordinates(points, heights, error)) {
        // Tiles still loading: the same block is tried on the next tick.
        return;
    }
    if (error) {
        qCWarning(TerrainProtocolHandlerLog) << "_sendTerrainData TerrainAtCoordinateQuery::getAltitudesForCoordinates failed";
        // The count covers failures of one block; another block starts again from 0. With
        // kMaxLookupFailures at 3, the first two failures leave the bit set for a later tick and
        // the third clears it.
        if (_failingBit != gridBit) {
            _failingBit     = gridBit;
            _lookupFailures = 0;
        }
        if (++_lookupFailures < kMaxLookupFailures) {
            return;
        }
        // The heights are not there to be had: skip the block rather than
        // block every later one forever. The autopilot asks again if it must.
        qCWarning(TerrainProtocolHandlerLog) << "_sendTerrainData giving up block" << gridBit << "after"
                                             << _lookupFailures << "failed lookups";
        _currentTerrainRequest.mask &= ~(uint64_t(1) << gridBit);
        _failingBit     = -1;
        _lookupFailures = 0;
        return;
    }

    _currentTerrainRequest.mask &= ~(uint64_t(1) << gridBit);
    _failingBit     = -1;
    _lookupFailures = 0;

    // A true result without error means that heights holds one entry for each of the sixteen
    // points, in the order of blockPoints.
    int16_t data[16];
    for (int i = 0; i < 16; i++) {
        data[i] = toWireHeight(heights[i]);
    }

    // The primary link is handed out as a weak reference; this strong one keeps the link alive
    // until the message has been passed on.
    const SharedLinkInterfacePtr link = _vehicle->vehicleLinkManager()->primaryLink().lock();
    if (!link) {
        return;
    }
    VntToolbox* toolbox = vntApp() ? vntApp()->toolbox() : nullptr;
    const uint8_t systemId = toolbox && toolbox->mavlinkProtocol() ? uint8_t(toolbox->mavlinkProtocol()->getSystemId()) : 255;

    mavlink_message_t message;
    mavlink_msg_terrain_data_pack_chan(systemId, kStationComponentId, link->mavlinkChannel(), &message,
                                       _currentTerrainRequest.lat, _currentTerrainRequest.lon,
                                       _currentTerrainRequest.grid_spacing, gridBit, data);
    _vehicle->sendMessageOnLinkThreadSafe(link.get(), message);
}

void TerrainProtocolHandler::_handleTerrainReport(const mavlink_message_t& message)
{
    mavlink_terrain_report_t report;
    mavlink_msg_terrain_report_decode(&message, &report);

    _terrainFactGroup->blocksPending()->setRawValue(report.pending);
    _terrainFactGroup->blocksLoaded()->setRawValue(report.loaded);

    // The rest only serves the log line. Leaving here also avoids a height lookup that could start
    // a tile download.
    if (!TerrainProtocolHandlerLog().isDebugEnabled()) {
        return;
    }
    const QGeoCoordinate coordinate(report.lat / kDegreesE7, report.lon / kDegreesE7);
    // A spacing of 0 is MAVLink's mark for terrain that is not available at this place, so the
    // height is not shown then.
    const QString vehicleText = report.spacing != 0 ? QString::number(double(report.terrain_height)) : QStringLiteral("n/a");
    QList<double> heights;
    bool error = false;
    QString stationText = QStringLiteral("n/a");
    if (TerrainAtCoordinateQuery::getAltitudesForCoordinates({coordinate}, heights, error)) {
        stationText = error ? QStringLiteral("error") : QString::number(heights.first());
    } else if (error) {
        stationText = QStringLiteral("error");
    }
    qCDebug(TerrainProtocolHandlerLog) << "TERRAIN_REPORT" << coordinate
                                       << QStringLiteral("Vehicle(%1) Vnt(%2)").arg(vehicleText, stationText);
}
