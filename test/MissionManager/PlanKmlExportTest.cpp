/*
 * Builds small mission plans in memory, saves them as KML through the plan controller and reads
 * the result back with Qt's DOM classes to check structure, texts and coordinates. Most tests
 * start a controller with a chosen vehicle class and a fixed home, insert items, export to a
 * temporary folder and compare the parsed elements. The application settings are shared by the
 * whole process, so they are put back to known values before each test. The last tests leave the
 * parsed document aside and look at the empty mission, file naming and failed writes.
 */
#include "AppSettings.h"
#include "FixedWingLandingComplexItem.h"
#include "KMLPlanExportDocument.h"
#include "MissionController.h"
#include "MissionItem.h"
#include "MissionSettingsItem.h"
#include "PlanMasterController.h"
#include "PlanViewSettings.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "SimpleMissionItem.h"
#include "UnitsSettings.h"
#include "VntApplication.h"
#include "VntFileSizeLimit.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QDomDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// Raw values written to the offline firmware and vehicle class settings. The vehicle class decides
// whether the flight path gets an extra climb point above home.
constexpr int kmlPx4        = 12;
constexpr int kmlMultiRotor = 2;
constexpr int kmlFixedWing  = 1;

// QGeoCoordinate takes latitude first, while KML writes longitude first, so this home appears in
// the expected texts as 8.5455938,47.3977419,488.00.
const QGeoCoordinate kmlHome(47.3977419, 8.5455938, 488.0);

SettingsManager* kmlSettings()
{
    return vntApp()->toolbox()->settingsManager();
}

// Looks only at direct children, in document order. Item placemarks inside the Folder are
// therefore not mixed up with the flight path placemark, which sits beside the Folder.
QList<QDomElement> childElements(const QDomElement& parent, const QString& tag)
{
    QList<QDomElement> elements;
    for (QDomElement e = parent.firstChildElement(tag); !e.isNull(); e = e.nextSiblingElement(tag)) {
        elements << e;
    }
    return elements;
}

// Comparing the returned list checks presence, order and number of the child elements in one go.
// Text and comment nodes are skipped.
QStringList childTags(const QDomElement& parent)
{
    QStringList tags;
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        tags << e.tagName();
    }
    return tags;
}

// lon,lat,alt tuples of a coordinates text.
QList<QList<double>> tuples(const QString& text)
{
    QList<QList<double>> result;
    // Path text ends with a newline, so empty parts must be dropped: otherwise one point would
    // come back as two tuples, the second holding a single 0 from the empty string.
    for (const QString& tuple : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        QList<double> values;
        for (const QString& value : tuple.split(QLatin1Char(','))) {
            values << value.toDouble();
        }
        result << values;
    }
    return result;
}

} // namespace

// The plan KML export: document skeleton and styles, item placemarks and the
// flight path, read back with a DOM parser.
class PlanKmlExportTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs init and cleanup around each test function, and for a data-driven test around
    // each row.
    void init();
    void cleanup();

    void settingsItemOnly();
    void flightPathPerVehicleClass_data();
    void flightPathPerVehicleClass();
    void regionOfInterestHasNoPathPoint();
    void relativeAltitudeOfHomeInFeet();
    void emptyListAddsNothing();
    void fileNameAndWriteErrors();
    void fullDiskKeepsKml();

private:
    // Replaces the controller held in _master and returns a plain pointer to it, which stays valid
    // until cleanup or the next call.
    PlanMasterController* _startedMaster(int vehicleClass);
    // Saves the current _master, so _startedMaster has to run first.
    QDomDocument _export(const QString& name = QStringLiteral("plan"));

    std::unique_ptr<PlanMasterController> _master;
    // One folder serves all tests of the run and is removed with the test object. Exports with the
    // same name overwrite each other.
    QTemporaryDir _dir;
};

