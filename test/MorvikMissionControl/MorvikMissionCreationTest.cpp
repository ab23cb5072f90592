// New missions of the mission controller: names, list position and edit
// state per creator, the takeoff altitude rule, the default square and its
// path spacing with and without a saved mapping configuration, the hint to
// add waypoints, and the import of a KML or shape-file polygon with its one
// error message.

#include "AppSettings.h"
#include "Fact.h"
#include "GeoFenceMission.h"
#include "MorvikGeoFenceMission.h"
#include "MorvikMappingAreaMission.h"
#include "MorvikMessages.h"
#include "MorvikMission.h"
#include "MorvikMissionController.h"
#include "MorvikWaypointMission.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "VntApplication.h"
#include "MorvikTeachMission.h"
#include "VntTestApp.h"
#include "VntToolbox.h"
#include "WaypointItem.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <shapefil.h>

#include <cmath>

namespace {

// Built without an altitude, so a mission made from this point has only a position to go by.
// Positions in the tests are measured from here by distance and bearing.
const QGeoCoordinate kCreationCenter(47.3, 8.5);

// Compared as a whole string, so a change to the controller's wording has to be made here too.
const char* const kWaypointHint = "Click leftTop add-waypoint button, then click on map to add waypoints";
const char* const kImportError  = "Error: file format incorrect!";

// The azimuth of to seen from from, in [0, 360).
double bearing(const QGeoCoordinate& from, const QGeoCoordinate& to)
{
    // A negative azimuth gains one full turn, so -90 becomes 270. The bearings compared in the
    // tests (45, 90, 135, 225, 270, 315) stay clear of the seam at 0/360, which is why a plain
    // difference is enough there.
    const double azimuth = from.azimuthTo(to);
    return azimuth < 0 ? azimuth + 360 : azimuth;
}

bool writeText(const QString& path, const QByteArray& text)
{
    // The folder has to exist, since QFile creates none. Success means that the file opened and
    // took the full byte count; leaving the function closes the file and flushes it.
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// A KML document with one placemark per body.
QByteArray kmlDocument(const QByteArray& placemarks)
{
    // The placemarks are inserted as they are, without escaping, so they have to be well-formed
    // XML already.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>" + placemarks + "</Document></kml>\n";
}

QByteArray kmlPolygon(const QByteArray& coordinates)
{
    // KML orders each tuple as longitude, latitude, altitude, the reverse of QGeoCoordinate's
    // latitude-first constructor. The caller has to close the ring by repeating its first tuple.
    return "<Placemark><name>area</name><Polygon><outerBoundaryIs><LinearRing><coordinates>" + coordinates
           + "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>";
}

// A clockwise ring of four vertices (the first repeated at the end).
const QByteArray kFourVertexRing = "8.50,47.31,0 8.51,47.31,0 8.51,47.30,0 8.50,47.30,0 8.50,47.31,0";

// Declares the coordinates of the shape file as WGS 84 longitude and latitude in degrees.
const char* const kGeographicPrj =
    "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],"
    "PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";

// A single-part polygon shape file in geographic coordinates; the .shp path.
QString writeShapeFile(const QString& folder, const QVector<double>& xs, const QVector<double>& ys)
{
    // The .prj written below shares the base name "area", because the parts of a shape file are
    // matched by name.
    const QString shpPath = QDir(folder).filePath(QStringLiteral("area.shp"));
    SHPHandle handle = SHPCreate(shpPath.toUtf8().constData(), SHPT_POLYGON);
    if (!handle) {
        return QString();
    }
    // Local copies give mutable arrays while the parameters stay const. Both lists must have the
    // same length: the vertex count passed on is that of x alone.
    QVector<double> x = xs;
    QVector<double> y = ys;
    SHPObject* object = SHPCreateSimpleObject(SHPT_POLYGON, x.count(), x.data(), y.data(), nullptr);
    // Index -1 appends a new shape. The object stays the caller's and is destroyed here, and
    // SHPClose has to run before the file is read, because it completes the headers.
    SHPWriteObject(handle, -1, object);
    SHPDestroyObject(object);
    SHPClose(handle);
    if (!writeText(QDir(folder).filePath(QStringLiteral("area.prj")), QByteArray(kGeographicPrj) + '\n')) {
        return QString();
    }
    return shpPath;
}

// The values travel through the test table as int and are cast back for _run(), so a new creator
// needs a case there and a row in creators_data().
enum Creator { WaypointsFromPoints, MappingFromPoints, DefaultFence, DefaultWaypoint, DefaultMapping, DefaultExam };

} // namespace

// The controller belongs to the application and outlives each test, so the cases are kept apart by
// init() and cleanup(): a fresh save folder, no saved configurations, an empty mission list and no
// selection. A test that changes further shared state has to restore it in cleanup() as well.
class MorvikMissionCreationTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void creators_data();
    void creators();
    void waypointTakeoffAltitude_data();
    void waypointTakeoffAltitude();
    void emptyPointListMakesNothing();
    void defaultWaypointMission();
    void defaultSquare_data();
    void defaultSquare();
    void mappingFromPointsSpacing_data();
    void mappingFromPointsSpacing();
    void defaultFenceCircle();
    void defaultExamCentres();
    void nameRepeatsAfterDeletion();
    void importPolygon_data();
    void importPolygon();
    void importShapeFile();

private:
    MorvikMissionController* _controller() const { return vntApp()->toolbox()->morvikMissionController(); }
    AppSettings* _appSettings() const { return vntApp()->toolbox()->settingsManager()->appSettings(); }
    QString _folder() const { return QDir(_saveDir->path()).filePath(QStringLiteral("Missions")); }
    // New missions go in at the front of the list, so index 0 is the one just created. Tests for a
    // particular mission class cast the result again and verify that it is not null.
    MorvikMission* _head() const { return qobject_cast<MorvikMission*>(_controller()->missions()->get(0)); }
    void _run(Creator creator);
    // Stores a mapping configuration as a saved mission would.
    void _storeMappingConfiguration();
    QStringList _texts(MorvikMessages::Kind kind) const;

