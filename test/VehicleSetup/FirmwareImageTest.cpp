/*
 * Checks how FirmwareImage loads or refuses .bin, .px4, .apj and .ihx files, by its result, its
 * status lines and what the image holds afterwards. Most slots build contents with the fixtures,
 * pass them to _load, which saves them in a shared temporary directory and collects the status
 * lines, and then compare. Slots with a _data partner run once for each of its rows. In the
 * refusal tests the text of the last status line tells which check turned the file down, so a
 * change of wording in FirmwareImage has to be followed here.
 */
#include "FirmwareFixtures.h"
#include "FirmwareImage.h"
#include "VntApplication.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace FirmwareFixtures;

class FirmwareImageTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { FirmwareFixtures::initTestCase("FirmwareImageTest"); }

    void _unsupportedEnding_data();
    void _unsupportedEnding();
    void _binFile();
    void _jsonBoardId_data();
    void _jsonBoardId();
    void _jsonPadsImageToWords();
    void _jsonInflateStopsPastStatedSize();
    void _jsonFaults_data();
    void _jsonFaults();
    void _jsonMetaDataCached();
    void _ihxBlocks_data();
    void _ihxBlocks();
    void _ihxFaults_data();
    void _ihxFaults();
    void _oversizedFilesRefused_data();
    void _oversizedFilesRefused();

private:
    // Loads contents saved under fileName and returns the status lines.
    QStringList _load(FirmwareImage& image, const QString& fileName, const QByteArray& contents,
                      uint32_t boardId, bool& result);

    // Shared by all slots and rows. Rows that use the same file name overwrite the file of the row
    // before.
    QTemporaryDir _dir;
};

// The lambda fills a list local to this call, so pass a fresh image each time and do not load it
// again afterwards. Connecting comes before loadFile, since status lines are sent while it runs.
QStringList FirmwareImageTest::_load(FirmwareImage& image, const QString& fileName, const QByteArray& contents,
                                     uint32_t boardId, bool& result)
{
    const QString path = _dir.filePath(fileName);
    writeFile(path, contents);
    QStringList lines;
    connect(&image, &FirmwareImage::statusMessage, this, [&lines](const QString& line) { lines.append(line); });
    result = image.loadFile(path, boardId);
    return lines;
}

// Endings are matched with their case, so "BIN" and "Px4" are as unknown as "hex".
void FirmwareImageTest::_unsupportedEnding_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::newRow("upper-case bin") << "image.BIN";
    QTest::newRow("mixed-case px4") << "image.Px4";
    QTest::newRow("hex")            << "image.hex";
}

void FirmwareImageTest::_unsupportedEnding()
{
    QFETCH(QString, fileName);
    FirmwareImage image;
    // Starts as the opposite of the expected outcome, so the check below cannot pass on a value
    // that was never set.
    bool result = true;
    const QStringList lines = _load(image, fileName, "data", 50, result);
    QVERIFY(!result);
    // The whole list is compared: the refusal is the single line sent.
    QCOMPARE(lines, QStringList { "Unsupported file format" });
}

// A .bin file is used in place: binFilePath() names the source file itself, and an odd size such
// as 1001 is reported as it is, without padding.
void FirmwareImageTest::_binFile()
{
    FirmwareImage image;
    bool result = false;
    _load(image, "image.bin", imageBytes(1001), 50, result);
    QVERIFY(result);
    QVERIFY(image.isBinFormat());
    QCOMPARE(image.imageSize(), 1001u);
    QCOMPARE(image.binFilePath(), _dir.filePath("image.bin"));

    FirmwareImage missing;
    // Done without _load, which would create the file. The text after the comma is left out of the
    // comparison.
    QSignalSpy spy(&missing, &FirmwareImage::statusMessage);
    QVERIFY(!missing.loadFile(_dir.filePath("missing.bin"), 50));
    QVERIFY(spy.at(0).at(0).toString().startsWith("Unabled to open firmware file " + _dir.filePath("missing.bin") + ", "));

    // An empty image is refused before anything is erased for it.
    FirmwareImage empty;
    bool emptyResult = true;
    const QStringList lines = _load(empty, "empty.bin", QByteArray(), 50, emptyResult);
    QVERIFY(!emptyResult);
    QCOMPARE(lines.last(), "Firmware file has 0 length " + _dir.filePath("empty.bin"));
}

