/*
 * Exercises FactMetaData through Qt Test: type names and limits, validation, clamping, defaults,
 * enum and bitmask entries, copying, and translation between raw values and the cooked values
 * shown in a chosen unit. Most tests are table driven: a slot ending in _data fills rows, and the
 * slot of the same name then runs once per row and fetches the columns by name. The tests build
 * their own FactMetaData objects, so what can leak between them is the units settings reader,
 * which is static and decides the app-settings conversions. A test that replaces that reader has
 * to put the empty one back. Warnings that a call is expected to print are registered just before
 * the call, because Qt Test matches them as they arrive.
 */
#include "FactMetaData.h"
#include "QmlUnitsConversion.h"

#include <QRegularExpression>
#include <QtTest>

#include <cmath>
#include <limits>

// Registers the enumeration with QVariant, which Qt Test needs to carry it through addColumn and
// QFETCH.
Q_DECLARE_METATYPE(FactMetaData::ValueType_t)
Q_DECLARE_METATYPE(FactMetaData::UnitKind)

namespace {

// Answers one unit kind with a chosen option and the defaults for the others,
// for the lifetime of the object.
class UnitsOverride
{
public:
    // Installs the reader for the whole process, since it is static on FactMetaData. Overrides do
    // not nest: the destructor installs an empty reader, not the one that was there before.
    UnitsOverride(FactMetaData::UnitKind kind, uint option)
    {
        // Captures by value because the lambda outlives this constructor and its parameters.
        // Without the fallback to defaultUnitsSetting, the chosen option would apply to unrelated
        // kinds too.
        FactMetaData::setUnitsSettingsReader([kind, option](FactMetaData::UnitKind asked) {
            return asked == kind ? option : FactMetaData::defaultUnitsSetting(asked);
        });
    }
    // Being a destructor, this also runs when a failed QCOMPARE returns early from the test, so
    // later tests see the defaults again.
    ~UnitsOverride() { FactMetaData::setUnitsSettingsReader(FactMetaData::UnitsSettingsReader()); }
};

// Builds a pattern that finds the text literally, anywhere in a message. The QString overload of
// ignoreMessage wants the whole message, while a pattern allows more text around it.
QRegularExpression contains(const QString& text)
{
    // Escaping matters for text such as "-1e+39": unescaped, the plus would mean "one or more e"
    // and the literal plus sign would not match.
    return QRegularExpression(QRegularExpression::escape(text));
}

} // namespace

// Qt Test finds the tests through the private slots, so a new test has to be declared there to
// run. A _data slot must keep the exact name of its test plus the suffix, or the test runs without
// its rows. The class has no fields, so nothing is handed from one test to the next through the
// object.
class FactMetaDataTest : public QObject
{
    Q_OBJECT

private slots:
    void stringToType_data();
    void stringToType();
    void typeLimitsAndSizes_data();
    void typeLimitsAndSizes();
    void convertAndValidateRaw_data();
    void convertAndValidateRaw();
    void convertAndValidateCooked();
    void cookedLimits64Bit_data();
    void cookedLimits64Bit();
    void clampValue_data();
    void clampValue();
    void defaults();
    void rawMinMax();
    void enumAndBitmaskInfo();
    void copy();

    void builtInTranslators_data();
    void builtInTranslators();
    void centiDegreesCookedToRaw_data();
    void centiDegreesCookedToRaw();
    void appSettingsTranslators_data();
    void appSettingsTranslators();
    void entriesForceIdentity();
    void staticConversions_data();
    void staticConversions();
    void unlistedUnitsSetting();
    void qmlUnitsConversion();
};

// The rows show that case is ignored in type names, and that a name which is not recognised falls
// back to double with the unknown flag raised.
void FactMetaDataTest::stringToType_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<FactMetaData::ValueType_t>("type");
    QTest::addColumn<bool>("unknown");

    QTest::newRow("uint32")         << "uint32" << FactMetaData::valueTypeUint32 << false;
    QTest::newRow("UINT32")         << "UINT32" << FactMetaData::valueTypeUint32 << false;
    QTest::newRow("Uint32")         << "Uint32" << FactMetaData::valueTypeUint32 << false;
    QTest::newRow("int8")           << "int8" << FactMetaData::valueTypeInt8 << false;
    QTest::newRow("Int64")          << "Int64" << FactMetaData::valueTypeInt64 << false;
    QTest::newRow("float")          << "float" << FactMetaData::valueTypeFloat << false;
    QTest::newRow("bool")           << "bool" << FactMetaData::valueTypeBool << false;
    QTest::newRow("string")         << "string" << FactMetaData::valueTypeString << false;
    QTest::newRow("elapsedseconds") << "elapsedseconds" << FactMetaData::valueTypeElapsedSeconds << false;
    QTest::newRow("Custom")         << "Custom" << FactMetaData::valueTypeCustom << false;
    // "int" without a width is not a type name, so it takes the same fallback as the empty string
    // in the next row.
    QTest::newRow("int")            << "int" << FactMetaData::valueTypeDouble << true;
    QTest::newRow("empty")          << "" << FactMetaData::valueTypeDouble << true;
}

void FactMetaDataTest::stringToType()
{
    QFETCH(QString, name);
    QFETCH(FactMetaData::ValueType_t, type);
    QFETCH(bool, unknown);

    // Starts the flag at the opposite of the expected result. A stringToType that left the flag
    // untouched would then fail for known and unknown names alike.
    bool unknownType = !unknown;
    QCOMPARE(FactMetaData::stringToType(name, unknownType), type);
    QCOMPARE(unknownType, unknown);
}

// Invalid variants as min and max mean that the type has no limits, as for strings and custom
// data. A size of 0 marks a type for which typeToSize is expected to warn.
void FactMetaDataTest::typeLimitsAndSizes_data()
{
    QTest::addColumn<FactMetaData::ValueType_t>("type");
    QTest::addColumn<QVariant>("min");
    QTest::addColumn<QVariant>("max");
    QTest::addColumn<int>("size");

    // The largest float converts to double without rounding, so the expected limit is exact. The
    // lower limit is its negative, not numeric_limits::min(), which for floating point is the
    // smallest positive normal value.
    const double fMax = static_cast<double>(std::numeric_limits<float>::max());
    const double dMax = std::numeric_limits<double>::max();

    QTest::newRow("Uint8")   << FactMetaData::valueTypeUint8 << QVariant(0) << QVariant(255) << 1;
    QTest::newRow("Int8")    << FactMetaData::valueTypeInt8 << QVariant(-128) << QVariant(127) << 1;
    QTest::newRow("Uint16")  << FactMetaData::valueTypeUint16 << QVariant(0) << QVariant(65535) << 2;
    QTest::newRow("Int16")   << FactMetaData::valueTypeInt16 << QVariant(-32768) << QVariant(32767) << 2;
    QTest::newRow("Uint32")  << FactMetaData::valueTypeUint32 << QVariant(0u) << QVariant(4294967295u) << 4;
    // The literal -2147483648 is a minus applied to 2147483648, which does not fit in an int, so
    // it would not have type int. Taking the value from numeric_limits avoids that.
    QTest::newRow("Int32")   << FactMetaData::valueTypeInt32 << QVariant(std::numeric_limits<int>::min()) << QVariant(2147483647) << 4;
    QTest::newRow("Uint64")  << FactMetaData::valueTypeUint64 << QVariant(Q_UINT64_C(0)) << QVariant(std::numeric_limits<qulonglong>::max()) << 8;
    QTest::newRow("Int64")   << FactMetaData::valueTypeInt64 << QVariant(std::numeric_limits<qlonglong>::min()) << QVariant(std::numeric_limits<qlonglong>::max()) << 8;
    QTest::newRow("Float")   << FactMetaData::valueTypeFloat << QVariant(-fMax) << QVariant(fMax) << 4;
    QTest::newRow("Double")  << FactMetaData::valueTypeDouble << QVariant(-dMax) << QVariant(dMax) << 8;
    QTest::newRow("String")  << FactMetaData::valueTypeString << QVariant() << QVariant() << 0;
    QTest::newRow("Bool")    << FactMetaData::valueTypeBool << QVariant(0) << QVariant(1) << 0;
    QTest::newRow("Elapsed") << FactMetaData::valueTypeElapsedSeconds << QVariant(0.0) << QVariant(dMax) << 0;
    QTest::newRow("Custom")  << FactMetaData::valueTypeCustom << QVariant() << QVariant() << 128;
}

