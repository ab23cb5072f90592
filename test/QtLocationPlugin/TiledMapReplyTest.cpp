/*
 * Drives tile replies through cache lookup, download and storage against a loopback HTTP server
 * and checks how each path ends. initTestCase() points the tile base settings at that server once,
 * and init() gives each test an empty request list, a green tile as the answer and cleared host
 * backoffs. A test then adjusts _response, creates a reply directly or through a fetcher, runs the
 * event loop, and judges the outcome by the reply's signals and the number of requests the server
 * saw. The tile cache is not emptied between tests, so a test that needs a miss must use tile
 * coordinates no other test has stored.
 */
#include "AppSettings.h"
#include "LoopbackHttpServer.h"
#include "QGeoTileFetcherVnt.h"
#include "QGeoTiledMapReplyVnt.h"
#include "QGeoTiledMappingManagerEngineVnt.h"
#include "SettingsManager.h"
#include "TerrainTile.h"
#include "UrlFactory.h"
#include "VntApplication.h"
#include "VntCacheWorker.h"
#include "VntMapEngine.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QtLocation/private/qgeotilefetcher_p_p.h>
#include <QtLocation/private/qgeotilespec_p.h>
#include <QTcpServer>
#include <QtTest>

// The tile reply's ends against a loopback tile server configured as the
// services' base, with the real tile cache in the test's home folder.
class TiledMapReplyTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase() once before the first test and init() before each test function,
    // so lasting settings belong in the former and anything a test may change belongs in the
    // latter.
    void initTestCase();
    void init();

    void emptyRequestShowsNoTileImage();
    void fetcherGivesNoReplyWithoutUrl();
    void missDownloadsAndStoresThenHits();
    void failedInternetTestDoesNotHoldBackTheTileHost();
    void restingHostFailsWithoutRequest();
    void serviceNoTileImageIsAnError();
    void stalledDownloadTimesOutAndEnds();
    void notFoundIsAnError();
    void errorTextHidesKey();
    void fetcherDestroyedDuringCacheLookup();
    void fetcherDestroyedDuringDownload();
    void fetcherTakesItsWaitingRepliesAlong();
    void elevationTiles();

private:
    QGeoTileSpec _spec(const QString& type, int x, int y, int zoom) const;
    QGeoTiledMapReplyVnt* _reply(const QString& type, int x, int y, int zoom, std::shared_ptr<bool> gone = nullptr);
    // Returns false when the reply has not finished within kVntWaitMs. It says nothing about
    // success, so callers check error() themselves.
    bool _waitFinished(QGeoTiledMapReply* reply);
    // Waits until the cache holds the tile (saves run on the worker thread).
    bool _waitCached(const QString& type, int x, int y, int zoom);
    // Returns false both when the cache reports no tile and when no answer comes within
    // kVntWaitMs.
    bool _isCached(const QString& hash);
    static QByteArray _png(const QColor& color);

    AppSettings*           _settings = nullptr;
    LoopbackHttpServer     _server;
    QNetworkAccessManager  _manager;
    // The server's handler reads this field at each request and returns a copy, so a test can
    // change the answer at any time before its request arrives. The initialiser order is status,
    // body, delay in milliseconds, stall.
    LoopbackHttpServer::Response _response;
};

void TiledMapReplyTest::initTestCase()
{
    // The cache's own internet check stays on this machine: it connects to the
    // loopback server, so its report (internet reachable) agrees with the tests'.
    QVERIFY(_server.start());
    // Stored before the engine starts so that its check finds them. The port comes from the
    // running server, which is why start() precedes this.
    QSettings settings;
    settings.setValue(QLatin1String(VntCacheWorker::internetTestHostKey), QStringLiteral("127.0.0.1"));
    settings.setValue(QLatin1String(VntCacheWorker::internetTestPortKey), _server.serverPort());
    getVntMapEngine()->init();
    // The check reports asynchronously. Waiting for it here keeps its report from arriving later,
    // when the tests set the internet state themselves.
    QTRY_VERIFY(getVntMapEngine()->isInternetActive());

    _server.setHandler([this](const LoopbackHttpServer::Request&) { return _response; });
    _settings = vntApp()->toolbox()->settingsManager()->appSettings();
    _settings->bingTileBase()->setRawValue(_server.base());
    _settings->tianDiTuTileBase()->setRawValue(_server.base());
    _settings->elevationApiBase()->setRawValue(_server.base());
    // A recognisable value: errorTextHidesKey() searches for it in the error text and in the
    // request target.
    _settings->tianDiTuKey()->setRawValue(QStringLiteral("00112233445566778899aabbccddeeff"));
}

