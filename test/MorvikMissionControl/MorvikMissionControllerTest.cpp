// The vendor's mission controller and mission base against the real station:
// the start-up load and its clean-up, renaming with the mission's file, names
// that could leave the missions folder, the address lookup against a loopback
// HTTPS geocoder, the edit cycle and deletion.

#include "AppSettings.h"
#include "Fact.h"
#include "LoopbackHttpsServer.h"
#include "MorvikMessages.h"
#include "MorvikMission.h"
#include "MorvikMissionController.h"
#include "MorvikPlanManager.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "VntApplication.h"
#include "VntTestApp.h"
#include "VntWholeFile.h"
#include "VntToolbox.h"
#include "../common/VntPeerSkip.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// The geocoder key the address tests set. It is sent in the request's query, and addressLookup
// later searches the console for this same text, so it has to be a string that nothing else would
// print.
const QString kKey = QStringLiteral("0123456789abcdef0123456789abcdef");

// Files the station wrote whole since the count was last reset (each write
// ends with its last chunk).
int s_fileWrites = 0;
// Adds one per file, not per chunk: a file of 10 bytes reported as 4 of 10 and then 10 of 10
// counts once, on the second call.
bool countFileWrite(qint64 written, qint64 total)
{
    if (written == total) {
        s_fileWrites++;
    }
    return true;
}

// A mission type of the test's own: its record is its name, date and address.
class TestMission : public MorvikMission
{
    Q_OBJECT

public:
    TestMission(const QString& name, int type, QObject* parent) : MorvikMission(name, type, parent) {}

    void buildMissionItems(QList<MissionItem*>& items) override { Q_UNUSED(items) }
    // The record sits under a key equal to the value of missionType, which is where the tests look
    // when they read a file back. The address is part of it, so a changed address makes the
    // mission differ from its file; the edit step of editCycle relies on that.
    void toJson(QJsonObject& mission) override
    {
        mission.insert(QStringLiteral("missionType"), QStringLiteral("TestType"));
        mission.insert(QStringLiteral("TestType"), QJsonObject{ { QStringLiteral("missionName"), name() },
                                                                { QStringLiteral("date"), dateUpdate() },
                                                                { QStringLiteral("address"), address() } });
    }
    void createMissionFile() override { _createUniqueMissionFile(); }
    // Opens the base's protected call to the tests, which use it to flag a change made outside an
    // edit's own setters.
    void markNotSaved() { _setNotSaved(); }
};

// A controller whose file reader only records what it was asked to read, so
// the start-up load's clean-up and order show without the mission records.
class RecordingController : public MorvikMissionController
{
public:
    // Built on the same application and toolbox as the station's own controller, but a separate
    // object: its index, signals and list are its own, while settings and the missions folder are
    // shared with it.
    RecordingController() : MorvikMissionController(vntApp(), vntApp()->toolbox()) {}
    // Keeps the bare file name, so the expected lists need not know the temporary folder. The
    // order of the calls is the order of the list, which startUpLoadOrder compares.
    void loadFromMissionFile(QString filename) override { loaded.append(QFileInfo(filename).fileName()); }
    // Opens the protected start-up load to the tests. The reads it makes come back through the
    // override above, so no mission is built and the list stays empty.
    void load() { loadMissionFiles(); }

    QStringList loaded;
};

// Plain files only, sorted by name; a caller has to sort its expected list before comparing,
// whatever order the files were made in.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// Makes an empty file, or empties one that is there. With a valid time the modification time is
// set to it while the file is still open. A QVERIFY that fails in here records the failure but
// returns only from this helper, so the calling test goes on.
void touch(const QString& path, const QDateTime& time = QDateTime())
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    if (time.isValid()) {
        QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
    }
}

} // namespace

// The tests work on the one controller of the running station, so whatever a test changes there is
// seen by the next unless cleanup puts it back. init and cleanup run around every data row, giving
// each its own save folder. Missions made by _addMission belong to this class, except those a test
// hands to the controller to delete.
class MorvikMissionControllerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void startUpLoad_data();
    void startUpLoad();
    void startUpLoadOrder();
    void noMissionsFolder();
    void rename_data();
    void rename();
    void createMissionFileUnique();
    void addressLookup_data();
    void addressLookup();
    void addressNeedsKey();
    void editCycle_data();
    void editCycle();
    void deleteMission();
    void deleteMissionDuringListChange();
    void deleteMissionOutsideFolder();
    void terrainXRangeAndFilters();