void FactMetaDataTest::typeLimitsAndSizes()
{
    QFETCH(FactMetaData::ValueType_t, type);
    QFETCH(QVariant, min);
    QFETCH(QVariant, max);
    QFETCH(int, size);

    FactMetaData metaData(type);
    QCOMPARE(metaData.rawMin(), min);
    QCOMPARE(metaData.rawMax(), max);
    // A new object reports both limits as the type's own; rawMinMax shows the flags dropping once
    // narrower limits are set.
    QVERIFY(metaData.minIsDefaultForType());
    QVERIFY(metaData.maxIsDefaultForType());

    // The expectation has to stand before the typeToSize call. Qt Test also fails the row if the
    // warning never comes, so this checks the warning as well as hiding it.
    if (size == 0) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Unsupported fact value type"));
    }
    // The cast gives both sides of QCOMPARE the same type, which its template requires.
    QCOMPARE(static_cast<int>(FactMetaData::typeToSize(type)), size);
}

// Each row gives one input and the full outcome: return value, typed result and message. The typed
// column is compared on failing rows too, so the output after a refusal is part of what is tested.
void FactMetaDataTest::convertAndValidateRaw_data()
{
    QTest::addColumn<FactMetaData::ValueType_t>("type");
    QTest::addColumn<QVariant>("rawMin");   // invalid: the type's own
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("convertOnly");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QVariant>("typed");
    QTest::addColumn<QString>("error");

    const QString noError;
    const QString invalid = QStringLiteral("Invalid number");
    const double  nan     = std::numeric_limits<double>::quiet_NaN();

    // The expected value is 200u, not a quint8: a Uint8 result is carried as an unsigned int, and
    // the test compares the stored type.
    QTest::newRow("uint8 in range")      << FactMetaData::valueTypeUint8 << QVariant() << QVariant(200) << false << true << QVariant(200u) << noError;
    // The refused value comes back as 300, not wrapped to 44, so the range check has to see the
    // value before any narrowing to 8 bits.
    QTest::newRow("uint8 300")           << FactMetaData::valueTypeUint8 << QVariant() << QVariant(300) << false << false << QVariant(300u) << "Value must be within 0 and 255";
    // With convertOnly the range check is skipped: the same 300 is now accepted and the message is
    // empty.
    QTest::newRow("uint8 300 conv only") << FactMetaData::valueTypeUint8 << QVariant() << QVariant(300) << true << true << QVariant(300u) << noError;
    QTest::newRow("int8 -129")           << FactMetaData::valueTypeInt8 << QVariant() << QVariant(-129) << false << false << QVariant(-129) << "Value must be within -128 and 127";
    QTest::newRow("int16 text")          << FactMetaData::valueTypeInt16 << QVariant() << QVariant("-7") << false << true << QVariant(-7) << noError;
    QTest::newRow("int32 not a number")  << FactMetaData::valueTypeInt32 << QVariant() << QVariant("abc") << false << false << QVariant(0) << invalid;
    // convertOnly does not excuse text that cannot be parsed. "abc" still fails and leaves an int
    // 0 as the typed value.
    QTest::newRow("int32 nan conv only") << FactMetaData::valueTypeInt32 << QVariant() << QVariant("abc") << true << false << QVariant(0) << invalid;
    // The message prints the limits in force, here the minimum of 5 that was set together with the
    // type's own maximum.
    QTest::newRow("int32 min set")       << FactMetaData::valueTypeInt32 << QVariant(5) << QVariant(4) << false << false << QVariant(4) << "Value must be within 5 and 2147483647";
    // 2^63 is one more than the largest signed 64-bit integer, so this row fails if the text is
    // parsed as signed on the way.
    QTest::newRow("uint64 2^63")         << FactMetaData::valueTypeUint64 << QVariant() << QVariant("9223372036854775808") << false << true << QVariant(qulonglong(1) << 63) << noError;
    // 1e19 lies between 2^63 (about 9.22e18) and 2^64 (about 1.84e19). It fits unsigned but not
    // signed, and the int64 row below refuses the same number.
    QTest::newRow("uint64 double 1e19")  << FactMetaData::valueTypeUint64 << QVariant() << QVariant(1e19) << false << true << QVariant(qulonglong(10000000000000000000ULL)) << noError;
    // The largest uint64, 2^64 - 1, rounds to 2^64 when turned into a double. A test of the form
    // "value <= double(max)" would therefore let this value through, and the cast back would be
    // undefined.
    QTest::newRow("uint64 double 2^64")  << FactMetaData::valueTypeUint64 << QVariant() << QVariant(18446744073709551616.0) << false << false << QVariant(qulonglong(0)) << invalid;
    // A negative double is refused as an invalid number, with 0 as the typed value, and does not
    // wrap to a huge unsigned one.
    QTest::newRow("uint64 double -1")    << FactMetaData::valueTypeUint64 << QVariant() << QVariant(-1.0) << false << false << QVariant(qulonglong(0)) << invalid;
    QTest::newRow("int64 double 1e19")   << FactMetaData::valueTypeInt64 << QVariant() << QVariant(1e19) << false << false << QVariant(qlonglong(0)) << invalid;
    // -2^63 is exactly representable as a double and is the lowest int64, so this end of the range
    // has to be accepted.
    QTest::newRow("int64 double -2^63")  << FactMetaData::valueTypeInt64 << QVariant() << QVariant(-9223372036854775808.0) << false << true << QVariant(std::numeric_limits<qlonglong>::min()) << noError;
    QTest::newRow("uint64 max")          << FactMetaData::valueTypeUint64 << QVariant() << QVariant("18446744073709551615") << false << true << QVariant(std::numeric_limits<qulonglong>::max()) << noError;
    QTest::newRow("int64 min set")       << FactMetaData::valueTypeInt64 << QVariant(qlonglong(-5)) << QVariant(-6) << false << false << QVariant(qlonglong(-6)) << "Value must be within -5 and 9223372036854775807";
    // 1e39 is above the largest float, so single precision turns it into infinity, and the range
    // check then refuses it. The message shows limits with six significant digits.
    QTest::newRow("float too big")       << FactMetaData::valueTypeFloat << QVariant() << QVariant(1e39) << false << false << QVariant(std::numeric_limits<float>::infinity()) << "Value must be within -3.40282e+38 and 3.40282e+38";
    QTest::newRow("float text")          << FactMetaData::valueTypeFloat << QVariant() << QVariant("1.5") << false << true << QVariant(1.5f) << noError;
    // Validation refuses NaN when a minimum of 1 is set, although isInRawMinLimit accepts NaN for
    // the same type and minimum in defaults().
    QTest::newRow("double nan min 1")    << FactMetaData::valueTypeDouble << QVariant(1.0) << QVariant(nan) << false << false << QVariant(nan) << "Value must be within 1 and 1.79769e+308";
    // The same NaN passes when only conversion is asked for, because the limits are not consulted.
    QTest::newRow("double nan conv")     << FactMetaData::valueTypeDouble << QVariant(1.0) << QVariant(nan) << true << true << QVariant(nan) << noError;
    // The integer -1 is converted to the double -1.0 before it is refused, since elapsed seconds
    // start at 0.
    QTest::newRow("elapsed negative")    << FactMetaData::valueTypeElapsedSeconds << QVariant() << QVariant(-1) << false << false << QVariant(-1.0) << "Value must be within 0 and 1.79769e+308";
    // A string fact has no limits, so the number is turned into text and accepted.
    QTest::newRow("string anything")     << FactMetaData::valueTypeString << QVariant() << QVariant(12) << false << true << QVariant("12") << noError;
    QTest::newRow("bool")                << FactMetaData::valueTypeBool << QVariant() << QVariant(1) << false << true << QVariant(true) << noError;
    QTest::newRow("custom")              << FactMetaData::valueTypeCustom << QVariant() << QVariant(QByteArray("\x01\x02")) << false << true << QVariant(QByteArray("\x01\x02")) << noError;
}

