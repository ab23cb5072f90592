/*
 * Runs downloads through the station's FTP client against a simulated vehicle and checks the
 * reported file and error, the bytes on disk and the requests the server logged. _connect builds
 * the station, link, vehicle and server into a Connected; a test then sets files and faults on the
 * server, and _download starts the transfer and waits for its end. The server's log and counters
 * run on across downloads, so a test needing an exact later count takes a difference or a new
 * Connected. The address and name tests call the client's static functions without a vehicle.
 */
#include "VehicleTestFixture.h"

#include "FTPManager.h"
#include "SimulatedFtpServer.h"
#include "VntTestApp.h"

#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// MAVLink FTP downloads against a simulated vehicle's in-memory file tree over
// loopback UDP, with its faults, and the address and file-name rules.
class FTPManagerTest : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the simulated vehicle and the link go before the
    // station they were made from. server is a plain pointer that this struct does not delete;
    // vehicle is a QPointer and turns null by itself if the Vehicle is destroyed.
    struct Connected {
        StationFixture                    station;
        SharedLinkInterfacePtr            link;
        std::unique_ptr<SimulatedVehicle> sim;
        SimulatedFtpServer*               server = nullptr;
        QPointer<Vehicle>                 vehicle;
        QTemporaryDir                     dir;
    };

    // MAVLink FTP opcodes for open, read, burst read and reset sessions. They select both the
    // request counters and the faults on the server, so they must equal the numbers sent on the
    // wire.
    static constexpr uint8_t kOpen = 4, kRead = 5, kBurst = 15, kReset = 2;

    // Fills a file with a pattern in which misplaced blocks show up. i * 7 alone would repeat
    // every 256 bytes; adding i / 251 shifts it, so byte 0 is 0 while byte 256 is (1792 + 1) &
    // 0xff = 1. A packet written at the wrong offset therefore fails the comparison.
    static QByteArray _contents(int size)
    {
        QByteArray bytes(size, '\0');
        for (int i = 0; i < size; ++i) {
            bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
        }
        return bytes;
    }

    // Returns false if any stage is missing, and callers wrap it in QVERIFY so that no test goes
    // on with null pointers. serverComponent is the component the FTP server answers as; all tests
    // but componentAddress keep 1.
    static bool _connect(Connected& c, uint8_t systemId, uint8_t serverComponent = 1)
    {
        c.link = c.station.connectUdpLink();
        // A missing link leaves sim null, so the one check below covers both failures.
        c.sim  = c.link ? StationFixture::simulatedVehicle(c.link, systemId) : nullptr;
        if (!c.sim || !c.dir.isValid()) {
            return false;
        }
        // The server is attached before the station hears the vehicle, so it is in place by the
        // time a Vehicle exists.
        c.server = new SimulatedFtpServer(c.sim.get(), serverComponent);
        c.vehicle = c.station.hear(c.sim.get());
        return c.vehicle && c.vehicle->ftpManager();
    }

    // Runs a download to its end; the (file, error) pair it reported.
    static QPair<QString, QString> _download(FTPManager* ftp, const QString& uri, const QString& dir, int timeoutMsecs = kVntWaitMs)
    {
        // The spy has to exist before download() is called, or a result reported from inside that
        // call would be missed.
        QSignalSpy spy(ftp, &FTPManager::downloadComplete);
        if (!ftp->download(uri, dir)) {
            return { QString(), QStringLiteral("not started") };
        }
        // wait() only notices signals that arrive while it runs. A result that came earlier makes
        // it time out and return false, and the isEmpty() check still lets that result through.
        if (!spy.wait(timeoutMsecs) && spy.isEmpty()) {
            return { QString(), QStringLiteral("no result") };
        }
        return { spy.at(0).at(0).toString(), spy.at(0).at(1).toString() };
    }

    // A file that cannot be opened reads as empty, just like a file of no bytes. Tests that must
    // tell the two apart check for existence as well.
    static QByteArray _read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    // Registering the type by name lets messages pass through queued signal connections.
    void initTestCase()
    {
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
    }

    void parseURI_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("compId");

        QTest::newRow("plain")            << "mftp://fs/x.json"             << true  << "/fs/x.json"  << 1;
        QTest::newRow("scheme any case")  << "MfTp://fs/x.json"             << true  << "/fs/x.json"  << 1;
        QTest::newRow("component")        << "mftp://[;comp=5]/a/b.json"    << true  << "//a/b.json"  << 5;
        // 255 is the largest id that fits the uint8_t result, so this row and the 300 row hold
        // both sides of the limit.
        QTest::newRow("component 255")    << "mftp://[;comp=255]/x"         << true  << "//x"         << 255;
        QTest::newRow("no scheme")        << "/fs/plain"                    << true  << "/fs/plain"   << 1;
        // In the refused rows the path and id are placeholders; parseURI compares them only when
        // ok is true.
        QTest::newRow("http refused")     << "http://host/x.json"           << false << QString()     << 1;
        QTest::newRow("https refused")    << "https://host/x.json"          << false << QString()     << 1;
        QTest::newRow("two schemes")      << "mftp://file:///etc/passwd"    << false << QString()     << 1;
        // Cut down to eight bits, 300 would become 300 - 256 = 44 and address another component,
        // so it has to be refused rather than narrowed.
        QTest::newRow("component > 8bit") << "mftp://[;comp=300]/x"         << false << QString()     << 1;
        // Too big for a 32-bit integer as well, which covers a number conversion that fails
        // instead of one that is merely out of range.
        QTest::newRow("component huge")   << "mftp://[;comp=99999999999]/x" << false << QString()     << 1;
    }

    void parseURI()
    {
        QFETCH(QString, uri);
        QFETCH(bool, ok);
        QFETCH(QString, path);
        QFETCH(int, compId);

        // ignoreMessage also fails the test if the warning never comes, so a refusal without a log
        // line is caught too. It is set only for refused rows for that reason.
        if (!ok) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Incorrect")));
        }
        QString parsedPath;
        // Starts at 0, a value no row expects, so the default of 1 passes only if the parser wrote
        // it.
        uint8_t parsedComp = 0;
        QCOMPARE(FTPManager::_parseURI(uri, parsedPath, parsedComp), ok);
        if (ok) {
            QCOMPARE(parsedPath, path);
            QCOMPARE(int(parsedComp), compId);
        }
    }

    // An empty expected name means the vehicle's path gives no usable local name; hostileFileNames
    // shows that download() then refuses to start.
    void localFileName_data()
    {
        QTest::addColumn<QString>("vehiclePath");
        QTest::addColumn<QString>("name");

        QTest::newRow("last part")        << "/fs/a/param.json"       << "param.json";
        QTest::newRow("no directory")     << "param.json"             << "param.json";
        // The C++ escapes make this /fs/..\..\evil.json. Both slash kinds count as separators, so
        // only the part after the last backslash is left.
        QTest::newRow("backslashes")      << "/fs/..\\..\\evil.json"  << "evil.json";
        QTest::newRow("parent")           << "/fs/.."                 << QString();
        QTest::newRow("current")          << "/fs/."                  << QString();
        QTest::newRow("empty")            << "/fs/"                   << QString();
        // On Windows a colon makes a name more than a plain file: "C:evil" is relative to a drive
        // and "a.json:stream" opens a stream of another file. Both rows must give no name.
        QTest::newRow("drive")            << "/fs/C:evil"             << QString();
        QTest::newRow("stream")           << "/fs/a.json:stream"      << QString();
    }

    void localFileName()
    {
        QFETCH(QString, vehiclePath);
        QFETCH(QString, name);
        QCOMPARE(FTPManager::localFileName(vehiclePath), name);
    }

    // Several bursts, then sessions reset: the local file is the vehicle's file.
    void downloadInBursts()
    {
        Connected c;
        QVERIFY(_connect(c, 71));
        // 2168 bytes make nine packets of 239, the most data one FTP message carries, and one of
        // 17. At four packets a burst they arrive as 4, 4 and 2, starting at offsets 0, 956 and
        // 1912.
        const QByteArray contents = _contents(239 * 9 + 17);
        c.server->setFile(QStringLiteral("/fs/param.json"), contents);
        c.server->setBurstPackets(4);

        FTPManager* ftp = c.vehicle->ftpManager();
        // The counts below are exact: a burst that waits past the usual second on
        // a busy machine must not be asked for again.
        ftp->setAckTimeout(kVntWaitMs);
        QSignalSpy progress(ftp, &FTPManager::commandProgress);
        const auto result = _download(ftp, QStringLiteral("mftp://fs/param.json"), c.dir.path());
        QCOMPARE(result.second, QString());
        QCOMPARE(result.first, c.dir.filePath(QStringLiteral("param.json")));
        QCOMPARE(_read(result.first), contents);
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last().at(0).toInt(), 100);
        QCOMPARE(c.server->requests(kOpen), 1);
        QCOMPARE(c.server->requests(kBurst), 4);   // three full bursts, then end of file
        // No packet was lost, so there is no gap to fetch with single reads.
        QCOMPARE(c.server->requests(kRead), 0);
        QCOMPARE(c.server->requests(kReset), 1);
        // The first request logged is the open, and it carries the path as the parser left it,
        // with its leading slash.
        QCOMPARE(c.server->received().first().path, QStringLiteral("/fs/param.json"));
        QVERIFY(!ftp->inProgress());
    }

    // An empty file downloads to an empty file without progress reports.
    void emptyFile()
    {
        Connected c;
        QVERIFY(_connect(c, 79));
        c.server->setFile(QStringLiteral("/fs/empty"), QByteArray());
        QSignalSpy progress(c.vehicle->ftpManager(), &FTPManager::commandProgress);
        const auto result = _download(c.vehicle->ftpManager(), QStringLiteral("mftp://fs/empty"), c.dir.path());
        QCOMPARE(result.second, QString());
        QVERIFY(QFile::exists(result.first));
        // QFileInfo gives size 0 for a missing file too, so the existence check above is what
        // proves that the file was created.
        QCOMPARE(QFileInfo(result.first).size(), qint64(0));
        QCOMPARE(progress.count(), 0);
    }

    // Lost burst packets leave gaps that are read one request of at most 239 bytes at a time.
    void gapsFilled()
    {
        Connected c;
        QVERIFY(_connect(c, 72));
        // 2393 bytes are ten full packets and one of 3 bytes. A burst of up to 20 packets covers
        // them all, so the packet index in the filter is also the position in the file.
        const QByteArray contents = _contents(239 * 10 + 3);
        c.server->setFile(QStringLiteral("/fs/gaps.bin"), contents);
        c.server->setBurstPackets(20);
        c.server->setBurstDropFilter([](int packet) { return packet == 1 || packet == 2 || packet == 6; });

        const auto result = _download(c.vehicle->ftpManager(), QStringLiteral("mftp://fs/gaps.bin"), c.dir.path());
        QCOMPARE(result.second, QString());
        QCOMPARE(_read(result.first), contents);
        QList<uint32_t> readOffsets;
        for (const auto& r : c.server->received()) {
            if (r.opcode == kRead) {
                QVERIFY(r.size <= 239);
                readOffsets.append(r.offset);
            }
        }
        // Packets 1 and 2 leave one gap of 478 bytes, which takes two requests, at 239 and 478;
        // packet 6 leaves one at 1434. The list holds every READ in order, so a repeated or
        // needless one would fail here.
        QCOMPARE(readOffsets, (QList<uint32_t>{ 239, 478, 239 * 6 }));
    }

    // "[;comp=N]" sends every request to component N; the file keeps its last name.
    void componentAddress()
    {
        Connected c;
        QVERIFY(_connect(c, 73, 5));
        c.server->setFile(QStringLiteral("//a/b.json"), QByteArrayLiteral("{}"));

        const auto result = _download(c.vehicle->ftpManager(), QStringLiteral("mftp://[;comp=5]/a/b.json"), c.dir.path());
        QCOMPARE(result.second, QString());
        QCOMPARE(result.first, c.dir.filePath(QStringLiteral("b.json")));
        QCOMPARE(c.vehicle->ftpManager()->targetComponentId(), uint8_t(5));
        // The log holds the whole exchange, from the open to the reset, so a single request sent
        // to the default component is found.
        for (const auto& r : c.server->received()) {
            QCOMPARE(int(r.targetComponent), 5);
        }
    }

    // errorCode holds the protocol's Nak codes, with the meaning given in the row names. A refused
    // reset still succeeds because the whole file has been received by then.
    void naks_data()
    {
        QTest::addColumn<int>("opcode");
        QTest::addColumn<int>("errorCode");
        QTest::addColumn<bool>("succeeds");

        QTest::newRow("open: not found") << int(kOpen)  << 10 << false;
        QTest::newRow("burst: fail")     << int(kBurst) << 1  << false;
        QTest::newRow("burst: errno")    << int(kBurst) << 2  << false;
        QTest::newRow("reset: fail")     << int(kReset) << 1  << true;
    }

    // A Nak fails the download (and removes the partial file), except at the reset.
    void naks()
    {
        QFETCH(int, opcode);
        QFETCH(int, errorCode);
        QFETCH(bool, succeeds);

        Connected c;
        QVERIFY(_connect(c, 74));
        c.server->setFile(QStringLiteral("/fs/n.json"), _contents(600));
        c.server->setNak(static_cast<uint8_t>(opcode), static_cast<uint8_t>(errorCode));

        const auto result = _download(c.vehicle->ftpManager(), QStringLiteral("mftp://fs/n.json"), c.dir.path());
        // The target path is reported on failure as well, which lets the check below look for a
        // leftover at the right place.
        QCOMPARE(result.first, c.dir.filePath(QStringLiteral("n.json")));
        QCOMPARE(result.second, succeeds ? QString() : QStringLiteral("Download failed"));
        QCOMPARE(QFile::exists(result.first), succeeds);

        // The client is idle again: a second download starts.
        c.server->clearNaks();
        // Only the start is checked. No events are processed after it, so this download does not
        // finish before the test ends.
        QVERIFY(c.vehicle->ftpManager()->download(QStringLiteral("mftp://fs/n.json"), c.dir.path()));
    }

    // A silent open fails at once; three lost bursts are repeated with the same
    // number and offset; the fourth fails.
    void timeouts()
    {
        Connected c;
        QVERIFY(_connect(c, 75));
        c.server->setFile(QStringLiteral("/fs/t.json"), _contents(500));
        FTPManager* ftp = c.vehicle->ftpManager();

        // The server ignores one open request but still counts it. A count of 1 below therefore
        // shows that the client sent no second open.
        c.server->setSilent(kOpen, 1);
        auto result = _download(ftp, QStringLiteral("mftp://fs/t.json"), c.dir.path());
        QCOMPARE(result.second, QStringLiteral("Download failed"));
        QCOMPARE(c.server->requests(kOpen), 1);

        c.server->setSilent(kBurst, 3);
        result = _download(ftp, QStringLiteral("mftp://fs/t.json"), c.dir.path());
        QCOMPARE(result.second, QString());
        // The log still holds the first download, but that one stopped at its open and sent no
        // burst. bursts[0] is thus the first burst request of the second download.
        QList<SimulatedFtpServer::Received> bursts;
        for (const auto& r : c.server->received()) {
            if (r.opcode == kBurst) {
                bursts.append(r);
            }
        }
        // The first request and its three repeats make four; more may follow for the rest of the
        // file, so the count is only a lower bound.
        QVERIFY(bursts.count() >= 4);
        for (int i = 1; i < 4; ++i) {
            // A repeat keeps its sequence number so that the server can tell it from a new
            // request.
            QCOMPARE(bursts[i].seqNumber, bursts[0].seqNumber);
            QCOMPARE(bursts[i].offset, bursts[0].offset);
        }

        // -1 keeps the server silent for every further burst, so this download uses up all its
        // tries.
        c.server->setSilent(kBurst, -1);
        // The counter includes the bursts of the previous download, so only the difference belongs
        // to this one: one request and three repeats.
        const int burstsBefore = c.server->requests(kBurst);
        result = _download(ftp, QStringLiteral("mftp://fs/t.json"), c.dir.path());
        QCOMPARE(result.second, QStringLiteral("Download failed"));
        QCOMPARE(c.server->requests(kBurst) - burstsBefore, 4);
        // The download before this one succeeded and left t.json at the same path. After the
        // failure neither that file nor a partial one may be there.
        QVERIFY(!QFile::exists(result.first));
    }

    // A gap is read again with READ: three unanswered READs are retried and
    // the download succeeds; four fail it.
    void silentReadsOfGaps()
    {
        Connected c;
        QVERIFY(_connect(c, 76));
        const QByteArray contents = _contents(239 * 4);
        c.server->setFile(QStringLiteral("/fs/r.bin"), contents);
        // Losing packet 1 of four leaves a single gap, bytes 239 to 477, so one READ is enough
        // when it is answered.
        c.server->setBurstDropFilter([](int packet) { return packet == 1; });
        FTPManager* ftp = c.vehicle->ftpManager();

        c.server->setSilent(kRead, 3);
        auto result = _download(ftp, QStringLiteral("mftp://fs/r.bin"), c.dir.path());
        QCOMPARE(result.second, QString());
        QCOMPARE(_read(result.first), contents);
        // Three ignored requests and the answered fourth.
        QCOMPARE(c.server->requests(kRead), 4);

        // A fresh server, whose burst loses the same packet again.
        Connected c2;
        // Its own server starts with its own counters, so the count of 4 below belongs to the
        // failing download alone.
        QVERIFY(_connect(c2, 77));
        c2.server->setFile(QStringLiteral("/fs/r.bin"), contents);
        c2.server->setBurstDropFilter([](int packet) { return packet == 1; });
        c2.server->setSilent(kRead, 4);
        result = _download(c2.vehicle->ftpManager(), QStringLiteral("mftp://fs/r.bin"), c2.dir.path());
        QCOMPARE(result.second, QStringLiteral("Download failed"));
        QCOMPARE(c2.server->requests(kRead), 4);
        QVERIFY(!QFile::exists(result.first));
    }

    // A server that keeps repeating an old packet makes no progress: the
    // download fails within its retries instead of staying in progress.
    void repeatedOldOffsetFails()
    {
        Connected c;
        QVERIFY(_connect(c, 80));
        c.server->setFile(QStringLiteral("/fs/stuck.bin"), _contents(239 * 8));
        c.server->setBurstPackets(8);
        // Only packet 0 gets through, so the client never receives anything past byte 238 of the
        // 1912.
        c.server->setBurstDropFilter([](int packet) { return packet > 0; });
        c.server->setRepeatFirstBurstPacket(100);

        FTPManager* ftp = c.vehicle->ftpManager();
        // Failure comes only after the retries have run out, so the wait is given here instead of
        // left at the default.
        const auto result = _download(ftp, QStringLiteral("mftp://fs/stuck.bin"), c.dir.path(), 30000);
        // Placed before the checks because a failed QCOMPARE returns from the test at once and
        // would leave the server repeating.
        c.server->setRepeatFirstBurstPacket(0);
        QCOMPARE(result.second, QStringLiteral("Download failed"));
        QVERIFY(!ftp->inProgress());
        QVERIFY(!QFile::exists(result.first));
    }

    // Each row sets one fault. 0 for the first two columns and -1 for the last two leave the reply
    // as it is.
    void invalidReplies_data()
    {
        QTest::addColumn<int>("sizeOverride");
        QTest::addColumn<int>("offsetBeyond");
        QTest::addColumn<qint64>("reportedSize");
        QTest::addColumn<int>("openAckSize");
        QTest::addColumn<QString>("error");

        const QString invalid = QStringLiteral("Download failed: Invalid data from vehicle");
        // 250 still fits the one-byte size field, so the value reaches the client unchanged and
        // its own limit of 239 has to catch it.
        QTest::newRow("size above 239")        << 250 << 0    << qint64(-1)  << -1 << invalid;
        QTest::newRow("offset beyond file")    << 0   << 4096 << qint64(-1)  << -1 << invalid;
        // The open reply announces 100 bytes while the file holds 1000, so the first packet of
        // data already runs past the announced end.
        QTest::newRow("file smaller than data")<< 0   << 0    << qint64(100) << -1 << invalid;
        // An open reply carries the file size as four bytes; three cannot hold it. The download
        // ends at the open, before any burst, and so reports the plain error.
        QTest::newRow("open ack size 3")       << 0   << 0    << qint64(-1)  << 3  << QStringLiteral("Download failed");
    }

    // Replies that do not fit the request or the file fail the download and
    // leave nothing behind.
    void invalidReplies()
    {
        QFETCH(int, sizeOverride);
        QFETCH(int, offsetBeyond);
        QFETCH(qint64, reportedSize);
        QFETCH(int, openAckSize);
        QFETCH(QString, error);

        Connected c;
        QVERIFY(_connect(c, 76));
        c.server->setFile(QStringLiteral("/fs/bad.bin"), _contents(1000));
        c.server->setReplySizeOverride(static_cast<uint8_t>(sizeOverride));
        c.server->setReplyOffsetBeyondFile(static_cast<uint32_t>(offsetBeyond));
        c.server->setReportedSize(reportedSize);
        c.server->setOpenAckSize(openAckSize);

        // The three rows with bad burst data log this warning. Expecting it in the open row would
        // fail that row, since no burst reply is read there.
        if (error != QLatin1String("Download failed")) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^_burstReadFileAckOrNak: reply")));
        }
        const auto result = _download(c.vehicle->ftpManager(), QStringLiteral("mftp://fs/bad.bin"), c.dir.path());
        QCOMPARE(result.second, error);
        QVERIFY(!QFile::exists(result.first));
        // Looks at the whole folder, so a partial file under a temporary name would be found too.
        QCOMPARE(QDir(c.dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
    }

    // A second download while one runs is refused and does not disturb it; a
    // file above the caller's limit is not taken.
    void busyAndSizeLimit()
    {
        Connected c;
        QVERIFY(_connect(c, 77));
        const QByteArray contents = _contents(2000);
        c.server->setFile(QStringLiteral("/fs/a.bin"), contents);
        FTPManager* ftp = c.vehicle->ftpManager();

        QSignalSpy spy(ftp, &FTPManager::downloadComplete);
        QVERIFY(ftp->download(QStringLiteral("mftp://fs/a.bin"), c.dir.path()));
        // No events run between the two calls, so the first download is certainly still active.
        // b.bin need not exist on the server, as the call is refused before anything is requested.
        QVERIFY(!ftp->download(QStringLiteral("mftp://fs/b.bin"), c.dir.path()));
        QVERIFY(spy.wait(kVntWaitMs));
        // One result for two calls: the refused call returned false and reported nothing through
        // the signal.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(1).toString(), QString());
        QCOMPARE(_read(spy.at(0).at(0).toString()), contents);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("above the limit")));
        spy.clear();
        // With a limit of 1000 for a file of 2000 bytes the call still returns true; the refusal
        // arrives later as the download's result.
        QVERIFY(ftp->download(QStringLiteral("mftp://fs/a.bin"), c.dir.path(), 1000));
        QVERIFY(spy.wait(kVntWaitMs));
        QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("Download failed: File too large"));
    }

    // Names from the vehicle never leave the target folder or write through a link.
    void hostileFileNames()
    {
        Connected c;
        QVERIFY(_connect(c, 78));
        FTPManager* ftp = c.vehicle->ftpManager();
        // The last parts are "..", ".", nothing and a name with a colon, the cases for which
        // localFileName gives an empty name.
        const QStringList refused = {
            QStringLiteral("mftp://fs/.."), QStringLiteral("mftp://fs/."), QStringLiteral("mftp://fs/"),
            QStringLiteral("mftp://fs/C:x.json"),
        };
        for (const QString& uri : refused) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^FTPManager::download refused")));
            QVERIFY2(!ftp->download(uri, c.dir.path()), qPrintable(uri));
            // A refused start must not leave the client marked busy, or the downloads further down
            // could not begin.
            QVERIFY(!ftp->inProgress());
        }

        // Backslashes separate too: the file lands in the folder under its last name.
        c.server->setFile(QStringLiteral("/fs/..\\..\\evil.json"), QByteArrayLiteral("x"));
        auto result = _download(ftp, QStringLiteral("mftp://fs/..\\..\\evil.json"), c.dir.path());
        QCOMPARE(result.second, QString());
        QCOMPARE(result.first, c.dir.filePath(QStringLiteral("evil.json")));

        // A link planted under the name is not followed.
        QTemporaryDir outside;
        const QString victim = outside.filePath(QStringLiteral("victim"));
        QFile victimFile(victim);
        QVERIFY(victimFile.open(QIODevice::WriteOnly));
        victimFile.write("keep");
        victimFile.close();
        // The link sits in the target folder under the very name the download will use, so writing
        // to that path without a check would change victim.
        QVERIFY(QFile::link(victim, c.dir.filePath(QStringLiteral("link.json"))));
        c.server->setFile(QStringLiteral("/fs/link.json"), QByteArrayLiteral("overwritten"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("symbolic link")));
        result = _download(ftp, QStringLiteral("mftp://fs/link.json"), c.dir.path());
        QCOMPARE(result.second, QStringLiteral("Download failed"));
        // "keep" shows that the file behind the link was neither truncated nor written to.
        QCOMPARE(_read(victim), QByteArrayLiteral("keep"));
    }
};

// The .moc include that follows is needed because a class with Q_OBJECT is defined in a source
// file; without it the meta-object code would be missing at link time.
VNT_TEST_APP_MAIN(FTPManagerTest)
#include "FTPManagerTest.moc"
