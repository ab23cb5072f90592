// The mapping-area mission: the mapping-camera table, the radar-calibration
// items and flight-path legs, the mission's camera geometry, its polygon
// editing, the user's defaults in the settings and a cancelled edit.

#include "AppSettings.h"
#include "CameraMetaData.h"
#include "Fact.h"
#include "FlightPath.h"
#include "MorvikMappingAreaMission.h"
#include "MorvikMessages.h"
#include "MorvikMissionController.h"
#include "QmlObjectListModel.h"
#include "RadarCalibrationMission.h"
#include "SettingsManager.h"
#include "VntApplication.h"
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

namespace {

const QGeoCoordinate kOrigin(47.3, 8.5, 0);

// A controller of the test's own: a fresh camera table read from the settings.
MorvikMissionController* newCameraTable()
{
    return new MorvikMissionController(vntApp(), vntApp()->toolbox());
}

void clearCameraSettings()
{
    QSettings settings;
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
    const QGeoCoordinate north = kOrigin.atDistanceAndAzimuth(side, 0);
    return { kOrigin, north, north.atDistanceAndAzimuth(side, 90), kOrigin.atDistanceAndAzimuth(side, 90) };
}

QList<QGeoCoordinate> coordinates(const QVariantList& path)
{
    QList<QGeoCoordinate> list;
    for (const QVariant& vertex : path) {
        list.append(vertex.value<QGeoCoordinate>());
    }
    return list;
}

QList<QGeoCoordinate> modelCoordinates(QmlObjectListModel* model)
{
    QList<QGeoCoordinate> list;
    for (int i = 0; i < model->count(); i++) {
        list.append(model->value<VntQGeoCoordinate*>(i)->coordinate());
    }
    return list;
}

bool near(double a, double b, double tolerance = 1e-3)
{
    return std::abs(a - b) <= tolerance;
}

} // namespace

class MappingAreaMissionTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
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

private:
    AppSettings* _appSettings() const { return vntApp()->toolbox()->settingsManager()->appSettings(); }
    // A mission on the example camera (36 x 24 mm, 6000 x 4000 px, 35 mm, 2 s).
    MorvikMappingAreaMission* _exampleMission();

    QScopedPointer<QTemporaryDir>         _saveDir;
    QScopedPointer<MorvikMissionController> _table;
    QList<QPair<int, QString>>            _messages;
};

void MappingAreaMissionTest::initTestCase()
{
    VntTestApp::captureConsole();
}

void MappingAreaMissionTest::init()
{
    clearCameraSettings();
    _saveDir.reset(new QTemporaryDir);
    QVERIFY(QDir().mkpath(QDir(_saveDir->path()).filePath(QStringLiteral("Missions"))));
    _appSettings()->savePath()->setRawValue(_saveDir->path());
    _table.reset(newCameraTable());
    _messages.clear();
    MorvikMessages::setObserver([this](MorvikMessages::Kind kind, int msecs, const QString& text) {
        Q_UNUSED(msecs)
        _messages.append({ int(kind), text });
    });
}

void MappingAreaMissionTest::cleanup()
{
    MorvikMessages::setObserver(nullptr);
    _table.reset();
    _appSettings()->savePath()->setRawValue(QString());
    _saveDir.reset();
    clearCameraSettings();
}

MorvikMappingAreaMission* MappingAreaMissionTest::_exampleMission()
{
    if (_table->cameras()->count() == 31) {
        _table->addNewCamera(QStringLiteral("Example"), 36, 24, 6000, 4000, 35, 2.0);
    }
    auto* mission = new MorvikMappingAreaMission(QStringLiteral("Example mission"), _table.data());
    mission->setSideOverlap(70);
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

    QCOMPARE(_table->cameras()->count(), 31);
    QCOMPARE(_table->cameraBrandList().count(), 31);
    auto* camera = _table->cameras()->value<CameraMetaData*>(row);
    QVERIFY(camera);
    QCOMPARE(camera->canonicalName(), name);
    QCOMPARE(camera->brand(), brand);
    QCOMPARE(camera->model(), model);
    const QList<double> actual = { camera->sensorWidth(), camera->sensorHeight(), camera->imageWidth(),
                                   camera->imageHeight(), camera->focalLength(), camera->minTriggerInterval() };
    QCOMPARE(actual, numbers);
    QCOMPARE(camera->fixedOrientation(), fixed);
    QVERIFY(camera->landscape());
    QVERIFY(!camera->isCustomized());
    QCOMPARE(camera->parent(), _table.data());
}

