/*
 * Drives offline tile set downloads against an HTTP server on the loopback interface and checks
 * the result from three sides: the set's own counters, the requests the server saw, and the rows
 * in the cache database. The server's handler is installed once and forwards to _respond, which
 * the tests replace to choose replies, delays and failures. Sets are mostly made by _createSet(),
 * which waits until the cache worker has saved them, and database checks first call _settle() so
 * that queued work is finished. The tests share one engine and one cache, and the export test at
 * the end needs the set "Bounded" that the first test downloads.
 */
#include "AppSettings.h"
#include "Fact.h"
#include "LoopbackHttpServer.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "TerrainTile.h"
#include "UrlFactory.h"
#include "VntApplication.h"
#include "VntCacheWorker.h"
#include "VntCachedTileSet.h"
#include "VntMapEngine.h"
#include "VntMapEngineManager.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {

const QString kStreet    = QStringLiteral("Bing Street");
const QString kElevation = QStringLiteral("Airmap Elevation");

// Builds a body of exactly size bytes that starts with the PNG signature: png(1000) is 8 signature
// bytes and 992 of padding. A size below 8 gives the bare signature, since qMax stops the padding
// from going negative. There is no image data behind the signature, so the result can be stored
// but not drawn.
QByteArray png(int size)
{
    QByteArray bytes("\x89PNG\r\n\x1A\n", 8);
    bytes += QByteArray(qMax(0, size - bytes.size()), 'p');
    return bytes;
}

// The elevation service's answer for the tile whose request target is given.
QByteArray carpet(const QByteArray& target)
{
    // The 7 skips "points=" itself. The first two numbers are the south-west latitude and
    // longitude; value() yields an empty entry for a missing number, which converts to 0.
    const QList<QByteArray> numbers = target.mid(target.indexOf("points=") + 7).split(',');
    const double swLat = numbers.value(0).toDouble();
    const double swLon = numbers.value(1).toDouble();
    QJsonArray rows;
    // 37 rows of 37 points span 36 intervals, which matches the 36/3600 = 0.01 degree between the
    // corners below. Row r holds the height 400 + r throughout, so heights run from 400 to 436
    // with a mean of 418, as the stats state. Change the three together.
    for (int r = 0; r < 37; ++r) {
        QJsonArray row;
        for (int c = 0; c < 37; ++c) {
            row.append(400 + r);
        }
        rows.append(row);
    }
    const QJsonObject answer{
        {"status", "success"},
        {"data", QJsonObject{{"bounds", QJsonObject{{"sw", QJsonArray{swLat, swLon}},
                                                    {"ne", QJsonArray{swLat + 36 / 3600.0, swLon + 36 / 3600.0}}}},
                             {"stats", QJsonObject{{"min", 400}, {"max", 436}, {"avg", 418}}},
                             {"carpet", rows}}},
    };
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

// The Bing quad key of a tile request target ("/tiles/r<key>.png?...").
QByteArray quadKeyOf(const QByteArray& target)
{
    // The 8 covers the seven characters of "/tiles/" and the letter "r" after them. For
    // "/tiles/r0231.png" start is 8, the dot is at 12, and the key is "0231".
    const int start = target.indexOf("/tiles/") + 8;
    return target.mid(start, target.indexOf('.', start) - start);
}

} // namespace

// Offline tile sets downloading from a loopback tile server configured as the
// services' base, through the station's own map engine and cache: requests
// in flight, failures, cancel and resume, size estimates, the elevation
// companion set, and the manager's names.
class TileSetDownloadTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase() once, then init() and cleanup() around each test function and
    // each data row, in the order in which the test slots are declared here.
    void initTestCase();
    void init();
    void cleanup();

    void downloadCompletesWithBoundedConcurrency();
    void failuresAreCountedAndResumed();
    void cancelAbortsAndReleasesTiles();
    void largeSetEstimatesIn64Bits();
    void elevationCompanionSet();
    void names_data();
    void names();
    // Has to stay after downloadCompletesWithBoundedConcurrency(), whose finished set it looks up
    // by name.
    void managerExportAndImport();

