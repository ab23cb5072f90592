/*
 * Times four parts of the firmware upgrade on generated data, prints the figures and fails the
 * slot whose figure misses its bound. The slots do not depend on one another; they share a
 * temporary directory for their files. Programming goes through _program, which starts a scripted
 * device, loads an image, programs and verifies it, and hands its figures back through reference
 * parameters and _programCpuMs. Memory, read and CPU figures are readings of Linux /proc files and
 * the thread clock around the measured step, so the order of readings and steps matters.
 */
#include "Bootloader.h"
#include "FirmwareCatalog.h"
#include "FirmwareFixtures.h"
#include "FirmwareImage.h"
#include "JsonHelper.h"
#include "ScriptedBootloader.h"
#include "VntZlib.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>

using namespace FirmwareFixtures;

namespace {

// A value of /proc/self/status (kB) or /proc/thread-self/io (bytes).
qint64 procValue(const char* file, const QByteArray& key)
{
    QFile proc(QString::fromLatin1(file));
    if (!proc.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // The colon belongs to the match, so a key cannot hit a longer name that merely starts with
    // it. A line like "VmRSS:   1234 kB" is cut after the colon, trimmed and split at the blank,
    // which gives 1234. A key that is not found gives -1, as does a file that cannot be opened.
    const QList<QByteArray> lines = proc.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith(key + ':')) {
            return line.mid(key.size() + 1).trimmed().split(' ').first().toLongLong();
        }
    }
    return -1;
}

qint64 threadCpuNs()
{
    struct timespec ts;
    // This clock runs only while the calling thread is on a CPU, so time spent blocked waiting for
    // a reply is not counted. Differences make sense only between two readings from the same
    // thread.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<qint64>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Lets the peak resident size start again from the current one.
void resetPeakMemory()
{
    // Writing 5 here makes the kernel set VmHWM back to the present resident size. If the file
    // cannot be opened, nothing is reset and a later VmHWM can still hold an earlier peak.
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly)) {
        clearRefs.write("5");
    }
}

} // namespace

// Figures of the firmware upgrade, each with its goal: programming against a
// bootloader that answers after 1 ms (goal: the station's own share, its
// thread's CPU time, <= 0.1 ms a chunk; the device's sleeps and the
// scheduler's wake-ups stretch on a loaded machine and are not the
// station's, they are printed only), image checksum throughput,
// loading a 2 MB firmware file, and reading a manifest of 40,000 entries.
// A missed goal prints FAIL and fails the program.
class FirmwareBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { FirmwareFixtures::initTestCase("FirmwareBenchmark"); }

    void _checksumThroughput();
    void _programTwoMegabytes();
    void _loadTwoMegabyteFile_data();
    void _loadTwoMegabyteFile();
    void _manifest();

private:
    // The reference parameters are filled in as the steps succeed, so their values count only when
    // the result is true.
    bool _program(int imageSize, int replyDelayUs, qint64& programMs, qint64& readBytes, qint64& delayedMs);

    QTemporaryDir _dir;
    // Station CPU time of the latest _program call, in ms. It covers programImage alone, not the
    // verify, and each call that gets past programming overwrites it.
    double        _programCpuMs = 0;
};

// The 64 MB buffer is made before the timer starts, so generating it costs nothing in the figure.
// To exceed 200 MB/s the checksum has to finish in less than 0.32 s.
void FirmwareBenchmark::_checksumThroughput()
{
    const QByteArray bytes = imageBytes(64 * 1024 * 1024);
    QElapsedTimer timer;
    timer.start();
    const uint32_t crc = Bootloader::crc32(bytes.constData(), bytes.size());
    const double seconds = timer.nsecsElapsed() / 1e9;
    const double mbPerSecond = bytes.size() / (1024.0 * 1024.0) / seconds;
    qInfo().noquote() << QStringLiteral("image checksum: %1 MB/s (64 MB in %2 ms, crc 0x%3)")
                             .arg(mbPerSecond, 0, 'f', 0).arg(seconds * 1000, 0, 'f', 1).arg(crc, 8, 16, QLatin1Char('0'));
    QVERIFY(mbPerSecond > 200);
}