    // The save folder and the folder for import sources are separate, so that counting the files
    // under Missions counts what the controller wrote and not the test's input. Resetting a
    // pointer deletes its folder with the contents.
    QScopedPointer<QTemporaryDir> _saveDir;
    QScopedPointer<QTemporaryDir> _files;
    // Kept in step with _msecs: entry i of one belongs to entry i of the other, so both have to be
    // appended to and cleared together.
    QList<QPair<MorvikMessages::Kind, QString>> _messages;
    QList<int> _msecs;
};

void MorvikMissionCreationTest::initTestCase()
{
    VntTestApp::captureConsole();
}

void MorvikMissionCreationTest::init()
{
    _saveDir.reset(new QTemporaryDir);
    _files.reset(new QTemporaryDir);
    QVERIFY(QDir().mkpath(_folder()));
    // Points the application at the temporary folder before any mission is made. The comparison
    // after it stops the test if mission files would go somewhere else.
    _appSettings()->savePath()->setRawValue(_saveDir->path());
    QCOMPARE(MorvikMission::missionsFolder(), _folder());
    // Settings outlast a test, and a stored group changes the results: with a saved mapping
    // configuration the spacing passed to createMappingMission() is not used, and with a saved
    // waypoint configuration the takeoff altitude can differ.
    QSettings().remove(QLatin1String(MorvikMappingAreaMission::kConfigurationGroup));
    QSettings().remove(QLatin1String(MorvikWaypointMission::kConfigurationGroup));
    _messages.clear();
    _msecs.clear();
    // The observer captures this, so it must be removed before the test object goes away;
    // cleanup() does that after each test.
    MorvikMessages::setObserver([this](MorvikMessages::Kind kind, int msecs, const QString& text) {
        _messages.append({ kind, text });
        _msecs.append(msecs);
    });
}

