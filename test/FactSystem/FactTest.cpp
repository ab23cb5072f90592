/*
 * Exercises a Fact together with its FactMetaData: conversion and storage of raw values,
 * translation to cooked units, text formatting, enumerations, defaults, validation, and the
 * signals that a write sends. The tests build their own facts, shape them through the metadata and
 * then read the results back, partly through the QML property names. Signal spies are mostly
 * attached after the setup writes, so that their counts cover just the step under test. Two static
 * hooks are shared by all facts in the process, the settings metadata hook and the units settings
 * reader, and both have to be reset so that one test does not influence the next.
 */
#include "Fact.h"
#include "FactMetaData.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>

// QTest::addColumn and QFETCH carry their values as meta types, so the enum must be declared as
// one, at global scope, before the data tables use it.
Q_DECLARE_METATYPE(FactMetaData::ValueType_t)

namespace {

// Stands for "no value" in the data tables: a reading that is not available, or an increment that
// is not set. NaN is unequal even to itself, so the tests compare the resulting text or number of
// places, not the value.
const double notANumber = std::numeric_limits<double>::quiet_NaN();

// A fact whose enum values x, y, z (1, 2, 3) carry the groups A, A, B.
void addGroupedEnum(Fact& fact)
{
    // Entries keep the order in which they are added, so x, y and z have the indexes 0, 1 and 2
    // that the enum tests count on.
    fact.metaData()->addGroupedEnumInfo(QStringLiteral("A"), QStringLiteral("x"), 1u);
    fact.metaData()->addGroupedEnumInfo(QStringLiteral("A"), QStringLiteral("y"), 2u);
    fact.metaData()->addGroupedEnumInfo(QStringLiteral("B"), QStringLiteral("z"), 3u);
}

} // namespace

class FactTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row, also after a failed one. An
    // empty hook has to be put back because settingsConstructorHook installs a lambda that refers
    // to one of its local variables, which is gone once that test returns.
    void cleanup() { Fact::setSettingsMetaDataHook(Fact::SettingsMetaDataHook()); }

    void constructors();
    void settingsConstructorHook();
    void valueStrings_data();
    void valueStrings();
    void setRawValueSignals();
    void forceAndContainerValues();
    void batchedSignals();
    void cookedRawRoundTrip_data();
    void cookedRawRoundTrip();
    void enumIndexMatching();
    void unknownEnumValue();
    void namedValuesInARange_data();
    void namedValuesInARange();
    void setEnumIndexOutOfRange_data();
    void setEnumIndexOutOfRange();
    void enumStringValue();
    void enumGroups();
    void decimalPlaces_data();
    void decimalPlaces();
    void defaultsAndFlags();
    void validateAndClamp();
    void missingMetaData();
};

void FactTest::constructors()
{
    Fact qmlFact;
    QCOMPARE(qmlFact.componentId(), -1);
    QVERIFY(qmlFact.name().isEmpty());
    QCOMPARE(qmlFact.type(), FactMetaData::valueTypeInt32);
    QCOMPARE(qmlFact.metaData()->type(), FactMetaData::valueTypeInt32);
    // The metadata that a fact creates for itself is its QObject child and is therefore deleted
    // with it.
    QCOMPARE(qmlFact.metaData()->parent(), &qmlFact);
    QCOMPARE(qmlFact.rawValue(), QVariant(0));
    // With C++ ownership the QML engine does not garbage-collect a fact handed to a script. Here
    // that would mean deleting an object on the stack.
    QCOMPARE(QQmlEngine::objectOwnership(&qmlFact), QQmlEngine::CppOwnership);

    Fact parameter(1, QStringLiteral("RATE"), FactMetaData::valueTypeFloat);
    QCOMPARE(parameter.componentId(), 1);
    QCOMPARE(parameter.name(), QStringLiteral("RATE"));
    QCOMPARE(parameter.metaData()->type(), FactMetaData::valueTypeFloat);
    QVERIFY(parameter.typeIsString() == false);
    QCOMPARE(parameter.property("componentId").toInt(), 1);
}

