/*
 * Drives MorvikTerrainController against generated height grids in temporary folders and compares
 * its altitude answers with the numbers written into them. A test writes a file, has the
 * controller list it through loadHgtFile or loadSaveFolder, then asks getAltitude for a coordinate
 * whose row and column are known. Because HgtFile::sampleHeight ties a height to its row and
 * column, a wrong index shows up as a wrong number. Later tests change the files on disk while
 * they are still listed, so there the order of writing, loading and asking is part of what is
 * checked.
 */
#include "HgtFile.h"

#include "MorvikTerrainController.h"
#include "QmlObjectListModel.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The local SRTM height files: which files are accepted, which sample answers
// a coordinate, and which folder is listed at start-up.
class SrtmFilesTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one named after it plus _data: the rows are built first, then
    // the test runs once per row with a new folder and controller.
    void lookup_data();
    void lookup();
    void refusal_data();
    void refusal();
    void firstEnabledFileAnswers();
    void voidAndUnreadableSamplesGiveNoHeight();
    void fileCutShortOrReplacedWhileListed();
    void onlyTheSaveFoldersSrtmHgtIsListed();
};

// The file name gives the south-west corner of a one-degree cell, while rows count from the north.
// With 1201 samples there are 1200 steps per degree, so row = (north - latitude) * 1200 and column
// = (longitude - west) * 1200, rounded to the nearest sample.
void SrtmFilesTest::lookup_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("samples");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<int>("row");       // -1: no height
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("extention");

    QTest::newRow("N30E120 centre")           << "N30E120.hgt" << 1201 << 30.5 << 120.5 << 600 << 600 << 90;
    QTest::newRow("N30E120 north-west sample") << "N30E120.hgt" << 1201 << 30.9996 << 120.0004 << 0 << 0 << 90;
    // Tells rounding from truncation: the row is 1200 - 100.4 = 1099.6, giving 1100, and the
    // column 7.6 gives 8. Truncation would land on 1099 and 7, whose height is 4740 instead of
    // 4788.
    QTest::newRow("N30E120 nearest sample")   << "N30E120.hgt" << 1201 << 30.0 + 100.4 / 1200 << 120.0 + 7.6 / 1200 << 1100 << 8 << 90;
    // South and west names count from the same corner: the cell spans -10 to -9 and -60 to -59, so
    // the row is 0.25 * 1200 = 300 and the column also 300.
    QTest::newRow("S10W060 from south-west")  << "S10W060.hgt" << 1201 << -9.25 << -59.75 << 300 << 300 << 90;
    QTest::newRow("lower-case n30e120")       << "n30e120.hgt" << 1201 << 30.25 << 120.75 << 900 << 900 << 90;
    // The southern and eastern edges give no height, although the grid holds samples for them (row
    // 1200 and column 1200).
    QTest::newRow("edge latitude not covered") << "N30E120.hgt" << 1201 << 30.0 << 120.5 << -1 << -1 << 90;
    QTest::newRow("edge longitude not covered") << "N30E120.hgt" << 1201 << 30.5 << 121.0 << -1 << -1 << 90;
    QTest::newRow("other cell not covered")   << "N30E120.hgt" << 1201 << 31.5 << 120.5 << -1 << -1 << 90;
    // The larger grid has 3600 steps per degree: row 0.5 * 3600 = 1800, column 0.25 * 3600 = 900.
    QTest::newRow("1 arc-second N45E007")     << "N45E007.hgt" << 3601 << 45.5 << 7.25 << 1800 << 900 << 30;
}

