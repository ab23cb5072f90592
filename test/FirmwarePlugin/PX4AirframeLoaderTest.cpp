// The airframe catalogue: reading airframe files, the pictures, the choice of the
// file and the once-per-run loading.

#include "LogCapture.h"
#include "PX4AirframeLoader.h"
#include "VntXmlLimits.h"
#include "VntApplication.h"

#include <QFile>
#include <QSettings>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Leaves the outer element open; document() adds the groups and closes it. The version has to
// stand ahead of the groups, because a group met before it ends the reading.
const char* const head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><airframes><version>1</version>"
                         "<airframe_version_major>1</airframe_version_major><airframe_version_minor>1</airframe_version_minor>";

QString document(const QString& groups)
{
    return QLatin1String(head) + groups + QStringLiteral("</airframes>");
}

// In the file the quad group comes first, while the catalogue lists groups by key, so results show
// the helicopter first. The two quad airframes share id 10: ids are not unique. The helicopter
// group has no second picture, which covers the default for it.
const char* const twoGoodGroups =
    "<airframe_group name=\"QuadRotorX\" image=\"QuadRotorX\" subimage=\"QuadRotorX-reversed\">"
    "<airframe name=\"QuadRotorX\" id=\"10\"><class>Copter</class><output name=\"MAIN1\">motor 1</output></airframe>"
    "<airframe name=\"QuadRotorX-Reversed\" id=\"10\"/></airframe_group>"
    "<airframe_group name=\"Helicopter\" image=\"Helicopter\"><airframe name=\"Helicopter\" id=\"100\"/></airframe_group>";

// A picture name that is known becomes this prefix followed by the name; other names never get the
// prefix.
const char* const pictureUrl = "qrc:/qmlimages/MorvikAirFrame/";

// A catalogue's contents as "type|image|subimage|airframe:id,airframe:id" lines.
QStringList describe(const AirframeCatalog& catalog)
{
    QStringList lines;
    for (const AirframeGroupEntry& group : catalog.entries()) {
        QStringList airframes;
        for (const AirframeEntry& airframe : group.airframes) {
            airframes.append(QStringLiteral("%1:%2").arg(airframe.name).arg(airframe.id));
        }
        // An empty field stays visible as two bars in a row, so an empty second picture can be
        // told from the placeholder one.
        lines.append(QStringList({ group.name, group.imageResource, group.subImageResource, airframes.join(QLatin1Char(',')) }).join(QLatin1Char('|')));
    }
    return lines;
}

} // namespace

class PX4AirframeLoaderTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir _dir;
    // Numbers the written files, airframes1.xml, airframes2.xml and so on, so that no row reads
    // the file of an earlier one.
    int           _fileCount = 0;

    // Ends the whole run if the file cannot be written: QVERIFY cannot be used in a function that
    // returns a value, and a missing file would make later results meaningless. The file is closed
    // on return, so the caller can read it straight away.
    QString _writeFile(const QString& path, const QByteArray& contents)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(contents) < 0) {
            qFatal("Cannot write %s", qPrintable(path));
        }
        return path;
    }

    QString _writeFile(const QString& contents)
    {
        return _writeFile(_dir.filePath(QStringLiteral("airframes%1.xml").arg(++_fileCount)), contents.toUtf8());
    }

