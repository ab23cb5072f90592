// The multirotor tuning page's controller and setup component against the
// simulated vehicle over UDP loopback: the parameters it loads, the battery
// chemistry from the storage voltage, the section saves with their writes,
// waits and spoken outcome, the voltage divider and the ESC calibration.
#include "../Vehicle/VehicleTestFixture.h"

#include "AppSettings.h"
#include "AudioOutput.h"
#include "AutoConnectSettings.h"
#include "AutoPilotPlugin.h"
#include "MorvikTuningComponent.h"
#include "MorvikTuningComponentController.h"
#include "MorvikTuningFormulas.h"
#include "SettingsManager.h"
#include "SimulatedVendorParameters.h"
#include "SimulatedVendorSensors.h"
#include "VehicleComponent.h"
#include "VntRecordingSpeech.h"
#include "VntTestApp.h"

#include "mavlink_msg_param_set.h"

#include <QElapsedTimer>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Gives the texts recorded after index from. Tests take texts().size() just before the action they
// check, so speech from earlier tests in the same run does not count; with nothing new, mid()
// returns an empty list.
QStringList tuningSpokenSince(int from)
{
    return VntRecordingSpeech::texts().mid(from);
}

// The tolerance is absolute, not relative. The default of 1e-4 leaves room for values that passed
// through a 32-bit float parameter: near 22.8 that rounding is about 1e-6. A NaN on either side
// compares as not near.
bool tuningNear(double a, double b, double tolerance = 1e-4)
{
    return std::fabs(a - b) <= tolerance;
}

// A controller as the page makes it, with the page's nine items.
struct Page {
    // The controller reads the vehicle's parameters while it is constructed, so a test must have
    // the vehicle hold its values before it creates a Page.
    std::unique_ptr<MorvikTuningComponentController> controller;
    QQuickItem items[9];

    // With withItems false the controller runs without page items, as saveWithoutButtons() needs.
    explicit Page(bool withItems = true)
        : controller(std::make_unique<MorvikTuningComponentController>())
    {
        if (withItems) {
            // The index given to each item here is what saveButtonsEnabled() relies on, so both
            // have to change together.
            controller->setBatteryDividerButton(&items[0]);
            controller->setBatterySaveButton(&items[1]);
            controller->setEscCalibrateStatusLog(&items[2]);
            controller->setEscCalibrateButton(&items[3]);
            controller->setEscCalibrateCancelButton(&items[4]);
            controller->setEscSaveButton(&items[5]);
            controller->setReturnSaveButton(&items[6]);
            controller->setSenseSaveButton(&items[7]);
            controller->setFlightControlSaveButton(&items[8]);
        }
    }
    // Members are destroyed in reverse order, which would end the items while the controller still
    // holds pointers to them. Resetting the controller first keeps those pointers valid for its
    // whole life.
    ~Page() { controller.reset(); }
    MorvikTuningComponentController* operator->() { return controller.get(); }

    // The six save buttons: both battery buttons, ESC, return, sensitivity, flight control.
    bool saveButtonsEnabled(bool enabled) const
    {
        // Indexes 2, 3 and 4 are the calibration log and the calibrate and cancel buttons, which a
        // save is not checked against. All six others must agree: with one button still enabled,
        // asking for false fails just as asking for true does.
        for (int i : { 0, 1, 5, 6, 7, 8 }) {
            if (items[i].isEnabled() != enabled) {
                return false;
            }
        }
        return true;
    }
};

} // namespace

// The slots share one connected vehicle, so parameter values carry over from test to test. A slot
// that depends on them starts with _reset(), puts special values on the vehicle, then makes a
// Page, acts on it, and checks the page, the simulated server and the recorded speech. Helpers
// stay outside the private slots section because Qt Test runs the slots there as tests.
class MorvikTuningControllerTest : public QObject
{
    Q_OBJECT

private:
    // Created in initTestCase() and released in cleanupTestCase(); the helpers below dereference
    // it without a check, so they work only between those two.
    std::unique_ptr<ConnectedVehicle> _shared;

    SimulatedParameterServer* _server() { return _shared->server; }
    Fact* _param(const QString& name) { return _shared->vehicle->parameterManager()->getParameter(-1, name); }

