/*
 * Feeds the ADS-B traffic code at three points: SBS-1 text handed straight to the parser, the same
 * kind of text sent over a loopback TCP connection, and filled-in reports given to a manager.
 * Outcomes are read from the manager's list and its lookup by address. The last case uses the
 * application's own toolbox and manager; any other case that needs a manager makes its own, so no
 * traffic carries over. Whatever passes through a socket, a timer or a deferred delete is awaited
 * with the event loop running, while direct updates are checked at once.
 */
#include "StationVehicle.h"
#include "VntTestApp.h"

#include "ADSBTCPLink.h"
#include "ADSBVehicle.h"
#include "ADSBVehicleManager.h"
#include "QmlObjectListModel.h"
#include "VntApplication.h"
#include "VntToolbox.h"

#include "mavlink_msg_adsb_vehicle.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

// An SBS-1 line of the given type with fields 4 (address), 10 (callsign),
// 11 (altitude), 13 (heading), 14 and 15 (position) as given; 22 fields.
QString sbsLine(const QString& type, const QString& icao, const QString& callsign = QString(),
                const QString& altitude = QString(), const QString& heading = QString(),
                const QString& latitude = QString(), const QString& longitude = QString())
{
    QStringList fields;
    // The assignments below need existing entries. Fields left empty still hold their place
    // between commas, so field 14 stays at index 14.
    for (int i = 0; i < 22; ++i) {
        fields.append(QString());
    }
    fields[0]  = QStringLiteral("MSG");
    fields[1]  = type;
    fields[2]  = QStringLiteral("1");
    fields[3]  = QStringLiteral("1");
    fields[4]  = icao;
    fields[5]  = QStringLiteral("1");
    fields[6]  = QStringLiteral("2024/03/01");
    fields[7]  = QStringLiteral("12:00:00.000");
    fields[10] = callsign;
    fields[11] = altitude;
    fields[13] = heading;
    fields[14] = latitude;
    fields[15] = longitude;
    return fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}

// Sets only the address and the flags. The caller fills in the value behind a flag where the case
// depends on it.
ADSBVehicle::VehicleInfo_t report(uint32_t icao, uint32_t flags)
{
    ADSBVehicle::VehicleInfo_t info;
    info.icaoAddress    = icao;
    info.availableFlags = flags;
    return info;
}

} // namespace

// ADS-B traffic: reading SBS-1 lines, merging reports into the traffic list,
// expiry, the TCP reader against a loopback server, and vehicle reports.
class ADSBTest : public QObject
{
    Q_OBJECT

private slots:
    void parseLine_data();
    void parseLine();

    void mergesReports();
    void expiresStaleTraffic();
    void readsServer();
    void floodOfNewAircraftIsBounded();
    void manyExpireAtOnceKeepingOrder();
    void reportsFailedConnection();
    void vehicleReportsWithoutServer();
};