void MappingAreaMissionTest::cameraDisplayNames()
{
    const QStringList list = _table->cameraBrandList();
    QCOMPARE(list.mid(0, 6), (QStringList{ "none", "4200", "6100", "QX1 PLUS", "jo", "C145" }));
    QCOMPARE(list[23], QStringLiteral("Sony a7R III 35mm"));
    QCOMPARE(list[24], QStringLiteral("Sony a7r IV 35mm"));
    QCOMPARE(list[27], QStringLiteral("Sony DSC-RX1R II 35mm"));
    auto name = [this](int row) { return _table->cameras()->value<CameraMetaData*>(row)->deprecatedTranslatedName(); };
    QCOMPARE(name(0), QStringLiteral("none"));
    QCOMPARE(name(1), QStringLiteral("4200"));
    QVERIFY(name(23).isEmpty());
    QVERIFY(name(24).isEmpty());
    QCOMPARE(name(27), QStringLiteral("DSC-RX1R II 35mm"));
    QCOMPARE(name(30), QStringLiteral("Sony RX100 II 28mm"));
    QCOMPARE(_table->currentCameraIndex(), 0);
}

void MappingAreaMissionTest::addCameras()
{
    QSignalSpy camerasSpy(_table.data(), &MorvikMissionController::camerasChanged);
    QSignalSpy indexSpy(_table.data(), &MorvikMissionController::currentCameraIndexChanged);

    QVERIFY(!_table->addNewCamera(QString(), 13.2, 8.8, 5472, 3648, 8.8, 2));
    QVERIFY(!_table->addNewCamera(QStringLiteral("X"), 0, 8.8, 5472, 3648, 8.8, 2));
    QVERIFY(!_table->addNewCamera(QStringLiteral("X"), 13.2, 8.8, 5472, 3648, 8.8, 0));
    QCOMPARE(_table->cameras()->count(), 31);
    QCOMPARE(camerasSpy.count(), 0);

    QVERIFY(_table->addNewCamera(QStringLiteral("X"), 13.2, 8.8, 5472, 3648, 8.8, 2));
    QCOMPARE(_table->cameras()->count(), 32);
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
    QCOMPARE(QSettings().value("mappingCamera/count").toInt(), 3);
}

