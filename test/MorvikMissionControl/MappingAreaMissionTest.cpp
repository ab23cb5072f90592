// The mapping-area mission: the mapping-camera table, the radar-calibration
// items and flight-path legs, the mission's camera geometry, its polygon
// editing, the user's defaults in the settings and a cancelled edit; its
// survey pattern, the flight path over terrain answers made in the test
// (through the mission's own answer slot) and its vehicle items (golden dumps).

#include "AppSettings.h"
#include "CameraMetaData.h"
#include "Fact.h"
#include "FlightPath.h"
#include "HgtFile.h"
#include "MorvikMappingAreaMission.h"
#include "MorvikMessages.h"
#include "MissionItem.h"
#include "MorvikMissionController.h"
#include "MorvikTerrainLeg.h"
#include "MorvikTerrainController.h"
#include "QmlObjectListModel.h"
#include "RadarCalibrationMission.h"
#include "SettingsManager.h"
#include "TerrainQuery.h"
#include "VntApplication.h"
#include "VntGeo.h"
#include "VntQGeoCoordinate.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <functional>

namespace {

// The shared anchor of the fixtures. The altitude of 0 is given so that the conversions to and
// from local metres have a complete origin. The position also ties this point to endToEndOnFiles:
// latitude 47.3 lies 0.7 degrees below the top of tile N47E008, which at 1200 steps per degree is
// row 840 counted from the north. Moving the origin means working out that row again, and the
// golden files hold coordinates near it.
const QGeoCoordinate kOrigin(47.3, 8.5, 0);

// A controller of the test's own: a fresh camera table read from the settings.
MorvikMissionController* newCameraTable()
{
    // The caller owns the result. The stored cameras are read while the table is constructed, so a
    // second table made during a test sees what the first one wrote to the settings. That is how
    // storedCamerasAfterRestart imitates a new start of the program without leaving the process.
    return new MorvikMissionController(vntApp(), vntApp()->toolbox());
}

// Removes the stored cameras and the user's mission defaults, the two things a table or a new
// mission would otherwise pick up from an earlier test. It must run before a table is built,
// because cameras already read into a table are not touched by it.
void clearCameraSettings()
{
    QSettings settings;
    // childGroups() returns a list of its own, so removing groups inside the loop does not disturb
    // the walk. The prefix test catches both the plain mappingCamera group, which holds the count,
    // and the numbered groups mappingCamera0, mappingCamera1 and so on, including numbered ones
    // left behind by a longer list.
    for (const QString& group : settings.childGroups()) {
        if (group.startsWith(QLatin1String("mappingCamera"))) {
            settings.remove(group);
        }
    }
    settings.remove(QLatin1String(MorvikMappingAreaMission::kConfigurationGroup));
}

// The square of side metres whose south-west corner is kOrigin, clockwise from there.
QList<QGeoCoordinate> square(double side)
{
    // The order is south-west, north-west, north-east, south-east. The sides follow great circles,
    // so the figure is square to well within the tolerances used here but not exactly; tests that
    // need exact local metres build their areas with localArea instead.
    const QGeoCoordinate north = kOrigin.atDistanceAndAzimuth(side, 0);
    return { kOrigin, north, north.atDistanceAndAzimuth(side, 90), kOrigin.atDistanceAndAzimuth(side, 90) };
}

QList<QGeoCoordinate> coordinates(const QVariantList& path)
{
    // Turns the untyped vertex list of a mission into coordinates that can be compared. An entry
    // that does not hold a coordinate comes out as an invalid one, so a wrong type shows up as a
    // failed comparison rather than being skipped.
    QList<QGeoCoordinate> list;
    for (const QVariant& vertex : path) {
        list.append(vertex.value<QGeoCoordinate>());
    }
    return list;
}

QList<QGeoCoordinate> modelCoordinates(QmlObjectListModel* model)
{
    // The mission keeps its outline twice, as the list polygonPathEdit and as a model of
    // coordinate objects. Reading the model into a plain list lets a test compare the two after an
    // edit and notice when one of them was not brought along.
    QList<QGeoCoordinate> list;
    for (int i = 0; i < model->count(); i++) {
        list.append(model->value<VntQGeoCoordinate*>(i)->coordinate());
    }
    return list;
}

bool near(double a, double b, double tolerance = 1e-3)
{
    // The bound is inclusive, and the default of 1e-3 fits expected values written with three
    // decimals. A NaN on either side gives false, since comparisons with NaN are false, so a
    // figure that was never computed cannot pass as near.
    return std::abs(a - b) <= tolerance;
}

} // namespace

// The fixture gives each test function, and each row of its data, a fresh camera table, a
// temporary save folder and an empty message log. A test then makes missions as children of that
// table, drives them through their public setters and reads the results back. Missions held by a
// local scoped pointer go before the table does; the others are freed with it in cleanup.
class MappingAreaMissionTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    // Qt Test pairs a slot ending in _data with the slot of the same name and runs the latter once
    // per row. The pairing goes by name alone, so a renamed test without its renamed data slot
    // would run once with no data.
    void builtInCameras_data();
    void builtInCameras();
    void cameraDisplayNames();
    void addCameras();
    void storedCamerasAfterRestart();
    void deleteCameras();
    void deleteCameraMovesMissions();
    void radarCalibrationItem();
    void flightPathLeg();
    void geometry_data();
    void geometry();
    void speedWrites();
    void manualCamera();
    void triggerWrites();
    void defaultsOfNewMission();
    void polygonOperations();
    void centreWrites();
    void followModesAndEntryPoint();
    void radarSwitchWithoutTransects();
    void smoothing();
    void settingsRoundTrip();
    void storedSettingsEdges();
    void missionFileNames();
    void cancelledEdit();
    void transectsAlongAngle_data();
    void transectsAlongAngle();
    void entryCorners();
    void shotPoints_data();
    void shotPoints();
    void spacingFloorAndNarrowArea();
    void areaAcrossTheGlobeHasNoTransects_data();
    void areaAcrossTheGlobeHasNoTransects();
    void splitMidpointAndConcaveArea();
    void flightDistanceAndTime();
    void offsetTooFar();
    void terrainEntry_data();
    void terrainEntry();
    void followingTerrain_data();
    void followingTerrain();
    void ridgeAndShortLegs();
    void collisionMessages_data();
    void collisionMessages();
    void finishes_data();
    void finishes();
    void abandonedQueryAndStaleAnswer();
    void noTerrainData();
    void areaAcrossTheAntimeridian_data();
    void areaAcrossTheAntimeridian();
    void terrainAcrossTheAntimeridian_data();
    void terrainAcrossTheAntimeridian();
    void goldenItems_data();
    void goldenItems();
    void endToEndOnFiles();

private:
    AppSettings* _appSettings() const { return vntApp()->toolbox()->settingsManager()->appSettings(); }
    // A mission on the example camera (36 x 24 mm, 6000 x 4000 px, 35 mm, 2 s).
    MorvikMappingAreaMission* _exampleMission();

    // Removes its folder from the disk when it is reset, so the save path must be pointed
    // elsewhere before that happens.
    QScopedPointer<QTemporaryDir>         _saveDir;
    // The parent of the missions made in the tests. It has to outlive the local scoped pointers
    // that hold some of those missions, which it does, because cleanup resets it after the test
    // function has returned.
    QScopedPointer<MorvikMissionController> _table;
    // What the observer heard since the last clear: the message kind and its text, in the order of
    // arrival. The durations go into _messageMsecs under the same index, so both lists have to be
    // cleared together.
    QList<QPair<int, QString>>            _messages;
    QList<int>                            _messageMsecs;
};

void MappingAreaMissionTest::initTestCase()
{
    VntTestApp::captureConsole();
}

// Runs before each test function and each data row. The order matters: the settings are cleared
// before the table reads them, and the save path is redirected before a test can write a mission
// file. If a check in here fails, Qt Test does not run the test function itself.
void MappingAreaMissionTest::init()
{
    clearCameraSettings();
    _saveDir.reset(new QTemporaryDir);
    // Made up front because missionFileNames opens a file in this folder directly, and opening a
    // file does not create the folders above it.
    QVERIFY(QDir().mkpath(QDir(_saveDir->path()).filePath(QStringLiteral("Missions"))));
    _appSettings()->savePath()->setRawValue(_saveDir->path());
    _table.reset(newCameraTable());
    _messages.clear();
    _messageMsecs.clear();
    // Installed last, so that messages raised while the table is being set up do not count against
    // a test that expects an empty log. The lambda keeps a pointer to this fixture; cleanup takes
    // the observer out again.
    MorvikMessages::setObserver([this](MorvikMessages::Kind kind, int msecs, const QString& text) {
        _messages.append({ int(kind), text });
        _messageMsecs.append(msecs);
    });
}

void MappingAreaMissionTest::cleanup()
{
    // The observer goes first, so nothing said during the teardown is appended to the log. After
    // it the table goes, then the save path is reset, and then the folder behind that path is
    // deleted. The second clearing of the settings keeps the test's cameras out of whatever runs
    // next.
    MorvikMessages::setObserver(nullptr);
    _table.reset();
    _appSettings()->savePath()->setRawValue(QString());
    _saveDir.reset();
    clearCameraSettings();
}

MorvikMappingAreaMission* MappingAreaMissionTest::_exampleMission()
{
    // The example camera is added only to a table that still has just its 31 built-in rows, so
    // calling this twice in one test does not add it twice. If a test has already added another
    // camera, row 31 is that one and the mission flies with it instead.
    if (_table->cameras()->count() == 31) {
        _table->addNewCamera(QStringLiteral("Example"), 36, 24, 6000, 4000, 35, 2.0);
    }
    auto* mission = new MorvikMappingAreaMission(QStringLiteral("Example mission"), _table.data());
    // The example figures at the default 100 m follow from this: the footprint is 100 x 36 / 35 =
    // 102.857 m by 100 x 24 / 35 = 68.571 m. With 70 % side overlap the lines lie 0.3 x 102.857 =
    // 30.857 m apart, and with the default 80 % front overlap a photo is due every 0.2 x 68.571 =
    // 13.714 m.
    mission->setSideOverlap(70);
    // Rows 0 to 30 are built in, so 31 is the first camera a user adds.
    mission->setCurrentCameraIndex(31);
    return mission;
}

// ---------------------------------------------------------------------------
// The camera table

void MappingAreaMissionTest::builtInCameras_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("brand");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QList<double>>("numbers");   // sensor w, h, image w, h, focal length, min interval
    QTest::addColumn<bool>("fixed");

    struct Row { const char* name; const char* brand; const char* model; QList<double> numbers; bool fixed; };
    // The position in this list is the row number in the table, and it is part of what is checked:
    // missions and the stored defaults refer to a camera by its row. A camera inserted in the
    // middle would shift the meaning of the rows after it, and the tests further down that use
    // rows 3, 17, 23, 24 and 27 would change with it.
    const QList<Row> rows = {
        { "Manual", "Manual", "Manual", { 30, 30, 8000, 8000, 30, 1.0 }, false },
        { "4200", "4200", "4200", { 35.8, 23.9, 7952, 5304, 40, 1.0 }, false },
        { "6100", "6100", "6100", { 35.7, 23.8, 9504, 6336, 40, 1.0 }, false },
        { "QX1 PLUS", "QX1 PLUS", "QX1 PLUS", { 23.5, 15.6, 6000, 4000, 25, 1.0 }, false },
        { "jo", "jo", "jo", { 35.8, 23.9, 7952, 5304, 40, 1.0 }, false },
        { "C145", "C145", "C145", { 23.5, 15.6, 6000, 4000, 25, 1.0 }, false },
        { "Canon S100 PowerShot", "Canon", "S100 PowerShot", { 7.6, 5.7, 4000, 3000, 5.2, 1.0 }, false },
        { "Canon EOS-M 22mm", "Canon", "EOS-M 22mm", { 22.3, 14.9, 5184, 3456, 22, 1.0 }, false },
        { "Canon G9 X PowerShot", "Canon", "G9 X PowerShot", { 13.2, 8.8, 5488, 3680, 10.2, 1.0 }, false },
        { "Canon SX260 HS PowerShot", "Canon", "SX260 HS PowerShot", { 6.17, 4.55, 4000, 3000, 4.5, 1.0 }, false },
        { "GoPro Hero 4", "GoPro", "Hero 4", { 6.17, 4.55, 4000, 3000, 2.98, 1.0 }, false },
        { "Parrot Sequioa RGB", "Parrot", "Sequioa RGB", { 6.17, 4.63, 4608, 3456, 4.9, 1.0 }, false },
        { "Parrot Sequioa Monochrome", "Parrot", "Sequioa Monochrome", { 4.8, 3.6, 1280, 960, 4.0, 0.8 }, false },
        { "RedEdge", "RedEdge", "RedEdge", { 4.8, 3.6, 1280, 960, 5.5, 1.0 }, false },
        { "Ricoh GR II", "Ricoh", "GR II", { 23.7, 15.7, 4928, 3264, 18.3, 1.0 }, false },
        { "Sentera Double 4K Sensor", "Sentera", "Double 4K Sensor", { 6.2, 4.65, 4000, 3000, 5.4, 1.0 }, false },
        { "Sentera NDVI Single Sensor", "Sentera", "NDVI Single Sensor", { 4.68, 3.56, 1248, 952, 4.14, 1.0 }, false },
        { "Sony a6000 16mm", "Sony", "a6000 16mm", { 23.5, 15.6, 6000, 4000, 16, 2.0 }, false },
        { "Sony a6000 35mm", "Sony", "a6000 35mm", { 23.5, 15.6, 6000, 4000, 35, 2.0 }, false },
        { "Sony a6300 Zeiss 21mm f/2.8", "Sony", "a6300 Zeiss 21mm f/2.8", { 23.5, 15.6, 6000, 4000, 21, 2.0 }, false },
        { "Sony a6300 Sony 28mm f/2.0", "Sony", "a6300 Sony 28mm f/2.0", { 23.5, 15.6, 6000, 4000, 28, 2.0 }, false },
        { "Sony a7R II Zeiss 21mm f/2.8", "Sony", "a7R II Zeiss 21mm f/2.8", { 35.814, 23.876, 7952, 5304, 21, 2.0 }, true },
        { "Sony a7R II Sony 28mm f/2.0", "Sony", "a7R II Sony 28mm f/2.0", { 35.814, 23.876, 7952, 5304, 28, 2.0 }, true },
        { "Sony a7r III 35mm", "Sony", "a7r III 35mm", { 35.9, 24.0, 7952, 5304, 35, 2.0 }, false },
        { "Sony a7r IV 35mm", "Sony", "a7r IV 35mm", { 35.7, 23.8, 9504, 6336, 35, 2.0 }, false },
        { "Sony DSC-QX30U @ 4.3mm f/3.5", "Sony", "DSC-QX30U @ 4.3mm f/3.5", { 7.82, 5.865, 5184, 3888, 4.3, 2.0 }, false },
        { "Sony DSC-RX0", "Sony", "DSC-RX0", { 13.2, 8.8, 4800, 3200, 7.7, 1.0 }, false },
        { "Sony DSC-RX1R II 35mm", "Sony", "DSC-RX1R II 35mm", { 35.9, 24.0, 7952, 5304, 35, 2.0 }, false },
        { "Sony ILCE-QX1", "Sony", "ILCE-QX1", { 23.2, 15.4, 5456, 3632, 16, 1.0 }, false },
        { "Sony NEX-5R 20mm", "Sony", "NEX-5R 20mm", { 23.2, 15.4, 4912, 3264, 20, 1.0 }, false },
        { "Sony RX100 II 28mm", "Sony", "RX100 II 28mm", { 13.2, 8.8, 5472, 3648, 10.4, 1.0 }, false },
    };
    for (int i = 0; i < rows.count(); i++) {
        // The index goes into the row's title so that a failure names the table row as well as the
        // camera. The plain C strings are turned into QString as they are streamed into the
        // columns.
        QTest::addRow("%d %s", i, rows[i].name) << i << rows[i].name << rows[i].brand << rows[i].model
                                                << rows[i].numbers << rows[i].fixed;
    }
}

void MappingAreaMissionTest::builtInCameras()
{
    QFETCH(int, row);
    QFETCH(QString, name);
    QFETCH(QString, brand);
    QFETCH(QString, model);
    QFETCH(QList<double>, numbers);
    QFETCH(bool, fixed);

    // Checked again for each row, so that an extra built-in camera fails the test too; comparing
    // 31 rows one by one would not notice a thirty-second.
    QCOMPARE(_table->cameras()->count(), 31);
    QCOMPARE(_table->cameraBrandList().count(), 31);
    auto* camera = _table->cameras()->value<CameraMetaData*>(row);
    QVERIFY(camera);
    QCOMPARE(camera->canonicalName(), name);
    QCOMPARE(camera->brand(), brand);
    QCOMPARE(camera->model(), model);
    // The six values are gathered in the order of the numbers column, so that one comparison
    // covers them. A new number has to be added at the same place in both lists.
    const QList<double> actual = { camera->sensorWidth(), camera->sensorHeight(), camera->imageWidth(),
                                   camera->imageHeight(), camera->focalLength(), camera->minTriggerInterval() };
    QCOMPARE(actual, numbers);
    QCOMPARE(camera->fixedOrientation(), fixed);
    QVERIFY(camera->landscape());
    QVERIFY(!camera->isCustomized());
    // The table owns its camera objects, so a camera pointer is good only as long as its table.
    QCOMPARE(camera->parent(), _table.data());
}

