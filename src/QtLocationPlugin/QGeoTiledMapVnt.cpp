/*
 * Passes the engine and parent on to Qt's tiled map.
 */
#include "QGeoTiledMapVnt.h"

#include "QGeoTiledMappingManagerEngineVnt.h"

QGeoTiledMapVnt::QGeoTiledMapVnt(QGeoTiledMappingManagerEngineVnt* engine, QObject* parent)
    : QGeoTiledMap(engine, parent)
{
}
