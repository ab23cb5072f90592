/*
 * Keeps the type, limits, units and entries of one fact, and turns incoming QVariants into values
 * of that type. Conversion runs through convertToType(), and the fact's _type selects both the
 * conversion and the kind in which limits are compared. The limit setters and the default-value
 * setter test their argument with lessThanForType(), whereas the validating methods convert first
 * and then compare in the type's own kind. Raw values are checked against the stored limits;
 * cooked values are checked against those limits passed through the raw translator. Limits belong
 * before the default value, because the default is tested against the limits in force at that
 * moment.
 */
#include "FactMetaData.h"
#include "VntLoggingCategory.h"

#include <QCoreApplication>

#include <cmath>
#include <limits>

VNT_LOGGING_CATEGORY(FactMetaDataLog, "FactMetaDataLog")

namespace {

// 2^63 and 2^64, exact as doubles.
constexpr double twoPow63 = 9223372036854775808.0;
constexpr double twoPow64 = 18446744073709551616.0;

// Looks at the kind stored in the variant, not at its content: the string "3.5" is not floating
// point here and takes the ordinary QVariant conversion.
bool isFloatingPoint(const QVariant& value)
{
    return value.userType() == QMetaType::Double || value.userType() == QMetaType::Float;
}

// QVariant converts a double to either 64-bit kind through a signed 64-bit
// rounding that overflows from 2^63 on; these convert in range or fail.
qulonglong floatingToUint64(double value, bool& ok)
{
    // Rounds halves away from zero before the range test, so -0.4 becomes zero and passes, while
    // -0.5 becomes -1 and fails.
    const double rounded = std::round(value);
    ok = rounded >= 0.0 && rounded < twoPow64;  // NaN fails
    return ok ? static_cast<qulonglong>(rounded) : 0;
}

qlonglong floatingToInt64(double value, bool& ok)
{
    const double rounded = std::round(value);
    // The range is open at the top only: -2^63 is a valid signed 64-bit value, but 2^63 is one
    // past the largest. The cast below is undefined outside this range, so the test has to come
    // first.
    ok = rounded >= -twoPow63 && rounded < twoPow63;
    return ok ? static_cast<qlonglong>(rounded) : 0;
}

// A limit in the 64-bit kinds. Integer variants keep every bit; a double (a
// limit that went through a unit translator) saturates at the kind's ends
// instead of wrapping. NaN counts as 0, like a side that does not convert.
qulonglong limitToUint64(const QVariant& value)
{
    if (isFloatingPoint(value)) {
        const double d = value.toDouble();
        if (std::isnan(d) || d <= 0.0) {
            return 0;
        }
        // The cast drops the fraction, unlike floatingToUint64(), which rounds: a limit of 2.7
        // becomes 2. Comparing with 2^64 first keeps the cast within its defined range.
        return d >= twoPow64 ? std::numeric_limits<qulonglong>::max() : static_cast<qulonglong>(d);
    }
    // Unsigned kinds are read directly, because values from 2^63 on would not survive the signed
    // read used for the remaining kinds.
    if (value.userType() == QMetaType::ULongLong || value.userType() == QMetaType::UInt) {
        return value.toULongLong();
    }
    const qlonglong signedValue = value.toLongLong();
    // A negative limit becomes 0, the lowest value the unsigned kind has. Callers that must tell
    // -1 from 0 test the sign beforehand, as lessThanForType() does.
    return signedValue < 0 ? 0 : static_cast<qulonglong>(signedValue);
}

qlonglong limitToInt64(const QVariant& value)
{
    if (isFloatingPoint(value)) {
        const double d = value.toDouble();
        if (std::isnan(d)) {
            return 0;
        }
        if (d >= twoPow63) {
            return std::numeric_limits<qlonglong>::max();
        }
        return d <= -twoPow63 ? std::numeric_limits<qlonglong>::min() : static_cast<qlonglong>(d);
    }
    // Only the unsigned 64-bit kind can exceed the signed maximum, so only it is capped here; a
    // 32-bit unsigned value fits as it is.
    if (value.userType() == QMetaType::ULongLong) {
        const qulonglong unsignedValue = value.toULongLong();
        return unsignedValue > qulonglong(std::numeric_limits<qlonglong>::max()) ? std::numeric_limits<qlonglong>::max()
                                                                                 : static_cast<qlonglong>(unsignedValue);
    }
    return value.toLongLong();
}

// Gives the value in the kind that carries the type. The 8- and 16-bit types travel in 32-bit
// variants, so 300 for a Uint8 converts successfully and stays 300; rejecting it is left to the
// range check. For the string, bool and custom types ok stays true whatever the input, so they
// cannot fail.
QVariant convertToType(FactMetaData::ValueType_t type, const QVariant& value, bool& ok)
{
    ok = true;
    switch (type) {
    case FactMetaData::valueTypeUint8:
    case FactMetaData::valueTypeUint16:
    case FactMetaData::valueTypeUint32:
        return QVariant(value.toUInt(&ok));
    case FactMetaData::valueTypeInt8:
    case FactMetaData::valueTypeInt16:
    case FactMetaData::valueTypeInt32:
        return QVariant(value.toInt(&ok));
    case FactMetaData::valueTypeUint64:
        // Doubles take the helper with its own range test; other kinds, strings included, are
        // converted by QVariant, which reports failure through ok.
        if (isFloatingPoint(value)) {
            return QVariant(floatingToUint64(value.toDouble(), ok));
        }
        return QVariant(value.toULongLong(&ok));
    case FactMetaData::valueTypeInt64:
        if (isFloatingPoint(value)) {
            return QVariant(floatingToInt64(value.toDouble(), ok));
        }
        return QVariant(value.toLongLong(&ok));
    case FactMetaData::valueTypeFloat:
        return QVariant(value.toFloat(&ok));
    case FactMetaData::valueTypeDouble:
    case FactMetaData::valueTypeElapsedSeconds:
        return QVariant(value.toDouble(&ok));
    case FactMetaData::valueTypeString:
        return QVariant(value.toString());
    case FactMetaData::valueTypeBool:
        return QVariant(value.toBool());
    case FactMetaData::valueTypeCustom:
        return QVariant(value.toByteArray());
    }
    // Reached only for a number outside the enumeration, since each enumerator returns above.
    ok = false;
    return QVariant();
}

// Whether a value is below zero, for comparisons in the unsigned 64-bit kind where
// a negative number would otherwise wrap to a huge one.
bool isNegative(const QVariant& value)
{
    return value.userType() != QMetaType::ULongLong && value.toDouble() < 0;
}

// a < b in the kind of the type. Integers compare in 64 bits so that a value wider
// than the type (300 for a Uint8) is recognised as out of range instead of being
// narrowed into it. A side that does not convert counts as 0, NaN is never less,
// and types without an order never compare less.
bool lessThanForType(FactMetaData::ValueType_t type, const QVariant& a, const QVariant& b)
{
    switch (type) {
    case FactMetaData::valueTypeUint8:
    case FactMetaData::valueTypeInt8:
    case FactMetaData::valueTypeUint16:
    case FactMetaData::valueTypeInt16:
    case FactMetaData::valueTypeUint32:
    case FactMetaData::valueTypeInt32:
    case FactMetaData::valueTypeInt64:
        return limitToInt64(a) < limitToInt64(b);
    case FactMetaData::valueTypeUint64: {
        // The signs are compared first because limitToUint64() turns a negative into 0. Without
        // this step -1 would equal a minimum of 0 and pass as in range; with it, -1 against 0
        // gives aNeg true and bNeg false, so -1 counts as less.
        const bool aNeg = isNegative(a);
        const bool bNeg = isNegative(b);
        if (aNeg != bNeg) {
            return aNeg;
        }
        // Here both sides have the same sign. Two negatives are ordered in the signed kind, since
        // the unsigned one would make both 0.
        return aNeg ? limitToInt64(a) < limitToInt64(b) : limitToUint64(a) < limitToUint64(b);
    }
    case FactMetaData::valueTypeFloat:
        // Both sides are narrowed to float, so a limit given as a double and a value held as a
        // float lose the same precision before they meet.
        return a.toFloat() < b.toFloat();
    case FactMetaData::valueTypeDouble:
        return a.toDouble() < b.toDouble();
    // With false as the answer, isInRawMinLimit() and isInRawMaxLimit() accept any value of these
    // types, and setRawMin() and setRawMax() accept any limit. ElapsedSeconds still gets a numeric
    // range check in _convertAndValidate().
    case FactMetaData::valueTypeString:
    case FactMetaData::valueTypeBool:
    case FactMetaData::valueTypeElapsedSeconds:
    case FactMetaData::valueTypeCustom:
        break;
    }
    return false;
}

template <typename T>
bool inRange(T value, T min, T max)
{
    // Written so that NaN fails.
    return value >= min && value <= max;
}

} // namespace

