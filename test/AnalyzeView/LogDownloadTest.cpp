// Log download against the simulated vehicle over a real UDP link: the list
// requests and re-requests, the data requests (the whole log, then the gaps
// pass after pass, nearby gaps in one range), what is written (and what a vehicle's bad packets must not write),
// the file names, the rate display, cancel, erase, and the id offset of
// ArduPilot vehicles. Time-outs are fired by the test through the
// controller's time-out slot; the timer itself is kept from firing.
#include "../Vehicle/VehicleTestFixture.h"

#include "LogDownloadController.h"
#include "LogListWaits.h"
#include "SimulatedLogServer.h"
#include "UAS.h"
#include "VehicleLinkManager.h"
#include "VntLogModel.h"
#include "VntSpeedBound.h"
#include "VntTestApp.h"

#include "mavlink_msg_log_request_data.h"
#include "mavlink_msg_log_request_list.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

constexpr qint64 kListBoundMs = vntSanitizedBuild() ? 30000 : 3000;

struct ListRequest {
    uint16_t start;
    uint16_t end;
    bool operator==(const ListRequest& o) const { return start == o.start && end == o.end; }
};

struct DataRequest {
    uint16_t id;
    uint32_t ofs;
    uint32_t count;
    bool operator==(const DataRequest& o) const { return id == o.id && ofs == o.ofs && count == o.count; }
};

char* toString(const DataRequest& r)
{
    return QTest::toString(QStringLiteral("(id %1 ofs %2 count %3)").arg(r.id).arg(r.ofs).arg(r.count));
}

char* toString(const ListRequest& r)
{
    return QTest::toString(QStringLiteral("(%1..%2)").arg(r.start).arg(r.end));
}

QList<ListRequest> listRequests(SimulatedVehicle* sim, uint8_t* targetSystem = nullptr)
{
    QList<ListRequest> requests;
    for (const mavlink_message_t& message : sim->receivedMessages(MAVLINK_MSG_ID_LOG_REQUEST_LIST)) {
        mavlink_log_request_list_t request;
        mavlink_msg_log_request_list_decode(&message, &request);
        requests.append({ request.start, request.end });
        if (targetSystem) {
            *targetSystem = request.target_system;
        }
    }
    return requests;
}

QList<DataRequest> dataRequests(SimulatedVehicle* sim)
{
    QList<DataRequest> requests;
    for (const mavlink_message_t& message : sim->receivedMessages(MAVLINK_MSG_ID_LOG_REQUEST_DATA)) {
        mavlink_log_request_data_t request;
        mavlink_msg_log_request_data_decode(&message, &request);
        requests.append({ request.id, request.ofs, request.count });
    }
    return requests;
}

// True while every data request on the wire from index from on asks for one
// of these logs (ids as the vehicle counts them).
bool asksOnly(SimulatedVehicle* sim, int from, const QList<uint16_t>& vehicleIds)
{
    const QList<DataRequest> sent = dataRequests(sim).mid(from);
    return std::all_of(sent.cbegin(), sent.cend(), [&](const DataRequest& r) { return vehicleIds.contains(r.id); });
}

// Waits until the download running since request index from ends; true when
// it ended having asked only for these logs. A request for any other log ends
// the wait at once: the station would wait for data that is not coming.
bool downloadEnds(LogDownloadController* controller, SimulatedVehicle* sim, int from, const QList<uint16_t>& vehicleIds)
{
    (void)QTest::qWaitFor([&]() { return !asksOnly(sim, from, vehicleIds) || !controller->downloadingLogs(); }, kVntWaitMs);
    return asksOnly(sim, from, vehicleIds) && !controller->downloadingLogs();
}

// Downloads the selected logs into folder: see downloadEnds.
bool downloadOnly(LogDownloadController* controller, SimulatedVehicle* sim, const QString& folder,
                  const QList<uint16_t>& vehicleIds)
{
    const int from = dataRequests(sim).count();
    controller->download(folder);
    return downloadEnds(controller, sim, from, vehicleIds);
}

QByteArray pattern(int size, int seed = 1)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; i++) {
        bytes[i] = static_cast<char>((i * 31 + seed * 7 + i / 251) & 0xFF);
    }
    return bytes;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

constexpr uint32_t kTime = 1714979289;   // a date after 2010

} // namespace

Q_DECLARE_METATYPE(QList<uint32_t>)
Q_DECLARE_METATYPE(QList<uint16_t>)

class LogDownloadTest : public QObject
{
    Q_OBJECT

private:
    // A connected simulated vehicle of autopilot (12 PX4-type, 3 ArduPilot)
    // with a log server, and a controller that follows it with manual time-outs.
    struct Rig {
        ConnectedVehicle                       c;
        SimulatedLogServer*                    server = nullptr;
        std::unique_ptr<LogDownloadController> controller;
        QTemporaryDir                          folder;