void MorvikMissionCreationTest::cleanup()
{
    // Goes first, so that nothing reported during the teardown is recorded.
    MorvikMessages::setObserver({});
    QmlObjectListModel* missions = _controller()->missions();
    // Taking a mission out of the list does not delete it, so the loop does so itself. A deleted
    // QObject also detaches from its parent, the controller, which therefore won't delete it
    // again.
    while (missions->count() > 0) {
        delete missions->removeAt(0);
    }
    // With the list empty no index is valid. The status goes back to Saved because creating a
    // mission leaves the controller in an edit state that the next test would inherit.
    _controller()->setCurrentMissionIndex(-1);
    _controller()->setMissionStatus(MorvikMissionController::Saved);
    QSettings().remove(QLatin1String(MorvikMappingAreaMission::kConfigurationGroup));
    QSettings().remove(QLatin1String(MorvikWaypointMission::kConfigurationGroup));
    // The setting is changed before the folder is deleted, so it does not go on naming a directory
    // that is gone.
    _appSettings()->savePath()->setRawValue(QString());
    _saveDir.reset();
    _files.reset();
}

QStringList MorvikMissionCreationTest::_texts(MorvikMessages::Kind kind) const
{
    // Keeps the order of arrival, so a comparison with a one-element list also proves that no
    // other message of that kind came.
    QStringList texts;
    for (const auto& message : _messages) {
        if (message.first == kind) {
            texts.append(message.second);
        }
    }
    return texts;
}

void MorvikMissionCreationTest::_run(Creator creator)
{
    // A right angle with two sides of 200 m: three points are enough for a polygon and serve
    // equally well as waypoints.
    const QList<QGeoCoordinate> points = { kCreationCenter, kCreationCenter.atDistanceAndAzimuth(200, 0),
                                           kCreationCenter.atDistanceAndAzimuth(200, 90) };
    switch (creator) {
    case WaypointsFromPoints:
        _controller()->createWaypointMission(points);
        break;
    case MappingFromPoints:
        _controller()->createMappingMission(points, 12);
        break;
    case DefaultFence:
        _controller()->createDefaultGeoFencetMission(kCreationCenter, 150);
        break;
    case DefaultWaypoint:
        _controller()->createDefaultWaypointMission(kCreationCenter, 300);
        break;
    case DefaultMapping:
        _controller()->createDefaultMappingAreaMission(kCreationCenter, 100);
        break;
    case DefaultExam:
        _controller()->createDefaultTeachMission(kCreationCenter, 500);
        break;
    }
}

void MorvikMissionCreationTest::_storeMappingConfiguration()
{
    // A saved mission writes its configuration: the group then holds "cameraIndex".
    MorvikMappingAreaMission saved(QStringLiteral("saved"), nullptr);
    saved.saveConfiguration();
    QSettings settings;
    settings.beginGroup(QLatin1String(MorvikMappingAreaMission::kConfigurationGroup));
    QVERIFY(settings.contains(QStringLiteral("cameraIndex")));
}

void MorvikMissionCreationTest::creators_data()
{
    QTest::addColumn<int>("creator");
    // Also fixes the expected name, since the number in it is the count of missions listed before:
    // three listed gives Mission3.
    QTest::addColumn<int>("before");          // missions already listed
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("missionsChanged"); // the controller's signal
    QTest::addColumn<bool>("hint");           // the hint to add waypoints

    QTest::newRow("waypoints from points, empty list") << int(WaypointsFromPoints) << 0 << int(MorvikMission::WayPointType) << 1 << true;
    QTest::newRow("waypoints from points, three listed") << int(WaypointsFromPoints) << 3 << int(MorvikMission::WayPointType) << 1 << true;
    QTest::newRow("mapping from points") << int(MappingFromPoints) << 1 << int(MorvikMission::MappingPolygonType) << 1 << false;
    // The list still grows by one row here, which creators() checks through rowsInserted; only the
    // controller's own signal is expected to stay away.
    QTest::newRow("default fence: no missionsChanged") << int(DefaultFence) << 2 << int(MorvikMission::FenceType) << 0 << false;
    QTest::newRow("default waypoint") << int(DefaultWaypoint) << 0 << int(MorvikMission::WayPointType) << 1 << true;
    QTest::newRow("default mapping, three listed") << int(DefaultMapping) << 3 << int(MorvikMission::MappingPolygonType) << 1 << false;
    QTest::newRow("default exam, two listed") << int(DefaultExam) << 2 << int(MorvikMission::TeachType) << 1 << false;
}