FactMetaData::FactMetaData(QObject* parent)
    : FactMetaData(valueTypeInt32, parent)
{
}

// Starts with the widest limits the type allows and with both limit-is-default flags true from
// their initialisers. The limits are derived from the type passed here; setType() changes the type
// alone and does not derive them again.
FactMetaData::FactMetaData(ValueType_t type, QObject* parent)
    : QObject(parent)
    , _type(type)
    , _category(QStringLiteral("Other"))
    , _group(QStringLiteral("Misc"))
    , _rawMax(maxForType(type))
    , _rawMin(minForType(type))
    , _rawIncrement(std::numeric_limits<double>::quiet_NaN())
{
}

FactMetaData::FactMetaData(ValueType_t type, const QString& name, QObject* parent)
    : FactMetaData(type, parent)
{
    _name = name;
}

// The parent comes from the argument, not from other, so ownership of the copy is the caller's
// choice. _rawIncrement has no initialiser in the class and gets its first value from _copyFrom().
FactMetaData::FactMetaData(const FactMetaData& other, QObject* parent)
    : QObject(parent)
{
    _copyFrom(other);
}

const FactMetaData& FactMetaData::operator=(const FactMetaData& other)
{
    if (this != &other) {
        _copyFrom(other);
    }
    return *this;
}

