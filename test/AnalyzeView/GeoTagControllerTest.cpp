// Whole geotagging runs through the controller: folders of pictures built by
// the test, a ULog or PX4 log, and the tagged copies read back.

#include "GeoTagController.h"
#include "GeoTagFixtures.h"
#include "VntFileSizeLimit.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

using namespace GeoTagFixtures;

namespace {

// End-to-end checks of the controller on real files in a temporary folder. The helpers write
// pictures and logs, turn paths into the URLs the setters take, and read the latitude back out of
// a tagged copy. Since a capture's latitude is derived from its sequence number, that one value
// shows which trigger reached which picture. Most tests go through _run, which starts the
// controller and waits for its end; those that must act during a run, or expect a refusal at the
// start, call startTagging themselves.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A failed check returns from this helper only. The calling test is marked as failed but
    // carries on with its next line.
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A file that can't be opened gives an empty array, the same as an empty file, so a missing copy
// shows up as a failed comparison in the caller.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString url(const QString& path) { return QUrl::fromLocalFile(path).toString(); }

// Derives the other values from the sequence number so that a sample can be recognised later:
// number 2 gives 3,000,000 microseconds, latitude 12, longitude 22 and altitude 102.
QList<Capture> captures(std::initializer_list<quint32> sequences)
{
    QList<Capture> list;
    for (quint32 seq : sequences) {
        list.append({ 1000000ULL * (seq + 1), 0, seq, 10.0 + seq, 20.0 + seq, 100.0f + seq });
    }
    return list;
}

// The latitude degrees written into a tagged picture (the first rational of
// GPSLatitude), or -1 when it has none.
int taggedLatitudeDegrees(const QByteArray& picture)
{
    // Offsets inside the EXIF data count from this little-endian TIFF mark, not from the start of
    // the file, hence the t added to them below.
    const int t = picture.indexOf("II*");
    if (t < 0) {
        return -1;
    }
    // Reads IFD0 at offset 8, where the fixtures put it, without following the pointer in the TIFF
    // header. The entries start two bytes later and take 12 bytes each.
    const int n = qFromLittleEndian<quint16>(picture.constData() + t + 8);
    for (int i = 0; i < n; ++i) {
        const char* e = picture.constData() + t + 10 + 12 * i;
        // Tag 0x8825 is the EXIF pointer to the GPS directory. A picture that was not tagged lacks
        // it and falls through to -1.
        if (qFromLittleEndian<quint16>(e) == 0x8825) {
            const int gps = t + int(qFromLittleEndian<quint32>(e + 8));
            // Skips the entry count (2), two whole entries (24) and the first 8 bytes of the third
            // entry to reach its value offset. This holds only while the writer puts GPSLatitude
            // third in the GPS directory; another order there would read some other field.
            const int value = t + int(qFromLittleEndian<quint32>(picture.constData() + gps + 2 + 24 + 8));
            // Takes only the numerator of the rational, which is the number of degrees as long as
            // the denominator is 1.
            return int(qFromLittleEndian<quint32>(picture.constData() + value));
        }
    }
    return -1;
}

} // namespace

// The tests build their own temporary folder and controller, so they can run in any order; the
// logging rule set in initTestCase is what they share. The folder is declared before the
// controller and so is removed after the controller is gone.
class GeoTagControllerTest : public QObject
{
    Q_OBJECT

private:
    // A folder of `count` pictures named img_000.jpg, ... (each unique by its time).
    QString _pictures(QTemporaryDir& dir, int count, const QString& suffix = ".jpg")
    {
        const QString folder = dir.filePath("pictures");
        QDir().mkpath(folder);
        for (int i = 0; i < count; ++i) {
            // The zero-padded number keeps name order equal to number order, on which the pairing
            // by sequence rests. The same number becomes the seconds of the capture time, so
            // img_004 is taken at 07:08:04, and a count above 60 would write times that don't
            // exist.
            writeFile(QStringLiteral("%1/img_%2%3").arg(folder).arg(i, 3, 10, QChar('0')).arg(suffix),
                      jpeg(QStringLiteral("2021:05:06 07:08:%1").arg(i, 2, 10, QChar('0')).toLatin1()));
        }
        return folder;
    }