void FactTest::settingsConstructorHook()
{
    // Declared before the fact because the fact keeps this very object, as the pointer comparison
    // below shows. Reverse destruction order then lets the metadata outlive the fact.
    FactMetaData metaData(FactMetaData::valueTypeUint32, QStringLiteral("usePairing"));
    metaData.setRawDefaultValue(5u);

    QString seenGroup;
    // The constructor calls the hook before it takes the default as the fact's value. The hook
    // changes the default from 5 to 9, so the fact starts at 9 and still counts as equal to its
    // default. Returning false does not keep the fact from taking that value.
    Fact::setSettingsMetaDataHook([&seenGroup](const QString& settingsGroup, FactMetaData& md) {
        seenGroup = settingsGroup;
        md.setRawDefaultValue(9u);
        return false;
    });

    Fact fact(QStringLiteral("Video"), &metaData);
    QCOMPARE(seenGroup, QStringLiteral("Video"));
    QCOMPARE(fact.name(), QStringLiteral("usePairing"));
    QCOMPARE(fact.componentId(), 0);
    QCOMPARE(fact.type(), FactMetaData::valueTypeUint32);
    QCOMPARE(fact.metaData(), &metaData);
    QCOMPARE(fact.rawValue(), QVariant(9u));  // the adjusted default
    QVERIFY(fact.valueEqualsDefault());
    QVERIFY(!fact.parent());
}

void FactTest::valueStrings_data()
{
    QTest::addColumn<FactMetaData::ValueType_t>("type");
    QTest::addColumn<int>("metaDecimalPlaces");
    QTest::addColumn<QVariant>("raw");
    QTest::addColumn<QString>("text");

    QTest::newRow("float nan")       << FactMetaData::valueTypeFloat << -1 << QVariant(notANumber) << "--.--";
    QTest::newRow("double nan")      << FactMetaData::valueTypeDouble << -1 << QVariant(notANumber) << "--.--";
    // With -1 the metadata names no number of places and the fact falls back to three, so 1.5
    // becomes "1.500".
    QTest::newRow("float default 3") << FactMetaData::valueTypeFloat << -1 << QVariant(1.5) << "1.500";
    QTest::newRow("double 2 places") << FactMetaData::valueTypeDouble << 2 << QVariant(1.23456) << "1.23";
    // The text is rounded, not cut off: -2.6 with no decimals gives -3.
    QTest::newRow("double 0 places") << FactMetaData::valueTypeDouble << 0 << QVariant(-2.6) << "-3";
    QTest::newRow("elapsed nan")     << FactMetaData::valueTypeElapsedSeconds << -1 << QVariant(notANumber) << "--:--:--";
    // The fraction of a second is dropped, and 3725 is 1 * 3600 + 2 * 60 + 5.
    QTest::newRow("elapsed 3725")    << FactMetaData::valueTypeElapsedSeconds << -1 << QVariant(3725.9) << "01:02:05";
    // Only the time within a day is shown: 86461 seconds less one day of 86400 leaves 61, one
    // minute and one second.
    QTest::newRow("elapsed wraps")   << FactMetaData::valueTypeElapsedSeconds << -1 << QVariant(86400 + 61) << "00:01:01";
    // Rounding up here would reach 86400 and wrap to 00:00:00, so the fraction has to be cut off.
    QTest::newRow("elapsed max")     << FactMetaData::valueTypeElapsedSeconds << -1 << QVariant(86399.99) << "23:59:59";
    QTest::newRow("elapsed zero")    << FactMetaData::valueTypeElapsedSeconds << -1 << QVariant(0) << "00:00:00";
    QTest::newRow("elapsed +inf")    << FactMetaData::valueTypeElapsedSeconds << -1 << QVariant(std::numeric_limits<double>::infinity()) << "--:--:--";
    QTest::newRow("elapsed -inf")    << FactMetaData::valueTypeElapsedSeconds << -1 << QVariant(-std::numeric_limits<double>::infinity()) << "--:--:--";
    // Negative times wrap backwards from the end of the day: 86400 - 5 = 86395 seconds, which is
    // 23:59:55.
    QTest::newRow("elapsed negative") << FactMetaData::valueTypeElapsedSeconds << -1 << QVariant(-5) << "23:59:55";
    QTest::newRow("bool true")       << FactMetaData::valueTypeBool << -1 << QVariant(true) << "true";
    QTest::newRow("bool false")      << FactMetaData::valueTypeBool << -1 << QVariant(0) << "false";
    // Decimal places have no effect on integer types, even when the metadata sets them.
    QTest::newRow("uint32")          << FactMetaData::valueTypeUint32 << 2 << QVariant(42) << "42";
    // The value lies outside the 32-bit range, so a conversion through int on the way to the text
    // would show up here.
    QTest::newRow("int64")           << FactMetaData::valueTypeInt64 << -1 << QVariant(-9000000000LL) << "-9000000000";
    QTest::newRow("string")          << FactMetaData::valueTypeString << -1 << QVariant("hello") << "hello";
}