void TiledMapReplyTest::init()
{
    _server.clearRequests();
    _response = LoopbackHttpServer::Response{200, _png(Qt::green), 0, false};
    // Invoked by name with the engine living in this thread, the slot runs directly, so the next
    // line can check its effect at once.
    QMetaObject::invokeMethod(getVntMapEngine(), "_internetStatus", Q_ARG(bool, true));
    QVERIFY(getVntMapEngine()->isInternetActive());
    // elevationTiles() records a failure for the loopback host itself. Without this reset a later
    // reply could find the host resting and fail without a request.
    getVntMapEngine()->resetHostBackoffs();
}

// Encodes a one-colour tile in memory. Equal colours give equal bytes, so a test can compare a
// downloaded tile with the result of a fresh call.
QByteArray TiledMapReplyTest::_png(const QColor& color)
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QGeoTileSpec TiledMapReplyTest::_spec(const QString& type, int x, int y, int zoom) const
{
    // QGeoTileSpec takes the zoom before x and y, unlike the helpers here, which take it last.
    return QGeoTileSpec(QStringLiteral("Vantora"), UrlFactory::getIdFromType(type), zoom, x, y);
}

// Builds the request and the spec from the same coordinates, so the download and the cache entry
// concern the same tile. The URL is made at this moment, so a changed tile base affects replies
// created afterwards. The test object is the parent, but callers may delete the reply earlier,
// since a deleted child leaves its parent's list.
QGeoTiledMapReplyVnt* TiledMapReplyTest::_reply(const QString& type, int x, int y, int zoom,
                                                std::shared_ptr<bool> gone)
{
    const QNetworkRequest request = getVntMapEngine()->urlFactory()->getTileURL(type, x, y, zoom, &_manager);
    return new QGeoTiledMapReplyVnt(&_manager, request, _spec(type, x, y, zoom), std::move(gone), this);
}

bool TiledMapReplyTest::_waitFinished(QGeoTiledMapReply* reply)
{
    QSignalSpy finished(reply, &QGeoTiledMapReply::finished);
    // isFinished() is asked first because a reply that has already ended emits no further
    // finished(), and the spy would wait in vain.
    return reply->isFinished() || finished.wait(kVntWaitMs);
}

bool TiledMapReplyTest::_isCached(const QString& hash)
{
    auto task = new VntFetchTileTask(hash);
    bool answered = false;
    bool found = false;
    // The tile is handed over with the signal and deleted here, since the caller wants to know
    // only whether it exists.
    connect(task, &VntFetchTileTask::tileFetched, this, [&](VntCacheTile* tile) {
        delete tile;
        found = answered = true;
    });
    // A miss arrives as an error. It ends the wait but leaves found false.
    connect(task, &VntMapTask::error, this, [&]() { answered = true; });
    getVntMapEngine()->addTask(task);
    QTest::qWaitFor([&]() { return answered; }, kVntWaitMs);
    return found;
}

bool TiledMapReplyTest::_waitCached(const QString& type, int x, int y, int zoom)
{
    const QString hash = VntMapEngine::tileHash(type, x, y, zoom);
    // With 100 rounds and a pause of 100 ms after each miss, this gives up after about ten seconds
    // plus the time of the lookups.
    for (int i = 0; i < 100; ++i) {
        if (_isCached(hash)) {
            return true;
        }
        QTest::qWait(100);
    }
    return false;
}

