// The USB DFU firmware updater against a simulated DfuSe board: detection
// ticks, start and cancel, the whole update with its exact requests, bad
// files and device faults with their status, percentage and message lines,
// the controller on its worker thread, and the libusb transport without a board.
#include "HexFixtures.h"
#include "MorvikDfuProtocol.h"
#include "MorvikFirmwareUpdateController.h"
#include "MorvikFirmwareUpdateWorker.h"
#include "MorvikLibusbDfuTransport.h"
#include "SimulatedDfuDevice.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>

using namespace HexFixtures;

namespace {

// The message of the idle state, which the worker also reports after a cancel or when it gives up.
// The comparisons are exact, so the text has to match the worker's letter for letter.
const QString kSelectFile = QStringLiteral("Please select hex file first, click the start update button and then plug the fc usb to computer");

// A worker on the test's thread with a simulated board, and what it reported
// in order: "S<status>", "P<percent>", "M<message>".
struct Rig {
    SimulatedDfuDevice*                         device = nullptr;   // owned by the worker
    std::unique_ptr<MorvikFirmwareUpdateWorker> worker;
    QStringList                                 log;
    QStringList                                 dialogs;
    QStringList                                 notices;

    // The pointer to the board is taken before ownership moves to the worker. The lambdas run
    // directly inside the worker's signals, so the log is complete as soon as a slot returns. They
    // capture this, so a Rig must stay where it was built.
    Rig()
    {
        auto owned = std::make_unique<SimulatedDfuDevice>();
        device = owned.get();
        worker = std::make_unique<MorvikFirmwareUpdateWorker>(std::move(owned));
        QObject::connect(worker.get(), &MorvikFirmwareUpdateWorker::updateStatusChanged, [this](int s) { log << QStringLiteral("S%1").arg(s); });
        QObject::connect(worker.get(), &MorvikFirmwareUpdateWorker::updatePercentageChanged, [this](int p) { log << QStringLiteral("P%1").arg(p); });
        QObject::connect(worker.get(), &MorvikFirmwareUpdateWorker::updateStatusStringChanged, [this](const QString& m) { log << "M" + m; });
        QObject::connect(worker.get(), &MorvikFirmwareUpdateWorker::appMessageRequested,
                         [this](const QString& text, const QString& title) { dialogs << title + "|" + text; });
        QObject::connect(worker.get(), &MorvikFirmwareUpdateWorker::indicatorMessageRequested,
                         [this](const QString& text, int msecs) { notices << QStringLiteral("%1|%2").arg(msecs).arg(text); });
    }

    // The path has to be set first: a start with an empty path is refused, as startWithoutFile()
    // shows.
    void start(const QString& path)
    {
        worker->firmwareFilePathChangedSlot(path);
        worker->startFirmwareUpdateSlot();
    }

    // Calls the timer's slot by hand, so ten ticks take no real seconds. The worker's own timer
    // does not fire meanwhile, because these tests do not run the event loop.
    void tick() { worker->usbDeviceDectectTimerSlots(); }

    // The log without the per-block programming lines and percentages.
    QStringList outline() const
    {
        QStringList lines;
        // True from "S4" up to the next status. For example "S4", "P4", "MPrograming: 0 %",
        // "P100", "S5" becomes "S4", "S5". "P0" is kept because it marks the reset after a
        // failure.
        bool programming = false;
        for (const QString& entry : log) {
            if (entry == "S4") {
                programming = true;
            } else if (entry.startsWith('S')) {
                programming = false;
            }
            if (programming && (entry.startsWith("MPrograming: ") || (entry.startsWith('P') && entry != "P0"))) {
                continue;
            }
            lines << entry;
        }
        return lines;
    }
};

// Returns an empty path on failure. The worker refuses an empty path, so the test that follows
// fails on its log rather than running with half a file.
QString writeFile(QTemporaryDir& dir, const QString& name, const QByteArray& contents)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size()) {
        return QString();
    }
    return path;
}

} // namespace

