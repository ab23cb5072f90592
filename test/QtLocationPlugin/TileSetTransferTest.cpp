/*
 * Moves map tile sets between caches and checks the outcome: sets built in one SQLite cache are
 * exported to a file, which is then merged into a cache or put in its place. A cache worker does
 * this from queued tasks; the test connects to a task's signals, waits until it has run, and
 * compares the collected errors, progress and completions with what SQL finds in the files. The
 * helpers share the current worker and the path of its cache, so _open has to come before anything
 * that runs a task. _makeExportFile leaves the source cache open, and a test that needs another
 * target opens it afterwards.
 */
#include "MapProvider.h"
#include "UrlFactory.h"
#include "VntCacheWorker.h"
#include "VntCachedTileSet.h"
#include "VntMapEngine.h"
#include "VntMapTasks.h"

#include <QFile>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kStreet = QStringLiteral("Google Street");
// The eight bytes of the PNG signature, put at the front so that the stored blobs start like real
// PNG images.
const QByteArray kPng = QByteArray("\x89PNG\r\n\x1A\n", 8);

// Builds contents that differ from tile to tile, because the hash is part of them: 8 signature
// bytes, the hash, then 64 filler bytes. Nothing after the signature is valid PNG data, so these
// blobs cannot be decoded as images.
QByteArray tileBytes(const QString& hash)
{
    return kPng + hash.toLatin1() + QByteArray(64, 'x');
}

// What a task reported: its errors, progress values and completions.
struct TaskReport {
    QStringList errors;
    QList<int>  progress;
    // Counted rather than kept as a flag, so that a test can demand exactly one completion. The
    // tests expect that one completion after a reported error too.
    int         completed = 0;
};

} // namespace

// Tile set files between caches: export, merging and replacing imports, on
// real SQLite files in a temporary folder, checked with SQL. One cache worker
// runs at a time (the worker's connection name is process-wide).
class TileSetTransferTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void exportThenMergeIntoAnotherCache();
    void mergeNames_data();
    void mergeNames();
    void mergeOfCachedOrEmptyFileAddsNothing();
    void mergeSkipsOversizedTiles();
    void replaceMakesTheFileTheCache();
    void replaceRefusesUnsoundFiles_data();
    void replaceRefusesUnsoundFiles();
    void mergeRefusesFileWithCode();
    void exportRefusesTheCacheAndUnopenablePaths();

private:
    void        _open(const QString& path);
    void        _run(VntMapTask* task);
    qint64      _scalar(const QString& path, const QString& sql, const QVariantList& values = {});
    // A set over a small area whose tiles are all saved into it; returns its id.
    quint64     _makeSet(const QString& name, double lon0, double lat0, double lon1, double lat1, int zoom);
    void        _saveDefault(int x, int y, int z);
    TaskReport  _export(const QVector<VntExportedSet>& sets, const QString& path);
    TaskReport  _import(const QString& path, bool replace);
    QVector<VntCachedTileSet*> _listSets();
    void        _makeExportFile(const QString& path);
    // The worker's reported totals equal a count from the cache's tables.
    void        _checkTotals();

    // Members are destroyed in reverse order, so the worker goes before the factory it points to,
    // and the folder with the database files goes last. Keep this order when adding members.
    std::unique_ptr<QTemporaryDir>  _dir;
    std::unique_ptr<UrlFactory>     _factory;
    std::unique_ptr<VntCacheWorker> _worker;
    // Follows the latest _open, and a replacing import leaves it unchanged. Checks on the live
    // cache read this path.
    QString                         _cachePath;
};

// Runs once, before any worker exists. The metatypes let set pointers and task types travel as
// arguments of queued signals and be recorded by QSignalSpy. The organization and application
// names must be set before QSettings is constructed, since they choose where the values are
// stored; that keeps the test's settings apart from those of other programs. The host and port for
// the internet test then point at the local machine.
void TileSetTransferTest::initTestCase()
{
    qRegisterMetaType<VntCachedTileSet*>("VntCachedTileSet*");
    qRegisterMetaType<VntMapTask::TaskType>("VntMapTask::TaskType");
    QCoreApplication::setOrganizationName(QStringLiteral("AerodeskTest"));
    QCoreApplication::setApplicationName(QStringLiteral("TileSetTransferTest"));
    QSettings settings;
    settings.setValue(QLatin1String(VntCacheWorker::internetTestHostKey), QStringLiteral("127.0.0.1"));
    settings.setValue(QLatin1String(VntCacheWorker::internetTestPortKey), 9);
}