void MappingAreaMissionTest::cameraDisplayNames()
{
    const QStringList list = _table->cameraBrandList();
    // The names shown to the user differ from the canonical names in places. Row 0 is Manual as a
    // canonical name but appears as "none" in this list.
    QCOMPARE(list.mid(0, 6), (QStringList{ "none", "4200", "6100", "QX1 PLUS", "jo", "C145" }));
    // Row 23 is written a7r in its canonical name and a7R here, while row 24 keeps the small r.
    // The difference is part of the expected text, and the comparison is sensitive to it.
    QCOMPARE(list[23], QStringLiteral("Sony a7R III 35mm"));
    QCOMPARE(list[24], QStringLiteral("Sony a7r IV 35mm"));
    QCOMPARE(list[27], QStringLiteral("Sony DSC-RX1R II 35mm"));
    auto name = [this](int row) { return _table->cameras()->value<CameraMetaData*>(row)->deprecatedTranslatedName(); };
    QCOMPARE(name(0), QStringLiteral("none"));
    QCOMPARE(name(1), QStringLiteral("4200"));
    // Rows 23 and 24 have no translated name, although the display list has an entry for both of
    // them; row 27 has one without the brand, while the list shows it with the brand. The display
    // list can therefore not be replaced by the translated names.
    QVERIFY(name(23).isEmpty());
    QVERIFY(name(24).isEmpty());
    QCOMPARE(name(27), QStringLiteral("DSC-RX1R II 35mm"));
    QCOMPARE(name(30), QStringLiteral("Sony RX100 II 28mm"));
    QCOMPARE(_table->currentCameraIndex(), 0);
}

void MappingAreaMissionTest::addCameras()
{
    // The spies stand before the refused calls, so that a signal sent for a camera that was not
    // added would be counted too.
    QSignalSpy camerasSpy(_table.data(), &MorvikMissionController::camerasChanged);
    QSignalSpy indexSpy(_table.data(), &MorvikMissionController::currentCameraIndexChanged);

    // An empty name, a zero sensor width and a zero trigger interval are refused without a trace:
    // the row count and the signal count stay as they were.
    QVERIFY(!_table->addNewCamera(QString(), 13.2, 8.8, 5472, 3648, 8.8, 2));
    QVERIFY(!_table->addNewCamera(QStringLiteral("X"), 0, 8.8, 5472, 3648, 8.8, 2));
    QVERIFY(!_table->addNewCamera(QStringLiteral("X"), 13.2, 8.8, 5472, 3648, 8.8, 0));
    QCOMPARE(_table->cameras()->count(), 31);
    QCOMPARE(camerasSpy.count(), 0);

    QVERIFY(_table->addNewCamera(QStringLiteral("X"), 13.2, 8.8, 5472, 3648, 8.8, 2));
    QCOMPARE(_table->cameras()->count(), 32);
    // Adding a camera also selects it. The current index moves from 0 to the new row 31 and is
    // announced once.
    QCOMPARE(_table->currentCameraIndex(), 31);
    QCOMPARE(camerasSpy.count(), 1);
    QCOMPARE(indexSpy.count(), 1);
    auto* added = _table->cameras()->value<CameraMetaData*>(31);
    QCOMPARE(added->canonicalName(), QStringLiteral("X"));
    QCOMPARE(added->brand(), QStringLiteral("X"));
    QCOMPARE(added->model(), QStringLiteral("X"));
    QCOMPARE(added->deprecatedTranslatedName(), QStringLiteral("X"));
    QVERIFY(added->isCustomized());
    QVERIFY(added->landscape());
    QVERIFY(!added->fixedOrientation());
    QCOMPARE(_table->cameraBrandList().last(), QStringLiteral("X"));

    QSettings settings;
    // Only the user's cameras are stored: the count is 1 while the table has 32 rows. The count
    // lives in a group of its own, and the cameras sit in groups numbered from 0, so stored camera
    // n of a freshly written list is table row 31 + n.
    QCOMPARE(settings.value("mappingCamera/count").toInt(), 1);
    QCOMPARE(settings.value("mappingCamera0/name").toString(), QStringLiteral("X"));
    QCOMPARE(settings.value("mappingCamera0/sensorWidth").toDouble(), 13.2);
    QCOMPARE(settings.value("mappingCamera0/sensorHeight").toDouble(), 8.8);
    QCOMPARE(settings.value("mappingCamera0/imageWidth").toDouble(), 5472.0);
    QCOMPARE(settings.value("mappingCamera0/imageHeight").toDouble(), 3648.0);
    QCOMPARE(settings.value("mappingCamera0/focalLength").toDouble(), 8.8);
    QCOMPARE(settings.value("mappingCamera0/minTriggerInterval").toDouble(), 2.0);

    // A negative number is accepted; no duplicate test on adding.
    QVERIFY(_table->addNewCamera(QStringLiteral("X"), 13.2, 8.8, 5472, 3648, 8.8, 2));
    QVERIFY(_table->addNewCamera(QStringLiteral("Negative"), -1, 8.8, 5472, 3648, 8.8, 2));
    QCOMPARE(_table->cameras()->count(), 34);
    // A new QSettings object sees the value at once, because objects for the same store within one
    // process share their data. The three are the two cameras named X and the one with the
    // negative width.
    QCOMPARE(QSettings().value("mappingCamera/count").toInt(), 3);
}

void MappingAreaMissionTest::storedCamerasAfterRestart()
{
    // Adding does not look for duplicates, so both cameras named X reach the settings, as groups 0
    // and 1. The groups written by hand below continue the numbering at 2, and the count has to be
    // raised to 5 for the reader to look at them.
    QVERIFY(_table->addNewCamera(QStringLiteral("X"), 13.2, 8.8, 5472, 3648, 8.8, 2));
    QVERIFY(_table->addNewCamera(QStringLiteral("X"), 13.2, 8.8, 5472, 3648, 8.8, 2));
    {
        QSettings settings;
        // A camera with a zero focal length, and one equal to X within 1e-12.
        settings.setValue("mappingCamera/count", 5);
        settings.setValue("mappingCamera2/name", "Zero");
        // The keys share the value 10, which would make a usable camera. The zero focal length set
        // afterwards is then the one reason for which this camera can be dropped.
        for (const char* key : { "sensorWidth", "sensorHeight", "imageWidth", "imageHeight", "minTriggerInterval" }) {
            settings.setValue(QStringLiteral("mappingCamera2/%1").arg(key), 10.0);
        }
        settings.setValue("mappingCamera2/focalLength", 0.0);
        settings.setValue("mappingCamera3/name", "X");
        // The stored width differs from 13.2 by about 1.3e-13, which is many times the spacing of
        // doubles at that size. An exact comparison would therefore see a new camera here, and
        // only a comparison with a tolerance drops it as a duplicate.
        settings.setValue("mappingCamera3/sensorWidth", 13.2 * (1 + 1e-14));
        settings.setValue("mappingCamera3/sensorHeight", 8.8);
        settings.setValue("mappingCamera3/imageWidth", 5472.0);
        settings.setValue("mappingCamera3/imageHeight", 3648.0);
        settings.setValue("mappingCamera3/focalLength", 8.8);
        settings.setValue("mappingCamera3/minTriggerInterval", 2.0);
        // A different focal length is another camera.
        settings.setValue("mappingCamera4/name", "X");
        settings.setValue("mappingCamera4/sensorWidth", 13.2);
        settings.setValue("mappingCamera4/sensorHeight", 8.8);
        settings.setValue("mappingCamera4/imageWidth", 5472.0);
        settings.setValue("mappingCamera4/imageHeight", 3648.0);
        settings.setValue("mappingCamera4/focalLength", 9.0);
        settings.setValue("mappingCamera4/minTriggerInterval", 2.0);
    }
    // A second table reads the settings while the first one is still alive, as a new start of the
    // program would. It has an owner of its own, because cleanup takes care of _table alone.
    QScopedPointer<MorvikMissionController> owner(newCameraTable());
    MorvikMissionController& restarted = *owner;
    // Of the five stored cameras two survive: the first X and the one with the focal length 9. The
    // second X, the one with the zero focal length and the nearly equal one are dropped, which
    // gives 31 + 2 = 33 rows.
    QCOMPARE(restarted.cameras()->count(), 33);
    auto* first = restarted.cameras()->value<CameraMetaData*>(31);
    QCOMPARE(first->canonicalName(), QStringLiteral("X"));
    QVERIFY(first->isCustomized());
    // The same camera reports landscape right after it is added, as addCameras checks, but not
    // after it has been read back. Code that depends on landscape() has to allow for both.
    QVERIFY(!first->landscape());
    QCOMPARE(restarted.cameras()->value<CameraMetaData*>(32)->focalLength(), 9.0);
    // Two cameras may share a name as long as their numbers differ, so a name does not identify a
    // row.
    QCOMPARE(restarted.cameraBrandList().mid(31), (QStringList{ "X", "X" }));
}

void MappingAreaMissionTest::deleteCameras()
{
    QVERIFY(_table->addNewCamera(QStringLiteral("First"), 13.2, 8.8, 5472, 3648, 8.8, 2));
    QVERIFY(_table->addNewCamera(QStringLiteral("Second"), 23.5, 15.6, 6000, 4000, 16, 1));
    // Made after the two cameras were added, since each addition moves the current index and would
    // be counted. At this point the index stands on row 32.
    QSignalSpy indexSpy(_table.data(), &MorvikMissionController::currentCameraIndexChanged);

    QVERIFY(!_table->deleteCamera(-1));
    // With 33 cameras the valid rows are 0 to 32, so 33 is the first index past the end. Like -1
    // it is refused without a signal.
    QVERIFY(!_table->deleteCamera(33));
    // Built-in rows stay: they come back at every start anyway, and missions
    // name their camera by row.
    QVERIFY(!_table->deleteCamera(3));
    QCOMPARE(_table->cameras()->count(), 33);
    QCOMPARE(_table->cameraBrandList()[3], QStringLiteral("QX1 PLUS"));
    QCOMPARE(indexSpy.count(), 0);

    QVERIFY(_table->deleteCamera(31));
    QCOMPARE(_table->cameras()->count(), 32);
    QCOMPARE(_table->cameraBrandList().count(), 32);
    QCOMPARE(_table->cameraBrandList().last(), QStringLiteral("Second"));
    // The current row was 32, not the deleted 31, and still the table goes back to row 0 instead
    // of following its camera down by one. The missions are treated differently, as the next test
    // shows.
    QCOMPARE(_table->currentCameraIndex(), 0);
    QCOMPARE(indexSpy.count(), 1);
    QSettings settings;
    QCOMPARE(settings.value("mappingCamera/count").toInt(), 1);
    // Deleting writes the remaining cameras again from group 0, so Second moves from
    // mappingCamera1 to mappingCamera0.
    QCOMPARE(settings.value("mappingCamera0/name").toString(), QStringLiteral("Second"));
    // The group of the longer list stays; the count makes the reader ignore it.
    QVERIFY(settings.contains("mappingCamera1/name"));
}

void MappingAreaMissionTest::deleteCameraMovesMissions()
{
    // Covers the three positions a mission's camera can have when row 31 is deleted: on the
    // deleted row, behind it and before it.
    QVERIFY(_table->addNewCamera(QStringLiteral("First"), 13.2, 8.8, 5472, 3648, 8.8, 2));
    QVERIFY(_table->addNewCamera(QStringLiteral("Second"), 23.5, 15.6, 6000, 4000, 16, 1));
    auto* onFirst = new MorvikMappingAreaMission(QStringLiteral("on first"), _table.data());
    auto* onSecond = new MorvikMappingAreaMission(QStringLiteral("on second"), _table.data());
    auto* onBuiltIn = new MorvikMappingAreaMission(QStringLiteral("on built-in"), _table.data());
    // The table adjusts the missions in its list. Being its child is not what this test relies on,
    // so the three are appended before the rows are changed.
    _table->missions()->append(onFirst);
    _table->missions()->append(onSecond);
    _table->missions()->append(onBuiltIn);
    onFirst->setCurrentCameraIndex(31);
    onSecond->setCurrentCameraIndex(32);
    onBuiltIn->setCurrentCameraIndex(17);
    // Kept to show that moving a mission from row 32 to row 31 changes the number of its row and
    // not its plan. The altitude and the line spacing must come out equal, since the camera behind
    // the number is still the same.
    const double secondFlightAlt = onSecond->flightAlt();
    const double secondPathDistance = onSecond->pathDistance();

    QVERIFY(_table->deleteCamera(31));
    QCOMPARE(onSecond->currentCameraIndex(), 31);
    QCOMPARE(onSecond->camera()->canonicalName(), QStringLiteral("Second"));
    QCOMPARE(onSecond->pathDistance(), secondPathDistance);
    QCOMPARE(onSecond->flightAlt(), secondFlightAlt);
    // The mission whose camera was deleted falls back to row 0, the manual camera. The one on row
    // 17 keeps its row, since nothing in front of it moved.
    QCOMPARE(onFirst->currentCameraIndex(), 0);
    QCOMPARE(onFirst->camera()->model(), QStringLiteral("Manual"));
    QCOMPARE(onBuiltIn->currentCameraIndex(), 17);

    // The mission's own delete: it moves to row 0 first, then the row goes.
    QVERIFY(onSecond->deleteCamera());
    QCOMPARE(onSecond->currentCameraIndex(), 0);
    QCOMPARE(_table->cameras()->count(), 31);
    // Empties the list without deleting its entries. The three missions are still children of the
    // table and are freed with it in cleanup.
    _table->missions()->clear();
}

// ---------------------------------------------------------------------------
// Radar-calibration items and flight-path legs

void MappingAreaMissionTest::radarCalibrationItem()
{
    RadarCalibrationMission item(2, QGeoCoordinate(47, 8, 30));
    QCOMPARE(item.flightSpeed(), 5.0);
    QCOMPARE(item.flightAlt(), 100.0);
    QCOMPARE(item.radius(), 50.0);
    QCOMPARE(item.index(), 2);
    // The altitude of 30 passed with the position is replaced by the item's own flightAlt. The
    // centre's altitude and flightAlt are one value, which the following steps check from both
    // sides.
    QCOMPARE(item.center(), QGeoCoordinate(47, 8, 100));

    QSignalSpy altSpy(&item, &RadarCalibrationMission::flightAltChanged);
    QSignalSpy centerSpy(&item, &RadarCalibrationMission::centerChanged);
    // Writing the altitude changes the centre as well, so one call sends both signals.
    item.setFlightAlt(120);
    QCOMPARE(item.center().altitude(), 120.0);
    QCOMPARE(altSpy.count(), 1);
    QCOMPARE(centerSpy.count(), 1);
    // A difference of 1e-13 counts as no change, so rounding from an input field does not set off
    // a round of signals.
    item.setFlightAlt(120.0000000000001);
    QCOMPARE(altSpy.count(), 1);
    QCOMPARE(centerSpy.count(), 1);

    // Moving the centre does not bring in a new altitude: the 30 given here is dropped and the 120
    // set before stays.
    item.setCenter(QGeoCoordinate(47.1, 8.1, 30));
    QCOMPARE(item.center(), QGeoCoordinate(47.1, 8.1, 120));
    QCOMPARE(centerSpy.count(), 2);
    item.setCenter(item.center());   // no comparison
    QCOMPARE(centerSpy.count(), 3);

    QSignalSpy radiusSpy(&item, &RadarCalibrationMission::radiusChanged);
    item.setRadius(80);
    QCOMPARE(radiusSpy.count(), 1);
    // A new radius also announces the centre, once, although the centre did not move. Whoever
    // counts centerChanged must not read it as proof of a move.
    QCOMPARE(centerSpy.count(), 4);
    QSignalSpy speedSpy(&item, &RadarCalibrationMission::flightSpeedChanged);
    item.setFlightSpeed(7);
    item.setFlightSpeed(7);
    QCOMPARE(speedSpy.count(), 1);

    // The copy takes over the index, speed, altitude, radius and centre as they stand now, after
    // the edits, and not the starting values.
    const RadarCalibrationMission copy(&item);
    QCOMPARE(copy.index(), 2);
    QCOMPARE(copy.flightSpeed(), 7.0);
    QCOMPARE(copy.flightAlt(), 120.0);
    QCOMPARE(copy.radius(), 80.0);
    QCOMPARE(copy.center(), item.center());
}

void MappingAreaMissionTest::flightPathLeg()
{
    // A new leg counts as collided until a check says otherwise, so a leg that was forgotten shows
    // up as a collision and not as clear.
    FlightPath leg(QGeoCoordinate(47, 8), QGeoCoordinate(47.01, 8));
    QCOMPARE(leg.terrainCollision(), int(FlightPath::Collided));
    // The numbers themselves are pinned, because terrainCollision() hands the state out as an int
    // and code that compares with plain numbers would break silently if the order changed.
    QCOMPARE(int(FlightPath::NoData), 0);
    QCOMPARE(int(FlightPath::NotCollided), 2);
    QSignalSpy collisionSpy(&leg, &FlightPath::collisionChanged);
    QSignalSpy coordSpy(&leg, &FlightPath::coord1Changed);
    leg.setTerrainCollision(FlightPath::NotCollided);
    leg.setTerrainCollision(FlightPath::NotCollided);
    QCOMPARE(collisionSpy.count(), 1);
    leg.setCoord1(QGeoCoordinate(47, 8));
    QCOMPARE(coordSpy.count(), 0);
    leg.setCoord1(QGeoCoordinate(47.5, 8));
    QCOMPARE(coordSpy.count(), 1);
    // The pointer type has to be known to the meta-type system by this exact name, which is what
    // lets such pointers be looked up by name at run time.
    QVERIFY(QMetaType::type("FlightPath*") != QMetaType::UnknownType);
}