private:
    AppSettings* _appSettings() const { return vntApp()->toolbox()->settingsManager()->appSettings(); }
    MorvikMissionController* _controller() const { return vntApp()->toolbox()->morvikMissionController(); }
    // Usable only between init and cleanup, since it is built from _saveDir. init checks that it
    // is the folder the missions themselves use.
    QString _folder() const { return QDir(_saveDir->path()).filePath(QStringLiteral("Missions")); }
    TestMission* _addMission(const QString& name, int type = MorvikMission::WayPointType);

    QScopedPointer<QTemporaryDir> _saveDir;
    // Missions that cleanup deletes. A test that lets the controller delete a mission must take it
    // out of here first, or it would be deleted twice.
    QList<MorvikMission*>         _added;
};

void MorvikMissionControllerTest::initTestCase()
{
    // Has to come before any test: addressLookup searches the captured console lines for the key.
    VntTestApp::captureConsole();
}

void MorvikMissionControllerTest::init()
{
    _saveDir.reset(new QTemporaryDir);
    // The Missions folder is made before the save path points at its parent, so a mission written
    // right after the change finds it there.
    QVERIFY(QDir().mkpath(_folder()));
    _appSettings()->savePath()->setRawValue(_saveDir->path());
    QCOMPARE(MorvikMission::missionsFolder(), _folder());
    // Hooked in for each test and taken out again in cleanup. The count starts at zero here, and
    // again in _addMission once the new mission's own file has been written.
    VntWholeFile::setChunkHookForTesting(countFileWrite);
    s_fileWrites = 0;
}

// Runs after a failed test too, so it cannot assume how far the test came: a mission may or may
// not still be in the list, and an edit may still be open.
void MorvikMissionControllerTest::cleanup()
{
    QmlObjectListModel* missions = _controller()->missions();
    for (MorvikMission* mission : qAsConst(_added)) {
        // Looked up by pointer, since other insertions may have moved it. It leaves the list
        // before it is deleted, so the list does not hold a pointer to a dead object.
        const int index = missions->indexOf(mission);
        if (index >= 0) {
            missions->removeAt(index);
        }
        delete mission;
    }
    _added.clear();
    _controller()->setCurrentMissionIndex(-1);
    _controller()->setMissionStatus(MorvikMissionController::Saved);
    VntWholeFile::setChunkHookForTesting(nullptr);
    _appSettings()->amapKey()->setRawValue(QString());
    // The save path is cleared before the temporary folder goes, so the station is not left
    // pointing at a folder that no longer exists.
    _appSettings()->savePath()->setRawValue(QString());
    _saveDir.reset();
}

// Makes the mission with its file and puts it at the head of the list, so the last one added has
// index 0: adding Third, Second and First gives First at 0 and Third at 2. It has no parent;
// _added keeps it for cleanup.
TestMission* MorvikMissionControllerTest::_addMission(const QString& name, int type)
{
    auto* mission = new TestMission(name, type, nullptr);
    mission->createMissionFile();
    _controller()->missions()->insert(0, mission);
    _added.append(mission);
    // Counted from here on: the file written at its creation is not.
    s_fileWrites = 0;
    return mission;
}