// Programs imageSize bytes against a bootloader answering after replyDelayUs;
// the programming time in ms and the bytes the caller's thread read for
// program and verify come back.
bool FirmwareBenchmark::_program(int imageSize, int replyDelayUs, qint64& programMs, qint64& readBytes, qint64& delayedMs)
{
    ScriptedBootloader::Config config;
    // The flash is exactly as large as the image, so programming fills it to the last byte.
    config.flashSize    = static_cast<uint32_t>(imageSize);
    config.replyDelayUs = replyDelayUs;
    ScriptedBootloader device(config);
    const QString path = _dir.filePath(QStringLiteral("program-%1.bin").arg(imageSize));
    FirmwareImage image;
    Bootloader bootloader(false);
    uint32_t v = 0, b = 0, f = 0;
    // The order carries the setup: the device must be started before its port name is opened, and
    // the file written before it is loaded. The chain stops at the first failure. Erasing belongs
    // here too, which keeps it out of the measured time.
    if (!device.start() || !writeFile(path, imageBytes(imageSize)) || !image.loadFile(path, 50)
            || !bootloader.open(device.portName()) || !bootloader.getBoardInfo(v, b, f) || !bootloader.eraseChip()) {
        return false;
    }

    // rchar counts the bytes this thread got from read calls, whether from files or from the port.
    // The difference is taken after the verify, so it spans both steps, while the times below stop
    // at the end of programming.
    const qint64 readBefore    = procValue("/proc/thread-self/io", "rchar");
    const qint64 delayedBefore = device.delayedNs();
    const qint64 cpuBefore     = threadCpuNs();
    QElapsedTimer timer;
    timer.start();
    if (!bootloader.programImage(&image)) {
        return false;
    }
    programMs = timer.elapsed();
    _programCpuMs = (threadCpuNs() - cpuBefore) / 1e6;
    // delayedNs is a running total, hence the difference. The division drops fractions of a
    // millisecond.
    delayedMs = (device.delayedNs() - delayedBefore) / 1000000;
    if (!bootloader.verifyImage(&image)) {
        return false;
    }
    readBytes = procValue("/proc/thread-self/io", "rchar") - readBefore;
    return true;
}

void FirmwareBenchmark::_programTwoMegabytes()
{
    // The round trip of the pseudo-terminal and the scripted device alone.
    const int baselineSize = 256 * 1024;
    // With no reply delay the time per chunk shows what the transport itself costs, as a yardstick
    // for the delayed run. It is printed and not checked against a bound.
    qint64 baselineMs = 0, baselineRead = 0, baselineDelayed = 0;
    QVERIFY(_program(baselineSize, 0, baselineMs, baselineRead, baselineDelayed));
    const int baselineChunks = baselineSize / Bootloader::progMultiMax;
    qInfo().noquote() << QStringLiteral("programming without reply delay: %1 ms per chunk (transport round trip)")
                             .arg(double(baselineMs) / baselineChunks, 0, 'f', 3);

    const int imageSize = 2 * 1024 * 1024;
    qint64 programMs = 0, readBytes = 0, delayedMs = 0;
    // This call replaces the _programCpuMs of the baseline run, so the CPU figures below belong to
    // the 2 MB image.
    QVERIFY(_program(imageSize, 1000, programMs, readBytes, delayedMs));
    const int chunks = imageSize / Bootloader::progMultiMax;
    constexpr double shareBoundMs = 0.1;   // station CPU per chunk
    qInfo().noquote() << QStringLiteral("programming 2 MB, 1 ms replies: %1 ms for %2 chunks (%3 ms per chunk)")
                             .arg(programMs).arg(chunks).arg(double(programMs) / chunks, 0, 'f', 3);
    // What the machine made of the 1 ms waits, and what is left for the station and the transport.
    qInfo().noquote() << QStringLiteral("device reply delays as slept: %1 ms (%2 ms per chunk); station and transport: %3 ms per chunk")
                             .arg(delayedMs).arg(double(delayedMs) / chunks, 0, 'f', 3)
                             .arg(double(programMs - delayedMs) / chunks, 0, 'f', 3);
    qInfo().noquote() << QStringLiteral("station CPU time for programming: %1 ms (%2 ms per chunk)")
                             .arg(_programCpuMs, 0, 'f', 0).arg(_programCpuMs / chunks, 0, 'f', 4);
    // Program and CRC verify together: the file once plus the board's replies.
    qInfo().noquote() << QStringLiteral("bytes read by program and verify: %1 (image %2, replies %3)")
                             .arg(readBytes).arg(imageSize).arg(readBytes - imageSize);
    // The verdict is worked out and printed before either check, because a failing QVERIFY leaves
    // the function and the ok or FAIL line would be lost.
    const double shareMs = _programCpuMs / chunks;
    const bool met = shareMs <= shareBoundMs;
    qInfo().noquote() << QStringLiteral("%1: station CPU %2 ms per chunk (goal <= %3 ms)")
                             .arg(met ? QStringLiteral("ok") : QStringLiteral("FAIL")).arg(shareMs, 0, 'f', 3).arg(shareBoundMs);
    // The image is 2,097,152 bytes, so the bound is 4,194,304. Reading the file a second time
    // would reach it without a single reply byte.
    QVERIFY(readBytes < 2 * imageSize);
    QVERIFY2(met, "FAIL: the station's share of programming is above its goal");
}