void MappingAreaMissionTest::storedCamerasAfterRestart()
{
    QVERIFY(_table->addNewCamera(QStringLiteral("X"), 13.2, 8.8, 5472, 3648, 8.8, 2));
    QVERIFY(_table->addNewCamera(QStringLiteral("X"), 13.2, 8.8, 5472, 3648, 8.8, 2));
    {
        QSettings settings;
        // A camera with a zero focal length, and one equal to X within 1e-12.
        settings.setValue("mappingCamera/count", 5);
        settings.setValue("mappingCamera2/name", "Zero");
        for (const char* key : { "sensorWidth", "sensorHeight", "imageWidth", "imageHeight", "minTriggerInterval" }) {
            settings.setValue(QStringLiteral("mappingCamera2/%1").arg(key), 10.0);
        }
        settings.setValue("mappingCamera2/focalLength", 0.0);
        settings.setValue("mappingCamera3/name", "X");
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
    QScopedPointer<MorvikMissionController> owner(newCameraTable());
    MorvikMissionController& restarted = *owner;
    QCOMPARE(restarted.cameras()->count(), 33);
    auto* first = restarted.cameras()->value<CameraMetaData*>(31);
    QCOMPARE(first->canonicalName(), QStringLiteral("X"));
    QVERIFY(first->isCustomized());
    QVERIFY(!first->landscape());
    QCOMPARE(restarted.cameras()->value<CameraMetaData*>(32)->focalLength(), 9.0);
    QCOMPARE(restarted.cameraBrandList().mid(31), (QStringList{ "X", "X" }));
}

void MappingAreaMissionTest::deleteCameras()
{
    QVERIFY(_table->addNewCamera(QStringLiteral("First"), 13.2, 8.8, 5472, 3648, 8.8, 2));
    QVERIFY(_table->addNewCamera(QStringLiteral("Second"), 23.5, 15.6, 6000, 4000, 16, 1));
    QSignalSpy indexSpy(_table.data(), &MorvikMissionController::currentCameraIndexChanged);

    QVERIFY(!_table->deleteCamera(-1));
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
    QCOMPARE(_table->currentCameraIndex(), 0);
    QCOMPARE(indexSpy.count(), 1);
    QSettings settings;
    QCOMPARE(settings.value("mappingCamera/count").toInt(), 1);
    QCOMPARE(settings.value("mappingCamera0/name").toString(), QStringLiteral("Second"));
    // The group of the longer list stays; the count makes the reader ignore it.
    QVERIFY(settings.contains("mappingCamera1/name"));
}

void MappingAreaMissionTest::deleteCameraMovesMissions()
{
    QVERIFY(_table->addNewCamera(QStringLiteral("First"), 13.2, 8.8, 5472, 3648, 8.8, 2));
    QVERIFY(_table->addNewCamera(QStringLiteral("Second"), 23.5, 15.6, 6000, 4000, 16, 1));
    auto* onFirst = new MorvikMappingAreaMission(QStringLiteral("on first"), _table.data());
    auto* onSecond = new MorvikMappingAreaMission(QStringLiteral("on second"), _table.data());
    auto* onBuiltIn = new MorvikMappingAreaMission(QStringLiteral("on built-in"), _table.data());
    _table->missions()->append(onFirst);
    _table->missions()->append(onSecond);
    _table->missions()->append(onBuiltIn);
    onFirst->setCurrentCameraIndex(31);
    onSecond->setCurrentCameraIndex(32);
    onBuiltIn->setCurrentCameraIndex(17);
    const double secondFlightAlt = onSecond->flightAlt();
    const double secondPathDistance = onSecond->pathDistance();

    QVERIFY(_table->deleteCamera(31));
    QCOMPARE(onSecond->currentCameraIndex(), 31);
    QCOMPARE(onSecond->camera()->canonicalName(), QStringLiteral("Second"));
    QCOMPARE(onSecond->pathDistance(), secondPathDistance);
    QCOMPARE(onSecond->flightAlt(), secondFlightAlt);
    QCOMPARE(onFirst->currentCameraIndex(), 0);
    QCOMPARE(onFirst->camera()->model(), QStringLiteral("Manual"));
    QCOMPARE(onBuiltIn->currentCameraIndex(), 17);

    // The mission's own delete: it moves to row 0 first, then the row goes.
    QVERIFY(onSecond->deleteCamera());
    QCOMPARE(onSecond->currentCameraIndex(), 0);
    QCOMPARE(_table->cameras()->count(), 31);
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
    QCOMPARE(item.center(), QGeoCoordinate(47, 8, 100));

    QSignalSpy altSpy(&item, &RadarCalibrationMission::flightAltChanged);
    QSignalSpy centerSpy(&item, &RadarCalibrationMission::centerChanged);
    item.setFlightAlt(120);
    QCOMPARE(item.center().altitude(), 120.0);
    QCOMPARE(altSpy.count(), 1);
    QCOMPARE(centerSpy.count(), 1);
    item.setFlightAlt(120.0000000000001);
    QCOMPARE(altSpy.count(), 1);
    QCOMPARE(centerSpy.count(), 1);

    item.setCenter(QGeoCoordinate(47.1, 8.1, 30));
    QCOMPARE(item.center(), QGeoCoordinate(47.1, 8.1, 120));
    QCOMPARE(centerSpy.count(), 2);
    item.setCenter(item.center());   // no comparison
    QCOMPARE(centerSpy.count(), 3);

    QSignalSpy radiusSpy(&item, &RadarCalibrationMission::radiusChanged);
    item.setRadius(80);
    QCOMPARE(radiusSpy.count(), 1);
    QCOMPARE(centerSpy.count(), 4);
    QSignalSpy speedSpy(&item, &RadarCalibrationMission::flightSpeedChanged);
    item.setFlightSpeed(7);
    item.setFlightSpeed(7);
    QCOMPARE(speedSpy.count(), 1);

    const RadarCalibrationMission copy(&item);
    QCOMPARE(copy.index(), 2);
    QCOMPARE(copy.flightSpeed(), 7.0);
    QCOMPARE(copy.flightAlt(), 120.0);
    QCOMPARE(copy.radius(), 80.0);
    QCOMPARE(copy.center(), item.center());
}

void MappingAreaMissionTest::flightPathLeg()
{
    FlightPath leg(QGeoCoordinate(47, 8), QGeoCoordinate(47.01, 8));
    QCOMPARE(leg.terrainCollision(), int(FlightPath::Collided));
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
    const int distance = MorvikMission::FixedDistanceTrig;
    // W = 102.857 m, H = 68.571 m at 100 m; side overlap 70 %.
    QTest::newRow("landscape, fixed distance") << landscape << distance << 80.0 << 2.0
        << 1.714 << 13.714 << 30.857 << 6.5 << 2.110;
    QTest::newRow("portrait, fixed distance") << portrait << distance << 80.0 << 2.0
        << 1.714 << 20.571 << 20.571 << 10.0 << 2.057;
    QTest::newRow("landscape, hover and trigger") << landscape << int(MorvikMission::HoverAndTrig) << 80.0 << 2.0
        << 1.714 << 13.714 << 30.857 << 10.0 << 1.0;
    QTest::newRow("landscape, fixed time") << landscape << int(MorvikMission::FixedTimeTrig) << 80.0 << 2.0
        << 1.714 << 13.714 << 30.857 << 10.0 << 1.0;
    // A full overlap is flown at 99.9 %: 0.001 x 68.571 m.
    QTest::newRow("front overlap 100") << landscape << int(MorvikMission::HoverAndTrig) << 100.0 << 2.0
        << 1.714 << 0.0686 << 30.857 << 10.0 << 1.0;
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

    QVERIFY(_table->addNewCamera(QStringLiteral("Example"), 36, 24, 6000, 4000, 35, minInterval));
    MorvikMappingAreaMission mission(QStringLiteral("geometry"), _table.data());
    mission.setCameraTriggerMode(triggerMode);
    mission.setFrontOverlap(frontOverlap);
    mission.setSideOverlap(70);
    mission.setCameraOrientation(orientation);
    mission.setCurrentCameraIndex(31);

    QVERIFY2(near(mission.pixelRes(), pixelRes), qPrintable(QString::number(mission.pixelRes())));
    QVERIFY2(near(mission.triggerDistance(), triggerDistance), qPrintable(QString::number(mission.triggerDistance())));
    QVERIFY2(near(mission.pathDistance(), pathDistance), qPrintable(QString::number(mission.pathDistance())));
    QVERIFY2(near(mission.flightSpeed(), flightSpeed), qPrintable(QString::number(mission.flightSpeed())));
    QVERIFY2(near(mission.triggerIterval(), triggerIterval), qPrintable(QString::number(mission.triggerIterval())));
    QVERIFY(mission.flightSpeed() > 0);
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
    QCOMPARE(mission->flightSpeed(), 5.0);
    QVERIFY(near(mission->triggerIterval(), 13.714 / 5));
    QCOMPARE(_messages.count(), 1);

    mission->setFlightSpeed(0);
    QCOMPARE(mission->flightSpeed(), 5.0);

    // pixelRes 2.0 is flown at 116.667 m; the take-off point keeps its altitude.
    const double takeoffAlt = mission->takeoffCoordinate().altitude();
    mission->setPixelRes(2.0);
    QVERIFY2(near(mission->flightAlt(), 116.667), qPrintable(QString::number(mission->flightAlt())));
    QVERIFY(near(mission->pixelRes(), 2.0, 1e-9));
    QCOMPARE(mission->takeoffCoordinate().altitude(), takeoffAlt);

    // Another orientation value applies no footprint.
    const double before = mission->triggerDistance();
    mission->setCameraOrientation(5);
    QCOMPARE(mission->triggerDistance(), before);
}

void MappingAreaMissionTest::manualCamera()
{
    MorvikMappingAreaMission mission(QStringLiteral("manual"), _table.data());
    QCOMPARE(mission.camera()->model(), QStringLiteral("Manual"));
    mission.setFrontOverlap(50);
    QCOMPARE(mission.triggerDistance(), 10.0);   // no footprint with the manual camera
    mission.setPixelRes(2.0);
    QVERIFY(near(mission.flightAlt(), 160));
    mission.setFlightSpeed(25);
    QCOMPARE(mission.flightSpeed(), 25.0);
    QVERIFY(near(mission.triggerIterval(), 10.0 / 25, 1e-12));
    QVERIFY(_messages.isEmpty());

    // The file reader's footprint also computes pixelRes for the manual camera.
    mission.setFlightAltDirect(120);
    mission.updateCameraFootprint();
    QVERIFY(near(mission.pixelRes(), 120.0 * 30 / 30 * 100 / 8000, 1e-9));
    QCOMPARE(mission.triggerDistance(), 10.0);

    // Without a camera row nothing is computed.
    mission.setCurrentCameraIndex(99);
    QVERIFY(!mission.camera());
    mission.setFlightSpeed(3);
    QCOMPARE(mission.flightSpeed(), 25.0);
}

void MappingAreaMissionTest::triggerWrites()
{
    QScopedPointer<MorvikMappingAreaMission> mission(_exampleMission());
    QSignalSpy speedSpy(mission.data(), &MorvikMappingAreaMission::flightSpeedChanged);
    QSignalSpy intervalSpy(mission.data(), &MorvikMappingAreaMission::triggerItervalChanged);

    // Not above the camera's minimum: both kept, both signalled.
    mission->setTriggerIterval(1.5);
    QVERIFY(near(mission->triggerIterval(), 2.110));
    QCOMPARE(speedSpy.count(), 1);
    QCOMPARE(intervalSpy.count(), 1);
    mission->setTriggerIterval(4);
    QCOMPARE(mission->triggerIterval(), 4.0);
    QVERIFY(near(mission->flightSpeed(), 13.714 / 4));

    // Trigger distance: no check, the interval follows the speed.
    mission->setTriggerDistance(20);
    QCOMPARE(mission->triggerDistance(), 20.0);
    QVERIFY(near(mission->triggerIterval(), 20 / mission->flightSpeed(), 1e-12));
    // 0 or less would make the hover-and-trigger shots endless.
    mission->setTriggerDistance(0);
    mission->setTriggerDistance(-5);
    mission->setTriggerDistance(std::nan(""));
    QCOMPARE(mission->triggerDistance(), 20.0);

    // In the other trigger modes the interval cannot be written.
    mission->setCameraTriggerMode(MorvikMission::HoverAndTrig);
    const double interval = mission->triggerIterval();
    mission->setTriggerIterval(7);
    QCOMPARE(mission->triggerIterval(), interval);
    mission->setFlightSpeed(11);
    QCOMPARE(mission->flightSpeed(), 11.0);
    QVERIFY(_messages.isEmpty());
}

// ---------------------------------------------------------------------------
// The model

void MappingAreaMissionTest::defaultsOfNewMission()
{
    MorvikMappingAreaMission mission(QStringLiteral("new"), _table.data());
    QCOMPARE(mission.missionType(), int(MorvikMission::MappingPolygonType));
    QCOMPARE(mission.missionStatus(), int(MorvikMission::EdittingNotSaved));
    QCOMPARE(mission.flightAlt(), 100.0);
    QCOMPARE(mission.takeoffCoordinate().altitude(), 100.0);
    QVERIFY(!mission.takeoffCoordinate().isValid());
    QCOMPARE(mission.flightSpeed(), 10.0);
    QCOMPARE(mission.triggerIterval(), 1.0);
    QCOMPARE(mission.pixelRes(), 4.0);
    QCOMPARE(mission.frontOverlap(), 80.0);
    QCOMPARE(mission.sideOverlap(), 80.0);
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
    QVERIFY(std::isnan(mission.vehicleYaw()));
    QCOMPARE(mission.selectedVertex(), -1);
    QCOMPARE(mission.radarIndex(), 0);
    QCOMPARE(mission.flightTime(), QStringLiteral("00:00:00"));
    QCOMPARE(mission.parent(), _table.data());
}

void MappingAreaMissionTest::polygonOperations()
{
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
    mission.setMissionStatus(MorvikMission::Saved);
    QSignalSpy selectedSpy(&mission, &MorvikMappingAreaMission::selectedVertexChanged);
    mission.removeVertex(1);
    QCOMPARE(coordinates(mission.polygonPathEdit()), (QList<QGeoCoordinate>{ corners[0], corners[2], corners[3] }));
    QCOMPARE(modelCoordinates(mission.pathModel()), coordinates(mission.polygonPathEdit()));
    QCOMPARE(mission.selectedVertex(), 2);
    QCOMPARE(selectedSpy.count(), 1);
    QCOMPARE(selectedSpy.first().first().toInt(), 2);
    QCOMPARE(mission.missionStatus(), int(MorvikMission::EdittingNotSaved));

    mission.removeVertex(7);
    mission.adjustVertex(-1, corners[1]);
    mission.splitPolygonSegment(3);
    QCOMPARE(mission.polygonPathEdit().count(), 3);

    // The closing edge's midpoint goes at the end; another edge's after its first vertex.
    mission.splitPolygonSegment(2);
    QCOMPARE(mission.polygonPathEdit().count(), 4);
    const QGeoCoordinate closing = coordinates(mission.polygonPathEdit()).last();
    QVERIFY(near(closing.distanceTo(corners[3]), closing.distanceTo(corners[0]), 1e-6));
    QVERIFY(near(closing.distanceTo(corners[0]), 50, 1e-3));
    mission.splitPolygonSegment(0);
    QCOMPARE(mission.polygonPathEdit().count(), 5);
    QVERIFY(near(coordinates(mission.polygonPathEdit())[1].distanceTo(corners[0]), corners[0].distanceTo(corners[2]) / 2, 1e-3));
    QCOMPARE(modelCoordinates(mission.pathModel()), coordinates(mission.polygonPathEdit()));

    mission.adjustVertex(1, corners[1]);
    QCOMPARE(coordinates(mission.polygonPathEdit())[1], corners[1]);
    QCOMPARE(mission.pathModel()->value<VntQGeoCoordinate*>(1)->coordinate(), corners[1]);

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
    const QGeoCoordinate unset = mission.center();
    mission.updateCenter();   // two vertices: no centre
    QCOMPARE(mission.center(), unset);
    mission.appendVertex(corners[2]);
    mission.appendVertex(corners[3]);
    const QGeoCoordinate middle = corners[0].atDistanceAndAzimuth(100 * std::sqrt(2.0), 45);
    QVERIFY2(mission.center().distanceTo(middle) < 0.05, qPrintable(QString::number(mission.center().distanceTo(middle))));

    QSignalSpy editSpy(&mission, &MorvikMappingAreaMission::polygonPathEditChanged);
    mission.setCenter(mission.center());
    QCOMPARE(editSpy.count(), 0);

    const QGeoCoordinate target = mission.center().atDistanceAndAzimuth(500, 30);
    const QList<QGeoCoordinate> before = coordinates(mission.polygonPathEdit());
    const double distance = mission.center().distanceTo(target);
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
        QCOMPARE(mission.entryPoint(), (i + 1) % 4);
    }
    mission.setVehicleYawNaN();
    QCOMPARE(mission.missionStatus(), int(MorvikMission::Saved));
    mission.setVehicleYaw(30);
    QCOMPARE(mission.missionStatus(), int(MorvikMission::EdittingNotSaved));
}