private slots:
    // The names come first because QSettings takes its location from them; this keeps the test
    // away from a real user's settings. The local airframe file is then removed in case an
    // interrupted run left one behind.
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("AerodeskTest"));
        QCoreApplication::setApplicationName(QStringLiteral("PX4AirframeLoaderTest"));
        QVERIFY(_dir.isValid());
        QFile::remove(VntApplication::cachedAirframeMetaDataFile());
    }

    // Runs after each test function and each data row. A leftover local file or language would
    // change which catalogue the next test picks.
    void cleanup()
    {
        QFile::remove(VntApplication::cachedAirframeMetaDataFile());
        QSettings().remove(QStringLiteral("language"));
    }

    // Lists the file, the expected return value, the catalogue afterwards and a log line to look
    // for. The return value and the catalogue are independent: a read that stops can leave groups
    // behind, and a read that counts as complete can still have logged an error.
    void readFile_data()
    {
        QTest::addColumn<QString>("contents");
        QTest::addColumn<bool>("readToEnd");
        QTest::addColumn<QStringList>("catalog");
        QTest::addColumn<QString>("logLine");

        const QString unknown = QString::fromLatin1(AirframeCatalog::unknownImageResource);
        const QString quad    = QStringLiteral("QuadRotorX|%1QuadRotorX|%1QuadRotorX-reversed|QuadRotorX:10,QuadRotorX-Reversed:10").arg(pictureUrl);
        // Both values go into one arg() call, which fills in the placeholders together. A group
        // without a second picture gets the placeholder picture for it.
        const QString heli    = QStringLiteral("Helicopter|%1Helicopter|%2|Helicopter:100").arg(pictureUrl, unknown);

        QTest::newRow("two groups, in key order")
            << document(QLatin1String(twoGoodGroups)) << true << QStringList { heli, quad } << QString();
        // U+FEFF turns into the UTF-8 byte order mark in front of the XML declaration; the reader
        // has to accept it.
        QTest::newRow("signature before the document")
            << QString(QChar(0xFEFF)) + document(QLatin1String(twoGoodGroups)) << true << QStringList { heli, quad } << QString();
        // The version is judged before the groups, so the two good groups that follow it are not
        // taken in.
        QTest::newRow("version 0")
            << QStringLiteral("<airframes><version>0</version>%1</airframes>").arg(QLatin1String(twoGoodGroups)) << false << QStringList()
            << "Airframe version stamp too old, skipping load. Found: 0 Want: 3 File:";
        // The groups read before the fault stay in the catalogue although the read fails. Callers
        // therefore have to discard the catalogue on false and not just look whether it is empty.
        QTest::newRow("group without image stops")
            << document(QLatin1String(twoGoodGroups) + QStringLiteral("<airframe_group name=\"Late\"><airframe name=\"L\" id=\"1\"/></airframe_group>"))
            << false << QStringList { heli, quad } << "Badly formed XML";
        // The second group of the same name adds its airframe to the first, but its pictures are
        // ignored, including a second picture the first group did not have.
        QTest::newRow("same group twice keeps the first pictures")
            << document(QStringLiteral("<airframe_group name=\"Quad\" image=\"QuadRotorX\"><airframe name=\"A\" id=\"1\"/></airframe_group>"
                                       "<airframe_group name=\"Quad\" image=\"Coaxial\" subimage=\"Coaxial\"><airframe name=\"B\" id=\"2\"/></airframe_group>"))
            << true << QStringList { QStringLiteral("Quad|%1QuadRotorX|%2|A:1,B:2").arg(pictureUrl, unknown) } << QString();
        // A main picture that does not exist is replaced by the placeholder, while a second
        // picture that does not exist becomes empty. This differs from leaving the second picture
        // out, which gives the placeholder. The id "abc" reads as 0 without stopping the read.
        QTest::newRow("missing pictures")
            << document(QStringLiteral("<airframe_group name=\"X\" image=\"NoSuchPicture\" subimage=\"NoSuchEither\"><airframe name=\"A\" id=\"abc\"/></airframe_group>"))
            << true << QStringList { QStringLiteral("X|%1||A:0").arg(unknown) } << QString();
        QTest::newRow("unknown element in a group")
            << document(QStringLiteral("<airframe_group name=\"X\" image=\"Coaxial\"><note/><airframe name=\"A\" id=\"1\"/></airframe_group>"))
            << false << QStringList() << "Badly formed XML";
        // Unlike an id that is not a number, a missing one stops the read, and the group is not
        // kept either.
        QTest::newRow("airframe without id")
            << document(QStringLiteral("<airframe_group name=\"X\" image=\"Coaxial\"><airframe name=\"A\"/></airframe_group>"))
            << false << QStringList() << "Badly formed XML";
        QTest::newRow("group before version")
            << QStringLiteral("<airframes><airframe_group name=\"X\" image=\"Coaxial\"/></airframes>") << false << QStringList()
            << "Parameter version stamp not found, skipping load";
        QTest::newRow("version not a number")
            << QStringLiteral("<airframes><version>one</version></airframes>") << false << QStringList() << "Badly formed XML";
        // Forty elements inside one another are well-formed XML, so it is the reader's limit on
        // depth that refuses them.
        QTest::newRow("nested too deeply")
            << document(QStringLiteral("<airframe_group name=\"X\" image=\"Coaxial\"><airframe name=\"A\" id=\"1\">%1%2</airframe></airframe_group>")
                            .arg(QStringLiteral("<d>").repeated(40), QStringLiteral("</d>").repeated(40)))
            << false << QStringList() << "Badly formed XML";
        // Cutting 20 characters removes the 12 of the last closing tag and 8 of the one before it.
        // The airframes are all complete by then, so the catalogue is whole and the read returns
        // true although the error is logged.
        QTest::newRow("truncated file counts as read")
            << QString(document(QLatin1String(twoGoodGroups))).chopped(20) << true << QStringList { heli, quad } << "Badly formed XML";
    }

    void readFile()
    {
        QFETCH(QString, contents);
        QFETCH(bool, readToEnd);
        QFETCH(QStringList, catalog);
        QFETCH(QString, logLine);

        AirframeCatalog result;
        const QString path = _writeFile(contents);
        // Started after the file is written, so it holds the reader's messages only. Its
        // destructor puts the previous message handler back, also when a check fails and leaves
        // early.
        LogCapture capture;
        QCOMPARE(PX4AirframeLoader::readAirframeFile(path, result), readToEnd);
        QCOMPARE(describe(result), catalog);
        // An empty expectation means the log is not examined, not that nothing was logged.
        if (!logLine.isEmpty()) {
            QVERIFY(LogCapture::contains(logLine));
        }
    }

    void builtInFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<QString>("reversedQuad");

        // The names are in the order the catalogue sorts them, by character code, which puts "+"
        // before "X".
        QTest::newRow("English") << QString::fromLatin1(PX4AirframeLoader::englishAirframeFile)
                                 << QStringList { "Coaxial", "Helicopter", "HexaRotor+", "HexaRotorX", "OctoRotorX",
                                                  "OctoRotorX Coaxial", "QuadRotor+", "QuadRotorX", "TricopterY-" }
                                 << "QuadRotorX-Reversed";
        // No group names are given for this language, which skips the check of the keys; the
        // counts, ids and pictures must still match the English file.
        QTest::newRow("Chinese") << QString::fromLatin1(PX4AirframeLoader::chineseAirframeFile) << QStringList() << "四旋翼X型-反向";
    }

    void builtInFiles()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, types);
        QFETCH(QString, reversedQuad);

        AirframeCatalog catalog;
        {
            // The capture ends with this block, so the checks after it log as usual.
            LogCapture capture;
            QVERIFY(PX4AirframeLoader::readAirframeFile(path, catalog));
            QVERIFY(!LogCapture::contains(QStringLiteral("Badly")));
        }
        if (!types.isEmpty()) {
            QCOMPARE(catalog.entries().keys(), types);
        }
        QCOMPARE(catalog.entries().count(), 9);

        // Counts the airframes per id: six groups hold a normal and a reversed airframe under the
        // same id, and three hold a single one, which makes nine groups and fifteen airframes.
        QMap<int, int> airframesById;
        int            withReversed = 0;
        for (const AirframeGroupEntry& group : catalog.entries()) {
            QVERIFY(group.imageResource.startsWith(QLatin1String(pictureUrl)));
            for (const AirframeEntry& airframe : group.airframes) {
                ++airframesById[airframe.id];
            }
            // Two airframes mean that the group has a reversed variant and needs a picture for it;
            // the others must have the placeholder.
            if (group.airframes.count() == 2) {
                ++withReversed;
                QVERIFY(group.subImageResource.startsWith(QLatin1String(pictureUrl)));
                QVERIFY(group.subImageResource.endsWith(QLatin1String("-reversed")));
            } else {
                QCOMPARE(group.subImageResource, QString::fromLatin1(AirframeCatalog::unknownImageResource));
            }
        }
        QCOMPARE(withReversed, 6);
        QCOMPARE(airframesById, (QMap<int, int> { { 10, 2 }, { 11, 2 }, { 16, 2 }, { 12, 2 }, { 15, 2 }, { 20, 2 }, { 100, 1 }, { 80, 1 }, { 160, 1 } }));

        bool found = false;
        for (const AirframeGroupEntry& group : catalog.entries()) {
            // Found by its id because the group's name is translated while the id is the same in
            // both languages.
            if (group.airframes.count() == 2 && group.airframes.at(0).id == 10) {
                found = group.airframes.at(1).name == reversedQuad;
            }
        }
        QVERIFY(found);
    }

    void picturesRender()
    {
        AirframeCatalog catalog;
        QVERIFY(PX4AirframeLoader::readAirframeFile(QString::fromLatin1(PX4AirframeLoader::englishAirframeFile), catalog));
        QStringList urls { QString::fromLatin1(AirframeCatalog::unknownImageResource), QStringLiteral("qrc:/qmlimages/MorvikAirFrame/AirframeUnknown") };
        for (const AirframeGroupEntry& group : catalog.entries()) {
            urls << group.imageResource << group.subImageResource;
        }
        for (const QString& url : qAsConst(urls)) {
            // Qt opens resources by paths starting with ":/", so "qrc:/qmlimages/..." loses its
            // first three characters.
            QSvgRenderer renderer(url.mid(3));  // without "qrc"
            QVERIFY2(renderer.isValid(), qPrintable(url));
        }
    }

    void fileChoice()
    {
        QSettings settings;
        // Value 2 selects the Chinese file; 4, used below, gets the English one.
        settings.setValue(QStringLiteral("language"), 2);
        settings.sync();
        QCOMPARE(PX4AirframeLoader::airframeMetaDataFile(), QString::fromLatin1(PX4AirframeLoader::chineseAirframeFile));
        settings.setValue(QStringLiteral("language"), 4);
        settings.sync();
        QCOMPARE(PX4AirframeLoader::airframeMetaDataFile(), QString::fromLatin1(PX4AirframeLoader::englishAirframeFile));

        // The operator's own file wins whatever the language.
        const QString local = VntApplication::cachedAirframeMetaDataFile();
        // The settings directory may not exist on a fresh machine, and opening a file for writing
        // does not create it.
        QVERIFY(QDir().mkpath(QFileInfo(local).absolutePath()));
        _writeFile(local, document(QLatin1String(twoGoodGroups)).toUtf8());
        QCOMPARE(PX4AirframeLoader::airframeMetaDataFile(), local);
    }

    // Spaces after the end of a document are allowed in XML, so only the size can be the reason
    // for refusing it. The padding alone equals the limit, and the document in front of it takes
    // the file over.
    void tooLargeFileRefused()
    {
        const QString path = _writeFile(_dir.filePath(QStringLiteral("huge.xml")),
                                        document(QLatin1String(twoGoodGroups)).toUtf8()
                                            + QByteArray(int(VntXmlLimits::maxMetaDataFileBytes), ' '));
        AirframeCatalog catalog;
        LogCapture      capture;
        QVERIFY(!PX4AirframeLoader::readAirframeFile(path, catalog));
        QVERIFY(catalog.isEmpty());
        QVERIFY(LogCapture::contains(QStringLiteral("File too large")));
    }

    // The process-wide catalogue: a file beside the settings that stops
    // part-way gives the built-in list, not half a list; it is read once, off
    // the window's thread.
    // Runs once per process: the catalogue is never cleared.
    void processWideLoading()
    {
        const QString local = VntApplication::cachedAirframeMetaDataFile();
        QVERIFY(QDir().mkpath(QFileInfo(local).absolutePath()));
        AirframeCatalog builtIn;
        // The built-in list serves as the reference; its nine groups cannot be confused with the
        // two that the local file supplies before it breaks off.
        QVERIFY(PX4AirframeLoader::readAirframeFile(PX4AirframeLoader::builtInAirframeMetaDataFile(), builtIn));
        QCOMPARE(builtIn.entries().count(), 9);

        // The file is read on a worker thread: loading returns before the file
        // holds anything, and so does a look at the catalogue; the catalogue
        // takes the result over on this thread and says so. A pipe stands for
        // the file; it is written once loading and the look have returned, or
        // after 30 s when either waits for it.
        QFile::remove(local);
        // mkfifo fails if the path exists already, hence the removal before it.
        QCOMPARE(mkfifo(QFile::encodeName(local).constData(), 0600), 0);
        // The last group has no image, so the read stops after two good groups and the loader has
        // to fall back to the built-in list.
        const QByteArray halfFile = document(QLatin1String(twoGoodGroups) + QStringLiteral("<airframe_group name=\"Late\"/>")).toUtf8();
        // Atomic because this thread and the writer both use them: one tells the writer to go
        // ahead, the other tells this thread whether the go-ahead came in time.
        std::atomic<bool> returned { false };
        std::atomic<bool> writtenAfterReturn { false };
        std::thread writer([&] {
            const int fd = ::open(QFile::encodeName(local).constData(), O_WRONLY);   // waits for the reader
            QDeadlineTimer deadline(30000);
            while (!returned && !deadline.hasExpired()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            // Stays false when the deadline ended the loop, which happens if loading waits for the
            // contents of the file.
            writtenAfterReturn = bool(returned);
            if (fd >= 0) {
                (void)!::write(fd, halfFile.constData(), size_t(halfFile.size()));
                ::close(fd);
            }
        });
        {
            LogCapture capture;
            // Created before loading starts, so the signal cannot be missed.
            QSignalSpy changed(AirframeCatalogNotifier::instance(), &AirframeCatalogNotifier::catalogChanged);
            // The loader is a temporary and is gone after this statement while the read is still
            // running, so the read must not depend on it.
            PX4AirframeLoader().loadAirframeMetaData();
            // Stored first and checked only after the writer has its go-ahead, so the writer is
            // not kept waiting by the check.
            const bool emptyWhileReading = AirframeCatalog::instance().isEmpty() && AirframeCatalog::reading();
            returned = true;
            QVERIFY(emptyWhileReading);
            // Waiting runs the event loop, which this thread needs in order to take over the
            // worker's result.
            QVERIFY(changed.wait(kVntWaitMs));
            QCOMPARE(changed.count(), 1);
            QVERIFY(!AirframeCatalog::reading());
            QCOMPARE(AirframeCatalog::instance().entries().keys(), builtIn.entries().keys());
            QVERIFY(LogCapture::contains(QStringLiteral("using the built-in list")));
        }
        // Joined before the flag is checked, so the writer has finished using the shared variables
        // and the pipe.
        writer.join();
        QVERIFY(writtenAfterReturn);
        // The pipe has to go before an ordinary file is written under the same name: opening a
        // pipe for writing blocks until someone reads it.
        QFile::remove(local);

        // Every later vehicle finds the catalogue loaded and reads nothing.
        _writeFile(local, document(QStringLiteral("<airframe_group name=\"Other\" image=\"Coaxial\"><airframe name=\"O\" id=\"3\"/></airframe_group>")).toUtf8());
        // The new file is valid and would give the single group "Other" if it were read, so
        // unchanged keys show that it was not.
        PX4AirframeLoader().loadAirframeMetaData();
        QVERIFY(!AirframeCatalog::reading());
        QCOMPARE(AirframeCatalog::instance().entries().keys(), builtIn.entries().keys());
    }

    // A garbage or half file beside the settings never leaves the list empty
    // or partial; a whole one is used.
    void localFileFallback_data()
    {
        QTest::addColumn<QString>("contents");
        QTest::addColumn<bool>("used");
        QTest::newRow("garbage") << QStringLiteral("\x01\x02 not xml") << false;
        QTest::newRow("version 0") << QStringLiteral("<airframes><version>0</version>%1</airframes>").arg(QLatin1String(twoGoodGroups)) << false;
        // The read itself returns true for this file, so only the separate completeness flag keeps
        // it from being used.
        QTest::newRow("truncated") << QString(document(QLatin1String(twoGoodGroups))).chopped(20) << false;
        QTest::newRow("whole") << document(QLatin1String(twoGoodGroups)) << true;
    }

    void localFileFallback()
    {
        QFETCH(QString, contents);
        QFETCH(bool, used);
        // Through a scratch catalogue, the same choice loadAirframeMetaData makes.
        AirframeCatalog scratch;
        bool            complete = false;
        const QString   path = _writeFile(contents);
        // The read is the first operand, so complete is already set when the second one looks at
        // it. All three conditions are needed: no early stop, a properly ended document and at
        // least one group.
        const bool ok = PX4AirframeLoader::readAirframeFile(path, scratch, &complete) && complete && !scratch.isEmpty();
        QCOMPARE(ok, used);
    }
};

QTEST_MAIN(PX4AirframeLoaderTest)
#include "PX4AirframeLoaderTest.moc"