// ---------------------------------------------------------------------------
// Camera geometry

void MappingAreaMissionTest::geometry_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("triggerMode");
    QTest::addColumn<double>("frontOverlap");
    QTest::addColumn<double>("minInterval");
    QTest::addColumn<double>("pixelRes");
    QTest::addColumn<double>("triggerDistance");
    QTest::addColumn<double>("pathDistance");
    QTest::addColumn<double>("flightSpeed");
    QTest::addColumn<double>("triggerIterval");

    const int landscape = MorvikMission::LandscapeOrientation;
    const int portrait = MorvikMission::PortraitOrientation;
    // The first row below works as follows: 102.857 m over 6000 px is 1.714 cm per pixel. At the
    // default 10 m/s a photo would be due every 13.714 / 10 = 1.37 s, quicker than the camera's 2
    // s, so the speed comes down to 6.5 m/s, below the limit of 13.714 / 2 = 6.857, and the
    // interval becomes 13.714 / 6.5 = 2.110 s.
    const int distance = MorvikMission::FixedDistanceTrig;
    // W = 102.857 m, H = 68.571 m at 100 m; side overlap 70 %.
    QTest::newRow("landscape, fixed distance") << landscape << distance << 80.0 << 2.0
        << 1.714 << 13.714 << 30.857 << 6.5 << 2.110;
    // Turning the camera swaps the sides of the footprint: 0.2 x 102.857 and 0.3 x 68.571 both
    // give 20.571 m. At 10 m/s that is 2.057 s per photo, just slower than the camera's minimum,
    // so the speed is left alone.
    QTest::newRow("portrait, fixed distance") << portrait << distance << 80.0 << 2.0
        << 1.714 << 20.571 << 20.571 << 10.0 << 2.057;
    // Outside the fixed-distance mode the speed and the interval keep their defaults of 10 m/s and
    // 1 s, although 1 s is quicker than this camera can manage. The limit is applied in the
    // fixed-distance mode only.
    QTest::newRow("landscape, hover and trigger") << landscape << int(MorvikMission::HoverAndTrig) << 80.0 << 2.0
        << 1.714 << 13.714 << 30.857 << 10.0 << 1.0;
    QTest::newRow("landscape, fixed time") << landscape << int(MorvikMission::FixedTimeTrig) << 80.0 << 2.0
        << 1.714 << 13.714 << 30.857 << 10.0 << 1.0;
    // A full overlap is flown at 99.9 %: 0.001 x 68.571 m.
    QTest::newRow("front overlap 100") << landscape << int(MorvikMission::HoverAndTrig) << 100.0 << 2.0
        << 1.714 << 0.0686 << 30.857 << 10.0 << 1.0;
    // The camera needs 100 s per photo, which no speed in the range can give. The speed stops at
    // 0.5 m/s instead of reaching 0, and the interval is what follows from it, 13.714 / 0.5 =
    // 27.429 s, still below what the camera asks for.
    QTest::newRow("no camera quick enough") << landscape << distance << 80.0 << 100.0
        << 1.714 << 13.714 << 30.857 << 0.5 << 27.429;
}

void MappingAreaMissionTest::geometry()
{
    QFETCH(int, orientation);
    QFETCH(int, triggerMode);
    QFETCH(double, frontOverlap);
    QFETCH(double, minInterval);
    QFETCH(double, pixelRes);
    QFETCH(double, triggerDistance);
    QFETCH(double, pathDistance);
    QFETCH(double, flightSpeed);
    QFETCH(double, triggerIterval);

    // The minimum interval is a column of the data, so the test adds its own camera rather than
    // using _exampleMission, which is bound to 2 s.
    QVERIFY(_table->addNewCamera(QStringLiteral("Example"), 36, 24, 6000, 4000, 35, minInterval));
    MorvikMappingAreaMission mission(QStringLiteral("geometry"), _table.data());
    mission.setCameraTriggerMode(triggerMode);
    mission.setFrontOverlap(frontOverlap);
    mission.setSideOverlap(70);
    mission.setCameraOrientation(orientation);
    // The camera is chosen last. Until then the mission is on the manual camera, for which no
    // footprint is applied, so the figures checked below come from one pass with the overlaps, the
    // orientation and the trigger mode already in place.
    mission.setCurrentCameraIndex(31);

    QVERIFY2(near(mission.pixelRes(), pixelRes), qPrintable(QString::number(mission.pixelRes())));
    QVERIFY2(near(mission.triggerDistance(), triggerDistance), qPrintable(QString::number(mission.triggerDistance())));
    QVERIFY2(near(mission.pathDistance(), pathDistance), qPrintable(QString::number(mission.pathDistance())));
    QVERIFY2(near(mission.flightSpeed(), flightSpeed), qPrintable(QString::number(mission.flightSpeed())));
    QVERIFY2(near(mission.triggerIterval(), triggerIterval), qPrintable(QString::number(mission.triggerIterval())));
    QVERIFY(mission.flightSpeed() > 0);
    // The limit is visible in the property itself and not just in the result: 100 was written and
    // 99.9 is read back. Without it the trigger distance would be 0.
    if (frontOverlap >= 100) {
        QCOMPARE(mission.frontOverlap(), 99.9);
    }
}

void MappingAreaMissionTest::speedWrites()
{
    QScopedPointer<MorvikMappingAreaMission> mission(_exampleMission());
    QVERIFY(near(mission->flightSpeed(), 6.5));

    QSignalSpy speedSpy(mission.data(), &MorvikMappingAreaMission::flightSpeedChanged);
    QSignalSpy intervalSpy(mission.data(), &MorvikMappingAreaMission::triggerItervalChanged);
    // At 10 m/s the photos would come every 1.37 s. The mission takes the camera's 2 s plus a
    // margin of 0.01 s instead, so the speed becomes 13.714 / 2.01 = 6.823 m/s. The message gives
    // the bare limit, 13.714 / 2 = 6.857, rounded to 6.9, and so names a slightly higher speed
    // than the one set.
    mission->setFlightSpeed(10);
    QVERIFY2(near(mission->flightSpeed(), 6.823), qPrintable(QString::number(mission->flightSpeed())));
    QVERIFY(near(mission->triggerIterval(), 2.01, 1e-9));
    QCOMPARE(speedSpy.count(), 1);
    QCOMPARE(intervalSpy.count(), 1);
    QCOMPARE(_messages.count(), 1);
    QCOMPARE(_messages[0].first, int(MorvikMessages::Dialog));
    QCOMPARE(_messages[0].second, QStringLiteral("The max speed is 6.9 m/s"));

    // A slow enough speed is taken with its interval.
    mission->setFlightSpeed(5);
    // At 5 m/s a photo is due every 2.743 s, which the camera can do, so the value is taken as it
    // is and no second message appears.
    QCOMPARE(mission->flightSpeed(), 5.0);
    QVERIFY(near(mission->triggerIterval(), 13.714 / 5));
    QCOMPARE(_messages.count(), 1);

    // A speed of 0 is dropped without a message. The interval is the distance divided by the
    // speed, so 0 could not be worked through.
    mission->setFlightSpeed(0);
    QCOMPARE(mission->flightSpeed(), 5.0);

    // pixelRes 2.0 is flown at 116.667 m; the take-off point keeps its altitude.
    const double takeoffAlt = mission->takeoffCoordinate().altitude();
    // Works the footprint backwards: at 100 m a pixel covers 1.714 cm, so 2.0 cm needs 100 x 2.0 /
    // 1.714 = 116.667 m.
    mission->setPixelRes(2.0);
    QVERIFY2(near(mission->flightAlt(), 116.667), qPrintable(QString::number(mission->flightAlt())));
    QVERIFY(near(mission->pixelRes(), 2.0, 1e-9));
    QCOMPARE(mission->takeoffCoordinate().altitude(), takeoffAlt);

    // Another orientation value applies no footprint.
    const double before = mission->triggerDistance();
    // Not one of the two known orientations. The spacing figures stay at the last good ones
    // instead of turning into zero or NaN.
    mission->setCameraOrientation(5);
    QCOMPARE(mission->triggerDistance(), before);
}

void MappingAreaMissionTest::manualCamera()
{
    MorvikMappingAreaMission mission(QStringLiteral("manual"), _table.data());
    // Row 0 is where a new mission starts, so no camera has to be chosen here.
    QCOMPARE(mission.camera()->model(), QStringLiteral("Manual"));
    mission.setFrontOverlap(50);
    QCOMPARE(mission.triggerDistance(), 10.0);   // no footprint with the manual camera
    // The manual camera still has a sensor to calculate the altitude from: 2.0 cm times 8000 px is
    // 160 m on the ground, and with a sensor width and a focal length of 30 mm each the altitude
    // equals that width.
    mission.setPixelRes(2.0);
    QVERIFY(near(mission.flightAlt(), 160));
    // The interval works out as 0.4 s, quicker than the 1.0 s listed for row 0, and still there is
    // neither a limit nor a message. The speed check does not apply to the manual camera.
    mission.setFlightSpeed(25);
    QCOMPARE(mission.flightSpeed(), 25.0);
    QVERIFY(near(mission.triggerIterval(), 10.0 / 25, 1e-12));
    QVERIFY(_messages.isEmpty());

    // The file reader's footprint also computes pixelRes for the manual camera.
    mission.setFlightAltDirect(120);
    // Called by hand, because the altitude was just set without it. The expected resolution is 120
    // m over 8000 px, or 1.5 cm, while the trigger distance keeps its 10 m.
    mission.updateCameraFootprint();
    QVERIFY(near(mission.pixelRes(), 120.0 * 30 / 30 * 100 / 8000, 1e-9));
    QCOMPARE(mission.triggerDistance(), 10.0);

    // Without a camera row nothing is computed.
    mission.setCurrentCameraIndex(99);
    // An index past the end is stored and leaves the mission without a camera. Callers of camera()
    // have to expect a null pointer, and a speed written in this state is ignored.
    QVERIFY(!mission.camera());
    mission.setFlightSpeed(3);
    QCOMPARE(mission.flightSpeed(), 25.0);
}

void MappingAreaMissionTest::triggerWrites()
{
    // Starts from the example figures: 13.714 m between photos, 6.5 m/s and 2.110 s.
    QScopedPointer<MorvikMappingAreaMission> mission(_exampleMission());
    QSignalSpy speedSpy(mission.data(), &MorvikMappingAreaMission::flightSpeedChanged);
    QSignalSpy intervalSpy(mission.data(), &MorvikMappingAreaMission::triggerItervalChanged);

    // Not above the camera's minimum: both kept, both signalled.
    mission->setTriggerIterval(1.5);
    QVERIFY(near(mission->triggerIterval(), 2.110));
    // The refused value is still answered with both signals, so a field that shows the number 1.5
    // is told to read the kept value again.
    QCOMPARE(speedSpy.count(), 1);
    QCOMPARE(intervalSpy.count(), 1);
    // In the fixed-distance mode the interval leads and the speed follows: 13.714 m every 4 s is
    // 3.43 m/s. The distance between the photos is not changed by it.
    mission->setTriggerIterval(4);
    QCOMPARE(mission->triggerIterval(), 4.0);
    QVERIFY(near(mission->flightSpeed(), 13.714 / 4));

    // Trigger distance: no check, the interval follows the speed.
    mission->setTriggerDistance(20);
    // Here the distance leads: at the 3.43 m/s set above, 20 m means a photo every 5.83 s. The
    // overlap is not consulted.
    QCOMPARE(mission->triggerDistance(), 20.0);
    QVERIFY(near(mission->triggerIterval(), 20 / mission->flightSpeed(), 1e-12));
    // 0 or less would make the hover-and-trigger shots endless.
    mission->setTriggerDistance(0);
    mission->setTriggerDistance(-5);
    // NaN needs a case of its own, since it is neither above nor below 0 and slips through a test
    // written as a plain comparison with 0.
    mission->setTriggerDistance(std::nan(""));
    QCOMPARE(mission->triggerDistance(), 20.0);

    // In the other trigger modes the interval cannot be written.
    mission->setCameraTriggerMode(MorvikMission::HoverAndTrig);
    const double interval = mission->triggerIterval();
    mission->setTriggerIterval(7);
    QCOMPARE(mission->triggerIterval(), interval);
    // 11 m/s is above the limit that applied in the fixed-distance mode, and it is taken here
    // without a message.
    mission->setFlightSpeed(11);
    QCOMPARE(mission->flightSpeed(), 11.0);
    QVERIFY(_messages.isEmpty());
}

// ---------------------------------------------------------------------------
// The model

void MappingAreaMissionTest::defaultsOfNewMission()
{
    // These values are what a new mission has before createMissionFile reads the user's stored
    // defaults over them. Several later tests lean on them, above all on flightAlt 100, speed 10,
    // a margin of -30 and an altitude tolerance of 100.
    MorvikMappingAreaMission mission(QStringLiteral("new"), _table.data());
    QCOMPARE(mission.missionType(), int(MorvikMission::MappingPolygonType));
    QCOMPARE(mission.missionStatus(), int(MorvikMission::EdittingNotSaved));
    QCOMPARE(mission.flightAlt(), 100.0);
    QCOMPARE(mission.takeoffCoordinate().altitude(), 100.0);
    // The take-off point has an altitude but no position yet, so it is not valid. Code that wants
    // to fly or measure from it has to wait until a position has been set.
    QVERIFY(!mission.takeoffCoordinate().isValid());
    QCOMPARE(mission.flightSpeed(), 10.0);
    QCOMPARE(mission.triggerIterval(), 1.0);
    QCOMPARE(mission.pixelRes(), 4.0);
    QCOMPARE(mission.frontOverlap(), 80.0);
    QCOMPARE(mission.sideOverlap(), 80.0);
    // A negative margin draws the flown area inwards, as transectsAlongAngle shows with -25 m.
    QCOMPARE(mission.polygonMargin(), -30.0);
    QCOMPARE(mission.cameraTriggerMode(), int(MorvikMission::FixedDistanceTrig));
    QCOMPARE(mission.triggerDistance(), 10.0);
    QCOMPARE(mission.pathDistance(), 10.0);
    QCOMPARE(mission.turnAroundDistance(), 10.0);
    QCOMPARE(mission.returnAlt(), 100.0);
    QCOMPARE(mission.landAlt(), 100.0);
    QCOMPARE(mission.altTolerance(), 100.0);
    QCOMPARE(mission.missionEntryTakeoffAlt(), 100.0);
    QCOMPARE(mission.hoverDelayTime(), 1.0);
    // NaN stands for a yaw that was not chosen. It is not equal to itself, so it has to be tested
    // with isnan.
    QVERIFY(std::isnan(mission.vehicleYaw()));
    QCOMPARE(mission.selectedVertex(), -1);
    QCOMPARE(mission.radarIndex(), 0);
    QCOMPARE(mission.flightTime(), QStringLiteral("00:00:00"));
    QCOMPARE(mission.parent(), _table.data());
}

void MappingAreaMissionTest::polygonOperations()
{
    // Follows one polygon through removing, splitting and moving vertices, and compares the list
    // with the model after the steps that change the number of vertices.
    MorvikMappingAreaMission mission(QStringLiteral("polygon"), _table.data());
    const QList<QGeoCoordinate> corners = square(100);
    for (int i = 0; i < 3; i++) {
        mission.appendVertex(corners[i]);
    }
    QSignalSpy editSpy(&mission, &MorvikMappingAreaMission::polygonPathEditChanged);
    mission.removeVertex(1);   // a polygon keeps three vertices
    QCOMPARE(mission.polygonPathEdit().count(), 3);
    QCOMPARE(editSpy.count(), 0);

    mission.appendVertex(corners[3]);
    // Set by hand so that the next edit has something to undo: the status must be back at not
    // saved after a vertex has been removed.
    mission.setMissionStatus(MorvikMission::Saved);
    QSignalSpy selectedSpy(&mission, &MorvikMappingAreaMission::selectedVertexChanged);
    mission.removeVertex(1);
    QCOMPARE(coordinates(mission.polygonPathEdit()), (QList<QGeoCoordinate>{ corners[0], corners[2], corners[3] }));
    QCOMPARE(modelCoordinates(mission.pathModel()), coordinates(mission.polygonPathEdit()));
    // After vertex 1 of four has gone, the selection stands on index 2, the last of the three
    // left, and is announced once with that value.
    QCOMPARE(mission.selectedVertex(), 2);
    QCOMPARE(selectedSpy.count(), 1);
    QCOMPARE(selectedSpy.first().first().toInt(), 2);
    QCOMPARE(mission.missionStatus(), int(MorvikMission::EdittingNotSaved));

    // Three indexes outside the polygon, 7, -1 and 3. With three vertices the edges are 0 to 2,
    // edge 2 being the one that closes the polygon, so 3 is the first invalid one. None of the
    // calls changes the outline.
    mission.removeVertex(7);
    mission.adjustVertex(-1, corners[1]);
    mission.splitPolygonSegment(3);
    QCOMPARE(mission.polygonPathEdit().count(), 3);

    // The closing edge's midpoint goes at the end; another edge's after its first vertex.
    mission.splitPolygonSegment(2);
    QCOMPARE(mission.polygonPathEdit().count(), 4);
    const QGeoCoordinate closing = coordinates(mission.polygonPathEdit()).last();
    // Being equally far from both ends and 50 m from one of them on a side of 100 m places the
    // point on the edge itself.
    QVERIFY(near(closing.distanceTo(corners[3]), closing.distanceTo(corners[0]), 1e-6));
    QVERIFY(near(closing.distanceTo(corners[0]), 50, 1e-3));
    // Edge 0 now runs from corner 0 to corner 2, as corner 1 was removed earlier, so its midpoint
    // lies half a diagonal, about 70.7 m, from corner 0. It is inserted at index 1 and the later
    // vertices move up by one.
    mission.splitPolygonSegment(0);
    QCOMPARE(mission.polygonPathEdit().count(), 5);
    QVERIFY(near(coordinates(mission.polygonPathEdit())[1].distanceTo(corners[0]), corners[0].distanceTo(corners[2]) / 2, 1e-3));
    QCOMPARE(modelCoordinates(mission.pathModel()), coordinates(mission.polygonPathEdit()));

    mission.adjustVertex(1, corners[1]);
    QCOMPARE(coordinates(mission.polygonPathEdit())[1], corners[1]);
    QCOMPARE(mission.pathModel()->value<VntQGeoCoordinate*>(1)->coordinate(), corners[1]);

    // There are five vertices, so 9 selects nothing. Values outside the polygon become -1 and are
    // not cut down to the nearest vertex.
    mission.setSelectedVertex(9);
    QCOMPARE(mission.selectedVertex(), -1);
    mission.setSelectedVertex(-3);
    QCOMPARE(mission.selectedVertex(), -1);
}