private:
    VntCachedTileSet* _createSet(const QString& name, const QString& type, double lon0, double lat0, double lon1,
                                 double lat1, int minZoom, int maxZoom);
    // Returns the first column of the first row as a number, or -1 if the query fails or has no
    // row. As a COUNT(*) is never negative, a failed query cannot pass for an expected count.
    qint64 _scalar(const QString& sql, const QVariantList& values = {});
    // Waits until the cache worker ran everything queued so far.
    void   _settle();

    LoopbackHttpServer              _server;
    // The reply for the current test. init() puts the default back before each test, so a
    // replacement does not carry over to the next one.
    std::function<LoopbackHttpServer::Response(const LoopbackHttpServer::Request&)> _respond;
    // Guarded pointers, because a set may be deleted elsewhere while its entry stays in the list;
    // cleanup() skips those that have become null.
    QList<QPointer<VntCachedTileSet>> _sets;
};

void TileSetDownloadTest::initTestCase()
{
    // The server has to be listening before its port and base address are read below.
    QVERIFY(_server.start());
    QSettings settings;
    // Both keys are stored before init() starts the engine, so that they already name the loopback
    // server when its worker comes up.
    settings.setValue(QLatin1String(VntCacheWorker::internetTestHostKey), QStringLiteral("127.0.0.1"));
    settings.setValue(QLatin1String(VntCacheWorker::internetTestPortKey), _server.serverPort());
    getVntMapEngine()->init();
    QTRY_VERIFY(getVntMapEngine()->worker()->isValid());
    // Looks _respond up at each request, so a test changes the replies by assigning the member
    // alone. Until init() has filled it the function is empty, and calling it would throw.
    _server.setHandler([this](const LoopbackHttpServer::Request& request) { return _respond(request); });
    AppSettings* app = vntApp()->toolbox()->settingsManager()->appSettings();
    app->bingTileBase()->setRawValue(_server.base());
    app->elevationApiBase()->setRawValue(_server.base());
}

void TileSetDownloadTest::init()
{
    // The request list and the peak of concurrent requests belong to the server, which all tests
    // share; without the reset, a test would count the traffic of earlier ones.
    _server.clearRequests();
    _server.resetMaxInFlight();
    // Default replies: a request with "carpet" in its target gets elevation data at once, and the
    // rest get a tile of 1000 bytes after 10 ms.
    _respond = [](const LoopbackHttpServer::Request& request) {
        if (request.target.contains("carpet")) {
            return LoopbackHttpServer::Response{200, carpet(request.target), 0, false};
        }
        return LoopbackHttpServer::Response{200, png(1000), 10, false};
    };
}

// Also runs after a failed check has left a test early, when downloads may still be active.
// Cancelling, waiting for the server to run empty and then settling the worker, in this order,
// keeps late requests and database writes out of the next test.
void TileSetDownloadTest::cleanup()
{
    for (const QPointer<VntCachedTileSet>& set : qAsConst(_sets)) {
        if (set) {
            set->cancelDownloadTask();
        }
    }
    QTRY_COMPARE(_server.inFlight(), 0);
    _settle();
}

// Queues a task behind those already waiting and watches for its deletion through a guarded
// pointer: once that turns null, the worker is past the earlier tasks. A failed check in here
// leaves this helper only, not the test that called it.
void TileSetDownloadTest::_settle()
{
    QPointer<VntMapTask> barrier = new VntMapTask(VntMapTask::taskInit);
    QVERIFY(getVntMapEngine()->addTask(barrier));
    QTRY_VERIFY(barrier.isNull());
    // Delivers results the worker has posted to this thread, so that callers see the objects
    // updated as well as the database.
    QCoreApplication::processEvents();
}