// Both copying paths end here, so a field added to the class must be added here too or copies will
// silently lack it. Limits and default are assigned directly instead of through their setters:
// they are not checked again, and the limit-is-default flags keep the source's state. The
// translators are plain function pointers, so copying them shares no state.
void FactMetaData::_copyFrom(const FactMetaData& other)
{
    _type                  = other._type;
    _decimalPlaces         = other._decimalPlaces;
    _rawDefaultValue       = other._rawDefaultValue;
    _defaultValueAvailable = other._defaultValueAvailable;
    _bitmaskStrings        = other._bitmaskStrings;
    _bitmaskValues         = other._bitmaskValues;
    _enumGroupString       = other._enumGroupString;
    _enumGroupStrings      = other._enumGroupStrings;
    _enumStrings           = other._enumStrings;
    _enumValues            = other._enumValues;
    _category              = other._category;
    _group                 = other._group;
    _longDescription       = other._longDescription;
    _rawMax                = other._rawMax;
    _maxIsDefaultForType   = other._maxIsDefaultForType;
    _rawMin                = other._rawMin;
    _minIsDefaultForType   = other._minIsDefaultForType;
    _name                  = other._name;
    _shortDescription      = other._shortDescription;
    _rawUnits              = other._rawUnits;
    _cookedUnits           = other._cookedUnits;
    _rawTranslator         = other._rawTranslator;
    _cookedTranslator      = other._cookedTranslator;
    _vehicleRebootRequired = other._vehicleRebootRequired;
    _vntRebootRequired     = other._vntRebootRequired;
    _rawIncrement          = other._rawIncrement;
    _hasControl            = other._hasControl;
    _readOnly              = other._readOnly;
    _writeOnly             = other._writeOnly;
    _volatile              = other._volatile;
}

