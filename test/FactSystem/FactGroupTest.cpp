#include "VntTestWaits.h"
#include "Fact.h"
#include "FactGroup.h"
#include "FactGroupClock.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

namespace {

// A telemetry-like group: voltage and remaining have metadata in the group's
// resource, current does not.
class BatteryGroup : public FactGroup
{
public:
    explicit BatteryGroup(int updateRateMsecs, QObject* parent = nullptr)
        : FactGroup(updateRateMsecs, QStringLiteral(":/json/Battery.FactMetaData.json"), parent)
        , voltage(0, QStringLiteral("voltage"), FactMetaData::valueTypeDouble)
        , remaining(0, QStringLiteral("remaining"), FactMetaData::valueTypeUint8)
        , current(0, QStringLiteral("current"), FactMetaData::valueTypeDouble)
    {
        _addFact(&voltage, voltage.name());
        _addFact(&remaining, remaining.name());
        _addFact(&current, current.name());
    }

    using FactGroup::_addFact;
    using FactGroup::_addFactGroup;
    using FactGroup::_setTelemetryAvailable;

    Fact voltage;
    Fact remaining;
    Fact current;
};

// Counts the clock's runs of the batching slot.
class CountingGroup : public FactGroup
{
public:
    explicit CountingGroup(int updateRateMsecs = 10) : FactGroup(updateRateMsecs, QString()) {}
    int runs = 0;
    using FactGroup::_addFact;

protected:
    void _updateAllValues() override
    {
        runs++;
        FactGroup::_updateAllValues();
    }
};

} // namespace

class FactGroupTest : public QObject
{
    Q_OBJECT

private slots:
    void metaDataFromResource();
    void lookup_data();
    void lookup();
    void cameraControlGroupKeepsCase();
    void duplicatesAndNames();
    void telemetryAvailable();
    void batching();
    void liveUpdates();
    void timerRunsOverride();
    void groupsShareTheClockTicks();
    void slowerFactWaitsItsPeriod();
    void periodicGroupRunsUnchanged();
};

void FactGroupTest::metaDataFromResource()
{
    BatteryGroup group(0);
    QCOMPARE(QQmlEngine::objectOwnership(&group), QQmlEngine::CppOwnership);

    QCOMPARE(group.voltage.metaData()->parent(), &group);
    QCOMPARE(group.voltage.rawValue(), QVariant(12.5));  // the resource's default
    QCOMPARE(group.voltage.cookedUnits(), QStringLiteral("V"));
    QCOMPARE(group.voltage.cookedValueString(), QStringLiteral("12.50"));
    QCOMPARE(group.remaining.rawValue(), QVariant(100u));
    QCOMPARE(group.current.metaData()->parent(), &group.current);  // kept its own
    QVERIFY(group.voltage.sendValueChangedSignals());
}

void FactGroupTest::lookup_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("found");           // name of the fact found, empty for none
    QTest::addColumn<QStringList>("getWarnings");
    QTest::addColumn<QStringList>("existsWarnings");

    const QStringList none;
    const QStringList hierarchy({ "^Only single level of hierarchy supported" });
    const QStringList unknownGroup({ "^Unknown FactGroup \"missing\"", "^Unknown FactGroup \"missing\"" });

    QTest::newRow("plain")            << "current" << "current" << none << none;
    QTest::newRow("camel case")       << "Voltage" << "voltage" << none << none;
    QTest::newRow("child fact")       << "battery0.voltage" << "voltage" << none << none;
    QTest::newRow("child camel case") << "Battery0.Remaining" << "remaining" << none << none;
    QTest::newRow("two dots")         << "a.b.c" << "" << hierarchy << hierarchy;
    QTest::newRow("trailing dot")     << "battery0.voltage." << "" << hierarchy << hierarchy;
    QTest::newRow("missing group")    << "missing.voltage" << "" << unknownGroup << unknownGroup;
    QTest::newRow("missing fact")     << "missing" << "" << QStringList({ "^Unknown Fact \"missing\"" }) << none;
    QTest::newRow("missing child")    << "battery0.missing" << "" << QStringList({ "^Unknown Fact \"missing\"" }) << none;
    QTest::newRow("empty group part") << ".voltage" << "" << QStringList({ "^Unknown FactGroup \"\"", "^Unknown FactGroup \"\"" })
                                      << QStringList({ "^Unknown FactGroup \"\"", "^Unknown FactGroup \"\"" });
}

