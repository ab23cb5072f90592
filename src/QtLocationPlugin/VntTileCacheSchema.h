#pragma once

class QSqlDatabase;

// The tables of the offline tile cache database, shared by the cache and by
// exported tile set files.
namespace VntTileCacheSchema
{
    // Creates the missing tables (Tiles, TileSets, SetTiles, TilesDownload)
    // and their indexes and, when asked, the default tile set. On failure the
    // database's file is removed and false returned.
    bool create(QSqlDatabase& db, bool createDefaultSet);
}
