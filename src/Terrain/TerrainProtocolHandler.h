#pragma once

#include <QObject>

class TerrainFactGroup;
struct mavlink_message_t;
class Vehicle;

// Answers a vehicle's requests for terrain data (TERRAIN_REQUEST) block by
// block and follows its terrain reports into the terrain fact group.
//
// For now requests and reports are taken from the vehicle's messages but
// not answered yet.
//
// GUI thread only.
class TerrainProtocolHandler : public QObject
{
    Q_OBJECT

public:
    TerrainProtocolHandler(Vehicle* vehicle, TerrainFactGroup* terrainFactGroup, QObject* parent)
        : QObject(parent), _vehicle(vehicle), _terrainFactGroup(terrainFactGroup) {}

    // Takes the vehicle's TERRAIN_REQUEST and TERRAIN_REPORT messages: false
    // when the message was one of them (no one else handles it), true for
    // every other message.
    bool mavlinkMessageReceived(const mavlink_message_t& message);

    Vehicle*          vehicle() const          { return _vehicle; }
    TerrainFactGroup* terrainFactGroup() const { return _terrainFactGroup; }

private:
    Vehicle*          _vehicle;
    TerrainFactGroup* _terrainFactGroup;
};