qint64 TileSetDownloadTest::_scalar(const QString& sql, const QVariantList& values)
{
    _settle();
    // The named connection is created on the first call and reused later. QSqlDatabase::database()
    // opens a closed connection by default, so the setup below is in practice needed for the first
    // call.
    QSqlDatabase db = QSqlDatabase::contains(QStringLiteral("inspect")) ? QSqlDatabase::database(QStringLiteral("inspect"))
                                                                        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("inspect"));
    if (!db.isOpen()) {
        db.setDatabaseName(getVntMapEngine()->cachePath() + QLatin1Char('/') + QLatin1String(VntMapEngine::cacheFileName));
        // The worker uses the same database file. With this option SQLite waits up to 5 s for a
        // lock instead of failing at once.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        db.open();
    }
    QSqlQuery query(db);
    query.prepare(sql);
    for (const QVariant& value : values) {
        query.addBindValue(value);
    }
    qint64 result = -1;
    if (query.exec() && query.next()) {
        result = query.value(0).toLongLong();
    } else {
        qWarning() << "inspection failed:" << sql << query.lastError().text();
    }
    // Ends the statement before the connection is closed, so that no read stays open on the
    // worker's database between checks.
    query.finish();
    db.close();
    return result;
}

// Creates a set for the area between the corners (lon0, lat0) at the top left and (lon1, lat1) at
// the bottom right, and has the worker save it. Returns null if the worker does not confirm in
// time, so callers check the pointer first. It starts no download.
VntCachedTileSet* TileSetDownloadTest::_createSet(const QString& name, const QString& type, double lon0, double lat0,
                                                  double lon1, double lat1, int minZoom, int maxZoom)
{
    auto* set = new VntCachedTileSet(name);
    set->setType(type);
    set->setMapTypeStr(type);
    set->setTopleftLon(lon0);
    set->setTopleftLat(lat0);
    set->setBottomRightLon(lon1);
    set->setBottomRightLat(lat1);
    set->setMinZoom(minZoom);
    set->setMaxZoom(maxZoom);
    // The count covers all zoom levels, both ends included, and is summed in 64 bits before being
    // narrowed to the 32 bits the set holds.
    quint64 total = 0;
    for (int z = minZoom; z <= maxZoom; z++) {
        total += VntMapEngine::tileCount(z, lon0, lat0, lon1, lat1, type).count;
    }
    set->setTotalTileCount(static_cast<quint32>(total));
    auto* task = new VntCreateTileSetTask(set);
    // The spy is connected before the task is queued; afterwards the signal might already have
    // gone by.
    QSignalSpy saved(task, &VntCreateTileSetTask::tileSetSaved);
    getVntMapEngine()->addTask(task);
    if (!saved.wait(kVntWaitMs)) {
        return nullptr;
    }
    auto* result = saved.at(0).at(0).value<VntCachedTileSet*>();
    result->setParent(this);
    _sets.append(result);
    return result;
}