void FactMetaDataTest::convertAndValidateRaw()
{
    QFETCH(FactMetaData::ValueType_t, type);
    QFETCH(QVariant, rawMin);
    QFETCH(QVariant, value);
    QFETCH(bool, convertOnly);
    QFETCH(bool, ok);
    QFETCH(QVariant, typed);
    QFETCH(QString, error);

    FactMetaData metaData(type);
    if (rawMin.isValid()) {
        metaData.setRawMin(rawMin);
    }

    QVariant typedValue;
    // Starts with text in the string, so a successful call has to clear it. Starting empty would
    // hide a call that never touched the message.
    QString  errorString = QStringLiteral("left over");
    QCOMPARE(metaData.convertAndValidateRaw(value, convertOnly, typedValue, errorString), ok);
    QCOMPARE(errorString, error);
    // Checked apart from the value because QVariant compares numbers across types: an int 200 and
    // an unsigned 200 count as equal.
    QCOMPARE(typedValue.userType(), typed.userType());
    // NaN is not equal to itself, so comparing the variants would fail even for a correct result.
    if (type == FactMetaData::valueTypeDouble && std::isnan(typed.toDouble())) {
        QVERIFY(std::isnan(typedValue.toDouble()));
    } else {
        QCOMPARE(typedValue, typed);
    }
}

// Cooked text is converted and checked against the limits as the user sees them, and the result is
// not translated back to raw. A caller that wants the raw value still has to apply the cooked
// translator.
void FactMetaDataTest::convertAndValidateCooked()
{
    // Raw 0..1 shows as 0..100 %: the cooked limits apply to the cooked value.
    FactMetaData metaData(FactMetaData::valueTypeDouble);
    metaData.setRawMin(0.0);
    metaData.setRawMax(1.0);
    // Setting the units after the limits still gives a cooked range of 0 to 100, so the limits are
    // not tied to the units in force when they were set. Other tests, such as clampValue, use the
    // opposite order.
    metaData.setRawUnits(QStringLiteral("norm"));

    QVariant typedValue;
    QString  errorString;
    QVERIFY(metaData.convertAndValidateCooked(QStringLiteral("75"), false, typedValue, errorString));
    QCOMPARE(typedValue, QVariant(75.0));  // stays cooked
    // 150 is above the cooked maximum of 1.0 * 100. Checked against the raw limits, even the 75
    // accepted above would have been refused.
    QVERIFY(!metaData.convertAndValidateCooked(QStringLiteral("150"), false, typedValue, errorString));
    QCOMPARE(errorString, QStringLiteral("Value must be within 0 and 100"));
    // Reuses errorString, which still holds the message from the refused call, so the next check
    // also shows that success clears it.
    QVERIFY(metaData.convertAndValidateCooked(QStringLiteral("150"), true, typedValue, errorString));
    QVERIFY(errorString.isEmpty());

    // Float limits pass through single precision before they are printed.
    FactMetaData floatMetaData(FactMetaData::valueTypeFloat);
    // Widened to double, 0.1f is about 0.1000000015, yet the message has to read 0.1. The minimum
    // stays the type's own.
    floatMetaData.setRawMax(0.1f);
    QVERIFY(!floatMetaData.convertAndValidateCooked(QStringLiteral("0.2"), false, typedValue, errorString));
    QCOMPARE(errorString, QStringLiteral("Value must be within -3.40282e+38 and 0.1"));
}

