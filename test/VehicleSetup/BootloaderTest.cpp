/*
 * Runs Bootloader through whole sessions with a ScriptedBootloader, which plays the board at the
 * other end of a port and can be told to misbehave. A session opens the port, reads the board
 * info, erases, programs and verifies, in that order; radios take an extra preparation step before
 * the erase. Results are checked from both sides: return values, error strings and progress
 * signals from Bootloader, flash contents and reboot count from the device. Error strings are
 * compared in full, so changing the wording or the nesting of prefixes in Bootloader breaks these
 * tests.
 */
#include "Bootloader.h"
#include "FirmwareFixtures.h"
#include "FirmwareImage.h"
#include "ScriptedBootloader.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace FirmwareFixtures;

// The bootloader protocol against a scripted bootloader on a pseudo-terminal.
class BootloaderTest : public QObject
{
    Q_OBJECT

private slots:
    // The qualification is needed: inside the class the plain name finds this slot, which hides
    // the fixture function.
    void initTestCase() { FirmwareFixtures::initTestCase("BootloaderTest"); }

    void _imageChecksum();
    // Qt Test pairs a slot with the one of the same name plus "_data" and runs it once for each
    // row, so the two must be renamed together.
    void _boardInfo_data();
    void _boardInfo();
    void _boardInfoFaults_data();
    void _boardInfoFaults();
    void _flashBinWithCrc();
    void _flashBinReadBack();
    void _flashFaults_data();
    void _flashFaults();
    void _radioInNormalFirmware();
    void _radioInBootloader();
    void _radioSilent();

private:
    // Gives null when the device does not start, so callers check the pointer before using it. The
    // caller owns the device and must keep it alive while Bootloader talks to it.
    std::unique_ptr<ScriptedBootloader> _startDevice(const ScriptedBootloader::Config& config);
    // A loaded binary image of bytes, saved in the test's folder.
    std::unique_ptr<FirmwareImage> _binImage(const QByteArray& bytes);

    // Shared by the tests of this class and deleted with its files when the test object goes.
    QTemporaryDir _dir;
};

std::unique_ptr<ScriptedBootloader> BootloaderTest::_startDevice(const ScriptedBootloader::Config& config)
{
    auto device = std::make_unique<ScriptedBootloader>(config);
    if (!device->start()) {
        return nullptr;
    }
    return device;
}

std::unique_ptr<FirmwareImage> BootloaderTest::_binImage(const QByteArray& bytes)
{
    // The name depends on the size alone, so two images of equal size would share a file. The
    // tests here use 100, 128 and 200 bytes.
    const QString path = _dir.filePath(QStringLiteral("image-%1.bin").arg(bytes.size()));
    writeFile(path, bytes);
    auto image = std::make_unique<FirmwareImage>();
    // A failed load destroys the image and gives null. The explicit move is required, since a
    // local inside a conditional expression is not moved implicitly and a unique_ptr cannot be
    // copied.
    return image->loadFile(path, 50) ? std::move(image) : nullptr;
}

void BootloaderTest::_imageChecksum()
{
    // The common CRC-32 gives 0x352441c2 for "abc", so this variant cannot be replaced by a stock
    // library routine.
    QCOMPARE(Bootloader::crc32("abc", 3), 0xca6598d0u);
    // Folding in parts gives the checksum of the whole.
    const QByteArray bytes = imageBytes(10000);
    // The third argument carries the checksum of the first 77 bytes into the remaining 9923.
    // Splitting at an odd offset shows that the result does not depend on aligned parts.
    QCOMPARE(Bootloader::crc32(bytes.constData() + 77, bytes.size() - 77, Bootloader::crc32(bytes.constData(), 77)),
             ScriptedBootloader::referenceCrc(bytes));
}

void BootloaderTest::_boardInfo_data()
{
    QTest::addColumn<uint>("version");
    QTest::addColumn<uint>("boardId");
    QTest::addColumn<uint>("flashSize");
    QTest::addColumn<uint>("reportedBoardId");

    QTest::newRow("fmu-v5")                     << 5u << 50u << 2097152u << 50u;
    // Board 9 is reported as 255 when the bootloader is version 5 and the flash is larger than
    // 0xFC000; 2080768 is 0x1FC000.
    QTest::newRow("fmu-v2 large flash is v3")   << 5u << 9u  << 2080768u << 255u;
    // Exactly 0xFC000 (1032192) is not over the limit, so the id stays 9.
    QTest::newRow("fmu-v2 at the flash limit")  << 5u << 9u  << 0xFC000u << 9u;
    // Version 4 keeps the id at 9 even though the flash size is above the limit.
    QTest::newRow("fmu-v2 with bootloader v4")  << 4u << 9u  << 2097152u << 9u;
    QTest::newRow("bootloader v2")              << 2u << 6u  << 1032192u << 6u;
}

