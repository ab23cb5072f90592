/*
 * Runs ArduPilot's simulator against the real station code and checks that its terrain requests
 * are answered from a generated height file. The station connects to a relay instead of the
 * simulator; the relay connects onwards, forwards the bytes of both directions unchanged and keeps
 * decoded copies of the terrain messages. Setup has a fixed order: load the height file, start the
 * simulator, open the relay on the simulator's port, then connect the station to the relay's port.
 * The test waits on the relay's lists and recomputes the heights sent with the same formula that
 * filled the file.
 */
#include "HgtFile.h"
#include "SitlStation.h"

#include "Fact.h"
#include "LinkManager.h"
#include "MorvikTerrainController.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "TCPLink.h"
#include "TerrainFactGroup.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntTestApp.h"
#include "VntToolbox.h"
#include "../common/VntPeerSkip.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <functional>

namespace {

// ArduPilot's default simulated home lies in this 1 x 1 degree cell.
constexpr int kCellLatitude  = -36;
constexpr int kCellLongitude = 149;

// Plausible ground near the simulated home, every sample its own.
qint16 fileHeight(int row, int column)
{
    // Values run from 400 to 799. Neighbours along a row differ by 11 and along a column by 37,
    // modulo 400, so an answer taken one sample off shows as a wrong height. Row 436, column 198
    // gives 18310 % 400 = 310, hence 710.
    return static_cast<qint16>(400 + (row * 37 + column * 11) % 400);
}

// The file's sample nearest a coordinate (3 arc-seconds, rows from the north).
qint16 fileSampleAt(const QGeoCoordinate& point)
{
    // Valid for points inside the cell, where row and column run from 0 to 1200. Latitude -35.3633
    // lies 0.6367 degree above the southern edge, 764 samples after rounding, so the row is 1200 -
    // 764 = 436; longitude 149.1652 gives column 198.
    const int row    = 1200 - int(std::lround((point.latitude() - kCellLatitude) * 1200));
    const int column = int(std::lround((point.longitude() - kCellLongitude) * 1200));
    return fileHeight(row, column);
}

} // namespace