void FactTest::valueStrings()
{
    QFETCH(FactMetaData::ValueType_t, type);
    QFETCH(int, metaDecimalPlaces);
    QFETCH(QVariant, raw);
    QFETCH(QString, text);

    Fact fact(1, QStringLiteral("f"), type);
    fact.metaData()->setDecimalPlaces(metaDecimalPlaces);
    fact.setRawValue(raw);
    QCOMPARE(fact.cookedValueString(), text);
    QCOMPARE(fact.property("valueString").toString(), text);
    QCOMPARE(fact.rawValueString(), text);  // identity translators
    QCOMPARE(fact.enumOrValueString(), text);
}

void FactTest::setRawValueSignals()
{
    Fact fact(1, QStringLiteral("f"), FactMetaData::valueTypeUint32);
    QSignalSpy valueSpy(&fact, &Fact::valueChanged);
    QSignalSpy rawSpy(&fact, &Fact::rawValueChanged);
    QSignalSpy containerSpy(&fact, &Fact::_containerRawValueChanged);

    // The fact starts at 0, so just the first of these three writes is a change. The comparison is
    // made after conversion to the fact's type, which is why the text "7" counts as equal too.
    fact.setRawValue(7);
    fact.setRawValue(7);
    fact.setRawValue(QStringLiteral("7"));  // converts to the same value
    QCOMPARE(valueSpy.count(), 1);
    QCOMPARE(rawSpy.count(), 1);
    QCOMPARE(containerSpy.count(), 1);
    QCOMPARE(fact.rawValue(), QVariant(7u));
    QCOMPARE(fact.rawValue().userType(), int(QMetaType::UInt));  // stored in the type's kind

    // A value that does not convert is dropped silently.
    fact.setRawValue(QStringLiteral("seven"));
    QCOMPARE(fact.rawValue(), QVariant(7u));
    QCOMPARE(rawSpy.count(), 1);

    // Writing through the QML property lands in the same place.
    QVERIFY(fact.setProperty("rawValue", 8));
    QCOMPARE(rawSpy.count(), 2);
    QCOMPARE(rawSpy.last().at(0), QVariant(8u));
}

// Covers the two directions of a write. _containerRawValueChanged carries a local change out to
// the container, while _containerSetRawValue brings a value in from it and must not emit that
// signal, or the value would be echoed back.
void FactTest::forceAndContainerValues()
{
    Fact fact(1, QStringLiteral("f"), FactMetaData::valueTypeInt32);
    fact.setRawValue(3);

    QSignalSpy valueSpy(&fact, &Fact::valueChanged);
    QSignalSpy rawSpy(&fact, &Fact::rawValueChanged);
    QSignalSpy containerSpy(&fact, &Fact::_containerRawValueChanged);
    QSignalSpy vehicleSpy(&fact, &Fact::vehicleUpdated);

    // A forced write emits all three signals although the value is still 3, where setRawValue
    // would stay silent.
    fact.forceSetRawValue(3);
    QCOMPARE(containerSpy.count(), 1);
    QCOMPARE(rawSpy.count(), 1);
    QCOMPARE(valueSpy.count(), 1);

    // From the container: equal value only reports the update.
    fact._containerSetRawValue(3);
    QCOMPARE(vehicleSpy.count(), 1);
    QCOMPARE(rawSpy.count(), 1);
    QCOMPARE(valueSpy.count(), 1);

    // A new value from the container is never written back to it.
    fact._containerSetRawValue(4);
    QCOMPARE(vehicleSpy.count(), 2);
    QCOMPARE(rawSpy.count(), 2);
    QCOMPARE(valueSpy.count(), 2);
    QCOMPARE(containerSpy.count(), 1);
    QCOMPARE(fact.rawValue(), QVariant(4));
}