void TiledMapReplyTest::emptyRequestShowsNoTileImage()
{
    QGeoTiledMapReplyVnt reply(&_manager, QNetworkRequest(), _spec(QStringLiteral("Bing Street"), 1, 1, 3));
    // Checked without running the event loop: with no URL to ask, the reply must already be
    // finished when its constructor returns.
    QVERIFY(reply.isFinished());
    QCOMPARE(reply.error(), QGeoTiledMapReply::NoError);
    QCOMPARE(reply.mapImageFormat(), QStringLiteral("png"));
    QVERIFY(!reply.isCached());
    QFile notile(QStringLiteral(":/res/notile.png"));
    QVERIFY(notile.open(QIODevice::ReadOnly));
    // The placeholder counts as a normal tile: no error, and exactly the bytes of the built-in
    // resource.
    QCOMPARE(reply.mapImageData(), notile.readAll());
    QVERIFY(QImage::fromData(reply.mapImageData()).size() == QSize(256, 256));
    QCOMPARE(_server.requests().count(), 0);
}

// In both cases the fetcher must return null rather than a reply that fails later.
void TiledMapReplyTest::fetcherGivesNoReplyWithoutUrl()
{
    QGeoTiledMappingManagerEngineVnt engine(QVariantMap(), nullptr, nullptr);
    QGeoTileFetcherVnt fetcher(&engine);
    // VWorld serves nothing above zoom 19; an unknown map id has no provider.
    QVERIFY(!fetcher.getTileImage(_spec(QStringLiteral("VWorld Street"), 106, 44, 20)));
    QVERIFY(!fetcher.getTileImage(QGeoTileSpec(QStringLiteral("Vantora"), 4711, 3, 1, 1)));
    QCOMPARE(_server.requests().count(), 0);
}

void TiledMapReplyTest::missDownloadsAndStoresThenHits()
{
    // Blue differs from the green default of init(), so the comparison shows that this test's own
    // answer came through.
    const QByteArray png = _png(Qt::blue);
    _response.body = png;

    QScopedPointer<QGeoTiledMapReplyVnt> first(_reply(QStringLiteral("Bing Street"), 3, 5, 3));
    QVERIFY(_waitFinished(first.data()));
    QCOMPARE(first->error(), QGeoTiledMapReply::NoError);
    QVERIFY(!first->isCached());
    QCOMPARE(first->mapImageData(), png);
    QCOMPARE(first->mapImageFormat(), QStringLiteral("png"));
    QCOMPARE(_server.requests().count(), 1);
    const auto& request = _server.requests().first();
    // The digits after "r" are the quadkey, one per zoom level, each made of the x bit plus twice
    // the y bit. For x = 3 (011) and y = 5 (101) at zoom 3 this gives 0+2, 1+0 and 1+2, hence 213.
    QVERIFY(request.target.startsWith("/tiles/r213.png?g=563&mkt="));
    QCOMPARE(request.headers.value("accept"), QByteArray("*/*"));

    // Finishing the reply does not mean the tile is saved yet. Without this wait the second reply
    // could miss as well and download again.
    QVERIFY(_waitCached(QStringLiteral("Bing Street"), 3, 5, 3));
    QScopedPointer<QGeoTiledMapReplyVnt> second(_reply(QStringLiteral("Bing Street"), 3, 5, 3));
    QVERIFY(_waitFinished(second.data()));
    QVERIFY(second->isCached());
    QCOMPARE(second->mapImageData(), png);
    QCOMPARE(second->mapImageFormat(), QStringLiteral("png"));
    // Still the one request of the first reply, so the second was served from the cache alone.
    QCOMPARE(_server.requests().count(), 1);
}

// The internet test may fail (no public host answers) while the configured
// tile host, a local or LAN server, answers: its tiles are asked all the same.
void TiledMapReplyTest::failedInternetTestDoesNotHoldBackTheTileHost()
{
    // Reverses the state init() has just set. The next test's init() sets it back.
    QMetaObject::invokeMethod(getVntMapEngine(), "_internetStatus", Q_ARG(bool, false));
    QScopedPointer<QGeoTiledMapReplyVnt> reply(_reply(QStringLiteral("Bing Street"), 7, 7, 4));
    QVERIFY(_waitFinished(reply.data()));
    QCOMPARE(reply->error(), QGeoTiledMapReply::NoError);
    QCOMPARE(reply->mapImageData(), _png(Qt::green));
    QCOMPARE(_server.requests().count(), 1);
}