void FirmwareImageTest::_jsonInflateStopsPastStatedSize()
{
    // 64 MiB of zeros compress to a few tens of kilobytes; the file states 1000.
    JsonFirmware bomb;
    bomb.image          = QByteArray(64 * 1024 * 1024, '\0');
    // The fixture adds this delta to the real size: 67,108,864 - 67,107,864 gives the stated 1000.
    // It has to be worked out before the image is cleared below.
    bomb.imageSizeDelta = 1000 - bomb.image.size();
    const QByteArray contents = jsonFirmware(bomb);
    // The 64 MiB source is no longer needed once the document text exists.
    bomb.image.clear();

    FirmwareImage image;
    bool result = true;
    const QStringList lines = _load(image, "bomb.px4", contents, 50, result);
    QVERIFY(!result);
    const QRegularExpression mismatch("^Size for decompressed image does not match stored size: Expected\\(1000\\) Actual\\((\\d+)\\)$");
    const QRegularExpressionMatch match = mismatch.match(lines.last());
    QVERIFY2(match.hasMatch(), qPrintable(lines.last()));
    // Inflating stopped just past the stated size instead of expanding it all.
    const qint64 actual = match.captured(1).toLongLong();
    // The two bounds belong together: more than 1000 shows that the surplus was noticed, and less
    // than 1,048,576 that inflating ended long before the full 67,108,864 bytes.
    QVERIFY(actual > 1000);
    QVERIFY2(actual < 1024 * 1024, qPrintable(lines.last()));
}

// The match is not symmetric: a file for board 9 loads on hardware 255, but a file for 255 is
// refused on hardware 9. Any other pair here needs equal ids.
void FirmwareImageTest::_jsonBoardId_data()
{
    QTest::addColumn<int>("fileBoardId");
    QTest::addColumn<int>("hardwareBoardId");
    QTest::addColumn<bool>("loads");
    QTest::newRow("same board")                 << 50  << 50  << true;
    QTest::newRow("fmu-v2 image on fmu-v3")     << 9   << 255 << true;
    QTest::newRow("fmu-v3 image on fmu-v2")     << 255 << 9   << false;
    QTest::newRow("other board")                << 50  << 51  << false;
}

void FirmwareImageTest::_jsonBoardId()
{
    QFETCH(int, fileBoardId);
    QFETCH(int, hardwareBoardId);
    QFETCH(bool, loads);

    JsonFirmware firmware;
    firmware.boardId = fileBoardId;
    firmware.image   = imageBytes(512);
    FirmwareImage image;
    bool result = false;
    const QStringList lines = _load(image, "board.px4", jsonFirmware(firmware), static_cast<uint32_t>(hardwareBoardId), result);
    QCOMPARE(result, loads);
    if (!loads) {
        // The file's id comes first, so the refused fmu-v3 row ends in "255 != 9".
        QCOMPARE(lines.last(), QString("Downloaded firmware board id does not match hardware board id: %1 != %2")
                                   .arg(fileBoardId).arg(hardwareBoardId));
    }
}

// 1001 is not a multiple of 4, so the binary written for flashing grows to 1004 bytes with three
// 0xFF bytes at the end, while imageSize() still gives the unpadded 1001. The binary lands beside
// the source file under a fixed name.
void FirmwareImageTest::_jsonPadsImageToWords()
{
    JsonFirmware firmware;
    firmware.image = imageBytes(1001);
    FirmwareImage image;
    bool result = false;
    const QStringList lines = _load(image, "padded.apj", jsonFirmware(firmware), 50, result);
    QVERIFY(result);
    QVERIFY(image.isBinFormat());
    QCOMPARE(image.imageSize(), 1001u);
    QCOMPARE(image.binFilePath(), _dir.filePath("PX4FlashUpgrade.bin"));

    QFile bin(image.binFilePath());
    QVERIFY(bin.open(QIODevice::ReadOnly));
    const QByteArray written = bin.readAll();
    QCOMPARE(written.size(), 1004);
    QCOMPARE(written.left(1001), firmware.image);
    QCOMPARE(written.mid(1001), QByteArray(3, static_cast<char>(0xFF)));

    // A file without metadata loads, saying so for each metadata size key.
    QVERIFY(lines.contains("MAV_AUTOPILOT = 12"));
    QVERIFY(lines.contains("Firmware file missing parameter_xml_size key"));
    QVERIFY(lines.contains("Firmware file missing airframe_xml_size key"));
    QVERIFY(lines.contains("Successfully decompressed image"));
}

