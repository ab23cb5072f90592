/*
 * Drives the map engine against a real cache folder, a real settings file and the SQLite database
 * its worker writes. Most tests create an engine, call init() and wait for the worker to become
 * valid before they store tiles or test the connection. The worker runs asynchronously, so its
 * results are polled through _count(), which opens a database connection of its own. Cache and
 * settings stay on disk from one test to the next, which is why tests compare with earlier counts
 * or restore what they changed.
 */
#include "UrlFactory.h"
#include "VntCacheWorker.h"
#include "VntMapEngine.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTest>

// The map engine: its cache folder, its limits from the settings file, what
// it stores, the prune passes it starts from the worker's totals, and the
// internet state.
class MapEngineTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void cacheLimitsFromSettings();
    void initRemovesOldCachesAndCreatesTheDatabase();
    void storeTileStoresOnlyImages();
    void prunesTheDefaultSetToTheDiskLimit();
    void internetState();

private:
    // Returns the first column of the first row, or -1 if the query cannot be run.
    qint64 _count(const QString& sql);

    // Owned here so that cleanup() destroys the engine even when a test returns early on a failed
    // check.
    std::unique_ptr<VntMapEngine> _engine;
};

void MapEngineTest::initTestCase()
{
    // QSettings derives its storage from these two names, so they must be set before the first
    // QSettings object is made.
    QCoreApplication::setOrganizationName(QStringLiteral("AerodeskTest"));
    QCoreApplication::setApplicationName(QStringLiteral("MapEngineTest"));
    QSettings settings;
    // Sends the internet check to the local machine, so its outcome does not depend on the
    // network.
    settings.setValue(QLatin1String(VntCacheWorker::internetTestHostKey), QStringLiteral("127.0.0.1"));
    settings.setValue(QLatin1String(VntCacheWorker::internetTestPortKey), 9);
}

