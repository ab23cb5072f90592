// Geotagging speed: 500 pictures of 6 MB tagged from a ULog of 500 captures,
// as a ratio to copying the same pictures in the same run; and the time to
// parse a 200 MB ULog holding 10,000 captures. Prints its figures; fails only
// when a run goes wrong. VNT_GEOTAG_BENCH_PICTURES sets a smaller picture count.

#include "GeoTagController.h"
#include "GeoTagFixtures.h"
#include "ULogParser.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace GeoTagFixtures;

// Two timed runs that share nothing but the fixtures. The first writes numbered pictures and a log
// with one capture for each, times a plain copy of the folder, then times the controller from
// start to its second running change and prints the ratio of the two. The second builds a large
// log in memory and times the parser alone on it. Building the input stays outside the timed
// parts, and the goals appear in the printed text but are not checked.
class GeoTagBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void taggingAgainstCopying()
    {
        // A variable that is set but is not a number reads as 0, not as 500.
        const int count = qEnvironmentVariableIsSet("VNT_GEOTAG_BENCH_PICTURES") ? qEnvironmentVariableIntValue("VNT_GEOTAG_BENCH_PICTURES") : 500;
        QTemporaryDir dir;
        const QString pictures = dir.filePath("pictures");
        const QString copies   = dir.filePath("copies");
        QDir().mkpath(pictures);
        QDir().mkpath(copies);
        const QByteArray picture = jpeg("2021:05:06 07:08:09", 6 * 1024 * 1024);
        QList<Capture> captures;
        for (int i = 0; i < count; ++i) {
            QFile file(QStringLiteral("%1/img_%2.jpg").arg(pictures).arg(i, 4, 10, QChar('0')));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(picture);
            // The sequence number equals the picture's place in the folder: the four-digit names
            // sort in number order, so capture 12 belongs to img_0012.jpg.
            captures.append({ quint64(i) * 1000000, 0, quint32(i), 47 + i * 1e-5, 8 + i * 1e-5, 500 });
        }
        QFile log(dir.filePath("flight.ulg"));
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.write(ulog(captures));
        log.close();

        // Copy: read each picture whole and write it elsewhere, as the tagging does.
        QElapsedTimer timer;
        timer.start();
        for (const QFileInfo& info : QDir(pictures).entryInfoList(QDir::Files, QDir::Name)) {
            QFile in(info.absoluteFilePath());
            QFile out(copies + "/" + info.fileName());
            QVERIFY(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
            out.write(in.readAll());
        }
        const double copySeconds = timer.nsecsElapsed() / 1e9;

        GeoTagController controller;
        controller.setLogFile(QUrl::fromLocalFile(log.fileName()).toString());
        controller.setImageDirectory(QUrl::fromLocalFile(pictures).toString());
        // The spy must exist before the start, because the wait below counts both the change to
        // running and the change back.
        QSignalSpy running(&controller, &GeoTagController::inProgressChanged);
        timer.restart();
        controller.startTagging();
        QTRY_VERIFY_WITH_TIMEOUT(running.count() == 2, 600000);
        const double tagSeconds = timer.nsecsElapsed() / 1e9;
        // Lets events still queued after the second change arrive before the error is read.
        QCoreApplication::processEvents();
        QCOMPARE(controller.errorMessage(), QString());
        QCOMPARE(QDir(pictures + "/TAGGED").entryList(QDir::Files).count(), count);

        qInfo("%d pictures of 6 MB: tagging %.2f s, copying %.2f s, ratio %.2f (goal <= 2.5)",
              count, tagSeconds, copySeconds, tagSeconds / copySeconds);
    }

    void parseLargeULog()
    {
        // 10,000 captures among other topics' data, 200 MB in all.
        QByteArray log = ulogHeader();
        ulogMessage(log, 'F', QByteArray(captureFormat()));
        ulogMessage(log, 'A', ulogSubscription(3, "camera_capture"));
        ulogMessage(log, 'A', ulogSubscription(1, "sensor_combined"));
        QByteArray other = le16(1) + QByteArray(20000, '\x5a');
        const int target = 200 * 1024 * 1024;
        const int captures = 10000;
        // 209715200 / 10000 is 20971, and a filler takes 20002 + 3 bytes, so the integer division
        // gives one filler per capture. With the 73 bytes of the capture message the log comes to
        // about 200.8 million bytes, which prints as 191 MB. A filler larger than 20968 bytes
        // would bring this to 0 and leave the captures alone in the log.
        const int fillersPerCapture = (target / captures) / (other.size() + 3);
        for (int i = 0; i < captures; ++i) {
            ulogMessage(log, 'D', ulogCaptureData(3, { quint64(i), 0, quint32(i), 1, 2, 3 }));
            for (int j = 0; j < fillersPerCapture; ++j) {
                ulogMessage(log, 'D', other);
            }
        }
        QElapsedTimer timer;
        // Started only now, so that the time covers the parser and not the building of the log.
        timer.start();
        ULogParser parser;
        QList<CameraTriggerRecord> records;
        QString error;
        QVERIFY(parser.extractTriggers(log, records, error));
        const double seconds = timer.nsecsElapsed() / 1e9;
        QCOMPARE(records.count(), captures);
        qInfo("ULog of %.0f MB with %d captures parsed in %.3f s (goal <= 0.5 s)", log.size() / 1048576.0, captures, seconds);
    }
};

QTEST_GUILESS_MAIN(GeoTagBenchmark)
#include "GeoTagBenchmark.moc"