void FactGroupTest::lookup()
{
    QFETCH(QString, name);
    QFETCH(QString, found);
    QFETCH(QStringList, getWarnings);
    QFETCH(QStringList, existsWarnings);

    BatteryGroup vehicle(0);
    BatteryGroup battery0(0);
    vehicle._addFactGroup(&battery0, QStringLiteral("battery0"));
    BatteryGroup* owner = name.contains('.') ? &battery0 : &vehicle;

    for (const QString& warning : existsWarnings) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    }
    QCOMPARE(vehicle.factExists(name), !found.isEmpty());

    for (const QString& warning : getWarnings) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    }
    Fact* fact = vehicle.getFact(name);
    if (found.isEmpty()) {
        QVERIFY(!fact);
    } else {
        QVERIFY(fact);
        QCOMPARE(fact->name(), found);
        QVERIFY(fact == &owner->voltage || fact == &owner->remaining || fact == &owner->current);
    }
}

void FactGroupTest::cameraControlGroupKeepsCase()
{
    struct CameraControl : FactGroup {
        CameraControl() : FactGroup(nullptr) {}
        using FactGroup::_addFact;
    };

    BatteryGroup  source(0);
    CameraControl cameraControl;
    Fact          mode(0, QStringLiteral("mode"), FactMetaData::valueTypeUint32);
    Fact          exposure(0, QStringLiteral("Exposure"), FactMetaData::valueTypeUint32);
    cameraControl._addFact(&mode, mode.name());
    cameraControl._addFact(&exposure, exposure.name());

    QCOMPARE(cameraControl.getFact(QStringLiteral("mode")), &mode);
    QCOMPARE(cameraControl.getFact(QStringLiteral("Exposure")), &exposure);
    QTest::ignoreMessage(QtWarningMsg, "Unknown Fact \"Mode\"");
    QVERIFY(!cameraControl.getFact(QStringLiteral("Mode")));
    QVERIFY(!cameraControl.factExists(QStringLiteral("exposure")));
    QVERIFY(source.factExists(QStringLiteral("Voltage")));
}

void FactGroupTest::duplicatesAndNames()
{
    BatteryGroup group(0);
    QSignalSpy   namesSpy(&group, &FactGroup::factNamesChanged);
    QSignalSpy   groupNamesSpy(&group, &FactGroup::factGroupNamesChanged);

    Fact other(0, QStringLiteral("voltage"), FactMetaData::valueTypeDouble);
    QTest::ignoreMessage(QtWarningMsg, "Duplicate Fact \"voltage\"");
    group._addFact(&other, QStringLiteral("voltage"));
    QCOMPARE(group.getFact(QStringLiteral("voltage")), &group.voltage);
    QCOMPARE(namesSpy.count(), 0);

    // Names in order of addition; child groups sorted by name.
    Fact temperature(0, QStringLiteral("temperature"), FactMetaData::valueTypeDouble);
    group._addFact(&temperature, QStringLiteral("temperature"));
    QCOMPARE(group.factNames(), QStringList({ "voltage", "remaining", "current", "temperature" }));
    QCOMPARE(namesSpy.count(), 1);

    BatteryGroup zeta(0);
    BatteryGroup alpha(0);
    group._addFactGroup(&zeta, QStringLiteral("zeta"));
    group._addFactGroup(&alpha, QStringLiteral("alpha"));
    QTest::ignoreMessage(QtWarningMsg, "Duplicate FactGroup \"zeta\"");
    group._addFactGroup(&alpha, QStringLiteral("zeta"));
    QCOMPARE(group.factGroupNames(), QStringList({ "alpha", "zeta" }));
    QCOMPARE(group.property("factGroupNames").toStringList(), QStringList({ "alpha", "zeta" }));
    QCOMPARE(groupNamesSpy.count(), 2);
    QCOMPARE(group.getFactGroup(QStringLiteral("Zeta")), &zeta);
}