// A host that refused a tile rests: the next tiles fail at once with its
// error, without a request, and the failure is logged once; a host that
// answers again works at once.
void TiledMapReplyTest::restingHostFailsWithoutRequest()
{
    quint16 closedPort = 0;
    {
        // Port 0 lets the system pick a free port. The listener is closed at the end of this
        // block, so a connection to that port is then refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        closedPort = closed.serverPort();
    }
    const QString closedBase = QStringLiteral("http://127.0.0.1:%1").arg(closedPort);
    _settings->bingTileBase()->setRawValue(closedBase);
    // Must be registered before the reply is created. It covers a single message, and the test
    // fails if that message does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Fetch tile error:.*refused"));
    QScopedPointer<QGeoTiledMapReplyVnt> first(_reply(QStringLiteral("Bing Street"), 7, 8, 4));
    QVERIFY(_waitFinished(first.data()));
    QCOMPARE(first->error(), QGeoTiledMapReply::CommunicationError);
    const QString refused = first->errorString();
    QVERIFY2(refused.contains(QLatin1String("refused")), qPrintable(refused));
    // Backoffs are looked up by host and port together. The reference is kept so that the count
    // can be read again after the loop.
    VntRetryBackoff& backoff = getVntMapEngine()->hostBackoff(QStringLiteral("127.0.0.1:%1").arg(closedPort));
    QVERIFY(!backoff.mayTry());

    // Resting: no second warning (an unexpected one fails the test).
    for (int i = 0; i < 5; i++) {
        // Each round asks for another tile, y from 9 to 13, so none of them can be answered by an
        // earlier round's result.
        QScopedPointer<QGeoTiledMapReplyVnt> next(_reply(QStringLiteral("Bing Street"), 7, 9 + i, 4));
        QVERIFY(_waitFinished(next.data()));
        QCOMPARE(next->errorString(), refused);
    }
    // Replies turned away while the host rests must not count as new failures: six replies failed,
    // but only the first reached the network.
    QCOMPARE(backoff.failureCount(), 1);

    // The server's own host rests independently of the closed one.
    _settings->bingTileBase()->setRawValue(_server.base());
    QScopedPointer<QGeoTiledMapReplyVnt> good(_reply(QStringLiteral("Bing Street"), 7, 20, 4));
    QVERIFY(_waitFinished(good.data()));
    QCOMPARE(good->error(), QGeoTiledMapReply::NoError);
    QCOMPARE(_server.requests().count(), 1);
}

void TiledMapReplyTest::serviceNoTileImageIsAnError()
{
    QFile noTile(QStringLiteral(":/res/NoTileBytes0.dat"));
    QVERIFY(noTile.open(QIODevice::ReadOnly));
    // The answer still carries status 200 from init(), so the reply can recognise the missing tile
    // only by its content.
    _response.body = noTile.readAll();

    QScopedPointer<QGeoTiledMapReplyVnt> reply(_reply(QStringLiteral("Bing Satellite"), 8, 8, 5));
    QVERIFY(_waitFinished(reply.data()));
    QCOMPARE(reply->error(), QGeoTiledMapReply::CommunicationError);
    QCOMPARE(reply->errorString(), QStringLiteral("NR tile above zoom level"));
    // Saves run on another thread. The pause gives a wrong save time to happen, so that the check
    // below does not pass merely by being early.
    QTest::qWait(300);
    QVERIFY(!_isCached(VntMapEngine::tileHash(QStringLiteral("Bing Satellite"), 8, 8, 5)));
}

void TiledMapReplyTest::stalledDownloadTimesOutAndEnds()
{
    _response.stall = true;
    QScopedPointer<QGeoTiledMapReplyVnt> reply(_reply(QStringLiteral("Bing Street"), 9, 9, 5));
    QSignalSpy aborted(reply.data(), &QGeoTiledMapReply::aborted);
    QSignalSpy finished(reply.data(), &QGeoTiledMapReply::finished);
    // Once the request has reached the server the cache lookup is over and the download is
    // running, which is the phase the timer guards.
    QTRY_COMPARE(_server.requests().count(), 1);

    // Found by object name, so the name in the reply and the one here must change together.
    auto timer = reply->findChild<QTimer*>(QStringLiteral("tileTimeout"));
    QVERIFY(timer);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 10000);
    QVERIFY(timer->isSingleShot());
    // start(200) also replaces the interval, so the check for 10000 has to come before it.
    timer->start(200); // the same expiry path, without waiting ten seconds

    QTRY_COMPARE(aborted.count(), 1);
    // The reply ended, so Qt's fetcher frees its slot: exactly one finished().
    QCOMPARE(finished.count(), 1);
    QVERIFY(reply->isFinished());
    // A timeout ends the reply as aborted, not as failed: no error code, no text and no image
    // data.
    QCOMPARE(reply->error(), QGeoTiledMapReply::NoError);
    QVERIFY(reply->errorString().isEmpty());
    QVERIFY(reply->mapImageData().isEmpty());
}