void PlanKmlExportTest::init()
{
    // The tests change settings that outlive them, so each starts from the same default altitude,
    // takeoff rule and metres.
    kmlSettings()->appSettings()->defaultMissionItemAltitude()->setRawValue(50);
    kmlSettings()->planViewSettings()->takeoffItemNotRequired()->setRawValue(false);
    kmlSettings()->unitsSettings()->horizontalDistanceUnits()->setRawValue(UnitsSettings::HorizontalDistanceUnitsMeters);
}

void PlanKmlExportTest::cleanup()
{
    _master.reset();
    // Destroys objects that were released with deleteLater, which would otherwise wait for an
    // event loop and live on into the next test. The controller goes first so that deletions it
    // queues are covered too.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

PlanMasterController* PlanKmlExportTest::_startedMaster(int vehicleClass)
{
    // Both offline classes are set before the controller is created, so it starts with them
    // already in place.
    kmlSettings()->appSettings()->offlineEditingFirmwareClass()->setRawValue(kmlPx4);
    kmlSettings()->appSettings()->offlineEditingVehicleClass()->setRawValue(vehicleClass);
    _master = std::make_unique<PlanMasterController>();
    _master->setFlyView(false);
    _master->start();
    MissionSettingsItem* settingsItem = _master->missionController()->settingsItem();
    // Position and altitude of home are set separately. The altitude is the base for relative
    // heights: an item at 30 m is expected at 488 + 30 = 518 m in the path.
    settingsItem->_setCoordinateWorker(kmlHome);
    settingsItem->plannedHomePositionAltitude()->setRawValue(kmlHome.altitude());
    return _master.get();
}

QDomDocument PlanKmlExportTest::_export(const QString& name)
{
    const QString path = _dir.filePath(name);
    _master->saveToKml(path);
    // Expects a name without a suffix: saving as "plan" produces "plan.kml", while a name that
    // already has one, such as "mine.xml", is kept as it is.
    QFile file(path + QStringLiteral(".kml"));
    QDomDocument document;
    if (!file.open(QIODevice::ReadOnly)) {
        // A null document tells the caller that no file could be opened.
        return document;
    }
    QString error;
    // With namespace processing off, xmlns stays an ordinary attribute that a test can read. A
    // parse error is only logged, and the checks of the caller decide the outcome.
    if (!document.setContent(&file, false /* namespaceProcessing */, &error)) {
        qWarning() << "KML does not parse:" << error;
    }
    return document;
}

void PlanKmlExportTest::settingsItemOnly()
{
    _startedMaster(kmlMultiRotor);
    const QDomDocument document = _export();
    QVERIFY(!document.isNull());

    const QDomElement kml = document.documentElement();
    QCOMPARE(kml.tagName(), QStringLiteral("kml"));
    QCOMPARE(kml.attribute(QStringLiteral("xmlns")), QStringLiteral("http://www.opengis.net/kml/2.2"));
    const QDomElement root = kml.firstChildElement(QStringLiteral("Document"));
    // This also guards the indexing below: a failed QCOMPARE leaves the function, so styles[0] to
    // styles[2] are reached only when three Style elements exist.
    QCOMPARE(childTags(root), (QStringList{ "name", "open", "Style", "Style", "Style", "Folder", "Placemark" }));
    QCOMPARE(root.firstChildElement(QStringLiteral("name")).text(), QStringLiteral("%1 Plan KML").arg(QCoreApplication::applicationName()));

    const QList<QDomElement> styles = childElements(root, QStringLiteral("Style"));
    QCOMPARE(styles[0].attribute(QStringLiteral("id")), QStringLiteral("BalloonStyle"));
    QCOMPARE(styles[1].attribute(QStringLiteral("id")), QStringLiteral("MissionLineStyle"));
    QCOMPARE(childTags(styles[1]), QStringList{ "LineStyle" });
    const QDomElement lineStyle = styles[1].firstChildElement(QStringLiteral("LineStyle"));
    QCOMPARE(childTags(lineStyle), (QStringList{ "color", "width" }));
    QCOMPARE(lineStyle.firstChildElement(QStringLiteral("width")).text(), QStringLiteral("4"));
    // KML colours begin with the alpha byte: ff is fully opaque, and the 7f of the polygon style
    // is about half transparent.
    QVERIFY(lineStyle.firstChildElement(QStringLiteral("color")).text().startsWith(QStringLiteral("ff")));
    QCOMPARE(styles[2].attribute(QStringLiteral("id")), QStringLiteral("SurveyPolygonStyle"));
    QCOMPARE(childTags(styles[2]), (QStringList{ "PolyStyle", "LineStyle" }));
    const QString polygonColor = styles[2].firstChildElement(QStringLiteral("PolyStyle")).firstChildElement(QStringLiteral("color")).text();
    QVERIFY(polygonColor.startsWith(QStringLiteral("7f")));
    QCOMPARE(styles[2].firstChildElement(QStringLiteral("LineStyle")).firstChildElement(QStringLiteral("color")).text(), polygonColor);

    const QDomElement folder = root.firstChildElement(QStringLiteral("Folder"));
    QCOMPARE(folder.firstChildElement(QStringLiteral("name")).text(), QStringLiteral("Items"));
    const QList<QDomElement> placemarks = childElements(folder, QStringLiteral("Placemark"));
    QCOMPARE(placemarks.count(), 1);
    const QDomElement home = placemarks[0];
    QCOMPARE(childTags(home), (QStringList{ "name", "styleUrl", "description", "Point" }));
    // The name is the item number, a space and then the item's own name, which is empty here, so
    // the trailing space is expected.
    QCOMPARE(home.firstChildElement(QStringLiteral("name")).text(), QStringLiteral("0 "));
    QCOMPARE(home.firstChildElement(QStringLiteral("styleUrl")).text(), QStringLiteral("#BalloonStyle"));
    // text() gives the same string for plain and CDATA content, so the node type needs its own
    // check.
    QVERIFY(home.firstChildElement(QStringLiteral("description")).firstChild().isCDATASection());
    const QString description = home.firstChildElement(QStringLiteral("description")).text();
    QCOMPARE(description, QStringLiteral("Index: 0\nWaypoint\nAlt AMSL: 488.00 m\nAlt Rel: 0.00 m\nLat: 47.3977419\nLon: 8.5455938\n"));
    const QDomElement point = home.firstChildElement(QStringLiteral("Point"));
    QCOMPARE(childTags(point), (QStringList{ "altitudeMode", "coordinates", "extrude" }));
    QCOMPARE(point.firstChildElement(QStringLiteral("altitudeMode")).text(), QStringLiteral("absolute"));
    QCOMPARE(point.firstChildElement(QStringLiteral("coordinates")).text(), QStringLiteral("8.5455938,47.3977419,488.00"));
    QCOMPARE(point.firstChildElement(QStringLiteral("extrude")).text(), QStringLiteral("1"));

    // The flight path is the last Placemark directly under Document. With only the settings item
    // it still exists and holds the single home point.
    const QDomElement path = root.lastChildElement(QStringLiteral("Placemark"));
    QCOMPARE(childTags(path), (QStringList{ "styleUrl", "name", "visibility", "LookAt", "LineString" }));
    QCOMPARE(path.firstChildElement(QStringLiteral("styleUrl")).text(), QStringLiteral("#MissionLineStyle"));
    QCOMPARE(path.firstChildElement(QStringLiteral("name")).text(), QStringLiteral("Flight Path"));
    QCOMPARE(path.firstChildElement(QStringLiteral("visibility")).text(), QStringLiteral("1"));
    const QDomElement lookAt = path.firstChildElement(QStringLiteral("LookAt"));
    QCOMPARE(lookAt.firstChildElement(QStringLiteral("latitude")).text(), QStringLiteral("47.3977419"));
    QCOMPARE(lookAt.firstChildElement(QStringLiteral("range")).text(), QStringLiteral("2500"));
    const QDomElement lineString = path.firstChildElement(QStringLiteral("LineString"));
    QCOMPARE(childTags(lineString), (QStringList{ "extruder", "tessellate", "altitudeMode", "coordinates" }));
    QCOMPARE(lineString.firstChildElement(QStringLiteral("extruder")).text(), QStringLiteral("1"));
    QCOMPARE(lineString.firstChildElement(QStringLiteral("tessellate")).text(), QStringLiteral("1"));
    QCOMPARE(lineString.firstChildElement(QStringLiteral("altitudeMode")).text(), QStringLiteral("absolute"));
    // In the path each point ends with a newline, unlike the coordinates of a Point element above.
    QCOMPARE(lineString.firstChildElement(QStringLiteral("coordinates")).text(), QStringLiteral("8.5455938,47.3977419,488.00\n"));
}

// The flag tells whether the path should rise vertically over home before it goes to the takeoff
// position.
void PlanKmlExportTest::flightPathPerVehicleClass_data()
{
    QTest::addColumn<int>("vehicleClass");
    QTest::addColumn<bool>("climbAboveHome");
    QTest::newRow("multi-rotor") << kmlMultiRotor << true;
    QTest::newRow("fixed wing")  << kmlFixedWing  << false;
}

// Exports home, a takeoff at 30 m and a waypoint at 40 m, 200 m to the north-east. The multi-rotor
// path has four points (home, climb over home, takeoff, waypoint), the fixed-wing path three,
// without the climb.
void PlanKmlExportTest::flightPathPerVehicleClass()
{
    QFETCH(int, vehicleClass);
    QFETCH(bool, climbAboveHome);

    MissionController* controller = _startedMaster(vehicleClass)->missionController();
    // Index -1 is used for both inserts, and the placemark names checked below expect the items in
    // insertion order: 1 for the takeoff, 2 for the waypoint.
    VisualMissionItem* takeoff = controller->insertTakeoffItem(kmlHome, -1, false);
    QVERIFY(takeoff);
    auto* takeoffSimple = qobject_cast<SimpleMissionItem*>(takeoff);
    takeoffSimple->altitude()->setRawValue(30);
    const QGeoCoordinate waypointAt = kmlHome.atDistanceAndAzimuth(200, 45);
    auto* waypoint = qobject_cast<SimpleMissionItem*>(controller->insertSimpleMissionItem(waypointAt, -1, false));
    QVERIFY(waypoint);
    waypoint->altitude()->setRawValue(40);

    if (vehicleClass == kmlFixedWing) {
        // A fixed-wing takeoff has no position until it is placed: nothing of
        // it may reach the document ("nan" is no KML coordinate).
        const QDomDocument unplaced = _export(QStringLiteral("unplaced"));
        const QDomElement unplacedRoot = unplaced.documentElement().firstChildElement(QStringLiteral("Document"));
        // Only home and the waypoint are left, both as placemarks and as path points.
        QCOMPARE(childElements(unplacedRoot.firstChildElement(QStringLiteral("Folder")), QStringLiteral("Placemark")).count(), 2);
        const QString unplacedPath = unplacedRoot.lastChildElement(QStringLiteral("Placemark")).firstChildElement(QStringLiteral("LineString"))
                                         .firstChildElement(QStringLiteral("coordinates")).text();
        QCOMPARE(tuples(unplacedPath).count(), 2);
        QVERIFY(!unplacedPath.contains(QStringLiteral("nan")));
        // Placing the takeoff 100 m west of home completes the plan, so the second export must
        // show all three items.
        takeoff->setCoordinate(kmlHome.atDistanceAndAzimuth(100, 270));
    }

    const QDomDocument document = _export();
    const QDomElement root = document.documentElement().firstChildElement(QStringLiteral("Document"));
    const QList<QDomElement> placemarks = childElements(root.firstChildElement(QStringLiteral("Folder")), QStringLiteral("Placemark"));
    QCOMPARE(placemarks.count(), 3);
    QVERIFY(placemarks[1].firstChildElement(QStringLiteral("name")).text().startsWith(QStringLiteral("1 ")));
    QVERIFY(placemarks[1].firstChildElement(QStringLiteral("name")).text().length() > 2);   // takeoff: named
    QCOMPARE(placemarks[2].firstChildElement(QStringLiteral("name")).text(), QStringLiteral("2 "));      // waypoint: number only

    const QList<QList<double>> path = tuples(root.lastChildElement(QStringLiteral("Placemark"))
                                                 .firstChildElement(QStringLiteral("LineString"))
                                                 .firstChildElement(QStringLiteral("coordinates")).text());
    QCOMPARE(path.count(), climbAboveHome ? 4 : 3);
    // Exact comparison works for home because its printed decimals parse back to the same doubles
    // as these literals.
    QCOMPARE(path[0], (QList<double>{ 8.5455938, 47.3977419, 488.0 }));
    // Index of the takeoff point: 1 without the climb point, 2 with it. The waypoint follows
    // directly.
    int next = 1;
    if (climbAboveHome) {
        QCOMPARE(path[1], (QList<double>{ 8.5455938, 47.3977419, 518.0 }));
        next = 2;
    }
    QCOMPARE(path[next][2], 518.0);                                  // the takeoff position, 30 m above home
    QCOMPARE(path[next + 1][2], 528.0);                              // the waypoint, 40 m above home
    // The latitude has been through decimal text, so it may differ by up to 1e-7 degrees, roughly
    // one centimetre on the ground.
    QVERIFY(qAbs(path[next + 1][1] - waypointAt.latitude()) < 1e-7);
}

// The region of interest is listed as a third placemark beside home and the waypoint, but the
// vehicle does not fly to it, so the path keeps two points. Without a takeoff item there is no
// climb point either.
void PlanKmlExportTest::regionOfInterestHasNoPathPoint()
{
    MissionController* controller = _startedMaster(kmlMultiRotor)->missionController();
    controller->insertSimpleMissionItem(kmlHome.atDistanceAndAzimuth(100, 0), -1, false);
    controller->insertROIMissionItem(kmlHome.atDistanceAndAzimuth(300, 90), -1, false);

    const QDomDocument document = _export();
    const QDomElement root = document.documentElement().firstChildElement(QStringLiteral("Document"));
    QCOMPARE(childElements(root.firstChildElement(QStringLiteral("Folder")), QStringLiteral("Placemark")).count(), 3);
    const QList<QList<double>> path = tuples(root.lastChildElement(QStringLiteral("Placemark"))
                                                 .firstChildElement(QStringLiteral("LineString"))
                                                 .firstChildElement(QStringLiteral("coordinates")).text());
    QCOMPARE(path.count(), 2);
}

void PlanKmlExportTest::relativeAltitudeOfHomeInFeet()
{
    kmlSettings()->unitsSettings()->horizontalDistanceUnits()->setRawValue(UnitsSettings::HorizontalDistanceUnitsFeet);
    _startedMaster(kmlMultiRotor);
    const QDomDocument document = _export();
    // Metres are restored before the first check, because a failing check returns from the
    // function at once.
    kmlSettings()->unitsSettings()->horizontalDistanceUnits()->setRawValue(UnitsSettings::HorizontalDistanceUnitsMeters);

    const QDomElement home = document.documentElement().firstChildElement(QStringLiteral("Document"))
                                 .firstChildElement(QStringLiteral("Folder")).firstChildElement(QStringLiteral("Placemark"));
    const QString description = home.firstChildElement(QStringLiteral("description")).text();
    QVERIFY2(description.contains(QStringLiteral("Alt Rel: 0.00 ft\n")), qPrintable(description));
    // 488 m / 0.3048 = 1601.05 ft. The relative altitude of home stays zero in either unit, but
    // its label has to change with it.
    QVERIFY2(description.contains(QStringLiteral("Alt AMSL: 1601.05 ft\n")), qPrintable(description));
}

void PlanKmlExportTest::emptyListAddsNothing()
{
    _startedMaster(kmlMultiRotor);
    KMLPlanExportDocument document;
    // Fills a document directly, without a file. With an empty item list neither Folder nor flight
    // path is added, and just the skeleton and the three styles remain. The started controller is
    // needed here only for its vehicle.
    document.addMission(_master->controllerVehicle(), {});
    QCOMPARE(childTags(document.rootDocumentElement()), (QStringList{ "name", "open", "Style", "Style", "Style" }));
}

void PlanKmlExportTest::fileNameAndWriteErrors()
{
    _startedMaster(kmlMultiRotor);
    const QString withDot = _dir.filePath(QStringLiteral("mine.xml"));
    // The name already has a suffix, so no .kml may be appended to it.
    _master->saveToKml(withDot);
    QVERIFY(QFile::exists(withDot));
    QVERIFY(!QFile::exists(withDot + QStringLiteral(".kml")));

    // The parent folder does not exist, so the file cannot be created. saveToKml is judged by the
    // absence of the file, saveKmlFile by its false result and its message, which names the path
    // exactly as passed.
    const QString unwritable = _dir.filePath(QStringLiteral("missing-folder/plan"));
    _master->saveToKml(unwritable);
    QVERIFY(!QFile::exists(unwritable + QStringLiteral(".kml")));
    QString error;
    QVERIFY(!_master->saveKmlFile(unwritable, error));
    QVERIFY2(error.startsWith(QStringLiteral("KML save error %1 : ").arg(unwritable)), qPrintable(error));
}

// An export that cannot be written whole (no file may grow beyond 1 KiB
// here, as on a disk with no room left) keeps the earlier file byte for
// byte and says why; it never leaves an empty or cut file.
void PlanKmlExportTest::fullDiskKeepsKml()
{
    _startedMaster(kmlMultiRotor);
    // Four waypoints, 100 to 400 m from home, lengthen the document, which has to exceed the
    // 1024-byte limit for the write to fail.
    for (int i = 0; i < 4; i++) {
        _master->missionController()->insertSimpleMissionItem(kmlHome.atDistanceAndAzimuth(100 * (i + 1), 45), -1);
    }
    const QString path = _dir.filePath(QStringLiteral("full.kml"));
    // Written before the limit applies. Its 3000 identical bytes are longer than the limit and
    // unlike any KML, so a cut or replaced file would show in the comparison.
    const QByteArray earlier(3000, 'k');
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(earlier), qint64(earlier.size()));
    file.close();

    QString error;
    bool saved = true;
    {
        // The limit lasts only for this block, so the reads and the second save below run without
        // it. Checking that it is active separates a limit that could not be set from a save that
        // wrongly succeeded.
        VntFileSizeLimit limit(1024);
        QVERIFY(limit.active());
        saved = _master->saveKmlFile(path, error);
    }
    QVERIFY(!saved);
    // EFBIG is the system error for exceeding a file size limit. Passing both values to one arg
    // call keeps a percent sign in the path from being taken for a placeholder.
    QCOMPARE(error, QStringLiteral("KML save error %1 : %2. The earlier file is kept unchanged.")
                        .arg(path, QString::fromLocal8Bit(strerror(EFBIG))));
    // Opening again by path reads whatever file is there now, even if a save has put a new one in
    // its place.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), earlier);
    file.close();

    // Written whole once it may grow again.
    QVERIFY2(_master->saveKmlFile(path, error), qPrintable(error));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QDomDocument document;
    // A cut document would not parse, and the flight path with its LineString comes last, so
    // finding it shows that the end was written too.
    QVERIFY(document.setContent(&file));
    QVERIFY(document.toString().contains(QStringLiteral("LineString")));
}

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header; without it the meta-object code would be missing when linking.
VNT_TEST_APP_MAIN(PlanKmlExportTest)
#include "PlanKmlExportTest.moc"
