// The flight-exam mission: its exam area and the figure-eight checkpoints,
// tolerances and settings, its file record, and the exam driven tick by tick
// with a row of vehicle values per tick, and once on the simulated vehicle's
// telemetry.

#include "AppSettings.h"
#include "Fact.h"
#include "MorvikMessages.h"
#include "MorvikMissionController.h"
#include "MorvikMissionFile.h"
#include "MorvikTeachMission.h"
#include "QmlObjectListModel.h"
#include "SimulatedTelemetry.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"
#include "VntApplication.h"
#include "VntRecordingSpeech.h"

#include "MavlinkCodec.h"
#include "mavlink_msg_global_position_int.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

// Drives the exam object through rows of hand-made vehicle values and compares its mode,
// countdown, messages and countDownChanged signal after the ticks. init gives each test a fresh
// exam whose sample source copies _sample, and an observer that collects the messages; _tick fills
// _sample and calls the exam's slot directly, so no real time passes. The subject 2 tests first
// run _passSubjectOne, because the exam gets there only through a finished rotation. The last test
// leaves the sample source out and feeds a simulated vehicle instead. The metatype declaration
// lets samples travel through the data tables' columns.
Q_DECLARE_METATYPE(MorvikExamSample)

namespace {

// The circles below are computed from this point when the program starts. Objects at namespace
// scope in one source file are initialised from top to bottom, so kCentre has to stay above kWest
// and kEast.
const QGeoCoordinate kCentre(47.0, 8.0);
// The figure eight's circles: centres 6 m west and east of the test centre.
const QGeoCoordinate kWest = kCentre.atDistanceAndAzimuth(6, 270);
// With radius 6 both circles touch at kCentre, so a vehicle crossing from one to the other passes
// over the test centre.
const QGeoCoordinate kEast = kCentre.atDistanceAndAzimuth(6, 90);

// A vehicle's values for one tick.
MorvikExamSample at(const QGeoCoordinate& position, double height, double heading, double yawRate = 0, double speed = 0,
                    double courseDeg = qQNaN())
{
    // Without a course the vehicle flies where its nose points. Giving courseDeg separately makes
    // it drift: heading 30 with course 120 is a flight to its own right.
    MorvikExamSample sample;
    sample.position = position;
    sample.altitudeRelative = height;
    sample.heading = heading;
    sample.yawRate = yawRate;
    sample.groundSpeed = speed;
    const double course = std::isnan(courseDeg) ? heading : courseDeg;
    // North is x and east is y, as azimuths count from north: 1.5 m/s on course 30 gives vx 130
    // and vy 75.
    sample.vx = speed * 100 * std::cos(course * M_PI / 180);   // cm/s
    sample.vy = speed * 100 * std::sin(course * M_PI / 180);
    return sample;
}

double wrap(double degrees)
{
    // fmod keeps the sign of its first argument, so a negative angle needs one turn added: -90
    // stays -90 and becomes 270, while 364 becomes 4.
    degrees = std::fmod(degrees, 360);
    return degrees < 0 ? degrees + 360 : degrees;
}

// A point on the circle about centre at azimuth theta, flown clockwise
// (nose along theta + 90) or counter-clockwise (theta - 90) at 1.5 m/s.
MorvikExamSample onCircle(const QGeoCoordinate& centre, double radius, double theta, bool clockwise, double speed = 1.5)
{
    // The course is left out, so the velocity follows the tangent. At azimuth 300 flown clockwise
    // the heading is wrap(390) = 30; flown counter-clockwise it would be 210.
    return at(centre.atDistanceAndAzimuth(radius, wrap(theta)), 1.5, wrap(theta + (clockwise ? 90 : -90)), 0, speed);
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, with init and cleanup around
// each one and around each row of a slot that has a _data partner. State that must not leak from
// row to row therefore belongs in those two.
class MorvikTeachMissionTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void areaWrites();
    void tolerancesAndSettings();
    void defaults_data();
    void defaults();
    void recordRoundTrip();
    void subjectOne_data();
    void subjectOne();
    void rotationPasses();
    void subjectTwoStart_data();
    void subjectTwoStart();
    void subjectTwoFailures_data();
    void subjectTwoFailures();
    void headingWindow();
    void figureEight_data();
    void figureEight();
    void finishAndRestart();
    void examOnSimulatedVehicle();

private:
    // One tick with sample; true when it ended with countDownChanged.
    bool _tick(const MorvikExamSample& sample);
    // Starts the exam and flies subject 1 to its end (subject 2 waiting).
    void _passSubjectOne();
    QStringList _texts(MorvikMessages::Kind kind) const;

    // Holds the save folder on disk for one test; resetting the pointer deletes the folder with
    // its files.
    QScopedPointer<QTemporaryDir>      _saveDir;
    QScopedPointer<MorvikTeachMission> _exam;
    // What the exam's sample source hands out at the next tick; _tick overwrites it.
    MorvikExamSample                   _sample;
    // The sample source's return value. False plays a station that has no vehicle values to give.
    bool                               _haveSample = true;
    // Messages of all kinds in the order they came, so a test can compare the spoken texts and the
    // dialogs separately through _texts.
    QList<QPair<MorvikMessages::Kind, QString>> _messages;
};

void MorvikTeachMissionTest::initTestCase()
{
    VntTestApp::captureConsole();
}

void MorvikTeachMissionTest::init()
{
    // A new folder for each test keeps mission files of one from changing the unique names another
    // gets.
    _saveDir.reset(new QTemporaryDir);
    QVERIFY(QDir().mkpath(QDir(_saveDir->path()).filePath(QStringLiteral("Missions"))));
    vntApp()->toolbox()->settingsManager()->appSettings()->savePath()->setRawValue(_saveDir->path());
    // Saved tolerances outlive a mission object, and some tests write them. Removing the group
    // makes createMissionFile fall back on the built-in settings defaults again.
    QSettings().remove(QLatin1String(MorvikTeachMission::kSettingsGroup));

    // Only constructed, never passed to createMissionFile, so this exam works with the object
    // defaults: 2.5 m while rotating, 0.2 m/s as the lowest circle speed and 5 ticks to confirm a
    // deviation.
    _exam.reset(new MorvikTeachMission(QStringLiteral("Exam")));
    _exam->setCoord1(kWest);
    _exam->setCoord2(kEast);
    _haveSample = true;
    // The lambda reads the members at each call, so changing _sample or _haveSample is enough to
    // change what the next tick sees.
    _exam->setSampleSource([this](MorvikExamSample& sample) {
        sample = _sample;
        return _haveSample;
    });
    _messages.clear();
    // The display time is dropped; kind and text are what the tests compare.
    MorvikMessages::setObserver([this](MorvikMessages::Kind kind, int, const QString& text) { _messages.append({ kind, text }); });
}

void MorvikTeachMissionTest::cleanup()
{
    // Comes first, so nothing said while the exam and the missions are torn down is recorded
    // through this object.
    MorvikMessages::setObserver({});
    _exam.reset();
    QmlObjectListModel* missions = vntApp()->toolbox()->morvikMissionController()->missions();
    while (missions->count() > 0) {
        // removeAt takes the mission out of the list and hands it back, so it is deleted here. The
        // controller lives as long as the application, and a mission left in it would be at index
        // 0 in a later test.
        delete missions->removeAt(0);
    }
    // The setting is cleared before the folder goes, so it does not name a deleted path.
    vntApp()->toolbox()->settingsManager()->appSettings()->savePath()->setRawValue(QString());
    _saveDir.reset();
}

bool MorvikTeachMissionTest::_tick(const MorvikExamSample& sample)
{
    _sample = sample;
    // A new spy for each tick counts this tick's signals alone. Exactly one is required: a tick
    // that signalled twice would return false as well.
    QSignalSpy countDown(_exam.data(), &MorvikTeachMission::countDownChanged);
    // The slot is invoked by name and runs before invokeMethod returns, as exam and test share a
    // thread. Nothing waits between two ticks, so the exam's own timer does not slip in extra ones
    // and the countdowns can be compared exactly.
    QMetaObject::invokeMethod(_exam.data(), "countDownSlot");
    return countDown.count() == 1;
}

QStringList MorvikTeachMissionTest::_texts(MorvikMessages::Kind kind) const
{
    QStringList texts;
    for (const auto& message : _messages) {
        if (message.first == kind) {
            texts.append(message.second);
        }
    }
    return texts;
}

void MorvikTeachMissionTest::_passSubjectOne()
{
    _exam->setMissionMode(1);
    // The order matters: the first tick brings the prompt to rotate, and only a tick after it,
    // with a yaw rate inside the limits, starts the rotation.
    _tick(at(kCentre, 1.6, 0));               // at the centre: rotate
    _tick(at(kCentre, 1.6, 0, 20));           // the rotation starts
    // At 20 deg/s one tick of 0.2 s turns 4 degrees. Tick 90 is back at heading 0 and tick 91 at
    // wrap(364) = 4, which ends the subject; the upper bound stops the loop if it does not.
    for (int k = 1; k <= 91 && _exam->missionMode() == 1; k++) {
        _tick(at(kCentre, 1.6, wrap(4 * k), 20));
    }
    QCOMPARE(_exam->missionMode(), 2);
    // Drops the prompts of subject 1, so callers can compare the complete list of what subject 2
    // says.
    _messages.clear();
}

void MorvikTeachMissionTest::areaWrites()
{
    MorvikTeachMission exam;
    // Without both points: no radius, and writing one changes nothing.
    QCOMPARE(exam.radiusBig(), 0.0);
    // The spy outlives this step: it is cleared and used again below, once with a signal expected
    // and once without.
    QSignalSpy radiusSpy(&exam, &MorvikTeachMission::radiusBigChanged);
    exam.setRadiusBig(10);
    QCOMPARE(radiusSpy.count(), 0);
    QVERIFY(!exam.coord1().isValid());

    // Points 12 m apart.
    exam.setCoord1(kWest);
    // Only with the second point is there a radius, half the distance between the two: 12 m apart
    // gives 6. It is compared in whole millimetres, as the points come from geodesic arithmetic.
    exam.setCoord2(kEast);
    QCOMPARE(qRound(exam.radiusBig() * 1000), 6000);
    QVERIFY(std::fabs(exam.center().distanceTo(kWest) - 6) < 0.001);
    QVERIFY(std::fabs(exam.center().distanceTo(kCentre)) < 0.001);
    const QVariantList coords = exam.coords();
    QCOMPARE(coords.count(), 7);
    // Entry 0 is the centre, which has no azimuth, so -1 only fills the place and the loop starts
    // at 1. The rest follows the order of flight: south, far side and north of the west circle,
    // then the same on the east circle.
    const double expectedAzimuth[] = { -1, 180, 270, 0, 180, 90, 0 };
    const QGeoCoordinate circleOf[] = { kCentre, kWest, kWest, kWest, kEast, kEast, kEast };
    for (int i = 1; i < 7; i++) {
        const QGeoCoordinate point = coords[i].value<QGeoCoordinate>();
        QVERIFY2(std::fabs(point.distanceTo(circleOf[i]) - 6) < 0.001, qPrintable(QString::number(i)));
        const double azimuth = circleOf[i].azimuthTo(point);
        // Adding 180 before wrapping and taking it off afterwards folds the difference into -180
        // to 180. An azimuth of 359.995 against an expected 0 then counts as -0.005 and not as
        // almost a full turn.
        QVERIFY2(std::fabs(wrap(azimuth - expectedAzimuth[i] + 180) - 180) < 0.01, qPrintable(QString::number(i)));
    }
    // Points 2 and 5 are the far sides, 12 m from the centre.
    QVERIFY(std::fabs(coords[2].value<QGeoCoordinate>().distanceTo(exam.center()) - 12) < 0.001);
    QVERIFY(std::fabs(coords[5].value<QGeoCoordinate>().distanceTo(exam.center()) - 12) < 0.001);

    // radiusBig 10: both points 10 m from the unchanged centre, status unchanged.
    exam.setMissionStatus(MorvikMission::Saved);
    QSignalSpy c1(&exam, &MorvikTeachMission::coord1Changed);
    QSignalSpy c2(&exam, &MorvikTeachMission::coord2Changed);
    // Both corners move, yet one change of the checkpoints is expected, not one for each corner.
    QSignalSpy coordsSpy(&exam, &MorvikTeachMission::coordsChanged);
    QSignalSpy centreSpy(&exam, &MorvikTeachMission::centerCoordChanged);
    radiusSpy.clear();
    exam.setRadiusBig(10);
    QCOMPARE(c1.count(), 1);
    QCOMPARE(c2.count(), 1);
    QCOMPARE(coordsSpy.count(), 1);
    QCOMPARE(radiusSpy.count(), 1);
    QCOMPARE(centreSpy.count(), 0);
    QCOMPARE(exam.missionStatus(), int(MorvikMission::Saved));
    QVERIFY(std::fabs(exam.coord1().distanceTo(exam.coord2()) - 20) < 0.001);
    QVERIFY(std::fabs(exam.coord1().distanceTo(kCentre) - 10) < 0.001);

    // The centre 50 m east: both points follow, not saved.
    const QGeoCoordinate west = exam.coord1();
    const QGeoCoordinate east = exam.coord2();
    radiusSpy.clear();
    exam.setCenter(kCentre.atDistanceAndAzimuth(50, 90));
    // Each corner moves by the same 50 m east, so their distance stays 20 m and no radius change
    // is signalled.
    QVERIFY(std::fabs(west.distanceTo(exam.coord1()) - 50) < 0.001);
    QVERIFY(std::fabs(west.azimuthTo(exam.coord1()) - 90) < 0.01);
    QVERIFY(std::fabs(east.distanceTo(exam.coord2()) - 50) < 0.001);
    QCOMPARE(radiusSpy.count(), 0);
    QCOMPARE(exam.missionStatus(), int(MorvikMission::EdittingNotSaved));
}

void MorvikTeachMissionTest::tolerancesAndSettings()
{
    MorvikTeachMission exam;
    // Object defaults.
    QCOMPARE(exam.rotateHorizontalErr(), 2.5);
    // This value and rotateHorizontalErr differ between a plain object and one that has read its
    // settings; the checks on created below show the other pair.
    QCOMPARE(exam.circleSpeedMin(), 0.2);
    QCOMPARE(exam.biasConfirmCount(), 5);
    QCOMPARE(exam.retryCount(), 3);

    // A fuzzily equal write does nothing; another marks the mission not saved.
    exam.setMissionStatus(MorvikMission::Saved);
    QSignalSpy spy(&exam, &MorvikTeachMission::rotateRateMaxChanged);
    // The difference is about 1e-13, within the relative 1e-12 of qFuzzyCompare. An exact
    // comparison in the setter would signal here and mark the mission as edited.
    exam.setRotateRateMax(45.0000000000001);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(exam.missionStatus(), int(MorvikMission::Saved));
    exam.setRotateRateMax(50);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(exam.missionStatus(), int(MorvikMission::EdittingNotSaved));
    // Counts change no status.
    exam.setMissionStatus(MorvikMission::Saved);
    exam.setBiasConfirmCount(7);
    QCOMPARE(exam.missionStatus(), int(MorvikMission::Saved));

    // A fresh settings file: the settings defaults (2 and 0.3), mode 0, a unique name, no date.
    QVERIFY(QFile(MorvikMission::missionFilePath(QStringLiteral("Exam"))).open(QIODevice::WriteOnly));
    // The empty file just made takes the name "Exam", so createMissionFile has to move on to
    // "Exam_1". The temporary QFile is closed by then, but the file stays on disk.
    MorvikTeachMission created(QStringLiteral("Exam"));
    created.createMissionFile();
    QCOMPARE(created.name(), QStringLiteral("Exam_1"));
    QVERIFY(created.dateUpdate().isEmpty());
    // createMissionFile replaces the constructor's 2.5 by the settings value. init emptied the
    // group, so that is the built-in 2.
    QCOMPARE(created.rotateHorizontalErr(), 2.0);
    QCOMPARE(created.circleSpeedMin(), 0.3);
    QCOMPARE(created.rotateRateMax(), 45.0);

    // saveConfiguration makes the current values the defaults of later missions.
    exam.saveConfiguration();
    QSettings settings;
    settings.beginGroup(QLatin1String("MorvikTeachMissionSetting"));
    QCOMPARE(settings.value("rotateRateMax").toDouble(), 50.0);
    QCOMPARE(settings.value("biasConfirmCount").toInt(), 7);
    // The object's own value is stored, also where it was never edited: 2.5 as constructed, not
    // the settings default of 2.
    QCOMPARE(settings.value("rotateHorizontalErr").toDouble(), 2.5);
    // Ten tolerances and two counts. A new setting must be added to this number and to the rows of
    // defaults_data.
    QCOMPARE(settings.childKeys().count(), 12);
    settings.endGroup();
    MorvikTeachMission later(QStringLiteral("Later"));
    later.createMissionFile();
    // The name "Later" plays no part; the values come from the shared settings group, so the edits
    // made on exam appear in a different mission.
    QCOMPARE(later.rotateRateMax(), 50.0);
    QCOMPARE(later.biasConfirmCount(), 7);
}

void MorvikTeachMissionTest::defaults_data()
{
    QTest::addColumn<QString>("key");   // the property and its settings key
    // The value after construction alone, and in the next column the value after createMissionFile
    // with an empty group. The two counts are held as double too, so that one test body serves all
    // rows.
    QTest::addColumn<double>("object");
    QTest::addColumn<double>("settings");

    QTest::newRow("rotateHorizontalErr") << "rotateHorizontalErr" << 2.5 << 2.0;
    QTest::newRow("rotateVerticalErr") << "rotateVerticalErr" << 1.0 << 1.0;
    QTest::newRow("rotateRateMin") << "rotateRateMin" << 8.0 << 8.0;
    QTest::newRow("rotateRateMax") << "rotateRateMax" << 45.0 << 45.0;
    QTest::newRow("circleHorizontalErr") << "circleHorizontalErr" << 2.0 << 2.0;
    QTest::newRow("circleVerticalErr") << "circleVerticalErr" << 1.0 << 1.0;
    QTest::newRow("circleHeadingErr") << "circleHeadingErr" << 30.0 << 30.0;
    QTest::newRow("circleSpeedMin") << "circleSpeedMin" << 0.2 << 0.3;
    QTest::newRow("circleSpeedMax") << "circleSpeedMax" << 3.0 << 3.0;
    QTest::newRow("parallelismErr") << "parallelismErr" << 30.0 << 30.0;
    QTest::newRow("biasConfirmCount") << "biasConfirmCount" << 5.0 << 5.0;
    QTest::newRow("retryCount") << "retryCount" << 3.0 << 3.0;
}

void MorvikTeachMissionTest::defaults()
{
    QFETCH(QString, key);
    QFETCH(double, object);
    QFETCH(double, settings);

    MorvikTeachMission constructed;
    // Properties are read by name, so a misspelt key gives an invalid variant and 0, which no row
    // expects.
    QCOMPARE(constructed.property(qPrintable(key)).toDouble(), object);
    // A fresh settings file: the group's own defaults.
    MorvikTeachMission created(QStringLiteral("Defaults"));
    created.createMissionFile();
    QCOMPARE(created.property(qPrintable(key)).toDouble(), settings);
    // Saved under the property's name and read back by the next mission.
    QVERIFY(created.setProperty(qPrintable(key), settings + 1));
    created.saveConfiguration();
    QCOMPARE(QSettings().value(QStringLiteral("MorvikTeachMissionSetting/") + key).toDouble(), settings + 1);
    MorvikTeachMission later(QStringLiteral("Later"));
    later.createMissionFile();
    QCOMPARE(later.property(qPrintable(key)).toDouble(), settings + 1);
}

void MorvikTeachMissionTest::recordRoundTrip()
{
    MorvikTeachMission source(QStringLiteral("Exam"));
    // A fixed date keeps the written record the same on every run, which the comparison with the
    // golden file needs.
    source.restoreDate(QStringLiteral("2026-03-04 05:06"));
    source.setCoord1(kWest);
    source.setCoord2(kEast);
    // From here on each value differs from both of its defaults, so a field lost in writing or
    // reading shows up as a default in the comparison.
    source.setRotateHorizontalErr(3);
    source.setRotateVerticalErr(0.8);
    source.setRotateRateMin(9);
    source.setRotateRateMax(40);
    source.setCircleHorizontalErr(2.2);
    source.setCircleVerticalErr(0.9);
    source.setCircleHeadingErr(25);
    source.setCircleSpeedMin(0.4);
    source.setCircleSpeedMax(2.5);
    source.setParallelismErr(20);
    source.setBiasConfirmCount(4);
    source.setRetryCount(2);

    const QByteArray written = MorvikMissionFile::document(&source);
    const QString golden = QStringLiteral(VNT_MORVIK_GOLDEN_DIR "/missions/teach.mission");
    // With this variable set, the golden file is rewritten from the current output and the
    // comparison below passes against itself, so the changed file has to be read through before it
    // is kept. The inner block closes the file before it is opened again for reading.
    if (qEnvironmentVariableIsSet("VNT_UPDATE_GOLDEN")) {
        QFile file(golden);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(written);
    }
    QFile goldenFile(golden);
    QVERIFY(goldenFile.open(QIODevice::ReadOnly));
    // Parsed objects are compared, so indentation and the order of keys do not matter.
    QCOMPARE(QJsonDocument::fromJson(written).object(), QJsonDocument::fromJson(goldenFile.readAll()).object());

    const QString path = QDir(_saveDir->path()).filePath(QStringLiteral("Exam.mission"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(written);
    // This file object lives until the end of the test, so it must be closed here; otherwise
    // buffered bytes could be missing when the controller reads the path.
    file.close();
    MorvikMissionController* controller = vntApp()->toolbox()->morvikMissionController();
    QSignalSpy missionsChanged(controller, &MorvikMissionController::missionsChanged);
    controller->loadFromMissionFile(path);
    QCOMPARE(missionsChanged.count(), 1);
    // The cast gives null for another mission type, so it also checks that the record was
    // recognised as an exam. The mission stays in the controller's list, and cleanup deletes it.
    auto* loaded = qobject_cast<MorvikTeachMission*>(controller->missions()->get(0));
    QVERIFY(loaded);
    QCOMPARE(controller->currentMissionIndex(), 0);
    for (const char* property : { "rotateHorizontalErr", "rotateVerticalErr", "rotateRateMin", "rotateRateMax",
                                  "circleHorizontalErr", "circleVerticalErr", "circleHeadingErr", "circleSpeedMin",
                                  "circleSpeedMax", "parallelismErr", "biasConfirmCount", "retryCount" }) {
        // Compared exactly and not fuzzily: the doubles must come through the JSON text unchanged.
        QVERIFY2(loaded->property(property) == source.property(property), property);
    }
    // Built from latitude and longitude alone, so the loaded corner must have no altitude either.
    QCOMPARE(loaded->coord1(), QGeoCoordinate(kWest.latitude(), kWest.longitude()));
    QCOMPARE(loaded->coord2(), QGeoCoordinate(kEast.latitude(), kEast.longitude()));
    QCOMPARE(loaded->dateUpdate(), source.dateUpdate());
    QCOMPARE(loaded->address(), source.address());
    // The date and place a record was saved with are read back, so that a
    // save after loading keeps them.
    MorvikTeachMission dated;
    dated.readRecord(QJsonObject{ { "date", "2026-12-01 10:20:30" }, { "address", "Zurich Main street" } });
    QCOMPARE(dated.dateUpdate(), QStringLiteral("2026-12-01 10:20:30"));
    QCOMPARE(dated.address(), QStringLiteral("Zurich Main street"));

    // A record without "latitude2": the second corner at 0, 0.
    QJsonObject general = QJsonDocument::fromJson(written).object().value("TeachType").toObject().value("generalSetting").toObject();
    // Both keys go, which leaves a record with one complete corner. The missing numbers read as 0,
    // giving a valid coordinate at 0, 0 and not an invalid one.
    general.remove("latitude2");
    general.remove("longitude2");
    MorvikTeachMission partial;
    partial.readRecord(QJsonObject{ { "generalSetting", general } });
    QCOMPARE(partial.coord2(), QGeoCoordinate(0, 0));
    QCOMPARE(partial.coord1(), QGeoCoordinate(kWest.latitude(), kWest.longitude()));
    // Without "generalSetting" the corners stay as constructed.
    MorvikTeachMission empty;
    // The difference from the partial record: with the whole object missing the corners are not
    // written at all, so they stay invalid.
    empty.readRecord(QJsonObject{ { "missionName", "x" } });
    QVERIFY(!empty.coord1().isValid());
}

void MorvikTeachMissionTest::subjectOne_data()
{
    QTest::addColumn<QList<MorvikExamSample>>("rows");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("spoken");
    QTest::addColumn<QStringList>("dialogs");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("countDown");
    QTest::addColumn<bool>("lastSignalled");   // the last tick ended with countDownChanged

    const QGeoCoordinate away = kCentre.atDistanceAndAzimuth(5, 0);
    const QString toCentre = "Please fly the drone to the test center, 1.5 meter high";
    const QString rotate = "Rotate the drone for 360 degree in 60 seconds";
    // Three equal ticks, one spoken text: a prompt is repeated only when it changes. The countdown
    // stands at 300 through the prompts, because it runs only once the rotation has started.
    QTest::newRow("5 m away, said once") << QList<MorvikExamSample>{ at(away, 1.6, 0), at(away, 1.6, 0), at(away, 1.6, 0) }
                                        << toCentre << QStringList{ toCentre } << QStringList{} << 1 << 300 << true;
    QTest::newRow("at the centre at 1.2 m") << QList<MorvikExamSample>{ at(kCentre, 1.2, 0) }
                                           << "Please fly the drone to 1.5 meter high"
                                           << QStringList{ "Please fly the drone to 1.5 meter high" } << QStringList{} << 1 << 300 << true;
    QTest::newRow("at the centre at 1.6 m") << QList<MorvikExamSample>{ at(kCentre, 1.6, 0) } << rotate << QStringList{ rotate }
                                           << QStringList{} << 1 << 300 << true;

    // The start tick leaves the countdown at 300 and sends no signal, which the last column of the
    // next row expects. The longer rows below build on these two samples.
    QList<MorvikExamSample> start{ at(kCentre, 1.6, 0), at(kCentre, 1.6, 0, 20) };
    QTest::newRow("the rotation starts") << start << rotate << QStringList{ rotate, "Count down begin" } << QStringList{} << 1 << 300
                                        << false;

    // 60 deg/s after a start at 20: ticks up to 30 degrees turned are not counted.
    QList<MorvikExamSample> fast = start;
    // At 60 deg/s a tick turns 12 degrees. Headings 12 and 24 lie within the first 30 and are not
    // counted; 36, 48, 60, 72 and 84 are, and the fifth reaches the confirmation count of 5.
    for (int k = 1; k <= 7; k++) {
        fast.append(at(kCentre, 1.6, 12 * k, 60));
    }
    const QString tooFast = "Exam fail !!! Yawrate is too fast";
    QTest::newRow("too fast after a start at 20") << fast << tooFast << QStringList{ rotate, "Count down begin", tooFast }
                                                 << QStringList{ tooFast } << 0 << 0 << false;
    // One tick less leaves four counted ones, at 36 to 72 degrees. Six ticks after the start bring
    // the countdown to 300 - 6 = 294.
    QList<MorvikExamSample> fastSix = fast.mid(0, fast.count() - 1);
    QTest::newRow("four counted ticks do not fail") << fastSix << rotate << QStringList{ rotate, "Count down begin" } << QStringList{}
                                                  << 1 << 294 << true;
    // 60 is over the limit of 45 from the beginning, so the start condition is never met: the
    // prompt stays, the countdown does not move and nothing fails.
    QList<MorvikExamSample> fastFromStart{ at(kCentre, 1.6, 0) };
    for (int k = 1; k <= 10; k++) {
        fastFromStart.append(at(kCentre, 1.6, 12 * k, 60));
    }
    QTest::newRow("60 deg/s from the first tick never starts") << fastFromStart << rotate << QStringList{ rotate } << QStringList{}
                                                               << 1 << 300 << true;

    QList<MorvikExamSample> slow = start;
    // Ten ticks of 4 degrees bring the heading to 40, past the first 30 degrees, so each of the
    // five slow ticks that follow is counted.
    for (int k = 1; k <= 10; k++) {
        slow.append(at(kCentre, 1.6, 4 * k, 20));
    }
    for (int k = 1; k <= 5; k++) {
        // 2 deg/s is below the minimum of 8.
        slow.append(at(kCentre, 1.6, 40 + k, 2));
    }
    const QString tooSlow = "Exam fail !!! Yawrate is too slow";
    QTest::newRow("too slow") << slow << tooSlow << QStringList{ rotate, "Count down begin", tooSlow } << QStringList{ tooSlow } << 0
                              << 0 << false;

    QList<MorvikExamSample> high = start;
    high.append(at(kCentre, 1.6, 4, 20));
    // 2.6 m is 1.1 m above the 1.5 m asked for, over the tolerance of 1 m. Height needs no
    // confirmation over several ticks, unlike the yaw rate.
    high.append(at(kCentre, 2.6, 8, 20));
    const QString height = "Exam fail!!! Vehicle height is out of limit.";
    QTest::newRow("2.6 m high fails at once") << high << height << QStringList{ rotate, "Count down begin", height }
                                             << QStringList{ height } << 0 << 0 << false;

    QList<MorvikExamSample> stuck = start;
    // One tick more than the countdown of 300. The steady 20 deg/s keeps the rate checks quiet, so
    // only the time can end this exam.
    for (int k = 1; k <= 301; k++) {
        stuck.append(at(kCentre, 1.6, 0, 20));   // a rate within limits, a heading that never turns
    }
    const QString timeout = "Timeout, flight exam fail !!!";
    QTest::newRow("timeout without a dialog") << stuck << timeout << QStringList{ rotate, "Count down begin", timeout }
                                             << QStringList{} << 0 << 0 << true;
}

void MorvikTeachMissionTest::subjectOne()
{
    QFETCH(QList<MorvikExamSample>, rows);
    QFETCH(QString, message);
    QFETCH(QStringList, spoken);
    QFETCH(QStringList, dialogs);
    QFETCH(int, mode);
    QFETCH(int, countDown);
    QFETCH(bool, lastSignalled);

    _exam->setMissionMode(1);
    QCOMPARE(_exam->examMessge(), QStringLiteral("Please fly the drone to the test center"));
    QVERIFY(_exam->timerActive());
    QVERIFY(_messages.isEmpty());   // the start message is shown, not spoken
    bool signalled = false;
    for (const MorvikExamSample& row : rows) {
        // Each row overwrites the result, so only the last tick's signal is compared at the end.
        signalled = _tick(row);
    }
    QCOMPARE(_exam->examMessge(), message);
    QCOMPARE(_texts(MorvikMessages::Speech), spoken);
    QCOMPARE(_texts(MorvikMessages::Dialog), dialogs);
    QCOMPARE(_exam->missionMode(), mode);
    QCOMPARE(_exam->examCountDown(), countDown);
    QCOMPARE(signalled, lastSignalled);
    // The timer runs exactly while a subject is in progress: a failure or a timeout sets the mode
    // to 0 and stops it.
    QCOMPARE(_exam->timerActive(), mode != 0);
}

void MorvikTeachMissionTest::rotationPasses()
{
    _exam->setMissionMode(1);
    QVERIFY(_tick(at(kCentre, 1.6, 0)));
    QVERIFY(!_tick(at(kCentre, 1.6, 0, 20)));   // the start tick is quiet
    int ticks = 0;
    // Created after setMissionMode(1), so the one change it counts is the step from subject 1 to
    // subject 2.
    QSignalSpy modeSpy(_exam.data(), &MorvikTeachMission::missionModeChanged);
    while (_exam->missionMode() == 1 && ticks < 300) {
        ticks++;
        // After the quiet start tick each tick must signal, also the one that passes the subject.
        QVERIFY(_tick(at(kCentre, 1.6, wrap(4 * ticks), 20)));
        if (_exam->missionMode() == 1) {
            QCOMPARE(_exam->examCountDown(), 300 - ticks);   // one tick at a time
        }
    }
    // Back within 30 degrees past the start after a half turn: about 18 s at 20 deg/s.
    QCOMPARE(ticks, 91);
    QCOMPARE(_exam->missionMode(), 2);
    QCOMPARE(modeSpy.count(), 1);
    // Subject 2 starts a countdown of its own with 900 ticks, three minutes at 0.2 s a tick; what
    // was left of the first is not carried over.
    QCOMPARE(_exam->examCountDown(), 900);
    QCOMPARE(_exam->examMessge(), QStringLiteral("Subject2 begin, strart circle"));
    QCOMPARE(_texts(MorvikMessages::Speech).last(), QStringLiteral("Subject2 begin, strart circle"));
    QCOMPARE(_exam->positionRealTimeErr(), 0.0);
}

void MorvikTeachMissionTest::subjectTwoStart_data()
{
    QTest::addColumn<MorvikExamSample>("row");
    QTest::addColumn<bool>("starts");

    // North-west on the west circle, nose north-east: the velocity has positive components.
    const MorvikExamSample flying = onCircle(kWest, 5.9, 300, true);
    QTest::newRow("flying along the circle") << flying << true;
    QTest::newRow("hovering") << onCircle(kWest, 5.9, 300, true, 0) << false;
    // Azimuth 150 flown clockwise is heading 240, so vx is -75 and vy -130. Place, nose and speed
    // fit the circle, yet the start needs a positive component.
    QTest::newRow("flying south-west (no positive component)") << onCircle(kWest, 5.9, 150, true) << false;
    MorvikExamSample sideways = flying;
    // Course 120 with the nose at 30 gives vx -75 and vy 130. One component is positive, so this
    // row shows that the velocity must also agree with the nose.
    sideways.vx = 150 * std::cos(wrap(flying.heading + 90) * M_PI / 180);
    sideways.vy = 150 * std::sin(wrap(flying.heading + 90) * M_PI / 180);
    QTest::newRow("flying sideways") << sideways << false;
    // 7 m north of the centre is about 9.2 m from the middle of either circle, more than the
    // radius of 6 m and the tolerance of 2 m together.
    QTest::newRow("outside both circles") << at(kCentre.atDistanceAndAzimuth(7, 0), 1.5, 90, 0, 1.5) << false;
    // 1 m west of the centre is 5 m from the middle of the west circle and so within its 2 m
    // tolerance, yet the subject does not start there.
    QTest::newRow("in the centre zone") << at(kCentre.atDistanceAndAzimuth(1, 270), 1.5, 0, 0, 1.5) << false;
}

void MorvikTeachMissionTest::subjectTwoStart()
{
    QFETCH(MorvikExamSample, row);
    QFETCH(bool, starts);

    _passSubjectOne();
    for (int i = 0; i < 5; i++) {
        const bool signalled = _tick(row);
        QCOMPARE(signalled, !(starts && i == 0));   // the start tick is quiet
    }
    // The first of the five ticks starts the subject without counting, the other four count: 900 -
    // 4 = 896. Without a start the prompt ticks signal and leave 900 standing.
    QCOMPARE(_exam->examCountDown(), starts ? 896 : 900);
    QCOMPARE(_exam->missionMode(), 2);
}

void MorvikTeachMissionTest::subjectTwoFailures_data()
{
    QTest::addColumn<MorvikExamSample>("row");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("verdict");
    // Whether the failing tick still signals depends on the check that ends the exam: the speed
    // verdicts do, those on place and height do not.
    QTest::addColumn<bool>("signalled");

    // 9 m from the middle is 3 m off the circle of 6 m, over the tolerance of 2. It takes five
    // ticks in a row to count as a failure.
    QTest::newRow("out of the circle") << at(kWest.atDistanceAndAzimuth(9, 300), 1.5, 30, 0, 1.5) << 5
                                      << "Vehicle is out of the circle, exam fail !!!" << false;
    QTest::newRow("too fast") << onCircle(kWest, 5.9, 300, true, 4) << 5 << "Test fail! Vehicle speed is too fast" << true;
    // 0.1 m/s is under the object default of 0.2 and 4 m/s in the row above is over 3. Moving the
    // default affects these rows.
    QTest::newRow("too slow") << onCircle(kWest, 5.9, 300, true, 0.1) << 5 << "Test fail! Vehicle speed is too slow" << true;
    MorvikExamSample high = onCircle(kWest, 5.9, 300, true);
    // 1.1 m above 1.5 m, so one tick is enough, as in subject 1.
    high.altitudeRelative = 2.6;
    QTest::newRow("too high") << high << 1 << "Height is out of limit, exam fail !!!" << false;
}

void MorvikTeachMissionTest::subjectTwoFailures()
{
    QFETCH(MorvikExamSample, row);
    QFETCH(int, ticks);
    QFETCH(QString, verdict);
    QFETCH(bool, signalled);

    _passSubjectOne();
    QVERIFY(!_tick(onCircle(kWest, 5.9, 300, true)));   // started
    bool last = false;
    for (int i = 0; i < ticks; i++) {
        // Checked before each tick, so a verdict that came a tick too early fails here and not
        // only one that came too late.
        QCOMPARE(_exam->missionMode(), 2);
        last = _tick(row);
    }
    QCOMPARE(_exam->missionMode(), 0);
    QCOMPARE(_exam->examMessge(), verdict);
    QCOMPARE(_texts(MorvikMessages::Speech), QStringList{ verdict });
    QCOMPARE(_texts(MorvikMessages::Dialog), QStringList{ verdict });
    QCOMPARE(last, signalled);
    QVERIFY(!_exam->timerActive());
    // The configured confirmation count is kept.
    QCOMPARE(_exam->biasConfirmCount(), 5);
}

void MorvikTeachMissionTest::headingWindow()
{
    // Beside the west circle at azimuth 260 its tangent is 350: the window 320..20.
    _passSubjectOne();
    QVERIFY(!_tick(onCircle(kWest, 5.9, 300, true)));
    const QGeoCoordinate point = kWest.atDistanceAndAzimuth(5.9, 260);
    for (int i = 0; i < 8; i++) {
        // Heading 10 is 20 degrees past 350 across north and so inside the 30 allowed. Eight such
        // ticks, more than the five that would fail, show that the judgement handles the step from
        // 360 to 0.
        _tick(at(point, 1.5, 10, 0, 1.5, 10));
    }
    QCOMPARE(_exam->missionMode(), 2);
    // The displayed error is |10 - 350| = 340 without folding across north, although the judgement
    // above takes the same heading as 20 degrees off. The two must not be confused.
    QVERIFY(std::fabs(_exam->headingRealTimeErr() - 340) < 0.01);   // the plain difference
    for (int i = 0; i < 4; i++) {
        // 25 is 35 degrees from the tangent of 350, just outside the window. Course and nose turn
        // together, so only the angle to the circle is wrong.
        _tick(at(point, 1.5, 25, 0, 1.5, 25));
        QCOMPARE(_exam->missionMode(), 2);
    }
    QVERIFY(_tick(at(point, 1.5, 25, 0, 1.5, 25)));   // the fifth, fixed count
    QCOMPARE(_exam->missionMode(), 0);
    QCOMPARE(_exam->examMessge(), QStringLiteral("Vehicle angle is out of limit, exam fail !!!"));
    QCOMPARE(_texts(MorvikMessages::Dialog), QStringList{ "Vehicle angle is out of limit, exam fail !!!" });
}

void MorvikTeachMissionTest::figureEight_data()
{
    QTest::addColumn<bool>("skipFarSide");
    QTest::newRow("all seven checkpoints") << false;
    QTest::newRow("checkpoint 5 missed") << true;
}

void MorvikTeachMissionTest::figureEight()
{
    QFETCH(bool, skipFarSide);

    _passSubjectOne();
    // Clockwise round the west circle from azimuth 120 back over the centre,
    // then counter-clockwise round the east circle back over the centre:
    // 0.3 m a tick at 1.5 m/s on circles of 5.9 m.
    const double step = 0.3 / 5.9 * 180 / M_PI;
    int passes = 0;
    bool away = false;
    auto fly = [&](const MorvikExamSample& sample) {
        _tick(sample);
        const bool inZone = sample.position.distanceTo(kCentre) < 2.5;
        // Counts entries into the 2.5 m zone, not ticks inside it. The flight begins at azimuth
        // 120, about 3 m from the centre, so it starts outside and the first return counts.
        if (inZone && away) {
            passes++;
        }
        away = !inZone;
    };
    // Azimuth 450 is 90 after a full turn, the side of the west circle that touches the centre.
    // The extra step lets the last sample reach or pass it.
    for (double theta = 120; theta <= 450 + step; theta += step) {
        fly(onCircle(kWest, 5.9, theta, true));
    }
    QCOMPARE(_exam->missionMode(), 2);
    QCOMPARE(passes, 1);
    // Seen from the east circle the centre lies at azimuth 270, so the angle falls from there to
    // -90. The loop ends as soon as the exam does, since ticks after the verdict would prove
    // nothing.
    for (double theta = 270 - step; theta >= -90 - step && _exam->missionMode() == 2; theta -= step) {
        if (skipFarSide && theta > 70 && theta < 110) {
            // The checkpoint lies at azimuth 90 and 6 m. From azimuth 110 or 70 at 5.9 m it is
            // about 2.07 m away, just over the 2 m tolerance, so neither end of the gap reaches
            // it.
            continue;   // from 110 straight to 70: the far side passed at more than 2 m
        }
        fly(onCircle(kEast, 5.9, theta, false));
    }
    if (skipFarSide) {
        // Coming back over the centre is not enough: with a checkpoint open the exam goes on,
        // without success or failure. The flight takes some 225 of the 900 ticks, so the time is
        // not what decides.
        QCOMPARE(_exam->missionMode(), 2);
        QVERIFY(_texts(MorvikMessages::Speech).isEmpty());
    } else {
        QCOMPARE(_exam->missionMode(), 0);
        QCOMPARE(_exam->examMessge(), QStringLiteral("Exam success, congratulation."));
        QCOMPARE(_texts(MorvikMessages::Speech), QStringList{ "Exam success, congratulation." });
        QCOMPARE(_texts(MorvikMessages::Dialog), QStringList{ "Exam success, congratulation." });
    }
    QVERIFY(_exam->examCountDown() > 0 || _exam->missionMode() == 0);
}

void MorvikTeachMissionTest::finishAndRestart()
{
    _passSubjectOne();
    _exam->finishExam();
    QCOMPARE(_exam->missionMode(), 0);
    QVERIFY(!_exam->timerActive());
    QCOMPARE(_exam->examCountDown(), 0);

    // Without a vehicle position (or no vehicle) a tick does nothing.
    _exam->setMissionMode(1);
    // Starting sets the mode and the first message but not the countdown; the first tick with
    // usable values does that.
    QCOMPARE(_exam->examCountDown(), 0);
    _haveSample = false;
    QVERIFY(!_tick(at(kCentre, 1.6, 0)));
    QCOMPARE(_exam->examCountDown(), 0);
    _haveSample = true;
    // Here the source does deliver, but the position is invalid, which counts the same as having
    // no sample.
    QVERIFY(!_tick(at(QGeoCoordinate(), 1.6, 0)));
    // A fresh 300-tick countdown from step 0.
    QVERIFY(_tick(at(kCentre, 1.6, 0)));
    // Neither empty tick used up the start: the first usable one still sets the full 300.
    QCOMPARE(_exam->examCountDown(), 300);
    QCOMPARE(_exam->examMessge(), QStringLiteral("Rotate the drone for 360 degree in 60 seconds"));

    // Stopping through missionMode: "Test finish", not spoken.
    _messages.clear();
    _exam->setMissionMode(0);
    QCOMPARE(_exam->examMessge(), QStringLiteral("Test finish"));
    QVERIFY(_messages.isEmpty());
    QVERIFY(!_exam->timerActive());
    QCOMPARE(_exam->examCountDown(), 0);
}

void MorvikTeachMissionTest::examOnSimulatedVehicle()
{
    // The real station hears the simulated vehicle; the exam reads the active
    // vehicle's telemetry. Each tick waits until the station shows the pose
    // the vehicle was given, so the run does not depend on the machine's speed.
    ConnectedVehicle c;
    QVERIFY(c.connect(62));
    // Works on the simulated vehicle that c owns, so it is declared after c and destroyed before
    // it.
    SimulatedTelemetry telemetry(c.sim.get());
    Vehicle* vehicle = c.vehicle;

    const QGeoCoordinate centre(47.3977418, 8.5455939);
    // A separate exam and not _exam, whose sample source is the one set in init.
    MorvikTeachMission exam(QStringLiteral("Simulated exam"));
    exam.setCoord1(centre.atDistanceAndAzimuth(6, 270));
    exam.setCoord2(centre.atDistanceAndAzimuth(6, 90));
    // The recorded texts are static and shared by the whole program, so those of earlier tests
    // have to go first.
    VntRecordingSpeech::texts().clear();

    // One tick's target for the simulated vehicle. The height is not part of it, as fly holds 1.5
    // m throughout.
    struct Pose {
        QGeoCoordinate position;
        double         heading = 0;   // deg
        double         yawRate = 0;   // deg/s, clockwise positive
        double         speed   = 0;   // m/s along the heading
    };
    auto fly = [&](const Pose& pose) {
        SimulatedTelemetry::State& state = telemetry.state();
        state.latitude = pose.position.latitude();
        state.longitude = pose.position.longitude();
        state.altitudeRelative = 1.5;
        // One added turn covers the lowest heading used, about -183 at the end of the second
        // circle, so the result lies between 0 and 360.
        const double heading = std::fmod(pose.heading + 360, 360);
        // The attitude angle runs from -180 to 180 degrees in radians: heading 270 is sent as -90
        // degrees.
        state.yaw = float((heading > 180 ? heading - 360 : heading) * M_PI / 180);
        state.yawRate = float(pose.yawRate * M_PI / 180);
        state.groundSpeed = float(pose.speed);
        // Whole cm/s, rounded here once. The wait below can therefore compare the velocities
        // exactly, while the converted values need a margin.
        state.velocityNorth = int16_t(std::lround(pose.speed * 100 * std::cos(heading * M_PI / 180)));
        state.velocityEast = int16_t(std::lround(pose.speed * 100 * std::sin(heading * M_PI / 180)));
        const bool shown = QTest::qWaitFor([&]() {
            const double shownHeading = vehicle->heading()->rawValue().toDouble();
            // Folds the difference across north: shown 359.5 against 0.2 gives 359.3, and 899.3
            // modulo 360 less 180 is -0.7, so 0.7 degrees off.
            const double headingOff = std::fabs(std::fmod(shownHeading - heading + 540, 360) - 180);
            // The absolute value of the shown yaw rate is used because the station shows it with
            // the opposite sign. Poses therefore give their rate as a positive number.
            return vehicle->coordinate().isValid() && vehicle->coordinate().distanceTo(pose.position) < 0.05
                && headingOff <= 1.0 && std::fabs(std::fabs(vehicle->yawRate()->rawValue().toDouble()) - pose.yawRate) < 0.01
                && std::fabs(vehicle->groundSpeed()->rawValue().toDouble() - pose.speed) < 0.01
                && std::fabs(vehicle->altitudeRelative()->rawValue().toDouble() - 1.5) < 0.01
                && vehicle->velocityNorth() == state.velocityNorth && vehicle->velocityEast() == state.velocityEast;
        }, kVntWaitMs);
        // The tick comes after the wait, so it judges the new pose. It runs on a time-out too; the
        // returned false then fails the caller's check.
        QMetaObject::invokeMethod(&exam, "countDownSlot");
        return shown;
    };
    telemetry.start();

    exam.setMissionMode(1);
    // Hover at the centre at 1.5 m, then a turn at 20 deg/s (4 degrees a tick).
    QVERIFY(fly({ centre, 0, 0, 0 }));
    // The first pose is already at the centre and at height, so the prompt to fly there is never
    // spoken and is missing from the list at the end.
    QCOMPARE(exam.examMessge(), QStringLiteral("Rotate the drone for 360 degree in 60 seconds"));
    // The vehicle sends ATTITUDE, whose rate the station shows inverted: the
    // turn is still judged clockwise, so it ends only once the heading is
    // back within 30 degrees past the start (one full turn and a bit).
    int k = 0;
    // 120 ticks allow 476 degrees, enough for the turn and its tail, and keep a rotation that
    // never ends from looping on.
    for (; k < 120 && exam.missionMode() == 1; k++) {
        QVERIFY(fly({ centre, 4.0 * k, 20, 0 }));
    }
    QCOMPARE(exam.missionMode(), 2);
    // k was raised once more after the tick that ended the subject, so the last heading flown is 4
    // * (k - 1). The lower limit shows that half a turn, or a turn judged the wrong way round, did
    // not pass.
    QVERIFY2(4.0 * (k - 1) > 360 && 4.0 * (k - 1) < 390, qPrintable(QString::number(4.0 * (k - 1))));

    // The figure eight at 1.5 m/s, 0.3 m a tick on circles of 5.9 m: clockwise
    // round the first circle back over the centre, counter-clockwise round the
    // second and over the centre again.
    const double radius = 5.9;
    const double step = 0.3 / radius * 180 / M_PI;
    // The azimuth is brought below 360 here, the heading inside fly. A failed exam ends both loops
    // early and then shows in the message compared below.
    for (double theta = 120; theta <= 450 + step && exam.missionMode() == 2; theta += step) {
        QVERIFY(fly({ exam.coord1().atDistanceAndAzimuth(radius, std::fmod(theta, 360)), theta + 90, 0, 1.5 }));
    }
    for (double theta = 270 - step; theta >= -90 - step && exam.missionMode() == 2; theta -= step) {
        QVERIFY(fly({ exam.coord2().atDistanceAndAzimuth(radius, std::fmod(theta + 360, 360)), theta - 90, 0, 1.5 }));
    }
    telemetry.stop();

    QCOMPARE(exam.missionMode(), 0);
    QCOMPARE(exam.examMessge(), QStringLiteral("Exam success, congratulation."));
    // The prompts in order, each spoken once.
    QCOMPARE(VntRecordingSpeech::texts(), (QStringList{ "Rotate the drone for 360 degree in 60 seconds", "Count down begin",
                                                        "Subject2 begin, strart circle", "Exam success, congratulation." }));
}

int main(int argc, char** argv)
{
    // Done before the tests run, so the station's speech goes into the texts that
    // examOnSimulatedVehicle compares.
    VntRecordingSpeech::install();
    MorvikTeachMissionTest test;
    return VntTestApp::exec(&test, argc, argv);
}

#include "MorvikTeachMissionTest.moc"
