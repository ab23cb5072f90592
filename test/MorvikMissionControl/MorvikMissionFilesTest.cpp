// The vendor missions' ".mission" files: the envelope and the names a save
// writes, the import's order of checks and its messages, the waypoint record
// (golden document, round trip, the reader's edge cases), the mapping-area and
// geofence records and the waypoint KML.

#include "AppSettings.h"
#include "CameraMetaData.h"
#include "Fact.h"
#include "KMLPlanExportDocument.h"
#include "MissionItem.h"
#include "GeoFenceMission.h"
#include "MorvikGeoFenceMission.h"
#include "MorvikMapPolygon.h"
#include "MorvikMappingAreaMission.h"
#include "MorvikMessages.h"
#include "MorvikMission.h"
#include "MorvikMissionController.h"
#include "MorvikMissionFile.h"
#include "MorvikTeachMission.h"
#include "MorvikWaypointMission.h"
#include "QmlObjectListModel.h"
#include "RadarCalibrationMission.h"
#include "SettingsManager.h"
#include "VntApplication.h"
#include "VntFileSizeLimit.h"
#include "VntTestApp.h"
#include "VntToolbox.h"
#include "WaypointAction.h"
#include "WaypointItem.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Shared by the filled waypoint mission and the KML tests. Its values are part of the golden
// waypoint file and of KML strings written out by hand, such as "8.0000000,47.0000000,50.00", so a
// change here has to be carried into both.
const QGeoCoordinate kTakeoff(47.0, 8.0, 50.0);

// The folder comes in as a macro that must expand to a string literal, because it is joined with
// "/missions" at compile time. The path leads into the source data, so whatever is written there
// changes the reference files themselves.
QString goldenPath(const QString& name)
{
    return QDir(QStringLiteral(VNT_MORVIK_GOLDEN_DIR "/missions")).filePath(name);
}

// A file that cannot be opened, is not JSON or holds something other than an object gives an empty
// object, not an error. Comparing the result with an empty object therefore does not prove that
// the file could be read.
QJsonObject readJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QJsonObject();
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Replaces the file's whole content. It returns false when the file cannot be opened, for example
// because its folder is missing, or when fewer bytes were taken than given. The QFile is closed on
// return, so the caller can load the file at once.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A waypoint mission with a value other than its default in every stored
// setting, three waypoints and actions of several kinds.
void fillWaypointMission(MorvikWaypointMission& mission)
{
    mission.restoreDate(QStringLiteral("2026-03-04 05:06"));
    mission.restoreAddress(QStringLiteral("Zurich Main street"));
    mission.setTakeoffCoordinate(kTakeoff);
    mission.setFlightAltKeepTakeoff(60);
    mission.setYawEnable(true);
    mission.setVehicleYaw(30);
    mission.setTurnRadiusEnable(true);
    mission.setTurnRadius(12);
    mission.setSpeedEnable(true);
    mission.setReturnAlt(80);
    mission.setMissionFinishAcion(MorvikMission::LandNow);
    mission.setLoopWaypointIndex(1);
    mission.setFollowRadar(true);
    mission.setFlightSpeed(9);
    mission.setClimbSpeed(4);
    mission.setDescentSpeed(1.5);
    mission.setEntrySpeed(3);
    mission.setDelayTime(5);
    mission.setTurnMode(1);
    mission.setMissionLoop(2);
    mission.setCustomReturnCoordEnable(true);
    mission.setCustomReturnCoord(QGeoCoordinate(46.9, 7.9, 70));
    mission.appendWaypoint(QGeoCoordinate(47.001, 8.0));
    mission.appendWaypoint(QGeoCoordinate(47.002, 8.001));
    mission.appendWaypoint(QGeoCoordinate(47.003, 8.0));

    WaypointItem* first = mission.waypointAt(0);
    // These differ from the mission's own 60, 9, 4, 1.5, turn mode 1 and heading 30, so a reader
    // that fell back to the mission's settings for a waypoint would be noticed in
    // waypointRoundTrip().
    first->setFlightAlt(65);
    first->setFlightSpeed(6);
    first->setClimbSpeed(2.5);
    first->setDescentSpeed(1.25);
    first->setTurnMode(2);
    first->setVehicleYaw(45);
    // addAction() appends, and actions().last() is the action just added. The setters for an
    // action therefore have to follow its own addAction() and come before the next one.
    first->addAction(WaypointAction::CoordCmdDoSetServo);
    first->actions().last()->setServoIndex(9);
    first->actions().last()->setServoPWM(1900);
    first->addAction(WaypointAction::CoordCmdStartTakePhoto);
    first->actions().last()->setCamTriDis(25);
    first->actions().last()->setGimbalPitch(-45);
    first->actions().last()->setGimbalYaw(15);

    WaypointItem* second = mission.waypointAt(1);
    second->setVehicleYaw(0); // written as "no fixed heading"
    second->setTurnMode(0);
    second->setDelayTime(7);
    // Being the first action of waypoint index 1, this jump is the one that the "action 1" row of
    // waypointRefusals() edits. Reordering the actions here would change what that row tests.
    second->addAction(WaypointAction::CoordCmdDojump);
    second->actions().last()->setJumpIndex(1);
    second->actions().last()->setJumpRepeat(3);
    second->addAction(WaypointAction::CoordCmdLand);
    second->actions().last()->setLandAlt(2);
    second->actions().last()->setLandYaw(90);

    WaypointItem* third = mission.waypointAt(2);
    // NaN is the in-memory form of "no fixed heading". The 0 of the second waypoint and this NaN
    // end up as the same stored number, as the rows of waypointItemYaw() show.
    third->setVehicleYaw(qQNaN());
    third->addAction(WaypointAction::CoordCmdWaitForYaw);
    third->actions().last()->setConditioanYaw(270);
    third->addAction(WaypointAction::CoordCmdDelayUntil);
    third->actions().last()->setDelayUntilSec(12);
}

// A mapping-area mission with a value other than its default in every stored
// setting, four vertices, camera row 2 and two radar-calibration entries
// (with calibration switched off again, as the operator may leave it).
void fillMappingMission(MorvikMappingAreaMission& mission)
{
    mission.restoreDate(QStringLiteral("2026-03-04 05:06"));
    mission.restoreAddress(QStringLiteral("Zurich Main street"));
    mission.appendVertex(QGeoCoordinate(47.0, 8.0));
    mission.appendVertex(QGeoCoordinate(47.0, 8.004));
    mission.appendVertex(QGeoCoordinate(47.003, 8.004));
    mission.appendVertex(QGeoCoordinate(47.003, 8.0));
    mission.setCurrentCameraIndex(2);
    mission.setFlightAlt(80);   // before the takeoff point: it sets the point's altitude
    // 55 differs from the flight altitude of 80 on purpose of the checks: mappingGolden() expects
    // 55 in the record's "takeoff", which would be lost if the flight altitude were set after this
    // line.
    mission.setTakeoffCoordinate(QGeoCoordinate(46.999, 7.999, 55));
    mission.setMissionEntryMode(MorvikMappingAreaMission::MissionEntryExitModeEfficiency);
    mission.setMissionEntryTakeoffAlt(35);
    mission.setAltTolerance(7);
    mission.setCameraOrientation(MorvikMappingAreaMission::PortraitOrientation);
    mission.setCameraTriggerMode(MorvikMappingAreaMission::HoverAndTrig);   // constructed: distance
    mission.setFrontOverlap(75);
    mission.setSideOverlap(65);
    mission.setTurnAroundDistance(12);
    mission.setRouteAngle(30);
    mission.setPolygonMargin(5);
    mission.setVehicleYaw(90);
    mission.setLandAlt(3);
    mission.setMissionFinishAcion(MorvikMission::HoverStill);
    mission.setFollowTerrain(true);
    mission.createRadarCalibrations(QGeoCoordinate(46.998, 7.998, 40), QGeoCoordinate(47.004, 8.005, 45));
    // The entries are reached by position: row 0 comes from the first coordinate and row 1 from
    // the second. Radius, speed and altitude differ between the two, so entries swapped on writing
    // or reading would show in the golden and round-trip tests.
    auto* first = mission.radarModel()->value<RadarCalibrationMission*>(0);
    auto* second = mission.radarModel()->value<RadarCalibrationMission*>(1);
    first->setRadius(25);
    first->setFlightSpeed(3);
    first->setFlightAlt(40);
    second->setRadius(30);
    second->setFlightSpeed(4);
    second->setFlightAlt(45);
    mission.setRadarCaliEnable(false);
}

// Two NaNs count as equal, one NaN against a number does not. Adding 1 to both sides keeps the
// relative test of qFuzzyCompare() usable at zero, where it would otherwise accept nothing but an
// exact match: 0 against 1e-13 becomes 1 against 1.0000000000001 and passes.
bool sameDouble(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || qFuzzyCompare(1 + a, 1 + b);
}

// The KML elements below parent named name, in order.
QList<QDomElement> childElements(const QDomElement& parent, const QString& name)
{
    QList<QDomElement> list;
    // Looks at direct children only and steps over elements of other names. Asked for the
    // Placemarks of a Document it does not return those inside the Folder, which is why
    // waypointKml() can count the folder's items apart from the flight path.
    for (QDomElement e = parent.firstChildElement(name); !e.isNull(); e = e.nextSiblingElement(name)) {
        list.append(e);
    }
    return list;
}

} // namespace

// The tests run against the application's own controller, whose mission list, camera list and
// selected rows outlive a single test. Qt Test calls init() and cleanup() around each test and
// each data row: init() supplies empty folders and starts recording messages, cleanup() takes
// missions, added cameras and settings back. A test may therefore assume an empty list and no
// messages, but has to leave anything else it changes in the controller as it was.
class MorvikMissionFilesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void saveNames_data();
    void saveNames();
    void saveFailureAndEnvelope();
    void loadChecks_data();
    void loadChecks();
    void loadNameFromPath_data();
    void loadNameFromPath();
    void importedFileStaysBound();
    void ownFileNotWritable();
    void waypointGolden();
    void waypointRoundTrip();
    void waypointItemYaw_data();
    void waypointItemYaw();
    void waypointReaderEdges();
    void waypointRefusals_data();
    void waypointRefusals();
    void waypointLongRoute();
    void waypointStraightStores();
    void waypointKml();
    void waypointKmlTerrain();
    void kmlOfOtherTypesAndFailures();
    void fenceRoundTrip();
    void fenceReaderEdges();
    void mappingGolden();
    void mappingRoundTrip();
    void mappingBrokenFiles();
    void mappingYaw_data();
    void mappingYaw();
    void mappingChoices_data();
    void mappingChoices();
    void mappingStraightStores();
    void mappingCamera();
    void waypointFrameKeys_data();
    void waypointFrameKeys();
    void fullDiskKeepsFiles_data();
    void fullDiskKeepsFiles();
    void readBackWritesWholeFile();
    void unchangedMissionNotRewritten_data();
    void unchangedMissionNotRewritten();
    void failedEditSaveKeepsEditing_data();
    void failedEditSaveKeepsEditing();

private:
    // Not a copy or a fresh object: what a test does to this controller stays until cleanup()
    // undoes it.
    MorvikMissionController* _controller() const { return vntApp()->toolbox()->morvikMissionController(); }
    AppSettings* _appSettings() const { return vntApp()->toolbox()->settingsManager()->appSettings(); }
    // Builds the path without creating anything. A name with a folder in it, such as "gone/plan",
    // names a folder that does not exist unless the test makes it, and several tests use that to
    // make a write fail.
    QString _path(const QString& name) const { return QDir(_dir->path()).filePath(name); }
    // Loads path and returns the mission it added (null when none).
    MorvikMission* _load(const QString& path);
    QStringList _texts(MorvikMessages::Kind kind) const;
    QDomDocument _kml(MorvikWaypointMission& mission);

    // Holds the files a test imports and exports. It is kept apart from _saveDir so that a test
    // can show that an import or export left the station's own missions folder empty.
    QScopedPointer<QTemporaryDir> _dir;
    // The station's save path during a test, with the "Missions" folder in it. Files that belong
    // to the station's own missions are expected there.
    QScopedPointer<QTemporaryDir> _saveDir;
    // The messages shown since init() or the last clear(), in order, each with its kind. A test
    // that counts the messages of one step clears the list before that step.
    QList<QPair<MorvikMessages::Kind, QString>> _messages;
    QList<int> _msecs;
    // Number of camera rows before any test ran. cleanup() deletes down to it, and mappingCamera()
    // uses it as the index of the first camera a file adds.
    int _builtInCameras = 0;
};

void MorvikMissionFilesTest::initTestCase()
{
    VntTestApp::captureConsole();
    // Has to be read before a test loads a mapping file, since a file with an unknown camera adds
    // a row.
    _builtInCameras = _controller()->cameras()->count();
    // The mapping tests select rows 2 and 3 by number, so at least four rows must be there.
    // Checking it here stops the run with one clear failure instead of null rows later.
    QVERIFY(_builtInCameras > 3);
}

void MorvikMissionFilesTest::init()
{
    // A new folder for each data row: file names repeat from row to row, and the checks that list
    // a folder's whole content would trip over files left by the row before.
    _dir.reset(new QTemporaryDir);
    _saveDir.reset(new QTemporaryDir);
    // The folder is made before the save path names it, and by the test itself, because several
    // tests write straight into it before the controller has saved anything.
    QVERIFY(QDir().mkpath(QDir(_saveDir->path()).filePath(QStringLiteral("Missions"))));
    _appSettings()->savePath()->setRawValue(_saveDir->path());
    _messages.clear();
    _msecs.clear();
    // The observer captures this object, so it may not stay set after the test object is gone;
    // cleanup() takes it off. Messages that the controller raises between the two calls are
    // recorded as they come.
    MorvikMessages::setObserver([this](MorvikMessages::Kind kind, int msecs, const QString& text) {
        _messages.append({ kind, text });
        _msecs.append(msecs);
    });
}