void ADSBTest::parseLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<uint>("icao");
    QTest::addColumn<uint>("flags");
    QTest::addColumn<QString>("callsign");
    QTest::addColumn<double>("altitude");
    QTest::addColumn<double>("heading");
    QTest::addColumn<QGeoCoordinate>("location");

    // A type 3 line sets all three flags, even with an empty callsign: the first row expects the
    // callsign to count as available and be empty.
    const uint position = ADSBVehicleReport::CallsignAvailable | ADSBVehicleReport::LocationAvailable | ADSBVehicleReport::AltitudeAvailable;
    const QString icao = QStringLiteral("4CA2D1");

    // Altitude arrives in feet and is expected in metres: 10000 x 0.3048 = 3048.
    QTest::newRow("position, empty callsign")
        << sbsLine("3", icao, "", "10000", "", "53.5", "-6.25") << true << 0x4CA2D1u << position
        << QString() << 3048.0 << 0.0 << QGeoCoordinate(53.5, -6.25);
    // One zero coordinate is a real position on the equator; it takes both at zero to be refused,
    // as a row below shows.
    QTest::newRow("position at latitude 0, longitude 10")
        << sbsLine("3", icao, "ABC", "0", "", "0", "10") << true << 0x4CA2D1u << position
        << QStringLiteral("ABC") << 0.0 << 0.0 << QGeoCoordinate(0, 10);
    // The zero altitude and the invalid coordinate are fillers: parseLine compares a value only
    // when its flag is set.
    QTest::newRow("velocity")
        << sbsLine("4", icao, "", "", "271.5") << true << 0x4CA2D1u << uint(ADSBVehicleReport::HeadingAvailable)
        << QString() << 0.0 << 271.5 << QGeoCoordinate();
    QTest::newRow("identification")
        << sbsLine("1", icao, "ABC123") << true << 0x4CA2D1u << uint(ADSBVehicleReport::CallsignAvailable)
        << QStringLiteral("ABC123") << 0.0 << 0.0 << QGeoCoordinate();

    const auto unusable = [](const char* name, const QString& line) {
        QTest::newRow(name) << line << false << 0u << 0u << QString() << 0.0 << 0.0 << QGeoCoordinate();
    };
    unusable("position at 0, 0",           sbsLine("3", icao, "", "1000", "", "0", "0"));
    unusable("position, bad address",      sbsLine("3", "XYZ", "", "1000", "", "1", "2"));
    unusable("position, bad altitude",     sbsLine("3", icao, "", "high", "", "1", "2"));
    unusable("position, empty latitude",   sbsLine("3", icao, "", "1000", "", "", "2"));
    unusable("velocity, no heading",       sbsLine("4", icao));
    unusable("identification, no address", sbsLine("1", ""));
    unusable("other type",                 sbsLine("5", icao, "", "1000"));
    unusable("lower-case prefix",          sbsLine("3", icao, "", "1000", "", "1", "2").toLower());
    unusable("not a message",              QStringLiteral("STA,,1,1,4CA2D1,1,2024/03/01\r\n"));
    unusable("MSG alone",                  QStringLiteral("MSG\r\n"));
    // The last three rows stop just short of the field their type needs: 15 fields end at index
    // 14, so longitude (15) is missing; 13 end before heading (13), and 10 before callsign (10).
    unusable("position, 15 fields",        QStringLiteral("MSG,3,1,1,4CA2D1,1,,,,,ABC,1000,,,53.5"));
    unusable("velocity, 13 fields",        QStringLiteral("MSG,4,1,1,4CA2D1,1,,,,,,,"));
    unusable("identification, 10 fields",  QStringLiteral("MSG,1,1,1,4CA2D1,1,,,,"));
}

void ADSBTest::parseLine()
{
    QFETCH(QString, line);
    QFETCH(bool, usable);

    ADSBVehicle::VehicleInfo_t info;
    QCOMPARE(ADSBTCPLink::parseLine(line, info), usable);
    if (!usable) {
        return;
    }
    QFETCH(uint, icao);
    QFETCH(uint, flags);
    QCOMPARE(uint(info.icaoAddress), icao);
    QCOMPARE(uint(info.availableFlags), flags);
    if (flags & ADSBVehicleReport::CallsignAvailable) {
        QTEST(info.callsign, "callsign");
    }
    if (flags & ADSBVehicleReport::AltitudeAvailable) {
        QFETCH(double, altitude);
        QVERIFY(std::fabs(info.altitude - altitude) < 1e-6);
    }
    if (flags & ADSBVehicleReport::HeadingAvailable) {
        QTEST(info.heading, "heading");
    }
    if (flags & ADSBVehicleReport::LocationAvailable) {
        QTEST(info.location, "location");
    }
}