void MorvikMissionControllerTest::startUpLoad_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("downloaded");   // names the station's downloads recorded
    QTest::addColumn<QStringList>("loaded");
    QTest::addColumn<QStringList>("left");

    QTest::newRow("downloads removed, Field kept")
        << QStringList{ "Vehicle mission.mission", "Vehicle mission_1.mission", "Field.mission" }
        << QStringList{ "Vehicle mission.mission", "Vehicle mission_1.mission" }
        << QStringList{ "Field.mission" } << QStringList{ "Field.mission" };
    // Both names fit the pattern of a download, but only the second was recorded, so only that one
    // is removed. Its mixed case must not keep it from matching.
    QTest::newRow("a user's mission of the same pattern stays")
        << QStringList{ "Vehicle mission 2.mission", "vehicle MISSION_3.mission" }
        << QStringList{ "vehicle MISSION_3.mission" }
        << QStringList{ "Vehicle mission 2.mission" } << QStringList{ "Vehicle mission 2.mission" };
    // The text file shows both sides of the ending's check: it is not read as a mission, and it is
    // not removed either.
    QTest::newRow("Chinese name of a download")
        << QStringList{ QStringLiteral("\u98de\u673a\u4efb\u52a1.mission"), "Other.txt" }
        << QStringList{ QStringLiteral("\u98de\u673a\u4efb\u52a1.mission") }
        << QStringList{} << QStringList{ "Other.txt" };
    // The other half of the rule: removal needs the record and the pattern together, so a recorded
    // name alone leaves the file in place and it is read as usual.
    QTest::newRow("a record that does not match the pattern deletes nothing")
        << QStringList{ "Field.mission" } << QStringList{ "Field.mission" }
        << QStringList{ "Field.mission" } << QStringList{ "Field.mission" };
    QTest::newRow("ending in another case is still listed")
        << QStringList{ "Upper.MISSION" } << QStringList{}
        << QStringList{ "Upper.MISSION" } << QStringList{ "Upper.MISSION" };
}

void MorvikMissionControllerTest::startUpLoad()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, downloaded);
    QFETCH(QStringList, loaded);
    QFETCH(QStringList, left);

    for (const QString& file : files) {
        touch(QDir(_folder()).filePath(file));
    }
    // The record lives in the settings, which outlast a row and even the run. It is emptied first
    // so that only this row's names count.
    QSettings().remove(QStringLiteral("MorvikMissionController/downloadedMissionFiles"));
    for (const QString& file : downloaded) {
        MorvikMissionController::noteDownloadedMissionFile(file);
    }
    RecordingController controller;
    // Connected before the load, since the signal is expected during it.
    QSignalSpy indexSpy(&controller, &MorvikMissionController::currentMissionIndexChanged);
    controller.load();

    QCOMPARE(controller.loaded, loaded);
    QStringList expectedLeft = left;
    expectedLeft.sort();
    QCOMPARE(filesIn(_folder()), expectedLeft);
    QCOMPARE(controller.currentMissionIndex(), -1);
    QCOMPARE(indexSpy.count(), 1);   // always, even from -1
    // The load uses the record up, including names that led to no removal, such as Field.mission
    // in the row whose record does not match the pattern. Otherwise a later file of a recorded
    // name could be taken for the old download.
    QVERIFY(MorvikMissionController::downloadedMissionFiles().isEmpty());
}

void MorvikMissionControllerTest::startUpLoadOrder()
{
    // Created 12:00, 10:00 and 11:00 in that order of names: read oldest first,
    // so the reader's insertions at the head leave the newest first.
    const QDateTime base = QDateTime::currentDateTime().addDays(-1);
    // Listed from oldest to newest, which is not the order of the names: a load sorted by name
    // would give a, b, c and fail.
    const QStringList created = { "b.mission", "c.mission", "a.mission" };
    // The times for b, c and a: two hours before base, one hour before it, and base itself. The
    // files are also made in this order, so creation time and modification time both lead to the
    // same expected list.
    const QList<QDateTime> times = { base.addSecs(-2 * 3600), base.addSecs(-3600), base };
    for (int i = 0; i < created.count(); i++) {
        touch(QDir(_folder()).filePath(created[i]), times[i]);
        QTest::qWait(20);   // distinct creation times where the file system keeps them
    }
    RecordingController controller;
    controller.load();
    QCOMPARE(controller.loaded, created);
}

