#include "TerrainTestTiles.h"
#include "VehicleTestFixture.h"

#include "Fact.h"
#include "TerrainFactGroup.h"
#include "TerrainProtocolHandler.h"
#include "TerrainQuery.h"
#include "VntTestApp.h"

#include "VntMavlink.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

#include <cmath>

namespace {

// TERRAIN_REQUEST's wire payload: mask, lat, lon, grid_spacing.
QByteArray terrainRequest(uint64_t mask, const QGeoCoordinate& corner, uint16_t spacing)
{
    QByteArray payload(18, '\0');
    qToLittleEndian<quint64>(mask, payload.data());
    qToLittleEndian<qint32>(qint32(std::lround(corner.latitude() * 1e7)), payload.data() + 8);
    qToLittleEndian<qint32>(qint32(std::lround(corner.longitude() * 1e7)), payload.data() + 12);
    qToLittleEndian<quint16>(spacing, payload.data() + 16);
    return payload;
}

// TERRAIN_REPORT's wire payload: lat, lon, terrain_height, current_height,
// spacing, pending, loaded.
QByteArray terrainReport(uint16_t pending, uint16_t loaded)
{
    QByteArray payload(22, '\0');
    qToLittleEndian<qint32>(-353632610, payload.data());
    qToLittleEndian<qint32>(1491652300, payload.data() + 4);
    qToLittleEndian<quint16>(100, payload.data() + 16);
    qToLittleEndian<quint16>(pending, payload.data() + 18);
    qToLittleEndian<quint16>(loaded, payload.data() + 20);
    return payload;
}

// The corner as the request carries it (degrees x 10^7).
QGeoCoordinate wireCorner(const QGeoCoordinate& corner)
{
    return QGeoCoordinate(std::lround(corner.latitude() * 1e7) / 1e7, std::lround(corner.longitude() * 1e7) / 1e7);
}

// Point (r, c) of block (row, column): moved east, then north, on the sphere.
QGeoCoordinate blockPoint(const QGeoCoordinate& corner, int row, int column, int r, int c, double spacing)
{
    return corner.atDistanceAndAzimuth(column * 4 * spacing, 90).atDistanceAndAzimuth(row * 4 * spacing, 0)
                 .atDistanceAndAzimuth(c * spacing, 90).atDistanceAndAzimuth(r * spacing, 0);
}

// A height that differs from point to point of a request (metres, with a fraction).
double groundHeight(const QGeoCoordinate& corner, const QGeoCoordinate& point)
{
    return (point.latitude() - corner.latitude()) * 1e5 + (point.longitude() - corner.longitude()) * 1e4 + 0.7;
}

} // namespace

// The vehicle's terrain protocol against the simulated vehicle: the station
// answers TERRAIN_REQUEST block by block from its terrain heights (replaced
// by the test) and follows TERRAIN_REPORT.
class TerrainProtocolTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void blocksByRowAndColumn();
    void bitsBeyondTheGridAreIgnored();
    void heightsAreTruncated_data();
    void heightsAreTruncated();
    void missingTileHoldsItsBlock();
    void blockWithoutHeightsIsGivenUp();
    void newRequestReplacesTheOld();
    void reportFillsTheFactGroup();

private:
    QList<mavlink_terrain_data_t> terrainData() const;
    bool waitForTerrainData(int count, int timeoutMsecs = kVntWaitMs) const;

    std::unique_ptr<ConnectedVehicle>         _connected;
    std::function<bool(const QGeoCoordinate&, double*)> _heights;
    int                                       _lookups = 0;
    QList<QPair<int, int>>                    _fetches;
};

void TerrainProtocolTest::initTestCase()
{
    terrainTileManager()->setTileSource([this](int x, int y) { _fetches.append({x, y}); });
    terrainTileManager()->setLocalHeightSource([this](const QGeoCoordinate& coordinate, double* height) {
        _lookups++;
        return _heights && _heights(coordinate, height);
    });
}

void TerrainProtocolTest::init()
{
    _heights = nullptr;
    _lookups = 0;
    _fetches.clear();
    // Each test starts with a source that has not failed: a failure an
    // earlier test made would keep the source resting.
    terrainTileManager()->fetchBackoff().succeeded();
    _connected = std::make_unique<ConnectedVehicle>();
    QVERIFY(_connected->connect(7));
    _connected->sim->clearReceived();
}