void TiledMapReplyTest::notFoundIsAnError()
{
    _response = LoopbackHttpServer::Response{404, QByteArray("missing"), 0, false};
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Fetch tile error:"));
    QScopedPointer<QGeoTiledMapReplyVnt> reply(_reply(QStringLiteral("Bing Street"), 10, 10, 5));
    QSignalSpy finished(reply.data(), &QGeoTiledMapReply::finished);
    QVERIFY(_waitFinished(reply.data()));
    QCOMPARE(reply->error(), QGeoTiledMapReply::CommunicationError);
    QVERIFY2(reply->errorString().contains(QLatin1String("/tiles/r")), qPrintable(reply->errorString()));
    // Leaves time for a second finished() to show up before the signals are counted.
    QTest::qWait(100);
    QCOMPARE(finished.count(), 1);
    QVERIFY(!_isCached(VntMapEngine::tileHash(QStringLiteral("Bing Street"), 10, 10, 5)));
}

void TiledMapReplyTest::errorTextHidesKey()
{
    _response = LoopbackHttpServer::Response{403, QByteArray(), 0, false};
    // The asterisks are escaped because the pattern must match them literally. This checks the
    // logged warning, while the lines below check the reply's own text.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("tk=\\*\\*\\*"));
    QScopedPointer<QGeoTiledMapReplyVnt> reply(_reply(QStringLiteral("TianDiTu Satellite"), 1, 3, 5));
    QVERIFY(_waitFinished(reply.data()));
    QCOMPARE(reply->error(), QGeoTiledMapReply::CommunicationError);
    QVERIFY2(reply->errorString().contains(QLatin1String("tk=***")), qPrintable(reply->errorString()));
    QVERIFY(!reply->errorString().contains(QLatin1String("00112233445566778899aabbccddeeff")));
    // The key did reach its own service.
    QVERIFY(_server.requests().first().target.endsWith("&tk=00112233445566778899aabbccddeeff"));
}

void TiledMapReplyTest::fetcherDestroyedDuringCacheLookup()
{
    QGeoTiledMappingManagerEngineVnt engine(QVariantMap(), nullptr, nullptr);
    auto fetcher = new QGeoTileFetcherVnt(&engine);
    QScopedPointer<QGeoTiledMapReply> reply(fetcher->getTileImage(_spec(QStringLiteral("Bing Street"), 11, 11, 6)));
    QVERIFY(reply);
    QSignalSpy finished(reply.data(), &QGeoTiledMapReply::finished);
    // The event loop has not run since the reply was made, so the cache's answer cannot have been
    // delivered yet. The reply was asked for directly and not through updateTileRequests(), so it
    // outlives the fetcher and stays the test's to delete.
    delete fetcher;

    // The cache's miss arrives later and must not start a download.
    QTest::qWait(1000);
    QCOMPARE(_server.requests().count(), 0);
    QCOMPARE(finished.count(), 0);
    reply->abort(); // ignored as well
    QCOMPARE(finished.count(), 0);
}

void TiledMapReplyTest::fetcherDestroyedDuringDownload()
{
    // The delay opens a gap between the request's arrival and its answer, in which the fetcher is
    // deleted. The wait of 1000 ms further down outlasts it.
    _response.delayMs = 500;
    QGeoTiledMappingManagerEngineVnt engine(QVariantMap(), nullptr, nullptr);
    auto fetcher = new QGeoTileFetcherVnt(&engine);
    QScopedPointer<QGeoTiledMapReply> reply(fetcher->getTileImage(_spec(QStringLiteral("Bing Street"), 12, 12, 6)));
    QSignalSpy finished(reply.data(), &QGeoTiledMapReply::finished);
    QSignalSpy aborted(reply.data(), &QGeoTiledMapReply::aborted);
    QTRY_COMPARE(_server.requests().count(), 1);
    delete fetcher;

    QTest::qWait(1000);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(aborted.count(), 0);
    QVERIFY(reply->mapImageData().isEmpty());
    QVERIFY(!_isCached(VntMapEngine::tileHash(QStringLiteral("Bing Street"), 12, 12, 6)));
}

