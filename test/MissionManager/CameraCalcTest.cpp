/*
 * Checks the arithmetic, the camera choice and the plan-file handling of CameraCalc against one
 * started plan controller. initTestCase builds that controller and every calculator here is given
 * it, while each calculator gets an emptied settings group of its own, so tests share the
 * controller but no stored values. A test writes some facts of a calculator and reads back the
 * ones derived from them. The two _data methods hand their rows by column name to footprints and
 * loadForms, which build a new calculator for each row.
 */
#include "AppSettings.h"
#include "CameraCalc.h"
#include "CameraMetaData.h"
#include "PlanMasterController.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

constexpr int cameraPx4        = 12;
constexpr int cameraMultiRotor = 2;

// A settings group of its own per calculator, so no test starts from values
// another test left in the settings file. Emptied first: the names repeat in
// every run of the program, and a repeated run finds the settings file of the
// one before.
QString freshGroup()
{
    static int n = 0;
    const QString group = QStringLiteral("CameraCalcTest%1").arg(++n);
    // Removing a group drops all the keys below it. It has to happen before the calculator is
    // built on that name, or old values could be read in.
    QSettings().remove(group);
    return group;
}

double rawOf(Fact* fact)
{
    return fact->rawValue().toDouble();
}

} // namespace

// The camera calculator: footprints and spacings from the camera data, the
// manual and custom cameras, the camera chooser, and the plan-file object.
class CameraCalcTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void footprints_data();
    void footprints();
    void manualCameraCalculatesNothing();
    void nonPositiveInputStopsRecalculation();
    void knownCameraFromBrand();
    void customCameraForcesRelativeDistance();
    void saveKeysByCamera();
    void loadForms_data();
    void loadForms();

private:
    std::unique_ptr<CameraCalc> _custom();
    // Calculators receive this as a plain pointer, so it has to outlive each of them; the tests
    // keep theirs as locals for that reason.
    std::unique_ptr<PlanMasterController> _master;
};

// The firmware and vehicle class are set before the controller is created, so that its vehicle
// starts out with them. The last check matters to knownCameraFromBrand, which takes the first
// entry of the static camera list without looking whether there is one.
void CameraCalcTest::initTestCase()
{
    auto* app = vntApp()->toolbox()->settingsManager()->appSettings();
    app->offlineEditingFirmwareClass()->setRawValue(cameraPx4);
    app->offlineEditingVehicleClass()->setRawValue(cameraMultiRotor);
    _master = std::make_unique<PlanMasterController>();
    _master->setFlyView(false);
    _master->start();
    QVERIFY(_master->controllerVehicle());
    QVERIFY(!_master->controllerVehicle()->staticCameraList().isEmpty());
}

// Releases the controller while the test run is still going, not later in the destructor of the
// test object.
void CameraCalcTest::cleanupTestCase()
{
    _master.reset();
}

// A new calculator starts on the manual camera, which calculates nothing, so tests of the
// arithmetic switch to the custom camera here. Its sensor, image and lens values stay at their
// defaults, on which the expected numbers are based.
std::unique_ptr<CameraCalc> CameraCalcTest::_custom()
{
    auto calc = std::make_unique<CameraCalc>(_master.get(), freshGroup());
    calc->cameraName()->setRawValue(CameraCalc::customCameraName());
    return calc;
}