void TerrainProtocolTest::cleanup()
{
    _connected.reset();
}

QList<mavlink_terrain_data_t> TerrainProtocolTest::terrainData() const
{
    QList<mavlink_terrain_data_t> list;
    for (const mavlink_message_t& message : _connected->sim->receivedMessages(MAVLINK_MSG_ID_TERRAIN_DATA)) {
        mavlink_terrain_data_t data;
        mavlink_msg_terrain_data_decode(&message, &data);
        list.append(data);
    }
    return list;
}

bool TerrainProtocolTest::waitForTerrainData(int count, int timeoutMsecs) const
{
    return QTest::qWaitFor([this, count]() { return terrainData().count() >= count; }, timeoutMsecs);
}

// Blocks 0, 1, 8 and 9: bit 1 is row 0, column 1 (east of the corner) and bit 8
// row 1, column 0 (north of it), so rows and columns cannot be swapped unseen.
void TerrainProtocolTest::blocksByRowAndColumn()
{
    const QGeoCoordinate corner(-35.3651234, 149.1654321);
    const QGeoCoordinate wire = wireCorner(corner);
    _heights = [wire](const QGeoCoordinate& point, double* height) {
        *height = groundHeight(wire, point);
        return true;
    };
    // When the station hands each block to its link, on the handler's own
    // thread (the link writes it later from its thread, and the vehicle
    // hears it later still: both add tens of ms of jitter on a busy
    // machine).
    QElapsedTimer clock;
    QMutex sentLock;
    QList<qint64> sent;
    const QMetaObject::Connection watchSent = connect(
        _connected->link.get(), &LinkInterface::_invokeWriteBytes, this,
        [&](const QByteArray& bytes) {
            // A MAVLink 2 frame carries its message id in bytes 7 to 9.
            if (bytes.size() > 9 && static_cast<uint8_t>(bytes.at(0)) == MAVLINK_STX
                && (static_cast<uint8_t>(bytes.at(7)) | static_cast<uint8_t>(bytes.at(8)) << 8
                    | static_cast<uint8_t>(bytes.at(9)) << 16) == MAVLINK_MSG_ID_TERRAIN_DATA) {
                QMutexLocker locker(&sentLock);
                sent.append(clock.elapsed());
            }
        },
        Qt::DirectConnection);
    auto unwatch = qScopeGuard([watchSent]() { disconnect(watchSent); });
    TerrainProtocolHandler* handler = _connected->vehicle->terrainProtocolHandler();
    QVERIFY(handler);

    clock.start();
    QVERIFY(_connected->deliver(MAVLINK_MSG_ID_TERRAIN_REQUEST, terrainRequest((1ull << 0) | (1ull << 1) | (1ull << 8) | (1ull << 9), corner, 100)));
    QVERIFY(waitForTerrainData(4, kVntWaitMs));
    QVERIFY(QTest::qWaitFor([handler]() { return !handler->requestBeingServed(); }, kVntWaitMs));
    QTest::qWait(3 * TerrainProtocolHandler::kSendIntervalMsecs);

    const QList<mavlink_terrain_data_t> data = terrainData();
    QCOMPARE(data.count(), 4);
    QCOMPARE(int(data[0].gridbit), 0);
    QCOMPARE(int(data[1].gridbit), 1);
    QCOMPARE(int(data[2].gridbit), 8);
    QCOMPARE(int(data[3].gridbit), 9);
    // The first block goes at once, each next one when an 83 ms timer
    // started as the one before went out has run (1 ms for the clock's
    // rounding).
    QCOMPARE(TerrainProtocolHandler::kSendIntervalMsecs, 83);
    {
        QMutexLocker locker(&sentLock);
        QCOMPARE(sent.count(), 4);
        for (int i = 1; i < sent.count(); i++) {
            QVERIFY2(sent[i] - sent[i - 1] >= 82,
                     qPrintable(QStringLiteral("block %1 sent %2 ms after the one before").arg(i).arg(sent[i] - sent[i - 1])));
        }
    }

    const int blockRows[]    = {0, 0, 1, 1};
    const int blockColumns[] = {0, 1, 0, 1};
    for (int block = 0; block < 4; block++) {
        // Every message carries the request's own corner and spacing.
        QCOMPARE(data[block].lat, qint32(std::lround(corner.latitude() * 1e7)));
        QCOMPARE(data[block].lon, qint32(std::lround(corner.longitude() * 1e7)));
        QCOMPARE(int(data[block].grid_spacing), 100);
        for (int r = 0; r < 4; r++) {
            for (int c = 0; c < 4; c++) {
                const QGeoCoordinate point = blockPoint(wire, blockRows[block], blockColumns[block], r, c, 100);
                QCOMPARE(int(data[block].data[r * 4 + c]), int(std::trunc(groundHeight(wire, point))));
            }
        }
    }

    const QList<mavlink_message_t> messages = _connected->sim->receivedMessages(MAVLINK_MSG_ID_TERRAIN_DATA);
    QCOMPARE(int(messages[0].sysid), _connected->station.protocol->getSystemId());
    QCOMPARE(int(messages[0].compid), 190);
}

