/*
 * Binds one grid cell to a fact of the active vehicle, or of the offline-editing vehicle when none
 * is active, and derives the cell's colour, opacity or icon from the fact's value. The group and
 * fact names are the lasting choice; the fact pointer is looked up from them again when the
 * vehicle changes, or when its groups change while no fact is bound. Thresholds split the value
 * range into bands, and a list parallel to them holds one entry per band. Changes to the value,
 * the thresholds or the entries lead through signals to _updateRanges(), which sets the current
 * look.
 */
#include "InstrumentValueData.h"

#include "Fact.h"
#include "FactGroup.h"
#include "FactValueGrid.h"
#include "MultiVehicleManager.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntGeo.h"
#include "VntToolbox.h"

#include <cmath>

namespace {

// The group name that stands for the vehicle's own facts, as opposed to one of its listed groups.
const char* const vehicleFactGroupName = "Vehicle";

// Gives names the form shown to the operator, "altitude" becoming "Altitude". An empty name has no
// first character to change and comes back as it is.
QString upperFirst(QString name)
{
    if (!name.isEmpty()) {
        name[0] = name[0].toUpper();
    }
    return name;
}

// Null while the application or its toolbox does not exist; callers must test the result.
MultiVehicleManager* activeVehicleManager()
{
    VntApplication* app = vntApp();
    return app && app->toolbox() ? app->toolbox()->multiVehicleManager() : nullptr;
}

} // namespace

const QStringList InstrumentValueData::_rangeTypeNames = {
    QStringLiteral("None"), QStringLiteral("Color"), QStringLiteral("Opacity"), QStringLiteral("Icon"),
};

InstrumentValueData::InstrumentValueData(FactValueGrid* factValueGrid, QObject* parent)
    : QObject(parent)
    , _factValueGrid(factValueGrid)
{
    MultiVehicleManager* manager = activeVehicleManager();
    if (manager) {
        connect(manager, &MultiVehicleManager::activeVehicleChanged, this, &InstrumentValueData::_activeVehicleChanged);
        _activeVehicleChanged(manager->activeVehicle());
    }

    // Slots run in the order they were connected, so a new range type first gets fresh lists and
    // only then a new look. Swapping these two lines would evaluate the new type against the old
    // lists.
    connect(this, &InstrumentValueData::rangeTypeChanged,      this, &InstrumentValueData::_resetRangeInfo);
    connect(this, &InstrumentValueData::rangeTypeChanged,      this, &InstrumentValueData::_updateRanges);
    connect(this, &InstrumentValueData::rangeValuesChanged,    this, &InstrumentValueData::_updateRanges);
    connect(this, &InstrumentValueData::rangeColorsChanged,    this, &InstrumentValueData::_updateRanges);
    connect(this, &InstrumentValueData::rangeOpacitiesChanged, this, &InstrumentValueData::_updateRanges);
    connect(this, &InstrumentValueData::rangeIconsChanged,     this, &InstrumentValueData::_updateRanges);
}

// Moves the group-names connection from the old vehicle to the new one, then looks the fact up
// again by name, because a bound fact belongs to one vehicle. A cell without both names stays
// unbound.
void InstrumentValueData::_activeVehicleChanged(Vehicle* activeVehicle)
{
    if (_activeVehicle) {
        disconnect(_activeVehicle, &FactGroup::factGroupNamesChanged, this, &InstrumentValueData::_lookForMissingFact);
    }
    if (!activeVehicle) {
        MultiVehicleManager* manager = activeVehicleManager();
        activeVehicle = manager ? manager->offlineEditingVehicle() : nullptr;
    }
    _activeVehicle = activeVehicle;
    if (_activeVehicle) {
        connect(_activeVehicle, &FactGroup::factGroupNamesChanged, this, &InstrumentValueData::_lookForMissingFact);
    }
    emit factGroupNamesChanged();
    if (!_factGroupName.isEmpty() && !_factName.isEmpty()) {
        _setFactWorker();
    }
}

// A group may appear after the cell was set up; this retries the lookup then, and leaves a fact
// that is already bound alone.
void InstrumentValueData::_lookForMissingFact()
{
    if (!_fact) {
        _setFactWorker();
    }
}

FactGroup* InstrumentValueData::_findGroup() const
{
    if (!_activeVehicle) {
        return nullptr;
    }
    if (_factGroupName == QLatin1String(vehicleFactGroupName)) {
        return _activeVehicle;
    }
    // Looked up by name only when listed, so a missing group is no error here.
    for (const QString& name : _activeVehicle->factGroupNames()) {
        // Both sides are raised to the same form, so "gps" and "Gps" match; the vehicle is then
        // asked with its own spelling.
        if (upperFirst(name) == upperFirst(_factGroupName)) {
            return _activeVehicle->getFactGroup(name);
        }
    }
    return nullptr;
}

QStringList InstrumentValueData::factGroupNames() const
{
    QStringList names { QString::fromLatin1(vehicleFactGroupName) };
    if (_activeVehicle) {
        for (const QString& name : _activeVehicle->factGroupNames()) {
            names.append(upperFirst(name));
        }
    }
    return names;
}

