// The Intel HEX image of the firmware updater: records read from the text,
// the flash sectors and the blocks they are written in.
#include "HexFixtures.h"
#include "MorvikHexImage.h"

#include <QTest>

using namespace HexFixtures;

Q_DECLARE_METATYPE(QVector<HexFixtures::Data>)

namespace {

QByteArray ff(int n)
{
    return QByteArray(n, char(0xFF));
}

} // namespace

class MorvikHexImageTest : public QObject
{
    Q_OBJECT

private slots:
    void recordsFromText()
    {
        const QVector<Data> data = run(0x08000000, 3);
        const auto parsed = MorvikHexImage::parse(image(data));
        QVERIFY(parsed.ok);
        QCOMPARE(parsed.records.size(), 3);
        QCOMPARE(parsed.records[1].address, 0x08000010u);
        QCOMPARE(parsed.records[1].count, uint8_t(16));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(parsed.records[1].data.data()), 16), data[1].bytes);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(parsed.records[1].data.data()) + 16, 16), ff(16));
        // Lower case parses alike.
        const auto lower = MorvikHexImage::parse(image(data).toLower());
        QVERIFY(lower.ok);
        QCOMPARE(lower.records.size(), 3);
        QCOMPARE(lower.records[2].address, parsed.records[2].address);
    }

    // Data before the first extended linear address, and after an end of
    // file until the next one, are dropped.
    void droppedRecords()
    {
        QByteArray text = line(0, 0x0000, pattern(0, 16));                 // no upper address yet
        text += upperAddress(0x08000000) + line(0, 0x0020, pattern(0x08000020, 16));
        text += line(1, 0, QByteArray());                                  // end of file
        text += line(0, 0x0040, pattern(0x08000040, 16));                  // dropped
        text += upperAddress(0x08010000) + line(0, 0x0000, pattern(0x08010000, 16));
        const auto parsed = MorvikHexImage::parse(text);
        QVERIFY(parsed.ok);
        QCOMPARE(parsed.records.size(), 2);
        QCOMPARE(parsed.records[0].address, 0x08000020u);
        QCOMPARE(parsed.records[1].address, 0x08010000u);
    }

    void badLines_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("checksumAddress");
        QByteArray tooLong = upperAddress(0x08000000) + ":2100000000";
        tooLong += QByteArray(66, '0') + "00\n";
        QByteArray badSum = upperAddress(0x08000000) + line(0, 0x1234, pattern(0, 4));
        badSum[badSum.size() - 2] = badSum[badSum.size() - 2] == '0' ? '1' : '0';
        QByteArray badDigit = upperAddress(0x08000000) + line(0, 0x0010, pattern(0, 4));
        badDigit[badDigit.indexOf(":", 1) + 9] = 'G';
        QByteArray blankInside = upperAddress(0x08000000) + line(0, 0x0020, pattern(0, 4));
        blankInside.insert(blankInside.indexOf(":", 1) + 10, ' ');
        QTest::newRow("byte count 0x21") << tooLong << -1;
        QTest::newRow("wrong checksum") << badSum << 0x1234;
        QTest::newRow("not a digit") << badDigit << 0x0010;
        QTest::newRow("blank inside a record") << blankInside << 0x0020;
    }

    void badLines()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, checksumAddress);
        const auto parsed = MorvikHexImage::parse(text);
        QVERIFY(!parsed.ok);
        QCOMPARE(parsed.checksumAddress, checksumAddress);
    }

    // A record of 32 bytes is two records of 16: none of its bytes is lost.
    void longRecordsSplit()
    {
        const QVector<Data> data = run(0x08000000, 4, 32);
        const auto parsed = MorvikHexImage::parse(image(data));
        QVERIFY(parsed.ok);
        QCOMPARE(parsed.records.size(), 8);
        QCOMPARE(parsed.records[1].address, 0x08000010u);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(parsed.records[1].data.data()), 16), data[0].bytes.mid(16));
        const auto blocks = MorvikHexImage::pack(parsed.records);
        QCOMPARE(blocks.size(), 1);
        QCOMPARE(blocks[0].data, data[0].bytes + data[1].bytes + data[2].bytes + data[3].bytes);
    }

    void sectors_data()
    {
        QTest::addColumn<uint>("address");
        QTest::addColumn<int>("sector");
        QTest::newRow("start") << 0x08000000u << 0;
        QTest::newRow("end of sector 0") << 0x0801FFFFu << 0;
        QTest::newRow("sector 2") << 0x08040000u << 2;
        QTest::newRow("last byte") << 0x081FFFFFu << 15;
        QTest::newRow("past the flash") << 0x08200000u << -1;
        QTest::newRow("below the flash") << 0x07FFFFFFu << -1;
    }

    void sectors()
    {
        QFETCH(uint, address);
        QFETCH(int, sector);
        QCOMPARE(MorvikHexImage::sectorOf(address), sector);
    }

    void packing_data()
    {
        QTest::addColumn<QVector<Data>>("records");
        QTest::addColumn<QVector<uint>>("addresses");
        QTest::addColumn<QVector<int>>("lengths");
        QTest::newRow("100 records") << run(0x08000000, 100) << QVector<uint>{ 0x08000000, 0x08000400 } << QVector<int>{ 1024, 576 };
        QTest::newRow("99 records") << run(0x08000000, 99) << QVector<uint>{ 0x08000000, 0x08000400 } << QVector<int>{ 1024, 576 };
        // A run starting 16 past a flash word: its first record is a word of its own.
        QTest::newRow("run at 32 + 16") << run(0x08000030, 3) << QVector<uint>{ 0x08000020, 0x08000040 } << QVector<int>{ 32, 32 };
        QVector<Data> misaligned = run(0x08000000, 4);
        misaligned.append({ 0x08000038, pattern(0x08000038, 8) });
        QTest::newRow("misaligned after a run") << misaligned << QVector<uint>{ 0x08000000, 0x08000020 } << QVector<int>{ 32, 32 };
        QVector<Data> twoRuns = run(0x08000000, 2);
        twoRuns += run(0x08040000, 2);
        QTest::newRow("sectors 0 and 2") << twoRuns << QVector<uint>{ 0x08000000, 0x08040000 } << QVector<int>{ 32, 32 };
    }

    void packing()
    {
        QFETCH(QVector<Data>, records);
        QFETCH(QVector<uint>, addresses);
        QFETCH(QVector<int>, lengths);
        const auto parsed = MorvikHexImage::parse(image(records));
        QVERIFY(parsed.ok);
        const auto blocks = MorvikHexImage::pack(parsed.records);
        QCOMPARE(blocks.size(), addresses.size());
        QByteArray flash(0x50000, char(0xFF));
        for (int i = 0; i < blocks.size(); ++i) {
            QCOMPARE(blocks[i].address, addresses[i]);
            QCOMPARE(blocks[i].data.size(), lengths[i]);
            flash.replace(int(blocks[i].address - 0x08000000), blocks[i].data.size(), blocks[i].data);
        }
        // Written in order, the blocks leave exactly the image in flash.
        QCOMPARE(flash, expectedFlash(records, 0x08000000, 0x50000));
    }

    void packingDetails()
    {
        // 99 records: the last 16 bytes of the second block are 0xFF.
        auto parsed = MorvikHexImage::parse(image(run(0x08000000, 99)));
        auto blocks = MorvikHexImage::pack(parsed.records);
        QCOMPARE(blocks[1].data.right(16), ff(16));

        // A run at 32 + 16: the window's first 16 bytes are 0xFF.
        parsed = MorvikHexImage::parse(image(run(0x08000030, 1)));
        blocks = MorvikHexImage::pack(parsed.records);
        QCOMPARE(blocks.size(), 1);
        QCOMPARE(blocks[0].data.left(16), ff(16));

        // A misaligned record after a run: the window repeats the earlier
        // bytes of its flash word, and the block before it is cut there.
        QVector<Data> records = run(0x08000000, 4);
        records.append({ 0x08000038, pattern(0x08000038, 8) });
        parsed = MorvikHexImage::parse(image(records));
        blocks = MorvikHexImage::pack(parsed.records);
        QCOMPARE(blocks[0].data.size(), 32);   // was 64, cut at 0x08000020
        QCOMPARE(blocks[1].data, records[2].bytes + records[3].bytes.left(8) + records[4].bytes);
    }
};

QTEST_GUILESS_MAIN(MorvikHexImageTest)
#include "MorvikHexImageTest.moc"