// The lowest value of a type, in a variant kind that lessThanForType() can compare without loss.
// Types without numeric limits give an invalid variant.
QVariant FactMetaData::minForType(ValueType_t type)
{
    switch (type) {
    case valueTypeUint8:
    case valueTypeUint16:
    case valueTypeBool:
        return QVariant(0);
    case valueTypeInt8:
        return QVariant(static_cast<int>(std::numeric_limits<int8_t>::min()));
    case valueTypeInt16:
        return QVariant(static_cast<int>(std::numeric_limits<int16_t>::min()));
    case valueTypeUint32:
        return QVariant(std::numeric_limits<uint32_t>::min());
    case valueTypeInt32:
        return QVariant(std::numeric_limits<int32_t>::min());
    case valueTypeUint64:
        // The cast selects the variant kind that limitToUint64() recognises as ULongLong and reads
        // without going through a signed value.
        return QVariant(static_cast<qulonglong>(std::numeric_limits<uint64_t>::min()));
    case valueTypeInt64:
        return QVariant(static_cast<qlonglong>(std::numeric_limits<int64_t>::min()));
    case valueTypeFloat:
        // The negated maximum is used because min() of a floating-point type is its smallest
        // positive normal value, not its lowest.
        return QVariant(-std::numeric_limits<float>::max());
    case valueTypeDouble:
        return QVariant(-std::numeric_limits<double>::max());
    case valueTypeElapsedSeconds:
        return QVariant(0.0);
    case valueTypeString:
    case valueTypeCustom:
        break;
    }
    return QVariant();
}

// The counterpart of minForType(). ElapsedSeconds shares the maximum of double but starts at 0, so
// negative durations fall outside its default range.
QVariant FactMetaData::maxForType(ValueType_t type)
{
    switch (type) {
    case valueTypeUint8:
        return QVariant(static_cast<int>(std::numeric_limits<uint8_t>::max()));
    case valueTypeInt8:
        return QVariant(static_cast<int>(std::numeric_limits<int8_t>::max()));
    case valueTypeUint16:
        return QVariant(static_cast<int>(std::numeric_limits<uint16_t>::max()));
    case valueTypeInt16:
        return QVariant(static_cast<int>(std::numeric_limits<int16_t>::max()));
    case valueTypeUint32:
        return QVariant(std::numeric_limits<uint32_t>::max());
    case valueTypeInt32:
        return QVariant(std::numeric_limits<int32_t>::max());
    case valueTypeUint64:
        return QVariant(static_cast<qulonglong>(std::numeric_limits<uint64_t>::max()));
    case valueTypeInt64:
        return QVariant(static_cast<qlonglong>(std::numeric_limits<int64_t>::max()));
    case valueTypeFloat:
        return QVariant(std::numeric_limits<float>::max());
    case valueTypeDouble:
    case valueTypeElapsedSeconds:
        return QVariant(std::numeric_limits<double>::max());
    case valueTypeBool:
        return QVariant(1);
    case valueTypeString:
    case valueTypeCustom:
        break;
    }
    return QVariant();
}

FactMetaData::ValueType_t FactMetaData::stringToType(const QString& typeString, bool& unknownType)
{
    // The position in this table is cast straight to the enumerator, so the order must match
    // ValueType_t: "Int8" is found at index 1, which is valueTypeInt8. A new type has to be
    // inserted at the same place in both.
    static const char* const names[] = {
        "Uint8", "Int8", "Uint16", "Int16", "Uint32", "Int32", "Uint64", "Int64",
        "Float", "Double", "String", "Bool", "ElapsedSeconds", "Custom",
    };
    for (int i = 0; i < int(sizeof(names) / sizeof(names[0])); i++) {
        if (typeString.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0) {
            unknownType = false;
            return static_cast<ValueType_t>(i);
        }
    }
    unknownType = true;
    return valueTypeDouble;
}

