#pragma once

#include <QObject>

class TerrainFactGroup;
class Vehicle;

// Answers a vehicle's requests for terrain data (TERRAIN_REQUEST) block by
// block and follows its terrain reports into the terrain fact group.
//
// For now it only exists with its vehicle; requests and reports are not
// handled yet.
//
// GUI thread only.
class TerrainProtocolHandler : public QObject
{
    Q_OBJECT

public:
    TerrainProtocolHandler(Vehicle* vehicle, TerrainFactGroup* terrainFactGroup, QObject* parent)
        : QObject(parent), _vehicle(vehicle), _terrainFactGroup(terrainFactGroup) {}

    Vehicle*          vehicle() const          { return _vehicle; }
    TerrainFactGroup* terrainFactGroup() const { return _terrainFactGroup; }

private:
    Vehicle*          _vehicle;
    TerrainFactGroup* _terrainFactGroup;
};