void FactTest::batchedSignals()
{
    Fact fact(1, QStringLiteral("f"), FactMetaData::valueTypeDouble);
    QSignalSpy sendSpy(&fact, &Fact::sendValueChangedSignalsChanged);
    QSignalSpy valueSpy(&fact, &Fact::valueChanged);
    QSignalSpy rawSpy(&fact, &Fact::rawValueChanged);
    QSignalSpy containerSpy(&fact, &Fact::_containerRawValueChanged);

    fact.setSendValueChangedSignals(false);
    fact.setSendValueChangedSignals(false);
    // The second call repeats the current setting and emits nothing.
    QCOMPARE(sendSpy.count(), 1);

    QVERIFY(!fact.deferredValueChangeSignal());
    fact.setRawValue(1.5);
    // Batching holds back valueChanged alone. The raw and container signals still go out at once,
    // and the deferred flag records that a notification is owed.
    QCOMPARE(valueSpy.count(), 0);
    QCOMPARE(rawSpy.count(), 1);
    QCOMPARE(containerSpy.count(), 1);
    QVERIFY(fact.deferredValueChangeSignal());
    QCOMPARE(fact.cookedValue(), QVariant(1.5));  // reads see the newest value at once

    fact.setSendValueChangedSignals(true);
    fact.setRawValue(2.5);
    // One signal in total for both steps: the held-back change to 1.5 gets none of its own in
    // addition to the one for 2.5, and the flag is cleared.
    QCOMPARE(valueSpy.count(), 1);
    QVERIFY(!fact.deferredValueChangeSignal());
}

void FactTest::cookedRawRoundTrip_data()
{
    QTest::addColumn<FactMetaData::ValueType_t>("type");
    QTest::addColumn<QString>("units");
    QTest::addColumn<uint>("horizontalUnits");
    QTest::addColumn<QVariant>("cooked");
    QTest::addColumn<QVariant>("raw");
    QTest::addColumn<double>("cookedBack");
    QTest::addColumn<QString>("cookedUnits");

    // 45.004 degrees are 4500.4 centi-degrees, which an int16 stores as 4500, so reading back
    // gives 45.0 and not the value that was written.
    QTest::newRow("centi-degrees")  << FactMetaData::valueTypeInt16 << "centi-degrees" << 1u << QVariant(45.004) << QVariant(4500) << 45.0 << "deg";
    QTest::newRow("centi-deg text") << FactMetaData::valueTypeInt16 << "centi-degrees" << 1u << QVariant("-12.5") << QVariant(-1250) << -12.5 << "deg";
    // Horizontal unit setting 0 selects feet in this table and 1 selects meters: 10 ft * 0.3048 =
    // 3.048 m.
    QTest::newRow("feet")           << FactMetaData::valueTypeDouble << "m" << 0u << QVariant(10.0) << QVariant(3.048) << 10.0 << "ft";
    QTest::newRow("meters")         << FactMetaData::valueTypeDouble << "m" << 1u << QVariant(10.0) << QVariant(10.0) << 10.0 << "m";
    // The gimbal translation reverses the sign, both when writing and when reading.
    QTest::newRow("gimbal")         << FactMetaData::valueTypeFloat << "gimbal-degrees" << 1u << QVariant(30.0) << QVariant(-30.0f) << 30.0 << "deg";
}

void FactTest::cookedRawRoundTrip()
{
    QFETCH(FactMetaData::ValueType_t, type);
    QFETCH(QString, units);
    QFETCH(uint, horizontalUnits);
    QFETCH(QVariant, cooked);
    QFETCH(QVariant, raw);
    QFETCH(double, cookedBack);
    QFETCH(QString, cookedUnits);

    // The reader has to be in place before setRawUnits, which is where the unit setting takes
    // effect. It can be removed straight afterwards: the conversions below still use the row's
    // choice. Removing it before the first check also keeps a failing row from leaking its setting
    // into later ones.
    FactMetaData::setUnitsSettingsReader([horizontalUnits](FactMetaData::UnitKind kind) {
        return kind == FactMetaData::UnitKindHorizontalDistance ? horizontalUnits : FactMetaData::defaultUnitsSetting(kind);
    });
    Fact fact(1, QStringLiteral("f"), type);
    fact.metaData()->setRawUnits(units);
    FactMetaData::setUnitsSettingsReader(FactMetaData::UnitsSettingsReader());

    QCOMPARE(fact.cookedUnits(), cookedUnits);
    QVERIFY(fact.setProperty("value", cooked));
    QCOMPARE(fact.rawValue().userType(), raw.userType());
    // qFuzzyCompare works with a relative tolerance and is of no use against zero, so rows added
    // to the table need expected values other than 0.
    QVERIFY(qFuzzyCompare(fact.rawValue().toDouble(), raw.toDouble()));
    QVERIFY(qFuzzyCompare(fact.cookedValue().toDouble(), cookedBack));
}

