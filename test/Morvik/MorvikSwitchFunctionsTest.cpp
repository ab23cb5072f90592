// The transmitter functions of the station's radio controller against the
// simulated vehicle's parameter server over UDP loopback: the ten "MFunc_"
// parameters read when the parameters are ready and on request, saves that
// the vehicle confirms, drops or refuses, and the two signal-loss bits of
// "MFunc_Configs".
#include "../Vehicle/VehicleTestFixture.h"

#include "AutoConnectSettings.h"
#include "MorvikRadioController.h"
#include "SettingsManager.h"
#include "SimulatedVendorParameters.h"
#include "VntRecordingSpeech.h"
#include "VntTestApp.h"

#include "mavlink_msg_param_set.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// The controller belongs to the application and not to the vehicle, so its lists, pending writes
// and timer carry over from one test to the next. For that reason the tests that follow the
// connection start with _reset().
MorvikRadioController* switches()
{
    return vntApp()->toolbox()->morvikRadioController();
}

// The recorded texts pile up over the whole run. A test notes their count before it acts and
// passes it here to get only what was spoken afterwards; nothing new gives an empty list.
QStringList switchSpokenSince(int from)
{
    return VntRecordingSpeech::texts().mid(from);
}

// In the order of functionParameters(): entries 0 to 5 are the mode positions, 6 to 8 the mission,
// return and safety functions, 9 the options word. They must equal what
// SimulatedVendorParameters::fill() sets, because the first read is compared with them before any
// _reset(). In 0x41 the manual signal-loss bit 0x40 is set, the mission bit 0x02 is clear, and
// 0x01 belongs to neither and has to survive their changes.
const QList<int> kDefaults = { 1, 2, 11, 3, 22, 23, 2, 3, 10, 0x41 };
const QList<int> kZeros    = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };

} // namespace

// Checks the controller from both ends: its own lists, pending mask, timer, signals and speech on
// one side, the parameters held by the simulated server on the other. A save compares paramsToSet
// with paramsCur, writes the entries that differ, sets one mask bit per entry and ends in a single
// parametersStatusChanged, either when all are confirmed or at the time-out. The slots depend on
// their order: listsWithoutVehicle() needs an empty station, readWhenParametersReady() connects
// the vehicle, and the later ones share it.
class MorvikSwitchFunctionsTest : public QObject
{
    Q_OBJECT

private:
    // Set by readWhenParametersReady(). The helpers below dereference it unchecked, so they may be
    // used only from that point on.
    std::unique_ptr<ConnectedVehicle> _shared;

    SimulatedParameterServer* _server() { return _shared->server; }
    Fact* _param(const QString& name) { return _shared->vehicle->parameterManager()->getParameter(-1, name); }

    // The vehicle reports value for name and the station's fact holds it.
    bool _vehicleHolds(const QString& name, int value)
    {
        _server()->setInt(name, MAV_PARAM_TYPE_INT32, value);
        const int index = _server()->indexOf(name);
        // setInt() changes the server's table only; the station learns of the value when it is
        // sent.
        _server()->sendValue(index, index);
        Fact* fact = _param(name);
        // Waits for the station's fact, not for the controller: with no write pending its lists
        // keep their old values until the next read.
        return QTest::qWaitFor([fact, value]() { return fact->rawValue().toInt() == value; }, kVntWaitMs);
    }

    // Every function back at the defaults on both sides, read into the lists.
    bool _reset()
    {
        ParameterManager* parameters = _shared->vehicle->parameterManager();
        // Runs first, while the server still drops or refuses the names of the previous test. If
        // those were cleared earlier, a write still being repeated could get through and put an
        // old value over the defaults.
        if (!QTest::qWaitFor([parameters]() { return !parameters->pendingWrites(); }, 30000)) {
            return false;
        }
        _server()->setLostWriteNames({});
        _server()->setRefusedNames({});
        for (int i = 0; i < MorvikRadioController::functionCount; ++i) {
            if (!_vehicleHolds(MorvikRadioController::functionParameters().at(i), kDefaults[i])) {
                return false;
            }
        }
        // A save or setter still waiting from an earlier test ends first.
        MorvikRadioController* r = switches();
        // Ten seconds are enough for the longest save wait, which is 5000 ms.
        if (!QTest::qWaitFor([r]() { return r->pendingWriteMask() == 0; }, 10000)) {
            return false;
        }
        // The silent read fills both lists and the signal-loss choices without speech or a status
        // signal, so nothing of the reset shows up in a test's own counts.
        r->readAllParameters();
        // Comes after all the waiting, so that _writtenNames() starts from an empty record.
        _shared->sim->clearReceived();
        return r->paramsCur() == kDefaults;
    }