void TileSetDownloadTest::downloadCompletesWithBoundedConcurrency()
{
    // About 340 tiles: a batch of 256 and one of the rest.
    VntCachedTileSet* set = _createSet(QStringLiteral("Bounded"), kStreet, 8.40, 47.50, 8.75, 47.25, 14, 14);
    QVERIFY(set);
    const quint32 total = set->totalTileCount();
    // Guards the premise of the test: with more tiles than one batch the set has to fetch a second
    // one, and below 512 two batches of 256 are enough. On failure the actual count is printed.
    QVERIFY2(total > quint32(VntCachedTileSet::downloadBatchSize) && total < 512, qPrintable(QString::number(total)));
    QCOMPARE(_scalar(QStringLiteral("SELECT COUNT(*) FROM TilesDownload WHERE setID = ?"), {set->setID()}), qint64(total));

    // The delay of 40 ms keeps requests open long enough to overlap, which the check on
    // mostPending further down depends on.
    _respond = [](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Response{200, png(1000), 40, false}; };
    QSignalSpy downloading(set, &VntCachedTileSet::downloadingChanged);
    set->createDownloadTask();
    // The flag is set within the call itself, before the event loop runs; otherwise the loop below
    // would end without a single pass.
    QVERIFY(set->downloading());
    int mostPending = 0;
    while (set->downloading()) {
        mostPending = qMax(mostPending, set->pendingDownloads());
        QVERIFY(set->pendingDownloads() <= VntCachedTileSet::maxPendingDownloads);
        // Nothing may be in flight for a moment while the next batch comes from the worker, so a
        // pending count of 0 is accepted for up to 30 s. Beyond that the download counts as
        // stalled.
        QVERIFY2(QTest::qWaitFor([set]() { return !set->downloading() || set->pendingDownloads() > 0; }, 30000), "stalled");
        QTest::qWait(5);
    }
    // The loop samples the set's own count every few milliseconds and can miss a short peak; the
    // server's maximum covers the time between samples.
    QVERIFY(_server.maxInFlight() <= VntCachedTileSet::maxPendingDownloads);
    QVERIFY(mostPending > 1);

    // Every tile requested once, saved, and off the download list.
    QCOMPARE(_server.requests().count(), int(total));
    // The number of requests alone would not show a tile fetched twice in place of another: 340
    // requests with one such repeat still count 340, but leave 339 different keys.
    QSet<QByteArray> keys;
    for (const LoopbackHttpServer::Request& request : _server.requests()) {
        keys.insert(quadKeyOf(request.target));
    }
    QCOMPARE(keys.count(), int(total));
    QCOMPARE(set->errorCount(), 0u);
    QCOMPARE(set->savedTileCount(), total);
    QCOMPARE(set->totalTileCount(), total);
    // Each reply was 1000 bytes, so the sizes are exact: 340 tiles would give 340,000. On
    // completion the total is the size really saved, no longer an estimate.
    QCOMPARE(set->savedTileSize(), quint64(total) * 1000);
    QCOMPARE(set->totalTilesSize(), quint64(total) * 1000);
    QVERIFY(set->complete());
    // A complete set shows the saved size alone; an incomplete one shows "saved / total", as the
    // next test checks.
    QCOMPARE(set->downloadStatus(), set->savedTileSizeStr());
    QCOMPARE(_scalar(QStringLiteral("SELECT COUNT(*) FROM TilesDownload WHERE setID = ?"), {set->setID()}), 0);
    QCOMPARE(_scalar(QStringLiteral("SELECT COUNT(*) FROM SetTiles WHERE setID = ?"), {set->setID()}), qint64(total));
}