        bool start(uint8_t systemId, uint8_t autopilot, const ConnectedVehicle::Fill& parameters = {})
        {
            const auto prepare = [this, autopilot](SimulatedVehicle* sim) {
                sim->setAutopilot(autopilot);
                server = new SimulatedLogServer(sim);
            };
            bool connected = false;
            if (parameters) {
                connected = c.connectWithParameters(systemId, [&](SimulatedParameterServer* params) {
                    prepare(c.sim.get());
                    parameters(params);
                });
            } else {
                connected = c.connect(systemId, prepare);
            }
            if (!connected) {
                return false;
            }
            c.sim->clearReceived();
            controller = std::make_unique<LogDownloadController>();
            controller->setManualTimeouts(true);
            UAS* uas = c.vehicle->uas();
            QObject::connect(uas, &UASInterface::logEntry, controller.get(), [this]() { entriesSeen++; });
            return controller->vehicle() == c.vehicle.data();
        }

        VntLogEntry* entry(int i) { return controller->model()->get(i); }
        void timeout() { QMetaObject::invokeMethod(controller.get(), "_processDownload"); }
        // Lists the logs and waits until the station has taken every entry
        // the vehicle sent and made its rows; true when the list then ended
        // with count rows. A list that does not end (entries taken for the
        // wrong rows) fails at once rather than at a time-out.
        bool list(int count)
        {
            const int requests = server->listRequests();
            controller->refresh();
            return settle(requests) && !controller->requestingList() && controller->model()->count() == count;
        }
        // Waits until the vehicle has more than requestsBefore list requests,
        // the station has taken every LOG_ENTRY the vehicle sent, and every
        // row is made (see waitForLogList).
        bool settle(int requestsBefore)
        {
            return waitForLogList(controller.get(), [&]() {
                return server->listRequests() > requestsBefore && entriesSeen >= server->entriesSent()
                    && controller->rowsToBuild() == 0;
            });
        }
        int entriesSeen = 0;
        QStringList files() const { return QDir(folder.path()).entryList(QDir::Files, QDir::Name); }
        QString path(const QString& name) const { return folder.filePath(name); }
    };

private slots:
    void initTestCase()
    {
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        VntTestApp::captureConsole();
    }

    void cleanupTestCase()
    {
        VntTestApp::releaseConsole();
    }

    // A PX4-type vehicle's list: ids 0 to 49 asked once, a 5000 ms time-out
    // armed, every entry "Available" with its size and time, no id offset;
    // link-loss detection is off only while the list is requested.
    void listFromPx4Vehicle()
    {
        Rig rig;
        QVERIFY(rig.start(41, 12));
        rig.server->addLog(0, kTime, pattern(100));
        rig.server->addLog(1, kTime + 60, pattern(46081));
        rig.server->addLog(2, 0, pattern(5));
        rig.server->setListSilent(true);

        VehicleLinkManager* links = rig.c.vehicle->vehicleLinkManager();
        rig.controller->refresh();
        QVERIFY(rig.controller->requestingList());
        QVERIFY(!links->communicationLostEnabled());
        QCOMPARE(rig.controller->timeoutMs(), 5000);
        uint8_t target = 0;
        QTRY_COMPARE(listRequests(rig.c.sim.get(), &target).count(), 1);
        QCOMPARE(listRequests(rig.c.sim.get()).first(), (ListRequest{ 0, 49 }));
        QCOMPARE(target, uint8_t(41));

        rig.server->setListSilent(false);
        QVERIFY(rig.list(3));
        QCOMPARE(rig.controller->timeoutMs(), 0);
        QVERIFY(links->communicationLostEnabled());
        QCOMPARE(rig.controller->idOffset(), 0);
        QCOMPARE(rig.entry(1)->status(), QStringLiteral("Available"));
        QCOMPARE(rig.entry(1)->size(), 46081u);
        QCOMPARE(rig.entry(1)->sizeStr(), QStringLiteral("45.0kB"));
        QCOMPARE(rig.entry(1)->time(), QDateTime::fromSecsSinceEpoch(kTime + 60));
        QCOMPARE(rig.entry(0)->sizeStr(), QStringLiteral("100"));
        QVERIFY(rig.entry(2)->received());

        // The model's one role and its QML name.
        VntLogModel* model = rig.controller->model();
        QCOMPARE(model->roleNames().value(VntLogModel::logEntryRole), QByteArray("logEntry"));
        QCOMPARE(VntLogModel::logEntryRole, 257);
        QCOMPARE(model->data(model->index(2), 257).value<VntLogEntry*>(), rig.entry(2));
        QVERIFY(!model->data(model->index(2), Qt::DisplayRole).isValid());
        QVERIFY(!model->get(3));
    }

