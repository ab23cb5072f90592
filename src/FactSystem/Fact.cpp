/*
 * Stores one raw value and derives its cooked, text and enumeration forms from the attached
 * metadata on request. Cooked writes are translated and passed to setRawValue(), which converts
 * them, drops unchanged values and hands the rest to _storeAndSignal(). Container updates enter
 * that same step without conversion and without the signal back to the container. Metadata may be
 * null, so readers test it first and fall back to a neutral result. Enumeration lookups pair
 * values, strings and groups by index, and looking up an unlisted value adds an entry to the
 * metadata.
 */
#include "Fact.h"
#include "FactValueSliderListModel.h"
#include "VntLoggingCategory.h"

#include <QQmlEngine>

#include <cmath>
#include <limits>

VNT_LOGGING_CATEGORY(FactLog, "FactLog")

namespace {

// The hook lives in a function-local static, so it is constructed on first use, even when a
// settings fact is built during static initialization. It is returned by reference because
// setSettingsMetaDataHook() assigns through it.
Fact::SettingsMetaDataHook& settingsMetaDataHook()
{
    static Fact::SettingsMetaDataHook hook;
    return hook;
}

bool isFloatingPoint(FactMetaData::ValueType_t type)
{
    return type == FactMetaData::valueTypeFloat || type == FactMetaData::valueTypeDouble;
}

} // namespace