void TileSetDownloadTest::failuresAreCountedAndResumed()
{
    VntCachedTileSet* set = _createSet(QStringLiteral("Failing"), kStreet, 9.40, 47.50, 9.50, 47.45, 13, 13);
    QVERIFY(set);
    const quint32 total = set->totalTileCount();
    // Leaves at least four tiles that succeed beside the four that fail.
    QVERIFY(total >= 8);
    // The unanswered request can end only by timing out; half a second keeps that well inside the
    // 30 s allowed for the download.
    set->setRequestTimeout(500);

    // Four kinds of failure, each on its own tile: not found, a page of text
    // with status 200, two bytes, and a server that never answers.
    QHash<QByteArray, int> kinds;
    // The first four different tiles to arrive are given the kinds 0 to 3 in order of arrival. The
    // kind is remembered by key, so a repeated request for a tile fails in the same way again;
    // other tiles get -1 and thus the default reply.
    _respond = [&kinds](const LoopbackHttpServer::Request& request) {
        const QByteArray key = quadKeyOf(request.target);
        if (!kinds.contains(key) && kinds.count() < 4) {
            kinds.insert(key, kinds.count());
        }
        switch (kinds.value(key, -1)) {
        case 0: return LoopbackHttpServer::Response{404, "gone", 0, false};
        case 1: return LoopbackHttpServer::Response{200, "<html>captive portal</html>", 0, false};
        case 2: return LoopbackHttpServer::Response{200, "ok", 0, false};
        case 3: return LoopbackHttpServer::Response{200, {}, 0, true};
        default: return LoopbackHttpServer::Response{200, png(500), 0, false};
        }
    };
    set->createDownloadTask();
    QTRY_VERIFY_WITH_TIMEOUT(!set->downloading(), 30000);
    QCOMPARE(set->errorCount(), 4u);
    // The set says why, not only how many: the first failure's text.
    QVERIFY(!set->firstError().isEmpty());
    QCOMPARE(set->errorCountStr(), QStringLiteral("4 (first: %1)").arg(set->firstError()));
    QCOMPARE(set->savedTileCount(), total - 4);
    // Failed tiles still belong to the set: the total stays, and the set is incomplete by four.
    QCOMPARE(set->totalTileCount(), total);
    QVERIFY(!set->complete());
    QCOMPARE(set->downloadStatus(), set->savedTileSizeStr() + QStringLiteral(" / ") + set->totalTilesSizeStr());
    // State 2 marks a failed tile. Together with the next check, which ignores the state, this
    // shows that the four failures are the only rows left on the download list.
    QCOMPARE(_scalar(QStringLiteral("SELECT COUNT(*) FROM TilesDownload WHERE setID = ? AND state = 2"), {set->setID()}), 4);
    QCOMPARE(_scalar(QStringLiteral("SELECT COUNT(*) FROM TilesDownload WHERE setID = ?"), {set->setID()}), 4);
    QCOMPARE(_scalar(QStringLiteral("SELECT COUNT(*) FROM SetTiles WHERE setID = ?"), {set->setID()}), qint64(total - 4));

    // Resumed with a healthy server: the failed tiles alone are fetched.
    _server.clearRequests();
    _respond = [](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Response{200, png(500), 0, false}; };
    set->resumeDownloadTask();
    // Checked before the event loop runs again: resuming clears the count and the first error's
    // text at once, not when the retries succeed.
    QCOMPARE(set->errorCount(), 0u);
    QVERIFY(set->firstError().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!set->downloading(), 30000);
    QCOMPARE(_server.requests().count(), 4);
    QCOMPARE(set->errorCount(), 0u);
    QVERIFY(set->complete());
    QCOMPARE(_scalar(QStringLiteral("SELECT COUNT(*) FROM TilesDownload WHERE setID = ?"), {set->setID()}), 0);
}

void TileSetDownloadTest::cancelAbortsAndReleasesTiles()
{
    VntCachedTileSet* set = _createSet(QStringLiteral("Cancelled"), kStreet, 10.40, 47.50, 10.75, 47.25, 14, 14);
    QVERIFY(set);
    const quint32 total = set->totalTileCount();
    // With 300 ms per reply, several requests are sure to be open when the download is cancelled.
    _respond = [](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Response{200, png(800), 300, false}; };
    set->createDownloadTask();
    QTRY_VERIFY(_server.inFlight() >= 4);

    // Created after the start, so that it records just the change caused by cancelling; a second
    // cancel signal would make the count 2.
    QSignalSpy downloading(set, &VntCachedTileSet::downloadingChanged);
    set->cancelDownloadTask();
    QVERIFY(!set->downloading());
    QCOMPARE(downloading.count(), 1);
    QCOMPARE(set->pendingDownloads(), 0);
    // The requests in flight are aborted: the server sees its clients go.
    QTRY_COMPARE(_server.inFlight(), 0);
    const int requested = _server.requests().count();
    const quint32 saved = set->savedTileCount();
    // Well over the 300 ms delay, so that a reply still being handled, or a new request sent after
    // the cancel, would show up in the counts below.
    QTest::qWait(1000);
    QCOMPARE(_server.requests().count(), requested);
    QCOMPARE(set->savedTileCount(), saved);
    QVERIFY(!set->downloading());
    // Requests aborted by a cancel are not failures.
    QCOMPARE(set->errorCount(), 0u);
    // No tile is left handed out: every one not saved is pending again.
    QCOMPARE(_scalar(QStringLiteral("SELECT COUNT(*) FROM TilesDownload WHERE setID = ? AND state = 1"), {set->setID()}), 0);
    QCOMPARE(_scalar(QStringLiteral("SELECT COUNT(*) FROM TilesDownload WHERE setID = ? AND state = 0"), {set->setID()}),
             qint64(total - saved));

    // A resume fetches the rest.
    _respond = [](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Response{200, png(800), 0, false}; };
    set->resumeDownloadTask();
    QTRY_VERIFY_WITH_TIMEOUT(!set->downloading(), 30000);
    QVERIFY(set->complete());
    QCOMPARE(_scalar(QStringLiteral("SELECT COUNT(*) FROM SetTiles WHERE setID = ?"), {set->setID()}), qint64(total));
}