void BootloaderTest::_boardInfo()
{
    QFETCH(uint, version);
    QFETCH(uint, boardId);
    QFETCH(uint, flashSize);
    QFETCH(uint, reportedBoardId);

    ScriptedBootloader::Config config;
    config.bootloaderVersion = version;
    config.boardId           = boardId;
    config.flashSize         = flashSize;
    auto device = _startDevice(config);
    QVERIFY(device);

    // The constructor flag selects the radio protocol; false is for a flight controller board.
    Bootloader bootloader(false);
    QVERIFY2(bootloader.open(device->portName()), qPrintable(bootloader.errorString()));
    uint32_t gotVersion = 0, gotBoardId = 0, gotFlashSize = 0;
    QVERIFY2(bootloader.getBoardInfo(gotVersion, gotBoardId, gotFlashSize), qPrintable(bootloader.errorString()));
    QCOMPARE(gotVersion, version);
    // Of the three values, the board id is the one that may differ from what the device was
    // configured with.
    QCOMPARE(gotBoardId, reportedBoardId);
    QCOMPARE(gotFlashSize, flashSize);
}

void BootloaderTest::_boardInfoFaults_data()
{
    QTest::addColumn<uint>("version");
    // Command 0 means that no fault is scripted; the version alone then causes the failure.
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("error");

    // Versions 1 and 6 lie just outside the range, while _boardInfo has 2, 4 and 5 accepted.
    QTest::newRow("bootloader v1") << 1u << 0 << false << QByteArray()
                                   << "Get Board Info: Found unsupported bootloader version: 1";
    QTest::newRow("bootloader v6") << 6u << 0 << false << QByteArray()
                                   << "Get Board Info: Found unsupported bootloader version: 6";
    // A reply is a sync byte, 0x12, followed by a status byte. The sync byte is right here, so the
    // status 0x13 is what gets reported.
    QTest::newRow("sync invalid") << 5u << int(Bootloader::PROTO_GET_SYNC) << false << QByteArray("\x12\x13", 2)
                                  << "Get Board Info: Sync: Send Command: Command failed: 0x13 (PROTO_INVALID)";
    // The explicit length matters: the first byte is zero and would otherwise end the string. With
    // a wrong sync byte the error shows both bytes instead of decoding the status.
    QTest::newRow("bad sync byte") << 5u << int(Bootloader::PROTO_GET_SYNC) << false << QByteArray("\x00\x10", 2)
                                   << "Get Board Info: Sync: Send Command: Invalid sync response: 0x00 0x10";
    QTest::newRow("unknown status") << 5u << int(Bootloader::PROTO_GET_SYNC) << false << QByteArray("\x12\x42", 2)
                                    << "Get Board Info: Sync: Send Command: Command failed: 0x42 (Unknown response code)";
    // The fault sits on a later command, so the sync succeeds first. Status 0x14 has its own
    // message in place of the general "Command failed" text.
    QTest::newRow("faulty silicon") << 5u << int(Bootloader::PROTO_GET_DEVICE) << false << QByteArray("\x12\x14", 2)
                                    << "Get Board Info: Get Device: This board is using a microcontroller with faulty silicon "
                                       "and an incorrect configuration and should be put out of service.";
    // Each calling layer puts its name in front, which is why the time-out ends up behind four
    // prefixes.
    QTest::newRow("sync time-out") << 5u << int(Bootloader::PROTO_GET_SYNC) << true << QByteArray()
                                   << "Get Board Info: Sync: Send Command: Get Command Response: "
                                      "Timeout waiting for bytes to be available";
}