void CameraCalcTest::footprints_data()
{
    // Tells which of the next two columns is the input; the other one is 0.0 in the row and is not
    // written to the calculator.
    QTest::addColumn<bool>("valueSetIsDistance");
    QTest::addColumn<double>("distance");
    QTest::addColumn<double>("density");
    QTest::addColumn<bool>("landscape");
    QTest::addColumn<double>("sideOverlap");
    QTest::addColumn<double>("frontalOverlap");
    QTest::addColumn<double>("expectedDistance");
    QTest::addColumn<double>("expectedDensity");
    QTest::addColumn<double>("footprintSide");
    QTest::addColumn<double>("footprintFrontal");

    // Defaults: 6.17 x 4.55 mm sensor, 4000 x 3000 px, 4.5 mm lens.
    const double d50 = 50.0 * 6.17 * 100.0 / (4000.0 * 4.5);
    // Density is distance * sensor width * 100 / (image width * focal length), in cm per pixel: 50
    // * 6.17 * 100 / 18000 = 1.714. Across the track that is 4000 px * 1.714 / 100 = 68.56 m,
    // along it 3000 px give 51.42 m.
    QTest::newRow("distance 50, landscape") << true << 50.0 << 0.0 << true << 70.0 << 70.0
                                            << 50.0 << d50 << 4000 * d50 / 100 << 3000 * d50 / 100;
    // Portrait swaps the two footprints, 51.42 m to the side and 68.56 m along the track. The
    // density stays at 1.714, as it still comes from the sensor and image width.
    QTest::newRow("distance 50, portrait")  << true << 50.0 << 0.0 << false << 70.0 << 70.0
                                            << 50.0 << d50 << 3000 * d50 / 100 << 4000 * d50 / 100;
    // Overlap must not touch the image footprints, so these match the first row; the difference
    // shows in the adjusted footprints.
    QTest::newRow("overlaps 0 and 85")      << true << 50.0 << 0.0 << true << 0.0 << 85.0
                                            << 50.0 << d50 << 4000 * d50 / 100 << 3000 * d50 / 100;
    // The density formula solved for distance: 2 * 4000 * 4.5 / 617 = 58.35 m. At 2 cm per pixel
    // the footprints are 4000 * 2 / 100 = 80 m and 3000 * 2 / 100 = 60 m.
    const double distForDensity2 = 2.0 * 4000.0 * 4.5 / (6.17 * 100.0);
    QTest::newRow("density 2 sets distance") << false << 0.0 << 2.0 << true << 70.0 << 70.0
                                             << distForDensity2 << 2.0 << 80.0 << 60.0;
}

void CameraCalcTest::footprints()
{
    QFETCH(bool, valueSetIsDistance);
    QFETCH(double, distance);
    QFETCH(double, density);
    QFETCH(bool, landscape);
    QFETCH(double, sideOverlap);
    QFETCH(double, frontalOverlap);
    QFETCH(double, expectedDistance);
    QFETCH(double, expectedDensity);
    QFETCH(double, footprintSide);
    QFETCH(double, footprintFrontal);

    auto calc = _custom();
    calc->valueSetIsDistance()->setRawValue(valueSetIsDistance);
    calc->landscape()->setRawValue(landscape);
    calc->sideOverlap()->setRawValue(sideOverlap);
    calc->frontalOverlap()->setRawValue(frontalOverlap);
    if (valueSetIsDistance) {
        // Writing another value first makes the second write a real change even when the fact
        // already held the wanted distance, so the result cannot rest on a write that changed
        // nothing. The density branch does the same.
        calc->distanceToSurface()->setRawValue(distance + 1);
        calc->distanceToSurface()->setRawValue(distance);
    } else {
        calc->imageDensity()->setRawValue(density + 1);
        calc->imageDensity()->setRawValue(density);
    }

    QVERIFY(qAbs(rawOf(calc->distanceToSurface()) - expectedDistance) < 1e-6);
    QVERIFY(qAbs(rawOf(calc->imageDensity()) - expectedDensity) < 1e-6);
    QVERIFY(qAbs(calc->imageFootprintSide() - footprintSide) < 1e-6);
    QVERIFY(qAbs(calc->imageFootprintFrontal() - footprintFrontal) < 1e-6);
    // An overlap of p percent leaves (100 - p) / 100 of the image as spacing: 70 percent on 68.56
    // m gives 20.57 m, 0 percent keeps all 68.56 m, and 85 percent on 51.42 m leaves 7.71 m.
    QVERIFY(qAbs(rawOf(calc->adjustedFootprintSide()) - (100 - sideOverlap) / 100 * footprintSide) < 1e-6);
    QVERIFY(qAbs(rawOf(calc->adjustedFootprintFrontal()) - (100 - frontalOverlap) / 100 * footprintFrontal) < 1e-6);
}