void TileSetDownloadTest::largeSetEstimatesIn64Bits()
{
    VntCachedTileSet* set = _createSet(QStringLiteral("Large"), kStreet, 11.40, 47.50, 11.50, 47.40, 14, 14);
    QVERIFY(set);
    // The total size is estimated as the download goes along, so the area needs at least
    // estimateEvery tiles for an estimate to be made.
    QVERIFY(set->totalTileCount() >= VntCachedTileSet::estimateEvery);
    // As if the area held 100,000 tiles of 56,887 bytes: 5.7 GB.
    set->setTotalTileCount(100000);
    _respond = [](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Response{200, png(56887), 0, false}; };
    // The largest value is caught as it is signalled, because a finished set replaces the estimate
    // with what it saved. With tiles of equal size the average is exact: 100,000 x 56,887 =
    // 5,688,700,000, which in 32 bits would wrap to 1,393,732,704.
    quint64 largest = 0;
    connect(set, &VntCachedTileSet::totalTilesSizeChanged, this, [&largest, set]() { largest = qMax(largest, set->totalTilesSize()); });
    set->createDownloadTask();
    QTRY_VERIFY_WITH_TIMEOUT(!set->downloading(), 30000);
    QCOMPARE(largest, quint64(100000) * 56887);
}

void TileSetDownloadTest::elevationCompanionSet()
{
    VntMapEngineManager* manager = vntApp()->toolbox()->mapEngineManager();
    // Set on the shared manager, and still on when the elevation download at the end of this test
    // starts.
    manager->setFetchElevation(true);
    manager->updateForCurrentView(12.40, 47.46, 12.43, 47.44, 14, 14, kStreet);
    const VntTileRange image = VntMapEngine::tileCount(14, 12.40, 47.46, 12.43, 47.44, kStreet);
    // Elevation is counted at zoom 1, although the view asks for zoom 14; the manager's totals
    // have to be the sum of both ranges.
    const VntTileRange elevation = VntMapEngine::tileCount(1, 12.40, 47.46, 12.43, 47.44, kElevation);
    QCOMPARE(manager->tileCount(), image.count + elevation.count);
    QCOMPARE(manager->tileSize(), image.size + elevation.size);

    // New sets are appended to the manager's list, so those from this index on belong to this
    // download, whatever earlier tests left there.
    const int before = manager->tileSets()->count();
    manager->startDownload(QStringLiteral("Field"), kStreet);
    QTRY_COMPARE(manager->tileSets()->count(), before + 2);
    VntCachedTileSet* field = nullptr;
    VntCachedTileSet* companion = nullptr;
    for (int i = before; i < manager->tileSets()->count(); i++) {
        auto* set = manager->tileSets()->value<VntCachedTileSet*>(i);
        // Registered with the test so that cleanup() cancels these sets too, as they do not come
        // from _createSet().
        _sets.append(set);
        (set->name() == QLatin1String("Field") ? field : companion) = set;
    }
    QVERIFY(field && companion);
    QCOMPARE(companion->name(), QStringLiteral("Field Elevation"));
    QCOMPARE(companion->mapTypeStr(), kElevation);
    QCOMPARE(companion->minZoom(), 1);
    QCOMPARE(companion->maxZoom(), 1);
    QCOMPARE(quint64(companion->totalTileCount()), elevation.count);
    QTRY_VERIFY_WITH_TIMEOUT(!field->downloading() && !companion->downloading(), 30000);
    QVERIFY(field->complete() && companion->complete());

    // The companion stores converted terrain tiles, not the service's answers.
    _settle();
    // A connection of its own, since _scalar() returns a number and the stored tile bytes are
    // needed here.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("inspect-terrain"));
    db.setDatabaseName(getVntMapEngine()->cachePath() + QLatin1Char('/') + QLatin1String(VntMapEngine::cacheFileName));
    QVERIFY(db.open());
    {
        // The query lives in an inner block so that it is destroyed before its connection is
        // removed below.
        QSqlQuery query(db);
        query.prepare(QStringLiteral("SELECT tile FROM Tiles A JOIN SetTiles B ON A.tileID = B.tileID WHERE B.setID = ?"));
        query.addBindValue(companion->setID());
        QVERIFY(query.exec());
        int tiles = 0;
        while (query.next()) {
            QVERIFY(TerrainTile(query.value(0).toByteArray()).isValid());
            tiles++;
        }
        QCOMPARE(quint64(tiles), elevation.count);
    }
    db.close();
    // Drops the last handle on the connection; removeDatabase() expects none to be in use.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("inspect-terrain"));

    // An elevation download has no companion of its own.
    manager->updateForCurrentView(12.50, 47.46, 12.53, 47.44, 1, 1, kElevation);
    const int count = manager->tileSets()->count();
    manager->startDownload(QStringLiteral("Ground"), kElevation);
    QTRY_COMPARE(manager->tileSets()->count(), count + 1);
    auto* ground = manager->tileSets()->value<VntCachedTileSet*>(count);
    _sets.append(ground);
    // The wait above ends as soon as one set has been added. The pause gives an unwanted companion
    // time to appear before the count is checked again.
    QTest::qWait(300);
    QCOMPARE(manager->tileSets()->count(), count + 1);
    QTRY_VERIFY_WITH_TIMEOUT(!ground->downloading(), 30000);
}