void MorvikMissionControllerTest::noMissionsFolder()
{
    // Takes back what init set: the temporary folder still exists, but the station has no save
    // path, so no missions folder either.
    _appSettings()->savePath()->setRawValue(QString());
    QVERIFY(MorvikMission::missionsFolder().isEmpty());
    // Compared again at the end. A mission path built from an empty folder would be relative and
    // land in the working folder, where this list would show it.
    const QStringList before = QDir::current().entryList(QDir::Files);

    RecordingController controller;
    controller.load();
    QVERIFY(controller.loaded.isEmpty());

    // Nothing is created, renamed or written, never in the working folder;
    // the operator is told once.
    QStringList indicated;
    // The observer writes into a local list by reference, so it is taken out again before the
    // comparison at the end of this test. Other kinds of message are ignored.
    MorvikMessages::setObserver([&indicated](MorvikMessages::Kind kind, int msecs, const QString& text) {
        if (kind == MorvikMessages::Indicator) {
            indicated.append(QStringLiteral("%1 %2").arg(msecs).arg(text));
        }
    });
    // The note is given once until it is reset. Without this an earlier note would keep it back
    // here, and the list would stay empty.
    MorvikMission::resetMissionNotSavedNote();
    TestMission mission(QStringLiteral("Nowhere"), MorvikMission::WayPointType, nullptr);
    mission.createMissionFile();
    // The second attempt is there to show that the note does not come twice; the list compared at
    // the end has a single entry.
    mission.createMissionFile();
    QVERIFY(mission.missionFilePath().isEmpty());
    // Having no file does not stop a rename: the new name is taken over, and only the move of a
    // file falls away.
    mission.setName(QStringLiteral("Elsewhere"));
    QCOMPARE(mission.name(), QStringLiteral("Elsewhere"));
    MorvikMissionController::writeMissionFile(&mission);
    QCOMPARE(s_fileWrites, 0);
    QCOMPARE(QDir::current().entryList(QDir::Files), before);
    QVERIFY(MorvikMission::missionFilePath(QStringLiteral("Field")).isEmpty());
    MorvikMessages::setObserver(nullptr);
    QCOMPARE(indicated, QStringList{ QStringLiteral("4000 No save folder is set: missions are not saved") });
}

void MorvikMissionControllerTest::rename_data()
{
    QTest::addColumn<QStringList>("existing");   // other files of the folder
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("signalCount");

    QTest::newRow("free name") << QStringList{} << "Field" << "Field" << 1;
    // A signal comes for each name tried, not just for the one that is kept: Field and then
    // Field_1 make two, and the row below makes three.
    QTest::newRow("taken once") << QStringList{ "Field" } << "Field" << "Field_1" << 2;
    QTest::newRow("taken twice") << QStringList{ "Field", "Field_1" } << "Field" << "Field_2" << 3;
    // Setting the name the mission already has is no change: it must not find its own file in the
    // way and move on to Mine_1.
    QTest::newRow("own name") << QStringList{} << "Mine" << "Mine" << 0;
    // From here on the names are refused. The name stays Mine, yet the signal comes once, so a
    // field showing the typed text can go back to the real name.
    QTest::newRow("parent folder") << QStringList{} << "../x" << "Mine" << 1;
    QTest::newRow("slash") << QStringList{} << "a/b" << "Mine" << 1;
    QTest::newRow("backslash") << QStringList{} << "a\\b" << "Mine" << 1;
    QTest::newRow("dots") << QStringList{} << ".." << "Mine" << 1;
    QTest::newRow("drive") << QStringList{} << "C:x" << "Mine" << 1;
    QTest::newRow("control character") << QStringList{} << "a\tb" << "Mine" << 1;
    // CON and NUL are device names on Windows, in either case and with an extension too, so
    // nul.txt in the next row is refused like the bare name.
    QTest::newRow("device") << QStringList{} << "CON" << "Mine" << 1;
    QTest::newRow("device with extension") << QStringList{} << "nul.txt" << "Mine" << 1;
    QTest::newRow("empty") << QStringList{} << "" << "Mine" << 1;
}