void FactTest::enumIndexMatching()
{
    Fact fact(1, QStringLiteral("f"), FactMetaData::valueTypeDouble);
    QCOMPARE(fact.enumIndex(), -1);  // no enumeration

    fact.setEnumInfo({ "low", "high" }, { 0.1, 0.2 });
    // Floating point entries match within a tolerance: the value is 1e-10 away from 0.1 and still
    // selects index 0.
    fact.setRawValue(0.1000000001);
    QCOMPARE(fact.enumIndex(), 0);
    fact.setRawValue(0.2);
    QCOMPARE(fact.enumIndex(), 1);
    QCOMPARE(fact.enumStrings().count(), 2);  // nothing was added
}

void FactTest::unknownEnumValue()
{
    Fact fact(1, QStringLiteral("f"), FactMetaData::valueTypeUint32);
    addGroupedEnum(fact);
    QSignalSpy enumsSpy(&fact, &Fact::enumsChanged);

    fact.setRawValue(7);
    // Reading the index can change the enumeration. 7 matches none of 1, 2 and 3, so an entry for
    // it is appended at index 3 and enumsChanged is emitted; the second read finds that entry and
    // adds nothing.
    QCOMPARE(fact.enumIndex(), 3);
    QCOMPARE(fact.enumIndex(), 3);
    QCOMPARE(enumsSpy.count(), 1);  // added once
    QCOMPARE(fact.enumStrings().count(), 4);
    QCOMPARE(fact.enumStrings().last(), QStringLiteral("Unknown: 7"));
    QCOMPARE(fact.enumValues().last(), QVariant(7u));
    // The appended entry gets an empty group, which keeps the group list as long as the entry
    // list. Grouping stops applying once the two differ in length, as enumGroups shows.
    QCOMPARE(fact.metaData()->enumGroupStrings().last(), QString());
    QCOMPARE(fact.enumStringValue(), QStringLiteral("Unknown: 7"));
    QCOMPARE(fact.enumOrValueString(), QStringLiteral("Unknown: 7"));
}

// A range with a few named values inside it (presets, as ArduPilot's
// ACRO_RP_RATE_TC has) against a list of values without a range.
void FactTest::namedValuesInARange_data()
{
    QTest::addColumn<bool>("ranged");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ranged, 0: its number")          << true  << 0.0   << QStringLiteral("0.00");
    QTest::newRow("ranged, 0.35: its number")       << true  << 0.35  << QStringLiteral("0.35");
    QTest::newRow("ranged, 0.5: its name")          << true  << 0.5   << QStringLiteral("Medium");
    // Both bounds belong to the range, so 0 and 1 are shown as plain numbers with the two decimals
    // set in the metadata.
    QTest::newRow("ranged, 1: the upper bound")     << true  << 1.0   << QStringLiteral("1.00");
    QTest::newRow("ranged, 1.5: outside, unknown")  << true  << 1.5   << QStringLiteral("Unknown: 1.5");
    QTest::newRow("list only, 0: unknown")          << false << 0.0   << QStringLiteral("Unknown: 0");
    QTest::newRow("list only, 0.2: its name")       << false << 0.2   << QStringLiteral("Soft");
}

