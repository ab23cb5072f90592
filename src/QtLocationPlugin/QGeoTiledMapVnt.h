#pragma once

#include <QtLocation/private/qgeotiledmap_p.h>

class QGeoTiledMappingManagerEngineVnt;

// The map object Qt Location draws for a view of the "Vantora" provider. It
// adds nothing to Qt's tiled map; it exists so the engine hands out its own type.
class QGeoTiledMapVnt : public QGeoTiledMap
{
    Q_OBJECT

public:
    QGeoTiledMapVnt(QGeoTiledMappingManagerEngineVnt* engine, QObject* parent = nullptr);
};