void FirmwareBenchmark::_loadTwoMegabyteFile_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::newRow("px4") << "two.px4";
    QTest::newRow("apj") << "two.apj";
}

void FirmwareBenchmark::_loadTwoMegabyteFile()
{
    QFETCH(QString, fileName);

    // Random bytes do not compress: an image of 1.5 MB makes a file of 2 MB.
    qint64 fileSize = 0;
    const QString path = _dir.filePath(fileName);
    {
        // Base64 turns 3 bytes into 4, so 1,572,864 image bytes become about 2,097,152 characters.
        // The inner scope frees image and text before the memory baseline is taken; otherwise they
        // would be part of it.
        JsonFirmware firmware;
        firmware.image = imageBytes(1536 * 1024);
        const QByteArray text = jsonFirmware(firmware);
        fileSize = text.size();
        QVERIFY(writeFile(path, text));
    }

    // The peak is reset first and the resident size read next, so that the later peak minus this
    // size is what loading added.
    resetPeakMemory();
    const qint64 rssBeforeKb = procValue("/proc/self/status", "VmRSS");
    QElapsedTimer timer;
    timer.start();
    {
        FirmwareImage image;
        QVERIFY(image.loadFile(path, 50));
    }
    // The image is already destroyed here, so its release is part of the time. The peak is
    // unaffected, since VmHWM keeps the highest value reached.
    const qint64 loadMs = timer.elapsed();
    const qint64 peakKb = procValue("/proc/self/status", "VmHWM");
    const double extraBytes = (peakKb - rssBeforeKb) * 1024.0;

    qInfo().noquote() << QStringLiteral("loading a %1 MB %2: %3 ms, peak extra memory %4 MB (%5 x the file)")
                             .arg(fileSize / (1024.0 * 1024.0), 0, 'f', 2).arg(fileName.section('.', 1))
                             .arg(loadMs).arg(extraBytes / (1024.0 * 1024.0), 0, 'f', 2).arg(extraBytes / fileSize, 0, 'f', 2);
    QVERIFY(loadMs < 300);
    // For a file of 2 MB this allows just under 10 MB on top of the memory in use before loading.
    QVERIFY(extraBytes < 5.0 * fileSize);
}