void MorvikMissionControllerTest::rename()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, newName);
    QFETCH(QString, name);
    QFETCH(int, signalCount);

    for (const QString& other : existing) {
        touch(QDir(_folder()).filePath(other + ".mission"));
    }
    TestMission mission(QStringLiteral("Mine"), MorvikMission::WayPointType, nullptr);
    // The file has to exist before the rename, as the test is about the file moving along with the
    // name. The other files are already there, so they can take the wanted name.
    mission.createMissionFile();
    QCOMPARE(mission.missionFilePath(), QDir(_folder()).filePath("Mine.mission"));

    QSignalSpy spy(&mission, &MorvikMission::nameChanged);
    mission.setName(newName);
    QCOMPARE(mission.name(), name);
    QCOMPARE(spy.count(), signalCount);
    // The file moved with the name; the other files are untouched.
    QCOMPARE(mission.missionFilePath(), QDir(_folder()).filePath(name + ".mission"));
    // The whole folder is compared, so a file left behind under the old name fails as well as a
    // lost neighbour. For a refused name the list is just Mine.mission.
    QStringList expected = existing;
    expected.append(name);
    for (QString& file : expected) {
        file += ".mission";
    }
    expected.sort();
    QCOMPARE(filesIn(_folder()), expected);
    // Where the name ../x would have put the file: one level above the missions folder, out of
    // sight of the comparison before this.
    QVERIFY(QFileInfo::exists(QDir(_saveDir->path()).filePath("x.mission")) == false);
}

void MorvikMissionControllerTest::createMissionFileUnique()
{
    touch(QDir(_folder()).filePath("Field.mission"));
    QTemporaryDir outside;
    // A link in the missions folder that points elsewhere is no mission file.
    QVERIFY(QFile::link(QDir(outside.path()).filePath("target"), QDir(_folder()).filePath("Linked.mission")));
    QVERIFY(MorvikMission::missionFilePath(QStringLiteral("Linked")).isEmpty());

    TestMission mission(QStringLiteral("Field"), MorvikMission::WayPointType, nullptr);
    QSignalSpy spy(&mission, &MorvikMission::nameChanged);
    mission.createMissionFile();
    QCOMPARE(mission.name(), QStringLiteral("Field_1"));
    // One signal here, against two for the same clash in rename: the name Field was set by the
    // constructor, so only the step to Field_1 is a change.
    QCOMPARE(spy.count(), 1);
    // The file holds the mission at once: never empty in its place.
    QFileInfo file(mission.missionFilePath());
    QVERIFY(file.exists());
    QCOMPARE(file.fileName(), QStringLiteral("Field_1.mission"));
    QFile written(file.filePath());
    QVERIFY(written.open(QIODevice::ReadOnly));
    // The name inside the record must be the one finally chosen, so the record has to be built
    // after the free name is found.
    QCOMPARE(QJsonDocument::fromJson(written.readAll()).object().value("TestType").toObject().value("missionName").toString(),
             QStringLiteral("Field_1"));

    TestMission refused(QStringLiteral("../Field"), MorvikMission::WayPointType, nullptr);
    refused.createMissionFile();
    QVERIFY(refused.missionFilePath().isEmpty());
    // The place ../Field would have led to, beside the missions folder and not in it.
    QVERIFY(!QFileInfo::exists(QDir(_saveDir->path()).filePath("Field.mission")));
}

void MorvikMissionControllerTest::addressLookup_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("written");

    QTest::newRow("full answer")
        << 200
        << QByteArray(R"({"status":"1","regeocode":{"addressComponent":{"province":"A","city":"B","district":"C",)"
                      R"("township":"D","streetNumber":{"street":"E","number":"5"}}}})")
        << "ABCDE" << true;
    // A part that is not a string, here an empty array, adds nothing and does not spoil the rest:
    // A, C and D give ACD.
    QTest::newRow("city as an empty array, no street number")
        << 200
        << QByteArray(R"({"status":"1","regeocode":{"addressComponent":{"province":"A","city":[],"district":"C","township":"D"}}})")
        << "ACD" << true;
    QTest::newRow("status 0") << 200 << QByteArray(R"({"status":"0","info":"INVALID_USER_KEY"})") << "unKnown" << false;
    // The status has to be the string 1. The same value as a number is refused, although the
    // answer carries a usable province.
    QTest::newRow("status as a number") << 200 << QByteArray(R"({"status":1,"regeocode":{"addressComponent":{"province":"A"}}})")
                                        << "unKnown" << false;
    QTest::newRow("no regeocode") << 200 << QByteArray(R"({"status":"1"})") << "unKnown" << false;
    QTest::newRow("no address component") << 200 << QByteArray(R"({"status":"1","regeocode":{}})") << "unKnown" << false;
    QTest::newRow("not JSON") << 200 << QByteArray("<html>") << "unKnown" << false;
    QTest::newRow("network error") << 500 << QByteArray("busy") << "unKnown" << false;
}