size_t FactMetaData::typeToSize(ValueType_t type)
{
    switch (type) {
    case valueTypeUint8:
    case valueTypeInt8:
        return 1;
    case valueTypeUint16:
    case valueTypeInt16:
        return 2;
    case valueTypeUint32:
    case valueTypeInt32:
    case valueTypeFloat:
        return 4;
    case valueTypeUint64:
    case valueTypeInt64:
    case valueTypeDouble:
        return 8;
    // A fixed size for the opaque bytes, independent of how many bytes a particular value holds.
    case valueTypeCustom:
        return 128;
    case valueTypeString:
    case valueTypeBool:
    case valueTypeElapsedSeconds:
        break;
    }
    qCWarning(FactMetaDataLog) << "Unsupported fact value type" << static_cast<int>(type);
    return 0;
}

// Check defaultValueAvailable() first: without a stored default the result is an integer 0
// whatever the type, which cannot be told apart from a real default of 0.
QVariant FactMetaData::rawDefaultValue() const
{
    if (_defaultValueAvailable) {
        return _rawDefaultValue;
    }
    qCWarning(FactMetaDataLog) << "Attempt to access unavailable default value";
    return QVariant(0);
}

// Tests against the current limits, so set those first: with a maximum of 100 a default of 150 is
// refused and any earlier default stays. Changing a limit later does not test the default again.
// The value is stored as given, without conversion to the type.
void FactMetaData::setRawDefaultValue(const QVariant& rawDefaultValue)
{
    if (_type == valueTypeString || (isInRawMinLimit(rawDefaultValue) && isInRawMaxLimit(rawDefaultValue))) {
        _rawDefaultValue       = rawDefaultValue;
        _defaultValueAvailable = true;
    } else {
        qCWarning(FactMetaDataLog) << "Attempt to set default value which is outside min/max range";
    }
}

// Compares only with the lowest value of the type, not with the current maximum. The comparison is
// done before any narrowing, so -5 for a Uint8 is seen as -5 and refused.
void FactMetaData::setRawMin(const QVariant& rawMin)
{
    if (!lessThanForType(_type, rawMin, minForType())) {
        _rawMin              = rawMin;
        _minIsDefaultForType = false;
    } else {
        qCWarning(FactMetaDataLog).noquote().nospace() << "Attempt to set min below allowable value for fact: " << _name
                                                       << ", value attempted: " << rawMin.toString()
                                                       << ", type: " << static_cast<int>(_type)
                                                       << ", min for type: " << minForType().toString();
        // A refused value does not leave the previous limit in place: the minimum becomes that of
        // the type, 0 for a Uint8 even if it was 10 before.
        _rawMin = minForType();
    }
}

// Mirrors setRawMin() with the sides exchanged: 300 for a Uint8 gives 255 < 300, so the maximum
// becomes 255.
void FactMetaData::setRawMax(const QVariant& rawMax)
{
    if (!lessThanForType(_type, maxForType(), rawMax)) {
        _rawMax              = rawMax;
        _maxIsDefaultForType = false;
    } else {
        qCWarning(FactMetaDataLog) << "Attempt to set max above allowable value";
        _rawMax = maxForType();
    }
}

// Written as "not less than", which makes the limit itself valid. It also lets NaN through for
// Float and Double, because NaN is never less; the range check in _convertAndValidate() rejects
// it.
bool FactMetaData::isInRawMinLimit(const QVariant& rawValue) const
{
    return !lessThanForType(_type, rawValue, _rawMin);
}

bool FactMetaData::isInRawMaxLimit(const QVariant& rawValue) const
{
    return !lessThanForType(_type, _rawMax, rawValue);
}