// Each row spoils one thing. The expected text is the last status line, so lines sent before the
// fault was found do not matter.
void FirmwareImageTest::_jsonFaults_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("lastLine");

    // JSON allows a colon without a blank, so this file passes as a document. It is refused later,
    // when the compressed bytes are looked up in the text.
    JsonFirmware noBlank;
    noBlank.image     = imageBytes(100);
    noBlank.separator = ":";
    QTest::newRow("no blank after colon") << jsonFirmware(noBlank)
                                          << "Could not find compressed bytes for image in Firmware file";

    JsonFirmware wrongSize;
    wrongSize.image          = imageBytes(1000);
    wrongSize.imageSizeDelta = 1;
    // Key, stated size and actual size, each in its own place.
    QTest::newRow("size mismatch") << jsonFirmware(wrongSize)
                                   << "Size for decompressed image does not match stored size: Expected(1001) Actual(1000)";

    QTest::newRow("not json") << QByteArray("{ \"board_id\": 50, ")
                              << "Supplied file is not a valid JSON document";
    QTest::newRow("missing image") << QByteArray("{ \"board_id\": 50, \"image_size\": 4 }")
                                   << "Firmware file missing required key: The following required keys are missing: image";
    // The message lists key, found type and expected type, so a quoted number is reported as
    // String where Double was wanted.
    QTest::newRow("board id as text") << QByteArray("{ \"board_id\": \"50\", \"image\": \"\", \"image_size\": 4 }")
                                      << "Firmware file has invalid key: Incorrect value type - key:type:expected board_id:String:Double";
    // The image text is no zlib stream either, as the row "not zlib" shows for similar text. That
    // the size is reported means it is judged before any inflating.
    QTest::newRow("zero size") << QByteArray("{ \"board_id\": 50, \"image\": \"AAAA\", \"image_size\": 0 }")
                               << "Firmware file has invalid decompressed size for image_size";
    // 2,000,000,000 still fits a signed 32-bit integer, whose maximum is 2,147,483,647, so the
    // refusal is for being too large and not for a wrapped value.
    QTest::newRow("huge size") << QByteArray("{ \"board_id\": 50, \"image\": \"AAAA\", \"image_size\": 2000000000 }")
                               << "Firmware file has invalid decompressed size for image_size";
    QTest::newRow("not zlib") << QByteArray("{ \"board_id\": 50, \"image\": \"AAAAAAAA\", \"image_size\": 4 }")
                              << "Firmware file has 0 length image";
    // The document check comes first, so the open string is reported as bad JSON and not as
    // missing image bytes.
    QTest::newRow("unterminated text") << QByteArray("{ \"board_id\": 50, \"image_size\": 4, \"image\": \"AAAA")
                                       << "Supplied file is not a valid JSON document";
}

void FirmwareImageTest::_jsonFaults()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, lastLine);
    FirmwareImage image;
    bool result = true;
    const QStringList lines = _load(image, "fault.px4", contents, 50, result);
    QVERIFY(!result);
    // Needed before last(), which must not be called on an empty list.
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.last(), lastLine);
}