    // Runs to the end; the progress values seen and the final error.
    struct Run { QList<double> progress; QString error; };
    // Both spies are attached before the start, since the first signals may come from within
    // startTagging itself.
    Run _run(GeoTagController& controller)
    {
        Run run;
        QSignalSpy progress(&controller, &GeoTagController::progressChanged);
        QSignalSpy running(&controller, &GeoTagController::inProgressChanged);
        controller.startTagging();
        // A start that is refused neither sets the running state nor signals a change, and waiting
        // for two changes would then time out. The count also covers a run that has already ended
        // by this point.
        if (controller.inProgress() || running.count() > 0) {
            // On failure QTRY_COMPARE executes a bare return, which doesn't compile in a function
            // returning Run, so it sits in a lambda of its own. A timeout is therefore recorded as
            // a failure, but _run still goes on and returns what it has.
            [&] { QTRY_COMPARE(running.count(), 2); }();
        }
        // Delivers progress and error events that are still queued after the second running
        // change, so that the values collected below are complete.
        QCoreApplication::processEvents();
        for (const QList<QVariant>& args : progress) {
            run.progress.append(args.at(0).toDouble());
        }
        run.error = controller.errorMessage();
        return run;
    }

private slots:
    void initTestCase()
    {
        // The missing-feedback message is a debug message of this category. With the category off
        // it would not be printed, and fiveImagesThreeTriggers would fail on its unmet
        // ignoreMessage.
        QLoggingCategory::setFilterRules(QStringLiteral("GeotaggingLog.debug=true"));
    }

    // More pictures than triggers: the three triggers tag the first three pictures, and the last
    // two get no copy.
    void fiveImagesThreeTriggers()
    {
        QTemporaryDir dir;
        const QString pictures = _pictures(dir, 5);
        writeFile(dir.filePath("flight.ulg"), ulog(captures({ 0, 1, 2 })));

        GeoTagController controller;
        controller.setLogFile(url(dir.filePath("flight.ulg")));
        controller.setImageDirectory(url(pictures));
        QCOMPARE(controller.logFile(), dir.filePath("flight.ulg"));
        QCOMPARE(controller.imageDirectory(), pictures);

        // This also demands the message: the test fails if it doesn't appear.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("Detected missing feedback packets."));
        const Run run = _run(controller);
        QCOMPARE(run.error, QString());
        QCOMPARE(run.progress.first(), 1.0);
        QCOMPARE(run.progress.last(), 100.0);
        QCOMPARE(controller.progress(), 100.0);
        // 1, the first pass 20 to 36, 60, 80, the tagging 80 to 93.33, 100.
        const QList<double> expected = { 1, 20, 20, 24, 28, 32, 36, 60, 80, 80, 80 + 20.0 / 3, 80 + 40.0 / 3, 100 };
        // The values fit 20 + i * 20 / 5 over the five pictures and 80 + i * 20 / 3 over the three
        // triggers. With i = 0 these repeat 20 and 80, which is why both stand twice in the list.
        // Changing the number of pictures or triggers changes the list's length and its steps.
        QCOMPARE(run.progress, expected);

        const QStringList tagged = QDir(pictures + "/TAGGED").entryList(QDir::Files, QDir::Name);
        QCOMPARE(tagged, (QStringList{ "img_000.jpg", "img_001.jpg", "img_002.jpg" }));
        for (int i = 0; i < 3; ++i) {
            const QByteArray copy = readFile(QStringLiteral("%1/TAGGED/img_00%2.jpg").arg(pictures).arg(i));
            // Trigger i carries latitude 10 + i, so a copy tagged from the wrong trigger fails
            // here even when the file names are right.
            QCOMPARE(taggedLatitudeDegrees(copy), 10 + i);
            // The source pictures are untouched.
            QCOMPARE(taggedLatitudeDegrees(readFile(QStringLiteral("%1/img_00%2.jpg").arg(pictures).arg(i))), -1);
        }
    }