void FirmwareBenchmark::_manifest()
{
    using Controller = FirmwareUpgradeController;
    const QStringList types     = { "OFFICIAL", "BETA", "DEV", "LATEST" };
    const QStringList vehicles  = { "Copter", "HELICOPTER", "FIXED_WING", "GROUND_ROVER", "SUBMARINE", "ANTENNA_TRACKER" };
    const QStringList formats   = { "apj", "px4", "hex", "abin" };
    QJsonArray firmware;
    // The divisors step type, vehicle and format like the digits of a counter, so 96 entries in a
    // row cover every combination. Entry 25, for example, is BETA, Copter, px4 with board id 125.
    // Board ids run from 100 to 299.
    for (int i = 0; i < 40000; i++) {
        QJsonObject entry;
        entry["board_id"]                  = 100 + i % 200;
        entry["mav-firmware-version-type"] = types[i % types.size()];
        entry["mav-type"]                  = vehicles[(i / 4) % vehicles.size()];
        entry["format"]                    = formats[(i / 24) % formats.size()];
        entry["platform"]                  = QStringLiteral("Board%1").arg(i % 200);
        entry["brand_name"]                = QStringLiteral("Brand %1").arg(i % 200);
        entry["mav-firmware-version"]      = "4.1.0";
        entry["git-sha"]                   = "0123456789abcdef0123456789abcdef01234567";
        entry["mav-autopilot"]             = "ARDUPILOTMEGA";
        entry["url"]                       = QStringLiteral("https://firmware.ardupilot.org/Copter/stable/Board%1/arducopter.apj").arg(i % 200);
        entry["bootloader_str"]            = QJsonArray { QStringLiteral("Board%1-BL").arg(i % 200) };
        firmware.append(entry);
    }
    const QString gzFile   = _dir.filePath("manifest.json.gz");
    const QString jsonFile = _dir.filePath("ArduPilot.Manifest.json");
    {
        const QByteArray json = QJsonDocument(QJsonObject { { "format-version", "1.0.0" }, { "firmware", firmware } }).toJson();
        QVERIFY(writeFile(gzFile, gzip(json)));
        qInfo().noquote() << QStringLiteral("manifest: 40000 entries, %1 MB of JSON, %2 MB gzip")
                                 .arg(json.size() / (1024.0 * 1024.0), 0, 'f', 1)
                                 .arg(QFileInfo(gzFile).size() / (1024.0 * 1024.0), 0, 'f', 1);
    }

    QElapsedTimer timer;
    timer.start();
    // The timer runs on through inflating, reading the JSON and parsing, so totalMs includes
    // inflateMs. Building and compressing the manifest came before it.
    QVERIFY(VntZlib::inflateGzipFile(gzFile, jsonFile));
    const qint64 inflateMs = timer.elapsed();
    QJsonDocument doc;
    QString errorString;
    QVERIFY(JsonHelper::isJsonFileAtPath(jsonFile, doc, errorString));
    const QList<Controller::ManifestEntry> entries = FirmwareCatalog::parseManifest(doc.object(), { "firmware.ardupilot.org" });
    const qint64 totalMs = timer.elapsed();

    // Restarted, so the rebuild is timed alone. Board id 140 belongs to entries 40, 240, 440 and
    // so on; these indexes are multiples of 4, so all of them are of type OFFICIAL.
    timer.restart();
    const FirmwareCatalog::OfferedNames offered = FirmwareCatalog::offeredNames(
        entries, Controller::StableFirmware, true, Controller::CopterFirmware, 140, QStringLiteral("Board40-BL"));
    const double rebuildMs = timer.nsecsElapsed() / 1e6;

    qInfo().noquote() << QStringLiteral("manifest inflate %1 ms, inflate and parse %2 ms (%3 entries kept); "
                                        "offered names rebuilt in %4 ms (%5 names)")
                             .arg(inflateMs).arg(totalMs).arg(entries.count()).arg(rebuildMs, 0, 'f', 2).arg(offered.names.count());
    QVERIFY(totalMs < 2000);
    QVERIFY(rebuildMs < 50);
}

// The slots need an application object but no display.
QTEST_GUILESS_MAIN(FirmwareBenchmark)
#include "FirmwareBenchmark.moc"