    // Lost entries are asked for again by the first run of missing ids;
    // a vehicle that never answers ends the list empty at the first time-out.
    void lostEntries()
    {
        Rig rig;
        QVERIFY(rig.start(42, 12));
        for (uint16_t id = 0; id < 6; id++) {
            rig.server->addLog(id, kTime + id, pattern(10 + id));
        }
        rig.server->dropEntriesOnce({ 1, 2, 4 });
        rig.controller->refresh();
        QVERIFY(waitForLogList(rig.controller.get(), [&]() { return rig.controller->model()->count() == 6; }));
        QTRY_VERIFY(rig.entry(5)->received());
        QCOMPARE(rig.controller->timeoutMs(), 500);
        QVERIFY(!rig.entry(1)->received());
        QCOMPARE(rig.entry(1)->status(), QStringLiteral("Pending"));

        rig.timeout();
        QTRY_VERIFY(rig.entry(2)->received());
        rig.timeout();
        QTRY_VERIFY(!rig.controller->requestingList());
        const QList<ListRequest> expected{ { 0, 49 }, { 1, 2 }, { 4, 4 } };
        QTRY_COMPARE(listRequests(rig.c.sim.get()), expected);
        for (int i = 0; i < 6; i++) {
            QCOMPARE(rig.entry(i)->status(), QStringLiteral("Available"));
        }

        // Silence: the first time-out finds nothing missing in an empty list.
        rig.server->setListSilent(true);
        rig.controller->refresh();
        QCOMPARE(rig.controller->model()->count(), 0);
        QVERIFY(rig.controller->requestingList());
        rig.timeout();
        QVERIFY(!rig.controller->requestingList());
        QCOMPARE(rig.controller->timeoutMs(), 0);
    }

    // A LOG_ENTRY the vehicle sends twice is counted once: the list does
    // not end before the last entry, which comes after the copy.
    void repeatedEntries_data()
    {
        QTest::addColumn<int>("autopilot");
        QTest::addColumn<QList<uint16_t>>("repeated");   // the vehicle's ids
        QTest::newRow("first entry twice")  << 12 << QList<uint16_t>{ 0 };
        QTest::newRow("middle entry twice") << 12 << QList<uint16_t>{ 2 };
        QTest::newRow("two entries twice")  << 12 << QList<uint16_t>{ 1, 3 };
        QTest::newRow("ArduPilot, id 1 twice") << 3 << QList<uint16_t>{ 1 };
    }

    void repeatedEntries()
    {
        QFETCH(int, autopilot);
        QFETCH(QList<uint16_t>, repeated);
        Rig rig;
        QVERIFY(rig.start(55, static_cast<uint8_t>(autopilot)));
        const int first = autopilot == 3 ? 1 : 0;
        for (int i = 0; i < 5; i++) {
            rig.server->addLog(static_cast<uint16_t>(first + i), kTime + i, pattern(100 + i));
        }
        rig.server->repeatEntriesOnce(repeated);
        QVERIFY(rig.list(5));
        QCOMPARE(rig.server->entriesSent(), 5 + repeated.count());
        QCOMPARE(rig.entriesSeen, 5 + repeated.count());
        for (int i = 0; i < 5; i++) {
            QVERIFY2(rig.entry(i)->received(), qPrintable(QString::number(i)));
            QCOMPARE(rig.entry(i)->status(), QStringLiteral("Available"));
            QCOMPARE(rig.entry(i)->size(), uint32_t(100 + i));
            QCOMPARE(rig.entry(i)->time(), QDateTime::fromSecsSinceEpoch(kTime + i));
        }
        // Nothing was missing, so nothing was asked again.
        QCOMPARE(listRequests(rig.c.sim.get()), (QList<ListRequest>{ { 0, 49 } }));
    }

    // ArduPilot counts logs from 1: entries 0..2 for ids 1..3, size 0 leaves
    // an entry "Pending", three re-requests (carrying the vehicle's ids) and
    // the fourth time-out gives up with "Error"; data requests carry id + 1.
    void ardupilotIds()
    {
        QTemporaryDir folder;
        {
            Rig rig;
            QVERIFY(rig.start(43, 3));
            rig.server->addLog(1, kTime, pattern(100, 1));
            rig.server->addLog(2, kTime, pattern(0));
            rig.server->addLog(3, kTime, pattern(150, 3));
            rig.controller->refresh();
            QVERIFY(waitForLogList(rig.controller.get(), [&]() {
                return rig.controller->model()->count() == 3 && rig.entry(2)->received(); }));
            QCOMPARE(rig.controller->idOffset(), 1);
            QCOMPARE(rig.entry(1)->status(), QStringLiteral("Pending"));
            QVERIFY(rig.controller->requestingList());

            QTest::ignoreMessage(QtWarningMsg, "Too many errors retreiving log list. Giving up.");
            for (int i = 1; i <= 3; i++) {
                rig.timeout();
                QTRY_COMPARE(listRequests(rig.c.sim.get()).count(), 1 + i);
                QCOMPARE(listRequests(rig.c.sim.get()).last(), (ListRequest{ 2, 2 }));
                QVERIFY(rig.controller->requestingList());
            }
            rig.timeout();
            QVERIFY(!rig.controller->requestingList());
            QCOMPARE(rig.entry(1)->status(), QStringLiteral("Error"));
            QCOMPARE(rig.entry(0)->status(), QStringLiteral("Available"));

            rig.entry(2)->setSelected(true);
            QVERIFY(downloadOnly(rig.controller.get(), rig.c.sim.get(), folder.path(), { 3 }));
            QCOMPARE(rig.entry(2)->status(), QStringLiteral("Downloaded"));
            QCOMPARE(dataRequests(rig.c.sim.get()), (QList<DataRequest>{ { 3, 0, 150 } }));
            QCOMPARE(readFile(folder.filePath(QStringLiteral("log_2_%1.bin")
                .arg(QDateTime::fromSecsSinceEpoch(kTime).toString(QStringLiteral("yyyy-M-d-hh-mm-ss"))))), pattern(150, 3));
        }
    }