QStringList InstrumentValueData::factValueNames() const
{
    QStringList names;
    if (FactGroup* group = _findGroup()) {
        for (const QString& name : group->factNames()) {
            names.append(upperFirst(name));
        }
    }
    return names;
}

void InstrumentValueData::setFact(const QString& factGroupName, const QString& factName)
{
    _factGroupName = factGroupName;
    _factName = factName;
    _setFactWorker();
}

// Drops the old binding, then looks up the stored names. An empty fact name takes the group's
// first fact. If nothing is found the names are kept and the fact stays null, so a later vehicle
// or group change can still bind it. The signals go out in either case.
void InstrumentValueData::_setFactWorker()
{
    if (_fact) {
        // Without this the old fact would go on triggering updates of a cell that no longer shows
        // it.
        disconnect(_fact, &Fact::rawValueChanged, this, &InstrumentValueData::_updateRanges);
        _fact = nullptr;
    }

    if (FactGroup* group = _findGroup()) {
        QString name = _factName;
        if (name.isEmpty()) {
            const QStringList names = factValueNames();
            name = names.isEmpty() ? QString() : names.first(); // a group without facts binds nothing
        }
        if (!name.isEmpty() && group->factExists(name)) {
            _fact = group->getFact(name);
            _factName = name;
            connect(_fact, &Fact::rawValueChanged, this, &InstrumentValueData::_updateRanges);
        }
    }

    emit factValueNamesChanged();
    emit factChanged(_fact);
    emit factNameChanged(_factName);
    emit factGroupNameChanged(_factGroupName);
    // The new fact's present value must set the look now; the connection above only reports later
    // changes.
    _updateRanges();
}

// Empties the cell but keeps the group name, so factValueNames() still lists that group's facts.
// With the fact name empty, _activeVehicleChanged() does not bind the cell again.
void InstrumentValueData::clearFact()
{
    if (_fact) {
        disconnect(_fact, &Fact::rawValueChanged, this, &InstrumentValueData::_updateRanges);
        _fact = nullptr;
    }
    _factName.clear();
    _text.clear();
    _icon.clear();
    _showUnits = true;

    emit factValueNamesChanged();
    emit factChanged(_fact);
    emit factNameChanged(_factName);
    emit factGroupNameChanged(_factGroupName);
    emit textChanged(_text);
    emit iconChanged(_icon);
    emit showUnitsChanged(_showUnits);
}

void InstrumentValueData::setText(const QString& text)
{
    if (text != _text) {
        _text = text;
        emit textChanged(_text);
    }
}

void InstrumentValueData::setIcon(const QString& icon)
{
    if (icon != _icon) {
        _icon = icon;
        emit iconChanged(_icon);
    }
}

void InstrumentValueData::setShowUnits(bool showUnits)
{
    if (showUnits != _showUnits) {
        _showUnits = showUnits;
        emit showUnitsChanged(_showUnits);
    }
}

// A real change wipes the thresholds and all three entry lists through _resetRangeInfo(), so set
// the type before setting stored lists.
void InstrumentValueData::setRangeType(RangeType rangeType)
{
    if (rangeType != _rangeType) {
        _rangeType = rangeType;
        emit rangeTypeChanged(_rangeType);
    }
}

// Unlike the scalar setters, this and the three list setters below do not compare first: each call
// emits and so recomputes the look.
void InstrumentValueData::setRangeValues(const QVariantList& rangeValues)
{
    _rangeValues = rangeValues;
    emit rangeValuesChanged(_rangeValues);
}

void InstrumentValueData::setRangeColors(const QVariantList& rangeColors)
{
    _rangeColors = rangeColors;
    emit rangeColorsChanged(_rangeColors);
}

void InstrumentValueData::setRangeIcons(const QVariantList& rangeIcons)
{
    _rangeIcons = rangeIcons;
    emit rangeIconsChanged(_rangeIcons);
}

void InstrumentValueData::setRangeOpacities(const QVariantList& rangeOpacities)
{
    _rangeOpacities = rangeOpacities;
    emit rangeOpacitiesChanged(_rangeOpacities);
}

void InstrumentValueData::setCurrentColor(const QColor& color)
{
    if (color != _currentColor) {
        _currentColor = color;
        emit currentColorChanged(_currentColor);
    }
}

void InstrumentValueData::setCurrentOpacity(double opacity)
{
    // NaN on either side counts as a change.
    if (std::isnan(opacity) || std::isnan(_currentOpacity) || opacity != _currentOpacity) {
        _currentOpacity = opacity;
        emit currentOpacityChanged(_currentOpacity);
    }
}

void InstrumentValueData::setCurrentIcon(const QString& icon)
{
    if (icon != _currentIcon) {
        _currentIcon = icon;
        emit currentIconChanged(_currentIcon);
    }
}