    // Names of the PARAM_SET the vehicle received since the last clear.
    QStringList _writtenNames() const
    {
        QStringList names;
        for (const mavlink_message_t& message : _shared->sim->receivedMessages(MAVLINK_MSG_ID_PARAM_SET)) {
            mavlink_param_set_t set;
            mavlink_msg_param_set_decode(&message, &set);
            // The name field has 16 bytes and no terminating zero when a name fills it, so the
            // length is bounded by the field. The longest name used here, "MFunc_MissionBt", has
            // 15 characters.
            names.append(QString::fromLatin1(set.param_id, static_cast<int>(qstrnlen(set.param_id, sizeof(set.param_id)))));
        }
        return names;
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        vntApp()->toolbox()->settingsManager()->autoConnectSettings()->autoConnectUDP()->setRawValue(false);
        // The first test relies on there being no vehicle, so one that is already present must be
        // gone before it starts.
        QVERIFY(QTest::qWaitFor([]() { return vntApp()->toolbox()->multiVehicleManager()->vehicles()->count() == 0; }, 10000));
    }

    void cleanupTestCase() { _shared.reset(); }

    // The value lists with the flight controller's numbers; before any
    // vehicle both lists are ten zeros and a read or save does nothing.
    void listsWithoutVehicle()
    {
        MorvikRadioController* r = switches();
        QCOMPARE(MorvikRadioController::functionParameters(),
                 QStringList({ "MFunc_Bt1AF1", "MFunc_Bt1AF2", "MFunc_Bt1AF3", "MFunc_Bt1AF4", "MFunc_Bt1AF5", "MFunc_Bt1AF6",
                               "MFunc_MissionBt", "MFunc_RTLBt", "MFunc_SafeBt", "MFunc_Configs" }));
        QCOMPARE(r->flightModes(), QStringList({ "no change", "Altitude", "Position", "Position(Avoidance)", "Headless",
                                                 "Headless(Avoidance)", "Track", "Circle", "Mission", "ReturnHome", "Offboard" }));
        // Paired with flightModes() by position and not in numerical order: position 3,
        // "Position(Avoidance)", stands for 11, while position 6, "Track", stands for 3.
        QCOMPARE(r->flightModesValue(), QList<int>({ 0, 1, 2, 11, 12, 13, 3, 5, 22, 23, 10 }));
        QCOMPARE(r->buttonModes(), QStringList({ "none", "button2 pressed", "button3 pressed", "button4 pressed", "button2 change",
                                                 "button3 change", "button4 change" }));
        QCOMPARE(r->buttonModesValue(), QList<int>({ 0, 2, 3, 4, 12, 13, 14 }));
        QCOMPARE(r->safetyButtonModes(), QStringList({ "none", "button2 pressed", "button3 pressed", "button4 pressed",
                                                       "Throttle and yaw min" }));
        // A number has meaning only within its own list: 10 is "Throttle and yaw min" here but
        // "Offboard" among the flight modes.
        QCOMPARE(r->safetyButtonValue(), QList<int>({ 0, 2, 3, 4, 10 }));
        QCOMPARE(r->paramsCur(), kZeros);
        QCOMPARE(r->paramsToSet(), kZeros);

        QSignalSpy status(r, &MorvikRadioController::parametersStatusChanged);
        const int spoken = VntRecordingSpeech::texts().size();
        r->parametersRead();
        r->readAllParameters();
        QList<int> wanted = r->paramsToSet();
        // Makes the lists differ, so that the save has something to write and its silence comes
        // from the missing vehicle. With a vehicle, even a save without changes reports success.
        wanted[0] = 5;
        r->setParamsToSet(wanted);
        r->parametersSave();
        r->setSignalLostInMissionFlight(1);
        QCOMPARE(r->pendingWriteMask(), 0);
        QVERIFY(!r->saveTimeoutTimer()->isActive());
        QCOMPARE(status.count(), 0);
        QVERIFY(switchSpokenSince(spoken).isEmpty());
        // The controller lives on into the next tests, so the wanted list and the choice are put
        // back to what they were.
        r->setParamsToSet(kZeros);
        r->setSignalLostInMissionFlight(0);
    }

