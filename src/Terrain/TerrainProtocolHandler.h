#pragma once

#include <QGeoCoordinate>
#include <QLoggingCategory>
#include <QObject>
#include <QTimer>

#include <cstdint>

class TerrainFactGroup;
struct mavlink_message_t;
class Vehicle;

Q_DECLARE_LOGGING_CATEGORY(TerrainProtocolHandlerLog)

// Fills an autopilot's terrain grid. The autopilot asks with TERRAIN_REQUEST:
// a south-west corner, a grid spacing in metres and a mask of wanted blocks
// of 4 x 4 grid points; the station answers each wanted block with one
// TERRAIN_DATA, lowest bit first, the first at once and the next ones
// 83 ms apart, taking the heights from the station's terrain data (local
// elevation files or elevation tiles in memory). The autopilot's loading
// progress (TERRAIN_REPORT) goes into the vehicle's terrain fact group.
//
// Mask bit = row x 8 + column, 7 rows northwards by 8 columns eastwards;
// bits 56..63 are never looked at. Blocks are 4 x spacing metres apart.
//
// A block whose tile is not in memory yet waits (its fetch is started) and is
// tried again on every tick; one whose lookup keeps failing is given up after
// kMaxLookupFailures tries so the blocks after it are still served.
//
// GUI thread only.
class TerrainProtocolHandler : public QObject
{
    Q_OBJECT

public:
    // About twelve blocks a second.
    static constexpr int kSendIntervalMsecs = 1000 / 12;
    // Tries of a block whose heights cannot be looked up before it is skipped.
    static constexpr int kMaxLookupFailures = 3;
    // Blocks a request can name: 7 rows of 8.
    static constexpr int kBlockRows    = 7;
    static constexpr int kBlockColumns = 8;
    // The station's component id on the messages it sends.
    static constexpr uint8_t kStationComponentId = 190;

    TerrainProtocolHandler(Vehicle* vehicle, TerrainFactGroup* terrainFactGroup, QObject* parent);

    // Takes TERRAIN_REQUEST and TERRAIN_REPORT: false when the message was
    // one of them (it goes no further), true for every other message.
    bool handleMAVLinkMessage(const mavlink_message_t& message);

    Vehicle*          vehicle() const          { return _vehicle; }
    TerrainFactGroup* terrainFactGroup() const { return _terrainFactGroup; }
    bool              requestBeingServed() const { return _currentTerrainRequestValid; }

    // The south-west point of block (row, column) of a request whose corner is
    // corner: column x 4 x spacing metres east, then row x 4 x spacing north.
    static QGeoCoordinate blockSouthWest(const QGeoCoordinate& corner, int row, int column, uint16_t gridSpacing);
    // The sixteen points of a block in data order (rows northwards outer,
    // columns eastwards inner).
    static QList<QGeoCoordinate> blockPoints(const QGeoCoordinate& southWest, uint16_t gridSpacing);

private slots:
    void _sendNextTerrainData();

private:
    struct Request {
        uint64_t mask         = 0;
        int32_t  lat          = 0;   // degrees x 10^7
        int32_t  lon          = 0;   // degrees x 10^7
        uint16_t grid_spacing = 0;   // metres
    };

    void _handleTerrainRequest(const mavlink_message_t& message);
    void _handleTerrainReport(const mavlink_message_t& message);
    void _sendTerrainData(const QGeoCoordinate& southWestCorner, uint8_t gridBit);

    Vehicle*          _vehicle;
    TerrainFactGroup* _terrainFactGroup;
    bool              _currentTerrainRequestValid = false;
    Request           _currentTerrainRequest;
    QTimer            _sendNextDataTimer;
    int               _failingBit = -1;
    int               _lookupFailures = 0;
};