void MorvikMissionControllerTest::addressLookup()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, address);
    QFETCH(bool, written);

    LoopbackHttpsServer server;
    if (!server.start()) {
        VNT_SKIP_WITHOUT_PEER(qPrintable(server.error()));
    }
    _appSettings()->amapApiBase()->setRawValue(QStringLiteral("https://%1").arg(server.authority()));
    _appSettings()->amapKey()->setRawValue(kKey);
    // The geocoder takes longitude before latitude, the reverse of QGeoCoordinate's arguments:
    // latitude 39.9 and longitude 116.4 become 116.400000,39.900000, with six decimals. The server
    // answers this exact path, so the order of the query's parts counts too.
    const QString path = QStringLiteral("/v3/geocode/regeo?output=JSON&location=116.400000,39.900000&key=%1&radius=1000&extensions=base")
                             .arg(kKey);
    server.setAnswer(path, { status, body, QByteArray() });

    TestMission* mission = _addMission(QStringLiteral("Field"));
    QSignalSpy spy(mission, &MorvikMission::addressChanged);
    mission->requestAddress(QGeoCoordinate(39.9, 116.4));
    QTRY_COMPARE(server.requests().count(), 1);
    QCOMPARE(server.requests().first(), path);
    if (written) {
        QTRY_COMPARE(spy.count(), 1);
        // Checked without waiting again: once the signal has been seen, the new address must
        // already be in the file, and written there just once.
        QCOMPARE(s_fileWrites, 1);
        QFile file(mission->missionFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
        QCOMPARE(root.value("TestType").toObject().value("address").toString(), address);
        // The version and the ground station are not part of TestMission's record; whoever writes
        // the file adds them at the root, beside the mission type.
        QCOMPARE(root.value("version").toInt(), 2);
        QCOMPARE(root.value("groundStation").toString(), QStringLiteral("Tarvell"));
    } else {
        // No signal marks an answer that was dropped, so the test gives a late change 300 ms to
        // show itself before it checks that there was none.
        QTest::qWait(300);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(s_fileWrites, 0);
    }
    QCOMPARE(mission->address(), address);
    // The key never reaches a log line.
    QVERIFY(VntTestApp::consoleLines(kKey).isEmpty());
}

void MorvikMissionControllerTest::addressNeedsKey()
{
    LoopbackHttpsServer server;
    if (!server.start()) {
        VNT_SKIP_WITHOUT_PEER(qPrintable(server.error()));
    }
    _appSettings()->amapApiBase()->setRawValue(QStringLiteral("https://%1").arg(server.authority()));
    TestMission* mission = _addMission(QStringLiteral("Field"));
    // An empty key and one of the wrong form are both held back before a request is made. The wait
    // after the loop gives a request time to reach the server.
    for (const QString& key : { QString(), QStringLiteral("not-a-key") }) {
        _appSettings()->amapKey()->setRawValue(key);
        mission->requestAddress(QGeoCoordinate(39.9, 116.4));
    }
    QTest::qWait(300);
    QVERIFY(server.requests().isEmpty());
    QCOMPARE(mission->address(), QStringLiteral("unKnown"));
}

void MorvikMissionControllerTest::editCycle_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("steps");   // b begin, e edit, s save, c cancel, n no current mission
    QTest::addColumn<int>("controllerStatus");
    QTest::addColumn<int>("missionStatus");
    QTest::addColumn<int>("writes");

    // A mission's file is written only when the mission differs from it:
    // it was written when the mission was made, so an edit begun or saved
    // without a change writes nothing; a change made before the edit is
    // written when the edit begins (a cancel puts the mission back from it).
    const int wp = MorvikMission::WayPointType;
    const int fence = MorvikMission::FenceType;
    // The numbers are the two status enums as integers. Beginning an edit takes controller and
    // mission to 0; a save takes the controller to 2, and the mission too if it was changed.
    QTest::newRow("begin") << wp << "b" << 0 << 0 << 0;
    QTest::newRow("change, begin") << wp << "eb" << 0 << 0 << 1;
    QTest::newRow("begin, cancel without a copy") << wp << "bc" << 0 << 0 << 0;
    QTest::newRow("begin, edit, save") << wp << "bes" << 2 << 2 << 1;
    // The two statuses part here: the controller leaves the edit and goes to 2, while the mission,
    // with nothing to write, stays at the 0 that the begin gave it.
    QTest::newRow("begin, save unchanged waypoints") << wp << "bs" << 2 << 0 << 0;
    QTest::newRow("begin, save unchanged fence") << fence << "bs" << 2 << 0 << 0;
    QTest::newRow("begin, edit, save fence") << fence << "bes" << 2 << 2 << 1;
    // With no current mission neither step reaches the mission in the list: it keeps status 1 and
    // nothing is written. The controller ends at 2.
    QTest::newRow("save without a current mission") << wp << "nbs" << 2 << 1 << 0;
    QTest::newRow("cancel without a current mission") << wp << "nbc" << 2 << 1 << 0;
}