    // The vehicle's parameters ready: both lists and the signal-loss choices.
    void readWhenParametersReady()
    {
        MorvikRadioController* r = switches();
        // The spies are set up before the connection, because the controller reads its lists while
        // the vehicle connects.
        QSignalSpy config(r, &MorvikRadioController::modeConfigChanged);
        QSignalSpy cur(r, &MorvikRadioController::paramsCurChanged);
        _shared = std::make_unique<ConnectedVehicle>();
        QVERIFY(_shared->connectWithParameters(74, [](SimulatedParameterServer* server) { SimulatedVendorParameters::fill(server); }));
        QTRY_COMPARE(r->paramsCur(), kDefaults);
        QCOMPARE(r->paramsToSet(), kDefaults);
        // At least one, as the signals may be repeated during the connection.
        QVERIFY(config.count() >= 1);
        QVERIFY(cur.count() >= 1);
        QCOMPARE(r->signalLostInMunalFlight(), 1);     // 0x40 set
        QCOMPARE(r->signalLostInMissionFlight(), 0);   // 0x02 clear

        // A "not ready" changes nothing.
        QVERIFY(_vehicleHolds(QStringLiteral("MFunc_Bt1AF1"), 5));
        // The slot is called by name. The fact already holds 5 at this point, so a read would show
        // at once; entry 0 staying at 1 proves that none took place.
        QMetaObject::invokeMethod(r, "parametersReadyChanged", Q_ARG(bool, false));
        QCOMPARE(r->paramsCur().at(0), 1);
    }

    // The spoken read takes the lists only; the silent one also the signal-loss choices.
    void readOnRequest()
    {
        QVERIFY(_reset());
        MorvikRadioController* r = switches();
        QVERIFY(_vehicleHolds(QStringLiteral("MFunc_RTLBt"), 13));
        // 0x02 turns both choices round against the default 0x41: the manual bit 0x40 goes and the
        // mission bit comes. After the spoken read entry 9 shows 2 while the choices still read 1
        // and 0; only the silent read makes them 0 and 1.
        QVERIFY(_vehicleHolds(QStringLiteral("MFunc_Configs"), 0x02));
        QSignalSpy status(r, &MorvikRadioController::parametersStatusChanged);
        const int spoken = VntRecordingSpeech::texts().size();
        r->parametersRead();
        QCOMPARE(r->paramsCur().at(7), 13);
        QCOMPARE(r->paramsToSet().at(7), 13);
        QCOMPARE(r->paramsCur().at(9), 2);
        QCOMPARE(r->signalLostInMunalFlight(), 1);
        QCOMPARE(r->signalLostInMissionFlight(), 0);
        QCOMPARE(switchSpokenSince(spoken), QStringList({ "parameters read success" }));
        QCOMPARE(status.count(), 1);
        // The first argument tells the operation, 0 for a read and 1 for a save; the second tells
        // whether it succeeded.
        QCOMPARE(status.first(), (QList<QVariant>{ 0, true }));

        r->readAllParameters();
        QCOMPARE(r->signalLostInMunalFlight(), 0);
        QCOMPARE(r->signalLostInMissionFlight(), 1);
        QCOMPARE(switchSpokenSince(spoken).size(), 1);
        QCOMPARE(status.count(), 1);
    }

    // Saves confirmed by the vehicle: only the changed entries are written,
    // the wait is 2000 ms per write up to 5000 ms.
    void saveConfirmed_data()
    {
        QTest::addColumn<QList<int>>("indices");
        QTest::addColumn<QList<int>>("values");
        QTest::addColumn<int>("waitMsecs");
        // A wait of 0 marks the row in which nothing is written and no timer starts.
        QTest::newRow("nothing changed") << QList<int>{} << QList<int>{} << 0;
        QTest::newRow("one") << QList<int>{ 0 } << QList<int>{ 2 } << 2000;
        QTest::newRow("two") << QList<int>{ 1, 2 } << QList<int>{ 12, 13 } << 4000;
        // Three writes would give 3 * 2000 = 6000 ms, which the upper limit cuts to 5000. Each
        // value differs from its default, even the 1 for entry 1, which starts at 2; an equal one
        // would not be written.
        QTest::newRow("three") << QList<int>{ 1, 6, 8 } << QList<int>{ 1, 12, 4 } << 5000;
        // 0x43 is the default 0x41 with the mission bit 0x02 added, here saved as an ordinary list
        // entry and not through the setter.
        QTest::newRow("options through the list") << QList<int>{ 9 } << QList<int>{ 0x43 } << 2000;
    }