void MorvikMissionCreationTest::creators()
{
    QFETCH(int, creator);
    QFETCH(int, before);
    QFETCH(int, type);
    QFETCH(int, missionsChanged);
    QFETCH(bool, hint);

    // Fences fill the list whatever creator is under test, so the new mission is the only one of
    // its type except in the fence row.
    for (int i = 0; i < before; i++) {
        _controller()->createDefaultGeoFencetMission(kCreationCenter, 100);
    }
    QCOMPARE(_controller()->missions()->count(), before);
    // Creating the fillers leaves index 0 selected, which is also the expected result. Moving the
    // selection to 1, or to none with fewer than two missions, lets the later check show that the
    // creator set it. The status is reset for the same reason.
    _controller()->setCurrentMissionIndex(before > 1 ? 1 : -1);
    _controller()->setMissionStatus(MorvikMissionController::Saved);
    _messages.clear();
    _msecs.clear();

    // The spies start after the fillers, so they count the signals of the one creator call.
    QSignalSpy changed(_controller(), &MorvikMissionController::missionsChanged);
    QSignalSpy rows(_controller()->missions(), &QAbstractItemModel::rowsInserted);
    _run(Creator(creator));

    QCOMPARE(_controller()->missions()->count(), before + 1);
    QCOMPARE(rows.count(), 1);
    MorvikMission* mission = _head();
    QVERIFY(mission);
    QCOMPARE(mission->missionType(), type);
    QCOMPARE(mission->name(), QStringLiteral("Mission%1").arg(before));
    QCOMPARE(QFileInfo(mission->missionFilePath()).fileName(), QStringLiteral("Mission%1.mission").arg(before));
    QVERIFY(QFile::exists(mission->missionFilePath()));
    QCOMPARE(_controller()->currentMissionIndex(), 0);
    // The parent owns the mission, so the controller would delete it if nothing else did.
    QCOMPARE(mission->parent(), _controller());
    // Opened for editing.
    QCOMPARE(int(_controller()->missionStatusEnum()), int(MorvikMissionController::EdittingNoChanged));
    QCOMPARE(mission->missionStatus(), int(MorvikMission::EdittingNoChanged));
    QCOMPARE(changed.count(), missionsChanged);

    const QStringList indicators = _texts(MorvikMessages::Indicator);
    if (hint) {
        QCOMPARE(indicators, QStringList { QString::fromLatin1(kWaypointHint) });
        // The position of the hint in _messages is looked up in _msecs for its display time. If
        // the hint were missing, indexOf() would give -1 and value() 0, which fails against 4000.
        QCOMPARE(_msecs.value(_messages.indexOf({ MorvikMessages::Indicator, QString::fromLatin1(kWaypointHint) })), 4000);
    } else {
        // Other indicator messages are allowed here; only the waypoint hint must be absent.
        QVERIFY(!indicators.contains(QString::fromLatin1(kWaypointHint)));
    }
    QVERIFY(_texts(MorvikMessages::Dialog).isEmpty());
}

void MorvikMissionCreationTest::waypointTakeoffAltitude_data()
{
    QTest::addColumn<double>("firstAltitude");
    QTest::addColumn<QVariant>("storedFlightAlt"); // the saved waypoint configuration's, or none
    QTest::addColumn<double>("takeoffAltitude");

    // A saved flight altitude of 0 leaves the takeoff altitude to the first
    // point: 100 below 1 m, else 0.
    QTest::newRow("at 0") << 0.0 << QVariant(0.0) << 100.0;
    // This row and the one at 1.0 enclose the limit: 0.99 still gives 100, while exactly 1 gives
    // 0.
    QTest::newRow("just below 1") << 0.99 << QVariant(0.0) << 100.0;
    QTest::newRow("below the ground") << -5.0 << QVariant(0.0) << 100.0;
    QTest::newRow("at 1") << 1.0 << QVariant(0.0) << 0.0;
    QTest::newRow("at 30") << 30.0 << QVariant(0.0) << 0.0;
    // A comparison with NaN is false, so a point without altitude does not count as below 1 m and
    // gets 0.
    QTest::newRow("without altitude") << qQNaN() << QVariant(0.0) << 0.0;
    // Any other flight altitude, read when the file is made, is also the
    // takeoff altitude (100 without a saved configuration).
    QTest::newRow("at 30, no saved configuration") << 30.0 << QVariant() << 100.0;
    // By the first point alone this would be 100, so 60 shows that the saved value wins. In the
    // row before, the point at 30 alone would give 0, but the result is 100.
    QTest::newRow("at 0, saved flight altitude 60") << 0.0 << QVariant(60.0) << 60.0;
}