void BootloaderTest::_boardInfoFaults()
{
    QFETCH(uint, version);
    QFETCH(int, command);
    QFETCH(bool, silent);
    QFETCH(QByteArray, reply);
    QFETCH(QString, error);

    ScriptedBootloader::Config config;
    config.bootloaderVersion = version;
    auto device = _startDevice(config);
    QVERIFY(device);
    // The fault must be in place before getBoardInfo sends its first command.
    if (command) {
        ScriptedBootloader::Fault fault;
        fault.kind  = silent ? ScriptedBootloader::FaultKind::Silent : ScriptedBootloader::FaultKind::Reply;
        fault.reply = reply;
        device->setFault(static_cast<uint8_t>(command), fault);
    }

    Bootloader bootloader(false);
    QVERIFY(bootloader.open(device->portName()));
    // The outputs are needed for the call but are not checked after a failure.
    uint32_t v = 0, b = 0, f = 0;
    QVERIFY(!bootloader.getBoardInfo(v, b, f));
    QCOMPARE(bootloader.errorString(), error);
}

void BootloaderTest::_flashBinWithCrc()
{
    // 100 bytes on a 2048-byte flash: chunks of 64 and 36, the rest folded in as 0xFF.
    ScriptedBootloader::Config config;
    config.flashSize = 2048;
    auto device = _startDevice(config);
    QVERIFY(device);
    const QByteArray bytes = imageBytes(100);
    auto image = _binImage(bytes);
    QVERIFY(image);

    Bootloader bootloader(false);
    QVERIFY(bootloader.open(device->portName()));
    uint32_t v = 0, b = 0, f = 0;
    // Each test here that flashes reads the board info first; keep that order when adding one.
    QVERIFY(bootloader.getBoardInfo(v, b, f));
    QVERIFY(bootloader.eraseChip());

    // Created after the erase, so the two counted signals come from programImage alone.
    QSignalSpy progress(&bootloader, &Bootloader::updateProgress);
    QVERIFY2(bootloader.programImage(image.get()), qPrintable(bootloader.errorString()));
    QCOMPARE(progress.count(), 2);
    // The arguments are the bytes done so far and the total, not the size of the chunk: 64, then
    // 64 + 36 = 100.
    QCOMPARE(progress.at(0), QVariantList({ 64, 100 }));
    QCOMPARE(progress.at(1), QVariantList({ 100, 100 }));
    QCOMPARE(device->flash().left(100), bytes);

    QVERIFY2(bootloader.verifyImage(image.get()), qPrintable(bootloader.errorString()));
    // The reboot belongs to the verify step, so the count is read after it.
    QCOMPARE(device->rebootCount(), 1);
}

void BootloaderTest::_flashBinReadBack()
{
    // Bootloader v2 has no CRC: the flash is read back in chunks of 40.
    ScriptedBootloader::Config config;
    config.bootloaderVersion = 2;
    config.flashSize         = 4096;
    auto device = _startDevice(config);
    QVERIFY(device);
    const QByteArray bytes = imageBytes(128);
    auto image = _binImage(bytes);

    Bootloader bootloader(false);
    QVERIFY(bootloader.open(device->portName()));
    uint32_t v = 0, b = 0, f = 0;
    QVERIFY(bootloader.getBoardInfo(v, b, f));
    QVERIFY(bootloader.eraseChip());
    QVERIFY(bootloader.programImage(image.get()));

    // A new spy after programming keeps the write progress out of the read-back count.
    QSignalSpy progress(&bootloader, &Bootloader::updateProgress);
    QVERIFY2(bootloader.verifyImage(image.get()), qPrintable(bootloader.errorString()));
    // 128 bytes in chunks of 40 make 40 + 40 + 40 + 8, hence four signals, with 120 at the third
    // and 128 at the last.
    QCOMPARE(progress.count(), 4);
    QCOMPARE(progress.at(2), QVariantList({ 120, 128 }));
    QCOMPARE(progress.at(3), QVariantList({ 128, 128 }));
}