// A double has 53 significant bits, so 2^63 - 1 rounds up to 2^63, one past the int64 range. The
// rows sit on the type limits, or one step beyond a set limit, where that rounding would show.
void FactMetaDataTest::cookedLimits64Bit_data()
{
    // Limits as doubles lose the ends of the 64-bit range and wrap when they
    // come back: the cooked checks compare in the type's own kind.
    QTest::addColumn<FactMetaData::ValueType_t>("type");
    QTest::addColumn<QString>("units");
    QTest::addColumn<QVariant>("rawMin");   // invalid: the type's own
    QTest::addColumn<QVariant>("rawMax");
    QTest::addColumn<QString>("cooked");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QVariant>("clamped");

    // Left invalid on purpose: the test skips the setter for such a cell and the type's own limit
    // stays in force.
    const QVariant typeLimit;
    const QString  noError;
    const qlonglong  int64Min  = std::numeric_limits<qlonglong>::min();
    const qlonglong  int64Max  = std::numeric_limits<qlonglong>::max();
    const qulonglong uint64Max = std::numeric_limits<qulonglong>::max();

    QTest::newRow("int64 small value")   << FactMetaData::valueTypeInt64 << QString() << typeLimit << typeLimit << "5" << noError << QVariant(qlonglong(5));
    QTest::newRow("int64 type min")      << FactMetaData::valueTypeInt64 << QString() << typeLimit << typeLimit << "-9223372036854775808" << noError << QVariant(int64Min);
    QTest::newRow("int64 type max")      << FactMetaData::valueTypeInt64 << QString() << typeLimit << typeLimit << "9223372036854775807" << noError << QVariant(int64Max);
    // 9007199254740993 is 2^53 + 1, the first positive integer a double cannot hold; it would
    // round to 9007199254740992. Both the printed limit and the clamped value have to keep the
    // final 3.
    QTest::newRow("int64 exact max")     << FactMetaData::valueTypeInt64 << QString() << typeLimit << QVariant(qlonglong(9007199254740993LL)) << "9007199254740994"
                                         << "Value must be within -9223372036854775808 and 9007199254740993" << QVariant(qlonglong(9007199254740993LL));
    QTest::newRow("int64 below min")     << FactMetaData::valueTypeInt64 << QString() << QVariant(qlonglong(-5)) << typeLimit << "-6"
                                         << "Value must be within -5 and 9223372036854775807" << QVariant(qlonglong(-5));
    // A unit name that has a translator must not cost the 64-bit limits their kind: 5 is still in
    // range, and clampValue still returns a qlonglong.
    QTest::newRow("int64 translated")    << FactMetaData::valueTypeInt64 << "norm" << typeLimit << typeLimit << "5" << noError << QVariant(qlonglong(5));
    QTest::newRow("uint64 2^63")         << FactMetaData::valueTypeUint64 << QString() << typeLimit << typeLimit << "9223372036854775808" << noError << QVariant(qulonglong(1) << 63);
    QTest::newRow("uint64 type max")     << FactMetaData::valueTypeUint64 << QString() << typeLimit << typeLimit << "18446744073709551615" << noError << QVariant(uint64Max);
    // Near 1e19 neighbouring doubles are 2048 apart, so the limit and the value one above it would
    // become the same double and the excess would go unnoticed.
    QTest::newRow("uint64 above max")    << FactMetaData::valueTypeUint64 << QString() << typeLimit << QVariant(qulonglong(10000000000000000000ULL)) << "10000000000000000001"
                                         << "Value must be within 0 and 10000000000000000000" << QVariant(qulonglong(10000000000000000000ULL));
    // 12345678901234567890 is not a multiple of 2048, the spacing of doubles at that size. A
    // detour through double would change its last digits and fail the exact comparison.
    QTest::newRow("uint64 translated")   << FactMetaData::valueTypeUint64 << "norm" << typeLimit << typeLimit << "12345678901234567890" << noError << QVariant(qulonglong(12345678901234567890ULL));
}

// Runs the same text through validation and then through clampValue, so the two are held to the
// same limits: what the first refuses, the second has to pull to the nearer limit.
void FactMetaDataTest::cookedLimits64Bit()
{
    QFETCH(FactMetaData::ValueType_t, type);
    QFETCH(QString, units);
    QFETCH(QVariant, rawMin);
    QFETCH(QVariant, rawMax);
    QFETCH(QString, cooked);
    QFETCH(QString, error);
    QFETCH(QVariant, clamped);

    FactMetaData metaData(type);
    metaData.setRawUnits(units);
    if (rawMin.isValid()) {
        metaData.setRawMin(rawMin);
    }
    if (rawMax.isValid()) {
        metaData.setRawMax(rawMax);
    }

    QVariant typedValue;
    QString  errorString;
    // An empty expected message stands for success, so the table needs no separate column for the
    // return value.
    QCOMPARE(metaData.convertAndValidateCooked(cooked, false, typedValue, errorString), error.isEmpty());
    QCOMPARE(errorString, error);

    // Expected to succeed even on rows that validation has just refused: being out of range is not
    // a failure for clampValue, only unreadable input is, as the "int32 text" row of
    // clampValue_data shows.
    QVERIFY(metaData.clampValue(cooked, typedValue));
    QCOMPARE(typedValue.userType(), clamped.userType());
    QCOMPARE(typedValue, clamped);
}

// Limits are given as raw values, while the input and the clamped result are cooked. The two
// differ in the gimbal rows, where the sign is reversed.
void FactMetaDataTest::clampValue_data()
{
    QTest::addColumn<FactMetaData::ValueType_t>("type");
    QTest::addColumn<QString>("units");
    QTest::addColumn<QVariant>("rawMin");
    QTest::addColumn<QVariant>("rawMax");
    QTest::addColumn<QVariant>("cooked");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("clamped");

    QTest::newRow("uint8 above")  << FactMetaData::valueTypeUint8 << QString() << QVariant(10) << QVariant(200) << QVariant(250) << true << 200.0;
    QTest::newRow("uint8 below")  << FactMetaData::valueTypeUint8 << QString() << QVariant(10) << QVariant(200) << QVariant(3) << true << 10.0;
    QTest::newRow("uint8 inside") << FactMetaData::valueTypeUint8 << QString() << QVariant(10) << QVariant(200) << QVariant(50) << true << 50.0;
    // Text that is not a number cannot be clamped, so the call reports false. The 0.0 in the last
    // column is filler that the test does not read.
    QTest::newRow("int32 text")   << FactMetaData::valueTypeInt32 << QString() << QVariant(-5) << QVariant(5) << QVariant("abc") << false << 0.0;
    // Raw -90..0 becomes cooked 0..90 once the sign is reversed and the ends are swapped. So -10
    // is pulled up to 0 and, in the next row, 100 is pulled down to 90. With unswapped ends the
    // range would be empty.
    QTest::newRow("gimbal below") << FactMetaData::valueTypeDouble << "gimbal-degrees" << QVariant(-90.0) << QVariant(0.0) << QVariant(-10.0) << true << 0.0;
    QTest::newRow("gimbal above") << FactMetaData::valueTypeDouble << "gimbal-degrees" << QVariant(-90.0) << QVariant(0.0) << QVariant(100.0) << true << 90.0;
}

void FactMetaDataTest::clampValue()
{
    QFETCH(FactMetaData::ValueType_t, type);
    QFETCH(QString, units);
    QFETCH(QVariant, rawMin);
    QFETCH(QVariant, rawMax);
    QFETCH(QVariant, cooked);
    QFETCH(bool, ok);
    QFETCH(double, clamped);

    FactMetaData metaData(type);
    metaData.setRawUnits(units);
    metaData.setRawMin(rawMin);
    metaData.setRawMax(rawMax);

    QVariant typedValue;
    QCOMPARE(metaData.clampValue(cooked, typedValue), ok);
    if (ok) {
        QCOMPARE(typedValue.toDouble(), clamped);
    }
}

