// Onboard log streaming and upload: the stream writer's packet rules (gaps,
// wrap, repeats, split messages, the header) on a file; the manager against
// the simulated vehicle (2510 and 2511 on the wire, acknowledged or denied,
// arming, a ULog with gaps written and listed); the upload form, answers and
// file marking against a loopback flight-log service.
#include "../Vehicle/VehicleTestFixture.h"

#include "AppSettings.h"
#include "LoopbackUploadPeer.h"
#include "MAVLinkLogFiles.h"
#include "MAVLinkLogManager.h"
#include "MAVLinkLogProcessor.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "SimulatedLogServer.h"
#include "VntTestApp.h"

#include "mavlink_msg_command_long.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkProxyFactory>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// One ULog message: 16-bit little-endian payload size, type, payload.
QByteArray ulogMessage(char type, int payload, int seed)
{
    // Three bytes of frame come before the payload, so a message with payload 10 takes 13 bytes in
    // all. The split rows in streamPackets_data count on this sum.
    QByteArray message(3 + payload, '\0');
    // Low byte first: a payload of 300 gives 0x2C here and 0x01 in the next byte.
    message[0] = static_cast<char>(payload & 0xFF);
    message[1] = static_cast<char>(payload >> 8);
    message[2] = type;
    for (int i = 0; i < payload; i++) {
        // The payload counts up from the seed, so a byte that is lost, doubled or shifted shows up
        // in a whole-file comparison, and two messages with different seeds can be told apart.
        message[3 + i] = static_cast<char>(seed + i);
    }
    return message;
}

// Sixteen bytes: eight fixed ones and eight equal filler bytes. The row with the short header cuts
// this to 10, and streamFromVehicle uses the 16 as an offset, so the length must not change on its
// own.
QByteArray ulogHeader()
{
    QByteArray header("ULog\x01\x12\x35\x01", 8);
    header.append(QByteArray(8, '\x07'));
    return header;
}

// The message the writer is expected to put in the file where packets were lost: payload size 2,
// type 'O', then the duration in milliseconds, low byte first. For 250 ms the bytes after the 'O'
// are 0xFA and 0x00.
QByteArray dropout(int ms)
{
    // The length is given because the second byte is zero; without it the array would end after
    // the first byte.
    QByteArray bytes("\x02\x00O", 3);
    bytes.append(static_cast<char>(ms & 0xFF));
    bytes.append(static_cast<char>(ms >> 8));
    return bytes;
}

// A file that cannot be opened reads as empty, the same as an existing file of no bytes.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces what the file held before. An empty array still creates the file and returns true,
// which is how the tests make ".uploaded" companions. The file is closed when the function
// returns, so a manager created afterwards sees the full size.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// One row entry for the stream writer. The field first is the offset in data at which the first
// new message begins; bytes before it belong to a message begun in an earlier packet, and 255
// means that no message begins in this packet. Both numbers are plain ints so that rows can hold
// sums, and are narrowed to 16 and 8 bits only when passed on.
struct Packet {
    int        sequence;
    int        first;
    QByteArray data;
};

// Loopback addresses go direct; everything else to a closed local port.
class LoopbackDirectProxyFactory : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        if (query.queryType() == QNetworkProxyQuery::UrlRequest && query.peerHostName() != QLatin1String("127.0.0.1")) {
            return { QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 9) };
        }
        return { QNetworkProxy(QNetworkProxy::NoProxy) };
    }
};

} // namespace

// Needed for the test table, which stores each column in a QVariant. It stands outside the unnamed
// namespace because the macro specialises a Qt template at global scope.
Q_DECLARE_METATYPE(QList<Packet>)

class MAVLinkLogManagerTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir _savePath;

    // A manager of its own on a fresh log folder (the save path's "Logs").
    std::unique_ptr<MAVLinkLogManager> _manager(const QString& savePath)
    {
        VntToolbox* toolbox = vntApp()->toolbox();
        // Set before the manager is created, because its log folder and first listing come from
        // this path. The setting belongs to the application, so a later call with another path
        // changes it for everyone.
        toolbox->settingsManager()->appSettings()->savePath()->setRawValue(savePath);
        auto manager = std::make_unique<MAVLinkLogManager>(vntApp(), toolbox);
        manager->setToolbox(toolbox);
        return manager;
    }

    // Entries are reached by position, so deleting one moves those after it: once d is gone from
    // a, b, c, d, e, the index of e changes from 4 to 3.
    static MAVLinkLogFiles* _file(MAVLinkLogManager* manager, int i)
    {
        return manager->logFiles()->value<MAVLinkLogFiles*>(i);
    }

    // Names come without the ".ulg" suffix and in list order, so comparing the result checks the
    // order and the count as well as the names.
    static QStringList _names(MAVLinkLogManager* manager)
    {
        QStringList names;
        for (int i = 0; i < manager->logFiles()->count(); i++) {
            names.append(_file(manager, i)->name());
        }
        return names;
    }

    // Collects from everything the simulated vehicle has received since it connected, not since
    // the last call. Expected counts therefore add up through a test: the second stop is checked
    // as two 2511 commands, not one.
    static QList<mavlink_command_long_t> _commands(SimulatedVehicle* sim, int command)
    {
        QList<mavlink_command_long_t> found;
        for (const mavlink_message_t& message : sim->receivedMessages(MAVLINK_MSG_ID_COMMAND_LONG)) {
            mavlink_command_long_t decoded;
            mavlink_msg_command_long_decode(&message, &decoded);
            if (decoded.command == command) {
                found.append(decoded);
            }
        }
        return found;
    }