// Held by the test class, so outside the anonymous namespace; names only this test uses.
namespace TerrainSitl {

// One MAVLink frame's id and payload (zero-filled to its full length).
struct Frame {
    uint32_t   msgid = 0;
    QByteArray payload;
};

// Splits a byte stream into MAVLink 1 and 2 frames (checksums not checked:
// both ends are trusted here, and the station checks what it reads).
class FrameSplitter
{
public:
    QList<Frame> feed(const QByteArray& bytes)
    {
        // TCP may cut a frame anywhere, so the bytes kept from earlier calls go first and an
        // incomplete frame stays buffered until a later call completes it.
        _buffer += bytes;
        QList<Frame> frames;
        while (true) {
            const int v2 = _buffer.indexOf(char(0xFD));
            const int v1 = _buffer.indexOf(char(0xFE));
            // The earlier start mark wins. A mark that is absent gives -1, so qMin is used just
            // when both were found.
            int start = v2 < 0 ? v1 : (v1 < 0 ? v2 : qMin(v1, v2));
            if (start < 0) {
                _buffer.clear();
                break;
            }
            _buffer.remove(0, start);
            const bool isV2 = uchar(_buffer[0]) == 0xFD;
            const int header = isV2 ? 10 : 6;
            if (_buffer.size() < header) {
                break;
            }
            const int length = uchar(_buffer[1]);
            const bool signedFrame = isV2 && (uchar(_buffer[2]) & 0x01);
            // Two checksum bytes follow the payload, and a signed MAVLink 2 frame adds 13 more. A
            // version 2 frame with 43 payload bytes is 10 + 43 + 2 = 55 bytes long, or 68 when
            // signed.
            const int total = header + length + 2 + (signedFrame ? 13 : 0);
            if (_buffer.size() < total) {
                break;
            }
            Frame frame;
            // MAVLink 2 carries a three-byte id, low byte first; MAVLink 1 has a single byte.
            frame.msgid = isV2 ? (uchar(_buffer[7]) | (uchar(_buffer[8]) << 8) | (uchar(_buffer[9]) << 16))
                               : uchar(_buffer[5]);
            frame.payload = _buffer.mid(header, length);
            // MAVLink 2 senders cut trailing zero bytes. Padding to at least 64 bytes restores
            // them and keeps the relay's fixed offsets, the highest being 42, inside the payload.
            frame.payload.append(QByteArray(qMax(0, 64 - length), '\0'));
            frames.append(frame);
            _buffer.remove(0, total);
        }
        return frames;
    }

private:
    QByteArray _buffer;
};

// One 4 x 4 patch of heights. lat and lon, in 1e-7 degree, are the south-west corner of the whole
// grid, not of the patch; gridbit selects the patch within that grid.
struct SentBlock {
    qint32  lat;
    qint32  lon;
    quint16 spacing;
    quint8  gridbit;
    qint16  data[16];
};

struct Report {
    quint16 pending;
    quint16 loaded;
};

// Sits between the station and the simulator, passing every byte on and
// noting the terrain blocks the station sends and the reports it receives.
class TerrainRelay : public QObject
{
public:
    // Needs the simulator's port, so the simulator must be started first. Listening on port 0 lets
    // the system choose a free port, which port() can give once this has succeeded.
    bool listen(quint16 simulatorPort)
    {
        _simulatorPort = simulatorPort;
        connect(&_server, &QTcpServer::newConnection, this, [this]() {
            _station = _server.nextPendingConnection();
            _simulator = new QTcpSocket(this);
            connect(_simulator, &QTcpSocket::readyRead, this, [this]() {
                const QByteArray bytes = _simulator->readAll();
                for (const Frame& frame : _fromSimulator.feed(bytes)) {
                    if (frame.msgid == 136) {   // TERRAIN_REPORT
                        // Payload fields are little-endian at fixed offsets: pending at 18, loaded
                        // at 20.
                        reports.append({qFromLittleEndian<quint16>(frame.payload.constData() + 18),
                                        qFromLittleEndian<quint16>(frame.payload.constData() + 20)});
                    } else if (frame.msgid == 133) {
                        requests++;
                    }
                }
                if (_station) {
                    _station->write(bytes);
                }
            });
            connect(_station, &QTcpSocket::readyRead, this, [this]() {
                const QByteArray bytes = _station->readAll();
                for (const Frame& frame : _fromStation.feed(bytes)) {
                    if (frame.msgid == 134) {   // TERRAIN_DATA
                        const char* p = frame.payload.constData();
                        SentBlock block;
                        block.lat     = qFromLittleEndian<qint32>(p);
                        block.lon     = qFromLittleEndian<qint32>(p + 4);
                        block.spacing = qFromLittleEndian<quint16>(p + 8);
                        for (int i = 0; i < 16; i++) {
                            block.data[i] = qFromLittleEndian<qint16>(p + 10 + 2 * i);
                        }
                        block.gridbit = quint8(p[42]);
                        blocks.append(block);
                    }
                }
                // The station may send before the onward connection is up. Its bytes collect here
                // in order and go out either at once or from the connected handler.
                _pending += bytes;
                _flush();
            });
            connect(_simulator, &QTcpSocket::connected, this, [this]() { _flush(); });
            _simulator->connectToHost(QHostAddress::LocalHost, _simulatorPort);
        });
        return _server.listen(QHostAddress::LocalHost, 0);
    }

    quint16 port() const { return _server.serverPort(); }

    // Filled in order of arrival, so the last report is the newest state the simulator gave.
    QList<SentBlock> blocks;
    QList<Report>    reports;
    int              requests = 0;

private:
    void _flush()
    {
        if (_simulator && _simulator->state() == QAbstractSocket::ConnectedState && !_pending.isEmpty()) {
            _simulator->write(_pending);
            _pending.clear();
        }
    }

    QTcpServer           _server;
    QPointer<QTcpSocket> _station;
    QPointer<QTcpSocket> _simulator;
    quint16              _simulatorPort = 0;
    QByteArray           _pending;
    FrameSplitter        _fromSimulator;
    FrameSplitter        _fromStation;
};

} // namespace TerrainSitl

// ArduPilot's copter simulator asks the station for terrain around its home;
// the station answers from a generated SRTM file until nothing is pending.
class TerrainSitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void terrainRequestsAnsweredFromLocalFile();

private:
    SitlPeer          _sitl;
    TerrainSitl::TerrainRelay _relay;
    QTemporaryDir     _files;
    QPointer<Vehicle> _vehicle;
};