void MappingAreaMissionTest::centreWrites()
{
    MorvikMappingAreaMission mission(QStringLiteral("centre"), _table.data());
    const QList<QGeoCoordinate> corners = square(200);
    mission.appendVertex(corners[0]);
    mission.appendVertex(corners[1]);
    // Read while the polygon has two vertices, to compare with after updateCenter has had nothing
    // to work on.
    const QGeoCoordinate unset = mission.center();
    mission.updateCenter();   // two vertices: no centre
    QCOMPARE(mission.center(), unset);
    mission.appendVertex(corners[2]);
    mission.appendVertex(corners[3]);
    // Half the diagonal of the 200 m square, 141.4 m at 45 degrees. The allowance of 5 cm covers
    // the difference between the curved surface and the flat figure.
    const QGeoCoordinate middle = corners[0].atDistanceAndAzimuth(100 * std::sqrt(2.0), 45);
    QVERIFY2(mission.center().distanceTo(middle) < 0.05, qPrintable(QString::number(mission.center().distanceTo(middle))));

    QSignalSpy editSpy(&mission, &MorvikMappingAreaMission::polygonPathEditChanged);
    // Writing the centre back unchanged must not touch the outline, or a view that echoes the
    // value it was given would set off edits.
    mission.setCenter(mission.center());
    QCOMPARE(editSpy.count(), 0);

    const QGeoCoordinate target = mission.center().atDistanceAndAzimuth(500, 30);
    const QList<QGeoCoordinate> before = coordinates(mission.polygonPathEdit());
    const double distance = mission.center().distanceTo(target);
    // Moving the centre moves the polygon with it: each vertex has to travel the same 500 m to
    // within a centimetre, which keeps the shape, and the model has to follow the list.
    mission.setCenter(target);
    QCOMPARE(mission.center(), target);
    const QList<QGeoCoordinate> after = coordinates(mission.polygonPathEdit());
    for (int i = 0; i < after.count(); i++) {
        QVERIFY(near(before[i].distanceTo(after[i]), distance, 0.01));
    }
    QCOMPARE(modelCoordinates(mission.pathModel()), after);
}

void MappingAreaMissionTest::followModesAndEntryPoint()
{
    MorvikMappingAreaMission mission(QStringLiteral("follow"), _table.data());
    // Switched on before the spies exist, so that the counts below belong to the switch to terrain
    // alone. The two ways of following exclude each other, and turning one on turns the other off
    // with a signal of its own.
    mission.setFollowRadar(true);
    QSignalSpy terrainSpy(&mission, &MorvikMappingAreaMission::followTerrainChanged);
    QSignalSpy radarSpy(&mission, &MorvikMappingAreaMission::followRadarChanged);
    mission.setFollowTerrain(true);
    QVERIFY(mission.followTerrain());
    QVERIFY(!mission.followRadar());
    QCOMPARE(terrainSpy.count(), 1);
    QCOMPARE(radarSpy.count(), 1);
    mission.setFollowRadar(true);
    QVERIFY(!mission.followTerrain());

    mission.setMissionStatus(MorvikMission::Saved);
    for (int i = 0; i < 4; i++) {
        mission.rotateEntryPoint();
        // The entry point runs through 1, 2, 3 and back to 0, one number per corner.
        QCOMPARE(mission.entryPoint(), (i + 1) % 4);
    }
    mission.setVehicleYawNaN();
    // Neither turning the entry point nor setting the yaw to NaN marks the mission as edited,
    // whereas writing a yaw does. A caller that has to record the first two must set the status
    // itself.
    QCOMPARE(mission.missionStatus(), int(MorvikMission::Saved));
    mission.setVehicleYaw(30);
    QCOMPARE(mission.missionStatus(), int(MorvikMission::EdittingNotSaved));
}

void MappingAreaMissionTest::radarSwitchWithoutTransects()
{
    MorvikMappingAreaMission mission(QStringLiteral("radar"), _table.data());
    // Without a polygon there is no first or last transect point to place the items at. The switch
    // stays on, and an index of -1 says that there is no item to show.
    mission.setRadarCaliEnable(true);
    QVERIFY(mission.radarCaliEnable());
    QCOMPARE(mission.radarIndex(), -1);
    QCOMPARE(mission.radarModel()->count(), 0);

    mission.createRadarCalibrations(QGeoCoordinate(47, 8), QGeoCoordinate(47.01, 8));
    QCOMPARE(mission.radarModel()->count(), 2);
    QCOMPARE(mission.radarModel()->value<RadarCalibrationMission*>(0)->index(), 0);
    // The two items carry the indexes 0 and 2, not 0 and 1, so index() must not be used as a
    // position in the model.
    QCOMPARE(mission.radarModel()->value<RadarCalibrationMission*>(1)->index(), 2);
    QCOMPARE(mission.radarIndex(), 0);
    mission.setRadarCaliEnable(false);
    QCOMPARE(mission.radarIndex(), -1);
    // Switching off keeps both items and just drops the selection, so a count above 0 does not
    // mean that the calibration is on. queryPath below tests the switch as well for that reason.
    QCOMPARE(mission.radarModel()->count(), 2);
}

void MappingAreaMissionTest::smoothing()
{
    QList<double> out;
    // Three values are too few to smooth and come back as they are.
    MorvikMappingAreaMission::smoothHeights({ 1, 2, 3 }, out);
    QCOMPARE(out, (QList<double>{ 1, 2, 3 }));

    // A straight line stays straight but for the second and the last but one
    // value, whose weights (5 4 3 2 1 -1) / 14 do not keep a slope; a single
    // spike is spread over seven points.
    QList<double> line;
    for (int i = 0; i < 10; i++) {
        line.append(3 * i + 5);
    }
    MorvikMappingAreaMission::smoothHeights(line, out);
    QCOMPARE(out.count(), 10);
    QList<double> expectedLine = line;
    // The weights laid on the first six values of the line, 5 8 11 14 17 20: 25 + 32 + 33 + 28 +
    // 17 - 20 = 115, over 14 that is 8.21 instead of 8. The last but one value is the mirror
    // image: 160 + 116 + 78 + 46 + 20 - 17 = 403, over 14 that is 28.79 instead of 29.
    expectedLine[1] = 115.0 / 14;
    expectedLine[8] = 403.0 / 14;
    for (int i = 0; i < 10; i++) {
        QVERIFY2(near(out[i], expectedLine[i], 1e-9), qPrintable(QStringLiteral("%1: %2").arg(i).arg(out[i])));
    }
    const QList<double> spike{ 0, 0, 0, 0, 28, 0, 0, 0, 0 };
    MorvikMappingAreaMission::smoothHeights(spike, out);
    // In the middle each value is the plain mean of seven, so the spike of 28 gives 4 at the three
    // places whose seven values lie within the list. Towards the ends the weight of the spike
    // falls, down to 28 / 28 = 1.
    const QList<double> expected = { 1, 2, 3, 4, 4, 4, 3, 2, 1 };
    for (int i = 0; i < 9; i++) {
        QVERIFY2(near(out[i], expected[i], 1e-9), qPrintable(QStringLiteral("%1: %2").arg(i).arg(out[i])));
    }
}

// ---------------------------------------------------------------------------
// The user's defaults and the mission's file

void MappingAreaMissionTest::settingsRoundTrip()
{
    // Nearly each value written here differs from the default of a new mission, so that a value
    // that was not restored shows up as its default.
    QScopedPointer<MorvikMappingAreaMission> saved(_exampleMission());
    saved->setCameraOrientation(MorvikMission::PortraitOrientation);
    saved->setCameraTriggerMode(MorvikMission::HoverAndTrig);
    saved->setFlightAlt(80);
    saved->setFollowRadar(true);
    saved->setMissionEntryMode(MorvikMission::MissionEntryExitModeEfficiency);
    saved->setMissionEntryTakeoffAlt(55);
    saved->setAltTolerance(40);
    saved->setMissionFinishAcion(MorvikMission::LandNow);
    saved->setFrontOverlap(75);
    saved->setSideOverlap(65);
    saved->setTurnAroundDistance(12);
    saved->setRouteAngle(33);
    saved->setPolygonMargin(-10);
    saved->setVehicleYaw(45);
    saved->saveConfiguration();

    QSettings settings;
    settings.beginGroup(MorvikMappingAreaMission::kConfigurationGroup);
    // The row number is stored together with the camera's name and numbers. The reader needs both
    // to find out whether the row still holds the same camera, and storedSettingsEdges covers the
    // case where it does not.
    QCOMPARE(settings.value("cameraIndex").toInt(), 31);
    // The key names are the stored format and are used as they are spelled. A corrected spelling
    // would no longer find what was saved before.
    QCOMPARE(settings.value("cameraNmae").toString(), QStringLiteral("Example"));
    QCOMPARE(settings.value("cameraSensorWidth").toDouble(), 36.0);
    QCOMPARE(settings.value("cameraFocalLength").toDouble(), 35.0);
    QCOMPARE(settings.value("cameraTriggerInterval").toDouble(), 2.0);
    QCOMPARE(settings.value("vehicleYaw").toDouble(), 45.0);
    // The radar calibration was never switched on in this mission, and its altitude is not written
    // then.
    QVERIFY(!settings.contains("radarCaliFlightAltBefore"));
    settings.endGroup();

    auto* restored = new MorvikMappingAreaMission(QStringLiteral("restored"), _table.data());
    // The mission is a child of the table as well. That is no conflict, because the scoped pointer
    // deletes it first and a deleted child leaves its parent's list.
    QScopedPointer<MorvikMappingAreaMission> owner(restored);
    restored->appendVertices(square(300));
    // This one call reads the stored defaults, places the take-off point and writes the file. It
    // comes after the polygon, because the take-off point is derived from the centre of the area.
    restored->createMissionFile();
    QCOMPARE(restored->currentCameraIndex(), 31);
    QCOMPARE(restored->cameraOrientation(), int(MorvikMission::PortraitOrientation));
    QCOMPARE(restored->cameraTriggerMode(), int(MorvikMission::HoverAndTrig));
    // Restored in time for the camera geometry: in portrait the 36 mm side lies along the track,
    // so the 25 % not overlapped is 0.25 x 80 x 36 / 35 = 20.571 m, which is checked further down.
    // With the default altitude it would be 25.714 m.
    QCOMPARE(restored->flightAlt(), 80.0);
    QVERIFY(restored->followRadar());
    QVERIFY(!restored->followTerrain());
    QCOMPARE(restored->missionEntryMode(), int(MorvikMission::MissionEntryExitModeEfficiency));
    QCOMPARE(restored->missionEntryTakeoffAlt(), 55.0);
    QCOMPARE(restored->altTolerance(), 40.0);
    QCOMPARE(restored->missionFinishAcion(), int(MorvikMission::LandNow));
    QCOMPARE(restored->frontOverlap(), 75.0);
    QCOMPARE(restored->sideOverlap(), 65.0);
    QCOMPARE(restored->turnAroundDistance(), 12.0);
    QCOMPARE(restored->routeAngle(), 33.0);
    QCOMPARE(restored->polygonMargin(), -10.0);
    QCOMPARE(restored->vehicleYaw(), 45.0);
    // The geometry ran with the restored camera and altitude (80 m, portrait).
    QVERIFY(near(restored->triggerDistance(), 0.25 * 80 * 36 / 35));
    // The take-off point starts at the area's centre.
    QVERIFY(restored->takeoffCoordinate().isValid());
    QVERIFY(restored->takeoffCoordinate().distanceTo(restored->center()) < 0.01);
    QVERIFY(QFileInfo::exists(restored->missionFilePath()));
}

void MappingAreaMissionTest::storedSettingsEdges()
{
    {
        QSettings settings;
        settings.beginGroup(MorvikMappingAreaMission::kConfigurationGroup);
        // Both ways of following are stored as on, a state the setters cannot produce. Terrain is
        // expected to win.
        settings.setValue("followTerrain", true);
        settings.setValue("followRadar", true);
        // A word that is not a number. It has to read as no yaw, NaN, and not as 0, which would be
        // a course to the north.
        settings.setValue("vehicleYaw", "null");
        settings.setValue("cameraTriggerMode", 2);   // fixed time: not restored
        settings.setValue("missionFinishAcion", 7);  // out of range: kept
        // A camera that differs from row 3: added to the table, the row kept.
        settings.setValue("cameraIndex", 3);
        settings.setValue("cameraNmae", "Other");
        settings.setValue("cameraSensorWidth", 10.0);
        settings.setValue("cameraSensorHeight", 8.0);
        settings.setValue("cameraImageWidth", 4000.0);
        settings.setValue("cameraImageHeight", 3000.0);
        settings.setValue("cameraFocalLength", 9.0);
        settings.setValue("cameraTriggerInterval", 1.5);
        settings.setValue("radarCaliEnable", true);
        settings.setValue("radarCaliFlightAltBefore", 60.0);
    }
    MorvikMappingAreaMission mission(QStringLiteral("edges"), _table.data());
    // A yaw is set before the defaults are read, so that the NaN checked later can only come from
    // the settings.
    mission.setVehicleYaw(10);
    // Counts the announcement for the value 7 that is out of range: the property keeps
    // ReturnToHome but is signalled once all the same.
    QSignalSpy finishSpy(&mission, &MorvikMappingAreaMission::missionFinishAcionChanged);
    mission.appendVertices(square(300));
    mission.createMissionFile();
    QVERIFY(mission.followTerrain());
    QVERIFY(!mission.followRadar());
    QVERIFY(std::isnan(mission.vehicleYaw()));
    QCOMPARE(mission.cameraTriggerMode(), int(MorvikMission::FixedDistanceTrig));
    QCOMPARE(mission.missionFinishAcion(), int(MorvikMission::ReturnToHome));
    QCOMPARE(finishSpy.count(), 1);
    // The stored camera became row 31 of the table, yet the mission itself stays on the row it
    // had, 0. Adding a camera to the table and choosing it for the mission are separate here.
    QCOMPARE(mission.currentCameraIndex(), 0);
    QCOMPARE(_table->cameras()->count(), 32);
    QCOMPARE(_table->cameras()->value<CameraMetaData*>(31)->canonicalName(), QStringLiteral("Other"));
    QVERIFY(mission.radarCaliEnable());

    // NaN is stored as the text "NaN"; an empty text reads as NaN too.
    mission.saveConfiguration();
    QCOMPARE(QSettings().value(QStringLiteral("%1/vehicleYaw").arg(MorvikMappingAreaMission::kConfigurationGroup)).toString(),
             QStringLiteral("NaN"));
    QSettings().setValue(QStringLiteral("%1/vehicleYaw").arg(MorvikMappingAreaMission::kConfigurationGroup), QString());
    // A second mission is needed, because the first has read its defaults already. The yaw of 10
    // serves the same purpose as above.
    MorvikMappingAreaMission empty(QStringLiteral("empty yaw"), _table.data());
    empty.setVehicleYaw(10);
    empty.appendVertices(square(300));
    empty.createMissionFile();
    QVERIFY(std::isnan(empty.vehicleYaw()));
}

void MappingAreaMissionTest::missionFileNames()
{
    const QString folder = QDir(_saveDir->path()).filePath(QStringLiteral("Missions"));
    // An empty file is enough to take the name; its content plays no part in the choice of a free
    // one.
    QFile taken(QDir(folder).filePath(QStringLiteral("Mission1.mission")));
    QVERIFY(taken.open(QIODevice::WriteOnly));
    taken.close();

    MorvikMappingAreaMission first(QStringLiteral("Mission1"), _table.data());
    first.appendVertices(square(100));
    QSignalSpy nameSpy(&first, &MorvikMission::nameChanged);
    first.createMissionFile();
    // The mission is renamed along with its file, so the two stay in step, and the change is
    // announced once.
    QCOMPARE(first.name(), QStringLiteral("Mission1_1"));
    QCOMPARE(nameSpy.count(), 1);
    QVERIFY(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("Mission1_1.mission"))));

    MorvikMappingAreaMission second(QStringLiteral("Mission1"), _table.data());
    second.appendVertices(square(100));
    second.createMissionFile();
    // The number is counted up from the name asked for: Mission1 and Mission1_1 are both taken
    // now, which gives Mission1_2 and not Mission1_1_1.
    QCOMPARE(second.name(), QStringLiteral("Mission1_2"));
}