namespace {

// The fetcher as Qt's tile request manager drives it, keeping a guard on each
// reply it hands to Qt's fetcher.
class WatchedFetcher : public QGeoTileFetcherVnt
{
public:
    using QGeoTileFetcherVnt::QGeoTileFetcherVnt;

    QGeoTiledMapReply* getTileImage(const QGeoTileSpec& spec) override
    {
        QGeoTiledMapReply* reply = QGeoTileFetcherVnt::getTileImage(spec);
        // Recorded on the way out, so the test can reach replies that Qt's fetcher would otherwise
        // keep to itself.
        made.append(reply);
        return reply;
    }

    // A QPointer turns null when its object is deleted, which lets a test see the deletion without
    // touching freed memory.
    QList<QPointer<QGeoTiledMapReply>> made;
};

} // namespace

// The replies Qt's fetcher asked for and still waits for belong to it, and it
// forgets them when it goes: the fetcher deletes them then (the map closing,
// the station shutting down with downloads in flight).
void TiledMapReplyTest::fetcherTakesItsWaitingRepliesAlong()
{
    // Long enough for the reply to be still unfinished when the fetcher is deleted.
    _response.delayMs = 2000;
    QGeoTiledMappingManagerEngineVnt engine(QVariantMap(), nullptr, nullptr);
    auto* fetcher = new WatchedFetcher(&engine);
    // What the engine does once it is initialised: Qt's fetcher then takes requests.
    static_cast<QGeoTileFetcherPrivate*>(QObjectPrivate::get(fetcher))->enabled_ = true;
    const QGeoTileSpec downloading = _spec(QStringLiteral("Bing Street"), 13, 13, 6);
    // The first set holds the tiles to add, the second the tiles to drop. Qt's fetcher asks for
    // them later from the event loop, so the next line has to wait.
    fetcher->updateTileRequests(QSet<QGeoTileSpec>{ downloading }, QSet<QGeoTileSpec>());
    QTRY_COMPARE(_server.requests().count(), 1);
    QCOMPARE(fetcher->made.count(), 1);
    // Copied out of the list, because the list itself dies with the fetcher.
    const QPointer<QGeoTiledMapReply> reply = fetcher->made.first();
    QVERIFY(reply);
    QVERIFY(!reply->isFinished());

    delete fetcher;
    // Checked without returning to the event loop, so the reply must be deleted within the
    // fetcher's destructor. A deleteLater() would come too late here.
    QVERIFY(reply.isNull());
}