void SrtmFilesTest::lookup()
{
    QFETCH(QString, name);
    QFETCH(int, samples);
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, extention);

    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QVERIFY(HgtFile::write(path, samples));

    MorvikTerrainController controller(nullptr, nullptr);
    // The spy must exist before the load, or the signal sent during it would be missed.
    QSignalSpy added(&controller, &MorvikTerrainController::missionsChanged);
    QCOMPARE(controller.loadHgtFile(path), QString());
    QCOMPARE(added.count(), 1);
    QCOMPARE(controller.terrainFiles()->count(), 1);
    auto* file = controller.terrainFiles()->value<MorvikTerrain*>(0);
    QCOMPARE(file->filename(), name);
    QCOMPARE(file->extention(), extention);
    QVERIFY(file->enabled());
    QVERIFY(!file->visibleOnmap());
    QCOMPARE(file->coverAreaCoordPath().count(), 4);

    // Starts at a value no grid holds. The sample at row 0, column 0 is 0, so a start of 0 would
    // hide a call that returns true without setting the height.
    double height = -99999;
    const bool answered = controller.getAltitude(QGeoCoordinate(latitude, longitude), &height);
    if (row < 0) {
        QVERIFY(!answered);
    } else {
        QVERIFY(answered);
        QCOMPARE(height, double(HgtFile::sampleHeight(row, column)));
    }
}

// One thing is wrong per row: the name cases have the full size of 1201 * 1201 * 2 = 2884802
// bytes, and the size cases have a valid name.
void SrtmFilesTest::refusal_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("reason");    // empty: ignored silently

    QTest::newRow("upper-case suffix ignored") << "N30E120.HGT" << qint64(2884802) << "";
    QTest::newRow("tif ignored")               << "N30E120.tif" << qint64(2884802) << "";
    QTest::newRow("latitude 91")               << "N91E120.hgt" << qint64(2884802) << "lat>90 || lat<0";
    QTest::newRow("longitude 181")             << "N30E181.hgt" << qint64(2884802) << "lon>180 || lon<0";
    QTest::newRow("no N or S")                 << "X30E120.hgt" << qint64(2884802) << "HGT file name have no N or S";
    QTest::newRow("no E or W")                 << "N30X120.hgt" << qint64(2884802) << "HGT file name have no E or W";
    QTest::newRow("size two bytes short")      << "N30E120.hgt" << qint64(2884800) << "file size not correct: 2884800";
    QTest::newRow("empty file")                << "N30E120.hgt" << qint64(0)       << "file size not correct: 0";
}

void SrtmFilesTest::refusal()
{
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QVERIFY(HgtFile::writeBytes(path, size));

    MorvikTerrainController controller(nullptr, nullptr);
    QSignalSpy added(&controller, &MorvikTerrainController::missionsChanged);
    const QString message = controller.loadHgtFile(path);
    // An ignored file returns the same empty message as a successful load, so the signal and list
    // counts below are what tell the two apart.
    if (reason.isEmpty()) {
        QCOMPARE(message, QString());
    } else {
        // The two-argument form of arg() fills both places in one pass, so a percent sign in the
        // path is not taken for a place marker.
        QCOMPARE(message, QStringLiteral("Error loading hgt file (%1): %2").arg(path, reason));
    }
    QCOMPARE(added.count(), 0);
    QCOMPARE(controller.terrainFiles()->count(), 0);
}