void MappingAreaMissionTest::radarSwitchWithoutTransects()
{
    MorvikMappingAreaMission mission(QStringLiteral("radar"), _table.data());
    mission.setRadarCaliEnable(true);
    QVERIFY(mission.radarCaliEnable());
    QCOMPARE(mission.radarIndex(), -1);
    QCOMPARE(mission.radarModel()->count(), 0);

    mission.createRadarCalibrations(QGeoCoordinate(47, 8), QGeoCoordinate(47.01, 8));
    QCOMPARE(mission.radarModel()->count(), 2);
    QCOMPARE(mission.radarModel()->value<RadarCalibrationMission*>(0)->index(), 0);
    QCOMPARE(mission.radarModel()->value<RadarCalibrationMission*>(1)->index(), 2);
    QCOMPARE(mission.radarIndex(), 0);
    mission.setRadarCaliEnable(false);
    QCOMPARE(mission.radarIndex(), -1);
    QCOMPARE(mission.radarModel()->count(), 2);
}

void MappingAreaMissionTest::smoothing()
{
    QList<double> out;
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
    expectedLine[1] = 115.0 / 14;
    expectedLine[8] = 403.0 / 14;
    for (int i = 0; i < 10; i++) {
        QVERIFY2(near(out[i], expectedLine[i], 1e-9), qPrintable(QStringLiteral("%1: %2").arg(i).arg(out[i])));
    }
    const QList<double> spike{ 0, 0, 0, 0, 28, 0, 0, 0, 0 };
    MorvikMappingAreaMission::smoothHeights(spike, out);
    const QList<double> expected = { 1, 2, 3, 4, 4, 4, 3, 2, 1 };
    for (int i = 0; i < 9; i++) {
        QVERIFY2(near(out[i], expected[i], 1e-9), qPrintable(QStringLiteral("%1: %2").arg(i).arg(out[i])));
    }
}