void MorvikMissionControllerTest::editCycle()
{
    QFETCH(int, type);
    QFETCH(QString, steps);
    QFETCH(int, controllerStatus);
    QFETCH(int, missionStatus);
    QFETCH(int, writes);

    MorvikMissionController* controller = _controller();
    TestMission* mission = _addMission(QStringLiteral("Edited"), type);
    // _addMission inserts at the head, so the new mission is at index 0 whatever else the list
    // holds.
    controller->setCurrentMissionIndex(0);
    for (const QChar step : steps) {
        switch (step.toLatin1()) {
        case 'n': controller->setCurrentMissionIndex(-1); break;
        case 'b': controller->beginMissionEdit(); break;
        case 'e':
            // Both calls are needed for a real change: the longer address makes the record differ
            // from the file, and markNotSaved tells the mission that it does.
            mission->restoreAddress(mission->address() + QStringLiteral(" changed"));
            mission->markNotSaved();
            break;
        case 's': controller->saveMissionEdit(); break;
        case 'c': controller->cancelMissionEdit(); break;
        }
    }
    QCOMPARE(int(controller->missionStatus()), controllerStatus);
    QCOMPARE(mission->missionStatus(), missionStatus);
    QCOMPARE(s_fileWrites, writes);
    // A save sets the date even when nothing was changed and no file is written. Rows that begin
    // with n are left out, since their save has no mission to date.
    if (steps.endsWith('s') && !steps.startsWith('n')) {
        QVERIFY(!mission->dateUpdate().isEmpty());
    }
}

void MorvikMissionControllerTest::deleteMission()
{
    MorvikMissionController* controller = _controller();
    _addMission(QStringLiteral("Third"));
    TestMission* second = _addMission(QStringLiteral("Second"));
    _addMission(QStringLiteral("First"));
    const QString secondFile = second->missionFilePath();
    QPointer<TestMission> guarded(second);
    // The controller deletes this one. The guarded pointer turns null when that happens, which is
    // how the end of the test sees it.
    _added.removeOne(second);
    controller->setCurrentMissionIndex(1);

    // Out of range: nothing, not even a signal.
    QSignalSpy indexSpy(controller, &MorvikMissionController::currentMissionIndexChanged);
    QSignalSpy missionsSpy(controller, &MorvikMissionController::missionsChanged);
    // With three missions the valid indexes are 0 to 2, so both calls fall outside, one on each
    // side.
    controller->deleteMisson(5);
    controller->deleteMisson(-1);
    QCOMPARE(indexSpy.count(), 0);
    QCOMPARE(missionsSpy.count(), 0);
    QCOMPARE(controller->missions()->count(), 3);

    // The list shrinks about 100 ms after the call, which returns after about 400 ms.
    int countAtIndexSignal = -1;
    // Records the length of the list at the moment the index changes. It has to be 3 still: the
    // index goes to -1 before the mission leaves the list, so a view is not left with an index to
    // a removed row.
    connect(controller, &MorvikMissionController::currentMissionIndexChanged, this,
            [&]() { countAtIndexSignal = controller->missions()->count(); });
    QElapsedTimer elapsed;
    elapsed.start();
    controller->deleteMisson(1);
    // Asked for a little less than the full wait, since timers may fire slightly early.
    QVERIFY(elapsed.elapsed() >= 390);
    QCOMPARE(countAtIndexSignal, 3);
    QCOMPARE(controller->currentMissionIndex(), -1);
    QCOMPARE(indexSpy.count(), 1);
    QCOMPARE(missionsSpy.count(), 1);
    QCOMPARE(controller->missions()->count(), 2);
    QVERIFY(!QFileInfo::exists(secondFile));
    // The object may outlive the call, as with a deletion put off to the event loop, so this is
    // waited for while the file and the list are checked at once.
    QTRY_VERIFY(guarded.isNull());
    // The connection's function refers to locals of this test, while controller and test object
    // live on. Left connected, the next change of index, in cleanup, would write to a dead
    // variable.
    disconnect(controller, nullptr, this, nullptr);
}