void SrtmFilesTest::firstEnabledFileAnswers()
{
    // Two folders are needed because both files carry the same name. The controller lists both,
    // and their constant heights show which one answered.
    QTemporaryDir first, second;
    QVERIFY(HgtFile::write(first.filePath("N30E120.hgt"), 1201, [](int, int) { return qint16(111); }));
    QVERIFY(HgtFile::write(second.filePath("N30E120.hgt"), 1201, [](int, int) { return qint16(222); }));

    MorvikTerrainController controller(nullptr, nullptr);
    controller.loadHgtFile(first.filePath("N30E120.hgt"));
    controller.loadHgtFile(second.filePath("N30E120.hgt"));
    QCOMPARE(controller.terrainFiles()->count(), 2);

    const QGeoCoordinate inside(30.5, 120.5);
    double height = 0;
    QVERIFY(controller.getAltitude(inside, &height));
    QCOMPARE(height, 111.0);

    // The list keeps loading order, so switching off entry 0 hands the cell to the second file.
    controller.terrainFiles()->value<MorvikTerrain*>(0)->setEnabled(false);
    QVERIFY(controller.getAltitude(inside, &height));
    QCOMPARE(height, 222.0);

    controller.disabledAll();
    QVERIFY(!controller.getAltitude(inside, &height));
    // Also switches entry 0 back on, which had been disabled singly before, so 111 answers again.
    controller.enabledAll();
    QVERIFY(controller.getAltitude(inside, &height));
    QCOMPARE(height, 111.0);

    // Entries start hidden, so the first showAll signals a change and the second does not; hideAll
    // then adds the second signal.
    QSignalSpy shown(controller.terrainFiles()->value<MorvikTerrain*>(1), &MorvikTerrain::visibleOnmapChanged);
    controller.showAll();
    controller.showAll();
    QCOMPARE(shown.count(), 1);
    controller.hideAll();
    QCOMPARE(shown.count(), 2);
}

void SrtmFilesTest::voidAndUnreadableSamplesGiveNoHeight()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("N30E120.hgt");
    // Row 600, column 600 holds the void value; its neighbour -10000 is out of range too.
    QVERIFY(HgtFile::write(path, 1201, [](int row, int column) {
        if (row == 600 && column == 600) {
            return qint16(-32768);
        }
        if (row == 600 && column == 601) {
            return qint16(-10000);
        }
        return qint16(9999);
    }));

    MorvikTerrainController controller(nullptr, nullptr);
    controller.loadHgtFile(path);
    double height = 0;
    QVERIFY(!controller.getAltitude(QGeoCoordinate(30.5, 120.5), &height));
    // One step of 1/1200 degree east is column 601, and one step north below is row 599, which
    // holds an ordinary 9999.
    QVERIFY(!controller.getAltitude(QGeoCoordinate(30.5, 120.5 + 1.0 / 1200), &height));
    QVERIFY(controller.getAltitude(QGeoCoordinate(30.5 + 1.0 / 1200, 120.5), &height));
    QCOMPARE(height, 9999.0);

    // A file that vanished after it was listed answers nothing (and keeps its place).
    QTemporaryDir other;
    const QString gone = other.filePath("N40E010.hgt");
    QVERIFY(HgtFile::write(gone, 1201));
    controller.loadHgtFile(gone);
    QVERIFY(QFile::remove(gone));
    // Has to come before the call that prints the message. It is also a check, since Qt Test fails
    // the function if the announced message never appears.
    QTest::ignoreMessage(QtDebugMsg, "_terrain file open failed!!");
    QVERIFY(!controller.getAltitude(QGeoCoordinate(40.5, 10.5), &height));
    QCOMPARE(controller.terrainFiles()->count(), 2);
}