    // Sets a parameter on the simulated server, sends it to the station and waits until the
    // station's fact shows it. Returns false when the fact has not followed within kVntWaitMs, so
    // callers wrap it in QVERIFY.
    bool _vehicleHolds(const QString& name, double value)
    {
        const SimulatedVendorParameters::Value* entry = nullptr;
        for (const auto& parameter : SimulatedVendorParameters::values()) {
            if (QLatin1String(parameter.name) == name) {
                entry = &parameter;
            }
        }
        // The table decides the wire type; a name that is not in it is treated as a float.
        const bool integer = entry && entry->integer;
        if (integer) {
            _server()->setInt(name, MAV_PARAM_TYPE_INT32, qint64(value));
        } else {
            _server()->setFloat(name, float(value));
        }
        // The value is compared as it looks after storage, not as passed in: an integer parameter
        // drops the fraction, and 0.1 comes back from a float as about 0.1000000015.
        const double wanted = integer ? double(qint64(value)) : double(float(value));
        const int index = _server()->indexOf(name);
        _server()->sendValue(index, index);
        Fact* fact = _param(name);
        return QTest::qWaitFor([fact, wanted]() { return tuningNear(fact->rawValue().toDouble(), wanted, 1e-6); }, kVntWaitMs);
    }

    // Brings the server and the station back to the table's values, with no simulated failures and
    // an empty message log. It returns false if pending writes do not finish or a value does not
    // arrive.
    bool _reset()
    {
        ParameterManager* parameters = _shared->vehicle->parameterManager();
        // A write left from the previous test could still land after the restore below and undo
        // it, so this wait comes first. It can outlast a page's own save, which gives up after 2.5
        // seconds at the latest.
        if (!QTest::qWaitFor([parameters]() { return !parameters->pendingWrites(); }, 30000)) {
            return false;
        }
        // The lost and refused names are cleared here, so a test that wants a failing write has to
        // set them after calling _reset().
        _server()->setLostWriteNames({});
        _server()->setRefusedNames({});
        for (const auto& parameter : SimulatedVendorParameters::values()) {
            const QString name = QString::fromLatin1(parameter.name);
            // Both sides are checked because they can differ after a lost write. Parameters that
            // already match on both are not sent again, which keeps the reset short.
            if (!tuningNear(_server()->value(name), parameter.value, 1e-5) || !tuningNear(_param(name)->rawValue().toDouble(), parameter.value, 1e-5)) {
                if (!_vehicleHolds(name, parameter.value)) {
                    return false;
                }
            }
        }
        // Cleared last, so that _writtenNames() reports just what the test itself causes.
        _shared->sim->clearReceived();
        return true;
    }

    // Lists the distinct parameter names from the received PARAM_SET messages, in order of first
    // arrival. A repeated write of the same name adds no entry, so resends do not disturb the
    // comparisons, but the order of the writes does matter to them.
    QStringList _writtenNames() const
    {
        QStringList names;
        for (const mavlink_message_t& message : _shared->sim->receivedMessages(MAVLINK_MSG_ID_PARAM_SET)) {
            mavlink_param_set_t set;
            mavlink_msg_param_set_decode(&message, &set);
            // param_id is a fixed 16-byte field with no terminating zero when the name fills it,
            // so the length is bounded by the field size.
            const QString name = QString::fromLatin1(set.param_id, static_cast<int>(qstrnlen(set.param_id, sizeof(set.param_id))));
            if (!names.contains(name)) {
                names.append(name);
            }
        }
        return names;
    }

private slots:
    void initTestCase()
    {
        // Registering the type by name lets Qt carry MAVLink messages through queued signals.
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        // UDP auto-connect is turned off and the vehicle list has to be empty before the fixture
        // connects, so that the simulated vehicle is the one the station works with.
        vntApp()->toolbox()->settingsManager()->autoConnectSettings()->autoConnectUDP()->setRawValue(false);
        QVERIFY(QTest::qWaitFor([]() { return vntApp()->toolbox()->multiVehicleManager()->vehicles()->count() == 0; }, 10000));
        _shared = std::make_unique<ConnectedVehicle>();
        // The server is filled from the same table that _reset() restores, which makes that table
        // the starting state of the tests.
        QVERIFY(_shared->connectWithParameters(75, [](SimulatedParameterServer* server) { SimulatedVendorParameters::fill(server); }));
    }

