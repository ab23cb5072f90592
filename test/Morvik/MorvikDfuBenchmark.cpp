// Figures of the USB firmware updater: parsing and packing a 2 MiB image (and
// a 4 MiB one, to show the cost grows linearly), with gap-free records and
// with 1 % misaligned ones, and a whole update against the simulated board
// at zero latency (requests per image, station time per request).
#include "HexFixtures.h"
#include "MorvikFirmwareUpdateWorker.h"
#include "MorvikHexImage.h"
#include "SimulatedDfuDevice.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace HexFixtures;

namespace {

QByteArray makeImage(int records, bool misaligned)
{
    QVector<Data> data = run(0x08000000, records);
    if (misaligned) {
        for (int i = 50; i < data.size(); i += 100) {
            data[i].address += 4;
            data[i].bytes = data[i].bytes.left(12);
        }
    }
    return image(data);
}

// Best of seven runs of parse and pack, in milliseconds: the machine may be busy.
double parseAndPackMsecs(const QByteArray& text, int* blocks)
{
    double best = 1e12;
    for (int round = 0; round < 7; ++round) {
        QElapsedTimer timer;
        timer.start();
        const auto parsed = MorvikHexImage::parse(text);
        const auto packed = MorvikHexImage::pack(parsed.records);
        best = std::min(best, timer.nsecsElapsed() / 1e6);
        *blocks = packed.size();
    }
    return best;
}

} // namespace

class MorvikDfuBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void parseAndPack_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<bool>("misaligned");
        QTest::newRow("2 MiB gap-free") << 131072 << false;
        QTest::newRow("2 MiB, 1 % misaligned") << 131072 << true;
        QTest::newRow("4 MiB gap-free") << 262144 << false;
        QTest::newRow("4 MiB, 1 % misaligned") << 262144 << true;
    }

    void parseAndPack()
    {
        QFETCH(int, records);
        QFETCH(bool, misaligned);
        const QByteArray text = makeImage(records, misaligned);
        int blocks = 0;
        const double msecs = parseAndPackMsecs(text, &blocks);
        qInfo("%s: %.1f ms for %d records (%d bytes of HEX text) into %d blocks", QTest::currentDataTag(), msecs, records,
              int(text.size()), blocks);
    }

    void wholeUpdate()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("bench.hex");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(makeImage(131072, false));
        file.close();

        auto owned = std::make_unique<SimulatedDfuDevice>();
        SimulatedDfuDevice* device = owned.get();
        MorvikFirmwareUpdateWorker worker(std::move(owned));
        QString last;
        connect(&worker, &MorvikFirmwareUpdateWorker::updateStatusStringChanged, this, [&](const QString& m) { last = m; });
        worker.firmwareFilePathChangedSlot(path);
        worker.startFirmwareUpdateSlot();
        QElapsedTimer timer;
        timer.start();
        worker.usbDeviceDectectTimerSlots();
        const double msecs = timer.nsecsElapsed() / 1e6;
        QCOMPARE(last, QStringLiteral("Firmware update success"));
        const int requests = device->requests().size();
        qInfo("2 MiB update at zero latency: %d requests, %.1f ms in all, %.2f us per request (parsing and the simulated board included)",
              requests, msecs, msecs * 1000 / requests);
    }
};

QTEST_GUILESS_MAIN(MorvikDfuBenchmark)
#include "MorvikDfuBenchmark.moc"