void MorvikMissionFilesTest::cleanup()
{
    // Taken off first, so that nothing said while the missions and cameras are cleared away
    // reaches the recorded lists.
    MorvikMessages::setObserver({});
    QmlObjectListModel* missions = _controller()->missions();
    while (missions->count() > 0) {
        // Taking a mission off the list does not end it, so it is deleted here. Missions made with
        // the controller as parent would otherwise stay alive until the controller itself goes.
        QObject* mission = missions->removeAt(0);
        delete mission;
    }
    // Set once the list is empty, since no row is left that an index from the test could mean.
    _controller()->setCurrentMissionIndex(-1);
    // Cameras a test added (the built-in rows stay).
    while (_controller()->cameras()->count() > _builtInCameras) {
        // Deletes from the end, so the built-in rows keep their positions while the loop runs.
        // With two cameras added, the first pass deletes row _builtInCameras + 1 and the second
        // row _builtInCameras.
        QVERIFY(_controller()->deleteCamera(_controller()->cameras()->count() - 1));
    }
    _controller()->setCurrentCameraIndex(0);
    // The setting is emptied before the folders are deleted, so that it does not name a folder
    // that no longer exists.
    _appSettings()->savePath()->setRawValue(QString());
    _dir.reset();
    _saveDir.reset();
}

// Tells success from the growth of the list and takes row 0, because the controller puts a loaded
// mission at the front. It fits only loads that are finished when loadFromMissionFile() returns. A
// long route is read in slices and may appear later, so the tests with long routes wait for the
// list themselves.
MorvikMission* MorvikMissionFilesTest::_load(const QString& path)
{
    const int before = _controller()->missions()->count();
    _controller()->loadFromMissionFile(path);
    if (_controller()->missions()->count() == before) {
        return nullptr;
    }
    // Gives null as well when the row is no MorvikMission. Callers cast the result on to the type
    // they expect, so a file loaded as the wrong type fails their QVERIFY.
    return qobject_cast<MorvikMission*>(_controller()->missions()->get(0));
}

// Filters by kind, so a test that looks at dialogs alone does not see messages of other kinds.
// Tests that allow no message at all check _messages itself.
QStringList MorvikMissionFilesTest::_texts(MorvikMessages::Kind kind) const
{
    QStringList texts;
    for (const auto& message : _messages) {
        if (message.first == kind) {
            texts.append(message.second);
        }
    }
    return texts;
}

// Goes through the text and back instead of looking at the document in memory, so the checks see
// the nesting, the CDATA sections and the number formats as a reader of the file would.
QDomDocument MorvikMissionFilesTest::_kml(MorvikWaypointMission& mission)
{
    KMLPlanExportDocument document;
    mission.writeKml(&document);
    QDomDocument parsed;
    parsed.setContent(document.toString(1));
    return parsed;
}

void MorvikMissionFilesTest::saveNames_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("written");

    // The rule looks for a dot in the file's name alone. Without one ".mission" is appended; with
    // one the name is taken as given, even when the suffix is another, as in "x/plan.json".
    QTest::newRow("no suffix gets .mission") << "x/plan" << "x/plan.mission";
    QTest::newRow("another suffix stays") << "x/plan.json" << "x/plan.json";
    // Guards against searching the whole path for a dot: "x.d/plan" has one, but in the folder, so
    // the name still gets its suffix.
    QTest::newRow("a dot in the folder only") << "x.d/plan" << "x.d/plan.mission";
    QTest::newRow("already .mission") << "x/plan.mission" << "x/plan.mission";
}

void MorvikMissionFilesTest::saveNames()
{
    QFETCH(QString, given);
    QFETCH(QString, written);

    // The save does not create folders; saveFailureAndEnvelope() shows that a missing one is an
    // error. The folder is therefore made here from the path as given.
    QVERIFY(QDir().mkpath(QFileInfo(_path(given)).absolutePath()));
    // The controller is the parent and row 0 of its list holds the mission, so cleanup() finds and
    // deletes it. A test must not delete a mission that it has put into the list.
    auto* mission = new MorvikWaypointMission(QStringLiteral("Route"), _controller());
    fillWaypointMission(*mission);
    _controller()->missions()->insert(0, mission);

    _controller()->saveToMissionFile(_path(given), 0);
    QVERIFY(QFile::exists(_path(written)));
    // Exactly one file shows that the name without its suffix was not written as well and that no
    // helper file of the save stayed behind.
    QCOMPARE(QDir(QFileInfo(_path(written)).absolutePath()).entryList(QDir::Files).count(), 1);
    QCOMPARE(readJson(_path(written)).value("WaypointType").toObject().value("missionName").toString(), QString("Route"));
    QVERIFY(_messages.isEmpty());
    // The export leaves the mission bound to its own file (none here).
    QVERIFY(mission->missionFilePath().isEmpty());
}

void MorvikMissionFilesTest::saveFailureAndEnvelope()
{
    auto* mission = new MorvikWaypointMission(QStringLiteral("Route"), _controller());
    fillWaypointMission(*mission);
    _controller()->missions()->insert(0, mission);

    // The failure names the path as given, without the appended ".mission".
    const QString missingFolder = _path(QStringLiteral("gone/plan"));
    // The folder "gone" is never made, so the file cannot be opened whatever rights the user
    // running the test has.
    _controller()->saveToMissionFile(missingFolder, 0);
    QCOMPARE(_texts(MorvikMessages::Dialog).count(), 1);
    // Stops after " : " because the reason that follows comes from the system and differs between
    // platforms.
    QVERIFY(_texts(MorvikMessages::Dialog).first().startsWith(QStringLiteral("Plan save error %1 : ").arg(missingFolder)));
    QVERIFY(!QFile::exists(missingFolder + ".mission"));

    // An empty name writes nothing and says nothing.
    _messages.clear();
    _controller()->saveToMissionFile(QString(), 0);
    QVERIFY(_messages.isEmpty());

    // The envelope with the record; keys in ascending order in the text.
    _controller()->saveToMissionFile(_path("full"), 0);
    QFile file(_path("full.mission"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QJsonObject full = QJsonDocument::fromJson(bytes).object();
    // keys() of a QJsonObject is sorted whatever the file looks like, so this comparison proves
    // which keys there are but not their order. The order in the text is checked on the raw bytes
    // further down.
    QCOMPARE(full.keys(), (QStringList{ "WaypointType", "fileType", "groundStation", "missionType", "version" }));
    QCOMPARE(full.value("fileType").toString(), QString("mission"));
    QCOMPARE(full.value("groundStation").toString(), QString("Tarvell"));
    QVERIFY(full.value("version").isDouble());
    QCOMPARE(full.value("version").toDouble(), 2.0);
    QCOMPARE(full.value("missionType").toString(), QString("WaypointType"));
    QVERIFY(bytes.indexOf("\"fileType\"") < bytes.indexOf("\"groundStation\""));
    QVERIFY(bytes.indexOf("\"groundStation\"") < bytes.indexOf("\"missionType\""));
    QVERIFY(bytes.contains("\n    \"fileType\""));   // indented

    // An index outside the list: the envelope alone.
    for (int index : { -1, 1 }) {
        // With one mission in the list, -1 lies before it and 1 just behind it. Both passes write
        // the same file name, so the second also replaces an existing file. "missionType" is
        // missing along with the record, which leaves three of the five keys.
        _controller()->saveToMissionFile(_path("envelope"), index);
        QCOMPARE(readJson(_path("envelope.mission")).keys(), (QStringList{ "fileType", "groundStation", "version" }));
    }
}

void MorvikMissionFilesTest::loadChecks_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("added");
    QTest::addColumn<int>("kind");          // of the one message, -1 for none
    QTest::addColumn<QString>("message");   // its text; %1 the path

    // -1 is outside the message kinds compared here and stands for "no message at all", not for a
    // message of an unknown kind.
    const int none = -1;
    const int dialog = int(MorvikMessages::Dialog);
    // Every file that is not loaded is named, with the reason after it.
    const QString refused = QStringLiteral("Error loading mission file (%1). ");
    QTest::newRow("no version") << "no-version.mission" << false << dialog
                                << refused + "No version msg find in mission file, load fail!";
    QTest::newRow("version 3") << "version-3.mission" << false << dialog
                               << refused + "Mission file vesion is not compatible! Please open it with newest version gcs!";
    // Neither a fraction nor a string is a usable version. It counts as 0, as the row's name says,
    // which is what QJsonValue::toInt() gives for both, and 0 is not newer than the version the
    // station writes, so the file loads without a message.
    QTest::newRow("version 2.5 loads as 0") << "version-2.5.mission" << true << none << "";
    QTest::newRow("version as a string loads as 0") << "version-string.mission" << true << none << "";
    QTest::newRow("upper-case suffix") << "plan.MISSION" << false << dialog << refused + "Mission files end in \".mission\".";
    // The expected text ends at the opening quote because loadChecks() compares only the
    // beginning. The name of the type that follows is left to the file.
    QTest::newRow("unknown type") << "unknown-type.mission" << false << dialog << refused + "The mission type \"";
    QTest::newRow("record missing") << "no-record.mission" << false << dialog << refused + "The file holds no \"";
    // Ends with the blank of the common beginning. loadChecks() takes that as the sign that a
    // reason must follow and asks for a longer message, without fixing the parser's or the
    // system's wording.
    QTest::newRow("not JSON") << "not-json.mission" << false << dialog << refused;
    QTest::newRow("missing file") << "absent.mission" << false << dialog << refused;
}

void MorvikMissionFilesTest::loadChecks()
{
    QFETCH(QString, file);
    QFETCH(bool, added);
    QFETCH(int, kind);
    QFETCH(QString, message);

    // Copied so that the name of the file is the file's own.
    const QString path = _path(file);
    // A row whose file is not in the golden folder skips the copy and loads a path that does not
    // exist. That is how "absent.mission" tests the missing file.
    if (QFile::exists(goldenPath(file))) {
        QVERIFY(QFile::copy(goldenPath(file), path));
    }
    // Set up before the load, since the signal would otherwise be gone when it is counted. A
    // refused file must leave the list unannounced as well as unchanged.
    QSignalSpy missionsChanged(_controller(), &MorvikMissionController::missionsChanged);
    MorvikMission* mission = _load(path);
    QCOMPARE(mission != nullptr, added);
    QCOMPARE(missionsChanged.count(), added ? 1 : 0);
    if (mission) {
        // A loaded mission is selected at once and keeps the path it came from, so later saves go
        // back to that same file.
        QCOMPARE(_controller()->currentMissionIndex(), 0);
        QCOMPARE(mission->missionFilePath(), path);
    }
    if (kind < 0) {
        QVERIFY2(_messages.isEmpty(), qPrintable(_messages.value(0).second));
    } else {
        QCOMPARE(_messages.count(), 1);
        QCOMPARE(int(_messages.first().first), kind);
        // Rows without %1 are compared as they are, since arg() on a text without a place marker
        // only gives a warning. In the others the marker becomes the full path of the copied file.
        const QString expected = message.contains("%1") ? message.arg(path) : message;
        QVERIFY2(_messages.first().second.startsWith(expected), qPrintable(_messages.first().second));
        if (expected.endsWith(' ')) {
            QVERIFY(_messages.first().second.length() > expected.length()); // the reason follows
        }
    }
}

void MorvikMissionFilesTest::loadNameFromPath_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("name");

    QTest::newRow("the file's name wins") << "My plan.mission" << "My plan";
    // The suffix is taken off repeatedly and not once: "x.mission.mission" becomes "x" and not
    // "x.mission".
    QTest::newRow("every .mission removed") << "x.mission.mission" << "x";
}

void MorvikMissionFilesTest::loadNameFromPath()
{
    QFETCH(QString, file);
    QFETCH(QString, name);

    // Named differently from both files, so the test can tell whether the loaded name came from
    // the path or from the record.
    MorvikWaypointMission source(QStringLiteral("Other"));
    fillWaypointMission(source);
    QVERIFY(writeBytes(_path(file), MorvikMissionFile::document(&source)));
    MorvikMission* mission = _load(_path(file));
    QVERIFY(mission);
    QCOMPARE(mission->name(), name);
    // No "/" in the path: the record's name.
    QCOMPARE(MorvikMissionFile::nameFromPath(file, QStringLiteral("Other")), QStringLiteral("Other"));
    // The reader creates no file: only the loaded one is there.
    QCOMPARE(QDir(_dir->path()).entryList(QDir::Files), QStringList{ file });
    QVERIFY(QDir(MorvikMission::missionsFolder()).entryList(QDir::Files).isEmpty());
}

void MorvikMissionFilesTest::importedFileStaysBound()
{
    MorvikWaypointMission source(QStringLiteral("Imported"));
    fillWaypointMission(source);
    const QString path = _path("Imported.mission");
    QVERIFY(writeBytes(path, MorvikMissionFile::document(&source)));

    auto* mission = qobject_cast<MorvikWaypointMission*>(_load(path));
    QVERIFY(mission);
    QCOMPARE(_controller()->missions()->get(0), mission);

    // An edit rewrites the imported file where it lies.
    _controller()->beginMissionEdit();
    // Differs from the 80 that fillWaypointMission() stores, so the value found in the file
    // afterwards can only come from this edit.
    mission->setReturnAlt(123);
    // Marks the mission as changed explicitly, so that the save does not hang on whether
    // setReturnAlt() does so itself. An edit without a change leaves the file alone, as
    // unchangedMissionNotRewritten() shows.
    mission->setNotSaved();
    _controller()->saveMissionEdit();
    QCOMPARE(readJson(path).value("WaypointType").toObject().value("generalSetting").toObject().value("returnAlt").toDouble(), 123.0);
    QVERIFY(QDir(MorvikMission::missionsFolder()).entryList(QDir::Files).isEmpty());
}

void MorvikMissionFilesTest::ownFileNotWritable()
{
    // This mission never enters the controller's list. It is only handed to writeMissionFile(), so
    // cleanup() does not know it and the test deletes it at its end.
    auto* mission = new MorvikWaypointMission(QStringLiteral("Bound"), _controller());
    fillWaypointMission(*mission);

    // A file the station cannot open for writing: the failure is shown with
    // the path, not lost silently.
    const QString gone = _path("gone/Bound.mission");
    mission->bindMissionFile(gone);
    // Takes the target from the mission's bound file instead of an argument, which is why the test
    // binds a path first and then calls it.
    MorvikMissionController::writeMissionFile(mission);
    QCOMPARE(_texts(MorvikMessages::Dialog).count(), 1);
    QVERIFY(_texts(MorvikMessages::Dialog).first().startsWith(QStringLiteral("Plan save error %1 : ").arg(gone)));

    // A read-only file is never made writable.
    const QString readOnly = _path("ReadOnly.mission");
    QVERIFY(writeBytes(readOnly, "{}"));
    // Read access for owner, group and others, and no write bit at all. The same value serves
    // below to find out whether the save added one.
    const QFile::Permissions permissions = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    QVERIFY(QFile::setPermissions(readOnly, permissions));
    mission->bindMissionFile(readOnly);
    _messages.clear();
    MorvikMissionController::writeMissionFile(mission);
    // Masks out all but the three write bits and expects none of them, so a save that made the
    // file writable for anyone in order to get through would fail.
    QCOMPARE(QFile::permissions(readOnly) & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther), QFile::Permissions());
    QFile check(readOnly);
    // The permission bits do not tell whether this user is held back by them, so the test simply
    // tries. Append keeps the content: opening with WriteOnly alone would empty the file before it
    // is checked below.
    const bool writableToUs = check.open(QIODevice::WriteOnly | QIODevice::Append);
    check.close();
    if (!writableToUs) {
        QCOMPARE(_texts(MorvikMessages::Dialog).count(), 1);
        QCOMPARE(readJson(readOnly), QJsonObject());
    } // a user who may write any file (root) writes it, and it stays read-only
    // The owner's write bit comes back before cleanup() removes the folder, since Windows refuses
    // to delete a file marked read-only.
    QVERIFY(QFile::setPermissions(readOnly, permissions | QFile::WriteOwner));
    delete mission;
}