void FactGroupTest::telemetryAvailable()
{
    BatteryGroup group(0);
    QSignalSpy   spy(&group, &FactGroup::telemetryAvailableChanged);
    QVERIFY(!group.telemetryAvailable());
    group._setTelemetryAvailable(true);
    group._setTelemetryAvailable(true);
    QCOMPARE(spy.count(), 1);
    QVERIFY(group.property("telemetryAvailable").toBool());
}

void FactGroupTest::batching()
{
    BatteryGroup group(100);
    QVERIFY(!group.voltage.sendValueChangedSignals());

    QSignalSpy voltageSpy(&group.voltage, &Fact::valueChanged);
    QSignalSpy rawSpy(&group.voltage, &Fact::rawValueChanged);
    QSignalSpy currentSpy(&group.current, &Fact::valueChanged);

    group.voltage.setRawValue(11.0);
    group.voltage.setRawValue(11.5);
    group.voltage.setRawValue(11.8);
    QCOMPARE(voltageSpy.count(), 0);
    QCOMPARE(rawSpy.count(), 3);
    QCOMPARE(group.voltage.rawValue(), QVariant(11.8));

    QTRY_COMPARE_WITH_TIMEOUT(voltageSpy.count(), 1, kVntWaitMs);
    QCOMPARE(voltageSpy.last().at(0), QVariant(11.8));
    QCOMPARE(currentSpy.count(), 0);  // unchanged facts stay quiet

    // Nothing new: later periods emit nothing.
    QTest::qWait(250);
    QCOMPARE(voltageSpy.count(), 1);
}

void FactGroupTest::liveUpdates()
{
    BatteryGroup group(100000);  // the timer never fires within the test
    QSignalSpy   voltageSpy(&group.voltage, &Fact::valueChanged);
    QSignalSpy   sendSpy(&group.voltage, &Fact::sendValueChangedSignalsChanged);

    group.voltage.setRawValue(10.0);
    QCOMPARE(voltageSpy.count(), 0);

    group.setLiveUpdates(true);
    QCOMPARE(sendSpy.count(), 1);
    group.voltage.setRawValue(10.5);
    group.voltage.setRawValue(10.6);
    QCOMPARE(voltageSpy.count(), 2);

    group.setLiveUpdates(false);
    group.voltage.setRawValue(10.7);
    QCOMPARE(voltageSpy.count(), 2);
    QVERIFY(QMetaObject::invokeMethod(&group, "_updateAllValues"));
    QCOMPARE(voltageSpy.count(), 3);
    QVERIFY(QMetaObject::invokeMethod(&group, "_updateAllValues"));
    QCOMPARE(voltageSpy.count(), 3);

    // A group without a rate ignores the call: its facts always signal.
    BatteryGroup immediate(0);
    immediate.setLiveUpdates(false);
    QVERIFY(immediate.voltage.sendValueChangedSignals());
}

// The clock runs the override of a group with a change; a group with none is
// not run (an idle station is not woken).
void FactGroupTest::timerRunsOverride()
{
    Fact          fact(0, QStringLiteral("value"), FactMetaData::valueTypeDouble);
    CountingGroup group;
    group._addFact(&fact, fact.name());
    QTest::qWait(4 * FactGroupClock::tickMsecs);
    const int idleRuns = group.runs;
    QTest::qWait(4 * FactGroupClock::tickMsecs);
    QCOMPARE(group.runs, idleRuns);

    QSignalSpy valueSpy(&fact, &Fact::valueChanged);
    fact.setRawValue(1.0);
    QTRY_VERIFY_WITH_TIMEOUT(valueSpy.count() == 1, kVntWaitMs);
    QCOMPARE(group.runs, idleRuns + 1);
    fact.setRawValue(2.0);
    QTRY_VERIFY_WITH_TIMEOUT(valueSpy.count() == 2, kVntWaitMs);
    QCOMPARE(group.runs, idleRuns + 2);
}