void FirmwareImageTest::_jsonMetaDataCached()
{
    // The cache lives beside the settings file.
    QVERIFY(QDir().mkpath(QFileInfo(VntApplication::cachedParameterMetaDataFile()).absolutePath()));
    QString handedOver;
    // The handler is static and so outlives this image; it writes into a local variable of this
    // slot.
    FirmwareImage::setParameterMetaDataHandler([&handedOver](const QString& file) { handedOver = file; });

    JsonFirmware firmware;
    firmware.image        = imageBytes(256);
    firmware.parameterXml = "<parameters><parameter name=\"A\"/></parameters>";
    firmware.airframeXml  = "<airframes/>";
    FirmwareImage image;
    bool result = false;
    const QStringList lines = _load(image, "meta.px4", jsonFirmware(firmware), 50, result);
    // Removed before the first check after loading: a failing QVERIFY returns at once and would
    // leave a handler pointing at a variable that is gone.
    FirmwareImage::setParameterMetaDataHandler({});

    QVERIFY(result);
    QVERIFY(lines.contains("Successfully decompressed parameter_xml"));
    QVERIFY(lines.contains("Successfully decompressed airframe_xml"));
    QCOMPARE(handedOver, VntApplication::cachedParameterMetaDataFile());

    QFile parameterFile(VntApplication::cachedParameterMetaDataFile());
    QVERIFY(parameterFile.open(QIODevice::ReadOnly));
    // The cached files must hold the plain XML, byte for byte as it was before the fixture
    // compressed it.
    QCOMPARE(parameterFile.readAll(), firmware.parameterXml);
    QFile airframeFile(VntApplication::cachedAirframeMetaDataFile());
    QVERIFY(airframeFile.open(QIODevice::ReadOnly));
    QCOMPARE(airframeFile.readAll(), firmware.airframeXml);
}

void FirmwareImageTest::_ihxBlocks_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QList<int>>("blockAddresses");
    QTest::addColumn<QList<int>>("blockSizes");

    // The first record ends at 0x0000 + 16 = 0x0010, exactly where the second begins, so they form
    // one block of 32 bytes.
    QTest::newRow("contiguous records join") << ihxImage({ { 0x0000, imageBytes(16, 1) }, { 0x0010, imageBytes(16, 2) } })
                                             << QList<int> { 0 } << QList<int> { 32 };
    // The second record starts at 0x0020, 16 bytes beyond the end of the first, so it opens a new
    // block.
    QTest::newRow("gap starts a block") << ihxImage({ { 0x0000, imageBytes(16, 1) }, { 0x0020, imageBytes(16, 2) } })
                                        << QList<int> { 0, 0x20 } << QList<int> { 16, 16 };
    // 40 bytes become records of 16, 16 and 8 bytes at 0x1000, 0x1010 and 0x1020, which join
    // again. Replacing the line ends shows that a bare line feed will do.
    QByteArray lf = ihxImage({ { 0x1000, imageBytes(40, 3) } });
    lf.replace("\r\n", "\n");
    QTest::newRow("line feeds only") << lf << QList<int> { 0x1000 } << QList<int> { 40 };
}

void FirmwareImageTest::_ihxBlocks()
{
    QFETCH(QByteArray, contents);
    QFETCH(QList<int>, blockAddresses);
    QFETCH(QList<int>, blockSizes);

    FirmwareImage image;
    bool result = false;
    _load(image, "radio.ihx", contents, 78, result);
    QVERIFY(result);
    QVERIFY(!image.isBinFormat());
    // Compared before the loop, which indexes the blocks by the expected count.
    QCOMPARE(image.ihxBlocks().count(), blockAddresses.count());
    int total = 0;
    for (int i = 0; i < blockAddresses.count(); i++) {
        QCOMPARE(static_cast<int>(image.ihxBlocks()[i].address), blockAddresses[i]);
        QCOMPARE(image.ihxBlocks()[i].bytes.size(), blockSizes[i]);
        total += blockSizes[i];
    }
    // For this format the image size is the sum of the block sizes, with gaps left out: two blocks
    // of 16 with a hole between them give 32.
    QCOMPARE(static_cast<int>(image.imageSize()), total);
}