void FactTest::namedValuesInARange()
{
    QFETCH(bool, ranged);
    QFETCH(double, value);
    QFETCH(QString, shown);
    FactMetaData metaData(FactMetaData::valueTypeFloat, QStringLiteral("RATE_TC"));
    if (ranged) {
        // Setting the limits is what turns the names into presets within a range. Without them, a
        // value that has no name is an unknown entry.
        metaData.setRawMin(0.0);
        metaData.setRawMax(1.0);
    }
    metaData.setRawUnits(QStringLiteral("s"));
    metaData.setDecimalPlaces(2);
    metaData.setEnumInfo({ "Soft", "Medium", "Crisp" }, { 0.2, 0.5, 0.7 });
    Fact fact(1, QStringLiteral("RATE_TC"), FactMetaData::valueTypeFloat);
    // The fact refers to the local metadata from here on, which is declared first so that it is
    // destroyed last.
    fact.setMetaData(&metaData);
    fact.setRawValue(value);
    QCOMPARE(fact.enumOrValueString(), shown);
    // Asked again after the list was asked for the value's index.
    fact.enumIndex();
    // enumIndex can append an "Unknown" entry for a value without a name. Such an entry must not
    // change what is displayed: 0.35 stays "0.35" when asked again.
    QCOMPARE(fact.enumOrValueString(), shown);
    QCOMPARE(fact.cookedUnits(), QStringLiteral("s"));
}

void FactTest::setEnumIndexOutOfRange_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("combo without selection") << -1;
    // The three entries have the indexes 0 to 2, so 3 is the first invalid one.
    QTest::newRow("one past the end") << 3;
    QTest::newRow("far past the end") << 100;
}

void FactTest::setEnumIndexOutOfRange()
{
    QFETCH(int, index);

    Fact fact(1, QStringLiteral("mode"), FactMetaData::valueTypeUint32);
    addGroupedEnum(fact);
    fact.setRawValue(2);
    QSignalSpy rawSpy(&fact, &Fact::rawValueChanged);
    QSignalSpy groupSpy(&fact, &Fact::enumGroupChanged);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Enum index out of range, ignored:"));
    // setProperty returns true because the property exists and is writable, even though the setter
    // ignores the index. The proof is in the unchanged value and the two silent spies.
    QVERIFY(fact.setProperty("enumIndex", index));
    QCOMPARE(fact.rawValue(), QVariant(2u));
    QCOMPARE(rawSpy.count(), 0);
    QCOMPARE(groupSpy.count(), 0);

    // A valid index still works after the rejected one: index 2 selects z, which sets the raw
    // value 3 and moves the group to B.
    fact.setEnumIndex(2);
    QCOMPARE(fact.rawValue(), QVariant(3u));
    QCOMPARE(fact.enumIndex(), 2);
    QCOMPARE(fact.enumGroupString(), QStringLiteral("B"));
}

void FactTest::enumStringValue()
{
    Fact fact(1, QStringLiteral("f"), FactMetaData::valueTypeUint32);
    addGroupedEnum(fact);
    fact.setRawValue(1);
    QCOMPARE(fact.enumStringValue(), QStringLiteral("x"));

    QVERIFY(fact.setProperty("enumStringValue", QStringLiteral("z")));
    QCOMPARE(fact.rawValue(), QVariant(3u));
    QCOMPARE(fact.enumGroupString(), QStringLiteral("B"));

    // A text that no entry has is ignored, so the value stays at the 3 set through "z".
    fact.setEnumStringValue(QStringLiteral("nothing"));
    QCOMPARE(fact.rawValue(), QVariant(3u));
}

void FactTest::enumGroups()
{
    Fact fact(1, QStringLiteral("f"), FactMetaData::valueTypeUint32);
    addGroupedEnum(fact);
    QSignalSpy groupSpy(&fact, &Fact::enumGroupChanged);

    QCOMPARE(fact.enumGroupStrings(), QStringList({ "A", "B" }));
    QCOMPARE(fact.groupEnumStrings(), QStringList({ "x", "y", "z" }));  // empty group: all

    // Choosing a group narrows the offered entries to that group without needing a change of
    // value.
    fact.setEnumGroupString(QStringLiteral("B"));
    QCOMPARE(groupSpy.count(), 1);
    QCOMPARE(fact.property("GroupEnumStrings").toStringList(), QStringList({ "z" }));

    fact.setRawValue(2);
    // The group follows the value: 2 belongs to y in group A, so the selection leaves B and the
    // signal is emitted a second time.
    QCOMPARE(groupSpy.count(), 2);
    QCOMPARE(fact.enumGroupString(), QStringLiteral("A"));
    QCOMPARE(fact.groupEnumStrings(), QStringList({ "x", "y" }));
    QCOMPARE(fact.enumGroupStringFromRawValue(), QStringLiteral("A"));

    // A value no entry holds leaves the group as it is.
    fact.setRawValue(9);
    QCOMPARE(groupSpy.count(), 2);
    QCOMPARE(fact.enumGroupStringFromRawValue(), QString());

    // Groups out of step with the entries do not apply.
    fact.metaData()->addEnumInfo(QStringLiteral("w"), 4u);
    fact.setRawValue(1);
    QCOMPARE(groupSpy.count(), 2);
    // There are now four entries but three groups, so no filter applies and the whole list is
    // offered. The earlier value 9 left no "Unknown" entry because enumIndex was not called while
    // it was set.
    QCOMPARE(fact.groupEnumStrings(), QStringList({ "x", "y", "z", "w" }));
}