void ADSBTest::mergesReports()
{
    ADSBVehicleManager manager(nullptr, nullptr);
    QmlObjectListModel* list = manager.adsbVehicles();

    // No location yet: nothing to show.
    auto identification = report(0x4CA2D1, ADSBVehicleReport::CallsignAvailable);
    identification.callsign = QStringLiteral("ABC123");
    manager.adsbVehicleUpdate(identification);
    QCOMPARE(list->count(), 0);

    // A heading for an unknown aircraft is dropped too.
    manager.adsbVehicleUpdate(report(0x4CA2D1, ADSBVehicleReport::HeadingAvailable));
    QCOMPARE(list->count(), 0);

    auto position = report(0x4CA2D1, ADSBVehicleReport::CallsignAvailable | ADSBVehicleReport::LocationAvailable
                                     | ADSBVehicleReport::AltitudeAvailable);
    position.location = QGeoCoordinate(53.5, -6.25);
    position.altitude = 3048;
    manager.adsbVehicleUpdate(position);
    QCOMPARE(list->count(), 1);
    ADSBVehicle* aircraft = manager.vehicleForAddress(0x4CA2D1);
    QVERIFY(aircraft);
    QCOMPARE(list->value<ADSBVehicle*>(0), aircraft);
    QCOMPARE(aircraft->icaoAddress(), 0x4CA2D1);
    // Empty although the dropped report said ABC123: the position report that created the aircraft
    // flags a callsign and brings none.
    QCOMPARE(aircraft->callsign(), QString());
    QCOMPARE(aircraft->coordinate(), QGeoCoordinate(53.5, -6.25));
    QCOMPARE(aircraft->altitude(), 3048.0);
    QVERIFY(std::isnan(aircraft->heading()));

    // The spies start after the aircraft exists, so the counts below leave out what its creation
    // signalled.
    QSignalSpy callsign(aircraft, &ADSBVehicle::callsignChanged);
    QSignalSpy coordinate(aircraft, &ADSBVehicle::coordinateChanged);
    QSignalSpy altitude(aircraft, &ADSBVehicle::altitudeChanged);
    QSignalSpy heading(aircraft, &ADSBVehicle::headingChanged);
    QSignalSpy alert(aircraft, &ADSBVehicle::alertChanged);

    // A known aircraft's velocity changes only its heading.
    auto velocity = report(0x4CA2D1, ADSBVehicleReport::HeadingAvailable);
    velocity.heading = 90;
    manager.adsbVehicleUpdate(velocity);
    QCOMPARE(aircraft->heading(), 90.0);
    QCOMPARE(heading.count(), 1);

    // The same position again changes nothing and signals nothing.
    manager.adsbVehicleUpdate(position);
    // Heading is left out of the sum because its spy already holds the one change from the
    // velocity report.
    QCOMPARE(callsign.count() + coordinate.count() + altitude.count() + alert.count(), 0);

    // NaN to NaN is no change.
    auto unknownAltitude = report(0x4CA2D1, ADSBVehicleReport::AltitudeAvailable);
    // NaN is unequal to itself, so a plain comparison would signal on each repeat. Here the step
    // from 3048 to NaN counts one, and the second NaN leaves the count at one.
    unknownAltitude.altitude = std::numeric_limits<double>::quiet_NaN();
    manager.adsbVehicleUpdate(unknownAltitude);
    QCOMPARE(altitude.count(), 1);
    manager.adsbVehicleUpdate(unknownAltitude);
    QCOMPARE(altitude.count(), 1);

    auto alerting = report(0x4CA2D1, ADSBVehicleReport::AlertAvailable);
    alerting.alert = true;
    manager.adsbVehicleUpdate(alerting);
    QVERIFY(aircraft->alert());
    QCOMPARE(alert.count(), 1);

    // A report for another address is refused by the object itself.
    auto other = report(0x123456, ADSBVehicleReport::HeadingAvailable);
    other.heading = 180;
    // Has to be set up before the update that logs it. Qt Test also fails the case if the warning
    // never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("ICAO address mismatch expected:actual.*4ca2d1.*123456")));
    aircraft->update(other);
    QCOMPARE(aircraft->heading(), 90.0);

    // A second aircraft goes to the end of the list.
    auto second = position;
    second.icaoAddress = 0xABCDEF;
    manager.adsbVehicleUpdate(second);
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->value<ADSBVehicle*>(1)->icaoAddress(), 0xABCDEF);
}