    // A ULog beyond 2 GiB (sparse on disk) is walked in place: its one
    // capture, at the very end, tags the picture.
    void ulogBeyondTwoGigabytes()
    {
        QTemporaryDir dir;
        const QString pictures = _pictures(dir, 1);
        QFile log(dir.filePath("flight.ulg"));
        QVERIFY(log.open(QIODevice::WriteOnly));
        // The header, the formats and the subscription for id 3, without a sample, so the only
        // capture is the one appended at the end.
        QVERIFY(log.write(ulog({})) > 0);
        // Messages of an unknown kind with the largest payload; only their
        // headers are written, the payloads stay holes.
        constexpr qint64 payload = 65535;
        qint64 at = log.size();
        // Ends 1 MiB or more past 2^31, so the capture's offset no longer fits a signed 32-bit
        // integer. At 65538 bytes a message this takes about 32,800 headers, few enough to write
        // quickly.
        while (at < (qint64(1) << 31) + 1024 * 1024) {
            QByteArray header;
            put<quint16>(header, quint16(payload));
            header.append('Q');
            QVERIFY(log.seek(at));
            QCOMPARE(log.write(header), qint64(3));
            at += 3 + payload;
        }
        // The last filler has only its header on disk so far. Extending the file gives it the full
        // payload its size field announces, so the capture starts exactly where a parser expects
        // the next message.
        QVERIFY(log.resize(at));
        QVERIFY(log.seek(at));
        QByteArray last;
        ulogMessage(last, 'D', ulogCaptureData(3, captures({ 0 }).first()));
        QCOMPARE(log.write(last), qint64(last.size()));
        log.close();

        GeoTagController controller;
        controller.setLogFile(url(dir.filePath("flight.ulg")));
        controller.setImageDirectory(url(pictures));
        const Run run = _run(controller);
        QCOMPARE(run.error, QString());
        QCOMPARE(taggedLatitudeDegrees(readFile(pictures + "/TAGGED/img_000.jpg")), 10);
    }

    // Pairing is by sequence number: trigger i tags picture number seq, and a
    // number beyond the folder stops the run after the pictures before it.
    void pairingBySequence_data()
    {
        QTest::addColumn<QList<quint32>>("sequences");
        QTest::addColumn<QStringList>("tagged");
        QTest::addColumn<QString>("error");
        // Number 0 tags its picture, then 7 stops the run, so img_002.jpg is missing although its
        // trigger is in the log.
        QTest::newRow("sequence 7 among 3") << QList<quint32>{ 0, 7, 2 } << QStringList{ "img_000.jpg" }
                                            << QStringLiteral("Geotagging failed. Requesting image #7, but only 3 images present.");
        // The sample times come from the sequence numbers as well, so here the time runs backwards
        // too, from 3 s to 1 s. The expected names are in folder order, not in trigger order.
        QTest::newRow("out of order") << QList<quint32>{ 2, 0 } << QStringList{ "img_000.jpg", "img_002.jpg" } << QString();
    }