void MappingAreaMissionTest::cancelledEdit()
{
    // Held by a plain pointer, since the mission is handed to the table's list and taken out and
    // deleted by hand at the end.
    auto* mission = new MorvikMappingAreaMission(QStringLiteral("edited"), _table.data());
    mission->appendVertices(square(250));
    mission->createMissionFile();
    // Gives the mission a state that differs from the defaults before the edit begins: overlap 65,
    // entry point 1 and two radar items. Otherwise a restore that just reset everything would pass
    // as well.
    mission->setFrontOverlap(65);
    mission->rotateEntryPoint();
    mission->createRadarCalibrations(QGeoCoordinate(47.3, 8.5), QGeoCoordinate(47.301, 8.5));
    _table->missions()->insert(0, mission);
    // beginMissionEdit and cancelMissionEdit take no mission; they act on the current one, so it
    // has to be in the list and chosen first.
    _table->setCurrentMissionIndex(0);

    const QList<QGeoCoordinate> polygon = coordinates(mission->polygonPathEdit());
    const QGeoCoordinate center = mission->center();
    const QGeoCoordinate takeoff = mission->takeoffCoordinate();
    // Takes the copy that a cancel goes back to. The values to compare with are read before this
    // call.
    _table->beginMissionEdit();
    QCOMPARE(mission->missionStatus(), int(MorvikMission::EdittingNoChanged));

    // Touches the different kinds of state in turn: single vertices, their number, the whole
    // outline, a plain value, the entry point, the take-off point, an object inside the radar
    // model and the selection.
    mission->adjustVertex(1, polygon[1].atDistanceAndAzimuth(40, 10));
    mission->appendVertex(polygon[0].atDistanceAndAzimuth(30, 200));
    mission->setCenter(center.atDistanceAndAzimuth(100, 90));
    mission->setFrontOverlap(90);
    mission->rotateEntryPoint();
    mission->setTakeoffCoordinate(QGeoCoordinate(47, 8, 50));
    // This changes an item held by pointer. It can only be undone if the copy has radar items of
    // its own rather than the same objects.
    mission->radarModel()->value<RadarCalibrationMission*>(0)->setRadius(99);
    mission->setSelectedVertex(2);
    QCOMPARE(mission->missionStatus(), int(MorvikMission::EdittingNotSaved));

    _table->cancelMissionEdit();
    QCOMPARE(coordinates(mission->polygonPathEdit()), polygon);
    QCOMPARE(modelCoordinates(mission->pathModel()), polygon);
    QCOMPARE(mission->center(), center);
    QCOMPARE(mission->takeoffCoordinate(), takeoff);
    QCOMPARE(mission->frontOverlap(), 65.0);
    QCOMPARE(mission->entryPoint(), 1);
    QCOMPARE(mission->selectedVertex(), -1);
    QCOMPARE(mission->radarModel()->count(), 2);
    QCOMPARE(mission->radarModel()->value<RadarCalibrationMission*>(0)->radius(), 50.0);
    QCOMPARE(mission->missionStatus(), int(MorvikMission::Saved));
    QCOMPARE(_table->missionStatus(), int(MorvikMissionController::Saved));
    for (int i = 0; i < mission->pathModel()->count(); i++) {
        // The vertex objects must belong to the mission after the restore. One that still had
        // another parent would be deleted together with that parent and leave a dangling entry in
        // the model.
        QCOMPARE(mission->pathModel()->get(i)->parent(), mission);
    }

    // A second cancel has no copy to restore from.
    mission->setFrontOverlap(70);
    _table->cancelMissionEdit();
    // The first cancel used the copy up. The overlap written since then stays, so a stray second
    // cancel does not throw away later work.
    QCOMPARE(mission->frontOverlap(), 70.0);
    // The list is emptied before the mission is deleted, so it does not hold a pointer to a
    // deleted object.
    _table->missions()->clear();
    delete mission;
}

// ---------------------------------------------------------------------------
// The survey pattern

namespace {

// Works on a copy and leaves the given position as it is.
QGeoCoordinate at(const QGeoCoordinate& position, double altitude)
{
    QGeoCoordinate point = position;
    point.setAltitude(altitude);
    return point;
}

// The polygon of the given local (east, north) metres about kOrigin.
QList<QGeoCoordinate> localArea(const QList<QPointF>& points)
{
    QList<QGeoCoordinate> list;
    for (const QPointF& point : points) {
        QGeoCoordinate coordinate;
        // The points are written as (east, north), as on a map, while the conversion takes north
        // first, hence y before x. local() below swaps them back, and the two must stay inverse to
        // each other.
        convertNedToGeo(point.y(), point.x(), 0, kOrigin, coordinate);
        coordinate.setAltitude(0);
        list.append(coordinate);
    }
    return list;
}

// Clockwise (north up) rectangle of width east and height north metres.
QList<QGeoCoordinate> rectangle(double width, double height)
{
    // Starts at the south-west corner, so vertex 2 is the north-east one and edge 0 is the west
    // side; tests that name a vertex or an edge by number depend on this order.
    return localArea({ { 0, 0 }, { 0, height }, { width, height }, { width, 0 } });
}

QPointF local(const QGeoCoordinate& coordinate)
{
    double north = 0, east = 0, down = 0;
    convertGeoToNed(coordinate, kOrigin, north, east, down);
    return QPointF(east, north);
}

// Terrain heights of a path leg by leg, sampled every 30 m as the terrain
// service samples them, from the height function of local (east, north).
QList<TerrainPathQuery::PathHeightInfo_t> legsOf(const QList<QGeoCoordinate>& path,
                                                 const std::function<double(const QPointF&)>& terrain)
{
    // One entry per pair of neighbouring points, in path order. A path with fewer than two points
    // gives an empty list.
    QList<TerrainPathQuery::PathHeightInfo_t> legs;
    for (int k = 0; k + 1 < path.count(); k++) {
        const QGeoCoordinate& a = path[k];
        const QGeoCoordinate& b = path[k + 1];
        const double distance = a.distanceTo(b);
        // Rounded up, so that samples are at most 30 m apart: 299 m gives 10 steps of 29.9 m and
        // 11 samples.
        const int steps = int(std::ceil(distance / 30));
        TerrainPathQuery::PathHeightInfo_t leg;
        QList<QGeoCoordinate> samples;
        // Two points at the same place still need two samples. This happens with radar
        // calibration, where the first centre lies over the first transect point; without the
        // branch the division by steps would be by zero.
        if (steps == 0) {
            samples = { a, b };
            leg.distanceBetween = leg.finalDistanceBetween = distance;
        } else {
            for (int s = 0; s <= steps; s++) {
                const double f = double(s) / steps;
                // The last sample is the end point itself, so rounding cannot leave it slightly
                // off. The longitudes are interpolated as plain numbers, which is why a path
                // across the antimeridian needs legsAbout instead.
                samples.append(s == steps ? b : QGeoCoordinate(a.latitude() + (b.latitude() - a.latitude()) * f,
                                                               a.longitude() + (b.longitude() - a.longitude()) * f));
            }
            leg.distanceBetween = samples[0].distanceTo(samples[1]);
            leg.finalDistanceBetween = samples[steps - 1].distanceTo(samples[steps]);
        }
        for (const QGeoCoordinate& sample : samples) {
            leg.heights.append(terrain(local(sample)));
        }
        legs.append(leg);
    }
    return legs;
}

// The path the mission queries: take-off, radar centre before, every
// transect point, radar centre after, and home again on ReturnToHome.
QList<QGeoCoordinate> queryPath(const MorvikMappingAreaMission& mission)
{
    // The answer is matched to the path by position alone, one leg per pair of points. If the
    // mission changes the order or the number of the points it asks about, this has to change with
    // it, or the heights end up on the wrong legs.
    QList<QGeoCoordinate> path{ mission.takeoffCoordinate() };
    // Both the switch and the items are needed, as the items stay in the model after the switch
    // has been turned off.
    const bool radar = mission.radarCaliEnable() && mission.radarModel()->count() > 0;
    if (radar) {
        path.append(mission.radarModel()->value<RadarCalibrationMission*>(0)->center());
    }
    // Reads the transects that the query was made for and not the current ones, so the path still
    // fits the query after the area has been laid out again.
    for (const QList<PathPoint>& transect : mission.queriedTransects()) {
        for (const PathPoint& point : transect) {
            path.append(point.coordinate);
        }
    }
    if (mission.radarCaliEnable() && mission.radarModel()->count() > 1) {
        path.append(mission.radarModel()->value<RadarCalibrationMission*>(1)->center());
    }
    if (mission.missionFinishAcion() == MorvikMission::ReturnToHome) {
        path.append(mission.takeoffCoordinate());
    }
    return path;
}

// Queries and answers at once with the given terrain.
void answer(MorvikMappingAreaMission& mission, const std::function<double(const QPointF&)>& terrain)
{
    // The query has to come first, because it fixes the transects that queryPath reads. The answer
    // is then given through the mission's own slot, so the heights are those of the test and no
    // elevation files are needed.
    mission.elevationQuery();
    mission.pathTerrainData(true, legsOf(queryPath(mission), terrain));
}

QString itemLine(const MissionItem* item)
{
    // The formats decide how much of a difference the golden files notice: seven decimals of a
    // degree are about a centimetre, and heights go to two decimals. Rounding in the last digits
    // of a double does not show. Changing a format means writing the golden files again.
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11")
        .arg(item->sequenceNumber()).arg(item->command()).arg(item->frame()).arg(item->param1(), 0, 'g', 6)
        .arg(item->param2(), 0, 'g', 6).arg(item->param3(), 0, 'g', 6).arg(item->param4(), 0, 'g', 6)
        .arg(item->param5(), 0, 'f', 7).arg(item->param6(), 0, 'f', 7).arg(item->param7(), 0, 'f', 2)
        .arg(item->autoContinue() ? 1 : 0);
}

QList<int> kinds(const QList<PathPoint>& points)
{
    // Reduces a path to the kinds of its points, so that its structure can be compared apart from
    // positions and heights.
    QList<int> list;
    for (const PathPoint& point : points) {
        list.append(point.kind);
    }
    return list;
}

} // namespace

// A mission on the manual camera over the given area, margin 0, spacing 12 m
// (the lines start 1000 m outside the area's west edge: a spacing of 12 m
// keeps them off the edges), the take-off point 100 m south of the area's
// south-west corner.
static MorvikMappingAreaMission* surveyMission(QObject* parent, const QList<QGeoCoordinate>& polygon)
{
    // The parent owns the mission, and most callers also hold it in a scoped pointer. The camera
    // is the manual one a new mission starts with, so no footprint interferes with the spacing set
    // below.
    auto* mission = new MorvikMappingAreaMission(QStringLiteral("survey"), parent);
    mission->appendVertices(polygon);
    mission->updateCenter();
    // Measured from kOrigin and not from the polygon, so this is the corner named above only for
    // areas that start at the origin, as those passed in here do.
    QGeoCoordinate takeoff = kOrigin.atDistanceAndAzimuth(100, 180);
    takeoff.setAltitude(100);
    mission->setTakeoffCoordinate(takeoff);
    mission->setPolygonMargin(0);
    mission->setPathDistance(12);
    return mission;
}

void MappingAreaMissionTest::transectsAlongAngle_data()
{
    QTest::addColumn<double>("angle");
    QTest::addColumn<bool>("clockwise");
    QTest::addColumn<QList<double>>("across");   // where the transects lie across their direction
    // With the margin of 25 m the inner area runs from 25 to 75 m. The lines start 1000 m west of
    // it, at -975 m, and go on in steps of 12 m: step 84 lands at 33 m, the first one inside, and
    // 69 m is the last before 75.
    QTest::newRow("angle 0") << 0.0 << true << QList<double>{ 33, 45, 57, 69 };
    // At 90 degrees the count runs from the other side: 67 m lies 8 m inside the north edge at 75
    // m, just as 33 m lies 8 m inside the west edge in the row above.
    QTest::newRow("angle 90") << 90.0 << true << QList<double>{ 31, 43, 55, 67 };
    QTest::newRow("angle 0, drawn counter-clockwise") << 0.0 << false << QList<double>{ 33, 45, 57, 69 };
}

void MappingAreaMissionTest::transectsAlongAngle()
{
    QFETCH(double, angle);
    QFETCH(bool, clockwise);
    QFETCH(QList<double>, across);

    QList<QGeoCoordinate> polygon = rectangle(100, 100);
    if (!clockwise) {
        // The same square drawn the other way round. The margin has to go inwards here too, not
        // outwards.
        std::reverse(polygon.begin(), polygon.end());
    }
    QScopedPointer<MorvikMappingAreaMission> mission(surveyMission(_table.data(), polygon));
    // -25 m keeps the path 25 m inside the area, whichever way it was drawn.
    mission->setPolygonMargin(-25);
    mission->setRouteAngle(angle);

    QVERIFY2(near(mission->flightArea(), 2500, 1), qPrintable(QString::number(mission->flightArea())));
    const QList<QList<PathPoint>> transects = mission->transectPoints();
    QCOMPARE(transects.count(), across.count());
    // The list for the display is flat, with the two ends of each transect one after the other.
    QCOMPARE(mission->visualTransects().count(), 2 * across.count());
    QList<double> positions;
    for (int i = 0; i < transects.count(); i++) {
        QCOMPARE(transects[i].count(), 2);
        QCOMPARE(transects[i].first().kind, int(PathPoint::PointTransectEntry));
        QCOMPARE(transects[i].last().kind, int(PathPoint::PointTransectExit));
        QCOMPARE(transects[i].first().frame, int(PathPoint::RelativeFrame));
        const QPointF entry = local(transects[i].first().coordinate);
        const QPointF exit = local(transects[i].last().coordinate);
        QVERIFY(near(QLineF(entry, exit).length(), 50, 0.01));
        // Along north at 0 degrees, along east at 90; 12 m apart; back and forth.
        const double position = angle == 0 ? entry.x() : entry.y();
        // Rounded to the centimetre so that the whole list can be compared exactly with the
        // written positions.
        positions.append(std::round(position * 100) / 100);
        QVERIFY(near(angle == 0 ? exit.x() : exit.y(), position, 0.01));
        if (i > 0) {
            const QPointF previousEntry = local(transects[i - 1].first().coordinate);
            // Neighbouring entries lie 50 m apart along the line, the full length of a transect:
            // each one starts on the side where the previous one ended.
            const double along = angle == 0 ? entry.y() - previousEntry.y() : entry.x() - previousEntry.x();
            QVERIFY(near(std::abs(along), 50, 0.01));
        }
    }
    // The order in which the lines are flown depends on the entry corner, which is not the subject
    // here, so the positions are sorted first.
    std::sort(positions.begin(), positions.end());
    QCOMPARE(positions, across);
}

void MappingAreaMissionTest::entryCorners()
{
    QScopedPointer<MorvikMappingAreaMission> mission(surveyMission(_table.data(), rectangle(100, 100)));
    mission->setPolygonMargin(-25);
    QList<QPointF> entries;
    for (int corner = 0; corner < 4; corner++) {
        QCOMPARE(mission->entryPoint(), corner);
        // The pattern is laid out by hand, so that the transects read next belong to the entry
        // corner just chosen.
        mission->rebuildSinglePolygon();
        const QList<QList<PathPoint>> transects = mission->transectPoints();
        entries.append(local(transects.first().first().coordinate));
        // Transect 0 is never turned by the back and forth.
        const QPointF second = local(transects[1].first().coordinate);
        // The second transect has to begin at the same north as the first one ends, or the flight
        // would cross the area without taking a photo.
        QVERIFY(near(second.y(), local(transects[0].last().coordinate).y(), 0.01));
        mission->rotateEntryPoint();
    }
    QCOMPARE(mission->entryPoint(), 0);
    // The four corners of the pattern, each once.
    for (int i = 0; i < 4; i++) {
        // The outermost lines are at 33 and 69 m, and the lines run from 25 to 75 m north. These
        // conditions leave four places, and as the four entries also differ pairwise, each place
        // is taken once.
        QVERIFY(near(entries[i].x(), 33, 0.01) || near(entries[i].x(), 69, 0.01));
        QVERIFY(near(entries[i].y(), 25, 0.01) || near(entries[i].y(), 75, 0.01));
        for (int j = 0; j < i; j++) {
            QVERIFY(QLineF(entries[i], entries[j]).length() > 1);
        }
    }
}

void MappingAreaMissionTest::shotPoints_data()
{
    QTest::addColumn<double>("height");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("shots");
    // Shots fall at 10, 20 up to 90 m, and the exit follows at 95 m.
    QTest::newRow("95 m, hover and trigger") << 95.0 << int(MorvikMission::HoverAndTrig) << 9;
    // The extra centimetre is needed: on exactly 100 m, rounding would decide whether the tenth
    // shot still falls within the transect.
    QTest::newRow("100 m, hover and trigger") << 100.01 << int(MorvikMission::HoverAndTrig) << 10;
    // In this mode the transects hold just their entry and exit. The estimate at the end still
    // counts photos, 4 x floor(95 / 10) = 36, so it cannot be checked against the number of shot
    // points.
    QTest::newRow("95 m, fixed distance") << 95.0 << int(MorvikMission::FixedDistanceTrig) << 0;
}