    // One controller that follows an ArduPilot vehicle and then a PX4-type
    // one: the id offset is decided per list, so the PX4 log 0 is asked as 0.
    void idOffsetPerVehicle()
    {
        QTemporaryDir folder;
        LogDownloadController controller;
        controller.setManualTimeouts(true);
        {
            Rig rig;
            QVERIFY(rig.start(44, 3));
            QTRY_VERIFY(controller.vehicle() == rig.c.vehicle.data());
            rig.server->addLog(1, kTime, pattern(20));
            controller.refresh();
            QVERIFY(waitForLogList(&controller, [&]() { return controller.model()->count() == 1 && !controller.requestingList(); }));
            QCOMPARE(controller.idOffset(), 1);
        }
        QTRY_VERIFY(!controller.vehicle());
        QCOMPARE(controller.model()->count(), 0);
        Rig px4;
        QVERIFY(px4.start(45, 12));
        QTRY_VERIFY(controller.vehicle() == px4.c.vehicle.data());
        px4.server->addLog(0, kTime, pattern(90, 9));
        controller.refresh();
        QVERIFY(waitForLogList(&controller, [&]() { return controller.model()->count() == 1 && !controller.requestingList(); }));
        QCOMPARE(controller.idOffset(), 0);
        controller.model()->get(0)->setSelected(true);
        QVERIFY(downloadOnly(&controller, px4.c.sim.get(), folder.path(), { 0 }));
        QCOMPARE(controller.model()->get(0)->status(), QStringLiteral("Downloaded"));
        QCOMPARE(dataRequests(px4.c.sim.get()), (QList<DataRequest>{ { 0, 0, 90 } }));
        QCOMPARE(readFile(folder.filePath(QStringLiteral("log_0_%1.ulg")
            .arg(QDateTime::fromSecsSinceEpoch(kTime).toString(QStringLiteral("yyyy-M-d-hh-mm-ss"))))), pattern(90, 9));
    }

    // Requests on the wire and the file written, by log size, lost bins and
    // what a round trip is worth in bins: the first request asks for the
    // whole log; once a range was sent (its last bin or a bin asked past it
    // arrived) the next one asks for the next gap, gaps closer than the
    // round trip together; a silent vehicle is asked again from the range's
    // first missing bin; nothing is asked once the file is whole.
    void downloadRequests_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QList<uint32_t>>("lost");        // offsets, each dropped once per mention
        QTest::addColumn<int>("roundTripBins");
        QTest::addColumn<int>("silentAfter");              // requests after which a time-out fires (0: none)
        QTest::addColumn<int>("bytesWhenSilent");          // bytes in the file when it fires
        QTest::addColumn<QList<uint32_t>>("expected");    // offset, count pairs