    void saveConfirmed()
    {
        QFETCH(QList<int>, indices);
        QFETCH(QList<int>, values);
        QFETCH(int, waitMsecs);
        QVERIFY(_reset());
        MorvikRadioController* r = switches();
        QList<int> wanted = kDefaults;
        QStringList names;
        for (int i = 0; i < indices.size(); ++i) {
            // The names are later compared in order with the writes the vehicle received, so a
            // data row must give its indices in ascending order.
            wanted[indices[i]] = values[i];
            names.append(MorvikRadioController::functionParameters().at(indices[i]));
        }
        r->setParamsToSet(wanted);
        QSignalSpy status(r, &MorvikRadioController::parametersStatusChanged);
        const int spoken = VntRecordingSpeech::texts().size();
        r->parametersSave();
        if (waitMsecs == 0) {
            // With nothing to write the result is signalled before parametersSave() returns, so it
            // is compared without waiting. Nothing is spoken in this case.
            QCOMPARE(status.count(), 1);
            QCOMPARE(status.first(), (QList<QVariant>{ 1, true }));
            QVERIFY(!r->saveTimeoutTimer()->isActive());
            // Gives a write sent by mistake the time to reach the vehicle before its absence is
            // checked.
            QTest::qWait(300);
            QVERIFY(_writtenNames().isEmpty());
            QVERIFY(switchSpokenSince(spoken).isEmpty());
            return;
        }
        QCOMPARE(r->saveTimeoutTimer()->interval(), waitMsecs);
        QTRY_COMPARE(status.count(), 1);
        QCOMPARE(status.first(), (QList<QVariant>{ 1, true }));
        QCOMPARE(switchSpokenSince(spoken), QStringList({ "parameters save success" }));
        QCOMPARE(r->pendingWriteMask(), 0);
        QStringList written = _writtenNames();
        // The parameter manager may send a write again before it sees the answer, so a name can
        // appear more than once.
        written.removeDuplicates();
        QCOMPARE(written, names);
        for (int i = 0; i < indices.size(); ++i) {
            QCOMPARE(_server()->value(names[i]), double(values[i]));
        }
        // Confirmed entries become current; the options word never does.
        QList<int> current = wanted;
        // In the options row paramsCur therefore stays at 0x41 although the vehicle now holds
        // 0x43. The other rows leave entry 9 alone, and the line changes nothing for them.
        current[9] = kDefaults[9];
        QCOMPARE(r->paramsCur(), current);
        QCOMPARE(r->paramsToSet(), wanted);
    }