void FactTest::decimalPlaces_data()
{
    QTest::addColumn<int>("metaDecimalPlaces");
    QTest::addColumn<double>("increment");
    QTest::addColumn<QString>("units");
    QTest::addColumn<int>("places");

    // The expected places equal -log10 of the increment cut to a whole number and never below 0.
    // For 0.05 that is 1.3, giving 1; for 0.25 it is 0.6, giving 0; for 2 it is negative, giving
    // 0.
    QTest::newRow("increment 0.1")   << -1 << 0.1 << QString() << 1;
    QTest::newRow("increment 0.05")  << -1 << 0.05 << QString() << 1;
    QTest::newRow("increment 0.01")  << -1 << 0.01 << QString() << 2;
    QTest::newRow("increment 0.005") << -1 << 0.005 << QString() << 2;
    QTest::newRow("increment 0.5")   << -1 << 0.5 << QString() << 0;
    QTest::newRow("increment 0.25")  << -1 << 0.25 << QString() << 0;
    QTest::newRow("increment 2")     << -1 << 2.0 << QString() << 0;
    QTest::newRow("no increment")    << -1 << notANumber << QString() << 3;
    // A number of places set in the metadata takes precedence over the one derived from the
    // increment, which would be 1 here.
    QTest::newRow("metadata wins")   << 4 << 0.1 << QString() << 4;
    QTest::newRow("cooked increment") << -1 << 1.0 << "norm" << 0;   // 1 -> 100 %
    QTest::newRow("cooked fraction") << -1 << 1.0 << "centi-degrees" << 2;  // 1 -> 0.01 deg
}

void FactTest::decimalPlaces()
{
    QFETCH(int, metaDecimalPlaces);
    QFETCH(double, increment);
    QFETCH(QString, units);
    QFETCH(int, places);

    Fact fact(1, QStringLiteral("f"), FactMetaData::valueTypeDouble);
    fact.metaData()->setDecimalPlaces(metaDecimalPlaces);
    fact.metaData()->setRawIncrement(increment);
    fact.metaData()->setRawUnits(units);
    QCOMPARE(fact.decimalPlaces(), places);
}

void FactTest::defaultsAndFlags()
{
    Fact fact(1, QStringLiteral("f"), FactMetaData::valueTypeDouble);
    QVERIFY(!fact.defaultValueAvailable());
    QVERIFY(!fact.valueEqualsDefault());  // raw 0 equals the fallback, but there is no default
    QTest::ignoreMessage(QtWarningMsg, "Attempt to access unavailable default value");
    // Asking for a default that does not exist logs the warning and yields 0, so callers have to
    // check defaultValueAvailable first to tell it from a real default of 0.
    QCOMPARE(fact.rawDefaultValue(), QVariant(0));

    // Parented to the fact, which therefore deletes it.
    FactMetaData* metaData = new FactMetaData(FactMetaData::valueTypeDouble, &fact);
    metaData->setRawDefaultValue(300.0);
    metaData->setRawUnits(QStringLiteral("centi-degrees"));
    metaData->setVntRebootRequired(true);
    QSignalSpy valueSpy(&fact, &Fact::valueChanged);
    fact.setSendValueChangedSignals(false);
    // Passing true makes the fact take over the metadata's default as its value, here raw 300.
    // With centi-degrees as the raw unit that reads as 3 degrees in cooked form.
    fact.setMetaData(metaData, true);
    QCOMPARE(valueSpy.count(), 1);  // always signalled, even while batching
    QCOMPARE(fact.rawValue(), QVariant(300.0));
    QVERIFY(fact.valueEqualsDefault());
    QCOMPARE(fact.cookedDefaultValue(), QVariant(3.0));
    QCOMPARE(fact.defaultValueString(), QStringLiteral("3.000"));

    QVERIFY(fact.vntRebootRequired());
    // The flag on the fact masks the requirement, while the metadata still has it set.
    fact._setIgnoreVntRebootRequired(true);
    QVERIFY(!fact.vntRebootRequired());
    QVERIFY(!fact.property("vntRebootRequired").toBool());
}