// The two spacings are written first, then distance, density and side overlap, which feed the
// calculation for other cameras. Had one of those writes recalculated, 12 and 9 would be gone.
void CameraCalcTest::manualCameraCalculatesNothing()
{
    CameraCalc calc(_master.get(), freshGroup());
    QVERIFY(calc.isManualCamera());
    calc.adjustedFootprintSide()->setRawValue(12.0);
    calc.adjustedFootprintFrontal()->setRawValue(9.0);
    calc.distanceToSurface()->setRawValue(120.0);
    calc.imageDensity()->setRawValue(3.0);
    calc.sideOverlap()->setRawValue(10.0);
    QCOMPARE(rawOf(calc.adjustedFootprintSide()), 12.0);
    QCOMPARE(rawOf(calc.adjustedFootprintFrontal()), 9.0);
    // Only the manual camera keeps a distance above sea level.
    calc.setDistanceToSurfaceRelative(false);
    QVERIFY(!calc.distanceToSurfaceRelative());
}

void CameraCalcTest::nonPositiveInputStopsRecalculation()
{
    auto calc = _custom();
    // Makes density the input and distance a result, so that the zero written below reaches the
    // calculation.
    calc->valueSetIsDistance()->setRawValue(false);
    const double side = rawOf(calc->adjustedFootprintSide());
    const double distance = rawOf(calc->distanceToSurface());
    // A density of 0 must leave the previous results standing rather than bring distance and
    // spacing down to 0.
    calc->imageDensity()->setRawValue(0.0);
    QCOMPARE(rawOf(calc->adjustedFootprintSide()), side);
    QCOMPARE(rawOf(calc->distanceToSurface()), distance);
    calc->imageDensity()->setRawValue(2.0);
    // The next valid input calculates again: density 2 gives an 80 m footprint, and the default
    // side overlap of 70 percent leaves 0.3 * 80 = 24 m.
    QVERIFY(qAbs(rawOf(calc->adjustedFootprintSide()) - 0.3 * 80.0) < 1e-6);
}

void CameraCalcTest::knownCameraFromBrand()
{
    CameraCalc calc(_master.get(), freshGroup());
    const QVariantList known = _master->controllerVehicle()->staticCameraList();
    auto* camera = known.first().value<CameraMetaData*>();
    QVERIFY(camera);
    // Manual, custom, then each brand once.
    QCOMPARE(calc.cameraBrandList().mid(0, 2), QStringList({ calc.xlatManualCameraName(), calc.xlatCustomCameraName() }));
    // Index 2 is the first real brand, after the manual and custom entries. Several cameras may
    // share it, yet it must be listed once.
    QCOMPARE(calc.cameraBrandList().count(calc.cameraBrandList().at(2)), 1);

    // Choosing a brand also picks a model. The checks below expect that to be the first camera of
    // the static list, so they rely on the brand's models keeping that order.
    calc.setCameraBrand(camera->brand());
    QCOMPARE(calc.cameraName()->rawValue().toString(), camera->canonicalName());
    QCOMPARE(calc.cameraModel(), camera->model());
    QVERIFY(calc.cameraModelList().contains(camera->model()));
    QCOMPARE(rawOf(calc.sensorWidth()), camera->sensorWidth());
    QCOMPARE(rawOf(calc.imageWidth()), camera->imageWidth());
    QCOMPARE(rawOf(calc.focalLength()), camera->focalLength());
    QVERIFY(!calc.isManualCamera());
    QVERIFY(!calc.isCustomCamera());

    // An unknown name becomes the custom camera.
    calc.cameraName()->setRawValue(QStringLiteral("No Such Camera"));
    QVERIFY(calc.isCustomCamera());
}

void CameraCalcTest::customCameraForcesRelativeDistance()
{
    CameraCalc calc(_master.get(), freshGroup());
    calc.setDistanceToSurfaceRelative(false);
    // The spy is attached after the setter call above, so its count covers the switch to the
    // custom camera alone.
    QSignalSpy relative(&calc, &CameraCalc::distanceToSurfaceRelativeChanged);
    calc.setCameraBrand(calc.xlatCustomCameraName());
    QVERIFY(calc.isCustomCamera());
    QVERIFY(calc.distanceToSurfaceRelative());
    QCOMPARE(relative.count(), 1);
}

