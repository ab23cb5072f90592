#include "TiffWriter.h"

#include "DemDataController.h"
#include "DemDataManager.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

constexpr quint32 kDemSide = 5000;
constexpr quint32 kDemTile = 256;

// A kilobyte figure of /proc/self/status ("VmRSS", "VmHWM"); -1 when unknown.
qint64 statusKilobytes(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key)) {
            return line.mid(int(qstrlen(key)) + 1).trimmed().split(' ').first().toLongLong();
        }
    }
    return -1;
}

// Starts a new peak: VmHWM drops to the current resident size.
bool resetPeak()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

} // namespace

// Figures of the GeoTIFF reader on a 5000 x 5000 float32 model in LZW tiles
// of 256 x 256: load time and the memory the load adds at its peak, against
// the goals of 3 s and three times the raw size. Not a pass/fail test of
// speed: the figures are printed; only a broken load fails.
class DemLoadBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void loadLzwTiles();
};

void DemLoadBenchmark::loadLzwTiles()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dem5000.tif"));
    qint64 fileSize = 0;
    {
        TiffWriter::Image image;
        image.width = kDemSide;
        image.height = kDemSide;
        image.tileWidth = kDemTile;
        image.tileHeight = kDemTile;
        image.lzw = true;
        image.samples.resize(int(kDemSide * kDemSide));
        // Rolling ground at a quarter metre resolution, as models made from
        // integer or decimetre sources hold it.
        for (quint32 r = 0; r < kDemSide; ++r) {
            for (quint32 c = 0; c < kDemSide; ++c) {
                const double h = 800 + 300 * std::sin(r / 350.0) * std::cos(c / 420.0) + 40 * std::sin((r + 2 * c) / 60.0);
                image.samples[int(r * kDemSide + c)] = float(std::round(h * 4) / 4);
            }
        }
        image.tags[33550] = TiffWriter::doubles({ 0.0001, 0.0001, 0 });
        image.tags[33922] = TiffWriter::doubles({ 0, 0, 0, 100.0, 30.0, 0 });
        image.tags[34735] = TiffWriter::geoKeys({ { 1024, 2 }, { 1025, 1 }, { 2048, 4326 }, { 2054, 9102 }, { 2056, 7030 } });
        image.tags[42113] = TiffWriter::ascii(QByteArray("-9999", 6));
        const QByteArray file = TiffWriter::write(image);
        fileSize = file.size();
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(file), qint64(file.size()));
    }

    const double rawMegabytes = kDemSide * kDemSide * 4 / 1e6;
    const bool peakKnown = resetPeak();
    const qint64 before = statusKilobytes("VmRSS:");

    DemDataController controller;
    QElapsedTimer timer;
    timer.start();
    controller.loadFromFile(path);
    const qint64 elapsed = timer.elapsed();
    const qint64 peak = statusKilobytes("VmHWM:");

    QCOMPARE(controller.lastMessage(), QStringLiteral("DEM file parse success"));
    QCOMPARE(DemDataManager::instance()->rows(), int(kDemSide));
    QCOMPARE(controller.cornerCoordinates().count(), int(2 * kDemSide));

    const double addedMegabytes = peakKnown && before > 0 && peak > 0 ? (peak - before) * 1024 / 1e6 : -1;
    qInfo().noquote() << QStringLiteral("GeoTIFF %1 x %1 float32, LZW tiles %2 x %2: file %3 MB (raw %4 MB)")
                             .arg(kDemSide).arg(kDemTile).arg(fileSize / 1e6, 0, 'f', 1).arg(rawMegabytes, 0, 'f', 1);
    qInfo().noquote() << QStringLiteral("load %1 ms (goal < 3000 ms); memory added at peak %2 MB = %3 x raw (goal < 3 x)")
                             .arg(elapsed).arg(addedMegabytes, 0, 'f', 1).arg(addedMegabytes / rawMegabytes, 0, 'f', 2);
}

QTEST_GUILESS_MAIN(DemLoadBenchmark)
#include "DemLoadBenchmark.moc"