// Qt Test calls this before each test function and before each data row, so the fixed names such
// as source.db and target.db always start out unused.
void TileSetTransferTest::init()
{
    _dir.reset(new QTemporaryDir);
    QVERIFY(_dir->isValid());
    _factory.reset(new UrlFactory);
}

// The order matters: the worker goes first because it holds a raw pointer to the factory and works
// on files in the folder. The inspection connections are dropped next, then objects waiting in
// deleteLater are destroyed, and last come the factory and the folder itself.
void TileSetTransferTest::cleanup()
{
    _worker.reset();
    for (const QString& name : QSqlDatabase::connectionNames()) {
        if (name.startsWith(QLatin1String("inspect"))) {
            QSqlDatabase::removeDatabase(name);
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    _factory.reset();
    _dir.reset();
}

// Makes the file at path the current cache. The old worker is destroyed before the new one is
// created, since two must not exist together, and pending deferred deletions are flushed in
// between. The init task is queued after the factory and file are set, and the call waits until
// the worker reports itself valid.
void TileSetTransferTest::_open(const QString& path)
{
    _worker.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    _cachePath = path;
    _worker.reset(new VntCacheWorker);
    _worker->setUrlFactory(_factory.get());
    _worker->setDatabaseFile(path);
    QVERIFY(_worker->addTask(new VntMapTask(VntMapTask::taskInit)));
    QTRY_VERIFY(_worker->isValid());
}

// Runs one task to its end. A second init task is queued behind it as a barrier, and the QPointer
// turns null once that barrier has been deleted, which shows that the queue has passed the task
// under test. Connect to the task's signals before calling this, and do not use the task pointer
// afterwards.
void TileSetTransferTest::_run(VntMapTask* task)
{
    QPointer<VntMapTask> barrier = new VntMapTask(VntMapTask::taskInit);
    QVERIFY(_worker->addTask(task));
    QVERIFY(_worker->addTask(barrier));
    QTRY_VERIFY(barrier.isNull());
    // The results were queued before the barrier ran.
    QCoreApplication::processEvents();
}

// Reads the first column of the first row as an integer, binding values to the question marks in
// order. A failing statement or an empty result gives -1, which no count can equal, so a
// comparison with a count fails visibly; an SQL NULL gives 0.
qint64 TileSetTransferTest::_scalar(const QString& path, const QString& sql, const QVariantList& values)
{
    const QString name = QStringLiteral("inspect-") + path;
    // The connection is kept by name for each path but closed after a successful read. The next
    // call therefore opens whatever file is at the path by then, which matters once an import or
    // export has replaced it.
    QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name)
                                                   : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    if (!db.isOpen()) {
        db.setDatabaseName(path);
        // Waits up to 5000 ms for a lock held by the worker's own connection instead of failing at
        // once.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        db.open();
    }
    QSqlQuery query(db);
    query.prepare(sql);
    for (const QVariant& value : values) {
        query.addBindValue(value);
    }
    if (!query.exec() || !query.next()) {
        qWarning() << "inspection failed:" << sql << query.lastError().text();
        return -1;
    }
    const qint64 value = query.value(0).toLongLong();
    // Ends the active statement before the connection it belongs to is closed.
    query.finish();
    db.close();
    return value;
}

// The first corner is the top left and the second the bottom right, so lat0 is the larger
// latitude, as in 47.46 down to 47.44. Minimum and maximum zoom are the same, which leaves one
// tile range to fill. Returns 0 if the set was not saved, which is why callers wrap the call in
// QVERIFY.
quint64 TileSetTransferTest::_makeSet(const QString& name, double lon0, double lat0, double lon1, double lat1, int zoom)
{
    auto* set = new VntCachedTileSet(name);
    set->setType(kStreet);
    set->setMapTypeStr(kStreet);
    set->setTopleftLon(lon0);
    set->setTopleftLat(lat0);
    set->setBottomRightLon(lon1);
    set->setBottomRightLat(lat1);
    set->setMinZoom(zoom);
    set->setMaxZoom(zoom);
    const VntTileRange range = VntMapEngine::tileCount(_factory.get(), zoom, lon0, lat0, lon1, lat1, kStreet);
    set->setTotalTileCount(static_cast<quint32>(range.count));
    auto* task = new VntCreateTileSetTask(set);
    QSignalSpy saved(task, &VntCreateTileSetTask::tileSetSaved);
    _run(task);
    if (saved.count() != 1) {
        return 0;
    }
    // The signal hands over the saved set as a plain pointer; the test takes ownership here and
    // reads the id from it.
    std::unique_ptr<VntCachedTileSet> owned(saved.at(0).at(0).value<VntCachedTileSet*>());
    const quint64 id = owned->setID();
    // Both ends of the range are included. Saving links the tile to the set by id, and the second
    // task marks its download complete, so that the set has no tiles left to fetch.
    for (int x = range.x0; x <= range.x1; x++) {
        for (int y = range.y0; y <= range.y1; y++) {
            const QString hash = VntMapEngine::tileHash(kStreet, x, y, zoom);
            _run(new VntSaveTileTask(new VntCacheTile(hash, tileBytes(hash), QStringLiteral("png"), kStreet, id)));
            _run(new VntUpdateTileDownloadStateTask(id, VntTile::StateComplete, hash));
        }
    }
    return id;
}

// Saves a tile without naming a set, which places it in the cache's default set.
void TileSetTransferTest::_saveDefault(int x, int y, int z)
{
    const QString hash = VntMapEngine::tileHash(kStreet, x, y, z);
    _run(new VntSaveTileTask(new VntCacheTile(hash, tileBytes(hash), QStringLiteral("png"), kStreet)));
}

// The caller owns the returned records and must delete them. The lambda may write to a local list
// by reference because _run does not return before the queued results have been delivered.
QVector<VntCachedTileSet*> TileSetTransferTest::_listSets()
{
    auto* task = new VntFetchTileSetTask();
    QVector<VntCachedTileSet*> sets;
    connect(task, &VntFetchTileSetTask::tileSetFetched, this, [&sets](VntCachedTileSet* set) { sets.append(set); });
    _run(task);
    return sets;
}

// Picks sets by name alone, in the order of wanted; a name that matches no set is left out without
// an error. The chosen pointers belong to the listed records, so those are deleted only after the
// task has run.
TaskReport TileSetTransferTest::_export(const QVector<VntExportedSet>& wanted, const QString& path)
{
    // The export copies its sets' fields from the records the manager lists.
    QVector<VntCachedTileSet*> listed = _listSets();
    QVector<VntCachedTileSet*> chosen;
    for (const VntExportedSet& want : wanted) {
        for (VntCachedTileSet* set : qAsConst(listed)) {
            if (set->name() == want.name) {
                chosen.append(set);
            }
        }
    }
    auto* task = new VntExportTileTask(chosen, path);
    TaskReport report;
    connect(task, &VntMapTask::error, this, [&report](VntMapTask::TaskType, QString error) { report.errors.append(error); });
    connect(task, &VntExportTileTask::actionProgress, this, [&report](int p) { report.progress.append(p); });
    connect(task, &VntExportTileTask::actionCompleted, this, [&report]() { report.completed++; });
    _run(task);
    qDeleteAll(listed);
    return report;
}

// With replace false the file's sets are added to the current cache; with replace true the file
// takes the place of the cache. Signals are connected before the task is queued, so that early
// errors and progress are recorded.
TaskReport TileSetTransferTest::_import(const QString& path, bool replace)
{
    auto* task = new VntImportTileTask(path, replace);
    TaskReport report;
    connect(task, &VntMapTask::error, this, [&report](VntMapTask::TaskType, QString error) { report.errors.append(error); });
    connect(task, &VntImportTileTask::actionProgress, this, [&report](int p) { report.progress.append(p); });
    connect(task, &VntImportTileTask::actionCompleted, this, [&report]() { report.completed++; });
    _run(task);
    return report;
}

void TileSetTransferTest::_checkTotals()
{
    QSignalSpy totals(_worker.get(), &VntCacheWorker::updateTotals);
    // The list itself is not needed: fetching the sets is what makes the worker report its totals,
    // so the spy has to exist before this call.
    qDeleteAll(_listSets());
    QVERIFY(!totals.isEmpty());
    const QList<QVariant> last = totals.last();
    const qint64 defaultSet = _scalar(_cachePath, QStringLiteral("SELECT setID FROM TileSets WHERE defaultSet = 1"));
    // Finds the tiles held by the default set and no other. The join gives one row for each set
    // that holds the tile: a tile in the default set alone gives 1 and is kept, while one that is
    // also in Airport gives 2 and is dropped.
    const QString defaultOnly = QStringLiteral("FROM Tiles WHERE tileID IN (SELECT A.tileID FROM SetTiles A join SetTiles B "
                                               "on A.tileID = B.tileID WHERE B.setID = %1 GROUP by A.tileID "
                                               "HAVING COUNT(A.tileID) = 1)").arg(defaultSet);
    // The signal's arguments are, in order, tile count, tile bytes, default-only count and
    // default-only bytes. TOTAL is used for the bytes because it gives 0 rather than NULL when no
    // row matches.
    QCOMPARE(qint64(last.at(0).toUInt()), _scalar(_cachePath, QStringLiteral("SELECT COUNT(size) FROM Tiles")));
    QCOMPARE(qint64(last.at(1).toULongLong()), _scalar(_cachePath, QStringLiteral("SELECT TOTAL(size) FROM Tiles")));
    QCOMPARE(qint64(last.at(2).toUInt()), _scalar(_cachePath, QStringLiteral("SELECT COUNT(size) ") + defaultOnly));
    QCOMPARE(qint64(last.at(3).toULongLong()), _scalar(_cachePath, QStringLiteral("SELECT TOTAL(size) ") + defaultOnly));
}

namespace {

// Fills in the name and leaves the other fields at their defaults, which is enough because _export
// compares names.
VntExportedSet named(const QString& name)
{
    VntExportedSet set;
    set.name = name;
    return set;
}

} // namespace

// A cache with two default tiles and the set "Airport" (4 tiles, one of them
// also in the default set), exported as both sets.
void TileSetTransferTest::_makeExportFile(const QString& path)
{
    _open(_dir->filePath(QStringLiteral("source.db")));
    _saveDefault(1, 1, 3);
    _saveDefault(2, 1, 3);
    // These tiles are at zoom 13 and the two default ones at zoom 3, so no tile is shared and the
    // export holds 2 + 4 = 6 distinct tiles.
    const quint64 airport = _makeSet(QStringLiteral("Airport"), 8.50, 47.46, 8.56, 47.44, 13);
    QVERIFY(airport);
    QCOMPARE(_scalar(_cachePath, QStringLiteral("SELECT COUNT(*) FROM SetTiles WHERE setID = ?"), {airport}), 4);
    const TaskReport report = _export({named(QStringLiteral("Default Tile Set")), named(QStringLiteral("Airport"))}, path);
    QVERIFY2(report.errors.isEmpty(), qPrintable(report.errors.join('\n')));
    QCOMPARE(report.completed, 1);
    QVERIFY(!report.progress.isEmpty());
}

void TileSetTransferTest::exportThenMergeIntoAnotherCache()
{
    const QString file = _dir->filePath(QStringLiteral("sets.vnttiledb"));
    _makeExportFile(file);

    // The file: exactly the exported sets (no default set of its own), six
    // tiles, every tile linked to its set, the default set row flagged.
    QCOMPARE(_scalar(file, QStringLiteral("SELECT COUNT(*) FROM TileSets")), 2);
    QCOMPARE(_scalar(file, QStringLiteral("SELECT defaultSet FROM TileSets WHERE name = 'Default Tile Set'")), 1);
    QCOMPARE(_scalar(file, QStringLiteral("SELECT numTiles FROM TileSets WHERE name = 'Airport'")), 4);
    QCOMPARE(_scalar(file, QStringLiteral("SELECT type FROM TileSets WHERE name = 'Airport'")), UrlFactory::getIdFromType(kStreet));
    QCOMPARE(_scalar(file, QStringLiteral("SELECT COUNT(*) FROM Tiles")), 6);
    QCOMPARE(_scalar(file, QStringLiteral("SELECT COUNT(*) FROM SetTiles A JOIN TileSets B ON A.setID = B.setID "
                                          "WHERE B.name = 'Airport'")), 4);
    // The size column has to agree with the real blob length, since the worker's byte totals are
    // checked against a sum of that column.
    QCOMPARE(_scalar(file, QStringLiteral("SELECT COUNT(*) FROM Tiles WHERE size != LENGTH(tile)")), 0);
    QCOMPARE(_scalar(file, QStringLiteral("SELECT COUNT(*) FROM TilesDownload")), 0);

    // Merged into a cache that has a tile of its own.
    _open(_dir->filePath(QStringLiteral("target.db")));
    _saveDefault(7, 7, 7);
    const TaskReport report = _import(file, false);
    QVERIFY2(report.errors.isEmpty(), qPrintable(report.errors.join('\n')));
    QCOMPARE(report.completed, 1);
    QCOMPARE(report.progress.last(), 100);
    // Progress only when the integer percentage changes.
    for (int i = 1; i < report.progress.count(); i++) {
        QVERIFY(report.progress[i] != report.progress[i - 1]);
    }
    // The file's default set is merged into the target's own, so just Airport is added: 1 + 1 = 2
    // sets. The tiles add up to 1 + 6 = 7.
    QCOMPARE(_scalar(_cachePath, QStringLiteral("SELECT COUNT(*) FROM TileSets")), 2);
    QCOMPARE(_scalar(_cachePath, QStringLiteral("SELECT COUNT(*) FROM Tiles")), 7);
    // The imported set must not carry a default flag, or the cache would have two default sets.
    QCOMPARE(_scalar(_cachePath, QStringLiteral("SELECT defaultSet FROM TileSets WHERE name = 'Airport'")), 0);
    QCOMPARE(_scalar(_cachePath, QStringLiteral("SELECT numTiles FROM TileSets WHERE name = 'Airport'")), 4);
    QCOMPARE(_scalar(_cachePath, QStringLiteral("SELECT COUNT(*) FROM SetTiles A JOIN TileSets B ON A.setID = B.setID "
                                                "WHERE B.name = 'Airport'")), 4);
    // The target's own tile plus the two from the file's default set make 3.
    QCOMPARE(_scalar(_cachePath, QStringLiteral("SELECT COUNT(*) FROM SetTiles A JOIN TileSets B ON A.setID = B.setID "
                                                "WHERE B.defaultSet = 1")), 3);
    // Merged tiles need a current date: a row whose date was 0, for example, would be counted
    // here. The 60 seconds leave room for a slow run.
    QCOMPARE(_scalar(_cachePath, QStringLiteral("SELECT COUNT(*) FROM Tiles WHERE date < ?"),
                     {QDateTime::currentSecsSinceEpoch() - 60}), 0);
    _checkTotals();
}

// The name a merged set gets beside the cache's own sets.
void TileSetTransferTest::mergeNames_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("expected");
    QTest::newRow("free") << QStringList{} << "Airport";
    QTest::newRow("taken") << QStringList{"Airport"} << "Airport 01";
    QTest::newRow("taken twice") << QStringList{"Airport", "Airport 01"} << "Airport 02";
    QTest::newRow("gap") << QStringList{"Airport", "Airport 02"} << "Airport 01";
    QTest::newRow("other case") << QStringList{"airport"} << "Airport";
}