void TerrainProtocolTest::bitsBeyondTheGridAreIgnored()
{
    _heights = [](const QGeoCoordinate&, double* height) { *height = 10; return true; };
    TerrainProtocolHandler* handler = _connected->vehicle->terrainProtocolHandler();
    QVERIFY(_connected->deliver(MAVLINK_MSG_ID_TERRAIN_REQUEST, terrainRequest(0xFF00000000000000ull, QGeoCoordinate(10, 10), 30)));
    QVERIFY(!handler->requestBeingServed());
    QTest::qWait(4 * TerrainProtocolHandler::kSendIntervalMsecs);
    QVERIFY(terrainData().isEmpty());
    QCOMPARE(_lookups, 0);
}

void TerrainProtocolTest::heightsAreTruncated_data()
{
    QTest::addColumn<double>("height");
    QTest::addColumn<int>("sent");

    QTest::newRow("123.9")  << 123.9 << 123;
    QTest::newRow("-5.7")   << -5.7  << -5;
    QTest::newRow("0.99")   << 0.99  << 0;
    QTest::newRow("8848")   << 8848.0 << 8848;
}

void TerrainProtocolTest::heightsAreTruncated()
{
    QFETCH(double, height);
    QFETCH(int, sent);

    _heights = [height](const QGeoCoordinate&, double* value) { *value = height; return true; };
    // Spacing 0: every point of every block at the corner.
    QVERIFY(_connected->deliver(MAVLINK_MSG_ID_TERRAIN_REQUEST, terrainRequest(1ull << 20, QGeoCoordinate(20, 20), 0)));
    QVERIFY(waitForTerrainData(1));
    const mavlink_terrain_data_t data = terrainData().first();
    QCOMPARE(int(data.gridbit), 20);
    QCOMPARE(int(data.grid_spacing), 0);
    for (int i = 0; i < 16; i++) {
        QCOMPARE(int(data.data[i]), sent);
    }
}

void TerrainProtocolTest::missingTileHoldsItsBlock()
{
    TerrainProtocolHandler* handler = _connected->vehicle->terrainProtocolHandler();
    QVERIFY(_connected->deliver(MAVLINK_MSG_ID_TERRAIN_REQUEST, terrainRequest(0x3, QGeoCoordinate(-20.005, 30.005), 30)));
    // The block waits for its tile, tried again on every tick; nothing later is sent before it.
    QVERIFY(QTest::qWaitFor([this]() { return _lookups >= 3; }, kVntWaitMs));
    QVERIFY(terrainData().isEmpty());
    QVERIFY(handler->requestBeingServed());
    QCOMPARE(_fetches.count(), 1);

    _heights = [](const QGeoCoordinate&, double* height) { *height = 77; return true; };
    QVERIFY(waitForTerrainData(2));
    QCOMPARE(int(terrainData()[0].gridbit), 0);
    QCOMPARE(int(terrainData()[1].gridbit), 1);

    // The fetch under way ends, so the next test starts idle.
    terrainTileManager()->tileFetched(_fetches[0].first, _fetches[0].second, QByteArray(), QNetworkReply::HostNotFoundError);
}