// Follows the default value through its states: not set, set, and refused because it breaks a
// limit. A refused default leaves the object as if none had been given.
void FactMetaDataTest::defaults()
{
    FactMetaData stringMetaData(FactMetaData::valueTypeString);
    QVERIFY(!stringMetaData.defaultValueAvailable());
    stringMetaData.setRawDefaultValue(QStringLiteral("anything"));
    QVERIFY(stringMetaData.defaultValueAvailable());
    QCOMPARE(stringMetaData.rawDefaultValue(), QVariant(QStringLiteral("anything")));

    FactMetaData intMetaData(FactMetaData::valueTypeInt32);
    intMetaData.setRawMax(100);
    QTest::ignoreMessage(QtWarningMsg, "Attempt to set default value which is outside min/max range");
    // 200 is above the maximum of 100 set just before, so the setter warns and stores nothing. The
    // limit has to be in place first for the check to catch it.
    intMetaData.setRawDefaultValue(200);
    QVERIFY(!intMetaData.defaultValueAvailable());
    QTest::ignoreMessage(QtWarningMsg, "Attempt to access unavailable default value");
    // Reading a default that was never stored warns and returns 0, so callers should ask
    // defaultValueAvailable() first.
    QCOMPARE(intMetaData.rawDefaultValue(), QVariant(0));

    // NaN passes the limit tests, so it can be a default even above a minimum.
    FactMetaData doubleMetaData(FactMetaData::valueTypeDouble);
    doubleMetaData.setRawMin(1.0);
    QVERIFY(doubleMetaData.isInRawMinLimit(std::numeric_limits<double>::quiet_NaN()));
    doubleMetaData.setRawDefaultValue(std::numeric_limits<double>::quiet_NaN());
    QVERIFY(doubleMetaData.defaultValueAvailable());
    QVERIFY(std::isnan(doubleMetaData.rawDefaultValue().toDouble()));

    // A value wider than the type is out of range, not narrowed into it (300 would wrap to 44).
    FactMetaData uint8MetaData(FactMetaData::valueTypeUint8);
    QVERIFY(!uint8MetaData.isInRawMaxLimit(300));
    // Narrowed to 8 bits, -1 would become 255 and appear to be well above the minimum of 0.
    QVERIFY(!uint8MetaData.isInRawMinLimit(-1));
    QTest::ignoreMessage(QtWarningMsg, "Attempt to set default value which is outside min/max range");
    uint8MetaData.setRawDefaultValue(300);
    QVERIFY(!uint8MetaData.defaultValueAvailable());
}

// A limit the type cannot hold is replaced by the type's own limit with a warning, while one it
// can hold is taken as given and clears the matching "is default" flag.
void FactMetaDataTest::rawMinMax()
{
    FactMetaData floatMetaData(FactMetaData::valueTypeFloat, QStringLiteral("speed"));
    QTest::ignoreMessage(QtWarningMsg, contains("Attempt to set min below allowable value for fact: speed, value attempted: -1e+39, type: 8"));
    floatMetaData.setRawMin(-1e39);
    QCOMPARE(floatMetaData.rawMin(), FactMetaData::minForType(FactMetaData::valueTypeFloat));
    // The flag stays set after the refused -1e39, since the minimum in force is still the one that
    // belongs to the type.
    QVERIFY(floatMetaData.minIsDefaultForType());

    QTest::ignoreMessage(QtWarningMsg, "Attempt to set max above allowable value");
    floatMetaData.setRawMax(1e39);
    QCOMPARE(floatMetaData.rawMax(), FactMetaData::maxForType(FactMetaData::valueTypeFloat));
    QVERIFY(floatMetaData.maxIsDefaultForType());

    FactMetaData intMetaData(FactMetaData::valueTypeInt32);
    intMetaData.setRawMin(5);
    intMetaData.setRawMax(10);
    QCOMPARE(intMetaData.rawMin(), QVariant(5));
    QCOMPARE(intMetaData.rawMax(), QVariant(10));
    QVERIFY(!intMetaData.minIsDefaultForType());
    QVERIFY(!intMetaData.maxIsDefaultForType());
    QVERIFY(!intMetaData.isInRawMinLimit(4));
    // Limits are inclusive: with a minimum of 5, 5 passes and 4 does not.
    QVERIFY(intMetaData.isInRawMinLimit(5));
    QVERIFY(!intMetaData.isInRawMaxLimit(11));

    // A sign-reversing translator still gives an ordered cooked range.
    FactMetaData gimbal(FactMetaData::valueTypeDouble);
    gimbal.setRawMin(-90.0);
    gimbal.setRawMax(0.0);
    gimbal.setRawUnits(QStringLiteral("gimbal-degrees"));
    // The raw maximum 0.0 becomes the cooked minimum, and the raw minimum -90.0 becomes the cooked
    // maximum 90.0.
    QCOMPARE(gimbal.cookedMin().toDouble(), 0.0);
    // Negating 0.0 gives -0.0, which compares equal to 0.0, so the sign bit has to be looked at to
    // see that the limit really went through the translator.
    QVERIFY(std::signbit(gimbal.cookedMin().toDouble()));
    QCOMPARE(gimbal.cookedMax().toDouble(), 90.0);
}

// Strings and values are parallel lists matched by position, so a call with lists of different
// length is refused whole and what was there before is kept.
void FactMetaDataTest::enumAndBitmaskInfo()
{
    FactMetaData metaData(FactMetaData::valueTypeUint32);
    metaData.setEnumInfo({ "a", "b" }, { 1u, 2u });

    QTest::ignoreMessage(QtWarningMsg, "Count mismatch strings:values 3 2");
    metaData.setEnumInfo({ "x", "y", "z" }, { 7u, 8u });
    QCOMPARE(metaData.enumStrings(), QStringList({ "a", "b" }));
    QCOMPARE(metaData.enumValues(), QVariantList({ 1u, 2u }));

    QTest::ignoreMessage(QtWarningMsg, "Count mismatch strings:values 1 0");
    metaData.setBitmaskInfo({ "bit" }, {});
    QVERIFY(metaData.bitmaskStrings().isEmpty());
    metaData.setBitmaskInfo({ "bit0", "bit1" }, { 1, 2 });
    QCOMPARE(metaData.bitmaskStrings(), QStringList({ "bit0", "bit1" }));

    // Groups are extended only while they are in step with the entries.
    QVERIFY(metaData.enumGroupStrings().isEmpty());
    // The two existing entries have no groups. Appending "G" would make it the first group and
    // pair it with "a" instead of "c", so the group list stays empty.
    metaData.addGroupedEnumInfo(QStringLiteral("G"), QStringLiteral("c"), 3u);
    QVERIFY(metaData.enumGroupStrings().isEmpty());

    FactMetaData grouped(FactMetaData::valueTypeUint32);
    grouped.addGroupedEnumInfo(QStringLiteral("A"), QStringLiteral("x"), 1u);
    grouped.addGroupedEnumInfo(QStringLiteral("B"), QStringLiteral("y"), 2u);
    grouped.addGroupedEnumInfo(QStringLiteral("B"), QStringLiteral("z"), 3u);
    QCOMPARE(grouped.enumGroupStrings(), QStringList({ "A", "B", "B" }));
    // Removal looks an entry up by its value, not its index. Value 2 sits at index 1, and its
    // string, value and group go together, which keeps the three lists aligned.
    grouped.removeEnumInfo(2u);
    QCOMPARE(grouped.enumStrings(), QStringList({ "x", "z" }));
    QCOMPARE(grouped.enumValues(), QVariantList({ 1u, 3u }));
    QCOMPARE(grouped.enumGroupStrings(), QStringList({ "A", "B" }));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Value does not exist in fact:"));
    // Removing a value that is not present warns and changes nothing, so both remaining entries
    // are still counted.
    grouped.removeEnumInfo(9u);
    QCOMPARE(grouped.enumCount(), 2);
}