void TileSetTransferTest::mergeNames()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, expected);
    const QString file = _dir->filePath(QStringLiteral("sets.vnttiledb"));
    _makeExportFile(file);

    _open(_dir->filePath(QStringLiteral("target.db")));
    double lon = 10.0;
    for (const QString& name : existing) {
        // Sets elsewhere, so that the imported tiles are new to the cache.
        QVERIFY(_makeSet(name, lon, 40.01, lon + 0.001, 40.0, 10));
        // A whole degree further east gives the next set tiles of its own: in the usual web map
        // scheme zoom 10 has 1024 columns, so one covers about 0.35 degrees.
        lon += 1.0;
    }
    const TaskReport report = _import(file, false);
    QVERIFY2(report.errors.isEmpty(), qPrintable(report.errors.join('\n')));
    QCOMPARE(_scalar(_cachePath, QStringLiteral("SELECT numTiles FROM TileSets WHERE name = ?"), {expected}), 4);
    // The two extra sets are the cache's default set and the imported Airport, so the "taken
    // twice" row expects 2 + 2 = 4.
    QCOMPARE(_scalar(_cachePath, QStringLiteral("SELECT COUNT(*) FROM TileSets")), existing.count() + 2);
}

// No _open follows _makeExportFile here, so the first import goes back into source.db, the cache
// the file was exported from.
void TileSetTransferTest::mergeOfCachedOrEmptyFileAddsNothing()
{
    const QString file = _dir->filePath(QStringLiteral("sets.vnttiledb"));
    _makeExportFile(file);

    // Into the cache it came from: every tile is there already.
    TaskReport report = _import(file, false);
    QCOMPARE(report.errors, QStringList{QStringLiteral("No unique tiles in imported database")});
    QCOMPARE(report.completed, 1);
    QCOMPARE(_scalar(_cachePath, QStringLiteral("SELECT COUNT(*) FROM TileSets")), 2);
    // The space before the percent sign matters: the pattern finds a renamed copy such as Airport
    // 01 but not Airport itself.
    QCOMPARE(_scalar(_cachePath, QStringLiteral("SELECT COUNT(*) FROM TileSets WHERE name LIKE 'Airport %'")), 0);

    // A file without tiles.
    const QString empty = _dir->filePath(QStringLiteral("empty.vnttiledb"));
    {
        // The inner block ends the life of the connection handle before removeDatabase is called,
        // since Qt warns about a connection that is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("inspect-make"));
        db.setDatabaseName(empty);
        QVERIFY(db.open());
        QSqlQuery(db).exec(QStringLiteral("CREATE TABLE IF NOT EXISTS Tiles (tileID INTEGER PRIMARY KEY NOT NULL, hash TEXT NOT NULL UNIQUE, "
                                          "format TEXT NOT NULL, tile BLOB NULL, size INTEGER, type INTEGER, date INTEGER DEFAULT 0)"));
        QSqlQuery(db).exec(QStringLiteral("CREATE TABLE IF NOT EXISTS TileSets (setID INTEGER PRIMARY KEY NOT NULL, name TEXT NOT NULL UNIQUE, "
                                          "typeStr TEXT, topleftLat REAL DEFAULT 0.0, topleftLon REAL DEFAULT 0.0, bottomRightLat REAL DEFAULT 0.0, "
                                          "bottomRightLon REAL DEFAULT 0.0, minZoom INTEGER DEFAULT 3, maxZoom INTEGER DEFAULT 3, "
                                          "type INTEGER DEFAULT -1, numTiles INTEGER DEFAULT 0, defaultSet INTEGER DEFAULT 0, date INTEGER DEFAULT 0)"));
        QSqlQuery(db).exec(QStringLiteral("CREATE TABLE IF NOT EXISTS SetTiles (setID INTEGER, tileID INTEGER)"));
        QSqlQuery(db).exec(QStringLiteral("CREATE TABLE IF NOT EXISTS TilesDownload (setID INTEGER, hash TEXT NOT NULL UNIQUE, type INTEGER, "
                                          "x INTEGER, y INTEGER, z INTEGER, state INTEGER DEFAULT 0)"));
        // A set with no tiles at all. The expected message is about unique tiles and not about
        // opening the file, so the tables above have to be ones the import accepts.
        QSqlQuery(db).exec(QStringLiteral("INSERT INTO TileSets(name) VALUES('Nothing')"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("inspect-make"));
    report = _import(empty, false);
    QCOMPARE(report.errors, QStringList{QStringLiteral("No unique tiles in imported database")});
    QCOMPARE(_scalar(_cachePath, QStringLiteral("SELECT COUNT(*) FROM TileSets WHERE name = 'Nothing'")), 0);
}

// Checks both sides of the size limit: a blob of 4 * 1024 * 1024 = 4194304 bytes is imported and
// one of 4194305 is skipped. The skipped tile is reported as an error, yet the other tiles are
// still merged and the task completes.
void TileSetTransferTest::mergeSkipsOversizedTiles()
{
    const QString file = _dir->filePath(QStringLiteral("sets.vnttiledb"));
    _makeExportFile(file);
    // Two of the Airport's own tiles become blobs of exactly 4 MB and one byte more.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("inspect-grow"));
        db.setDatabaseName(file);
        QVERIFY(db.open());
        // Selects tiles linked to Airport and to no other set; with COUNT(*) = 1, MIN(setID) is
        // simply that one set. Ordering by tileID makes offsets 0 and 1 name two different tiles
        // in the two updates.
        const QString own = QStringLiteral("(SELECT tileID FROM SetTiles GROUP BY tileID HAVING COUNT(*) = 1 AND MIN(setID) = "
                                           "(SELECT setID FROM TileSets WHERE name = 'Airport') ORDER BY tileID LIMIT 1 OFFSET %1)");
        QSqlQuery grow(db);
        // Just the blob is changed and the size column keeps its old small value, so the limit has
        // to be applied to the real length of the data.
        QVERIFY(grow.exec(QStringLiteral("UPDATE Tiles SET tile = zeroblob(4194304) WHERE tileID = %1").arg(own.arg(0))));
        QVERIFY(grow.exec(QStringLiteral("UPDATE Tiles SET tile = zeroblob(4194305) WHERE tileID = %1").arg(own.arg(1))));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("inspect-grow"));

    _open(_dir->filePath(QStringLiteral("target.db")));
    const TaskReport report = _import(file, false);
    QCOMPARE(report.errors, QStringList{QStringLiteral("1 tiles not imported: larger than the limit for tiles of 4 MB")});
    QCOMPARE(report.completed, 1);
    // Six tiles in the file less the skipped one; the target had none of its own.
    QCOMPARE(_scalar(_cachePath, QStringLiteral("SELECT COUNT(*) FROM Tiles")), 5);
    QCOMPARE(_scalar(_cachePath, QStringLiteral("SELECT COUNT(*) FROM Tiles WHERE LENGTH(tile) = 4194304")), 1);
    QCOMPARE(_scalar(_cachePath, QStringLiteral("SELECT COUNT(*) FROM Tiles WHERE LENGTH(tile) > 4194304")), 0);
}

void TileSetTransferTest::replaceMakesTheFileTheCache()
{
    const QString file = _dir->filePath(QStringLiteral("sets.vnttiledb"));
    _makeExportFile(file);
    // A file without the default set: the cache adds one when it opens it.
    const QString airportOnly = _dir->filePath(QStringLiteral("airport.vnttiledb"));
    QVERIFY(_export({named(QStringLiteral("Airport"))}, airportOnly).errors.isEmpty());

    _open(_dir->filePath(QStringLiteral("target.db")));
    // A set that exists only in the target, so that its absence from the later list shows that the
    // old contents are gone.
    QVERIFY(_makeSet(QStringLiteral("Mine"), 10.0, 40.01, 10.001, 40.0, 10));
    const TaskReport report = _import(airportOnly, true);
    QVERIFY2(report.errors.isEmpty(), qPrintable(report.errors.join('\n')));
    // A replacing import reports these fixed steps, unlike a merge, whose percentages depend on
    // the tiles.
    QCOMPARE(report.progress, (QList<int>{25, 50, 100}));
    QCOMPARE(report.completed, 1);

    const QVector<VntCachedTileSet*> sets = _listSets();
    QStringList names;
    for (VntCachedTileSet* set : sets) {
        names.append(set->name());
    }
    qDeleteAll(sets);
    // The default set is expected first although the file did not bring it.
    QCOMPARE(names, (QStringList{"Default Tile Set", "Airport"}));
    QCOMPARE(_scalar(_cachePath, QStringLiteral("SELECT COUNT(*) FROM Tiles")), 4);
    // The cache works on: a new tile goes into the new default set.
    _saveDefault(9, 9, 9);
    // One link and no more: the default set that was added on opening started out empty.
    QCOMPARE(_scalar(_cachePath, QStringLiteral("SELECT COUNT(*) FROM SetTiles A JOIN TileSets B ON A.setID = B.setID "
                                                "WHERE B.defaultSet = 1")), 1);
    _checkTotals();
}

// Files that must never become the cache; the cache stays as it was.
void TileSetTransferTest::replaceRefusesUnsoundFiles_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("trigger") << "CREATE TRIGGER t AFTER INSERT ON Tiles BEGIN DELETE FROM TileSets; END";
    QTest::newRow("view") << "CREATE VIEW v AS SELECT * FROM Tiles";
    QTest::newRow("other table") << "CREATE TABLE Extra (a INTEGER)";
    QTest::newRow("changed table") << "DROP TABLE SetTiles ;; CREATE TABLE SetTiles (setID INTEGER, tileID INTEGER, x TEXT)";
    QTest::newRow("missing table") << "DROP TABLE TilesDownload";
    QTest::newRow("foreign index") << "CREATE INDEX odd ON Tiles ( format )";
    QTest::newRow("not a database") << "garbage";
    QTest::newRow("missing file") << "missing";
}