void MappingAreaMissionTest::shotPoints()
{
    QFETCH(double, height);
    QFETCH(int, mode);
    QFETCH(int, shots);

    QScopedPointer<MorvikMappingAreaMission> mission(surveyMission(_table.data(), rectangle(50, height)));
    mission->setCameraTriggerMode(mode);
    mission->setTriggerDistance(10);
    const QList<QList<PathPoint>> transects = mission->transectPoints();
    // The lines lie at 8, 20, 32 and 44 m across the width of 50 m.
    QCOMPARE(transects.count(), 4);
    for (const QList<PathPoint>& transect : transects) {
        QCOMPARE(transect.count(), shots + 2);
        const QGeoCoordinate entry = transect.first().coordinate;
        for (int k = 1; k <= shots; k++) {
            QCOMPARE(transect[k].kind, int(PathPoint::PointShot));
            // The distances are measured from the entry of each transect, so the count starts
            // again on each line and does not run on over the turns.
            QVERIFY(near(entry.distanceTo(transect[k].coordinate), 10 * k, 1e-6));
        }
    }
    if (shots == 10) {
        QVERIFY(transects[0][10].coordinate.distanceTo(transects[0].last().coordinate) < 0.02);
    }
    // The estimate counts whole trigger distances per transect.
    QCOMPARE(mission->photoCountEstimate(), 4 * int(std::floor(height / 10)));
}

void MappingAreaMissionTest::spacingFloorAndNarrowArea()
{
    QScopedPointer<MorvikMappingAreaMission> mission(surveyMission(_table.data(), rectangle(20, 20)));
    QSignalSpy spacingSpy(mission.data(), &MorvikMappingAreaMission::pathDistanceChanged);
    mission->setPathDistance(0.2);
    // The spacing has a floor of 1 m, which bounds the number of lines a small area can produce.
    // The stored value is the corrected one.
    QCOMPARE(mission->pathDistance(), 1.0);
    QCOMPARE(spacingSpy.count(), 1);   // the write's own signal only
    QVERIFY(mission->transectPoints().count() >= 19);

    // Narrower than the spacing: no transect, no take-off legs, no time.
    QScopedPointer<MorvikMappingAreaMission> narrow(surveyMission(_table.data(), rectangle(4, 50)));
    // The lines nearest to the area lie at -4 and 8 m, on either side of its 4 m width.
    QCOMPARE(narrow->transectPoints().count(), 0);
    QCOMPARE(narrow->photoCountEstimate(), 0);
    // Without transects the legs from and to the take-off point are not counted either, so an
    // empty pattern does not look like a short flight.
    QCOMPARE(narrow->flightDistanceSum(), 0.0);
    QCOMPARE(narrow->flightTime(), QStringLiteral("00:00:00"));
}

// A vertex moved to a pole or half the globe away (typed, or read back)
// would ask for hundreds of thousands of transects: the area gets none, and
// the figures of none, instead of holding the window.
void MappingAreaMissionTest::areaAcrossTheGlobeHasNoTransects_data()
{
    QTest::addColumn<QGeoCoordinate>("vertex");
    QTest::newRow("south pole")            << QGeoCoordinate(-90, kOrigin.longitude(), 0);
    QTest::newRow("north pole")            << QGeoCoordinate(90, kOrigin.longitude(), 0);
    QTest::newRow("half the globe away")   << QGeoCoordinate(kOrigin.latitude(), kOrigin.longitude() - 179, 0);
}

void MappingAreaMissionTest::areaAcrossTheGlobeHasNoTransects()
{
    QFETCH(QGeoCoordinate, vertex);
    QScopedPointer<MorvikMappingAreaMission> mission(surveyMission(_table.data(), rectangle(100, 100)));
    // Shows that the area has a pattern before the vertex is moved, so that the zero further down
    // is the work of the move.
    QVERIFY(mission->transectPoints().count() > 0);
    mission->adjustVertex(2, vertex);
    // Laid out now rather than by the edit's short timer.
    mission->rebuildSinglePolygon();
    QCOMPARE(mission->transectPoints().count(), 0);
    QCOMPARE(mission->photoCountEstimate(), 0);
    QCOMPARE(mission->flightDistanceSum(), 0.0);
}

void MappingAreaMissionTest::splitMidpointAndConcaveArea()
{
    // A vertex where the outline runs straight on changes nothing.
    QScopedPointer<MorvikMappingAreaMission> square(surveyMission(_table.data(), rectangle(100, 100)));
    square->setPolygonMargin(-25);
    const double area = square->flightArea();
    const int count = square->transectPoints().count();
    // Adds a fifth vertex in the middle of the west side. Both neighbouring edges point the same
    // way there, so the offset lines are parallel and have no single crossing point to use as the
    // new corner.
    square->splitPolygonSegment(0);
    QCOMPARE(square->polygonPathEdit().count(), 5);
    // The margin is changed and set back, so that the offset is worked out again with the five
    // vertices and the result can be compared with the one from four.
    square->setPolygonMargin(-20);
    square->setPolygonMargin(-25);
    QVERIFY(near(square->flightArea(), area, 0.5));
    QCOMPARE(square->transectPoints().count(), count);

    // A U-shaped area: a line through both arms is one transect over the gap.
    QScopedPointer<MorvikMappingAreaMission> u(surveyMission(_table.data(),
        localArea({ { 0, 0 }, { 0, 100 }, { 30, 100 }, { 30, 40 }, { 70, 40 }, { 70, 100 }, { 100, 100 }, { 100, 0 } })));
    // With the lines running east, those north of 40 m cross both arms of the U. They are not
    // split at the gap, so each of the eight is the full 100 m long.
    u->setRouteAngle(90);
    const QList<QList<PathPoint>> transects = u->transectPoints();
    QCOMPARE(transects.count(), 8);
    for (const QList<PathPoint>& transect : transects) {
        QVERIFY(near(transect.first().coordinate.distanceTo(transect.last().coordinate), 100, 0.05));
    }
}

void MappingAreaMissionTest::flightDistanceAndTime()
{
    // 7322 m at 10 m/s is 732.2 s, and the fraction is dropped: 12 minutes and 12 seconds.
    QCOMPARE(MorvikMappingAreaMission::flightTimeText(7322, 10), QStringLiteral("00:12:12"));
    QCOMPARE(MorvikMappingAreaMission::flightTimeText(3 * 3600 + 61, 1), QStringLiteral("03:01:01"));
    // A time of 24 hours no longer fits the text and gives an empty one, as does a speed of 0, for
    // which there is no time at all.
    QCOMPARE(MorvikMappingAreaMission::flightTimeText(24 * 3600, 1), QString());
    QCOMPARE(MorvikMappingAreaMission::flightTimeText(100, 0), QString());

    QScopedPointer<MorvikMappingAreaMission> mission(surveyMission(_table.data(), rectangle(100, 100)));
    mission->setPolygonMargin(-25);
    const QList<QList<PathPoint>> transects = mission->transectPoints();
    // Adds up the transects and the connections between them, from the first entry to the last
    // exit. The ways from and to the take-off point are left to the caller, as they differ between
    // the cases.
    auto pattern = [&transects]() {
        double sum = 0;
        for (int i = 0; i < transects.count(); i++) {
            sum += transects[i].first().coordinate.distanceTo(transects[i].last().coordinate);
            if (i + 1 < transects.count()) {
                sum += transects[i].last().coordinate.distanceTo(transects[i + 1].first().coordinate);
            }
        }
        return sum;
    };
    const QGeoCoordinate takeoff = mission->takeoffCoordinate();
    const QGeoCoordinate first = transects.first().first().coordinate;
    const QGeoCoordinate last = transects.last().last().coordinate;
    // ReturnToHome is the finish of a new mission, so the way back to the take-off point is part
    // of the sum.
    QVERIFY(near(mission->flightDistanceSum(), takeoff.distanceTo(first) + pattern() + last.distanceTo(takeoff), 1e-6));
    QCOMPARE(mission->flightTime(), MorvikMappingAreaMission::flightTimeText(mission->flightDistanceSum(), 10));

    // Radar calibration with HoverStill: take-off -> R0 -> first, last -> R1, no way home.
    mission->setMissionFinishAcion(MorvikMission::HoverStill);
    mission->setRadarCaliEnable(true);
    QCOMPARE(mission->radarModel()->count(), 2);
    const QGeoCoordinate r0 = mission->radarModel()->value<RadarCalibrationMission*>(0)->center();
    const QGeoCoordinate r1 = mission->radarModel()->value<RadarCalibrationMission*>(1)->center();
    // Compared without altitude, because the centre carries the altitude of the radar item. The
    // same place also makes the leg from the calibration to the first entry practically zero.
    QCOMPARE(QGeoCoordinate(r0.latitude(), r0.longitude()), QGeoCoordinate(first.latitude(), first.longitude()));
    // The sum belongs to a layout of the pattern, so it is brought up to date before it is
    // compared with the new route.
    mission->rebuildSinglePolygon();
    QVERIFY(near(mission->flightDistanceSum(),
                 takeoff.distanceTo(r0) + r0.distanceTo(first) + pattern() + last.distanceTo(r1), 1e-6));
}

void MappingAreaMissionTest::offsetTooFar()
{
    // A sharp spike: a 40 m margin moves its tip far beyond 140 m.
    QScopedPointer<MorvikMappingAreaMission> mission(surveyMission(_table.data(),
        localArea({ { 0, 0 }, { 0, 100 }, { 300, 103 }, { 100, 0 } })));
    // The state before the margin is the reference: area and lines with a margin of 0.
    const double area = mission->flightArea();
    const QVariantList transects = mission->visualTransects();
    QVERIFY(!transects.isEmpty());
    mission->setPolygonMargin(-40);
    // When the offset cannot be used, the last good pattern stays in place, area and lines
    // together, instead of an empty or distorted one.
    QCOMPARE(mission->flightArea(), area);
    QCOMPARE(mission->visualTransects(), transects);
}

// ---------------------------------------------------------------------------
// Terrain

namespace {

// The ground at the take-off point, as a height above sea level. Path heights in the relative
// frame count from it, so a flight at 100 m is at 300 m above sea level; terrain only matters to
// it above that.
const double kGround = 200;

double flat(const QPointF&) { return kGround; }

// A 150 m hill 50 m south of the area (between the take-off point and the area).
double hillOnTheWayIn(const QPointF& p)
{
    // A band from 30 to 70 m south of the origin, without a limit to the east and west. Both the
    // way in and the way home have to cross it, and at 350 m it stands above a flight at 100 m.
    return std::abs(p.y() + 50) < 20 ? kGround + 150 : kGround;
}

// A ridge 400 m high across the area at 50 m north.
double ridge(const QPointF& p)
{
    // 20 m wide, and at 400 m it is 100 m above a flight at flightAlt 100 over ground of 200 m.
    return std::abs(p.y() - 50) < 10 ? 400 : kGround;
}

} // namespace

void MappingAreaMissionTest::terrainEntry_data()
{
    QTest::addColumn<QString>("terrain");
    QTest::addColumn<int>("entryMode");
    QTest::addColumn<double>("takeoffAlt");
    QTest::addColumn<QList<double>>("approach");   // altitudes of the points before the first entry

    const int simple = MorvikMission::MissionEntryExitModeSimple;
    const int efficiency = MorvikMission::MissionEntryExitModeEfficiency;
    // In the simple mode over level ground the climb at the take-off point already reaches
    // flightAlt, so no point is needed before the first entry.
    QTest::newRow("flat, simple") << "flat" << simple << 100.0 << QList<double>{};
    // 150 m of hill and 100 m of clearance make 250 m. The simple mode climbs there at the
    // take-off point and holds that height until above the first entry.
    QTest::newRow("hill, simple") << "hill" << simple << 250.0 << QList<double>{ 250 };
    // The efficiency mode starts with the low climb of 60 m and flies to the area at that height,
    // since nothing stands in the way.
    QTest::newRow("flat, efficiency") << "flat" << efficiency << 60.0 << QList<double>{ 60 };
    // The hill rises 150 m: the climb of 60 m needs a clearance point above
    // it (250 m) and the approach at that height. (A highest sample at
    // index 2 or lower gives no clearance point.)
    QTest::newRow("hill, efficiency") << "hill" << efficiency << 60.0 << QList<double>{ 250, 250 };
}

void MappingAreaMissionTest::terrainEntry()
{
    QFETCH(QString, terrain);
    QFETCH(int, entryMode);
    QFETCH(double, takeoffAlt);
    QFETCH(QList<double>, approach);

    QScopedPointer<MorvikMappingAreaMission> mission(surveyMission(_table.data(), rectangle(100, 100)));
    mission->setPolygonMargin(-25);
    mission->setMissionEntryMode(entryMode);
    // Set in the simple mode too, where the expected take-off heights of 100 and 250 m show that
    // it is not used.
    mission->setMissionEntryTakeoffAlt(60);
    // Leaves out the way home, so that the path ends with the last transect and the final checks
    // can look at its last point.
    mission->setMissionFinishAcion(MorvikMission::HoverStill);
    // The way in runs 300 m straight north (samples every 30 m); the hill is
    // sample 8, 60 m before the first entry.
    const QGeoCoordinate first = mission->transectPoints()[0][0].coordinate;
    mission->setTakeoffCoordinate(at(first.atDistanceAndAzimuth(300, 180), 100));
    const double hillNorth = local(first).y() - 60;
    // The hill is 10 m wide and the samples are 30 m apart, so it shows up in one sample. Its
    // place is worked out from the first entry, which keeps it on that sample if the pattern
    // shifts.
    answer(*mission, [terrain, hillNorth](const QPointF& p) {
        return terrain == "hill" && std::abs(p.y() - hillNorth) < 5 ? kGround + 150 : kGround;
    });

    QVERIFY(mission->isTerrainPathDataReady());
    const QList<PathPoint> path = mission->flightPathPoints();
    QCOMPARE(path.first().kind, int(PathPoint::PointTakeoff));
    QCOMPARE(path.first().coordinate.altitude(), takeoffAlt);
    // The planned climb is written back to the mission's take-off point, replacing the 100 m it
    // was given.
    QCOMPARE(mission->takeoffCoordinate().altitude(), takeoffAlt);
    QList<double> before;
    for (int i = 1; i < path.count() && path[i].kind != PathPoint::PointTransectEntry; i++) {
        QCOMPARE(path[i].kind, int(PathPoint::PointPlain));
        // Rounded to the millimetre so that the list can be compared exactly.
        before.append(std::round(path[i].coordinate.altitude() * 1000) / 1000);
    }
    QCOMPARE(before, approach);
    // Transect points fly at flightAlt above the take-off ground; HoverStill ends there.
    QCOMPARE(path.last().kind, int(PathPoint::PointTransectExit));
    QCOMPARE(path.last().coordinate.altitude(), 100.0);
    QVERIFY(mission->readyToFly());
    QCOMPARE(mission->terrainCollisionLines()->count(), 0);
    QCOMPARE(mission->wayPointCount(), path.count());
    QVERIFY(mission->missionDistance() > 0);
}