// ---------------------------------------------------------------------------
// The user's defaults and the mission's file

void MappingAreaMissionTest::settingsRoundTrip()
{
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
    QCOMPARE(settings.value("cameraIndex").toInt(), 31);
    QCOMPARE(settings.value("cameraNmae").toString(), QStringLiteral("Example"));
    QCOMPARE(settings.value("cameraSensorWidth").toDouble(), 36.0);
    QCOMPARE(settings.value("cameraFocalLength").toDouble(), 35.0);
    QCOMPARE(settings.value("cameraTriggerInterval").toDouble(), 2.0);
    QCOMPARE(settings.value("vehicleYaw").toDouble(), 45.0);
    QVERIFY(!settings.contains("radarCaliFlightAltBefore"));
    settings.endGroup();

    auto* restored = new MorvikMappingAreaMission(QStringLiteral("restored"), _table.data());
    QScopedPointer<MorvikMappingAreaMission> owner(restored);
    restored->appendVertices(square(300));
    restored->createMissionFile();
    QCOMPARE(restored->currentCameraIndex(), 31);
    QCOMPARE(restored->cameraOrientation(), int(MorvikMission::PortraitOrientation));
    QCOMPARE(restored->cameraTriggerMode(), int(MorvikMission::HoverAndTrig));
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
        settings.setValue("followTerrain", true);
        settings.setValue("followRadar", true);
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
    mission.setVehicleYaw(10);
    QSignalSpy finishSpy(&mission, &MorvikMappingAreaMission::missionFinishAcionChanged);
    mission.appendVertices(square(300));
    mission.createMissionFile();
    QVERIFY(mission.followTerrain());
    QVERIFY(!mission.followRadar());
    QVERIFY(std::isnan(mission.vehicleYaw()));
    QCOMPARE(mission.cameraTriggerMode(), int(MorvikMission::FixedDistanceTrig));
    QCOMPARE(mission.missionFinishAcion(), int(MorvikMission::ReturnToHome));
    QCOMPARE(finishSpy.count(), 1);
    QCOMPARE(mission.currentCameraIndex(), 0);
    QCOMPARE(_table->cameras()->count(), 32);
    QCOMPARE(_table->cameras()->value<CameraMetaData*>(31)->canonicalName(), QStringLiteral("Other"));
    QVERIFY(mission.radarCaliEnable());

    // NaN is stored as the text "NaN"; an empty text reads as NaN too.
    mission.saveConfiguration();
    QCOMPARE(QSettings().value(QStringLiteral("%1/vehicleYaw").arg(MorvikMappingAreaMission::kConfigurationGroup)).toString(),
             QStringLiteral("NaN"));
    QSettings().setValue(QStringLiteral("%1/vehicleYaw").arg(MorvikMappingAreaMission::kConfigurationGroup), QString());
    MorvikMappingAreaMission empty(QStringLiteral("empty yaw"), _table.data());
    empty.setVehicleYaw(10);
    empty.appendVertices(square(300));
    empty.createMissionFile();
    QVERIFY(std::isnan(empty.vehicleYaw()));
}