void BootloaderTest::_flashFaults_data()
{
    QTest::addColumn<uint>("version");
    QTest::addColumn<int>("faultCommand");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("crcMismatch");
    // -1 stands for no failure, because 0 is a valid flash address.
    QTest::addColumn<int>("compareFailureAddress");
    // Names the step that has to fail; the steps before it must succeed and those after it are not
    // run.
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("error");

    const QByteArray failed("\x12\x11", 2);
    QTest::newRow("erase refused") << 5u << int(Bootloader::PROTO_CHIP_ERASE) << failed << false << -1 << "erase"
                                   << "Erase failed: Send Command: Command failed: 0x11 (PROTO_FAILED)";
    // The first chunk is already refused, so the address in the message is 0.
    QTest::newRow("program refused") << 5u << int(Bootloader::PROTO_PROG_MULTI) << failed << false << -1 << "program"
                                     << "Flash failed: Command failed: 0x11 (PROTO_FAILED) at address 0x00000000";
    // The values depend on the image bytes, so %1 and %2 are filled in by _flashFaults.
    QTest::newRow("crc mismatch") << 5u << 0 << QByteArray() << true << -1 << "verify"
                                  << "CRC mismatch: board(0x%1) file(0x%2)";
    // Version 2 is used because its read-back can name an address. 0x53 is 83, which falls at
    // offset 3 of the third 40-byte chunk (80 to 119), so an address counted from the start of a
    // chunk would not pass.
    QTest::newRow("compare failure") << 2u << 0 << QByteArray() << false << 0x53 << "verify"
                                     << "Compare failed: expected(0x%1) actual(0x%2) at address: 0x00000053";
}

void BootloaderTest::_flashFaults()
{
    QFETCH(uint, version);
    QFETCH(int, faultCommand);
    QFETCH(QByteArray, reply);
    QFETCH(bool, crcMismatch);
    QFETCH(int, compareFailureAddress);
    QFETCH(QString, step);
    QFETCH(QString, error);

    ScriptedBootloader::Config config;
    config.bootloaderVersion = version;
    config.flashSize         = 1024;
    auto device = _startDevice(config);
    QVERIFY(device);
    if (faultCommand) {
        ScriptedBootloader::Fault fault;
        fault.kind  = ScriptedBootloader::FaultKind::Reply;
        fault.reply = reply;
        device->setFault(static_cast<uint8_t>(faultCommand), fault);
    }
    device->setCrcMismatch(crcMismatch);
    device->setCompareFailureAddress(compareFailureAddress);

    const QByteArray bytes = imageBytes(200);
    auto image = _binImage(bytes);
    Bootloader bootloader(false);
    QVERIFY(bootloader.open(device->portName()));
    uint32_t v = 0, b = 0, f = 0;
    QVERIFY(bootloader.getBoardInfo(v, b, f));

    // From here ok holds the result of the latest step run, and the check after the branches
    // expects the step named in the row to have failed.
    bool ok = bootloader.eraseChip();
    if (step != "erase") {
        QVERIFY(ok);
        ok = bootloader.programImage(image.get());
        if (step != "program") {
            QVERIFY(ok);
            ok = bootloader.verifyImage(image.get());
            // The board is started again even when the check fails.
            QCOMPARE(device->rebootCount(), 1);
        }
    }
    QVERIFY(!ok);

    if (crcMismatch) {
        // The checksum covers the whole flash, so the 200 image bytes are followed by 824 bytes of
        // 0xFF, the erased state.
        QByteArray flash(1024, static_cast<char>(0xFF));
        flash.replace(0, bytes.size(), bytes);
        const uint32_t crc = ScriptedBootloader::referenceCrc(flash);
        // In mismatch mode the device reports the checksum with its lowest bit flipped, so a file
        // value ending in 4 appears as 5 for the board. The width of 4 is a minimum and does not
        // cut longer values.
        error = error.arg(crc ^ 1, 4, 16, QLatin1Char('0')).arg(crc, 4, 16, QLatin1Char('0'));
    } else if (compareFailureAddress >= 0) {
        const quint8 expected = static_cast<quint8>(bytes.at(compareFailureAddress));
        // The device answers with the inverted byte at that address, for example 0xF0 for 0x0F.
        // The cast is needed because ~ works on an int and would leave the upper bits set.
        error = error.arg(expected, 2, 16, QLatin1Char('0')).arg(static_cast<quint8>(~expected), 2, 16, QLatin1Char('0'));
    }
    QCOMPARE(bootloader.errorString(), error);
}