void CameraCalcTest::saveKeysByCamera()
{
    CameraCalc manual(_master.get(), freshGroup());
    QJsonObject manualJson;
    manual.save(manualJson);
    // QJsonObject returns its keys sorted, with capitals before small letters, which is why
    // version comes last whatever the order of writing.
    QCOMPARE(manualJson.keys(), QStringList({ "AdjustedFootprintFrontal", "AdjustedFootprintSide", "CameraName",
                                              "DistanceToSurface", "DistanceToSurfaceRelative", "version" }));
    QCOMPARE(manualJson["version"].toInt(), 1);

    auto custom = _custom();
    QJsonObject customJson;
    custom->save(customJson);
    // The 6 keys of the manual camera plus the 12 camera keys listed below.
    QCOMPARE(customJson.count(), 18);
    for (const char* key : { "SensorWidth", "SensorHeight", "ImageWidth", "ImageHeight", "FocalLength", "Landscape",
                             "FixedOrientation", "MinTriggerInterval", "ValueSetIsDistance", "ImageDensity",
                             "FrontalOverlap", "SideOverlap" }) {
        QVERIFY2(customJson.contains(key), key);
    }

    // The values come back as they stand, not recalculated.
    customJson["AdjustedFootprintSide"] = 3.5;
    auto reloaded = std::make_unique<CameraCalc>(_master.get(), freshGroup());
    QString error;
    QVERIFY2(reloaded->load(customJson, error), qPrintable(error));
    QVERIFY(reloaded->isCustomCamera());
    QCOMPARE(rawOf(reloaded->adjustedFootprintSide()), 3.5);
    QCOMPARE(rawOf(reloaded->sensorWidth()), rawOf(custom->sensorWidth()));
}

void CameraCalcTest::loadForms_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("cameraName");
    // For a failing row, an empty text here means that some message is required but its wording is
    // left open.
    QTest::addColumn<QString>("error");

    const QJsonObject base {
        { "AdjustedFootprintSide", 20.0 }, { "AdjustedFootprintFrontal", 15.0 },
        { "DistanceToSurface", 60.0 }, { "DistanceToSurfaceRelative", true },
    };
    // The old form has neither a version nor a camera name; spec type 0 alone has to lead to the
    // manual camera.
    QJsonObject oldManual = base;
    oldManual["CameraSpecType"] = 0;
    QTest::newRow("no version, spec type 0") << oldManual << true << "Manual (no camera specs)" << QString();

    QJsonObject unknown = base;
    unknown["version"] = 1;
    unknown["CameraName"] = "Unknown Brand X";
    // With all these at 10, a recalculation from distance 60 would give density 600, a footprint
    // of 60 m and, less 10 percent overlap, a spacing of 54. loadForms expects the stored 20, so
    // the row also shows that loading does not recalculate.
    for (const char* key : { "SensorWidth", "SensorHeight", "ImageWidth", "ImageHeight", "FocalLength", "MinTriggerInterval", "ImageDensity", "FrontalOverlap", "SideOverlap" }) {
        unknown[key] = 10.0;
    }
    unknown["Landscape"] = true;
    unknown["FixedOrientation"] = false;
    unknown["ValueSetIsDistance"] = true;
    QTest::newRow("unknown camera loads as custom") << unknown << true << "Custom Camera" << QString();

    QJsonObject version2 = base;
    version2["version"] = 2;
    version2["CameraName"] = "Custom Camera";
    QTest::newRow("version 2") << version2 << false << QString() << "CameraCalc section version 2 not supported";

    // Starts from the row that loads, so the missing focal length is the one reason left for it to
    // be refused.
    QJsonObject missingSpec = unknown;
    missingSpec.remove("FocalLength");
    QTest::newRow("custom without focal length") << missingSpec << false << QString() << QString();
}

void CameraCalcTest::loadForms()
{
    QFETCH(QJsonObject, json);
    QFETCH(bool, ok);
    QFETCH(QString, cameraName);
    QFETCH(QString, error);

    CameraCalc calc(_master.get(), freshGroup());
    QString errorString;
    QCOMPARE(calc.load(json, errorString), ok);
    if (ok) {
        QCOMPARE(calc.cameraName()->rawValue().toString(), cameraName);
        QCOMPARE(rawOf(calc.adjustedFootprintSide()), 20.0);
        QCOMPARE(rawOf(calc.distanceToSurface()), 60.0);
    } else if (!error.isEmpty()) {
        QCOMPARE(errorString, error);
    } else {
        QVERIFY(!errorString.isEmpty());
    }
}

VNT_TEST_APP_MAIN(CameraCalcTest)
#include "CameraCalcTest.moc"