void MorvikMissionControllerTest::deleteMissionDuringListChange()
{
    MorvikMissionController* controller = _controller();
    TestMission* chosen = _addMission(QStringLiteral("Chosen"));
    _addMission(QStringLiteral("Other"));
    QPointer<TestMission> guarded(chosen);
    _added.removeOne(chosen);

    // A download inserts at the head while the call waits: the chosen mission
    // goes, not whatever stands at its index then.
    TestMission* inserted = nullptr;
    // Fires inside the call below, which must therefore run events while it waits. Before it the
    // list is Other, Chosen; after it Inserted, Other, Chosen. Index 1 then means Other, so
    // removing by the old index would take the wrong mission.
    QTimer::singleShot(20, this, [&]() { inserted = _addMission(QStringLiteral("Inserted")); });
    controller->deleteMisson(1);
    QVERIFY(inserted);
    QTRY_VERIFY(guarded.isNull());
    QCOMPARE(controller->missions()->count(), 2);
    QCOMPARE(controller->missions()->indexOf(inserted), 0);
    QVERIFY(QFileInfo::exists(inserted->missionFilePath()));
    QCOMPARE(filesIn(_folder()), (QStringList{ "Inserted.mission", "Other.mission" }));
}

void MorvikMissionControllerTest::deleteMissionOutsideFolder()
{
    QTemporaryDir outside;
    const QString imported = QDir(outside.path()).filePath("Imported.mission");
    touch(imported);
    TestMission* mission = _addMission(QStringLiteral("Imported"));
    // The file made with the mission is removed first, so that the mission is bound to the outside
    // file alone and the folder holds nothing of it.
    QFile::remove(mission->missionFilePath());
    mission->bindMissionFile(imported);
    _added.removeOne(mission);
    _controller()->deleteMisson(0);
    QCOMPARE(_controller()->missions()->count(), 0);
    // The mission leaves the list, but a file outside the missions folder is the operator's own
    // and stays.
    QVERIFY(QFileInfo::exists(imported));
}

void MorvikMissionControllerTest::terrainXRangeAndFilters()
{
    MorvikMissionController* controller = _controller();
    QSignalSpy spy(controller, &MorvikMissionController::terrainXRangeChanged);
    controller->setTerrainXRange(1500);
    // About 1.5e-11 more than 1500, a difference of the size that rounding leaves: it must not
    // count as a change or send a second signal.
    controller->setTerrainXRange(1500 * (1 + 1e-14));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(QSettings().value("MorvikMissionController/terrainXRange").toDouble(), 1500.0);
    {
        RecordingController next;   // the next start reads it
        QCOMPARE(next.terrainXRange(), 1500.0);
    }
    // With the setting gone a new controller falls back to its default of 1000. This also keeps
    // the test's value from reaching a later start.
    QSettings().remove("MorvikMissionController/terrainXRange");
    {
        RecordingController fresh;
        QCOMPARE(fresh.terrainXRange(), 1000.0);
    }

    QCOMPARE(controller->saveNameFilters(), (QStringList{ "Mission Files (*.mission)", "All Files (*)" }));
    // Both managers are read through the property system, as QML would see them: 0 marks the one
    // for missions and 1 the one for fences.
    QCOMPARE(controller->planManager()->property("planType").toInt(), 0);
    QCOMPARE(controller->fenceManager()->property("planType").toInt(), 1);
}

VNT_TEST_APP_MAIN(MorvikMissionControllerTest)

#include "MorvikMissionControllerTest.moc"