// Both ends are translated because either may turn out the lower. With a translator that negates,
// raw limits -10 and 30 become 10 and -30, so the cooked minimum is -30 and the maximum 10. The
// translation runs on each call, so a change of translator takes effect at once.
QVariant FactMetaData::cookedMin() const
{
    // A sign-reversing translator swaps the ends, so order them after translation.
    const double fromMin = _rawTranslator(_rawMin).toDouble();
    const double fromMax = _rawTranslator(_rawMax).toDouble();
    return QVariant(std::min(fromMin, fromMax));
}

QVariant FactMetaData::cookedMax() const
{
    const double fromMin = _rawTranslator(_rawMin).toDouble();
    const double fromMax = _rawTranslator(_rawMax).toDouble();
    return QVariant(std::max(fromMin, fromMax));
}

// The two functions should undo each other, since one leads from raw to cooked and the other back.
// setRawUnits(), setEnumInfo() and setBitmaskInfo() run the translator selection again and can
// replace this pair, so set it after them.
void FactMetaData::setTranslators(Translator rawTranslator, Translator cookedTranslator)
{
    _rawTranslator    = rawTranslator;
    _cookedTranslator = cookedTranslator;
}

void FactMetaData::setRawUnits(const QString& rawUnits)
{
    _rawUnits    = rawUnits;
    // The cooked units start out as the raw ones, which is the right text as long as values are
    // not translated. Both are assigned before the selection below, which depends on the units.
    _cookedUnits = rawUnits;
    setBuiltInTranslator();
}

void FactMetaData::setEnumInfo(const QStringList& strings, const QVariantList& values)
{
    // The lists are paired by index, so a mismatch is refused before either one is touched and the
    // earlier entries remain.
    if (strings.count() != values.count()) {
        qCWarning(FactMetaDataLog) << "Count mismatch strings:values" << strings.count() << values.count();
        return;
    }
    _enumStrings = strings;
    _enumValues  = values;
    // Has to follow the assignments: whether there are entries influences the choice, as they call
    // for untranslated values.
    setBuiltInTranslator();
}

void FactMetaData::setBitmaskInfo(const QStringList& strings, const QVariantList& values)
{
    if (strings.count() != values.count()) {
        qCWarning(FactMetaDataLog) << "Count mismatch strings:values" << strings.count() << values.count();
        return;
    }
    _bitmaskStrings = strings;
    _bitmaskValues  = values;
    // Bitmask entries influence the translator choice just as enum entries do, so it is made again
    // once they are stored.
    setBuiltInTranslator();
}

void FactMetaData::addEnumInfo(const QString& name, const QVariant& value)
{
    // The name serves as the lookup key for its translation and is itself the result when there is
    // none. The UTF-8 buffer is a temporary that lives until the end of the statement, long enough
    // for the call.
    _enumStrings << QCoreApplication::translate("FactMetaData", name.toUtf8().constData());
    _enumValues << value;
}

void FactMetaData::addGroupedEnumInfo(const QString& groupName, const QString& name, const QVariant& value)
{
    // Must run before addEnumInfo() lengthens the entry list. From empty lists, 0 equals 0 and the
    // group is added, after which both hold one. If an entry was added without a group first, 0
    // differs from 1 and the group is left out, so no group lands beside the wrong entry.
    if (_enumGroupStrings.count() == _enumStrings.count()) {
        _enumGroupStrings << groupName;
    }
    addEnumInfo(name, value);
}

void FactMetaData::removeEnumInfo(const QVariant& value)
{
    // Finds the first match only; if the value occurs twice, the later entry stays.
    const int index = _enumValues.indexOf(value);
    if (index == -1) {
        qCWarning(FactMetaDataLog) << "Value does not exist in fact:" << value;
        return;
    }
    // Compares the counts before anything is removed. Taking the string out first would make 3
    // groups face 2 strings, and the group would be left behind, shifting the later ones against
    // their entries.
    if (_enumGroupStrings.count() == _enumStrings.count()) {
        _enumGroupStrings.removeAt(index);
    }
    _enumValues.removeAt(index);
    _enumStrings.removeAt(index);
}