void MorvikMissionCreationTest::waypointTakeoffAltitude()
{
    QFETCH(double, firstAltitude);
    QFETCH(QVariant, storedFlightAlt);
    QFETCH(double, takeoffAltitude);

    // An invalid variant means that the key is not written at all, which differs from a stored 0.
    // The value has to be in place before the mission is created, because it is read at that time.
    if (storedFlightAlt.isValid()) {
        QSettings settings;
        settings.beginGroup(QLatin1String(MorvikWaypointMission::kConfigurationGroup));
        settings.setValue(QStringLiteral("flightAlt"), storedFlightAlt.toDouble());
    }
    const QGeoCoordinate first(kCreationCenter.latitude(), kCreationCenter.longitude(), firstAltitude);
    const QGeoCoordinate second = kCreationCenter.atDistanceAndAzimuth(300, 45);
    _controller()->createWaypointMission({ first, second });

    auto* mission = qobject_cast<MorvikWaypointMission*>(_head());
    QVERIFY(mission);
    QCOMPARE(mission->takeoffAlt(), takeoffAltitude);
    QCOMPARE(mission->takeoffCoordinate().latitude(), first.latitude());
    QCOMPARE(mission->takeoffCoordinate().longitude(), first.longitude());
    // The first point is also the first waypoint.
    QCOMPARE(mission->wayPoints()->count(), 2);
    QCOMPARE(mission->waypointAt(0)->coord().latitude(), first.latitude());
    QCOMPARE(mission->waypointAt(0)->coord().longitude(), first.longitude());
    QCOMPARE(mission->waypointAt(1)->coord().latitude(), second.latitude());
}

void MorvikMissionCreationTest::emptyPointListMakesNothing()
{
    // One listed mission gives the checks something to compare with: count, selection and number
    // of files must all still be those of this fence.
    _controller()->createDefaultGeoFencetMission(kCreationCenter, 100);
    QSignalSpy changed(_controller(), &MorvikMissionController::missionsChanged);
    _controller()->createWaypointMission({});
    QCOMPARE(_controller()->missions()->count(), 1);
    QCOMPARE(_controller()->currentMissionIndex(), 0);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(QDir(_folder()).entryList(QDir::Files).count(), 1);
}

void MorvikMissionCreationTest::defaultWaypointMission()
{
    _controller()->createDefaultWaypointMission(kCreationCenter, 500);
    auto* mission = qobject_cast<MorvikWaypointMission*>(_head());
    QVERIFY(mission);
    // The length of 500 leaves no trace: the mission has a takeoff point but no waypoints.
    QCOMPARE(mission->wayPoints()->count(), 0);
    QCOMPARE(mission->takeoffCoordinate().latitude(), kCreationCenter.latitude());
    QCOMPARE(mission->takeoffCoordinate().longitude(), kCreationCenter.longitude());
    // init() removed the saved configuration, so the altitude is the 100 used without one.
    QCOMPARE(mission->takeoffAlt(), 100.0);
}

void MorvikMissionCreationTest::defaultSquare_data()
{
    QTest::addColumn<bool>("configured");
    QTest::newRow("no saved configuration") << false;
    QTest::newRow("saved configuration") << true;
}