    void pairingBySequence()
    {
        QFETCH(QList<quint32>, sequences);
        QTemporaryDir dir;
        const QString pictures = _pictures(dir, 3);
        QList<Capture> list;
        for (quint32 seq : sequences) {
            // Built one at a time to keep the row's order in the log.
            list.append(captures({ seq }));
        }
        writeFile(dir.filePath("flight.ulg"), ulog(list));
        GeoTagController controller;
        controller.setLogFile(url(dir.filePath("flight.ulg")));
        controller.setImageDirectory(url(pictures));
        const Run run = _run(controller);
        QTEST(run.error, "error");
        QTEST(QDir(pictures + "/TAGGED").entryList(QDir::Files, QDir::Name), "tagged");
        // Only the out-of-order row gets here. Its first trigger is number 2, so latitude 12 in
        // img_002.jpg shows that the number decided the pairing and not the position in the log.
        if (run.error.isEmpty()) {
            QCOMPARE(taggedLatitudeDegrees(readFile(pictures + "/TAGGED/img_002.jpg")), 12);
        }
    }

    void failingRuns_data()
    {
        QTest::addColumn<QString>("pictureSuffix");
        QTest::addColumn<QString>("logName");
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QString>("error");

        QTest::newRow("only .png") << ".png" << "flight.ulg" << ulog(captures({ 0 }))
                                   << "The image directory doesn't contain images, make sure your images are of the JPG format";
        // An empty log name makes failingRuns write no log and point the controller at a file that
        // doesn't exist.
        QTest::newRow("log missing") << ".jpg" << "" << QByteArray() << "Geotagging failed. Couldn't open log file.";
        QTest::newRow("ULog without captures") << ".jpg" << "flight.ulg" << ulog({}, 3, "other_topic")
                                               << "Could not detect camera_capture packets in ULog - tagging cancelled";
        // The upper-case suffix is deliberate in its effect: the run gets as far as the log's
        // error, so .JPG pictures were accepted.
        QTest::newRow("not a ULog") << ".JPG" << "flight.ulg" << QByteArray("plain text")
                                    << "Could not detect ULog file header magic - tagging cancelled";
        // The suffix test is case-sensitive: ".ULG" is read as a PX4 log, which
        // finds no triggers here, so nothing is paired and nothing written.
        QTest::newRow(".ULG") << ".jpg" << "flight.ULG" << ulog(captures({ 0 })) << "";
    }

    void failingRuns()
    {
        QFETCH(QString, pictureSuffix);
        QFETCH(QString, logName);
        QFETCH(QByteArray, log);
        QTemporaryDir dir;
        const QString pictures = _pictures(dir, 2, pictureSuffix);
        if (!logName.isEmpty()) {
            writeFile(dir.filePath(logName), log);
        }
        GeoTagController controller;
        controller.setLogFile(url(dir.filePath(logName.isEmpty() ? "absent.ulg" : logName)));
        controller.setImageDirectory(url(pictures));
        const Run run = _run(controller);
        QTEST(run.error, "error");
        // Listing a folder that doesn't exist also gives an empty list, so this holds whether or
        // not the run created TAGGED.
        QCOMPARE(QDir(pictures + "/TAGGED").entryList(QDir::Files), QStringList());
        // A run without an error must have gone through to its end, even with nothing to tag.
        if (run.error.isEmpty()) {
            QCOMPARE(run.progress.last(), 100.0);
        }
    }

    void savesIntoSaveDirectory()
    {
        QTemporaryDir dir;
        const QString pictures = _pictures(dir, 2);
        const QString out = dir.filePath("out");
        QDir().mkpath(out);
        // In this log the position follows its trigger. Trigger 0 is expected to take 33.5 and
        // trigger 1 to take 34.5, which read back as 33 and 34 whole degrees.
        writeFile(dir.filePath("flight.px4log"), [] {
            QByteArray log = px4LogStart();
            px4Trigger(log, 1, 0);
            px4Position(log, 33.5, 44.5, 5);
            px4Trigger(log, 2, 1);
            px4Position(log, 34.5, 44.5, 5);
            px4Other(log);
            return log;
        }());
        GeoTagController controller;
        QSignalSpy saveSpy(&controller, &GeoTagController::saveDirectoryChanged);
        controller.setLogFile(url(dir.filePath("flight.px4log")));
        controller.setImageDirectory(url(pictures));
        controller.setSaveDirectory(url(out));
        QCOMPARE(saveSpy.count(), 1);
        QCOMPARE(controller.errorMessage(), QString());
        const Run run = _run(controller);
        QCOMPARE(run.error, QString());
        // With a save folder set, the default TAGGED folder must not appear beside the pictures.
        QVERIFY(!QDir(pictures + "/TAGGED").exists());
        QCOMPARE(taggedLatitudeDegrees(readFile(out + "/img_000.jpg")), 33);
        QCOMPARE(taggedLatitudeDegrees(readFile(out + "/img_001.jpg")), 34);

        // A save folder holding pictures now warns; tagging may still go on.
        controller.setSaveDirectory(url(out));
        // The path is the same as before, so the warning shows that the setter looks into the
        // folder again even when the value doesn't change.
        QCOMPARE(controller.errorMessage(), QStringLiteral("The save folder already contains images."));
    }