    // The test object lives in main() and outlasts VntTestApp::exec(), so the connection is
    // released here, while the application is still running.
    void cleanupTestCase() { _shared.reset(); }

    // The PX4 plugin lists the page fourth, for this quadrotor with the multirotor page.
    void setupComponent()
    {
        const QVariantList components = _shared->vehicle->autopilot()->vehicleComponents();
        // The size is checked first because at(3) on a shorter list is an assertion failure
        // instead of a test failure.
        QVERIFY(components.size() >= 4);
        auto* tuning = qobject_cast<VehicleComponent*>(components.at(3).value<QObject*>());
        QVERIFY(tuning);
        QCOMPARE(tuning->name(), QStringLiteral("Tuning"));
        // The name alone would not show which class supplies the page, so the concrete type is
        // checked as well.
        QVERIFY(qobject_cast<MorvikTuningComponent*>(tuning));
        QCOMPARE(tuning->iconResource(), QStringLiteral("/qmlimages/TuningComponentIcon.png"));
        QCOMPARE(tuning->setupSource(), QUrl(QStringLiteral("qrc:/qml/MorvikTuningComponentMultiRotor.qml")));
        // An empty URL here means the component offers no summary page.
        QCOMPARE(tuning->summaryQmlSource(), QUrl());
        QVERIFY(!tuning->requiresSetup());
        QVERIFY(tuning->setupComplete());
        QVERIFY(!tuning->allowSetupWhileArmed());
        QVERIFY(!tuning->allowSetupWhileFlying());
    }

    // The multirotor page for the four multirotor frame types only; other
    // frames get no tuning page.
    void setupSourceByFrameType_data()
    {
        QTest::addColumn<int>("mavType");
        QTest::addColumn<bool>("multirotor");
        // The numbers are MAVLink MAV_TYPE values. Helicopter (4) and tricopter (15) directly
        // follow accepted types and are expected to give no page, so a simple range test in the
        // component would fail here.
        QTest::newRow("fixed wing") << 1 << false;
        QTest::newRow("quadrotor") << 2 << true;
        QTest::newRow("coaxial") << 3 << true;
        QTest::newRow("helicopter") << 4 << false;
        QTest::newRow("ground rover") << 10 << false;
        QTest::newRow("hexarotor") << 13 << true;
        QTest::newRow("octorotor") << 14 << true;
        QTest::newRow("tricopter") << 15 << false;
    }

    void setupSourceByFrameType()
    {
        QFETCH(int, mavType);
        QFETCH(bool, multirotor);
        // The offline vehicle takes its frame type from the settings.
        Fact* frameSetting = vntApp()->toolbox()->settingsManager()->appSettings()->offlineEditingVehicleClass();
        const QVariant before = frameSetting->rawValue();
        frameSetting->setRawValue(mavType);
        Vehicle* offline = vntApp()->toolbox()->multiVehicleManager()->offlineEditingVehicle();
        // Makes sure the offline vehicle has followed the setting; otherwise the URL below would
        // be judged for the wrong frame.
        QCOMPARE(offline->vehicleType(), mavType);
        MorvikTuningComponent component(offline, nullptr);
        const QUrl source = component.setupSource();
        // The setting goes back before the URL is compared, because QCOMPARE leaves the slot on
        // failure and the next row would inherit this frame type.
        frameSetting->setRawValue(before);
        QCOMPARE(source, multirotor ? QUrl(QStringLiteral("qrc:/qml/MorvikTuningComponentMultiRotor.qml")) : QUrl());
    }