// Spoils a good export file as the row says, then tries to replace a cache that already has
// contents. The import must report one error and still complete, with the set Mine, the tile count
// and the worker itself unaffected.
void TileSetTransferTest::replaceRefusesUnsoundFiles()
{
    QFETCH(QString, change);
    const QString file = _dir->filePath(QStringLiteral("sets.vnttiledb"));
    _makeExportFile(file);
    if (change == QLatin1String("garbage")) {
        QFile bad(file);
        QVERIFY(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The file keeps its name but holds 4096 equal bytes, so it lacks the header of an SQLite
        // database. It is closed when bad leaves the scope.
        bad.write(QByteArray(4096, 'g'));
    } else if (change == QLatin1String("missing")) {
        QVERIFY(QFile::remove(file));
    } else {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("inspect-change"));
        db.setDatabaseName(file);
        QVERIFY(db.open());
        for (const QString& statement : change.split(QStringLiteral(" ;; "))) {
            // One query object for each statement, since the SQLite driver runs a single statement
            // per exec. It is gone again before the connection is closed.
            QSqlQuery query(db);
            QVERIFY2(query.exec(statement), qPrintable(query.lastError().text()));
        }
        db.close();
        // The handle would live on to the end of this branch, so it is emptied before the
        // connection is removed.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("inspect-change"));
    }

    _open(_dir->filePath(QStringLiteral("target.db")));
    QVERIFY(_makeSet(QStringLiteral("Mine"), 10.0, 40.01, 10.001, 40.0, 10));
    const qint64 tilesBefore = _scalar(_cachePath, QStringLiteral("SELECT COUNT(*) FROM Tiles"));
    const TaskReport report = _import(file, true);
    QCOMPARE(report.errors, QStringList{QStringLiteral("Error opening import database")});
    QCOMPARE(report.completed, 1);
    QCOMPARE(_scalar(_cachePath, QStringLiteral("SELECT COUNT(*) FROM TileSets WHERE name = 'Mine'")), 1);
    QCOMPARE(_scalar(_cachePath, QStringLiteral("SELECT COUNT(*) FROM Tiles")), tilesBefore);
    QVERIFY(_worker->isValid());
    // No copy is left beside the cache.
    QCOMPARE(QDir(_dir->path()).entryList(QStringList{QStringLiteral(".target.db.*")}, QDir::Files | QDir::Hidden).count(), 0);
}