void ADSBTest::expiresStaleTraffic()
{
    ADSBVehicleManager manager(nullptr, nullptr);
    // The second value is the age in milliseconds at which a silent aircraft goes. Timeouts are
    // set before setToolbox, here and in floodOfNewAircraftIsBounded.
    manager.setStaleTimeouts(25, 800);
    manager.setToolbox(nullptr);
    QmlObjectListModel* list = manager.adsbVehicles();

    auto position = report(0x4CA2D1, ADSBVehicleReport::LocationAvailable);
    position.location = QGeoCoordinate(1, 2);
    manager.adsbVehicleUpdate(position);
    auto other = position;
    other.icaoAddress = 0x111111;
    manager.adsbVehicleUpdate(other);
    // A QPointer turns null when its object is deleted, so it can tell deletion from mere removal
    // from the list.
    QPointer<ADSBVehicle> first = manager.vehicleForAddress(0x4CA2D1);
    QCOMPARE(list->count(), 2);

    // Keeping one aircraft reported keeps it; the silent one goes.
    QElapsedTimer elapsed;
    elapsed.start();
    // The reported aircraft is renewed about every 50 ms, far inside the 800 ms limit, while the
    // silent one is some 500 ms past it when the loop ends.
    while (elapsed.elapsed() < 1300) {
        manager.adsbVehicleUpdate(other);
        QTest::qWait(50);
    }
    QCOMPARE(list->count(), 1);
    QVERIFY(!manager.vehicleForAddress(0x4CA2D1));
    QCOMPARE(list->value<ADSBVehicle*>(0)->icaoAddress(), 0x111111);
    QTRY_VERIFY(first.isNull());   // deleted later

    // It comes back as a new object with its next located report.
    manager.adsbVehicleUpdate(position);
    QCOMPARE(list->count(), 2);
    QVERIFY(manager.vehicleForAddress(0x4CA2D1));
}

void ADSBTest::readsServer()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress(QHostAddress::LocalHost), 0));

    ADSBVehicleManager manager(nullptr, nullptr);
    manager.connectToServer(QStringLiteral("127.0.0.1"), server.serverPort());
    QVERIFY(manager.tcpLink());
    QVERIFY(server.waitForNewConnection(3000));
    QTcpSocket* peer = server.nextPendingConnection();
    QVERIFY(peer);

    // Many lines in one write, with noise between them, and a line split
    // across two writes.
    const QString position = sbsLine("3", "4CA2D1", "", "10000", "", "53.5", "-6.25");
    QString burst;
    burst += sbsLine("1", "4CA2D1", "ABC123");          // no location yet: dropped
    burst += position;
    burst += QStringLiteral("STA,,1,1,4CA2D1\r\nMSG\r\nMSG,3,1\r\n");
    burst += sbsLine("4", "4CA2D1", "", "", "271.5");
    for (int i = 0; i < 20; ++i) {
        burst += sbsLine("3", QString::number(0x100000 + i, 16).toUpper(), "", "1000", "", "1", QString::number(i + 1));
    }
    const QString split = sbsLine("1", "4CA2D1", "XYZ789");
    // Cuts inside the address: the first write ends in MSG,1,1,1,4C and the second begins with
    // A2D1. The reader has to hold the piece until its line end arrives.
    burst += split.left(12);
    peer->write(burst.toLatin1());
    peer->flush();

    // One aircraft from the position line plus the twenty from the loop. The heading line came
    // before those, so it has been applied once 21 are listed.
    QVERIFY(QTest::qWaitFor([&]() { return manager.adsbVehicles()->count() == 21; }, kVntWaitMs));
    ADSBVehicle* aircraft = manager.vehicleForAddress(0x4CA2D1);
    QVERIFY(aircraft);
    QCOMPARE(aircraft->coordinate(), QGeoCoordinate(53.5, -6.25));
    QVERIFY(std::fabs(aircraft->altitude() - 3048.0) < 1e-6);
    QCOMPARE(aircraft->heading(), 271.5);
    QCOMPARE(aircraft->callsign(), QString());

    peer->write(split.mid(12).toLatin1());
    peer->flush();
    QVERIFY(QTest::qWaitFor([&]() { return aircraft->callsign() == QStringLiteral("XYZ789"); }, kVntWaitMs));
    QCOMPARE(manager.adsbVehicles()->count(), 21);
}