void MappingAreaMissionTest::followingTerrain_data()
{
    QTest::addColumn<bool>("radar");
    QTest::addColumn<double>("flightAlt");
    QTest::addColumn<double>("slope");   // metres of rise per 30 m sample
    QTest::addColumn<QList<int>>("kept"); // the samples kept between entry and exit
    // The ground rises 40 m per sample, far more than the 10 m within which a point is dropped, so
    // the nine samples between entry and exit stay.
    QTest::newRow("terrain, steep") << false << 100.0 << 40.0 << QList<int>{ 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    QTest::newRow("radar, steep") << true << 100.0 << 40.0 << QList<int>{ 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    // Within 10 m of both neighbours at 40 m: dropped, all but the last.
    QTest::newRow("terrain, flat at 40 m") << false << 40.0 << 0.0 << QList<int>{ 9 };
}

void MappingAreaMissionTest::followingTerrain()
{
    QFETCH(bool, radar);
    QFETCH(double, flightAlt);
    QFETCH(double, slope);
    QFETCH(QList<int>, kept);

    // One 299 m transect: 11 samples 29.9 m apart.
    QScopedPointer<MorvikMappingAreaMission> mission(surveyMission(_table.data(), rectangle(14, 299)));
    mission->setMissionFinishAcion(MorvikMission::HoverStill);
    mission->setFlightAltDirect(flightAlt);
    if (radar) {
        mission->setFollowRadar(true);
    } else {
        mission->setFollowTerrain(true);
    }
    // The altitude was set directly and the following mode after it, so the pattern is laid out
    // again before the query.
    mission->rebuildSinglePolygon();
    QCOMPARE(mission->transectPoints().count(), 1);
    // Level south of the origin and rising from there, so the way in from the take-off point adds
    // no slope of its own.
    auto terrain = [slope](const QPointF& p) { return kGround + std::max(0.0, p.y()) / 30 * slope; };
    answer(*mission, terrain);

    const QList<PathPoint> path = mission->flightPathPoints();
    // Skips the take-off point and whatever comes before the first entry, so the checks count from
    // the entry.
    int entry = 0;
    while (path[entry].kind != PathPoint::PointTransectEntry) {
        entry++;
    }
    QCOMPARE(path.count() - entry, kept.count() + 2);
    const QPointF start = local(path[entry].coordinate);
    const double spacing = path[entry].coordinate.distanceTo(path.last().coordinate) / 10;
    // Entry and exit use the height of the ground as it is; only the points between them are
    // smoothed.
    QVERIFY(near(path[entry].coordinate.altitude(), terrain(start) + flightAlt, 0.01));
    // The samples' heights through the mission's smoothing.
    const double azimuth = path[entry].coordinate.azimuthTo(path.last().coordinate);
    QList<double> heights;
    // Eleven samples, numbers 0 to 10, taken at the same places as those in the answer. They go
    // through the mission's own smoothing, so this test is about which points are kept and where
    // they lie, while the smoothing has a test of its own.
    for (int s = 0; s <= 10; s++) {
        heights.append(terrain(local(path[entry].coordinate.atDistanceAndAzimuth(spacing * s, azimuth))));
    }
    QList<double> smoothed;
    MorvikMappingAreaMission::smoothHeights(heights, smoothed);
    for (int i = 0; i < kept.count(); i++) {
        const PathPoint& point = path[entry + 1 + i];
        QCOMPARE(point.kind, int(PathPoint::PointPlain));
        // Both modes give the same heights here, the smoothed ground plus flightAlt. What differs
        // is the frame they are marked with.
        QCOMPARE(point.frame, radar ? int(PathPoint::TerrainFrame) : int(PathPoint::AmslFrame));
        QVERIFY(near(QLineF(start, local(point.coordinate)).length(), spacing * kept[i], 0.05));
        QVERIFY(near(point.coordinate.altitude(), smoothed[kept[i]] + flightAlt, 0.05));
    }
    QCOMPARE(path.last().kind, int(PathPoint::PointTransectExit));
    QVERIFY(near(path.last().coordinate.altitude(), terrain(local(path.last().coordinate)) + flightAlt, 0.01));
}

void MappingAreaMissionTest::ridgeAndShortLegs()
{
    const QGeoCoordinate a(47, 8, 100);
    const QGeoCoordinate b = a.atDistanceAndAzimuth(29, 0);
    // A leg of 29 m has samples at its two ends and none between, and even ground 400 m above the
    // leg is not reported there.
    QVERIFY(!MorvikTerrainLeg::segmentCollides(a, QGeoCoordinate(b.latitude(), b.longitude(), 100),
                                                       { 29, 29, { 500, 500 } }));
    const QGeoCoordinate c = a.atDistanceAndAzimuth(60, 0);
    // One metre above the leg at the middle sample is a collision. The next check uses exactly the
    // height of the leg, which is not: the ground has to be higher, not just level with it.
    QVERIFY(MorvikTerrainLeg::segmentCollides(a, QGeoCoordinate(c.latitude(), c.longitude(), 100),
                                                      { 30, 30, { 50, 101, 50 } }));
    QVERIFY(!MorvikTerrainLeg::segmentCollides(a, QGeoCoordinate(c.latitude(), c.longitude(), 100),
                                                       { 30, 30, { 50, 100, 50 } }));

    QScopedPointer<MorvikMappingAreaMission> mission(surveyMission(_table.data(), rectangle(100, 100)));
    mission->setPolygonMargin(-25);
    mission->setMissionFinishAcion(MorvikMission::HoverStill);
    answer(*mission, ridge);
    // Every transect crosses the ridge; the connections along the north and
    // south edges do not.
    QCOMPARE(mission->terrainCollisionLines()->count(), 4);
    // The collided legs are offered as objects with both their ends, which is what a map needs to
    // draw them. The first one belongs to the first transect.
    auto* leg = mission->terrainCollisionLines()->value<FlightPath*>(0);
    QCOMPARE(leg->terrainCollision(), int(FlightPath::Collided));
    QCOMPARE(leg->coord1().latitude(), mission->transectPoints()[0].first().coordinate.latitude());
    QVERIFY(!mission->readyToFly());
    // The mission is not in the table's list here, so the collisions are recorded without a
    // message. collisionMessages covers the cases where one is shown.
    QVERIFY(_messages.isEmpty());
}

void MappingAreaMissionTest::collisionMessages_data()
{
    QTest::addColumn<bool>("radar");
    QTest::addColumn<QString>("current");   // the controller's current mission: "this", "other" or "same name"
    QTest::addColumn<int>("status");        // the controller's missionStatus
    QTest::addColumn<QString>("shown");     // empty: only the debug line

    // The texts are compared letter by letter and are written here exactly as the mission sends
    // them.
    const QString path = QStringLiteral("Collision detected!!! Please increase the path altitude!");
    const QString radar = QStringLiteral("Collision detected!!! Please increase the afte-mission radar calibraion path altitude!");
    const int editing = MorvikMissionController::EdittingNotSaved;
    const int saved = MorvikMissionController::Saved;
    QTest::newRow("first target, edited") << false << "this" << editing << path;
    QTest::newRow("first target, unchanged edit") << false << "this" << int(MorvikMissionController::EdittingNoChanged) << path;
    QTest::newRow("first target, saved") << false << "this" << saved << QString();
    QTest::newRow("first target, another mission") << false << "other" << editing << QString();
    // The mission is recognised by its name: another mission object of the same name, chosen as
    // the current one, is enough for the message to appear.
    QTest::newRow("first target, a mission of the same name") << false << "same name" << editing << path;
    QTest::newRow("radar after the survey, edited") << true << "this" << editing << radar;
    QTest::newRow("radar after the survey, saved") << true << "this" << saved << QString();
    QTest::newRow("radar after the survey, another mission") << true << "other" << editing << QString();
}

void MappingAreaMissionTest::collisionMessages()
{
    QFETCH(bool, radar);
    QFETCH(QString, current);
    QFETCH(int, status);
    QFETCH(QString, shown);

    QScopedPointer<MorvikMappingAreaMission> mission(surveyMission(_table.data(), rectangle(100, 100)));
    mission->setPolygonMargin(-25);
    const QGeoCoordinate first = mission->transectPoints()[0][0].coordinate;
    // Takes the approach out of play: the take-off point is 300 m due south of the first entry, as
    // in terrainEntry.
    mission->setTakeoffCoordinate(at(first.atDistanceAndAzimuth(300, 180), 100));
    std::function<double(const QPointF&)> terrain;
    if (radar) {
        mission->setMissionFinishAcion(MorvikMission::ReturnToHome);
        mission->setRadarCaliEnable(true);
        mission->rebuildSinglePolygon();
        auto* after = mission->radarModel()->value<RadarCalibrationMission*>(1);
        // The tower can only be hit if it is higher than the calibration flight above its ground,
        // and this states that condition before relying on it.
        QVERIFY(after->flightAlt() + kGround < 400);
        // A tower under the radar calibration after the survey, nothing else.
        const QPointF tower = local(after->center());
        // A radius of 5 m keeps the tower off the samples of the neighbouring legs, so the
        // collision can be traced to the radar calibration.
        terrain = [tower](const QPointF& p) { return QLineF(p, tower).length() < 5 ? 400.0 : kGround; };
    } else {
        mission->setMissionFinishAcion(MorvikMission::HoverStill);
        // The area lies 200 m above the take-off ground, above flightAlt (100 m).
        terrain = [](const QPointF& p) { return p.y() > -10 ? 400.0 : kGround; };
    }

    QScopedPointer<MorvikMappingAreaMission> other(surveyMission(_table.data(), rectangle(100, 100)));
    // In the row for the same name, a different object gets the tested mission's name. Otherwise
    // the names differ, and the current mission is plainly another one.
    other->setName(current == "same name" ? mission->name() : QStringLiteral("Another mission"));
    _table->missions()->insert(0, current == "this" ? mission.data() : other.data());
    _table->setCurrentMissionIndex(0);
    _table->setMissionStatus(MorvikMissionController::MissionStatus(status));
    // Whatever was reported while the missions were being set up is dropped, so that the count
    // below belongs to the answer.
    _messages.clear();
    _messageMsecs.clear();

    answer(*mission, terrain);
    // Emptied before the checks: a failing check returns from the function at once, and the scoped
    // pointers would then delete missions that are still in the list.
    _table->missions()->clear();

    QVERIFY(!mission->readyToFly());
    QVERIFY(mission->terrainCollisionLines()->count() >= 1);
    if (shown.isEmpty()) {
        QVERIFY2(_messages.isEmpty(), qPrintable(_messages.value(0).second));
    } else {
        QCOMPARE(_messages.count(), 1);
        QCOMPARE(_messages[0].first, int(MorvikMessages::Indicator));
        QCOMPARE(_messages[0].second, shown);
        QCOMPARE(_messageMsecs[0], 5000);
    }
}

void MappingAreaMissionTest::finishes_data()
{
    QTest::addColumn<int>("finish");
    QTest::addColumn<QList<int>>("tail");
    QTest::newRow("hover") << int(MorvikMission::HoverStill) << QList<int>{ PathPoint::PointTransectExit };
    QTest::newRow("land") << int(MorvikMission::LandNow) << QList<int>{ PathPoint::PointTransectExit, PathPoint::PointLand };
    // Home has four points at the end: the last exit, the start of the way out, a point at the
    // return height and the return itself.
    QTest::newRow("return") << int(MorvikMission::ReturnToHome)
                            << QList<int>{ PathPoint::PointTransectExit, PathPoint::PointExitStart, PathPoint::PointPlain,
                                           PathPoint::PointReturn };
}

void MappingAreaMissionTest::finishes()
{
    QFETCH(int, finish);
    QFETCH(QList<int>, tail);

    QScopedPointer<MorvikMappingAreaMission> mission(surveyMission(_table.data(), rectangle(100, 100)));
    mission->setPolygonMargin(-25);
    mission->setMissionFinishAcion(finish);
    mission->setLandAlt(30);
    mission->setReturnAlt(77);
    // The hill lies on the way home just as on the way in. The two other finishes do not fly that
    // way, so their return height stays at the 77 set above.
    answer(*mission, hillOnTheWayIn);
    const QList<PathPoint> path = mission->flightPathPoints();
    QCOMPARE(kinds(path).mid(path.count() - tail.count()), tail);
    if (finish == MorvikMission::LandNow) {
        QCOMPARE(path.last().coordinate.altitude(), 30.0);
        QCOMPARE(mission->returnAlt(), 77.0);
    } else if (finish == MorvikMission::HoverStill) {
        QCOMPARE(mission->returnAlt(), 77.0);
    } else {
        // Home over the hill: 150 m + 100 m clearance above the take-off ground.
        QCOMPARE(mission->returnAlt(), 250.0);
        // The 77 m asked for would run into the hill, so the mission raises the return height
        // itself and the property shows the new value.
        QCOMPARE(path.last().coordinate.altitude(), 250.0);
        QList<MissionItem*> items;
        mission->buildMissionItems(items);
        // ... exit, trigger off, 12 m/s, above the exit, above home, RTL.
        QVERIFY(items.count() >= 6);
        // Counted from the end, because the number of items before the way home depends on the
        // pattern.
        const int n = items.count();
        QCOMPARE(items[n - 5]->command(), 206);
        QCOMPARE(items[n - 5]->param1(), 0.0);
        QCOMPARE(items[n - 4]->command(), 178);
        QCOMPARE(items[n - 4]->param2(), 12.0);
        QCOMPARE(items[n - 3]->command(), 16);
        QCOMPARE(items[n - 3]->param7(), 250.0);
        QCOMPARE(items[n - 2]->command(), 16);
        QCOMPARE(items[n - 2]->param7(), 250.0);
        QCOMPARE(items[n - 1]->command(), 20);
        // buildMissionItems hands its items over to the caller.
        qDeleteAll(items);
    }
}

void MappingAreaMissionTest::abandonedQueryAndStaleAnswer()
{
    QScopedPointer<MorvikMappingAreaMission> mission(surveyMission(_table.data(), rectangle(100, 100)));
    mission->setPolygonMargin(-25);
    mission->elevationQuery();
    // Becomes null when the query object is deleted, which is how the end of the abandoned query
    // is observed further down.
    QPointer<TerrainPolyPathQuery> first = mission->terrainQuery();
    QVERIFY(first);
    // The count is two less than the number of points on the path, and so one less than the number
    // of its legs.
    QCOMPARE(mission->terrainDataQueryCount(), queryPath(*mission).count() - 2);
    mission->elevationQuery();
    QVERIFY(mission->terrainQuery() != first.data());
    // The abandoned query is stopped and deleted, not left running.
    QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), kVntWaitMs);

    // An answer applies to the transects of its query, not to newer ones.
    const QList<QList<PathPoint>> queried = mission->transectPoints();
    // Taken before the route is turned, so that the heights below answer the old path.
    const QList<QGeoCoordinate> path = queryPath(*mission);
    mission->setRouteAngle(90);
    QVERIFY(!mission->isTerrainPathDataReady());
    mission->pathTerrainData(true, legsOf(path, flat));
    // In the simple mode over level ground the point after the take-off is the first entry. It
    // lies where the old pattern had it, not the one turned by 90 degrees.
    QCOMPARE(mission->flightPathPoints()[1].coordinate.latitude(), queried[0][0].coordinate.latitude());
    // The answer ends the query even though its result can no longer be used, so a new one can be
    // started.
    QVERIFY(!mission->terrainQuery());
    // ... and it is not flown: the area has changed since.
    QVERIFY(!mission->isTerrainPathDataReady());

    // A fresh answer is flown; a rebuild makes it stale at once.
    answer(*mission, flat);
    QVERIFY(mission->isTerrainPathDataReady());
    mission->setRouteAngle(0);
    QVERIFY(!mission->isTerrainPathDataReady());
    QList<MissionItem*> items;
    mission->buildMissionItems(items);
    // A path whose area has changed gives no items at all, but one message. The flat items of
    // noTerrainData are not a fallback for this case.
    QVERIFY(items.isEmpty());
    QCOMPARE(_messages.count(), 1);
    QCOMPARE(_messages[0].second, QStringLiteral("No terrain data, waypoint create failed"));
}

void MappingAreaMissionTest::noTerrainData()
{
    QScopedPointer<MorvikMappingAreaMission> mission(surveyMission(_table.data(), rectangle(100, 100)));
    mission->setPolygonMargin(-25);
    mission->setMissionFinishAcion(MorvikMission::LandNow);
    mission->setLandAlt(20);
    mission->elevationQuery();
    // The answer of a failed query: no success, no legs.
    mission->pathTerrainData(false, {});
    QVERIFY(!mission->readyToFly());

    // Flat items at flightAlt without terrain.
    QList<MissionItem*> items;
    mission->buildMissionItems(items);
    QVERIFY(!items.isEmpty());
    QCOMPARE(items[0]->command(), 22);
    // The altitude is flightAlt above the take-off point, without a climb over anything on the
    // way.
    QCOMPARE(items[0]->param7(), 100.0);
    QCOMPARE(items.last()->command(), 21);
    QCOMPARE(items.last()->param7(), 20.0);
    QVERIFY(_messages.isEmpty());
    qDeleteAll(items);
    // qDeleteAll deletes the objects but leaves their pointers in the list, and the next check
    // wants to see an empty one.
    items.clear();

    // Terrain following needs terrain.
    mission->setFollowTerrain(true);
    mission->buildMissionItems(items);
    // Following the terrain cannot be replaced by a flat path, so there are no items and the user
    // is told.
    QVERIFY(items.isEmpty());
    QCOMPARE(_messages.count(), 1);
    QCOMPARE(_messages[0].second, QStringLiteral("No terrain data, waypoint create failed"));
}

// ---------------------------------------------------------------------------
// An area across the antimeridian: laid out, counted and flown as the same
// area at an ordinary longitude.

namespace {

// Metres per degree of latitude on the station's sphere (radius 6371 km).
const double kMetresPerDegree = 6371000.0 * M_PI / 180.0;

// The point north and east metres of centre, by steps of latitude and
// longitude wrapped here: the fixture does not go through the conversions
// the mission uses.
QGeoCoordinate offsetBy(const QGeoCoordinate& centre, double north, double east)
{
    const double latitude = centre.latitude() + north / kMetresPerDegree;
    // A degree of longitude shrinks with the cosine of the latitude: at 16.5 degrees south it is
    // about 106.6 km. For example 705 m east of longitude 179.995 is 180.0016, which the wrap
    // below turns into -179.9984. Exactly 180 and -180 are both left as they are.
    double longitude = centre.longitude() + east / (kMetresPerDegree * std::cos(centre.latitude() * M_PI / 180.0));
    if (longitude > 180) {
        longitude -= 360;
    } else if (longitude < -180) {
        longitude += 360;
    }
    return QGeoCoordinate(latitude, longitude, 0);
}

// (east, north) metres of coordinate about centre.
QPointF localAbout(const QGeoCoordinate& coordinate, const QGeoCoordinate& centre)
{
    // The counterpart of local() for a centre of choice, so that the same area at two longitudes
    // can be compared in the same metres.
    double north = 0, east = 0, down = 0;
    convertGeoToNed(coordinate, centre, north, east, down);
    return QPointF(east, north);
}

// The square of side metres about centre, clockwise from its south-west
// corner, then started at corner first (0 south-west, 2 north-east) and
// reversed when drawn counter-clockwise.
QList<QGeoCoordinate> squareAbout(const QGeoCoordinate& centre, double side, int first, bool clockwise)
{
    const double h = side / 2;
    QList<QGeoCoordinate> corners{ offsetBy(centre, -h, -h), offsetBy(centre, h, -h), offsetBy(centre, h, h),
                                   offsetBy(centre, -h, h) };
    // With first 2 the order becomes north-east, south-east, south-west, north-west. The reversal
    // comes after the rotation, so a counter-clockwise square ends at the corner given by first
    // instead of starting there.
    std::rotate(corners.begin(), corners.begin() + first, corners.end());
    if (!clockwise) {
        std::reverse(corners.begin(), corners.end());
    }
    return corners;
}

// Terrain heights of a path leg by leg where the terrain service samples
// them, from the height function of (east, north) about centre.
QList<TerrainPathQuery::PathHeightInfo_t> legsAbout(const QList<QGeoCoordinate>& path, const QGeoCoordinate& centre,
                                                    const std::function<double(const QPointF&)>& terrain)
{
    QList<TerrainPathQuery::PathHeightInfo_t> legs;
    for (int k = 0; k + 1 < path.count(); k++) {
        TerrainPathQuery::PathHeightInfo_t leg;
        // Uses the terrain service's own sampling, which also fills in the two spacings of the
        // leg. The simple interpolation in legsOf would run the long way round the globe between
        // longitudes on either side of 180.
        const QList<QGeoCoordinate> samples =
            TerrainTileManager::pathQueryToCoords(path[k], path[k + 1], leg.distanceBetween, leg.finalDistanceBetween);
        for (const QGeoCoordinate& sample : samples) {
            leg.heights.append(terrain(localAbout(sample, centre)));
        }
        legs.append(leg);
    }
    return legs;
}

QString describe(const QPointF& point)
{
    return QStringLiteral("(%1, %2)").arg(point.x(), 0, 'f', 3).arg(point.y(), 0, 'f', 3);
}

} // namespace