    // Pictures tagged into their own folder replace the originals only
    // whole: a write that fails (no file may grow beyond 64 bytes here, as on
    // a disk with no room left) fails the run with its reason and leaves
    // every original picture byte for byte.
    void failedWriteKeepsOriginals()
    {
        QTemporaryDir dir;
        const QString pictures = _pictures(dir, 2);
        const QByteArray first = readFile(pictures + "/img_000.jpg");
        const QByteArray second = readFile(pictures + "/img_001.jpg");
        // The limit only bites if the output is longer than 64 bytes; a smaller picture could be
        // written whole and the run would pass.
        QVERIFY(first.size() > 64);
        writeFile(dir.filePath("flight.px4log"), [] {
            QByteArray log = px4LogStart();
            px4Trigger(log, 1, 0);
            px4Position(log, 33.5, 44.5, 5);
            px4Trigger(log, 2, 1);
            px4Position(log, 34.5, 44.5, 5);
            px4Other(log);
            return log;
        }());
        GeoTagController controller;
        controller.setLogFile(url(dir.filePath("flight.px4log")));
        controller.setImageDirectory(url(pictures));
        // The output folder is the source folder, so the tagged files carry the names of the
        // originals.
        controller.setSaveDirectory(url(pictures));
        Run run;
        {
            // The log is 361 bytes long, so it has to be written before the limit exists. The
            // block ends the object's life as soon as the run is over.
            VntFileSizeLimit limit(64);
            QVERIFY(limit.active());
            run = _run(controller);
        }
        // Compares only the beginning, because more text may follow the system's reason. That
        // reason is taken from strerror, so the check doesn't depend on the wording or language of
        // the system.
        QVERIFY2(run.error.startsWith(QStringLiteral("Geotagging failed. Couldn't write to an image. %1")
                                          .arg(QString::fromLocal8Bit(strerror(EFBIG)))),
                 qPrintable(run.error));
        QCOMPARE(readFile(pictures + "/img_000.jpg"), first);
        QCOMPARE(readFile(pictures + "/img_001.jpg"), second);
        // Hidden files are listed too, so a temporary file left behind under a dotted name would
        // also fail the test.
        QCOMPARE(QDir(pictures).entryList(QDir::Files | QDir::Hidden), (QStringList{ "img_000.jpg", "img_001.jpg" }));
    }