// Copies have to carry derived state as well as plain fields: the cooked unit name, both
// translators and the flags that tell a set limit from the type's own.
void FactMetaDataTest::copy()
{
    FactMetaData source(FactMetaData::valueTypeDouble, QStringLiteral("alt"));
    source.setRawUnits(QStringLiteral("centi-degrees"));
    source.setRawMin(-5.0);
    source.setRawDefaultValue(1.0);
    source.setShortDescription(QStringLiteral("short"));
    source.setDecimalPlaces(2);
    source.setVntRebootRequired(true);
    // Adding one entry this way does not undo the unit translation: the copy below still reports
    // "deg". setBitmaskInfo, by contrast, does switch it off, as entriesForceIdentity shows.
    source.addEnumInfo(QStringLiteral("one"), 1.0);

    FactMetaData copy(source, nullptr);
    QCOMPARE(copy.name(), QStringLiteral("alt"));
    QCOMPARE(copy.type(), FactMetaData::valueTypeDouble);
    QCOMPARE(copy.rawMin(), QVariant(-5.0));
    QVERIFY(!copy.minIsDefaultForType());
    QCOMPARE(copy.rawDefaultValue(), QVariant(1.0));
    QCOMPARE(copy.shortDescription(), QStringLiteral("short"));
    QCOMPARE(copy.decimalPlaces(), 2);
    QVERIFY(copy.vntRebootRequired());
    QCOMPARE(copy.cookedUnits(), QStringLiteral("deg"));
    // 4500 centi-degrees divided by 100 is 45.0 degrees, so the copy's translator is a working one
    // and not the identity of a new object.
    QCOMPARE(copy.rawTranslator()(4500), QVariant(45.0));
    QCOMPARE(copy.enumStrings(), QStringList({ "one" }));

    FactMetaData assigned(FactMetaData::valueTypeUint8);
    // Assignment replaces the type as well: the target starts as Uint8 and ends as the source's
    // double.
    assigned = source;
    QCOMPARE(assigned.type(), FactMetaData::valueTypeDouble);
    QCOMPARE(assigned.cookedTranslator()(45.0), QVariant(4500));
}

// --- Units ---

void FactMetaDataTest::builtInTranslators_data()
{
    QTest::addColumn<FactMetaData::ValueType_t>("type");
    QTest::addColumn<QString>("units");
    QTest::addColumn<QVariant>("raw");
    QTest::addColumn<double>("cooked");
    QTest::addColumn<QString>("cookedUnits");

    // The mixed-case name gets the same translator as the lower-case "centi-degrees" used in other
    // tests.
    QTest::newRow("Centi-Degrees int16")  << FactMetaData::valueTypeInt16 << "Centi-Degrees" << QVariant(4500) << 45.0 << "deg";
    QTest::newRow("radians float")        << FactMetaData::valueTypeFloat << "radians" << QVariant(M_PI) << 180.0 << "deg";
    QTest::newRow("rad double")           << FactMetaData::valueTypeDouble << "rad" << QVariant(M_PI / 2) << 90.0 << "deg";
    QTest::newRow("gimbal-degrees int32") << FactMetaData::valueTypeInt32 << "gimbal-degrees" << QVariant(10) << -10.0 << "deg";
    QTest::newRow("norm")                 << FactMetaData::valueTypeFloat << "norm" << QVariant(0.25) << 25.0 << "%";
    // A name with no translator leaves the value alone and is itself reported as the cooked unit.
    QTest::newRow("unknown units")        << FactMetaData::valueTypeDouble << "V" << QVariant(12.5) << 12.5 << "V";
}

void FactMetaDataTest::builtInTranslators()
{
    QFETCH(FactMetaData::ValueType_t, type);
    QFETCH(QString, units);
    QFETCH(QVariant, raw);
    QFETCH(double, cooked);
    QFETCH(QString, cookedUnits);

    FactMetaData metaData(type);
    metaData.setRawUnits(units);
    // The raw name is kept as it was given, capitals included, even where it is matched without
    // regard to case.
    QCOMPARE(metaData.rawUnits(), units);
    QCOMPARE(metaData.cookedUnits(), cookedUnits);
    const QVariant cookedValue = metaData.rawTranslator()(raw);
    // QCOMPARE compares doubles with a small relative tolerance, which absorbs the rounding from
    // multiplying and dividing by pi.
    QCOMPARE(cookedValue.toDouble(), cooked);
    // Round trip back to raw.
    QCOMPARE(metaData.cookedTranslator()(cookedValue).toDouble(), raw.toDouble());
}

// Going back to raw multiplies by 100 and rounds to a whole number. For example, 45.004 gives
// 4500.4 and then 4500, while -45.006 gives -4500.6 and then -4501.
void FactMetaDataTest::centiDegreesCookedToRaw_data()
{
    QTest::addColumn<double>("cooked");
    QTest::addColumn<int>("raw");

    QTest::newRow("45.004")  << 45.004 << 4500;
    QTest::newRow("0.005")   << 0.005 << 1;
    QTest::newRow("-0.005")  << -0.005 << 0;   // halves go upward
    QTest::newRow("-45.006") << -45.006 << -4501;
}

void FactMetaDataTest::centiDegreesCookedToRaw()
{
    QFETCH(double, cooked);
    QFETCH(int, raw);

    FactMetaData metaData(FactMetaData::valueTypeInt16);
    metaData.setRawUnits(QStringLiteral("centi-degrees"));
    const QVariant rawValue = metaData.cookedTranslator()(cooked);
    // The result has to be stored as an int although the fact is Int16, in keeping with the small
    // integer types in convertAndValidateRaw_data.
    QCOMPARE(rawValue.userType(), int(QMetaType::Int));
    QCOMPARE(rawValue.toInt(), raw);
}