void MorvikMissionFilesTest::waypointGolden()
{
    MorvikWaypointMission mission(QStringLiteral("Golden route"));
    fillWaypointMission(mission);
    const QByteArray written = MorvikMissionFile::document(&mission);
    // With this variable set, the reference is replaced by what the station writes now and the
    // comparison below can only agree. Use it for an intended change of the format, and look at
    // the difference in the file before keeping it.
    if (qEnvironmentVariableIsSet("VNT_UPDATE_GOLDEN")) {
        QVERIFY(writeBytes(goldenPath("waypoint.mission"), written));
    }
    // Compares parsed objects, so indentation and order of keys do not matter here. The layout of
    // the text is checked in saveFailureAndEnvelope().
    QCOMPARE(QJsonDocument::fromJson(written).object(), readJson(goldenPath("waypoint.mission")));
}

void MorvikMissionFilesTest::waypointRoundTrip()
{
    MorvikWaypointMission source(QStringLiteral("Round trip"));
    fillWaypointMission(source);
    // The file carries the mission's own name, because a loaded mission is named after its file.
    const QString path = _path("Round trip.mission");
    QVERIFY(writeBytes(path, MorvikMissionFile::document(&source)));
    auto* loaded = qobject_cast<MorvikWaypointMission*>(_load(path));
    QVERIFY(loaded);

    QCOMPARE(loaded->dateUpdate(), source.dateUpdate());
    QCOMPARE(loaded->address(), source.address());
    QCOMPARE(loaded->takeoffCoordinate(), source.takeoffCoordinate());
    // What the record carries, compared through the properties the pages read.
    const char* properties[] = { "flightAlt", "vehicleYaw", "turnRadius", "flightSpeed", "climbSpeed", "descentSpeed",
                                 "entrySpeed", "returnAlt", "delayTime", "turnMode", "missionLoop", "loopWaypointIndex",
                                 "missionFinishAcion", "followTerrain", "followRadar", "speedEnable", "yawEnable",
                                 "turnRadiusEnable", "customReturnCoordEnable", "waypointCount" };
    // The properties are read by name, so the list has to use the spelling the classes declare,
    // odd ones included. An unknown name gives an invalid QVariant on both sides, which compares
    // equal and so tests nothing.
    for (const char* property : properties) {
        QVERIFY2(loaded->property(property) == source.property(property),
                 qPrintable(QStringLiteral("%1: %2 / %3").arg(property, loaded->property(property).toString(),
                                                              source.property(property).toString())));
    }
    QCOMPARE(loaded->customReturnCoord(), source.customReturnCoord());
    // Not stored: the landing altitude and the jump index keep their defaults.
    QCOMPARE(loaded->landAlt(), MorvikWaypointMission().landAlt());

    QCOMPARE(loaded->waypointItems().count(), 3);
    for (int i = 0; i < 3; i++) {
        WaypointItem* a = source.waypointAt(i);
        WaypointItem* b = loaded->waypointAt(i);
        // The heading is left out of this comparison on purpose of the format: the second
        // waypoint's 0 comes back as NaN. waypointItemYaw() covers the headings.
        QCOMPARE(b->coord(), a->coord());
        QCOMPARE(b->flightAlt(), a->flightAlt());
        QCOMPARE(b->flightSpeed(), a->flightSpeed());
        QCOMPARE(b->climbSpeed(), a->climbSpeed());
        QCOMPARE(b->descentSpeed(), a->descentSpeed());
        QCOMPARE(b->delayTime(), a->delayTime());
        QCOMPARE(b->turnMode(), a->turnMode());
        QCOMPARE(b->actions().count(), a->actions().count());
        for (int k = 0; k < a->actions().count(); k++) {
            WaypointAction* x = a->actions().at(k);
            WaypointAction* y = b->actions().at(k);
            QCOMPARE(y->action(), x->action());
            // The reader has to tie each action to the waypoint and the mission it made, not leave
            // it without them. Both links are checked, as they are not part of the record.
            QCOMPARE(y->item(), b);
            QCOMPARE(y->mission(), loaded);
            for (const char* p : { "camTriDis", "delayUntilSec", "conditioanYaw", "landAlt", "landYaw", "jumpIndex",
                                   "jumpRepeat", "servoIndex", "servoPWM" }) {
                QVERIFY2(y->property(p) == x->property(p), p);
            }
            QCOMPARE(y->gimbalPitch(), x->gimbalPitch());
            QCOMPARE(y->gimbalYaw(), x->gimbalYaw());
        }
    }
}

// Covers the one waypoint setting that does not survive unchanged. 1000 is the number in the file
// for "no fixed heading", and reading it gives NaN again.
void MorvikMissionFilesTest::waypointItemYaw_data()
{
    QTest::addColumn<double>("yaw");
    QTest::addColumn<double>("written");
    QTest::addColumn<double>("readBack");

    const double nan = qQNaN();
    QTest::newRow("not fixed") << nan << 1000.0 << nan;
    QTest::newRow("zero is not fixed") << 0.0 << 1000.0 << nan;
    // -0.0 compares equal to 0.0 in C++, so it takes the same way and must not turn into a stored
    // heading of its own.
    QTest::newRow("minus zero") << -0.0 << 1000.0 << nan;
    QTest::newRow("45") << 45.0 << 45.0 << 45.0;
    QTest::newRow("-90") << -90.0 << -90.0 << -90.0;
    // 360 is stored as it is and not folded to 0, which would turn it into "no fixed heading".
    QTest::newRow("360 is kept") << 360.0 << 360.0 << 360.0;
}

void MorvikMissionFilesTest::waypointItemYaw()
{
    QFETCH(double, yaw);
    QFETCH(double, written);
    QFETCH(double, readBack);

    // The test calls toJson() and readRecord() directly, without a file or the controller, so a
    // failure points at the heading's conversion alone.
    MorvikWaypointMission source(QStringLiteral("Yaw"));
    source.setTakeoffCoordinate(kTakeoff);
    source.appendWaypoint(QGeoCoordinate(47.001, 8.0));
    source.waypointAt(0)->setVehicleYaw(yaw);
    QJsonObject document;
    source.toJson(document);
    const QJsonObject item = document.value("WaypointType").toObject().value("waypointItems").toArray().first().toObject();
    QCOMPARE(item.value("vehicleYaw").toDouble(), written);

    MorvikWaypointMission loaded(QStringLiteral("Yaw"));
    loaded.readRecord(document.value("WaypointType").toObject());
    QVERIFY2(sameDouble(loaded.waypointAt(0)->vehicleYaw(), readBack), qPrintable(QString::number(loaded.waypointAt(0)->vehicleYaw())));
}

void MorvikMissionFilesTest::waypointReaderEdges()
{
    // "takeoff" empty: the first element becomes the takeoff point, and every
    // lookup by position falls past the end: no element gets its settings.
    auto* empty = qobject_cast<MorvikWaypointMission*>(_load(goldenPath("takeoff-empty.mission")));
    // Loaded straight from the golden folder, and a loaded mission stays bound to its file.
    // Nothing in this test may save, or it would overwrite the reference.
    QVERIFY(empty);
    QCOMPARE(empty->name(), QStringLiteral("takeoff-empty"));
    QCOMPARE(empty->takeoffCoordinate().latitude(), 47.001);
    QCOMPARE(empty->waypointItems().count(), 2);
    for (WaypointItem* item : empty->waypointItems()) {
        // A waypoint whose settings are not found takes the mission's speed, which is why the two
        // are compared with each other and not with a number.
        QCOMPARE(item->flightSpeed(), empty->flightSpeed());
        QVERIFY(item->actions().isEmpty());
    }

    // "takeoff" with nulls: a takeoff point at 0, 0; the first element is a waypoint.
    auto* nulls = qobject_cast<MorvikWaypointMission*>(_load(goldenPath("takeoff-nulls.mission")));
    QVERIFY(nulls);
    QVERIFY(nulls->takeoffCoordinate().isValid());
    QCOMPARE(nulls->takeoffCoordinate().latitude(), 0.0);
    QCOMPARE(nulls->takeoffCoordinate().longitude(), 0.0);
    QCOMPARE(nulls->waypointItems().count(), 1);
    // Unlike in the file with the empty "takeoff", the positions fit here, so the waypoint gets
    // the speed of its own entry.
    QCOMPARE(nulls->waypointAt(0)->flightSpeed(), 7.0);

    // Values out of range, a heading beyond 360, actions without a kind, an
    // element that is not an object.
    auto* odd = qobject_cast<MorvikWaypointMission*>(_load(goldenPath("odd-values.mission")));
    QVERIFY(odd);
    QVERIFY(std::isnan(odd->vehicleYaw()));            // "yawEnable" missing: heading ignored
    QVERIFY(!odd->customReturnCoord().isValid());      // no "customReturnCoordEnable"
    QCOMPARE(odd->missionFinishAcion(), int(MorvikMission::ReturnToHome));   // 7 ignored
    QCOMPARE(odd->turnMode(), 0);                      // 2.5 is not an integer
    QCOMPARE(odd->waypointItems().count(), 2);
    WaypointItem* first = odd->waypointAt(0);
    QVERIFY(std::isnan(first->vehicleYaw()));          // -370
    QCOMPARE(first->actions().count(), 1);
    // An action of unknown kind is not dropped: it stays in the waypoint's list with the kind -1,
    // so the number and the order of the actions are those of the file.
    QCOMPARE(first->actions().first()->action(), -1);  // "actionCmd" 9
    QCOMPARE(first->actions().first()->servoPWM(), 1500);
    // After the element that is not an object, positions run one ahead.
    QCOMPARE(odd->waypointAt(1)->coord().latitude(), 47.003);
    QCOMPARE(odd->waypointAt(1)->flightSpeed(), odd->flightSpeed());
    QVERIFY(std::isnan(odd->waypointAt(1)->vehicleYaw()));

    // A written mission without a valid takeoff point reads back at 0, 0.
    MorvikWaypointMission noTakeoff(QStringLiteral("No takeoff"));
    QJsonObject document;
    noTakeoff.toJson(document);
    const QJsonObject takeoff = document.value("WaypointType").toObject().value("takeoff").toObject();
    // A coordinate that was never set holds NaN, and JSON has no NaN, so null stands in the
    // record. Reading null gives 0, which is a valid position. An unset takeoff point is therefore
    // not unset any more after one round.
    QVERIFY(takeoff.value("lat").isNull());
    QVERIFY(document.value("WaypointType").toObject().value("generalSetting").toObject().value("vehicleYaw").isNull());
    MorvikWaypointMission back;
    back.readRecord(document.value("WaypointType").toObject());
    QVERIFY(back.takeoffCoordinate().isValid());
    QCOMPARE(back.takeoffCoordinate().latitude(), 0.0);
    QCOMPARE(back.takeoffCoordinate().longitude(), 0.0);
}

// A value no vehicle can fly refuses the whole file, naming where it is;
// values at the very edge of their range load.
void MorvikMissionFilesTest::waypointRefusals_data()
{
    QTest::addColumn<QString>("place");     // "takeoff", "general", "waypoint N" or "action N"
    QTest::addColumn<QString>("key");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("reason");    // "" when the file loads

    // The place counts from 0 as an array index and the message from 1 as the operator does:
    // "waypoint 1" is reported as "Waypoint 2".
    QTest::newRow("latitude 91") << "waypoint 1" << "lat" << 91.0 << "Waypoint 2: lat 91 is outside -90 to 90";
    QTest::newRow("longitude -180.5") << "waypoint 0" << "lon" << -180.5 << "Waypoint 1: lon -180.5 is outside -180 to 180";
    // 1e308 is close to the largest double but still a finite number that JSON can hold, so the
    // parser lets it through and the range check has to catch it.
    QTest::newRow("altitude 1e308") << "waypoint 2" << "alt" << 1e308
                                    << "Waypoint 3: alt 1e+308 is outside -100000 to 100000";
    QTest::newRow("flight altitude 1e308") << "waypoint 0" << "flightAlt" << 1e308
                                           << "Waypoint 1: flightAlt 1e+308 is outside -100000 to 100000";
    QTest::newRow("speed 1e308") << "waypoint 1" << "flightSpeed" << 1e308
                                 << "Waypoint 2: flightSpeed 1e+308 is outside 0 to 1000";
    QTest::newRow("negative climb speed") << "waypoint 0" << "climbSpeed" << -1.0
                                          << "Waypoint 1: climbSpeed -1 is outside 0 to 1000";
    QTest::newRow("hold of 1e308 s") << "waypoint 2" << "delayTime" << 1e308
                                     << "Waypoint 3: delayTime 1e+308 is outside 0 to 1e+06";
    // The edited action is a jump and not a delay, yet its "delayUntilSec" is refused too: the
    // range holds for the key, whatever the kind of the action. Unlike the hold time, it may be
    // negative down to -1e+06.
    QTest::newRow("action delay 1e308") << "action 1" << "delayUntilSec" << 1e308
                                        << "Waypoint 2: delayUntilSec 1e+308 is outside -1e+06 to 1e+06";
    QTest::newRow("takeoff latitude -90.01") << "takeoff" << "lat" << -90.01
                                             << "Takeoff point: lat -90.01 is outside -90 to 90";
    QTest::newRow("mission speed 1e308") << "general" << "flightSpeed" << 1e308
                                         << "Mission setting: flightSpeed 1e+308 is outside 0 to 1000";
    QTest::newRow("return latitude 91") << "general" << "customReturnCoordLat" << 91.0
                                        << "Mission setting: customReturnCoordLat 91 is outside -90 to 90";
    // The limits belong to their ranges: -90, 180 and speed 0 load, while -90.01 and 91 are
    // refused.
    QTest::newRow("latitude -90 loads") << "waypoint 1" << "lat" << -90.0 << "";
    QTest::newRow("longitude 180 loads") << "waypoint 0" << "lon" << 180.0 << "";
    QTest::newRow("speed 0 loads") << "waypoint 1" << "flightSpeed" << 0.0 << "";
}