void FirmwareImageTest::_ihxFaults_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("lastLine");

    QTest::newRow("extended address record")
        << ihxRecord(0, 4, QByteArray::fromHex("0800")) + ihxImage({ { 0, imageBytes(16) } })
        << "Unsupported record type in file: 4";
    // After the two data records the text ends where another record is expected, which is reported
    // as a line without a colon.
    QTest::newRow("no end record") << ihxImage({ { 0, imageBytes(32) } }, false)
                                   << "Incorrectly formatted .ihx file, line does not begin with :";
    // The length byte 0x10 promises 16 data bytes, but a single one follows the address and type.
    QTest::newRow("short line") << QByteArray(":10000000AB\r\n")
                                << "Incorrectly formatted line in .ihx file, line too short";
    // The G in the length field cannot be read as hexadecimal; this is reported with the same
    // words as a short line.
    QTest::newRow("not hexadecimal") << QByteArray(":1G00000000\r\n")
                                     << "Incorrectly formatted line in .ihx file, line too short";
    // A corrupt record in the middle of an otherwise sound file.
    const QByteArray data = imageBytes(16, 7);
    // The expected checksum covers length 0x10, address 0x0010, type 0 and the data. The one found
    // is higher by 1, cut to 8 bits as in the record, so 0xff would become 0x00.
    QTest::newRow("bad checksum")
        << ihxRecord(0x0000, 0, imageBytes(16, 6)) + ihxRecord(0x0010, 0, data, 1) + ihxRecord(0, 1, QByteArray())
        << QString("Checksum mismatch in .ihx file at line 2: expected 0x%1, found 0x%2")
               .arg(FirmwareImage::ihxChecksum(QByteArray::fromHex("100010") + QByteArray(1, 0) + data), 2, 16, QLatin1Char('0'))
               .arg(static_cast<quint8>(FirmwareImage::ihxChecksum(QByteArray::fromHex("100010") + QByteArray(1, 0) + data) + 1), 2, 16, QLatin1Char('0'));
    // Records that carry no bytes make no image, however many there are.
    QByteArray empty;
    for (int i = 0; i < 20000; i++) {
        empty += ihxRecord(static_cast<quint16>(i), 0, QByteArray());
    }
    // The %1 is a placeholder that _ihxFaults fills with the path of the file.
    QTest::newRow("only zero-length records") << empty + ihxRecord(0, 1, QByteArray())
                                              << "Firmware file %1 holds no data to flash";
    QTest::newRow("end record alone") << ihxRecord(0, 1, QByteArray()) << "Firmware file %1 holds no data to flash";
    QTest::newRow("bad checksum on end record") << ihxImage({ { 0, imageBytes(16) } }, false) + ihxRecord(0, 1, QByteArray(), 3)
                                                << "Checksum mismatch in .ihx file at line 2: expected 0xff, found 0x02";
}

void FirmwareImageTest::_ihxFaults()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, lastLine);
    FirmwareImage image;
    bool result = true;
    const QStringList lines = _load(image, "fault.ihx", contents, 78, result);
    QVERIFY(!result);
    // Only rows with a placeholder go through arg(), which prints a warning when there is nothing
    // to replace.
    QCOMPARE(lines.last(), lastLine.contains(QLatin1String("%1")) ? lastLine.arg(_dir.filePath("fault.ihx")) : lastLine);
    // Nothing of a refused file is left to flash.
    QVERIFY(image.ihxBlocks().isEmpty());
    QCOMPARE(image.imageSize(), 0u);
}

void FirmwareImageTest::_oversizedFilesRefused_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<qint64>("size");

    // Sparse files: the size is declared, no gigabytes are written.
    QTest::newRow("bin one byte above 32 MB") << "big.bin" << qint64(32 * 1024 * 1024 + 1);
    QTest::newRow("px4 of 300 MB") << "big.px4" << qint64(300) * 1024 * 1024;
    // 4 << 30 is 4,294,967,296, which would be 0 if the size were cut to 32 bits and would then
    // slip under the limit.
    QTest::newRow("apj of 4 GB") << "big.apj" << (qint64(4) << 30);
    QTest::newRow("ihx of 300 MB") << "big.ihx" << qint64(300) * 1024 * 1024;
}

void FirmwareImageTest::_oversizedFilesRefused()
{
    QFETCH(QString, fileName);
    QFETCH(qint64, size);

    const QString path = _dir.filePath(fileName);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The colon makes the file start like an .ihx line. resize() then extends it, and the end
        // of the scope closes it before it is loaded.
        file.write(":");
        QVERIFY(file.resize(size));
    }
    FirmwareImage image;
    QSignalSpy spy(&image, &FirmwareImage::statusMessage);
    QVERIFY(!image.loadFile(path, 50));
    // Exactly one line means that the size is judged before any other step has something to
    // report.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(),
             QString("Firmware file %1 not loaded. File too large: %2 bytes (the limit for firmware files is 32 MB)").arg(path).arg(size));
    QCOMPARE(image.imageSize(), 0u);
    QVERIFY(image.ihxBlocks().isEmpty());
    QFile::remove(path);
}

QTEST_GUILESS_MAIN(FirmwareImageTest)
#include "FirmwareImageTest.moc"