// Each row pairs a raw unit name with the kind of setting that governs it and one option of that
// setting. Option numbers have meaning only within their kind: 0 is feet for distance but grams
// for weight.
void FactMetaDataTest::appSettingsTranslators_data()
{
    QTest::addColumn<FactMetaData::ValueType_t>("type");
    QTest::addColumn<QString>("units");
    QTest::addColumn<FactMetaData::UnitKind>("kind");
    QTest::addColumn<uint>("option");
    QTest::addColumn<double>("raw");
    QTest::addColumn<double>("cooked");
    QTest::addColumn<QString>("cookedUnits");

    using F = FactMetaData;
    // A Uint32 fact in metres is left alone even when feet are chosen, so the value type counts as
    // well as the unit name. The double fact two rows below is converted.
    QTest::newRow("uint32 m feet stays m") << F::valueTypeUint32 << "m" << F::UnitKindHorizontalDistance << 0u << 10.0 << 10.0 << "m";
    QTest::newRow("m meters")         << F::valueTypeDouble << "m" << F::UnitKindHorizontalDistance << 1u << 10.0 << 10.0 << "m";
    QTest::newRow("m feet")           << F::valueTypeDouble << "m" << F::UnitKindHorizontalDistance << 0u << 10.0 << 32.808398950131235 << "ft";
    QTest::newRow("Meters feet")      << F::valueTypeFloat << "Meters" << F::UnitKindHorizontalDistance << 0u << 3.048 << 10.0 << "ft";
    // Follows the vertical distance setting, so altitudes can be shown in another unit than
    // horizontal distances.
    QTest::newRow("vertical m feet")  << F::valueTypeDouble << "vertical m" << F::UnitKindVerticalDistance << 0u << 3.048 << 10.0 << "ft";
    // Centimetres per pixel have no setting of their own and follow the horizontal distance: 2.54
    // cm/px is 1 in/px.
    QTest::newRow("cm/px inches")     << F::valueTypeDouble << "cm/px" << F::UnitKindHorizontalDistance << 0u << 2.54 << 1.0 << "in/px";
    QTest::newRow("m^2 km^2")         << F::valueTypeDouble << "m^2" << F::UnitKindArea << 2u << 2000000.0 << 2.0 << "km^2";
    QTest::newRow("m^2 hectares")     << F::valueTypeDouble << "m^2" << F::UnitKindArea << 3u << 10000.0 << 1.0 << "ha";
    QTest::newRow("m^2 square feet")  << F::valueTypeDouble << "m^2" << F::UnitKindArea << 0u << 1.0 << 10.7639 << "ft^2";
    QTest::newRow("m^2 acres")        << F::valueTypeDouble << "m^2" << F::UnitKindArea << 4u << 1.0 << 0.000247105 << "ac";
    // The raw value is the reciprocal of the conversion factor, so the product comes out as 1.
    QTest::newRow("m^2 square miles") << F::valueTypeDouble << "m^2" << F::UnitKindArea << 5u << 1.0 / 3.86102e-7 << 1.0 << "mi^2";
    QTest::newRow("m/s ft/s")         << F::valueTypeDouble << "m/s" << F::UnitKindSpeed << 0u << 0.3048 << 1.0 << "ft/s";
    // One mile is 1609.344 m and an hour has 3600 s, so this is exactly 1 mph in m/s. The knots
    // row does the same with the 1852 m nautical mile.
    QTest::newRow("m/s mph")          << F::valueTypeDouble << "m/s" << F::UnitKindSpeed << 2u << 1609.344 / 3600.0 << 1.0 << "mph";
    QTest::newRow("m/s km/h")         << F::valueTypeDouble << "m/s" << F::UnitKindSpeed << 3u << 10.0 << 36.0 << "km/h";
    QTest::newRow("m/s knots")        << F::valueTypeDouble << "m/s" << F::UnitKindSpeed << 4u << 1852.0 / 3600.0 << 1.0 << "kn";
    // Temperature needs an offset as well as a factor: 100 * 9 / 5 + 32 = 212.
    QTest::newRow("C F")              << F::valueTypeDouble << "C" << F::UnitKindTemperature << 1u << 100.0 << 212.0 << "F";
    QTest::newRow("g grams")          << F::valueTypeDouble << "g" << F::UnitKindWeight << 0u << 5.0 << 5.0 << "g";
    QTest::newRow("g kg")             << F::valueTypeDouble << "g" << F::UnitKindWeight << 1u << 1500.0 << 1.5 << "kg";
    QTest::newRow("g oz")             << F::valueTypeDouble << "g" << F::UnitKindWeight << 2u << 28.3495 << 1.0 << "oz";
    QTest::newRow("g lbs")            << F::valueTypeDouble << "g" << F::UnitKindWeight << 3u << 453.592 << 1.0 << "lbs";
}

void FactMetaDataTest::appSettingsTranslators()
{
    QFETCH(FactMetaData::ValueType_t, type);
    QFETCH(QString, units);
    QFETCH(FactMetaData::UnitKind, kind);
    QFETCH(uint, option);
    QFETCH(double, raw);
    QFETCH(double, cooked);
    QFETCH(QString, cookedUnits);

    // Declared before metaData, so the chosen option is in force when setRawUnits picks the
    // translators, and the reader is reset only after metaData is gone.
    UnitsOverride unitsOverride(kind, option);
    FactMetaData  metaData(type);
    metaData.setRawUnits(units);
    QCOMPARE(metaData.cookedUnits(), cookedUnits);
    // qFuzzyCompare uses a relative tolerance and is no use when one side is exactly zero, so rows
    // added here need nonzero values.
    QVERIFY(qFuzzyCompare(metaData.rawTranslator()(raw).toDouble(), cooked));
    // The square-foot and acre constants are not exact inverses of each other.
    const bool lossy = cookedUnits == "ft^2" || cookedUnits == "ac";
    // Starts from the table's cooked value, not from the result just computed, so an error in one
    // direction cannot cancel an error in the other.
    const double back = metaData.cookedTranslator()(cooked).toDouble();
    // The lossy units get a relative tolerance of 1e-4. That bound relies on raw being positive,
    // because a zero or negative raw value would make it impossible to meet.
    QVERIFY2(lossy ? std::abs(back - raw) < raw * 1e-4 : qFuzzyCompare(back, raw), qPrintable(QString::number(back, 'g', 17)));
}

// Enum and bitmask values have to match the raw value exactly, so a fact with such entries must
// not be converted. Both orders are covered: entries before units here, and units before entries
// further down.
void FactMetaDataTest::entriesForceIdentity()
{
    UnitsOverride unitsOverride(FactMetaData::UnitKindSpeed, 2);  // mph

    FactMetaData enumMetaData(FactMetaData::valueTypeDouble);
    enumMetaData.setEnumInfo({ "slow", "fast" }, { 1.0, 10.0 });
    enumMetaData.setRawUnits(QStringLiteral("m/s"));
    QCOMPARE(enumMetaData.cookedUnits(), QStringLiteral("m/s"));
    // With mph in force, 10 m/s would otherwise have become about 22.4 and no longer matched the
    // "fast" entry.
    QCOMPARE(enumMetaData.rawTranslator()(10.0), QVariant(10.0));

    // Entries set after the units switch the translators back to identity.
    FactMetaData bitmaskMetaData(FactMetaData::valueTypeInt32);
    bitmaskMetaData.setRawUnits(QStringLiteral("centi-degrees"));
    QCOMPARE(bitmaskMetaData.cookedUnits(), QStringLiteral("deg"));
    // Drops the translators chosen by the units call above: the cooked name goes back to the raw
    // one, and 4500 stays 4500 instead of becoming 45.
    bitmaskMetaData.setBitmaskInfo({ "b0" }, { 1 });
    QCOMPARE(bitmaskMetaData.cookedUnits(), QStringLiteral("centi-degrees"));
    QCOMPARE(bitmaskMetaData.rawTranslator()(4500), QVariant(4500));
}

