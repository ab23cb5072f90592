#include "VntTileCacheSchema.h"

#include "VntCacheWorker.h"

#include <QDateTime>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

bool createTables(QSqlDatabase& db)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS Tiles (tileID INTEGER PRIMARY KEY NOT NULL, hash TEXT NOT NULL UNIQUE, "
            "format TEXT NOT NULL, tile BLOB NULL, size INTEGER, type INTEGER, date INTEGER DEFAULT 0)"))) {
        qWarning() << "Map Cache SQL error (create Tiles db):" << query.lastError().text();
        return false;
    }
    // An index that only speeds look-ups up; the cache works without it.
    query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS hash ON Tiles ( hash, size, type ) "));

    if (!query.exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS TileSets (setID INTEGER PRIMARY KEY NOT NULL, name TEXT NOT NULL UNIQUE, "
            "typeStr TEXT, topleftLat REAL DEFAULT 0.0, topleftLon REAL DEFAULT 0.0, bottomRightLat REAL DEFAULT 0.0, "
            "bottomRightLon REAL DEFAULT 0.0, minZoom INTEGER DEFAULT 3, maxZoom INTEGER DEFAULT 3, "
            "type INTEGER DEFAULT -1, numTiles INTEGER DEFAULT 0, defaultSet INTEGER DEFAULT 0, date INTEGER DEFAULT 0)"))) {
        qWarning() << "Map Cache SQL error (create TileSets db):" << query.lastError().text();
        return false;
    }

    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS SetTiles (setID INTEGER, tileID INTEGER)"))) {
        qWarning() << "Map Cache SQL error (create SetTiles db):" << query.lastError().text();
        return false;
    }
    // The links are searched by tile (totals, pruning, unique tiles) and by
    // set (set totals, deletion); pruning walks the tiles oldest first. A
    // tile's size and date follow its image in the row, so reading them from
    // the table means reading the whole image: these indexes let the totals
    // and the pruning work from small index pages instead. Indexes leave the
    // tables' layout, and so the file format, unchanged; files without them
    // still open, only slower. Their failure is ignored.
    query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS SetTilesTileIndex ON SetTiles ( tileID, setID )"));
    query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS SetTilesSetIndex ON SetTiles ( setID )"));
    query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS TilesDateIndex ON Tiles ( date )"));

    if (!query.exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS TilesDownload (setID INTEGER, hash TEXT NOT NULL UNIQUE, type INTEGER, "
            "x INTEGER, y INTEGER, z INTEGER, state INTEGER DEFAULT 0)"))) {
        qWarning() << "Map Cache SQL error (create TilesDownload db):" << query.lastError().text();
        return false;
    }
    return true;
}

bool createDefaultSet(QSqlDatabase& db)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT name FROM TileSets WHERE name = ?"));
    query.addBindValue(QLatin1String(VntCacheWorker::defaultSetName));
    if (!query.exec()) {
        qWarning() << "Map Cache SQL error (Looking for default tile set):" << db.lastError();
        return true;
    }
    if (query.next()) {
        return true;
    }
    query.finish();
    query.prepare(QStringLiteral("INSERT INTO TileSets(name, defaultSet, date) VALUES(?, ?, ?)"));
    query.addBindValue(QLatin1String(VntCacheWorker::defaultSetName));
    query.addBindValue(1);
    query.addBindValue(static_cast<quint32>(QDateTime::currentSecsSinceEpoch()));
    if (!query.exec()) {
        qWarning() << "Map Cache SQL error (Creating default tile set):" << db.lastError();
        return false;
    }
    return true;
}

} // namespace

bool VntTileCacheSchema::create(QSqlDatabase& db, bool withDefaultSet)
{
    const bool created = createTables(db) && (!withDefaultSet || createDefaultSet(db));
    if (!created) {
        QFile::remove(db.databaseName());
    }
    return created;
}