// The engine goes first. Objects handed to deleteLater() are then deleted at once rather than
// during the next test.
void MapEngineTest::cleanup()
{
    _engine.reset();
    QSqlDatabase::removeDatabase(QStringLiteral("inspect"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Opens a fresh connection for each call and so sees what the worker has committed by then. A
// failure yields -1, which matches no expected count, so the polling macros simply try again while
// the file or its tables do not exist yet.
qint64 MapEngineTest::_count(const QString& sql)
{
    qint64 result = -1;
    {
        // The inner block destroys db and query before removeDatabase() runs; Qt warns about a
        // connection that is still in use when it is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("inspect"));
        db.setDatabaseName(_engine->cachePath() + QStringLiteral("/vntMapCache.db"));
        // Waits up to 5000 ms for a lock held by the worker instead of failing immediately. The
        // option takes effect only if it is set before open().
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(sql) && query.next()) {
                result = query.value(0).toLongLong();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("inspect"));
    return result;
}

// The engines here are never initialised: the limits come straight from the settings, without
// worker or database.
void MapEngineTest::cacheLimitsFromSettings()
{
    QSettings settings;
    // With both entries gone, the engine must fall back to its defaults.
    settings.remove(QStringLiteral("MaxMemoryCache"));
    settings.remove(QStringLiteral("MaxDiskCache"));
    {
        VntMapEngine engine;
        QCOMPARE(engine.maxMemCache(), 128u);
        QCOMPARE(engine.maxDiskCache(), 1024u);
    }
    settings.setValue(QStringLiteral("MaxMemoryCache"), 4096);
    settings.setValue(QStringLiteral("MaxDiskCache"), 50000);
    {
        VntMapEngine engine;
        // The memory limit is capped: 4096 in the settings counts as 1024. The disk limit of 50000
        // below passes unchanged.
        QCOMPARE(engine.maxMemCache(), 1024u);
        settings.setValue(QStringLiteral("MaxMemoryCache"), 16);
        QCOMPARE(engine.maxMemCache(), 1024u); // the kept value
        QCOMPARE(engine.maxDiskCache(), 50000u);

        // The setter applies the same cap before it writes, so the settings receive 1024 and not
        // 2000.
        engine.setMaxMemCache(2000);
        QCOMPARE(settings.value(QStringLiteral("MaxMemoryCache")).toUInt(), 1024u);
        // A set value replaces both the stored entry and the 50000 the engine had kept.
        engine.setMaxDiskCache(300);
        QCOMPARE(settings.value(QStringLiteral("MaxDiskCache")).toUInt(), 300u);
        QCOMPARE(engine.maxDiskCache(), 300u);
    }
    // Not a number: counts as 0 and is read again on the next call.
    settings.setValue(QStringLiteral("MaxDiskCache"), QStringLiteral("lots"));
    {
        VntMapEngine engine;
        QCOMPARE(engine.maxDiskCache(), 0u);
        settings.setValue(QStringLiteral("MaxDiskCache"), 77);
        QCOMPARE(engine.maxDiskCache(), 77u);
    }
    // Later tests should start from the default limits again.
    settings.remove(QStringLiteral("MaxMemoryCache"));
    settings.remove(QStringLiteral("MaxDiskCache"));
}

void MapEngineTest::initRemovesOldCachesAndCreatesTheDatabase()
{
    const QString cacheRoot = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // init() deletes folders below this root. If VNT_TEST_HOME is set, the root must lie inside it
    // before anything is created or removed; if it is unset, the check passes.
    QVERIFY(cacheRoot.startsWith(qEnvironmentVariable("VNT_TEST_HOME")) || qEnvironmentVariableIsEmpty("VNT_TEST_HOME"));
    const QString old = cacheRoot + QStringLiteral("/VntMapCache55");
    // A nested hidden folder with a file in it: the removal has to be recursive and must not skip
    // hidden entries.
    QVERIFY(QDir().mkpath(old + QStringLiteral("/sub/.hidden")));
    QFile file(old + QStringLiteral("/sub/.hidden/tile.dat"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();

    _engine.reset(new VntMapEngine);
    // The flag describes what init() did, so it is false until then.
    QVERIFY(!_engine->wasCacheReset());
    _engine->init();
    QVERIFY(_engine->wasCacheReset());
    QVERIFY(!QDir(old).exists());
    QCOMPARE(_engine->cachePath(), cacheRoot + QStringLiteral("/VntMapCache300"));
    // The worker opens its database in the background, so validity and the default set have to be
    // awaited.
    QTRY_VERIFY(_engine->worker()->isValid());
    QTRY_COMPARE(_count(QStringLiteral("SELECT COUNT(*) FROM TileSets WHERE name = 'Default Tile Set' AND defaultSet = 1")), 1);

    // A second start finds no old cache.
    _engine.reset(new VntMapEngine);
    // The current cache folder exists by now and must not be taken for an old one.
    _engine->init();
    QVERIFY(!_engine->wasCacheReset());
}

void MapEngineTest::storeTileStoresOnlyImages()
{
    // The reader captures this by reference, so the test can switch the setting while the engine
    // is running.
    bool persistenceDisabled = false;
    _engine.reset(new VntMapEngine);
    _engine->setSettingReaders([&persistenceDisabled]() { return persistenceDisabled; }, []() { return false; });
    _engine->init();
    QTRY_VERIFY(_engine->worker()->isValid());
    QSqlDatabase::removeDatabase(QStringLiteral("inspect"));
    // The database may hold tiles from earlier runs, so the total is checked relative to this
    // count.
    const qint64 before = _count(QStringLiteral("SELECT COUNT(*) FROM Tiles"));

    const QString street = QStringLiteral("Google Street");
    // The eight signature bytes are enough to pass as an image; the rest is filler. The explicit
    // length states how many bytes belong to the signature.
    const QByteArray png = QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(50, 'a');
    const QByteArray portalPage("<!DOCTYPE html><html><body>Please log in</body></html>");
    const QByteArray terrain("\x01\x02\x03\x04\x05", 5);

    // The flag is switched back right after the call, so the engine must consult the reader inside
    // storeTile() and not later in the worker.
    persistenceDisabled = true;
    _engine->storeTile(street, VntMapEngine::tileHash(street, 1, 1, 5), png, QStringLiteral("png"));
    persistenceDisabled = false;
    _engine->storeTile(street, VntMapEngine::tileHash(street, 2, 1, 5), portalPage, QStringLiteral("png"));
    _engine->storeTile(street, VntMapEngine::tileHash(street, 3, 1, 5), png, QStringLiteral("png"));
    // Elevation data is no image, yet it must be stored: the image check may not apply to this
    // type.
    _engine->storeTile(QStringLiteral("Airmap Elevation"), VntMapEngine::tileHash(QStringLiteral("Airmap Elevation"), 4, 1, 1),
                       terrain, QStringLiteral("bin"));

    // Two of the four calls may leave a row. The total alone does not tell which, so each hash is
    // looked up afterwards.
    QTRY_COMPARE(_count(QStringLiteral("SELECT COUNT(*) FROM Tiles")), before + 2);
    QCOMPARE(_count(QStringLiteral("SELECT COUNT(*) FROM Tiles WHERE hash = '%1'").arg(VntMapEngine::tileHash(street, 3, 1, 5))), 1);
    QCOMPARE(_count(QStringLiteral("SELECT COUNT(*) FROM Tiles WHERE hash = '%1'").arg(VntMapEngine::tileHash(QStringLiteral("Airmap Elevation"), 4, 1, 1))), 1);
    QCOMPARE(_count(QStringLiteral("SELECT COUNT(*) FROM Tiles WHERE hash = '%1'").arg(VntMapEngine::tileHash(street, 1, 1, 5))), 0);
    QCOMPARE(_count(QStringLiteral("SELECT COUNT(*) FROM Tiles WHERE hash = '%1'").arg(VntMapEngine::tileHash(street, 2, 1, 5))), 0);
}

void MapEngineTest::prunesTheDefaultSetToTheDiskLimit()
{
    _engine.reset(new VntMapEngine);
    _engine->init();
    QTRY_VERIFY(_engine->worker()->isValid());
    const QString street = QStringLiteral("Google Street");
    const QByteArray png = QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(2000, 'b');
    // 300 tiles need three passes at 128 a pass: 128, 128 and 44.
    for (int i = 0; i < 300; i++) {
        _engine->storeTile(street, VntMapEngine::tileHash(street, i, 7, 14), png, QStringLiteral("png"));
    }
    // A tile set's own tiles never count and are never pruned.
    _engine->storeTile(street, VntMapEngine::tileHash(street, 0, 0, 3), png, QStringLiteral("png"), 99);
    QTRY_VERIFY(_count(QStringLiteral("SELECT COUNT(*) FROM Tiles")) >= 301);

    // Attached before the limit changes, so that the signals of all passes are counted.
    QSignalSpy totals(_engine.get(), &VntMapEngine::updateTotals);
    // A limit of 0 prunes the whole default set, 128 tiles a pass.
    _engine->setMaxDiskCache(0);
    // Stored under the new limit and without a set of its own, so this tile has to disappear as
    // well.
    _engine->storeTile(street, VntMapEngine::tileHash(street, 0, 0, 4), png, QStringLiteral("png"));
    // Several passes run one after another, hence the longer timeout. The pattern picks the hashes
    // ending in 014.
    QTRY_COMPARE_WITH_TIMEOUT(_count(QStringLiteral("SELECT COUNT(*) FROM Tiles WHERE hash LIKE '%014'")), 0, 30000);
    // The one tile left is the one stored for set 99.
    QTRY_COMPARE_WITH_TIMEOUT(_count(QStringLiteral("SELECT COUNT(*) FROM Tiles")), 1, 30000);
    // The rows linking tiles to sets must go together with the tiles, or this count would stay
    // above 1.
    QCOMPARE(_count(QStringLiteral("SELECT COUNT(*) FROM SetTiles")), 1);
    QVERIFY(totals.count() >= 3);
    // The fourth argument falls to 0 although one tile remains, so it covers the default set only.
    // The last signal can arrive after the rows are gone, hence the retry.
    QTRY_COMPARE(totals.last().at(3).toULongLong(), 0ull);
    // The setter writes to the settings file, so a limit of 0 would carry over to later engines.
    _engine->setMaxDiskCache(1024);
}

void MapEngineTest::internetState()
{
    bool checkInternet = false;
    _engine.reset(new VntMapEngine);
    _engine->setSettingReaders([]() { return false; }, [&checkInternet]() { return checkInternet; });
    QSignalSpy updated(_engine.get(), &VntMapEngine::internetUpdated);
    // Until a first test has run, the internet counts as unreachable.
    QVERIFY(!_engine->isInternetActive());

    // Without the check the internet counts as reachable.
    _engine->testInternet();
    QVERIFY(_engine->isInternetActive());
    QCOMPARE(updated.count(), 1);
    // The signal announces changes only: a second test with the same result adds none.
    _engine->testInternet();
    QCOMPARE(updated.count(), 1);

    // With it, the worker connects to the configured host: a closed loopback port.
    checkInternet = true;
    // Only the real check needs the worker, so the engine is initialised this late.
    _engine->init();
    QTRY_VERIFY(_engine->worker()->isValid());
    _engine->testInternet();
    // The state stays active until the failed connection is reported, so it has to be polled. That
    // change is the second and last signal.
    QTRY_VERIFY(!_engine->isInternetActive());
    QCOMPARE(updated.count(), 2);
}

QTEST_GUILESS_MAIN(MapEngineTest)
#include "MapEngineTest.moc"