void MorvikMissionFilesTest::waypointRefusals()
{
    QFETCH(QString, place);
    QFETCH(QString, key);
    QFETCH(double, value);
    QFETCH(QString, reason);

    QFile golden(goldenPath("waypoint.mission"));
    QVERIFY(golden.open(QIODevice::ReadOnly));
    QJsonObject root = QJsonDocument::fromJson(golden.readAll()).object();
    QJsonObject record = root.value("WaypointType").toObject();
    // Takes the number behind the blank: "waypoint 2" gives 2. "takeoff" and "general" have no
    // blank and give 0, which their branch does not use.
    const int index = place.section(' ', 1).toInt();
    if (place == "takeoff" || place == "general") {
        const QString name = place == "takeoff" ? QStringLiteral("takeoff") : QStringLiteral("generalSetting");
        QJsonObject object = record.value(name).toObject();
        object.insert(key, value);
        record.insert(name, object);
    } else {
        // QJsonObject and QJsonArray are values, so each toObject() or toArray() gives a copy. The
        // changed copy has to be put back at each level, from the action through its waypoint and
        // the record up to the root, or the edit would be lost.
        QJsonArray waypoints = record.value("waypointItems").toArray();
        QJsonObject waypoint = waypoints.at(index).toObject();
        if (place.startsWith("action")) {
            QJsonArray actions = waypoint.value("actionListV2").toArray();
            QJsonObject action = actions.at(0).toObject();
            action.insert(key, value);
            actions.replace(0, action);
            waypoint.insert("actionListV2", actions);
        } else {
            waypoint.insert(key, value);
        }
        waypoints.replace(index, waypoint);
        record.insert("waypointItems", waypoints);
    }
    root.insert("WaypointType", record);
    const QString path = _path(QStringLiteral("edited.mission"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(root).toJson());
    file.close();

    MorvikMission* mission = _load(path);
    // A row without a reason has to load in silence. Ending here keeps the checks for a refused
    // file below free of a condition.
    if (reason.isEmpty()) {
        QVERIFY2(mission, qPrintable(_texts(MorvikMessages::Dialog).join(" | ")));
        QVERIFY(_texts(MorvikMessages::Dialog).isEmpty());
        return;
    }
    QVERIFY(!mission);
    QCOMPARE(_controller()->missions()->count(), 0);
    // Compares the whole list of dialogs with the exact text, so a second message about the same
    // file would fail as well as a wrong place or range.
    QCOMPARE(_texts(MorvikMessages::Dialog), QStringList{ QStringLiteral("Error loading mission file (%1). %2").arg(path, reason) });
}

// A long route (read in slices, its summary computed once at the end)
// comes back as the route it was: every waypoint, the distance, the time
// and the centre the mission had when it was written.
void MorvikMissionFilesTest::waypointLongRoute()
{
    MorvikWaypointMission written(QStringLiteral("Long"));
    written.setTakeoffCoordinate(QGeoCoordinate(47.0, 8.0, 50));
    for (int i = 0; i < 1200; i++) {
        // Lays the route out in 30 rows of 40 points. i / 40 is a whole-number division and picks
        // the row; odd rows run west of longitude 8 instead of east. So i = 41 lies at 47.0004,
        // 7.9996 and the last, i = 1199, at 47.0116, 7.9844.
        written.appendWaypoint(QGeoCoordinate(47.0 + (i / 40) * 0.0004, 8.0 + (i % 40) * 0.0004 * ((i / 40) % 2 ? -1 : 1)));
    }
    // One waypoint in the middle and the very last one differ from the rest, so a slice that put
    // its settings at the wrong index or stopped short would be noticed.
    written.waypointAt(700)->setFlightSpeed(4);
    written.waypointAt(1199)->addAction(int(WaypointAction::CoordCmdDelayUntil));
    const QString path = _path(QStringLiteral("Long.mission"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(MorvikMissionFile::document(&written));
    file.close();

    _controller()->loadFromMissionFile(path);
    // The route may still be incomplete when the load call returns. This keeps the event loop
    // running until the mission is in the list, for at most 30 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(_controller()->missions()->count(), 1, 30000);
    auto* read = qobject_cast<MorvikWaypointMission*>(_controller()->missions()->get(0));
    QVERIFY(read);
    QCOMPARE(_controller()->currentMissionIndex(), 0);
    QCOMPARE(read->waypointCount(), 1200);
    QCOMPARE(read->wayPointsModel().count(), 1200);
    QCOMPARE(read->waypointAt(700)->flightSpeed(), 4.0);
    QCOMPARE(read->waypointAt(1199)->actions().count(), 1);
    QVERIFY(read->waypointAt(1199)->coord().distanceTo(written.waypointAt(1199)->coord()) < 0.01);
    // The sum is a result of 1200 floating-point steps, so it is compared with a small margin. The
    // positions and the centre are allowed to be off by less than 1 cm.
    QVERIFY(std::abs(read->flightDistanceSum() - written.flightDistanceSum()) < 1e-6);
    QCOMPARE(read->flightTime(), written.flightTime());
    QVERIFY(read->center().distanceTo(written.center()) < 0.01);
    QVERIFY(_texts(MorvikMessages::Dialog).isEmpty());
}

void MorvikMissionFilesTest::waypointStraightStores()
{
    MorvikWaypointMission mission(QStringLiteral("Straight"));
    // Set before the spies are made, so that this change is not counted as one of the reader's.
    mission.setMissionStatus(MorvikMission::Saved);
    QSignalSpy status(&mission, &MorvikMission::missionStatusChanged);
    QList<QSharedPointer<QSignalSpy>> spies;
    // The names must be those of the class, including the odd spelling of the last one. A spy on a
    // signal that does not exist stays at 0, and the checks below would pass without testing
    // anything.
    for (const char* signal : { SIGNAL(flightSpeedChanged()), SIGNAL(climbSpeedChanged()), SIGNAL(descentSpeedChanged()),
                                SIGNAL(entrySpeedChanged()), SIGNAL(delayTimeChanged()), SIGNAL(turnModeChanged()),
                                SIGNAL(missionLoopChanged()), SIGNAL(customReturnCoordChanged()),
                                SIGNAL(customReturnCoordEnaableChanged()) }) {
        spies.append(QSharedPointer<QSignalSpy>::create(&mission, signal));
    }
    const QJsonObject general{ { "flightSpeed", 4 },  { "climbSpeed", 1 },  { "descentSpeed", 0.5 },
                               { "entrySpeed", 6 },   { "delayTime", 9 },   { "turnMode", 2 },
                               { "missionLoop", 3 },  { "customReturnCoordEnable", true },
                               { "customReturnCoordLat", 46.5 }, { "customReturnCoordLon", 7.5 },
                               { "customReturnCoordAlt", 40 } };
    // A record with the settings alone is accepted: the missing "takeoff" and waypoints do not
    // stop the reader from taking what is there.
    mission.readRecord(QJsonObject{ { "generalSetting", general } });
    QCOMPARE(mission.flightSpeed(), 4.0);
    QCOMPARE(mission.climbSpeed(), 1.0);
    QCOMPARE(mission.descentSpeed(), 0.5);
    QCOMPARE(mission.entrySpeed(), 6.0);
    QCOMPARE(mission.delayTime(), 9.0);
    QCOMPARE(mission.turnMode(), 2);
    QCOMPARE(mission.missionLoop(), 3);
    QVERIFY(mission.customReturnCoordEnable());
    QCOMPARE(mission.customReturnCoord(), QGeoCoordinate(46.5, 7.5, 40));
    // Reading a file is not an edit. If the reader went through setters that mark the mission, a
    // freshly loaded mission would show as not saved and would be written again for no reason.
    QCOMPARE(status.count(), 0);
    QCOMPARE(mission.missionStatus(), int(MorvikMission::Saved));
    for (const auto& spy : qAsConst(spies)) {
        QCOMPARE(spy->count(), 0);
    }
}

void MorvikMissionFilesTest::waypointKml()
{
    MorvikWaypointMission empty(QStringLiteral("Empty"));
    empty.setTakeoffCoordinate(kTakeoff);
    // A takeoff point alone makes no route: neither the folder nor the flight path is written, and
    // the document around them stays.
    QDomDocument none = _kml(empty);
    QVERIFY(none.documentElement().firstChildElement("Document").firstChildElement("Folder").isNull());
    QVERIFY(childElements(none.documentElement().firstChildElement("Document"), "Placemark").isEmpty());

    MorvikWaypointMission mission(QStringLiteral("KML"));
    mission.setTakeoffCoordinate(kTakeoff);
    mission.setFlightAltKeepTakeoff(50);
    mission.setMissionFinishAcion(MorvikMission::HoverStill);
    mission.appendWaypoint(QGeoCoordinate(47.001, 8.0));
    mission.appendWaypoint(QGeoCoordinate(47.002, 8.0015));

    const QDomDocument kml = _kml(mission);
    const QDomElement document = kml.documentElement().firstChildElement("Document");
    const QDomElement folder = document.firstChildElement("Folder");
    QCOMPARE(folder.firstChildElement("name").text(), QStringLiteral("Items"));
    // Three speed items, the takeoff, a speed item, then three speed items and a waypoint per waypoint.
    const QList<QDomElement> placemarks = childElements(folder, "Placemark");
    // 3 speed items, 1 takeoff, 1 speed item and 4 items for each of the two waypoints make 13.
    // That puts the takeoff at index 3 and the waypoints at 8 and 12, the indexes used below.
    // HoverStill adds no item for a return.
    QCOMPARE(placemarks.count(), 13);
    for (int i = 0; i < placemarks.count(); i++) {
        // The name is the running index followed by a blank, and the blank is part of what is
        // compared.
        QCOMPARE(placemarks[i].firstChildElement("name").text(), QStringLiteral("%1 ").arg(i));
        QCOMPARE(placemarks[i].firstChildElement("styleUrl").text(), QStringLiteral("#BalloonStyle"));
        QCOMPARE(placemarks[i].firstChildElement("Point").firstChildElement("altitudeMode").text(), QStringLiteral("absolute"));
        QCOMPARE(placemarks[i].firstChildElement("Point").firstChildElement("extrude").text(), QStringLiteral("1"));
    }
    QCOMPARE(placemarks[3].firstChildElement("description").text(),
             QStringLiteral("Index: 3\nwaypoint\nAlt AMSL: 50.00 m\nAlt Rel: 50.00 m\nLat: 47.0000000\nLon: 8.0000000\n"));
    // The description is kept as a CDATA section, which text() alone would not show, since it
    // gives the same string for escaped text.
    QVERIFY(placemarks[3].firstChildElement("description").firstChild().isCDATASection());
    // KML puts longitude first, then latitude and altitude, the other way round from
    // QGeoCoordinate's constructor.
    QCOMPARE(placemarks[12].firstChildElement("Point").firstChildElement("coordinates").text(),
             QStringLiteral("8.0015000,47.0020000,50.00"));
    // A speed item: a placemark with an invalid position, nothing on the line.
    QVERIFY(placemarks[0].firstChildElement("description").text().startsWith(QStringLiteral("Index: 0\nwaypoint\n")));

    // The flight path comes after the folder.
    QCOMPARE(folder.nextSiblingElement().tagName(), QStringLiteral("Placemark"));
    const QDomElement path = folder.nextSiblingElement("Placemark");
    QCOMPARE(path.firstChildElement("styleUrl").text(), QStringLiteral("#MissionLineStyle"));
    QCOMPARE(path.firstChildElement("name").text(), QStringLiteral("Flight Path"));
    QCOMPARE(path.firstChildElement("visibility").text(), QStringLiteral("1"));
    QCOMPARE(path.firstChildElement("LookAt").firstChildElement("latitude").text(), QStringLiteral("0.0000000"));
    const QDomElement line = path.firstChildElement("LineString");
    QCOMPARE(line.firstChildElement("extruder").text(), QStringLiteral("1"));
    QCOMPARE(line.firstChildElement("tessellate").text(), QStringLiteral("1"));
    QCOMPARE(line.firstChildElement("altitudeMode").text(), QStringLiteral("absolute"));
    // Three points for 13 items: the speed items have no position and must not pull the line
    // anywhere, and with HoverStill there is no leg back to the takeoff point.
    QCOMPARE(line.firstChildElement("coordinates").text(),
             QStringLiteral("8.0000000,47.0000000,50.00\n8.0000000,47.0010000,50.00\n8.0015000,47.0020000,50.00\n"));
}

void MorvikMissionFilesTest::waypointKmlTerrain()
{
    // The terrain under the takeoff point raises items of frames other than 0.
    MorvikWaypointMission mission(QStringLiteral("Terrain"));
    mission.setTakeoffCoordinate(kTakeoff);
    mission.setFlightAltKeepTakeoff(50);
    mission.setMissionFinishAcion(MorvikMission::ReturnToHome);
    mission.appendWaypoint(QGeoCoordinate(47.001, 8.0));
    QVERIFY(QMetaObject::invokeMethod(&mission, "elevationQuery"));   // the flight path with its return leg
    QList<MissionItem*> items;
    mission.buildMissionItems(items);   // the return point, at the return altitude 100
    // buildMissionItems() hands its items to the caller. The test wants its effect on the mission
    // and not the items, so it deletes them at once.
    qDeleteAll(items);
    TerrainPathQuery::PathHeightInfo_t leg;
    // Only the first height, the ground under the takeoff point, shows up in the results: 50 +
    // 120.5 gives 170.50 and the return altitude 100 + 120.5 gives 220.50. The other two differ
    // from it, so using the wrong height would be noticed.
    leg.heights = { 120.5, 130, 140 };
    // One entry for each leg of the path, the way out and the way back, which is why the path is
    // built before the heights are set.
    mission.setTerrainHeights({ leg, leg });

    QDomDocument kml = _kml(mission);
    QDomElement document = kml.documentElement().firstChildElement("Document");
    QDomElement line = document.firstChildElement("Placemark").firstChildElement("LineString");
    // Takeoff and waypoint relative: + 120.5; the return-leg waypoints are on the line, RTL is not.
    QStringList coordinates = line.firstChildElement("coordinates").text().split('\n', Qt::SkipEmptyParts);
    QCOMPARE(coordinates.first(), QStringLiteral("8.0000000,47.0000000,170.50"));
    QCOMPARE(coordinates.at(1), QStringLiteral("8.0000000,47.0010000,170.50"));
    // The return leg starts above the last waypoint and ends above the takeoff point, both at the
    // return altitude. That is two more points on the line after the two of the way out.
    QCOMPARE(coordinates.mid(2), (QStringList{ "8.0000000,47.0010000,220.50", "8.0000000,47.0000000,220.50" }));
    const QList<QDomElement> placemarks = childElements(document.firstChildElement("Folder"), "Placemark");
    QCOMPARE(placemarks.at(3).firstChildElement("description").text(),
             QStringLiteral("Index: 3\nwaypoint\nAlt AMSL: 170.50 m\nAlt Rel: 50.00 m\nLat: 47.0000000\nLon: 8.0000000\n"));

    // Waypoints of frame 0 (above sea level already) keep their altitude; the takeoff (frame 3) is still raised.
    mission.setUseItemFrame(true);
    mission.waypointAt(0)->setFrame(0);
    // 300 is far from any sum of a relative altitude and the terrain height in this test, so the
    // 300.00 expected below shows that nothing was added.
    mission.waypointAt(0)->setCoordAltitudeQuietly(300);
    mission.setTerrainHeights({ leg, leg });
    kml = _kml(mission);
    document = kml.documentElement().firstChildElement("Document");
    line = document.firstChildElement("Placemark").firstChildElement("LineString");
    coordinates = line.firstChildElement("coordinates").text().split('\n', Qt::SkipEmptyParts);
    QCOMPARE(coordinates.first(), QStringLiteral("8.0000000,47.0000000,170.50"));
    QCOMPARE(coordinates.at(1), QStringLiteral("8.0000000,47.0010000,300.00"));
}

void MorvikMissionFilesTest::kmlOfOtherTypesAndFailures()
{
    auto* mission = new MorvikWaypointMission(QStringLiteral("Route"), _controller());
    mission->setTakeoffCoordinate(kTakeoff);
    mission->appendWaypoint(QGeoCoordinate(47.001, 8.0));
    _controller()->missions()->insert(0, mission);

    // ".kml" appended to a name without a dot; the document a KML reader opens.
    _controller()->saveToKmlFile(_path("route"), 0);
    QFile file(_path("route.kml"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QDomDocument parsed;
    QString error;
    // Parses with namespaces switched on, as stricter readers do, so an undeclared prefix would be
    // reported here. _kml() parses without them.
    QVERIFY2(parsed.setContent(&file, true, &error), qPrintable(error));
    QCOMPARE(parsed.documentElement().tagName(), QStringLiteral("kml"));
    QVERIFY(!parsed.documentElement().firstChildElement("Document").firstChildElement("Folder").isNull());

    // Another type writes no body: the document frame alone.
    auto* fences = new MorvikGeoFenceMission(QStringLiteral("Fences"), _controller());
    fences->createDefaultCircleFence(QGeoCoordinate(47.0, 8.0), 100);
    // Inserting at the front moves the waypoint mission to index 1, so index 0 in the next save
    // means the fences.
    _controller()->missions()->insert(0, fences);
    _controller()->saveToKmlFile(_path("fences.kml"), 0);
    QFile fenceFile(_path("fences.kml"));
    QVERIFY(fenceFile.open(QIODevice::ReadOnly));
    QDomDocument frame;
    QVERIFY(frame.setContent(&fenceFile));
    const QDomElement frameDocument = frame.documentElement().firstChildElement("Document");
    QVERIFY(!frameDocument.isNull());
    QVERIFY(frameDocument.firstChildElement("Folder").isNull());
    QVERIFY(frameDocument.firstChildElement("Placemark").isNull());

    // Outside the list: an empty file.
    _controller()->saveToKmlFile(_path("none.kml"), 5);
    // The file is still created, unlike with an empty name for a mission file. It has no bytes at
    // all, not even the document frame.
    QCOMPARE(QFileInfo(_path("none.kml")).size(), 0);

    // Cannot be opened: the dialog names the path as given.
    _controller()->saveToKmlFile(_path("gone/route"), 0);
    // The messages were not cleared since the start of the test, so one dialog in total also shows
    // that the three saves before it were silent.
    QCOMPARE(_texts(MorvikMessages::Dialog).count(), 1);
    QVERIFY(_texts(MorvikMessages::Dialog).first().startsWith(QStringLiteral("KML save error %1 : ").arg(_path("gone/route"))));

    // Too large to be a mission file: refused before it is read.
    QFile big(_path("big.mission"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    // resize() sets the length without writing 16 MB of data. The content would be refused as JSON
    // too, so the message about the size shows that the size is checked first.
    QVERIFY(big.resize(MorvikMissionFile::kMaxFileBytes + 1));
    big.close();
    _messages.clear();
    QVERIFY(!_load(_path("big.mission")));
    QCOMPARE(_texts(MorvikMessages::Dialog),
             QStringList{ QStringLiteral("Error loading mission file (%1). The file is larger than 16 MB.").arg(_path("big.mission")) });
}

void MorvikMissionFilesTest::fenceRoundTrip()
{
    MorvikGeoFenceMission source(QStringLiteral("Fences"));
    source.restoreDate(QStringLiteral("2026-03-04 05:06"));
    source.restoreAddress(QStringLiteral("Zurich Main street"));
    // The kinds alternate as circle A, polygon B, circle C. The record has one array for circles
    // and one for polygons, so the order between the kinds is lost and the fences come back as A,
    // C, B.
    source.addFence(new GeoFenceMission(true, 120, QGeoCoordinate(47.0, 8.0), &source));     // A
    auto* polygon = new MorvikMapPolygon();
    polygon->appendVertices({ QGeoCoordinate(47.01, 8.01), QGeoCoordinate(47.02, 8.01), QGeoCoordinate(47.02, 8.02) });
    // Uses the constructor that takes a polygon. The test keeps its pointer to compare the
    // vertices at the end, which works because the source mission lives until then.
    source.addFence(new GeoFenceMission(false, polygon, &source));                          // B
    source.addFence(new GeoFenceMission(false, 40.5, QGeoCoordinate(47.1, 8.1), &source));   // C

    const QByteArray written = MorvikMissionFile::document(&source);
    if (qEnvironmentVariableIsSet("VNT_UPDATE_GOLDEN")) {
        QVERIFY(writeBytes(goldenPath("fence.mission"), written));
    }
    QCOMPARE(QJsonDocument::fromJson(written).object(), readJson(goldenPath("fence.mission")));

    const QString path = _path("Fences.mission");
    QVERIFY(writeBytes(path, written));
    // Made before the load so that the count of 0 below covers the whole of it. A fence mission
    // differs in this from the other types, which announce the list once.
    QSignalSpy missionsChanged(_controller(), &MorvikMissionController::missionsChanged);
    auto* loaded = qobject_cast<MorvikGeoFenceMission*>(_load(path));
    QVERIFY(loaded);
    QCOMPARE(missionsChanged.count(), 0);   // the fence branch does not announce the list
    QCOMPARE(_controller()->currentMissionIndex(), 0);
    // The list shows the date and place it was saved with, and the map
    // draws it once it is selected (as after a restart).
    QCOMPARE(loaded->dateUpdate(), source.dateUpdate());
    QCOMPARE(loaded->address(), source.address());
    // Loading is expected to leave the mission ready to be drawn, so no further call is needed
    // after it.
    QVERIFY(loaded->visibleOnMap());

    const QList<GeoFenceMission*> fences = loaded->fenceList();
    QCOMPARE(fences.count(), 3);
    // Circles first: A, C, then B.
    QCOMPARE(fences[0]->geoFenceType(), int(GeoFenceMission::GeoFenceCircleType));
    QCOMPARE(fences[0]->inclusion(), true);
    QCOMPARE(fences[0]->circleRadius(), 120.0);
    QCOMPARE(fences[0]->circleCenter(), QGeoCoordinate(47.0, 8.0));
    // 40.5 is not a whole number, so a radius stored or read as an integer would be noticed.
    QCOMPARE(fences[1]->circleRadius(), 40.5);
    QCOMPARE(fences[1]->inclusion(), false);
    QCOMPARE(fences[2]->geoFenceType(), int(GeoFenceMission::GeoFencePolygonType));
    QCOMPARE(fences[2]->inclusion(), false);
    const QVariantList vertices = fences[2]->polygonFence()->path();
    QCOMPARE(vertices.count(), 3);
    for (int i = 0; i < vertices.count(); i++) {
        QCOMPARE(vertices[i].value<QGeoCoordinate>(), polygon->path().at(i).value<QGeoCoordinate>());
    }

    // No fences: two empty arrays, read back without fences.
    MorvikGeoFenceMission none(QStringLiteral("None"));
    QJsonObject document;
    none.toJson(document);
    const QJsonObject record = document.value("FenceType").toObject();
    QCOMPARE(record.value("circleFences").toArray(), QJsonArray());
    // The key is "plygonFences" in the file, spelled that way for both writing and reading.
    // Correcting it in one place would lose the polygons of existing files.
    QCOMPARE(record.value("plygonFences").toArray(), QJsonArray());
    MorvikGeoFenceMission back;
    back.readRecord(record);
    QCOMPARE(back.fences()->count(), 0);
}

void MorvikMissionFilesTest::fenceReaderEdges()
{
    const QJsonObject record{
        { "circleFences", QJsonArray{ QJsonObject{ { "inclusion", true }, { "lat", 47.0 }, { "lon", 8.0 } },   // no radius
                                      QJsonObject{ { "radius", 30 }, { "lon", 8.0 } },                         // no lat
                                      7 } },                                                                   // skipped
        { "plygonFences", QJsonArray{ QJsonObject{ { "inclusion", true },
                                                   { "polygonCoords", QJsonArray{ QJsonObject{ { "lat", 30.0 } }, 5 } } },
                                      QJsonObject{ { "inclusion", false } } } },                               // no coords
    };
    MorvikGeoFenceMission mission;
    mission.readRecord(record);
    const QList<GeoFenceMission*> fences = mission.fenceList();
    // Two circles and two polygons. The bare number 7 is skipped, while an incomplete object still
    // makes a fence with whatever it holds.
    QCOMPARE(fences.count(), 4);
    QCOMPARE(fences[0]->circleRadius(), 0.0);
    QVERIFY(fences[0]->circleCenter().isValid());
    QCOMPARE(fences[0]->inclusion(), true);
    // Without a latitude the centre is invalid, but the fence stays in the list. The first circle,
    // which lacks just the radius, keeps a valid centre and gets radius 0.
    QVERIFY(!fences[1]->circleCenter().isValid());
    QCOMPARE(fences[1]->inclusion(), false);
    const QVariantList path = fences[2]->polygonFence()->path();
    // Of the two entries the number 5 is skipped, and the vertex without a longitude is kept with
    // NaN in its place.
    QCOMPARE(path.count(), 1);
    QCOMPARE(path.first().value<QGeoCoordinate>().latitude(), 30.0);
    QVERIFY(std::isnan(path.first().value<QGeoCoordinate>().longitude()));
    QCOMPARE(fences[3]->geoFenceType(), int(GeoFenceMission::GeoFencePolygonType));
    QVERIFY(fences[3]->polygonFence()->path().isEmpty());
}

void MorvikMissionFilesTest::mappingGolden()
{
    MorvikMappingAreaMission mission(QStringLiteral("Golden area"), _controller());
    fillMappingMission(mission);
    const QByteArray written = MorvikMissionFile::document(&mission);
    if (qEnvironmentVariableIsSet("VNT_UPDATE_GOLDEN")) {
        QVERIFY(writeBytes(goldenPath("mapping.mission"), written));
    }
    const QJsonObject document = QJsonDocument::fromJson(written).object();
    QCOMPARE(document, readJson(goldenPath("mapping.mission")));

    // The keys as older files spell them, checked by name so that a rewritten
    // golden file cannot hide a renamed key.
    QCOMPARE(document.value("missionType").toString(), QStringLiteral("MappingPolygonType"));
    const QJsonObject record = document.value("MappingPolygonType").toObject();
    QCOMPARE(record.value("polygonVertex").toArray().count(), 4);
    // A vertex is an array of latitude and longitude by position, unlike the fences' vertices,
    // which are objects with "lat" and "lon".
    QCOMPARE(record.value("polygonVertex").toArray().at(1).toArray(), (QJsonArray{ 47.0, 8.004 }));   // no altitude
    const QJsonObject takeoff = record.value("takeoff").toObject();
    // Despite its name, this key within "takeoff" holds the entry mode. Terrain following is
    // "isFollowTerrain" in the advanced settings. The default of -1 keeps a missing key from
    // passing as mode 0.
    QCOMPARE(takeoff.value("followTerrain").toInt(-1), int(MorvikMappingAreaMission::MissionEntryExitModeEfficiency));
    QCOMPARE(takeoff.value("alt").toDouble(), 55.0);
    const QJsonObject camera = record.value("camaera").toObject();
    // The expected numbers come from the controller's camera table and not from constants, so the
    // golden file depends on that row: changing the built-in camera at row 2 changes the file.
    const auto* row = _controller()->cameras()->value<CameraMetaData*>(2);
    QCOMPARE(camera.value("index").toInt(-1), 2);
    QCOMPARE(camera.value("name").toString(), row->canonicalName());
    QCOMPARE(camera.value("focalLength").toDouble(), row->focalLength());
    QCOMPARE(camera.value("minTriggerInterval").toDouble(), row->minTriggerInterval());
    const QJsonObject basic = record.value("basicSetting").toObject();
    QVERIFY(basic.contains("triggerIterval"));
    QCOMPARE(basic.value("cameraTriggerMode").toInt(-1), int(MorvikMappingAreaMission::HoverAndTrig));
    const QJsonObject advanced = record.value("advancedSetting").toObject();
    QCOMPARE(advanced.value("isFollowTerrain").toBool(), true);
    QCOMPARE(advanced.value("radarCaliEnable").toBool(), false);
    QCOMPARE(advanced.value("missionFinishAcion").toInt(-1), int(MorvikMission::HoverStill));
    QCOMPARE(advanced.value("vehicleYaw").toDouble(), 90.0);
    // Compares the whole object, so an extra key would fail too. The altitude of the centre has no
    // key of its own; "flightAlt" is the altitude set on the entry.
    QCOMPARE(record.value("firstRadarCaliSetting").toObject(),
             (QJsonObject{ { "lat", 46.998 }, { "lon", 7.998 }, { "radius", 25 }, { "flightAlt", 40 }, { "flightSpeed", 3 } }));
    QCOMPARE(record.value("secondRadarCaliSetting").toObject().value("radius").toDouble(), 30.0);

    // Without radar entries neither object is written; a heading that is not
    // fixed is null.
    MorvikMappingAreaMission plain(QStringLiteral("Plain"), _controller());
    QJsonObject plainDocument;
    plain.toJson(plainDocument);
    const QJsonObject plainRecord = plainDocument.value("MappingPolygonType").toObject();
    QVERIFY(!plainRecord.contains("firstRadarCaliSetting"));
    QVERIFY(!plainRecord.contains("secondRadarCaliSetting"));
    QVERIFY(plainRecord.value("advancedSetting").toObject().value("vehicleYaw").isNull());
    QCOMPARE(plainRecord.value("polygonVertex").toArray(), QJsonArray());
}

void MorvikMissionFilesTest::mappingRoundTrip()
{
    // On the heap and outside the controller's list: the test itself deletes it at the end, after
    // the last comparison with the loaded mission.
    auto* source = new MorvikMappingAreaMission(QStringLiteral("Area"), _controller());
    fillMappingMission(*source);
    const QString path = _path("Area.mission");
    QVERIFY(writeBytes(path, MorvikMissionFile::document(source)));

    QSignalSpy missionsChanged(_controller(), &MorvikMissionController::missionsChanged);
    auto* loaded = qobject_cast<MorvikMappingAreaMission*>(_load(path));
    QVERIFY(loaded);
    QCOMPARE(missionsChanged.count(), 1);
    QCOMPARE(_controller()->currentMissionIndex(), 0);
    QCOMPARE(loaded->missionFilePath(), path);
    QCOMPARE(loaded->name(), QStringLiteral("Area"));
    QCOMPARE(loaded->dateUpdate(), source->dateUpdate());
    QCOMPARE(loaded->address(), source->address());

    QCOMPARE(loaded->polygonPathEdit().count(), 4);
    for (int i = 0; i < 4; i++) {
        const QGeoCoordinate a = source->polygonPathEdit().at(i).value<QGeoCoordinate>();
        const QGeoCoordinate b = loaded->polygonPathEdit().at(i).value<QGeoCoordinate>();
        // Latitude and longitude are compared one by one because the record has no altitude for
        // the vertices.
        QCOMPARE(b.latitude(), a.latitude());
        QCOMPARE(b.longitude(), a.longitude());
    }
    QCOMPARE(loaded->center(), source->center());
    QCOMPARE(loaded->takeoffCoordinate(), source->takeoffCoordinate());
    for (const char* property : { "currentCameraIndex", "missionEntryMode", "missionEntryTakeoffAlt", "altTolerance",
                                  "cameraOrientation", "cameraTriggerMode", "flightAlt", "pixelRes", "flightSpeed",
                                  "pathDistance", "triggerDistance", "landAlt", "frontOverlap",
                                  "sideOverlap", "turnAroundDistance", "routeAngle", "polygonMargin", "vehicleYaw",
                                  "followTerrain", "followRadar", "missionFinishAcion" }) {
        // Compared through QVariant by property name, so one loop covers integers, switches and
        // decimals. "triggerIterval" and "radarCaliEnable" are left out of the list because they
        // are not meant to come back as saved.
        QVERIFY2(loaded->property(property) == source->property(property),
                 qPrintable(QStringLiteral("%1: %2 read back as %3")
                                .arg(property, source->property(property).toString(), loaded->property(property).toString())));
    }
    // The stored interval is replaced by the trigger distance over the speed.
    QVERIFY(source->triggerIterval() != loaded->triggerIterval());
    QCOMPARE(loaded->triggerIterval(), loaded->triggerDistance() / loaded->flightSpeed());
    // Both radar entries present: calibration is on again, whatever was saved.
    QVERIFY(loaded->radarCaliEnable());
    QCOMPARE(loaded->radarIndex(), 0);
    QCOMPARE(loaded->radarModel()->count(), 2);
    for (int i = 0; i < 2; i++) {
        auto* a = source->radarModel()->value<RadarCalibrationMission*>(i);
        auto* b = loaded->radarModel()->value<RadarCalibrationMission*>(i);
        QCOMPARE(b->center().latitude(), a->center().latitude());
        QCOMPARE(b->center().longitude(), a->center().longitude());
        QCOMPARE(b->radius(), a->radius());
        QCOMPARE(b->flightAlt(), a->flightAlt());
        QCOMPARE(b->flightSpeed(), a->flightSpeed());
    }
    // The camera row matched: the controller follows it, no camera was added.
    QCOMPARE(_controller()->currentCameraIndex(), 2);
    // The stored camera data agree with row 2, so the reader has to recognise the row instead of
    // adding the same camera a second time.
    QCOMPARE(_controller()->cameras()->count(), _builtInCameras);
    delete source;
}

void MorvikMissionFilesTest::mappingBrokenFiles()
{
    // A vertex with three values ends the load, naming the file and why.
    QVERIFY(QFile::copy(goldenPath("mapping-vertex3.mission"), _path("mapping-vertex3.mission")));
    QVERIFY(!_load(_path("mapping-vertex3.mission")));
    QCOMPARE(_texts(MorvikMessages::Dialog),
             QStringList{ QStringLiteral("Error loading mission file (%1). The area's vertex list cannot be read.")
                              .arg(_path("mapping-vertex3.mission")) });
    // Cleared so that the check at the end of the test stands for the two files loaded after this
    // one, which must load without a word.
    _messages.clear();
    QCOMPARE(_controller()->missions()->count(), 0);

    // An empty vertex list, "takeoff" as {}, "cameraTriggerMode" 2, one radar object only.
    auto* sparse = qobject_cast<MorvikMappingAreaMission*>(_load(goldenPath("mapping-sparse.mission")));
    // Also loaded from the golden folder itself and bound to it, so this test must not save the
    // mission.
    QVERIFY(sparse);
    QVERIFY(sparse->polygonPathEdit().isEmpty());
    QVERIFY(!sparse->takeoffCoordinate().isValid());
    // 2 is a mode the reader does not take. The mission keeps the mode it was constructed with
    // instead of getting an invalid one.
    QCOMPARE(sparse->cameraTriggerMode(), int(MorvikMappingAreaMission::FixedDistanceTrig));   // as constructed
    // Calibration needs both entries. One alone is dropped, so the list is empty and not half
    // filled.
    QCOMPARE(sparse->radarModel()->count(), 0);
    QVERIFY(!sparse->radarCaliEnable());

    // "takeoff" with the nulls written for an invalid point: 0, 0.
    auto* nulls = qobject_cast<MorvikMappingAreaMission*>(_load(goldenPath("mapping-takeoff-nulls.mission")));
    QVERIFY(nulls);
    QVERIFY(nulls->takeoffCoordinate().isValid());
    QCOMPARE(nulls->takeoffCoordinate().latitude(), 0.0);
    QCOMPARE(nulls->takeoffCoordinate().longitude(), 0.0);
    QCOMPARE(nulls->polygonPathEdit().count(), 3);
    QVERIFY(_messages.isEmpty());
}

void MorvikMissionFilesTest::mappingYaw_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<double>("yaw");   // NaN: no fixed heading

    const double none = qQNaN();
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << none;
    QTest::newRow("\"NaN\"") << QJsonValue("NaN") << none;
    QTest::newRow("\"null\"") << QJsonValue("null") << none;
    QTest::newRow("empty string") << QJsonValue("") << none;
    QTest::newRow("90") << QJsonValue(90) << 90.0;
    // An unknown string or a boolean counts as the number 0, a fixed heading to the north, and not
    // as "none". Only null and the three strings above mean that no heading is fixed.
    QTest::newRow("other string") << QJsonValue("north") << 0.0;
    QTest::newRow("boolean") << QJsonValue(true) << 0.0;
}

void MorvikMissionFilesTest::mappingYaw()
{
    QFETCH(QJsonValue, value);
    QFETCH(double, yaw);

    MorvikMappingAreaMission mission(QStringLiteral("Yaw"), _controller());
    // A start value that no row expects: had the reader skipped the key, 45 would remain and each
    // row would fail.
    mission.setVehicleYaw(45);
    QVERIFY(mission.readRecord(QJsonObject{ { "advancedSetting", QJsonObject{ { "vehicleYaw", value } } } }));
    // Needs sameDouble() because four of the rows expect NaN.
    QVERIFY2(sameDouble(mission.vehicleYaw(), yaw), qPrintable(QString::number(mission.vehicleYaw())));
}

void MorvikMissionFilesTest::mappingChoices_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("property");
    QTest::addColumn<int>("expected");   // -1: the constructed value

    // The value is given as it stands in the file and the property as the mission names it. The
    // two differ here: "followTerrain" in the group "takeoff" sets missionEntryMode.
    QTest::newRow("entry mode 1") << "takeoff" << "followTerrain" << QJsonValue(1) << "missionEntryMode" << 1;
    QTest::newRow("entry mode 2 ignored") << "takeoff" << "followTerrain" << QJsonValue(2) << "missionEntryMode" << -1;
    QTest::newRow("portrait") << "basicSetting" << "cameraOrientation" << QJsonValue(1) << "cameraOrientation" << 1;
    QTest::newRow("orientation 2 ignored") << "basicSetting" << "cameraOrientation" << QJsonValue(2) << "cameraOrientation" << -1;
    QTest::newRow("hover and trigger") << "basicSetting" << "cameraTriggerMode" << QJsonValue(0) << "cameraTriggerMode" << 0;
    QTest::newRow("time trigger ignored") << "basicSetting" << "cameraTriggerMode" << QJsonValue(2) << "cameraTriggerMode" << -1;
    QTest::newRow("land now") << "advancedSetting" << "missionFinishAcion" << QJsonValue(2) << "missionFinishAcion" << 2;
    QTest::newRow("finish 3 ignored") << "advancedSetting" << "missionFinishAcion" << QJsonValue(3) << "missionFinishAcion" << -1;
    QTest::newRow("finish -1 ignored") << "advancedSetting" << "missionFinishAcion" << QJsonValue(-1) << "missionFinishAcion" << -1;
    // Out-of-range whole numbers leave the setting alone, but a fraction is read as 0, which is
    // itself a valid choice. The setting therefore changes to 0 instead of staying as it was.
    QTest::newRow("finish 1.5 reads as 0") << "advancedSetting" << "missionFinishAcion" << QJsonValue(1.5) << "missionFinishAcion" << 0;
}

void MorvikMissionFilesTest::mappingChoices()
{
    QFETCH(QString, group);
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(QString, property);
    QFETCH(int, expected);

    MorvikMappingAreaMission mission(QStringLiteral("Choices"), _controller());
    if (property == QLatin1String("missionFinishAcion")) {
        mission.setMissionFinishAcion(MorvikMission::HoverStill);   // so that 0 is a change
    }
    // Read after the line above has changed the finish action, so for those rows "constructed"
    // means HoverStill. A row with -1 expects exactly this value after reading.
    const int constructed = mission.property(qPrintable(property)).toInt();
    QVERIFY(mission.readRecord(QJsonObject{ { group, QJsonObject{ { key, value } } } }));
    QCOMPARE(mission.property(qPrintable(property)).toInt(), expected < 0 ? constructed : expected);
    // Guards the table itself: a row whose expected value is already there before reading would
    // pass without the reader doing anything.
    QVERIFY(expected < 0 || expected != constructed);
}

void MorvikMissionFilesTest::mappingStraightStores()
{
    MorvikMappingAreaMission mission(QStringLiteral("Straight"), _controller());
    // As in waypointStraightStores(), the status is set before the spies exist, and the spied
    // names must be real signals for a count of 0 to mean anything.
    mission.setMissionStatus(MorvikMission::Saved);
    QSignalSpy status(&mission, &MorvikMission::missionStatusChanged);
    QList<QSharedPointer<QSignalSpy>> spies;
    for (const char* signal : { SIGNAL(frontOverlapChanged()), SIGNAL(sideOverlapChanged()), SIGNAL(turnAroundDistanceChanged()),
                                SIGNAL(routeAngleChanged()), SIGNAL(polygonMarginChanged()) }) {
        spies.append(QSharedPointer<QSignalSpy>::create(&mission, signal));
    }
    const QJsonObject advanced{ { "frontOverlap", 71 }, { "sideOverlap", 61 }, { "turnAroundDistance", 9 },
                                { "routeAngle", 33 }, { "polygonMargin", 4 } };
    // Only the settings given are read; the record has neither vertices nor a takeoff point, and
    // readRecord() still returns true.
    QVERIFY(mission.readRecord(QJsonObject{ { "advancedSetting", advanced } }));
    QCOMPARE(mission.frontOverlap(), 71.0);
    QCOMPARE(mission.sideOverlap(), 61.0);
    QCOMPARE(mission.turnAroundDistance(), 9.0);
    QCOMPARE(mission.routeAngle(), 33.0);
    QCOMPARE(mission.polygonMargin(), 4.0);
    for (const auto& spy : qAsConst(spies)) {
        QCOMPARE(spy->count(), 0);
    }
    // The values are stored without marking the mission as edited, so a mission that was just
    // loaded stays "Saved".
    QCOMPARE(status.count(), 0);
    QCOMPARE(mission.missionStatus(), int(MorvikMission::Saved));

    // Following: both true gives terrain following, radar alone radar following.
    MorvikMappingAreaMission both(QStringLiteral("Both"), _controller());
    // Terrain following wins whatever the order in the file, and the two are never on together
    // after reading.
    QVERIFY(both.readRecord(QJsonObject{ { "advancedSetting", QJsonObject{ { "isFollowRadar", true }, { "isFollowTerrain", true } } } }));
    QVERIFY(both.followTerrain());
    QVERIFY(!both.followRadar());
    MorvikMappingAreaMission radar(QStringLiteral("Radar"), _controller());
    QVERIFY(radar.readRecord(QJsonObject{ { "advancedSetting", QJsonObject{ { "isFollowRadar", true }, { "isFollowTerrain", false } } } }));
    QVERIFY(!radar.followTerrain());
    QVERIFY(radar.followRadar());
}

void MorvikMissionFilesTest::mappingCamera()
{
    const auto* row = _controller()->cameras()->value<CameraMetaData*>(3);
    // Builds the stored form of row 3 with two things to vary, the name and a factor on the sensor
    // width. All other values are those of the row, so a mismatch can only come from these two.
    auto cameraObject = [row](double scale, const QString& name) {
        return QJsonObject{ { "index", 3 },
                            { "name", name },
                            { "sensorWidth", row->sensorWidth() * scale },
                            { "sensorHeight", row->sensorHeight() },
                            { "imageWidth", row->imageWidth() },
                            { "imageHeight", row->imageHeight() },
                            { "focalLength", row->focalLength() },
                            { "minTriggerInterval", row->minTriggerInterval() } };
    };

    // Off by less than one part in 10^12: row 3 is selected; the controller
    // follows without announcing it, the mission announces it.
    {
        MorvikMappingAreaMission mission(QStringLiteral("Near"), _controller());
        QSignalSpy controllerIndex(_controller(), &MorvikMissionController::currentCameraIndexChanged);
        QSignalSpy missionIndex(&mission, &MorvikMappingAreaMission::currentCameraIndexChanged);
        QVERIFY(mission.readRecord(QJsonObject{ { "camaera", cameraObject(1 + 4e-13, row->canonicalName()) } }));
        QCOMPARE(mission.currentCameraIndex(), 3);
        QCOMPARE(_controller()->currentCameraIndex(), 3);
        // The controller's signal stays silent while the mission's comes twice. The numbers
        // describe the present behaviour, and a change in how the row is set will show here first.
        QCOMPARE(controllerIndex.count(), 0);
        QCOMPARE(missionIndex.count(), 2);
        QCOMPARE(_controller()->cameras()->count(), _builtInCameras);
    }
    // Off by more: a new camera is added and selected in the controller; the
    // mission keeps its row.
    {
        // The block before left row 3 selected. Back at row 0, the index found after loading can
        // only come from the added camera.
        _controller()->setCurrentCameraIndex(0);
        MorvikMappingAreaMission mission(QStringLiteral("Far"), _controller());
        QVERIFY(mission.readRecord(QJsonObject{ { "camaera", cameraObject(1 + 1e-9, row->canonicalName()) } }));
        QCOMPARE(_controller()->cameras()->count(), _builtInCameras + 1);
        // Added cameras go to the end of the list, so the first one sits at the index equal to the
        // number of built-in rows.
        QCOMPARE(_controller()->currentCameraIndex(), _builtInCameras);
        QCOMPARE(mission.currentCameraIndex(), 0);
    }
    // Another name: added as well, under that name.
    {
        MorvikMappingAreaMission mission(QStringLiteral("Renamed"), _controller());
        QVERIFY(mission.readRecord(QJsonObject{ { "camaera", cameraObject(1, QStringLiteral("Field camera")) } }));
        // The camera list carries over from block to block, so this counts the camera of the block
        // before as well. The blocks depend on their order.
        QCOMPARE(_controller()->cameras()->count(), _builtInCameras + 2);
        QCOMPARE(_controller()->cameras()->value<CameraMetaData*>(_builtInCameras + 1)->canonicalName(), QStringLiteral("Field camera"));
    }
    // Without "index" the camera is ignored whole.
    {
        MorvikMappingAreaMission mission(QStringLiteral("No index"), _controller());
        QJsonObject camera = cameraObject(1, QStringLiteral("Unknown"));
        // "index" decides whether the reader looks at the camera at all. The name would otherwise
        // match no row and add a third camera.
        camera.remove("index");
        QVERIFY(mission.readRecord(QJsonObject{ { "camaera", camera } }));
        QCOMPARE(_controller()->cameras()->count(), _builtInCameras + 2);
        QCOMPARE(mission.currentCameraIndex(), 0);
    }
}

// The frame keys say what every altitude of a route means. A route read back
// from a vehicle keeps its frames: "useItemFrame" and "returnAltFrame" in its
// settings, a "frame" on each waypoint not above home. A key missing from
// that pair, a value of another type or a frame the station does not write
// refuses the file, naming the key; files without any of the keys (routes
// made in the window, older files) load as before.
void MorvikMissionFilesTest::waypointFrameKeys_data()
{
    QTest::addColumn<QString>("place");     // "general" or "waypoint N"
    QTest::addColumn<QString>("key");       // empty: the file as the station writes it
    QTest::addColumn<QString>("value");     // JSON text; "missing" removes the key
    QTest::addColumn<QString>("reason");    // "" when the file loads

    // The common end of the messages about a frame. The text before it names the key and the value
    // as found, so strings appear with their quotes.
    const QString frames = QStringLiteral(" is not one of the frames 0, 3, 10");
    QTest::newRow("read-back route loads") << "general" << "" << "" << "";
    QTest::newRow("no frame keys at all (older file)") << "all" << "" << "missing" << "";
    // The two settings belong together: as soon as one is there the other must be too, and the
    // message names the one that was found.
    QTest::newRow("useItemFrame missing") << "general" << "useItemFrame" << "missing"
                                          << "Mission setting: useItemFrame is missing (the file holds returnAltFrame)";
    QTest::newRow("useItemFrame a string") << "general" << "useItemFrame" << "\"true\""
                                           << "Mission setting: useItemFrame \"true\" is not true or false";
    QTest::newRow("useItemFrame a number") << "general" << "useItemFrame" << "1"
                                           << "Mission setting: useItemFrame 1 is not true or false";
    QTest::newRow("useItemFrame null") << "general" << "useItemFrame" << "null"
                                       << "Mission setting: useItemFrame null is not true or false";
    QTest::newRow("returnAltFrame missing") << "general" << "returnAltFrame" << "missing"
                                            << "Mission setting: returnAltFrame is missing (the file holds useItemFrame)";
    QTest::newRow("returnAltFrame 6") << "general" << "returnAltFrame" << "6" << "Mission setting: returnAltFrame 6" + frames;
    QTest::newRow("returnAltFrame a string") << "general" << "returnAltFrame" << "\"0\""
                                             << "Mission setting: returnAltFrame \"0\"" + frames;
    QTest::newRow("returnAltFrame 10.5") << "general" << "returnAltFrame" << "10.5"
                                         << "Mission setting: returnAltFrame 10.5" + frames;
    QTest::newRow("frame a string") << "waypoint 1" << "frame" << "\"10\"" << "Waypoint 2: frame \"10\"" + frames;
    QTest::newRow("frame a fraction") << "waypoint 1" << "frame" << "10.5" << "Waypoint 2: frame 10.5" + frames;
    // The message prints the number in full and not cut to an int, where 1e12 would not fit.
    QTest::newRow("frame huge") << "waypoint 2" << "frame" << "1e12" << "Waypoint 3: frame 1000000000000" + frames;
    QTest::newRow("frame negative") << "waypoint 0" << "frame" << "-3" << "Waypoint 1: frame -3" + frames;
    QTest::newRow("frame 6") << "waypoint 0" << "frame" << "6" << "Waypoint 1: frame 6" + frames;
    QTest::newRow("frame 11") << "waypoint 1" << "frame" << "11" << "Waypoint 2: frame 11" + frames;
    QTest::newRow("frame null") << "waypoint 1" << "frame" << "null" << "Waypoint 2: frame null" + frames;
    QTest::newRow("frame 3 loads") << "waypoint 1" << "frame" << "3" << "";
    QTest::newRow("returnAltFrame 10 loads") << "general" << "returnAltFrame" << "10" << "";
    // The exception to the pair rule: useItemFrame may stand alone when it is false, because the
    // return altitude then does not depend on a stored frame. The waypoints keep their own "frame"
    // keys in this row.
    QTest::newRow("useItemFrame false alone loads") << "pair" << "useItemFrame" << "false" << "";
}

void MorvikMissionFilesTest::waypointFrameKeys()
{
    QFETCH(QString, place);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, reason);

    // The golden route as a read-back route keeps it: above sea level and
    // above terrain on two waypoints, the return above sea level.
    QJsonObject root = readJson(goldenPath("waypoint.mission"));
    QJsonObject record = root.value("WaypointType").toObject();
    QJsonObject general = record.value("generalSetting").toObject();
    QJsonArray waypoints = record.value("waypointItems").toArray();
    general.insert("useItemFrame", true);
    general.insert("returnAltFrame", 0);
    QJsonObject first = waypoints.at(0).toObject();
    first.insert("frame", 0);
    waypoints.replace(0, first);
    QJsonObject second = waypoints.at(1).toObject();
    second.insert("frame", 10);
    waypoints.replace(1, second);

    const bool remove = value == QStringLiteral("missing");
    // The text is wrapped in brackets because QJsonDocument reads only arrays and objects at the
    // top level. "10.5" becomes [10.5] and element 0 is the number; "\"10\"" gives a string and
    // "null" a null in the same way.
    const QJsonValue json = remove ? QJsonValue() : QJsonDocument::fromJson(("[" + value + "]").toUtf8()).array().at(0);
    if (place == "all") {
        general.remove("useItemFrame");
        general.remove("returnAltFrame");
        for (int i = 0; i < waypoints.count(); i++) {
            QJsonObject waypoint = waypoints.at(i).toObject();
            waypoint.remove("frame");
            waypoints.replace(i, waypoint);
        }
    } else if (place == "pair") {
        general.remove("returnAltFrame");
        // Puts in the row's value after the partner key is gone, which leaves useItemFrame as the
        // only one of the two.
        general.insert(key, json);
    } else if (place == "general" && !key.isEmpty()) {
        // The key is taken out first in either case, and put back with the row's value unless the
        // row asks for it to be missing. An empty key reaches none of the branches, so the file
        // stays as prepared above.
        general.remove(key);
        if (!remove) {
            general.insert(key, json);
        }
    } else if (place.startsWith("waypoint")) {
        const int index = place.section(' ', 1).toInt();
        QJsonObject waypoint = waypoints.at(index).toObject();
        waypoint.remove(key);
        if (!remove) {
            waypoint.insert(key, json);
        }
        waypoints.replace(index, waypoint);
    }
    record.insert("generalSetting", general);
    record.insert("waypointItems", waypoints);
    root.insert("WaypointType", record);
    const QString path = _path(QStringLiteral("frames.mission"));
    // The golden route is only read; the edited copy goes to the test's own folder under a new
    // name.
    QVERIFY(writeBytes(path, QJsonDocument(root).toJson()));

    auto* mission = qobject_cast<MorvikWaypointMission*>(_load(path));
    if (!reason.isEmpty()) {
        QVERIFY(!mission);
        QCOMPARE(_controller()->missions()->count(), 0);
        QCOMPARE(_texts(MorvikMessages::Dialog), QStringList{ QStringLiteral("Error loading mission file (%1). %2").arg(path, reason) });
        return;
    }
    QVERIFY2(mission, qPrintable(_texts(MorvikMessages::Dialog).join(" | ")));
    QVERIFY(_messages.isEmpty());
    // What loads flies as the file says.
    const bool kept = place != "all" && place != "pair";
    // False for the file without frame keys and for the one that says false. In all other rows
    // that load, the prepared true must come through.
    QCOMPARE(mission->useItemFrame(), kept);
    // Traced by row: without a stored frame the return altitude is above home, 3. The row that
    // sets the key to 10 expects 10, and the remaining ones the 0 inserted at the top.
    QCOMPARE(mission->returnAltFrame(), !kept ? 3 : key == "returnAltFrame" ? int(json.toDouble()) : 0);
    QCOMPARE(mission->waypointAt(0)->frame(), place == "all" ? 3 : 0);
    QCOMPARE(mission->waypointAt(1)->frame(), place == "all" ? 3 : key == "frame" ? int(json.toDouble()) : 10);
    // The third waypoint was never given a "frame", and a waypoint without one is above home, so 3
    // comes out in each row that loads.
    QCOMPARE(mission->waypointAt(2)->frame(), 3);
}

// A write that fails (here: no file may grow beyond 1 KiB, as a disk with
// no room left) keeps the earlier file byte for byte, leaves nothing beside
// it and says so, naming the file.
void MorvikMissionFilesTest::fullDiskKeepsFiles_data()
{
    QTest::addColumn<QString>("save");
    QTest::newRow("mission's own file") << "own";
    QTest::newRow("save as mission") << "export";
    QTest::newRow("save as KML") << "kml";
}

void MorvikMissionFilesTest::fullDiskKeepsFiles()
{
    QFETCH(QString, save);

    auto* mission = new MorvikWaypointMission(QStringLiteral("Route"), _controller());
    fillWaypointMission(*mission);
    _controller()->missions()->insert(0, mission);
    // Each way of saving gets the suffix it would append, so the path given and the file written
    // are the same and the listing below can expect one name.
    const QString name = save == "kml" ? QStringLiteral("Route.kml") : QStringLiteral("Route.mission");
    const QString path = _path(name);
    QByteArray earlier = MorvikMissionFile::document(mission);
    // Makes the file differ from what a save would write now. If both were the same, a save that
    // did replace the file could not be told from one that kept it.
    earlier.replace("Zurich", "Earlier");
    QVERIFY(writeBytes(path, earlier));
    // For the two exports the mission has no file of its own, so the exported path is the only
    // file that can be touched.
    mission->bindMissionFile(save == "own" ? path : QString());

    {
        VntFileSizeLimit limit(1024);
        // Where the limit cannot be set up, the test ends here as failed. Without it the writes
        // would succeed and the checks below would blame the wrong code.
        QVERIFY(limit.active());
        if (save == "own") {
            QVERIFY(!MorvikMissionController::writeMissionFile(mission));
        } else if (save == "export") {
            _controller()->saveToMissionFile(path, 0);
        } else {
            _controller()->saveToKmlFile(path, 0);
        }
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), earlier);
    // Hidden files are listed too, since a helper file written beside the target may have a name
    // beginning with a dot.
    QCOMPARE(QDir(_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{ name });
    const QString prefix = save == "kml" ? QStringLiteral("KML save error %1 : ") : QStringLiteral("Plan save error %1 : ");
    // EFBIG is the system's error for a file that grows beyond the allowed size. Its text depends
    // on the platform and locale, so it is taken from strerror() and not written out.
    QCOMPARE(_texts(MorvikMessages::Dialog),
             QStringList{ prefix.arg(path) + QString::fromLocal8Bit(strerror(EFBIG)) + ". The earlier file is kept unchanged." });

    // Once the file may grow again, the same save writes it whole.
    _messages.clear();
    if (save == "own") {
        QVERIFY(MorvikMissionController::writeMissionFile(mission));
        // The address was "Earlier ..." in the file kept above, so finding Zurich shows that this
        // save replaced it.
        QCOMPARE(readJson(path).value("WaypointType").toObject().value("address").toString(), QStringLiteral("Zurich Main street"));
    } else if (save == "export") {
        _controller()->saveToMissionFile(path, 0);
        QCOMPARE(readJson(path).value("WaypointType").toObject().value("address").toString(), QStringLiteral("Zurich Main street"));
    } else {
        _controller()->saveToKmlFile(path, 0);
        QDomDocument kml;
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The earlier content was JSON, which is not XML. That it parses now shows that the KML
        // save replaced the file.
        QVERIFY(kml.setContent(&written));
    }
    QVERIFY(_messages.isEmpty());
}

// A route read back from the vehicle is in its file whole at once: the
// earlier download's file is never left empty in its place (a station
// ended before the next save would find no route there), and nothing else
// is left in the missions folder.
void MorvikMissionFilesTest::readBackWritesWholeFile()
{
    const QString folder = MorvikMission::missionsFolder();
    QVERIFY(!folder.isEmpty());
    const QString path = QDir(folder).filePath(QStringLiteral("Vehicle mission.mission"));
    // The second, longer route goes to the same file name, so it tests the replacement of an
    // earlier download and not just the first write.
    for (int waypoints : { 3, 5 }) {
        QList<MissionItem*> items{ new MissionItem(0, 22, 3, 40, 0, 0, 0, 47.0, 8.0, 40, true, false, this) };
        for (int i = 1; i <= waypoints; i++) {
            // The altitude 500 + i is different for each waypoint, so the last one in the file
            // tells whether all of them arrived in order: 503 in the first pass and 505 in the
            // second.
            items << new MissionItem(i, 16, 0, 0, 0, 0, 0, 47.0 + i * 0.001, 8.0, 500 + i, true, false, this);
        }
        items << new MissionItem(waypoints + 1, 20, 2, 0, 0, 0, 0, 0, 0, 0, true, false, this);
        // The file must be complete when this call returns. The test does not run an event loop or
        // save before it looks.
        _controller()->createMissionFromVehicle(items);

        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{ QStringLiteral("Vehicle mission.mission") });
        QVERIFY(QFileInfo(path).size() > 0);
        const QJsonObject record = readJson(path).value("WaypointType").toObject();
        const QJsonArray written = record.value("waypointItems").toArray();
        // The first and the last item of the list do not become waypoints in the file; only those
        // between them are counted.
        QCOMPARE(written.count(), waypoints);
        QCOMPARE(written.last().toObject().value("alt").toDouble(), 500.0 + waypoints);
        // The read-back waypoints keep the frame they had on the vehicle, and useItemFrame is set
        // with it, the pair that waypointFrameKeys() tests from the reader's side.
        QCOMPARE(written.last().toObject().value("frame").toInt(), 0);
        QCOMPARE(record.value("generalSetting").toObject().value("useItemFrame").toBool(), true);
        QVERIFY(!record.value("date").toString().isEmpty());
    }
}

// Editing and leaving a mission without a change writes nothing: the file
// keeps its bytes and its time, also when another station saved the mission
// meanwhile (its save stands). A change is written on save.
void MorvikMissionFilesTest::unchangedMissionNotRewritten_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("extraWaypoints");
    QTest::newRow("waypoints") << int(MorvikMission::WayPointType) << 0;
    // Read in slices, compared with its file's own document.
    QTest::newRow("long route") << int(MorvikMission::WayPointType) << 700;
    QTest::newRow("mapping area") << int(MorvikMission::MappingPolygonType) << 0;
    QTest::newRow("fence") << int(MorvikMission::FenceType) << 0;
    QTest::newRow("flight exam") << int(MorvikMission::TeachType) << 0;
}

void MorvikMissionFilesTest::unchangedMissionNotRewritten()
{
    QFETCH(int, type);
    QFETCH(int, extraWaypoints);

    // The file as a save of the station wrote it.
    std::unique_ptr<MorvikMission> source;
    // Each type is built on its own, but all go through the same steps below, so a new mission
    // type needs a branch here and one where the change is made.
    if (type == MorvikMission::WayPointType) {
        auto* waypoints = new MorvikWaypointMission(QStringLiteral("Kept"));
        fillWaypointMission(*waypoints);
        for (int i = 0; i < extraWaypoints; i++) {
            // The extra points wander over 7 longitudes while the latitude rises with each one, so
            // no two of them coincide. 700 of them and the three already there make 703.
            waypoints->appendWaypoint(QGeoCoordinate(47.004 + i * 0.0001, 8.0 + (i % 7) * 0.0001));
        }
        source.reset(waypoints);
    } else if (type == MorvikMission::MappingPolygonType) {
        auto* mapping = new MorvikMappingAreaMission(QStringLiteral("Kept"), _controller());
        fillMappingMission(*mapping);
        source.reset(mapping);
    } else if (type == MorvikMission::FenceType) {
        auto* fence = new MorvikGeoFenceMission(QStringLiteral("Kept"), _controller());
        fence->createDefaultCircleFence(kTakeoff, 80);
        source.reset(fence);
    } else {
        auto* exam = new MorvikTeachMission(QStringLiteral("Kept"), _controller());
        exam->setCoord1(kTakeoff.atDistanceAndAzimuth(6, 90));
        exam->setCoord2(kTakeoff.atDistanceAndAzimuth(6, -90));
        source.reset(exam);
    }
    // A fixed date in the past for all types, set after the mission is filled. A save that renewed
    // the date would change the bytes and be noticed.
    source->restoreDate(QStringLiteral("2026-03-04 05:06"));
    const QString path = QDir(MorvikMission::missionsFolder()).filePath(QStringLiteral("Kept.mission"));
    QVERIFY(writeBytes(path, MorvikMissionFile::document(source.get())));
    _controller()->loadFromMissionFile(path);
    // The long route may be finished only after the call has returned, so every row waits for the
    // list instead of using _load().
    QTRY_COMPARE_WITH_TIMEOUT(_controller()->missions()->count(), 1, 30000);
    auto* mission = qobject_cast<MorvikMission*>(_controller()->missions()->get(0));
    QVERIFY(mission);
    QCoreApplication::processEvents();  // what the load started (path rebuilds)

    // So far back that any write moves the file's time visibly, whatever the resolution of the
    // file system's clock.
    const QDateTime old = QDateTime::currentDateTime().addDays(-400);
    auto stamp = [&path, &old]() {
        // The time can only be set on an open file. ReadWrite opens it without emptying it.
        QFile file(path);
        return file.open(QIODevice::ReadWrite) && file.setFileTime(old, QFileDevice::FileModificationTime);
    };
    auto bytes = [&path]() {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    // Edit and save without a change: neither the bytes nor the time change.
    QVERIFY(stamp());
    const QByteArray written = bytes();
    _controller()->setCurrentMissionIndex(0);
    _controller()->beginMissionEdit();
    // Checked between begin and save because entering the editor must not write either.
    QCOMPARE(bytes(), written);
    QCOMPARE(QFileInfo(path).lastModified(), old);
    _controller()->saveMissionEdit();
    QCOMPARE(_controller()->missionStatus(), int(MorvikMissionController::Saved));
    QCOMPARE(bytes(), written);
    QCOMPARE(QFileInfo(path).lastModified(), old);

    // Another station saves its own edit of the mission; "Edit" here on
    // the unchanged copy leaves that save alone.
    QByteArray other = written;
    other.replace("\"Kept\"", "\"Kept by the other station\"");
    // Makes sure that the name was found and replaced. With an unchanged text the step below would
    // prove nothing.
    QVERIFY(other != written);
    QVERIFY(writeBytes(path, other));
    _controller()->beginMissionEdit();
    _controller()->saveMissionEdit();
    // The copy in memory still has the name "Kept". If the unchanged mission were written, the
    // other station's name would be gone from the file.
    QCOMPARE(bytes(), other);

    // A change is written on save.
    _controller()->beginMissionEdit();
    // One real change for each type, through the setters an editor would use. The types are tried
    // in turn because the loaded object's class decides, not the row's number.
    if (auto* waypoints = qobject_cast<MorvikWaypointMission*>(mission)) {
        waypoints->setFlightSpeed(waypoints->flightSpeed() + 1);
    } else if (auto* mapping = qobject_cast<MorvikMappingAreaMission*>(mission)) {
        mapping->setRouteAngle(mapping->routeAngle() + 30);
    } else if (auto* fence = qobject_cast<MorvikGeoFenceMission*>(mission)) {
        fence->createDefaultCircleFence(kTakeoff.atDistanceAndAzimuth(500, 0), 40);
    } else if (auto* exam = qobject_cast<MorvikTeachMission*>(mission)) {
        exam->setCoord1(kTakeoff.atDistanceAndAzimuth(9, 90));
    }
    _controller()->saveMissionEdit();
    QVERIFY(bytes() != other);
    // Once there is a change, this station's copy is written as a whole. The other station's save
    // is replaced, name included, and not merged.
    QVERIFY(!bytes().contains("Kept by the other station"));
    QCOMPARE(readJson(path).value("missionType").toString(), MorvikMissionFile::typeString(type));
    QVERIFY(_texts(MorvikMessages::Dialog).isEmpty());
}

// A save that fails leaves the edit open, its changes in place and the
// mission marked as not saved, with the message; the next save that
// succeeds writes them and ends the edit.
void MorvikMissionFilesTest::failedEditSaveKeepsEditing_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("waypoints") << int(MorvikMission::WayPointType);
    // A fence's edits do not mark it: it is written at every save.
    QTest::newRow("fence") << int(MorvikMission::FenceType);
}

void MorvikMissionFilesTest::failedEditSaveKeepsEditing()
{
    QFETCH(int, type);

    std::unique_ptr<MorvikMission> source;
    if (type == MorvikMission::WayPointType) {
        auto* waypoints = new MorvikWaypointMission(QStringLiteral("Full"));
        fillWaypointMission(*waypoints);
        source.reset(waypoints);
    } else {
        auto* fence = new MorvikGeoFenceMission(QStringLiteral("Full"), _controller());
        fence->createDefaultCircleFence(kTakeoff, 80);
        source.reset(fence);
    }
    const QString path = QDir(MorvikMission::missionsFolder()).filePath(QStringLiteral("Full.mission"));
    const QByteArray earlier = MorvikMissionFile::document(source.get());
    QVERIFY(writeBytes(path, earlier));
    MorvikMission* mission = _load(path);
    QVERIFY(mission);
    _controller()->setCurrentMissionIndex(0);
    _controller()->beginMissionEdit();
    auto* waypoints = qobject_cast<MorvikWaypointMission*>(mission);
    auto* fence = qobject_cast<MorvikGeoFenceMission*>(mission);
    if (waypoints) {
        // The file holds 9, so 14 is a change that must stay in memory after the failed save and
        // reach the file with the second one.
        waypoints->setFlightSpeed(14);
    } else {
        fence->createDefaultCircleFence(kTakeoff.atDistanceAndAzimuth(500, 0), 40);
    }
    // Counted after the new fence was added. The failed save has to leave this number as it is,
    // not go back to the list in the file.
    const int fences = fence ? fence->fences()->count() : 0;
    // A date that no save would set. If it is still there after the failed save, the mission was
    // not given a new saving time for a file that was never written.
    mission->restoreDate(QStringLiteral("2001-02-03 04:05"));

    // Every status the controller takes on the way: never "Saved", which
    // would close the editor.
    QList<int> statuses;
    // Records each step and not just the end, since a short "Saved" in between would already have
    // its effect. The lambda refers to a local list, so the connection is cut again right after
    // the save.
    QMetaObject::Connection seen = connect(_controller(), &MorvikMissionController::missionStatusChanged, this,
                                           [this, &statuses]() { statuses << _controller()->missionStatus(); });
    {
        // 64 bytes is less than even the small fence document needs, so both rows fail while
        // writing.
        VntFileSizeLimit limit(64);
        QVERIFY(limit.active());
        _controller()->saveMissionEdit();
    }
    disconnect(seen);
    QCOMPARE(_controller()->missionStatus(), int(MorvikMissionController::EdittingNotSaved));
    QVERIFY(!statuses.contains(int(MorvikMissionController::Saved)));
    // The controller and the mission each have a status of their own with its own constants. Both
    // must say that the edit is open and not saved.
    QCOMPARE(mission->missionStatus(), int(MorvikMission::EdittingNotSaved));
    QCOMPARE(mission->dateUpdate(), QStringLiteral("2001-02-03 04:05"));   // not saved then
    // The mission stays selected, so the operator can go on editing or try again.
    QCOMPARE(_controller()->currentMission(), mission);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), earlier);
    // Closed because the same QFile is opened again below to read the new content from the start.
    file.close();
    QCOMPARE(_texts(MorvikMessages::Dialog).count(), 1);
    QVERIFY2(_texts(MorvikMessages::Dialog).first().startsWith(QStringLiteral("Plan save error %1 : %2")
                                                                   .arg(path, QString::fromLocal8Bit(strerror(EFBIG)))),
             qPrintable(_texts(MorvikMessages::Dialog).first()));
    if (waypoints) {
        QCOMPARE(waypoints->flightSpeed(), 14.0);
    } else {
        QCOMPARE(fence->fences()->count(), fences);
    }

    _messages.clear();
    // Nothing was changed since the failed attempt. The save writes all the same because the
    // mission was left marked as not saved.
    _controller()->saveMissionEdit();
    QCOMPARE(_controller()->missionStatus(), int(MorvikMissionController::Saved));
    QCOMPARE(mission->missionStatus(), int(MorvikMission::Saved));
    QVERIFY(_texts(MorvikMessages::Dialog).isEmpty());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Compares with the document made from the mission now, so the file and the mission in memory
    // agree byte for byte, including the date that the save has set.
    QCOMPARE(file.readAll(), MorvikMissionFile::document(mission));
    if (waypoints) {
        QCOMPARE(readJson(path).value("WaypointType").toObject().value("generalSetting").toObject().value("flightSpeed").toDouble(),
                 14.0);
    }
}

VNT_TEST_APP_MAIN(MorvikMissionFilesTest)

#include "MorvikMissionFilesTest.moc"