    // At construction every mapped parameter is loaded, the sensitivities
    // through their loaders.
    void loadsTheVehicle()
    {
        QVERIFY(_reset());
        Page page;
        QCOMPARE(page->vehicle(), _shared->vehicle.data());
        QCOMPARE(page->batteryTypeList(), QStringList({ "None", "LiPo", "LiPoHv4.35" }));
        QCOMPARE(page->batteryCells(), 6);
        // The type is an index into batteryTypeList(), so 1 is LiPo.
        QCOMPARE(page->batteryType(), 1);
        QVERIFY(tuningNear(page->voltageDivider(), 10));
        QVERIFY(tuningNear(page->currentDivider(), 40));
        QVERIFY(tuningNear(page->escCalibrateTime(), 3));
        QVERIFY(tuningNear(page->startThrottle(), 0.1));
        QVERIFY(tuningNear(page->fullThrottleRatio(), 0.9));
        QVERIFY(tuningNear(page->escNonLinearRatio(), 0.5));
        QVERIFY(!page->escCalibrationArmedFlag());
        QVERIFY(tuningNear(page->alarmVoltage(), 23.1));
        QVERIFY(tuningNear(page->returnVoltage(), 22.8));
        QVERIFY(tuningNear(page->landVoltage(), 20.4));
        QVERIFY(tuningNear(page->returnRange(), 50));
        QVERIFY(tuningNear(page->returnHeight(), 30));
        QVERIFY(tuningNear(page->returnSpeed(), 8));
        QVERIFY(tuningNear(page->returnVelLast(), 0.8));
        QVERIFY(tuningNear(page->pcMaxAccXY(), 3));
        QVERIFY(tuningNear(page->pcMaxVelXY(), 10));
        QVERIFY(tuningNear(page->pcMaxVelUp(), 3));
        QVERIFY(tuningNear(page->pcMaxVelDn(), 2));
        QVERIFY(tuningNear(page->ac_Pitch_b(), 0.3));
        QVERIFY(tuningNear(page->ac_roll_b(), 0.3));
        QVERIFY(tuningNear(page->ac_Yaw_b(), 0.3));
        QVERIFY(tuningNear(page->ac_T(), 0.05));
        QVERIFY(tuningNear(page->acMaxLeanAngle(), 30));
        QVERIFY(tuningNear(page->acBeta(), 0.8));
        QCOMPARE(page->acPRSense(), 100.0);
        QCOMPARE(page->acYawSense(), 100.0);
        QCOMPARE(page->senseHeight(), 50.0);
        QCOMPARE(page->acPitchRollFeedback(), 50.0);
        // True means that the gains on the vehicle agree with the formula for the loaded
        // sensitivity.
        QVERIFY(page->get_PR_sense_from_parameters());
        QVERIFY(page->get_Yaw_sense_from_parameters());
        QVERIFY(page->get_Height_sense_from_parameters());
        QVERIFY(page->get_PR_feedback_sense_from_parameters());

        // A gain off its formula: the sensitivity still loads, but is not followed.
        QVERIFY(_vehicleHolds(QStringLiteral("AC_Yaw_TD4P2"), 6));
        // The spy is created after the gain has arrived, so it counts just the explicit call
        // below. That call emits once even though the sensitivity stays at 100.
        QSignalSpy yaw(page.controller.get(), &MorvikTuningComponentController::senseYawChanged);
        QVERIFY(!page->get_Yaw_sense_from_parameters());
        QCOMPARE(yaw.count(), 1);
        QCOMPARE(page->acYawSense(), 100.0);
    }

    // "Bat_STVoltage" gives the cells (3.85 V each) and the chemistry whose
    // cell voltage divides it.
    void batteryType_data()
    {
        QTest::addColumn<double>("storage");
        QTest::addColumn<int>("cells");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("result");
        // 15.4 / 3.85 is exactly 4, so LiPo. 22.2 / 3.85 is 5.77, which gives 6 cells, but 22.2 /
        // 6 is 3.7 V and fits neither chemistry. 23.22 / 3.85 is 6.03, again 6 cells, and 23.22 /
        // 6 is 3.87 V, the LiPoHv storage voltage. The result is the type less one, so no match
        // gives -1.
        QTest::newRow("15.4 V LiPo") << 15.4 << 4 << 1 << 0;
        QTest::newRow("22.2 V none") << 22.2 << 6 << 0 << -1;
        QTest::newRow("23.22 V LiPoHv") << 23.22 << 6 << 2 << 1;
    }