// Unique names, renaming onto a name in use, and the set's own name.
void TileSetDownloadTest::names_data()
{
    // Each of these names becomes a set in the manager's list, in this order; in the rename rows
    // the first one is the set being renamed.
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("renamed");   // the name of existing[0] asked for; empty: getUniqueName
    QTest::addColumn<QString>("expected");
    QTest::newRow("unique, first") << QStringList{"Other"} << "" << "Tile Set 001";
    // The lowest free number is taken, not the one after the highest: with 001 and 003 in use the
    // answer is 002.
    QTest::newRow("unique, gap") << QStringList{"Tile Set 001", "Tile Set 003"} << "" << "Tile Set 002";
    QTest::newRow("unique, full") << QStringList{"Tile Set 001", "Tile Set 002"} << "" << "Tile Set 003";
    QTest::newRow("rename free") << QStringList{"X", "A"} << "B" << "B";
    QTest::newRow("rename taken") << QStringList{"X", "A"} << "A" << "A (1)";
    QTest::newRow("rename taken twice") << QStringList{"X", "A", "A (1)"} << "A" << "A (2)";
    // The set's own name counts as taken, so renaming "X" to "X" gives "X (1)".
    QTest::newRow("rename to itself") << QStringList{"X"} << "X" << "X (1)";
    // Names are compared with case, so "a" does not block "A".
    QTest::newRow("rename case") << QStringList{"X", "a"} << "A" << "A";
}

