#include "VntTileCacheSchema.h"

#include "VntCacheWorker.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

struct SchemaObject {
    const char* name;
    const char* sql;
    bool        required;
};

// The tables, in creation order.
const SchemaObject kTables[] = {
    { "Tiles",
      "CREATE TABLE IF NOT EXISTS Tiles (tileID INTEGER PRIMARY KEY NOT NULL, hash TEXT NOT NULL UNIQUE, "
      "format TEXT NOT NULL, tile BLOB NULL, size INTEGER, type INTEGER, date INTEGER DEFAULT 0)", true },
    { "TileSets",
      "CREATE TABLE IF NOT EXISTS TileSets (setID INTEGER PRIMARY KEY NOT NULL, name TEXT NOT NULL UNIQUE, "
      "typeStr TEXT, topleftLat REAL DEFAULT 0.0, topleftLon REAL DEFAULT 0.0, bottomRightLat REAL DEFAULT 0.0, "
      "bottomRightLon REAL DEFAULT 0.0, minZoom INTEGER DEFAULT 3, maxZoom INTEGER DEFAULT 3, "
      "type INTEGER DEFAULT -1, numTiles INTEGER DEFAULT 0, defaultSet INTEGER DEFAULT 0, date INTEGER DEFAULT 0)", true },
    { "SetTiles", "CREATE TABLE IF NOT EXISTS SetTiles (setID INTEGER, tileID INTEGER)", true },
    { "TilesDownload",
      "CREATE TABLE IF NOT EXISTS TilesDownload (setID INTEGER, hash TEXT NOT NULL UNIQUE, type INTEGER, "
      "x INTEGER, y INTEGER, z INTEGER, state INTEGER DEFAULT 0)", true },
};

// Indexes only speed look-ups up; the cache works without them, and files
// from stations that do not make them still open. The links are searched by
// tile (totals, pruning, unique tiles) and by set (set totals, deletion);
// pruning walks the tiles oldest first. A tile's size and date follow its
// image in the row, so reading them from the table means reading the whole
// image: these indexes let the totals and the pruning work from small index
// pages instead. They leave the tables' layout, and so the file format,
// unchanged.
const SchemaObject kIndexes[] = {
    { "hash", "CREATE INDEX IF NOT EXISTS hash ON Tiles ( hash, size, type ) ", false },
    { "SetTilesTileIndex", "CREATE INDEX IF NOT EXISTS SetTilesTileIndex ON SetTiles ( tileID, setID )", false },
    { "SetTilesSetIndex", "CREATE INDEX IF NOT EXISTS SetTilesSetIndex ON SetTiles ( setID )", false },
    { "TilesDateIndex", "CREATE INDEX IF NOT EXISTS TilesDateIndex ON Tiles ( date )", false },
};

bool createTables(QSqlDatabase& db)
{
    QSqlQuery query(db);
    for (const SchemaObject& table : kTables) {
        if (!query.exec(QLatin1String(table.sql))) {
            qWarning() << "Map Cache SQL error (create" << table.name << "db):" << query.lastError().text();
            return false;
        }
        for (const SchemaObject& index : kIndexes) {
            // Failures are ignored: see above.
            const QString sql = QLatin1String(index.sql);
            if (sql.contains(QStringLiteral(" ON %1 ").arg(QLatin1String(table.name)))) {
                query.exec(sql);
            }
        }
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

// The statement as SQLite keeps it in its schema, compared without regard to
// blanks: SQLite drops "IF NOT EXISTS" and keeps the rest of the text.
QString normalized(QString sql)
{
    sql.replace(QStringLiteral("IF NOT EXISTS "), QString());
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    static const QRegularExpression aroundPunctuation(QStringLiteral("\\s*([(),])\\s*"));
    sql.replace(blanks, QStringLiteral(" "));
    sql.replace(aroundPunctuation, QStringLiteral("\\1"));
    return sql.trimmed();
}

const SchemaObject* find(const SchemaObject* begin, const SchemaObject* end, const QString& name)
{
    for (const SchemaObject* object = begin; object != end; ++object) {
        if (name == QLatin1String(object->name)) {
            return object;
        }
    }
    return nullptr;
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

bool VntTileCacheSchema::check(QSqlDatabase& db, QString* problem)
{
    auto fail = [problem](const QString& text) {
        if (problem) {
            *problem = text;
        }
        return false;
    };

    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA quick_check")) || !query.next()) {
        return fail(QStringLiteral("integrity check failed to run: ") + query.lastError().text());
    }
    if (query.value(0).toString() != QLatin1String("ok")) {
        return fail(QStringLiteral("integrity check: ") + query.value(0).toString());
    }
    query.finish();

    if (!query.exec(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master"))) {
        return fail(QStringLiteral("schema not readable: ") + query.lastError().text());
    }
    int tables = 0;
    while (query.next()) {
        const QString type  = query.value(0).toString();
        const QString name  = query.value(1).toString();
        const QString table = query.value(2).toString();
        const QVariant sql  = query.value(3);
        if (type == QLatin1String("table")) {
            const SchemaObject* expected = find(std::begin(kTables), std::end(kTables), name);
            if (!expected || normalized(sql.toString()) != normalized(QLatin1String(expected->sql))) {
                return fail(QStringLiteral("unexpected table ") + name);
            }
            tables++;
        } else if (type == QLatin1String("index")) {
            // The indexes SQLite makes for UNIQUE columns have no SQL.
            if (sql.isNull() && name.startsWith(QLatin1String("sqlite_autoindex_"))
                && find(std::begin(kTables), std::end(kTables), table)) {
                continue;
            }
            const SchemaObject* expected = find(std::begin(kIndexes), std::end(kIndexes), name);
            if (!expected || normalized(sql.toString()) != normalized(QLatin1String(expected->sql))) {
                return fail(QStringLiteral("unexpected index ") + name);
            }
        } else {
            // Views and triggers run code of the file's author.
            return fail(QStringLiteral("unexpected ") + type + QLatin1Char(' ') + name);
        }
    }
    if (tables != int(std::size(kTables))) {
        return fail(QStringLiteral("tables missing"));
    }
    return true;
}