Fact::Fact(QObject* parent)
    : QObject(parent)
{
    setMetaData(new FactMetaData(_type, this));
    // QML may otherwise take ownership of a parentless object returned from an invokable method
    // and garbage-collect it while C++ still holds the pointer.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

Fact::Fact(int componentId, const QString& name, FactMetaData::ValueType_t type, QObject* parent)
    : QObject(parent)
    , _name(name)
    , _componentId(componentId)
    , _type(type)
{
    setMetaData(new FactMetaData(_type, this));
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

Fact::Fact(const QString& settingsGroup, FactMetaData* metaData, QObject* parent)
    : QObject(parent)
    , _componentId(0)
{
    if (metaData) {
        // The hook has to run before the lines below, which read the name, type and default it may
        // have changed. Its visibility answer is not used here: a hidden setting still gets a
        // working fact.
        adjustSettingMetaData(settingsGroup, *metaData);
        _name = metaData->name();
        _type = metaData->type();
        setMetaData(metaData, true /* setDefaultFromMetaData */);
    } else {
        qCWarning(FactLog) << "Meta data pointer missing for settings fact of group" << settingsGroup;
        // The fact stays usable without the group's metadata: it has an empty name and plain
        // metadata of the default Int32 type.
        setMetaData(new FactMetaData(_type, this));
    }
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

void Fact::setSettingsMetaDataHook(SettingsMetaDataHook hook)
{
    // Settings facts consult the hook while they are constructed, so it must be installed before
    // them; existing facts are not adjusted again.
    settingsMetaDataHook() = std::move(hook);
}

bool Fact::adjustSettingMetaData(const QString& settingsGroup, FactMetaData& metaData)
{
    const SettingsMetaDataHook& hook = settingsMetaDataHook();
    return hook ? hook(settingsGroup, metaData) : true;
}

bool Fact::_checkMetaData() const
{
    if (_metaData) {
        return true;
    }
    qCWarning(FactLog) << "Meta data pointer missing" << _name;
    return false;
}

FactValueSliderListModel* Fact::valueSliderModel()
{
    if (!_valueSliderModel) {
        _valueSliderModel = new FactValueSliderListModel(*this, this);
        QQmlEngine::setObjectOwnership(_valueSliderModel, QQmlEngine::CppOwnership);
    }
    return _valueSliderModel;
}

// --- Values ---

QVariant Fact::cookedValue() const
{
    if (!_checkMetaData()) {
        return _rawValue;
    }
    return _metaData->rawTranslator()(_rawValue);
}

void Fact::_storeAndSignal(const QVariant& typedValue, bool toContainer)
{
    // The member is set before any signal goes out, so a directly connected slot that reads the
    // fact sees the new value. Only valueChanged is subject to batching; the container signal and
    // rawValueChanged are sent at once even while it is held back.
    _rawValue = typedValue;
    if (_sendValueChangedSignals) {
        _sendValueChangedSignal(cookedValue());
    } else {
        // No one sees the cooked value until the owner flushes: don't compute it now.
        _deferredValueChangeSignal = true;
    }
    if (toContainer) {
        emit _containerRawValueChanged(_rawValue);
    }
    emit rawValueChanged(_rawValue);
}

void Fact::setRawValue(const QVariant& value)
{
    if (!_checkMetaData()) {
        return;
    }
    QVariant typedValue;
    // The comparison uses the converted value, so input of another type that converts to the
    // stored value counts as unchanged. If the conversion fails, the old value stays and no value
    // signal is sent.
    if (_metaData->convertRaw(value, typedValue) && typedValue != _rawValue) {
        _storeAndSignal(typedValue, true /* toContainer */);
    }
    // Runs even when the value did not change, so writing a listed value again brings back its
    // group after setEnumGroupString() had selected another one.
    _selectEnumGroup(value);
}

void Fact::forceSetRawValue(const QVariant& value)
{
    if (!_checkMetaData()) {
        return;
    }
    QVariant typedValue;
    // Skips the comparison in setRawValue() but not the conversion, so input that cannot be
    // converted is still dropped. The selected enum group is left as it is.
    if (_metaData->convertRaw(value, typedValue)) {
        _storeAndSignal(typedValue, true /* toContainer */);
    }
}

void Fact::setCookedValue(const QVariant& value)
{
    if (!_checkMetaData()) {
        return;
    }
    // Going through setRawValue() gives cooked writes the same type conversion, change check and
    // container signal as raw ones.
    setRawValue(_metaData->cookedTranslator()(value));
}

void Fact::_containerSetRawValue(const QVariant& value)
{
    // The value is stored exactly as received, so the container must deliver it in the type this
    // fact is meant to hold.
    if (_rawValue != value) {
        _storeAndSignal(value, false /* toContainer */);
    }
    // The value is kept even when no metadata is attached; just the group selection needs this
    // guard, because it dereferences the pointer unchecked.
    if (_metaData) {
        _selectEnumGroup(value);
    }
    emit vehicleUpdated(_rawValue);
}

void Fact::setMetaData(FactMetaData* metaData, bool setDefaultFromMetaData)
{
    _metaData = metaData;
    if (!_checkMetaData()) {
        return;
    }
    // The default takes the normal write path, so it is converted, and a container that is already
    // connected hears of it if it differs from the current value.
    if (setDefaultFromMetaData && _metaData->defaultValueAvailable()) {
        setRawValue(_metaData->rawDefaultValue());
    }
    _selectEnumGroup(_rawValue);
    // Sent even when the raw value is the same, because the new translators can give it another
    // cooked value. This emit also ignores the batching flag.
    emit valueChanged(cookedValue());
}

void Fact::setSendValueChangedSignals(bool sendValueChangedSignals)
{
    // Switching the signals back on does not send a change that was held back. The owner has to
    // look at deferredValueChangeSignal() and call _sendValueChangedSignal() itself.
    if (sendValueChangedSignals != _sendValueChangedSignals) {
        _sendValueChangedSignals = sendValueChangedSignals;
        emit sendValueChangedSignalsChanged(_sendValueChangedSignals);
    }
}

void Fact::_sendValueChangedSignal(const QVariant& value)
{
    // _storeAndSignal() calls this only while signals are on, so the else branch serves direct
    // callers of this public method: their change is marked instead of sent.
    if (_sendValueChangedSignals) {
        emit valueChanged(value);
        _deferredValueChangeSignal = false;
    } else {
        _deferredValueChangeSignal = true;
    }
}

// --- Enumerations and bitmasks ---

void Fact::_selectEnumGroup(const QVariant& value)
{
    // The caller must have checked the metadata pointer. The loop uses an index found in the
    // values to read the group list, which is valid only while the groups are in step with them.
    // The first equal value wins, and an unlisted value leaves the current group alone.
    if (!_metaData->enumGroupsInStep()) {
        return;
    }
    const QVariantList& values = _metaData->enumValuesRef();
    for (int i = 0; i < values.count(); i++) {
        if (values[i] == value) {
            _metaData->setEnumGroupString(_metaData->enumGroupStringsRef()[i]);
            emit enumGroupChanged();
            return;
        }
    }
}

void Fact::_selectEnumGroupByIndex(int index)
{
    // Both bounds are tested here, so an invalid index leaves the group unchanged and sends no
    // signal.
    if (_metaData->enumGroupsInStep() && index >= 0 && index < _metaData->enumCount()) {
        _metaData->setEnumGroupString(_metaData->enumGroupStringsRef()[index]);
        emit enumGroupChanged();
    }
}

QStringList Fact::enumStrings() const
{
    return _checkMetaData() ? _metaData->enumStrings() : QStringList();
}

QVariantList Fact::enumValues() const
{
    return _checkMetaData() ? _metaData->enumValues() : QVariantList();
}

void Fact::setEnumInfo(const QStringList& strings, const QVariantList& values)
{
    if (_checkMetaData()) {
        _metaData->setEnumInfo(strings, values);
    }
}

QStringList Fact::bitmaskStrings() const
{
    return _checkMetaData() ? _metaData->bitmaskStrings() : QStringList();
}

QVariantList Fact::bitmaskValues() const
{
    return _checkMetaData() ? _metaData->bitmaskValues() : QVariantList();
}

int Fact::enumIndex()
{
    if (!_checkMetaData()) {
        return -1;
    }
    const QVariantList& values = _metaData->enumValuesRef();
    const int           count  = values.count();
    // An empty list means the fact is no enumeration. Returning here keeps the code below from
    // giving it an "Unknown" entry.
    if (count == 0) {
        return -1;
    }

    const bool floatingPoint = isFloatingPoint(_type);
    for (int i = 0; i < count; i++) {
        if (values[i] == _rawValue) {
            return i;
        }
        // Values that went through a float round trip differ in the last digits.
        if (floatingPoint && std::abs(values[i].toDouble() - _rawValue.toDouble()) < 1e-6) {
            return i;
        }
    }

    // Show a value the list does not know as itself rather than as a wrong entry.
    _metaData->addGroupedEnumInfo(QString(), tr("Unknown: %1").arg(_rawValue.toString()), _rawValue);
    emit enumsChanged();
    // The count was taken before the entry was added, so it is the index of that entry. With
    // values 0, 1, 2 and a raw value of 7, the result is 3, and the next call finds 7 at index 3
    // in the loop.
    return count;
}

void Fact::setEnumIndex(int index)
{
    if (!_checkMetaData()) {
        return;
    }
    // A combo box with no selection writes -1: there is no value to set.
    if (index < 0 || index >= _metaData->enumCount()) {
        qCWarning(FactLog) << "Enum index out of range, ignored:" << _name << "index" << index << "count" << _metaData->enumCount();
        return;
    }
    setCookedValue(_metaData->enumValuesRef()[index]);
    // Needed when entries share a value. With values 1, 1 in groups A, B and index 1, the write
    // above selects A, the first match; this call then corrects it to B, the entry that was
    // picked.
    _selectEnumGroupByIndex(index);
}

QString Fact::enumStringValue()
{
    if (!_checkMetaData()) {
        return QString();
    }
    // The index is looked up before it is checked against the strings, because the lookup may
    // append an entry. The check below covers -1 as well as a string list shorter than the values.
    const int index = enumIndex();
    const QStringList& strings = _metaData->enumStringsRef();
    return (index >= 0 && index < strings.count()) ? strings[index] : QString();
}

void Fact::setEnumStringValue(const QString& value)
{
    if (!_checkMetaData()) {
        return;
    }
    // Of equal strings the first one counts. Text that is not in the list, or that has no value at
    // its index, is ignored without a warning.
    const int index = _metaData->enumStringsRef().indexOf(value);
    if (index != -1 && index < _metaData->enumCount()) {
        setCookedValue(_metaData->enumValuesRef()[index]);
        _selectEnumGroupByIndex(index);
    }
}

QString Fact::enumGroupString() const
{
    return _checkMetaData() ? _metaData->enumGroupString() : QString();
}

void Fact::setEnumGroupString(const QString& group)
{
    if (_checkMetaData()) {
        _metaData->setEnumGroupString(group);
        emit enumGroupChanged();
    }
}

QStringList Fact::enumGroupStrings() const
{
    if (!_checkMetaData()) {
        return QStringList();
    }
    QStringList groups = _metaData->enumGroupStrings();
    groups.removeDuplicates();  // keeps first occurrences, in order
    return groups;
}

QStringList Fact::groupEnumStrings() const
{
    if (!_checkMetaData()) {
        return QStringList();
    }
    const QString& currentGroup = _metaData->enumGroupString();
    // With no group selected, or with groups that do not line up with the strings, filtering is
    // impossible and the full list is returned.
    if (currentGroup.isEmpty() || !_metaData->enumGroupsInStep()) {
        return _metaData->enumStrings();
    }
    QStringList        result;
    const QStringList& groups  = _metaData->enumGroupStringsRef();
    const QStringList& strings = _metaData->enumStringsRef();
    for (int i = 0; i < groups.count() && i < strings.count(); i++) {
        if (groups[i] == currentGroup) {
            result.append(strings[i]);
        }
    }
    // For groups A, B, A, strings x, y, z and current group A, this is x, z. Positions here are
    // not enum indexes: z is at 1 but its enum index is 2, so a selection from this list should be
    // written by its string.
    return result;
}

QString Fact::enumGroupStringFromRawValue() const
{
    // Looks the group up from the value itself, whereas enumGroupString() returns the selected
    // group, which setEnumGroupString() can change without touching the value.
    if (!_checkMetaData() || !_metaData->enumGroupsInStep()) {
        return QString();
    }
    const QVariantList& values = _metaData->enumValuesRef();
    for (int i = 0; i < values.count(); i++) {
        if (values[i] == _rawValue) {
            return _metaData->enumGroupStringsRef()[i];
        }
    }
    return QString();
}

// --- Text forms ---

QString Fact::_variantToString(const QVariant& variant, int decimalPlaces) const
{
    // The fact's type picks the format, not the type inside the variant, so the value, default and
    // limits of one fact all look alike. The number of decimals matters only to float and double.
    switch (_type) {
    case FactMetaData::valueTypeFloat: {
        const float value = variant.toFloat();
        return std::isnan(value) ? QStringLiteral("--.--") : QString::number(static_cast<double>(value), 'f', decimalPlaces);
    }
    case FactMetaData::valueTypeDouble: {
        const double value = variant.toDouble();
        return std::isnan(value) ? QStringLiteral("--.--") : QString::number(value, 'f', decimalPlaces);
    }
    case FactMetaData::valueTypeBool:
        return variant.toBool() ? tr("true") : tr("false");
    case FactMetaData::valueTypeElapsedSeconds: {
        const double value = variant.toDouble();
        // Infinity has no time of day either (and would not convert to int).
        if (!std::isfinite(value)) {
            return QStringLiteral("--:--:--");
        }
        // Whole seconds on a clock from 00:00:00 that wraps after a day. Built by
        // hand: a QTime format string costs several allocations per call.
        int seconds = static_cast<int>(std::fmod(std::trunc(value), 86400.0));
        // fmod keeps the sign of its first operand, so negative times need a day added: -1 becomes
        // 86399 and shows as 23:59:59. A positive 90061 is reduced to 3661 and shows as 01:01:01.
        if (seconds < 0) {
            seconds += 86400;
        }
        const int fields[3] = { seconds / 3600, (seconds / 60) % 60, seconds % 60 };
        // The text starts as eight colons. The loop writes digits at positions 0, 1, 3, 4, 6 and
        // 7, which leaves the separators at 2 and 5.
        QString   text(8, QLatin1Char(':'));
        for (int i = 0; i < 3; i++) {
            text[i * 3]     = QLatin1Char(static_cast<char>('0' + fields[i] / 10));
            text[i * 3 + 1] = QLatin1Char(static_cast<char>('0' + fields[i] % 10));
        }
        return text;
    }
    default:
        return variant.toString();
    }
}

QString Fact::cookedValueString() const
{
    return _variantToString(cookedValue(), decimalPlaces());
}

QString Fact::rawValueString() const
{
    return _variantToString(_rawValue, decimalPlaces());
}

QString Fact::defaultValueString() const
{
    return _variantToString(cookedDefaultValue(), decimalPlaces());
}

QString Fact::cookedMinString() const
{
    return _variantToString(cookedMin(), decimalPlaces());
}

QString Fact::cookedMaxString() const
{
    return _variantToString(cookedMax(), decimalPlaces());
}

namespace {

// Some parameters carry a range and a few named values inside it (presets):
// any value in the range is valid, and one that is not among the names is
// shown as its number. A list without a range is a true enumeration, where an
// unnamed value stays "Unknown".
bool isInRangeOffListValue(const FactMetaData& metaData, FactMetaData::ValueType_t type, const QVariant& rawValue)
{
    // A single limit that differs from the type's default is enough to count as a range.
    if (metaData.minIsDefaultForType() && metaData.maxIsDefaultForType()) {
        return false;
    }
    const QVariantList& values = metaData.enumValuesRef();
    const QStringList&  strings = metaData.enumStringsRef();
    const bool floatingPoint = isFloatingPoint(type);
    for (int i = 0; i < values.count(); i++) {
        const bool same = values[i] == rawValue
            || (floatingPoint && std::abs(values[i].toDouble() - rawValue.toDouble()) < 1e-6);
        // An entry added for an unknown value does not make the value named.
        if (same && !(i < strings.count() && strings[i].startsWith(Fact::tr("Unknown: %1").arg(QString())))) {
            // The prefix test relies on the text enumIndex() gives to added entries. Both use the
            // same source string in the translation context of Fact, so they must be changed
            // together.
            return false;
        }
    }
    // Both limits are inclusive. With a range of 0 to 100 and names for 0 and 50, a raw 30 is
    // shown as its number, while 150 falls through to the "Unknown" text.
    const double value = rawValue.toDouble();
    return value >= metaData.rawMin().toDouble() && value <= metaData.rawMax().toDouble();
}

} // namespace

QString Fact::enumOrValueString()
{
    if (!_checkMetaData()) {
        return QString();
    }
    // This test must come before enumStringValue(), whose lookup would add an "Unknown" entry to
    // the list for a valid value inside the range.
    if (_metaData->enumStringsRef().isEmpty() || isInRangeOffListValue(*_metaData, _type, _rawValue)) {
        return cookedValueString();
    }
    return enumStringValue();
}


// --- Defaults, limits and descriptions ---

QVariant Fact::rawDefaultValue() const
{
    if (!_checkMetaData()) {
        return QVariant(0);
    }
    // A missing default is only logged; the metadata's value is still returned. Callers that need
    // a real default should ask defaultValueAvailable() first.
    if (!_metaData->defaultValueAvailable()) {
        qCDebug(FactLog) << "Access to unavailable default value";
    }
    return _metaData->rawDefaultValue();
}

QVariant Fact::cookedDefaultValue() const
{
    if (!_checkMetaData()) {
        return QVariant(0);
    }
    return _metaData->rawTranslator()(rawDefaultValue());
}

bool Fact::defaultValueAvailable() const
{
    return _checkMetaData() && _metaData->defaultValueAvailable();
}

bool Fact::valueEqualsDefault() const
{
    // Compares raw values, so rounding in the unit translation cannot make a default look changed.
    // Without an available default the answer is false.
    return _checkMetaData() && _metaData->defaultValueAvailable() && _metaData->rawDefaultValue() == _rawValue;
}

QVariant Fact::cookedMin() const
{
    return _checkMetaData() ? _metaData->cookedMin() : QVariant(0);
}

QVariant Fact::cookedMax() const
{
    return _checkMetaData() ? _metaData->cookedMax() : QVariant(0);
}

bool Fact::minIsDefaultForType() const
{
    return _checkMetaData() && _metaData->minIsDefaultForType();
}

bool Fact::maxIsDefaultForType() const
{
    return _checkMetaData() && _metaData->maxIsDefaultForType();
}

double Fact::rawIncrement() const
{
    // NaN stands for "no increment" here, and decimalPlaces() tests for it before doing arithmetic
    // on the step.
    return _checkMetaData() ? _metaData->rawIncrement() : std::numeric_limits<double>::quiet_NaN();
}

double Fact::cookedIncrement() const
{
    if (!_checkMetaData()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return _metaData->rawTranslator()(QVariant(_metaData->rawIncrement())).toDouble();
}

int Fact::decimalPlaces() const
{
    if (!_checkMetaData()) {
        return 3;
    }
    // -1 means the metadata sets no number of places, so one is derived from the increment, or 3
    // is used when there is none.
    if (_metaData->decimalPlaces() != -1) {
        return _metaData->decimalPlaces();
    }

    // Enough places to show one increment step.
    const double increment = cookedIncrement();
    if (!std::isnan(increment)) {
        const double fraction = std::abs(increment - std::trunc(increment));
        // A whole-number step is handled separately because log10(0) is minus infinity, which must
        // not reach the cast to int.
        return fraction == 0.0 ? 0 : static_cast<int>(-std::ceil(std::log10(fraction)));
    }
    return 3;
}

QString Fact::shortDescription() const
{
    return _checkMetaData() ? _metaData->shortDescription() : QString();
}

QString Fact::longDescription() const
{
    return _checkMetaData() ? _metaData->longDescription() : QString();
}

QString Fact::cookedUnits() const
{
    return _checkMetaData() ? _metaData->cookedUnits() : QString();
}

QString Fact::rawUnits() const
{
    return _checkMetaData() ? _metaData->rawUnits() : QString();
}

QString Fact::category() const
{
    return _checkMetaData() ? _metaData->category() : QString();
}

QString Fact::group() const
{
    return _checkMetaData() ? _metaData->group() : QString();
}

bool Fact::vehicleRebootRequired() const
{
    return _checkMetaData() && _metaData->vehicleRebootRequired();
}

bool Fact::vntRebootRequired() const
{
    // The ignore flag belongs to this one fact, so it can silence the reboot notice without
    // altering metadata that other facts may share.
    return !_ignoreVntRebootRequired && _checkMetaData() && _metaData->vntRebootRequired();
}

bool Fact::hasControl() const
{
    return _checkMetaData() && _metaData->hasControl();
}

bool Fact::readOnly() const
{
    return _checkMetaData() && _metaData->readOnly();
}

bool Fact::writeOnly() const
{
    return _checkMetaData() && _metaData->writeOnly();
}

bool Fact::volatileValue() const
{
    return _checkMetaData() && _metaData->volatileValue();
}

// --- Checks for QML ---

QString Fact::validate(const QString& cookedValue, bool convertOnly)
{
    if (!_checkMetaData()) {
        return tr("Internal error: Meta data pointer missing");
    }
    QVariant typedValue;
    QString  errorString;
    // The converted value and the return value are dropped. The caller receives just the error
    // text, which starts out empty, and the fact keeps its value.
    _metaData->convertAndValidateCooked(cookedValue, convertOnly, typedValue, errorString);
    return errorString;
}

QVariant Fact::clamp(const QString& cookedValue)
{
    if (!_checkMetaData()) {
        return QVariant();
    }
    QVariant typedValue;
    // Nothing is stored in the fact; the caller has to write the result back for it to take
    // effect.
    if (_metaData->clampValue(cookedValue, typedValue)) {
        return typedValue;
    }
    return _rawValue;
}