void SrtmFilesTest::fileCutShortOrReplacedWhileListed()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("N45E007.hgt");
    QVERIFY(HgtFile::write(path, 3601));
    MorvikTerrainController controller(nullptr, nullptr);
    QCOMPARE(controller.loadHgtFile(path), QString());

    // Row 1800 is read by the first question; row 3000 is not yet.
    const QGeoCoordinate rowRead(45.5, 7.25);
    // Row (46 - 45 - 600 / 3600) * 3600 = 3000.
    const QGeoCoordinate rowNotRead(45.0 + 600.0 / 3600, 7.25);
    double height = 0;
    QVERIFY(controller.getAltitude(rowRead, &height));
    QCOMPARE(height, double(HgtFile::sampleHeight(1800, 900)));

    // Cut short while listed (a copy still being written, a disk running
    // full): rows already read keep answering, the others answer nothing and
    // the station goes on (a mapped file would take the process down here).
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // A row takes 3601 * 2 = 7202 bytes, so 4096 bytes do not hold even one whole row.
        QVERIFY(file.resize(4096));
    }
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^HGT file size changed: .*N45E007\\.hgt\"? 4096$"));
    QVERIFY(!controller.getAltitude(rowNotRead, &height));
    QVERIFY(controller.getAltitude(rowRead, &height));
    QCOMPARE(height, double(HgtFile::sampleHeight(1800, 900)));

    // Grown by a byte: no longer the grid, nothing is read from it.
    QVERIFY(HgtFile::writeBytes(path, 25934403));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^HGT file size changed: .*N45E007\\.hgt\"? 25934403$"));
    QVERIFY(!controller.getAltitude(rowNotRead, &height));

    // Whole again: the row that failed is read now, so a failure is not kept.
    QVERIFY(HgtFile::write(path, 3601, [](int, int) { return qint16(1234); }));
    QVERIFY(controller.getAltitude(rowNotRead, &height));
    QCOMPARE(height, 1234.0);

    // The 3 arc-second grid is checked against its own size.
    const QString small = dir.filePath("N30E120.hgt");
    QVERIFY(HgtFile::write(small, 1201));
    controller.loadHgtFile(small);
    // No height has been asked from this file yet, so no row read earlier could answer in its
    // place.
    QVERIFY(HgtFile::writeBytes(small, 2884802 - 2));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^HGT file size changed: .*N30E120\\.hgt\"? 2884800$"));
    QVERIFY(!controller.getAltitude(QGeoCoordinate(30.5, 120.5), &height));
}

void SrtmFilesTest::onlyTheSaveFoldersSrtmHgtIsListed()
{
    // A valid file in the working folder must never be picked up.
    QTemporaryDir work;
    QVERIFY(HgtFile::write(work.filePath("N10E010.hgt"), 1201));
    // The working folder belongs to the whole process, so it is saved here and put back at the
    // end, before the temporary folder is removed.
    const QString oldWorkingFolder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work.path()));

    {
        MorvikTerrainController controller(nullptr, nullptr);
        controller.loadSaveFolder(QString());
        QCOMPARE(controller.terrainFiles()->count(), 0);
        controller.loadSaveFolder(work.filePath("no such folder"));
        QCOMPARE(controller.terrainFiles()->count(), 0);
    }

    QTemporaryDir save;
    {
        // A save path without "SrtmHgt".
        MorvikTerrainController controller(nullptr, nullptr);
        controller.loadSaveFolder(save.path());
        QCOMPARE(controller.terrainFiles()->count(), 0);
    }

    QVERIFY(QDir(save.path()).mkdir("SrtmHgt"));
    {
        // An empty folder: nothing, no message.
        MorvikTerrainController controller(nullptr, nullptr);
        controller.loadSaveFolder(save.path());
        QCOMPARE(controller.terrainFiles()->count(), 0);
    }

    const QString folder = save.filePath("SrtmHgt");
    // Written in reverse name order, so the expected order below shows sorting by name rather than
    // by creation. The text file must not be counted.
    QVERIFY(HgtFile::write(folder + "/S10W060.hgt", 1201));
    QVERIFY(HgtFile::write(folder + "/N30E120.hgt", 1201));
    QVERIFY(HgtFile::writeBytes(folder + "/notes.txt", 10));
    {
        MorvikTerrainController controller(nullptr, nullptr);
        controller.loadSaveFolder(save.path());
        QCOMPARE(controller.terrainFiles()->count(), 2);
        QCOMPARE(controller.terrainFiles()->value<MorvikTerrain*>(0)->filename(), QStringLiteral("N30E120.hgt"));
        QCOMPARE(controller.terrainFiles()->value<MorvikTerrain*>(1)->filename(), QStringLiteral("S10W060.hgt"));
    }

    QVERIFY(QDir::setCurrent(oldWorkingFolder));
}

QTEST_GUILESS_MAIN(SrtmFilesTest)
#include "SrtmFilesTest.moc"