class MorvikFirmwareUpdateTest : public QObject
{
    Q_OBJECT

private:
    // Shared by all the tests, which therefore use different file names; the rows of one
    // data-driven test overwrite the same file in turn.
    QTemporaryDir _dir;

private slots:
    // When this check fails, Qt Test skips the remaining tests, which could not write their files.
    void initTestCase() { QVERIFY(_dir.isValid()); }

    // A refused start reports no status and creates no timer, so detectionTimer() is still null.
    void startWithoutFile()
    {
        Rig rig;
        rig.start(QString());
        QCOMPARE(rig.log, (QStringList{ "P0", "MPlease select the firmware file(.hex) first!" }));
        QVERIFY(!rig.worker->detectionTimer());
    }

    // With nothing running, a cancel reports status, percentage and message at once. During a wait
    // the status follows at the next tick instead; see cancelWhileWaiting().
    void cancelBeforeStart()
    {
        Rig rig;
        rig.worker->stopFirmwareUpdateSlot();
        QCOMPARE(rig.log, (QStringList{ "S0", "P0", "M" + kSelectFile }));
        QVERIFY(!rig.worker->detectionTimer());
    }

    // Ten ticks a second apart; the tenth gives up but still makes its one attempt.
    void tenTicks()
    {
        Rig rig;
        rig.device->setPresent(false);
        rig.start(writeFile(_dir, "ten.hex", image(run(0x08000000, 4))));
        QCOMPARE(rig.log, (QStringList{ "S1", "P0", "Mupdate begin,please connect the fc with computer through usb in 10 secs" }));
        QTimer* timer = rig.worker->detectionTimer();
        QVERIFY(timer && timer->isActive());
        QCOMPARE(timer->interval(), 1000);
        QVERIFY(!timer->isSingleShot());
        // Cleared so that the check after nine ticks proves those ticks reported nothing at all.
        rig.log.clear();
        for (int i = 0; i < 9; ++i) {
            rig.tick();
        }
        QVERIFY(rig.log.isEmpty());
        QVERIFY(timer->isActive());
        rig.tick();
        QCOMPARE(rig.log, (QStringList{ "S0", "P0", "M" + kSelectFile }));
        QVERIFY(!timer->isActive());
        // Ten attempts for ten ticks: the last tick looked for the board as well as giving up.
        QCOMPARE(rig.device->openCount(), 10);
    }

    void boardAtTheTenthTick()
    {
        Rig rig;
        rig.device->setPresent(false);
        rig.start(writeFile(_dir, "tenth.hex", image(run(0x08000000, 4))));
        for (int i = 0; i < 9; ++i) {
            rig.tick();
        }
        // The board appears only after nine fruitless ticks. The tenth first reports giving up and
        // then still finds it, so the log begins with the idle lines and ends with a successful
        // update.
        rig.device->setPresent(true);
        rig.log.clear();
        rig.tick();
        QCOMPARE(rig.log.mid(0, 3), (QStringList{ "S0", "P0", "M" + kSelectFile }));
        QCOMPARE(rig.log.last(), QStringLiteral("MFirmware update success"));
    }

    // Cancel while waiting: percentage and message at once, the status at the next tick.
    void cancelWhileWaiting()
    {
        Rig rig;
        rig.device->setPresent(false);
        rig.start(writeFile(_dir, "cancel.hex", image(run(0x08000000, 4))));
        rig.tick();
        rig.log.clear();
        rig.worker->stopFirmwareUpdateSlot();
        QCOMPARE(rig.log, (QStringList{ "P0", "M" + kSelectFile }));
        // A cancel only leaves a request behind; the timer keeps running because the next tick is
        // what stops it.
        QVERIFY(rig.worker->detectionTimer()->isActive());
        rig.log.clear();
        rig.tick();
        QCOMPARE(rig.log, (QStringList{ "S0", "P0", "M" + kSelectFile }));
        QVERIFY(!rig.worker->detectionTimer()->isActive());
        QCOMPARE(rig.device->openCount(), 2);   // the cancelling tick still looked once
    }