        QTest::newRow("100 bytes: one request") << 100 << QList<uint32_t>{} << 1 << 0 << 0 << QList<uint32_t>{ 0, 100 };
        QTest::newRow("46081 bytes: one request") << 46081 << QList<uint32_t>{} << 1 << 0 << 0 << QList<uint32_t>{ 0, 46081 };
        QTest::newRow("bin 2 lost: it and 2 bins past it") << 630 << QList<uint32_t>{ 180 } << 1 << 0 << 0
                                                           << QList<uint32_t>{ 0, 630, 180, 270 };
        QTest::newRow("bins 2 and 5 lost, round trip 1 bin: two ranges") << 630 << QList<uint32_t>{ 180, 450 } << 1 << 0 << 0
                                                                         << QList<uint32_t>{ 0, 630, 180, 270, 450, 180 };
        QTest::newRow("bins 2 and 5 lost, round trip 4 bins: one range") << 630 << QList<uint32_t>{ 180, 450 } << 4 << 0 << 0
                                                                         << QList<uint32_t>{ 0, 630, 180, 450 };
        QTest::newRow("bins 2 and 5 lost, round trip 2 bins: two ranges") << 630 << QList<uint32_t>{ 180, 450 } << 2 << 0 << 0
                                                                          << QList<uint32_t>{ 0, 630, 180, 270, 450, 180 };
        QTest::newRow("bin 2 lost twice: the bins past it end the range") << 630 << QList<uint32_t>{ 180, 180 } << 1 << 0 << 0
                                                                          << QList<uint32_t>{ 0, 630, 180, 270, 180, 270 };
        QTest::newRow("last bin lost: silence asks it") << 630 << QList<uint32_t>{ 540 } << 1 << 1 << 540
                                                        << QList<uint32_t>{ 0, 630, 540, 90 };
        QTest::newRow("bins 1 and 6 lost, silence: from the first gap") << 630 << QList<uint32_t>{ 90, 540 } << 8 << 1 << 450
                                                                        << QList<uint32_t>{ 0, 630, 90, 540 };
        QTest::newRow("600 bins, 3 gaps far apart") << 54000 << QList<uint32_t>{ 900, 27000, 53910 } << 16 << 1 << 53730
                                                    << QList<uint32_t>{ 0, 54000, 900, 270, 27000, 270, 53910, 90 };
    }

    void downloadRequests()
    {
        QFETCH(int, size);
        QFETCH(QList<uint32_t>, lost);
        QFETCH(int, roundTripBins);
        QFETCH(int, silentAfter);
        QFETCH(int, bytesWhenSilent);
        QFETCH(QList<uint32_t>, expected);

        Rig rig;
        QVERIFY(rig.start(46, 12));
        const QByteArray log = pattern(size);
        rig.server->addLog(0, 0, log);
        QVERIFY(rig.list(1));
        rig.server->dropDataOnce(lost);
        rig.controller->setRoundTripBins(static_cast<uint32_t>(roundTripBins));
        rig.entry(0)->setSelected(true);
        rig.controller->download(rig.folder.path());
        QVERIFY(rig.controller->downloadingLogs());
        QVERIFY(!rig.c.vehicle->vehicleLinkManager()->communicationLostEnabled());
        QCOMPARE(rig.controller->timeoutMs(), 500);

        QList<DataRequest> wanted;
        for (int i = 0; i + 1 < expected.count(); i += 2) {
            wanted.append({ 0, expected.at(i), expected.at(i + 1) });
        }
        // Waits end as soon as the requests leave the expected ones.
        SimulatedVehicle* sim = rig.c.sim.get();
        const auto onTrack = [&]() {
            const QList<DataRequest> sent = dataRequests(sim);
            return sent.count() <= wanted.count() && sent == wanted.mid(0, sent.count());
        };
        if (silentAfter > 0) {
            QVERIFY(QTest::qWaitFor([&]() {
                return !onTrack() || rig.controller->downloadedBytes() == uint32_t(bytesWhenSilent); }, kVntWaitMs));
            QVERIFY(onTrack());
            QCOMPARE(dataRequests(sim).count(), silentAfter);
            rig.timeout();
        }
        QVERIFY(QTest::qWaitFor([&]() { return !onTrack() || !rig.controller->downloadingLogs(); }, kVntWaitMs));
        QCOMPARE(dataRequests(sim), wanted);
        QCOMPARE(rig.entry(0)->status(), QStringLiteral("Downloaded"));
        QVERIFY(rig.c.vehicle->vehicleLinkManager()->communicationLostEnabled());
        QCOMPARE(rig.controller->timeoutMs(), 0);
        QCOMPARE(rig.files(), QStringList{ QStringLiteral("log_0_UnknownDate.ulg") });
        QCOMPARE(readFile(rig.path(rig.files().first())), log);
    }

    // A vehicle that answers as ArduPilot does over a radio (a request takes
    // effect a round trip of 50 ms later and replaces the range being sent;
    // 2000 packets a second) and loses every tenth LOG_DATA: the station
    // never cuts a range short, asks a handful of ranges, the first of them
    // the whole log, stops once the file is whole, and the file is the log.
    void lossyRadio()
    {
        Rig rig;
        QVERIFY(rig.start(53, 12));
        const QByteArray log = pattern(90 * 400 - 17);
        rig.server->addLog(0, 0, log);
        QVERIFY(rig.list(1));
        rig.controller->setManualTimeouts(false);
        rig.server->setStreaming(2000, 50);
        rig.server->setDropEvery(10);
        rig.entry(0)->setSelected(true);
        rig.controller->download(rig.folder.path());
        SimulatedLogServer* server = rig.server;
        SimulatedVehicle* sim = rig.c.sim.get();
        QVERIFY(QTest::qWaitFor([&]() {
            return server->rangesCut() > 0 || !asksOnly(sim, 0, { 0 }) || !rig.controller->downloadingLogs(); }, kVntWaitMs));
        QVERIFY(asksOnly(sim, 0, { 0 }));
        QCOMPARE(server->rangesCut(), 0);
        QCOMPARE(rig.entry(0)->status(), QStringLiteral("Downloaded"));
        QCOMPARE(readFile(rig.path(QStringLiteral("log_0_UnknownDate.ulg"))), log);

        const QList<DataRequest> sent = dataRequests(rig.c.sim.get());
        QCOMPARE(sent.first(), (DataRequest{ 0, 0, uint32_t(log.size()) }));
        // Every tenth packet lost: bins 9, 19 ... 399 of the first pass (the
        // last one too, so the range ends by silence). A round trip is worth
        // about 100 bins here, so the 40 gaps 10 bins apart are one range;
        // its losses fall on bins that are here already.
        QStringList asked;
        for (const DataRequest& request : sent) {
            asked << QStringLiteral("%1+%2").arg(request.ofs).arg(request.count);
        }
        QCOMPARE(asked, (QStringList{ QStringLiteral("0+%1").arg(log.size()), QStringLiteral("810+%1").arg(log.size() - 810) }));
        for (const DataRequest& request : sent) {
            QVERIFY(request.ofs % 90 == 0);
            QVERIFY(request.ofs + request.count <= uint32_t(log.size()));
        }
        // Nothing is asked once the file is whole.
        QTest::qWait(300);
        QCOMPARE(dataRequests(rig.c.sim.get()).count(), sent.count());
        QCOMPARE(server->rangesCut(), 0);
    }

    // Packets a download must not take: each leaves the file as it was.
    // A packet past the size marks the entry "Error" and the download goes on;
    // one at exactly the size would have appended 90 bytes.
    void badPackets()
    {
        Rig rig;
        QVERIFY(rig.start(47, 12));
        const int size = 46080 + 180;
        rig.server->addLog(0, 0, pattern(size));
        QVERIFY(rig.list(1));
        rig.server->setDataSilent(true);
        rig.entry(0)->setSelected(true);
        rig.controller->download(rig.folder.path());
        QTRY_COMPARE(dataRequests(rig.c.sim.get()).count(), 1);
        QCOMPARE(dataRequests(rig.c.sim.get()).first().id, uint16_t(0));
        const QString file = rig.path(QStringLiteral("log_0_UnknownDate.ulg"));
        QVERIFY(QFileInfo::exists(file));

        const QByteArray junk(90, 'x');
        struct Case { uint16_t id; uint32_t ofs; const char* line; };
        const Case cases[] = {
            { 0, 45,            "Ignored misaligned incoming packet @ 45" },
            { 1, 0,             "Received log data for wrong log" },
            { 0, uint32_t(size) + 90, "Received log offset greater than expected" },
        };
        for (const Case& c : cases) {
            rig.server->sendData(c.id, c.ofs, 90, junk);
            QVERIFY2(VntTestApp::waitForConsoleLine(QString::fromLatin1(c.line)), c.line);
        }
        QCOMPARE(rig.entry(0)->status(), QStringLiteral("Error"));
        QVERIFY(rig.controller->downloadingLogs());
        QCOMPARE(QFileInfo(file).size(), qint64(0));
        QCOMPARE(rig.controller->downloadedBytes(), 0u);

    }

    // A packet at exactly the size of the log would have appended 90 bytes.
    void packetAtTheEnd()
    {
        const QByteArray junk(90, 'x');
        Rig small;
        QVERIFY(small.start(48, 12));
        small.server->addLog(0, 0, pattern(180));
        QVERIFY(small.list(1));
        small.server->setDataSilent(true);
        small.entry(0)->setSelected(true);
        small.controller->download(small.folder.path());
        QTRY_COMPARE(dataRequests(small.c.sim.get()).count(), 1);
        QCOMPARE(dataRequests(small.c.sim.get()).first().id, uint16_t(0));
        small.server->sendData(0, 180, 90, junk);
        QVERIFY(VntTestApp::waitForConsoleLine(QStringLiteral("Ignored log data past the end of the log @ 180")));
        small.server->sendData(0, 90, 90, pattern(180).mid(90));
        QTRY_COMPARE(small.controller->downloadedBytes(), 90u);
        QVERIFY(QFileInfo(small.path(QStringLiteral("log_0_UnknownDate.ulg"))).size() <= 180);
    }

    // File names: date part, extension by autopilot and SYS_LOGGER, "_n"
    // before the extension when the name is taken.
    void fileNames_data()
    {
        QTest::addColumn<int>("autopilot");
        QTest::addColumn<int>("sysLogger");   // -1: no such parameter
        QTest::addColumn<QString>("extension");
        QTest::newRow("PX4, SYS_LOGGER 0") << 12 << 0 << ".px4log";
        QTest::newRow("PX4, SYS_LOGGER 1") << 12 << 1 << ".ulg";
        QTest::newRow("PX4, no SYS_LOGGER") << 12 << -1 << ".ulg";
        QTest::newRow("ArduPilot") << 3 << 1 << ".bin";
    }

    void fileNames()
    {
        QFETCH(int, autopilot);
        QFETCH(int, sysLogger);
        QFETCH(QString, extension);

        Rig rig;
        QVERIFY(rig.start(49, static_cast<uint8_t>(autopilot), [sysLogger](SimulatedParameterServer* server) {
            server->setInt(QStringLiteral("SYS_AUTOSTART"), 6, 4001);
            if (sysLogger >= 0) {
                server->setInt(QStringLiteral("SYS_LOGGER"), 6, sysLogger);
            }
        }));
        const int first = autopilot == 3 ? 1 : 0;
        const uint32_t may6 = static_cast<uint32_t>(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::LocalTime).toSecsSinceEpoch());
        for (int i = 0; i < 4; i++) {
            rig.server->addLog(static_cast<uint16_t>(first + i), i == 3 ? 3600 : may6, pattern(10));
        }
        QVERIFY(rig.list(4));
        // Log 3 twice into the same folder, then log 3 dated 1970.
        const QString base = QStringLiteral("log_2_2024-5-6-07-08-09");
        for (int round = 0; round < 3; round++) {
            rig.entry(2)->setSelected(true);
            if (round == 2) {
                rig.entry(3)->setSelected(true);
            }
            QList<uint16_t> ids{ uint16_t(first + 2) };
            if (round == 2) {
                ids.append(uint16_t(first + 3));
            }
            QVERIFY(downloadOnly(rig.controller.get(), rig.c.sim.get(), rig.folder.path(), ids));
        }
        const QStringList expected{ base + QStringLiteral("_1") + extension, base + QStringLiteral("_2") + extension,
                                    base + extension, QStringLiteral("log_3_UnknownDate") + extension };
        QStringList files = rig.files();
        QStringList wanted = expected;
        files.sort();
        wanted.sort();
        QCOMPARE(files, wanted);
    }

    // The rate display at most every 17 ms: "<written> (<rate>/s)" with the
    // rate smoothed 0.95 old, 0.05 new.
    void rateDisplay()
    {
        Rig rig;
        qint64 now = 1000;
        QVERIFY(rig.start(50, 12));
        rig.controller->setClock([&now]() { return now; });
        rig.server->addLog(0, 0, pattern(900));
        QVERIFY(rig.list(1));
        rig.server->setDataSilent(true);
        rig.entry(0)->setSelected(true);
        rig.controller->download(rig.folder.path());
        QCOMPARE(rig.entry(0)->status(), QStringLiteral("Waiting"));
        QTRY_COMPARE(dataRequests(rig.c.sim.get()).count(), 1);
        QCOMPARE(dataRequests(rig.c.sim.get()).first(), (DataRequest{ 0, 0, 900 }));
        const QByteArray log = pattern(900);

        now += 10;
        rig.server->sendData(0, 0, 90, log.mid(0, 90));
        QTRY_COMPARE(rig.controller->downloadedBytes(), 90u);
        QCOMPARE(rig.entry(0)->status(), QStringLiteral("Waiting"));   // 10 ms: too soon
        now += 10;
        rig.server->sendData(0, 90, 90, log.mid(90, 90));
        QTRY_COMPARE(rig.controller->downloadedBytes(), 180u);
        // 180 bytes in 20 ms: 9000 B/s, of which 5 % shown.
        QCOMPARE(rig.entry(0)->status(), QStringLiteral("180 (450/s)"));
        now += 17;
        rig.server->sendData(0, 180, 90, log.mid(180, 90));
        QTRY_COMPARE(rig.controller->downloadedBytes(), 270u);
        // 90 bytes in 17 ms: 5294 B/s; 450 × 0.95 + 264.7 = 692.
        QCOMPARE(rig.entry(0)->status(), QStringLiteral("270 (692/s)"));
    }

    // Cancel deletes the partial file and marks the current and the waiting
    // entries "Canceled"; a claimed size the disk cannot hold is "Error"
    // without a file.
    void cancelAndFullDisk()
    {
        Rig rig;
        QVERIFY(rig.start(51, 12));
        rig.server->addLog(0, 0, pattern(500));
        rig.server->addLog(1, 0, pattern(500));
        rig.server->addLog(2, 0, pattern(500));
        rig.server->setClaimedSize(2, 0xFFFFFFFFu);
        QVERIFY(rig.list(3));
        QCOMPARE(rig.entry(2)->size(), 0xFFFFFFFFu);

        rig.server->setDataSilent(true);
        rig.entry(0)->setSelected(true);
        rig.entry(1)->setSelected(true);
        QSignalSpy selection(rig.controller.get(), &LogDownloadController::selectionChanged);
        rig.controller->download(rig.folder.path());
        QCOMPARE(rig.entry(1)->status(), QStringLiteral("Waiting"));
        QCOMPARE(rig.files().count(), 1);
        rig.controller->cancel();
        QVERIFY(!rig.controller->downloadingLogs());
        QCOMPARE(rig.entry(0)->status(), QStringLiteral("Canceled"));
        QCOMPARE(rig.entry(1)->status(), QStringLiteral("Canceled"));
        QVERIFY(!rig.entry(1)->selected());
        QCOMPARE(selection.count(), 2);   // one taken for download, then the cleared selection
        QCOMPARE(rig.files(), QStringList());
        QCOMPARE(rig.controller->timeoutMs(), 0);

        rig.controller->setFreeSpaceProbe([](const QString&) { return qint64(1) << 30; });
        rig.entry(2)->setSelected(true);
        rig.entry(0)->setSelected(true);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Not enough disk space for log file:"));
        const int from = dataRequests(rig.c.sim.get()).count();
        rig.controller->download(rig.folder.path());
        // Log 0 first (list order), then 2 fails and ends the download.
        rig.server->setDataSilent(false);
        rig.timeout();
        QVERIFY(downloadEnds(rig.controller.get(), rig.c.sim.get(), from, { 0 }));
        QCOMPARE(rig.entry(0)->status(), QStringLiteral("Downloaded"));
        QCOMPARE(rig.entry(2)->status(), QStringLiteral("Error"));
        QCOMPARE(rig.files(), QStringList{ QStringLiteral("log_0_UnknownDate.ulg") });

        // download("") without a save folder only stops a list request.
        rig.controller->refresh();
        QVERIFY(rig.controller->requestingList());
        rig.controller->download(QString());
        QVERIFY(!rig.controller->requestingList());
    }

    // A list of 65535 logs, delivered in one go as a fast link does: the
    // entries are counted as they arrive instead of searched for the first
    // missing one on every message (which took 31 s here). Then a log that
    // claims 4 GiB: the file holds what arrived, nothing is reserved.
    void longListAndHugeLog()
    {
        Rig rig;
        QVERIFY(rig.start(54, 12));
        rig.server->setListSilent(true);
        rig.controller->refresh();
        UAS* uas = rig.c.vehicle->uas();
        constexpr int kLogs = 65535;
        QElapsedTimer timer;
        timer.start();
        for (int id = 0; id < kLogs; id++) {
            emit uas->logEntry(uas, kTime, id == 7 ? 0xFFFFFFFFu : 1000u, uint16_t(id), kLogs, kLogs - 1);
        }
        const qint64 ms = timer.elapsed();
        // The rows are made in slices after the entries were taken.
        QVERIFY(waitForLogList(rig.controller.get(), [&]() { return rig.controller->rowsToBuild() == 0; }));
        QVERIFY(!rig.controller->requestingList());
        QCOMPARE(rig.controller->model()->count(), kLogs);
        for (int i = 0; i < kLogs; i++) {
            VntLogEntry* entry = rig.entry(i);
            QCOMPARE(entry->id(), uint32_t(i));
            QCOMPARE(entry->status(), QStringLiteral("Available"));
            QCOMPARE(entry->size(), i == 7 ? 0xFFFFFFFFu : 1000u);
        }
        // Linear work is some tens of milliseconds; the bound is wide for a
        // loaded machine, and ten times wider under AddressSanitizer (every
        // allocation several times dearer), still far below the searching
        // work's time there.
        QVERIFY2(ms < kListBoundMs, qPrintable(QStringLiteral("%1 ms for the list").arg(ms)));

        rig.controller->setFreeSpaceProbe([](const QString&) { return qint64(1) << 40; });
        rig.server->addLog(7, kTime, pattern(1000));
        rig.server->setDataSilent(true);
        rig.entry(7)->setSelected(true);
        rig.controller->download(rig.folder.path());
        QTRY_COMPARE(dataRequests(rig.c.sim.get()).count(), 1);
        QCOMPARE(dataRequests(rig.c.sim.get()).first(), (DataRequest{ 7, 0, 0xFFFFFFFFu }));
        const QString file = rig.path(rig.files().value(0));
        QCOMPARE(QFileInfo(file).size(), qint64(0));
        rig.server->sendData(7, 0, 90, pattern(1000).left(90));
        QTRY_COMPARE(rig.controller->downloadedBytes(), 90u);
        QVERIFY(QFileInfo(file).size() <= 90);   // what arrived (maybe still buffered), nothing reserved
        rig.controller->cancel();
        QCOMPARE(rig.files(), QStringList());
    }

    // Erase All sends LOG_ERASE to the vehicle and lists again: empty.
    void eraseAll()
    {
        Rig rig;
        QVERIFY(rig.start(52, 12));
        rig.server->addLog(0, 0, pattern(10));
        rig.server->addLog(1, 0, pattern(10));
        QVERIFY(rig.list(2));
        rig.controller->eraseAll();
        QTRY_COMPARE(rig.server->eraseRequests(), 1);
        QTRY_VERIFY(!rig.controller->requestingList());
        QCOMPARE(rig.controller->model()->count(), 0);
        QCOMPARE(listRequests(rig.c.sim.get()).count(), 2);
    }

    // Without a vehicle nothing is sent and refresh only clears the list.
    void withoutVehicle()
    {
        LogDownloadController controller;
        QVERIFY(!controller.vehicle());
        controller.refresh();
        controller.eraseAll();
        QVERIFY(!controller.requestingList());
        QCOMPARE(controller.model()->count(), 0);
    }
};

VNT_TEST_APP_MAIN(LogDownloadTest)

#include "LogDownloadTest.moc"