    // A write the vehicle drops, or answers with its old value: the save
    // fails at its time-out, the confirmed entries stay saved.
    void saveNotConfirmed_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("dropped") << false;
        QTest::newRow("refused") << true;
    }

    void saveNotConfirmed()
    {
        QFETCH(bool, refused);
        QVERIFY(_reset());
        MorvikRadioController* r = switches();
        const QSet<QString> failing{ QStringLiteral("MFunc_Bt1AF3") };
        if (refused) {
            _server()->setRefusedNames(failing);
        } else {
            _server()->setLostWriteNames(failing);
        }
        QList<int> wanted = kDefaults;
        // Entry 2 is the parameter that fails, entry 7 gets through, so one save has both
        // outcomes.
        wanted[2] = 12;
        wanted[7] = 4;
        r->setParamsToSet(wanted);
        QSignalSpy status(r, &MorvikRadioController::parametersStatusChanged);
        const int spoken = VntRecordingSpeech::texts().size();
        QElapsedTimer elapsed;
        elapsed.start();
        r->parametersSave();
        QCOMPARE(r->saveTimeoutTimer()->interval(), 4000);
        // QTRY_COMPARE waits five seconds by default, one more than the 4000 ms for two writes.
        QTRY_COMPARE(status.count(), 1);
        // Shows that the failure comes with the time-out and not with the vehicle's refusing
        // answer. The 100 ms below the interval allow for timer inaccuracy.
        QVERIFY2(elapsed.elapsed() >= 3900, qPrintable(QString::number(elapsed.elapsed())));
        QCOMPARE(status.first(), (QList<QVariant>{ 1, false }));
        // The parameter manager may announce the refused write too.
        QVERIFY(switchSpokenSince(spoken).contains(QStringLiteral("parameters save failed")));
        QVERIFY(!switchSpokenSince(spoken).contains(QStringLiteral("parameters save success")));
        QCOMPARE(r->paramsCur().at(7), 4);
        // The failed entry keeps the vehicle's 11 as current and 12 as wanted. They still differ,
        // so another save would write it again.
        QCOMPARE(r->paramsCur().at(2), 11);
        QCOMPARE(r->paramsToSet().at(2), 12);
        QCOMPARE(r->pendingWriteMask(), 0);
    }

    // The signal-loss choices write their one bit of "MFunc_Configs" at once,
    // the other bits as read.
    void signalLossBits_data()
    {
        QTest::addColumn<bool>("manual");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("written");   // -1: nothing written
        QTest::newRow("manual hover, bit already set") << true << 1 << -1;
        // Clearing 0x40 in 0x41 leaves 0x01, so the bit that belongs to neither choice is kept.
        QTest::newRow("manual return home") << true << 0 << 0x01;
        // Adding 0x02 to 0x41 gives 0x43.
        QTest::newRow("mission continue") << false << 1 << 0x43;
        QTest::newRow("mission return home, bit already clear") << false << 0 << -1;
        // A value other than 0 and 1 is returned by the getter as it was set, but writes nothing.
        QTest::newRow("mission value 2") << false << 2 << -1;
    }

    void signalLossBits()
    {
        QFETCH(bool, manual);
        QFETCH(int, value);
        QFETCH(int, written);
        QVERIFY(_reset());
        MorvikRadioController* r = switches();
        QSignalSpy status(r, &MorvikRadioController::parametersStatusChanged);
        const int spoken = VntRecordingSpeech::texts().size();
        if (manual) {
            r->setSignalLostInMunalFlight(value);
            QCOMPARE(r->signalLostInMunalFlight(), value);
        } else {
            r->setSignalLostInMissionFlight(value);
            QCOMPARE(r->signalLostInMissionFlight(), value);
        }
        if (written < 0) {
            // A setter that leaves the options word as it is stays silent, unlike a save without
            // changes, which signals success.
            QCOMPARE(r->pendingWriteMask(), 0);
            QVERIFY(!r->saveTimeoutTimer()->isActive());
            QTest::qWait(300);
            QVERIFY(_writtenNames().isEmpty());
            QCOMPARE(status.count(), 0);
            return;
        }
        // Each entry's bit in the mask is its place in functionParameters(): the options word is
        // entry 9, so the mask is 1 << 9 = 512.
        QCOMPARE(r->pendingWriteMask(), 1 << 9);
        QCOMPARE(r->saveTimeoutTimer()->interval(), 2000);
        QTRY_COMPARE(status.count(), 1);
        QCOMPARE(status.first(), (QList<QVariant>{ 1, true }));
        QCOMPARE(switchSpokenSince(spoken), QStringList({ "parameters save success" }));
        QCOMPARE(_writtenNames(), QStringList({ "MFunc_Configs" }));
        QCOMPARE(_server()->value(QStringLiteral("MFunc_Configs")), double(written));
        // Even a confirmed write does not change entry 9 of paramsCur; it keeps the value of the
        // last read.
        QCOMPARE(r->paramsCur().at(9), kDefaults[9]);
    }

    // A signal-loss change while a save waits keeps the save's writes: the
    // save's lost write is still reported as a failure.
    void signalLossDuringSave()
    {
        QVERIFY(_reset());
        MorvikRadioController* r = switches();
        // The dropped write keeps the save waiting, which leaves time to change the signal-loss
        // choice in the middle of it.
        _server()->setLostWriteNames({ QStringLiteral("MFunc_Bt1AF1") });
        QList<int> wanted = kDefaults;
        wanted[0] = 13;
        r->setParamsToSet(wanted);
        QSignalSpy status(r, &MorvikRadioController::parametersStatusChanged);
        const int spoken = VntRecordingSpeech::texts().size();
        r->parametersSave();
        QCOMPARE(r->pendingWriteMask(), 1);
        r->setSignalLostInMissionFlight(1);
        // The new bit joins the waiting one, 1 + 512 = 513. If it replaced it, the lost write
        // would be forgotten and the save reported as a success.
        QCOMPARE(r->pendingWriteMask(), 1 | (1 << 9));
        // Two writes are pending now, so the wait grows from 2000 to 4000 ms.
        QCOMPARE(r->saveTimeoutTimer()->interval(), 4000);
        QTRY_COMPARE(_server()->value(QStringLiteral("MFunc_Configs")), double(0x43));
        // One result covers both writes: it is a failure because of entry 0, although the options
        // word has reached the vehicle.
        QTRY_COMPARE(status.count(), 1);
        QCOMPARE(status.first(), (QList<QVariant>{ 1, false }));
        // The parameter manager may announce the lost write as well.
        QVERIFY(switchSpokenSince(spoken).contains(QStringLiteral("parameters save failed")));
        QVERIFY(!switchSpokenSince(spoken).contains(QStringLiteral("parameters save success")));
        QCOMPARE(r->paramsCur().at(0), 1);
    }
};

int main(int argc, char** argv)
{
    // The station's spoken output records instead of speaking.
    VntRecordingSpeech::install();
    MorvikSwitchFunctionsTest test;
    return VntTestApp::exec(&test, argc, argv);
}
#include "MorvikSwitchFunctionsTest.moc"