void TileSetDownloadTest::names()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, renamed);
    QFETCH(QString, expected);
    // A manager of its own, so that its list holds the names of this row and nothing from the
    // shared cache. As parent of the sets it also deletes them.
    VntMapEngineManager manager(vntApp(), vntApp()->toolbox());
    for (const QString& name : existing) {
        auto* set = new VntCachedTileSet(name);
        set->setParent(&manager);
        manager.tileSets()->append(set);
    }
    if (renamed.isEmpty()) {
        QCOMPARE(manager.getUniqueName(), expected);
        return;
    }
    auto* set = manager.tileSets()->value<VntCachedTileSet*>(0);
    QSignalSpy nameChanged(set, &VntCachedTileSet::nameChanged);
    manager.renameTileSet(set, renamed);
    QCOMPARE(set->name(), expected);
    // One signal, even when suffixes had to be tried: the set is given the final name straight
    // away.
    QCOMPARE(nameChanged.count(), 1);
    QVERIFY(manager.findName(expected));
}

// The manager's export and import actions, end to end through the cache.
void TileSetDownloadTest::managerExportAndImport()
{
    VntMapEngineManager* manager = vntApp()->toolbox()->mapEngineManager();
    // Reads the sets back from the cache; the set found here is the one the first test saved
    // there.
    manager->loadTileSets();
    QTRY_VERIFY(manager->findName(QStringLiteral("Bounded")));
    // An export without a file name, or with no set selected, is refused at once, and the action
    // stays at ActionNone.
    QCOMPARE(manager->exportSets(QString()), false);
    manager->selectNone();
    QCOMPARE(manager->selectedCount(), 0);
    QCOMPARE(manager->exportSets(QDir::temp().filePath(QStringLiteral("none.vnttiledb"))), false);
    QCOMPARE(manager->importAction(), VntMapEngineManager::ActionNone);

    VntCachedTileSet* bounded = nullptr;
    for (int i = 0; i < manager->tileSets()->count(); i++) {
        auto* set = manager->tileSets()->value<VntCachedTileSet*>(i);
        if (set->name() == QLatin1String("Bounded")) {
            bounded = set;
        }
    }
    QVERIFY(bounded);
    // The selection is made on the set, but the count is the manager's: it has to notice the
    // change and signal it once.
    QSignalSpy selectedCount(manager, &VntMapEngineManager::selectedCountChanged);
    bounded->setSelected(true);
    QCOMPARE(selectedCount.count(), 1);
    QCOMPARE(manager->selectedCount(), 1);

    // The directory and the exported file are deleted when this object goes out of scope, so it
    // has to last until the import below is done.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bounded.vnttiledb"));
    QVERIFY(manager->exportSets(file));
    // exportSets() returns while the export is still under way; completion is seen once the event
    // loop has run.
    QCOMPARE(manager->importAction(), VntMapEngineManager::ActionExporting);
    QTRY_COMPARE_WITH_TIMEOUT(manager->importAction(), VntMapEngineManager::ActionDone, 30000);
    QVERIFY(QFile::exists(file));
    QVERIFY(manager->actionProgress() >= 100);

    // Merging it back into the cache it came from adds nothing.
    manager->setImportReplace(false);
    // Connected before the import starts, so that the message cannot be missed.
    QSignalSpy error(manager, &VntMapEngineManager::errorMessageChanged);
    QVERIFY(manager->importSets(file));
    QCOMPARE(manager->importAction(), VntMapEngineManager::ActionImporting);
    QTRY_COMPARE_WITH_TIMEOUT(manager->importAction(), VntMapEngineManager::ActionDone, 30000);
    // Waited for separately, since the message need not have arrived when the action turns to
    // done.
    QTRY_VERIFY(error.count() >= 1);
    QVERIFY(manager->errorMessage().contains(QStringLiteral("No unique tiles in imported database")));
    // Waits until the list holds "Bounded" again before looking for a copy; on a list still being
    // reloaded, the absence of "Bounded 01" would prove nothing.
    QTRY_VERIFY(manager->findName(QStringLiteral("Bounded")));
    QVERIFY(!manager->findName(QStringLiteral("Bounded 01")));
    // A finished action stays at ActionDone until it is reset.
    manager->resetAction();
    QCOMPARE(manager->importAction(), VntMapEngineManager::ActionNone);
}

VNT_TEST_APP_MAIN(TileSetDownloadTest)
#include "TileSetDownloadTest.moc"