    void pathProperties()
    {
        QTemporaryDir dir;
        const QString pictures = _pictures(dir, 1);
        GeoTagController controller;
        QSignalSpy logSpy(&controller, &GeoTagController::logFileChanged);
        QSignalSpy errorSpy(&controller, &GeoTagController::errorMessageChanged);

        // A plain path without the file scheme converts to nothing.
        controller.setLogFile(dir.filePath("flight.ulg"));
        controller.setImageDirectory(pictures);
        QCOMPARE(logSpy.count(), 0);
        QCOMPARE(controller.logFile(), QString());
        QCOMPARE(controller.imageDirectory(), QString());
        QCOMPARE(errorSpy.count(), 1);  // the folder write still clears the error

        // The image folder is still empty here, so the start is refused before it returns and no
        // waiting is needed.
        controller.startTagging();
        QCOMPARE(controller.errorMessage(), QStringLiteral("Cannot find the image directory."));
        QVERIFY(!controller.inProgress());

        controller.setImageDirectory(url(pictures));
        // The setter takes a folder that doesn't exist; the refusal comes only at the start. No
        // log is set either, yet the save folder is what gets reported.
        controller.setSaveDirectory(url(dir.filePath("missing")));
        controller.startTagging();
        QCOMPARE(controller.errorMessage(), QStringLiteral("Cannot find the save directory."));
        QVERIFY(!controller.inProgress());
    }

    void existingTaggedFolder()
    {
        QTemporaryDir dir;
        const QString pictures = _pictures(dir, 1);
        QDir().mkpath(pictures + "/TAGGED");
        writeFile(pictures + "/TAGGED/stale.jpg", "old");
        writeFile(dir.filePath("flight.ulg"), ulog(captures({ 0 })));

        GeoTagController controller;
        controller.setLogFile(url(dir.filePath("flight.ulg")));
        controller.setImageDirectory(url(pictures));
        // The message is only a warning: the run below still starts, ends with no error and leaves
        // no trace of stale.jpg.
        QCOMPARE(controller.errorMessage(), QStringLiteral("Images have alreay been tagged. Existing images will be removed."));
        const Run run = _run(controller);
        QCOMPARE(run.error, QString());
        QCOMPARE(QDir(pictures + "/TAGGED").entryList(QDir::Files), QStringList{ "img_000.jpg" });
    }

    // A "TAGGED" link is not followed: removing through it would delete the
    // folder it points to.
    void taggedSymlinkRefused()
    {
        QTemporaryDir dir;
        const QString pictures = _pictures(dir, 1);
        const QString elsewhere = dir.filePath("elsewhere");
        QDir().mkpath(elsewhere);
        writeFile(elsewhere + "/keep.jpg", "keep");
        // QFile::link takes the target first and the name of the link second.
        QVERIFY(QFile::link(elsewhere, pictures + "/TAGGED"));
        writeFile(dir.filePath("flight.ulg"), ulog(captures({ 0 })));

        GeoTagController controller;
        controller.setLogFile(url(dir.filePath("flight.ulg")));
        controller.setImageDirectory(url(pictures));
        // Called directly rather than through _run, since the refusal is visible as soon as the
        // call returns.
        controller.startTagging();
        QCOMPARE(controller.errorMessage(), QStringLiteral("Couldn't replace the previously tagged images"));
        QVERIFY(!controller.inProgress());
        QCOMPARE(readFile(elsewhere + "/keep.jpg"), QByteArray("keep"));
    }

    // A picture the writer refuses stops the run; no corrupt copy is written.
    void refusedPictureFails()
    {
        QTemporaryDir dir;
        const QString pictures = _pictures(dir, 1);
        QByteArray odd = jpeg();
        // Swaps the little-endian TIFF mark for the big-endian one. Both are four bytes long, so
        // the segment size and the offsets stay as they were and the byte order mark is the only
        // difference.
        odd.replace(odd.indexOf("II*"), 4, QByteArray("MM\0*", 4));
        writeFile(pictures + "/img_000.jpg", odd);
        writeFile(dir.filePath("flight.ulg"), ulog(captures({ 0 })));
        GeoTagController controller;
        controller.setLogFile(url(dir.filePath("flight.ulg")));
        controller.setImageDirectory(url(pictures));
        // Any warning text will do, but one must appear or the test fails.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".*"));
        const Run run = _run(controller);
        QCOMPARE(run.error, QStringLiteral("Geotagging failed. Couldn't write to image."));
        QCOMPARE(QDir(pictures + "/TAGGED").entryList(QDir::Files), QStringList());
    }