void MorvikMissionCreationTest::defaultSquare()
{
    QFETCH(bool, configured);
    // Must come before the mission is created, since the configuration is read when its file is
    // made.
    if (configured) {
        _storeMappingConfiguration();
    }

    _controller()->createDefaultMappingAreaMission(kCreationCenter, 100);
    auto* mission = qobject_cast<MorvikMappingAreaMission*>(_head());
    QVERIFY(mission);
    const QVariantList path = mission->polygonPathEdit();
    QCOMPARE(path.count(), 4);
    // North-west, north-east, south-east, south-west, each 100 * 0.5 * 1.41421 m out.
    const double expectedBearings[] = { 315, 45, 135, 225 };
    for (int i = 0; i < 4; i++) {
        const QGeoCoordinate corner = path[i].value<QGeoCoordinate>();
        // Half the diagonal of a 100 m square: 50 * 1.41421 = 70.7105. The tolerance is one
        // centimetre.
        QVERIFY2(std::fabs(kCreationCenter.distanceTo(corner) - 70.7105) < 0.01,
                 qPrintable(QString::number(kCreationCenter.distanceTo(corner))));
        QVERIFY(std::fabs(bearing(kCreationCenter, corner) - expectedBearings[i]) < 0.01);
    }

    // The spacing of a sixth of the side only without a saved configuration;
    // with one, the configuration read when the file was made stands.
    MorvikMappingAreaMission reference(QStringLiteral("reference"), nullptr);
    reference.appendVertices({ path[0].value<QGeoCoordinate>(), path[1].value<QGeoCoordinate>(),
                               path[2].value<QGeoCoordinate>(), path[3].value<QGeoCoordinate>() });
    reference.createMissionFile();
    // Measured between the north-west and north-east corners instead of taken as 100, so that it
    // can be compared with the spacing exactly: about 100 / 6 = 16.6667.
    const double side = path[0].value<QGeoCoordinate>().distanceTo(path[1].value<QGeoCoordinate>());
    if (configured) {
        QCOMPARE(mission->pathDistance(), reference.pathDistance());
        // Guards the comparison before it: if the configured spacing happened to lie close to a
        // sixth of the side, equality would not show which of the two rules had applied.
        QVERIFY(std::fabs(reference.pathDistance() - side / 6) > 0.5);
    } else {
        QVERIFY2(std::fabs(mission->pathDistance() - 16.6667) < 0.01, qPrintable(QString::number(mission->pathDistance())));
        QCOMPARE(mission->pathDistance(), side / 6);
    }
}

void MorvikMissionCreationTest::mappingFromPointsSpacing_data()
{
    QTest::addColumn<bool>("configured");
    QTest::newRow("no saved configuration: the given spacing") << false;
    QTest::newRow("saved configuration: its spacing") << true;
}

void MorvikMissionCreationTest::mappingFromPointsSpacing()
{
    QFETCH(bool, configured);
    if (configured) {
        _storeMappingConfiguration();
    }
    // A rhombus with sides of 300 m: the centre and three points around it at steps of 60 degrees,
    // in ring order.
    const QList<QGeoCoordinate> polygon = { kCreationCenter, kCreationCenter.atDistanceAndAzimuth(300, 0),
                                            kCreationCenter.atDistanceAndAzimuth(300, 60),
                                            kCreationCenter.atDistanceAndAzimuth(300, 120) };
    _controller()->createMappingMission(polygon, 12.5);
    auto* mission = qobject_cast<MorvikMappingAreaMission*>(_head());
    QVERIFY(mission);
    QCOMPARE(mission->polygonPathEdit().count(), 4);
    for (int i = 0; i < polygon.count(); i++) {
        QCOMPARE(mission->polygonPathEdit()[i].value<QGeoCoordinate>(), polygon[i]);
    }
    if (configured) {
        // The configured spacing itself is not pinned down, only that the 12.5 passed in was not
        // taken.
        QVERIFY(mission->pathDistance() != 12.5);
    } else {
        QCOMPARE(mission->pathDistance(), 12.5);
        // The flight path was rebuilt with that spacing.
        QVERIFY(!mission->visualTransects().isEmpty());
    }
}