// The default margin (-30 m), 48 m between transects, a photo every 20 m,
// the take-off point 100 m south of the area.
static MorvikMappingAreaMission* squareMission(QObject* parent, const QGeoCoordinate& centre, double side, int first,
                                               bool clockwise)
{
    auto* mission = new MorvikMappingAreaMission(QStringLiteral("square"), parent);
    mission->appendVertices(squareAbout(centre, side, first, clockwise));
    mission->updateCenter();
    // Directly south of the centre, so the way in lies at the same place relative to the area at
    // each longitude.
    mission->setTakeoffCoordinate(at(offsetBy(centre, -side / 2 - 100, 0), 100));
    mission->setPathDistance(48);
    mission->setTriggerDistance(20);
    return mission;
}

void MappingAreaMissionTest::areaAcrossTheAntimeridian_data()
{
    QTest::addColumn<QGeoCoordinate>("centre");
    QTest::addColumn<double>("side");
    QTest::addColumn<int>("first");
    QTest::addColumn<bool>("clockwise");
    QTest::addColumn<int>("transects");
    QTest::addColumn<int>("photos");

    // 1350 m inside the margin: lines 8 m in from the west edge, 48 m apart,
    // 28 of them with floor(1350 / 20) = 67 photos each; half the side, 14
    // lines of 32 photos.
    const double lat = -16.5;
    // The reference at longitude 0, where no longitude changes its sign at 180. The rows that
    // follow must give the same counts.
    QTest::newRow("0°")                                  << QGeoCoordinate(lat, 0) << 1410.0 << 0 << true << 28 << 1876;
    QTest::newRow("179.995°E, across 180")               << QGeoCoordinate(lat, 179.995) << 1410.0 << 0 << true << 28 << 1876;
    QTest::newRow("179.995°W, across 180, from the NE")  << QGeoCoordinate(lat, -179.995) << 1410.0 << 2 << true << 28 << 1876;
    // 180 and -180 are the same meridian written in two ways, and here the centre itself lies on
    // it. Corners west of it have positive longitudes and those east of it negative ones.
    QTest::newRow("on 180")                              << QGeoCoordinate(lat, 180) << 1410.0 << 0 << true << 28 << 1876;
    QTest::newRow("on -180, from the NE")                << QGeoCoordinate(lat, -180) << 1410.0 << 2 << true << 28 << 1876;
    QTest::newRow("on 180, counter-clockwise")           << QGeoCoordinate(lat, 180) << 1410.0 << 0 << false << 28 << 1876;
    // At 65.5 degrees north a metre covers more than twice as many degrees of longitude as at 16.5
    // degrees south, so a mistake in the scaling would show here.
    QTest::newRow("north, 179.995°E, across 180")        << QGeoCoordinate(65.5, 179.995) << 1410.0 << 0 << true << 28 << 1876;
    QTest::newRow("half size, 0°")                       << QGeoCoordinate(lat, 0) << 705.0 << 0 << true << 14 << 448;
    QTest::newRow("half size, on 180")                   << QGeoCoordinate(lat, 180) << 705.0 << 0 << true << 14 << 448;
}

void MappingAreaMissionTest::areaAcrossTheAntimeridian()
{
    QFETCH(QGeoCoordinate, centre);
    QFETCH(double, side);
    QFETCH(int, first);
    QFETCH(bool, clockwise);
    QFETCH(int, transects);
    QFETCH(int, photos);

    QScopedPointer<MorvikMappingAreaMission> mission(squareMission(_table.data(), centre, side, first, clockwise));
    // The comparison area has the same latitude, because the length of a degree of longitude
    // depends on it; only the longitude may differ between the two.
    const QGeoCoordinate ordinaryCentre(centre.latitude(), 0);
    QScopedPointer<MorvikMappingAreaMission> ordinary(squareMission(_table.data(), ordinaryCentre, side, first, clockwise));

    // The area's own centre (its take-off point when it is made on the map).
    QVERIFY2(mission->center().isValid() && mission->center().distanceTo(centre) < 1,
             qPrintable(QStringLiteral("%1, %2").arg(mission->center().latitude(), 0, 'f', 7).arg(mission->center().longitude(), 0, 'f', 7)));

    // Inside the margin, whichever way round the area was drawn.
    const double inner = (side - 60) * (side - 60);
    QVERIFY2(near(mission->flightArea(), inner, inner * 1e-3), qPrintable(QString::number(mission->flightArea())));
    QVERIFY2(near(mission->flightArea(), ordinary->flightArea(), 1), qPrintable(QString::number(mission->flightArea())));

    // The ordinary area is checked against the written counts first, so a failure there points at
    // the pattern as such and not at the antimeridian.
    QCOMPARE(ordinary->transectPoints().count(), transects);
    QCOMPARE(ordinary->photoCountEstimate(), photos);
    QCOMPARE(mission->transectPoints().count(), transects);
    QCOMPARE(mission->photoCountEstimate(), photos);
    QVERIFY2(near(mission->flightDistanceSum(), ordinary->flightDistanceSum(), 0.01),
             qPrintable(QStringLiteral("%1 m, %2 m at 0°").arg(mission->flightDistanceSum()).arg(ordinary->flightDistanceSum())));
    // Two empty texts would also compare equal, so the time has to exist before it is compared.
    QVERIFY(!ordinary->flightTime().isEmpty());
    QCOMPARE(mission->flightTime(), ordinary->flightTime());

    // The same lines where the ordinary area has them, every end on the globe.
    const QVariantList lines = mission->visualTransects();
    const QVariantList ordinaryLines = ordinary->visualTransects();
    QCOMPARE(lines.count(), 2 * transects);
    QCOMPARE(ordinaryLines.count(), lines.count());
    for (int i = 0; i < lines.count(); i++) {
        const QGeoCoordinate end = lines[i].value<QGeoCoordinate>();
        // A longitude beyond 180 makes a coordinate invalid, so this catches an end that was
        // calculated but not wrapped.
        QVERIFY2(end.isValid(), qPrintable(QStringLiteral("end %1 at longitude %2").arg(i).arg(end.longitude(), 0, 'f', 7)));
        const QPointF here = localAbout(end, centre);
        const QPointF there = localAbout(ordinaryLines[i].value<QGeoCoordinate>(), ordinaryCentre);
        QVERIFY2(QLineF(here, there).length() < 0.01,
                 qPrintable(QStringLiteral("end %1 at %2, at 0° %3").arg(i).arg(describe(here), describe(there))));
    }
}

void MappingAreaMissionTest::terrainAcrossTheAntimeridian_data()
{
    QTest::addColumn<QGeoCoordinate>("centre");
    QTest::addColumn<int>("entryMode");
    QTest::addColumn<bool>("follow");

    // The area spans 180; the way in, from 300 m east of it to the first
    // transect at its west edge, crosses it again over a 150 m hill.
    const int simple = MorvikMission::MissionEntryExitModeSimple;
    const int efficiency = MorvikMission::MissionEntryExitModeEfficiency;
    QTest::newRow("efficiency entry over a hill")    << QGeoCoordinate(-16.5, 179.9995) << efficiency << false;
    QTest::newRow("following terrain")               << QGeoCoordinate(-16.5, 179.9995) << simple << true;
    QTest::newRow("following terrain, on 180")       << QGeoCoordinate(-16.5, 180.0) << efficiency << true;
}

void MappingAreaMissionTest::terrainAcrossTheAntimeridian()
{
    QFETCH(QGeoCoordinate, centre);
    QFETCH(int, entryMode);
    QFETCH(bool, follow);

    const double side = 300;
    // Ground rising eastward, with the hill between the area and the take-off point.
    auto terrain = [side](const QPointF& p) {
        // The ground rises 1 m for each 10 m to the east. The hill stands 300 m east of the
        // centre, halfway between the east edge at 150 m and the take-off point at 450 m, and adds
        // 150 m over a width of 40 m.
        return kGround + (p.x() + side) / 10 + (std::abs(p.x() - side / 2 - 150) < 20 ? 150 : 0);
    };
    // Builds and flies the same mission about a given centre, so that the two runs differ in
    // nothing but the longitude. The caller takes over the mission.
    auto fly = [&](const QGeoCoordinate& at0) {
        auto* mission = new MorvikMappingAreaMission(QStringLiteral("terrain"), _table.data());
        mission->appendVertices(squareAbout(at0, side, 0, true));
        mission->updateCenter();
        mission->setTakeoffCoordinate(at(offsetBy(at0, 0, side / 2 + 300), 100));
        mission->setPathDistance(48);
        mission->setMissionEntryMode(entryMode);
        mission->setMissionEntryTakeoffAlt(60);
        mission->setMissionFinishAcion(MorvikMission::ReturnToHome);
        mission->setFollowTerrain(follow);
        // The pattern is laid out before the query, because the query takes the transects as they
        // are at that moment.
        mission->rebuildSinglePolygon();
        mission->elevationQuery();
        mission->pathTerrainData(true, legsAbout(queryPath(*mission), at0, terrain));
        return mission;
    };
    const QGeoCoordinate ordinaryCentre(centre.latitude(), 0);
    QScopedPointer<MorvikMappingAreaMission> mission(fly(centre));
    QScopedPointer<MorvikMappingAreaMission> ordinary(fly(ordinaryCentre));

    // The ordinary run is checked first: if it fails, the scenario is wrong and not the handling
    // of the antimeridian.
    QVERIFY(ordinary->isTerrainPathDataReady());
    QVERIFY(mission->isTerrainPathDataReady());
    const QList<PathPoint> path = mission->flightPathPoints();
    const QList<PathPoint> ordinaryPath = ordinary->flightPathPoints();
    // Makes sure there is a real path to compare; two short or empty ones would agree too easily.
    QVERIFY(ordinaryPath.count() > 10);
    // Equal lists of kinds also mean equally long paths, which the loop needs before it uses one
    // index for both.
    QCOMPARE(kinds(path), kinds(ordinaryPath));
    for (int i = 0; i < path.count(); i++) {
        const QGeoCoordinate& point = path[i].coordinate;
        QVERIFY2(point.isValid(), qPrintable(QStringLiteral("point %1 at longitude %2").arg(i).arg(point.longitude(), 0, 'f', 7)));
        const QPointF here = localAbout(point, centre);
        const QPointF there = localAbout(ordinaryPath[i].coordinate, ordinaryCentre);
        QVERIFY2(QLineF(here, there).length() < 0.05,
                 qPrintable(QStringLiteral("point %1 at %2, at 0° %3").arg(i).arg(describe(here), describe(there))));
        QVERIFY2(near(point.altitude(), ordinaryPath[i].coordinate.altitude(), 0.01),
                 qPrintable(QStringLiteral("point %1 at %2 m, at 0° %3 m").arg(i).arg(point.altitude()).arg(ordinaryPath[i].coordinate.altitude())));
        QCOMPARE(path[i].frame, ordinaryPath[i].frame);
    }
    // The scenario does not say how many legs collide, only that the longitude must make no
    // difference to it.
    QCOMPARE(mission->terrainCollisionLines()->count(), ordinary->terrainCollisionLines()->count());
    QCOMPARE(mission->readyToFly(), ordinary->readyToFly());
    QVERIFY2(near(mission->missionDistance(), ordinary->missionDistance(), 0.1),
             qPrintable(QStringLiteral("%1 m, %2 m at 0°").arg(mission->missionDistance()).arg(ordinary->missionDistance())));
}

void MappingAreaMissionTest::goldenItems_data()
{
    QTest::addColumn<QString>("golden");
    // The second column is the name of the golden file without its ending, and goldenItems also
    // uses it to choose the settings.
    QTest::newRow("survey, return home") << "mapping-return";
    QTest::newRow("survey with radar calibration") << "mapping-radar";
    QTest::newRow("hover and trigger, land") << "mapping-hover-land";
}

void MappingAreaMissionTest::goldenItems()
{
    QFETCH(QString, golden);

    QScopedPointer<MorvikMappingAreaMission> mission(surveyMission(_table.data(), rectangle(100, 60)));
    mission->setPolygonMargin(-20);
    mission->setPathDistance(24);
    mission->setVehicleYaw(30);
    if (golden == "mapping-radar") {
        mission->setRadarCaliEnable(true);
        // Differs from the 50 m of the other item, so that the golden file would show if the two
        // were mixed up.
        mission->radarModel()->value<RadarCalibrationMission*>(1)->setRadius(30);
    } else if (golden == "mapping-hover-land") {
        mission->setCameraTriggerMode(MorvikMission::HoverAndTrig);
        // The transects are 60 - 2 x 20 = 20 m long, so there is one shot on each, 15 m from its
        // entry.
        mission->setTriggerDistance(15);
        mission->setMissionFinishAcion(MorvikMission::LandNow);
        mission->setLandAlt(10);
    }
    mission->rebuildSinglePolygon();
    answer(*mission, hillOnTheWayIn);
    QList<MissionItem*> items;
    mission->buildMissionItems(items);
    QStringList lines;
    for (const MissionItem* item : qAsConst(items)) {
        lines.append(itemLine(item));
    }
    // The items are no longer needed once their lines have been written, and the checks below may
    // leave the function early.
    qDeleteAll(items);

    const QString path = QStringLiteral(VNT_MORVIK_GOLDEN_DIR "/%1.txt").arg(golden);
    // With this variable set, the current lines are written to the golden file first and then
    // compared with it, so such a run passes whatever the items are. The new file has to be read
    // through before it is kept.
    if (qEnvironmentVariableIsSet("VNT_UPDATE_GOLDEN")) {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Text));
        out.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    }
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(path));
    // The file ends with a line break, which would give an empty last entry; skipping empty parts
    // keeps the two lists equally long.
    QCOMPARE(lines, QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts));
}

// The whole road on elevation files in the save folder: the query of the
// terrain service, its answer, the path and the collisions of a 400 m ridge.
void MappingAreaMissionTest::endToEndOnFiles()
{
    const QString folder = QDir(_saveDir->path()).filePath(QStringLiteral("SrtmHgt"));
    QVERIFY(QDir().mkpath(folder));
    // Rows from the north: row 839 lies about 92 m north of kOrigin's row 840.
    QVERIFY(HgtFile::write(QDir(folder).filePath(QStringLiteral("N47E008.hgt")), HgtFile::kSamples3ArcSeconds,
                           [](int row, int) { return qint16(row == 839 ? 400 : 200); }));
    // This controller belongs to the application and not to the test's own table, so what it loads
    // here is still there for later tests unless it is removed.
    MorvikTerrainController* files = vntApp()->toolbox()->morvikTerrainController();
    files->loadSaveFolder(_saveDir->path());
    QCOMPARE(files->terrainFiles()->count(), 1);

    // 150 m high, so that the inner area runs from 25 to 125 m north and the ridge at about 92 m
    // lies inside it.
    QScopedPointer<MorvikMappingAreaMission> mission(surveyMission(_table.data(), rectangle(100, 150)));
    mission->setPolygonMargin(-25);
    mission->setMissionFinishAcion(MorvikMission::HoverStill);
    // No answer is given by hand this time. The request goes to the terrain service, and the wait
    // below keeps the event loop running until its answer arrives.
    mission->elevationQuery();
    QTRY_VERIFY_WITH_TIMEOUT(mission->isTerrainPathDataReady(), kVntWaitMs);
    // The first height of the first leg is the ground at the take-off point, 100 m south of the
    // origin and well away from the ridge row.
    QCOMPARE(mission->terrainHeights().first().heights.first(), 200.0);
    // Every transect crosses the ridge (and so do the connections inside it).
    QVERIFY(mission->terrainCollisionLines()->count() >= mission->transectPoints().count());
    QVERIFY(!mission->readyToFly());
    QVERIFY(!mission->terrainQuery());
    // Takes the loaded file out of the shared controller before cleanup deletes the folder it came
    // from.
    files->terrainFiles()->clearAndDeleteContents();
}

// Supplies the program's entry point for this test class. The moc include after it is needed
// because the class with Q_OBJECT is declared in a source file and not in a header.
VNT_TEST_APP_MAIN(MappingAreaMissionTest)

#include "MappingAreaMissionTest.moc"