void ADSBTest::floodOfNewAircraftIsBounded()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress(QHostAddress::LocalHost), 0));

    ADSBVehicleManager manager(nullptr, nullptr);
    manager.connectToServer(QStringLiteral("127.0.0.1"), server.serverPort());
    QVERIFY(server.waitForNewConnection(3000));
    QTcpSocket* peer = server.nextPendingConnection();
    QVERIFY(peer);

    // A server that reports more new aircraft than the table holds.
    constexpr int extra = 1000;
    constexpr int total = ADSBVehicleManager::maxVehicles + extra;
    // Registered before the data is sent; the text expects the warning at the first drop, when the
    // count is 1.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("traffic table full.*dropped 1 new aircraft")));
    QByteArray flood;
    for (int i = 0; i < total; ++i) {
        flood += sbsLine("3", QString::number(0x100000 + i, 16).toUpper(), "", "1000", "", "1",
                         QString::number(1.0 + i * 1e-4)).toLatin1();
        // Sends in pieces of a little over 64 KiB. Writing may only queue data in the socket; the
        // waits below run the event loop that sends it.
        if (flood.size() > 64 * 1024) {
            peer->write(flood);
            flood.clear();
        }
    }
    // The last line updates the first aircraft, which is kept.
    flood += sbsLine("3", "100000", "", "2000", "", "2", "2").toLatin1();
    peer->write(flood);
    peer->flush();

    // The address of each surplus aircraft occurs once, so the count ends at exactly 1000; the
    // last line, for a known aircraft, must not add to it.
    QVERIFY(QTest::qWaitFor([&]() { return manager.droppedVehicleCount() == quint64(extra); }, 30000));
    // A wait of its own, because the count can be reached before the last line has been read.
    QVERIFY(QTest::qWaitFor([&]() {
        ADSBVehicle* first = manager.vehicleForAddress(0x100000);
        return first && first->coordinate() == QGeoCoordinate(2, 2);
    }, 10000));
    QCOMPARE(manager.adsbVehicles()->count(), ADSBVehicleManager::maxVehicles);
    // The first come are kept: the highest index that fits is maxVehicles - 1, and the next
    // address is the first one refused.
    QVERIFY(manager.vehicleForAddress(0x100000 + ADSBVehicleManager::maxVehicles - 1));
    QVERIFY(!manager.vehicleForAddress(0x100000 + ADSBVehicleManager::maxVehicles));

    // They all expire in one pass, and room is made for new ones.
    QPointer<ADSBVehicle> first = manager.vehicleForAddress(0x100000);
    manager.setStaleTimeouts(20, 0);
    manager.setToolbox(nullptr);
    QTRY_COMPARE(manager.adsbVehicles()->count(), 0);
    QVERIFY(!manager.vehicleForAddress(0x100000));
    QTRY_VERIFY(first.isNull());
    // The normal limit has to be back before the new aircraft is sent: with an age limit of 0 it
    // could expire before the check sees it.
    manager.setStaleTimeouts(20, ADSBVehicleManager::maxReportAgeMs);
    peer->write(sbsLine("3", "ABCDEF", "", "1000", "", "1", "1").toLatin1());
    QTRY_VERIFY(manager.vehicleForAddress(0xABCDEF));
}