// Groups of different rates send on the ticks of one clock, a group on the
// ticks that are multiples of its period (the window draws one frame for all
// of them): with a change before every tick, the 100 ms group sends on every
// tick and the 300 ms group on every third, always with the fast one.
void FactGroupTest::groupsShareTheClockTicks()
{
    FactGroupClock* clock = FactGroupClock::instance();
    clock->setManual(true);
    constexpr int tick = FactGroupClock::tickMsecs;
    BatteryGroup fast(tick);
    BatteryGroup slow(3 * tick);
    QList<quint64> fastTicks;
    QList<quint64> slowTicks;
    QObject context;   // the connections end with the test
    connect(&fast.voltage, &Fact::valueChanged, &context, [&]() { fastTicks << clock->tickNumber(); });
    connect(&slow.voltage, &Fact::valueChanged, &context, [&]() { slowTicks << clock->tickNumber(); });
    for (int i = 0; i < 12; i++) {
        fast.voltage.setRawValue(10.0 + i);
        slow.voltage.setRawValue(10.0 + i);
        clock->tick();
    }
    clock->setManual(false);

    QCOMPARE(fastTicks.count(), 12);
    QCOMPARE(slowTicks.count(), 4);
    for (quint64 at : qAsConst(slowTicks)) {
        QCOMPARE(at % 3, quint64(0));
        QVERIFY(fastTicks.contains(at));
    }
    // Reads see the newest value at once; the signal carries it.
    QCOMPARE(slow.voltage.rawValue(), QVariant(21.0));

    // Without changes nothing is sent, and the clock stops.
    const int fastCount = fastTicks.count();
    QTest::qWait(3 * tick);
    QCOMPARE(fastTicks.count(), fastCount);
}

// A fact given a longer period than its group's signals on its own ticks; a
// change of it is read at once, and live updates send it at once.
void FactGroupTest::slowerFactWaitsItsPeriod()
{
    FactGroupClock* clock = FactGroupClock::instance();
    clock->setManual(true);
    constexpr int tick = FactGroupClock::tickMsecs;
    BatteryGroup group(tick);
    clock->setFactPeriodMsecs(&group.voltage, 2 * tick);
    QSignalSpy voltageSpy(&group.voltage, &Fact::valueChanged);
    QSignalSpy currentSpy(&group.current, &Fact::valueChanged);
    for (int i = 0; i < 10; i++) {
        group.voltage.setRawValue(11.0 + i);
        group.current.setRawValue(1.0 + i);
        clock->tick();
    }
    QCOMPARE(currentSpy.count(), 10);
    QCOMPARE(voltageSpy.count(), 5);
    QCOMPARE(group.voltage.rawValue(), QVariant(20.0));

    // A change just after an odd tick goes out on the next even one, not lost.
    if (clock->tickNumber() % 2 == 0) {
        clock->tick();
    }
    group.voltage.setRawValue(30.0);
    clock->tick();
    QCOMPARE(voltageSpy.count(), 6);
    QCOMPARE(voltageSpy.last().at(0), QVariant(30.0));
    clock->setManual(false);

    group.setLiveUpdates(true);
    group.voltage.setRawValue(12.0);
    QCOMPARE(voltageSpy.count(), 7);
}

// A group that makes values itself (the station's time) runs every period
// without a change, until that ends.
void FactGroupTest::periodicGroupRunsUnchanged()
{
    FactGroupClock* clock = FactGroupClock::instance();
    clock->setManual(true);
    CountingGroup group(2 * FactGroupClock::tickMsecs);
    clock->setPeriodic(&group, 2 * FactGroupClock::tickMsecs, true);
    for (int i = 0; i < 8; i++) {
        clock->tick();
    }
    QCOMPARE(group.runs, 4);
    clock->setPeriodic(&group, 0, false);
    for (int i = 0; i < 4; i++) {
        clock->tick();
    }
    QCOMPARE(group.runs, 4);
    clock->setManual(false);
}

QTEST_GUILESS_MAIN(FactGroupTest)
#include "FactGroupTest.moc"