void TerrainProtocolTest::blockWithoutHeightsIsGivenUp()
{
    // Block 0 lies in a tile that loads but gives no heights; block 1 has
    // local heights.
    const QGeoCoordinate corner(-40.005, 40.005);
    const double localEast = corner.atDistanceAndAzimuth(350, 90).longitude();
    _heights = [localEast](const QGeoCoordinate& point, double* height) {
        *height = 55;
        return point.longitude() > localEast;
    };
    TerrainProtocolHandler* handler = _connected->vehicle->terrainProtocolHandler();
    QVERIFY(_connected->deliver(MAVLINK_MSG_ID_TERRAIN_REQUEST, terrainRequest(0x3, corner, 100)));
    QCOMPARE(_fetches.count(), 1);
    const QPair<int, int> tile = _fetches.first();
    terrainTileManager()->tileFetched(tile.first, tile.second, TerrainTestTiles::tileBytes(tile.first, tile.second, 1, true),
                                      QNetworkReply::NoError);

    QVERIFY(waitForTerrainData(1));
    QVERIFY(QTest::qWaitFor([handler]() { return !handler->requestBeingServed(); }, kVntWaitMs));
    const QList<mavlink_terrain_data_t> data = terrainData();
    QCOMPARE(data.count(), 1);
    QCOMPARE(int(data[0].gridbit), 1);
    QCOMPARE(int(data[0].data[0]), 55);
}

void TerrainProtocolTest::newRequestReplacesTheOld()
{
    // The first request cannot be served yet (no heights, its tile missing).
    QVERIFY(_connected->deliver(MAVLINK_MSG_ID_TERRAIN_REQUEST, terrainRequest(0xF, QGeoCoordinate(-50.005, 50.005), 30)));
    QTest::qWait(2 * TerrainProtocolHandler::kSendIntervalMsecs);
    QVERIFY(terrainData().isEmpty());

    // Heights only where the second request asks: the first one's blocks stay unanswerable.
    _heights = [](const QGeoCoordinate& point, double* height) { *height = 3; return point.latitude() > -49; };
    QVERIFY(_connected->deliver(MAVLINK_MSG_ID_TERRAIN_REQUEST, terrainRequest(1ull << 5, QGeoCoordinate(-48.005, 50.005), 60)));
    QVERIFY(waitForTerrainData(1));
    QTest::qWait(4 * TerrainProtocolHandler::kSendIntervalMsecs);
    const QList<mavlink_terrain_data_t> data = terrainData();
    QCOMPARE(data.count(), 1);
    QCOMPARE(int(data[0].gridbit), 5);
    QCOMPARE(int(data[0].grid_spacing), 60);

    for (const QPair<int, int>& tile : qAsConst(_fetches)) {
        terrainTileManager()->tileFetched(tile.first, tile.second, QByteArray(), QNetworkReply::HostNotFoundError);
    }
}

void TerrainProtocolTest::reportFillsTheFactGroup()
{
    Vehicle* vehicle = _connected->vehicle;
    QSignalSpy passedOn(vehicle, &Vehicle::mavlinkMessageReceived);
    QVERIFY(_connected->deliver(MAVLINK_MSG_ID_TERRAIN_REPORT, terrainReport(5, 100)));
    QCOMPARE(vehicle->terrainFactGroup()->blocksPending()->rawValue().toDouble(), 5.0);
    QCOMPARE(vehicle->terrainFactGroup()->blocksLoaded()->rawValue().toDouble(), 100.0);
    // Without debug output no terrain lookup is made.
    QCOMPARE(_lookups, 0);

    _heights = [](const QGeoCoordinate&, double* height) { *height = 1; return true; };
    QVERIFY(_connected->deliver(MAVLINK_MSG_ID_TERRAIN_REQUEST, terrainRequest(1, QGeoCoordinate(1, 1), 30)));
    QVERIFY(_connected->deliver(MAVLINK_MSG_ID_TERRAIN_REPORT, terrainReport(0, 101)));
    QCOMPARE(vehicle->terrainFactGroup()->blocksPending()->rawValue().toDouble(), 0.0);
    QCOMPARE(vehicle->terrainFactGroup()->blocksLoaded()->rawValue().toDouble(), 101.0);

    // Neither message reaches the vehicle's other handlers.
    for (const QList<QVariant>& arguments : qAsConst(passedOn)) {
        const auto message = arguments.at(0).value<mavlink_message_t>();
        QVERIFY(message.msgid != MAVLINK_MSG_ID_TERRAIN_REQUEST && message.msgid != MAVLINK_MSG_ID_TERRAIN_REPORT);
    }
}

VNT_TEST_APP_MAIN(TerrainProtocolTest)
#include "TerrainProtocolTest.moc"