    void twoStarts()
    {
        Rig rig;
        rig.device->setPresent(false);
        rig.start(writeFile(_dir, "twice.hex", image(run(0x08000000, 4))));
        QTimer* timer = rig.worker->detectionTimer();
        rig.tick();
        rig.tick();
        QCOMPARE(rig.worker->tickCount(), 2);
        // A second start begins the count again, from 2 back to 0, and reuses the timer. A second
        // timer child would make ticks come twice as often and halve the waiting time.
        rig.worker->startFirmwareUpdateSlot();
        QCOMPARE(rig.worker->tickCount(), 0);
        QCOMPARE(rig.worker->detectionTimer(), timer);
        QCOMPARE(rig.worker->findChildren<QTimer*>().size(), 1);
    }

    // A whole 2 MiB image: the flash equals the image byte for byte, and the
    // board heard exactly the erase and block sequences.
    void wholeImage()
    {
        // 131072 records of 16 bytes are 2097152 bytes, or 16 sectors of 0x20000. The last record
        // starts at 0x08000000 + 0x1FFFF0, which is the end address in the messages: they name the
        // last record's address, not the last byte's.
        const QVector<Data> records = run(0x08000000, 131072);
        Rig rig;
        rig.start(writeFile(_dir, "whole.hex", image(records)));
        rig.log.clear();
        rig.tick();
        QVERIFY(!rig.worker->detectionTimer()->isActive());
        QCOMPARE(rig.device->flash(), expectedFlash(records, 0x08000000, SimulatedDfuDevice::flashBytes));

        // outline() leaves out the progress lines between "S4" and "S5", so the list can be
        // written in full. The lines that were left out are checked at their places below.
        QStringList expected { "M********* begin firmware update sequence: " + _dir.filePath("whole.hex") + " *********",
                               "MFirmware is parsing...", "S2", "P3",
                               "MFirmware file parse success, begin erasing from 0x8000000 to 0x81ffff0", "S3" };
        for (int s = 0; s < 16; ++s) {
            expected << QStringLiteral("MErase sector %1 success.").arg(s);
        }
        expected << "P4" << "MErase success, begin programing from 0x8000000 to 0x81ffff0" << "S4" << "S5" << "MFirmware update success";
        QCOMPARE(rig.outline(), expected);
        const int programmingStart = rig.log.indexOf("S4");
        QCOMPARE(rig.log.at(programmingStart + 1), QStringLiteral("P4"));   // 1/2048 of the image, raised to 4
        QCOMPARE(rig.log.at(programmingStart + 2), QStringLiteral("MPrograming: 0 %"));
        // The last four entries are "P100", one more entry that outline() drops, "S5" and the
        // success message.
        QCOMPARE(rig.log.at(rig.log.size() - 4), QStringLiteral("P100"));

        // 16 erases, then 2048 blocks of 1024 bytes, each with its pointer;
        // three requests per download, every one with the 5000 ms time-out.
        const QList<SimulatedDfuDevice::Request> requests = rig.device->requests();
        // 48 requests for the erases and 12288 for the blocks, 12336 in all. A block costs six
        // because its pointer and its data are separate downloads, each followed by two status
        // requests.
        QCOMPARE(requests.size(), 16 * 3 + 2048 * 6);
        // A DfuSe command is an opcode followed by the address, low byte first. Opcode 0x41 with
        // 0x08020000 gives 41 00 00 02 08 (hex).
        auto command = [](uint8_t c, uint32_t a) {
            QByteArray bytes(1, char(c));
            for (int i = 0; i < 4; ++i) {
                bytes.append(char((a >> (8 * i)) & 0xFF));
            }
            return bytes;
        };
        // A status request reads six bytes from the board, so it must be an IN transfer.
        auto isStatus = [](const SimulatedDfuDevice::Request& r) { return r.in && r.request == 3 && r.value == 0 && r.length == 6; };
        for (int s = 0; s < 16; ++s) {
            const auto& download = requests[s * 3];
            QVERIFY(!download.in && download.request == 1 && download.value == 0);
            QCOMPARE(download.data, command(0x41, 0x08000000 + uint32_t(s) * 0x20000));
            QVERIFY(isStatus(requests[s * 3 + 1]) && isStatus(requests[s * 3 + 2]));
        }
        for (int b = 0; b < 2048; ++b) {
            // The 48 erase requests come first. Block 1 thus starts at index 54, and its pointer
            // is 0x08000400.
            const int at = 48 + b * 6;
            QCOMPARE(requests[at].data, command(0x21, 0x08000000 + uint32_t(b) * 1024));
            QVERIFY(isStatus(requests[at + 1]) && isStatus(requests[at + 2]));
            // Commands go out with block number 0 and data with 2. In DfuSe, number 2 means
            // exactly the address pointer, so setting the pointer anew for each block lets the
            // number stay at 2.
            QVERIFY(!requests[at + 3].in && requests[at + 3].request == 1 && requests[at + 3].value == 2);
            QCOMPARE(requests[at + 3].length, 1024);
            QVERIFY(isStatus(requests[at + 4]) && isStatus(requests[at + 5]));
        }
        for (const auto& request : requests) {
            QCOMPARE(request.timeoutMsecs, 5000);
        }
    }