// Limits are not consulted, so a true result says only that the conversion worked. typedValue is
// overwritten even on failure.
bool FactMetaData::convertRaw(const QVariant& rawValue, QVariant& typedValue) const
{
    bool ok;
    typedValue = convertToType(_type, rawValue, ok);
    return ok;
}

bool FactMetaData::convertAndValidateRaw(const QVariant& rawValue, bool convertOnly, QVariant& typedValue, QString& errorString) const
{
    return _convertAndValidate(rawValue, convertOnly, _rawMin, _rawMax, typedValue, errorString);
}

// Brings the limits into cooked form and leaves the value as entered, so an error text quotes
// limits in the units the user sees.
bool FactMetaData::convertAndValidateCooked(const QVariant& cookedValue, bool convertOnly, QVariant& typedValue, QString& errorString) const
{
    if (convertOnly) {
        // Spares translating the limits when they are not looked at.
        return _convertAndValidate(cookedValue, true, QVariant(), QVariant(), typedValue, errorString);
    }
    QVariant min;
    QVariant max;
    _cookedLimits(min, max);
    return _convertAndValidate(cookedValue, false, min, max, typedValue, errorString);
}

void FactMetaData::_cookedLimits(QVariant& min, QVariant& max) const
{
    // cookedMin()/cookedMax() are doubles, which cannot hold every 64-bit
    // integer: those types keep their limits in their own kind.
    switch (_type) {
    // Above 2^53 a double skips integers: a maximum of 9007199254740993 would turn into
    // 9007199254740992 and the top value would be refused. With the identity translator the
    // variant keeps its integer kind and stays exact; a translator that yields a double is cut to
    // the range of the type by limitToUint64().
    case valueTypeUint64: {
        const qulonglong a = limitToUint64(_rawTranslator(_rawMin));
        const qulonglong b = limitToUint64(_rawTranslator(_rawMax));
        min = QVariant(std::min(a, b));
        max = QVariant(std::max(a, b));
        return;
    }
    case valueTypeInt64: {
        const qlonglong a = limitToInt64(_rawTranslator(_rawMin));
        const qlonglong b = limitToInt64(_rawTranslator(_rawMax));
        min = QVariant(std::min(a, b));
        max = QVariant(std::max(a, b));
        return;
    }
    default:
        min = cookedMin();
        max = cookedMax();
        return;
    }
}