// Covers the static helpers, which convert without a FactMetaData object. The two default rows ask
// defaultUnitsSetting for the option, so they also pin the default units: metres and kilograms.
void FactMetaDataTest::staticConversions_data()
{
    QTest::addColumn<FactMetaData::UnitKind>("kind");
    QTest::addColumn<uint>("option");
    QTest::addColumn<double>("raw");
    QTest::addColumn<double>("cooked");
    QTest::addColumn<QString>("text");

    using F = FactMetaData;
    QTest::newRow("horizontal default") << F::UnitKindHorizontalDistance << F::defaultUnitsSetting(F::UnitKindHorizontalDistance) << 10.0 << 10.0 << "m";
    QTest::newRow("horizontal feet")    << F::UnitKindHorizontalDistance << 0u << 3.048 << 10.0 << "ft";
    QTest::newRow("vertical feet")      << F::UnitKindVerticalDistance << 0u << 3.048 << 10.0 << "ft";
    QTest::newRow("weight default kg")  << F::UnitKindWeight << F::defaultUnitsSetting(F::UnitKindWeight) << 2000.0 << 2.0 << "kg";
    QTest::newRow("area hectares")      << F::UnitKindArea << 3u << 10000.0 << 1.0 << "ha";
    // The speed case of the test checks just the unit name, so the two zeros are filler and never
    // reach qFuzzyCompare.
    QTest::newRow("speed knots")        << F::UnitKindSpeed << 4u << 0.0 << 0.0 << "kn";
}

void FactMetaDataTest::staticConversions()
{
    QFETCH(FactMetaData::UnitKind, kind);
    QFETCH(uint, option);
    QFETCH(double, raw);
    QFETCH(double, cooked);
    QFETCH(QString, text);

    UnitsOverride unitsOverride(kind, option);
    // Each kind has its own pair of conversion functions and its own name function, so the row's
    // kind picks which ones to call. A row for temperature would pass without checking anything.
    switch (kind) {
    case FactMetaData::UnitKindHorizontalDistance:
        QVERIFY(qFuzzyCompare(FactMetaData::metersToAppSettingsHorizontalDistanceUnits(raw).toDouble(), cooked));
        QVERIFY(qFuzzyCompare(FactMetaData::appSettingsHorizontalDistanceUnitsToMeters(cooked).toDouble(), raw));
        QCOMPARE(FactMetaData::appSettingsHorizontalDistanceUnitsString(), text);
        break;
    case FactMetaData::UnitKindVerticalDistance:
        QVERIFY(qFuzzyCompare(FactMetaData::metersToAppSettingsVerticalDistanceUnits(raw).toDouble(), cooked));
        QVERIFY(qFuzzyCompare(FactMetaData::appSettingsVerticalDistanceUnitsToMeters(cooked).toDouble(), raw));
        QCOMPARE(FactMetaData::appSettingsVerticalDistanceUnitsString(), text);
        break;
    case FactMetaData::UnitKindWeight:
        QVERIFY(qFuzzyCompare(FactMetaData::gramsToAppSettingsWeightUnits(raw).toDouble(), cooked));
        QVERIFY(qFuzzyCompare(FactMetaData::appSettingsWeightUnitsToGrams(cooked).toDouble(), raw));
        QCOMPARE(FactMetaData::appSettingsWeightUnitsString(), text);
        break;
    case FactMetaData::UnitKindArea:
        QVERIFY(qFuzzyCompare(FactMetaData::squareMetersToAppSettingsAreaUnits(raw).toDouble(), cooked));
        QVERIFY(qFuzzyCompare(FactMetaData::appSettingsAreaUnitsToSquareMeters(cooked).toDouble(), raw));
        QCOMPARE(FactMetaData::appSettingsAreaUnitsString(), text);
        break;
    case FactMetaData::UnitKindSpeed:
        QCOMPARE(FactMetaData::appSettingsSpeedUnitsString(), text);
        break;
    case FactMetaData::UnitKindTemperature:
        break;
    }
}

// Installs its own reader because UnitsOverride changes one kind and gives defaults for the rest,
// while here every kind has to return the unlisted option.
void FactMetaDataTest::unlistedUnitsSetting()
{
    // A hand-edited settings file may hold a value no unit row lists.
    FactMetaData::setUnitsSettingsReader([](FactMetaData::UnitKind) { return 7u; });

    // With no matching unit row, values pass through unchanged and the names below are the base
    // units: m, m^2, g and m/s. Weight shows that this is not the default setting, which would be
    // kg.
    QCOMPARE(FactMetaData::metersToAppSettingsHorizontalDistanceUnits(12.0), QVariant(12.0));
    QCOMPARE(FactMetaData::appSettingsAreaUnitsToSquareMeters(3.0), QVariant(3.0));
    QCOMPARE(FactMetaData::appSettingsHorizontalDistanceUnitsString(), QStringLiteral("m"));
    QCOMPARE(FactMetaData::appSettingsVerticalDistanceUnitsString(), QStringLiteral("m"));
    QCOMPARE(FactMetaData::appSettingsAreaUnitsString(), QStringLiteral("m^2"));
    QCOMPARE(FactMetaData::appSettingsWeightUnitsString(), QStringLiteral("g"));
    QCOMPARE(FactMetaData::appSettingsSpeedUnitsString(), QStringLiteral("m/s"));

    FactMetaData metaData(FactMetaData::valueTypeDouble);
    metaData.setRawUnits(QStringLiteral("m"));
    // An object's translators follow the same rule as the static helpers: metres stay metres.
    QCOMPARE(metaData.cookedUnits(), QStringLiteral("m"));
    QCOMPARE(metaData.rawTranslator()(5.0), QVariant(5.0));

    // Has to come before the last two checks, which expect the built-in defaults (0 for
    // temperature, 1 for weight) and would otherwise still read 7.
    FactMetaData::setUnitsSettingsReader(FactMetaData::UnitsSettingsReader());
    QCOMPARE(FactMetaData::unitsSetting(FactMetaData::UnitKindTemperature), 0u);
    QCOMPARE(FactMetaData::unitsSetting(FactMetaData::UnitKindWeight), 1u);
}

// Checks the wrapper that offers the conversions to QML, with feet chosen for horizontal distance
// and the other kinds at their defaults.
void FactMetaDataTest::qmlUnitsConversion()
{
    UnitsOverride      unitsOverride(FactMetaData::UnitKindHorizontalDistance, 0);
    QmlUnitsConversion conversion;
    QCOMPARE(conversion.degreesToRadians(180), 3.141592653589793);
    QCOMPARE(conversion.radiansToDegrees(3.141592653589793), 180.0);
    // Reads by property name, the way QML does, so a renamed or undeclared property shows up here
    // as an empty string.
    QCOMPARE(conversion.property("appSettingsHorizontalDistanceUnitsString").toString(), QStringLiteral("ft"));
    QCOMPARE(conversion.property("appSettingsSpeedUnitsString").toString(), QStringLiteral("m/s"));
    // 10 ft is 3.048 m, so the wrapper has to follow the setting in force and not assume metres.
    QVERIFY(qFuzzyCompare(conversion.appSettingsHorizontalDistanceUnitsToMeters(10.0).toDouble(), 3.048));
}

// Supplies main() with a QCoreApplication, so the tests run without a display. The .moc include
// that follows is needed because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_GUILESS_MAIN(FactMetaDataTest)
#include "FactMetaDataTest.moc"
