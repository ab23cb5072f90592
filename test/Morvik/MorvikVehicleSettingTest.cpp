// The vehicle-setting controller of the vendor's flight controller against
// the simulated vehicle over UDP loopback: its parameter list, the read and
// save cycle with its confirmations and time-out, the airframe and battery
// derived from the parameters, and the four flight sensitivities.
#include "../Vehicle/VehicleTestFixture.h"

#include "AutoConnectSettings.h"
#include "MorvikAirframeType.h"
#include "MorvikFirmwareUpdateController.h"
#include "MorvikVehicleParameterList.h"
#include "MorvikVehicleSettingController.h"
#include "MorvikWaitTimer.h"
#include "SettingsManager.h"
#include "SimulatedParameterServer.h"
#include "SimulatedVendorParameters.h"
#include "VntRecordingSpeech.h"
#include "VntTestApp.h"

#include "mavlink_msg_param_request_read.h"
#include "mavlink_msg_param_set.h"
#include "mavlink_msg_sys_status.h"

#include <QElapsedTimer>
#include <QFile>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

using Values = QMap<QString, double>;

// A save time-out that ends only when the test fires it, however long the
// simulated vehicle takes to answer.
class ManualWaitTimer : public MorvikWaitTimer
{
public:
    // Nothing counts down here. The call notes the wait that was asked for, so a test can read it
    // back through interval(), and a second call during a running wait replaces the interval and
    // counts as another start. secondSaveSupersedesTheFirst relies on this when it expects two
    // starts and 4000 ms.
    void start(int msecs) override
    {
        _interval = msecs;
        _active   = true;
        ++starts;
    }
    void stop() override { _active = false; }
    bool isActive() const override { return _active; }
    // Ends a running wait as its time running out would.
    void fire()
    {
        // A stopped timer stays silent, so firing after a finished save shows that nothing is left
        // to report. The flag is cleared before the signal goes out, because a slot on timeout()
        // may look at isActive() or start the timer again, and clearing it afterwards would undo
        // that start.
        if (_active) {
            _active = false;
            emit timeout();
        }
    }

    // Counts the calls of start() and is never set back, so a test compares it with the total
    // since its Controller was made.
    int starts = 0;

private:
    bool _active = false;
};

// A fresh controller on the station's toolbox, following the active vehicle,
// its save time-out in the test's hands (or the station's own timer).
struct Controller {
    MorvikVehicleSettingController controller { vntApp(), vntApp()->toolbox() };
    // Stays null when the real timer is asked for. Tests that build Controller c(true) must
    // therefore go through saveTimeoutTimer() and not through this pointer.
    ManualWaitTimer*               timer = nullptr;
    explicit Controller(bool realTimer = false)
    {
        controller.setToolbox(vntApp()->toolbox());
        if (!realTimer) {
            timer = new ManualWaitTimer;
            // The pointer is kept after the hand-over because the tests go on firing and reading
            // the timer, so it has to stay alive as long as they use the controller.
            controller.setSaveTimeoutTimer(timer);
        }
    }
    MorvikVehicleSettingController* operator->() { return &controller; }
    MorvikVehicleSettingController* get() { return &controller; }
};

// The parameter list as the setting pages address it, by position.
const char* const kParameterList[98] = {
    "AC_UAVType", "AC_Yaw_b",
    "Sf_AlarmVolt", "Sf_FcRTLVolt", "Sf_FcLandVolt",
    "Bat_CurrentMKp", "Bat_VoltMKp", "Bat_STVoltage",
    "Bat_VoltP0", "Bat_VoltP1", "Bat_VoltP2", "Bat_VoltP3", "Bat_VoltP4", "Bat_VoltP5", "Bat_VoltP6", "Bat_VoltP7",
    "Bat_VoltP8", "Bat_VoltP9", "Bat_VoltP10",
    "PC_maxVelXY", "PC_maxAutoVelXY", "PC_maxAccXY", "PC_maxVelUp", "PC_maxAutoVelUp", "PC_maxVelDn", "PC_maxAutoVelDn",
    "Sf_RtSpeed", "PC_LandVel", "Sf_GbRtHRange", "Sf_GbRtHeight",
    "AC_maxLean",
    "Init_CalibESC_T", "AC_STThr", "AC_FullThrR", "AC_NonlinF", "Init_CalibESC",
    "POfs_Fc_Dir", "POfs_Fc_x", "POfs_Fc_y", "POfs_Fc_z",
    "POfs_S6_x", "POfs_S6_y", "POfs_S6_z", "POfs_S7_x", "POfs_S7_y", "POfs_S7_z",
    "GPSDAO_VecX", "GPSDAO_VecY", "GPSDAO_VecZ",
    "CAN_Baud", "CAN_DataBaud", "CAN_DrvEna1", "CAN_DrvEna2", "CAN_DrvEna3", "CAN_DrvEna4",
    "AC_maxRPSp", "AC_Pitch_TD4P1", "AC_Roll_TD4P1", "AC_Pitch_TD4P2", "AC_Roll_TD4P2", "AC_Pitch_TD4P3", "AC_Roll_TD4P3",
    "AC_Pitch_TD4P4", "AC_Roll_TD4P4", "PC_P1", "PC_P2", "PC_P2VelXY",
    "AC_maxYSp", "AC_Yaw_TD4P1", "AC_Yaw_TD4P2", "AC_Yaw_TD4P3", "AC_Yaw_TD4P4",
    "PC_Z_TD4P1", "PC_Z_TD4P2", "PC_Z_TD4P3", "PC_Z_TD4P4",
    "AC_Pitch_b", "AC_Roll_b", "AC_T", "AC_Order", "AC_Beta",
    "AC_Pitch_P1", "AC_Pitch_P2", "AC_Pitch_P3", "AC_Roll_P1", "AC_Roll_P2", "AC_Roll_P3",
    "Aux_CamOffPwm", "Aux_CamOnPwm", "Aux_CamShTime", "Aux_CamTrigEna", "SDLog_PPK", "Aux_YTSurveyPic",
    "FENCE_ENABLE", "FENCE_ALT_MAX", "FENCE_RADIUS",
    "Av_Distance", "Av_WheelBase",
};

// The names of the PARAM_SET messages among messages, in order, each once.
QStringList writtenNames(const QList<mavlink_message_t>& messages)
{
    // The messages are decoded without a look at their id, so the caller must pass PARAM_SET
    // messages only, as receivedMessages(MAVLINK_MSG_ID_PARAM_SET) gives them.
    QStringList written;
    for (const auto& message : messages) {
        mavlink_param_set_t set;
        mavlink_msg_param_set_decode(&message, &set);
        // A MAVLink parameter id fills up to 16 bytes and has no closing zero when it uses all of
        // them. The length is therefore bounded at 16, since reading it as a plain C string could
        // run past the field.
        written.append(QString::fromLatin1(set.param_id, int(qstrnlen(set.param_id, 16))));
    }
    // Removing duplicates keeps the first occurrence of a name, so the result still shows the
    // order in which the parameters were first sent.
    written.removeDuplicates();   // the parameter manager resends what is not answered
    return written;
}

int position(const char* name)
{
    // An unknown name gives -1, which is no valid index for at() or operator[]. Callers pass names
    // that stand in kParameterList.
    return MorvikVehicleParameterList::indexOf(QString::fromLatin1(name));
}

bool near(double a, double b, double tolerance = 1e-4)
{
    // The tolerance is absolute and includes its limit. The default of 1e-4 leaves room for values
    // that have passed through a 32-bit float: 23.1, for instance, comes back as about 23.1000004.
    // Comparisons of values that stayed double pass 1e-12 instead.
    return std::fabs(a - b) <= tolerance;
}

QStringList spokenSince(int from)
{
    // The caller takes the size of the recorded list before the action under test and passes it
    // here. What was said earlier, by other tests too, is skipped, and the result is empty when
    // nothing was added.
    return VntRecordingSpeech::texts().mid(from);
}

} // namespace