void MorvikMissionCreationTest::defaultFenceCircle()
{
    _controller()->createDefaultGeoFencetMission(kCreationCenter, 250);
    auto* mission = qobject_cast<MorvikGeoFenceMission*>(_head());
    QVERIFY(mission);
    QCOMPARE(mission->fences()->count(), 1);
    // The circle is an item in the mission's own list of fences, so it has to be fetched from
    // there. The length passed in is its radius, 250 here, not its diameter.
    auto* fence = qobject_cast<GeoFenceMission*>(mission->fences()->get(0));
    QVERIFY(fence);
    QCOMPARE(fence->circleCenter().latitude(), kCreationCenter.latitude());
    QCOMPARE(fence->circleCenter().longitude(), kCreationCenter.longitude());
    QCOMPARE(fence->circleRadius(), 250.0);
}

void MorvikMissionCreationTest::defaultExamCentres()
{
    // The exam's two circle centres lie 6 m east and 6 m west of the point,
    // whatever length is passed.
    for (double length : { 0.0, 500.0 }) {
        // The mission of the first pass stays listed, and _head() moves on to the new one in the
        // second.
        _controller()->createDefaultTeachMission(kCreationCenter, length);
        auto* mission = qobject_cast<MorvikTeachMission*>(_head());
        QVERIFY(mission);
        QVERIFY(qAbs(mission->coord1().distanceTo(kCreationCenter) - 6) < 0.01);
        QVERIFY(qAbs(mission->coord2().distanceTo(kCreationCenter) - 6) < 0.01);
        // At 6 m a hundredth of a degree is about one millimetre, so the bearing check is tighter
        // than the one for distance.
        QVERIFY(qAbs(bearing(kCreationCenter, mission->coord1()) - 90) < 0.01);
        QVERIFY(qAbs(bearing(kCreationCenter, mission->coord2()) - 270) < 0.01);
        QVERIFY(qAbs(mission->coord1().distanceTo(mission->coord2()) - 12) < 0.01);
    }
}

void MorvikMissionCreationTest::nameRepeatsAfterDeletion()
{
    _controller()->createDefaultWaypointMission(kCreationCenter, 0); // Mission0
    _controller()->createDefaultWaypointMission(kCreationCenter, 0); // Mission1, at the head
    QCOMPARE(_head()->name(), QStringLiteral("Mission1"));
    // Index 1 is the older mission, because the newer one was put in front of it.
    _controller()->deleteMisson(1); // Mission0
    QCOMPARE(_controller()->missions()->count(), 1);
    QVERIFY(!QFile::exists(QDir(_folder()).filePath(QStringLiteral("Mission0.mission"))));

    // One mission is left, so the count gives the number 1 again. Mission1 is still taken, and the
    // new mission gets the suffix _1.
    _controller()->createDefaultMappingAreaMission(kCreationCenter, 100);
    QCOMPARE(_head()->name(), QStringLiteral("Mission1_1"));
    QCOMPARE(QFileInfo(_head()->missionFilePath()).fileName(), QStringLiteral("Mission1_1.mission"));
}

void MorvikMissionCreationTest::importPolygon_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // empty: no file
    QTest::addColumn<int>("vertices");       // 0: refused

    // The ring has five tuples but yields four vertices, as the closing repeat is not counted.
    const QByteArray fourVertices = kmlDocument(kmlPolygon(kFourVertexRing));
    QTest::newRow("kml polygon") << "area.kml" << fourVertices << 4;
    // The second polygon has five vertices and lies further north, so taking it by mistake would
    // show in both the vertex count and the latitudes.
    QTest::newRow("first of two polygons")
        << "two.kml"
        << kmlDocument(kmlPolygon(kFourVertexRing)
                       + kmlPolygon("8.6,47.4,0 8.62,47.4,0 8.62,47.38,0 8.61,47.37,0 8.6,47.38,0 8.6,47.4,0"))
        << 4;
    // Same content as the accepted file, so the ending alone is the reason for the refusal; the
    // match is case-sensitive.
    QTest::newRow("upper-case ending") << "area.KML" << fourVertices << 0;
    QTest::newRow("unsupported ending") << "area.txt" << fourVertices << 0;
    QTest::newRow("missing file") << "missing.kml" << QByteArray() << 0;
    QTest::newRow("not XML") << "broken.kml" << QByteArray("<kml><Document><Placemark>") << 0;
    QTest::newRow("no polygon, only a path")
        << "path.kml"
        << kmlDocument("<Placemark><LineString><coordinates>8.5,47.3,0 8.51,47.31,0 8.52,47.3,0</coordinates></LineString></Placemark>")
        << 0;
    // The file exists and its ending is supported, so the refusal comes from the content.
    QTest::newRow("shape file ending, no shape file") << "area.shp" << QByteArray("not a shape file") << 0;
}