void FactTest::validateAndClamp()
{
    Fact fact(1, QStringLiteral("f"), FactMetaData::valueTypeUint8);
    fact.metaData()->setRawMax(200);
    fact.setRawValue(17);

    QCOMPARE(fact.validate(QStringLiteral("150"), false), QString());
    // The lower limit 0 was not set by the test: it comes from the uint8 type, while 200 replaces
    // the type's own maximum.
    QCOMPARE(fact.validate(QStringLiteral("250"), false), QStringLiteral("Value must be within 0 and 200"));
    // With true as second argument only the conversion is checked. 250 passes despite the limit of
    // 200, whereas "abc" still fails because it is not a number.
    QCOMPARE(fact.validate(QStringLiteral("250"), true), QString());
    QCOMPARE(fact.validate(QStringLiteral("abc"), true), QStringLiteral("Invalid number"));

    QCOMPARE(fact.clamp(QStringLiteral("250")).toDouble(), 200.0);
    QCOMPARE(fact.clamp(QStringLiteral("abc")), QVariant(17u));  // the current raw value
    QCOMPARE(fact.cookedMinString(), QStringLiteral("0"));
    QCOMPARE(fact.cookedMaxString(), QStringLiteral("200"));

    // 64-bit limits reach the limits of the type exactly.
    Fact int64Fact(1, QStringLiteral("i64"), FactMetaData::valueTypeInt64);
    QCOMPARE(int64Fact.validate(QStringLiteral("5"), false), QString());
    QCOMPARE(int64Fact.clamp(QStringLiteral("5")), QVariant(qlonglong(5)));
    Fact uint64Fact(1, QStringLiteral("u64"), FactMetaData::valueTypeUint64);
    // This is 2^64 - 1, the largest value of the type, and it must be accepted.
    QCOMPARE(uint64Fact.validate(QStringLiteral("18446744073709551615"), false), QString());
    // 2^63 + 1 cannot be represented exactly as a double, so a detour through floating point would
    // return a neighbouring value instead of this one.
    QCOMPARE(uint64Fact.clamp(QStringLiteral("9223372036854775809")), QVariant(qulonglong(9223372036854775809ULL)));
}

// A fact without metadata has to stay usable: each of the following calls logs a warning and
// returns a fallback instead of dereferencing the null pointer. One ignoreMessage covers one
// message, so it is repeated before each call, and a warning that does not come fails the test.
void FactTest::missingMetaData()
{
    Fact fact(1, QStringLiteral("orphan"), FactMetaData::valueTypeInt32);
    QTest::ignoreMessage(QtWarningMsg, "Meta data pointer missing \"orphan\"");
    fact.setMetaData(nullptr);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Meta data pointer missing"));
    QCOMPARE(fact.validate(QStringLiteral("1"), false), QStringLiteral("Internal error: Meta data pointer missing"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Meta data pointer missing"));
    QCOMPARE(fact.enumIndex(), -1);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Meta data pointer missing"));
    QCOMPARE(fact.decimalPlaces(), 3);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Meta data pointer missing"));
    fact.setRawValue(5);
    // The write of 5 was dropped, because without metadata there is nothing to convert it with,
    // and the initial 0 remains.
    QCOMPARE(fact.rawValue(), QVariant(0));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Meta data pointer missing"));
    QCOMPARE(fact.cookedValue(), QVariant(0));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Meta data pointer missing"));
    // Here the fallback is an invalid QVariant, so callers can tell it from a clamped number.
    QVERIFY(!fact.clamp(QStringLiteral("1")).isValid());
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(FactTest)
#include "FactTest.moc"