void TerrainSitlTest::initTestCase()
{
    if (!SitlPeer::available()) {
        VNT_SKIP_WITHOUT_PEER(qPrintable(QStringLiteral("ArduPilot simulator not found at %1 (set VNT_SITL_DIR): test skipped")
                         .arg(SitlPeer::binary())));
    }

    // The name states the cell's south-west corner, 36 south and 149 east, and must agree with
    // kCellLatitude and kCellLongitude.
    const QString hgt = _files.filePath(QStringLiteral("S36E149.hgt"));
    QVERIFY(HgtFile::write(hgt, HgtFile::kSamples3ArcSeconds, fileHeight));
    MorvikTerrainController* files = vntApp()->toolbox()->morvikTerrainController();
    QCOMPARE(files->loadHgtFile(hgt), QString());

    // Set before the start so that the simulator comes up with terrain enabled and a grid spacing
    // of 100 m.
    _sitl.setExtraParameters({{QStringLiteral("TERRAIN_ENABLE"), QStringLiteral("1")},
                              {QStringLiteral("TERRAIN_SPACING"), QStringLiteral("100")}});
    QVERIFY2(_sitl.start(), qPrintable(_sitl.error()));
    QVERIFY(_relay.listen(_sitl.port()));

    // Connecting to the relay's port, not the simulator's, is what lets the relay see the traffic.
    // The call also sets _vehicle.
    const QString connected = VntSitlStation::connect(_relay.port(), QStringLiteral("sitl-terrain"), _vehicle);
    QVERIFY2(connected.isEmpty(), qPrintable(connected));
    QVERIFY(_vehicle->apmFirmware());
}

void TerrainSitlTest::cleanupTestCase()
{
    VntSitlStation::disconnectAll();
    _sitl.stop();
}

void TerrainSitlTest::terrainRequestsAnsweredFromLocalFile()
{
    // Once the simulator knows where it is, it asks for terrain; it is done
    // when it reports nothing pending after blocks were sent.
    const bool done = QTest::qWaitFor([this]() {
        // Nothing pending is not enough on its own: blocks must have been sent and loaded as well,
        // or a report from before the first request could end the wait.
        return !_relay.blocks.isEmpty() && !_relay.reports.isEmpty()
            && _relay.reports.last().pending == 0 && _relay.reports.last().loaded > 0;
    }, 400000);
    QVERIFY2(done, qPrintable(QStringLiteral("requests %1, blocks sent %2, last report pending %3 loaded %4")
                              .arg(_relay.requests).arg(_relay.blocks.count())
                              .arg(_relay.reports.isEmpty() ? -1 : _relay.reports.last().pending)
                              .arg(_relay.reports.isEmpty() ? -1 : _relay.reports.last().loaded)));
    qInfo() << "terrain requests" << _relay.requests << "blocks sent" << _relay.blocks.count()
            << "blocks loaded" << _relay.reports.last().loaded;

    // Every height sent is the file's sample at its point.
    for (const TerrainSitl::SentBlock& block : qAsConst(_relay.blocks)) {
        const QGeoCoordinate corner(block.lat / 1e7, block.lon / 1e7);
        // Patches are numbered eastwards, eight to a row, in seven rows going north, so 55 is the
        // highest. With 100 m spacing, gridbit 13 is row 1, column 5: its corner lies 2000 m east
        // and 400 m north of the grid's corner.
        const int row = block.gridbit / 8;
        const int column = block.gridbit % 8;
        QVERIFY(block.gridbit < 56);
        const QGeoCoordinate southWest = corner.atDistanceAndAzimuth(column * 4.0 * block.spacing, 90)
                                               .atDistanceAndAzimuth(row * 4.0 * block.spacing, 0);
        for (int r = 0; r < 4; r++) {
            for (int c = 0; c < 4; c++) {
                const QGeoCoordinate point = southWest.atDistanceAndAzimuth(c * double(block.spacing), 90)
                                                      .atDistanceAndAzimuth(r * double(block.spacing), 0);
                // Heights run east within a row and rows run north: data[6] is r = 1, c = 2, one
                // step north and two steps east of the patch's corner.
                QCOMPARE(block.data[r * 4 + c], fileSampleAt(point));
            }
        }
    }

    // The report reached the vehicle's terrain facts.
    QVERIFY(QTest::qWaitFor([this]() {
        // The newest report is read again at each try, because further reports may arrive during
        // the wait.
        return _vehicle->terrainFactGroup()->blocksPending()->rawValue().toInt() == 0
            && _vehicle->terrainFactGroup()->blocksLoaded()->rawValue().toInt() == _relay.reports.last().loaded;
    }, 10000));
}

VNT_TEST_APP_MAIN(TerrainSitlTest)
#include "TerrainSitlTest.moc"
