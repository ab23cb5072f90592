#include "Fact.h"
#include "FactGroup.h"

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

// Counts the timer's runs of the batching slot.
class CountingGroup : public FactGroup
{
public:
    CountingGroup() : FactGroup(10, QString()) {}
    int runs = 0;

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

    QTRY_COMPARE_WITH_TIMEOUT(voltageSpy.count(), 1, 2000);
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

void FactGroupTest::timerRunsOverride()
{
    CountingGroup group;
    QTRY_VERIFY_WITH_TIMEOUT(group.runs >= 2, 2000);
}

QTEST_GUILESS_MAIN(FactGroupTest)
#include "FactGroupTest.moc"