    // Sectors are erased once each, in the order the records first reach
    // them, with the record's own address; nothing else is erased.
    void erasesTouchedSectors()
    {
        // Offset 0x40100 divided by 0x20000 is 2, so the image begins in the middle of sector 2.
        // The third run returns to that sector, which must not be erased again: that would wipe
        // what belongs to the same image.
        QVector<Data> records = run(0x08040100, 2);   // sector 2 first
        records += run(0x08000000, 2);
        records += run(0x08040000, 2);                // sector 2 again
        Rig rig;
        rig.start(writeFile(_dir, "sectors.hex", image(records)));
        rig.tick();
        QCOMPARE(rig.device->erasedSectors(), (QList<int>{ 2, 0 }));
        QStringList erased;
        for (const QString& entry : rig.log) {
            if (entry.startsWith("MErase sector")) {
                erased << entry;
            }
        }
        QCOMPARE(erased, (QStringList{ "MErase sector 2 success.", "MErase sector 0 success." }));
        const auto requests = rig.device->requests();
        // 41 00 01 04 08 is the erase command with 0x08040100, the address of the first record and
        // not the start of its sector. Each erase takes three requests, so the second one is at
        // index 3.
        QCOMPARE(requests[0].data, QByteArray::fromHex("4100010408"));
        QCOMPARE(requests[3].data, QByteArray::fromHex("4100000008"));
        // Sectors 0 and 2 hold the image; sector 1 keeps its old contents.
        const QByteArray flash    = rig.device->flash();
        const QByteArray expected = expectedFlash(records, 0x08000000, 3 * 0x20000);
        QCOMPARE(flash.left(0x20000), expected.left(0x20000));
        // The simulated flash begins as zeros, while an erased sector reads 0xFF, so zeros show
        // that sector 1 was never touched. expectedFlash() would give 0xFF there, hence the
        // comparison by hand.
        QCOMPARE(flash.mid(0x20000, 0x20000), QByteArray(0x20000, '\0'));
        QCOMPARE(flash.mid(0x40000, 0x20000), expected.mid(0x40000));
        QCOMPARE(rig.log.last(), QStringLiteral("MFirmware update success"));
    }

    // Between the two status requests of a download the board's bwPollTimeout
    // is waited, at most 5 s.
    void pollTimeout_data()
    {
        QTest::addColumn<int>("poll");
        QTest::addColumn<int>("wait");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("30 ms") << 30 << 30;
        // 0xFFFFFF is the largest value the three-byte field can hold, about 4.7 hours in
        // milliseconds. Without the cap a board could stall the update for that long.
        QTest::newRow("capped") << 0xFFFFFF << 5000;
    }