// A merge turns away a file with an added view just as a replacing import does, with the same
// message. The target keeps its single default set, so nothing was merged before the refusal.
void TileSetTransferTest::mergeRefusesFileWithCode()
{
    const QString file = _dir->filePath(QStringLiteral("sets.vnttiledb"));
    _makeExportFile(file);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("inspect-change"));
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("CREATE VIEW Sneaky AS SELECT * FROM Tiles")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("inspect-change"));
    _open(_dir->filePath(QStringLiteral("target.db")));
    const TaskReport report = _import(file, false);
    QCOMPARE(report.errors, QStringList{QStringLiteral("Error opening import database")});
    QCOMPARE(report.completed, 1);
    QCOMPARE(_scalar(_cachePath, QStringLiteral("SELECT COUNT(*) FROM TileSets")), 1);
}

// The worker stays on source.db throughout, so _cachePath is also the cache being exported.
// Refused exports must report one error, complete, and leave the cache's tiles and sets as they
// were.
void TileSetTransferTest::exportRefusesTheCacheAndUnopenablePaths()
{
    const QString file = _dir->filePath(QStringLiteral("sets.vnttiledb"));
    _makeExportFile(file);
    const qint64 tiles = _scalar(_cachePath, QStringLiteral("SELECT COUNT(*) FROM Tiles"));

    // The live cache file, by its own path and by another spelling of it.
    for (const QString& path : {_cachePath, _dir->path() + QStringLiteral("/./source.db")}) {
        const TaskReport report = _export({named(QStringLiteral("Airport"))}, path);
        QCOMPARE(report.errors.count(), 1);
        QCOMPARE(report.completed, 1);
        QCOMPARE(_scalar(_cachePath, QStringLiteral("SELECT COUNT(*) FROM Tiles")), tiles);
        QCOMPARE(_scalar(_cachePath, QStringLiteral("SELECT COUNT(*) FROM TileSets")), 2);
    }

    // A folder that does not exist; the earlier file at a path stays until an export succeeds.
    TaskReport report = _export({named(QStringLiteral("Airport"))}, _dir->filePath(QStringLiteral("no/such/folder/x.vnttiledb")));
    QCOMPARE(report.errors, QStringList{QStringLiteral("Error opening export database")});
    QCOMPARE(report.completed, 1);
    QCOMPARE(_scalar(_cachePath, QStringLiteral("SELECT COUNT(*) FROM TileSets")), 2);

    // Writing over an earlier export replaces it whole.
    report = _export({named(QStringLiteral("Airport"))}, file);
    QVERIFY(report.errors.isEmpty());
    // The earlier export had 2 sets and 6 tiles. Finding 1 and 4 shows that no rows of the old
    // file remain.
    QCOMPARE(_scalar(file, QStringLiteral("SELECT COUNT(*) FROM TileSets")), 1);
    QCOMPARE(_scalar(file, QStringLiteral("SELECT COUNT(*) FROM Tiles")), 4);
    QCOMPARE(report.progress.last(), 100);
}

// Supplies a main function with a QCoreApplication, which gives queued signals an event loop
// without needing a display. The moc output is included below because the Q_OBJECT class is
// defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TileSetTransferTest)
#include "TileSetTransferTest.moc"