    // Cancel right after start stops in the first pass, before the log is read
    // (the log here is absent, which would fail otherwise).
    void cancelInFirstPass()
    {
        QTemporaryDir dir;
        const QString pictures = _pictures(dir, 3);
        GeoTagController controller;
        controller.setLogFile(url(dir.filePath("absent.ulg")));
        controller.setImageDirectory(url(pictures));
        // _run can't be used here, because the cancel has to come between the start and the wait.
        QSignalSpy running(&controller, &GeoTagController::inProgressChanged);
        QSignalSpy progress(&controller, &GeoTagController::progressChanged);
        controller.startTagging();
        controller.cancelTagging();
        QTRY_COMPARE(running.count(), 2);
        QCoreApplication::processEvents();
        QCOMPARE(controller.errorMessage(), QStringLiteral("Tagging cancelled"));
        // Going on through the three pictures would have raised the value to 26.67 and 33.33, so
        // 20 as the last value means that the first pass stopped at its beginning.
        QCOMPARE(progress.last().at(0).toDouble(), 20.0);
    }

    // While a run is in progress its paths and a second start are refused. The
    // log is a FIFO: the run waits on it until the test writes.
    void refusedWhileRunning()
    {
        QTemporaryDir dir;
        const QString pictures = _pictures(dir, 2);
        const QString fifo = dir.filePath("flight.px4log");
        // Opening a FIFO for reading blocks until some process or thread opens it for writing,
        // which holds the run at its log for as long as the test needs.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        GeoTagController controller;
        controller.setLogFile(url(fifo));
        controller.setImageDirectory(url(pictures));
        QSignalSpy progress(&controller, &GeoTagController::progressChanged);
        controller.startTagging();
        QVERIFY(controller.inProgress());
        // With two pictures the first pass reports 20 and then 30, so 30 is its last value before
        // the log is opened.
        QTRY_VERIFY(!progress.isEmpty() && progress.last().at(0).toDouble() >= 30.0);  // waiting on the log
        // The start has already created TAGGED. A second start that got through would replace the
        // folder and take this marker with it.
        writeFile(pictures + "/TAGGED/marker.jpg", "marker");

        // An ignoreMessage line accounts for one message, so there are four: one for each of the
        // three setters and one for the second start.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Refused while tagging is in progress"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Refused while tagging is in progress"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Refused while tagging is in progress"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Refused while tagging is in progress"));
        controller.setLogFile(url(dir.filePath("other.ulg")));
        controller.setImageDirectory(url(dir.path()));
        controller.setSaveDirectory(url(dir.path()));
        controller.startTagging();
        QCOMPARE(controller.logFile(), fifo);
        QCOMPARE(controller.imageDirectory(), pictures);
        QCOMPARE(controller.saveDirectory(), QString());
        QVERIFY(QFile::exists(pictures + "/TAGGED/marker.jpg"));  // not replaced

        // Created after the run began, so it sees only the change back to not running; hence the
        // count of 1 below instead of 2.
        QSignalSpy running(&controller, &GeoTagController::inProgressChanged);
        // Cancel comes before the write that releases the run, so the run finds the request when
        // it wakes and reports the cancellation instead of judging the log's content.
        controller.cancelTagging();
        QFile writer(fifo);
        // This open also waits for its counterpart, the run that is reading the FIFO. Closing it
        // afterwards gives the reader its end of file.
        QVERIFY(writer.open(QIODevice::WriteOnly));
        writer.write("no log");
        writer.close();
        QTRY_COMPARE(running.count(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(controller.errorMessage(), QStringLiteral("Tagging cancelled"));
    }
};

// A core application is enough: it supplies the event loop that the waits need, and the QImage
// behind the fixtures' pictures works without a GUI.
QTEST_GUILESS_MAIN(GeoTagControllerTest)
#include "GeoTagControllerTest.moc"