// Converts first and compares afterwards, with both limits inclusive. For a Uint8 limited to 0 and
// 255, the value 300 converts to 300, fails the range test and sets the error text. typedValue
// then still holds 300, so callers must go by the returned result.
bool FactMetaData::_convertAndValidate(const QVariant& value, bool convertOnly, const QVariant& minValue, const QVariant& maxValue,
                                       QVariant& typedValue, QString& errorString) const
{
    errorString.clear();

    bool converted;
    typedValue = convertToType(_type, value, converted);

    if (converted && !convertOnly) {
        switch (_type) {
        case valueTypeUint8:
        case valueTypeUint16:
        case valueTypeUint32: {
            // Limits arrive in different kinds, raw ones as they were stored and cooked ones as
            // doubles; reading them in the type's kind gives inRange() three arguments of one
            // type.
            const uint min = minValue.toUInt();
            const uint max = maxValue.toUInt();
            if (!inRange(typedValue.toUInt(), min, max)) {
                errorString = tr("Value must be within %1 and %2").arg(min).arg(max);
            }
            break;
        }
        case valueTypeInt8:
        case valueTypeInt16:
        case valueTypeInt32: {
            const int min = minValue.toInt();
            const int max = maxValue.toInt();
            if (!inRange(typedValue.toInt(), min, max)) {
                errorString = tr("Value must be within %1 and %2").arg(min).arg(max);
            }
            break;
        }
        case valueTypeUint64: {
            // Unlike a plain toULongLong(), this copes with a limit that was stored as a double at
            // or beyond the ends of the type.
            const qulonglong min = limitToUint64(minValue);
            const qulonglong max = limitToUint64(maxValue);
            if (!inRange(typedValue.toULongLong(), min, max)) {
                errorString = tr("Value must be within %1 and %2").arg(min).arg(max);
            }
            break;
        }
        case valueTypeInt64: {
            const qlonglong min = limitToInt64(minValue);
            const qlonglong max = limitToInt64(maxValue);
            if (!inRange(typedValue.toLongLong(), min, max)) {
                errorString = tr("Value must be within %1 and %2").arg(min).arg(max);
            }
            break;
        }
        case valueTypeFloat: {
            // Narrowing the limits matters: 0.1 as a float is slightly larger than 0.1 as a
            // double, so a value of 0.1 would exceed a maximum of 0.1 if the limit stayed a
            // double.
            const float min = minValue.toFloat();
            const float max = maxValue.toFloat();
            if (!inRange(typedValue.toFloat(), min, max)) {
                errorString = tr("Value must be within %1 and %2").arg(static_cast<double>(min)).arg(static_cast<double>(max));
            }
            break;
        }
        case valueTypeDouble:
        case valueTypeElapsedSeconds: {
            const double min = minValue.toDouble();
            const double max = maxValue.toDouble();
            // NaN converts successfully but fails here, so it gets the range message and not
            // "Invalid number".
            if (!inRange(typedValue.toDouble(), min, max)) {
                errorString = tr("Value must be within %1 and %2").arg(min).arg(max);
            }
            break;
        }
        // These types have no range, and their conversion does not fail, so any value is accepted.
        case valueTypeString:
        case valueTypeBool:
        case valueTypeCustom:
            break;
        }
    }

    // A failed conversion skipped the range checks above, so this is the only text in the message.
    if (!converted) {
        errorString += tr("Invalid number");
    }

    return converted && errorString.isEmpty();
}

// Returns false only when the conversion fails; moving the value still counts as success. With
// cooked limits 0 and 100, 150 comes back as 100 and -3 in an Int32 as 0.
bool FactMetaData::clampValue(const QVariant& cookedValue, QVariant& typedValue) const
{
    bool converted;
    typedValue = convertToType(_type, cookedValue, converted);
    if (!converted) {
        return false;
    }

    bool below = false;
    bool above = false;
    QVariant min;
    QVariant max;
    _cookedLimits(min, max);
    switch (_type) {
    case valueTypeUint8:
    case valueTypeUint16:
    case valueTypeUint32:
        below = typedValue.toUInt() < min.toUInt();
        above = typedValue.toUInt() > max.toUInt();
        break;
    case valueTypeInt8:
    case valueTypeInt16:
    case valueTypeInt32:
        below = typedValue.toInt() < min.toInt();
        above = typedValue.toInt() > max.toInt();
        break;
    case valueTypeUint64:
        // A plain read is enough, as _cookedLimits() already delivers the 64-bit limits in their
        // own kind.
        below = typedValue.toULongLong() < min.toULongLong();
        above = typedValue.toULongLong() > max.toULongLong();
        break;
    case valueTypeInt64:
        below = typedValue.toLongLong() < min.toLongLong();
        above = typedValue.toLongLong() > max.toLongLong();
        break;
    case valueTypeFloat:
        below = typedValue.toFloat() < min.toFloat();
        above = typedValue.toFloat() > max.toFloat();
        break;
    case valueTypeDouble:
    case valueTypeElapsedSeconds:
        // Both comparisons are false for NaN, so it passes through unchanged.
        below = typedValue.toDouble() < min.toDouble();
        above = typedValue.toDouble() > max.toDouble();
        break;
    case valueTypeString:
    case valueTypeBool:
    case valueTypeCustom:
        break;
    }

    // For numeric types _cookedLimits() returns the limits in order, so at most one flag is set.
    // The replacement is the limit variant itself, which is a double except for the two 64-bit
    // integer types.
    if (below) {
        typedValue = min;
    } else if (above) {
        typedValue = max;
    }
    return true;
}