private slots:
    void initTestCase()
    {
        // Registered at run time so that signals carrying a message can also be delivered through
        // queued connections.
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        VntTestApp::captureConsole();
        QVERIFY(_savePath.isValid());
        StationFixture::keepDownloadsOnLoopback();
        // Qt takes ownership of the factory, so nothing here deletes it. It applies to the whole
        // application, which keeps a test that uses an outside host name from reaching the
        // network.
        QNetworkProxyFactory::setApplicationProxyFactory(new LoopbackDirectProxyFactory);
    }

    void cleanupTestCase()
    {
        VntTestApp::releaseConsole();
    }

    // Runs before each test function and each data row. Removing the whole group makes every one
    // start from the defaults; otherwise the address, upload URL and switches stored by one test
    // would steer the next.
    void init()
    {
        QSettings().remove(QLatin1String(MAVLinkLogManager::settingsGroup));
    }

    // The settings group: defaults, and every setter writes its key back.
    void settings()
    {
        QTemporaryDir save;
        auto manager = _manager(save.path());
        QCOMPARE(manager->emailAddress(), QString());
        QCOMPARE(manager->description(), QStringLiteral("Vantora Session"));
        QCOMPARE(manager->uploadURL(), QStringLiteral("https://logs.px4.io/upload"));
        QCOMPARE(manager->videoURL(), QString());
        QCOMPARE(manager->enableAutoUpload(), true);
        QCOMPARE(manager->enableAutoStart(), false);
        QCOMPARE(manager->deleteAfterUpload(), false);
        QCOMPARE(manager->publicLog(), true);
        QCOMPARE(manager->windSpeed(), -1);
        QCOMPARE(manager->rating(), QStringLiteral("notset"));
        QCOMPARE(manager->logPath(), QDir(save.path()).filePath(QStringLiteral("Logs")));
        // The temporary folder starts out empty, so this subfolder was created by the manager.
        QVERIFY(QDir(manager->logPath()).exists());

        manager->setEmailAddress(QStringLiteral("pilot@example.com"));
        manager->setDescription(QStringLiteral("Field 3"));
        // An empty URL falls back to the default instead of being stored, which is why "LogURL" is
        // expected to hold the default below.
        manager->setUploadURL(QString());
        manager->setVideoURL(QStringLiteral("https://video.example/1"));
        manager->setEnableAutoUpload(false);
        manager->setEnableAutoStart(true);
        manager->setDeleteAfterUpload(true);
        manager->setPublicLog(false);
        manager->setWindSpeed(5);
        manager->setRating(QStringLiteral("good"));
        manager->setFeedback(QStringLiteral("fine"));
        QSettings settings;
        settings.beginGroup(QStringLiteral("MAVLinkLogGroup"));
        const QList<QPair<QString, QVariant>> stored{
            { "Email", "pilot@example.com" }, { "Description", "Field 3" }, { "LogURL", "https://logs.px4.io/upload" },
            { "VideoURL", "https://video.example/1" }, { "EnableAutoUpload", false }, { "EnableAutoStart", true },
            { "EnableDelete", true }, { "PublicLog", false }, { "WindSpeed", 5 }, { "RateKey", "good" } };
        for (const auto& key : stored) {
            // Compared as text because some QSettings backends hand a stored bool or number back
            // as a string; false and "false" both become "false".
            QCOMPARE(settings.value(key.first).toString(), key.second.toString());
        }
        // Feedback is meant for one upload only and is not kept between sessions.
        QVERIFY(!settings.contains(QStringLiteral("Feedback")));
        // A second manager on the same settings group must pick up what the first one stored,
        // without any setter being called on it.
        auto again = _manager(save.path());
        QCOMPARE(again->windSpeed(), 5);
        QCOMPARE(again->enableAutoStart(), true);
    }

    // Names of streamed files, and the folder's files listed by name with
    // their uploaded mark.
    void fileNamesAndListing()
    {
        const QDateTime time(QDate(2024, 5, 6), QTime(7, 8, 9, 123), Qt::LocalTime);
        // The vehicle id is padded to three digits and the time goes down to milliseconds, so two
        // streams started within the same second still get different names.
        QCOMPARE(MAVLinkLogProcessor::logFileName(QStringLiteral("/logs"), 1, time),
                 QStringLiteral("/logs/001-2024-05-06-07-08-09-123.ulg"));

        QTemporaryDir save;
        QVERIFY(QDir(save.path()).mkpath(QStringLiteral("Logs")));
        const QString logs = QDir(save.path()).filePath(QStringLiteral("Logs"));
        // The files are created out of alphabetical order, so the sorted result below cannot come
        // from the order of creation. c has a companion and must be listed as uploaded; d.bin has
        // another suffix and must not be listed.
        QVERIFY(writeFile(logs + QStringLiteral("/b.ulg"), "12345"));
        QVERIFY(writeFile(logs + QStringLiteral("/a.ulg"), "1"));
        QVERIFY(writeFile(logs + QStringLiteral("/c.ulg"), ""));
        QVERIFY(writeFile(logs + QStringLiteral("/c.uploaded"), ""));
        QVERIFY(writeFile(logs + QStringLiteral("/d.bin"), "x"));
        auto manager = _manager(save.path());
        QCOMPARE(_names(manager.get()), (QStringList{ "a", "b", "c" }));
        QCOMPARE(_file(manager.get(), 1)->size(), 5u);
        QVERIFY(!_file(manager.get(), 1)->uploaded());
        QVERIFY(_file(manager.get(), 2)->uploaded());

        // Deleting the selected ones takes the companion file too.
        QSignalSpy selected(manager.get(), &MAVLinkLogManager::selectedCountChanged);
        _file(manager.get(), 0)->setSelected(true);
        _file(manager.get(), 2)->setSelected(true);
        // Each change of one entry's selection reaches the manager's own signal once.
        QCOMPARE(selected.count(), 2);
        manager->deleteLog();
        QCOMPARE(_names(manager.get()), QStringList{ "b" });
        QCOMPARE(QDir(logs).entryList(QDir::Files, QDir::Name), (QStringList{ "b.ulg", "d.bin" }));
    }

    // The stream writer's rules, packet by packet, against the bytes written.
    void streamPackets_data()
    {
        QTest::addColumn<QList<Packet>>("packets");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<bool>("ok");

        const QByteArray H = ulogHeader();
        const QByteArray A = ulogMessage('I', 10, 1);
        // B takes 23 bytes (3 + 20). After its first 5 bytes, 18 remain, and that is the offset
        // given in the rows where B is split.
        const QByteArray B = ulogMessage('D', 20, 2);
        const QByteArray C = ulogMessage('L', 5, 3);

        QTest::newRow("in order") << QList<Packet>{ { 10, 0, H + A }, { 11, 0, B }, { 12, 0, C } } << H + A + B + C << true;
        // From 11 to 13 one packet is lost, and each lost packet counts as 10 ms. The dropout goes
        // before the first message written after the gap.
        QTest::newRow("10, 11, 13: 10 ms before 13") << QList<Packet>{ { 10, 0, H + A }, { 11, 0, B }, { 13, 0, C } }
                                                      << H + A + B + dropout(10) + C << true;
        // 51 - 10 - 1 = 40 packets are lost, which would make 400 ms, but one dropout is capped at
        // 250. The next row loses 24 and stays just under the cap with 240.
        QTest::newRow("gap of 40: 250 ms") << QList<Packet>{ { 10, 0, H + A }, { 51, 0, B } } << H + A + dropout(250) + B << true;
        QTest::newRow("gap of 24: 240 ms") << QList<Packet>{ { 10, 0, H + A }, { 35, 0, B } } << H + A + dropout(240) + B << true;
        // Sequence numbers are 16 bits wide and the distance is taken modulo 65536, so 0 comes
        // directly after 65535. In the next row the distance from 65534 to 1 is 3, which means two
        // lost packets.
        QTest::newRow("65535 then 0: no loss") << QList<Packet>{ { 65535, 0, H + A }, { 0, 0, B } } << H + A + B << true;
        QTest::newRow("65534 then 1: 2 lost") << QList<Packet>{ { 65534, 0, H + A }, { 1, 0, B } } << H + A + dropout(20) + B << true;
        QTest::newRow("repeat ignored") << QList<Packet>{ { 10, 0, H + A }, { 10, 0, B }, { 11, 0, C } } << H + A + C << true;
        // From 10 to 20 nine packets are lost, giving 90 ms. Packet 15 then comes after its gap
        // has already been marked, and writing it would put its messages out of order.
        QTest::newRow("late ignored") << QList<Packet>{ { 10, 0, H + A }, { 20, 0, B }, { 15, 0, C } }
                                      << H + A + dropout(90) + B << true;
        // At a distance of exactly 32768 a packet could be ahead or behind; it counts as behind.
        // Packet 40001 then follows without a dropout, which shows that the ignored packet did not
        // move the expected sequence.
        QTest::newRow("32768 behind ignored") << QList<Packet>{ { 40000, 0, H + A }, { 40000 - 32768, 0, B }, { 40001, 0, C } }
                                              << H + A + C << true;
        // 32779 is 32769 ahead of 10, more than half the number range, so it is taken as an old
        // packet. Packet 11 must still count as the direct successor of 10.
        QTest::newRow("more than 32768 ahead ignored") << QList<Packet>{ { 10, 0, H + A }, { 10 + 32769, 0, B }, { 11, 0, C } }
                                                       << H + A + C << true;
        QTest::newRow("split message") << QList<Packet>{ { 10, 0, H + A + B.left(5) }, { 11, 18, B.mid(5) + C } }
                                       << H + A + B + C << true;
        // B arrives as 5 + 10 + 8 = 23 bytes. The middle packet has offset 255, since no message
        // begins in it, yet its bytes must be kept because nothing was lost before it.
        QTest::newRow("split over three packets")
            << QList<Packet>{ { 10, 0, H + A + B.left(5) }, { 11, 255, B.mid(5, 10) }, { 12, 8, B.mid(15) + C } }
            << H + A + B + C << true;
        // With packet 11 lost, the 5 bytes held of B can no longer be completed. They are thrown
        // away, the first 18 bytes of packet 12 are skipped, and writing resumes at C behind the
        // dropout.
        QTest::newRow("loss tears a message: rest from first_message")
            << QList<Packet>{ { 10, 0, H + A + B.left(5) }, { 12, 18, B.mid(5) + C } } << H + A + dropout(10) + C << true;
        // Packet 12 gives no place to resume, so its bytes are dropped. It still counts as
        // received: the dropout covers packet 11 alone, and 13 follows 12 without a further loss.
        QTest::newRow("loss, no message starts: packet dropped")
            << QList<Packet>{ { 10, 0, H + A }, { 12, 255, B.mid(3, 10) }, { 13, 0, C } } << H + A + dropout(10) + C << true;
        // Packet 11 completes B, but no later message start follows to show it. B must be in the
        // file once the stream is closed.
        QTest::newRow("held-back last message written at the end")
            << QList<Packet>{ { 10, 0, H + A + B.left(5) }, { 11, 255, B.mid(5) } } << H + A + B << true;
        // Only 5 of the 23 bytes of B arrived. Writing them would leave the file ending in a
        // broken message, so it ends after A.
        QTest::newRow("torn last message not written at the end")
            << QList<Packet>{ { 10, 0, H + A + B.left(5) } } << H + A << true;
        // Ten bytes are fewer than the 16 of the header, so the packet is refused and the file
        // stays empty.
        QTest::newRow("short header ends the stream") << QList<Packet>{ { 10, 0, H.left(10) } } << QByteArray() << false;
    }

    void streamPackets()
    {
        QFETCH(QList<Packet>, packets);
        QFETCH(QByteArray, expected);
        QFETCH(bool, ok);

        QTemporaryDir folder;
        MAVLinkLogProcessor processor;
        QVERIFY(processor.create(nullptr, folder.path(), 7));
        // The test owns the record from here on. Declared after the processor, it is destroyed
        // before it, so the processor must not use it when it is destroyed itself.
        std::unique_ptr<MAVLinkLogFiles> record(processor.record());
        QVERIFY(record->writing());
        bool result = true;
        if (!ok) {
            // Must be announced before the packets are fed in. It also makes the row fail if the
            // warning never comes.
            QTest::ignoreMessage(QtWarningMsg, "Corrupt log header. Canceling log download.");
        }
        for (const Packet& packet : packets) {
            // The casts cut the numbers to their width on the wire. Only the answer to the last
            // packet is kept, so a row that expects a refusal must have the refused packet last.
            result = processor.processStreamData(static_cast<uint16_t>(packet.sequence), static_cast<uint8_t>(packet.first), packet.data);
        }
        QCOMPARE(result, ok);
        // Closing comes before the file is read, because a complete last message may still be held
        // back until then.
        processor.close();
        QCOMPARE(readFile(processor.fileName()), expected);
        // The recorded size counts the inserted dropouts too, not just the bytes received.
        QCOMPARE(record->size(), static_cast<uint32_t>(expected.size()));
    }

    // Against the simulated vehicle: start sends 2510 and opens a listed
    // file, the vehicle's stream (with a lost packet) is written, stop sends
    // 2511; acked packets are acknowledged; arming starts and disarming stops
    // only with enableAutoStart; a denied start deletes the file and refuses
    // further starts.
    void streamFromVehicle()
    {
        QTemporaryDir save;
        auto manager = _manager(save.path());
        ConnectedVehicle c;
        SimulatedLogServer* server = nullptr;
        QVERIFY(c.connect(61, [&server](SimulatedVehicle* sim) {
            server = new SimulatedLogServer(sim);
            sim->setCommandAnswer(MAVLinkLogManager::cmdLoggingStart, SimulatedVehicle::CommandAnswer::Accept);
            sim->setCommandAnswer(MAVLinkLogManager::cmdLoggingStop, SimulatedVehicle::CommandAnswer::Accept);
        }));
        QTRY_VERIFY(manager->canStartLog());
        // Automatic upload is on by default; left on, stopping the stream would select the file
        // for upload.
        manager->setEnableAutoUpload(false);

        // A ULog of many messages, in 40-byte packets so messages span packets.
        QByteArray ulog = ulogHeader();
        for (int i = 0; i < 30; i++) {
            // Payloads run from 7 to 56 bytes: 7 for i = 0, 20 for i = 1, 9 for i = 4 (52 % 50 +
            // 7). Message starts thus fall at changing offsets within the 40-byte packets.
            ulog.append(ulogMessage('D', 7 + (i * 13) % 50, i));
        }
        manager->startLogging();
        // The log counts as running as soon as the command is issued, before the vehicle has
        // answered. The denied start below depends on the same order.
        QVERIFY(manager->logRunning());
        QCOMPARE(manager->logFiles()->count(), 1);
        MAVLinkLogFiles* record = _file(manager.get(), 0);
        QVERIFY(record->writing());
        QVERIFY(record->name().startsWith(QStringLiteral("061-")));
        QTRY_COMPARE(_commands(c.sim.get(), 2510).count(), 1);
        const mavlink_command_long_t start = _commands(c.sim.get(), 2510).first();
        QCOMPARE(start.target_system, uint8_t(61));
        QCOMPARE(start.target_component, uint8_t(1));
        QCOMPARE(start.param1 + start.param2 + start.param3 + start.param4 + start.param5 + start.param6 + start.param7, 0.f);

        // Each packet is acknowledged before it is written: all acks, all written.
        const int packets = server->streamULog(ulog, 100, {}, true, 40);
        // All acknowledgements are awaited before stopping; packets still under way would
        // otherwise reach a stream that is already closed.
        QTRY_COMPARE(server->loggingAcks().count(), packets);
        QCOMPARE(server->loggingAcks().first(), uint16_t(100));
        manager->stopLogging();
        QVERIFY(!manager->logRunning());
        QVERIFY(!record->writing());
        QTRY_COMPARE(_commands(c.sim.get(), 2511).count(), 1);
        QCOMPARE(readFile(manager->logPath() + QLatin1Char('/') + record->name() + QStringLiteral(".ulg")), ulog);

        // Arming without auto start does nothing; with it, arming starts and
        // disarming stops. A stream with packet 3 lost gets its dropout.
        emit c.vehicle->armedChanged(true);
        QVERIFY(!manager->logRunning());
        manager->setEnableAutoStart(true);
        QTest::qWait(2);   // a new file name (milliseconds)
        emit c.vehicle->armedChanged(true);
        QVERIFY(manager->logRunning());
        QCOMPARE(manager->logFiles()->count(), 2);
        MAVLinkLogFiles* second = _file(manager.get(), 1);
        const int streamed = server->streamULog(ulog, 0, { 3 }, true, 40);
        // The returned count includes the packet left out on purpose, but the station can
        // acknowledge only what arrives, hence the minus one. The acknowledgements of the first
        // stream are still in the list.
        QTRY_COMPARE(server->loggingAcks().count(), packets + streamed - 1);
        emit c.vehicle->armedChanged(false);
        QVERIFY(!manager->logRunning());
        QTRY_COMPARE(_commands(c.sim.get(), 2511).count(), 2);
        const QByteArray written = readFile(manager->logPath() + QLatin1Char('/') + second->name() + QStringLiteral(".ulg"));
        QVERIFY(written.contains(dropout(10)));
        // The header (16) and the first message (3 + 7) make 26 bytes. They fit in the first
        // 40-byte packet, so the loss further on cannot touch them.
        QVERIFY(written.startsWith(ulog.left(16 + 3 + 7)));

        // A denied start: the new file is gone from disk and list, no more starts.
        c.sim->setCommandAnswer(MAVLinkLogManager::cmdLoggingStart, SimulatedVehicle::CommandAnswer::Refuse, 2);
        QSignalSpy canStart(manager.get(), &MAVLinkLogManager::canStartLogChanged);
        QTest::qWait(2);
        manager->startLogging();
        // The file is created and listed before the vehicle answers; the refusal then takes it
        // away again.
        QCOMPARE(manager->logFiles()->count(), 3);
        QTRY_VERIFY(!manager->logRunning());
        QCOMPARE(manager->logFiles()->count(), 2);
        QVERIFY(!manager->canStartLog());
        QCOMPARE(QDir(manager->logPath()).entryList(QDir::Files).count(), 2);
        manager->startLogging();
        QVERIFY(!manager->logRunning());
        // Three in all: the first start, the start by arming and the denied one. The last call was
        // stopped in the manager and sent nothing.
        QCOMPARE(_commands(c.sim.get(), 2510).count(), 3);
    }

    // An ArduPilot vehicle is not streamed from.
    void ardupilotCannotStart()
    {
        QTemporaryDir save;
        auto manager = _manager(save.path());
        ConnectedVehicle c;
        QVERIFY(c.connect(62, [](SimulatedVehicle* sim) { sim->setAutopilot(3); }));
        QVERIFY(!manager->canStartLog());
        // Calling it directly checks that the refusal is in the manager itself and does not depend
        // on a caller looking at canStartLog first.
        manager->startLogging();
        QVERIFY(!manager->logRunning());
        QCOMPARE(manager->logFiles()->count(), 0);
    }

    // The form: fields in order, then the file as "filearg"; answers 200
    // (companion file or deletion), 500 and a closed connection (failed, not
    // marked), one file at a time in list order, already uploaded files skipped.
    void uploadAnswers()
    {
        LoopbackUploadPeer peer;
        QVERIFY(peer.start());
        QTemporaryDir save;
        QVERIFY(QDir(save.path()).mkpath(QStringLiteral("Logs")));
        const QString logs = QDir(save.path()).filePath(QStringLiteral("Logs"));
        QVERIFY(writeFile(logs + QStringLiteral("/a.ulg"), QByteArray(3000, 'a')));
        QVERIFY(writeFile(logs + QStringLiteral("/b.ulg"), QByteArray(10, 'b')));
        QVERIFY(writeFile(logs + QStringLiteral("/c.ulg"), QByteArray(5, 'c')));
        QVERIFY(writeFile(logs + QStringLiteral("/c.uploaded"), QByteArray()));
        auto manager = _manager(save.path());
        QCOMPARE(manager->logFiles()->count(), 3);
        manager->setUploadURL(peer.url());
        manager->setEmailAddress(QStringLiteral("pilot@example.com"));
        // An empty description is not sent as such; the form is expected to carry the default one.
        manager->setDescription(QString());
        manager->setWindSpeed(3);

        QSignalSpy succeed(manager.get(), &MAVLinkLogManager::succeed);
        QSignalSpy failed(manager.get(), &MAVLinkLogManager::failed);
        QSignalSpy readyRead(manager.get(), &MAVLinkLogManager::readyRead);
        for (int i = 0; i < 3; i++) {
            _file(manager.get(), i)->setSelected(true);
        }
        manager->uploadLog();
        QVERIFY(manager->uploading());
        QVERIFY(_file(manager.get(), 0)->uploading());
        QVERIFY(!_file(manager.get(), 1)->uploading());   // one at a time
        QTRY_VERIFY(!manager->uploading());
        // One signal for each file sent. c was selected too, but it is skipped without succeeding
        // or failing.
        QCOMPARE(succeed.count(), 2);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(readyRead.count(), 2);
        QCOMPARE(readyRead.first().first().toByteArray(), QByteArray("{\"url\":\"/plot_app?log=1\"}"));
        QCOMPARE(peer.requests().count(), 2);   // c was uploaded before

        const LoopbackUploadPeer::Request first = peer.requests().first();
        QCOMPARE(first.method, QByteArray("POST"));
        QCOMPARE(first.path, QByteArray("/upload"));
        QStringList fields;
        for (const auto& part : first.parts) {
            // Values are cut to 40 characters so that the 3000-byte file fits in the comparison;
            // its full body is checked separately.
            fields.append(QString::fromLatin1(part.name) + QLatin1Char('=') + QString::fromUtf8(part.body.left(40)));
        }
        // Comparing lists fixes the order of the fields as well. Feedback and video URL were never
        // set, so their placeholder texts are expected.
        const QStringList expected{
            "email=pilot@example.com", "description=Vantora Session", "source=Vantora",
            "version=" + QCoreApplication::applicationVersion(), "type=flightreport", "windSpeed=3", "rating=notset",
            "public=true", "feedback=None Given", "videoUrl=None", "filearg=" + QString(40, QLatin1Char('a')) };
        QCOMPARE(fields, expected);
        QCOMPARE(first.parts.last().fileName, QByteArray("a.ulg"));
        QCOMPARE(first.parts.last().contentType, QByteArray("application/octet-stream"));
        QCOMPARE(first.parts.last().body, QByteArray(3000, 'a'));
        QCOMPARE(peer.requests().at(1).parts.last().fileName, QByteArray("b.ulg"));
        for (int i = 0; i < 3; i++) {
            QVERIFY(_file(manager.get(), i)->uploaded());
            QVERIFY(!_file(manager.get(), i)->selected());
            QVERIFY(!_file(manager.get(), i)->uploading());
        }
        QCOMPARE(_file(manager.get(), 0)->progress(), 1.0);
        QVERIFY(QFile::exists(logs + QStringLiteral("/a.uploaded")));
        QVERIFY(QFile::exists(logs + QStringLiteral("/b.uploaded")));

        // 500 and a closed connection: failed, file stays, not marked.
        QVERIFY(writeFile(logs + QStringLiteral("/d.ulg"), QByteArray(10, 'd')));
        QVERIFY(writeFile(logs + QStringLiteral("/e.ulg"), QByteArray(10, 'e')));
        // d and e were written after the first manager listed the folder, so a new one is created
        // to find them. It takes the e-mail address from the stored settings; without it nothing
        // would be uploaded.
        auto again = _manager(save.path());
        again->setUploadURL(peer.url());
        QCOMPARE(_names(again.get()), (QStringList{ "a", "b", "c", "d", "e" }));
        QSignalSpy failedAgain(again.get(), &MAVLinkLogManager::failed);
        peer.setMode(LoopbackUploadPeer::Mode::Answer, 500);
        _file(again.get(), 3)->setSelected(true);
        again->uploadLog();
        QTRY_COMPARE(failedAgain.count(), 1);
        QTRY_VERIFY(!again->uploading());
        QVERIFY(!_file(again.get(), 3)->uploaded());
        QVERIFY(!QFile::exists(logs + QStringLiteral("/d.uploaded")));
        peer.setMode(LoopbackUploadPeer::Mode::Close);
        _file(again.get(), 4)->setSelected(true);
        again->uploadLog();
        QTRY_COMPARE(failedAgain.count(), 2);
        QTRY_VERIFY(!again->uploading());
        QVERIFY(!_file(again.get(), 4)->uploaded());

        // Delete after upload: file, companion and entry go.
        peer.setMode(LoopbackUploadPeer::Mode::Answer, 200);
        again->setDeleteAfterUpload(true);
        // The failed attempt left d unmarked, so the same entry can be selected and sent again.
        _file(again.get(), 3)->setSelected(true);
        again->uploadLog();
        QTRY_VERIFY(!again->uploading());
        QCOMPARE(_names(again.get()), (QStringList{ "a", "b", "c", "e" }));
        QVERIFY(!QFile::exists(logs + QStringLiteral("/d.ulg")));
    }

    // Cancel during an upload aborts it (failed once, nothing left
    // uploading or selected); a chosen file that cannot be sent fails and the
    // next one follows; plain HTTP to another host and a redirect to HTTP are
    // refused.
    void uploadCancelAndRefusals()
    {
        LoopbackUploadPeer peer;
        QVERIFY(peer.start());
        QTemporaryDir save;
        QVERIFY(QDir(save.path()).mkpath(QStringLiteral("Logs")));
        const QString logs = QDir(save.path()).filePath(QStringLiteral("Logs"));
        for (const char* name : { "a", "b", "c" }) {
            QVERIFY(writeFile(logs + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".ulg"), QByteArray(100, name[0])));
        }
        auto manager = _manager(save.path());
        manager->setUploadURL(peer.url());
        manager->setEmailAddress(QStringLiteral("pilot@example.com"));
        QSignalSpy failed(manager.get(), &MAVLinkLogManager::failed);

        // The peer takes the request but holds back its answer, which keeps the first upload open
        // until it is cancelled. b is selected as well, to show that cancelling also empties the
        // queue.
        peer.setMode(LoopbackUploadPeer::Mode::Hold);
        _file(manager.get(), 0)->setSelected(true);
        _file(manager.get(), 1)->setSelected(true);
        manager->uploadLog();
        QTRY_COMPARE(peer.requests().count(), 1);
        manager->cancelUpload();
        QTRY_COMPARE(failed.count(), 1);
        QTRY_VERIFY(!manager->uploading());
        // Leaves time for a second failure signal or a request for b to turn up, neither of which
        // may happen.
        QTest::qWait(100);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(peer.requests().count(), 1);
        for (int i = 0; i < 3; i++) {
            QVERIFY(!_file(manager.get(), i)->uploading());
            QVERIFY(!_file(manager.get(), i)->selected());
            QVERIFY(!_file(manager.get(), i)->uploaded());
        }

        // a vanished after listing: it fails at once and b is sent.
        peer.setMode(LoopbackUploadPeer::Mode::Answer, 200);
        QVERIFY(QFile::remove(logs + QStringLiteral("/a.ulg")));
        _file(manager.get(), 0)->setSelected(true);
        _file(manager.get(), 1)->setSelected(true);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Log file missing:"));
        manager->uploadLog();
        // Checked without waiting: the failure is reported within uploadLog, which goes straight
        // on to b.
        QCOMPARE(failed.count(), 2);
        QVERIFY(!_file(manager.get(), 0)->uploading());
        QVERIFY(_file(manager.get(), 1)->uploading());
        QTRY_VERIFY(!manager->uploading());
        QVERIFY(_file(manager.get(), 1)->uploaded());
        QCOMPARE(peer.requests().count(), 2);

        // Clear text to another host: refused before anything is sent.
        manager->setUploadURL(QStringLiteral("http://logs.example.com/upload"));
        _file(manager.get(), 2)->setSelected(true);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Upload URL refused \\(HTTPS only\\)"));
        manager->uploadLog();
        QCOMPARE(failed.count(), 3);
        QVERIFY(!manager->uploading());

        // A redirect to plain HTTP is not followed.
        manager->setUploadURL(peer.url());
        peer.setMode(LoopbackUploadPeer::Mode::Redirect);
        // The target is the peer itself, so a redirect that was followed would show up as one more
        // request. The count of 3 below is the held upload, b, and the one answered with the
        // redirect.
        peer.setRedirect(peer.url(QStringLiteral("/elsewhere")).toLatin1());
        _file(manager.get(), 2)->setSelected(true);
        manager->uploadLog();
        QTRY_COMPARE(failed.count(), 4);
        QTRY_VERIFY(!manager->uploading());
        QCOMPARE(peer.requests().count(), 3);
        QVERIFY(!_file(manager.get(), 2)->uploaded());

        // Without an e-mail address selected files are only deselected.
        manager->setEmailAddress(QString());
        _file(manager.get(), 2)->setSelected(true);
        manager->uploadLog();
        QVERIFY(!_file(manager.get(), 2)->selected());
        QVERIFY(!manager->uploading());
        QCOMPARE(failed.count(), 4);
    }

    // End to end: a stream from the simulated vehicle stops, is selected by
    // auto upload and reaches the loopback service.
    void streamThenAutoUpload()
    {
        LoopbackUploadPeer peer;
        QVERIFY(peer.start());
        QTemporaryDir save;
        auto manager = _manager(save.path());
        // Automatic upload is on by default after init has cleared the settings, so only the URL
        // and the e-mail address have to be set.
        manager->setUploadURL(peer.url());
        manager->setEmailAddress(QStringLiteral("pilot@example.com"));
        ConnectedVehicle c;
        SimulatedLogServer* server = nullptr;
        QVERIFY(c.connect(63, [&server](SimulatedVehicle* sim) {
            server = new SimulatedLogServer(sim);
            sim->setCommandAnswer(SimulatedVehicle::CommandAnswer::Accept);
        }));
        QTRY_VERIFY(manager->canStartLog());
        QByteArray ulog = ulogHeader();
        for (int i = 0; i < 10; i++) {
            ulog.append(ulogMessage('D', 100, i));
        }
        manager->startLogging();
        MAVLinkLogFiles* record = _file(manager.get(), 0);
        const int packets = server->streamULog(ulog, 0, {}, true);
        QTRY_COMPARE(server->loggingAcks().count(), packets);
        manager->stopLogging();
        // Nothing here calls uploadLog; stopping the stream alone must lead to the request.
        QTRY_COMPARE(peer.requests().count(), 1);
        // The entry can still be used here because deletion after upload is off by default; with
        // it on, the entry would leave the list.
        QTRY_VERIFY(record->uploaded());
        // The body must equal the whole stream, so the file has to be completely written and
        // closed before the upload reads it.
        QCOMPARE(peer.requests().first().parts.last().body, ulog);
        QCOMPARE(peer.requests().first().parts.last().fileName, (record->name() + QStringLiteral(".ulg")).toLatin1());
    }
};

VNT_TEST_APP_MAIN(MAVLinkLogManagerTest)

#include "MAVLinkLogManagerTest.moc"