void MappingAreaMissionTest::missionFileNames()
{
    const QString folder = QDir(_saveDir->path()).filePath(QStringLiteral("Missions"));
    QFile taken(QDir(folder).filePath(QStringLiteral("Mission1.mission")));
    QVERIFY(taken.open(QIODevice::WriteOnly));
    taken.close();

    MorvikMappingAreaMission first(QStringLiteral("Mission1"), _table.data());
    first.appendVertices(square(100));
    QSignalSpy nameSpy(&first, &MorvikMission::nameChanged);
    first.createMissionFile();
    QCOMPARE(first.name(), QStringLiteral("Mission1_1"));
    QCOMPARE(nameSpy.count(), 1);
    QVERIFY(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("Mission1_1.mission"))));

    MorvikMappingAreaMission second(QStringLiteral("Mission1"), _table.data());
    second.appendVertices(square(100));
    second.createMissionFile();
    QCOMPARE(second.name(), QStringLiteral("Mission1_2"));
}

void MappingAreaMissionTest::cancelledEdit()
{
    auto* mission = new MorvikMappingAreaMission(QStringLiteral("edited"), _table.data());
    mission->appendVertices(square(250));
    mission->createMissionFile();
    mission->setFrontOverlap(65);
    mission->rotateEntryPoint();
    mission->createRadarCalibrations(QGeoCoordinate(47.3, 8.5), QGeoCoordinate(47.301, 8.5));
    _table->missions()->insert(0, mission);
    _table->setCurrentMissionIndex(0);

    const QList<QGeoCoordinate> polygon = coordinates(mission->polygonPathEdit());
    const QGeoCoordinate center = mission->center();
    const QGeoCoordinate takeoff = mission->takeoffCoordinate();
    _table->beginMissionEdit();
    QCOMPARE(mission->missionStatus(), int(MorvikMission::EdittingNoChanged));

    mission->adjustVertex(1, polygon[1].atDistanceAndAzimuth(40, 10));
    mission->appendVertex(polygon[0].atDistanceAndAzimuth(30, 200));
    mission->setCenter(center.atDistanceAndAzimuth(100, 90));
    mission->setFrontOverlap(90);
    mission->rotateEntryPoint();
    mission->setTakeoffCoordinate(QGeoCoordinate(47, 8, 50));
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
        QCOMPARE(mission->pathModel()->get(i)->parent(), mission);
    }

    // A second cancel has no copy to restore from.
    mission->setFrontOverlap(70);
    _table->cancelMissionEdit();
    QCOMPARE(mission->frontOverlap(), 70.0);
    _table->missions()->clear();
    delete mission;
}

VNT_TEST_APP_MAIN(MappingAreaMissionTest)

#include "MappingAreaMissionTest.moc"