void MorvikMissionCreationTest::importPolygon()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(int, vertices);

    const QString path = QDir(_files->path()).filePath(name);
    if (!content.isEmpty()) {
        QVERIFY(writeText(path, content));
    }
    // With one mission listed, a refused import must leave the count at 1 and a successful one is
    // named Mission1. Creating it shows the waypoint hint, hence the clearing afterwards.
    _controller()->createDefaultWaypointMission(kCreationCenter, 0);
    _messages.clear();
    QSignalSpy changed(_controller(), &MorvikMissionController::missionsChanged);

    const bool made = _controller()->loadKMLOrSHPFile(path);
    QCOMPARE(made, vertices > 0);
    if (!made) {
        // Each refused row expects this one dialog, whatever the cause.
        QCOMPARE(_texts(MorvikMessages::Dialog), QStringList { QString::fromLatin1(kImportError) });
        QCOMPARE(_controller()->missions()->count(), 1);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(QDir(_folder()).entryList(QDir::Files).count(), 1);
        return;
    }
    QVERIFY(_texts(MorvikMessages::Dialog).isEmpty());
    QCOMPARE(_controller()->missions()->count(), 2);
    QCOMPARE(changed.count(), 1);
    auto* mission = qobject_cast<MorvikMappingAreaMission*>(_head());
    QVERIFY(mission);
    QCOMPARE(mission->name(), QStringLiteral("Mission1"));
    QCOMPARE(_controller()->currentMissionIndex(), 0);
    QCOMPARE(int(_controller()->missionStatusEnum()), int(MorvikMissionController::EdittingNoChanged));
    QCOMPARE(mission->polygonPathEdit().count(), vertices);
    // The first polygon of the file, not the second.
    for (const QVariant& vertex : mission->polygonPathEdit()) {
        // The first ring runs from 47.30 to 47.31, at most 0.005 from the middle. The second
        // begins at 47.37, at least 0.065 away, and would fail.
        QVERIFY(std::fabs(vertex.value<QGeoCoordinate>().latitude() - 47.305) < 0.006);
    }
}

void MorvikMissionCreationTest::importShapeFile()
{
    // A clockwise ring of 5 vertices about 1 km across, closed.
    const QVector<double> xs = { 8.50, 8.51, 8.515, 8.51, 8.50, 8.50 };
    const QVector<double> ys = { 47.31, 47.31, 47.305, 47.30, 47.30, 47.31 };
    const QString file = writeShapeFile(_files->path(), xs, ys);
    QVERIFY(!file.isEmpty());

    QVERIFY(_controller()->loadKMLOrSHPFile(file));
    auto* mission = qobject_cast<MorvikMappingAreaMission*>(_head());
    QVERIFY(mission);
    // Nothing was listed before the import, so the number is 0.
    QCOMPARE(mission->name(), QStringLiteral("Mission0"));
    QCOMPARE(mission->polygonPathEdit().count(), 5);
    QVERIFY(mission->center().isValid());
    // The ring is symmetric about latitude 47.305, so its centre has to lie close to that.
    QVERIFY(std::fabs(mission->center().latitude() - 47.305) < 0.003);
    QVERIFY(_texts(MorvikMessages::Dialog).isEmpty());
}

// The class with Q_OBJECT is declared in this source file and not in a header, so its moc output
// has to be included at the end, after the declaration.
VNT_TEST_APP_MAIN(MorvikMissionCreationTest)
#include "MorvikMissionCreationTest.moc"
