#pragma once

#include <QString>

class QSqlDatabase;

// The tables of the offline tile cache database, shared by the cache and by
// exported tile set files.
namespace VntTileCacheSchema
{
    // Creates the missing tables (Tiles, TileSets, SetTiles, TilesDownload)
    // and their indexes and, when asked, the default tile set. On failure the
    // database's file is removed and false returned.
    bool create(QSqlDatabase& db, bool createDefaultSet);

    // True when the open database passes SQLite's quick integrity check and
    // holds exactly the four tables with their statements, and no other
    // object than the cache's own indexes: no view, no trigger, no other
    // table. For files from elsewhere before they are read or become the
    // cache. On false, problem (when given) says why.
    bool check(QSqlDatabase& db, QString* problem = nullptr);
}