    void batteryType()
    {
        QFETCH(double, storage);
        QFETCH(int, cells);
        QFETCH(int, type);
        QFETCH(int, result);
        QVERIFY(_reset());
        QVERIFY(_vehicleHolds(QStringLiteral("Bat_STVoltage"), storage));
        Page page;
        QSignalSpy typeSpy(page.controller.get(), &MorvikTuningComponentController::batteryTypeChanged);
        QSignalSpy cellsSpy(page.controller.get(), &MorvikTuningComponentController::batteryCellsChanged);
        // The constructor has already loaded these values, so this is a second load: it emits the
        // type signal even with the type unchanged, while the cell count stays silent.
        QCOMPARE(page->get_batteryType(), result);
        QCOMPARE(page->batteryCells(), cells);
        QCOMPARE(page->batteryType(), type);
        QCOMPARE(typeSpy.count(), 1);
        QCOMPARE(cellsSpy.count(), 0);
    }

    // Which parameters a section writes and how long it waits:
    // min(max(150 ms per write, 1000), 2500).
    void sectionSaves_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<QString>("change");
        QTest::addColumn<double>("value");
        QTest::addColumn<QStringList>("written");
        // A wait of 0 marks the rows in which no write may happen.
        QTest::addColumn<int>("waitMsecs");
        // The loaded value is 3, so 3.0005 differs by 0.0005 and counts as unchanged.
        QTest::newRow("within 0.001") << 3 << "pcMaxAccXY" << 3.0005 << QStringList{} << 0;
        QTest::newRow("not a number") << 3 << "pcMaxAccXY" << std::numeric_limits<double>::quiet_NaN() << QStringList{} << 0;
        QTest::newRow("unknown section") << 7 << "pcMaxAccXY" << 5.0 << QStringList{} << 0;
        // One changed field can lead to several writes: the mission climb speed follows the manual
        // one. Two writes make 300 ms, raised to the minimum of 1000.
        QTest::newRow("max climb speed") << 3 << "pcMaxVelUp" << 4.0
                                         << QStringList{ "PC_maxVelUp", "PC_maxAutoVelUp" } << 1000;
        QTest::newRow("return speed") << 2 << "returnSpeed" << 9.0 << QStringList{ "Sf_RtSpeed" } << 1000;
        QTest::newRow("ESC start throttle") << 1 << "startThrottle" << 0.12 << QStringList{ "AC_STThr" } << 1000;
        QTest::newRow("current divider") << 0 << "currentDivider" << 42.0 << QStringList{ "Bat_CurrentMKp" } << 1000;
        // Six feedback gains and the four values set in the test make ten writes: 10 * 150 = 1500
        // ms, between the two limits.
        QTest::newRow("feedback 100 and four gains") << 4 << "acPitchRollFeedback" << 100.0
            << QStringList{ "AC_Pitch_b", "AC_Roll_b", "AC_Yaw_b", "AC_T", "AC_Pitch_P1", "AC_Roll_P1", "AC_Pitch_P2", "AC_Roll_P2",
                            "AC_Pitch_P3", "AC_Roll_P3" } << 1500;
        // Twenty writes would make 3000 ms and are capped at 2500. PC_Z_TD4P1 is absent from the
        // list because going from height sensitivity 50 to 60 is not expected to write it.
        QTest::newRow("three sensitivities") << 3 << "acPRSense" << 200.0
            << QStringList{ "AC_maxRPSp", "AC_Pitch_TD4P1", "AC_Roll_TD4P1", "AC_Pitch_TD4P2", "AC_Roll_TD4P2", "AC_Pitch_TD4P3",
                            "AC_Roll_TD4P3", "AC_Pitch_TD4P4", "AC_Roll_TD4P4", "PC_P1", "PC_P2", "PC_P2VelXY", "AC_maxYSp",
                            "AC_Yaw_TD4P1", "AC_Yaw_TD4P2", "AC_Yaw_TD4P3", "AC_Yaw_TD4P4", "PC_Z_TD4P2", "PC_Z_TD4P3",
                            "PC_Z_TD4P4" } << 2500;
    }

    void sectionSaves()
    {
        QFETCH(int, section);
        QFETCH(QString, change);
        QFETCH(double, value);
        QFETCH(QStringList, written);
        QFETCH(int, waitMsecs);
        QVERIFY(_reset());
        // Section 3 also writes the mission speeds. If they differed from the manual 10, 3 and 2,
        // their names would turn up in rows that change something else.
        if (section == 3) {
            // Mission speeds equal to the manual ones, as the page writes them.
            QVERIFY(_vehicleHolds(QStringLiteral("PC_maxAutoVelXY"), 10));
            QVERIFY(_vehicleHolds(QStringLiteral("PC_maxAutoVelUp"), 3));
            QVERIFY(_vehicleHolds(QStringLiteral("PC_maxAutoVelDn"), 2));
            _shared->sim->clearReceived();
        }
        Page page;
        // setProperty() returns false for a name that is not a declared property, so a misspelt
        // row fails here instead of passing as "nothing written".
        QVERIFY(page->setProperty(change.toLatin1().constData(), value));
        // Each value differs from the loaded 0.3, 0.3, 0.3 and 0.05; the yaw value differs in its
        // sign alone.
        if (section == 4) {
            page->setAc_Pitch_b(0.4);
            page->setAc_roll_b(0.5);
            page->setAc_Yaw_b(-0.3);
            page->setAc_T(0.06);
        }
        // Chosen by property name, not by section, because the other section 3 rows must keep
        // their short lists of writes.
        if (change == QLatin1String("acPRSense")) {
            page->setAcYawSense(250);
            page->setSenseHeight(60);
        }
        const int spoken = VntRecordingSpeech::texts().size();
        page->saveParameter(section);
        // Read straight after the save, before this slot runs the event loop again, so
        // confirmations have not yet shortened the list.
        QCOMPARE(page->watchedParameters().size(), written.size());
        if (waitMsecs == 0) {
            QVERIFY(!page->saveTimer()->isActive());
            QVERIFY(page.saveButtonsEnabled(true));
            // Gives a stray write time to reach the simulated vehicle before the log is checked.
            QTest::qWait(300);
            QVERIFY(_writtenNames().isEmpty());
            QVERIFY(tuningSpokenSince(spoken).isEmpty());
            return;
        }
        QCOMPARE(page->saveTimer()->interval(), waitMsecs);
        QVERIFY(page.saveButtonsEnabled(false));
        // The list empties when the writes are confirmed, but also at the time-out, as saveFails()
        // shows. The spoken text below is therefore what tells success from failure. QTRY_VERIFY
        // waits 5 seconds by default, longer than the 2500 ms cap.
        QTRY_VERIFY(page->watchedParameters().isEmpty());
        QVERIFY(page.saveButtonsEnabled(true));
        QVERIFY(!page->saveTimer()->isActive());
        QCOMPARE(tuningSpokenSince(spoken), QStringList({ "parameter save success" }));
        QCOMPARE(_writtenNames(), written);
    }

    // The sensitivity save writes the formulas' gains.
    void sensitivityGainsOnTheVehicle()
    {
        QVERIFY(_reset());
        Page page;
        page->setAcPRSense(200);
        page->setAcYawSense(250);
        page->setSenseHeight(57);
        page->saveParameter(3);
        QTRY_VERIFY(page->watchedParameters().isEmpty());
        // The expected gains come from the formula functions, so the loop checks that each gain
        // lands in the right parameter. Pitch and roll share the first four roll/pitch gains.
        const std::array<double, 7> rp = MorvikTuningFormulas::rollPitchSense(200);
        const std::array<double, 4> yaw = MorvikTuningFormulas::yawSense(250);
        const std::array<double, 4> height = MorvikTuningFormulas::heightSense(57);
        QCOMPARE(_server()->value(QStringLiteral("AC_maxRPSp")), 200.0);
        for (int i = 0; i < 4; ++i) {
            QVERIFY(tuningNear(_server()->value(QStringLiteral("AC_Pitch_TD4P%1").arg(i + 1)), rp[size_t(i)]));
            QVERIFY(tuningNear(_server()->value(QStringLiteral("AC_Roll_TD4P%1").arg(i + 1)), rp[size_t(i)]));
            QVERIFY(tuningNear(_server()->value(QStringLiteral("AC_Yaw_TD4P%1").arg(i + 1)), yaw[size_t(i)]));
            QVERIFY(tuningNear(_server()->value(QStringLiteral("PC_Z_TD4P%1").arg(i + 1)), height[size_t(i)]));
        }
        // Literal values for a roll/pitch sensitivity of 200, independent of the formula
        // functions.
        QVERIFY(tuningNear(_server()->value(QStringLiteral("PC_P1")), 0.9));
        QVERIFY(tuningNear(_server()->value(QStringLiteral("PC_P2")), 2.0));
        QVERIFY(tuningNear(_server()->value(QStringLiteral("PC_P2VelXY")), 2.2));
        QCOMPARE(_server()->value(QStringLiteral("AC_maxYSp")), 250.0);
        // A new controller has to work the sensitivities back out of the stored gains. 57 lies
        // between round steps, so it shows that the height loader does not snap to a coarse grid.
        Page reloaded;
        QCOMPARE(reloaded->acPRSense(), 200.0);
        QCOMPARE(reloaded->senseHeight(), 57.0);
        QVERIFY(reloaded->get_PR_sense_from_parameters());
        QVERIFY(reloaded->get_Height_sense_from_parameters());
    }

    // A write the vehicle drops: "parameter save failed" at the time-out,
    // the buttons back.
    void saveFails()
    {
        QVERIFY(_reset());
        // Of the two writes in this save, just the height is dropped; the range still gets
        // through.
        _server()->setLostWriteNames({ QStringLiteral("Sf_GbRtHeight") });
        Page page;
        page->setReturnHeight(40);
        page->setReturnRange(60);
        const int spoken = VntRecordingSpeech::texts().size();
        QElapsedTimer elapsed;
        elapsed.start();
        page->saveParameter(2);
        QCOMPARE(page->saveTimer()->interval(), 1000);
        QTRY_VERIFY(page.saveButtonsEnabled(true));
        // Qt's default coarse timers may fire up to 5% early, so a 1000 ms time-out can end after
        // 950 ms.
        QVERIFY2(elapsed.elapsed() >= 950, qPrintable(QString::number(elapsed.elapsed())));
        QCOMPARE(tuningSpokenSince(spoken), QStringList({ "parameter save failed" }));
        QVERIFY(page->watchedParameters().isEmpty());
        // A failed save is not rolled back: the write that was accepted stays on the vehicle.
        QVERIFY(tuningNear(_server()->value(QStringLiteral("Sf_GbRtHRange")), 60));
    }

    // Without the page's buttons nothing is written.
    void saveWithoutButtons()
    {
        QVERIFY(_reset());
        Page page(false);
        page->setReturnSpeed(9);
        page->saveParameter(2);
        QVERIFY(page->watchedParameters().isEmpty());
        QTest::qWait(300);
        QVERIFY(_writtenNames().isEmpty());
    }

    // The battery section writes the chosen chemistry's curve for the cell
    // count; one cell writes the dividers at most.
    void batteryCurve_data()
    {
        QTest::addColumn<int>("cells");
        QTest::addColumn<bool>("curve");
        QTest::newRow("6 cells LiPoHv") << 6 << true;
        QTest::newRow("1 cell") << 1 << false;
    }

    void batteryCurve()
    {
        QFETCH(int, cells);
        QFETCH(bool, curve);
        QVERIFY(_reset());
        Page page;
        page->setBatteryType(2);
        page->setBatteryCells(cells);
        // The divider moves from 10 to 11 so that the one-cell row has a write too, and its save
        // can be seen to finish.
        page->setVoltageDivider(11);
        page->saveParameter(0);
        QTRY_VERIFY(page->watchedParameters().isEmpty());
        QVERIFY(tuningNear(_server()->value(QStringLiteral("Bat_VoltMKp")), 11));
        if (!curve) {
            // The chemistry was changed here as well, yet with one cell neither the curve nor the
            // storage voltage is written.
            QCOMPARE(_writtenNames(), QStringList({ "Bat_VoltMKp" }));
            return;
        }
        QVERIFY(tuningNear(_server()->value(QStringLiteral("Bat_STVoltage")), 6 * 3.87));
        const double cellCurve[] = { 3.35, 3.45, 3.55, 3.65, 3.75, 3.85, 3.95, 4.0, 4.1, 4.2, 4.35 };
        for (int i = 0; i <= 10; ++i) {
            // Curve points are stored as pack voltage relative to the storage voltage, 6 * 3.87 =
            // 23.22 V. Point 0 is 20.1 - 23.22 = -3.12 and point 10 is 26.1 - 23.22 = 2.88. The
            // fixed 6 is right because the one-cell row has already returned.
            QVERIFY2(tuningNear(_server()->value(QStringLiteral("Bat_VoltP%1").arg(i)), 6 * cellCurve[i] - 6 * 3.87),
                     qPrintable(QString::number(i)));
        }
    }

    // The divider from the measured voltage; 5 V or less changes nothing.
    void voltageDivider_data()
    {
        QTest::addColumn<double>("measured");
        QTest::addColumn<double>("divider");
        QTest::newRow("5 V") << 5.0 << 10.0;
        // The old divider is scaled by measured over reported voltage: 10 * 25.2 / 12.6 = 20. The
        // 5 V row sits on the limit itself and must leave 10 in place.
        QTest::newRow("25.2 V") << 25.2 << 20.0;
    }

    void voltageDivider()
    {
        QFETCH(double, measured);
        QFETCH(double, divider);
        QVERIFY(_reset());
        Page page;
        SimulatedVendorSensors sensors(_shared->sim.get());
        sensors.sendSysStatus(0, 0, 0, 0, 12600);
        // SYS_STATUS carries millivolts, so 12600 is shown as 12.6 V. The reading must have
        // arrived before the calculation, which divides by it.
        QTRY_VERIFY(tuningNear(page->baterryVoltage(), 12.6, 1e-3));
        page->setVehicleVoltage(measured);
        page->caculateDivider();
        QVERIFY(tuningNear(page->voltageDivider(), divider, 1e-6));
    }

    // ESC calibration arms "Init_CalibESC" with 1 for the next power-on and
    // disarms it with 0; each confirmation is spoken.
    void escCalibration()
    {
        QVERIFY(_reset());
        Page page;
        // Differs from the loaded 3, so the check for 4 below proves that the time was written.
        page->setEscCalibrateTime(4);
        const int spoken = VntRecordingSpeech::texts().size();
        page->escCalibrate();
        QTRY_COMPARE(_server()->value(QStringLiteral("Init_CalibESC")), 1.0);
        // Checked without waiting: once the flag reads 1, the time must already be on the vehicle,
        // so the controller has to write it before the flag.
        QCOMPARE(_server()->value(QStringLiteral("Init_CalibESC_T")), 4.0);
        QTRY_VERIFY(page->escCalibrationArmedFlag());
        // The recorded text has been through the station's speech clean-up, so the expected text
        // goes through the same function.
        QTRY_COMPARE(tuningSpokenSince(spoken),
                     QStringList({ AudioOutput::fixTextForSpeech(
                         QStringLiteral("Tips:the ESC will be calibrated at the next power on. Please remove the propellers first.")) }));
        page->escCalibCancel();
        QTRY_COMPARE(_server()->value(QStringLiteral("Init_CalibESC")), 0.0);
        QTRY_VERIFY(!page->escCalibrationArmedFlag());
        // Counted from the same starting index, so the arming message and the cancel message make
        // two.
        QTRY_COMPARE(tuningSpokenSince(spoken).size(), 2);
        QCOMPARE(tuningSpokenSince(spoken).last(), AudioOutput::fixTextForSpeech(QStringLiteral("ESC calibration canceled.")));
    }
};

// The recorder is installed before the application starts, so speech from start-up on is captured.
// The test object may be created this early because it holds no connection until initTestCase()
// runs.
int main(int argc, char** argv)
{
    // The station's spoken output records instead of speaking.
    VntRecordingSpeech::install();
    MorvikTuningControllerTest test;
    return VntTestApp::exec(&test, argc, argv);
}
#include "MorvikTuningControllerTest.moc"