    void pollTimeout()
    {
        QFETCH(int, poll);
        QFETCH(int, wait);
        SimulatedDfuDevice device;
        QVERIFY(device.open());
        device.setPollTimeout(poll);
        QList<int> waits;
        // The protocol waits through the function it is given. Here that function only notes the
        // time asked for, so even the 5 s row finishes at once.
        MorvikDfuProtocol protocol(&device, [&](int msecs) { waits << msecs; });
        QVERIFY(protocol.erase(0x08000000));
        QVERIFY(protocol.writeBlock(0x08000000, QByteArray(32, char(0x11))));
        // One erase and one block make three downloads: erase, pointer and data. Each asks for one
        // wait, and with a poll time of 0 the function is not called at all.
        const QList<int> expected = wait ? QList<int>({ wait, wait, wait }) : QList<int>();
        QCOMPARE(waits, expected);
        // The 33rd byte still reads as erased flash, so the write did not spill over the end of
        // the 32-byte block.
        QCOMPARE(device.flash().left(33), QByteArray(32, char(0x11)) + char(0xFF));
    }

    void badFiles_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QStringList>("outline");
        QTest::addColumn<QStringList>("notices");
        // The last character is the newline, so size() - 2 is the final digit of the checksum. '0'
        // becomes '1' and any other digit becomes '0', so the result differs whatever the right
        // checksum is.
        QByteArray badSum = upperAddress(0x08000000) + line(0, 0x1234, pattern(0, 4));
        badSum[badSum.size() - 2] = badSum[badSum.size() - 2] == '0' ? '1' : '0';
        const QStringList parsing { "MFirmware is parsing...", "S2", "P3" };
        // The checksum line comes between "S2" and "P3", so this row cannot use the common list.
        // The message shows only the record's own 16-bit address, without the upper half.
        QTest::newRow("checksum") << badSum
            << QStringList{ "MFirmware is parsing...", "S2", "MChecksum failed at: 0x1234", "P3",
                            "MFirmware parse fail, firmware update fail !!!", "S6", "P0" }
            << QStringList{};
        // A count of 0x21 is 33 data bytes; with the checksum byte that makes 34 bytes, or 68
        // digits. The zeros are no valid checksum either, yet no checksum line is expected: the
        // count is refused first.
        QByteArray tooLong = upperAddress(0x08000000) + ":21000000" + QByteArray(68, '0') + "\n";
        QTest::newRow("byte count 0x21") << tooLong
            << (parsing + QStringList{ "MFirmware parse fail, firmware update fail !!!", "S6", "P0" }) << QStringList{};
        QVector<Data> outside = run(0x08000000, 2);
        // 0x08200000 is the first address past the 2 MiB of flash. The range is checked sector by
        // sector while erasing, so sector 0 is already erased when the update fails, and
        // programming is not reached.
        outside.append({ 0x08200000, pattern(0, 16) });
        QTest::newRow("out of range") << image(outside)
            << (parsing + QStringList{ "MFirmware file parse success, begin erasing from 0x8000000 to 0x8200000", "S3",
                                       "MErase sector 0 success.", "MSector is out of range: 0x8200000,firmware update fail !!!",
                                       "P4", "MErasing error, firmware update fail !!!", "S6", "P0" })
            << QStringList{ "3000|Erasing error, firmware update fail !!!" };
        // The file holds nothing but the end-of-file record. It parses and there is nothing to
        // erase, so the failure shows only at programming, and a dash stands in for both
        // addresses.
        QTest::newRow("no data") << image({})
            << (parsing + QStringList{ "MFirmware file parse success, begin erasing from - to -", "S3", "P4",
                                       "MErase success, begin programing from - to -", "S4", "S6",
                                       "MPrograming error, Firmware update fail !!!", "P0" })
            << QStringList{ "3000|Programing error, Firmware update fail !!!" };
    }

    void badFiles()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QStringList, outline);
        QFETCH(QStringList, notices);
        Rig rig;
        rig.start(writeFile(_dir, "bad.hex", contents));
        rig.log.clear();
        rig.tick();
        // The first line is left out because it contains the path of the temporary file.
        QCOMPARE(rig.outline().mid(1), outline);
        QCOMPARE(rig.notices, notices);
    }

    void missingAndHugeFiles()
    {
        Rig rig;
        const QString missing = _dir.filePath("missing.hex");
        rig.start(missing);
        rig.log.clear();
        rig.tick();
        // A file that cannot be opened ends the attempt before parsing: one line, and no status or
        // percentage. The dialog repeats that text with an empty title, so its entry begins with
        // "|".
        QCOMPARE(rig.log.size(), 1);
        QVERIFY(rig.log.first().startsWith("MError loading hex file (" + missing + "). "));
        QVERIFY(rig.log.first().endsWith(" " + missing));
        QCOMPARE(rig.dialogs.size(), 1);
        QCOMPARE(rig.dialogs.first(), "|" + rig.log.first().mid(1));

        // Above 16 MiB: refused as a failed parse, without reading it.
        QFile huge(_dir.filePath("huge.hex"));
        QVERIFY(huge.open(QIODevice::WriteOnly));
        // One byte over the limit. resize() sets the size without the test having to write 16 MiB.
        QVERIFY(huge.resize(16 * 1024 * 1024 + 1));
        huge.close();
        Rig big;
        big.start(huge.fileName());
        big.log.clear();
        big.tick();
        QVERIFY(big.log.contains("MFirmware parse fail, firmware update fail !!!"));
        QCOMPARE(big.log.mid(big.log.size() - 2), (QStringList{ "S6", "P0" }));
        QVERIFY(big.device->erasedSectors().isEmpty());
    }

    // Boards that do not answer as they should.
    void deviceFaults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("tail");
        QTest::addColumn<QStringList>("dialogs");
        const QStringList none;
        // The rows list only the end of the outline. In each of them the failing step first
        // reports "P0" and "S0", and the update as a whole then ends with "S6".
        QTest::newRow("idle after the erase download") << "erase-idle"
            << QStringList{ "S3", "P0", "S0", "MErase sector timeout, firmware update fail !!!", "P4",
                            "MErasing error, firmware update fail !!!", "S6", "P0" } << none;
        // 0x8000400 is the start of the second block, 1024 bytes into the image, so the first
        // block went through before the fault.
        QTest::newRow("idle after a block download") << "block-idle"
            << QStringList{ "S4", "P0", "S0", "MPrograming fail at 0x8000400 with 1024 bytes, firmware update fail !!!",
                            "S6", "MPrograming error, Firmware update fail !!!", "P0" }
            << QStringList{ "Error|Programing fail at 0x8000400 with 1024 bytes, firmware update fail !!!" };
        QTest::newRow("silent while programming") << "silent-block"
            << QStringList{ "S4", "P0", "S0", "MPrograming fail at 0x8000400 with 1024 bytes, firmware update fail !!!",
                            "S6", "MPrograming error, Firmware update fail !!!", "P0" }
            << QStringList{ "Error|Programing fail at 0x8000400 with 1024 bytes, firmware update fail !!!" };
        QTest::newRow("silent while erasing") << "silent-erase"
            << QStringList{ "MErase sector 0 success.", "P0", "S0", "MErase sector timeout, firmware update fail !!!", "P4",
                            "MErasing error, firmware update fail !!!", "S6", "P0" } << none;
    }

    void deviceFaults()
    {
        QFETCH(QString, fault);
        QFETCH(QStringList, tail);
        QFETCH(QStringList, dialogs);
        // 128 records of 16 bytes are 2048 bytes. The downloads are numbered from 1: two erases,
        // pointer and data of the first block, then pointer and data of the second.
        QVector<Data> records = run(0x08000000, 128);   // two blocks
        records += run(0x08020000, 2);                   // a second sector
        Rig rig;
        if (fault == "erase-idle") {
            rig.device->setStateAfterDownload(1, SimulatedDfuDevice::DfuIdle);
        } else if (fault == "block-idle") {
            // Downloads: 2 erases, then pointer and data per block: the second block's data.
            rig.device->setStateAfterDownload(2 + 4, SimulatedDfuDevice::DfuIdle);
        } else if (fault == "silent-block") {
            // 2 * 3 requests for the erases and 6 for the first block make 12, so the board falls
            // silent at the 13th.
            rig.device->setSilentFrom(2 * 3 + 6 + 1);   // from the second block's pointer on
        } else {
            // The first erase takes three requests and succeeds, which is why the expected end
            // begins with sector 0's success line.
            rig.device->setSilentFrom(3 + 1);   // the second erase's download goes unanswered
        }
        rig.start(writeFile(_dir, "fault.hex", image(records)));
        rig.log.clear();
        rig.tick();
        QStringList outline = rig.outline();
        QCOMPARE(outline.mid(outline.size() - tail.size()), tail);
        QCOMPARE(rig.dialogs, dialogs);
        // No request to clear, abort, leave or restart ever went out.
        for (const auto& request : rig.device->requests()) {
            QVERIFY(request.request == MorvikDfuProtocol::requestDownload || request.request == MorvikDfuProtocol::requestGetStatus);
            // In DFU a download of length 0 ends the transfer and lets the board leave update
            // mode. After a fault it must not be sent, or the board could try to start
            // half-written firmware.
            QVERIFY(request.request != MorvikDfuProtocol::requestDownload || request.length > 0);
        }
    }

    // Detection: a device counts only when it answers its descriptors.
    void detection_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("cannot open") << "open";
        // A complete USB device descriptor has 18 bytes, so this one is a single byte short.
        QTest::newRow("17-byte descriptor") << "descriptor";
        QTest::newRow("second configuration fails") << "configuration";
        QTest::newRow("silent") << "silent";
    }

    void detection()
    {
        QFETCH(QString, fault);
        Rig rig;
        if (fault == "open") {
            rig.device->setOpenFails(true);
        } else if (fault == "descriptor") {
            rig.device->setDeviceDescriptorLength(17);
        } else if (fault == "configuration") {
            rig.device->setConfigurations(2, 1);
        } else {
            rig.device->setSilent(true);
        }
        rig.start(writeFile(_dir, "detect.hex", image(run(0x08000000, 4))));
        rig.log.clear();
        rig.tick();
        // Two ticks show that a failed attempt reports nothing, leaves the timer running and is
        // made again from the start: the open count grows by one for each tick.
        rig.tick();
        QVERIFY(rig.log.isEmpty());
        QVERIFY(rig.worker->detectionTimer()->isActive());
        QCOMPARE(rig.device->openCount(), 2);
        QVERIFY(rig.device->erasedSectors().isEmpty());
    }

    // The controller on its worker thread, driven as the page drives it.
    void controllerRunsAnUpdate()
    {
        const QVector<Data> records = run(0x08000000, 300);
        auto owned = std::make_unique<SimulatedDfuDevice>();
        // Valid only while the controller lives, since it takes over the board.
        SimulatedDfuDevice* device = owned.get();
        MorvikFirmwareUpdateController controller(std::move(owned));
        QCOMPARE(controller.updateMsg(), kSelectFile);
        QCOMPARE(controller.updateStatus(), 0);
        QVERIFY(controller.worker()->thread() == controller.workerThread());
        QVERIFY(controller.workerThread() != QThread::currentThread());

        QSignalSpy path(&controller, &MorvikFirmwareUpdateController::firmwareFilePathChanged);
        const QString file = writeFile(_dir, "controller.hex", image(records));
        controller.loadFirmwareFile(file);
        controller.loadFirmwareFile(file);
        // Choosing the same file again signals again; the path is not filtered for changes.
        QCOMPARE(path.count(), 2);
        QCOMPARE(controller.filePath(), file);

        QList<int> statuses;
        connect(&controller, &MorvikFirmwareUpdateController::updateStatusChanged, this,
                [&]() { statuses << controller.updateStatus(); });
        controller.startUploading();
        // The worker's reports cross threads as queued calls, so they arrive only while this macro
        // runs the event loop.
        QTRY_COMPARE_WITH_TIMEOUT(controller.updateStatus(), int(MorvikFirmwareUpdateController::UpdateSuccess), 60000);
        // The worker sends the success message after the status, so it may still be on its way and
        // needs a wait of its own. The percentage of 100 was sent before the status and can be
        // compared directly.
        QTRY_COMPARE(controller.updateMsg(), QStringLiteral("Firmware update success"));
        QCOMPARE(controller.updatePercentage(), 100);
        QCOMPARE(statuses, (QList<int>{ 1, 2, 3, 4, 5 }));
        // 300 records fill 4800 bytes (0x12C0), so the 0x2000 bytes compared include erased flash
        // behind the image. Reading the board from this thread relies on the update being
        // finished.
        QCOMPARE(device->flash().left(0x2000), expectedFlash(records, 0x08000000, 0x2000));
    }

    void controllerPlainWrites()
    {
        MorvikFirmwareUpdateController controller(std::make_unique<SimulatedDfuDevice>());
        QSignalSpy status(&controller, &MorvikFirmwareUpdateController::updateStatusChanged);
        // The setter signals only when the value changes, so two equal writes count once, while
        // the slot for the worker's reports signals even for an equal value.
        controller.setUpdateStatus(3);
        controller.setUpdateStatus(3);
        QCOMPARE(status.count(), 1);
        controller.updateStatusSlot(3);   // the worker's reports always signal
        QCOMPARE(status.count(), 2);
        controller.stopUploading();
        // The cancel passes through the worker's thread, so the status has to be waited for. The
        // message needs no wait: it has been the idle text since the controller was built.
        QTRY_COMPARE(controller.updateStatus(), 0);
        QCOMPARE(controller.updateMsg(), kSelectFile);
    }

    void deviceIds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::newRow("default") << "0483:DF11" << 1;
        // Pairs are separated by commas, a space after the comma is accepted, and upper and lower
        // case count alike.
        QTest::newRow("two") << "0483:df11, 1209:2A3B" << 2;
        QTest::newRow("not hexadecimal") << "0483:XYZ1" << 0;
        // 0x10483 does not fit into 16 bits. Such an entry is dropped rather than cut down to
        // 0x0483, which would match a real board.
        QTest::newRow("too large") << "10483:DF11" << 0;
        QTest::newRow("empty") << "" << 0;
    }

    void deviceIds()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        const auto ids = MorvikLibusbDfuTransport::parseIds(text);
        QCOMPARE(ids.size(), count);
        if (text == "0483:DF11") {
            QCOMPARE(ids.first(), (QPair<uint16_t, uint16_t>(0x0483, 0xDF11)));
        }
    }

    // libusb starts, finds no accepted board here and the wait goes on.
    void libusbWithoutBoard()
    {
        // Uses the real transport, so no board with this id may be plugged into the machine: a
        // tick that found one would begin to update it.
        MorvikFirmwareUpdateWorker worker(std::make_unique<MorvikLibusbDfuTransport>(MorvikLibusbDfuTransport::parseIds("0483:DF11")));
        QStringList log;
        connect(&worker, &MorvikFirmwareUpdateWorker::updateStatusChanged, this, [&](int s) { log << QString::number(s); });
        worker.firmwareFilePathChangedSlot(writeFile(_dir, "usb.hex", image(run(0x08000000, 4))));
        worker.startFirmwareUpdateSlot();
        for (int i = 0; i < 3; ++i) {
            worker.usbDeviceDectectTimerSlots();
        }
        // Only the start was reported. Three ticks are well below the ten that end the wait, so
        // the timer must still be active.
        QCOMPARE(log, QStringList{ "1" });
        QVERIFY(worker.detectionTimer()->isActive());
    }
};

// Runs the tests under a QCoreApplication: the timers and queued signals need an application
// object, but no display.
QTEST_GUILESS_MAIN(MorvikFirmwareUpdateTest)
#include "MorvikFirmwareUpdateTest.moc"