void TiledMapReplyTest::elevationTiles()
{
    const QString type = QStringLiteral("Airmap Elevation");
    const int x = 18850;
    const int y = 13725;
    // Tile numbers count steps of 0.01 degrees from the south-west corner of the world: 13725 *
    // 0.01 - 90 = 47.25 and 18850 * 0.01 - 180 = 8.5. These corners appear in the request target
    // checked below.
    const double swLat = y * 0.01 - 90;
    const double swLon = x * 0.01 - 180;
    QJsonArray carpet;
    // 0.01 degrees are 36 arc seconds, so a sample every second with both edges included gives 37
    // rows and columns. Row r holds 400 + r, which makes the heights 400 to 436 with an average of
    // 418.
    for (int r = 0; r < 37; ++r) {
        QJsonArray row;
        for (int c = 0; c < 37; ++c) {
            row.append(400 + r);
        }
        carpet.append(row);
    }
    const QJsonObject answer{
        {"status", "success"},
        {"data", QJsonObject{{"bounds", QJsonObject{{"sw", QJsonArray{swLat, swLon}},
                                                    {"ne", QJsonArray{swLat + 36 / 3600.0, swLon + 36 / 3600.0}}}},
                             {"stats", QJsonObject{{"min", 400}, {"max", 436}, {"avg", 418}}},
                             {"carpet", carpet}}},
    };
    _response.body = QJsonDocument(answer).toJson(QJsonDocument::Compact);

    // A converted answer is reported and stored.
    QScopedPointer<QGeoTiledMapReplyVnt> reply(_reply(type, x, y, 1));
    // Elevation replies are followed through terrainDone, which carries the converted bytes and
    // the network error code.
    QSignalSpy done(reply.data(), &QGeoTiledMapReplyVnt::terrainDone);
    QVERIFY(done.wait(kVntWaitMs));
    QCOMPARE(_server.requests().first().target,
             QByteArray("/elevation/v1/ele/carpet?points=47.25,8.5,47.26,8.51"));
    const QByteArray bytes = done.first().at(0).toByteArray();
    QCOMPARE(done.first().at(1).value<QNetworkReply::NetworkError>(), QNetworkReply::NoError);
    const TerrainTile tile(bytes);
    QVERIFY(tile.isValid());
    // Ten arc seconds north of the southern edge is row 10, so 410. This also shows that rows run
    // from south to north.
    QCOMPARE(tile.elevation(QGeoCoordinate(swLat + 10 / 3600.0, swLon)), 410.0);
    QVERIFY(_waitCached(type, x, y, 1));

    // The cached tile comes back without a request.
    _server.clearRequests();
    QScopedPointer<QGeoTiledMapReplyVnt> cached(_reply(type, x, y, 1));
    QSignalSpy cachedDone(cached.data(), &QGeoTiledMapReplyVnt::terrainDone);
    QVERIFY(cachedDone.wait(kVntWaitMs));
    QCOMPARE(cachedDone.first().at(0).toByteArray(), bytes);
    QCOMPARE(_server.requests().count(), 0);

    // An answer that does not convert: no bytes, no error, nothing stored.
    _response.body = R"({"status":"error"})";
    // x + 1, and later x + 2 and x + 3, name tiles not yet stored. Asking for x again would be
    // answered from the cache.
    QScopedPointer<QGeoTiledMapReplyVnt> bad(_reply(type, x + 1, y, 1));
    QSignalSpy badDone(bad.data(), &QGeoTiledMapReplyVnt::terrainDone);
    QVERIFY(badDone.wait(kVntWaitMs));
    QVERIFY(badDone.first().at(0).toByteArray().isEmpty());
    QCOMPARE(badDone.first().at(1).value<QNetworkReply::NetworkError>(), QNetworkReply::NoError);

    // A network error is reported with its code.
    _response = LoopbackHttpServer::Response{404, QByteArray(), 0, false};
    QScopedPointer<QGeoTiledMapReplyVnt> missing(_reply(type, x + 2, y, 1));
    QSignalSpy missingDone(missing.data(), &QGeoTiledMapReplyVnt::terrainDone);
    QVERIFY(missingDone.wait(kVntWaitMs));
    QVERIFY(missingDone.first().at(0).toByteArray().isEmpty());
    QCOMPARE(missingDone.first().at(1).value<QNetworkReply::NetworkError>(), QNetworkReply::ContentNotFoundError);

    // The elevation host resting after a failure: no request, a session error.
    _server.clearRequests();
    // The failure is recorded by hand, so the host rests although the server is running and would
    // answer.
    getVntMapEngine()->hostBackoff(QStringLiteral("127.0.0.1:%1").arg(_server.serverPort()))
        .failed(QStringLiteral("refused"), QStringLiteral("Connection refused"));
    QScopedPointer<QGeoTiledMapReplyVnt> offline(_reply(type, x + 3, y, 1));
    QSignalSpy offlineDone(offline.data(), &QGeoTiledMapReplyVnt::terrainDone);
    QVERIFY(offlineDone.wait(kVntWaitMs));
    QCOMPARE(offlineDone.first().at(1).value<QNetworkReply::NetworkError>(),
             QNetworkReply::NetworkSessionFailedError);
    QCOMPARE(_server.requests().count(), 0);
}

// The class with Q_OBJECT is declared in this source file, so its moc output has to be included
// below.
VNT_TEST_APP_MAIN(TiledMapReplyTest)
#include "TiledMapReplyTest.moc"