// The entry for a band that has none yet: green, fully opaque, or the first icon name. Without
// icons it is an empty string, and for NoRangeInfo an invalid variant.
QVariant InstrumentValueData::defaultRangeEntry(RangeType rangeType)
{
    switch (rangeType) {
    case ColorRange:
        return QColor(QStringLiteral("green"));
    case OpacityRange:
        return 1.0;
    case IconSelectRange: {
        const QStringList icons = FactValueGrid::iconNames();
        return icons.isEmpty() ? QString() : icons.first();
    }
    case NoRangeInfo:
        break;
    }
    return QVariant();
}

// The entry list that belongs to the range type, or null for NoRangeInfo, which has none.
QVariantList* InstrumentValueData::_currentRangeList()
{
    switch (_rangeType) {
    case ColorRange:      return &_rangeColors;
    case OpacityRange:    return &_rangeOpacities;
    case IconSelectRange: return &_rangeIcons;
    case NoRangeInfo:     break;
    }
    return nullptr;
}

// Called once the lists are complete. Each signal runs _updateRanges(), so emitting between two
// edits would evaluate thresholds and entries that do not match.
void InstrumentValueData::_emitRangeLists()
{
    emit rangeValuesChanged(_rangeValues);
    emit rangeColorsChanged(_rangeColors);
    emit rangeOpacitiesChanged(_rangeOpacities);
    emit rangeIconsChanged(_rangeIcons);
}

void InstrumentValueData::_resetRangeInfo()
{
    _rangeValues.clear();
    _rangeColors.clear();
    _rangeOpacities.clear();
    _rangeIcons.clear();

    if (QVariantList* list = _currentRangeList()) {
        _rangeValues = { 0.0, 100.0 };
        // N thresholds make N + 1 bands, hence the <=: the two thresholds 0 and 100 get three
        // entries.
        for (int band = 0; band <= _rangeValues.count(); band++) {
            list->append(defaultRangeEntry(_rangeType));
        }
    }
    _emitRangeLists();
}

// The new threshold lies 1 above the last, so 0, 100 becomes 0, 100, 101, and the added entry
// belongs to the new top band.
void InstrumentValueData::addRangeValue()
{
    const double next = _rangeValues.isEmpty() ? 0.0 : _rangeValues.last().toDouble() + 1.0;
    _rangeValues.append(next);
    if (QVariantList* list = _currentRangeList()) {
        list->append(defaultRangeEntry(_rangeType));
    }
    _emitRangeLists();
}

// Keeps at least one threshold; an index out of range changes nothing.
void InstrumentValueData::removeRangeValue(int index)
{
    if (_rangeValues.count() < 2 || index < 0 || index >= _rangeValues.count()) {
        return;
    }
    _rangeValues.removeAt(index);
    QVariantList* list = _currentRangeList();
    // The band above the removed threshold goes and the one below widens. With thresholds 0, 100
    // and entries A, B, C, removing index 0 leaves threshold 100 with A up to it and C above.
    if (list && index + 1 < list->count()) {
        list->removeAt(index + 1);
    }
    _emitRangeLists();
}

// Returns the first band whose upper threshold is not below the value, which relies on ascending
// thresholds. With 0 and 100, the value 0 gives band 0, 50 and 100 give band 1, and 101 gives band
// 2. NaN compares false with everything and would land in the top band, so it is sent to band 0.
int InstrumentValueData::_rangeIndex(double value) const
{
    if (std::isnan(value)) {
        return 0;
    }
    for (int i = 0; i < _rangeValues.count(); i++) {
        if (value <= _rangeValues[i].toDouble()) {
            return i;
        }
    }
    return _rangeValues.count();
}

void InstrumentValueData::_updateRanges()
{
    // The operator sets thresholds against the value the cell shows, so the
    // value is compared in display units (feet, mph, ...), not storage units.
    int band = 0;
    QVariant entry;
    if (_fact && _rangeType != NoRangeInfo) {
        bool ok = false;
        double value = _fact->cookedValue().toDouble(&ok);
        if (!ok) {
            // A value that is not a number becomes NaN and so takes the lowest band.
            value = std::nan("");
        }
        band = _rangeIndex(value);
        // Not null here, since NoRangeInfo was ruled out above.
        const QVariantList* list = _currentRangeList();
        // A hand-edited list may be shorter than the band count.
        entry = band < list->count() ? list->at(band) : defaultRangeEntry(_rangeType);
    }

    // Each look is set on every run, also those the range type does not use: they fall back to an
    // invalid colour, an empty icon and opacity 1, so nothing remains from an earlier type or
    // fact.
    QColor color;
    if (_rangeType == ColorRange && _fact) {
        color = entry.value<QColor>();
    }
    setCurrentColor(color);

    QString icon;
    if (_rangeType == IconSelectRange && _fact) {
        icon = entry.toString();
    }
    setCurrentIcon(icon);

    double opacity = 1.0;
    if (_rangeType == OpacityRange && _fact) {
        opacity = entry.toDouble();
    }
    if (!fuzzyCompare(opacity, _currentOpacity)) {
        _currentOpacity = opacity;
        emit currentOpacityChanged(_currentOpacity);
    }
}