void ADSBTest::manyExpireAtOnceKeepingOrder()
{
    ADSBVehicleManager manager(nullptr, nullptr);
    QmlObjectListModel* list = manager.adsbVehicles();
    // Two thirds of these go, which is twice maxRowRemovals and so past the limit for removing row
    // by row.
    constexpr int count = 3 * ADSBVehicleManager::maxRowRemovals;
    for (int i = 0; i < count; ++i) {
        auto position = report(0x200000 + i, ADSBVehicleReport::LocationAvailable);
        position.location = QGeoCoordinate(1, 1 + i * 1e-3);
        manager.adsbVehicleUpdate(position);
    }
    QCOMPARE(list->count(), count);

    // Every third aircraft keeps reporting; the others go in one pass, more
    // than are removed row by row.
    QSignalSpy reset(list, &QAbstractItemModel::modelReset);
    // Longer than the 50 ms limit set next, so all are out of date until the loop below renews a
    // third. That loop and the pass must finish within 50 ms for those to survive.
    QTest::qWait(60);
    manager.setStaleTimeouts(1000, 50);
    for (int i = 0; i < count; i += 3) {
        auto position = report(0x200000 + i, ADSBVehicleReport::LocationAvailable);
        position.location = QGeoCoordinate(1, 1);
        manager.adsbVehicleUpdate(position);
    }
    // Runs the pass by name in this thread, so it is complete when the call returns and the list
    // can be checked without waiting.
    QMetaObject::invokeMethod(&manager, "_cleanupStaleVehicles");
    QCOMPARE(list->count(), count / 3);
    QCOMPARE(reset.count(), 1);
    for (int row = 0; row < list->count(); ++row) {
        const auto* aircraft = list->value<ADSBVehicle*>(row);
        // Order is kept: rows 0, 1, 2 hold 200000, 200003, 200006 in hex.
        QCOMPARE(aircraft->icaoAddress(), 0x200000 + 3 * row);
        QCOMPARE(manager.vehicleForAddress(0x200000 + 3 * row), aircraft);
    }
    QVERIFY(!manager.vehicleForAddress(0x200001));
}

void ADSBTest::reportsFailedConnection()
{
    // A port nobody listens on.
    QTcpServer probe;
    // Binding to port 0 and closing again yields a port number that was free a moment ago, so the
    // connection is refused.
    QVERIFY(probe.listen(QHostAddress(QHostAddress::LocalHost), 0));
    const quint16 port = probe.serverPort();
    probe.close();

    ADSBTCPLink link(QStringLiteral("127.0.0.1"), port);
    // The spy records in the thread that emits, so after wait has seen the reader end, the count
    // is final without running the event loop.
    QSignalSpy error(&link, &ADSBTCPLink::error);
    link.start();
    QVERIFY(link.wait(kVntWaitMs));   // the reader gives up at once: no retry
    QCOMPARE(error.count(), 1);
    QVERIFY(!error.first().first().toString().isEmpty());
}

void ADSBTest::vehicleReportsWithoutServer()
{
    VntToolbox* toolbox = vntApp()->toolbox();
    ADSBVehicleManager* manager = toolbox->adsbVehicleManager();
    QVERIFY(manager);
    QVERIFY(!manager->tcpLink());   // the server is off by default

    StationVehicle vehicle(1);
    QVERIFY(vehicle.connect(toolbox->linkManager(), toolbox->multiVehicleManager()));

    // The MAVLink callsign field is 9 bytes and packing copies all of them, so the array has full
    // size; the rest is zero.
    char callsign[9] = "DLH4AB";
    mavlink_message_t message;
    // MAVLink units: degrees times 10^7, so 505000000 is 50.5; altitude in millimetres, so 1200000
    // is 1200 m; heading in hundredths of a degree, so 9000 is 90. The flags 1, 2 and 4 mark
    // coordinates, altitude and heading as valid.
    mavlink_msg_adsb_vehicle_pack(1, 1, &message, 0x3C6586, 505000000, 74000000, 0, 1200000, 9000, 0, 0,
                                  callsign, 0, 1, 1 | 2 | 4, 0);
    QVERIFY(vehicle.send(message));

    QVERIFY(QTest::qWaitFor([&]() { return manager->vehicleForAddress(0x3C6586) != nullptr; }, kVntWaitMs));
    ADSBVehicle* aircraft = manager->vehicleForAddress(0x3C6586);
    QCOMPARE(aircraft->callsign(), QStringLiteral("DLH4AB"));
    QCOMPARE(aircraft->coordinate(), QGeoCoordinate(50.5, 7.4));
    QCOMPARE(aircraft->altitude(), 1200.0);
    QCOMPARE(aircraft->heading(), 90.0);
}

VNT_TEST_APP_MAIN(ADSBTest)

#include "ADSBTest.moc"