// The order of the slots is part of the test, as Qt Test runs them in the order of declaration.
// The first ones need a station without a vehicle, connectAndFenceNotice then creates the shared
// one, and the tests after it start from _resetVehicle(). The last two take that vehicle away and
// connect a different one. A new test that needs the shared vehicle belongs between
// connectAndFenceNotice and timeoutAfterTheVehicleHasGone.
class MorvikVehicleSettingTest : public QObject
{
    Q_OBJECT

private:
    // Null until connectAndFenceNotice and again after timeoutAfterTheVehicleHasGone, until the
    // last test connects its own vehicle. _server(), _param() and the helpers built on them
    // dereference it unchecked, so they may be called only while it is set.
    std::unique_ptr<ConnectedVehicle> _shared;

    SimulatedParameterServer* _server() { return _shared->server; }

    Fact* _param(const QString& name) { return _shared->vehicle->parameterManager()->getParameter(-1, name); }

    // The vehicle reports new values (as after a change made elsewhere) and
    // the station's facts hold them.
    bool _vehicleHolds(const Values& values)
    {
        // Works through the values one at a time: set it on the simulated vehicle, have the
        // vehicle report it, and wait until the station's fact shows it. A value that does not
        // arrive within ten seconds ends the loop with false, and the remaining values are then
        // left unset.
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            Fact* fact = _param(it.key());
            // Whatever is neither float nor double counts as an integer here and is sent as INT32.
            const bool integer = fact->type() != FactMetaData::valueTypeFloat && fact->type() != FactMetaData::valueTypeDouble;
            // The wanted value is first brought to what the fact's type can hold, or the
            // comparison at 1e-6 could fail for good. 23.22 as a float is about 23.2199993, and an
            // integer parameter drops any fraction.
            const double wanted = integer ? double(qint64(it.value())) : double(float(it.value()));
            // Both sides are checked because they can differ: after a lost write the station and
            // the vehicle may hold different values for the same parameter. Skipping on the fact
            // alone would leave the vehicle with a stale value for the next test.
            if (near(fact->rawValue().toDouble(), wanted, 1e-6) && near(_server()->value(it.key()), wanted, 1e-6)) {
                continue;   // both sides hold it already
            }
            if (integer) {
                _server()->setInt(it.key(), MAV_PARAM_TYPE_INT32, qint64(it.value()));
            } else {
                _server()->setFloat(it.key(), float(it.value()));
            }
            const int index = _server()->indexOf(it.key());
            _server()->sendValue(index, index);
            // The wait runs the event loop, without which the vehicle's report would not be
            // processed at all.
            if (!QTest::qWaitFor([fact, wanted]() { return near(fact->rawValue().toDouble(), wanted, 1e-6); }, 10000)) {
                qWarning() << "The station did not take" << it.key() << it.value();
                return false;
            }
        }
        return true;
    }

    // The station's vendor parameters back at the simulated vehicle's defaults.
    bool _resetVehicle(const Values& extra = {})
    {
        // Writes an earlier test left unconfirmed end first (the parameter
        // manager gives up after its retries), so none lands after the reset.
        ParameterManager* parameters = _shared->vehicle->parameterManager();
        if (!QTest::qWaitFor([parameters]() { return !parameters->pendingWrites(); }, 30000)) {
            qWarning() << "Parameter writes still pending";
            return false;
        }
        // The simulated faults are lifted only once no write is pending. Lifted sooner, a resent
        // write from an earlier test could get through and change a value during the reset. Left
        // in place, they would make the next test's writes fail.
        _server()->setLostWriteNames({});
        _server()->setRefusedNames({});
        Values values;
        for (const auto& parameter : SimulatedVendorParameters::values()) {
            values.insert(QString::fromLatin1(parameter.name), parameter.value);
        }
        // Inserting an existing key replaces its value, so extra overrides the defaults. With {
        // "FENCE_ENABLE", 3 } that one parameter becomes 3 and the others return to their defaults
        // in the same pass.
        for (auto it = extra.cbegin(); it != extra.cend(); ++it) {
            values.insert(it.key(), it.value());
        }
        return _vehicleHolds(values);
    }