void BootloaderTest::_radioInNormalFirmware()
{
    // A radio in its normal firmware: the syncs time out, then the AT commands
    // give its board id; "AT&UPDATE" starts its bootloader for the flash.
    ScriptedBootloader::Config config;
    config.radio     = true;
    config.boardId   = 78;
    config.flashSize = 0;
    auto device = _startDevice(config);
    QVERIFY(device);

    const QByteArray block1 = imageBytes(100, 3);
    const QByteArray block2 = imageBytes(30, 4);
    const QString path = _dir.filePath("radio.ihx");
    // Two blocks with a hole between them check that each is written at its own address and not
    // packed behind the other.
    writeFile(path, ihxImage({ { 0x0400, block1 }, { 0x2000, block2 } }));
    FirmwareImage image;
    QVERIFY(image.loadFile(path, 78));

    Bootloader bootloader(true);
    QVERIFY(bootloader.open(device->portName()));
    // Version and flash size start at 1 so that the zeros expected below prove they were written
    // by the call.
    uint32_t v = 1, b = 0, f = 1;
    QVERIFY2(bootloader.getBoardInfo(v, b, f), qPrintable(bootloader.errorString()));
    QCOMPARE(b, 78u);
    QCOMPARE(v, 0u);
    QCOMPARE(f, 0u);

    // Must come before the erase: the radio is still in its normal firmware and cannot take
    // bootloader commands until it has switched.
    QVERIFY2(bootloader.prepareRadioFlash(), qPrintable(bootloader.errorString()));
    QVERIFY2(bootloader.eraseChip(), qPrintable(bootloader.errorString()));
    QVERIFY2(bootloader.programImage(&image), qPrintable(bootloader.errorString()));
    QCOMPARE(device->flash().mid(0x0400, 100), block1);
    QCOMPARE(device->flash().mid(0x2000, 30), block2);

    // Read back block by block; a difference names the absolute address.
    QVERIFY2(bootloader.verifyImage(&image), qPrintable(bootloader.errorString()));
    QCOMPARE(device->rebootCount(), 1);
}

void BootloaderTest::_radioInBootloader()
{
    ScriptedBootloader::Config config;
    config.radio             = true;
    // The radio starts out in its bootloader, so its board id is obtained without the detour
    // through its normal firmware.
    config.radioInBootloader = true;
    config.boardId           = 78;
    auto device = _startDevice(config);
    QVERIFY(device);
    // The address lies 5 bytes into the block at 0x2000, so the bad byte is block.at(5).
    device->setCompareFailureAddress(0x2005);

    const QString path = _dir.filePath("radio2.ihx");
    const QByteArray block = imageBytes(16, 5);
    writeFile(path, ihxImage({ { 0x2000, block } }));
    FirmwareImage image;
    QVERIFY(image.loadFile(path, 78));

    Bootloader bootloader(true);
    QVERIFY(bootloader.open(device->portName()));
    uint32_t v = 0, b = 0, f = 0;
    QVERIFY2(bootloader.getBoardInfo(v, b, f), qPrintable(bootloader.errorString()));
    QCOMPARE(b, 78u);
    // The preparation has to succeed as well when the radio is already in its bootloader.
    QVERIFY(bootloader.prepareRadioFlash());
    QVERIFY(bootloader.eraseChip());
    QVERIFY(bootloader.programImage(&image));
    QVERIFY(!bootloader.verifyImage(&image));
    // The message gives the absolute address, 0x2000 + 5, not the offset within the block.
    QCOMPARE(bootloader.errorString(), QString("Compare failed: expected(0x%1) actual(0x%2) at address: 0x00002005")
                                           .arg(static_cast<quint8>(block.at(5)), 2, 16, QLatin1Char('0'))
                                           .arg(static_cast<quint8>(~block.at(5)), 2, 16, QLatin1Char('0')));
    // The failed comparison does not leave the radio in its bootloader: it is still rebooted,
    // once.
    QCOMPARE(device->rebootCount(), 1);
}

void BootloaderTest::_radioSilent()
{
    ScriptedBootloader::Config config;
    config.radio = true;
    auto device = _startDevice(config);
    QVERIFY(device);
    // Set before the port is opened, so the radio is silent from the first exchange on.
    device->setRadioSilent(true);

    Bootloader bootloader(true);
    QVERIFY(bootloader.open(device->portName()));
    uint32_t v = 0, b = 0, f = 0;
    QVERIFY(!bootloader.getBoardInfo(v, b, f));
    // The reported error is the one from the command-mode attempt, not the sync time-out that led
    // to it.
    QCOMPARE(bootloader.errorString(), QString("Get Board Info: Unable to put radio into command mode +++"));

}

QTEST_GUILESS_MAIN(BootloaderTest)
#include "BootloaderTest.moc"