private slots:
    void initTestCase()
    {
        // A signal spy or a queued connection can carry a mavlink_message_t only once the type is
        // known to Qt's meta-type system.
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        // Automatic UDP connection goes off first, so that no vehicle turns up by itself while the
        // next line waits for the vehicle list to run empty. withoutVehicle depends on that empty
        // list.
        vntApp()->toolbox()->settingsManager()->autoConnectSettings()->autoConnectUDP()->setRawValue(false);
        QVERIFY(QTest::qWaitFor([]() { return vntApp()->toolbox()->multiVehicleManager()->vehicles()->count() == 0; }, 10000));
    }

    // Releases the vehicle while the test is still running. Left to the member's destructor, it
    // would go only after VntTestApp::exec has returned.
    void cleanupTestCase() { _shared.reset(); }

    // Before any vehicle: the list, the frames, and nothing read, written or said.
    void withoutVehicle()
    {
        const QStringList& names = MorvikVehicleParameterList::names();
        QCOMPARE(names.size(), 98);
        for (int i = 0; i < 98; ++i) {
            QCOMPARE(names.at(i), QString::fromLatin1(kParameterList[i]));
            // Checks the reverse direction as well. indexOf gives one index per name, so a name
            // standing twice in the list would fail at one of its two positions.
            QCOMPARE(MorvikVehicleParameterList::indexOf(names.at(i)), i);
        }
        QCOMPARE(MorvikVehicleParameterList::indexOf(QStringLiteral("NO_SUCH_PARAM")), -1);

        Controller c;
        QCOMPARE(c->paramsCur().size(), 98);
        QCOMPARE(c->paramsToSet().size(), 98);
        QCOMPARE(c->currentAirframeType()->name(), QStringLiteral("Undefined"));
        QCOMPARE(c->currentAirframeType()->airframeID(), -1);
        QCOMPARE(c->motorCount(), 0);
        // Five entries start as false and the sixth as true even with no vehicle, so the list
        // cannot be read as all false before a connection.
        QCOMPARE(c->isSensorCalibrated(), (QList<bool>{ false, false, false, false, false, true }));
        QCOMPARE(c->daoYaw(), 361);
        QCOMPARE(c->calProgress(), -1.0);
        QVERIFY(c->firmwareUpdateController());
        QCOMPARE(c->firmwareUpdateController()->parent(), c.get());
        // Looks at the station's own controller through the property system instead of a C++
        // getter, so the test also fails if the property is no longer declared or no longer
        // converts to a QObject pointer.
        QCOMPARE(vntApp()->toolbox()->morvikVehicleSettingController()->property("firmwareUpdateController").value<QObject*>()
                     != nullptr, true);

        QSignalSpy status(c.get(), &MorvikVehicleSettingController::parametersStatusChanged);
        QSignalSpy sense(c.get(), &MorvikVehicleSettingController::senseYawChanged);
        const int spoken = VntRecordingSpeech::texts().size();
        // The argument true asks for a spoken result; readLoadsTheList shows the same call
        // speaking once there is a vehicle. The silence checked below therefore comes from the
        // absence of a vehicle and not from the argument.
        c->readAllParameters(true);
        c->saveAllParameters();
        c->setSenseYaw(250);
        c->audioOutputSay(QStringLiteral("Nobody Listens"));
        QCOMPARE(status.count(), 0);
        QCOMPARE(sense.count(), 0);
        // The value 250 was dropped rather than stored for later: without a vehicle the setter
        // leaves the sensitivity at 0 and emits no signal.
        QCOMPARE(c->senseYaw(), 0.0);
        QCOMPARE(c->getYSenseColor(), QStringLiteral("white"));
        QVERIFY(!c->get_Yaw_sense_from_parameters());
        QVERIFY(!c->getParameterFact(-1, QStringLiteral("AC_UAVType")));
        QVERIFY(spokenSince(spoken).isEmpty());
    }

    void airframeTable()
    {
        struct Row {
            int id, motors;
            const char *name, *image, *subImage;
        };
        // The rows stand in the order airframeTypes() must return, which is not the order of the
        // ids: 16 comes before 12. An empty last column stands for a frame that has no reversed
        // picture.
        const Row rows[] = {
            { 10, 4, "QuadRotorX", "QuadRotorX", "QuadRotorX-reversed" },
            { 11, 6, "HexaRotorX", "HexaRotorX", "HexaRotorX-reversed" },
            { 16, 6, "HexaRotor+", "HexaRotorPlus", "HexaRotorPlus-reversed" },
            { 12, 8, "OctoRotorX", "OctoRotorX", "OctoRotorX-reversed" },
            { 15, 4, "QuadRotorPlus", "QuadRotorPlus", "QuadRotorPlus-reversed" },
            { 160, 2, "Coaxial", "Coaxial", "" },
            { 80, 3, "TricopterY", "TricopterYPlus", "" },
            { 100, 1, "Helicopter", "Helicopter", "" },
            { 20, 8, "OctoRotorX Coaxial", "OctoRotorXCoaxial", "OctoRotorXCoaxial-reversed" },
        };
        Controller c;
        const QVariantList types = c->airframeTypes();
        QCOMPARE(types.size(), 9);
        const QString base = QStringLiteral("qrc:/qmlimages/MorvikAirFrame/");
        for (int i = 0; i < 9; ++i) {
            auto* type = types[i].value<MorvikAirframeType*>();
            // A failed QVERIFY leaves the test function at once, which keeps the lines below from
            // using a null pointer when an entry has another type.
            QVERIFY(type);
            QCOMPARE(type->airframeID(), rows[i].id);
            QCOMPARE(type->motorCount(), rows[i].motors);
            QCOMPARE(type->name(), QString::fromLatin1(rows[i].name));
            QCOMPARE(type->imageResource(), base + rows[i].image);
            // The dereference looks at the first character, which is zero for an empty string.
            // Such rows expect an empty resource name, not the bare base path.
            QCOMPARE(type->subImageResource(), *rows[i].subImage ? base + rows[i].subImage : QString());
            // The pictures are in the resources (without the "qrc" scheme).
            QVERIFY2(QFile::exists(type->imageResource().mid(3)), qPrintable(type->imageResource()));
            if (!type->subImageResource().isEmpty()) {
                // Dropping the three characters "qrc" turns "qrc:/qmlimages/..." into
                // ":/qmlimages/...", which is the form QFile understands for compiled-in
                // resources.
                QVERIFY2(QFile::exists(type->subImageResource().mid(3)), qPrintable(type->subImageResource()));
            }
        }
    }

    // The shared vehicle comes with the simple fence on: the station's own
    // controller announces it once the parameters are ready.
    void connectAndFenceNotice()
    {
        const int spoken = VntRecordingSpeech::texts().size();
        MorvikVehicleSettingController* tool = vntApp()->toolbox()->morvikVehicleSettingController();
        // The spy has to exist before the connection is made, because the signal comes while
        // connecting and a later spy would miss it.
        QSignalSpy ready(tool, &MorvikVehicleSettingController::paramsReadyChanged);
        _shared = std::make_unique<ConnectedVehicle>();
        // The vehicle gets system id 71, which readLoadsTheList expects again as the target of the
        // refresh request. The fence value is set after fill(), since fill() would otherwise put
        // the default over it.
        QVERIFY(_shared->connectWithParameters(71, [](SimulatedParameterServer* server) {
            SimulatedVendorParameters::fill(server);
            server->setInt(QStringLiteral("FENCE_ENABLE"), MAV_PARAM_TYPE_INT32, 1);
        }));
        QTRY_COMPARE(ready.count(), 1);
        QCOMPARE(ready.first().first().toBool(), true);
        QCOMPARE(tool->paramsCur().at(position("FENCE_RADIUS")), 300.0);
        QCOMPARE(tool->currentAirframeType()->name(), QStringLiteral("QuadRotorX"));
        // The text is searched for among everything said since the start, as connecting a vehicle
        // may bring other announcements too. The whole number 120 is spoken without a decimal
        // part.
        QTRY_VERIFY(spokenSince(spoken).contains(QStringLiteral("simple fence enable, max height: 120 meter, radius: 300 meter")));

        // The vehicle's battery reports reach the battery page.
        mavlink_sys_status_t status {};
        // MAVLink gives the battery voltage in millivolts and the current in hundredths of an
        // ampere, so 23000 stands for 23.0 V and 150 for 1.5 A, the values expected below.
        status.voltage_battery = 23000;
        status.current_battery = 150;
        QSignalSpy voltage(tool, &MorvikVehicleSettingController::batteryMeasuringVolChanged);
        QSignalSpy current(tool, &MorvikVehicleSettingController::batteryMeasuringCurChanged);
        QVERIFY(_shared->deliver(MAVLINK_MSG_ID_SYS_STATUS, payloadOf(status)));
        QTRY_COMPARE(voltage.count(), 1);
        // No further waiting is needed for the current: it comes from the same message as the
        // voltage that has just been awaited.
        QCOMPARE(current.count(), 1);
        QVERIFY(near(tool->batteryMeasuringVol(), 23.0));
        QCOMPARE(tool->batteryMeasuringCur(), 1.5);
    }

    void fenceNoticeCases_data()
    {
        QTest::addColumn<double>("enable");
        QTest::addColumn<double>("altitude");
        QTest::addColumn<bool>("noticed");
        // What counts is the lowest bit and not merely a value other than zero. 3 is binary 11 and
        // is announced, while 2 is binary 10 and stays silent although it is not zero.
        QTest::newRow("bit 0 set") << 3.0 << 85.5 << true;
        QTest::newRow("bit 0 clear") << 2.0 << 85.5 << false;
        QTest::newRow("off") << 0.0 << 85.5 << false;
    }

    void fenceNoticeCases()
    {
        QFETCH(double, enable);
        QFETCH(double, altitude);
        QFETCH(bool, noticed);
        QVERIFY(_resetVehicle({ { "FENCE_ENABLE", enable }, { "FENCE_ALT_MAX", altitude } }));
        Controller c;
        const int spoken = VntRecordingSpeech::texts().size();
        QSignalSpy ready(c.get(), &MorvikVehicleSettingController::paramsReadyChanged);
        // The slot is called by name through the meta-object. Controller and test share a thread,
        // so the call has finished when it returns and the signal can be counted without waiting.
        QVERIFY(QMetaObject::invokeMethod(c.get(), "parametersReadyChanged", Q_ARG(bool, true)));
        QCOMPARE(ready.count(), 1);
        // Spoken with the decimal point said as a word.
        const QString notice = QStringLiteral("simple fence enable, max height: 85 point 5 meter, radius: 300 meter");
        // One comparison serves both outcomes: the notice must be present in the rows that expect
        // it and absent in the others.
        QCOMPARE(spokenSince(spoken).contains(notice), noticed);
        // Not ready: nothing at all.
        QVERIFY(QMetaObject::invokeMethod(c.get(), "parametersReadyChanged", Q_ARG(bool, false)));
        QCOMPARE(ready.count(), 1);
    }

    void readLoadsTheList()
    {
        QVERIFY(_resetVehicle());
        Controller c;
        QSignalSpy status(c.get(), &MorvikVehicleSettingController::parametersStatusChanged);
        const int spoken = VntRecordingSpeech::texts().size();
        c->readAllParameters(false);
        QCOMPARE(status.count(), 1);
        // The first argument names the operation, 0 for a read and 1 for a save. The second is the
        // outcome: 1 for success, 0 for failure and 2 for a save that had nothing to write, as the
        // save tests below show.
        QCOMPARE(status.first(), (QList<QVariant>{ 0, 1 }));
        QVERIFY(spokenSince(spoken).isEmpty());
        const QStringList& names = MorvikVehicleParameterList::names();
        for (int i = 0; i < names.size(); ++i) {
            QVERIFY2(near(c->paramsCur().at(i), _server()->value(names[i])), qPrintable(names[i]));
            // After a read the values to set equal the current ones. A save right after it finds
            // no difference, which is the row "nothing" in saveCycle.
            QCOMPARE(c->paramsToSet().at(i), c->paramsCur().at(i));
        }
        // The sensitivities follow from the gains just read, with no separate call to a loader
        // such as get_PR_sense_from_parameters().
        QCOMPARE(c->sensePitchRoll(), 100.0);
        QCOMPARE(c->senseYaw(), 100.0);
        QCOMPARE(c->senseHeight(), 50.0);
        QCOMPARE(c->senseRPFeedback(), 50.0);
        c->readAllParameters(true);
        // The list holds one text although two reads have been made, because the first one was
        // called with false and stayed silent.
        QCOMPARE(spokenSince(spoken), QStringList{ QStringLiteral("parameters read success") });
        c->audioOutputSay(QStringLiteral("Mixed Case TEXT"));
        QCOMPARE(spokenSince(spoken).last(), QStringLiteral("mixed case text"));
        Fact* fact = c->getParameterFact(-1, QStringLiteral("AC_UAVType"));
        QVERIFY(fact);
        // An object without a parent that an invokable method returns to QML may pass to the QML
        // engine, which then deletes it when collecting garbage. Explicit C++ ownership rules that
        // out for a fact that the parameter manager still uses.
        QCOMPARE(QQmlEngine::objectOwnership(fact), QQmlEngine::CppOwnership);
        QVERIFY(!c->getParameterFact(-1, QStringLiteral("NO_SUCH_PARAM")));

        // A refresh asks the vehicle for that one parameter; an unknown name asks nothing.
        _shared->sim->clearReceived();
        // The unknown name is asked for first. If it did produce a request, that message would be
        // among those received by the time the valid one arrives, and the loop below would find
        // the wrong name.
        c->refreshParameter(QStringLiteral("NO_SUCH_PARAM"));
        c->refreshParameter(QStringLiteral("AC_maxLean"));
        QTRY_VERIFY(!_shared->sim->receivedMessages(MAVLINK_MSG_ID_PARAM_REQUEST_READ).isEmpty());
        for (const auto& message : _shared->sim->receivedMessages(MAVLINK_MSG_ID_PARAM_REQUEST_READ)) {
            mavlink_param_request_read_t request;
            mavlink_msg_param_request_read_decode(&message, &request);
            QCOMPARE(QString::fromLatin1(request.param_id, int(qstrnlen(request.param_id, 16))), QStringLiteral("AC_maxLean"));
            QCOMPARE(int(request.target_system), 71);
        }
    }

    void airframeFromParameters_data()
    {
        QTest::addColumn<double>("type");
        QTest::addColumn<double>("yawGain");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("motors");
        QTest::addColumn<bool>("reversed");
        // Only a negative yaw gain marks the frame as reversed, so 0.0 and 0.3 both give false.
        // The id 99 is not in the airframe table, and that row expects the frame of the first
        // read, number 10, to remain.
        QTest::newRow("hexa plus") << 16.0 << 0.3 << "HexaRotor+" << 6 << false;
        QTest::newRow("unknown keeps the frame") << 99.0 << 0.3 << "QuadRotorX" << 4 << false;
        QTest::newRow("reversed") << 11.0 << -1.0 << "HexaRotorX" << 6 << true;
        QTest::newRow("zero gain is not reversed") << 11.0 << 0.0 << "HexaRotorX" << 6 << false;
    }

    void airframeFromParameters()
    {
        QFETCH(double, type);
        QFETCH(double, yawGain);
        QFETCH(QString, name);
        QFETCH(int, motors);
        QFETCH(bool, reversed);
        QVERIFY(_resetVehicle());
        Controller c;
        c->readAllParameters(false);   // frame 10 first
        QCOMPARE(c->currentAirframeType()->airframeID(), 10);
        QVERIFY(_vehicleHolds({ { "AC_UAVType", type }, { "AC_Yaw_b", yawGain } }));
        // Both spies are made after the first read, so that they see only what the second read
        // changes.
        QSignalSpy motorCount(c.get(), &MorvikVehicleSettingController::motorCountChanged);
        QSignalSpy reversedSpy(c->currentAirframeType(), &MorvikAirframeType::reversedChanged);
        c->readAllParameters(false);
        QCOMPARE(c->currentAirframeType()->name(), name);
        QCOMPARE(c->motorCount(), motors);
        QCOMPARE(c->currentAirframeType()->reversed(), reversed);
        // Frames 16 and 11 take the motor count from 4 to 6 and signal once. The unknown id 99
        // leaves the frame and its four motors alone and signals nothing.
        QCOMPARE(motorCount.count(), type == 99.0 ? 0 : 1);
        // One signal is expected in every row, also where the flag was false and stays false.
        // reversedChanged therefore tells of a read and does not prove that the value differs.
        QCOMPARE(reversedSpy.count(), 1);
    }

    void batteryFromStorageVoltage_data()
    {
        QTest::addColumn<double>("storage");
        QTest::addColumn<int>("cells");
        QTest::addColumn<int>("type");
        // The storage voltage carries both the cell count and the type, at 3.85 V per cell for
        // type 0 and 3.87 V for type 1. 15.4 / 3.85 gives 4 cells and 23.22 / 3.87 gives 6. 22.2
        // fits neither: it still counts as 6 cells, but the type remains what it was.
        QTest::newRow("15.4") << 15.4 << 4 << 0;
        QTest::newRow("23.22") << 23.22 << 6 << 1;
        QTest::newRow("22.2 keeps the type") << 22.2 << 6 << 1;
        QTest::newRow("23.1") << 23.1 << 6 << 0;
    }

    void batteryFromStorageVoltage()
    {
        QFETCH(double, storage);
        QFETCH(int, cells);
        QFETCH(int, type);
        // Starting from type 1 makes the rows tell apart a type that is set from one that is kept.
        // From type 0, the row 23.1 would pass even if the type were never updated.
        QVERIFY(_resetVehicle({ { "Bat_STVoltage", 23.22 } }));
        Controller c;
        c->readAllParameters(false);   // type 1 first
        QCOMPARE(c->batteryType(), 1);
        QVERIFY(_vehicleHolds({ { "Bat_STVoltage", storage } }));
        c->readAllParameters(false);
        QCOMPARE(c->batteryCells(), cells);
        QCOMPARE(c->batteryType(), type);
    }

    // Each save writes only what differs, waits 2000 ms per write up to
    // 5000 ms, and ends once: with the vehicle's last confirmation, or at
    // the time-out when a write went unanswered.
    void saveCycle_data()
    {
        QTest::addColumn<QStringList>("changed");
        QTest::addColumn<QStringList>("lost");
        QTest::addColumn<int>("timeout");
        // The names stand in the order of the parameter list, at positions 19, 26, 30, 49 and 97,
        // because the test's last line compares the order of the writes as well. Five writes would
        // ask for 10000 ms and are held at 5000.
        const QStringList five { "PC_maxVelXY", "Sf_RtSpeed", "AC_maxLean", "CAN_Baud", "Av_WheelBase" };
        QTest::newRow("nothing") << QStringList{} << QStringList{} << 0;
        QTest::newRow("one") << QStringList{ "PC_maxVelXY" } << QStringList{} << 2000;
        QTest::newRow("two") << QStringList{ "PC_maxVelXY", "Sf_RtSpeed" } << QStringList{} << 4000;
        QTest::newRow("five") << five << QStringList{} << 5000;
        QTest::newRow("one, lost") << QStringList{ "PC_maxVelXY" } << QStringList{ "PC_maxVelXY" } << 2000;
        QTest::newRow("two, one lost") << QStringList{ "PC_maxVelXY", "Sf_RtSpeed" } << QStringList{ "Sf_RtSpeed" } << 4000;
        QTest::newRow("five, two lost") << five << QStringList{ "AC_maxLean", "Av_WheelBase" } << 5000;
    }

    void saveCycle()
    {
        QFETCH(QStringList, changed);
        QFETCH(QStringList, lost);
        QFETCH(int, timeout);
        QVERIFY(_resetVehicle());
        Controller c;
        c->readAllParameters(false);
        const QList<double> before = c->paramsCur();
        // The copy makes sure that the entries raised below are the only differences between the
        // wanted and the current values.
        QList<double> wanted = before;
        for (const QString& name : changed) {
            wanted[MorvikVehicleParameterList::indexOf(name)] += 2;
        }
        c->setParamsToSet(wanted);
        // Has to come after _resetVehicle(), which empties this set, and before the save whose
        // writes are to be lost.
        _server()->setLostWriteNames(QSet<QString>(lost.begin(), lost.end()));
        // Drops the traffic of the reset and earlier tests, so that the writes counted at the end
        // belong to this save.
        _shared->sim->clearReceived();

        QSignalSpy status(c.get(), &MorvikVehicleSettingController::parametersStatusChanged);
        const int spoken = VntRecordingSpeech::texts().size();
        c->saveAllParameters();
        if (changed.isEmpty()) {
            // With nothing to write the report comes within the call itself. No timer starts, no
            // message leaves and nothing is spoken.
            QCOMPARE(status.count(), 1);
            QCOMPARE(status.first(), (QList<QVariant>{ 1, 2 }));
            QCOMPARE(c.timer->starts, 0);
            QVERIFY(_shared->sim->receivedMessages(MAVLINK_MSG_ID_PARAM_SET).isEmpty());
            QVERIFY(spokenSince(spoken).isEmpty());
            return;
        }
        QCOMPARE(c.timer->starts, 1);
        QVERIFY(c.timer->isActive());
        QCOMPARE(c.timer->interval(), timeout);

        // The answered writes are taken as they are confirmed.
        for (const QString& name : changed) {
            if (!lost.contains(name)) {
                const int index = MorvikVehicleParameterList::indexOf(name);
                // A confirmed value moves into the current list at once and does not wait for the
                // other writes of the same save.
                QTRY_COMPARE(c->paramsCur().at(index), wanted.at(index));
                QVERIFY2(near(_server()->value(name), wanted.at(index)), qPrintable(name));
            }
        }
        if (lost.isEmpty()) {
            QTRY_COMPARE(status.count(), 1);
            QCOMPARE(status.first(), (QList<QVariant>{ 1, 1 }));
            QVERIFY(!c.timer->isActive());
            QCOMPARE(c->paramsCur(), wanted);
            QCOMPARE(spokenSince(spoken), QStringList{ QStringLiteral("parameters save success") });
            // A time-out after the last confirmation has nothing left to fail.
            QVERIFY(QMetaObject::invokeMethod(c.get(), "waitParamTimeOut"));
            QCOMPARE(status.count(), 1);
        } else {
            // At this point the answered writes have been taken, yet a single missing one keeps
            // the whole save open and the timer running.
            QCOMPARE(status.count(), 0);
            QVERIFY(c.timer->isActive());
            c.timer->fire();
            QCOMPARE(status.count(), 1);
            QCOMPARE(status.first(), (QList<QVariant>{ 1, 0 }));
            QCOMPARE(spokenSince(spoken), QStringList{ QStringLiteral("parameters save failed") });
            for (const QString& name : lost) {
                const int index = MorvikVehicleParameterList::indexOf(name);
                // A lost write leaves the old value as current and the new one as still to be set.
                // The difference between the two lists is what a further save sends again.
                QCOMPARE(c->paramsCur().at(index), before.at(index));
                QCOMPARE(c->paramsToSet().at(index), wanted.at(index));
            }
            // A confirmation after the time-out changes nothing.
            QSignalSpy current(c.get(), &MorvikVehicleSettingController::paramsCurChanged);
            _server()->setLostWriteNames({});
            QVERIFY(_vehicleHolds({ { lost.first(), wanted.at(MorvikVehicleParameterList::indexOf(lost.first())) } }));
            QCOMPARE(current.count(), 0);
            QCOMPARE(status.count(), 1);
        }
        // One write per changed parameter, in list order, nothing else.
        QTRY_COMPARE(writtenNames(_shared->sim->receivedMessages(MAVLINK_MSG_ID_PARAM_SET)), changed);
    }

    // The station's own timer ends a save whose write is lost, no earlier
    // than its time-out.
    void saveTimesOutOnTheClock()
    {
        QVERIFY(_resetVehicle());
        Controller c(true);
        c->readAllParameters(false);
        QList<double> wanted = c->paramsToSet();
        wanted[position("PC_LandVel")] = 0.6;
        c->setParamsToSet(wanted);
        _server()->setLostWriteNames({ QStringLiteral("PC_LandVel") });

        QSignalSpy status(c.get(), &MorvikVehicleSettingController::parametersStatusChanged);
        QElapsedTimer elapsed;
        // Started before the save, so the measured time covers the whole of the timer's wait plus
        // the little the call itself takes.
        elapsed.start();
        c->saveAllParameters();
        QCOMPARE(c->saveTimeoutTimer()->interval(), 2000);
        QVERIFY(c->saveTimeoutTimer()->isActive());
        // The macro waits up to five seconds by default, which leaves room for the 2000 ms
        // time-out to run down in real time.
        QTRY_COMPARE(status.count(), 1);
        // The limit lies 10 ms below the interval to allow for the granularity of the two clocks.
        QVERIFY2(elapsed.elapsed() >= 1990, qPrintable(QString::number(elapsed.elapsed())));
        QCOMPARE(status.first(), (QList<QVariant>{ 1, 0 }));
        QVERIFY(!c->saveTimeoutTimer()->isActive());
    }

    // One of three writes never confirmed: the save fails at its 5000 ms
    // time-out, keeping the confirmed two.
    void saveWithALostWrite()
    {
        QVERIFY(_resetVehicle());
        Controller c;
        c->readAllParameters(false);
        const QList<double> before = c->paramsCur();
        QList<double> wanted = before;
        wanted[position("PC_maxVelXY")] = 12;
        wanted[position("PC_LandVel")]  = 0.6;
        wanted[position("Sf_RtSpeed")]  = 9;
        c->setParamsToSet(wanted);
        _server()->setLostWriteNames({ QStringLiteral("PC_LandVel") });

        QSignalSpy status(c.get(), &MorvikVehicleSettingController::parametersStatusChanged);
        const int spoken = VntRecordingSpeech::texts().size();
        c->saveAllParameters();
        // Three writes would ask for 6000 ms, which is cut to 5000.
        QCOMPARE(c.timer->interval(), 5000);
        QTRY_COMPARE(c->paramsCur().at(position("PC_maxVelXY")), 12.0);
        QTRY_COMPARE(c->paramsCur().at(position("Sf_RtSpeed")), 9.0);
        // Two of the three confirmations are in, and still neither success nor failure is reported
        // before the third arrives or the time runs out.
        QCOMPARE(status.count(), 0);
        c.timer->fire();
        QCOMPARE(status.count(), 1);
        QCOMPARE(status.first(), (QList<QVariant>{ 1, 0 }));
        QVERIFY(spokenSince(spoken).contains(QStringLiteral("parameters save failed")));
        QVERIFY(!spokenSince(spoken).contains(QStringLiteral("parameters save success")));
        // The failed save takes nothing back: the two confirmed values stay current, since the
        // vehicle really holds them.
        QCOMPARE(c->paramsCur().at(position("PC_maxVelXY")), 12.0);
        QCOMPARE(c->paramsCur().at(position("Sf_RtSpeed")), 9.0);
        QCOMPARE(c->paramsCur().at(position("PC_LandVel")), before.at(position("PC_LandVel")));
        QCOMPARE(c->paramsToSet().at(position("PC_LandVel")), 0.6);

        // A further save sends only the unconfirmed value again.
        _server()->setLostWriteNames({});
        _shared->sim->clearReceived();
        status.clear();
        c->saveAllParameters();
        // Only PC_LandVel still differs between the two lists, so this save counts one write and
        // waits 2000 ms.
        QCOMPARE(c.timer->interval(), 2000);
        QTRY_COMPARE(status.count(), 1);
        QCOMPARE(status.first(), (QList<QVariant>{ 1, 1 }));
        QCOMPARE(writtenNames(_shared->sim->receivedMessages(MAVLINK_MSG_ID_PARAM_SET)), QStringList{ QStringLiteral("PC_LandVel") });
    }

    // A vehicle that answers a write with another value (refused, clamped)
    // has not taken it: the save fails rather than reporting success.
    void saveRefusedByTheVehicle()
    {
        QVERIFY(_resetVehicle());
        Controller c;
        c->readAllParameters(false);
        QList<double> wanted = c->paramsToSet();
        wanted[position("AC_maxLean")] = 45;
        c->setParamsToSet(wanted);
        _server()->setRefusedNames({ QStringLiteral("AC_maxLean") });
        QSignalSpy status(c.get(), &MorvikVehicleSettingController::parametersStatusChanged);
        // Watches the fact for the vehicle's answer. Waiting for that answer makes the check for
        // no status below meaningful; without it the check could pass simply because nothing had
        // arrived yet.
        QSignalSpy answered(_param(QStringLiteral("AC_maxLean")), &Fact::vehicleUpdated);
        c->saveAllParameters();
        QCOMPARE(c.timer->interval(), 2000);
        QTRY_VERIFY(answered.count() >= 1);
        // An answer alone is no confirmation. The vehicle replied with the 30 it holds instead of
        // the requested 45, so the save stays open until its time-out.
        QCOMPARE(status.count(), 0);
        c.timer->fire();
        QCOMPARE(status.count(), 1);
        QCOMPARE(status.first(), (QList<QVariant>{ 1, 0 }));
        QCOMPARE(c->paramsCur().at(position("AC_maxLean")), 30.0);
    }

    // A save started while another waits: one time-out, restarted, and the
    // first save's confirmations no longer count.
    void secondSaveSupersedesTheFirst()
    {
        QVERIFY(_resetVehicle());
        Controller c;
        c->readAllParameters(false);
        const QList<double> before = c->paramsCur();
        _server()->setLostWriteNames({ QStringLiteral("PC_maxVelUp") });

        QList<double> first = before;
        first[position("PC_maxVelUp")] = 4;
        c->setParamsToSet(first);
        QSignalSpy status(c.get(), &MorvikVehicleSettingController::parametersStatusChanged);
        const int spoken = VntRecordingSpeech::texts().size();
        // Counted before the first save, so that a timer created by either save would raise the
        // number compared later.
        const int timers = c->findChildren<QTimer*>().size();   // the calibration poll
        c->saveAllParameters();
        QCOMPARE(c.timer->interval(), 2000);

        // The operator takes that change back and makes two others.
        QList<double> second = before;
        second[position("PC_maxVelDn")] = 2.5;
        second[position("Sf_GbRtHeight")] = 40;
        c->setParamsToSet(second);
        c->saveAllParameters();
        QCOMPARE(c.timer->starts, 2);
        QCOMPARE(c.timer->interval(), 4000);
        QCOMPARE(c->findChildren<QTimer*>().size(), timers);   // no timer made per save

        // The spy was made before the first save, so one report in total also means that the
        // replaced save ended without a report of its own.
        QTRY_COMPARE(status.count(), 1);
        QCOMPARE(status.first(), (QList<QVariant>{ 1, 1 }));
        QVERIFY(!c.timer->isActive());
        // The first save's write, answered late, is nobody's confirmation now.
        QSignalSpy current(c.get(), &MorvikVehicleSettingController::paramsCurChanged);
        _server()->setLostWriteNames({});
        QVERIFY(_vehicleHolds({ { "PC_maxVelUp", 4 } }));
        QCOMPARE(current.count(), 0);
        QCOMPARE(c->paramsCur().at(position("PC_maxVelUp")), before.at(position("PC_maxVelUp")));
        // The second save has already stopped the timer, so this must change nothing: there is no
        // pending wait of the first save left to fail.
        c.timer->fire();
        QCOMPARE(status.count(), 1);
        QCOMPARE(spokenSince(spoken), QStringList{ QStringLiteral("parameters save success") });
    }

    // The same fact written by two saves in a row is confirmed once.
    void sameFactTwice()
    {
        QVERIFY(_resetVehicle());
        Controller c;
        c->readAllParameters(false);
        QList<double> wanted = c->paramsToSet();
        wanted[position("PC_maxAccXY")] = 4;
        _server()->setLostWriteNames({ QStringLiteral("PC_maxAccXY") });
        c->setParamsToSet(wanted);
        c->saveAllParameters();
        _server()->setLostWriteNames({});
        // The spies are made after the first save, so they count only what follows the second one.
        QSignalSpy status(c.get(), &MorvikVehicleSettingController::parametersStatusChanged);
        QSignalSpy current(c.get(), &MorvikVehicleSettingController::paramsCurChanged);
        wanted[position("PC_maxAccXY")] = 5;
        c->setParamsToSet(wanted);
        c->saveAllParameters();
        QTRY_COMPARE(status.count(), 1);
        QCOMPARE(status.first(), (QList<QVariant>{ 1, 1 }));
        // If the first save still listened to the fact, the one confirmation would be taken twice
        // and this count would be 2.
        QCOMPARE(current.count(), 1);
        QCOMPARE(c->paramsCur().at(position("PC_maxAccXY")), 5.0);
    }

    void rollPitchSensitivitySaved()
    {
        QVERIFY(_resetVehicle());
        Controller c;
        c->readAllParameters(false);
        // White means that the vehicle's current gains fit the chosen sensitivity, and blue that
        // they do not. Just after a read they fit; moving the sensitivity turns the colour blue
        // until the new gains have been saved and confirmed.
        QCOMPARE(c->getRPSenseColor(), QStringLiteral("white"));
        QSignalSpy changed(c.get(), &MorvikVehicleSettingController::sensePitchRollChanged);
        QSignalSpy toSet(c.get(), &MorvikVehicleSettingController::paramsToSetChanged);
        c->setSensePitchRoll(200);
        QCOMPARE(changed.count(), 1);
        // The setter does write new gains into the values to set, as the loop below shows, but it
        // does not emit paramsToSetChanged. Code that follows that signal alone does not learn of
        // this change.
        QCOMPARE(toSet.count(), 0);
        QCOMPARE(c->getRPSenseColor(), QStringLiteral("blue"));

        const Values gains { { "AC_maxRPSp", 200 }, { "AC_Pitch_TD4P1", 8 }, { "AC_Roll_TD4P1", 8 }, { "AC_Pitch_TD4P2", 11 },
                             { "AC_Roll_TD4P2", 11 }, { "AC_Pitch_TD4P3", 16 }, { "AC_Roll_TD4P3", 16 }, { "AC_Pitch_TD4P4", 28 },
                             { "AC_Roll_TD4P4", 28 }, { "PC_P1", 0.9 }, { "PC_P2", 2.0 }, { "PC_P2VelXY", 2.2 } };
        for (auto it = gains.cbegin(); it != gains.cend(); ++it) {
            // The tolerance can be as tight as 1e-12 because these values have not yet been
            // through a float. After the save the vehicle's values are compared with the wider
            // default.
            QVERIFY2(near(c->paramsToSet().at(MorvikVehicleParameterList::indexOf(it.key())), it.value(), 1e-12), qPrintable(it.key()));
        }
        QSignalSpy status(c.get(), &MorvikVehicleSettingController::parametersStatusChanged);
        c->saveAllParameters();
        QCOMPARE(c->saveTimeoutTimer()->interval(), 5000);
        QTRY_COMPARE(status.count(), 1);
        QCOMPARE(status.first(), (QList<QVariant>{ 1, 1 }));
        for (auto it = gains.cbegin(); it != gains.cend(); ++it) {
            QVERIFY2(near(_server()->value(it.key()), it.value()), qPrintable(it.key()));
        }
        QCOMPARE(c->getRPSenseColor(), QStringLiteral("white"));
        // The loader returns true only when the gains fit the sensitivity they give, so this
        // closes the circle: sensitivity to gains, gains to vehicle, and back to 200.
        QVERIFY(c->get_PR_sense_from_parameters());
        QCOMPARE(c->sensePitchRoll(), 200.0);
    }

    void otherSensitivities_data()
    {
        // In every row one kind of gain carries the sensitivity itself: AC_maxYSp is 250,
        // PC_Z_TD4P3 is 60, and the two P3 gains of pitch and roll are 100. The others are derived
        // from it by different steps.
        QTest::addColumn<QString>("property");
        QTest::addColumn<double>("sense");
        QTest::addColumn<Values>("gains");
        QTest::newRow("yaw 250") << "senseYaw" << 250.0
            << Values{ { "AC_maxYSp", 250 }, { "AC_Yaw_TD4P1", 5 }, { "AC_Yaw_TD4P2", 9 }, { "AC_Yaw_TD4P3", 33 }, { "AC_Yaw_TD4P4", 33 } };
        QTest::newRow("height 60") << "senseHeight" << 60.0
            << Values{ { "PC_Z_TD4P1", 1 }, { "PC_Z_TD4P2", 6 }, { "PC_Z_TD4P3", 60 }, { "PC_Z_TD4P4", 71 } };
        QTest::newRow("feedback 100") << "senseRPFeedback" << 100.0
            << Values{ { "AC_Pitch_P1", 12 }, { "AC_Pitch_P2", 17 }, { "AC_Pitch_P3", 100 },
                       { "AC_Roll_P1", 12 }, { "AC_Roll_P2", 17 }, { "AC_Roll_P3", 100 } };
    }

    void otherSensitivities()
    {
        QFETCH(QString, property);
        QFETCH(double, sense);
        QFETCH(Values, gains);
        QVERIFY(_resetVehicle());
        Controller c;
        c->readAllParameters(false);
        // Colour getter and loader are chosen by name to match the property, so the three
        // sensitivities share one test body. A new row needs its names added here, because any
        // unknown property falls through to the feedback functions.
        const char* colour = property == "senseYaw" ? "getYSenseColor" : property == "senseHeight" ? "getAltSenseColor" : "getRPFeedbackColor";
        const char* loader = property == "senseYaw" ? "get_Yaw_sense_from_parameters"
                           : property == "senseHeight" ? "get_Height_sense_from_parameters" : "get_PR_feedback_sense_from_parameters";
        MorvikVehicleSettingController* controller = c.get();
        auto colourNow = [controller, colour]() {
            QString result;
            QMetaObject::invokeMethod(controller, colour, Q_RETURN_ARG(QString, result));
            return result;
        };
        QCOMPARE(colourNow(), QStringLiteral("white"));
        // setProperty() returns false when the class does not declare the property, although it
        // then stores a dynamic one. The check keeps a misspelt name from passing unnoticed.
        QVERIFY(c->setProperty(property.toLatin1(), sense));
        QCOMPARE(colourNow(), QStringLiteral("blue"));
        for (auto it = gains.cbegin(); it != gains.cend(); ++it) {
            QVERIFY2(near(c->paramsToSet().at(MorvikVehicleParameterList::indexOf(it.key())), it.value(), 1e-12), qPrintable(it.key()));
        }
        QSignalSpy status(c.get(), &MorvikVehicleSettingController::parametersStatusChanged);
        c->saveAllParameters();
        QTRY_COMPARE(status.count(), 1);
        QCOMPARE(status.first(), (QList<QVariant>{ 1, 1 }));
        QCOMPARE(colourNow(), QStringLiteral("white"));
        // Starts as false, so the check below cannot pass unless the loader has written its
        // result.
        bool follows = false;
        QVERIFY(QMetaObject::invokeMethod(c.get(), loader, Q_RETURN_ARG(bool, follows)));
        QVERIFY(follows);
        QCOMPARE(c->property(property.toLatin1()).toDouble(), sense);
    }

    void senseYawTwiceSignalsTwice()
    {
        QVERIFY(_resetVehicle());
        Controller c;
        c->readAllParameters(false);
        QSignalSpy changed(c.get(), &MorvikVehicleSettingController::senseYawChanged);
        c->setSenseYaw(250);
        c->setSenseYaw(250);
        // The setter signals on every call and does not compare with the old value. A handler that
        // sets the sensitivity again from this signal would therefore run in a loop.
        QCOMPARE(changed.count(), 2);
    }

    // Gains read back: the loader rounds the sensitivity and needs every gain
    // within 0.01; the colour compares the roll and pitch gains at one decimal.
    void senseFromParameters_data()
    {
        QTest::addColumn<Values>("vehicle");
        QTest::addColumn<double>("sense");
        QTest::addColumn<bool>("follows");
        QTest::addColumn<QString>("colour");
        const Values sense50 { { "AC_maxRPSp", 50 }, { "AC_Pitch_TD4P1", 5 }, { "AC_Roll_TD4P1", 5 }, { "AC_Pitch_TD4P2", 7 },
                               { "AC_Roll_TD4P2", 7 }, { "AC_Pitch_TD4P3", 12 }, { "AC_Roll_TD4P3", 12 }, { "AC_Pitch_TD4P4", 18 },
                               { "AC_Roll_TD4P4", 18 }, { "PC_P1", 0.5 }, { "PC_P2", 1.0 }, { "PC_P2VelXY", 1.1 } };
        // Two limits apply. 7.04 is 0.04 away from 7, more than the loader's 0.01, so it does not
        // follow; at one decimal both are 7.0 and the colour stays white. 7.2 misses both limits
        // and turns blue.
        Values off = sense50;
        off["AC_Roll_TD4P2"] = 7.04;
        Values far = sense50;
        far["AC_Roll_TD4P2"] = 7.2;
        QTest::newRow("follows") << sense50 << 50.0 << true << "white";
        QTest::newRow("7.04 against 7") << off << 50.0 << false << "white";
        QTest::newRow("7.2 against 7") << far << 50.0 << false << "blue";
        // Only the maximum rate is changed here. The sensitivity rounds to 300 while the other
        // gains keep their defaults, which belong to 100, so neither the loader nor the colour
        // agrees.
        QTest::newRow("299.6 rounds to 300") << Values{ { "AC_maxRPSp", 299.6 } } << 300.0 << false << "blue";
    }

    void senseFromParameters()
    {
        QFETCH(Values, vehicle);
        QFETCH(double, sense);
        QFETCH(bool, follows);
        QFETCH(QString, colour);
        QVERIFY(_resetVehicle(vehicle));
        Controller c;
        // The loader runs without readAllParameters() before it and must come before the colour
        // check, because it sets the sensitivity that the colour is judged by.
        QCOMPARE(c->get_PR_sense_from_parameters(), follows);
        QCOMPARE(c->sensePitchRoll(), sense);
        QCOMPARE(c->getRPSenseColor(), colour);
    }

    // Cell count and chemistry write the curve and the three voltages.
    void batteryWrites_data()
    {
        QTest::addColumn<double>("storage");
        QTest::addColumn<int>("cells");
        QTest::addColumn<bool>("writes");
        // Whether anything is written depends on the storage voltage: 6 x 3.85 is 23.1, which
        // differs from 22.2 and equals the second row's value. One cell is refused whatever the
        // voltage.
        QTest::newRow("22.2 with 6 cells") << 22.2 << 6 << true;
        QTest::newRow("already 6 x 3.85") << 23.1 << 6 << false;
        QTest::newRow("one cell never writes") << 22.2 << 1 << false;
    }

    void batteryWrites()
    {
        QFETCH(double, storage);
        QFETCH(int, cells);
        QFETCH(bool, writes);
        // The three safety voltages start away from the values the save should give them. At their
        // defaults of 23.1 and 22.8 the checks at the end would pass even without a write.
        QVERIFY(_resetVehicle({ { "Bat_STVoltage", storage }, { "Sf_AlarmVolt", 21 }, { "Sf_FcRTLVolt", 20 }, { "Sf_FcLandVolt", 19 } }));
        Controller c;
        c->readAllParameters(false);
        QCOMPARE(c->batteryType(), 0);
        QSignalSpy status(c.get(), &MorvikVehicleSettingController::parametersStatusChanged);
        QSignalSpy cellsChanged(c.get(), &MorvikVehicleSettingController::batteryCellsChanged);
        c->setBatteryCells(cells);
        // The signal comes even when the count was 6 already, and also in the two rows that write
        // nothing.
        QCOMPARE(cellsChanged.count(), 1);
        QCOMPARE(c->batteryCells(), cells);
        if (!writes) {
            QCOMPARE(status.count(), 0);
            QVERIFY(!c->saveTimeoutTimer()->isActive());
            return;
        }
        QTRY_COMPARE(status.count(), 1);
        // setBatteryCells() starts the save itself, which is why saveAllParameters() is not called
        // in this test.
        QCOMPARE(status.first(), (QList<QVariant>{ 1, 1 }));
        // Voltages of a single cell of type 0, from empty to full. The vehicle stores them for the
        // whole pack and relative to the storage voltage: with 6 cells P0 is 19.5 - 23.1 = -3.6,
        // P7 is 0, as 3.85 is the storage voltage of a cell, and P10 is 25.2 - 23.1 = 2.1.
        const double curve[11] = { 3.25, 3.35, 3.45, 3.55, 3.65, 3.75, 3.8, 3.85, 3.9, 4.0, 4.2 };
        QVERIFY(near(_server()->value("Bat_STVoltage"), 23.1));
        for (int i = 0; i < 11; ++i) {
            QVERIFY2(near(_server()->value(QStringLiteral("Bat_VoltP%1").arg(i)), 6 * curve[i] - 23.1), qPrintable(QString::number(i)));
        }
        // Per cell these are 3.85 V for the alarm, 3.8 V for the return and 3.4 V for the landing,
        // each times six.
        QVERIFY(near(_server()->value("Sf_AlarmVolt"), 23.1));
        QVERIFY(near(_server()->value("Sf_FcRTLVolt"), 22.8));
        QVERIFY(near(_server()->value("Sf_FcLandVolt"), 20.4));
    }

    // A change of chemistry alone writes the curve but not the three voltages.
    void batteryTypeWritesTheCurveOnly()
    {
        QVERIFY(_resetVehicle());
        Controller c;
        c->readAllParameters(false);
        QSignalSpy status(c.get(), &MorvikVehicleSettingController::parametersStatusChanged);
        c->setBatteryType(1);
        QTRY_COMPARE(status.count(), 1);
        // Type 1 takes 3.87 V per cell for storage and 4.35 V at the top of the curve, so with 6
        // cells the storage voltage is 23.22 and the last point 26.1 - 23.22 = 2.88.
        QVERIFY(near(_server()->value("Bat_STVoltage"), 6 * 3.87));
        QVERIFY(near(_server()->value("Bat_VoltP10"), 6 * 4.35 - 6 * 3.87));
        QVERIFY(near(_server()->value("Sf_AlarmVolt"), 23.1));
        QVERIFY(near(_server()->value("Sf_FcRTLVolt"), 22.8));
    }

    void voltageDivider_data()
    {
        QTest::addColumn<double>("real");
        QTest::addColumn<double>("measured");
        QTest::addColumn<double>("divider");
        // The old factor is scaled by real over measured voltage: 10 x 24 / 23 is about 10.43. The
        // other rows must leave it at 10: a real voltage of 5 V is refused, and a measured 0 would
        // be a division by zero.
        QTest::newRow("24 V against 23 V") << 24.0 << 23.0 << 10 * 24.0 / 23.0;
        QTest::newRow("real 5 V is too low") << 5.0 << 23.0 << 10.0;
        QTest::newRow("nothing measured") << 24.0 << 0.0 << 10.0;
    }

    void voltageDivider()
    {
        QFETCH(double, real);
        QFETCH(double, measured);
        QFETCH(double, divider);
        QVERIFY(_resetVehicle());
        Controller c;
        c->readAllParameters(false);
        QSignalSpy status(c.get(), &MorvikVehicleSettingController::parametersStatusChanged);
        c->setBatteryRealVol(real);
        // The measurement is handed to the slot directly instead of through a battery message,
        // which makes a measured voltage of 0 easy to produce.
        QVERIFY(QMetaObject::invokeMethod(c.get(), "mainBatteryValueChanged", Q_ARG(double, measured), Q_ARG(double, 1.5)));
        QCOMPARE(c->batteryMeasuringCur(), 1.5);
        c->caculateDivider();
        // The rows that must not write hold the literal 10.0, so the exact comparison works as the
        // flag for whether a save is expected.
        if (divider != 10.0) {
            QTRY_COMPARE(status.count(), 1);
            QCOMPARE(status.first(), (QList<QVariant>{ 1, 1 }));
        } else {
            QCOMPARE(status.count(), 0);
        }
        QVERIFY2(near(_server()->value("Bat_VoltMKp"), divider), qPrintable(QString::number(_server()->value("Bat_VoltMKp"))));
    }

    // Last, as it takes the vehicle away: a save still waiting when the
    // vehicle goes ends at its time-out without a report.
    void timeoutAfterTheVehicleHasGone()
    {
        QVERIFY(_resetVehicle());
        Controller c;
        c->readAllParameters(false);
        QList<double> wanted = c->paramsToSet();
        wanted[position("PC_LandVel")] = 0.6;
        c->setParamsToSet(wanted);
        _server()->setLostWriteNames({ QStringLiteral("PC_LandVel") });
        c->saveAllParameters();
        QVERIFY(c.timer->isActive());

        QSignalSpy status(c.get(), &MorvikVehicleSettingController::parametersStatusChanged);
        const int spoken = VntRecordingSpeech::texts().size();
        // The vehicle and its facts go while the controller still waits for a confirmation from
        // one of them. The controller must not touch the old facts when the timer fires below.
        _shared.reset();
        QVERIFY(!vntApp()->toolbox()->multiVehicleManager()->activeVehicle());
        c.timer->fire();
        QCOMPARE(status.count(), 0);
        QVERIFY(spokenSince(spoken).isEmpty());
        // Without a vehicle a save starts nothing.
        c->saveAllParameters();
        // Still the one start from before the vehicle left, although the values to set were never
        // confirmed.
        QCOMPARE(c.timer->starts, 1);
        QCOMPARE(status.count(), 0);
    }

    // A next vehicle that lacks two list parameters and has an unknown frame:
    // their entries read 0 and are never written, the fence goes unannounced
    // without its radius, and the frame of the vehicle before stays shown.
    void vehicleWithoutSomeParameters()
    {
        MorvikVehicleSettingController* tool = vntApp()->toolbox()->morvikVehicleSettingController();
        // The precondition for the frame check below: the station must already show a known frame,
        // or keeping it could not be told from never having had one.
        QCOMPARE(tool->currentAirframeType()->name(), QStringLiteral("QuadRotorX"));
        QSignalSpy ready(tool, &MorvikVehicleSettingController::paramsReadyChanged);
        const int spoken = VntRecordingSpeech::texts().size();
        _shared = std::make_unique<ConnectedVehicle>();
        QVERIFY(_shared->connectWithParameters(72, [](SimulatedParameterServer* server) {
            for (const auto& parameter : SimulatedVendorParameters::values()) {
                const QString name = QString::fromLatin1(parameter.name);
                // These two are never announced by the vehicle, so the station has no fact for
                // them, while their positions in the list remain.
                if (name == QLatin1String("FENCE_RADIUS") || name == QLatin1String("Av_Distance")) {
                    continue;
                }
                if (parameter.integer) {
                    server->setInt(name, MAV_PARAM_TYPE_INT32, qint64(parameter.value));
                } else {
                    server->setFloat(name, float(parameter.value));
                }
            }
            // Both values are set after the loop so that they replace the defaults. The fence is
            // switched on, which leaves the missing radius as the reason for the silence checked
            // below.
            server->setInt(QStringLiteral("FENCE_ENABLE"), MAV_PARAM_TYPE_INT32, 1);
            server->setInt(QStringLiteral("AC_UAVType"), MAV_PARAM_TYPE_INT32, 99);
        }));
        QTRY_COMPARE(ready.count(), 1);
        QVERIFY2(!spokenSince(spoken).join('\n').contains(QStringLiteral("simple fence")), qPrintable(spokenSince(spoken).join('\n')));
        QCOMPARE(tool->currentAirframeType()->name(), QStringLiteral("QuadRotorX"));
        // A missing parameter does not stop the rest from loading: this one stands directly before
        // FENCE_RADIUS in the list and still gets its value.
        QCOMPARE(tool->paramsCur().at(position("FENCE_ALT_MAX")), 120.0);
        for (const char* missing : { "FENCE_RADIUS", "Av_Distance" }) {
            QCOMPARE(tool->paramsCur().at(position(missing)), 0.0);
            QCOMPARE(tool->paramsToSet().at(position(missing)), 0.0);
        }

        QList<double> wanted = tool->paramsToSet();
        wanted[position("FENCE_RADIUS")] = 50;
        wanted[position("Av_Distance")]  = 7;
        tool->setParamsToSet(wanted);
        _shared->sim->clearReceived();
        QSignalSpy status(tool, &MorvikVehicleSettingController::parametersStatusChanged);
        tool->saveAllParameters();
        QCOMPARE(status.count(), 1);
        // The two entries differ from their current 0, yet the save counts nothing to write and
        // reports so at once, because neither has a fact on this vehicle.
        QCOMPARE(status.first(), (QList<QVariant>{ 1, 2 }));
        // The absence of a message cannot be waited for, so a wrongly sent write gets 200 ms to
        // reach the simulated vehicle before the check.
        QTest::qWait(200);
        QVERIFY(_shared->sim->receivedMessages(MAVLINK_MSG_ID_PARAM_SET).isEmpty());
        // This is the station's own controller and it outlives the test. Reading again sets its
        // values to set back to the current ones, which clears the 50 and the 7 entered above.
        tool->readAllParameters(false);
    }
};

int main(int argc, char** argv)
{
    // The station's spoken output records instead of speaking.
    VntRecordingSpeech::install();
    MorvikVehicleSettingTest test;
    return VntTestApp::exec(&test, argc, argv);
}
#include "MorvikVehicleSettingTest.moc"
